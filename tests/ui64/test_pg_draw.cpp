// The engine's drawing helpers on the sample printer: bitmaps by id range,
// the off-screen buffer, owner-drawn button faces and their captions,
// control device contexts, the display palette and the hover tooltip.

#include <string>
#include <vector>

#include "gdi_fixture.h"
#include "pg_draw.h"
#include "pg_page_fixture.h"
#include "settings/stg_ui_strings.h"

namespace {

constexpr uint16_t kFace = 2003;      // label 13187
constexpr uint16_t kNoCaption = 2002; // label 0xFFFF
constexpr uint16_t kNoLabel = 2004;   // no label row: "..."
constexpr uint16_t kTipped = 2005;
constexpr uint16_t kList = 2006;

const char kPageScript[] =
    "dialog 9001 0 0 300 200 0x10000000 \"Faces\"\n"
    "control BUTTON 2003 10 10 120 24 0x5001000B \"\"\n"
    "control BUTTON 2002 10 40 120 24 0x5001000B \"\"\n"
    "control BUTTON 2004 10 70 120 24 0x5001000B \"\"\n"
    "control STATIC 2005 10 100 120 16 0x50000000 \"\"\n"
    "control COMBOBOX 2006 10 120 120 80 0x50010003 \"\"\n"
    "end\n";

class PgDraw : public PgPageTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PgPageTest::SetUp());
        ControlRecord tipped = Control(kTipped, CTL_TEXT, 0);
        tipped.tooltipId = 2;  // "Tray 1"
        ASSERT_NO_FATAL_FAILURE(ShowPage(kPageScript, {Control(kFace, CTL_BUTTON, 0), Control(kNoCaption, CTL_BUTTON, 0),
                                                       Control(kNoLabel, CTL_BUTTON, 0), tipped,
                                                       Control(kList, CTL_DROPLIST, 0)}));
    }
    std::u16string Load(uint32_t id) const {
        WCHAR text[1025] = {};
        StgLoadUiString(ctx_, id, text, 1025, TRUE);
        return text;
    }
};

// The first row of the range table holding an id names its module; ids
// outside every range have none.
TEST_F(PgDraw, BitmapsComeFromTheModuleOfTheirRange) {
    HMODULE ui = StgGetUiResourceModule(ctx_);
    HMODULE second = PrnGetSecondResourceModule(ctx_);
    ASSERT_NE(ui, nullptr);
    const struct {
        int32_t id;
        HMODULE module;
    } cases[] = {
        {6001, ui},      {6228, ui},      {6229, second}, {6238, second}, {6239, ui},     {6400, ui},
        {6401, second},  {7954, second},  {7955, ui},     {7972, ui},     {7973, second}, {7983, ui},
        {8000, second},  {8100, second},  {8101, ui},     {8170, second}, {8184, ui},     {8212, ui},
        {8213, second},  {10000, second}, {10001, nullptr}, {220, nullptr}, {6000, nullptr}, {0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(PgFindBitmapModule(ctx_, c.id), c.module);
    }
    EXPECT_EQ(PgLoadBitmapById(ctx_, 220), nullptr);
    EXPECT_EQ(PgLoadBitmapResource(ctx_, 220), nullptr);
    EXPECT_EQ(PgLoadBitmapById(nullptr, 6193), nullptr);
    // Nothing is drawn without a target or a bitmap.
    RECT r = {0, 0, 10, 10};
    EXPECT_EQ(PgDrawBitmap(ctx_, &page_, nullptr, nullptr, &r, 0, 0, MAKEINTRESOURCEW(6193), 0, 0), 0);
    HDC dc = GetDC(page_.window);
    EXPECT_EQ(PgDrawBitmap(ctx_, &page_, nullptr, dc, &r, 0, 0, MAKEINTRESOURCEW(220), 0, 0), 0);
    ReleaseDC(page_.window, dc);
}

// The face's caption: the label string (its mnemonic's '&' not drawn),
// nothing for 0xFFFF, "..." without a label row; a disabled button's caption is embossed (white one pixel
// right and down, then grey). The label selection is cleared afterwards.
TEST_F(PgDraw, ButtonFaceCaptionsFollowTheLabelTable) {
    const struct {
        uint16_t id;
        const char16_t* caption;
        bool disabled;
    } cases[] = {
        {kFace, u"Change...", false},  // 13187, "&Change..."
        {kNoCaption, u"", false},
        {kNoLabel, u"...", false},
        {kNoLabel, u"...", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << (c.disabled ? " disabled" : ""));
        ControlRecord* button = Find(c.id);
        EnableWindow(button->window, c.disabled ? FALSE : TRUE);
        const std::u16string caption = c.caption;
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = c.id;
        dis.itemAction = ODA_DRAWENTIRE;
        dis.hwndItem = button->window;
        dis.hDC = GetDC(button->window);
        GetClientRect(button->window, &dis.rcItem);
        PlatGdiClearTextRuns();
        EXPECT_EQ(PgButtonMessage(ctx_, &page_, button, WM_DRAWITEM, c.id, reinterpret_cast<LPARAM>(&dis)), 1);
        ReleaseDC(button->window, dis.hDC);
        EXPECT_EQ(PrnGetButtonLabelString(ctx_), 0);
        const std::vector<PLAT_GDI_TEXT_RUN> runs = GdiTextRuns();
        if (caption.empty()) {
            EXPECT_TRUE(runs.empty());
            continue;
        }
        ASSERT_EQ(runs.size(), c.disabled ? 2u : 1u);
        EXPECT_EQ(std::u16string(runs.back().text), caption);
        if (c.disabled) {
            EXPECT_EQ(runs[0].colour, RGB(255, 255, 255));
            EXPECT_EQ(runs[0].rect.left, runs[1].rect.left + 1);
            EXPECT_EQ(runs[0].rect.top, runs[1].rect.top + 1);
            EXPECT_EQ(runs[1].colour, GetSysColor(COLOR_GRAYTEXT));
        }
    }
    // Only the draw, select and focus actions draw.
    DRAWITEMSTRUCT dis{};
    dis.itemAction = 0;
    dis.hDC = GetDC(Find(kFace)->window);
    PlatGdiClearTextRuns();
    EXPECT_EQ(PgButtonMessage(ctx_, &page_, Find(kFace), WM_DRAWITEM, kFace, reinterpret_cast<LPARAM>(&dis)), 1);
    ReleaseDC(Find(kFace)->window, dis.hDC);
    EXPECT_EQ(PlatGdiTextRunCount(), 0u);
}

// The button's measure is its client size.
TEST_F(PgDraw, ButtonMeasuresItsClientArea) {
    ControlRecord* button = Find(kFace);
    RECT client{};
    GetClientRect(button->window, &client);
    MEASUREITEMSTRUCT mis{};
    EXPECT_EQ(PgButtonMessage(ctx_, &page_, button, WM_MEASUREITEM, kFace, reinterpret_cast<LPARAM>(&mis)), 1);
    EXPECT_EQ(mis.itemWidth, static_cast<UINT>(client.right));
    EXPECT_EQ(mis.itemHeight, static_cast<UINT>(client.bottom));
    EXPECT_EQ(PgButtonMessage(ctx_, &page_, button, WM_LBUTTONDOWN, 0, 0), 0);
}

// Layers drawn between Begin and End reach the window in one copy at End.
TEST_F(PgDraw, OffscreenLayersReachTheWindowAtTheEnd) {
    HWND window = Find(kTipped)->window;
    RECT client{};
    GetClientRect(window, &client);
    HBITMAP bitmap = PgLoadBitmapById(ctx_, 6193);
    ASSERT_NE(bitmap, nullptr);
    const ULONGLONG before = PlatGdiWindowSurfaceHash(window);
    PgBeginOffscreen(ctx_);
    HDC dc = PgGetControlDc(ctx_, window);
    EXPECT_EQ(PgDrawBitmap(ctx_, &page_, Find(kTipped), dc, &client, 0, 0, MAKEINTRESOURCEW(6193), 0, 0), 1);
    EXPECT_EQ(PgDrawBitmap(ctx_, &page_, Find(kTipped), dc, &client, 20, 0, MAKEINTRESOURCEW(6193), PG_DRAW_OVER, 0),
              1);
    PgReleaseControlDc(ctx_, window, dc);
    EXPECT_EQ(PlatGdiWindowSurfaceHash(window), before);
    PgEndOffscreen(ctx_, window, nullptr);
    EXPECT_NE(PlatGdiWindowSurfaceHash(window), before);
    EXPECT_EQ(PgGetUiWorkArea(ctx_)->offscreenDc, nullptr);
    EXPECT_EQ(PgGetUiWorkArea(ctx_)->offscreenActive, 0);
    // The window's DC is given back; an external DC is used as it is and kept.
    HDC outside = CreateCompatibleDC(nullptr);
    PgGetUiWorkArea(ctx_)->externalDc = outside;
    EXPECT_EQ(PgGetControlDc(ctx_, window), outside);
    PgReleaseControlDc(ctx_, window, outside);
    PgGetUiWorkArea(ctx_)->externalDc = nullptr;
    DeleteDC(outside);
}

// The stand-in's display is not palette-based: the palette helpers do
// nothing there.
TEST_F(PgDraw, NoPaletteOnATrueColourDisplay) {
    EXPECT_EQ(PgIsPaletteDisplay(), 0);
    EXPECT_EQ(PgDisplayPalette(nullptr, 0, 0), nullptr);  // the flag, 0
    HDC dc = GetDC(page_.window);
    EXPECT_EQ(PgDisplayPalette(dc, 3, RGB(1, 2, 3)), nullptr);
    EXPECT_EQ(PgDisplayPalette(dc, -1, 0), nullptr);
    ReleaseDC(page_.window, dc);
}

// The tooltip: a hidden popup with the control's text, owned by the
// dialog, below the anchor and kept inside the screen less the taskbar;
// the same target again changes nothing; no target leaves a pending popup
// and takes a shown one away, repainting the dialog.
TEST_F(PgDraw, TooltipWaitsHiddenForItsTimer) {
    UiWorkArea* ui = PgGetUiWorkArea(ctx_);
    ASSERT_NE(ui, nullptr);
    ControlRecord* tipped = Find(kTipped);
    PgShowTooltip(ctx_, tipped, page_.window, 10, 30, -1);
    HWND popup = ui->tooltipWindow;
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(IsWindowVisible(popup));
    EXPECT_EQ(GetWindow(popup, GW_OWNER), page_.window);
    WCHAR text[256] = {};
    GetWindowTextW(popup, text, 256);
    EXPECT_EQ(std::u16string(text), Load(2));
    EXPECT_EQ(ui->tooltipControlId, kTipped);
    EXPECT_NE(ui->hoverTimer, 0u);
    EXPECT_EQ(ui->hoverWindow, tipped->window);

    PgShowTooltip(ctx_, tipped, page_.window, 10, 30, -1);
    EXPECT_EQ(ui->tooltipWindow, popup);  // same control and key
    PgShowTooltip(ctx_, nullptr, page_.window, 0, 0, -1);
    EXPECT_EQ(ui->tooltipWindow, popup);  // still pending

    // Shown (its timer gone): no target takes it away and repaints.
    KillTimer(page_.window, ui->hoverTimer);
    ui->hoverTimer = 0;
    ShowWindow(popup, SW_SHOWNOACTIVATE);
    MSG msg{};
    ValidateRect(page_.window, nullptr);
    for (int i = 0; i < 8 && PeekMessageW(&msg, page_.window, WM_PAINT, WM_PAINT, PM_REMOVE); ++i) {}
    PgShowTooltip(ctx_, nullptr, page_.window, 0, 0, -1);
    EXPECT_EQ(ui->tooltipWindow, nullptr);
    EXPECT_FALSE(IsWindow(popup));
    EXPECT_TRUE(PeekMessageW(&msg, page_.window, WM_PAINT, WM_PAINT, PM_REMOVE));

    // A control without a tooltip string gets none; a list only for a given entry.
    PgShowTooltip(ctx_, Find(kFace), page_.window, 0, 0, -1);
    EXPECT_EQ(ui->tooltipWindow, nullptr);
    HWND list = Find(kList)->window;
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"First entry"));
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Second entry"));
    SendMessageW(list, CB_SETCURSEL, 0, 0);
    PgShowTooltip(ctx_, Find(kList), page_.window, 0, 0, -1);
    EXPECT_EQ(ui->tooltipWindow, nullptr);
    PgShowTooltip(ctx_, Find(kList), page_.window, 0, 0, 1);
    ASSERT_NE(ui->tooltipWindow, nullptr);
    GetWindowTextW(ui->tooltipWindow, text, 256);
    EXPECT_EQ(std::u16string(text), u"Second entry");
    EXPECT_EQ(ui->tooltipKey, 1);
}

// Placement: an anchor near the screen's right or bottom edge moves the
// popup inside, 16 pixels from the right and 12 above the taskbar.
TEST_F(PgDraw, TooltipKeptInsideTheUsableScreen) {
    UiWorkArea* ui = PgGetUiWorkArea(ctx_);
    HWND taskbar = PlatUserShowTaskbar(TRUE);
    ASSERT_NE(taskbar, nullptr);
    RECT screen{}, bar{};
    HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(display, nullptr);
    screen = {0, 0, GetDeviceCaps(display, HORZRES), GetDeviceCaps(display, VERTRES)};
    DeleteDC(display);
    GetWindowRect(taskbar, &bar);
    POINT origin{0, 0};
    ClientToScreen(page_.window, &origin);
    PgShowTooltip(ctx_, Find(kTipped), page_.window, screen.right - origin.x - 5, bar.top - origin.y - 2, -1);
    ASSERT_NE(ui->tooltipWindow, nullptr);
    RECT popup{};
    GetWindowRect(ui->tooltipWindow, &popup);
    const int textWidth = popup.right - popup.left - 8;
    const int textHeight = popup.bottom - popup.top - 6;
    EXPECT_GT(textWidth, 0);
    EXPECT_EQ(popup.left, screen.right - textWidth - 16);
    EXPECT_EQ(popup.top, bar.top - textHeight - 12);
    PlatUserShowTaskbar(FALSE);
}

}  // namespace
