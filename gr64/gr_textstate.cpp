// The glyph outline packer of outline text.
//
// No state of its own.

#include <cstring>

#include "gr_private.h"

namespace {

void put_i32(uint8_t* p, int32_t v) { std::memcpy(p, &v, sizeof v); }

}  // namespace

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
