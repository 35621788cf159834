// Sub-dialogs as the owner page sees them: what an accepted or cancelled
// one leaves (values, events, the sheet marked changed), and the nested
// sheets (their pages, caption and start page).

#include <string>
#include <vector>

#include "pg_file_dialog.h"
#include "pg_page_fixture.h"
#include "pg_sheet.h"
#include "prn_install_restore.h"
#include "settings/stg_ui_strings.h"

namespace {

// Runs PgRunSubDialog against a scripted user and checks what it leaves in the owner's context.
// Each case registers a callback through PlatUserOnDialogShown first, because the callback has to
// act while PgRunSubDialog is still running; a context pointer carries its orders in or its
// observations out. The cases of a test share one context, so each iteration puts the copies
// value, the active dialog and the recorded events back to a known start. The fixture supplies a
// real parent and child window pair, which lets the sheet notification be counted.
constexpr uint16_t kOwnerPage = 1002;

// The sheet frame of the owner page: counts the PSM_CHANGED it gets and
// for which page.
struct Frame {
    int changed = 0;
    HWND changedPage = nullptr;
};
// Global because frame_proc receives no test pointer. It is reset before each case, otherwise the
// counts would add up across cases.
Frame g_frame;

LRESULT CALLBACK frame_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == PSM_CHANGED) {
        ++g_frame.changed;
        g_frame.changedPage = reinterpret_cast<HWND>(wParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

struct Script {
    int64_t copies = 0;  // set while the dialog is open
    // Command id sent to the dialog, which is also the result expected from PgRunSubDialog.
    WORD close = IDOK;
};

// Step 0 changes the copies value and step 1 closes the dialog, in that order, so that accepting
// or cancelling has a change to keep or undo. The settings context is read from the dialog's own
// DWLP_USER slot, so the dialog must have stored it there before step 0.
BOOL change_then_close(HWND dialog, UINT step, void* context) {
    auto* script = static_cast<Script*>(context);
    auto* ctx = reinterpret_cast<DriverContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (step == 0) {
        OptSetItemUiValueById(ctx, ITEM_dmCopies, script->copies);
        return TRUE;
    }
    if (step == 1) {
        SendMessageW(dialog, WM_COMMAND, script->close, 0);
        return TRUE;
    }
    return FALSE;
}

class PgSubDialog : public PgPageTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PgPageTest::SetUp());
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = frame_proc;
        wc.lpszClassName = u"PgSubDialogFrame";
        RegisterClassExW(&wc);
        frame_ = CreateWindowExW(0, u"PgSubDialogFrame", u"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                                 nullptr);
        // Child of the frame, so a PSM_CHANGED sent to the page's parent arrives in frame_proc.
        ownerWindow_ = CreateWindowExW(0, u"STATIC", u"", WS_CHILD, 0, 0, 300, 200, frame_, nullptr, nullptr,
                                       nullptr);
        ASSERT_NE(ownerWindow_, nullptr);
        g_frame = Frame{};
    }
    void TearDown() override {
        // The dialog record outlives the window, so its handle is cleared before the frame and,
        // with it, the child are destroyed. The base teardown comes last because ctx_ is still
        // needed here.
        if (DialogRecord* owner = OptFindDialog(ctx_, kOwnerPage)) owner->window = nullptr;
        if (frame_ != nullptr) DestroyWindow(frame_);
        PgPageTest::TearDown();
    }

    std::u16string Str(uint16_t id) const {
        WCHAR text[256] = {};
        StgLoadUiString(ctx_, id, text, 256, TRUE);
        return text;
    }

    HWND frame_ = nullptr;
    HWND ownerWindow_ = nullptr;
};

TEST_F(PgSubDialog, AcceptedKeepsAndMarksTheSheetChangedCancelledRestores) {
    // Minimal templates without buttons; the script closes them by sending WM_COMMAND itself.
    const char script[] =
        "dialog 1012 0 0 200 100 0 \"\"\ncontrol STATIC 9001 10 10 50 20 0 \"x\"\nend\n"
        "dialog 1020 0 0 200 100 0 \"\"\ncontrol STATIC 9001 10 10 50 20 0 \"x\"\nend\n"
        "dialog 1025 0 0 200 100 0 \"\"\ncontrol STATIC 9001 10 10 50 20 0 \"x\"\nend\n";
    ASSERT_TRUE(PlatRegisterResourceScript(u"qx622dus.dll", script, nullptr));
    const struct {
        uint16_t dialog;
        WORD close;
        int64_t copiesAfter;
        uint32_t event;
        int sheetChanged;
    } cases[] = {
        {1012, IDOK, 9, OPT_EVENT_SUBDIALOG_ACCEPTED, 1},
        {1020, IDOK, 9, OPT_EVENT_SUBDIALOG_ACCEPTED, 0},  // the status and version dialogs change nothing shown
        {1025, IDOK, 9, OPT_EVENT_SUBDIALOG_ACCEPTED, 0},
        {1012, IDCANCEL, 1, OPT_EVENT_SUBDIALOG_CANCELLED, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dialog << " " << c.close);
        OptSetItemUiValueById(ctx_, ITEM_dmCopies, 1);
        DialogRecord* owner = OptFindDialog(ctx_, kOwnerPage);
        ASSERT_NE(owner, nullptr);
        owner->window = ownerWindow_;
        ctx_->activeDialog = kOwnerPage;
        recorder_.events.clear();
        g_frame = Frame{};
        // With IDOK the copies value goes from 1 to 9 and stays 9; with IDCANCEL it goes from 1 to
        // 9 and back to 1.
        Script s{9, c.close};
        PlatUserOnDialogShown(c.dialog, change_then_close, &s);
        EXPECT_EQ(PgRunSubDialog(ctx_, 4, c.dialog, ownerWindow_), c.close);
        EXPECT_EQ(OptGetItemUiValueById(ctx_, ITEM_dmCopies, nullptr), c.copiesAfter);
        EXPECT_EQ(recorder_.Count(c.event), 1);
        // Together with the check above, a sum of 1 means that the opposite event was not raised.
        EXPECT_EQ(recorder_.Count(OPT_EVENT_SUBDIALOG_ACCEPTED) + recorder_.Count(OPT_EVENT_SUBDIALOG_CANCELLED), 1);
        EXPECT_EQ(g_frame.changed, c.sheetChanged);
        if (c.sheetChanged != 0) {
            EXPECT_EQ(g_frame.changedPage, ownerWindow_);
        }
        EXPECT_EQ(ctx_->activeDialog, kOwnerPage);
        // Unregisters the callback before s goes out of scope, since the registration holds its
        // address.
        PlatUserOnDialogShown(c.dialog, nullptr, nullptr);
    }
}

// What the sheet showed when it opened; then it is cancelled.
struct SheetSeen {
    std::u16string caption;
    std::vector<DWORD> pages;
    DWORD shown = 0;
    // Flags of the last page only, as the loop overwrites them on each pass.
    DWORD flags = 0;
};

BOOL look_then_cancel(HWND sheet, UINT step, void* context) {
    if (step != 0) return FALSE;
    auto* seen = static_cast<SheetSeen*>(context);
    WCHAR caption[256] = {};
    GetWindowTextW(sheet, caption, 256);
    seen->caption = caption;
    for (DWORD i = 0; i < PlatUserGetSheetPageCount(sheet); ++i) {
        PLAT_SHEET_PAGE page{};
        PlatUserGetSheetPage(sheet, i, &page);
        seen->pages.push_back(page.templateId);
        seen->flags = page.flags;
    }
    PLAT_SHEET_PAGE shown{};
    // The newest entry in the record of shown pages is the page the sheet opened on.
    if (PlatUserGetPageShown(PlatUserGetPageShownCount() - 1, &shown)) seen->shown = shown.templateId;
    // The context comes from the page window, not from the sheet.
    auto* ctx = reinterpret_cast<DriverContext*>(GetWindowLongPtrW(shown.page, DWLP_USER));
    if (ctx != nullptr) OptSetItemUiValueById(ctx, ITEM_dmCopies, 9);
    PlatUserPressSheetButton(IDCANCEL);
    return TRUE;
}

TEST_F(PgSubDialog, NestedSheetShowsItsPagesFromTheAskedOne) {
    // The nested quality pages, in table order, whose features are on.
    std::vector<DWORD> nested, main;
    // Expected pages are collected from the dialog table's flags, so their order is the table's
    // order.
    for (uint16_t i = 0; i < ctx_->dialogs->count; ++i) {
        const DialogRecord& d = ctx_->dialogs->rows[i];
        if ((d.flags & DLG_NESTED_SHEET_PAGE) != 0) nested.push_back(d.templateId);
        if ((d.flags & DLG_MAIN_SHEET) != 0) main.push_back(d.templateId);
    }
    ASSERT_EQ(nested, (std::vector<DWORD>{1021, 1038, 1029}));
    // The first two cases expect the same page list but a different start page, which separates
    // the choice of start page from the building of the list.
    const struct {
        uint32_t mode;
        uint16_t dialog;
        std::u16string caption;
        std::vector<DWORD> pages;
    } cases[] = {
        {4, 1021, Str(PG_STR_NESTED_SHEET_CAPTION), nested},
        {4, 1038, Str(PG_STR_NESTED_SHEET_CAPTION), nested},
        {16, 1003, u"P1", main},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        OptSetItemUiValueById(ctx_, ITEM_dmCopies, 1);
        ctx_->activeDialog = kOwnerPage;
        recorder_.events.clear();
        SheetSeen seen;
        // Registered under the sheet's template id, not the id of the page asked for.
        PlatUserOnDialogShown(PLAT_SHEET_TEMPLATE, look_then_cancel, &seen);
        // A cancelled sheet returns 0, whereas a cancelled plain dialog returns IDCANCEL.
        EXPECT_EQ(PgRunSubDialog(ctx_, c.mode, c.dialog, nullptr), 0);
        PlatUserOnDialogShown(PLAT_SHEET_TEMPLATE, nullptr, nullptr);
        EXPECT_EQ(seen.caption, c.caption);
        EXPECT_EQ(seen.pages, c.pages);
        EXPECT_EQ(seen.shown, c.dialog);
        EXPECT_EQ(seen.flags & PSP_HASHELP, static_cast<DWORD>(PSP_HASHELP));
        // Cancelled: the change made on the page is undone.
        EXPECT_EQ(OptGetItemUiValueById(ctx_, ITEM_dmCopies, nullptr), 1);
        EXPECT_EQ(recorder_.Count(OPT_EVENT_SUBDIALOG_CANCELLED), 1);
        EXPECT_EQ(ctx_->activeDialog, kOwnerPage);
    }
}

}  // namespace
