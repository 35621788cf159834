// The test driver: a user's clicks, keys, typing, pastes and picks go in
// through the input routing and arrive as the controls' messages and their
// parents' notifications; the sheet actions and the lookups.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "plat_fixture.h"
#include "plat_test.h"
#include "plat_user_test.h"
#include "ui_driver.h"
#include "windows.h"

namespace {

class PlatUserDriver : public PlatTest {};

struct Input {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool controlDown;  // GetKeyState(VK_CONTROL) while it was handled
};
std::vector<Input> g_input;

bool is_input(UINT m) {
    return (m >= WM_MOUSEMOVE && m <= WM_MBUTTONUP) || m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR ||
           m == WM_PASTE || m == WM_SETFOCUS;
}

INT_PTR dialog_proc(HWND, UINT msg, WPARAM wParam, LPARAM lParam);

// A right double click on the probe runs modal dialog 101 when set, as a
// gesture that opens a dialog does.
bool g_modalOnRightDouble = false;

// A control that takes every input and logs it.
LRESULT probe_proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (is_input(msg)) g_input.push_back({msg, wParam, lParam, (GetKeyState(VK_CONTROL) & 0x8000) != 0});
    if (msg == WM_RBUTTONDBLCLK && g_modalOnRightDouble)
        DialogBoxParamW(nullptr, MAKEINTRESOURCEW(101), h, dialog_proc, 0);
    return DefWindowProcW(h, msg, wParam, lParam);
}

struct Notification {
    WORD id, code;
    LRESULT selection;  // the control's selection when it arrived
};
std::vector<Notification> g_notes;

INT_PTR dialog_proc(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg != WM_COMMAND || lParam == 0) return FALSE;
    HWND from = reinterpret_cast<HWND>(lParam);
    WCHAR cls[16] = {};
    GetClassNameW(from, cls, 16);
    const bool list = std::u16string(cls) == u"LISTBOX";
    g_notes.push_back({LOWORD(wParam), HIWORD(wParam), SendMessageW(from, list ? LB_GETCURSEL : CB_GETCURSEL, 0, 0)});
    return TRUE;
}

// In pixels (dialog units of the system font are 2 pixels each way):
// dialog 100 at (50, 50), the probe 10 at (10, 20) 40 x 30 in it, a combo
// box 11, a notifying list 12 and a quiet list 13; dialog 101 with the
// standard controls a user clicks and types in.
const char kScript[] =
    "dialog 100 25 25 150 100 0x10000000 \"Probe\"\n"
    "control QProbe 10 5 10 20 15 0x50000000 \"\"\n"
    "control QProbe 14 30 10 20 15 0x40000000 \"\"\n"
    "control COMBOBOX 11 5 30 50 50 0x50010003 \"\"\n"
    "control LISTBOX 12 60 30 40 30 0x50010001 \"\"\n"
    "control LISTBOX 13 105 30 40 30 0x50010000 \"\"\n"
    "end\n"
    "dialog 101 25 25 150 100 0x10000000 \"Controls\"\n"
    "control BUTTON 20 5 5 50 7 0x50010003 \"Staple\"\n"
    "control EDIT 21 5 15 50 7 0x50010000 \"\"\n"
    "control COMBOBOX 22 5 25 50 40 0x50010003 \"\"\n"
    "end\n";

HWND open_dialog(DWORD id) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = probe_proc;
    wc.lpszClassName = u"QProbe";
    RegisterClassExW(&wc);
    EXPECT_TRUE(PlatRegisterResourceScript(u"", kScript, nullptr));
    g_input.clear();
    g_notes.clear();
    return CreateDialogParamW(nullptr, MAKEINTRESOURCEW(id), nullptr, dialog_proc, 0);
}

std::vector<UINT> messages() {
    std::vector<UINT> out;
    for (const Input& i : g_input)
        if (i.message != WM_MOUSEMOVE && i.message != WM_SETFOCUS) out.push_back(i.message);
    return out;
}

TEST_F(PlatUserDriver, ClicksArriveAtTheControlsCentreWithTheirModifiers) {
    HWND dlg = open_dialog(100);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(UiDriver::Dialog(100), dlg);
    UiControl probe = UiDriver::Ctl(dlg, 10);
    ASSERT_TRUE(probe.Exists());
    struct Case {
        UINT button, clicks;
        DWORD modifiers;
        std::vector<UINT> expected;
        WPARAM downKeys;  // wParam of the first message
    };
    const Case cases[] = {
        {PLAT_MOUSE_LEFT, 1, 0, {WM_LBUTTONDOWN, WM_LBUTTONUP}, MK_LBUTTON},
        {PLAT_MOUSE_LEFT, 1, PLAT_KEY_CONTROL | PLAT_KEY_SHIFT, {WM_LBUTTONDOWN, WM_LBUTTONUP},
         MK_LBUTTON | MK_CONTROL | MK_SHIFT},
        {PLAT_MOUSE_LEFT, 2, 0, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}, MK_LBUTTON},
        {PLAT_MOUSE_RIGHT, 2, PLAT_KEY_CONTROL, {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_RBUTTONUP},
         MK_RBUTTON | MK_CONTROL},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        g_input.clear();
        ASSERT_TRUE(PlatUserClickWindow(probe.Handle(), cases[i].button, cases[i].clicks, cases[i].modifiers));
        EXPECT_EQ(messages(), cases[i].expected);
        ASSERT_FALSE(g_input.empty());
        EXPECT_EQ(g_input[0].wParam, cases[i].downKeys);
        EXPECT_EQ(g_input[0].controlDown, (cases[i].modifiers & PLAT_KEY_CONTROL) != 0);
        // The centre of 40 x 30 in client coordinates.
        EXPECT_EQ(g_input[0].lParam, MAKELPARAM(20, 15));
    }
    EXPECT_EQ(GetKeyState(VK_CONTROL), 0);  // released afterwards
    // A hidden control, or one behind a disabled window, takes nothing.
    g_input.clear();
    EXPECT_FALSE(UiDriver::Ctl(dlg, 14).Click());
    EnableWindow(probe.Handle(), FALSE);
    EXPECT_FALSE(probe.Click());
    EXPECT_TRUE(g_input.empty());
    DestroyWindow(dlg);
}

// A click with keys held whose handler starts a modal loop: the handler
// sees the keys down; the loop's next input comes after the user let them
// go, as on Windows, where their releases are queued before it.
TEST_F(PlatUserDriver, KeysHeldForAClickAreUpWhenTheModalLoopItStartedWaits) {
    HWND dlg = open_dialog(100);
    ASSERT_NE(dlg, nullptr);
    static SHORT shiftInLoop = 0, controlInLoop = 0;
    shiftInLoop = controlInLoop = -1;
    PlatUserOnDialogShown(101, [](HWND dialog, UINT, void*) -> BOOL {
        shiftInLoop = GetKeyState(VK_SHIFT);
        controlInLoop = GetKeyState(VK_CONTROL);
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }, nullptr);
    g_modalOnRightDouble = true;
    ASSERT_TRUE(PlatUserClickWindow(UiDriver::Ctl(dlg, 10).Handle(), PLAT_MOUSE_RIGHT, 2,
                                    PLAT_KEY_CONTROL | PLAT_KEY_SHIFT));
    g_modalOnRightDouble = false;
    PlatUserOnDialogShown(101, nullptr, nullptr);
    const auto dbl = std::find_if(g_input.begin(), g_input.end(),
                                  [](const Input& i) { return i.message == WM_RBUTTONDBLCLK; });
    ASSERT_NE(dbl, g_input.end());
    EXPECT_TRUE(dbl->controlDown);
    EXPECT_EQ(dbl->wParam, static_cast<WPARAM>(MK_RBUTTON | MK_CONTROL | MK_SHIFT));
    EXPECT_EQ(shiftInLoop & 0x8000, 0);
    EXPECT_EQ(controlInLoop & 0x8000, 0);
    DestroyWindow(dlg);
}

TEST_F(PlatUserDriver, TypingAndPastingGoToTheFocus) {
    HWND dlg = open_dialog(100);
    ASSERT_NE(dlg, nullptr);
    UiControl probe = UiDriver::Ctl(dlg, 10);
    SetFocus(nullptr);
    EXPECT_FALSE(PlatUserType(u"x"));  // nobody has the focus
    ASSERT_TRUE(probe.Type(u"a1\r"));
    const std::vector<Input> want = {
        {WM_KEYDOWN, 'A', 0, false},     {WM_CHAR, 'a', 0, false},     {WM_KEYUP, 'A', 0, false},
        {WM_KEYDOWN, '1', 0, false},     {WM_CHAR, '1', 0, false},     {WM_KEYUP, '1', 0, false},
        {WM_KEYDOWN, VK_RETURN, 0, false}, {WM_CHAR, '\r', 0, false}, {WM_KEYUP, VK_RETURN, 0, false},
    };
    std::vector<Input> keys;
    for (const Input& i : g_input)
        if (i.message != WM_SETFOCUS) keys.push_back(i);
    ASSERT_EQ(keys.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(keys[i].message, want[i].message);
        EXPECT_EQ(keys[i].wParam, want[i].wParam);
    }
    EXPECT_EQ(GetFocus(), probe.Handle());

    g_input.clear();
    ASSERT_TRUE(probe.Paste("12\xA5"));
    EXPECT_EQ(messages(), (std::vector<UINT>{WM_PASTE}));
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE block = GetClipboardData(CF_TEXT);
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(block)), "12\xA5");
    GlobalUnlock(block);
    CloseClipboard();
    PlatSetClipboardText(nullptr, 0);  // the clipboard's block goes

    g_input.clear();
    ASSERT_TRUE(UiDriver::KeyDown(VK_CONTROL));
    EXPECT_NE(GetKeyState(VK_CONTROL) & 0x8000, 0);
    ASSERT_TRUE(UiDriver::KeyUp(VK_CONTROL));
    EXPECT_EQ(messages(), (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
    DestroyWindow(dlg);
}

TEST_F(PlatUserDriver, PicksSelectAndNotifyAsAUserPick) {
    HWND dlg = open_dialog(100);
    ASSERT_NE(dlg, nullptr);
    const int ids[] = {11, 12, 13};
    for (int id : ids) {
        HWND h = GetDlgItem(dlg, id);
        const bool combo = id == 11;
        const char16_t* texts[] = {u"A4", u"A3", u"Letter"};
        for (int k = 0; k < 3; ++k) {
            SendMessageW(h, combo ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(texts[k]));
            SendMessageW(h, combo ? CB_SETITEMDATA : LB_SETITEMDATA, k, 100 + k);
        }
    }
    struct Case {
        int id;
        bool byData;  // else by text
        int expected;
        bool notifies;
    };
    const Case cases[] = {
        {11, true, 2, true},   // combo box: CBN_SELCHANGE
        {12, false, 1, true},  // LBS_NOTIFY list: LBN_SELCHANGE
        {13, true, 2, false},  // a list without LBS_NOTIFY selects quietly
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        g_notes.clear();
        UiControl c = UiDriver::Ctl(dlg, cases[i].id);
        ASSERT_TRUE(cases[i].byData ? c.PickByData(102) : c.PickByText(u"a3"));
        EXPECT_EQ(c.CurSel(), cases[i].expected);
        EXPECT_EQ(c.Items(), (std::vector<std::u16string>{u"A4", u"A3", u"Letter"}));
        // A combo box also reports its list opening and closing; the pick is
        // one selection change (CBN_SELCHANGE, LBN_SELCHANGE: code 1).
        std::vector<Notification> changes;
        for (const Notification& n : g_notes)
            if (n.code == 1) changes.push_back(n);
        if (cases[i].notifies) {
            ASSERT_EQ(changes.size(), 1u);
            EXPECT_EQ(changes[0].id, cases[i].id);
            EXPECT_EQ(changes[0].selection, cases[i].expected);
        } else {
            for (const Notification& n : g_notes) EXPECT_NE(n.id, cases[i].id);  // others may lose the focus
        }
    }
    // Nothing that is not an entry is picked.
    EXPECT_FALSE(UiDriver::Ctl(dlg, 11).PickByData(999));
    EXPECT_FALSE(UiDriver::Ctl(dlg, 11).PickByIndex(3));
    EXPECT_FALSE(UiDriver::Ctl(dlg, 10).PickByIndex(0));  // not a list
    DestroyWindow(dlg);
}

// The standard controls acting on a user's input: a check box clicked, an
// edit typed in and pasted into, a combo box entry picked.
TEST_F(PlatUserDriver, StandardControlsTakeAUsersInput) {
    HWND dlg = open_dialog(101);
    ASSERT_NE(dlg, nullptr);
    UiControl check = UiDriver::Ctl(dlg, 20), edit = UiDriver::Ctl(dlg, 21), combo = UiDriver::Ctl(dlg, 22);
    ASSERT_TRUE(check.Click());
    ASSERT_EQ(check.Checked(), BST_CHECKED);
    EXPECT_EQ(g_notes.size(), 1u);  // BN_CLICKED
    ASSERT_TRUE(edit.Type(u"A4x"));
    EXPECT_EQ(edit.Text(), u"A4x");
    ASSERT_TRUE(edit.Paste("12"));
    EXPECT_EQ(edit.Text(), u"A4x12");
    for (const char16_t* t : {u"A4", u"A3"}) SendMessageW(combo.Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    g_notes.clear();
    ASSERT_TRUE(combo.PickByText(u"A3"));
    EXPECT_EQ(combo.CurSel(), 1);
    bool selchange = false;
    for (const Notification& n : g_notes) selchange |= n.id == 22 && n.code == CBN_SELCHANGE && n.selection == 1;
    EXPECT_TRUE(selchange);
    DestroyWindow(dlg);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
}

TEST_F(PlatUserDriver, SheetActionsShowPagesAndFindTheirControls) {
    ASSERT_TRUE(PlatRegisterResourceScript(
        u"", "dialog 1002 0 0 300 300 0 \"Basic\"\ncontrol BUTTON 2001 5 5 50 14 0x50010000 \"Go\"\nend\n"
             "dialog 1003 0 0 300 300 0 \"Paper\"\nend\n",
        nullptr));
    auto proc = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; };
    HPROPSHEETPAGE pages[2];
    for (int i = 0; i < 2; ++i) {
        PROPSHEETPAGEW p{};
        p.dwSize = sizeof p;
        p.pszTemplate = MAKEINTRESOURCEW(1002 + i);
        p.pfnDlgProc = proc;
        pages[i] = CreatePropertySheetPageW(&p);
    }
    static HWND found, shownPage;
    static bool switched, unknown;
    PlatUserOnDialogShown(PLAT_SHEET_TEMPLATE, [](HWND sheet, UINT step, void*) -> BOOL {
        if (step > 0) return FALSE;
        found = UiDriver::Ctl(UiDriver::Sheet(), 2001).Handle();  // a page's control through the frame
        unknown = UiDriver::ShowPage(4711);
        switched = UiDriver::ShowPage(1003);
        shownPage = UiDriver::CurrentPage();
        SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        return TRUE;
    }, nullptr);
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    h.nPages = 2;
    h.phpage = pages;
    EXPECT_EQ(PropertySheetW(&h), 0);
    EXPECT_NE(found, nullptr);
    EXPECT_FALSE(unknown);
    EXPECT_TRUE(switched);
    PLAT_SHEET_PAGE shown{};
    ASSERT_TRUE(PlatUserGetPageShown(1, &shown));
    EXPECT_EQ(shown.page, shownPage);
    EXPECT_EQ(shown.templateId, 1003u);
    EXPECT_EQ(UiDriver::Sheet(), nullptr);  // none runs any more
    EXPECT_FALSE(UiDriver::PressSheetButton(IDOK));
}

}  // namespace
