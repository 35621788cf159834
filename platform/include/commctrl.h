// The common controls the window system offers: the trackbar class. It is
// registered with the standard classes (no InitCommonControlsEx needed).
// Names and values as published.
#pragma once

#include "windef.h"
#include "winuser.h"

// Supplies the class names, styles, message numbers and records through which a program and the
// trackbar, list view, tab and tree controls talk. A window is created by class name and driven by
// messages numbered from a base; larger requests pass a record whose mask says which members
// count. Events come back as notification codes or, for the trackbar, as scroll codes. The
// static_asserts pin sizes and key offsets, so a changed member type or order stops the build
// instead of corrupting data between the two sides.
#define TRACKBAR_CLASSW u"msctls_trackbar32"

// ---- trackbar styles
#define TBS_AUTOTICKS 0x0001
#define TBS_VERT 0x0002
// Zero-valued styles name a default and cannot be tested with &; a horizontal trackbar is one
// without TBS_VERT.
#define TBS_HORZ 0x0000
#define TBS_TOP 0x0004
#define TBS_BOTTOM 0x0000
// Shares its bit with TBS_TOP: the orientation decides whether 0x0004 means the top or the left
// side.
#define TBS_LEFT 0x0004
#define TBS_RIGHT 0x0000
#define TBS_BOTH 0x0008
#define TBS_NOTICKS 0x0010
#define TBS_ENABLESELRANGE 0x0020
#define TBS_FIXEDLENGTH 0x0040
#define TBS_NOTHUMB 0x0080
#define TBS_TOOLTIPS 0x0100
#define TBS_REVERSED 0x0200
#define TBS_DOWNISLEFT 0x0400

// ---- trackbar messages
#define TBM_GETPOS (WM_USER)
// Numbers from WM_USER up are private to a window class, so the same value means something else to
// another control. Make sure of the class before sending, as UiControl::ScrollPos does.
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
#define TBM_GETTIC (WM_USER + 3)
#define TBM_SETTIC (WM_USER + 4)
#define TBM_SETPOS (WM_USER + 5)
// Takes the position in LPARAM; WPARAM only says whether to redraw.
#define TBM_SETRANGE (WM_USER + 6)
// Packs both ends into one LPARAM as 16-bit halves; wider ranges need TBM_SETRANGEMIN and
// TBM_SETRANGEMAX.
#define TBM_SETRANGEMIN (WM_USER + 7)
#define TBM_SETRANGEMAX (WM_USER + 8)
#define TBM_CLEARTICS (WM_USER + 9)
#define TBM_GETNUMTICS (WM_USER + 16)
#define TBM_SETTICFREQ (WM_USER + 20)
#define TBM_SETPAGESIZE (WM_USER + 21)
#define TBM_GETPAGESIZE (WM_USER + 22)
#define TBM_SETLINESIZE (WM_USER + 23)
#define TBM_GETLINESIZE (WM_USER + 24)
#define TBM_GETTHUMBRECT (WM_USER + 25)
#define TBM_GETCHANNELRECT (WM_USER + 26)

// ---- WM_HSCROLL / WM_VSCROLL codes of a trackbar
#define TB_LINEUP 0
// These codes have the same values as the SB_ codes of a scroll bar, so one WM_HSCROLL or
// WM_VSCROLL handler can serve both.
#define TB_LINEDOWN 1
#define TB_PAGEUP 2
#define TB_PAGEDOWN 3
// Only this code and TB_THUMBTRACK carry the position in the high word of WPARAM; for the others,
// ask with TBM_GETPOS.
#define TB_THUMBPOSITION 4
#define TB_THUMBTRACK 5
#define TB_TOP 6
#define TB_BOTTOM 7
#define TB_ENDTRACK 8

// ---- the list view (report view): class, styles, item and column records,
// messages and notifications. Layouts as the 64-bit SDK declares them.
#define WC_LISTVIEWW u"SysListView32"

#define LVS_ICON 0x0000
#define LVS_REPORT 0x0001
#define LVS_SMALLICON 0x0002
#define LVS_LIST 0x0003
// The view type is a number in the low two bits, not a set of flags. LVS_LIST (3) & LVS_REPORT (1)
// is non-zero, so mask first and then compare: (style & LVS_TYPEMASK) == LVS_REPORT.
#define LVS_TYPEMASK 0x0003
#define LVS_SINGLESEL 0x0004
#define LVS_SHOWSELALWAYS 0x0008
#define LVS_SORTASCENDING 0x0010
#define LVS_SORTDESCENDING 0x0020
#define LVS_SHAREIMAGELISTS 0x0040
#define LVS_NOLABELWRAP 0x0080
#define LVS_AUTOARRANGE 0x0100
#define LVS_EDITLABELS 0x0200
#define LVS_OWNERDRAWFIXED 0x0400
#define LVS_ALIGNLEFT 0x0800
#define LVS_OWNERDATA 0x1000
#define LVS_NOSCROLL 0x2000
#define LVS_NOCOLUMNHEADER 0x4000
#define LVS_NOSORTHEADER 0x8000

// Extended list view styles travel by LVM_SETEXTENDEDLISTVIEWSTYLE, not in the window's own
// extended style, where the same bits mean other things.
#define LVS_EX_GRIDLINES 0x00000001
#define LVS_EX_CHECKBOXES 0x00000004
#define LVS_EX_FULLROWSELECT 0x00000020

// Owner-drawn list view rows (DRAWITEMSTRUCT.CtlType).
#define ODT_LISTVIEW 102

// Bits of LVITEMW.mask; a member whose bit is missing is ignored on a set and not filled on a get.
#define LVIF_TEXT 0x0001
#define LVIF_IMAGE 0x0002
#define LVIF_PARAM 0x0004
#define LVIF_STATE 0x0008
#define LVIF_INDENT 0x0010

// Used in pairs of state and stateMask: a stateMask of 2 with state 2 selects an item and leaves
// its focus alone, while state 0 with the same mask deselects it.
#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002
#define LVIS_CUT 0x0004
#define LVIS_DROPHILITED 0x0008

#define LVNI_ALL 0x0000
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002

#define LVCF_FMT 0x0001
#define LVCF_WIDTH 0x0002
#define LVCF_TEXT 0x0004
#define LVCF_SUBITEM 0x0008

#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002

// The wanted part goes into the left member of the RECT before LVM_GETITEMRECT is sent, and the
// answer overwrites it.
#define LVIR_BOUNDS 0
#define LVIR_ICON 1
#define LVIR_LABEL 2
#define LVIR_SELECTBOUNDS 3

#define LVM_FIRST 0x1000
// Unlike the trackbar's, these numbers lie in a range of their own: the list view counts from
// 0x1000, the tree from 0x1100 and the tab control from 0x1300.
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
// The search begins after the index given, so -1 starts it at item 0.
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_GETITEMRECT (LVM_FIRST + 14)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_DELETECOLUMN (LVM_FIRST + 28)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_GETCOUNTPERPAGE (LVM_FIRST + 40)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
#define LVM_GETITEMW (LVM_FIRST + 75)
#define LVM_SETITEMW (LVM_FIRST + 76)
#define LVM_INSERTITEMW (LVM_FIRST + 77)
#define LVM_GETCOLUMNW (LVM_FIRST + 95)
#define LVM_INSERTCOLUMNW (LVM_FIRST + 97)
#define LVM_GETITEMTEXTW (LVM_FIRST + 115)
#define LVM_SETITEMTEXTW (LVM_FIRST + 116)

// Notification codes are negative numbers held in a UINT: 0U - 100U wraps to 4294967196, and
// LVN_ITEMCHANGED is 4294967195. Keep the U suffixes so comparisons with NMHDR.code stay unsigned.
#define LVN_FIRST (0U - 100U)
#define LVN_ITEMCHANGING (LVN_FIRST - 0)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
#define LVN_INSERTITEM (LVN_FIRST - 2)
#define LVN_DELETEITEM (LVN_FIRST - 3)
#define LVN_DELETEALLITEMS (LVN_FIRST - 4)

// LVCOLUMNW, 56 bytes.
typedef struct tagLVCOLUMNW {
    UINT mask;        // +0
    int fmt;          // +4
    int cx;           // +8
    // Pointers align to 8, which leaves four unused bytes after cx (+12 to +15).
    LPWSTR pszText;   // +16
    int cchTextMax;   // +24
    int iSubItem;     // +28
    int iImage;       // +32
    int iOrder;       // +36
    int cxMin;        // +40
    int cxDefault;    // +44
    int cxIdeal;      // +48
} LVCOLUMNW, *LPLVCOLUMNW;
// The members end at 52; alignment to 8 rounds the size up to 56.
static_assert(sizeof(LVCOLUMNW) == 56 && offsetof(LVCOLUMNW, pszText) == 16 && offsetof(LVCOLUMNW, iSubItem) == 28);

// LVITEMW, 88 bytes.
typedef struct tagLVITEMW {
    UINT mask;        // +0
    int iItem;        // +4
    int iSubItem;     // +8
    UINT state;       // +12
    UINT stateMask;   // +16
    LPWSTR pszText;   // +24
    // Counts characters, not bytes, and matters when the control writes text into pszText.
    int cchTextMax;   // +32
    int iImage;       // +36
    LPARAM lParam;    // +40
    int iIndent;      // +48
    int iGroupId;     // +52
    UINT cColumns;    // +56
    UINT* puColumns;  // +64
    int* piColFmt;    // +72
    int iGroup;       // +80
} LVITEMW, *LPLVITEMW;
// iGroup ends at 84, and the tail padding brings the record to 88.
static_assert(sizeof(LVITEMW) == 88 && offsetof(LVITEMW, pszText) == 24 && offsetof(LVITEMW, lParam) == 40 &&
              offsetof(LVITEMW, iGroup) == 80);

// NMLISTVIEW, 64 bytes: LVN_ITEMCHANGING/ITEMCHANGED/INSERTITEM/DELETEITEM.
typedef struct tagNMLISTVIEW {
    // Must stay first: WM_NOTIFY hands over an NMHDR pointer, which is cast to this record once
    // the code is known.
    NMHDR hdr;        // +0
    int iItem;        // +24
    int iSubItem;     // +28
    // Compare with uOldState to see a transition: an item has just become selected when
    // LVIS_SELECTED is set here and clear there.
    UINT uNewState;   // +32
    UINT uOldState;   // +36
    // Holds LVIF_ bits; test LVIF_STATE before reading the two states.
    UINT uChanged;    // +40
    POINT ptAction;   // +44
    LPARAM lParam;    // +56
} NMLISTVIEW, *LPNMLISTVIEW;
static_assert(sizeof(NMLISTVIEW) == 64 && offsetof(NMLISTVIEW, uChanged) == 40 && offsetof(NMLISTVIEW, lParam) == 56);
// ================================================================ tab and tree controls
// The tab control ("SysTabControl32") and the tree view ("SysTreeView32"),
// registered with the standard classes. Names, values and layouts as
// published (LLP64).
#include <stddef.h>

#define WC_TABCONTROLW u"SysTabControl32"
#define WC_TREEVIEWW u"SysTreeView32"

// ---- tab control
#define TCM_FIRST 0x1300
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
#define TCM_DELETEITEM (TCM_FIRST + 8)
#define TCM_DELETEALLITEMS (TCM_FIRST + 9)
#define TCM_GETITEMRECT (TCM_FIRST + 10)
#define TCM_GETCURSEL (TCM_FIRST + 11)
#define TCM_SETCURSEL (TCM_FIRST + 12)
#define TCM_ADJUSTRECT (TCM_FIRST + 40)
#define TCM_GETROWCOUNT (TCM_FIRST + 44)
#define TCM_GETITEMW (TCM_FIRST + 60)
#define TCM_INSERTITEMW (TCM_FIRST + 62)

#define TCS_MULTILINE 0x0200

#define TCIF_TEXT 0x0001
#define TCIF_IMAGE 0x0002
#define TCIF_RTLREADING 0x0004
// The bit differs from the other controls': 0x0008 here, but 0x0004 for LVIF_PARAM and TVIF_PARAM,
// where 0x0008 means state. A mixed-up prefix still compiles.
#define TCIF_PARAM 0x0008
#define TCIF_STATE 0x0010

#define TCN_FIRST (0U - 550U)
#define TCN_SELCHANGE (TCN_FIRST - 1)
// Sent before the selection moves, when the parent can still refuse; TCN_SELCHANGE follows the
// move.
#define TCN_SELCHANGING (TCN_FIRST - 2)

// TCITEMW, 40 bytes: +0 mask +4 dwState +8 dwStateMask +16 pszText
// +24 cchTextMax +28 iImage +32 lParam
typedef struct tagTCITEMW {
    UINT mask;
    DWORD dwState;
    DWORD dwStateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
} TCITEMW, *LPTCITEMW;
static_assert(sizeof(TCITEMW) == 40 && offsetof(TCITEMW, pszText) == 16 && offsetof(TCITEMW, lParam) == 32);

// ---- tree view
typedef struct _TREEITEM* HTREEITEM;

#define TV_FIRST 0x1100
#define TVM_DELETEITEM (TV_FIRST + 1)
#define TVM_GETCOUNT (TV_FIRST + 5)
#define TVM_GETNEXTITEM (TV_FIRST + 10)
#define TVM_INSERTITEMW (TV_FIRST + 50)
#define TVM_GETITEMW (TV_FIRST + 62)

// Markers, not addresses, so never dereference them. The negative int is sign-extended: in 64 bits
// TVI_ROOT is 0xFFFFFFFFFFFF0000, and the next three end in 0001, 0002 and 0003.
#define TVI_ROOT ((HTREEITEM)(ULONG_PTR)-0x10000)
#define TVI_FIRST ((HTREEITEM)(ULONG_PTR)-0x0FFFF)
#define TVI_LAST ((HTREEITEM)(ULONG_PTR)-0x0FFFE)
#define TVI_SORT ((HTREEITEM)(ULONG_PTR)-0x0FFFD)

// A whole tree can be walked with TVGN_ROOT for the first item, then TVGN_CHILD to go down and
// TVGN_NEXT to go across, until null comes back.
#define TVGN_ROOT 0x0000
#define TVGN_NEXT 0x0001
#define TVGN_PREVIOUS 0x0002
#define TVGN_PARENT 0x0003
#define TVGN_CHILD 0x0004

#define TVIF_TEXT 0x0001
#define TVIF_IMAGE 0x0002
#define TVIF_PARAM 0x0004
#define TVIF_STATE 0x0008
#define TVIF_HANDLE 0x0010
#define TVIF_SELECTEDIMAGE 0x0020
#define TVIF_CHILDREN 0x0040

#define TVS_HASBUTTONS 0x0001
#define TVS_HASLINES 0x0002
#define TVS_LINESATROOT 0x0004

// TVITEMW, 56 bytes: +0 mask +8 hItem +16 state +20 stateMask +24 pszText
// +32 cchTextMax +36 iImage +40 iSelectedImage +44 cChildren +48 lParam
typedef struct tagTVITEMW {
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    UINT stateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    int iSelectedImage;
    int cChildren;
    LPARAM lParam;
} TVITEMW, *LPTVITEMW;
static_assert(sizeof(TVITEMW) == 56 && offsetof(TVITEMW, pszText) == 24 && offsetof(TVITEMW, lParam) == 48);

// TVITEMEXW, 80 bytes: TVITEMW, then +56 iIntegral +60 uStateEx +64 hwnd
// +72 iExpandedImage +76 iReserved
typedef struct tagTVITEMEXW {
    // The members down to lParam repeat TVITEMW in the same order and must keep doing so, because
    // TVINSERTSTRUCTW overlays the two records.
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    UINT stateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    int iSelectedImage;
    int cChildren;
    LPARAM lParam;
    int iIntegral;
    UINT uStateEx;
    HWND hwnd;
    int iExpandedImage;
    int iReserved;
} TVITEMEXW, *LPTVITEMEXW;
static_assert(sizeof(TVITEMEXW) == 80 && offsetof(TVITEMEXW, hwnd) == 64);

// TVINSERTSTRUCTW, 96 bytes: +0 hParent +8 hInsertAfter +16 the item
typedef struct tagTVINSERTSTRUCTW {
    HTREEITEM hParent;
    HTREEITEM hInsertAfter;
    // Both views start at +16. The larger, itemex, sets the size (16 + 80 = 96); a caller that
    // fills only item leaves the last 24 bytes unset.
    union {
        TVITEMEXW itemex;
        TVITEMW item;
    };
} TVINSERTSTRUCTW, *LPTVINSERTSTRUCTW;
static_assert(sizeof(TVINSERTSTRUCTW) == 96 && offsetof(TVINSERTSTRUCTW, item) == 16);
