// Settings preparation before an entry: a client connection's first use and
// version on this machine, the version of a client's own data folder, and
// on a terminal server each user's own settings INI (created from the
// machine-wide one, corrected when its lists still point into the common
// folder, refreshed after an administrator's re-installation); the
// follow-up when a printer was given a new name.
//
// Reads and writes the printer's section of the common and the per-user
// settings INI ("BatchInstallDone", "DrvInstVersion", "RstVersion",
// "DrvInstTime", "DrvFirstInstTime", "TSIniCorrectDone", the preset and
// quality lists, "BatchInstRst"), the flags INI's section, printer data
// "QUMAPrinterName", "DriverName", "AdminChange", "_QUMADirectoryClient",
// "ClientName"; copies preset and quality files into the user's folder.
// Each file-level step runs under the settings mutex taken without a
// context (it nests).

#include <algorithm>

#include "option/opt_park.h"
#include "prn.h"
#include "prn_settings_keys.h"
#include "settings/stg_bidi_flags.h"
#include "settings/stg_restore.h"
#include "settings/stg_user_lists.h"

namespace {

// The model description's driver version text and restore-file version.
const ModelDescription* model_of(const DriverContext* ctx) {
    // The context's own model wins. A null context, or one without a model, falls back to the
    // template context's model, so callers that hold only a printer handle can still ask. The
    // result may be null, which each of the three helpers below checks.
    return ctx != nullptr && ctx->model != nullptr ? ctx->model : OptGetContextTemplate()->model;
}
// Gives "" when the description or its text is absent, never null, so the result can go straight
// into lstrcmpiW and StgIniWriteString.
const WCHAR* version_text(const DriverContext* ctx) {
    const ModelDescription* md = model_of(ctx);
    const WCHAR* text = md != nullptr ? md->slots[MODEL_SLOT_COMPILED_MODEL_VERSION].text : nullptr;
    return text != nullptr ? text : TEXT("");
}
// 0 when there is no model description. The last two decimal digits are the minor part, as
// PrnIsRstVersionMajorChanged divides by 100.
uint32_t model_version(const DriverContext* ctx) {
    const ModelDescription* md = model_of(ctx);
    return md != nullptr ? static_cast<uint32_t>(md->slots[MODEL_SLOT_RESTORE_FILE_VERSION].number) : 0;
}
const WCHAR* settings_ini_name() {
    const ModelDescription* md = model_of(nullptr);
    const WCHAR* name = md != nullptr ? md->slots[MODEL_SLOT_SETTINGS_INI].text : nullptr;
    return name != nullptr ? name : TEXT("");
}

// Releases the settings mutex on every way out of a block, early returns included. Copying is
// deleted because a second destructor would unlock once too often.
struct MutexScope {
    MutexScope() { StgLockSettings(nullptr); }
    ~MutexScope() { StgUnlockSettings(nullptr); }
    MutexScope(const MutexScope&) = delete;
    MutexScope& operator=(const MutexScope&) = delete;
};

// The common and per-user settings INI of a printer (MAX_PATH each).
bool common_ini(WCHAR* out, HANDLE printer, const PRINTER_INFO_2W* info) {
    WCHAR dir[MAX_PATH] = {};
    const DWORD n = PrnGetSettingsDirForPrinterInfo(dir, MAX_PATH, printer, info);
    // Room for the directory, one backslash, the name and the terminating null. With MAX_PATH at
    // 260, a directory of 240 characters takes a name of 18 (259 in all), while one of 19 is
    // refused. The check has to come before the unbounded lstrcpyW and lstrcatW below.
    if (n == 0 || n + 1 + lstrlenW(settings_ini_name()) >= MAX_PATH) return false;
    lstrcpyW(out, dir);
    lstrcatW(out, TEXT("\\"));
    lstrcatW(out, settings_ini_name());
    return true;
}
bool user_ini(WCHAR* out, HANDLE printer) {
    // Emptied first, so that a path that could not be built shows as an empty string, the sign of
    // failure tested below.
    out[0] = 0;
    PrnBuildUserSettingsPath(out, MAX_PATH, settings_ini_name(), printer);
    return out[0] != 0;
}

// The entries a list's count may reach: its slots ("Count": presets) or
// the quality list's length. Every user may write the common settings INI.
int list_count(const WCHAR* file, const WCHAR* section, const WCHAR* countKey) {
    const uint32_t limit = lstrcmpiW(countKey, TEXT("Count")) == 0 ? PRESET_SLOT_COUNT : QUALITY_LIST_COUNT;
    return StgBoundCount(static_cast<INT>(StgIniReadInt(section, countKey, 0, file)), limit);
}

// A list entry's file may be read only inside the printer's settings
// directories: an entry is anyone's text, and these steps copy what they
// read into the user's own folder.
bool readable(const WCHAR* path, HANDLE printer) {
    return StgConfineSettingsFileForPrinter(path, STG_FILE_READ, nullptr, 0, printer) != FALSE;
}

// The cast brings a default of -1 back as -1, so callers can pass it and test for a negative
// result to tell a missing key from a stored 0.
int read_number(const WCHAR* file, const WCHAR* section, const WCHAR* key, int missing) {
    return static_cast<int>(StgIniReadInt(section, key, missing, file));
}
void write_number(const WCHAR* file, const WCHAR* section, const WCHAR* key, uint32_t value) {
    // 16 characters hold the longest 32-bit value, 4294967295, with its ten digits and the
    // terminating null.
    WCHAR text[16];
    wsprintfW(text, TEXT("%u"), value);
    StgIniWriteString(section, key, text, file);
}

}  // namespace

// ---------------------------------------------------------------- sections

namespace {
constexpr DWORD kSectionWriteMax = 65535;  // characters one section write takes
}  // namespace

// Replaces the target section by a copy of the source section. An empty or absent source section
// leaves the target as it was and still gives TRUE. FALSE comes from a null argument, a failed
// allocation, a failed write, or a section too large for the last buffer tried: 61440 characters
// doubled eight times, 15728640, since the next doubling passes the limit of 16777216.
BOOL PrnCopyIniSection(const WCHAR* fromFile, const WCHAR* fromSection, const WCHAR* toFile, const WCHAR* toSection) {
    if (fromFile == nullptr || fromSection == nullptr || toFile == nullptr || toSection == nullptr) return FALSE;
    // A section that does not fit is read again into a larger buffer, never cut.
    for (DWORD cch = 61440; cch <= (1u << 24); cch *= 2) {
        auto* buffer = static_cast<WCHAR*>(GlobalAlloc(GPTR, cch * sizeof(WCHAR)));
        if (buffer == nullptr) return FALSE;
        const DWORD n = GetPrivateProfileSectionW(fromSection, buffer, cch, fromFile);
        // GetPrivateProfileSectionW returns the buffer size less two when it had to cut the
        // section, so exactly this value means another round with twice the room. The buffer is
        // freed first because each round allocates its own.
        if (n == cch - 2) {
            GlobalFree(buffer);
            continue;
        }
        BOOL ok = TRUE;
        OptNoteSettingsStored();
        // The two added characters are the nulls that end the block. A section of 65533 characters
        // still goes out in one write, one of 65534 goes line by line.
        if (n != 0 && n + 2 <= kSectionWriteMax) {
            ok = WritePrivateProfileSectionW(toSection, buffer, toFile);
        } else if (n != 0) {
            // Longer than one section write takes: line by line.
            WritePrivateProfileStringW(toSection, nullptr, nullptr, toFile);
            // The block is a run of null-terminated lines closed by an empty one. The section was
            // deleted just before, so keys the source lacks do not survive in the target. The
            // first failed write ends the loop and becomes the result.
            for (WCHAR* line = buffer; *line != 0 && ok; line += lstrlenW(line) + 1) {
                WCHAR* eq = line;
                while (*eq != 0 && *eq != TEXT('=')) ++eq;
                // A line without "=" has no key and value to write and is left out.
                if (*eq == 0) continue;
                *eq = 0;
                // The "=" is overwritten by a null for this call, which splits the line into key
                // and value, and must be put back afterwards: the loop steps on by lstrlenW(line),
                // which would otherwise stop at the key and take the value for the next line.
                ok = WritePrivateProfileStringW(toSection, line, eq + 1, toFile);
                *eq = TEXT('=');
            }
        }
        GlobalFree(buffer);
        return ok;
    }
    return FALSE;
}

// ---------------------------------------------------------------- client connections

BOOL PrnCheckClientSettingsVersion(HANDLE printer, const WCHAR* ini, const WCHAR* section) {
    WCHAR path[MAX_PATH] = {};
    WCHAR name[MAX_PATH] = {};
    if (ini != nullptr) {
        lstrcpynW(path, ini, MAX_PATH);
    } else if (!OptBuildIniFileName(path, nullptr, 0, printer) || path[0] == 0) {
        return FALSE;
    }
    // Without a section name the printer's own name is used, as the settings INI keeps one section
    // per printer.
    if (section != nullptr)
        lstrcpynW(name, section, MAX_PATH);
    else if (!PrnGetPrinterNameInto(printer, name, MAX_PATH))
        return FALSE;
    const uint32_t current = model_version(nullptr);
    const int stored = read_number(path, name, TEXT("RstVersion"), 65535);
    // 65535 is the default for a missing key and counts as 2, which runs the whole set-up. Result
    // 1 refreshes the model files, initialises the settings and migrates. Result 0 needs no work
    // if the version text matches too, and otherwise refreshes and migrates without initialising.
    const int comparison = stored == 65535 ? 2 : StgCompareVersions(static_cast<uint32_t>(stored), current);
    if (comparison == 0) {
        WCHAR installed[MAX_PATH] = {};
        StgIniReadString(name, TEXT("DrvInstVersion"), TEXT(""), installed, MAX_PATH, path);
        if (lstrcmpiW(installed, version_text(nullptr)) == 0) return TRUE;
    }
    // A failed set-up returns before this method writes either version value, so they are not
    // marked current by a run that did not finish.
    if (comparison == 2 && !PrnRunPrinterSetup(printer, nullptr, PRN_SETUP_CONNECTION)) return FALSE;
    DriverContext* ctx = PrnCreateContextWithFlags(printer, CTX_FLAG_AS_ADMIN | CTX_FLAG_NO_MUTEX, CTX_MODE_UI);
    if (ctx == nullptr) return FALSE;
    PrnRefreshJobControlUserCode(ctx);
    if (comparison != 2) {
        PrnInstallModelFiles(ctx, PRN_INSTALL_MODEL_FILES_REFRESH);
        if (comparison == 1) PrnInitPrinterSettings(ctx);
        PrnMigrateModelSettings(printer, 1, ctx);
        // Lock defaults are synchronised only where PrnInitPrinterSettings has just run, and after
        // the migration. The item lookup comes first, so a model without the lock item skips the
        // other two tests.
        if (comparison == 1 && OptFindItem(ctx, ITEM_qdmLockInfoLockInfo) != nullptr && PrnGetLockInfo(ctx) != 0 &&
            OptIsDefaultLocked(ctx))
            StgSyncLockDefaults(ctx);
    }
    // These two values are what the test at the top compares, so they are written after the work:
    // the next call then finds both equal and returns at once.
    write_number(path, name, TEXT("RstVersion"), current);
    StgIniWriteString(name, TEXT("DrvInstVersion"), version_text(ctx), path);
    PrnResetCommonSettingsSecurity(ctx);
    PrnReleaseContext(ctx, 0);
    return TRUE;
}

// TRUE also means that there was nothing to check: no connection, an older system, or no client
// folder in the printer data. A negative lookup result is an error and gives FALSE. Otherwise the
// version check derives the INI path and section from the printer, as both are passed as null.
BOOL PrnCheckClientDataFolder(HANDLE printer, const PRINTER_INFO_2W* info) {
    if (!PrnIsConnectionInfo(info) || !StgIsWin2000OrLater()) return TRUE;
    WCHAR folder[MAX_PATH] = {};
    const int found = StgGetFolderFromPrinterData(printer, TEXT("_QUMADirectoryClient"), folder, MAX_PATH);
    if (found < 0) return FALSE;
    if (found == 0) return TRUE;
    return PrnCheckClientSettingsVersion(printer, nullptr, nullptr);
}

// ---------------------------------------------------------------- per-user settings on a terminal server

BOOL PrnGetUserIniState(HANDLE printer, uint16_t* state, const PRINTER_INFO_2W* info) {
    if (state == nullptr) return FALSE;
    *state = 0;
    // Holds the printer information only when it was fetched here. This block is freed at the end,
    // while one passed in stays the caller's.
    BYTE* fetched = nullptr;
    if (info == nullptr) {
        fetched = StgGetPrinterInfo(printer, 2);
        info = reinterpret_cast<const PRINTER_INFO_2W*>(fetched);
    }
    WCHAR user[MAX_PATH];
    WCHAR common[MAX_PATH];
    BOOL ok = FALSE;
    if (info != nullptr && user_ini(user, printer) && common_ini(common, printer, info)) {
        // From here on the state is valid. FALSE is left for missing printer information or a path
        // that could not be built, not for settings that are out of date.
        ok = TRUE;
        const WCHAR* section = info->pPrinterName != nullptr ? info->pPrinterName : TEXT("");
        // State 1 asks for settings made afresh, 2 and 3 for a refresh, 0 for nothing. The caller
        // acts on these numbers.
        if (!StgFileExists(user)) {
            *state = 1;
        } else {
            MutexScope lock;
            WCHAR u[MAX_PATH] = {}, f[MAX_PATH] = {}, c[MAX_PATH] = {};
            StgIniReadString(section, TEXT("DrvInstTime"), TEXT(""), u, MAX_PATH, user);
            StgIniReadString(section, TEXT("DrvFirstInstTime"), TEXT(""), f, MAX_PATH, common);
            StgIniReadString(section, TEXT("DrvInstTime"), TEXT(""), c, MAX_PATH, common);
            // Compares at most the first 14 characters as text. With u "20" and f "30" the user's
            // settings predate the first installation: 1. With u "20", f "10" and c "20" they are
            // current: 0. With c "30" the common settings were installed again later: 2, or 3 when
            // the administrator change is set. An empty f does not force 1, and an empty c gives
            // 0.
            if (u[0] == 0 || CompareStringOrdinal(u, std::min(lstrlenW(u), 14), f, std::min(lstrlenW(f), 14), FALSE) ==
                                 CSTR_LESS_THAN) {
                *state = 1;
            } else if (c[0] == 0 || CompareStringOrdinal(c, std::min(lstrlenW(c), 14), u, std::min(lstrlenW(u), 14),
                                                         FALSE) != CSTR_GREATER_THAN) {
                *state = 0;
            } else {
                *state = PrnReadAdminChange(printer, nullptr) ? 3 : 2;
            }
        }
    }
    if (fetched != nullptr) GlobalFree(fetched);
    return ok;
}

// Tells what the user's lists need: 0 nothing, 1 no path could be built, 2 lists present but not
// yet corrected, 3 no file or no preset count. PrnPreparePrinterSettings hands 2 to
// PrnCorrectTsIniPaths, treats 1 as failure and turns 3 into settings made afresh.
uint16_t PrnGetTsCorrectionState(HANDLE printer, const PRINTER_INFO_2W* info) {
    if (info == nullptr) return 0;
    WCHAR user[MAX_PATH];
    if (!user_ini(user, printer)) return 1;
    if (!StgFileExists(user)) return 3;
    const WCHAR* section = info->pPrinterName != nullptr ? info->pPrinterName : TEXT("");
    WCHAR value[16] = {};
    // The mark counts by its presence, whatever its text.
    if (StgIniReadString(section, TEXT("TSIniCorrectDone"), TEXT(""), value, 16, user) != 0) return 0;
    // Presence is tested here too, not the number: a count of "0" gives 2, and the correction then
    // walks an empty list and sets the mark.
    if (StgIniReadString(section, TEXT("Count"), TEXT(""), value, 16, user) != 0) return 2;
    return 3;
}

// Moves list entries that still point into the common folder to the same file name in the user's
// folder and copies their sections there. It answers with the codes of PrnGetTsCorrectionState: 0
// done, 1 path failure, 3 incomplete lists. The mark is written last, so a run that stopped early
// is repeated; entries already moved no longer match the common folder and are passed over. The
// caller holds the settings mutex.
uint16_t PrnCorrectTsIniPaths(HANDLE printer, const PRINTER_INFO_2W* info) {
    if (info == nullptr) return 0;
    WCHAR user[MAX_PATH], common[MAX_PATH], userDir[MAX_PATH], commonDir[MAX_PATH];
    if (!user_ini(user, printer) || !common_ini(common, printer, info) || !PrnPathFolder(user, userDir) ||
        !PrnPathFolder(common, commonDir))
        return 1;
    const WCHAR* section = info->pPrinterName != nullptr ? info->pPrinterName : TEXT("");
    const struct {
        const WCHAR* countKey;
        const WCHAR* format;
        bool withConditions;
    } lists[] = {{TEXT("Count"), TEXT("PresetList%d"), true}, {TEXT("QualityCount"), TEXT("QualityList%d"), false}};
    for (const auto& list : lists) {
        const int count = list_count(user, section, list.countKey);
        for (int i = 0; i < count; ++i) {
            WCHAR key[48], path[MAX_PATH] = {}, folder[MAX_PATH];
            wsprintfW(key, list.format, i);
            // An index below the count without a path means the list is incomplete, and 3 makes
            // the caller build the settings afresh.
            if (StgIniReadString(section, key, TEXT(""), path, MAX_PATH, user) == 0 || !PrnPathFolder(path, folder)) return 3;
            // An entry in another folder, or one that may not be read, keeps its path. With the
            // common folder C:\A and the user folder C:\B, C:\A\x becomes C:\B\x and C:\D\x stays.
            if (lstrcmpiW(folder, commonDir) == 0 && readable(path, printer)) {
                WCHAR moved[MAX_PATH];
                // wsprintfW does not know the size of moved, so the length is checked before it.
                if (lstrlenW(userDir) + 1 + lstrlenW(PrnPathLeaf(path)) >= MAX_PATH) return 1;
                wsprintfW(moved, TEXT("%s\\%s"), userDir, PrnPathLeaf(path));
                StgIniWriteString(section, key, moved, user);
                PrnCopyIniSection(path, section, moved, section);
                if (list.withConditions) {
                    PrnCopyIniSection(path, TEXT("condition"), moved, TEXT("condition"));
                    PrnCopyIniSection(path, TEXT("disable"), moved, TEXT("disable"));
                }
            }
            // Turns "PresetList0" into "PresetList0Name" in place; from here on the key no longer
            // names the path entry.
            lstrcatW(key, TEXT("Name"));
            WCHAR name[MAX_PATH];
            if (StgIniReadString(section, key, TEXT(""), name, MAX_PATH, user) == 0) return 3;
        }
    }
    if (!PrnSetUserJobFolders(printer)) return 3;
    StgIniWriteString(section, TEXT("TSIniCorrectDone"), TEXT("1"), user);
    return 0;
}

// Creates the user's folder and fills it with the companion files of the common lists; it writes
// no INI value itself. An entry that is missing, not readable or too long is skipped without
// failing the whole, so FALSE means only that a path or the printer name was not available.
BOOL PrnPrepareUserSettingsDir(HANDLE printer) {
    WCHAR user[MAX_PATH], userDir[MAX_PATH], common[MAX_PATH], name[MAX_PATH] = {};
    if (!user_ini(user, printer) || !PrnPathFolder(user, userDir) || !common_ini(common, printer, nullptr) ||
        !PrnGetPrinterNameInto(printer, name, MAX_PATH))
        return FALSE;
    PrnCreateDirectory(userDir);
    MutexScope lock;
    const struct {
        const WCHAR* countKey;
        const WCHAR* format;
        // Derives from an entry's path the name of the file to copy, which lets one loop serve
        // both lists.
        BOOL (*companion)(WCHAR*, const WCHAR*, DWORD);
    } lists[] = {{TEXT("Count"), TEXT("PresetList%d"), StgMakeRsdFileName}, {TEXT("QualityCount"), TEXT("QualityList%d"), StgMakeRsqFileName}};
    for (const auto& list : lists) {
        const int count = list_count(common, name, list.countKey);
        for (int i = 0; i < count; ++i) {
            WCHAR key[48], path[MAX_PATH] = {}, source[MAX_PATH] = {}, target[MAX_PATH];
            wsprintfW(key, list.format, i);
            if (StgIniReadString(name, key, TEXT(""), path, MAX_PATH, common) == 0) continue;
            // The check is made on the derived name, since that is the file to be copied, not the
            // entry itself.
            if (!list.companion(source, path, MAX_PATH) || source[0] == 0 || !readable(source, printer)) continue;
            if (lstrlenW(userDir) + 1 + lstrlenW(PrnPathLeaf(source)) >= MAX_PATH) continue;
            wsprintfW(target, TEXT("%s\\%s"), userDir, PrnPathLeaf(source));
            PrnCopyFileIfChanged(target, source, 0);
        }
    }
    return TRUE;
}

// Brings one user's settings up to the current version. Only state 2 compares versions; the other
// states keep decision 2 and run the whole set-up. Each return after the context exists has to
// release it.
BOOL PrnCheckUserSettingsVersion(HANDLE printer, uint16_t state) {
    DriverContext* ctx = PrnCreateContextWithFlags(printer, CTX_FLAG_AS_ADMIN | CTX_FLAG_NO_MUTEX, CTX_MODE_UI);
    if (ctx == nullptr) return FALSE;
    BOOL result = TRUE;
    int decision = 2;
    if (state == 2) {
        WCHAR user[MAX_PATH], common[MAX_PATH];
        const bool paths = user_ini(user, printer) && common_ini(common, printer, nullptr);
        int u = -1, c = -1;
        if (paths) {
            // Held for the two reads only and released at the end of the block, before any set-up
            // starts.
            MutexScope lock;
            const WCHAR* language = StgGetLanguageSectionName(ctx);
            u = read_number(user, language, TEXT("RstVersion"), -1);
            c = read_number(common, language, TEXT("RstVersion"), -1);
        }
        // With a version missing on either side there is nothing to compare, so no work is done
        // and no stamp is written. That is a success if both paths were known and a failure if
        // not.
        if (u < 0 || c < 0) {
            PrnReleaseContext(ctx, 0);
            return paths;
        }
        decision = StgCompareVersions(static_cast<uint32_t>(u), static_cast<uint32_t>(c));
    }
    PrnRefreshJobControlUserCode(ctx);
    OptQueryPrintNotification(ctx, 1);
    if (decision == 2) {
        if (!PrnRunPrinterSetup(printer, nullptr, PRN_SETUP_UPGRADE)) {
            PrnReleaseContext(ctx, 0);
            return FALSE;
        }
        PrnMigrateModelSettingsEx(printer, 0, ctx, 1);
    } else {
        PrnInstallModelFiles(ctx, PRN_INSTALL_MODEL_FILES_REFRESH);
        if (decision == 1) PrnInitPrinterSettings(ctx);
        PrnMigrateModelSettings(printer, 1, ctx);
        if (decision == 1 && OptFindItem(ctx, ITEM_qdmLockInfoLockInfo) != nullptr && PrnGetLockInfo(ctx) != 0 &&
            OptIsDefaultLocked(ctx))
            StgSyncLockDefaults(ctx);
    }
    PrnSetUserJobFolders(printer);
    // Stamps that cannot be written make the result FALSE, but the context is still released
    // below.
    if (PrnWriteInstallStamps(printer, 1, PRN_STAMP_USER))
        PrnResetCommonSettingsSecurity(ctx);
    else
        result = FALSE;
    PrnReleaseContext(ctx, 0);
    return result;
}

// Returns 0 for success and 1 for failure, the reverse of the BOOL methods here, so callers
// compare with 0. It first imports the batch restore file into the context and saves the items,
// then copies the common lists to the user with their paths changed to the user's folder.
int PrnCopyBatchRestoreToUser(HANDLE printer, const PRINTER_INFO_2W* info) {
    WCHAR user[MAX_PATH], userDir[MAX_PATH], common[MAX_PATH], name[MAX_PATH] = {};
    if (!user_ini(user, printer) || !PrnPathFolder(user, userDir) || !common_ini(common, printer, info) ||
        !PrnGetPrinterNameInto(printer, name, MAX_PATH))
        return 1;
    MutexScope lock;
    WCHAR rst[MAX_PATH] = {};
    // Without a batch restore file the lists are not copied either, and the result is still
    // success.
    if (StgIniReadString(name, TEXT("BatchInstRst"), TEXT(""), rst, MAX_PATH, common) == 0) return 0;
    DriverContext* ctx =
        PrnCreateContextWithFlags(printer, 1 | CTX_FLAG_AS_ADMIN | CTX_FLAG_NO_MUTEX, CTX_MODE_UI);
    if (ctx == nullptr) return 1;
    // The batch restore file is imported as the administrator would: only
    // one the settings directories or the driver directory hold.
    if (!StgConfineSettingsFile(rst, STG_FILE_READ, nullptr, 0, ctx)) {
        // A file outside the permitted directories is treated as if none were named: nothing is
        // imported and the preparation goes on.
        PrnReleaseContext(ctx, 0);
        return 0;
    }
    StgIniWriteString(name, TEXT("BatchInstRst"), rst, user);
    PrnImportDefaultRestoreValues(rst, StgGetLanguageSectionName(ctx), ctx);
    PrnImportFreeSizesFromRestore(rst, StgGetLanguageSectionName(ctx), ctx);
    PrnImportStampsFromRestore(rst, StgGetLanguageSectionName(ctx), ctx);
    // Has to follow the three imports, which work on this context, and precede its release.
    StgSaveItems(printer, ctx, 3, 0);
    PrnReleaseContext(ctx, 5);
    // The lists, re-pointed into the user's folder.
    const struct {
        const WCHAR* countKey;
        const WCHAR* format;
        bool withConditions;
        const WCHAR* extraKeys[2];
    } lists[] = {{TEXT("Count"), TEXT("PresetList%d"), true, {TEXT("Name"), TEXT("Comment")}},
                 {TEXT("QualityCount"), TEXT("QualityList%d"), false, {TEXT("Name"), nullptr}}};
    for (const auto& list : lists) {
        const int count = list_count(common, name, list.countKey);
        // Writes the bounded count, not the text read from the common INI, so the user's INI does
        // not take over a count beyond the limit.
        write_number(user, name, list.countKey, static_cast<uint32_t>(count));
        for (int i = 0; i < count; ++i) {
            WCHAR key[48], path[MAX_PATH] = {}, moved[MAX_PATH];
            wsprintfW(key, list.format, i);
            if (StgIniReadString(name, key, TEXT(""), path, MAX_PATH, common) == 0 || !readable(path, printer)) continue;
            if (lstrlenW(userDir) + 1 + lstrlenW(PrnPathLeaf(path)) >= MAX_PATH) return 1;
            wsprintfW(moved, TEXT("%s\\%s"), userDir, PrnPathLeaf(path));
            StgIniWriteString(name, key, moved, user);
            PrnCopyIniSection(path, name, moved, name);
            if (list.withConditions) {
                PrnCopyIniSection(path, TEXT("condition"), moved, TEXT("condition"));
                PrnCopyIniSection(path, TEXT("disable"), moved, TEXT("disable"));
            }
            for (const WCHAR* suffix : list.extraKeys) {
                if (suffix == nullptr) continue;
                WCHAR extra[64], value[1024] = {};
                // Built in a separate buffer because the same key takes two suffixes in turn:
                // "PresetList0Name", then "PresetList0Comment".
                wsprintfW(extra, TEXT("%s%s"), key, suffix);
                // A value absent from the common INI is not written, so one the user already has
                // stays.
                if (StgIniReadString(name, extra, TEXT(""), value, 1024, common) != 0)
                    StgIniWriteString(name, extra, value, user);
            }
        }
    }
    return 0;
}

// ---------------------------------------------------------------- the one entry

BOOL PrnPreparePrinterSettings(HANDLE printer, uint32_t mode, const PRINTER_INFO_2W* info) {
    BYTE* fetched = nullptr;
    if (info == nullptr) {
        fetched = StgGetPrinterInfo(printer, 2);
        info = reinterpret_cast<const PRINTER_INFO_2W*>(fetched);
    }
    BOOL result = TRUE;
    // Bit 0 of the mode switches on the first-use and version work for connections. The steps
    // after this block run without it too.
    if (info != nullptr && (mode & 1) != 0 && PrnIsConnectionInfo(info)) {
        WCHAR common[MAX_PATH];
        const WCHAR* section = info->pPrinterName;
        if (section != nullptr && common_ini(common, printer, info) && StgFileExists(common)) {
            const int done = read_number(common, section, TEXT("BatchInstallDone"), 0);
            WCHAR installed[MAX_PATH] = {};
            StgIniReadString(section, TEXT("DrvInstVersion"), TEXT(""), installed, MAX_PATH, common);
            if (done == 0) {
                if (StgIsTerminalServer(printer)) {
                    // On a terminal server only the common section is marked here; each user's own
                    // settings follow in the second half of this method.
                    StgIniWriteString(section, TEXT("BatchInstallDone"), TEXT("1"), common);
                    StgIniWriteString(section, TEXT("DrvInstVersion"), version_text(nullptr), common);
                } else {
                    BOOL ok;
                    {
                        // Lives for the set-up call alone and ends before the stamps are written.
                        PrnSetupScope setup;
                        ok = PrnRunPrinterSetup(printer, nullptr, PRN_SETUP_FIRST_USE);
                    }
                    if (ok) {
                        PrnWriteInstallStamps(printer, 1, PRN_STAMP_COMMON);
                        StgIniWriteString(section, TEXT("DrvInstVersion"), version_text(nullptr), common);
                    }
                    // The order matters: the folder and its files come first, then the set-up for
                    // state 1, then the batch values and lists on top. The first failure stops the
                    // chain.
                    result = ok && PrnPrepareUserSettingsDir(printer) && PrnCheckUserSettingsVersion(printer, 1) &&
                             PrnCopyBatchRestoreToUser(printer, info) == 0;
                }
            } else if (lstrcmpiW(installed, version_text(nullptr)) != 0) {
                // Already installed, but under another version text: files and settings are
                // refreshed without a new set-up run, and the text is then recorded so that the
                // next entry finds it equal.
                DriverContext* ctx = PrnCreateContextWithFlags(printer, CTX_FLAG_AS_ADMIN, CTX_MODE_UI);
                if (ctx != nullptr) {
                    PrnInstallModelFiles(ctx, PRN_INSTALL_MODEL_FILES_REFRESH);
                    PrnInitPrinterSettings(ctx);
                    PrnResetCommonSettingsSecurity(ctx);
                    PrnReleaseContext(ctx, 0);
                }
                StgIniWriteString(section, TEXT("DrvInstVersion"), version_text(nullptr), common);
            }
        }
    }
    if (result && !StgIsTerminalServer(printer)) {
        result = PrnCheckClientDataFolder(printer, info);
    } else if (result) {
        WCHAR profile[MAX_PATH] = {};
        // Without a profile directory the whole per-user part is skipped and the result stays as
        // it is.
        if (PrnGetUserProfileDirectory(profile, MAX_PATH, printer)) {
            uint16_t c = 0;
            if (PrnIsOsAfterNt5()) {
                MutexScope lock;
                if (!PrnCorrectLocalLowSettings(printer, info)) result = FALSE;
            }
            if (result) {
                MutexScope lock;
                c = PrnGetTsCorrectionState(printer, info);
                // The outcome replaces the 2, so below c can be only 0, 1 or 3.
                if (c == 2) c = PrnCorrectTsIniPaths(printer, info);
            }
            uint16_t state = 0;
            // With c at 1 the stamps are not read at all, because the user's path or folder is
            // already known to be unusable.
            if (result && (c == 1 || !PrnGetUserIniState(printer, &state, info))) result = FALSE;
            if (result) {
                // Missing or incomplete lists outweigh the stamps. A user without an INI gives c 3
                // and state 1, is set up in full and then marked; at the next entry c is 0 and the
                // stamps alone decide.
                if (c == 3) state = 1;
                if (state == 1) {
                    result = PrnPrepareUserSettingsDir(printer) && PrnCheckUserSettingsVersion(printer, 1) &&
                             PrnCopyBatchRestoreToUser(printer, info) == 0;
                    // Settings made afresh hold no list left in the common
                    // folder: marked corrected, so that a user without a
                    // preset list is not made afresh at every entry.
                    WCHAR user[MAX_PATH];
                    if (result && c == 3 && info->pPrinterName != nullptr && user_ini(user, printer)) {
                        MutexScope lock;
                        StgIniWriteString(info->pPrinterName, TEXT("TSIniCorrectDone"), TEXT("1"), user);
                    }
                } else if (state != 0) {
                    // States 2 and 3 refresh settings that exist, so the folder is not prepared
                    // again.
                    result = PrnCheckUserSettingsVersion(printer, state) && PrnCopyBatchRestoreToUser(printer, info) == 0;
                }
            }
        }
    }
    if (fetched != nullptr) GlobalFree(fetched);
    return result;
}

// Mode 1 includes the connection work, and the null makes the method fetch and free the printer
// information itself.
BOOL PrnPrepareForEntry(HANDLE printer) { return PrnPreparePrinterSettings(printer, 1, nullptr); }

// ---------------------------------------------------------------- a new name

BOOL PrnHasClientNameData(HANDLE printer) {
    WCHAR name[MAX_PATH + 1] = {};
    DWORD type = 0;
    // The size passed leaves out the last character of the zero-filled buffer, so the text stays
    // terminated even if the stored data carries no null of its own.
    if (!StgReadPrinterData(printer, name, sizeof name - sizeof(WCHAR), TEXT("ClientName"), nullptr, &type)) return FALSE;
    return (type == REG_SZ || type == REG_EXPAND_SZ) && name[0] != 0;
}

BOOL PrnHasClientName(DriverContext* ctx) { return ctx != nullptr && PrnHasClientNameData(ctx->printer); }

// Carries settings keyed by the printer name over to a new name. FALSE also means that there was
// nothing to follow: a client connection, a client name, or a recorded name that is still current.
// The steps work on the common settings, for which the context's mode is changed and later
// restored.
BOOL PrnFollowPrinterRename(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    HANDLE printer = ctx->printer;
    WCHAR name[MAX_PATH] = {};
    if (StgIsClientConnection(ctx) || PrnHasClientName(ctx) || !PrnGetPrinterNameInto(printer, name, MAX_PATH) ||
        PrnIsServerKind17(printer, name))
        return FALSE;
    WCHAR recorded[MAX_PATH + 1] = {};  // the reader fills 522 bytes
    // Compared without regard to case, so a change of case alone is not a new name. With no
    // recorded name the steps below run as well.
    if (PrnReadPrinterNameData(printer, recorded) && lstrcmpiW(recorded, name) == 0) return FALSE;
    const uint32_t mode = ctx->work->mode;
    ctx->work->mode |= CTX_MODE_COMMON_SETTINGS;
    // Emptied together with each change of mode, here and after the mode is restored, so that no
    // path built for the other mode stays in use.
    ctx->work->settingsIniPath[0] = 0;
    PrnCopyPrinterSettingsKeys(ctx, 0, nullptr);
    // Only a known old name has a flags section to carry over; it is copied within the same file
    // from the old name to the new one.
    if (recorded[0] != 0) {
        WCHAR flags[MAX_PATH] = {};
        if (StgBuildCommonSettingsPath(flags, MAX_PATH, FLAGS_INI_NAME, ctx)[0] != 0)
            PrnCopyIniSection(flags, recorded, flags, name);
    }
    PrnApplyModelDefaultRestore(0x10, -1, ctx);
    PrnRepairUserLists(ctx);
    // The printer keeps its paper, unit and language: they are stored for the
    // new name, never derived again from the locale.
    PrnStoreInstallLocaleValues(ctx);
    ctx->work->mode = mode;
    ctx->work->settingsIniPath[0] = 0;
    // The names are recorded only after the stamps succeed. A failure here leaves the old name on
    // record, so the next call sees the difference again and repeats the steps.
    if (!PrnWriteInstallStamps(printer, 1, PRN_STAMP_COMMON_FIRST)) return FALSE;
    PrnWritePrinterNameData(printer);
    PrnWriteDriverNameData(printer);
    return TRUE;
}

// A missing version counts as changed and is also reported through missing, which may be null. A
// null file gives FALSE with missing cleared.
BOOL PrnIsRstVersionMajorChanged(const WCHAR* file, BOOL* missing, DriverContext* ctx) {
    if (missing != nullptr) *missing = FALSE;
    if (file == nullptr) return FALSE;
    const int stored = read_number(file, StgGetLanguageSectionName(ctx), TEXT("RstVersion"), -1);
    if (stored < 0) {
        if (missing != nullptr) *missing = TRUE;
        return TRUE;
    }
    // Dividing by 100 drops the minor part: 312 against 305 compares 3 with 3 and is unchanged,
    // 312 against 402 compares 3 with 4 and is changed.
    return static_cast<uint32_t>(stored) / 100 != model_version(ctx) / 100;
}
