// The print harness as graphics engine for one page, with a small fake
// driver: in banding mode the page's drawing is replayed per band with the
// band origin until the driver answers (-1, -1), calls that miss a band are
// not made, and unhooked calls go to the engine; in record mode the page is
// drawn once on the device surface and sent with DrvSendPage.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plat_engine_test.h"
#include "plat_fixture.h"
#include "plat_test.h"
#include "print_harness.h"
#include "windows.h"

namespace {

constexpr LONG kPageHeight = 40;
constexpr LONG kBandWidth = 24;
constexpr LONG kBandHeight = 16;

// What the fake driver saw.
struct FakeDriver {
    int startPage = 0;
    int sendPage = 0;
    int bitBlt = 0;
    int copyBits = 0;
    std::vector<POINTL> bandOrigins;  // at each DrvNextBand
    std::vector<std::string> bands;   // each band's rows, '#' for a 0 (black) pixel
    std::vector<RECTL> blitRects;
    std::vector<BYTE> blitClips;
    POINTL origin{};
} g_fake;

BOOL FakeStartPage(SURFOBJ*) {
    ++g_fake.startPage;
    return TRUE;
}

BOOL FakeSendPage(SURFOBJ*) {
    ++g_fake.sendPage;
    return TRUE;
}

void WhiteBand(SURFOBJ* pso) {
    RECTL all = {0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
    EngEraseSurface(pso, &all, 1);
}

BOOL FakeStartBanding(SURFOBJ* pso, POINTL* pptl) {
    g_fake.origin = POINTL{0, 0};
    *pptl = g_fake.origin;
    WhiteBand(pso);
    return TRUE;
}

BOOL FakeNextBand(SURFOBJ* pso, POINTL* pptl) {
    g_fake.bandOrigins.push_back(g_fake.origin);
    std::string rows;
    for (LONG y = 0; y < pso->sizlBitmap.cy; ++y) {
        const BYTE* row = static_cast<const BYTE*>(pso->pvScan0) + y * pso->lDelta;
        for (LONG x = 0; x < pso->sizlBitmap.cx; ++x) rows += (row[x / 8] >> (7 - x % 8)) & 1 ? '.' : '#';
        rows += '\n';
    }
    g_fake.bands.push_back(rows);
    WhiteBand(pso);
    const LONG bottom = g_fake.origin.y + pso->sizlBitmap.cy;
    g_fake.origin = bottom >= kPageHeight ? POINTL{-1, -1} : POINTL{0, bottom};
    *pptl = g_fake.origin;
    return TRUE;
}

BOOL FakeBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
                POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
    ++g_fake.bitBlt;
    g_fake.blitRects.push_back(*prclTrg);
    g_fake.blitClips.push_back(pco != nullptr ? pco->iDComplexity : 0xFF);
    if (psoTrg->iType != STYPE_BITMAP) return TRUE;  // record mode: nothing to draw here
    return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
}

BOOL FakeCopyBits(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) {
    ++g_fake.copyBits;
    return TRUE;
}

template <class F>
PFN Pfn(F f) {
    return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(f));
}

const DRVFN kFakeTable[] = {
    {INDEX_DrvStartPage, Pfn(FakeStartPage)},       {INDEX_DrvSendPage, Pfn(FakeSendPage)},
    {INDEX_DrvStartBanding, Pfn(FakeStartBanding)}, {INDEX_DrvNextBand, Pfn(FakeNextBand)},
    {INDEX_DrvBitBlt, Pfn(FakeBitBlt)},             {INDEX_DrvCopyBits, Pfn(FakeCopyBits)},
};

// The page: a black rectangle (5, 10)-(15, 30) cut by a clip that drops
// columns 8 and 9, and a filled path at the bottom (the engine fills it).
struct Page {
    int calls = 0;
    std::vector<POINTL> origins;
    BOOL blt = FALSE;
    BOOL fill = FALSE;
};

bool DrawPage(HarnessCanvas* canvas, void* context) {
    auto* page = static_cast<Page*>(context);
    ++page->calls;
    page->origins.push_back(canvas->origin);
    const RECTL parts[2] = {{0, 0, 8, 100}, {10, 0, 100, 100}};
    CLIPOBJ* clip = PlatEngineCreateClip(DC_COMPLEX, parts, 2, 9);
    BRUSHOBJ* black = PlatEngineCreateSolidBrush(0, 0, canvas->Target());
    page->blt = canvas->BitBlt(nullptr, nullptr, clip, nullptr, RECTL{5, 10, 15, 30}, nullptr, nullptr, black, nullptr,
                               0xF0F0);
    PATHOBJ* path = EngCreatePath();
    POINTFIX corner[] = {{20 * 16, 36 * 16}, {20 * 16, 38 * 16}};
    PATHOBJ_bMoveTo(path, POINTFIX{2 * 16, 36 * 16});
    PATHOBJ_bPolyLineTo(path, corner, 2);
    PATHOBJ_bCloseFigure(path);
    page->fill = canvas->FillPath(path, nullptr, black, nullptr, 0x0D0D, FP_ALTERNATEMODE);
    EngDeletePath(path);
    PlatEngineDeleteObject(black);
    PlatEngineDeleteObject(clip);
    return true;
}

class PrintHarness : public PlatTest {
protected:
    void SetUp() override {
        PlatTest::SetUp();
        g_fake = FakeDriver{};
        PlatEngineClearCalls();
        renderer_.table = DRVENABLEDATA{DDI_DRIVER_VERSION_NT5, sizeof kFakeTable / sizeof kFakeTable[0],
                                        const_cast<DRVFN*>(kFakeTable)};
        device_.renderer = &renderer_;
        device_.hdev = PlatEngineCreateDevice();
        PlatEngineSetDeviceDdi(device_.hdev, &renderer_.table);
    }
    void TearDown() override {
        if (device_.so != nullptr) EngUnlockSurface(device_.so);
        if (device_.surface != nullptr) EngDeleteSurface(device_.surface);
        PlatEngineDeleteDevice(device_.hdev);
        PlatTest::TearDown();
    }
    void UseSurface(HSURF surface, FLONG hooks) {
        device_.surface = surface;
        ASSERT_TRUE(EngAssociateSurface(surface, device_.hdev, hooks));
        device_.so = EngLockSurface(surface);
    }
    std::vector<PLAT_ENGINE_CALL> Calls() {
        std::vector<PLAT_ENGINE_CALL> calls(PlatEngineGetCalls(nullptr, 0));
        PlatEngineGetCalls(calls.data(), static_cast<ULONG>(calls.size()));
        return calls;
    }

    HarnessRenderer renderer_;
    HarnessDevice device_;
};

TEST_F(PrintHarness, BandingReplaysThePagePerBand) {
    HSURF band = reinterpret_cast<HSURF>(
        EngCreateBitmap({kBandWidth, kBandHeight}, 0, BMF_1BPP, BMF_TOPDOWN | BMF_NOZEROINIT, nullptr));
    ASSERT_TRUE(EngMarkBandingSurface(band));
    UseSurface(band, HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT);
    Page page;
    std::string error;
    ASSERT_TRUE(HarnessPrintPage(&device_, 1, DrawPage, &page, &error)) << error;
    EXPECT_EQ(g_fake.startPage, 1);
    EXPECT_EQ(g_fake.sendPage, 0);  // the driver sends the page from its last band
    ASSERT_EQ(page.calls, 3);
    EXPECT_EQ(page.origins[1].y, 16);
    EXPECT_EQ(page.origins[2].y, 32);
    EXPECT_TRUE(page.blt);
    EXPECT_TRUE(page.fill);
    // The rectangle reaches bands 1 and 2 only, moved and cut to each.
    ASSERT_EQ(g_fake.bitBlt, 2);
    EXPECT_EQ(g_fake.blitRects[0].top, 10);
    EXPECT_EQ(g_fake.blitRects[1].top, -6);
    EXPECT_EQ(g_fake.blitRects[1].bottom, 14);
    EXPECT_EQ(g_fake.blitClips[0], DC_COMPLEX);
    ASSERT_EQ(g_fake.bands.size(), 3u);
    std::string row10 = g_fake.bands[0].substr(10 * (kBandWidth + 1), kBandWidth);
    EXPECT_EQ(row10, ".....###..#####.........");
    EXPECT_EQ(g_fake.bands[0].substr(9 * (kBandWidth + 1), kBandWidth), std::string(kBandWidth, '.'));
    EXPECT_EQ(g_fake.bands[1].substr(13 * (kBandWidth + 1), kBandWidth), ".....###..#####.........");
    EXPECT_EQ(g_fake.bands[1].substr(14 * (kBandWidth + 1), kBandWidth), std::string(kBandWidth, '.'));
    // Paths are not hooked: the engine gets the path of band 3 only, moved,
    // and fills it there: the triangle (2,36)-(20,36)-(20,38) holds the
    // centres of 3..19 on page row 36 and 12..19 on row 37 (the slanted
    // edge is a bottom edge, so centres on it stay out).
    const auto band3 = [&](int row) { return g_fake.bands[2].substr(row * (kBandWidth + 1), kBandWidth); };
    EXPECT_EQ(band3(3), std::string(kBandWidth, '.'));
    EXPECT_EQ(band3(4), "...#################....");
    EXPECT_EQ(band3(5), "............########....");
    EXPECT_EQ(band3(6), std::string(kBandWidth, '.'));
    std::vector<PLAT_ENGINE_CALL> fills;
    for (const PLAT_ENGINE_CALL& c : Calls())
        if (c.iKind == PLAT_ENGINE_CALL_FILLPATH) fills.push_back(c);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].rcl.top, 4);
    EXPECT_EQ(fills[0].rcl.right, 20);
    EXPECT_EQ(fills[0].iDComplexity, DC_RECT);
    EXPECT_EQ(PlatEngineCountDrawingObjects(), 0u);
}

TEST_F(PrintHarness, RecordModeDrawsOnceAndSendsThePage) {
    UseSurface(EngCreateDeviceSurface(nullptr, {kBandWidth, kPageHeight}, BMF_24BPP),
               HOOK_BITBLT | HOOK_COPYBITS | HOOK_FILLPATH);
    Page page;
    std::string error;
    ASSERT_TRUE(HarnessPrintPage(&device_, 1, DrawPage, &page, &error)) << error;
    EXPECT_EQ(page.calls, 1);
    EXPECT_EQ(g_fake.sendPage, 1);
    ASSERT_EQ(g_fake.bitBlt, 1);
    EXPECT_EQ(g_fake.blitRects[0].top, 10);
    EXPECT_EQ(g_fake.blitClips[0], DC_COMPLEX);
    EXPECT_FALSE(page.fill);  // hooked, and the fake table has no DrvFillPath
}

// Text in an engine font that straddles two bands, not hooked: the engine
// draws each band's moved copy with the font's glyphs, and the bands put
// together show every glyph whole.
struct TextPage {
    FONTOBJ* font = nullptr;
    STROBJ* text = nullptr;
    BOOL drawn = FALSE;
};

bool DrawText(HarnessCanvas* canvas, void* context) {
    auto* page = static_cast<TextPage*>(context);
    BRUSHOBJ* black = PlatEngineCreateSolidBrush(0, 0, canvas->Target());
    page->drawn = canvas->TextOut(page->text, page->font, nullptr, nullptr, nullptr, black, nullptr, nullptr, 0x0D0D);
    PlatEngineDeleteObject(black);
    return page->drawn != FALSE;
}

TEST_F(PrintHarness, BandingDrawsTextInAFont) {
    HSURF band = reinterpret_cast<HSURF>(
        EngCreateBitmap({kBandWidth, kBandHeight}, 0, BMF_1BPP, BMF_TOPDOWN | BMF_NOZEROINIT, nullptr));
    ASSERT_TRUE(EngMarkBandingSurface(band));
    UseSurface(band, HOOK_BITBLT);
    XFORML x;
    PlatEngineFontXform(16, 2048, 0, FALSE, &x);
    TextPage page;
    page.font = PlatEngineCreateFont(u"Arial", &x, 0, 0);
    ASSERT_NE(page.font, nullptr);
    PLAT_ENGINE_TEXT t{page.font, u"AB", 2, {2, 20}, nullptr, SO_HORIZONTAL, 0, 0};
    page.text = PlatEngineCreateFontString(&t);
    ASSERT_NE(page.text, nullptr);
    std::string error;
    ASSERT_TRUE(HarnessPrintPage(&device_, 1, DrawText, &page, &error)) << error;
    EXPECT_TRUE(page.drawn);
    ASSERT_EQ(g_fake.bands.size(), 3u);
    // The page as the glyphs' bits place it.
    std::vector<std::string> expect(kPageHeight, std::string(kBandWidth, '.'));
    int inked = 0;
    for (ULONG i = 0; i < page.text->cGlyphs; ++i) {
        HGLYPH hg = page.text->pgp[i].hg;
        PVOID pv = nullptr;
        ASSERT_EQ(FONTOBJ_cGetGlyphs(page.font, FO_GLYPHBITS, 1, &hg, &pv), 1u);
        const GLYPHBITS* gb = static_cast<GLYPHDATA*>(pv)->gdf.pgb;
        const LONG row = (gb->sizlBitmap.cx + 7) / 8;
        for (LONG y = 0; y < gb->sizlBitmap.cy; ++y)
            for (LONG px = 0; px < gb->sizlBitmap.cx; ++px)
                if ((gb->aj[y * row + px / 8] >> (7 - px % 8)) & 1) {
                    expect[page.text->pgp[i].ptl.y + gb->ptlOrigin.y + y]
                          [page.text->pgp[i].ptl.x + gb->ptlOrigin.x + px] = '#';
                    ++inked;
                }
    }
    EXPECT_GT(inked, 20);
    for (LONG y = 0; y < kPageHeight; ++y) {
        const std::string& b = g_fake.bands[y / kBandHeight];
        EXPECT_EQ(b.substr((y % kBandHeight) * (kBandWidth + 1), kBandWidth), expect[y]) << "row " << y;
    }
    EXPECT_NE(expect[15].find('#'), std::string::npos);  // the glyphs do straddle the bands
    EXPECT_NE(expect[16].find('#'), std::string::npos);
    PlatEngineDeleteObject(page.text);
    PlatEngineDeleteObject(page.font);
    EXPECT_EQ(PlatEngineCountDrawingObjects(), 0u);
}

// A driver that never ends the page, or refuses to band, fails the page.
TEST_F(PrintHarness, BandingFailures) {
    HSURF band = reinterpret_cast<HSURF>(EngCreateBitmap({8, 8}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr));
    ASSERT_TRUE(EngMarkBandingSurface(band));
    UseSurface(band, HOOK_BITBLT);
    DRVFN rows[] = {{INDEX_DrvStartPage, Pfn(FakeStartPage)},
                    {INDEX_DrvStartBanding, Pfn(+[](SURFOBJ*, POINTL*) -> BOOL { return FALSE; })},
                    {INDEX_DrvNextBand, Pfn(FakeNextBand)}};
    renderer_.table = DRVENABLEDATA{DDI_DRIVER_VERSION_NT5, 3, rows};
    std::string error;
    EXPECT_FALSE(HarnessPrintPage(&device_, 2, nullptr, nullptr, &error));
    EXPECT_NE(error.find("DrvStartBanding of page 2"), std::string::npos) << error;
    rows[1].pfn = Pfn(+[](SURFOBJ*, POINTL* p) -> BOOL {
        *p = POINTL{0, 0};
        return TRUE;
    });
    rows[2].pfn = Pfn(+[](SURFOBJ*, POINTL* p) -> BOOL {
        *p = POINTL{0, 0};
        return TRUE;
    });
    EXPECT_FALSE(HarnessPrintPage(&device_, 1, nullptr, nullptr, &error));
    EXPECT_NE(error.find("never ended"), std::string::npos) << error;
}

}  // namespace
