// The off-screen GDI's lines, shapes and paths on a memory context:
// hand-computed pixel sets of a filled polygon, 1-pixel lines, an arc's
// pie, a fill under a clip region, the box rules of Rectangle and Ellipse,
// pen styles, and paths; only the pen, brush and background colours appear.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gdi_fixture.h"
#include "plat_fixture.h"
#include "plat_gdi_test.h"
#include "plat_test.h"
#include "windows.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

class GdiShapes : public PlatTest {
protected:
    void SetUp() override {
        PlatTest::SetUp();
        surface_ = std::make_unique<MemoryDc>(16, 12);
        ASSERT_TRUE(surface_->Valid());
        dc_ = surface_->Dc();
    }
    void TearDown() override {
        surface_.reset();
        PlatTest::TearDown();
    }
    void Clear() { ASSERT_TRUE(surface_->Clear()); }
    // Rows of the bitmap: '.' white, 'R' red, 'B' blue, '?' anything else.
    std::string Picture(int w, int h) {
        std::string s;
        for (int y = 0; y < h; ++y) {
            if (y != 0) s += '|';
            for (int x = 0; x < w; ++x) {
                const DWORD v = PlatGdiGetDcPixel(dc_, x, y);
                s += v == 0xFFFFFF ? '.' : v == 0xFF0000 ? 'R' : v == 0x0000FF ? 'B' : '?';
            }
        }
        return s;
    }
    // Selects a pen and a brush (null: the stock null ones) for one shape.
    void Use(HPEN pen, HBRUSH brush) {
        SelectObject(dc_, pen != nullptr ? static_cast<HGDIOBJ>(pen) : GetStockObject(NULL_PEN));
        SelectObject(dc_, brush != nullptr ? static_cast<HGDIOBJ>(brush) : GetStockObject(NULL_BRUSH));
    }
    void Release() {
        SelectObject(dc_, GetStockObject(BLACK_PEN));
        SelectObject(dc_, GetStockObject(WHITE_BRUSH));
    }
    std::unique_ptr<MemoryDc> surface_;
    HDC dc_ = nullptr;
};

TEST_F(GdiShapes, FilledShapesFollowTheBoxRules) {
    HPEN red = CreatePen(PS_SOLID, 1, kRed);
    HBRUSH blue = CreateSolidBrush(kBlue);
    struct Case {
        const char* name;
        bool pen;
        bool (*draw)(HDC);
        const char* picture;  // 10 x 7
    };
    const Case cases[] = {
        // Left and top edges in, the slanted right one out.
        {"polygon, brush only", false,
         [](HDC dc) {
             const POINT pts[] = {{1, 1}, {7, 1}, {1, 7}};
             return Polygon(dc, pts, 3) != FALSE;
         },
         "..........|.BBBBBB...|.BBBBB....|.BBBB.....|.BBB......|.BB.......|.B........"},
        // The outline runs through 1..5 and 1..4; the brush fills inside it.
        {"rectangle with a pen", true, [](HDC dc) { return Rectangle(dc, 1, 1, 6, 5) != FALSE; },
         "..........|.RRRRR....|.RBBBR....|.RBBBR....|.RRRRR....|..........|.........."},
        // Without a pen one pixel less each way.
        {"rectangle without a pen", false, [](HDC dc) { return Rectangle(dc, 1, 1, 6, 5) != FALSE; },
         "..........|.BBBB.....|.BBBB.....|.BBBB.....|..........|..........|.........."},
        // Inverted corners are the same box.
        {"rectangle inverted", false, [](HDC dc) { return Rectangle(dc, 6, 5, 1, 1) != FALSE; },
         "..........|.BBBB.....|.BBBB.....|.BBBB.....|..........|..........|.........."},
        // Pie of the circle about (4.5, 4.5), radius 4.5, from the radial
        // through (9, 1) counter-clockwise to the one through (0, 1):
        // centres with dx^2 + dy^2 < 20.25 and -dy > 7/9 |dx|.
        {"pie", false, [](HDC dc) { return Pie(dc, 0, 0, 10, 10, 9, 1, 0, 1) != FALSE; },
         "..........|..BBBBBB..|..BBBBBB..|...BBBB...|....BB....|..........|.........."},
        // The same radials the other way round: the rest of the disc.
        {"pie, the other part", false, [](HDC dc) { return Pie(dc, 0, 0, 10, 10, 0, 1, 9, 1) != FALSE; },
         "..........|..........|.B......B.|.BB....BB.|.BBB..BBB.|.BBBBBBBB.|.BBBBBBBB."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        Use(c.pen ? red : nullptr, blue);
        ASSERT_TRUE(c.draw(dc_));
        EXPECT_EQ(Picture(10, 7), c.picture);
    }
    Release();
    DeleteObject(red);
    DeleteObject(blue);
}

TEST_F(GdiShapes, OnePixelLinesAndTheCurrentPosition) {
    HPEN red = CreatePen(PS_SOLID, 0, kRed);
    Use(red, nullptr);
    POINT previous{-1, -1};
    ASSERT_TRUE(MoveToEx(dc_, 0, 0, &previous));
    EXPECT_EQ(previous.x, 0);
    // (0,0)-(5,2): y = floor((4x + 5) / 10); (5,2) itself is left out.
    ASSERT_TRUE(LineTo(dc_, 5, 2));
    POINT at{};
    ASSERT_TRUE(GetCurrentPositionEx(dc_, &at));
    EXPECT_EQ(at.x, 5);
    EXPECT_EQ(at.y, 2);
    // PolylineTo goes on from there; Polyline leaves the position alone.
    const POINT down[] = {{5, 5}};
    ASSERT_TRUE(PolylineTo(dc_, down, 1));
    const POINT across[] = {{7, 0}, {10, 0}};
    ASSERT_TRUE(Polyline(dc_, across, 2));
    ASSERT_TRUE(GetCurrentPositionEx(dc_, &at));
    EXPECT_EQ(at.y, 5);
    EXPECT_EQ(Picture(10, 6),
              "RR.....RRR|..RR......|....RR....|.....R....|.....R....|..........");
    // Too few points and no context fail.
    EXPECT_FALSE(Polyline(dc_, across, 1));
    EXPECT_FALSE(Polygon(dc_, across, 1));
    EXPECT_FALSE(LineTo(reinterpret_cast<HDC>(0x7777), 1, 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    Release();
    DeleteObject(red);
}

TEST_F(GdiShapes, PenStylesAndTheBackgroundMode) {
    HPEN dot = CreatePen(PS_DOT, 1, kRed);
    Use(dot, nullptr);
    SetBkColor(dc_, kBlue);
    SetBkMode(dc_, TRANSPARENT);
    MoveToEx(dc_, 0, 0, nullptr);
    LineTo(dc_, 12, 0);
    SetBkMode(dc_, OPAQUE);
    MoveToEx(dc_, 0, 1, nullptr);
    LineTo(dc_, 12, 1);
    EXPECT_EQ(Picture(12, 2), "RRR...RRR...|RRRBBBRRRBBB");
    Release();
    DeleteObject(dot);
}

TEST_F(GdiShapes, FillUnderAClipRegion) {
    HBRUSH blue = CreateSolidBrush(kBlue);
    Use(nullptr, blue);
    ASSERT_NE(IntersectClipRect(dc_, 2, 1, 9, 6), ERROR);
    ASSERT_NE(ExcludeClipRect(dc_, 4, 2, 6, 4), ERROR);
    ASSERT_TRUE(Rectangle(dc_, 0, 0, 12, 9));
    EXPECT_EQ(Picture(12, 8),
              "............|..BBBBBBB...|..BB..BBB...|..BB..BBB...|..BBBBBBB...|..BBBBBBB...|............|"
              "............");
    // The record of the last rectangle keeps what was selected.
    PLAT_GDI_RECTANGLE drawn{};
    ASSERT_TRUE(PlatGetGdiRectangle(&drawn));
    EXPECT_EQ(drawn.dc, dc_);
    EXPECT_EQ(drawn.rect.right, 12);
    EXPECT_EQ(drawn.brushColour, kBlue);
    Release();
    DeleteObject(blue);
}

TEST_F(GdiShapes, EllipseAndArcOutlines) {
    HPEN red = CreatePen(PS_SOLID, 1, kRed);
    Use(red, nullptr);
    // The circle about (3, 3) of radius 3 (box 0..7): the four extreme
    // points are on it, the centre is not, nothing outside the box.
    ASSERT_TRUE(Ellipse(dc_, 0, 0, 7, 7));
    const std::string pic = Picture(8, 8);
    const auto at = [&](int x, int y) { return pic[static_cast<size_t>(y) * 9 + x]; };
    EXPECT_EQ(at(3, 0), 'R');
    EXPECT_EQ(at(6, 3), 'R');
    EXPECT_EQ(at(3, 6), 'R');
    EXPECT_EQ(at(0, 3), 'R');
    EXPECT_EQ(at(3, 3), '.');
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(at(7, i), '.');
        EXPECT_EQ(at(i, 7), '.');
    }
    // An arc from the east radial to the north one, counter-clockwise: only
    // the upper right quarter.
    Clear();
    ASSERT_TRUE(Arc(dc_, 0, 0, 7, 7, 10, 3, 3, -10));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (PlatGdiGetDcPixel(dc_, x, y) != 0xFFFFFF) {
                EXPECT_GE(x, 3) << x << "," << y;
                EXPECT_LE(y, 3) << x << "," << y;
            }
    EXPECT_EQ(PlatGdiGetDcPixel(dc_, 6, 3), 0xFF0000u);
    Release();
    DeleteObject(red);
}

TEST_F(GdiShapes, PathsCollectShapesAndDrawOnce) {
    HPEN red = CreatePen(PS_SOLID, 1, kRed);
    HBRUSH blue = CreateSolidBrush(kBlue);
    Use(red, blue);
    // Nothing to draw before a path is ended.
    EXPECT_FALSE(StrokePath(dc_));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CAN_NOT_COMPLETE));
    ASSERT_TRUE(BeginPath(dc_));
    MoveToEx(dc_, 1, 1, nullptr);
    LineTo(dc_, 6, 1);
    LineTo(dc_, 6, 5);
    LineTo(dc_, 1, 5);
    EXPECT_FALSE(FillPath(dc_));  // still recording
    ASSERT_TRUE(EndPath(dc_));
    EXPECT_EQ(Picture(10, 7).find_first_not_of(".|"), std::string::npos);  // nothing painted while recording
    // Stroke and fill close the open figure; the path is used up.
    ASSERT_TRUE(StrokeAndFillPath(dc_));
    EXPECT_EQ(Picture(10, 7),
              "..........|.RRRRRR...|.RBBBBR...|.RBBBBR...|.RBBBBR...|.RRRRRR...|..........");
    EXPECT_FALSE(StrokePath(dc_));
    // An aborted path draws nothing.
    Clear();
    ASSERT_TRUE(BeginPath(dc_));
    Rectangle(dc_, 1, 1, 5, 5);
    ASSERT_TRUE(AbortPath(dc_));
    EXPECT_FALSE(FillPath(dc_));
    EXPECT_EQ(Picture(10, 7).find_first_not_of(".|"), std::string::npos);
    Release();
    DeleteObject(red);
    DeleteObject(blue);
}

}  // namespace
