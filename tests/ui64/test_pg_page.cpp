// The engine's dialog procedure run as a modal sub-dialog: its layout, the
// undo level around it, the hit test of a page's controls, the rule-dialog
// guard, the system error box and the preset lookup by name.

#include <string>
#include <vector>

#include "pg_sheet.h"
#include "plat_test.h"
#include "plat_user_test.h"
#include "prn_install_restore.h"
#include "ui_fixture.h"

namespace {

constexpr uint16_t kPlainDialog = 1012;  // a sub-dialog without closing rules of its own

struct Seen {
    std::vector<RECT> children;  // child rectangles once the dialog is idle
    bool enabled = false;
    bool staticShown = false;
    int64_t copiesSet = 0;       // dmCopies the user types
    bool confirm = false;        // OK at step 1 (else the loop is left waiting)
};
Seen g_seen;

BOOL sub_dialog_script(HWND dialog, UINT step, void*) {
    auto* ctx = reinterpret_cast<DriverContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (step == 0) {
        for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
            RECT r{};
            GetWindowRect(c, &r);
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
            g_seen.children.push_back(r);
            g_seen.staticShown = IsWindowVisible(c) != 0;
        }
        g_seen.enabled = IsWindowEnabled(dialog) != 0;
        if (g_seen.copiesSet != 0) OptSetItemUiValueById(ctx, ITEM_dmCopies, g_seen.copiesSet);
        return TRUE;
    }
    if (step == 1 && g_seen.confirm) {
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        return TRUE;
    }
    return FALSE;
}

class PgPage : public UiPrinterTest {
protected:
    void Register(const std::string& control) {
        // In dialog units of the system font, 2 pixels each way: 200 x 100 pixels.
        const std::string script = "dialog " + std::to_string(kPlainDialog) + " 0 0 100 50 0 \"\"\n" + control + "end\n";
        ASSERT_TRUE(PlatRegisterResourceScript(u"qx622dus.dll", script.c_str(), nullptr));
        PlatUserOnDialogShown(kPlainDialog, sub_dialog_script, nullptr);
    }
};

TEST_F(PgPage, OversizedPageShrinksAndOneThatFitsStays) {
    struct Case {
        const char* control;
        RECT after;
    } cases[] = {
        // Reaches past the 197-pixel target width: scaled by 197/310.
        {"control STATIC 9001 5 5 150 10 0 \"wide\"\n", {6, 10, 197, 30}},
        {"control STATIC 9001 5 5 25 10 0 \"fits\"\n", {10, 10, 60, 30}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        g_seen = Seen{};
        g_seen.confirm = true;
        Register(cases[i].control);
        DriverContext* ctx = Context(0);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(PgRunSubDialog(ctx, 4, kPlainDialog, nullptr), IDOK);
        ASSERT_EQ(g_seen.children.size(), 1u);
        const RECT& r = g_seen.children[0];
        EXPECT_EQ(r.left, cases[i].after.left);
        EXPECT_EQ(r.top, cases[i].after.top);
        EXPECT_EQ(r.right, cases[i].after.right);
        EXPECT_EQ(r.bottom, cases[i].after.bottom);
        // Laid out: enabled, the child that is no engine control shown.
        EXPECT_TRUE(g_seen.enabled);
        EXPECT_TRUE(g_seen.staticShown);
    }
}

TEST_F(PgPage, SubDialogKeepsItsChangesOnlyWhenConfirmed) {
    struct Case {
        bool confirm;
        INT_PTR result;
        int64_t copiesAfter;  // what dmCopies holds once the dialog is gone
        DWORD waits;          // loops left waiting for input
    } cases[] = {{true, IDOK, 9, 0}, {false, IDCANCEL, 1, 1}};
    Register("control STATIC 9001 10 10 50 20 0 \"x\"\n");
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        g_seen = Seen{};
        g_seen.confirm = cases[i].confirm;
        g_seen.copiesSet = 9;
        DriverContext* ctx = Context(0);
        ASSERT_NE(ctx, nullptr);
        OptSetItemUiValueById(ctx, ITEM_dmCopies, 1);
        ctx->activeDialog = 1002;
        ctx->work->acceptFlag = 1;  // an earlier confirmation does not carry over
        const DWORD waitsBefore = PlatUserGetInputWaitCount();
        EXPECT_EQ(PgRunSubDialog(ctx, 4, kPlainDialog, nullptr), cases[i].result);
        EXPECT_EQ(OptGetItemUiValue(ctx, OptFindItem(ctx, ITEM_dmCopies)), cases[i].copiesAfter);
        EXPECT_EQ(ctx->work->acceptFlag, cases[i].confirm ? 1 : 0);
        EXPECT_EQ(ctx->activeDialog, 1002u);
        EXPECT_EQ(PlatUserGetInputWaitCount() - waitsBefore, cases[i].waits);
        UiWorkArea* ui = PgGetUiWorkArea(ctx);
        ASSERT_NE(ui, nullptr);
        EXPECT_EQ(ui->ownerPageId, 0);  // the modal dialog's own id is cleared when it ends
        DialogRecord* d = OptFindDialog(ctx, kPlainDialog);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->window, nullptr);
    }
    WCHAR what[64] = {};
    PlatUserGetLastInputWait(what, 64);
    EXPECT_EQ(std::u16string(what), u"dialog 1012 waits for input");
}

// The image path control of 1023: the first record of the table stands in
// for it, bound to the overlay path item once the dialog (and the engine)
// started; then OK is pressed.
BOOL name_image_then_press_ok(HWND dialog, UINT step, void* file) {
    if (step != 0) return FALSE;
    auto* ctx = reinterpret_cast<DriverContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
    ControlRecord* path = &ctx->dialogs->rows[0].controls[0];
    path->controlId = 2341;
    path->item = OptFindItem(ctx, ITEM_wdmOvlPath);
    OptSetItemText(ctx, path->item, static_cast<const WCHAR*>(file));
    OptSetItemText(ctx, OptFindItem(ctx, ITEM_wdmWmImageName), u"Logo");  // OK needs a name too
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    return TRUE;
}

TEST_F(PgPage, StampImageDialogClosesOnlyOnABitmapFile) {
    // The image path control of 1023 names the file; only a bitmap with a
    // 40-byte information header lets OK close the dialog.
    const std::string dir = "C/Windows/System32/spool/drivers/x64/3/";
    auto bitmap = [](uint8_t headerSize) {
        std::string b(54, '\0');
        b[0] = 'B';
        b[1] = 'M';
        b[14] = static_cast<char>(headerSize);
        return b;
    };
    WriteHostFile(dir + "info.bmp", bitmap(40));
    WriteHostFile(dir + "core.bmp", bitmap(12));
    const std::string script = "dialog 1023 0 0 200 100 0 \"\"\ncontrol STATIC 9001 10 10 50 20 0 \"x\"\nend\n";
    ASSERT_TRUE(PlatRegisterResourceScript(u"qx622dus.dll", script.c_str(), nullptr));
    PlatSetMessageBoxPolicy(PLAT_MSGBOX_FIXED, IDOK);
    const struct {
        const char16_t* file;
        INT_PTR result;  // a refused OK leaves the dialog waiting: Cancel
        bool box;
    } cases[] = {
        {u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\info.bmp", IDOK, false},
        {u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\core.bmp", IDCANCEL, true},
        {u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\none.bmp", IDCANCEL, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        DriverContext* ctx = Context(0);
        ASSERT_NE(ctx, nullptr);
        PlatUserOnDialogShown(1023, name_image_then_press_ok, const_cast<char16_t*>(cases[i].file));
        const DWORD boxes = PlatGetMessageBoxCount();
        EXPECT_EQ(PgRunSubDialog(ctx, 4, 1023, nullptr), cases[i].result);
        ASSERT_EQ(PlatGetMessageBoxCount() - boxes, cases[i].box ? 1u : 0u);
        if (cases[i].box) {
            PLAT_MESSAGE_BOX box{};
            ASSERT_TRUE(PlatGetMessageBox(boxes, &box));
            EXPECT_EQ(std::u16string(box.caption), u"P1");
            EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONWARNING));
        }
        EXPECT_EQ(ctx->work->acceptFlag, cases[i].result == IDOK ? 1 : 0);
    }
}

TEST_F(PgPage, SubDialogRefusesUnknownDialogsAndMissingContexts) {
    DriverContext* ctx = Context(0);
    ASSERT_NE(ctx, nullptr);
    OptSetItemUiValueById(ctx, ITEM_dmCopies, 3);
    ctx->activeDialog = 1002;
    EXPECT_EQ(PgRunSubDialog(ctx, 4, 999, nullptr), 0);   // no such dialog
    EXPECT_EQ(PgRunSubDialog(nullptr, 4, kPlainDialog, nullptr), -1);
    EXPECT_EQ(ctx->activeDialog, 1002u);
    EXPECT_EQ(OptGetItemUiValue(ctx, OptFindItem(ctx, ITEM_dmCopies)), 3);
}

TEST_F(PgPage, HitTestTakesTheLastVisibleControlWithHalfOpenEdges) {
    HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    HWND a = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 10, 10, 100, 50, parent, nullptr, nullptr,
                             nullptr);
    HWND b = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 60, 30, 100, 50, parent, nullptr, nullptr,
                             nullptr);
    ControlRecord controls[3] = {};
    controls[0].controlId = 1;
    controls[0].window = a;
    controls[1].controlId = 2;
    controls[1].window = b;
    controls[2].controlId = 3;  // no window: never hit
    DialogRecord page{};
    page.controls = controls;
    page.controlCount = 3;
    RECT ra{}, rb{};
    GetWindowRect(a, &ra);
    GetWindowRect(b, &rb);
    const struct {
        int x, y;
        uint16_t hidden;  // state of control 2
        int expected;     // control id, 0 none
    } cases[] = {
        {ra.left, ra.top, 0, 1},           // left and top inclusive
        {rb.left + 1, rb.top + 1, 0, 2},   // the overlap belongs to the later control
        {rb.left + 1, rb.top + 1, 1, 1},   // unless it is hidden
        {ra.right - 1, ra.bottom - 1, 2, 1},
        {rb.right, rb.top + 1, 0, 0},      // right edge exclusive
        {rb.left + 1, rb.bottom, 0, 0},    // bottom edge exclusive
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        controls[1].state = cases[i].hidden;
        ControlRecord* hit = PgHitTestControl(&page, cases[i].x, cases[i].y);
        EXPECT_EQ(hit != nullptr ? hit->controlId : 0, cases[i].expected);
    }
    EXPECT_EQ(PgHitTestControl(nullptr, 0, 0), nullptr);
    EXPECT_EQ(PgMarksSheetChanged(1020), 0);
    EXPECT_EQ(PgMarksSheetChanged(1025), 0);
    EXPECT_EQ(PgMarksSheetChanged(1017), 1);
    DestroyWindow(parent);
}

TEST_F(PgPage, RuleDialogGuardClearsOnClosingCommandsApplyAndReset) {
    DriverContext* ctx = Context(0);
    ASSERT_NE(ctx, nullptr);
    UiWorkArea* ui = PgGetUiWorkArea(ctx);
    ASSERT_NE(ui, nullptr);
    NMHDR apply{nullptr, 0, PSN_APPLY}, reset{nullptr, 0, PSN_RESET}, active{nullptr, 0, PSN_SETACTIVE};
    const struct {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        int32_t force;
        bool cleared;
    } cases[] = {
        {WM_COMMAND, IDOK, 0, 0, true},         {WM_COMMAND, IDCANCEL, 0, 0, true},
        {WM_COMMAND, IDCLOSE, 0, 0, true},      {WM_COMMAND, 2001, 0, 0, false},
        {WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&apply), 0, true},
        {WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&reset), 0, true},
        {WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&active), 0, false},
        {WM_PAINT, 0, 0, 0, false},              {WM_PAINT, 0, 0, 1, true},
    };
    ModelNode node{};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        ui->ruleDialogGuardSet = 1;
        ui->ruleDialogGuardNode = &node;
        PgClearRuleDialogGuard(ctx, cases[i].message, cases[i].wParam, cases[i].lParam, cases[i].force);
        EXPECT_EQ(ui->ruleDialogGuardSet == 0 && ui->ruleDialogGuardNode == nullptr, cases[i].cleared);
    }
    PgClearRuleDialogGuard(nullptr, WM_COMMAND, IDOK, 0, 1);  // no context: nothing
}

TEST_F(PgPage, SystemErrorShowsTheSystemTextUnderThePrinterName) {
    DriverContext* ctx = Context(0);
    ASSERT_NE(ctx, nullptr);
    PlatSetMessageBoxPolicy(PLAT_MSGBOX_FIXED, IDOK);
    const DWORD before = PlatGetMessageBoxCount();
    EXPECT_EQ(PgShowSystemError(ctx, ERROR_FILE_NOT_FOUND, nullptr), 1);
    ASSERT_EQ(PlatGetMessageBoxCount(), before + 1);
    PLAT_MESSAGE_BOX box{};
    ASSERT_TRUE(PlatGetMessageBox(before, &box));
    WCHAR expected[256] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_FILE_NOT_FOUND, 0,
                   expected, 256, nullptr);
    EXPECT_EQ(std::u16string(box.text), std::u16string(expected));
    EXPECT_NE(box.text[0], 0);
    EXPECT_EQ(std::u16string(box.caption), u"P1");
    EXPECT_EQ(box.type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
    // A code the system has no text for shows nothing.
    EXPECT_EQ(PgShowSystemError(ctx, 0x2FFFFFFF, nullptr), 1);
    EXPECT_EQ(PlatGetMessageBoxCount(), before + 1);
}

TEST_F(PgPage, PresetSlotByNameTakesTheFirstMatchOrThePreferredOne) {
    DriverContext* ctx = Context(0);
    ASSERT_NE(ctx, nullptr);
    WritePrivateProfileStringW(u"P1", u"Count", u"3", kSampleSettingsIni);
    WritePrivateProfileStringW(u"P1", u"PresetList0Name", u"Alpha", kSampleSettingsIni);
    WritePrivateProfileStringW(u"P1", u"PresetList1Name", u"Beta", kSampleSettingsIni);
    WritePrivateProfileStringW(u"P1", u"PresetList2Name", u"Alpha", kSampleSettingsIni);
    WritePrivateProfileStringW(u"P1", u"PresetList3Name", u"Gamma", kSampleSettingsIni);  // past Count
    const struct {
        const char16_t* name;
        int32_t preferred;
        int32_t slot;
    } cases[] = {
        {u"Alpha", -1, 0}, {u"Alpha", 2, 2}, {u"Alpha", 1, 0}, {u"Beta", -1, 1},
        {u"alpha", -1, -1}, {u"Gamma", -1, -1}, {u"", -1, -1}, {nullptr, -1, -1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(FmFindPresetSlotByName(ctx, cases[i].name, cases[i].preferred), cases[i].slot);
    }
}

}  // namespace

namespace {

WNDPROC g_editProc = nullptr;

// An edit that queues a deferred alert when it loses the focus, as a number
// edit whose value raises an alert does.
LRESULT CALLBACK alerting_edit(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KILLFOCUS) PostMessageW(GetParent(window), PG_WM_DEFERRED_ALERT, 3001, 0);
    return CallWindowProcW(g_editProc, window, message, wParam, lParam);
}

struct OkSeen {
    bool openAfterOk = false;
};
OkSeen g_ok;

BOOL ok_while_the_edit_alerts(HWND dialog, UINT step, void*) {
    if (step == 0) {
        HWND edit = GetDlgItem(dialog, 3001);
        g_editProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(alerting_edit)));
        SetFocus(edit);
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        return TRUE;
    }
    if (step == 1) {
        g_ok.openAfterOk = IsWindow(dialog) != 0;
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return TRUE;
    }
    return FALSE;
}

// OK first moves the focus to the OK button; an edit that queues its
// deferred alert on leaving keeps the dialog open, and the alert comes next.
TEST_F(PgPage, OkWhileALeavingEditQueuesItsAlertKeepsTheDialogOpen) {
    const std::string script = "dialog " + std::to_string(kPlainDialog) +
                               " 0 0 200 100 0 \"\"\ncontrol EDIT 3001 10 10 80 14 0x50810080 \"\"\n"
                               "control BUTTON 1 10 40 50 14 0x50010001 \"OK\"\nend\n";
    ASSERT_TRUE(PlatRegisterResourceScript(u"qx622dus.dll", script.c_str(), nullptr));
    PlatUserOnDialogShown(kPlainDialog, ok_while_the_edit_alerts, nullptr);
    g_ok = OkSeen{};
    DriverContext* ctx = Context(0);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(PgRunSubDialog(ctx, 4, kPlainDialog, nullptr), IDCANCEL);
    EXPECT_TRUE(g_ok.openAfterOk);
}

// The preset icon list's items are measured from the control size table
// while the page is made, before WM_INITDIALOG hands it the context.
TEST_F(PgPage, IconListItemsAreMeasuredBeforeThePageKnowsItsContext) {
    DriverContext* ctx = Context(0);
    ASSERT_NE(ctx, nullptr);
    const ControlSizeRow* row = PgFindControlSize(2001);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->width, 108);
    EXPECT_EQ(row->height, 107);
    ctx->activeDialog = 1001;
    HWND page = CreateDialogParamW(StgGetUiResourceModule(ctx), MAKEINTRESOURCEW(1001), nullptr, PgPageDialogProc,
                                   reinterpret_cast<LPARAM>(ctx));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(SendMessageW(GetDlgItem(page, 2001), LB_GETITEMHEIGHT, 0, 0), 107);
    DestroyWindow(page);
}

}  // namespace
