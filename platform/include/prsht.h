// Property sheets: pages, the sheet header, sheet messages and page
// notifications, with their published values and 64-bit layouts.
#pragma once

#include <cstddef>

#include "winuser.h"

struct _PSP;
typedef struct _PSP* HPROPSHEETPAGE;
struct _PROPSHEETPAGEW;
typedef UINT (*LPFNPSPCALLBACKW)(HWND hwnd, UINT uMsg, struct _PROPSHEETPAGEW* ppsp);

// PROPSHEETPAGEW, 96 bytes: +0 dwSize +4 dwFlags +8 hInstance +16 pszTemplate
//   +24 hIcon +32 pszTitle +40 pfnDlgProc +48 lParam +56 pfnCallback
//   +64 pcRefParent +72 pszHeaderTitle +80 pszHeaderSubTitle +88 hActCtx
typedef struct _PROPSHEETPAGEW {
    DWORD dwSize;
    DWORD dwFlags;
    HINSTANCE hInstance;
    LPCWSTR pszTemplate;
    HICON hIcon;
    LPCWSTR pszTitle;
    DLGPROC pfnDlgProc;
    LPARAM lParam;
    LPFNPSPCALLBACKW pfnCallback;
    UINT* pcRefParent;
    LPCWSTR pszHeaderTitle;
    LPCWSTR pszHeaderSubTitle;
    HANDLE hActCtx;
} PROPSHEETPAGEW, *LPPROPSHEETPAGEW;
typedef const PROPSHEETPAGEW* LPCPROPSHEETPAGEW;
static_assert(sizeof(PROPSHEETPAGEW) == 96);
static_assert(offsetof(PROPSHEETPAGEW, pfnDlgProc) == 40 && offsetof(PROPSHEETPAGEW, lParam) == 48);
static_assert(offsetof(PROPSHEETPAGEW, pfnCallback) == 56 && offsetof(PROPSHEETPAGEW, hActCtx) == 88);

typedef int (*PFNPROPSHEETCALLBACK)(HWND, UINT, LPARAM);

// PROPSHEETHEADERW, 96 bytes: +0 dwSize +4 dwFlags +8 hwndParent +16 hInstance
//   +24 hIcon +32 pszCaption +40 nPages +48 nStartPage +56 phpage
//   +64 pfnCallback +72 hbmWatermark +80 hplWatermark +88 hbmHeader
typedef struct _PROPSHEETHEADERW {
    DWORD dwSize;
    DWORD dwFlags;
    HWND hwndParent;
    HINSTANCE hInstance;
    HICON hIcon;
    LPCWSTR pszCaption;
    UINT nPages;
    union {
        UINT nStartPage;
        LPCWSTR pStartPage;
    };
    union {
        HPROPSHEETPAGE* phpage;
        LPCPROPSHEETPAGEW ppsp;  // with PSH_PROPSHEETPAGE
    };
    PFNPROPSHEETCALLBACK pfnCallback;
    HBITMAP hbmWatermark;
    HANDLE hplWatermark;
    HBITMAP hbmHeader;
} PROPSHEETHEADERW, *LPPROPSHEETHEADERW;
typedef const PROPSHEETHEADERW* LPCPROPSHEETHEADERW;
static_assert(sizeof(PROPSHEETHEADERW) == 96);
static_assert(offsetof(PROPSHEETHEADERW, nPages) == 40 && offsetof(PROPSHEETHEADERW, phpage) == 56);

// PSHNOTIFY, 32 bytes: +0 hdr +24 lParam
typedef struct _PSHNOTIFY {
    NMHDR hdr;
    LPARAM lParam;
} PSHNOTIFY, *LPPSHNOTIFY;
static_assert(sizeof(PSHNOTIFY) == 32);

// Page flags and callback messages.
#define PSP_DEFAULT 0x00000000
#define PSP_DLGINDIRECT 0x00000001
#define PSP_USETITLE 0x00000008
#define PSP_HASHELP 0x00000020
#define PSP_USECALLBACK 0x00000080
#define PSP_HASHELP 0x00000020
#define PSPCB_ADDREF 0
#define PSPCB_RELEASE 1
#define PSPCB_CREATE 2

// Sheet flags. PSH_PROPSHEETPAGE: ppsp is an array of nPages page records
// (each dwSize bytes) in place of the handles.
#define PSH_DEFAULT 0x00000000
#define PSH_PROPTITLE 0x00000001
#define PSH_PROPSHEETPAGE 0x00000008
#define PSH_USEPSTARTPAGE 0x00000040
#define PSH_NOAPPLYNOW 0x00000080
#define PSH_USECALLBACK 0x00000100
#define PSH_HASHELP 0x00000200
#define PSH_MODELESS 0x00000400
#define PSH_NOCONTEXTHELP 0x02000000

// Sheet messages.
#define PSM_SETCURSEL (WM_USER + 101)
#define PSM_CHANGED (WM_USER + 104)
#define PSM_CANCELTOCLOSE (WM_USER + 107)
#define PSM_UNCHANGED (WM_USER + 109)
#define PSM_APPLY (WM_USER + 110)
#define PSM_PRESSBUTTON (WM_USER + 113)
#define PSM_SETCURSELID (WM_USER + 114)
#define PSM_ISDIALOGMESSAGE (WM_USER + 117)
#define PSM_GETCURRENTPAGEHWND (WM_USER + 118)
#define PSBTN_APPLYNOW 4
#define PSBTN_OK 3
#define PSBTN_CANCEL 5
#define PSBTN_HELP 6

// Page notifications (NMHDR code), and their answers through DWLP_MSGRESULT.
#define PSN_FIRST (0U - 200U)
#define PSN_SETACTIVE (PSN_FIRST - 0)
#define PSN_KILLACTIVE (PSN_FIRST - 1)
#define PSN_APPLY (PSN_FIRST - 2)
#define PSN_RESET (PSN_FIRST - 3)
#define PSN_HELP (PSN_FIRST - 5)
#define PSN_QUERYCANCEL (PSN_FIRST - 9)
#define PSNRET_NOERROR 0
#define PSNRET_INVALID 1
#define PSNRET_INVALID_NOCHANGEPAGE 2

// The sheet's own controls: OK, Cancel, Apply, Help and the tab control.
#define IDAPPLYNOW 0x3021
#define IDC_SHEET_TABCONTROL 0x3020

#ifdef __cplusplus
extern "C" {
#endif

// Copies the page record (dwSize 96 or more); null for a smaller one.
HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW constPropSheetPagePointer);
BOOL DestroyPropertySheetPage(HPROPSHEETPAGE hPage);
// A modal sheet of the header's page handles (or page records, with
// PSH_PROPSHEETPAGE): the frame (OK, Cancel, Apply
// unless PSH_NOAPPLYNOW), pages made on first activation (PSN_SETACTIVE),
// the start page shown first. OK and Apply send PSN_KILLACTIVE to the
// current page and PSN_APPLY to every page made; Cancel sends PSN_RESET.
// The pages are destroyed (and their handles released) at the end. Answers
// 1 when an apply ran, 0 when none did, -1 for a bad header or no page.
INT_PTR PropertySheetW(LPCPROPSHEETHEADERW lppsph);

#ifdef __cplusplus
}
#endif
