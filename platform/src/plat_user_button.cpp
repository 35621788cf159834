// The BUTTON class: push and default push buttons, owner-drawn buttons,
// check boxes (two and three states, plain and automatic), radio buttons
// (automatic ones with their WS_GROUP group) and group boxes.
//
// A click is a press and a release inside the button, with the capture
// held between them, or the space key pressed and released; it changes an
// automatic button's check state first and then sends BN_CLICKED to the
// parent.
//
// Painting, in the classic look: push buttons draw a raised face (sunken
// while pressed, a dark frame for the default one) from the system colours
// whatever WM_CTLCOLORBTN answers; check boxes, radio buttons and group
// boxes ask WM_CTLCOLORSTATIC, as statics do, and fill with the brush the
// parent gives, writing the label in the text colour it set. Disabled
// labels are COLOR_GRAYTEXT. State in Window::control (ButtonState) under
// platuser::Lock().

#include <algorithm>

#include "plat_user_internal.h"
#include "wingdi.h"

namespace platuser {
namespace {

struct ButtonState : ControlState {
    UINT check = BST_UNCHECKED;
    bool pushed = false;    // BST_PUSHED: highlighted while pressed
    bool focused = false;
    bool tracking = false;  // a mouse press holds the capture
    bool spaceDown = false;
    HANDLE image = nullptr;
    WPARAM imageType = IMAGE_BITMAP;
};

DWORD type_of(DWORD style) { return style & BS_TYPEMASK; }

bool is_check_type(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
           type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

DWORD style_of(HWND h) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(h);
    return w != nullptr ? w->style : 0;
}

void set_check(HWND h, UINT check) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (ButtonState* s = ControlOf<ButtonState>(h)) s->check = check;
}

// The sibling windows of h's group: from the nearest earlier sibling with
// WS_GROUP (or the first) up to the next one with WS_GROUP.
std::vector<HWND> group_of(HWND h) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(h);
    Window* p = w != nullptr ? Find(w->parent) : nullptr;
    if (p == nullptr) return {h};
    const std::vector<HWND>& all = p->children;
    size_t at = 0;
    while (at < all.size() && all[at] != h) ++at;
    size_t first = at;
    while (first > 0) {
        Window* c = Find(all[first]);
        if (c != nullptr && (c->style & WS_GROUP) != 0) break;
        --first;
    }
    std::vector<HWND> out;
    for (size_t i = first; i < all.size(); ++i) {
        Window* c = Find(all[i]);
        if (c == nullptr) continue;
        if (i > first && (c->style & WS_GROUP) != 0) break;
        out.push_back(all[i]);
    }
    return out;
}

bool is_button(HWND h) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(h);
    return w != nullptr && w->classProc == ButtonProc;
}

// What a click does: the automatic types change their state, then
// BN_CLICKED goes to the parent.
void click(HWND h) {
    const DWORD type = type_of(style_of(h));
    UINT check;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ButtonState* s = ControlOf<ButtonState>(h);
        if (s == nullptr) return;
        check = s->check;
    }
    if (type == BS_AUTOCHECKBOX) {
        set_check(h, check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
    } else if (type == BS_AUTO3STATE) {
        set_check(h, (check + 1) % 3);
    } else if (type == BS_AUTORADIOBUTTON) {
        for (HWND other : group_of(h))
            if (other != h && is_button(other) && type_of(style_of(other)) == BS_AUTORADIOBUTTON &&
                SendMessageW(other, BM_GETCHECK, 0, 0) != BST_UNCHECKED)
                SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
        set_check(h, BST_CHECKED);
    }
    InvalidateRect(h, nullptr, TRUE);
    NotifyParent(h, BN_CLICKED);
}

LRESULT dialog_code(DWORD style) {
    switch (type_of(style)) {
    case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX: return DLGC_STATIC;
    default: return DLGC_BUTTON;
    }
}

// The box of a check box or the circle of a radio button: 13 pixels, at
// the left (BS_LEFTTEXT: the right), centred in the height.
constexpr int kBox = 13;
constexpr int kLabelGap = 4;

void paint_push(HDC dc, const RECT& client, DWORD style, UINT state, const std::u16string& text) {
    RECT r = client;
    // The default push button's dark frame; pressed, the face sinks and the
    // label moves one pixel down and right.
    if (type_of(style) == BS_DEFPUSHBUTTON) {
        FrameSys(dc, r, COLOR_WINDOWFRAME);
        r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
    RECT face = (state & ODS_SELECTED) ? PushedFace(dc, r) : RaisedFace(dc, r);
    RECT label = face;
    if (state & ODS_SELECTED) OffsetRect(&label, 1, 1);
    DrawLabel(dc, text, label, DT_CENTER | DT_VCENTER | DT_SINGLELINE,
              GetSysColor((state & ODS_DISABLED) ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    if ((state & (ODS_FOCUS | ODS_DISABLED)) == ODS_FOCUS) {
        RECT focus{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
        if (focus.right > focus.left && focus.bottom > focus.top) DrawFocusRect(dc, &focus);
    }
}

void paint_check(HDC dc, const RECT& client, DWORD style, UINT state, UINT check, COLORREF text,
                 const std::u16string& label) {
    const DWORD type = type_of(style);
    const bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
    const bool leftText = (style & BS_LEFTTEXT) != 0;
    const int top = client.top + (client.bottom - client.top - kBox) / 2;
    const int left = leftText ? client.right - kBox : client.left;
    const bool disabled = (state & ODS_DISABLED) != 0;
    // Pressed or disabled, the inside takes the face colour.
    const int inside = disabled || (state & ODS_SELECTED) ? COLOR_3DFACE : COLOR_WINDOW;
    const int mark = disabled || check == BST_INDETERMINATE ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT;
    if (radio) {
        // A 12-pixel circle: shadow ring, inside, and a dot when checked.
        const int cx2 = 2 * left + 12, cy2 = 2 * top + 12;
        Disc(dc, cx2, cy2, 12, COLOR_3DSHADOW);
        Disc(dc, cx2, cy2, 9, COLOR_3DDKSHADOW);
        Disc(dc, cx2, cy2, 7, inside);
        if (check == BST_CHECKED) Disc(dc, cx2, cy2, 3, mark);
    } else {
        const RECT box{left, top, left + kBox, top + kBox};
        const RECT in = SunkenFrame(dc, box);
        // Indeterminate: the mark grey on the face colour.
        FillSys(dc, in, check == BST_INDETERMINATE ? COLOR_3DFACE : inside);
        if (check != BST_UNCHECKED) CheckMark(dc, left + 3, top + 3, mark);
    }
    RECT area = leftText ? RECT{client.left, client.top, left - kLabelGap, client.bottom}
                         : RECT{left + kBox + kLabelGap, client.top, client.right, client.bottom};
    const UINT format = DT_VCENTER | DT_SINGLELINE | (leftText ? DT_RIGHT : DT_LEFT);
    DrawLabel(dc, label, area, format, disabled ? GetSysColor(COLOR_GRAYTEXT) : text);
    if ((state & (ODS_FOCUS | ODS_DISABLED)) == ODS_FOCUS && !label.empty()) {
        RECT focus = LabelExtent(dc, label, area, format);
        focus = RECT{focus.left - 1, focus.top - 1, focus.right + 1, focus.bottom + 1};
        IntersectRect(&focus, &focus, &client);
        DrawFocusRect(dc, &focus);
    }
}

void paint_group(HDC dc, const RECT& client, HBRUSH brush, UINT state, COLORREF text, const std::u16string& label) {
    // On Windows what lies under a group box shows through it; on its own
    // surface here, the parent's brush stands for that background (the
    // snapshot composes group boxes beneath their siblings). The etched
    // frame runs through the middle of the caption, which stands on the
    // background 8 pixels in, with a pixel of room each side.
    FillRect(dc, &client, brush);
    SIZE size{0, 0};
    if (!label.empty()) GetTextExtentPoint32W(dc, label.c_str(), static_cast<int>(label.size()), &size);
    if (size.cy == 0) {
        TEXTMETRICW tm{};
        if (GetTextMetricsW(dc, &tm)) size.cy = tm.tmHeight;
    }
    EtchedFrame(dc, RECT{client.left, client.top + size.cy / 2, client.right, client.bottom});
    if (label.empty()) return;
    RECT caption{client.left + 8, client.top, std::min<LONG>(client.left + 8 + size.cx + 4, client.right - 8),
                 client.top + size.cy};
    if (caption.right <= caption.left) return;
    FillRect(dc, &caption, brush);
    caption.left += 2;
    DrawLabel(dc, label, caption, DT_LEFT | DT_TOP | DT_SINGLELINE,
              (state & ODS_DISABLED) ? GetSysColor(COLOR_GRAYTEXT) : text);
}

void paint(HWND h) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    DWORD style = 0;
    int id = 0;
    HWND parent = nullptr;
    RECT client{};
    UINT state = 0, check = 0;
    std::u16string text;
    bool live = false;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ButtonState* s = ControlOf<ButtonState>(h);
        Window* w = Find(h);
        live = s != nullptr && w != nullptr && ControlBasics(h, &style, &id, &parent, &client);
        if (live) {
            if (s->pushed) state |= ODS_SELECTED;
            if (s->focused) state |= ODS_FOCUS;
            if (style & WS_DISABLED) state |= ODS_DISABLED;
            check = s->check;
            text = w->text;
        }
    }
    const DWORD type = type_of(style);
    if (!live) {
        // destroyed meanwhile: nothing to draw
    } else if (type == BS_OWNERDRAW) {
        DrawItem(h, ODT_BUTTON, 0, ODA_DRAWENTIRE, state, dc, client, 0);
    } else if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
        // Push buttons ask for WM_CTLCOLORBTN but draw in the system colours.
        HBRUSH brush;
        PrepareColours(h, dc, WM_CTLCOLORBTN, COLOR_BTNTEXT, COLOR_3DFACE, &brush);
        HGDIOBJ old = SelectControlFont(h, dc);
        paint_push(dc, client, style, state, text);
        if (old != nullptr) SelectObject(dc, old);
    } else {
        // Check boxes, radio buttons and group boxes are coloured as statics:
        // the parent's brush fills them and its text colour writes the label.
        HBRUSH brush;
        const COLORREF colour = PrepareColours(h, dc, WM_CTLCOLORSTATIC, COLOR_BTNTEXT, COLOR_3DFACE, &brush);
        HGDIOBJ old = SelectControlFont(h, dc);
        if (type == BS_GROUPBOX) {
            paint_group(dc, client, brush, state, colour, text);
        } else {
            FillRect(dc, &client, brush);
            paint_check(dc, client, style, state, check, colour, text);
        }
        if (old != nullptr) SelectObject(dc, old);
    }
    EndPaint(h, &ps);
}

// Ends a mouse press: the capture goes, and a release inside clicks.
void release(HWND h, bool inside) {
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ButtonState* s = ControlOf<ButtonState>(h);
        if (s == nullptr || !s->tracking) return;
        s->tracking = false;
        s->pushed = false;
    }
    if (GetCapture() == h) ReleaseCapture();
    InvalidateRect(h, nullptr, TRUE);
    if (inside) click(h);
}

bool inside_client(HWND h, LPARAM lParam) {
    RECT r{};
    GetClientRect(h, &r);
    const POINT p = PointOf(lParam);
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

LRESULT ButtonProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCREATE: {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ControlOf<ButtonState>(h);
        return TRUE;
    }
    case WM_GETDLGCODE:
        return dialog_code(style_of(h));
    case WM_NCHITTEST:
        return type_of(style_of(h)) == BS_GROUPBOX ? HTTRANSPARENT : HTCLIENT;
    case BM_GETCHECK: {
        if (!is_check_type(type_of(style_of(h)))) return BST_UNCHECKED;
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ButtonState* s = ControlOf<ButtonState>(h);
        return s != nullptr ? s->check : 0;
    }
    case BM_SETCHECK: {
        const DWORD type = type_of(style_of(h));
        if (!is_check_type(type)) return 0;
        // Two-state types take any other value as checked.
        UINT check = static_cast<UINT>(wParam);
        const UINT most = type == BS_3STATE || type == BS_AUTO3STATE ? BST_INDETERMINATE : BST_CHECKED;
        if (check > most) check = most;
        set_check(h, check);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    case BM_GETSTATE: {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ButtonState* s = ControlOf<ButtonState>(h);
        if (s == nullptr) return 0;
        return s->check | (s->pushed ? BST_PUSHED : 0) | (s->focused ? BST_FOCUS : 0);
    }
    case BM_SETSTATE: {
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            ButtonState* s = ControlOf<ButtonState>(h);
            if (s == nullptr) return 0;
            s->pushed = wParam != 0;
        }
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    case BM_SETSTYLE: {
        // The type bits change (a dialog moves BS_DEFPUSHBUTTON this way);
        // the window's other style bits stay.
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            Window* w = Find(h);
            if (w == nullptr) return 0;
            w->style = (w->style & ~static_cast<DWORD>(BS_TYPEMASK)) | (static_cast<DWORD>(wParam) & BS_TYPEMASK);
        }
        if (lParam != 0) InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    case BM_CLICK:
        // A press and a release inside, as the mouse gives them.
        if (!IsWindowEnabled(h)) return 0;
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            ButtonState* s = ControlOf<ButtonState>(h);
            if (s == nullptr) return 0;
            s->tracking = true;
            s->pushed = true;
        }
        release(h, true);
        return 0;
    case BM_GETIMAGE:
    case BM_SETIMAGE: {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        ButtonState* s = ControlOf<ButtonState>(h);
        if (s == nullptr || (wParam != IMAGE_BITMAP && wParam != IMAGE_ICON)) return 0;
        HANDLE old = s->imageType == wParam ? s->image : nullptr;
        if (msg == BM_SETIMAGE) {
            s->image = reinterpret_cast<HANDLE>(lParam);
            s->imageType = wParam;
        }
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (type_of(style_of(h)) == BS_GROUPBOX) return 0;
        SetFocus(h);
        SetCapture(h);
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            ButtonState* s = ControlOf<ButtonState>(h);
            if (s == nullptr) return 0;
            s->tracking = true;
            s->pushed = true;
        }
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_MOUSEMOVE: {
        bool changed = false;
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            ButtonState* s = ControlOf<ButtonState>(h);
            if (s != nullptr && s->tracking) {
                const bool inside = inside_client(h, lParam);
                changed = s->pushed != inside;
                s->pushed = inside;
            }
        }
        if (changed) InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    case WM_LBUTTONUP:
        release(h, inside_client(h, lParam));
        return 0;
    case WM_CAPTURECHANGED:
        release(h, false);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && type_of(style_of(h)) != BS_GROUPBOX) {
            {
                std::lock_guard<std::recursive_mutex> guard(Lock());
                ButtonState* s = ControlOf<ButtonState>(h);
                if (s != nullptr) s->spaceDown = s->pushed = true;
            }
            InvalidateRect(h, nullptr, TRUE);
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE) {
            bool clicked = false;
            {
                std::lock_guard<std::recursive_mutex> guard(Lock());
                ButtonState* s = ControlOf<ButtonState>(h);
                if (s != nullptr && s->spaceDown) {
                    clicked = s->pushed;
                    s->spaceDown = s->pushed = false;
                }
            }
            InvalidateRect(h, nullptr, TRUE);
            if (clicked) click(h);
        }
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            ButtonState* s = ControlOf<ButtonState>(h);
            if (s == nullptr) return 0;
            s->focused = msg == WM_SETFOCUS;
            if (!s->focused && s->spaceDown) s->spaceDown = s->pushed = false;
        }
        InvalidateRect(h, nullptr, TRUE);
        if (style_of(h) & BS_NOTIFY) NotifyParent(h, msg == WM_SETFOCUS ? BN_SETFOCUS : BN_KILLFOCUS);
        return 0;
    }
    case WM_ENABLE:
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_SETTEXT: {
        const LRESULT r = DefWindowProcW(h, msg, wParam, lParam);
        InvalidateRect(h, nullptr, TRUE);
        return r;
    }
    case WM_PAINT:
        paint(h);
        return 0;
    default:
        return DefWindowProcW(h, msg, wParam, lParam);
    }
}

}  // namespace platuser
