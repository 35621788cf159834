// The dialog manager as a user meets it in a modal dialog: the background
// erased when the dialog is shown, and the keyboard (Tab order, group
// arrows, Enter and the default button, Esc, mnemonics).

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "plat_fixture.h"
#include "plat_gdi_test.h"
#include "plat_user_test.h"
#include "windows.h"

namespace {

class PlatUserDialogManager : public PlatTest {};

// Dialog 7301: a label and its edit, a group of three radio buttons (the
// third disabled), a push button, OK (the default) and Cancel. Styles:
// 0x10000000 visible, 0x10000 WS_TABSTOP, 0x20000 WS_GROUP, 0x08000000
// disabled; BS_AUTORADIOBUTTON 9, BS_DEFPUSHBUTTON 1.
const char kScript[] =
    "dialog 7301 0 0 200 120 0 \"Keys\"\n"
    "control STATIC 10 5 5 40 10 0x10000000 \"&Name:\"\n"
    "control EDIT 11 50 5 80 12 0x10030000 \"\"\n"
    "control BUTTON 12 5 25 60 10 0x10030009 \"&First\"\n"
    "control BUTTON 13 5 37 60 10 0x10000009 \"&Second\"\n"
    "control BUTTON 14 5 49 60 10 0x18000009 \"&Third\"\n"
    "control BUTTON 15 5 65 50 14 0x10030000 \"&Later\"\n"
    "control BUTTON 1 90 100 50 14 0x10010001 \"OK\"\n"
    "control BUTTON 2 145 100 50 14 0x10010000 \"Cancel\"\n"
    "end\n";

std::function<void(HWND)> g_body;
bool g_validateOnly = false;  // WM_PAINT validated without BeginPaint

INT_PTR dialog_proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg == WM_PAINT && g_validateOnly) {
        ValidateRect(h, nullptr);
        return TRUE;
    }
    if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        const int id = LOWORD(wParam);
        if (id != 12 && id != 13 && id != 14) EndDialog(h, id);
        return TRUE;
    }
    return FALSE;
}

// Runs dialog 7301 with body as the user's steps; the answer of the dialog
// (99 when the body left it open).
INT_PTR run(std::function<void(HWND)> body) {
    g_body = std::move(body);
    PlatUserOnDialogShown(7301, [](HWND dialog, UINT step, void*) -> BOOL {
        if (step > 0) return FALSE;
        g_body(dialog);
        if (IsWindowVisible(dialog)) EndDialog(dialog, 99);
        return TRUE;
    }, nullptr);
    return DialogBoxParamW(nullptr, MAKEINTRESOURCEW(7301), nullptr, dialog_proc, 0);
}

void key(UINT vk) {
    PlatUserKey(vk, TRUE);
    PlatUserKey(vk, FALSE);
}

int focus_id() { return GetDlgCtrlID(GetFocus()); }

TEST_F(PlatUserDialogManager, ModalDialogIsErasedWithTheButtonFaceWhenShown) {
    ASSERT_TRUE(PlatRegisterResourceScript(u"", kScript, nullptr));
    // A dialog whose paint only validates still shows the button face
    // where no control lies: the showing erased it.
    g_validateOnly = true;
    DWORD background = 0, expected = 0;
    run([&](HWND dialog) {
        RECT client{};
        GetClientRect(dialog, &client);
        background = PlatGdiGetWindowPixel(dialog, client.right - 2, client.bottom / 2);
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        expected = (face & 0xFF) << 16 | (face & 0xFF00) | (face >> 16 & 0xFF);
    });
    g_validateOnly = false;
    EXPECT_EQ(background, expected);
}

TEST_F(PlatUserDialogManager, TabAndShiftTabFollowTheTabStopsAndWrap) {
    ASSERT_TRUE(PlatRegisterResourceScript(u"", kScript, nullptr));
    std::vector<int> forward, backward;
    run([&](HWND) {
        forward.push_back(focus_id());
        for (int i = 0; i < 5; ++i) {
            key(VK_TAB);
            forward.push_back(focus_id());
        }
        PlatUserKey(VK_SHIFT, TRUE);
        for (int i = 0; i < 2; ++i) {
            key(VK_TAB);
            backward.push_back(focus_id());
        }
        PlatUserKey(VK_SHIFT, FALSE);
    });
    // The label and the radio buttons without WS_TABSTOP are passed over.
    EXPECT_EQ(forward, (std::vector<int>{11, 12, 15, 1, 2, 11}));
    EXPECT_EQ(backward, (std::vector<int>{2, 1}));
}

TEST_F(PlatUserDialogManager, ArrowsMoveWithinTheGroupAndCheckRadioButtons) {
    ASSERT_TRUE(PlatRegisterResourceScript(u"", kScript, nullptr));
    std::vector<int> focus;
    std::vector<UINT> checked;
    run([&](HWND dialog) {
        PlatUserFocus(GetDlgItem(dialog, 12));
        for (UINT k : {VK_DOWN, VK_DOWN, VK_UP, VK_RIGHT}) {
            key(k);
            focus.push_back(focus_id());
            checked.push_back(IsDlgButtonChecked(dialog, 12) | IsDlgButtonChecked(dialog, 13) << 1);
        }
    });
    // The disabled third button is passed over and the group wraps.
    EXPECT_EQ(focus, (std::vector<int>{13, 12, 13, 12}));
    EXPECT_EQ(checked, (std::vector<UINT>{2, 1, 2, 1}));
}

TEST_F(PlatUserDialogManager, EnterPressesTheDefaultButtonAndEscCancels) {
    ASSERT_TRUE(PlatRegisterResourceScript(u"", kScript, nullptr));
    const struct {
        int focus;      // the control with the focus
        int defaultId;  // DM_SETDEFID first (0: none)
        UINT key;
        INT_PTR result;
    } cases[] = {
        {11, 0, VK_RETURN, IDOK},      // the edit: the default button, OK
        {11, 15, VK_RETURN, 15},       // the default moved to "Later"
        {15, 0, VK_RETURN, 15},        // a focused push button is pressed
        {12, 0, VK_RETURN, IDOK},      // a radio button is not a push button
        {11, 0, VK_ESCAPE, IDCANCEL},  // Esc: Cancel
        {15, 0, VK_ESCAPE, IDCANCEL},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        LRESULT before = 0, after = 0;
        DWORD okStyle = 0, laterStyle = 0;
        const INT_PTR result = run([&](HWND dialog) {
            before = SendMessageW(dialog, DM_GETDEFID, 0, 0);
            if (cases[i].defaultId != 0) {
                SendMessageW(dialog, DM_SETDEFID, static_cast<WPARAM>(cases[i].defaultId), 0);
                okStyle = static_cast<DWORD>(GetWindowLongPtrW(GetDlgItem(dialog, IDOK), GWL_STYLE));
                laterStyle = static_cast<DWORD>(GetWindowLongPtrW(GetDlgItem(dialog, 15), GWL_STYLE));
            }
            after = SendMessageW(dialog, DM_GETDEFID, 0, 0);
            PlatUserFocus(GetDlgItem(dialog, cases[i].focus));
            key(cases[i].key);
        });
        EXPECT_EQ(result, cases[i].result);
        EXPECT_EQ(before, static_cast<LRESULT>(MAKELONG(IDOK, DC_HASDEFID)));
        EXPECT_EQ(after, static_cast<LRESULT>(MAKELONG(cases[i].defaultId != 0 ? cases[i].defaultId : IDOK, DC_HASDEFID)));
        if (cases[i].defaultId != 0) {
            EXPECT_EQ(okStyle & BS_TYPEMASK, static_cast<DWORD>(BS_PUSHBUTTON));
            EXPECT_EQ(laterStyle & BS_TYPEMASK, static_cast<DWORD>(BS_DEFPUSHBUTTON));
        }
    }
}

TEST_F(PlatUserDialogManager, MnemonicsPickTheirControl) {
    ASSERT_TRUE(PlatRegisterResourceScript(u"", kScript, nullptr));
    int afterLabel = 0, afterRadio = 0, afterDisabled = 0;
    UINT secondChecked = 0;
    std::u16string typed;
    const INT_PTR result = run([&](HWND dialog) {
        PlatUserFocus(GetDlgItem(dialog, 15));
        PlatUserType(u"s");  // a button takes no characters: "&Second"
        afterRadio = focus_id();
        secondChecked = IsDlgButtonChecked(dialog, 13);
        PlatUserType(u"t");  // "&Third" is disabled: nothing
        afterDisabled = focus_id();
        // Alt+N: the label "&Name:" gives the focus to its edit.
        PostMessageW(GetFocus(), WM_SYSCHAR, u'n', 0);
        PlatUserRunUntilIdle();
        afterLabel = focus_id();
        PlatUserType(u"l");  // the edit takes characters: typed, no mnemonic
        WCHAR text[8] = {};
        GetDlgItemTextW(dialog, 11, text, 8);
        typed = text;
        PostMessageW(GetFocus(), WM_SYSCHAR, u'L', 0);  // Alt+L presses "&Later"
        PlatUserRunUntilIdle();
    });
    EXPECT_EQ(afterRadio, 13);
    EXPECT_EQ(secondChecked, static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(afterDisabled, 13);
    EXPECT_EQ(afterLabel, 11);
    EXPECT_EQ(typed, u"l");
    EXPECT_EQ(result, 15);
}

TEST_F(PlatUserDialogManager, NextTabAndGroupItemsSkipHiddenAndDisabledControls) {
    ASSERT_TRUE(PlatRegisterResourceScript(u"", kScript, nullptr));
    HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(7301), nullptr, dialog_proc, 0);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    auto id = [](HWND h) { return h != nullptr ? GetDlgCtrlID(h) : -1; };
    EXPECT_EQ(id(GetNextDlgTabItem(dialog, nullptr, FALSE)), 11);
    EXPECT_EQ(id(GetNextDlgTabItem(dialog, nullptr, TRUE)), 2);
    EXPECT_EQ(id(GetNextDlgTabItem(dialog, GetDlgItem(dialog, 2), FALSE)), 11);
    ShowWindow(GetDlgItem(dialog, 15), SW_HIDE);
    EXPECT_EQ(id(GetNextDlgTabItem(dialog, GetDlgItem(dialog, 12), FALSE)), 1);
    EXPECT_EQ(id(GetNextDlgGroupItem(dialog, GetDlgItem(dialog, 13), FALSE)), 12);
    EXPECT_EQ(id(GetNextDlgGroupItem(dialog, GetDlgItem(dialog, 12), TRUE)), 13);
    EXPECT_EQ(id(GetNextDlgGroupItem(dialog, GetDlgItem(dialog, 11), FALSE)), 11);  // a group of one
    // A message of another window is not the dialog's.
    MSG other{nullptr, WM_KEYDOWN, VK_TAB, 0, 0, {}, 0};
    EXPECT_FALSE(IsDialogMessageW(dialog, &other));
    DestroyWindow(dialog);
}


// Keys as Windows makes them: TranslateMessage gives a letter's character
// with the Shift state (Alt+letter a WM_SYSCHAR, the mnemonic), Space its
// character, Ctrl+letter the control character; a character no key types
// comes as VK_PACKET.
TEST_F(PlatUserDialogManager, KeysBecomeCharactersAndAltLettersMnemonics) {
    ASSERT_TRUE(PlatRegisterResourceScript(u"", kScript, nullptr));
    auto chord = [](std::vector<UINT> held, UINT vk) {
        for (UINT k : held) PlatUserKey(k, TRUE);
        key(vk);
        for (UINT k : held) PlatUserKey(k, FALSE);
    };
    int afterAltN = 0, afterAltS = 0;
    std::u16string typed;
    const INT_PTR result = run([&](HWND dialog) {
        PlatUserFocus(GetDlgItem(dialog, 15));
        chord({VK_MENU}, 'N');  // "&Name:" gives the focus to its edit
        afterAltN = focus_id();
        key('A');
        chord({VK_SHIFT}, 'B');
        key(VK_SPACE);
        key('7');
        PlatUserType(u"Z-\u00e9");
        chord({VK_CONTROL}, 'A');  // selects all: the next key replaces it
        key('Q');
        WCHAR text[16] = {};
        GetDlgItemTextW(dialog, 11, text, 16);
        typed = text;
        chord({VK_MENU}, 'S');  // Alt+S from the edit: "&Second" checked
        afterAltS = focus_id();
        chord({VK_MENU, VK_SHIFT}, 'L');  // Alt+Shift+L presses "&Later"
    });
    EXPECT_EQ(afterAltN, 11);
    EXPECT_EQ(typed, u"q");
    EXPECT_EQ(afterAltS, 13);
    EXPECT_EQ(result, 15);
}

// Each key pressed and each character typed reaches the edit once, from
// TranslateMessage (typing posts no character of its own).
TEST_F(PlatUserDialogManager, TypedKeysGiveTheirCharactersOnce) {
    ASSERT_TRUE(PlatRegisterResourceScript(u"", kScript, nullptr));
    std::u16string typed;
    run([&](HWND dialog) {
        PlatUserFocus(GetDlgItem(dialog, 11));
        key('A');
        PlatUserKey(VK_SHIFT, TRUE);
        key('B');
        PlatUserKey(VK_SHIFT, FALSE);
        key(VK_SPACE);
        key('7');
        PlatUserType(u"Z-\u00e9!");
        WCHAR text[16] = {};
        GetDlgItemTextW(dialog, 11, text, 16);
        typed = text;
    });
    EXPECT_EQ(typed, u"aB 7Z-\u00e9!");
}

// A multi-line edit in a dialog leaves Tab, Shift+Tab, Esc and Enter to
// the dialog (Enter kept only with ES_WANTRETURN), read-only or not.
TEST_F(PlatUserDialogManager, MultiLineEditsLeaveTabEnterAndEscToTheDialog) {
    // 0x0804 ES_MULTILINE | ES_READONLY, 0x1004 ES_MULTILINE | ES_WANTRETURN.
    const char script[] =
        "dialog 7301 0 0 200 120 0 \"Text\"\n"
        "control EDIT 11 5 5 180 40 0x10010804 \"Line\"\n"
        "control EDIT 12 5 50 180 40 0x10011004 \"\"\n"
        "control BUTTON 1 90 100 50 14 0x10010001 \"OK\"\n"
        "control BUTTON 2 145 100 50 14 0x10010000 \"Cancel\"\n"
        "end\n";
    ASSERT_TRUE(PlatRegisterResourceScript(u"", script, nullptr));
    const struct {
        int focus;
        std::vector<std::vector<UINT>> keys;  // each: the keys held, then the key pressed
        int focusAfter;                       // 0: the dialog closed
        INT_PTR result;
    } cases[] = {
        {11, {{VK_TAB}}, 12, 99},
        {11, {{VK_SHIFT, VK_TAB}}, IDCANCEL, 99},
        {11, {{VK_TAB}, {VK_TAB}}, IDOK, 99},
        {11, {{VK_RETURN}}, 0, IDOK},
        {11, {{VK_ESCAPE}}, 0, IDCANCEL},
        {12, {{VK_RETURN}}, 12, 99},  // ES_WANTRETURN: a new line
        {12, {{VK_ESCAPE}}, 0, IDCANCEL},
        {12, {{VK_TAB}}, IDOK, 99},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        int focusAfter = -1;
        std::u16string first, second;
        const INT_PTR result = run([&](HWND dialog) {
            PlatUserFocus(GetDlgItem(dialog, cases[i].focus));
            for (const auto& chord : cases[i].keys) {
                for (size_t k = 0; k + 1 < chord.size(); ++k) PlatUserKey(chord[k], TRUE);
                key(chord.back());
                for (size_t k = 0; k + 1 < chord.size(); ++k) PlatUserKey(chord[k], FALSE);
            }
            focusAfter = IsWindowVisible(dialog) ? focus_id() : 0;
            WCHAR text[16] = {};
            GetDlgItemTextW(dialog, 11, text, 16);
            first = text;
            GetDlgItemTextW(dialog, 12, text, 16);
            second = text;
        });
        EXPECT_EQ(result, cases[i].result);
        if (cases[i].result == 99) {
            EXPECT_EQ(focusAfter, cases[i].focusAfter);
        }
        EXPECT_EQ(first, u"Line");  // nothing typed into the read-only edit
        if (cases[i].focus == 12 && cases[i].keys[0][0] == VK_RETURN) {
            EXPECT_EQ(second, u"\r\n");
        } else {
            EXPECT_EQ(second, u"");
        }
    }
}

}  // namespace
