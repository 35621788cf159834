// The correction of settings an earlier driver kept in the user's
// low-integrity application data ("_quma" of the LocalAppDataLow known
// folder): the printer's section and the language section of that settings
// INI move into the user's own settings INI once each, with the preset and
// quality files, job folders, stamps, user sizes, colour-matching entries
// and the default restore file's companions they name.
//
// Reads the old settings INI and its preset/quality files; writes the
// per-user settings INI, new copies in the per-user folder and
// "LocalLowCorrectDone" in the sections corrected. The caller holds the
// settings mutex.

#include "option/opt_mod_handlers.h"
#include "prn.h"
#include "settings/stg_user_lists.h"

namespace {

constexpr WCHAR kDone[] = TEXT("LocalLowCorrectDone");
// The longest counted lists taken: stamps below the working stamp's section
// (colour-matching entries alike), the option model's user sizes.
constexpr int kStampLimit = static_cast<int>(STAMP_WORKING_INDEX);
constexpr int kFreeSizeLimit = static_cast<int>(FREE_SIZE_COUNT);

const WCHAR* settings_ini_name() {
    const ModelDescription* md = OptGetContextTemplate() != nullptr ? OptGetContextTemplate()->model : nullptr;
    const WCHAR* name = md != nullptr ? md->slots[MODEL_SLOT_SETTINGS_INI].text : nullptr;
    return name != nullptr ? name : TEXT("");
}



bool join(WCHAR* out, const WCHAR* folder, const WCHAR* name) {
    if (lstrlenW(folder) + 1 + lstrlenW(name) >= MAX_PATH) return false;
    lstrcpyW(out, folder);
    lstrcatW(out, TEXT("\\"));
    lstrcatW(out, name);
    return true;
}

// A plain file name: not empty, no separator, colon, ".." or control
// character.
bool plain_name(const WCHAR* name) {
    if (name[0] == 0) return false;
    for (const WCHAR* p = name; *p != 0; ++p) {
        if (*p < 0x20 || *p == TEXT('\\') || *p == TEXT('/') || *p == TEXT(':')) return false;
        if (p[0] == TEXT('.') && p[1] == TEXT('.')) return false;
    }
    return true;
}

bool has_section(const WCHAR* file, const WCHAR* section) {
    WCHAR probe[8];
    return StgIniReadSection(section, probe, 8, file) != 0;
}

int read_int(const WCHAR* file, const WCHAR* section, const WCHAR* key) {
    return static_cast<int>(StgIniReadInt(section, key, 0, file));
}

// The old and new places of one correction.
struct Places {
    const WCHAR* oldIni;
    const WCHAR* oldDir;
    const WCHAR* userIni;
    const WCHAR* userDir;
    const WCHAR* printer;   // section P
    const WCHAR* language;  // section L
};

// The list entries of P whose files lie in the old folder point to a copy
// in the per-user folder, made of the old file's sections; no more entries
// than the list has. 0 on memory.
bool move_list(const Places& at, const WCHAR* countKey, const WCHAR* listKey, bool withConditions) {
    const uint32_t limit = lstrcmpiW(countKey, TEXT("Count")) == 0 ? PRESET_SLOT_COUNT : QUALITY_LIST_COUNT;
    const int n = StgBoundCount(read_int(at.oldIni, at.printer, countKey), limit);
    for (int i = 0; i < n; ++i) {
        WCHAR key[48], file[MAX_PATH] = {}, dir[MAX_PATH], moved[MAX_PATH];
        wsprintfW(key, TEXT("%s%d"), listKey, i);
        StgIniReadString(at.printer, key, TEXT(""), file, MAX_PATH, at.oldIni);
        if (!PrnPathFolder(file, dir) || lstrcmpiW(dir, at.oldDir) != 0) continue;
        if (!join(moved, at.userDir, PrnPathLeaf(file))) continue;
        StgIniWriteString(at.printer, key, moved, at.userIni);
        if (!PrnCopyIniSection(file, at.printer, moved, at.printer) ||
            !PrnCopyIniSection(file, TEXT("disable"), moved, TEXT("disable")))
            return false;
        if (withConditions && !PrnCopyIniSection(file, TEXT("condition"), moved, TEXT("condition"))) return false;
    }
    return true;
}

// A folder value of P that points into the old folder points into the
// per-user one.
void move_folder_value(const Places& at, const WCHAR* key) {
    WCHAR value[MAX_PATH] = {};
    StgIniReadString(at.printer, key, TEXT(""), value, MAX_PATH, at.userIni);
    const int n = lstrlenW(at.oldDir);
    if (lstrlenW(value) < n || CompareStringOrdinal(value, n, at.oldDir, n, TRUE) != CSTR_EQUAL) return;
    if (value[n] != 0 && value[n] != TEXT('\\')) return;
    WCHAR moved[MAX_PATH];
    if (lstrlenW(at.userDir) + lstrlenW(value + n) >= MAX_PATH) return;
    lstrcpyW(moved, at.userDir);
    lstrcatW(moved, value + n);
    StgIniWriteString(at.printer, key, moved, at.userIni);
}

// Counted sections "<prefix><i><language>" of the old INI; a count above
// limit (the entries the option model has) is cut to it.
bool copy_counted(const Places& at, const WCHAR* countKey, const WCHAR* prefix, int limit) {
    const int n = read_int(at.oldIni, at.language, countKey);
    for (int i = 0; i < n && i < limit; ++i) {
        WCHAR section[MAX_PATH];
        if (lstrlenW(prefix) + 12 + lstrlenW(at.language) >= MAX_PATH) return true;
        wsprintfW(section, TEXT("%s%d%s"), prefix, i, at.language);
        if (has_section(at.oldIni, section) && !PrnCopyIniSection(at.oldIni, section, at.userIni, section)) return false;
    }
    return true;
}

// The default restore file's companions kept beside the old settings
// ("%sysdir%" entries): copied into the per-user folder.
void copy_default_companions(const Places& at) {
    WCHAR rst[MAX_PATH] = {};
    StgIniReadString(at.printer, TEXT("DefaultRst"), TEXT(""), rst, MAX_PATH, at.userIni);
    if (!StgHasDriveLetter(rst)) return;
    const struct {
        const WCHAR* countKey;
        const WCHAR* listKey;
    } lists[] = {{TEXT("NumDeficonfiles"), TEXT("Deficonfiles")}, {TEXT("NumDefqualityfiles"), TEXT("Defqualityfiles")}};
    for (const auto& list : lists) {
        const UINT n = StgIniReadInt(at.language, list.countKey, 0, rst);
        for (UINT i = 1; i <= n && i < 65535; ++i) {
            WCHAR key[48], entry[MAX_PATH] = {};
            wsprintfW(key, TEXT("%s%u"), list.listKey, i);
            StgIniReadString(at.language, key, TEXT(""), entry, MAX_PATH, rst);
            bool sysdir = false;
            const WCHAR* name = nullptr;
            for (const WCHAR* p = entry; *p != 0; ++p) {
                if (CompareStringOrdinal(p, lstrlenW(p) < 8 ? lstrlenW(p) : 8, TEXT("%sysdir%"), 8, TRUE) == CSTR_EQUAL)
                    sysdir = true;
                if (*p == TEXT('%')) name = p + 1;
            }
            if (!sysdir || name == nullptr) continue;
            while (*name == TEXT('\\')) ++name;
            WCHAR from[MAX_PATH], to[MAX_PATH];
            if (!plain_name(name) || !join(from, at.oldDir, name) || !join(to, at.userDir, name)) continue;
            CopyFileW(from, to, FALSE);
        }
    }
}

}  // namespace

BOOL PrnCorrectLocalLowSettings(HANDLE printer, const PRINTER_INFO_2W* info) {
    if (info == nullptr || info->pPrinterName == nullptr) return TRUE;
    WCHAR userIni[MAX_PATH] = {}, userDir[MAX_PATH];
    PrnBuildUserSettingsPath(userIni, MAX_PATH, settings_ini_name(), printer);
    if (userIni[0] == 0 || !PrnPathFolder(userIni, userDir)) return TRUE;
    WCHAR printerSection[MAX_PATH], language[16];
    lstrcpynW(printerSection, info->pPrinterName, MAX_PATH);
    PrnSanitiseSectionName(printerSection);
    lstrcpynW(language, PrnGetHelpLanguageCodeOf(printer), 16);
    const bool needP = StgIniReadInt(printerSection, kDone, 0, userIni) == 0;
    const bool needL = StgIniReadInt(language, kDone, 0, userIni) == 0;
    if (!needP && !needL) return TRUE;

    PrnCreateDirectory(userDir);
    WCHAR low[MAX_PATH] = {}, oldDir[MAX_PATH], oldIni[MAX_PATH];
    bool ok = true;
    if (PrnGetLocalAppDataLowDirectory(low, MAX_PATH) && join(oldDir, low, TEXT("_quma")) &&
        join(oldIni, oldDir, settings_ini_name()) && StgFileExists(oldIni)) {
        const Places at = {oldIni, oldDir, userIni, userDir, printerSection, language};
        const bool copiedP = needP && has_section(oldIni, printerSection);
        const bool copiedL = needL && has_section(oldIni, language);
        if (copiedP) ok = PrnCopyIniSection(oldIni, printerSection, userIni, printerSection) != 0;
        if (ok && copiedL) ok = PrnCopyIniSection(oldIni, language, userIni, language) != 0;
        if (ok && copiedP) {
            ok = move_list(at, TEXT("Count"), TEXT("PresetList"), true) && move_list(at, TEXT("QualityCount"), TEXT("QualityList"), false);
            move_folder_value(at, TEXT("DrvDefJobMergePath"));
            move_folder_value(at, TEXT("DrvDefPreviewPath"));
        }
        if (ok && copiedL) {
            if (has_section(oldIni, TEXT("PrinterInformation")))
                ok = PrnCopyIniSection(oldIni, TEXT("PrinterInformation"), userIni, TEXT("PrinterInformation")) != 0;
            ok = ok && copy_counted(at, TEXT("StampCount"), TEXT("Stamp"), kStampLimit) &&
                 copy_counted(at, TEXT("FreeSizeCount"), TEXT("FreeSize"), kFreeSizeLimit) &&
                 copy_counted(at, TEXT("CmmCount"), TEXT("ColorMatching"), CMM_ENTRY_COUNT);
            if (ok) copy_default_companions(at);
        }
    }
    if (!ok) return FALSE;
    if (needP) StgIniWriteString(printerSection, kDone, TEXT("1"), userIni);
    if (needL) StgIniWriteString(language, kDone, TEXT("1"), userIni);
    return TRUE;
}
