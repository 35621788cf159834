// The ten user-defined paper sizes of the settings INI, the paper-code map
// and the per-context cache of custom paper entries that the paper tables
// read.
//
// A size is a restore-file section "FreeSize<index><language>" of the
// settings INI; the transfers go through the restore-file engine (which takes
// the settings mutex) with the section named through the work area's
// printer-name slot. The cache is a block of twelve FreeSizeEntry records in
// the work area (customPaperNames), allocated on first use and freed with the
// context. Nothing here takes a lock of its own.

#include <cstring>
#include <iterator>

#include "model/mdl_build.h"
#include "option/opt_devmode.h"
#include "option/opt_undo.h"
#include "option/option.h"
#include "settings/stg_restore.h"
#include "settings/stg_ui_strings.h"
#include "settings/stg_user_lists.h"
#include "wcrt.h"
#include "windows.h"

namespace {

// Paper-code map: cache entry index -> paper code, ended by the zero row.
// The user sizes come first (code = 384 + index), then the two custom sizes.
struct PaperCodeRow {
    uint16_t index;
    uint16_t code;
};
constexpr PaperCodeRow kPaperCodeMap[] = {
    {0, 384}, {1, 385}, {2, 386}, {3, 387}, {4, 388},
    {5, 389}, {6, 390}, {7, 391}, {8, 392}, {9, 393},
    {10, 256},  // custom input size (qdmPaperFreeSize*)
    {11, 448},  // custom print size (qdmPrintFreeSize*)
    {0, 0},
};
static_assert(std::size(kPaperCodeMap) == FREE_SIZE_ENTRY_COUNT + 1);

// Per-index items of each user size (item ids), ended by the zero row.
constexpr FreeSizeIndexItems kIndexItems[] = {
    {ITEM_wdmFreeSize1Width, ITEM_wdmFreeSize1Length, ITEM_wdmFreeSize1Tray, ITEM_wdmFreeSize1Orient},
    {ITEM_wdmFreeSize2Width, ITEM_wdmFreeSize2Length, ITEM_wdmFreeSize2Tray, ITEM_wdmFreeSize2Orient},
    {ITEM_wdmFreeSize3Width, ITEM_wdmFreeSize3Length, ITEM_wdmFreeSize3Tray, ITEM_wdmFreeSize3Orient},
    {ITEM_wdmFreeSize4Width, ITEM_wdmFreeSize4Length, ITEM_wdmFreeSize4Tray, ITEM_wdmFreeSize4Orient},
    {ITEM_wdmFreeSize5Width, ITEM_wdmFreeSize5Length, ITEM_wdmFreeSize5Tray, ITEM_wdmFreeSize5Orient},
    {ITEM_wdmFreeSize6Width, ITEM_wdmFreeSize6Length, ITEM_wdmFreeSize6Tray, ITEM_wdmFreeSize6Orient},
    {ITEM_wdmFreeSize7Width, ITEM_wdmFreeSize7Length, ITEM_wdmFreeSize7Tray, ITEM_wdmFreeSize7Orient},
    {ITEM_wdmFreeSize8Width, ITEM_wdmFreeSize8Length, ITEM_wdmFreeSize8Tray, ITEM_wdmFreeSize8Orient},
    {ITEM_wdmFreeSize9Width, ITEM_wdmFreeSize9Length, ITEM_wdmFreeSize9Tray, ITEM_wdmFreeSize9Orient},
    {ITEM_wdmFreeSize10Width, ITEM_wdmFreeSize10Length, ITEM_wdmFreeSize10Tray, ITEM_wdmFreeSize10Orient},
    {0, 0, 0, 0},
};
static_assert(std::size(kIndexItems) == FREE_SIZE_COUNT + 1);

// The items one size holds in the working values; name 0 = no name item.
struct SizeItemSet {
    uint16_t name;
    uint16_t width;
    uint16_t length;
    uint16_t tray;
    uint16_t orientation;
};
// The size being edited or saved (the size class of the restore files).
constexpr SizeItemSet kSizeItems = {ITEM_wdmFreeSizeName, ITEM_wdmFreeSizeWidth, ITEM_wdmFreeSizeLength,
                                    ITEM_wdmFreeSizeTray, ITEM_wdmFreeSizeOrient};
// The size read as a source paper (the source-size class).
constexpr SizeItemSet kSrcSizeItems = {ITEM_wdmSrcFreeSizeName, ITEM_wdmSrcFreeSizeWidth, ITEM_wdmSrcFreeSizeLength,
                                       ITEM_wdmSrcFreeSizeTray, ITEM_wdmSrcFreeSizeOrient};

// The custom sizes of the device mode, by paper code.
struct CustomPaperRow {
    int32_t code;
    SizeItemSet items;
};
constexpr CustomPaperRow kCustomPapers[] = {
    {256, {0, ITEM_qdmPaperFreeSizeWidth, ITEM_qdmPaperFreeSizeLength, ITEM_qdmPaperFreeSizeTray,
           ITEM_qdmPaperFreeSizeOrient}},
    {448, {0, ITEM_qdmPrintFreeSizeWidth, ITEM_qdmPrintFreeSizeLength, ITEM_qdmPrintFreeSizeTray,
           ITEM_qdmPrintFreeSizeOrient}},
};

// Pending-update bit: the cache holds the ten sizes of the settings INI.
constexpr uint32_t kCacheFilledBit = 1u << 26;

// Characters of a section name ("FreeSize9us" and room to spare).
constexpr DWORD kSectionCch = 32;

bool is_size_index(uint32_t index) { return index < FREE_SIZE_COUNT; }

int32_t stored_i32(const DriverContext* ctx, uint16_t item) {
    return OptValueAsI32(OptGetItemValue(ctx, item, nullptr));
}

int16_t stored_i16(const DriverContext* ctx, uint16_t item) {
    return static_cast<int16_t>(OptGetItemValue(ctx, item, nullptr));
}

int32_t ui_i32(const DriverContext* ctx, uint16_t item) {
    return OptValueAsI32(OptGetItemUiValueById(ctx, item, nullptr));
}

void clear_items(DriverContext* ctx, const SizeItemSet& set) {
    for (uint16_t item : {set.name, set.width, set.length, set.tray, set.orientation})
        if (item != 0) OptSetItemValue(ctx, item, 0);
}

// The ANSI text of a text item into dst (cch bytes, always terminated),
// never reading past the item's width.
void copy_item_ansi(const DriverContext* ctx, uint16_t itemId, char* dst, size_t cch) {
    std::memset(dst, 0, cch);
    const ItemRecord* item = OptFindItem(ctx, itemId);
    const uint8_t* p = OptGetItemAddress(ctx, item);
    if (p == nullptr || !ItemKindIsAnsiText(ItemTypeKind(item->type))) return;
    const size_t width = ItemTypeWidth(item->type);
    for (size_t i = 0; i < width && i + 1 < cch && p[i] != 0; ++i) dst[i] = static_cast<char>(p[i]);
}

// Working values -> entry (the name only when the set has one).
void cache_items(DriverContext* ctx, const SizeItemSet& set, FreeSizeEntry* entry) {
    if (set.name != 0) copy_item_ansi(ctx, set.name, entry->userName, sizeof entry->userName);
    entry->width = ui_i32(ctx, set.width);
    entry->length = ui_i32(ctx, set.length);
    entry->tray = stored_i16(ctx, set.tray);
    entry->orientation = stored_i16(ctx, set.orientation);
}

// Entry -> working values.
void select_items(DriverContext* ctx, const SizeItemSet& set, const FreeSizeEntry* entry) {
    char name[sizeof entry->userName];
    std::memcpy(name, entry->userName, sizeof name);
    name[sizeof name - 1] = 0;
    WCHAR wide[sizeof name];
    MdlAnsiToWide(wide, name, static_cast<int>(std::size(wide)));
    OptSetItemText(ctx, OptFindItem(ctx, set.name), wide);
    OptSetItemUiValueById(ctx, set.width, entry->width);
    OptSetItemUiValueById(ctx, set.length, entry->length);
    OptSetItemValue(ctx, set.tray, entry->tray);
    OptSetItemValue(ctx, set.orientation, entry->orientation);
}

// One restore-file transfer of a settings-INI section. The path is fetched
// before the slot is borrowed: it may be made on first use.
BOOL transfer_section(DriverContext* ctx, const WCHAR* section, DWORD flags, bool import) {
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    WCHAR iniPath[MAX_PATH];
    lstrcpynW(iniPath, OptGetSettingsIniPath(ctx), MAX_PATH);
    if (iniPath[0] == 0) return FALSE;
    return StgTransferNamedSection(ctx, iniPath, section, flags, import);
}

// The section name of a size, or null when the index is out of range or the
// name does not fit.
const WCHAR* section_of(WCHAR (&dst)[kSectionCch], uint32_t index, DriverContext* ctx) {
    if (!is_size_index(index)) return nullptr;
    StgFormatFreeSizeSection(dst, kSectionCch, index, ctx);
    return dst[0] != 0 ? dst : nullptr;
}

// What the loads of StgLoadAllFreeSizes change, kept when the context has no
// undo levels: the value block, the pending-update word, the dirty flag and
// the change marks of the items.
struct SavedValues {
    uint8_t* block = nullptr;
    uint64_t* flags = nullptr;
    uint32_t pending = 0;
    uint32_t dirty = 0;
};

bool save_values(DriverContext* ctx, SavedValues* saved) {
    if (ctx->values == nullptr || ctx->items == nullptr || ctx->work == nullptr) return false;
    saved->block = static_cast<uint8_t*>(OptAllocZeroed(VALUE_BLOCK_SIZE));
    saved->flags = static_cast<uint64_t*>(OptAllocZeroed(sizeof(uint64_t) * (ctx->items->count + 1u)));
    if (saved->block == nullptr || saved->flags == nullptr) {
        if (saved->block != nullptr) GlobalFree(saved->block);
        if (saved->flags != nullptr) GlobalFree(saved->flags);
        saved->block = nullptr;
        saved->flags = nullptr;
        return false;
    }
    std::memcpy(saved->block, ctx->values, VALUE_BLOCK_SIZE);
    for (uint16_t i = 0; i < ctx->items->count; ++i) saved->flags[i] = ctx->items->rows[i].flags;
    saved->pending = ctx->work->pendingWords[PENDING_WORD_CURRENT];
    saved->dirty = ctx->work->dirty;
    return true;
}

void restore_values(DriverContext* ctx, SavedValues* saved) {
    std::memcpy(ctx->values, saved->block, VALUE_BLOCK_SIZE);
    for (uint16_t i = 0; i < ctx->items->count; ++i) ctx->items->rows[i].flags = saved->flags[i];
    ctx->work->pendingWords[PENDING_WORD_CURRENT] = saved->pending;
    ctx->work->dirty = saved->dirty;
    GlobalFree(saved->block);
    GlobalFree(saved->flags);
    saved->block = nullptr;
    saved->flags = nullptr;
}

}  // namespace

// ---------------------------------------------------------------- paper-code map

uint32_t StgGetFreeSizeCount(const DriverContext* ctx) {
    (void)ctx;
    return FREE_SIZE_COUNT;
}

uint32_t StgGetPaperCodeMapCount(const DriverContext* ctx) { return StgGetFreeSizeCount(ctx) + 2; }

BOOL StgIsFreeSizePaperCode(int32_t code) {
    return (code >= PAPER_USER_FIRST && code <= PAPER_USER_LAST) ? TRUE : FALSE;
}

uint32_t StgIndexFromPaperCode(int32_t code, const DriverContext* ctx) {
    (void)ctx;
    for (const PaperCodeRow* row = kPaperCodeMap; row->code != 0; ++row)
        if (row->code == code) return row->index;
    return 0;
}

int32_t StgPaperCodeFromIndex(uint32_t index, uint32_t count, const DriverContext* ctx) {
    (void)ctx;
    if (index > count) return 0;
    for (const PaperCodeRow* row = kPaperCodeMap; row->code != 0; ++row)
        if (row->index == index) return row->code;
    return 0;
}

const FreeSizeIndexItems* StgGetFreeSizeIndexItems(uint32_t index) {
    return is_size_index(index) ? &kIndexItems[index] : nullptr;
}

// ---------------------------------------------------------------- sections

WCHAR* StgFormatFreeSizeSection(WCHAR* dst, DWORD size, uint32_t index, DriverContext* ctx) {
    if (dst == nullptr) return nullptr;
    if (size == 0) return dst;
    if (swprintf_s(dst, size, TEXT("FreeSize%u%s"), index, OptGetLanguageCodeOfItem(ctx)) < 0) dst[0] = 0;
    return dst;
}

BOOL StgLoadFreeSizeSection(DriverContext* ctx, const WCHAR* section) {
    if (ctx == nullptr || section == nullptr) return FALSE;
    clear_items(ctx, kSizeItems);
    const BOOL ok = transfer_section(ctx, section, RST_CLASS_SIZE, true);
    StgCopyFreeSizeToIndexItems(ctx, section);
    return ok;
}

BOOL StgSaveFreeSizeSection(DriverContext* ctx, const WCHAR* section) {
    if (ctx == nullptr || section == nullptr) return FALSE;
    const BOOL ok = transfer_section(ctx, section, RST_CLASS_SIZE, false);
    StgCopyFreeSizeToIndexItems(ctx, section);
    return ok;
}

BOOL StgLoadSrcFreeSizeSection(DriverContext* ctx, const WCHAR* section) {
    if (ctx == nullptr || section == nullptr) return FALSE;
    clear_items(ctx, kSrcSizeItems);
    return transfer_section(ctx, section, RST_CLASS_SOURCE_SIZE, true);
}

BOOL StgLoadFreeSize(DriverContext* ctx, uint32_t index) {
    WCHAR section[kSectionCch];
    const WCHAR* name = section_of(section, index, ctx);
    return name != nullptr ? StgLoadFreeSizeSection(ctx, name) : FALSE;
}

BOOL StgSaveFreeSize(DriverContext* ctx, uint32_t index) {
    WCHAR section[kSectionCch];
    const WCHAR* name = section_of(section, index, ctx);
    return name != nullptr ? StgSaveFreeSizeSection(ctx, name) : FALSE;
}

BOOL StgLoadSrcFreeSize(DriverContext* ctx, uint32_t index) {
    WCHAR section[kSectionCch];
    const WCHAR* name = section_of(section, index, ctx);
    return name != nullptr ? StgLoadSrcFreeSizeSection(ctx, name) : FALSE;
}

BOOL StgCopyFreeSizeToIndexItems(DriverContext* ctx, const WCHAR* section) {
    if (ctx == nullptr || section == nullptr) return FALSE;
    WCHAR name[kSectionCch];
    for (uint32_t index = 0; index < FREE_SIZE_COUNT; ++index) {
        if (lstrcmpW(StgFormatFreeSizeSection(name, kSectionCch, index, ctx), section) != 0) continue;
        const FreeSizeIndexItems& items = kIndexItems[index];
        OptSetItemValue(ctx, items.width, stored_i32(ctx, ITEM_wdmFreeSizeWidth));
        OptSetItemValue(ctx, items.length, stored_i32(ctx, ITEM_wdmFreeSizeLength));
        OptSetItemValue(ctx, items.tray, stored_i16(ctx, ITEM_wdmFreeSizeTray));
        OptSetItemValue(ctx, items.orientation, stored_i16(ctx, ITEM_wdmFreeSizeOrient));
        return TRUE;
    }
    return FALSE;
}

// ---------------------------------------------------------------- the cache

FreeSizeEntry* StgGetFreeSizeEntry(DriverContext* ctx, uint32_t index) {
    if (ctx == nullptr || ctx->work == nullptr || index >= FREE_SIZE_ENTRY_COUNT) return nullptr;
    ContextWorkArea* work = ctx->work;
    if (work->customPaperNames == nullptr) {
        work->customPaperNames =
            static_cast<FreeSizeEntry*>(OptAllocZeroed(sizeof(FreeSizeEntry) * FREE_SIZE_ENTRY_COUNT));
        if (work->customPaperNames == nullptr) return nullptr;
        work->customPaperCount = FREE_SIZE_ENTRY_COUNT;
    }
    return &work->customPaperNames[index];
}

void StgFreeFreeSizeCache(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return;
    if (ctx->work->customPaperNames != nullptr) GlobalFree(ctx->work->customPaperNames);
    ctx->work->customPaperNames = nullptr;
    ctx->work->customPaperCount = 0;
}

void StgCacheFreeSize(DriverContext* ctx, uint32_t index) {
    if (!is_size_index(index)) return;
    FreeSizeEntry* entry = StgGetFreeSizeEntry(ctx, index);
    if (entry == nullptr) return;
    cache_items(ctx, kSizeItems, entry);
    StgLabelFreeSizeEntry(ctx, index, UI_STRING_USER_SIZE_FIRST + index);  // after the size it shows
}

void StgCacheSrcFreeSize(DriverContext* ctx, uint32_t index) {
    if (!is_size_index(index)) return;
    FreeSizeEntry* entry = StgGetFreeSizeEntry(ctx, index);
    if (entry == nullptr) return;
    cache_items(ctx, kSrcSizeItems, entry);
    StgLabelFreeSizeEntry(ctx, index, UI_STRING_USER_SIZE_FIRST + index);
}

void StgApplyFreeSizeEntry(DriverContext* ctx, uint32_t index) {
    if (!is_size_index(index)) return;
    const FreeSizeEntry* entry = StgGetFreeSizeEntry(ctx, index);
    if (entry == nullptr) return;
    const FreeSizeIndexItems& items = kIndexItems[index];
    OptSetItemValue(ctx, items.width, entry->width);
    OptSetItemValue(ctx, items.length, entry->length);
    OptSetItemValue(ctx, items.tray, entry->tray);
    OptSetItemValue(ctx, items.orientation, entry->orientation);
}

void StgSelectFreeSize(DriverContext* ctx, uint32_t index) {
    if (!is_size_index(index)) return;
    const FreeSizeEntry* entry = StgGetFreeSizeEntry(ctx, index);
    if (entry != nullptr) select_items(ctx, kSizeItems, entry);
}

void StgSelectSrcFreeSize(DriverContext* ctx, uint32_t index) {
    if (!is_size_index(index)) return;
    const FreeSizeEntry* entry = StgGetFreeSizeEntry(ctx, index);
    if (entry != nullptr) select_items(ctx, kSrcSizeItems, entry);
}

int32_t StgCacheCustomPaper(DriverContext* ctx, int32_t paperCode, uint32_t index) {
    for (const CustomPaperRow& row : kCustomPapers) {
        if (row.code != paperCode) continue;
        FreeSizeEntry* entry = StgGetFreeSizeEntry(ctx, index);
        if (entry == nullptr) return 0;
        cache_items(ctx, row.items, entry);
        StgLabelFreeSizeEntry(ctx, index, paperCode == 256 ? UI_STRING_CUSTOM_PAPER : UI_STRING_CUSTOM_PRINT);
        return static_cast<int32_t>(index);
    }
    return paperCode;
}

void StgLoadAllFreeSizes(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return;
    if ((OptGetPendingUpdates(ctx) & kCacheFilledBit) != 0) return;
    if (StgGetFreeSizeEntry(ctx, 0) == nullptr) return;
    // The loads go through the working values; the undo levels (or, in a
    // context without them, a private copy) put them back afterwards.
    SavedValues saved;
    const bool undo = OptPushUndo(ctx) != 0;
    if (!undo && !save_values(ctx, &saved)) return;
    for (uint32_t index = 0; index < FREE_SIZE_COUNT; ++index) {
        StgLoadFreeSize(ctx, index);
        StgCacheFreeSize(ctx, index);
    }
    if (undo) OptPopUndo(ctx, 1);
    else restore_values(ctx, &saved);
    for (uint32_t index = 0; index < FREE_SIZE_COUNT; ++index) StgApplyFreeSizeEntry(ctx, index);
    OptAddPendingUpdates(ctx, kCacheFilledBit);
}
