// The graphics-engine stand-in's own path drawing (EngFillPath,
// EngStrokePath, EngStrokeAndFillPath): the pixels of fills in both modes
// under clips, cosmetic and geometric lines with their styles, widths and
// transforms, the mix, and refused input; the call log keeps one record
// per call.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plat_engine_test.h"
#include "plat_fixture.h"
#include "plat_test.h"
#include "windows.h"

namespace {

// Draws paths on a small white surface and compares the result with pictures written out as text,
// so a wrong pixel shows at a glance. The fixture makes a 16 x 8 bitmap and a black brush for each
// test; Path builds a figure from whole pixels, and Picture reads the surface back row by row.
// Tests that paint more than once call Erase between pictures that must not mix. The fixture
// deletes the paths made through Path, while other brushes, clips and transforms are deleted by
// the test that made them.
POINTFIX Fx(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

class EnginePathDrawing : public PlatTest {
protected:
    void SetUp() override {
        PlatTest::SetUp();
        PlatEngineClearCalls();
        // Counted before the brush is made, so TearDown has to delete the brush and the paths
        // before it compares.
        objects_ = PlatEngineCountDrawingObjects();
        bitmap_ = EngCreateBitmap({16, 8}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
        so_ = EngLockSurface(reinterpret_cast<HSURF>(bitmap_));
        // Erase and the brush both need the locked surface, so the set-up stops here if there is
        // none.
        ASSERT_NE(so_, nullptr);
        Erase();
        black_ = PlatEngineCreateSolidBrush(0x000000, 0, so_);
    }
    void TearDown() override {
        PlatEngineDeleteObject(black_);
        for (PATHOBJ* p : paths_) EngDeletePath(p);
        EngUnlockSurface(so_);
        EngDeleteSurface(reinterpret_cast<HSURF>(bitmap_));
        EXPECT_EQ(PlatEngineCountDrawingObjects(), objects_);
        PlatTest::TearDown();
    }
    void Erase() {
        RECTL all = {0, 0, 16, 8};
        EngEraseSurface(so_, &all, 0xFFFFFF);
    }
    ULONG Pixel(LONG x, LONG y) const {
        // Three bytes per pixel, lowest first. The rows are found through lDelta, which may be
        // larger than 16 * 3 because of padding.
        const BYTE* p = static_cast<const BYTE*>(so_->pvScan0) + y * so_->lDelta + 3 * x;
        return static_cast<ULONG>(p[0] | p[1] << 8 | p[2] << 16);
    }
    // The surface as rows of '#' (black), '.' (white), '?' (other), joined by '|'.
    std::string Picture(LONG h = 8) const {
        // Each row is 16 characters, with a bar between rows, so row y starts at character 17 * y.
        // The stroke test cuts its rows out by that number.
        std::string s;
        for (LONG y = 0; y < h; ++y) {
            if (y != 0) s += '|';
            for (LONG x = 0; x < 16; ++x) {
                const ULONG v = Pixel(x, y);
                s += v == 0 ? '#' : v == 0xFFFFFF ? '.' : '?';
            }
        }
        return s;
    }
    PATHOBJ* Path(const std::vector<POINTL>& pts, bool closed) {
        // Needs at least one point, as the first is used for the move. The fixture keeps
        // ownership, so a test may add figures to the returned path but must not delete it.
        PATHOBJ* p = EngCreatePath();
        PATHOBJ_bMoveTo(p, Fx(pts[0].x, pts[0].y));
        std::vector<POINTFIX> rest;
        for (size_t i = 1; i < pts.size(); ++i) rest.push_back(Fx(pts[i].x, pts[i].y));
        PATHOBJ_bPolyLineTo(p, rest.data(), static_cast<ULONG>(rest.size()));
        if (closed) PATHOBJ_bCloseFigure(p);
        paths_.push_back(p);
        return p;
    }
    ULONG objects_ = 0;
    HBITMAP_ENG bitmap_ = nullptr;
    SURFOBJ* so_ = nullptr;
    BRUSHOBJ* black_ = nullptr;
    std::vector<PATHOBJ*> paths_;
};

}  // namespace

TEST_F(EnginePathDrawing, FillsByModeUnderTheClip) {
    // Two squares the same way round: winding fills their overlap,
    // alternate leaves it; a complex clip of two rectangles cuts both.
    PATHOBJ* p = Path({{1, 1}, {5, 1}, {5, 5}, {1, 5}}, true);
    // Added to the same path, so both squares belong to one fill and the mode decides about the
    // part they share.
    PATHOBJ_bMoveTo(p, Fx(3, 3));
    POINTFIX second[] = {Fx(7, 3), Fx(7, 7), Fx(3, 7)};
    PATHOBJ_bPolyLineTo(p, second, 3);
    PATHOBJ_bCloseFigure(p);
    // The right and bottom edges are left out: the square from 1 to 5 covers pixels 1 to 4. The
    // overlap is pixels 3 and 4 of rows 3 and 4.
    ASSERT_TRUE(EngFillPath(so_, p, nullptr, black_, nullptr, 0x0D0D, FP_WINDINGMODE));
    EXPECT_EQ(Picture(),
              "................|"
              ".####...........|"
              ".####...........|"
              ".######.........|"
              ".######.........|"
              "...####.........|"
              "...####.........|"
              "................");
    Erase();
    // The first rectangle covers rows 0 to 2, the second columns 0 to 3 of rows 4 to 7. Row 3 is
    // in neither and stays white.
    const RECTL region[2] = {{0, 0, 16, 3}, {0, 4, 4, 8}};
    CLIPOBJ* clip = PlatEngineCreateClip(DC_COMPLEX, region, 2, 9);
    // In row 4 the first square has columns 1 to 4 and alternate mode drops the shared 3 and 4,
    // leaving 1 and 2. In rows 5 and 6 the second square starts at column 3, the last one the clip
    // lets through.
    ASSERT_TRUE(EngFillPath(so_, p, clip, black_, nullptr, 0x0D0D, FP_ALTERNATEMODE));
    EXPECT_EQ(Picture(),
              "................|"
              ".####...........|"
              ".####...........|"
              "................|"
              ".##.............|"
              "...#............|"
              "...#............|"
              "................");
    PlatEngineDeleteObject(clip);
    // One log record per call, nothing of the blit that painted it.
    std::vector<PLAT_ENGINE_CALL> calls(PlatEngineGetCalls(nullptr, 0));
    PlatEngineGetCalls(calls.data(), static_cast<ULONG>(calls.size()));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].iKind, static_cast<ULONG>(PLAT_ENGINE_CALL_FILLPATH));
    EXPECT_TRUE(calls[1].bResult);
    EXPECT_EQ(calls[1].iDComplexity, DC_COMPLEX);
}

TEST_F(EnginePathDrawing, MixAppliesTheRop) {
    // R2_XORPEN (7) with a white brush inverts, twice restores; R2_NOP (11)
    // leaves the surface alone.
    BRUSHOBJ* white = PlatEngineCreateSolidBrush(0xFFFFFF, 0, so_);
    PATHOBJ* p = Path({{2, 2}, {6, 2}, {6, 4}, {2, 4}}, true);
    // White on white under exclusive-or gives 0, which Picture shows as black.
    ASSERT_TRUE(EngFillPath(so_, p, nullptr, white, nullptr, 0x0707, FP_ALTERNATEMODE));
    EXPECT_EQ(Picture(5),
              "................|"
              "................|"
              "..####..........|"
              "..####..........|"
              "................");
    ASSERT_TRUE(EngFillPath(so_, p, nullptr, white, nullptr, 0x0707, FP_ALTERNATEMODE));
    // Painted with black, so a mix that did write would show up against the restored white.
    ASSERT_TRUE(EngFillPath(so_, p, nullptr, black_, nullptr, 0x0B0B, FP_ALTERNATEMODE));
    EXPECT_EQ(Picture(5), std::string("................|................|................|................|................"));
    PlatEngineDeleteObject(white);
}

TEST_F(EnginePathDrawing, CosmeticAndGeometricStrokes) {
    struct Case {
        const char* name;
        LINEATTRS la;
        std::vector<FLOAT_LONG> style;
        const char* row2;  // row 2 of the surface; rows 0, 1, 3 stay white unless said
        const char* row1;
    };
    LINEATTRS solid{};
    LINEATTRS styled{};
    styled.fl = LA_STYLED;
    LINEATTRS startGap = styled;
    startGap.fl |= LA_STARTGAP;
    LINEATTRS alternate{};
    alternate.fl = LA_ALTERNATE;
    LINEATTRS wide{};
    wide.fl = LA_GEOMETRIC;
    wide.elWidth.e = 3.0f;
    wide.iEndCap = ENDCAP_BUTT;
    wide.iJoin = JOIN_MITER;
    wide.eMiterLimit = 10.0f;
    // Cosmetic style lengths are whole numbers and go in the union's l member; the geometric width
    // above uses e.
    FLOAT_LONG s31[2];
    s31[0].l = 3;
    s31[1].l = 1;
    // The end point isn't drawn, so the line has 12 pixels. With 3 on and 1 off it takes 1 to 3,
    // skips 4 and so on; the start gap swaps the two roles, and the first black pixel is 4. A
    // width of 3 centred on y 2 also covers row 1.
    const Case cases[] = {
        // From (1, 2) to (13, 2): pixels 1..12.
        {"solid", solid, {}, ".############...", "................"},
        {"styled 3 on 1 off", styled, {s31[0], s31[1]}, ".###.###.###....", "................"},
        // The first element is a gap: 3 off, 1 on.
        {"start gap", startGap, {s31[0], s31[1]}, "....#...#...#...", "................"},
        {"alternate", alternate, {}, ".#.#.#.#.#.#....", "................"},
        {"geometric 3 wide", wide, {}, ".############...", ".############..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Erase();
        // Copies, because the case is const while the attributes need a writable pointer to the
        // style. The vector must stay alive until the stroke is done.
        LINEATTRS la = c.la;
        std::vector<FLOAT_LONG> style = c.style;
        if (!style.empty()) {
            la.pstyle = style.data();
            la.cstyle = static_cast<ULONG>(style.size());
        }
        PATHOBJ* p = Path({{1, 2}, {13, 2}}, false);
        ASSERT_TRUE(EngStrokePath(so_, p, nullptr, nullptr, black_, nullptr, &la, 0x0D0D));
        const std::string picture = Picture(4);
        EXPECT_EQ(picture.substr(2 * 17, 16), c.row2);
        EXPECT_EQ(picture.substr(1 * 17, 16), c.row1);
    }
    // A transform scaling the pen space by 2 makes the 1-unit pen two
    // pixels thick.
    Erase();
    // Just the vertical scale is 2. The pen grows from 1 to 2 pixels, rows 3 and 4 around y 4,
    // while the path itself isn't transformed and keeps columns 1 to 4.
    XFORML m = {1.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f};
    XFORMOBJ* xo = PlatEngineCreateXform(&m);
    LINEATTRS thin = wide;
    thin.elWidth.e = 1.0f;
    PATHOBJ* p = Path({{1, 4}, {5, 4}}, false);
    ASSERT_TRUE(EngStrokePath(so_, p, nullptr, xo, black_, nullptr, &thin, 0x0D0D));
    EXPECT_EQ(Picture(6),
              "................|"
              "................|"
              "................|"
              ".####...........|"
              ".####...........|"
              "................");
    PlatEngineDeleteObject(xo);
}

TEST_F(EnginePathDrawing, StrokeAndFillDrawsTheOutlineOverTheFill) {
    // Grey shows as '?' in the picture, which sets the fill apart from the black outline.
    BRUSHOBJ* grey = PlatEngineCreateSolidBrush(0x808080, 0, so_);
    PATHOBJ* p = Path({{1, 1}, {6, 1}, {6, 5}, {1, 5}}, true);
    LINEATTRS cosmetic{};
    ASSERT_TRUE(EngStrokeAndFillPath(so_, p, nullptr, nullptr, black_, &cosmetic, grey, nullptr, 0x0D0D,
                                     FP_ALTERNATEMODE));
    // The fill alone would cover columns 1 to 5 and rows 1 to 4. The outline runs along column 6
    // and row 5 as well, and it hides the fill's own top row and left column.
    EXPECT_EQ(Picture(7),
              "................|"
              ".######.........|"
              ".#????#.........|"
              ".#????#.........|"
              ".#????#.........|"
              ".######.........|"
              "................");
    PlatEngineDeleteObject(grey);
}

TEST_F(EnginePathDrawing, RefusedInputDrawsNothing) {
    PATHOBJ* p = Path({{1, 1}, {6, 1}, {6, 5}}, true);
    LINEATTRS la{};
    LINEATTRS badJoin{};
    badJoin.fl = LA_GEOMETRIC;
    badJoin.elWidth.e = 2.0f;
    // Not one of the JOIN_ values. The pen is geometric because joins have no meaning for a
    // cosmetic line.
    badJoin.iJoin = 7;
    int stack = 0;
    // Points to an int, which is smaller than a PATHOBJ, so the engine has to refuse it without
    // relying on its fields.
    auto* notAPath = reinterpret_cast<PATHOBJ*>(&stack);
    EXPECT_FALSE(EngStrokePath(so_, p, nullptr, nullptr, black_, nullptr, nullptr, 0x0D0D));  // no attributes
    EXPECT_FALSE(EngStrokePath(so_, p, nullptr, nullptr, black_, nullptr, &badJoin, 0x0D0D));
    EXPECT_FALSE(EngStrokePath(so_, p, nullptr, nullptr, nullptr, nullptr, &la, 0x0D0D));  // no brush
    EXPECT_FALSE(EngFillPath(so_, notAPath, nullptr, black_, nullptr, 0x0D0D, 0));
    EXPECT_FALSE(EngFillPath(nullptr, p, nullptr, black_, nullptr, 0x0D0D, 0));
    // Without a fill brush the whole call is refused, and the outline isn't drawn either, although
    // its brush is valid.
    EXPECT_FALSE(EngStrokeAndFillPath(so_, p, nullptr, nullptr, black_, &la, nullptr, nullptr, 0x0D0D, 0));
    // Checks the error left by the last of the six calls.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(Picture().find('#'), std::string::npos);
    std::vector<PLAT_ENGINE_CALL> calls(PlatEngineGetCalls(nullptr, 0));
    PlatEngineGetCalls(calls.data(), static_cast<ULONG>(calls.size()));
    // Each refusal has its own record, even the one without a surface.
    ASSERT_EQ(calls.size(), 6u);
    for (const PLAT_ENGINE_CALL& c : calls) EXPECT_FALSE(c.bResult);
}
