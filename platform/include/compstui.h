// Common property sheet UI: the records a sheet callback receives and the
// host's function codes.
//
// The host itself ("compstui.dll", CommonPropertySheetUIW) is a module of
// the machine loaded by name; the stand-in declares only what a callback
// and its caller exchange.
#pragma once

#include <cstddef>

#include "windef.h"

typedef HANDLE HPROPSHEETUI;
typedef LONG_PTR (*PFNCOMPROPSHEET)(HANDLE hComPropSheet, UINT Function, LPARAM lParam1, LPARAM lParam2);

// PROPSHEETUI_INFO, 48 bytes: +0 cbSize +2 Version +4 Flags +6 Reason
//   +8 hComPropSheet +16 pfnComPropSheet +24 lParamInit +32 UserData +40 Result
typedef struct _PROPSHEETUI_INFO {
    WORD cbSize;
    WORD Version;
    WORD Flags;
    WORD Reason;
    HANDLE hComPropSheet;
    PFNCOMPROPSHEET pfnComPropSheet;
    LPARAM lParamInit;
    ULONG_PTR UserData;
    ULONG_PTR Result;
} PROPSHEETUI_INFO, *PPROPSHEETUI_INFO;
static_assert(sizeof(PROPSHEETUI_INFO) == 48);
static_assert(offsetof(PROPSHEETUI_INFO, Reason) == 6);
static_assert(offsetof(PROPSHEETUI_INFO, hComPropSheet) == 8);
static_assert(offsetof(PROPSHEETUI_INFO, pfnComPropSheet) == 16);
static_assert(offsetof(PROPSHEETUI_INFO, lParamInit) == 24);
static_assert(offsetof(PROPSHEETUI_INFO, UserData) == 32);
static_assert(offsetof(PROPSHEETUI_INFO, Result) == 40);

// PROPSHEETUI_INFO_HEADER, 40 bytes: +0 cbSize +2 Flags +8 pTitle
//   +16 hWndParent +24 hInst +32 hIcon / IconID
typedef struct _PROPSHEETUI_INFO_HEADER {
    WORD cbSize;
    WORD Flags;
    LPWSTR pTitle;
    HWND hWndParent;
    HINSTANCE hInst;
    ULONG_PTR IconID;
} PROPSHEETUI_INFO_HEADER, *PPROPSHEETUI_INFO_HEADER;
static_assert(sizeof(PROPSHEETUI_INFO_HEADER) == 40);
static_assert(offsetof(PROPSHEETUI_INFO_HEADER, pTitle) == 8);
static_assert(offsetof(PROPSHEETUI_INFO_HEADER, hWndParent) == 16);
static_assert(offsetof(PROPSHEETUI_INFO_HEADER, hInst) == 24);
static_assert(offsetof(PROPSHEETUI_INFO_HEADER, IconID) == 32);

// PROPSHEETUI_INFO Reason.
#define PROPSHEETUI_REASON_INIT 0
#define PROPSHEETUI_REASON_GET_INFO_HEADER 1
#define PROPSHEETUI_REASON_DESTROY 2
#define PROPSHEETUI_REASON_SET_RESULT 3
#define PROPSHEETUI_REASON_GET_ICON 4

// Function codes of pfnComPropSheet.
#define CPSFUNC_ADD_HPROPSHEETPAGE 0
#define CPSFUNC_ADD_PROPSHEETPAGEW 1
#define CPSFUNC_ADD_PCOMPROPSHEETUIW 3
#define CPSFUNC_ADD_PFNPROPSHEETUIW 5
#define CPSFUNC_SET_RESULT 9

// SET_RESULT record (the LPARAM of reason 3), 24 bytes: +0 cbSize +8 hSetResult +16 Result
typedef struct _SETRESULT_INFO {
    WORD cbSize;
    WORD wReserved;
    HANDLE hSetResult;
    LRESULT Result;
} SETRESULT_INFO, *PSETRESULT_INFO;
static_assert(sizeof(SETRESULT_INFO) == 24 && offsetof(SETRESULT_INFO, Result) == 16);

// A sheet callback (DrvDocumentPropertySheets and its kind).
typedef LONG (*PFNPROPSHEETUI)(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);
// The host's entry as looked up in "compstui.dll".
typedef LONG (*PFN_CommonPropertySheetUIW)(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam,
                                           LPDWORD pResult);

// The host's entry: calls the callback with PROPSHEETUI_REASON_INIT (its
// second argument lParam) and a function accepting CPSFUNC_ADD_HPROPSHEETPAGE,
// CPSFUNC_ADD_PROPSHEETPAGEW and CPSFUNC_SET_RESULT; then
// PROPSHEETUI_REASON_GET_INFO_HEADER, the sheet of the pages added (modal,
// also with none), and PROPSHEETUI_REASON_DESTROY with 1 when the sheet was
// applied, else 0. *pResult := the Result the callback left. Answers 1, or
// -1 when the initialisation failed (nothing shown, *pResult untouched).
extern "C" LONG CommonPropertySheetUIW(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam,
                                       LPDWORD pResult);
