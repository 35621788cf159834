// The drawing state every drawing entry sends ahead of its geometry: the
// pen (width, dash pattern, phase, cap, join), the raster operation, the
// background mode, the brush pattern and the colours. The engine's objects
// (LINEATTRS, XFORMOBJ, BRUSHOBJ, the MIX word) become the driver's values
// here, and the device remembers the last value of each state written on
// the current page, so that each record is written only when its value
// changes. DrvStartPage clears the caches.
//
// Reads and writes only the device's cache fields and record writer; the
// pen's working arrays come from the device's block list.

#include <cmath>
#include <cstring>
#include <iterator>

#include "gr_private.h"

namespace {

// ROP3 of each R2 code (the brush in place of the source), indexed by the
// code 0..16. R2_BLACK gives 0xFF and R2_WHITE 0x00: the output module reads
// these values.
const uint8_t kRop3OfR2[] = {
    0xCC,  // 0
    0xFF,  // 1 R2_BLACK
    0x11,  // 2 R2_NOTMERGEPEN
    0x22,  // 3 R2_MASKNOTPEN
    0x33,  // 4 R2_NOTCOPYPEN
    0x44,  // 5 R2_MASKPENNOT
    0x55,  // 6 R2_NOT
    0x66,  // 7 R2_XORPEN
    0x77,  // 8 R2_NOTMASKPEN
    0x88,  // 9 R2_MASKPEN
    0x99,  // 10 R2_NOTXORPEN
    0xAA,  // 11 R2_NOP
    0xBB,  // 12 R2_MERGENOTPEN
    0xCC,  // 13 R2_COPYPEN
    0xDD,  // 14 R2_MERGEPENNOT
    0xEE,  // 15 R2_MERGEPEN
    0x00,  // 16 R2_WHITE
};
static_assert(std::size(kRop3OfR2) == 17);

// The sixteen ROP3 codes that use only pattern and destination, in the
// order of the R2 codes 1..16 with the same truth table.
const uint8_t kPatternOnlyRop3[] = {
    0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F, 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF,
};
static_assert(std::size(kPatternOnlyRop3) == 16);

uint32_t r2_of_rop3(uint32_t rop3) {
    for (uint32_t i = 0; i < std::size(kPatternOnlyRop3); ++i)
        if (kPatternOnlyRop3[i] == rop3) return i + 1;
    return 0;
}

// The low 8 bits of a style start gap: geometric styles are floats,
// cosmetic ones integers.
uint32_t start_gap(const FLOAT_LONG& e, bool geometric) {
    const int32_t v = geometric ? GrScaleFloat(e.e, 1) : e.l;
    return static_cast<uint32_t>(v) & 0xFF;
}

// The pen becomes solid: the pattern and its unit of a solid line.
void make_solid(PenAttributes* pen) {
    pen->dashPattern = 0xFFFFFFFF;
    pen->dashUnit = 1;
}

// The 32 pattern bits of the dash lengths (dashes and gaps alternating),
// each length taking rep steps plus one while rem lasts; steps of rem left
// over repeat the last bit.
uint32_t dash_bits(const int64_t* lengths, uint32_t n, int64_t rep, int64_t rem) {
    uint32_t bits = 0;
    uint32_t steps = 0;
    bool dash = true;
    bool last = true;
    for (uint32_t i = 0; i < n && steps < 32; ++i, dash = !dash) {
        int64_t count = lengths[i] * rep;
        if (rem > 0) {
            ++count;
            --rem;
        }
        for (int64_t k = 0; k < count && steps < 32; ++k, ++steps) bits = (bits << 1) | (dash ? 1u : 0u);
        if (count > 0) last = dash;
    }
    for (; rem > 0 && steps < 32; --rem, ++steps) bits = (bits << 1) | (last ? 1u : 0u);
    // A pattern shorter than 32 steps (nothing left to repeat) keeps its
    // bits at the top.
    return steps == 0 ? 0xFFFFFFFF : (steps < 32 ? bits << (32 - steps) : bits);
}

// Steps 5-10 of the dash pattern for n >= 2 style elements after the start
// gap. FALSE ends GrMakePen with FALSE; *solid tells a pen that stays solid.
BOOL make_dashes(RenderDevice* d, const FLOAT_LONG* style, uint32_t n, bool geometric, int32_t scale, uint32_t gap,
                 PenAttributes* pen) {
    const BOOL failure = geometric ? FALSE : TRUE;  // what a pen that cannot be dashed answers
    const uint64_t cb = (static_cast<uint64_t>(n) + 1) * sizeof(int64_t);
    if (cb > 0x7FFFFFFF) return failure;
    auto* lengths = static_cast<int64_t*>(GrAllocBlock(d->blockList, static_cast<uint32_t>(cb)));
    if (lengths == nullptr) return failure;
    const int64_t unit = d->resolution / 50;
    int64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) {
        int64_t len = geometric ? GrScaleFloat(style[i].e, 1) : static_cast<int64_t>(style[i].l) * unit;
        if (geometric && scale > 0) len = (len * scale) >> 8;
        // A negative length draws nothing: it counts as 0.
        lengths[i] = len < 0 ? 0 : len;
        sum += lengths[i];
    }
    BOOL result = TRUE;
    int64_t* repeated = nullptr;
    if (sum == 0) {
        GrFreeBlock(d->blockList, lengths);
        return TRUE;
    }
    pen->dashPhase = static_cast<int16_t>(static_cast<int64_t>(gap) * 32 / sum);
    int64_t g = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (lengths[i] == 0) lengths[i] = i + 1 < n ? lengths[i + 1] : lengths[i - 1];
        g += lengths[i];
    }
    if (g <= 32) {
        pen->dashUnit = 1;
    } else {
        int64_t dashUnit = g / 32;
        if (dashUnit > 255) {
            if (geometric) {
                GrFreeBlock(d->blockList, lengths);
                return FALSE;
            }
            dashUnit = 255;
        }
        pen->dashUnit = static_cast<uint16_t>(dashUnit);
        int64_t total = 0;
        for (uint32_t i = 0; i < n; ++i) {
            lengths[i] = (lengths[i] * 32 / g) % 256;
            if (lengths[i] == 0) lengths[i] = 1;
            total += lengths[i];
        }
        if (total > 32) {
            GrFreeBlock(d->blockList, lengths);
            return failure;
        }
        for (uint32_t i = 0; i < n && total < 32; ++i, ++total) ++lengths[i];
        int64_t others = 0;
        for (uint32_t i = 0; i + 1 < n; ++i) others += lengths[i];
        lengths[n - 1] = (32 - others) % 256;
        if (lengths[n - 1] < 0) lengths[n - 1] += 256;
        g = 32;
    }
    int64_t rep = 32 / g;
    int64_t rem = 32 % g;
    const int64_t* bitsOf = lengths;
    uint32_t count = n;
    if (rep > 1) {
        const uint64_t cbRepeated = (static_cast<uint64_t>(n) * rep + 1) * sizeof(int64_t);
        if (cbRepeated <= 0x7FFFFFFF)
            repeated = static_cast<int64_t*>(GrAllocBlock(d->blockList, static_cast<uint32_t>(cbRepeated)));
        if (repeated != nullptr) {
            count = static_cast<uint32_t>(n * rep);
            for (uint32_t i = 0; i < count; ++i) repeated[i] = lengths[i % n];
            for (uint32_t i = 0; i < count; ++i) repeated[i] += rem / count + (i < rem % count ? 1 : 0);
            rep = 1;
            rem = 0;
            bitsOf = repeated;
        }
    }
    pen->dashPattern = dash_bits(bitsOf, count, rep, rem);
    if (repeated != nullptr) GrFreeBlock(d->blockList, repeated);
    GrFreeBlock(d->blockList, lengths);
    return result;
}

}  // namespace

RenderDevice* GrDrawingDevice(SURFOBJ* pso, GrEntryTest* test) {
    RenderDevice* d = GrDeviceOfSurface(pso);
    if (d == nullptr) *test = GrEntryTest::Failed;
    else if (d->suppressDrawing != 0) *test = GrEntryTest::Done;
    else if (d->stateFlags & DEV_OUTPUT_FAILED) *test = GrEntryTest::Failed;
    else *test = GrEntryTest::Draw;
    return d;
}

// ---------------------------------------------------------------- pens

int32_t GrTransformScale(XFORMOBJ* xform) {
    if (xform == nullptr) return -1;
    XFORML m{};
    const ULONG kind = XFORMOBJ_iGetXform(xform, &m);
    if (kind == GX_IDENTITY) return -1;
    if (kind == GX_SCALE && GrScaleFloat(m.eM11, 8) != GrScaleFloat(m.eM22, 8)) return 0;
    const int64_t a = GrScaleFloat(m.eM11, 256);
    const int64_t b = GrScaleFloat(m.eM22, 256);
    return static_cast<int32_t>(((a < 0 ? -a : a) + (b < 0 ? -b : b)) / 2);
}

BOOL GrMakePen(RenderDevice* d, const LINEATTRS* la, uint32_t solidColor, XFORMOBJ* xform, PenAttributes* pen,
               uint16_t* geometricOut) {
    std::memset(pen, 0, sizeof *pen);
    make_solid(pen);
    if (la == nullptr) return FALSE;
    const bool geometric = (la->fl & LA_GEOMETRIC) != 0;
    if (geometricOut != nullptr) *geometricOut = geometric ? 1 : 0;
    int32_t scale = -1;
    pen->width = 1;
    if (geometric) {
        const float e = la->elWidth.e;
        scale = GrTransformScale(xform);
        // A width of 0 or below is one pixel under any transform; only a
        // wider line needs the one scale that x and y share.
        if (scale == 0 && e > 0.0f) return FALSE;
        if (e > 0.0f) {
            // Widths below 1 scale as the fraction they are; every width is
            // at least one pixel.
            int64_t w = e < 1.0f ? 0 : GrScaleFloat(e, 1);
            if (scale != -1) w = e < 1.0f ? GrScaleFloat(e, scale) >> 8 : (w * scale) >> 8;
            else if (e < 1.0f) w = 1;
            if (w > INT16_MAX) w = INT16_MAX;  // no width wraps to a negative one
            pen->width = static_cast<int16_t>(w <= 0 ? 1 : w);
        }
        pen->join = la->iJoin == JOIN_BEVEL ? 1 : la->iJoin == JOIN_MITER ? 2 : 0;
        pen->cap = la->iEndCap == ENDCAP_SQUARE ? 2 : la->iEndCap == ENDCAP_BUTT ? 1 : 0;
    }
    const bool styled = (la->fl & (LA_GEOMETRIC | LA_STYLED)) != 0;
    if (styled) {
        float m = la->eMiterLimit;
        if (!(m >= 1.0f)) m = 1.0f;
        if (m > 32767.0f) m = 32767.0f;
        pen->miterLimit = static_cast<uint32_t>(m * 256.0f);
    } else {
        pen->miterLimit = 2560;
    }
    pen->color = solidColor;
    if (!styled || la->pstyle == nullptr || la->cstyle == 0) return TRUE;
    if (pen->width != 1) return FALSE;
    uint32_t n = la->cstyle;
    if (n <= 1) return TRUE;
    const FLOAT_LONG* style = la->pstyle;
    uint32_t gap = 0;
    if (la->fl & LA_STARTGAP) {
        gap = start_gap(style[0], geometric);
        ++style;
        --n;
        if (n <= 1) return TRUE;
    }
    return make_dashes(d, style, n, geometric, scale, gap, pen);
}

BOOL GrSetPen(RenderDevice* d, const PenAttributes* pen) {
    RecordWriter* w = &d->writer;
    const auto phase = static_cast<uint8_t>(pen->dashPhase);
    const uint8_t cap = pen->cap == 1 || pen->cap == 2 ? static_cast<uint8_t>(pen->cap) : 0;
    const uint8_t join = pen->join == 1 || pen->join == 2 ? static_cast<uint8_t>(pen->join) : 0;
    const bool all = d->penValid == 0;
    if (all || d->penWidth != pen->width || d->penDashPattern != pen->dashPattern || d->penDashUnit != pen->dashUnit) {
        if (GrPutPen(w, pen->width, pen->dashPattern, static_cast<uint8_t>(pen->dashUnit)) == nullptr) return FALSE;
        d->penWidth = pen->width;
        d->penDashPattern = pen->dashPattern;
        d->penDashUnit = pen->dashUnit;
    }
    if (all || d->penDashPhase != phase) {
        if (GrPutDashPhase(w, phase) == nullptr) return FALSE;
        d->penDashPhase = phase;
    }
    if (all || d->penCap != cap) {
        if (GrPutLineCap(w, cap) == nullptr) return FALSE;
        d->penCap = cap;
    }
    if (all || d->penJoin != join || d->penMiterLimit != pen->miterLimit) {
        if (GrPutLineJoin(w, join, pen->miterLimit) == nullptr) return FALSE;
        d->penJoin = join;
        d->penMiterLimit = pen->miterLimit;
    }
    d->penValid = 1;
    return TRUE;
}

// ---------------------------------------------------------------- ROP, background, pattern, colours

BOOL GrSetRop(RenderDevice* d, uint8_t rop3) {
    if (d->ropValid != 0 && d->rop == rop3) return TRUE;
    if (GrPutRop(&d->writer, rop3) == nullptr) return FALSE;
    d->rop = rop3;
    d->ropValid = 1;
    return TRUE;
}

BOOL GrSetBackgroundMode(RenderDevice* d, uint8_t mode) {
    if (d->backgroundValid != 0 && d->cachedBackgroundMode == mode) return TRUE;
    if (GrPutBackgroundMode(&d->writer, mode) == nullptr) return FALSE;
    d->cachedBackgroundMode = mode;
    d->backgroundValid = 1;
    return TRUE;
}

BOOL GrSetPattern(RenderDevice* d, const RealizedBrush* brush) {
    if (brush == nullptr) return FALSE;
    if (d->patternValid == 0 || brush->kind != 0 || brush->kind != d->patternKind) {
        if (GrPutPattern(&d->writer, brush) == nullptr) return FALSE;
        d->patternKind = brush->kind;
        d->patternValid = 1;
    }
    // The origin produces no record.
    d->patternOriginX = brush->originX;
    d->patternOriginY = brush->originY;
    return TRUE;
}

BOOL GrSetColor(RenderDevice* d, const BrushColors* c) {
    if (c == nullptr) return FALSE;
    const bool changed = d->colorValid == 0 || d->colorObjectKind != c->objectKind ||
                         d->colorBackgroundMode != c->backgroundMode || d->colorHasThird != static_cast<uint16_t>(c->hasThird) ||
                         d->colorBackground != c->background || d->colorForeground != c->foreground ||
                         (c->hasThird == 1 && d->colorThird != c->third);
    if (!changed) return TRUE;
    if (GrPutColor(&d->writer, c) == nullptr) return FALSE;
    d->colorBackgroundMode = c->backgroundMode;
    d->colorHasThird = static_cast<uint16_t>(c->hasThird);
    d->colorBackground = c->background;
    d->colorForeground = c->foreground;
    d->colorThird = c->third;
    d->colorObjectKind = c->objectKind;
    d->colorValid = 1;
    return TRUE;
}

void GrResetDrawingCaches(RenderDevice* d) {
    d->penValid = 0;
    d->ropValid = 0;
    d->backgroundValid = 0;
    d->patternValid = 0;
    d->colorValid = 0;
    GrResetClipCache(d->clipCache);
}

// ---------------------------------------------------------------- brushes and mixes

RealizedBrush* GrGetBrush(RenderDevice* d, SURFOBJ*, BRUSHOBJ* bo, const POINTL* origin) {
    if (bo == nullptr) return nullptr;
    const uint32_t hostIcm = (bo->flColorType & BR_HOST_ICM) != 0 ? 1 : 0;
    if (bo->iSolidColor == 0xFFFFFFFF) {
        auto* rb = static_cast<RealizedBrush*>(BRUSHOBJ_pvGetRbrush(bo));
        if (rb == nullptr) return nullptr;
        rb->originX = static_cast<int16_t>(origin != nullptr ? origin->x & 0xFF : 0);
        rb->originY = static_cast<int16_t>(origin != nullptr ? origin->y & 0xFF : 0);
        rb->hostIcm = hostIcm;
        return rb;
    }
    RealizedBrush& s = d->solidBrush;
    s = RealizedBrush{};
    s.kind = 0;
    s.foreground = bo->iSolidColor;
    s.background = 0xFFFFFF;
    s.hostIcm = hostIcm;
    return &s;
}

BOOL GrMakeMixState(RenderDevice*, MIX mix, BrushColors* out, uint32_t withThird) {
    out->rop2 = static_cast<uint16_t>(mix & 0xFF);
    out->backgroundMode = ((mix >> 8) & 0xFF) == R2_NOP ? 1 : 2;
    out->hasThird = withThird == 1 ? 1 : 0;
    return TRUE;
}

void GrSwapRedBlue(uint32_t* color) {
    const uint32_t c = *color;
    *color = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

void GrSwapColorsRedBlue(BrushColors* c) {
    GrSwapRedBlue(&c->foreground);
    GrSwapRedBlue(&c->background);
    if (c->third != 0) GrSwapRedBlue(&c->third);
}

uint8_t GrMixToRop3(uint32_t rop2) { return rop2 < std::size(kRop3OfR2) ? kRop3OfR2[rop2] : 0xCC; }

MIX GrRop4ToMix(ROP4 rop4) { return r2_of_rop3(rop4 & 0xFF) | (r2_of_rop3((rop4 >> 8) & 0xFF) << 8); }
