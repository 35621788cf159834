// The off-screen GDI's text: the fixed metrics of a font's height, the
// runs ExtTextOutW and DrawTextW log (layout, ellipsis, word breaks,
// prefixes, tabs, alignment), what their pixels hold (glyphs, opaque and
// clipped boxes, prefix underlines), text in paths, and refused input.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gdi_fixture.h"
#include "plat_fixture.h"
#include "plat_test.h"
#include "windows.h"

namespace {

class GdiText : public PlatTest {
protected:
    void SetUp() override {
        PlatTest::SetUp();
        surface_ = std::make_unique<MemoryDc>(64, 40);
        ASSERT_TRUE(surface_->Valid());
        dc_ = surface_->Dc();
        Font(16);
        PlatGdiClearTextRuns();
    }
    void TearDown() override {
        if (oldFont_ != nullptr) SelectObject(dc_, oldFont_);
        for (HFONT f : fonts_) DeleteObject(f);
        surface_.reset();
        PlatTest::TearDown();
    }
    void Font(LONG height, LONG weight = FW_NORMAL) {
        LOGFONTW lf{};
        lf.lfHeight = height;
        lf.lfWeight = weight;
        HFONT f = CreateFontIndirectW(&lf);
        ASSERT_NE(f, nullptr);
        fonts_.push_back(f);
        HGDIOBJ old = SelectObject(dc_, f);
        if (oldFont_ == nullptr) oldFont_ = old;
    }
    std::vector<PLAT_GDI_TEXT_RUN> Runs() { return GdiTextRuns(); }
    DWORD Pixel(int x, int y) { return surface_->Pixel(x, y); }
    std::unique_ptr<MemoryDc> surface_;
    HDC dc_ = nullptr;
    HGDIOBJ oldFont_ = nullptr;
    std::vector<HFONT> fonts_;
};

TEST_F(GdiText, MetricsFollowTheHeight) {
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32W(dc_, u"abc", 3, &size));
    EXPECT_EQ(size.cx, 24);
    EXPECT_EQ(size.cy, 16);
    ASSERT_TRUE(GetTextExtentPointW(dc_, u"", 0, &size));
    EXPECT_EQ(size.cx, 0);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
    EXPECT_EQ(tm.tmHeight, 16);
    EXPECT_EQ(tm.tmAscent, 12);
    EXPECT_EQ(tm.tmDescent, 4);
    EXPECT_EQ(tm.tmAveCharWidth, 8);
    EXPECT_EQ(tm.tmMaxCharWidth, 8);
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);  // clear: fixed pitch
    ABC abc[3] = {};
    ASSERT_TRUE(GetCharABCWidthsW(dc_, 'a', 'c', abc));
    for (const ABC& a : abc) {
        EXPECT_EQ(a.abcA, 0);
        EXPECT_EQ(a.abcB, 8u);
        EXPECT_EQ(a.abcC, 0);
    }
    INT widths[2] = {};
    ASSERT_TRUE(GetCharWidth32W(dc_, 0x4E00, 0x4E01, widths));
    EXPECT_EQ(widths[1], 8);
    // A negative height is the same cell; 0 is 16; odd heights round the
    // width and descent down.
    struct Case {
        LONG height;
        LONG cy, cx, ascent;
    };
    const Case cases[] = {{-20, 20, 10, 15}, {0, 16, 8, 12}, {7, 7, 3, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        Font(c.height);
        ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
        EXPECT_EQ(tm.tmHeight, c.cy);
        EXPECT_EQ(tm.tmAveCharWidth, c.cx);
        EXPECT_EQ(tm.tmAscent, c.ascent);
    }
    // Refused input.
    EXPECT_FALSE(GetTextExtentPoint32W(dc_, u"abc", -1, &size));
    EXPECT_FALSE(GetTextExtentPoint32W(dc_, nullptr, 2, &size));
    EXPECT_FALSE(GetCharABCWidthsW(dc_, 'c', 'a', abc));
    EXPECT_FALSE(GetTextMetricsW(reinterpret_cast<HDC>(0x4321), &tm));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(GdiText, FaceNameIsCutToTheBuffer) {
    LOGFONTW lf{};
    lf.lfHeight = 12;
    std::u16string face = u"Sample Sans";
    face.copy(lf.lfFaceName, face.size());
    HFONT f = CreateFontIndirectW(&lf);
    fonts_.push_back(f);
    SelectObject(dc_, f);
    WCHAR name[8] = {};
    EXPECT_EQ(GetTextFaceW(dc_, 0, nullptr), 12);
    EXPECT_EQ(GetTextFaceW(dc_, 8, name), 8);
    EXPECT_EQ(std::u16string(name), u"Sample ");
    EXPECT_EQ(GetTextFaceW(dc_, 0, name), 0);
}

TEST_F(GdiText, DrawTextLayout) {
    struct Case {
        const char* name;
        std::u16string text;
        RECT rect;
        UINT format;
        int height;                     // answer
        std::vector<std::u16string> lines;  // logged, in order
        std::vector<POINT> at;          // top left of each logged run
    };
    const Case cases[] = {
        {"ellipsis", u"abcdefgh", {0, 0, 40, 20}, DT_END_ELLIPSIS, 16, {u"ab..."}, {{0, 0}}},
        {"word break", u"abc def", {0, 0, 40, 40}, DT_WORDBREAK, 32, {u"abc", u"def"}, {{0, 0}, {0, 16}}},
        {"long word keeps its line", u"abcdefgh ij", {0, 0, 40, 40}, DT_WORDBREAK, 32, {u"abcdefgh", u"ij"},
         {{0, 0}, {0, 16}}},
        {"line ends", u"a\r\nbc\nd", {0, 0, 40, 60}, DT_LEFT, 48, {u"a", u"bc", u"d"}, {{0, 0}, {0, 16}, {0, 32}}},
        {"single line keeps line ends", u"a\nb", {0, 0, 40, 20}, DT_SINGLELINE, 16, {u"a\nb"}, {{0, 0}}},
        {"centre", u"ab", {0, 0, 40, 20}, DT_CENTER, 16, {u"ab"}, {{12, 0}}},
        {"right", u"ab", {0, 0, 40, 20}, DT_RIGHT, 16, {u"ab"}, {{24, 0}}},
        {"vertical centre", u"ab", {0, 0, 40, 30}, DT_SINGLELINE | DT_VCENTER, 23, {u"ab"}, {{0, 7}}},
        {"bottom", u"ab", {0, 4, 40, 30}, DT_SINGLELINE | DT_BOTTOM, 26, {u"ab"}, {{0, 14}}},
        {"prefixes", u"&File a&&b", {0, 0, 64, 20}, 0, 16, {u"File a&b"}, {{0, 0}}},
        {"no prefix", u"&File", {0, 0, 64, 20}, DT_NOPREFIX, 16, {u"&File"}, {{0, 0}}},
        {"tabs", u"a\tb", {0, 0, 200, 20}, DT_EXPANDTABS, 16, {u"a       b"}, {{0, 0}}},
        {"tab stop of 4", u"a\tb", {0, 0, 200, 20}, DT_EXPANDTABS | DT_TABSTOP | 0x400, 16, {u"a   b"}, {{0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlatGdiClearTextRuns();
        RECT r = c.rect;
        EXPECT_EQ(DrawTextW(dc_, c.text.c_str(), static_cast<int>(c.text.size()), &r, c.format), c.height);
        const std::vector<PLAT_GDI_TEXT_RUN> runs = Runs();
        ASSERT_EQ(runs.size(), c.lines.size());
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(std::u16string(runs[i].text), c.lines[i]);
            EXPECT_EQ(runs[i].call, static_cast<UINT>(PLAT_GDI_TEXT_DRAWTEXT));
            EXPECT_EQ(runs[i].rect.left, c.at[i].x);
            EXPECT_EQ(runs[i].rect.top, c.at[i].y);
            EXPECT_EQ(runs[i].rect.bottom - runs[i].rect.top, 16);
            EXPECT_EQ(runs[i].layout.right, c.rect.right);
        }
    }
}

TEST_F(GdiText, CalcRectMeasuresWithoutDrawing) {
    RECT r = {5, 5, 45, 5};
    EXPECT_EQ(DrawTextW(dc_, u"abc def", -1, &r, DT_CALCRECT | DT_WORDBREAK), 32);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.right, 29);  // the widest line, "abc"
    EXPECT_EQ(r.bottom, 37);
    RECT one = {0, 0, 0, 0};
    EXPECT_EQ(DrawTextW(dc_, u"abcdefgh", 8, &one, DT_CALCRECT | DT_SINGLELINE), 16);
    EXPECT_EQ(one.right, 64);
    EXPECT_EQ(PlatGdiTextRunCount(), 0u);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(Pixel(x, y), 0xFFFFFFu);
    // Refused: no rectangle, a count below -1, no text with a count.
    EXPECT_EQ(DrawTextW(dc_, u"a", 1, nullptr, 0), 0);
    EXPECT_EQ(DrawTextW(dc_, u"a", -2, &r, 0), 0);
    EXPECT_EQ(DrawTextW(dc_, nullptr, 3, &r, 0), 0);
    EXPECT_EQ(DrawTextW(reinterpret_cast<HDC>(0x4321), u"a", 1, &r, 0), 0);
}

TEST_F(GdiText, GlyphsBoxesAndClipping) {
    SetTextColor(dc_, RGB(0, 0, 0));
    SetBkColor(dc_, RGB(0, 0, 255));
    // Opaque mode: the cell box in the background colour, then the ink.
    // '|' is column 2 of 6 in the 8-pixel cell (pixel 3), design rows 2..8
    // of 12 in the 16-pixel cell (pixels 3..11).
    SetBkMode(dc_, OPAQUE);
    ASSERT_TRUE(TextOutW(dc_, 0, 0, u"|", 1));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool ink = x == 3 && y >= 3 && y <= 11;
            EXPECT_EQ(Pixel(x, y), ink ? 0x000000u : 0x0000FFu) << x << "," << y;
        }
    EXPECT_EQ(Pixel(8, 0), 0xFFFFFFu);
    // A character outside printable ASCII is a filled cell; transparent
    // mode leaves the rest alone.
    SetBkMode(dc_, TRANSPARENT);
    ASSERT_TRUE(TextOutW(dc_, 16, 0, u"\u00e9 ", 2));
    EXPECT_EQ(Pixel(16, 0), 0x000000u);
    EXPECT_EQ(Pixel(23, 15), 0x000000u);
    EXPECT_EQ(Pixel(24, 8), 0xFFFFFFu);
    // ETO_OPAQUE fills its rectangle; ETO_CLIPPED keeps the ink inside it.
    const RECT box = {32, 0, 36, 16};
    ASSERT_TRUE(ExtTextOutW(dc_, 32, 0, ETO_OPAQUE | ETO_CLIPPED, &box, u"\u00e9\u00e9", 2, nullptr));
    EXPECT_EQ(Pixel(35, 5), 0x000000u);
    EXPECT_EQ(Pixel(36, 5), 0xFFFFFFu);
    // Text alignment: right and baseline put the cells' right end and
    // baseline at the point.
    PlatGdiClearTextRuns();
    SetTextAlign(dc_, TA_RIGHT | TA_BASELINE);
    ASSERT_TRUE(ExtTextOutW(dc_, 60, 30, 0, nullptr, u"ab", 2, nullptr));
    std::vector<PLAT_GDI_TEXT_RUN> runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].rect.left, 44);
    EXPECT_EQ(runs[0].rect.top, 18);
    EXPECT_EQ(runs[0].call, static_cast<UINT>(PLAT_GDI_TEXT_EXTTEXTOUT));
    EXPECT_EQ(runs[0].bkMode, TRANSPARENT);
    // TA_UPDATECP starts at the current position and moves it on.
    SetTextAlign(dc_, TA_UPDATECP);
    MoveToEx(dc_, 2, 20, nullptr);
    ASSERT_TRUE(TextOutW(dc_, 99, 99, u"abc", 3));
    POINT cp{};
    GetCurrentPositionEx(dc_, &cp);
    EXPECT_EQ(cp.x, 26);
    runs = Runs();
    EXPECT_EQ(runs.back().rect.left, 2);
    EXPECT_EQ(runs.back().rect.top, 20);
    EXPECT_FALSE(TextOutW(dc_, 0, 0, u"a", -1));
    EXPECT_FALSE(ExtTextOutW(dc_, 0, 0, 0, nullptr, nullptr, 2, nullptr));
}

TEST_F(GdiText, DrawTextClipsUnderlinesAndEscapement) {
    SetBkMode(dc_, TRANSPARENT);
    // The prefix's underline: row ascent + 1 (13) under 'F' only.
    RECT r = {0, 0, 64, 20};
    ASSERT_EQ(DrawTextW(dc_, u"&F\u00e9", -1, &r, 0), 16);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(Pixel(x, 13), 0x000000u) << x;
    EXPECT_EQ(Pixel(8, 13), 0x000000u);  // the filled cell, not an underline
    // Without DT_NOCLIP the ink stays in the rectangle.
    ASSERT_TRUE(PatBlt(dc_, 0, 0, 64, 40, WHITENESS));
    RECT narrow = {0, 20, 4, 40};
    DrawTextW(dc_, u"\u00e9", 1, &narrow, 0);
    EXPECT_EQ(Pixel(3, 20), 0x000000u);
    EXPECT_EQ(Pixel(4, 20), 0xFFFFFFu);
    DrawTextW(dc_, u"\u00e9", 1, &narrow, DT_NOCLIP);
    EXPECT_EQ(Pixel(4, 20), 0x000000u);
    // Escapement is logged with the font; the cells stay upright.
    LOGFONTW lf{};
    lf.lfHeight = 16;
    lf.lfEscapement = 900;
    HFONT f = CreateFontIndirectW(&lf);
    fonts_.push_back(f);
    SelectObject(dc_, f);
    PlatGdiClearTextRuns();
    TextOutW(dc_, 0, 0, u"ab", 2);
    const std::vector<PLAT_GDI_TEXT_RUN> runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].font.lfEscapement, 900);
    EXPECT_EQ(runs[0].rect.right, 16);
    EXPECT_EQ(runs[0].rect.bottom, 16);
}

TEST_F(GdiText, TextInAPathIsItsCells) {
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc_, red);
    ASSERT_TRUE(BeginPath(dc_));
    ASSERT_TRUE(TextOutW(dc_, 2, 2, u"A", 1));
    ASSERT_TRUE(EndPath(dc_));
    EXPECT_EQ(Pixel(5, 8), 0xFFFFFFu);  // nothing drawn yet
    ASSERT_TRUE(StrokePath(dc_));
    // The cell (2,2)-(10,18) outlined through those pixel rows and columns.
    EXPECT_EQ(Pixel(2, 2), 0xFF0000u);
    EXPECT_EQ(Pixel(10, 10), 0xFF0000u);
    EXPECT_EQ(Pixel(6, 18), 0xFF0000u);
    EXPECT_EQ(Pixel(6, 10), 0xFFFFFFu);
    SelectObject(dc_, oldPen);
    DeleteObject(red);
}

}  // namespace
