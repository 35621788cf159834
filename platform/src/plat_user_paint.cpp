// What the standard controls draw alike: the classic 3-D faces and frames,
// arrows, check marks and radio circles, the scroll bar a list draws in its
// client area (and what a press on it scrolls by), the colours a control
// asks its parent for, and text in the control's font. Everything is drawn with
// rectangles of the classic system colours (FillRect of GetSysColorBrush),
// so the faces come out pixel-exact.

#include <algorithm>
#include <cmath>

#include "plat_user_internal.h"

namespace platuser {
namespace {

RECT rect(int left, int top, int right, int bottom) { return RECT{left, top, right, bottom}; }

// A 1-pixel frame: top and left in colour tl, bottom and right in br.
void two_tone(HDC dc, const RECT& r, int tl, int br) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    FillSys(dc, rect(r.left, r.top, r.right - 1, r.top + 1), tl);
    FillSys(dc, rect(r.left, r.top, r.left + 1, r.bottom - 1), tl);
    FillSys(dc, rect(r.left, r.bottom - 1, r.right, r.bottom), br);
    FillSys(dc, rect(r.right - 1, r.top, r.right, r.bottom), br);
}

void shrink(RECT* r, int by) {
    r->left += by;
    r->top += by;
    r->right -= by;
    r->bottom -= by;
}

}  // namespace

void FillSys(HDC dc, const RECT& r, int colour) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    FillRect(dc, &r, GetSysColorBrush(colour));
}

void FrameSys(HDC dc, const RECT& r, int colour) { two_tone(dc, r, colour, colour); }

RECT RaisedFace(HDC dc, RECT r, bool fill) {
    two_tone(dc, r, COLOR_3DHILIGHT, COLOR_3DDKSHADOW);
    shrink(&r, 1);
    two_tone(dc, r, COLOR_3DLIGHT, COLOR_3DSHADOW);
    shrink(&r, 1);
    if (fill) FillSys(dc, r, COLOR_3DFACE);
    return r;
}

RECT PushedFace(HDC dc, RECT r) {
    FrameSys(dc, r, COLOR_WINDOWFRAME);
    shrink(&r, 1);
    FrameSys(dc, r, COLOR_3DSHADOW);
    shrink(&r, 1);
    FillSys(dc, r, COLOR_3DFACE);
    return r;
}

RECT SunkenFrame(HDC dc, RECT r) {
    two_tone(dc, r, COLOR_3DSHADOW, COLOR_3DHILIGHT);
    shrink(&r, 1);
    two_tone(dc, r, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
    shrink(&r, 1);
    return r;
}

RECT ThinSunkenFrame(HDC dc, RECT r) {
    two_tone(dc, r, COLOR_3DSHADOW, COLOR_3DHILIGHT);
    shrink(&r, 1);
    return r;
}

void EtchedFrame(HDC dc, const RECT& r) {
    if (r.right - r.left < 2 || r.bottom - r.top < 2) return;
    FrameSys(dc, rect(r.left, r.top, r.right - 1, r.bottom - 1), COLOR_3DSHADOW);
    FrameSys(dc, rect(r.left + 1, r.top + 1, r.right, r.bottom), COLOR_3DHILIGHT);
}

void Arrow(HDC dc, const RECT& r, int direction, int colour) {
    // Four rows of 7, 5, 3 and 1 pixels, their tip towards the direction.
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    for (int row = 0; row < 4; ++row) {
        const int half = 3 - row;
        switch (direction) {
        case ARROW_DOWN: FillSys(dc, rect(cx - half, cy - 2 + row, cx + half + 1, cy - 1 + row), colour); break;
        case ARROW_UP: FillSys(dc, rect(cx - half, cy + 1 - row, cx + half + 1, cy + 2 - row), colour); break;
        case ARROW_RIGHT: FillSys(dc, rect(cx - 2 + row, cy - half, cx - 1 + row, cy + half + 1), colour); break;
        default: FillSys(dc, rect(cx + 1 - row, cy - half, cx + 2 - row, cy + half + 1), colour); break;
        }
    }
}

void CheckMark(HDC dc, int x, int y, int colour) {
    // The classic 7 x 7 mark: a short stroke down to the right, then a long
    // one up to the right, three pixels thick.
    static const struct {
        int dx, dy;
    } kStroke[] = {{0, 2}, {1, 3}, {2, 4}, {3, 3}, {4, 2}, {5, 1}, {6, 0}};
    for (const auto& s : kStroke) FillSys(dc, rect(x + s.dx, y + s.dy, x + s.dx + 1, y + s.dy + 3), colour);
}

void Disc(HDC dc, int cx2, int cy2, int radius2, int colour) {
    // Rows of the pixels whose centres lie within the radius, all in
    // doubled coordinates so that a centre between pixels stays exact.
    for (int y = (cy2 - radius2) / 2 - 1; y <= (cy2 + radius2) / 2 + 1; ++y) {
        const int dy = 2 * y + 1 - cy2;
        if (dy * dy > radius2 * radius2) continue;
        const double half = std::sqrt(static_cast<double>(radius2 * radius2 - dy * dy));
        const int left = static_cast<int>(std::ceil((cx2 - half - 1) / 2.0));
        const int right = static_cast<int>(std::floor((cx2 + half - 1) / 2.0));
        if (right >= left) FillSys(dc, rect(left, y, right + 1, y + 1), colour);
    }
}

COLORREF PrepareColours(HWND h, HDC dc, UINT message, int defaultText, int defaultBack, HBRUSH* brush) {
    SetTextColor(dc, GetSysColor(defaultText));
    SetBkColor(dc, GetSysColor(defaultBack));
    SetBkMode(dc, OPAQUE);
    HBRUSH given = ControlColor(h, message, dc);
    *brush = given != nullptr ? given : GetSysColorBrush(defaultBack);
    return GetTextColor(dc);
}

HGDIOBJ SelectControlFont(HWND h, HDC dc) {
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
    return font != nullptr ? SelectObject(dc, font) : nullptr;
}

void DrawLabel(HDC dc, const std::u16string& text, RECT r, UINT format, COLORREF colour) {
    if (text.empty()) return;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
}

RECT LabelExtent(HDC dc, const std::u16string& text, const RECT& r, UINT format) {
    RECT out = r;
    if (text.empty()) return RECT{r.left, r.top, r.left, r.top};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &out, format | DT_CALCRECT);
    // DT_CALCRECT measures from the left and top: place it as drawn.
    const int width = out.right - out.left, height = out.bottom - out.top;
    if (format & DT_CENTER) out.left = r.left + (r.right - r.left - width) / 2;
    else if (format & DT_RIGHT) out.left = r.right - width;
    if ((format & DT_VCENTER) && (format & DT_SINGLELINE)) out.top = r.top + (r.bottom - r.top - height) / 2;
    out.right = out.left + width;
    out.bottom = out.top + height;
    return out;
}

namespace {

// The bar's arrow size and its thumb's start and size (size 0 when there is
// no track to move on or nothing to scroll), in pixels from the list's top.
struct BarParts {
    int arrow = 0, thumbStart = 0, thumbSize = 0;
};

BarParts parts_of(const ListScrollBar& b) {
    BarParts parts;
    parts.arrow = std::min(b.width, b.height / 2);
    const int track = b.height - 2 * parts.arrow;
    const int span = b.rows - b.perPage;
    if (b.width == 0 || track <= 0 || span <= 0) return parts;
    parts.thumbSize = std::min(track, std::max(8, track * b.perPage / b.rows));
    parts.thumbStart = parts.arrow + (track - parts.thumbSize) * std::min(b.top, span) / span;
    return parts;
}

}  // namespace

int ListScrollBarCodeAt(const ListScrollBar& b, POINT p) {
    if (b.width == 0 || p.x < b.x || p.x >= b.x + b.width || p.y < 0 || p.y >= b.height || b.rows <= b.perPage)
        return -1;
    const BarParts parts = parts_of(b);
    if (p.y < parts.arrow) return SB_LINEUP;
    if (p.y >= b.height - parts.arrow) return SB_LINEDOWN;
    if (parts.thumbSize == 0) return -1;
    if (p.y < parts.thumbStart) return SB_PAGEUP;
    if (p.y >= parts.thumbStart + parts.thumbSize) return SB_PAGEDOWN;
    return -1;
}

bool ListScrollTop(int code, int pos, int top, int rows, int page, int* newTop) {
    switch (code) {
    case SB_LINEUP: *newTop = top - 1; return true;
    case SB_LINEDOWN: *newTop = top + 1; return true;
    case SB_PAGEUP: *newTop = top - page; return true;
    case SB_PAGEDOWN: *newTop = top + page; return true;
    case SB_TOP: *newTop = 0; return true;
    case SB_BOTTOM: *newTop = rows; return true;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: *newTop = pos; return true;
    default: return false;
    }
}

void PaintListScrollBar(HDC dc, const ListScrollBar& b, bool greyArrows, bool disabled) {
    if (b.width == 0) return;
    const BarParts parts = parts_of(b);
    const int x = b.x, right = b.x + b.width;
    const RECT up{x, 0, right, parts.arrow}, down{x, b.height - parts.arrow, right, b.height};
    Arrow(dc, RaisedFace(dc, up), ARROW_UP, greyArrows ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    Arrow(dc, RaisedFace(dc, down), ARROW_DOWN, greyArrows ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    FillSys(dc, RECT{x, parts.arrow, right, b.height - parts.arrow}, COLOR_SCROLLBAR);
    if (parts.thumbSize > 0 && !disabled)
        RaisedFace(dc, RECT{x, parts.thumbStart, right, parts.thumbStart + parts.thumbSize});
}

}  // namespace platuser
