// The drawing state text output sets, and the glyph outline packer of
// outline text. Text reaches the clip, the brushes, the colour, background,
// ROP and pattern records only through the functions of this file, so that
// the write-on-change setters of the drawing state take their place here
// and nowhere else.
//
// Until then each setter writes its record at every call (the stream stays
// correct, only longer), brushes are realised through the engine, and the
// clip handles the trivial clip only: a text call under any other clip
// fails rather than printing outside it.
//
// No state of its own; records go to the device's writer.

#include <cstring>

#include "gr_private.h"

namespace {

void put_i32(uint8_t* p, int32_t v) { std::memcpy(p, &v, sizeof v); }

uint32_t swap_red_blue(uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

}  // namespace

intptr_t GrTextSetClip(RenderDevice*, CLIPOBJ* clip) {
    if (clip == nullptr || clip->iDComplexity == DC_TRIVIAL) return 0;
    return -1;
}

RealizedBrush* GrTextGetBrush(RenderDevice* d, SURFOBJ*, BRUSHOBJ* brush, const POINTL* origin) {
    if (brush == nullptr) return nullptr;
    if (brush->iSolidColor != 0xFFFFFFFF) {
        RealizedBrush* b = &d->solidBrush;
        std::memset(b, 0, sizeof *b);
        b->foreground = brush->iSolidColor;
        b->hostIcm = (brush->flColorType & BR_HOST_ICM) != 0;
        return b;
    }
    auto* b = static_cast<RealizedBrush*>(BRUSHOBJ_pvGetRbrush(brush));
    if (b != nullptr && origin != nullptr) {
        b->originX = static_cast<int16_t>(origin->x & 0xFF);
        b->originY = static_cast<int16_t>(origin->y & 0xFF);
    }
    return b;
}

BOOL GrTextMakeMixState(RenderDevice*, MIX mix, BrushColors* out) {
    std::memset(out, 0, sizeof *out);
    out->rop2 = static_cast<uint16_t>(mix & 0xFF);
    out->backgroundMode = ((mix >> 8) & 0xFF) == R2_NOP ? 1 : 2;
    return TRUE;
}

void GrTextSwapColors(BrushColors* c) {
    c->foreground = swap_red_blue(c->foreground);
    c->background = swap_red_blue(c->background);
    if (c->third != 0) c->third = swap_red_blue(c->third);
}

BOOL GrTextSetColor(RenderDevice* d, const BrushColors* colors) { return GrPutColor(&d->writer, colors) != nullptr; }

BOOL GrTextSetBackgroundMode(RenderDevice* d, uint8_t mode) {
    return GrPutBackgroundMode(&d->writer, mode) != nullptr;
}

BOOL GrTextSetRop(RenderDevice* d, uint8_t rop3) { return GrPutRop(&d->writer, rop3) != nullptr; }

BOOL GrTextSetPattern(RenderDevice* d, const RealizedBrush* brush) {
    return brush != nullptr && GrPutPattern(&d->writer, brush) != nullptr;
}

uint8_t* GrTextAllocOutline(RenderDevice* d, ULONG curves, uint32_t* size) {
    const uint64_t n = 40ull * curves + 16;
    if (n > 0x10000000) return nullptr;
    *size = static_cast<uint32_t>(n);
    return static_cast<uint8_t*>(GrAllocBlock(d->blockList, *size));
}

// Word count first, then per figure {i32 segment count, start x, y} and its
// segments: {0, x, y} straight, {1, x1, y1, x2, y2, x3, y3} Bezier; 3 words
// per straight segment, 7 per Bezier, 3 per figure, 1 more with several
// figures.
uint32_t GrTextPackOutline(RenderDevice*, PATHOBJ* path, uint8_t* buffer, uint32_t cbBuffer, int32_t dx, int32_t dy) {
    if (path == nullptr || buffer == nullptr || cbBuffer < 4) return 0;
    uint8_t* out = buffer + 4;
    uint8_t* const end = buffer + cbBuffer;
    uint8_t* figure = nullptr;  // the current figure's count word
    int32_t segments = 0;
    uint32_t words = 0, figures = 0;
    auto put = [&](int32_t v) {
        if (out + 4 > end) return false;
        put_i32(out, v);
        out += 4;
        return true;
    };
    PATHOBJ_vEnumStart(path);
    BOOL more = TRUE;
    while (more) {
        PATHDATA pd{};
        more = PATHOBJ_bEnum(path, &pd);
        if (more == static_cast<BOOL>(DDI_ERROR)) return 0;
        ULONG n = pd.count;
        const POINTFIX* pt = pd.pptfx;
        if (n > 0 && pt == nullptr) return 0;
        if (pd.flags & PD_BEGINSUBPATH) {
            if (n == 0) return 0;
            figure = out;
            segments = 0;
            ++figures;
            words += 3;
            if (!put(0) || !put(pt->x + dx) || !put(pt->y + dy)) return 0;
            ++pt;
            --n;
        }
        if (figure == nullptr && n > 0) return 0;
        if (pd.flags & PD_BEZIERS) {
            if (n % 3 != 0) return 0;
            for (ULONG k = 0; k < n; k += 3) {
                if (!put(1)) return 0;
                for (ULONG j = 0; j < 3; ++j)
                    if (!put(pt[k + j].x + dx) || !put(pt[k + j].y + dy)) return 0;
            }
            segments += static_cast<int32_t>(n / 3);
            words += 7 * (n / 3);
        } else {
            for (ULONG k = 0; k < n; ++k)
                if (!put(0) || !put(pt[k].x + dx) || !put(pt[k].y + dy)) return 0;
            segments += static_cast<int32_t>(n);
            words += 3 * n;
        }
        if ((pd.flags & PD_ENDSUBPATH) && figure != nullptr) {
            put_i32(figure, segments);
            figure = nullptr;
        }
    }
    if (figure != nullptr) put_i32(figure, segments);
    if (figures > 1) ++words;
    put_i32(buffer, static_cast<int32_t>(words));
    return static_cast<uint32_t>((out - buffer + 3) / 4 * 4);
}
