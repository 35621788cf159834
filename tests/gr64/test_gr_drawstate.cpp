// Drawing state: pens from line attributes (the dash algorithm's cases),
// the write-on-change caches, the ROP tables, and the clip: rectangles,
// complex regions, resets and span records.

#include <gtest/gtest.h>

#include "gr_draw_fixture.h"

namespace {

LINEATTRS Cosmetic(std::vector<FLOAT_LONG>* style, FLONG extra = 0) {
    LINEATTRS la{};
    la.fl = LA_STYLED | extra;
    la.elWidth.l = 1;
    la.pstyle = style->empty() ? nullptr : style->data();
    la.cstyle = static_cast<ULONG>(style->size());
    la.eMiterLimit = 10.0f;
    return la;
}

std::vector<FLOAT_LONG> Longs(std::initializer_list<LONG> v) {
    std::vector<FLOAT_LONG> out;
    for (LONG l : v) {
        FLOAT_LONG f{};
        f.l = l;
        out.push_back(f);
    }
    return out;
}

std::vector<FLOAT_LONG> Floats(std::initializer_list<float> v) {
    std::vector<FLOAT_LONG> out;
    for (float e : v) {
        FLOAT_LONG f{};
        f.e = e;
        out.push_back(f);
    }
    return out;
}

}  // namespace

TEST_F(GrDrawTest, DashPatterns) {
    struct Case {
        const char* name;
        bool geometric;
        FLONG extra;
        std::vector<FLOAT_LONG> style;
        BOOL result;
        uint32_t pattern;
        uint16_t unit;
        int16_t phase;
    };
    const std::vector<Case> cases = {
        // 600 dpi: a cosmetic unit is 12 pixels; {12, 12} takes rem 8: 13
        // dash steps, 13 gap steps, then the last bit 6 more times.
        {"cosmetic {1,1}", false, 0, Longs({1, 1}), TRUE, 0xFFF80000, 1, 0},
        // The start gap 2 of 24 pixels is 2/24 of 32 steps.
        {"cosmetic start gap", false, LA_STARTGAP, Longs({2, 1, 1}), TRUE, 0xFFF80000, 1, 2},
        {"one element is solid", false, 0, Longs({5}), TRUE, 0xFFFFFFFF, 1, 0},
        {"two with a start gap is solid", false, LA_STARTGAP, Longs({1, 5}), TRUE, 0xFFFFFFFF, 1, 0},
        {"zero lengths are solid", false, 0, Longs({0, 0}), TRUE, 0xFFFFFFFF, 1, 0},
        // {4, 2} repeated 5 times, rem 2 given to the first two lengths.
        {"geometric {4,2}", true, 0, Floats({4.0f, 2.0f}), TRUE, 0xF8F3CF3C, 1, 0},
        // {1200, 600}: unit 56, lengths 21 and 10 plus the shortfall of 1
        // to the first: 22 dash steps, 10 gap steps.
        {"cosmetic {100,50} scaled down", false, 0, Longs({100, 50}), TRUE, 0xFFFFFC00, 56, 0},
        // A zero length takes its neighbour's value: {12, 12} again.
        {"zero takes the next", false, 0, Longs({0, 1}), TRUE, 0xFFF80000, 1, 0},
        // 9,000 px of pattern: unit above 255 fails a geometric pen ...
        {"geometric unit too large", true, 0, Floats({6000.0f, 3000.0f}), FALSE, 0, 0, 0},
        // ... and is capped for a cosmetic one.
        {"cosmetic unit capped", false, 0, Longs({600, 300}), TRUE, 0xFFFFFC00, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FLOAT_LONG> style = c.style;
        LINEATTRS la = Cosmetic(&style, c.extra);
        if (c.geometric) {
            la.fl = LA_GEOMETRIC | c.extra;
            la.elWidth.e = 1.0f;
        }
        PenAttributes pen{};
        uint16_t geometric = 7;
        EXPECT_EQ(GrMakePen(dev(), &la, 0x123456, nullptr, &pen, &geometric), c.result);
        EXPECT_EQ(geometric, c.geometric ? 1 : 0);
        if (c.result == FALSE) continue;
        EXPECT_EQ(pen.dashPattern, c.pattern);
        EXPECT_EQ(pen.dashUnit, c.unit);
        EXPECT_EQ(pen.dashPhase, c.phase);
        EXPECT_EQ(pen.width, 1);
        EXPECT_EQ(pen.color, 0x123456u);
    }
}

TEST_F(GrDrawTest, PenWidthJoinCapAndTransform) {
    std::vector<FLOAT_LONG> none;
    LINEATTRS cosmetic = Cosmetic(&none);
    cosmetic.fl = 0;
    cosmetic.iJoin = JOIN_MITER;
    cosmetic.iEndCap = ENDCAP_SQUARE;
    PenAttributes pen{};
    ASSERT_TRUE(GrMakePen(dev(), &cosmetic, 0, nullptr, &pen, nullptr));
    EXPECT_EQ(pen.width, 1);
    EXPECT_EQ(pen.join, 0);
    EXPECT_EQ(pen.cap, 0);
    EXPECT_EQ(pen.miterLimit, 2560u);
    EXPECT_EQ(pen.dashPattern, 0xFFFFFFFFu);

    LINEATTRS geo{};
    geo.fl = LA_GEOMETRIC;
    geo.iJoin = JOIN_BEVEL;
    geo.iEndCap = ENDCAP_BUTT;
    geo.eMiterLimit = 0.5f;
    geo.elWidth.e = 0.0f;
    uint16_t geometric = 0;
    ASSERT_TRUE(GrMakePen(dev(), &geo, 0, nullptr, &pen, &geometric));
    EXPECT_EQ(geometric, 1);
    EXPECT_EQ(pen.width, 1);
    EXPECT_EQ(pen.join, 1);
    EXPECT_EQ(pen.cap, 1);
    EXPECT_EQ(pen.miterLimit, 256u);  // clamped to 1.0

    // Width 3 under a scale of 2.
    XFORML twice = {2.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f};
    XFORMOBJ* x2 = PlatEngineCreateXform(&twice);
    Keep(x2);
    geo.elWidth.e = 3.0f;
    ASSERT_TRUE(GrMakePen(dev(), &geo, 0, x2, &pen, nullptr));
    EXPECT_EQ(pen.width, 6);
    EXPECT_EQ(GrTransformScale(x2), 512);
    EXPECT_EQ(GrTransformScale(nullptr), -1);

    // x and y scaled differently: no pen, the line is geometric.
    XFORML skew = {2.0f, 0.0f, 0.0f, 3.0f, 0.0f, 0.0f};
    XFORMOBJ* xs = PlatEngineCreateXform(&skew);
    Keep(xs);
    EXPECT_EQ(GrTransformScale(xs), 0);
    geometric = 0;
    EXPECT_FALSE(GrMakePen(dev(), &geo, 0, xs, &pen, &geometric));
    EXPECT_EQ(geometric, 1);
    // ... but a width of 0 or below is one pixel under any transform.
    for (float width : {0.0f, -1.0f}) {
        SCOPED_TRACE(width);
        geo.elWidth.e = width;
        geometric = 0;
        ASSERT_TRUE(GrMakePen(dev(), &geo, 0, xs, &pen, &geometric));
        EXPECT_EQ(pen.width, 1);
        EXPECT_EQ(geometric, 1);
    }
    geo.elWidth.e = 3.0f;

    // A wide styled line is no pen.
    std::vector<FLOAT_LONG> style = Floats({2.0f, 2.0f});
    geo.pstyle = style.data();
    geo.cstyle = 2;
    EXPECT_FALSE(GrMakePen(dev(), &geo, 0, nullptr, &pen, nullptr));
}

TEST_F(GrDrawTest, StateRecordsAreWrittenOnChange) {
    PenAttributes pen{};
    pen.width = 2;
    pen.dashPattern = 0xFFFFFFFF;
    pen.dashUnit = 1;
    pen.cap = 1;
    pen.join = 2;
    pen.miterLimit = 2560;
    ASSERT_TRUE(GrSetPen(dev(), &pen));
    EXPECT_EQ(Take(), Bytes({51, 1, 2, 0, 0xFF, 0xFF, 0xFF, 0xFF}) + Bytes({52, 0, 0, 0}) + Bytes({53, 1, 0, 0}) +
                          Bytes({54, 2, 0, 0}) + U32(2560));
    ASSERT_TRUE(GrSetPen(dev(), &pen));
    EXPECT_EQ(Take(), "");
    pen.cap = 7;  // unknown caps go as round
    ASSERT_TRUE(GrSetPen(dev(), &pen));
    EXPECT_EQ(Take(), Bytes({53, 0, 0, 0}));
    GrResetDrawingCaches(dev());
    ASSERT_TRUE(GrSetPen(dev(), &pen));
    EXPECT_EQ(Opcodes(Take()), (std::vector<int>{51, 52, 53, 54}));

    // ROP and background.
    ASSERT_TRUE(GrSetRop(dev(), 0xCC));
    ASSERT_TRUE(GrSetRop(dev(), 0xCC));
    ASSERT_TRUE(GrSetBackgroundMode(dev(), 2));
    ASSERT_TRUE(GrSetBackgroundMode(dev(), 2));
    ASSERT_TRUE(GrSetBackgroundMode(dev(), 1));
    EXPECT_EQ(Take(), Bytes({49, 0xCC, 0, 0, 50, 2, 0, 0, 50, 1, 0, 0}));

    // Patterns: solid after solid writes nothing, a pattern writes at every use.
    RealizedBrush solid{};
    solid.background = 0xFFFFFF;
    std::vector<uint8_t> mono(sizeof(RealizedBrush) + GR_MONO_PATTERN_BYTES, 0);
    auto* pattern = reinterpret_cast<RealizedBrush*>(mono.data());
    pattern->kind = 2;
    pattern->bitsPerPixel = 1;
    pattern->size = 32;
    EXPECT_FALSE(GrSetPattern(dev(), nullptr));
    ASSERT_TRUE(GrSetPattern(dev(), &solid));
    ASSERT_TRUE(GrSetPattern(dev(), &solid));
    ASSERT_TRUE(GrSetPattern(dev(), pattern));
    ASSERT_TRUE(GrSetPattern(dev(), pattern));
    ASSERT_TRUE(GrSetPattern(dev(), &solid));
    EXPECT_EQ(Opcodes(Take()), (std::vector<int>{64, 64, 64, 64}));

    // Colours: the host flag takes no part; the object kind does; the third
    // colour only counts when it is part of the state.
    BrushColors c{};
    c.backgroundMode = 1;
    c.foreground = 0x0000FF;
    c.background = 0xFFFFFF;
    EXPECT_FALSE(GrSetColor(dev(), nullptr));
    ASSERT_TRUE(GrSetColor(dev(), &c));
    c.hostIcm = 1;
    c.third = 0x123456;
    ASSERT_TRUE(GrSetColor(dev(), &c));
    EXPECT_EQ(Opcodes(Take()), (std::vector<int>{48}));
    c.objectKind = 1;
    ASSERT_TRUE(GrSetColor(dev(), &c));
    c.hasThird = 1;
    ASSERT_TRUE(GrSetColor(dev(), &c));
    c.third = 0x654321;
    ASSERT_TRUE(GrSetColor(dev(), &c));
    EXPECT_EQ(Opcodes(Take()), (std::vector<int>{48, 48, 48}));

    // A record that cannot be written leaves the cache as it was.
    FailNextChunk();
    EXPECT_FALSE(GrSetRop(dev(), 0x66));
    Heal();
    Take();
    ASSERT_TRUE(GrSetRop(dev(), 0x66));
    EXPECT_EQ(Take(), Bytes({49, 0x66, 0, 0}));
}

TEST_F(GrDrawTest, MixesAndRops) {
    const uint8_t rop3[] = {0xCC, 0xFF, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                            0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x00, 0xCC};
    for (uint32_t r2 = 0; r2 < std::size(rop3); ++r2) {
        SCOPED_TRACE(r2);
        EXPECT_EQ(GrMixToRop3(r2), rop3[r2]);
    }
    // Pattern-only ROP3s map to the R2 code of the same truth table; a
    // ROP3 that uses the source maps to 0.
    EXPECT_EQ(GrRop4ToMix(0xF0F0), static_cast<MIX>(R2_COPYPEN | R2_COPYPEN << 8));
    EXPECT_EQ(GrRop4ToMix(0xAA00), static_cast<MIX>(R2_BLACK | R2_NOP << 8));
    EXPECT_EQ(GrRop4ToMix(0xFFCC), static_cast<MIX>(0 | R2_WHITE << 8));
    EXPECT_EQ(GrRop4ToMix(0x5A5A), static_cast<MIX>(R2_XORPEN | R2_XORPEN << 8));

    BrushColors c{};
    ASSERT_TRUE(GrMakeMixState(dev(), R2_COPYPEN | R2_NOP << 8, &c, 0));
    EXPECT_EQ(c.rop2, R2_COPYPEN);
    EXPECT_EQ(c.backgroundMode, 1);
    EXPECT_EQ(c.hasThird, 0);
    ASSERT_TRUE(GrMakeMixState(dev(), R2_XORPEN | R2_COPYPEN << 8, &c, 1));
    EXPECT_EQ(c.backgroundMode, 2);
    EXPECT_EQ(c.hasThird, 1);
    c.foreground = 0xFF112233;
    c.background = 0x00ABCDEF;
    c.third = 0;
    GrSwapColorsRedBlue(&c);
    EXPECT_EQ(c.foreground, 0x00332211u);
    EXPECT_EQ(c.background, 0x00EFCDABu);
    EXPECT_EQ(c.third, 0u);
}

TEST_F(GrDrawTest, BrushesSolidAndRealised) {
    BRUSHOBJ* solid = PlatEngineCreateSolidBrush(0x00FF0000, BR_HOST_ICM, target_);
    Keep(solid);
    const POINTL origin = {0x1234, -1};
    RealizedBrush* b = GrGetBrush(dev(), target_, solid, &origin);
    ASSERT_EQ(b, &dev()->solidBrush);
    EXPECT_EQ(b->kind, 0);
    EXPECT_EQ(b->foreground, 0x00FF0000u);
    EXPECT_EQ(b->background, 0xFFFFFFu);
    EXPECT_EQ(b->hostIcm, 1u);
    EXPECT_EQ(GrGetBrush(dev(), target_, nullptr, nullptr), nullptr);

    // A hatch is realised by calling back this driver.
    BRUSHOBJ* hatch = PlatEngineCreateHatchBrush(HS_CROSS, 0x0000FF, 0xFFFFFF, 0, target_);
    Keep(hatch);
    PlatEngineClearCalls();
    b = GrGetBrush(dev(), target_, hatch, &origin);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->kind, 2);
    EXPECT_EQ(b->originX, 0x34);
    EXPECT_EQ(b->originY, 0xFF);
    PLAT_ENGINE_CALL call{};
    ASSERT_EQ(PlatEngineGetCalls(&call, 1), 1u);
    EXPECT_EQ(call.iKind, static_cast<ULONG>(PLAT_ENGINE_CALL_DRV_REALIZEBRUSH));
    EXPECT_TRUE(call.bResult);
}

TEST_F(GrDrawTest, ClipRectanglesAndResets) {
    const RECTL r = {10, 20, 300, 400};
    CLIPOBJ* rect = Clip(DC_RECT, {r}, 5);
    CLIPOBJ* same = Clip(DC_RECT, {r}, 9);
    CLIPOBJ* trivial = Clip(DC_TRIVIAL, {}, 0);
    EXPECT_EQ(GrSetClip(dev(), trivial), 0);  // nothing in force: nothing written
    EXPECT_EQ(GrSetClip(dev(), nullptr), 0);
    EXPECT_EQ(Take(), "");
    const intptr_t first = GrSetClip(dev(), rect);
    EXPECT_GT(first, 0);
    EXPECT_EQ(GrSetClip(dev(), same), first);  // compared by value
    EXPECT_EQ(Take(), Bytes({16, 0, 5, 0, 24, 0, 0, 0}) + Rect(10, 20, 300, 400));
    EXPECT_EQ(GrSetClip(dev(), trivial), 0);
    EXPECT_EQ(GrSetClip(dev(), trivial), 0);
    EXPECT_EQ(Take(), Bytes({55, 0, 0, 0}));
    // After a reset the same rectangle is written again, and after a page
    // start too.
    EXPECT_GT(GrSetClip(dev(), rect), 0);
    GrResetDrawingCaches(dev());
    EXPECT_GT(GrSetClip(dev(), rect), 0);
    EXPECT_EQ(Opcodes(Take()), (std::vector<int>{16, 16}));

    // A clip that cannot be written fails the call and caches nothing.
    CLIPOBJ* other = Clip(DC_RECT, {RECTL{0, 0, 5, 5}}, 6);
    FailNextChunk();
    EXPECT_EQ(GrSetClip(dev(), other), -1);
    Heal();
    Take();
    EXPECT_GT(GrSetClip(dev(), other), 0);
    EXPECT_EQ(Opcodes(Take()), (std::vector<int>{16}));
}

TEST_F(GrDrawTest, ComplexClipIsAnOutlinePath) {
    const std::vector<RECTL> rects = {{0, 0, 100, 50}, {0, 50, 40, 80}};
    CLIPOBJ* region = Clip(DC_COMPLEX, rects, 77);
    CLIPOBJ* unnamed = Clip(DC_COMPLEX, rects, 0);
    EXPECT_GT(GrSetClip(dev(), region), 0);
    EXPECT_GT(GrSetClip(dev(), region), 0);  // cached by iUniq
    std::string out = Take();
    ASSERT_EQ(Opcodes(out), (std::vector<int>{REC_PATH}));
    // Usage 5, closed, two figures; each rectangle is a closed figure of
    // three straight segments: 2 x (3 x 3 + 3) + 1 words.
    EXPECT_EQ(static_cast<uint8_t>(out[2]), 5 | 0x08 | 0x10);
    EXPECT_EQ(out.substr(8, 20), Rect(0, 0, 100, 80) + U32(25));
    EXPECT_EQ(out.size(), 28u + 2 * (4 + 8 + 3 * 12));
    EXPECT_EQ(out.substr(28, 20), I32(3) + I32(0) + I32(0) + I32(0) + I32(100 * 16));
    EXPECT_GT(GrSetClip(dev(), unnamed), 0);  // iUniq 0 is never taken from the cache
    EXPECT_GT(GrSetClip(dev(), unnamed), 0);
    EXPECT_EQ(Opcodes(Take()), (std::vector<int>{REC_PATH, REC_PATH}));
    // An outline that cannot be written fails the call.
    CLIPOBJ* fresh = Clip(DC_COMPLEX, rects, 78);
    FailNextChunk();
    EXPECT_EQ(GrSetClip(dev(), fresh), -1);
    Heal();
    EXPECT_EQ(Take().size(), filled_);  // no part of the outline is left
    ULONG live = PlatEngineCountDrawingObjects();
    EXPECT_GT(GrSetClip(dev(), fresh), 0);
    EXPECT_EQ(PlatEngineCountDrawingObjects(), live);  // the outline path was deleted
}

TEST_F(GrDrawTest, ClipSpans) {
    struct Case {
        const char* name;
        RECTL rect;
        RECTL bounds;
        std::vector<std::pair<int, uint32_t>> records;  // flags, spans
        uint32_t spanBytes;
    };
    const std::vector<Case> cases = {
        {"4,500 rows", {5, 0, 25, 4500}, {0, 0, 100, 100}, {{0x02, 2000}, {0x04, 2000}, {0x0C, 500}}, 6},
        {"one part", {5, 10, 25, 13}, {0, 0, 100, 100}, {{0x0A, 3}}, 6},
        {"bounds reach 0x8000", {5, 10, 25, 13}, {0, 0, 0x8000, 100}, {{0x1A, 3}}, 12},
        // The region's rows reach 0x8000 though the destination does not.
        {"region reaches 0x8000", {5, 0x7FF0, 25, 0x8001}, {0, 0, 100, 100}, {{0x1A, 17}}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLIPOBJ* clip = Clip(DC_COMPLEX, {c.rect}, 0);
        PlatEngineSetClipBatch(clip, 1);
        BOOL failed = TRUE;
        ASSERT_NE(GrPutClipSpans(dev(), clip, &c.bounds, &failed), nullptr);
        EXPECT_FALSE(failed);
        const std::string out = Take();
        size_t at = 0;
        int32_t y = c.rect.top;
        for (const auto& [flags, spans] : c.records) {
            ASSERT_LT(at, out.size());
            EXPECT_EQ(static_cast<uint8_t>(out[at]), REC_SPANS);
            EXPECT_EQ(static_cast<uint8_t>(out[at + 2]), flags);
            const uint32_t length = (24 + spans * c.spanBytes + 3) / 4 * 4;
            EXPECT_EQ(out.substr(at + 4, 20),
                      U32(length) + Rect(c.bounds.left, c.bounds.top, c.bounds.right, c.bounds.bottom));
            // First span of the record: {y, 5, 24}.
            const std::string first = c.spanBytes == 6 ? U16(static_cast<uint16_t>(y)) + U16(5) + U16(24)
                                                       : I32(y) + I32(5) + I32(24);
            EXPECT_EQ(out.substr(at + 24, c.spanBytes), first);
            y += static_cast<int32_t>(spans);
            at += length;
        }
        EXPECT_EQ(at, out.size());
    }
    // A record that cannot be written takes the written ones back.
    CLIPOBJ* tall = Clip(DC_COMPLEX, {RECTL{0, 0, 10, 4500}}, 0);
    const RECTL bounds = {0, 0, 10, 10};
    Take();
    GrReserveRecord(w(), 16);
    const std::string before = ChainBytes(w());
    // The span buffer, the first record's chunk, then the second's fails.
    PlatInjectFault(PLAT_FAULT_ALLOC, 3, ERROR_NOT_ENOUGH_MEMORY, TRUE);
    BOOL failed = FALSE;
    EXPECT_EQ(GrPutClipSpans(dev(), tall, &bounds, &failed), nullptr);
    EXPECT_TRUE(failed);
    PlatClearFaults();
    EXPECT_EQ(ChainBytes(w()), before);
}
