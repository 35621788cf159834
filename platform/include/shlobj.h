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

#include "guiddef.h"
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

// Known folders of the profile's user (KnownFolders.h):
//   FOLDERID_Profile          C:\Users\<user>
//   FOLDERID_RoamingAppData   C:\Users\<user>\AppData\Roaming
//   FOLDERID_LocalAppData     C:\Users\<user>\AppData\Local
//   FOLDERID_LocalAppDataLow  C:\Users\<user>\AppData\LocalLow
// Every Windows profile has these folders; a lookup makes a missing one.
inline constexpr KNOWNFOLDERID FOLDERID_Profile = {0x5E6C858F, 0x0E22, 0x4760, {0x9A, 0xFE, 0xEA, 0x33, 0x17, 0xB6, 0x71, 0x73}};
inline constexpr KNOWNFOLDERID FOLDERID_RoamingAppData = {0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};
inline constexpr KNOWNFOLDERID FOLDERID_LocalAppData = {0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};
inline constexpr KNOWNFOLDERID FOLDERID_LocalAppDataLow = {0xA520A1A4, 0x1780, 0x4FF6, {0xBD, 0x18, 0x16, 0x73, 0x43, 0xC5, 0xAF, 0x16}};

#define KF_FLAG_DEFAULT 0x00000000
#define KF_FLAG_CREATE 0x00008000
#define KF_FLAG_DONT_VERIFY 0x00004000

#ifdef __cplusplus
extern "C" {
#endif

// *ppszPath := the folder's path in a CoTaskMemAlloc block (free it with
// CoTaskMemFree), or null on failure. hToken must be null; dwFlags may hold
// KF_FLAG_CREATE and KF_FLAG_DONT_VERIFY. An unknown folder answers
// E_INVALIDARG, a null ppszPath E_INVALIDARG, memory E_OUTOFMEMORY.
HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID rfid, DWORD dwFlags, HANDLE hToken, PWSTR* ppszPath);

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
