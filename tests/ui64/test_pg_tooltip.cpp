// The hover tooltip and the help button on a page run by the engine's own
// dialog procedure: the popup waits hidden for the dialog's 1-second timer,
// shows without activation where it was placed inside the screen less the
// taskbar, and is painted light yellow; the icon list's tooltip is the
// preset comment under the pointer; the help button explains its control.

#include <algorithm>
#include <string>
#include <vector>

#include "option/opt_undo.h"
#include "pg_controls.h"
#include "pg_draw.h"
#include "plat_gdi_test.h"
#include "plat_test.h"
#include "plat_user_test.h"
#include "prn_user_lists.h"
#include "settings/settings.h"
#include "settings/stg_ui_strings.h"
#include "ui_fixture.h"

namespace {

constexpr uint16_t kDialog = 1012;     // a sub-dialog of the table without closing rules of its own
constexpr uint16_t kTipped = 9001;     // a static with a two-line tooltip
constexpr uint16_t kFocus = 9002;      // a button that holds the focus
constexpr uint16_t kIcons = 2001;      // the preset icon list (cells of 108 x 107)
constexpr uint16_t kTwoLineTip = 2503;
constexpr uint16_t kHelpString = 2004;
constexpr uint16_t kLockString = 10204;
constexpr DWORD kBorder = 0x00800000;      // WS_BORDER
constexpr DWORD kStaticBitmap = 0x0E;      // SS_BITMAP

const char kScript[] =
    "dialog 1012 0 0 500 400 0x10000000 \"Tips\"\n"
    "control STATIC 9001 20 30 80 16 0x50000000 \"tipped\"\n"
    "control BUTTON 9002 20 60 60 14 0x50010000 \"focus\"\n"
    "control LISTBOX 2001 120 120 360 120 0x50010001 \"\"\n"
    "end\n"
    "cursor 1\n";  // the cursor the pointer shows before the hand

class PgTooltip : public UiPrinterTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(UiPrinterTest::SetUp());
        ctx_ = Context(0);
        ASSERT_NE(ctx_, nullptr);
        DWORD bad = 0;
        ASSERT_TRUE(PlatRegisterResourceScript(u"", kScript, &bad)) << "line " << bad;
        ctx_->activeDialog = kDialog;
        dialog_ = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kDialog), nullptr, PgPageDialogProc,
                                     reinterpret_cast<LPARAM>(ctx_));
        ASSERT_NE(dialog_, nullptr);
        LOGFONTW face{};
        face.lfHeight = -15;
        face.lfWeight = FW_NORMAL;
        font_ = CreateFontIndirectW(&face);
        SendMessageW(dialog_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        ASSERT_EQ(reinterpret_cast<HFONT>(SendMessageW(dialog_, WM_GETFONT, 0, 0)), font_);
        PlatUserRunUntilIdle();
        ui_ = PgGetUiWorkArea(ctx_);
        ASSERT_NE(ui_, nullptr);
        tipped_.controlId = kTipped;
        tipped_.type = CTL_TEXT;
        tipped_.tooltipId = kTwoLineTip;
        tipped_.window = GetDlgItem(dialog_, kTipped);
        ASSERT_NE(tipped_.window, nullptr);
        SetFocus(GetDlgItem(dialog_, kFocus));
    }
    void TearDown() override {
        if (dialog_ != nullptr) DestroyWindow(dialog_);
        if (font_ != nullptr) DeleteObject(font_);
        PlatUserShowTaskbar(FALSE);
        UiPrinterTest::TearDown();
    }

    std::u16string Load(uint32_t id) const {
        WCHAR text[1025] = {};
        StgLoadUiString(ctx_, id, text, 1025, TRUE);
        return text;
    }
    // A window's rectangle in the dialog's client coordinates.
    RECT InDialog(HWND window) const {
        RECT r{};
        GetWindowRect(window, &r);
        MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    POINT ToScreen(POINT p) const {
        ClientToScreen(dialog_, &p);
        return p;
    }
    // The size of text (lines at LF, a CR before it dropped) in the
    // dialog's font: the widest line by the line height times the lines.
    SIZE TextSize(const std::u16string& text) const {
        HDC dc = CreateCompatibleDC(nullptr);
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog_, WM_GETFONT, 0, 0));
        HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        SIZE total{0, 0};
        size_t start = 0;
        for (;;) {
            size_t end = text.find(u'\n', start);
            const size_t stop = end == std::u16string::npos ? text.size() : end;
            const size_t last = stop > start && text[stop - 1] == u'\r' ? stop - 1 : stop;
            SIZE line{};
            GetTextExtentPoint32W(dc, text.c_str() + start, static_cast<int>(last - start), &line);
            total.cx = std::max(total.cx, line.cx);
            total.cy += tm.tmHeight;
            if (end == std::u16string::npos) break;
            start = end + 1;
        }
        if (old != nullptr) SelectObject(dc, old);
        DeleteDC(dc);
        return total;
    }
    std::u16string PopupText() const {
        WCHAR text[1025] = {};
        if (ui_->tooltipWindow != nullptr) GetWindowTextW(ui_->tooltipWindow, text, 1025);
        return text;
    }
    // Points the tooltip at the tipped static's lower-left corner, 4 pixels
    // down, as the control's hit test does, with the pointer on it.
    void HoverTipped() {
        const RECT r = InDialog(tipped_.window);
        PlatUserMouseEvent(WM_MOUSEMOVE, ToScreen({r.left + 5, r.top + 5}).x, ToScreen({r.left + 5, r.top + 5}).y, 0);
        PgSetTooltipTarget(ctx_, &tipped_, dialog_, r.left, r.bottom + 4);
    }

    static std::vector<DWORD> Surface(HWND window) {
        LONG width = 0, height = 0;
        PlatGdiCopyWindowSurface(window, &width, &height, nullptr, 0);
        std::vector<DWORD> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
        PlatGdiCopyWindowSurface(window, &width, &height, pixels.data(), static_cast<DWORD>(pixels.size()));
        return pixels;
    }
    // Back to no tooltip, whether pending or shown.
    void Forget() {
        if (ui_->hoverTimer != 0) KillTimer(dialog_, ui_->hoverTimer);
        ui_->hoverTimer = 0;
        PgSetTooltipTarget(ctx_, nullptr, dialog_, 0, 0);
        ASSERT_EQ(ui_->tooltipWindow, nullptr);
    }

    DriverContext* ctx_ = nullptr;
    HFONT font_ = nullptr;
    HWND dialog_ = nullptr;
    UiWorkArea* ui_ = nullptr;
    ControlRecord tipped_{};
};

// Pending, the popup waits hidden at the control's lower-left corner 4
// pixels down, sized to its two lines; a target of none leaves it pending;
// at 999 ms nothing shows, at 1000 ms the page procedure shows it without
// activating it and paints it; then a target of none takes it away.
TEST_F(PgTooltip, ShowsAfterOneSecondBelowTheControlAndGoesWithNoTarget) {
    const std::u16string text = Load(kTwoLineTip);
    ASSERT_NE(text.find(u'\n'), std::u16string::npos) << "the sample tooltip has two lines";
    HoverTipped();
    HWND popup = ui_->tooltipWindow;
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(PopupText(), text);
    EXPECT_EQ(GetWindow(popup, GW_OWNER), dialog_);
    const RECT r = InDialog(tipped_.window);
    const POINT anchor = ToScreen({r.left, r.bottom + 4});
    const SIZE size = TextSize(text);
    RECT placed{};
    GetWindowRect(popup, &placed);
    EXPECT_EQ(placed.left, anchor.x);
    EXPECT_EQ(placed.top, anchor.y);
    EXPECT_EQ(placed.right - placed.left, size.cx + 8);
    EXPECT_EQ(placed.bottom - placed.top, size.cy + 6);
    EXPECT_EQ(size.cy % 2, 0);  // two lines of one height

    PlatUserAdvanceTime(500);
    PgSetTooltipTarget(ctx_, nullptr, dialog_, 0, 0);
    EXPECT_EQ(ui_->tooltipWindow, popup);  // pending: kept
    PlatUserAdvanceTime(499);
    EXPECT_FALSE(IsWindowVisible(popup));
    const HWND active = GetActiveWindow();
    PlatGdiClearTextRuns();
    PlatUserAdvanceTime(1);
    EXPECT_TRUE(IsWindowVisible(popup));
    EXPECT_EQ(GetActiveWindow(), active);
    EXPECT_EQ(ui_->hoverTimer, 0u);
    EXPECT_NE(PlatGdiTextRunCount(), 0u) << "shown and painted";

    PgSetTooltipTarget(ctx_, nullptr, dialog_, 0, 0);
    EXPECT_EQ(ui_->tooltipWindow, nullptr);
    EXPECT_FALSE(IsWindow(popup));
}

// The timer shows the popup only while the pointer is on the target and
// the focus is in the target's dialog.
TEST_F(PgTooltip, TimerShowsThePopupOnlyOverItsTargetWithTheFocusThere) {
    const struct {
        const char* name;
        bool pointerOn;
        bool focusHere;
        bool shown;
    } cases[] = {
        {"on, focus here", true, true, true},
        {"pointer moved off", false, true, false},
        {"focus elsewhere", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetFocus(c.focusHere ? GetDlgItem(dialog_, kFocus) : nullptr);
        HoverTipped();
        HWND popup = ui_->tooltipWindow;
        ASSERT_NE(popup, nullptr);
        if (!c.pointerOn) {
            const RECT r = InDialog(tipped_.window);
            const POINT off = ToScreen({r.right + 40, r.bottom + 40});
            PlatUserMouseEvent(WM_MOUSEMOVE, off.x, off.y, 0);
            ASSERT_EQ(ui_->tooltipWindow, popup) << "the move took the pending popup away";
        }
        PlatUserAdvanceTime(1000);
        EXPECT_EQ(IsWindowVisible(popup) != FALSE, c.shown);
        EXPECT_EQ(ui_->hoverTimer, 0u);
        // Another key of the target starts again from none.
        PgShowTooltip(ctx_, &tipped_, dialog_, -1000, -1000, -1);
        EXPECT_FALSE(IsWindow(popup));
        ASSERT_NO_FATAL_FAILURE(Forget());
    }
}

// Placement: the usable screen is the 1920 x 1080 screen less the taskbar
// on the side it lies; an anchor near the right or bottom edge moves the
// popup 16 pixels left of the limit (12 above it).
TEST_F(PgTooltip, KeptInsideTheScreenLessTheTaskbar) {
    const SIZE size = TextSize(Load(kTwoLineTip));
    const struct {
        const char* name;
        RECT bar;
        POINT anchor;  // screen
        POINT placed;
    } cases[] = {
        {"right-hand bar", {1860, 0, 1920, 1080}, {1850, 300}, {1860 - size.cx - 16, 300}},
        {"bottom bar", {0, 1040, 1920, 1080}, {300, 1035}, {300, 1040 - size.cy - 12}},
        {"left-hand bar keeps the right edge", {0, 0, 60, 1080}, {1915, 300}, {1920 - size.cx - 16, 300}},
        {"top bar keeps the bottom edge", {0, 0, 1920, 40}, {300, 1079}, {300, 1080 - size.cy - 12}},
        {"room enough", {1860, 0, 1920, 1080}, {100, 100}, {100, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(PlatUserPlaceTaskbar(&c.bar), nullptr);
        ASSERT_NE(FindWindowW(u"Shell_TrayWnd", nullptr), nullptr);
        POINT anchor = c.anchor;
        ScreenToClient(dialog_, &anchor);
        PgSetTooltipTarget(ctx_, &tipped_, dialog_, anchor.x, anchor.y);
        ASSERT_NE(ui_->tooltipWindow, nullptr);
        RECT placed{};
        GetWindowRect(ui_->tooltipWindow, &placed);
        EXPECT_EQ(placed.left, c.placed.x);
        EXPECT_EQ(placed.top, c.placed.y);
        ASSERT_NO_FATAL_FAILURE(Forget());
    }
}

// The painted popup: light yellow inside its border, each line drawn in
// black, transparent, in the popup's font, 2 pixels inside the client
// area, without prefix or clipping and with tabs expanded; validated.
TEST_F(PgTooltip, PaintsItsLinesInBlackOnLightYellow) {
    HoverTipped();
    HWND popup = ui_->tooltipWindow;
    ASSERT_NE(popup, nullptr);
    ShowWindow(popup, SW_SHOWNOACTIVATE);
    PlatGdiClearTextRuns();
    PgPaintTooltip(ctx_);
    RECT client{};
    GetClientRect(popup, &client);
    for (const POINT p : {POINT{0, 0}, POINT{1, client.bottom - 1}, POINT{client.right - 1, 1}})
        EXPECT_EQ(PlatGdiGetWindowPixel(popup, p.x, p.y), 0xFFFFD8u) << p.x << "," << p.y;
    std::vector<PLAT_GDI_TEXT_RUN> runs(PlatGdiTextRunCount());
    for (DWORD i = 0; i < runs.size(); ++i) PlatGdiGetTextRun(i, &runs[i]);
    const std::u16string text = Load(kTwoLineTip);
    const size_t lf = text.find(u'\n');
    ASSERT_EQ(runs.size(), 2u);
    const std::u16string lines[] = {text.substr(0, lf), text.substr(lf + 1)};
    LOGFONTW dialogFont{};
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog_, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    GetObjectW(font, sizeof dialogFont, &dialogFont);
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::u16string(runs[i].text), lines[i]);
        EXPECT_EQ(runs[i].window, popup);
        EXPECT_EQ(runs[i].colour, RGB(0, 0, 0));
        EXPECT_EQ(runs[i].bkMode, TRANSPARENT);
        EXPECT_EQ(runs[i].format, static_cast<UINT>(DT_NOPREFIX | DT_NOCLIP | DT_EXPANDTABS));
        EXPECT_EQ(runs[i].layout.left, client.left + 2);
        EXPECT_EQ(runs[i].layout.top, client.top + 2);
        EXPECT_EQ(runs[i].layout.right, client.right - 2);
        EXPECT_EQ(runs[i].layout.bottom, client.bottom - 2);
        EXPECT_EQ(runs[i].font.lfHeight, dialogFont.lfHeight);
    }
    EXPECT_LT(runs[0].rect.top, runs[1].rect.top);
    RECT update{};
    EXPECT_FALSE(GetUpdateRect(popup, &update, FALSE));
    EXPECT_EQ(PgTooltipFontHeight(nullptr, -13), -13);
}

// The icon list's tooltip: the comment of the preset in the first row of
// cells under the point (the column plus the list's top index), its "\n"
// pairs made CR LF, centred on its cell; none below the first row, past
// the entries or for an empty comment. The comment is read in an undo
// level of its own, closed again.
TEST_F(PgTooltip, IconListShowsThePresetCommentOfTheCellUnderThePointer) {
    const WCHAR* ini = OptGetSettingsIniPath(ctx_);
    const WCHAR* section = PrnGetSettingsSection(ctx_);
    ASSERT_NE(section, nullptr);
    ASSERT_TRUE(StgIniWriteString(section, u"PresetList0Comment", u"Line one\\nLine two", ini));
    ASSERT_TRUE(StgIniWriteString(section, u"PresetList1Comment", u"", ini));
    ASSERT_TRUE(StgIniWriteString(section, u"PresetList2Comment", u"Third", ini));
    ControlRecord icons{};
    icons.controlId = kIcons;
    icons.type = CTL_ICON_LIST;
    icons.window = GetDlgItem(dialog_, kIcons);
    ASSERT_NE(icons.window, nullptr);
    const RECT list = InDialog(icons.window);
    const struct {
        const char* name;
        int entries;  // PresetList0, PresetList1, ...
        int top;      // the list's top index
        POINT at;     // list client coordinates
        const char16_t* text;  // null: no tooltip
        POINT cell;   // the cell's centre, list client coordinates
    } cases[] = {
        {"first cell", 20, 0, {10, 10}, u"Line one\r\nLine two", {54, 53}},
        {"second cell, empty comment", 20, 0, {120, 100}, nullptr, {}},
        {"second cell of the scrolled list", 20, 1, {120, 10}, u"Third", {162, 53}},
        {"second row", 20, 0, {10, 110}, nullptr, {}},
        {"past the entries", 2, 0, {230, 10}, nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SendMessageW(icons.window, LB_RESETCONTENT, 0, 0);
        for (int i = 0; i < c.entries; ++i) {
            const std::u16string key = u"PresetList" + std::u16string(i >= 10 ? u"1" : u"") +
                                       std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
            SendMessageW(icons.window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(key.c_str()));
        }
        SendMessageW(icons.window, LB_SETTOPINDEX, static_cast<WPARAM>(c.top), 0);
        ASSERT_EQ(SendMessageW(icons.window, LB_GETTOPINDEX, 0, 0), c.top);
        OptSetItemUiValueById(ctx_, ITEM_dmCopies, 5);
        ASSERT_TRUE(OptPushUndo(ctx_));
        OptSetItemUiValueById(ctx_, ITEM_dmCopies, 6);
        PgShowTooltip(ctx_, &icons, dialog_, list.left + c.at.x, list.top + c.at.y, -1);
        EXPECT_EQ(OptGetItemUiValueById(ctx_, ITEM_dmCopies, nullptr), 6);
        OptPopUndo(ctx_, 1);
        EXPECT_EQ(OptGetItemUiValueById(ctx_, ITEM_dmCopies, nullptr), 5) << "the tooltip left an undo level open";
        if (c.text == nullptr) {
            EXPECT_EQ(ui_->tooltipWindow, nullptr);
            continue;
        }
        ASSERT_NE(ui_->tooltipWindow, nullptr);
        EXPECT_EQ(PopupText(), c.text);
        const SIZE size = TextSize(c.text);
        RECT placed{};
        GetWindowRect(ui_->tooltipWindow, &placed);
        const POINT centre = ToScreen({list.left + c.cell.x, list.top + c.cell.y});
        EXPECT_EQ(placed.left, centre.x);
        EXPECT_EQ(placed.top, centre.y);
        EXPECT_EQ(placed.right - placed.left, size.cx + 8);
        EXPECT_EQ(placed.bottom - placed.top, size.cy + 6);
        ASSERT_NO_FATAL_FAILURE(Forget());
    }
}

// The help button beside a control: a click shows the control's lock
// string when it carries a lock button or, without, its help string, in an
// information box captioned with the printer name and owned by the
// control; the hand and the capture come with the pointer and go when it
// leaves; a focus rectangle is painted once the button took the focus.
TEST_F(PgTooltip, HelpButtonExplainsItsControlUnderThePrinterName) {
    ASSERT_NE(ui_->cursors[0], nullptr);
    ASSERT_NE(ui_->cursors[1], nullptr);
    const struct {
        const char* name;
        uint32_t runFlags;
        uint16_t shown;
    } cases[] = {
        {"locked", CRF_LOCK_BUTTON, kLockString},
        {"not locked", 0, kHelpString},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ControlRecord explained = tipped_;
        explained.helpStringId = kHelpString;
        explained.lockStringId = kLockString;
        explained.runFlags = c.runFlags;
        HWND button = CreateWindowExW(0, u"STATIC", nullptr, WS_CHILD | WS_VISIBLE | kBorder | WS_TABSTOP | kStaticBitmap,
                                      120, 30, 20, 20, dialog_, nullptr, nullptr, nullptr);
        ASSERT_NE(button, nullptr);
        SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PgHelpButtonWindowProc));
        SetWindowLongPtrW(button, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&explained));
        const HCURSOR arrow = LoadCursorW(nullptr, MAKEINTRESOURCEW(1));
        ASSERT_NE(arrow, nullptr);
        SetCursor(arrow);

        RECT r{};
        GetWindowRect(button, &r);
        PlatUserMouseEvent(WM_MOUSEMOVE, r.left + 5, r.top + 5, 0);
        PlatUserRunUntilIdle();
        EXPECT_EQ(GetCapture(), button);
        EXPECT_EQ(GetCursor(), ui_->cursors[0]);
        PlatUserMouseEvent(WM_LBUTTONDOWN, r.left + 5, r.top + 5, MK_LBUTTON);
        PlatUserRunUntilIdle();
        EXPECT_EQ(GetCursor(), ui_->cursors[1]);
        const DWORD boxes = PlatGetMessageBoxCount();
        PlatUserMouseEvent(WM_LBUTTONUP, r.left + 5, r.top + 5, 0);
        PlatUserRunUntilIdle();
        ASSERT_EQ(PlatGetMessageBoxCount(), boxes + 1);
        PLAT_MESSAGE_BOX box{};
        PlatGetMessageBox(boxes, &box);
        EXPECT_EQ(std::u16string(box.text), Load(c.shown));
        EXPECT_FALSE(std::u16string(box.text).empty());
        EXPECT_EQ(std::u16string(box.caption), std::u16string(OptGetPrinterName(ctx_)));
        EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONINFORMATION));
        EXPECT_EQ(box.owner, explained.window);
        EXPECT_EQ(GetCursor(), ui_->cursors[0]);

        // Leaving: the capture goes and the cursor comes back.
        PlatUserMouseEvent(WM_MOUSEMOVE, r.left + 5, r.top + 5, 0);
        PlatUserRunUntilIdle();
        PlatUserMouseEvent(WM_MOUSEMOVE, r.right + 30, r.bottom + 30, 0);
        PlatUserRunUntilIdle();
        EXPECT_NE(GetCapture(), button);
        EXPECT_EQ(GetCursor(), arrow);
        EXPECT_EQ(ui_->savedCursor, nullptr);

        // Painted: a focus rectangle on the client's edge once the button took the focus.
        InvalidateRect(button, nullptr, TRUE);
        PlatUserRunUntilIdle();
        const std::vector<DWORD> plain = Surface(button);
        SetFocus(button);
        PlatUserRunUntilIdle();
        EXPECT_EQ(ui_->focusedHelpButton, nullptr) << "painted, the focus is forgotten";
        const std::vector<DWORD> focused = Surface(button);
        RECT client{};
        GetClientRect(button, &client);
        const int w = client.right, h = client.bottom;
        ASSERT_EQ(plain.size(), static_cast<size_t>(w) * static_cast<size_t>(h));
        ASSERT_EQ(focused.size(), plain.size());
        int edge = 0, inside = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool onEdge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
                if (plain[y * w + x] != focused[y * w + x]) ++(onEdge ? edge : inside);
            }
        EXPECT_GT(edge, 0) << "no focus rectangle";
        EXPECT_EQ(inside, 0);
        DestroyWindow(button);
    }
}

}  // namespace
