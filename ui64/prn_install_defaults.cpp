// The model's files and default restore files at installation: the model
// INI put in place, the files its "Installfiles%u" keys list, the default
// restore file's presets and quality files, and the model's batch restore
// file (".rsb").
//
// Reads the model INI's language section ("DefaultRst", "NumInstallfiles",
// "Installfiles%u") and a default restore file's language section
// ("NumDefqualityfiles", "Defqualityfiles%u"); writes the quality list of
// the printer's section of the settings INI ("QualityCount",
// "QualityList%d", "QualityList%dName"), the per-user copies (".rsr") in
// the settings directory, "DrvInstQualityDone" in the default restore file,
// the batch marks in the settings INI, printer data and the installation
// INI. Runs inside a set-up run, under its callers' mutex.

#include "prn.h"
#include "settings/stg_default_restore.h"
#include "settings/stg_restore.h"
#include "settings/stg_user_lists.h"

namespace {

constexpr UINT kNoCount = 65535;  // "absent" of the count keys

// The list's count: absent (65535) and 0 both mean none; at most 65534.
UINT read_count(const WCHAR* file, const WCHAR* section, const WCHAR* key) {
    const UINT n = StgIniReadInt(section, key, static_cast<INT>(kNoCount), file);
    return n == kNoCount ? 0 : n;
}

// Whether the printer's section of the settings INI holds countKey: the
// list was made before (by an earlier set-up or by the user), empty or not.
bool printer_has_list(DriverContext* ctx, const WCHAR* countKey) {
    WCHAR value[16] = {};
    StgIniReadString(StgGetPrinterSectionName(ctx), countKey, TEXT(""), value, 16, OptGetSettingsIniPath(ctx));
    return value[0] != 0;
}

// The model items and the lists of a default restore file; with keepLists a
// list the printer has already is left as it stands (the installers would
// empty it first) and only a list it lacks is made.
BOOL import_default_restore_lists(const WCHAR* file, const WCHAR* section, DWORD flags, DriverContext* ctx,
                                  bool keepLists) {
    PrnImportModelTextItems(file, 8, ctx);
    const BOOL presets = keepLists && printer_has_list(ctx, TEXT("Count"))
                             ? TRUE
                             : StgInstallDefaultPresets(file, section, flags | 1, ctx, 0, nullptr);
    const BOOL quality = keepLists && printer_has_list(ctx, TEXT("QualityCount"))
                             ? TRUE
                             : PrnInstallDefaultQualityFiles(file, section, flags | 1, ctx);
    return presets && quality;
}

// Appends {file, name} to the printer's quality list.
void append_quality_entry(DriverContext* ctx, const WCHAR* file, const WCHAR* name) {
    const WCHAR* settings = OptGetSettingsIniPath(ctx);
    const WCHAR* section = StgGetPrinterSectionName(ctx);
    WCHAR ini[MAX_PATH];
    WCHAR printer[MAX_PATH];
    lstrcpynW(ini, settings, MAX_PATH);
    lstrcpynW(printer, section, MAX_PATH);
    const int n = StgBoundCount(static_cast<INT>(StgIniReadInt(printer, TEXT("QualityCount"), 0, ini)), QUALITY_LIST_COUNT);
    if (n >= static_cast<int>(QUALITY_LIST_COUNT)) return;  // the list is full
    WCHAR key[40];
    wsprintfW(key, TEXT("QualityList%d"), n);
    StgIniWriteString(printer, key, file, ini);
    lstrcatW(key, TEXT("Name"));
    StgIniWriteString(printer, key, name, ini);
    WCHAR count[16];
    wsprintfW(count, TEXT("%d"), n + 1);
    StgIniWriteString(printer, TEXT("QualityCount"), count, ini);
}

// A path as the model INI gives it: a full path is synchronised from the
// driver directory and used as it is; a relative name is used in the
// driver directory (Windows 2000 and later) or synchronised into the
// system directory. "" when it cannot be placed.
void place_model_file(WCHAR* path, DriverContext* ctx) {
    if (path[0] != 0 && path[1] == TEXT(':')) {
        StgSyncFile(path, nullptr, 2, ctx);
        return;
    }
    if (StgIsWin2000OrLater()) {
        PrnResolveDriverRelativePath(path, MAX_PATH, ctx);
        return;
    }
    StgSyncFileToSystemDir(path, nullptr, 2, ctx);
    WCHAR system[MAX_PATH];
    StgBuildSystemPath(system, MAX_PATH, path);
    lstrcpyW(path, system);
}

// A model's defaults name a standard paper for a tray without knowing the
// machine: each tray paper item holding A4 or Letter takes the machine's
// standard paper, which the locale step of the set-up put into dmPaperSize.
void trays_take_machine_paper(DriverContext* ctx) {
    const int64_t paper = OptGetItemValue(ctx, ITEM_dmPaperSize, nullptr);
    if (paper != DMPAPER_A4 && paper != DMPAPER_LETTER) return;
    for (uint16_t id = ITEM_qdmTray1Paper; id <= ITEM_qdmTray32PaperExt3; ++id) {
        const int64_t held = OptGetItemValue(ctx, id, nullptr);
        if ((held == DMPAPER_A4 || held == DMPAPER_LETTER) && held != paper) OptSetItemValue(ctx, id, paper);
    }
}

}  // namespace

BOOL PrnCopyInstallFiles(const WCHAR* file, const WCHAR* section, DriverContext* ctx) {
    if (file == nullptr || section == nullptr || ctx == nullptr) return TRUE;
    const UINT count = read_count(file, section, TEXT("NumInstallfiles"));
    for (UINT i = 1; i <= count && i < kNoCount; ++i) {
        WCHAR key[32];
        wsprintfW(key, TEXT("Installfiles%u"), i);
        WCHAR target[MAX_PATH] = {};
        StgIniReadString(section, key, TEXT(""), target, MAX_PATH, file);
        if (target[0] == 0 || !StgExpandPathMacros(target, MAX_PATH, 0, ctx)) continue;
        StgSyncFileFromDriverDir(target, nullptr, 2, ctx, 1);
    }
    return TRUE;
}

BOOL PrnInstallDefaultQualityFiles(const WCHAR* file, const WCHAR* section, DWORD flags, DriverContext* ctx) {
    if (file == nullptr || ctx == nullptr || ctx->work == nullptr) return FALSE;
    WCHAR language[MAX_PATH];
    lstrcpynW(language, section != nullptr ? section : StgGetLanguageSectionName(ctx), MAX_PATH);
    if ((flags & 0x0001) != 0)
        StgIniWriteString(StgGetPrinterSectionName(ctx), TEXT("QualityCount"), TEXT("0"), OptGetSettingsIniPath(ctx));
    const UINT count = read_count(file, language, TEXT("NumDefqualityfiles"));
    if (count == 0) return TRUE;
    WCHAR settings[MAX_PATH];
    lstrcpynW(settings, OptGetSettingsIniPath(ctx), MAX_PATH);
    if (settings[0] == 0 || settings[1] != TEXT(':')) return FALSE;

    BOOL result = TRUE;
    for (UINT i = 1; i <= count && i < kNoCount; ++i) {
        WCHAR key[32];
        wsprintfW(key, TEXT("Defqualityfiles%u"), i);
        WCHAR quality[MAX_PATH] = {};
        StgIniReadString(language, key, TEXT(""), quality, MAX_PATH, file);
        if (quality[0] == 0 || !StgExpandRestoreFilePath(quality, MAX_PATH, ctx)) continue;
        const WCHAR* leaf = quality;
        for (const WCHAR* p = quality; *p != 0; ++p)
            if (*p == TEXT('\\')) leaf = p + 1;
        WCHAR copy[MAX_PATH] = {};
        if (!StgMakeUserRsrFileName(copy, quality, MAX_PATH, ctx)) continue;

        if ((flags & 0x0001) != 0) {
            WCHAR name[INI_VALUE_CCH] = {};
            if (!StgReadIniValue(quality, language, TEXT("qualityname"), name)) lstrcpyW(name, TEXT("NoName"));
            append_quality_entry(ctx, copy, name);
            if ((flags & 0x0010) != 0) StgRewriteRestoreFile(copy, quality, 16, ctx);
        }
        if ((flags & 0x0002) != 0) {
            result = StgSyncFile(quality, leaf, 2, ctx);
            if (!result && (flags & 0x0100) != 0) result = StgSyncFile(quality, leaf, 2, ctx);
            if (StgFileExists(copy)) {
                if ((flags & 0x1000) == 0) StgRewriteRestoreFile(copy, quality, 16, ctx);
            } else {
                result = TRUE;
                if ((flags & 0x0100) != 0) StgSyncFile(copy, leaf, 1, ctx);
                if (StgFileExists(copy) && !StgHasRstVersion(copy, ctx)) StgRewriteRestoreFile(copy, quality, 16, ctx);
            }
            if (!result) result = TRUE;
        }
        if ((flags & 0x0020) != 0) DeleteFileW(copy);
    }
    if ((flags & 0x0100) != 0 && result) StgIniWriteString(language, TEXT("DrvInstQualityDone"), TEXT("1"), file);
    return result;
}

BOOL PrnInstallModelFiles(DriverContext* ctx, uint32_t flags) {
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    PrnInitPrinterSettings(ctx);
    WCHAR language[MAX_PATH];
    lstrcpynW(language, StgGetLanguageSectionName(ctx), MAX_PATH);
    // The model INI by the name the model description gives.
    const ModelDescription* md = ctx->model != nullptr ? ctx->model : OptGetContextTemplate()->model;
    const WCHAR* name = md != nullptr ? md->slots[MODEL_SLOT_MODEL_INI].text : nullptr;
    if (name == nullptr || name[0] == 0 || lstrlenW(name) >= MAX_PATH) return TRUE;
    WCHAR modelIni[MAX_PATH];
    lstrcpyW(modelIni, name);
    place_model_file(modelIni, ctx);
    if (modelIni[0] == 0) return TRUE;
    PrnCopyInstallFiles(modelIni, language, ctx);

    WCHAR rst[MAX_PATH] = {};
    StgIniReadString(language, TEXT("DefaultRst"), TEXT(""), rst, MAX_PATH, modelIni);
    if (rst[0] == 0) return TRUE;
    place_model_file(rst, ctx);
    if (rst[0] == 0) return TRUE;
    StgInstallDefaultPresets(rst, language, flags | 2, ctx, 0, nullptr);
    PrnInstallDefaultQualityFiles(rst, language, flags | 2, ctx);
    return TRUE;
}

BOOL PrnGetModelDefaultRst(WCHAR* buffer, DriverContext* ctx) {
    if (buffer == nullptr || ctx == nullptr || ctx->work == nullptr) return FALSE;
    WCHAR modelIni[MAX_PATH];
    lstrcpynW(modelIni, OptGetModelIniPath(ctx), MAX_PATH);
    if (modelIni[0] == 0 || modelIni[1] != TEXT(':')) return FALSE;
    StgIniReadString(StgGetLanguageSectionName(ctx), TEXT("DefaultRst"), TEXT(""), buffer, MAX_PATH, modelIni);
    return buffer[0] != 0;
}

BOOL PrnIsBatchRestoreFile(const WCHAR* path) {
    if (path == nullptr || !StgHasShortExtension(path)) return FALSE;
    const int n = lstrlenW(path);
    return n > 4 && lstrcmpiW(path + n - 4, TEXT(".rsb")) == 0 && StgFileExists(path);
}

BOOL PrnImportModelTextItems(const WCHAR* file, DWORD flags, DriverContext* ctx) {
    const BOOL imported = StgTransferModelItems(file, flags | 1, ctx);
    if (ctx != nullptr && ctx->work != nullptr) trays_take_machine_paper(ctx);
    return imported;
}

BOOL PrnImportDefaultRestoreLists(const WCHAR* file, const WCHAR* section, DWORD flags, DriverContext* ctx) {
    return import_default_restore_lists(file, section, flags, ctx, false);
}

BOOL PrnApplyModelDefaultRestore(uint32_t flags, int32_t kind, DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    WCHAR section[MAX_PATH] = {};
    WCHAR settings[MAX_PATH];
    PrnGetPrinterNameInto(ctx->printer, section, MAX_PATH);
    lstrcpynW(settings, OptGetSettingsIniPath(ctx), MAX_PATH);
    WCHAR rst[MAX_PATH] = {};
    if (PrnGetModelDefaultRst(rst, ctx)) {
        PrnResolveDriverRelativePath(rst, MAX_PATH, ctx);
        WCHAR language[MAX_PATH];
        lstrcpynW(language, StgGetLanguageSectionName(ctx), MAX_PATH);
        if (language[0] != 0 && PrnIsBatchRestoreFile(rst)) {
            // Only the printer's first set-up starts its lists afresh: a
            // later one (a connection, the driver-default conversion, an
            // upgrade) keeps the presets and quality sets saved meanwhile.
            const bool later = kind >= 0 && kind != static_cast<int32_t>(PRN_SETUP_INITIALIZE);
            const BOOL ok = import_default_restore_lists(rst, language, flags, ctx, later);
            PrnMarkBatchInstallDone(settings, section, ok ? 1 : 0, kind != static_cast<int32_t>(PRN_SETUP_CONNECTION),
                                    ctx);
            if (ok)
                PrnSetEnvItem(ctx, ITEM_qdmBatchInst);
            else
                PrnClearEnvItem(ctx, ITEM_qdmBatchInst);
            PrnCopyPrinterSettingsKeys(ctx, 1, rst);
        }
    }
    PrnCopyPrinterSettingsKeys(ctx, 4, nullptr);
    WCHAR installIni[MAX_PATH];
    lstrcpynW(installIni, PrnGetInstallIniPath(ctx), MAX_PATH);
    if (installIni[0] != 0 && StgFileExists(installIni)) {
        StgIniWriteString(section, TEXT("DefaultRstName"), nullptr, installIni);
        StgIniWriteString(section, TEXT("BatchInstallDone"), nullptr, installIni);
    }
    return TRUE;
}
