// The COMBOBOX class as a drop-down list (CBS_DROPDOWNLIST; CBS_DROPDOWN
// and CBS_SIMPLE keep their text without an edit field of their own): the
// items (plat_user_lists.cpp), the selection field and the dropped list,
// owner-drawn fixed items, the mouse and the keyboard.
//
// Geometry as Windows makes it: the window shrinks to the selection field
// (its item height + 6) and the height it was made with, less that, is the
// dropped list's (at least one item) below it. While dropped the combo box
// holds the capture, so a click anywhere comes to it: on an item it picks
// it; elsewhere it closes the list.
//
// Notifications (WM_COMMAND to the parent): a user pick (a click on an
// item of the dropped list, an arrow key on the closed list) sends
// CBN_SELCHANGE then CBN_SELENDOK, and, when the list closes, CBN_CLOSEUP;
// a list closed without a pick sends CBN_SELENDCANCEL then CBN_CLOSEUP;
// dropping sends CBN_DROPDOWN first. CB_SETCURSEL and the other CB_*
// messages notify nothing. CBN_SETFOCUS and CBN_KILLFOCUS follow the focus.
// Owner-drawn: WM_MEASUREITEM at creation (itemID -1, the selection field,
// then 0, the list's items) and WM_DRAWITEM for the field and, while
// dropped, each item shown.
//
// The dropped list is a popup window of class "ComboLBox" owned by the
// combo box (CB_GETCOMBOBOXINFO's hwndList), made at the first drop and
// shown below the field while dropped: it paints the items from the top
// index inside a one-pixel frame. It takes no input of its own: the combo
// box holds the capture.
//
// Painting: the field asks WM_CTLCOLOREDIT (WM_CTLCOLORSTATIC while
// disabled) and fills with the brush inside the sunken edge; it shows the
// selected item's text (marked with the highlight and a focus frame while
// the drop list has the focus and is closed) or, owner-drawn, gets
// WM_DRAWITEM with ODS_COMBOBOXEDIT; the drop button is a raised face with
// an arrow, pressed while dropped. The list sends WM_CTLCOLORLISTBOX,
// which the combo box hands to its parent. State in Window::control
// (ComboState) under platuser::Lock().

#include <algorithm>

#include "plat_user_internal.h"
#include "wingdi.h"

namespace platuser {
namespace {

// Heights with the dialog font when nothing measured them.
constexpr UINT kDefaultFieldHeight = 15;
constexpr UINT kDefaultItemHeight = 13;
// The field's frame: 3 pixels each side.
constexpr int kFrame = 3;
// The drop-down arrow's width, and the sunken edge it stands in.
constexpr int kArrowWidth = 17;
constexpr int kEdge = 2;

struct ComboState : ControlState {
    UINT fieldHeight = kDefaultFieldHeight;
    UINT itemHeight = kDefaultItemHeight;
    int listHeight = 0;  // the dropped list's height
    int top = 0;         // the dropped list's top index
    bool dropped = false;
    bool focused = false;
    HWND list = nullptr;  // the dropped list's popup, once made
};

LRESULT items(HWND h, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    LRESULT r = CB_ERR;
    ListControlMessage(h, msg, wParam, lParam, &r);
    return r;
}

struct View {
    DWORD style = 0;
    int width = 0, height = 0;  // the window (the selection field and its frame)
    int itemHeight = 0;
    int fieldHeight = 0;
    int listHeight = 0;
    int top = 0;
    int visible = 1;
    bool dropped = false;
    bool focused = false;
};

bool view_of(HWND h, View* v) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(h);
    ComboState* s = ControlOf<ComboState>(h);
    if (w == nullptr || s == nullptr) return false;
    v->style = w->style;
    v->width = w->rect.right - w->rect.left;
    v->height = w->rect.bottom - w->rect.top;
    v->itemHeight = static_cast<int>(s->itemHeight);
    v->fieldHeight = static_cast<int>(s->fieldHeight);
    v->listHeight = s->listHeight;
    v->top = s->top;
    v->visible = std::max(1, (s->listHeight - 2) / std::max(1, v->itemHeight));
    v->dropped = s->dropped;
    v->focused = s->focused;
    return true;
}

bool drops(DWORD style) { return (style & 3) == CBS_DROPDOWN || (style & 3) == CBS_DROPDOWNLIST; }

// Sizes the window to the field and keeps the rest of `made` (the height
// it was made with) for the list.
void lay_out(HWND h, int made) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(h);
    ComboState* s = ControlOf<ComboState>(h);
    if (w == nullptr || s == nullptr) return;
    if (!drops(w->style)) {
        s->listHeight = std::max(0, (w->rect.bottom - w->rect.top) - static_cast<int>(s->fieldHeight) - 2 * kFrame);
        return;
    }
    const int field = static_cast<int>(s->fieldHeight) + 2 * kFrame;
    w->rect.bottom = w->rect.top + field;
    s->listHeight = std::max(made - field, static_cast<int>(s->itemHeight) + 2);
}

void set_top(HWND h, int top) {
    View v;
    if (!view_of(h, &v)) return;
    const int count = static_cast<int>(items(h, CB_GETCOUNT));
    top = std::max(std::min(top, count - v.visible), 0);
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (ComboState* s = ControlOf<ComboState>(h)) s->top = top;
}

void show_item(HWND h, int i) {
    View v;
    if (i < 0 || !view_of(h, &v)) return;
    if (i < v.top)
        set_top(h, i);
    else if (i >= v.top + v.visible)
        set_top(h, i - v.visible + 1);
}

// The dropped list's item at a client point of the combo box; -1 off the
// list or below its last item.
int item_at(HWND h, POINT p) {
    View v;
    if (!view_of(h, &v) || !v.dropped) return -1;
    const int y = p.y - v.height - 1;
    if (p.x < 0 || p.x >= v.width || y < 0 || y >= v.listHeight - 2) return -1;
    const int i = v.top + y / std::max(1, v.itemHeight);
    return i < static_cast<int>(items(h, CB_GETCOUNT)) ? i : -1;
}

HWND list_of(HWND h) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    ComboState* s = ControlOf<ComboState>(h);
    return s != nullptr ? s->list : nullptr;
}

// Shows the dropped list's popup below the field (made at the first drop).
void show_list(HWND h) {
    View v;
    RECT r{};
    if (!view_of(h, &v) || !GetWindowRect(h, &r)) return;
    HWND list = list_of(h);
    if (list == nullptr) {
        list = CreateWindowExW(0, u"ComboLBox", u"", WS_POPUP, r.left, r.bottom, v.width, v.listHeight, h, nullptr,
                               reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(h, GWLP_HINSTANCE)), nullptr);
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ComboState* s = ControlOf<ComboState>(h);
        if (s == nullptr) return;
        s->list = list;
    } else {
        SetWindowPos(list, nullptr, r.left, r.bottom, v.width, v.listHeight, SWP_NOZORDER);
    }
    if (list == nullptr) return;
    ShowWindow(list, SW_SHOWNOACTIVATE);
    InvalidateRect(list, nullptr, TRUE);
}

void drop(HWND h) {
    View v;
    if (!view_of(h, &v) || v.dropped || !drops(v.style)) return;
    NotifyParent(h, CBN_DROPDOWN);
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ComboState* s = ControlOf<ComboState>(h);
        if (s == nullptr) return;
        s->dropped = true;
    }
    show_item(h, static_cast<int>(items(h, CB_GETCURSEL)));
    show_list(h);
    SetCapture(h);
    InvalidateRect(h, nullptr, TRUE);
}

// Closes the dropped list: CBN_SELENDOK (picked) or CBN_SELENDCANCEL, then
// CBN_CLOSEUP.
void close_up(HWND h, bool picked) {
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ComboState* s = ControlOf<ComboState>(h);
        if (s == nullptr || !s->dropped) return;
        s->dropped = false;
    }
    if (HWND list = list_of(h)) ShowWindow(list, SW_HIDE);
    if (GetCapture() == h) ReleaseCapture();
    InvalidateRect(h, nullptr, TRUE);
    NotifyParent(h, picked ? CBN_SELENDOK : CBN_SELENDCANCEL);
    NotifyParent(h, CBN_CLOSEUP);
}

// A user's pick of item i.
void pick(HWND h, int i, bool close) {
    items(h, CB_SETCURSEL, static_cast<WPARAM>(i));
    show_item(h, i);
    InvalidateRect(h, nullptr, TRUE);
    NotifyParent(h, CBN_SELCHANGE);
    View v;
    if (close && view_of(h, &v) && v.dropped)
        close_up(h, true);
    else if (!close)
        NotifyParent(h, CBN_SELENDOK);
}

void key_down(HWND h, WPARAM key) {
    View v;
    if (!view_of(h, &v)) return;
    if (key == VK_F4) {
        if (v.dropped)
            close_up(h, true);
        else
            drop(h);
        return;
    }
    if (v.dropped && key == VK_RETURN) {
        close_up(h, true);
        return;
    }
    if (v.dropped && key == VK_ESCAPE) {
        close_up(h, false);
        return;
    }
    const int count = static_cast<int>(items(h, CB_GETCOUNT));
    if (count == 0) return;
    const int cur = static_cast<int>(items(h, CB_GETCURSEL));
    const int page = v.visible > 1 ? v.visible - 1 : 1;
    int next;
    switch (key) {
    case VK_UP:
    case VK_LEFT: next = cur < 0 ? 0 : cur - 1; break;
    case VK_DOWN:
    case VK_RIGHT: next = cur + 1; break;
    case VK_HOME: next = 0; break;
    case VK_END: next = count - 1; break;
    case VK_PRIOR: next = cur < 0 ? 0 : cur - page; break;
    case VK_NEXT: next = cur + page; break;
    default: return;
    }
    next = std::clamp(next, 0, count - 1);
    if (next == cur) return;
    // In the open list the selection moves and the list stays; on the
    // closed list the move is a whole pick.
    if (v.dropped) {
        items(h, CB_SETCURSEL, static_cast<WPARAM>(next));
        show_item(h, next);
        InvalidateRect(h, nullptr, TRUE);
        NotifyParent(h, CBN_SELCHANGE);
    } else {
        pick(h, next, false);
    }
}

// The parts of the window: the field inside the frame, the drop button
// at the right (inside the 2-pixel sunken edge).
RECT field_rect(const View& v) {
    return RECT{kFrame, kFrame, std::max(kFrame, v.width - kFrame - kArrowWidth), kFrame + v.fieldHeight};
}
RECT button_rect(const View& v) {
    return RECT{std::max(kEdge, v.width - kEdge - kArrowWidth), kEdge, v.width - kEdge, v.height - kEdge};
}

// An item's text, or "" for none.
std::u16string item_text(HWND h, int i) {
    if (i < 0) return {};
    const LRESULT n = items(h, CB_GETLBTEXTLEN, static_cast<WPARAM>(i));
    if (n <= 0) return {};
    std::u16string text(static_cast<size_t>(n) + 1, u'\0');
    const LRESULT got = items(h, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

// A text item: on the highlight while selected, the text a little in.
void paint_text_item(HDC dc, const RECT& r, const std::u16string& text, bool selected, COLORREF colour) {
    if (selected) FillSys(dc, r, COLOR_HIGHLIGHT);
    DrawLabel(dc, text, RECT{r.left + 2, r.top, r.right, r.bottom}, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
              selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : colour);
}

void paint(HWND h) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    View v;
    if (view_of(h, &v)) {
        const int sel = static_cast<int>(items(h, CB_GETCURSEL));
        const bool disabled = (v.style & WS_DISABLED) != 0;
        // The field asks as an edit does (as a static while disabled).
        HBRUSH brush;
        COLORREF colour = PrepareColours(h, dc, disabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, COLOR_WINDOWTEXT,
                                         disabled ? COLOR_3DFACE : COLOR_WINDOW, &brush);
        if (disabled) colour = GetSysColor(COLOR_GRAYTEXT);
        const RECT client{0, 0, v.width, v.height};
        const RECT inside = SunkenFrame(dc, client);
        FillRect(dc, &inside, brush);
        // The drop button: raised, flat and pressed while dropped.
        const RECT button = button_rect(v);
        const RECT face = v.dropped ? PushedFace(dc, button) : RaisedFace(dc, button);
        RECT arrow = face;
        if (v.dropped) OffsetRect(&arrow, 1, 1);
        Arrow(dc, arrow, ARROW_DOWN, disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
        const RECT field = field_rect(v);
        UINT state = ODS_COMBOBOXEDIT | (disabled ? ODS_DISABLED : 0);
        const bool marked = v.focused && !v.dropped && !disabled;
        if (marked) state |= ODS_SELECTED | ODS_FOCUS;
        if (v.style & CBS_OWNERDRAWFIXED) {
            const ULONG_PTR data =
                sel >= 0 ? static_cast<ULONG_PTR>(items(h, CB_GETITEMDATA, static_cast<WPARAM>(sel))) : 0;
            DrawItem(h, ODT_COMBOBOX, static_cast<UINT>(sel), ODA_DRAWENTIRE, state, dc, field, data);
        } else {
            HGDIOBJ old = SelectControlFont(h, dc);
            // The focused drop list marks its field: highlight and focus frame.
            const bool highlight = marked && (v.style & 3) == CBS_DROPDOWNLIST;
            paint_text_item(dc, field, item_text(h, sel), highlight, colour);
            if (highlight) DrawFocusRect(dc, &field);
            if (old != nullptr) SelectObject(dc, old);
        }
    }
    EndPaint(h, &ps);
    // What changed the field changed the list.
    if (v.dropped)
        if (HWND list = list_of(h)) InvalidateRect(list, nullptr, TRUE);
}

// The dropped list: a frame, the WM_CTLCOLORLISTBOX brush, the items from
// the top index; owner-drawn ones through WM_DRAWITEM, the selected one
// with ODS_SELECTED | ODS_FOCUS.
void paint_list(HWND list) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(list, &ps);
    HWND h = GetWindow(list, GW_OWNER);
    View v;
    if (view_of(h, &v) && v.dropped) {
        HBRUSH brush;
        const COLORREF colour = PrepareColours(list, dc, WM_CTLCOLORLISTBOX, COLOR_WINDOWTEXT, COLOR_WINDOW, &brush);
        const RECT client{0, 0, v.width, v.listHeight};
        FrameSys(dc, client, COLOR_WINDOWFRAME);
        const RECT inside{1, 1, v.width - 1, v.listHeight - 1};
        FillRect(dc, &inside, brush);
        const int count = static_cast<int>(items(h, CB_GETCOUNT));
        const int sel = static_cast<int>(items(h, CB_GETCURSEL));
        const UINT disabled = (v.style & WS_DISABLED) ? ODS_DISABLED : 0;
        HGDIOBJ old = SelectControlFont(h, dc);
        for (int i = v.top; i < count && i < v.top + v.visible; ++i) {
            const RECT r{1, 1 + (i - v.top) * v.itemHeight, v.width - 1, 1 + (i - v.top + 1) * v.itemHeight};
            const UINT itemState = disabled | (i == sel ? ODS_SELECTED | ODS_FOCUS : 0);
            if (v.style & CBS_OWNERDRAWFIXED) {
                const ULONG_PTR d = static_cast<ULONG_PTR>(items(h, CB_GETITEMDATA, static_cast<WPARAM>(i)));
                DrawItem(h, ODT_COMBOBOX, static_cast<UINT>(i), ODA_DRAWENTIRE, itemState, dc, r, d);
            } else {
                paint_text_item(dc, r, item_text(h, i), i == sel, colour);
            }
        }
        if (old != nullptr) SelectObject(dc, old);
    }
    EndPaint(list, &ps);
}

}  // namespace

LRESULT ComboBoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCREATE: {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ControlOf<ComboState>(h);
        return TRUE;
    }
    case WM_CREATE: {
        View v;
        if (!view_of(h, &v)) return -1;
        if (v.style & CBS_OWNERDRAWFIXED) {
            const UINT field = MeasureItem(h, ODT_COMBOBOX, static_cast<UINT>(-1), kDefaultFieldHeight);
            const UINT item = MeasureItem(h, ODT_COMBOBOX, 0, kDefaultItemHeight);
            std::lock_guard<std::recursive_mutex> guard(Lock());
            if (ComboState* s = ControlOf<ComboState>(h)) {
                s->fieldHeight = std::min(field, 255u);
                s->itemHeight = std::min(item, 255u);
            }
        }
        lay_out(h, v.height);
        return 0;
    }
    case WM_NCDESTROY:
        items(h, WM_NCDESTROY);
        if (HWND list = list_of(h)) DestroyWindow(list);
        return DefWindowProcW(h, msg, wParam, lParam);
    case WM_CTLCOLORLISTBOX:
        // The dropped list's colours come from the combo box's parent.
        return SendMessageW(GetParent(h), msg, wParam, lParam);
    case CB_GETCOMBOBOXINFO: {
        auto* info = reinterpret_cast<COMBOBOXINFO*>(lParam);
        View v;
        if (info == nullptr || info->cbSize != sizeof(COMBOBOXINFO) || !view_of(h, &v)) return FALSE;
        info->rcItem = field_rect(v);
        info->rcButton = button_rect(v);
        info->stateButton = v.dropped ? STATE_SYSTEM_PRESSED : 0;
        info->hwndCombo = h;
        info->hwndItem = nullptr;
        info->hwndList = list_of(h);
        return TRUE;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case CB_SETCURSEL:
    case CB_SELECTSTRING: {
        const LRESULT r = items(h, msg, wParam, lParam);
        if (r != CB_ERR) show_item(h, static_cast<int>(r));
        InvalidateRect(h, nullptr, TRUE);
        return r;
    }
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
    case CB_DELETESTRING:
    case CB_RESETCONTENT: {
        const LRESULT r = items(h, msg, wParam, lParam);
        View v;
        if (view_of(h, &v)) set_top(h, v.top);
        InvalidateRect(h, nullptr, TRUE);
        return r;
    }
    case CB_GETDROPPEDSTATE: {
        View v;
        return view_of(h, &v) && v.dropped ? TRUE : FALSE;
    }
    case CB_SHOWDROPDOWN:
        if (wParam != 0)
            drop(h);
        else
            close_up(h, false);
        return TRUE;
    case CB_GETDROPPEDCONTROLRECT: {
        // The combo box dropped down, in screen coordinates: the field and
        // the list below it.
        View v;
        RECT r{};
        if (lParam == 0 || !view_of(h, &v) || !GetWindowRect(h, &r)) return CB_ERR;
        r.bottom = r.top + v.height + (drops(v.style) ? v.listHeight : 0);
        *reinterpret_cast<RECT*>(lParam) = r;
        return TRUE;
    }
    case CB_GETITEMHEIGHT: {
        View v;
        if (!view_of(h, &v)) return CB_ERR;
        return static_cast<int>(static_cast<INT_PTR>(wParam)) == -1 ? v.fieldHeight : v.itemHeight;
    }
    case CB_SETITEMHEIGHT: {
        if (lParam <= 0 || lParam > 255) return CB_ERR;
        const bool field = static_cast<int>(static_cast<INT_PTR>(wParam)) == -1;
        View v;
        if (!view_of(h, &v)) return CB_ERR;
        const int made = v.height + v.listHeight;
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            ComboState* s = ControlOf<ComboState>(h);
            if (s == nullptr) return CB_ERR;
            (field ? s->fieldHeight : s->itemHeight) = static_cast<UINT>(lParam);
        }
        if (field) lay_out(h, made);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    case CB_GETTOPINDEX: {
        View v;
        return view_of(h, &v) ? v.top : CB_ERR;
    }
    case CB_SETTOPINDEX: {
        const int i = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (i < 0 || i >= static_cast<int>(items(h, CB_GETCOUNT))) return CB_ERR;
        set_top(h, i);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        View v;
        if (!view_of(h, &v)) return 0;
        if (!v.dropped) {
            SetFocus(h);
            drop(h);
            return 0;
        }
        // Open: a press on an item waits for its release; any other press
        // closes the list.
        if (item_at(h, PointOf(lParam)) < 0) close_up(h, false);
        return 0;
    }
    case WM_LBUTTONUP: {
        View v;
        if (!view_of(h, &v) || !v.dropped) return 0;
        // On an item: the pick; elsewhere (the release of the press that
        // dropped it) the list stays.
        const int i = item_at(h, PointOf(lParam));
        if (i >= 0) pick(h, i, true);
        return 0;
    }
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lParam) != h) close_up(h, false);
        return 0;
    case WM_KEYDOWN:
        key_down(h, wParam);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            ComboState* s = ControlOf<ComboState>(h);
            if (s == nullptr) return 0;
            s->focused = msg == WM_SETFOCUS;
        }
        if (msg == WM_KILLFOCUS) close_up(h, false);
        InvalidateRect(h, nullptr, TRUE);
        NotifyParent(h, msg == WM_SETFOCUS ? CBN_SETFOCUS : CBN_KILLFOCUS);
        return 0;
    }
    case WM_ENABLE:
        if (wParam == 0) close_up(h, false);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_SETTEXT: {
        const LRESULT r = DefWindowProcW(h, msg, wParam, lParam);
        InvalidateRect(h, nullptr, TRUE);
        return r;
    }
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

LRESULT ComboListProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCHITTEST:
        return HTCLIENT;
    case LB_GETITEMRECT: {
        // The item's place in the popup, as the combo box hit-tests it.
        HWND combo = GetWindow(h, GW_OWNER);
        View v;
        const int i = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (lParam == 0 || !view_of(combo, &v) || i < 0 || i >= static_cast<int>(items(combo, CB_GETCOUNT)))
            return LB_ERR;
        *reinterpret_cast<RECT*>(lParam) =
            RECT{1, 1 + (i - v.top) * v.itemHeight, v.width - 1, 1 + (i - v.top + 1) * v.itemHeight};
        return 1;
    }
    case LB_SETTOPINDEX:
        return SendMessageW(GetWindow(h, GW_OWNER), CB_SETTOPINDEX, wParam, 0);
    case WM_PAINT:
        paint_list(h);
        return 0;
    default:
        return DefWindowProcW(h, msg, wParam, lParam);
    }
}

}  // namespace platuser
