// The 16-bit-era file functions: _lopen, _lread, _llseek, _lclose.
//
// Thin forms of CreateFileW, ReadFile, SetFilePointer and CloseHandle: an
// HFILE is the file HANDLE's value in an int (handles of the stand-in are
// small multiples of 4, so they always fit). The path is ANSI text in the
// machine's code page.

#include <cstdint>
#include <string>

#include "errhandlingapi.h"
#include "fileapi.h"
#include "handleapi.h"
#include "stringapiset.h"
#include "winbase_lfile.h"
#include "winerror.h"
#include "winnls.h"
#include "winnt.h"

namespace {

HANDLE handle_of(HFILE f) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(f)); }

// Sharing of an OF_SHARE_* value; false for an unknown one.
bool share_mode(int sharing, DWORD* out) {
    switch (sharing) {
    case OF_SHARE_COMPAT:
    case OF_SHARE_DENY_NONE: *out = FILE_SHARE_READ | FILE_SHARE_WRITE; return true;
    case OF_SHARE_EXCLUSIVE: *out = 0; return true;
    case OF_SHARE_DENY_WRITE: *out = FILE_SHARE_READ; return true;
    case OF_SHARE_DENY_READ: *out = FILE_SHARE_WRITE; return true;
    default: return false;
    }
}

}  // namespace

extern "C" HFILE _lopen(LPCSTR lpPathName, int iReadWrite) {
    static const DWORD kAccess[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
    const int access = iReadWrite & 0x3;
    DWORD share = 0;
    if (lpPathName == nullptr || access > OF_READWRITE || (iReadWrite & ~0x73) != 0 ||
        !share_mode(iReadWrite & 0x70, &share)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HFILE_ERROR;
    }
    int cch = MultiByteToWideChar(CP_ACP, 0, lpPathName, -1, nullptr, 0);
    if (cch <= 0) return HFILE_ERROR;  // the conversion set the error
    std::u16string wide(static_cast<size_t>(cch), u'\0');
    if (MultiByteToWideChar(CP_ACP, 0, lpPathName, -1, wide.data(), cch) != cch) return HFILE_ERROR;
    HANDLE h = CreateFileW(wide.c_str(), kAccess[access], share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return HFILE_ERROR;
    const intptr_t value = reinterpret_cast<intptr_t>(h);
    if (value <= 0 || value > INT32_MAX) {  // never in this stand-in; refuse rather than cut
        CloseHandle(h);
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return HFILE_ERROR;
    }
    return static_cast<HFILE>(value);
}

extern "C" UINT _lread(HFILE hFile, LPVOID lpBuffer, UINT uBytes) {
    DWORD read = 0;
    if (!ReadFile(handle_of(hFile), lpBuffer, uBytes, &read, nullptr)) return static_cast<UINT>(HFILE_ERROR);
    return read;
}

extern "C" LONG _llseek(HFILE hFile, LONG lOffset, int iOrigin) {
    if (iOrigin != FILE_BEGIN && iOrigin != FILE_CURRENT && iOrigin != FILE_END) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HFILE_ERROR;
    }
    SetLastError(ERROR_SUCCESS);
    DWORD pos = SetFilePointer(handle_of(hFile), lOffset, nullptr, static_cast<DWORD>(iOrigin));
    if (pos == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return HFILE_ERROR;
    if (pos > static_cast<DWORD>(INT32_MAX)) {
        SetLastError(ERROR_ARITHMETIC_OVERFLOW);
        return HFILE_ERROR;
    }
    return static_cast<LONG>(pos);
}

extern "C" HFILE _lclose(HFILE hFile) {
    if (!CloseHandle(handle_of(hFile))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return HFILE_ERROR;
    }
    return 0;
}
