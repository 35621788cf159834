// The headless window system: window core and messages, focus, the queue's
// order and the virtual clock, the dialog manager with resource scripts,
// modal loops that never wait, property sheets and the sheet host.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compstui.h"
#include "errhandlingapi.h"
#include "plat_fixture.h"
#include "plat_gdi_test.h"
#include "plat_test.h"
#include "plat_user_test.h"
#include "windows.h"
#include "winerror.h"

namespace {

// Tests the headless window system through the ordinary Win32 calls, with Plat functions standing
// in for the user, the clock and the screen. Window tests create windows whose procedure logs into
// the shared g_seen, run the queue, then compare the log with the exact messages expected. Dialog
// and sheet tests register a resource script first, then install a step callback that acts once
// the modal loop is running, because the call that opens the dialog returns only after it has
// closed. Painting tests run the queue and read pixels or text runs back.
class PlatUserWindows : public PlatTest {};

// Every message a logging window procedure saw: (window, message, wParam).
struct Seen {
    HWND window;
    UINT message;
    WPARAM wParam;
};
// Shared by all logging windows, and nothing resets it between tests. A test that reads it clears
// it first, and often again after its set-up so that creation messages do not count.
std::vector<Seen> g_seen;

// The message is recorded before DefWindowProcW runs, so messages sent from inside the default
// handling appear after the one that caused them, as WM_ERASEBKGND does after WM_PAINT.
LRESULT logging_proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    g_seen.push_back(Seen{h, msg, wParam});
    return DefWindowProcW(h, msg, wParam, lParam);
}

// Returns 0 when the name is already registered, compared without regard to case, so each test
// uses a class name of its own. The zeroed structure leaves the class without a background brush.
ATOM register_logging_class(const char16_t* name) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = logging_proc;
    wc.lpszClassName = name;
    return RegisterClassExW(&wc);
}

std::vector<UINT> messages_of(HWND h) {
    std::vector<UINT> out;
    for (const Seen& s : g_seen)
        if (s.window == h) out.push_back(s.message);
    return out;
}

TEST_F(PlatUserWindows, CreationDestructionAndSubclassing) {
    g_seen.clear();
    ASSERT_NE(register_logging_class(u"QTestWnd"), 0);
    EXPECT_EQ(register_logging_class(u"qtestwnd"), 0);  // names have no case
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
    HWND top = CreateWindowExW(0, u"QTestWnd", u"Top", WS_POPUP, 10, 20, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    HWND a = CreateWindowExW(0, u"QTestWnd", u"a", WS_CHILD, 5, 5, 10, 10, top, reinterpret_cast<HMENU>(7), nullptr,
                             nullptr);
    HWND b = CreateWindowExW(0, u"BUTTON", u"b", WS_CHILD, 0, 0, 10, 10, top, reinterpret_cast<HMENU>(8), nullptr,
                             nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    // The exact list also shows that creating the two children sent nothing to their parent's
    // procedure.
    EXPECT_EQ(messages_of(top), (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));

    // Siblings are linked in creation order: the first child created is the one GW_CHILD finds,
    // and the next one follows it.
    EXPECT_EQ(GetWindow(top, GW_CHILD), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDPREV), a);
    EXPECT_EQ(GetDlgItem(top, 8), b);
    EXPECT_EQ(GetParent(a), top);
    EXPECT_EQ(FindWindowW(u"qtestwnd", nullptr), top);
    EXPECT_EQ(FindWindowW(u"Shell_TrayWnd", nullptr), nullptr);
    RECT r{};
    ASSERT_TRUE(GetWindowRect(a, &r));
    // The child sits at (5, 5) in a parent at (10, 20), which gives 10 + 5 = 15 and 20 + 5 = 25.
    EXPECT_EQ(r.left, 15);  // screen coordinates follow the parent
    EXPECT_EQ(r.top, 25);
    WCHAR cls[16];
    EXPECT_EQ(GetClassNameW(b, cls, 16), 6);
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetClassInfoExW(nullptr, u"QTestWnd", &info));
    EXPECT_EQ(info.lpfnWndProc, logging_proc);

    // A subclass sees the message first and hands it on.
    static WNDPROC previous = nullptr;
    static int subclassed = 0;
    // The unary plus turns the lambda into a plain function pointer, which is possible only
    // without captures; that is why previous and subclassed are static. SetWindowLongPtrW returns
    // the procedure it replaces, and the subclass must pass messages on to that one or the window
    // loses its own behaviour.
    previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        a, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_USER + 5) ++subclassed;
            return CallWindowProcW(previous, h, m, w, l);
        })));
    EXPECT_EQ(previous, logging_proc);
    SendMessageW(a, WM_USER + 5, 0, 0);
    EXPECT_EQ(subclassed, 1);
    // The message in the log proves that the call went through the subclass and on to
    // logging_proc, not just to the first of them.
    EXPECT_EQ(messages_of(a).back(), static_cast<UINT>(WM_USER + 5));

    // Text through WM_SETTEXT / WM_GETTEXT, cut to the buffer.
    EXPECT_TRUE(SetWindowTextW(top, u"Printing"));
    WCHAR text[5];
    // A buffer of 5 holds 4 characters and the terminator, and the returned length leaves the
    // terminator out.
    EXPECT_EQ(GetWindowTextW(top, text, 5), 4);
    EXPECT_EQ(std::u16string(text), u"Prin");

    // Destruction: WM_DESTROY parent first, WM_NCDESTROY children first.
    g_seen.clear();
    EXPECT_TRUE(DestroyWindow(top));
    std::vector<std::pair<HWND, UINT>> order;
    for (const Seen& s : g_seen) order.emplace_back(s.window, s.message);
    // Window b is destroyed too, as the IsWindow check below shows, but it is a BUTTON without the
    // logging procedure and so has no entries here.
    EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{
                         {top, WM_DESTROY}, {a, WM_DESTROY}, {a, WM_NCDESTROY}, {top, WM_NCDESTROY}}));
    EXPECT_FALSE(IsWindow(b));
    EXPECT_FALSE(DestroyWindow(top));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(PlatUserWindows, FocusMovesAtOnceAndThePostedFollowUpIsPeeked) {
    g_seen.clear();
    register_logging_class(u"QFocus");
    HWND top = CreateWindowExW(0, u"QFocus", u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    HWND one = CreateWindowExW(0, u"QFocus", u"", WS_CHILD, 0, 0, 10, 10, top, nullptr, nullptr, nullptr);
    HWND two = CreateWindowExW(0, u"QFocus", u"", WS_CHILD, 0, 0, 10, 10, top, nullptr, nullptr, nullptr);
    SetFocus(one);
    // Cleared again so that the two entries checked below belong to the move from one to two, not
    // to creation or to the first SetFocus.
    g_seen.clear();
    PostMessageW(top, WM_APP + 1, 0, 0);
    // SetFocus returns the window that had the focus and sends both focus messages before it
    // returns. The message posted just before is still in the queue, so the log holds two entries
    // and not three.
    EXPECT_EQ(SetFocus(two), one);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].window, one);
    EXPECT_EQ(g_seen[0].message, static_cast<UINT>(WM_KILLFOCUS));
    EXPECT_EQ(g_seen[1].window, two);
    EXPECT_EQ(g_seen[1].message, static_cast<UINT>(WM_SETFOCUS));
    EXPECT_EQ(GetFocus(), two);
    MSG msg{};
    // The filter admits just this one message for top. PM_REMOVE takes it out, so the same peek
    // fails the second time.
    EXPECT_TRUE(PeekMessageW(&msg, top, WM_APP + 1, WM_APP + 1, PM_REMOVE));
    EXPECT_FALSE(PeekMessageW(&msg, top, WM_APP + 1, WM_APP + 1, PM_REMOVE));
    EXPECT_FALSE(EnableWindow(two, FALSE));  // was enabled
    EXPECT_FALSE(IsWindowEnabled(two));
    EXPECT_EQ(messages_of(two).back(), static_cast<UINT>(WM_ENABLE));
    ShowWindow(top, SW_SHOW);
    // Visibility needs the child's own visible state as well as its parent's. Showing top is
    // therefore not enough for a child created without WS_VISIBLE.
    EXPECT_FALSE(IsWindowVisible(one));  // the child itself is hidden
    ShowWindow(one, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(one));
    DestroyWindow(top);
}

TEST_F(PlatUserWindows, QueueOrderAndTimersOnTheVirtualClock) {
    g_seen.clear();
    register_logging_class(u"QQueue");
    HWND w = CreateWindowExW(0, u"QQueue", u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    g_seen.clear();
    EXPECT_EQ(SetTimer(w, 1, 1000, nullptr), 1u);
    EXPECT_EQ(SetTimer(w, 2, 100, nullptr), 2u);
    // Invalidated before the two messages are posted, yet painted after them: the paint waits
    // until the posted messages are done, whatever the order of the calls.
    InvalidateRect(w, nullptr, FALSE);
    PostMessageW(w, WM_USER, 1, 0);
    PostMessageW(w, WM_USER, 2, 0);
    EXPECT_EQ(PlatUserRunUntilIdle(), 3u);  // two posted, one paint; no timer is due
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].wParam, 1u);
    EXPECT_EQ(g_seen[1].wParam, 2u);
    EXPECT_EQ(g_seen[2].message, static_cast<UINT>(WM_PAINT));
    EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));

    g_seen.clear();
    // Timer 1 is due once, at 1000. Timer 2 is due at 100, 200 and so on up to 1000, which makes
    // ten; a timer due exactly at the end of the advance still fires.
    PlatUserAdvanceTime(1000);
    int tooltip = 0, repeat = 0;
    for (const Seen& s : g_seen)
        if (s.message == WM_TIMER) (s.wParam == 1 ? tooltip : repeat)++;
    EXPECT_EQ(tooltip, 1);
    EXPECT_EQ(repeat, 10);
    EXPECT_EQ(PlatUserGetTime(), 1000u);
    EXPECT_TRUE(KillTimer(w, 2));
    EXPECT_FALSE(KillTimer(w, 2));
    MSG msg{};
    // Timer 1 is still set here, but its next turn is at 2000 and the clock stands at 1000, so the
    // queue has nothing to give.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(w);
    EXPECT_FALSE(KillTimer(w, 1));  // a window's timers go with it
}

TEST_F(PlatUserWindows, WaitMessageMovesTheClockToWhatComesNext) {
    register_logging_class(u"QWait");
    HWND w = CreateWindowExW(0, u"QWait", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                             nullptr);
    // The window is created visible and so has a paint pending. Running the queue first keeps that
    // paint from satisfying the waits below. The clock is still at 0 afterwards.
    PlatUserRunUntilIdle();
    MSG msg{};
    // A message waiting: at once, the clock stays.
    PostMessageW(w, WM_USER, 0, 0);
    EXPECT_TRUE(WaitMessage());
    EXPECT_EQ(PlatUserGetTime(), 0u);
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

    // A timer before the queued input: the clock moves to the timer, which is then taken.
    SetTimer(w, 2, 100, nullptr);
    // The last argument is a delay on the virtual clock: the press arrives at 150, after the
    // timer's first turn at 100 and before its second at 200.
    PlatUserQueueMouseEvent(WM_LBUTTONDOWN, 10, 10, MK_LBUTTON, 150);
    EXPECT_TRUE(WaitMessage());
    EXPECT_EQ(PlatUserGetTime(), 100u);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
    // Then the input, delivered into the queue.
    EXPECT_TRUE(WaitMessage());
    // The clock moves by 50, from 100 to the press at 150, and does not run on to the timer's next
    // turn at 200.
    EXPECT_EQ(PlatUserGetTime(), 150u);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_LBUTTONDOWN));

    // Timers alone and no input to come: the wait fails and is recorded.
    const DWORD waits = PlatUserGetInputWaitCount();
    // Timer 2 is still running, but a repeating timer alone could keep a loop going for ever. The
    // wait therefore returns FALSE, leaves the clock at 150 and adds one to the count of waits for
    // input.
    EXPECT_FALSE(WaitMessage());
    EXPECT_EQ(PlatUserGetTime(), 150u);
    EXPECT_EQ(PlatUserGetInputWaitCount(), waits + 1);
    WCHAR text[64] = {};
    ASSERT_TRUE(PlatUserGetLastInputWait(text, 64));
    EXPECT_EQ(std::u16string(text), u"WaitMessage waits for input");
    DestroyWindow(w);
}

// ---------------------------------------------------------------- dialogs

const char kScript[] =
    "# test module\n"
    "string 92 \"Sample \\\"text\\\"\"\n"
    "icon 64082\n"
    "dialog 1032 0 0 200 100 0x10000000 \"Tray set-up\"\n"
    "control STATIC 2001 5 5 50 10 0 \"Label\"\n"
    "control COMBOBOX 2017 5 20 100 60 0x10010 \"\"\n"
    "control BUTTON 1 5 80 50 14 0x10000 \"OK\"\n"
    "end\n";

// Filled by logging_dialog through a pointer kept in the dialog's DWLP_USER, so the object must
// outlive the dialog. Its messages start with WM_INITDIALOG, because the pointer is not known
// before that.
struct DialogLog {
    std::vector<UINT> messages;
    UINT measuredId = 0;
};

// WM_MEASUREITEM arrives before WM_INITDIALOG, when there is no log to write to, so the control id
// is parked in GWLP_USERDATA. WM_INITDIALOG then stores the log pointer passed as the creation
// parameter and copies the parked id into it. The log is null until then, which is why it is
// tested before each message is added.
INT_PTR logging_dialog(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* log = reinterpret_cast<DialogLog*>(GetWindowLongPtrW(h, DWLP_USER));
    if (msg == WM_MEASUREITEM) {
        // The context is not known yet: DWLP_USER is still empty.
        EXPECT_EQ(log, nullptr);
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        mis->itemHeight = 18;
        SetWindowLongPtrW(h, GWLP_USERDATA, static_cast<LONG_PTR>(mis->CtlID));
        return TRUE;
    }
    if (msg == WM_INITDIALOG) {
        log = reinterpret_cast<DialogLog*>(lParam);
        SetWindowLongPtrW(h, DWLP_USER, lParam);
        log->measuredId = static_cast<UINT>(GetWindowLongPtrW(h, GWLP_USERDATA));
    }
    if (log != nullptr) log->messages.push_back(msg);
    // 42 is none of the standard button ids, so a caller that receives it knows that the value
    // came from this EndDialog call.
    if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) EndDialog(h, 42);
    // TRUE for WM_INITDIALOG leaves the choice of the first focus to the dialog manager. FALSE for
    // the rest lets the default handling go on, also after WM_COMMAND has ended the dialog.
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

TEST_F(PlatUserWindows, ResourceScriptsAreCheckedLineByLine) {
    struct Case {
        const char* script;
        // The 1-based line of the first error, or 0 when the script is accepted. A block still
        // open at the end is reported one past the last line: the menu with a closed popup has
        // three lines and gives 4.
        DWORD badLine;
    } cases[] = {
        {kScript, 0},
        {"string 1 \"unclosed\n", 1},
        {"string 70000 \"id too big\"\n", 1},
        {"dialog 5 0 0 10 10 0 \"d\"\ncontrol BUTTON 1 0 0 1 1 0\nend\n", 2},
        {"dialog 5 0 0 10 10 0 \"open\"\n", 2},
        {"control BUTTON 1 0 0 1 1 0 \"outside\"\n", 1},
        {"menu 20001\n", 2},                                   // never closed
        {"menu 20001\nitem 5 \"x\" bold\nend\n", 2},          // unknown item state
        {"menu 20001\nitem 0 \"x\"\nend\n", 2},               // command 0 is no command
        {"menu 20001\npopup \"p\"\nend\n", 4},                // popup closed, menu not
        {"item 5 \"outside\"\n", 1},
        {"dialog 5 0 0 10 10 0 \"font\" 8 \"MS Shell Dlg\"\nend\n", 0},
        {"dialog 5 0 0 10 10 0 \"no points\" 0 \"MS Shell Dlg\"\nend\n", 1},
        {"dialog 5 0 0 10 10 0 \"no face\" 8 \"\"\nend\n", 1},
        {"dialog 5 0 0 10 10 0 \"half a font\" 8\nend\n", 1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Starts at a value that no case expects, so the check below also proves that success
        // writes 0 and does not leave the variable alone.
        DWORD line = 99;
        EXPECT_EQ(PlatRegisterResourceScript(u"qtest.dll", cases[i].script, &line), cases[i].badLine == 0);
        EXPECT_EQ(line, cases[i].badLine);
    }
}

TEST_F(PlatUserWindows, ModalDialogFromTheScriptRunsItsTestScript) {
    ASSERT_TRUE(PlatRegisterResourceScript(u"", kScript, nullptr));
    WCHAR text[32];
    // Each escaped quote in the script becomes one character: 6 for the word, 1 for the space and
    // 6 for the quoted part make 13, without the terminator.
    EXPECT_EQ(LoadStringW(nullptr, 92, text, 32), 13);
    EXPECT_EQ(std::u16string(text), u"Sample \"text\"");
    EXPECT_NE(LoadIconW(nullptr, MAKEINTRESOURCEW(64082)), nullptr);
    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(1)), nullptr);

    // The script reads the controls, then clicks OK.
    static std::u16string label;
    // The callback acts at step 0 and would answer FALSE, for nothing left to do, at a later one.
    // It cannot capture, so the label goes out through a static variable. The OK command it sends
    // makes logging_dialog end the dialog with 42.
    PlatUserOnDialogShown(1032, [](HWND dlg, UINT step, void*) -> BOOL {
        if (step > 0) return FALSE;
        WCHAR buf[16];
        GetDlgItemTextW(dlg, 2001, buf, 16);
        label = buf;
        SendMessageW(dlg, WM_COMMAND, MAKELONG(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDOK)));
        return TRUE;
    }, nullptr);
    DialogLog log;
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(1032), nullptr, logging_dialog, reinterpret_cast<LPARAM>(&log)),
              42);
    EXPECT_EQ(label, u"Label");
    // 2017 is the combo box in kScript. The value passed through GWLP_USERDATA, so it also proves
    // that the measuring came before the log was attached.
    EXPECT_EQ(log.measuredId, 2017u);  // measured before WM_INITDIALOG
    ASSERT_FALSE(log.messages.empty());
    EXPECT_EQ(log.messages.front(), static_cast<UINT>(WM_INITDIALOG));
    // The callback closed the dialog at its first step, so the modal loop never ran out of things
    // to do.
    EXPECT_EQ(PlatUserGetInputWaitCount(), 0u);

    // Without a script the loop does not wait: IDCANCEL, and the wait is recorded.
    PlatUserOnDialogShown(1032, nullptr, nullptr);
    DialogLog again;
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(1032), nullptr, logging_dialog,
                              reinterpret_cast<LPARAM>(&again)),
              IDCANCEL);
    EXPECT_EQ(PlatUserGetInputWaitCount(), 1u);
    ASSERT_TRUE(PlatUserGetLastInputWait(text, 32));
    EXPECT_EQ(std::u16string(text), u"dialog 1032 waits for input");
    // A template the script does not hold.
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(1033), nullptr, logging_dialog, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST_F(PlatUserWindows, CheckBoxesAndStaticHitTesting) {
    ASSERT_TRUE(PlatRegisterResourceScript(u"", "dialog 7 0 0 50 50 0 \"\"\ncontrol BUTTON 10 0 0 9 9 3 \"c\"\n"
                                                "control STATIC 11 0 0 9 9 0 \"s\"\ncontrol STATIC 12 0 0 9 9 0x100 \"n\"\nend\n",
                                           nullptr));
    HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(7), nullptr, nullptr, 0);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 10), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_TRUE(CheckDlgButton(dlg, 10, BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dlg, 10), static_cast<UINT>(BST_CHECKED));
    // The template has no control 99, and the call reports that with FALSE.
    EXPECT_FALSE(CheckDlgButton(dlg, 99, BST_CHECKED));
    // A plain label lets the mouse through to what lies under it; one with the notify style takes
    // the hit itself.
    EXPECT_EQ(SendDlgItemMessageW(dlg, 11, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
    EXPECT_EQ(SendDlgItemMessageW(dlg, 12, WM_NCHITTEST, 0, 0), HTCLIENT);  // SS_NOTIFY
    // A scripted module's dialog has only its template's controls.
    EXPECT_FALSE(SetDlgItemTextW(dlg, 5005, u"x"));
    DestroyWindow(dlg);
}

TEST_F(PlatUserWindows, MessageBoxDispatchesWhatWasPostedFirst) {
    g_seen.clear();
    register_logging_class(u"QOwner");
    HWND owner = CreateWindowExW(0, u"QOwner", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    PostMessageW(owner, WM_PAINT, 0, 0);
    // The answer has to be queued before MessageBoxW is called, because the box takes it without
    // waiting for anyone.
    PlatQueueMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(MessageBoxW(owner, u"Alert", u"Printer", MB_OKCANCEL), IDCANCEL);
    // WM_PAINT was only posted, so finding it in the log means the message box ran the queue
    // before it returned. The owner is hidden and was never invalidated, so no erase message
    // follows the paint.
    EXPECT_EQ(messages_of(owner).back(), static_cast<UINT>(WM_PAINT));
    DestroyWindow(owner);
}

// ---------------------------------------------------------------- property sheets

struct PageLog {
    std::vector<UINT> codes;  // PSN_* seen
    LRESULT applyAnswer = PSNRET_NOERROR;
};

// On WM_INITDIALOG lParam points to the page's own PROPSHEETPAGEW, whose lParam carries the
// PageLog; it is kept in DWLP_USER for the notifications that follow. The answer to a notification
// goes through DWLP_MSGRESULT and counts only if the procedure returns TRUE. Codes other than
// PSN_APPLY get 0, which lets the sheet proceed.
INT_PTR page_proc(HWND h, UINT msg, WPARAM, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        auto* page = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
        SetWindowLongPtrW(h, DWLP_USER, page->lParam);
        return TRUE;
    }
    if (msg != WM_NOTIFY) return FALSE;
    auto* log = reinterpret_cast<PageLog*>(GetWindowLongPtrW(h, DWLP_USER));
    auto* n = reinterpret_cast<PSHNOTIFY*>(lParam);
    log->codes.push_back(n->hdr.code);
    SetWindowLongPtrW(h, DWLP_MSGRESULT, n->hdr.code == PSN_APPLY ? log->applyAnswer : 0);
    return TRUE;
}

// The page keeps a bare pointer to the log, so the PageLog must live until the sheet has closed.
// The template id must already be registered when the page is shown.
HPROPSHEETPAGE make_page(DWORD templateId, PageLog* log) {
    PROPSHEETPAGEW p{};
    p.dwSize = sizeof p;
    p.pszTemplate = MAKEINTRESOURCEW(templateId);
    p.pfnDlgProc = page_proc;
    p.lParam = reinterpret_cast<LPARAM>(log);
    return CreatePropertySheetPageW(&p);
}

const char kPages[] = "dialog 1002 0 0 300 300 0 \"Basic\"\nend\ndialog 1003 0 0 300 300 0 \"Paper\"\nend\n";

TEST_F(PlatUserWindows, SheetAppliesMadePagesOnOk) {
    ASSERT_TRUE(PlatRegisterResourceScript(u"", kPages, nullptr));
    PageLog first, second;
    HPROPSHEETPAGE pages[] = {make_page(1002, &first), make_page(1003, &second)};
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    h.pszCaption = u"Printer";
    h.nPages = 2;
    h.phpage = pages;
    // Step 0: mark the page changed; 1: check Apply and press OK.
    static bool applyEnabled = false, changed = false;
    PlatUserOnDialogShown(PLAT_SHEET_TEMPLATE, [](HWND sheet, UINT step, void*) -> BOOL {
        // Asked for at each step, since the sheet makes its pages itself and the test has no
        // handle of its own to them.
        HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        if (step == 0) {
            SendMessageW(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
            return TRUE;
        }
        if (step == 1) {
            // Read one step after PSM_CHANGED and before OK is pressed, while the sheet and its
            // buttons still exist. The test body can look at the results only once PropertySheetW
            // has returned.
            applyEnabled = IsWindowEnabled(GetDlgItem(sheet, IDAPPLYNOW));
            changed = PlatUserIsPageChanged(sheet, page);
            EXPECT_EQ(PlatUserGetSheet(), sheet);
            SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
            return TRUE;
        }
        return FALSE;
    }, nullptr);
    EXPECT_EQ(PropertySheetW(&h), 1);
    EXPECT_TRUE(applyEnabled);
    EXPECT_TRUE(changed);
    // OK first asks the active page to give up activation and then to apply, so PSN_KILLACTIVE
    // comes before PSN_APPLY.
    EXPECT_EQ(first.codes, (std::vector<UINT>{PSN_SETACTIVE, PSN_KILLACTIVE, PSN_APPLY}));
    EXPECT_TRUE(second.codes.empty());  // never shown, never made
    EXPECT_EQ(PlatUserGetInputWaitCount(), 0u);
}

TEST_F(PlatUserWindows, SheetRefusedApplyStaysOpenAndCancelResets) {
    ASSERT_TRUE(PlatRegisterResourceScript(u"", kPages, nullptr));
    PageLog first, second;
    first.applyAnswer = PSNRET_INVALID_NOCHANGEPAGE;
    HPROPSHEETPAGE pages[] = {make_page(1002, &first), make_page(1003, &second)};
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    h.dwFlags = PSH_NOAPPLYNOW;
    h.nPages = 2;
    // The sheet opens on the second page, so that page is made first and the first one only when
    // step 0 selects it. Both then exist, and both receive PSN_RESET on cancel.
    h.nStartPage = 1;
    h.phpage = pages;
    PlatUserOnDialogShown(PLAT_SHEET_TEMPLATE, [](HWND sheet, UINT step, void*) -> BOOL {
        if (step == 0) {
            EXPECT_EQ(GetDlgItem(sheet, IDAPPLYNOW), nullptr);
            SendMessageW(sheet, PSM_SETCURSEL, 0, 0);  // shows page 0
            SendMessageW(sheet, WM_COMMAND, IDOK, 0);  // refused: stays open
            return TRUE;
        }
        if (step == 1) {
            SendMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
            return TRUE;
        }
        return FALSE;
    }, nullptr);
    EXPECT_EQ(PropertySheetW(&h), 0);
    // Page 0 refuses first, so page 1 is never asked to apply.
    EXPECT_EQ(second.codes, (std::vector<UINT>{PSN_SETACTIVE, PSN_KILLACTIVE, PSN_RESET}));
    // The refused apply leaves page 0 in place without a second PSN_SETACTIVE. On cancel only the
    // active page is asked with PSN_QUERYCANCEL; page 1 goes straight to its reset.
    EXPECT_EQ(first.codes, (std::vector<UINT>{PSN_SETACTIVE, PSN_KILLACTIVE, PSN_APPLY, PSN_QUERYCANCEL, PSN_RESET}));
    // A bad header shows nothing.
    h.nPages = 0;
    EXPECT_EQ(PropertySheetW(&h), -1);
}

// A sheet callback that records its reasons, adds one page and reports its
// result at destruction.
struct HostLog {
    // Runs parallel to lParams: each callback adds one entry to both, so the same index describes
    // the same call.
    std::vector<WORD> reasons;
    std::vector<LPARAM> lParams;
    PageLog page;
    bool failInit = false;
};

// Finds its HostLog through lParamInit at every reason. INIT adds the page and returns -1 if that
// fails, GET_INFO_HEADER supplies the title, and DESTROY sets the result only when lParam is not
// 0, that is, after an apply. Other reasons just answer 1.
LONG host_callback(PPROPSHEETUI_INFO info, LPARAM lParam) {
    auto* log = reinterpret_cast<HostLog*>(info->lParamInit);
    log->reasons.push_back(info->Reason);
    log->lParams.push_back(lParam);
    if (info->Reason == PROPSHEETUI_REASON_INIT) {
        if (log->failInit) return -1;
        PROPSHEETPAGEW p{};
        p.dwSize = sizeof p;
        p.pszTemplate = MAKEINTRESOURCEW(1002);
        p.pfnDlgProc = page_proc;
        p.lParam = reinterpret_cast<LPARAM>(&log->page);
        // The host's function returns a handle or count in which 0 means failure, so it is mapped
        // here to the callback's own 1 or -1.
        return info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&p),
                                     0) != 0
                   ? 1
                   : -1;
    }
    if (info->Reason == PROPSHEETUI_REASON_GET_INFO_HEADER) {
        reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lParam)->pTitle = const_cast<LPWSTR>(u"Office");
        return 1;
    }
    if (info->Reason == PROPSHEETUI_REASON_DESTROY && lParam != 0) {
        info->Result = 1;
        info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_RESULT, 0, 1);
    }
    return 1;
}

TEST_F(PlatUserWindows, SheetHostRunsInitInfoSheetAndDestroy) {
    ASSERT_TRUE(PlatRegisterResourceScript(u"", kPages, nullptr));
    HMODULE host = LoadLibraryW(u"compstui.dll");
    ASSERT_NE(host, nullptr);
    auto entry = reinterpret_cast<PFN_CommonPropertySheetUIW>(
        reinterpret_cast<void*>(GetProcAddress(host, "CommonPropertySheetUIW")));
    ASSERT_NE(entry, nullptr);
    static std::u16string caption;
    PlatUserOnDialogShown(PLAT_SHEET_TEMPLATE, [](HWND sheet, UINT step, void*) -> BOOL {
        if (step > 0) return FALSE;
        WCHAR text[16];
        GetWindowTextW(sheet, text, 16);
        caption = text;
        SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
        return TRUE;
    }, nullptr);
    HostLog log;
    // Neither outcome of the callback is 77, so the value shows whether the host wrote a result: 1
    // after the apply, and still 77 after the failed initialisation further down.
    DWORD result = 77;
    EXPECT_EQ(entry(nullptr, host_callback, reinterpret_cast<LPARAM>(&log), &result), 1);
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(caption, u"Office");
    EXPECT_EQ(log.reasons, (std::vector<WORD>{PROPSHEETUI_REASON_INIT, PROPSHEETUI_REASON_GET_INFO_HEADER,
                                              PROPSHEETUI_REASON_DESTROY}));
    EXPECT_EQ(log.lParams.back(), 1);  // destroyed after an apply
    EXPECT_EQ(log.page.codes.back(), PSN_APPLY);
    // Both calls come from host_callback: index 0 added the page during INIT, and index 1 set the
    // result during DESTROY.
    ASSERT_EQ(PlatGetSheetHostCallCount(), 2u);
    PLAT_SHEET_HOST_CALL call{};
    ASSERT_TRUE(PlatGetSheetHostCall(1, &call));
    EXPECT_EQ(call.function, static_cast<UINT>(CPSFUNC_SET_RESULT));
    EXPECT_EQ(call.lParam2, 1);

    // A failed initialisation shows nothing and is not destroyed.
    HostLog failing;
    failing.failInit = true;
    result = 77;
    EXPECT_EQ(entry(nullptr, host_callback, reinterpret_cast<LPARAM>(&failing), &result), -1);
    EXPECT_EQ(result, 77u);
    // INIT is the only reason seen, so a callback that fails there must release what it took by
    // itself; no DESTROY will come.
    EXPECT_EQ(failing.reasons, (std::vector<WORD>{PROPSHEETUI_REASON_INIT}));
    FreeLibrary(host);
}

// ---------------------------------------------------------------- painting

// The colours of the stand-in's surfaces (0x00RRGGBB).
constexpr DWORD kButtonFace = 0xD4D0C8;
constexpr DWORD kHighlight = 0x0A246A;

int erase_count(HWND h) {
    int n = 0;
    for (const Seen& s : g_seen)
        if (s.window == h && s.message == WM_ERASEBKGND) ++n;
    return n;
}

// A window made visible is painted without being invalidated; the paint
// erases first with the class's brush (DefWindowProc's WM_PAINT goes
// through BeginPaint). An update asks for erasing only when one of its
// invalidations did; BeginPaint's fErase says nobody erased.
TEST_F(PlatUserWindows, PaintErasesWhenTheUpdateAsksForIt) {
    g_seen.clear();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = logging_proc;
    // A class may name a system colour in place of a brush, as its index plus 1. The addition
    // keeps index 0 from looking like no brush at all.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_HIGHLIGHT + 1));
    wc.lpszClassName = u"QEraseWnd";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    HWND h = CreateWindowExW(0, u"QEraseWnd", u"", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(h, nullptr);
    PlatUserRunUntilIdle();
    // WM_PAINT stands before WM_ERASEBKGND because the erasing is sent from BeginPaint, while the
    // paint is already being handled.
    EXPECT_EQ(messages_of(h), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_PAINT, WM_ERASEBKGND}));
    EXPECT_EQ(PlatGdiGetWindowPixel(h, 10, 10), kHighlight);

    // The two flags combine as an or: a later FALSE does not withdraw an earlier TRUE, and two
    // TRUEs still erase once, because both invalidations end in a single paint.
    const struct {
        BOOL first, second;  // bErase of two invalidations before one paint
        int erased;
    } cases[] = {{FALSE, FALSE, 0}, {TRUE, FALSE, 1}, {FALSE, TRUE, 1}, {TRUE, TRUE, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << c.second);
        g_seen.clear();
        InvalidateRect(h, nullptr, c.first);
        InvalidateRect(h, nullptr, c.second);
        PlatUserRunUntilIdle();
        EXPECT_EQ(erase_count(h), c.erased);
    }
    // Validated before the paint: nothing is erased.
    g_seen.clear();
    InvalidateRect(h, nullptr, TRUE);
    ValidateRect(h, nullptr);
    PlatUserRunUntilIdle();
    EXPECT_EQ(erase_count(h), 0);
    DestroyWindow(h);

    // Without a class brush nobody erases: fErase tells the painter.
    static BOOL s_fErase = FALSE;
    static int s_paints = 0;
    // Handles WM_PAINT itself to get at the PAINTSTRUCT and leaves the rest to DefWindowProcW,
    // which has no brush to erase with here. BeginPaint also validates the window; without it the
    // paint would stay pending and s_paints would not stop at 1.
    wc.lpfnWndProc = +[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m != WM_PAINT) return DefWindowProcW(w, m, wp, lp);
        PAINTSTRUCT ps{};
        BeginPaint(w, &ps);
        s_fErase = ps.fErase;
        ++s_paints;
        EndPaint(w, &ps);
        return 0;
    };
    wc.hbrBackground = nullptr;
    wc.lpszClassName = u"QBareWnd";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    HWND bare = CreateWindowExW(0, u"QBareWnd", u"", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, nullptr, nullptr, nullptr,
                                nullptr);
    PlatUserRunUntilIdle();
    EXPECT_EQ(s_paints, 1);
    EXPECT_TRUE(s_fErase);
    // This invalidation does not ask for erasing, so fErase is FALSE although the class still has
    // no brush.
    InvalidateRect(bare, nullptr, FALSE);
    PlatUserRunUntilIdle();
    EXPECT_EQ(s_paints, 2);
    EXPECT_FALSE(s_fErase);
    DestroyWindow(bare);
}

// Dialogs erase with the brush their WM_CTLCOLORDLG answers, else the
// button face, and their visible controls paint as soon as the queue runs.
TEST_F(PlatUserWindows, DialogsEraseWithTheirColourAndPaintTheirControls) {
    const char script[] =
        "dialog 700 0 0 100 60 0x10000000 \"Shown\"\n"
        "control STATIC 701 4 4 40 10 0x10000000 \"Label\"\n"
        "end\n";
    ASSERT_TRUE(PlatRegisterResourceScript(u"", script, nullptr));
    static HBRUSH s_answer = nullptr;
    DLGPROC proc = +[](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR {
        // The brush is returned directly as the procedure's result, not through DWLP_MSGRESULT.
        // While s_answer is null the result is 0, which means no answer, and the dialog falls back
        // to the button face.
        return m == WM_CTLCOLORDLG ? reinterpret_cast<INT_PTR>(s_answer) : (m == WM_INITDIALOG);
    };
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const struct {
        HBRUSH answer;
        DWORD background;
    } cases[] = {{nullptr, kButtonFace}, {red, 0xFF0000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.background);
        s_answer = c.answer;
        // Text runs pile up across windows, so without this the second case could find the label
        // drawn by the first.
        PlatGdiClearTextRuns();
        HWND d = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(700), nullptr, proc, 0);
        ASSERT_NE(d, nullptr);
        PlatUserRunUntilIdle();
        RECT client{};
        GetClientRect(d, &client);
        // Two pixels in from the bottom right corner is clear of the label at the top left, so the
        // pixel shows only the background.
        EXPECT_EQ(PlatGdiGetWindowPixel(d, client.right - 2, client.bottom - 2), c.background);
        bool label = false;
        for (DWORD i = 0; i < PlatGdiTextRunCount(); ++i) {
            PLAT_GDI_TEXT_RUN run{};
            PlatGdiGetTextRun(i, &run);
            label = label || std::u16string(run.text) == u"Label";
        }
        EXPECT_TRUE(label);
        DestroyWindow(d);
    }
    // Deleted after the loop, when no dialog that answers with this brush exists any more.
    DeleteObject(red);
}

// Shown, a window is erased at once, before its paint: a dialog whose
// WM_PAINT only validates (as the page engine's does) has its face.
TEST_F(PlatUserWindows, ShowingAWindowErasesItAtOnce) {
    ASSERT_TRUE(PlatRegisterResourceScript(u"", "dialog 720 0 0 50 30 0 \"Hidden\"\nend\n", nullptr));
    DLGPROC proc = +[](HWND h, UINT m, WPARAM, LPARAM) -> INT_PTR {
        if (m != WM_PAINT) return m == WM_INITDIALOG;
        // Validating ends the paint request without BeginPaint, so no erase is sent from here. The
        // face colour checked below can therefore come only from ShowWindow.
        ValidateRect(h, nullptr);
        return TRUE;
    };
    HWND d = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(720), nullptr, proc, 0);
    ASSERT_NE(d, nullptr);
    PlatUserRunUntilIdle();
    EXPECT_NE(PlatGdiGetWindowPixel(d, 5, 5), kButtonFace);  // hidden: nothing drawn yet
    ShowWindow(d, SW_SHOW);
    // Checked before the queue runs, which shows that the erase happened inside ShowWindow. The
    // same check after the queue has run shows that the paint left the face alone.
    EXPECT_EQ(PlatGdiGetWindowPixel(d, 5, 5), kButtonFace);
    PlatUserRunUntilIdle();
    EXPECT_EQ(PlatGdiGetWindowPixel(d, 5, 5), kButtonFace);
    DestroyWindow(d);
}

// Dialog units become pixels by the base units of the dialog's font: the
// template's font (8 points at 96 dpi: cells of 5 x 11, so 5/4 and 11/8),
// else the system font's 8 x 16 (2 and 2). The controls get the template's
// font, in which a label sized at 4 units a character holds its text.
TEST_F(PlatUserWindows, DialogUnitsFollowTheDialogFont) {
    const struct {
        const char* script;
        // For the 8-point font, left is 8 * 5 / 4 = 10 and top 16 * 11 / 8 = 22; the size 44 by 10
        // becomes 55 by 13.75, rounded to 14, so the far corner is (65, 36). With the system font
        // everything doubles: (16, 32) to (104, 52).
        RECT control;  // in the dialog's client area
        LONG fontHeight;  // 0: the controls get no font
    } cases[] = {
        {"dialog 710 0 0 100 60 0x10000040 \"Font\" 8 \"MS Shell Dlg\"\n"
         "control STATIC 711 8 16 44 10 0x10000000 \"Paper size:\"\nend\n",
         {10, 22, 65, 36}, 11},
        {"dialog 710 0 0 100 60 0x10000000 \"System\"\n"
         "control STATIC 711 8 16 44 10 0x10000000 \"Paper size:\"\nend\n",
         {16, 32, 104, 52}, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        ASSERT_TRUE(PlatRegisterResourceScript(u"", c.script, nullptr));
        HWND d = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(710), nullptr, nullptr, 0);
        ASSERT_NE(d, nullptr);
        HWND label = GetDlgItem(d, 711);
        RECT r{};
        GetWindowRect(label, &r);
        POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
        // GetWindowRect answers in screen coordinates, while the expected rectangle is in the
        // dialog's client area. A null source window stands for the screen.
        MapWindowPoints(nullptr, d, corners, 2);
        EXPECT_EQ(corners[0].x, c.control.left);
        EXPECT_EQ(corners[0].y, c.control.top);
        EXPECT_EQ(corners[1].x, c.control.right);
        EXPECT_EQ(corners[1].y, c.control.bottom);
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0));
        EXPECT_EQ(font, reinterpret_cast<HFONT>(SendMessageW(d, WM_GETFONT, 0, 0)));
        HDC dc = GetDC(label);
        // A null WM_GETFONT answer means the system font, so that one is selected for the
        // measuring. The previous object is put back before the DC is released.
        HGDIOBJ old = SelectObject(dc, font != nullptr ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        SIZE text{};
        GetTextExtentPoint32W(dc, u"Paper size:", 11, &text);
        SelectObject(dc, old);
        ReleaseDC(label, dc);
        if (c.fontHeight != 0) {
            ASSERT_NE(font, nullptr);
            EXPECT_EQ(tm.tmHeight, c.fontHeight);
        } else {
            EXPECT_EQ(font, nullptr);
        }
        // The text has 11 characters and the control is 44 units wide, 4 units for each, so it has
        // to fit in 55 pixels with the dialog's font and in 88 with the system font.
        EXPECT_LE(text.cx, c.control.right - c.control.left);
        EXPECT_LE(text.cy, c.control.bottom - c.control.top);
        DestroyWindow(d);
    }
}

TEST_F(PlatUserWindows, SystemMetricsOfTheScreenAndTheScrollBars) {
    // The last two entries lie outside the known indexes, one below and one above, and both must
    // give 0.
    const struct {
        int index;
        int value;
    } cases[] = {
        {SM_CXSCREEN, PLAT_SCREEN_WIDTH}, {SM_CYSCREEN, PLAT_SCREEN_HEIGHT}, {SM_CXVSCROLL, 17}, {SM_CYHSCROLL, 17},
        {SM_CYVSCROLL, 17}, {SM_CXHSCROLL, 17}, {-1, 0}, {9999, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(GetSystemMetrics(c.index), c.value);
    }
}

}  // namespace
