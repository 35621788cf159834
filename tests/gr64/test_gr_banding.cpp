// Banding jobs printed through the harness: the band heights, one image
// record per band with the banding mark, the band loop's end, and drawing
// that lands in the band that holds it.

#include <gtest/gtest.h>

#include <cstring>

#include "gr_draw_fixture.h"
#include "gr_job_fixture.h"

namespace {

class GrBandingTest : public GrJobTest {};

struct BandImage {
    RECTL dest;
    uint8_t flags2;
    uint8_t flags3;
    uint32_t sourceWidth;
    uint32_t rows;
    std::string bits;  // the rows
};

// The image records of the page records in a stream.
std::vector<BandImage> BandImages(const std::string& stream, std::vector<int>* opcodes) {
    std::string records;
    for (const StreamBlock& b : ParseBlocks(stream))
        if (b.code == BLOCK_RECORDS) records += b.payload;
    *opcodes = GrDrawTest::Opcodes(records);
    std::vector<BandImage> out;
    size_t at = 0;
    for (int op : *opcodes) {
        uint32_t len = 0;
        if (op == REC_PAGE_START) len = 16;
        else if (op == REC_PAGE_END || op == REC_ROP) len = 4;
        else std::memcpy(&len, records.data() + at + 4, 4);
        if (op == REC_IMAGE) {
            BandImage img{};
            std::memcpy(&img.dest, records.data() + at + 8, 16);
            img.flags2 = static_cast<uint8_t>(records[at + 2]);
            img.flags3 = static_cast<uint8_t>(records[at + 3]);
            std::memcpy(&img.sourceWidth, records.data() + at + 32, 4);
            std::memcpy(&img.rows, records.data() + at + 36, 4);
            img.bits = records.substr(at + 56, len - 56);
            out.push_back(img);
        }
        at += len;
    }
    return out;
}

// A black bar over page rows 300-309, columns 0-63.
bool DrawBar(HarnessCanvas* canvas, void*) {
    const RECTL bar = {0, 300, 64, 310};
    return canvas->BitBlt(nullptr, nullptr, nullptr, nullptr, bar, nullptr, nullptr, nullptr, nullptr, 0x0000) != FALSE;
}

TEST_F(GrBandingTest, BandsOfOnePage) {
    ConfigureOutput();
    struct Case {
        const char* name;
        std::vector<uint8_t> devmode;
        int32_t width, height;  // the page in pixels
        int32_t band;           // 307,200 / row bytes of 1-bit rows, to 32, + 32
        uint32_t bands;
        uint8_t flags;        // byte 2 of the band records
        uint32_t rowBytes;    // of the band records' rows
        uint32_t barBytes;    // row bytes the 64-pixel bar covers
    };
    const std::vector<Case> cases = {
        // 9,521 px: 1,192 row bytes, 257 rows -> 256 + 32.
        {"1-bit A4 1200 dpi",
         Devmode({{ITEM_dmPrintQuality, 1200}, {ITEM_dmColor, 1}, {ITEM_qdmColorProcess, 1}, {ITEM_qdmImagePrint, 1}}),
         9521, 13631, 288, 48, 0x20, 1192, 8},
        // 2,280 px: 288 row bytes, 1,066 rows -> 1,056 + 32.
        {"24-bit A6 600 dpi",
         Devmode({{ITEM_dmPrintQuality, 600}, {ITEM_dmColor, 2}, {ITEM_qdmColorProcess, 2}, {ITEM_qdmImagePrint, 1},
                  {ITEM_dmPaperSize, 70}}),
         // The sample printer is a colour machine: 24-bit bands go out as
         // 24-bit rows, three bytes a pixel.
         2280, 3296, 1088, 4, 0x24, 2280 * 3, 64 * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteHostFile("C/stream.bin", "");
        HarnessJob job;
        job.printerName = u"P1";
        job.devmode = reinterpret_cast<const DEVMODEW*>(c.devmode.data());
        job.drawPage = DrawBar;
        std::string error;
        ASSERT_TRUE(HarnessPrintJob(job, &error)) << error;
        std::vector<int> ops;
        const std::vector<BandImage> images = BandImages(Stream(), &ops);
        ASSERT_EQ(images.size(), c.bands);
        EXPECT_EQ(ops.front(), REC_PAGE_START);
        EXPECT_EQ(ops.back(), REC_PAGE_END);
        const uint32_t rowBytes = c.rowBytes;
        for (uint32_t i = 0; i < images.size(); ++i) {
            SCOPED_TRACE(i);
            const BandImage& img = images[i];
            // Every band is band rows high but the last, which ends with
            // the page: no row below the page is sent.
            const LONG top = static_cast<LONG>(i) * c.band;
            const LONG bottom = i + 1 < images.size() ? top + c.band : c.height;
            EXPECT_EQ(img.dest.left, 0);
            EXPECT_EQ(img.dest.top, top);
            EXPECT_EQ(img.dest.right, c.width);
            EXPECT_EQ(img.dest.bottom, bottom);
            EXPECT_EQ(img.flags2, c.flags);
            EXPECT_EQ(img.flags3 & 0x04, 0x04);
            EXPECT_EQ(img.sourceWidth, static_cast<uint32_t>(c.width));
            EXPECT_EQ(img.rows, static_cast<uint32_t>(bottom - top));
            ASSERT_EQ(img.bits.size(), rowBytes * static_cast<uint32_t>(bottom - top));
        }
        EXPECT_LT(static_cast<int32_t>(c.bands - 1) * c.band, c.height);
        EXPECT_GE(static_cast<int32_t>(c.bands) * c.band, c.height);
        // The bar is in the band holding rows 300-309, at its own rows.
        const uint32_t b = 300 / c.band;
        const std::string& bits = images[b].bits;
        const uint32_t first = 300 - b * c.band;
        EXPECT_EQ(bits.substr((first - 1) * rowBytes, 8), std::string(8, '\xFF'));
        EXPECT_EQ(bits.substr(first * rowBytes, 8), std::string(8, '\0'));
        EXPECT_EQ(bits.substr((first + 9) * rowBytes, 8), std::string(8, '\0'));
        EXPECT_EQ(bits.substr((first + 10) * rowBytes, 8), std::string(8, '\xFF'));
        EXPECT_EQ(bits.substr(first * rowBytes + c.barBytes, 4), std::string(4, '\xFF'));
    }
}

TEST(GrBandRows, HeightsOfPageWidths) {
    struct Case {
        LONG width, pageHeight, rows;
    };
    const Case cases[] = {
        {4800, 7000, 544},  // 600 row bytes: 512 rows, + 32
        {4800, 544, 544},   // a page of exactly one band
        {4800, 300, 300},   // a page shorter than one band
        {32, 100000, 76832},  // 4 row bytes: 76,800 rows, + 32
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(GrBandRows(c.width, c.pageHeight), c.rows);
    }
}

}  // namespace
