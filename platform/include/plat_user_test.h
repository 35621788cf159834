// Test controls of the window system: the virtual clock, the scripts that
// answer modal dialogs and sheets, resource scripts, and what was recorded
// (help calls, loops that waited for input). Everything here is reset by
// PlatSetRoot.
#pragma once

#include "plat_gdi_test.h"
#include "prsht.h"
#include "windef.h"
#include "winuser.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- time and the queue
// Dispatches the calling thread's posted messages, then WM_PAINT of
// invalidated windows, until none is left (timers that are not due stay).
// Answers the messages dispatched.
DWORD PlatUserRunUntilIdle(void);
// Moves the virtual clock by ms, firing each timer as it falls due (in time
// order), with the queue run until idle after each.
void PlatUserAdvanceTime(DWORD ms);
// Milliseconds of the virtual clock since the reset.
ULONGLONG PlatUserGetTime(void);

// ---- the mouse and the screen
// Delivers a mouse message (WM_MOUSEMOVE, WM_LBUTTONDOWN, ...) at a screen
// point, as the system would: while a window holds the capture the message
// goes to it; otherwise WM_NCHITTEST picks the window (WindowFromPoint),
// WM_SETCURSOR goes to it, and only an HTCLIENT answer gets the message
// (HTERROR beeps through DefWindowProcW on a button press). The message is
// posted with client coordinates in lParam and keys in wParam; answers the
// window it was posted to, or null.
HWND PlatUserMouseEvent(UINT message, int x, int y, WPARAM keys);
// PlatUserMouseEvent delayMs later on the virtual clock: a loop that runs
// out of messages (a modal dialog's, a scroll bar's tracking, GetMessageW)
// moves the clock to it as to a timer, and PlatUserAdvanceTime delivers it
// when its time comes. Routed when it is delivered, so a button held with
// the capture gets its release.
void PlatUserQueueMouseEvent(UINT message, int x, int y, WPARAM keys, DWORD delayMs);
// Shows (TRUE) or removes the taskbar: a top-level "Shell_TrayWnd" window
// along the bottom 40 pixels of the 1920x1080 screen. Answers it, or null.
HWND PlatUserShowTaskbar(BOOL show);
// Places the taskbar at rect (screen coordinates; a bar along the right
// edge, say), made when there is none, and shows it. Answers it, or null
// for a null or empty rect (the taskbar is left as it was).
HWND PlatUserPlaceTaskbar(const RECT* rect);

// ---- scripts
// A script step for a modal dialog or sheet whose loop ran idle: act on the
// window (send or post messages, press buttons, end the dialog) and answer
// TRUE, or answer FALSE when the script has nothing more to do. step counts
// the calls from 0.
typedef BOOL (*PLAT_DIALOG_SCRIPT)(HWND window, UINT step, void* context);
// The script of dialog template templateId (a file dialog's template id,
// 1536 for the built-in one; PLAT_SHEET_TEMPLATE: of every property sheet
// frame); null removes it.
#define PLAT_SHEET_TEMPLATE 0xFFFFFFFFu
void PlatUserOnDialogShown(DWORD templateId, PLAT_DIALOG_SCRIPT script, void* context);
// Modal loops that found nothing to do (no message, script step or timer)
// and ended with IDCANCEL; the text of the last ("dialog 1032 waits for
// input", "property sheet waits for input").
DWORD PlatUserGetInputWaitCount(void);
BOOL PlatUserGetLastInputWait(WCHAR* text, DWORD cch);

// ---- resource scripts
// Registers the resource script of a module by its file name (no case;
// "" is the host program, hInstance null). Lines:
//   string ID "text"
//   dialog ID X Y W H STYLE "caption"          (then control lines, then "end")
//   control CLASS ID X Y W H STYLE "text"
//   icon ID    cursor ID
//   bitmap ID|"NAME" W H BPP 0xRRGGBB          (a generated DIB of one colour)
//   bitmap ID|"NAME" file "X:\\path.bmp"       (a .bmp file of the machine root,
//                                               read and checked at each load)
//   bitmap ID|"NAME" bmp HEX                   (the bytes of a whole .bmp file in
//                                               hexadecimal, checked as a file is)
//   menu ID                                    (then menu lines, then "end")
//     item ID "text" [grayed|disabled]    separator    popup "text" ... end
// Numbers are decimal or 0x hex; texts are UTF-8 in double quotes with \"
// and \\; '#' starts a comment line. A later script of the same module
// replaces the earlier. FALSE with *errorLine (may be null) := the first bad
// line (nothing registered).
BOOL PlatRegisterResourceScript(LPCWSTR moduleName, const char* script, DWORD* errorLine);

// ---- bitmaps
// The DIB bytes behind a bitmap of LoadBitmapW (for the drawing side);
// FALSE for another handle.
BOOL PlatUserGetBitmapDib(HBITMAP bitmap, const BYTE** bytes, DWORD* size);

// ---- the common controls' version and visual styles
// What comctl32's DllGetVersion reports (0.0 after the reset).
void PlatUserSetCommonControlsVersion(DWORD major, DWORD minor);
// Whether the (present) UxTheme reports visual styles on; off after the reset.
void PlatUserSetThemeActive(BOOL active);
// The calls of DrawThemeBackground and SetWindowTheme, in order.
typedef struct PLAT_THEME_CALL {
    char function[24];      // "DrawThemeBackground" or "SetWindowTheme"
    HWND window;            // SetWindowTheme's; OpenThemeData's for a drawing
    WCHAR classList[64];    // OpenThemeData's class list, or SetWindowTheme's id list
    WCHAR appName[64];      // SetWindowTheme's application name
    int part, state;
    RECT rect;
} PLAT_THEME_CALL;
DWORD PlatUserGetThemeCallCount(void);
BOOL PlatUserGetThemeCall(DWORD index, PLAT_THEME_CALL* out);

// ---- menus
// Queues the answer of the next TrackPopupMenu (0: the user dismissed it).
void PlatUserQueueMenuCommand(UINT command);
// A TrackPopupMenu call: the menu, its owner, the point, what it answered,
// and the ids of its command items (popups included) that were greyed or
// disabled, in menu order (the first 64; greyedCount counts them all).
typedef struct PLAT_MENU_TRACK {
    HMENU menu;
    HWND owner;
    POINT pt;
    UINT command;
    DWORD greyedCount;
    UINT greyed[64];
} PLAT_MENU_TRACK;
DWORD PlatGetMenuTrackCount(void);
BOOL PlatGetMenuTrack(DWORD index, PLAT_MENU_TRACK* out);
// The script of every popup menu: called by TrackPopupMenu once the
// messages waiting were dispatched and before the queued answer is taken,
// so that it may queue the answer (PlatUserQueueMenuCommand) as a user
// picking from the shown menu would; null removes it. Dropped when the
// machine root changes.
typedef void (*PLAT_MENU_SCRIPT)(HMENU menu, HWND owner, void* context);
void PlatUserOnMenuTracked(PLAT_MENU_SCRIPT script, void* context);

// ---- clipboard
// Puts size bytes of 8-bit text on the clipboard as CF_TEXT (a terminator
// is added); null empties it. FALSE when memory runs out.
BOOL PlatSetClipboardText(const char* bytes, DWORD size);

// ---- records
typedef struct PLAT_HELP_CALL {
    HWND window;
    WCHAR file[260];
    UINT command;
    ULONG_PTR data;
} PLAT_HELP_CALL;
DWORD PlatGetHelpCallCount(void);
BOOL PlatGetHelpCall(DWORD index, PLAT_HELP_CALL* out);
DWORD PlatGetBeepCount(void);
// Calls of a sheet callback to the property sheet host's function
// (pfnComPropSheet), in call order, with the host's answer.
typedef struct PLAT_SHEET_HOST_CALL {
    HANDLE host;
    UINT function;
    LPARAM lParam1;
    LPARAM lParam2;
    LONG_PTR answer;
} PLAT_SHEET_HOST_CALL;
DWORD PlatGetSheetHostCallCount(void);
BOOL PlatGetSheetHostCall(DWORD index, PLAT_SHEET_HOST_CALL* out);
// The current property sheet frame (the innermost one running), or null.
HWND PlatUserGetSheet(void);
// Whether PSM_CHANGED marks the page (since its last PSM_UNCHANGED or apply).
BOOL PlatUserIsPageChanged(HWND sheet, HWND page);
// A page of a sheet: its position, template id (0 for a template given by
// name), the tab's title (PSP_USETITLE's text or string, else the
// template's caption), PROPSHEETPAGEW's flags, its window (null until first
// shown) and its PSM_CHANGED mark.
typedef struct PLAT_SHEET_PAGE {
    HWND sheet;
    HWND page;
    DWORD index;
    DWORD templateId;
    DWORD flags;
    BOOL changed;
    WCHAR title[128];  // cut to 127 characters
} PLAT_SHEET_PAGE;
// The pages of a running sheet, in sheet order (0 / FALSE for another window).
DWORD PlatUserGetSheetPageCount(HWND sheet);
BOOL PlatUserGetSheetPage(HWND sheet, DWORD index, PLAT_SHEET_PAGE* out);
// Every activation of a page (before its PSN_SETACTIVE), in order, over
// all sheets since the reset.
DWORD PlatUserGetPageShownCount(void);
BOOL PlatUserGetPageShown(DWORD index, PLAT_SHEET_PAGE* out);

// ---- the test driver: a user at the mouse and the keyboard
// Each action goes in as input does: mouse messages through
// PlatUserMouseEvent (hit test, WM_SETCURSOR, capture), keys to the window
// with the focus, and the queue is run until idle after each action, so the
// controls' own notifications reach their parents before the call returns.
// Every call answers FALSE (doing nothing) for a window that is not there,
// hidden or disabled, as a user could not reach it.
//
// Modifier keys held during a mouse action (PLAT_KEY_*): they are down for
// GetKeyState and in the messages' MK_ flags.
#define PLAT_KEY_SHIFT 0x0001u
#define PLAT_KEY_CONTROL 0x0002u
#define PLAT_KEY_ALT 0x0004u
// Buttons and click counts.
#define PLAT_MOUSE_LEFT 0u
#define PLAT_MOUSE_RIGHT 1u
// The live dialog made last from template templateId (a property page
// included), or null.
HWND PlatUserFindDialog(DWORD templateId);
// The child window with id under a dialog or sheet (grandchildren
// included: a sheet's page controls), the first in z-order; null for none.
HWND PlatUserFindControl(HWND parent, int id);
// Button down and up at a screen point (clicks 2: down, up, double click,
// up); modifiers from PLAT_KEY_*. FALSE when no window takes the press.
BOOL PlatUserClickAt(int x, int y, UINT button, UINT clicks, DWORD modifiers);
// The same at the centre of a window (it must be visible and enabled).
BOOL PlatUserClickWindow(HWND window, UINT button, UINT clicks, DWORD modifiers);
// Moves the pointer to a screen point (WM_MOUSEMOVE where it lands).
BOOL PlatUserMoveMouse(int x, int y, DWORD modifiers);
// A virtual key going down (TRUE) or up, to the window with the focus.
BOOL PlatUserKey(UINT virtualKey, BOOL down);
// Types text: per character WM_KEYDOWN, WM_CHAR and WM_KEYUP to the window
// with the focus (the key code of a letter or digit is its upper-case
// character, VK_RETURN for CR, VK_BACK for 8, VK_TAB for 9, 0 otherwise).
// FALSE when no window has the focus.
BOOL PlatUserType(LPCWSTR text);
// Puts size bytes of 8-bit text on the clipboard and pastes them into the
// window with the focus, as Ctrl+V does (WM_PASTE).
BOOL PlatUserPaste(const char* bytes, DWORD size);
// Gives a control the focus (WM_KILLFOCUS to the old one, then WM_SETFOCUS).
BOOL PlatUserFocus(HWND control);
// Picks entry index of a combo box, list box or report list view (its row
// clicked in the first column) as a user does: a list that
// Picks entry index of a combo box or list box as a user does (or tab
// index of a tab control: a click on the tab): a list that
// gives its item rectangles (LB_GETITEMRECT; a combo box's dropped list
// through CB_GETCOMBOBOXINFO after CB_SHOWDROPDOWN) gets a click on the
// item, so the control itself selects and notifies; for one that does not,
// the selection is set and the control's notification sent to its parent
// (CBN_SELCHANGE, or LBN_SELCHANGE for an LBS_NOTIFY list). FALSE for an
// index out of range.
BOOL PlatUserPick(HWND control, int index);
// The first entry of a combo box, list box or list view whose item data
// (a row's lParam) is data, or whose text (a row's first column) is text
// (exact, no case); -1 for none.
int PlatUserFindItemByData(HWND control, LPARAM data);
int PlatUserFindItemByText(HWND control, LPCWSTR text);
// A user scroll of a scroll bar control: WM_HSCROLL (or WM_VSCROLL for
// SBS_VERT) to its parent with the code and position, lParam the bar.
BOOL PlatUserScroll(HWND bar, int code, int position);
// Clicks the button with id of the current sheet's frame (OK, Cancel,
// Apply, Help 9, or one a page added there).
BOOL PlatUserPressSheetButton(int id);
// Shows the page of template id of the current sheet (PSM_SETCURSELID).
BOOL PlatUserShowPage(DWORD templateId);

// ---- report list views: the rows as stored (for owner-drawn rows, the
// texts the program gave, not what it drew)
#define PLAT_LIST_VIEW_COLUMNS 8
#define PLAT_LIST_VIEW_TEXT 128
typedef struct PLAT_LIST_VIEW_ROW {
    DWORD columns;                                       // cells filled (the columns, at least 1, at most 8)
    WCHAR text[PLAT_LIST_VIEW_COLUMNS][PLAT_LIST_VIEW_TEXT];  // each cut to 127 characters
    UINT state;                                          // LVIS_* bits
    LPARAM lParam;
} PLAT_LIST_VIEW_ROW;
// The rows of a SysListView32 window (0 / FALSE for another window or a
// row that is not there).
DWORD PlatUserGetListViewRowCount(HWND listView);
BOOL PlatUserGetListViewRow(HWND listView, DWORD row, PLAT_LIST_VIEW_ROW* out);
// ---- tree views
// An item of a tree view as the stand-in shows it: every item expanded,
// depth first in sibling order. item and parent are the HTREEITEM handles
// (parent null for a root item), depth 0 for a root item.
typedef struct PLAT_TREE_ITEM {
    void* item;
    void* parent;
    DWORD depth;
    LPARAM data;
    WCHAR text[260];  // cut to 259 characters
} PLAT_TREE_ITEM;
// The number of items of a tree view (0 for another window).
DWORD PlatUserGetTreeItemCount(HWND tree);
// Item index in that order; FALSE past the last or for another window.
BOOL PlatUserGetTreeItem(HWND tree, DWORD index, PLAT_TREE_ITEM* out);

#ifdef __cplusplus
}
#endif
