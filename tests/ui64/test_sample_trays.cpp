// The trays of the sample printer as set up, on the live pages that show
// them: the printer options' tray list gives every listed tray the paper
// and media the model's default restore file starts it with.

#include <string>
#include <vector>

#include "commctrl.h"
#include "engine_dialogs.h"
#include "pg_engine.h"
#include "prn.h"
#include "ui_driver.h"
#include "ui_fixture.h"

namespace {

constexpr uint16_t kOptionsDialog = 1011;
constexpr uint16_t kTrayList = 2166;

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
        ForgetEngineDialog(ctx_, kOptionsDialog);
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
    HWND page = Show(kOptionsDialog);
    ASSERT_NE(page, nullptr);
    HWND list = GetDlgItem(page, kTrayList);
    ASSERT_NE(list, nullptr);
    std::vector<std::u16string> rows;
    const auto count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row)
        rows.push_back(CellText(list, row, 0) + u"|" + CellText(list, row, 1) + u"|" + CellText(list, row, 3));
    EXPECT_EQ(rows, (std::vector<std::u16string>{u"Bypass Tray|A4|Plain paper", u"Tray 1|A4|Plain paper",
                                                 u"Tray 2|A4|Plain paper"}));
}

}  // namespace
