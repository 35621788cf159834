// Shell special folders.
//
// The folders of the simulated machine, for the machine profile's user:
//   CSIDL_APPDATA         C:\Users\<user>\AppData\Roaming
//   CSIDL_LOCAL_APPDATA   C:\Users\<user>\AppData\Local
//   CSIDL_PROFILE         C:\Users\<user>
//   CSIDL_PERSONAL        C:\Users\<user>\Documents
//   CSIDL_COMMON_APPDATA  C:\ProgramData
//   CSIDL_COMMON_DOCUMENTS C:\Users\Public\Documents
//   CSIDL_WINDOWS         C:\Windows
//   CSIDL_SYSTEM          C:\Windows\System32
//   CSIDL_PROGRAM_FILES   C:\Program Files
// Other folders answer E_INVALIDARG.
#pragma once

#include "windef.h"
#include "winerror.h"

#define CSIDL_PERSONAL 0x0005
#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_WINDOWS 0x0024
#define CSIDL_SYSTEM 0x0025
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_PROFILE 0x0028
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_COMMON_DOCUMENTS 0x002e
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_DONT_VERIFY 0x4000
#define CSIDL_FLAG_MASK 0xFF00

#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

#ifndef HRESULT_FROM_WIN32
#define HRESULT_FROM_WIN32(x) \
    ((HRESULT)(x) <= 0 ? ((HRESULT)(x)) : ((HRESULT)(((x) & 0x0000FFFF) | (7 << 16) | 0x80000000)))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Writes the folder into pszPath (MAX_PATH characters). hwndOwner and
// hToken must be null (hToken (HANDLE)-1 is also accepted as the default
// user). With CSIDL_FLAG_CREATE the folder is created when missing; without
// it a missing folder answers HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) unless
// CSIDL_FLAG_DONT_VERIFY. Unknown folders answer E_INVALIDARG.
HRESULT SHGetFolderPathW(HWND hwndOwner, int nFolder, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath);
// SHGetFolderPathW as a BOOL, with fCreate adding CSIDL_FLAG_CREATE.
BOOL SHGetSpecialFolderPathW(HWND hwndOwner, LPWSTR lpszPath, int csidl, BOOL fCreate);

#ifdef __cplusplus
}
#endif
