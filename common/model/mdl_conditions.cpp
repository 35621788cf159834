// The dispatch of the built-in device conditions (items 723-914), which the
// judge evaluator calls for every operand in that range.
//
// One table holds every code from 730 to 887 (indexed by code - 730); codes
// outside it and codes without a handler answer 0. The handlers live in
// mdl_cond_finishing.cpp (finisher groups), mdl_paper_conditions.cpp (sheet
// orientation), mdl_cond_paper.cpp (trays, feed direction, resolution,
// folding) and mdl_cond_options.cpp (media, lock defaults, standard fit). Reads item
// values of the context; only the resolution check (835) and the machine-80
// punch case of 798 write option values. Takes no lock.

#include <array>

#include "model/mdl_cond_finishing.h"
#include "model/mdl_cond_lists.h"
#include "model/mdl_eval.h"
#include "model/model.h"
#include "option/option.h"

namespace {

// ---------------------------------------------------------------- handlers
// Each takes the code (low 16 bits) and the row's fixed argument.

int finishing(DriverContext* ctx, uint16_t code, uint32_t) { return MdlCondFinishing(ctx, code); }
int print_paper_orient(DriverContext* ctx, uint16_t, uint32_t) { return MdlCondPrintPaperOrient(ctx); }
int same_size(DriverContext* ctx, uint16_t, uint32_t tray) { return MdlCondSameSize(ctx, static_cast<uint16_t>(tray)); }
int force_feed_port(DriverContext* ctx, uint16_t, uint32_t) { return MdlCondForceFeedPort(ctx); }
int force_feed_land(DriverContext* ctx, uint16_t, uint32_t) { return MdlCondForceFeedLand(ctx); }
int resolution_over(DriverContext* ctx, uint16_t, uint32_t) { return MdlCondResolutionOverCheck(ctx); }
int same_paper(DriverContext* ctx, uint16_t, uint32_t trayItem) {
    return MdlCondSamePaper(ctx, static_cast<uint16_t>(trayItem));
}
int fitting(DriverContext* ctx, uint16_t, uint32_t) { return MdlCondFittingCondition(ctx); }
int fold_paper_type(DriverContext* ctx, uint16_t, uint32_t kind) {
    return MdlCondFoldPaperType(ctx, static_cast<uint8_t>(kind));
}
int fold_direction(DriverContext* ctx, uint16_t, uint32_t direction) { return MdlCondFoldDirection(ctx, direction); }
// 851-866: custom media n = code - 850.
int custom_media_quot(DriverContext* ctx, uint16_t code, uint32_t) { return MdlCondCustomMediaQuot(ctx, code - 850u); }
int protect_def_mode(DriverContext* ctx, uint16_t, uint32_t) { return MdlCondProtectDefMode(ctx); }
int toner_save_def_mode(DriverContext* ctx, uint16_t, uint32_t) { return MdlCondTonerSaveDefMode(ctx); }
int custom_media_not(DriverContext* ctx, uint16_t, uint32_t kind) {
    return MdlCondCustomMediaNot(ctx, static_cast<int16_t>(kind));
}

// ---------------------------------------------------------------- code table

constexpr uint16_t FIRST_CODE = 730;
constexpr uint16_t LAST_CODE = 887;

// Codes first..last share a handler and its argument. Rows in code order;
// codes in no row (723-729, 737-758, 766-770, 782-786, 793, 794, 802, 810,
// 818, 831, 834, 847-850, 867-869, 888-914) have no handler.
struct ConditionRange {
    uint16_t first;
    uint16_t last;
    DeviceConditionFn fn;
    uint32_t arg;
};
constexpr ConditionRange kRanges[] = {
    {730, 736, finishing, 0},                      // group 730 (QG finisher)
    {759, 765, finishing, 0},                      // group 759 (QC finisher)
    {771, 774, finishing, 0},                      // group 771
    {775, 781, finishing, 0},                      // group 775
    {787, 792, finishing, 0},                      // group 787 (FinBF finisher)
    {795, 801, finishing, 0},                      // group 795 (QB finisher)
    {803, 809, finishing, 0},                      // group 803
    {811, 817, finishing, 0},                      // group 811 (QB extended)
    {819, 819, print_paper_orient, 0},             // printed sheet is landscape
    {820, 820, same_size, MDL_TRAY_AUTO},          // same size: auto selection
    {821, 821, same_size, MDL_TRAY_1},             // tray 1
    {822, 822, same_size, MDL_TRAY_2},             // tray 2
    {823, 823, same_size, MDL_TRAY_3},             // tray 3
    {824, 824, same_size, MDL_TRAY_4},             // tray 4
    {825, 825, same_size, MDL_TRAY_LCT},           // large-capacity tray
    {826, 826, same_size, MDL_TRAY_BYPASS},        // bypass
    {827, 827, force_feed_port, 0},                // finishing needs portrait feed
    {828, 828, force_feed_land, 0},                // finishing needs landscape feed
    {829, 829, same_size, MDL_TRAY_4},             // tray 4 again
    {830, 830, same_size, MDL_TRAY_5},             // tray 5
    {832, 832, same_size, MDL_TRAY_6},             // tray 6
    {833, 833, same_size, MDL_TRAY_7},             // tray 7
    {835, 835, resolution_over, 0},                // no resolution fall-back needed
    {836, 836, same_paper, ITEM_qdmCoverInputTray},         // cover tray paper as the main tray's
    {837, 837, same_paper, ITEM_qdmMPInputTray},            // mark-sheet tray
    {838, 838, same_paper, ITEM_qdmBackCoverInputTray},     // back-cover tray
    {839, 839, same_paper, ITEM_wdmChapterTray},            // chapter tray
    {840, 840, same_paper, ITEM_qdmReverseCoverInputTray},  // reverse-cover tray
    {841, 841, fitting, 0},                        // output fits a standard paper
    {842, 842, fold_paper_type, 1},                // fold kind 1
    {843, 843, fold_paper_type, 2},                // fold kind 2
    {844, 844, fold_paper_type, 3},                // fold kind 3
    {845, 845, fold_direction, 1},                 // fold right or left
    {846, 846, fold_direction, 0},                 // fold bottom
    {851, 866, custom_media_quot, 0},              // base media of custom media 1-16 restricted
    {870, 870, protect_def_mode, 0},               // copy-protect on in the locked defaults
    {871, 871, toner_save_def_mode, 0},            // toner save on in the locked defaults
    {872, 875, finishing, 0},                      // group 872
    {876, 882, finishing, 0},                      // group 876
    {883, 883, custom_media_not, 0},               // selected custom media: no duplex
    {884, 884, custom_media_not, 1},               // selected custom media: trays (restricts nothing)
    {885, 885, custom_media_not, 5},               // cover custom media
    {886, 886, custom_media_not, 10},              // selected custom media: not the large trays
    {887, 887, custom_media_not, 11},              // selected custom media: not the bank trays
};

struct ConditionEntry {
    DeviceConditionFn fn;  // null: the code answers 0
    uint32_t arg;
};
constexpr size_t TABLE_SIZE = LAST_CODE - FIRST_CODE + 1;
using ConditionTable = std::array<ConditionEntry, TABLE_SIZE>;

// The ranges lie inside the table, in code order, without overlap.
constexpr bool ranges_valid() {
    uint32_t next = FIRST_CODE;
    for (const ConditionRange& r : kRanges) {
        if (r.first < next || r.first > r.last || r.last > LAST_CODE || r.fn == nullptr) return false;
        next = r.last + 1u;
    }
    return true;
}
static_assert(ranges_valid(), "condition ranges must be ordered, disjoint and inside 730-887");

constexpr ConditionTable build_table() {
    ConditionTable table{};
    for (const ConditionRange& r : kRanges)
        for (uint32_t code = r.first; code <= r.last; ++code) table[code - FIRST_CODE] = {r.fn, r.arg};
    return table;
}
constexpr ConditionTable kTable = build_table();

constexpr size_t count_handlers() {
    size_t n = 0;
    for (const ConditionEntry& e : kTable) n += e.fn != nullptr ? 1 : 0;
    return n;
}
static_assert(TABLE_SIZE == 158);
static_assert(count_handlers() == 112, "every condition with a predicate has one table row");

}  // namespace

int MdlEvalDeviceCondition(DriverContext* ctx, uint32_t code) {
    const uint16_t c = static_cast<uint16_t>(code);
    if (ctx == nullptr || c < FIRST_CODE || c > LAST_CODE) return 0;
    const ConditionEntry& e = kTable[c - FIRST_CODE];
    if (e.fn == nullptr) return 0;
    return e.fn(ctx, c, e.arg) != 0 ? 1 : 0;
}
