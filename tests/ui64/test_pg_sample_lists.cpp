// Drop lists of the sample's pages that are bound through a control feature
// naming an option item (Identity): the print area of the initial settings
// page, the printer language of the utility page, the printer memory of
// the printer options page, the colour balance set and the switches of the
// cover and folding dialogs. Each lists the item's choices under their
// labels with the current value selected, and a pick reaches the item.

#include <string>
#include <vector>

#include "option/opt_item_ids.h"
#include "sample_dialog_fixture.h"
#include "settings/stg_ui_strings.h"

namespace {

class PgSampleLists : public PgSampleDialogTest {};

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
         {601, 602, 603, 604, 606}, 602, 4, 393216},  // 384 MB in KB, as the printer query reports it
        // Set 32 under its own name (its number is also the string of an output tray's name).
        {1038, 2279, ITEM_qdmBalanceMacro,
         {u"Balance set 16", u"Balance set 17", u"Balance set 18", u"Balance set 19", u"Balance set 20",
          u"Balance set 32"},
         {16, 17, 18, 19, 20, 7332}, 18, 5, 32},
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

// The list follows a value set elsewhere once the page is refreshed: the
// printer query stores the memory in KB, and 256 MB (262144 KB) selects the
// entry "256", the check list's memory entry 604 too.
TEST_F(PgSampleLists, TheMemoryListSelectsAValueSetFromOutside) {
    HWND page = Open(1011);
    ASSERT_NE(page, nullptr);
    OptSetItemValue(ctx_, ITEM_qdmPrinterMemory, 262144);
    PgRefreshPage(ctx_, OptFindDialog(ctx_, 1011), 1);
    UiDriver::RunUntilIdle();
    EXPECT_EQ(Selected(GetDlgItem(page, 2617)), 604);
}

// Every tray list offers the trays of the printer as installed, each under
// one name: the option units' trays (the one-step feeders' trays 2 and 3,
// the large capacity tray) only while their unit is installed.
TEST_F(PgSampleLists, EveryTrayListOffersTheInstalledTraysOnly) {
    const struct Case {
        uint16_t dialog, control;
    } cases[] = {{1044, 2771}, {1030, 2440}, {1031, 2443}, {1043, 2752}, {4014, 2846}};
    const std::vector<std::u16string> bare = {u"Bypass Tray", u"Tray 1"};
    const std::vector<std::u16string> full = {u"Bypass Tray", u"Tray 1", u"Tray 2", u"Tray 3", u"Large Capacity Tray"};
    for (bool installed : {false, true}) {
        OptSetItemValue(ctx_, ITEM_qdmSourceOptionType1Step, installed ? 1 : 0);
        OptSetItemValue(ctx_, ITEM_qdm1StepOptionNum, installed ? 2 : 0);
        OptSetItemValue(ctx_, ITEM_qdmSourceOptionTypeLCT1, installed ? 1 : 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.dialog) + (installed ? " installed" : " bare"));
            HWND dialog = Open(c.dialog);
            ASSERT_NE(dialog, nullptr);
            std::vector<std::u16string> entries = ComboEntries(GetDlgItem(dialog, c.control));
            // The lists of inserted sheets start with "Auto Select".
            if (!entries.empty() && entries.front() == u"Auto Select") entries.erase(entries.begin());
            EXPECT_EQ(entries, installed ? full : bare);
            DestroyWindow(dialog);
            ForgetEngineDialog(ctx_, c.dialog);
        }
    }
}

// With the finisher and its punch unit installed, the finishing page's
// staple and punch lists offer the positions of the current paper direction
// only (the two directions' positions share their texts).
TEST_F(PgSampleLists, TheStapleAndPunchListsOfferThePaperDirectionsPositions) {
    OptSetItemValue(ctx_, ITEM_qdmOutputOption2TypeFin_QB, 1);
    OptSetItemValue(ctx_, ITEM_qdmOutputOption2TypeFIN3NA, 1);
    const auto portrait = [](LPARAM id) { return (id >= 6501 && id < 6600) || (id >= 6701 && id < 6750); };
    for (int16_t orientation : {DMORIENT_PORTRAIT, DMORIENT_LANDSCAPE}) {
        SCOPED_TRACE(orientation);
        OptSetItemValue(ctx_, ITEM_dmOrientation, orientation);
        HWND page = Open(1004);
        ASSERT_NE(page, nullptr);
        for (uint16_t control : {2100, 2102}) {
            SCOPED_TRACE(control);
            HWND list = GetDlgItem(page, control);
            ASSERT_NE(list, nullptr);
            const auto count = SendMessageW(list, LB_GETCOUNT, 0, 0);
            EXPECT_GE(count, 4);
            for (LRESULT i = 0; i < count; ++i) {
                const LPARAM id = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0);
                EXPECT_EQ(portrait(id), orientation == DMORIENT_PORTRAIT) << id;
            }
        }
        DestroyWindow(page);
        ForgetEngineDialog(ctx_, 1004);
    }
}

// Without the finisher the finishing page says why its lists are missing;
// with it, the note gives way to the lists.
TEST_F(PgSampleLists, TheFinishingPageSaysWhyItsListsAreMissing) {
    for (bool installed : {false, true}) {
        SCOPED_TRACE(installed);
        OptSetItemValue(ctx_, ITEM_qdmOutputOption2TypeFin_QB, installed ? 1 : 0);
        HWND page = Open(1004);
        ASSERT_NE(page, nullptr);
        HWND note = GetDlgItem(page, 3301);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(IsWindowVisible(note) != FALSE, !installed);
        EXPECT_EQ(IsWindowVisible(GetDlgItem(page, 2100)) != FALSE, installed);
        WCHAR text[160] = {};
        GetWindowTextW(note, text, 160);
        EXPECT_NE(std::u16string(text).find(u"finisher"), std::u16string::npos);
        DestroyWindow(page);
        ForgetEngineDialog(ctx_, 1004);
    }
}

// The pages' save and maintenance buttons show only their pictures: each
// names what it does in its tooltip.
TEST_F(PgSampleLists, ThePresetButtonsNameWhatTheyDoInTheirTooltips) {
    const struct Case {
        uint16_t dialog, save, maintenance;
    } cases[] = {{1002, 2038, 2037}, {1003, 2080, 2079}, {1004, 2097, 2096}, {1005, 2115, 2114}};
    for (const Case& c : cases) {
        for (uint16_t id : {c.save, c.maintenance}) {
            SCOPED_TRACE(std::to_string(c.dialog) + "/" + std::to_string(id));
            const ControlRecord* button = OptFindControl(ctx_, OptFindDialog(ctx_, c.dialog), id);
            ASSERT_NE(button, nullptr);
            ASSERT_NE(button->tooltipId, 0);
            WCHAR text[128] = {};
            StgLoadUiString(ctx_, button->tooltipId, text, 128, TRUE);
            EXPECT_NE(std::u16string(text).find(id == c.save ? u"Save" : u"Preset maintenance"),
                      std::u16string::npos);
        }
    }
}

}  // namespace
