// The engine's pages in the printer's property sheets: which pages each
// sheet gets, the commit through the owner page (and an apply a later page
// refuses before it), the extra preset buttons and their commands, and the
// preset refresh's modal device dialog.
//
// The templates are this file's resource script for the resource module
// (a test's own script wins over the module's).

#include <functional>
#include <string>
#include <vector>

#include "option/opt_modules.h"
#include "pg_sheet.h"
#include "plat_test.h"
#include "plat_user_test.h"
#include "prn_install_restore.h"
#include "prn_sheets.h"
#include "settings/stg_user_lists.h"
#include "ui_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

const uint16_t kDocumentPages[] = {1001, 1002, 1003, 1004, 1005, 1006, 1010, 4023};
const uint16_t kDevicePages[] = {1011, 1008, 4019};

// One small page per dialog the sheets and the sub-dialogs open.
std::string resource_script() {
    std::string s;
    for (int id : {1001, 1002, 1003, 1004, 1005, 1006, 1010, 4023, 1011, 1008, 4019, 1032})
        s += "dialog " + std::to_string(id) + " 0 0 300 200 0 \"\"\ncontrol STATIC 9001 10 10 60 12 0 \"x\"\nend\n";
    return s;
}

// What a scripted sheet session does and saw.
struct Session {
    bool visitAll = false;          // show every page before closing
    UINT close = PSBTN_CANCEL;      // the button pressed at the end
    std::vector<UINT> presses;      // the buttons pressed before it, one a step
    std::vector<DWORD> pages;       // template ids of the pages shown, in order
    std::function<void(HWND)> act;  // what the user does once the first page is up
};
Session g_session;

DWORD template_of(HWND page) {
    PLAT_DIALOG_RECORD r{};
    for (DWORD i = 0; PlatGetDialogRecord(i, &r); ++i)
        if (r.window == page && !r.destroyed) return r.templateId;
    return 0;
}

BOOL sheet_script(HWND sheet, UINT step, void*) {
    if (step == 0) {
        if (g_session.visitAll)
            for (int i = 0; SendMessageW(sheet, PSM_SETCURSEL, static_cast<WPARAM>(i), 0); ++i)
                g_session.pages.push_back(
                    template_of(reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0))));
        if (g_session.act) g_session.act(sheet);
        return TRUE;
    }
    if (step <= g_session.presses.size()) {
        SendMessageW(sheet, PSM_PRESSBUTTON, g_session.presses[step - 1], 0);
        return TRUE;
    }
    if (step == g_session.presses.size() + 1) {
        SendMessageW(sheet, PSM_PRESSBUTTON, g_session.close, 0);
        return TRUE;
    }
    return FALSE;
}

class PgSheet : public UiPrinterTest {
protected:
    void SetUp() override {
        UiPrinterTest::SetUp();
        g_session = Session{};
        ASSERT_TRUE(PlatRegisterResourceScript(u"qx622dus.dll", resource_script().c_str(), nullptr));
        PlatUserOnDialogShown(PLAT_SHEET_TEMPLATE, sheet_script, nullptr);
    }
    Bytes ModelDevmode() {
        DriverContext* ctx = Context(0);
        return ctx != nullptr ? Bytes(ctx->values, ctx->values + DEVMODE_FULL_SIZE) : Bytes();
    }
    static DEVMODEW* Dm(Bytes& b) { return reinterpret_cast<DEVMODEW*>(b.data()); }
    LONG RunDocumentSheet(Bytes* out, DWORD fMode = DM_PROMPT | DM_COPY) {
        Bytes in = ModelDevmode();
        out->assign(DEVMODE_FULL_SIZE, 0xCD);
        return PrnRunDocumentProperties(nullptr, printer_, const_cast<LPWSTR>(u"P1"), Dm(*out), Dm(in), fMode);
    }
    LONG RunDeviceSheet(DWORD* result) {
        DEVICEPROPERTYHEADER header{};
        header.cbSize = sizeof header;
        header.hPrinter = printer_;
        header.pszPrinterName = const_cast<LPWSTR>(u"P1");
        return CommonPropertySheetUIW(nullptr, PrnDevicePropertySheets, reinterpret_cast<LPARAM>(&header), result);
    }
    static int SetResultCalls() {
        int n = 0;
        PLAT_SHEET_HOST_CALL call{};
        for (DWORD i = 0; PlatGetSheetHostCall(i, &call); ++i)
            if (call.function == CPSFUNC_SET_RESULT && call.lParam2 == 1) ++n;
        return n;
    }
};

TEST_F(PgSheet, EachSheetListsItsPagesInTableOrder) {
    g_session.visitAll = true;
    Bytes out;
    EXPECT_EQ(RunDocumentSheet(&out), 0);  // cancelled
    EXPECT_EQ(g_session.pages, std::vector<DWORD>(std::begin(kDocumentPages), std::end(kDocumentPages)));

    g_session = Session{};
    g_session.visitAll = true;
    DWORD result = 99;
    EXPECT_EQ(RunDeviceSheet(&result), 1);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(g_session.pages, std::vector<DWORD>(std::begin(kDevicePages), std::end(kDevicePages)));
    // Every page comes from the resource module with its own procedure.
    PLAT_DIALOG_RECORD r{};
    ASSERT_TRUE(PlatGetDialogRecord(0, &r));
    EXPECT_NE(r.module, nullptr);
}

// A host of the test's own: it takes or refuses pages and frees them.
struct PageHost {
    LONG_PTR answer = 1;
    std::vector<HPROPSHEETPAGE> pages;
};
LONG_PTR page_host(HANDLE host, UINT function, LPARAM lParam1, LPARAM) {
    auto* h = static_cast<PageHost*>(host);
    if (function != CPSFUNC_ADD_HPROPSHEETPAGE) return 0;
    h->pages.push_back(reinterpret_cast<HPROPSHEETPAGE>(lParam1));
    return h->answer;
}

TEST_F(PgSheet, PageAdderCountsTakenPagesAndRefusesWithoutAHost) {
    DriverContext* ctx = Context(0);
    ASSERT_NE(ctx, nullptr);
    PageHost host;
    struct Case {
        bool context, callback, handle;
        LONG_PTR hostAnswer;
        uint32_t flags;
        int32_t added;
    } cases[] = {
        {true, true, true, 1, PG_SHEET_DOCUMENT, 8},
        {true, true, true, 1, PG_SHEET_DEVICE, 3},
        {true, true, true, 0, PG_SHEET_DOCUMENT, 0},  // the host took none
        {false, true, true, 1, PG_SHEET_DOCUMENT, -1},
        {true, false, true, 1, PG_SHEET_DOCUMENT, -1},
        {true, true, false, 1, PG_SHEET_DOCUMENT, -1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        host.answer = c.hostAnswer;
        ctx->work->sheetHostCallback = c.callback ? reinterpret_cast<void*>(page_host) : nullptr;
        ctx->work->sheetHostHandle = c.handle ? &host : nullptr;
        ctx->work->acceptFlag = 1;
        EXPECT_EQ(PgAddSheetPages(c.context ? ctx : nullptr, nullptr, c.flags), c.added);
        if (c.added >= 0) {
            EXPECT_EQ(ctx->work->acceptFlag, 0);
        }
        if (c.hostAnswer != 0) {
            for (HPROPSHEETPAGE p : host.pages) DestroyPropertySheetPage(p);
        }
        host.pages.clear();
    }
    ctx->work->sheetHostCallback = nullptr;
    ctx->work->sheetHostHandle = nullptr;
}

TEST_F(PgSheet, SwitchedOffDialogFeatureDropsItsPage) {
    DriverContext* ctx = Context(0);
    ASSERT_NE(ctx, nullptr);
    uint16_t off = 0;
    for (uint16_t s = 1; s < 4000 && off == 0; ++s)
        if (OptIsFeatureDisabledBySymbol(ctx, s)) off = s;
    if (off == 0) GTEST_SKIP() << "the sample model switches no feature off as a whole";
    DialogRecord* page = OptFindDialog(ctx, 1003);
    ASSERT_NE(page, nullptr);
    page->symbol = static_cast<int16_t>(off);  // 1003's feature is now one the model switches off
    PageHost host;
    ctx->work->sheetHostCallback = reinterpret_cast<void*>(page_host);
    ctx->work->sheetHostHandle = &host;
    EXPECT_EQ(PgAddSheetPages(ctx, nullptr, PG_SHEET_DOCUMENT), 7);
    for (HPROPSHEETPAGE p : host.pages) DestroyPropertySheetPage(p);
    ctx->work->sheetHostCallback = nullptr;
    ctx->work->sheetHostHandle = nullptr;
}

// The library's modules with a listener in front of the first: it counts
// what the pages hand the modules and passes everything on.
struct Heard {
    int documentApply = 0;  // action 326
    int pageApplied = 0;    // event 28
    int applies = 0;        // PSN_APPLY offered by the pages
    int resets = 0;         // PSN_RESET offered by the pages
    int refused = 0;        // WM_APP + 7 offered after a refused save
    int checks = 0;         // apply checks offered before the owner page commits
};
Heard g_heard;
// The page whose modules refuse the apply check, and how many times more.
uint16_t g_refusingPage = 0;
int g_refusalsLeft = 0;
ExtensionModule g_first{};
int heard_action(DriverContext* ctx, uint16_t action, void* state) {
    if (action == OPT_ACTION_DOCUMENT_PAGE_APPLY) ++g_heard.documentApply;
    return g_first.pfnOnAction != nullptr ? g_first.pfnOnAction(ctx, action, state) : 0;
}
int heard_event(DriverContext* ctx, uint32_t event, void* argument, void* state) {
    if (event == OPT_EVENT_PAGE_APPLIED) ++g_heard.pageApplied;
    return g_first.pfnOnEvent != nullptr ? g_first.pfnOnEvent(ctx, event, argument, state) : 0;
}
int heard_message(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message, uint64_t wParam,
                  uint64_t lParam, void* state) {
    if (message == WM_NOTIFY && lParam != 0) {
        const UINT code = reinterpret_cast<const NMHDR*>(lParam)->code;
        if (code == PSN_APPLY) ++g_heard.applies;
        if (code == PSN_RESET) ++g_heard.resets;
    }
    if (message == PG_WM_REFUSED) ++g_heard.refused;
    if (message == PG_WM_APPLY_CHECK) {
        ++g_heard.checks;
        if (page != nullptr && page->templateId == g_refusingPage && g_refusalsLeft > 0) {
            --g_refusalsLeft;
            return 1;
        }
    }
    return g_first.pfnOnUiMessage != nullptr
               ? g_first.pfnOnUiMessage(ctx, page, control, message, wParam, lParam, state)
               : 0;
}
// Loads the listening module list into the context.
bool listen_to_modules(DriverContext* ctx) {
    int32_t count = 0;
    const ExtensionModule* table = OptGetExtensionModuleTable(&count);
    std::vector<ExtensionModule> rows(table, table + count);
    g_first = table[0];
    rows[0].pfnOnAction = heard_action;
    rows[0].pfnOnEvent = heard_event;
    rows[0].pfnOnUiMessage = heard_message;
    return OptLoadExtensionModules(ctx, rows.data(), count) != 0;
}

// What the user does on the first page of the commit tests: paper 8
// picked, with the listening modules loaded.
void pick_paper_and_listen(HWND sheet) {
    HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    auto* ctx = reinterpret_cast<DriverContext*>(GetWindowLongPtrW(page, DWLP_USER));
    ASSERT_NE(ctx, nullptr);
    OptSetItemUiValueById(ctx, ITEM_dmPaperSize, 8);
    ASSERT_TRUE(listen_to_modules(ctx));
}

TEST_F(PgSheet, OkCommitsOnceThroughTheOwnerPageAndCancelWritesNothing) {
    const int pages = static_cast<int>(std::size(kDocumentPages));
    struct Case {
        UINT close;
        LONG answer;
        int setResults;  // the commit's and the destruction's host calls
        Heard heard;
    } cases[] = {{PSBTN_OK, 1, 2, {1, 1, pages, 0}}, {PSBTN_CANCEL, 0, 0, {0, 0, 0, pages}}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        g_session = Session{};
        g_heard = Heard{};
        g_session.visitAll = true;  // every page made, so every page hears PSN_APPLY
        g_session.close = cases[i].close;
        g_session.act = pick_paper_and_listen;
        const int before = SetResultCalls();
        Bytes out;
        EXPECT_EQ(RunDocumentSheet(&out), cases[i].answer);
        EXPECT_EQ(SetResultCalls() - before, cases[i].setResults);
        // Every page hears the apply or the reset; only the owner page commits.
        EXPECT_EQ(g_heard.applies, cases[i].heard.applies);
        EXPECT_EQ(g_heard.resets, cases[i].heard.resets);
        EXPECT_EQ(g_heard.documentApply, cases[i].heard.documentApply);
        EXPECT_EQ(g_heard.pageApplied, cases[i].heard.pageApplied);
        if (cases[i].answer == 1) {
            EXPECT_EQ(Dm(out)->dmPaperSize, 8);
        } else {
            EXPECT_EQ(out[0], 0xCD);  // no output device mode
        }
    }
}

// A page after the owner page that refuses the apply (a key whose second
// entry failed, say) refuses it before the owner commits: the refused OK
// stores nothing and leaves the sheet open; Cancel then writes nothing, and
// an OK the page accepts commits once, as any OK.
TEST_F(PgSheet, ApplyRefusedByALaterPageCommitsNothing) {
    const int pages = static_cast<int>(std::size(kDocumentPages));
    struct Case {
        UINT close;  // after the refused OK
        LONG answer;
        int setResults;
        int applies;  // PSN_APPLY offered: the owner's of the refused OK, then every page's
        int commits;  // the document page's action and event
    } cases[] = {{PSBTN_CANCEL, 0, 0, 1, 0}, {PSBTN_OK, 1, 2, 1 + pages, 1}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        g_session = Session{};
        g_heard = Heard{};
        g_session.visitAll = true;
        g_session.presses = {PSBTN_OK};
        g_session.close = cases[i].close;
        g_refusingPage = kDocumentPages[pages - 1];
        g_refusalsLeft = 1;
        g_session.act = pick_paper_and_listen;
        const int before = SetResultCalls();
        Bytes out;
        EXPECT_EQ(RunDocumentSheet(&out), cases[i].answer);
        EXPECT_EQ(g_refusalsLeft, 0);
        EXPECT_GE(g_heard.checks, 1);
        EXPECT_EQ(SetResultCalls() - before, cases[i].setResults);
        EXPECT_EQ(g_heard.applies, cases[i].applies);
        EXPECT_EQ(g_heard.documentApply, cases[i].commits);
        EXPECT_EQ(g_heard.pageApplied, cases[i].commits);
        if (cases[i].answer == 1) {
            EXPECT_EQ(Dm(out)->dmPaperSize, 8);
        } else {
            EXPECT_EQ(out[0], 0xCD);  // no output device mode
        }
    }
    g_refusingPage = 0;
}

// The preset buttons: bits 31 and 30 asked before the first page.
LONG preset_sheet_callback(PPROPSHEETUI_INFO info, LPARAM lParam) {
    const LONG r = PrnDocumentPropertySheets(info, lParam);
    if (info->Reason == PROPSHEETUI_REASON_INIT && r > 0) {
        auto* ctx = reinterpret_cast<DriverContext*>(info->UserData);
        // A started engine's page asks for the buttons of the sheet it opens.
        PgStartEngine(ctx, nullptr);
        OptAddPendingUpdates(ctx, 0xC0000000u);
    }
    return r;
}

struct ButtonsSeen {
    RECT ok{}, save{}, cancel{}, apply{};
    std::u16string okText, saveText;
    bool idOkGone = false;
    uint32_t pending = 0;
    int64_t presetNo = 0;
};
ButtonsSeen g_buttons;

RECT client_rect_of(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    MapWindowPoints(nullptr, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

BOOL name_the_preset(HWND dialog, UINT step, void*) {
    if (step != 0) return FALSE;
    auto* ctx = reinterpret_cast<DriverContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
    OptSetItemText(ctx, OptFindItem(ctx, ITEM_wdmPresetName), u"Mine");
    OptSetItemText(ctx, OptFindItem(ctx, ITEM_wdmPresetComment), u"for tests");
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    return TRUE;
}

TEST_F(PgSheet, PresetButtonsSaveANewPresetThenPressOk) {
    g_buttons = ButtonsSeen{};
    PlatUserOnDialogShown(1032, name_the_preset, nullptr);
    // The list as the open sheet has it (its first use installs the
    // model's standard preset).
    int32_t countBefore = -1;
    g_session.close = PSBTN_OK;
    g_session.act = [&countBefore](HWND sheet) {
        HWND ok = GetDlgItem(sheet, PG_CMD_OVERWRITE_PRESET);
        HWND save = GetDlgItem(sheet, PG_CMD_SAVE_PRESET);
        ASSERT_NE(ok, nullptr);
        ASSERT_NE(save, nullptr);
        g_buttons.idOkGone = GetDlgItem(sheet, IDOK) == nullptr;
        g_buttons.ok = client_rect_of(ok);
        g_buttons.save = client_rect_of(save);
        g_buttons.cancel = client_rect_of(GetDlgItem(sheet, IDCANCEL));
        g_buttons.apply = client_rect_of(GetDlgItem(sheet, 0x3021));
        WCHAR text[64] = {};
        GetWindowTextW(ok, text, 64);
        g_buttons.okText = text;
        GetWindowTextW(save, text, 64);
        g_buttons.saveText = text;
        HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        auto* ctx = reinterpret_cast<DriverContext*>(GetWindowLongPtrW(page, DWLP_USER));
        countBefore = StgGetPresetCount(ctx);
        g_buttons.pending = OptGetPendingUpdates(ctx);
        OptSetItemUiValueById(ctx, ITEM_qdmPresetNo, 118);
        // The user presses the save button; the frame hands the command to the page.
        SendMessageW(page, WM_COMMAND, PG_CMD_SAVE_PRESET, reinterpret_cast<LPARAM>(save));
        g_buttons.presetNo = OptGetItemUiValue(ctx, OptFindItem(ctx, ITEM_qdmPresetNo));
    };
    Bytes in = ModelDevmode();
    Bytes out(DEVMODE_FULL_SIZE, 0xCD);
    const int before = SetResultCalls();
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.hPrinter = printer_;
    header.pszPrinterName = const_cast<LPWSTR>(u"P1");
    header.pdmIn = Dm(in);
    header.pdmOut = Dm(out);
    header.cbOut = DEVMODE_FULL_SIZE;
    header.fMode = DM_PROMPT | DM_COPY | DM_IN_BUFFER | DM_OUT_BUFFER;
    DWORD result = 0;
    ASSERT_EQ(CommonPropertySheetUIW(nullptr, preset_sheet_callback, reinterpret_cast<LPARAM>(&header), &result), 1);

    // OK (75 wide in the frame's row of evenly spaced buttons) widened by a
    // third to the left, its right edge kept; the save button at the
    // OK-Cancel distance left of it.
    EXPECT_TRUE(g_buttons.idOkGone);
    EXPECT_EQ(g_buttons.ok.right, g_buttons.cancel.left - (g_buttons.apply.left - g_buttons.cancel.right));
    EXPECT_EQ(g_buttons.ok.right - g_buttons.ok.left, 100);
    EXPECT_EQ(g_buttons.save.left, 2 * g_buttons.ok.left - g_buttons.cancel.left);
    EXPECT_EQ(g_buttons.save.right - g_buttons.save.left, 100);
    EXPECT_EQ(g_buttons.save.top, g_buttons.ok.top);
    DriverContext* ctx = Context(0);
    ASSERT_NE(ctx, nullptr);
    WCHAR text[64] = {};
    StgLoadUiString(ctx, 373, text, 64, TRUE);
    EXPECT_EQ(g_buttons.okText, std::u16string(text));
    StgLoadUiString(ctx, 372, text, 64, TRUE);
    EXPECT_EQ(g_buttons.saveText, std::u16string(text));
    EXPECT_EQ(g_buttons.pending & 0xC0800000u, 0x800000u);

    // 1032's OK appended the preset, qdmPresetNo names the new last slot,
    // and the sheet closed with one commit.
    ASSERT_GE(countBefore, 0);
    ASSERT_LT(countBefore, 15);
    EXPECT_EQ(StgGetPresetCount(ctx), countBefore + 1);
    const std::u16string key = u"PresetList" + std::u16string(1, static_cast<char16_t>(u'0' + countBefore));
    EXPECT_EQ(Ini(u"P1", (key + u"Name").c_str()), u"Mine");
    EXPECT_EQ(Ini(u"P1", (key + u"Comment").c_str()), u"for tests");
    EXPECT_NE(Ini(u"P1", key.c_str()), u"<absent>");
    EXPECT_EQ(g_buttons.presetNo, countBefore + 1 + 118);
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(SetResultCalls() - before, 2);
    EXPECT_EQ(Dm(out)->dmFields != 0xCDCDCDCDu, true);
    PlatUserOnDialogShown(1032, nullptr, nullptr);
}

int g_saveDialogRuns = 0;
int save_dialog_ok(DriverContext*, uint32_t mode, uint16_t id, HWND) {
    EXPECT_EQ(mode, 4u);
    EXPECT_EQ(id, 1032);
    ++g_saveDialogRuns;
    return IDOK;
}

TEST_F(PgSheet, PresetCommandsRefuseWhatWouldLoseAPreset) {
    struct Case {
        WORD command;
        const char16_t* name;  // typed into the preset name (control 2145)
        const char16_t* count;
        int64_t presetNo;      // qdmPresetNo before
        int answer;            // of the box
        uint16_t box;          // the string shown, 0 none
        UINT buttons;
        bool refused;
        int64_t presetNoAfter;
    } cases[] = {
        {PG_CMD_OVERWRITE_PRESET, u"", u"3", 120, IDOK, 10031, MB_OK, true, 120},
        {PG_CMD_OVERWRITE_PRESET, u"Standard", u"3", 120, IDOK, 10024, MB_OK, true, 120},  // slot 0 is read-only
        {PG_CMD_OVERWRITE_PRESET, u"Other", u"3", 120, IDNO, 10032, MB_YESNO, true, 120},
        {PG_CMD_OVERWRITE_PRESET, u"Other", u"3", 120, IDYES, 10032, MB_YESNO, false, 121},
        {PG_CMD_OVERWRITE_PRESET, u"Mine", u"3", 120, IDOK, 0, 0, false, 120},
        // A full list: appending would overwrite the last preset.
        {PG_CMD_SAVE_PRESET, u"New", u"16", 118, IDOK, 10049, MB_OK, true, 118},
    };
    PgOverrideRunSubDialog(save_dialog_ok);
    HWND owner = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        DriverContext* ctx = Context(0);
        ASSERT_NE(ctx, nullptr);
        ASSERT_TRUE(listen_to_modules(ctx));
        g_heard = Heard{};
        WritePrivateProfileStringW(u"P1", u"Count", c.count, kSampleSettingsIni);
        WritePrivateProfileStringW(u"P1", u"PresetList0Name", u"Standard", kSampleSettingsIni);
        WritePrivateProfileStringW(u"P1", u"PresetList1Name", u"Mine", kSampleSettingsIni);
        WritePrivateProfileStringW(u"P1", u"PresetList2Name", u"Other", kSampleSettingsIni);
        WritePrivateProfileStringW(u"P1", u"PresetList15Name", u"Last", kSampleSettingsIni);
        // The name control: the first record of the table stands in for 2145.
        ControlRecord* nameControl = &ctx->dialogs->rows[0].controls[0];
        nameControl->controlId = 2145;
        nameControl->item = OptFindItem(ctx, ITEM_wdmPresetName);
        OptSetItemText(ctx, nameControl->item, c.name);
        OptSetItemUiValueById(ctx, ITEM_qdmPresetNo, c.presetNo);
        PlatSetMessageBoxPolicy(PLAT_MSGBOX_FIXED, c.answer);
        const DWORD boxes = PlatGetMessageBoxCount();
        EXPECT_EQ(PgRunPresetCommand(ctx, OptFindDialog(ctx, 1001), owner, c.command, 1, nullptr), 0);
        ASSERT_EQ(PlatGetMessageBoxCount() - boxes, c.box != 0 ? 1u : 0u);
        if (c.box != 0) {
            PLAT_MESSAGE_BOX box{};
            ASSERT_TRUE(PlatGetMessageBox(boxes, &box));
            WCHAR text[1025] = {};
            StgLoadUiString(ctx, c.box, text, 1025, TRUE);
            EXPECT_EQ(std::u16string(box.text), std::u16string(text));
            EXPECT_EQ(box.type, c.buttons | MB_ICONWARNING);
            EXPECT_EQ(box.owner, owner);
        }
        EXPECT_EQ(g_heard.refused, c.refused ? 1 : 0);
        EXPECT_EQ(OptGetItemUiValue(ctx, OptFindItem(ctx, ITEM_qdmPresetNo)), c.presetNoAfter);
        EXPECT_EQ(Ini(u"P1", u"Count"), std::u16string(c.count));
        EXPECT_EQ(Ini(u"P1", u"PresetList15Name"), u"Last");
    }
    DestroyWindow(owner);
    PgOverrideRunSubDialog(nullptr);
}

TEST_F(PgSheet, PresetSaveThatCannotWriteIsSaidAndListsNothing) {
    // The settings INI refuses its writes (a read-only settings folder), or
    // only the new preset's file cannot be put in place: the user sees the
    // system's text, the list keeps its two entries, the device mode names
    // no preset, and the command is refused.
    struct Case {
        PLAT_FAULT fault;
        const char* what;
    } cases[] = {
        {PLAT_FAULT_WRITE_FILE, "settings INI"},
        {PLAT_FAULT_MOVE_FILE, "preset file"},
    };
    WCHAR denied[256] = {};
    ASSERT_NE(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_ACCESS_DENIED, 0,
                             denied, 256, nullptr),
              0u);
    PgOverrideRunSubDialog(save_dialog_ok);
    HWND owner = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DriverContext* ctx = Context(0);
        ASSERT_NE(ctx, nullptr);
        ASSERT_TRUE(listen_to_modules(ctx));
        g_heard = Heard{};
        WritePrivateProfileStringW(u"P1", u"Count", u"2", kSampleSettingsIni);
        WritePrivateProfileStringW(u"P1", u"PresetList0Name", u"Standard", kSampleSettingsIni);
        WritePrivateProfileStringW(u"P1", u"PresetList1Name", u"Mine", kSampleSettingsIni);
        OptSetItemText(ctx, OptFindItem(ctx, ITEM_wdmPresetName), u"New");
        OptSetItemUiValueById(ctx, ITEM_qdmPresetNo, 118);
        PlatSetMessageBoxPolicy(PLAT_MSGBOX_FIXED, IDOK);
        const DWORD boxes = PlatGetMessageBoxCount();
        PlatInjectFault(c.fault, 1, ERROR_ACCESS_DENIED, TRUE);
        EXPECT_EQ(PgRunPresetCommand(ctx, OptFindDialog(ctx, 1001), owner, PG_CMD_SAVE_PRESET, 1, nullptr), 0);
        PlatClearFaults();
        ASSERT_EQ(PlatGetMessageBoxCount() - boxes, 1u);
        PLAT_MESSAGE_BOX box{};
        ASSERT_TRUE(PlatGetMessageBox(boxes, &box));
        // A profile write that fails may leave no error of its own: then
        // the device could not be written to.
        WCHAR fault[256] = {};
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_WRITE_FAULT, 0, fault,
                       256, nullptr);
        const std::u16string text(box.text);
        EXPECT_TRUE(text == denied || (c.fault == PLAT_FAULT_WRITE_FILE && text == fault)) << Narrow(text);
        EXPECT_EQ(g_heard.refused, 1);
        EXPECT_EQ(Ini(u"P1", u"Count"), u"2");
        EXPECT_EQ(OptGetItemUiValue(ctx, OptFindItem(ctx, ITEM_qdmPresetNo)), 118);
    }
    DestroyWindow(owner);
    PgOverrideRunSubDialog(nullptr);
}

BOOL confirm_device_options(HWND dialog, UINT step, void*) {
    if (step != 0) return FALSE;
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    return TRUE;
}

TEST_F(PgSheet, DocumentSheetPresetRefreshRunsTheDeviceOptionsDialog) {
    // The shell's user defaults (qdmCallSrc 1) after a package: message
    // 7004, then 1011 modally; only its OK refreshes and marks the presets.
    struct Case {
        bool answered;
        bool marked;
    } cases[] = {{false, false}, {true, true}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        g_session = Session{};
        DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"PresetRefresh"));
        WritePrivateProfileStringW(u"P1", u"PresetRefresh", nullptr, kSampleSettingsIni);
        WritePrivateProfileStringW(u"P1", u"PackInstallDone", nullptr, kSampleSettingsIni);
        PlatSetMessageBoxPolicy(PLAT_MSGBOX_FIXED, IDOK);
        PlatUserOnDialogShown(1011, cases[i].answered ? confirm_device_options : nullptr, nullptr);
        const DWORD waitsBefore = PlatUserGetInputWaitCount();
        Bytes out;
        EXPECT_EQ(RunDocumentSheet(&out, DM_PROMPT | DM_COPY | DM_USER_DEFAULT), 0);
        EXPECT_EQ(Ini(u"P1", u"PresetRefresh") == u"1", cases[i].marked);
        EXPECT_EQ(Read(u"PresetRefresh").rc == ERROR_SUCCESS, cases[i].marked);
        if (!cases[i].answered) {
            // The unanswered dialog's loop waited, was reported, and ended as Cancel.
            EXPECT_EQ(PlatUserGetInputWaitCount(), waitsBefore + 1);
            WCHAR what[64] = {};
            PlatUserGetLastInputWait(what, 64);
            EXPECT_EQ(std::u16string(what), u"dialog 1011 waits for input");
        }
    }
    PlatUserOnDialogShown(1011, nullptr, nullptr);
}

}  // namespace
