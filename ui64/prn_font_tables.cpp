// The font-name lists and the font substitution table: their use by the font
// pages and their storage in the printer's data.
//
// The lists and the table live in GlobalAlloc buffers named by handles in
// items 10005, 10007 and 10009 (the value block owns them). Names in them are
// 32 characters without a guaranteed terminator; what is handed out here is a
// terminated copy. No lock is taken.

#include "model/mdl_query.h"
#include "prn.h"

namespace {

constexpr uint32_t kNameCch = 32;

// A terminated copy of a 32-character name, valid until the next call on
// this thread.
const WCHAR* terminated(const WCHAR* name) {
    thread_local WCHAR copy[kNameCch + 1];
    for (uint32_t i = 0; i < kNameCch; ++i) copy[i] = name[i];
    copy[kNameCch] = 0;
    return copy;
}

uint32_t count_of(const DriverContext* ctx, uint16_t item) {
    const int64_t n = OptGetItemValue(ctx, item, nullptr);
    return n > 0 ? static_cast<uint32_t>(n) : 0;
}

template <typename T>
const T* buffer_of(const DriverContext* ctx, uint16_t item) {
    return static_cast<const T*>(OptBufferFromHandle(OptValueAsU32(OptGetItemValue(ctx, item, nullptr))));
}

}  // namespace

uint32_t PrnGetFontNameCount(const DriverContext* ctx) {
    return count_of(ctx, ITEM_qdmDeviceFontNum) + count_of(ctx, ITEM_qdmOptionFontNum);
}

const WCHAR* PrnGetFontNameEntry(const DriverContext* ctx, uint32_t index) {
    const uint32_t devices = count_of(ctx, ITEM_qdmDeviceFontNum);
    const FontListEntry* list = nullptr;
    if (index < devices) {
        list = buffer_of<FontListEntry>(ctx, ITEM_qdmDeviceFont);
    } else if (index - devices < count_of(ctx, ITEM_qdmOptionFontNum)) {
        index -= devices;
        list = buffer_of<FontListEntry>(ctx, ITEM_qdmOptionFont);
    }
    return list != nullptr ? terminated(list[index].name) : TEXT("");
}

BOOL PrnReplaceFontSubstTable(DriverContext* ctx, uint32_t count, void* table) {
    if (ctx == nullptr || ctx->work == nullptr) {
        if (table != nullptr) GlobalFree(table);
        return FALSE;
    }
    // The new table gets its handle first: without one the current table
    // stays in place.
    uint32_t handle = 0;
    if (table != nullptr && (handle = OptRegisterBuffer(table)) == 0) {
        GlobalFree(table);
        return FALSE;
    }
    const uint32_t current = OptValueAsU32(OptGetItemValue(ctx, ITEM_qdmFontTable, nullptr));
    if (OptGetKeptFontTable(ctx, nullptr) == 0 && current != 0 &&
        OptKeepReplacedFontTable(ctx, current, count_of(ctx, ITEM_qdmFontTableNum)))
        OptSetItemValue(ctx, ITEM_qdmFontTable, 0);
    if (table == nullptr) return PrnLoadDefaultFontTable(ctx->printer, ctx);
    const uint32_t replaced = OptValueAsU32(OptGetItemValue(ctx, ITEM_qdmFontTable, nullptr));
    if (replaced != 0 && replaced != OptGetKeptFontTable(ctx, nullptr)) OptReleaseBuffer(replaced);
    OptSetItemValue(ctx, ITEM_qdmFontTableNum, count);
    OptSetItemValue(ctx, ITEM_qdmFontTable, handle);
    return TRUE;
}

const WCHAR* PrnFindFontSubstitute(const DriverContext* ctx, const WCHAR* face) {
    const auto* table = buffer_of<FontSubstEntry>(ctx, ITEM_qdmFontTable);
    const uint32_t count = count_of(ctx, ITEM_qdmFontTableNum);
    if (table != nullptr && face != nullptr) {
        for (uint32_t i = 0; i < count; ++i) {
            WCHAR name[kNameCch + 1];
            lstrcpynW(name, terminated(table[i].firstName), kNameCch + 1);
            if (lstrcmpW(name, face) == 0) return terminated(table[i].secondName);
        }
    }
    return PrnGetFontNameEntry(ctx, 0);
}

BOOL PrnLoadDefaultFontTable(HANDLE printer, DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    const uint32_t current = OptValueAsU32(OptGetItemValue(ctx, ITEM_qdmFontTable, nullptr));
    if (current != 0 && current != OptGetKeptFontTable(ctx, nullptr)) OptReleaseBuffer(current);
    OptSetItemValue(ctx, ITEM_qdmFontTable, 0);
    OptSetItemValue(ctx, ITEM_qdmFontTableNum, 0);
    uint16_t n = 0;
    if (!StgReadPrinterDataExact(printer, &n, sizeof n, REG_BINARY, TEXT("DefFontTableNum")) || n == 0 || n > 0x7FFF)
        return TRUE;
    void* block = GlobalAlloc(GPTR, static_cast<SIZE_T>(n) * FONT_TABLE_ENTRY_SIZE);
    if (block == nullptr) return FALSE;
    uint32_t handle = 0;
    if (StgReadFontTableEntries(printer, block, n, STG_FONT_DEFAULT_TABLE) == 0) handle = OptRegisterBuffer(block);
    if (handle == 0) {
        GlobalFree(block);
        return FALSE;
    }
    OptSetItemValue(ctx, ITEM_qdmFontTableNum, n);
    OptSetItemValue(ctx, ITEM_qdmFontTable, handle);
    return TRUE;
}

BOOL PrnWriteFontTablesToPrinterData(HANDLE printer, const void* table, DWORD count, DWORD flags) {
    if (table == nullptr) return FALSE;
    return StgWriteFontTableEntries(printer, table, count, flags);
}

BOOL PrnDeleteLastFontTable(HANDLE printer) { return StgDeleteLastFontTable(printer); }

BOOL PrnSaveFontLists(HANDLE printer, DriverContext* ctx) {
    StgSaveDeviceFontList(printer, ctx, STG_FONT_IF_CHANGED);
    StgSaveOptionFontList(printer, ctx, STG_FONT_IF_CHANGED);
    StgSaveFontTable(printer, ctx, STG_FONT_IF_CHANGED);
    return TRUE;
}

BOOL PrnSaveModelFontLists(HANDLE printer, DriverContext* ctx) {
    StgSaveDeviceFontList(printer, ctx, STG_FONT_FROM_MODEL);
    StgSaveOptionFontList(printer, ctx, STG_FONT_FROM_MODEL);
    StgSaveFontTable(printer, ctx, STG_FONT_FROM_MODEL);
    return TRUE;
}

BOOL PrnSavePrinterValues(HANDLE printer, DriverContext* ctx) {
    const BOOL items = StgSaveItems(printer, ctx, VALUE_SECTION_PRINTER, 0);
    return PrnSaveFontLists(printer, ctx) && items;
}

BOOL PrnSaveModelPrinterValues(HANDLE printer, DriverContext* ctx) {
    const BOOL items = StgSaveItems(printer, ctx, VALUE_SECTION_PRINTER, 0);
    return PrnSaveModelFontLists(printer, ctx) && items;
}

BOOL PrnSavePreferencesFontTable(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    if (OptGetItemValue(ctx, ITEM_qdmCallSrc, nullptr) != 1 || !StgIsFontTableChanged(ctx)) return TRUE;
    if (OptGetItemValue(ctx, ITEM_qdmNoPermission, nullptr) != 0) return FALSE;
    // Known to differ from the snapshot: written without comparing again.
    // Where the printer's data takes it, a user's own table written before
    // would hide it and goes; a handle that may only use the printer keeps
    // it as the user's own in the settings INI.
    if (StgSaveFontTable(ctx->printer, ctx, 0)) return StgDropUserFontTable(ctx);
    return StgSaveUserFontTable(ctx);
}

BOOL PrnEnsureDefaultFontTable(HANDLE printer, DriverContext* ctx) {
    uint16_t n = 0;
    if (StgReadPrinterDataExact(printer, &n, sizeof n, REG_BINARY, TEXT("DefFontTableNum"))) return TRUE;
    return StgSaveFontTable(printer, ctx, STG_FONT_FROM_MODEL | STG_FONT_DEFAULT_TABLE);
}
