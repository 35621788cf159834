// The preset installer: the default preset files that a printer's default
// restore file lists become per-user preset files ("rsr") in the settings
// directory, kept in step with the driver directory and added to the preset
// list of the settings INI; and the refresh of that list when the driver
// information API fetches the device mode.
//
// Reads the settings INI ("DefaultRst", "BatchInstRst", the preset list),
// the default restore file and the default preset files, only where
// StgConfineSettingsFile lets them be read. Copies, rebuilds, deletes and
// writes only files StgIsInstallTargetAllowed accepts. The refresh holds the
// settings mutex from reading the list to writing it back; the installer
// takes no lock of its own (the restore-file import and export it runs take
// the settings mutex).

#include <cstring>
#include <iterator>

#include "model/mdl_eval.h"
#include "option/opt_const_tables.h"
#include "option/option.h"
#include "settings/settings.h"
#include "settings/stg_default_restore.h"
#include "wcrt.h"
#include "windows.h"

namespace {

// Highest default-file number the installer walks.
constexpr uint32_t kMaxDefaultFiles = 65534;
// Characters of the leaves StgFindPresetByLeaf compares.
constexpr size_t kLeafCompareCch = 8;
// The trial import: preset class, without mismatch messages.
constexpr DWORD kTrialImportFlags = RST_SILENT | RST_CLASS_PRESET;
// The rebuild of a per-user copy from its default file.
constexpr DWORD kRebuildFlags = RST_CLASS_PRESET;
// Synchronisation modes of StgSyncFile: copy when the times differ; copy
// only when the target is missing.
constexpr int kSyncWhenChanged = 2;
constexpr int kSyncWhenMissing = 1;

bool usable(const DriverContext* ctx) { return ctx != nullptr && ctx->work != nullptr; }

bool settings_ini_is_drive_path(DriverContext* ctx) {
    const WCHAR* ini = OptGetSettingsIniPath(ctx);
    return ini != nullptr && ini[0] != 0 && ini[1] == TEXT(':');
}

void read_printer_key(DriverContext* ctx, const WCHAR* key, WCHAR* dst, DWORD cch) {
    dst[0] = 0;
    const WCHAR* ini = OptGetSettingsIniPath(ctx);
    if (ini == nullptr || ini[0] == 0) return;
    StgIniReadString(OptGetPrinterName(ctx), key, TEXT(""), dst, cch, ini);
}

// Whole-text comparison of two leaves, without case.
bool same_leaf(const WCHAR* a, const WCHAR* b) { return lstrcmpiW(StgFindLeafName(a), StgFindLeafName(b)) == 0; }

bool has_extension(const WCHAR* path, const WCHAR* ext) {
    DWORD length = 0;
    const WCHAR* found = StgFindExtension(path, &length);
    return length != 0 && lstrcmpiW(found, ext) == 0;
}

bool list_is_full(DriverContext* ctx) { return StgGetPresetCount(ctx) >= static_cast<int32_t>(PRESET_SLOT_COUNT); }

// The default file of number i (1-based) of section in file, expanded into
// dst (MAX_PATH); false when it is absent or cannot be expanded.
bool read_default_file(const WCHAR* file, const WCHAR* section, uint32_t i, WCHAR* dst, DriverContext* ctx) {
    WCHAR key[32];
    swprintf_s(key, std::size(key), TEXT("Deficonfiles%u"), i);
    dst[0] = 0;
    StgIniReadString(section, key, TEXT(""), dst, MAX_PATH, file);
    return dst[0] != 0 && StgExpandRestoreFilePath(dst, MAX_PATH, ctx);
}

// U's header matches the model exactly (version, machine, language).
bool header_matches_exactly(const WCHAR* file, DriverContext* ctx) {
    const WCHAR* section = OptGetPrinterName(ctx);
    return StgCheckRestoreHeader(file, section, RST_IMPORT | RST_CLASS_PRESET, ctx, nullptr, nullptr, nullptr,
                                 FALSE) != 0;
}

// One default file's turn of the installer.
struct Turn {
    const WCHAR* defaultFile;  // D
    const WCHAR* userFile;     // U
    uint32_t number;           // i, 1-based
};

// The adding of U. *stop := true when the list is full and the run must
// end. Answers whether U was added.
bool add_phase(const Turn& t, const WCHAR* section, DWORD flags, DriverContext* ctx, uint32_t count,
               const PresetRecord* records, bool* stop) {
    const bool install = (flags & PRESET_INST_INSTALL) != 0;
    WCHAR name[RSD_SET_TEXT_CCH] = {};
    WCHAR comment[RSD_SET_TEXT_CCH] = {};
    StgReadPresetSetName(t.defaultFile, section, name, comment);
    bool add = false;
    bool checkHeader = false;
    if ((flags & PRESET_INST_CHECK) != 0) {
        if (StgIsRestoreFileEnabled(t.defaultFile, ctx) && StgEvalRestoreConditions(t.defaultFile, ctx) &&
            StgCheckRestoreWatermarkRule(t.defaultFile, ctx)) {
            if (install) {
                add = true;
            } else {
                uint32_t index = 0;
                add = !StgFindPresetByLeaf(t.userFile, count, records, &index) && t.number != 1 &&
                      (flags & PRESET_INST_REFRESH) != 0;
                checkHeader = add;
            }
        }
    } else {
        add = StgIsRestoreFileEnabled(t.defaultFile, ctx) != 0;
    }
    if (!add) return false;
    if (list_is_full(ctx)) {
        *stop = true;
        return false;
    }
    // The default file passed the checks; its copy is added as it stands.
    StgAcceptAndAddPreset(t.userFile, name, comment, flags & ~PRESET_INST_CHECK, ctx);
    if (checkHeader && !header_matches_exactly(t.userFile, ctx))
        StgRewriteRestoreFile(t.userFile, t.defaultFile, kRebuildFlags, ctx);
    return true;
}

// The synchronisation of D and U with the driver directory. Answers the
// turn's result.
bool sync_phase(const Turn& t, DWORD flags, DriverContext* ctx) {
    const bool install = (flags & PRESET_INST_INSTALL) != 0;
    const WCHAR* leaf = StgFindLeafName(t.defaultFile);
    bool result = false;
    if (StgIsInstallTargetAllowed(t.defaultFile, TRUE, ctx)) {
        result = StgSyncFile(t.defaultFile, leaf, kSyncWhenChanged, ctx) != 0;
        if (!result && install) result = StgSyncFile(t.defaultFile, leaf, kSyncWhenChanged, ctx) != 0;
    }
    if (!StgFileExists(t.userFile)) {
        if (!install) return true;
        StgSyncFile(t.userFile, leaf, kSyncWhenMissing, ctx);
        if (!StgHasRstVersion(t.userFile, ctx)) StgRewriteRestoreFile(t.userFile, t.defaultFile, kRebuildFlags, ctx);
        return true;
    }
    if ((flags & PRESET_INST_KEEP_COPY) == 0) StgRewriteRestoreFile(t.userFile, t.defaultFile, kRebuildFlags, ctx);
    return result;
}

}  // namespace

BOOL StgIsInstallTargetAllowed(const WCHAR* path, BOOL driverDir, DriverContext* ctx) {
    if (!usable(ctx)) return FALSE;
    if (StgConfineSettingsFile(path, STG_FILE_WRITE, nullptr, 0, ctx)) return TRUE;
    if (!driverDir || !StgConfineSettingsFile(path, STG_FILE_READ, nullptr, 0, ctx)) return FALSE;
    // A file of the driver directory that is its own source: synchronising
    // it leaves it as it is.
    WCHAR source[MAX_PATH] = {};
    StgBuildDriverPath(source, MAX_PATH, StgFindLeafName(path), ctx->printer);
    return source[0] != 0 && lstrcmpiW(source, path) == 0;
}

BOOL StgGetDefaultRestoreFile(WCHAR* dst, DriverContext* ctx) {
    if (dst == nullptr) return FALSE;
    dst[0] = 0;
    if (!usable(ctx) || !settings_ini_is_drive_path(ctx)) return FALSE;
    read_printer_key(ctx, RSD_KEY_DEFAULT_FILE, dst, MAX_PATH);
    if (dst[0] != 0 && StgConfineSettingsFile(dst, STG_FILE_READ, nullptr, 0, ctx)) return TRUE;
    dst[0] = 0;
    return FALSE;
}

BOOL StgHasBatchInstallRestore(DriverContext* ctx) {
    if (!usable(ctx)) return FALSE;
    const ModelDescription* md = ctx->model != nullptr ? ctx->model : OptGetContextTemplate()->model;
    const WCHAR* name = md != nullptr ? md->slots[MODEL_SLOT_SETTINGS_INI].text : nullptr;
    if (name == nullptr || name[0] == 0) return FALSE;
    WCHAR path[MAX_PATH] = {};
    StgBuildCommonSettingsPath(path, MAX_PATH, StgFindLeafName(name), ctx);
    if (path[0] == 0) return FALSE;
    WCHAR value[MAX_PATH] = {};
    StgIniReadString(OptGetPrinterName(ctx), RSD_KEY_BATCH_FILE, TEXT(""), value, MAX_PATH, path);
    return value[0] != 0;
}

BOOL StgFindPresetByLeaf(const WCHAR* path, uint32_t count, const PresetRecord* records, uint32_t* index) {
    if (path == nullptr || records == nullptr) return FALSE;
    const WCHAR* leaf = StgFindLeafName(path);
    for (uint32_t i = 0; i < count; ++i) {
        if (_wcsnicmp(leaf, StgFindLeafName(records[i].path), kLeafCompareCch) != 0) continue;
        if (index != nullptr) *index = i;
        return TRUE;
    }
    return FALSE;
}

static_assert(RSD_SET_TEXT_CCH == INI_VALUE_CCH, "the set name and comment are read whole");

BOOL StgReadPresetSetName(const WCHAR* file, const WCHAR* section, WCHAR* name, WCHAR* comment) {
    if (file == nullptr || section == nullptr || name == nullptr || comment == nullptr) return FALSE;
    const BOOL named = StgReadIniValue(file, section, TEXT("setname"), name);
    const BOOL commented = StgReadIniValue(file, section, TEXT("setcomment"), comment);
    return named || commented ? TRUE : FALSE;
}

BOOL StgIniWriteNumber(const WCHAR* file, const WCHAR* section, DWORD value, const WCHAR* key) {
    if (file == nullptr || section == nullptr || key == nullptr) return FALSE;
    WCHAR text[16];
    swprintf_s(text, std::size(text), TEXT("%lu"), static_cast<DWORD>(value));
    return StgIniWriteString(section, key, text, file);
}

BOOL StgIsPresetTrialAccepted(const WCHAR* file, DriverContext* ctx) {
    if (!usable(ctx) || ctx->values == nullptr) return FALSE;
    const uint32_t size = OptGetValueBlockSize();
    auto* kept = static_cast<uint8_t*>(GlobalAlloc(GPTR, size));
    if (kept == nullptr) return FALSE;
    std::memcpy(kept, ctx->values, size);
    StgImportRestoreFile(ctx->printer, file, kTrialImportFlags, ctx);
    BOOL accepted = TRUE;
    if ((OptGetRestoreResult(ctx) & 1) == 0) {
        // Read (or unreadable): the preset feature must raise no alert.
        const ItemControlEntry* entry = OptFindItemDialogControl(ITEM_qdmPresetNo);
        const DialogRecord* dialog = entry != nullptr ? OptFindDialog(ctx, entry->dialog) : nullptr;
        const ControlRecord* control = dialog != nullptr ? OptFindControl(ctx, dialog, entry->control) : nullptr;
        const ModelNode* node = control != nullptr ? control->node : nullptr;
        accepted = node == nullptr || MdlGetFeatureAlert(node, ctx) <= 0;
    }
    std::memcpy(ctx->values, kept, size);
    GlobalFree(kept);
    return accepted;
}

BOOL StgInstallDefaultPresets(const WCHAR* file, const WCHAR* section, DWORD flags, DriverContext* ctx,
                              uint32_t count, const PresetRecord* records) {
    if (!usable(ctx) || file == nullptr) return FALSE;
    if (section == nullptr) section = StgGetLanguageSectionName(ctx);
    if (records == nullptr) count = 0;
    const bool install = (flags & PRESET_INST_INSTALL) != 0;
    // A settings INI without a drive letter is left alone.
    const bool driveIni = settings_ini_is_drive_path(ctx);
    if (driveIni && (flags & PRESET_INST_ADD) != 0 && (flags & PRESET_INST_REFRESH) == 0 &&
        (!install || (flags & PRESET_INST_CHECK) == 0))
        OptClearPresetList(ctx);
    const uint32_t n = StgIniReadInt(section, RSD_KEY_FILE_COUNT, static_cast<INT>(RSD_NO_FILE_COUNT), file);
    if (n == RSD_NO_FILE_COUNT || n == 0) return TRUE;
    if (!driveIni) return FALSE;

    bool result = true;
    const uint32_t last = n < kMaxDefaultFiles ? n : kMaxDefaultFiles;
    for (uint32_t i = 1; i <= last; ++i) {
        WCHAR defaultFile[MAX_PATH];
        WCHAR userFile[MAX_PATH] = {};
        if (!read_default_file(file, section, i, defaultFile, ctx)) continue;
        if (!StgConfineSettingsFile(defaultFile, STG_FILE_READ, defaultFile, MAX_PATH, ctx) ||
            !StgMakeUserRsrFileName(userFile, defaultFile, MAX_PATH, ctx) ||
            !StgIsInstallTargetAllowed(userFile, FALSE, ctx))
            continue;
        const Turn turn{defaultFile, userFile, i};
        if ((flags & PRESET_INST_ADD) != 0) {
            bool stop = false;
            const bool added = add_phase(turn, section, flags, ctx, count, records, &stop);
            if (stop) break;
            if (added && (flags & PRESET_INST_REBUILD) != 0)
                StgRewriteRestoreFile(userFile, defaultFile, kRebuildFlags, ctx);
        }
        if ((flags & PRESET_INST_SYNC) != 0) result = sync_phase(turn, flags, ctx);
        if ((flags & PRESET_INST_DELETE) != 0) StgDeleteFile(userFile);
    }
    if (install && result && StgIsInstallTargetAllowed(file, FALSE, ctx))
        StgIniWriteNumber(file, section, 1, RSD_KEY_INSTALL_DONE);
    return result ? TRUE : FALSE;
}

// The refresh itself; the caller holds the settings mutex. With dropCount
// the list is only judged: *dropCount := the entries the refresh would drop,
// and nothing is written.
static BOOL refresh_preset_list(DriverContext* ctx, uint32_t* dropCount) {
    WCHAR file[MAX_PATH] = {};
    if (!StgGetDefaultRestoreFile(file, ctx)) return FALSE;
    WCHAR section[INI_SECTION_NAME_CCH] = {};
    lstrcpynW(section, StgGetLanguageSectionName(ctx), INI_SECTION_NAME_CCH);
    const uint32_t n = StgIniReadInt(section, RSD_KEY_FILE_COUNT, static_cast<INT>(RSD_NO_FILE_COUNT), file);
    if (n == RSD_NO_FILE_COUNT) return FALSE;

    // The list as it stands (a count the INI gives beyond the list's slots
    // is cut to them).
    int32_t stored = StgGetPresetCount(ctx);
    const uint32_t count = stored <= 0 ? 0 : stored > static_cast<int32_t>(PRESET_SLOT_COUNT) ? PRESET_SLOT_COUNT
                                                                                             : static_cast<uint32_t>(stored);
    PresetRecord* records = nullptr;
    if (count != 0) {
        records = static_cast<PresetRecord*>(GlobalAlloc(GPTR, count * sizeof(PresetRecord)));
        if (records == nullptr) return FALSE;
    }
    for (uint32_t i = 0; i < count; ++i) {
        PresetRecord& r = records[i];
        WCHAR key[32];
        read_printer_key(ctx, StgFormatPresetKey(key, std::size(key), i, PRESET_KEY_FILE), r.path, MAX_PATH);
        StgMakeRsdFileName(r.rsdPath, r.path, MAX_PATH);
        read_printer_key(ctx, StgFormatPresetKey(key, std::size(key), i, PRESET_KEY_NAME), r.name,
                         PRESET_RECORD_TEXT_CCH);
        read_printer_key(ctx, StgFormatPresetKey(key, std::size(key), i, PRESET_KEY_COMMENT), r.comment,
                         PRESET_RECORD_TEXT_CCH);
    }

    // Every default file must be there; a per-user copy ("rsr") of one of
    // them is matched by the leaf of its "rsd" form.
    bool matched[PRESET_SLOT_COUNT] = {};
    const uint32_t last = n < kMaxDefaultFiles ? n : kMaxDefaultFiles;
    for (uint32_t d = 1; d <= last; ++d) {
        WCHAR defaultFile[MAX_PATH];
        if (!read_default_file(file, section, d, defaultFile, ctx)) {
            if (records != nullptr) GlobalFree(records);
            return FALSE;
        }
        for (uint32_t i = 0; i < count; ++i)
            if (records[i].rsdPath[0] != 0 && same_leaf(records[i].rsdPath, defaultFile)) matched[i] = true;
    }

    for (uint32_t i = 0; i < count; ++i) {
        PresetRecord& r = records[i];
        bool keep = true;
        // A file that may not be read has nothing to say: the entry stays.
        if (!StgConfineSettingsFile(r.path, STG_FILE_READ, nullptr, 0, ctx)) {
            r.dropped = 0;
            continue;
        }
        if (has_extension(r.path, TEXT("rsr"))) {
            if (matched[i])
                keep = StgEvalRestoreConditions(r.path, ctx) && StgCheckRestoreWatermarkRule(r.path, ctx);
        } else {
            DWORD extLength = 0;
            StgFindExtension(r.path, &extLength);
            keep = extLength == 0 || StgIsPresetTrialAccepted(r.path, ctx);
        }
        r.dropped = keep ? 0 : 1;
    }
    if (dropCount != nullptr) {
        *dropCount = 0;
        for (uint32_t i = 0; i < count; ++i) *dropCount += records[i].dropped;
        if (records != nullptr) GlobalFree(records);
        return TRUE;
    }
    OptClearPresetList(ctx);
    for (uint32_t i = 0; i < count; ++i)
        if (records[i].dropped == 0) OptAddPresetListEntry(ctx, records[i].path, records[i].name, records[i].comment);

    const BOOL result = StgInstallDefaultPresets(file, section, PRESET_INST_REFRESH_RUN, ctx, count, records);
    if (records != nullptr) GlobalFree(records);
    return result;
}

BOOL StgRefreshPresetList(DriverContext* ctx, void* reserved) {
    (void)reserved;
    if (!usable(ctx)) return FALSE;
    // The list is read, cleared and written again as a whole: another
    // process's refresh between those steps would lose entries.
    StgLockSettings(ctx);
    const BOOL result = refresh_preset_list(ctx, nullptr);
    StgUnlockSettings(ctx);
    return result;
}

BOOL StgCountPresetsToDrop(DriverContext* ctx, uint32_t* dropCount) {
    if (!usable(ctx) || dropCount == nullptr) return FALSE;
    *dropCount = 0;
    StgLockSettings(ctx);
    const BOOL result = refresh_preset_list(ctx, dropCount);
    StgUnlockSettings(ctx);
    return result;
}
