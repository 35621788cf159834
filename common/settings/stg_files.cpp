// File helpers of the settings code: existence, delete, copy, write-time
// comparison, exact reads and writes, and keeping a copy of a driver file
// current.
//
// Works on any path it is given; copies read from the printer's driver
// directory and write the target named by the caller. Takes no lock.

#include <cstdint>

#include "settings/settings.h"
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
    if (target[0] == 0 || target[1] != u':') return FALSE;  // never hands a relative target back
    return StgSyncFileFromDriverDir(target, sourceName, mode, ctx, 1);
}

BOOL StgSyncFileFromDriverDir(const WCHAR* target, const WCHAR* sourceName, int mode, DriverContext* ctx,
                              int timeMode) {
    if (target == nullptr || target[0] == 0) return FALSE;
    if (target[1] != u':') return StgSyncFileToSystemDir(target, sourceName, mode, ctx);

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
