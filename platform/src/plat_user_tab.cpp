// The tab control class ("SysTabControl32"): a row of tabs along the top,
// each with a text and item data, one of them selected, and the display
// area below them that TCM_ADJUSTRECT computes.
//
// A press on a tab that is not the selected one asks the parent first:
// WM_NOTIFY with TCN_SELCHANGING (a non-zero answer, a dialog's through
// DWLP_MSGRESULT, keeps the selection), then selects it and sends WM_NOTIFY
// with TCN_SELCHANGE. TCM_SETCURSEL, TCM_INSERTITEMW and the deletions
// change the selection without a notification. The arrow keys on the
// focused control select the tab before or after, notifying as a click.
// The first tab inserted into an empty control becomes the selected one;
// deleting the selected tab leaves none selected (-1).
//
// Layout: the tabs are kTabHeight pixels high, side by side from the left
// edge, each as wide as its text in the control's font plus kTabPadding.
// Without TCS_MULTILINE they form one row, cut at the control's right
// edge. With it, a tab that would pass the edge starts a new row (a tab
// wider than the control has a row of its own); when there is more than
// one row, each row's tabs are widened to fill the control's width, and
// the row holding the selected tab lies next to the display area, the
// rows after it above it in turn (selecting a tab of another row rotates
// the rows). The display area is the client area below the rows within a
// 2-pixel frame; TCM_ADJUSTRECT and TCM_GETROWCOUNT follow the rows of the
// control's present width. Painting fills the client with COLOR_3DFACE,
// draws the frame of the display area and each tab as a raised face with
// its text (the selected one 2 pixels taller, joined to the area).
//
// State in Window::control (TabState) under platuser::Lock().

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "commctrl.h"
#include "plat_user_internal.h"
#include "wingdi.h"

namespace platuser {
namespace {

constexpr int kTabHeight = 20;   // pixels, the row of tabs
constexpr int kTabPadding = 12;  // pixels added to a tab's text width
constexpr int kFrame = 2;        // the display area's frame

struct Tab {
    std::u16string text;
    LPARAM data = 0;
    int width = 0;  // pixels
};

struct TabState : ControlState {
    std::vector<Tab> tabs;
    int selected = -1;
};

TabState* state_of(HWND h) { return ControlOf<TabState>(h); }

// The width of a tab showing text, in the control's font.
int tab_width(HWND h, const std::u16string& text) {
    HDC dc = GetDC(h);
    if (dc == nullptr) return kTabPadding;
    HGDIOBJ old = SelectControlFont(h, dc);
    SIZE size{};
    if (!text.empty()) GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    if (old != nullptr) SelectObject(dc, old);
    ReleaseDC(h, dc);
    return static_cast<int>(size.cx) + kTabPadding;
}

// Where the tabs lie: a rectangle per tab in client coordinates, and the
// number of rows.
struct TabLayout {
    std::vector<RECT> rects;
    int rows = 1;
};

// The layout of s's tabs in a control of that client width and style.
TabLayout layout_tabs(const TabState& s, int width, DWORD style) {
    TabLayout out;
    const size_t n = s.tabs.size();
    std::vector<int> rowOf(n, 0);
    const bool multiline = (style & TCS_MULTILINE) != 0;
    int row = 0, used = 0;
    for (size_t k = 0; k < n; ++k) {
        const int w = s.tabs[k].width;
        if (multiline && used > 0 && used + w > width) {
            ++row;
            used = 0;
        }
        rowOf[k] = row;
        used += w;
    }
    out.rows = row + 1;
    const int selectedRow = s.selected >= 0 && static_cast<size_t>(s.selected) < n ? rowOf[s.selected] : out.rows - 1;
    out.rects.resize(n);
    for (size_t first = 0; first < n;) {
        size_t end = first;
        int total = 0;
        while (end < n && rowOf[end] == rowOf[first]) total += s.tabs[end++].width;
        // Rows are stretched to the width only when there are several.
        const int spare = out.rows > 1 ? std::max(0, width - total) : 0;
        const int count = static_cast<int>(end - first);
        const int place = (rowOf[first] - selectedRow - 1 + 2 * out.rows) % out.rows;  // 0 = top row
        int left = 0;
        for (size_t k = first; k < end; ++k) {
            const int i = static_cast<int>(k - first);
            const int extra = spare * (i + 1) / count - spare * i / count;
            const int w = s.tabs[k].width + extra;
            out.rects[k] = RECT{left, place * kTabHeight, left + w, (place + 1) * kTabHeight};
            left += w;
        }
        first = end;
    }
    return out;
}

// The layout of h's tabs at the control's present size (lock held).
TabLayout layout_of(HWND h, const TabState& s) {
    Window* w = Find(h);
    if (w == nullptr) return layout_tabs(s, 0, 0);
    return layout_tabs(s, static_cast<int>(w->rect.right - w->rect.left), w->style);
}

// The rectangle of tab i in client coordinates (lock held); false for none.
bool tab_rect(HWND h, const TabState& s, int i, RECT* out) {
    if (i < 0 || i >= static_cast<int>(s.tabs.size())) return false;
    *out = layout_of(h, s).rects[static_cast<size_t>(i)];
    return true;
}

LRESULT insert_item(HWND h, WPARAM index, const TCITEMW* item) {
    if (item == nullptr) return -1;
    Tab tab;
    if ((item->mask & TCIF_TEXT) != 0 && item->pszText != nullptr) tab.text = item->pszText;
    if ((item->mask & TCIF_PARAM) != 0) tab.data = item->lParam;
    tab.width = tab_width(h, tab.text);
    LRESULT at;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        TabState* s = state_of(h);
        if (s == nullptr) return -1;
        at = static_cast<LRESULT>(std::min<size_t>(index, s->tabs.size()));
        s->tabs.insert(s->tabs.begin() + at, tab);
        if (s->selected < 0 && s->tabs.size() == 1)
            s->selected = 0;
        else if (s->selected >= at)
            ++s->selected;
    }
    InvalidateRect(h, nullptr, TRUE);
    return at;
}

// Copies tab index's text (TCIF_TEXT, cut to cchTextMax with a terminator)
// and data (TCIF_PARAM); FALSE for an unknown index.
LRESULT get_item(HWND h, WPARAM index, TCITEMW* item) {
    if (item == nullptr) return FALSE;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    TabState* s = state_of(h);
    if (s == nullptr || index >= s->tabs.size()) return FALSE;
    const Tab& tab = s->tabs[index];
    if ((item->mask & TCIF_TEXT) != 0 && item->pszText != nullptr && item->cchTextMax > 0) {
        const size_t n = std::min(tab.text.size(), static_cast<size_t>(item->cchTextMax) - 1);
        std::copy_n(tab.text.c_str(), n, item->pszText);
        item->pszText[n] = 0;
    }
    if ((item->mask & TCIF_PARAM) != 0) item->lParam = tab.data;
    return TRUE;
}

// A program's selection: the previous one, or -1 for an index out of range.
LRESULT set_selection(HWND h, WPARAM index) {
    LRESULT previous;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        TabState* s = state_of(h);
        if (s == nullptr || index >= s->tabs.size()) return -1;
        previous = s->selected;
        s->selected = static_cast<int>(index);
    }
    InvalidateRect(h, nullptr, TRUE);
    return previous;
}

// WM_NOTIFY with code to the parent; the parent's answer.
LRESULT notify(HWND h, UINT code) {
    HWND parent = GetParent(h);
    if (parent == nullptr) return 0;
    NMHDR header{};
    header.hwndFrom = h;
    header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(h));
    header.code = code;
    return SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

// Tab i selected by the user: TCN_SELCHANGING (a non-zero answer keeps the
// selection), then TCN_SELCHANGE.
void select_by_user(HWND h, int i) {
    if (notify(h, TCN_SELCHANGING) != 0) return;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        TabState* s = state_of(h);
        if (s == nullptr || i >= static_cast<int>(s->tabs.size())) return;
        s->selected = i;
    }
    InvalidateRect(h, nullptr, TRUE);
    notify(h, TCN_SELCHANGE);
}

// A press at a client point: the tab under it selected, as the parent allows.
void press(HWND h, POINT p) {
    int hit = -1;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        TabState* s = state_of(h);
        if (s == nullptr) return;
        const TabLayout layout = layout_of(h, *s);
        for (int i = 0; i < static_cast<int>(layout.rects.size()); ++i) {
            const RECT& r = layout.rects[static_cast<size_t>(i)];
            if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) hit = i;
        }
        if (hit < 0 || hit == s->selected) return;
    }
    SetFocus(h);
    select_by_user(h, hit);
}

// An arrow key on the focused control: Left and Up the tab before the
// selected one, Right and Down the one after it (no wrap), as the parent
// allows.
void arrow(HWND h, WPARAM key) {
    int to = -1;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        TabState* s = state_of(h);
        if (s == nullptr || s->tabs.empty()) return;
        const int step = key == VK_LEFT || key == VK_UP ? -1 : 1;
        to = std::clamp(s->selected + step, 0, static_cast<int>(s->tabs.size()) - 1);
        if (to == s->selected) return;
    }
    select_by_user(h, to);
}

// The rows of h's tabs at its present size.
int row_count(HWND h) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    TabState* s = state_of(h);
    return s != nullptr ? layout_of(h, *s).rows : 1;
}

// TCM_ADJUSTRECT: larger FALSE makes a window rectangle its display area,
// TRUE a display area the window rectangle that holds it, for the rows the
// tabs take at the control's present width.
void adjust_rect(HWND h, BOOL larger, RECT* r) {
    if (r == nullptr) return;
    const int sign = larger ? -1 : 1;
    r->left += sign * kFrame;
    r->right -= sign * kFrame;
    r->bottom -= sign * kFrame;
    r->top += sign * (row_count(h) * kTabHeight + kFrame);
}

void paint(HWND h) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    std::vector<Tab> tabs;
    TabLayout layout;
    int selected = -1;
    RECT client{};
    DWORD style = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        TabState* s = state_of(h);
        Window* w = Find(h);
        if (s != nullptr && w != nullptr) {
            tabs = s->tabs;
            layout = layout_of(h, *s);
            selected = s->selected;
            style = w->style;
            client = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
        }
    }
    FillSys(dc, client, COLOR_3DFACE);
    RECT area = client;
    area.top = std::min<LONG>(client.bottom, layout.rows * kTabHeight);
    RaisedFace(dc, area);
    HGDIOBJ old = SelectControlFont(h, dc);
    const COLORREF text = GetSysColor((style & WS_DISABLED) != 0 ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    for (int i = 0; i < static_cast<int>(tabs.size()); ++i) {
        const Tab& tab = tabs[static_cast<size_t>(i)];
        RECT r = layout.rects[static_cast<size_t>(i)];
        if (i == selected)
            r.bottom += kFrame;
        else
            r.top += kFrame;
        const RECT inside = RaisedFace(dc, r);
        DrawLabel(dc, tab.text, inside, DT_CENTER | DT_VCENTER | DT_SINGLELINE, text);
        if (i == selected && GetFocus() == h) DrawFocusRect(dc, &inside);
    }
    if (old != nullptr) SelectObject(dc, old);
    EndPaint(h, &ps);
}

}  // namespace

LRESULT TabControlProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCREATE: {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        state_of(h);
        return TRUE;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case TCM_INSERTITEMW:
        return insert_item(h, wParam, reinterpret_cast<const TCITEMW*>(lParam));
    case TCM_GETITEMW:
        return get_item(h, wParam, reinterpret_cast<TCITEMW*>(lParam));
    case TCM_GETITEMCOUNT: {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        TabState* s = state_of(h);
        return s != nullptr ? static_cast<LRESULT>(s->tabs.size()) : 0;
    }
    case TCM_GETCURSEL: {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        TabState* s = state_of(h);
        return s != nullptr ? s->selected : -1;
    }
    case TCM_SETCURSEL:
        return set_selection(h, wParam);
    case TCM_GETITEMRECT: {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        TabState* s = state_of(h);
        RECT r{};
        if (s == nullptr || lParam == 0 || wParam > static_cast<WPARAM>(INT32_MAX) ||
            !tab_rect(h, *s, static_cast<int>(wParam), &r))
            return FALSE;
        *reinterpret_cast<RECT*>(lParam) = r;
        return TRUE;
    }
    case TCM_DELETEITEM:
    case TCM_DELETEALLITEMS: {
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            TabState* s = state_of(h);
            if (s == nullptr) return FALSE;
            if (msg == TCM_DELETEALLITEMS) {
                s->tabs.clear();
                s->selected = -1;
            } else {
                if (wParam >= s->tabs.size()) return FALSE;
                const int i = static_cast<int>(wParam);
                s->tabs.erase(s->tabs.begin() + i);
                if (s->selected == i)
                    s->selected = -1;
                else if (s->selected > i)
                    --s->selected;
            }
        }
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case TCM_ADJUSTRECT:
        adjust_rect(h, static_cast<BOOL>(wParam), reinterpret_cast<RECT*>(lParam));
        return 0;
    case TCM_GETROWCOUNT:
        return row_count(h);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        press(h, PointOf(lParam));
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_LEFT || wParam == VK_UP || wParam == VK_RIGHT || wParam == VK_DOWN) arrow(h, wParam);
        return 0;
    case WM_ENABLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_PAINT:
        paint(h);
        return 0;
    default:
        return DefWindowProcW(h, msg, wParam, lParam);
    }
}

}  // namespace platuser
