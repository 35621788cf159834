// Pixels onto device contexts: BitBlt, StretchBlt, PatBlt, SetPixel and
// GetPixel, the window system's fills (FillRect, FrameRect, InvertRect,
// DrawFocusRect, DrawEdge, DrawIcon, DrawIconEx) and GdiPaintMask, the one
// call shapes and text paint through. Every raster operation is done by
// the graphics engine's ROP evaluator (EngBitBlt, EngStretchBltROP) on the
// contexts' surfaces, through an engine clip of the context's clip region.
//
// Colours between formats, as Windows converts them: a monochrome device
// bitmap drawn onto colour takes the destination context's text colour for
// 0 and background colour for 1; colour drawn onto a monochrome device
// bitmap gives 1 where it matches the source context's background colour
// and 0 elsewhere; an indexed bitmap with a colour table gives its
// table's colours (to an indexed destination: the nearest entry of the
// destination's table). A hatched brush paints its background in the
// context's background colour when the background mode is OPAQUE and
// leaves it alone when TRANSPARENT.
//
// No state; the contexts' state is read under GdiLock, held while drawing.

#include <algorithm>
#include <cstring>

#include "errhandlingapi.h"
#include "plat_engine_internal.h"
#include "plat_gdi_core.h"
#include "winerror.h"

namespace {

// The engine's hatch bitmaps (1 = hatch line), kept here for the masks of
// transparent hatches.
const BYTE kHatchRows[6][8] = {
    {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00}, {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},
    {0x08, 0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08}, {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},
};

// A surface's pixel format.
struct View {
    SURFOBJ* so = nullptr;
    int bpp = 32;
    const std::vector<RGBQUAD>* table = nullptr;
    bool mono = false;  // a monochrome device bitmap
};

View view_of(const GdiTarget& t) {
    View v;
    v.so = t.so;
    if (t.bitmap != nullptr) {
        v.bpp = t.bitmap->bpp;
        v.table = &t.bitmap->table;
        v.mono = t.bitmap->monoDdb;
    }
    return v;
}

View view_of(const GdiBitmap& b) { return View{b.so, b.bpp, &b.table, b.monoDdb}; }

// A destination pixel value of a colour (0x00RRGGBB).
ULONG pixel_for(const View& v, DWORD rgb) {
    if (v.bpp <= 8) {
        if (v.table == nullptr || v.table->empty()) return rgb == 0xFFFFFF ? 1 : 0;
        return GdiNearestIndex(*v.table, rgb);
    }
    if (v.bpp == 16) return ((rgb >> 19) & 31) << 10 | ((rgb >> 11) & 31) << 5 | ((rgb >> 3) & 31);
    return rgb;
}

// The engine clip of a context's clip (cut to extra when given): null
// when nothing is visible.
struct Clip {
    CLIPOBJ* pco = nullptr;
    RECTL bounds{};
    ~Clip() {
        if (pco != nullptr) PlatEngineDeleteObject(pco);
    }
};

bool make_clip(const std::vector<RECTL>& rects, const RECTL* extra, Clip* out) {
    std::vector<RECTL> cut;
    for (RECTL r : rects) {
        if (extra != nullptr) {
            r = RECTL{std::max(r.left, extra->left), std::max(r.top, extra->top), std::min(r.right, extra->right),
                      std::min(r.bottom, extra->bottom)};
        }
        if (r.left < r.right && r.top < r.bottom) cut.push_back(r);
    }
    if (cut.empty()) return false;
    out->pco = PlatEngineCreateClip(DC_COMPLEX, cut.data(), static_cast<ULONG>(cut.size()), 0);
    out->bounds = out->pco != nullptr ? out->pco->rclBounds : RECTL{};
    return out->pco != nullptr;
}

// A 1-bit engine bitmap.
std::unique_ptr<GdiBitmap> mask_bitmap(LONG w, LONG h) { return GdiNewBitmap(w, h, 1); }

void set_mask_bit(GdiBitmap& m, LONG x, LONG y, bool on) {
    BYTE* row = static_cast<BYTE*>(m.so->pvScan0) + static_cast<ptrdiff_t>(y) * m.so->lDelta;
    const BYTE bit = static_cast<BYTE>(0x80u >> (x & 7));
    row[x >> 3] = on ? static_cast<BYTE>(row[x >> 3] | bit) : static_cast<BYTE>(row[x >> 3] & ~bit);
}

bool mask_bit(const GdiBitmap& m, LONG x, LONG y) {
    const BYTE* row = static_cast<const BYTE*>(m.so->pvScan0) + static_cast<ptrdiff_t>(y) * m.so->lDelta;
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// The engine brush of a GDI brush on a destination.
struct Brush {
    BRUSHOBJ solid{};
    BRUSHOBJ* pbo = nullptr;
    BRUSHOBJ* owned = nullptr;
    XLATEOBJ* xlate = nullptr;
    bool none = false;             // BS_NULL: paints nothing
    int transparentHatch = -1;     // the hatch whose background stays, or -1
    ~Brush() {
        if (owned != nullptr) PlatEngineDeleteObject(owned);
        if (xlate != nullptr) PlatEngineDeleteObject(xlate);
    }
};

bool make_brush(const View& v, const GdiObject* brush, const GdiDcAttrs& a, Brush* out) {
    out->solid.iSolidColor = 0;
    out->pbo = &out->solid;
    if (brush == nullptr || brush->brush.lbStyle == BS_NULL) {
        out->none = true;
        return true;
    }
    const DWORD fg = GdiRgbOf(brush->brush.lbColor);
    switch (brush->brush.lbStyle) {
        case BS_HATCHED: {
            const ULONG hatch = static_cast<ULONG>(brush->brush.lbHatch);
            out->owned = PlatEngineCreateHatchBrush(hatch, pixel_for(v, fg), pixel_for(v, GdiRgbOf(a.bkColour)), 0, v.so);
            if (out->owned == nullptr) return false;
            out->pbo = out->owned;
            if (a.bkMode == TRANSPARENT) out->transparentHatch = static_cast<int>(hatch);
            return true;
        }
        case BS_PATTERN: {
            const GdiBitmap& p = *brush->pattern;
            std::vector<ULONG> table;
            if (p.monoDdb) {
                table = {pixel_for(v, GdiRgbOf(a.textColour)), pixel_for(v, GdiRgbOf(a.bkColour))};
            } else if (p.bpp <= 8) {
                for (const RGBQUAD& q : p.table)
                    table.push_back(pixel_for(v, static_cast<DWORD>(q.rgbRed) << 16 | q.rgbGreen << 8 | q.rgbBlue));
            }
            if (!table.empty()) {
                out->xlate = PlatEngineCreateXlate(XO_TABLE, PAL_INDEXED, PAL_RGB, static_cast<ULONG>(table.size()),
                                                   table.data());
                if (out->xlate == nullptr) return false;
            }
            out->owned = PlatEngineCreatePatternBrush(p.so, out->xlate, 0, v.so);
            if (out->owned == nullptr) return false;
            out->pbo = out->owned;
            return true;
        }
        default: out->solid.iSolidColor = pixel_for(v, fg); return true;
    }
}

// Paints rect (device) of a resolved target with a brush and a ROP3,
// through the clip and an optional mask (1 = paint; its top left at the
// rectangle's top left). A transparent hatch adds its lines to the mask.
bool paint(const GdiTarget& t, const GdiDcAttrs& a, const GdiObject* brush, RECTL rect, ULONG rop3,
           const GdiBitmap* mask, const RECTL* extraClip) {
    if (t.so == nullptr) return true;
    const View v = view_of(t);
    Brush b;
    const bool usesPattern = ((rop3 >> 4) & 0x0F) != (rop3 & 0x0F);
    if (usesPattern && !make_brush(v, brush, a, &b)) return false;
    if (usesPattern && b.none) return true;
    Clip clip;
    if (!make_clip(t.clip, extraClip, &clip)) return true;
    const LONG w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0) return true;
    std::unique_ptr<GdiBitmap> own;
    if (b.transparentHatch >= 0) {
        own = mask_bitmap(w, h);
        if (!own) return false;
        const POINT org = a.brushOrg;
        for (LONG y = 0; y < h; ++y)
            for (LONG x = 0; x < w; ++x) {
                const LONG hx = ((rect.left + x - org.x) % 8 + 8) % 8, hy = ((rect.top + y - org.y) % 8 + 8) % 8;
                const bool line = (kHatchRows[b.transparentHatch][hy] >> (7 - hx)) & 1;
                set_mask_bit(*own, x, y, line && (mask == nullptr || mask_bit(*mask, x, y)));
            }
        mask = own.get();
    }
    POINTL brushOrg{a.brushOrg.x, a.brushOrg.y};
    POINTL maskAt{0, 0};
    const ROP4 rop4 = mask != nullptr ? (0xAAu << 8) | rop3 : (rop3 << 8) | rop3;
    return EngBitBlt(t.so, nullptr, mask != nullptr ? mask->so : nullptr, clip.pco, nullptr, &rect, nullptr,
                     mask != nullptr ? &maskAt : nullptr, b.pbo, &brushOrg, rop4) != FALSE;
}

RECTL device_rect(const GdiDcAttrs& a, LONG l, LONG t, LONG r, LONG b) {
    const LONG dx = a.viewportOrg.x - a.windowOrg.x, dy = a.viewportOrg.y - a.windowOrg.y;
    return RECTL{std::min(l, r) + dx, std::min(t, b) + dy, std::max(l, r) + dx, std::max(t, b) + dy};
}

bool uses_source(DWORD rop) {
    const ULONG r = (rop >> 16) & 0xFF;
    return ((r >> 2) & 0x33) != (r & 0x33);
}

// The source translated for the destination: an XLATEOBJ for an indexed
// source, or the source converted into the destination's indexed format.
struct Source {
    const GdiBitmap* bitmap = nullptr;
    std::unique_ptr<GdiBitmap> converted;
    XLATEOBJ* xlate = nullptr;
    RECTL rect{};
    ~Source() {
        if (xlate != nullptr) PlatEngineDeleteObject(xlate);
    }
};

bool translate_source(const View& dst, const GdiDcAttrs& dstAttrs, const View& src, COLORREF srcBk, RECTL rect,
                      Source* out) {
    out->rect = rect;
    if (src.bpp <= 8) {
        // Indexed source: a table of destination pixels.
        if (dst.mono && src.mono) return true;  // 0 and 1 stay
        std::vector<ULONG> table;
        if (src.mono) {
            table = {pixel_for(dst, GdiRgbOf(dstAttrs.textColour)), pixel_for(dst, GdiRgbOf(dstAttrs.bkColour))};
        } else {
            for (const RGBQUAD& q : *src.table) {
                const DWORD rgb = static_cast<DWORD>(q.rgbRed) << 16 | q.rgbGreen << 8 | q.rgbBlue;
                table.push_back(dst.mono ? (rgb == GdiRgbOf(srcBk) ? 1u : 0u) : pixel_for(dst, rgb));
            }
        }
        if (table.empty()) table = {pixel_for(dst, 0), pixel_for(dst, 0xFFFFFF)};
        out->xlate =
            PlatEngineCreateXlate(XO_TABLE, PAL_INDEXED, PAL_RGB, static_cast<ULONG>(table.size()), table.data());
        return out->xlate != nullptr;
    }
    if (dst.bpp > 8) return true;  // colour to colour: the engine converts
    // Colour onto an indexed destination: converted here, pixel by pixel.
    const RECTL r{std::max(rect.left, LONG{0}), std::max(rect.top, LONG{0}), std::min(rect.right, src.so->sizlBitmap.cx),
                  std::min(rect.bottom, src.so->sizlBitmap.cy)};
    if (r.left >= r.right || r.top >= r.bottom) return true;
    out->converted = GdiNewBitmap(r.right - r.left, r.bottom - r.top, dst.bpp);
    if (!out->converted) return false;
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x) {
            const DWORD rgb = GdiSurfacePixelRgb(src.so, src.bpp, src.table, src.mono, x, y);
            const ULONG v = dst.mono ? (rgb == GdiRgbOf(srcBk) ? 1u : 0u) : pixel_for(dst, rgb);
            BYTE* row = static_cast<BYTE*>(out->converted->so->pvScan0) +
                        static_cast<ptrdiff_t>(y - r.top) * out->converted->so->lDelta;
            const LONG cx = x - r.left;
            switch (dst.bpp) {
                case 1:
                    row[cx >> 3] = v ? static_cast<BYTE>(row[cx >> 3] | (0x80u >> (cx & 7)))
                                     : static_cast<BYTE>(row[cx >> 3] & ~(0x80u >> (cx & 7)));
                    break;
                case 4:
                    row[cx >> 1] = (cx & 1) ? static_cast<BYTE>((row[cx >> 1] & 0xF0) | (v & 0x0F))
                                            : static_cast<BYTE>((row[cx >> 1] & 0x0F) | (v & 0x0F) << 4);
                    break;
                default: row[cx] = static_cast<BYTE>(v); break;
            }
        }
    out->rect = RECTL{rect.left - r.left, rect.top - r.top, rect.right - r.left, rect.bottom - r.top};
    return true;
}

// The transfer: src rect (source device coordinates) onto dst rect (a
// mirrored rectangle mirrors), under a ROP3, with an optional mask in
// source coordinates (1: the ROP, 0: the destination stays).
bool transfer(const GdiTarget& t, const GdiDcAttrs& a, const View& src, COLORREF srcBk, RECTL dst, RECTL from,
              ULONG rop3, const GdiBitmap* mask) {
    if (t.so == nullptr) return true;
    const View dv = view_of(t);
    Source s;
    if (!translate_source(dv, a, src, srcBk, from, &s)) return false;
    Brush b;
    const bool usesPattern = ((rop3 >> 4) & 0x0F) != (rop3 & 0x0F);
    if (usesPattern && !make_brush(dv, GdiFindObject(a.brush), a, &b)) return false;
    if (usesPattern && b.none) b.solid.iSolidColor = 0;
    Clip clip;
    if (!make_clip(t.clip, nullptr, &clip)) return true;
    SURFOBJ* so = s.converted ? s.converted->so : src.so;
    POINTL maskAt{0, 0};
    if (mask != nullptr) maskAt = POINTL{std::min(from.left, from.right), std::min(from.top, from.bottom)};
    const ROP4 rop4 = mask != nullptr ? (0xAAu << 8) | rop3 : (rop3 << 8) | rop3;
    RECTL srcRect = s.rect;
    return EngStretchBltROP(t.so, so, mask != nullptr ? mask->so : nullptr, clip.pco, s.xlate, nullptr, nullptr, &dst,
                            &srcRect, mask != nullptr ? &maskAt : nullptr, COLORONCOLOR, b.pbo, rop4) != FALSE;
}

bool fail(DWORD error) {
    SetLastError(error);
    return false;
}

}  // namespace

bool GdiBltBitmap(HDC hdc, const RECT& dst, const GdiBitmap& src, const RECT& srcRect, DWORD rop,
                  const GdiBitmap* mask) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiTarget t;
    if (!GdiResolveTarget(hdc, &t)) return false;
    const GdiDc* dc = GdiFindDc(hdc);
    const RECTL to = RECTL{dst.left + dc->a.viewportOrg.x - dc->a.windowOrg.x,
                           dst.top + dc->a.viewportOrg.y - dc->a.windowOrg.y,
                           dst.right + dc->a.viewportOrg.x - dc->a.windowOrg.x,
                           dst.bottom + dc->a.viewportOrg.y - dc->a.windowOrg.y};
    // The mask is in source coordinates of the whole bitmap.
    return transfer(t, dc->a, view_of(src), dc->a.bkColour, to, RECTL{srcRect.left, srcRect.top, srcRect.right, srcRect.bottom},
                    (rop >> 16) & 0xFF, mask);
}

bool GdiPaintMask(HDC hdc, const GdiMask& mask, GdiInk ink, const RECTL* extraClip) {
    if (mask.width < 0 || mask.height < 0 || (mask.bits == nullptr && mask.width > 0 && mask.height > 0) ||
        mask.stride < (mask.width + 7) / 8)
        return fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiTarget t;
    if (!GdiResolveTarget(hdc, &t)) return false;
    if (mask.width == 0 || mask.height == 0 || t.so == nullptr) return true;
    const GdiDc* dc = GdiFindDc(hdc);
    std::unique_ptr<GdiBitmap> m = mask_bitmap(mask.width, mask.height);
    if (!m) return false;
    const size_t rowBytes = static_cast<size_t>((mask.width + 7) / 8);
    for (LONG y = 0; y < mask.height; ++y)
        std::memcpy(static_cast<BYTE*>(m->so->pvScan0) + static_cast<ptrdiff_t>(y) * m->so->lDelta,
                    mask.bits + static_cast<size_t>(y) * static_cast<size_t>(mask.stride), rowBytes);
    const RECTL rect{mask.origin.x, mask.origin.y, mask.origin.x + mask.width, mask.origin.y + mask.height};
    const ULONG rop3 = (ink == GdiInk::Pen || ink == GdiInk::Brush) ? EngRop3OfMix(static_cast<MIX>(dc->a.rop2)) : 0xF0;
    GdiObject solid;
    const GdiObject* brush = nullptr;
    switch (ink) {
        case GdiInk::Pen: {
            const GdiObject* pen = GdiFindObject(dc->a.pen);
            if (pen == nullptr || (pen->pen.lopnStyle & PS_STYLE_MASK) == PS_NULL) return true;
            solid.type = OBJ_BRUSH;
            solid.brush = LOGBRUSH{BS_SOLID, pen->pen.lopnColor, 0};
            brush = &solid;
            break;
        }
        case GdiInk::Brush: brush = GdiFindObject(dc->a.brush); break;
        case GdiInk::Text:
        case GdiInk::Background:
            solid.type = OBJ_BRUSH;
            solid.brush = LOGBRUSH{BS_SOLID, ink == GdiInk::Text ? dc->a.textColour : dc->a.bkColour, 0};
            brush = &solid;
            break;
    }
    return paint(t, dc->a, brush, rect, rop3, m.get(), extraClip);
}

// ---------------------------------------------------------------- blits

extern "C" BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiTarget t;
    if (!GdiResolveTarget(hdc, &t)) return FALSE;
    if (uses_source(rop)) return fail(ERROR_INVALID_PARAMETER);
    const GdiDc* dc = GdiFindDc(hdc);
    return paint(t, dc->a, GdiFindObject(dc->a.brush), device_rect(dc->a, x, y, x + w, y + h), (rop >> 16) & 0xFF,
                 nullptr, nullptr);
}

extern "C" BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                           int wSrc, int hSrc, DWORD rop) {
    if (!uses_source(rop)) return PatBlt(hdcDest, xDest, yDest, wDest, hDest, rop);
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiTarget t, s;
    if (!GdiResolveTarget(hdcDest, &t) || !GdiResolveTarget(hdcSrc, &s)) return fail(ERROR_INVALID_HANDLE);
    if (s.so == nullptr) return fail(ERROR_INVALID_PARAMETER);  // a printer context has no pixels to read
    const GdiDc* d = GdiFindDc(hdcDest);
    const GdiDc* sd = GdiFindDc(hdcSrc);
    auto to_dev = [](const GdiDcAttrs& a, LONG x, LONG y) {
        return POINT{x - a.windowOrg.x + a.viewportOrg.x, y - a.windowOrg.y + a.viewportOrg.y};
    };
    const POINT dp = to_dev(d->a, xDest, yDest), sp = to_dev(sd->a, xSrc, ySrc);
    // Negative extents mirror, as the engine's reversed rectangles do.
    const RECTL to{dp.x, dp.y, dp.x + wDest, dp.y + hDest};
    const RECTL from{sp.x, sp.y, sp.x + wSrc, sp.y + hSrc};
    if (wDest == 0 || hDest == 0 || wSrc == 0 || hSrc == 0) return TRUE;
    return transfer(t, d->a, view_of(s), sd->a.bkColour, to, from, (rop >> 16) & 0xFF, nullptr) ? TRUE : FALSE;
}

extern "C" BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    return StretchBlt(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop);
}

extern "C" COLORREF GetPixel(HDC hdc, int x, int y) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiTarget t;
    if (!GdiResolveTarget(hdc, &t) || t.so == nullptr) return CLR_INVALID;
    const GdiDc* dc = GdiFindDc(hdc);
    const RECTL p = device_rect(dc->a, x, y, x, y);
    bool visible = false;
    for (const RECTL& r : t.clip) visible = visible || (p.left >= r.left && p.left < r.right && p.top >= r.top && p.top < r.bottom);
    if (!visible) return CLR_INVALID;
    const View v = view_of(t);
    return GdiColorrefOf(GdiSurfacePixelRgb(t.so, v.bpp, v.table, v.mono, p.left, p.top));
}

extern "C" COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiTarget t;
    if (!GdiResolveTarget(hdc, &t) || t.so == nullptr) return CLR_INVALID;
    const GdiDc* dc = GdiFindDc(hdc);
    const RECTL p = device_rect(dc->a, x, y, x + 1, y + 1);
    GdiObject solid;
    solid.type = OBJ_BRUSH;
    solid.brush = LOGBRUSH{BS_SOLID, color & 0x00FFFFFF, 0};
    if (GetPixel(hdc, x, y) == CLR_INVALID) return CLR_INVALID;
    paint(t, dc->a, &solid, p, 0xF0, nullptr, nullptr);
    return GetPixel(hdc, x, y);
}

// ---------------------------------------------------------------- the window system's fills

namespace {

// A brush handle, or a system colour index + 1 in its place.
const GdiObject* brush_of(HBRUSH hbr) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(hbr);
    if (v >= 1 && v <= 31) hbr = GetSysColorBrush(static_cast<int>(v) - 1);
    const GdiObject* o = GdiFindObject(hbr);
    return o != nullptr && o->type == OBJ_BRUSH ? o : nullptr;
}

bool fill(HDC hdc, const RECT& r, const GdiObject* brush, ULONG rop3) {
    GdiTarget t;
    if (!GdiResolveTarget(hdc, &t)) return false;
    const GdiDc* dc = GdiFindDc(hdc);
    if (r.right <= r.left || r.bottom <= r.top) return true;
    return paint(t, dc->a, brush, device_rect(dc->a, r.left, r.top, r.right, r.bottom), rop3, nullptr, nullptr);
}

GdiObject solid_of(COLORREF c) {
    GdiObject o;
    o.type = OBJ_BRUSH;
    o.brush = LOGBRUSH{BS_SOLID, c & 0x00FFFFFF, 0};
    return o;
}

}  // namespace

extern "C" int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    const GdiObject* brush = brush_of(hbr);
    if (lprc == nullptr || brush == nullptr) return fail(ERROR_INVALID_PARAMETER) ? 1 : 0;
    return fill(hDC, *lprc, brush, 0xF0) ? 1 : 0;
}

extern "C" int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    const GdiObject* brush = brush_of(hbr);
    if (lprc == nullptr || brush == nullptr) return fail(ERROR_INVALID_PARAMETER) ? 1 : 0;
    const RECT r = *lprc;
    if (r.right <= r.left || r.bottom <= r.top) return 1;
    bool ok = fill(hDC, RECT{r.left, r.top, r.right, r.top + 1}, brush, 0xF0);
    ok = fill(hDC, RECT{r.left, r.bottom - 1, r.right, r.bottom}, brush, 0xF0) && ok;
    ok = fill(hDC, RECT{r.left, r.top, r.left + 1, r.bottom}, brush, 0xF0) && ok;
    ok = fill(hDC, RECT{r.right - 1, r.top, r.right, r.bottom}, brush, 0xF0) && ok;
    return ok ? 1 : 0;
}

extern "C" BOOL InvertRect(HDC hDC, const RECT* lprc) {
    if (lprc == nullptr) return fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    return fill(hDC, *lprc, nullptr, 0x55) ? TRUE : FALSE;
}

// Every other pixel of the 1-pixel frame (those whose device x + y is
// even) inverted: drawing it twice takes it away.
extern "C" BOOL DrawFocusRect(HDC hDC, const RECT* lprc) {
    if (lprc == nullptr) return fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiTarget t;
    if (!GdiResolveTarget(hDC, &t)) return FALSE;
    const GdiDc* dc = GdiFindDc(hDC);
    const RECTL r = device_rect(dc->a, lprc->left, lprc->top, lprc->right, lprc->bottom);
    const LONG w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0 || t.so == nullptr) return TRUE;
    std::unique_ptr<GdiBitmap> m = mask_bitmap(w, h);
    if (!m) return FALSE;
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x) {
            const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            set_mask_bit(*m, x, y, border && ((r.left + x + r.top + y) & 1) == 0);
        }
    return paint(t, dc->a, nullptr, r, 0x55, m.get(), nullptr) ? TRUE : FALSE;
}

// Classic 3-D edges: each BDR_ bit a 1-pixel line pair, outer first, in the
// system colours of the classic scheme (BF_FLAT: the shadow colour,
// BF_MONO: the window frame colour). BF_DIAGONAL is not drawn.
extern "C" BOOL DrawEdge(HDC hdc, RECT* qrc, UINT edge, UINT grfFlags) {
    if (qrc == nullptr) return fail(ERROR_INVALID_PARAMETER);
    if (grfFlags & BF_DIAGONAL) return fail(ERROR_NOT_SUPPORTED);
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    if (GdiFindDc(hdc) == nullptr) return fail(ERROR_INVALID_HANDLE);
    RECT r = *qrc;
    struct Layer {
        UINT raised, sunken;
        int raisedTl, raisedBr, sunkenTl, sunkenBr;
    };
    const Layer layers[2] = {
        {BDR_RAISEDOUTER, BDR_SUNKENOUTER, COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT},
        {BDR_RAISEDINNER, BDR_SUNKENINNER, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW, COLOR_3DDKSHADOW, COLOR_3DLIGHT},
    };
    bool ok = true;
    for (const Layer& l : layers) {
        if ((edge & (l.raised | l.sunken)) == 0) continue;
        if (r.right <= r.left || r.bottom <= r.top) break;
        const bool raised = (edge & l.raised) != 0;
        int tl = raised ? l.raisedTl : l.sunkenTl, br = raised ? l.raisedBr : l.sunkenBr;
        if (grfFlags & BF_MONO) tl = br = COLOR_WINDOWFRAME;
        else if (grfFlags & BF_FLAT) tl = br = COLOR_BTNSHADOW;
        const GdiObject top = solid_of(GetSysColor(tl)), bottom = solid_of(GetSysColor(br));
        if (grfFlags & BF_TOP) ok = fill(hdc, RECT{r.left, r.top, r.right, r.top + 1}, &top, 0xF0) && ok;
        if (grfFlags & BF_LEFT) ok = fill(hdc, RECT{r.left, r.top, r.left + 1, r.bottom}, &top, 0xF0) && ok;
        if (grfFlags & BF_BOTTOM) ok = fill(hdc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, &bottom, 0xF0) && ok;
        if (grfFlags & BF_RIGHT) ok = fill(hdc, RECT{r.right - 1, r.top, r.right, r.bottom}, &bottom, 0xF0) && ok;
        if (grfFlags & BF_LEFT) ++r.left;
        if (grfFlags & BF_TOP) ++r.top;
        if (grfFlags & BF_RIGHT) --r.right;
        if (grfFlags & BF_BOTTOM) --r.bottom;
    }
    if ((grfFlags & BF_MIDDLE) && r.right > r.left && r.bottom > r.top) {
        const GdiObject face = solid_of(GetSysColor((grfFlags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE));
        ok = fill(hdc, r, &face, 0xF0) && ok;
    }
    if (grfFlags & BF_ADJUST) *qrc = r;
    return ok ? TRUE : FALSE;
}

// Icons of LoadIconW carry no image data in the stand-in (the resource
// script names only their ids), so an icon draws a defined picture of its
// own: a 1-pixel black frame around a fill whose colour follows from the
// icon's id, so that two icons differ where they are drawn.
extern "C" BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT istepIfAniCur,
                           HBRUSH hbrFlickerFreeDraw, UINT diFlags) {
    (void)istepIfAniCur;
    (void)hbrFlickerFreeDraw;
    const uintptr_t v = reinterpret_cast<uintptr_t>(hIcon);
    const uintptr_t key = v >> 4;
    if ((v & 0xF) != 0 || key < 0x10000 || key >= 0x20000) return fail(ERROR_INVALID_CURSOR_HANDLE);
    const DWORD id = static_cast<DWORD>(key - 0x10000);
    const int cx = cxWidth != 0 ? cxWidth : 32, cy = cyWidth != 0 ? cyWidth : 32;
    if (cx < 0 || cy < 0) return fail(ERROR_INVALID_PARAMETER);
    if ((diFlags & DI_NORMAL) == 0) return TRUE;
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    if (GdiFindDc(hdc) == nullptr) return fail(ERROR_INVALID_HANDLE);
    const GdiObject frame = solid_of(0);
    const GdiObject inside = solid_of(RGB((id * 67) & 0xFF, (id * 131 + 80) & 0xFF, (id * 29 + 160) & 0xFF));
    bool ok = fill(hdc, RECT{xLeft, yTop, xLeft + cx, yTop + cy}, &frame, 0xF0);
    ok = fill(hdc, RECT{xLeft + 1, yTop + 1, xLeft + cx - 1, yTop + cy - 1}, &inside, 0xF0) && ok;
    return ok ? TRUE : FALSE;
}

extern "C" BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon) {
    return DrawIconEx(hDC, X, Y, hIcon, 32, 32, 0, nullptr, DI_NORMAL);
}
