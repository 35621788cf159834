// Items of list boxes and combo boxes: the same operations through LB_*
// and CB_* messages, sorted insertion, the selection kept across inserts
// and deletes, and a combo box's text following its selection.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plat_fixture.h"
#include "plat_user_test.h"
#include "windows.h"

namespace {

// Checks the item handling of list boxes and combo boxes by sending window messages and comparing
// the answers. A table maps each operation to the message of either class, so one test body runs
// over both and a helper reads all items back through the same table. Further tests cover what the
// classes do not share: sorted insertion in a list box and the window text of a drop-down list.
// The last test lets a parent window procedure record the font selected at each item draw in a
// global list, which must be cleared before the repaint under test.
class PlatUserLists : public PlatTest {};

// The messages of one class, in list-box order.
struct Messages {
    const char16_t* className;
    // The rows of kKinds fill these fields by position, and as all are UINT, a swapped pair would
    // compile without complaint. Keep both orders the same.
    UINT add, insert, erase, reset, setSel, getSel, getText, getTextLen, count, getData, setData, find;
};
// The list box has to stay first, as the sorting test uses kKinds[0] for its list.
const Messages kKinds[] = {
    {u"LISTBOX", LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT, LB_SETCURSEL, LB_GETCURSEL,
     LB_GETTEXT, LB_GETTEXTLEN, LB_GETCOUNT, LB_GETITEMDATA, LB_SETITEMDATA, LB_FINDSTRINGEXACT},
    {u"COMBOBOX", CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT, CB_SETCURSEL, CB_GETCURSEL,
     CB_GETLBTEXT, CB_GETLBTEXTLEN, CB_GETCOUNT, CB_GETITEMDATA, CB_SETITEMDATA, CB_FINDSTRINGEXACT},
};

LPARAM text(const char16_t* s) { return reinterpret_cast<LPARAM>(s); }

std::vector<std::u16string> items(HWND h, const Messages& m) {
    std::vector<std::u16string> out;
    const LRESULT n = SendMessageW(h, m.count, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        // The length message does not count the terminator, so one character is added for it. The
        // '#' filling makes a missing terminator visible in the check of the last character.
        std::u16string s(static_cast<size_t>(SendMessageW(h, m.getTextLen, static_cast<WPARAM>(i), 0)) + 1, u'#');
        EXPECT_EQ(SendMessageW(h, m.getText, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&s[0])),
                  static_cast<LRESULT>(s.size() - 1));
        EXPECT_EQ(s.back(), 0);  // terminated
        s.pop_back();
        out.push_back(s);
    }
    return out;
}

TEST_F(PlatUserLists, ItemsSelectionAndDataThroughBothClasses) {
    HWND top = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    for (const Messages& m : kKinds) {
        // Labels failures with the first three letters, "LIS" or "COM". Narrowing the characters
        // one by one is enough for these ASCII names.
        SCOPED_TRACE(std::string(m.className, m.className + 3));
        HWND h = CreateWindowExW(0, m.className, u"", WS_CHILD, 0, 0, 50, 50, top, nullptr, nullptr, nullptr);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(SendMessageW(h, m.add, 0, text(u"b")), 0);
        EXPECT_EQ(SendMessageW(h, m.add, 0, text(u"c")), 1);
        EXPECT_EQ(SendMessageW(h, m.setSel, 1, 0), 1);
        EXPECT_EQ(SendMessageW(h, m.insert, 0, text(u"a")), 0);   // before the selection: it moves along
        EXPECT_EQ(SendMessageW(h, m.insert, static_cast<WPARAM>(-1), text(u"d")), 3);  // -1 appends
        // Index 9 lies past the end of four items and is refused without adding anything. LB_ERR
        // serves for both classes because CB_ERR has the same value, -1.
        EXPECT_EQ(SendMessageW(h, m.insert, 9, text(u"x")), LB_ERR);
        EXPECT_EQ(items(h, m), (std::vector<std::u16string>{u"a", u"b", u"c", u"d"}));
        // "c" was selected at index 1 and the insert at 0 pushed it to 2; the item appended at the
        // end did not move it.
        EXPECT_EQ(SendMessageW(h, m.getSel, 0, 0), 2);
        EXPECT_EQ(SendMessageW(h, m.setData, 3, 0x1234), TRUE);
        EXPECT_EQ(SendMessageW(h, m.getData, 3, 0), 0x1234);
        EXPECT_EQ(SendMessageW(h, m.getData, 4, 0), LB_ERR);
        EXPECT_EQ(SendMessageW(h, m.getText, 4, text(u"")), LB_ERR);
        EXPECT_EQ(SendMessageW(h, m.find, static_cast<WPARAM>(-1), text(u"C")), 2);  // without case
        // The exact search compares whole strings: "C" finds "c", but "cc" does not match the
        // shorter item.
        EXPECT_EQ(SendMessageW(h, m.find, static_cast<WPARAM>(-1), text(u"cc")), LB_ERR);
        EXPECT_EQ(SendMessageW(h, m.erase, 0, 0), 3);  // before the selection
        EXPECT_EQ(SendMessageW(h, m.getSel, 0, 0), 1);
        // The list is now b, c, d with "c" selected. Deleting it leaves two items and no
        // selection, rather than passing the selection on to a neighbour.
        EXPECT_EQ(SendMessageW(h, m.erase, 1, 0), 2);  // the selection itself
        EXPECT_EQ(SendMessageW(h, m.getSel, 0, 0), LB_ERR);
        EXPECT_EQ(SendMessageW(h, m.setSel, 7, 0), LB_ERR);
        EXPECT_EQ(SendMessageW(h, m.erase, 5, 0), LB_ERR);
        EXPECT_EQ(SendMessageW(h, m.reset, 0, 0), 0);
        EXPECT_EQ(SendMessageW(h, m.count, 0, 0), 0);
    }
    // Destroying the parent also destroys the child windows made in the loop.
    DestroyWindow(top);
}

TEST_F(PlatUserLists, SortedStylesAndComboText) {
    HWND top = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    HWND list = CreateWindowExW(0, u"LISTBOX", u"", WS_CHILD | LBS_SORT, 0, 0, 50, 50, top, nullptr, nullptr, nullptr);
    for (const char16_t* s : {u"b.rst", u"A.rst", u"c", u"B.RST"}) SendMessageW(list, LB_ADDSTRING, 0, text(s));
    // Sorting ignores case, so "A.rst" comes first. "b.rst" and "B.RST" compare as equal and stay
    // in the order in which they were added.
    EXPECT_EQ(items(list, kKinds[0]), (std::vector<std::u16string>{u"A.rst", u"b.rst", u"B.RST", u"c"}));

    HWND combo = CreateWindowExW(0, u"COMBOBOX", u"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 50, 50, top, nullptr, nullptr,
                                 nullptr);
    SendMessageW(combo, CB_ADDSTRING, 0, text(u"Restore files"));
    SendMessageW(combo, CB_ADDSTRING, 0, text(u"All files"));
    WCHAR shown[32];
    // Index 1 is "All files" because the combo box has no sort style and keeps the order of
    // adding; sorted, it would be at 0.
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    GetWindowTextW(combo, shown, 32);
    EXPECT_EQ(std::u16string(shown), u"All files");
    SendMessageW(combo, CB_DELETESTRING, 1, 0);
    GetWindowTextW(combo, shown, 32);
    EXPECT_EQ(std::u16string(shown), u"");  // cleared with the selection
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    DestroyWindow(top);
}

// An owner-drawn list's items are drawn by its parent in the list's own
// font, as the list's text would be.
std::vector<HGDIOBJ> g_drawFonts;

// Answers the measure request with a fixed height and records the font selected in the device
// context at each item draw. It draws nothing, as the test compares font handles only.
LRESULT owner_proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_MEASUREITEM) {
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 16;
        return TRUE;
    }
    if (msg == WM_DRAWITEM) {
        g_drawFonts.push_back(GetCurrentObject(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hDC, OBJ_FONT));
        return TRUE;
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

TEST_F(PlatUserLists, OwnerDrawnItemsAreDrawnInTheListsFont) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = owner_proc;
    wc.lpszClassName = u"QOwnerDrawParent";
    RegisterClassExW(&wc);
    HWND top = CreateWindowExW(0, u"QOwnerDrawParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr,
                               nullptr, nullptr);
    HWND list = CreateWindowExW(0, u"LISTBOX", u"", WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED, 0, 0, 150, 100, top,
                                reinterpret_cast<HMENU>(3), nullptr, nullptr);
    LOGFONTW lf{};
    lf.lfHeight = -11;
    lstrcpyW(lf.lfFaceName, u"MS Shell Dlg");
    HFONT font = CreateFontIndirectW(&lf);
    ASSERT_NE(font, nullptr);
    // Set before any item is added. The draws should then find this handle selected in the device
    // context, although the parent never selects a font itself.
    SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(list, LB_ADDSTRING, 0, text(u"a"));
    SendMessageW(list, LB_ADDSTRING, 0, text(u"b"));
    // Drops whatever was drawn while the window was being set up, so that only the full repaint
    // requested next is counted.
    g_drawFonts.clear();
    InvalidateRect(list, nullptr, TRUE);
    PlatUserRunUntilIdle();
    // One entry per item: two rows, both drawn with the list's font.
    EXPECT_EQ(g_drawFonts, (std::vector<HGDIOBJ>{font, font}));
    DestroyWindow(top);
    // Deleted after the windows are gone, because the list refers to the font as long as it
    // exists.
    DeleteObject(font);
}

}  // namespace
