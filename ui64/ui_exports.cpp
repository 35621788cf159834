// The twelve exports of qumaui, each a plain forwarder to its body (the
// names of qumaui.def), and where no loader calls DllMain the load
// constructor and unload destructor that run it.

#include "core_process.h"
#include "prn.h"

// Gives the Windows print system the entry points it looks up by name in a printer driver's
// user-interface DLL. Every call hands its arguments on unchanged and in the same order, and
// returns the body's result as is, so validation and error handling belong in the Prn functions.
// Names and signatures are a contract with callers that bind at run time: a renamed export still
// compiles here but is no longer found.
QUMA_EXPORT BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved) {
    return PrnDllMain(hinstDLL, fdwReason, lpvReserved);
}

QUMA_EXPORT LONG DrvDocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
    return PrnDocumentPropertySheets(pPSUIInfo, lParam);
}

QUMA_EXPORT LONG DrvDevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
    return PrnDevicePropertySheets(pPSUIInfo, lParam);
}

QUMA_EXPORT LONG DrvDocumentProperties(HWND hWnd, HANDLE hPrinter, PWSTR pDeviceName, PDEVMODEW pdmOutput,
                                       PDEVMODEW pdmInput, DWORD fMode) {
    return PrnDocumentProperties(hWnd, hPrinter, pDeviceName, pdmOutput, pdmInput, fMode);
}

QUMA_EXPORT LONG DrvAdvancedDocumentProperties(HWND hWnd, HANDLE hPrinter, PWSTR pDeviceName, PDEVMODEW pdmOutput,
                                               PDEVMODEW pdmInput) {
    return PrnAdvancedDocumentProperties(hWnd, hPrinter, pDeviceName, pdmOutput, pdmInput);
}

// Has no Drv prefix, like DevQueryPrintEx below, because callers look up this exact name; do not
// align it with its neighbours.
QUMA_EXPORT BOOL PrinterProperties(HWND hWnd, HANDLE hPrinter) { return PrnPrinterProperties(hWnd, hPrinter); }

QUMA_EXPORT BOOL DrvConvertDevMode(LPWSTR pPrinterName, PDEVMODEW pdmIn, PDEVMODEW pdmOut, PLONG pcbNeeded,
                                   DWORD fMode) {
    return PrnConvertDevMode(pPrinterName, pdmIn, pdmOut, pcbNeeded, fMode);
}

// The result is unsigned, so a body returning -1 for failure reaches the caller as 0xFFFFFFFF, and
// a test for less than zero would never match.
QUMA_EXPORT DWORD DrvDeviceCapabilities(HANDLE hPrinter, PWSTR pDeviceName, WORD iDevCap, PVOID pvOutput,
                                        PDEVMODEW pDevMode) {
    return PrnDeviceCapabilities(hPrinter, pDeviceName, iDevCap, pvOutput, pDevMode);
}

QUMA_EXPORT int DrvDocumentEvent(HANDLE hPrinter, HDC hdc, int iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                 PVOID pvOut) {
    return PrnDocumentEvent(hPrinter, hdc, iEsc, cbIn, pvIn, cbOut, pvOut);
}

QUMA_EXPORT BOOL DevQueryPrintEx(PDEVQUERYPRINT_INFO pDQPInfo) { return PrnDevQueryPrintEx(pDQPInfo); }

QUMA_EXPORT BOOL DrvPrinterEvent(LPWSTR pPrinterName, int DriverEvent, DWORD Flags, LPARAM lParam) {
    return PrnPrinterEvent(pPrinterName, DriverEvent, Flags, lParam);
}

QUMA_EXPORT BOOL DrvUpgradePrinter(DWORD Level, LPBYTE pDriverUpgradeInfo) {
    return PrnUpgradePrinter(Level, pDriverUpgradeInfo);
}

// With no loader to supply hinstDLL, the handle has to come from PrnGetModuleHandle.
QUMA_RUN_DLLMAIN_AT_LOAD(PrnGetModuleHandle())
