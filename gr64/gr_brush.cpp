// Brush realisation: the engine hands the driver a hatch style or a pattern
// bitmap and gets back a RealizedBrush whose pattern is always 32 x 32
// pixels, 1 bit per pixel with a foreground and a background colour (hatches,
// 1-bit patterns, 24-bit 8 x 8 patterns of at most two colours) or 24 bits
// per pixel as blue, green, red. Patterns are read in their stored order
// from pvBits, tiled modulo their size with the row stride, and turned top
// row first at the end. DrvDitherColor leaves every solid colour to the
// engine.
//
// The brush memory comes from the engine (BRUSHOBJ_pvAllocRbrush) and is
// owned by it; a temporary engine bitmap is used for scaling colour patterns.

#include <algorithm>
#include <cstring>
#include <iterator>

#include "gr_private.h"

namespace {

constexpr uint32_t EDGE = GR_PATTERN_EDGE;
constexpr uint32_t MONO_ROW_BYTES = EDGE / 8;
constexpr uint32_t COLOR_ROW_BYTES = EDGE * 3;

// The standard hatches, 8 x 8, one byte per row, bit 7 the leftmost pixel,
// 1 = hatch line; indexed by HS_* (0..5).
const uint8_t kHatchRows[][8] = {
    {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},  // HS_HORIZONTAL
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // HS_VERTICAL
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // HS_FDIAGONAL
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // HS_BDIAGONAL
    {0x08, 0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08},  // HS_CROSS
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // HS_DIAGCROSS
};
static_assert(std::size(kHatchRows) == HS_DDI_MAX);

// A pattern bitmap's pixels in stored order, with its bounds checked.
struct PatternView {
    const uint8_t* bits;  // first stored row (pvBits)
    uint32_t stride;      // |lDelta|
    uint32_t width;
    uint32_t height;
    uint32_t bitsPerPixel;
    bool bottomUp;        // the stored rows run from the bottom row up
};

uint32_t bits_per_pixel(ULONG format) {
    switch (format) {
        case BMF_1BPP: return 1;
        case BMF_4BPP: return 4;
        case BMF_8BPP: return 8;
        case BMF_16BPP: return 16;
        case BMF_24BPP: return 24;
        case BMF_32BPP: return 32;
        default: return 0;
    }
}

// False for a pattern whose rows would be read outside its bits.
bool view_of(const SURFOBJ* so, PatternView* v) {
    if (so == nullptr || so->pvBits == nullptr || so->sizlBitmap.cx <= 0 || so->sizlBitmap.cy <= 0) return false;
    v->bitsPerPixel = bits_per_pixel(so->iBitmapFormat);
    v->bits = static_cast<const uint8_t*>(so->pvBits);
    v->width = static_cast<uint32_t>(so->sizlBitmap.cx);
    v->height = static_cast<uint32_t>(so->sizlBitmap.cy);
    v->stride = static_cast<uint32_t>(so->lDelta < 0 ? -static_cast<int64_t>(so->lDelta) : so->lDelta);
    v->bottomUp = (so->fjBitmap & BMF_TOPDOWN) == 0;
    const uint64_t rowBytes = (static_cast<uint64_t>(v->width) * v->bitsPerPixel + 7) / 8;
    if (v->stride < rowBytes) return false;
    return so->cjBits == 0 || static_cast<uint64_t>(v->stride) * v->height <= so->cjBits;
}

const uint8_t* row_of(const PatternView& v, uint32_t y) { return v.bits + static_cast<size_t>(y) * v.stride; }

// The stored row that row y of the 32 rows (made in stored order, turned
// top row first at the end) tiles from: for a bottom-up pattern whose
// height does not divide 32, plain y mod height would shift the tiling
// against the top row, so the row is taken from the row's final place.
uint32_t tile_row(const PatternView& v, uint32_t y) {
    return v.bottomUp ? v.height - 1 - (EDGE - 1 - y) % v.height : y % v.height;
}

// The pixel value (index or packed colour) at (x, y) of the stored rows.
uint32_t pixel_at(const PatternView& v, uint32_t x, uint32_t y) {
    const uint8_t* r = row_of(v, y);
    switch (v.bitsPerPixel) {
        case 1: return (r[x / 8] >> (7 - x % 8)) & 1;
        case 4: return x % 2 == 0 ? r[x / 2] >> 4 : r[x / 2] & 0x0F;
        case 8: return r[x];
        case 16: return static_cast<uint32_t>(r[2 * x]) | static_cast<uint32_t>(r[2 * x + 1]) << 8;
        case 24: return static_cast<uint32_t>(r[3 * x]) | r[3 * x + 1] << 8 | r[3 * x + 2] << 16;
        case 32: return static_cast<uint32_t>(r[4 * x]) | r[4 * x + 1] << 8 | r[4 * x + 2] << 16;
        default: return 0;
    }
}

// A palette entry of the translation: entries past cEntries, and every
// entry of a missing translation or one without a table, are 0.
uint32_t entry_of(const XLATEOBJ* xlate, uint32_t index) {
    if (xlate == nullptr || xlate->pulXlate == nullptr || index >= xlate->cEntries) return 0;
    return xlate->pulXlate[index];
}

// A 0x00RRGGBB colour (or the blue, green, red bytes of a pixel read as a
// little-endian word) written as blue, green, red.
void put_bgr(uint8_t* p, uint32_t rgb) {
    p[0] = static_cast<uint8_t>(rgb);
    p[1] = static_cast<uint8_t>(rgb >> 8);
    p[2] = static_cast<uint8_t>(rgb >> 16);
}

// A 5-5-5 component as 8 bits; 31 stays full.
uint8_t expand5(uint32_t v) { return static_cast<uint8_t>((v & 0x1F) * 255 / 31); }

// The colour pattern's pixel (x, y), as blue, green, red.
void colour_pixel(const PatternView& v, const XLATEOBJ* xlate, uint32_t x, uint32_t y, uint8_t* out) {
    const uint32_t p = pixel_at(v, x % v.width, tile_row(v, y));
    switch (v.bitsPerPixel) {
        case 1:
        case 4:
        case 8: put_bgr(out, entry_of(xlate, p)); break;
        case 16:
            out[0] = expand5(p);
            out[1] = expand5(p >> 5);
            out[2] = expand5(p >> 10);
            break;
        case 24:
        case 32: put_bgr(out, p); break;
        default: out[0] = out[1] = out[2] = 0; break;
    }
}

void reverse_rows(uint8_t* bits, uint32_t rowBytes) {
    uint8_t tmp[COLOR_ROW_BYTES];
    for (uint32_t y = 0; y < EDGE / 2; ++y) {
        uint8_t* a = bits + y * rowBytes;
        uint8_t* b = bits + (EDGE - 1 - y) * rowBytes;
        std::memcpy(tmp, a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, tmp, rowBytes);
    }
}

void put_row32(uint8_t* row, uint32_t bits) {
    row[0] = static_cast<uint8_t>(bits >> 24);
    row[1] = static_cast<uint8_t>(bits >> 16);
    row[2] = static_cast<uint8_t>(bits >> 8);
    row[3] = static_cast<uint8_t>(bits);
}

// Each bit of a byte widened to n bits (n = 2 or 4), leftmost first.
uint32_t widen(uint8_t b, uint32_t n) {
    uint32_t out = 0;
    for (int i = 7; i >= 0; --i) out = (out << n) | (((b >> i) & 1) != 0 ? (1u << n) - 1 : 0);
    return out;
}

RealizedBrush* alloc_brush(BRUSHOBJ* bo, uint16_t kind, uint32_t bitsBytes) {
    auto* rb = static_cast<RealizedBrush*>(BRUSHOBJ_pvAllocRbrush(bo, sizeof(RealizedBrush) + bitsBytes));
    if (rb == nullptr) return nullptr;
    std::memset(rb, 0, sizeof(RealizedBrush) + bitsBytes);
    rb->kind = kind;
    rb->size = EDGE;
    rb->bitsPerPixel = static_cast<int16_t>(kind == 2 ? 1 : 24);
    return rb;
}

uint8_t* bits_of(RealizedBrush* rb) { return reinterpret_cast<uint8_t*>(rb) + sizeof(RealizedBrush); }

// The eight bytes of an 8 x 8 monochrome pattern doubled to 16 x 16 and
// repeated twice each way.
void double_8x8(const uint8_t rows[8], uint8_t* bits) {
    for (uint32_t y = 0; y < EDGE; ++y) {
        const uint32_t half = widen(rows[(y / 2) % 8], 2);
        put_row32(bits + y * MONO_ROW_BYTES, half << 16 | half);
    }
}

}  // namespace

BOOL GrPatternTwoColors(SURFOBJ* pattern, uint32_t colors[2]) {
    colors[0] = colors[1] = 0;
    PatternView v{};
    if (pattern == nullptr || pattern->iBitmapFormat != BMF_24BPP || !view_of(pattern, &v) || v.width != 8 ||
        v.height != 8)
        return FALSE;
    bool second = false;
    colors[0] = pixel_at(v, 0, 0);
    for (uint32_t i = 1; i < 64; ++i) {
        const uint32_t c = pixel_at(v, i % 8, i / 8);
        if (c == colors[0] || (second && c == colors[1])) continue;
        if (second) return FALSE;
        colors[1] = c;
        second = true;
    }
    return TRUE;
}

BOOL GrStretchPatternTo32(RenderDevice* d, SURFOBJ* pattern, XLATEOBJ* xlate, uint8_t* out) {
    if (pattern == nullptr || (pattern->sizlBitmap.cx == 8 && pattern->sizlBitmap.cy == 8)) return FALSE;
    const LONG w = pattern->sizlBitmap.cx;
    const LONG side = w < 3 ? 4 : w < 5 ? 8 : w < 11 ? 16 : 32;
    HSURF handle = nullptr;
    SURFOBJ* square = GrCreateTempSurface(d, &handle, side, side, BMF_24BPP);
    if (square == nullptr) return FALSE;
    RECTL dest = {0, 0, side, side};
    RECTL src = {0, 0, w, pattern->sizlBitmap.cy};
    const BOOL ok = EngStretchBlt(square, pattern, nullptr, nullptr, xlate, nullptr, nullptr, &dest, &src, nullptr,
                                  COLORONCOLOR);
    if (ok) {
        for (uint32_t y = 0; y < EDGE; ++y) {
            const uint8_t* r = static_cast<const uint8_t*>(square->pvScan0) +
                               static_cast<ptrdiff_t>(y % side) * square->lDelta;
            for (uint32_t x = 0; x < EDGE; ++x) std::memcpy(out + y * COLOR_ROW_BYTES + x * 3, r + (x % side) * 3, 3);
        }
        // Rows in the pattern's stored order: the realisation turns them.
        if (pattern->lDelta < 0) reverse_rows(out, COLOR_ROW_BYTES);
    }
    EngUnlockSurface(square);
    EngDeleteSurface(handle);
    return ok;
}

BOOL APIENTRY DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ*, XLATEOBJ* pxlo,
                              ULONG iHatch) {
    RenderDevice* d = GrDeviceOfSurface(psoTarget);
    if (d == nullptr || pbo == nullptr) return FALSE;
    if (iHatch < HS_DDI_MAX || psoPattern == nullptr) {
        if (iHatch >= HS_DDI_MAX) return FALSE;
        RealizedBrush* rb = alloc_brush(pbo, 2, EDGE * MONO_ROW_BYTES);
        if (rb == nullptr) return FALSE;
        rb->foreground = entry_of(pxlo, 1);
        rb->background = entry_of(pxlo, 0);
        for (uint32_t y = 0; y < EDGE; ++y) put_row32(bits_of(rb) + y * MONO_ROW_BYTES, widen(kHatchRows[iHatch][y / 4], 4));
        pbo->pvRbrush = rb;
        return TRUE;
    }
    PatternView v{};
    if (!view_of(psoPattern, &v)) return FALSE;
    const bool eight = v.width == 8 && v.height == 8;
    uint32_t two[2] = {0, 0};
    const bool mono = psoPattern->iBitmapFormat == BMF_1BPP ||
                      (eight && psoPattern->iBitmapFormat == BMF_24BPP && GrPatternTwoColors(psoPattern, two));
    RealizedBrush* rb = nullptr;
    uint32_t rowBytes = 0;
    if (mono) {
        rb = alloc_brush(pbo, 2, EDGE * MONO_ROW_BYTES);
        if (rb == nullptr) return FALSE;
        rowBytes = MONO_ROW_BYTES;
        uint8_t* bits = bits_of(rb);
        if (psoPattern->iBitmapFormat == BMF_1BPP) {
            // Index 0 is the foreground: the source bits are inverted.
            const bool noTable = pxlo == nullptr || pxlo->pulXlate == nullptr;
            rb->foreground = noTable ? 0x000000 : entry_of(pxlo, 0);
            rb->background = noTable ? 0xFFFFFF : entry_of(pxlo, 1);
            if (eight) {
                uint8_t rows[8];
                for (uint32_t y = 0; y < 8; ++y) rows[y] = static_cast<uint8_t>(~row_of(v, y)[0]);
                double_8x8(rows, bits);
            } else {
                for (uint32_t y = 0; y < EDGE; ++y) {
                    uint32_t row = 0;
                    for (uint32_t x = 0; x < EDGE; ++x) row = row << 1 | pixel_at(v, x % v.width, tile_row(v, y));
                    put_row32(bits + y * MONO_ROW_BYTES, ~row);
                }
            }
        } else {
            uint8_t rows[8];
            for (uint32_t y = 0; y < 8; ++y) {
                rows[y] = 0;
                for (uint32_t x = 0; x < 8; ++x)
                    rows[y] = static_cast<uint8_t>(rows[y] << 1 | (pixel_at(v, x, y) == two[0] ? 1 : 0));
            }
            double_8x8(rows, bits);
            rb->foreground = two[0];
            rb->background = two[1];
        }
    } else {
        rb = alloc_brush(pbo, 3, EDGE * COLOR_ROW_BYTES);
        if (rb == nullptr) return FALSE;
        rb->foreground = 0x000000;
        rb->background = 0xFFFFFF;
        rowBytes = COLOR_ROW_BYTES;
        uint8_t* bits = bits_of(rb);
        const ULONG format = psoPattern->iBitmapFormat;
        const bool scaled = (format == BMF_8BPP && GrStretchPatternTo32(d, psoPattern, pxlo, bits)) ||
                            (format == BMF_24BPP && GrStretchPatternTo32(d, psoPattern, nullptr, bits));
        if (!scaled) {
            // Every other case tiles the pattern modulo its size; formats
            // without a colour reading stay zero. Each stored row is read
            // once: a row repeats its first width pixels, and a row tiling
            // from the same stored row as an earlier one is its copy.
            const uint32_t period = std::min(v.width, EDGE);
            for (uint32_t y = 0; y < EDGE; ++y) {
                uint8_t* row = bits + y * COLOR_ROW_BYTES;
                if (y >= v.height && tile_row(v, y - v.height) == tile_row(v, y)) {
                    std::memcpy(row, row - v.height * COLOR_ROW_BYTES, COLOR_ROW_BYTES);
                    continue;
                }
                for (uint32_t x = 0; x < period; ++x) colour_pixel(v, pxlo, x, y, row + x * 3);
                for (uint32_t x = period; x < EDGE; ++x) std::memcpy(row + x * 3, row + (x - period) * 3, 3);
            }
        }
    }
    if ((psoPattern->fjBitmap & BMF_TOPDOWN) == 0) reverse_rows(bits_of(rb), rowBytes);
    pbo->pvRbrush = rb;
    return TRUE;
}

ULONG APIENTRY DrvDitherColor(DHPDEV, ULONG, ULONG, ULONG*) { return DCR_HALFTONE; }
