// The preset pages on the sample printer: the maintenance dialog 1007
// (moves, delete, import, refresh, name edits and its buttons' states),
// the save-preset dialog 1032, the preset page 1001 (change button, menu,
// double click) and the preset drop lists, each checked against the keys of
// the settings INI's printer section after the step.

#include <string>
#include <vector>

#include "dialog_steps.h"
#include "dlgs.h"
#include "engine_dialogs.h"
#include "fm.h"
#include "gdi_fixture.h"
#include "pg_controls.h"
#include "pg_draw.h"
#include "pg_file_dialog.h"
#include "plat_test.h"
#include "plat_user_test.h"
#include "prn_install_restore.h"
#include "prsht.h"
#include "settings/stg_restore.h"
#include "settings/stg_ui_strings.h"
#include "settings/stg_user_lists.h"
#include "ui_fixture.h"

namespace {

using Names = std::vector<std::u16string>;

std::u16string Number(int n) {
    std::u16string s;
    do {
        s.insert(s.begin(), static_cast<char16_t>(u'0' + n % 10));
        n /= 10;
    } while (n > 0);
    return s;
}

// "PresetList<slot>" with what appended.
std::u16string Slot(const char16_t* what, int slot) { return u"PresetList" + Number(slot) + what; }

// The sub-dialogs the page opened instead of running them (mode, dialog,
// the pending word at that moment); what the fake does to the settings.
struct SubDialogRun {
    uint32_t mode;
    uint16_t dialog;
    uint32_t pending;
};
std::vector<SubDialogRun> g_runs;
int g_acceptRuns = 0;      // the accept flag the fake leaves
bool g_appendPreset = false;  // the fake saves a new preset, as the editing sheet's save-as does

int fake_sub_dialog(DriverContext* ctx, uint32_t mode, uint16_t dialog, HWND) {
    g_runs.push_back({mode, dialog, OptGetPendingUpdates(ctx)});
    if (g_appendPreset) OptAddPresetListEntry(ctx, u"C:\\_quma\\new.rst", u"New", u"");
    ctx->work->acceptFlag = g_acceptRuns;
    return g_acceptRuns != 0 ? IDOK : IDCANCEL;
}

class FmPresets : public UiPrinterTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(UiPrinterTest::SetUp());
        ctx_ = Context(0);
        ASSERT_NE(ctx_, nullptr);
        g_runs.clear();
        g_acceptRuns = 0;
        g_appendPreset = false;
    }
    void TearDown() override {
        for (HWND w : windows_)
            if (IsWindow(w)) DestroyWindow(w);
        PgOverrideRunSubDialog(nullptr);
        UiPrinterTest::TearDown();
    }

    // The preset list: slot k named names[k], commented "note k", with a
    // preset file of its own (the current settings).
    void WritePresets(const Names& names) {
        for (size_t k = 0; k < names.size(); ++k) {
            const int slot = static_cast<int>(k);
            const std::u16string file = File(slot);
            ASSERT_TRUE(StgExportRestoreFile(printer_, file.c_str(), RST_CLASS_PRESET, ctx_));
            SetIni(Slot(u"", slot), file);
            SetIni(Slot(u"Name", slot), names[k]);
            SetIni(Slot(u"Comment", slot), u"note " + std::u16string(1, static_cast<char16_t>(u'a' + slot)));
        }
        SetIni(u"Count", Number(static_cast<int>(names.size())));
    }
    static std::u16string File(int slot) { return u"C:\\_quma\\p" + Number(slot) + u".rst"; }
    void SetIni(const std::u16string& key, const std::u16string& value) const {
        ASSERT_TRUE(WritePrivateProfileStringW(u"P1", key.c_str(), value.c_str(), iniFile_));
    }
    // Name, file and comment of every slot below count, as one text per slot.
    Names Listed(int count) const {
        Names out;
        for (int k = 0; k < count; ++k)
            out.push_back(Ini(u"P1", Slot(u"Name", k).c_str()) + u"|" + Ini(u"P1", Slot(u"", k).c_str()) + u"|" +
                          Ini(u"P1", Slot(u"Comment", k).c_str()));
        return out;
    }
    std::string IniText() const { return ReadHostFile("C/_quma/QM52T417.ini"); }

    // A dialog of the model through the engine's page procedure.
    HWND Show(uint16_t id, HWND parent = nullptr) { return OpenEngineDialog(ctx_, id, parent, &windows_); }
    DialogRecord* Dialog(uint16_t id) const { return OptFindDialog(ctx_, id); }
    ControlRecord* Control(uint16_t dialog, uint16_t id) const { return OptFindControl(ctx_, Dialog(dialog), id); }

    // The user picks entry index of the maintenance list.
    void Pick(HWND dlg, int index) {
        SendDlgItemMessageW(dlg, FM_PRESET_LIST, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        Command(dlg, FM_PRESET_LIST, LBN_SELCHANGE);
    }
    static LRESULT Selected(HWND dlg) { return SendDlgItemMessageW(dlg, FM_PRESET_LIST, LB_GETCURSEL, 0, 0); }
    int64_t ListValue() const { return OptGetItemUiValue(ctx_, Control(1007, FM_PRESET_LIST)->item); }

    std::u16string Str(uint16_t id) const {
        WCHAR text[1025] = {};
        StgLoadUiString(ctx_, id, text, 1025, TRUE);
        return text;
    }
    // The texts of the boxes shown since index from.
    static Names BoxesSince(DWORD from) {
        Names out;
        PLAT_MESSAGE_BOX box{};
        for (DWORD i = from; PlatGetMessageBox(i, &box); ++i) out.push_back(box.text);
        return out;
    }
    void SetName(const char16_t* name) const {
        ItemRecord* item = OptFindItem(ctx_, ITEM_wdmPresetName);
        ASSERT_NE(item, nullptr);
        OptSetItemText(ctx_, item, name);
    }
    std::u16string Name() const {
        WCHAR text[1025] = {};
        OptGetItemText(ctx_, OptFindItem(ctx_, ITEM_wdmPresetName), text);
        return text;
    }
    int64_t Preset() const { return OptGetItemUiValueById(ctx_, ITEM_qdmPresetNo, nullptr); }

    DriverContext* ctx_ = nullptr;
    std::vector<HWND> windows_;
};

// ---------------------------------------------------------------- lookups

TEST_F(FmPresets, DuplicateNamesAnswerTheLaterOfTheFirstPairAndPostIt) {
    const struct {
        Names names;
        int32_t slot;
    } cases[] = {
        {{u"S", u"A", u"B", u"A"}, 3},
        {{u"S", u"A", u"A", u"A"}, 2},
        {{u"X", u"A", u"X", u"A"}, 2},  // slot 0's pair comes first
        {{u"S", u"A", u"B"}, -1},
        {{u"S", u"", u""}, -1},          // empty names are no names
        {{u"S", u"a", u"A"}, -1},        // compared exactly
    };
    HWND window = Show(1007);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        ASSERT_NO_FATAL_FAILURE(WritePresets(c.names));
        MSG drained{};
        while (PeekMessageW(&drained, window, PG_WM_PRESET_DUPLICATE, PG_WM_PRESET_DUPLICATE, PM_REMOVE)) {
        }
        EXPECT_EQ(FmFindDuplicatePresetName(ctx_, nullptr, -1), c.slot);
        EXPECT_EQ(FmSelectPresetSlotByName(ctx_, window, -1), c.slot);
        MSG posted{};
        const BOOL any = PeekMessageW(&posted, window, PG_WM_PRESET_DUPLICATE, PG_WM_PRESET_DUPLICATE, PM_REMOVE);
        EXPECT_EQ(any != FALSE, c.slot >= 0);
        if (any) {
            EXPECT_EQ(posted.wParam, static_cast<WPARAM>(c.slot));
        }
    }
}

// ---------------------------------------------------------------- the maintenance dialog

TEST_F(FmPresets, MovesSwapTheSlotsKeysAndNeverTouchSlotZero) {
    const struct {
        int from;
        uint16_t button;
        Names order;  // slots by their first name letter afterwards
        int selected;
    } cases[] = {
        {2, FM_PRESET_MOVE_BACK, {u"S", u"B", u"A", u"C"}, 1},
        {1, FM_PRESET_MOVE_NEXT, {u"S", u"B", u"A", u"C"}, 2},
        {1, FM_PRESET_MOVE_BACK, {u"S", u"A", u"B", u"C"}, 1},  // slot 1 never goes before slot 0
        {0, FM_PRESET_MOVE_NEXT, {u"S", u"A", u"B", u"C"}, 0},  // slot 0 never moves
        {3, FM_PRESET_MOVE_NEXT, {u"S", u"A", u"B", u"C"}, 3},  // the last stays last
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.button));
        ASSERT_NO_FATAL_FAILURE(WritePresets({u"S", u"A", u"B", u"C"}));
        const Names before = Listed(4);
        HWND dlg = Show(1007);
        Pick(dlg, c.from);
        Command(dlg, c.button);
        Names expected;
        for (const std::u16string& n : c.order) {
            const int was = n == u"S" ? 0 : n[0] - u'A' + 1;
            expected.push_back(before[static_cast<size_t>(was)]);
        }
        EXPECT_EQ(Listed(4), expected);
        EXPECT_EQ(Ini(u"P1", u"Count"), u"4");
        EXPECT_EQ(Selected(dlg), c.selected);
        EXPECT_EQ(ListValue(), FM_PRESET_VALUE_FIRST + c.selected);
        DestroyWindow(dlg);
    }
}

TEST_F(FmPresets, DeleteAsksThenBubblesTheSlotToTheEndAndKeepsItsFile) {
    const struct {
        int selected;
        int answer;
        Names left;  // the slots' names afterwards
        int asked;
        int selectedAfter;
    } cases[] = {
        {1, IDOK, {u"S", u"B", u"C"}, 1, 1},
        {3, IDOK, {u"S", u"A", u"B"}, 1, 2},  // the last one: the one before it is selected
        {2, IDCANCEL, {u"S", u"A", u"B", u"C"}, 1, 2},
        {0, IDOK, {u"S", u"A", u"B", u"C"}, 0, 0},  // slot 0 is never deleted (its button is disabled)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        ASSERT_NO_FATAL_FAILURE(WritePresets({u"S", u"A", u"B", u"C"}));
        HWND dlg = Show(1007);
        Pick(dlg, c.selected);
        const DWORD boxes = PlatGetMessageBoxCount();
        if (c.asked != 0) PlatQueueMessageBoxAnswer(c.answer);
        Command(dlg, FM_PRESET_DELETE);
        if (c.asked != 0) {
            EXPECT_EQ(BoxesSince(boxes), Names{Str(10055)});
        }
        Names names;
        const int count = std::stoi(Narrow(Ini(u"P1", u"Count")));
        for (int k = 0; k < count; ++k) names.push_back(Ini(u"P1", Slot(u"Name", k).c_str()));
        EXPECT_EQ(names, c.left);
        if (c.left.size() == 3) {
            // The freed slot's keys are emptied; the deleted preset's file stays.
            EXPECT_EQ(Ini(u"P1", Slot(u"", 3).c_str()), u"");
            EXPECT_EQ(Ini(u"P1", Slot(u"Name", 3).c_str()), u"");
            EXPECT_EQ(Ini(u"P1", Slot(u"Comment", 3).c_str()), u"");
            EXPECT_NE(GetFileAttributesW(File(c.selected).c_str()), INVALID_FILE_ATTRIBUTES);
        }
        EXPECT_EQ(Selected(dlg), c.selectedAfter);
        DestroyWindow(dlg);
    }
}

BOOL type_two_names(HWND dialog, UINT step, void*) {
    if (step != 0) return FALSE;
    SetDlgItemTextW(dialog, edt1, u"b a");
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    return TRUE;
}

TEST_F(FmPresets, ImportTakesSeveralFilesInSelectionOrderNamedByTheirFiles) {
    ASSERT_NO_FATAL_FAILURE(WritePresets({u"S", u"A"}));
    WriteHostFile("C/Data/keep.txt", "");
    for (const char16_t* f : {u"C:\\Data\\a.rst", u"C:\\Data\\b.rst"})
        ASSERT_TRUE(StgExportRestoreFile(printer_, f, RST_CLASS_PRESET, ctx_));
    ASSERT_TRUE(StgIniWriteString(u"P1", u"wdmPresetName", u"Stored name", u"C:\\Data\\a.rst"));
    ASSERT_TRUE(StgIniWriteString(u"P1", u"wdmPresetComment", u"Stored comment", u"C:\\Data\\a.rst"));
    SetIni(u"OpenFilePath", u"C:\\Data");
    HWND dlg = Show(1007);
    const DWORD boxes = PlatGetMessageBoxCount();
    PlatUserOnDialogShown(4001, type_two_names, nullptr);
    Command(dlg, FM_PRESET_IMPORT);
    PlatUserOnDialogShown(4001, nullptr, nullptr);
    EXPECT_EQ(Ini(u"P1", u"Count"), u"4");
    // No stored name: the file name less its extension. The files from
    // outside the settings folders are listed as copies there.
    EXPECT_EQ(Ini(u"P1", u"PresetList2Name"), u"b");
    EXPECT_EQ(Ini(u"P1", u"PresetList2Comment"), u"");
    EXPECT_EQ(Ini(u"P1", u"PresetList3Name"), u"Stored name");
    EXPECT_EQ(Ini(u"P1", u"PresetList3Comment"), u"Stored comment");
    for (int slot : {2, 3}) {
        const std::u16string file = Ini(u"P1", Slot(u"", slot).c_str());
        EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES) << Narrow(file);
        EXPECT_EQ(file.find(u"C:\\Data"), std::u16string::npos) << Narrow(file);
    }
    EXPECT_EQ(Ini(u"P1", u"wdmPresetName", Ini(u"P1", u"PresetList3").c_str()), u"Stored name");
    EXPECT_EQ(BoxesSince(boxes), Names{});
    EXPECT_EQ(SendDlgItemMessageW(dlg, FM_PRESET_LIST, LB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(ListValue(), FM_PRESET_VALUE_FIRST + 3);
}

// A picked file that cannot be imported does not stop the others; one box
// names each file that failed.
TEST_F(FmPresets, ImportGoesOnPastFilesThatFailAndNamesThem) {
    ASSERT_NO_FATAL_FAILURE(WritePresets({u"S", u"A"}));
    WriteHostFile("C/Data/keep.txt", "");
    for (const char16_t* f : {u"C:\\Data\\b.rst", u"C:\\Data\\d.rst"})
        ASSERT_TRUE(StgExportRestoreFile(printer_, f, RST_CLASS_PRESET, ctx_));
    ASSERT_NE(Show(1007), nullptr);
    const DWORD boxes = PlatGetMessageBoxCount();
    // "C:\Data" then the names: the first, the third and the last are missing.
    const std::u16string picked = u"C:\\Data gone.rst b.rst lost.rst d.rst away.rst";
    EXPECT_EQ(FmImportPresetFiles(ctx_, Dialog(1007), Control(1007, FM_PRESET_IMPORT), Control(1007, FM_PRESET_LIST),
                                  picked.c_str(), 8),
              2);
    EXPECT_EQ(Ini(u"P1", u"Count"), u"4");
    EXPECT_EQ(Ini(u"P1", u"PresetList2Name"), u"b");
    EXPECT_EQ(Ini(u"P1", u"PresetList3Name"), u"d");
    const Names shown = BoxesSince(boxes);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(u"gone.rst, lost.rst, away.rst"), std::u16string::npos) << Narrow(shown[0]);
}

// Event 3 decides 1007's buttons from the list's slot and the preset
// count; with 16 presets nothing can be imported.
TEST_F(FmPresets, ButtonStatesFollowTheSelectedSlotAndTheCount) {
    const struct {
        int count;
        int64_t value;   // the list's item
        uint16_t control;
        bool disabled;
    } cases[] = {
        {4, 121, FM_PRESET_MOVE_BACK, false}, {4, 120, FM_PRESET_MOVE_BACK, true},
        {4, 121, FM_PRESET_MOVE_NEXT, false}, {4, 122, FM_PRESET_MOVE_NEXT, true},
        {4, 119, FM_PRESET_MOVE_NEXT, true},  {4, 122, FM_PRESET_DELETE, false},
        {4, 119, FM_PRESET_DELETE, true},     {4, 118, FM_PRESET_SAVE, true},
        {4, 119, FM_PRESET_SAVE, false},      {15, 119, FM_PRESET_IMPORT, false},
        {16, 119, FM_PRESET_IMPORT, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " " + std::to_string(c.value) + " " + std::to_string(c.control));
        Names names{u"S"};
        for (int k = 1; k < c.count; ++k) names.push_back(u"P" + Number(k));
        ASSERT_NO_FATAL_FAILURE(WritePresets(names));
        HWND dlg = Show(1007);
        ControlRecord* list = Control(1007, FM_PRESET_LIST);
        ASSERT_NE(list, nullptr);
        ASSERT_NE(list->item, nullptr);
        OptSetItemUiValue(ctx_, list->item, c.value);
        ControlRecord* control = Control(1007, c.control);
        ASSERT_NE(control, nullptr);
        control->state = 0x8;
        ModuleEventControlState arg{control, Dialog(1007), 0};
        EXPECT_EQ(FmPresetNotify(ctx_, OPT_EVENT_CONTROL_STATE, &arg, nullptr), 1);
        EXPECT_EQ(arg.changed, 1u);
        EXPECT_EQ(control->state & 0xC, c.disabled ? 0x4 : 0);
        DestroyWindow(dlg);
    }
    // Other controls and events are not the module's.
    ModuleEventControlState other{Control(1007, FM_PRESET_REFRESH), Dialog(1007), 0};
    EXPECT_EQ(FmPresetNotify(ctx_, OPT_EVENT_CONTROL_STATE, &other, nullptr), 0);
    EXPECT_EQ(FmPresetNotify(ctx_, OPT_EVENT_COMBO_CHANGED, &other, nullptr), 0);
}

TEST_F(FmPresets, WithSixteenPresetsImportOpensNoFileDialog) {
    Names names{u"S"};
    for (int k = 1; k < 16; ++k) names.push_back(u"P" + Number(k));
    ASSERT_NO_FATAL_FAILURE(WritePresets(names));
    PgOverrideRunSubDialog(fake_sub_dialog);
    HWND dlg = Show(1007);
    const std::string before = IniText();
    EXPECT_EQ(FmPresetMaintenanceMessage(ctx_, Dialog(1007), Control(1007, FM_PRESET_IMPORT), WM_COMMAND,
                                         FM_PRESET_IMPORT, 0),
              1);
    EXPECT_TRUE(g_runs.empty());
    EXPECT_EQ(IniText(), before);
    (void)dlg;
}

TEST_F(FmPresets, RefreshWithTwoEqualNamesSelectsTheLaterAndWarns) {
    ASSERT_NO_FATAL_FAILURE(WritePresets({u"S", u"A", u"B", u"A"}));
    HWND dlg = Show(1007);
    const DWORD boxes = PlatGetMessageBoxCount();
    Command(dlg, FM_PRESET_REFRESH);
    const Names shown = BoxesSince(boxes);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), Str(FM_MSG_PRESET_NAME_USED));
    EXPECT_EQ(Selected(dlg), 3);
    EXPECT_EQ(ListValue(), FM_PRESET_VALUE_FIRST + 3);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, FM_PRESET_NAME_EDIT));
}

// The refresh asks the printer; its answer (the device values) outlives the
// maintenance dialog, whichever way it closes: its Close button keeps the
// option values, Cancel (Esc, the title bar's close box) puts back those it
// opened with, and the button that opened it writes the answer back.
TEST_F(FmPresets, RefreshKeepsThePrintersAnswerHoweverTheDialogCloses) {
    ASSERT_NO_FATAL_FAILURE(WritePresets({u"S", u"A"}));
    ASSERT_NO_FATAL_FAILURE(InstallBidiDouble("[ModelName]\r\nName=QM Sample\r\n[Prop11]\r\nValues=268435456\r\n"));
    ctx_ = Context(0);  // a context of the bidirectional printer
    ASSERT_NE(ctx_, nullptr);
    const int64_t before = Value(ctx_, ITEM_qdmPrinterMemory);
    ASSERT_NE(before, 262144);
    HWND page = Show(1001);
    for (WORD close : {WORD{IDCLOSE}, WORD{IDCANCEL}}) {
        SCOPED_TRACE(close);
        OptSetItemValue(ctx_, ITEM_qdmPrinterMemory, before);
        WriteHostFile("C/Windows/Temp/bidi.log", "");
        DialogSteps steps{{[](HWND dlg) { Command(dlg, FM_PRESET_REFRESH); },
                           [close](HWND dlg) { Command(dlg, close); }}};
        PlatUserOnDialogShown(FM_PRESET_MAINTENANCE_DIALOG, DialogSteps::run, &steps);
        Command(page, 2002);
        PlatUserOnDialogShown(FM_PRESET_MAINTENANCE_DIALOG, nullptr, nullptr);
        EXPECT_NE(ReadHostFile("C/Windows/Temp/bidi.log").find("open P1"), std::string::npos);
        EXPECT_EQ(Value(ctx_, ITEM_qdmPrinterMemory), 262144);  // 256 MB, in KB
        EXPECT_EQ(PgGetUiWorkArea(ctx_)->savedDeviceValues, nullptr);
        EXPECT_EQ(Preset(), FM_PRESET_VALUE_FIRST);
    }
}

// What the refresh keeps is the model's whole device range: the logging
// policy and the lock items set while the dialog was open outlive a Cancel
// as the other device items do.
TEST_F(FmPresets, RefreshKeepsTheLoggingPolicyAndTheLockItems) {
    ASSERT_NO_FATAL_FAILURE(WritePresets({u"S", u"A"}));
    const struct {
        uint16_t item;
        int64_t value;
    } kept[] = {{ITEM_qdmLogging, 3}, {ITEM_qdmLockInfo14, 1}, {ITEM_qdmLockDstResolutionBoth, 1200}};
    for (const auto& k : kept) ASSERT_NE(Value(ctx_, k.item), k.value) << k.item;
    HWND page = Show(1001);
    DialogSteps steps{{[this, &kept](HWND dlg) {
                           for (const auto& k : kept) OptSetItemValue(ctx_, k.item, k.value);
                           Command(dlg, FM_PRESET_REFRESH);
                       },
                       [](HWND dlg) { Command(dlg, IDCANCEL); }}};
    PlatUserOnDialogShown(FM_PRESET_MAINTENANCE_DIALOG, DialogSteps::run, &steps);
    Command(page, 2002);
    PlatUserOnDialogShown(FM_PRESET_MAINTENANCE_DIALOG, nullptr, nullptr);
    for (const auto& k : kept) EXPECT_EQ(Value(ctx_, k.item), k.value) << k.item;
}

// Leaving the name edit saves the slot's name, unless it is empty: then
// 10031 and the stored name stays.
TEST_F(FmPresets, LeavingTheNameEditSavesTheNameUnlessItIsEmpty) {
    const struct {
        const char16_t* typed;
        const char16_t* stored;
        bool warned;
    } cases[] = {{u"Renamed", u"Renamed", false}, {u"", u"A", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.typed));
        ASSERT_NO_FATAL_FAILURE(WritePresets({u"S", u"A", u"B"}));
        HWND dlg = Show(1007);
        Pick(dlg, 1);
        HWND edit = GetDlgItem(dlg, FM_PRESET_NAME_EDIT);
        SetWindowTextW(edit, c.typed);
        const DWORD boxes = PlatGetMessageBoxCount();
        Command(dlg, FM_PRESET_NAME_EDIT, EN_KILLFOCUS);
        EXPECT_EQ(Ini(u"P1", u"PresetList1Name"), c.stored);
        EXPECT_EQ(Ini(u"P1", u"PresetList2Name"), u"B");
        EXPECT_EQ(BoxesSince(boxes), c.warned ? Names{Str(FM_MSG_PRESET_NAME_EMPTY)} : Names{});
        if (c.warned) {
            EXPECT_EQ(GetFocus(), edit);
        }
        DestroyWindow(dlg);
    }
}

// ---------------------------------------------------------------- the save-preset dialog

// OK of 1032: refusals keep the dialog open and the settings INI as it
// was; an accepted save names the slot to write in qdmPresetNo.
TEST_F(FmPresets, SaveDialogRefusesTakenFullAndReadOnlyNames) {
    const struct {
        int count;        // presets: S, A, B (read-only), then fillers
        int64_t preset;   // qdmPresetNo when OK is pressed
        const char16_t* name;
        int answer;       // to a question, if one comes
        uint16_t box;     // 0: none
        bool open;
        int64_t presetAfter;
    } cases[] = {
        {4, 120, u"B", 0, FM_MSG_PRESET_NAME_USED, true, 120},   // another slot's name
        {16, 118, u"New", 0, FM_MSG_PRESET_LIST_FULL, true, 118},
        {4, 118, u"B", 0, FM_MSG_PRESET_READ_ONLY, true, 118},
        {4, 121, u"Other", 0, FM_MSG_PRESET_READ_ONLY, true, 121},  // renaming a read-only slot
        {4, 118, u"A", IDNO, FM_MSG_PRESET_OVERWRITE, true, 118},
        {4, 118, u"A", IDYES, FM_MSG_PRESET_OVERWRITE, false, 120},
        {4, 120, u"Renamed", 0, 0, false, 120},                  // the selected slot is overwritten
        {4, 118, u"New", 0, 0, false, 118},                      // a new entry
        {16, 120, u"A", 0, 0, false, 120},                       // overwriting works with a full list
        {4, 118, u"", 0, FM_MSG_PRESET_NAME_EMPTY, true, 118},   // no name
        {4, 120, u"", 0, FM_MSG_PRESET_NAME_EMPTY, true, 120},
        {4, 118, u"S", 0, FM_MSG_PRESET_READ_ONLY, true, 118},   // the standard slot 0, its file writable
        {4, 119, u"S", 0, FM_MSG_PRESET_READ_ONLY, true, 119},
        {4, 119, u"Other", 0, FM_MSG_PRESET_READ_ONLY, true, 119},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.name) + " " + std::to_string(c.preset));
        Names names{u"S", u"A", u"B"};
        for (int k = 3; k < c.count; ++k) names.push_back(u"P" + Number(k));
        ASSERT_NO_FATAL_FAILURE(WritePresets(names));
        ASSERT_TRUE(StgIniWriteString(u"P1", u"Readonly", u"1", File(2).c_str()));
        HWND dlg = Show(1032);
        OptSetItemUiValueById(ctx_, ITEM_qdmPresetNo, c.preset);
        SetName(c.name);
        const std::string before = IniText();
        const DWORD boxes = PlatGetMessageBoxCount();
        if (c.answer != 0) PlatQueueMessageBoxAnswer(c.answer);
        EXPECT_EQ(FmPresetUiHandler(ctx_, Dialog(1032), nullptr, WM_COMMAND, IDOK, 0, nullptr), c.open ? 1 : 0);
        EXPECT_EQ(BoxesSince(boxes), c.box != 0 ? Names{Str(c.box)} : Names{});
        EXPECT_EQ(Preset(), c.presetAfter);
        EXPECT_EQ(IniText(), before);
        if (c.open) {
            EXPECT_EQ(GetFocus(), GetDlgItem(dlg, FM_PRESET_SAVE_NAME_EDIT));
        }
        DestroyWindow(dlg);
    }
}

TEST_F(FmPresets, SaveDialogProposesAFreeNameAndStartsAsNewWhenAskedTo) {
    ASSERT_NO_FATAL_FAILURE(WritePresets({u"S", u"A"}));
    OptSetItemUiValueById(ctx_, ITEM_qdmPresetNo, 120);
    const struct {
        const char16_t* name;
        std::u16string proposed;
    } cases[] = {{u"A", Str(FM_STR_PRESET_NAME_PREFIX) + u"A"}, {u"Fresh", u"Fresh"}, {u"", u""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        SetName(c.name);
        FmProposePresetName(ctx_);
        EXPECT_EQ(Name(), c.proposed);
    }
    // The dialog shows the proposal for the current preset's name.
    HWND dlg = Show(1032);
    WCHAR shown[64] = {};
    GetDlgItemTextW(dlg, FM_PRESET_SAVE_NAME_EDIT, shown, 64);
    EXPECT_EQ(std::u16string(shown), Str(FM_STR_PRESET_NAME_PREFIX) + u"A");
    // Saving as new: the dialog's next message starts from no preset.
    OptAddPendingUpdates(ctx_, 0x10000000);
    EXPECT_EQ(FmPresetUiHandler(ctx_, Dialog(1032), nullptr, WM_PAINT, 0, 0, nullptr), 0);
    EXPECT_EQ(Preset(), FM_PRESET_VALUE_NONE);
    EXPECT_EQ(OptGetPendingUpdates(ctx_) & 0x10000000, 0u);
}

// ---------------------------------------------------------------- the preset page

TEST_F(FmPresets, ChangeButtonAsksForTheClosingButtonsTheSlotAllows) {
    const struct {
        int count;
        int64_t preset;
        bool readOnly;
        uint32_t pending;
    } cases[] = {
        {4, 120, false, 0xC0000000},
        {16, 120, false, 0x40000000},
        {4, 120, true, 0x80000000},
        {4, 118, false, 0x80000000},  // no preset selected: save as new only
    };
    PgOverrideRunSubDialog(fake_sub_dialog);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " " + std::to_string(c.preset));
        Names names{u"S"};
        for (int k = 1; k < c.count; ++k) names.push_back(u"P" + Number(k));
        ASSERT_NO_FATAL_FAILURE(WritePresets(names));
        if (c.readOnly) {
            ASSERT_TRUE(StgIniWriteString(u"P1", u"Readonly", u"1", File(1).c_str()));
        }
        OptAddPendingUpdates(ctx_, 0);
        HWND page = Show(1001);
        OptSetItemUiValueById(ctx_, ITEM_qdmPresetNo, c.preset);
        g_runs.clear();
        Command(page, 2003);
        ASSERT_EQ(g_runs.size(), 1u);
        EXPECT_EQ(g_runs[0].mode, 16u);
        EXPECT_EQ(g_runs[0].dialog, 1003);
        EXPECT_EQ(g_runs[0].pending & 0xC0000000, c.pending);
        DestroyWindow(page);
    }
}

// After the editing sheet: a preset it saved as new becomes the current
// one; a cancelled sheet leaves no stamp selected that is not there.
TEST_F(FmPresets, AfterTheEditingSheetANewPresetIsSelectedAndAMissingStampSwitchedOff) {
    ASSERT_NO_FATAL_FAILURE(WritePresets({u"S", u"A"}));
    PgOverrideRunSubDialog(fake_sub_dialog);
    HWND page = Show(1001);
    OptSetItemUiValueById(ctx_, ITEM_qdmPresetNo, 120);

    g_appendPreset = true;
    g_acceptRuns = 1;
    Command(page, 2003);
    EXPECT_EQ(Ini(u"P1", u"Count"), u"3");
    EXPECT_EQ(Preset(), 121);

    g_appendPreset = false;
    g_acceptRuns = 0;
    OptSetItemValue(ctx_, ITEM_qdmFuncSelectWaterMark, 1);
    OptSetItemValue(ctx_, ITEM_qdmWmID, StgGetStampCount(ctx_) + 3);
    Command(page, 2003);
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmFuncSelectWaterMark, nullptr), 0);
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmWmID, nullptr), 0);
    EXPECT_EQ(Preset(), 121);
}

// A module that greys the buttons of g_greyed, as the rules would.
std::vector<uint16_t> g_greyed;
int grey_buttons(DriverContext*, uint32_t event, void* argument, void*) {
    if (event != OPT_EVENT_CONTROL_STATE || argument == nullptr) return 0;
    auto* arg = static_cast<ModuleEventControlState*>(argument);
    for (uint16_t id : g_greyed)
        if (arg->control != nullptr && arg->control->controlId == id) {
            arg->control->state = static_cast<uint16_t>((arg->control->state & ~0xCu) | 0x4);
            arg->changed = 1;
            return 1;
        }
    return 0;
}

// The list's context menu: the right click selects the entry under the
// pointer, the menu's entries of disabled buttons are greyed, and its
// change command, like a double click, presses the change button.
TEST_F(FmPresets, ContextMenuAndDoubleClickReachTheChangeButton) {
    ASSERT_NO_FATAL_FAILURE(WritePresets({u"S", u"A", u"B"}));
    PgOverrideRunSubDialog(fake_sub_dialog);
    int32_t count = 0;
    const ExtensionModule* table = OptGetExtensionModuleTable(&count);
    std::vector<ExtensionModule> rows(table, table + count);
    rows[1].pfnOnEvent = grey_buttons;
    ASSERT_TRUE(OptLoadExtensionModules(ctx_, rows.data(), count));
    g_greyed = {2002};  // maintenance disabled
    HWND page = Show(1001);
    HWND list = GetDlgItem(page, FM_PRESET_ICON_LIST);
    ASSERT_NE(list, nullptr);
    const DWORD tracks = PlatGetMenuTrackCount();
    PlatUserQueueMenuCommand(20002);
    RECT item{};
    SendMessageW(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
    SendMessageW(list, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(item.left + 2, item.top + 2));
    PlatUserRunUntilIdle();
    ASSERT_EQ(PlatGetMenuTrackCount(), tracks + 1);
    PLAT_MENU_TRACK track{};
    ASSERT_TRUE(PlatGetMenuTrack(tracks, &track));
    EXPECT_EQ(track.command, 20002u);
    EXPECT_EQ(track.owner, page);
    ASSERT_EQ(track.greyedCount, 1u);
    EXPECT_EQ(track.greyed[0], 20003u);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
    ASSERT_EQ(g_runs.size(), 1u);
    EXPECT_EQ(g_runs[0].dialog, 1003);

    SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(item.left + 2, item.top + 2));
    PlatUserRunUntilIdle();
    EXPECT_EQ(g_runs.size(), 2u);
    g_greyed = {2003};
    PgRefreshPage(ctx_, Dialog(1001), 1);
    SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(item.left + 2, item.top + 2));
    PlatUserRunUntilIdle();
    EXPECT_EQ(g_runs.size(), 2u);  // a disabled change button is not pressed

    // Nothing greyed, the menu dismissed: no command.
    g_greyed.clear();
    Control(1001, 2002)->state = 0;
    Control(1001, 2003)->state = 0;
    SendMessageW(list, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(item.left + 2, item.top + 2));
    PlatUserRunUntilIdle();
    ASSERT_TRUE(PlatGetMenuTrack(PlatGetMenuTrackCount() - 1, &track));
    EXPECT_EQ(track.greyedCount, 0u);
    EXPECT_EQ(track.command, 0u);
    EXPECT_EQ(g_runs.size(), 2u);
}

// The sheet frame of a page: counts PSM_CHANGED.
int g_changed = 0;
LRESULT CALLBACK frame_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == PSM_CHANGED) ++g_changed;
    return DefWindowProcW(window, message, wParam, lParam);
}

// 2034 takes the standard preset (slot 0) with its settings; 3010 asks the
// print-notification component for its capabilities only: without the
// component both support bits are cleared and the chosen values stay.
TEST_F(FmPresets, DefaultButtonTakesSlotZeroAndUtilityButtonAsksTheCapabilityOnly) {
    OptSetItemValue(ctx_, ITEM_dmCopies, 1);
    ASSERT_NO_FATAL_FAILURE(WritePresets({u"S", u"A", u"B"}));
    OptSetItemValue(ctx_, ITEM_dmCopies, 5);
    OptSetItemUiValueById(ctx_, ITEM_qdmPresetNo, FM_PRESET_VALUE_FIRST + 2);
    HWND page = Show(1001);
    Command(page, 2034);
    EXPECT_EQ(Preset(), FM_PRESET_VALUE_FIRST);
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_dmCopies, nullptr), 1);
    EXPECT_EQ(OptGetItemUiValue(ctx_, Control(1001, FM_PRESET_ICON_LIST)->item), FM_PRESET_VALUE_FIRST);

    for (uint16_t id : {ITEM_qdmSupportFunc2SelectJobComplete, ITEM_qdmSupportFunc2SelectJobErr,
                        ITEM_qdmFunc2SelectJobComplete, ITEM_qdmFunc2SelectJobErr})
        OptSetItemValue(ctx_, id, 1);
    Command(page, 3010);
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmSupportFunc2SelectJobComplete, nullptr), 0);
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmSupportFunc2SelectJobErr, nullptr), 0);
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmFunc2SelectJobComplete, nullptr), 1);
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmFunc2SelectJobErr, nullptr), 1);
}

// The node actions a page asks 1001 to run for one of its controls
// (0x20000000 with the control id) run on the next message of 1001 only;
// the bit goes, the other pending bits stay.
TEST_F(FmPresets, PendingNodeActionsRunOnThePresetPageOnly) {
    ASSERT_NO_FATAL_FAILURE(WritePresets({u"S", u"A"}));
    HWND other = Show(1002);
    HWND page = Show(1001);
    OptClearPendingUpdates(ctx_, 0xFFFFFFFF);
    OptAddPendingUpdates(ctx_, 0x20000000 | FM_PRESET_ICON_LIST | 0x800000);
    SendMessageW(other, WM_COMMAND, MAKEWPARAM(0x7777, BN_CLICKED), 0);
    EXPECT_EQ(OptGetPendingUpdates(ctx_) & 0x20000000u, 0x20000000u);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(0x7777, BN_CLICKED), 0);
    EXPECT_EQ(OptGetPendingUpdates(ctx_) & 0x20000000u, 0u);
    EXPECT_EQ(OptGetPendingUpdates(ctx_) & 0x800000u, 0x800000u);
}

// Leaving a page's preset name edit re-reads the preset controls: the drop
// list shows the names the settings INI holds now.
TEST_F(FmPresets, LeavingAPagesNameEditRereadsThePresetLists) {
    ASSERT_NO_FATAL_FAILURE(WritePresets({u"S", u"A", u"B"}));
    OptSetItemUiValueById(ctx_, ITEM_qdmPresetNo, FM_PRESET_VALUE_FIRST + 1);
    HWND page = Show(1002);
    HWND drop = GetDlgItem(page, 2036);
    ASSERT_NE(drop, nullptr);
    SetIni(Slot(u"Name", 2), u"Renamed");
    const auto entry = [drop](int i) {
        WCHAR text[64] = {};
        SendMessageW(drop, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        return std::u16string(text);
    };
    EXPECT_EQ(entry(2), u"B");
    HWND edit = GetDlgItem(page, 2388);
    ASSERT_NE(edit, nullptr);
    Command(page, 2388, EN_KILLFOCUS);
    EXPECT_EQ(entry(2), u"Renamed");
    EXPECT_EQ(SendMessageW(drop, CB_GETCURSEL, 0, 0), 1);
}

TEST_F(FmPresets, DropListPicksApplyAnotherPresetAndMarkTheSheetOnlyThen) {
    ASSERT_NO_FATAL_FAILURE(WritePresets({u"S", u"A", u"B"}));
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = frame_proc;
    cls.lpszClassName = u"FmPresetsFrame";
    RegisterClassExW(&cls);
    HWND frame = CreateWindowExW(0, u"FmPresetsFrame", u"", WS_OVERLAPPED, 0, 0, 400, 300, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    windows_.push_back(frame);
    OptSetItemUiValueById(ctx_, ITEM_qdmPresetNo, 120);
    HWND page = Show(1002, frame);
    PgClearItemChanges(ctx_);  // nothing dirty before the picks
    HWND drop = GetDlgItem(page, 2036);
    ASSERT_NE(drop, nullptr);
    ASSERT_EQ(SendMessageW(drop, CB_GETCOUNT, 0, 0), 3);
    WCHAR text[64] = {};
    SendMessageW(drop, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::u16string(text), u"B");
    EXPECT_EQ(SendMessageW(drop, CB_GETCURSEL, 0, 0), 1);

    const struct {
        int pick;
        int changed;
        int64_t preset;
    } picks[] = {{1, 0, 120}, {2, 1, 121}};
    for (const auto& p : picks) {
        SCOPED_TRACE(p.pick);
        g_changed = 0;
        SendMessageW(drop, CB_SETCURSEL, static_cast<WPARAM>(p.pick), 0);
        Command(page, 2036, CBN_SELCHANGE);
        EXPECT_EQ(g_changed > 0 ? 1 : 0, p.changed);
        EXPECT_EQ(Preset(), p.preset);
    }
}

// The preset buttons of the sheet's pages are owner-drawn without caption:
// the face shows the picture of their feature's choice, 2 pixels below the
// top and centred (x = half the width - half the height), its transparent
// white letting the face through; a press still opens the maintenance
// dialog or the save-preset dialog.
TEST_F(FmPresets, PresetButtonsShowTheirPictureAndOpenTheirDialog) {
    ASSERT_NO_FATAL_FAILURE(WritePresets({u"S", u"A"}));
    OptSetItemUiValueById(ctx_, ITEM_qdmPresetNo, FM_PRESET_VALUE_FIRST + 1);
    PgOverrideRunSubDialog(fake_sub_dialog);
    constexpr uint16_t kMaintenance = 6010;
    constexpr uint16_t kSave = 6011;
    const struct {
        uint16_t page;
        uint16_t button;
        uint16_t picture;
        uint16_t opens;
    } rows[] = {
        {1001, 2002, kMaintenance, FM_PRESET_MAINTENANCE_DIALOG},
        {1002, 2037, kMaintenance, FM_PRESET_MAINTENANCE_DIALOG}, {1002, 2038, kSave, 1032},
        {1003, 2079, kMaintenance, FM_PRESET_MAINTENANCE_DIALOG}, {1003, 2080, kSave, 1032},
        {1004, 2096, kMaintenance, FM_PRESET_MAINTENANCE_DIALOG}, {1004, 2097, kSave, 1032},
        {1005, 2114, kMaintenance, FM_PRESET_MAINTENANCE_DIALOG}, {1005, 2115, kSave, 1032},
    };
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.page << "/" << r.button);
        HWND page = Show(r.page);
        HWND button = GetDlgItem(page, r.button);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(GetWindowLongPtrW(button, GWL_STYLE) & 0xF, BS_OWNERDRAW);
        WCHAR caption[64] = {};
        GetWindowTextW(button, caption, 64);
        EXPECT_EQ(std::u16string(caption), u"");

        RECT client{};
        GetClientRect(button, &client);
        MemoryDc dc(client.right, client.bottom);
        ASSERT_TRUE(dc.Valid());
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = r.button;
        dis.itemAction = ODA_DRAWENTIRE;
        dis.hwndItem = button;
        dis.hDC = dc.Dc();
        dis.rcItem = client;
        SendMessageW(page, WM_DRAWITEM, r.button, reinterpret_cast<LPARAM>(&dis));

        HBITMAP picture = PgLoadBitmapById(ctx_, r.picture);
        ASSERT_NE(picture, nullptr);
        BITMAP size{};
        ASSERT_NE(GetObjectW(picture, sizeof size, &size), 0);
        HDC source = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(source, picture);
        const COLORREF key = GetPixel(source, 0, size.bmHeight - 1);
        const int left = client.right / 2 - client.bottom / 2;
        int mismatches = 0;
        int drawn = 0;
        for (int y = 0; y < size.bmHeight; ++y)
            for (int x = 0; x < size.bmWidth; ++x) {
                const COLORREF want = GetPixel(source, x, y);
                drawn += want != key ? 1 : 0;
                mismatches += GetPixel(dc.Dc(), left + x, 2 + y) != (want == key ? face : want) ? 1 : 0;
            }
        SelectObject(source, old);
        DeleteDC(source);
        DeleteObject(picture);
        EXPECT_GT(drawn, 50);
        EXPECT_EQ(mismatches, 0);

        g_runs.clear();
        Command(page, r.button);
        ASSERT_EQ(g_runs.size(), 1u);
        EXPECT_EQ(g_runs[0].dialog, r.opens);
        DestroyWindow(page);
    }
}

}  // namespace
