// Stretched transfers: images sent at their source size, host reductions,
// mirrored and clamped copies, masks, the memory-short fallbacks (rows
// straight into the record, halving, divisor retries) and the two engine
// punts.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "gr_draw_fixture.h"

namespace {

class GrStretchTest : public GrDrawTest {
protected:
    // A w x h bitmap whose pixel (x, y) (from the top) is value(x, y),
    // stored in the format's bytes.
    SURFOBJ* Bitmap(ULONG format, LONG w, LONG h, const std::function<uint32_t(LONG, LONG)>& value,
                    bool topDown = true) {
        HBITMAP_ENG bm = EngCreateBitmap(SIZEL{w, h}, 0, format, topDown ? BMF_TOPDOWN : 0, nullptr);
        SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(bm));
        const uint32_t bytes = format == BMF_8BPP ? 1 : format == BMF_16BPP ? 2 : format == BMF_24BPP ? 3 : 4;
        for (LONG y = 0; y < h; ++y) {
            auto* row = static_cast<uint8_t*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta;
            for (LONG x = 0; x < w; ++x) {
                const uint32_t v = value(x, y);
                std::memcpy(row + x * bytes, &v, bytes);
            }
        }
        bitmaps_.push_back(so);
        return so;
    }
    void TearDown() override {
        for (SURFOBJ* so : bitmaps_) {
            HSURF h = so->hsurf;
            EngUnlockSurface(so);
            EngDeleteSurface(h);
        }
        PlatEngineSetBitmapLimit(0);
        GrDrawTest::TearDown();
    }
    struct Image {
        uint8_t flags1, flags2;
        RECTL dest;
        int32_t blitX, blitY;
        uint32_t sourceWidth, rows;
        std::string rest;  // palette and rows
    };
    // The image records of a run of records.
    std::vector<Image> Images(const std::string& r) {
        std::vector<Image> out;
        size_t at = 0;
        for (int op : Opcodes(r)) {
            uint32_t len = 4;
            if (op == REC_COLOR) len = static_cast<uint8_t>(r[at + 1]);
            else if (op == REC_IMAGE || op == REC_RECT) std::memcpy(&len, r.data() + at + 4, 4);
            else if (op == REC_PATTERN) len = 8;
            if (op == REC_IMAGE) {
                Image img{};
                img.flags1 = static_cast<uint8_t>(r[at + 1]);
                img.flags2 = static_cast<uint8_t>(r[at + 2]);
                std::memcpy(&img.dest, r.data() + at + 8, 16);
                std::memcpy(&img.blitX, r.data() + at + 24, 4);
                std::memcpy(&img.blitY, r.data() + at + 28, 4);
                std::memcpy(&img.sourceWidth, r.data() + at + 32, 4);
                std::memcpy(&img.rows, r.data() + at + 36, 4);
                img.rest = r.substr(at + 56, len - 56);
                out.push_back(img);
            }
            at += len;
        }
        return out;
    }
    BOOL Stretch(SURFOBJ* src, RECTL dest, RECTL from, SURFOBJ* mask = nullptr, XLATEOBJ* xlo = nullptr) {
        POINTL zero = {0, 0};
        return DrvStretchBlt(target_, src, mask, nullptr, xlo, nullptr, nullptr, &dest, &from, mask ? &zero : nullptr,
                             COLORONCOLOR);
    }
    std::vector<SURFOBJ*> bitmaps_;
};

uint32_t Rgb(LONG x, LONG y) { return static_cast<uint32_t>(x | y << 8 | 0x40 << 16); }

TEST_F(GrStretchTest, SentAtSourceSizeOrReducedOnHost) {
    SURFOBJ* src = Bitmap(BMF_24BPP, 100, 100, Rgb);
    ASSERT_TRUE(Stretch(src, {10, 20, 410, 420}, {0, 0, 100, 100}));
    std::vector<Image> images = Images(Take());
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].dest.right - images[0].dest.left, 400);
    EXPECT_EQ(images[0].sourceWidth, 100u);
    EXPECT_EQ(images[0].rows, 100u);
    EXPECT_EQ(images[0].flags2, 0x24);
    // Onto 50 x 50: at the source size unless the device reduces on the host.
    ASSERT_TRUE(Stretch(src, {0, 0, 50, 50}, {0, 0, 100, 100}));
    images = Images(Take());
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].sourceWidth, 100u);
    dev()->reduceImagesOnHost = 1;
    ASSERT_TRUE(Stretch(src, {0, 0, 50, 50}, {0, 0, 100, 100}));
    images = Images(Take());
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].sourceWidth, 50u);
    EXPECT_EQ(images[0].rows, 50u);
    EXPECT_EQ(images[0].blitX, 0);
    // Pixel (1, 1) of the reduction is source pixel (3, 3) (nearest, centres).
    EXPECT_EQ(images[0].rest.substr(152 + 3, 3), Bytes({3, 3, 0x40}));
}

TEST_F(GrStretchTest, MirroredClampedAndMasked) {
    SURFOBJ* src = Bitmap(BMF_24BPP, 4, 2, Rgb);
    // Mirrored horizontally: a host copy with the row reversed.
    ASSERT_TRUE(Stretch(src, {8, 0, 0, 2}, {0, 0, 4, 2}));
    std::vector<Image> images = Images(Take());
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].dest.left, 0);
    EXPECT_EQ(images[0].dest.right, 8);
    EXPECT_EQ(images[0].rest.substr(0, 12), Bytes({3, 0, 0x40, 2, 0, 0x40, 1, 0, 0x40, 0, 0, 0x40}));
    // A source running past the right edge is clamped: a copy of 2 columns.
    ASSERT_TRUE(Stretch(src, {0, 0, 8, 2}, {2, 0, 9, 2}));
    images = Images(Take());
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].sourceWidth, 2u);
    EXPECT_EQ(images[0].rest.substr(0, 6), Bytes({2, 0, 0x40, 3, 0, 0x40}));
    // A mask (0xCCAA): the inverted mask first, then the source.
    HBITMAP_ENG mb = EngCreateBitmap(SIZEL{4, 2}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ* mask = EngLockSurface(reinterpret_cast<HSURF>(mb));
    std::memset(mask->pvBits, 0, mask->cjBits);
    static_cast<uint8_t*>(mask->pvScan0)[0] = 0xC0;
    bitmaps_.push_back(mask);
    ASSERT_TRUE(Stretch(src, {0, 0, 4, 2}, {0, 0, 4, 2}, mask));
    const std::string out = Take();
    std::vector<int> ops = Opcodes(out);
    EXPECT_EQ(std::vector<int>(ops.end() - 4, ops.end()), (std::vector<int>{REC_ROP, REC_IMAGE, REC_ROP, REC_IMAGE}));
    images = Images(out);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(static_cast<uint8_t>(images[0].rest[0]) & 0xF0, 0x30);  // source where the mask is 0
    EXPECT_EQ(images[1].rest.substr(0, 12), Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0x40, 3, 0, 0x40}));
}

TEST_F(GrStretchTest, MemoryShortFallbacks) {
    // A 16-bit source without a full-size bitmap: reduced by 2, flagged.
    SURFOBJ* sixteen = Bitmap(BMF_16BPP, 40, 20, [](LONG, LONG) { return 0x7FFFu; });
    SURFOBJ* eight = Bitmap(BMF_8BPP, 5, 3, [](LONG x, LONG y) { return static_cast<uint32_t>(x + 10 * y); }, false);
    SURFOBJ* wide = Bitmap(BMF_32BPP, 9, 7, Rgb);
    PlatEngineSetBitmapLimit(40 * 20 * 3 - 1);
    ASSERT_TRUE(Stretch(sixteen, {0, 0, 40, 20}, {0, 0, 40, 20}));
    std::vector<Image> images = Images(Take());
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].flags1, 0x02);
    EXPECT_EQ(images[0].sourceWidth, 20u);
    EXPECT_EQ(images[0].rows, 10u);
    EXPECT_EQ(images[0].rest.substr(0, 3), Bytes({0xFF, 0xFF, 0xFF}));
    // No bitmap at all: no divisor works.
    PlatEngineSetBitmapLimit(1);
    EXPECT_FALSE(Stretch(sixteen, {0, 0, 40, 20}, {0, 0, 40, 20}));
    EXPECT_EQ(Images(Take()).size(), 0u);

    // An 8-bit source: rows straight into the record, the palette to the
    // translation's count and zeros after it; mirrored vertically.
    const ULONG two[2] = {0x010203, 0x040506};
    XLATEOBJ* xlo = PlatEngineCreateXlate(0, PAL_INDEXED, PAL_BGR, 2, two);
    Keep(xlo);
    PlatEngineSetBitmapLimit(8);
    ASSERT_TRUE(Stretch(eight, {0, 9, 5, 0}, {0, 1, 3, 3}, nullptr, xlo));
    images = Images(Take());
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].flags2, 0x02);
    EXPECT_EQ(images[0].sourceWidth, 3u);
    EXPECT_EQ(images[0].rows, 2u);
    EXPECT_EQ(images[0].rest.substr(0, 9), Bytes({3, 2, 1, 6, 5, 4, 0, 0, 0}));
    EXPECT_EQ(images[0].rest.substr(768), Bytes({20, 21, 22, 0, 10, 11, 12, 0}));

    // A 32-bit source reduced on both axes: halved, exactly h / 2 rows.
    PlatEngineSetBitmapLimit(9 * 3 + 3);  // room for one row, not the image
    ASSERT_TRUE(Stretch(wide, {0, 0, 4, 3}, {0, 0, 9, 7}));
    images = Images(Take());
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].flags1, 0x02);
    EXPECT_EQ(images[0].flags2, 0x24);
    EXPECT_EQ(images[0].sourceWidth, 4u);
    EXPECT_EQ(images[0].rows, 3u);
    ASSERT_EQ(images[0].rest.size(), 3u * 12);
    EXPECT_EQ(images[0].rest.substr(12, 12), Bytes({0, 2, 0x40, 2, 2, 0x40, 4, 2, 0x40, 6, 2, 0x40}));
}

TEST_F(GrStretchTest, LargeThirtyTwoBitSourceIsHalved) {
    // 2,000 x 1,800 as 24 bits is 10,800,000 bytes, above 10,485,760.
    SURFOBJ* big = Bitmap(BMF_32BPP, 2000, 1800, [](LONG x, LONG y) { return static_cast<uint32_t>((x & 0xFF) | (y & 0xFF) << 8); });
    PlatEngineSetBitmapLimit(2000 * 3 + 4);
    // Rows leave in pieces of about 1 MB: the record is read from the output.
    unit_->BindOutput();
    ASSERT_TRUE(Stretch(big, {0, 0, 4000, 3600}, {0, 0, 2000, 1800}));
    ASSERT_TRUE(GrFlushRecords(w()));
    std::string records;
    const std::string& out = UnitDevice::written;
    for (size_t at = 0; at + 8 <= out.size();) {
        uint32_t len = 0;
        std::memcpy(&len, out.data() + at + 4, 4);
        records += out.substr(at + 8, len);
        at += 8 + len;
    }
    std::vector<Image> images = Images(records);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].sourceWidth, 1000u);
    EXPECT_EQ(images[0].rows, 900u);
    EXPECT_EQ(images[0].rest.size(), 900u * 3000);
    EXPECT_EQ(images[0].rest.substr(3000 + 3, 3), Bytes({2, 2, 0}));  // row 1 is source row 2, pixel 1 is 2
}

TEST_F(GrStretchTest, EnginePunts) {
    SURFOBJ* src = Bitmap(BMF_24BPP, 4, 4, Rgb);
    RECTL dest = {0, 0, 8, 8};
    RECTL from = {0, 0, 4, 4};
    PLAT_ENGINE_CALL calls[8]{};
    // Banding, monochrome: the engine stretches with HALFTONE.
    dev()->banding = 1;
    dev()->colorProcess = 1;
    dev()->color = 1;
    PlatEngineClearCalls();
    EXPECT_TRUE(DrvStretchBlt(target_, src, nullptr, nullptr, nullptr, nullptr, nullptr, &dest, &from, nullptr,
                              COLORONCOLOR));
    ULONG n = PlatEngineGetCalls(calls, 8);
    ASSERT_GE(n, 1u);
    EXPECT_EQ(calls[n - 1].iKind, static_cast<ULONG>(PLAT_ENGINE_CALL_STRETCHBLT));
    EXPECT_EQ(calls[n - 1].iMode, static_cast<ULONG>(HALFTONE));
    // A 1-bit device surface: the engine halftones and calls back DrvCopyBits.
    dev()->banding = 0;
    dev()->monoDeviceSurface = 1;
    PlatEngineClearCalls();
    EXPECT_TRUE(DrvStretchBlt(target_, src, nullptr, nullptr, nullptr, nullptr, nullptr, &dest, &from, nullptr,
                              COLORONCOLOR));
    n = PlatEngineGetCalls(calls, 8);
    bool copied = false;
    for (ULONG i = 0; i < n && i < 8; ++i) copied = copied || calls[i].iKind == PLAT_ENGINE_CALL_DRV_COPYBITS;
    EXPECT_TRUE(copied);
    EXPECT_EQ(Opcodes(Take()).back(), REC_IMAGE);
    // DrvStretchBltROP with a hatch brush sends its pattern and colours first.
    dev()->monoDeviceSurface = 0;
    BRUSHOBJ* hatch = PlatEngineCreateHatchBrush(HS_CROSS, 0x0000FF, 0xFFFFFF, 0, target_);
    Keep(hatch);
    EXPECT_TRUE(DrvStretchBltROP(target_, src, nullptr, nullptr, nullptr, nullptr, nullptr, &dest, &from, nullptr,
                                 COLORONCOLOR, hatch, 0xCCCC));
    const std::vector<int> ops = Opcodes(Take());
    EXPECT_EQ(ops.front(), REC_BACKGROUND_MODE);
    EXPECT_EQ(ops.back(), REC_IMAGE);
}

}  // namespace
