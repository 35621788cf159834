// The page refresh: hidden and disabled controls from the rules, help
// buttons beside disabled controls, tab groups, the selected preset dropped
// by a settings change, the icon lists a copy count leaves alone, and the
// focus moved off a disabled window.

#include <cstring>
#include <string>

#include "pg_page_fixture.h"
#include "prn_user_lists.h"

namespace {

constexpr int64_t kStapleOff = 6501;
constexpr int64_t kStapleOneLeft = 6534;
constexpr uint16_t kStapleList = 2100;
constexpr uint16_t kPunchList = 2102;
constexpr uint16_t kPresetList = 2001;
constexpr uint16_t kTab = 2050;
constexpr uint16_t kCopiesEdit = 2201;
constexpr uint16_t kHelpText = 10204;

// The tab stand-in: a window class answering TCM_GETCURSEL with g_tabSelection.
constexpr UINT kTabGetCurSel = 0x130B;
int g_tabSelection = 0;
LRESULT CALLBACK tab_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kTabGetCurSel) return g_tabSelection;
    return DefWindowProcW(window, message, wParam, lParam);
}

const char kPageScript[] =
    "dialog 9001 0 0 300 240 0x10000000 \"Refresh\"\n"
    "control LISTBOX 2001 10 10 100 60 0x10010000 \"\"\n"
    "control COMBOBOX 2100 130 10 100 60 0x10010003 \"\"\n"
    "control COMBOBOX 2102 130 40 100 12 0x10010003 \"\"\n"
    "control PgTestTab 2050 10 100 280 20 0x10000000 \"\"\n"
    "control EDIT 2201 130 130 60 14 0x10010000 \"\"\n"
    "control EDIT 2202 130 150 60 14 0x10010000 \"\"\n"
    "end\n";

// The tab groups: group 0 the staple list, group 1 the second edit.
const uint16_t kGroup0[] = {kStapleList};
const uint16_t kGroup1[] = {2202};
struct TabGroup {
    uint16_t label;
    uint16_t count;
    uint32_t pad;
    const uint16_t* ids;
};
static_assert(sizeof(TabGroup) == 16);
const TabGroup kGroups[] = {{100, 1, 0, kGroup0}, {101, 1, 0, kGroup1}};
struct TabMember {
    uint16_t kind;
    uint16_t count;
    uint32_t pad;
    const TabGroup* groups;
};
const TabMember kTabMember = {6, 2, 0, kGroups};

// Staple lists excluded without a finisher; punch lists greyed while stapling.
class PgRefresh : public PgPageTest {
protected:
    void EditModel() override {
        ReplaceInModel("{ QPD_qdmPunchType NoPunchUnit NULL Item3", "{ QPD_qdmPunchType NULL StapleOn Item3");
    }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PgPageTest::SetUp());
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = tab_proc;
        wc.lpszClassName = u"PgTestTab";
        RegisterClassExW(&wc);
        g_tabSelection = 0;
        ControlRecord punch = Control(kPunchList, CTL_PICTURE_LIST, ITEM_qdmPunchType);
        punch.helpStringId = kHelpText;
        ControlRecord tab = Control(kTab, CTL_TAB, 0);
        tab.member = reinterpret_cast<const ControlMember*>(&kTabMember);
        ASSERT_NO_FATAL_FAILURE(ShowPage(kPageScript, {Control(kPresetList, CTL_ICON_LIST, ITEM_qdmPresetNo, false),
                                                       Control(kStapleList, CTL_PICTURE_LIST, ITEM_qdmStapleType),
                                                       punch, tab, Control(kCopiesEdit, CTL_EDIT, ITEM_dmCopies, false),
                                                       Control(2202, CTL_EDIT, 0)}));
        OptSetItemValue(ctx_, ITEM_qdmOutputOption2TypeFin_QB, 1);
        OptSetItemUiValueById(ctx_, ITEM_qdmStapleType, kStapleOff);
        PgRefreshPage(ctx_, &page_, 1);
        PlatUserRunUntilIdle();
    }

    bool Visible(uint16_t id) { return (GetWindowLongPtrW(Find(id)->window, GWL_STYLE) & WS_VISIBLE) != 0; }
    bool Enabled(uint16_t id) { return IsWindowEnabled(Find(id)->window) != 0; }
    // The children of the page that carry the control's record under another id.
    std::vector<HWND> HelpButtons(uint16_t id) {
        std::vector<HWND> out;
        for (HWND w = GetWindow(page_.window, GW_CHILD); w != nullptr; w = GetWindow(w, GW_HWNDNEXT))
            if (GetWindowLongPtrW(w, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(Find(id)) && GetDlgCtrlID(w) != id)
                out.push_back(w);
        return out;
    }
    RECT ClientRect(HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        MapWindowPoints(nullptr, page_.window, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
};

TEST_F(PgRefresh, RulesHideAndDisableTheDependentControls) {
    EXPECT_TRUE(Visible(kStapleList));
    EXPECT_TRUE(Enabled(kPunchList));
    EXPECT_FALSE(Visible(2202));  // listed in the unselected tab group
    // Stapling greys the punch list; no finisher hides the staple list.
    OptSetItemUiValueById(ctx_, ITEM_qdmStapleType, kStapleOneLeft);
    PgRefreshPage(ctx_, &page_, 0);
    EXPECT_FALSE(Enabled(kPunchList));
    EXPECT_EQ(Find(kPunchList)->state, 1u << 2);
    OptSetItemValue(ctx_, ITEM_qdmOutputOption2TypeFin_QB, 0);
    PgRefreshPage(ctx_, &page_, 0);
    EXPECT_FALSE(Visible(kStapleList));
    EXPECT_FALSE(Enabled(kStapleList));  // hidden is disabled too
    EXPECT_EQ(Find(kStapleList)->state & 0xF, 0x5u);
    // The other tab shows its group and hides the first.
    g_tabSelection = 1;
    PgRefreshPage(ctx_, &page_, 1);
    EXPECT_TRUE(Visible(2202));
    EXPECT_FALSE(Visible(kStapleList));
    OptSetItemValue(ctx_, ITEM_qdmOutputOption2TypeFin_QB, 1);
    PgRefreshPage(ctx_, &page_, 1);
    EXPECT_FALSE(Visible(kStapleList));  // allowed by its rules, but in the hidden group
    g_tabSelection = 0;
    PgRefreshPage(ctx_, &page_, 1);
    EXPECT_TRUE(Visible(kStapleList));
    EXPECT_FALSE(Visible(2202));
    // Every change mark is cleared by the refresh.
    EXPECT_EQ(PgAnyItemChanged(ctx_), 0);
}

TEST_F(PgRefresh, ADisabledControlWithAHelpStringGetsOneHelpButtonUntilEnabled) {
    EXPECT_TRUE(HelpButtons(kPunchList).empty());
    OptSetItemUiValueById(ctx_, ITEM_qdmStapleType, kStapleOneLeft);
    PgRefreshPage(ctx_, &page_, 0);
    std::vector<HWND> buttons = HelpButtons(kPunchList);
    ASSERT_EQ(buttons.size(), 1u);
    HWND button = buttons[0];
    WCHAR cls[16] = {};
    GetClassNameW(button, cls, 16);
    EXPECT_EQ(std::u16string(cls), u"STATIC");
    const RECT control = ClientRect(Find(kPunchList)->window);
    const RECT r = ClientRect(button);
    // Beside the control's top; a control under 20 high has it on its bottom, clamped to the client area.
    const LONG top = control.bottom - control.top >= 20 ? control.top
                     : control.bottom - 20 < 0         ? 0
                                                       : control.bottom - 20;
    EXPECT_EQ(r.left, control.left - 20);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.right - r.left, 20);
    EXPECT_EQ(r.bottom - r.top, 20);
    const LONG_PTR style = GetWindowLongPtrW(button, GWL_STYLE);
    EXPECT_EQ(style & 0x1F, 0x0E);  // SS_BITMAP
    EXPECT_NE(style & WS_VISIBLE, 0);
    EXPECT_EQ(GetWindow(Find(kPunchList)->window, GW_HWNDNEXT), button);  // next in Z order
    EXPECT_EQ(GetWindowLongPtrW(button, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(PgHelpButtonWindowProc));
    EXPECT_NE(PgGetHelpButtonClassProc(), nullptr);
    // Still disabled: the one button stays; enabled: it goes.
    PgRefreshPage(ctx_, &page_, 1);
    EXPECT_EQ(HelpButtons(kPunchList).size(), 1u);
    OptSetItemUiValueById(ctx_, ITEM_qdmStapleType, kStapleOff);
    PgRefreshPage(ctx_, &page_, 0);
    EXPECT_TRUE(Enabled(kPunchList));
    EXPECT_TRUE(HelpButtons(kPunchList).empty());
}

TEST_F(PgRefresh, NoHelpButtonsAndNoHelpTextsForAUserWithoutPermission) {
    const struct {
        int64_t os, noPermission, callSrc;
        bool button;
    } cases[] = {
        {1, 1, 1, false}, {2, 1, 1, false}, {3, 1, 1, true}, {1, 0, 1, true}, {1, 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.os * 100 + c.noPermission * 10 + c.callSrc);
        ControlRecord* punch = Find(kPunchList);
        OptSetItemValue(ctx_, ITEM_qdmOSKind, 0);
        OptSetItemValue(ctx_, ITEM_qdmNoPermission, 0);
        OptSetItemValue(ctx_, ITEM_qdmCallSrc, 0);
        punch->helpStringId = kHelpText;
        punch->lockStringId = kHelpText;
        punch->lockItemId = 10419;
        OptSetItemUiValueById(ctx_, ITEM_qdmStapleType, kStapleOff);
        PgRefreshPage(ctx_, &page_, 0);
        OptSetItemValue(ctx_, ITEM_qdmOSKind, c.os);
        OptSetItemValue(ctx_, ITEM_qdmNoPermission, c.noPermission);
        OptSetItemValue(ctx_, ITEM_qdmCallSrc, c.callSrc);
        OptSetItemUiValueById(ctx_, ITEM_qdmStapleType, kStapleOneLeft);
        PgRefreshPage(ctx_, &page_, 0);
        EXPECT_FALSE(Enabled(kPunchList));
        EXPECT_EQ(HelpButtons(kPunchList).size(), c.button ? 1u : 0u);
        EXPECT_EQ(punch->helpStringId, c.button ? kHelpText : 0);
        EXPECT_EQ(punch->lockStringId, c.button ? kHelpText : 0);
        EXPECT_EQ(punch->lockItemId, c.button ? 10419 : 0);
    }
}

// A device page shown to a user who may not change the printer (the sheet's
// DPS_NOPERMISSION) is read-only: every control that takes input is greyed,
// the tab stays usable; a document page with the same flag, or a device page
// of a user who may, is left to the rules.
TEST_F(PgRefresh, ADevicePageOfAUserWithoutPermissionIsReadOnly) {
    const struct {
        uint16_t pageFlags;
        int64_t noPermission;
        bool readOnly;
    } cases[] = {
        // The read-only case last: a control without a feature node keeps
        // the grey state it was given (as the feature pages give it).
        {DLG_DEVICE_PAGE, 0, false},
        {DLG_DOCUMENT_PAGE, 1, false},
        {DLG_DEVICE_PAGE, 1, true},
    };
    const uint16_t saved = page_.flags;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pageFlags * 10 + c.noPermission);
        page_.flags = static_cast<uint16_t>((saved & ~(DLG_DEVICE_PAGE | DLG_DOCUMENT_PAGE)) | c.pageFlags);
        OptSetItemValue(ctx_, ITEM_qdmNoPermission, c.noPermission);
        PgRefreshPage(ctx_, &page_, 1);
        for (const uint16_t id : {kPresetList, kStapleList, kPunchList, kCopiesEdit})
            EXPECT_EQ(Enabled(id), !c.readOnly) << id;
        EXPECT_TRUE(Enabled(kTab));
    }
    OptSetItemValue(ctx_, ITEM_qdmNoPermission, 0);
    page_.flags = saved;
}

// A preset stores the copy count too: a change of it, as of the paper,
// drops the selected preset in either UI mode, so that the lists show none
// selected and a pick of that preset applies it again. The preset's name
// and comment are no settings; the editing sheet (its preset buttons
// present) edits the preset itself and keeps it.
TEST_F(PgRefresh, ASettingsChangeDropsTheSelectedPresetButNotItsNameOrComment) {
    constexpr uint32_t kPresetButtons = 0x800000;
    const struct {
        const char* name;
        uint16_t item;
        bool text;
        int64_t value;
        int64_t uiMode;
        bool editingSheet;
        int64_t preset;
    } cases[] = {
        {"paper", ITEM_dmPaperSize, false, 8, 0, false, 118},
        {"paper again", ITEM_dmPaperSize, false, 9, 0, false, 118},
        {"paper, the sample's UI mode", ITEM_dmPaperSize, false, 8, 1, false, 118},
        {"copies", ITEM_dmCopies, false, 5, 0, false, 118},
        {"copies, the sample's UI mode", ITEM_dmCopies, false, 5, 1, false, 118},
        {"name", ITEM_wdmPresetName, true, 0, 0, false, 122},
        {"comment", ITEM_wdmPresetComment, true, 0, 1, false, 122},
        {"paper in the editing sheet", ITEM_dmPaperSize, false, 8, 1, true, 122},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OptSetItemValue(ctx_, ITEM_qdmPresentUIMode, c.uiMode);
        if (c.editingSheet) OptAddPendingUpdates(ctx_, kPresetButtons);
        OptSetItemUiValueById(ctx_, ITEM_qdmPresetNo, 122);
        OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_wdmPresetName), u"Weekly");
        OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_wdmPresetComment), u"Stapled");
        PgClearItemChanges(ctx_);
        if (c.text)
            OptSetItemText(ctx_, OptFindItem(ctx_, c.item), u"Monthly");
        else
            OptSetItemValue(ctx_, c.item, c.value);
        PgRefreshPage(ctx_, &page_, 0);
        OptClearPendingUpdates(ctx_, kPresetButtons);
        EXPECT_EQ(OptGetItemUiValueById(ctx_, ITEM_qdmPresetNo, nullptr), c.preset);
        const bool dropped = c.preset == 118;
        EXPECT_EQ(Text(ctx_, ITEM_wdmPresetComment).empty(), dropped);
        if (!c.text) {
            EXPECT_EQ(Text(ctx_, ITEM_wdmPresetName).empty(), dropped);
        }
    }
}

TEST_F(PgRefresh, ACopyCountAloneLeavesTheIconListsValid) {
    const struct {
        uint16_t item;
        int64_t value;
        bool invalidated;
    } cases[] = {
        {ITEM_dmCopies, 4, false},
        {ITEM_dmPaperSize, 9, true},
    };
    OptSetItemUiValueById(ctx_, ITEM_qdmPresetNo, 118);  // no preset: none to drop
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        PlatUserRunUntilIdle();
        PgClearItemChanges(ctx_);
        HWND list = Find(kPresetList)->window;
        ASSERT_EQ(GetUpdateRect(list, nullptr, FALSE), FALSE);
        OptSetItemValue(ctx_, c.item, c.value);
        PgRefreshPage(ctx_, &page_, 0);
        EXPECT_EQ(GetUpdateRect(list, nullptr, FALSE) != FALSE, c.invalidated);
    }
}

TEST_F(PgRefresh, ReinitBitsOfTheControlAreTakenFromThePendingWord) {
    ControlRecord* staple = Find(kStapleList);
    staple->flags |= 0x10000;
    staple->runFlags |= CRF_KEEP_LIST;
    OptAddPendingUpdates(ctx_, 0x10000 | 0x20000);
    PgRefreshPage(ctx_, &page_, 0);
    EXPECT_EQ(OptGetPendingUpdates(ctx_) & 0x30000, 0x20000u);  // only its own bit taken
    EXPECT_EQ(staple->runFlags & CRF_KEEP_LIST, 0u);
}

TEST_F(PgRefresh, ARefreshAskedForWhileOneRunsOrWhileThePageStartsDoesNothing) {
    UiWorkArea* ui = PgGetUiWorkArea(ctx_);
    ASSERT_NE(ui, nullptr);
    ui->busyFlag = 1;
    OptSetItemUiValueById(ctx_, ITEM_qdmStapleType, kStapleOneLeft);
    PgRefreshPage(ctx_, &page_, 0);
    EXPECT_TRUE(Enabled(kPunchList));
    EXPECT_EQ(PgAnyItemChanged(ctx_), 1);
    ui->busyFlag = 0;
    ui->refreshGuard = 1;
    PgRefreshPage(ctx_, &page_, 0);
    EXPECT_TRUE(Enabled(kPunchList));
    ui->refreshGuard = 0;
    PgRefreshPage(ctx_, &page_, 0);
    EXPECT_FALSE(Enabled(kPunchList));
    EXPECT_EQ(ui->refreshGuard, 0);
}

TEST_F(PgRefresh, TheFocusLeavesAWindowTheRefreshDisabled) {
    HWND punch = Find(kPunchList)->window;
    SetFocus(punch);
    ASSERT_EQ(GetFocus(), punch);
    OptSetItemUiValueById(ctx_, ITEM_qdmStapleType, kStapleOneLeft);
    PgRefreshPage(ctx_, &page_, 0);
    EXPECT_FALSE(Enabled(kPunchList));
    HWND focus = GetFocus();
    EXPECT_NE(focus, punch);
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(IsWindowEnabled(focus));
    EXPECT_EQ(GetParent(focus), page_.window);
    // A tab stop, not the label after the list: the keys reach it.
    EXPECT_NE(GetWindowLongPtrW(focus, GWL_STYLE) & WS_TABSTOP, 0) << GetDlgCtrlID(focus);
}

}  // namespace
