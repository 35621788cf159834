// The structure versions of the status records and the text reader of their
// fixed fields. Constant tables; reads the process-wide current level.

#include "api_records.h"

#include <iterator>

#include "api.h"

namespace {

// Statuses with more than one structure version, or a single version that is
// not 32 bytes from level 1. Versions 1..3 by column; {0, 0} = no such version.
struct VersionRow {
    uint32_t statusId;
    ApiRecordVersion versions[3];  // {record bytes, lowest level}
};
// Fill a row's versions from the left without gaps, because the version count stops at the first
// zero size. Give a status one row only: the lookup returns the first match.
const VersionRow kVersions[] = {
    // status, version 1, version 2, version 3
    {1, {{SET_RECORD_BYTES, 1}, {0, 0}, {0, 0}}},
    {7, {{32, 1}, {32, 12}, {0, 0}}},
    {8, {{32, 1}, {32, 10}, {32, 12}}},
    {10, {{392, 1}, {408, 10}, {484, 14}}},
    {11, {{32, 1}, {32, 14}, {0, 0}}},
    {14, {{32, 1}, {32, 10}, {0, 0}}},
    {16, {{372, 1}, {412, 3}, {420, 10}}},
    {19, {{32, 1}, {32, 10}, {0, 0}}},
    {26, {{USER_RECORD_BYTES, 1}, {0, 0}, {0, 0}}},
    {28, {{32, 1}, {32, 12}, {32, 14}}},
    {47, {{104, 8}, {108, 10}, {0, 0}}},
    {50, {{PRINTER_DATA_RECORD_BYTES, 1}, {0, 0}, {0, 0}}},
    {55, {{CP_RECORD_BYTES, 1}, {0, 0}, {0, 0}}},
    {56, {{SET_RECORD_BYTES, 0}, {SET_RECORD_BYTES, 11}, {0, 0}}},  // version 1 is never accepted
    {59, {{AUTH_RECORD_BYTES, 1}, {0, 0}, {0, 0}}},
    {60, {{KEY_RECORD_BYTES, 1}, {0, 0}, {0, 0}}},
    {63, {{TRAY_RECORD_BYTES, 1}, {0, 0}, {0, 0}}},
    {67, {{36, 13}, {40, 15}, {0, 0}}},
};

constexpr ApiRecordVersion kPlain = {REC_PLAIN_BYTES, 1};

const VersionRow* find_row(uint32_t statusId) {
    for (const VersionRow& r : kVersions)
        if (r.statusId == statusId) return &r;
    return nullptr;
}

}  // namespace

// The search is bounded by the field size, so a result lies between 0 and size - 1; a 9-byte field
// holds at most 8 characters.
int32_t ApiRecTextLength(const void* rec, ApiRecField f) {
    const void* nul = std::memchr(static_cast<const uint8_t*>(rec) + f.offset, 0, f.size);
    if (nul == nullptr) return -1;
    return static_cast<int32_t>(static_cast<const uint8_t*>(nul) - (static_cast<const uint8_t*>(rec) + f.offset));
}

BOOL ApiRecGetWideText(const void* rec, ApiRecField f, WCHAR* out, int cch) {
    if (out == nullptr || cch < 1) return FALSE;
    out[0] = 0;
    // Must precede the conversion: its length argument of -1 makes it read up to a NUL, wherever
    // that lies.
    if (ApiRecTextLength(rec, f) < 0) return FALSE;
    const char* text = reinterpret_cast<const char*>(static_cast<const uint8_t*>(rec) + f.offset);
    if (text[0] == 0) return TRUE;
    // The converted length includes the NUL, so 8 single-byte characters need cch of at least 9. A
    // failed call may leave part of the text in out, hence the reset.
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, out, cch) <= 0) {
        out[0] = 0;
        return FALSE;
    }
    return TRUE;
}

const ApiRecordVersion* ApiFindRecordVersion(uint32_t statusId, uint32_t version) {
    const VersionRow* row = find_row(statusId);
    if (row == nullptr) return version == 1 ? &kPlain : nullptr;
    // The range tests come first, since version - 1 indexes the array and would wrap for 0.
    if (version < 1 || version > std::size(row->versions) || row->versions[version - 1].bytes == 0) return nullptr;
    return &row->versions[version - 1];
}

uint32_t ApiGetRecordVersionCount(uint32_t statusId) {
    const VersionRow* row = find_row(statusId);
    if (row == nullptr) return 1;
    uint32_t n = 0;
    while (n < std::size(row->versions) && row->versions[n].bytes != 0) ++n;
    return n;
}

// An accepted version is never lowered to suit the level. For status 10, a caller's version 5
// becomes 3, which needs level 14; at level 12 the result is 0, although version 2 would be
// accepted there.
uint32_t ApiGetAcceptedRecordVersion(uint32_t statusId, const void* record) {
    if (record == nullptr) return 0;
    uint32_t version = ApiRecGetU32(record, REC_VERSION);
    const uint32_t highest = ApiGetRecordVersionCount(statusId);
    if (version == 0) version = 1;
    if (version > highest) version = highest;
    const ApiRecordVersion* v = ApiFindRecordVersion(statusId, version);
    // Level 0 needs its own test, because the comparison with the current level alone would let it
    // pass.
    if (v == nullptr || v->level == 0 || v->level > ApiGetCurrentLevel()) return 0;
    return version;
}
