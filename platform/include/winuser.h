// The window system's text services.
#pragma once

#include <stdarg.h>

#include "windef.h"

#ifdef __cplusplus
extern "C" {
#endif

// Formats into lpOut, which holds at most 1024 characters including the
// terminator; longer output is cut there. Answers the characters stored
// without the terminator. Conversions: %[-][#][0][width][.precision]type
// with c C d i u x X s S p and the size prefixes h l I64 (%s is WCHAR text,
// %hs/%S 8-bit ANSI text, %ld 32-bit). No floating point and no '*': as on
// Windows, an unknown type character is copied as it is and takes no
// argument.
int wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...);
int wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist);

// Loads string uID of a module's string table (hInstance null: the host
// program). With cchBufferMax > 0 copies at most cchBufferMax - 1 characters
// and a terminator and answers the characters copied; with cchBufferMax 0,
// lpBuffer receives a read-only pointer to the text (as an LPCWSTR stored in
// the buffer) and the answer is the text's length. Answers 0 with
// ERROR_RESOURCE_NAME_NOT_FOUND when the table has no such string (the buffer
// then holds "" when it has room), ERROR_RESOURCE_DATA_NOT_FOUND when the
// module has no valid string table, ERROR_MOD_NOT_FOUND for a handle that is
// no module, ERROR_INVALID_PARAMETER for a null buffer or a negative size.
// Ids above 65535 name no string.
int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);

#ifdef __cplusplus
}
#endif

// ---- message boxes, dialogs and windows
//
// The stand-in keeps a headless record of every window it makes and of
// every message box (plat_test.h: PlatGetMessageBox, PlatGetDialogRecord);
// nothing is shown. Dialog templates are not read from modules: a dialog
// is made empty, and the controls its caller addresses by id come into
// being as they are first set.

// ShowWindow commands (STARTUPINFOW wShowWindow).
#define SW_HIDE 0

#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONHAND 0x00000010L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0L
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_TOPMOST 0x00040000L

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDCLOSE 8
#define IDHELP 9
#define IDTRYAGAIN 10
#define IDCONTINUE 11

typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
// System cursors of LoadCursorW(null, ...).
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)

#ifdef __cplusplus
extern "C" {
#endif

// Records the box and answers the test's next queued answer, else what the
// answer policy gives (by default the first button of the type: IDOK,
// IDABORT, IDYES, IDRETRY or IDCANCEL). A type outside MB_OK ..
// MB_CANCELTRYCONTINUE answers 0 with ERROR_INVALID_PARAMETER.
int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);
// The window the test made active (PlatSetActiveWindow), null by default.
HWND GetActiveWindow(void);
// A modeless dialog from template lpTemplateName (an id made with
// MAKEINTRESOURCEW, or a name) of module hInstance, owned by hWndParent;
// lpDialogFunc may be null. Answers its window; null with
// ERROR_RESOURCE_NAME_NOT_FOUND when the test marked the template missing
// (PlatSetDialogTemplateMissing).
HWND CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam);
// Destroys a window made here (and its controls); ERROR_INVALID_WINDOW_HANDLE
// for any other value, also for one already destroyed.
BOOL DestroyWindow(HWND hWnd);
BOOL IsWindow(HWND hWnd);
// The desktop window: a fixed handle that no other window takes.
HWND GetDesktopWindow(void);
// A display device context for the screen (null or the desktop window) or a
// live window; null (ERROR_INVALID_WINDOW_HANDLE) for any other handle. Each
// call hands out a new context; ReleaseDC answers 1 for one of these (once),
// 0 otherwise.
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);
// The title of a window, the text of control nIDDlgItem of a dialog.
BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString);
int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString);
// Copies at most cchMax - 1 characters and a terminator; answers the
// characters copied (0 and "" for a control never set).
UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax);

#ifdef __cplusplus
}
#endif

// Windows, messages and the dialog manager.
#include "winuser_window.h"
// The clipboard.
#include "winuser_clipboard.h"
// Drawing on device contexts.
#include "winuser_draw.h"
