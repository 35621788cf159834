// User lists of the settings INI other than the paper sizes: presets (keys
// "Count" and "PresetList<n>" of the printer section, each naming a restore
// file), the in-memory preset snapshots of the work area, the user quality
// lists ("QualityCount", "QualityList<n>" of the printer section, each naming
// a restore file), the stamps ("StampCount" of the language section, one
// restore-file section "Stamp<n><language>" per stamp) and the default font
// face name.
//
// Restore files are read and written through the restore-file engine, which
// takes the settings mutex; nothing here takes a lock of its own. File paths
// read from the settings INI are outside input: only drive paths are used.
// No operation reports an error to its caller beyond the engine's answer.

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "model/model.h"
#include "option/opt_checks.h"
#include "option/opt_const_tables.h"
#include "option/opt_devmode.h"
#include "option/opt_undo.h"
#include "option/option.h"
#include "settings/settings.h"
#include "settings/stg_restore.h"
#include "settings/stg_user_lists.h"
#include "wcrt.h"
#include "windows.h"

namespace {

// Keys of the printer section and of the language section.
constexpr WCHAR kPresetCountKey[] = TEXT("Count");
constexpr WCHAR kQualityCountKey[] = TEXT("QualityCount");
constexpr WCHAR kStampCountKey[] = TEXT("StampCount");
constexpr WCHAR kNameSuffix[] = TEXT("Name");
constexpr WCHAR kCommentSuffix[] = TEXT("Comment");

// Characters of a key or section name built here ("PresetList15Comment",
// "Stamp65535us" and room to spare).
constexpr DWORD kKeyCch = 40;
// Characters of a file path read from the settings INI (259 and the end).
constexpr DWORD kPathCch = MAX_PATH;
// Characters of a display name read for wdmUserSetName (cut to the item's
// width when stored).
constexpr DWORD kNameCch = MAX_PATH;

// Restore-file classes used here.
constexpr DWORD kPresetImportFlags = RST_SILENT | RST_CLASS_PRESET;                 // 0x8004
constexpr DWORD kUserQualityImportFlags = RST_LANGUAGE_LEVEL | RST_CLASS_QUALITY;  // 0x2010

// The highest stamp index: qdmWmID is a 16-bit item.
constexpr uint32_t kLastStampIndex = 0xFFFF;

// Items that take part in a preset snapshot.
constexpr uint64_t kSnapshotItemMask = ITEM_IN_PRESET_MASK | ITEM_IN_STAMP_MASK;

// A preset snapshot: this header, then the bytes of the flagged items in
// item-table order. One GlobalAlloc block, so that whoever frees the work
// area's slots frees it whole.
struct SnapshotHeader {
    uint32_t size;  // payload bytes, fixed at the first capture
    uint32_t reserved;
};
static_assert(sizeof(SnapshotHeader) == 8);

bool usable(const DriverContext* ctx) { return ctx != nullptr && ctx->work != nullptr; }

// The settings INI path into dst (MAX_PATH); false when there is none.
bool settings_ini(DriverContext* ctx, WCHAR (&dst)[MAX_PATH]) {
    dst[0] = 0;
    if (!usable(ctx)) return false;
    lstrcpynW(dst, OptGetSettingsIniPath(ctx), MAX_PATH);
    return dst[0] != 0;
}

// The printer's own section of the settings INI. The printer-name slot names
// it, except while an export has pointed the slot at another section (the
// driver name or the language code); the spooler's name of the printer is
// therefore asked first, the slot only when the spooler cannot answer.
void printer_section(DriverContext* ctx, WCHAR (&dst)[MAX_PATH]) {
    dst[0] = 0;
    if (ctx->printer != nullptr) {
        auto* info = reinterpret_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(ctx->printer, 2));
        if (info != nullptr) {
            if (info->pPrinterName != nullptr) lstrcpynW(dst, info->pPrinterName, MAX_PATH);
            MdlFreeMemory(info);
        }
    }
    if (dst[0] == 0) lstrcpynW(dst, StgGetPrinterSectionName(ctx), MAX_PATH);
}

// key of the printer section into dst (size characters); "" when absent.
void read_printer_key(DriverContext* ctx, const WCHAR* key, WCHAR* dst, DWORD size) {
    dst[0] = 0;
    WCHAR ini[MAX_PATH];
    if (key == nullptr || !settings_ini(ctx, ini)) return;
    WCHAR section[MAX_PATH];
    printer_section(ctx, section);
    StgIniReadString(section, key, TEXT(""), dst, size, ini);
}

int32_t read_printer_int(DriverContext* ctx, const WCHAR* key) {
    WCHAR ini[MAX_PATH];
    if (!settings_ini(ctx, ini)) return 0;
    WCHAR section[MAX_PATH];
    printer_section(ctx, section);
    return static_cast<int32_t>(StgIniReadInt(section, key, 0, ini));
}

BOOL write_printer_key(DriverContext* ctx, const WCHAR* key, const WCHAR* value) {
    WCHAR ini[MAX_PATH];
    if (!settings_ini(ctx, ini)) return FALSE;
    WCHAR section[MAX_PATH];
    printer_section(ctx, section);
    return StgIniWriteString(section, key, value, ini);
}

// key followed by suffix into dst; false when it does not fit.
bool suffixed_key(WCHAR (&dst)[kKeyCch], const WCHAR* key, const WCHAR* suffix) {
    if (key == nullptr || lstrlenW(key) + lstrlenW(suffix) >= static_cast<int>(kKeyCch)) return false;
    lstrcpynW(dst, key, kKeyCch);
    lstrcatW(dst, suffix);
    return true;
}

int32_t ui_i32(const DriverContext* ctx, uint16_t item) {
    return OptValueAsI32(OptGetItemUiValueById(ctx, item, nullptr));
}

// The name item of a stamp of this kind (qdmWmKind 1 text, 2 image, 3
// overlay); 0 for another kind.
uint16_t stamp_name_item(int64_t kind) {
    return kind == 1 ? ITEM_wdmWmCharName : (kind == 2 || kind == 3) ? ITEM_wdmWmImageName : 0;
}

// The stamp entry of this kind whose name is wanted, tried first at
// qdmWmID (the entries after a deleted one move up a place); -1 when no
// entry holds them. The values are left as they were.
int32_t find_stamp_entry(DriverContext* ctx, int64_t kind, ItemRecord* nameItem, const WCHAR* wanted) {
    std::vector<WCHAR> entry(ItemTypeWidth(nameItem->type) + 1, 0);
    const int32_t count = StgGetStampCount(ctx);
    const int32_t first = ui_i32(ctx, ITEM_qdmWmID);
    if (!OptPushUndo(ctx)) return -1;
    int32_t found = -1;
    for (int32_t n = -1; n < count && found < 0; ++n) {
        const int32_t index = n < 0 ? first : n;
        if (index < 0 || index >= count || (n >= 0 && n == first)) continue;
        StgLoadStamp(ctx, static_cast<uint32_t>(index));  // a section short of items still loads
        std::fill(entry.begin(), entry.end(), WCHAR{0});
        OptGetItemText(ctx, nameItem, entry.data());
        if (OptGetItemValue(ctx, ITEM_qdmWmKind, nullptr) == kind && lstrcmpW(entry.data(), wanted) == 0)
            found = index;
    }
    OptPopUndo(ctx, 1);
    return found;
}

// A section of the settings INI itself (stamps).
BOOL transfer_section(DriverContext* ctx, const WCHAR* section, DWORD flags, bool import) {
    WCHAR ini[MAX_PATH];
    if (!settings_ini(ctx, ini)) return FALSE;
    return StgTransferNamedSection(ctx, ini, section, flags, import);
}

// A quality-list file, under the printer's own section whatever section the
// slot names at the time (an export of the settings borrows it).
BOOL transfer_quality(DriverContext* ctx, const WCHAR* file, DWORD flags, bool import) {
    WCHAR section[MAX_PATH];
    printer_section(ctx, section);
    return usable(ctx) ? StgTransferNamedSection(ctx, file, section, flags, import) : FALSE;
}

// The quality-list file that key of the printer section names into path;
// false without a context or key, or when the file may not be used for
// access (StgConfineSettingsFile).
bool quality_file(DriverContext* ctx, const WCHAR* key, DWORD access, WCHAR (&path)[kPathCch]) {
    if (!usable(ctx) || key == nullptr) return false;
    read_printer_key(ctx, key, path, kPathCch);
    return StgConfineSettingsFile(path, access, nullptr, 0, ctx) != FALSE;
}

// The quality-list key of index into key; null for a negative index, which
// the by-key operations refuse.
const WCHAR* quality_key(WCHAR (&key)[kKeyCch], int32_t index) {
    if (index < 0) return nullptr;
    return StgFormatQualityKey(key, kKeyCch, static_cast<uint32_t>(index));
}

// ---------------------------------------------------------------- snapshots

// Bytes of the items a snapshot holds in the context's current item table.
uint32_t snapshot_size(const DriverContext* ctx) {
    uint32_t size = 0;
    for (uint16_t i = 0; i < ctx->items->count; ++i) {
        const ItemRecord& row = ctx->items->rows[i];
        if ((row.flags & kSnapshotItemMask) == 0 || OptGetItemAddress(ctx, &row) == nullptr) continue;
        size += ItemTypeWidth(row.type);
    }
    return size;
}

void free_snapshots(ContextWorkArea* work) {
    for (void*& slot : work->presetSnapshots) {
        if (slot != nullptr) GlobalFree(slot);
        slot = nullptr;
    }
}

// The slot of the preset key, or -1 (exact, case-sensitive comparison).
int32_t snapshot_slot(const WCHAR* key) {
    if (key == nullptr) return -1;
    WCHAR name[kKeyCch];
    for (uint32_t i = 0; i < PRESET_SLOT_COUNT; ++i)
        if (lstrcmpW(StgFormatPresetKey(name, kKeyCch, i, 0), key) == 0) return static_cast<int32_t>(i);
    return -1;
}

void capture(DriverContext* ctx, void*& slot) {
    const uint32_t size = snapshot_size(ctx);
    auto* header = static_cast<SnapshotHeader*>(slot);
    // A block made for another set of items is replaced, never overrun.
    if (header != nullptr && header->size != size) {
        GlobalFree(slot);
        slot = nullptr;
        header = nullptr;
    }
    if (header == nullptr) {
        header = static_cast<SnapshotHeader*>(OptAllocZeroed(sizeof(SnapshotHeader) + size));
        if (header == nullptr) return;
        header->size = size;
        slot = header;
    }
    uint8_t* out = reinterpret_cast<uint8_t*>(header + 1);
    for (uint16_t i = 0; i < ctx->items->count; ++i) {
        const ItemRecord& row = ctx->items->rows[i];
        if ((row.flags & kSnapshotItemMask) == 0) continue;
        const uint8_t* p = OptGetItemAddress(ctx, &row);
        if (p == nullptr) continue;
        const uint32_t width = ItemTypeWidth(row.type);
        std::memcpy(out, p, width);
        out += width;
    }
}

BOOL apply(DriverContext* ctx, const void* slot) {
    const auto* header = static_cast<const SnapshotHeader*>(slot);
    if (header == nullptr || header->size != snapshot_size(ctx)) return FALSE;
    const uint8_t* in = reinterpret_cast<const uint8_t*>(header + 1);
    for (uint16_t i = 0; i < ctx->items->count; ++i) {
        const ItemRecord& row = ctx->items->rows[i];
        if ((row.flags & kSnapshotItemMask) == 0) continue;
        uint8_t* p = OptGetItemAddress(ctx, &row);
        if (p == nullptr) continue;
        const uint32_t width = ItemTypeWidth(row.type);
        const uint32_t kind = ItemTypeKind(row.type);
        if (ItemKindIsBit(kind)) {
            // Only the item's own bit of the shared little-endian word.
            const uint32_t byte = ItemKindBitByte(kind);
            const uint8_t mask = static_cast<uint8_t>(1u << ItemKindBitInByte(kind));
            p[byte] = static_cast<uint8_t>((p[byte] & ~mask) | (in[byte] & mask));
        } else {
            std::memcpy(p, in, width);
        }
        in += width;
    }
    return TRUE;
}

}  // namespace

// ---------------------------------------------------------------- presets

int32_t StgGetPresetCount(DriverContext* ctx) {
    // A negative count stays as read: adding to such a list is refused.
    const int32_t n = read_printer_int(ctx, kPresetCountKey);
    return n > static_cast<int32_t>(PRESET_SLOT_COUNT) ? static_cast<int32_t>(PRESET_SLOT_COUNT) : n;
}

WCHAR* StgFormatPresetKey(WCHAR* dst, DWORD size, uint32_t index, int kind) {
    if (dst == nullptr || size == 0) return dst;
    const WCHAR* suffix = kind == PRESET_KEY_NAME ? kNameSuffix : kind == PRESET_KEY_COMMENT ? kCommentSuffix : TEXT("");
    if (swprintf_s(dst, size, TEXT("PresetList%u%s"), index, suffix) < 0) dst[0] = 0;
    return dst;
}

void OptAddPresetListEntry(DriverContext* ctx, const WCHAR* file, const WCHAR* name, const WCHAR* comment) {
    if (!usable(ctx)) return;
    const int32_t n = StgGetPresetCount(ctx);
    if (n < 0 || n >= static_cast<int32_t>(PRESET_SLOT_COUNT)) return;
    const uint32_t index = static_cast<uint32_t>(n);
    WCHAR key[kKeyCch];
    write_printer_key(ctx, StgFormatPresetKey(key, kKeyCch, index, 0), file != nullptr ? file : TEXT(""));
    write_printer_key(ctx, StgFormatPresetKey(key, kKeyCch, index, PRESET_KEY_NAME), name != nullptr ? name : TEXT(""));
    write_printer_key(ctx, StgFormatPresetKey(key, kKeyCch, index, PRESET_KEY_COMMENT),
                      comment != nullptr ? comment : TEXT(""));
    WCHAR count[16];
    swprintf_s(count, std::size(count), TEXT("%d"), n + 1);
    write_printer_key(ctx, kPresetCountKey, count);
    StgPresetSnapshot(ctx, nullptr, PRESET_SNAPSHOT_FREE);
}

void OptClearPresetList(DriverContext* ctx) {
    if (!usable(ctx)) return;
    write_printer_key(ctx, kPresetCountKey, TEXT("0"));
    StgPresetSnapshot(ctx, nullptr, PRESET_SNAPSHOT_FREE);
}

void OptTruncatePresetList(DriverContext* ctx, int32_t count) {
    if (!usable(ctx) || count < 0 || StgGetPresetCount(ctx) <= count) return;
    WCHAR text[16];
    swprintf_s(text, std::size(text), TEXT("%d"), count);
    write_printer_key(ctx, kPresetCountKey, text);
    StgPresetSnapshot(ctx, nullptr, PRESET_SNAPSHOT_FREE);
}

BOOL StgPresetSnapshot(DriverContext* ctx, const WCHAR* presetKey, int op) {
    if (!usable(ctx)) return FALSE;
    ContextWorkArea* work = ctx->work;
    if (op == PRESET_SNAPSHOT_CLEAR || op == PRESET_SNAPSHOT_FREE) {
        free_snapshots(work);
        return FALSE;
    }
    if (op != PRESET_SNAPSHOT_APPLY && op != PRESET_SNAPSHOT_CAPTURE) return FALSE;
    if (ctx->items == nullptr || ctx->values == nullptr) return FALSE;
    const int32_t slot = snapshot_slot(presetKey);
    if (slot < 0) return FALSE;
    if (op == PRESET_SNAPSHOT_CAPTURE) {
        capture(ctx, work->presetSnapshots[slot]);
        return FALSE;
    }
    return apply(ctx, work->presetSnapshots[slot]);
}

void StgCheckPresetStamp(DriverContext* ctx, const WCHAR* presetFile) {
    if (!usable(ctx)) return;
    const bool on = OptGetItemValue(ctx, ITEM_qdmFuncSelectWaterMark, nullptr) != 0;
    // The import selected the entry at the preset's qdmWmID, whatever it
    // holds now: the preset file itself keeps the stamp's kind and name,
    // in its printer section.
    WCHAR file[kPathCch];
    WCHAR section[kPathCch];
    const bool readable =
        presetFile != nullptr && StgConfineSettingsFile(presetFile, STG_FILE_READ, file, kPathCch, ctx) != FALSE;
    if (readable) {
        lstrcpynW(section, OptGetPrinterName(ctx), kPathCch);
        StgNormaliseSectionName(section);
    }
    int64_t kind = OptGetItemValue(ctx, ITEM_qdmWmKind, nullptr);
    const WCHAR* kindKey = OptGetItemName(ctx, ITEM_qdmWmKind);
    if (readable && kindKey != nullptr) kind = static_cast<int32_t>(StgIniReadInt(section, kindKey, static_cast<INT>(kind), file));
    ItemRecord* nameItem = OptFindItem(ctx, stamp_name_item(kind));
    const WCHAR* nameKey = nameItem != nullptr ? OptGetItemName(ctx, static_cast<uint16_t>(nameItem->id)) : nullptr;
    if (on && nameKey == nullptr) {
        // No stamp kind to look for: an entry the list holds is kept.
        const int32_t id = ui_i32(ctx, ITEM_qdmWmID);
        if (id >= 0 && id < StgGetStampCount(ctx)) return;
    }
    int32_t entry = -1;
    if (on && nameKey != nullptr && readable) {
        std::vector<WCHAR> wanted(ItemTypeWidth(nameItem->type) + 1, 0);
        StgIniReadString(section, nameKey, TEXT(""), wanted.data(), static_cast<DWORD>(wanted.size()), file);
        entry = find_stamp_entry(ctx, kind, nameItem, wanted.data());
    }
    if (entry >= 0) {
        StgLoadStamp(ctx, static_cast<uint32_t>(entry));
        OptSetItemUiValueById(ctx, ITEM_qdmWmID, entry);
    } else {
        OptSetItemUiValueById(ctx, ITEM_qdmFuncSelectWaterMark, 0);
        OptSetItemUiValueById(ctx, ITEM_qdmWmID, 0);
    }
}

void StgLoadPresetByKey(DriverContext* ctx, const WCHAR* presetKey) {
    if (!usable(ctx) || presetKey == nullptr) return;
    WCHAR path[kPathCch];
    read_printer_key(ctx, presetKey, path, kPathCch);
    if (path[0] == 0) {
        WCHAR first[kKeyCch];
        read_printer_key(ctx, StgFormatPresetKey(first, kKeyCch, 0, 0), path, kPathCch);
    }
    OptSetRestoreResult(ctx, RST_OK);
    if (StgConfineSettingsFile(path, STG_FILE_READ, nullptr, 0, ctx))
        StgImportRestoreFile(ctx->printer, path, kPresetImportFlags, ctx);

    StgCheckPresetStamp(ctx, path);

    StgPresetSnapshot(ctx, presetKey, PRESET_SNAPSHOT_CAPTURE);
    OptRaiseExtEvent11(ctx);
}

void StgLoadPresetByIndex(DriverContext* ctx, int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(PRESET_SLOT_COUNT)) return;
    WCHAR key[kKeyCch];
    StgLoadPresetByKey(ctx, StgFormatPresetKey(key, kKeyCch, static_cast<uint32_t>(index), 0));
}

// ---------------------------------------------------------------- quality lists

int32_t StgGetQualityCount(DriverContext* ctx) {
    return StgBoundCount(read_printer_int(ctx, kQualityCountKey), QUALITY_LIST_COUNT);
}

WCHAR* StgFormatQualityKey(WCHAR* dst, DWORD size, uint32_t index) {
    if (dst == nullptr || size == 0) return dst;
    if (swprintf_s(dst, size, TEXT("QualityList%u"), index) < 0) dst[0] = 0;
    return dst;
}

void StgLoadQualityName(DriverContext* ctx, const WCHAR* key) {
    WCHAR nameKey[kKeyCch];
    if (!usable(ctx) || !suffixed_key(nameKey, key, kNameSuffix)) return;
    WCHAR name[kNameCch];
    read_printer_key(ctx, nameKey, name, kNameCch);
    OptSetItemText(ctx, OptFindItem(ctx, ITEM_wdmUserSetName), name);
}

BOOL StgImportQualityByKey(DriverContext* ctx, const WCHAR* key) {
    WCHAR path[kPathCch];
    if (!quality_file(ctx, key, STG_FILE_READ, path)) return FALSE;
    const BOOL ok = transfer_quality(ctx, path, RST_CLASS_QUALITY, true);
    StgLoadQualityName(ctx, key);
    return ok;
}

BOOL StgImportQualityByIndex(DriverContext* ctx, int32_t index) {
    WCHAR key[kKeyCch];
    return StgImportQualityByKey(ctx, quality_key(key, index));
}

BOOL StgExportQualityByKey(DriverContext* ctx, const WCHAR* key) {
    WCHAR path[kPathCch];
    if (!quality_file(ctx, key, STG_FILE_WRITE, path)) return FALSE;
    return transfer_quality(ctx, path, RST_CLASS_QUALITY, false);
}

BOOL StgExportQualityByIndex(DriverContext* ctx, int32_t index) {
    WCHAR key[kKeyCch];
    return StgExportQualityByKey(ctx, quality_key(key, index));
}

BOOL StgImportUserQualityByKey(DriverContext* ctx, const WCHAR* key) {
    // Only the list's leaf names the per-user copy, which is what is read.
    WCHAR path[kPathCch];
    if (!usable(ctx) || key == nullptr) return FALSE;
    read_printer_key(ctx, key, path, kPathCch);
    if (!StgIsDrivePath(path)) return FALSE;
    WCHAR rsr[MAX_PATH];
    WCHAR rsq[MAX_PATH];
    if (!StgMakeUserRsrFileName(rsr, path, MAX_PATH, ctx) || !StgMakeRsqFileName(rsq, rsr, MAX_PATH) ||
        !StgConfineSettingsFile(rsq, STG_FILE_READ, nullptr, 0, ctx))
        return FALSE;
    const BOOL ok = StgImportRestoreFile(ctx->printer, rsq, kUserQualityImportFlags, ctx);
    StgLoadQualityName(ctx, key);
    return ok;
}

BOOL StgImportUserQualityByIndex(DriverContext* ctx, int32_t index) {
    WCHAR key[kKeyCch];
    return StgImportUserQualityByKey(ctx, quality_key(key, index));
}

// ---------------------------------------------------------------- stamps

int32_t StgGetStampCount(DriverContext* ctx) {
    WCHAR ini[MAX_PATH];
    if (!settings_ini(ctx, ini)) return 0;
    // Stamps lie below the working stamp's own section.
    return StgBoundCount(static_cast<INT>(StgIniReadInt(StgGetLanguageSectionName(ctx), kStampCountKey, 0, ini)),
                         STAMP_WORKING_INDEX);
}

BOOL StgSetStampCount(DriverContext* ctx, int32_t count) {
    WCHAR ini[MAX_PATH];
    if (!settings_ini(ctx, ini)) return FALSE;
    WCHAR text[16];
    swprintf_s(text, std::size(text), TEXT("%d"), count);
    return StgIniWriteString(StgGetLanguageSectionName(ctx), kStampCountKey, text, ini);
}

WCHAR* StgFormatStampSection(WCHAR* dst, DWORD size, uint32_t index, DriverContext* ctx) {
    if (dst == nullptr || size == 0) return dst;
    if (swprintf_s(dst, size, TEXT("Stamp%u%s"), index, OptGetLanguageCodeOfItem(ctx)) < 0) dst[0] = 0;
    return dst;
}

BOOL StgLoadStampSection(DriverContext* ctx, const WCHAR* section) {
    return transfer_section(ctx, section, RST_CLASS_STAMP, true);
}

BOOL StgSaveStampSection(DriverContext* ctx, const WCHAR* section) {
    const BOOL ok = transfer_section(ctx, section, RST_CLASS_STAMP, false);
    StgPresetSnapshot(ctx, nullptr, PRESET_SNAPSHOT_FREE);
    return ok;
}

BOOL StgLoadStamp(DriverContext* ctx, uint32_t index) {
    if (!usable(ctx) || index > kLastStampIndex) return FALSE;
    WCHAR section[kKeyCch];
    const BOOL ok = StgLoadStampSection(ctx, StgFormatStampSection(section, kKeyCch, index, ctx));
    OptSetItemUiValueById(ctx, ITEM_qdmWmID, index);
    return ok;
}

BOOL StgSaveStamp(DriverContext* ctx, uint32_t index) {
    if (!usable(ctx) || index > kLastStampIndex) return FALSE;
    if (index != STAMP_WORKING_INDEX && static_cast<int64_t>(index) >= StgGetStampCount(ctx))
        StgSetStampCount(ctx, static_cast<int32_t>(index + 1));
    OptSetItemUiValueById(ctx, ITEM_qdmWmID, index);
    WCHAR section[kKeyCch];
    return StgSaveStampSection(ctx, StgFormatStampSection(section, kKeyCch, index, ctx));
}

void StgApplyCurrentStamp(DriverContext* ctx) {
    if (!usable(ctx)) return;
    if (OptGetItemValue(ctx, ITEM_qdmFuncSelectWaterMark, nullptr) == 0) return;
    const int64_t kind = OptGetItemValue(ctx, ITEM_qdmWmKind, nullptr);
    if (!OptIsAllowedValue(ITEM_qdmWmKind, OptValueAsI32(kind))) return;
    const int32_t id = ui_i32(ctx, ITEM_qdmWmID);
    if (id >= 0) StgLoadStamp(ctx, static_cast<uint32_t>(id));
}

// ---------------------------------------------------------------- font

WCHAR* StgGetDefaultFontName(DriverContext* ctx, WCHAR* dst, DWORD size) {
    // The Japanese resources name the proportional gothic face in full-width
    // letters; every other language uses the common sans-serif face.
    static constexpr WCHAR kJapaneseFace[] = TEXT("\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF");
    static constexpr WCHAR kDefaultFace[] = TEXT("Arial");
    if (dst == nullptr || size == 0) return dst;
    const WCHAR* face = (ctx != nullptr && OptIsJapaneseResource(ctx)) ? kJapaneseFace : kDefaultFace;
    if (lstrlenW(face) >= static_cast<int>(size)) {
        dst[0] = 0;
        return dst;
    }
    lstrcpynW(dst, face, static_cast<int>(size));
    return dst;
}
