// Paths: the record layouts of fills and strokes, the per-figure split,
// Bezier records, runs split over several PATHDATA, the curve limit with
// the engine's fallbacks, pattern brushes, glyph outlines and failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "gr_draw_fixture.h"

namespace {

std::string Pt(int32_t x, int32_t y) { return I32(x * 16) + I32(y * 16); }
std::string Line(int32_t x, int32_t y) { return I32(0) + Pt(x, y); }

class GrPathTest : public GrDrawTest {
protected:
    LINEATTRS cosmetic_{};
};

TEST_F(GrPathTest, FilledRectangle) {
    PATHOBJ* rect = Path({{{10, 20}, {110, 20}, {110, 220}, {10, 220}}}, true);
    BRUSHOBJ* red = Solid(0x00FF0000);
    ASSERT_EQ(DrvFillPath(target_, rect, nullptr, red, nullptr, R2_COPYPEN | R2_COPYPEN << 8, FP_WINDINGMODE), TRUE);
    const std::string out = Take();
    // Solid pattern, colour (red, opaque, fill), background, ROP, then the path.
    EXPECT_EQ(Opcodes(out), (std::vector<int>{REC_PATTERN, REC_COLOR, REC_BACKGROUND_MODE, REC_ROP, REC_PATH}));
    const std::string path = Bytes({18, 0, 2 | 0x08, 0}) + U32(76) + Rect(10, 20, 110, 220) + U32(3 * 3 + 3) + I32(3) +
                             Pt(10, 20) + Line(110, 20) + Line(110, 220) + Line(10, 220);
    EXPECT_EQ(out.substr(out.size() - 76), path);
    EXPECT_EQ(out.substr(0, 8), Bytes({64, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(out.substr(8, 12), Bytes({48, 12, 0x09, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0}));
    EXPECT_EQ(out.substr(20, 8), Bytes({50, 2, 0, 0, 49, 0xCC, 0, 0}));
    // The same fill again writes only the path; alternate mode is usage 1.
    ASSERT_EQ(DrvFillPath(target_, rect, nullptr, red, nullptr, R2_COPYPEN | R2_COPYPEN << 8, FP_ALTERNATEMODE), TRUE);
    const std::string again = Take();
    EXPECT_EQ(Opcodes(again), (std::vector<int>{REC_PATH}));
    EXPECT_EQ(static_cast<uint8_t>(again[2]), 1 | 0x08);
}

TEST_F(GrPathTest, StrokesSplitClosedFigures) {
    BRUSHOBJ* black = Solid(0);
    const std::vector<std::vector<POINTL>> two = {{{0, 0}, {10, 0}, {10, 10}}, {{20, 20}, {30, 20}}};
    // Two closed figures: one record each, closed, never "several figures".
    ASSERT_EQ(DrvStrokePath(target_, Path(two, true), nullptr, nullptr, black, nullptr, &cosmetic_, R2_COPYPEN), TRUE);
    std::string out = Take();
    EXPECT_EQ(Opcodes(out), (std::vector<int>{REC_PEN, REC_DASH_PHASE, REC_LINE_CAP, REC_LINE_JOIN, REC_PATTERN,
                                              REC_BACKGROUND_MODE, REC_ROP, REC_COLOR, REC_PATH, REC_PATH}));
    const std::string first = Bytes({18, 0, 0x08, 0}) + U32(64) + Rect(0, 0, 30, 20) + U32(2 * 3 + 3) + I32(2) +
                              Pt(0, 0) + Line(10, 0) + Line(10, 10);
    const std::string second =
        Bytes({18, 0, 0x08, 0}) + U32(52) + Rect(0, 0, 30, 20) + U32(3 + 3) + I32(1) + Pt(20, 20) + Line(30, 20);
    EXPECT_EQ(out.substr(out.size() - 116), first + second);
    // Two open figures: one record with the flag for several figures and
    // the extra word.
    ASSERT_EQ(DrvStrokePath(target_, Path(two, false), nullptr, nullptr, black, nullptr, &cosmetic_, R2_COPYPEN), TRUE);
    out = Take();
    const std::string both = Bytes({18, 0, 0x10, 0}) + U32(28 + 4 + 8 + 24 + 4 + 8 + 12) + Rect(0, 0, 30, 20) +
                             U32(6 + 3 + 3 + 3 + 1) + I32(2) + Pt(0, 0) + Line(10, 0) + Line(10, 10) + I32(1) +
                             Pt(20, 20) + Line(30, 20);
    EXPECT_EQ(out, both);
    // The same path in runs of 2 points packs the same bytes.
    ASSERT_EQ(DrvStrokePath(target_, Path(two, false, 2), nullptr, nullptr, black, nullptr, &cosmetic_, R2_COPYPEN),
              TRUE);
    EXPECT_EQ(Take(), both);
}

TEST_F(GrPathTest, BeziersAndCurveRecords) {
    PATHOBJ* p = EngCreatePath();
    paths_.push_back(p);
    PATHOBJ_bMoveTo(p, POINTFIX{0, 0});
    POINTFIX curve[3] = {{16, 0}, {32, 16}, {32, 32}};
    PATHOBJ_bPolyBezierTo(p, curve, 3);
    PATHOBJ_bCloseFigure(p);
    PATHOBJ_bMoveTo(p, POINTFIX{160, 160});
    POINTFIX line[1] = {{320, 160}};
    PATHOBJ_bPolyLineTo(p, line, 1);
    PATHOBJ_bCloseFigure(p);
    BRUSHOBJ* black = Solid(0);
    ASSERT_EQ(DrvStrokePath(target_, p, nullptr, nullptr, black, nullptr, &cosmetic_, R2_COPYPEN), TRUE);
    const std::vector<int> ops = Opcodes(Take());
    EXPECT_EQ(std::vector<int>(ops.end() - 2, ops.end()), (std::vector<int>{REC_PATH_CURVES, REC_PATH}));
    // Filled: one curve record, word count 7 + 3 + 2 x 3 + 1.
    ASSERT_EQ(DrvFillPath(target_, p, nullptr, black, nullptr, R2_COPYPEN, FP_ALTERNATEMODE), TRUE);
    const std::string all = Take();
    ASSERT_EQ(Opcodes(all), (std::vector<int>{REC_COLOR, REC_PATH_CURVES}));  // a fill after a line: new colour
    const std::string out = all.substr(static_cast<uint8_t>(all[1]));
    EXPECT_EQ(out.substr(0, 4), Bytes({17, 0, 1 | 0x08 | 0x10, 0}));
    EXPECT_EQ(out.substr(24, 4 + 4 + 8 + 28), U32(17) + I32(1) + I32(0) + I32(0) + I32(1) + I32(16) + I32(0) +
                                                  I32(32) + I32(16) + I32(32) + I32(32));
    // Glyph outline with an offset: every coordinate moved, word count first.
    uint32_t size = 0;
    uint8_t* buffer = GrAllocOutlineBuffer(dev(), p->cCurves, &size);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(size, 40 * p->cCurves + 16);
    uint32_t closed = 0;
    const uint32_t length = GrPackGlyphOutline(dev(), p, &closed, buffer, size, 100, -50);
    EXPECT_EQ(length, 4u + 4 + 8 + 28 + 4 + 8 + 12);
    EXPECT_EQ(closed, 1u);
    const std::string outline(reinterpret_cast<const char*>(buffer), length);
    EXPECT_EQ(outline.substr(0, 16), U32(17) + I32(1) + I32(100) + I32(-50));
    EXPECT_EQ(outline.substr(length - 12), I32(0) + I32(420) + I32(110));
    GrFreeBlock(dev()->blockList, buffer);
}

TEST_F(GrPathTest, CurveLimitAndFallbacks) {
    std::vector<POINTL> zigzag;
    for (int i = 0; i <= 5001; ++i) zigzag.push_back(POINTL{i, i % 2});
    PATHOBJ* over = Path({zigzag}, false);
    zigzag.pop_back();
    PATHOBJ* at = Path({zigzag}, false);
    ASSERT_EQ(over->cCurves, 5001u);
    ASSERT_EQ(at->cCurves, 5000u);
    BRUSHOBJ* black = Solid(0);
    dev()->limitLargePaths = 1;
    PlatEngineClearCalls();
    EXPECT_EQ(DrvFillPath(target_, at, nullptr, black, nullptr, R2_COPYPEN, FP_ALTERNATEMODE), TRUE);
    EXPECT_EQ(PlatEngineGetCalls(nullptr, 0), 0u);
    EXPECT_EQ(Opcodes(Take()).back(), REC_PATH);
    EXPECT_EQ(DrvFillPath(target_, over, nullptr, black, nullptr, R2_COPYPEN, FP_ALTERNATEMODE), TRUE);
    PLAT_ENGINE_CALL call{};
    ASSERT_EQ(PlatEngineGetCalls(&call, 1), 1u);
    EXPECT_EQ(call.iKind, static_cast<ULONG>(PLAT_ENGINE_CALL_FILLPATH));
    EXPECT_EQ(call.cItems, 5001u);
    Take();
    // A cosmetic pen over the limit is still a record; a geometric one goes
    // to the engine.
    PlatEngineClearCalls();
    EXPECT_EQ(DrvStrokePath(target_, over, nullptr, nullptr, black, nullptr, &cosmetic_, R2_COPYPEN), TRUE);
    EXPECT_EQ(Opcodes(Take()).back(), REC_PATH);
    LINEATTRS geo{};
    geo.fl = LA_GEOMETRIC;
    geo.elWidth.e = 4.0f;
    EXPECT_EQ(DrvStrokePath(target_, over, nullptr, nullptr, black, nullptr, &geo, R2_COPYPEN), TRUE);
    ASSERT_EQ(PlatEngineGetCalls(&call, 1), 1u);
    EXPECT_EQ(call.iKind, static_cast<ULONG>(PLAT_ENGINE_CALL_STROKEPATH));
    // Stroke and fill: a cosmetic pen over the limit splits into a fill
    // (to the engine) and a stroke record; a geometric one goes whole.
    PlatEngineClearCalls();
    Take();
    EXPECT_EQ(DrvStrokeAndFillPath(target_, over, nullptr, nullptr, black, &cosmetic_, black, nullptr, R2_COPYPEN,
                                   FP_ALTERNATEMODE),
              TRUE);
    ASSERT_EQ(PlatEngineGetCalls(&call, 1), 1u);
    EXPECT_EQ(call.iKind, static_cast<ULONG>(PLAT_ENGINE_CALL_FILLPATH));
    EXPECT_EQ(Opcodes(Take()).back(), REC_PATH);
    PlatEngineClearCalls();
    EXPECT_EQ(DrvStrokeAndFillPath(target_, over, nullptr, nullptr, black, &geo, black, nullptr, R2_COPYPEN,
                                   FP_WINDINGMODE),
              TRUE);
    ASSERT_EQ(PlatEngineGetCalls(&call, 1), 1u);
    EXPECT_EQ(call.iKind, static_cast<ULONG>(PLAT_ENGINE_CALL_STROKEANDFILLPATH));
}

TEST_F(GrPathTest, StrokeAndFillAndPatternBrushes) {
    PATHOBJ* rect = Path({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, true);
    BRUSHOBJ* blue = Solid(0x0000FF);
    BRUSHOBJ* red = Solid(0xFF0000);
    LINEATTRS geo{};
    geo.fl = LA_GEOMETRIC;
    geo.elWidth.e = 3.0f;
    geo.iJoin = JOIN_MITER;
    geo.eMiterLimit = 4.0f;
    ASSERT_EQ(DrvStrokeAndFillPath(target_, rect, nullptr, nullptr, red, &geo, blue, nullptr,
                                   R2_COPYPEN | R2_NOP << 8, FP_WINDINGMODE),
              TRUE);
    std::string out = Take();
    EXPECT_EQ(Opcodes(out), (std::vector<int>{REC_PEN, REC_DASH_PHASE, REC_LINE_CAP, REC_LINE_JOIN, REC_PATTERN,
                                              REC_BACKGROUND_MODE, REC_ROP, REC_COLOR, REC_PATH}));
    EXPECT_EQ(out.substr(0, 4), Bytes({51, 1, 3, 0}));
    EXPECT_EQ(out.substr(16, 8), Bytes({54, 2, 0, 0}) + U32(1024));
    // Colour: the blue fill (transparent) with the red pen as third.
    EXPECT_EQ(out.substr(40, 12), Bytes({48, 12, 0x11, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0}));
    EXPECT_EQ(static_cast<uint8_t>(out[out.size() - 76 + 2]), 4 | 0x08);

    // A pattern pen cannot stroke; a pattern fill splits into a fill and a stroke.
    BRUSHOBJ* hatch = PlatEngineCreateHatchBrush(HS_CROSS, 0, 0xFFFFFF, 0, target_);
    Keep(hatch);
    EXPECT_EQ(DrvStrokePath(target_, rect, nullptr, nullptr, hatch, nullptr, &cosmetic_, R2_COPYPEN), FALSE);
    Take();
    ASSERT_EQ(DrvStrokeAndFillPath(target_, rect, nullptr, nullptr, red, &cosmetic_, hatch, nullptr, R2_COPYPEN,
                                   FP_ALTERNATEMODE),
              TRUE);
    out = Take();
    const std::vector<int> ops = Opcodes(out);
    ASSERT_EQ(std::count(ops.begin(), ops.end(), REC_PATH), 2);
    EXPECT_EQ(ops.front(), REC_PATTERN);
    EXPECT_EQ(out.size() > 144 && static_cast<uint8_t>(out[1]) == 0x80, true);  // the hatch's pattern
    // A fill without a brush, or whose pattern cannot be realised: DDI_ERROR.
    SetLastError(0);
    EXPECT_EQ(DrvFillPath(target_, rect, nullptr, nullptr, nullptr, R2_COPYPEN, 0), static_cast<BOOL>(DDI_ERROR));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
}

TEST_F(GrPathTest, FailuresLeaveNothingBehind) {
    BRUSHOBJ* black = Solid(0);
    PATHOBJ* two = Path({{{0, 0}, {10, 0}, {10, 10}}, {{20, 20}, {30, 20}}}, true);
    ASSERT_EQ(DrvFillPath(target_, two, nullptr, black, nullptr, R2_COPYPEN, 0), TRUE);  // state written
    Take();
    FailNextChunk();
    EXPECT_EQ(DrvFillPath(target_, two, nullptr, black, nullptr, R2_COPYPEN, 0), FALSE);
    Heal();
    EXPECT_EQ(Take().size(), filled_);
    // The per-figure split: a record that cannot be had for the second
    // figure takes the first one back.
    ASSERT_EQ(DrvStrokePath(target_, two, nullptr, nullptr, black, nullptr, &cosmetic_, R2_COPYPEN), TRUE);
    Take();
    RecordChunk* c = w()->current;
    GrReserveRecord(w(), static_cast<uint32_t>(c->limit - c->used) - 40 * two->cCurves - 48);
    const size_t before = ChainBytes(w()).size();
    w()->device = nullptr;
    EXPECT_EQ(GrPutPathPerFigure(dev(), two, PATH_STROKE), nullptr);
    Heal();
    EXPECT_EQ(ChainBytes(w()).size(), before);
    // Absurd curve counts are refused before any arithmetic wraps.
    uint32_t size = 0;
    EXPECT_EQ(GrReservePathRecord(dev(), 0xFFFFFFFF, &size), nullptr);
    EXPECT_EQ(GrAllocOutlineBuffer(dev(), 0x08000000, &size), nullptr);
    // Suppressed drawing answers TRUE with nothing written; a failed output FALSE.
    Take();
    dev()->suppressDrawing = 1;
    EXPECT_EQ(DrvFillPath(target_, two, nullptr, black, nullptr, R2_COPYPEN, 0), TRUE);
    dev()->suppressDrawing = 0;
    dev()->stateFlags |= DEV_OUTPUT_FAILED;
    EXPECT_EQ(DrvFillPath(target_, two, nullptr, black, nullptr, R2_COPYPEN, 0), FALSE);
    EXPECT_EQ(Take(), "");
}

TEST_F(GrPathTest, GlyphOutlinesFromIrregularEnumerations) {
    // Two open figures, in runs of 2 points; the regular enumeration gives
    // the reference bytes.
    const std::vector<std::vector<POINTL>> two = {{{0, 0}, {10, 0}, {10, 10}}, {{20, 20}, {30, 20}}};
    auto pack = [&](PATHOBJ* p, uint32_t* closed, int32_t dx = 5, int32_t dy = -5) {
        uint32_t size = 0;
        uint8_t* buffer = GrAllocOutlineBuffer(dev(), p->cCurves, &size);
        EXPECT_NE(buffer, nullptr);
        if (buffer == nullptr) return std::string();
        std::memset(buffer, 0xEE, size);  // shows a word nobody wrote
        const uint32_t length = GrPackGlyphOutline(dev(), p, closed, buffer, size, dx, dy);
        const std::string out(reinterpret_cast<const char*>(buffer), length);
        GrFreeBlock(dev()->blockList, buffer);
        return out;
    };
    uint32_t closed = 7;
    const std::string regular = pack(Path(two, false, 2), &closed);
    ASSERT_EQ(regular.size(), 4u + 4 + 8 + 24 + 4 + 8 + 12);
    EXPECT_EQ(regular.substr(0, 8), U32(6 + 3 + 3 + 3 + 1) + I32(2));
    EXPECT_EQ(regular.substr(40, 4), I32(1));
    EXPECT_EQ(closed, 0u);
    // No PD_ENDSUBPATH anywhere: the first figure ends where the second
    // begins, the second with the path; the same bytes.
    PATHOBJ* open = Path(two, false, 2);
    ASSERT_TRUE(PlatEngineSetPathQuirk(open, PLAT_PATH_OPEN_FIGURES, 0));
    EXPECT_EQ(pack(open, &closed), regular);
    // A closed path left open at its end keeps its closed flag.
    PATHOBJ* closedOpen = Path(two, true);
    ASSERT_TRUE(PlatEngineSetPathQuirk(closedOpen, PLAT_PATH_OPEN_FIGURES, 0));
    EXPECT_EQ(pack(closedOpen, &closed).size(), regular.size());
    EXPECT_EQ(closed, 1u);
    // A run without points, first or amid the others, and an empty path:
    // no outline.
    for (ULONG at : {0u, 1u, 2u}) {
        SCOPED_TRACE(at);
        PATHOBJ* gap = Path(two, false, 2);
        ASSERT_TRUE(PlatEngineSetPathQuirk(gap, PLAT_PATH_EMPTY_RUN, at));
        closed = 7;
        EXPECT_EQ(pack(gap, &closed), "");
        EXPECT_EQ(closed, 0u);
    }
    PATHOBJ* none = EngCreatePath();
    paths_.push_back(none);
    EXPECT_EQ(pack(none, &closed), "");
    // A move that takes a coordinate out of 32 bits gives no outline rather
    // than a wrapped one.
    EXPECT_EQ(pack(Path(two, false), &closed, INT32_MAX - 100, 0), "");
    EXPECT_EQ(pack(Path({{{0, -100}, {10, -100}}}, false), &closed, 0, INT32_MIN + 1000), "");
    EXPECT_EQ(pack(Path(two, false), &closed, INT32_MAX - 30 * 16, 0).size(), regular.size());
}

TEST_F(GrPathTest, ZeroWidthGeometricPenStrokesUnderAnyTransform) {
    PATHOBJ* line = Path({{{0, 0}, {10, 0}}}, false);
    BRUSHOBJ* black = Solid(0);
    XFORML skew = {2.0f, 0.0f, 0.0f, 3.0f, 0.0f, 0.0f};
    XFORMOBJ* xs = PlatEngineCreateXform(&skew);
    Keep(xs);
    const struct {
        float width;
        BOOL drawn;
    } cases[] = {{0.0f, TRUE}, {-2.0f, TRUE}, {0.5f, FALSE}, {3.0f, FALSE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        GrResetDrawingCaches(dev());
        LINEATTRS geo{};
        geo.fl = LA_GEOMETRIC;
        geo.elWidth.e = c.width;
        EXPECT_EQ(DrvStrokePath(target_, line, nullptr, xs, black, nullptr, &geo, R2_COPYPEN), c.drawn);
        const std::string out = Take();
        if (c.drawn == FALSE) {
            EXPECT_EQ(out, "");
            continue;
        }
        // A pen of one pixel, then the line.
        EXPECT_EQ(out.substr(0, 4), Bytes({51, 1, 1, 0}));
        EXPECT_EQ(Opcodes(out).back(), REC_PATH);
        EXPECT_EQ(DrvStrokeAndFillPath(target_, line, nullptr, xs, black, &geo, black, nullptr, R2_COPYPEN,
                                       FP_ALTERNATEMODE),
                  TRUE);
        EXPECT_EQ(Opcodes(Take()).back(), REC_PATH);
    }
}

}  // namespace
