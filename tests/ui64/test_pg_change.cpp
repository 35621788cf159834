// Change handling: a control's change written, judged by the feature's
// alert rules (box now, or deferred for a number edit), kept or refused and
// put back, with the refusal event and notice; node actions with their
// built-in functions and rule-named sub-dialogs; the change marks.

#include <string>
#include <vector>

#include "option/opt_devmode.h"
#include "option/opt_helpers.h"
#include "pg_page_fixture.h"
#include "prn_install_restore.h"

namespace {

// Staple and punch positions (UI values of the portrait half).
constexpr int64_t kStapleOff = 6501;
constexpr int64_t kStapleOneLeft = 6534;
constexpr int64_t kPunchOff = 6704;
constexpr int64_t kPunchTwoTop = 6701;
constexpr int64_t kJobNormal = 7101;
constexpr int64_t kJobSample = 7102;
constexpr int64_t kResolution600 = 600;
constexpr int64_t kResolution1200 = 1200;
// Message symbols and their texts' string ids.
constexpr uint16_t kStapleMessage = 487;  // 10004
constexpr uint16_t kPunchMessage = 488;   // 10005

constexpr uint16_t kStapleList = 2100;
constexpr uint16_t kPunchList = 2102;
constexpr uint16_t kResolutionList = 2010;
constexpr uint16_t kPunchEdit = 2200;

const char kPageScript[] =
    "dialog 9001 0 0 300 200 0x10000000 \"Finishing\"\n"
    "control COMBOBOX 2100 10 10 100 60 0x10010003 \"\"\n"
    "control COMBOBOX 2102 10 40 100 60 0x10010003 \"\"\n"
    "control COMBOBOX 2010 10 70 100 60 0x10010003 \"\"\n"
    "control EDIT 2200 10 100 60 14 0x10010000 \"\"\n"
    "control LISTBOX 2001 150 10 100 60 0x10010000 \"\"\n"
    "end\n";

// The sample's finishing and resolution alerts made to hold on any
// position, their OK answers running a job-type reset the test can see.
class PgChange : public PgPageTest {
protected:
    void EditModel() override {
        ReplaceInModel("StapleSizeBad: StapleOn && ( ! QPD_Fin_QBStapleSupportSize )", "StapleSizeBad: StapleOn");
        ReplaceInModel("PunchSizeBad: PunchOn && ( ! QPD_Fin_QBPunchSupportSize )", "PunchSizeBad: PunchOn");
        ReplaceInModel("{ IDOKBUTTON StapleOffNow QPD_IDD_FINISH", "{ IDOKBUTTON NormalJobNow QPD_IDD_FINISH");
        ReplaceInModel("{ IDOKBUTTON Transact12 QPD_IDD_PRINTQUALITY", "{ IDOKBUTTON NormalJobNow QPD_IDD_PRINTQUALITY");
        // A sample job of one copy selects preset 2.
        ReplaceInModel("*Action 15=TwoCopies: { QPD_Copies 2 }", "*Action 15=TwoCopies: { QPD_qdmPresetNo 121 }");
    }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PgPageTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(ShowPage(kPageScript, {Control(kStapleList, CTL_PICTURE_LIST, ITEM_qdmStapleType),
                                                       Control(kPunchList, CTL_PICTURE_LIST, ITEM_qdmPunchType),
                                                       Control(kResolutionList, CTL_DROPLIST, ITEM_dmPrintQuality),
                                                       Control(kPunchEdit, CTL_NUMBER_EDIT, ITEM_qdmPunchType),
                                                       Control(2001, CTL_ICON_LIST, ITEM_qdmPresetNo, false)}));
        for (const ControlRecord& c : controls_) ASSERT_TRUE(c.node != nullptr || c.controlId == 2001) << c.controlId;
        OptSetItemUiValueById(ctx_, ITEM_qdmStapleType, kStapleOff);
        OptSetItemUiValueById(ctx_, ITEM_qdmPunchType, kPunchOff);
        OptSetItemValue(ctx_, ITEM_qdmTonerSave, 1);
        OptSetItemUiValueById(ctx_, ITEM_dmPrintQuality, kResolution600);
        OptSetItemUiValueById(ctx_, ITEM_qdmPrnMethod, kJobSample);
        recorder_ = PgPageRecorder{};
    }

    int64_t Ui(uint16_t item) const { return OptGetItemUiValueById(ctx_, item, nullptr); }
    int Refusals() const {
        int n = 0;
        for (const auto& m : recorder_.uiMessages) n += m.first == PG_WM_REFUSED ? 1 : 0;
        return n;
    }
};

TEST_F(PgChange, AlertAnswersKeepOrRefuseByTheRulesButtons) {
    const struct {
        const char* name;
        uint16_t control;
        uint16_t item;
        int64_t before, value;
        int answer;
        int refused;          // PgApplyControlChange's answer
        int64_t after;        // the item afterwards
        int64_t job;          // qdmPrnMethod: NORMAL when the OK entry ran
        UINT boxType;
        uint16_t message;
    } cases[] = {
        {"OK/Cancel, Cancel restores", kStapleList, ITEM_qdmStapleType, kStapleOff, kStapleOneLeft, IDCANCEL, 1,
         kStapleOff, kJobSample, MB_OKCANCEL | MB_ICONEXCLAMATION, kStapleMessage},
        {"OK/Cancel, OK keeps and runs the OK entry", kStapleList, ITEM_qdmStapleType, kStapleOff, kStapleOneLeft,
         IDOK, 0, kStapleOneLeft, kJobNormal, MB_OKCANCEL | MB_ICONEXCLAMATION, kStapleMessage},
        {"OK with information keeps", kResolutionList, ITEM_dmPrintQuality, kResolution600, kResolution1200, IDOK, 0,
         kResolution1200, kJobNormal, MB_OK | MB_ICONINFORMATION, 493},
        {"OK with exclamation restores", kPunchList, ITEM_qdmPunchType, kPunchOff, kPunchTwoTop, IDOK, 1, kPunchOff,
         kJobSample, MB_OK | MB_ICONEXCLAMATION, kPunchMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OptSetItemUiValueById(ctx_, ITEM_qdmStapleType, kStapleOff);  // the finishing alerts share one list
        OptSetItemUiValueById(ctx_, c.item, c.before);
        OptSetItemUiValueById(ctx_, ITEM_qdmPrnMethod, kJobSample);
        recorder_ = PgPageRecorder{};
        const DWORD boxes = PlatGetMessageBoxCount();
        PlatQueueMessageBoxAnswer(c.answer);
        EXPECT_EQ(PgApplyControlChange(ctx_, &page_, Find(c.control), c.value), c.refused);
        EXPECT_EQ(Ui(c.item), c.after);
        EXPECT_EQ(Ui(ITEM_qdmPrnMethod), c.job);
        ASSERT_EQ(PlatGetMessageBoxCount(), boxes + 1);
        const PLAT_MESSAGE_BOX box = Boxes().back();
        EXPECT_EQ(box.type, c.boxType);
        EXPECT_EQ(box.owner, page_.window);
        EXPECT_EQ(std::u16string(box.caption), u"P1");
        EXPECT_EQ(recorder_.Count(OPT_EVENT_CONTROL_VALIDATED), c.refused);
        EXPECT_EQ(Refusals(), c.refused);
        if (c.refused != 0 && !recorder_.uiMessages.empty()) {
            EXPECT_EQ(recorder_.uiMessages.back().second, c.message);
        }
        // A kept change runs no node actions of an alerted feature; nothing is left posted but the repaint.
        MSG msg{};
        EXPECT_FALSE(PeekMessageW(&msg, page_.window, PG_WM_DEFERRED_ALERT, PG_WM_DEFERRED_ALERT, PM_NOREMOVE));
    }
}

TEST_F(PgChange, NumberEditDefersItsBoxAndGetsBackTheValueAtFocusGain) {
    // The edit wrote its value itself and asks with store 0, passing the
    // value it had at focus gain.
    OptSetItemUiValueById(ctx_, ITEM_qdmPunchType, kPunchTwoTop);
    const int64_t atFocusGain = kPunchOff;
    const DWORD boxes = PlatGetMessageBoxCount();
    EXPECT_EQ(PgCheckControlChangeEx(ctx_, &page_, Find(kPunchEdit), kPunchTwoTop, 0, &atFocusGain), 1);
    EXPECT_EQ(PlatGetMessageBoxCount(), boxes);  // no box in the call
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, page_.window, PG_WM_DEFERRED_ALERT, PG_WM_DEFERRED_ALERT, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, kPunchEdit);
    EXPECT_EQ(Ui(ITEM_qdmPunchType), kPunchOff);
    EXPECT_EQ(recorder_.Count(OPT_EVENT_CONTROL_VALIDATED), 1);
    ASSERT_EQ(Refusals(), 1);
    EXPECT_EQ(recorder_.uiMessages.back().second, kPunchMessage);

    // The box shows once the queue runs, once.
    PlatUserRunUntilIdle();
    ASSERT_EQ(PlatGetMessageBoxCount(), boxes + 1);
    EXPECT_EQ(Boxes().back().type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
    PlatUserRunUntilIdle();
    EXPECT_EQ(PlatGetMessageBoxCount(), boxes + 1);
    EXPECT_EQ(recorder_.Count(OPT_EVENT_CONTROL_VALIDATED), 1);

    // Without a value to restore, store 0 leaves the written value as it is.
    OptSetItemUiValueById(ctx_, ITEM_qdmPunchType, kPunchTwoTop);
    EXPECT_EQ(PgCheckControlChange(ctx_, &page_, Find(kPunchEdit), kPunchTwoTop, 0), 1);
    EXPECT_EQ(Ui(ITEM_qdmPunchType), kPunchTwoTop);
}

TEST_F(PgChange, NoAlertRunsTheNodeActionsAndTheirBuiltInFunction) {
    // Staple off raises no alert: the feature's transactions run (event 47 first).
    OptSetItemUiValueById(ctx_, ITEM_qdmStapleType, kStapleOneLeft);
    ControlRecord* staple = Find(kStapleList);
    staple->builtInCode = 2;
    OptClearPendingUpdates(ctx_, 0x10000000);
    recorder_ = PgPageRecorder{};
    const DWORD boxes = PlatGetMessageBoxCount();
    EXPECT_EQ(PgApplyControlChange(ctx_, &page_, staple, kStapleOff), 0);
    EXPECT_EQ(PlatGetMessageBoxCount(), boxes);
    EXPECT_EQ(Ui(ITEM_qdmStapleType), kStapleOff);
    EXPECT_EQ(recorder_.Count(OPT_EVENT_BUILT_IN_FUNC), 1);
    EXPECT_EQ(recorder_.Count(OPT_EVENT_CONTROL_VALIDATED), 0);
    EXPECT_NE(OptGetPendingUpdates(ctx_) & 0x10000000, 0u);  // built-in 2: the preset-save bit

    // A control without node is written and never judged.
    ControlRecord plain = Control(1, CTL_DROPLIST, ITEM_qdmStapleType, false);
    EXPECT_EQ(PgApplyControlChange(ctx_, &page_, &plain, kStapleOneLeft), 0);
    EXPECT_EQ(Ui(ITEM_qdmStapleType), kStapleOneLeft);
    EXPECT_EQ(PlatGetMessageBoxCount(), boxes);
    EXPECT_EQ(PgApplyControlChange(ctx_, nullptr, staple, kStapleOff), 0);  // no dialog: nothing
    EXPECT_EQ(Ui(ITEM_qdmStapleType), kStapleOneLeft);
}

TEST_F(PgChange, AChangeThatSelectsAPresetAppliesItAndSelectsItInTheList) {
    HWND list = Find(2001)->window;
    for (const char16_t* name : {u"None", u"Slot 0", u"Slot 1", u"Slot 2"})
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    OptSetItemUiValueById(ctx_, ITEM_qdmPresetNo, 118);
    OptSetItemValue(ctx_, ITEM_dmCopies, 1);
    OptSetItemUiValueById(ctx_, ITEM_qdmPrnMethod, kJobNormal);
    ControlRecord job = Control(2032, CTL_DROPLIST, ITEM_qdmPrnMethod);
    EXPECT_EQ(PgApplyControlChange(ctx_, &page_, &job, kJobSample), 0);
    EXPECT_EQ(Ui(ITEM_qdmPresetNo), 121);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(PgAnyItemChanged(ctx_), 0);  // the page was refreshed whole
    // A change that leaves the preset alone touches neither.
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    EXPECT_EQ(PgApplyControlChange(ctx_, &page_, &job, kJobNormal), 0);
    EXPECT_EQ(Ui(ITEM_qdmPresetNo), 121);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
}

// Sub-dialogs the actions open: the dialog and the answer the test gives.
std::vector<uint16_t> g_subDialogs;
int g_subDialogAnswer = 1;
int record_sub_dialog(DriverContext*, uint32_t mode, uint16_t dialogId, HWND) {
    EXPECT_EQ(mode, 4u);
    g_subDialogs.push_back(dialogId);
    return g_subDialogAnswer;
}

TEST_F(PgChange, ActionsNamingADialogOpenItAsASubDialog) {
    // The user code button: its transaction names the user code dialog.
    PgOverrideRunSubDialog(record_sub_dialog);
    g_subDialogs.clear();
    const ModelNode* button = OptFindNodeBySymbol(ctx_, 757);  // QPD_IDC_INIT_BUTTON_USERCODE
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(PgRunNodeActions(ctx_, &page_, button, 0), 1);
    EXPECT_EQ(g_subDialogs, std::vector<uint16_t>{1027});
    EXPECT_EQ(PgRunNodeActions(ctx_, nullptr, button, 0), 0);  // no dialog given: none opened
    EXPECT_EQ(g_subDialogs.size(), 1u);

    // A node's alert shown on its own: the answer's entry names the user-code dialog.
    ControlRecord code = Control(2033, CTL_EDIT, ITEM_qdmUserCode);
    ASSERT_NE(code.node, nullptr);
    OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_qdmUserCode), u"");
    const DWORD boxes = PlatGetMessageBoxCount();
    PlatQueueMessageBoxAnswer(IDRETRY);
    EXPECT_EQ(PgShowNodeAlert(ctx_, &page_, code.node), IDRETRY);
    ASSERT_EQ(PlatGetMessageBoxCount(), boxes + 1);
    EXPECT_EQ(Boxes().back().type, static_cast<UINT>(MB_RETRYCANCEL | MB_ICONSTOP));
    ASSERT_EQ(g_subDialogs.size(), 2u);
    PlatQueueMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(PgShowNodeAlert(ctx_, &page_, code.node), IDCANCEL);
    EXPECT_EQ(g_subDialogs.size(), 2u);
    // No alert holds: no box, 0.
    OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_qdmUserCode), u"1234");
    EXPECT_EQ(PgShowNodeAlert(ctx_, &page_, code.node), 0);
    EXPECT_EQ(PgShowNodeAlert(ctx_, &page_, nullptr), 0);
    EXPECT_EQ(PlatGetMessageBoxCount(), boxes + 2);
    PgOverrideRunSubDialog(nullptr);
}


// Locked print picked without its user ID and password: OK of the question
// keeps the pick and opens the job type settings where they are typed;
// Cancel opens nothing and puts the job type back.
TEST_F(PgChange, AnAlertAnswerNamingADialogOpensIt) {
    PgOverrideRunSubDialog(record_sub_dialog);
    ControlRecord job = Control(2032, CTL_DROPLIST, ITEM_qdmPrnMethod);
    ASSERT_NE(job.node, nullptr);
    const struct {
        int answer;
        int refused;
        int64_t job;
        std::vector<uint16_t> opened;
    } cases[] = {
        {IDOK, 0, 7103, {1019}},
        {IDCANCEL, 1, kJobNormal, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        g_subDialogs.clear();
        OptSetItemUiValueById(ctx_, ITEM_qdmPrnMethod, kJobNormal);
        OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_qdmUserID), u"");
        OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_qdmJOBPassword), u"");
        PlatQueueMessageBoxAnswer(c.answer);
        EXPECT_EQ(PgApplyControlChange(ctx_, &page_, &job, 7103), c.refused);
        EXPECT_EQ(Ui(ITEM_qdmPrnMethod), c.job);
        EXPECT_EQ(g_subDialogs, c.opened);
    }
    PgOverrideRunSubDialog(nullptr);
}
TEST_F(PgChange, BuiltInFunctionsByCodeAndFromRuleActions) {
    // Code 2 marks a preset save; the rule engine's item setter reaches the
    // same function for wdmBuiltInFunc.
    OptClearPendingUpdates(ctx_, 0x10000000);
    PgRunBuiltInFunc(ctx_, 2);
    EXPECT_NE(OptGetPendingUpdates(ctx_) & 0x10000000, 0u);
    OptClearPendingUpdates(ctx_, 0x10000000);
    ASSERT_TRUE(MdlSetBuiltInFunctionRunner(nullptr) != nullptr);  // registered at attach
    PrnRegisterCoreVariants(TRUE);
    ActionEntry action{};
    action.target = ITEM_wdmBuiltInFunc;
    action.value = 2;
    TransactRule rule{};
    rule.actionSet = reinterpret_cast<uint64_t>(&action);
    MdlRunTransactList(&rule, ctx_);
    EXPECT_NE(OptGetPendingUpdates(ctx_) & 0x10000000, 0u);
    // Paper codes recompute; other codes go to the modules' actions.
    PgRunBuiltInFunc(ctx_, 200);
    PgRunBuiltInFunc(nullptr, 2);
}

TEST_F(PgChange, ChangeMarksAreSeenAndCleared) {
    PgClearItemChanges(ctx_);
    EXPECT_EQ(PgAnyItemChanged(ctx_), 0);
    OptSetItemValue(ctx_, ITEM_dmCopies, 3);
    EXPECT_EQ(PgAnyItemChanged(ctx_), 1);
    EXPECT_EQ(PgClearItemChanges(ctx_), ctx_->items->count);
    EXPECT_EQ(PgAnyItemChanged(ctx_), 0);
    EXPECT_EQ(PgAnyItemChanged(nullptr), 0);
    EXPECT_EQ(PgClearItemChanges(nullptr), 0);
}

}  // namespace
