// The graphics-engine stand-in's fonts: the font list, font objects with
// their metrics and transforms, glyph bits and outlines that follow the
// transform, per-glyph overrides and failures, strings laid out in a font
// and the engine's text drawing with a font's glyphs.
//
// The expected glyph boxes are worked out by hand from the drawing rules in
// plat_engine_test.h, for "Courier New" (2,048 units per em, ascender
// 1,705, advance 1,229) at 48 pixels (3/128 pixel per unit) and "Arial"
// (advance 904 x (3 + code % 4) / 4) at 32 pixels (1/64 pixel per unit).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "plat_engine_test.h"
#include "plat_fixture.h"
#include "plat_test.h"
#include "windows.h"
#include "winnls.h"

namespace {

class EngineFonts : public PlatTest {
protected:
    void SetUp() override {
        PlatTest::SetUp();
        objects_ = PlatEngineCountDrawingObjects();
    }
    void TearDown() override {
        EXPECT_EQ(PlatEngineCountDrawingObjects(), objects_);
        PlatTest::TearDown();
    }
    ULONG objects_ = 0;
};

FONTOBJ* Font(const WCHAR* face, LONG em, FWORD upem, LONG angle = 0, BOOL mirror = FALSE, ULONG uniq = 0) {
    XFORML x;
    PlatEngineFontXform(em, upem, angle, mirror, &x);
    return PlatEngineCreateFont(face, &x, 0, uniq);
}

std::u16string Name(const IFIMETRICS* ifi, PTRDIFF offset) {
    return std::u16string(reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(ifi) + offset));
}

const GLYPHBITS* Bits(FONTOBJ* pfo, HGLYPH hg) {
    PVOID pv = nullptr;
    if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, &pv) != 1) return nullptr;
    return static_cast<GLYPHDATA*>(pv)->gdf.pgb;
}

bool Ink(const GLYPHBITS* gb, LONG x, LONG y) {
    const LONG row = (gb->sizlBitmap.cx + 7) / 8;
    return (gb->aj[y * row + x / 8] >> (7 - (x & 7))) & 1;
}

// Every built-in face realises, with its names in the metrics block; the
// metrics the text code reads come from the face; the transform and the
// font's identity are as given.
TEST_F(EngineFonts, BuiltInFacesAndMetrics) {
    const struct {
        const WCHAR* name;
        USHORT fsType;
        BYTE charSet;
    } faces[] = {
        {u"Arial", 0, ANSI_CHARSET},
        {u"Courier New", 0, ANSI_CHARSET},
        {u"Print Only Sans", FM_READONLY_EMBED, ANSI_CHARSET},
        {u"Editable Serif", FM_EDITABLE_EMBED, ANSI_CHARSET},
        {u"明朝", 0, SHIFTJIS_CHARSET},
        {u"@明朝", 0, SHIFTJIS_CHARSET},
        {u"ｺﾞｼｯｸ", 0, SHIFTJIS_CHARSET},
        {u"@ｺﾞｼｯｸ", 0, SHIFTJIS_CHARSET},
        {u"EUDC", 0, SHIFTJIS_CHARSET},
        {u"外字", 0, SHIFTJIS_CHARSET},
        {u"ＤＦＧサンプル", 0, SHIFTJIS_CHARSET},
    };
    std::vector<ULONG> uniqs;
    for (size_t i = 0; i < std::size(faces); ++i) {
        SCOPED_TRACE(i);
        FONTOBJ* pfo = Font(faces[i].name, 40, 256);
        ASSERT_NE(pfo, nullptr);
        const IFIMETRICS* ifi = FONTOBJ_pifi(pfo);
        ASSERT_NE(ifi, nullptr);
        EXPECT_EQ(Name(ifi, ifi->dpwszFamilyName), faces[i].name);
        EXPECT_EQ(Name(ifi, ifi->dpwszFaceName), faces[i].name);
        EXPECT_EQ(ifi->fsType, faces[i].fsType);
        EXPECT_EQ(ifi->jWinCharSet, faces[i].charSet);
        EXPECT_GT(ifi->fwdUnitsPerEm, 0);
        EXPECT_GE(ifi->cjThis, sizeof(IFIMETRICS) + 2 * (std::char_traits<char16_t>::length(faces[i].name) + 1));
        EXPECT_NE(pfo->iUniq, 0u);
        uniqs.push_back(pfo->iUniq);
        EXPECT_EQ(pfo->iFace, i + 1);
        EXPECT_TRUE(PlatEngineDeleteObject(pfo));
    }
    std::sort(uniqs.begin(), uniqs.end());
    EXPECT_EQ(std::unique(uniqs.begin(), uniqs.end()), uniqs.end());

    XFORML x = {0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f};
    FONTOBJ* pfo = PlatEngineCreateFont(u"courier new", &x, FO_SIM_BOLD | FO_SIM_ITALIC, 0x1A2B);
    ASSERT_NE(pfo, nullptr);
    EXPECT_EQ(pfo->iUniq, 0x1A2Bu);
    EXPECT_EQ(pfo->flFontType, static_cast<FLONG>(FO_TYPE_TRUETYPE | FO_SIM_BOLD | FO_SIM_ITALIC));
    const IFIMETRICS* ifi = FONTOBJ_pifi(pfo);
    EXPECT_EQ(ifi->fwdUnitsPerEm, 2048);
    EXPECT_EQ(ifi->fwdWinAscender, 1705);
    EXPECT_EQ(ifi->fwdWinDescender, 615);
    EXPECT_EQ(ifi->jWinPitchAndFamily, FIXED_PITCH | FF_MODERN);
    EXPECT_EQ(ifi->usWinWeight, FW_NORMAL);
    EXPECT_EQ(ifi->wcDefaultChar, 0x1F);
    XFORML got{};
    EXPECT_EQ(XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(pfo), &got), static_cast<ULONG>(GX_SCALE));
    EXPECT_EQ(got.eM22, 0.5f);
    EXPECT_TRUE(PlatEngineSetFontXform(pfo, nullptr));
    EXPECT_EQ(FONTOBJ_pxoGetXform(pfo), nullptr);
    EXPECT_TRUE(PlatEngineDeleteObject(pfo));

    // Faces not in the list, bad transforms and simulations, foreign objects.
    SetLastError(0);
    EXPECT_EQ(PlatEngineCreateFont(u"Nothing", &x, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    XFORML bad[] = {{0, 0, 0, 0, 0, 0}, {65.0f, 0, 0, 1, 0, 0}, {NAN, 0, 0, 1, 0, 0}};
    for (XFORML& b : bad) EXPECT_EQ(PlatEngineCreateFont(u"Arial", &b, 0, 0), nullptr);
    EXPECT_EQ(PlatEngineCreateFont(u"Arial", &x, FO_TYPE_DEVICE, 0), nullptr);
    FONTOBJ stranger{};
    EXPECT_EQ(FONTOBJ_pifi(&stranger), nullptr);
    EXPECT_EQ(FONTOBJ_pxoGetXform(&stranger), nullptr);
    PlatInjectFault(PLAT_FAULT_ENGINE_ALLOC, 1, ERROR_NOT_ENOUGH_MEMORY, FALSE);
    EXPECT_EQ(PlatEngineCreateFont(u"Arial", &x, 0, 0), nullptr);
}

// The list takes faces of the tests' own (long double-byte names too),
// replaces and removes them; a reset or a new machine root brings back the
// built-in list. Fonts already made keep their face.
TEST_F(EngineFonts, FontListIsConfigurable) {
    const std::u16string longName(200, u'明');
    PLAT_ENGINE_FACE face{};
    face.pwszFaceName = longName.c_str();
    face.pwszFamilyName = u"外字ファミリー";
    face.flFontType = FO_TYPE_TRUETYPE;
    face.jWinCharSet = SHIFTJIS_CHARSET;
    face.jWinPitchAndFamily = FIXED_PITCH;
    face.usWinWeight = FW_BOLD;
    face.fwdUnitsPerEm = 1000;
    face.fwdWinAscender = 800;
    face.fwdWinDescender = 200;
    face.fwdAveCharWidth = 500;
    ASSERT_TRUE(PlatEngineAddFace(&face));
    face.fwdUnitsPerEm = 2000;
    ASSERT_TRUE(PlatEngineAddFace(&face));  // replaces
    FONTOBJ* pfo = Font(longName.c_str(), 40, 2000);
    ASSERT_NE(pfo, nullptr);
    const IFIMETRICS* ifi = FONTOBJ_pifi(pfo);
    EXPECT_EQ(Name(ifi, ifi->dpwszFaceName), longName);
    EXPECT_EQ(Name(ifi, ifi->dpwszFamilyName), u"外字ファミリー");
    EXPECT_EQ(ifi->fwdUnitsPerEm, 2000);
    EXPECT_EQ(ifi->usWinWeight, FW_BOLD);

    const std::u16string tooLong(256, u'a');
    PLAT_ENGINE_FACE broken[4] = {face, face, face, face};
    broken[0].pwszFaceName = tooLong.c_str();
    broken[1].pwszFaceName = u"";
    broken[2].fwdUnitsPerEm = 0;
    broken[3].fwdWinDescender = -1;
    for (PLAT_ENGINE_FACE& b : broken) EXPECT_FALSE(PlatEngineAddFace(&b));

    EXPECT_TRUE(PlatEngineRemoveFace(longName.c_str()));
    EXPECT_FALSE(PlatEngineRemoveFace(longName.c_str()));
    EXPECT_EQ(Font(longName.c_str(), 40, 2000), nullptr);
    EXPECT_EQ(Name(FONTOBJ_pifi(pfo), ifi->dpwszFaceName), longName);
    EXPECT_TRUE(PlatEngineDeleteObject(pfo));

    EXPECT_TRUE(PlatEngineRemoveFace(u"ARIAL"));
    EXPECT_EQ(Font(u"Arial", 40, 2048), nullptr);
    PlatEngineResetFaces();
    pfo = Font(u"Arial", 40, 2048);
    EXPECT_NE(pfo, nullptr);
    PlatEngineDeleteObject(pfo);
    ASSERT_TRUE(PlatEngineAddFace(&face));
    EXPECT_TRUE(PlatEngineRemoveFace(u"EUDC"));
    ASSERT_TRUE(PlatSetRoot(root_.c_str()));
    EXPECT_EQ(Font(longName.c_str(), 40, 2000), nullptr);
    pfo = Font(u"EUDC", 40, 256);
    EXPECT_NE(pfo, nullptr);
    PlatEngineDeleteObject(pfo);
}

// A glyph's bitmap follows the transform: upright, rotated by 90 degrees
// and mirrored, the box and the stem (the first column of cells) land where
// the drawing rules put them; a space is blank in the same box.
TEST_F(EngineFonts, GlyphBitsFollowTheTransform) {
    struct Case {
        LONG angle;
        BOOL mirror;
        RECTL box;       // origin and far corner from the glyph origin
        bool stemIsRow;  // the stem runs along a row (rotated) or a column
        LONG stem, outside;
    } cases[] = {
        {0, FALSE, {3, -30, 26, 0}, false, 1, 0},
        {90, FALSE, {-30, -26, 0, -3}, true, 21, 22},
        {0, TRUE, {-26, -30, -3, 0}, false, 21, 22},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        FONTOBJ* pfo = Font(u"Courier New", 48, 2048, c.angle, c.mirror);
        ASSERT_NE(pfo, nullptr);
        const GLYPHBITS* gb = Bits(pfo, u'H');
        ASSERT_NE(gb, nullptr);
        EXPECT_EQ(gb->ptlOrigin.x, c.box.left);
        EXPECT_EQ(gb->ptlOrigin.y, c.box.top);
        ASSERT_EQ(gb->sizlBitmap.cx, c.box.right - c.box.left);
        ASSERT_EQ(gb->sizlBitmap.cy, c.box.bottom - c.box.top);
        const LONG along = c.stemIsRow ? gb->sizlBitmap.cx : gb->sizlBitmap.cy;
        for (LONG k = 0; k < along; ++k) {
            EXPECT_TRUE(c.stemIsRow ? Ink(gb, k, c.stem) : Ink(gb, c.stem, k)) << k;
            EXPECT_FALSE(c.stemIsRow ? Ink(gb, k, c.outside) : Ink(gb, c.outside, k)) << k;
        }
        // A space: the same box, no ink.
        const GLYPHBITS* space = Bits(pfo, u' ');
        ASSERT_NE(space, nullptr);
        EXPECT_EQ(space->sizlBitmap.cx, c.box.right - c.box.left);
        for (LONG y = 0; y < space->sizlBitmap.cy; ++y)
            for (LONG x = 0; x < space->sizlBitmap.cx; ++x) EXPECT_FALSE(Ink(space, x, y));
        PlatEngineDeleteObject(pfo);
    }
    // The glyph data beside the bits: advance 1,229 units = 28.8 pixels.
    FONTOBJ* pfo = Font(u"Courier New", 48, 2048);
    HGLYPH hg = u'H';
    PVOID pv = nullptr;
    ASSERT_EQ(FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, &pv), 1u);
    const GLYPHDATA* gd = static_cast<GLYPHDATA*>(pv);
    EXPECT_EQ(gd->hg, hg);
    EXPECT_EQ(gd->fxD, 461);
    EXPECT_EQ(gd->rclInk.left, 3);
    EXPECT_EQ(gd->rclInk.bottom, 0);
    EXPECT_EQ(gd->ptqD.x.QuadPart, 1229LL * 1536 * 65536);
    EXPECT_EQ(gd->ptqD.y.QuadPart, 0);
    // Full-width glyphs take the em: a 256-unit face at 40 pixels.
    FONTOBJ* mincho = Font(u"明朝", 40, 256);
    const GLYPHBITS* wide = Bits(mincho, 0x6F22);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->ptlOrigin.x, 5);   // 256 / 8 = 32 units
    EXPECT_EQ(wide->sizlBitmap.cx, 30);  // 32..224 units: 5.0..35.0 pixels
    EXPECT_EQ(Bits(mincho, 0xFF76)->sizlBitmap.cx, 16);  // half-width: 16..112 units: 2.5..17.5 pixels
    PlatEngineDeleteObject(mincho);
    PlatEngineDeleteObject(pfo);
}

// An oblique glyph (30 degrees) leaves the shortcuts of upright and
// quarter-turned ones: every pixel is judged by its centre against the
// cells. The picture was worked out from the drawing rules with exact
// integers, apart from the engine ('#' ink).
TEST_F(EngineFonts, ObliqueGlyphIsDrawnCellByCell) {
    const char* const picture[] = {
        "..................................",
        ".................##...............",
        "...............#####..............",
        "..............#######.............",
        "............########..............",
        "............#######...............",
        "............#####.................",
        ".......#.....##...................",
        ".....####....#....................",
        "...######...##....................",
        ".##############...................",
        "########..#####...................",
        ".######....####...................",
        ".#####.....##.....................",
        "..#####...........................",
        "...#####..###.....................",
        "...##########.....................",
        "....##########....................",
        "....#########.....................",
        ".....#######......................",
        ".....#####........................",
        "......#####..............#........",
        ".......#####...##......####.......",
        ".......#####.####.....#####.......",
        "........##########..########......",
        "........###################.......",
        ".........################.........",
        ".........##############...........",
        "..........############............",
        "...........#########..............",
        "...........#######................",
        "............#####.................",
        "............#####.................",
        ".............#####................",
        "..............#####...............",
        "..............####................",
        "...............#..................",
        "..................................",
    };
    FONTOBJ* pfo = Font(u"Courier New", 48, 2048, 30);
    ASSERT_NE(pfo, nullptr);
    const GLYPHBITS* gb = Bits(pfo, u'H');
    ASSERT_NE(gb, nullptr);
    EXPECT_EQ(gb->ptlOrigin.x, -12);
    EXPECT_EQ(gb->ptlOrigin.y, -39);
    ASSERT_EQ(gb->sizlBitmap.cx, 34);
    ASSERT_EQ(gb->sizlBitmap.cy, static_cast<LONG>(std::size(picture)));
    for (LONG y = 0; y < gb->sizlBitmap.cy; ++y) {
        std::string drawn;
        for (LONG x = 0; x < gb->sizlBitmap.cx; ++x) drawn += Ink(gb, x, y) ? '#' : '.';
        EXPECT_EQ(drawn, picture[y]) << "row " << y;
    }
    PlatEngineDeleteObject(pfo);
}

// Outlines: the box and an ellipse of Beziers in 28.4 from the glyph
// origin, in runs of the font's batch size; a space has none. What
// FONTOBJ_cGetGlyphs hands out is freed by the next call.
TEST_F(EngineFonts, GlyphOutlines) {
    FONTOBJ* pfo = Font(u"Courier New", 48, 2048);
    const ULONG base = PlatEngineCountDrawingObjects();
    HGLYPH hg = u'H';
    PVOID pv = nullptr;
    ASSERT_EQ(FONTOBJ_cGetGlyphs(pfo, FO_PATHOBJ, 1, &hg, &pv), 1u);
    PATHOBJ* ppo = static_cast<GLYPHDATA*>(pv)->gdf.ppo;
    ASSERT_NE(ppo, nullptr);
    EXPECT_EQ(ppo->cCurves, 7u);  // 3 lines (closing adds none) and 4 Beziers
    EXPECT_TRUE(ppo->fl & PO_BEZIERS);
    RECTFX b{};
    PATHOBJ_vGetBounds(ppo, &b);
    EXPECT_EQ(b.xLeft, 57);     // 153 units x 3/128 = 3.586 pixels
    EXPECT_EQ(b.yTop, -479);    // -1,278 units
    EXPECT_EQ(b.xRight, 404);   // 1,076 units
    EXPECT_EQ(b.yBottom, 0);
    auto runs = [](PATHOBJ* p) {
        std::vector<ULONG> counts;
        PATHOBJ_vEnumStart(p);
        PATHDATA pd{};
        BOOL more = TRUE;
        while (more) {
            more = PATHOBJ_bEnum(p, &pd);
            counts.push_back(pd.count | (pd.flags & PD_BEZIERS ? 0x100 : 0) | (pd.flags & PD_CLOSEFIGURE ? 0x1000 : 0));
        }
        return counts;
    };
    EXPECT_EQ(runs(ppo), (std::vector<ULONG>{0x1004, 0x110D}));
    EXPECT_EQ(PlatEngineCountDrawingObjects(), base + 1);

    ASSERT_TRUE(PlatEngineSetFontPathBatch(pfo, 4));
    ASSERT_EQ(FONTOBJ_cGetGlyphs(pfo, FO_PATHOBJ, 1, &hg, &pv), 1u);
    PATHOBJ* batched = static_cast<GLYPHDATA*>(pv)->gdf.ppo;
    EXPECT_EQ(PlatEngineCountDrawingObjects(), base + 1);  // the first outline is gone
    for (ULONG r : runs(batched)) EXPECT_LE(r & 0xFF, 4u);
    EXPECT_GT(runs(batched).size(), 2u);

    HGLYPH space = u' ';
    ASSERT_EQ(FONTOBJ_cGetGlyphs(pfo, FO_PATHOBJ, 1, &space, &pv), 1u);
    PATHOBJ* none = static_cast<GLYPHDATA*>(pv)->gdf.ppo;
    EXPECT_EQ(none->cCurves, 0u);
    EXPECT_EQ(runs(none), (std::vector<ULONG>{0}));
    ASSERT_EQ(FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, &pv), 1u);
    EXPECT_EQ(PlatEngineCountDrawingObjects(), base);  // bits hand out no path
    PlatEngineDeleteObject(pfo);
}

// Glyphs a test sets (bits and outline), and failures set per glyph and mode.
TEST_F(EngineFonts, SetGlyphsAndFailures) {
    FONTOBJ* pfo = Font(u"Arial", 32, 2048);
    const BYTE rle[] = {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34, 0x00, 0x00};
    ASSERT_TRUE(PlatEngineSetGlyphBits(pfo, 7, POINTL{1, -5}, SIZEL{16, 5}, rle));
    ASSERT_TRUE(PlatEngineSetGlyphBits(pfo, 8, POINTL{0, 0}, SIZEL{0, 0}, nullptr));
    ASSERT_TRUE(PlatEngineSetGlyphBits(pfo, 9, POINTL{0, -2}, SIZEL{9, 2}, nullptr));
    EXPECT_FALSE(PlatEngineSetGlyphBits(pfo, 10, POINTL{}, SIZEL{0, 3}, nullptr));
    EXPECT_FALSE(PlatEngineSetGlyphBits(pfo, 10, POINTL{}, SIZEL{0x4001, 1}, nullptr));
    const GLYPHBITS* gb = Bits(pfo, 7);
    ASSERT_NE(gb, nullptr);
    EXPECT_EQ(gb->ptlOrigin.x, 1);
    EXPECT_EQ(gb->ptlOrigin.y, -5);
    EXPECT_EQ(gb->sizlBitmap.cx, 16);
    EXPECT_EQ(std::memcmp(gb->aj, rle, sizeof rle), 0);
    EXPECT_EQ(Bits(pfo, 8)->sizlBitmap.cx, 0);
    gb = Bits(pfo, 9);
    EXPECT_EQ(gb->aj[0] | gb->aj[1] | gb->aj[2] | gb->aj[3], 0);

    PATHOBJ* own = EngCreatePath();
    POINTFIX pts[] = {{160, 0}, {160, -160}};
    PATHOBJ_bMoveTo(own, POINTFIX{0, 0});
    PATHOBJ_bPolyLineTo(own, pts, 2);
    ASSERT_TRUE(PlatEngineSetGlyphOutline(pfo, 7, own));
    EngDeletePath(own);  // the font keeps a copy
    HGLYPH hg = 7;
    PVOID pv = nullptr;
    ASSERT_EQ(FONTOBJ_cGetGlyphs(pfo, FO_PATHOBJ, 1, &hg, &pv), 1u);
    EXPECT_EQ(static_cast<GLYPHDATA*>(pv)->gdf.ppo->cCurves, 2u);
    ASSERT_TRUE(PlatEngineSetGlyphOutline(pfo, 7, nullptr));
    ASSERT_EQ(FONTOBJ_cGetGlyphs(pfo, FO_PATHOBJ, 1, &hg, &pv), 1u);
    EXPECT_EQ(static_cast<GLYPHDATA*>(pv)->gdf.ppo->cCurves, 7u);  // drawn again

    // A failure in one mode leaves the other and the other glyphs alone.
    ASSERT_TRUE(PlatEngineSetGlyphFailure(pfo, u'B', FO_GLYPHBITS));
    struct Case {
        HGLYPH hg;
        ULONG mode;
        ULONG result;
    } cases[] = {{u'B', FO_GLYPHBITS, 0}, {u'B', FO_PATHOBJ, 1}, {u'C', FO_GLYPHBITS, 1}, {u'B', 3, 0}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        HGLYPH h = cases[i].hg;
        PVOID sentinel = reinterpret_cast<PVOID>(0xDEADBEEF);
        SetLastError(0);
        EXPECT_EQ(FONTOBJ_cGetGlyphs(pfo, cases[i].mode, 1, &h, &sentinel), cases[i].result);
        if (cases[i].result == 0) {
            EXPECT_EQ(sentinel, reinterpret_cast<PVOID>(0xDEADBEEF));
        }
    }
    HGLYPH b = u'B';
    SetLastError(0);
    EXPECT_EQ(FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &b, &pv), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    ASSERT_TRUE(PlatEngineSetGlyphFailure(pfo, u'B', FO_GLYPHBITS | FO_PATHOBJ));
    EXPECT_EQ(FONTOBJ_cGetGlyphs(pfo, FO_PATHOBJ, 1, &b, &pv), 0u);
    ASSERT_TRUE(PlatEngineSetGlyphFailure(pfo, u'B', 0));
    EXPECT_EQ(FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &b, &pv), 1u);
    // The engine's allocation faults reach glyphs too.
    PlatInjectFault(PLAT_FAULT_ENGINE_ALLOC, 1, ERROR_NOT_ENOUGH_MEMORY, FALSE);
    EXPECT_EQ(FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &b, &pv), 0u);
    EXPECT_EQ(FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &b, &pv), 1u);
    // No transform: no glyphs.
    ASSERT_TRUE(PlatEngineSetFontXform(pfo, nullptr));
    EXPECT_EQ(FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &b, &pv), 0u);
    PlatEngineDeleteObject(pfo);
}

// Strings in a font: positions laid out from the advances through the
// transform (every direction), fixed pitch, or given; codes, bits and the
// background; batches.
TEST_F(EngineFonts, FontStringsLayOutTheirGlyphs) {
    FONTOBJ* upright = Font(u"Arial", 32, 2048);
    FONTOBJ* rotated = Font(u"Arial", 32, 2048, 90);
    // Advances of A, B, C: 14.125, 17.656, 21.188 pixels.
    struct Case {
        FONTOBJ* pfo;
        FLONG fl;
        ULONG inc;
        POINTL expect[4];
    } cases[] = {
        {upright, SO_HORIZONTAL, 0, {{100, 200}, {114, 200}, {132, 200}, {153, 200}}},
        {upright, SO_HORIZONTAL | SO_REVERSED, 0, {{100, 200}, {86, 200}, {68, 200}, {47, 200}}},
        {upright, SO_VERTICAL, 0, {{100, 200}, {100, 232}, {100, 264}, {100, 296}}},
        {rotated, 0, 0, {{100, 200}, {100, 186}, {100, 168}, {100, 147}}},
        {upright, SO_HORIZONTAL | SO_FLAG_DEFAULT_PLACEMENT, 20, {{100, 200}, {120, 200}, {140, 200}, {160, 200}}},
        {upright, SO_VERTICAL | SO_FLAG_DEFAULT_PLACEMENT, 20, {{100, 200}, {100, 220}, {100, 240}, {100, 260}}},
        {upright, SO_HORIZONTAL, 20, {{100, 200}, {114, 200}, {132, 200}, {153, 200}}},  // inc alone: advances
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        PLAT_ENGINE_TEXT t{cases[i].pfo, u"ABCD", 4, {100, 200}, nullptr, cases[i].fl, cases[i].inc, 0};
        STROBJ* s = PlatEngineCreateFontString(&t);
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->pgp, nullptr);
        EXPECT_EQ(s->flAccel, cases[i].fl);
        EXPECT_EQ(s->ulCharInc, cases[i].inc);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(s->pgp[k].ptl.x, cases[i].expect[k].x) << k;
            EXPECT_EQ(s->pgp[k].ptl.y, cases[i].expect[k].y) << k;
            EXPECT_EQ(s->pgp[k].hg, static_cast<HGLYPH>(u'A' + k));
        }
        PlatEngineDeleteObject(s);
    }
    // The background: the cells (ascender 28.97, descender 6.78 pixels) of
    // A at 100 to D at 153 (10.6 pixels wide).
    PLAT_ENGINE_TEXT t{upright, u"ABCD", 4, {100, 200}, nullptr, SO_HORIZONTAL, 0, 0};
    STROBJ* s = PlatEngineCreateFontString(&t);
    EXPECT_EQ(s->rclBkGround.left, 100);
    EXPECT_EQ(s->rclBkGround.top, 171);
    EXPECT_EQ(s->rclBkGround.right, 164);
    EXPECT_EQ(s->rclBkGround.bottom, 207);
    // Each glyph carries the font's bits.
    for (int k = 0; k < 4; ++k) {
        const GLYPHBITS* mine = s->pgp[k].pgdf->pgb;
        const GLYPHBITS* font = Bits(upright, u'A' + k);
        ASSERT_EQ(mine->sizlBitmap.cx, font->sizlBitmap.cx);
        ASSERT_EQ(mine->sizlBitmap.cy, font->sizlBitmap.cy);
        EXPECT_EQ(mine->ptlOrigin.y, font->ptlOrigin.y);
        EXPECT_EQ(std::memcmp(mine->aj, font->aj, (font->sizlBitmap.cx + 7) / 8 * font->sizlBitmap.cy), 0);
    }
    PlatEngineDeleteObject(s);

    // Glyph indices (0 included) at given positions, in batches of 2.
    const WCHAR indices[] = {0x0025, 0x0000, 0x0131, 0x0025, 0x0002};
    const POINTL at[] = {{10, 50}, {30, 50}, {50, 52}, {70, 50}, {90, 50}};
    PLAT_ENGINE_TEXT g{upright, indices, 5, {0, 0}, at, SO_GLYPHINDEX_TEXTOUT | SO_HORIZONTAL, 0, 2};
    s = PlatEngineCreateFontString(&g);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->pgp, nullptr);
    EXPECT_EQ(std::u16string(s->pwszOrg, 5), std::u16string(indices, 5));
    std::vector<ULONG> batches;
    std::vector<POINTL> seen;
    STROBJ_vEnumStart(s);
    BOOL more = TRUE;
    while (more) {
        ULONG c = 0;
        GLYPHPOS* pgp = nullptr;
        more = STROBJ_bEnum(s, &c, &pgp);
        batches.push_back(c);
        for (ULONG k = 0; k < c; ++k) seen.push_back(pgp[k].ptl);
    }
    EXPECT_EQ(batches, (std::vector<ULONG>{2, 2, 1}));
    ASSERT_EQ(seen.size(), 5u);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(seen[k].y, at[k].y);
    STROBJ* moved = PlatEngineCloneString(s, -10, -50);
    EXPECT_EQ(std::u16string(moved->pwszOrg, 5), std::u16string(indices, 5));
    for (STROBJ* o : {s, moved}) PlatEngineDeleteObject(o);

    PLAT_ENGINE_TEXT bad[] = {
        {nullptr, u"A", 1, {}, nullptr, 0, 0, 0},
        {upright, nullptr, 1, {}, nullptr, 0, 0, 0},
        {upright, u"A", 0x10001, {}, nullptr, 0, 0, 0},
    };
    for (PLAT_ENGINE_TEXT& b : bad) EXPECT_EQ(PlatEngineCreateFontString(&b), nullptr);
    PlatEngineDeleteObject(upright);
    PlatEngineDeleteObject(rotated);
}

// EngTextOut draws a font's glyphs: the font's bits of each handle, at the
// glyph positions, in the foreground colour; without a font, the bits the
// string carries.
TEST_F(EngineFonts, EngTextOutDrawsTheFontsGlyphs) {
    HBITMAP_ENG bitmap = EngCreateBitmap({120, 60}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
    FONTOBJ* pfo = Font(u"Arial", 32, 2048);
    BRUSHOBJ* blue = PlatEngineCreateSolidBrush(0x0000FF, 0, so);
    PLAT_ENGINE_TEXT t{pfo, u"AB", 2, {10, 40}, nullptr, SO_HORIZONTAL, 0, 1};
    STROBJ* s = PlatEngineCreateFontString(&t);
    ASSERT_NE(s, nullptr);
    RECTL all = {0, 0, 120, 60};
    auto px = [so](LONG x, LONG y) {
        const BYTE* p = static_cast<const BYTE*>(so->pvScan0) + y * so->lDelta + 3 * x;
        return static_cast<ULONG>(p[0] | p[1] << 8 | p[2] << 16);
    };
    // The picture the glyphs make: each glyph's ink at its position.
    auto expected = [&](const std::vector<std::pair<HGLYPH, POINTL>>& glyphs) {
        std::vector<bool> ink(120 * 60, false);
        for (const auto& [hg, at] : glyphs) {
            const GLYPHBITS* gb = Bits(pfo, hg);
            for (LONG y = 0; y < gb->sizlBitmap.cy; ++y)
                for (LONG x = 0; x < gb->sizlBitmap.cx; ++x)
                    if (Ink(gb, x, y)) ink[(at.y + gb->ptlOrigin.y + y) * 120 + at.x + gb->ptlOrigin.x + x] = true;
        }
        return ink;
    };
    auto check = [&](const std::vector<bool>& ink) {
        int inked = 0;
        for (LONG y = 0; y < 60; ++y)
            for (LONG x = 0; x < 120; ++x) {
                EXPECT_EQ(px(x, y), ink[y * 120 + x] ? 0x0000FFu : 0xFFFFFFu) << x << "," << y;
                inked += ink[y * 120 + x];
            }
        EXPECT_GT(inked, 40);
    };
    EngEraseSurface(so, &all, 0xFFFFFF);
    EXPECT_TRUE(EngTextOut(so, s, pfo, nullptr, nullptr, nullptr, blue, nullptr, nullptr, 0x0D0D));
    check(expected({{u'A', {10, 40}}, {u'B', {24, 40}}}));

    // The font's glyph changes after the string was made: the engine draws
    // the font's, the string keeps its copy for a call without a font.
    const BYTE box[] = {0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(PlatEngineSetGlyphBits(pfo, u'A', POINTL{0, -3}, SIZEL{8, 3}, box));
    EngEraseSurface(so, &all, 0xFFFFFF);
    EXPECT_TRUE(EngTextOut(so, s, pfo, nullptr, nullptr, nullptr, blue, nullptr, nullptr, 0x0D0D));
    check(expected({{u'A', {10, 40}}, {u'B', {24, 40}}}));
    EngEraseSurface(so, &all, 0xFFFFFF);
    EXPECT_TRUE(EngTextOut(so, s, nullptr, nullptr, nullptr, nullptr, blue, nullptr, nullptr, 0x0D0D));
    EXPECT_EQ(px(10, 38), 0xFFFFFFu);  // the box is not drawn
    PlatEngineDeleteObject(s);
    PlatEngineDeleteObject(blue);
    PlatEngineDeleteObject(pfo);
    EngUnlockSurface(so);
    EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
}

}  // namespace
