// The tab control and the tree view: their messages, the order and veto of
// a tab click's notifications, the tree's shape read back through its own
// messages and through the test control, and what painting shows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commctrl.h"
#include "plat_fixture.h"
#include "plat_user_test.h"
#include "windows.h"

namespace {

class PlatUserTabTree : public PlatTest {};

// What the parent saw: each WM_NOTIFY's code, sender and the tab selected
// while it was sent; g_veto answers TCN_SELCHANGING.
struct Notice {
    UINT code;
    LRESULT selected;
    bool operator==(const Notice& o) const { return code == o.code && selected == o.selected; }
};
std::vector<Notice> g_notices;
LRESULT g_veto = 0;
bool g_badHeader = false;

LRESULT parent_proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NOTIFY) {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr->idFrom != wParam || GetDlgCtrlID(hdr->hwndFrom) != static_cast<int>(wParam)) g_badHeader = true;
        g_notices.push_back(Notice{hdr->code, SendMessageW(hdr->hwndFrom, TCM_GETCURSEL, 0, 0)});
        return hdr->code == TCN_SELCHANGING ? g_veto : 0;
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

std::ostream& operator<<(std::ostream& os, const Notice& n) {
    return os << static_cast<int>(n.code) << "@" << n.selected;
}

HWND make_parent() {
    g_notices.clear();
    g_veto = 0;
    g_badHeader = false;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = parent_proc;
    wc.lpszClassName = u"QTabTreeParent";
    RegisterClassExW(&wc);  // once per test; a table's later cases find it there
    return CreateWindowExW(0, u"QTabTreeParent", u"", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr, nullptr,
                           nullptr, nullptr);
}

HWND make_child(HWND parent, const char16_t* cls, int id) {
    return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 300, 200, parent,
                           reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
}

LRESULT insert_tab(HWND tab, WPARAM at, const char16_t* text, LPARAM data) {
    std::u16string copy = text;
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = copy.data();
    item.lParam = data;
    return SendMessageW(tab, TCM_INSERTITEMW, at, reinterpret_cast<LPARAM>(&item));
}

std::u16string tab_text(HWND tab, int index, int cch = 64) {
    std::vector<WCHAR> buffer(static_cast<size_t>(cch) + 1, u'#');
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = buffer.data();
    item.cchTextMax = cch;
    if (SendMessageW(tab, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) == FALSE)
        return u"<none>";
    return buffer.data();
}

TEST_F(PlatUserTabTree, TabMessagesKeepTabsAndSelectionWithoutNotifying) {
    HWND parent = make_parent();
    HWND tab = make_child(parent, WC_TABCONTROLW, 7);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), -1);
    // The first tab becomes the selected one; an index past the end appends;
    // inserting before the selection moves it along.
    EXPECT_EQ(insert_tab(tab, 0, u"Paper", 11), 0);
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(insert_tab(tab, 99, u"Layout", 22), 1);
    EXPECT_EQ(insert_tab(tab, 0, u"General", 33), 0);
    EXPECT_EQ(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(tab_text(tab, 0), u"General");
    EXPECT_EQ(tab_text(tab, 2), u"Layout");
    EXPECT_EQ(tab_text(tab, 2, 3), u"La");  // cut to the buffer with its terminator
    EXPECT_EQ(tab_text(tab, 3), u"<none>");
    TCITEMW item{};
    item.mask = TCIF_PARAM;
    ASSERT_TRUE(SendMessageW(tab, TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(item.lParam, 11);
    // A program's selection answers the previous one and tells no one.
    EXPECT_EQ(SendMessageW(tab, TCM_SETCURSEL, 2, 0), 1);
    EXPECT_EQ(SendMessageW(tab, TCM_SETCURSEL, 5, 0), -1);
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 2);
    PlatUserRunUntilIdle();
    EXPECT_TRUE(g_notices.empty());
    // The display area and the window rectangle convert into each other.
    RECT r{0, 0, 300, 200};
    SendMessageW(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    EXPECT_GT(r.top, 0);
    EXPECT_LT(r.bottom, 200);
    SendMessageW(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 300);
    EXPECT_EQ(r.bottom, 200);
    // Deleting the selected tab leaves none selected; deleting all empties it.
    EXPECT_TRUE(SendMessageW(tab, TCM_DELETEITEM, 2, 0));
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), -1);
    EXPECT_TRUE(SendMessageW(tab, TCM_DELETEALLITEMS, 0, 0));
    EXPECT_EQ(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_TRUE(g_notices.empty());
}

TEST_F(PlatUserTabTree, ClickingATabAsksTheParentThenSelectsAndTells) {
    const struct {
        LRESULT veto;
        int click;
        std::vector<Notice> notices;
        LRESULT selected;
    } cases[] = {
        {0, 2, {{TCN_SELCHANGING, 0}, {TCN_SELCHANGE, 2}}, 2},
        {1, 2, {{TCN_SELCHANGING, 0}}, 0},  // vetoed: the selection stays
        {0, 0, {}, 0},                      // the selected tab: nothing to change
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        HWND parent = make_parent();
        HWND tab = make_child(parent, WC_TABCONTROLW, 7);
        for (const char16_t* text : {u"One", u"Two", u"Three"}) insert_tab(tab, 99, text, 0);
        g_veto = cases[i].veto;
        EXPECT_TRUE(PlatUserPick(tab, cases[i].click));
        EXPECT_EQ(g_notices, cases[i].notices);
        EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), cases[i].selected);
        EXPECT_FALSE(g_badHeader);
    }
}

TEST_F(PlatUserTabTree, PaintedTabsShowTheirTexts) {
    HWND parent = make_parent();
    HWND tab = make_child(parent, WC_TABCONTROLW, 7);
    insert_tab(tab, 0, u"Paper", 0);
    insert_tab(tab, 1, u"Finishing", 0);
    PlatGdiClearTextRuns();
    InvalidateRect(tab, nullptr, TRUE);
    PlatUserRunUntilIdle();
    std::vector<std::u16string> texts;
    PLAT_GDI_TEXT_RUN run;
    for (DWORD i = 0; PlatGdiGetTextRun(i, &run); ++i)
        if (run.window == tab) texts.push_back(run.text);
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"Paper", u"Finishing"}));
    RECT first{}, second{};
    ASSERT_TRUE(SendMessageW(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first)));
    ASSERT_TRUE(SendMessageW(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second)));
    EXPECT_EQ(second.left, first.right);
    EXPECT_GT(second.right - second.left, first.right - first.left);  // the longer text
}

// Tabs wider together than the control: one row cut at the edge, or with
// TCS_MULTILINE rows that each fill the width, the selected tab's row next
// to the display area; a click on a tab of another row brings its row down.
TEST_F(PlatUserTabTree, MultilineTabsWrapIntoRowsThatFillTheWidth) {
    for (const DWORD style : {DWORD{0}, DWORD{TCS_MULTILINE}}) {
        SCOPED_TRACE(style);
        HWND parent = make_parent();
        HWND tab = CreateWindowExW(0, WC_TABCONTROLW, u"", WS_CHILD | WS_VISIBLE | style, 10, 10, 200, 150, parent,
                                   reinterpret_cast<HMENU>(static_cast<LONG_PTR>(7)), nullptr, nullptr);
        ASSERT_NE(tab, nullptr);
        for (const char16_t* text : {u"General settings", u"Paper handling", u"Finishing", u"Initial settings"})
            insert_tab(tab, 99, text, 0);
        const auto rect_of = [tab](WPARAM i) {
            RECT r{};
            EXPECT_TRUE(SendMessageW(tab, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r)));
            return r;
        };
        const LRESULT rows = SendMessageW(tab, TCM_GETROWCOUNT, 0, 0);
        RECT area{0, 0, 200, 150};
        SendMessageW(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
        if (style == 0) {
            EXPECT_EQ(rows, 1);
            EXPECT_GT(rect_of(3).right, 200);  // the last tab is cut
            EXPECT_EQ(area.top, 22);
            continue;
        }
        ASSERT_GE(rows, 2);
        EXPECT_EQ(area.top, rows * 20 + 2);
        LRESULT rowEnds = 0;
        for (WPARAM i = 0; i < 4; ++i) {
            const RECT r = rect_of(i);
            EXPECT_GE(r.left, 0);
            EXPECT_LE(r.right, 200);
            rowEnds += r.right == 200;
        }
        EXPECT_EQ(rowEnds, rows);  // every row filled to the edge
        EXPECT_EQ(rect_of(0).bottom, rows * 20);  // the selected tab's row is the lowest
        // A click on the last tab: its row comes down next to the area.
        EXPECT_TRUE(PlatUserPick(tab, 3));
        EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 3);
        EXPECT_EQ(rect_of(3).bottom, rows * 20);
        EXPECT_LT(rect_of(0).bottom, rows * 20);
        // Painted, every text shows.
        PlatGdiClearTextRuns();
        InvalidateRect(tab, nullptr, TRUE);
        PlatUserRunUntilIdle();
        size_t texts = 0;
        PLAT_GDI_TEXT_RUN run;
        for (DWORD i = 0; PlatGdiGetTextRun(i, &run); ++i) texts += run.window == tab;
        EXPECT_EQ(texts, 4u);
    }
}

HTREEITEM insert_tree(HWND tree, HTREEITEM parent, HTREEITEM after, const char16_t* text, LPARAM data) {
    std::u16string copy = text;
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = copy.data();
    insert.item.lParam = data;
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

// The tree as the test control reads it: "text/depth" per item.
std::vector<std::string> shown(HWND tree) {
    std::vector<std::string> out;
    PLAT_TREE_ITEM item;
    for (DWORD i = 0; PlatUserGetTreeItem(tree, i, &item); ++i) {
        std::string text;
        for (const WCHAR* p = item.text; *p != 0; ++p) text += static_cast<char>(*p);
        out.push_back(text + "/" + std::to_string(item.depth));
    }
    EXPECT_EQ(out.size(), PlatUserGetTreeItemCount(tree));
    return out;
}

TEST_F(PlatUserTabTree, TreeInsertsWhereAskedAndWalksAndReadsItsItems) {
    HWND parent = make_parent();
    HWND tree = make_child(parent, WC_TREEVIEWW, 8);
    HTREEITEM b = insert_tree(tree, TVI_ROOT, TVI_LAST, u"beta", 2);
    HTREEITEM a = insert_tree(tree, nullptr, TVI_FIRST, u"Alpha", 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    insert_tree(tree, TVI_ROOT, TVI_SORT, u"Gamma", 3);  // after beta, no case
    insert_tree(tree, TVI_ROOT, a, u"after alpha", 4);
    HTREEITEM child = insert_tree(tree, b, TVI_LAST, u"b1", 21);
    insert_tree(tree, b, TVI_LAST, u"b2", 22);
    insert_tree(tree, child, TVI_LAST, u"b1x", 211);
    EXPECT_EQ(insert_tree(tree, reinterpret_cast<HTREEITEM>(0x7777), TVI_LAST, u"lost", 0), nullptr);
    EXPECT_EQ(insert_tree(tree, b, a, u"wrong sibling", 0), nullptr);
    EXPECT_EQ(shown(tree), (std::vector<std::string>{"Alpha/0", "after alpha/0", "beta/0", "b1/1", "b1x/2", "b2/1",
                                                     "Gamma/0"}));
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 7);
    // Walking: root, next, child, parent, previous.
    auto next = [&](WPARAM flag, HTREEITEM item) {
        return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, flag, reinterpret_cast<LPARAM>(item)));
    };
    EXPECT_EQ(next(TVGN_ROOT, nullptr), a);
    EXPECT_EQ(next(TVGN_CHILD, TVI_ROOT), a);
    EXPECT_EQ(next(TVGN_NEXT, next(TVGN_NEXT, a)), b);
    EXPECT_EQ(next(TVGN_CHILD, b), child);
    EXPECT_EQ(next(TVGN_PARENT, child), b);
    EXPECT_EQ(next(TVGN_PREVIOUS, a), nullptr);
    EXPECT_EQ(next(TVGN_CHILD, a), nullptr);
    // Reading: text cut to the buffer, data, children.
    WCHAR text[4] = {u'#', u'#', u'#', u'#'};
    TVITEMW item{};
    item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
    item.hItem = b;
    item.pszText = text;
    item.cchTextMax = 3;
    ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(std::u16string(text), u"be");
    EXPECT_EQ(item.lParam, 2);
    EXPECT_EQ(item.cChildren, 1);
    item.hItem = reinterpret_cast<HTREEITEM>(0x7777);
    EXPECT_FALSE(SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    // Deleting an item takes its subtree; a deleted handle is gone for good.
    ASSERT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(child)));
    EXPECT_EQ(shown(tree), (std::vector<std::string>{"Alpha/0", "after alpha/0", "beta/0", "b2/1", "Gamma/0"}));
    EXPECT_FALSE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(child)));
    EXPECT_EQ(insert_tree(tree, child, TVI_LAST, u"orphan", 0), nullptr);
    // TVI_ROOT deletes everything; new handles are new.
    ASSERT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(PlatUserGetTreeItemCount(tree), 0u);
    HTREEITEM again = insert_tree(tree, TVI_ROOT, TVI_LAST, u"again", 0);
    EXPECT_NE(again, a);
    EXPECT_NE(again, b);
    EXPECT_EQ(PlatUserGetTreeItemCount(parent), 0u);  // not a tree
}

TEST_F(PlatUserTabTree, PaintedTreeIndentsItsLevels) {
    HWND parent = make_parent();
    HWND tree = make_child(parent, WC_TREEVIEWW, 8);
    HTREEITEM top = insert_tree(tree, TVI_ROOT, TVI_LAST, u"QPD_IDD_PRESET", 0);
    insert_tree(tree, top, TVI_LAST, u"none", 0);
    PlatGdiClearTextRuns();
    InvalidateRect(tree, nullptr, TRUE);
    PlatUserRunUntilIdle();
    std::vector<PLAT_GDI_TEXT_RUN> runs;
    PLAT_GDI_TEXT_RUN run;
    for (DWORD i = 0; PlatGdiGetTextRun(i, &run); ++i)
        if (run.window == tree) runs.push_back(run);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(std::u16string(runs[0].text), u"QPD_IDD_PRESET");
    EXPECT_EQ(std::u16string(runs[1].text), u"none");
    EXPECT_GT(runs[1].layout.left, runs[0].layout.left);
    EXPECT_GT(runs[1].layout.top, runs[0].layout.top);
}

}  // namespace
