// Built-in device conditions: the cached item reads they share, the
// installed-option tests and finisher groups, the custom-media conditions and
// the lock-default and fit conditions.
//
// Reads item values of the context; the only state is the slot array in the
// work area (ContextWorkArea::conditionCache), which holds item records and
// never values. Takes no lock: a context belongs to one thread.

#include <algorithm>
#include <iterator>

#include "model/mdl_cond_lists.h"
#include "option/opt_devmode.h"
#include "option/opt_item_ids.h"
#include "option/opt_model_tables.h"
#include "option/option.h"
#include "winbase.h"

namespace {

// Items of the fixed slots, indexed by MdlCondSlot up to MDL_SLOT_TRAY_FIRST.
const uint16_t kFixedSlotItems[] = {
    ITEM_dmOrientation,             // MDL_SLOT_ORIENTATION
    ITEM_dmDefaultSource,           // MDL_SLOT_DEFAULT_SOURCE
    ITEM_qdmCoverInputTray,         // MDL_SLOT_COVER_TRAY
    ITEM_qdmMPInputTray,            // MDL_SLOT_MARK_TRAY
    ITEM_qdmFuncSelectStaple,       // MDL_SLOT_STAPLE_ON
    ITEM_qdmStapleType,             // MDL_SLOT_STAPLE_TYPE
    ITEM_qdmFuncSelectPunch,        // MDL_SLOT_PUNCH_ON
    ITEM_qdmPunchType,              // MDL_SLOT_PUNCH_TYPE
    ITEM_qdmFuncSelectNup,          // MDL_SLOT_NUP_ON
    ITEM_qdmNUPType,                // MDL_SLOT_NUP_TYPE
    ITEM_qdmFuncSelectDuplex,       // MDL_SLOT_DUPLEX_ON
    ITEM_qdmDuplexType,             // MDL_SLOT_DUPLEX_TYPE
    ITEM_qdmSourceOptionTypeManual, // MDL_SLOT_SOURCE_MANUAL
    ITEM_qdmSourceOptionTypeMulti,  // MDL_SLOT_SOURCE_MULTI
    ITEM_qdmSourceOptionTypeLCT1,   // MDL_SLOT_SOURCE_LCT1
};
// Checks the length only: a fixed slot added without its item stops the build, but two swapped
// rows would still compile and read each other's items.
static_assert(std::size(kFixedSlotItems) == MDL_SLOT_TRAY_FIRST);
// Lets MdlCondSlotItem and MdlIsOptionSet turn an option slot into an array index, and back, by
// plain subtraction and addition.
static_assert(MDL_SLOT_OPTION_LAST - MDL_SLOT_OPTION_FIRST + 1 == MDL_INSTALLED_OPTION_COUNT);

// Finisher group table: the installed items in the order of the punch-position
// filter, the no-punch item (0 none) and the paper lists (null none). Group
// 811's items depend on the machine (group811_item).
struct FinisherGroup {
    uint16_t group;           // first condition code of the group
    uint16_t items[6];        // installed items, 0 after the last
    uint16_t noPunchItem;     // 0: the group has none
    const int16_t* finishing; // size list of Sizes(g, wide)
    const int16_t* naeu;      // sizes for which NAEUPunchSupportSize answers 0
};

// Groups share items: 10098 to 10101 stand in 730, 775 and 876, so 10098 being set makes
// MdlIsFinisherInstalled answer 1 for all three. Row 811 holds zeros because its items are chosen
// at run time.
const FinisherGroup kGroups[] = {
    {730, {10102, 10098, 10099, 10100, 10101, 0}, 10101, MdlFinishSizes730, MdlNaEuSizes730},
    {759, {10083, 10090, 10091, 10092, 10093, 0}, 10093, MdlFinishSizes759, MdlNaEuSizes759},
    {771, {10061, 0, 0, 0, 0, 0}, 0, MdlFinishSizes771, nullptr},
    {775, {10102, 10098, 10099, 10100, 10101, 10103}, 10101, MdlFinishSizes775, MdlNaEuSizes775},
    {787, {10059, 0, 0, 0, 0, 0}, 0, nullptr, nullptr},
    {795, {10084, 10094, 10095, 10096, 10097, 0}, 10097, MdlFinishSizes759, MdlNaEuSizes759},
    {803, {10082, 10086, 10087, 10088, 10089, 0}, 10089, MdlFinishSizes759, MdlNaEuSizes759},
    {811, {0, 0, 0, 0, 0, 0}, 0, MdlFinishSizes759, MdlNaEuSizes759},
    {872, {10104, 0, 0, 0, 0, 0}, 0, MdlFinishSizes872, nullptr},
    {876, {10105, 10098, 10099, 10100, 10101, 0}, 10101, MdlFinishSizes759, MdlNaEuSizes759},
};

// Matches the first code of a group alone: 730 finds its row, 731 gives null.
const FinisherGroup* find_group(uint16_t group) {
    for (const FinisherGroup& g : kGroups)
        if (g.group == group) return &g;
    return nullptr;
}

// Group 811's four items by machine identifier.
uint16_t group811_item(uint32_t machine, uint32_t index) {
    static const uint16_t kFin4[4] = {10098, 10099, 10100, 10101};   // machines 158, 186, 165, 80
    static const uint16_t kQe[4] = {10078, 10079, 10092, 10080};     // machine 162
    static const uint16_t kFin2[4] = {10090, 10091, 10092, 10093};   // every other machine
    // Guards the four-entry tables; the 0 is no item, and MdlIsOptionSet answers 0 for it.
    if (index >= 4) return 0;
    if (machine == 158 || machine == 186 || machine == 165 || machine == 80) return kFin4[index];
    if (machine == 162) return kQe[index];
    // Machine 0, which MdlCondMachineId gives without a model, ends here too.
    return kFin2[index];
}

// Restricted base media of the custom media (zero-terminated).
const uint32_t kCustomMediaRestricted[] = {258, 264, 266, 2, 257, 276, 0};
constexpr uint32_t MEDIA_TRANSPARENCY = 2;
constexpr uint32_t MEDIA_ENVELOPE = 276;

// The terminator is tested before the match, so a media value of 0 is not restricted.
bool in_media_list(uint32_t media) {
    for (const uint32_t* p = kCustomMediaRestricted; *p != 0; ++p)
        if (*p == media) return true;
    return false;
}

}  // namespace

// Must stay in ascending order, because MdlIsOptionSet searches it with lower_bound, and in step
// with the option slots, because the position is the slot offset: 10058 stands at index 2 and so
// uses slot MDL_SLOT_OPTION_FIRST + 2.
const uint16_t MdlInstalledOptionItems[MDL_INSTALLED_OPTION_COUNT] = {
    10049, 10050, 10058, 10059, 10060, 10061,                            // Fin_QH, Fin_QE, Fin_QD, FinBF, 14, 15
    10074, 10075, 10076, 10077,                                          // Fin_QD regions and no-punch
    10078, 10079, 10080, 10081, 10082,                                   // Fin_QE regions, no-punch, Fin_QG
    10083, 10084,                                                        // Fin_QC, Fin_QB
    10086, 10087, 10088, 10089, 10090, 10091, 10092, 10093,              // FIN1 and FIN2 regions
    10094, 10095, 10096, 10097, 10098, 10099, 10100, 10101,              // FIN3 and FIN4 regions
    10102, 10103, 10104, 10105,                                          // Fin1Dom..Fin4Dom
};

// ---------------------------------------------------------------- slots

int MdlCreateConditionCache(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return 0;
    // An existing array is kept with the records already found, so a repeated call succeeds
    // without a second allocation.
    if (ctx->work->conditionCache != nullptr) return 1;
    // The array must start zeroed, since MdlCondRead takes a null slot as not looked up yet. If
    // the allocation fails the pointer stays null and reads go on uncached.
    void* slots = OptAllocZeroed(sizeof(const ItemRecord*) * MDL_SLOT_COUNT);
    if (slots == nullptr) return 0;
    ctx->work->conditionCache = static_cast<const ItemRecord**>(slots);
    return 1;
}

// Releases the pointer array alone, not the item records it points to. Clearing the field makes a
// second call return early and sends later MdlCondRead calls down the uncached path.
void MdlFreeConditionCache(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr || ctx->work->conditionCache == nullptr) return;
    GlobalFree(static_cast<void*>(ctx->work->conditionCache));
    ctx->work->conditionCache = nullptr;
}

uint16_t MdlCondSlotItem(const DriverContext* ctx, uint32_t slot) {
    if (slot < MDL_SLOT_TRAY_FIRST) return kFixedSlotItems[slot];
    if (slot <= MDL_SLOT_TRAY_LAST) {
        // Each tray owns three neighbouring slots: paper, orientation and lock. Index 28 gives 28
        // / 3 = 9, the multi feeder, and 28 % 3 = 1, its orientation item.
        const uint32_t index = slot - MDL_SLOT_TRAY_FIRST;
        uint16_t items[3] = {0, 0, 0};
        // Same row order as TrayRowIndex in mdl_cond_paper.cpp. Rows 8 and 9 both hold the bypass
        // code, hence the test on the row number below.
        static const uint16_t kTrayCodes[11] = {MDL_TRAY_1, MDL_TRAY_2, MDL_TRAY_3, MDL_TRAY_4,
                                                MDL_TRAY_5, MDL_TRAY_6, MDL_TRAY_7, MDL_TRAY_LCT,
                                                MDL_TRAY_BYPASS, MDL_TRAY_BYPASS, MDL_TRAY_EXT1};
        const uint32_t tray = index / 3;
        if (tray == 9) {  // the multi feeder shares code 4 with the manual feed
            items[0] = ITEM_qdmTray29PaperMulti;
            items[1] = ITEM_qdmTrayOrient28;
            items[2] = ITEM_qdmTrayLock28;
        } else {
            // Tray 5 gets its items by machine here. MdlCondRead then keeps the record, so the
            // machine identifier must be set before the first cached read of a tray 5 slot.
            MdlGetTrayItems(ctx, kTrayCodes[tray], &items[0], &items[1], &items[2]);
        }
        return items[index % 3];
    }
    if (slot <= MDL_SLOT_OPTION_LAST) return MdlInstalledOptionItems[slot - MDL_SLOT_OPTION_FIRST];
    return 0;
}

// Looks the item up by its identifier on the first read, keeps the record, and goes straight to
// that record afterwards. Without a work area or slot array each read takes the lookup.
int64_t MdlCondRead(DriverContext* ctx, uint32_t slot) {
    if (ctx == nullptr || slot >= MDL_SLOT_COUNT) return 0;
    const ItemRecord** cache = ctx->work != nullptr ? ctx->work->conditionCache : nullptr;
    if (cache != nullptr && cache[slot] != nullptr) return OptReadItem(ctx, cache[slot]);
    const uint16_t itemId = MdlCondSlotItem(ctx, slot);
    // A slot without an item, such as the lock slot of MDL_TRAY_EXT1, reads as 0 and so as
    // unlocked.
    if (itemId == 0) return 0;
    ItemRecord* record = nullptr;
    const int64_t value = OptGetItemValue(ctx, itemId, &record);
    if (cache != nullptr) cache[slot] = record;  // stays null for a missing item
    return value;
}

// Tries the cached slots first, the installed options and then the source options, and ends with
// an uncached lookup for other items. The cached paths leave the null check of ctx to MdlCondRead.
int MdlIsOptionSet(DriverContext* ctx, uint16_t itemId) {
    const uint16_t* end = std::end(MdlInstalledOptionItems);
    // lower_bound gives the first entry not below itemId, so equality must still be tested: 10085
    // lands on 10086 and is no hit.
    const uint16_t* hit = std::lower_bound(std::begin(MdlInstalledOptionItems), end, itemId);
    if (hit != end && *hit == itemId)
        return MdlCondRead(ctx, MDL_SLOT_OPTION_FIRST + static_cast<uint32_t>(hit - MdlInstalledOptionItems)) != 0;
    for (uint32_t slot = MDL_SLOT_SOURCE_MANUAL; slot <= MDL_SLOT_SOURCE_LCT1; ++slot)
        if (kFixedSlotItems[slot] == itemId) return MdlCondRead(ctx, slot) != 0;
    return ctx != nullptr && itemId != 0 && OptGetItemValue(ctx, itemId, nullptr) != 0;
}

uint32_t MdlCondMachineId(const DriverContext* ctx) {
    // The 0 equals none of the machine numbers tested in these conditions, so callers take their
    // general case.
    if (ctx == nullptr || ctx->model == nullptr) return 0;
    return static_cast<uint32_t>(ctx->model->slots[MODEL_SLOT_MACHINE_ID].number);
}

// ---------------------------------------------------------------- finisher groups

uint32_t MdlGetFinisherItemCount(uint16_t group) {
    const FinisherGroup* g = find_group(group);
    if (g == nullptr) return 0;
    // The row of 811 holds zeros, so counting it would give 0 and the group would never read as
    // installed.
    if (group == 811) return 4;
    // The loop tests the bound before the item, since group 775 fills all six places and has no
    // closing 0.
    uint32_t n = 0;
    while (n < std::size(g->items) && g->items[n] != 0) ++n;
    return n;
}

uint16_t MdlGetFinisherItem(const DriverContext* ctx, uint16_t group, uint32_t index) {
    // Also screens out an unknown group, whose count is 0, so find_group below cannot return null.
    if (index >= MdlGetFinisherItemCount(group)) return 0;
    if (group == 811) return group811_item(MdlCondMachineId(ctx), index);
    return find_group(group)->items[index];
}

uint16_t MdlGetFinisherNoPunchItem(uint16_t group) {
    const FinisherGroup* g = find_group(group);
    return g != nullptr ? g->noPunchItem : 0;
}

int MdlIsFinisherInstalled(DriverContext* ctx, uint16_t group) {
    const uint32_t count = MdlGetFinisherItemCount(group);
    for (uint32_t i = 0; i < count; ++i)
        if (MdlIsOptionSet(ctx, MdlGetFinisherItem(ctx, group, i))) return 1;
    return 0;
}

// Null for an unknown group and for 787, which has no size list; MdlFinisherSizeOk refuses every
// paper for both.
const int16_t* MdlGetFinishingList(uint16_t group) {
    const FinisherGroup* g = find_group(group);
    return g != nullptr ? g->finishing : nullptr;
}

const int16_t* MdlGetNaEuList(uint16_t group) {
    const FinisherGroup* g = find_group(group);
    return g != nullptr ? g->naeu : nullptr;
}

// The size list decides first, whatever wide is. A paper outside it can still pass through the
// exceptions of the switch, which depend on group, machine and, in nearly all cases, wide.
int MdlFinisherSizeOk(DriverContext* ctx, uint16_t group, int32_t paper, int wide) {
    const FinisherGroup* g = find_group(group);
    if (g == nullptr || g->finishing == nullptr) return 0;
    const uint32_t machine = MdlCondMachineId(ctx);
    const bool a5hlt = paper == MDL_PAPER_A5 || paper == MDL_PAPER_HLT;
    const bool custom = MdlIsCustomOutputCode(paper) != 0;
    if (MdlPaperInList(g->finishing, paper)) {
        if (group == 771 && machine == 146 && (paper == MDL_PAPER_8K || paper == MDL_PAPER_16K)) return 0;
        return 1;
    }
    switch (group) {
    case 730:
        // Unlike 759, this group takes A5 and HLT without asking whether the finisher is
        // installed.
        return wide && (a5hlt || (custom && machine == 162));
    case 759:
    case 803:
        // Accepted even when wide is 0; groups 795 and 811 ask for wide with the same paper and
        // machine.
        if (paper == MDL_PAPER_A3_WIDE && machine == 162) return 1;
        return wide && ((a5hlt && MdlIsFinisherInstalled(ctx, group)) || (custom && machine == 162));
    case 775:
        return wide && paper == MDL_PAPER_HLT && MdlIsFinisherInstalled(ctx, group);
    case 795:
        return wide && ((a5hlt && MdlIsFinisherInstalled(ctx, group)) ||
                        (paper == MDL_PAPER_A3_WIDE && machine == 162) ||
                        (custom && (machine == 165 || machine == 80)));
    case 811:
        return wide && ((a5hlt && MdlIsFinisherInstalled(ctx, group)) ||
                        (paper == MDL_PAPER_A3_WIDE && machine == 162));
    case 876:
        return wide && a5hlt;
    default:  // 771, 872: the list alone
        return 0;
    }
}

// The list names refused papers: for group 730, A4 is listed and gives 0, while A3 is not and
// gives 1. A group without a list refuses nothing.
int MdlFinisherNaEuOk(uint16_t group, int32_t paper) {
    const int16_t* list = MdlGetNaEuList(group);
    return list == nullptr || !MdlPaperInList(list, paper);
}

// ---------------------------------------------------------------- media

int MdlCheckCustomMediaBase(DriverContext* ctx, uint16_t baseItem, int16_t kind) {
    if (ctx == nullptr) return 0;
    const uint32_t base = OptValueAsU32(OptGetItemValue(ctx, baseItem, nullptr));
    // The kind picks the set of media that count: base 258 passes for kinds 0 and 5 but not 10,
    // and base 276 passes for 10 but not 11.
    switch (kind) {
    case 0:
    case 5:
        return in_media_list(base);
    case 10:
        return base == MEDIA_TRANSPARENCY || base == MEDIA_ENVELOPE;
    case 11:
        return base == MEDIA_TRANSPARENCY;
    default:
        return 0;
    }
}

int MdlCondCustomMediaNot(DriverContext* ctx, int16_t kind) {
    if (ctx == nullptr) return 0;
    const uint16_t mediaItem = kind == 5 ? ITEM_qdmCoverMediaType : kind == 6 ? ITEM_qdmMPInputMediaType : ITEM_qdmMediaType;
    const uint32_t media = OptValueAsU32(OptGetItemValue(ctx, mediaItem, nullptr));
    if (media < MDL_MEDIA_CUSTOM_FIRST || media > MDL_MEDIA_CUSTOM_LAST) return 0;
    // Base items count from 1: MDL_MEDIA_CUSTOM_FIRST gives offset 1, the item
    // MdlCondCustomMediaQuot reads for n = 1.
    const auto baseItem = static_cast<uint16_t>(MDL_CUSTOM_MEDIA_BASE_ITEM + (media - (MDL_MEDIA_CUSTOM_FIRST - 1)));
    return MdlCheckCustomMediaBase(ctx, baseItem, kind) != 0;
}

int MdlCondCustomMediaQuot(DriverContext* ctx, uint32_t n) {
    if (n < 1 || n > 16) return 0;
    return MdlCheckCustomMediaBase(ctx, static_cast<uint16_t>(MDL_CUSTOM_MEDIA_BASE_ITEM + n), 0);
}

// ---------------------------------------------------------------- lock defaults and fit

int MdlCondProtectDefMode(DriverContext* ctx) {
    // Answers 0 while the defaults are not locked. The value tested is the lock default, not the
    // current setting of the job.
    if (ctx == nullptr || !OptIsDefaultLocked(ctx)) return 0;
    return OptGetLockDefaultItemValue(ctx, ITEM_qdmFuncSelectCopyProtect, nullptr) != 0;
}

int MdlCondTonerSaveDefMode(DriverContext* ctx) {
    if (ctx == nullptr || !OptIsDefaultLocked(ctx)) return 0;
    return OptGetLockDefaultItemValue(ctx, ITEM_qdmFuncSelectTonerSave, nullptr) != 0;
}

int MdlCondFittingCondition(DriverContext* ctx) { return ctx != nullptr && OptIsFitToStandardPaper(ctx) ? 1 : 0; }
