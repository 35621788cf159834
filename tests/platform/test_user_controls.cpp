// The standard controls of the window system, driven as a user drives
// them (mouse events through the routing, posted keys and characters, the
// clipboard) and by their messages: buttons and their groups, statics,
// edits, combo boxes, list boxes and scroll bars, each checked by the
// notifications a logging parent receives and their order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plat_fixture.h"
#include "plat_test.h"
#include "plat_user_internal.h"
#include "plat_user_test.h"
#include "windows.h"
#include "winerror.h"

namespace {

class PlatUserControls : public PlatTest {};

// What the parent (or a subclassed control) saw, in order.
struct Note {
    HWND window;    // the window the message went to
    UINT message;
    HWND from;      // WM_COMMAND, WM_*SCROLL, WM_CTLCOLOR*: the control; WM_DRAWITEM: hwndItem
    UINT code;      // WM_COMMAND: notification; WM_*SCROLL: scroll code; WM_DRAWITEM: itemID
    int value;      // WM_*SCROLL: position; WM_DRAWITEM: action << 16 | state; WM_COMMAND: check state
};
std::vector<Note> g_notes;
HBRUSH g_brush = nullptr;  // what the parent answers to WM_CTLCOLOR*

void note(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND: {
        HWND from = reinterpret_cast<HWND>(lParam);
        // The check state when BN_CLICKED arrives: the change comes first.
        const int check = static_cast<int>(SendMessageW(from, BM_GETCHECK, 0, 0));
        g_notes.push_back(Note{h, msg, from, HIWORD(wParam), check});
        break;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
        g_notes.push_back(Note{h, msg, reinterpret_cast<HWND>(lParam), LOWORD(wParam),
                               static_cast<short>(HIWORD(wParam))});
        break;
    case WM_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        g_notes.push_back(Note{h, msg, dis->hwndItem, dis->itemID,
                               static_cast<int>(dis->itemAction << 16 | dis->itemState)});
        break;
    }
    case WM_MEASUREITEM: {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        g_notes.push_back(Note{h, msg, nullptr, mis->itemID, static_cast<int>(mis->CtlID)});
        break;
    }
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_INITDIALOG:
        g_notes.push_back(Note{h, msg, reinterpret_cast<HWND>(lParam), 0, 0});
        break;
    default:
        break;
    }
}

LRESULT parent_proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    note(h, msg, wParam, lParam);
    if (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) return reinterpret_cast<LRESULT>(g_brush);
    return DefWindowProcW(h, msg, wParam, lParam);
}

// Subclassed controls log their focus messages into the same record.
WNDPROC g_controlProcs[8];
HWND g_subclassed[8];
LRESULT focus_logger(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SETFOCUS || msg == WM_KILLFOCUS) g_notes.push_back(Note{h, msg, nullptr, 0, 0});
    for (int i = 0; i < 8; ++i)
        if (g_subclassed[i] == h) return CallWindowProcW(g_controlProcs[i], h, msg, wParam, lParam);
    return 0;
}

// The WM_COMMAND codes the parent got from control `from`.
std::vector<UINT> codes(HWND from) {
    std::vector<UINT> out;
    for (const Note& n : g_notes)
        if (n.message == WM_COMMAND && n.from == from) out.push_back(n.code);
    return out;
}

std::vector<Note> of_message(UINT msg) {
    std::vector<Note> out;
    for (const Note& n : g_notes)
        if (n.message == msg) out.push_back(n);
    return out;
}

std::u16string text_of(HWND h) {
    WCHAR buf[256];
    GetWindowTextW(h, buf, 256);
    return buf;
}

// The parent: a top-level window at (100, 100), 400 x 300.
class Parent {
public:
    Parent() {
        g_notes.clear();
        g_brush = reinterpret_cast<HBRUSH>(0xB00);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = parent_proc;
        wc.lpszClassName = u"QCtlParent";
        EXPECT_NE(RegisterClassExW(&wc), 0);
        window = CreateWindowExW(0, u"QCtlParent", u"parent", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                                 nullptr, nullptr, nullptr);
    }
    HWND Make(const char16_t* cls, DWORD style, int x, int y, int w, int h, int id, const char16_t* text = u"") const {
        return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, window,
                               reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
    }
    HWND window;
};

// A click at a screen point, delivered and dispatched.
void click(int x, int y) {
    PlatUserMouseEvent(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    PlatUserRunUntilIdle();
    PlatUserMouseEvent(WM_LBUTTONUP, x, y, 0);
    PlatUserRunUntilIdle();
}

void post_key(HWND h, WPARAM key) {
    PostMessageW(h, WM_KEYDOWN, key, 0);
    PostMessageW(h, WM_KEYUP, key, 0);
    PlatUserRunUntilIdle();
}

void type(HWND h, const std::u16string& s) {
    for (char16_t c : s) PostMessageW(h, WM_CHAR, c, 0);
    PlatUserRunUntilIdle();
}

// ---------------------------------------------------------------- buttons

TEST_F(PlatUserControls, ButtonsClickByMouseAndSpaceAndChangeTheirStateFirst) {
    struct Case {
        DWORD style;
        UINT checks[3];  // BM_GETCHECK after one, two, three clicks
        LRESULT dialogCode;
    } cases[] = {
        {BS_PUSHBUTTON, {0, 0, 0}, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
        {BS_DEFPUSHBUTTON, {0, 0, 0}, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
        {BS_OWNERDRAW, {0, 0, 0}, DLGC_BUTTON},
        {BS_CHECKBOX, {0, 0, 0}, DLGC_BUTTON},  // not automatic: the owner checks it
        {BS_AUTOCHECKBOX, {1, 0, 1}, DLGC_BUTTON},
        {BS_AUTO3STATE, {1, 2, 0}, DLGC_BUTTON},
        {BS_AUTORADIOBUTTON, {1, 1, 1}, DLGC_BUTTON | DLGC_RADIOBUTTON},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        PlatSetRoot(root_.c_str());
        Parent p;
        HWND b = p.Make(u"BUTTON", cases[i].style | WS_TABSTOP, 10, 10, 80, 20, 100);
        EXPECT_EQ(SendMessageW(b, WM_GETDLGCODE, 0, 0), cases[i].dialogCode);
        // A press takes the capture and pushes the button; the release
        // inside clicks.
        PlatUserMouseEvent(WM_LBUTTONDOWN, 120, 115, MK_LBUTTON);
        PlatUserRunUntilIdle();
        EXPECT_EQ(GetCapture(), b);
        EXPECT_EQ(GetFocus(), b);
        EXPECT_EQ(SendMessageW(b, BM_GETSTATE, 0, 0) & BST_PUSHED, BST_PUSHED);
        PlatUserMouseEvent(WM_LBUTTONUP, 120, 115, 0);
        PlatUserRunUntilIdle();
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), static_cast<LRESULT>(cases[i].checks[0]));
        // Space pressed and released clicks; BM_CLICK too.
        post_key(b, VK_SPACE);
        EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), static_cast<LRESULT>(cases[i].checks[1]));
        SendMessageW(b, BM_CLICK, 0, 0);
        EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), static_cast<LRESULT>(cases[i].checks[2]));
        const std::vector<Note> clicks = of_message(WM_COMMAND);
        ASSERT_EQ(clicks.size(), 3u);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(clicks[k].code, static_cast<UINT>(BN_CLICKED));
            EXPECT_EQ(clicks[k].from, b);
            EXPECT_EQ(clicks[k].value, static_cast<int>(cases[i].checks[k]));  // the state was changed first
        }
        // A press released outside, or one whose capture is taken, clicks
        // nothing.
        g_notes.clear();
        PlatUserMouseEvent(WM_LBUTTONDOWN, 120, 115, MK_LBUTTON);
        PlatUserRunUntilIdle();
        PlatUserMouseEvent(WM_LBUTTONUP, 300, 300, 0);
        PlatUserRunUntilIdle();
        PlatUserMouseEvent(WM_LBUTTONDOWN, 120, 115, MK_LBUTTON);
        PlatUserRunUntilIdle();
        ReleaseCapture();
        PlatUserMouseEvent(WM_LBUTTONUP, 120, 115, 0);
        PlatUserRunUntilIdle();
        EXPECT_TRUE(codes(b).empty());
        EXPECT_EQ(SendMessageW(b, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
    }
}

TEST_F(PlatUserControls, AutoRadioButtonUnchecksTheOthersOfItsGroupOnly) {
    Parent p;
    HWND a = p.Make(u"BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 10, 10, 80, 20, 1);
    HWND b = p.Make(u"BUTTON", BS_AUTORADIOBUTTON, 10, 40, 80, 20, 2);
    HWND check = p.Make(u"BUTTON", BS_AUTOCHECKBOX, 10, 70, 80, 20, 3);
    HWND c = p.Make(u"BUTTON", BS_AUTORADIOBUTTON, 10, 100, 80, 20, 4);
    HWND other = p.Make(u"BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 10, 130, 80, 20, 5);
    SendMessageW(a, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(other, BM_SETCHECK, BST_CHECKED, 0);
    // BM_SETCHECK alone leaves the group alone.
    SendMessageW(c, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessageW(a, BM_GETCHECK, 0, 0), BST_CHECKED);
    SendMessageW(c, BM_SETCHECK, BST_UNCHECKED, 0);

    click(120, 145);  // b
    EXPECT_EQ(SendMessageW(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_CHECKED);  // no radio
    EXPECT_EQ(SendMessageW(other, BM_GETCHECK, 0, 0), BST_CHECKED);  // the next group's
    click(120, 205);  // c, last of the group
    EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(c, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(codes(b), std::vector<UINT>{BN_CLICKED});
    EXPECT_EQ(codes(c), std::vector<UINT>{BN_CLICKED});
}

TEST_F(PlatUserControls, PaintingValidatesAndOwnerDrawButtonsGetDrawItem) {
    Parent p;
    HWND owner = p.Make(u"BUTTON", BS_OWNERDRAW, 10, 10, 80, 20, 7);
    HWND push = p.Make(u"BUTTON", BS_PUSHBUTTON, 10, 40, 80, 20, 8);
    HWND list = p.Make(u"LISTBOX", 0, 100, 10, 80, 80, 9);
    HWND edit = p.Make(u"EDIT", 0, 100, 100, 80, 20, 10);
    HWND stat = p.Make(u"STATIC", 0, 100, 130, 80, 20, 11);
    HWND bar = p.Make(u"SCROLLBAR", SBS_VERT, 200, 10, 17, 100, 12);
    HWND combo = p.Make(u"COMBOBOX", CBS_DROPDOWNLIST, 220, 10, 80, 100, 13);
    for (HWND h : {owner, push, list, edit, stat, bar, combo}) InvalidateRect(h, nullptr, TRUE);
    // Each paints once: the queue runs dry.
    const DWORD dispatched = PlatUserRunUntilIdle();
    EXPECT_GE(dispatched, 7u);
    EXPECT_LT(dispatched, 20u);
    for (HWND h : {owner, push, list, edit, stat, bar, combo}) EXPECT_FALSE(GetUpdateRect(h, nullptr, FALSE));

    const std::vector<Note> draws = of_message(WM_DRAWITEM);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].from, owner);
    EXPECT_EQ(draws[0].value, ODA_DRAWENTIRE << 16);
    // The colour messages name their control, one for each.
    struct Colour {
        UINT message;
        HWND control;
    } colours[] = {{WM_CTLCOLORBTN, push},    {WM_CTLCOLORLISTBOX, list},     {WM_CTLCOLOREDIT, edit},
                   {WM_CTLCOLORSTATIC, stat}, {WM_CTLCOLORSCROLLBAR, bar},    {WM_CTLCOLOREDIT, combo}};
    for (const Colour& c : colours) {
        size_t seen = 0;
        for (const Note& n : of_message(c.message)) seen += n.from == c.control;
        EXPECT_EQ(seen, 1u) << c.message;
    }
    // Focused and pressed: ODS_FOCUS and ODS_SELECTED.
    g_notes.clear();
    SetFocus(owner);
    SendMessageW(owner, BM_SETSTATE, TRUE, 0);
    PlatUserRunUntilIdle();
    const std::vector<Note> again = of_message(WM_DRAWITEM);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.back().value, ODA_DRAWENTIRE << 16 | ODS_FOCUS | ODS_SELECTED);
}

// ---------------------------------------------------------------- statics

TEST_F(PlatUserControls, StaticsNotifyOnlyWithSsNotifyAndKeepTheirPicture) {
    ASSERT_TRUE(PlatRegisterResourceScript(u"", "bitmap 7001 4 4 24 0x102030\nbitmap 7002 4 4 24 0x405060\n",
                                           nullptr));
    Parent p;
    HWND notify = p.Make(u"STATIC", SS_NOTIFY, 10, 10, 50, 20, 1, u"x");
    HWND plain = p.Make(u"STATIC", 0, 10, 40, 50, 20, 2, u"y");
    HWND picture = p.Make(u"STATIC", SS_BITMAP | SS_NOTIFY, 10, 70, 20, 20, 3, u"#7001");
    click(120, 115);
    click(120, 145);  // transparent: the parent beneath takes it
    EXPECT_EQ(codes(notify), std::vector<UINT>{STN_CLICKED});
    EXPECT_TRUE(codes(plain).empty());
    EXPECT_EQ(SendMessageW(notify, WM_GETDLGCODE, 0, 0), DLGC_STATIC);

    HBITMAP first = LoadBitmapW(nullptr, MAKEINTRESOURCEW(7001));
    HBITMAP second = LoadBitmapW(nullptr, MAKEINTRESOURCEW(7002));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(first));
    EXPECT_EQ(SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(second)),
              reinterpret_cast<LRESULT>(first));
    EXPECT_EQ(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(second));
    // A type the style does not take, and a text static, keep nothing.
    EXPECT_EQ(SendMessageW(picture, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(first)), 0);
    EXPECT_EQ(SendMessageW(plain, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(first)), 0);
    EXPECT_EQ(SendMessageW(plain, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
}

// ---------------------------------------------------------------- edits

TEST_F(PlatUserControls, EditNotifiesUpdateThenChangeForEachUserChangeAndSingleLineSetText) {
    Parent p;
    HWND single = p.Make(u"EDIT", ES_AUTOHSCROLL, 10, 10, 100, 20, 1);
    HWND multi = p.Make(u"EDIT", ES_MULTILINE, 10, 40, 100, 60, 2);
    const std::vector<UINT> change{EN_UPDATE, EN_CHANGE};
    using Action = void (*)(HWND);
    struct Case {
        const char* what;
        Action act;
        std::u16string text;        // of the single-line edit after it
        std::vector<UINT> codes;    // its notifications
        DWORD beeps;
    } cases[] = {
        {"typing", [](HWND h) { type(h, u"ab"); }, u"ab", {EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}, 0},
        {"backspace", [](HWND h) { type(h, u"\b"); }, u"a", change, 0},
        {"backspace at the start", [](HWND h) { SendMessageW(h, EM_SETSEL, 0, 0); type(h, u"\b"); }, u"a", {}, 0},
        {"paste within the limit",
         [](HWND h) {
             SendMessageW(h, EM_LIMITTEXT, 3, 0);
             SendMessageW(h, EM_SETSEL, 1, 1);
             PlatSetClipboardText("xyz\r\nnext line", 14);
             PostMessageW(h, WM_PASTE, 0, 0);
             PlatUserRunUntilIdle();
         },
         u"axy", {EN_MAXTEXT, EN_UPDATE, EN_CHANGE}, 1},
        {"typing at the limit", [](HWND h) { type(h, u"q"); }, u"axy", {EN_MAXTEXT}, 1},
        {"typing over a selection at the limit",
         [](HWND h) {
             SendMessageW(h, EM_SETSEL, 1, 3);
             type(h, u"Q");
         },
         u"aQ", change, 0},
        {"single-line WM_SETTEXT", [](HWND h) { SetWindowTextW(h, u"set"); }, u"set", change, 0},
        {"WM_CLEAR of a selection",
         [](HWND h) {
             SendMessageW(h, EM_SETSEL, 0, 1);
             SendMessageW(h, WM_CLEAR, 0, 0);
         },
         u"et", change, 0},
        {"EM_REPLACESEL", [](HWND h) { SendMessageW(h, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"R")); },
         u"Ret", change, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_notes.clear();
        const DWORD beeps = PlatGetBeepCount();
        c.act(single);
        EXPECT_EQ(text_of(single), c.text);
        EXPECT_EQ(codes(single), c.codes);
        EXPECT_EQ(PlatGetBeepCount() - beeps, c.beeps);
    }
    // A multi-line edit's WM_SETTEXT notifies nothing; typing does.
    g_notes.clear();
    SetWindowTextW(multi, u"one");
    EXPECT_TRUE(codes(multi).empty());
    SendMessageW(multi, EM_SETSEL, 3, 3);
    type(multi, u"\r2");
    EXPECT_EQ(text_of(multi), u"one\r\n2");
    EXPECT_EQ(codes(multi), (std::vector<UINT>{EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}));
    EXPECT_EQ(SendMessageW(multi, EM_GETLINECOUNT, 0, 0), 2);
    // The pasted line break ends a single line's paste; it stays in a
    // multi-line edit.
    PlatSetClipboardText("a\r\nb", 4);
    SetWindowTextW(single, u"");
    SendMessageW(single, WM_PASTE, 0, 0);
    EXPECT_EQ(text_of(single), u"a");
    PlatSetClipboardText(nullptr, 0);
}

TEST_F(PlatUserControls, EditSelectionClipboardAndStyles) {
    Parent p;
    HWND edit = p.Make(u"EDIT", 0, 10, 10, 100, 20, 1, u"hello");
    HWND password = p.Make(u"EDIT", ES_PASSWORD, 10, 40, 100, 20, 2, u"secret");
    HWND number = p.Make(u"EDIT", ES_NUMBER, 10, 70, 100, 20, 3);
    HWND readOnly = p.Make(u"EDIT", ES_READONLY, 10, 100, 100, 20, 4, u"fixed");

    struct Sel {
        int start, end;
        DWORD wantStart, wantEnd;
    } sels[] = {{1, 3, 1, 3}, {3, 1, 1, 3}, {0, -1, 0, 5}, {2, 99, 2, 5}, {-1, 0, 5, 5}};
    for (const Sel& s : sels) {
        SCOPED_TRACE(s.start * 100 + s.end);
        SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(s.start), s.end);
        DWORD a = 0xDEADBEEF, b = 0xDEADBEEF;
        const LRESULT r = SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
        EXPECT_EQ(a, s.wantStart);
        EXPECT_EQ(b, s.wantEnd);
        EXPECT_EQ(r, MAKELONG(s.wantStart, s.wantEnd));
    }
    // Cut and paste through the clipboard, both formats.
    SendMessageW(edit, EM_SETSEL, 0, 2);
    SendMessageW(edit, WM_CUT, 0, 0);
    EXPECT_EQ(text_of(edit), u"llo");
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_NE(GetClipboardData(CF_UNICODETEXT), nullptr);
    const char* ansi = static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT)));
    ASSERT_NE(ansi, nullptr);
    EXPECT_STREQ(ansi, "he");
    GlobalUnlock(GetClipboardData(CF_TEXT));
    CloseClipboard();
    SendMessageW(edit, EM_SETSEL, 3, 3);
    SendMessageW(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(text_of(edit), u"llohe");
    EXPECT_TRUE(SendMessageW(edit, EM_GETMODIFY, 0, 0));
    SetWindowTextW(edit, u"x");
    EXPECT_FALSE(SendMessageW(edit, EM_GETMODIFY, 0, 0));

    // A password edit shows its character, keeps its text and copies nothing.
    EXPECT_EQ(SendMessageW(password, EM_GETPASSWORDCHAR, 0, 0), u'*');
    SendMessageW(password, EM_SETPASSWORDCHAR, u'#', 0);
    EXPECT_EQ(SendMessageW(password, EM_GETPASSWORDCHAR, 0, 0), u'#');
    SendMessageW(password, EM_SETSEL, 0, -1);
    SendMessageW(password, WM_COPY, 0, 0);
    EXPECT_EQ(text_of(password), u"secret");
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(text_of(edit), u"he");  // still the cut text
    SendMessageW(password, EM_SETPASSWORDCHAR, 0, 0);
    EXPECT_EQ(GetWindowLongPtrW(password, GWL_STYLE) & ES_PASSWORD, 0);

    // Digits only, with a beep for the rest; a read-only edit takes nothing
    // until EM_SETREADONLY lets it.
    const DWORD beeps = PlatGetBeepCount();
    type(number, u"1x2");
    EXPECT_EQ(text_of(number), u"12");
    EXPECT_EQ(PlatGetBeepCount() - beeps, 1u);
    g_notes.clear();
    type(readOnly, u"z\b");
    SendMessageW(readOnly, WM_PASTE, 0, 0);
    EXPECT_EQ(text_of(readOnly), u"fixed");
    EXPECT_TRUE(codes(readOnly).empty());
    EXPECT_TRUE(SendMessageW(readOnly, EM_SETREADONLY, FALSE, 0));
    SendMessageW(readOnly, EM_SETSEL, 5, 5);
    type(readOnly, u"!");
    EXPECT_EQ(text_of(readOnly), u"fixed!");

    // Limits: the default, a set one, 0 for the most.
    EXPECT_EQ(SendMessageW(number, EM_GETLIMITTEXT, 0, 0), 32767);
    SendMessageW(number, EM_SETLIMITTEXT, 0, 0);
    EXPECT_EQ(SendMessageW(number, EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);
    EXPECT_EQ(SendMessageW(edit, WM_GETDLGCODE, 0, 0), DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
    PlatSetClipboardText(nullptr, 0);
}

// ---------------------------------------------------------------- focus

TEST_F(PlatUserControls, FocusMovesKillBeforeSetAndControlsNotifyAfterThem) {
    Parent p;
    HWND edit = p.Make(u"EDIT", 0, 10, 10, 100, 20, 1);
    HWND combo = p.Make(u"COMBOBOX", CBS_DROPDOWNLIST, 10, 40, 100, 100, 2);
    HWND list = p.Make(u"LISTBOX", LBS_NOTIFY, 10, 100, 100, 60, 3);
    HWND windows[] = {edit, combo, list};
    for (int i = 0; i < 3; ++i) {
        g_subclassed[i] = windows[i];
        g_controlProcs[i] = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(windows[i], GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(focus_logger)));
    }
    SetFocus(edit);
    SetFocus(combo);
    SetFocus(list);
    SetFocus(edit);
    struct Step {
        HWND window;
        UINT message;
        UINT code;
    } want[] = {
        {edit, WM_SETFOCUS, 0},     {p.window, WM_COMMAND, EN_SETFOCUS},
        {edit, WM_KILLFOCUS, 0},    {p.window, WM_COMMAND, EN_KILLFOCUS},
        {combo, WM_SETFOCUS, 0},    {p.window, WM_COMMAND, CBN_SETFOCUS},
        {combo, WM_KILLFOCUS, 0},   {p.window, WM_COMMAND, CBN_KILLFOCUS},
        {list, WM_SETFOCUS, 0},     {p.window, WM_COMMAND, LBN_SETFOCUS},
        {list, WM_KILLFOCUS, 0},    {p.window, WM_COMMAND, LBN_KILLFOCUS},
        {edit, WM_SETFOCUS, 0},     {p.window, WM_COMMAND, EN_SETFOCUS},
    };
    ASSERT_EQ(g_notes.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_notes[i].window, want[i].window);
        EXPECT_EQ(g_notes[i].message, want[i].message);
        EXPECT_EQ(g_notes[i].code, want[i].code);
    }
    for (int i = 0; i < 3; ++i) g_subclassed[i] = nullptr;
}

// ---------------------------------------------------------------- combo boxes

TEST_F(PlatUserControls, ComboUserPickNotifiesAndSetCurSelDoesNot) {
    Parent p;
    // Made 100 high: a field of 21 and a dropped list of the other 79.
    HWND combo = p.Make(u"COMBOBOX", CBS_DROPDOWNLIST, 10, 10, 120, 100, 5);
    for (const char16_t* s : {u"A4", u"A3", u"Letter", u"Legal"})
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    RECT r{};
    GetWindowRect(combo, &r);
    EXPECT_EQ(r.bottom - r.top, 21);
    RECT dropped{};
    ASSERT_TRUE(SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped)));
    EXPECT_EQ(dropped.left, 110);
    EXPECT_EQ(dropped.top, 110);
    EXPECT_EQ(dropped.right, 230);
    EXPECT_EQ(dropped.bottom, 210);
    const int itemHeight = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
    EXPECT_EQ(itemHeight, 13);
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 15);

    // A program's selection notifies nothing.
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(text_of(combo), u"A3");
    EXPECT_TRUE(codes(combo).empty());

    // The user drops the list and picks "Legal" (item 3).
    click(150, 120);
    EXPECT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(GetCapture(), combo);
    EXPECT_EQ(codes(combo), (std::vector<UINT>{CBN_SETFOCUS, CBN_DROPDOWN}));
    const int y = 131 + 1 + 3 * itemHeight + itemHeight / 2;
    click(150, y);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(text_of(combo), u"Legal");
    EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(codes(combo),
              (std::vector<UINT>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));

    // A press outside the dropped list closes it without a pick.
    g_notes.clear();
    click(150, 120);
    click(390, 290);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(codes(combo), (std::vector<UINT>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));

    // An arrow on the closed list is a pick; at the end of the list nothing.
    g_notes.clear();
    post_key(combo, VK_UP);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
    post_key(combo, VK_END);
    post_key(combo, VK_DOWN);
    EXPECT_EQ(codes(combo), (std::vector<UINT>{CBN_SELCHANGE, CBN_SELENDOK, CBN_SELCHANGE, CBN_SELENDOK}));

    // CB_SHOWDROPDOWN drops and closes it, as a cancel.
    g_notes.clear();
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_EQ(codes(combo), (std::vector<UINT>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
    EXPECT_EQ(SendMessageW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"let")), 2);
    EXPECT_EQ(SendMessageW(combo, CB_FINDSTRING, 2, reinterpret_cast<LPARAM>(u"a")), 0);  // wraps round
    EXPECT_EQ(SendMessageW(combo, CB_SELECTSTRING, 0, reinterpret_cast<LPARAM>(u"B")), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(codes(combo).size(), 3u);
}

TEST_F(PlatUserControls, ComboDroppedListIsAnOwnedPopupThatDrawsItsItems) {
    Parent p;
    // Field 21 high at (110, 110); a list of 79 (a frame and five items of
    // 13) below it.
    HWND combo = p.Make(u"COMBOBOX", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 10, 10, 120, 100, 5);
    for (int i = 0; i < 9; ++i) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"x"));
    SendMessageW(combo, CB_SETCURSEL, 7, 0);
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(SendMessageW(combo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(&info)));
    EXPECT_EQ(info.hwndList, nullptr);  // made at the first drop
    EXPECT_EQ(info.rcButton.right - info.rcButton.left, 17);

    g_notes.clear();
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    PlatUserRunUntilIdle();
    ASSERT_TRUE(SendMessageW(combo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(&info)));
    HWND list = info.hwndList;
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(IsWindowVisible(list));
    EXPECT_EQ(GetWindow(list, GW_OWNER), combo);
    EXPECT_EQ(info.stateButton, static_cast<DWORD>(STATE_SYSTEM_PRESSED));
    RECT r{};
    GetWindowRect(list, &r);
    EXPECT_EQ(r.left, 110);
    EXPECT_EQ(r.top, 131);
    EXPECT_EQ(r.right, 230);
    EXPECT_EQ(r.bottom, 210);
    // The list shows items 3..7 (the selection at the bottom), drawn for the
    // combo box, the selected one marked.
    std::vector<Note> items;
    for (const Note& n : of_message(WM_DRAWITEM))
        if ((n.value & ODS_COMBOBOXEDIT) == 0) items.push_back(n);
    ASSERT_EQ(items.size(), 5u);
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].from, combo);
        EXPECT_EQ(items[i].code, 3 + i);
        EXPECT_EQ(items[i].value, ODA_DRAWENTIRE << 16 | (i == 4 ? ODS_SELECTED | ODS_FOCUS : 0));
    }
    RECT item{};
    ASSERT_EQ(SendMessageW(list, LB_GETITEMRECT, 7, reinterpret_cast<LPARAM>(&item)), 1);
    EXPECT_EQ(item.top, 1 + 4 * 13);
    EXPECT_EQ(SendMessageW(list, LB_GETITEMRECT, 9, reinterpret_cast<LPARAM>(&item)), LB_ERR);

    // The driver clicks the item in the popup: a user pick, and the list goes.
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_FALSE(IsWindowVisible(list));
    g_notes.clear();
    ASSERT_TRUE(PlatUserPick(combo, 0));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(codes(combo), (std::vector<UINT>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
    EXPECT_FALSE(IsWindowVisible(list));
    DestroyWindow(combo);
    EXPECT_FALSE(IsWindow(list));
}

const char kOwnerDrawScript[] =
    "dialog 1001 0 0 300 200 0x10000000 \"Presets\"\n"
    "control LISTBOX 2001 5 5 60 60 0x10010 \"\"\n"
    "control COMBOBOX 2100 140 5 100 120 0x10013 \"\"\n"
    "control BUTTON 1 5 160 50 14 0x10000 \"OK\"\n"
    "end\n";

LONG_PTR g_context = 0;  // what DWLP_USER held when WM_MEASUREITEM came

INT_PTR owner_draw_dialog(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    note(h, msg, wParam, lParam);
    if (msg == WM_MEASUREITEM) {
        g_context |= GetWindowLongPtrW(h, DWLP_USER);
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (mis->CtlID == 2001) {
            mis->itemWidth = 108;
            mis->itemHeight = 107;
        } else {
            mis->itemHeight = mis->itemID == static_cast<UINT>(-1) ? 44 : 42;
        }
        return TRUE;
    }
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrW(h, DWLP_USER, lParam);
        return TRUE;
    }
    if (msg == WM_CTLCOLORLISTBOX) return reinterpret_cast<INT_PTR>(g_brush);
    return FALSE;
}

TEST_F(PlatUserControls, OwnerDrawnListsAreMeasuredBeforeInitDialogAndDrawnPerItem) {
    g_notes.clear();
    g_context = 0;
    g_brush = reinterpret_cast<HBRUSH>(0xB0B);
    ASSERT_TRUE(PlatRegisterResourceScript(u"", kOwnerDrawScript, nullptr));
    HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(1001), nullptr, owner_draw_dialog, 0x5EED);
    ASSERT_NE(dlg, nullptr);
    HWND list = GetDlgItem(dlg, 2001);
    HWND combo = GetDlgItem(dlg, 2100);
    // The list, then the combo's field and items, before WM_INITDIALOG.
    ASSERT_GE(g_notes.size(), 4u);
    struct Step {
        UINT message, item;
        int id;
    } want[] = {{WM_MEASUREITEM, 0, 2001},
                {WM_MEASUREITEM, static_cast<UINT>(-1), 2100},
                {WM_MEASUREITEM, 0, 2100},
                {WM_INITDIALOG, 0, 0}};
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_notes[i].message, want[i].message);
        EXPECT_EQ(g_notes[i].code, want[i].item);
        EXPECT_EQ(g_notes[i].value, want[i].id);
    }
    EXPECT_EQ(g_context, 0);  // before WM_INITDIALOG stored anything
    EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), 107);
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0), 42);
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 44);

    // A dialog's WM_CTLCOLOR* answer is its procedure's own value.
    EXPECT_EQ(SendMessageW(dlg, WM_CTLCOLORLISTBOX, 0, reinterpret_cast<LPARAM>(list)),
              reinterpret_cast<LRESULT>(g_brush));

    // Painting: one WM_DRAWITEM per item shown (120 / 107: one whole, the
    // next in part), the selection marked; the combo draws its field.
    for (int i = 0; i < 3; ++i) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"p"));
    SendMessageW(list, LB_SETITEMDATA, 1, 0x77);
    SendMessageW(list, LB_SETCURSEL, 1, 0);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"s"));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    g_notes.clear();
    InvalidateRect(list, nullptr, TRUE);
    InvalidateRect(combo, nullptr, TRUE);
    PlatUserRunUntilIdle();
    std::vector<Note> draws;
    for (const Note& n : of_message(WM_DRAWITEM))
        if (n.from == list) draws.push_back(n);
    ASSERT_EQ(draws.size(), 2u);  // the top index follows the selection
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 1);
    EXPECT_EQ(draws[0].code, 1u);
    EXPECT_EQ(draws[0].value, ODA_DRAWENTIRE << 16 | ODS_SELECTED | ODS_FOCUS);  // the first tab stop has the focus
    EXPECT_EQ(draws[1].code, 2u);
    EXPECT_EQ(draws[1].value, ODA_DRAWENTIRE << 16);
    const std::vector<Note> colours = of_message(WM_CTLCOLORLISTBOX);
    ASSERT_EQ(colours.size(), 1u);
    EXPECT_EQ(colours[0].from, list);
    bool field = false;
    for (const Note& n : of_message(WM_DRAWITEM))
        if (n.from == combo) field = n.code == 0 && (n.value & ODS_COMBOBOXEDIT) != 0;
    EXPECT_TRUE(field);
    DestroyWindow(dlg);
}

// ---------------------------------------------------------------- list boxes

TEST_F(PlatUserControls, ListBoxClickSelectsAndNotifiesOnlyWithLbsNotify) {
    Parent p;
    HWND list = p.Make(u"LISTBOX", LBS_NOTIFY, 10, 10, 100, 52, 6);  // four items of 13 shown
    HWND quiet = p.Make(u"LISTBOX", 0, 150, 10, 100, 52, 7);
    for (HWND h : {list, quiet})
        for (const char16_t* s : {u"a", u"b", u"c", u"d", u"e", u"f"})
            SendMessageW(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    click(150, 110 + 13 * 2 + 5);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(GetFocus(), list);
    click(250, 110 + 5);
    EXPECT_EQ(SendMessageW(quiet, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(codes(list), (std::vector<UINT>{LBN_SETFOCUS, LBN_SELCHANGE, LBN_KILLFOCUS}));
    EXPECT_TRUE(codes(quiet).empty());

    // A program's selection: none; the keys: one each time it moves; a
    // double click: LBN_DBLCLK.
    g_notes.clear();
    SendMessageW(list, LB_SETCURSEL, 4, 0);
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 1);  // scrolled to show it
    post_key(list, VK_DOWN);
    post_key(list, VK_END);
    post_key(list, VK_DOWN);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 5);
    PlatUserMouseEvent(WM_LBUTTONDBLCLK, 150, 115, MK_LBUTTON);
    PlatUserRunUntilIdle();
    EXPECT_EQ(codes(list), (std::vector<UINT>{LBN_SELCHANGE, LBN_SETFOCUS, LBN_DBLCLK}));

    // Top index, item rectangles and the item under a point.
    struct Top {
        int set;
        LRESULT answer;
        int top;
    } tops[] = {{0, LB_OKAY, 0}, {5, LB_OKAY, 2}, {6, LB_ERR, 2}, {-1, LB_ERR, 2}, {1, LB_OKAY, 1}};
    for (const Top& t : tops) {
        SCOPED_TRACE(t.set);
        EXPECT_EQ(SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(t.set), 0), t.answer);
        EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), t.top);
    }
    RECT item{};
    EXPECT_EQ(SendMessageW(list, LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&item)), 1);
    EXPECT_EQ(item.top, 26);
    EXPECT_EQ(item.bottom, 39);
    EXPECT_EQ(item.right, 100);
    EXPECT_EQ(SendMessageW(list, LB_GETITEMRECT, 6, reinterpret_cast<LPARAM>(&item)), LB_ERR);
    struct Point {
        int x, y;
        LRESULT answer;
    } points[] = {{5, 0, MAKELONG(1, 0)}, {5, 27, MAKELONG(3, 0)}, {5, 51, MAKELONG(4, 0)},
                  {5, 200, MAKELONG(5, 1)}, {-5, 5, MAKELONG(1, 1)}};
    for (const Point& pt : points) {
        SCOPED_TRACE(pt.y);
        EXPECT_EQ(SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y)), pt.answer);
    }
}

// ---------------------------------------------------------------- scroll bars

TEST_F(PlatUserControls, ScrollBarRangePageAndPosition) {
    Parent p;
    HWND bar = p.Make(u"SCROLLBAR", SBS_HORZ, 10, 10, 200, 17, 8);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 0);
    int lo = -1, hi = -1;
    ASSERT_TRUE(GetScrollRange(bar, SB_CTL, &lo, &hi));
    EXPECT_EQ(lo, 0);  // a control's range starts empty
    EXPECT_EQ(hi, 0);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 10, 109, 20, 500, 0};
    EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &si, TRUE), 90);  // at most max - page + 1
    struct Pos {
        int set, previous, now;
    } sets[] = {{50, 90, 50}, {5, 50, 10}, {95, 10, 90}};
    for (const Pos& s : sets) {
        SCOPED_TRACE(s.set);
        EXPECT_EQ(SetScrollPos(bar, SB_CTL, s.set, TRUE), s.previous);
        EXPECT_EQ(SendMessageW(bar, SBM_GETPOS, 0, 0), s.now);
    }
    SCROLLINFO got{sizeof got, SIF_ALL, -1, -1, 0, -1, -1};
    ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &got));
    EXPECT_EQ(got.nMin, 10);
    EXPECT_EQ(got.nMax, 109);
    EXPECT_EQ(got.nPage, 20u);
    EXPECT_EQ(got.nPos, 90);
    EXPECT_EQ(got.nTrackPos, 90);
    // A narrower range pulls the position in.
    EXPECT_EQ(SendMessageW(bar, SBM_SETRANGE, 0, 50), 90);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 31);
    // Arrows: FALSE when already so; both off disables the control.
    EXPECT_TRUE(EnableScrollBar(bar, SB_CTL, ESB_DISABLE_BOTH));
    EXPECT_FALSE(IsWindowEnabled(bar));
    EXPECT_FALSE(EnableScrollBar(bar, SB_CTL, ESB_DISABLE_BOTH));
    EXPECT_TRUE(EnableScrollBar(bar, SB_CTL, ESB_ENABLE_BOTH));
    EXPECT_TRUE(IsWindowEnabled(bar));
    // Only SB_CTL on a scroll bar.
    EXPECT_FALSE(GetScrollInfo(p.window, SB_VERT, &got));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(SetScrollPos(p.window, SB_CTL, 1, FALSE), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    si.cbSize = 3;
    EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &si, FALSE), 0);
    EXPECT_EQ(SendMessageW(bar, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
}

// The scroll notes of the parent: (code, position).
std::vector<std::pair<UINT, int>> scrolls(UINT message) {
    std::vector<std::pair<UINT, int>> out;
    for (const Note& n : of_message(message)) out.emplace_back(n.code, n.value);
    return out;
}

TEST_F(PlatUserControls, HeldScrollBarRepeatsOnTheClockUntilReleased) {
    Parent p;
    // Vertical, 17 x 200 at (10, 10): arrows of 17, a page of 10 in 0..99.
    HWND bar = p.Make(u"SCROLLBAR", SBS_VERT, 10, 10, 17, 200, 8);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
    SetScrollInfo(bar, SB_CTL, &si, FALSE);
    const std::pair<UINT, int> line{SB_LINEDOWN, 0}, end{SB_ENDSCROLL, 0};

    // The down arrow held 500 ms: once at the press, then at 200 ms and
    // every 50 ms after, until the release.
    PlatUserMouseEvent(WM_LBUTTONDOWN, 118, 305, MK_LBUTTON);
    PlatUserQueueMouseEvent(WM_LBUTTONUP, 118, 305, 0, 500);
    PlatUserRunUntilIdle();
    EXPECT_EQ(PlatUserGetTime(), 500u);
    EXPECT_EQ(scrolls(WM_VSCROLL), (std::vector<std::pair<UINT, int>>{line, line, line, line, line, line, line, end}));
    EXPECT_EQ(GetCapture(), nullptr);
    const DWORD waits = PlatUserGetInputWaitCount();
    PlatUserAdvanceTime(1000);
    EXPECT_EQ(scrolls(WM_VSCROLL).size(), 8u);  // the repeat timer is gone

    // Sent directly (as a subclass hands the press on), the press returns
    // only after the release; a release before the first repeat gives one
    // step. The pointer leaving the arrow stops the repeats.
    g_notes.clear();
    PlatUserQueueMouseEvent(WM_LBUTTONUP, 118, 115, 0, 150);
    SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 5));
    EXPECT_EQ(scrolls(WM_VSCROLL),
              (std::vector<std::pair<UINT, int>>{{SB_LINEUP, 0}, end}));
    g_notes.clear();
    PlatUserQueueMouseEvent(WM_MOUSEMOVE, 118, 200, MK_LBUTTON, 220);
    PlatUserQueueMouseEvent(WM_LBUTTONUP, 118, 200, 0, 400);
    SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 5));
    EXPECT_EQ(scrolls(WM_VSCROLL),
              (std::vector<std::pair<UINT, int>>{{SB_LINEUP, 0}, {SB_LINEUP, 0}, end}));

    // The page area below the thumb pages; the thumb itself drags.
    g_notes.clear();
    PlatUserQueueMouseEvent(WM_LBUTTONUP, 118, 250, 0, 10);
    SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 140));
    EXPECT_EQ(scrolls(WM_VSCROLL), (std::vector<std::pair<UINT, int>>{{SB_PAGEDOWN, 0}, end}));
    g_notes.clear();
    // Thumb: 166 track pixels, size 166 * 10 / 100 = 16, at 17 for position 0;
    // 150 pixels of travel for 90 positions.
    PlatUserQueueMouseEvent(WM_MOUSEMOVE, 118, 110 + 20 + 75, MK_LBUTTON, 10);
    PlatUserQueueMouseEvent(WM_MOUSEMOVE, 118, 110 + 20 + 75, MK_LBUTTON, 20);
    PlatUserQueueMouseEvent(WM_LBUTTONUP, 118, 110 + 20 + 500, 0, 30);
    SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 20));
    EXPECT_EQ(scrolls(WM_VSCROLL), (std::vector<std::pair<UINT, int>>{
                                       {SB_THUMBTRACK, 45}, {SB_THUMBTRACK, 90}, {SB_THUMBPOSITION, 90}, end}));
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 0);  // the parent moves the bar, not the bar itself
    EXPECT_EQ(PlatUserGetInputWaitCount(), waits);

    // Nothing queued can release it: the wait is recorded and the press
    // ends as released, after its first step.
    g_notes.clear();
    SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 195));
    EXPECT_EQ(scrolls(WM_VSCROLL), (std::vector<std::pair<UINT, int>>{line, end}));
    EXPECT_EQ(PlatUserGetInputWaitCount(), waits + 1);
    WCHAR what[64];
    ASSERT_TRUE(PlatUserGetLastInputWait(what, 64));
    EXPECT_EQ(std::u16string(what), u"scroll bar tracking waits for input");
    // Taking the capture away ends it too.
    g_notes.clear();
    SetTimer(p.window, 1, 100, [](HWND, UINT, UINT_PTR, DWORD) { ReleaseCapture(); });
    PlatUserQueueMouseEvent(WM_LBUTTONUP, 118, 305, 0, 1000);
    SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 195));
    KillTimer(p.window, 1);
    EXPECT_EQ(scrolls(WM_VSCROLL), (std::vector<std::pair<UINT, int>>{line, end}));
}

}  // namespace
