// Module 9's page hooks on the sample model: the version dialogs'
// substitute version and summary, the initial-settings page (printer query
// before the options, print-area warning, region label, user-ID paste,
// label move on machine 140), the output tray names, the forced refresh of
// the preset and basic pages and the finishing defaults under the lock.

#include <cstring>
#include <string>
#include <vector>

#include "fm.h"
#include "option/opt_devmode.h"
#include "option/opt_item_ids.h"
#include "option/opt_public_devmode.h"
#include "pg_page_fixture.h"
#include "prn_install_restore.h"
#include "prn_sheets.h"
#include "settings/settings.h"
#include "settings/stg_bidi_query.h"
#include "settings/stg_ui_strings.h"

namespace {

std::u16string window_text(HWND window) {
    WCHAR text[4096] = {};
    GetWindowTextW(window, text, 4096);
    return text;
}

class FmJobHooks : public PgPageTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PgPageTest::SetUp());
        PgStartEngine(ctx_, nullptr);
        PlatSetMessageBoxPolicy(PLAT_MSGBOX_FIXED, IDOK);
        boxes_ = PlatGetMessageBoxCount();
    }
    void TearDown() override {
        for (HWND w : windows_) DestroyWindow(w);
        for (uint16_t id : {1025, 4027, 1011}) PlatUserOnDialogShown(id, nullptr, nullptr);
        if (OpenClipboard(nullptr)) {  // the pasted texts
            EmptyClipboard();
            CloseClipboard();
        }
        PgPageTest::TearDown();
    }

    // A dialog of the model through the engine's page procedure.
    HWND Show(uint16_t id, HWND parent = nullptr) {
        ctx_->activeDialog = id;
        HWND w = CreateDialogParamW(StgGetUiResourceModule(ctx_), MAKEINTRESOURCEW(id), parent, PgPageDialogProc,
                                    reinterpret_cast<LPARAM>(ctx_));
        EXPECT_NE(w, nullptr) << id;
        windows_.push_back(w);
        ShowWindow(w, SW_SHOW);  // pages and modal templates are made hidden
        PlatUserRunUntilIdle();
        return w;
    }
    static void Press(HWND dialog, uint16_t id) {
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
        PlatUserRunUntilIdle();
    }
    std::u16string Str(uint16_t id) const {
        WCHAR text[1024] = {};
        StgLoadUiString(ctx_, id, text, 1024, TRUE);
        return text;
    }
    std::u16string ItemText(uint16_t id) const { return SamplePrinterTest::Text(ctx_, id); }
    void SetItemText(uint16_t id, const char16_t* text) { OptSetItemText(ctx_, OptFindItem(ctx_, id), text); }
    // The message boxes shown since SetUp (or the last call).
    std::vector<PLAT_MESSAGE_BOX> NewBoxes() {
        std::vector<PLAT_MESSAGE_BOX> out;
        PLAT_MESSAGE_BOX box{};
        for (; PlatGetMessageBox(boxes_, &box); ++boxes_) out.push_back(box);
        return out;
    }
    // The context's model description as machine machineId.
    void UseMachine(uint32_t machineId) {
        ASSERT_NE(ctx_->model, nullptr);
        ctx_->model->slots[MODEL_SLOT_MACHINE_ID].number = machineId;
    }

    std::vector<HWND> windows_;
    DWORD boxes_ = 0;
};

// ---------------------------------------------------------------- version dialogs

struct VersionLook {
    uint16_t dialog;
    int close;                 // IDOK or IDCANCEL
    std::u16string item;       // wdmDriverVersion while the dialog shows
    std::u16string shown;      // 1025: the version edit; 4027: the summary text
};

BOOL look_at_version(HWND dialog, UINT step, void* context) {
    if (step > 0) return FALSE;
    auto* look = static_cast<VersionLook*>(context);
    auto* ctx = reinterpret_cast<DriverContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
    WCHAR text[64] = {};
    OptGetItemText(ctx, OptFindItem(ctx, ITEM_wdmDriverVersion), text);
    look->item = text;
    look->shown = window_text(GetDlgItem(dialog, look->dialog == 1025 ? 3970 : 3086));
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(look->close, BN_CLICKED), 0);
    return TRUE;
}

TEST_F(FmJobHooks, VersionDialogsShowTheModelsSubstituteUntilOk) {
    const struct {
        uint16_t dialog;
        const char16_t* substitute;  // null: no key
        int close;
        const char16_t* shown;
    } cases[] = {
        {1025, u"9.9.9", IDOK, u"9.9.9"},        {1025, nullptr, IDOK, u"1.23"},
        {1025, u"123456789", IDOK, u"12345678"},  // up to 8 characters
        {1025, u"9.9.9", IDCANCEL, u"9.9.9"},     {4027, u"9.9.9", IDOK, u"9.9.9"},
    };
    const WCHAR* ini = OptGetModelIniPath(ctx_);
    ASSERT_NE(ini, nullptr);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(WritePrivateProfileStringW(u"common", u"DummyVersion", cases[i].substitute, ini));
        SetItemText(ITEM_wdmDriverVersion, u"1.23");
        VersionLook look{cases[i].dialog, cases[i].close, {}, {}};
        PlatUserOnDialogShown(cases[i].dialog, look_at_version, &look);
        PgRunSubDialog(ctx_, 4, cases[i].dialog, nullptr);
        EXPECT_EQ(look.item, cases[i].shown);
        if (cases[i].dialog == 1025) {
            EXPECT_EQ(look.shown, cases[i].shown);
        } else {
            EXPECT_NE(look.shown.find(cases[i].shown), std::u16string::npos) << Narrow(look.shown);
        }
        // After OK or Cancel the real version is back.
        EXPECT_EQ(ItemText(ITEM_wdmDriverVersion), u"1.23");
    }
}

// ---------------------------------------------------------------- initial settings 1010

int g_optionsOpened = 0;
BOOL cancel_options(HWND dialog, UINT step, void*) {
    if (step > 0) return FALSE;
    ++g_optionsOpened;
    EndDialog(dialog, IDCANCEL);
    return TRUE;
}

// The options button opens the printer options, the query button the
// version summary of what the printer answered; a printer that does not
// answer is said so and nothing opens.
TEST_F(FmJobHooks, TheOptionsDialogOpensOnlyAfterThePrinterAnswered) {
    // The warning says something: an empty text would match any box.
    ASSERT_FALSE(Str(7002).empty());
    const struct {
        bool answers;  // the model switch off: the query answers at once
        int opened;
        bool message;
    } cases[] = {{false, 0, true}, {true, 1, false}};
    const struct {
        uint16_t button;
        uint16_t dialog;
        bool biDirect;  // qdmBiDirect set by a failed query
    } buttons[] = {{2160, 1011, true}, {2112, 4027, false}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.button);
        ASSERT_TRUE(WritePrivateProfileStringW(StgGetLanguageSectionName(ctx_), u"bIsBIDISupportForQUMA", nullptr,
                                               OptGetSettingsIniPath(ctx_)));
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(i);
            if (cases[i].answers) {
                ASSERT_TRUE(WritePrivateProfileStringW(StgGetLanguageSectionName(ctx_), u"bIsBIDISupportForQUMA", u"0",
                                                       OptGetSettingsIniPath(ctx_)));
            }
            HWND page = Show(1010);
            OptSetItemValue(ctx_, ITEM_qdmBiDirect, 0);
            g_optionsOpened = 0;
            PlatUserOnDialogShown(b.dialog, cancel_options, nullptr);
            NewBoxes();
            Press(page, b.button);
            PlatUserOnDialogShown(b.dialog, nullptr, nullptr);
            EXPECT_EQ(g_optionsOpened, cases[i].opened);
            const std::vector<PLAT_MESSAGE_BOX> boxes = NewBoxes();
            bool refused = false;
            for (const PLAT_MESSAGE_BOX& box : boxes)
                refused = refused || std::u16string(box.text) == Str(7002);
            EXPECT_EQ(refused, cases[i].message);
            if (cases[i].message && b.biDirect) {
                EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmBiDirect, nullptr), 1);
            }
        }
    }
}

// A printer that answers, but too late, is told as such (not as one that
// did not answer), nothing opens and its late versions are not shown.
TEST_F(FmJobHooks, APrinterThatAnswersTooLateIsSaidSo) {
    ASSERT_FALSE(Str(7003).empty());
    ASSERT_NE(Str(7003), Str(7002));
    ASSERT_NO_FATAL_FAILURE(InstallBidiDouble("[ModelName]\r\nName=QM Sample\r\n[Prop8]\r\nText=SYS 9\r\nDelay=" +
                                              std::to_string(BIDI_QUERY_TIME_LIMIT_MS) + "\r\n"));
    ctx_ = Context(0);  // a context of the bidirectional printer
    ASSERT_NE(ctx_, nullptr);
    PgStartEngine(ctx_, nullptr);
    PlatSetTickCount(1000);
    const struct {
        uint16_t button;
        uint16_t dialog;
    } buttons[] = {{2160, 1011}, {2112, 4027}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.button);
        HWND page = Show(1010);
        g_optionsOpened = 0;
        PlatUserOnDialogShown(b.dialog, cancel_options, nullptr);
        NewBoxes();
        Press(page, b.button);
        PlatUserOnDialogShown(b.dialog, nullptr, nullptr);
        EXPECT_EQ(g_optionsOpened, 0);
        const std::vector<PLAT_MESSAGE_BOX> boxes = NewBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(std::u16string(boxes[0].text), Str(7003));
        EXPECT_EQ(ItemText(ITEM_qdmSystemVersion), u"");
    }
}

TEST_F(FmJobHooks, AnotherPrintAreaIsWarnedOfTheBoundOneIsNot) {
    HWND page = Show(1010);
    HWND list = GetDlgItem(page, 2152);
    ControlRecord* control = OptFindControl(ctx_, OptFindDialog(ctx_, 1010), 2152);
    ASSERT_NE(control, nullptr);
    // The sample lists the standard area (bound) and the extended one.
    const int64_t bound = PrnGetControlItemValue(ctx_, control);
    const int standard = PlatUserFindItemByData(list, static_cast<LPARAM>(bound));
    ASSERT_GE(standard, 0);
    ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 2);
    NewBoxes();
    ASSERT_TRUE(PlatUserPick(list, standard));
    EXPECT_TRUE(NewBoxes().empty());
    ASSERT_TRUE(PlatUserPick(list, 1 - standard));
    const std::vector<PLAT_MESSAGE_BOX> boxes = NewBoxes();
    ASSERT_FALSE(boxes.empty());
    ASSERT_FALSE(Str(10056).empty());
    EXPECT_EQ(std::u16string(boxes[0].text), Str(10056));
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(std::u16string(boxes[0].caption), std::u16string(OptGetPrinterName(ctx_)));
}

TEST_F(FmJobHooks, TheRegionCheckBoxIsLabelledByThePaperRegion) {
    HWND page = Show(1010);
    PgRefreshPage(ctx_, OptFindDialog(ctx_, 1010), 1);
    EXPECT_EQ(window_text(GetDlgItem(page, 2877)), Str(OptIsInchPaperRegion(ctx_) ? 10101 : 10100));
}

TEST_F(FmJobHooks, TheUserIdTakesOnlyWhatThePasteFilterAllows) {
    const struct {
        const char* clipboard;
        bool taken;
    } cases[] = {{"AB12cd34", true}, {"A-B", false}, {"\x82\xa0", false}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        HWND page = Show(1010);
        HWND edit = GetDlgItem(page, 2241);
        SetWindowTextW(edit, u"");
        ASSERT_TRUE(PlatUserFocus(edit));
        ASSERT_TRUE(PlatUserPaste(cases[i].clipboard, static_cast<DWORD>(std::strlen(cases[i].clipboard))));
        EXPECT_EQ(window_text(edit).empty(), !cases[i].taken);
    }
}

TEST_F(FmJobHooks, OnMachine140TheMultiPurposeLabelTakesTheManualTraysPlace) {
    for (uint32_t machine : {140u, 96u}) {
        SCOPED_TRACE(machine);
        ASSERT_NO_FATAL_FAILURE(UseMachine(machine));
        HWND page = Show(1010);
        RECT multi{}, manual{};
        GetWindowRect(GetDlgItem(page, 2411), &multi);
        GetWindowRect(GetDlgItem(page, 2540), &manual);
        EXPECT_EQ(EqualRect(&multi, &manual) != FALSE, machine == 140);
    }
}

// ---------------------------------------------------------------- output tray names 1015

TEST_F(FmJobHooks, TheFocusedTrayNameEditSetsItsTrayNumber) {
    HWND page = Show(1015);
    const struct {
        uint16_t focus;
        int64_t number;
    } steps[] = {{2197, 3}, {2193, 1}, {2209, 9}, {IDOK, 0}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.focus);
        ASSERT_TRUE(PlatUserFocus(GetDlgItem(page, s.focus)));
        EXPECT_EQ(OptGetItemValue(ctx_, ITEM_wdmPrintPostTrayNo, nullptr), s.number);
    }
    // Typing a name stores it through the edit's own handling.
    ASSERT_TRUE(PlatUserFocus(GetDlgItem(page, 2197)));
    SetWindowTextW(GetDlgItem(page, 2197), u"");
    ASSERT_TRUE(PlatUserType(u"Top"));
    EXPECT_EQ(ItemText(ITEM_wdmPrintPostTray3Name), u"Top");
}

// ---------------------------------------------------------------- preset and basic pages

TEST_F(FmJobHooks, APaperPickRefreshesTheWholePage) {
    const struct {
        uint16_t dialog;
        uint16_t list;
        uint16_t bystander;  // a control no paper depends on, hidden behind the page's back
    } cases[] = {{1001, 2017, 2029}, {1002, 2017, 2388}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        HWND page = Show(cases[i].dialog);
        HWND list = GetDlgItem(page, cases[i].list);
        HWND bystander = GetDlgItem(page, cases[i].bystander);
        ASSERT_TRUE(IsWindowVisible(bystander));
        ShowWindow(bystander, SW_HIDE);
        const LRESULT current = SendMessageW(list, CB_GETCURSEL, 0, 0);
        ASSERT_GE(SendMessageW(list, CB_GETCOUNT, 0, 0), 2);
        ASSERT_TRUE(PlatUserPick(list, current == 0 ? 1 : 0));
        EXPECT_TRUE(IsWindowVisible(bystander));
    }
}

// ---------------------------------------------------------------- finishing page 1004

constexpr int64_t kStapleOff = 6501;   // IDS_STAPLE_PORT_OFF
constexpr int64_t kStapleLeft = 6534;  // IDS_STAPLE_PORT_1_LEFT

// The user's click on the page's default button: the sample's defaults
// switch stapling off, the default lock on or off, without a question.
TEST_F(FmJobHooks, TheFinishingDefaultsSwitchStaplingOff) {
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked);
        HWND window = Show(1004);
        OptSetItemValue(ctx_, ITEM_qdmLock000InfoBitDefault, locked ? 1 : 0);
        OptSetItemValue(ctx_, ITEM_qdmOutputOption2TypeFin_QB, 1);
        OptSetItemUiValueById(ctx_, ITEM_qdmStapleType, kStapleLeft);
        OptSetItemValue(ctx_, ITEM_qdmFuncSelectStaple, 1);
        OptSetItemValue(ctx_, ITEM_dmCollate, 0);
        PlatSetMessageBoxPolicy(PLAT_MSGBOX_FIXED, IDCANCEL);
        HWND button = GetDlgItem(window, FM_FINISH_DEFAULT_BUTTON);
        ASSERT_TRUE(IsWindowVisible(button) && IsWindowEnabled(button));
        ASSERT_TRUE(PlatUserClickWindow(button, PLAT_MOUSE_LEFT, 1, 0));
        PlatUserRunUntilIdle();
        EXPECT_EQ(OptGetItemUiValueById(ctx_, ITEM_qdmStapleType, nullptr), kStapleOff);
        EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmFuncSelectStaple, nullptr), 0);
        EXPECT_EQ(OptGetItemValue(ctx_, ITEM_dmCollate, nullptr), 0);
    }
}

// Under the default lock, the finishing that stays on after the button's
// own command runs its list's transactions again. The command here comes
// from the staple label, whose feature sets nothing, so that stapling
// stays as set.
TEST_F(FmJobHooks, TheFinishingDefaultsFollowTheDefaultLock) {
    const struct {
        bool locked;
        bool staple, punch;
        bool collate;  // the staple list's transactions turn collation on
    } cases[] = {{false, true, false, false}, {true, true, false, true}, {true, false, false, false}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Show(1004);
        DialogRecord* page = OptFindDialog(ctx_, 1004);
        ControlRecord* label = OptFindControl(ctx_, page, 2101);
        ASSERT_NE(label, nullptr);
        OptSetItemValue(ctx_, ITEM_qdmLock000InfoBitDefault, cases[i].locked ? 1 : 0);
        OptSetItemValue(ctx_, ITEM_qdmOutputOption2TypeFin_QB, 1);
        OptSetItemUiValueById(ctx_, ITEM_qdmStapleType, cases[i].staple ? kStapleLeft : kStapleOff);
        OptSetItemValue(ctx_, ITEM_qdmFuncSelectStaple, cases[i].staple ? 1 : 0);
        OptSetItemValue(ctx_, ITEM_qdmFuncSelectPunch, cases[i].punch ? 1 : 0);
        OptSetItemValue(ctx_, ITEM_dmCollate, 0);
        EXPECT_EQ(FmRunFinishingDefaults(ctx_, page, label, MAKEWPARAM(2101, BN_CLICKED), 0), 1);
        EXPECT_EQ(OptGetItemValue(ctx_, ITEM_dmCollate, nullptr) != 0, cases[i].collate);
    }
}

}  // namespace
