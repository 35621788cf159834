// The closing commands of the engine's dialogs, each run as a modal
// sub-dialog of the test's own template: the accept flag and what it keeps,
// the lists re-initialised after the device options and the free sizes,
// the free sizes written or read back, the OK record's node actions, the
// close button of the preset maintenance, the command event of the other
// dialogs; then the device page's lock data on apply.

#include <string>
#include <utility>
#include <vector>

#include "model/mdl_query.h"
#include "option/opt_modules.h"
#include "pg_sheet.h"
#include "plat_test.h"
#include "plat_user_test.h"
#include "prn_install_restore.h"
#include "settings/stg_restore.h"
#include "settings/stg_user_lists.h"
#include "ui_fixture.h"

namespace {

using Ids = std::vector<uint16_t>;

// What the extension modules heard.
struct Heard {
    std::vector<uint32_t> events;                // every event, in order
    std::vector<uint32_t> commands;              // the command ids of event 25
    std::vector<const ModelNode*> actionNodes;   // the nodes of event 47
    Ids basicInits;                              // controls of 1001 initialised (again)
    uint16_t takeCommandOf = 0;                  // a control whose command the module takes
    std::vector<uint32_t> Only(std::initializer_list<uint32_t> wanted) const {
        std::vector<uint32_t> out;
        for (uint32_t e : events)
            for (uint32_t w : wanted)
                if (e == w) out.push_back(e);
        return out;
    }
};
Heard g_heard;

int heard_event(DriverContext*, uint32_t event, void* argument, void*) {
    g_heard.events.push_back(event);
    if (event == OPT_EVENT_SUBDIALOG_COMMAND && argument != nullptr)
        g_heard.commands.push_back(static_cast<ModuleEventSubDialogCommand*>(argument)->commandId);
    if (event == OPT_EVENT_BUILT_IN_FUNC && argument != nullptr)
        g_heard.actionNodes.push_back(static_cast<ModuleEventDialogNode*>(argument)->node);
    return 0;
}

int heard_message(DriverContext*, DialogRecord* page, ControlRecord* control, uint32_t message, uint64_t wParam,
                  uint64_t, void*) {
    if (page == nullptr || control == nullptr) return 0;
    if (message == WM_INITDIALOG && page->templateId == 1001) g_heard.basicInits.push_back(control->controlId);
    if (message == WM_COMMAND && g_heard.takeCommandOf != 0 && control->controlId == g_heard.takeCommandOf &&
        LOWORD(wParam) == g_heard.takeCommandOf)
        return 1;
    return 0;
}

// What the dialog's script does: set up (records, values) once the dialog
// is shown, press the command, and press a second one when the dialog is
// still open at the next step.
struct Script {
    void (*setUp)(DriverContext*, HWND) = nullptr;
    WORD command = IDOK;
    WORD second = IDCANCEL;
    bool stayedOpen = false;
};
Script g_run;

BOOL closing_script(HWND dialog, UINT step, void*) {
    auto* ctx = reinterpret_cast<DriverContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (step == 0) {
        OptSetItemUiValueById(ctx, ITEM_dmCopies, 9);  // the user's change inside the dialog
        if (g_run.setUp != nullptr) g_run.setUp(ctx, dialog);
        SendMessageW(dialog, WM_COMMAND, g_run.command, 0);
        return TRUE;
    }
    if (step == 1) {
        g_run.stayedOpen = IsWindow(dialog) != 0;
        SendMessageW(dialog, WM_COMMAND, g_run.second, 0);
        return TRUE;
    }
    return FALSE;
}

std::string template_of(uint16_t id, const std::string& controls) {
    return "dialog " + std::to_string(id) + " 0 0 200 100 0 \"\"\n" + controls +
           "control BUTTON 1 10 70 50 14 0x50010001 \"OK\"\n"
           "control BUTTON 2 70 70 50 14 0x50010000 \"Cancel\"\nend\n";
}

class PgClosing : public UiPrinterTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(UiPrinterTest::SetUp());
        g_heard = Heard{};
        g_run = Script{};
    }

    // A context whose first module is the listener.
    DriverContext* Listening() {
        DriverContext* ctx = Context(0);
        if (ctx == nullptr) return nullptr;
        int32_t count = 0;
        const ExtensionModule* table = OptGetExtensionModuleTable(&count);
        std::vector<ExtensionModule> rows(table, table + count);
        rows[0].pfnOnEvent = heard_event;
        rows[0].pfnOnUiMessage = heard_message;
        EXPECT_TRUE(OptLoadExtensionModules(ctx, rows.data(), count));
        return ctx;
    }

    static void Register(uint16_t id, const std::string& controls = "") {
        ASSERT_TRUE(PlatRegisterResourceScript(u"qx622dus.dll", template_of(id, controls).c_str(), nullptr));
        PlatUserOnDialogShown(id, closing_script, nullptr);
    }

    static int64_t Ui(DriverContext* ctx, uint16_t item) { return OptGetItemUiValue(ctx, OptFindItem(ctx, item)); }
};

// The accept flag decides what the sub-dialog keeps: the device options
// keep everything while qdmBiDirect is 1 and re-initialise the tray lists
// of the open basic page, the free sizes the paper lists; the dialogs
// without rules of their own tell the modules the command.
TEST_F(PgClosing, ClosingCommandsSetTheAcceptFlagAndReinitialiseTheListsTheyFeed) {
    const struct {
        uint16_t dialog;
        WORD command;
        int64_t biDirect;
        int accept;
        Ids reinitialised;  // controls of 1001 initialised again
        std::vector<uint32_t> commandEvents;
    } cases[] = {
        {1011, IDOK, 0, 1, {2007, 2011}, {}},
        {1011, IDCANCEL, 0, 0, {}, {}},
        {1011, IDNO, 0, 0, {}, {}},
        {1011, IDCANCEL, 1, 1, {2007, 2011}, {}},  // bidirectional: kept whatever closed it
        {1011, IDNO, 1, 1, {2007, 2011}, {}},
        {1017, IDOK, 0, 1, {2017, 2023}, {}},
        {1017, IDCANCEL, 0, 0, {}, {}},
        {1041, IDCANCEL, 0, 0, {}, {}},
        {1012, IDOK, 0, 1, {}, {IDOK}},
        {1012, IDYES, 0, 1, {}, {IDYES}},
        {1012, IDCANCEL, 0, 0, {}, {IDCANCEL}},
        {1012, IDNO, 1, 0, {}, {IDNO}},  // qdmBiDirect counts on 1011 only
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        g_heard = Heard{};
        g_run = Script{};
        g_run.command = c.command;
        Register(c.dialog);
        DriverContext* ctx = Listening();
        ASSERT_NE(ctx, nullptr);
        OptSetItemUiValueById(ctx, ITEM_dmCopies, 1);
        OptSetItemValue(ctx, ITEM_qdmBiDirect, c.biDirect);
        // The basic page is open (its window only): the lists re-initialised
        // are the ones of open dialogs.
        DialogRecord* basic = OptFindDialog(ctx, 1001);
        ASSERT_NE(basic, nullptr);
        HWND basicWindow = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                           nullptr);
        basic->window = basicWindow;

        EXPECT_EQ(PgRunSubDialog(ctx, 4, c.dialog, nullptr), c.command);
        EXPECT_FALSE(g_run.stayedOpen);
        EXPECT_EQ(ctx->work->acceptFlag, c.accept);
        EXPECT_EQ(Ui(ctx, ITEM_dmCopies), c.accept ? 9 : 1);
        EXPECT_EQ(g_heard.basicInits, c.reinitialised);
        EXPECT_EQ(g_heard.commands, c.commandEvents);
        basic->window = nullptr;
        DestroyWindow(basicWindow);
    }
}

// The free sizes: OK writes the sizes as the context holds them; anything
// else reads them back from the settings INI.
void widen_first_size(DriverContext* ctx, HWND) { StgGetFreeSizeEntry(ctx, 0)->width = 1700; }

TEST_F(PgClosing, FreeSizesAreWrittenOnOkAndReadBackOtherwise) {
    const struct {
        WORD command;
        int32_t width;   // the first size's width afterwards, in the context
        UINT stored;     // and in the settings INI
    } cases[] = {{IDOK, 1700, 1700}, {IDCANCEL, 1500, 1500}};
    Register(1017);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        g_run = Script{};
        g_run.command = c.command;
        g_run.setUp = widen_first_size;
        DriverContext* ctx = Listening();
        ASSERT_NE(ctx, nullptr);
        WCHAR section[64] = {};
        StgFormatFreeSizeSection(section, 64, 0, ctx);
        const WCHAR* ini = OptGetSettingsIniPath(ctx);
        ASSERT_TRUE(WritePrivateProfileStringW(section, u"wdmFreeSizeWidth", u"1500", ini));
        ASSERT_TRUE(WritePrivateProfileStringW(section, u"wdmFreeSizeLength", u"2000", ini));
        OptClearPendingUpdates(ctx, 0x4000000);
        StgLoadAllFreeSizes(ctx);
        ASSERT_EQ(StgGetFreeSizeEntry(ctx, 0)->width, 1500);

        EXPECT_EQ(PgRunSubDialog(ctx, 4, 1017, nullptr), c.command);
        EXPECT_EQ(StgGetFreeSizeEntry(ctx, 0)->width, c.width);
        EXPECT_EQ(GetPrivateProfileIntW(section, u"wdmFreeSizeWidth", 0, ini), c.stored);
        EXPECT_EQ(StgGetFreeSizeEntry(ctx, 0)->length, 2000);
    }
}

// 1041's OK runs the node actions of its OK record: once as the record is
// checked (a node without alerts runs its actions), once by the closing
// rule. Cancel has no record and runs none.
const ModelNode* g_okNode = nullptr;
void bind_ok_record(DriverContext* ctx, HWND) {
    DialogRecord* page = OptFindDialog(ctx, 1041);
    ControlRecord* ok = &page->controls[0];
    ok->controlId = IDOK;
    ok->node = const_cast<ModelNode*>(g_okNode);
    ok->builtInCode = 0;
}

TEST_F(PgClosing, FreeSizeInputRunsTheOkRecordsActionsOnOkOnly) {
    const struct {
        WORD command;
        int actions;
    } cases[] = {{IDOK, 2}, {IDCANCEL, 0}};
    Register(1041);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        g_heard = Heard{};
        g_run = Script{};
        g_run.command = c.command;
        g_run.setUp = bind_ok_record;
        DriverContext* ctx = Listening();
        ASSERT_NE(ctx, nullptr);
        DialogRecord* page = OptFindDialog(ctx, 1041);
        ASSERT_NE(page, nullptr);
        ASSERT_GT(page->controlCount, 0);
        g_okNode = MdlGetActiveFeatureNode(ITEM_dmCopies, ctx);
        ASSERT_NE(g_okNode, nullptr);
        EXPECT_EQ(PgRunSubDialog(ctx, 4, 1041, nullptr), c.command);
        int actions = 0;
        for (const ModelNode* n : g_heard.actionNodes) actions += n == g_okNode ? 1 : 0;
        EXPECT_EQ(actions, c.actions);
        EXPECT_TRUE(g_heard.commands.empty());
    }
}

// The preset maintenance closes on IDCLOSE once the focus reaches its close
// button and no preset slot is named; without a close button to take the
// focus the dialog stays open.
TEST_F(PgClosing, PresetMaintenanceClosesOnlyWhenItsCloseButtonTakesTheFocus) {
    const struct {
        const char* controls;
        INT_PTR result;
        bool stayedOpen;
        int accept;
    } cases[] = {
        {"control BUTTON 8 130 70 50 14 0x50010000 \"Close\"\n", IDCLOSE, false, 1},
        {"", IDCANCEL, true, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        g_heard = Heard{};
        g_run = Script{};
        g_run.command = IDCLOSE;
        Register(1007, cases[i].controls);
        DriverContext* ctx = Listening();
        ASSERT_NE(ctx, nullptr);
        OptSetItemUiValueById(ctx, ITEM_dmCopies, 1);
        EXPECT_EQ(PgRunSubDialog(ctx, 4, 1007, nullptr), cases[i].result);
        EXPECT_EQ(g_run.stayedOpen, cases[i].stayedOpen);
        EXPECT_EQ(ctx->work->acceptFlag, cases[i].accept);
        EXPECT_EQ(Ui(ctx, ITEM_dmCopies), cases[i].accept ? 9 : 1);
        EXPECT_TRUE(g_heard.commands.empty());
    }
}

// The device page's apply, when the user changed locks: the modules write
// the locks into the presets and quality files, the lock defaults are taken
// from the values when the defaults are locked, and the locked values go to
// the printer data. Locks that are not the user's (qdmLockInfoLockInfo set)
// or that did not change write nothing.
TEST_F(PgClosing, DevicePageApplyWritesTheLockDataOnlyForChangedLocks) {
    const struct {
        int32_t lockChanges;
        int64_t lockInfo;
        int64_t defaultLocked;
        std::vector<uint32_t> events;
        bool defaultData;  // "LockDefaultData" written
        bool lockData;     // "LockNUPTypeData" written
    } cases[] = {
        {1, 0, 1, {OPT_EVENT_APPLY_RESOLUTION_LOCK, OPT_EVENT_APPLY_LOCKS, OPT_EVENT_LOCK_DEFAULTS_WRITTEN}, true,
         true},
        {1, 0, 0, {OPT_EVENT_APPLY_RESOLUTION_LOCK, OPT_EVENT_APPLY_LOCKS, OPT_EVENT_LOCK_DEFAULTS_KEPT}, false, true},
        {0, 0, 1, {}, false, false},
        {1, 1, 1, {}, false, false},
    };
    auto has = [this](const WCHAR* name) {
        DWORD type = 0, needed = 0;
        BYTE data[4] = {};
        const DWORD r = GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &type, data, sizeof data, &needed);
        return r == ERROR_SUCCESS || r == ERROR_MORE_DATA;
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"LockDefaultData"));
        DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"LockNUPTypeData"));
        DriverContext* ctx = Listening();
        ASSERT_NE(ctx, nullptr);
        ctx->activeDialog = 1011;
        HWND page = CreateDialogParamW(StgGetUiResourceModule(ctx), MAKEINTRESOURCEW(1011), nullptr,
                                       PgPageDialogProc, reinterpret_cast<LPARAM>(ctx));
        ASSERT_NE(page, nullptr);
        PlatUserRunUntilIdle();
        for (uint16_t id = ITEM_qdmLock000InfoBitDefault; id <= 10433; ++id) OptSetItemValue(ctx, id, 0);
        OptSetItemValue(ctx, ITEM_qdmLock000InfoBitNupKind, 1);
        OptSetItemValue(ctx, ITEM_qdmNUPType, 7);
        OptSetItemValue(ctx, ITEM_qdmLock000InfoBitDefault, c.defaultLocked);
        OptSetItemValue(ctx, ITEM_qdmLockInfoLockInfo, c.lockInfo);
        UiWorkArea* ui = PgGetUiWorkArea(ctx);
        ASSERT_NE(ui, nullptr);
        ui->lockChangesFlag = c.lockChanges;
        g_heard = Heard{};

        NMHDR apply{page, 0, PSN_APPLY};
        SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&apply));
        EXPECT_EQ(GetWindowLongPtrW(page, DWLP_MSGRESULT), PSNRET_NOERROR);
        EXPECT_EQ(g_heard.Only({OPT_EVENT_APPLY_LOCKS, OPT_EVENT_APPLY_RESOLUTION_LOCK,
                                OPT_EVENT_LOCK_DEFAULTS_WRITTEN, OPT_EVENT_LOCK_DEFAULTS_KEPT}),
                  c.events);
        EXPECT_EQ(has(u"LockDefaultData"), c.defaultData);
        EXPECT_EQ(has(u"LockNUPTypeData"), c.lockData);
        EXPECT_EQ(ui->lockChangesFlag, c.events.empty() ? c.lockChanges : 0);
        DestroyWindow(page);
    }
}

// On the basic page only a pick in the preset list applies the preset
// again, every setting it holds with it: the source tray, media type,
// output tray and colour the user had before the pick are the preset's
// after it; a change of any other control (the paper list's, which the
// module takes) is kept, applies nothing and drops the preset.
TEST_F(PgClosing, BasicPageAppliesThePresetAgainOnlyForAPickInThePresetList) {
    const struct {
        const char* name;
        uint16_t control;
        WORD notification;
        int64_t preset;  // selected before the command
        bool applied;
    } cases[] = {
        {"pick of preset 1", 2001, LBN_SELCHANGE, 118, true},
        {"pick of the selected preset", 2001, LBN_SELCHANGE, 120, true},
        {"paper change with a preset", 2017, CBN_SELCHANGE, 120, false},
        {"paper change without one", 2017, CBN_SELCHANGE, 118, false},
    };
    const uint16_t held[] = {ITEM_dmDefaultSource, ITEM_qdmMediaType, ITEM_qdmOutputTrayID, ITEM_dmColor};
    const int64_t presetValues[] = {200, 13600, 6901, 6400};
    const int64_t userValues[] = {201, 13605, 6902, 6401};
    const WCHAR kFile[] = u"C:\\_quma\\one.rst";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DriverContext* ctx = Listening();
        ASSERT_NE(ctx, nullptr);
        OptSetItemValue(ctx, ITEM_dmPaperSize, 9);
        OptSetItemValue(ctx, ITEM_dmCopies, 4);
        for (size_t i = 0; i < std::size(held); ++i) OptSetItemUiValueById(ctx, held[i], presetValues[i]);
        ASSERT_TRUE(WritePrivateProfileStringW(u"P1", u"Count", u"2", iniFile_));
        ASSERT_TRUE(WritePrivateProfileStringW(u"P1", u"PresetList1", kFile, iniFile_));
        ASSERT_TRUE(WritePrivateProfileStringW(u"P1", u"PresetList1Name", u"One", iniFile_));
        ASSERT_EQ(StgExportRestoreFile(printer_, kFile, RST_CLASS_PRESET, ctx), 1);
        OptSetItemValue(ctx, ITEM_dmPaperSize, 8);
        OptSetItemValue(ctx, ITEM_dmCopies, 2);
        for (size_t i = 0; i < std::size(held); ++i) OptSetItemUiValueById(ctx, held[i], userValues[i]);
        OptSetItemUiValueById(ctx, ITEM_qdmPresetNo, c.preset);
        ctx->activeDialog = 1001;
        HWND page = CreateDialogParamW(StgGetUiResourceModule(ctx), MAKEINTRESOURCEW(1001), nullptr,
                                       PgPageDialogProc, reinterpret_cast<LPARAM>(ctx));
        ASSERT_NE(page, nullptr);
        PlatUserRunUntilIdle();
        ControlRecord* presetList = OptFindControl(ctx, OptFindDialog(ctx, 1001), 2001);
        ASSERT_NE(presetList, nullptr);
        ASSERT_NE(presetList->node, nullptr);
        g_heard = Heard{};
        if (c.control == 2001) {
            // The user's pick: the list's second entry (preset 1) selected.
            ASSERT_EQ(SendMessageW(GetDlgItem(page, 2001), LB_GETCOUNT, 0, 0), 2);
            SendMessageW(GetDlgItem(page, 2001), LB_SETCURSEL, 1, 0);
        } else {
            // The module takes the paper list's command; the user's paper is A5.
            g_heard.takeCommandOf = c.control;
            OptSetItemValue(ctx, ITEM_dmPaperSize, 11);
        }
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(c.control, c.notification),
                     reinterpret_cast<LPARAM>(GetDlgItem(page, c.control)));
        PlatUserRunUntilIdle();
        EXPECT_EQ(OptGetItemValue(ctx, ITEM_dmPaperSize, nullptr), c.applied ? 9 : 11);
        EXPECT_EQ(OptGetItemValue(ctx, ITEM_dmCopies, nullptr), c.applied ? 4 : 2);
        for (size_t i = 0; i < std::size(held); ++i)
            EXPECT_EQ(Ui(ctx, held[i]), c.applied ? presetValues[i] : userValues[i]) << held[i];
        EXPECT_EQ(Ui(ctx, ITEM_qdmPresetNo), c.applied ? 120 : 118) << "a change away from the preset drops it";
        if (c.applied) {
            int actions = 0;
            for (const ModelNode* n : g_heard.actionNodes) actions += n == presetList->node ? 1 : 0;
            EXPECT_GT(actions, 0) << "the preset list's actions run for the preset applied";
        }
        DestroyWindow(page);
    }
}

}  // namespace
