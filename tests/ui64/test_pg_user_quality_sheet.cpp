// The user quality sheet that the print quality page's edit button opens:
// its pages are property-sheet pages (a title on the tab, no OK or Cancel of
// their own), its Boolean features are check boxes whose click reaches the
// item the page binds them to, and every input control has a label.

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine_dialogs.h"
#include "pg_page_fixture.h"
#include "prn_install_restore.h"

namespace {

constexpr uint16_t kQualityPage = 1006;

struct PageSeen {
    std::u16string title;
    bool ownOkOrCancel = false;
    std::map<int, std::u16string> labels;  // input control -> the text left of it on its line ("" for none)
    std::map<int, size_t> entries;         // drop-down list -> its entry count
    std::map<int, std::u16string> checkBoxes;  // auto check box -> its caption
};

struct SheetSeen {
    DriverContext* ctx = nullptr;
    std::map<DWORD, PageSeen> pages;
    int64_t revisionAfterClick = -1;  // the item 2820 is bound to, after a click
    int64_t cyanAfterClick = -1;
    uint16_t revisionItem = 0;
};

std::string class_of(HWND window) {
    WCHAR name[64] = {};
    GetClassNameW(window, name, 64);
    return Narrow(name);
}

bool is_input(const std::string& cls) {
    return cls == "COMBOBOX" || cls == "EDIT" || cls == "SCROLLBAR" || cls == "LISTBOX" || cls == "msctls_trackbar32";
}

// The text of the static that ends left of the control on its line.
std::u16string label_of(HWND page, HWND control) {
    RECT c{};
    GetWindowRect(control, &c);
    std::u16string best;
    LONG bestRight = std::numeric_limits<LONG>::min();
    for (HWND h = GetWindow(page, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
        if (class_of(h) != "STATIC" || WindowText(h).empty() || !IsWindowVisible(h)) continue;
        RECT s{};
        GetWindowRect(h, &s);
        const bool sameLine = s.top < c.bottom && s.bottom > c.top;
        if (sameLine && s.right <= c.left && s.right > bestRight) {
            bestRight = s.right;
            best = WindowText(h);
        }
    }
    return best;
}

PageSeen look_at(HWND page) {
    PageSeen seen;
    for (HWND h = GetWindow(page, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
        if (!IsWindowVisible(h)) continue;
        const int id = GetDlgCtrlID(h);
        const std::string cls = class_of(h);
        if (id == IDOK || id == IDCANCEL) seen.ownOkOrCancel = true;
        if (is_input(cls)) seen.labels[id] = label_of(page, h);
        if (cls == "COMBOBOX") seen.entries[id] = static_cast<size_t>(SendMessageW(h, CB_GETCOUNT, 0, 0));
        const bool checkBox = (GetWindowLongPtrW(h, GWL_STYLE) & 0xF) == BS_AUTOCHECKBOX;
        if (cls == "BUTTON" && checkBox) seen.checkBoxes[id] = WindowText(h);
    }
    return seen;
}

// Shows every page of the sheet and looks at it; on the first page clicks
// the two check boxes; then cancels.
BOOL look_at_pages_then_cancel(HWND sheet, UINT step, void* context) {
    if (step != 0) return FALSE;
    auto* seen = static_cast<SheetSeen*>(context);
    for (DWORD i = 0; i < PlatUserGetSheetPageCount(sheet); ++i) {
        PLAT_SHEET_PAGE p{};
        PlatUserGetSheetPage(sheet, i, &p);
        PlatUserShowPage(p.templateId);
        PlatUserGetSheetPage(sheet, i, &p);
        PageSeen page = look_at(p.page);
        page.title = p.title;
        seen->pages[p.templateId] = page;
        if (p.templateId != 1021) continue;
        PlatUserClickWindow(GetDlgItem(p.page, 2820), PLAT_MOUSE_LEFT, 1, 0);
        PlatUserClickWindow(GetDlgItem(p.page, 2821), PLAT_MOUSE_LEFT, 1, 0);
        UiDriver::RunUntilIdle();
        seen->revisionAfterClick = OptGetItemValue(seen->ctx, seen->revisionItem, nullptr);
        seen->cyanAfterClick = OptGetItemValue(seen->ctx, ITEM_qdmPlaneUseCMYKCyan, nullptr);
    }
    PlatUserPressSheetButton(IDCANCEL);
    return TRUE;
}

class PgUserQualitySheet : public PgPageTest {
protected:
    SheetSeen Open(uint16_t revisionItem) {
        SheetSeen seen;
        seen.ctx = ctx_;
        seen.revisionItem = revisionItem;
        ctx_->activeDialog = kQualityPage;
        PlatUserOnDialogShown(PLAT_SHEET_TEMPLATE, look_at_pages_then_cancel, &seen);
        PgRunSubDialog(ctx_, 0, 1021, nullptr);
        PlatUserOnDialogShown(PLAT_SHEET_TEMPLATE, nullptr, nullptr);
        return seen;
    }
};

TEST_F(PgUserQualitySheet, PagesHaveTitlesLabelsAndNoButtonsOfTheirOwn) {
    const SheetSeen seen = Open(ITEM_qdmQualityFuncColorRevision);
    ASSERT_EQ(seen.pages.size(), 3u);
    const std::map<DWORD, std::u16string> titles = {
        {1021, u"Colour"}, {1038, u"Colour Balance"}, {1029, u"Other Settings"}};
    // Every shown input control of each page and the label left of it.
    const std::map<DWORD, std::map<int, std::u16string>> labels = {
        {1021, {{2281, u"&Name:"}}},
        {1038,
         {{2270, u"&Saturation:"}, {2273, u"&Red:"}, {2275, u"&Green:"}, {2277, u"Bl&ue:"}, {2279, u"Balanc&e set:"},
          {2264, u"&Brightness:"}, {2267, u"&Contrast:"}}},
        {1029,
         {{3996, u"&Brightness:"}, {3997, u"&Contrast:"}, {3998, u"&Resolution:"}, {3999, u"&Image quality:"},
          {3989, u"&Dithering:"}}},
    };
    for (const auto& [id, page] : seen.pages) {
        SCOPED_TRACE(id);
        EXPECT_EQ(page.title, titles.at(id));
        EXPECT_FALSE(page.ownOkOrCancel);
        EXPECT_EQ(page.labels, labels.at(id));
        for (const auto& [list, count] : page.entries) EXPECT_GT(count, 0u) << list;
        for (const auto& [box, caption] : page.checkBoxes) EXPECT_FALSE(caption.empty()) << box;
    }
    const std::map<int, std::u16string> booleans = {{2820, u"C&olour correction"}, {2821, u"&Print the cyan plane"}};
    EXPECT_EQ(seen.pages.at(1021).checkBoxes, booleans);
}

TEST_F(PgUserQualitySheet, CheckBoxClickReachesTheItemOfTheAdjustedObjects) {
    // Colour correction edits the setting for all objects, or the one of the
    // object adjusted on its own; the cyan plane has one setting.
    const struct {
        int64_t mode, object;
        uint16_t revisionItem;
    } cases[] = {
        {0, 0, ITEM_qdmQualityFuncColorRevision},
        {1, 0, ITEM_wdmQualityFuncTextColorRevision},
        {1, 2, ITEM_wdmQualityFuncImageColorRevision},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.object);
        OptSetItemValue(ctx_, ITEM_qdmAdjustMode, c.mode);
        OptSetItemValue(ctx_, ITEM_qdmAdjustObject, c.object);
        OptSetItemValue(ctx_, c.revisionItem, 0);
        OptSetItemValue(ctx_, ITEM_qdmPlaneUseCMYKCyan, 0);
        const SheetSeen seen = Open(c.revisionItem);
        EXPECT_EQ(seen.revisionAfterClick, 1);
        EXPECT_EQ(seen.cyanAfterClick, 1);
        // Cancelled: the clicks are undone.
        EXPECT_EQ(OptGetItemValue(ctx_, c.revisionItem, nullptr), 0);
        EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmPlaneUseCMYKCyan, nullptr), 0);
    }
}

}  // namespace
