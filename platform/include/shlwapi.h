// Version information of a module ("DllGetVersion" export). Names, values
// and layouts as published.
#pragma once

#include <cstddef>

#include "windef.h"

// DLLVERSIONINFO, 20 bytes: +0 cbSize +4 dwMajorVersion +8 dwMinorVersion
//   +12 dwBuildNumber +16 dwPlatformID
typedef struct _DLLVERSIONINFO {
    DWORD cbSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformID;
} DLLVERSIONINFO;
static_assert(sizeof(DLLVERSIONINFO) == 20 && offsetof(DLLVERSIONINFO, dwPlatformID) == 16);
#define DLLVER_PLATFORM_WINDOWS 0x00000001
#define DLLVER_PLATFORM_NT 0x00000002

typedef HRESULT (*DLLGETVERSIONPROC)(DLLVERSIONINFO*);

#ifdef __cplusplus
extern "C" {
#endif
// The common controls' version (the built-in "comctl32.dll" exports it):
// what the test set (PlatUserSetCommonControlsVersion), 0.0 by default.
// E_INVALIDARG for a null pointer or a cbSize other than 20.
HRESULT DllGetVersion(DLLVERSIONINFO* pdvi);
#ifdef __cplusplus
}
#endif
