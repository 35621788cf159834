// The LISTBOX class, single selection: the items (plat_user_lists.cpp),
// the top index and item height, item rectangles and the item under a
// point, owner-drawn fixed items (WM_MEASUREITEM at creation, WM_DRAWITEM
// per visible item when painted), the mouse and the keyboard.
//
// A press on an item selects it and takes the capture; the release sends
// LBN_SELCHANGE (with LBS_NOTIFY, as for every notification but none of
// the LB_* messages: a program's LB_SETCURSEL notifies nothing). A double
// click sends LBN_DBLCLK. The arrow keys, Home, End, Page Up and Page Down
// move the selection and send LBN_SELCHANGE when it moved.
//
// Painting asks the parent for the brush with WM_CTLCOLORLISTBOX (a
// dialog's answer is its procedure's value), fills the list with it and
// draws the items from the top index: owner-drawn ones through WM_DRAWITEM,
// text ones in the text colour the parent set, the selected one on
// COLOR_HIGHLIGHT in COLOR_HIGHLIGHTTEXT with a focus frame while focused.
// No frame is drawn.
//
// A list with WS_VSCROLL shows a vertical scroll bar along its right edge
// (SM_CXVSCROLL wide) while its items overflow, or always with
// LBS_DISABLENOSCROLL (disabled while they fit); the items are as wide as
// the rest. A press on the bar's arrows or beside its thumb scrolls by an
// item or a page, as WM_VSCROLL to the list does; the thumb is not
// dragged. State in Window::control (ListBoxState) under
// platuser::Lock().

#include <algorithm>

#include "plat_user_internal.h"
#include "wingdi.h"

namespace platuser {
namespace {

// The item height of a list box with the dialog font, when nothing
// measured it.
constexpr UINT kDefaultItemHeight = 13;

struct ListBoxState : ControlState {
    int top = 0;
    UINT itemHeight = kDefaultItemHeight;
    bool tracking = false;  // a press holds the capture
    bool focused = false;
    HBRUSH brush = nullptr;  // the parent's answer to WM_CTLCOLORLISTBOX
};

LRESULT items(HWND h, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    LRESULT r = LB_ERR;
    ListControlMessage(h, msg, wParam, lParam, &r);
    return r;
}

struct View {
    DWORD style = 0;
    int top = 0;
    int height = 0;  // item height
    int visible = 1;  // whole items the client area shows
    int rows = 1;     // items it shows, the last one perhaps in part
    int width = 0;    // the items' width: the list's less a shown scroll bar
    int height_px = 0;  // the list's height in pixels
    int count = 0;
    int bar = 0;        // the scroll bar's width, 0 when none is shown
    bool focused = false;
};

bool view_of(HWND h, View* v) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(h);
    ListBoxState* s = ControlOf<ListBoxState>(h);
    if (w == nullptr || s == nullptr) return false;
    v->style = w->style;
    v->top = s->top;
    v->height = static_cast<int>(s->itemHeight);
    v->width = w->rect.right - w->rect.left;
    v->visible = std::max(1, (w->rect.bottom - w->rect.top) / std::max(1, v->height));
    v->rows = std::max(1, (w->rect.bottom - w->rect.top + std::max(1, v->height) - 1) / std::max(1, v->height));
    v->focused = s->focused;
    v->height_px = w->rect.bottom - w->rect.top;
    v->count = static_cast<int>(items(h, LB_GETCOUNT));
    if ((w->style & WS_VSCROLL) != 0 && (v->count > v->visible || (w->style & LBS_DISABLENOSCROLL) != 0))
        v->bar = std::min(GetSystemMetrics(SM_CXVSCROLL), v->width);
    v->width -= v->bar;
    return true;
}

// The scroll bar along the list's right edge.
ListScrollBar bar_of(const View& v) {
    ListScrollBar b;
    b.x = v.width;
    b.width = v.bar;
    b.height = v.height_px;
    b.rows = v.count;
    b.perPage = v.visible;
    b.top = v.top;
    return b;
}

// Sets the top index within 0 .. count - visible.
void set_top(HWND h, int top) {
    View v;
    if (!view_of(h, &v)) return;
    const int count = static_cast<int>(items(h, LB_GETCOUNT));
    top = std::min(top, count - v.visible);
    top = std::max(top, 0);
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (ListBoxState* s = ControlOf<ListBoxState>(h)) s->top = top;
}

// Scrolls so that item i is shown.
void show_item(HWND h, int i) {
    View v;
    if (i < 0 || !view_of(h, &v)) return;
    if (i < v.top)
        set_top(h, i);
    else if (i >= v.top + v.visible)
        set_top(h, i - v.visible + 1);
}

// The item at a client point, or -1 when the point is below the last.
int item_at(HWND h, POINT p) {
    View v;
    if (!view_of(h, &v) || p.y < 0 || p.x < 0 || p.x >= v.width) return -1;
    const int i = v.top + p.y / std::max(1, v.height);
    return i < static_cast<int>(items(h, LB_GETCOUNT)) ? i : -1;
}

bool notifies(HWND h) {
    View v;
    return view_of(h, &v) && (v.style & LBS_NOTIFY) != 0;
}

// A user's selection: selected, shown, invalidated.
void select_item(HWND h, int i) {
    items(h, LB_SETCURSEL, static_cast<WPARAM>(i));
    show_item(h, i);
    InvalidateRect(h, nullptr, TRUE);
}

void end_tracking(HWND h, bool notify) {
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ListBoxState* s = ControlOf<ListBoxState>(h);
        if (s == nullptr || !s->tracking) return;
        s->tracking = false;
    }
    if (GetCapture() == h) ReleaseCapture();
    if (notify && notifies(h) && items(h, LB_GETCOUNT) > 0) NotifyParent(h, LBN_SELCHANGE);
}

void key_down(HWND h, WPARAM key) {
    View v;
    if (!view_of(h, &v)) return;
    const int count = static_cast<int>(items(h, LB_GETCOUNT));
    if (count == 0) return;
    const int cur = static_cast<int>(items(h, LB_GETCURSEL));
    int next;
    switch (key) {
    case VK_UP: next = cur < 0 ? 0 : cur - 1; break;
    case VK_DOWN: next = cur + 1; break;
    case VK_HOME: next = 0; break;
    case VK_END: next = count - 1; break;
    case VK_PRIOR: next = cur < 0 ? 0 : cur - (v.visible > 1 ? v.visible - 1 : 1); break;
    case VK_NEXT: next = cur + (v.visible > 1 ? v.visible - 1 : 1); break;
    default: return;
    }
    next = std::clamp(next, 0, count - 1);
    if (next == cur) return;
    select_item(h, next);
    if (notifies(h)) NotifyParent(h, LBN_SELCHANGE);
}

std::u16string item_text(HWND h, int i) {
    const LRESULT n = items(h, LB_GETTEXTLEN, static_cast<WPARAM>(i));
    if (n <= 0) return {};
    std::u16string text(static_cast<size_t>(n) + 1, u'\0');
    const LRESULT got = items(h, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

void paint(HWND h) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    HBRUSH brush = nullptr;
    const COLORREF colour = PrepareColours(h, dc, WM_CTLCOLORLISTBOX, COLOR_WINDOWTEXT, COLOR_WINDOW, &brush);
    View v;
    RECT client{};
    GetClientRect(h, &client);
    if (view_of(h, &v)) {
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            if (ListBoxState* s = ControlOf<ListBoxState>(h)) s->brush = brush;
        }
        // The parent's brush (COLOR_WINDOW's without one) under the items.
        FillRect(dc, &client, brush);
        const int count = static_cast<int>(items(h, LB_GETCOUNT));
        const int sel = static_cast<int>(items(h, LB_GETCURSEL));
        const bool disabled = (v.style & WS_DISABLED) != 0;
        // The list's font is in the context for its own text and for the
        // owner's drawing of its items alike.
        HGDIOBJ old = SelectControlFont(h, dc);
        if (v.style & LBS_OWNERDRAWFIXED) {
            const UINT off = disabled ? ODS_DISABLED : 0;
            if (count == 0 && v.focused) {
                const RECT r{0, 0, v.width, v.height};
                DrawItem(h, ODT_LISTBOX, static_cast<UINT>(-1), ODA_FOCUS, ODS_FOCUS | off, dc, r, 0);
            }
            for (int i = v.top; i < count && i < v.top + v.rows; ++i) {
                const RECT r{0, (i - v.top) * v.height, v.width, (i - v.top + 1) * v.height};
                UINT state = off;
                if (i == sel) state |= ODS_SELECTED | (v.focused ? ODS_FOCUS : 0);
                const ULONG_PTR data = static_cast<ULONG_PTR>(items(h, LB_GETITEMDATA, static_cast<WPARAM>(i)));
                DrawItem(h, ODT_LISTBOX, static_cast<UINT>(i), ODA_DRAWENTIRE, state, dc, r, data);
            }
        } else {
            // Text items: the selected one on the highlight, with the focus
            // frame while the list has the focus.
            const COLORREF text = disabled ? GetSysColor(COLOR_GRAYTEXT) : colour;
            for (int i = v.top; i < count && i < v.top + v.rows; ++i) {
                const RECT r{0, (i - v.top) * v.height, v.width, (i - v.top + 1) * v.height};
                const bool selected = i == sel;
                if (selected) FillSys(dc, r, COLOR_HIGHLIGHT);
                DrawLabel(dc, item_text(h, i), RECT{r.left + 2, r.top, r.right, r.bottom},
                          DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS,
                          selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
                if (selected && v.focused) DrawFocusRect(dc, &r);
            }
        }
        if (old != nullptr) SelectObject(dc, old);
        PaintListScrollBar(dc, bar_of(v), v.count <= v.visible || (v.style & WS_DISABLED) != 0,
                           (v.style & WS_DISABLED) != 0);
    }
    EndPaint(h, &ps);
}

}  // namespace

LRESULT ListBoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCREATE: {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ControlOf<ListBoxState>(h);
        return TRUE;
    }
    case WM_CREATE: {
        View v;
        if (view_of(h, &v) && (v.style & LBS_OWNERDRAWFIXED)) {
            const UINT height = MeasureItem(h, ODT_LISTBOX, 0, kDefaultItemHeight);
            std::lock_guard<std::recursive_mutex> guard(Lock());
            if (ListBoxState* s = ControlOf<ListBoxState>(h)) s->itemHeight = std::min(height, 255u);
        }
        return 0;
    }
    case WM_NCDESTROY:
        items(h, WM_NCDESTROY);
        return DefWindowProcW(h, msg, wParam, lParam);
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LB_SETCURSEL: {
        const LRESULT r = items(h, msg, wParam, lParam);
        show_item(h, static_cast<int>(r));
        InvalidateRect(h, nullptr, TRUE);
        return r;
    }
    case LB_SELECTSTRING: {
        const LRESULT r = items(h, msg, wParam, lParam);
        if (r != LB_ERR) show_item(h, static_cast<int>(r));
        InvalidateRect(h, nullptr, TRUE);
        return r;
    }
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
    case LB_DELETESTRING:
    case LB_RESETCONTENT: {
        const LRESULT r = items(h, msg, wParam, lParam);
        View v;
        if (view_of(h, &v)) set_top(h, v.top);
        InvalidateRect(h, nullptr, TRUE);
        return r;
    }
    case LB_GETTOPINDEX: {
        View v;
        return view_of(h, &v) ? v.top : 0;
    }
    case LB_SETTOPINDEX: {
        const int i = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (i < 0 || i >= static_cast<int>(items(h, LB_GETCOUNT))) return LB_ERR;
        set_top(h, i);
        InvalidateRect(h, nullptr, TRUE);
        return LB_OKAY;
    }
    case LB_GETITEMHEIGHT: {
        View v;
        return view_of(h, &v) ? v.height : LB_ERR;
    }
    case LB_SETITEMHEIGHT: {
        if (lParam <= 0 || lParam > 255) return LB_ERR;
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            ListBoxState* s = ControlOf<ListBoxState>(h);
            if (s == nullptr) return LB_ERR;
            s->itemHeight = static_cast<UINT>(lParam);
        }
        InvalidateRect(h, nullptr, TRUE);
        return LB_OKAY;
    }
    case LB_GETITEMRECT: {
        const int i = static_cast<int>(static_cast<INT_PTR>(wParam));
        View v;
        if (lParam == 0 || !view_of(h, &v) || i < 0 || i >= static_cast<int>(items(h, LB_GETCOUNT))) return LB_ERR;
        *reinterpret_cast<RECT*>(lParam) = RECT{0, (i - v.top) * v.height, v.width, (i - v.top + 1) * v.height};
        return 1;
    }
    case LB_ITEMFROMPOINT: {
        // The nearest item in the low word; the high word 1 when the point
        // is outside the client area.
        View v;
        RECT client{};
        if (!view_of(h, &v) || !GetClientRect(h, &client)) return MAKELONG(0, 1);
        const POINT p = PointOf(lParam);
        const bool outside = p.x < client.left || p.x >= client.right || p.y < client.top || p.y >= client.bottom;
        const int count = static_cast<int>(items(h, LB_GETCOUNT));
        if (count == 0) return MAKELONG(0, 1);
        const int y = p.y < 0 ? -1 : p.y / std::max(1, v.height);
        const int i = std::clamp(v.top + y, 0, count - 1);
        return MAKELONG(static_cast<WORD>(i), outside ? 1 : 0);
    }
    case WM_VSCROLL: {
        View v;
        if (!view_of(h, &v)) return 0;
        int top = 0;
        if (ListScrollTop(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), v.top, v.count,
                          v.visible > 1 ? v.visible - 1 : 1, &top)) {
            set_top(h, top);
            InvalidateRect(h, nullptr, TRUE);
        }
        return 0;
    }
    case WM_LBUTTONDOWN: {
        SetFocus(h);
        View v;
        const int code = view_of(h, &v) ? ListScrollBarCodeAt(bar_of(v), PointOf(lParam)) : -1;
        if (code >= 0) {
            SendMessageW(h, WM_VSCROLL, MAKEWPARAM(code, 0), 0);
            return 0;
        }
        if (v.bar != 0 && PointOf(lParam).x >= v.width) return 0;
        const int i = item_at(h, PointOf(lParam));
        if (i >= 0) select_item(h, i);
        SetCapture(h);
        std::lock_guard<std::recursive_mutex> guard(Lock());
        if (ListBoxState* s = ControlOf<ListBoxState>(h)) s->tracking = true;
        return 0;
    }
    case WM_MOUSEMOVE: {
        bool tracking;
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            ListBoxState* s = ControlOf<ListBoxState>(h);
            tracking = s != nullptr && s->tracking;
        }
        const int i = tracking ? item_at(h, PointOf(lParam)) : -1;
        if (i >= 0 && i != static_cast<int>(items(h, LB_GETCURSEL))) select_item(h, i);
        return 0;
    }
    case WM_LBUTTONUP:
        end_tracking(h, true);
        return 0;
    case WM_CAPTURECHANGED:
        end_tracking(h, false);
        return 0;
    case WM_LBUTTONDBLCLK:
        SetFocus(h);
        if (notifies(h)) NotifyParent(h, LBN_DBLCLK);
        return 0;
    case WM_KEYDOWN:
        key_down(h, wParam);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            ListBoxState* s = ControlOf<ListBoxState>(h);
            if (s == nullptr) return 0;
            s->focused = msg == WM_SETFOCUS;
        }
        if (msg == WM_KILLFOCUS) end_tracking(h, false);
        InvalidateRect(h, nullptr, TRUE);
        if (notifies(h)) NotifyParent(h, msg == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
        return 0;
    }
    case WM_ENABLE:
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_PAINT:
        paint(h);
        return 0;
    default: {
        LRESULT r = 0;
        if (ListControlMessage(h, msg, wParam, lParam, &r)) return r;
        return DefWindowProcW(h, msg, wParam, lParam);
    }
    }
}

}  // namespace platuser
