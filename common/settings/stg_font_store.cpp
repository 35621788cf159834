// The printer's font lists and font substitution tables in its printer data,
// and their buffers in the context (items 10004-10009).
//
// Reads and writes the values "DeviceFontNum", "DeviceFont", "OptionFontNum",
// "OptionFont", "FontTableNum", "LastFontTableNum", "DefFontTableNum" and the
// numbered halves "TTFontTable%d"/"DevFontTable%d" (default table:
// "TTFontDefTable%d"/"DevFontDefTable%d"). Takes no lock: the callers run
// inside a section load or save, or hold the settings mutex.
//
// A user's own substitution table, stored by printing preferences whose
// handle may not write the printer's data, is kept in the settings INI
// under the printer's section: "FontTableNum" (decimal count, written last)
// and "TTFontTable%d"/"DevFontTable%d" (1-based, the names in quotes). Those
// writes and the loads of it take the settings mutex.

#include <cstring>
#include <iterator>

#include "core_flavour.h"
#include "model/mdl_query.h"
#include "model/model.h"
#include "option/option.h"
#include "settings/settings.h"
#include "wcrt.h"
#include "windows.h"

namespace {

// Longest count kept: the count items are signed 16-bit.
constexpr DWORD kMaxFontCount = 0x7FFF;
// Characters of a numbered value name ("TTFontDefTable65535").
constexpr size_t kValueNameCch = 32;

// One font list: its values, its items and where the model keeps it.
struct FontList {
    const WCHAR* countName;
    const WCHAR* listName;
    uint16_t countItem;
    uint16_t bufferItem;
    FontListEntry* (*fromModel)(const DriverContext*, uint32_t*);
};
const FontList kDeviceFonts = {TEXT("DeviceFontNum"), TEXT("DeviceFont"), ITEM_qdmDeviceFontNum, ITEM_qdmDeviceFont,
                               MdlGetDeviceFontList};
const FontList kOptionFonts = {TEXT("OptionFontNum"), TEXT("OptionFont"), ITEM_qdmOptionFontNum, ITEM_qdmOptionFont,
                               MdlGetOptionFontList};

// Value names of a substitution table.
struct TableNames {
    const WCHAR* firstHalf;   // wsprintf pattern, 1-based entry number
    const WCHAR* secondHalf;
    const WCHAR* countAfter;  // written after the entries
};
const TableNames kCurrentTable = {TEXT("TTFontTable%d"), TEXT("DevFontTable%d"), TEXT("LastFontTableNum")};
const TableNames kDefaultTable = {TEXT("TTFontDefTable%d"), TEXT("DevFontDefTable%d"), TEXT("DefFontTableNum")};
const WCHAR kTableCountName[] = TEXT("FontTableNum");

const TableNames& table_names(DWORD flags) {
    return (flags & STG_FONT_DEFAULT_TABLE) ? kDefaultTable : kCurrentTable;
}

bool usable(const DriverContext* ctx) { return ctx != nullptr && ctx->work != nullptr && ctx->values != nullptr; }

// A stored count: exactly 2 bytes of REG_BINARY, at most kMaxFontCount.
bool read_count(HANDLE printer, const WCHAR* name, DWORD* count) {
    uint16_t value = 0;
    if (!StgReadPrinterDataExact(printer, &value, sizeof value, REG_BINARY, name) || value > kMaxFontCount)
        return false;
    *count = value;
    return true;
}

bool write_count(HANDLE printer, const WCHAR* name, DWORD count) {
    const uint16_t value = static_cast<uint16_t>(count);
    return StgWritePrinterDataBinary(printer, &value, sizeof value, name) != 0;
}

// The list buffer an item names and the count item's value, checked against
// the buffer's size; null when there is none.
const void* item_list(const DriverContext* ctx, uint16_t countItem, uint16_t bufferItem, DWORD entrySize,
                      bool initial, DWORD* count) {
    const int64_t n = initial ? OptGetInitialItemValue(ctx, countItem, nullptr) : OptGetItemValue(ctx, countItem, nullptr);
    const uint32_t handle = OptValueAsU32(initial ? OptGetInitialItemValue(ctx, bufferItem, nullptr)
                                                  : OptGetItemValue(ctx, bufferItem, nullptr));
    void* buffer = OptBufferFromHandle(handle);
    *count = 0;
    if (buffer == nullptr || n <= 0 || n > static_cast<int64_t>(kMaxFontCount)) return nullptr;
    if (GlobalSize(buffer) < static_cast<SIZE_T>(n) * entrySize) return nullptr;
    *count = static_cast<DWORD>(n);
    return buffer;
}

// Whether the current list equals the initial snapshot's.
bool same_as_initial(const DriverContext* ctx, uint16_t countItem, uint16_t bufferItem, DWORD entrySize,
                     const void* list, DWORD count) {
    if (ctx->work->initialValues == nullptr) return false;
    DWORD initialCount = 0;
    const void* initial = item_list(ctx, countItem, bufferItem, entrySize, true, &initialCount);
    if (initialCount != count) return false;
    return count == 0 || (initial != nullptr && std::memcmp(initial, list, count * entrySize) == 0);
}

// Drops the buffer an item names and zeroes the item and its count.
void clear_list_items(DriverContext* ctx, uint16_t countItem, uint16_t bufferItem) {
    OptReleaseBuffer(OptValueAsU32(OptGetItemValue(ctx, bufferItem, nullptr)));
    OptSetItemValue(ctx, bufferItem, 0);
    OptSetItemValue(ctx, countItem, 0);
}

// Registers a block and stores it with its count; frees it when no handle
// is left.
bool keep_list(DriverContext* ctx, const FontList& list, void* block, DWORD count) {
    const uint32_t handle = OptRegisterBuffer(block);
    if (handle == 0) {
        GlobalFree(block);
        return false;
    }
    OptSetItemValue(ctx, list.bufferItem, handle);
    OptSetItemValue(ctx, list.countItem, count);
    return true;
}

BOOL save_font_list(HANDLE printer, DriverContext* ctx, DWORD flags, const FontList& list) {
    if (!usable(ctx)) return FALSE;
    FontListEntry* model = nullptr;
    const void* entries = nullptr;
    DWORD count = 0;
    if (flags & STG_FONT_FROM_MODEL) {
        uint32_t n = 0;
        model = list.fromModel(ctx, &n);
        entries = model;
        count = model != nullptr && n <= kMaxFontCount ? n : 0;
    } else {
        entries = item_list(ctx, list.countItem, list.bufferItem, sizeof(FontListEntry), false, &count);
    }
    BOOL result = FALSE;
    if (entries != nullptr && count != 0) {
        if (ctx->work->kind == 0 && (flags & STG_FONT_IF_CHANGED) &&
            same_as_initial(ctx, list.countItem, list.bufferItem, sizeof(FontListEntry), entries, count)) {
            result = TRUE;
        } else {
            result = StgWritePrinterDataBinary(printer, entries, count * sizeof(FontListEntry), list.listName) &&
                     write_count(printer, list.countName, count);
        }
    }
    if (model != nullptr) MdlFreeMemory(model);
    return result;
}

BOOL load_font_list(HANDLE printer, DriverContext* ctx, const FontList& list) {
    if (!usable(ctx)) return FALSE;
    clear_list_items(ctx, list.countItem, list.bufferItem);
    DWORD count = 0;
    if (!read_count(printer, list.countName, &count)) {
        // First use of the printer: its data gets the model's list.
        if (!save_font_list(printer, ctx, STG_FONT_FROM_MODEL, list)) return TRUE;
        if (!read_count(printer, list.countName, &count)) count = 0;
    }
    if (count == 0) return FALSE;
    const DWORD bytes = count * sizeof(FontListEntry);
    void* block = GlobalAlloc(GPTR, bytes);
    if (block == nullptr) return FALSE;
    if (!StgReadPrinterDataExact(printer, block, bytes, REG_BINARY, list.listName)) {
        GlobalFree(block);
        return FALSE;
    }
    return keep_list(ctx, list, block, count);
}

void format_name(WCHAR* dst, const WCHAR* pattern, DWORD number) {
    swprintf_s(dst, kValueNameCch, pattern, static_cast<int>(number));
}

// ---- the user's table in the settings INI

// Characters of a name half of an entry.
constexpr DWORD kNameCch = FONT_TABLE_HALF_SIZE / sizeof(WCHAR);

// The settings INI and the printer's section in it; false when either is
// unknown (no path, or a link at the file's name that could not be removed).
bool user_table_place(DriverContext* ctx, const WCHAR** file, const WCHAR** section) {
    *file = OptGetSettingsIniPath(ctx);
    *section = OptGetPrinterName(ctx);
    return (*file)[0] != 0 && *section != nullptr && (*section)[0] != 0;
}

// The stored count: decimal digits only, at most kMaxFontCount; false when
// absent or anything else.
bool read_user_count(const WCHAR* file, const WCHAR* section, DWORD* count) {
    WCHAR text[INI_VALUE_CCH] = {};
    if (!StgReadIniValue(file, section, kTableCountName, text)) return false;
    DWORD n = 0;
    for (const WCHAR* c = text; *c != 0; ++c) {
        if (*c < TEXT('0') || *c > TEXT('9')) return false;
        n = n * 10 + static_cast<DWORD>(*c - TEXT('0'));
        if (n > kMaxFontCount) return false;
    }
    *count = n;
    return true;
}

// Deletes the entries first..last of the user's table (not its count).
void delete_user_entries(const WCHAR* file, const WCHAR* section, DWORD first, DWORD last) {
    WCHAR name[kValueNameCch];
    for (DWORD i = first; i <= last; ++i) {
        format_name(name, kCurrentTable.firstHalf, i);
        StgIniWriteString(section, name, nullptr, file);
        format_name(name, kCurrentTable.secondHalf, i);
        StgIniWriteString(section, name, nullptr, file);
    }
}

// One name half as a quoted value (the profile functions strip the quotes,
// so blanks at either end stay).
bool write_user_name(const WCHAR* file, const WCHAR* section, const WCHAR* pattern, DWORD number, const WCHAR* half) {
    WCHAR name[kValueNameCch];
    format_name(name, pattern, number);
    WCHAR value[kNameCch + 3] = {TEXT('"')};
    DWORD n = 0;
    while (n < kNameCch && half[n] != 0) {
        value[1 + n] = half[n];
        ++n;
    }
    value[1 + n] = TEXT('"');
    value[2 + n] = 0;
    return StgIniWriteString(section, name, value, file) != FALSE;
}

// One name half into its 32-character field (zero-filled behind; "" when
// absent).
void read_user_name(const WCHAR* file, const WCHAR* section, const WCHAR* pattern, DWORD number, WCHAR* half) {
    WCHAR name[kValueNameCch];
    format_name(name, pattern, number);
    WCHAR text[INI_VALUE_CCH] = {};
    StgReadIniValue(file, section, name, text);
    for (DWORD i = 0; i < kNameCch; ++i) half[i] = text[i];
}

// The user's table into a new block of count entries (null for count 0);
// false when there is none or it cannot be read.
bool read_user_table(DriverContext* ctx, void** block, DWORD* count) {
    const WCHAR* file = nullptr;
    const WCHAR* section = nullptr;
    *block = nullptr;
    *count = 0;
    if (!user_table_place(ctx, &file, &section)) return false;
    StgLockSettings(ctx);
    DWORD n = 0;
    bool found = read_user_count(file, section, &n);
    if (found && n != 0) {
        *block = GlobalAlloc(GPTR, static_cast<SIZE_T>(n) * FONT_TABLE_ENTRY_SIZE);
        if (*block == nullptr) {
            found = false;
        } else {
            auto* entries = static_cast<FontSubstEntry*>(*block);
            for (DWORD i = 0; i < n; ++i) {
                read_user_name(file, section, kCurrentTable.firstHalf, i + 1, entries[i].firstName);
                read_user_name(file, section, kCurrentTable.secondHalf, i + 1, entries[i].secondName);
            }
        }
    }
    StgUnlockSettings(ctx);
    if (found) *count = n;
    return found;
}

// Whether the items hold the user's own table as the settings INI keeps it,
// not changed in this context (or without a snapshot to tell): that table is
// the user's, and a save of the printer's values does not make it the
// printer's.
bool holds_unchanged_user_table(DriverContext* ctx, const void* entries, DWORD count) {
    if (ctx->work->initialValues != nullptr &&
        !same_as_initial(ctx, ITEM_qdmFontTableNum, ITEM_qdmFontTable, FONT_TABLE_ENTRY_SIZE, entries, count))
        return false;
    void* own = nullptr;
    DWORD n = 0;
    if (!read_user_table(ctx, &own, &n)) return false;
    const bool same = n == count && (count == 0 || (own != nullptr && entries != nullptr &&
                                                    std::memcmp(own, entries, count * FONT_TABLE_ENTRY_SIZE) == 0));
    if (own != nullptr) GlobalFree(own);
    return same;
}

}  // namespace

BOOL StgLoadDeviceFontList(HANDLE printer, DriverContext* ctx) { return load_font_list(printer, ctx, kDeviceFonts); }

BOOL StgLoadOptionFontList(HANDLE printer, DriverContext* ctx) { return load_font_list(printer, ctx, kOptionFonts); }

BOOL StgSaveDeviceFontList(HANDLE printer, DriverContext* ctx, DWORD flags) {
    return save_font_list(printer, ctx, flags, kDeviceFonts);
}

BOOL StgSaveOptionFontList(HANDLE printer, DriverContext* ctx, DWORD flags) {
    return save_font_list(printer, ctx, flags, kOptionFonts);
}

// ---------------------------------------------------------------- substitution tables

void StgSplitFontTableEntries(const void* entries, DWORD count, void* firstHalves, void* secondHalves) {
    if (entries == nullptr || firstHalves == nullptr || secondHalves == nullptr) return;
    const auto* src = static_cast<const uint8_t*>(entries);
    auto* first = static_cast<uint8_t*>(firstHalves);
    auto* second = static_cast<uint8_t*>(secondHalves);
    for (DWORD i = 0; i < count; ++i) {
        std::memcpy(first + i * FONT_TABLE_HALF_SIZE, src + i * FONT_TABLE_ENTRY_SIZE, FONT_TABLE_HALF_SIZE);
        std::memcpy(second + i * FONT_TABLE_HALF_SIZE, src + i * FONT_TABLE_ENTRY_SIZE + FONT_TABLE_HALF_SIZE,
                    FONT_TABLE_HALF_SIZE);
    }
}

void StgJoinFontTableEntries(const void* firstHalves, const void* secondHalves, DWORD count, void* entries) {
    if (entries == nullptr || firstHalves == nullptr || secondHalves == nullptr) return;
    const auto* first = static_cast<const uint8_t*>(firstHalves);
    const auto* second = static_cast<const uint8_t*>(secondHalves);
    auto* dst = static_cast<uint8_t*>(entries);
    for (DWORD i = 0; i < count; ++i) {
        std::memcpy(dst + i * FONT_TABLE_ENTRY_SIZE, first + i * FONT_TABLE_HALF_SIZE, FONT_TABLE_HALF_SIZE);
        std::memcpy(dst + i * FONT_TABLE_ENTRY_SIZE + FONT_TABLE_HALF_SIZE, second + i * FONT_TABLE_HALF_SIZE,
                    FONT_TABLE_HALF_SIZE);
    }
}

BOOL StgDeleteLastFontTable(HANDLE printer) {
    DWORD count = 0;
    if (!read_count(printer, kCurrentTable.countAfter, &count)) return TRUE;
    WCHAR name[kValueNameCch];
    for (DWORD i = 1; i <= count; ++i) {
        format_name(name, kCurrentTable.firstHalf, i);
        DeletePrinterDataW(printer, name);
        format_name(name, kCurrentTable.secondHalf, i);
        DeletePrinterDataW(printer, name);
    }
    return TRUE;
}

BOOL StgWriteFontTableEntries(HANDLE printer, const void* entries, DWORD count, DWORD flags) {
    if (printer == nullptr || count > kMaxFontCount || (count != 0 && entries == nullptr)) return FALSE;
    const TableNames& names = table_names(flags);
    // The interface library first drops the entries of the table written
    // before (none of a longer one may stay) and writes every value it can.
    const bool interfaceBuild = CoreGetFlavour() == CoreFlavour::Interface;
    if (interfaceBuild && (flags & STG_FONT_DEFAULT_TABLE) == 0) StgDeleteLastFontTable(printer);
    BOOL ok = TRUE;
    if (count != 0) {
        void* halves = GlobalAlloc(GPTR, static_cast<SIZE_T>(count) * FONT_TABLE_ENTRY_SIZE);
        if (halves == nullptr) return FALSE;
        auto* first = static_cast<uint8_t*>(halves);
        uint8_t* second = first + static_cast<size_t>(count) * FONT_TABLE_HALF_SIZE;
        StgSplitFontTableEntries(entries, count, first, second);
        WCHAR name[kValueNameCch];
        for (DWORD i = 0; i < count && (ok || interfaceBuild); ++i) {
            format_name(name, names.firstHalf, i + 1);
            const BOOL a = StgWritePrinterDataBinary(printer, first + i * FONT_TABLE_HALF_SIZE, FONT_TABLE_HALF_SIZE,
                                                     name);
            format_name(name, names.secondHalf, i + 1);
            const BOOL b = (a || interfaceBuild) &&
                           StgWritePrinterDataBinary(printer, second + i * FONT_TABLE_HALF_SIZE, FONT_TABLE_HALF_SIZE,
                                                     name);
            if (!a || !b) ok = FALSE;
        }
        GlobalFree(halves);
    }
    const bool counted = (ok || interfaceBuild) && write_count(printer, names.countAfter, count);
    return ok && counted;
}

DWORD StgReadFontTableEntries(HANDLE printer, void* destination, DWORD count, DWORD flags) {
    if (printer == nullptr || destination == nullptr || count > kMaxFontCount) return ERROR_INVALID_PARAMETER;
    if (count == 0) return 0;
    const TableNames& names = table_names(flags);
    void* halves = GlobalAlloc(GPTR, static_cast<SIZE_T>(count) * FONT_TABLE_ENTRY_SIZE);
    if (halves == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    auto* first = static_cast<uint8_t*>(halves);
    uint8_t* second = first + static_cast<size_t>(count) * FONT_TABLE_HALF_SIZE;
    DWORD failure = 0;
    WCHAR name[kValueNameCch];
    for (DWORD i = 0; i < count; ++i) {
        uint8_t* a = first + i * FONT_TABLE_HALF_SIZE;
        uint8_t* b = second + i * FONT_TABLE_HALF_SIZE;
        DWORD error = 0;
        const WCHAR* halfNames[2] = {names.firstHalf, names.secondHalf};
        uint8_t* halfData[2] = {a, b};
        for (int h = 0; h < 2; ++h) {
            format_name(name, halfNames[h], i + 1);
            DWORD size = 0;
            DWORD type = 0;
            if (StgReadPrinterData(printer, halfData[h], FONT_TABLE_HALF_SIZE, name, &size, &type) &&
                size == FONT_TABLE_HALF_SIZE && type == REG_BINARY)
                continue;
            error = size == 0 ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_DATA;
        }
        if (error != 0) {
            // Neither half of a broken entry is used.
            std::memset(a, 0, FONT_TABLE_HALF_SIZE);
            std::memset(b, 0, FONT_TABLE_HALF_SIZE);
            failure = error;
        }
    }
    StgJoinFontTableEntries(first, second, count, destination);
    GlobalFree(halves);
    return failure;
}

BOOL StgSaveFontTable(HANDLE printer, DriverContext* ctx, DWORD flags) {
    if (!usable(ctx)) return FALSE;
    FontSubstEntry* model = nullptr;
    const void* entries = nullptr;
    DWORD count = 0;
    if (flags & STG_FONT_FROM_MODEL) {
        uint32_t n = 0;
        model = MdlGetFontSubstTable(ctx, &n);
        if (model == nullptr) return TRUE;
        if (n > kMaxFontCount) {
            MdlFreeMemory(model);
            return FALSE;
        }
        entries = model;
        count = n;
    } else {
        entries = item_list(ctx, ITEM_qdmFontTableNum, ITEM_qdmFontTable, FONT_TABLE_ENTRY_SIZE, false, &count);
    }
    BOOL result = TRUE;
    if (flags & STG_FONT_DEFAULT_TABLE) {
        result = StgWriteFontTableEntries(printer, entries, count, flags);
    } else if (!(ctx->work->kind == 0 && (flags & STG_FONT_IF_CHANGED) &&
                 same_as_initial(ctx, ITEM_qdmFontTableNum, ITEM_qdmFontTable, FONT_TABLE_ENTRY_SIZE, entries,
                                 count)) &&
               ((flags & STG_FONT_FROM_MODEL) || !holds_unchanged_user_table(ctx, entries, count))) {
        result = StgWriteFontTableEntries(printer, entries, count, flags) &&
                 write_count(printer, kTableCountName, count);
    }
    if (model != nullptr) MdlFreeMemory(model);
    return result;
}

BOOL StgIsFontTableChanged(const DriverContext* ctx) {
    if (!usable(ctx)) return FALSE;
    DWORD count = 0;
    const void* entries = item_list(ctx, ITEM_qdmFontTableNum, ITEM_qdmFontTable, FONT_TABLE_ENTRY_SIZE, false, &count);
    return same_as_initial(ctx, ITEM_qdmFontTableNum, ITEM_qdmFontTable, FONT_TABLE_ENTRY_SIZE, entries, count) ? FALSE
                                                                                                               : TRUE;
}

BOOL StgLoadFontTable(HANDLE printer, DriverContext* ctx) {
    if (!usable(ctx)) return FALSE;
    clear_list_items(ctx, ITEM_qdmFontTableNum, ITEM_qdmFontTable);
    DWORD count = 0;
    void* own = nullptr;
    if (read_user_table(ctx, &own, &count)) {
        // The user's own table stands before the printer's.
        if (count == 0) return TRUE;
        const uint32_t handle = OptRegisterBuffer(own);
        if (handle == 0) {
            GlobalFree(own);
            return FALSE;
        }
        OptSetItemValue(ctx, ITEM_qdmFontTable, handle);
        OptSetItemValue(ctx, ITEM_qdmFontTableNum, count);
        return TRUE;
    }
    if (!read_count(printer, kTableCountName, &count)) {
        StgSaveFontTable(printer, ctx, STG_FONT_FROM_MODEL);
        if (!read_count(printer, kTableCountName, &count)) count = 0;
    }
    if (count == 0) return TRUE;
    void* block = GlobalAlloc(GPTR, static_cast<SIZE_T>(count) * FONT_TABLE_ENTRY_SIZE);
    if (block == nullptr) return FALSE;
    const DWORD error = StgReadFontTableEntries(printer, block, count, STG_FONT_IF_CHANGED);
    if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_INVALID_PARAMETER) {
        GlobalFree(block);
        return FALSE;
    }
    const uint32_t handle = OptRegisterBuffer(block);
    if (handle == 0) {
        GlobalFree(block);
        return FALSE;
    }
    OptSetItemValue(ctx, ITEM_qdmFontTable, handle);
    OptSetItemValue(ctx, ITEM_qdmFontTableNum, count);
    return TRUE;
}

BOOL StgSaveUserFontTable(DriverContext* ctx) {
    if (!usable(ctx)) return FALSE;
    const WCHAR* file = nullptr;
    const WCHAR* section = nullptr;
    if (!user_table_place(ctx, &file, &section)) return FALSE;
    DWORD count = 0;
    const auto* entries = static_cast<const FontSubstEntry*>(
        item_list(ctx, ITEM_qdmFontTableNum, ITEM_qdmFontTable, FONT_TABLE_ENTRY_SIZE, false, &count));
    StgLockSettings(ctx);
    DWORD before = 0;
    if (read_user_count(file, section, &before) && before > count) delete_user_entries(file, section, count + 1, before);
    bool ok = true;
    for (DWORD i = 0; i < count && ok; ++i)
        ok = write_user_name(file, section, kCurrentTable.firstHalf, i + 1, entries[i].firstName) &&
             write_user_name(file, section, kCurrentTable.secondHalf, i + 1, entries[i].secondName);
    WCHAR text[8];
    swprintf_s(text, std::size(text), TEXT("%u"), static_cast<unsigned>(count));
    // The count goes last, so it never names entries that were not written;
    // a failed walk takes away what it wrote, the count first.
    if (ok) ok = StgIniWriteString(section, kTableCountName, text, file) != FALSE;
    if (!ok) {
        StgIniWriteString(section, kTableCountName, nullptr, file);
        delete_user_entries(file, section, 1, count);
    }
    StgUnlockSettings(ctx);
    return ok ? TRUE : FALSE;
}

BOOL StgDropUserFontTable(DriverContext* ctx) {
    if (!usable(ctx)) return FALSE;
    const WCHAR* file = nullptr;
    const WCHAR* section = nullptr;
    if (!user_table_place(ctx, &file, &section)) return TRUE;
    StgLockSettings(ctx);
    DWORD count = 0;
    BOOL ok = TRUE;
    if (read_user_count(file, section, &count)) {
        ok = StgIniWriteString(section, kTableCountName, nullptr, file);
        delete_user_entries(file, section, 1, count);
    }
    StgUnlockSettings(ctx);
    return ok;
}

BOOL StgLoadFontLists(HANDLE printer, DriverContext* ctx) {
    const BOOL device = StgLoadDeviceFontList(printer, ctx);
    const BOOL option = StgLoadOptionFontList(printer, ctx);
    const BOOL table = StgLoadFontTable(printer, ctx);
    return device && option && table;
}

BOOL StgFreeContextFontLists(DriverContext* ctx) {
    if (!usable(ctx)) return TRUE;
    clear_list_items(ctx, ITEM_qdmDeviceFontNum, ITEM_qdmDeviceFont);
    clear_list_items(ctx, ITEM_qdmOptionFontNum, ITEM_qdmOptionFont);
    clear_list_items(ctx, ITEM_qdmFontTableNum, ITEM_qdmFontTable);
    return TRUE;
}
