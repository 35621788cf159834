// The graphics-engine stand-in's pixel operations: EngCopyBits across
// formats, bottom-up sources and mirrored destinations; EngBitBlt copies,
// XOR, masked ROP4s and brush fills under clips; EngStretchBlt by nearest
// neighbour and halftone threshold; device surfaces reached through the
// driver's DrvCopyBits; engine allocation faults.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plat_engine_test.h"
#include "plat_fixture.h"
#include "plat_test.h"
#include "windows.h"

namespace {

// Independent pixel access for the checks: row y at pvScan0 + y * lDelta;
// 1 and 4 bits from the high end of the byte; 16, 24, 32 bits little-endian.
ULONG Px(const SURFOBJ* so, LONG x, LONG y) {
    const BYTE* row = static_cast<const BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta;
    switch (so->iBitmapFormat) {
        case BMF_1BPP: return (row[x / 8] >> (7 - x % 8)) & 1;
        case BMF_4BPP: return x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4;
        case BMF_8BPP: return row[x];
        case BMF_16BPP: return row[2 * x] | row[2 * x + 1] << 8;
        case BMF_24BPP: return row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16;
        default: return row[4 * x] | row[4 * x + 1] << 8 | row[4 * x + 2] << 16 | static_cast<ULONG>(row[4 * x + 3]) << 24;
    }
}

void SetPx(SURFOBJ* so, LONG x, LONG y, ULONG v) {
    BYTE* row = static_cast<BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta;
    switch (so->iBitmapFormat) {
        case BMF_1BPP: row[x / 8] = static_cast<BYTE>((row[x / 8] & ~(0x80 >> x % 8)) | ((v & 1) << (7 - x % 8))); break;
        case BMF_4BPP:
            row[x / 2] = static_cast<BYTE>(x % 2 ? (row[x / 2] & 0xF0) | (v & 15) : (row[x / 2] & 0x0F) | (v & 15) << 4);
            break;
        case BMF_8BPP: row[x] = static_cast<BYTE>(v); break;
        case BMF_16BPP: row[2 * x] = static_cast<BYTE>(v); row[2 * x + 1] = static_cast<BYTE>(v >> 8); break;
        case BMF_24BPP:
            for (int i = 0; i < 3; ++i) row[3 * x + i] = static_cast<BYTE>(v >> (8 * i));
            break;
        default:
            for (int i = 0; i < 4; ++i) row[4 * x + i] = static_cast<BYTE>(v >> (8 * i));
            break;
    }
}

// An engine bitmap, locked, deleted at the end of the scope.
struct Bitmap {
    Bitmap(LONG cx, LONG cy, ULONG format, FLONG fl = BMF_TOPDOWN) {
        handle = reinterpret_cast<HSURF>(EngCreateBitmap({cx, cy}, 0, format, fl, nullptr));
        so = handle != nullptr ? EngLockSurface(handle) : nullptr;
    }
    ~Bitmap() {
        if (so != nullptr) EngUnlockSurface(so);
        if (handle != nullptr) EngDeleteSurface(handle);
    }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    void Fill(ULONG v) {
        RECTL all = {0, 0, so->sizlBitmap.cx, so->sizlBitmap.cy};
        EngEraseSurface(so, &all, v);
    }
    HSURF handle = nullptr;
    SURFOBJ* so = nullptr;
};

// Distinct values per format for pixel (x, y).
ULONG Sample(ULONG format, LONG x, LONG y) {
    const ULONG n = static_cast<ULONG>(x * 7 + y * 3 + 1);
    switch (format) {
        case BMF_1BPP: return (x + y) & 1;
        case BMF_4BPP: return n & 15;
        case BMF_8BPP: return (n * 37) & 255;
        case BMF_16BPP: return (n * 1021) & 0x7FFF;
        case BMF_24BPP: return (n * 0x10305) & 0xFFFFFF;
        default: return (n * 0x01020305u) | 0xAB000000u;
    }
}

ULONG Expand5(ULONG v) { return (v << 3) | (v >> 2); }

class EnginePixels : public PlatTest {
protected:
    void SetUp() override {
        PlatTest::SetUp();
        PlatEngineClearCalls();
        objects_ = PlatEngineCountDrawingObjects();
    }
    void TearDown() override {
        // Every object a test made is deleted again.
        EXPECT_EQ(PlatEngineCountDrawingObjects(), objects_);
        PlatTest::TearDown();
    }
    ULONG objects_ = 0;
    std::vector<PLAT_ENGINE_CALL> Calls() {
        std::vector<PLAT_ENGINE_CALL> calls(PlatEngineGetCalls(nullptr, 0));
        PlatEngineGetCalls(calls.data(), static_cast<ULONG>(calls.size()));
        return calls;
    }
};

// Every format, top-down and bottom-up: a copy into the same format keeps
// the values; a copy into 24 bits goes through the translation's table for
// indexed sources and through the colour formats for the others.
TEST_F(EnginePixels, CopyBitsAcrossFormats) {
    std::vector<ULONG> table(256);
    for (ULONG i = 0; i < 256; ++i) table[i] = (0x010203u * i ^ 0x00400000u) & 0xFFFFFF;
    XLATEOBJ* xlo = PlatEngineCreateXlate(0, PAL_INDEXED, PAL_BGR, 256, table.data());
    ASSERT_NE(xlo, nullptr);
    for (ULONG format = BMF_1BPP; format <= BMF_32BPP; ++format) {
        for (FLONG fl : {static_cast<FLONG>(BMF_TOPDOWN), static_cast<FLONG>(0)}) {
            SCOPED_TRACE(testing::Message() << "format " << format << (fl ? " top-down" : " bottom-up"));
            Bitmap src(13, 5, format, fl);
            ASSERT_NE(src.so, nullptr);
            EXPECT_EQ(src.so->lDelta < 0, fl == 0);
            for (LONG y = 0; y < 5; ++y)
                for (LONG x = 0; x < 13; ++x) SetPx(src.so, x, y, Sample(format, x, y));
            // Same format, from (2, 1), 9 x 3 into (1, 1) of a bitmap of the other row order.
            Bitmap same(12, 6, format, fl ^ BMF_TOPDOWN);
            same.Fill(0);
            RECTL r = {1, 1, 10, 4};
            POINTL from = {2, 1};
            ASSERT_TRUE(EngCopyBits(same.so, src.so, nullptr, nullptr, &r, &from));
            for (LONG y = 0; y < 6; ++y)
                for (LONG x = 0; x < 12; ++x) {
                    const bool in = x >= 1 && x < 10 && y >= 1 && y < 4;
                    ASSERT_EQ(Px(same.so, x, y), in ? Sample(format, x + 1, y) : 0u) << x << "," << y;
                }
            // Into 24 bits.
            Bitmap rgb(13, 5, BMF_24BPP);
            RECTL all = {0, 0, 13, 5};
            POINTL zero = {0, 0};
            ASSERT_TRUE(EngCopyBits(rgb.so, src.so, nullptr, format <= BMF_8BPP ? xlo : nullptr, &all, &zero));
            for (LONG y = 0; y < 5; ++y)
                for (LONG x = 0; x < 13; ++x) {
                    const ULONG v = Sample(format, x, y);
                    ULONG want = v & 0xFFFFFF;
                    if (format <= BMF_8BPP) want = table[v];
                    if (format == BMF_16BPP) want = Expand5(v >> 10 & 31) << 16 | Expand5(v >> 5 & 31) << 8 | Expand5(v & 31);
                    ASSERT_EQ(Px(rgb.so, x, y), want) << x << "," << y;
                }
        }
    }
    PlatEngineDeleteObject(xlo);
}

// A destination rectangle given right to left (and bottom to top) mirrors
// the copy; a table shorter than the indexes gives 0 past its end.
TEST_F(EnginePixels, MirroredDestinationsAndShortTables) {
    Bitmap src(4, 3, BMF_8BPP, 0);
    for (LONG y = 0; y < 3; ++y)
        for (LONG x = 0; x < 4; ++x) SetPx(src.so, x, y, static_cast<ULONG>(10 * y + x));
    struct Case {
        RECTL dest;
        bool flipX, flipY;
    } cases[] = {
        {{0, 0, 4, 3}, false, false},
        {{4, 0, 0, 3}, true, false},
        {{0, 3, 4, 0}, false, true},
        {{4, 3, 0, 0}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flipX << c.flipY);
        Bitmap dst(4, 3, BMF_8BPP);
        RECTL r = c.dest;
        POINTL zero = {0, 0};
        ASSERT_TRUE(EngCopyBits(dst.so, src.so, nullptr, nullptr, &r, &zero));
        for (LONG y = 0; y < 3; ++y)
            for (LONG x = 0; x < 4; ++x)
                EXPECT_EQ(Px(dst.so, x, y), Px(src.so, c.flipX ? 3 - x : x, c.flipY ? 2 - y : y));
    }
    ULONG two[2] = {0x111111, 0x222222};
    XLATEOBJ* shortTable = PlatEngineCreateXlate(0, PAL_INDEXED, PAL_BGR, 2, two);
    Bitmap rgb(4, 3, BMF_24BPP);
    RECTL all = {0, 0, 4, 3};
    POINTL zero = {0, 0};
    ASSERT_TRUE(EngCopyBits(rgb.so, src.so, nullptr, shortTable, &all, &zero));
    EXPECT_EQ(Px(rgb.so, 0, 0), 0x111111u);
    EXPECT_EQ(Px(rgb.so, 1, 0), 0x222222u);
    EXPECT_EQ(Px(rgb.so, 2, 0), 0u);
    // Colour to an 8-bit palette cannot be done without one.
    Bitmap indexed(4, 3, BMF_8BPP);
    EXPECT_FALSE(EngCopyBits(indexed.so, rgb.so, nullptr, nullptr, &all, &zero));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    PlatEngineDeleteObject(shortTable);
}

// EngBitBlt: copy, XOR onto white, the two masked ROP4s, and fills with
// solid and hatch brushes under a rectangle and a complex clip.
TEST_F(EnginePixels, BitBltRopsMasksAndFills) {
    Bitmap src(8, 2, BMF_1BPP);
    Bitmap mask(8, 2, BMF_1BPP, 0);  // bottom-up mask
    for (LONG x = 0; x < 8; ++x) {
        SetPx(src.so, x, 0, (x >> 1) & 1);  // 0 0 1 1 0 0 1 1
        SetPx(src.so, x, 1, 1);
        SetPx(mask.so, x, 0, x < 4);        // 1 1 1 1 0 0 0 0
        SetPx(mask.so, x, 1, 0);
    }
    struct Case {
        ROP4 rop;
        bool masked;
        ULONG row0[8];
    } cases[] = {
        {0xCCCC, false, {0, 0, 1, 1, 0, 0, 1, 1}},
        {0x6666, false, {1, 1, 0, 0, 1, 1, 0, 0}},  // source XOR white
        {0xAACC, true, {0, 0, 1, 1, 1, 1, 1, 1}},   // source where the mask is 1
        {0xCCAA, true, {1, 1, 1, 1, 0, 0, 1, 1}},   // source where the mask is 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.rop);
        Bitmap dst(8, 2, BMF_1BPP);
        dst.Fill(1);
        RECTL r = {0, 0, 8, 2};
        POINTL zero = {0, 0};
        ASSERT_TRUE(EngBitBlt(dst.so, src.so, c.masked ? mask.so : nullptr, nullptr, nullptr, &r, &zero, &zero, nullptr,
                              nullptr, c.rop));
        for (LONG x = 0; x < 8; ++x) EXPECT_EQ(Px(dst.so, x, 0), c.row0[x]) << x;
    }
    // Fills on 24 bits: BLACKNESS, WHITENESS and a solid PATCOPY inside a
    // clip rectangle; a hatch PATCOPY under a complex clip.
    Bitmap page(16, 16, BMF_24BPP);
    page.Fill(0x123456);
    RECTL all = {0, 0, 16, 16};
    ASSERT_TRUE(EngBitBlt(page.so, nullptr, nullptr, nullptr, nullptr, &all, nullptr, nullptr, nullptr, nullptr, 0x0000));
    EXPECT_EQ(Px(page.so, 5, 5), 0u);
    ASSERT_TRUE(EngBitBlt(page.so, nullptr, nullptr, nullptr, nullptr, &all, nullptr, nullptr, nullptr, nullptr, 0xFFFF));
    EXPECT_EQ(Px(page.so, 5, 5), 0xFFFFFFu);
    RECTL clipRect = {2, 3, 6, 5};
    CLIPOBJ* rect = PlatEngineCreateClip(DC_RECT, &clipRect, 1, 7);
    BRUSHOBJ* red = PlatEngineCreateSolidBrush(0xFF0000, 0, page.so);
    ASSERT_TRUE(EngBitBlt(page.so, nullptr, nullptr, rect, nullptr, &all, nullptr, nullptr, red, nullptr, 0xF0F0));
    for (LONG y = 0; y < 8; ++y)
        for (LONG x = 0; x < 8; ++x)
            EXPECT_EQ(Px(page.so, x, y), x >= 2 && x < 6 && y >= 3 && y < 5 ? 0xFF0000u : 0xFFFFFFu) << x << "," << y;
    page.Fill(0xFFFFFF);
    RECTL parts[2] = {{0, 8, 16, 10}, {0, 12, 8, 16}};
    CLIPOBJ* complex = PlatEngineCreateClip(DC_COMPLEX, parts, 2, 8);
    BRUSHOBJ* cross = PlatEngineCreateHatchBrush(HS_CROSS, 0x0000FF, 0xFFFFFF, 0, page.so);
    POINTL origin = {1, 0};
    ASSERT_TRUE(EngBitBlt(page.so, nullptr, nullptr, complex, nullptr, &all, nullptr, nullptr, cross, &origin, 0xF0F0));
    for (LONG y = 0; y < 16; ++y)
        for (LONG x = 0; x < 16; ++x) {
            const bool clipped = (y >= 8 && y < 10) || (y >= 12 && x < 8);
            // HS_CROSS: row 4 and column 4 of each 8 x 8 cell, the cell
            // starting at the brush origin.
            const bool line = (y & 7) == 4 || ((x - 1) & 7) == 4;
            EXPECT_EQ(Px(page.so, x, y), clipped && line ? 0x0000FFu : 0xFFFFFFu) << x << "," << y;
        }
    for (void* o : {static_cast<void*>(rect), static_cast<void*>(red), static_cast<void*>(complex),
                    static_cast<void*>(cross)})
        EXPECT_TRUE(PlatEngineDeleteObject(o));
    const auto calls = Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().iKind, static_cast<ULONG>(PLAT_ENGINE_CALL_BITBLT));
    EXPECT_EQ(calls.back().ulRop, 0xF0F0u);
    EXPECT_EQ(calls.back().iDComplexity, DC_COMPLEX);
    EXPECT_EQ(calls.back().iSolidColor, 0xFFFFFFFFu);
}

// Nearest neighbour in both directions, a mirrored destination and a
// mirrored source, and HALFTONE onto 1 bit by brightness.
TEST_F(EnginePixels, StretchBlt) {
    Bitmap src(4, 4, BMF_24BPP, 0);
    for (LONG y = 0; y < 4; ++y)
        for (LONG x = 0; x < 4; ++x) SetPx(src.so, x, y, static_cast<ULONG>(0x100 * y + x));
    RECTL all = {0, 0, 4, 4};
    {
        Bitmap big(8, 8, BMF_24BPP);
        RECTL r = {0, 0, 8, 8};
        ASSERT_TRUE(EngStretchBlt(big.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &r, &all, nullptr,
                                  COLORONCOLOR));
        for (LONG y = 0; y < 8; ++y)
            for (LONG x = 0; x < 8; ++x) EXPECT_EQ(Px(big.so, x, y), Px(src.so, x / 2, y / 2));
    }
    {
        Bitmap small(2, 2, BMF_24BPP);
        RECTL mirrored = {2, 0, 0, 2};
        ASSERT_TRUE(EngStretchBlt(small.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &mirrored, &all,
                                  nullptr, COLORONCOLOR));
        // Destination pixel d samples source pixel (2d + 1) * 4 / 4 = 1, 3; mirrored in x.
        EXPECT_EQ(Px(small.so, 0, 0), Px(src.so, 3, 1));
        EXPECT_EQ(Px(small.so, 1, 0), Px(src.so, 1, 1));
        EXPECT_EQ(Px(small.so, 0, 1), Px(src.so, 3, 3));
        RECTL backward = {4, 0, 0, 4};
        RECTL r = {0, 0, 2, 2};
        ASSERT_TRUE(EngStretchBlt(small.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &r, &backward,
                                  nullptr, COLORONCOLOR));
        EXPECT_EQ(Px(small.so, 0, 0), Px(src.so, 3, 1));
    }
    {
        Bitmap grey(3, 1, BMF_24BPP);
        SetPx(grey.so, 0, 0, 0x7F7F7F);
        SetPx(grey.so, 1, 0, 0x808080);
        SetPx(grey.so, 2, 0, 0x00FF00);  // bright green: 59% of 255
        Bitmap mono(3, 1, BMF_1BPP);
        RECTL r = {0, 0, 3, 1};
        ASSERT_TRUE(EngStretchBlt(mono.so, grey.so, nullptr, nullptr, nullptr, nullptr, nullptr, &r, &r, nullptr,
                                  HALFTONE));
        EXPECT_EQ(Px(mono.so, 0, 0), 0u);
        EXPECT_EQ(Px(mono.so, 1, 0), 1u);
        EXPECT_EQ(Px(mono.so, 2, 0), 1u);
        EXPECT_FALSE(EngStretchBlt(mono.so, grey.so, nullptr, nullptr, nullptr, nullptr, nullptr, &r, &r, nullptr, 9));
    }
}

// A tiny driver whose DrvCopyBits keeps what the engine gave it.
struct CopyCapture {
    int calls = 0;
    SURFOBJ* dest = nullptr;
    SURFOBJ* src = nullptr;  // compared only: the engine's work bitmaps are gone after the call
    ULONG srcFormat = 0;
    RECTL rect{};
    POINTL from{};
    std::vector<ULONG> pixels;  // the source pixels of the rectangle, row by row
} g_capture;

BOOL FakeCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ*, XLATEOBJ*, RECTL* prclDest, POINTL* pptlSrc) {
    ++g_capture.calls;
    g_capture.dest = psoDest;
    g_capture.src = psoSrc;
    g_capture.srcFormat = psoSrc->iBitmapFormat;
    g_capture.rect = *prclDest;
    g_capture.from = *pptlSrc;
    if (psoSrc->iType != STYPE_BITMAP) {
        // Nothing can be read from the device: white.
        return EngEraseSurface(psoDest, prclDest, 0xFFFFFFFF);
    }
    g_capture.pixels.clear();
    for (LONG y = 0; y < prclDest->bottom - prclDest->top; ++y)
        for (LONG x = 0; x < prclDest->right - prclDest->left; ++x)
            g_capture.pixels.push_back(Px(psoSrc, pptlSrc->x + x, pptlSrc->y + y));
    return TRUE;
}

// A stretch onto a 1-bit device surface reaches the driver's DrvCopyBits
// with the halftoned pixels; a copy from the device surface asks the driver
// too; without a driver both fail.
TEST_F(EnginePixels, DeviceSurfacesGoThroughTheDriver) {
    g_capture = CopyCapture{};
    HDEV dev = PlatEngineCreateDevice();
    HSURF device = EngCreateDeviceSurface(nullptr, {100, 100}, BMF_1BPP);
    ASSERT_TRUE(EngAssociateSurface(device, dev, HOOK_COPYBITS));
    SURFOBJ* so = EngLockSurface(device);
    Bitmap src(2, 1, BMF_24BPP);
    SetPx(src.so, 0, 0, 0x000000);
    SetPx(src.so, 1, 0, 0xFFFFFF);
    RECTL from = {0, 0, 2, 1};
    RECTL to = {10, 20, 14, 22};
    EXPECT_FALSE(EngStretchBlt(so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &to, &from, nullptr, HALFTONE));
    DRVFN rows[] = {{INDEX_DrvCopyBits, reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(FakeCopyBits))}};
    DRVENABLEDATA ded = {DDI_DRIVER_VERSION_NT5, 1, rows};
    ASSERT_TRUE(PlatEngineSetDeviceDdi(dev, &ded));
    ASSERT_TRUE(EngStretchBlt(so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &to, &from, nullptr, HALFTONE));
    EXPECT_EQ(g_capture.calls, 1);
    EXPECT_EQ(g_capture.dest, so);
    EXPECT_EQ(g_capture.srcFormat, static_cast<ULONG>(BMF_1BPP));
    EXPECT_EQ(g_capture.rect.left, 10);
    EXPECT_EQ(g_capture.rect.bottom, 22);
    EXPECT_EQ(g_capture.pixels, (std::vector<ULONG>{0, 0, 1, 1, 0, 0, 1, 1}));
    // Reading the device: the driver answers white.
    Bitmap back(4, 2, BMF_1BPP);
    back.Fill(0);
    RECTL r = {0, 0, 4, 2};
    POINTL at = {10, 20};
    ASSERT_TRUE(EngCopyBits(back.so, so, nullptr, nullptr, &r, &at));
    EXPECT_EQ(g_capture.calls, 2);
    EXPECT_EQ(g_capture.src, so);
    EXPECT_EQ(Px(back.so, 3, 1), 1u);
    // A ROP that reads the destination reads the device first.
    BRUSHOBJ* black = PlatEngineCreateSolidBrush(0, 0, so);
    ASSERT_TRUE(EngBitBlt(so, nullptr, nullptr, nullptr, nullptr, &to, nullptr, nullptr, black, nullptr, 0xA0A0));
    EXPECT_EQ(g_capture.calls, 4);
    EXPECT_EQ(g_capture.pixels, std::vector<ULONG>(8, 0));
    PlatEngineDeleteObject(black);
    std::vector<PLAT_ENGINE_CALL> calls = Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[1].iKind, static_cast<ULONG>(PLAT_ENGINE_CALL_DRV_COPYBITS));
    EXPECT_EQ(calls[2].iKind, static_cast<ULONG>(PLAT_ENGINE_CALL_STRETCHBLT));
    EXPECT_EQ(calls[2].iMode, static_cast<ULONG>(HALFTONE));
    EngUnlockSurface(so);
    EngDeleteSurface(device);
    PlatEngineDeleteDevice(dev);
}

// The work bitmap of a stretch onto the device is an engine allocation:
// the first engine allocation failing fails the stretch, the size limit
// too, and nothing is left behind.
TEST_F(EnginePixels, AllocationFaults) {
    g_capture = CopyCapture{};
    HDEV dev = PlatEngineCreateDevice();
    DRVFN rows[] = {{INDEX_DrvCopyBits, reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(FakeCopyBits))}};
    DRVENABLEDATA ded = {DDI_DRIVER_VERSION_NT5, 1, rows};
    PlatEngineSetDeviceDdi(dev, &ded);
    HSURF device = EngCreateDeviceSurface(nullptr, {100, 100}, BMF_1BPP);
    EngAssociateSurface(device, dev, HOOK_COPYBITS);
    SURFOBJ* so = EngLockSurface(device);
    Bitmap src(2, 2, BMF_24BPP);
    RECTL from = {0, 0, 2, 2};
    RECTL to = {0, 0, 64, 64};
    ULONG surfaces = 0, after = 0;
    PlatEngineCountObjects(&surfaces, nullptr);
    PlatInjectFault(PLAT_FAULT_ENGINE_ALLOC, 1, ERROR_NOT_ENOUGH_MEMORY, FALSE);
    EXPECT_FALSE(EngStretchBlt(so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &to, &from, nullptr, HALFTONE));
    EXPECT_EQ(g_capture.calls, 0);
    PlatEngineSetBitmapLimit(64 * 64 / 8 - 1);
    EXPECT_FALSE(EngStretchBlt(so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &to, &from, nullptr, HALFTONE));
    PlatEngineSetBitmapLimit(64 * 64 / 8);
    EXPECT_TRUE(EngStretchBlt(so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &to, &from, nullptr, HALFTONE));
    PlatEngineSetBitmapLimit(0);
    PlatEngineCountObjects(&after, nullptr);
    EXPECT_EQ(after, surfaces);
    // Faults count engine allocations only: the second one fails here.
    PlatInjectFault(PLAT_FAULT_ENGINE_ALLOC, 2, ERROR_NOT_ENOUGH_MEMORY, FALSE);
    PATHOBJ* first = EngCreatePath();
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(EngCreatePath(), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EngDeletePath(first);
    PlatClearFaults();
    EngUnlockSurface(so);
    EngDeleteSurface(device);
    PlatEngineDeleteDevice(dev);
}

}  // namespace
