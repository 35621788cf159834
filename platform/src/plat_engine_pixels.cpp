// Graphics-engine stand-in: pixel operations on engine bitmaps
// (EngCopyBits, EngBitBlt, EngStretchBlt, EngStretchBltROP) and the fills
// the engine's text drawing uses.
//
// One routine (draw) does every transfer: for each destination pixel that
// the clip lets through it finds the source pixel (same size, or nearest
// neighbour when stretching, mirrored when asked), the mask bit and the
// brush pixel, and applies the ROP3 that the mask bit selects from the ROP4
// bit by bit over the pixel values. Device surfaces are reached only
// through the owning driver's DrvCopyBits, as the engine does: read into
// an engine bitmap, drawn there, written back.
//
// Keeps no state; the surfaces belong to the drawing thread.

#include <algorithm>
#include <cstring>

#include "errhandlingapi.h"
#include "plat_engine_internal.h"

namespace {

// ---------------------------------------------------------------- pixels

// Pixel access to a bitmap (or to bare 1-bit rows): row y starts at
// scan0 + y x delta.
struct Pixels {
    BYTE* scan0 = nullptr;
    LONG delta = 0;
    ULONG format = 0;
    LONG cx = 0;
    LONG cy = 0;
};

Pixels pixels_of(SURFOBJ* so) {
    return Pixels{static_cast<BYTE*>(so->pvScan0), so->lDelta, so->iBitmapFormat, so->sizlBitmap.cx,
                  so->sizlBitmap.cy};
}

bool inside(const Pixels& p, LONG x, LONG y) { return x >= 0 && y >= 0 && x < p.cx && y < p.cy; }

const BYTE* row_of(const Pixels& p, LONG y) { return p.scan0 + static_cast<ptrdiff_t>(y) * p.delta; }

ULONG get_pixel(const Pixels& p, LONG x, LONG y) {
    const BYTE* row = row_of(p, y);
    switch (p.format) {
        case BMF_1BPP: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
        case BMF_4BPP: return (x & 1) ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4;
        case BMF_8BPP: return row[x];
        case BMF_16BPP: return row[2 * x] | static_cast<ULONG>(row[2 * x + 1]) << 8;
        case BMF_24BPP:
            return row[3 * x] | static_cast<ULONG>(row[3 * x + 1]) << 8 | static_cast<ULONG>(row[3 * x + 2]) << 16;
        case BMF_32BPP: {
            ULONG v = 0;
            std::memcpy(&v, row + 4 * x, 4);
            return v;
        }
        default: return 0;
    }
}

void put_pixel(const Pixels& p, LONG x, LONG y, ULONG v) {
    BYTE* row = const_cast<BYTE*>(row_of(p, y));
    switch (p.format) {
        case BMF_1BPP: {
            const BYTE bit = static_cast<BYTE>(0x80u >> (x & 7));
            row[x >> 3] = (v & 1) ? static_cast<BYTE>(row[x >> 3] | bit) : static_cast<BYTE>(row[x >> 3] & ~bit);
            break;
        }
        case BMF_4BPP: {
            BYTE& b = row[x >> 1];
            b = (x & 1) ? static_cast<BYTE>((b & 0xF0) | (v & 0x0F)) : static_cast<BYTE>((b & 0x0F) | (v & 0x0F) << 4);
            break;
        }
        case BMF_8BPP: row[x] = static_cast<BYTE>(v); break;
        case BMF_16BPP:
            row[2 * x] = static_cast<BYTE>(v);
            row[2 * x + 1] = static_cast<BYTE>(v >> 8);
            break;
        case BMF_24BPP:
            row[3 * x] = static_cast<BYTE>(v);
            row[3 * x + 1] = static_cast<BYTE>(v >> 8);
            row[3 * x + 2] = static_cast<BYTE>(v >> 16);
            break;
        case BMF_32BPP: std::memcpy(row + 4 * x, &v, 4); break;
        default: break;
    }
}

bool is_indexed(ULONG format) { return format >= BMF_1BPP && format <= BMF_8BPP; }

ULONG value_mask(ULONG format) {
    static const ULONG kMask[] = {0, 0x1, 0xF, 0xFF, 0x7FFF, 0xFFFFFF, 0xFFFFFFFF};
    return format < sizeof kMask / sizeof kMask[0] ? kMask[format] : 0;
}

// 5 bits to 8, spread over the whole range (31 is 255).
ULONG expand5(ULONG v) { return (v << 3) | (v >> 2); }

// A colour pixel as 0x00RRGGBB.
ULONG to_rgb(ULONG format, ULONG v) {
    if (format == BMF_16BPP)
        return expand5((v >> 10) & 0x1F) << 16 | expand5((v >> 5) & 0x1F) << 8 | expand5(v & 0x1F);
    return v & 0xFFFFFF;
}

// 0x00RRGGBB as a pixel of a colour format, or of 1 bit by the brightness
// threshold (white from 128 of 255).
ULONG from_rgb(ULONG format, ULONG rgb) {
    const ULONG r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    switch (format) {
        case BMF_1BPP: return (r * 30 + g * 59 + b * 11) / 100 >= 128 ? 1u : 0u;
        case BMF_16BPP: return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
        default: return rgb;
    }
}

// How a source pixel becomes a destination pixel.
struct Translate {
    enum Kind { Keep, Table, Convert } kind = Keep;
    const ULONG* table = nullptr;
    ULONG entries = 0;
    ULONG srcFormat = 0;
    ULONG dstFormat = 0;
    ULONG dstMask = 0;
};

bool make_translate(ULONG srcFormat, ULONG dstFormat, const XLATEOBJ* pxlo, Translate* t) {
    t->srcFormat = srcFormat;
    t->dstFormat = dstFormat;
    t->dstMask = value_mask(dstFormat);
    if (is_indexed(srcFormat)) {
        if (pxlo != nullptr && (pxlo->flXlate & XO_TABLE) && pxlo->pulXlate != nullptr) {
            t->kind = Translate::Table;
            t->table = pxlo->pulXlate;
            t->entries = pxlo->cEntries;
            return true;
        }
        t->kind = Translate::Keep;
        return is_indexed(dstFormat);
    }
    t->kind = Translate::Convert;
    return !is_indexed(dstFormat) || dstFormat == BMF_1BPP;
}

ULONG translate(const Translate& t, ULONG v) {
    switch (t.kind) {
        case Translate::Table: return (v < t.entries ? t.table[v] : 0) & t.dstMask;
        case Translate::Keep: return v & t.dstMask;
        default: return t.srcFormat == t.dstFormat ? v & t.dstMask : from_rgb(t.dstFormat, to_rgb(t.srcFormat, v));
    }
}

// ---------------------------------------------------------------- ROPs

// Whether a ROP3 reads the destination, the source, the pattern.
bool rop_uses_dest(ULONG rop) { return ((rop >> 1) & 0x55) != (rop & 0x55); }
bool rop_uses_source(ULONG rop) { return ((rop >> 2) & 0x33) != (rop & 0x33); }
bool rop_uses_pattern(ULONG rop) { return ((rop >> 4) & 0x0F) != (rop & 0x0F); }

// The ROP3 over pixel values, bit by bit: bit i of the ROP is the result
// for pattern bit (i >> 2) & 1, source bit (i >> 1) & 1, destination i & 1.
ULONG apply_rop3(ULONG rop, ULONG p, ULONG s, ULONG d) {
    ULONG r = 0;
    for (int i = 0; i < 8; ++i)
        if ((rop >> i) & 1) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return r;
}

// The ROP3 of a two-operand raster operation (R2_* 1..16) with the
// pattern in place of the pen; 0xF0 (pattern copy) for other codes.
ULONG rop3_of_r2(ULONG r2) {
    if (r2 < 1 || r2 > 16) return 0xF0;
    const ULONG f = r2 - 1;  // bit (p << 1 | d) is the result
    ULONG rop = 0;
    for (int i = 0; i < 8; ++i)
        if ((f >> (((i >> 2) << 1) | (i & 1))) & 1) rop |= 1u << i;
    return rop;
}

// ---------------------------------------------------------------- brushes

struct Pattern {
    bool solid = true;
    ULONG color = 0;
    Pixels bits;
    Translate translate;
    POINTL origin{};
};

// The brush as the engine draws it on a destination format; false (with
// the last error) for a brush the engine cannot draw.
bool make_pattern(BRUSHOBJ* pbo, const POINTL* origin, ULONG dstFormat, Pattern* out) {
    if (pbo == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (pbo->iSolidColor != 0xFFFFFFFF) {
        out->solid = true;
        out->color = pbo->iSolidColor & value_mask(dstFormat);
        return true;
    }
    const EngBrush* brush = EngFind<EngBrush>(pbo);
    if (brush == nullptr || brush->patternSo == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    out->solid = false;
    out->bits = pixels_of(brush->patternSo);
    out->origin = origin != nullptr ? *origin : POINTL{0, 0};
    if (!make_translate(out->bits.format, dstFormat, brush->xlate, &out->translate)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    return true;
}

LONG wrap(LONG v, LONG n) {
    const LONG m = v % n;
    return m < 0 ? m + n : m;
}

ULONG pattern_pixel(const Pattern& p, LONG x, LONG y) {
    if (p.solid) return p.color;
    return translate(p.translate, get_pixel(p.bits, wrap(x - p.origin.x, p.bits.cx), wrap(y - p.origin.y, p.bits.cy)));
}

// ---------------------------------------------------------------- the transfer

struct Blt {
    Pixels dst;
    RECTL rect{};          // destination rectangle, well ordered, destination coordinates
    bool flipX = false;    // mirrored destination
    bool flipY = false;
    const Pixels* src = nullptr;
    RECTL srcRect{};       // well ordered; stretched onto rect when its size differs
    Translate translate;
    const Pixels* mask = nullptr;
    POINTL maskAt{};       // mask pixel of the source rectangle's top left
    const Pattern* pattern = nullptr;
    ULONG rop4 = 0xCCCC;
};

RECTL normalized(const RECTL& r, bool* flipX, bool* flipY) {
    RECTL n = r;
    if (flipX != nullptr) *flipX = r.left > r.right;
    if (flipY != nullptr) *flipY = r.top > r.bottom;
    if (n.left > n.right) std::swap(n.left, n.right);
    if (n.top > n.bottom) std::swap(n.top, n.bottom);
    return n;
}

RECTL intersect(const RECTL& a, const RECTL& b) {
    return RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
}

bool empty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }

// The parts of `area` the clip lets through.
std::vector<RECTL> clipped(const CLIPOBJ* pco, const RECTL& area) {
    std::vector<RECTL> out;
    std::vector<RECTL> region = EngClipRegion(pco);
    if (region.empty()) region.push_back(area);
    for (const RECTL& r : region) {
        const RECTL c = intersect(r, area);
        if (!empty(c)) out.push_back(c);
    }
    return out;
}

// Offset inside the source rectangle of a destination offset: the same,
// or the nearest neighbour when the sizes differ.
LONG source_offset(LONG d, LONG dstSize, LONG srcSize) {
    if (dstSize == srcSize) return d;
    return static_cast<LONG>((2 * static_cast<int64_t>(d) + 1) * srcSize / (2 * static_cast<int64_t>(dstSize)));
}

void draw(const Blt& b, const std::vector<RECTL>& clip) {
    const ULONG fg = b.rop4 & 0xFF;
    const ULONG bg = b.mask != nullptr ? (b.rop4 >> 8) & 0xFF : fg;
    const bool needDest = rop_uses_dest(fg) || rop_uses_dest(bg);
    const bool needSource = b.src != nullptr && (rop_uses_source(fg) || rop_uses_source(bg));
    const bool needPattern = b.pattern != nullptr && (rop_uses_pattern(fg) || rop_uses_pattern(bg));
    const ULONG dstMask = value_mask(b.dst.format);
    const LONG w = b.rect.right - b.rect.left;
    const LONG h = b.rect.bottom - b.rect.top;
    const LONG sw = b.src != nullptr ? b.srcRect.right - b.srcRect.left : w;
    const LONG sh = b.src != nullptr ? b.srcRect.bottom - b.srcRect.top : h;
    for (const RECTL& c : clip) {
        for (LONG y = c.top; y < c.bottom; ++y) {
            LONG dy = y - b.rect.top;
            if (b.flipY) dy = h - 1 - dy;
            const LONG oy = source_offset(dy, h, sh);
            const LONG sy = b.srcRect.top + oy;
            if (needSource && (sy < 0 || sy >= b.src->cy)) continue;
            for (LONG x = c.left; x < c.right; ++x) {
                LONG dx = x - b.rect.left;
                if (b.flipX) dx = w - 1 - dx;
                const LONG ox = source_offset(dx, w, sw);
                const LONG sx = b.srcRect.left + ox;
                if (needSource && (sx < 0 || sx >= b.src->cx)) continue;
                ULONG rop = fg;
                if (b.mask != nullptr) {
                    const LONG mx = b.maskAt.x + ox, my = b.maskAt.y + oy;
                    if (!inside(*b.mask, mx, my)) continue;
                    rop = get_pixel(*b.mask, mx, my) ? fg : bg;
                }
                const ULONG s = needSource ? translate(b.translate, get_pixel(*b.src, sx, sy)) : 0;
                const ULONG p = needPattern ? pattern_pixel(*b.pattern, x, y) : 0;
                const ULONG d = needDest ? get_pixel(b.dst, x, y) : 0;
                put_pixel(b.dst, x, y, apply_rop3(rop, p, s, d) & dstMask);
            }
        }
    }
}

// ---------------------------------------------------------------- device surfaces

PFN_DrvCopyBits driver_copy_bits(SURFOBJ* device) {
    return reinterpret_cast<PFN_DrvCopyBits>(
        reinterpret_cast<void (*)()>(EngDriverFunction(device->hdev, INDEX_DrvCopyBits)));
}

// Engine callbacks nest at most this deep on one thread (a driver that
// hands a device surface straight back to the engine would loop).
thread_local int t_callbackDepth = 0;
constexpr int kMaxCallbackDepth = 4;

// DrvCopyBits of the driver that owns `device` (the destination or the
// source), recorded in the call log.
BOOL call_copy_bits(SURFOBJ* device, SURFOBJ* dst, SURFOBJ* src, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                    POINTL* pptlSrc) {
    PFN_DrvCopyBits copy = driver_copy_bits(device);
    if (copy == nullptr || t_callbackDepth >= kMaxCallbackDepth) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    ++t_callbackDepth;
    const BOOL ok = copy(dst, src, pco, pxlo, prclDest, pptlSrc);
    --t_callbackDepth;
    EngRecordCall(EngCallRecord(PLAT_ENGINE_CALL_DRV_COPYBITS, ok, dst, src, prclDest, pco, nullptr));
    return ok;
}

// An engine work bitmap, top row first, locked; null when no memory.
SURFOBJ* work_bitmap(LONG cx, LONG cy, ULONG format, HSURF* handle) {
    HBITMAP_ENG bitmap = EngCreateBitmap(SIZEL{cx, cy}, 0, format, BMF_TOPDOWN, nullptr);
    *handle = reinterpret_cast<HSURF>(bitmap);
    SURFOBJ* so = bitmap != nullptr ? EngLockSurface(*handle) : nullptr;
    if (so == nullptr && bitmap != nullptr) EngDeleteSurface(*handle);
    return so;
}

void release(SURFOBJ* so, HSURF handle) {
    if (so != nullptr) EngUnlockSurface(so);
    if (handle != nullptr) EngDeleteSurface(handle);
}

// What one transfer call asks for, before surfaces are resolved.
struct Request {
    SURFOBJ* dst = nullptr;
    SURFOBJ* src = nullptr;
    SURFOBJ* mask = nullptr;
    CLIPOBJ* pco = nullptr;
    XLATEOBJ* pxlo = nullptr;
    RECTL dstRect{};      // as given (may be mirrored)
    RECTL srcRect{};      // as given (may be mirrored); same size as dstRect unless stretching
    POINTL maskAt{};
    BRUSHOBJ* pbo = nullptr;
    POINTL brushOrigin{};
    bool hasBrushOrigin = false;
    ULONG rop4 = 0xCCCC;
};

// Draws a request whose destination and source are engine bitmaps.
BOOL draw_request(const Request& q) {
    bool flipX = false, flipY = false, srcFlipX = false, srcFlipY = false;
    const RECTL rect = normalized(q.dstRect, &flipX, &flipY);
    Blt b;
    b.dst = pixels_of(q.dst);
    b.rect = rect;
    b.rop4 = q.rop4;
    const ULONG fg = q.rop4 & 0xFF, bg = q.mask != nullptr ? (q.rop4 >> 8) & 0xFF : fg;
    Pixels src, mask;
    if (rop_uses_source(fg) || rop_uses_source(bg)) {
        if (q.src == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        src = pixels_of(q.src);
        b.src = &src;
        b.srcRect = normalized(q.srcRect, &srcFlipX, &srcFlipY);
        if (!make_translate(src.format, b.dst.format, q.pxlo, &b.translate)) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return FALSE;
        }
    }
    b.flipX = flipX != srcFlipX;
    b.flipY = flipY != srcFlipY;
    if (q.mask != nullptr) {
        if (q.mask->iBitmapFormat != BMF_1BPP || q.mask->iType != STYPE_BITMAP) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        mask = pixels_of(q.mask);
        b.mask = &mask;
        b.maskAt = q.maskAt;
    }
    Pattern pattern;
    if (rop_uses_pattern(fg) || rop_uses_pattern(bg)) {
        if (!make_pattern(q.pbo, q.hasBrushOrigin ? &q.brushOrigin : nullptr, b.dst.format, &pattern)) return FALSE;
        b.pattern = &pattern;
    }
    const RECTL area = intersect(rect, RECTL{0, 0, b.dst.cx, b.dst.cy});
    if (!empty(area)) draw(b, clipped(q.pco, area));
    return TRUE;
}

// Draws a request onto a device surface: the part of the destination that
// the clip lets through is drawn into an engine bitmap of the device's
// format (first read from the device when the ROP reads the destination,
// else white), which the driver's DrvCopyBits then writes back.
BOOL draw_onto_device(Request q) {
    RECTL rect = normalized(q.dstRect, nullptr, nullptr);
    RECTL area = intersect(rect, RECTL{0, 0, q.dst->sizlBitmap.cx, q.dst->sizlBitmap.cy});
    if (q.pco != nullptr && q.pco->iDComplexity != DC_TRIVIAL) area = intersect(area, q.pco->rclBounds);
    if (empty(area)) return TRUE;
    SURFOBJ* device = q.dst;
    HSURF handle = nullptr;
    SURFOBJ* work = work_bitmap(area.right - area.left, area.bottom - area.top, device->iBitmapFormat, &handle);
    if (work == nullptr) return FALSE;
    RECTL whole = {0, 0, work->sizlBitmap.cx, work->sizlBitmap.cy};
    EngEraseSurface(work, &whole, 0xFFFFFFFF);
    const ULONG fg = q.rop4 & 0xFF, bg = q.mask != nullptr ? (q.rop4 >> 8) & 0xFF : fg;
    BOOL ok = TRUE;
    if (rop_uses_dest(fg) || rop_uses_dest(bg)) {
        POINTL from = {area.left, area.top};
        ok = call_copy_bits(device, work, device, nullptr, nullptr, &whole, &from);
    }
    if (ok) {
        // The same request moved into the work bitmap's coordinates.
        Request moved = q;
        moved.dst = work;
        moved.dstRect.left -= area.left;
        moved.dstRect.right -= area.left;
        moved.dstRect.top -= area.top;
        moved.dstRect.bottom -= area.top;
        moved.brushOrigin.x -= area.left;
        moved.brushOrigin.y -= area.top;
        moved.hasBrushOrigin = true;
        ULONG count = 0;
        CLIPOBJ* clip = nullptr;
        if (q.pco != nullptr && q.pco->iDComplexity != DC_TRIVIAL) {
            clip = PlatEngineIntersectClip(q.pco, &area, -area.left, -area.top, &count);
            ok = clip != nullptr;
        }
        moved.pco = clip;
        if (ok) ok = draw_request(moved);
        if (clip != nullptr) PlatEngineDeleteObject(clip);
    }
    if (ok) {
        POINTL origin = {0, 0};
        ok = call_copy_bits(device, device, work, q.pco, nullptr, &area, &origin);
    }
    release(work, handle);
    return ok;
}

// Replaces a device-surface source by an engine bitmap of the part read
// (the driver's DrvCopyBits fills it); *handle receives the bitmap to
// release. False when it cannot be had.
bool read_device_source(Request* q, HSURF* handle, SURFOBJ** work) {
    const RECTL from = normalized(q->srcRect, nullptr, nullptr);
    if (empty(from)) return true;
    *work = work_bitmap(from.right - from.left, from.bottom - from.top, q->src->iBitmapFormat, handle);
    if (*work == nullptr) return false;
    RECTL whole = {0, 0, (*work)->sizlBitmap.cx, (*work)->sizlBitmap.cy};
    POINTL at = {from.left, from.top};
    if (!call_copy_bits(q->src, *work, q->src, nullptr, nullptr, &whole, &at)) return false;
    const LONG dx = from.left, dy = from.top;
    q->src = *work;
    q->srcRect.left -= dx;
    q->srcRect.right -= dx;
    q->srcRect.top -= dy;
    q->srcRect.bottom -= dy;
    return true;
}

BOOL run_request(Request q) {
    HSURF readHandle = nullptr;
    SURFOBJ* readSo = nullptr;
    if (q.src != nullptr && q.src->iType != STYPE_BITMAP && !read_device_source(&q, &readHandle, &readSo)) {
        release(readSo, readHandle);
        return FALSE;
    }
    const BOOL ok = q.dst->iType == STYPE_BITMAP ? draw_request(q) : draw_onto_device(q);
    release(readSo, readHandle);
    return ok;
}

bool live(SURFOBJ* pso) { return pso != nullptr && EngSurfaceOf(pso) != nullptr; }

bool known_mode(ULONG iMode) { return iMode >= BLACKONWHITE && iMode <= HALFTONE; }

BOOL record(ULONG kind, BOOL ok, SURFOBJ* dst, SURFOBJ* src, const RECTL* prcl, const CLIPOBJ* pco,
            const BRUSHOBJ* pbo, ULONG rop, ULONG mode) {
    PLAT_ENGINE_CALL call = EngCallRecord(kind, ok, dst, src, prcl, pco, pbo);
    call.ulRop = rop;
    call.iMode = mode;
    EngRecordCall(call);
    return ok;
}

BOOL stretch(ULONG kind, SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
             RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
    BOOL ok = FALSE;
    if (!live(psoDest) || !live(psoSrc) || (psoMask != nullptr && !live(psoMask)) || prclDest == nullptr ||
        prclSrc == nullptr || !known_mode(iMode)) {
        SetLastError(ERROR_INVALID_PARAMETER);
    } else {
        Request q;
        q.dst = psoDest;
        q.src = psoSrc;
        q.mask = psoMask;
        q.pco = pco;
        q.pxlo = pxlo;
        q.dstRect = *prclDest;
        q.srcRect = *prclSrc;
        q.maskAt = pptlMask != nullptr ? *pptlMask : POINTL{0, 0};
        q.pbo = pbo;
        q.rop4 = rop4;
        ok = run_request(q);
    }
    return record(kind, ok, psoDest, psoSrc, prclDest, pco, pbo, rop4, iMode);
}

}  // namespace

extern "C" BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                            POINTL* pptlSrc) {
    BOOL ok = FALSE;
    if (!live(psoDest) || !live(psoSrc) || prclDest == nullptr || pptlSrc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
    } else if (psoDest->iType != STYPE_BITMAP || psoSrc->iType != STYPE_BITMAP) {
        // A device surface is read or written by its own driver.
        ok = call_copy_bits(psoDest->iType != STYPE_BITMAP ? psoDest : psoSrc, psoDest, psoSrc, pco, pxlo, prclDest,
                            pptlSrc);
    } else {
        Request q;
        q.dst = psoDest;
        q.src = psoSrc;
        q.pco = pco;
        q.pxlo = pxlo;
        q.dstRect = *prclDest;
        const RECTL n = normalized(*prclDest, nullptr, nullptr);
        q.srcRect = RECTL{pptlSrc->x, pptlSrc->y, pptlSrc->x + (n.right - n.left), pptlSrc->y + (n.bottom - n.top)};
        ok = run_request(q);
    }
    return record(PLAT_ENGINE_CALL_COPYBITS, ok, psoDest, psoSrc, prclDest, pco, nullptr, 0xCCCC, 0);
}

extern "C" BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                          RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                          ROP4 rop4) {
    BOOL ok = FALSE;
    const ULONG fg = rop4 & 0xFF, bg = (rop4 >> 8) & 0xFF;
    const bool needSource = rop_uses_source(fg) || (psoMask != nullptr && rop_uses_source(bg));
    if (!live(psoTrg) || prclTrg == nullptr || (needSource && (!live(psoSrc) || pptlSrc == nullptr)) ||
        (psoMask != nullptr && !live(psoMask))) {
        SetLastError(ERROR_INVALID_PARAMETER);
    } else {
        Request q;
        q.dst = psoTrg;
        q.src = needSource ? psoSrc : nullptr;
        q.mask = psoMask;
        q.pco = pco;
        q.pxlo = pxlo;
        q.dstRect = *prclTrg;
        const RECTL n = normalized(*prclTrg, nullptr, nullptr);
        const POINTL s = pptlSrc != nullptr ? *pptlSrc : POINTL{0, 0};
        q.srcRect = RECTL{s.x, s.y, s.x + (n.right - n.left), s.y + (n.bottom - n.top)};
        q.maskAt = pptlMask != nullptr ? *pptlMask : POINTL{0, 0};
        q.pbo = pbo;
        q.hasBrushOrigin = pptlBrush != nullptr;
        if (pptlBrush != nullptr) q.brushOrigin = *pptlBrush;
        q.rop4 = rop4 & 0xFFFF;
        ok = run_request(q);
    }
    return record(PLAT_ENGINE_CALL_BITBLT, ok, psoTrg, psoSrc, prclTrg, pco, pbo, rop4, 0);
}

extern "C" BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                              COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                              POINTL* pptlMask, ULONG iMode) {
    (void)pca;
    (void)pptlHTOrg;
    // With a mask the source goes where the mask is 1.
    return stretch(PLAT_ENGINE_CALL_STRETCHBLT, psoDest, psoSrc, psoMask, pco, pxlo, prclDest, prclSrc, pptlMask,
                   iMode, nullptr, psoMask != nullptr ? 0xAACC : 0xCCCC);
}

extern "C" BOOL EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                 COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                                 POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
    (void)pca;
    (void)pptlHTOrg;
    return stretch(PLAT_ENGINE_CALL_STRETCHBLTROP, psoDest, psoSrc, psoMask, pco, pxlo, prclDest, prclSrc, pptlMask,
                   iMode, pbo, rop4 & 0xFFFF);
}

BOOL EngFillRect(SURFOBJ* pso, const RECTL& rcl, CLIPOBJ* pco, BRUSHOBJ* pbo, const POINTL* pptlBrush, ULONG rop3) {
    Request q;
    q.dst = pso;
    q.pco = pco;
    q.dstRect = rcl;
    q.pbo = pbo;
    q.hasBrushOrigin = pptlBrush != nullptr;
    if (pptlBrush != nullptr) q.brushOrigin = *pptlBrush;
    q.rop4 = (rop3 << 8) | rop3;
    return draw_request(q);
}

BOOL EngDrawGlyphBits(SURFOBJ* pso, LONG x, LONG y, const SIZEL& size, const BYTE* bits, ULONG cjRow, CLIPOBJ* pco,
                      BRUSHOBJ* pbo, ULONG rop3) {
    Pattern pattern;
    if (!make_pattern(pbo, nullptr, pso->iBitmapFormat, &pattern)) return FALSE;
    Pixels mask{const_cast<BYTE*>(bits), static_cast<LONG>(cjRow), BMF_1BPP, size.cx, size.cy};
    Blt b;
    b.dst = pixels_of(pso);
    b.rect = RECTL{x, y, x + size.cx, y + size.cy};
    b.mask = &mask;
    b.pattern = &pattern;
    // The brush where the glyph has ink, the destination elsewhere.
    b.rop4 = 0xAA00 | (rop3 & 0xFF);
    const RECTL area = intersect(b.rect, RECTL{0, 0, b.dst.cx, b.dst.cy});
    if (!empty(area)) draw(b, clipped(pco, area));
    return TRUE;
}

ULONG EngRop3OfMix(MIX mix) { return rop3_of_r2(mix & 0xFF); }
