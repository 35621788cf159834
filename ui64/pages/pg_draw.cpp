// The engine's bitmap drawing: bitmaps by id from the two resource modules,
// the off-screen buffer that collects the layers of one picture, icons,
// the 3D face of owner-drawn buttons and the display palette.
//
// The buffer and the picture colours are the context's (UiWorkArea); the
// palette flag and the shared palette entries are the process's, made
// once and guarded by a lock. Every GDI object made here is released
// before the call returns, except the off-screen buffer, which lives from
// the first drawing after PgBeginOffscreen to PgEndOffscreen. Sheet
// thread only (the palette: any thread).

#include <iterator>
#include <mutex>

#include "pg_controls.h"
#include "pg_draw.h"
#include "settings/stg_ui_strings.h"

namespace {

// ---------------------------------------------------------------- the bitmap range table

// Bitmap ids by module: first id, last id (both included), module (0 the UI
// resource module, 1 the second one). The first row that holds an id
// decides; searched in this order.
struct BitmapRange {
    int32_t first;
    int32_t last;
    uint32_t module;
};
constexpr uint32_t MODULE_UI = 0;
constexpr uint32_t MODULE_SECOND = 1;
constexpr BitmapRange kBitmapRanges[] = {
    {8213, 10000, MODULE_SECOND}, {6001, 6228, MODULE_UI},     {6239, 6400, MODULE_UI},
    {7955, 7972, MODULE_UI},      {7983, 7999, MODULE_UI},     {8101, 8169, MODULE_UI},
    {8184, 8212, MODULE_UI},      {6229, 6238, MODULE_SECOND}, {6401, 7954, MODULE_SECOND},
    {7973, 7982, MODULE_SECOND},  {8000, 8100, MODULE_SECOND}, {8170, 8183, MODULE_SECOND},
};
static_assert(std::size(kBitmapRanges) == 12);

constexpr uint32_t kCombineFlags = PG_DRAW_COPY | PG_DRAW_OR | PG_DRAW_AND | PG_DRAW_MERGEPAINT;
constexpr int kFocusInset = 2;

// ---------------------------------------------------------------- the display palette

constexpr COLORREF kPaletteProbe = 0xFF3333;
constexpr WORD kPaletteVersion = 0x300;
constexpr size_t kPaletteEntries = 256;

struct SharedPalette {
    std::mutex lock;
    std::once_flag probed;
    int32_t paletteDisplay = -1;  // -1 unknown, 0 no, 1 yes
    PALETTEENTRY entries[kPaletteEntries] = {};
};
SharedPalette g_palette;

void probe_display() {
    HDC display = CreateDCW(TEXT("DISPLAY"), nullptr, nullptr, nullptr);
    int32_t flag = 0;
    if (display != nullptr) {
        flag = GetNearestColor(display, kPaletteProbe) != kPaletteProbe ? 1 : 0;
        DeleteDC(display);
    }
    std::lock_guard<std::mutex> hold(g_palette.lock);
    g_palette.paletteDisplay = flag;
}

// ---------------------------------------------------------------- helpers

const BitmapRange* find_range(int32_t id) {
    for (const BitmapRange& r : kBitmapRanges)
        if (id >= r.first && id <= r.last) return &r;
    return nullptr;
}

bool is_file_path(LPCWSTR bitmap) { return !IS_INTRESOURCE(bitmap) && bitmap[0] != 0 && bitmap[1] == TEXT(':'); }

// The raster operation that puts the bitmap into the work bitmap.
DWORD combine_rop(uint32_t flags) {
    if ((flags & PG_DRAW_COPY) != 0) return SRCCOPY;
    if ((flags & PG_DRAW_AND) != 0) return SRCAND;
    if ((flags & PG_DRAW_MERGEPAINT) != 0) return MERGEPAINT;
    if ((flags & PG_DRAW_OR) != 0) return SRCPAINT;
    return SRCCOPY;
}

// The off-screen buffer for a drawing into rect of target: made by the
// first drawing while buffering is active (a copy of the target's
// rectangle); answers the DC to draw into and moves rect to the origin,
// or answers target (no buffering, or the buffer could not be made).
HDC buffer_target(UiWorkArea* ui, HDC target, RECT* rect) {
    if (ui == nullptr || ui->offscreenActive == 0) return target;
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;
    if (ui->offscreenDc == nullptr) {
        HDC dc = CreateCompatibleDC(target);
        HBITMAP bitmap = dc != nullptr && width > 0 && height > 0 ? CreateCompatibleBitmap(target, width, height)
                                                                  : nullptr;
        if (bitmap == nullptr) {
            if (dc != nullptr) DeleteDC(dc);
            return target;  // drawn straight to the target
        }
        ui->offscreenOldBitmap = SelectObject(dc, bitmap);
        ui->offscreenBitmap = bitmap;
        ui->offscreenDc = dc;
        BitBlt(dc, 0, 0, width, height, target, rect->left, rect->top, SRCCOPY);
    }
    *rect = {0, 0, width, height};
    return ui->offscreenDc;
}

// The bitmap to draw: by id, from a file, or by name; *owned when the
// caller deletes it.
HBITMAP load_bitmap(DriverContext* ctx, LPCWSTR bitmap, bool* owned) {
    *owned = false;
    if (bitmap == nullptr) return nullptr;
    if (IS_INTRESOURCE(bitmap))
        return PgLoadBitmapById(ctx, static_cast<int32_t>(reinterpret_cast<ULONG_PTR>(bitmap)));
    if (is_file_path(bitmap)) {
        *owned = true;
        return static_cast<HBITMAP>(LoadImageW(nullptr, bitmap, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    }
    return PgLoadNamedBitmap(ctx, bitmap);
}

// Draws the loaded bitmap (size w x h, selected in source) per the flags.
int draw_loaded(UiWorkArea* ui, HDC target, const RECT& rect, int x, int y, HDC source, int w, int h,
                uint32_t flags, bool file) {
    if ((flags & PG_DRAW_FILL) != 0) {
        if (file) {
            SetStretchBltMode(target, COLORONCOLOR);
            return StretchBlt(target, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, source, 0,
                              0, w, h, SRCCOPY)
                       ? 1
                       : 0;
        }
        if (ui != nullptr) {
            ui->offscreenFilled = 1;
            ui->filledPictureWidth = w;
            ui->filledPictureHeight = h;
        }
        return BitBlt(target, 0, 0, w, h, source, 0, 0, SRCCOPY) ? 1 : 0;
    }
    RECT area = rect;
    if (ui != nullptr && ui->offscreenFilled != 0) {
        area.right = area.left + ui->filledPictureWidth;
        area.bottom = area.top + ui->filledPictureHeight;
    }
    if ((flags & PG_DRAW_RIGHT) != 0) x -= w;
    else if ((flags & PG_DRAW_CENTRE_X) != 0) x -= w / 2;
    if ((flags & PG_DRAW_BOTTOM) != 0) y -= h;
    else if ((flags & PG_DRAW_CENTRE_Y) != 0) y -= h / 2;

    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return 0;
    HDC work = CreateCompatibleDC(target);
    HBITMAP workBitmap = work != nullptr ? CreateCompatibleBitmap(target, width, height) : nullptr;
    int drawn = 0;
    if (workBitmap != nullptr) {
        HGDIOBJ old = SelectObject(work, workBitmap);
        if ((flags & (PG_DRAW_OVER | kCombineFlags)) != 0) {
            BitBlt(work, 0, 0, width, height, target, area.left, area.top, SRCCOPY);
        } else {
            const RECT all = {0, 0, width, height};
            HBRUSH back = CreateSolidBrush(ui != nullptr ? ui->pictureBackColour : GetSysColor(COLOR_BTNFACE));
            if (back != nullptr) {
                FillRect(work, &all, back);
                DeleteObject(back);
            }
        }
        BitBlt(work, x, y, w, h, source, 0, 0, combine_rop(flags));
        drawn = BitBlt(target, area.left, area.top, width, height, work, 0, 0, SRCCOPY) ? 1 : 0;
        SelectObject(work, old);
        DeleteObject(workBitmap);
    }
    if (work != nullptr) DeleteDC(work);
    return drawn;
}

// One edge pair of a face frame: the top-left line from (left, bottom - 2)
// up to (left, top) and on to (right - 2, top), the bottom-right line from
// (left, bottom - 1) to (right - 1, bottom - 1) and up to (right - 1, top).
void draw_frame(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
    HPEN light = CreatePen(PS_SOLID, 1, topLeft);
    HPEN dark = CreatePen(PS_SOLID, 1, bottomRight);
    if (light != nullptr && dark != nullptr) {
        HGDIOBJ old = SelectObject(dc, light);
        MoveToEx(dc, r.left, r.bottom - 2, nullptr);
        LineTo(dc, r.left, r.top);
        LineTo(dc, r.right - 2, r.top);
        SelectObject(dc, dark);
        MoveToEx(dc, r.left, r.bottom - 1, nullptr);
        LineTo(dc, r.right - 1, r.bottom - 1);
        LineTo(dc, r.right - 1, r.top);
        SelectObject(dc, old);
    }
    if (light != nullptr) DeleteObject(light);
    if (dark != nullptr) DeleteObject(dark);
}

// A triangle as wide as high, centred vertically in r: pointing left (apex
// at the left middle) or right; filled with COLOR_MENUTEXT and outlined in
// the DC's text colour. Answers its width.
int draw_arrow(HDC dc, const RECT& r, bool left) {
    const int height = r.bottom - r.top;
    const int width = r.right - r.left;
    const int side = (width < height ? width : height) / 2;
    if (side <= 0) return 0;
    const int x0 = r.left + (width - side) / 2;
    const int y0 = r.top + (height - side) / 2;
    POINT points[3];
    if (left) {
        points[0] = {x0, y0 + side / 2};
        points[1] = {x0 + side, y0};
        points[2] = {x0 + side, y0 + side};
    } else {
        points[0] = {x0, y0};
        points[1] = {x0 + side, y0 + side / 2};
        points[2] = {x0, y0 + side};
    }
    HBRUSH fill = CreateSolidBrush(GetSysColor(COLOR_MENUTEXT));
    HPEN outline = CreatePen(PS_SOLID, 1, GetTextColor(dc));
    if (fill != nullptr && outline != nullptr) {
        HGDIOBJ oldBrush = SelectObject(dc, fill);
        HGDIOBJ oldPen = SelectObject(dc, outline);
        Polygon(dc, points, 3);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
    }
    if (outline != nullptr) DeleteObject(outline);
    if (fill != nullptr) DeleteObject(fill);
    return side;
}

// The face's caption in the window's font: "..." for label 0, nothing for
// 0xFFFF, an arrow for "<" and ">", else centred word-broken text,
// embossed when the window is disabled. Answers the caption's width.
int draw_caption(DriverContext* ctx, HWND window, HDC dc, const RECT& r) {
    const uint16_t label = PrnGetButtonLabelString(ctx);
    if (label == 0xFFFF) return 0;
    WCHAR text[CONTEXT_TEXT_BUFFER_CCH] = {};
    if (label == 0)
        lstrcpynW(text, TEXT("..."), static_cast<int>(std::size(text)));
    else
        StgLoadUiString(ctx, label, text, static_cast<int32_t>(std::size(text)), TRUE);
    if (text[0] == 0) return 0;
    if ((text[0] == TEXT('<') || text[0] == TEXT('>')) && text[1] == 0) return draw_arrow(dc, r, text[0] == TEXT('<'));

    HFONT font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = font != nullptr ? SelectObject(dc, font) : nullptr;
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = GetTextColor(dc);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text, lstrlenW(text), &extent);
    // Centred vertically: the text's own height measured in the face.
    RECT measure = r;
    const int height = DrawTextW(dc, text, -1, &measure, DT_EXPANDTABS | DT_WORDBREAK | DT_CENTER | DT_CALCRECT);
    RECT area = r;
    area.top = r.top + (r.bottom - r.top - height) / 2;
    const UINT format = DT_EXPANDTABS | DT_WORDBREAK | DT_CENTER;
    if (!IsWindowEnabled(window)) {
        RECT shadow = area;
        OffsetRect(&shadow, 1, 1);
        SetTextColor(dc, RGB(255, 255, 255));
        DrawTextW(dc, text, -1, &shadow, format);
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    }
    DrawTextW(dc, text, -1, &area, format);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    if (oldFont != nullptr) SelectObject(dc, oldFont);
    return extent.cx;
}

}  // namespace

UiWorkArea* PgGetDrawState(DriverContext* ctx) {
    UiWorkArea* ui = PgGetUiWorkArea(ctx);
    if (ui != nullptr && ui->pictureReady == 0) {
        ui->pictureReady = 1;
        ui->pictureBackColour = GetSysColor(COLOR_BTNFACE);
        for (int32_t& v : ui->colourAdjust) v = 50;
    }
    return ui;
}

// ---------------------------------------------------------------- bitmaps

HMODULE PgFindBitmapModule(DriverContext* ctx, int32_t id) {
    const BitmapRange* range = find_range(id);
    if (range == nullptr || ctx == nullptr) return nullptr;
    return range->module == MODULE_UI ? StgGetUiResourceModule(ctx) : PrnGetSecondResourceModule(ctx);
}

HBITMAP PgLoadBitmapById(DriverContext* ctx, int32_t id) {
    HMODULE module = PgFindBitmapModule(ctx, id);
    return module != nullptr ? LoadBitmapW(module, MAKEINTRESOURCEW(id)) : nullptr;
}

HGLOBAL PgLoadBitmapResource(DriverContext* ctx, int32_t id) {
    HMODULE module = PgFindBitmapModule(ctx, id);
    HRSRC info = module != nullptr ? FindResourceW(module, MAKEINTRESOURCEW(id), RT_BITMAP) : nullptr;
    return info != nullptr ? LoadResource(module, info) : nullptr;
}

HBITMAP PgLoadNamedBitmap(DriverContext* ctx, LPCWSTR name) {
    HMODULE module = ctx != nullptr && name != nullptr ? PrnGetSecondResourceModule(ctx) : nullptr;
    return module != nullptr ? LoadBitmapW(module, name) : nullptr;
}

int PgDrawBitmap(DriverContext* ctx, DialogRecord*, ControlRecord*, HDC target, const RECT* rect, int32_t x,
                 int32_t y, LPCWSTR bitmap, uint32_t flags, int32_t) {
    if (target == nullptr || rect == nullptr || bitmap == nullptr) return 0;
    UiWorkArea* ui = PgGetDrawState(ctx);
    RECT area = *rect;
    HDC dc = buffer_target(ui, target, &area);
    bool owned = false;
    HBITMAP loaded = load_bitmap(ctx, bitmap, &owned);
    if (loaded == nullptr) return 0;
    BITMAP info{};
    int drawn = 0;
    HDC source = CreateCompatibleDC(dc);
    if (source != nullptr && GetObjectW(loaded, sizeof info, &info) != 0) {
        HGDIOBJ old = SelectObject(source, loaded);
        drawn = draw_loaded(ui, dc, area, x, y, source, info.bmWidth, info.bmHeight, flags, owned);
        SelectObject(source, old);
    }
    if (source != nullptr) DeleteDC(source);
    if (owned) DeleteObject(loaded);
    return drawn;
}

void PgBeginOffscreen(DriverContext* ctx) {
    UiWorkArea* ui = PgGetDrawState(ctx);
    if (ui == nullptr) return;
    ui->offscreenActive = 1;
    ui->offscreenDc = nullptr;
    ui->offscreenBitmap = nullptr;
    ui->offscreenOldBitmap = nullptr;
    ui->offscreenFilled = 0;
    ui->filledPictureWidth = 0;
    ui->filledPictureHeight = 0;
}

void PgEndOffscreen(DriverContext* ctx, HWND window, const RECT* rect) {
    UiWorkArea* ui = PgGetDrawState(ctx);
    if (ui == nullptr || (window == nullptr && rect == nullptr) || ui->offscreenActive == 0) return;
    ui->offscreenActive = 0;
    if (ui->offscreenDc != nullptr) {
        RECT target{};
        if (rect != nullptr)
            target = *rect;
        else
            GetClientRect(window, &target);
        HDC dc = PgGetControlDc(ctx, window);
        if (dc != nullptr) {
            const int width = target.right - target.left;
            const int height = target.bottom - target.top;
            if (ui->offscreenFilled != 0) {
                SetStretchBltMode(dc, COLORONCOLOR);
                StretchBlt(dc, target.left, target.top, width, height, ui->offscreenDc, 0, 0, ui->filledPictureWidth,
                           ui->filledPictureHeight, SRCCOPY);
            } else {
                BitBlt(dc, target.left, target.top, width, height, ui->offscreenDc, 0, 0, SRCCOPY);
            }
            PgReleaseControlDc(ctx, window, dc);
        }
        SelectObject(ui->offscreenDc, ui->offscreenOldBitmap);
        DeleteObject(ui->offscreenBitmap);
        DeleteDC(ui->offscreenDc);
    }
    ui->offscreenDc = nullptr;
    ui->offscreenBitmap = nullptr;
    ui->offscreenOldBitmap = nullptr;
    ui->offscreenFilled = 0;
    ui->filledPictureWidth = 0;
    ui->filledPictureHeight = 0;
}

// ---------------------------------------------------------------- icons

void PgDrawIcon(DriverContext* ctx, HDC dc, int x, int y, uint16_t id) {
    HMODULE module = dc != nullptr ? StgGetUiResourceModule(ctx) : nullptr;
    HICON icon = module != nullptr ? LoadIconW(module, MAKEINTRESOURCEW(id)) : nullptr;
    if (icon != nullptr) DrawIcon(dc, x, y, icon);
}

void PgDrawIconInWindow(DriverContext* ctx, HWND window, uint16_t id) {
    HDC dc = window != nullptr ? GetDC(window) : nullptr;
    if (dc == nullptr) return;
    PgDrawIcon(ctx, dc, 0, 0, id);
    ReleaseDC(window, dc);
}

// ---------------------------------------------------------------- the display palette

int32_t PgIsPaletteDisplay() {
    std::call_once(g_palette.probed, probe_display);
    std::lock_guard<std::mutex> hold(g_palette.lock);
    return g_palette.paletteDisplay;
}

HPALETTE PgDisplayPalette(HDC dc, int32_t index, COLORREF colour) {
    const int32_t flag = PgIsPaletteDisplay();
    if (dc == nullptr) return reinterpret_cast<HPALETTE>(static_cast<intptr_t>(flag));
    if (flag != 1) return nullptr;
    std::lock_guard<std::mutex> hold(g_palette.lock);
    if (index >= 0) {
        if (static_cast<size_t>(index) < kPaletteEntries)
            g_palette.entries[index] = {GetRValue(colour), GetGValue(colour), GetBValue(colour), 0};
        return nullptr;
    }
    struct {
        LOGPALETTE head;
        PALETTEENTRY more[kPaletteEntries - 1];
    } table{};
    table.head.palVersion = kPaletteVersion;
    table.head.palNumEntries = static_cast<WORD>(kPaletteEntries);
    PALETTEENTRY* entries = table.head.palPalEntry;
    for (size_t i = 0; i < kPaletteEntries; ++i) entries[i] = g_palette.entries[i];
    HPALETTE palette = CreatePalette(&table.head);
    if (palette == nullptr) return nullptr;
    HPALETTE previous = SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);
    return previous;
}

// ---------------------------------------------------------------- button faces

int PgDrawButtonFace(DriverContext* ctx, DialogRecord*, ControlRecord*, HWND window, HDC dc, const RECT* rect,
                     uint32_t style, int32_t pressed, int32_t focused) {
    if (dc == nullptr || rect == nullptr) return 0;
    RECT r = *rect;
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    if (face != nullptr) {
        HGDIOBJ old = SelectObject(dc, face);
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
        SelectObject(dc, old);
        DeleteObject(face);
    }
    if (focused != 0) InflateRect(&r, -1, -1);
    if (style == 2) {
        RECT inner = r;
        InflateRect(&inner, -1, -1);
        if (pressed == 0) {
            draw_frame(dc, r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
            draw_frame(dc, inner, GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNSHADOW));
        } else {
            draw_frame(dc, r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNFACE));
            draw_frame(dc, inner, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        }
    }
    const int width = window != nullptr ? draw_caption(ctx, window, dc, r) : 0;
    if (focused != 0) {
        RECT focus = r;
        InflateRect(&focus, -kFocusInset, -kFocusInset);
        DrawFocusRect(dc, &focus);
    }
    return width;
}
