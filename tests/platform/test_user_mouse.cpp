// Mouse routing of the headless window system: the hit test (transparent
// statics, disabled and hidden windows), WM_SETCURSOR before the message,
// HTERROR's beep, the capture, and the taskbar window.

#include <gtest/gtest.h>

#include <vector>

#include "plat_fixture.h"
#include "plat_user_test.h"
#include "windows.h"

namespace {

class PlatUserMouse : public PlatTest {};

struct Seen {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Seen> g_seen;
LRESULT g_hitAnswer = HTCLIENT;   // what "QHit" windows answer to WM_NCHITTEST
HWND g_cursorKeeper = nullptr;    // answers TRUE to WM_SETCURSOR itself

LRESULT hit_proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    g_seen.push_back(Seen{h, msg, wParam, lParam});
    if (msg == WM_NCHITTEST) return g_hitAnswer;
    if (msg == WM_SETCURSOR && h == g_cursorKeeper) return TRUE;
    return DefWindowProcW(h, msg, wParam, lParam);
}

std::vector<UINT> messages_of(HWND h) {
    std::vector<UINT> out;
    for (const Seen& s : g_seen)
        if (s.window == h) out.push_back(s.message);
    return out;
}

HWND child(const char16_t* cls, DWORD style, int x, int y, int w, int h, HWND parent, int id) {
    return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
}

class Fixture {
public:
    Fixture() {
        g_seen.clear();
        g_hitAnswer = HTCLIENT;
        g_cursorKeeper = nullptr;
        EXPECT_TRUE(PlatRegisterResourceScript(u"", "cursor 8000\ncursor 8001\n", nullptr));
        cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(8000));
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = hit_proc;
        wc.lpszClassName = u"QHit";
        wc.hCursor = cursor;
        EXPECT_NE(RegisterClassExW(&wc), 0);
        // Top window at (100,100) 400x300 with: a plain static over a QHit
        // child, a notifying static, a disabled and a hidden QHit child.
        top = CreateWindowExW(0, u"QHit", u"top", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr, nullptr,
                              nullptr, nullptr);
        plainStatic = child(u"STATIC", 0, 10, 10, 50, 50, top, 1);
        under = child(u"QHit", 0, 0, 0, 100, 100, top, 2);
        notifyStatic = child(u"STATIC", SS_NOTIFY, 200, 10, 50, 50, top, 3);
        disabled = child(u"QHit", WS_DISABLED, 10, 200, 50, 50, top, 4);
        hidden = CreateWindowExW(0, u"QHit", u"", WS_CHILD, 200, 200, 50, 50, top, reinterpret_cast<HMENU>(5), nullptr,
                                 nullptr);
        // Made visible, they paint first; the tests look at what follows.
        PlatUserRunUntilIdle();
        g_seen.clear();
    }
    HCURSOR cursor;
    HWND top, plainStatic, under, notifyStatic, disabled, hidden;
};

TEST_F(PlatUserMouse, HitTestPicksTheWindowThatTakesThePoint) {
    Fixture f;
    ASSERT_NE(f.cursor, nullptr);
    EXPECT_NE(f.cursor, LoadCursorW(nullptr, MAKEINTRESOURCEW(8001)));
    // The system's cursors need no script; another id is no cursor.
    EXPECT_NE(LoadCursorW(nullptr, IDC_ARROW), nullptr);
    EXPECT_NE(LoadCursorW(nullptr, IDC_ARROW), f.cursor);
    EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(8002)), nullptr);
    struct Case {
        int x, y;
        HWND expected;
        int clientX, clientY;
    } cases[] = {
        {115, 115, f.under, 15, 15},          // a plain static lets the window beneath answer
        {210, 110, f.top, 110, 10},           // beside every child: the parent
        {305, 115, f.notifyStatic, 5, 5},     // SS_NOTIFY takes the mouse
        {115, 305, f.top, 15, 205},           // a disabled child is passed over
        {305, 305, f.top, 205, 205},          // so is a hidden one
        {50, 50, nullptr, 0, 0},              // outside every window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(WindowFromPoint(POINT{c.x, c.y}), c.expected);
        g_seen.clear();
        EXPECT_EQ(PlatUserMouseEvent(WM_LBUTTONDOWN, c.x, c.y, MK_LBUTTON), c.expected);
        MSG m{};
        if (c.expected == nullptr) {
            EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_MOUSEMOVE, WM_MBUTTONUP, PM_REMOVE));
            continue;
        }
        ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(m.hwnd, c.expected);
        EXPECT_EQ(m.message, static_cast<UINT>(WM_LBUTTONDOWN));
        EXPECT_EQ(m.wParam, static_cast<WPARAM>(MK_LBUTTON));
        EXPECT_EQ(static_cast<short>(LOWORD(m.lParam)), c.clientX);
        EXPECT_EQ(static_cast<short>(HIWORD(m.lParam)), c.clientY);
        EXPECT_EQ(m.pt.x, c.x);
        EXPECT_EQ(m.pt.y, c.y);
    }
    POINT at{};
    EXPECT_TRUE(GetCursorPos(&at));
    EXPECT_EQ(at.x, 50);
    EXPECT_EQ(at.y, 50);
}

TEST_F(PlatUserMouse, SetCursorComesBeforeTheMessageAndHtErrorBeeps) {
    Fixture f;
    // Hit test, then WM_SETCURSOR (window, hit code and mouse message), then
    // the message itself from the queue; the class cursor is set.
    g_seen.clear();
    SetCursor(nullptr);
    ASSERT_EQ(PlatUserMouseEvent(WM_MOUSEMOVE, 115, 115, 0), f.under);
    PlatUserRunUntilIdle();
    EXPECT_EQ(messages_of(f.under), (std::vector<UINT>{WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEMOVE}));
    for (const Seen& s : g_seen)
        if (s.message == WM_SETCURSOR && s.window == f.under) {
            EXPECT_EQ(s.wParam, reinterpret_cast<WPARAM>(f.under));
            EXPECT_EQ(LOWORD(s.lParam), static_cast<WORD>(HTCLIENT));
            EXPECT_EQ(HIWORD(s.lParam), static_cast<WORD>(WM_MOUSEMOVE));
        }
    // The child's WM_SETCURSOR asked the parent first.
    EXPECT_EQ(messages_of(f.top), (std::vector<UINT>{WM_SETCURSOR}));
    EXPECT_EQ(GetCursor(), f.cursor);

    // A parent that answers TRUE itself settles it: no class cursor is set.
    SetCursor(nullptr);
    g_cursorKeeper = f.top;
    PlatUserMouseEvent(WM_MOUSEMOVE, 115, 115, 0);
    EXPECT_EQ(GetCursor(), nullptr);
    g_cursorKeeper = nullptr;
    PlatUserRunUntilIdle();

    // HTERROR: no message; a button press beeps once (the parent asked
    // first does not beep too), a move does not.
    g_hitAnswer = HTERROR;
    const DWORD beeps = PlatGetBeepCount();
    EXPECT_EQ(PlatUserMouseEvent(WM_MOUSEMOVE, 115, 115, 0), nullptr);
    EXPECT_EQ(PlatGetBeepCount(), beeps);
    EXPECT_EQ(PlatUserMouseEvent(WM_LBUTTONDOWN, 115, 115, MK_LBUTTON), nullptr);
    EXPECT_EQ(PlatGetBeepCount(), beeps + 1);
    MSG m{};
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
    // Not a mouse message: nothing is routed.
    EXPECT_EQ(PlatUserMouseEvent(WM_KEYDOWN, 115, 115, 0), nullptr);
}

TEST_F(PlatUserMouse, CaptureTakesEveryEventUntilReleased) {
    Fixture f;
    EXPECT_EQ(SetCapture(f.notifyStatic), nullptr);
    EXPECT_EQ(GetCapture(), f.notifyStatic);
    g_seen.clear();
    // Far outside every window: still the capture's, in its client
    // coordinates, with no hit test and no cursor message.
    ASSERT_EQ(PlatUserMouseEvent(WM_LBUTTONUP, 0, 1000, 0), f.notifyStatic);
    MSG m{};
    ASSERT_TRUE(PeekMessageW(&m, f.notifyStatic, WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE));
    EXPECT_EQ(static_cast<short>(LOWORD(m.lParam)), -300);
    EXPECT_EQ(static_cast<short>(HIWORD(m.lParam)), 890);
    EXPECT_TRUE(g_seen.empty());
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(PlatUserMouseEvent(WM_LBUTTONUP, 0, 1000, 0), nullptr);
    // A destroyed capture window lets go of the capture.
    SetCapture(f.under);
    DestroyWindow(f.under);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(PlatUserMouseEvent(WM_MOUSEMOVE, 115, 115, 0), f.top);
}

TEST_F(PlatUserMouse, TaskbarStandsAlongTheBottomOfTheScreen) {
    EXPECT_EQ(FindWindowW(u"Shell_TrayWnd", nullptr), nullptr);
    HWND bar = PlatUserShowTaskbar(TRUE);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(FindWindowW(u"Shell_TrayWnd", nullptr), bar);
    EXPECT_EQ(PlatUserShowTaskbar(TRUE), bar);
    RECT r{};
    ASSERT_TRUE(GetWindowRect(bar, &r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, PLAT_SCREEN_HEIGHT - 40);
    EXPECT_EQ(r.right, PLAT_SCREEN_WIDTH);
    EXPECT_EQ(r.bottom, PLAT_SCREEN_HEIGHT);
    EXPECT_EQ(WindowFromPoint(POINT{1919, 1079}), bar);
    EXPECT_EQ(WindowFromPoint(POINT{1920, 1079}), nullptr);
    EXPECT_EQ(PlatUserShowTaskbar(FALSE), nullptr);
    EXPECT_EQ(FindWindowW(u"Shell_TrayWnd", nullptr), nullptr);
    EXPECT_FALSE(IsWindow(bar));
}

}  // namespace
