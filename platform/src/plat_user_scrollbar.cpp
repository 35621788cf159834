// The SCROLLBAR class (SBS_HORZ and SBS_VERT controls) and the scroll-bar
// calls on them (SB_CTL): range, page, position, arrows, and the user's
// scrolling.
//
// A press on an arrow or on the page area beside the thumb runs a
// tracking loop, as Windows does, and returns when the button is released:
// the scroll code goes to the parent at once (WM_VSCROLL or WM_HSCROLL,
// lParam the bar), then again each time the repeat timer of the virtual
// clock fires (first after kFirstDelay, then every kRepeatDelay) while the
// pointer stays on that part, until WM_LBUTTONUP or the loss of the
// capture; then SB_ENDSCROLL. Dragging the thumb sends SB_THUMBTRACK with
// each new position and SB_THUMBPOSITION on release. The bar never moves
// itself: the parent sets the position it wants.
//
// The loop dispatches every other message and, when the queue is empty,
// moves the clock to the next timer or queued input. With no queued input
// left nothing can release the button: the wait is recorded
// (PlatUserGetLastInputWait) and the press ends as released.
//
// State in Window::control (ScrollState) under platuser::Lock().

#include <algorithm>

#include "errhandlingapi.h"
#include "plat_user_internal.h"
#include "winerror.h"
#include "wingdi.h"

namespace platuser {
namespace {

constexpr UINT kFirstDelay = 200;   // ms from the press to the first repeat
constexpr UINT kRepeatDelay = 50;   // ms between repeats
constexpr UINT_PTR kRepeatTimer = 0xFFFE;
constexpr int kMinThumb = 8;

enum Part { PART_NONE, PART_ARROW_UP, PART_PAGE_UP, PART_THUMB, PART_PAGE_DOWN, PART_ARROW_DOWN };

struct ScrollState : ControlState {
    int min = 0, max = 0;  // a control's range is empty until set
    UINT page = 0;
    int pos = 0;
    int trackPos = 0;
    UINT arrows = ESB_ENABLE_BOTH;  // ESB_DISABLE_* bits
    bool tracking = false;
    Part part = PART_NONE;
    int grab = 0;       // where the thumb was taken, from its start
    POINT last{};       // the pointer during tracking
    HBRUSH brush = nullptr;
};

int max_pos(const ScrollState& s) {
    const int span = s.max - std::max(static_cast<int>(s.page) - 1, 0);
    return std::max(span, s.min);
}

void clamp_pos(ScrollState& s) { s.pos = std::clamp(s.pos, s.min, max_pos(s)); }

// The bar along its axis: length, arrow size, thumb start and size
// (thumb size 0 when the range does not scroll).
struct Geometry {
    bool vertical = false;
    int length = 0, arrow = 0, thumbStart = 0, thumbSize = 0;
};

Geometry geometry_of(const Window& w, const ScrollState& s) {
    Geometry g;
    g.vertical = (w.style & SBS_VERT) != 0;
    const int width = w.rect.right - w.rect.left, height = w.rect.bottom - w.rect.top;
    g.length = g.vertical ? height : width;
    const int thickness = g.vertical ? width : height;
    g.arrow = std::max(0, std::min(thickness, g.length / 2));
    const int track = g.length - 2 * g.arrow;
    const int span = max_pos(s) - s.min;
    if (track <= 0 || span <= 0 || (s.arrows & ESB_DISABLE_BOTH) == ESB_DISABLE_BOTH) return g;
    const long long range = static_cast<long long>(s.max) - s.min + 1;
    int size = s.page != 0 ? static_cast<int>(track * static_cast<long long>(s.page) / range) : g.arrow;
    size = std::min(std::max(size, kMinThumb), track);
    g.thumbSize = size;
    g.thumbStart = g.arrow + static_cast<int>((track - size) * static_cast<long long>(s.pos - s.min) / span);
    return g;
}

Part part_at(const Geometry& g, const ScrollState& s, POINT p) {
    const int a = g.vertical ? p.y : p.x;
    if (a < 0 || a >= g.length) return PART_NONE;
    if (a < g.arrow) return (s.arrows & ESB_DISABLE_LTUP) ? PART_NONE : PART_ARROW_UP;
    if (a >= g.length - g.arrow) return (s.arrows & ESB_DISABLE_RTDN) ? PART_NONE : PART_ARROW_DOWN;
    if (g.thumbSize == 0) return PART_NONE;
    if (a < g.thumbStart) return PART_PAGE_UP;
    if (a >= g.thumbStart + g.thumbSize) return PART_PAGE_DOWN;
    return PART_THUMB;
}

int code_of(Part part) {
    switch (part) {
    case PART_ARROW_UP: return SB_LINEUP;
    case PART_PAGE_UP: return SB_PAGEUP;
    case PART_PAGE_DOWN: return SB_PAGEDOWN;
    case PART_ARROW_DOWN: return SB_LINEDOWN;
    default: return -1;
    }
}

// WM_VSCROLL or WM_HSCROLL to the parent.
void scroll(HWND h, int code, int pos) {
    HWND parent;
    bool vertical;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        Window* w = Find(h);
        if (w == nullptr || w->parent == nullptr) return;
        parent = w->parent;
        vertical = (w->style & SBS_VERT) != 0;
    }
    Send(parent, vertical ? WM_VSCROLL : WM_HSCROLL,
         MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(static_cast<short>(pos))), reinterpret_cast<LPARAM>(h));
}

// Ends the tracking: timer and capture go, the thumb's last position and
// SB_ENDSCROLL follow.
void end_tracking(HWND h) {
    Part part;
    int trackPos;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ScrollState* s = ControlOf<ScrollState>(h);
        if (s == nullptr || !s->tracking) return;
        s->tracking = false;
        part = s->part;
        trackPos = s->trackPos;
        s->part = PART_NONE;
    }
    KillTimer(h, kRepeatTimer);
    if (GetCapture() == h) ReleaseCapture();
    if (part == PART_THUMB) scroll(h, SB_THUMBPOSITION, trackPos);
    scroll(h, SB_ENDSCROLL, 0);
}

bool tracking(HWND h) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    ScrollState* s = ControlOf<ScrollState>(h);
    return s != nullptr && s->tracking;
}

void press(HWND h, LPARAM lParam) {
    Part part;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        Window* w = Find(h);
        ScrollState* s = ControlOf<ScrollState>(h);
        if (w == nullptr || s == nullptr || s->tracking) return;
        const Geometry g = geometry_of(*w, *s);
        const POINT p = PointOf(lParam);
        part = part_at(g, *s, p);
        if (part == PART_NONE) return;
        s->tracking = true;
        s->part = part;
        s->last = p;
        s->trackPos = s->pos;
        s->grab = (g.vertical ? p.y : p.x) - g.thumbStart;
    }
    if ((GetWindowLongPtrW(h, GWL_STYLE) & WS_TABSTOP) != 0) SetFocus(h);
    SetCapture(h);
    if (part != PART_THUMB) {
        scroll(h, code_of(part), 0);
        SetTimer(h, kRepeatTimer, kFirstDelay, nullptr);
    }
    while (tracking(h)) {
        MSG m;
        if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(m.wParam));
                end_tracking(h);
                break;
            }
            DispatchMessageW(&m);
            if (tracking(h) && GetCapture() != h) end_tracking(h);
            continue;
        }
        if (!HasDelayedInput()) {
            RecordInputWait(u"scroll bar tracking waits for input");
            end_tracking(h);
            break;
        }
        FireNextTimer();
    }
}

// A repeat of the tracked part, while the pointer stays on it (a page part
// ends where the thumb reaches the pointer).
void repeat(HWND h) {
    Part part;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        Window* w = Find(h);
        ScrollState* s = ControlOf<ScrollState>(h);
        if (w == nullptr || s == nullptr || !s->tracking || s->part == PART_THUMB) return;
        part = s->part;
        if (part_at(geometry_of(*w, *s), *s, s->last) != part) part = PART_NONE;
    }
    SetTimer(h, kRepeatTimer, kRepeatDelay, nullptr);
    if (part != PART_NONE) scroll(h, code_of(part), 0);
}

// The thumb follows the pointer: SB_THUMBTRACK with each new position.
void drag(HWND h, POINT p) {
    int newPos = 0;
    bool moved = false;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        Window* w = Find(h);
        ScrollState* s = ControlOf<ScrollState>(h);
        if (w == nullptr || s == nullptr || !s->tracking) return;
        s->last = p;
        if (s->part != PART_THUMB) return;
        const Geometry g = geometry_of(*w, *s);
        const int track = g.length - 2 * g.arrow - g.thumbSize;
        const int at = (g.vertical ? p.y : p.x) - s->grab - g.arrow;
        const int span = max_pos(*s) - s->min;
        if (track <= 0) return;
        newPos = s->min + static_cast<int>((static_cast<long long>(std::clamp(at, 0, track)) * span + track / 2) / track);
        moved = newPos != s->trackPos;
        s->trackPos = newPos;
    }
    if (moved) scroll(h, SB_THUMBTRACK, newPos);
}

// Arrows (raised buttons, pressed while held, their triangles grey when
// disabled), the track in the parent's WM_CTLCOLORSCROLLBAR brush
// (COLOR_SCROLLBAR without one) and the raised thumb.
void paint(HWND h) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    HBRUSH brush;
    PrepareColours(h, dc, WM_CTLCOLORSCROLLBAR, COLOR_WINDOWTEXT, COLOR_SCROLLBAR, &brush);
    Geometry g;
    UINT arrows = 0;
    Part held = PART_NONE;
    int thickness = 0;
    bool disabled = false;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ScrollState* s = ControlOf<ScrollState>(h);
        Window* w = Find(h);
        if (s != nullptr && w != nullptr) {
            s->brush = brush;
            g = geometry_of(*w, *s);
            arrows = s->arrows;
            held = s->tracking ? s->part : PART_NONE;
            thickness = g.vertical ? w->rect.right - w->rect.left : w->rect.bottom - w->rect.top;
            disabled = (w->style & WS_DISABLED) != 0;
        }
    }
    // A span along the bar as a rectangle of the client.
    auto span = [&](int from, int to) {
        return g.vertical ? RECT{0, from, thickness, to} : RECT{from, 0, to, thickness};
    };
    const struct {
        Part part;
        RECT r;
        int direction;
        bool off;
    } buttons[] = {
        {PART_ARROW_UP, span(0, g.arrow), g.vertical ? ARROW_UP : ARROW_LEFT,
         disabled || (arrows & ESB_DISABLE_LTUP) != 0},
        {PART_ARROW_DOWN, span(g.length - g.arrow, g.length), g.vertical ? ARROW_DOWN : ARROW_RIGHT,
         disabled || (arrows & ESB_DISABLE_RTDN) != 0},
    };
    for (const auto& b : buttons) {
        if (b.r.right <= b.r.left || b.r.bottom <= b.r.top) continue;
        RECT face = held == b.part ? PushedFace(dc, b.r) : RaisedFace(dc, b.r);
        if (held == b.part) OffsetRect(&face, 1, 1);
        Arrow(dc, face, b.direction, b.off ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    }
    const RECT track = span(g.arrow, g.length - g.arrow);
    if (track.right > track.left && track.bottom > track.top) FillRect(dc, &track, brush);
    if (g.thumbSize > 0 && !disabled) RaisedFace(dc, span(g.thumbStart, g.thumbStart + g.thumbSize));
    EndPaint(h, &ps);
}

// SBM_SETSCROLLINFO: answers the position.
LRESULT set_info(HWND h, const SCROLLINFO* si, bool redraw) {
    if (si == nullptr || (si->cbSize != sizeof(SCROLLINFO) && si->cbSize != sizeof(SCROLLINFO) - sizeof(int)))
        return 0;
    UINT arrows = 0;
    bool setArrows = false;
    int pos;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ScrollState* s = ControlOf<ScrollState>(h);
        if (s == nullptr) return 0;
        if ((si->fMask & SIF_RANGE) && si->nMin <= si->nMax) {
            s->min = si->nMin;
            s->max = si->nMax;
        }
        if (si->fMask & SIF_PAGE) {
            const long long range = static_cast<long long>(s->max) - s->min + 1;
            s->page = static_cast<UINT>(std::min<long long>(si->nPage, range));
        }
        if (si->fMask & SIF_POS) s->pos = si->nPos;
        clamp_pos(*s);
        if (si->fMask & SIF_DISABLENOSCROLL) {
            setArrows = true;
            arrows = max_pos(*s) > s->min ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH;
        }
        pos = s->pos;
    }
    if (setArrows) SendMessageW(h, SBM_ENABLE_ARROWS, arrows, 0);
    if (redraw) InvalidateRect(h, nullptr, TRUE);
    return pos;
}

LRESULT get_info(HWND h, SCROLLINFO* si) {
    if (si == nullptr || (si->cbSize != sizeof(SCROLLINFO) && si->cbSize != sizeof(SCROLLINFO) - sizeof(int)) ||
        (si->fMask & SIF_ALL) == 0)
        return FALSE;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    ScrollState* s = ControlOf<ScrollState>(h);
    if (s == nullptr) return FALSE;
    if (si->fMask & SIF_RANGE) {
        si->nMin = s->min;
        si->nMax = s->max;
    }
    if (si->fMask & SIF_PAGE) si->nPage = s->page;
    if (si->fMask & SIF_POS) si->nPos = s->pos;
    if ((si->fMask & SIF_TRACKPOS) && si->cbSize == sizeof(SCROLLINFO)) si->nTrackPos = s->tracking ? s->trackPos : s->pos;
    return TRUE;
}

// The SCROLLBAR control a scroll call names: SB_CTL on a live SCROLLBAR.
bool bar_control(HWND h, int nBar) {
    if (nBar != SB_CTL) {
        SetLastError(nBar == SB_HORZ || nBar == SB_VERT || nBar == SB_BOTH ? ERROR_NOT_SUPPORTED
                                                                           : ERROR_INVALID_PARAMETER);
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(h);
    if (w == nullptr || w->classProc != ScrollBarProc) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

}  // namespace

LRESULT ScrollBarProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCREATE: {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ControlOf<ScrollState>(h);
        return TRUE;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case SBM_SETPOS: {
        int old;
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            ScrollState* s = ControlOf<ScrollState>(h);
            if (s == nullptr) return 0;
            old = s->pos;
            s->pos = static_cast<int>(static_cast<INT_PTR>(wParam));
            clamp_pos(*s);
        }
        if (lParam != 0) InvalidateRect(h, nullptr, TRUE);
        return old;
    }
    case SBM_GETPOS: {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ScrollState* s = ControlOf<ScrollState>(h);
        return s != nullptr ? s->pos : 0;
    }
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
        int old;
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            ScrollState* s = ControlOf<ScrollState>(h);
            if (s == nullptr) return 0;
            old = s->pos;
            s->min = static_cast<int>(static_cast<INT_PTR>(wParam));
            s->max = static_cast<int>(lParam);
            if (s->max < s->min) std::swap(s->min, s->max);
            const long long range = static_cast<long long>(s->max) - s->min + 1;
            if (s->page > range) s->page = static_cast<UINT>(range);
            clamp_pos(*s);
        }
        if (msg == SBM_SETRANGEREDRAW) InvalidateRect(h, nullptr, TRUE);
        return old;
    }
    case SBM_GETRANGE: {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ScrollState* s = ControlOf<ScrollState>(h);
        if (s == nullptr) return 0;
        if (wParam != 0) *reinterpret_cast<int*>(wParam) = s->min;
        if (lParam != 0) *reinterpret_cast<int*>(lParam) = s->max;
        return 0;
    }
    case SBM_SETSCROLLINFO:
        return set_info(h, reinterpret_cast<const SCROLLINFO*>(lParam), wParam != 0);
    case SBM_GETSCROLLINFO:
        return get_info(h, reinterpret_cast<SCROLLINFO*>(lParam));
    case SBM_ENABLE_ARROWS: {
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            ScrollState* s = ControlOf<ScrollState>(h);
            const UINT arrows = static_cast<UINT>(wParam) & ESB_DISABLE_BOTH;
            if (s == nullptr || s->arrows == arrows) return FALSE;
            s->arrows = arrows;
        }
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        press(h, lParam);
        return 0;
    case WM_MOUSEMOVE:
        drag(h, PointOf(lParam));
        return 0;
    case WM_LBUTTONUP:
        drag(h, PointOf(lParam));
        end_tracking(h);
        return 0;
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lParam) != h) end_tracking(h);
        return 0;
    case WM_TIMER:
        if (wParam == kRepeatTimer) repeat(h);
        return 0;
    case WM_KEYDOWN: {
        int code;
        switch (wParam) {
        case VK_UP: case VK_LEFT: code = SB_LINEUP; break;
        case VK_DOWN: case VK_RIGHT: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: return 0;
        }
        scroll(h, code, 0);
        return 0;
    }
    case WM_KEYUP:
        switch (wParam) {
        case VK_UP: case VK_LEFT: case VK_DOWN: case VK_RIGHT: case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END:
            scroll(h, SB_ENDSCROLL, 0);
            break;
        default:
            break;
        }
        return 0;
    case WM_ENABLE:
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

using namespace platuser;

extern "C" int SetScrollInfo(HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL redraw) {
    if (!bar_control(hwnd, nBar)) return 0;
    return static_cast<int>(SendMessageW(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(lpsi)));
}

extern "C" BOOL GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO lpsi) {
    if (!bar_control(hwnd, nBar)) return FALSE;
    return static_cast<BOOL>(SendMessageW(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(lpsi)));
}

extern "C" int SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw) {
    if (!bar_control(hWnd, nBar)) return 0;
    return static_cast<int>(SendMessageW(hWnd, SBM_SETPOS, static_cast<WPARAM>(static_cast<INT_PTR>(nPos)), bRedraw));
}

extern "C" int GetScrollPos(HWND hWnd, int nBar) {
    if (!bar_control(hWnd, nBar)) return 0;
    return static_cast<int>(SendMessageW(hWnd, SBM_GETPOS, 0, 0));
}

extern "C" BOOL SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw) {
    if (!bar_control(hWnd, nBar)) return FALSE;
    SendMessageW(hWnd, bRedraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, static_cast<WPARAM>(static_cast<INT_PTR>(nMinPos)),
                 nMaxPos);
    return TRUE;
}

extern "C" BOOL GetScrollRange(HWND hWnd, int nBar, int* lpMinPos, int* lpMaxPos) {
    if (lpMinPos == nullptr || lpMaxPos == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!bar_control(hWnd, nBar)) return FALSE;
    SendMessageW(hWnd, SBM_GETRANGE, reinterpret_cast<WPARAM>(lpMinPos), reinterpret_cast<LPARAM>(lpMaxPos));
    return TRUE;
}

extern "C" BOOL EnableScrollBar(HWND hWnd, UINT wSBflags, UINT wArrows) {
    if (!bar_control(hWnd, static_cast<int>(wSBflags))) return FALSE;
    // Both arrows on or off: the control window follows.
    if (wArrows == ESB_DISABLE_BOTH || wArrows == ESB_ENABLE_BOTH) EnableWindow(hWnd, wArrows == ESB_ENABLE_BOTH);
    return static_cast<BOOL>(SendMessageW(hWnd, SBM_ENABLE_ARROWS, wArrows, 0));
}
