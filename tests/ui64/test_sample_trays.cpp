// The trays of the sample printer as set up, on the live pages that show
// them: the printer options' tray list gives every listed tray its own paper
// and media (the set-up starts each with the machine's paper), and each tray
// label of the initial settings page shows its name, paper and media whole,
// inside its own window and clear of the page's buttons.

#include <algorithm>
#include <string>
#include <vector>

#include "commctrl.h"
#include "engine_dialogs.h"
#include "gdi_fixture.h"
#include "option/opt_item_ids.h"
#include "pg_draw.h"
#include "pg_engine.h"
#include "prn.h"
#include "ui_driver.h"
#include "ui_fixture.h"

namespace {

constexpr uint16_t kOptionsDialog = 1011;
constexpr uint16_t kTrayList = 2166;
constexpr uint16_t kInitDialog = 1010;
constexpr uint16_t kTrayLabels[] = {2410, 2411};  // the trays of the printer without option units
constexpr uint16_t kTray1Label = 2410;
constexpr uint16_t kUnitLabels[] = {2412, 2413, 2539};  // trays 2 and 3 (the one-step feeders), the large capacity tray
constexpr uint16_t kManualLabel = 2540;                 // the bypass tray's second name, never shown
constexpr uint16_t kPageButtons[] = {2112, 2160};

class SampleTrays : public UiPrinterTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(UiPrinterTest::SetUp());
        std::vector<uint8_t> dm(DEVMODE_FULL_SIZE, 0);
        ASSERT_TRUE(PrnRunPrinterSetup(printer_, reinterpret_cast<DEVMODEW*>(dm.data()), PRN_SETUP_INITIALIZE));
        ctx_ = Started(0);
        ASSERT_NE(ctx_, nullptr);
        host_ = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr, nullptr,
                                nullptr);
    }
    void TearDown() override {
        for (HWND w : opened_)
            if (IsWindow(w)) DestroyWindow(w);
        for (uint16_t id : {kOptionsDialog, kInitDialog}) ForgetEngineDialog(ctx_, id);
        if (host_ != nullptr) DestroyWindow(host_);
        UiPrinterTest::TearDown();
    }

    HWND Show(uint16_t id) {
        DialogRecord* dialog = OptFindDialog(ctx_, id);
        EXPECT_NE(dialog, nullptr);
        if (dialog == nullptr) return nullptr;
        PgStartEngine(ctx_, dialog);
        HWND w = OpenEngineDialog(ctx_, id, host_, &opened_);
        if (w != nullptr) ShowWindow(w, SW_SHOW);
        UiDriver::RunUntilIdle();
        return w;
    }

    DriverContext* ctx_ = nullptr;
    HWND host_ = nullptr;
    std::vector<HWND> opened_;
};

std::u16string CellText(HWND list, int row, int column) {
    WCHAR text[128] = {};
    LVITEMW cell{};
    cell.iSubItem = column;
    cell.pszText = text;
    cell.cchTextMax = 128;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
    return text;
}

TEST_F(SampleTrays, TheTrayListShowsEachTraysPaperAndMedia) {
    // The set-up starts every tray with this US machine's Letter; Tray 2 is
    // given A4, so that each row is seen to show its own tray.
    OptSetItemValue(ctx_, ITEM_qdmTray2Paper, DMPAPER_A4);
    HWND page = Show(kOptionsDialog);
    ASSERT_NE(page, nullptr);
    HWND list = GetDlgItem(page, kTrayList);
    ASSERT_NE(list, nullptr);
    std::vector<std::u16string> rows;
    const auto count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row)
        rows.push_back(CellText(list, row, 0) + u"|" + CellText(list, row, 1) + u"|" + CellText(list, row, 3));
    // Each row shows its own tray's items: the set-up starts every tray
    // with the machine's paper.
    EXPECT_EQ(rows, (std::vector<std::u16string>{u"Bypass Tray|Letter|Plain paper", u"Tray 1|Letter|Plain paper"}));
    // Drawn, each text fits its column.
    const auto column = static_cast<LONG>(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
    PlatGdiClearTextRuns();
    InvalidateRect(list, nullptr, TRUE);
    UiDriver::RunUntilIdle();
    int drawn = 0;
    for (const PLAT_GDI_TEXT_RUN& r : GdiTextRuns()) {
        if (r.window != list || r.rect.top < 0 || r.text[0] == 0) continue;
        SCOPED_TRACE(std::u16string(r.text).size());
        EXPECT_LE(r.rect.right - r.rect.left, column);
        ++drawn;
    }
    EXPECT_GE(drawn, 6);  // three texts a row
}

// A label's runs, left to right: its text, the paper, then "/" and the
// media after the icon; none reaches past the label, none over another or
// over the icon.
TEST_F(SampleTrays, TheInitialSettingsLabelsShowTheirTraysWholeBesideTheButtons) {
    HWND page = Show(kInitDialog);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, kManualLabel)));
    for (uint16_t id : kUnitLabels) EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, id))) << id;
    for (uint16_t id : kTrayLabels) {
        SCOPED_TRACE(id);
        HWND label = GetDlgItem(page, id);
        ASSERT_NE(label, nullptr);
        WCHAR own[64] = {};
        GetWindowTextW(label, own, 64);
        PlatGdiClearTextRuns();
        InvalidateRect(label, nullptr, TRUE);
        UiDriver::RunUntilIdle();
        // The runs of the label's last painting (an erase paints it again).
        std::vector<PLAT_GDI_TEXT_RUN> runs;
        for (const PLAT_GDI_TEXT_RUN& r : GdiTextRuns()) {
            if (r.window != label) continue;
            if (std::u16string(r.text) == own) runs.clear();
            runs.push_back(r);
        }
        std::vector<std::u16string> texts;
        for (const PLAT_GDI_TEXT_RUN& r : runs) texts.push_back(r.text);
        EXPECT_EQ(texts, (std::vector<std::u16string>{own, u"Letter", u"/Plain paper"}));
        RECT client{};
        GetClientRect(label, &client);
        LONG right = client.left;
        for (size_t i = 0; i < runs.size(); ++i) {
            SCOPED_TRACE(i);
            const PLAT_GDI_TEXT_RUN& r = runs[i];
            EXPECT_GE(r.rect.left, right);
            EXPECT_LE(r.rect.right, client.right);
            right = std::max(right, r.rect.right);
        }
        // The orientation icon stands in the gap before "/" and the media,
        // clear of the texts on both sides.
        if (runs.size() >= 2) {
            const LONG gap = runs.back().rect.left - runs[runs.size() - 2].rect.right;
            for (uint16_t icon : {6193, 6194}) {
                BITMAP info{};
                ASSERT_NE(GetObjectW(PgLoadBitmapById(ctx_, icon), sizeof info, &info), 0);
                EXPECT_GE(gap, info.bmWidth + 4) << icon;
            }
        }
        RECT at{};
        GetWindowRect(label, &at);
        for (uint16_t button : kPageButtons) {
            RECT b{};
            RECT both{};
            GetWindowRect(GetDlgItem(page, button), &b);
            EXPECT_FALSE(IntersectRect(&both, &at, &b)) << button;
        }
    }
}

// Installed, the option units' trays show their labels under the page's
// own trays, each one line below the one before.
TEST_F(SampleTrays, TheInitialSettingsPageShowsTheOptionUnitsTraysWhileInstalled) {
    OptSetItemValue(ctx_, ITEM_qdmSourceOptionType1Step, 1);
    OptSetItemValue(ctx_, ITEM_qdm1StepOptionNum, 2);
    OptSetItemValue(ctx_, ITEM_qdmSourceOptionTypeLCT1, 1);
    HWND page = Show(kInitDialog);
    ASSERT_NE(page, nullptr);
    std::vector<uint16_t> labels(std::begin(kTrayLabels), std::end(kTrayLabels));
    labels.insert(labels.end(), std::begin(kUnitLabels), std::end(kUnitLabels));
    LONG above = -1;
    for (uint16_t id : labels) {
        SCOPED_TRACE(id);
        HWND label = GetDlgItem(page, id);
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(IsWindowVisible(label));
        RECT at{};
        GetWindowRect(label, &at);
        EXPECT_GT(at.top, above);
        above = at.top;
    }
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, kManualLabel)));
}

}  // namespace
