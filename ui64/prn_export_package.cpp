// The settings export package written beside a restore file X: the list
// file "X.lst" and the package folder <configured common dir>\quma\<14-digit
// time><base of X>\ holding the default file "Q<count>1.rsb", one preset
// file "Q<count><d(i)>.rsd" per preset and one quality file
// "Q<next count><d(i)>.rsq" per quality set.
//
// Reads the printer's section of the settings INI (lists, user sizes,
// stamps) and the preset and quality files it names; writes the package
// files and X's "ScenarioInstallData". Removal deletes only the files a
// list file names inside a package folder of the configured common
// directory. No lock of its own.

#include <initializer_list>

#include "option/opt_modules.h"
#include "prn.h"
#include "settings/stg_restore.h"
#include "settings/stg_user_lists.h"

namespace {

// Both the header keys of the package files and X and the entries of the list file go under this
// section, so PrnRemoveSettingsPackage reads it back under the same name.
constexpr WCHAR kHeaderSection[] = TEXT("ScenarioInstallData");
constexpr int kIndexChar = 7;      // the index character of a package file name ("Q" + 6 digits)
constexpr uint32_t kMaxListEntries = 36;  // d(i) stays within 0-9 and A-Z

// Only "\" separates folders here. A path without one is its own leaf, so comparing the result
// with path tells whether there is a folder part at all.
const WCHAR* leaf(const WCHAR* path) {
    const WCHAR* l = path;
    for (const WCHAR* p = path; *p != 0; ++p)
        if (*p == TEXT('\\')) l = p + 1;
    return l;
}
// Takes the offset that leaf() finds and adds it to the writable pointer, which avoids casting
// const away.
WCHAR* mutable_leaf(WCHAR* path) { return path + (leaf(path) - path); }

// Replaces the extension of the path's leaf (after its last ".") with ext.
bool set_extension(WCHAR* path, const WCHAR* ext, DWORD cch) {
    // The dot is searched in the leaf only, so a folder such as "v1.2" keeps its name when the
    // file has no extension.
    WCHAR* l = mutable_leaf(path);
    WCHAR* dot = nullptr;
    for (WCHAR* p = l; *p != 0; ++p)
        if (*p == TEXT('.')) dot = p;
    if (dot == nullptr) dot = l + lstrlenW(l);
    // The finished length is the part before the dot, the dot and ext; it must stay below cch to
    // leave room for the terminator. On false the path is still unchanged.
    if (static_cast<DWORD>(dot - path) + 1 + lstrlenW(ext) >= cch) return false;
    dot[0] = TEXT('.');
    lstrcpyW(dot + 1, ext);
    return true;
}

// Valid for i from 0 to 35: 9 gives "9", 10 gives "A", 35 gives "Z". PrnExportSettingsPackage
// checks the counts against kMaxListEntries before this is used on them.
WCHAR index_char(uint32_t i) { return static_cast<WCHAR>(i < 10 ? TEXT('0') + i : TEXT('A') + (i - 10)); }

// Reads a counter from the printer's section of the settings INI. A missing key counts as 0, and
// so does a negative number, which would otherwise become a huge loop bound.
uint32_t list_count(DriverContext* ctx, const WCHAR* settings, const WCHAR* key) {
    const INT n = static_cast<INT>(StgIniReadInt(StgGetPrinterSectionName(ctx), key, 0, settings));
    return n < 0 ? 0 : static_cast<uint32_t>(n);
}

// A whole section copied; false when it is empty or missing, or the write
// fails. The buffer grows instead of cutting a long section.
bool copy_section(const WCHAR* from, const WCHAR* fromSection, const WCHAR* to, const WCHAR* toSection) {
    // Four characters are enough to tell empty from filled: for a section that does not fit, the
    // call returns the buffer size minus 2, here 2, and it returns 0 only when there is nothing to
    // read.
    WCHAR probe[4] = {};
    if (GetPrivateProfileSectionW(fromSection, probe, 4, from) == 0) return false;
    return PrnCopyIniSection(from, fromSection, to, toSection) != 0;
}

bool write_number(const WCHAR* file, const WCHAR* section, const WCHAR* key, uint32_t value) {
    WCHAR text[16];
    wsprintfW(text, TEXT("%u"), value);
    return StgIniWriteString(section, key, text, file) != 0;
}

}  // namespace

// ---------------------------------------------------------------- names

uint32_t PrnPackageTimeCount(const SYSTEMTIME* t) {
    // Counts seconds in a calendar whose months all have 31 days, so a year has 372. The result is
    // not real elapsed time, but a later second gives a larger number until 32 bits wrap. Example:
    // 2024-03-05 01:02:03 gives 54 * 372 + 2 * 31 + 4 = 20154 days and 1741309323 in all.
    uint32_t v = static_cast<uint32_t>(t->wYear) - 1970u;
    v = v * 372u + (t->wMonth - 1u) * 31u + (t->wDay - 1u);
    v = ((v * 24u + t->wHour) * 60u + t->wMinute) * 60u + t->wSecond;
    return v;
}

// Fills out from the right with the six lowest base-36 digits, padded with "0", plus a terminator,
// so out needs seven characters. The count 1741309323 becomes "SSQAVF".
void PrnFormatBase36Count(uint32_t count, WCHAR* out) {
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int i = 5; i >= 0; --i) {
        out[i] = static_cast<WCHAR>(kDigits[count % 36]);
        count /= 36;
    }
    out[6] = 0;
}

// Adds one to the six base-36 digits in place, carrying to the left: "00009Z" becomes "0000A0",
// and "ZZZZZZ" wraps to "000000". The caller passes the position after the "Q"; nothing beyond the
// six characters is touched.
void PrnNextPackageName(WCHAR* digits) {
    for (int i = 5; i >= 0; --i) {
        // "9" and "A" are not neighbours in the character set, so this step cannot be left to the
        // plain increment below.
        if (digits[i] == TEXT('9')) {
            digits[i] = TEXT('A');
            return;
        }
        if (digits[i] == TEXT('Z')) {
            digits[i] = TEXT('0');
            continue;
        }
        ++digits[i];
        return;
    }
}

// The exact inverse of PrnNextPackageName, borrowing to the left: "0000A0" becomes "00009Z" again.
// PrnWritePackageQualityFiles relies on this to give back the digits it was handed.
void PrnPreviousPackageName(WCHAR* digits) {
    for (int i = 5; i >= 0; --i) {
        if (digits[i] == TEXT('A')) {
            digits[i] = TEXT('9');
            return;
        }
        if (digits[i] == TEXT('0')) {
            digits[i] = TEXT('Z');
            continue;
        }
        --digits[i];
        return;
    }
}

BOOL PrnWritePackageHeader(const WCHAR* file, DriverContext* ctx) {
    // A context without a model of its own takes the template's. When neither has one, or the
    // version slot has no text, DriverVersion is written as an empty value.
    const ModelDescription* md = ctx->model != nullptr ? ctx->model : OptGetContextTemplate()->model;
    const WCHAR* version = md != nullptr ? md->slots[MODEL_SLOT_COMPILED_MODEL_VERSION].text : nullptr;
    StgIniWriteString(kHeaderSection, TEXT("DriverType"), TEXT("QUMA"), file);
    StgIniWriteString(kHeaderSection, TEXT("RstFileOSVersion"), TEXT("1"), file);
    StgIniWriteString(kHeaderSection, TEXT("DriverVersion"), version != nullptr ? version : TEXT(""), file);
    StgIniWriteString(kHeaderSection, TEXT("DrvInst"), OptGetDriverName(ctx), file);
    return TRUE;
}

// Builds the default file's full path in out and creates the folders leading to it. Apart from the
// index character and extension, which the writers below replace, this path is the pattern for
// every file of the package. out must hold MAX_PATH characters.
BOOL PrnMakePackageFileName(const WCHAR* x, WCHAR* out, DriverContext* ctx) {
    if (x == nullptr || out == nullptr || ctx == nullptr) return FALSE;
    // The early returns below leave out empty, and PrnDeletePackageFolder then finds no folder
    // part in it and deletes nothing.
    out[0] = 0;
    WCHAR base[MAX_PATH];
    lstrcpynW(base, leaf(x), MAX_PATH);
    WCHAR* dot = nullptr;
    for (WCHAR* p = base; *p != 0; ++p)
        if (*p == TEXT('.')) dot = p;
    if (dot != nullptr) *dot = 0;
    WCHAR dir[MAX_PATH] = {};
    const DWORD n = StgGetConfiguredSettingsDir(dir, MAX_PATH, ctx);
    if (n == 0 || n >= MAX_PATH) return FALSE;
    // Keeps the whole path within MAX_PATH. Besides dir and base it holds "\quma" (5), "\" (1),
    // the time (14), "\Q" (2), the digits (6) and "1.rsb" (5), 33 characters together; 226 + 33 =
    // 259 leaves one for the terminator. A longer base is cut, while a dir over 226 characters
    // fails.
    const int room = 226 - lstrlenW(dir);
    if (room < 0) return FALSE;
    if (lstrlenW(base) > room) base[room] = 0;
    BOOL ok = PrnCreateCommonSettingsDir(ctx);
    WCHAR folder[MAX_PATH];
    wsprintfW(folder, TEXT("%s\\quma"), dir);
    if (ok) ok = PrnCreateDirectory(folder);
    // Every user may write the common folder: a link laid at the packages'
    // folder is refused before anything is made or written through it.
    if (ok && !StgIsLocalFolderPath(folder)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The time is read once, so the folder's 14 digits and the count in the file names come from
    // the same second.
    SYSTEMTIME now{};
    GetLocalTime(&now);
    WCHAR time[16];
    wsprintfW(time, TEXT("%04d%02d%02d%02d%02d%02d"), now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    lstrcatW(folder, TEXT("\\"));
    lstrcatW(folder, time);
    lstrcatW(folder, base);
    if (ok) ok = PrnCreateDirectory(folder);
    // Checked again for the package folder itself, because PrnCreateDirectory also accepts an
    // entry that already exists.
    if (ok && !StgIsLocalFolderPath(folder)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    WCHAR digits[7];
    PrnFormatBase36Count(PrnPackageTimeCount(&now), digits);
    wsprintfW(out, TEXT("%s\\Q%s1.rsb"), folder, digits);
    return ok;
}

// ---------------------------------------------------------------- files

BOOL PrnWritePackageDefaultFile(const WCHAR* file, const WCHAR* x, DriverContext* ctx) {
    // Writes the default file and, in it, the names of the preset and quality files that are made
    // later. Those names must be formed exactly as PrnWritePackagePresetFiles and
    // PrnWritePackageQualityFiles form them.
    WCHAR settings[MAX_PATH], language[8], printer[MAX_PATH];
    lstrcpynW(settings, OptGetSettingsIniPath(ctx), MAX_PATH);
    lstrcpynW(language, StgGetRsdSectionName(ctx), 8);
    lstrcpynW(printer, StgGetPrinterSectionName(ctx), MAX_PATH);
    const uint32_t presets = list_count(ctx, settings, TEXT("Count"));
    const uint32_t qualities = list_count(ctx, settings, TEXT("QualityCount"));
    // "%sysdir%" + the default file's name with the extension "rsd".
    WCHAR entry[32];
    wsprintfW(entry, TEXT("%%sysdir%%%s"), leaf(file));
    // "%sysdir%" is 8 characters long, so name points at the "Q" and name[kIndexChar] at the index
    // character.
    WCHAR* name = entry + 8;
    set_extension(entry, TEXT("rsd"), 32);
    write_number(file, language, TEXT("NumDeficonfiles"), presets);
    for (uint32_t i = 1; i <= presets; ++i) {
        WCHAR key[32];
        // Keys count from 1 but index characters from 0: with the digits "SSQAVF", Deficonfiles1
        // is "%sysdir%QSSQAVF0.rsd".
        name[kIndexChar] = index_char(i - 1);
        wsprintfW(key, TEXT("Deficonfiles%u"), i);
        StgIniWriteString(language, key, entry, file);
    }
    // Quality files carry the next count, so the digits move on by one before their names are
    // written.
    PrnNextPackageName(name + 1);
    set_extension(entry, TEXT("rsq"), 32);
    write_number(file, language, TEXT("NumDefqualityfiles"), qualities);
    for (uint32_t i = 1; i <= qualities; ++i) {
        WCHAR key[32];
        name[kIndexChar] = index_char(i - 1);
        wsprintfW(key, TEXT("Defqualityfiles%u"), i);
        StgIniWriteString(language, key, entry, file);
    }
    DWORD position = 0;
    StgWriteRestoreHeader(file, nullptr, ctx, language, &position, FALSE);
    StgTransferItemRange(file, RST_EXPORT | RST_CLASS_MODEL_TEXT, ctx, language, 10001, 10434);
    StgTransferItemRange(file, RST_EXPORT | RST_CLASS_MODEL_TEXT, ctx, language, 1453, 1543);
    write_number(file, language, TEXT("FreeSizeCount"), 10);
    for (int i = 0; i < 10; ++i) {
        WCHAR section[48];
        wsprintfW(section, TEXT("FreeSize%d%s"), i, language);
        // All ten user size sections must exist and have content; a single empty one fails the
        // default file and with it the package. The stamp sections below are held to the same
        // rule, up to StampCount.
        if (!copy_section(settings, section, file, section)) return FALSE;
    }
    const uint32_t stamps = list_count(ctx, settings, TEXT("StampCount"));
    write_number(file, language, TEXT("StampCount"), stamps);
    for (uint32_t i = 0; i < stamps; ++i) {
        WCHAR section[48];
        wsprintfW(section, TEXT("Stamp%u%s"), i, language);
        if (!copy_section(settings, section, file, section)) return FALSE;
    }
    PrnWritePackageHeader(file, ctx);
    StgIniWriteString(kHeaderSection, TEXT("DefaultRstName"), x, file);
    (void)printer;
    return TRUE;
}

// Writes one file per preset by changing path in place. Afterwards path names the last preset
// file, or is unchanged when there are no presets; its six digits stay as they were.
BOOL PrnWritePackagePresetFiles(WCHAR* path, DriverContext* ctx) {
    WCHAR settings[MAX_PATH], language[8], printer[MAX_PATH];
    lstrcpynW(settings, OptGetSettingsIniPath(ctx), MAX_PATH);
    lstrcpynW(language, StgGetRsdSectionName(ctx), 8);
    lstrcpynW(printer, StgGetPrinterSectionName(ctx), MAX_PATH);
    const uint32_t presets = list_count(ctx, settings, TEXT("Count"));
    WCHAR* name = mutable_leaf(path);
    for (uint32_t i = 0; i < presets; ++i) {
        name[kIndexChar] = index_char(i);
        if (!set_extension(path, TEXT("rsd"), MAX_PATH)) return FALSE;
        WCHAR key[48], source[MAX_PATH] = {};
        wsprintfW(key, TEXT("PresetList%u"), i);
        StgIniReadString(printer, key, TEXT(""), source, MAX_PATH, settings);
        // In the preset's own file the settings stand under the printer's section name; the
        // package stores them under the language section instead. A list entry without a file, or
        // with an empty section, ends the export.
        if (source[0] == 0 || !copy_section(source, printer, path, language)) return FALSE;
        for (const WCHAR* suffix : {TEXT("Name"), TEXT("Comment")}) {
            WCHAR k[64], value[1024] = {};
            wsprintfW(k, TEXT("%s%s"), key, suffix);
            StgIniReadString(printer, k, TEXT(""), value, 1024, settings);
            // The name and comment come from the settings INI, not from the preset file:
            // "PresetList0Name" becomes "setname" and "PresetList0Comment" becomes "setcomment".
            StgIniWriteString(language, suffix[0] == TEXT('N') ? TEXT("setname") : TEXT("setcomment"), value, path);
        }
        for (const WCHAR* section : {TEXT("condition"), TEXT("disable")}) {
            WCHAR probe[4] = {};
            // These two sections are optional. The probe separates a missing one, which is
            // skipped, from one that exists but cannot be copied, which fails.
            if (GetPrivateProfileSectionW(section, probe, 4, source) != 0 && !copy_section(source, section, path, section))
                return FALSE;
        }
        PrnWritePackageHeader(path, ctx);
    }
    return TRUE;
}

BOOL PrnWritePackageQualityFiles(WCHAR* path, DriverContext* ctx) {
    WCHAR settings[MAX_PATH], language[8], printer[MAX_PATH];
    lstrcpynW(settings, OptGetSettingsIniPath(ctx), MAX_PATH);
    lstrcpynW(language, StgGetRsdSectionName(ctx), 8);
    lstrcpynW(printer, StgGetPrinterSectionName(ctx), MAX_PATH);
    const uint32_t qualities = list_count(ctx, settings, TEXT("QualityCount"));
    WCHAR* name = mutable_leaf(path);
    // Moves path to the quality files' count. Failures below only clear ok instead of returning,
    // so that the step back at the end is reached on every way out.
    PrnNextPackageName(name + 1);
    BOOL ok = TRUE;
    for (uint32_t i = 0; i < qualities && ok; ++i) {
        name[kIndexChar] = index_char(i);
        if (!set_extension(path, TEXT("rsq"), MAX_PATH)) ok = FALSE;
        WCHAR key[48], source[MAX_PATH] = {};
        wsprintfW(key, TEXT("QualityList%u"), i);
        if (ok) StgIniReadString(printer, key, TEXT(""), source, MAX_PATH, settings);
        if (ok && (source[0] == 0 || !copy_section(source, printer, path, language))) ok = FALSE;
        if (ok) {
            WCHAR k[64], value[MAX_PATH + 1] = {};
            wsprintfW(k, TEXT("%sName"), key);
            StgIniReadString(printer, k, TEXT(""), value, MAX_PATH + 1, settings);
            StgIniWriteString(language, TEXT("qualityname"), value, path);
            PrnWritePackageHeader(path, ctx);
        }
    }
    // The caller goes on using path, and PrnWritePackageListFile expects the first count in it.
    // Only the digits are restored; the index character and extension remain those of the last
    // quality file.
    PrnPreviousPackageName(name + 1);
    return ok;
}

// Writes the full paths of all package files to a new list file and returns that file's temporary
// name in path. package must carry the first count; its index character and extension do not
// matter, as they are set anew here on a copy.
BOOL PrnWritePackageListFile(const WCHAR* package, const WCHAR* x, WCHAR* path, DriverContext* ctx) {
    if (path == nullptr) return FALSE;
    path[0] = 0;
    WCHAR settings[MAX_PATH];
    lstrcpynW(settings, OptGetSettingsIniPath(ctx), MAX_PATH);
    const uint32_t presets = list_count(ctx, settings, TEXT("Count"));
    const uint32_t qualities = list_count(ctx, settings, TEXT("QualityCount"));
    WCHAR copy[MAX_PATH];
    lstrcpynW(copy, package, MAX_PATH);
    WCHAR list[MAX_PATH];
    lstrcpynW(list, x, MAX_PATH);
    // The list is written anew under a name of its own; it takes the list's
    // name only once X is saved (PrnPlacePackageList).
    if (!set_extension(list, TEXT("lst"), MAX_PATH) || !StgBeginNewFile(list, path)) return FALSE;
    StgIniWriteString(kHeaderSection, TEXT("VORNEQUMADriverFileList"), TEXT("1"), path);
    WCHAR* name = mutable_leaf(copy);
    name[kIndexChar] = TEXT('1');
    set_extension(copy, TEXT("rsb"), MAX_PATH);
    StgIniWriteString(kHeaderSection, TEXT("DefaultRst"), copy, path);
    set_extension(copy, TEXT("rsd"), MAX_PATH);
    for (uint32_t i = 0; i < presets; ++i) {
        WCHAR key[32];
        name[kIndexChar] = index_char(i);
        wsprintfW(key, TEXT("OtherFiles%u"), i + 1);
        StgIniWriteString(kHeaderSection, key, copy, path);
    }
    set_extension(copy, TEXT("rsq"), MAX_PATH);
    PrnNextPackageName(name + 1);
    for (uint32_t i = 0; i < qualities; ++i) {
        WCHAR key[32];
        name[kIndexChar] = index_char(i);
        // The numbering runs on from the presets without a gap, because removal stops at the first
        // missing key. With 3 presets and 2 quality sets, OtherFiles1 to 3 are ".rsd" files with
        // index 0 to 2, and OtherFiles4 and 5 are ".rsq" files with index 0 and 1.
        wsprintfW(key, TEXT("OtherFiles%u"), presets + i + 1);
        StgIniWriteString(kHeaderSection, key, copy, path);
    }
    PrnWritePackageHeader(path, ctx);
    return TRUE;
}

// Fills the folder that PrnMakePackageFileName made, with path as the shared working name that
// each step alters. The list comes last, so it exists only when all files before it were written.
// After a failure the caller removes the folder.
BOOL PrnExportSettingsPackage(const WCHAR* x, WCHAR* path, WCHAR* list, DriverContext* ctx) {
    // Cleared before the arguments are checked, so the caller can test list[0] after any failure.
    if (list != nullptr) list[0] = 0;
    if (x == nullptr || path == nullptr || list == nullptr || ctx == nullptr || ctx->work == nullptr) return FALSE;
    WCHAR settings[MAX_PATH];
    lstrcpynW(settings, OptGetSettingsIniPath(ctx), MAX_PATH);
    // One index character per file: more than 36 entries would leave 0-9
    // and A-Z (a path separator, names that differ only in case).
    if (list_count(ctx, settings, TEXT("Count")) > kMaxListEntries ||
        list_count(ctx, settings, TEXT("QualityCount")) > kMaxListEntries) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    PrnWritePackageHeader(x, ctx);
    if (!PrnWritePackageDefaultFile(path, x, ctx)) return FALSE;
    if (!PrnWritePackagePresetFiles(path, ctx)) return FALSE;
    if (OptIsAnySettingLocked(ctx)) {
        // The modules get path as the preset step left it, so this has to run before the quality
        // step changes it.
        ModuleEventExportTarget target = {path};
        OptBroadcastModuleEvent(ctx, OPT_EVENT_EXPORT_PRESETS, &target);
    }
    if (!PrnWritePackageQualityFiles(path, ctx)) return FALSE;
    if (OptIsAnySettingLocked(ctx)) {
        ModuleEventExportTarget target = {path};
        OptBroadcastModuleEvent(ctx, OPT_EVENT_EXPORT_QUALITY, &target);
    }
    return PrnWritePackageListFile(path, x, list, ctx);
}

// Ends what PrnWritePackageListFile began: the temporary file is put under X's ".lst" name when
// saved is true and X is given. list is emptied in either case, so the same file is not ended
// twice.
BOOL PrnPlacePackageList(const WCHAR* x, WCHAR* list, BOOL saved) {
    if (list == nullptr || list[0] == 0) return FALSE;
    WCHAR name[MAX_PATH];
    lstrcpynW(name, x != nullptr ? x : TEXT(""), MAX_PATH);
    const BOOL placed = StgEndFileRewrite(set_extension(name, TEXT("lst"), MAX_PATH) ? name : TEXT(""), list,
                                          saved && x != nullptr);
    list[0] = 0;
    return placed;
}

// Saves X together with its package. The result tells only whether X was saved; a failed package
// does not stop or fail the save.
BOOL PrnSaveWithPackage(HANDLE printer, const WCHAR* x, DriverContext* ctx) {
    WCHAR path[MAX_PATH] = {};
    WCHAR list[MAX_PATH] = {};
    // The new list is made beside X's under the settings mutex (which keeps
    // other rewrites from taking it for a killed one's copy) and put in
    // place once X is saved.
    StgLockSettings(ctx);
    bool ok = PrnMakePackageFileName(x, path, ctx) != 0;
    if (ok) {
        StgExportRestoreFile(printer, path, RST_LANGUAGE_EXPORT, ctx);
        ok = PrnExportSettingsPackage(x, path, list, ctx) != 0;
    }
    // Removes what a failed export left behind, before X is written.
    if (!ok) PrnDeletePackageFolder(path);
    const BOOL saved = StgExportRestoreFile(printer, x, 0, ctx);
    // The list takes its place only when both X and the package succeeded, and a failure to place
    // it counts as a failed package.
    if (list[0] != 0) ok = PrnPlacePackageList(x, list, saved && ok) != 0 && ok;
    StgUnlockSettings(ctx);
    // X is new but has no package, so a list from an earlier save would describe the wrong files.
    // When X was not saved, the old list stays with the old X.
    if (saved && !ok) PrnDropPackageList(x);
    return saved;
}

BOOL PrnDropPackageList(const WCHAR* x) {
    if (x == nullptr) return FALSE;
    WCHAR list[MAX_PATH];
    lstrcpynW(list, x, MAX_PATH);
    if (!set_extension(list, TEXT("lst"), MAX_PATH)) return FALSE;
    const DWORD attributes = GetFileAttributesW(list);
    // No list to drop is a success.
    if (attributes == INVALID_FILE_ATTRIBUTES) return TRUE;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FALSE;
    // A link at the list's name goes as a name; what it names is not touched.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        SetFileAttributesW(list, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    return DeleteFileW(list);
}

// ---------------------------------------------------------------- removal

BOOL PrnDeletePackageFolder(const WCHAR* file) {
    // file may be any file path in the folder; only the part before its last "\" is used. A path
    // without a folder part, such as the empty one, is refused below.
    if (file == nullptr) return FALSE;
    WCHAR folder[MAX_PATH];
    lstrcpynW(folder, file, MAX_PATH);
    WCHAR* l = mutable_leaf(folder);
    if (l == folder) return FALSE;
    l[-1] = 0;
    WCHAR pattern[MAX_PATH];
    if (lstrlenW(folder) + 4 >= MAX_PATH) return FALSE;
    wsprintfW(pattern, TEXT("%s\\*.*"), folder);
    if (!StgIsLocalFolderPath(folder)) return FALSE;  // nothing is deleted through a link
    if (!PrnDeleteMatchingFiles(pattern)) return FALSE;
    return RemoveDirectoryW(folder);
}

BOOL PrnRemoveSettingsPackage(const WCHAR* x, DriverContext* ctx) {
    if (x == nullptr || ctx == nullptr) return FALSE;
    WCHAR list[MAX_PATH];
    lstrcpynW(list, x, MAX_PATH);
    // Without a list there is no package to remove, which counts as done.
    if (!set_extension(list, TEXT("lst"), MAX_PATH) || !StgFileExists(list)) return TRUE;
    // Only a package folder of the configured common directory, and only
    // the files the list names inside it.
    WCHAR root[MAX_PATH] = {};
    const DWORD n = StgGetConfiguredSettingsDir(root, MAX_PATH, ctx);
    WCHAR rst[MAX_PATH + 1] = {};
    StgIniReadString(kHeaderSection, TEXT("DefaultRst"), TEXT(""), rst, MAX_PATH + 1, list);
    WCHAR folder[MAX_PATH] = {};
    bool inside = false;
    // The 6 is the length of "\quma\", which is added to root below.
    if (n != 0 && n + 6 < MAX_PATH && rst[0] != 0 && leaf(rst) != rst) {
        // The length passed includes the terminator, so the copy ends just before the last "\".
        lstrcpynW(folder, rst, static_cast<int>(leaf(rst) - rst));
        WCHAR packages[MAX_PATH];
        wsprintfW(packages, TEXT("%s\\quma\\"), root);
        WCHAR canonical[MAX_PATH] = {};
        const DWORD c = GetFullPathNameW(folder, MAX_PATH, canonical, nullptr);
        const int plen = lstrlenW(packages);
        // The folder must begin with the packages' root and be longer than it by more than the 14
        // time digits. For the root "C:\p" the prefix "C:\p\quma\" has 10 characters, so at least
        // 25 are needed. The length is tested first, which keeps the comparison inside the string.
        // Requiring the canonical path to equal the folder refuses "..", which could lead
        // elsewhere.
        inside = c != 0 && c < MAX_PATH && static_cast<int>(c) > plen + 14 &&
                 CompareStringOrdinal(canonical, plen, packages, plen, TRUE) == CSTR_EQUAL &&
                 lstrcmpiW(canonical, folder) == 0;
        for (const WCHAR* p = canonical + plen; inside && *p != 0; ++p)
            if (*p == TEXT('\\')) inside = false;  // the package folder itself, not below it
        const DWORD attributes = inside ? GetFileAttributesW(folder) : INVALID_FILE_ATTRIBUTES;
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) inside = false;
        if (inside && !StgIsLocalFolderPath(folder)) inside = false;  // no link on the way either
    }
    if (inside) {
        const int flen = lstrlenW(folder);
        // Deletes a listed file only if its path is the folder, one "\" and a plain name. The
        // length test comes first so that named[flen] lies within the string. A further separator
        // would lead below the folder, and a ":" would name a stream rather than a file.
        auto remove_named = [&](const WCHAR* named) {
            if (named[0] == 0 || lstrlenW(named) <= flen + 1) return;
            if (CompareStringOrdinal(named, flen, folder, flen, TRUE) != CSTR_EQUAL || named[flen] != TEXT('\\')) return;
            for (const WCHAR* p = named + flen + 1; *p != 0; ++p)
                if (*p == TEXT('\\') || *p == TEXT('/') || *p == TEXT(':')) return;
            // DeleteFileW refuses a read-only file, so the attributes are reset first.
            SetFileAttributesW(named, FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(named);
        };
        remove_named(rst);
        for (int i = 1; i < 65535; ++i) {
            WCHAR key[32], other[MAX_PATH + 1] = {};
            wsprintfW(key, TEXT("OtherFiles%d"), i);
            // The keys are numbered without gaps, so the first missing or empty one ends the list.
            if (StgIniReadString(kHeaderSection, key, TEXT(""), other, MAX_PATH + 1, list) == 0) break;
            remove_named(other);
        }
        RemoveDirectoryW(folder);  // only when nothing else is left in it
    }
    // The list file goes even when its folder was refused above; in that case the files it names
    // are left alone.
    SetFileAttributesW(list, FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(list);
    return TRUE;
}
