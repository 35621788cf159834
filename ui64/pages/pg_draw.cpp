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

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>

#include "pg_controls.h"
#include "pg_draw.h"
#include "pg_surface.h"
#include "settings/stg_ui_strings.h"
#include "shlwapi.h"
#include "uxtheme.h"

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

// ---------------------------------------------------------------- bitmaps as drawn

constexpr COLORREF kKeyColour = 0x3300CC;      // RGB(204, 0, 51): transparent in resource bitmaps
constexpr DWORD kAndNotSource = 0x220326;      // DSna: what the target keeps outside the mask
constexpr int kThemeTabPane = 9;               // the "Tab" class's pane part, state 0
constexpr int32_t kMaxTableEntries = 256;
constexpr int kSheetTabControl = 0x3020;       // the property sheet's tab control
#ifndef TCM_ADJUSTRECT
#define TCM_ADJUSTRECT 0x1328
#endif

// The DIB bytes of a resource bitmap (header, colour table, bits), checked
// against the resource's size.
struct ResourceDib {
    const BITMAPINFO* info = nullptr;
    int32_t tableEntries = 0;  // colour-table entries (bit counts up to 8)
    const BYTE* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;        // rows, top-down counted by magnitude
    uint16_t bitCount = 0;
    uint32_t compression = BI_RGB;
};

bool read_resource_dib(HMODULE module, LPCWSTR name, ResourceDib* out) {
    HRSRC found = module != nullptr ? FindResourceW(module, name, RT_BITMAP) : nullptr;
    HGLOBAL data = found != nullptr ? LoadResource(module, found) : nullptr;
    const auto* bytes = data != nullptr ? static_cast<const BYTE*>(LockResource(data)) : nullptr;
    const uint64_t size = found != nullptr ? SizeofResource(module, found) : 0;
    if (bytes == nullptr || size < sizeof(BITMAPINFOHEADER)) return false;
    BITMAPINFOHEADER h{};
    std::memcpy(&h, bytes, sizeof h);
    if (h.biSize < sizeof h || h.biSize > size || h.biWidth <= 0 || h.biHeight == 0) return false;
    uint64_t offset = h.biSize;
    int32_t entries = 0;
    if (h.biBitCount <= 8) {
        const uint32_t most = 1u << h.biBitCount;
        if (h.biClrUsed > most) return false;
        entries = static_cast<int32_t>(h.biClrUsed != 0 ? h.biClrUsed : most);
    }
    if (h.biCompression == BI_BITFIELDS && h.biSize == sizeof h) offset += 12;
    offset += 4u * static_cast<uint64_t>(entries);
    if (offset >= size) return false;
    out->info = reinterpret_cast<const BITMAPINFO*>(bytes);
    out->tableEntries = entries;
    out->bits = bytes + offset;
    out->width = h.biWidth;
    out->height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    out->bitCount = h.biBitCount;
    out->compression = h.biCompression;
    return true;
}

// A copy of a resource DIB's header and colour table whose entries the
// caller rewrites; the bits stay the resource's.
struct TableCopy {
    BITMAPINFOHEADER header;
    RGBQUAD table[kMaxTableEntries];
};

COLORREF quad_colour(const RGBQUAD& q) { return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); }
RGBQUAD colour_quad(COLORREF c) { return RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0}; }

void copy_table(const ResourceDib& dib, TableCopy* copy) {
    std::memcpy(&copy->header, dib.info, sizeof copy->header);
    copy->header.biSize = sizeof copy->header;
    copy->header.biClrUsed = static_cast<DWORD>(dib.tableEntries);
    std::memcpy(copy->table, dib.info->bmiColors, sizeof(RGBQUAD) * static_cast<size_t>(dib.tableEntries));
}

// Sets the DIB's bits with the copied table into dc at (x, y), its own size.
void set_bits(HDC dc, int x, int y, const ResourceDib& dib, const TableCopy& copy) {
    StretchDIBits(dc, x, y, dib.width, dib.height, 0, 0, dib.width, dib.height, dib.bits,
                  reinterpret_cast<const BITMAPINFO*>(&copy), DIB_RGB_COLORS, SRCCOPY);
}

// The bitmap being drawn: its handle, its size, and for a resource bitmap
// its DIB bytes.
struct Picture {
    HBITMAP bitmap = nullptr;
    bool file = false;
    int width = 0;
    int height = 0;
    bool hasDib = false;
    ResourceDib dib;
};

bool load_picture(DriverContext* ctx, LPCWSTR bitmap, Picture* out) {
    if (IS_INTRESOURCE(bitmap)) {
        const auto id = static_cast<int32_t>(reinterpret_cast<ULONG_PTR>(bitmap));
        out->bitmap = PgLoadBitmapById(ctx, id);
        if (out->bitmap != nullptr) out->hasDib = read_resource_dib(PgFindBitmapModule(ctx, id), bitmap, &out->dib);
    } else if (is_file_path(bitmap)) {
        int32_t width = 0, height = 0;
        out->bitmap = PgLoadBitmapFile(bitmap, &width, &height);
        out->file = true;
    } else {
        out->bitmap = PgLoadNamedBitmap(ctx, bitmap);
        if (out->bitmap != nullptr) out->hasDib = read_resource_dib(PrnGetSecondResourceModule(ctx), bitmap, &out->dib);
    }
    BITMAP info{};
    if (out->bitmap == nullptr || GetObjectW(out->bitmap, sizeof info, &info) == 0) return false;
    out->width = info.bmWidth;
    out->height = info.bmHeight;
    return out->width > 0 && out->height > 0;
}

// The transparent colour of a resource bitmap: the bottom-left pixel of a
// 4-bit one (the palette entry of the first byte's high nibble, or, run-
// length encoded, the pixel drawn at (0, height - 1)), else the key colour.
COLORREF key_colour(const Picture& p, HDC source) {
    if (!p.hasDib || p.dib.bitCount != 4) return kKeyColour;
    if (p.dib.compression == BI_RLE4) return GetPixel(source, 0, p.height - 1);
    const int index = p.dib.bits[0] >> 4;
    return index < p.dib.tableEntries ? quad_colour(p.dib.info->bmiColors[index]) : 0;
}

bool is_grey(DriverContext* ctx) {
    return ctx != nullptr && ctx->work != nullptr && OptGetItemValue(ctx, ITEM_qdmMachineTypeColor, nullptr) == 0;
}

// Every entry of the copied table through the colour adjustment, each also
// into the shared palette, which is realized in dc.
void adjust_table(DriverContext* ctx, TableCopy* copy, int32_t entries, bool grey, HDC dc) {
    for (int32_t i = 0; i < entries; ++i) {
        const COLORREF c = PgAdjustColour(ctx, quad_colour(copy->table[i]), grey ? 1 : 0);
        copy->table[i] = colour_quad(c);
        PgDisplayPalette(dc, i, c);
    }
    HPALETTE previous = PgDisplayPalette(dc, -1, 0);
    if (previous != nullptr) {
        HPALETTE made = SelectPalette(dc, previous, FALSE);
        if (made != nullptr) DeleteObject(made);
    }
}


void fill(HDC dc, int width, int height, COLORREF colour) {
    const RECT all{0, 0, width, height};
    PgFillSolidRect(dc, &all, colour);
}

// The mask of a resource bitmap at the anchor of a work area that starts
// black: white where the bitmap shows, black where its key colour is.
// Bitmaps with a colour table get it from a copy of the table (key colour
// black, every other entry white); deeper ones from GDI's colour to
// monochrome conversion against the key colour.
bool set_mask(HDC work, int x, int y, const Picture& p, HDC source, COLORREF key) {
    if (p.hasDib && p.dib.bitCount <= 8) {
        TableCopy copy;
        copy_table(p.dib, &copy);
        for (int32_t i = 0; i < p.dib.tableEntries; ++i)
            copy.table[i] = quad_colour(copy.table[i]) == key ? RGBQUAD{0, 0, 0, 0} : RGBQUAD{255, 255, 255, 0};
        set_bits(work, x, y, p.dib, copy);
        return true;
    }
    HDC mono = CreateCompatibleDC(source);
    HBITMAP bits = mono != nullptr ? CreateBitmap(p.width, p.height, 1, 1, nullptr) : nullptr;
    bool made = false;
    if (bits != nullptr) {
        HGDIOBJ old = SelectObject(mono, bits);
        const COLORREF keptBack = SetBkColor(source, key);
        BitBlt(mono, 0, 0, p.width, p.height, source, 0, 0, SRCCOPY);  // key colour -> 1
        SetBkColor(source, keptBack);
        const COLORREF keptText = SetTextColor(work, RGB(255, 255, 255));
        const COLORREF keptWorkBack = SetBkColor(work, RGB(0, 0, 0));
        made = BitBlt(work, x, y, p.width, p.height, mono, 0, 0, SRCCOPY) != 0;
        SetTextColor(work, keptText);
        SetBkColor(work, keptWorkBack);
        SelectObject(mono, old);
        DeleteObject(bits);
    }
    if (mono != nullptr) DeleteDC(mono);
    return made;
}

// The visual-styles library with the four exports the tab background needs.
struct ThemeLibrary {
    using OpenFn = HTHEME (*)(HWND, LPCWSTR);
    using DrawFn = HRESULT (*)(HTHEME, HDC, int, int, const RECT*, const RECT*);
    using ActiveFn = BOOL (*)();
    using CloseFn = HRESULT (*)(HTHEME);
    HMODULE module = nullptr;
    OpenFn open = nullptr;
    DrawFn draw = nullptr;
    ActiveFn active = nullptr;
    CloseFn close = nullptr;
    HTHEME theme = nullptr;

    template <typename Fn>
    Fn get(const char* name) const {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
    bool load() {
        module = LoadLibraryW(TEXT("UxTheme.DLL"));
        if (module == nullptr) return false;
        open = get<OpenFn>("OpenThemeData");
        draw = get<DrawFn>("DrawThemeBackground");
        active = get<ActiveFn>("IsThemeActive");
        close = get<CloseFn>("CloseThemeData");
        return open != nullptr && draw != nullptr && active != nullptr && close != nullptr;
    }
    ~ThemeLibrary() {
        if (theme != nullptr && close != nullptr) close(theme);
        if (module != nullptr) FreeLibrary(module);
    }
};

// The themed tab pane behind the control, drawn into work (the work area's
// rectangle area of the control's coordinates), when visual styles apply:
// the library and its exports, the dialog's "Tab" theme, a dialog not
// running modal, a target that is the control's own, styles on, common
// controls 6 and the classic face colour as the picture background.
bool draw_theme_background(DriverContext* ctx, const DialogRecord* page, const ControlRecord* control, HDC work,
                           const RECT& area, int32_t externalTarget, COLORREF backColour) {
    HWND dialog = page != nullptr ? page->window : nullptr;
    if (dialog == nullptr) return false;
    ThemeLibrary library;
    if (!library.load()) return false;
    library.theme = library.open(dialog, TEXT("Tab"));
    if (library.theme == nullptr || PgIsDialogModal(ctx, page) != 0 || externalTarget != 0 || !library.active() ||
        PgGetCommonControlsVersion() < 600 || backColour != GetSysColor(COLOR_BTNFACE))
        return false;
    RECT pane{};
    GetClientRect(dialog, &pane);
    if (HWND tab = GetDlgItem(GetParent(dialog), kSheetTabControl))
        SendMessageW(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&pane));
    HWND window = control != nullptr && control->window != nullptr ? control->window : dialog;
    MapWindowPoints(dialog, window, reinterpret_cast<POINT*>(&pane), 2);
    RECT client{};
    GetClientRect(window, &client);
    OffsetRect(&pane, -area.left, -area.top);
    OffsetRect(&client, -area.left, -area.top);
    // What the pane does not cover keeps the face colour.
    fill(work, area.right - area.left, area.bottom - area.top, backColour);
    return SUCCEEDED(library.draw(library.theme, work, kThemeTabPane, 0, &pane, &client));
}

// The background a masked bitmap goes over, into work (the area's size).
void draw_background(DriverContext* ctx, const DialogRecord* page, const ControlRecord* control, HDC work, HDC target,
                     const RECT& area, uint32_t flags, int32_t externalTarget, COLORREF backColour) {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if ((flags & PG_DRAW_OVER) != 0)
        BitBlt(work, 0, 0, width, height, target, area.left, area.top, SRCCOPY);
    else if (!draw_theme_background(ctx, page, control, work, area, externalTarget, backColour))
        fill(work, width, height, backColour);
}

// Moves the anchor by the anchor flags.
void apply_anchor(uint32_t flags, int w, int h, int32_t* x, int32_t* y) {
    if ((flags & PG_DRAW_RIGHT) != 0) *x -= w;
    else if ((flags & PG_DRAW_CENTRE_X) != 0) *x -= w / 2;
    if ((flags & PG_DRAW_BOTTOM) != 0) *y -= h;
    else if ((flags & PG_DRAW_CENTRE_Y) != 0) *y -= h / 2;
}

// The picture with its colour table through the colour adjustment, drawn
// at its own size into adjusted (a bitmap of its own, so the loaded one
// is never written); false for a picture without a colour table.
bool draw_adjusted(DriverContext* ctx, const Picture& p, HDC like, bool grey, PgSurface* adjusted) {
    if (!p.hasDib || p.dib.bitCount > 8 || !adjusted->make(like, p.width, p.height)) return false;
    TableCopy copy;
    copy_table(p.dib, &copy);
    adjust_table(ctx, &copy, p.dib.tableEntries, grey, adjusted->dc);
    set_bits(adjusted->dc, 0, 0, p.dib, copy);
    return true;
}

// A filled picture: opaque at its own size at the target's origin, its
// colour table adjusted; the buffer is stretched to the control at its end.
int draw_filled(DriverContext* ctx, UiWorkArea* ui, HDC target, const RECT& area, const Picture& p, HDC source,
                bool grey) {
    if (p.file) {
        SetStretchBltMode(target, COLORONCOLOR);
        return StretchBlt(target, area.left, area.top, area.right - area.left, area.bottom - area.top, source, 0, 0,
                          p.width, p.height, SRCCOPY)
                   ? 1
                   : 0;
    }
    PgSurface adjusted;
    HDC from = draw_adjusted(ctx, p, target, grey, &adjusted) ? adjusted.dc : source;
    RealizePalette(target);
    if (ui != nullptr) {
        ui->offscreenFilled = 1;
        ui->filledPictureWidth = p.width;
        ui->filledPictureHeight = p.height;
    }
    return BitBlt(target, 0, 0, p.width, p.height, from, 0, 0, SRCCOPY) ? 1 : 0;
}

// The raster operation that combines the bitmap with the work area.
DWORD combine_rop(uint32_t flags) {
    if ((flags & PG_DRAW_COPY) != 0) return SRCCOPY;
    if ((flags & PG_DRAW_AND) != 0) return SRCAND;
    if ((flags & PG_DRAW_MERGEPAINT) != 0) return MERGEPAINT;
    return SRCPAINT;
}

// A picture through a work area of the rectangle's size: a copy of the
// target that the bitmap is combined onto (files and the combining flags),
// or a background with the bitmap's shape cut out of it by its mask and the
// bitmap, its key pixels black, ORed in.
int draw_composed(DriverContext* ctx, UiWorkArea* ui, const DialogRecord* page, const ControlRecord* control,
                  HDC target, RECT area, int32_t x, int32_t y, const Picture& p, HDC source, uint32_t flags,
                  int32_t externalTarget) {
    if (ui != nullptr && ui->offscreenFilled != 0) {
        area.right = ui->filledPictureWidth;
        area.bottom = ui->filledPictureHeight;
    }
    apply_anchor(flags, p.width, p.height, &x, &y);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    PgSurface work;
    if (width <= 0 || height <= 0 || !work.make(target, width, height)) return 0;
    const COLORREF backColour = ui != nullptr ? ui->pictureBackColour : GetSysColor(COLOR_BTNFACE);
    if (p.file || (flags & kCombineFlags) != 0) {
        BitBlt(work.dc, 0, 0, width, height, target, area.left, area.top, SRCCOPY);
        BitBlt(work.dc, x, y, p.width, p.height, source, 0, 0, combine_rop(flags));
    } else {
        PgSurface mask;
        PgSurface shape;
        if (!mask.make(target, width, height) || !shape.make(target, p.width, p.height)) return 0;
        fill(mask.dc, width, height, RGB(0, 0, 0));
        const COLORREF key = key_colour(p, source);
        set_mask(mask.dc, x, y, p, source, key);
        BitBlt(shape.dc, 0, 0, p.width, p.height, source, 0, 0, SRCCOPY);
        BitBlt(shape.dc, 0, 0, p.width, p.height, mask.dc, x, y, SRCAND);  // key pixels black
        draw_background(ctx, page, control, work.dc, target, area, flags, externalTarget, backColour);
        BitBlt(work.dc, 0, 0, width, height, mask.dc, 0, 0, kAndNotSource);
        BitBlt(work.dc, x, y, p.width, p.height, shape.dc, 0, 0, SRCPAINT);
    }
    return BitBlt(target, area.left, area.top, width, height, work.dc, 0, 0, SRCCOPY) ? 1 : 0;
}

constexpr UINT kReadChunk = 16384;  // the largest piece a file is read in

// ---------------------------------------------------------------- user bitmap files

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr int32_t kMaxSide = 32767;
constexpr uint64_t kMaxImageBytes = 64ull << 20;

uint32_t le32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t le16(const BYTE* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool accepted_bit_count(uint16_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The file's size through the 16-bit-era functions (the pointer put back),
// or -1.
int64_t file_size(HFILE file) {
    const LONG at = _llseek(file, 0, FILE_CURRENT);
    const LONG end = _llseek(file, 0, FILE_END);
    if (at < 0 || end < 0 || _llseek(file, at, FILE_BEGIN) != at) return -1;
    return end;
}

HBITMAP load_bitmap_file(HFILE file, int32_t* widthOut, int32_t* heightOut) {
    const int64_t size = file_size(file);
    BYTE head[kInfoHeaderSize];
    if (size < 0 || _llseek(file, static_cast<LONG>(kFileHeaderSize), FILE_BEGIN) != static_cast<LONG>(kFileHeaderSize) ||
        _lread(file, head, sizeof head) != sizeof head)
        return nullptr;
    const uint16_t bits = le16(head + 14);
    const auto width = static_cast<int32_t>(le32(head + 4));
    const auto height = static_cast<int32_t>(le32(head + 8));
    const uint32_t compression = le32(head + 16);
    const uint32_t used = le32(head + 32);
    if (le32(head) != kInfoHeaderSize || le16(head + 12) != 1 || !accepted_bit_count(bits) || compression != BI_RGB ||
        width < 1 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide)
        return nullptr;
    // Up to 8 bits a pixel the table has 2^bits entries unless the header
    // names fewer; deeper pixels carry only the entries the header names
    // (a palette hint), which the pixels follow.
    uint64_t entries = used;
    if (bits <= 8) {
        if (used > (1u << bits)) return nullptr;
        if (used == 0) entries = 1u << bits;
    }
    const uint64_t rows = static_cast<uint64_t>(height < 0 ? -static_cast<int64_t>(height) : height);
    const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    const uint64_t image = stride * rows;
    const uint64_t infoBytes = kInfoHeaderSize + 4 * entries;
    if (image > kMaxImageBytes || kFileHeaderSize + infoBytes + image > static_cast<uint64_t>(size)) return nullptr;

    HGLOBAL infoBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(infoBytes));
    HGLOBAL pixelBlock = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(image));
    HBITMAP result = nullptr;
    auto* info = infoBlock != nullptr ? static_cast<BYTE*>(GlobalLock(infoBlock)) : nullptr;
    if (info != nullptr && pixelBlock != nullptr) {
        std::memcpy(info, head, sizeof head);
        const auto tableBytes = static_cast<UINT>(4 * entries);
        if ((tableBytes == 0 || _lread(file, info + kInfoHeaderSize, tableBytes) == tableBytes) &&
            PgReadFileIntoBlock(file, pixelBlock, static_cast<uint32_t>(image)) != 0) {
            auto* header = reinterpret_cast<BITMAPINFOHEADER*>(info);
            header->biSizeImage = static_cast<DWORD>(image);
            header->biClrUsed = static_cast<DWORD>(entries);
            const void* pixels = GlobalLock(pixelBlock);
            HDC display = CreateDCW(TEXT("DISPLAY"), nullptr, nullptr, nullptr);
            if (display != nullptr && pixels != nullptr) {
                result = CreateDIBitmap(display, header, CBM_INIT, pixels, reinterpret_cast<const BITMAPINFO*>(info),
                                        DIB_RGB_COLORS);
                if (result != nullptr) {
                    *widthOut = width;
                    *heightOut = static_cast<int32_t>(rows);
                }
            }
            if (display != nullptr) DeleteDC(display);
            if (pixels != nullptr) GlobalUnlock(pixelBlock);
        }
    }
    if (info != nullptr) GlobalUnlock(infoBlock);
    if (infoBlock != nullptr) GlobalFree(infoBlock);
    if (pixelBlock != nullptr) GlobalFree(pixelBlock);
    return result;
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
    // The width as drawn: a mnemonic's '&' takes no room.
    WCHAR shown[CONTEXT_TEXT_BUFFER_CCH] = {};
    lstrcpynW(shown, text, static_cast<int>(std::size(shown)));
    StgStripMnemonic(shown);
    SIZE extent{};
    GetTextExtentPoint32W(dc, shown, lstrlenW(shown), &extent);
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

int PgDrawBitmap(DriverContext* ctx, DialogRecord* page, ControlRecord* control, HDC target, const RECT* rect,
                 int32_t x, int32_t y, LPCWSTR bitmap, uint32_t flags, int32_t externalTarget) {
    if (target == nullptr || rect == nullptr || bitmap == nullptr) return 0;
    UiWorkArea* ui = PgGetDrawState(ctx);
    const bool grey = is_grey(ctx);
    RECT area = *rect;
    HDC dc = buffer_target(ui, target, &area);
    Picture picture;
    const bool loaded = load_picture(ctx, bitmap, &picture);
    int drawn = 0;
    HDC source = loaded ? CreateCompatibleDC(dc) : nullptr;
    if (source != nullptr) {
        HGDIOBJ old = SelectObject(source, picture.bitmap);
        if ((flags & PG_DRAW_FILL) != 0) {
            if (!picture.file) area = {area.left, area.top, picture.width, picture.height};
            drawn = draw_filled(ctx, ui, dc, area, picture, source, grey);
        } else {
            drawn = draw_composed(ctx, ui, page, control, dc, area, x, y, picture, source, flags, externalTarget);
        }
        SelectObject(source, old);
        DeleteDC(source);
    }
    if (picture.bitmap != nullptr) DeleteObject(picture.bitmap);
    return drawn;
}

void PgDrawAdjustedPicture(DriverContext* ctx, HDC dc, const RECT* rect, int32_t x, int32_t y, uint16_t pictureId,
                           uint32_t flags) {
    if (dc == nullptr || rect == nullptr || flags == 0) return;
    UiWorkArea* ui = PgGetDrawState(ctx);
    RECT area = *rect;
    HDC target = buffer_target(ui, dc, &area);
    Picture p;
    if (!load_picture(ctx, MAKEINTRESOURCEW(pictureId), &p)) {
        if (p.bitmap != nullptr) DeleteObject(p.bitmap);
        return;
    }
    area.right = area.left + p.width;
    area.bottom = area.top + p.height;
    if (ui != nullptr) {
        ui->offscreenFilled = 1;
        ui->filledPictureWidth = p.width;
        ui->filledPictureHeight = p.height;
    }
    apply_anchor(flags, p.width, p.height, &x, &y);
    HDC source = CreateCompatibleDC(target);
    PgSurface work;
    PgSurface mask;
    PgSurface shape;
    if (source != nullptr && work.make(target, p.width, p.height) && mask.make(target, p.width, p.height) &&
        shape.make(target, p.width, p.height)) {
        HGDIOBJ old = SelectObject(source, p.bitmap);
        const COLORREF key = key_colour(p, source);
        fill(mask.dc, p.width, p.height, RGB(0, 0, 0));
        set_mask(mask.dc, x, y, p, source, key);
        PgSurface adjusted;
        const bool adjust = (flags & PG_DRAW_FILL) != 0 && draw_adjusted(ctx, p, target, is_grey(ctx), &adjusted);
        BitBlt(shape.dc, 0, 0, p.width, p.height, adjust ? adjusted.dc : source, 0, 0, SRCCOPY);
        BitBlt(shape.dc, 0, 0, p.width, p.height, mask.dc, x, y, SRCAND);
        BitBlt(work.dc, 0, 0, p.width, p.height, target, area.left, area.top, SRCCOPY);
        BitBlt(work.dc, 0, 0, p.width, p.height, mask.dc, 0, 0, kAndNotSource);
        BitBlt(work.dc, x, y, p.width, p.height, shape.dc, 0, 0, SRCPAINT);
        BitBlt(target, area.left, area.top, p.width, p.height, work.dc, 0, 0, SRCCOPY);
        SelectObject(source, old);
    }
    if (source != nullptr) DeleteDC(source);
    DeleteObject(p.bitmap);
}

COLORREF PgAdjustColour(DriverContext* ctx, COLORREF colour, int32_t grey) {
    const UiWorkArea* ui = PgGetDrawState(ctx);
    if (ui == nullptr) return colour;
    int32_t u[6];
    bool unchanged = true;
    for (int i = 0; i < 6; ++i) {
        u[i] = ui->colourAdjust[i] - 50;
        unchanged = unchanged && u[i] == 0;
    }
    if (unchanged) return colour;
    int32_t r = GetRValue(colour);
    int32_t g = GetGValue(colour);
    int32_t b = GetBValue(colour);
    int32_t l = (30 * r + 59 * g + 11 * b) / 100;
    // Brightness lifts the luminance, saturation the colour differences;
    // both towards 255 above 128.
    auto lift = [](int32_t value, int32_t step) {
        const int32_t k = 3 * step / 2;
        return value > 128 ? ((128 - k) * value + 255 * k) / 128 : (k + 128) * value / 128;
    };
    if (u[0] != 0 || u[2] != 0) {
        int32_t dr = r - l;
        int32_t db = b - l;
        if (u[0] != 0) l = lift(l, u[0]);
        if (u[2] != 0) {
            dr = lift(dr, u[2]);
            db = lift(db, u[2]);
        }
        r = std::max(l + dr, 0);
        g = std::max(l - 30 * dr / 59 - 11 * db / 59, 0);
        b = std::max(l + db, 0);
    }
    if (grey != 0) {
        r = g = b = l;
    } else {
        r += u[3];
        g += u[4];
        b += u[5];
    }
    if (u[1] != 0) {
        auto contrast = [&](int32_t v) { return (2 * u[1] + 256) * v / 256 - u[1]; };
        r = contrast(r);
        g = contrast(g);
        b = contrast(b);
    }
    auto clamp = [](int32_t v) { return static_cast<BYTE>(std::min(std::max(v, 0), 255)); };
    return RGB(clamp(r), clamp(g), clamp(b));
}

int PgReadFileIntoBlock(HFILE file, HGLOBAL block, uint32_t bytes) {
    auto* out = block != nullptr ? static_cast<BYTE*>(GlobalLock(block)) : nullptr;
    if (out == nullptr) return 0;
    int ok = 1;
    for (uint32_t done = 0; done < bytes && ok != 0;) {
        const UINT piece = std::min<uint32_t>(bytes - done, kReadChunk);
        if (_lread(file, out + done, piece) != piece) ok = 0;
        done += piece;
    }
    GlobalUnlock(block);
    return ok;
}

HBITMAP PgLoadBitmapFile(LPCWSTR path, int32_t* width, int32_t* height) {
    int32_t w = 0, h = 0;
    HFILE file = HFILE_ERROR;
    if (StgOpenBitmapFile(path, &file) != 1) return nullptr;
    HBITMAP bitmap = load_bitmap_file(file, &w, &h);
    _lclose(file);
    if (bitmap != nullptr) {
        if (width != nullptr) *width = w;
        if (height != nullptr) *height = h;
    }
    return bitmap;
}

int32_t PgGetCommonControlsVersion() {
    HMODULE module = LoadLibraryW(TEXT("comctl32.dll"));
    if (module == nullptr) return 0;
    auto get = reinterpret_cast<DLLGETVERSIONPROC>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetVersion")));
    int32_t version = 0;
    if (get != nullptr) {
        DLLVERSIONINFO info{};
        info.cbSize = sizeof info;
        if (SUCCEEDED(get(&info))) version = static_cast<int32_t>(info.dwMajorVersion * 100 + info.dwMinorVersion);
    }
    FreeLibrary(module);
    return version;
}

void PgSetDialogModal(DriverContext* ctx, uint16_t dialogId, int32_t modal) {
    UiWorkArea* ui = PgGetUiWorkArea(ctx);
    if (ui == nullptr || dialogId == 0) return;
    for (uint16_t& id : ui->modalDialogIds) {
        if (modal != 0 && id == 0) {
            id = dialogId;
            return;
        }
        if (modal == 0 && id == dialogId) id = 0;
    }
}

int PgIsDialogModal(DriverContext* ctx, const DialogRecord* page) {
    const UiWorkArea* ui = PgGetUiWorkArea(ctx);
    if (ui == nullptr || page == nullptr) return 0;
    for (uint16_t id : ui->modalDialogIds)
        if (id != 0 && id == page->templateId) return 1;
    return 0;
}

namespace {

// No buffer made and nothing filled.
void reset_offscreen(UiWorkArea* ui) {
    ui->offscreenDc = nullptr;
    ui->offscreenBitmap = nullptr;
    ui->offscreenOldBitmap = nullptr;
    ui->offscreenFilled = 0;
    ui->filledPictureWidth = 0;
    ui->filledPictureHeight = 0;
}

}  // namespace

void PgBeginOffscreen(DriverContext* ctx) {
    UiWorkArea* ui = PgGetDrawState(ctx);
    if (ui == nullptr) return;
    ui->offscreenActive = 1;
    reset_offscreen(ui);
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
    reset_offscreen(ui);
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
