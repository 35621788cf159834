// Settings directories: the configured (common) settings directory, the
// per-user settings directory and folders named in printer data.
//
// Reads the printer data "_QUMADirectoryClient", the registry value
// HKLM\SOFTWARE\VORNE\QumaDrv "_QUMADirectory" and the user's profile
// directory (through UserEnv.dll). Writes nothing.

#include "settings/settings.h"
#include "windows.h"

#include "model/model.h"
#include "option/option.h"

namespace {

const WCHAR kLeaf[] = u"_quma";
const WCHAR kClientFolderValue[] = u"_QUMADirectoryClient";
const WCHAR kRegistryKey[] = u"SOFTWARE\\VORNE\\QumaDrv";
const WCHAR kRegistryValue[] = u"_QUMADirectory";

bool starts_with_no_case(const WCHAR* s, const WCHAR* prefix) {
    int n = lstrlenW(prefix);
    return lstrlenW(s) >= n && _wcsnicmp(s, prefix, static_cast<size_t>(n)) == 0;
}

// Copies src into dst when it fits (with its terminator); answers its length or 0.
DWORD put(WCHAR* dst, DWORD size, const WCHAR* src) {
    DWORD len = static_cast<DWORD>(lstrlenW(src));
    if (dst == nullptr || len == 0 || len >= size) return 0;
    lstrcpyW(dst, src);
    return len;
}

// Depth of configured-directory lookups on this thread: a printer-data folder
// of "%USERPROFILE%" may fall back to the configured directory, which must
// then not consult the printer data again.
thread_local int t_configuredDepth = 0;

DWORD configured_dir(WCHAR* buffer, DWORD size, HANDLE printer, bool clientConnection) {
    WCHAR dir[MAX_PATH] = {};
    // (a) A client connection's folder from the printer data.
    if (clientConnection && t_configuredDepth == 0) {
        ++t_configuredDepth;
        int found = StgGetFolderFromPrinterData(printer, kClientFolderValue, dir, MAX_PATH);
        --t_configuredDepth;
        if (found == 1) return put(buffer, size, dir);
        dir[0] = 0;
    }
    // (b) The folder the registry names.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRegistryKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        DWORD type = 0;
        DWORD cb = sizeof dir - sizeof(WCHAR);
        LSTATUS rc = RegQueryValueExW(key, kRegistryValue, nullptr, &type, reinterpret_cast<LPBYTE>(dir), &cb);
        RegCloseKey(key);
        dir[MAX_PATH - 1] = 0;
        if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && dir[0] != 0)
            return put(buffer, size, dir);
        dir[0] = 0;
    }
    // (c) The system drive root and "_quma".
    WCHAR sys[MAX_PATH] = {};
    if (GetSystemDirectoryW(sys, MAX_PATH) < 3) return 0;
    lstrcpynW(dir, sys, 4);
    lstrcatW(dir, kLeaf);
    return put(buffer, size, dir);
}

// The user's profile directory through UserEnv.dll, with the thread's token
// or else the process token.
bool profile_dir(WCHAR* buffer, DWORD size) {
    HMODULE userenv = LoadLibraryW(u"UserEnv.dll");
    if (userenv == nullptr) return false;
    typedef BOOL (*GetProfileDir)(HANDLE, LPWSTR, LPDWORD);
    auto fn = reinterpret_cast<GetProfileDir>(reinterpret_cast<void*>(GetProcAddress(userenv, "GetUserProfileDirectoryW")));
    bool ok = false;
    if (fn != nullptr) {
        HANDLE token = nullptr;
        BOOL haveToken = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token);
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
    if (lstrlenW(dir) + 1 + lstrlenW(kLeaf) >= MAX_PATH) return 0;
    lstrcatW(dir, u"\\");
    lstrcatW(dir, kLeaf);
    return put(buffer, size, dir);
}

}  // namespace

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

DWORD StgGetCommonSettingsDir(WCHAR* buffer, DWORD size, DriverContext* ctx) {
    return StgGetConfiguredSettingsDir(buffer, size, ctx);
}

DWORD StgGetCommonSettingsDirForPrinter(WCHAR* buffer, DWORD size, HANDLE printer) {
    return StgGetConfiguredSettingsDirForPrinter(buffer, size, printer);
}

DWORD StgGetUserSettingsDir(WCHAR* buffer, DWORD size, DriverContext* ctx) {
    if (ctx == nullptr) return 0;
    // (a) The folder of a settings INI path already held as a drive path.
    const WCHAR* held = ctx->work != nullptr ? ctx->work->settingsIniPath : u"";
    if (held[0] != 0 && held[1] == u':') {
        WCHAR dir[MAX_PATH];
        lstrcpynW(dir, held, MAX_PATH);
        int cut = lstrlenW(dir);
        while (cut > 0 && dir[cut - 1] != u'\\') --cut;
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

BOOL StgGetUserProfileDirEx(WCHAR* buffer, DWORD size, HANDLE printer, BOOL noFallback) {
    if (buffer == nullptr || size == 0) return FALSE;
    buffer[0] = 0;
    if (profile_dir(buffer, size)) return TRUE;
    if (noFallback) return FALSE;
    // The configured settings directory stands in for the profile.
    return StgGetConfiguredSettingsDirForPrinter(buffer, size, printer) != 0;
}

int StgGetFolderFromPrinterData(HANDLE printer, const WCHAR* valueName, WCHAR* buffer, DWORD size) {
    WCHAR value[MAX_PATH] = {};
    DWORD type = 0;
    DWORD needed = 0;
    DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(valueName), &type, reinterpret_cast<LPBYTE>(value),
                               sizeof value - sizeof(WCHAR), &needed);
    value[MAX_PATH - 1] = 0;
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || value[0] == 0) return 0;

    WCHAR folder[MAX_PATH] = {};
    bool perUser = false;
    static const WCHAR kSystemRoot[] = u"%SYSTEMROOT%";
    static const WCHAR kUserProfile[] = u"%USERPROFILE%";
    if (starts_with_no_case(value, kSystemRoot)) {
        UINT n = GetWindowsDirectoryW(folder, MAX_PATH);
        const WCHAR* rest = value + lstrlenW(kSystemRoot);
        if (n == 0 || n + lstrlenW(rest) >= MAX_PATH) return 0;
        lstrcatW(folder, rest);
    } else if (starts_with_no_case(value, kUserProfile)) {
        if (StgGetUserSettingsDirForPrinter(folder, MAX_PATH, printer) == 0) return -1;
        perUser = true;
    } else {
        lstrcpyW(folder, value);
    }
    int len = lstrlenW(folder);
    if (len + 47 + (perUser ? 41 : 0) >= MAX_PATH) return 0;
    if (!perUser) {
        WIN32_FIND_DATAW found;
        HANDLE h = FindFirstFileW(folder, &found);
        if (h == INVALID_HANDLE_VALUE) return 0;
        FindClose(h);
        if (folder[len - 1] != u'\\') lstrcatW(folder, u"\\");
        lstrcatW(folder, kLeaf);
    }
    if (static_cast<DWORD>(lstrlenW(folder)) < size && buffer != nullptr) lstrcpyW(buffer, folder);
    return 1;
}
