// Text in print jobs through the installed renderer: the page's end empties
// the glyph cache, so the next page carries its glyph definitions and font
// selection again.

#include <gtest/gtest.h>

#include <map>

#include "gr_job_fixture.h"
#include "gr_unit_device.h"
#include "harness_testtext.h"
#include "plat_engine_test.h"
#include "plat_test.h"

namespace {

// Each page draws "ABA" in one font (the same identity on every page).
bool DrawText(HarnessCanvas* canvas, void*) {
    XFORML x{};
    PlatEngineFontXform(50, 2048, 0, FALSE, &x);
    FONTOBJ* font = PlatEngineCreateFont(u"Arial", &x, 0, 0x4242);
    if (font == nullptr) return false;
    const POINTL at[3] = {{300, 400}, {330, 400}, {360, 400}};
    PLAT_ENGINE_TEXT t{};
    t.pfo = font;
    t.pwsz = u"ABA";
    t.cGlyphs = 3;
    t.pptl = at;
    t.flAccel = SO_HORIZONTAL;
    STROBJ* str = PlatEngineCreateFontString(&t);
    BRUSHOBJ* black = PlatEngineCreateSolidBrush(0, 0, canvas->Target());
    const BOOL ok = str != nullptr && black != nullptr &&
                    canvas->TextOut(str, font, nullptr, nullptr, nullptr, black, nullptr, nullptr, 0x0D0D);
    PlatEngineDeleteObject(black);
    PlatEngineDeleteObject(str);
    PlatEngineDeleteObject(font);
    return ok == TRUE;
}

// The records of each page (the record blocks after each page start).
std::vector<std::vector<StreamRecord>> PageRecords(const std::string& stream) {
    std::vector<std::string> pages;
    for (const StreamBlock& b : ParseBlocks(stream)) {
        if (b.code == BLOCK_PAGE_START) pages.emplace_back();
        if (b.code == BLOCK_RECORDS && !pages.empty()) pages.back() += b.payload;
    }
    std::vector<std::vector<StreamRecord>> out;
    for (const std::string& p : pages) out.push_back(ParseRecords(p));
    return out;
}

bool DrawTestText(HarnessCanvas* canvas, void*) { return HarnessDrawTestText(canvas, 300, 300); }

class GrTextJob : public GrJobTest {
protected:
    bool PrintText(unsigned pages, const std::vector<uint8_t>& dm, HarnessDrawPage draw = DrawText) {
        HarnessJob job;
        job.printerName = u"P1";
        job.pages = pages;
        job.devmode = reinterpret_cast<const DEVMODEW*>(dm.data());
        job.drawPage = draw;
        std::string error;
        const bool ok = HarnessPrintJob(job, &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
};

TEST_F(GrTextJob, EveryPageCarriesItsGlyphDefinitionsAndFont) {
    ConfigureOutput();
    ASSERT_TRUE(PrintText(2, Devmode({{ITEM_qdmQualityFuncTextBitmapSupport, 0}, {ITEM_qdmHiddenFunc26, 1}})));
    const std::vector<std::vector<StreamRecord>> pages = PageRecords(Stream());
    ASSERT_EQ(pages.size(), 2u);
    for (size_t p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(Only(pages[p], {REC_DOWNLOAD_FONT}).size(), 1u);
        const std::vector<StreamRecord> defs = Only(pages[p], {REC_GLYPH_DEFINE});
        ASSERT_EQ(defs.size(), 2u);
        EXPECT_EQ(Get16(defs[0].bytes, 24), 'A');
        EXPECT_EQ(Get16(defs[1].bytes, 24), 'B');
        EXPECT_EQ(Only(pages[p], {REC_GLYPH_RUN}).size(), 1u);
    }
}

TEST_F(GrTextJob, DeviceTextSelectsItsFontOnEveryPage) {
    ConfigureOutput();
    ASSERT_TRUE(PrintText(2, Devmode({{ITEM_qdmQualityFuncTextBitmapSupport, 1}, {ITEM_qdmQualityFuncTextBitmap, 0}})));
    const std::vector<std::vector<StreamRecord>> pages = PageRecords(Stream());
    ASSERT_EQ(pages.size(), 2u);
    for (const std::vector<StreamRecord>& page : pages) {
        const std::vector<StreamRecord> fonts = Only(page, {REC_DEVICE_FONT, REC_DOWNLOAD_FONT});
        ASSERT_EQ(fonts.size(), 1u);
        EXPECT_EQ(fonts[0].opcode, REC_DEVICE_FONT);
        EXPECT_EQ(std::string(fonts[0].bytes.c_str() + 24), "Arial");
        EXPECT_EQ(Only(page, {REC_TEXT_RUN}).size(), 1u);
    }
}

TEST_F(GrTextJob, TestPageTextTakesEachRoute) {
    PlatSetProfileValue("CodePage", "932");
    ConfigureOutput();
    const std::string mincho = "\x96\xBE\x92\xA9";
    // Text as text: a device run, outlines, rotated characters, a device
    // run in the resident face.
    ASSERT_TRUE(PrintText(1, Devmode({{ITEM_qdmQualityFuncTextBitmapSupport, 0}, {ITEM_qdmHiddenFunc26, 0}}),
                          DrawTestText));
    std::vector<std::vector<StreamRecord>> pages = PageRecords(Stream());
    ASSERT_EQ(pages.size(), 1u);
    std::vector<StreamRecord> fonts = Only(pages[0], {REC_DEVICE_FONT, REC_DOWNLOAD_FONT});
    ASSERT_EQ(fonts.size(), 4u);
    const char* names[] = {"Courier New", "Print Only Sans", "Arial", mincho.c_str()};
    const uint16_t kinds[] = {0x0008, 0x0200, 0x0008, 0x0008};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fonts[i].opcode, REC_DEVICE_FONT);
        EXPECT_EQ(std::string(fonts[i].bytes.c_str() + 24), names[i]);
        EXPECT_EQ(Get16(fonts[i].bytes, 4) & 0x0208, kinds[i]);
    }
    EXPECT_EQ(Get16(fonts[2].bytes, 8), 90);
    EXPECT_EQ(Only(pages[0], {REC_TEXT_RUN}).size(), 2u);
    // 25 outlines (the 2 blanks have no figures) and 12 rotated cells.
    EXPECT_EQ(Only(pages[0], {REC_CHAR}).size(), 25u + 12u);

    // Text as bitmaps: downloaded fonts with definitions and a run, the
    // rotated line glyph by glyph, the resident face still a device font.
    ASSERT_TRUE(PrintText(1, Devmode({{ITEM_qdmQualityFuncTextBitmapSupport, 0}, {ITEM_qdmHiddenFunc26, 1}}),
                          DrawTestText));
    pages = PageRecords(Stream());
    ASSERT_EQ(pages.size(), 2u);  // the output double keeps both jobs
    pages.erase(pages.begin());
    fonts = Only(pages[0], {REC_DEVICE_FONT, REC_DOWNLOAD_FONT});
    ASSERT_EQ(fonts.size(), 4u);
    const uint8_t opcodes[] = {REC_DOWNLOAD_FONT, REC_DOWNLOAD_FONT, REC_DOWNLOAD_FONT, REC_DEVICE_FONT};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(fonts[i].opcode, opcodes[i]) << i;
    EXPECT_EQ(Only(pages[0], {REC_GLYPH_RUN}).size(), 2u);
    EXPECT_EQ(Only(pages[0], {REC_GLYPH}).size(), 12u);
    EXPECT_FALSE(Only(pages[0], {REC_GLYPH_DEFINE}).empty());
    EXPECT_EQ(Only(pages[0], {REC_TEXT_RUN}).size(), 1u);
}

}  // namespace
