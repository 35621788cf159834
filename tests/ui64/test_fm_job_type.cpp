// The job-type and authentication dialogs on the sample printer: the typing
// and paste filters of their edits, the job password's re-entry and the
// merge-file checks of 1019, the network key of page 4019, authentication
// (4022) with the job-control double, the user code, the disk limit and
// the service settings. The re-entry dialogs are a fake that types a text
// into the re-entry item and ends as the test says.

#include <algorithm>
#include <string>
#include <vector>

#include "engine_dialogs.h"
#include "fm.h"
#include "option/opt_devmode.h"
#include "pg_sheet.h"
#include "plat_test.h"
#include "plat_user_test.h"
#include "prn_install_restore.h"
#include "prsht.h"
#include "settings/stg_restore.h"
#include "settings/stg_ui_strings.h"
#include "ui_fixture.h"

namespace {

// What the fake sub-dialog saw and does: the dialogs run (with the text of
// the re-entry item at the start), the text it types into that item and
// the value it ends with.
struct SubDialogRun {
    uint16_t dialog;
    // Read before the fake types anything, so it shows what the caller left in the item.
    // JobPasswordIsConfirmedByItsReentry plants "stale" there and expects an empty text here.
    std::u16string reentryAtStart;
};
std::vector<SubDialogRun> g_runs;
// The item the fake reads and fills. At 0, the value SetUp gives it, the fake touches no item and
// only records the run and returns g_result.
uint16_t g_reentryItem = 0;
std::u16string g_typed;
int g_result = IDOK;

// An ID the model does not have gives an empty text, so an expectation of empty text cannot tell a
// missing item from an emptied one.
std::u16string ItemText(DriverContext* ctx, uint16_t id) {
    WCHAR text[260] = {};
    const ItemRecord* item = OptFindItem(ctx, id);
    if (item != nullptr) OptGetItemText(ctx, item, text);
    return text;
}

// Stands in for the engine's modal runner. It records the item's text before overwriting it, and
// types g_typed only for IDOK, so a cancelled or failed run (-1) leaves the item as the caller set
// it. The accept flag is 1 for IDOK and IDYES and 0 for IDNO, IDCANCEL and -1, in step with the
// returned value.
int fake_sub_dialog(DriverContext* ctx, uint32_t, uint16_t dialog, HWND) {
    g_runs.push_back({dialog, g_reentryItem != 0 ? ItemText(ctx, g_reentryItem) : u""});
    if (g_reentryItem != 0 && g_result == IDOK)
        OptSetItemText(ctx, OptFindItem(ctx, g_reentryItem), g_typed.c_str());
    ctx->work->acceptFlag = g_result == IDOK || g_result == IDYES ? 1 : 0;
    return g_result;
}

// The item that takes the second entry of the job password, which dialog 4005 asks for.
constexpr uint16_t kReentryJob = 1552;

// Runs the real dialogs of the model on one context per test, with only the nested dialogs
// replaced by fake_sub_dialog. The cases of a table share that context, so item values, pending
// bits and focus carry over from one case to the next unless the loop sets them again.
class FmJobType : public UiPrinterTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(UiPrinterTest::SetUp());
        ctx_ = Context(0);
        ASSERT_NE(ctx_, nullptr);
        // The fake's settings are globals and outlive the fixture object, so a test that ended
        // early would otherwise pass its re-entry item or result on to the next one.
        g_runs.clear();
        g_reentryItem = 0;
        g_typed.clear();
        g_result = IDOK;
        PgOverrideRunSubDialog(fake_sub_dialog);
    }
    void TearDown() override {
        // Loops destroy their own dialogs, so the list holds handles that are already gone, and
        // IsWindow skips those. What is left comes from a test that stopped at a failed ASSERT. It
        // has to go before the base class tears down the printer these pages work on.
        for (HWND w : windows_)
            if (IsWindow(w)) DestroyWindow(w);
        PgOverrideRunSubDialog(nullptr);
        UiPrinterTest::TearDown();
    }

    // A dialog of the model through the engine's page procedure.
    HWND Show(uint16_t id) { return OpenEngineDialog(ctx_, id, nullptr, &windows_); }
    // Asks the model's dialog record and not a window handle, so it can be called after OK has
    // closed the dialog. The ID must exist in the model, because the record is used without a null
    // check.
    bool IsOpen(uint16_t id) const { return OptFindDialog(ctx_, id)->window != nullptr; }
    static void Ok(HWND dlg) { Command(dlg, IDOK); }
    // The user types text into an edit: focus, then the text (EN_CHANGE).
    static void TypeInto(HWND dlg, uint16_t edit, const char16_t* text) {
        HWND w = GetDlgItem(dlg, edit);
        SetFocus(w);
        SetWindowTextW(w, text);
        PlatUserRunUntilIdle();
    }
    static std::u16string EditText(HWND dlg, uint16_t edit) {
        WCHAR text[260] = {};
        GetWindowTextW(GetDlgItem(dlg, edit), text, 260);
        return text;
    }
    void SetText(uint16_t id, const char16_t* text) const { OptSetItemText(ctx_, OptFindItem(ctx_, id), text); }
    std::u16string TextOf(uint16_t id) const { return ItemText(ctx_, id); }
    std::u16string Str(uint16_t id) const {
        WCHAR text[1025] = {};
        StgLoadUiString(ctx_, id, text, 1025, TRUE);
        return text;
    }
    // The texts of the boxes shown since index from.
    static std::vector<std::u16string> BoxesSince(DWORD from) {
        // The recorder is indexed from its first box on and reading ends at the first index it
        // does not have. Take PlatGetMessageBoxCount just before the action and pass it as the
        // start.
        std::vector<std::u16string> out;
        PLAT_MESSAGE_BOX box{};
        for (DWORD i = from; PlatGetMessageBox(i, &box); ++i) out.push_back(box.text);
        return out;
    }
    // The expected counterpart of BoxesSince: the same loader turns string IDs into texts in the
    // order given. Comparing the two lists checks the number and order of the boxes as well as
    // their words, so an extra box fails too.
    std::vector<std::u16string> Boxes(std::initializer_list<uint16_t> ids) const {
        std::vector<std::u16string> out;
        for (uint16_t id : ids) out.push_back(Str(id));
        return out;
    }
    // Sends PSN_APPLY to a page; answers its DWLP_MSGRESULT.
    static LONG_PTR Apply(HWND page) {
        // -7 is none of the PSNRET values, so a page that sets no result gives -7 back and not the
        // answer of an earlier apply. Callers that only want "not refused" compare against
        // PSNRET_INVALID_NOCHANGEPAGE, which -7 also satisfies.
        SetWindowLongPtrW(page, DWLP_MSGRESULT, -7);
        PSHNOTIFY notify{};
        notify.hdr.hwndFrom = GetParent(page);
        notify.hdr.code = static_cast<UINT>(PSN_APPLY);
        SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
        PlatUserRunUntilIdle();
        return GetWindowLongPtrW(page, DWLP_MSGRESULT);
    }

    DriverContext* ctx_ = nullptr;
    std::vector<HWND> windows_;
};

// ---------------------------------------------------------------- typing and pasting

TEST_F(FmJobType, PasteFiltersFollowTheEditsTable) {
    // The clipboard column holds raw bytes, because the filters judge bytes under the code page of
    // the case. In "abcdefgh-" the hyphen is byte 9 and lies past the 8 that are looked at; the
    // owner's quote at byte 17 lies past its 16 in the same way.
    const struct {
        const char* name;
        uint16_t dialog;
        uint16_t edit;
        const char* codePage;
        std::string clipboard;
        bool pasted;
    } cases[] = {
        {"eight letters and digits into the user ID", 1019, 2241, "1252", "Ab3d5F7h", true},
        {"a hyphen in the user ID", 1019, 2241, "1252", "AB-12345", false},
        {"double-byte text in the user ID", 1019, 2241, "932", "\x82\xa0\x82\xa2", false},
        {"only the first eight bytes count", 1019, 2241, "1252", "abcdefgh-", true},
        {"a double quote in the owner", 1019, 2423, "1252", "Ann\"e", false},
        {"a quote past the owner's 16 bytes", 1019, 2423, "1252", "0123456789abcdef\"", true},
        {"a lead byte hides its quote-valued trail byte", 1019, 2423, "932", "\x82\x22", true},
        {"a double quote in the merge name", 1019, 2243, "1252", "plan\"b", false},
        {"nothing into a password", 1019, 2245, "1252", "abc", false},
        {"a colon in the authentication user", 4022, 3003, "1252", "user:1", false},
        {"a plain authentication user", 4022, 3003, "1252", "user1", true},
        {"double-byte authentication user", 4022, 3003, "932", "\x82\xa0", false},
        {"nothing into the authentication password", 4022, 3006, "1252", "abc", false},
        {"the network key re-entry takes pastes", 4021, 2999, "1252", "abc", true},
        {"nothing into the network key", 4019, 2988, "1252", "abc", false},
        {"nothing into the disk limit", 4029, 3110, "1252", "12", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The profile value outlasts the case, so each row sets its own code page, and does so
        // before the dialog opens. A row left with 932 from the one before would have its bytes
        // paired differently.
        PlatSetProfileValue("CodePage", c.codePage);
        HWND dlg = Show(c.dialog);
        HWND edit = GetDlgItem(dlg, c.edit);
        ASSERT_NE(edit, nullptr);
        // Opening the dialog may fill the edit from its item. It must be empty before the paste,
        // since the check below takes any text as proof that the paste went through.
        SetWindowTextW(edit, u"");
        ASSERT_TRUE(PlatSetClipboardText(c.clipboard.data(), static_cast<DWORD>(c.clipboard.size())));
        SendMessageW(edit, WM_PASTE, 0, 0);
        EXPECT_EQ(!EditText(dlg, c.edit).empty(), c.pasted);
        DestroyWindow(dlg);
    }
    // The initial settings page's user-ID edit asks the same filter.
    const std::string hyphen = "AB-1";
    ASSERT_TRUE(PlatSetClipboardText(hyphen.data(), static_cast<DWORD>(hyphen.size())));
    // The filter is asked directly with the control ID, without a dialog open. The last row of the
    // table left code page 1252 in force, so the hyphen is judged as a single byte.
    EXPECT_FALSE(FmJobTypePasteAllowed(2241));
    // A clipboard without text lets a filtered paste through.
    ASSERT_TRUE(PlatSetClipboardText(nullptr, 0));
    EXPECT_TRUE(FmJobTypePasteAllowed(2241));
}

// Sends WM_CHAR straight to the edit, so the filter sees one character at a time. A colon is
// refused in the user name 3003 but taken in the password 3006. The tilde and the accented e show
// the limit of the password and key edits: printable ASCII passes, a character beyond it does not.
TEST_F(FmJobType, TypingFiltersFollowTheEditsTable) {
    const struct {
        uint16_t dialog;
        uint16_t edit;
        char16_t typed;
        bool taken;
    } cases[] = {
        {4022, 3003, u':', false}, {4022, 3006, u':', true},   {4022, 3003, u'"', false},
        {4022, 3003, u'a', true},  {4022, 3006, u'\u00e9', false}, {1019, 2423, u'"', false},
        {1019, 2532, u'x', true},  {4019, 2988, u'\u00e9', false}, {4019, 2988, u'~', true},
        {4020, 2996, u'\u00e9', false}, {4021, 2999, u'~', true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dialog << "/" << c.edit << " " << static_cast<int>(c.typed));
        HWND dlg = Show(c.dialog);
        HWND edit = GetDlgItem(dlg, c.edit);
        ASSERT_NE(edit, nullptr);
        SetWindowTextW(edit, u"");
        SendMessageW(edit, WM_CHAR, c.typed, 0);
        // A refused character leaves the edit empty, which differs from the one-character string,
        // so one comparison covers both outcomes.
        EXPECT_EQ(EditText(dlg, c.edit) == std::u16string(1, c.typed), c.taken);
        DestroyWindow(dlg);
    }
}

// ---------------------------------------------------------------- 1019: the job password and the merge file

TEST_F(FmJobType, JobPasswordIsConfirmedByItsReentry) {
    // The job type decides which edit holds the password: 2245 for method 1, 2533 for 3, 3060 for
    // 9 and 3108 for 10. The last three share ITEM_qdmStoredPassword, so the focus check is what
    // tells their edits apart. A result of -1 is a re-entry dialog that could not be run.
    const struct {
        const char* name;
        int64_t method;
        uint16_t edit;
        uint16_t item;
        const char16_t* reentry;
        int result;
        bool differs;   // 10034 shown
        bool closes;
    } cases[] = {
        {"the same text", 1, 2245, ITEM_qdmJOBPassword, u"s3cret", IDOK, false, true},
        {"another text", 9, 3060, ITEM_qdmStoredPassword, u"s3creX", IDOK, true, false},
        {"the re-entry cancelled", 3, 2533, ITEM_qdmStoredPassword, u"", IDCANCEL, false, false},
        {"the re-entry cannot run", 9, 3060, ITEM_qdmStoredPassword, u"", -1, false, false},
        {"another method's edit", 10, 3108, ITEM_qdmStoredPassword, u"s3creX", IDOK, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_runs.clear();
        // The method must be set before Show, because the dialog enables its fields by the job
        // type and only the matching password edit can be used.
        OptSetItemValue(ctx_, ITEM_qdmPrnMethod, c.method);
        SetText(c.item, u"");
        // Method 1 does not close without a user ID (see LockedPrintNeedsUserIdAndPassword). An
        // empty one would bring message 10040 in place of the re-entry.
        SetText(ITEM_qdmUserID, u"ALICE");
        HWND dlg = Show(1019);
        TypeInto(dlg, c.edit, u"s3cret");
        // Planted after the typing and just before OK, so that an empty text at the start of the
        // sub-dialog can only come from the OK handling. A leftover second entry could otherwise
        // match without the user typing it.
        SetText(kReentryJob, u"stale");
        g_reentryItem = kReentryJob;
        g_typed = c.reentry;
        g_result = c.result;
        const DWORD before = PlatGetMessageBoxCount();
        Ok(dlg);
        ASSERT_EQ(g_runs.size(), 1u);
        EXPECT_EQ(g_runs[0].dialog, 4005);
        EXPECT_EQ(g_runs[0].reentryAtStart, u"");
        // The second entry is emptied again whatever the outcome, so no copy of the password stays
        // in the context.
        EXPECT_EQ(TextOf(kReentryJob), u"");
        // Only a second entry that differs is reported. Cancelling, or a dialog that cannot run,
        // also keeps 1019 open and empties the password, but without a box.
        EXPECT_EQ(BoxesSince(before), c.differs ? Boxes({10034}) : std::vector<std::u16string>{});
        EXPECT_EQ(IsOpen(1019), !c.closes);
        EXPECT_EQ(TextOf(c.item), c.closes ? u"s3cret" : u"");
        if (!c.closes) {
            // For "s3cret" against "s3creX" the user sees 10034, the password item is emptied and
            // the focus returns to the edit to type again. None of the refused rows uses method 1,
            // where an empty password would bring 10040 and keep the dialog open at the second OK.
            EXPECT_EQ(GetFocus(), GetDlgItem(dlg, c.edit));
            // A second OK with the password emptied closes without asking.
            g_runs.clear();
            Ok(dlg);
            EXPECT_TRUE(g_runs.empty());
            EXPECT_FALSE(IsOpen(1019));
        }
        // By now the dialog has closed in each case, at the first OK or at the second. The bit has
        // to be down then, because the next case uses the same context.
        EXPECT_EQ(OptGetPendingUpdates(ctx_) & 0x8000000u, 0u);
        DestroyWindow(dlg);
    }
}

TEST_F(FmJobType, UntouchedPasswordIsNotAskedAgain) {
    OptSetItemValue(ctx_, ITEM_qdmPrnMethod, 1);
    SetText(ITEM_qdmUserID, u"ALICE");
    // Set through the item before the dialog opens, so the edit sees no typing. The re-entry
    // belongs to a password changed in this dialog; one that was already stored passes OK unasked.
    SetText(ITEM_qdmJOBPassword, u"kept");
    HWND dlg = Show(1019);
    Ok(dlg);
    EXPECT_TRUE(g_runs.empty());
    EXPECT_FALSE(IsOpen(1019));
    EXPECT_EQ(TextOf(ITEM_qdmJOBPassword), u"kept");
}

// Locked print is held at the printer for its user's password: OK takes it
// only with both the user ID and the password, and names the one missing.
TEST_F(FmJobType, LockedPrintNeedsUserIdAndPassword) {
    // All refusals show the same message 10040, so the focus is what names the missing field. With
    // both missing the user ID comes first.
    const struct {
        const char* name;
        const char16_t* userId;
        const char16_t* password;
        uint16_t focus;  // 0: OK closes
    } cases[] = {
        {"neither", u"", u"", 2241},
        {"no user ID", u"", u"4711", 2241},
        {"no password", u"ALICE", u"", 2245},
        {"both", u"ALICE", u"4711", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OptSetItemValue(ctx_, ITEM_qdmPrnMethod, 1);
        SetText(ITEM_qdmUserID, c.userId);
        SetText(ITEM_qdmJOBPassword, c.password);
        HWND dlg = Show(1019);
        const DWORD before = PlatGetMessageBoxCount();
        Ok(dlg);
        EXPECT_EQ(BoxesSince(before), c.focus != 0 ? Boxes({10040}) : std::vector<std::u16string>{});
        EXPECT_EQ(IsOpen(1019), c.focus != 0);
        if (c.focus != 0) {
            EXPECT_EQ(GetFocus(), GetDlgItem(dlg, c.focus));
        }
        // The password came from the item and not from typing, so even the row that closes must
        // not open the re-entry dialog.
        EXPECT_TRUE(g_runs.empty());
        DestroyWindow(dlg);
    }
}

// The dialog greys the fields that the chosen job type does not send.
TEST_F(FmJobType, FieldsFollowTheChosenJobType) {
    // Each job type is checked against this whole list, so a field wrongly left enabled fails just
    // as one wrongly greyed. For method 1, 2241 and 2245 must be enabled and the other nine
    // disabled.
    const uint16_t edits[] = {2241, 2245, 2533, 3060, 3108, 2423, 2532, 3058, 3059, 3107, 2243};
    const struct {
        const char* name;
        int64_t method;
        std::vector<uint16_t> enabled;
    } cases[] = {
        {"normal print", 0, {}},
        {"locked print", 1, {2241, 2245}},
        {"sample print", 2, {2241}},
        {"stored", 3, {2533, 2423, 2532}},
        {"store and print, into a merge file", 5, {2243}},
        {"save", 6, {2241, 3059}},
        {"register overlay", 7, {}},
        {"hold", 8, {2241, 3058}},
        {"save locked", 9, {2241, 3060, 3059}},
        {"save and print", 10, {2241, 3108, 3107}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OptSetItemValue(ctx_, ITEM_qdmPrnMethod, c.method);
        HWND dlg = Show(1019);
        for (uint16_t edit : edits) {
            const bool want = std::find(c.enabled.begin(), c.enabled.end(), edit) != c.enabled.end();
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(dlg, edit)) != FALSE, want) << edit;
        }
        DestroyWindow(dlg);
    }
}

TEST_F(FmJobType, MergeNameIsCheckedInTheMergeFolder) {
    // Windows on drive D:, the merge files there.
    PlatSetProfileValue("SystemDrive", "D:");
    // "x;y.qmp" exists on purpose: a file test made first would answer 10050, so 10051 shows that
    // the characters are checked before the disk. Win.qmp lies only under the Windows directory
    // and Ext only with the extension prn, so those rows pass only if the folder and extension
    // settings are really used.
    for (const char* file : {"D/Merge/Plan.qmp", "D/Merge/x;y.qmp", "D/Windows/Merge/Win.qmp", "D/Merge/Ext.prn"})
        WriteHostFile(file, "merge");
    const struct {
        const char* name;
        const char16_t* folder;     // "DrvDefJobMergePath"
        const char16_t* extension;  // "DrvDefJobMergeFileExt", null: none
        const char16_t* file;
        uint16_t message;           // 0: OK closes
    } cases[] = {
        {"<OSDRIVE> is the Windows drive", u"<OSDRIVE>\\Merge", nullptr, u"Plan", 10050},
        {"a name not there", u"<OSDRIVE>\\Merge", nullptr, u"Fresh", 0},
        {"a colon, no file test", u"<OSDRIVE>\\Merge", nullptr, u"C:Plan", 10051},
        {"a semicolon even when such a file exists", u"<OSDRIVE>\\Merge", nullptr, u"x;y", 10051},
        {"<OS> is the Windows directory", u"<OS>\\Merge", nullptr, u"Win", 10050},
        {"a plain folder as it is", u"D:\\Merge", nullptr, u"Plan", 10050},
        {"the extension of the settings", u"D:\\Merge", u"prn", u"Ext", 10050},
        {"an empty name is not checked", u"D:\\Merge", nullptr, u"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WritePrivateProfileStringW(u"P1", u"DrvDefJobMergePath", c.folder, iniFile_));
        // A null value deletes the key, so the "prn" of one row does not reach the next. Without
        // the key the extension is qmp: "Plan" in D:\Merge is looked up as D:\Merge\Plan.qmp,
        // found, and answered with 10050.
        ASSERT_TRUE(WritePrivateProfileStringW(u"P1", u"DrvDefJobMergeFileExt", c.extension, iniFile_));
        // Method 5 is the job type that enables the merge name edit 2243, and its name is checked
        // on OK.
        OptSetItemValue(ctx_, ITEM_qdmPrnMethod, 5);
        SetText(ITEM_qdmMergeFileName, c.file);
        HWND dlg = Show(1019);
        const DWORD before = PlatGetMessageBoxCount();
        Ok(dlg);
        EXPECT_EQ(BoxesSince(before), c.message != 0 ? Boxes({c.message}) : std::vector<std::u16string>{});
        EXPECT_EQ(IsOpen(1019), c.message != 0);
        if (c.message != 0) {
            EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 2243));
        }
        DestroyWindow(dlg);
    }
}

// A name counts only if the chosen job type sends that field. A document name is recorded for
// methods 3, 8 and 10 but not for 1, and an owner name for 3 but not for 8, even though the item
// is filled in those rows too.
TEST_F(FmJobType, FilledNameEditsRecordTheCharacterSet) {
    const uint16_t ansi = OptGetAnsiCharsetIndex();
    const struct {
        int64_t method;
        uint16_t item;
        bool recorded;
    } cases[] = {
        {3, ITEM_qdmOwnerName, true}, {3, ITEM_qdmDocumentName, true}, {8, ITEM_qdmDocumentName, true},
        {10, ITEM_qdmDocumentName, true}, {1, ITEM_qdmDocumentName, false}, {8, ITEM_qdmOwnerName, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << "/" << c.item);
        // Both names are emptied first, because a name left by the previous row could cause the
        // recording by itself.
        for (uint16_t id : {ITEM_qdmOwnerName, ITEM_qdmDocumentName}) SetText(id, u"");
        SetText(c.item, u"Report");
        SetText(ITEM_qdmUserID, u"ALICE");  // what locked print needs besides
        SetText(ITEM_qdmJOBPassword, u"4711");
        // A marker value: if it is still there after OK, the character set was not written.
        OptSetItemValue(ctx_, ITEM_qdmCharSet, 0x7777);
        OptSetItemValue(ctx_, ITEM_qdmPrnMethod, c.method);
        HWND dlg = Show(1019);
        Ok(dlg);
        EXPECT_FALSE(IsOpen(1019));
        EXPECT_EQ(Value(ctx_, ITEM_qdmCharSet), c.recorded ? ansi : 0x7777);
        DestroyWindow(dlg);
    }
}

TEST_F(FmJobType, RefusedChangeMovesTheFocusByItsMessage) {
    // Messages 486 and 487 show texts 10003 and 10004 (the user ID's); 488 another text.
    const struct {
        uint64_t symbol;
        bool userId;
    } cases[] = {{486, true}, {487, true}, {488, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        OptSetItemValue(ctx_, ITEM_qdmPrnMethod, 9);
        SetText(ITEM_qdmStoredPassword, u"kept");
        HWND dlg = Show(1019);
        // The focus starts on a third edit that method 9 also enables, so finding it on 2241 or
        // 3060 proves that the message moved it.
        SetFocus(GetDlgItem(dlg, 3059));
        SendMessageW(dlg, PG_WM_REFUSED, c.symbol, 0);
        PlatUserRunUntilIdle();
        EXPECT_EQ(GetFocus(), GetDlgItem(dlg, c.userId ? 2241 : 3060));
        // A refusal about the user ID leaves the password alone. Any other one, here 488, sends
        // the user back to the password and empties it.
        EXPECT_EQ(TextOf(ITEM_qdmStoredPassword), c.userId ? u"kept" : u"");
        DestroyWindow(dlg);
    }
}

// ---------------------------------------------------------------- 4019: the network key on apply

TEST_F(FmJobType, NetworkKeyIsConfirmedOnApplyAfterItsEditHadTheFocus) {
    // The key is asked again only when its edit had the focus and secure mode is on. The last two
    // rows drop one condition each and still offer the wrong "k3X", so a re-entry run by mistake
    // would show up as a refusal.
    const struct {
        const char* name;
        bool focused;
        bool secure;
        const char16_t* reentry;
        int result;
        bool asked;
        bool differs;   // 12014 shown
        bool kept;      // the key stays and the page applies
    } cases[] = {
        {"the same key", true, true, u"k3y", IDOK, true, false, true},
        {"another key", true, true, u"k3X", IDOK, true, true, false},
        {"the re-entry cancelled", true, true, u"", IDCANCEL, true, false, false},
        {"the re-entry cannot run", true, true, u"", -1, true, false, false},
        {"the edit never had the focus", false, true, u"k3X", IDOK, false, false, true},
        {"secure mode off", true, false, u"k3X", IDOK, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_runs.clear();
        OptSetItemValue(ctx_, ITEM_qdmPrnFuncAuthenticationMode, 1);
        OptSetItemValue(ctx_, ITEM_qdmPrnFuncAuthenticationSecureMode, c.secure ? 1 : 0);
        HWND page = Show(4019);
        if (c.focused) SetFocus(GetDlgItem(page, 2988));
        // The key is written through the item, not typed. What triggers the question is therefore
        // the focus the edit had, unlike the job password of 1019, which is asked again after
        // typing.
        SetText(ITEM_wdmAuthenticationNetworkKey, u"k3y");
        g_reentryItem = ITEM_wdmChkAuthenticationNetworkKey;
        g_typed = c.reentry;
        g_result = c.result;
        const DWORD before = PlatGetMessageBoxCount();
        const LONG_PTR answer = Apply(page);
        ASSERT_EQ(g_runs.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(g_runs[0].dialog, 4021);
        }
        EXPECT_EQ(TextOf(ITEM_wdmChkAuthenticationNetworkKey), u"");
        EXPECT_EQ(BoxesSince(before), c.differs ? Boxes({12014}) : std::vector<std::u16string>{});
        // Each kind of failed re-entry empties the key, also when the user only cancelled, so an
        // unconfirmed key cannot be applied by pressing the button again.
        EXPECT_EQ(TextOf(ITEM_wdmAuthenticationNetworkKey), c.kept ? u"k3y" : u"");
        if (c.kept) {
            EXPECT_NE(answer, PSNRET_INVALID_NOCHANGEPAGE);
            EXPECT_EQ(OptGetPendingUpdates(ctx_) & 0x400000u, 0u);
        } else {
            // This answer keeps the property sheet open on this page, so the user can type the key
            // again.
            EXPECT_EQ(answer, PSNRET_INVALID_NOCHANGEPAGE);
        }
        // A reset forgets the focus.
        PSHNOTIFY reset{};
        reset.hdr.code = static_cast<UINT>(PSN_RESET);
        // The cases share one context. A focus still remembered from a refused case could make the
        // following row, whose edit never had the focus, ask for the key.
        SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&reset));
        EXPECT_EQ(OptGetPendingUpdates(ctx_) & 0x400000u, 0u);
        DestroyWindow(page);
    }
}

// The owner page's apply check, before it commits the sheet, asks for the
// key as the page's PSN_APPLY does: a failed second entry refuses (answer 1)
// and empties the key; a key taken there is not asked again by the page's
// own PSN_APPLY that follows.
TEST_F(FmJobType, NetworkKeyIsAskedOnceWhenTheOwnerPageChecksFirst) {
    const struct {
        const char* name;
        const char16_t* reentry;
        int result;
        int refused;
    } cases[] = {
        {"the same key", u"k3y", IDOK, 0},
        {"another key", u"k3X", IDOK, 1},
        {"the re-entry cancelled", u"", IDCANCEL, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_runs.clear();
        OptSetItemValue(ctx_, ITEM_qdmPrnFuncAuthenticationMode, 1);
        OptSetItemValue(ctx_, ITEM_qdmPrnFuncAuthenticationSecureMode, 1);
        HWND page = Show(4019);
        SetFocus(GetDlgItem(page, 2988));
        SetText(ITEM_wdmAuthenticationNetworkKey, u"k3y");
        g_reentryItem = ITEM_wdmChkAuthenticationNetworkKey;
        g_typed = c.reentry;
        g_result = c.result;
        DialogRecord* record = OptFindDialog(ctx_, 4019);
        ASSERT_NE(record, nullptr);
        // The check is offered with the dialog record and a null window, so the page has to be
        // found through its record. The answer is 1 to refuse and 0 to let the commit go on.
        EXPECT_EQ(PrnOfferModuleUiMessage(ctx_, record, nullptr, PG_WM_APPLY_CHECK, 0, 0), c.refused);
        ASSERT_EQ(g_runs.size(), 1u);
        EXPECT_EQ(g_runs[0].dialog, 4021);
        EXPECT_EQ(TextOf(ITEM_wdmAuthenticationNetworkKey), c.refused ? u"" : u"k3y");
        if (!c.refused) {
            EXPECT_NE(Apply(page), PSNRET_INVALID_NOCHANGEPAGE);
            // Still one run: the accepted "k3y" was asked for by the check above, and the page's
            // own apply adds no second question.
            EXPECT_EQ(g_runs.size(), 1u);
        }
        DestroyWindow(page);
    }
}

// ---------------------------------------------------------------- 4022: authentication

TEST_F(FmJobType, AuthenticationConfirmsThePasswordAndTellsTheJobControl) {
    InstallJobControl();
    const struct {
        const char* name;
        const char16_t* user;
        const char16_t* reentry;
        bool differs;   // 12013 shown, the dialog stays
        bool noUser;    // the component is told (code 9)
    } cases[] = {
        {"user and password", u"bob", u"pw1", false, false},
        {"an empty user name still notifies", u"", u"pw1", false, true},
        {"another password", u"bob", u"pwX", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Configure("");
        g_runs.clear();
        OptSetItemValue(ctx_, ITEM_qdmPrnFuncAuthenticationMode, 1);
        HWND dlg = Show(4022);
        TypeInto(dlg, 3003, c.user);
        TypeInto(dlg, 3006, u"pw1");
        EXPECT_EQ(TextOf(ITEM_wdmAuthenticationUserName), c.user);
        EXPECT_EQ(TextOf(ITEM_wdmAuthenticationPassword), u"pw1");
        // Set only after the typing, and g_result is still the IDOK from SetUp. The fake therefore
        // accepts in every row and only the text it types decides.
        g_reentryItem = ITEM_wdmChkAuthenticationPassword;
        g_typed = c.reentry;
        const DWORD before = PlatGetMessageBoxCount();
        Ok(dlg);
        ASSERT_EQ(g_runs.size(), 1u);
        EXPECT_EQ(g_runs[0].dialog, 4020);
        EXPECT_EQ(TextOf(ITEM_wdmChkAuthenticationPassword), u"");
        EXPECT_EQ(BoxesSince(before), c.differs ? Boxes({12013}) : std::vector<std::u16string>{});
        EXPECT_EQ(IsOpen(4022), c.differs);
        const std::vector<std::string> log = JobLog();
        bool notified = false;
        // The log holds other lines besides the notification, so it is searched for the one
        // wanted. An empty user name adds "notify 9" but does not stop the dialog from closing.
        for (const std::string& line : log) notified = notified || line == "notify 9";
        EXPECT_EQ(notified, c.noUser);
        if (c.differs) {
            // The two passwords are compared before the job control is told anything. With "pwX"
            // the log stays empty, the password is emptied and the focus returns to its edit.
            EXPECT_TRUE(log.empty());
            EXPECT_EQ(TextOf(ITEM_wdmAuthenticationPassword), u"");
            EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 3006));
        } else {
            EXPECT_FALSE(log.empty());
            EXPECT_EQ(TextOf(ITEM_wdmAuthenticationUserName), c.user);
        }
        DestroyWindow(dlg);
    }
}

// The three values are made-up words that nothing else would write, so finding one in a file means
// that it leaked from the items.
TEST_F(FmJobType, AuthenticationValuesReachNoStoredSettings) {
    OptSetItemValue(ctx_, ITEM_qdmPrnFuncAuthenticationMode, 1);
    HWND dlg = Show(4022);
    TypeInto(dlg, 3003, u"zqUserQz");
    TypeInto(dlg, 3006, u"zqPassQz");
    SetText(ITEM_wdmAuthenticationNetworkKey, u"zqKeyQz");
    g_reentryItem = ITEM_wdmChkAuthenticationPassword;
    g_typed = u"zqPassQz";
    Ok(dlg);
    ASSERT_FALSE(IsOpen(4022));
    // Without this the test could pass for nothing: the password has to be in the context at the
    // moment of the export.
    ASSERT_EQ(TextOf(ITEM_wdmAuthenticationPassword), u"zqPassQz");
    ASSERT_TRUE(StgExportRestoreFile(printer_, u"C:\\_quma\\auth.rst", RST_CLASS_PRESET, ctx_));
    for (const char* file : {"C/_quma/auth.rst", "C/_quma/QM52T417.ini"}) {
        SCOPED_TRACE(file);
        std::string bytes = ReadHostFile(file);
        ASSERT_FALSE(bytes.empty());
        // The files may be UTF-16: look at the bytes without the zeros.
        std::string narrow;
        // In UTF-16 an ASCII letter is its byte and a zero, so "zq" is stored as 7A 00 71 00.
        // Dropping the zeros gives "zq" again, and one search serves both encodings.
        for (char b : bytes)
            if (b != 0) narrow.push_back(b);
        for (const char* secret : {"zqUserQz", "zqPassQz", "zqKeyQz"}) {
            const size_t at = narrow.find(secret);
            // On a failure this prints up to 300 bytes before the find, 400 in all, to show which
            // entry holds the value.
            EXPECT_EQ(at, std::string::npos) << narrow.substr(at > 300 ? at - 300 : 0, 400);
        }
    }
}

// ---------------------------------------------------------------- user code, disk limit, service settings

TEST_F(FmJobType, UserCodeClosesOnlyWhenConfirmed) {
    // Dialog 1028 asks a yes-or-no question, so only IDYES closes 1027. A question that could not
    // be shown (-1) counts as not confirmed.
    const struct {
        int result;
        bool closes;
    } cases[] = {{IDYES, true}, {IDNO, false}, {IDCANCEL, false}, {-1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        g_runs.clear();
        g_result = c.result;
        HWND dlg = Show(1027);
        Ok(dlg);
        ASSERT_EQ(g_runs.size(), 1u);
        EXPECT_EQ(g_runs[0].dialog, 1028);
        EXPECT_EQ(IsOpen(1027), !c.closes);
        DestroyWindow(dlg);
    }
}

TEST_F(FmJobType, DiskLimitIsKeptAsPrinterData) {
    HWND dlg = Show(4029);
    // Set after the dialog is open, so nothing it does while opening can replace the value. OK
    // refuses -1: the dialog stays, the focus goes to the edit and no printer data is written.
    OptSetItemValue(ctx_, ITEM_qdmDiskSpace, -1);
    Ok(dlg);
    EXPECT_TRUE(IsOpen(4029));
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 3110));
    EXPECT_NE(Read(u"DiskLimit").rc, static_cast<DWORD>(ERROR_SUCCESS));
    OptSetItemValue(ctx_, ITEM_qdmDiskSpace, 2048);
    Ok(dlg);
    EXPECT_FALSE(IsOpen(4029));
    const Stored stored = Read(u"DiskLimit");
    ASSERT_EQ(stored.rc, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(stored.type, static_cast<DWORD>(REG_DWORD));
    // 2048 is 0x800, which a little-endian DWORD stores as 00 08 00 00.
    EXPECT_EQ(stored.bytes, (std::vector<uint8_t>{0x00, 0x08, 0, 0}));
}

TEST_F(FmJobType, ServiceSettingsKeepTheirSwitchesAndAskTheDiskLimit) {
    const DWORD one = 1;
    // Written beforehand so that its absence below proves a deletion. A switch that is off is
    // removed from the printer data and not stored as 0.
    Write(u"QDFSave", REG_DWORD, &one, sizeof one);
    OptSetItemValue(ctx_, ITEM_qdmHidden2Func3, 1);
    OptSetItemValue(ctx_, ITEM_qdmHidden2Func4, 0);
    OptSetItemValue(ctx_, ITEM_qdmHidden2Func5, 1);
    HWND dlg = Show(1065);
    g_result = IDCANCEL;
    Ok(dlg);
    ASSERT_EQ(g_runs.size(), 1u);
    EXPECT_EQ(g_runs[0].dialog, 4029);
    EXPECT_TRUE(IsOpen(1065));
    // The switches are stored even though the disk-limit dialog was cancelled. The cancel only
    // keeps 1065 open, and the second OK, with the disk limit accepted, closes it.
    const Stored kept = Read(u"QMFSave");
    ASSERT_EQ(kept.rc, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(kept.bytes, (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(Read(u"QDFSave").rc, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    g_result = IDOK;
    Ok(dlg);
    EXPECT_FALSE(IsOpen(1065));
}

TEST_F(FmJobType, ServiceGestureOpensTheServiceSettingsOnlyForTheCaller) {
    for (int64_t caller : {0, 1}) {
        SCOPED_TRACE(caller);
        g_runs.clear();
        OptSetItemValue(ctx_, ITEM_qdmCallSrc, caller);
        DialogRecord* page = OptFindDialog(ctx_, 1002);
        ModuleEventDialogControl event{page, nullptr};
        // The answer is 1 for both callers, so it does not tell whether the dialog opened; the
        // recorded runs do.
        EXPECT_EQ(FmJobTypeNotify(ctx_, OPT_EVENT_SERVICE_GESTURE, &event, nullptr), 1);
        ASSERT_EQ(g_runs.size(), caller == 1 ? 1u : 0u);
        if (caller == 1) {
            EXPECT_EQ(g_runs[0].dialog, 1065);
        }
    }
}

TEST_F(FmJobType, ActionsBeyondTheSharedCore) {
    OptSetItemValue(ctx_, ITEM_dmCopies, 4);
    EXPECT_EQ(FmJobTypeAction(ctx_, OPT_ACTION_COPIES_TO_SEPARATION, nullptr), 1);
    EXPECT_EQ(Value(ctx_, ITEM_qdmSeparationSheetCycle), 4);
    // An action number this function does not handle answers 0, against the 1 of the handled one
    // above.
    EXPECT_EQ(FmJobTypeAction(ctx_, 251, nullptr), 0);
}

}  // namespace
