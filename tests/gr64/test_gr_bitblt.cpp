// Bit-block transfers: constant and brush fills, source transfers with the
// record's palette, host copies through temporary bitmaps, masked transfers
// as two images, copies from and to the device surface, the 24-bit region
// cut, the row-by-row writer and its failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "gr_draw_fixture.h"

namespace {

class GrBitBltTest : public GrDrawTest {
protected:
    // A w x h bitmap; bytes(y) gives the row y from the top (row bytes).
    SURFOBJ* Bitmap(ULONG format, LONG w, LONG h, bool topDown, const std::function<std::string(LONG)>& bytes) {
        HBITMAP_ENG bm = EngCreateBitmap(SIZEL{w, h}, 0, format, topDown ? BMF_TOPDOWN : 0, nullptr);
        SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(bm));
        for (LONG y = 0; y < h; ++y) {
            const std::string row = bytes(y);
            std::memcpy(static_cast<uint8_t*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta, row.data(),
                        row.size());
        }
        bitmaps_.push_back(so);
        return so;
    }
    XLATEOBJ* Xlate(const std::vector<ULONG>& entries, FLONG fl = 0) {
        XLATEOBJ* x = PlatEngineCreateXlate(fl, PAL_INDEXED, PAL_BGR, static_cast<ULONG>(entries.size()),
                                            entries.data());
        Keep(x);
        return x;
    }
    static std::vector<ULONG> Grey(uint32_t n) {
        std::vector<ULONG> out;
        for (uint32_t i = 0; i < n; ++i) {
            const ULONG g = i * 255 / (n - 1);
            out.push_back(g | g << 8 | g << 16);
        }
        return out;
    }
    // The image header for the given values.
    static std::string Header(int flags1, int flags2, int flags3, uint32_t length, int32_t x, int32_t y, int32_t cx,
                              int32_t cy, int32_t bx, int32_t by, uint32_t sw, uint32_t rows) {
        return Bytes({32, flags1, flags2, flags3}) + U32(length) + Rect(x, y, x + cx, y + cy) + I32(bx) + I32(by) +
               U32(sw) + U32(rows) + I32(x) + I32(y) + I32(cx) + I32(cy);
    }
    void TearDown() override {
        for (SURFOBJ* so : bitmaps_) {
            HSURF h = so->hsurf;
            EngUnlockSurface(so);
            EngDeleteSurface(h);
        }
        GrDrawTest::TearDown();
    }
    std::vector<SURFOBJ*> bitmaps_;
};

TEST_F(GrBitBltTest, Fills) {
    RECTL r = {10, 20, 30, 40};
    const std::string rect = Bytes({16, 0, 1, 0, 40, 0, 0, 0}) + Rect(10, 20, 30, 40) + Rect(10, 20, 30, 40);
    EXPECT_TRUE(DrvBitBlt(target_, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, nullptr, nullptr, 0xAAAA));
    EXPECT_EQ(Take(), "");
    // BLACKNESS: solid pattern, black on white, opaque, ROP 0xFF.
    ASSERT_TRUE(DrvBitBlt(target_, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, nullptr, nullptr, 0x0000));
    EXPECT_EQ(Take(), Bytes({64, 0, 0, 1, 0, 0, 0, 0}) + Bytes({48, 12, 0x09, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0}) +
                          Bytes({50, 2, 0, 0, 49, 0xFF, 0, 0}) + rect);
    // WHITENESS: white, ROP 0x00; the pattern stays solid.
    ASSERT_TRUE(DrvBitBlt(target_, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, nullptr, nullptr, 0xFFFF));
    EXPECT_EQ(Take(), Bytes({48, 12, 0x09, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}) + Bytes({49, 0x00, 0, 0}) + rect);
    // PATCOPY with a hatch: the pattern, ROP 0xCC.
    BRUSHOBJ* hatch = PlatEngineCreateHatchBrush(HS_CROSS, 0x0000FF, 0xFFFFFF, 0, target_);
    Keep(hatch);
    ASSERT_TRUE(DrvBitBlt(target_, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, hatch, nullptr, 0xF0F0));
    const std::string out = Take();
    EXPECT_EQ(Opcodes(out), (std::vector<int>{REC_PATTERN, REC_COLOR, REC_ROP, REC_RECT}));
    EXPECT_EQ(out.substr(0, 6), Bytes({64, 0x80, 32, 1, 128, 0}));
    EXPECT_EQ(out.substr(136 + 12, 4), Bytes({49, 0xCC, 0, 0}));
    // A fill under a complex clip of more than 5,000 curves goes as spans.
    std::vector<RECTL> many;
    for (LONG i = 0; i < 1700; ++i) many.push_back(RECTL{0, i * 2, 5 + i % 2, i * 2 + 1});
    CLIPOBJ* big = Clip(DC_COMPLEX, many, 3);
    dev()->limitLargePaths = 1;
    ASSERT_TRUE(DrvBitBlt(target_, nullptr, nullptr, big, nullptr, &r, nullptr, nullptr, nullptr, nullptr, 0x0000));
    const std::vector<int> ops = Opcodes(Take());
    EXPECT_EQ(ops, (std::vector<int>{REC_PATTERN, REC_COLOR, REC_ROP, REC_SPANS}));
}

TEST_F(GrBitBltTest, SourceTransfers) {
    RECTL r = {100, 200, 104, 202};
    POINTL origin = {0, 0};
    const auto rows8 = [](LONG y) { return Bytes({static_cast<int>(y), 1, 2, 3}); };
    SURFOBJ* eight = Bitmap(BMF_8BPP, 4, 2, true, rows8);
    // Grey 256 entries: depth code 2 with 0x80, no palette.
    ASSERT_TRUE(DrvBitBlt(target_, eight, nullptr, nullptr, Xlate(Grey(256)), &r, &origin, nullptr, nullptr, nullptr,
                          0xCCCC));
    std::string out = Take();
    EXPECT_EQ(Opcodes(out), (std::vector<int>{REC_BACKGROUND_MODE, REC_ROP, REC_COLOR, REC_IMAGE}));
    const std::string image = out.substr(out.size() - 64);
    EXPECT_EQ(image, Header(0, 0x82 + 0x20, 0, 64, 100, 200, 4, 2, 0, 0, 4, 2) + rows8(0) + rows8(1));
    // A colour palette travels: 768 bytes, its entries blue, green, red.
    std::vector<ULONG> colours = Grey(256);
    colours[1] = 0x00112233;
    ASSERT_TRUE(DrvBitBlt(target_, eight, nullptr, nullptr, Xlate(colours, XO_HOST_ICM), &r, &origin, nullptr, nullptr,
                          nullptr, 0xCCCC));
    out = Take();
    ASSERT_EQ(Opcodes(out), (std::vector<int>{REC_IMAGE}));
    EXPECT_EQ(out.substr(0, 8), Bytes({32, 0, 0x82, 0x08}) + U32(56 + 768 + 8));
    EXPECT_EQ(out.substr(56, 6), Bytes({0, 0, 0, 0x33, 0x22, 0x11}));
    // A palette shorter than the depth's: the rest of the record's palette is 0.
    ASSERT_TRUE(DrvBitBlt(target_, eight, nullptr, nullptr, Xlate({0xFFFFFF, 0x123456}), &r, &origin, nullptr,
                          nullptr, nullptr, 0xCCCC));
    out = Take();
    EXPECT_EQ(out.substr(56, 9), Bytes({0xFF, 0xFF, 0xFF, 0x56, 0x34, 0x12, 0, 0, 0}));
    EXPECT_EQ(out.substr(56 + 6, 762), std::string(762, '\0'));

    // A 16-bit source is always copied to 24 bits: no palette, blit 0, 0.
    SURFOBJ* sixteen = Bitmap(BMF_16BPP, 4, 2, false, [](LONG) { return Bytes({0xFF, 0x7F, 0, 0, 0x1F, 0, 0, 0x7C}); });
    ASSERT_TRUE(DrvBitBlt(target_, sixteen, nullptr, nullptr, nullptr, &r, &origin, nullptr, nullptr, nullptr, 0xCCCC));
    out = Take();
    ASSERT_EQ(Opcodes(out), (std::vector<int>{REC_IMAGE}));
    EXPECT_EQ(out.substr(0, 56), Header(0, 0x84 + 0x20, 0, 56 + 2 * 12, 100, 200, 4, 2, 0, 0, 4, 2));
    EXPECT_EQ(out.substr(56, 12), Bytes({0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF}));

    // A bitmap larger than the target is cut on the host from the source point.
    SURFOBJ* big = Bitmap(BMF_8BPP, 8, 4, false, [](LONG y) { return Bytes({0, 0, 0, 10 + static_cast<int>(y), 11, 12, 13, 0}); });
    POINTL from = {3, 1};
    ASSERT_TRUE(DrvBitBlt(target_, big, nullptr, nullptr, Xlate(Grey(256)), &r, &from, nullptr, nullptr, nullptr, 0xCCCC));
    out = Take();
    EXPECT_EQ(out.substr(out.size() - 64), Header(0, 0xA2, 0, 64, 100, 200, 4, 2, 0, 0, 4, 2) + Bytes({11, 11, 12, 13, 12, 11, 12, 13}));
}

TEST_F(GrBitBltTest, MaskedTransferIsTwoImages) {
    RECTL r = {0, 0, 8, 2};
    POINTL origin = {0, 0};
    SURFOBJ* src = Bitmap(BMF_8BPP, 8, 2, true, [](LONG) { return Bytes({1, 2, 3, 4, 5, 6, 7, 8}); });
    SURFOBJ* mask = Bitmap(BMF_1BPP, 8, 2, true, [](LONG) { return Bytes({0xF0, 0, 0, 0}); });
    ASSERT_TRUE(DrvBitBlt(target_, src, mask, nullptr, Xlate(Grey(256)), &r, &origin, &origin, nullptr, nullptr, 0xAACC));
    std::string out = Take();
    EXPECT_EQ(Opcodes(out), (std::vector<int>{REC_BACKGROUND_MODE, REC_ROP, REC_COLOR, REC_ROP, REC_IMAGE, REC_ROP,
                                              REC_IMAGE}));
    const size_t first = out.find(Bytes({49, 0xEE, 0, 0}));
    ASSERT_NE(first, std::string::npos);
    // The mask as a 1-bit image without palette: 1 (white) where the source goes.
    EXPECT_EQ(out.substr(first + 4, 64), Header(0, 0x20, 0, 64, 0, 0, 8, 2, 0, 0, 8, 2) + Bytes({0xF0, 0, 0, 0, 0xF0, 0, 0, 0}));
    EXPECT_EQ(out.substr(first + 68, 4), Bytes({49, 0x88, 0, 0}));
    // The source on white where the mask selects it.
    EXPECT_EQ(out.substr(first + 72 + 56, 8), Bytes({1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF}));
    // 0xCCAA: the mask inverted.
    ASSERT_TRUE(DrvBitBlt(target_, src, mask, nullptr, Xlate(Grey(256)), &r, &origin, &origin, nullptr, nullptr, 0xCCAA));
    out = Take();
    const size_t again = out.find(Bytes({49, 0xEE, 0, 0}));
    ASSERT_NE(again, std::string::npos);
    EXPECT_EQ(out.substr(again + 4 + 56, 1), Bytes({0x0F}));
}

TEST_F(GrBitBltTest, CopyBits) {
    // From the device surface: white.
    SURFOBJ* into = Bitmap(BMF_24BPP, 2, 2, true, [](LONG) { return std::string(6, '\0'); });
    RECTL all = {0, 0, 2, 2};
    POINTL origin = {0, 0};
    ASSERT_TRUE(DrvCopyBits(into, target_, nullptr, nullptr, &all, &origin));
    EXPECT_EQ(std::string(static_cast<const char*>(into->pvScan0), 6), std::string(6, '\xFF'));
    EXPECT_FALSE(DrvCopyBits(into, into, nullptr, nullptr, &all, &origin));  // not to a bitmap
    EXPECT_EQ(Take(), "");
    // A part of a larger 24-bit bitmap: one record cut on the host.
    SURFOBJ* big = Bitmap(BMF_24BPP, 10, 10, false, [](LONG y) {
        std::string row;
        for (int x = 0; x < 10; ++x) row += Bytes({x, static_cast<int>(y), 7});
        return row;
    });
    RECTL dest = {50, 60, 52, 63};
    POINTL from = {4, 5};
    ASSERT_TRUE(DrvCopyBits(target_, big, nullptr, nullptr, &dest, &from));
    const std::string out = Take();
    EXPECT_EQ(Opcodes(out), (std::vector<int>{REC_ROP, REC_IMAGE}));
    EXPECT_EQ(out.substr(4), Header(0, 0x24, 0, 56 + 3 * 8, 50, 60, 2, 3, 0, 0, 2, 3) +
                                 Bytes({4, 5, 7, 5, 5, 7, 0, 0, 4, 6, 7, 5, 6, 7, 0, 0, 4, 7, 7, 5, 7, 7, 0, 0}));
    // A bitmap of the destination's size goes as it is, bottom-up rows.
    SURFOBJ* four = Bitmap(BMF_4BPP, 2, 2, false, [](LONG y) { return Bytes({0x10 + static_cast<int>(y), 0, 0, 0}); });
    ASSERT_TRUE(DrvCopyBits(target_, four, nullptr, Xlate(Grey(16)), &all, &origin));
    EXPECT_EQ(Take(), Header(0, 0x21, 0, 64, 0, 0, 2, 2, 0, 0, 2, 2) + Bytes({0x10, 0, 0, 0, 0x11, 0, 0, 0}));
}

TEST_F(GrBitBltTest, CopyBitsWithoutADestinationFailsCleanly) {
    SURFOBJ* four = Bitmap(BMF_4BPP, 2, 2, false, [](LONG) { return Bytes({0x10, 0, 0, 0}); });
    RECTL all = {0, 0, 2, 2};
    POINTL origin = {0, 0};
    // Whatever the source, a missing destination surface or rectangle is
    // refused before anything reads it.
    const struct {
        const char* name;
        SURFOBJ* dest;
        SURFOBJ* src;
        RECTL* rect;
    } cases[] = {
        {"no destination, no source", nullptr, nullptr, &all},
        {"no destination, the device surface as source", nullptr, target_, &all},
        {"no destination, a bitmap source", nullptr, four, &all},
        {"no rectangle, the device surface as source", four, target_, nullptr},
        {"no rectangle, a bitmap source", target_, four, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_FALSE(DrvCopyBits(c.dest, c.src, nullptr, nullptr, c.rect, &origin));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_EQ(Take(), "");
}

TEST_F(GrBitBltTest, RowByRowWriterAndFailures) {
    // The row-by-row writer makes the bytes the ordinary writer makes.
    const uint8_t bits[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    const uint32_t palette[2] = {0x000000, 0xFF8040};
    for (int depth : {0, 1, 2}) {
        for (bool bottomUp : {false, true}) {
            SCOPED_TRACE(depth * 2 + bottomUp);
            GrImage image{};
            image.x = 5;
            image.y = 6;
            image.width = 7;
            image.height = 3;
            image.sourceWidth = depth == 0 ? 20 : depth == 1 ? 7 : 3;
            image.rows = 3;
            image.format = static_cast<uint32_t>(depth) | 0x80 | 0x20000;
            image.bits = bottomUp ? bits[2] : bits[0];
            image.bottomUp = bottomUp;
            image.palette = palette;
            image.paletteEntries = 2;
            ASSERT_NE(GrPutImage(w(), &image), nullptr);
            const std::string expected = Take();
            ASSERT_NE(GrPutImageByRows(w(), &image), nullptr);
            EXPECT_EQ(Take(), expected);
        }
    }
    // The ordinary writer's rows fail after its header: its record is taken
    // back and the row-by-row writer sends the image once.
    GrImage image{};
    image.sourceWidth = 4;
    image.rows = 3;
    image.width = 4;
    image.height = 3;
    image.format = 2;
    image.bits = bits[0];
    ASSERT_NE(GrPutImage(w(), &image), nullptr);
    const std::string once = Take();
    GrReserveRecord(w(), static_cast<uint32_t>(w()->current->limit - w()->current->used) - 60);
    const std::string filler = ChainBytes(w());
    PlatInjectFault(PLAT_FAULT_ALLOC, 1, ERROR_NOT_ENOUGH_MEMORY, FALSE);
    EXPECT_TRUE(GrSendImage(dev(), &image));
    PlatClearFaults();
    EXPECT_EQ(Take(), filler + once);
    // Neither writer can have memory: the image is reported lost, nothing stays.
    FailNextChunk();
    EXPECT_FALSE(GrSendImage(dev(), &image));
    Heal();
    EXPECT_EQ(Take().size(), filled_);
    // A flush already sent the first part of the image when its rows fail:
    // the output is failed and the image is not sent a second time.
    unit_->BindOutput();
    std::vector<uint8_t> rows(1024 * 2048, 0x11);
    GrImage large{};
    large.width = large.height = 10;
    large.sourceWidth = 1024;
    large.rows = 2048;
    large.format = 2;
    large.bits = rows.data();
    PlatInjectFault(PLAT_FAULT_ALLOC, 2, ERROR_NOT_ENOUGH_MEMORY, FALSE);
    EXPECT_FALSE(GrSendImage(dev(), &large));
    PlatClearFaults();
    EXPECT_NE(dev()->stateFlags & DEV_OUTPUT_FAILED, 0u);
    EXPECT_EQ(UnitDevice::written.find(Bytes({32, 0, 0x22, 0}) + U32(56 + 1024 * 2048)),
              UnitDevice::written.rfind(Bytes({32, 0, 0x22, 0}) + U32(56 + 1024 * 2048)));
    EXPECT_NE(UnitDevice::written.find(Bytes({32, 0, 0x22, 0})), std::string::npos);
    dev()->stateFlags &= ~DEV_OUTPUT_FAILED;
    Take();
    // A temporary bitmap the engine refuses fails the transfer.
    SURFOBJ* sixteen = Bitmap(BMF_16BPP, 40, 40, true, [](LONG) { return std::string(80, '\0'); });
    RECTL r = {0, 0, 40, 40};
    POINTL origin = {0, 0};
    PlatEngineSetBitmapLimit(100);
    EXPECT_FALSE(DrvBitBlt(target_, sixteen, nullptr, nullptr, nullptr, &r, &origin, nullptr, nullptr, nullptr, 0xCCCC));
    PlatEngineSetBitmapLimit(0);
    // In banding mode the engine draws.
    dev()->banding = 1;
    PlatEngineClearCalls();
    EXPECT_TRUE(DrvBitBlt(target_, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, nullptr, nullptr, 0x0000));
    PLAT_ENGINE_CALL calls[4]{};
    const ULONG n = PlatEngineGetCalls(calls, 4);
    EXPECT_TRUE(std::any_of(calls, calls + (n < 4 ? n : 4),
                            [](const PLAT_ENGINE_CALL& c) { return c.iKind == PLAT_ENGINE_CALL_BITBLT; }));
}

}  // namespace
