// The STATIC class: text, SS_BITMAP and SS_ICON pictures, owner-drawn
// statics. Without SS_NOTIFY a static is transparent to the mouse
// (HTTRANSPARENT: the window beneath takes the click); with it a press
// sends STN_CLICKED and a double click STN_DBLCLK.
//
// A picture static made with a text loads the picture the text names
// ("#7001" for id 7001, else a name) from the window's module.
//
// Painting: WM_CTLCOLORSTATIC to the parent, whose brush fills the control
// and whose text colour writes the text (SS_LEFT, SS_CENTER and SS_RIGHT
// word-broken, SS_LEFTNOWORDWRAP and SS_SIMPLE not); SS_BITMAP draws its
// bitmap and SS_ICON its icon at the top left (centred with
// SS_CENTERIMAGE); SS_SUNKEN adds a thin sunken edge; the SS_ETCHED* lines
// and frame draw without asking for colours. State in Window::control
// (StaticState) under platuser::Lock().

#include "plat_user_internal.h"
#include "wingdi.h"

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

// The picture's size: a bitmap's from GetObjectW, an icon's the system
// icon size, 32 x 32.
SIZE picture_size(HANDLE image, DWORD type) {
    if (type == SS_BITMAP) {
        BITMAP bm{};
        if (GetObjectW(image, sizeof bm, &bm) == sizeof bm) return SIZE{bm.bmWidth, bm.bmHeight};
        return SIZE{0, 0};
    }
    return SIZE{32, 32};
}

void paint_picture(HDC dc, const RECT& client, DWORD style, HANDLE image) {
    if (image == nullptr) return;
    const DWORD type = type_of(style);
    const SIZE size = picture_size(image, type);
    int x = client.left, y = client.top;
    if (style & SS_CENTERIMAGE) {
        x += (client.right - client.left - size.cx) / 2;
        y += (client.bottom - client.top - size.cy) / 2;
    }
    if (type == SS_ICON) {
        DrawIcon(dc, x, y, static_cast<HICON>(image));
        return;
    }
    HDC memory = CreateCompatibleDC(dc);
    if (memory == nullptr) return;
    HGDIOBJ old = SelectObject(memory, image);
    if (old != nullptr) {
        BitBlt(dc, x, y, size.cx, size.cy, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
    }
    DeleteDC(memory);
}

// The text's DrawTextW format for the style.
UINT text_format(DWORD style) {
    UINT format = DT_EXPANDTABS;
    switch (type_of(style)) {
    case SS_CENTER: format |= DT_CENTER | DT_WORDBREAK; break;
    case SS_RIGHT: format |= DT_RIGHT | DT_WORDBREAK; break;
    case SS_SIMPLE: format = DT_LEFT | DT_SINGLELINE; break;
    case SS_LEFTNOWORDWRAP: break;
    default: format |= DT_LEFT | DT_WORDBREAK; break;
    }
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    if (style & SS_CENTERIMAGE) format |= DT_VCENTER | DT_SINGLELINE;
    return format;
}

void paint(HWND h) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    DWORD style = 0;
    std::u16string text;
    HANDLE image = nullptr;
    RECT client{};
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        Window* w = Find(h);
        StaticState* s = ControlOf<StaticState>(h);
        if (w != nullptr && s != nullptr) {
            style = w->style;
            text = w->text;
            image = s->image;
            client = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
        }
    }
    const DWORD type = type_of(style);
    if (type == SS_OWNERDRAW) {
        DrawItem(h, ODT_STATIC, 0, ODA_DRAWENTIRE, (style & WS_DISABLED) ? ODS_DISABLED : 0, dc, client, 0);
    } else if (type == SS_ETCHEDHORZ || type == SS_ETCHEDVERT || type == SS_ETCHEDFRAME) {
        // Etched lines draw on what is there; no colour is asked for.
        if (type == SS_ETCHEDFRAME) {
            EtchedFrame(dc, client);
        } else if (type == SS_ETCHEDHORZ) {
            FillSys(dc, RECT{client.left, client.top, client.right, client.top + 1}, COLOR_3DSHADOW);
            FillSys(dc, RECT{client.left, client.top + 1, client.right, client.top + 2}, COLOR_3DHILIGHT);
        } else {
            FillSys(dc, RECT{client.left, client.top, client.left + 1, client.bottom}, COLOR_3DSHADOW);
            FillSys(dc, RECT{client.left + 1, client.top, client.left + 2, client.bottom}, COLOR_3DHILIGHT);
        }
    } else {
        HBRUSH brush;
        const COLORREF colour = PrepareColours(h, dc, WM_CTLCOLORSTATIC, COLOR_WINDOWTEXT, COLOR_3DFACE, &brush);
        FillRect(dc, &client, brush);
        RECT inside = client;
        if (style & SS_SUNKEN) inside = ThinSunkenFrame(dc, client);
        if (type == SS_BITMAP || type == SS_ICON) {
            paint_picture(dc, inside, style, image);
        } else {
            HGDIOBJ old = SelectControlFont(h, dc);
            DrawLabel(dc, text, inside, text_format(style),
                      (style & WS_DISABLED) ? GetSysColor(COLOR_GRAYTEXT) : colour);
            if (old != nullptr) SelectObject(dc, old);
        }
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
