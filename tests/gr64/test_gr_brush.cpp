// Brush realisation, through the engine calling back DrvRealizeBrush:
// hatches, 1-bit patterns, two-colour 24-bit patterns, colour patterns of
// every format, the engine-scaled sizes and the row order.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "gr_draw_fixture.h"

namespace {

class GrBrushTest : public GrDrawTest {
protected:
    // A pattern brush of w x h pixels; pixel(x, y) gives the value of the
    // pixel y rows from the top (an index, a 16-bit word or 0x00RRGGBB).
    BRUSHOBJ* Pattern(ULONG format, LONG w, LONG h, bool topDown, const std::function<uint32_t(LONG, LONG)>& pixel,
                      const std::vector<ULONG>& palette = {}, bool withXlate = true) {
        HBITMAP_ENG bm = EngCreateBitmap(SIZEL{w, h}, 0, format, topDown ? BMF_TOPDOWN : 0, nullptr);
        SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(bm));
        for (LONG y = 0; y < h; ++y) {
            auto* row = static_cast<uint8_t*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta;
            for (LONG x = 0; x < w; ++x) {
                const uint32_t v = pixel(x, y);
                switch (format) {
                    case BMF_1BPP: row[x / 8] = static_cast<uint8_t>((row[x / 8] & ~(0x80 >> (x % 8))) | (v ? 0x80 >> (x % 8) : 0)); break;
                    case BMF_4BPP: row[x / 2] = static_cast<uint8_t>(x % 2 ? (row[x / 2] & 0xF0) | v : (row[x / 2] & 0x0F) | v << 4); break;
                    case BMF_8BPP: row[x] = static_cast<uint8_t>(v); break;
                    case BMF_16BPP: std::memcpy(row + 2 * x, &v, 2); break;
                    case BMF_24BPP: std::memcpy(row + 3 * x, &v, 3); break;
                    case BMF_32BPP: std::memcpy(row + 4 * x, &v, 4); break;
                }
            }
        }
        XLATEOBJ* xlo = withXlate ? PlatEngineCreateXlate(0, PAL_INDEXED, PAL_BGR, static_cast<ULONG>(palette.size()),
                                                          palette.empty() ? nullptr : palette.data())
                                  : nullptr;
        BRUSHOBJ* b = PlatEngineCreatePatternBrush(so, xlo, 0, target_);
        if (xlo != nullptr) PlatEngineDeleteObject(xlo);
        EngUnlockSurface(so);
        EngDeleteSurface(reinterpret_cast<HSURF>(bm));
        Keep(b);
        return b;
    }

    static const RealizedBrush* Realized(BRUSHOBJ* b) { return static_cast<const RealizedBrush*>(BRUSHOBJ_pvGetRbrush(b)); }
    static bool Bit(const RealizedBrush* rb, int x, int y) {
        return (GrRealizedBrushBits(rb)[y * 4 + x / 8] >> (7 - x % 8)) & 1;
    }
    // Blue, green, red of a colour pattern's pixel as 0x00RRGGBB.
    static uint32_t Pixel(const RealizedBrush* rb, int x, int y) {
        const uint8_t* p = GrRealizedBrushBits(rb) + y * 96 + x * 3;
        return static_cast<uint32_t>(p[0]) | p[1] << 8 | p[2] << 16;
    }
    // Every pixel of a 32 x 32 pattern against an expectation.
    static void ExpectMono(const RealizedBrush* rb, const std::function<bool(int, int)>& bit) {
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) ASSERT_EQ(Bit(rb, x, y), bit(x, y)) << x << "," << y;
    }
    static void ExpectColour(const RealizedBrush* rb, const std::function<uint32_t(int, int)>& rgb) {
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) ASSERT_EQ(Pixel(rb, x, y), rgb(x, y)) << x << "," << y;
    }
};

TEST_F(GrBrushTest, Hatches) {
    struct Case {
        ULONG style;
        std::function<bool(int, int)> line;  // on the 32 x 32 pattern
    };
    const std::vector<Case> cases = {
        {HS_HORIZONTAL, [](int, int y) { return y / 4 == 4; }},
        {HS_VERTICAL, [](int x, int) { return x / 4 == 4; }},
        {HS_FDIAGONAL, [](int x, int y) { return x / 4 == y / 4; }},
        {HS_BDIAGONAL, [](int x, int y) { return x / 4 == 7 - y / 4; }},
        {HS_CROSS, [](int x, int y) { return (x >= 16 && x < 20) || (y >= 16 && y < 20); }},
        {HS_DIAGCROSS, [](int x, int y) { return x / 4 == y / 4 || x / 4 == 7 - y / 4; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        BRUSHOBJ* b = PlatEngineCreateHatchBrush(c.style, 0x0000FF, 0x00FF00, 0, target_);
        Keep(b);
        const RealizedBrush* rb = Realized(b);
        ASSERT_NE(rb, nullptr);
        EXPECT_EQ(rb->kind, 2);
        EXPECT_EQ(rb->bitsPerPixel, 1);
        EXPECT_EQ(rb->size, 32);
        EXPECT_EQ(rb->foreground, 0x0000FFu);
        EXPECT_EQ(rb->background, 0x00FF00u);
        ExpectMono(rb, c.line);
    }
    EXPECT_EQ(DrvDitherColor(dev(), 0, 0x123456, nullptr), static_cast<ULONG>(DCR_HALFTONE));
}

TEST_F(GrBrushTest, MonochromePatterns) {
    // A 1-bit 8 x 8 checkerboard: 2 x 2 blocks, 1 where the source has index 0.
    const auto checker = [](LONG x, LONG y) { return static_cast<uint32_t>((x + y) % 2); };
    const RealizedBrush* rb = Realized(Pattern(BMF_1BPP, 8, 8, true, checker, {0x112233, 0x445566}));
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(rb->kind, 2);
    EXPECT_EQ(rb->foreground, 0x112233u);
    EXPECT_EQ(rb->background, 0x445566u);
    ExpectMono(rb, [](int x, int y) { return (x / 2 + y / 2) % 2 == 0; });

    // Without a translation: black on white. A 3 x 3 pattern is tiled from
    // its top row, though it is stored bottom-up.
    const auto corner = [](LONG x, LONG y) { return static_cast<uint32_t>(x == 0 && y == 0 ? 0 : 1); };
    rb = Realized(Pattern(BMF_1BPP, 3, 3, false, corner, {}, false));
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(rb->foreground, 0x000000u);
    EXPECT_EQ(rb->background, 0xFFFFFFu);
    ExpectMono(rb, [](int x, int y) { return x % 3 == 0 && y % 3 == 0; });

    // A 24-bit 8 x 8 in red and white: the first pixel's colour is the foreground.
    const auto stripes = [](LONG x, LONG) { return x < 3 ? 0xFF0000u : 0xFFFFFFu; };
    rb = Realized(Pattern(BMF_24BPP, 8, 8, true, stripes));
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(rb->kind, 2);
    EXPECT_EQ(rb->foreground, 0xFF0000u);
    EXPECT_EQ(rb->background, 0xFFFFFFu);
    ExpectMono(rb, [](int x, int) { return (x % 16) / 2 < 3; });
}

TEST_F(GrBrushTest, ColourPatterns) {
    const std::vector<ULONG> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    const auto three = [](LONG x, LONG y) { return y == 0 ? 0xFF0000u : x == 0 ? 0x00FF00u : 0x0000FFu; };
    // Three colours: a 24-bit pattern, 8 x 8 repeated, top row first.
    const RealizedBrush* top = Realized(Pattern(BMF_24BPP, 8, 8, true, three));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->kind, 3);
    EXPECT_EQ(top->bitsPerPixel, 24);
    EXPECT_EQ(top->foreground, 0x000000u);
    EXPECT_EQ(top->background, 0xFFFFFFu);
    ExpectColour(top, [&](int x, int y) { return three(x % 8, y % 8); });
    // The same pattern stored bottom-up realises to the same bytes.
    const RealizedBrush* bottom = Realized(Pattern(BMF_24BPP, 8, 8, false, three));
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(std::memcmp(GrRealizedBrushBits(top), GrRealizedBrushBits(bottom), GR_COLOR_PATTERN_BYTES), 0);

    struct Case {
        const char* name;
        ULONG format;
        LONG w, h;
        bool topDown;
        std::function<uint32_t(LONG, LONG)> pixel;
        std::function<uint32_t(int, int)> expected;
    };
    const auto idx = [](LONG x, LONG y) { return static_cast<uint32_t>((x + 2 * y) % 4); };
    const std::vector<Case> cases = {
        {"4-bit 8 x 8", BMF_4BPP, 8, 8, true, idx, [&](int x, int y) { return palette[idx(x % 8, y % 8)]; }},
        // Not 8 x 8: tiled modulo its size (no read past its rows).
        {"4-bit 2 x 3", BMF_4BPP, 2, 3, false, idx, [&](int x, int y) { return palette[idx(x % 2, y % 3)]; }},
        {"8-bit 8 x 8", BMF_8BPP, 8, 8, false, idx, [&](int x, int y) { return palette[idx(x % 8, y % 8)]; }},
        // An index past the translation's entries reads as 0.
        {"8-bit past the palette", BMF_8BPP, 8, 8, true, [](LONG, LONG y) { return y == 0 ? 9u : 1u; },
         [](int, int y) { return y % 8 == 0 ? 0u : 0xFF0000u; }},
        // 5-5-5: full components stay full.
        {"16-bit", BMF_16BPP, 8, 8, true, [](LONG x, LONG) { return x == 0 ? 0x7FFFu : 0x001Fu; },
         [](int x, int) { return x % 8 == 0 ? 0xFFFFFFu : 0x0000FFu; }},
        {"16-bit 3 x 3", BMF_16BPP, 3, 3, true, [](LONG x, LONG) { return x == 0 ? 0x7C00u : 0x03E0u; },
         [](int x, int) { return x % 3 == 0 ? 0xFF0000u : 0x00FF00u; }},
        {"32-bit", BMF_32BPP, 8, 8, false, [](LONG x, LONG y) { return 0xAA000000u | (x << 16) | y; },
         [](int x, int y) { return static_cast<uint32_t>((x % 8) << 16 | (y % 8)); }},
        // Three colours, 12 x 12: stretched by the engine to 32 x 32
        // (nearest neighbour, pixel centres: x reads (2x + 1) 12 / 64).
        {"24-bit 12 x 12", BMF_24BPP, 12, 12, true, [](LONG x, LONG y) { return x < 6 ? 0xFF0000u : y < 6 ? 0x00FF00u : 0x0000FFu; },
         [](int x, int y) { return (2 * x + 1) * 12 / 64 < 6 ? 0xFF0000u : (2 * y + 1) * 12 / 64 < 6 ? 0x00FF00u : 0x0000FFu; }},
        // An 8-bit 3 x 3 is stretched to an 8 x 8 square, then repeated.
        {"8-bit 3 x 3", BMF_8BPP, 3, 3, false, idx,
         [&](int x, int y) { return palette[idx((2 * (x % 8) + 1) * 3 / 16, (2 * (y % 8) + 1) * 3 / 16)]; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RealizedBrush* rb = Realized(Pattern(c.format, c.w, c.h, c.topDown, c.pixel, palette));
        ASSERT_NE(rb, nullptr);
        EXPECT_EQ(rb->kind, 3);
        ExpectColour(rb, c.expected);
    }
}

TEST_F(GrBrushTest, Failures) {
    // No memory for the brush: no realisation.
    BRUSHOBJ* b = PlatEngineCreateHatchBrush(HS_CROSS, 0, 0xFFFFFF, 0, target_);
    Keep(b);
    PlatInjectFault(PLAT_FAULT_ENGINE_ALLOC, 1, ERROR_NOT_ENOUGH_MEMORY, TRUE);
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(b), nullptr);
    PlatClearFaults();
    // A style past the standard hatches without a pattern; a broken device.
    BRUSHOBJ* other = PlatEngineCreateSolidBrush(0, 0, target_);
    Keep(other);
    EXPECT_FALSE(DrvRealizeBrush(other, target_, nullptr, nullptr, nullptr, HS_DDI_MAX));
    dev()->endMarker = 0;
    SetLastError(0);
    EXPECT_FALSE(DrvRealizeBrush(other, target_, nullptr, nullptr, nullptr, HS_CROSS));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    dev()->endMarker = RENDER_DEVICE_MARKER;
    // The engine cannot make the square for scaling: the pattern is tiled directly.
    BRUSHOBJ* small = Pattern(BMF_24BPP, 3, 3, true, [](LONG x, LONG y) { return x == 0 && y == 0 ? 0xFFu : 0x10203u; });
    PlatEngineSetBitmapLimit(16);
    const RealizedBrush* rb = Realized(small);
    PlatEngineSetBitmapLimit(0);
    ASSERT_NE(rb, nullptr);
    ExpectColour(rb, [](int x, int y) { return x % 3 == 0 && y % 3 == 0 ? 0xFFu : 0x10203u; });
}

}  // namespace
