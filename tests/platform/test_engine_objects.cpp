// The graphics-engine stand-in's drawing objects: path, clip and string
// enumerations in several batches, clip outlines, transforms and
// translations, brushes realised by calling back a driver's
// DrvRealizeBrush, and the engine's own path and text drawing.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plat_engine_test.h"
#include "plat_fixture.h"
#include "plat_test.h"
#include "windows.h"

namespace {

class EngineObjects : public PlatTest {
protected:
    // The count is taken after the base set-up and before the test body, so it holds just the
    // objects the test didn't make.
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
    // A baseline rather than zero: the check compares two counts, so objects that were alive
    // beforehand don't upset it.
    ULONG objects_ = 0;
};

// Path points are fixed-point with four fraction bits, so Fx(3, 1) gives {48, 16}.
POINTFIX Fx(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

// One PATHDATA as text: flags, then the points in pixels (x.y with the
// fraction in sixteenths when there is one).
std::string Describe(const PATHDATA& pd) {
    // The letters are added in the fixed order B, R, Z, E, C, which the expected strings rely on:
    // a closed figure that fits in one run reads "BREC".
    std::string s;
    if (pd.flags & PD_BEGINSUBPATH) s += "B";
    if (pd.flags & PD_RESETSTYLE) s += "R";
    if (pd.flags & PD_BEZIERS) s += "Z";
    if (pd.flags & PD_ENDSUBPATH) s += "E";
    if (pd.flags & PD_CLOSEFIGURE) s += "C";
    for (ULONG i = 0; i < pd.count; ++i) {
        // The division drops the fraction: x = 152 gives 9 with remainder 8, shown as "9,5+". The
        // mark is for x alone, so a fraction in y doesn't show.
        s += " " + std::to_string(pd.pptfx[i].x / 16) + "," + std::to_string(pd.pptfx[i].y / 16);
        if (pd.pptfx[i].x % 16 != 0) s += "+";
    }
    return s;
}

std::vector<std::string> Enumerate(PATHOBJ* ppo) {
    // Restarts the enumeration first, so one path can be listed again after its batch size
    // changes. A run is stored before the return value is looked at, because the call that answers
    // FALSE still carries the last points.
    std::vector<std::string> runs;
    PATHOBJ_vEnumStart(ppo);
    PATHDATA pd;
    BOOL more = TRUE;
    while (more) {
        more = PATHOBJ_bEnum(ppo, &pd);
        runs.push_back(Describe(pd));
    }
    return runs;
}

// Two figures: a closed one of a Bezier then three lines, an open
// polyline; enumerated whole and in batches of 3 points.
TEST_F(EngineObjects, PathEnumeratesInBatches) {
    PATHOBJ* ppo = EngCreatePath();
    ASSERT_NE(ppo, nullptr);
    // A Bezier segment takes three points, two controls and an end; its start is the current
    // point, here (0, 0).
    POINTFIX bez[] = {Fx(1, 0), Fx(2, 0), Fx(3, 1)};
    POINTFIX lines[] = {Fx(3, 3), Fx(0, 3), Fx(0, 1)};
    // The last x is 9 * 16 + 8 = 152, half a pixel past 9. This one point is what keeps the
    // whole-numbers flag out of fl.
    POINTFIX poly[] = {Fx(5, 5), Fx(6, 6), Fx(7, 5), Fx(8, 6), {9 * 16 + 8, 5 * 16}};
    EXPECT_FALSE(PATHOBJ_bPolyLineTo(ppo, lines, 3));  // no figure yet
    ASSERT_TRUE(PATHOBJ_bMoveTo(ppo, Fx(0, 0)));
    ASSERT_TRUE(PATHOBJ_bPolyBezierTo(ppo, bez, 3));
    ASSERT_TRUE(PATHOBJ_bPolyLineTo(ppo, lines, 3));
    ASSERT_TRUE(PATHOBJ_bCloseFigure(ppo));
    ASSERT_TRUE(PATHOBJ_bMoveTo(ppo, Fx(4, 4)));
    ASSERT_TRUE(PATHOBJ_bPolyLineTo(ppo, poly, 5));
    // Two points don't make a segment. The refusal must leave the path as it was, which the count
    // of 9 below confirms; the line that closes the first figure isn't in that count either.
    EXPECT_FALSE(PATHOBJ_bPolyBezierTo(ppo, bez, 2));
    EXPECT_EQ(ppo->cCurves, 9u);  // 1 Bezier + 3 + 5 lines
    EXPECT_EQ(ppo->fl, static_cast<FLONG>(PO_BEZIERS));  // one point is not whole
    // A run holds one kind of curve, so the closed figure splits into a Bezier run that begins it
    // and a line run that ends it. The start point is listed in the first run alone.
    EXPECT_EQ(Enumerate(ppo), (std::vector<std::string>{"BRZ 0,0 1,0 2,0 3,1", "EC 3,3 0,3 0,1",
                                                        "BRE 4,4 5,5 6,6 7,5 8,6 9,5+"}));
    // Batches of 2 points: a figure's first run holds its start point and
    // one more; a Bezier run at least one segment.
    ASSERT_TRUE(PlatEngineSetPathBatch(ppo, 2));
    const std::vector<std::string> batched = Enumerate(ppo);
    // The Bezier run keeps its four points although the limit is 2. The three lines after it split
    // into 2 + 1, and the six points of the second figure into 2 + 2 + 2. B and R stay on a
    // figure's first run, E and C on its last.
    EXPECT_EQ(batched, (std::vector<std::string>{"BRZ 0,0 1,0 2,0 3,1", " 3,3 0,3", "EC 0,1", "BR 4,4 5,5",
                                                 " 6,6 7,5", "E 8,6 9,5+"}));
    RECTFX b{};
    PATHOBJ_vGetBounds(ppo, &b);
    EXPECT_EQ(b.xLeft, 0);
    EXPECT_EQ(b.yTop, 0);
    EXPECT_EQ(b.xRight, 9 * 16 + 8);
    EXPECT_EQ(b.yBottom, 6 * 16);
    // A copy moved by (10, 20) keeps the batch size.
    PATHOBJ* moved = PlatEngineClonePath(ppo, 10, 20);
    ASSERT_NE(moved, nullptr);
    // The shift is given in pixels while bounds are in sixteenths: left becomes 10 * 16 = 160, and
    // bottom (6 + 20) * 16 = 416.
    EXPECT_EQ(Enumerate(moved).size(), batched.size());
    PATHOBJ_vGetBounds(moved, &b);
    EXPECT_EQ(b.xLeft, 160);
    EXPECT_EQ(b.yBottom, 26 * 16);
    EngDeletePath(moved);
    EngDeletePath(ppo);
    // An empty path gives no points.
    PATHOBJ* none = EngCreatePath();
    // Left unset on purpose: the count of 0 below then shows that the call writes the structure
    // even when it has nothing to give.
    PATHDATA pd;
    EXPECT_FALSE(PATHOBJ_bEnum(none, &pd));
    EXPECT_EQ(pd.count, 0u);
    EngDeletePath(none);
}

// Rectangles of one enumeration, batch by batch: "l,t,r,b ..." per batch.
std::vector<std::string> EnumerateClip(CLIPOBJ* pco, ULONG room) {
    // Unlike Enumerate, this doesn't start the enumeration. The caller must call
    // CLIPOBJ_cEnumStart first, since that call picks the direction and whether to cut to the
    // bounds.
    std::vector<std::string> batches;
    // The layout is one count followed by four values per rectangle, so room for 8 takes 33
    // ULONGs. The engine is told the size in bytes, 132 here.
    std::vector<ULONG> buffer(1 + 4 * room);
    BOOL more = TRUE;
    while (more) {
        more = CLIPOBJ_bEnum(pco, static_cast<ULONG>(buffer.size() * sizeof(ULONG)), buffer.data());
        ENUMRECTS head;
        // Count and rectangles are copied out because the buffer is an array of ULONG. Rectangle i
        // starts at element 1 + 4 * i, so the second one starts at 5.
        std::memcpy(&head.c, buffer.data(), sizeof head.c);
        std::string s;
        for (ULONG i = 0; i < head.c; ++i) {
            RECTL r;
            std::memcpy(&r, buffer.data() + 1 + 4 * i, sizeof r);
            s += (i ? " " : "") + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
                 "," + std::to_string(r.bottom);
        }
        // Stored even when the call returned FALSE, since the last batch comes with that answer.
        batches.push_back(s);
    }
    return batches;
}

// A complex region in batches, in each direction, cut to the bounds and
// counted against a limit; its outline; simple clips; the band cut.
TEST_F(EngineObjects, ClipEnumeratesInBatches) {
    // Three rows of rectangles, at y 0, 10 and 20, listed top to bottom and left to right. This is
    // the CD_RIGHTDOWN order, so the first enumeration returns them as given.
    const RECTL rects[] = {{0, 0, 10, 5}, {20, 0, 30, 5}, {0, 10, 10, 15}, {20, 10, 30, 15}, {40, 20, 50, 25}};
    CLIPOBJ* pco = PlatEngineCreateClip(DC_COMPLEX, rects, 5, 42);
    ASSERT_NE(pco, nullptr);
    EXPECT_EQ(pco->iUniq, 42u);
    EXPECT_EQ(pco->iFComplexity, FC_COMPLEX);
    EXPECT_EQ(pco->iMode, TC_RECTANGLES);
    // The bounds are worked out from the rectangles: the last one reaches furthest, to 50 and 25.
    EXPECT_EQ(pco->rclBounds.right, 50);
    EXPECT_EQ(pco->rclBounds.bottom, 25);
    ASSERT_TRUE(PlatEngineSetClipBatch(pco, 2));
    // The start call returns the total, 5, and a limit of 0 means no limit. The buffer has room
    // for 8, so it is the batch size of 2 that splits them into 2 + 2 + 1.
    EXPECT_EQ(CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, CD_RIGHTDOWN, 0), 5u);
    EXPECT_EQ(EnumerateClip(pco, 8), (std::vector<std::string>{"0,0,10,5 20,0,30,5", "0,10,10,15 20,10,30,15",
                                                               "40,20,50,25"}));
    // CD_LEFTUP reverses both axes, which gives the same list backwards. The batches are cut after
    // the reversal, so the short one is again the last.
    EXPECT_EQ(CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, CD_LEFTUP, 0), 5u);
    EXPECT_EQ(EnumerateClip(pco, 8), (std::vector<std::string>{"40,20,50,25 20,10,30,15", "0,10,10,15 20,0,30,5",
                                                               "0,0,10,5"}));
    // Five rectangles exceed the limit of 4, and the call then answers with all bits set in place
    // of a count.
    EXPECT_EQ(CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, CD_ANY, 4), 0xFFFFFFFFu);
    // Cut to the bounds; the buffer holds one rectangle.
    pco->rclBounds = RECTL{5, 0, 45, 12};
    // FALSE asks for the cut to rclBounds, {5, 0, 45, 12}. The rectangle starting at y 20 falls
    // away, leaving 4, and {0, 10, 10, 15} shrinks to {5, 10, 10, 12}.
    EXPECT_EQ(CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0), 4u);
    // With room for one rectangle the buffer is tighter than the batch size of 2, so each batch
    // holds one.
    EXPECT_EQ(EnumerateClip(pco, 1),
              (std::vector<std::string>{"5,0,10,5", "20,0,30,5", "5,10,10,12", "20,10,30,12"}));
    // The outline: a closed figure per rectangle of the region.
    PATHOBJ* outline = CLIPOBJ_ppoGetPath(pco);
    ASSERT_NE(outline, nullptr);
    // Three lines per rectangle, 5 * 3 = 15, as the closing edge isn't counted. The outline
    // follows the whole region and not the narrowed bounds: the last figure still reaches x 50.
    EXPECT_EQ(outline->cCurves, 15u);
    const std::vector<std::string> figures = Enumerate(outline);
    ASSERT_EQ(figures.size(), 5u);
    EXPECT_EQ(figures[4], "BREC 40,20 50,20 50,25 40,25");
    EngDeletePath(outline);
    // The part inside a band, moved to the band's origin.
    RECTL band = {0, 8, 60, 16};
    ULONG count = 0;
    // The two rectangles at y 10 to 15 lie in the band, and the shift of -8 puts them at 2 to 7.
    // They keep their left edge at 0 and their full height, so the narrowed bounds of pco play no
    // part here.
    CLIPOBJ* cut = PlatEngineIntersectClip(pco, &band, 0, -8, &count);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(cut->iDComplexity, DC_COMPLEX);
    // The cut region doesn't inherit the 42. Zero tells a driver that there is no identity to
    // cache the region under.
    EXPECT_EQ(cut->iUniq, 0u);
    CLIPOBJ_cEnumStart(cut, TRUE, CT_RECTANGLES, CD_ANY, 0);
    EXPECT_EQ(EnumerateClip(cut, 8), (std::vector<std::string>{"0,2,10,7 20,2,30,7"}));
    RECTL away = {100, 100, 200, 200};
    // An empty intersection still gives an object, which must be deleted like the others; the
    // count of 0 is what tells the caller there is nothing to draw.
    CLIPOBJ* nothing = PlatEngineIntersectClip(pco, &away, 0, 0, &count);
    EXPECT_EQ(count, 0u);
    // A null clip means unclipped, so the result is the rectangle itself, moved by -100: right 200
    // becomes 100.
    CLIPOBJ* whole = PlatEngineIntersectClip(nullptr, &away, -100, -100, &count);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(whole->iDComplexity, DC_RECT);
    EXPECT_EQ(whole->rclBounds.right, 100);
    // A rectangle clip enumerates its bounds; bad clips are refused.
    CLIPOBJ* rect = PlatEngineCreateClip(DC_RECT, &rects[1], 1, 0);
    EXPECT_EQ(CLIPOBJ_cEnumStart(rect, FALSE, CT_RECTANGLES, CD_ANY, 0), 1u);
    EXPECT_EQ(EnumerateClip(rect, 4), (std::vector<std::string>{"20,0,30,5"}));
    // A rectangle clip takes exactly one rectangle, so two are refused. The inverted one below
    // fails because its left edge, 5, is past its right edge, 4.
    EXPECT_EQ(PlatEngineCreateClip(DC_RECT, rects, 2, 0), nullptr);
    const RECTL inverted = {5, 5, 4, 9};
    EXPECT_EQ(PlatEngineCreateClip(DC_COMPLEX, &inverted, 1, 0), nullptr);
    for (CLIPOBJ* c : {pco, cut, nothing, whole, rect}) EXPECT_TRUE(PlatEngineDeleteObject(c));
    // Deleting twice is reported with FALSE, so the count of live objects isn't lowered a second
    // time.
    EXPECT_FALSE(PlatEngineDeleteObject(pco));
}

// A string of 7 glyphs given 3 at a time, or all at once through pgp; the
// glyph bits the engine keeps; a copy moved for a band.
TEST_F(EngineObjects, StringEnumeratesInBatches) {
    // One byte per row, highest bit leftmost: 0xA0 sets pixels 0 and 2 of the first row, 0x40 sets
    // pixel 1 of the second.
    const BYTE bits[] = {0xA0, 0x40};
    std::vector<PLAT_ENGINE_GLYPH> glyphs(7);
    for (ULONG i = 0; i < 7; ++i) {
        glyphs[i].hg = 100 + i;
        // The glyphs stand 12 apart from x 10, so the last is at 82. With the origin of -9, the
        // bitmaps start at y 50 - 9 = 41.
        glyphs[i].ptl = POINTL{static_cast<LONG>(10 + 12 * i), 50};
        glyphs[i].ptlOrigin = POINTL{0, -9};
        glyphs[i].sizlBitmap = SIZEL{10, 2};
    }
    // Just this glyph brings its own bits. The others leave pjBits null and get a solid box of
    // their size.
    glyphs[1].pjBits = bits;
    glyphs[1].sizlBitmap = SIZEL{3, 2};
    glyphs[6].sizlBitmap = SIZEL{0, 0};  // no bits
    STROBJ* batched = PlatEngineCreateString(glyphs.data(), 7, u"abcdefg", SO_HORIZONTAL, 12, 3);
    ASSERT_NE(batched, nullptr);
    EXPECT_EQ(batched->cGlyphs, 7u);
    EXPECT_EQ(batched->pgp, nullptr);
    EXPECT_EQ(std::u16string(batched->pwszOrg), u"abcdefg");
    // Glyph 6 has no bitmap and counts as the single pixel (82, 50), without the origin's shift.
    // That gives right 83 and bottom 51, where the bitmaps alone would end at 80 and 43.
    EXPECT_EQ(batched->rclBkGround.left, 10);
    EXPECT_EQ(batched->rclBkGround.top, 41);
    EXPECT_EQ(batched->rclBkGround.right, 83);  // glyph 6 is a point at 82
    EXPECT_EQ(batched->rclBkGround.bottom, 51);
    std::vector<std::pair<ULONG, BOOL>> seen;
    std::vector<HGLYPH> order;
    STROBJ_vEnumStart(batched);
    BOOL more = TRUE;
    while (more) {
        ULONG c = 0;
        GLYPHPOS* pgp = nullptr;
        more = STROBJ_bEnum(batched, &c, &pgp);
        // Count and return value are kept as a pair, to show that FALSE arrives with the last
        // glyph and not after it.
        seen.emplace_back(c, more);
        for (ULONG i = 0; i < c; ++i) {
            order.push_back(pgp[i].hg);
            if (pgp[i].hg == 101) {
                const GLYPHBITS* gb = pgp[i].pgdf->pgb;
                EXPECT_EQ(gb->sizlBitmap.cx, 3);
                EXPECT_EQ(gb->ptlOrigin.y, -9);
                EXPECT_EQ(gb->aj[0], 0xA0);
                EXPECT_EQ(gb->aj[1], 0x40);
            }
            if (pgp[i].hg == 100) {
                // Ten pixels need two bytes: 0xFF for the first eight, and 0xC0 for the other two
                // with the unused bits left clear.
                EXPECT_EQ(pgp[i].pgdf->pgb->aj[0], 0xFF);  // solid box 10 wide
                EXPECT_EQ(pgp[i].pgdf->pgb->aj[1], 0xC0);
            }
        }
    }
    EXPECT_EQ(seen, (std::vector<std::pair<ULONG, BOOL>>{{3, TRUE}, {3, TRUE}, {1, FALSE}}));
    EXPECT_EQ(order, (std::vector<HGLYPH>{100, 101, 102, 103, 104, 105, 106}));
    // A batch size of 0 sets pgp, so a driver can read the glyphs directly. Enumerating still
    // works and hands over all seven at once, with FALSE because nothing follows.
    STROBJ* whole = PlatEngineCreateString(glyphs.data(), 7, nullptr, 0, 0, 0);
    ASSERT_NE(whole->pgp, nullptr);
    // A glyph without bits has a null pgdf, so code that walks the array must test it before
    // following it.
    EXPECT_EQ(whole->pgp[6].pgdf, nullptr);
    ULONG c = 0;
    GLYPHPOS* pgp = nullptr;
    EXPECT_FALSE(STROBJ_bEnum(whole, &c, &pgp));
    EXPECT_EQ(c, 7u);
    // Glyph 1 moves from (22, 50) to (12, 10) and the background's top from 41 to 1. The copy's
    // glyph bits are the same.
    STROBJ* moved = PlatEngineCloneString(batched, -10, -40);
    STROBJ_vEnumStart(moved);
    STROBJ_bEnum(moved, &c, &pgp);
    EXPECT_EQ(pgp[1].ptl.x, 12);
    EXPECT_EQ(pgp[1].ptl.y, 10);
    EXPECT_EQ(pgp[1].pgdf->pgb->aj[0], 0xA0);
    EXPECT_EQ(moved->rclBkGround.top, 1);
    STROBJ stranger{};
    // DDI_ERROR turns into a non-zero BOOL, so a loop that merely tests for true would run on; a
    // caller must compare with it.
    EXPECT_EQ(STROBJ_bEnum(&stranger, &c, &pgp), static_cast<BOOL>(DDI_ERROR));
    for (STROBJ* s : {batched, whole, moved}) PlatEngineDeleteObject(s);
}

TEST_F(EngineObjects, TransformsAndTranslations) {
    // The kind follows from the matrix alone: a shift by itself is GX_OFFSET, equal scaling with a
    // shift is GX_SCALE, and the 0.5 off the diagonal makes it GX_GENERAL.
    struct Case {
        XFORML m;
        ULONG want;
    } cases[] = {
        {{1, 0, 0, 1, 0, 0}, GX_IDENTITY},
        {{1, 0, 0, 1, 5, 0}, GX_OFFSET},
        {{2, 0, 0, 2, 5, 0}, GX_SCALE},
        {{1, 0.5f, 0, 1, 0, 0}, GX_GENERAL},
    };
    for (const Case& c : cases) {
        XFORMOBJ* pxo = PlatEngineCreateXform(&c.m);
        XFORML got{};
        EXPECT_EQ(XFORMOBJ_iGetXform(pxo, &got), c.want);
        EXPECT_EQ(got.eM11, c.m.eM11);
        EXPECT_EQ(got.eDx, c.m.eDx);
        PlatEngineDeleteObject(pxo);
    }
    XFORMOBJ stranger{};
    EXPECT_EQ(XFORMOBJ_iGetXform(&stranger, nullptr), DDI_ERROR);
    const ULONG table[3] = {0x112233, 0x445566, 0x778899};
    XLATEOBJ* pxlo = PlatEngineCreateXlate(XO_HOST_ICM, PAL_INDEXED, PAL_BGR, 3, table);
    // Passing a table adds XO_TABLE to the flags the caller asked for.
    EXPECT_EQ(pxlo->flXlate, static_cast<FLONG>(XO_HOST_ICM | XO_TABLE));
    EXPECT_EQ(pxlo->cEntries, 3u);
    EXPECT_EQ(XLATEOBJ_iXlate(pxlo, 1), 0x445566u);
    // Index 3 is one past the table's three entries and gives 0. Without a table, or without an
    // object at all, the colour comes back unchanged.
    EXPECT_EQ(XLATEOBJ_iXlate(pxlo, 3), 0u);
    EXPECT_EQ(XLATEOBJ_iXlate(nullptr, 3), 3u);
    XLATEOBJ* none = PlatEngineCreateXlate(XO_TRIVIAL, PAL_BGR, PAL_BGR, 0, nullptr);
    EXPECT_EQ(none->pulXlate, nullptr);
    EXPECT_EQ(XLATEOBJ_iXlate(none, 7), 7u);
    PlatEngineDeleteObject(pxlo);
    PlatEngineDeleteObject(none);
}

// What the driver's DrvRealizeBrush was given, and how it answers.
struct RealizeCapture {
    // Counts refused and failed calls too, so the test can tell a fresh attempt from a cached
    // result.
    int calls = 0;
    // These pointers are kept, not what they point to. The test reads the pattern surface after
    // the callback has returned, so that surface must outlive the call.
    BRUSHOBJ* pbo = nullptr;
    SURFOBJ* target = nullptr;
    SURFOBJ* pattern = nullptr;
    SURFOBJ* mask = nullptr;
    std::vector<ULONG> xlate;
    ULONG hatch = 0;
    std::vector<BYTE> firstRow;  // bytes of the pattern's top row
    // Set by the test to make the driver refuse. The whole record is a global because the callback
    // has no parameter through which the test could pass one.
    BOOL answer = TRUE;
} g_realize;

BOOL FakeRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask, XLATEOBJ* pxlo,
                      ULONG iHatch) {
    // Records its arguments, then allocates 16 bytes on the brush and fills them with 0x5A, a mark
    // the test looks for in the pointer the engine returns.
    ++g_realize.calls;
    g_realize.pbo = pbo;
    g_realize.target = psoTarget;
    g_realize.pattern = psoPattern;
    g_realize.mask = psoMask;
    g_realize.hatch = iHatch;
    // Copied entry by entry, so the check doesn't depend on the translation still being alive. A
    // null pxlo gives two null pointers and thus an empty list.
    g_realize.xlate.assign(pxlo != nullptr ? pxlo->pulXlate : nullptr,
                           pxlo != nullptr ? pxlo->pulXlate + pxlo->cEntries : nullptr);
    const BYTE* top = static_cast<const BYTE*>(psoPattern->pvScan0);
    // pvScan0 is the top row in either direction. A bottom-up surface has a negative lDelta, so
    // the row's length is its absolute value.
    g_realize.firstRow.assign(top, top + (psoPattern->lDelta < 0 ? -psoPattern->lDelta : psoPattern->lDelta));
    auto* mine = static_cast<BYTE*>(BRUSHOBJ_pvAllocRbrush(pbo, 16));
    // Null is what the injected allocation failure produces. When answer is FALSE the memory has
    // already been allocated, yet the test expects pvRbrush to stay null.
    if (mine == nullptr) return FALSE;
    std::memset(mine, 0x5A, 16);
    return g_realize.answer;
}

// Pattern and hatch brushes are realised by the driver of the target's
// device, once; a refusal or a failed allocation gives null and is tried
// again; solid brushes have no realisation.
TEST_F(EngineObjects, BrushesAreRealisedByTheDriver) {
    g_realize = RealizeCapture{};
    HDEV dev = PlatEngineCreateDevice();
    HBITMAP_ENG bitmap = EngCreateBitmap({64, 64}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
    // The engine finds the driver through the target's device, so the surface is tied to dev
    // before a brush is made for it.
    EngAssociateSurface(reinterpret_cast<HSURF>(bitmap), dev, 0);
    SURFOBJ* target = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
    BRUSHOBJ* hatch = PlatEngineCreateHatchBrush(HS_CROSS, 0x0000FF, 0xFFFFFF, BR_HOST_ICM, target);
    ASSERT_NE(hatch, nullptr);
    EXPECT_EQ(hatch->iSolidColor, 0xFFFFFFFFu);
    EXPECT_EQ(hatch->flColorType, static_cast<FLONG>(BR_HOST_ICM));
    // The device has no driver table yet, so nothing is called: the counter below reads 1, not 2,
    // after the next attempt. That failure doesn't stick to the brush.
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(hatch), nullptr);  // no driver known yet
    // The callback's signature differs from PFN, so it is cast by way of a plain function pointer.
    DRVFN rows[] = {{INDEX_DrvRealizeBrush, reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(FakeRealizeBrush))}};
    DRVENABLEDATA ded = {DDI_DRIVER_VERSION_NT5, 1, rows};
    ASSERT_TRUE(PlatEngineSetDeviceDdi(dev, &ded));
    auto* realized = static_cast<BYTE*>(BRUSHOBJ_pvGetRbrush(hatch));
    ASSERT_NE(realized, nullptr);
    EXPECT_EQ(realized[15], 0x5A);
    EXPECT_EQ(hatch->pvRbrush, realized);
    EXPECT_EQ(g_realize.calls, 1);
    EXPECT_EQ(g_realize.pbo, hatch);
    EXPECT_EQ(g_realize.target, target);
    EXPECT_EQ(g_realize.mask, nullptr);
    EXPECT_EQ(g_realize.hatch, static_cast<ULONG>(HS_CROSS));
    EXPECT_EQ(g_realize.pattern->iBitmapFormat, static_cast<ULONG>(BMF_1BPP));
    EXPECT_EQ(g_realize.pattern->sizlBitmap.cx, 8);
    // 0x08 is pixel 4 of the top row, the upright bar of the cross. Clear bits take the background
    // colour and set bits the hatch colour, hence the order of the two entries below.
    EXPECT_EQ(g_realize.firstRow[0], 0x08);
    EXPECT_EQ(g_realize.xlate, (std::vector<ULONG>{0xFFFFFF, 0x0000FF}));
    // The same pointer comes back and the counter stays at 1: the second request is answered from
    // pvRbrush.
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(hatch), realized);
    EXPECT_EQ(g_realize.calls, 1);
    // A bottom-up 8-bit 3 x 3 pattern with its palette.
    HBITMAP_ENG pat = EngCreateBitmap({3, 3}, 0, BMF_8BPP, 0, nullptr);
    SURFOBJ* patSo = EngLockSurface(reinterpret_cast<HSURF>(pat));
    static_cast<BYTE*>(patSo->pvScan0)[0] = 7;  // top row, first pixel
    const ULONG palette[2] = {0x010101, 0x020202};
    XLATEOBJ* pxlo = PlatEngineCreateXlate(0, PAL_INDEXED, PAL_BGR, 2, palette);
    // The translation, and then the source surface, are deleted before the first realisation. The
    // driver can see the right palette and pixels later only if the brush copied both.
    BRUSHOBJ* pattern = PlatEngineCreatePatternBrush(patSo, pxlo, 0, target);
    PlatEngineDeleteObject(pxlo);
    EngUnlockSurface(patSo);
    EngDeleteSurface(reinterpret_cast<HSURF>(pat));  // the brush has its own copy
    g_realize.answer = FALSE;
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(pattern), nullptr);
    EXPECT_EQ(pattern->pvRbrush, nullptr);
    g_realize.answer = TRUE;
    ASSERT_NE(BRUSHOBJ_pvGetRbrush(pattern), nullptr);
    EXPECT_EQ(g_realize.calls, 3);
    // HS_DDI_MAX, one past the real hatch numbers, tells the driver that this is a pattern. The
    // copy also keeps its bottom-up direction, with the 7 still first in the top row.
    EXPECT_EQ(g_realize.hatch, static_cast<ULONG>(HS_DDI_MAX));
    EXPECT_LT(g_realize.pattern->lDelta, 0);
    EXPECT_EQ(g_realize.firstRow[0], 7);
    EXPECT_EQ(g_realize.xlate, (std::vector<ULONG>{0x010101, 0x020202}));
    // The driver's allocation fails: no realisation, tried again next time.
    BRUSHOBJ* again = PlatEngineCreateHatchBrush(HS_HORIZONTAL, 0, 0xFFFFFF, 0, target);
    // The fault fires once. The first request reaches the driver and fails in its allocation, the
    // second succeeds.
    PlatInjectFault(PLAT_FAULT_ENGINE_ALLOC, 1, ERROR_NOT_ENOUGH_MEMORY, FALSE);
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(again), nullptr);
    EXPECT_NE(BRUSHOBJ_pvGetRbrush(again), nullptr);
    BRUSHOBJ* solid = PlatEngineCreateSolidBrush(0x00FF00, 0, target);
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(solid), nullptr);
    EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(solid), 0x00FF00u);
    // One call for hatch, two for pattern and two for again; the solid brush adds none. The log
    // agrees, and the refused pattern is its second record.
    EXPECT_EQ(g_realize.calls, 5);
    // The first call passes no buffer and returns the number of records, the second fills a vector
    // of that size.
    std::vector<PLAT_ENGINE_CALL> calls(PlatEngineGetCalls(nullptr, 0));
    PlatEngineGetCalls(calls.data(), static_cast<ULONG>(calls.size()));
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].iKind, static_cast<ULONG>(PLAT_ENGINE_CALL_DRV_REALIZEBRUSH));
    EXPECT_EQ(calls[0].iMode, static_cast<ULONG>(HS_CROSS));
    EXPECT_FALSE(calls[1].bResult);
    for (BRUSHOBJ* b : {hatch, pattern, again, solid}) PlatEngineDeleteObject(b);
    EngUnlockSurface(target);
    EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
    PlatEngineDeleteDevice(dev);
}

// The path fallbacks are logged with what they were asked (their pixels:
// test_engine_path_drawing.cpp); EngTextOut fills the opaque rectangle and
// draws the glyphs' bits.
TEST_F(EngineObjects, FallbacksRecordAndTextDraws) {
    HBITMAP_ENG bitmap = EngCreateBitmap({32, 16}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
    PATHOBJ* ppo = EngCreatePath();
    // Plain sixteenths here, not pixels: 100 is 6.25 and 40 is 2.5, so the logged rectangle has
    // something to round.
    POINTFIX pts[] = {{100, 40}, {100, 100}};
    PATHOBJ_bMoveTo(ppo, POINTFIX{8, 40});
    PATHOBJ_bPolyLineTo(ppo, pts, 2);
    BRUSHOBJ* blue = PlatEngineCreateSolidBrush(0x0000FF, 0, so);
    RECTL clipRect = {0, 0, 8, 8};
    CLIPOBJ* pco = PlatEngineCreateClip(DC_RECT, &clipRect, 1, 1);
    EXPECT_TRUE(EngFillPath(so, ppo, pco, blue, nullptr, 0x0D0D, FP_WINDINGMODE));
    LINEATTRS cosmetic{};
    EXPECT_TRUE(EngStrokePath(so, ppo, nullptr, nullptr, blue, nullptr, &cosmetic, 0x0D0D));
    // A refused call is logged too. It becomes the third record, the one with bResult FALSE.
    EXPECT_FALSE(EngFillPath(so, nullptr, nullptr, blue, nullptr, 0x0D0D, 0));
    // Text: an opaque band in white, glyph 1 a 3 x 2 bitmap, glyph 2 a box.
    const BYTE bits[] = {0xA0, 0x40};
    PLAT_ENGINE_GLYPH glyphs[2] = {};
    // A bitmap's corner is position plus origin: (4, 8) for the first glyph and (11, 7) for the
    // second, whose box covers x 11 to 12 and y 7 to 9.
    glyphs[0].ptl = POINTL{4, 10};
    glyphs[0].ptlOrigin = POINTL{0, -2};
    glyphs[0].sizlBitmap = SIZEL{3, 2};
    glyphs[0].pjBits = bits;
    glyphs[1].ptl = POINTL{10, 10};
    glyphs[1].ptlOrigin = POINTL{1, -3};
    glyphs[1].sizlBitmap = SIZEL{2, 3};
    STROBJ* str = PlatEngineCreateString(glyphs, 2, u"ab", 0, 0, 1);
    BRUSHOBJ* white = PlatEngineCreateSolidBrush(0xFFFFFF, 0, so);
    RECTL opaque = {0, 6, 16, 12};
    RECTL all = {0, 0, 32, 16};
    // Grey differs from both brushes, so a pixel the text call leaves alone can be told from one
    // it painted white.
    EngEraseSurface(so, &all, 0x808080);
    EXPECT_TRUE(EngTextOut(so, str, nullptr, nullptr, nullptr, &opaque, blue, white, nullptr, 0x0D0D));
    auto px = [so](LONG x, LONG y) {
        // A pixel is three bytes, lowest first, so the value reads the same as the brush colour it
        // was painted with.
        const BYTE* p = static_cast<const BYTE*>(so->pvScan0) + y * so->lDelta + 3 * x;
        return static_cast<ULONG>(p[0] | p[1] << 8 | p[2] << 16);
    };
    EXPECT_EQ(px(0, 5), 0x808080u);
    EXPECT_EQ(px(0, 6), 0xFFFFFFu);
    EXPECT_EQ(px(4, 8), 0x0000FFu);  // 0xA0: pixels 0 and 2 of the first row
    EXPECT_EQ(px(5, 8), 0xFFFFFFu);
    EXPECT_EQ(px(6, 8), 0x0000FFu);
    EXPECT_EQ(px(5, 9), 0x0000FFu);  // 0x40: pixel 1 of the second row
    for (LONG y = 7; y < 10; ++y)
        for (LONG x = 11; x < 13; ++x) EXPECT_EQ(px(x, y), 0x0000FFu) << x << "," << y;
    EXPECT_EQ(px(13, 9), 0xFFFFFFu);
    std::vector<PLAT_ENGINE_CALL> calls(PlatEngineGetCalls(nullptr, 0));
    PlatEngineGetCalls(calls.data(), static_cast<ULONG>(calls.size()));
    // Two fills, a stroke and the text. Erasing the surface leaves no record.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].iKind, static_cast<ULONG>(PLAT_ENGINE_CALL_FILLPATH));
    EXPECT_TRUE(calls[0].bResult);
    EXPECT_EQ(calls[0].rcl.left, 0);   // 8 / 16 rounds down
    EXPECT_EQ(calls[0].rcl.right, 7);  // 100 / 16 rounds up
    EXPECT_EQ(calls[0].rcl.bottom, 7);
    EXPECT_EQ(calls[0].cItems, 2u);
    EXPECT_EQ(calls[0].ulRop, 0x0D0Du);
    EXPECT_EQ(calls[0].iMode, static_cast<ULONG>(FP_WINDINGMODE));
    EXPECT_EQ(calls[0].iSolidColor, 0x0000FFu);
    EXPECT_EQ(calls[0].iDComplexity, DC_RECT);
    EXPECT_EQ(calls[1].iKind, static_cast<ULONG>(PLAT_ENGINE_CALL_STROKEPATH));
    EXPECT_FALSE(calls[2].bResult);
    EXPECT_EQ(calls[3].iKind, static_cast<ULONG>(PLAT_ENGINE_CALL_TEXTOUT));
    EXPECT_EQ(calls[3].cItems, 2u);
    // The logged rectangle begins at the second glyph's top, 10 - 3 = 7, not at the opaque
    // rectangle's 6.
    EXPECT_EQ(calls[3].rcl.top, 7);
    // The casts give the list one common type, as the objects are of different kinds.
    for (void* o : {static_cast<void*>(blue), static_cast<void*>(white), static_cast<void*>(pco),
                    static_cast<void*>(str)})
        PlatEngineDeleteObject(o);
    EngDeletePath(ppo);
    EngUnlockSurface(so);
    EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
}

}  // namespace
