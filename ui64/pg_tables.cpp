// Two constant tables of the page engine that the entries use outside the
// user interface: the n-up table and the finisher output-bin table.

#include <iterator>

#include "prn.h"

namespace {

// N-up code, pages per sheet.
const NupRow kNup[] = {{0, 1}, {1, 2}, {2, 4}, {3, 9}, {4, 16}};

// Finisher-type item, bin code A, bin code B (-1: no bin). Searched top to
// bottom; the row with item -1 ends it and is what a search without an
// installed finisher answers.
const FinisherBinRow kFinisherBins[] = {
    {10049, -1, 5},  {10050, -1, 7},  {10058, 31, 32}, {10059, 33, 34}, {10060, -1, 36}, {10061, 37, 38},
    {10074, 31, 32}, {10075, 31, 32}, {10076, 31, 32}, {10077, 31, 32}, {10078, 6, 7},   {10079, 6, 7},
    {10080, 6, 7},   {10081, 6, 7},   {10082, 39, 40}, {10083, 42, 43}, {10084, 44, 45}, {10086, 39, 40},
    {10087, 39, 40}, {10088, 39, 40}, {10089, 39, 40}, {10090, 42, 43}, {10091, 42, 43}, {10092, 42, 43},
    {10093, 42, 43}, {10094, 44, 45}, {10095, 44, 45}, {10096, 44, 45}, {10097, 44, 45}, {10098, -1, 33},
    {10099, -1, 33}, {10100, -1, 33}, {10101, -1, 33}, {10102, -1, 33}, {10103, -1, 33}, {-1, 0, 0},
};
static_assert(std::size(kFinisherBins) == 36);  // 35 rows and the end row

constexpr int kColumnB = 32;

}  // namespace

const NupRow* PgGetNupTable(uint32_t* count) {
    if (count != nullptr) *count = static_cast<uint32_t>(std::size(kNup));
    return kNup;
}

const FinisherBinRow* PgFindInstalledFinisherRow(const DriverContext* ctx) {
    const FinisherBinRow* row = kFinisherBins;
    for (; row->item != -1; ++row)
        if (OptGetItemUiValueById(ctx, static_cast<uint16_t>(row->item), nullptr) != 0) return row;
    return row;
}

BOOL PgIsFinisherBinCode(int16_t code, int column) {
    if (code == -1) return FALSE;
    for (const FinisherBinRow* row = kFinisherBins; row->item != -1; ++row)
        if ((column == kColumnB ? row->binB : row->binA) == code) return TRUE;
    return FALSE;
}
