// Per-printer settings keys: the keys the driver package lists in the model
// INI copied into the printer's section of the settings INI by key class,
// the per-user job-merge and preview folders, the initialisation run of a
// printer's (new) settings file, the default preset and quality files a
// default restore file names, and the install-time locale values stored
// again for a printer section.
//
// No lock is taken here and no message is shown; the results of the INI
// writes are not looked at. Section copies take the whole section, however
// long the file holds it.

#include <iterator>

#include "prn_settings_keys.h"
#include "prn_sheets.h"
#include "model/model.h"
#include "prn_user_lists.h"
#include "settings/settings.h"
#include "settings/stg_user_data.h"
#include "wcrt.h"

namespace {

struct KeyRow {
    const WCHAR* key;
    int keyClass;
};

// The key table, in its order; a key may appear under several classes.
constexpr KeyRow kKeyTable[] = {
    {TEXT("MergeKey"), 0},
    {TEXT("MergeSubKey"), 0},
    {TEXT("MergeFilePath"), 0},
    {TEXT("MergeFileName"), 0},
    {TEXT("DrvDefJobMergeFileName"), 0},
    {TEXT("DrvDefJobMergeFileExt"), 0},
    {TEXT("DrvDefJobMergePath"), 0},
    {TEXT("APIJobMergeFileName"), 0},
    {TEXT("APIJobMergePath"), 0},
    {TEXT("APIUseFlag"), 0},
    {TEXT("DriverJobMergeFileName"), 0},
    {TEXT("DriverJobMergePath"), 0},
    {TEXT("SAVEPrnMethod"), 0},
    {TEXT("SAVEACT_FILEMERGEPRINT"), 0},
    {TEXT("APIAPLName"), 0},
    {TEXT("APIAPLInfo"), 0},
    {TEXT("DefaultRst"), 1},
    {TEXT("PresetRefresh"), 2},
    {TEXT("DefaultRst"), 3},
    {TEXT("BatchInstRst"), 3},
    {TEXT("BatchInstRst"), 4},
    {TEXT("DrvDefPreviewPath"), 0},
};
static_assert(std::size(kKeyTable) == 22);

constexpr DWORD kValueCch = MAX_PATH;

// The two folder keys are read from the model INI under an OS suffix.
bool has_os_suffix(const WCHAR* key) {
    return lstrcmpW(key, TEXT("DrvDefJobMergePath")) == 0 || lstrcmpW(key, TEXT("DrvDefPreviewPath")) == 0;
}

// A section longer than one section write takes is copied key by key.
void copy_section(const WCHAR* source, const WCHAR* from, const WCHAR* target, const WCHAR* to) {
    PrnCopyIniSection(source, from, target, to);
}

// prefix + leaf into dst (false when it does not fit).
bool joined(WCHAR (&dst)[MAX_PATH], const WCHAR* prefix, const WCHAR* leaf) {
    if (lstrlenW(prefix) + lstrlenW(leaf) >= static_cast<int>(MAX_PATH)) return false;
    lstrcpyW(dst, prefix);
    lstrcatW(dst, leaf);
    return true;
}

// The leaf of an expanded target must have a base name and a 1-3
// character extension.
const WCHAR* usable_leaf(const WCHAR* path) {
    const WCHAR* leaf = path;
    for (const WCHAR* p = path; *p != 0; ++p)
        if (*p == TEXT('\\')) leaf = p + 1;
    const WCHAR* dot = nullptr;
    for (const WCHAR* p = leaf; *p != 0; ++p)
        if (*p == TEXT('.')) dot = p;
    if (dot == nullptr || dot == leaf) return nullptr;
    const int ext = lstrlenW(dot + 1);
    return ext >= 1 && ext <= 3 ? leaf : nullptr;
}

// One list of a default restore file: entry 0 names the source file,
// entries 1..count the targets; each target receives the sections
// "condition"+leaf, "disable"+leaf (presets only) and language+leaf.
void install_list(DriverContext* ctx, const WCHAR* rst, const WCHAR* language, const WCHAR* entryKey,
                  const WCHAR* countKey, bool presets) {
    WCHAR key[40];
    WCHAR source[MAX_PATH];
    swprintf_s(key, std::size(key), entryKey, 0u);
    StgIniReadString(language, key, TEXT(""), source, MAX_PATH, rst);
    if (source[0] == 0) return;
    if (source[1] != TEXT(':')) PrnResolveDriverRelativePath(source, MAX_PATH, ctx);
    const UINT count = StgIniReadInt(language, countKey, 0, rst);
    for (UINT i = 1; i <= count && i < 0x10000; ++i) {
        WCHAR target[MAX_PATH];
        swprintf_s(key, std::size(key), entryKey, i);
        StgIniReadString(language, key, TEXT(""), target, MAX_PATH, rst);
        if (target[0] == 0 || !StgExpandRestoreFilePath(target, MAX_PATH, ctx)) continue;
        const WCHAR* leaf = usable_leaf(target);
        if (leaf == nullptr) continue;
        WCHAR from[MAX_PATH];
        if (presets) {
            if (joined(from, TEXT("condition"), leaf)) copy_section(source, from, target, TEXT("condition"));
            if (joined(from, TEXT("disable"), leaf)) copy_section(source, from, target, TEXT("disable"));
        }
        if (joined(from, language, leaf)) copy_section(source, from, target, language);
    }
}

}  // namespace

BOOL PrnCopyPrinterSettingsKeys(DriverContext* ctx, uint32_t mode, const WCHAR* value) {
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    WCHAR ini[MAX_PATH];
    WCHAR section[MAX_PATH];
    WCHAR language[16];
    lstrcpynW(ini, OptGetSettingsIniPath(ctx), MAX_PATH);
    lstrcpynW(section, OptGetPrinterName(ctx), MAX_PATH);
    lstrcpynW(language, StgGetLanguageSectionName(ctx), 16);
    if (ini[0] == 0 || section[0] == 0) return FALSE;
    if (mode == 1 || mode == 3 || mode == 4) {
        for (const KeyRow& row : kKeyTable)
            if (row.keyClass == static_cast<int>(mode)) StgIniWriteString(section, row.key, value, ini);
        return TRUE;
    }
    if (mode != 0 && mode != 2) return FALSE;
    if (language[0] == 0) return FALSE;
    WCHAR model[MAX_PATH];
    model[0] = 0;
    PrnBuildModelIniPath(ctx->printer, model, nullptr);
    for (const KeyRow& row : kKeyTable) {
        if (row.keyClass == 2) {
            DWORD refresh = 0;
            const bool on = mode == 2 || (StgReadPrinterData(ctx->printer, &refresh, sizeof refresh, TEXT("PresetRefresh")) &&
                                          refresh != 0);
            StgIniWriteString(section, row.key, on ? TEXT("1") : TEXT("0"), ini);
            continue;
        }
        if (row.keyClass != 0) continue;
        WCHAR sourceKey[48];
        lstrcpynW(sourceKey, row.key, 40);
        if (has_os_suffix(row.key)) lstrcatW(sourceKey, StgIsWin2000OrLater() ? TEXT("2k") : TEXT("nt"));
        WCHAR text[kValueCch];
        text[0] = 0;
        if (model[0] != 0) StgIniReadString(language, sourceKey, TEXT(""), text, kValueCch, model);
        if (mode == 0 || text[0] == 0) StgIniWriteString(section, row.key, text, ini);
    }
    StgSaveSections3And1(ctx->printer, ctx);
    return TRUE;
}

BOOL PrnSetUserJobFolders(HANDLE printer) {
    WCHAR ini[MAX_PATH];
    ini[0] = 0;
    if (printer == nullptr || !OptBuildIniFileName(ini, nullptr, 1, printer) || ini[0] == 0) return FALSE;
    WCHAR name[MAX_PATH];
    name[0] = 0;
    if (auto* info = reinterpret_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(printer, 2))) {
        if (info->pPrinterName != nullptr) lstrcpynW(name, info->pPrinterName, MAX_PATH);
        MdlFreeMemory(info);
    }
    WCHAR dir[MAX_PATH];
    dir[0] = 0;
    StgGetUserSettingsDirForPrinter(dir, MAX_PATH, printer);
    if (name[0] == 0 || dir[0] == 0) return FALSE;
    WCHAR path[MAX_PATH];
    if (!joined(path, dir, TEXT("\\QMP"))) return FALSE;
    StgIniWriteString(name, TEXT("DrvDefJobMergePath"), path, ini);
    if (!joined(path, dir, TEXT("\\PREVIEW"))) return FALSE;
    StgIniWriteString(name, TEXT("DrvDefPreviewPath"), path, ini);
    return TRUE;
}

BOOL PrnInitPrinterSettings(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return TRUE;
    if (!StgIsClientConnection(ctx)) {
        if (ctx->work->settingsStarted != 0)
            PrnSavePrinterValues(ctx->printer, ctx);
        else
            PrnSaveModelPrinterValues(ctx->printer, ctx);
    }
    PrnCopyPrinterSettingsKeys(ctx, 2, nullptr);
    PrnRewritePresetFiles(ctx);
    PrnRewriteQualityFiles(ctx);
    PrnRewriteStampEntries(ctx);
    PrnReloadAndSaveFreeSizes(ctx);
    return TRUE;
}

BOOL PrnInstallDefaultSettingFiles(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    WCHAR rst[MAX_PATH];
    rst[0] = 0;
    if (!PrnGetModelDefaultRst(rst, ctx)) return TRUE;
    if (rst[1] != TEXT(':')) PrnResolveDriverRelativePath(rst, MAX_PATH, ctx);
    if (rst[0] == 0) return TRUE;
    WCHAR language[16];
    lstrcpynW(language, StgGetLanguageSectionName(ctx), 16);
    install_list(ctx, rst, language, TEXT("Deficonfiles%u"), TEXT("NumDeficonfiles"), true);
    install_list(ctx, rst, language, TEXT("Defqualityfiles%u"), TEXT("NumDefqualityfiles"), false);
    return TRUE;
}

BOOL PrnStoreInstallLocaleValues(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    WCHAR path[MAX_PATH];
    path[0] = 0;
    StgBuildUserCodeIniPath(path, ctx);
    if (path[0] == 0) return FALSE;
    WCHAR section[MAX_PATH];
    lstrcpynW(section, OptGetPrinterName(ctx), MAX_PATH);
    const int64_t localeClass = OptGetItemValue(ctx, ITEM_qdmLocaleID, nullptr);
    const bool letter = localeClass == 1 || localeClass == 2 || localeClass == 5;
    WCHAR text[24];
    swprintf_s(text, std::size(text), TEXT("%d"), static_cast<int>(OptGetItemValue(ctx, ITEM_qdmLanguageID, nullptr)));
    StgIniWriteString(section, TEXT("DispLang"), text, path);
    StgIniWriteString(section, TEXT("DefPaper"), letter ? TEXT("1") : TEXT("9"), path);
    swprintf_s(text, std::size(text), TEXT("%d"), static_cast<int>(OptGetItemValue(ctx, ITEM_qdmDspUnit, nullptr)));
    StgIniWriteString(section, TEXT("DefUnit"), text, path);
    PrnWriteUserCodeIniState(section, 0, ctx);
    StgIniWriteString(section, TEXT("QumaInstDone"), TEXT("0"), path);
    PrnInstallLocale taken{};
    PrnTakeInstallerLocaleValues(ctx, &taken);
    return TRUE;
}
