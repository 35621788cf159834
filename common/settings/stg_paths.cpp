// Settings directories and paths: the configured (common) settings directory,
// the per-user settings directory, folders named in printer data, path
// builders under the Windows, system and driver directories, path macros of
// settings values and of the model INI, restore-file names, the section
// names of restore files, the device model name and the locale defaults.
//
// Reads the printer data "_QUMADirectoryClient", the registry value
// HKLM\SOFTWARE\VORNE\QumaDrv "_QUMADirectory", the user's profile
// directory (through UserEnv.dll), the printer's driver information, the
// model INI and the user's locale. Writes only the context's work area and
// qdmLocaleID.

#include <cstring>
#include <initializer_list>

#include "settings/settings.h"
#include "wcrt.h"
#include "windows.h"

#include "model/model.h"
#include "option/option.h"

namespace {

// This leaf is appended to the system drive root, the profile directory and a plain printer-data
// folder. A folder named by the registry is used as it stands, without it.
const WCHAR kLeaf[] = TEXT("_quma");
const WCHAR kClientFolderValue[] = TEXT("_QUMADirectoryClient");
const WCHAR kRegistryValue[] = TEXT("_QUMADirectory");

// Matches a prefix only, so "%windir%\inf" matches "%windir%" and the caller takes the rest at s
// plus the prefix length.
bool starts_with_no_case(const WCHAR* s, const WCHAR* prefix) {
    int n = lstrlenW(prefix);
    return lstrlenW(s) >= n && _wcsnicmp(s, prefix, static_cast<size_t>(n)) == 0;
}

// Copies src into dst when it fits (with its terminator); answers its length or 0.
DWORD put(WCHAR* dst, DWORD size, const WCHAR* src) {
    DWORD len = static_cast<DWORD>(lstrlenW(src));
    // A length equal to size is refused because the terminator needs a place: "C:\_quma" has 8
    // characters and needs a size of 9. On refusal dst keeps its old content, so callers must test
    // the result for 0.
    if (dst == nullptr || len == 0 || len >= size) return 0;
    lstrcpyW(dst, src);
    return len;
}

// The innermost open creation on this thread, or null. Outer ones are reached through previous_,
// which makes the scopes a stack.
thread_local StgCreationScope* t_creation = nullptr;

// The registry's settings folder into dir (MAX_PATH characters, zeroed
// first), from the creation's answer when one is open.
BOOL read_registry_folder(WCHAR* dir, DWORD* type) {
    // One character less than the buffer holds, so a value that fills cb without its own
    // terminator still ends in the zero the caller put there.
    const DWORD cb = (MAX_PATH - 1) * sizeof(WCHAR);
    StgCreationScope* scope = t_creation;
    if (scope == nullptr) return StgReadDriverRegistryValue(kRegistryValue, dir, cb, nullptr, type);
    // The flag is set whether or not the value was found, so a failed read is remembered too and
    // is not repeated until StgForgetCreationAnswers clears the flag.
    if (!scope->folderRead) {
        scope->folderFound = StgReadDriverRegistryValue(kRegistryValue, scope->folder, cb, nullptr, &scope->folderType);
        scope->folderRead = true;
    }
    // Copies the scope's whole array, not just the text, so dir must be at least as large as that
    // array.
    std::memcpy(dir, scope->folder, sizeof scope->folder);
    *type = scope->folderType;
    return scope->folderFound;
}

// Depth of configured-directory lookups on this thread: a printer-data folder
// of "%USERPROFILE%" may fall back to the configured directory, which must
// then not consult the printer data again.
thread_local int t_configuredDepth = 0;

// Tries three sources in order and answers the length written or 0. Once a source yields a folder
// the choice is final: if that folder does not fit the buffer, the answer is 0 and no later source
// is tried.
DWORD configured_dir(WCHAR* buffer, DWORD size, HANDLE printer, bool clientConnection) {
    WCHAR dir[MAX_PATH] = {};
    // (a) A client connection's folder from the printer data.
    if (clientConnection && t_configuredDepth == 0) {
        // The path back here runs from StgGetFolderFromPrinterData through
        // StgGetUserSettingsDirForPrinter and StgGetUserProfileDir to the configured directory.
        // With the depth at 1 the inner call skips this step and goes on to the registry, which
        // ends the recursion.
        ++t_configuredDepth;
        int found = StgGetFolderFromPrinterData(printer, kClientFolderValue, dir, MAX_PATH);
        --t_configuredDepth;
        // Both 0 (no usable value) and -1 (no user folder) lead on to the registry.
        if (found == 1) return put(buffer, size, dir);
        dir[0] = 0;
    }
    // (b) The folder the registry names.
    DWORD type = 0;
    if (read_registry_folder(dir, &type) && (type == REG_SZ || type == REG_EXPAND_SZ) && dir[0] != 0)
        return put(buffer, size, dir);
    // The registry read may have left text of another type in dir, so it is emptied before the
    // fallback is built.
    dir[0] = 0;
    // (c) The system drive root and "_quma".
    WCHAR sys[MAX_PATH] = {};
    if (GetSystemDirectoryW(sys, MAX_PATH) < 3) return 0;
    // The count of 4 includes the terminator, so three characters are kept: "C:\Windows\system32"
    // becomes "C:\" and then "C:\_quma". The check above for fewer than 3 characters makes sure a
    // root is there to copy.
    lstrcpynW(dir, sys, 4);
    lstrcatW(dir, kLeaf);
    return put(buffer, size, dir);
}

// The user's profile directory through UserEnv.dll, with the thread's token
// or else the process token.
bool profile_dir(WCHAR* buffer, DWORD size) {
    // The library is loaded for this one call and released below on each path after a successful
    // load, so fn must not be kept beyond FreeLibrary.
    HMODULE userenv = LoadLibraryW(TEXT("UserEnv.dll"));
    if (userenv == nullptr) return false;
    typedef BOOL (*GetProfileDir)(HANDLE, LPWSTR, LPDWORD);
    auto fn = reinterpret_cast<GetProfileDir>(reinterpret_cast<void*>(GetProcAddress(userenv, "GetUserProfileDirectoryW")));
    bool ok = false;
    if (fn != nullptr) {
        HANDLE token = nullptr;
        // The thread's token comes first so that an impersonating thread gets the impersonated
        // user's profile. TRUE makes the access check use the process's own security context,
        // since the impersonated user may not be allowed to open the token.
        BOOL haveToken = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token);
        // Only a thread without a token falls back to the process. After any other error the
        // lookup fails, rather than answering with the profile of a different account.
        if (!haveToken && GetLastError() == ERROR_NO_TOKEN)
            haveToken = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
        if (haveToken) {
            DWORD cch = size;
            ok = fn(token, buffer, &cch) != FALSE && buffer[0] != 0;
            CloseHandle(token);
        }
    }
    FreeLibrary(userenv);
    return ok;
}

DWORD user_dir_from_profile(WCHAR* buffer, DWORD size, HANDLE printer) {
    WCHAR dir[MAX_PATH] = {};
    if (!StgGetUserProfileDir(dir, MAX_PATH, printer)) return 0;
    // Counts the "\" and the leaf before anything is appended. A profile path of 253 characters
    // gives 253 + 1 + 5 = 259 and just fits with its terminator; one of 254 is refused.
    if (lstrlenW(dir) + 1 + lstrlenW(kLeaf) >= MAX_PATH) return 0;
    lstrcatW(dir, TEXT("\\"));
    lstrcatW(dir, kLeaf);
    return put(buffer, size, dir);
}

}  // namespace

// Opening a scope pushes it on this thread's stack. Scopes must end on the same thread and in
// reverse order, because the destructor simply puts back the one that was current before.
StgCreationScope::StgCreationScope() : previous_(t_creation) { t_creation = this; }

StgCreationScope::~StgCreationScope() { t_creation = previous_; }

StgCreationScope* StgCreationScope::Current() { return t_creation; }

// Clears each open scope of this thread, not just the innermost, because an outer scope becomes
// current again when the inner one ends and would otherwise still give its old answer. Scopes of
// other threads are not reached.
void StgForgetCreationAnswers() {
    for (StgCreationScope* scope = t_creation; scope != nullptr; scope = scope->previous_) {
        scope->folderRead = false;
        scope->driverDirRead = false;
    }
}

// Passes on the Windows result unchanged: for a buffer that is too small this is the size needed,
// not 0 as with the other directory functions here.
DWORD StgGetSystemDirectory(WCHAR* buffer, DWORD size, const DriverContext* ctx) {
    (void)ctx;
    return GetSystemDirectoryW(buffer, size);
}

DWORD StgGetConfiguredSettingsDir(WCHAR* buffer, DWORD size, DriverContext* ctx) {
    if (ctx == nullptr) return 0;
    return configured_dir(buffer, size, ctx->printer, StgIsClientConnection(ctx) != FALSE);
}

DWORD StgGetConfiguredSettingsDirForPrinter(WCHAR* buffer, DWORD size, HANDLE printer) {
    return configured_dir(buffer, size, printer, StgIsClientConnectionForPrinter(printer) != FALSE);
}

// For callers that already know whether the printer is a client connection; the two functions
// above work it out from the context or the printer handle.
DWORD StgGetConfiguredSettingsDirAs(WCHAR* buffer, DWORD size, HANDLE printer, BOOL clientConnection) {
    return configured_dir(buffer, size, printer, clientConnection != FALSE);
}

DWORD StgGetCommonSettingsDir(WCHAR* buffer, DWORD size, DriverContext* ctx) {
    return StgGetConfiguredSettingsDir(buffer, size, ctx);
}

DWORD StgGetCommonSettingsDirForPrinter(WCHAR* buffer, DWORD size, HANDLE printer) {
    return StgGetConfiguredSettingsDirForPrinter(buffer, size, printer);
}

DWORD StgGetUserSettingsDir(WCHAR* buffer, DWORD size, DriverContext* ctx) {
    if (ctx == nullptr) return 0;
    // (a) The folder of a settings INI path already held as a drive path.
    const WCHAR* held = ctx->work != nullptr ? ctx->work->settingsIniPath : TEXT("");
    // Only a path with a drive letter counts; an empty, relative or "\\server" path goes on to the
    // profile directory.
    if (held[0] != 0 && held[1] == TEXT(':')) {
        WCHAR dir[MAX_PATH];
        lstrcpynW(dir, held, MAX_PATH);
        int cut = lstrlenW(dir);
        while (cut > 0 && dir[cut - 1] != TEXT('\\')) --cut;
        // cut is the index just past the last "\". For "D:\_quma\a.ini" it is 9, so the "\" at
        // index 8 becomes the terminator and "D:\_quma" is left. A path without any "\" gives 0
        // and falls through to the profile.
        if (cut > 1) {
            dir[cut - 1] = 0;
            return put(buffer, size, dir);
        }
    }
    // (b) The profile directory and "_quma".
    return user_dir_from_profile(buffer, size, ctx->printer);
}

DWORD StgGetUserSettingsDirForPrinter(WCHAR* buffer, DWORD size, HANDLE printer) {
    return user_dir_from_profile(buffer, size, printer);
}

BOOL StgGetUserProfileDir(WCHAR* buffer, DWORD size, HANDLE printer) {
    return StgGetUserProfileDirEx(buffer, size, printer, FALSE);
}

// With noFallback the answer is the real profile or FALSE. Otherwise the configured directory
// takes its place, and user_dir_from_profile then appends its leaf to that: "C:\_quma" leads to
// "C:\_quma\_quma".
BOOL StgGetUserProfileDirEx(WCHAR* buffer, DWORD size, HANDLE printer, BOOL noFallback) {
    if (buffer == nullptr || size == 0) return FALSE;
    buffer[0] = 0;
    if (profile_dir(buffer, size)) return TRUE;
    if (noFallback) return FALSE;
    // The configured settings directory stands in for the profile.
    return StgGetConfiguredSettingsDirForPrinter(buffer, size, printer) != 0;
}

// Answers 1 for a usable folder, 0 when the value is missing or rejected, and -1 when it asks for
// the user's folder and none can be found. A null or too short buffer is left untouched and the
// answer is still 1, so callers pass MAX_PATH characters when they need the text.
int StgGetFolderFromPrinterData(HANDLE printer, const WCHAR* valueName, WCHAR* buffer, DWORD size) {
    WCHAR value[MAX_PATH] = {};
    DWORD type = 0;
    DWORD needed = 0;
    // The last character is held back from the call because printer data need not end in a
    // terminator.
    DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(valueName), &type, reinterpret_cast<LPBYTE>(value),
                               sizeof value - sizeof(WCHAR), &needed);
    value[MAX_PATH - 1] = 0;
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || value[0] == 0) return 0;

    WCHAR folder[MAX_PATH] = {};
    bool perUser = false;
    static const WCHAR kSystemRoot[] = TEXT("%SYSTEMROOT%");
    static const WCHAR kUserProfile[] = TEXT("%USERPROFILE%");
    if (starts_with_no_case(value, kSystemRoot)) {
        // The macro is replaced by what Windows reports, not by the environment variable, so the
        // process's environment has no influence: "%SYSTEMROOT%\x" gives "C:\Windows\x" on a usual
        // installation.
        UINT n = GetWindowsDirectoryW(folder, MAX_PATH);
        const WCHAR* rest = value + lstrlenW(kSystemRoot);
        if (n == 0 || n + lstrlenW(rest) >= MAX_PATH) return 0;
        lstrcatW(folder, rest);
    } else if (starts_with_no_case(value, kUserProfile)) {
        // The value acts only as a switch here: the result is the whole user settings folder with
        // its leaf, and any text after the macro has no effect.
        if (StgGetUserSettingsDirForPrinter(folder, MAX_PATH, printer) == 0) return -1;
        perUser = true;
    } else {
        lstrcpyW(folder, value);
    }
    int len = lstrlenW(folder);
    // Keeps room for what is appended later. A plain folder may have at most 212 characters (212 +
    // 47 = 259) and a per-user one 171 (171 + 88 = 259). The "\" and leaf added below also rely on
    // this check, as they make none of their own.
    if (len + 47 + (perUser ? 41 : 0) >= MAX_PATH) return 0;
    if (!perUser) {
        // A print server names this folder: only a plain local folder is used.
        WCHAR named[MAX_PATH];
        lstrcpyW(named, folder);
        // Drops a trailing "\" for the check, so "D:\x\" is tested as "D:\x". A root such as "D:\"
        // has length 3 and keeps it, since "D:" alone would mean the drive's current directory.
        if (len > 3 && named[len - 1] == TEXT('\\')) named[len - 1] = 0;
        if (!StgIsLocalFolderPath(named)) return 0;
        // A folder written with its trailing "\" is looked for by its entries
        // (a search for "X\" itself never finds anything).
        WCHAR probe[MAX_PATH + 1];
        lstrcpyW(probe, folder);
        if (folder[len - 1] == TEXT('\\')) lstrcatW(probe, TEXT("*"));
        WIN32_FIND_DATAW found;
        HANDLE h = FindFirstFileW(probe, &found);
        if (h == INVALID_HANDLE_VALUE) return 0;
        FindClose(h);
        // The existence test above was for the named folder only; the leaf below it may still be
        // missing when 1 is answered.
        if (folder[len - 1] != TEXT('\\')) lstrcatW(folder, TEXT("\\"));
        lstrcatW(folder, kLeaf);
    }
    if (static_cast<DWORD>(lstrlenW(folder)) < size && buffer != nullptr) lstrcpyW(buffer, folder);
    return 1;
}

// ---------------------------------------------------------------- path builders

namespace {

// dst := a + b + c when it fits `size` with its terminator, else "". Answers dst.
WCHAR* join(WCHAR* dst, DWORD size, const WCHAR* a, const WCHAR* b, const WCHAR* c) {
    if (a == nullptr) a = TEXT("");
    if (b == nullptr) b = TEXT("");
    if (c == nullptr) c = TEXT("");
    const DWORD la = static_cast<DWORD>(lstrlenW(a));
    const DWORD lb = static_cast<DWORD>(lstrlenW(b));
    const DWORD lc = static_cast<DWORD>(lstrlenW(c));
    // The sum is taken in 64 bits so that it cannot wrap. Equality fails because of the
    // terminator: "C:\Windows", "\" and "a.ini" are 10 + 1 + 5 = 16 characters and need a size of
    // 17.
    if (static_cast<uint64_t>(la) + lb + lc >= size) {
        dst[0] = 0;
        return dst;
    }
    WCHAR* at = dst;
    for (const WCHAR* part : {a, b, c}) {
        // Parts may not overlap dst: callers build into their own buffers.
        for (const WCHAR* p = part; *p != 0; ++p) *at++ = *p;
    }
    *at = 0;
    return dst;
}

bool usable(const WCHAR* dst, DWORD size) { return dst != nullptr && size != 0; }

// The Windows or system directory into a MAX_PATH buffer; false when unavailable.
bool windows_dir(WCHAR* dir) {
    // For a buffer that is too small Windows answers the size needed, so a result of MAX_PATH or
    // more means that dir holds no usable text.
    UINT n = GetWindowsDirectoryW(dir, MAX_PATH);
    return n != 0 && n < MAX_PATH;
}
bool system_dir(WCHAR* dir) {
    UINT n = GetSystemDirectoryW(dir, MAX_PATH);
    return n != 0 && n < MAX_PATH;
}

// The folder of the printer's driver file with its trailing "\", into a
// MAX_PATH buffer; false when the driver information cannot be read.
bool driver_dir(HANDLE printer, WCHAR* dir) {
    dir[0] = 0;
    auto* info = reinterpret_cast<DRIVER_INFO_3W*>(StgGetPrinterDriverInfo(printer, 3));
    if (info == nullptr) return false;
    bool ok = false;
    if (info->pDriverPath != nullptr) {
        int cut = lstrlenW(info->pDriverPath);
        while (cut > 0 && info->pDriverPath[cut - 1] != TEXT('\\')) --cut;
        if (cut > 0 && cut < static_cast<int>(MAX_PATH)) {
            // The count includes the terminator, so exactly cut characters are copied, the last
            // being the "\". "C:\d\x.dll" has cut 5 and gives "C:\d\". Callers therefore append a
            // name without a separator.
            lstrcpynW(dir, info->pDriverPath, cut + 1);
            ok = true;
        }
    }
    GlobalFree(info);
    return ok;
}

// Copies a built path back into the caller's buffer; answers whether it is
// not empty (an empty or unfitting result empties the buffer).
BOOL put_back(WCHAR* path, DWORD size, const WCHAR* built) {
    if (built[0] == 0 || static_cast<DWORD>(lstrlenW(built)) >= size) {
        path[0] = 0;
        return FALSE;
    }
    lstrcpyW(path, built);
    return TRUE;
}

// The text fits its buffer: a terminator lies inside the first size characters.
bool terminated(const WCHAR* text, DWORD size) { return wcsnlen_s(text, size) < size; }

}  // namespace

WCHAR* StgBuildWindowsPath(WCHAR* dst, DWORD size, const WCHAR* name) {
    if (!usable(dst, size)) return dst;
    WCHAR dir[MAX_PATH];
    if (!windows_dir(dir)) {
        dst[0] = 0;
        return dst;
    }
    return join(dst, size, dir, TEXT("\\"), name);
}

WCHAR* StgBuildSystemPath(WCHAR* dst, DWORD size, const WCHAR* name) {
    if (!usable(dst, size)) return dst;
    WCHAR dir[MAX_PATH];
    if (!system_dir(dir)) {
        dst[0] = 0;
        return dst;
    }
    return join(dst, size, dir, TEXT("\\"), name);
}

WCHAR* StgBuildCommonSettingsPath(WCHAR* dst, DWORD size, const WCHAR* name, DriverContext* ctx) {
    if (!usable(dst, size)) return dst;
    WCHAR dir[MAX_PATH] = {};
    if (StgGetCommonSettingsDir(dir, MAX_PATH, ctx) == 0) {
        dst[0] = 0;
        return dst;
    }
    return join(dst, size, dir, TEXT("\\"), name);
}

WCHAR* StgBuildDriverPath(WCHAR* dst, DWORD size, const WCHAR* name, HANDLE printer) {
    if (!usable(dst, size)) return dst;
    WCHAR dir[MAX_PATH];
    // Unlike the builders above, this failure leaves dst as it was. A caller that does not check
    // must empty dst beforehand.
    if (!driver_dir(printer, dir)) return dst;
    return join(dst, size, dir, name, nullptr);
}

// Replaces the leading "..\" groups by climbing from the system directory. With
// "C:\Windows\system32", "..\fonts\a" gives "C:\Windows\fonts\a" and "..\..\x" gives "C:\x". Three
// groups find no third "\" and leave dst empty, as does a text without any group.
WCHAR* StgBuildSystemAncestorPath(WCHAR* dst, DWORD size, const WCHAR* relative) {
    if (!usable(dst, size)) return dst;
    dst[0] = 0;
    if (relative == nullptr) return dst;
    int groups = 0;
    const WCHAR* rest = relative;
    while (_wcsnicmp(rest, TEXT("..\\"), 3) == 0) {
        ++groups;
        rest += 3;
    }
    WCHAR dir[MAX_PATH];
    if (groups == 0 || !system_dir(dir)) return dst;
    int met = 0;
    for (int i = lstrlenW(dir) - 1; i >= 0; --i) {
        // The count goes up only at a "\", because the first test ends the condition for other
        // characters.
        if (dir[i] != TEXT('\\') || ++met < groups) continue;
        dir[i + 1] = 0;  // keep the "\" that completes the count
        return join(dst, size, dir, rest, nullptr);
    }
    return dst;
}

WCHAR* StgBuildSystemRootPath(WCHAR* dst, DWORD size, const WCHAR* rest) { return StgBuildWindowsPath(dst, size, rest); }

WCHAR* StgBuildSystemDrivePath(WCHAR* dst, DWORD size, const WCHAR* rest) {
    if (!usable(dst, size)) return dst;
    dst[0] = 0;
    if (rest == nullptr) rest = TEXT("");
    WCHAR dir[MAX_PATH];
    // The 4 stands for "X:\" and the terminator. A system directory that is not on a drive letter
    // leaves dst empty, since it has no drive root to take.
    if (size < static_cast<DWORD>(lstrlenW(rest)) + 4 || !system_dir(dir) || dir[0] == 0 || dir[1] != TEXT(':') ||
        dir[2] != TEXT('\\'))
        return dst;
    dir[3] = 0;
    return join(dst, size, dir, rest, nullptr);
}

// ---------------------------------------------------------------- path macros

BOOL StgExpandPathMacros(WCHAR* path, DWORD size, int mode, DriverContext* ctx) {
    // The early refusals from here on, and a missing driver directory in mode 1, leave the text
    // unchanged. A failure in put_back empties it, so after FALSE the caller cannot count on
    // either.
    if (path == nullptr || size == 0 || !terminated(path, size) || path[0] == 0) return FALSE;
    if (path[1] == TEXT(':')) return TRUE;
    if (lstrlenW(path) >= static_cast<int>(MAX_PATH)) return FALSE;

    static const WCHAR kWindir[] = TEXT("%windir%");
    static const WCHAR kSysdir[] = TEXT("%sysdir%");
    HANDLE printer = ctx != nullptr ? ctx->printer : nullptr;
    WCHAR built[MAX_PATH] = {};
    WCHAR dir[MAX_PATH] = {};
    // In mode 1 the driver directory takes relative names; without it the
    // expansion fails and the text stays as it was.
    auto under_driver_dir = [&](const WCHAR* rest) {
        if (!driver_dir(printer, dir)) return false;
        join(built, MAX_PATH, dir, rest, nullptr);
        return true;
    };
    auto under_system_dir = [&](const WCHAR* rest) { StgBuildSystemPath(built, MAX_PATH, rest); };

    // Mode 1 redirects the macros: "%windir%" means the driver's folder and "%sysdir%" the common
    // settings folder, while ".\" and bare names go under the driver's folder. In other modes they
    // mean the Windows and system directories, with relative names under the latter. "..\" climbs
    // from the system directory in both.
    if (starts_with_no_case(path, kWindir)) {
        const WCHAR* rest = path + lstrlenW(kWindir);
        if (mode == 1) {
            if (!under_driver_dir(rest)) return FALSE;
        } else {
            StgBuildWindowsPath(built, MAX_PATH, rest);
        }
    } else if (starts_with_no_case(path, kSysdir)) {
        const WCHAR* rest = path + lstrlenW(kSysdir);
        if (mode == 1)
            StgBuildCommonSettingsPath(built, MAX_PATH, rest, ctx);
        else
            under_system_dir(rest);
    } else if (_wcsnicmp(path, TEXT("..\\"), 3) == 0) {
        StgBuildSystemAncestorPath(built, MAX_PATH, path);
    } else if (path[0] == TEXT('.') && path[1] == TEXT('\\')) {
        if (mode == 1) {
            if (!under_driver_dir(path + 2)) return FALSE;
        } else {
            under_system_dir(path + 2);
        }
    } else if (mode == 1) {
        if (!under_driver_dir(path)) return FALSE;
    } else {
        under_system_dir(path);
    }
    // The result is built apart and copied back only now, because rest points into path and would
    // be overwritten during the build.
    return put_back(path, size, built);
}

BOOL StgExpandRestoreFilePath(WCHAR* path, DWORD size, DriverContext* ctx) {
    // The extension is tested after the expansion, so path already holds the expanded text when
    // only that test fails.
    return StgExpandPathMacros(path, size, 1, ctx) && StgHasShortExtension(path);
}

BOOL StgExpandSystemPathMacros(WCHAR* path, DWORD size, DriverContext* ctx) {
    (void)ctx;
    if (path == nullptr || size == 0 || !terminated(path, size) || path[0] == 0) return FALSE;
    if (path[1] == TEXT(':')) return TRUE;
    if (lstrlenW(path) >= static_cast<int>(MAX_PATH)) return FALSE;
    static const WCHAR kSystemDrive[] = TEXT("%SYSTEMDRIVE%");
    static const WCHAR kSystemRoot[] = TEXT("%SYSTEMROOT%");
    WCHAR built[MAX_PATH] = {};
    // Only these two macros are accepted. A relative name is refused and left unchanged, whereas
    // StgExpandPathMacros would place it under a directory.
    if (starts_with_no_case(path, kSystemDrive))
        StgBuildSystemDrivePath(built, MAX_PATH, path + lstrlenW(kSystemDrive));
    else if (starts_with_no_case(path, kSystemRoot))
        StgBuildWindowsPath(built, MAX_PATH, path + lstrlenW(kSystemRoot));
    else
        return FALSE;
    return put_back(path, size, built);
}

// ---------------------------------------------------------------- file names

BOOL StgIsFullPath(const WCHAR* path) {
    if (path == nullptr || path[0] == 0) return FALSE;
    if (path[1] == TEXT(':') && path[2] == TEXT('\\')) return TRUE;
    return path[0] == TEXT('\\') && path[1] == TEXT('\\');
}

// Stricter than its neighbours: StgIsFullPath also accepts "\\server" paths, and StgHasDriveLetter
// accepts "C:x" and any first character. The tests run left to right and stop at a mismatch, so
// nothing past the terminator is read.
BOOL StgIsDrivePath(const WCHAR* path) {
    if (path == nullptr) return FALSE;
    const WCHAR c = path[0];
    const bool letter = (c >= TEXT('A') && c <= TEXT('Z')) || (c >= TEXT('a') && c <= TEXT('z'));
    return letter && path[1] == TEXT(':') && path[2] == TEXT('\\');
}

BOOL StgHasDriveLetter(const WCHAR* path) { return path != nullptr && path[0] != 0 && path[1] == TEXT(':'); }

// The result points into path and lives as long as it does. A path ending in "\" gives an empty
// leaf, not null, and "/" does not count as a separator.
const WCHAR* StgFindLeafName(const WCHAR* path) {
    if (path == nullptr) return nullptr;
    const WCHAR* leaf = path;
    for (const WCHAR* p = path; *p != 0; ++p)
        if (*p == TEXT('\\')) leaf = p + 1;
    return leaf;
}

const WCHAR* StgFindExtension(const WCHAR* path, DWORD* outLength) {
    if (outLength != nullptr) *outLength = 0;
    const WCHAR* leaf = StgFindLeafName(path);
    if (leaf == nullptr) return nullptr;
    const WCHAR* dot = nullptr;
    for (const WCHAR* p = leaf; *p != 0; ++p)
        if (*p == TEXT('.')) dot = p;
    // Without a "." the answer is the leaf itself with length 0. A name ending in "." also has
    // length 0 but points to the terminator, so only comparing with the leaf tells the two apart,
    // as StgReplaceExtension does.
    if (dot == nullptr) return leaf;
    if (outLength != nullptr) *outLength = static_cast<DWORD>(lstrlenW(dot + 1));
    return dot + 1;
}

// Stops at the first ".", while StgFindExtension looks for the last: "a.b.rsd" has a base length
// of 1 and the extension "rsd".
const WCHAR* StgGetBaseNameLength(const WCHAR* path, DWORD* outLength) {
    if (outLength != nullptr) *outLength = 0;
    const WCHAR* leaf = StgFindLeafName(path);
    if (leaf == nullptr) return nullptr;
    DWORD n = 0;
    while (leaf[n] != 0 && leaf[n] != TEXT('.')) ++n;
    if (outLength != nullptr) *outLength = n;
    return leaf;
}

BOOL StgHasShortExtension(const WCHAR* path) {
    DWORD base = 0;
    DWORD ext = 0;
    if (StgGetBaseNameLength(path, &base) == nullptr) return FALSE;
    StgFindExtension(path, &ext);  // 0 for a leaf without "."
    // So "a.rsd" passes, while ".rsd" (base length 0), "a." (extension length 0) and "a.html"
    // (extension length 4) do not.
    return base >= 1 && ext >= 1 && ext <= 3;
}

BOOL StgReplaceExtension(WCHAR* dst, const WCHAR* src, const WCHAR* ext, DWORD size) {
    if (!usable(dst, size)) return FALSE;
    if (src == nullptr || src[0] == 0) {
        dst[0] = 0;
        return FALSE;
    }
    if (ext == nullptr) ext = TEXT("");
    const WCHAR* leaf = StgFindLeafName(src);
    DWORD extLength = 0;
    const WCHAR* oldExt = StgFindExtension(src, &extLength);
    // With a "." the text up to it stays; without one the leaf goes too.
    const bool hasDot = oldExt != leaf;
    // The kept part includes the ".": for "C:\d\a.rsr" and "rsd" it is 7 characters, 10 in total,
    // so size must be at least 11. Without a ".", "C:\d\a" keeps 5 and becomes "C:\d\rsd".
    const size_t keep = hasDot ? static_cast<size_t>(oldExt - src) : static_cast<size_t>(leaf - src);
    const size_t total = keep + static_cast<size_t>(lstrlenW(ext));
    if (total >= size) {
        dst[0] = 0;
        return FALSE;
    }
    WCHAR tail[MAX_PATH];
    if (lstrlenW(ext) >= static_cast<int>(MAX_PATH)) {
        dst[0] = 0;
        return FALSE;
    }
    lstrcpyW(tail, ext);  // ext may lie inside dst
    // dst and src may be the same buffer or overlap, hence memmove. No terminator is moved here;
    // the copy of tail below supplies it.
    if (dst != src) std::memmove(dst, src, keep * sizeof(WCHAR));
    lstrcpyW(dst + keep, tail);
    return TRUE;
}

BOOL StgMakeRsdFileName(WCHAR* dst, const WCHAR* src, DWORD size) { return StgReplaceExtension(dst, src, TEXT("rsd"), size); }

BOOL StgMakeRsqFileName(WCHAR* dst, const WCHAR* src, DWORD size) { return StgReplaceExtension(dst, src, TEXT("rsq"), size); }

namespace {

// dst := dir + "\" + leaf of src, then the extension replaced when ext is
// given. False (dst "") when the leaf is empty or the result does not fit.
BOOL name_in_dir(WCHAR* dst, DWORD size, const WCHAR* dir, const WCHAR* src, const WCHAR* ext) {
    const WCHAR* leaf = StgFindLeafName(src);
    WCHAR joined[MAX_PATH];
    if (leaf == nullptr || leaf[0] == 0 || join(joined, MAX_PATH, dir, TEXT("\\"), leaf)[0] == 0) {
        dst[0] = 0;
        return FALSE;
    }
    if (ext != nullptr) return StgReplaceExtension(dst, joined, ext, size);
    if (static_cast<DWORD>(lstrlenW(joined)) >= size) {
        dst[0] = 0;
        return FALSE;
    }
    lstrcpyW(dst, joined);
    return TRUE;
}

}  // namespace

BOOL StgMakeUserRsrFileName(WCHAR* dst, const WCHAR* src, DWORD size, DriverContext* ctx) {
    if (!usable(dst, size)) return FALSE;
    // dst is emptied before src is read, so the two must not be the same buffer, although
    // StgReplaceExtension allows it. StgMakeCommonRestoreFileName has the same rule.
    dst[0] = 0;
    if (ctx == nullptr || src == nullptr) return FALSE;
    WCHAR dir[MAX_PATH] = {};
    // The user's own folder is chosen only on a terminal server and only when the context is not
    // set to common settings; a context without a work area counts as not set.
    const bool shared = ctx->work != nullptr && (ctx->work->mode & CTX_MODE_COMMON_SETTINGS) != 0;
    DWORD len = StgIsTerminalServer(ctx->printer) && !shared ? StgGetUserSettingsDir(dir, MAX_PATH, ctx)
                                                             : StgGetCommonSettingsDir(dir, MAX_PATH, ctx);
    if (len == 0) return FALSE;
    return name_in_dir(dst, size, dir, src, TEXT("rsr"));
}

BOOL StgMakeCommonRestoreFileName(WCHAR* dst, const WCHAR* src, DWORD size, DWORD flags, DriverContext* ctx) {
    if (!usable(dst, size)) return FALSE;
    dst[0] = 0;
    if (src == nullptr) return FALSE;
    WCHAR dir[MAX_PATH] = {};
    if (StgGetConfiguredSettingsDir(dir, MAX_PATH, ctx) == 0) return FALSE;
    // If both flags are given, "rsd" wins. With neither, the leaf keeps the extension it has.
    const WCHAR* ext = (flags & RESTORE_NAME_RSD) != 0 ? TEXT("rsd") : (flags & RESTORE_NAME_RSQ) != 0 ? TEXT("rsq") : nullptr;
    return name_in_dir(dst, size, dir, src, ext);
}

BOOL StgMakeCommonRsqFileName(WCHAR* dst, const WCHAR* src, DWORD size, DriverContext* ctx) {
    return StgMakeCommonRestoreFileName(dst, src, size, RESTORE_NAME_RSQ, ctx);
}

// ---------------------------------------------------------------- section names and model INI

const WCHAR* StgGetPrinterSectionName(DriverContext* ctx) { return OptGetPrinterName(ctx); }

const WCHAR* StgGetLanguageSectionName(DriverContext* ctx) { return OptCacheLanguageCode(ctx); }

const WCHAR* StgGetRsdSectionName(DriverContext* ctx) { return OptCacheLanguageCode(ctx); }

const WCHAR* StgGetLanguageCode(const DriverContext* ctx) {
    return OptLanguageCodeFromIndex(static_cast<uint16_t>(OptGetItemValue(ctx, ITEM_qdmLanguageID, nullptr)));
}

// The name lives in the context's work area: the pointer is good only as long as that area, and
// each call empties and reads it again, so a caller that needs the old text must copy it first.
const WCHAR* StgGetDeviceModelName(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return nullptr;
    WCHAR* name = ctx->work->deviceModelName;
    static_assert(sizeof ctx->work->deviceModelName / sizeof(WCHAR) == DEVICE_MODEL_NAME_CCH);
    name[0] = 0;
    const WCHAR* ini = OptGetModelIniPath(ctx);
    if (ini[0] == 0) return nullptr;
    StgIniReadString(OptGetDriverName(ctx), TEXT("Models"), TEXT(""), name, DEVICE_MODEL_NAME_CCH, ini);
    return name[0] != 0 ? name : nullptr;
}

// ---------------------------------------------------------------- locale

int StgGetLocaleCountryDigit(const DriverContext* ctx) {
    (void)ctx;
    WCHAR country[7] = {};
    if (GetLocaleInfoW(GetUserDefaultLCID(), LOCALE_ICOUNTRY, country, 7) == 0) return 0;
    // Only the first digit of the country code decides: 1 (United States) gives 1, 52 (Mexico)
    // gives 5 and 20 (Egypt) gives 2, while 49 (Germany) gives 0, as does a failed read.
    switch (country[0]) {
        case TEXT('1'): return 1;
        case TEXT('2'): return 2;
        case TEXT('5'): return 5;
        default: return 0;
    }
}

// Stores the digit in the work area for StgGetLocaleFlag and in qdmLocaleID. Any digit other than
// 0 selects Letter, so code 52 gives class 5 and Letter, and code 49 gives class 0 and A4.
void StgApplyLocaleDefaults(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return;
    const int digit = StgGetLocaleCountryDigit(ctx);
    ctx->work->localeClass = static_cast<uint32_t>(digit);
    ctx->work->localePaperDefault = digit != 0 ? DMPAPER_LETTER : DMPAPER_A4;
    OptSetItemValue(ctx, ITEM_qdmLocaleID, digit);
}

// Answers from the stored class without asking Windows again, so it follows a changed locale only
// after StgApplyLocaleDefaults has run once more.
uint32_t StgGetLocaleFlag(const DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return 0;
    const uint32_t c = ctx->work->localeClass;
    return c == 1 || c == 2 || c == 5 ? 1 : 0;
}
