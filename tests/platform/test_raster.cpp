// The shape rasteriser: hand-computed pixel sets of fills (both fill
// modes, under a clip), cosmetic lines (the walk, the excluded last pixel,
// styles), wide lines, arcs, and the mask's bit order and limits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "plat_raster.h"

namespace {

// The mask's pixels over (0, 0)-(w, h): '#' covered, '.' not, rows joined by '|'.
std::string Picture(const RasterMask& m, LONG w, LONG h) {
    std::string s;
    for (LONG y = 0; y < h; ++y) {
        if (y != 0) s += '|';
        for (LONG x = 0; x < w; ++x) s += m.Covered(x, y) ? '#' : '.';
    }
    return s;
}

RasterPath Polygon(const std::vector<RasterPoint>& pts) {
    RasterPath p;
    p.MoveTo(pts[0].x, pts[0].y);
    for (size_t i = 1; i < pts.size(); ++i) p.LineTo(pts[i].x, pts[i].y);
    p.Close();
    return p;
}

const RECTL kArea = {0, 0, 12, 12};

}  // namespace

TEST(Raster, FilledPolygons) {
    struct Case {
        const char* name;
        RasterPath path;
        RasterFillMode mode;
        const char* picture;  // 8 x 8
    };
    // Two squares drawn the same way round overlap in (2,2)-(4,4).
    RasterPath twoSquares = Polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    twoSquares.MoveTo(2, 2);
    twoSquares.LineTo(6, 2);
    twoSquares.LineTo(6, 6);
    twoSquares.LineTo(2, 6);
    twoSquares.Close();
    const Case cases[] = {
        // Left and top edges in, right and bottom edges (and the slanted
        // one, x + y = 6) out.
        {"triangle", Polygon({{1, 1}, {7, 1}, {1, 7}}), RasterFillMode::Alternate,
         "........|"
         ".######.|"
         ".#####..|"
         ".####...|"
         ".###....|"
         ".##.....|"
         ".#......|"
         "........"},
        {"squares winding", twoSquares, RasterFillMode::Winding,
         "####....|"
         "####....|"
         "######..|"
         "######..|"
         "..####..|"
         "..####..|"
         "........|"
         "........"},
        {"squares alternate", twoSquares, RasterFillMode::Alternate,
         "####....|"
         "####....|"
         "##..##..|"
         "##..##..|"
         "..####..|"
         "..####..|"
         "........|"
         "........"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterMask m;
        ASSERT_TRUE(RasterFillPath(c.path, c.mode, kArea, nullptr, &m));
        std::string want = c.picture;
        want.erase(std::remove(want.begin(), want.end(), '|'), want.end());
        std::string got = Picture(m, 8, 8);
        got.erase(std::remove(got.begin(), got.end(), '|'), got.end());
        EXPECT_EQ(got, want);
    }
}

TEST(Raster, FillUnderClipAndArea) {
    // The square 0..9 under a clip of two rectangles, in an area that cuts
    // off column 8 and beyond.
    const std::vector<RECTL> clip = {{1, 1, 4, 3}, {5, 5, 20, 7}};
    RasterMask m;
    ASSERT_TRUE(RasterFillPath(Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), RasterFillMode::Winding,
                               RECTL{0, 0, 8, 12}, &clip, &m));
    EXPECT_EQ(Picture(m, 10, 8),
              "..........|"
              ".###......|"
              ".###......|"
              "..........|"
              "..........|"
              ".....###..|"
              ".....###..|"
              "..........");
    // The mask holds only what the path can reach inside the area.
    EXPECT_GE(m.left, 0);
    EXPECT_LE(m.left + m.width, 8);
}

TEST(Raster, CosmeticLines) {
    struct Case {
        const char* name;
        std::vector<RasterPoint> pts;
        const char* picture;  // 8 x 6
    };
    // (0,0)-(5,2): x = 0..4, y = floor((4x + 5) / 10) = 0 0 1 1 2; (5,2)
    // itself is not drawn. The steep line runs upwards, y-major.
    const Case cases[] = {
        {"shallow", {{0, 0}, {5, 2}},
         "##......|"
         "..##....|"
         "....#...|"
         "........|"
         "........|"
         "........"},
        {"steep up", {{6, 5}, {4, 0}},
         "........|"
         "....#...|"
         ".....#..|"
         ".....#..|"
         "......#.|"
         "......#."},
        {"polyline joins once", {{1, 1}, {4, 1}, {4, 4}},
         "........|"
         ".####...|"
         "....#...|"
         "....#...|"
         "........|"
         "........"},
        {"zero length", {{3, 3}, {3, 3}},
         "........|"
         "........|"
         "........|"
         "........|"
         "........|"
         "........"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterPath p;
        p.MoveTo(c.pts[0].x, c.pts[0].y);
        for (size_t i = 1; i < c.pts.size(); ++i) p.LineTo(c.pts[i].x, c.pts[i].y);
        RasterMask m;
        ASSERT_TRUE(RasterStrokePath(p, RasterPen{}, kArea, nullptr, &m));
        EXPECT_EQ(Picture(m, 8, 6), c.picture);
    }
}

TEST(Raster, CosmeticStylesAndClosedFigures) {
    RasterPath line;
    line.MoveTo(0, 0);
    line.LineTo(12, 0);
    RasterPen dashed;
    dashed.style = {3, 1};
    RasterMask m;
    ASSERT_TRUE(RasterStrokePath(line, dashed, kArea, nullptr, &m));
    EXPECT_EQ(Picture(m, 12, 1), "###.###.###.");
    dashed.styleOffset = 3;  // starts with the gap
    ASSERT_TRUE(RasterStrokePath(line, dashed, kArea, nullptr, &m));
    EXPECT_EQ(Picture(m, 12, 1), ".###.###.###");
    RasterPen alternate;
    alternate.alternate = true;
    ASSERT_TRUE(RasterStrokePath(line, alternate, kArea, nullptr, &m));
    EXPECT_EQ(Picture(m, 12, 1), "#.#.#.#.#.#.");

    // A closed square's outline covers all four corners exactly once.
    ASSERT_TRUE(RasterStrokePath(Polygon({{1, 1}, {4, 1}, {4, 4}, {1, 4}}), RasterPen{}, kArea, nullptr, &m));
    EXPECT_EQ(Picture(m, 6, 6),
              "......|"
              ".####.|"
              ".#..#.|"
              ".#..#.|"
              ".####.|"
              "......");
}

TEST(Raster, WideLines) {
    RasterPath line;
    line.MoveTo(2, 3);
    line.LineTo(8, 3);
    RasterPen pen;
    pen.cosmetic = false;
    pen.width = 3;
    pen.cap = RasterCap::Flat;
    RasterMask m;
    ASSERT_TRUE(RasterStrokePath(line, pen, kArea, nullptr, &m));
    EXPECT_EQ(Picture(m, 11, 6),
              "...........|"
              "...........|"
              "..######...|"
              "..######...|"
              "..######...|"
              "...........");
    pen.cap = RasterCap::Square;
    ASSERT_TRUE(RasterStrokePath(line, pen, kArea, nullptr, &m));
    EXPECT_EQ(Picture(m, 11, 6),
              "...........|"
              "...........|"
              ".#########.|"
              ".#########.|"
              ".#########.|"
              "...........");
    // A pen space scaled by 2 vertically makes the same pen 6 rows thick.
    pen.cap = RasterCap::Flat;
    pen.xform[3] = 2;
    ASSERT_TRUE(RasterStrokePath(line, pen, kArea, nullptr, &m));
    EXPECT_EQ(Picture(m, 11, 7),
              "..######...|"
              "..######...|"
              "..######...|"
              "..######...|"
              "..######...|"
              "..######...|"
              "...........");
}

TEST(Raster, ArcsRunCounterClockwiseFromTheirRadials) {
    // The quarter pie of the circle of radius 4.5 about (4.5, 4.5) from the
    // east radial to the north one: pixel centres with x > 4.5, y < 4.5 and
    // (x - 4.5)^2 + (y - 4.5)^2 < 20.25 (none lies on the circle).
    const double c = 4.5, r = 4.5;
    const double a0 = RasterRadialAngle(c, c, r, r, 20, 4.5);
    const double a1 = RasterRadialAngle(c, c, r, r, 4.5, -30);
    EXPECT_DOUBLE_EQ(a0, 0);
    RasterPath pie;
    pie.MoveTo(c, c);
    pie.ArcTo(c, c, r, r, a0, a1 - a0, true);
    pie.Close();
    RasterMask m;
    ASSERT_TRUE(RasterFillPath(pie, RasterFillMode::Alternate, kArea, nullptr, &m));
    EXPECT_EQ(Picture(m, 10, 6),
              "..........|"
              ".....###..|"
              ".....####.|"
              ".....####.|"
              ".....####.|"
              "..........");
}

TEST(Raster, RadialAnglesOfAnEllipse) {
    // The radial through a point meets a 2:1 ellipse where the point's
    // direction, with x halved, points.
    EXPECT_NEAR(RasterRadialAngle(0, 0, 20, 10, 10, -10), std::atan2(1.0, 0.5), 1e-12);
    EXPECT_NEAR(RasterRadialAngle(0, 0, 20, 10, -5, 0), M_PI, 1e-12);
    EXPECT_EQ(RasterRadialAngle(3, 3, 2, 2, 3, 3), 0);
}

TEST(Raster, CosmeticArcStaysOnTheCircle) {
    // Half a circle of radius 20 counter-clockwise (on the screen) from
    // west to east runs through the bottom: every pixel within a pixel of
    // the circle, none above the centre, and the west end drawn.
    RasterPath arc;
    arc.ArcTo(30, 30, 20, 20, M_PI, M_PI, false);
    RasterMask m;
    ASSERT_TRUE(RasterStrokePath(arc, RasterPen{}, RECTL{0, 0, 64, 64}, nullptr, &m));
    int pixels = 0;
    for (LONG y = 0; y < 64; ++y)
        for (LONG x = 0; x < 64; ++x) {
            if (!m.Covered(x, y)) continue;
            ++pixels;
            EXPECT_NEAR(std::hypot(x - 30.0, y - 30.0), 20.0, 1.0) << x << "," << y;
            EXPECT_GE(y, 30);
        }
    EXPECT_TRUE(m.Covered(10, 30));
    EXPECT_FALSE(m.Covered(50, 30));  // the end point is not drawn
    EXPECT_GE(pixels, 40);            // 8-connected: at least the span
}

TEST(Raster, MaskBitOrderAndLimits) {
    // Pixels 0 and 9 of a row: bit 7 of byte 0 and bit 6 of byte 1.
    RasterPath p = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    p.MoveTo(9, 0);
    p.LineTo(10, 0);
    p.LineTo(10, 1);
    p.LineTo(9, 1);
    p.Close();
    RasterMask m;
    ASSERT_TRUE(RasterFillPath(p, RasterFillMode::Winding, RECTL{0, 0, 40, 2}, nullptr, &m));
    ASSERT_EQ(m.left, 0);
    EXPECT_EQ(m.stride % 4, 0);
    EXPECT_EQ(m.bits[0], 0x80);
    EXPECT_EQ(m.bits[1], 0x40);

    // Too wide an area, an empty one and a non-finite point are refused; a
    // path far outside the area gives an empty mask.
    RasterPath wide;
    wide.MoveTo(0, 0);
    wide.LineTo(40000, 0);
    wide.LineTo(40000, 2);
    EXPECT_FALSE(RasterFillPath(wide, RasterFillMode::Winding, RECTL{0, 0, 40000, 4}, nullptr, &m));
    EXPECT_TRUE(m.bits.empty());
    EXPECT_FALSE(RasterFillPath(p, RasterFillMode::Winding, RECTL{5, 5, 5, 9}, nullptr, &m));
    RasterPath bad;
    bad.MoveTo(0, 0);
    bad.LineTo(NAN, 3);
    EXPECT_FALSE(RasterStrokePath(bad, RasterPen{}, kArea, nullptr, &m));
    RasterPath far;
    far.MoveTo(-3e9, 5);
    far.LineTo(-2e9, 6);
    ASSERT_TRUE(RasterStrokePath(far, RasterPen{}, kArea, nullptr, &m));
    EXPECT_TRUE(m.Empty());
    // A long line through the area draws only its part inside, quickly.
    RasterPath across;
    across.MoveTo(-1e6, 2);
    across.LineTo(1e6, 2);
    ASSERT_TRUE(RasterStrokePath(across, RasterPen{}, kArea, nullptr, &m));
    EXPECT_EQ(Picture(m, 12, 3), "............|............|############");
}
