// The off-screen GDI: raster operations through the engine's evaluator,
// DIBs (indexed, RLE, stretched), clipping, contexts and objects, the
// window system's fills, window surfaces and snapshots.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "plat_engine_test.h"
#include "plat_fixture.h"
#include "plat_gdi_internal.h"
#include "plat_gdi_test.h"
#include "plat_test.h"
#include "plat_user_test.h"
#include "windows.h"

namespace {

constexpr DWORD kWhite = 0xFFFFFF;
constexpr DWORD kBlack = 0x000000;

// A 32-bit top-down DIB section selected into a new memory context.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    DWORD* bits = nullptr;
    int width = 0;
    Canvas(int w, int h, DWORD fill = kWhite) : width(w) {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO bi{};
        bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        old = SelectObject(dc, bitmap);
        for (int i = 0; i < w * h; ++i) bits[i] = fill;
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    DWORD at(int x, int y) const { return bits[y * width + x] & 0xFFFFFF; }
};

// The eight pixels of the P/S/D truth table: pixel i has pattern bit
// i >> 2, source bit (i >> 1) & 1 and destination bit i & 1 (white = 1).
DWORD bit_colour(int i, int shift) { return ((i >> shift) & 1) ? kWhite : kBlack; }

TEST_F(PlatTest, TernaryRopsFollowTheTruthTable) {
    struct Case {
        DWORD rop;
        const char* name;
    };
    const Case cases[] = {{SRCAND, "SRCAND"},         {SRCPAINT, "SRCPAINT"},     {MERGEPAINT, "MERGEPAINT"},
                          {0xA000C9, "0xA000C9 DPa"}, {0xFA0089, "0xFA0089 DPo"}, {SRCCOPY, "SRCCOPY"},
                          {PATINVERT, "PATINVERT"},   {MERGECOPY, "MERGECOPY"},   {DSTINVERT, "DSTINVERT"}};
    Canvas source(8, 1), pattern(8, 1);
    for (int i = 0; i < 8; ++i) {
        source.bits[i] = bit_colour(i, 1);
        pattern.bits[i] = bit_colour(i, 2);
    }
    HBRUSH brush = CreatePatternBrush(pattern.bitmap);
    ASSERT_NE(brush, nullptr);
    for (const Case& c : cases) {
        Canvas dest(8, 1);
        for (int i = 0; i < 8; ++i) dest.bits[i] = bit_colour(i, 0);
        HGDIOBJ old = SelectObject(dest.dc, brush);
        ASSERT_TRUE(BitBlt(dest.dc, 0, 0, 8, 1, source.dc, 0, 0, c.rop)) << c.name;
        SelectObject(dest.dc, old);
        const DWORD index = (c.rop >> 16) & 0xFF;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(dest.at(i, 0), ((index >> i) & 1) ? kWhite : kBlack) << c.name << " pixel " << i;
    }
    DeleteObject(brush);
}

TEST_F(PlatTest, MonochromeBitmapsTakeTheContextColours) {
    // Onto colour: 0 is the destination's text colour, 1 its background.
    HDC mono = CreateCompatibleDC(nullptr);
    const BYTE row[2] = {0x40, 0};  // 0 1 0 0, WORD-aligned
    HBITMAP bits = CreateBitmap(4, 1, 1, 1, row);
    HGDIOBJ oldMono = SelectObject(mono, bits);
    Canvas colour(4, 1);
    SetTextColor(colour.dc, RGB(255, 0, 0));
    SetBkColor(colour.dc, RGB(0, 0, 255));
    ASSERT_TRUE(BitBlt(colour.dc, 0, 0, 4, 1, mono, 0, 0, SRCCOPY));
    EXPECT_EQ(colour.at(0, 0), 0xFF0000u);
    EXPECT_EQ(colour.at(1, 0), 0x0000FFu);
    // From colour: the source's background colour gives 1, the rest 0.
    colour.bits[2] = 0x00FF00;
    SetBkColor(colour.dc, RGB(0, 255, 0));
    ASSERT_TRUE(BitBlt(mono, 0, 0, 4, 1, colour.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(PlatGdiGetDcPixel(mono, 1, 0), kBlack);
    EXPECT_EQ(PlatGdiGetDcPixel(mono, 2, 0), kWhite);
    SelectObject(mono, oldMono);
    DeleteObject(bits);
    DeleteDC(mono);
}

// A 3 x 2 DIB of colour indexes {top: 1 2 3, bottom: 4 5 0}.
struct SmallDib {
    const char* name;
    WORD bpp;
    DWORD compression;
    LONG height;  // negative: top-down
    std::vector<BYTE> bits;
};

std::vector<BYTE> info_with_table(WORD bpp, DWORD compression, LONG height, DWORD sizeImage) {
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 16 * sizeof(RGBQUAD));
    auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
    bi->bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 3, height, 1, bpp, compression, sizeImage, 0, 0, 16, 0};
    for (int i = 0; i < 16; ++i)  // entry i: red i * 16, green 255 - i * 16, blue i
        bi->bmiColors[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i * 16), static_cast<BYTE>(i * 16), 0};
    return info;
}

DWORD table_colour(int i) { return static_cast<DWORD>(i * 16) << 16 | static_cast<DWORD>(255 - i * 16) << 8 | i; }

TEST_F(PlatTest, SmallDibsStretchedTwiceGiveTheirPixels) {
    const SmallDib cases[] = {
        {"4-bit", 4, BI_RGB, 2, {0x45, 0x00, 0, 0, 0x12, 0x30, 0, 0}},
        {"8-bit", 8, BI_RGB, 2, {4, 5, 0, 0, 1, 2, 3, 0}},
        {"8-bit top-down", 8, BI_RGB, -2, {1, 2, 3, 0, 4, 5, 0, 0}},
        // Bottom row as runs, top row as three literal pixels.
        {"RLE8", 8, BI_RLE8, 2, {1, 4, 1, 5, 1, 0, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1}},
        {"RLE4", 4, BI_RLE4, 2, {2, 0x45, 1, 0x00, 0, 0, 0, 3, 0x12, 0x30, 0, 1}},
    };
    const int grid[2][3] = {{1, 2, 3}, {4, 5, 0}};  // top row, bottom row
    for (const SmallDib& c : cases) {
        std::vector<BYTE> info = info_with_table(c.bpp, c.compression, c.height, static_cast<DWORD>(c.bits.size()));
        Canvas dest(6, 4, 0x123456);
        EXPECT_EQ(StretchDIBits(dest.dc, 0, 0, 6, 4, 0, 0, 3, 2, c.bits.data(),
                                reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS, SRCCOPY),
                  2)
            << c.name;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(dest.at(x, y), table_colour(grid[y / 2][x / 2])) << c.name << " at " << x << "," << y;
    }
}

TEST_F(PlatTest, RleRunsPastTheRowOrBitmapAreCut) {
    // Bottom row: a run of 10 pixels of colour 1 (3 fit), an end of line;
    // top row: a delta past the right edge, a run that would land below
    // the image, a literal of 5 past the edge; then no end-of-bitmap code.
    const std::vector<BYTE> rle = {10, 1, 0, 0, 0, 2, 200, 0, 4, 2, 0, 5, 3, 3, 3, 3, 3, 0, 0, 2, 0, 9, 7, 7};
    std::vector<BYTE> info = info_with_table(8, BI_RLE8, 2, static_cast<DWORD>(rle.size()));
    Canvas dest(3, 2, 0x123456);
    ASSERT_EQ(StretchDIBits(dest.dc, 0, 0, 3, 2, 0, 0, 3, 2, rle.data(), reinterpret_cast<BITMAPINFO*>(info.data()),
                            DIB_RGB_COLORS, SRCCOPY),
              2);
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(dest.at(x, 1), table_colour(1)) << x;  // the run, cut at the row's end
        EXPECT_EQ(dest.at(x, 0), 0x123456u) << x;        // skipped by the delta: untouched
    }
    // Into a bitmap: nothing lands outside it (the sanitizer watches the bits).
    HDC screen = GetDC(nullptr);
    HBITMAP b = CreateDIBitmap(screen, &reinterpret_cast<BITMAPINFO*>(info.data())->bmiHeader, CBM_INIT, rle.data(),
                               reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS);
    ASSERT_NE(b, nullptr);
    DeleteObject(b);
    ReleaseDC(nullptr, screen);
}

TEST_F(PlatTest, BadDibHeadersAreRefused) {
    struct Case {
        const char* name;
        WORD bpp;
        DWORD compression;
        LONG height;
        LONG width;
    };
    const Case cases[] = {{"RLE8 at 4 bits", 4, BI_RLE8, 2, 3}, {"top-down RLE", 8, BI_RLE8, -2, 3},
                          {"no width", 8, BI_RGB, 2, 0},        {"2 bits", 2, BI_RGB, 2, 3},
                          {"huge", 8, BI_RGB, 2, 1 << 20}};
    const BYTE bits[64] = {};
    for (const Case& c : cases) {
        std::vector<BYTE> info = info_with_table(c.bpp, c.compression, c.height, 8);
        reinterpret_cast<BITMAPINFO*>(info.data())->bmiHeader.biWidth = c.width;
        Canvas dest(3, 2);
        EXPECT_EQ(StretchDIBits(dest.dc, 0, 0, 3, 2, 0, 0, 3, 2, bits, reinterpret_cast<BITMAPINFO*>(info.data()),
                                DIB_RGB_COLORS, SRCCOPY),
                  static_cast<int>(GDI_ERROR))
            << c.name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.name;
    }
}

TEST_F(PlatTest, DibBitsRoundTripThroughABitmap) {
    // An 8-bit bottom-up DIB into a 32-bit bitmap and back out at 8 bits
    // with the bitmap's grey table, and at 32 bits.
    std::vector<BYTE> info = info_with_table(8, BI_RGB, 2, 0);
    const BYTE bits[8] = {4, 5, 0, 0, 1, 2, 3, 0};
    HDC screen = GetDC(nullptr);
    HBITMAP b = CreateCompatibleBitmap(screen, 3, 2);
    ASSERT_EQ(SetDIBits(screen, b, 0, 2, bits, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS), 2);
    BITMAPINFO out{};
    out.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 3, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    DWORD pixels[6] = {};
    ASSERT_EQ(GetDIBits(screen, b, 0, 2, pixels, &out, DIB_RGB_COLORS), 2);
    const int expected[6] = {1, 2, 3, 4, 5, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pixels[i] & 0xFFFFFF, table_colour(expected[i])) << i;
    BITMAP bm{};
    ASSERT_EQ(GetObjectW(b, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 3);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    DeleteObject(b);
    ReleaseDC(nullptr, screen);
}

TEST_F(PlatTest, DibSectionBitsAndColourTable) {
    // An 8-bit bottom-up DIB section: its bits in the DIB's layout, its
    // colour table changed through the context it is selected into.
    std::vector<BYTE> info = info_with_table(8, BI_RGB, 2, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    BYTE* bits = nullptr;
    HBITMAP section = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS,
                                       reinterpret_cast<void**>(&bits), nullptr, 0);
    ASSERT_NE(section, nullptr);
    DIBSECTION ds{};
    ASSERT_EQ(GetObjectW(section, sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 4);
    bits[0] = 7;  // the bottom row's first pixel
    HGDIOBJ old = SelectObject(dc, section);
    const RGBQUAD blue{255, 0, 0, 0};
    EXPECT_EQ(SetDIBColorTable(dc, 7, 1, &blue), 1u);
    RGBQUAD back[2] = {};
    EXPECT_EQ(GetDIBColorTable(dc, 254, 5, back), 2u);  // the table ends at 256 entries
    EXPECT_EQ(GetDIBColorTable(dc, 7, 1, back), 1u);
    EXPECT_EQ(back[0].rgbBlue, 255);
    Canvas dest(3, 2);
    ASSERT_TRUE(BitBlt(dest.dc, 0, 0, 3, 2, dc, 0, 0, SRCCOPY));
    EXPECT_EQ(dest.at(0, 1), 0x0000FFu);
    EXPECT_EQ(dest.at(0, 0), table_colour(0));
    EXPECT_EQ(SetDIBColorTable(dest.dc, 0, 1, &blue), 0u);  // not an indexed section
    SelectObject(dc, old);
    DeleteObject(section);
    DeleteDC(dc);
}

// The nearest colour a context shows: every colour on a deep surface and
// on the display; the nearest table entry on an indexed one, black or
// white on a monochrome one.
TEST_F(PlatTest, NearestColourFollowsTheSurface) {
    Canvas deep(2, 2);
    std::vector<BYTE> info = info_with_table(8, BI_RGB, 2, 0);
    HDC indexed = CreateCompatibleDC(nullptr);
    BYTE* bits = nullptr;
    HBITMAP section = CreateDIBSection(indexed, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS,
                                       reinterpret_cast<void**>(&bits), nullptr, 0);
    ASSERT_NE(section, nullptr);
    HGDIOBJ oldSection = SelectObject(indexed, section);
    HDC mono = CreateCompatibleDC(nullptr);  // its default bitmap is monochrome
    HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    const struct {
        HDC dc;
        COLORREF asked;
        COLORREF shown;
    } cases[] = {
        {deep.dc, RGB(1, 2, 3), RGB(1, 2, 3)},
        {display, RGB(255, 51, 51), RGB(255, 51, 51)},
        {indexed, RGB(48, 200, 3), RGB(48, 207, 3)},  // entry 3: red 48, green 207, blue 3
        {indexed, RGB(250, 0, 250), RGB(240, 15, 15)},
        {mono, RGB(255, 255, 255), RGB(255, 255, 255)},
        {mono, RGB(255, 255, 254), RGB(255, 255, 255)},
        {mono, RGB(100, 100, 100), RGB(0, 0, 0)},
        {mono, RGB(255, 0, 0), RGB(0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(GetNearestColor(c.dc, c.asked), c.shown);
    }
    EXPECT_EQ(GetNearestColor(nullptr, 0), CLR_INVALID);
    SelectObject(indexed, oldSection);
    DeleteObject(section);
    DeleteDC(indexed);
    DeleteDC(mono);
    DeleteDC(display);
}

TEST_F(PlatTest, ClippingLimitsEveryFill) {
    Canvas c(10, 10);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    EXPECT_EQ(IntersectClipRect(c.dc, 2, 2, 8, 8), SIMPLEREGION);
    EXPECT_EQ(ExcludeClipRect(c.dc, 4, 4, 6, 6), COMPLEXREGION);
    RECT box{};
    EXPECT_EQ(GetClipBox(c.dc, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.bottom, 8);
    const int saved = SaveDC(c.dc);
    // Logical coordinates move with the viewport origin; the clip stays put.
    SetViewportOrgEx(c.dc, 1, 1, nullptr);
    const RECT all{-1, -1, 10, 10};
    FillRect(c.dc, &all, black);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inRing = x >= 2 && x < 8 && y >= 2 && y < 8 && !(x >= 4 && x < 6 && y >= 4 && y < 6);
            EXPECT_EQ(c.at(x, y), inRing ? kBlack : kWhite) << x << "," << y;
        }
    ASSERT_TRUE(RestoreDC(c.dc, saved));
    POINT org{7, 7};
    GetViewportOrgEx(c.dc, &org);
    EXPECT_EQ(org.x, 0);
    // A region in device coordinates, then none.
    HRGN region = CreateRectRgn(0, 0, 1, 1);
    EXPECT_EQ(SelectClipRgn(c.dc, region), SIMPLEREGION);
    DeleteObject(region);
    EXPECT_EQ(SetPixel(c.dc, 1, 0, RGB(0, 0, 0)), CLR_INVALID);
    EXPECT_EQ(SetPixel(c.dc, 0, 0, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(SelectClipRgn(c.dc, nullptr), SIMPLEREGION);
    EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 10);
}

TEST_F(PlatTest, RegionsCombineAsRectangleLists) {
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), d = CreateRectRgn(0, 0, 0, 0);
    struct Case {
        int mode;
        int complexity;
        POINT in, out;
    };
    const Case cases[] = {{RGN_AND, SIMPLEREGION, {7, 7}, {2, 2}},
                          {RGN_OR, COMPLEXREGION, {12, 12}, {12, 2}},
                          {RGN_XOR, COMPLEXREGION, {2, 2}, {7, 7}},
                          {RGN_DIFF, COMPLEXREGION, {2, 7}, {7, 7}}};
    for (const Case& c : cases) {
        EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.complexity) << c.mode;
        EXPECT_TRUE(PtInRegion(d, c.in.x, c.in.y)) << c.mode;
        EXPECT_FALSE(PtInRegion(d, c.out.x, c.out.y)) << c.mode;
    }
    EXPECT_EQ(CombineRgn(d, a, b, 99), ERROR);
    for (HRGN r : {a, b, d}) DeleteObject(r);
}

TEST_F(PlatTest, ObjectsSelectionDeletionAndLeaks) {
    const DWORD before = PlatGetGdiObjectCount();
    HDC dc = CreateCompatibleDC(nullptr);
    // A new memory context holds the 1 x 1 monochrome default, so its
    // compatible bitmaps are monochrome, as on Windows.
    BITMAP bm{};
    ASSERT_EQ(GetObjectW(GetCurrentObject(dc, OBJ_BITMAP), sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    HBITMAP mono = CreateCompatibleBitmap(dc, 5, 5);
    GetObjectW(mono, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    HPEN pen = CreatePen(PS_DASH, 3, RGB(1, 2, 3));
    HBRUSH brush = CreateHatchBrush(HS_CROSS, RGB(4, 5, 6));
    EXPECT_EQ(PlatGetGdiObjectCount(), before + 3);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBitmap = SelectObject(dc, mono);
    EXPECT_EQ(oldPen, GetStockObject(BLACK_PEN));
    // A selected object stays; a bitmap goes into one context at a time.
    EXPECT_FALSE(DeleteObject(pen));
    EXPECT_FALSE(DeleteObject(mono));
    HDC other = CreateCompatibleDC(dc);
    EXPECT_EQ(SelectObject(other, mono), nullptr);
    DeleteDC(other);
    LOGPEN lp{};
    EXPECT_EQ(GetObjectW(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
    EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_DASH));
    EXPECT_EQ(lp.lopnWidth.x, 3);
    LOGBRUSH lb{};
    EXPECT_EQ(GetObjectW(brush, sizeof lb, &lb), static_cast<int>(sizeof lb));
    EXPECT_EQ(lb.lbStyle, static_cast<UINT>(BS_HATCHED));
    EXPECT_EQ(lb.lbHatch, static_cast<ULONG_PTR>(HS_CROSS));
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBitmap);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_TRUE(DeleteObject(mono));
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));  // stock: kept, not an error
    EXPECT_EQ(PlatGetGdiObjectCount(), before + 1);          // the brush leaks until freed
    DeleteObject(brush);
    EXPECT_EQ(PlatGetGdiObjectCount(), before);
    EXPECT_FALSE(DeleteObject(brush));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    DeleteDC(dc);
}

TEST_F(PlatTest, TheStockBitmapIsThereDespiteEngineFaultsAndIsNoLiveSurface) {
    // Stock objects exist before any program runs: the first memory context
    // of a process holds its 1 x 1 default even when the next engine
    // allocation is to fail, that fault waits for the program's own bitmap,
    // and the stock bitmap is not counted among the live surfaces.
    ULONG before = 0;
    PlatEngineCountObjects(&before, nullptr);
    PlatInjectFault(PLAT_FAULT_ENGINE_ALLOC, 1, ERROR_NOT_ENOUGH_MEMORY, FALSE);
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    BITMAP bm{};
    EXPECT_EQ(GetObjectW(GetCurrentObject(dc, OBJ_BITMAP), sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmHeight, 1);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    EXPECT_EQ(CreateCompatibleBitmap(dc, 5, 5), nullptr);
    PlatClearFaults();
    ULONG live = 0;
    PlatEngineCountObjects(&live, nullptr);
    EXPECT_EQ(live, before);
    // The program's own bitmaps are counted until deleted.
    HBITMAP own = CreateCompatibleBitmap(dc, 5, 5);
    ASSERT_NE(own, nullptr);
    PlatEngineCountObjects(&live, nullptr);
    EXPECT_EQ(live, before + 1);
    EXPECT_TRUE(DeleteObject(own));
    PlatEngineCountObjects(&live, nullptr);
    EXPECT_EQ(live, before);
    DeleteDC(dc);
}

TEST_F(PlatTest, PaintMaskUsesTheInkAndTheMix) {
    Canvas c(8, 2, 0x00FF00);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(c.dc, red);
    const BYTE bits[2] = {0xA0, 0x50};  // row 0: x 0 and 2; row 1: x 1 and 3
    GdiMask mask;
    mask.origin = POINT{2, 0};
    mask.width = 4;
    mask.height = 2;
    mask.stride = 1;
    mask.bits = bits;
    ASSERT_TRUE(GdiPaintMask(c.dc, mask, GdiInk::Brush));
    EXPECT_EQ(c.at(2, 0), 0xFF0000u);
    EXPECT_EQ(c.at(3, 0), 0x00FF00u);
    EXPECT_EQ(c.at(3, 1), 0xFF0000u);
    // The pen under R2_NOT inverts what the mask covers.
    SetROP2(c.dc, R2_NOT);
    ASSERT_TRUE(GdiPaintMask(c.dc, mask, GdiInk::Pen));
    EXPECT_EQ(c.at(2, 0), 0x00FFFFu);
    EXPECT_EQ(c.at(3, 0), 0x00FF00u);
    // Text ink is copied whatever the mix.
    SetTextColor(c.dc, RGB(0, 0, 255));
    ASSERT_TRUE(GdiPaintMask(c.dc, mask, GdiInk::Text));
    EXPECT_EQ(c.at(2, 0), 0x0000FFu);
    SelectObject(c.dc, old);
    DeleteObject(red);
    // A hatch (a line on row 4 of 8) leaves its background alone while
    // the mode is TRANSPARENT, and paints it in the background colour
    // while OPAQUE.
    Canvas h(8, 8, 0x00FF00);
    HBRUSH hatch = CreateHatchBrush(HS_HORIZONTAL, RGB(0, 0, 0));
    const RECT all{0, 0, 8, 8};
    SetBkMode(h.dc, TRANSPARENT);
    FillRect(h.dc, &all, hatch);
    EXPECT_EQ(h.at(3, 4), kBlack);
    EXPECT_EQ(h.at(3, 0), 0x00FF00u);
    SetBkMode(h.dc, OPAQUE);
    SetBkColor(h.dc, RGB(255, 255, 255));
    FillRect(h.dc, &all, hatch);
    EXPECT_EQ(h.at(3, 4), kBlack);
    EXPECT_EQ(h.at(3, 0), kWhite);
    DeleteObject(hatch);
}

TEST_F(PlatTest, FocusRectanglesEdgesAndIcons) {
    Canvas c(40, 40, 0x808080);
    const RECT r{1, 1, 9, 9};
    ASSERT_TRUE(DrawFocusRect(c.dc, &r));
    EXPECT_EQ(c.at(2, 2), 0x808080u);   // inside: untouched
    EXPECT_EQ(c.at(1, 1), 0x7F7F7Fu);   // x + y even on the frame: inverted
    EXPECT_EQ(c.at(2, 1), 0x808080u);   // odd: left
    ASSERT_TRUE(DrawFocusRect(c.dc, &r));
    EXPECT_EQ(c.at(1, 1), 0x808080u);   // drawn twice: gone
    RECT edge{10, 0, 20, 10};
    ASSERT_TRUE(DrawEdge(c.dc, &edge, EDGE_SUNKEN, BF_RECT | BF_ADJUST | BF_MIDDLE));
    EXPECT_EQ(edge.left, 12);
    EXPECT_EQ(edge.bottom, 8);
    auto sys = [](int index) {
        const DWORD c = GetSysColor(index);
        return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16);
    };
    EXPECT_EQ(c.at(10, 5), sys(COLOR_BTNSHADOW));     // outer top-left of a sunken edge
    EXPECT_EQ(c.at(19, 5), sys(COLOR_BTNHIGHLIGHT));  // outer bottom-right
    EXPECT_EQ(c.at(11, 5), sys(COLOR_3DDKSHADOW));    // inner top-left
    EXPECT_EQ(c.at(15, 5), sys(COLOR_BTNFACE));       // the middle
    // Icons without image data draw their fallback: a black frame and a
    // fill that differs from icon to icon.
    HICON a = reinterpret_cast<HICON>(static_cast<uintptr_t>(0x10000 + 6193) << 4);
    HICON b = reinterpret_cast<HICON>(static_cast<uintptr_t>(0x10000 + 6194) << 4);
    ASSERT_TRUE(DrawIconEx(c.dc, 0, 20, a, 16, 16, 0, nullptr, DI_NORMAL));
    ASSERT_TRUE(DrawIconEx(c.dc, 20, 20, b, 16, 16, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(c.at(0, 20), kBlack);
    EXPECT_EQ(c.at(15, 35), kBlack);
    EXPECT_NE(c.at(5, 25), c.at(25, 25));
    EXPECT_EQ(c.at(16, 20), 0x808080u);
    EXPECT_FALSE(DrawIcon(c.dc, 0, 0, reinterpret_cast<HICON>(static_cast<uintptr_t>(0x1234))));
}

// ---------------------------------------------------------------- windows

LRESULT paint_proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT client;
        GetClientRect(h, &client);
        const COLORREF colour = static_cast<COLORREF>(GetWindowLongPtrW(h, GWLP_USERDATA));
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc, &client, brush);  // the whole client: the context cuts it to the update
        DeleteObject(brush);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

// A PNG file as cairo decodes it: its size and pixels (0x00RRGGBB); 0 x 0
// when it does not decode.
struct Png {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
};
Png read_png(const std::string& path) {
    Png out;
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS) {
        out.width = cairo_image_surface_get_width(png);
        out.height = cairo_image_surface_get_height(png);
        const auto* data = cairo_image_surface_get_data(png);
        const int stride = cairo_image_surface_get_stride(png);
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x) {
                uint32_t v;
                std::memcpy(&v, data + y * stride + 4 * x, 4);
                out.pixels.push_back(v & 0xFFFFFF);
            }
    }
    cairo_surface_destroy(png);
    return out;
}

class PlatGdiWindows : public PlatTest {
protected:
    void SetUp() override {
        PlatTest::SetUp();
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = paint_proc;
        wc.lpszClassName = u"GdiPaint";
        RegisterClassExW(&wc);
    }
    HWND Make(HWND parent, int x, int y, int w, int h, COLORREF colour, DWORD style) {
        HWND hw = CreateWindowExW(0, u"GdiPaint", u"", style | (parent != nullptr ? WS_CHILD : WS_POPUP), x, y, w, h,
                                  parent, nullptr, nullptr, nullptr);
        SetWindowLongPtrW(hw, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
        return hw;
    }
};

TEST_F(PlatGdiWindows, PaintingFillsTheUpdateAreaOfTheClientSurface) {
    HWND w = Make(nullptr, 0, 0, 20, 10, RGB(255, 0, 0), 0);
    EXPECT_EQ(PlatGdiGetWindowPixel(w, 19, 9), kWhite);  // a new surface is white
    // Shown: the whole client area is painted.
    ShowWindow(w, SW_SHOW);
    PlatUserRunUntilIdle();
    EXPECT_EQ(PlatGdiGetWindowPixel(w, 0, 0), 0xFF0000u);
    EXPECT_EQ(PlatGdiGetWindowPixel(w, 19, 9), 0xFF0000u);
    // Only the invalidated part is painted again.
    SetWindowLongPtrW(w, GWLP_USERDATA, static_cast<LONG_PTR>(RGB(0, 0, 255)));
    const RECT part{2, 2, 4, 4};
    InvalidateRect(w, &part, FALSE);
    PlatUserRunUntilIdle();
    EXPECT_EQ(PlatGdiGetWindowPixel(w, 3, 3), 0x0000FFu);
    EXPECT_EQ(PlatGdiGetWindowPixel(w, 4, 4), 0xFF0000u);
    // A resize keeps what stays and repaints.
    const ULONGLONG before = PlatGdiWindowSurfaceHash(w);
    SetWindowLongPtrW(w, GWLP_USERDATA, static_cast<LONG_PTR>(RGB(0, 255, 0)));
    MoveWindow(w, 0, 0, 30, 12, FALSE);
    LONG width = 0, height = 0;
    EXPECT_EQ(PlatGdiCopyWindowSurface(w, &width, &height, nullptr, 0), 360u);
    EXPECT_EQ(width, 30);
    EXPECT_EQ(PlatGdiGetWindowPixel(w, 25, 11), kWhite);
    EXPECT_EQ(PlatGdiGetWindowPixel(w, 3, 3), 0x0000FFu);
    PlatUserRunUntilIdle();
    EXPECT_EQ(PlatGdiGetWindowPixel(w, 25, 11), 0x00FF00u);
    EXPECT_NE(PlatGdiWindowSurfaceHash(w), before);
    DestroyWindow(w);
    EXPECT_EQ(PlatGdiGetWindowPixel(w, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(PlatGdiWindowSurfaceHash(w), 0u);
}

TEST_F(PlatGdiWindows, SnapshotComposesVisibleDescendantsIntoAPng) {
    HWND parent = Make(nullptr, 100, 50, 40, 30, RGB(255, 0, 0), 0);
    HWND child = Make(parent, 5, 6, 10, 10, RGB(0, 0, 255), 0);
    HWND grandchild = Make(child, 8, 8, 10, 10, RGB(0, 255, 0), 0);  // cut to its parent
    HWND hidden = Make(parent, 20, 20, 5, 5, RGB(0, 0, 0), 0);
    for (HWND h : {parent, child, grandchild}) ShowWindow(h, SW_SHOW);
    PlatUserRunUntilIdle();
    HDC dc = GetDC(hidden);  // drawn on, but not shown
    const RECT all{0, 0, 5, 5};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(hidden, dc);
    const std::string path = root_ + "/snap.png";
    const std::u16string wide(path.begin(), path.end());
    ASSERT_TRUE(PlatSnapshotWindow(parent, wide.c_str()));
    const Png png = read_png(path);
    ASSERT_EQ(png.width, 40);
    ASSERT_EQ(png.height, 30);
    EXPECT_EQ(png.At(4, 6), 0xFF0000u);
    EXPECT_EQ(png.At(5, 6), 0x0000FFu);
    EXPECT_EQ(png.At(13, 14), 0x00FF00u);
    EXPECT_EQ(png.At(14, 15), 0x00FF00u);
    EXPECT_EQ(png.At(15, 15), 0xFF0000u);  // the grandchild past its parent: cut
    EXPECT_EQ(png.At(22, 22), 0xFF0000u);  // the hidden child: not drawn
    EXPECT_FALSE(PlatSnapshotWindow(parent, (wide + u".missing/x.png").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(PlatSnapshotWindow(reinterpret_cast<HWND>(0x7777), wide.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    DestroyWindow(parent);
}

// A group box made before the control it frames lies above it in the
// z-order, yet on Windows it draws only its frame and caption: the control
// shows, and the box's inside has the dialog's face.
TEST_F(PlatGdiWindows, SnapshotShowsTheControlsWithinAGroupBox) {
    HWND parent = Make(nullptr, 100, 50, 60, 40, RGB(255, 0, 0), 0);
    HWND group = CreateWindowExW(0, u"BUTTON", u"", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 2, 2, 50, 30, parent,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(group, nullptr);
    HWND inside = Make(parent, 10, 10, 8, 8, RGB(0, 0, 255), 0);
    for (HWND h : {parent, inside}) ShowWindow(h, SW_SHOW);
    PlatUserRunUntilIdle();
    const std::string path = root_ + "/group.png";
    const std::u16string wide(path.begin(), path.end());
    ASSERT_TRUE(PlatSnapshotWindow(parent, wide.c_str()));
    const Png png = read_png(path);
    ASSERT_EQ(png.width, 60);
    EXPECT_EQ(png.At(12, 12), 0x0000FFu);  // the control within
    EXPECT_EQ(png.At(30, 20), 0xD4D0C8u);  // the box's inside: the button face
    EXPECT_EQ(png.At(56, 36), 0xFF0000u);  // the parent past the box
    DestroyWindow(parent);
}

}  // namespace
