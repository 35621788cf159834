// Text in print jobs through the installed renderer: the page's end empties
// the glyph cache, so the next page carries its glyph definitions and font
// selection again.

#include <gtest/gtest.h>

#include <map>

#include "gr_job_fixture.h"
#include "gr_unit_device.h"
#include "plat_engine_test.h"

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

class GrTextJob : public GrJobTest {
protected:
    bool PrintText(unsigned pages, const std::vector<uint8_t>& dm) {
        HarnessJob job;
        job.printerName = u"P1";
        job.pages = pages;
        job.devmode = reinterpret_cast<const DEVMODEW*>(dm.data());
        job.drawPage = DrawText;
        std::string error;
        const bool ok = HarnessPrintJob(job, &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
};

}  // namespace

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
