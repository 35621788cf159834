// The engine's display helpers on the sample printer: the colour
// adjustment of the brightness and contrast sample, transparent drawing by
// key colour and mask, the themed tab background, adjusted and grey
// pictures, the arrow faces of stepping buttons, the common controls'
// version, and the user bitmap files of image stamps.

#include <cstring>
#include <string>
#include <vector>

#include "pg_draw.h"
#include "pg_page_fixture.h"
#include "plat_gdi_test.h"
#include "shlwapi.h"

namespace {

constexpr uint16_t kPicture = 2501;
constexpr uint16_t kArrow = 2502;
constexpr int kSize = 40;

// Pictures of the sample resource module, 16 x 16: a blue square at
// (4, 4)-(11, 11) or a black one (RLE) or a red one (24-bit); 7983's
// transparent colour is its white bottom-left pixel, 7985's silver, the
// others' the key colour; their top-left 4 x 4 corner (7985: top-right) is
// white.
constexpr uint16_t k4Bit = 7983;
constexpr uint16_t k8Bit = 7984;
constexpr uint16_t kRle4 = 7985;
constexpr uint16_t kRle8 = 7986;
constexpr uint16_t k24Bit = 7987;

// Pixels read back are 0x00RRGGBB.
constexpr DWORD kWhite = 0xFFFFFF;
constexpr DWORD kBlue = 0x0000FF;
constexpr DWORD kBlack = 0x000000;
constexpr DWORD kRed = 0xFF0000;
constexpr DWORD kBack = 0x00FF00;        // the picture background the tests set
constexpr COLORREF kBackColour = RGB(0, 255, 0);
constexpr DWORD kUnder = 0xFF00FF;       // what the target shows before a drawing
constexpr COLORREF kUnderColour = RGB(255, 0, 255);

const char kPageScript[] =
    "dialog 9001 0 0 300 200 0x10000000 \"Pictures\"\n"
    "control STATIC 2501 10 10 40 40 0x50000000 \"\"\n"
    "control BUTTON 2502 10 60 120 24 0x5001000B \"\"\n"
    "end\n";

DWORD Rgb(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

class PgDisplay : public PgPageTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PgPageTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(
            ShowPage(kPageScript, {Control(kPicture, CTL_PICTURE, 0), Control(kArrow, CTL_BUTTON, 0)}));
        ui_ = PgGetDrawState(ctx_);
        ASSERT_NE(ui_, nullptr);
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        bitmap_ = CreateCompatibleBitmap(screen, 2 * kSize, kSize);
        ReleaseDC(nullptr, screen);
        ASSERT_NE(dc_, nullptr);
        ASSERT_NE(bitmap_, nullptr);
        old_ = SelectObject(dc_, bitmap_);
    }
    void TearDown() override {
        if (dc_ != nullptr) {
            SelectObject(dc_, old_);
            DeleteDC(dc_);
        }
        if (bitmap_ != nullptr) DeleteObject(bitmap_);
        PgPageTest::TearDown();
    }

    void Clear(COLORREF colour = kUnderColour) {
        const RECT all{0, 0, 2 * kSize, kSize};
        PgFillSolidRect(dc_, &all, colour);
    }
    int Draw(uint16_t id, uint32_t flags, int x = 0, int y = 0, int32_t external = 0) {
        const RECT rect{0, 0, kSize, kSize};
        return PgDrawBitmap(ctx_, &page_, Find(kPicture), dc_, &rect, x, y, MAKEINTRESOURCEW(id), flags, external);
    }
    DWORD Pixel(int x, int y) const { return PlatGdiGetDcPixel(dc_, x, y); }
    void SetAdjust(std::vector<int32_t> values) {
        for (size_t i = 0; i < 6; ++i) ui_->colourAdjust[i] = values[i];
    }

    UiWorkArea* ui_ = nullptr;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

// The integer formula, divisions truncating toward zero (the negative
// colour differences of a saturation step too).
TEST_F(PgDisplay, ColourAdjustmentFollowsTheIntegerFormula) {
    const struct {
        const char* name;
        std::vector<int32_t> adjust;  // brightness, contrast, saturation, red, green, blue (+ 50)
        COLORREF in;
        int32_t grey;
        COLORREF out;
    } cases[] = {
        {"brightness", {60, 50, 50, 50, 50, 50}, RGB(255, 0, 0), 0, RGB(255, 7, 8)},
        {"brightness, grey", {60, 50, 50, 50, 50, 50}, RGB(255, 0, 0), 1, RGB(84, 84, 84)},
        {"unchanged", {50, 50, 50, 50, 50, 50}, RGB(12, 200, 99), 0, RGB(12, 200, 99)},
        {"unchanged, grey", {50, 50, 50, 50, 50, 50}, RGB(12, 200, 99), 1, RGB(12, 200, 99)},
        {"contrast keeps mid-grey", {50, 70, 50, 50, 50, 50}, RGB(128, 128, 128), 0, RGB(128, 128, 128)},
        {"contrast clamps", {50, 100, 50, 50, 50, 50}, RGB(200, 30, 128), 0, RGB(228, 0, 128)},
        {"contrast spreads", {50, 70, 50, 50, 50, 50}, RGB(200, 50, 100), 0, RGB(211, 37, 95)},
        {"saturation", {50, 50, 60, 50, 50, 50}, RGB(200, 100, 50), 0, RGB(208, 97, 42)},
        {"channels", {50, 50, 50, 60, 40, 50}, RGB(100, 100, 100), 0, RGB(110, 90, 100)},
        {"channels clamp", {50, 50, 50, 100, 0, 50}, RGB(250, 20, 0), 0, RGB(255, 0, 0)},
        {"channels, grey", {50, 50, 50, 60, 40, 50}, RGB(100, 100, 100), 1, RGB(100, 100, 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetAdjust(c.adjust);
        EXPECT_EQ(PgAdjustColour(ctx_, c.in, c.grey), c.out);
    }
    EXPECT_EQ(PgAdjustColour(nullptr, RGB(1, 2, 3), 1), RGB(1, 2, 3));
}

// The transparent colour of each kind of picture takes the picture
// background; every other colour, white included, is drawn. Over the
// target (flag 1) the target shows through instead; the anchor flags move
// the picture by its size; a copy (flag 4) is opaque.
TEST_F(PgDisplay, TransparentWhereTheKeyColourIs) {
    ui_->pictureBackColour = kBackColour;
    const struct {
        const char* name;
        uint16_t id;
        uint32_t flags;
        int x, y;
        std::vector<std::pair<POINT, DWORD>> pixels;
    } cases[] = {
        {"4-bit: white is the key", k4Bit, 0, 0, 0, {{{0, 0}, kBack}, {{0, 15}, kBack}, {{6, 6}, kBlue}, {{20, 20}, kBack}}},
        {"8-bit", k8Bit, 0, 0, 0, {{{1, 1}, kWhite}, {{15, 15}, kBack}, {{6, 6}, kBlue}}},
        {"RLE4: silver at the bottom-left", kRle4, 0, 0, 0, {{{0, 15}, kBack}, {{13, 1}, kWhite}, {{6, 6}, kBlack}}},
        {"RLE8", kRle8, 0, 0, 0, {{{15, 15}, kBack}, {{1, 1}, kWhite}, {{6, 6}, kBlack}}},
        {"24-bit", k24Bit, 0, 0, 0, {{{15, 15}, kBack}, {{1, 1}, kWhite}, {{6, 6}, kRed}}},
        {"over the target", k4Bit, PG_DRAW_OVER, 0, 0, {{{0, 0}, kUnder}, {{6, 6}, kBlue}, {{30, 30}, kUnder}}},
        {"24-bit over the target", k24Bit, PG_DRAW_OVER, 0, 0, {{{15, 15}, kUnder}, {{6, 6}, kRed}}},
        {"centred", k4Bit, PG_DRAW_CENTRE_X | PG_DRAW_CENTRE_Y, 20, 20,
         {{{15, 15}, kBack}, {{16, 16}, kBlue}, {{23, 23}, kBlue}, {{24, 24}, kBack}}},
        {"right and bottom", k8Bit, PG_DRAW_RIGHT | PG_DRAW_BOTTOM, 40, 40, {{{24, 24}, kWhite}, {{39, 39}, kBack}}},
        {"copied", k4Bit, PG_DRAW_COPY, 0, 0, {{{0, 0}, kWhite}, {{6, 6}, kBlue}, {{30, 30}, kUnder}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        EXPECT_EQ(Draw(c.id, c.flags, c.x, c.y), 1);
        for (const auto& [point, colour] : c.pixels) EXPECT_EQ(Pixel(point.x, point.y), colour) << point.x << "," << point.y;
        // Nothing outside the rectangle.
        EXPECT_EQ(Pixel(kSize + 5, 5), kUnder);
    }
    // An id outside every range draws nothing.
    Clear();
    EXPECT_EQ(Draw(220, 0), 0);
    EXPECT_EQ(Pixel(5, 5), kUnder);
    EXPECT_EQ(Pixel(20, 20), kUnder);
}

// The tab pane of visual styles goes behind a picture only on a page that
// does not run modal, drawn into the control's own window, with styles on,
// common controls 6 and the classic face colour as the picture background;
// the theme is closed and the library freed whatever the outcome.
TEST_F(PgDisplay, ThemedBackgroundOnlyOnANonModalPage) {
    PlatSetModuleMissing(u"UxTheme.dll", FALSE);
    const struct {
        const char* name;
        bool active;
        DWORD major, minor;
        bool modal;
        int32_t external;
        uint32_t flags;
        bool faceColour;
        bool themed;
    } cases[] = {
        {"themed page", true, 6, 0, false, 0, 0, true, true},
        {"modal sub-dialog", true, 6, 0, true, 0, 0, true, false},
        {"external DC", true, 6, 0, false, 1, 0, true, false},
        {"styles off", false, 6, 0, false, 0, 0, true, false},
        {"common controls 5.82", true, 5, 82, false, 0, 0, true, false},
        {"own background colour", true, 6, 0, false, 0, 0, false, false},
        {"over the target", true, 6, 0, false, 0, PG_DRAW_OVER, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlatUserSetThemeActive(c.active ? TRUE : FALSE);
        PlatUserSetCommonControlsVersion(c.major, c.minor);
        PgSetDialogModal(ctx_, kDialogId, c.modal ? 1 : 0);
        ui_->pictureBackColour = c.faceColour ? GetSysColor(COLOR_BTNFACE) : kBackColour;
        const DWORD before = PlatUserGetThemeCallCount();
        Clear();
        EXPECT_EQ(Draw(k4Bit, c.flags, 0, 0, c.external), 1);
        EXPECT_EQ(Pixel(6, 6), kBlue);
        ASSERT_EQ(PlatUserGetThemeCallCount(), before + (c.themed ? 1 : 0));
        if (c.themed) {
            PLAT_THEME_CALL call{};
            ASSERT_TRUE(PlatUserGetThemeCall(before, &call));
            EXPECT_STREQ(call.function, "DrawThemeBackground");
            EXPECT_EQ(call.window, page_.window);
            EXPECT_EQ(std::u16string(call.classList), u"Tab");
            EXPECT_EQ(call.part, 9);
            EXPECT_EQ(call.state, 0);
        } else if (c.flags == 0) {
            EXPECT_EQ(Pixel(0, 0), Rgb(ui_->pictureBackColour));
        }
    }
    PgSetDialogModal(ctx_, kDialogId, 0);
    EXPECT_EQ(PgIsDialogModal(ctx_, &page_), 0);
    // Without the library the classic background is drawn.
    PlatSetModuleMissing(u"UxTheme.dll", TRUE);
    ui_->pictureBackColour = GetSysColor(COLOR_BTNFACE);
    Clear();
    EXPECT_EQ(Draw(k4Bit, 0), 1);
    EXPECT_EQ(Pixel(0, 0), Rgb(GetSysColor(COLOR_BTNFACE)));
}

// An adjusted picture: its colour table through the adjustment under
// flag 2, grey on a monochrome model; its key colour transparent over the
// target. A filled drawing adjusts the same way and marks the buffer
// filled at the picture's size.
TEST_F(PgDisplay, AdjustedPicturesAreGreyOnAMonochromeModel) {
    SetAdjust({60, 50, 50, 50, 50, 50});
    const RECT rect{0, 0, kSize, kSize};
    const struct {
        int64_t colourModel;
        DWORD blue;  // the blue square after the brightness step
        DWORD key;   // the key colour after it
    } cases[] = {{1, 0x0303FF, 0xD3053A}, {0, 0x1F1F1F, 0x494949}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colourModel);
        OptSetItemValue(ctx_, ITEM_qdmMachineTypeColor, c.colourModel);
        Clear();
        PgDrawAdjustedPicture(ctx_, dc_, &rect, 0, 0, k8Bit, PG_DRAW_FILL);
        EXPECT_EQ(Pixel(6, 6), c.blue);
        EXPECT_EQ(Pixel(1, 1), kWhite);
        EXPECT_EQ(Pixel(15, 15), kUnder);
        EXPECT_EQ(ui_->offscreenFilled, 1);
        EXPECT_EQ(ui_->filledPictureWidth, 16);

        ui_->offscreenFilled = 0;
        Clear();
        EXPECT_EQ(Draw(k8Bit, PG_DRAW_FILL), 1);
        EXPECT_EQ(Pixel(6, 6), c.blue);
        EXPECT_EQ(Pixel(15, 15), c.key);  // opaque, the key colour adjusted too
        EXPECT_EQ(Pixel(20, 20), kUnder);
        EXPECT_EQ(ui_->offscreenFilled, 1);
        EXPECT_EQ(ui_->filledPictureHeight, 16);
        ui_->offscreenFilled = 0;
    }
    // Flags 0 draw nothing; without the adjustment the colours stay.
    Clear();
    PgDrawAdjustedPicture(ctx_, dc_, &rect, 0, 0, k8Bit, 0);
    EXPECT_EQ(Pixel(6, 6), kUnder);
    SetAdjust({50, 50, 50, 50, 50, 50});
    PgDrawAdjustedPicture(ctx_, dc_, &rect, 0, 0, k8Bit, PG_DRAW_FILL);
    EXPECT_EQ(Pixel(6, 6), kBlue);
}

// The arrow labels of stepping buttons are triangles, not text: ">" has
// its base on the left and its apex at the right middle, "<" the other
// way round.
TEST_F(PgDisplay, ArrowLabelsDrawTriangles) {
    HWND button = Find(kArrow)->window;
    const RECT face{0, 0, 80, 24};
    const DWORD faceColour = Rgb(GetSysColor(COLOR_BTNFACE));
    const DWORD fill = Rgb(GetSysColor(COLOR_MENUTEXT));
    ASSERT_NE(faceColour, fill);
    // The triangle is 12 x 12 in the middle of the face: x 34-46, y 6-18.
    const struct {
        uint16_t label;
        DWORD nearLeftTop;   // (36, 8): inside ">" only
        DWORD nearRightTop;  // (44, 8): inside "<" only
    } cases[] = {{13198, fill, faceColour}, {13197, faceColour, fill}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Clear();
        ctx_->work->buttonLabelString = c.label;
        PlatGdiClearTextRuns();
        PgDrawButtonFace(ctx_, &page_, Find(kArrow), button, dc_, &face, 2, 0, 0);
        EXPECT_EQ(PlatGdiTextRunCount(), 0u);
        EXPECT_EQ(Pixel(40, 12), fill);
        EXPECT_EQ(Pixel(36, 8), c.nearLeftTop);
        EXPECT_EQ(Pixel(44, 8), c.nearRightTop);
        EXPECT_EQ(Pixel(20, 12), faceColour);
    }
    ctx_->work->buttonLabelString = 0;
}

// A caption with a mnemonic is as wide as it is drawn: the '&' takes no
// room (the width places the pictures beside the caption).
TEST_F(PgDisplay, CaptionWidthLeavesOutTheMnemonicMarker) {
    HWND button = Find(kArrow)->window;
    const RECT face{0, 0, 120, 24};
    ctx_->work->buttonLabelString = 13187;  // "&Change..."
    const int width = PgDrawButtonFace(ctx_, &page_, Find(kArrow), button, dc_, &face, 2, 0, 0);
    ctx_->work->buttonLabelString = 0;
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0));
    HGDIOBJ old = font != nullptr ? SelectObject(dc_, font) : nullptr;
    SIZE plain{};
    SIZE marked{};
    GetTextExtentPoint32W(dc_, u"Change...", 9, &plain);
    GetTextExtentPoint32W(dc_, u"&Change...", 10, &marked);
    if (old != nullptr) SelectObject(dc_, old);
    ASSERT_LT(plain.cx, marked.cx);
    EXPECT_EQ(width, plain.cx);
}

// The common controls' version from comctl32's DllGetVersion.
TEST_F(PgDisplay, CommonControlsVersion) {
    PlatUserSetCommonControlsVersion(6, 10);
    EXPECT_EQ(PgGetCommonControlsVersion(), 610);
    PlatUserSetCommonControlsVersion(5, 82);
    EXPECT_EQ(PgGetCommonControlsVersion(), 582);
    PlatSetModuleMissing(u"comctl32.dll", TRUE);
    EXPECT_EQ(PgGetCommonControlsVersion(), 0);
    PlatSetModuleMissing(u"comctl32.dll", FALSE);
}

// ---------------------------------------------------------------- user bitmap files

struct BmpSpec {
    uint32_t headerSize = 40;
    int32_t width = 5;
    int32_t height = 3;
    uint16_t bits = 8;
    uint32_t compression = 0;
    uint32_t used = 0;
    int64_t cut = 0;  // bytes left off the end
};

void Put32(std::string* s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*s)[at + i] = static_cast<char>(v >> (8 * i));
}

// A .bmp file: file header, information header, colour table (the used
// count, or 2^bits entries up to 8 bits), pixel rows of the header's size.
std::string Bmp(const BmpSpec& b) {
    const uint64_t entries = b.used != 0 ? b.used : b.bits <= 8 ? 1u << b.bits : 0;
    const uint64_t rows = static_cast<uint64_t>(b.height < 0 ? -static_cast<int64_t>(b.height) : b.height);
    const uint64_t stride = b.width > 0 ? (static_cast<uint64_t>(b.width) * b.bits + 31) / 32 * 4 : 0;
    uint64_t image = stride * rows;
    if (image > 4096) image = 4096;  // huge sizes are refused from the header alone
    std::string s(14 + 40 + 4 * entries + image, '\0');
    s[0] = 'B';
    s[1] = 'M';
    Put32(&s, 2, static_cast<uint32_t>(s.size()));
    Put32(&s, 10, static_cast<uint32_t>(14 + 40 + 4 * entries));
    Put32(&s, 14, b.headerSize);
    Put32(&s, 18, static_cast<uint32_t>(b.width));
    Put32(&s, 22, static_cast<uint32_t>(b.height));
    s[26] = 1;
    s[28] = static_cast<char>(b.bits & 0xFF);
    s[29] = static_cast<char>(b.bits >> 8);
    Put32(&s, 30, b.compression);
    Put32(&s, 46, b.used);
    for (uint64_t i = 0; i < entries; ++i) Put32(&s, 54 + 4 * i, i == 0 ? 0xFFFFFF : 0x0000FF);  // white, then blue
    for (size_t i = 54 + 4 * entries; i < s.size(); ++i) s[i] = static_cast<char>(0x11 * (i % 2));
    s.resize(s.size() - static_cast<size_t>(b.cut));
    return s;
}

TEST_F(PgDisplay, BitmapFilesAreCheckedBeforeTheyAreRead) {
    const std::string host = "C/Users/User/Pictures/stamp.bmp";
    const WCHAR* path = u"C:\\Users\\User\\Pictures\\stamp.bmp";
    const struct {
        const char* name;
        BmpSpec spec;
        int32_t width;  // 0: refused
        int32_t height;
    } cases[] = {
        {"1 bit", {40, 5, 3, 1}, 5, 3},
        {"4 bits", {40, 5, 3, 4}, 5, 3},
        {"8 bits with 2 colours", {40, 5, 3, 8, 0, 2}, 5, 3},
        {"16 bits", {40, 5, 3, 16}, 5, 3},
        {"24 bits", {40, 5, 3, 24}, 5, 3},
        {"32 bits", {40, 5, 3, 32}, 5, 3},
        {"top-down", {40, 5, -3, 8}, 5, 3},
        {"24 bits with a palette hint", {40, 5, 3, 24, 0, 3}, 5, 3},
        {"largest width", {40, 32767, 1, 1}, 32767, 1},
        {"header size 12", {12, 5, 3, 8}, 0, 0},
        {"header size 124", {124, 5, 3, 8}, 0, 0},
        {"bit count 33", {40, 5, 3, 33}, 0, 0},
        {"bit count 2", {40, 5, 3, 2}, 0, 0},
        {"bit count 0", {40, 5, 3, 0}, 0, 0},
        {"width 0", {40, 0, 3, 8}, 0, 0},
        {"negative width", {40, -5, 3, 8}, 0, 0},
        {"width 32768", {40, 32768, 1, 1}, 0, 0},
        {"height 0", {40, 5, 0, 8}, 0, 0},
        {"height 32768", {40, 5, 32768, 1}, 0, 0},
        {"height -32768", {40, 5, -32768, 1}, 0, 0},
        {"RLE8", {40, 5, 3, 8, 1}, 0, 0},
        {"RLE4", {40, 5, 3, 4, 2}, 0, 0},
        {"bitfields", {40, 5, 3, 32, 3}, 0, 0},
        {"more colours than bits", {40, 5, 3, 4, 0, 17}, 0, 0},
        {"size past 64 MB", {40, 32767, 32767, 32}, 0, 0},
        {"size past 64 MB, top-down", {40, 32767, -32767, 24}, 0, 0},
        {"pixels cut short", {40, 5, 3, 24, 0, 0, 1}, 0, 0},
        {"colour table cut short", {40, 5, 3, 8, 0, 0, 1000}, 0, 0},
        {"header cut short", {40, 5, 3, 24, 0, 0, 60}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = Bmp(c.spec);
        WriteHostFile(host, bytes);
        int32_t width = -1;
        int32_t height = -1;
        HBITMAP bitmap = PgLoadBitmapFile(path, &width, &height);
        EXPECT_EQ(ReadHostFile(host), bytes);  // never written
        if (c.width == 0) {
            EXPECT_EQ(bitmap, nullptr);
            EXPECT_EQ(width, -1);
            EXPECT_EQ(height, -1);
            // A picture of the file draws nothing; the rest of the page still does.
            Clear();
            const RECT rect{0, 0, kSize, kSize};
            EXPECT_EQ(PgDrawBitmap(ctx_, &page_, Find(kPicture), dc_, &rect, 0, 0, path, 0, 0), 0);
            EXPECT_EQ(Pixel(2, 2), kUnder);
            EXPECT_EQ(Draw(k4Bit, 0), 1);
            EXPECT_EQ(Pixel(6, 6), kBlue);
            continue;
        }
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        BITMAP info{};
        ASSERT_NE(GetObjectW(bitmap, sizeof info, &info), 0);
        EXPECT_EQ(info.bmWidth, c.width);
        EXPECT_EQ(info.bmHeight, c.height);
        DeleteObject(bitmap);
    }
    EXPECT_EQ(PgLoadBitmapFile(u"C:\\Users\\User\\Pictures\\missing.bmp", nullptr, nullptr), nullptr);
}

// A file picture is stretched to the rectangle when filled, else combined
// onto the target (ORed without another flag).
TEST_F(PgDisplay, FilePicturesDrawFromTheFile) {
    BmpSpec spec;
    spec.bits = 8;
    spec.used = 2;
    spec.width = 4;
    spec.height = 2;
    std::string bytes = Bmp(spec);
    std::memset(&bytes[bytes.size() - 8], 1, 8);  // every pixel blue
    WriteHostFile("C/Users/User/Pictures/blue.bmp", bytes);
    const WCHAR* path = u"C:\\Users\\User\\Pictures\\blue.bmp";
    const RECT rect{0, 0, kSize, kSize};
    Clear(RGB(0, 0, 0));
    EXPECT_EQ(PgDrawBitmap(ctx_, &page_, Find(kPicture), dc_, &rect, 0, 0, path, PG_DRAW_FILL, 0), 1);
    EXPECT_EQ(Pixel(0, 0), kBlue);
    EXPECT_EQ(Pixel(kSize - 1, kSize - 1), kBlue);
    Clear(RGB(255, 0, 0));
    EXPECT_EQ(PgDrawBitmap(ctx_, &page_, Find(kPicture), dc_, &rect, 2, 2, path, 0, 0), 1);
    EXPECT_EQ(Pixel(2, 2), 0xFF00FFu);  // red | blue
    EXPECT_EQ(Pixel(1, 1), kRed);
    EXPECT_EQ(Pixel(6, 2), kRed);
}

}  // namespace
