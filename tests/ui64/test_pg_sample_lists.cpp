// Drop lists of the sample's pages that are bound through a control feature
// naming an option item (Identity): the print area of the initial settings
// page, the printer language of the utility page and the printer memory of
// the printer options page. Each lists the item's choices under their
// labels with the current value selected, and a pick reaches the item.

#include <string>
#include <vector>

#include "engine_dialogs.h"
#include "option/opt_item_ids.h"
#include "pg_page_fixture.h"

namespace {

class PgSampleLists : public PgPageTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PgPageTest::SetUp());
        PgStartEngine(ctx_, nullptr);
        PlatSetMessageBoxPolicy(PLAT_MSGBOX_FIXED, IDOK);  // the print area's warning
    }
    void TearDown() override {
        for (HWND w : opened_) DestroyWindow(w);
        for (uint16_t id : dialogs_) ForgetEngineDialog(ctx_, id);
        PgPageTest::TearDown();
    }
    HWND Open(uint16_t id) {
        dialogs_.push_back(id);
        HWND w = OpenEngineDialog(ctx_, id, nullptr, &opened_);
        if (w != nullptr) ShowWindow(w, SW_SHOW);  // pages and modal templates are made hidden
        UiDriver::RunUntilIdle();
        return w;
    }
    std::vector<HWND> opened_;
    std::vector<uint16_t> dialogs_;
};

LPARAM Selected(HWND combo) {
    const LRESULT i = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    return i < 0 ? -1 : SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0);
}

TEST_F(PgSampleLists, EachListOffersItsItemsChoicesAndAPickReachesTheItem) {
    const struct Case {
        uint16_t dialog, control, item;
        std::vector<std::u16string> labels;
        std::vector<LPARAM> uiIds;  // the entries' item data, in list order
        LPARAM current;             // the sample's default
        int pick;                   // the entry picked
        int64_t stored;             // the item's stored value after the pick
    } cases[] = {
        {1010, 2152, ITEM_qdmExtPrintArea, {u"Standard", u"Extended (2.1 mm margins)"}, {7296, 7297}, 7296, 1, 1},
        {4023, 2901, ITEM_qdmEmulation, {u"Automatic", u"Page language", u"Line printer"}, {7264, 7265, 7266},
         7264, 2, 2},
        {1011, 2617, ITEM_qdmPrinterMemory,
         {u"Memory 64 MB", u"Memory 128 MB", u"Memory 192 MB", u"Memory 256 MB", u"Memory 384 MB"},
         {601, 602, 603, 604, 606}, 602, 4, 384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        HWND page = Open(c.dialog);
        ASSERT_NE(page, nullptr);
        HWND list = GetDlgItem(page, c.control);
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(IsWindowVisible(list));
        EXPECT_TRUE(IsWindowEnabled(list));
        EXPECT_EQ(ComboEntries(list), c.labels);
        std::vector<LPARAM> data;
        for (LRESULT i = 0; i < SendMessageW(list, CB_GETCOUNT, 0, 0); ++i)
            data.push_back(SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
        EXPECT_EQ(data, c.uiIds);
        EXPECT_EQ(Selected(list), c.current);
        EXPECT_EQ(OptGetItemUiValueById(ctx_, c.item, nullptr), c.current);

        ASSERT_TRUE(PlatUserPick(list, c.pick));
        EXPECT_EQ(OptGetItemValue(ctx_, c.item, nullptr), c.stored);
        EXPECT_EQ(OptGetItemUiValueById(ctx_, c.item, nullptr), c.uiIds[static_cast<size_t>(c.pick)]);
        EXPECT_EQ(Selected(list), c.uiIds[static_cast<size_t>(c.pick)]);
    }
}

// The print area list is greyed with its feature on the small papers.
TEST_F(PgSampleLists, ThePrintAreaListIsGreyedOnSmallPapers) {
    HWND page = Open(1010);
    ASSERT_NE(page, nullptr);
    DialogRecord* dialog = OptFindDialog(ctx_, 1010);
    HWND list = GetDlgItem(page, 2152);
    constexpr int16_t kStatement = 6;  // DMPAPER_STATEMENT
    const struct {
        int16_t paper;
        bool enabled;
    } cases[] = {{DMPAPER_A5, false}, {DMPAPER_A4, true}, {kStatement, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paper);
        OptSetItemValue(ctx_, ITEM_dmPaperSize, c.paper);
        PgRefreshPage(ctx_, dialog, 1);
        UiDriver::RunUntilIdle();
        EXPECT_EQ(IsWindowEnabled(list) != FALSE, c.enabled);
        EXPECT_TRUE(IsWindowVisible(list));
    }
}

// The list follows a value set elsewhere once the page is refreshed; 256 MB
// is the check list's memory entry 604 too.
TEST_F(PgSampleLists, TheMemoryListSelectsAValueSetFromOutside) {
    HWND page = Open(1011);
    ASSERT_NE(page, nullptr);
    OptSetItemValue(ctx_, ITEM_qdmPrinterMemory, 256);
    PgRefreshPage(ctx_, OptFindDialog(ctx_, 1011), 1);
    UiDriver::RunUntilIdle();
    EXPECT_EQ(Selected(GetDlgItem(page, 2617)), 604);
}

}  // namespace
