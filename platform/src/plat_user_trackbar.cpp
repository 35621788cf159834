// The trackbar class ("msctls_trackbar32", TBS_HORZ and TBS_VERT): range,
// position, line and page sizes, tick frequency, the user's keys and mouse,
// and its layout (channel, thumb, ticks).
//
// Unlike a scroll bar, a trackbar moves its own thumb and then tells its
// parent: WM_HSCROLL (WM_VSCROLL for TBS_VERT) with the TB_* code in the low
// word, the position in the high word for TB_THUMBTRACK and
// TB_THUMBPOSITION (0 otherwise), and lParam the trackbar.
//  - Keys: the arrows step by the line size (left/up towards the minimum),
//    Page Up/Down by the page size, Home/End to the ends; the key's release
//    sends TB_ENDTRACK.
//  - A press beside the thumb pages towards the pointer at once, then
//    again each time the repeat timer fires while the button stays down and
//    the thumb has not reached the pointer.
//  - A press on the thumb drags it: TB_THUMBTRACK with each new position;
//    the release sends TB_THUMBPOSITION.
//  - Every press ends with TB_ENDTRACK, at the release or at the loss of
//    the capture.
// Programmatic changes (TBM_SETPOS, TBM_SETRANGE*) never notify.
//
// The page size starts unset and then follows the range (a fifth of it,
// at least 1), until TBM_SETPAGESIZE sets it.
//
// Painting: WM_CTLCOLORSTATIC to the parent, whose brush fills the
// background; the sunken channel, the ticks (both ends always, the ones
// between with TBS_AUTOTICKS, none with TBS_NOTICKS) on the TBS_BOTTOM /
// TBS_RIGHT side, TBS_TOP / TBS_LEFT side or both (TBS_BOTH), the raised
// thumb, and a focus frame while focused.
//
// State in Window::control (TrackState) under platuser::Lock().

#include <algorithm>

#include "commctrl.h"
#include "plat_user_internal.h"
#include "wingdi.h"

namespace platuser {
namespace {

constexpr UINT kFirstDelay = 200;  // ms from the press to the first repeat
constexpr UINT kRepeatDelay = 50;  // ms between repeats
constexpr UINT_PTR kRepeatTimer = 0xFFFD;

enum Press { PRESS_NONE, PRESS_PAGE_UP, PRESS_PAGE_DOWN, PRESS_THUMB };

struct TrackState : ControlState {
    LONG min = 0, max = 100, pos = 0;
    LONG line = 1;
    LONG page = -1;  // -1: a fifth of the range
    LONG freq = 1;
    bool down = false;        // the button went down on the bar
    Press press = PRESS_NONE; // what it went down on
    int grab = 0;     // where the thumb was taken, from its centre
    POINT last{};     // the pointer while the button is down
    HBRUSH brush = nullptr;
};

LONG page_of(const TrackState& s) {
    if (s.page >= 0) return s.page;
    return std::max<LONG>(1, static_cast<LONG>((static_cast<long long>(s.max) - s.min) / 5));
}

LONG clamp_pos(const TrackState& s, long long pos) {
    return static_cast<LONG>(std::clamp<long long>(pos, s.min, s.max));
}

TrackState* state_of(HWND h) { return ControlOf<TrackState>(h); }

// The parts' sizes: the thumb's width along the axis and its length
// across, the margin before the first and after the last thumb centre, the
// edge across the axis, and a band of ticks.
constexpr int kThumbWidth = 11;
constexpr int kThumbLength = 20;
constexpr int kMargin = 8;
constexpr int kEdge = 2;
constexpr int kTickBand = 5;

// Where the parts are, in client coordinates.
struct Layout {
    bool vertical = false;
    int first = 0, last = 0;  // the thumb centre's travel along the axis
    int centre = 0;           // the thumb centre at the position
    RECT channel{}, thumb{};  // the channel spans the centre's travel
    std::vector<int> ticks;   // where ticks are drawn along the axis
    long long tickCount = 0;  // TBM_GETNUMTICS
    bool ticksBefore = false, ticksAfter = false;
    int tickBefore = 0, tickAfter = 0;  // where the tick bands start across the axis
};

Layout layout_of(HWND h) {
    Layout l;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(h);
    TrackState* s = state_of(h);
    if (w == nullptr || s == nullptr) return l;
    l.vertical = (w->style & TBS_VERT) != 0;
    const int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    const int along = l.vertical ? height : width;
    const int across = l.vertical ? width : height;
    const bool ticks = (w->style & TBS_NOTICKS) == 0;
    const bool before = ticks && (w->style & (TBS_TOP | TBS_BOTH)) != 0;  // TBS_TOP == TBS_LEFT
    const bool after = ticks && ((w->style & TBS_TOP) == 0 || (w->style & TBS_BOTH) != 0);
    // Across the axis: tick band, thumb, tick band.
    const int thumbStart = kEdge + (before ? kTickBand : 0);
    const int room = across - thumbStart - kEdge - (after ? kTickBand : 0);
    const int thumbLength = std::clamp(room, 0, kThumbLength);
    // Along it: the thumb's centre travels from the first to the last pixel.
    l.first = kMargin;
    l.last = std::max(l.first, along - kMargin - 1);
    const long long span = static_cast<long long>(s->max) - s->min;
    const int travel = l.last - l.first;
    auto pixel_of = [&](long long v) {
        return span > 0 ? l.first + static_cast<int>(((v - s->min) * travel + span / 2) / span) : l.first;
    };
    l.centre = pixel_of(s->pos);
    const int middle = thumbStart + thumbLength / 2;
    // Rectangles along x for a horizontal bar, swapped for a vertical one.
    auto make = [&](int a0, int a1, int c0, int c1) {
        return l.vertical ? RECT{c0, a0, c1, a1} : RECT{a0, c0, a1, c1};
    };
    l.channel = make(l.first, l.last + 1, middle - 3, middle + 3);
    l.thumb = make(l.centre - kThumbWidth / 2, l.centre + kThumbWidth / 2 + 1, thumbStart,
                   thumbStart + thumbLength);
    // Ticks: both ends always, the ones between at each TBM_SETTICFREQ step
    // with TBS_AUTOTICKS; one per pixel at most (more ticks than pixels
    // mark every pixel of the travel).
    l.tickCount = ticks ? 2 : 0;
    if (ticks && (w->style & TBS_AUTOTICKS) != 0 && s->freq > 0 && span > 1)
        l.tickCount += (span - 1) / s->freq;
    if (ticks && l.tickCount - 2 > travel) {
        for (int x = l.first; x <= l.last; ++x) l.ticks.push_back(x);
    } else if (ticks) {
        l.ticks.push_back(l.first);
        for (long long v = static_cast<long long>(s->min) + s->freq; l.tickCount > 2 && v < s->max; v += s->freq)
            if (pixel_of(v) != l.ticks.back()) l.ticks.push_back(pixel_of(v));
        if (pixel_of(s->max) != l.ticks.back()) l.ticks.push_back(pixel_of(s->max));
    }
    l.ticksBefore = before;
    l.ticksAfter = after;
    l.tickBefore = thumbStart - kTickBand + 1;
    l.tickAfter = thumbStart + thumbLength + 1;
    return l;
}

// The position whose thumb centre is nearest to pixel `at` along the axis.
LONG position_at(const TrackState& s, const Layout& l, int at) {
    const int travel = l.last - l.first;
    const long long span = static_cast<long long>(s.max) - s.min;
    if (travel <= 0 || span <= 0) return s.min;
    const long long offset = std::clamp(at, l.first, l.last) - l.first;
    return clamp_pos(s, s.min + (offset * span + travel / 2) / travel);
}

// WM_HSCROLL or WM_VSCROLL to the parent.
void notify(HWND h, int code, LONG pos) {
    HWND parent;
    bool vertical;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        Window* w = Find(h);
        if (w == nullptr || w->parent == nullptr) return;
        parent = w->parent;
        vertical = (w->style & TBS_VERT) != 0;
    }
    const WORD high = code == TB_THUMBTRACK || code == TB_THUMBPOSITION ? static_cast<WORD>(pos) : 0;
    Send(parent, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(static_cast<WORD>(code), high),
         reinterpret_cast<LPARAM>(h));
}

// Moves the thumb to pos (clamped); true when it moved.
bool move_to(HWND h, long long pos) {
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        TrackState* s = state_of(h);
        if (s == nullptr) return false;
        const LONG next = clamp_pos(*s, pos);
        if (next == s->pos) return false;
        s->pos = next;
    }
    InvalidateRect(h, nullptr, TRUE);
    return true;
}

// A key's step: the code and the position it leads to; false for another key.
bool key_step(HWND h, WPARAM key, int* code, long long* pos) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    TrackState* s = state_of(h);
    if (s == nullptr) return false;
    switch (key) {
    case VK_LEFT: case VK_UP: *code = TB_LINEUP; *pos = static_cast<long long>(s->pos) - s->line; return true;
    case VK_RIGHT: case VK_DOWN: *code = TB_LINEDOWN; *pos = static_cast<long long>(s->pos) + s->line; return true;
    case VK_PRIOR: *code = TB_PAGEUP; *pos = static_cast<long long>(s->pos) - page_of(*s); return true;
    case VK_NEXT: *code = TB_PAGEDOWN; *pos = static_cast<long long>(s->pos) + page_of(*s); return true;
    case VK_HOME: *code = TB_TOP; *pos = s->min; return true;
    case VK_END: *code = TB_BOTTOM; *pos = s->max; return true;
    default: return false;
    }
}

bool is_step_key(WPARAM key) {
    switch (key) {
    case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN: case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END:
        return true;
    default:
        return false;
    }
}

int along(const Layout& l, POINT p) { return l.vertical ? p.y : p.x; }

// One page towards the pointer, while it is still beyond the thumb; false
// when the thumb has reached it or no page press is on.
bool page_step(HWND h) {
    Press press;
    long long next;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        TrackState* s = state_of(h);
        if (s == nullptr || (s->press != PRESS_PAGE_UP && s->press != PRESS_PAGE_DOWN)) return false;
        press = s->press;
        const POINT p = s->last;
        const Layout l = layout_of(h);
        const int a = along(l, p);
        const int half = kThumbWidth / 2;
        if (press == PRESS_PAGE_UP ? a >= l.centre - half : a <= l.centre + half) return false;
        next = press == PRESS_PAGE_UP ? static_cast<long long>(s->pos) - page_of(*s)
                                      : static_cast<long long>(s->pos) + page_of(*s);
    }
    move_to(h, next);
    LONG pos;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        TrackState* s = state_of(h);
        pos = s != nullptr ? s->pos : 0;
    }
    notify(h, press == PRESS_PAGE_UP ? TB_PAGEUP : TB_PAGEDOWN, pos);
    return true;
}

void press(HWND h, POINT p) {
    Press kind = PRESS_NONE;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        TrackState* s = state_of(h);
        Window* w = Find(h);
        if (s == nullptr || w == nullptr || s->down) return;
        const Layout l = layout_of(h);
        const int a = along(l, p);
        const int half = kThumbWidth / 2;
        if ((w->style & TBS_NOTHUMB) == 0 && p.x >= l.thumb.left && p.x < l.thumb.right && p.y >= l.thumb.top && p.y < l.thumb.bottom) {
            kind = PRESS_THUMB;
            s->grab = a - l.centre;
        } else if (a < l.centre - half) {
            kind = PRESS_PAGE_UP;
        } else if (a > l.centre + half) {
            kind = PRESS_PAGE_DOWN;
        }
        s->down = true;
        s->press = kind;
        s->last = p;
    }
    SetFocus(h);
    SetCapture(h);
    if (kind == PRESS_PAGE_UP || kind == PRESS_PAGE_DOWN) {
        page_step(h);
        SetTimer(h, kRepeatTimer, kFirstDelay, nullptr);
    }
}

// The thumb follows the pointer: TB_THUMBTRACK with each new position.
void drag(HWND h, POINT p) {
    long long next;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        TrackState* s = state_of(h);
        if (s == nullptr || !s->down) return;
        s->last = p;
        if (s->press != PRESS_THUMB) return;
        const Layout l = layout_of(h);
        next = position_at(*s, l, along(l, p) - s->grab);
    }
    if (!move_to(h, next)) return;
    notify(h, TB_THUMBTRACK, static_cast<LONG>(next));
}

// The end of a press: timer and capture go; a drag gives its position;
// TB_ENDTRACK in every case.
void release(HWND h) {
    Press kind;
    LONG pos;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        TrackState* s = state_of(h);
        if (s == nullptr || !s->down) return;
        kind = s->press;
        pos = s->pos;
        s->down = false;
        s->press = PRESS_NONE;
    }
    KillTimer(h, kRepeatTimer);
    if (GetCapture() == h) ReleaseCapture();
    if (kind == PRESS_THUMB) notify(h, TB_THUMBPOSITION, pos);
    notify(h, TB_ENDTRACK, 0);
}

// The range changed: the position (and a page size that follows the range)
// with it.
bool paging(HWND h) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    TrackState* s = state_of(h);
    return s != nullptr && (s->press == PRESS_PAGE_UP || s->press == PRESS_PAGE_DOWN);
}

// The background in the parent's WM_CTLCOLORSTATIC brush, the sunken
// channel, the ticks, the raised thumb (shadowed while pressed), and the
// focus frame round the client while focused.
void paint(HWND h) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    HBRUSH brush;
    PrepareColours(h, dc, WM_CTLCOLORSTATIC, COLOR_WINDOWTEXT, COLOR_3DFACE, &brush);
    DWORD style = 0;
    bool pressed = false;
    RECT client{};
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        TrackState* s = state_of(h);
        Window* w = Find(h);
        if (s != nullptr && w != nullptr) {
            s->brush = brush;
            style = w->style;
            pressed = s->down && s->press == PRESS_THUMB;
            client = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
        }
    }
    const Layout l = layout_of(h);
    FillRect(dc, &client, brush);
    // The channel reaches a little beyond the thumb centre's travel.
    RECT channel = l.channel;
    (l.vertical ? channel.top : channel.left) -= 2;
    (l.vertical ? channel.bottom : channel.right) += 2;
    const RECT inside = SunkenFrame(dc, channel);
    FillSys(dc, inside, COLOR_WINDOW);
    const int tickColour = (style & WS_DISABLED) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT;
    for (int at : l.ticks) {
        const int length = 3;
        if (l.ticksBefore) {
            const int c = l.tickBefore;
            FillSys(dc, l.vertical ? RECT{c, at, c + length, at + 1} : RECT{at, c, at + 1, c + length}, tickColour);
        }
        if (l.ticksAfter) {
            const int c = l.tickAfter;
            FillSys(dc, l.vertical ? RECT{c, at, c + length, at + 1} : RECT{at, c, at + 1, c + length}, tickColour);
        }
    }
    if ((style & TBS_NOTHUMB) == 0 && l.thumb.right > l.thumb.left && l.thumb.bottom > l.thumb.top) {
        const RECT face = RaisedFace(dc, l.thumb, false);
        FillSys(dc, face, pressed || (style & WS_DISABLED) ? COLOR_3DLIGHT : COLOR_3DFACE);
    }
    if (GetFocus() == h) DrawFocusRect(dc, &client);
    EndPaint(h, &ps);
}

void set_range(HWND h, long long min, long long max, bool redraw) {
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        TrackState* s = state_of(h);
        if (s == nullptr) return;
        s->min = static_cast<LONG>(min);
        s->max = static_cast<LONG>(max);
        if (s->max < s->min) std::swap(s->min, s->max);
        s->pos = clamp_pos(*s, s->pos);
    }
    if (redraw) InvalidateRect(h, nullptr, TRUE);
}

}  // namespace

LRESULT TrackbarProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCREATE: {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        state_of(h);
        return TRUE;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case TBM_GETPOS:
    case TBM_GETRANGEMIN:
    case TBM_GETRANGEMAX:
    case TBM_GETPAGESIZE:
    case TBM_GETLINESIZE: {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        TrackState* s = state_of(h);
        if (s == nullptr) return 0;
        switch (msg) {
        case TBM_GETPOS: return s->pos;
        case TBM_GETRANGEMIN: return s->min;
        case TBM_GETRANGEMAX: return s->max;
        case TBM_GETPAGESIZE: return page_of(*s);
        default: return s->line;
        }
    }
    case TBM_SETPOS:
        // wParam TRUE redraws; the position goes into the range, unnotified.
        move_to(h, static_cast<LONG>(lParam));
        return 0;
    case TBM_SETRANGE:
        set_range(h, static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam)), wParam != 0);
        return 0;
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX: {
        long long min, max;
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            TrackState* s = state_of(h);
            if (s == nullptr) return 0;
            min = msg == TBM_SETRANGEMIN ? static_cast<LONG>(lParam) : s->min;
            max = msg == TBM_SETRANGEMAX ? static_cast<LONG>(lParam) : s->max;
        }
        set_range(h, min, max, wParam != 0);
        return 0;
    }
    case TBM_SETTICFREQ: {
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            TrackState* s = state_of(h);
            if (s == nullptr) return 0;
            s->freq = static_cast<LONG>(wParam);
        }
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    case TBM_GETNUMTICS:
        return static_cast<LRESULT>(layout_of(h).tickCount);
    case TBM_SETPAGESIZE:
    case TBM_SETLINESIZE: {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        TrackState* s = state_of(h);
        if (s == nullptr) return 0;
        LONG& field = msg == TBM_SETPAGESIZE ? s->page : s->line;
        const LONG old = msg == TBM_SETPAGESIZE ? page_of(*s) : s->line;
        field = static_cast<LONG>(lParam);
        return old;
    }
    case TBM_GETTHUMBRECT:
    case TBM_GETCHANNELRECT: {
        if (lParam == 0) return 0;
        const Layout l = layout_of(h);
        *reinterpret_cast<RECT*>(lParam) = msg == TBM_GETTHUMBRECT ? l.thumb : l.channel;
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        press(h, PointOf(lParam));
        return 0;
    case WM_MOUSEMOVE:
        drag(h, PointOf(lParam));
        return 0;
    case WM_LBUTTONUP:
        drag(h, PointOf(lParam));
        release(h);
        return 0;
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lParam) != h) release(h);
        return 0;
    case WM_TIMER:
        // The button is still down: another page while the pointer is
        // beyond the thumb.
        if (wParam == kRepeatTimer && paging(h)) {
            page_step(h);
            SetTimer(h, kRepeatTimer, kRepeatDelay, nullptr);
        }
        return 0;
    case WM_KEYDOWN: {
        int code;
        long long pos;
        if (!key_step(h, wParam, &code, &pos)) return 0;
        move_to(h, pos);
        notify(h, code, 0);
        return 0;
    }
    case WM_KEYUP:
        if (is_step_key(wParam)) notify(h, TB_ENDTRACK, 0);
        return 0;
    case WM_ENABLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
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
