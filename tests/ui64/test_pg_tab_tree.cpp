// The tab and tree control types: a synthetic page whose tab control
// switches groups of its controls (a user's click on a tab reaching
// PgTabMessage through the page), and the sample's address list 1035 whose
// tree lists every dialog with its controls' values, opened from the
// others page's button.

#include <string>
#include <vector>

#include "commctrl.h"
#include "engine_dialogs.h"
#include "fm.h"
#include "pg_controls.h"
#include "pg_page_fixture.h"
#include "prn_install_restore.h"
#include "prn_sheets.h"
#include "settings/settings.h"
#include "settings/stg_secrets.h"
#include "settings/stg_ui_strings.h"
#include "ui_driver.h"

namespace {

constexpr uint16_t kTab = 2050;
constexpr uint16_t kOnlyFirst = 2201;
constexpr uint16_t kOnlySecond = 2202;
constexpr uint16_t kBoth = 2203;
constexpr uint16_t kLabelFirst = 46001;   // "OK"
constexpr uint16_t kLabelSecond = 46002;  // "Cancel"

const char kTabScript[] =
    "dialog 9001 0 0 300 240 0x10000000 \"Tabs\"\n"
    "control SysTabControl32 2050 10 10 280 200 0x50010000 \"\"\n"
    "control EDIT 2201 30 60 60 14 0x50010000 \"\"\n"
    "control EDIT 2202 30 80 60 14 0x50010000 \"\"\n"
    "control EDIT 2203 30 100 60 14 0x50010000 \"\"\n"
    "end\n";

// Group 0: 2201 and 2203; group 1: 2202 and 2203 (listed in both).
const uint16_t kGroup0[] = {kOnlyFirst, kBoth};
const uint16_t kGroup1[] = {kOnlySecond, kBoth};
struct TabGroup {
    uint16_t label;
    uint16_t count;
    uint32_t pad;
    const uint16_t* ids;
};
struct TabMember {
    uint16_t kind;
    uint16_t count;
    uint32_t pad;
    const TabGroup* groups;
};
const TabGroup kGroups[] = {{kLabelFirst, 2, 0, kGroup0}, {kLabelSecond, 2, 0, kGroup1}};
const TabMember kTabMember = {6, 2, 0, kGroups};
const ControlMemberList kListMember = {{4}, 0, 0, 0, 0, nullptr};

class PgTabTree : public PgPageTest {
protected:
    // The synthetic page with the tab control's member (null: none); its
    // dialog procedure gives WM_NOTIFY to the tab type's handler, as the
    // engine's page procedure does for the control that sent it.
    void ShowTabs(const ControlMember* member) {
        ControlRecord tab = Control(kTab, CTL_TAB, 0);
        tab.member = member;
        ASSERT_NO_FATAL_FAILURE(ShowPage(kTabScript, {tab, Control(kOnlyFirst, CTL_EDIT, 0),
                                                      Control(kOnlySecond, CTL_EDIT, 0), Control(kBoth, CTL_EDIT, 0)}));
        SetWindowLongPtrW(page_.window, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(TabPageProc));
        g_self = this;
    }
    void TearDown() override {
        g_self = nullptr;
        PlatUserOnDialogShown(1035, nullptr, nullptr);
        PgPageTest::TearDown();
    }
    static INT_PTR CALLBACK TabPageProc(HWND, UINT message, WPARAM, LPARAM lParam) {
        if (message == WM_NOTIFY && g_self != nullptr)
            PgTabMessage(g_self->ctx_, &g_self->page_, g_self->Find(kTab), message, 0, lParam);
        return FALSE;
    }
    bool Visible(uint16_t id) { return IsWindowVisible(GetDlgItem(page_.window, id)) != FALSE; }
    std::vector<std::u16string> Tabs() {
        std::vector<std::u16string> out;
        HWND tab = GetDlgItem(page_.window, kTab);
        for (LRESULT i = 0; i < SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0); ++i) {
            WCHAR text[64] = {};
            TCITEMW item{};
            item.mask = TCIF_TEXT | TCIF_PARAM;
            item.pszText = text;
            item.cchTextMax = 64;
            SendMessageW(tab, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            EXPECT_EQ(item.lParam, reinterpret_cast<LPARAM>(ctx_));
            out.push_back(text);
        }
        return out;
    }
    std::u16string Str(uint16_t id) const {
        WCHAR text[64] = {};
        StgLoadUiString(ctx_, id, text, 64, TRUE);
        return text;
    }
    static inline PgTabTree* g_self = nullptr;
};

TEST_F(PgTabTree, TabsFollowTheGroupsAndAClickShowsOnlyItsGroup) {
    ASSERT_NO_FATAL_FAILURE(ShowTabs(reinterpret_cast<const ControlMember*>(&kTabMember)));
    EXPECT_EQ(PgTabInit(ctx_, &page_, Find(kTab)), 0);
    EXPECT_EQ(Tabs(), (std::vector<std::u16string>{Str(kLabelFirst), Str(kLabelSecond)}));
    EXPECT_TRUE(Visible(kOnlyFirst));
    EXPECT_FALSE(Visible(kOnlySecond));
    EXPECT_TRUE(Visible(kBoth));
    // The user clicks the second tab: group 1 only, the shared control kept.
    ASSERT_TRUE(PlatUserPick(GetDlgItem(page_.window, kTab), 1));
    EXPECT_FALSE(Visible(kOnlyFirst));
    EXPECT_TRUE(Visible(kOnlySecond));
    EXPECT_TRUE(Visible(kBoth));
    // And back to the first.
    ASSERT_TRUE(PlatUserPick(GetDlgItem(page_.window, kTab), 0));
    EXPECT_TRUE(Visible(kOnlyFirst));
    EXPECT_FALSE(Visible(kOnlySecond));
    EXPECT_TRUE(Visible(kBoth));
    // What PgShowTabGroup answers: the controls shown.
    EXPECT_EQ(PgShowTabGroup(&page_, Find(kTab), 1), 2);
    EXPECT_EQ(PgShowTabGroup(&page_, Find(kTab), 7), 0);  // no such group: every group hidden
    EXPECT_FALSE(Visible(kOnlySecond));
    EXPECT_FALSE(Visible(kBoth));
}

TEST_F(PgTabTree, ATabControlWithoutTabGroupsGetsNoTabsAndChangesNothing) {
    const struct {
        const ControlMember* member;
        int shown;  // what PgShowTabGroup answers
    } cases[] = {{nullptr, 0}, {&kListMember.head, 4}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NO_FATAL_FAILURE(ShowTabs(cases[i].member));
        ShowWindow(GetDlgItem(page_.window, kOnlySecond), SW_HIDE);
        EXPECT_EQ(PgTabInit(ctx_, &page_, Find(kTab)), 0);
        EXPECT_TRUE(Tabs().empty());
        EXPECT_EQ(PgShowTabGroup(&page_, Find(kTab), 1), cases[i].shown);
        EXPECT_TRUE(Visible(kOnlyFirst));
        EXPECT_FALSE(Visible(kOnlySecond));
        DestroyWindow(page_.window);
        page_.window = nullptr;
    }
}

// The tree of dialog 1035 as a test reads it: every item with its depth.
std::vector<PLAT_TREE_ITEM> tree_items(HWND tree) {
    std::vector<PLAT_TREE_ITEM> out;
    PLAT_TREE_ITEM item{};
    for (DWORD i = 0; PlatUserGetTreeItem(tree, i, &item); ++i) out.push_back(item);
    return out;
}

struct TreeLook {
    std::vector<PLAT_TREE_ITEM> items;
    bool opened = false;
};

BOOL read_tree_and_close(HWND dialog, UINT step, void* context) {
    if (step > 0) return FALSE;
    auto* look = static_cast<TreeLook*>(context);
    look->opened = true;
    look->items = tree_items(GetDlgItem(dialog, 2490));
    EndDialog(dialog, IDOK);
    return TRUE;
}

std::u16string widen(const char* text) {
    std::u16string out;
    for (; text != nullptr && *text != 0; ++text) out += static_cast<char16_t>(static_cast<unsigned char>(*text));
    return out;
}

TEST_F(PgTabTree, TheAddressListShowsEveryDialogWithItsControlsValues) {
    PgStartEngine(ctx_, nullptr);
    const DialogTable* table = ctx_->dialogs;
    ASSERT_EQ(table->count, 79);
    // A control whose symbol the table lacks, and one without a symbol.
    DialogRecord* init = OptFindDialog(ctx_, 1010);
    ASSERT_NE(init, nullptr);
    ASSERT_GE(init->controlCount, 2);
    const int16_t kept[2] = {init->controls[0].symbol, init->controls[1].symbol};
    init->controls[0].symbol = 32000;
    init->controls[1].symbol = 0;
    // The first control of a plain text item and of a secret one, each
    // given a text.
    const ControlRecord* plain = nullptr;
    const ControlRecord* secret = nullptr;
    for (uint16_t d = 0; d < table->count; ++d)
        for (int16_t c = 0; c < table->rows[d].controlCount; ++c) {
            const ControlRecord* control = &table->rows[d].controls[c];
            if (control->item == nullptr || control->symbol <= 0) continue;
            const uint32_t kind = ItemTypeKind(control->item->type);
            const bool isSecret = StgIsSecretItem(static_cast<uint16_t>(control->item->id)) != FALSE;
            if (ItemKindIsText(kind) && !isSecret && plain == nullptr) plain = control;
            if (ItemKindIsText(kind) && isSecret && secret == nullptr) secret = control;
        }
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(secret, nullptr);
    ASSERT_NE(OptSetItemText(ctx_, plain->item, u"Ab1"), nullptr);
    ASSERT_NE(OptSetItemText(ctx_, secret->item, u"4321"), nullptr);
    TreeLook look;
    PlatUserOnDialogShown(1035, read_tree_and_close, &look);
    EXPECT_EQ(PgRunSubDialog(ctx_, 4, 1035, nullptr), IDOK);
    init->controls[0].symbol = kept[0];
    init->controls[1].symbol = kept[1];
    ASSERT_TRUE(look.opened);
    // The dialogs in table order, each followed by its controls.
    size_t at = 0;
    for (uint16_t d = 0; d < table->count; ++d) {
        const DialogRecord& dialog = table->rows[d];
        SCOPED_TRACE(dialog.templateId);
        ASSERT_LT(at, look.items.size());
        EXPECT_EQ(look.items[at].depth, 0u);
        EXPECT_EQ(std::u16string(look.items[at].text), widen(dialog.name));
        EXPECT_EQ(look.items[at].data, reinterpret_cast<LPARAM>(ctx_));
        ++at;
        for (int16_t c = 0; c < dialog.controlCount; ++c, ++at) {
            ASSERT_LT(at, look.items.size());
            EXPECT_EQ(look.items[at].depth, 1u);
            const ControlRecord& control = dialog.controls[c];
            std::u16string expected = u"none";
            if (&dialog != init || c >= 2) {
                const SymbolEntry* symbol = OptFindSymbol(static_cast<uint16_t>(control.symbol));
                ASSERT_NE(symbol, nullptr);
                // A text item shows its text (the one given above, another's
                // as the item getter reads it, never an address), a secret or
                // a byte item nothing, others their value in decimal.
                const ItemRecord* item = control.item;
                const uint32_t kind = item != nullptr ? ItemTypeKind(item->type) : 0;
                std::u16string value;
                if (item == nullptr || !(ItemKindIsText(kind) || ItemKindIsBytes(kind))) {
                    value = widen(std::to_string(PrnGetControlItemValue(ctx_, &control)).c_str());
                } else if (item == plain->item) {
                    value = u"Ab1";
                } else if ((ItemKindIsAnsiText(kind) || ItemKindIsWideText(kind)) &&
                           !StgIsSecretItem(static_cast<uint16_t>(item->id))) {
                    std::vector<WCHAR> text(ItemTypeWidth(item->type) + 1, 0);
                    OptGetItemText(ctx_, item, text.data());
                    value = text.data();
                }
                expected = widen(symbol->name) + u"\uFF1A" + value;
            }
            EXPECT_EQ(std::u16string(look.items[at].text), expected) << c;
        }
    }
    EXPECT_EQ(at, look.items.size());
}

TEST_F(PgTabTree, TheOthersPageOpensTheAddressList) {
    PgStartEngine(ctx_, nullptr);
    OptSetItemValue(ctx_, ITEM_qdmExtPrintArea, 1);
    std::vector<HWND> opened;
    HWND page = OpenEngineDialog(ctx_, 1005, nullptr, &opened);
    ASSERT_NE(page, nullptr);
    TreeLook look;
    PlatUserOnDialogShown(1035, read_tree_and_close, &look);
    Command(page, 3981);
    DestroyWindow(page);
    ASSERT_TRUE(look.opened);
    // The initial settings page's print-area line carries the value just set.
    const std::u16string line = u"QPD_IDC_INIT_CHOICE_PRINTAREA\uFF1A" +
                                widen(std::to_string(PrnGetControlItemValue(
                                                         ctx_, OptFindControl(ctx_, OptFindDialog(ctx_, 1010), 2152)))
                                          .c_str());
    bool found = false;
    for (const PLAT_TREE_ITEM& item : look.items) found = found || std::u16string(item.text) == line;
    EXPECT_TRUE(found) << Narrow(line);
}

}  // namespace
