// The STATIC class: text, SS_BITMAP and SS_ICON pictures, owner-drawn
// statics. Without SS_NOTIFY a static is transparent to the mouse
// (HTTRANSPARENT: the window beneath takes the click); with it a press
// sends STN_CLICKED and a double click STN_DBLCLK.
//
// A picture static made with a text loads the picture the text names
// ("#7001" for id 7001, else a name) from the window's module. State in
// Window::control (StaticState) under platuser::Lock().

#include "plat_user_internal.h"

namespace platuser {
namespace {

struct StaticState : ControlState {
    HANDLE image = nullptr;  // SS_BITMAP: an HBITMAP, SS_ICON: an HICON
};

DWORD type_of(DWORD style) { return style & SS_TYPEMASK; }

// Loads the picture a picture static's creation text names.
void load_picture(HWND h) {
    DWORD style;
    HINSTANCE instance;
    std::u16string text;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        Window* w = Find(h);
        if (w == nullptr) return;
        style = w->style;
        instance = w->instance;
        text = w->text;
    }
    const DWORD type = type_of(style);
    if ((type != SS_BITMAP && type != SS_ICON) || text.empty()) return;
    const WCHAR* name = text.c_str();
    if (text[0] == u'#' && text.size() > 1) {
        unsigned id = 0;
        for (size_t i = 1; i < text.size(); ++i) {
            if (text[i] < u'0' || text[i] > u'9' || id > 0xFFFF) return;
            id = id * 10 + static_cast<unsigned>(text[i] - u'0');
        }
        if (id > 0xFFFF) return;
        name = MAKEINTRESOURCEW(id);
    }
    HANDLE image = type == SS_BITMAP ? static_cast<HANDLE>(LoadBitmapW(instance, name))
                                     : static_cast<HANDLE>(LoadIconW(instance, name));
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (StaticState* s = ControlOf<StaticState>(h)) s->image = image;
}

DWORD style_of(HWND h) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(h);
    return w != nullptr ? w->style : 0;
}

// STM_SETIMAGE and STM_SETICON: the type must fit the style; answers the
// picture it had.
LRESULT set_image(HWND h, UINT type, HANDLE image, bool set) {
    const DWORD style = type_of(style_of(h));
    const bool fits = (type == IMAGE_BITMAP && style == SS_BITMAP) ||
                      ((type == IMAGE_ICON || type == IMAGE_CURSOR) && style == SS_ICON);
    if (!fits) return 0;
    HANDLE old;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        StaticState* s = ControlOf<StaticState>(h);
        if (s == nullptr) return 0;
        old = s->image;
        if (set) s->image = image;
    }
    if (set) InvalidateRect(h, nullptr, TRUE);
    return reinterpret_cast<LRESULT>(old);
}

void paint(HWND h) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    const DWORD style = style_of(h);
    if (type_of(style) == SS_OWNERDRAW) {
        RECT client{};
        GetClientRect(h, &client);
        DrawItem(h, ODT_STATIC, 0, ODA_DRAWENTIRE, (style & WS_DISABLED) ? ODS_DISABLED : 0, dc, client, 0);
    } else {
        ControlColor(h, WM_CTLCOLORSTATIC, dc);
    }
    EndPaint(h, &ps);
}

}  // namespace

LRESULT StaticProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCREATE: {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ControlOf<StaticState>(h);
        return TRUE;
    }
    case WM_CREATE:
        load_picture(h);
        return 0;
    case WM_NCHITTEST:
        return (style_of(h) & SS_NOTIFY) != 0 ? HTCLIENT : HTTRANSPARENT;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (style_of(h) & SS_NOTIFY) NotifyParent(h, msg == WM_LBUTTONDOWN ? STN_CLICKED : STN_DBLCLK);
        return 0;
    case STM_SETIMAGE:
        return set_image(h, static_cast<UINT>(wParam), reinterpret_cast<HANDLE>(lParam), true);
    case STM_GETIMAGE:
        return set_image(h, static_cast<UINT>(wParam), nullptr, false);
    case STM_SETICON:
        return set_image(h, IMAGE_ICON, reinterpret_cast<HANDLE>(wParam), true);
    case STM_GETICON:
        return set_image(h, IMAGE_ICON, nullptr, false);
    case WM_SETTEXT: {
        const LRESULT r = DefWindowProcW(h, msg, wParam, lParam);
        InvalidateRect(h, nullptr, TRUE);
        return r;
    }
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
