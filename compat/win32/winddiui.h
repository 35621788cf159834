// Windows build only (compat/win32): the platform's winddiui.h, then the
// printer interface records and codes mingw-w64's copy lacks, with their
// published values and layouts (the stand-in's winddiui.h asserts the same).
#pragma once

#include <windows.h>

#include <compstui.h>
#include <winspool.h>

#include_next <winddiui.h>

#include <cstddef>

// DOCUMENTPROPERTYHEADER, 48 bytes:
//   +0 cbSize +2 Reserved +8 hPrinter +16 pszPrinterName +24 pdmIn
//   +32 pdmOut +40 cbOut +44 fMode
typedef struct _DOCUMENTPROPERTYHEADER {
    WORD cbSize;
    WORD Reserved;
    HANDLE hPrinter;
    LPWSTR pszPrinterName;
    PDEVMODEW pdmIn;
    PDEVMODEW pdmOut;
    DWORD cbOut;
    DWORD fMode;
} DOCUMENTPROPERTYHEADER, *PDOCUMENTPROPERTYHEADER;
static_assert(sizeof(DOCUMENTPROPERTYHEADER) == 48);
static_assert(offsetof(DOCUMENTPROPERTYHEADER, hPrinter) == 8);
static_assert(offsetof(DOCUMENTPROPERTYHEADER, pszPrinterName) == 16);
static_assert(offsetof(DOCUMENTPROPERTYHEADER, pdmIn) == 24);
static_assert(offsetof(DOCUMENTPROPERTYHEADER, pdmOut) == 32);
static_assert(offsetof(DOCUMENTPROPERTYHEADER, cbOut) == 40);
static_assert(offsetof(DOCUMENTPROPERTYHEADER, fMode) == 44);

// fMode bits beside DM_UPDATE, DM_COPY, DM_PROMPT and DM_MODIFY (wingdi.h).
#define DM_ADVANCED 0x10
#define DM_NOPERMISSION 0x20
#define DM_USER_DEFAULT 0x40

// DEVICEPROPERTYHEADER, 24 bytes: +0 cbSize +2 Flags +8 hPrinter +16 pszPrinterName
#define DPS_NOPERMISSION 0x0001
typedef struct _DEVICEPROPERTYHEADER {
    WORD cbSize;
    WORD Flags;
    HANDLE hPrinter;
    LPWSTR pszPrinterName;
} DEVICEPROPERTYHEADER, *PDEVICEPROPERTYHEADER;
static_assert(sizeof(DEVICEPROPERTYHEADER) == 24);
static_assert(offsetof(DEVICEPROPERTYHEADER, Flags) == 2);
static_assert(offsetof(DEVICEPROPERTYHEADER, hPrinter) == 8);
static_assert(offsetof(DEVICEPROPERTYHEADER, pszPrinterName) == 16);

// DEVQUERYPRINT_INFO, 40 bytes: +0 cbSize +2 Level +8 hPrinter +16 pDevMode
//   +24 pszErrorStr +32 cchErrorStr +36 cchNeeded
typedef struct _DEVQUERYPRINT_INFO {
    WORD cbSize;
    WORD Level;
    HANDLE hPrinter;
    DEVMODEW* pDevMode;
    LPWSTR pszErrorStr;
    DWORD cchErrorStr;
    DWORD cchNeeded;
} DEVQUERYPRINT_INFO, *PDEVQUERYPRINT_INFO;
static_assert(sizeof(DEVQUERYPRINT_INFO) == 40);
static_assert(offsetof(DEVQUERYPRINT_INFO, hPrinter) == 8);
static_assert(offsetof(DEVQUERYPRINT_INFO, pDevMode) == 16);
static_assert(offsetof(DEVQUERYPRINT_INFO, pszErrorStr) == 24);
static_assert(offsetof(DEVQUERYPRINT_INFO, cchErrorStr) == 32);
static_assert(offsetof(DEVQUERYPRINT_INFO, cchNeeded) == 36);

// DRIVER_UPGRADE_INFO_1, 16 bytes: +0 pPrinterName +8 pOldDriverDirectory
typedef struct _DRIVER_UPGRADE_INFO_1 {
    LPWSTR pPrinterName;
    LPWSTR pOldDriverDirectory;
} DRIVER_UPGRADE_INFO_1, *PDRIVER_UPGRADE_INFO_1;
static_assert(sizeof(DRIVER_UPGRADE_INFO_1) == 16);
static_assert(offsetof(DRIVER_UPGRADE_INFO_1, pOldDriverDirectory) == 8);

// DrvConvertDevMode fMode.
#define CDM_CONVERT 0x01
#define CDM_CONVERT351 0x02
#define CDM_DRIVER_DEFAULT 0x04
