// Text output through DrvTextOut with engine fonts of the stand-in: the
// route a run takes, the font records, device runs and their character
// fallback, outline characters, glyph definitions and runs with the glyph
// cache, rotated and end-user-defined text.
//
// Expected font records are written out from the record layout; positions
// are given to the strings explicitly so that advances are known.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gr_unit_device.h"
#include "plat_engine_test.h"
#include "plat_fixture.h"
#include "plat_test.h"

namespace {

std::string FontName(const StreamRecord& r) {
    const size_t header = r.opcode == REC_DOWNLOAD_FONT ? 32 : 24;
    return std::string(r.bytes.c_str() + header);
}

uint16_t FontFlags(const StreamRecord& r) { return Get16(r.bytes, 4); }
constexpr uint16_t KIND_DEVICE_FLAGS = 0x0008;
constexpr uint16_t KIND_OUTLINE_FLAGS = 0x0200 | 0x2000;

class GrTextOut : public PlatTest {
protected:
    void SetUp() override {
        PlatTest::SetUp();
        surface_.dhpdev = unit_.device();
        device()->osVersion.dwMajorVersion = 6;
        device()->clipCache = GrCreateClipCache(device());
    }
    void TearDown() override {
        for (void* o : objects_) PlatEngineDeleteObject(o);
        PlatTest::TearDown();
    }
    RenderDevice* device() { return unit_.device(); }

    FONTOBJ* Font(const WCHAR* face, LONG em = 40, LONG angle = 0, BOOL mirror = FALSE, ULONG uniq = 0,
                  FWORD upem = 2048) {
        XFORML x{};
        PlatEngineFontXform(em, upem, angle, mirror, &x);
        FONTOBJ* f = PlatEngineCreateFont(face, &x, 0, uniq);
        EXPECT_NE(f, nullptr);
        if (f != nullptr) objects_.push_back(f);
        return f;
    }
    STROBJ* Text(FONTOBJ* f, const std::u16string& text, const std::vector<POINTL>& at, FLONG accel = SO_HORIZONTAL,
                 ULONG charInc = 0, ULONG batch = 0) {
        PLAT_ENGINE_TEXT t{};
        t.pfo = f;
        t.pwsz = text.c_str();
        t.cGlyphs = static_cast<ULONG>(text.size());
        t.ptlOrigin = at.empty() ? POINTL{100, 200} : at[0];
        t.pptl = at.size() == text.size() ? at.data() : nullptr;
        t.flAccel = accel;
        t.ulCharInc = charInc;
        t.cBatch = batch;
        STROBJ* s = PlatEngineCreateFontString(&t);
        EXPECT_NE(s, nullptr);
        if (s != nullptr) objects_.push_back(s);
        return s;
    }
    // DrvTextOut with a black solid brush and R2_COPYPEN at the start of a
    // page (the drawing state not yet written); the records it wrote.
    std::vector<StreamRecord> Draw(STROBJ* s, FONTOBJ* f, BOOL expect = TRUE, RECTL* extra = nullptr,
                             RECTL* opaque = nullptr, BRUSHOBJ* opaqueBrush = nullptr) {
        GrFreeRecordChunks(unit_.writer());
        GrResetRecordWriter(unit_.writer());
        GrResetDrawingCaches(device());
        BRUSHOBJ fore{};
        fore.iSolidColor = 0;
        EXPECT_EQ(DrvTextOut(&surface_, s, f, nullptr, extra, opaque, &fore, opaqueBrush, nullptr,
                             R2_COPYPEN | (R2_COPYPEN << 8)),
                  expect);
        return ParseRecords(ChainBytes(unit_.writer()));
    }

    UnitDevice unit_;
    SURFOBJ surface_{};
    std::vector<void*> objects_;
};

TEST(GrTextTables, Rop2ToRop3) {
    const struct {
        uint32_t rop2;
        uint8_t rop3;
    } cases[] = {{R2_BLACK, 0xFF}, {R2_WHITE, 0x00}, {R2_COPYPEN, 0xCC}, {R2_NOP, 0xAA}, {0, 0xCC}, {17, 0xCC}};
    for (const auto& c : cases) EXPECT_EQ(GrMixToRop3(c.rop2), c.rop3) << c.rop2;
}

TEST_F(GrTextOut, DeviceRunWithItsFontRecordWrittenOncePerPage) {
    FONTOBJ* f = Font(u"Arial");
    STROBJ* s = Text(f, u"ABC", {{100, 200}, {120, 200}, {135, 200}});
    std::vector<StreamRecord> r = Draw(s, f);
    // State first: pattern, colour (text, black), background, ROP.
    ASSERT_GE(r.size(), 6u);
    EXPECT_EQ(r[0].opcode, REC_PATTERN);
    EXPECT_EQ(r[1].bytes, Bytes({REC_COLOR, 8, 0x41, 0, 0, 0, 0, 0}));
    EXPECT_EQ(r[2].bytes, Bytes({REC_BACKGROUND_MODE, 1, 0, 0}));
    EXPECT_EQ(r[3].bytes, Bytes({REC_ROP, 0xCC, 0, 0}));
    // Em 40 of 2048 units: width and height 40, ascent 36, descent 8,
    // internal leading 4; "Arial" + two NULs in a record of 32 bytes.
    const std::string font = Bytes({REC_DEVICE_FONT, 0, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS}) + U16(0x0008) +
                             U16(FW_NORMAL) + U16(0) + U16(40) + U16(40) + U16(32) + U32(0) + U16(4) + U16(0x1F) +
                             std::string("Arial\0\0\0", 8);
    EXPECT_EQ(r[4].bytes, font);
    ASSERT_EQ(r[5].opcode, REC_TEXT_RUN);
    const std::string& run = r[5].bytes;
    EXPECT_EQ(run.size(), 48u);  // 36 + 3 advances + 3 codes, rounded up
    EXPECT_EQ(static_cast<uint8_t>(run[2]), 0x80);
    EXPECT_EQ(GetI32(run, 8), s->rclBkGround.left);
    EXPECT_EQ(GetI32(run, 24), 100);
    EXPECT_EQ(GetI32(run, 28), 200 - 36);
    EXPECT_EQ(Get16(run, 32), 3);
    EXPECT_EQ(run.substr(36, 12), U16(20) + U16(15) + U16(0) + U16('A') + U16('B') + U16('C'));

    // A second string in the same font and kind: no font record.
    r = Draw(Text(f, u"D", {{300, 200}}), f);
    EXPECT_TRUE(Only(r, {REC_DEVICE_FONT}).empty());
    EXPECT_EQ(Only(r, {REC_TEXT_RUN}).size(), 1u);
    // A new page writes it again.
    GrResetFontCache(device());
    r = Draw(Text(f, u"D", {{300, 200}}), f);
    EXPECT_EQ(Only(r, {REC_DEVICE_FONT}).size(), 1u);
}

TEST_F(GrTextOut, RunsFallBackToCharacterRecords) {
    FONTOBJ* f = Font(u"Arial");
    const struct {
        const char* name;
        std::vector<POINTL> at;
    } cases[] = {
        {"changing baseline", {{100, 200}, {120, 201}}},
        {"advance of 32,768 does not fit 16 bits", {{0, 200}, {32768, 200}}},
        {"advance of 40,000", {{0, 200}, {40000, 200}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GrResetFontCache(device());
        const std::vector<StreamRecord> r = Only(Draw(Text(f, u"AB", c.at), f), {REC_TEXT_RUN, REC_CHAR});
        ASSERT_EQ(r.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(r[i].opcode, REC_CHAR);
            EXPECT_EQ(r[i].bytes.size(), 36u);
            const int32_t x = c.at[i].x, y = c.at[i].y - 36;
            EXPECT_EQ(r[i].bytes.substr(8, 24), U32(x) + U32(y) + U32(x + 40) + U32(y + 40) + U32(x) + U32(y));
            EXPECT_EQ(Get16(r[i].bytes, 32), i == 0 ? 'A' : 'B');
        }
    }
    // 32,767 still fits.
    GrResetFontCache(device());
    const std::vector<StreamRecord> r = Only(Draw(Text(f, u"AB", {{0, 200}, {32767, 200}}), f), {REC_TEXT_RUN});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(Get16(r[0].bytes, 36), 32767);
}

TEST_F(GrTextOut, FixedPitchRunCarriesOneAdvance) {
    FONTOBJ* f = Font(u"Courier New");
    STROBJ* s = Text(f, u"ABCD", {}, SO_HORIZONTAL | SO_FLAG_DEFAULT_PLACEMENT, 24, 2);
    const std::vector<StreamRecord> r = Only(Draw(s, f), {REC_TEXT_RUN, REC_CHAR});
    ASSERT_EQ(r.size(), 1u);
    const std::string& run = r[0].bytes;
    EXPECT_EQ(static_cast<uint8_t>(run[2]), 0);
    EXPECT_EQ(GetI32(run, 24), s->rclBkGround.left);
    EXPECT_EQ(GetI32(run, 28), s->rclBkGround.top);
    EXPECT_EQ(run.substr(32, 14), U16(4) + U16(0) + U16(24) + U16('A') + U16('B') + U16('C') + U16('D'));
}

TEST_F(GrTextOut, RotatedRunUsesCellsMovedAgainstTheAscent) {
    FONTOBJ* f = Font(u"Arial", 40, 90);
    const std::vector<POINTL> at = {{500, 600}, {500, 580}};
    const std::vector<StreamRecord> r = Draw(Text(f, u"AB", at, 0), f);
    const std::vector<StreamRecord> fonts = Only(r, {REC_DEVICE_FONT});
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(Get16(fonts[0].bytes, 8), 90);  // escapement
    // The em as the record gives it (the transform's -sin 90 scales to 39.99...).
    const int32_t w = static_cast<int16_t>(Get16(fonts[0].bytes, 12)), h = static_cast<int16_t>(Get16(fonts[0].bytes, 10));
    EXPECT_NEAR(w, 40, 1);
    EXPECT_NEAR(h, 40, 1);
    const std::vector<StreamRecord> chars = Only(r, {REC_CHAR});
    ASSERT_EQ(chars.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const int32_t x = at[i].x - 36, y = at[i].y;
        EXPECT_EQ(chars[i].bytes.substr(8, 24), U32(x) + U32(y) + U32(x + w) + U32(y + h) + U32(x) + U32(y));
    }
}

TEST_F(GrTextOut, RouteByEmbeddingNamesVersionAndTransform) {
    const struct {
        const char* name;
        const WCHAR* face;
        DWORD osMajor;
        bool mirror;
        uint32_t eudc;
        FLONG accel;
        uint16_t kindFlags;
    } cases[] = {
        {"unrestricted", u"Arial", 6, false, 0, SO_HORIZONTAL, KIND_DEVICE_FLAGS},
        {"read-only embedding", u"Print Only Sans", 6, false, 0, SO_HORIZONTAL, KIND_OUTLINE_FLAGS},
        {"editable embedding on 6", u"Editable Serif", 6, false, 0, SO_HORIZONTAL, KIND_DEVICE_FLAGS},
        {"editable embedding on 5", u"Editable Serif", 5, false, 0, SO_HORIZONTAL, KIND_OUTLINE_FLAGS},
        {"digits-only name on 6", u"1234", 6, false, 0, SO_HORIZONTAL, KIND_OUTLINE_FLAGS},
        {"digits-only name on 5", u"1234", 5, false, 0, SO_HORIZONTAL, KIND_DEVICE_FLAGS},
        {".tmp name on 5", u"x.tmp", 5, false, 0, SO_HORIZONTAL, KIND_OUTLINE_FLAGS},
        {"___ name on 6", u"Doc___0001", 6, false, 0, SO_HORIZONTAL, KIND_OUTLINE_FLAGS},
        {"___ name on 5", u"Doc___0001", 5, false, 0, SO_HORIZONTAL, KIND_DEVICE_FLAGS},
        {"mirrored", u"Arial", 6, true, 0, SO_HORIZONTAL, KIND_OUTLINE_FLAGS},
        {"EUDC without its handling, even mirrored", u"EUDC", 6, true, 0, SO_HORIZONTAL, KIND_DEVICE_FLAGS},
        {"full-width D, F, G", u"\uFF24\uFF26\uFF27\u30B5\u30F3\u30D7\u30EB", 6, false, 0, SO_HORIZONTAL,
         KIND_OUTLINE_FLAGS},
        {"gaiji face with its handling", u"\u5916\u5B57", 6, false, 1, SO_HORIZONTAL, KIND_OUTLINE_FLAGS},
        {"gaiji face without it", u"\u5916\u5B57", 6, false, 0, SO_HORIZONTAL, KIND_DEVICE_FLAGS},
        {"glyph indices", u"Arial", 6, false, 0, SO_HORIZONTAL | SO_GLYPHINDEX_TEXTOUT, KIND_OUTLINE_FLAGS | 0x0010},
    };
    PlatSetProfileValue("CodePage", "932");
    // Fonts a document embedded, under the names such fonts get: not
    // installed, so the document's printing adds them.
    for (const WCHAR* embedded : {u"1234", u"x.tmp", u"Doc___0001"}) {
        const PLAT_ENGINE_FACE face{embedded, nullptr, FO_TYPE_TRUETYPE, 0, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS,
                                    FW_NORMAL, 2048, 1854, 434, 904, 0x1F};
        ASSERT_TRUE(PlatEngineAddFace(&face));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device()->osVersion.dwMajorVersion = c.osMajor;
        device()->eudcHandling = c.eudc;
        GrResetFontCache(device());
        FONTOBJ* f = Font(c.face, 40, 0, c.mirror ? TRUE : FALSE);
        const std::vector<StreamRecord> r = Draw(Text(f, u"AB", {{100, 200}, {130, 200}}, c.accel), f);
        const std::vector<StreamRecord> fonts = Only(r, {REC_DEVICE_FONT});
        ASSERT_EQ(fonts.size(), 1u);
        EXPECT_EQ(FontFlags(fonts[0]) & (KIND_DEVICE_FLAGS | KIND_OUTLINE_FLAGS | 0x0010), c.kindFlags);
        const bool outline = (c.kindFlags & 0x0200) != 0;
        const std::vector<StreamRecord> chars = Only(r, {REC_CHAR, REC_TEXT_RUN});
        ASSERT_FALSE(chars.empty());
        if (outline) {
            ASSERT_EQ(chars.size(), 2u);
            EXPECT_EQ(chars[0].opcode, REC_CHAR);
            EXPECT_EQ(chars[0].bytes[2], 1);  // an outline follows
        } else {
            // A run, or (mirrored: escapement 180) character codes.
            EXPECT_TRUE(chars[0].opcode == REC_TEXT_RUN || chars[0].bytes[2] == 0);
        }
    }
    // The text kind takes part in the cache: the same font with glyph
    // indices after characters writes its selection again.
    device()->osVersion.dwMajorVersion = 6;
    device()->eudcHandling = 0;
    GrResetFontCache(device());
    FONTOBJ* f = Font(u"Arial");
    EXPECT_EQ(Only(Draw(Text(f, u"A", {}), f), {REC_DEVICE_FONT}).size(), 1u);
    EXPECT_EQ(Only(Draw(Text(f, u"A", {}, SO_HORIZONTAL | SO_GLYPHINDEX_TEXTOUT), f), {REC_DEVICE_FONT}).size(), 1u);
}

TEST_F(GrTextOut, OutlineCharacterCarriesTheGlyphPath) {
    FONTOBJ* f = Font(u"Print Only Sans", 40, 0, FALSE, 0, 1000);
    // A glyph of one square figure from (16, -160) to (176, 0) in 28.4.
    PATHOBJ* p = EngCreatePath();
    ASSERT_NE(p, nullptr);
    POINTFIX start = {16, -160};
    POINTFIX rest[3] = {{176, -160}, {176, 0}, {16, 0}};
    PATHOBJ_bMoveTo(p, start);
    PATHOBJ_bPolyLineTo(p, rest, 3);
    PATHOBJ_bCloseFigure(p);
    ASSERT_TRUE(PlatEngineSetGlyphOutline(f, 'A', p));
    EngDeletePath(p);
    const std::vector<StreamRecord> chars = Only(Draw(Text(f, u"A", {{100, 200}}), f), {REC_CHAR});
    ASSERT_EQ(chars.size(), 1u);
    const std::string& c = chars[0].bytes;
    // Box from the bounds in whole pixels: left 1, top -10, 10 x 10.
    EXPECT_EQ(c.substr(0, 36), Bytes({REC_CHAR, 0, 1, 0}) + U32(36 + 4 + 12 + 36) + U32(101) + U32(190) + U32(111) +
                                   U32(200) + U32(101) + U32(190) + U16('A') + U16(0));
    // Word count 3 + 3 x 3, one figure: 3 segments from (0, 0), moved to the bounds.
    EXPECT_EQ(c.substr(36), U32(12) + U32(3) + U32(0) + U32(0) + U32(0) + U32(160) + U32(0) + U32(0) + U32(160) +
                                U32(160) + U32(0) + U32(0) + U32(160));
    // An outline the engine cannot supply fails the call.
    PlatEngineSetGlyphFailure(f, 'B', FO_PATHOBJ);
    Draw(Text(f, u"B", {{100, 200}}), f, FALSE);
}

TEST_F(GrTextOut, EndUserDefinedCharactersGetTheSuffixAndNoCache) {
    device()->eudcHandling = 1;
    FONTOBJ* f = Font(u"Arial", 40, 0, FALSE, 0xAB12);
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        const std::vector<StreamRecord> fonts = Only(Draw(Text(f, u"A\uE000", {{100, 200}, {140, 200}}), f), {REC_DEVICE_FONT});
        ASSERT_EQ(fonts.size(), 1u);  // written again at every call
        EXPECT_EQ(FontFlags(fonts[0]) & KIND_OUTLINE_FLAGS, KIND_OUTLINE_FLAGS);
        EXPECT_EQ(FontName(fonts[0]), "Arial_ab12");
    }
    // Without a private-use character the font is device text again.
    const std::vector<StreamRecord> fonts = Only(Draw(Text(f, u"AB", {{100, 200}, {140, 200}}), f), {REC_DEVICE_FONT});
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(FontName(fonts[0]), "Arial");
}

TEST_F(GrTextOut, LongConvertedNameIsCutForTheSuffixOnACharacterBoundary) {
    PlatSetProfileValue("CodePage", "932");
    device()->eudcHandling = 1;
    for (size_t ascii : {0u, 1u}) {
        SCOPED_TRACE(ascii);
        // 128 characters: 'a' x ascii then double-byte characters.
        std::u16string name(ascii, u'a');
        name.append(128 - ascii, u'\u660E');
        PLAT_ENGINE_FACE face{};
        face.pwszFaceName = name.c_str();
        face.flFontType = FO_TYPE_TRUETYPE;
        face.jWinCharSet = SHIFTJIS_CHARSET;
        face.jWinPitchAndFamily = FIXED_PITCH;
        face.usWinWeight = FW_NORMAL;
        face.fwdUnitsPerEm = 256;
        face.fwdWinAscender = 220;
        face.fwdWinDescender = 36;
        face.fwdAveCharWidth = 128;
        ASSERT_TRUE(PlatEngineAddFace(&face));
        FONTOBJ* f = Font(name.c_str(), 40, 0, FALSE, 0x12345678, 256);
        const std::vector<StreamRecord> fonts = Only(Draw(Text(f, u"\uE001", {}), f), {REC_DEVICE_FONT});
        ASSERT_EQ(fonts.size(), 1u);
        const std::string got = FontName(fonts[0]);
        // 250 bytes are left before "_12345678": 125 double-byte characters,
        // or 'a' and 124 of them (249 bytes) when the cut would split one.
        std::string expect(ascii, 'a');
        for (size_t i = 0; i < (ascii ? 124u : 125u); ++i) expect += "\x96\xBE";
        EXPECT_EQ(got, expect + "_12345678");
        EXPECT_LE(got.size(), FONT_NAME_BYTES - 1);
    }
}

TEST_F(GrTextOut, GlyphDefinitionsOncePerPageThenRuns) {
    device()->textAsBitmap = 1;
    FONTOBJ* f = Font(u"Arial", 40, 0, FALSE, 0x55);
    STROBJ* s = Text(f, u"ABA", {{100, 200}, {125, 200}, {150, 203}});
    std::vector<StreamRecord> r = Draw(s, f);
    const std::vector<StreamRecord> fonts = Only(r, {REC_DOWNLOAD_FONT, REC_DEVICE_FONT});
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(fonts[0].opcode, REC_DOWNLOAD_FONT);
    EXPECT_EQ(FontName(fonts[0]), "Arial");
    std::vector<StreamRecord> defs = Only(r, {REC_GLYPH_DEFINE});
    ASSERT_EQ(defs.size(), 2u);  // A and B
    EXPECT_EQ(Get16(defs[0].bytes, 24), 'A');
    EXPECT_EQ(Get16(defs[1].bytes, 24), 'B');
    EXPECT_EQ(static_cast<uint8_t>(defs[0].bytes[2]), 8);  // characters
    std::vector<StreamRecord> runs = Only(r, {REC_GLYPH_RUN});
    ASSERT_EQ(runs.size(), 1u);
    // Entries: corners relative to the previous glyph's (same bitmap origin
    // for A at 100 and 150, B's own between).
    HGLYPH hg = 'A';
    GLYPHDATA* gd = nullptr;
    ASSERT_EQ(FONTOBJ_cGetGlyphs(f, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&gd)), 1u);
    const POINTL originA = gd->gdf.pgb->ptlOrigin;
    hg = 'B';
    ASSERT_EQ(FONTOBJ_cGetGlyphs(f, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&gd)), 1u);
    const POINTL originB = gd->gdf.pgb->ptlOrigin;
    const std::string& run = runs[0].bytes;
    EXPECT_EQ(GetI32(run, 24), 100 + originA.x);
    EXPECT_EQ(GetI32(run, 28), 200 + originA.y);
    EXPECT_EQ(Get16(run, 32), 3);
    EXPECT_EQ(run.substr(36, 18),
              U16(0) + U16(0) + U16('A') + U16(static_cast<uint16_t>(25 + originB.x - originA.x)) +
                  U16(static_cast<uint16_t>(originB.y - originA.y)) + U16('B') +
                  U16(static_cast<uint16_t>(25 + originA.x - originB.x)) +
                  U16(static_cast<uint16_t>(3 + originA.y - originB.y)) + U16('A'));

    // The same string again on the page: the run only.
    r = Draw(s, f);
    EXPECT_TRUE(Only(r, {REC_GLYPH_DEFINE, REC_DOWNLOAD_FONT}).empty());
    EXPECT_EQ(Only(r, {REC_GLYPH_RUN}).size(), 1u);
    // The next page (the cache emptied at the page's end): definitions again.
    GrEmptyGlyphCache(device());
    GrResetFontCache(device());
    r = Draw(s, f);
    EXPECT_EQ(Only(r, {REC_GLYPH_DEFINE}).size(), 2u);
}

TEST_F(GrTextOut, GlyphByGlyphForRotatedEudcAndMirroredText) {
    device()->textAsBitmap = 1;
    // Rotated: REC_GLYPH with the cache; a repeated glyph carries 0x40 and no bits.
    FONTOBJ* rotated = Font(u"Arial", 40, 90, FALSE, 0x60);
    std::vector<StreamRecord> g = Only(Draw(Text(rotated, u"ABA", {{300, 400}, {300, 375}, {300, 350}}, 0), rotated),
                                 {REC_GLYPH, REC_GLYPH_UNCACHED, REC_GLYPH_RUN, REC_GLYPH_DEFINE});
    ASSERT_EQ(g.size(), 3u);
    for (const StreamRecord& r : g) EXPECT_EQ(r.opcode, REC_GLYPH);
    EXPECT_EQ(static_cast<uint8_t>(g[0].bytes[2]), 8);
    EXPECT_EQ(static_cast<uint8_t>(g[1].bytes[2]), 8);
    EXPECT_EQ(static_cast<uint8_t>(g[2].bytes[2]), 8 | 0x40);
    EXPECT_EQ(Get32(g[2].bytes, 32), 0u);  // no bits
    EXPECT_EQ(g[2].bytes.size(), 64u);
    EXPECT_EQ(GetI32(g[0].bytes, 24), 300 - 36);  // the cell's top moved left by the ascent
    EXPECT_EQ(GetI32(g[0].bytes, 28), 400);

    // "EUDC" and a mirrored transform: uncached records, nothing cached.
    for (const auto& c : {std::make_pair(u"EUDC", FALSE), std::make_pair(u"Arial", TRUE)}) {
        FONTOBJ* f = Font(c.first, 40, 0, c.second, 0x70 + c.second);
        GrClearGlyphCache(device());
        g = Only(Draw(Text(f, u"AA", {{100, 200}, {140, 200}}), f), {REC_GLYPH, REC_GLYPH_UNCACHED, REC_GLYPH_RUN});
        ASSERT_EQ(g.size(), 2u);
        for (const StreamRecord& r : g) {
            EXPECT_EQ(r.opcode, REC_GLYPH_UNCACHED);
            EXPECT_EQ(static_cast<uint8_t>(r.bytes[2]) & 0x40, 0);
        }
        for (uint32_t b = 0; b < GLYPH_CACHE_BUCKETS; ++b)
            ASSERT_EQ(device()->glyphCacheBuckets == nullptr ? nullptr : device()->glyphCacheBuckets->heads[b],
                      nullptr);
    }
}

TEST_F(GrTextOut, BlankEmptyMissingAndFarGlyphs) {
    device()->textAsBitmap = 1;
    FONTOBJ* f = Font(u"Arial", 40, 0, FALSE, 0x80);
    const BYTE zeros[8] = {};
    ASSERT_TRUE(PlatEngineSetGlyphBits(f, 'A', POINTL{1, -8}, SIZEL{16, 4}, zeros));  // blank
    ASSERT_TRUE(PlatEngineSetGlyphBits(f, 'B', POINTL{0, 0}, SIZEL{0, 0}, nullptr));  // empty
    ASSERT_TRUE(PlatEngineSetGlyphFailure(f, 'C', FO_GLYPHBITS));                      // missing
    std::vector<StreamRecord> r = Draw(Text(f, u"ABCD", {{100, 200}, {120, 200}, {140, 200}, {160, 200}}), f);
    const std::vector<StreamRecord> defs = Only(r, {REC_GLYPH_DEFINE});
    ASSERT_EQ(defs.size(), 2u);  // A (raw, all zero) and D
    EXPECT_EQ(Get16(defs[0].bytes, 24), 'A');
    EXPECT_EQ(defs[0].bytes[26], 0);       // compression: none
    EXPECT_EQ(Get32(defs[0].bytes, 8), 8u);  // 2 bytes x 4 rows
    EXPECT_EQ(defs[0].bytes.substr(28), std::string(8, '\0'));
    EXPECT_EQ(Get16(defs[1].bytes, 24), 'D');
    const std::vector<StreamRecord> runs = Only(r, {REC_GLYPH_RUN});
    ASSERT_EQ(runs.size(), 1u);
    const std::string& run = runs[0].bytes;
    ASSERT_EQ(Get16(run, 32), 4);
    // B (empty bitmap) takes its place from (120, 200); C has no bits: (0, 0)
    // and the previous corner stays B's.
    EXPECT_EQ(run.substr(36 + 6, 6), U16(19) + U16(8) + U16('B'));
    EXPECT_EQ(run.substr(36 + 12, 6), U16(0) + U16(0) + U16('C'));
    EXPECT_TRUE(GrFindGlyphCacheEntry(device(), GrGlyphCacheBucket(device(), 0x80, 0, 'B'), 0x80, 0, 'B', 2));

    // A run whose offsets leave 16 bits goes glyph by glyph, as cached glyphs.
    GrClearGlyphCache(device());
    r = Draw(Text(f, u"DD", {{0, 200}, {40000, 200}}), f);
    EXPECT_TRUE(Only(r, {REC_GLYPH_RUN}).empty());
    const std::vector<StreamRecord> glyphs = Only(r, {REC_GLYPH});
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(GetI32(glyphs[1].bytes, 8) - GetI32(glyphs[0].bytes, 8), 40000);
}

TEST_F(GrTextOut, ResidentFacesStayDeviceFontsAsBitmapText) {
    PlatSetProfileValue("CodePage", "932");
    device()->textAsBitmap = 1;
    const struct {
        const WCHAR* face;
        const char* bytes;
    } faces[] = {{u"\u660E\u671D", "\x96\xBE\x92\xA9"},
                 {u"@\uFF7A\uFF9E\uFF7C\uFF6F\uFF78", "@\xBA\xDE\xBC\xAF\xB8"}};
    for (const auto& c : faces) {
        GrResetFontCache(device());
        FONTOBJ* f = Font(c.face, 40, 0, FALSE, 0, 256);
        const std::vector<StreamRecord> r = Draw(Text(f, u"\u3042", {}), f);
        const std::vector<StreamRecord> fonts = Only(r, {REC_DOWNLOAD_FONT, REC_DEVICE_FONT});
        ASSERT_EQ(fonts.size(), 1u);
        EXPECT_EQ(fonts[0].opcode, REC_DEVICE_FONT);
        EXPECT_EQ(FontName(fonts[0]), c.bytes);
        EXPECT_EQ(FontFlags(fonts[0]) & KIND_DEVICE_FLAGS, KIND_DEVICE_FLAGS);
        EXPECT_EQ(Only(r, {REC_TEXT_RUN}).size(), 1u);
    }
}

TEST_F(GrTextOut, OpaqueAndExtraRectanglesEntryTestsAndBanding) {
    FONTOBJ* f = Font(u"Arial");
    STROBJ* s = Text(f, u"A", {});
    BRUSHOBJ opaque{};
    opaque.iSolidColor = 0x00102030;
    // An opaque rectangle without width draws none; the text still goes out.
    RECTL flat = {10, 10, 10, 50};
    std::vector<StreamRecord> r = Draw(s, f, TRUE, nullptr, &flat, &opaque);
    EXPECT_TRUE(Only(r, {REC_RECT}).empty());
    EXPECT_EQ(Only(r, {REC_TEXT_RUN}).size(), 1u);
    // With width: its brush and colour (red, green, blue), then the
    // rectangle before the text; extra rectangles up to the first empty one
    // after it.
    RECTL box = {10, 10, 90, 50};
    RECTL extra[3] = {{0, 250, 80, 252}, {0, 230, 80, 232}, {5, 5, 5, 9}};
    r = Draw(s, f, TRUE, extra, &box, &opaque);
    ASSERT_GE(r.size(), 5u);
    EXPECT_EQ(r[0].opcode, REC_PATTERN);
    EXPECT_EQ(r[1].bytes, Bytes({REC_COLOR, 8, 0x41, 0, 0x10, 0x20, 0x30, 0}));
    EXPECT_EQ(r[4].opcode, REC_RECT);
    const std::vector<StreamRecord> rects = Only(r, {REC_RECT});
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0].bytes.substr(0, 24), Bytes({REC_RECT, 0, 1, 0}) + U32(40) + U32(10) + U32(10) + U32(90) + U32(50));
    EXPECT_EQ(GetI32(rects[2].bytes, 12), 230);
    EXPECT_EQ(r.back().opcode, REC_RECT);

    // Entry tests.
    EXPECT_FALSE(DrvTextOut(nullptr, s, f, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0x0D0D));
    EXPECT_FALSE(DrvTextOut(&surface_, nullptr, f, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0x0D0D));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    FONTOBJ notEngine{};
    EXPECT_FALSE(DrvTextOut(&surface_, s, &notEngine, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0x0D0D));
    device()->suppressDrawing = 1;
    EXPECT_TRUE(Draw(s, f).empty());
    device()->suppressDrawing = 0;
    device()->stateFlags |= DEV_OUTPUT_FAILED;
    EXPECT_TRUE(Draw(s, f, FALSE).empty());
    device()->stateFlags &= ~DEV_OUTPUT_FAILED;

    // Banding: the engine draws the text; no records.
    device()->banding = 1;
    SIZEL size = {64, 64};
    HBITMAP_ENG bm = EngCreateBitmap(size, 8, BMF_1BPP, BMF_TOPDOWN, nullptr);
    ASSERT_NE(bm, nullptr);
    SURFOBJ* band = EngLockSurface(reinterpret_cast<HSURF>(bm));
    band->dhpdev = device();
    PlatEngineClearCalls();
    GrResetRecordWriter(unit_.writer());
    BRUSHOBJ fore{};
    EXPECT_TRUE(DrvTextOut(band, s, f, nullptr, nullptr, nullptr, &fore, nullptr, nullptr, 0x0D0D));
    PLAT_ENGINE_CALL call{};
    ASSERT_EQ(PlatEngineGetCalls(&call, 1), 1u);
    EXPECT_EQ(call.iKind, static_cast<ULONG>(PLAT_ENGINE_CALL_TEXTOUT));
    EXPECT_TRUE(ChainBytes(unit_.writer()).empty());
    EngUnlockSurface(band);
    EngDeleteSurface(reinterpret_cast<HSURF>(bm));
}

TEST_F(GrTextOut, GlyphRunsOverBatchesVerticalTextAndGlyphIndices) {
    device()->textAsBitmap = 1;
    // Default placement in batches of 2: each glyph 24 pixels on from the
    // one before it, in every batch.
    FONTOBJ* f = Font(u"Courier New", 40, 0, FALSE, 0x90);
    std::vector<StreamRecord> r =
        Draw(Text(f, u"AAAA", {}, SO_HORIZONTAL | SO_FLAG_DEFAULT_PLACEMENT, 24, 2), f);
    EXPECT_EQ(Only(r, {REC_GLYPH_DEFINE}).size(), 1u);
    std::vector<StreamRecord> runs = Only(r, {REC_GLYPH_RUN});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].bytes.substr(36, 24), U16(0) + U16(0) + U16('A') + U16(24) + U16(0) + U16('A') + U16(24) +
                                                U16(0) + U16('A') + U16(24) + U16(0) + U16('A'));

    // Vertical text goes glyph by glyph, with the cache.
    r = Draw(Text(f, u"BB", {{100, 200}, {100, 240}}, SO_VERTICAL), f);
    std::vector<StreamRecord> glyphs = Only(r, {REC_GLYPH, REC_GLYPH_UNCACHED, REC_GLYPH_RUN});
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0].opcode, REC_GLYPH);
    EXPECT_EQ(static_cast<uint8_t>(glyphs[1].bytes[2]), 8 | 0x40);

    // Glyph indices: flag 4 on the records.
    GrClearGlyphCache(device());
    r = Draw(Text(f, u"\x0021\x0022", {{100, 200}, {124, 200}}, SO_HORIZONTAL | SO_GLYPHINDEX_TEXTOUT), f);
    for (const StreamRecord& d : Only(r, {REC_GLYPH_DEFINE, REC_GLYPH_RUN})) EXPECT_EQ(d.bytes[2], 4);
}

TEST_F(GrTextOut, NoMemoryForARunFailsTheCall) {
    FONTOBJ* f = Font(u"Arial");
    STROBJ* s = Text(f, u"AB", {{100, 200}, {130, 200}});
    PlatInjectFault(PLAT_FAULT_ALLOC, 1, ERROR_NOT_ENOUGH_MEMORY, TRUE);
    Draw(s, f, FALSE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    PlatClearFaults();
    EXPECT_EQ(Only(Draw(s, f), {REC_TEXT_RUN}).size(), 1u);
}

TEST_F(GrTextOut, CharactersStopAtTheStringsGlyphCount) {
    // The engine enumerates five glyphs of a string that says it has two.
    const struct {
        const char* name;
        LONG angle;
        FLONG accel;
        std::vector<POINTL> at;
    } cases[] = {
        // Gathered positions (the baseline changes, so no run): the
        // characters take them from an array of cGlyphs entries.
        {"gathered positions", 0, SO_HORIZONTAL, {{100, 200}, {120, 201}, {140, 202}, {160, 203}, {180, 204}}},
        // Rotated: the positions are the enumerated ones.
        {"enumerated positions", 90, 0, {{500, 600}, {500, 580}, {500, 560}, {500, 540}, {500, 520}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GrResetFontCache(device());
        FONTOBJ* f = Font(u"Arial", 40, c.angle);
        STROBJ* s = Text(f, u"ABCDE", c.at, c.accel);
        ASSERT_NE(s, nullptr);
        s->cGlyphs = 2;
        const std::vector<StreamRecord> chars = Only(Draw(s, f), {REC_CHAR, REC_TEXT_RUN});
        ASSERT_EQ(chars.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(chars[i].opcode, REC_CHAR);
            EXPECT_EQ(Get16(chars[i].bytes, 32), i == 0 ? 'A' : 'B');
        }
        EXPECT_EQ(GetI32(chars[1].bytes, 24) - GetI32(chars[0].bytes, 24), c.at[1].x - c.at[0].x);
    }
}

TEST_F(GrTextOut, OutlineGlyphsThatPackToNothingGetNoRecord) {
    FONTOBJ* f = Font(u"Print Only Sans", 40, 0, FALSE, 0, 1000);
    auto outline = [&](HGLYPH hg, std::vector<POINTFIX> points, ULONG emptyRunAt) {
        PATHOBJ* p = EngCreatePath();
        ASSERT_NE(p, nullptr);
        PATHOBJ_bMoveTo(p, points[0]);
        PATHOBJ_bPolyLineTo(p, points.data() + 1, static_cast<ULONG>(points.size() - 1));
        PATHOBJ_bCloseFigure(p);
        if (emptyRunAt != 0) {
            PlatEngineSetPathBatch(p, 2);
            PlatEngineSetPathQuirk(p, PLAT_PATH_EMPTY_RUN, emptyRunAt);
        }
        ASSERT_TRUE(PlatEngineSetGlyphOutline(f, hg, p));
        EngDeletePath(p);
    };
    const std::vector<POINTFIX> square = {{16, -160}, {176, -160}, {176, 0}, {16, 0}};
    outline('A', square, 0);
    // B: the same square enumerated with a run without points after its first.
    outline('B', square, 1);
    // C: wider than 32 bits once moved to its left edge.
    outline('C', {{-0x7FFFFF00, -160}, {0x7FFFFF00, -160}, {0x7FFFFF00, 0}}, 0);
    // D: its left edge at the far left of 28.4, a move of 2^31.
    outline('D', {{INT32_MIN, -160}, {INT32_MIN + 160, -160}, {INT32_MIN + 160, 0}}, 0);
    const std::vector<StreamRecord> chars =
        Only(Draw(Text(f, u"ABCDA", {{100, 200}, {200, 200}, {300, 200}, {400, 200}, {500, 200}}), f), {REC_CHAR});
    ASSERT_EQ(chars.size(), 2u);
    for (const StreamRecord& r : chars) {
        EXPECT_EQ(Get16(r.bytes, 32), 'A');
        EXPECT_EQ(Get32(r.bytes, 36), 12u);  // the square's word count
    }
    EXPECT_EQ(GetI32(chars[1].bytes, 8), 501);
}

}  // namespace
