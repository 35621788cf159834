// The overlays of the page pictures, painted into an off-screen buffer of
// the test's own: the text stamp's box, frame, circle, turn, place, tiles
// and colours; the image stamp scaled, placed and tiled; the copy-protect
// tint and text pattern; a paper side under an inch.
//
// The page: 4800 x 6600 dots at 600 dpi, so S / R = 8 and a 115-point
// font is MulDiv(115, 50, 72) / 8 = 10 pixels high (the stand-in's cells:
// 10 high, 5 wide). The buffer is 100 x 80 with the picture's rectangle
// over all of it (centre 50, 40): a portrait stamp overlay (50 x 69 less
// 2) is 48 x 67 at (25, 5), a landscape one (68 x 50) 66 x 48 at (16, 13);
// the copy-protect overlay is at (24, 5) and (15, 15).

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "pg_draw.h"
#include "pg_trig_tables_gen.h"
#include "plat_gdi_test.h"
#include "ui_fixture.h"

namespace {

constexpr int kBufferWidth = 100;
constexpr int kBufferHeight = 80;
constexpr DWORD kWhite = 0xFFFFFF;
constexpr DWORD kBlue = 0x0000FF;  // 0x00RRGGBB as the stand-in reads pixels
constexpr DWORD kRed = 0xFF0000;

struct Bounds {
    int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;  // inclusive
    int count = 0;
};

// A 24-bit bottom-up .bmp of one colour.
std::string SolidBmp(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    const uint32_t bits = stride * static_cast<uint32_t>(height);
    std::string out(54 + bits, '\0');
    auto put16 = [&](size_t at, uint32_t v) { out[at] = char(v & 0xFF), out[at + 1] = char((v >> 8) & 0xFF); };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
    out[0] = 'B', out[1] = 'M';
    put32(2, 54 + bits);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    put16(26, 1);
    put16(28, 24);
    put32(34, bits);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t at = 54 + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3;
            out[at] = char(b), out[at + 1] = char(g), out[at + 2] = char(r);
        }
    return out;
}

class PgOverlay : public UiPrinterTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(UiPrinterTest::SetUp());
        ctx_ = Context();
        ASSERT_NE(ctx_, nullptr);
        ui_ = PgGetUiWorkArea(ctx_);
        ASSERT_NE(ui_, nullptr);
        HDC screen = GetDC(nullptr);
        buffer_ = CreateCompatibleDC(screen);
        bitmap_ = CreateCompatibleBitmap(screen, kBufferWidth, kBufferHeight);
        ReleaseDC(nullptr, screen);
        ASSERT_NE(bitmap_, nullptr);
        old_ = SelectObject(buffer_, bitmap_);
        Fill(kWhite);
        ui_->offscreenDc = buffer_;

        const uint16_t items[14] = {ITEM_wdmWmChar,     ITEM_wdmWmFontName,  ITEM_wdmWmFontStyle, ITEM_wdmWmEffect,
                                    ITEM_wdmWmColor,    ITEM_wdmWmDensity,   ITEM_wdmWmAngle,     ITEM_wdmWmFontPoint,
                                    ITEM_wdmWmImage,    ITEM_wdmWmFontScale, ITEM_wdmWmPosi,      ITEM_wdmWmPosiTile,
                                    ITEM_wdmWmOpaque,   ITEM_wdmWmPage};
        member_.head.kind = 8;
        std::copy(std::begin(items), std::end(items), member_.slots);
        stamp_.controlId = 2039;
        stamp_.member = &member_.head;

        Set(ITEM_qdmDstPaperWidthDot, 4800);
        Set(ITEM_qdmDstPaperLengthDot, 6600);
        Set(ITEM_qdmDstResolutionW, 600);
        Set(ITEM_qdmFuncSelectWaterMark, 1);
        Set(ITEM_qdmWmKind, 1);
        SetText(ITEM_wdmWmChar, u"   ");  // spaces draw no pixels: only the frame shows
        SetText(ITEM_wdmWmFontName, u"Arial");
        Set(ITEM_wdmWmFontPoint, 115);
        Set(ITEM_wdmWmEffect, 1);
        Set(ITEM_wdmWmColor, 0);
        Set(ITEM_wdmWmDensity, 100);
        Set(ITEM_wdmWmAngle, 0);
        Set(ITEM_wdmWmPosi, 0);
        Set(ITEM_wdmWmOpaque, 0);
        PlatGdiClearTextRuns();
    }
    void TearDown() override {
        if (ui_ != nullptr) ui_->offscreenDc = nullptr;
        if (buffer_ != nullptr) {
            SelectObject(buffer_, old_);
            DeleteObject(bitmap_);
            DeleteDC(buffer_);
        }
        UiPrinterTest::TearDown();
    }

    void Set(uint16_t item, int64_t value) { OptSetItemValue(ctx_, item, value); }
    void SetText(uint16_t item, const char16_t* text) {
        ASSERT_NE(OptSetItemText(ctx_, OptFindItem(ctx_, item), text), nullptr);
    }
    void Fill(DWORD rgb) {
        HBRUSH brush = CreateSolidBrush(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
        const RECT all = {0, 0, kBufferWidth, kBufferHeight};
        FillRect(buffer_, &all, brush);
        DeleteObject(brush);
    }
    DWORD Pixel(int x, int y) const { return PlatGdiGetDcPixel(buffer_, x, y); }
    // Where the buffer differs from background.
    Bounds Marked(DWORD background) const {
        Bounds b;
        for (int y = 0; y < kBufferHeight; ++y)
            for (int x = 0; x < kBufferWidth; ++x) {
                if (Pixel(x, y) == background) continue;
                b.left = std::min(b.left, x), b.top = std::min(b.top, y);
                b.right = std::max(b.right, x), b.bottom = std::max(b.bottom, y);
                ++b.count;
            }
        return b;
    }
    std::vector<PLAT_GDI_TEXT_RUN> Runs() const {
        std::vector<PLAT_GDI_TEXT_RUN> runs(PlatGdiTextRunCount());
        for (DWORD i = 0; i < runs.size(); ++i) PlatGdiGetTextRun(i, &runs[i]);
        return runs;
    }
    int32_t Stamp(int32_t width = 50, int32_t height = 69) {
        RECT rect = {0, 0, kBufferWidth, kBufferHeight};
        return PgDrawWatermarkPreview(ctx_, &stamp_, width, height, nullptr, &rect);
    }
    int32_t Pattern(uint16_t controlId, int32_t width = 50, int32_t height = 69) {
        ControlRecord control{};
        control.controlId = controlId;
        RECT rect = {0, 0, kBufferWidth, kBufferHeight};
        return PgDrawCopyProtectPreview(ctx_, &control, width, height, nullptr, &rect);
    }

    DriverContext* ctx_ = nullptr;
    UiWorkArea* ui_ = nullptr;
    HDC buffer_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    ControlMemberPreview member_{};
    ControlRecord stamp_{};
};

}  // namespace

// The tables turn by whole degrees, rounded half away from zero.
TEST(PgOverlayTables, SineAndCosineTimesHundred) {
    EXPECT_EQ(PreviewSine[1], 2);
    EXPECT_EQ(PreviewCosine[6], 99);
    EXPECT_EQ(PreviewSine[30], 50);   // 49.999... in floating point
    EXPECT_EQ(PreviewSine[270], -100);
    EXPECT_EQ(PreviewCosine[270], 0);
    EXPECT_EQ(PreviewCosine[120], -50);
    EXPECT_EQ(PreviewSine[359], -2);
}

// The sample's stamp previews (2039 of every dialog, the preset lists)
// carry the stamp member with the items in the slots the overlay reads.
TEST_F(PgOverlay, SamplePreviewMemberHoldsTheSlotsInOrder) {
    PgPrepareControlRecords(ctx_);
    DialogRecord* basic = OptFindDialog(ctx_, 1002);
    ASSERT_NE(basic, nullptr);
    const ControlMember* m = PgGetControlMember(OptFindControl(ctx_, basic, 2039), 8);
    ASSERT_NE(m, nullptr);
    const auto* preview = reinterpret_cast<const ControlMemberPreview*>(m);
    for (size_t i = 0; i < std::size(member_.slots); ++i) EXPECT_EQ(preview->slots[i], member_.slots[i]) << i;
}

// The box of three spaces (extent 15 x 10) is 17 x 20; at angle 0 the
// frame's corners are (0, 0) and (17, 20), centred at (24 - 8, 33 - 10) =
// (16, 23) of the overlay, (41, 28) of the buffer, and the text starts 1
// right and 5 down. Angle 90 turns the box with v = 270 (sin -100, cos 0):
// 20 by 17, at (24 - 10, 33 - 8) = (14, 25), the text origin (5, 17 - 1).
TEST_F(PgOverlay, TextBoxFrameAndTurn) {
    const struct {
        int32_t angle;
        Bounds frame;
        POINT text;  // overlay coordinates
    } cases[] = {
        {0, {41, 28, 58, 48, 0}, {17, 28}},
        {90, {39, 30, 59, 47, 0}, {19, 41}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        Fill(kWhite);
        PlatGdiClearTextRuns();
        Set(ITEM_wdmWmAngle, c.angle);
        ASSERT_EQ(Stamp(), 1);
        const Bounds b = Marked(kWhite);
        EXPECT_EQ(b.left, c.frame.left);
        EXPECT_EQ(b.top, c.frame.top);
        EXPECT_EQ(b.right, c.frame.right);
        EXPECT_EQ(b.bottom, c.frame.bottom);
        EXPECT_EQ(Pixel(c.frame.left, (c.frame.top + c.frame.bottom) / 2), 0u);  // black frame
        const auto runs = Runs();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].rect.left, c.text.x);
        EXPECT_EQ(runs[0].rect.top, c.text.y);
        EXPECT_EQ(runs[0].font.lfHeight, 10);
        EXPECT_EQ(runs[0].font.lfEscapement, c.angle * 10);
        EXPECT_EQ(runs[0].font.lfCharSet, DEFAULT_CHARSET);
        EXPECT_EQ(std::u16string(runs[0].font.lfFaceName), u"Arial");
    }
}

// The circle: a square of max(17, 20) + 12 = 32 centred at (8, 17), the
// text moved by (16 - 8, 16 - 10) into it; the outline effect draws no
// frame. Placement by the position codes of a landscape overlay (66 x 48
// at (16, 13)), the frame 17 x 20; codes other than the six: top left.
TEST_F(PgOverlay, CircleOutlineAndPositions) {
    Set(ITEM_wdmWmEffect, 2);
    ASSERT_EQ(Stamp(), 1);
    Bounds b = Marked(kWhite);
    EXPECT_EQ(b.left, 25 + 8);
    EXPECT_EQ(b.top, 5 + 17);
    EXPECT_NEAR(b.right, 25 + 8 + 32, 1);
    EXPECT_NEAR(b.bottom, 5 + 17 + 32, 1);
    auto runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].rect.left, 8 + 9);
    EXPECT_EQ(runs[0].rect.top, 17 + 11);

    Fill(kWhite);
    Set(ITEM_wdmWmEffect, 3);
    ASSERT_EQ(Stamp(), 1);
    EXPECT_EQ(Marked(kWhite).count, 0);  // spaces outlined: nothing

    Set(ITEM_wdmWmEffect, 1);
    const struct {
        int64_t code;
        POINT at;  // the frame's top left, overlay coordinates
    } positions[] = {
        {0, {33 - 8, 24 - 10}}, {2, {33 - 8, 0}},  {4, {66 - 17, 0}}, {8, {0, 48 - 20}},
        {16, {33 - 8, 48 - 20}}, {32, {66 - 17, 48 - 20}}, {1, {0, 0}}, {7, {0, 0}},
    };
    for (const auto& p : positions) {
        SCOPED_TRACE(p.code);
        Fill(kWhite);
        Set(ITEM_wdmWmPosi, p.code);
        ASSERT_EQ(Stamp(68, 50), 1);
        b = Marked(kWhite);
        EXPECT_EQ(b.left, 16 + p.at.x);
        EXPECT_EQ(b.top, 13 + p.at.y);
        // A box at the right or bottom ends one past the overlay: its last
        // column or row is cut.
        EXPECT_EQ(b.right, 16 + std::min(p.at.x + 17, 65));
        EXPECT_EQ(b.bottom, 13 + std::min(p.at.y + 20, 47));
    }
}

// Colour codes over the density grey g = 255 (100 - density) / 100; the
// frame is drawn in it. Without opaque the overlay is ANDed into the
// buffer, so a red frame over blue turns black; opaque copies it.
TEST_F(PgOverlay, ColoursAndComposition) {
    const struct {
        int64_t code;
        int64_t density;
        DWORD frame;
    } colours[] = {
        {0, 100, 0x000000}, {0, 0, 0xFFFFFF}, {1, 100, 0xFF0000}, {2, 100, 0x00FF00}, {3, 100, 0x0000FF},
        {4, 100, 0x00FFFF}, {5, 100, 0xFF00FF}, {6, 100, 0xFFFF00}, {7, 100, 0x000000}, {0, 50, 0x808080},
        {1, 60, 0xFF6666},
    };
    for (const auto& c : colours) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " density " << c.density);
        Fill(kWhite);
        Set(ITEM_wdmWmColor, c.code);
        Set(ITEM_wdmWmDensity, c.density);
        ASSERT_EQ(Stamp(), 1);
        EXPECT_EQ(Pixel(41, 38), c.frame);
        EXPECT_EQ(Pixel(45, 32), kWhite);  // inside the frame
    }
    Set(ITEM_wdmWmColor, 1);
    Set(ITEM_wdmWmDensity, 100);
    for (int64_t opaque : {0, 1}) {
        SCOPED_TRACE(opaque);
        Fill(kBlue);
        Set(ITEM_wdmWmOpaque, opaque);
        ASSERT_EQ(Stamp(), 1);
        EXPECT_EQ(Pixel(41, 38), opaque != 0 ? kRed : 0u);
        EXPECT_EQ(Pixel(45, 32), kBlue);
        EXPECT_EQ(Pixel(10, 10), kBlue);  // outside the overlay
    }
}

// A colour the surface cannot show (red on a monochrome buffer) is drawn
// black into a white detour, which the colour's brush combines into the
// overlay: the run is logged in black, the frame comes out as the surface
// shows red (black) and the rest is kept, opaque or not. White needs no
// detour.
TEST_F(PgOverlay, ColourTheSurfaceLacksGoesThroughTheDetour) {
    HBITMAP mono = CreateBitmap(kBufferWidth, kBufferHeight, 1, 1, nullptr);
    ASSERT_NE(mono, nullptr);
    SelectObject(buffer_, mono);
    const struct {
        int64_t code;
        int64_t density;
        int64_t opaque;
        COLORREF run;
        DWORD frame;
    } cases[] = {
        {1, 100, 0, RGB(0, 0, 0), 0x000000},
        {1, 100, 1, RGB(0, 0, 0), 0x000000},
        {0, 0, 0, RGB(255, 255, 255), kWhite},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        Fill(kWhite);
        PlatGdiClearTextRuns();
        Set(ITEM_wdmWmColor, c.code);
        Set(ITEM_wdmWmDensity, c.density);
        Set(ITEM_wdmWmOpaque, c.opaque);
        ASSERT_EQ(Stamp(), 1);
        const auto runs = Runs();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].colour, c.run);
        EXPECT_EQ(Pixel(41, 38), c.frame);
        EXPECT_EQ(Pixel(45, 32), kWhite);
        EXPECT_EQ(Pixel(10, 10), kWhite);
    }
    SelectObject(buffer_, bitmap_);
    DeleteObject(mono);
}

// Tiled text steps by the box and one pixel: 17 x 20 boxes from (0, 0) at
// x 0, 18, 36 (< 48) and y 0, 21, 42, 63 (< 67), each text 1 right, 5 down.
TEST_F(PgOverlay, TiledTextLeavesOnePixel) {
    Set(ITEM_wdmWmPosiTile, 1);
    ASSERT_EQ(Stamp(), 1);
    const auto runs = Runs();
    std::vector<std::pair<LONG, LONG>> got, want;
    for (const auto& r : runs) got.emplace_back(r.rect.left, r.rect.top);
    for (LONG y : {0, 21, 42, 63})
        for (LONG x : {0, 18, 36}) want.emplace_back(x + 1, y + 5);
    EXPECT_EQ(got, want);
    // Neighbouring frames: the first's right edge at 17, the next's left at 18.
    EXPECT_EQ(Pixel(25 + 17, 5 + 10), 0u);
    EXPECT_EQ(Pixel(25 + 18, 5 + 10), 0u);
    EXPECT_EQ(Pixel(25 + 9, 5 + 20), 0u);  // bottom edge of the first row
    EXPECT_EQ(Pixel(25 + 9, 5 + 21), 0u);  // top edge of the second
    EXPECT_EQ(Pixel(25 + 9, 5 + 22), kWhite);
}

// A 32 x 32 image at scale 100 is 32 x 6 x 50 / 4800 = 2 pixels square:
// tiled it covers the overlay without a gap; placed top right it is the
// overlay's last two columns of its first two rows. A missing file and a
// scale that makes it smaller than a pixel (at least 1).
TEST_F(PgOverlay, ImageStampScaledPlacedAndTiled) {
    WriteHostFile("C/red.bmp", SolidBmp(32, 32, 255, 0, 0));
    Set(ITEM_qdmWmKind, 2);
    SetText(ITEM_wdmWmImage, u"C:\\red.bmp");
    Set(ITEM_wdmWmFontScale, 100);
    Set(ITEM_wdmWmPosiTile, 1);
    ASSERT_EQ(Stamp(), 1);
    Bounds b = Marked(kWhite);
    EXPECT_EQ(b.count, 48 * 67);
    EXPECT_EQ(b.left, 25);
    EXPECT_EQ(b.top, 5);
    EXPECT_EQ(Pixel(25 + 47, 5 + 66), kRed);

    const struct {
        const char16_t* path;
        int64_t scale;
        int count;
    } cases[] = {{u"C:\\red.bmp", 100, 4}, {u"C:\\red.bmp", 1, 1}, {u"C:\\missing.bmp", 100, 0}};
    Set(ITEM_wdmWmPosiTile, 0);
    Set(ITEM_wdmWmPosi, 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        Fill(kWhite);
        SetText(ITEM_wdmWmImage, c.path);
        Set(ITEM_wdmWmFontScale, c.scale);
        ASSERT_EQ(Stamp(), 1);
        b = Marked(kWhite);
        EXPECT_EQ(b.count, c.count);
        if (c.count > 0) {
            EXPECT_EQ(b.right, 25 + 47);
            EXPECT_EQ(b.top, 5);
            EXPECT_EQ(Pixel(b.right, b.top), kRed);
        }
    }
}

// Nothing is painted with the stamp off, without the stamp member, or when
// the paper's shorter side is under an inch (S / R = 0) or absent.
TEST_F(PgOverlay, StampNotDrawn) {
    const struct {
        int64_t on;
        bool member;
        int64_t width;
        int64_t length;
    } cases[] = {{0, true, 4800, 6600}, {1, false, 4800, 6600}, {1, true, 599, 6600}, {1, true, 4800, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        Set(ITEM_qdmFuncSelectWaterMark, c.on);
        stamp_.member = c.member ? &member_.head : nullptr;
        Set(ITEM_qdmDstPaperWidthDot, c.width);
        Set(ITEM_qdmDstPaperLengthDot, c.length);
        PlatGdiClearTextRuns();
        EXPECT_EQ(Stamp(), 0);
        EXPECT_EQ(Marked(kWhite).count, 0);
        EXPECT_EQ(PlatGdiTextRunCount(), 0u);
    }
}

// The printed page shows only a uniform tint of g = 255 (5 - density) / 5
// over the overlay; the copied page the text pattern, over the tint of the
// model's default density (1) only with copy guard on. A paper side under
// an inch keeps the tint and drops the text.
TEST_F(PgOverlay, CopyProtectTintAndPattern) {
    Set(ITEM_qdmFuncSelectCopyProtect, 1);
    Set(ITEM_qdmCopyProtectColor, 0);
    Set(ITEM_qdmCopyProtectDensity, 3);  // grey 102
    SetText(ITEM_qdmCopyProtectChar, u"AB");
    SetText(ITEM_qdmCopyProtectFontName, u"Arial");
    Set(ITEM_qdmCopyProtectFontPoint, 115);
    Set(ITEM_qdmCopyProtectAngle, 0);
    Set(ITEM_qdmCopyProtectPosi, 0);
    const DWORD grey204 = 0xCCCCCC;
    const DWORD grey102 = 0x666666;
    const struct {
        uint16_t control;
        int64_t guard;
        int64_t width;  // of the paper
        int32_t areaWidth;
        DWORD tint;     // 0: none
        int runs;
        RECT area;      // the overlay in the buffer
    } cases[] = {
        {2931, 0, 4800, 50, grey102, 0, {24, 5, 72, 72}},
        {2931, 1, 4800, 50, grey102, 0, {24, 5, 72, 72}},
        {2931, 0, 4800, 68, grey102, 0, {15, 15, 81, 63}},
        {2943, 0, 4800, 50, 0, 1, {24, 5, 72, 72}},
        {2943, 1, 4800, 50, grey204, 1, {24, 5, 72, 72}},
        {2943, 1, 500, 50, grey204, 0, {24, 5, 72, 72}},
        {2039, 1, 4800, 50, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.control << " guard " << c.guard << " paper " << c.width);
        Fill(kWhite);
        PlatGdiClearTextRuns();
        Set(ITEM_qdmCopyProtectFuncSelectCopyGuard, c.guard);
        Set(ITEM_qdmDstPaperWidthDot, c.width);
        const int32_t areaHeight = c.areaWidth == 50 ? 69 : 50;
        EXPECT_EQ(Pattern(c.control, c.areaWidth, areaHeight), c.control == 2039 ? 0 : 1);
        EXPECT_EQ(PlatGdiTextRunCount(), static_cast<DWORD>(c.runs));
        if (c.tint != 0) {
            const Bounds b = Marked(kWhite);
            EXPECT_EQ(b.left, c.area.left);
            EXPECT_EQ(b.top, c.area.top);
            EXPECT_EQ(b.right, c.area.right - 1);
            EXPECT_EQ(b.bottom, c.area.bottom - 1);
            EXPECT_EQ(b.count, (c.area.right - c.area.left) * (c.area.bottom - c.area.top));
            EXPECT_EQ(Pixel(c.area.left, c.area.top), c.tint);
        } else if (c.runs > 0) {
            // "AB" 10 x 10 centred: (24 - 5, 33 - 5) in the overlay.
            const auto runs = Runs();
            EXPECT_EQ(runs[0].rect.left, 19);
            EXPECT_EQ(runs[0].rect.top, 28);
            const Bounds b = Marked(kWhite);
            EXPECT_GE(b.left, 24 + 19);
            EXPECT_LE(b.right, 24 + 28);
            EXPECT_GT(b.count, 0);
            EXPECT_EQ(Pixel(24, 5), kWhite);  // no tint
        } else {
            EXPECT_EQ(Marked(kWhite).count, 0);
        }
    }
    // Copy protection off: nothing.
    Fill(kWhite);
    Set(ITEM_qdmFuncSelectCopyProtect, 0);
    EXPECT_EQ(Pattern(2931), 0);
    EXPECT_EQ(Marked(kWhite).count, 0);
}

// Repeated rows of "AB" (10 x 10) advance 10 + 140 / 70 = 12 pixels: odd
// rows from the left in steps of 11 while x < 48; with reverse, even rows
// turned by 180 degrees from the right edge in steps of 11 while x > 0,
// each at the reversed origin (10, 10). Without repeat one text at its
// place (bottom right: 48 - 10, 67 - 10).
TEST_F(PgOverlay, RepeatedRowsReverseEverySecond) {
    Set(ITEM_qdmFuncSelectCopyProtect, 1);
    SetText(ITEM_qdmCopyProtectChar, u"AB");
    SetText(ITEM_qdmCopyProtectFontName, u"Arial");
    Set(ITEM_qdmCopyProtectFontPoint, 115);
    Set(ITEM_qdmCopyProtectAngle, 0);
    Set(ITEM_qdmCopyProtectLinePitch, 140);
    Set(ITEM_qdmCopyProtectFuncSelectRepeat, 1);
    struct Run {
        LONG x, y, escapement;
        bool operator==(const Run&) const = default;
    };
    for (int64_t reverse : {0, 1}) {
        SCOPED_TRACE(reverse);
        PlatGdiClearTextRuns();
        Set(ITEM_qdmCopyProtectFuncSelectReverse, reverse);
        ASSERT_EQ(Pattern(2943), 1);
        std::vector<Run> got, want;
        for (const auto& r : Runs()) got.push_back({r.rect.left, r.rect.top, r.font.lfEscapement});
        int row = 1;
        for (LONG y = 0; y < 67; y += 12, ++row) {
            if (reverse == 1 && row % 2 == 0) {
                for (LONG x = 48; x > 0; x -= 11) want.push_back({x, y + 10, 1800});
            } else {
                for (LONG x = 0; x < 48; x += 11) want.push_back({x, y, 0});
            }
        }
        EXPECT_EQ(want.size(), 30u);
        EXPECT_EQ(got, want);
    }
    PlatGdiClearTextRuns();
    Set(ITEM_qdmCopyProtectFuncSelectRepeat, 0);
    Set(ITEM_qdmCopyProtectPosi, 32);
    ASSERT_EQ(Pattern(2943), 1);
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].rect.left, 38);
    EXPECT_EQ(runs[0].rect.top, 57);
}
