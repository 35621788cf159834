// The standard test page printed through the harness in record mode and in
// banding mode: the page's record sequence, derived call by call from the
// caches' write-on-change rules, its bytes against the golden file, and the
// band images holding what the engine drew.

#include <gtest/gtest.h>

#include <cstring>

#include "gr_draw_fixture.h"
#include "gr_job_fixture.h"

namespace {

class GrTestPageTest : public GrJobTest {
protected:
    // The page's records joined from the record blocks.
    std::string PageRecords() {
        std::string records;
        for (const StreamBlock& b : ParseBlocks(Stream()))
            if (b.code == BLOCK_RECORDS) records += b.payload;
        return records;
    }
};

TEST_F(GrTestPageTest, RecordMode) {
    HarnessJob job;
    job.printerName = u"P1";
    job.drawPage = HarnessDrawTestPage;
    std::string error;
    ASSERT_TRUE(HarnessPrintJob(job, &error)) << error;
    const std::vector<int> expected = {
        REC_PAGE_START,
        // Filled rectangle, solid red: the whole state, then the path.
        REC_PATTERN, REC_COLOR, REC_BACKGROUND_MODE, REC_ROP, REC_PATH,
        // Stroked triangle, geometric pen: the four pen records, a line colour.
        REC_PEN, REC_DASH_PHASE, REC_LINE_CAP, REC_LINE_JOIN, REC_COLOR, REC_PATH,
        // Hatched oval stroked and filled: split into the fill (hatch) ...
        REC_PATTERN, REC_COLOR, REC_PATH_CURVES,
        // ... and the cosmetic stroke: width, cap and join change; solid again.
        REC_PEN, REC_LINE_CAP, REC_LINE_JOIN, REC_PATTERN, REC_COLOR, REC_PATH_CURVES,
        // Pattern fill (PATCOPY): the colour pattern, a fill colour, a rectangle.
        REC_PATTERN, REC_COLOR, REC_RECT,
        // Dashed line: the pattern and the miter limit of a styled line.
        REC_PEN, REC_LINE_JOIN, REC_PATTERN, REC_COLOR, REC_PATH,
        // Oval under a complex clip: the clip outline, then the fill.
        REC_COLOR, REC_PATH, REC_PATH_CURVES,
        // Colour image by DrvCopyBits: the clip is reset.
        REC_CLIP_RESET, REC_IMAGE,
        // Grey image by DrvBitBlt: an image colour state.
        REC_COLOR, REC_IMAGE,
        // Stretched image.
        REC_IMAGE,
        REC_PAGE_END,
    };
    const std::string records = PageRecords();
    EXPECT_EQ(GrDrawTest::Opcodes(records), expected);
    // Byte for byte, as tests/fixtures/golden/make_testpage_golden.py derives them.
    const std::string golden = ReadGolden("render_testpage_records.bin");
    ASSERT_EQ(records.size(), golden.size());
    size_t first = 0;
    while (first < golden.size() && records[first] == golden[first]) ++first;
    EXPECT_EQ(first, golden.size()) << "first difference at byte " << first;
}

TEST_F(GrTestPageTest, BandingMode) {
    const std::vector<uint8_t> dm = Devmode({{ITEM_qdmImagePrint, 1}});
    HarnessJob job;
    job.printerName = u"P1";
    job.devmode = reinterpret_cast<const DEVMODEW*>(dm.data());
    job.drawPage = HarnessDrawTestPage;
    std::string error;
    ASSERT_TRUE(HarnessPrintJob(job, &error)) << error;
    const std::string records = PageRecords();
    std::vector<int> expected = {REC_PAGE_START, REC_ROP};
    // 4,760 px: 596 row bytes, 515 rows -> 512 + 32 = 544; 6,815 rows in 13 bands.
    expected.insert(expected.end(), 13, REC_IMAGE);
    expected.push_back(REC_PAGE_END);
    ASSERT_EQ(GrDrawTest::Opcodes(records), expected);
    // The bands' 8-bit grey rows (a monochrome machine) hold what the engine
    // drew: the pattern fill at page row 1300 (band 2, row 212) and the
    // colour image at page row 2100 (band 3, row 468), each from column 300.
    const uint32_t rowBytes = 4760;
    const auto pixel = [&](int band, int row, int column) {
        size_t at = 20;  // after the page start and the ROP
        for (int b = 0; b < band; ++b) {
            uint32_t len = 0;
            std::memcpy(&len, records.data() + at + 4, 4);
            at += len;
        }
        return static_cast<uint8_t>(records[at + 56 + static_cast<size_t>(row) * rowBytes + column]);
    };
    EXPECT_EQ(pixel(2, 212, 299), 0xFF);
    EXPECT_NE(pixel(2, 212, 300), 0xFF);
    EXPECT_EQ(pixel(3, 467, 300), 0xFF);
    EXPECT_NE(pixel(3, 468, 300), 0xFF);

    // The shapes the engine rasterises, where the record-mode page's path
    // records put them (page coordinates; grey = (306 R + 601 G + 117 B) >> 10).
    const auto page = [&](int x, int y) { return static_cast<int>(pixel(y / 544, y % 544, x)); };
    struct Probe {
        const char* what;
        int x, y;
        int grey;
    };
    const Probe probes[] = {
        // Red rectangle path (300,300)-(1500,900): pixels 300..1499 x 300..899.
        {"rectangle top left", 300, 300, 89},
        {"rectangle bottom right", 1499, 899, 89},
        {"left of the rectangle", 299, 300, 255},
        {"right of the rectangle", 1500, 300, 255},
        {"below the rectangle", 300, 900, 255},
        // Blue triangle, 12 wide: the base (y 900) covers rows 894..905.
        {"triangle base", 2400, 900, 72},
        {"triangle base's lower edge", 2400, 905, 72},
        {"below the base", 2400, 907, 255},
        {"inside the triangle", 2400, 880, 255},
        {"triangle apex", 2400, 300, 72},
        // Oval (3300,300)-(4400,900): the black 1-pixel outline through its
        // top, the green diagonal-cross hatch inside, aligned to the page
        // (row 600: 0x81, columns 0 and 7 of each 8).
        {"oval outline", 3850, 300, 0},
        {"oval hatch line", 3848, 600, 75},
        {"oval hatch gap", 3850, 600, 255},
        // Dashed line from (1800,1300): 3 pixels on, 1 off.
        {"dash", 1802, 1300, 0},
        {"dash gap", 1803, 1300, 255},
        {"next dash", 1804, 1300, 0},
        // Orange oval under the clip {3300..4400 x 1200..1500, 3300..3850 x 1500..1800}.
        {"clipped oval, first rectangle", 3850, 1350, 146},
        {"clipped oval, second rectangle", 3600, 1650, 146},
        {"clipped oval, outside the clip", 4100, 1650, 255},
    };
    for (const Probe& p : probes) EXPECT_EQ(page(p.x, p.y), p.grey) << p.what;
}

// The page is laid out for A4 at 600 dpi (4,760 x 6,815 printable pixels)
// and drawn, as a program draws, at the largest scale that fits the
// printable area GETDEVICEUNITS answers, the same across and down: at
// 1200 dpi twice as large, on a small paper smaller, never off the page.
TEST_F(GrTestPageTest, ScaledToThePrintableArea) {
    struct Case {
        const char* what;
        std::vector<uint8_t> devmode;
        RECTL patternFill;  // the PATCOPY rectangle, layout (300,1200)-(1500,1800)
    };
    const std::vector<Case> cases = {
        {"A4 600 dpi", Devmode({{ITEM_dmPaperSize, 9}}), {300, 1200, 1500, 1800}},
        // 9,521 x 13,631: 13,631 / 6,815 (just over 2).
        {"A4 1200 dpi", Devmode({{ITEM_dmPaperSize, 9}, {ITEM_dmPrintQuality, 1200}}), {600, 2400, 3000, 3600}},
        // 2,280 x 3,296: 2,280 / 4,760.
        {"A6 600 dpi", Devmode({{ITEM_dmPaperSize, 70}}), {143, 574, 718, 862}},
        // 2,275 x 5,500: 2,275 / 4,760.
        {"Envelope #10 600 dpi", Devmode({{ITEM_dmPaperSize, 20}}), {143, 573, 716, 860}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteHostFile("C/stream.bin", "");
        HarnessJob job;
        job.printerName = u"P1";
        job.devmode = reinterpret_cast<const DEVMODEW*>(c.devmode.data());
        job.drawPage = HarnessDrawTestPage;
        std::string error;
        ASSERT_TRUE(HarnessPrintJob(job, &error)) << error;
        const std::string records = PageRecords();
        ASSERT_GE(records.size(), 16u);
        int32_t width = 0, height = 0;
        std::memcpy(&width, records.data() + 4, 4);
        std::memcpy(&height, records.data() + 8, 4);
        // Each record's box: the rectangle's and each image's destination.
        std::vector<std::pair<int, RECTL>> boxes;
        for (size_t at : GrDrawTest::RecordOffsets(records)) {
            const int op = static_cast<uint8_t>(records[at]);
            if (op != REC_RECT && op != REC_IMAGE) continue;
            RECTL box{};
            ASSERT_LE(at + 24, records.size());
            std::memcpy(&box, records.data() + at + 8, 16);
            boxes.emplace_back(op, box);
        }
        ASSERT_EQ(boxes.size(), 4u);  // the pattern fill and three images
        EXPECT_EQ(boxes[0].first, REC_RECT);
        EXPECT_EQ(boxes[0].second.left, c.patternFill.left);
        EXPECT_EQ(boxes[0].second.top, c.patternFill.top);
        EXPECT_EQ(boxes[0].second.right, c.patternFill.right);
        EXPECT_EQ(boxes[0].second.bottom, c.patternFill.bottom);
        for (const auto& [op, box] : boxes) {
            SCOPED_TRACE(op);
            EXPECT_GE(box.left, 0);
            EXPECT_GE(box.top, 0);
            EXPECT_LE(box.right, width);
            EXPECT_LE(box.bottom, height);
        }
    }
}

}  // namespace
