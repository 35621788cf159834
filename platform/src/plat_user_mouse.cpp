// Mouse routing of the window system: the hit test down the window tree,
// WM_SETCURSOR, the capture, the pointer position, and the taskbar window
// of the one 1920x1080 screen.
//
// A mouse event comes from the test (PlatUserMouseEvent), never from real
// input. It is routed when it comes in and posted to the window it found,
// so a loop that peeks for the button's release finds it in the queue.

#include "plat_user_internal.h"

namespace platuser {
namespace {

POINT g_pointer{};  // the last event's screen point
std::once_flag g_hookOnce;

void hook() {
    std::call_once(g_hookOnce, [] { OnReset([] { g_pointer = POINT{}; }); });
}

bool contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

LPARAM point_param(POINT p) { return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y))); }

// A window the hit test found and its WM_NCHITTEST answer.
struct Hit {
    HWND window = nullptr;
    LRESULT code = HTNOWHERE;
};

bool visible_enabled_at(HWND h, POINT p) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(h);
    return w != nullptr && (w->style & WS_VISIBLE) != 0 && (w->style & WS_DISABLED) == 0 && contains(w->rect, p);
}

// The deepest window at p under h (h included) that does not answer
// HTTRANSPARENT, children in z-order (top first) before h; false when
// every one there is transparent.
bool hit_test(HWND h, POINT p, Hit* out) {
    std::vector<HWND> children;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        Window* w = Find(h);
        if (w == nullptr) return false;
        children = w->children;
    }
    for (HWND c : children)
        if (visible_enabled_at(c, p) && hit_test(c, p, out)) return true;
    const LRESULT code = Send(h, WM_NCHITTEST, 0, point_param(p));
    if (code == HTTRANSPARENT) return false;
    out->window = h;
    out->code = code;
    return true;
}

// The hit at a screen point over the top-level windows, the latest made
// on top.
Hit hit_at(POINT p) {
    std::vector<HWND> tops;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        for (HWND h : TopLevelWindows()) tops.insert(tops.begin(), h);
    }
    Hit hit;
    for (HWND h : tops)
        if (visible_enabled_at(h, p) && hit_test(h, p, &hit)) break;
    return hit;
}

bool is_mouse_message(UINT m) { return m >= WM_MOUSEMOVE && m <= WM_MBUTTONUP; }

}  // namespace
}  // namespace platuser

using namespace platuser;

extern "C" HWND WindowFromPoint(POINT Point) { return hit_at(Point).window; }

extern "C" BOOL GetCursorPos(POINT* lpPoint) {
    if (lpPoint == nullptr) return FALSE;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    *lpPoint = g_pointer;
    return TRUE;
}

extern "C" HWND PlatUserMouseEvent(UINT message, int x, int y, WPARAM keys) {
    if (!is_mouse_message(message)) return nullptr;
    hook();
    const POINT screen{x, y};
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        g_pointer = screen;
    }
    HWND target = GetCapture();
    if (target == nullptr) {
        const Hit hit = hit_at(screen);
        if (hit.window == nullptr) return nullptr;
        Send(hit.window, WM_SETCURSOR, reinterpret_cast<WPARAM>(hit.window),
             MAKELONG(static_cast<WORD>(hit.code), static_cast<WORD>(message)));
        if (hit.code != HTCLIENT) return nullptr;
        target = hit.window;
    }
    POINT client = screen;
    if (!ScreenToClient(target, &client)) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (Find(target) == nullptr) return nullptr;  // gone while the cursor was set
    PostPositioned(target, message, keys, point_param(client), screen);
    return target;
}

extern "C" void PlatUserQueueMouseEvent(UINT message, int x, int y, WPARAM keys, DWORD delayMs) {
    if (!is_mouse_message(message)) return;
    QueueDelayedInput(delayMs, [message, x, y, keys] { PlatUserMouseEvent(message, x, y, keys); });
}

extern "C" HWND PlatUserShowTaskbar(BOOL show) {
    HWND bar = FindWindowW(u"Shell_TrayWnd", nullptr);
    if (!show) {
        if (bar != nullptr) DestroyWindow(bar);
        return nullptr;
    }
    if (bar != nullptr) return bar;
    return CreateWindowExW(0, u"Shell_TrayWnd", u"", WS_POPUP | WS_VISIBLE, 0, PLAT_SCREEN_HEIGHT - 40,
                           PLAT_SCREEN_WIDTH, 40, nullptr, nullptr, nullptr, nullptr);
}

extern "C" HWND PlatUserPlaceTaskbar(const RECT* rect) {
    if (rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top) return nullptr;
    HWND bar = PlatUserShowTaskbar(TRUE);
    if (bar == nullptr) return nullptr;
    SetWindowPos(bar, nullptr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                 SWP_NOZORDER | SWP_SHOWWINDOW);
    return bar;
}
