// The window system: windows and their classes, messages and timers, focus,
// the dialog manager and the resource loader's dialog side. Included by
// winuser.h; names, values and layouts as published.
//
// The stand-in is headless and deterministic: nothing is shown, time comes
// from a virtual clock (plat_user_test.h), and no call ever waits for real
// input. A modal loop whose queue runs empty runs the test script
// registered for its dialog; with no script step and no timer left, the
// loop is recorded as waiting for input and ends with IDCANCEL.
#pragma once

#include "windef.h"
#include "winuser.h"

struct HFONT__ { int unused; };
typedef HFONT__* HFONT;
struct HBRUSH__ { int unused; };
typedef HBRUSH__* HBRUSH;
struct HICON__ { int unused; };
typedef HICON__* HICON;
typedef HICON HCURSOR;
struct HMENU__ { int unused; };
typedef HMENU__* HMENU;
struct HBITMAP__ { int unused; };
typedef HBITMAP__* HBITMAP;

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
typedef BOOL (*WNDENUMPROC)(HWND, LPARAM);
typedef void (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

// ---- messages
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_SHOWWINDOW 0x0018
#define WM_SETCURSOR 0x0020
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_NEXTDLGCTL 0x0028
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_NOTIFY 0x004E
#define WM_HELP 0x0053
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCHITTEST 0x0084
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_MBUTTON 0x0010
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define WM_ERASEBKGND 0x0014
#define WM_CONTEXTMENU 0x007B
#define WM_NCPAINT 0x0085
#define WM_RBUTTONDBLCLK 0x0206
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WS_EX_CONTEXTHELP 0x00000400L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WM_USER 0x0400
#define WM_APP 0x8000

// WM_NCHITTEST answers.
#define HTERROR (-2)
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2

// ---- styles
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define SS_NOTIFY 0x00000100L
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_3STATE 0x00000005L
#define BS_AUTO3STATE 0x00000006L
#define BS_AUTORADIOBUTTON 0x00000009L
#define BS_OWNERDRAW 0x0000000BL
#define BS_TYPEMASK 0x0000000FL
#define BS_LEFTTEXT 0x00000020L
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002
#define BN_CLICKED 0

// ---- window longs, relations, show commands, peek flags
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC 8
#define DWLP_USER 16
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5
#define SW_SHOWNOACTIVATE 4
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define HWND_DESKTOP ((HWND)0)

// Screen size of the stand-in's one display.
#define PLAT_SCREEN_WIDTH 1920
#define PLAT_SCREEN_HEIGHT 1080

// GetSystemMetrics: the screen and the classic scheme's scroll bars.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21

// MSG, 48 bytes: +0 hwnd +8 message +16 wParam +24 lParam +32 time +36 pt +44 lPrivate
typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
    DWORD lPrivate;
} MSG, *LPMSG, *PMSG;
static_assert(sizeof(MSG) == 48 && offsetof(MSG, time) == 32 && offsetof(MSG, pt) == 36);

// WNDCLASSEXW, 80 bytes: +0 cbSize +4 style +8 lpfnWndProc +16 cbClsExtra
//   +20 cbWndExtra +24 hInstance +32 hIcon +40 hCursor +48 hbrBackground
//   +56 lpszMenuName +64 lpszClassName +72 hIconSm
typedef struct tagWNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
} WNDCLASSEXW, *PWNDCLASSEXW, *LPWNDCLASSEXW;
static_assert(sizeof(WNDCLASSEXW) == 80 && offsetof(WNDCLASSEXW, lpszClassName) == 64);

// Owner-drawn lists and combo boxes.
#define CBS_OWNERDRAWFIXED 0x0010L
#define LBS_OWNERDRAWFIXED 0x0010L

// List boxes and combo boxes: their items (text and item data) and the
// current selection. Sorted styles insert in order without case.
#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define CBS_DROPDOWN 0x0002L
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_SORT 0x0100L
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETCURSEL 0x0186
#define EM_SETSEL 0x00B1
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_FINDSTRINGEXACT 0x01A2
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_ERR (-1)
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETDROPPEDCONTROLRECT 0x0152
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_SETCURSEL 0x014E
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_FINDSTRINGEXACT 0x0158
#define CB_ERR (-1)
#define CBN_SELCHANGE 1
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3

// MEASUREITEMSTRUCT, 32 bytes: +0 CtlType +4 CtlID +8 itemID +12 itemWidth
//   +16 itemHeight +24 itemData
typedef struct tagMEASUREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemWidth;
    UINT itemHeight;
    ULONG_PTR itemData;
} MEASUREITEMSTRUCT, *LPMEASUREITEMSTRUCT;
static_assert(sizeof(MEASUREITEMSTRUCT) == 32 && offsetof(MEASUREITEMSTRUCT, itemData) == 24);

// NMHDR, 24 bytes: +0 hwndFrom +8 idFrom +16 code
typedef struct tagNMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
} NMHDR, *LPNMHDR;
static_assert(sizeof(NMHDR) == 24 && offsetof(NMHDR, code) == 16);

// ---- standard controls (BUTTON, STATIC, EDIT, COMBOBOX, LISTBOX, SCROLLBAR)
// Messages the controls take and send.
#define WM_CANCELMODE 0x001F
#define WM_GETDLGCODE 0x0087
#define WM_CAPTURECHANGED 0x0215
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138

// Virtual keys (WM_KEYDOWN wParam).
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_DELETE 0x2E
#define VK_F4 0x73
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_PACKET 0xE7  // a character without a key: HIWORD(lParam) of the key message

// WM_GETDLGCODE answers.
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// Buttons.
#define BS_GROUPBOX 0x00000007L
#define BS_NOTIFY 0x00004000L
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BM_GETIMAGE 0x00F6
#define BM_SETIMAGE 0x00F7
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7

// Statics.
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_ICON 0x00000003L
#define SS_OWNERDRAW 0x0000000DL
#define SS_BITMAP 0x0000000EL
#define SS_SIMPLE 0x0000000BL
#define SS_LEFTNOWORDWRAP 0x0000000CL
#define SS_ETCHEDHORZ 0x00000010L
#define SS_ETCHEDVERT 0x00000011L
#define SS_ETCHEDFRAME 0x00000012L
#define SS_TYPEMASK 0x0000001FL
#define SS_NOPREFIX 0x00000080L
#define SS_CENTERIMAGE 0x00000200L
#define SS_SUNKEN 0x00001000L
#define STM_SETICON 0x0170
#define STM_GETICON 0x0171
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173
#define STN_CLICKED 0
#define STN_DBLCLK 1

// Edits.
#define ES_LEFT 0x0000L
#define ES_MULTILINE 0x0004L
#define ES_UPPERCASE 0x0008L
#define ES_LOWERCASE 0x0010L
#define ES_PASSWORD 0x0020L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NOHIDESEL 0x0100L
#define ES_READONLY 0x0800L
#define ES_WANTRETURN 0x1000L
#define ES_NUMBER 0x2000L
#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_GETLINECOUNT 0x00BA
#define EM_REPLACESEL 0x00C2
#define EM_LIMITTEXT 0x00C5
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_SETPASSWORDCHAR 0x00CC
#define EM_SETREADONLY 0x00CF
#define EM_GETPASSWORDCHAR 0x00D2
#define EM_GETLIMITTEXT 0x00D5
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_ERRSPACE 0x0500
#define EN_MAXTEXT 0x0501

// Combo boxes (beyond the item messages above).
#define CBS_SIMPLE 0x0001L
#define CBS_OWNERDRAWVARIABLE 0x0020L
#define CBS_HASSTRINGS 0x0200L
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETDROPPEDCONTROLRECT 0x0152
#define CB_SETITEMHEIGHT 0x0153
#define CB_GETITEMHEIGHT 0x0154
#define CB_GETDROPPEDSTATE 0x0157
#define CB_GETTOPINDEX 0x015B
#define CB_SETTOPINDEX 0x015C
#define CB_ERRSPACE (-2)
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

// List boxes (beyond the item messages above).
#define LBS_OWNERDRAWVARIABLE 0x0020L
#define LBS_HASSTRINGS 0x0040L
#define LBS_NOINTEGRALHEIGHT 0x0100L
#define LBS_DISABLENOSCROLL 0x1000L
#define LB_SELECTSTRING 0x018C
#define LB_GETTOPINDEX 0x018E
#define LB_FINDSTRING 0x018F
#define LB_SETTOPINDEX 0x0197
#define LB_GETITEMRECT 0x0198
#define LB_SETITEMHEIGHT 0x01A0
#define LB_GETITEMHEIGHT 0x01A1
#define LB_ITEMFROMPOINT 0x01A9
#define LB_OKAY 0
#define LB_ERRSPACE (-2)
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

// Scroll bars.
#define SBS_HORZ 0x0000L
#define SBS_VERT 0x0001L
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8
#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_GETRANGE 0x00E3
#define SBM_ENABLE_ARROWS 0x00E4
#define SBM_SETRANGEREDRAW 0x00E6
#define SBM_SETSCROLLINFO 0x00E9
#define SBM_GETSCROLLINFO 0x00EA
#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)
#define ESB_ENABLE_BOTH 0x0000
#define ESB_DISABLE_LTUP 0x0001
#define ESB_DISABLE_LEFT 0x0001
#define ESB_DISABLE_UP 0x0001
#define ESB_DISABLE_RTDN 0x0002
#define ESB_DISABLE_RIGHT 0x0002
#define ESB_DISABLE_DOWN 0x0002
#define ESB_DISABLE_BOTH 0x0003

// SCROLLINFO, 28 bytes: +0 cbSize +4 fMask +8 nMin +12 nMax +16 nPage +20 nPos
//   +24 nTrackPos
typedef struct tagSCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
} SCROLLINFO, *LPSCROLLINFO;
typedef const SCROLLINFO* LPCSCROLLINFO;
static_assert(sizeof(SCROLLINFO) == 28 && offsetof(SCROLLINFO, nTrackPos) == 24);

// Owner drawing.
#define ODT_MENU 1
#define ODT_BUTTON 4
#define ODT_STATIC 5
#define ODA_DRAWENTIRE 0x0001
#define ODA_SELECT 0x0002
#define ODA_FOCUS 0x0004
#define ODS_SELECTED 0x0001
#define ODS_GRAYED 0x0002
#define ODS_DISABLED 0x0004
#define ODS_CHECKED 0x0008
#define ODS_FOCUS 0x0010
#define ODS_DEFAULT 0x0020
#define ODS_COMBOBOXEDIT 0x1000

// DRAWITEMSTRUCT, 64 bytes: +0 CtlType +4 CtlID +8 itemID +12 itemAction
//   +16 itemState +24 hwndItem +32 hDC +40 rcItem +56 itemData
typedef struct tagDRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
} DRAWITEMSTRUCT, *LPDRAWITEMSTRUCT;
static_assert(sizeof(DRAWITEMSTRUCT) == 64 && offsetof(DRAWITEMSTRUCT, rcItem) == 40 &&
              offsetof(DRAWITEMSTRUCT, itemData) == 56);

// PAINTSTRUCT, 72 bytes: +0 hdc +8 fErase +12 rcPaint +28 fRestore
//   +32 fIncUpdate +36 rgbReserved[32]
typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;
static_assert(sizeof(PAINTSTRUCT) == 72 && offsetof(PAINTSTRUCT, rcPaint) == 12);

#ifdef __cplusplus
extern "C" {
#endif

// ---- classes and windows
// Registers a class (its name, procedure and instance); 0 with
// ERROR_CLASS_ALREADY_EXISTS for a name taken. The standard classes
// "BUTTON", "STATIC", "EDIT", "COMBOBOX", "LISTBOX" and "SCROLLBAR" are
// registered by the system.
ATOM RegisterClassExW(const WNDCLASSEXW* wc);
BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);
// The class record of a registered class (hInstance is not compared):
// lpfnWndProc, hInstance, lpszClassName. FALSE with
// ERROR_CLASS_DOES_NOT_EXIST.
BOOL GetClassInfoExW(HINSTANCE hInstance, LPCWSTR lpszClass, LPWNDCLASSEXW lpwcx);
int GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount);
// Sends WM_NCCREATE and WM_CREATE (lParam null); a window whose WM_NCCREATE
// answers 0 or WM_CREATE -1 is destroyed and null answered. lpParam is
// not handed on.
HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam);
// Children first: WM_DESTROY to the window, then its children's, then
// WM_NCDESTROY from the children up. Its timers and queued messages go.
BOOL DestroyWindow(HWND hWnd);
BOOL IsWindow(HWND hWnd);
LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex);
// Answers the previous value; GWLP_WNDPROC subclasses the window.
LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
HWND GetParent(HWND hWnd);
HWND GetWindow(HWND hWnd, UINT uCmd);
HWND GetTopWindow(HWND hWnd);
// A top-level window by class and title (either may be null).
HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName);
BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam);
BOOL ShowWindow(HWND hWnd, int nCmdShow);
// Sends WM_ENABLE when the state changes; answers whether it was disabled.
BOOL EnableWindow(HWND hWnd, BOOL bEnable);
BOOL IsWindowVisible(HWND hWnd);
BOOL IsWindowEnabled(HWND hWnd);
BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
BOOL GetWindowRect(HWND hWnd, RECT* lpRect);
BOOL GetClientRect(HWND hWnd, RECT* lpRect);
BOOL ScreenToClient(HWND hWnd, POINT* lpPoint);
BOOL ClientToScreen(HWND hWnd, POINT* lpPoint);
int MapWindowPoints(HWND hWndFrom, HWND hWndTo, POINT* lpPoints, UINT cPoints);
// Through WM_SETTEXT and WM_GETTEXT.
BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString);
int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
int GetWindowTextLengthW(HWND hWnd);

// ---- focus, capture, activation
// Sends WM_KILLFOCUS to the old window and WM_SETFOCUS to the new one, at
// once. Answers the old focus.
HWND SetFocus(HWND hWnd);
HWND GetFocus(void);
HWND SetCapture(HWND hWnd);
BOOL ReleaseCapture(void);
HWND GetCapture(void);
// The deepest visible, enabled window under a screen point whose
// WM_NCHITTEST does not answer HTTRANSPARENT (a transparent window lets the
// windows beneath it answer); null for none.
HWND WindowFromPoint(POINT Point);
// Where the last mouse event of the test put the pointer (screen).
BOOL GetCursorPos(POINT* lpPoint);
// The window the test made active (PlatSetActiveWindow), else the active
// modal dialog or sheet, else null.
HWND GetActiveWindow(void);

// ---- messages and timers
LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int nExitCode);
// Posted messages first, then WM_PAINT of an invalidated window, then due
// timers. wMsgFilterMin/Max 0/0 take every message.
BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
// As PeekMessageW with PM_REMOVE; an empty queue advances the virtual clock
// to the next timer, and with none answers -1 (never waits). FALSE for
// WM_QUIT.
BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
// Returns once the calling thread has a message to take: at once when one
// is there (a posted message, a WM_PAINT, a due timer); else the virtual
// clock moves to the thread's next timer or queued input
// (PlatUserQueueMouseEvent; an input is delivered), as a real wait would
// end there. With no input queued nothing but the test could end the wait
// (a button held with no release to come, as a scroll bar's tracking
// finds): FALSE, the wait recorded (PlatUserGetLastInputWait).
BOOL WaitMessage(void);
BOOL TranslateMessage(const MSG* lpMsg);
LRESULT DispatchMessageW(const MSG* lpMsg);
BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
BOOL ValidateRect(HWND hWnd, const RECT* lpRect);
BOOL GetUpdateRect(HWND hWnd, RECT* lpRect, BOOL bErase);
// Validates the whole update region and answers a context on the window's
// client surface that draws only inside the update rectangle (lpPaint->hdc;
// rcPaint the update rectangle, client coordinates; empty when the window
// had nothing to paint); EndPaint releases it.
HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
// The screen's size (PLAT_SCREEN_WIDTH x PLAT_SCREEN_HEIGHT) and the scroll
// bars' arrows, 17 pixels each way as the classic scheme; 0 for any other index.
int GetSystemMetrics(int nIndex);
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);

// ---- dialogs
// A modal dialog from template lpTemplateName of hInstance's resource
// script: its controls are made (WM_MEASUREITEM for owner-draw lists
// before WM_INITDIALOG), WM_INITDIALOG gets dwInitParam, and a nested loop
// runs until EndDialog; answers its value. -1 without the template.
INT_PTR DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam);
// A modeless dialog from the template (lpDialogFunc may be null). A module
// without a resource script makes an empty dialog whose controls come into
// being as their texts are first set. Null with ERROR_RESOURCE_NAME_NOT_FOUND
// when the script lacks the template or the test marked it missing.
HWND CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam);
BOOL EndDialog(HWND hDlg, INT_PTR nResult);
HWND GetDlgItem(HWND hDlg, int nIDDlgItem);
int GetDlgCtrlID(HWND hWnd);
BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString);
// Copies at most cchMax - 1 characters and a terminator; answers the
// characters copied (0 and "" for a control never set).
UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax);
BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
UINT IsDlgButtonChecked(HWND hDlg, int nIDButton);
LRESULT SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);
// The dialog manager's keyboard: for a message to the dialog or one of its
// controls, Tab and Shift+Tab move the focus between WS_TABSTOP controls,
// the arrow keys within a WS_GROUP group (a radio button reached is
// clicked), Enter presses the focused push button or the default one
// (DM_GETDEFID, else IDOK), Esc sends IDCANCEL, and a character without
// Alt (for a control that does not take characters) or with it (WM_SYSCHAR)
// picks the control whose text marks it with '&'. A control whose
// WM_GETDLGCODE asks for a key gets it. TRUE when the message was the
// dialog's (handled or dispatched), FALSE for another window's.
BOOL IsDialogMessageW(HWND hDlg, LPMSG lpMsg);
// The next (or, with bPrevious, the previous) visible, enabled WS_TABSTOP
// control after hCtl in tab order, wrapping; controls of child dialogs
// (property pages) take their place in the order. hCtl null starts at the
// first (or last). Null when there is none.
HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
// The next (or previous) visible, enabled control of hCtl's group (from a
// WS_GROUP control to before the next one), wrapping; hCtl itself when it
// is alone.
HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
BOOL IsChild(HWND hWndParent, HWND hWnd);
// A dialog's default push button: DM_GETDEFID answers MAKELONG(id,
// DC_HASDEFID), or 0 without one; DM_SETDEFID makes id the default (its
// BS_DEFPUSHBUTTON style, the old one's taken away).
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B

// ---- resources of the script
HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
// A null instance also has the system's shared cursors (IDC_ARROW ...).
HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);
// A bitmap of the resource script, by id or name: the same handle for the
// same resource; null with ERROR_RESOURCE_NAME_NOT_FOUND. A bitmap the
// script takes from a .bmp file is read and checked at each load: null
// with the file's open error (ERROR_FILE_NOT_FOUND, ...) or
// ERROR_INVALID_DATA for a file that is no well-formed bitmap.
HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x00000000
#define LR_MONOCHROME 0x00000001
#define LR_LOADFROMFILE 0x00000010
#define LR_LOADTRANSPARENT 0x00000020
#define LR_DEFAULTSIZE 0x00000040
#define LR_VGACOLOR 0x00000080
#define LR_LOADMAP3DCOLORS 0x00001000
#define LR_CREATEDIBSECTION 0x00002000
#define LR_SHARED 0x00008000
// IMAGE_BITMAP only: a bitmap of hInst's resource script (as LoadBitmapW),
// or with LR_LOADFROMFILE the .bmp file named by name (a Windows path;
// hInst is not used). A file is checked whole before use (file header,
// info header of 40, 108 or 124 bytes, planes, bit count 1, 4, 8, 16, 24
// or 32 with a compression that fits it, width and height up to 32767,
// colour table length, masks, the offset and size of the pixels, RLE
// runs that stay inside the image and the data, an embedded colour
// profile); its DIB bytes (header, masks, colour table, pixels, profile)
// are kept as a resource's are (PlatUserGetBitmapDib). cx and cy must be
// 0 or the bitmap's own size (no stretching); LR_DEFAULTCOLOR,
// LR_CREATEDIBSECTION, LR_DEFAULTSIZE and LR_SHARED are accepted. Null
// with ERROR_INVALID_DATA for a malformed file, the open error of a file
// that cannot be read, ERROR_RESOURCE_NAME_NOT_FOUND for a missing
// resource, ERROR_NOT_SUPPORTED for icons, cursors, a size to stretch to
// or a colour-changing flag, ERROR_INVALID_PARAMETER for other types or
// flags or a null name.
HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);
HCURSOR SetCursor(HCURSOR hCursor);
HCURSOR GetCursor(void);

// ---- menus
#define MF_BYCOMMAND 0x00000000L
#define MF_ENABLED 0x00000000L
#define MF_STRING 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_POPUP 0x00000010L
#define MF_BYPOSITION 0x00000400L
#define MF_SEPARATOR 0x00000800L
#define TPM_LEFTALIGN 0x0000L
#define TPM_LEFTBUTTON 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_NONOTIFY 0x0080L
#define TPM_RETURNCMD 0x0100L
// A fresh copy of a menu of the module's resource script (each popup a
// menu of its own); null with ERROR_RESOURCE_NAME_NOT_FOUND.
HMENU LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName);
// Destroys the menu and its popups.
BOOL DestroyMenu(HMENU hMenu);
HMENU GetSubMenu(HMENU hMenu, int nPos);
int GetMenuItemCount(HMENU hMenu);
UINT GetMenuItemID(HMENU hMenu, int nPos);
// MF_BYCOMMAND looks through the popups too. Answers the previous state
// (MF_ENABLED, MF_GRAYED, MF_DISABLED) or (UINT)-1 for no such item.
UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);
BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
// Shows nothing: the answer is the next one the test queued
// (PlatUserQueueMenuCommand), 0 with none or when it names a greyed,
// disabled or missing item. Posted messages are dispatched first, as the
// menu's own loop would. With TPM_RETURNCMD the command is answered;
// otherwise a pick posts WM_COMMAND to hWnd and TRUE is answered. Each
// call is recorded with the items that were greyed.
BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd, const RECT* prcRect);

// ---- scroll bars: SB_CTL only (a SCROLLBAR control); the window's own
// bars (SB_HORZ, SB_VERT) are not kept and fail with ERROR_NOT_SUPPORTED.
// As the SBM_* messages: the position stays within nMin .. nMax - max(nPage - 1, 0).
int SetScrollInfo(HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO lpsi);
// Answers the previous position (0 on failure).
int SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw);
int GetScrollPos(HWND hWnd, int nBar);
BOOL SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw);
BOOL GetScrollRange(HWND hWnd, int nBar, int* lpMinPos, int* lpMaxPos);
// ESB_* for the arrows of a SCROLLBAR control (wSBflags SB_CTL); FALSE when
// they were in that state already.
BOOL EnableScrollBar(HWND hWnd, UINT wSBflags, UINT wArrows);

// ---- help, beeps
#define HELP_CONTEXT 0x0001L
#define HELP_QUIT 0x0002L
#define HELP_CONTENTS 0x0003L
#define HELP_CONTEXTPOPUP 0x0008L
#define HELP_CONTEXTMENU 0x000AL
#define HELP_WM_HELP 0x000CL
// WM_HELP's lParam: the item the user asked about (HELPINFO_WINDOW).
#define HELPINFO_WINDOW 0x0001
#define HELPINFO_MENUITEM 0x0002
typedef struct tagHELPINFO {
    UINT cbSize;
    int iContextType;
    int iCtrlId;
    HANDLE hItemHandle;
    DWORD_PTR dwContextId;
    POINT MousePos;
} HELPINFO, *LPHELPINFO;
static_assert(sizeof(HELPINFO) == 40 && offsetof(HELPINFO, hItemHandle) == 16 && offsetof(HELPINFO, MousePos) == 32);
// Recorded (plat_user_test.h); TRUE.
BOOL WinHelpW(HWND hWndMain, LPCWSTR lpszHelp, UINT uCommand, ULONG_PTR dwData);
BOOL MessageBeep(UINT uType);

// ---- keyboard and mouse input, and the control messages the test driver
// sends as a user's input makes them (each guarded: the controls' own
// families define some of them too)
#ifndef VK_BACK
#define VK_BACK 0x08
#endif
#ifndef VK_TAB
#define VK_TAB 0x09
#endif
#ifndef VK_RETURN
#define VK_RETURN 0x0D
#endif
#ifndef VK_SHIFT
#define VK_SHIFT 0x10
#endif
#ifndef VK_CONTROL
#define VK_CONTROL 0x11
#endif
#ifndef VK_MENU
#define VK_MENU 0x12
#endif
#ifndef VK_ESCAPE
#define VK_ESCAPE 0x1B
#endif
#ifndef VK_SPACE
#define VK_SPACE 0x20
#endif
#ifndef VK_END
#define VK_END 0x23
#endif
#ifndef VK_HOME
#define VK_HOME 0x24
#endif
#ifndef VK_LEFT
#define VK_LEFT 0x25
#endif
#ifndef VK_UP
#define VK_UP 0x26
#endif
#ifndef VK_RIGHT
#define VK_RIGHT 0x27
#endif
#ifndef VK_DOWN
#define VK_DOWN 0x28
#endif
#ifndef VK_DELETE
#define VK_DELETE 0x2E
#endif
#ifndef VK_F1
#define VK_F1 0x70
#endif
#ifndef VK_F4
#define VK_F4 0x73
#endif
#ifndef MK_SHIFT
#define MK_SHIFT 0x0004
#endif
#ifndef MK_CONTROL
#define MK_CONTROL 0x0008
#endif
#ifndef WM_RBUTTONDBLCLK
#define WM_RBUTTONDBLCLK 0x0206
#endif
#ifndef WM_PASTE
#define WM_PASTE 0x0302
#endif
#ifndef SBS_VERT
#define SBS_VERT 0x0001L
#endif
#ifndef SBM_GETPOS
#define SBM_GETPOS 0x00E1
#endif
#ifndef LB_GETITEMRECT
#define LB_GETITEMRECT 0x0198
#endif
#ifndef LB_GETTOPINDEX
#define LB_GETTOPINDEX 0x018E
#endif
#ifndef LB_SETTOPINDEX
#define LB_SETTOPINDEX 0x0197
#endif
#ifndef CB_SHOWDROPDOWN
#define CB_SHOWDROPDOWN 0x014F
#endif
#ifndef CB_GETTOPINDEX
#define CB_GETTOPINDEX 0x015B
#endif
#ifndef CB_SETTOPINDEX
#define CB_SETTOPINDEX 0x015C
#endif
#ifndef CB_GETDROPPEDSTATE
#define CB_GETDROPPEDSTATE 0x0157
#endif
#ifndef CB_GETDROPPEDCONTROLRECT
#define CB_GETDROPPEDCONTROLRECT 0x0152
#endif
#ifndef CB_GETITEMHEIGHT
#define CB_GETITEMHEIGHT 0x0154
#endif
#ifndef CB_GETCOMBOBOXINFO
#define CB_GETCOMBOBOXINFO 0x0164
// COMBOBOXINFO, 64 bytes: +0 cbSize +4 rcItem +20 rcButton +36 stateButton
//   +40 hwndCombo +48 hwndItem +56 hwndList
typedef struct tagCOMBOBOXINFO {
    DWORD cbSize;
    RECT rcItem;
    RECT rcButton;
    DWORD stateButton;  // STATE_SYSTEM_PRESSED while dropped
    HWND hwndCombo;
    HWND hwndItem;
    HWND hwndList;
} COMBOBOXINFO, *PCOMBOBOXINFO, *LPCOMBOBOXINFO;
static_assert(sizeof(COMBOBOXINFO) == 64 && offsetof(COMBOBOXINFO, hwndList) == 56);
#define STATE_SYSTEM_PRESSED 0x00000008
#endif
#ifndef CBN_SELCHANGE
#define CBN_SELCHANGE 1
#endif
#ifndef LBN_SELCHANGE
#define LBN_SELCHANGE 1
#endif

#ifdef __cplusplus
extern "C" {
#endif
// The state of a virtual key as the input so far left it: the high bit
// set while it is down (only the test driver's keys go down).
SHORT GetKeyState(int nVirtKey);
#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
}
#endif
