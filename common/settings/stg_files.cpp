// File helpers of the settings code: existence, delete, copy, write-time
// comparison, exact reads and writes, keeping a copy of a driver file
// current, and the confinement of file names that settings files hold.
//
// Works on any path it is given; copies read from the printer's driver
// directory and write the target named by the caller. The confinement reads
// attributes and final paths of the directories it allows and of the file.
// Takes no lock.

#include <cstdint>
#include <iterator>

#include "option/option.h"
#include "settings/settings.h"
#include "wcrt.h"
#include "windows.h"

namespace {

// Opens a file that must exist, for reading or for an attribute query.
HANDLE open_existing(const WCHAR* path, DWORD access) {
    if (path == nullptr || path[0] == 0) return INVALID_HANDLE_VALUE;
    return CreateFileW(path, access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool last_write_time(const WCHAR* path, FILETIME* out) {
    HANDLE file = open_existing(path, FILE_READ_ATTRIBUTES);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    bool ok = GetFileInformationByHandle(file, &info) != FALSE;
    CloseHandle(file);
    if (ok) *out = info.ftLastWriteTime;
    return ok;
}

}  // namespace

BOOL StgFileExists(const WCHAR* path) {
    HANDLE file = open_existing(path, GENERIC_READ);
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    CloseHandle(file);
    return TRUE;
}

BOOL StgDeleteFile(const WCHAR* path) {
    if (path == nullptr || !SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL)) return FALSE;
    return DeleteFileW(path);
}

BOOL StgCopyFile(const WCHAR* source, const WCHAR* target, BOOL failIfExists) {
    if (source == nullptr || target == nullptr) return FALSE;
    return CopyFileW(source, target, failIfExists) && SetFileAttributesW(target, FILE_ATTRIBUTE_NORMAL) &&
           SetFileAttributesW(target, FILE_ATTRIBUTE_ARCHIVE);
}

BOOL StgCompareFileWriteTimes(const WCHAR* first, const WCHAR* second, int mode) {
    FILETIME a{};
    FILETIME b{};
    if (!last_write_time(first, &a) || !last_write_time(second, &b)) return FALSE;
    switch (mode) {
        case 0: return CompareFileTime(&a, &b) == 0;
        case 1: return CompareFileTime(&b, &a) >= 0;
        default: return FALSE;
    }
}

int32_t StgReadFileBytes(HANDLE file, void* buffer, DWORD count) {
    if (count > INT32_MAX || (buffer == nullptr && count != 0)) return -1;
    DWORD done = 0;
    if (!ReadFile(file, buffer, count, &done, nullptr) || done != count) return -1;
    return static_cast<int32_t>(count);
}

int32_t StgWriteFileBytes(HANDLE file, const void* buffer, DWORD count) {
    if (count > INT32_MAX || (buffer == nullptr && count != 0)) return -1;
    DWORD done = 0;
    if (!WriteFile(file, buffer, count, &done, nullptr) || done != count) return -1;
    return static_cast<int32_t>(count);
}

BOOL StgSyncFileToSystemDir(const WCHAR* name, const WCHAR* sourceName, int mode, DriverContext* ctx) {
    if (name == nullptr || name[0] == 0) return FALSE;
    WCHAR target[MAX_PATH] = {};
    StgBuildSystemPath(target, MAX_PATH, name);
    if (target[0] == 0 || target[1] != TEXT(':')) return FALSE;  // never hands a relative target back
    return StgSyncFileFromDriverDir(target, sourceName, mode, ctx, 1);
}

BOOL StgSyncFileFromDriverDir(const WCHAR* target, const WCHAR* sourceName, int mode, DriverContext* ctx,
                              int timeMode) {
    if (target == nullptr || target[0] == 0) return FALSE;
    if (target[1] != TEXT(':')) return StgSyncFileToSystemDir(target, sourceName, mode, ctx);

    WCHAR source[MAX_PATH] = {};
    StgBuildDriverPath(source, MAX_PATH, sourceName != nullptr ? sourceName : StgFindLeafName(target),
                       ctx != nullptr ? ctx->printer : nullptr);
    if (source[0] == 0) return FALSE;
    if (lstrcmpiW(source, target) == 0) return TRUE;
    if (!StgFileExists(source)) return FALSE;
    if (mode == 1) return StgFileExists(target) ? TRUE : StgCopyFile(source, target, FALSE);
    if (StgCompareFileWriteTimes(source, target, timeMode)) return FALSE;  // the target is current
    if (StgFileExists(target)) StgDeleteFile(target);
    return StgCopyFile(source, target, FALSE);
}

BOOL StgSyncFile(const WCHAR* target, const WCHAR* sourceName, int mode, DriverContext* ctx) {
    return StgSyncFileFromDriverDir(target, sourceName, mode, ctx, 0);
}

// ---------------------------------------------------------------- confinement

namespace {

bool is_sep(WCHAR c) { return c == TEXT('\\'); }

// The text form the rule accepts: a drive path whose components are plain
// names, "." or "..".
bool is_plain_name(const WCHAR* path) {
    if (!StgIsDrivePath(path)) return false;
    const size_t length = wcsnlen_s(path, MAX_PATH);
    if (length >= MAX_PATH) return false;
    for (size_t i = 2; i < length; ++i) {
        const WCHAR c = path[i];
        if (c < 32 || c == TEXT('/') || c == TEXT(':') || c == TEXT('*') || c == TEXT('?') || c == TEXT('"') || c == TEXT('<') || c == TEXT('>') ||
            c == TEXT('|'))
            return false;
    }
    const WCHAR* component = path + 3;
    for (const WCHAR* p = component;; ++p) {
        if (*p != 0 && !is_sep(*p)) continue;
        const size_t n = static_cast<size_t>(p - component);
        if (n == 0) return false;  // two separators in a row, or one at the end
        const bool dots = (n == 1 && component[0] == TEXT('.')) || (n == 2 && component[0] == TEXT('.') && component[1] == TEXT('.'));
        // Windows drops a final "." or " ": the name would not be the one checked.
        if (!dots && (component[n - 1] == TEXT('.') || component[n - 1] == TEXT(' '))) return false;
        if (*p == 0) break;
        component = p + 1;
    }
    return true;
}

// The full path of a drive path into dst (MAX_PATH), without a final
// separator; false when it is no drive path below a drive's root.
bool full_path(const WCHAR* path, WCHAR* dst) {
    dst[0] = 0;
    const DWORD n = GetFullPathNameW(path, MAX_PATH, dst, nullptr);
    if (n == 0 || n >= MAX_PATH) {
        dst[0] = 0;
        return false;
    }
    DWORD length = n;
    while (length > 3 && is_sep(dst[length - 1])) dst[--length] = 0;
    return StgIsDrivePath(dst) && length > 3;
}

// The final path of what exists at path (links resolved, without the
// "\\?\" prefix) into dst (MAX_PATH); *links receives its number of names
// (0 for a directory). False when it cannot be opened.
bool final_path(const WCHAR* path, WCHAR* dst, DWORD* links) {
    HANDLE h = CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    WCHAR raw[MAX_PATH + 8];
    const DWORD n = GetFinalPathNameByHandleW(h, raw, static_cast<DWORD>(std::size(raw)), FILE_NAME_NORMALIZED);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool haveInfo = GetFileInformationByHandle(h, &info) != FALSE;
    CloseHandle(h);
    if (n == 0 || n >= std::size(raw) || !haveInfo) return false;
    const WCHAR* text = raw;
    if (n >= 4 && raw[0] == TEXT('\\') && raw[1] == TEXT('\\') && raw[2] == TEXT('?') && raw[3] == TEXT('\\')) text += 4;
    if (!StgIsDrivePath(text) || static_cast<DWORD>(lstrlenW(text)) >= MAX_PATH) return false;
    lstrcpyW(dst, text);
    *links = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : info.nNumberOfLinks;
    return true;
}

// full lies strictly below base (both full paths without a final separator).
bool lies_below(const WCHAR* full, const WCHAR* base) {
    const int n = lstrlenW(base);
    return n > 3 && _wcsnicmp(full, base, static_cast<size_t>(n)) == 0 && is_sep(full[n]) && full[n + 1] != 0;
}

// full (a full path) lies below the directory dir without a link on the way
// and resolves below it; a file with a second name passes only when
// secondNames.
bool confined_below(const WCHAR* full, const WCHAR* dir, bool secondNames) {
    if (dir == nullptr || dir[0] == 0 || wcsnlen_s(dir, MAX_PATH) >= MAX_PATH) return false;
    WCHAR named[MAX_PATH];
    lstrcpyW(named, dir);
    for (int n = lstrlenW(named); n > 3 && is_sep(named[n - 1]); --n) named[n - 1] = 0;
    WCHAR base[MAX_PATH];
    if (!is_plain_name(named) || !full_path(named, base) || !lies_below(full, base)) return false;
    // Each component below the directory, as far as it exists: never a
    // reparse point. The deepest one that exists is resolved below.
    WCHAR prefix[MAX_PATH];
    lstrcpyW(prefix, full);
    const int baseLength = lstrlenW(base);
    const int fullLength = lstrlenW(full);
    int existing = baseLength;
    for (int end = baseLength + 1; end <= fullLength; ++end) {
        if (end < fullLength && !is_sep(full[end])) continue;
        prefix[end] = 0;
        const DWORD attributes = GetFileAttributesW(prefix);
        prefix[end] = full[end];
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return false;
            break;
        }
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return false;
        existing = end;
        if (end < fullLength && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
    }
    // Without the directory there is nothing below it to resolve.
    WCHAR finalBase[MAX_PATH];
    DWORD links = 0;
    if (!final_path(base, finalBase, &links)) return GetFileAttributesW(base) == INVALID_FILE_ATTRIBUTES;
    WCHAR deepest[MAX_PATH];
    lstrcpynW(deepest, full, existing + 1);
    WCHAR finalDeepest[MAX_PATH];
    if (!final_path(deepest, finalDeepest, &links)) return false;
    if (links > 1 && !secondNames) return false;
    if (existing == baseLength) return lstrcmpiW(finalDeepest, finalBase) == 0;
    return lies_below(finalDeepest, finalBase) &&
           lstrcmpiW(finalDeepest + lstrlenW(finalBase), deepest + baseLength) == 0;
}

}  // namespace

namespace {

// The confinement below the common and the per-user settings directory
// (and, for reading, driverDir when given).
BOOL confine(const WCHAR* path, DWORD access, WCHAR* canonical, DWORD cch, const WCHAR* common, const WCHAR* user,
             const WCHAR* driverDir) {
    // canonical may be path itself: it is written only once path is done with.
    WCHAR full[MAX_PATH];
    bool allowed = path != nullptr && (access == STG_FILE_READ || access == STG_FILE_WRITE) && is_plain_name(path) &&
                   full_path(path, full);
    if (allowed) {
        allowed = confined_below(full, common, false) || confined_below(full, user, false) ||
                  // The driver directory is read only; the installation owns its files.
                  (access == STG_FILE_READ && driverDir != nullptr && confined_below(full, driverDir, true));
    }
    if (canonical != nullptr && cch != 0) {
        if (allowed && static_cast<DWORD>(lstrlenW(full)) >= cch) allowed = false;
        if (allowed) lstrcpyW(canonical, full);
        else canonical[0] = 0;
    }
    return allowed ? TRUE : FALSE;
}

}  // namespace

BOOL StgConfineSettingsFile(const WCHAR* path, DWORD access, WCHAR* canonical, DWORD cch, DriverContext* ctx) {
    WCHAR common[MAX_PATH] = {};
    WCHAR user[MAX_PATH] = {};
    const bool usable = ctx != nullptr && ctx->work != nullptr;
    if (usable) {
        StgGetCommonSettingsDir(common, MAX_PATH, ctx);
        StgGetUserSettingsDir(user, MAX_PATH, ctx);
    }
    return confine(usable ? path : nullptr, access, canonical, cch, common, user,
                   usable ? OptGetDriverDirectory(ctx) : nullptr);
}

BOOL StgConfineSettingsFileForPrinter(const WCHAR* path, DWORD access, WCHAR* canonical, DWORD cch, HANDLE printer) {
    WCHAR common[MAX_PATH] = {};
    WCHAR user[MAX_PATH] = {};
    const bool usable = printer != nullptr;
    if (usable) {
        StgGetCommonSettingsDirForPrinter(common, MAX_PATH, printer);
        StgGetUserSettingsDirForPrinter(user, MAX_PATH, printer);
    }
    return confine(usable ? path : nullptr, access, canonical, cch, common, user, nullptr);
}

namespace {
StgSettingsFileCheckedHook g_checkedHook = nullptr;

BOOL checked(const WCHAR* path) {
    if (g_checkedHook != nullptr) g_checkedHook(path);
    return TRUE;
}
}  // namespace

void StgSetSettingsFileCheckedHook(StgSettingsFileCheckedHook hook) { g_checkedHook = hook; }

BOOL StgUnlinkSettingsFile(const WCHAR* path) {
    if (path == nullptr || path[0] == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The name is read and written without following a link from here on,
    // so a link laid after this check is never gone through either.
    StgGuardIniFile(path);
    // The attribute query sees a link itself, not what it names.
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return checked(path);  // nothing there to read or write through
    const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!link && !directory) {
        HANDLE h = CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE) return checked(path);  // gone meanwhile, or not ours to open: reads fail alike
        BY_HANDLE_FILE_INFORMATION info{};
        const bool known = GetFileInformationByHandle(h, &info) != FALSE;
        CloseHandle(h);
        link = known && info.nNumberOfLinks > 1;
    }
    if (!link) return checked(path);
    // Only the name goes: a second name's attributes are its other name's too,
    // so they are left as they are.
    if (!(directory ? RemoveDirectoryW(path) : DeleteFileW(path))) return FALSE;
    return checked(path);
}

BOOL StgIsLocalFolderPath(const WCHAR* path) {
    if (path == nullptr || !is_plain_name(path)) return FALSE;
    // No "." or ".." components: the folder is the one the text names.
    WCHAR prefix[MAX_PATH];
    lstrcpyW(prefix, path);
    const int length = lstrlenW(path);
    int start = 3;
    for (int end = 3; end <= length; ++end) {
        if (end < length && !is_sep(path[end])) continue;
        const int n = end - start;
        if ((n == 1 && path[start] == TEXT('.')) || (n == 2 && path[start] == TEXT('.') && path[start + 1] == TEXT('.'))) return FALSE;
        // Each component that exists: a directory, never a reparse point.
        prefix[end] = 0;
        const DWORD attributes = GetFileAttributesW(prefix);
        prefix[end] = path[end];
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0))
            return FALSE;
        start = end + 1;
    }
    return TRUE;
}
