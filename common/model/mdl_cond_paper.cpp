// Built-in device conditions about paper and trays: the paper lists of the
// finishing conditions, which paper each tray holds and how it is loaded,
// same-size and same-paper tests, the feed direction the finisher needs, the
// resolution fall-back for pages too large for the raster, and folding.
//
// Reads item values of the context (the most used through the cached reads of
// mdl_cond_options.cpp). Only the resolution fall-back writes: the locked
// resolution, the resolution copies and the paper geometry items. No lock.

#include <initializer_list>

#include "model/mdl_cond_lists.h"
#include "model/model.h"
#include "option/opt_checks.h"
#include "option/opt_devmode.h"
#include "option/opt_item_ids.h"
#include "option/opt_model_tables.h"
#include "option/option.h"
#include "settings/settings.h"
#include "wingdi.h"

// ---------------------------------------------------------------- paper lists

const int16_t MdlLongPaperList[] = {MDL_PAPER_A3, MDL_PAPER_B4, MDL_PAPER_LEGAL, MDL_PAPER_DLT, MDL_PAPER_F,
                                    MDL_PAPER_FOOLSCAP, MDL_PAPER_FOLIO, MDL_PAPER_8K, MDL_PAPER_A3_WIDE, 0};
const int16_t MdlFinishSizes730[] = {MDL_PAPER_A3, MDL_PAPER_A4, MDL_PAPER_B4, MDL_PAPER_B5, MDL_PAPER_LETTER,
                                     MDL_PAPER_LEGAL, MDL_PAPER_DLT, MDL_PAPER_A3_WIDE, MDL_PAPER_F,
                                     MDL_PAPER_FOOLSCAP, MDL_PAPER_FOLIO, MDL_PAPER_EXECUTIVE, 0};
// Shared by groups 759, 795, 803, 811 and 876 and by the feed rows FEED_ROW_QD_QE and FEED_ROW_QH,
// so a change here reaches all of them. The closing 0 is what stops MdlPaperInList.
const int16_t MdlFinishSizes759[] = {MDL_PAPER_A3, MDL_PAPER_A4, MDL_PAPER_B4, MDL_PAPER_B5, MDL_PAPER_LETTER,
                                     MDL_PAPER_LEGAL, MDL_PAPER_DLT, MDL_PAPER_F, MDL_PAPER_FOOLSCAP,
                                     MDL_PAPER_FOLIO, MDL_PAPER_EXECUTIVE, MDL_PAPER_8K, MDL_PAPER_16K, 0};
// The 759 sizes plus A3 wide; group 771 and FEED_ROW_15 both use it, each dropping 8K and 16K on
// machine 146.
const int16_t MdlFinishSizes771[] = {MDL_PAPER_A3, MDL_PAPER_A4, MDL_PAPER_B4, MDL_PAPER_B5, MDL_PAPER_LETTER,
                                     MDL_PAPER_LEGAL, MDL_PAPER_DLT, MDL_PAPER_F, MDL_PAPER_FOOLSCAP,
                                     MDL_PAPER_FOLIO, MDL_PAPER_8K, MDL_PAPER_16K, MDL_PAPER_EXECUTIVE,
                                     MDL_PAPER_A3_WIDE, 0};
// HLT is not listed, because MdlFinisherSizeOk admits it for group 775 only with wide and an
// installed finisher.
const int16_t MdlFinishSizes775[] = {MDL_PAPER_A3, MDL_PAPER_A4, MDL_PAPER_B4, MDL_PAPER_B5, MDL_PAPER_LETTER,
                                     MDL_PAPER_LEGAL, MDL_PAPER_DLT, 0};
const int16_t MdlFinishSizes872[] = {MDL_PAPER_A3, MDL_PAPER_A4, MDL_PAPER_B4, MDL_PAPER_B5, MDL_PAPER_LETTER,
                                     MDL_PAPER_LEGAL, MDL_PAPER_DLT, MDL_PAPER_16K, MDL_PAPER_EXECUTIVE, 0};
// The MdlNaEuSizes lists work the other way round from the finishing lists: a paper found here is
// refused by MdlFinisherNaEuOk.
const int16_t MdlNaEuSizes730[] = {MDL_PAPER_A4, MDL_PAPER_A5, MDL_PAPER_B5, MDL_PAPER_LEGAL, MDL_PAPER_LETTER,
                                   MDL_PAPER_HLT, MDL_PAPER_F, MDL_PAPER_FOOLSCAP, MDL_PAPER_FOLIO,
                                   MDL_PAPER_EXECUTIVE, 0};
// The 730 list plus 16K.
const int16_t MdlNaEuSizes759[] = {MDL_PAPER_A4, MDL_PAPER_A5, MDL_PAPER_B5, MDL_PAPER_LEGAL, MDL_PAPER_LETTER,
                                   MDL_PAPER_HLT, MDL_PAPER_F, MDL_PAPER_FOOLSCAP, MDL_PAPER_FOLIO,
                                   MDL_PAPER_EXECUTIVE, MDL_PAPER_16K, 0};
const int16_t MdlNaEuSizes775[] = {MDL_PAPER_A4, MDL_PAPER_B4, MDL_PAPER_B5, MDL_PAPER_LETTER, MDL_PAPER_LEGAL,
                                   MDL_PAPER_F, MDL_PAPER_FOOLSCAP, MDL_PAPER_FOLIO, MDL_PAPER_EXECUTIVE,
                                   MDL_PAPER_8K, MDL_PAPER_16K, 0};
const int16_t MdlFinBFSizes[] = {MDL_PAPER_A3, MDL_PAPER_A4, MDL_PAPER_B4, MDL_PAPER_LETTER, MDL_PAPER_LEGAL,
                                 MDL_PAPER_DLT, MDL_PAPER_FOLIO, 0};
// The 771 sizes without F, foolscap and A3 wide.
const int16_t MdlFeedSizesType14[] = {MDL_PAPER_A3, MDL_PAPER_A4, MDL_PAPER_B4, MDL_PAPER_B5, MDL_PAPER_LETTER,
                                      MDL_PAPER_LEGAL, MDL_PAPER_DLT, MDL_PAPER_FOLIO, MDL_PAPER_8K, MDL_PAPER_16K,
                                      MDL_PAPER_EXECUTIVE, 0};

// Lists end at the first 0, so paper 0 cannot be a member and answers 0. A null list answers 0 as
// well; callers for which null means no restriction must test for it first.
int MdlPaperInList(const int16_t* list, int32_t paper) {
    if (list == nullptr || paper == 0) return 0;
    for (; *list != 0; ++list)
        if (*list == paper) return 1;
    return 0;
}

// The codes that trigger the custom rule of paper_matches. All registered custom papers are among
// them; 256 and 448 are the two that are custom without being registered.
int MdlIsCustomOutputCode(int32_t paper) {
    return paper == 256 || paper == 448 || paper == 449 || (paper >= 384 && paper <= 393) ? 1 : 0;
}

int MdlIsRegisteredCustomPaper(int32_t paper) { return paper == 449 || (paper >= 384 && paper <= 393) ? 1 : 0; }

namespace {

// ---------------------------------------------------------------- tray table

// One tray: its code and its paper, orientation and lock items; row 4 (tray
// 5) is replaced by tray5_items. The slot of a tray's paper item is
// MDL_SLOT_TRAY_FIRST + 3 * row, orientation + 1, lock + 2.
struct TrayRow {
    // Not unique: the manual feed and the multi feeder both carry MDL_TRAY_BYPASS, which is why
    // plain_row skips those two rows.
    uint16_t code;
    uint16_t paper;
    uint16_t orient;
    uint16_t lock;  // 0: the tray has no lock
};

// The order is part of the slot numbering: tray slots are computed as three per row, and
// MdlCondSlotItem repeats the same order in its code table. A row moved here must move there too.
enum TrayRowIndex : uint32_t {
    ROW_TRAY1, ROW_TRAY2, ROW_TRAY3, ROW_TRAY4, ROW_TRAY5, ROW_TRAY6, ROW_TRAY7,
    ROW_LCT, ROW_MANUAL, ROW_MULTI, ROW_EXT1, ROW_COUNT
};

// Tray 5 and the large-capacity tray name the same items here, so they read the same paper,
// orientation and lock except on the machines for which MdlGetTrayItems replaces the tray 5 row.
const TrayRow kTrays[] = {
    {MDL_TRAY_1, ITEM_qdmTray1Paper, ITEM_qdmTrayOrient0, ITEM_qdmTrayLock0},
    {MDL_TRAY_2, ITEM_qdmTray2Paper, ITEM_qdmTrayOrient1, ITEM_qdmTrayLock1},
    {MDL_TRAY_3, ITEM_qdmTray3Paper, ITEM_qdmTrayOrient2, ITEM_qdmTrayLock2},
    {MDL_TRAY_4, ITEM_qdmTray4Paper, ITEM_qdmTrayOrient3, ITEM_qdmTrayLock3},
    {MDL_TRAY_5, ITEM_qdmTray26PaperLCT1, ITEM_qdmTrayOrient25, ITEM_qdmTrayLock25},  // machine-dependent
    {MDL_TRAY_6, ITEM_qdmTray6Paper, ITEM_qdmTrayOrient5, ITEM_qdmTrayLock5},
    {MDL_TRAY_7, ITEM_qdmTray7Paper, ITEM_qdmTrayOrient6, ITEM_qdmTrayLock6},
    {MDL_TRAY_LCT, ITEM_qdmTray26PaperLCT1, ITEM_qdmTrayOrient25, ITEM_qdmTrayLock25},
    {MDL_TRAY_BYPASS, ITEM_qdmTray28PaperManual, ITEM_qdmTrayOrient27, ITEM_qdmTrayLock27},
    {MDL_TRAY_BYPASS, ITEM_qdmTray29PaperMulti, ITEM_qdmTrayOrient28, ITEM_qdmTrayLock28},
    {MDL_TRAY_EXT1, ITEM_qdmTray30PaperExt1, ITEM_qdmTrayOrient29, 0},
};
static_assert(sizeof(kTrays) / sizeof(kTrays[0]) == ROW_COUNT);
// Three slots per row; a tray added without its slots would make the last rows read into the
// option slots.
static_assert(MDL_SLOT_TRAY_LAST - MDL_SLOT_TRAY_FIRST + 1 == 3 * ROW_COUNT);

// Rows of auto selection, in the order the walk tries them.
const TrayRowIndex kAutoWalk[] = {ROW_TRAY1, ROW_TRAY2, ROW_TRAY3, ROW_TRAY4, ROW_TRAY5,
                                  ROW_TRAY6, ROW_TRAY7, ROW_LCT,   ROW_MULTI, ROW_MANUAL};

bool machine_in(uint32_t machine, std::initializer_list<uint32_t> ids) {
    for (uint32_t id : ids)
        if (id == machine) return true;
    return false;
}

// Machines whose manual feed is always there.
bool manual_machine(uint32_t machine) { return machine_in(machine, {149, 164, 143, 172, 147}); }
// Machines that match a custom output code by any registered custom paper.
bool custom_tray_machine(uint32_t machine) { return machine_in(machine, {165, 162, 80}); }
// Machine 162 is left out: its main trays follow the custom rule, its bypass does not.
bool custom_bypass_machine(uint32_t machine) { return machine_in(machine, {165, 80}); }

// The cast keeps the low 16 bits as a signed paper code, the form in which the paper codes are
// compared. Row 2 reads slot MDL_SLOT_TRAY_FIRST + 6.
int32_t tray_paper(DriverContext* ctx, TrayRowIndex row) {
    return static_cast<int16_t>(MdlCondRead(ctx, MDL_SLOT_TRAY_FIRST + 3 * row));
}
int32_t tray_orient(DriverContext* ctx, TrayRowIndex row) {
    return OptValueAsI32(MdlCondRead(ctx, MDL_SLOT_TRAY_FIRST + 3 * row + 1));
}
// The external tray has lock item 0, which MdlCondRead reads as 0, so it counts as unlocked.
bool tray_locked(DriverContext* ctx, TrayRowIndex row) { return MdlCondRead(ctx, MDL_SLOT_TRAY_FIRST + 3 * row + 2) != 0; }

bool source_manual(DriverContext* ctx) { return MdlCondRead(ctx, MDL_SLOT_SOURCE_MANUAL) != 0; }
bool source_multi(DriverContext* ctx) { return MdlCondRead(ctx, MDL_SLOT_SOURCE_MULTI) != 0; }

// The row of a tray code outside the bypass and auto selection, or ROW_COUNT.
TrayRowIndex plain_row(uint16_t tray) {
    for (uint32_t r = 0; r < ROW_COUNT; ++r)
        if (r != ROW_MANUAL && r != ROW_MULTI && kTrays[r].code == tray) return static_cast<TrayRowIndex>(r);
    return ROW_COUNT;
}

// The main trays are the ones that follow the custom rule on custom_tray_machine machines; the
// trays of is_plain_tray need the exact paper code. The external tray belongs to neither group.
bool is_main_tray(uint16_t tray) {
    return tray == MDL_TRAY_1 || tray == MDL_TRAY_2 || tray == MDL_TRAY_3 || tray == MDL_TRAY_4;
}
bool is_plain_tray(uint16_t tray) {
    return tray == MDL_TRAY_LCT || tray == MDL_TRAY_5 || tray == MDL_TRAY_6 || tray == MDL_TRAY_7;
}

// A tray of auto selection takes part: unlocked, and the large-capacity tray,
// multi feeder and manual feed only while installed. The walks below ask it
// only of a tray that holds the paper (all the questions only read, so the
// order changes no answer; most trays fail the paper test first).
bool takes_part_in_auto(DriverContext* ctx, TrayRowIndex row) {
    if (tray_locked(ctx, row)) return false;
    switch (row) {
    case ROW_LCT:
        return MdlCondRead(ctx, MDL_SLOT_SOURCE_LCT1) != 0;
    case ROW_MULTI:
        return source_multi(ctx);
    case ROW_MANUAL:
        // On these machines the manual feed takes part without its source option being set.
        return manual_machine(MdlCondMachineId(ctx)) || source_manual(ctx);
    default:
        return true;
    }
}

// The paper of a tray matches P: with the custom rule, any registered custom
// paper matches a custom P.
bool paper_matches(int32_t trayPaper, int32_t paper, bool customRule) {
    // With paper 256 a tray holding 385 matches, but a tray holding 256 does not, because 256 is
    // not a registered code. Without the rule the codes must be equal.
    if (customRule && MdlIsCustomOutputCode(paper)) return MdlIsRegisteredCustomPaper(trayPaper) != 0;
    return trayPaper == paper;
}

// Orientation 0 gives bit 1 and 1 gives bit 2; other values give no bit. The bits can be combined,
// so 3 means both feeds.
uint16_t feed_bit(int32_t orientation) { return orientation == 0 ? 1 : orientation == 1 ? 2 : 0; }

uint16_t selected_tray(DriverContext* ctx) { return static_cast<uint16_t>(MdlCondRead(ctx, MDL_SLOT_DEFAULT_SOURCE)); }

// Uncached lookup, for items that have no slot.
int64_t value_of(const DriverContext* ctx, uint16_t itemId) { return OptGetItemValue(ctx, itemId, nullptr); }

}  // namespace

// ---------------------------------------------------------------- trays

int MdlGetTrayItems(const DriverContext* ctx, uint16_t tray, uint16_t* paperItem, uint16_t* orientItem,
                    uint16_t* lockItem) {
    // Gives the item identifiers of a tray, not their values. Each output pointer may be null, and
    // for an unknown code the outputs stay untouched and the answer is 0. The bypass code gives
    // the items of the manual feed; a caller that wants the multi feeder must name its items
    // itself.
    const TrayRow* row = nullptr;
    // A local copy, because the table is constant and the tray 5 row depends on the machine; row
    // may point to it, so it has to live until the outputs are written.
    TrayRow tray5 = kTrays[ROW_TRAY5];
    if (tray == MDL_TRAY_5) {
        const uint32_t machine = MdlCondMachineId(ctx);
        if (machine == 144 || machine == 150) tray5 = {MDL_TRAY_5, ITEM_qdmTray5Paper, ITEM_qdmTrayOrient4, ITEM_qdmTrayLock4};
        row = &tray5;
    } else if (tray == MDL_TRAY_BYPASS) {
        row = &kTrays[ROW_MANUAL];
    } else {
        const TrayRowIndex r = plain_row(tray);
        if (r == ROW_COUNT) return 0;
        row = &kTrays[r];
    }
    if (paperItem != nullptr) *paperItem = row->paper;
    if (orientItem != nullptr) *orientItem = row->orient;
    if (lockItem != nullptr) *lockItem = row->lock;
    return 1;
}

// Compares paper alone. Locks count only for auto selection, and the orientation is left to
// MdlTrayHoldsPaperFed.
int MdlTrayHoldsPaper(DriverContext* ctx, uint16_t tray, int32_t paper) {
    if (ctx == nullptr) return 0;
    const uint32_t machine = MdlCondMachineId(ctx);
    if (is_main_tray(tray)) return paper_matches(tray_paper(ctx, plain_row(tray)), paper, custom_tray_machine(machine));
    if (is_plain_tray(tray)) return tray_paper(ctx, plain_row(tray)) == paper;
    if (tray == MDL_TRAY_BYPASS) {
        const int32_t manual = tray_paper(ctx, ROW_MANUAL);
        // A match ends the test here, but a mismatch goes on, so without the manual source option
        // the multi feeder can still answer on these machines.
        if (manual_machine(machine) && manual == paper) return 1;
        // Decides for these machines whatever source options are set; the multi feeder is not
        // looked at.
        if (custom_bypass_machine(machine)) return paper_matches(manual, paper, true);
        // The multi feeder stands in for the bypass only while the manual feed is not installed.
        if (!source_manual(ctx)) return source_multi(ctx) && tray_paper(ctx, ROW_MULTI) == paper;
        return manual == paper;
    }
    if (tray == MDL_TRAY_AUTO) {
        // Exact codes only: the custom rule does not reach auto selection. kAutoWalk also leaves
        // out the external tray.
        for (TrayRowIndex row : kAutoWalk)
            if (tray_paper(ctx, row) == paper && takes_part_in_auto(ctx, row)) return 1;
    }
    return 0;
}

// Follows MdlTrayHoldsPaper tray by tray, but paper and orientation must match in the same tray.
// With A4 fed at 0 in tray 1 and A3 fed at 1 in tray 2, auto selection gives 0 for A4 at
// orientation 1.
int MdlTrayHoldsPaperFed(DriverContext* ctx, uint16_t tray, int32_t paper, int32_t orientation) {
    if (ctx == nullptr) return 0;
    const uint32_t machine = MdlCondMachineId(ctx);
    if (is_main_tray(tray)) {
        const TrayRowIndex row = plain_row(tray);
        if (tray_orient(ctx, row) != orientation) return 0;
        return paper_matches(tray_paper(ctx, row), paper, custom_tray_machine(machine));
    }
    if (is_plain_tray(tray)) {
        const TrayRowIndex row = plain_row(tray);
        return tray_orient(ctx, row) == orientation && tray_paper(ctx, row) == paper;
    }
    if (tray == MDL_TRAY_BYPASS) {
        const int32_t manual = tray_paper(ctx, ROW_MANUAL);
        const bool manualFed = tray_orient(ctx, ROW_MANUAL) == orientation;
        if (manual_machine(machine)) {
            // On these machines a wrong feed ends the test, so the multi feeder is not tried. With
            // the right feed but another paper the tests below still run.
            if (!manualFed) return 0;
            if (manual == paper) return 1;
        }
        if (custom_bypass_machine(machine)) {
            // For a custom code the paper in the manual feed decides alone; the orientation is
            // compared only for the other codes.
            if (MdlIsCustomOutputCode(paper)) return MdlIsRegisteredCustomPaper(manual);
            return manualFed && manual == paper;
        }
        if (source_manual(ctx)) return manualFed && manual == paper;
        if (source_multi(ctx)) return tray_orient(ctx, ROW_MULTI) == orientation && tray_paper(ctx, ROW_MULTI) == paper;
        return 0;
    }
    if (tray == MDL_TRAY_AUTO) {
        for (TrayRowIndex row : kAutoWalk)
            if (tray_paper(ctx, row) == paper && tray_orient(ctx, row) == orientation && takes_part_in_auto(ctx, row))
                return 1;
    }
    return 0;
}

// Tells in which orientations the selected tray can feed the paper, as the bits of feed_bit. A
// single tray gives at most one bit; auto selection can give both. 0 means that the paper is not
// loaded or its orientation is neither 0 nor 1.
uint16_t MdlGetPaperFeedFlags(DriverContext* ctx, int32_t paper) {
    if (ctx == nullptr) return 0;
    const uint16_t tray = selected_tray(ctx);
    const uint32_t machine = MdlCondMachineId(ctx);
    if (is_main_tray(tray)) {
        const TrayRowIndex row = plain_row(tray);
        return paper_matches(tray_paper(ctx, row), paper, custom_tray_machine(machine)) ? feed_bit(tray_orient(ctx, row)) : 0;
    }
    if (is_plain_tray(tray)) {
        const TrayRowIndex row = plain_row(tray);
        return tray_paper(ctx, row) == paper ? feed_bit(tray_orient(ctx, row)) : 0;
    }
    if (tray == MDL_TRAY_BYPASS) {
        if (custom_bypass_machine(machine))
            return paper_matches(tray_paper(ctx, ROW_MANUAL), paper, true) ? feed_bit(tray_orient(ctx, ROW_MANUAL)) : 0;
        // The multi feeder is used only if the manual feed is neither built in nor installed;
        // otherwise the manual feed decides alone.
        if (!manual_machine(machine) && !source_manual(ctx)) {
            if (!source_multi(ctx)) return 0;
            return tray_paper(ctx, ROW_MULTI) == paper ? feed_bit(tray_orient(ctx, ROW_MULTI)) : 0;
        }
        return tray_paper(ctx, ROW_MANUAL) == paper ? feed_bit(tray_orient(ctx, ROW_MANUAL)) : 0;
    }
    uint16_t flags = 0;
    if (tray == MDL_TRAY_AUTO) {
        // Goes through all trays instead of stopping at the first match: A4 fed at 0 in tray 1 and
        // at 1 in tray 2 gives 1 | 2 = 3.
        for (TrayRowIndex row : kAutoWalk)
            if (tray_paper(ctx, row) == paper && takes_part_in_auto(ctx, row)) flags |= feed_bit(tray_orient(ctx, row));
    }
    return flags;
}

// Reads what a tray holds, resolving the bypass code to the manual feed or the multi feeder. Auto
// selection and unknown codes answer 0 and leave both outputs as they were, so callers must preset
// them or test the answer. Either output pointer may be null.
int MdlGetTrayPaper(DriverContext* ctx, uint16_t tray, int16_t* paper, int32_t* orientation) {
    if (ctx == nullptr) return 0;
    TrayRowIndex row = ROW_COUNT;
    if (tray == MDL_TRAY_BYPASS) {
        if (!manual_machine(MdlCondMachineId(ctx)) && !source_manual(ctx)) {
            if (!source_multi(ctx)) return 0;
            row = ROW_MULTI;
        } else {
            row = ROW_MANUAL;
        }
    } else {
        row = plain_row(tray);
        if (row == ROW_COUNT) return 0;
    }
    if (paper != nullptr) *paper = static_cast<int16_t>(tray_paper(ctx, row));
    if (orientation != nullptr) *orientation = tray_orient(ctx, row);
    return 1;
}

int MdlSelectedTrayHoldsPaperFed(DriverContext* ctx, int32_t paper, int32_t orientation) {
    if (ctx == nullptr) return 0;
    return MdlTrayHoldsPaperFed(ctx, selected_tray(ctx), paper, orientation);
}

int MdlMainTrayHoldsPaperFed(DriverContext* ctx, int32_t paper, int32_t orientation) {
    if (ctx == nullptr) return 0;
    uint16_t tray = selected_tray(ctx);
    // Auto selection stands for tray 1 on machines that do not keep it, so the test looks at one
    // tray there instead of walking them all.
    if (tray == MDL_TRAY_AUTO && !MdlMachineKeepsAutoSource(ctx)) tray = MDL_TRAY_1;
    return MdlTrayHoldsPaperFed(ctx, tray, paper, orientation);
}

// Most listed machines keep auto selection outright; 145 and 148 keep it only with driver type 1.
// Reading ctx->model there needs no further check, since a machine number other than 0 proves that
// the model exists.
int MdlMachineKeepsAutoSource(const DriverContext* ctx) {
    const uint32_t machine = MdlCondMachineId(ctx);
    if (machine_in(machine, {80, 90, 96, 142, 144, 146, 149, 150, 151, 158, 160, 162, 164, 165, 166, 167, 170, 172,
                             174, 175, 179, 186}))
        return 1;
    if (machine == 145 || machine == 148)
        return ctx->model->slots[MODEL_SLOT_DRIVER_TYPE].number == 1 ? 1 : 0;
    return 0;
}

int MdlCondSameSize(DriverContext* ctx, uint16_t tray) {
    if (ctx == nullptr) return 0;
    // Looks at the paper size only, so a sheet loaded in the other orientation still counts.
    return MdlTrayHoldsPaper(ctx, tray, OptGetEffectiveOutputPaper(ctx));
}

int MdlCondSamePaper(DriverContext* ctx, uint16_t trayItem) {
    if (ctx == nullptr) return 0;
    // The cover and mark trays have cached slots; other tray items go through the plain lookup.
    // All are cut to 16 bits, the width of a tray code.
    uint16_t tray = 0;
    if (trayItem == ITEM_qdmCoverInputTray)
        tray = static_cast<uint16_t>(MdlCondRead(ctx, MDL_SLOT_COVER_TRAY));
    else if (trayItem == ITEM_qdmMPInputTray)
        tray = static_cast<uint16_t>(MdlCondRead(ctx, MDL_SLOT_MARK_TRAY));
    else
        tray = static_cast<uint16_t>(value_of(ctx, trayItem));
    int16_t paper = 0;
    int32_t orientation = 0;
    // A tray item naming no tray (auto, 0, unknown) gives no paper to match.
    if (!MdlGetTrayPaper(ctx, tray, &paper, &orientation)) return 0;
    // Paper and orientation read from the given tray are looked for in the main tray, so the same
    // paper turned by 90 degrees does not count as the same.
    return MdlMainTrayHoldsPaperFed(ctx, paper, orientation);
}

// ---------------------------------------------------------------- required feed

namespace {

// Feed answers: portrait feed, landscape feed, either.
constexpr uint16_t FEED_NONE = 0;
// The values equal the bits of feed_bit, so required and available feeds use one encoding, with 3
// as the union of 1 and 2.
constexpr uint16_t FEED_PORTRAIT = 1;
constexpr uint16_t FEED_LANDSCAPE = 2;
constexpr uint16_t FEED_EITHER = 3;

// How a finisher row turns a punch or staple position into a feed.
enum FeedRule : uint8_t {
    RULE_NONE,    // not named: fall through (punch) or 0 (staple)
    RULE_SAME,    // SL ? landscape : portrait
    RULE_CROSS,   // SL ? portrait : landscape
    RULE_EITHER,  // 3
    RULE_PORT,    // 1
    RULE_SL_LAND_ONLY,  // SL ? landscape : none
    RULE_SL_PORT_ONLY,  // SL ? none : portrait
};

// sl is true when MdlCondPrintPaperOrient answers nonzero. RULE_CROSS with sl true gives portrait,
// 1; with sl false it gives landscape, 2.
uint16_t apply_rule(FeedRule rule, bool sl) {
    switch (rule) {
    case RULE_SAME: return sl ? FEED_LANDSCAPE : FEED_PORTRAIT;
    case RULE_CROSS: return sl ? FEED_PORTRAIT : FEED_LANDSCAPE;
    case RULE_EITHER: return FEED_EITHER;
    case RULE_PORT: return FEED_PORTRAIT;
    case RULE_SL_LAND_ONLY: return sl ? FEED_LANDSCAPE : FEED_NONE;
    case RULE_SL_PORT_ONLY: return sl ? FEED_NONE : FEED_PORTRAIT;
    default: return FEED_NONE;
    }
}

// Positions not named give RULE_NONE, upon which MdlGetRequiredFeedDirection goes on to the staple
// position.
FeedRule standard_punch(int32_t position) {
    switch (position) {
    case 1: case 17: case 33: case 49: return RULE_SAME;
    case 2: case 3: case 18: case 19: case 34: case 35: case 50: case 51: return RULE_CROSS;
    default: return RULE_NONE;
    }
}

// Positions not named end as FEED_NONE, because nothing is asked after the staple.
FeedRule standard_staple(int32_t position) {
    switch (position) {
    case 33: case 65: return RULE_SAME;
    case 34: case 66: case 67: return RULE_CROSS;
    case 49: case 50: return RULE_EITHER;
    default: return RULE_NONE;
    }
}

// The finisher rows in the order that decides. Punch is looked at only for
// rows with a punch rule, while punching is on and no no-punch item is set.
enum FeedRow : uint8_t {
    // MdlGetRequiredFeedDirection stops at the first installed row, and rows share items. On
    // machine 162, items 10078 to 10080 of group 811 are also in kQeItems, so FEED_ROW_QD_QE
    // decides there. Reordering the rows changes answers, and kGroupOfRow is indexed by this
    // order.
    FEED_ROW_QD_QE, FEED_ROW_QH, FEED_ROW_BF, FEED_ROW_14, FEED_ROW_15,
    FEED_ROW_803, FEED_ROW_811, FEED_ROW_759, FEED_ROW_795, FEED_ROW_775, FEED_ROW_730, FEED_ROW_COUNT
};

// Holds the no-punch item 10077 as well: it marks the finisher as installed here and stops the
// punch rule in row_punch_blocked.
const uint16_t kQdItems[] = {10058, 10074, 10075, 10076, 10077};
const uint16_t kQeItems[] = {10050, 10078, 10079, 10080, 10081};

bool any_set(DriverContext* ctx, const uint16_t* items, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (MdlIsOptionSet(ctx, items[i])) return true;
    return false;
}

bool row_installed(DriverContext* ctx, FeedRow row) {
    switch (row) {
    case FEED_ROW_QD_QE: return any_set(ctx, kQdItems, 5) || any_set(ctx, kQeItems, 5);
    case FEED_ROW_QH: return MdlIsOptionSet(ctx, 10049);
    case FEED_ROW_BF: return MdlIsOptionSet(ctx, 10059);
    case FEED_ROW_14: return MdlIsOptionSet(ctx, 10060);
    case FEED_ROW_15: return MdlIsOptionSet(ctx, 10061);
    case FEED_ROW_803: return MdlIsFinisherInstalled(ctx, 803);
    case FEED_ROW_811: return MdlIsFinisherInstalled(ctx, 811);
    case FEED_ROW_759: return MdlIsFinisherInstalled(ctx, 759);
    case FEED_ROW_795: return MdlIsFinisherInstalled(ctx, 795);
    case FEED_ROW_775: return MdlIsFinisherInstalled(ctx, 775);
    case FEED_ROW_730: return MdlIsFinisherInstalled(ctx, 730);
    default: return false;
    }
}

// The zeros belong to rows that test their own items and lists and are not read by row_accepts.
const uint16_t kGroupOfRow[FEED_ROW_COUNT] = {0, 0, 0, 0, 0, 803, 811, 759, 795, 775, 730};

bool row_accepts(DriverContext* ctx, FeedRow row, int32_t paper) {
    const bool machine146 = MdlCondMachineId(ctx) == 146;
    const bool k8or16 = paper == MDL_PAPER_8K || paper == MDL_PAPER_16K;
    switch (row) {
    case FEED_ROW_QD_QE:
        // A5 is taken for both finishers, HLT only while one of the kQdItems is set.
        return MdlPaperInList(MdlFinishSizes759, paper) || paper == MDL_PAPER_A5 ||
               (paper == MDL_PAPER_HLT && any_set(ctx, kQdItems, 5));
    case FEED_ROW_QH: return MdlPaperInList(MdlFinishSizes759, paper);
    case FEED_ROW_BF: return MdlPaperInList(MdlFinBFSizes, paper);
    case FEED_ROW_14: return MdlPaperInList(MdlFeedSizesType14, paper) && !(machine146 && k8or16);
    case FEED_ROW_15: return MdlPaperInList(MdlFinishSizes771, paper) && !(machine146 && k8or16);
    // Passes wide as 1, so papers outside the size list, such as A5 for an installed 759 finisher,
    // can be accepted as well.
    default: return MdlFinisherSizeOk(ctx, kGroupOfRow[row], paper, 1) != 0;
    }
}

// Punch rule of a row (RULE_NONE: the staple column decides). Only asked
// while punching is on and none of the row's no-punch items is set.
bool row_punch_blocked(DriverContext* ctx, FeedRow row) {
    // True makes the caller skip the punch position and go to the staple. The QH, BF, 14 and 15
    // rows have no punch rule and therefore block it without reading an item.
    switch (row) {
    case FEED_ROW_QD_QE: return MdlIsOptionSet(ctx, 10077) || MdlIsOptionSet(ctx, 10081);
    case FEED_ROW_QH: case FEED_ROW_BF: case FEED_ROW_14: case FEED_ROW_15: return true;  // no punch rule
    case FEED_ROW_803: return MdlIsOptionSet(ctx, 10089);
    case FEED_ROW_811: case FEED_ROW_795: return MdlIsOptionSet(ctx, 10097);
    case FEED_ROW_759: return MdlIsOptionSet(ctx, 10093);
    default: return MdlIsOptionSet(ctx, 10101);  // 775, 730
    }
}

FeedRule row_punch(FeedRow row, int32_t position) {
    // The standard positions without 49, 50 and 51, which go on to the staple here.
    if (row == FEED_ROW_811) {
        switch (position) {
        case 1: case 17: case 33: return RULE_SAME;
        case 2: case 3: case 18: case 19: case 34: case 35: return RULE_CROSS;
        default: return RULE_NONE;
        }
    }
    if (row == FEED_ROW_795) {
        // Positions 65 and 66 are rules of their own in this row. Position 65 with sl false gives
        // FEED_NONE as a final answer; it does not go on to the staple, since the rule itself is
        // not RULE_NONE.
        if (position == 65) return RULE_SL_LAND_ONLY;
        if (position == 66) return RULE_SL_PORT_ONLY;
    }
    return standard_punch(position);
}

// The same position can mean different feeds by row: 33 follows sl for QH but leaves both feeds
// open for BF, and 49 follows sl for row 14 but leaves both open for row 15.
uint16_t row_staple(FeedRow row, int32_t position, bool sl) {
    switch (row) {
    case FEED_ROW_QH:
        return position == 33 ? apply_rule(RULE_SAME, sl) : position == 34 ? apply_rule(RULE_CROSS, sl) : FEED_NONE;
    case FEED_ROW_BF:
        if (position == 33 || position == 34) return FEED_EITHER;
        if (position == 65) return apply_rule(RULE_SAME, sl);
        if (position == 66 || position == 67) return apply_rule(RULE_CROSS, sl);
        return position == 68 ? FEED_PORTRAIT : FEED_NONE;
    case FEED_ROW_14:
        return position == 49 ? apply_rule(RULE_SAME, sl) : position == 50 ? apply_rule(RULE_CROSS, sl) : FEED_NONE;
    case FEED_ROW_15:
        if (position == 49 || position == 50) return FEED_EITHER;
        if (position == 65) return apply_rule(RULE_SAME, sl);
        return position == 66 || position == 67 ? apply_rule(RULE_CROSS, sl) : FEED_NONE;
    case FEED_ROW_QD_QE:
    case FEED_ROW_759:
        // Position 68 is not known to these rows and gives FEED_NONE, while the default case turns
        // it into portrait.
        return apply_rule(standard_staple(position), sl);
    default:  // 803, 811, 795, 775, 730: standard, 68 portrait
        return position == 68 ? FEED_PORTRAIT : apply_rule(standard_staple(position), sl);
    }
}

}  // namespace

// Finds the feed that the installed finisher needs. The first installed row decides: its paper
// test comes first, then the punch position, then the staple position. For the 759 row with A4, sl
// true and punch position 2, the rule is RULE_CROSS and the answer portrait.
uint16_t MdlGetRequiredFeedDirection(DriverContext* ctx) {
    if (ctx == nullptr) return FEED_NONE;
    for (uint32_t r = 0; r < FEED_ROW_COUNT; ++r) {
        const auto row = static_cast<FeedRow>(r);
        if (!row_installed(ctx, row)) continue;
        const int32_t paper = OptGetEffectiveOutputPaper(ctx);
        // A refused paper ends the search; later installed rows are not asked.
        if (!row_accepts(ctx, row, paper)) return FEED_NONE;
        const bool sl = MdlCondPrintPaperOrient(ctx) != 0;
        // Punch goes before staple, so with both on a known punch position fixes the feed and the
        // staple is not read.
        if (MdlCondRead(ctx, MDL_SLOT_PUNCH_ON) != 0 && !row_punch_blocked(ctx, row)) {
            const FeedRule rule = row_punch(row, OptValueAsI32(MdlCondRead(ctx, MDL_SLOT_PUNCH_TYPE)));
            if (rule != RULE_NONE) return apply_rule(rule, sl);
        }
        // A finisher that takes the paper but neither staples nor has a deciding punch rule leaves
        // both feeds open.
        if (MdlCondRead(ctx, MDL_SLOT_STAPLE_ON) == 0) return FEED_EITHER;
        return row_staple(row, OptValueAsI32(MdlCondRead(ctx, MDL_SLOT_STAPLE_TYPE)), sl);
    }
    return FEED_NONE;
}

// Tests for equality, not for the bit, so FEED_EITHER forces neither portrait nor landscape.
int MdlCondForceFeedPort(DriverContext* ctx) { return MdlGetRequiredFeedDirection(ctx) == FEED_PORTRAIT; }
int MdlCondForceFeedLand(DriverContext* ctx) { return MdlGetRequiredFeedDirection(ctx) == FEED_LANDSCAPE; }

// ---------------------------------------------------------------- resolution

namespace {

// Upper limits for one side of a page in dots; a side equal to the limit still fits.
constexpr uint32_t SMALL_LIMIT_DOTS = 30708;
constexpr uint32_t LARGE_LIMIT_DOTS = 32124;
// Also the bound above which MdlGetResolutionFallback starts testing, so a page already at 600
// needs no further fall-back.
constexpr uint16_t FALLBACK_DPI = 600;

bool both_within(DriverContext* ctx, uint16_t widthItem, uint16_t lengthItem, uint32_t limit) {
    return OptValueAsU32(value_of(ctx, widthItem)) <= limit && OptValueAsU32(value_of(ctx, lengthItem)) <= limit;
}

}  // namespace

int MdlDstPaperFitsSmallLimit(DriverContext* ctx) {
    return ctx != nullptr && both_within(ctx, ITEM_qdmDstPaperWidthDot, ITEM_qdmDstPaperLengthDot, SMALL_LIMIT_DOTS);
}

int MdlDstPaperFitsLargeLimit(DriverContext* ctx) {
    return ctx != nullptr && both_within(ctx, ITEM_qdmDstPaperWidthDot, ITEM_qdmDstPaperLengthDot, LARGE_LIMIT_DOTS);
}

int MdlSrcPaperFitsLargeLimit(DriverContext* ctx) {
    return ctx != nullptr && both_within(ctx, ITEM_qdmSrcPaperWidthDot, ITEM_qdmSrcPaperLengthDot, LARGE_LIMIT_DOTS);
}

int MdlScaledSrcPaperFitsSmallLimit(DriverContext* ctx) {
    if (ctx == nullptr) return 0;
    // 64-bit so that a large side times a large scale or poster factor cannot wrap.
    int64_t w = OptValueAsI32(value_of(ctx, ITEM_qdmSrcPaperWidthDot));
    // Scaling and poster enlargement exclude each other here: the poster factor is looked at only
    // when scaling is off or of type 2.
    int64_t l = OptValueAsI32(value_of(ctx, ITEM_qdmSrcPaperLengthDot));
    const int32_t scaleType = OptValueAsI32(value_of(ctx, ITEM_qdmScaleType));
    if (value_of(ctx, ITEM_qdmFuncSelectScale) != 0 && scaleType != 2) {
        const int16_t h = static_cast<int16_t>(value_of(ctx, ITEM_qdmScaleH));
        // Type 1 has one percentage for both sides, so the vertical item is not read.
        const int16_t v = scaleType == 1 ? h : static_cast<int16_t>(value_of(ctx, ITEM_qdmScaleV));
        // Multiplying before dividing keeps the percentage: 20000 dots at 150 give 30000, which
        // fits, and at 160 give 32000, which does not. Dividing first would turn 150 / 100 into 1.
        w = w * h / 100;
        l = l * v / 100;
    } else if (MdlCondRead(ctx, MDL_SLOT_NUP_ON) != 0 && OptValueAsI32(value_of(ctx, ITEM_qdmNUPPOSTKind)) == 9) {
        const auto type = static_cast<uint16_t>(MdlCondRead(ctx, MDL_SLOT_NUP_TYPE));
        // Types from 0x8001 carry the enlargement in their low part: 0x8002 gives k = 2 and
        // doubles both sides. Smaller types leave the page as it is.
        if (type >= 0x8001) {
            const int64_t k = type - 0x8000;
            if (k == 1) {
                // Factor 1 doubles the shorter side only: 10000 by 14000 becomes 20000 by 14000.
                // With equal sides the length is doubled.
                if (w < l) w *= 2;
                else l *= 2;
            } else {
                w *= k;
                l *= k;
            }
        }
    }
    return w <= SMALL_LIMIT_DOTS && l <= SMALL_LIMIT_DOTS;
}

// Answers 0 when the resolution can stay, otherwise the resolution to use instead. It is no pure
// query: it writes the locked resolution, the copies and the geometry items before testing, and
// leaves them changed. which picks the resolution item that leads, 0 for dmPrintQuality, and mode
// sets how a lock is compared at the end.
uint16_t MdlGetResolutionFallback(DriverContext* ctx, uint32_t which, uint32_t mode) {
    if (ctx == nullptr || ctx->values == nullptr) return 0;
    const uint16_t resolutionItem = which == 0 ? ITEM_dmPrintQuality : ITEM_qdmDstResolutionW;
    const uint32_t fields = reinterpret_cast<const DEVMODEW*>(OptGetValueBlock(ctx))->dmFields;

    // A lock writes its resolution first; a lock naming no row of the
    // resolution table has no resolution and is passed over.
    bool locked = false;
    int64_t current = 0;
    uint16_t lockedDpi = 0;
    if (OptIsResolutionLocked(ctx)) {
        const auto id = static_cast<uint16_t>(value_of(ctx, ITEM_qdmLockDstResolutionBoth));
        // Code 0 ends the table, and an identifier of 0 skips the search.
        for (const ResolutionEntry* row = OptGetResolutionTable(); id != 0 && row != nullptr && row->code != 0; ++row) {
            if (row->code != id) continue;
            locked = true;
            lockedDpi = row->xDpi;
            // Must be read before the next line overwrites it; the lock comparison at the end
            // needs the resolution from before the lock.
            current = OptValueAsI32(value_of(ctx, resolutionItem));
            OptSetItemValue(ctx, resolutionItem, lockedDpi);
            break;
        }
    }

    // The order counts: the copies follow the resolution just written, the source and output
    // geometry are set after them, and the limit tests below read the resulting dot counts.
    if (which == 1)
        OptSyncResolutionFromDst(nullptr, ctx);
    else
        OptSyncResolutionFromQuality(nullptr, ctx);
    // Both flags must be set, as a custom page needs length and width together; one alone falls
    // back to the size named by dmPaperSize.
    if (which == 0 && (fields & (DM_PAPERLENGTH | DM_PAPERWIDTH)) == (DM_PAPERLENGTH | DM_PAPERWIDTH))
        OptSetSourceGeometryFromDm(nullptr, ctx);
    else
        OptSetSourcePaperGeometry(static_cast<int16_t>(value_of(ctx, ITEM_dmPaperSize)), ITEM_dmPaperSize, ctx, nullptr);
    const auto outPaper = static_cast<int16_t>(value_of(ctx, ITEM_qdmOutPaperSize));
    OptSetOutputPaperGeometry(outPaper, ITEM_qdmOutPaperSize, ctx, nullptr);

    bool fits = true;
    if (static_cast<int16_t>(value_of(ctx, ITEM_dmPrintQuality)) > 600) {
        // The share picks the limits. From 3 on, the output page and the enlarged source page must
        // both stay within the small limit; below 3 the source is measured without enlargement, if
        // at all.
        const auto share = static_cast<uint8_t>(value_of(ctx, ITEM_qdmLoadShare));
        if (share >= 3)
            fits = MdlDstPaperFitsSmallLimit(ctx) && MdlScaledSrcPaperFitsSmallLimit(ctx);
        else if (StgIsWin9x())
            fits = both_within(ctx, ITEM_qdmSrcPaperWidthDot, ITEM_qdmSrcPaperLengthDot, SMALL_LIMIT_DOTS) &&
                   MdlDstPaperFitsLargeLimit(ctx);
        else if (outPaper == MDL_PAPER_SAME_AS_SOURCE)
            fits = MdlSrcPaperFitsLargeLimit(ctx) != 0;
        else
            fits = MdlDstPaperFitsLargeLimit(ctx) != 0;
    }
    // Up to 600 none of the tests ran and fits is still true, so the result is 0.
    uint16_t result = fits ? 0 : FALLBACK_DPI;

    if (locked) {
        // Mode 1 drops the fall-back when the earlier resolution was at or below it, mode 0 only
        // when it was equal. With result 600, locked 1200 and an earlier 300, mode 1 gives 0 and
        // mode 0 keeps 600; an earlier 600 gives 0 in both.
        if ((mode == 1 && current <= result) || (mode == 0 && current == result))
            result = 0;
        else if (lockedDpi < result)
            result = lockedDpi;
    }
    return result;
}

uint16_t MdlCheckResolutionOverExact(DriverContext* ctx, uint32_t which) { return MdlGetResolutionFallback(ctx, which, 0); }
uint16_t MdlCheckResolutionOverAtLeast(DriverContext* ctx, uint32_t which) { return MdlGetResolutionFallback(ctx, which, 1); }
// Answers 1 when no fall-back is needed. Asking this condition also updates the resolution and
// geometry items, as described at MdlGetResolutionFallback.
int MdlCondResolutionOverCheck(DriverContext* ctx) { return ctx != nullptr && MdlGetResolutionFallback(ctx, 1, 1) == 0; }

// ---------------------------------------------------------------- folding

namespace {

// Fold table row: paper code and fold kind; the first row with the paper
// decides; a row with paper 0 ends the table.
struct FoldRow {
    int16_t paper;
    uint8_t kind;
};

// Rows shared by both fold tables. They come after the kind 1 and 2 rows, because the first row
// with a paper wins.
#define MDL_FOLD_KIND3_COMMON                                                                                     \
    {MDL_PAPER_HLT, 3}, {MDL_PAPER_A5, 3}, {MDL_PAPER_B5, 3}, {MDL_PAPER_A6, 3}, {MDL_PAPER_B6, 3},               \
        {MDL_PAPER_POSTCARD, 3}, {MDL_PAPER_DOUBLE_POSTCARD, 3}, {MDL_PAPER_EXECUTIVE, 3}, {MDL_PAPER_F, 3},      \
        {MDL_PAPER_FOOLSCAP, 3}, {MDL_PAPER_FOLIO, 3}, {MDL_PAPER_8K, 3}, {MDL_PAPER_16K, 3}, {384, 3}, {385, 3}, \
        {386, 3}, {387, 3}, {388, 3}, {389, 3}, {390, 3}, {391, 3}, {392, 3}, {393, 3}, {256, 3}, {448, 3}

// Machines 144, 158 and 186.
const FoldRow kFoldTable144[] = {
    {MDL_PAPER_A3, 1}, {MDL_PAPER_B4, 1}, {MDL_PAPER_DLT, 1}, {MDL_PAPER_LEGAL, 1},
    {MDL_PAPER_A4, 2}, {MDL_PAPER_LETTER, 2},
    MDL_FOLD_KIND3_COMMON,
    {0, 0},
};
// Machine 162: A3 wide folds as kind 1 (its kind-3 row is never reached).
const FoldRow kFoldTable162[] = {
    {MDL_PAPER_A3_WIDE, 1}, {MDL_PAPER_A3, 1}, {MDL_PAPER_B4, 1}, {MDL_PAPER_DLT, 1}, {MDL_PAPER_LEGAL, 1},
    {MDL_PAPER_A4, 2}, {MDL_PAPER_LETTER, 2},
    {MDL_PAPER_A3_WIDE, 3},
    MDL_FOLD_KIND3_COMMON,
    {0, 0},
};
#undef MDL_FOLD_KIND3_COMMON

// The closing 0 ends the walk of fold_tray_holds. Machine 144 has trays 5 to 7 where the other
// list has the large-capacity tray.
const uint16_t kFoldTrays144[] = {MDL_TRAY_1, MDL_TRAY_2, MDL_TRAY_3, MDL_TRAY_4, MDL_TRAY_5, MDL_TRAY_6, MDL_TRAY_7, 0};
const uint16_t kFoldTrays158[] = {MDL_TRAY_1, MDL_TRAY_2, MDL_TRAY_3, MDL_TRAY_4, MDL_TRAY_LCT, 0};  // also 186, 162

// Takes the machine from an item value, not from the model table that MdlCondMachineId reads.
uint32_t fold_machine(const DriverContext* ctx) { return OptValueAsU32(value_of(ctx, ITEM_qdmMachineID)); }

// Null for other machines, which makes MdlGetFoldKind answer 0 and so switches folding off for
// them.
const FoldRow* fold_table(uint32_t machine) {
    if (machine == 144 || machine == 158 || machine == 186) return kFoldTable144;
    if (machine == 162) return kFoldTable162;
    return nullptr;
}

const uint16_t* fold_trays(uint32_t machine) {
    if (machine == 144) return kFoldTrays144;
    if (machine == 158 || machine == 186 || machine == 162) return kFoldTrays158;
    return nullptr;
}

// 1 when a fold tray of the context's machine is loaded in orientation with
// a paper that accept (given the tray's paper code) takes; 0 otherwise.
template <typename Accept>
int fold_tray_holds(DriverContext* ctx, int32_t orientation, Accept accept) {
    if (ctx == nullptr) return 0;
    for (const uint16_t* tray = fold_trays(fold_machine(ctx)); tray != nullptr && *tray != 0; ++tray) {
        // Set anew for each tray, because MdlGetTrayPaper leaves its outputs alone when it fails;
        // otherwise the values of the tray before would be tested again. The orientation of -1
        // then fails against the 0 that MdlCondFoldDirection asks for.
        int16_t trayPaper = -1;
        int32_t trayOrient = -1;
        MdlGetTrayPaper(ctx, *tray, &trayPaper, &trayOrient);
        if (accept(trayPaper) && trayOrient == orientation) return 1;
    }
    return 0;
}

}  // namespace

// Answers 1 to 3, or 0 for a paper or machine without folding. A4 on machine 144 gives 2.
uint8_t MdlGetFoldKind(const DriverContext* ctx, int32_t paper) {
    if (ctx == nullptr) return 0;
    for (const FoldRow* row = fold_table(fold_machine(ctx)); row != nullptr && row->paper != 0; ++row)
        if (row->paper == paper) return row->kind;
    return 0;
}

int MdlCondFoldPaperType(DriverContext* ctx, uint8_t kind) {
    if (ctx == nullptr) return 0;
    // Kind 0 is answered as well: it gives 1 for a paper that has no fold row.
    return MdlGetFoldKind(ctx, OptGetEffectiveOutputPaper(ctx)) == kind;
}

int MdlFoldTrayHoldsPaper(DriverContext* ctx, int32_t paper, int32_t orientation) {
    return fold_tray_holds(ctx, orientation, [&](int16_t trayPaper) { return trayPaper == paper; });
}

// Takes any paper of the kind, where MdlFoldTrayHoldsPaper needs one exact paper.
int MdlFoldTrayHoldsKind(DriverContext* ctx, uint8_t kind, int32_t orientation) {
    return fold_tray_holds(ctx, orientation, [&](int16_t trayPaper) { return MdlGetFoldKind(ctx, trayPaper) == kind; });
}

// Answers 1 when none of the trays in use is the bypass. The default source counts in every case;
// the cover, mark, back cover, reverse cover and chapter trays count only while their function
// item is 1, so a bypass left in a switched-off function does no harm.
int MdlNoSourceUsesBypass(DriverContext* ctx) {
    if (ctx == nullptr) return 0;
    const auto bypass = [](int64_t v) { return static_cast<uint16_t>(v) == MDL_TRAY_BYPASS; };
    if (bypass(MdlCondRead(ctx, MDL_SLOT_DEFAULT_SOURCE))) return 0;
    if (bypass(MdlCondRead(ctx, MDL_SLOT_COVER_TRAY)) && value_of(ctx, ITEM_qdmFuncSelectCover) == 1) return 0;
    if (bypass(MdlCondRead(ctx, MDL_SLOT_MARK_TRAY)) && value_of(ctx, ITEM_qdmFuncSelectMark) == 1) return 0;
    if (bypass(value_of(ctx, ITEM_qdmBackCoverInputTray)) && value_of(ctx, ITEM_qdmFuncSelectBack) == 1) return 0;
    if (bypass(value_of(ctx, ITEM_qdmReverseCoverInputTray)) && value_of(ctx, ITEM_qdmFuncSelectReverseCover) == 1)
        return 0;
    if (value_of(ctx, ITEM_qdmFuncSelectChapter) == 1) {
        static const uint16_t kChapterTrays[] = {ITEM_wdmChapterTray,     ITEM_wdmChapterUseTray1, ITEM_wdmChapterUseTray2,
                                                 ITEM_wdmChapterUseTray3, ITEM_wdmChapterUseTray4, ITEM_wdmChapterUseTray5,
                                                 ITEM_wdmChapterUseTray6, ITEM_wdmChapterUseTray7};
        for (uint16_t item : kChapterTrays)
            if (bypass(value_of(ctx, item))) return 0;
    }
    return 1;
}

// Decides whether the sheet can be folded in the given direction, from the fold kind of the output
// paper and what the fold trays hold at orientation 0. Any bypass tray in use rules folding out.
int MdlCondFoldDirection(DriverContext* ctx, uint32_t direction) {
    if (ctx == nullptr || !MdlNoSourceUsesBypass(ctx)) return 0;
    const int32_t paper = OptGetEffectiveOutputPaper(ctx);
    const uint32_t sl = MdlCondPrintPaperOrient(ctx) != 0 ? 1 : 0;
    switch (MdlGetFoldKind(ctx, paper)) {
    case 1:
        return direction == sl && MdlFoldTrayHoldsPaper(ctx, paper, 0);
    case 2:
        // With A4 and sl 1, direction 1 needs A4 itself in a fold tray, while direction 0 needs
        // some kind 1 paper such as A3.
        return direction != sl ? MdlFoldTrayHoldsKind(ctx, 1, 0) : MdlFoldTrayHoldsPaper(ctx, paper, 0);
    case 3:
        // The paper itself need not be loaded and the direction does not matter; one tray with a
        // kind 1 or kind 2 paper is enough.
        return MdlFoldTrayHoldsKind(ctx, 1, 0) || MdlFoldTrayHoldsKind(ctx, 2, 0);
    default:
        return 0;
    }
}
