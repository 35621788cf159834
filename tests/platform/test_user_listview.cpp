// The report list view: columns and rows through the LVM_* messages, the
// row states and the LVN_* notifications its parent receives (in order),
// a user's click on a row, and owner-drawn rows painted by the parent.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commctrl.h"
#include "plat_fixture.h"
#include "plat_user_test.h"
#include "windows.h"

namespace {

class PlatUserListView : public PlatTest {};

// What the parent got: LVN_* codes with the row and states, WM_DRAWITEM
// with the row, state and item data.
struct Note {
    UINT code;
    int item;
    UINT newState, oldState;
    LPARAM data;
    bool operator==(const Note& o) const {
        return code == o.code && item == o.item && newState == o.newState && oldState == o.oldState && data == o.data;
    }
};
std::ostream& operator<<(std::ostream& os, const Note& n) {
    return os << "{" << static_cast<int>(n.code) << " item " << n.item << " new " << n.newState << " old "
              << n.oldState << " data " << n.data << "}";
}
std::vector<Note> g_notes;
std::vector<DRAWITEMSTRUCT> g_draws;
UINT g_measuredType = 0;
LRESULT g_deleteAllAnswer = 0;

LRESULT parent_proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NOTIFY: {
        const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
        EXPECT_EQ(nm->hdr.idFrom, wParam);
        g_notes.push_back(Note{nm->hdr.code, nm->iItem, nm->uNewState, nm->uOldState, nm->lParam});
        if (nm->hdr.code == LVN_ITEMCHANGED) {
            EXPECT_EQ(nm->uChanged, static_cast<UINT>(LVIF_STATE));
        }
        return nm->hdr.code == LVN_DELETEALLITEMS ? g_deleteAllAnswer : 0;
    }
    case WM_MEASUREITEM: {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        g_measuredType = mis->CtlType;
        mis->itemHeight = 20;
        return TRUE;
    }
    case WM_DRAWITEM:
        g_draws.push_back(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    default:
        return DefWindowProcW(h, msg, wParam, lParam);
    }
}

// A parent at (100, 100) with a report list view of id 7 at (10, 10),
// 300 x 200, three columns of 100 and the rows given (text, lParam).
struct View {
    explicit View(DWORD style = 0, std::vector<std::u16string> rows = {u"a", u"b", u"c"}) {
        g_notes.clear();
        g_draws.clear();
        g_deleteAllAnswer = 0;
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = parent_proc;
        wc.lpszClassName = u"QListViewParent";
        RegisterClassExW(&wc);
        parent = CreateWindowExW(0, u"QListViewParent", u"", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                                 nullptr, nullptr, nullptr);
        list = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT | style, 10, 10, 300, 200,
                               parent, reinterpret_cast<HMENU>(7), nullptr, nullptr);
        const char16_t* headers[] = {u"One", u"Two", u"Three"};
        for (int c = 0; c < 3; ++c) {
            LVCOLUMNW col{};
            col.mask = LVCF_TEXT | LVCF_WIDTH;
            col.cx = 100;
            col.pszText = const_cast<LPWSTR>(headers[c]);
            EXPECT_EQ(SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col)), c);
        }
        for (size_t i = 0; i < rows.size(); ++i) Insert(static_cast<int>(i), rows[i].c_str(), 100 + static_cast<LPARAM>(i));
        g_notes.clear();
    }
    LRESULT Insert(int at, const char16_t* text, LPARAM data, UINT state = 0) const {
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM | (state != 0 ? LVIF_STATE : 0);
        item.iItem = at;
        item.pszText = const_cast<LPWSTR>(text);
        item.lParam = data;
        item.state = state;
        item.stateMask = state;
        return SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    BOOL SetState(int row, UINT state, UINT mask) const {
        LVITEMW item{};
        item.state = state;
        item.stateMask = mask;
        return static_cast<BOOL>(
            SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
    }
    UINT State(int row) const {
        return static_cast<UINT>(SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED | LVIS_FOCUSED));
    }
    std::u16string Text(int row, int sub, int cch = 64) const {
        std::vector<WCHAR> buffer(static_cast<size_t>(cch) + 1, u'#');
        LVITEMW item{};
        item.iSubItem = sub;
        item.pszText = buffer.data();
        item.cchTextMax = cch;
        const LRESULT n = SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        return std::u16string(buffer.data(), static_cast<size_t>(n));
    }
    // The screen point at the middle of row's first cell.
    POINT RowPoint(int row) const {
        RECT r{};
        r.left = LVIR_BOUNDS;
        EXPECT_TRUE(SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)));
        POINT p{(r.left + 50), (r.top + r.bottom) / 2};
        ClientToScreen(list, &p);
        return p;
    }
    HWND parent, list;
};

std::vector<std::vector<std::u16string>> cells(HWND list) {
    std::vector<std::vector<std::u16string>> out;
    const DWORD n = PlatUserGetListViewRowCount(list);
    for (DWORD i = 0; i < n; ++i) {
        PLAT_LIST_VIEW_ROW row;
        EXPECT_TRUE(PlatUserGetListViewRow(list, i, &row));
        std::vector<std::u16string> texts;
        for (DWORD c = 0; c < row.columns; ++c) texts.emplace_back(row.text[c]);
        out.push_back(texts);
    }
    return out;
}

TEST_F(PlatUserListView, ColumnsRowsTextsAndDataThroughTheMessages) {
    View v;
    HWND list = v.list;
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(v.Insert(9, u"d", 103), 3);   // past the end: appended
    EXPECT_EQ(v.Insert(-1, u"x", 0), -1);
    EXPECT_EQ(v.Insert(1, u"a2", 104), 1);  // rows after it move down
    LVITEMW sub{};
    sub.iSubItem = 2;
    sub.pszText = const_cast<LPWSTR>(u"cell");
    EXPECT_TRUE(SendMessageW(list, LVM_SETITEMTEXTW, 2, reinterpret_cast<LPARAM>(&sub)));
    sub.iSubItem = 3;  // no such column
    EXPECT_FALSE(SendMessageW(list, LVM_SETITEMTEXTW, 2, reinterpret_cast<LPARAM>(&sub)));
    EXPECT_FALSE(SendMessageW(list, LVM_SETITEMTEXTW, 9, reinterpret_cast<LPARAM>(&sub)));
    LVITEMW bad{};
    bad.mask = LVIF_TEXT;
    bad.iSubItem = 1;  // a row is inserted through its first column only
    EXPECT_EQ(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&bad)), -1);
    EXPECT_EQ(cells(list), (std::vector<std::vector<std::u16string>>{
                               {u"a", u"", u""}, {u"a2", u"", u""}, {u"b", u"", u"cell"}, {u"c", u"", u""},
                               {u"d", u"", u""}}));
    // Texts cut to the caller's buffer with a terminator; the lParam read back.
    EXPECT_EQ(v.Text(2, 2, 3), u"ce");
    EXPECT_EQ(v.Text(2, 2), u"cell");
    LVITEMW get{};
    get.mask = LVIF_PARAM;
    get.iItem = 1;
    EXPECT_TRUE(SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get)));
    EXPECT_EQ(get.lParam, 104);
    get.iItem = 5;
    EXPECT_FALSE(SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get)));
    // Columns: widths, and deleting one takes its cells along.
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0), 100);
    EXPECT_TRUE(SendMessageW(list, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(40, 0)));
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0), 40);
    EXPECT_FALSE(SendMessageW(list, LVM_SETCOLUMNWIDTH, 5, MAKELPARAM(40, 0)));
    EXPECT_TRUE(SendMessageW(list, LVM_DELETECOLUMN, 1, 0));
    EXPECT_FALSE(SendMessageW(list, LVM_DELETECOLUMN, 2, 0));
    EXPECT_EQ(cells(list)[2], (std::vector<std::u16string>{u"b", u"cell"}));
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0), 100);
    // Rows deleted one by one and all at once.
    EXPECT_TRUE(SendMessageW(list, LVM_DELETEITEM, 0, 0));
    EXPECT_FALSE(SendMessageW(list, LVM_DELETEITEM, 4, 0));
    EXPECT_EQ(g_notes, (std::vector<Note>{{LVN_INSERTITEM, 3, 0, 0, 103}, {LVN_INSERTITEM, 1, 0, 0, 104},
                                          {LVN_DELETEITEM, 0, 0, 0, 100}}));
    g_notes.clear();
    g_deleteAllAnswer = TRUE;  // the parent wants no LVN_DELETEITEM per row
    EXPECT_TRUE(SendMessageW(list, LVM_DELETEALLITEMS, 0, 0));
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_EQ(g_notes, (std::vector<Note>{{LVN_DELETEALLITEMS, -1, 0, 0, 0}}));
    // Extended styles: the previous ones answered, the mask respected.
    EXPECT_EQ(SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES), 0);
    EXPECT_EQ(SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES, 0),
              LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    EXPECT_EQ(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0), LVS_EX_FULLROWSELECT);
}

// Every state change notifies LVN_ITEMCHANGED once per row that changed,
// the rows giving a state up before the row taking it.
TEST_F(PlatUserListView, StateChangesNotifyPerRowThatChanged) {
    constexpr UINT kSel = LVIS_SELECTED, kFoc = LVIS_FOCUSED;
    struct Case {
        const char* what;
        DWORD style;
        int row;
        UINT state, mask;
        std::vector<Note> notes;
        std::vector<UINT> after;
    };
    const Case cases[] = {
        {"select in a single-select list: row 0 gives it up first, keeping the focus", LVS_SINGLESEL, 2, kSel, kSel,
         {{LVN_ITEMCHANGED, 0, kFoc, kSel | kFoc, 100}, {LVN_ITEMCHANGED, 2, kSel, 0, 102}}, {kFoc, 0, kSel}},
        {"select in a multiple-select list: added", 0, 2, kSel, kSel, {{LVN_ITEMCHANGED, 2, kSel, 0, 102}},
         {kSel | kFoc, 0, kSel}},
        {"the focus moves", 0, 1, kFoc, kFoc,
         {{LVN_ITEMCHANGED, 0, kSel, kSel | kFoc, 100}, {LVN_ITEMCHANGED, 1, kFoc, 0, 101}}, {kSel, kFoc, 0}},
        {"no change, no notification", LVS_SINGLESEL, 0, kSel, kSel, {}, {kSel | kFoc, 0, 0}},
        {"every row cleared", 0, -1, 0, kSel, {{LVN_ITEMCHANGED, 0, kFoc, kSel | kFoc, 100}}, {kFoc, 0, 0}},
        {"a row that is not there", 0, 3, kSel, kSel, {}, {kSel | kFoc, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        View v(c.style);
        ASSERT_TRUE(v.SetState(0, kSel | kFoc, kSel | kFoc));
        g_notes.clear();
        EXPECT_EQ(v.SetState(c.row, c.state, c.mask), c.row < 3 ? TRUE : FALSE);
        EXPECT_EQ(g_notes, c.notes);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(v.State(i), c.after[static_cast<size_t>(i)]) << i;
        DestroyWindow(v.parent);
    }
}

TEST_F(PlatUserListView, InsertingAStateTakesItFromTheOtherRowsAndNextItemFindsIt) {
    View v(LVS_SINGLESEL);
    ASSERT_TRUE(v.SetState(0, LVIS_SELECTED, LVIS_SELECTED));
    g_notes.clear();
    EXPECT_EQ(v.Insert(1, u"new", 7, LVIS_SELECTED), 1);
    // The old row's loss notifies; the new row's state is no change.
    EXPECT_EQ(g_notes, (std::vector<Note>{{LVN_ITEMCHANGED, 0, 0, LVIS_SELECTED, 100}, {LVN_INSERTITEM, 1, 0, 0, 7}}));
    EXPECT_EQ(SendMessageW(v.list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
    EXPECT_EQ(SendMessageW(v.list, LVM_GETNEXTITEM, 1, LVNI_SELECTED), -1);
    EXPECT_EQ(SendMessageW(v.list, LVM_GETNEXTITEM, 1, LVNI_ALL), 2);
    EXPECT_EQ(SendMessageW(v.list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
}

TEST_F(PlatUserListView, AClickSelectsAndFocusesTheRowAloneAndBelowTheRowsClears) {
    View v(LVS_SINGLESEL);
    ASSERT_TRUE(v.SetState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED));
    g_notes.clear();
    const POINT p = v.RowPoint(2);
    ASSERT_TRUE(PlatUserClickAt(p.x, p.y, PLAT_MOUSE_LEFT, 1, 0));
    EXPECT_EQ(GetFocus(), v.list);
    const UINT both = LVIS_SELECTED | LVIS_FOCUSED;
    EXPECT_EQ(g_notes, (std::vector<Note>{{LVN_ITEMCHANGED, 0, 0, both, 100}, {LVN_ITEMCHANGED, 2, both, 0, 102}}));
    g_notes.clear();
    // The header takes no click; below the last row the selection goes.
    RECT window{};
    GetWindowRect(v.list, &window);
    ASSERT_TRUE(PlatUserClickAt(window.left + 20, window.top + 3, PLAT_MOUSE_LEFT, 1, 0));
    EXPECT_TRUE(g_notes.empty());
    ASSERT_TRUE(PlatUserClickAt(window.left + 20, window.bottom - 5, PLAT_MOUSE_LEFT, 1, 0));
    EXPECT_EQ(g_notes, (std::vector<Note>{{LVN_ITEMCHANGED, 2, 0, both, 102}}));
    // The keys move the selection too.
    g_notes.clear();
    SetFocus(v.list);
    PlatUserKey(VK_DOWN, TRUE);
    EXPECT_EQ(v.State(0), both);
}

// Rows that do not fit scroll: a scroll bar along the right edge whose
// arrows move the top row, LVM_ENSUREVISIBLE, the item rectangles and the
// row under a click following the top row; a pick of a row below the
// control scrolls to it with the bar's arrows as a user does and clicks
// it. With LVS_NOSCROLL the row cannot be reached: the pick clicks nothing.
TEST_F(PlatUserListView, RowsThatDoNotFitScrollAndAPickScrollsToItsRow) {
    std::vector<std::u16string> rows;
    for (int i = 0; i < 40; ++i) rows.push_back(u"row " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)));
    View v(LVS_SINGLESEL, rows);
    RECT client{};
    GetClientRect(v.list, &client);
    const int perPage = static_cast<int>(SendMessageW(v.list, LVM_GETCOUNTPERPAGE, 0, 0));
    ASSERT_GT(perPage, 1);
    ASSERT_LT(perPage, 40);  // the fixture's rows do not fit
    auto rect_of = [&](int i) {
        RECT r{LVIR_BOUNDS, 0, 0, 0};
        EXPECT_TRUE(SendMessageW(v.list, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)));
        return r;
    };
    const RECT first = rect_of(0);
    const int height = first.bottom - first.top;
    EXPECT_EQ(SendMessageW(v.list, LVM_GETTOPINDEX, 0, 0), 0);

    // The down arrow at the bar's bottom scrolls by a row; rectangles follow.
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    POINT down{client.right - bar / 2, client.bottom - 2};
    ClientToScreen(v.list, &down);
    EXPECT_TRUE(PlatUserClickAt(down.x, down.y, PLAT_MOUSE_LEFT, 1, 0));
    EXPECT_EQ(SendMessageW(v.list, LVM_GETTOPINDEX, 0, 0), 1);
    EXPECT_EQ(rect_of(1).top, first.top);
    EXPECT_TRUE(g_notes.empty());  // a press on the bar selects nothing

    // LVM_ENSUREVISIBLE: the last row comes in at the bottom, the first at
    // the top; a row already shown moves nothing.
    EXPECT_TRUE(SendMessageW(v.list, LVM_ENSUREVISIBLE, 39, FALSE));
    EXPECT_EQ(SendMessageW(v.list, LVM_GETTOPINDEX, 0, 0), 40 - perPage);
    EXPECT_LE(rect_of(39).bottom, client.bottom);
    EXPECT_TRUE(SendMessageW(v.list, LVM_ENSUREVISIBLE, 38, FALSE));
    EXPECT_EQ(SendMessageW(v.list, LVM_GETTOPINDEX, 0, 0), 40 - perPage);
    EXPECT_TRUE(SendMessageW(v.list, LVM_ENSUREVISIBLE, 0, FALSE));
    EXPECT_EQ(SendMessageW(v.list, LVM_GETTOPINDEX, 0, 0), 0);
    EXPECT_FALSE(SendMessageW(v.list, LVM_ENSUREVISIBLE, 40, FALSE));

    // A pick of a row below the control: scrolled to, clicked, selected.
    const int hidden = perPage + 3;
    ASSERT_GE((rect_of(hidden).top + rect_of(hidden).bottom) / 2, client.bottom);
    EXPECT_TRUE(PlatUserPick(v.list, hidden));
    EXPECT_EQ(v.State(hidden), static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED));
    EXPECT_EQ(SendMessageW(v.list, LVM_GETTOPINDEX, 0, 0), hidden - perPage + 1);
    // And back up to the first row.
    EXPECT_TRUE(PlatUserPick(v.list, 0));
    EXPECT_EQ(v.State(0), static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED));
    EXPECT_EQ(SendMessageW(v.list, LVM_GETTOPINDEX, 0, 0), 0);
    // A click on the shown rows lands on the row drawn there.
    POINT p{20, first.top + height * 2 + height / 2};
    SendMessageW(v.list, WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
    ClientToScreen(v.list, &p);
    EXPECT_TRUE(PlatUserClickAt(p.x, p.y, PLAT_MOUSE_LEFT, 1, 0));
    EXPECT_EQ(v.State(3), static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED));

    DestroyWindow(v.parent);
    View fixed(LVS_SINGLESEL | LVS_NOSCROLL, rows);
    EXPECT_FALSE(PlatUserPick(fixed.list, hidden));
    EXPECT_TRUE(g_notes.empty());
    EXPECT_EQ(fixed.State(hidden), 0u);
    EXPECT_TRUE(PlatUserPick(fixed.list, 1));
    EXPECT_EQ(fixed.State(1), static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED));
}

TEST_F(PlatUserListView, OwnerDrawnRowsAreMeasuredAndPaintedByTheParent) {
    View v(LVS_OWNERDRAWFIXED | LVS_SHOWSELALWAYS | LVS_SINGLESEL);
    EXPECT_EQ(g_measuredType, static_cast<UINT>(ODT_LISTVIEW));
    ASSERT_TRUE(v.SetState(1, LVIS_SELECTED, LVIS_SELECTED));
    g_draws.clear();
    InvalidateRect(v.list, nullptr, TRUE);
    PlatUserRunUntilIdle();
    ASSERT_EQ(g_draws.size(), 3u);
    for (UINT i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const DRAWITEMSTRUCT& d = g_draws[i];
        EXPECT_EQ(d.CtlType, static_cast<UINT>(ODT_LISTVIEW));
        EXPECT_EQ(d.CtlID, 7u);
        EXPECT_EQ(d.itemID, i);
        EXPECT_EQ(d.itemAction, static_cast<UINT>(ODA_DRAWENTIRE));
        EXPECT_EQ(d.itemState, i == 1 ? static_cast<UINT>(ODS_SELECTED) : 0u);
        EXPECT_EQ(d.itemData, 100u + i);
        EXPECT_EQ(d.hwndItem, v.list);
        // The row's bounds, as LVM_GETITEMRECT gives them: 20 high below the header.
        RECT r{};
        r.left = LVIR_BOUNDS;
        SendMessageW(v.list, LVM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
        EXPECT_EQ(r.bottom - r.top, 20);
        EXPECT_EQ(r.right, 300);
        EXPECT_TRUE(EqualRect(&r, &d.rcItem));
    }
}

}  // namespace
