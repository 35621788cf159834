// The basic and finishing pages of the sample printer with and without the
// units their lists need (duplex unit, finisher, punch unit): a list's label
// is hidden and greyed exactly with its list, the fold switch is there only
// with the finisher and switches folding, and the duplex list offers the
// choices of the current paper direction only.

#include <set>
#include <string>
#include <vector>

#include "engine_dialogs.h"
#include "option/opt_helpers.h"
#include "ui_fixture.h"

namespace {

constexpr uint16_t kBasic = 1002, kFinishing = 1004;
constexpr uint16_t kDuplexList = 2060, kStapleList = 2100, kPunchList = 2102, kFoldTypeList = 2703;
constexpr uint16_t kFoldSwitch = 2710;

// The duplex choices (UI ids) of each paper direction.
const std::set<LRESULT> kPortraitDuplex = {6328, 6329, 6330, 6331, 7211, 7212, 7213};
// The two sets share no id, so a single entry left over from the other paper direction fails the
// membership check. Each holds seven ids.
const std::set<LRESULT> kLandscapeDuplex = {6342, 6343, 6344, 6345, 7214, 7215, 7216};

// Values written as they stand into the unit items, with 0 for absent and 1 for installed. The
// cases fill this by position, so {1, 0, 1} means duplex and punch units without a finisher.
struct Units {
    int duplex, finisher, punch;
};

// Holds at most one open page at a time, described by page_, pageId_ and opened_ together; Open
// sets all three and Close resets them.
class PgUnitPages : public UiPrinterTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(UiPrinterTest::SetUp());
        ctx_ = Context(0);
        ASSERT_NE(ctx_, nullptr);
        PgStartEngine(ctx_, nullptr);
    }
    void TearDown() override {
        // Close still works on ctx_, which came from the base fixture, so it runs before the base
        // is torn down.
        Close();
        UiPrinterTest::TearDown();
    }

    // Writes the items only and refreshes no open page, so the tests call it before Open.
    void Install(const Units& u) const {
        OptSetItemValue(ctx_, ITEM_qdmSourceOptionTypeDuplex, u.duplex);
        OptSetItemValue(ctx_, ITEM_qdmOutputOption2TypeFin_QB, u.finisher);
        OptSetItemValue(ctx_, ITEM_qdmOutputOption2TypeFIN3NA, u.punch);
    }
    HWND Open(uint16_t id) {
        Close();
        page_ = OpenEngineDialog(ctx_, id, nullptr, &opened_);
        // Stored even when opening failed, so that the next Close still forgets the dialog.
        pageId_ = id;
        return page_;
    }
    void Close() {
        // Destroying a window also destroys its children and owned windows, so a later handle in
        // the list may already be gone.
        for (HWND w : opened_)
            if (IsWindow(w)) DestroyWindow(w);
        opened_.clear();
        // Zero means no page is recorded, which makes a second Close, such as the one in TearDown,
        // do nothing.
        if (pageId_ != 0) ForgetEngineDialog(ctx_, pageId_);
        page_ = nullptr;
        pageId_ = 0;
    }

    // The page's static control that shows string id (the label before a list).
    HWND Label(uint16_t stringId) const {
        WCHAR want[256] = {};
        // Loaded with decorate on, because the comparison below needs the completed text and not
        // the raw resource string.
        StgLoadUiString(ctx_, stringId, want, 256, TRUE);
        for (HWND w = GetWindow(page_, GW_CHILD); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
            WCHAR cls[32] = {};
            GetClassNameW(w, cls, 32);
            // Hidden statics match too; the cases with a missing unit depend on finding them.
            if (lstrcmpiW(cls, u"STATIC") == 0 && WindowText(w) == want) return w;
        }
        // Visible and Enabled both give false for null, so a label that was not found would look
        // like a hidden one if no failure were recorded here.
        ADD_FAILURE() << "no label " << stringId;
        return nullptr;
    }
    // Reads the window's own style bit. IsWindowVisible would also depend on the parents being
    // shown.
    static bool Visible(HWND w) { return w != nullptr && (GetWindowLongPtrW(w, GWL_STYLE) & WS_VISIBLE) != 0; }
    static bool Enabled(HWND w) { return w != nullptr && IsWindowEnabled(w) != 0; }
    // The item data of a combo box's entries.
    static std::vector<LRESULT> EntryData(HWND combo) {
        std::vector<LRESULT> out;
        const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
        // A count of CB_ERR (-1) runs no iteration and leaves the result empty.
        for (LRESULT i = 0; i < n; ++i) out.push_back(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
        return out;
    }

    DriverContext* ctx_ = nullptr;
    HWND page_ = nullptr;
    uint16_t pageId_ = 0;
    std::vector<HWND> opened_;
};

TEST_F(PgUnitPages, ALabelIsHiddenAndGreyedWithItsList) {
    struct Case {
        const char* what;
        Units units;
        // The table expects the duplex list to follow its unit alone, staple and fold type to
        // follow the finisher, and punch to need both finisher and punch unit.
        bool duplex, staple, punch, foldType;  // the lists shown
    } cases[] = {
        {"no units", {0, 0, 0}, false, false, false, false},
        {"every unit", {1, 1, 1}, true, true, true, true},
        {"finisher without punch unit", {0, 1, 0}, false, true, false, true},
        {"punch unit without finisher", {1, 0, 1}, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Install(c.units);
        const struct {
            uint16_t page, label, list;
            bool shown;
        } pairs[] = {{kBasic, 46202, kDuplexList, c.duplex},
                     {kFinishing, 46402, kStapleList, c.staple},
                     {kFinishing, 46403, kPunchList, c.punch},
                     {kFinishing, 46405, kFoldTypeList, c.foldType}};
        for (const auto& p : pairs) {
            SCOPED_TRACE(std::to_string(p.page) + "/" + std::to_string(p.list));
            // Neighbouring pairs of the same page share one window, so the four pairs open two
            // pages per case.
            if (pageId_ != p.page) {
                ASSERT_NE(Open(p.page), nullptr);
            }
            HWND list = GetDlgItem(page_, p.list);
            HWND label = Label(p.label);
            EXPECT_EQ(Visible(list), p.shown);
            EXPECT_EQ(Visible(label), Visible(list));
            EXPECT_EQ(Enabled(label), Enabled(list));
        }
        // Returns pageId_ to 0, so the next case opens its first page anew under its own units.
        Close();
    }
}

TEST_F(PgUnitPages, TheFoldSwitchIsACheckBoxThereOnlyWithTheFinisher) {
    Install({0, 0, 0});
    ASSERT_NE(Open(kFinishing), nullptr);
    EXPECT_FALSE(Visible(GetDlgItem(page_, kFoldSwitch)));

    Install({0, 1, 0});
    // The page is built again because the finisher was installed after the first one opened.
    ASSERT_NE(Open(kFinishing), nullptr);
    HWND fold = GetDlgItem(page_, kFoldSwitch);
    ASSERT_TRUE(Visible(fold));
    EXPECT_TRUE(Enabled(fold));
    WCHAR cls[32] = {};
    GetClassNameW(fold, cls, 32);
    EXPECT_EQ(lstrcmpiW(cls, u"BUTTON"), 0);
    // The low four bits of a button's style hold its type; the mask drops the other style flags.
    EXPECT_EQ(GetWindowLongPtrW(fold, GWL_STYLE) & 0xF, BS_AUTOCHECKBOX);
    // Ticking it switches folding on, ticking it again off.
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmFuncSelectFold, nullptr), 0);
    SendMessageW(fold, BM_CLICK, 0, 0);
    // Lets queued work finish before the item and the check mark are read.
    UiDriver::RunUntilIdle();
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmFuncSelectFold, nullptr), 1);
    EXPECT_EQ(SendMessageW(fold, BM_GETCHECK, 0, 0), BST_CHECKED);
    SendMessageW(fold, BM_CLICK, 0, 0);
    UiDriver::RunUntilIdle();
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmFuncSelectFold, nullptr), 0);
}

TEST_F(PgUnitPages, TheDuplexListOffersTheChoicesOfThePaperDirection) {
    Install({1, 0, 0});
    const struct {
        const char* what;
        int orientation;
        const std::set<LRESULT>* own;
    } cases[] = {{"portrait", DMORIENT_PORTRAIT, &kPortraitDuplex}, {"landscape", DMORIENT_LANDSCAPE, &kLandscapeDuplex}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OptSetItemValue(ctx_, ITEM_dmOrientation, c.orientation);
        // Orientation and duplex setting are both in place before Open, so the list is filled from
        // them.
        OptSetItemValue(ctx_, ITEM_qdmDuplexType, 0);  // off
        ASSERT_NE(Open(kBasic), nullptr);
        HWND list = GetDlgItem(page_, kDuplexList);
        ASSERT_TRUE(Visible(list));
        const std::vector<LRESULT> data = EntryData(list);
        EXPECT_EQ(data.size(), c.own->size());
        for (LRESULT d : data) EXPECT_EQ(c.own->count(d), 1u) << d;
        // The setting shows as the direction's own "off".
        const LRESULT sel = SendMessageW(list, CB_GETCURSEL, 0, 0);
        // CB_GETCURSEL gives -1 when nothing is selected, which must not go on as an index.
        ASSERT_GE(sel, 0);
        EXPECT_EQ(SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0),
                  OptGetItemUiValueById(ctx_, ITEM_qdmDuplexType, nullptr));
        // The same stored 0 has to map to a different UI id in each direction, since the sets are
        // disjoint.
        EXPECT_EQ(c.own->count(OptGetItemUiValueById(ctx_, ITEM_qdmDuplexType, nullptr)), 1u);
        Close();
    }
}

}  // namespace
