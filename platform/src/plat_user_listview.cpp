// The SysListView32 class in report view: columns (header text, width),
// rows with a text per column, an lParam and a state (LVIS_SELECTED,
// LVIS_FOCUSED), item rectangles and the row under a point, the mouse and
// the arrow keys, and painting (owner-drawn rows through WM_DRAWITEM with
// ODT_LISTVIEW, else the texts of each column).
//
// Every change of a row's state, by a message or by the user, sends
// LVN_ITEMCHANGED (NMLISTVIEW, uChanged LVIF_STATE) through WM_NOTIFY to
// the parent, one per row that changed, the rows losing a state before the
// row gaining it. Inserting a row sends LVN_INSERTITEM (a row inserted with
// a state is not a change), deleting one LVN_DELETEITEM, deleting all
// LVN_DELETEALLITEMS (then LVN_DELETEITEM per row unless the parent
// answered TRUE). With LVS_SINGLESEL at most one row is selected; at most
// one row ever has the focus state. LVN_ITEMCHANGING is not sent.
//
// A press on a row selects and focuses it alone; a press below the rows
// clears the selection. The header is a strip of the row height above the
// rows (none with LVS_NOCOLUMNHEADER); it takes no clicks.
//
// Rows are shown from a top index. While they do not all fit below the
// header (and without LVS_NOSCROLL) a vertical scroll bar SM_CXVSCROLL wide
// stands along the right edge of the client area: a press on its arrows or
// beside its thumb scrolls by a row or a page, as WM_VSCROLL to the list
// does; the thumb is not dragged. LVM_ENSUREVISIBLE and the arrow keys
// scroll a row into view. State in Window::control (ListViewState) under
// platuser::Lock().

#include <algorithm>
#include <utility>

#include "commctrl.h"
#include "plat_user_internal.h"
#include "wingdi.h"

namespace platuser {
namespace {

// The row height with the dialog font when nothing measured it.
constexpr UINT kDefaultRowHeight = 16;
constexpr UINT kStateBits = LVIS_FOCUSED | LVIS_SELECTED | LVIS_CUT | LVIS_DROPHILITED;
// LPSTR_TEXTCALLBACKW: the parent would be asked for the text; kept empty.
const WCHAR* const kTextCallback = reinterpret_cast<const WCHAR*>(static_cast<intptr_t>(-1));

struct Column {
    std::u16string text;
    int width = 0;
    int format = LVCFMT_LEFT;
};

struct Row {
    std::vector<std::u16string> texts;  // one per column (column 0 at least)
    LPARAM lParam = 0;
    UINT state = 0;
};

struct ListViewState : ControlState {
    std::vector<Column> columns;
    std::vector<Row> rows;
    DWORD exStyle = 0;
    UINT rowHeight = kDefaultRowHeight;
    int top = 0;  // the first row shown
    bool focused = false;
};

std::u16string text_of(const WCHAR* text) {
    if (text == nullptr || text == kTextCallback) return {};
    return std::u16string(text);
}

// Copies text into a caller's buffer of cch characters, cut with a
// terminator; answers the characters copied.
int copy_out(const std::u16string& text, WCHAR* out, int cch) {
    if (out == nullptr || out == kTextCallback || cch <= 0) return 0;
    const size_t n = std::min(text.size(), static_cast<size_t>(cch - 1));
    std::copy_n(text.data(), n, out);
    out[n] = u'\0';
    return static_cast<int>(n);
}

struct Layout {
    DWORD style = 0;
    int header = 0;   // height of the header strip
    int height = 0;   // row height
    int width = 0;    // the columns' total width
    int rows = 0;
    int top = 0;      // the first row shown
    int perPage = 1;  // whole rows the area below the header shows (1 at least)
    int client = 0;   // the client area's width and height
    int clientHeight = 0;
    int bar = 0;      // the scroll bar's width, 0 when none is shown
    bool focused = false;
};

bool layout_of(HWND h, Layout* out) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(h);
    ListViewState* s = ControlOf<ListViewState>(h);
    if (w == nullptr || s == nullptr) return false;
    out->style = w->style;
    out->height = static_cast<int>(s->rowHeight);
    out->header = (w->style & LVS_NOCOLUMNHEADER) ? 0 : out->height;
    out->width = 0;
    for (const Column& c : s->columns) out->width += c.width;
    out->rows = static_cast<int>(s->rows.size());
    out->top = s->top;
    out->focused = s->focused;
    out->client = w->rect.right - w->rect.left;
    out->clientHeight = w->rect.bottom - w->rect.top;
    out->perPage = std::max(1, (out->clientHeight - out->header) / std::max(1, out->height));
    if ((w->style & LVS_NOSCROLL) == 0 && out->rows > out->perPage)
        out->bar = std::min(GetSystemMetrics(SM_CXVSCROLL), out->client);
    return true;
}

// The scroll bar along the list's right edge.
ListScrollBar bar_of(const Layout& l) {
    ListScrollBar b;
    b.x = l.client - l.bar;
    b.width = l.bar;
    b.height = l.clientHeight;
    b.rows = l.rows;
    b.perPage = l.perPage;
    b.top = l.top;
    return b;
}

// Sets the top index within 0 .. rows - perPage; true when it moved.
bool set_top(HWND h, int top) {
    Layout l;
    if (!layout_of(h, &l)) return false;
    top = std::max(0, std::min(top, l.rows - l.perPage));
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ListViewState* s = ControlOf<ListViewState>(h);
        if (s == nullptr || s->top == top) return false;
        s->top = top;
    }
    InvalidateRect(h, nullptr, TRUE);
    return true;
}

// Scrolls so that row i is shown whole (partial: a row shown in part
// counts); false for a row that is not there.
bool ensure_visible(HWND h, int i, bool partial) {
    Layout l;
    if (!layout_of(h, &l) || i < 0 || i >= l.rows) return false;
    const int shown = partial ? l.perPage + 1 : l.perPage;
    if (i < l.top)
        set_top(h, i);
    else if (i >= l.top + shown)
        set_top(h, i - l.perPage + 1);
    return true;
}

// The row at a client point, or -1 (the header, the scroll bar, below the
// rows).
int row_at(HWND h, POINT p) {
    Layout l;
    if (!layout_of(h, &l) || p.x < 0 || p.y < l.header || (l.bar != 0 && p.x >= l.client - l.bar)) return -1;
    const int i = l.top + (p.y - l.header) / std::max(1, l.height);
    return i < l.rows ? i : -1;
}

LRESULT notify(HWND h, UINT code, int item, UINT newState, UINT oldState, UINT changed, LPARAM lParam) {
    HWND parent;
    LONG_PTR id;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        Window* w = Find(h);
        if (w == nullptr || w->parent == nullptr) return 0;
        parent = w->parent;
        id = w->id;
    }
    NMLISTVIEW nm{};
    nm.hdr.hwndFrom = h;
    nm.hdr.idFrom = static_cast<UINT_PTR>(id);
    nm.hdr.code = code;
    nm.iItem = item;
    nm.iSubItem = 0;
    nm.uNewState = newState;
    nm.uOldState = oldState;
    nm.uChanged = changed;
    nm.lParam = lParam;
    return Send(parent, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&nm));
}

// Row i's state := (state & ~mask) | (value & mask), notified when it
// changed. false for a row that is not there.
bool change_one(HWND h, int i, UINT value, UINT mask) {
    UINT before, after;
    LPARAM data;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ListViewState* s = ControlOf<ListViewState>(h);
        if (s == nullptr || i < 0 || i >= static_cast<int>(s->rows.size())) return false;
        Row& row = s->rows[static_cast<size_t>(i)];
        before = row.state;
        after = (before & ~mask) | (value & mask & kStateBits);
        if (after == before) return true;
        row.state = after;
        data = row.lParam;
    }
    InvalidateRect(h, nullptr, TRUE);
    notify(h, LVN_ITEMCHANGED, i, after, before, LVIF_STATE, data);
    return true;
}

// Sets the state of row i (-1: every row). A selection in a single-select
// list, and any focus, is first taken from the other rows.
bool set_state(HWND h, int i, UINT value, UINT mask) {
    Layout l;
    if (!layout_of(h, &l)) return false;
    if (i < -1 || i >= l.rows) return false;
    if (i == -1) {
        // LVIS_FOCUSED cannot be given to every row.
        const UINT m = (value & LVIS_FOCUSED) ? (mask & ~LVIS_FOCUSED) : mask;
        UINT v = value;
        if ((l.style & LVS_SINGLESEL) && (v & m & LVIS_SELECTED)) v &= ~LVIS_SELECTED;
        for (int r = 0; r < l.rows; ++r) change_one(h, r, v, m);
        return true;
    }
    UINT take = 0;
    if ((mask & value & LVIS_SELECTED) && (l.style & LVS_SINGLESEL)) take |= LVIS_SELECTED;
    if (mask & value & LVIS_FOCUSED) take |= LVIS_FOCUSED;
    if (take != 0)
        for (int r = 0; r < l.rows; ++r)
            if (r != i) change_one(h, r, 0, take);
    return change_one(h, i, value, mask);
}

// A user's choice of row i: it alone selected and focused.
void user_select(HWND h, int i) {
    Layout l;
    if (!layout_of(h, &l)) return;
    for (int r = 0; r < l.rows; ++r)
        if (r != i) change_one(h, r, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (i >= 0) change_one(h, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

int find_state(HWND h, UINT state) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    ListViewState* s = ControlOf<ListViewState>(h);
    if (s == nullptr) return -1;
    for (size_t i = 0; i < s->rows.size(); ++i)
        if (s->rows[i].state & state) return static_cast<int>(i);
    return -1;
}

void key_down(HWND h, WPARAM key) {
    Layout l;
    if (!layout_of(h, &l) || l.rows == 0) return;
    int cur = find_state(h, LVIS_FOCUSED);
    if (cur < 0) cur = find_state(h, LVIS_SELECTED);
    int next;
    switch (key) {
    case VK_UP: next = cur < 0 ? 0 : cur - 1; break;
    case VK_DOWN: next = cur + 1; break;
    case VK_HOME: next = 0; break;
    case VK_END: next = l.rows - 1; break;
    default: return;
    }
    next = std::clamp(next, 0, l.rows - 1);
    user_select(h, next);
    ensure_visible(h, next, false);
}

LRESULT insert_column(HWND h, WPARAM wParam, const LVCOLUMNW* c) {
    if (c == nullptr) return -1;
    LRESULT at;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ListViewState* s = ControlOf<ListViewState>(h);
        if (s == nullptr) return -1;
        Column col;
        if (c->mask & LVCF_TEXT) col.text = text_of(c->pszText);
        if (c->mask & LVCF_WIDTH) col.width = std::max(0, c->cx);
        if (c->mask & LVCF_FMT) col.format = c->fmt;
        const size_t i = std::min(static_cast<size_t>(wParam), s->columns.size());
        s->columns.insert(s->columns.begin() + static_cast<std::ptrdiff_t>(i), std::move(col));
        for (Row& row : s->rows)
            if (i <= row.texts.size()) row.texts.insert(row.texts.begin() + static_cast<std::ptrdiff_t>(i), {});
        at = static_cast<LRESULT>(i);
    }
    InvalidateRect(h, nullptr, TRUE);
    return at;
}

BOOL delete_column(HWND h, WPARAM wParam) {
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ListViewState* s = ControlOf<ListViewState>(h);
        if (s == nullptr || wParam >= s->columns.size()) return FALSE;
        s->columns.erase(s->columns.begin() + static_cast<std::ptrdiff_t>(wParam));
        for (Row& row : s->rows)
            if (wParam < row.texts.size() && row.texts.size() > 1)
                row.texts.erase(row.texts.begin() + static_cast<std::ptrdiff_t>(wParam));
            else if (wParam == 0 && !row.texts.empty())
                row.texts[0].clear();
    }
    InvalidateRect(h, nullptr, TRUE);
    return TRUE;
}

// Text, lParam and state of an item record; state changes notify.
BOOL set_item(HWND h, const LVITEMW* item) {
    if (item == nullptr) return FALSE;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ListViewState* s = ControlOf<ListViewState>(h);
        if (s == nullptr || item->iItem < 0 || item->iItem >= static_cast<int>(s->rows.size()) ||
            item->iSubItem < 0)
            return FALSE;
        const size_t sub = static_cast<size_t>(item->iSubItem);
        if (sub != 0 && (sub >= s->columns.size() || (item->mask & ~LVIF_TEXT) != 0)) return FALSE;
        Row& row = s->rows[static_cast<size_t>(item->iItem)];
        if (item->mask & LVIF_TEXT) {
            if (row.texts.size() <= sub) row.texts.resize(sub + 1);
            row.texts[sub] = text_of(item->pszText);
        }
        if (item->mask & LVIF_PARAM) row.lParam = item->lParam;
    }
    InvalidateRect(h, nullptr, TRUE);
    if (item->mask & LVIF_STATE) set_state(h, item->iItem, item->state, item->stateMask);
    return TRUE;
}

BOOL get_item(HWND h, LVITEMW* item) {
    if (item == nullptr) return FALSE;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    ListViewState* s = ControlOf<ListViewState>(h);
    if (s == nullptr || item->iItem < 0 || item->iItem >= static_cast<int>(s->rows.size()) || item->iSubItem < 0)
        return FALSE;
    const Row& row = s->rows[static_cast<size_t>(item->iItem)];
    const size_t sub = static_cast<size_t>(item->iSubItem);
    if (sub != 0 && sub >= s->columns.size()) return FALSE;
    if (item->mask & LVIF_TEXT) copy_out(sub < row.texts.size() ? row.texts[sub] : std::u16string(), item->pszText,
                                         item->cchTextMax);
    if (item->mask & LVIF_PARAM) item->lParam = row.lParam;
    if (item->mask & LVIF_STATE) item->state = row.state & item->stateMask;
    return TRUE;
}

LRESULT insert_item(HWND h, const LVITEMW* item) {
    if (item == nullptr || item->iSubItem != 0 || item->iItem < 0) return -1;
    int at;
    LPARAM data = 0;
    UINT state = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ListViewState* s = ControlOf<ListViewState>(h);
        if (s == nullptr) return -1;
        Row row;
        row.texts.resize(std::max<size_t>(1, s->columns.size()));
        if (item->mask & LVIF_TEXT) row.texts[0] = text_of(item->pszText);
        if (item->mask & LVIF_PARAM) row.lParam = item->lParam;
        at = std::min(item->iItem, static_cast<int>(s->rows.size()));
        s->rows.insert(s->rows.begin() + at, std::move(row));
        data = item->lParam;
        if (item->mask & LVIF_STATE) state = item->state & item->stateMask & kStateBits;
    }
    if (state != 0) {
        // Set as a state of the new row, with the other rows giving up a
        // single selection or the focus (their losses notify).
        Layout l;
        layout_of(h, &l);
        UINT take = state & LVIS_FOCUSED;
        if ((state & LVIS_SELECTED) && (l.style & LVS_SINGLESEL)) take |= LVIS_SELECTED;
        for (int r = 0; take != 0 && r < l.rows; ++r)
            if (r != at) change_one(h, r, 0, take);
        std::lock_guard<std::recursive_mutex> guard(Lock());
        if (ListViewState* s = ControlOf<ListViewState>(h)) s->rows[static_cast<size_t>(at)].state = state;
    }
    InvalidateRect(h, nullptr, TRUE);
    notify(h, LVN_INSERTITEM, at, 0, 0, 0, (item->mask & LVIF_PARAM) ? data : 0);
    return at;
}

BOOL delete_item(HWND h, int i) {
    LPARAM data;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ListViewState* s = ControlOf<ListViewState>(h);
        if (s == nullptr || i < 0 || i >= static_cast<int>(s->rows.size())) return FALSE;
        data = s->rows[static_cast<size_t>(i)].lParam;
    }
    notify(h, LVN_DELETEITEM, i, 0, 0, 0, data);
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ListViewState* s = ControlOf<ListViewState>(h);
        if (s == nullptr || i >= static_cast<int>(s->rows.size())) return FALSE;
        s->rows.erase(s->rows.begin() + i);
    }
    Layout l;
    if (layout_of(h, &l)) set_top(h, l.top);
    InvalidateRect(h, nullptr, TRUE);
    return TRUE;
}

BOOL delete_all(HWND h) {
    Layout l;
    if (!layout_of(h, &l)) return FALSE;
    if (l.rows > 0 && notify(h, LVN_DELETEALLITEMS, -1, 0, 0, 0, 0) == 0)
        while (delete_item(h, 0)) {
        }
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (ListViewState* s = ControlOf<ListViewState>(h)) {
        s->rows.clear();
        s->top = 0;
    }
    InvalidateRect(h, nullptr, TRUE);
    return TRUE;
}

LRESULT next_item(HWND h, int start, UINT flags) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    ListViewState* s = ControlOf<ListViewState>(h);
    if (s == nullptr) return -1;
    const UINT want = flags & (LVNI_SELECTED | LVNI_FOCUSED);
    for (int i = std::max(start + 1, 0); i < static_cast<int>(s->rows.size()); ++i)
        if ((s->rows[static_cast<size_t>(i)].state & want) == want) return i;
    return -1;
}

BOOL item_rect(HWND h, int i, RECT* r) {
    Layout l;
    if (r == nullptr || !layout_of(h, &l) || i < 0 || i >= l.rows) return FALSE;
    const int top = l.header + (i - l.top) * l.height;
    int first = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ListViewState* s = ControlOf<ListViewState>(h);
        if (s != nullptr && !s->columns.empty()) first = s->columns[0].width;
    }
    switch (r->left) {
    case LVIR_BOUNDS:
    case LVIR_SELECTBOUNDS: *r = RECT{0, top, l.width, top + l.height}; return TRUE;
    case LVIR_ICON: *r = RECT{0, top, 0, top + l.height}; return TRUE;
    case LVIR_LABEL: *r = RECT{0, top, first, top + l.height}; return TRUE;
    default: return FALSE;
    }
}

void paint(HWND h) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT client{};
    GetClientRect(h, &client);
    Layout l;
    std::vector<Column> columns;
    std::vector<Row> rows;
    DWORD exStyle = 0;
    if (layout_of(h, &l)) {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        if (ListViewState* s = ControlOf<ListViewState>(h)) {
            columns = s->columns;
            rows = s->rows;
            exStyle = s->exStyle;
        }
    }
    const bool disabled = (l.style & WS_DISABLED) != 0;
    FillSys(dc, client, disabled ? COLOR_BTNFACE : COLOR_WINDOW);
    HGDIOBJ old = SelectControlFont(h, dc);
    if (l.header > 0) {
        int x = 0;
        for (const Column& c : columns) {
            const RECT cell{x, 0, x + c.width, l.header};
            FillSys(dc, cell, COLOR_BTNFACE);
            FrameSys(dc, cell, COLOR_BTNSHADOW);
            DrawLabel(dc, c.text, RECT{cell.left + 4, cell.top, cell.right - 2, cell.bottom},
                      DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS, GetSysColor(COLOR_BTNTEXT));
            x += c.width;
        }
    }
    const bool showSelection = l.focused || (l.style & LVS_SHOWSELALWAYS) != 0;
    // The rows from the top index down; the scroll bar is drawn over the
    // columns' right end.
    for (size_t i = static_cast<size_t>(std::max(0, l.top)); i < rows.size(); ++i) {
        const int top = l.header + (static_cast<int>(i) - l.top) * l.height;
        if (top >= client.bottom) break;
        const RECT bounds{0, top, l.width, top + l.height};
        const Row& row = rows[i];
        const bool selected = (row.state & LVIS_SELECTED) != 0 && showSelection;
        const bool focusRow = (row.state & LVIS_FOCUSED) != 0 && l.focused;
        if (l.style & LVS_OWNERDRAWFIXED) {
            UINT state = disabled ? ODS_DISABLED : 0;
            if (selected) state |= ODS_SELECTED;
            if (focusRow) state |= ODS_FOCUS;
            DrawItem(h, ODT_LISTVIEW, static_cast<UINT>(i), ODA_DRAWENTIRE, state, dc, bounds,
                     static_cast<ULONG_PTR>(row.lParam));
            continue;
        }
        int x = 0;
        for (size_t c = 0; c < columns.size(); ++c) {
            const RECT cell{x, top, x + columns[c].width, top + l.height};
            const bool lit = selected && (c == 0 || (exStyle & LVS_EX_FULLROWSELECT) != 0);
            if (lit) FillSys(dc, cell, COLOR_HIGHLIGHT);
            const COLORREF colour = disabled ? GetSysColor(COLOR_GRAYTEXT)
                                             : GetSysColor(lit ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
            DrawLabel(dc, c < row.texts.size() ? row.texts[c] : std::u16string(),
                      RECT{cell.left + 2, cell.top, cell.right - 2, cell.bottom},
                      DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS, colour);
            x += columns[c].width;
        }
        if (focusRow) DrawFocusRect(dc, &bounds);
    }
    if (old != nullptr) SelectObject(dc, old);
    PaintListScrollBar(dc, bar_of(l), disabled, disabled);
    EndPaint(h, &ps);
}

}  // namespace

LRESULT ListViewProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCREATE: {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ControlOf<ListViewState>(h);
        return TRUE;
    }
    case WM_CREATE: {
        Layout l;
        if (layout_of(h, &l) && (l.style & LVS_OWNERDRAWFIXED)) {
            const UINT height = MeasureItem(h, ODT_LISTVIEW, 0, kDefaultRowHeight);
            std::lock_guard<std::recursive_mutex> guard(Lock());
            if (ListViewState* s = ControlOf<ListViewState>(h)) s->rowHeight = std::clamp(height, 1u, 255u);
        }
        return 0;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LVM_INSERTCOLUMNW:
        return insert_column(h, wParam, reinterpret_cast<const LVCOLUMNW*>(lParam));
    case LVM_DELETECOLUMN:
        return delete_column(h, wParam);
    case LVM_GETCOLUMNW: {
        auto* c = reinterpret_cast<LVCOLUMNW*>(lParam);
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ListViewState* s = ControlOf<ListViewState>(h);
        if (c == nullptr || s == nullptr || wParam >= s->columns.size()) return FALSE;
        const Column& col = s->columns[wParam];
        if (c->mask & LVCF_TEXT) copy_out(col.text, c->pszText, c->cchTextMax);
        if (c->mask & LVCF_WIDTH) c->cx = col.width;
        if (c->mask & LVCF_FMT) c->fmt = col.format;
        if (c->mask & LVCF_SUBITEM) c->iSubItem = static_cast<int>(wParam);
        return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ListViewState* s = ControlOf<ListViewState>(h);
        return s != nullptr && wParam < s->columns.size() ? s->columns[wParam].width : 0;
    }
    case LVM_SETCOLUMNWIDTH: {
        // LVSCW_AUTOSIZE (-1) and LVSCW_AUTOSIZE_USEHEADER (-2) are not
        // offered: refused.
        const int cx = static_cast<short>(LOWORD(lParam));
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            ListViewState* s = ControlOf<ListViewState>(h);
            if (s == nullptr || wParam >= s->columns.size() || cx < 0) return FALSE;
            s->columns[wParam].width = cx;
        }
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case LVM_INSERTITEMW:
        return insert_item(h, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_SETITEMW:
        return set_item(h, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_SETITEMTEXTW: {
        const auto* in = reinterpret_cast<const LVITEMW*>(lParam);
        if (in == nullptr) return FALSE;
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(static_cast<INT_PTR>(wParam));
        item.iSubItem = in->iSubItem;
        item.pszText = in->pszText;
        return set_item(h, &item);
    }
    case LVM_GETITEMW:
        return get_item(h, reinterpret_cast<LVITEMW*>(lParam));
    case LVM_GETITEMTEXTW: {
        auto* in = reinterpret_cast<LVITEMW*>(lParam);
        if (in == nullptr) return 0;
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ListViewState* s = ControlOf<ListViewState>(h);
        const auto i = static_cast<INT_PTR>(wParam);
        if (s == nullptr || i < 0 || i >= static_cast<INT_PTR>(s->rows.size()) || in->iSubItem < 0) {
            copy_out({}, in->pszText, in->cchTextMax);
            return 0;
        }
        const Row& row = s->rows[static_cast<size_t>(i)];
        const auto sub = static_cast<size_t>(in->iSubItem);
        return copy_out(sub < row.texts.size() ? row.texts[sub] : std::u16string(), in->pszText, in->cchTextMax);
    }
    case LVM_GETITEMCOUNT: {
        Layout l;
        return layout_of(h, &l) ? l.rows : 0;
    }
    case LVM_DELETEITEM:
        return delete_item(h, static_cast<int>(static_cast<INT_PTR>(wParam)));
    case LVM_DELETEALLITEMS:
        return delete_all(h);
    case LVM_SETITEMSTATE: {
        const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
        if (item == nullptr) return FALSE;
        return set_state(h, static_cast<int>(static_cast<INT_PTR>(wParam)), item->state, item->stateMask) ? TRUE
                                                                                                           : FALSE;
    }
    case LVM_GETITEMSTATE: {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ListViewState* s = ControlOf<ListViewState>(h);
        const auto i = static_cast<INT_PTR>(wParam);
        if (s == nullptr || i < 0 || i >= static_cast<INT_PTR>(s->rows.size())) return 0;
        return s->rows[static_cast<size_t>(i)].state & static_cast<UINT>(lParam);
    }
    case LVM_GETNEXTITEM:
        return next_item(h, static_cast<int>(static_cast<INT_PTR>(wParam)), LOWORD(lParam));
    case LVM_GETSELECTEDCOUNT: {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ListViewState* s = ControlOf<ListViewState>(h);
        if (s == nullptr) return 0;
        return std::count_if(s->rows.begin(), s->rows.end(), [](const Row& r) { return (r.state & LVIS_SELECTED) != 0; });
    }
    case LVM_GETTOPINDEX: {
        Layout l;
        return layout_of(h, &l) ? l.top : 0;
    }
    case LVM_GETCOUNTPERPAGE: {
        Layout l;
        return layout_of(h, &l) ? l.perPage : 0;
    }
    case LVM_ENSUREVISIBLE:
        return ensure_visible(h, static_cast<int>(static_cast<INT_PTR>(wParam)), lParam != 0) ? TRUE : FALSE;
    case WM_VSCROLL: {
        Layout l;
        int top = 0;
        if (layout_of(h, &l) &&
            ListScrollTop(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), l.top, l.rows, std::max(1, l.perPage), &top))
            set_top(h, top);
        return 0;
    }
    case LVM_GETITEMRECT:
        return item_rect(h, static_cast<int>(static_cast<INT_PTR>(wParam)), reinterpret_cast<RECT*>(lParam));
    case LVM_SETEXTENDEDLISTVIEWSTYLE:
    case LVM_GETEXTENDEDLISTVIEWSTYLE: {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ListViewState* s = ControlOf<ListViewState>(h);
        if (s == nullptr) return 0;
        const DWORD before = s->exStyle;
        if (msg == LVM_SETEXTENDEDLISTVIEWSTYLE) {
            const DWORD mask = wParam != 0 ? static_cast<DWORD>(wParam) : ~0u;
            s->exStyle = (before & ~mask) | (static_cast<DWORD>(lParam) & mask);
        }
        return before;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        SetFocus(h);
        const POINT p = PointOf(lParam);
        Layout l;
        if (!layout_of(h, &l)) return 0;
        if (l.bar != 0 && p.x >= l.client - l.bar) {
            const int code = ListScrollBarCodeAt(bar_of(l), p);
            if (code >= 0) SendMessageW(h, WM_VSCROLL, MAKEWPARAM(code, 0), 0);
            return 0;
        }
        if (p.y < l.header) return 0;
        user_select(h, row_at(h, p));
        return 0;
    }
    case WM_KEYDOWN:
        key_down(h, wParam);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            ListViewState* s = ControlOf<ListViewState>(h);
            if (s == nullptr) return 0;
            s->focused = msg == WM_SETFOCUS;
        }
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    case WM_ENABLE:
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

namespace {

// The cells, state and lParam of row i of a list view (lock held); false
// for another window or a row that is not there.
bool row_of(HWND h, DWORD i, PLAT_LIST_VIEW_ROW* out) {
    using namespace platuser;
    Window* w = Find(h);
    if (w == nullptr) return false;
    auto* s = dynamic_cast<ListViewState*>(w->control.get());
    if (s == nullptr || i >= s->rows.size()) return false;
    const Row& row = s->rows[i];
    *out = PLAT_LIST_VIEW_ROW{};
    out->columns = static_cast<DWORD>(std::min<size_t>(std::max<size_t>(1, s->columns.size()), PLAT_LIST_VIEW_COLUMNS));
    for (size_t c = 0; c < out->columns && c < row.texts.size(); ++c)
        copy_out(row.texts[c], out->text[c], PLAT_LIST_VIEW_TEXT);
    out->state = row.state;
    out->lParam = row.lParam;
    return true;
}

}  // namespace

extern "C" DWORD PlatUserGetListViewRowCount(HWND listView) {
    std::lock_guard<std::recursive_mutex> guard(platuser::Lock());
    platuser::Window* w = platuser::Find(listView);
    if (w == nullptr) return 0;
    auto* s = dynamic_cast<platuser::ListViewState*>(w->control.get());
    return s != nullptr ? static_cast<DWORD>(s->rows.size()) : 0;
}

extern "C" BOOL PlatUserGetListViewRow(HWND listView, DWORD row, PLAT_LIST_VIEW_ROW* out) {
    if (out == nullptr) return FALSE;
    std::lock_guard<std::recursive_mutex> guard(platuser::Lock());
    return row_of(listView, row, out) ? TRUE : FALSE;
}
