// The choice-list controls on a page of the test's own: lists filled from a
// feature's choices (excluded ones left out, a value 0 ending the walk),
// the selection following the item by each type's comparison, picks taken
// through the change handling with greyed choices refused, the preset icon
// list's picks and drawing inside an undo level, the check list's toggling
// and the preset entry texts.

#include <string>
#include <vector>

#include "option/opt_undo.h"
#include "pg_choice.h"
#include "pg_page_fixture.h"
#include "prn_install_restore.h"
#include "settings/settings.h"
#include "settings/stg_restore.h"
#include "settings/stg_user_lists.h"
#include "ui_driver.h"

namespace {

// Trays (UI values): the sample's list, with a choice of value 0 put
// between tray 3 and tray 4 by the fixture.
constexpr int64_t kTrayAuto = 200;
constexpr int64_t kTrayBypass = 8;
constexpr int64_t kTray1 = 2;  // greyed while tray 1 holds no paper of its own size
constexpr int64_t kTray2 = 3;  // excluded without the first feed unit
constexpr int64_t kTray3 = 5;  // excluded without the second feed unit
// Job types (UI values).
constexpr int64_t kJobNormal = 7101;
constexpr int64_t kJobSample = 7102;  // greyed for a single copy
constexpr int64_t kJobStored = 7105;  // alerts on a custom paper
// Papers (stored values).
constexpr int64_t kPaperA3 = 8;
constexpr int64_t kPaperA4 = 9;
constexpr int64_t kPaperA6 = 70;
constexpr int64_t kPaperCustom = 59;  // UI value

constexpr uint16_t kHelpString = 10101;  // any string of the module: the refusal's text
constexpr uint16_t kPresetListSymbol = 626;

const char kPageScript[] =
    "dialog 9001 0 0 300 300 0x10000000 \"Choices\"\n"
    "control LISTBOX 3042 10 10 100 60 0x10010001 \"\"\n"
    "control COMBOBOX 3043 10 80 100 60 0x10010003 \"\"\n"
    "control LISTBOX 3047 10 110 100 60 0x10010001 \"\"\n"
    "control COMBOBOX 3048 10 180 100 60 0x10010003 \"\"\n"
    "control LISTBOX 3049 150 10 100 60 0x10010001 \"\"\n"
    "control LISTBOX 2001 150 80 100 120 0x10010001 \"\"\n"
    "control LISTBOX 2817 150 210 100 60 0x10010001 \"\"\n"
    "end\n";

// A kind-4 member as the preset page's drop lists carry, and one without
// the refuse flag.
const ControlMemberList kRefusing = {{4}, 0, 1, 7005, 0, nullptr};
const ControlMemberList kNotRefusing = {{4}, 0, 0, 7005, 0, nullptr};

class PgChoice : public PgPageTest {
protected:
    void EditModel() override {
        // A choice of value 0 in the middle of the tray list.
        ReplaceInModel("*QPD_DefaultSource IDS_TRAY_TRAY3: \"TRAY3\"",
                       "*QPD_DefaultSource BF_qdmFuncSelectScale_0: \"ZERO\"\n*QPD_DefaultSource IDS_TRAY_TRAY3: \"TRAY3\"");
        // The preset list refuses a preset of A6 paper from a tray; with toner
        // save on its transaction names a dialog.
        ReplaceInModel("*Transact 15=OnSortType:",
                       "*Transact 16=PresetDialog: { TonerSaveOn PrintTypeDialog }\n*Transact 15=OnSortType:");
        ReplaceInModel("{ QPD_IDD_OTHERS OthersPageOff NULL NULL NULL NULL NULL NULL }",
                       "{ QPD_IDD_OTHERS OthersPageOff NULL NULL NULL NULL NULL NULL }\r\n"
                       "   { QPD_IDC_PRESET_ICONLIST NULL NULL NULL PaperAlerts PresetDialog NULL NULL }");
    }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PgPageTest::SetUp());
        ControlRecord icons = Control(2001, CTL_ICON_LIST, ITEM_qdmPresetNo, false);
        icons.node = const_cast<ModelNode*>(OptFindNodeBySymbol(ctx_, kPresetListSymbol));
        icons.linkedId = 2039;
        icons.builtInCode = 1;
        ASSERT_NO_FATAL_FAILURE(ShowPage(kPageScript, {Control(3042, CTL_LISTBOX, ITEM_dmDefaultSource),
                                                       Control(3043, CTL_COMBOBOX, ITEM_dmDefaultSource),
                                                       Control(3047, CTL_PICTURE_LIST, ITEM_dmDefaultSource),
                                                       Control(3048, CTL_DROPLIST, ITEM_dmDefaultSource),
                                                       Control(3049, CTL_PICTURE_LIST_49, ITEM_dmDefaultSource),
                                                       icons, Control(2817, CTL_PICTURE_LIST_49, 0, false)}));
        ASSERT_NE(Find(2001)->node, nullptr);
        ctx_->activeDialog = kDialogId;
        OptSetItemValue(ctx_, ITEM_qdmSourceOptionType1Step, 1);  // one feed unit: Tray 2
        OptSetItemValue(ctx_, ITEM_qdm1StepOptionNum, 1);
        OptSetItemValue(ctx_, ITEM_qdmSourceOptionTypeLCT1, 1);
        OptSetItemUiValueById(ctx_, ITEM_dmDefaultSource, kTrayBypass);
        PlatSetMessageBoxPolicy(PLAT_MSGBOX_FIXED, IDOK);
        recorder_ = PgPageRecorder{};
    }

    int64_t Ui(uint16_t item) const { return OptGetItemUiValueById(ctx_, item, nullptr); }
    static bool IsCombo(uint16_t type) { return type == CTL_COMBOBOX || type == CTL_DROPLIST; }

    std::vector<LPARAM> Data(uint16_t id) {
        const UiControl c(Find(id)->window);
        std::vector<LPARAM> out;
        for (size_t i = 0; i < c.Items().size(); ++i) out.push_back(c.ItemData(static_cast<int>(i)));
        return out;
    }

    // Replaces the entries of a list or combo with texts and item data.
    void SetEntries(uint16_t id, const std::vector<std::pair<std::u16string, LPARAM>>& entries) {
        ControlRecord* c = Find(id);
        const bool combo = IsCombo(c->type);
        SendMessageW(c->window, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
        for (const auto& e : entries) {
            const LRESULT i =
                SendMessageW(c->window, combo ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.first.c_str()));
            SendMessageW(c->window, combo ? CB_SETITEMDATA : LB_SETITEMDATA, static_cast<WPARAM>(i), e.second);
        }
    }

    // The user picks entry index, and the page hands the control its command.
    int Pick(uint16_t id, int index) {
        ControlRecord* c = Find(id);
        EXPECT_TRUE(UiControl(c->window).PickByIndex(index));
        const WORD code = IsCombo(c->type) ? CBN_SELCHANGE : LBN_SELCHANGE;
        return PgDispatchControlCommand(ctx_, &page_, c, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(c->window));
    }

    DWORD Boxes0() const { return PlatGetMessageBoxCount(); }
};

// ---------------------------------------------------------------- fill and show

TEST_F(PgChoice, EachTypeListsTheChoicesThatAreNotExcludedUpToAValueZero) {
    const std::vector<LPARAM> noFeedUnit = {kTrayAuto, kTrayBypass, kTray1};
    const std::vector<LPARAM> feedUnit = {kTrayAuto, kTrayBypass, kTray1, kTray2};
    const std::vector<std::u16string> labels = {u"Auto Select", u"Bypass Tray", u"Tray 1"};
    const struct {
        uint16_t id;
        bool labelled;  // picture lists' entries have the empty text
        int selected;   // after the fill (bypass tray); the plain list box selects nothing
    } cases[] = {
        {3042, true, -1}, {3043, true, 1}, {3047, false, 1}, {3048, true, 1}, {3049, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ControlRecord* control = Find(c.id);
        // Tray 3 and the large-capacity tray come after the value 0.
        OptSetItemValue(ctx_, ITEM_qdmSourceOptionType1Step, 0);
        EXPECT_EQ(PgInitControl(ctx_, &page_, control), 0);
        EXPECT_EQ(Data(c.id), noFeedUnit);
        const std::vector<std::u16string> items = UiControl(control->window).Items();
        ASSERT_EQ(items.size(), labels.size());
        for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i], c.labelled ? labels[i] : u"") << i;
        EXPECT_EQ(UiControl(control->window).CurSel(), c.selected);
        // With the first feed unit installed Tray 2 is listed; a refill starts afresh.
        OptSetItemValue(ctx_, ITEM_qdmSourceOptionType1Step, 1);
        PgInitControl(ctx_, &page_, control);
        EXPECT_EQ(Data(c.id), feedUnit);
    }
}

TEST_F(PgChoice, ControlsWithoutAnItemOrAChoiceListAreLeftAsTheyAre) {
    ControlRecord* combo = Find(3043);
    SetEntries(3043, {{u"kept", 5}});
    ItemRecord* item = combo->item;
    combo->item = nullptr;
    EXPECT_EQ(PgInitControl(ctx_, &page_, combo), 0);
    EXPECT_EQ(Data(3043), std::vector<LPARAM>{5});
    combo->item = item;
    // A node without a choice list (copies) gives an empty list and no selection.
    combo->node = const_cast<ModelNode*>(MdlGetActiveFeatureNode(ITEM_dmCopies, ctx_));
    PgInitControl(ctx_, &page_, combo);
    EXPECT_TRUE(Data(3043).empty());
    EXPECT_EQ(UiControl(combo->window).CurSel(), -1);
}

TEST_F(PgChoice, CombosCompareSixteenBitItemsOnTheirLowWordListsAllThirtyTwo) {
    // dmCopies is a signed 16-bit item; -1 is 65535 on its low word.
    OptSetItemValue(ctx_, ITEM_dmCopies, -1);
    const struct {
        uint16_t id;
        uint16_t item;
        int selected;
    } cases[] = {
        {3043, ITEM_dmCopies, 1},  // combo, i16: 65535 matches
        {3042, ITEM_dmCopies, -1}, // list box: no match, the selection is cleared
        {3043, ITEM_qdmMediaType, -1},  // combo, u32 item: 0x1FFFF matches only 0x1FFFF
    };
    OptSetItemValue(ctx_, ITEM_qdmMediaType, 0x1FFFF);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ControlRecord* control = Find(c.id);
        control->item = OptFindItem(ctx_, c.item);
        SetEntries(c.id, {{u"three", 3}, {u"all ones", 65535}});
        if (IsCombo(control->type))
            SendMessageW(control->window, CB_SETCURSEL, 0, 0);
        else
            SendMessageW(control->window, LB_SETCURSEL, 0, 0);
        PgUpdateControl(ctx_, &page_, control);
        EXPECT_EQ(UiControl(control->window).CurSel(), c.selected);
    }
}

TEST_F(PgChoice, DropListFollowsItsItemOnlyWhileTheItemChanged) {
    ControlRecord* drop = Find(3048);
    PgInitControl(ctx_, &page_, drop);
    ASSERT_EQ(UiControl(drop->window).CurSel(), 1);
    OptSetItemUiValueById(ctx_, ITEM_dmDefaultSource, kTray2);
    PgClearItemChanges(ctx_);
    PgUpdateControl(ctx_, &page_, drop);
    EXPECT_EQ(UiControl(drop->window).CurSel(), 1);  // unchanged item: left alone
    OptSetItemUiValueById(ctx_, ITEM_dmDefaultSource, kTray2);
    ASSERT_NE(drop->item->flags & ITEM_CHANGED_MASK, 0u);
    PgUpdateControl(ctx_, &page_, drop);
    EXPECT_EQ(UiControl(drop->window).CurSel(), 3);
    // A value no entry holds leaves the selection where it is.
    OptSetItemUiValueById(ctx_, ITEM_dmDefaultSource, kTray3);
    PgUpdateControl(ctx_, &page_, drop);
    EXPECT_EQ(UiControl(drop->window).CurSel(), 3);
}

// ---------------------------------------------------------------- picks

class PgChoicePick : public PgChoice {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PgChoice::SetUp());
        // Job types on the drop list and the list box; the hard disk makes
        // the stored jobs available. One copy greys the sample job.
        OptSetItemValue(ctx_, ITEM_qdmOutputOptionTypeHDD, 1);
        OptSetItemValue(ctx_, ITEM_qdmPreviewPrint, 0);
        OptSetItemValue(ctx_, ITEM_dmCopies, 1);
        OptSetItemUiValueById(ctx_, ITEM_qdmPrnMethod, kJobNormal);
        for (uint16_t id : {uint16_t{3048}, uint16_t{3042}}) {
            ControlRecord* c = Find(id);
            c->item = OptFindItem(ctx_, ITEM_qdmPrnMethod);
            c->node = const_cast<ModelNode*>(MdlGetActiveFeatureNode(ITEM_qdmPrnMethod, ctx_));
            PgInitControl(ctx_, &page_, c);
            PgListBoxUpdate(ctx_, &page_, c);
        }
        ASSERT_EQ(Data(3048)[1], kJobSample);
        ASSERT_EQ(Data(3048)[4], kJobStored);
        recorder_ = PgPageRecorder{};
    }
};

TEST_F(PgChoicePick, GreyedPickIsRefusedOnlyWithTheRefuseFlagAndAHelpString) {
    const struct {
        const char* name;
        const ControlMemberList* member;
        uint16_t helpString;
        bool refused;
    } cases[] = {
        {"refuse flag and help string", &kRefusing, kHelpString, true},
        {"no member", nullptr, kHelpString, false},
        {"no help string", &kRefusing, 0, false},
        {"refuse flag 0", &kNotRefusing, kHelpString, false},
    };
    for (uint16_t id : {uint16_t{3048}, uint16_t{3042}}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(id));
            ControlRecord* control = Find(id);
            control->member = c.member != nullptr ? &c.member->head : nullptr;
            control->helpStringId = c.helpString;
            OptSetItemValue(ctx_, ITEM_dmCopies, 1);
            OptSetItemUiValueById(ctx_, ITEM_qdmPrnMethod, kJobNormal);
            UiControl(control->window).PickByIndex(0);
            recorder_ = PgPageRecorder{};
            const DWORD boxes = Boxes0();
            EXPECT_EQ(Pick(id, 1), 1);
            if (c.refused) {
                ASSERT_EQ(Boxes0(), boxes + 1);
                const PLAT_MESSAGE_BOX box = Boxes().back();
                EXPECT_EQ(std::u16string(box.caption), u"Information");
                EXPECT_EQ(box.type, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
                EXPECT_EQ(box.owner, control->window);
                WCHAR text[1025] = {};
                StgLoadUiString(ctx_, kHelpString, text, 1025, TRUE);
                EXPECT_EQ(std::u16string(box.text), std::u16string(text));
                EXPECT_EQ(Ui(ITEM_qdmPrnMethod), kJobNormal);
                EXPECT_EQ(UiControl(control->window).CurSel(), 0);  // the old entry again
                EXPECT_EQ(Ui(ITEM_dmCopies), 1);
            } else {
                EXPECT_EQ(Boxes0(), boxes);
                EXPECT_EQ(Ui(ITEM_qdmPrnMethod), kJobSample);
                EXPECT_EQ(Ui(ITEM_dmCopies), 2);  // the job type's transaction ran
            }
            // Event 67 follows an accepted combo pick, never a list box's.
            EXPECT_EQ(recorder_.Count(OPT_EVENT_COMBO_CHANGED), !c.refused && id == 3048 ? 1 : 0);
        }
    }
}

TEST_F(PgChoicePick, RepickingTheCurrentValueRunsTheAlertsOnlyInACombo) {
    // A stored job on custom paper alerts (OK, exclamation: refused).
    OptSetItemUiValueById(ctx_, ITEM_dmPaperSize, kPaperCustom);
    OptSetItemUiValueById(ctx_, ITEM_qdmPrnMethod, kJobStored);
    for (uint16_t id : {uint16_t{3048}, uint16_t{3042}}) {
        SCOPED_TRACE(id);
        PgClearItemChanges(ctx_);
        recorder_ = PgPageRecorder{};
        const DWORD boxes = Boxes0();
        const int answer = Pick(id, 4);
        const bool combo = id == 3048;
        EXPECT_EQ(answer, combo ? 1 : 0);
        EXPECT_EQ(Boxes0(), boxes + (combo ? 1u : 0u));
        EXPECT_EQ(Ui(ITEM_qdmPrnMethod), kJobStored);
        EXPECT_EQ(OptFindItem(ctx_, ITEM_qdmPrnMethod)->flags & ITEM_CHANGED_MASK, 0u);  // nothing written
        EXPECT_EQ(recorder_.Count(OPT_EVENT_COMBO_CHANGED), 0);
    }
}

TEST_F(PgChoicePick, ComboPickRefusedByAnAlertOrOffTheActiveDialogRaisesNoEvent) {
    OptSetItemUiValueById(ctx_, ITEM_dmPaperSize, kPaperCustom);
    const DWORD boxes = Boxes0();
    EXPECT_EQ(Pick(3048, 4), 1);  // a stored job on custom paper: the alert refuses
    EXPECT_EQ(Boxes0(), boxes + 1);
    EXPECT_EQ(Ui(ITEM_qdmPrnMethod), kJobNormal);
    EXPECT_EQ(recorder_.Count(OPT_EVENT_COMBO_CHANGED), 0);
    // Another dialog is active: the pick is not taken.
    ctx_->activeDialog = 1002;
    EXPECT_EQ(Pick(3048, 2), 0);
    EXPECT_EQ(Ui(ITEM_qdmPrnMethod), kJobNormal);
    // Not a selection change.
    ctx_->activeDialog = kDialogId;
    EXPECT_EQ(PgDispatchControlCommand(ctx_, &page_, Find(3048), MAKEWPARAM(3048, CBN_DROPDOWN), 0), 0);
}

// ---------------------------------------------------------------- the preset icon list

class PgChoicePresets : public PgChoice {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PgChoice::SetUp());
        OptSetItemUiValueById(ctx_, ITEM_dmDefaultSource, kTray2);
        MakePreset(0, u"C:\\_quma\\p0.rst", kPaperA4, 1, u"Standard", u"All defaults");
        MakePreset(1, u"C:\\_quma\\p1.rst", kPaperA3, 0, u"Big", u"");
        MakePreset(2, u"C:\\_quma\\p2.rst", kPaperA6, 0, u"Small", u"Refused from a tray");
        Put(u"Count", u"3");
        OptSetItemValue(ctx_, ITEM_dmPaperSize, kPaperA4);
        OptSetItemValue(ctx_, ITEM_qdmTonerSave, 0);
        OptSetItemUiValueById(ctx_, ITEM_qdmPresetNo, 119);
        StgPresetSnapshot(ctx_, nullptr, PRESET_SNAPSHOT_FREE);
        SetEntries(2001, {{u"PresetList0", 119}, {u"PresetList1", 120}, {u"PresetList2", 121}});
        SendMessageW(Find(2001)->window, LB_SETCURSEL, 0, 0);
        recorder_ = PgPageRecorder{};
    }
    void Put(const WCHAR* key, const WCHAR* value) const {
        ASSERT_TRUE(StgIniWriteString(u"P1", key, value, OptGetSettingsIniPath(ctx_)));
    }
    void MakePreset(int slot, const WCHAR* file, int64_t paper, int64_t tonerSave, const WCHAR* name,
                    const WCHAR* comment) const {
        OptSetItemValue(ctx_, ITEM_dmPaperSize, paper);
        OptSetItemValue(ctx_, ITEM_qdmTonerSave, tonerSave);
        const std::u16string key = u"PresetList" + std::u16string(1, static_cast<char16_t>(u'0' + slot));
        Put(key.c_str(), file);
        Put((key + u"Name").c_str(), name);
        Put((key + u"Comment").c_str(), comment);
        ASSERT_EQ(StgExportRestoreFile(printer_, file, RST_CLASS_PRESET, ctx_), 1);
    }
    // A level of the test's own under the call: popping it after the call
    // gives back copies = 5 only when the call closed every level it opened.
    void MarkUndoLevel() const {
        OptSetItemUiValueById(ctx_, ITEM_dmCopies, 5);
        ASSERT_TRUE(OptPushUndo(ctx_));
        OptSetItemUiValueById(ctx_, ITEM_dmCopies, 6);
    }
    int64_t PoppedCopies() const {
        OptPopUndo(ctx_, 1);
        return Ui(ITEM_dmCopies);
    }
};

TEST_F(PgChoicePresets, IconListHoldsNoMoreEntriesThanThePresetCount) {
    SetEntries(2001, {});
    PgInitControl(ctx_, &page_, Find(2001));
    EXPECT_EQ(Data(2001), (std::vector<LPARAM>{119, 120, 121}));  // sixteen slots, three presets
    EXPECT_EQ(UiControl(Find(2001)->window).CurSel(), 0);           // qdmPresetNo 119: slot 0
    Put(u"Count", u"0");
    PgInitControl(ctx_, &page_, Find(2001));
    EXPECT_TRUE(Data(2001).empty());
}

TEST_F(PgChoicePresets, PickedPresetIsKeptOrRefusedWithABeepAndTheFirstPresetInstead) {
    const struct {
        const char* name;
        int entry;
        int64_t paper;
        int64_t preset;
        int selected;
        DWORD beeps;
    } cases[] = {
        {"accepted", 1, kPaperA3, 120, 1, 0},
        {"A6 from a tray is refused", 2, kPaperA4, 119, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetEntries(2001, {{u"PresetList0", 119}, {u"PresetList1", 120}, {u"PresetList2", 121}});
        OptSetItemValue(ctx_, ITEM_dmPaperSize, kPaperA4);
        OptSetItemUiValueById(ctx_, ITEM_qdmPresetNo, 119);
        ASSERT_NO_FATAL_FAILURE(MarkUndoLevel());
        const DWORD beeps = PlatGetBeepCount();
        EXPECT_EQ(Pick(2001, c.entry), 1);
        EXPECT_EQ(OptGetItemValue(ctx_, ITEM_dmPaperSize, nullptr), c.paper);
        EXPECT_EQ(Ui(ITEM_qdmPresetNo), c.preset);
        EXPECT_EQ(UiControl(Find(2001)->window).CurSel(), c.selected);
        EXPECT_EQ(PlatGetBeepCount() - beeps, c.beeps);
        EXPECT_EQ(PoppedCopies(), 5);
    }
}

// Sub-dialogs that actions open.
int g_subDialogs = 0;
int count_sub_dialog(DriverContext*, uint32_t, uint16_t, HWND) {
    ++g_subDialogs;
    return IDCANCEL;
}

// The icon cells are drawn with each preset applied; afterwards every
// value and change mark is what it was, and a transaction that names a
// dialog opens none.
TEST_F(PgChoicePresets, DrawingACellLeavesTheOptionsAsTheyWereAndOpensNoDialog) {
    PgOverrideRunSubDialog(count_sub_dialog);
    g_subDialogs = 0;
    OptSetItemValue(ctx_, ITEM_dmPaperSize, kPaperA4);
    OptSetItemValue(ctx_, ITEM_qdmTonerSave, 0);
    OptSetItemUiValueById(ctx_, ITEM_dmCopies, 3);
    PgClearItemChanges(ctx_);
    OptSetItemUiValueById(ctx_, ITEM_dmCopies, 4);  // one change mark waiting for the refresh
    ASSERT_NO_FATAL_FAILURE(MarkUndoLevel());
    OptSetItemUiValueById(ctx_, ITEM_dmCopies, 4);
    std::vector<int64_t> before;
    for (uint16_t i = 0; i < ctx_->items->count; ++i) before.push_back(OptGetItemUiValue(ctx_, &ctx_->items->rows[i]));
    std::vector<uint64_t> marks;
    for (uint16_t i = 0; i < ctx_->items->count; ++i) marks.push_back(ctx_->items->rows[i].flags & ITEM_CHANGED_MASK);
    const uint32_t dirty = ctx_->work->dirty;
    const DWORD waits = PlatUserGetInputWaitCount();
    const DWORD boxes = Boxes0();
    ControlRecord* list = Find(2001);
    const struct {
        UINT id, action, state;
    } draws[] = {
        {0, ODA_DRAWENTIRE, 0},                    // the toner-save preset: its transaction names a dialog
        {1, ODA_DRAWENTIRE, ODS_SELECTED},         // selected
        {2, ODA_SELECT, ODS_SELECTED | ODS_FOCUS}, // the refused preset: drawing checks no alert
        {0, ODA_FOCUS, ODS_FOCUS},
    };
    for (const auto& d : draws) {
        SCOPED_TRACE(d.id);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_LISTBOX;
        item.CtlID = 2001;
        item.itemID = d.id;
        item.itemAction = d.action;
        item.itemState = d.state;
        item.hwndItem = list->window;
        item.rcItem = RECT{0, 0, 108, 107};
        item.itemData = static_cast<ULONG_PTR>(SendMessageW(list->window, LB_GETITEMDATA, d.id, 0));
        EXPECT_EQ(PgDispatchControlMessage(ctx_, &page_, list, WM_DRAWITEM, 2001, reinterpret_cast<LPARAM>(&item)), 1);
    }
    PgOverrideRunSubDialog(nullptr);
    EXPECT_EQ(g_subDialogs, 0);
    EXPECT_EQ(PlatUserGetInputWaitCount(), waits);
    EXPECT_EQ(Boxes0(), boxes);
    for (uint16_t i = 0; i < ctx_->items->count; ++i) {
        EXPECT_EQ(OptGetItemUiValue(ctx_, &ctx_->items->rows[i]), before[i]) << ctx_->items->rows[i].id;
        EXPECT_EQ(ctx_->items->rows[i].flags & ITEM_CHANGED_MASK, marks[i]) << ctx_->items->rows[i].id;
    }
    EXPECT_EQ(ctx_->work->dirty, dirty);
    EXPECT_EQ(PoppedCopies(), 5);
}

TEST_F(PgChoicePresets, PresetEntryTextsAreTheSlotKeysNameAndComment) {
    ControlRecord* list = Find(2001);
    SetEntries(2001, {{u"PresetList0", 119},
                      {u"PresetList1", 120},
                      {u"PresetList7", 126},
                      {u"PresetList0 and a text far longer than any key", 119},
                      {u"", 119}});
    const struct {
        int32_t index;
        int part;
        int result;
        const char16_t* text;
    } cases[] = {
        {0, FM_PRESET_PART_NAME, 1, u"Standard"},
        {0, FM_PRESET_PART_COMMENT, 1, u"All defaults"},
        {1, FM_PRESET_PART_COMMENT, 1, u""},  // an empty comment
        {2, FM_PRESET_PART_NAME, 1, u""},     // a key the INI lacks
        {0, 3, 0, u""},                        // no such part
        {3, FM_PRESET_PART_NAME, 0, u""},      // longer than a key: not read
        {4, FM_PRESET_PART_NAME, 0, u""},      // an empty key
        {5, FM_PRESET_PART_NAME, 0, u""},      // past the last entry
        {-1, FM_PRESET_PART_NAME, 0, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index * 10 + c.part);
        WCHAR out[CONTEXT_TEXT_BUFFER_CCH];
        out[0] = u'x';
        EXPECT_EQ(FmReadPresetEntryText(ctx_, list, c.index, c.part, out), c.result);
        EXPECT_EQ(std::u16string(out), c.text);
    }
    EXPECT_EQ(FmReadPresetEntryText(ctx_, list, 0, FM_PRESET_PART_NAME, nullptr), 0);
}

// ---------------------------------------------------------------- the check list

TEST_F(PgChoice, CheckListTogglesTheItemOfTheSelectedEntryOnClickOrSpace) {
    ControlRecord* list = Find(2817);
    std::vector<std::pair<std::u16string, LPARAM>> entries;
    for (int i = 0; i < 97; ++i) entries.push_back({u"", 100 + i});
    SetEntries(2817, entries);
    const struct {
        const char* name;
        int entry;
        UINT message;
        WPARAM key;
        uint16_t disabled;
        uint16_t item;   // the item the entry toggles, 0 none
        int64_t before, after;
    } cases[] = {
        {"click", 0, WM_LBUTTONUP, 0, 0, 349, 0, 1},
        {"space", 32, WM_CHAR, 32, 0, 447, 1, 0},
        {"any other value reads as set", 95, WM_LBUTTONUP, 0, 0, 646, 2, 0},
        {"another key", 33, WM_CHAR, 'a', 0, 448, 0, 0},
        {"disabled", 31, WM_LBUTTONUP, 0, 0x4, 380, 0, 0},
        {"past the last id", 96, WM_LBUTTONUP, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list->state = c.disabled;
        if (c.item != 0) OptSetItemUiValueById(ctx_, c.item, c.before);
        SendMessageW(list->window, LB_SETCURSEL, static_cast<WPARAM>(c.entry), 0);
        EXPECT_EQ(PgDispatchControlMessage(ctx_, &page_, list, c.message, c.key, 0), 0);  // the list goes on
        if (c.item != 0) {
            EXPECT_EQ(Ui(c.item), c.after);
        }
    }
    size_t count = 0;
    EXPECT_NE(PgFindCheckListItems(2817, &count), nullptr);
    EXPECT_EQ(count, 96u);
    EXPECT_EQ(PgFindCheckListItems(3049, &count), nullptr);
    EXPECT_EQ(count, 0u);
}

}  // namespace
