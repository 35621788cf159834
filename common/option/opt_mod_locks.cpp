// Extension module 8: setting locks. Captures the lockable settings into the
// lock-information work items, resets an item to its lock default for the
// reset actions while the default lock is on, and carries the locked values
// into every preset file and every user quality-list file that the printer's
// section of the settings INI names, keeping each file's own value under a
// marker key so that lifting the lock puts it back.
//
// Reads the preset and quality-list keys of the settings INI and reads and
// writes keys of the named restore files through the INI wrappers; the
// writes' results are not examined. Takes no lock itself: the raisers of
// the apply events hold the settings mutex.
#include <iterator>

#include "option/opt_devmode.h"
#include "option/opt_mod_handlers.h"
#include "option/option.h"
#include "settings/settings.h"
#include "settings/stg_user_lists.h"
#include "wcrt.h"

namespace {

// Characters of one key or value of a list file.
constexpr DWORD kTextCch = MAX_PATH;
// The text a key read answers when the key is absent (no INI value can hold
// the control character).
constexpr WCHAR kAbsent[] = TEXT("\x1") "absent";
// Quality-list entries walked at most; a larger "QualityCount" is a damaged
// settings file, not that many lists.
constexpr int32_t kQualityListLimit = 256;
// Marker suffix: the key of an item's name followed by it holds the file's own
// value from before the lock.
constexpr WCHAR kMarkerSuffix[] = TEXT("Lock");

// Lock-capture items and the item each one takes (stored values).
struct CaptureRow {
    uint16_t target;
    uint16_t source;
};
constexpr CaptureRow kCaptureRows[] = {
    {ITEM_wdmLock001Info, ITEM_dmDefaultSource},        {ITEM_wdmLock002Info, ITEM_qdmMediaType},
    {ITEM_wdmLock003Info, ITEM_qdmNUPPOSTKind},         {ITEM_wdmLock006Info, ITEM_qdmPrnMethod},
    {ITEM_wdmLock007Info, ITEM_qdmLockDstResolutionBoth}, {ITEM_wdmLock008Info, ITEM_dmColor},
};

// Items carried into the preset files, in order, with their governing lock bit.
struct PresetLockRow {
    uint16_t item;
    uint16_t lockBit;
};
constexpr PresetLockRow kPresetLockRows[] = {
    {ITEM_dmDefaultSource, ITEM_qdmLock000InfoBitTray},
    {ITEM_qdmMediaType, ITEM_qdmLock000InfoBitMedia},
    {ITEM_qdmFuncSelectNup, ITEM_qdmLock000InfoBitNupKind},
    {ITEM_qdmNUPPOSTKind, ITEM_qdmLock000InfoBitNupKind},
    {ITEM_qdmNUPType, ITEM_qdmLock000InfoBitNupKind},
    {ITEM_qdmFuncSelectDuplex, ITEM_qdmLock000InfoBitDuplex},
    {ITEM_qdmDuplexType, ITEM_qdmLock000InfoBitDuplex},
    {ITEM_qdmPrnMethod, ITEM_qdmLock000InfoBitPrintType},
    {ITEM_dmColor, ITEM_qdmLock001InfoBitColor},
};

// One list file: its path and the section named by the printer.
struct ListFile {
    const WCHAR* path;
    const WCHAR* section;
};

// An item's key and marker key in a list file.
struct ItemKeys {
    WCHAR name[kTextCch];
    WCHAR marker[kTextCch];
};

bool make_keys(DriverContext* ctx, uint16_t itemId, ItemKeys* keys) {
    const WCHAR* name = OptGetItemName(ctx, itemId);
    if (name == nullptr || name[0] == 0) return false;
    if (swprintf_s(keys->name, kTextCch, TEXT("%s"), name) < 0) return false;
    return swprintf_s(keys->marker, kTextCch, TEXT("%s%s"), name, kMarkerSuffix) >= 0;
}

// The key's text into dst; false (dst "") when the key is absent.
bool read_key(const ListFile& f, const WCHAR* key, WCHAR* dst) {
    StgIniReadString(f.section, key, kAbsent, dst, kTextCch, f.path);
    if (lstrcmpW(dst, kAbsent) == 0) {
        dst[0] = 0;
        return false;
    }
    return true;
}

void write_key(const ListFile& f, const WCHAR* key, const WCHAR* value) {
    StgIniWriteString(f.section, key, value, f.path);
}

void delete_key(const ListFile& f, const WCHAR* key) { StgIniWriteString(f.section, key, nullptr, f.path); }

// The item's current stored value as decimal text.
void current_text(const DriverContext* ctx, uint16_t itemId, WCHAR* dst) {
    swprintf_s(dst, kTextCch, TEXT("%lld"), static_cast<long long>(OptGetItemValue(ctx, itemId, nullptr)));
}

// What a lock pass over the list files works with: the printer's section, the
// item's keys and its current value as text.
struct LockPass {
    const WCHAR* section;
    ItemKeys keys;
    WCHAR current[kTextCch];
};

// The pass for itemId; false (nothing to do) without a settings INI, a
// printer name or a name for the item.
bool begin_lock_pass(DriverContext* ctx, uint16_t itemId, const WCHAR* settingsIni, LockPass* pass) {
    if (ctx == nullptr || settingsIni == nullptr || settingsIni[0] == 0) return false;
    pass->section = OptGetPrinterName(ctx);
    if (pass->section == nullptr || pass->section[0] == 0) return false;
    if (!make_keys(ctx, itemId, &pass->keys)) return false;
    current_text(ctx, itemId, pass->current);
    return true;
}

// The file named by a list key of the settings INI; false when it may not
// be written (StgConfineSettingsFile).
bool list_file_path(DriverContext* ctx, const WCHAR* settingsIni, const WCHAR* key, WCHAR* dst) {
    StgIniReadString(StgGetPrinterSectionName(ctx), key, TEXT(""), dst, kTextCch, settingsIni);
    return StgConfineSettingsFile(dst, STG_FILE_WRITE, nullptr, 0, ctx) != FALSE;
}

// x and y dots per inch of a resolution id; false when the table lacks it.
bool resolution_dpi(uint32_t code, uint32_t* x, uint32_t* y) {
    for (const ResolutionEntry* r = OptGetResolutionTable(); r != nullptr && r->code != 0; ++r) {
        if (r->code == code) {
            *x = r->xDpi;
            *y = r->yDpi;
            return true;
        }
    }
    return false;
}

// Lifting a lock: the file's own value back from the marker (when the file
// holds something else now), then the marker goes.
void unlock_key(const ListFile& f, const ItemKeys& keys, const WCHAR* own) {
    WCHAR now[kTextCch];
    read_key(f, keys.name, now);
    if (lstrcmpW(now, own) != 0) write_key(f, keys.name, own);
    delete_key(f, keys.marker);
}

// The separate resolution items that follow the combined one.
constexpr uint16_t kResolutionParts[] = {ITEM_qdmDstResolutionW, ITEM_qdmDstResolutionH};

// One quality file in one pass: false when the combined pass meets a file
// without the combined key.
bool lock_quality_file(DriverContext* ctx, const ListFile& f, const ItemKeys& keys, const WCHAR* current,
                       bool combined, bool locked) {
    WCHAR value[kTextCch];
    WCHAR own[kTextCch];
    const bool hasKey = read_key(f, keys.name, value);
    const bool hasMarker = read_key(f, keys.marker, own);
    if (combined && !hasKey) return false;

    uint32_t dpi[2] = {};
    const bool known = combined && resolution_dpi(static_cast<uint32_t>(_wtoi(current)), &dpi[0], &dpi[1]);
    ItemKeys parts[2];
    const bool partKeys = combined && make_keys(ctx, kResolutionParts[0], &parts[0]) &&
                          make_keys(ctx, kResolutionParts[1], &parts[1]);

    if (locked) {
        if (hasMarker && hasKey) {
            if (lstrcmpW(value, current) == 0) return true;
            write_key(f, keys.name, current);
            if (known && partKeys) {
                for (size_t k = 0; k < 2; ++k) {
                    WCHAR text[16];
                    swprintf_s(text, std::size(text), TEXT("%u"), dpi[k]);
                    write_key(f, parts[k].name, text);
                }
            }
            return true;
        }
        if (!hasMarker && hasKey) {
            write_key(f, keys.marker, value);
            if (lstrcmpW(value, current) == 0) return true;
            write_key(f, keys.name, current);
            if (known && partKeys) {
                for (size_t k = 0; k < 2; ++k) {
                    WCHAR partValue[kTextCch];
                    if (!read_key(f, parts[k].name, partValue)) continue;
                    write_key(f, parts[k].marker, partValue);
                    WCHAR text[16];
                    swprintf_s(text, std::size(text), TEXT("%u"), dpi[k]);
                    write_key(f, parts[k].name, text);
                }
            }
        }
        return true;
    }
    if (!hasMarker) return true;
    unlock_key(f, keys, own);
    if (partKeys) {
        for (const ItemKeys& part : parts) {
            WCHAR partOwn[kTextCch];
            if (read_key(f, part.marker, partOwn)) unlock_key(f, part, partOwn);
        }
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- capture and reset

void OptCaptureLockInfo(DriverContext* ctx) {
    for (const CaptureRow& row : kCaptureRows)
        OptSetItemValue(ctx, row.target, OptGetItemValue(ctx, row.source, nullptr));
}

BOOL OptRestoreItemByAction(DriverContext* ctx, uint16_t action) {
    for (const ActionItemPair* pair = OptGetActionItemPairs(); pair != nullptr && pair->action != 0; ++pair) {
        if (pair->action != action) continue;
        ItemRecord* item = OptFindItem(ctx, pair->item);
        OptWriteItem(ctx, item, OptGetLockDefaultItemValue(ctx, pair->item, nullptr));
        return TRUE;
    }
    return FALSE;
}

// ---------------------------------------------------------------- preset files

BOOL OptApplyLockToPresetFiles(DriverContext* ctx, uint16_t itemId, BOOL locked, int32_t count,
                               const WCHAR* settingsIni) {
    LockPass pass;
    if (!begin_lock_pass(ctx, itemId, settingsIni, &pass)) return TRUE;
    const ItemKeys& keys = pass.keys;
    if (count > static_cast<int32_t>(PRESET_SLOT_COUNT)) count = static_cast<int32_t>(PRESET_SLOT_COUNT);
    for (int32_t i = 0; i < count; ++i) {
        WCHAR key[kTextCch];
        WCHAR path[kTextCch];
        if (!list_file_path(ctx, settingsIni, StgFormatPresetKey(key, kTextCch, static_cast<uint32_t>(i), PRESET_KEY_FILE),
                            path))
            continue;
        const ListFile f{path, pass.section};
        WCHAR value[kTextCch];
        WCHAR own[kTextCch];
        const bool hasKey = read_key(f, keys.name, value);
        const bool hasMarker = read_key(f, keys.marker, own);
        if (locked) {
            if (!hasKey) continue;
            if (!hasMarker) write_key(f, keys.marker, value);
            if (lstrcmpW(value, pass.current) != 0) write_key(f, keys.name, pass.current);
        } else if (hasMarker) {
            unlock_key(f, keys, own);
        }
    }
    return TRUE;
}

BOOL OptApplyLocksToPresetFiles(DriverContext* ctx) {
    if (ctx == nullptr) return TRUE;
    const int32_t count = StgGetPresetCount(ctx);
    WCHAR settingsIni[MAX_PATH];
    lstrcpynW(settingsIni, OptGetSettingsIniPath(ctx), MAX_PATH);
    for (const PresetLockRow& row : kPresetLockRows)
        OptApplyLockToPresetFiles(ctx, row.item, OptGetItemValue(ctx, row.lockBit, nullptr) != 0 ? TRUE : FALSE, count,
                                  settingsIni);
    return TRUE;
}

// ---------------------------------------------------------------- quality-list files

BOOL OptApplyLockToQualityFiles(DriverContext* ctx, uint16_t itemId, BOOL locked, int32_t count,
                                const WCHAR* settingsIni) {
    LockPass pass;
    if (!begin_lock_pass(ctx, itemId, settingsIni, &pass)) return TRUE;
    const bool combined = itemId == ITEM_qdmDstResolutionBoth;
    if (count > kQualityListLimit) count = kQualityListLimit;
    for (int32_t i = 0; i < count; ++i) {
        WCHAR key[kTextCch];
        WCHAR path[kTextCch];
        if (!list_file_path(ctx, settingsIni, StgFormatQualityKey(key, kTextCch, static_cast<uint32_t>(i)), path))
            continue;
        const ListFile f{path, pass.section};
        if (!lock_quality_file(ctx, f, pass.keys, pass.current, combined, locked != 0)) return FALSE;
    }
    return TRUE;
}

BOOL OptApplyResolutionLockToQualityFiles(DriverContext* ctx) {
    if (ctx == nullptr) return TRUE;
    const int32_t count = StgGetQualityCount(ctx);
    const BOOL locked = OptIsResolutionLocked(ctx);
    WCHAR settingsIni[MAX_PATH];
    lstrcpynW(settingsIni, OptGetSettingsIniPath(ctx), MAX_PATH);
    if (OptApplyLockToQualityFiles(ctx, ITEM_qdmDstResolutionBoth, locked, count, settingsIni)) return TRUE;
    OptApplyLockToQualityFiles(ctx, ITEM_qdmDstResolutionW, locked, count, settingsIni);
    return OptApplyLockToQualityFiles(ctx, ITEM_qdmDstResolutionH, locked, count, settingsIni);
}

// ---------------------------------------------------------------- handlers

int OptLockModuleOnAction(DriverContext* ctx, uint16_t action, void*) {
    if (action == OPT_ACTION_CAPTURE_LOCK_INFO) {
        OptCaptureLockInfo(ctx);
        return 1;
    }
    if (action >= OPT_ACTION_RESET_ITEM_BASE && action <= OPT_ACTION_RESET_ITEM_LAST && OptIsDefaultLocked(ctx))
        return OptRestoreItemByAction(ctx, action) ? 1 : 0;
    return 0;
}

int OptLockModuleOnEvent(DriverContext* ctx, uint32_t event, void*, void*) {
    if (event == OPT_EVENT_APPLY_LOCKS) {
        OptApplyLocksToPresetFiles(ctx);
        return 1;
    }
    if (event == OPT_EVENT_APPLY_RESOLUTION_LOCK) {
        OptApplyResolutionLockToQualityFiles(ctx);
        return 1;
    }
    return 0;
}
