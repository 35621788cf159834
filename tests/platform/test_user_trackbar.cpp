// The trackbar class driven as a user drives it (keys to the focused bar,
// presses and drags through the mouse routing, the test driver's scrolls)
// and by its messages: the positions it takes and the WM_HSCROLL /
// WM_VSCROLL codes its parent receives, in order.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "commctrl.h"
#include "plat_fixture.h"
#include "plat_user_test.h"
#include "ui_driver.h"
#include "windows.h"

namespace {

class PlatUserTrackbar : public PlatTest {};

// What the parent got: (message, code, high word), lParam checked on the way.
struct Scroll {
    UINT message, code;
    int high;
    bool operator==(const Scroll& o) const { return message == o.message && code == o.code && high == o.high; }
};
std::vector<Scroll> g_scrolls;
HWND g_expectedBar = nullptr;
bool g_wrongSender = false;

LRESULT parent_proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_HSCROLL || msg == WM_VSCROLL) {
        if (reinterpret_cast<HWND>(lParam) != g_expectedBar) g_wrongSender = true;
        g_scrolls.push_back(Scroll{msg, LOWORD(wParam), static_cast<short>(HIWORD(wParam))});
        return 0;
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

std::ostream& operator<<(std::ostream& os, const Scroll& s) {
    return os << (s.message == WM_HSCROLL ? "H" : "V") << s.code << ":" << s.high;
}

// A parent at (100, 100) holding a horizontal bar at (10, 10) and a
// vertical one at (200, 10), both 117 long: the thumb centre travels
// pixels 8..108, one pixel per position of the default range 0..100.
class Bars {
public:
    Bars() {
        g_scrolls.clear();
        g_wrongSender = false;
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = parent_proc;
        wc.lpszClassName = u"QTrackParent";
        EXPECT_NE(RegisterClassExW(&wc), 0);
        parent = CreateWindowExW(0, u"QTrackParent", u"", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr, nullptr,
                                 nullptr, nullptr);
        horz = Make(TBS_HORZ, 10, 10, 117, 30, 1);
        vert = Make(TBS_VERT, 200, 10, 30, 117, 2);
    }
    HWND Make(DWORD style, int x, int y, int w, int h, int id) const {
        return CreateWindowExW(0, TRACKBAR_CLASSW, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
    }
    HWND parent, horz, vert;
};

LRESULT pos_of(HWND bar) { return SendMessageW(bar, TBM_GETPOS, 0, 0); }

TEST_F(PlatUserTrackbar, MessagesSetTheRangePositionAndSizesWithoutNotifying) {
    Bars b;
    HWND bar = b.horz;
    EXPECT_EQ(SendMessageW(bar, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
    // Defaults: 0..100, line 1, page a fifth of the range.
    EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMIN, 0, 0), 0);
    EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMAX, 0, 0), 100);
    EXPECT_EQ(SendMessageW(bar, TBM_GETLINESIZE, 0, 0), 1);
    EXPECT_EQ(SendMessageW(bar, TBM_GETPAGESIZE, 0, 0), 20);

    struct Case {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT min, max, pos, page;
    } cases[] = {
        {TBM_SETPOS, TRUE, 70, 0, 100, 70, 20},
        {TBM_SETPOS, TRUE, 170, 0, 100, 100, 20},                           // clamped
        {TBM_SETRANGE, TRUE, MAKELPARAM(static_cast<WORD>(-10), 40), -10, 40, 40, 10},  // pos follows, page too
        {TBM_SETPOS, FALSE, -50, -10, 40, -10, 10},
        {TBM_SETRANGEMIN, TRUE, 5, 5, 40, 5, 7},
        {TBM_SETRANGEMAX, TRUE, 2000000, 5, 2000000, 5, 399999},            // beyond 16 bits
        {TBM_SETRANGEMAX, TRUE, 0, 0, 5, 5, 1},                             // reversed ends swap; page at least 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.msg << " " << std::dec << c.lParam);
        SendMessageW(bar, c.msg, c.wParam, c.lParam);
        EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMIN, 0, 0), c.min);
        EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMAX, 0, 0), c.max);
        EXPECT_EQ(pos_of(bar), c.pos);
        EXPECT_EQ(SendMessageW(bar, TBM_GETPAGESIZE, 0, 0), c.page);
    }
    // A page size set stays whatever the range does; both sizes answer the old one.
    EXPECT_EQ(SendMessageW(bar, TBM_SETPAGESIZE, 0, 3), 1);
    SendMessageW(bar, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
    EXPECT_EQ(SendMessageW(bar, TBM_GETPAGESIZE, 0, 0), 3);
    EXPECT_EQ(SendMessageW(bar, TBM_SETLINESIZE, 0, 4), 1);
    EXPECT_EQ(SendMessageW(bar, TBM_GETLINESIZE, 0, 0), 4);
    PlatUserRunUntilIdle();
    EXPECT_TRUE(g_scrolls.empty());

    // Ticks: both ends, the ones between only with TBS_AUTOTICKS at the
    // frequency, none with TBS_NOTICKS.
    HWND autoTicks = b.Make(TBS_AUTOTICKS, 10, 50, 117, 30, 3);
    HWND noTicks = b.Make(TBS_NOTICKS | TBS_AUTOTICKS, 10, 90, 117, 30, 4);
    for (HWND h : {bar, autoTicks, noTicks}) SendMessageW(h, TBM_SETTICFREQ, 10, 0);
    EXPECT_EQ(SendMessageW(bar, TBM_GETNUMTICS, 0, 0), 2);
    EXPECT_EQ(SendMessageW(autoTicks, TBM_GETNUMTICS, 0, 0), 11);
    EXPECT_EQ(SendMessageW(noTicks, TBM_GETNUMTICS, 0, 0), 0);
    // The widest range at every step: counted, and drawn once per pixel.
    SendMessageW(autoTicks, TBM_SETRANGEMIN, FALSE, INT_MIN);
    SendMessageW(autoTicks, TBM_SETRANGEMAX, TRUE, INT_MAX);
    SendMessageW(autoTicks, TBM_SETTICFREQ, 1, 0);
    SendMessageW(autoTicks, TBM_SETPOS, TRUE, 0);
    EXPECT_EQ(SendMessageW(autoTicks, TBM_GETNUMTICS, 0, 0), 0xFFFFFFFFll + 1);
    PlatUserRunUntilIdle();
    RECT thumb{};
    SendMessageW(autoTicks, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    EXPECT_EQ((thumb.left + thumb.right) / 2, 58);  // the middle of 8..108
}

// The screen point of a client pixel of a bar.
POINT screen(HWND bar, int x, int y) {
    POINT p{x, y};
    ClientToScreen(bar, &p);
    return p;
}

void mouse(HWND bar, UINT msg, int x, int y) {
    const POINT p = screen(bar, x, y);
    PlatUserMouseEvent(msg, p.x, p.y, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON);
    PlatUserRunUntilIdle();
}

TEST_F(PlatUserTrackbar, UserActionsMoveTheThumbAndNotifyTheParent) {
    Bars b;
    for (HWND h : {b.horz, b.vert}) {
        SendMessageW(h, TBM_SETPAGESIZE, 0, 10);
        SendMessageW(h, TBM_SETPOS, TRUE, 50);
    }
    enum Kind { KEY, CLICK, DRAG, DRIVER };
    struct Step {
        const char* what;
        bool vertical;
        Kind kind;
        int a, b;  // KEY: the key; CLICK: x (y 12); DRAG: from x to x (y 12); DRIVER: code, position
        LRESULT pos;
        std::vector<Scroll> want;
    };
    const UINT H = WM_HSCROLL, V = WM_VSCROLL;
    const Step steps[] = {
        {"right", false, KEY, VK_RIGHT, 0, 51, {{H, TB_LINEDOWN, 0}, {H, TB_ENDTRACK, 0}}},
        {"left", false, KEY, VK_LEFT, 0, 50, {{H, TB_LINEUP, 0}, {H, TB_ENDTRACK, 0}}},
        {"up on a horizontal bar", false, KEY, VK_UP, 0, 49, {{H, TB_LINEUP, 0}, {H, TB_ENDTRACK, 0}}},
        {"page down", false, KEY, VK_NEXT, 0, 59, {{H, TB_PAGEDOWN, 0}, {H, TB_ENDTRACK, 0}}},
        {"page up", false, KEY, VK_PRIOR, 0, 49, {{H, TB_PAGEUP, 0}, {H, TB_ENDTRACK, 0}}},
        {"end", false, KEY, VK_END, 0, 100, {{H, TB_BOTTOM, 0}, {H, TB_ENDTRACK, 0}}},
        {"right at the end stays", false, KEY, VK_RIGHT, 0, 100, {{H, TB_LINEDOWN, 0}, {H, TB_ENDTRACK, 0}}},
        {"home", false, KEY, VK_HOME, 0, 0, {{H, TB_TOP, 0}, {H, TB_ENDTRACK, 0}}},
        {"another key", false, KEY, 'A', 0, 0, {}},
        // The thumb at 0 is centred on pixel 8; a click beside it pages once.
        {"click right of the thumb", false, CLICK, 80, 0, 10, {{H, TB_PAGEDOWN, 0}, {H, TB_ENDTRACK, 0}}},
        {"click left of the thumb", false, CLICK, 10, 0, 0, {{H, TB_PAGEUP, 0}, {H, TB_ENDTRACK, 0}}},
        {"click in the thumb's column, off the thumb", false, CLICK, 8, 0, 0, {{H, TB_ENDTRACK, 0}}},
        // Taken 2 pixels right of its centre, the thumb keeps that offset.
        {"drag", false, DRAG, 10, 50, 40,
         {{H, TB_THUMBTRACK, 40}, {H, TB_THUMBPOSITION, 40}, {H, TB_ENDTRACK, 0}}},
        {"drag past the end", false, DRAG, 48, 400, 100,
         {{H, TB_THUMBTRACK, 100}, {H, TB_THUMBPOSITION, 100}, {H, TB_ENDTRACK, 0}}},
        {"thumb pressed, not moved", false, DRAG, 108, 108, 100, {{H, TB_THUMBPOSITION, 100}, {H, TB_ENDTRACK, 0}}},
        {"driver: thumb to 75", false, DRIVER, TB_THUMBPOSITION, 75, 75,
         {{H, TB_THUMBTRACK, 75}, {H, TB_THUMBPOSITION, 75}, {H, TB_ENDTRACK, 0}}},
        {"driver: page up", false, DRIVER, TB_PAGEUP, 0, 65, {{H, TB_PAGEUP, 0}, {H, TB_ENDTRACK, 0}}},
        {"driver: line up", false, DRIVER, TB_LINEUP, 0, 64, {{H, TB_LINEUP, 0}, {H, TB_ENDTRACK, 0}}},
        {"vertical: down", true, KEY, VK_DOWN, 0, 51, {{V, TB_LINEDOWN, 0}, {V, TB_ENDTRACK, 0}}},
        {"vertical: driver line down", true, DRIVER, TB_LINEDOWN, 0, 52, {{V, TB_LINEDOWN, 0}, {V, TB_ENDTRACK, 0}}},
        {"vertical: driver thumb to 3", true, DRIVER, TB_THUMBTRACK, 3, 3,
         {{V, TB_THUMBTRACK, 3}, {V, TB_THUMBPOSITION, 3}, {V, TB_ENDTRACK, 0}}},
        {"vertical: driver top", true, DRIVER, TB_TOP, 0, 0, {{V, TB_TOP, 0}, {V, TB_ENDTRACK, 0}}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        HWND bar = s.vertical ? b.vert : b.horz;
        g_expectedBar = bar;
        g_scrolls.clear();
        switch (s.kind) {
        case KEY:
            ASSERT_TRUE(PlatUserFocus(bar));
            PlatUserKey(static_cast<UINT>(s.a), TRUE);
            PlatUserKey(static_cast<UINT>(s.a), FALSE);
            break;
        case CLICK:
            // Below the thumb's bottom edge (y 22) for the off-thumb case.
            mouse(bar, WM_LBUTTONDOWN, s.a, s.a == 8 ? 25 : 12);
            EXPECT_EQ(GetCapture(), bar);
            EXPECT_EQ(GetFocus(), bar);
            mouse(bar, WM_LBUTTONUP, s.a, 12);
            break;
        case DRAG:
            mouse(bar, WM_LBUTTONDOWN, s.a, 12);
            mouse(bar, WM_MOUSEMOVE, s.b, 12);
            mouse(bar, WM_LBUTTONUP, s.b, 12);
            break;
        case DRIVER:
            EXPECT_TRUE(UiControl(bar).Scroll(s.a, s.b));
            break;
        }
        EXPECT_EQ(pos_of(bar), s.pos);
        EXPECT_EQ(UiControl(bar).ScrollPos(), s.pos);
        EXPECT_EQ(g_scrolls, s.want);
        EXPECT_EQ(GetCapture(), nullptr);
    }
    EXPECT_FALSE(g_wrongSender);
    EXPECT_FALSE(UiControl(b.horz).Scroll(TB_ENDTRACK, 0));
}

TEST_F(PlatUserTrackbar, HeldPressPagesOnTheClockUntilTheThumbReachesThePointer) {
    Bars b;
    HWND bar = b.horz;
    g_expectedBar = bar;
    SendMessageW(bar, TBM_SETPAGESIZE, 0, 10);
    // Held at pixel 100: a page at the press, then at 200 ms and every 50 ms,
    // until the thumb (11 wide) covers the pointer: position 90, centre 98.
    mouse(bar, WM_LBUTTONDOWN, 100, 12);
    EXPECT_EQ(pos_of(bar), 10);
    PlatUserAdvanceTime(199);
    EXPECT_EQ(pos_of(bar), 10);
    PlatUserAdvanceTime(1);
    EXPECT_EQ(pos_of(bar), 20);
    PlatUserAdvanceTime(1000);
    EXPECT_EQ(pos_of(bar), 90);
    EXPECT_EQ(g_scrolls.size(), 9u);
    for (const Scroll& s : g_scrolls) EXPECT_EQ(s, (Scroll{WM_HSCROLL, TB_PAGEDOWN, 0}));
    // The pointer moves on while the button is held: paging resumes.
    mouse(bar, WM_MOUSEMOVE, 116, 12);
    PlatUserAdvanceTime(50);
    EXPECT_EQ(pos_of(bar), 100);
    g_scrolls.clear();
    mouse(bar, WM_LBUTTONUP, 116, 12);
    EXPECT_EQ(g_scrolls, (std::vector<Scroll>{{WM_HSCROLL, TB_ENDTRACK, 0}}));
    PlatUserAdvanceTime(1000);
    EXPECT_EQ(g_scrolls.size(), 1u);  // the repeat timer is gone

    // Losing the capture mid-drag ends the drag as a release does.
    g_scrolls.clear();
    mouse(bar, WM_LBUTTONDOWN, 108, 12);
    mouse(bar, WM_MOUSEMOVE, 58, 12);
    ReleaseCapture();
    PlatUserRunUntilIdle();
    EXPECT_EQ(g_scrolls, (std::vector<Scroll>{{WM_HSCROLL, TB_THUMBTRACK, 50},
                                              {WM_HSCROLL, TB_THUMBPOSITION, 50},
                                              {WM_HSCROLL, TB_ENDTRACK, 0}}));
    g_scrolls.clear();
    mouse(bar, WM_MOUSEMOVE, 20, 12);
    EXPECT_EQ(pos_of(bar), 50);
    EXPECT_TRUE(g_scrolls.empty());
    EXPECT_FALSE(g_wrongSender);
}

}  // namespace
