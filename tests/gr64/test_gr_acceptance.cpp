// A whole one-page job with text, an image, a path and hatch brushes,
// printed through the harness in record mode and in banding mode: the
// output module's byte stream and its call trace against golden files that
// tests/fixtures/golden/make_acceptance_golden.py derives from the stream
// format, the record layouts, the state rules, the writer's chunk and flush
// rules and what the engine draws (not from this driver's output).
//
// The page (600 dpi, A4):
//  - a rectangle path filled with the diagonal-cross hatch, green on white;
//  - a 240 x 80 PATCOPY rectangle with the cross hatch, blue on white,
//    across the first band boundary (row 544);
//  - a 64 x 48 24-bit image copied to (300, 1000);
//  - "ABA CD" in a fixed-pitch engine font whose glyphs this test sets
//    (run-length coded, raw, blank, empty and sparse glyphs), across the
//    second band boundary, sent as glyph definitions and a run;
//  - "ABA" rotated by 90 degrees in the same face, glyph by glyph, the
//    second "A" from the glyph cache.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gr_job_fixture.h"
#include "plat_engine_test.h"

namespace {

const WCHAR kFace[] = u"Golden Sans";

struct GlyphBits {
    WCHAR code;
    POINTL origin;  // from the glyph origin, upright text
    SIZEL size;
    std::vector<BYTE> rows;
};

// The glyphs of the upright font (the rotated font takes the same bits
// with its own origins): "A" codes as runs, "B" stays raw, the blank is all
// zeros, "C" has no bitmap, "D" has long zero stretches.
std::vector<GlyphBits> Glyphs() {
    std::vector<BYTE> a;
    for (int row = 0; row < 16; ++row) {
        const bool edge = row < 2 || row >= 14;
        a.push_back(edge ? 0xFF : 0xC0);
        a.push_back(edge ? 0xFF : 0x03);
    }
    std::vector<BYTE> d(128, 0);
    for (int i = 0; i < 4; ++i) d[80 + i] = 0xFF;
    for (int i = 0; i < 4; ++i) d[124 + i] = static_cast<BYTE>(i + 1);
    return {
        {u'A', {0, -16}, {16, 16}, a},
        {u'B', {2, -8}, {8, 8}, {0x3C, 0x42, 0x81, 0x99, 0x99, 0x81, 0x42, 0x3C}},
        {u' ', {0, -8}, {8, 8}, std::vector<BYTE>(8, 0)},
        {u'C', {0, 0}, {0, 0}, {}},
        {u'D', {0, -32}, {32, 32}, d},
    };
}

FONTOBJ* MakeFont(LONG angle, ULONG uniq) {
    XFORML x{};
    PlatEngineFontXform(64, 2048, angle, FALSE, &x);
    FONTOBJ* font = PlatEngineCreateFont(kFace, &x, 0, uniq);
    if (font == nullptr) return nullptr;
    for (const GlyphBits& g : Glyphs()) {
        // The rotated font keeps the bits; its bitmaps lie to the left of
        // the glyph origin, above it.
        const POINTL origin = angle == 0 ? g.origin : POINTL{g.origin.y, -g.size.cx - g.origin.x};
        const BOOL ok = PlatEngineSetGlyphBits(font, g.code, origin, g.size, g.rows.empty() ? nullptr : g.rows.data());
        if (!ok) {
            PlatEngineDeleteObject(font);
            return nullptr;
        }
    }
    return font;
}

bool DrawText(HarnessCanvas* c, LONG angle, ULONG uniq, const WCHAR* text, const std::vector<POINTL>& at) {
    FONTOBJ* font = MakeFont(angle, uniq);
    if (font == nullptr) return false;
    PLAT_ENGINE_TEXT t{};
    t.pfo = font;
    t.pwsz = text;
    t.cGlyphs = static_cast<ULONG>(at.size());
    t.pptl = at.data();
    t.flAccel = angle == 0 ? SO_HORIZONTAL : 0;
    STROBJ* str = PlatEngineCreateFontString(&t);
    BRUSHOBJ* black = PlatEngineCreateSolidBrush(0, 0, c->Target());
    const bool ok = str != nullptr && black != nullptr &&
                    c->TextOut(str, font, nullptr, nullptr, nullptr, black, nullptr, nullptr,
                               R2_COPYPEN | (R2_NOP << 8)) == TRUE;
    if (black != nullptr) PlatEngineDeleteObject(black);
    if (str != nullptr) PlatEngineDeleteObject(str);
    PlatEngineDeleteObject(font);
    return ok;
}

bool HatchedPath(HarnessCanvas* c) {
    PATHOBJ* p = EngCreatePath();
    const POINTFIX corners[3] = {{1500 * 16, 300 * 16}, {1500 * 16, 700 * 16}, {300 * 16, 700 * 16}};
    const bool built = p != nullptr && PATHOBJ_bMoveTo(p, POINTFIX{300 * 16, 300 * 16}) &&
                       PATHOBJ_bPolyLineTo(p, const_cast<POINTFIX*>(corners), 3) && PATHOBJ_bCloseFigure(p);
    BRUSHOBJ* hatch = PlatEngineCreateHatchBrush(HS_DIAGCROSS, 0x008000, 0xFFFFFF, 0, c->Target());
    const bool ok = built && hatch != nullptr && c->FillPath(p, nullptr, hatch, nullptr, 0x0D0D, FP_ALTERNATEMODE);
    if (hatch != nullptr) PlatEngineDeleteObject(hatch);
    if (p != nullptr) EngDeletePath(p);
    return ok;
}

bool HatchedRectangle(HarnessCanvas* c) {
    BRUSHOBJ* hatch = PlatEngineCreateHatchBrush(HS_CROSS, 0x0000C0, 0xFFFFFF, 0, c->Target());
    const POINTL origin = {0, 0};
    const bool ok = hatch != nullptr && c->BitBlt(nullptr, nullptr, nullptr, nullptr, RECTL{300, 520, 540, 600},
                                                  nullptr, nullptr, hatch, &origin, 0xF0F0);
    if (hatch != nullptr) PlatEngineDeleteObject(hatch);
    return ok;
}

bool Image(HarnessCanvas* c) {
    HBITMAP_ENG bm = EngCreateBitmap(SIZEL{64, 48}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ* so = bm != nullptr ? EngLockSurface(reinterpret_cast<HSURF>(bm)) : nullptr;
    bool ok = so != nullptr;
    for (LONG y = 0; ok && y < 48; ++y) {
        auto* row = static_cast<BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta;
        for (LONG x = 0; x < 64; ++x) {
            row[x * 3] = static_cast<BYTE>(0x80);          // blue
            row[x * 3 + 1] = static_cast<BYTE>(y * 5);     // green
            row[x * 3 + 2] = static_cast<BYTE>(x * 4);     // red
        }
    }
    ok = ok && c->CopyBits(so, nullptr, nullptr, RECTL{300, 1000, 364, 1048}, POINTL{0, 0});
    if (so != nullptr) EngUnlockSurface(so);
    if (bm != nullptr) EngDeleteSurface(reinterpret_cast<HSURF>(bm));
    return ok;
}

bool DrawAcceptancePage(HarnessCanvas* c, void*) {
    std::vector<POINTL> line;
    for (LONG i = 0; i < 6; ++i) line.push_back(POINTL{300 + 32 * i, 1100});
    return HatchedPath(c) && HatchedRectangle(c) && Image(c) && DrawText(c, 0, 0xA001, u"ABA CD", line) &&
           DrawText(c, 90, 0xA002, u"ABA", {{1000, 1400}, {1000, 1368}, {1000, 1336}});
}

class GrAcceptanceTest : public GrJobTest {
protected:
    void SetUp() override {
        GrJobTest::SetUp();
        PLAT_ENGINE_FACE face{};
        face.pwszFaceName = kFace;
        face.flFontType = FO_TYPE_TRUETYPE;
        face.jWinCharSet = ANSI_CHARSET;
        face.jWinPitchAndFamily = FIXED_PITCH | FF_MODERN;
        face.usWinWeight = 400;
        face.fwdUnitsPerEm = 2048;
        face.fwdWinAscender = 1792;
        face.fwdWinDescender = 512;
        face.fwdAveCharWidth = 1024;
        face.wcDefaultChar = u'?';
        ASSERT_TRUE(PlatEngineAddFace(&face));
    }

    void PrintAndCompare(bool banding, const std::string& golden) {
        const std::vector<uint8_t> dm =
            banding ? Devmode({{ITEM_qdmQualityFuncTextBitmapSupport, 0}, {ITEM_qdmHiddenFunc26, 1},
                               {ITEM_qdmImagePrint, 1}})
                    : Devmode({{ITEM_qdmQualityFuncTextBitmapSupport, 0}, {ITEM_qdmHiddenFunc26, 1}});
        HarnessJob job;
        job.printerName = u"P1";
        job.documentName = u"Report";
        job.devmode = reinterpret_cast<const DEVMODEW*>(dm.data());
        job.drawPage = DrawAcceptancePage;
        std::string error;
        ASSERT_TRUE(HarnessPrintJob(job, &error)) << error;

        const std::string stream = Stream();
        const std::string expected = Expand(ReadGolden(golden + ".bin"));
        ASSERT_FALSE(expected.empty()) << golden;
        EXPECT_EQ(stream.size(), expected.size());
        size_t first = 0;
        while (first < stream.size() && first < expected.size() && stream[first] == expected[first]) ++first;
        EXPECT_EQ(first, expected.size()) << "first difference at byte " << first;
        EXPECT_EQ(Collapse(Trace()), ReadGolden(golden + ".trace"));
    }

    // A golden stream is kept as runs: {u32 n, byte} repeats the byte n
    // times; {u32 0x80000000 | n, n bytes} copies them.
    static std::string Expand(const std::string& packed) {
        std::string out;
        size_t at = 0;
        while (at + 4 <= packed.size()) {
            uint32_t head = 0;
            std::memcpy(&head, packed.data() + at, 4);
            at += 4;
            const uint32_t n = head & 0x7FFFFFFF;
            if (head & 0x80000000) {
                if (at + n > packed.size()) return {};
                out.append(packed, at, n);
                at += n;
            } else {
                if (at + 1 > packed.size()) return {};
                out.append(n, packed[at]);
                at += 1;
            }
        }
        return at == packed.size() ? out : std::string();
    }

    // Trace lines with repeats written once as "line *n".
    static std::string Collapse(const std::vector<std::string>& lines) {
        std::string out;
        for (size_t i = 0; i < lines.size();) {
            size_t j = i;
            while (j < lines.size() && lines[j] == lines[i]) ++j;
            out += lines[i];
            if (j - i > 1) out += " *" + std::to_string(j - i);
            out += "\n";
            i = j;
        }
        return out;
    }
};

TEST_F(GrAcceptanceTest, RecordModeMatchesGolden) { PrintAndCompare(false, "render_acceptance_records"); }

TEST_F(GrAcceptanceTest, BandingModeMatchesGolden) { PrintAndCompare(true, "render_acceptance_banding"); }

}  // namespace
