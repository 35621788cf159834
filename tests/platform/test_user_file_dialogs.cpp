// The classic file dialogs, headless: the controls filled from the machine
// root's folders, the names a script types and what lpstrFile then holds,
// filters and folder changes, the buffer-size protocol, the hook's part
// (its own IDOK, EndDialog, refusals) and the calls refused up front.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "commdlg.h"
#include "dlgs.h"
#include "errhandlingapi.h"
#include "libloaderapi.h"
#include "plat_fixture.h"
#include "plat_test.h"
#include "plat_user_test.h"
#include "windows.h"
#include "winerror.h"

namespace {

// Templates of the host program's resource script: the restore-file
// dialog with its extra button, and a smaller one without the file list.
const char kScript[] =
    "dialog 4002 0 0 300 200 0 \"Restore\"\n"
    "control EDIT 1152 10 10 100 12 0 \"\"\n"
    "control LISTBOX 1120 10 30 100 80 1 \"\"\n"
    "control LISTBOX 1121 120 30 100 80 1 \"\"\n"
    "control COMBOBOX 1136 10 120 100 40 3 \"\"\n"
    "control COMBOBOX 1137 120 120 100 40 3 \"\"\n"
    "control BUTTON 1 230 10 50 14 1 \"OK\"\n"
    "control BUTTON 2 230 30 50 14 0 \"Cancel\"\n"
    "control BUTTON 5001 230 50 50 14 0 \"New\"\n"
    "end\n";

// Each entry is a display text and a pattern, both ended by a null. The null written after the
// last pattern plus the literal's own terminator form the double null that closes the list, so
// neither may be dropped.
const char16_t kFilter[] = u"Restore files\0*.rst\0All files\0*.*\0";

// A script whose steps are test functions, one per idle turn of the loop.
struct Steps {
    // Steps usually capture locals of the test by reference. That works because the dialog call
    // blocks until the dialog has ended, while those locals are still alive.
    std::vector<std::function<void(HWND)>> steps;
    // Static, so that it can be handed over as a plain function pointer, with the object coming
    // back through context. It answers FALSE once step is past the end. The tests that expect an
    // input wait count of 0 need scripts that end the dialog themselves.
    static BOOL run(HWND window, UINT step, void* context) {
        auto* self = static_cast<Steps*>(context);
        if (step >= self->steps.size()) return FALSE;
        self->steps[step](window);
        return TRUE;
    }
};

// Everything here is sent, not posted, so the hook and the dialog have dealt with the name by the
// time this returns and a step can read the lists straight after it.
void type_and_ok(HWND dlg, const char16_t* name) {
    SetDlgItemTextW(dlg, edt1, name);
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDOK)));
}

// It has the signature of a step, so tests put it directly into a steps list as well as calling
// it.
void cancel(HWND dlg) { SendMessageW(dlg, WM_COMMAND, IDCANCEL, 0); }

// The combo flag must match the control's class, since list boxes and combo boxes use different
// message numbers for the same question. A count of zero or an error value gives an empty vector.
std::vector<std::u16string> list_items(HWND dlg, int id, bool combo) {
    std::vector<std::u16string> out;
    const LRESULT n = SendDlgItemMessageW(dlg, id, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        // Neither LB_GETTEXT nor CB_GETLBTEXT is told the buffer's size, so an entry has to fit in
        // MAX_PATH characters with its terminator.
        WCHAR text[MAX_PATH];
        SendDlgItemMessageW(dlg, id, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i),
                            reinterpret_cast<LPARAM>(text));
        out.push_back(text);
    }
    return out;
}

std::u16string item_text(HWND dlg, int id) {
    WCHAR text[MAX_PATH];
    GetDlgItemTextW(dlg, id, text, MAX_PATH);
    return text;
}

// The hook: records WM_INITDIALOG's lParam and acts on button 5001 as the
// test's mode says.
enum class HookMode { Pass, RefuseOk, OwnOk, EndDialog, PostCancel, FilterPick };
// The hook receives no pointer to the fixture, so its mode and what it records live in globals.
// SetUp resets them, and a test that runs several modes has to set the mode again before each
// dialog.
HookMode g_mode = HookMode::Pass;
LPARAM g_initParam = 0;
// Counts the IDOK commands that reach the hook, including those it sends itself while handling
// button 5001 or a filter change.
int g_okSeen = 0;

// A nonzero answer to WM_COMMAND means the hook has dealt with it and the dialog's own handling is
// skipped; zero lets the dialog go on. RefuseOk relies on this to keep the dialog open after OK.
UINT_PTR hook(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        g_initParam = lParam;
        return TRUE;
    }
    if (msg != WM_COMMAND) return 0;
    // Only the low word is compared, so a bare IDOK and one carrying BN_CLICKED both count. The
    // test comes before the switch on the mode, so OK is counted in every mode.
    if (LOWORD(wParam) == IDOK) {
        ++g_okSeen;
        return g_mode == HookMode::RefuseOk ? 1 : 0;
    }
    if (LOWORD(wParam) == cmb1 && HIWORD(wParam) == CBN_SELCHANGE && g_mode == HookMode::FilterPick) {
        // As the driver's hook does: the pattern into the edit, then IDOK.
        SetDlgItemTextW(dlg, edt1, SendDlgItemMessageW(dlg, cmb1, CB_GETCURSEL, 0, 0) == 1 ? u"*.*" : u"*.rst");
        // This enters the hook again with IDOK. The mode is not RefuseOk, so the inner call
        // answers 0 and the dialog applies the pattern just typed. The outer call then answers 1,
        // which skips the dialog's own reaction to the filter change.
        SendMessageW(dlg, WM_COMMAND, IDOK, 0);
        return 1;
    }
    if (LOWORD(wParam) != 5001) return 0;
    switch (g_mode) {
    case HookMode::OwnOk:
        // The nested IDOK passes through the hook's first branch, is counted once and answered
        // with 0, so the dialog accepts the typed name although button 5001 was pressed.
        SendMessageW(dlg, WM_COMMAND, IDOK, 0);
        return 1;
    case HookMode::EndDialog:
        // Ends the dialog without any IDOK, so g_okSeen stays 0, the call answers FALSE and the
        // caller's buffer keeps its text.
        EndDialog(dlg, IDCANCEL);
        return 1;
    case HookMode::PostCancel:
        // Posted rather than sent: the cancel arrives through the message queue after the hook has
        // returned, not nested inside this call.
        PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
        return 1;
    default:
        return 0;
    }
}

class PlatUserFileDialogs : public PlatTest {
protected:
    void SetUp() override {
        PlatTest::SetUp();
        // The host program's module name carries the script.
        WCHAR path[MAX_PATH];
        DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::u16string full(path, n);
        // The script is registered under the bare file name: "C:\Dir\host.exe" gives "host.exe".
        // Without a backslash find_last_of returns npos, and npos + 1 wraps to 0, which keeps the
        // whole name.
        ASSERT_TRUE(PlatRegisterResourceScript(full.substr(full.find_last_of(u'\\') + 1).c_str(), kScript, nullptr));
        instance_ = GetModuleHandleW(nullptr);
        // The upper-case extension of b.RST checks that filters ignore case, c.txt is what *.rst
        // must hide, and Old exists as a sub-folder because of the file inside it.
        for (const char* f : {"C/Data/Rst/a.rst", "C/Data/Rst/b.RST", "C/Data/Rst/c.txt", "C/Data/Rst/Old/x.rst"})
            WriteHostFile(f, "x");
        g_mode = HookMode::Pass;
        g_initParam = 0;
        g_okSeen = 0;
        // lpstrFile is read as well as written. An empty string means no initial name, in which
        // case the edit control starts with the filter's pattern.
        file_[0] = 0;
    }

    // A request that succeeds as it stands, from which tests change single fields. Take a new one
    // for each call, because the dialog writes offsets back into the structure. lpstrFile points
    // to the fixture's file_, so text left there is carried into the next call.
    OPENFILENAMEW ofn(DWORD templateId = 4002) {
        OPENFILENAMEW o{};
        o.lStructSize = sizeof o;
        o.hInstance = instance_;
        o.lpstrFilter = kFilter;
        o.nFilterIndex = 1;
        o.lpstrFile = file_;
        o.nMaxFile = MAX_PATH;
        o.lpstrInitialDir = u"C:\\Data\\Rst";
        // Given without a dot and added to names that have no extension, so "new" becomes
        // "new.rst".
        o.lpstrDefExt = u"rst";
        // The hook and template flags make lpfnHook, hInstance and lpTemplateName count; with the
        // flags set, a null in one of those fields is refused. OFN_EXPLORER is absent because
        // these are the classic dialogs, and setting it is refused too.
        o.Flags = OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE;
        o.lpfnHook = hook;
        o.lpTemplateName = MAKEINTRESOURCEW(templateId);
        return o;
    }

    HINSTANCE instance_ = nullptr;
    WCHAR file_[MAX_PATH];
    Steps steps_;
};

TEST_F(PlatUserFileDialogs, ControlsAreFilledAndOkNamesTheFile) {
    OPENFILENAMEW o = ofn();
    WCHAR title[32] = {};
    o.lpstrFileTitle = title;
    o.nMaxFileTitle = 32;
    std::vector<std::u16string> folders, files, filters, drives;
    std::u16string edit, caption;
    // -2 is neither an index nor LB_ERR (-1), so a step that never ran cannot pass for a real
    // answer.
    LRESULT folderSel = -2, filterSel = -2;
    steps_.steps = {[&](HWND dlg) {
        folders = list_items(dlg, lst2, false);
        folderSel = SendDlgItemMessageW(dlg, lst2, LB_GETCURSEL, 0, 0);
        files = list_items(dlg, lst1, false);
        filters = list_items(dlg, cmb1, true);
        filterSel = SendDlgItemMessageW(dlg, cmb1, CB_GETCURSEL, 0, 0);
        drives = list_items(dlg, cmb2, true);
        edit = item_text(dlg, edt1);
        WCHAR text[32];
        GetWindowTextW(dlg, text, 32);
        caption = text;
        // Must come last in the step: the accepted name ends the dialog, and the controls have to
        // be read before that.
        type_and_ok(dlg, u"new");
    }};
    // The script has to be registered before the dialog call, which does not return until the
    // dialog is over.
    PlatUserOnDialogShown(4002, Steps::run, &steps_);
    ASSERT_TRUE(GetOpenFileNameW(&o));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(g_initParam, reinterpret_cast<LPARAM>(&o));
    // The drive first, each folder after it (the current one selected), then its sub-folders.
    EXPECT_EQ(folders, (std::vector<std::u16string>{u"C:", u"Data", u"Rst", u"Old"}));
    // Index 2 is "Rst", the current folder: the drive is 0, "Data" is 1, and the sub-folder "Old"
    // follows at 3.
    EXPECT_EQ(folderSel, 2);
    EXPECT_EQ(files, (std::vector<std::u16string>{u"a.rst", u"b.RST"}));
    EXPECT_EQ(filters, (std::vector<std::u16string>{u"Restore files", u"All files"}));
    // The combo box counts from 0 while nFilterIndex counts from 1, so selection 0 here and
    // nFilterIndex 1 below name the same filter.
    EXPECT_EQ(filterSel, 0);
    EXPECT_EQ(drives, (std::vector<std::u16string>{u"C:"}));
    EXPECT_EQ(edit, u"*.rst");
    EXPECT_EQ(caption, u"Open");
    EXPECT_EQ(std::u16string(file_), u"C:\\Data\\Rst\\new.rst");
    // "C:\" is 3 characters, "Data\" 5 and "Rst\" 4, so the name starts at offset 12. "new." takes
    // 4 more, which puts the extension at 16.
    EXPECT_EQ(o.nFileOffset, 12);
    EXPECT_EQ(o.nFileExtension, 16);
    EXPECT_EQ(std::u16string(title), u"new.rst");
    EXPECT_EQ(o.nFilterIndex, 1u);
    EXPECT_EQ(PlatUserGetInputWaitCount(), 0u);
}

TEST_F(PlatUserFileDialogs, NamesFoldersAndFilters) {
    // Actions: "name" types it and presses OK; "#folders N" double-clicks
    // entry N of the folder list; "#filter N" picks filter N; "#cancel".
    struct Case {
        std::vector<std::u16string> actions;
        std::u16string path;  // "" : no file (the dialog was cancelled)
        // Offset of the first character after the dot: 14 for "C:\Data\Rst\x.rst", as
        // "C:\Data\Rst\" is 12 and "x." is 2. A name ending in a dot gets no default extension and
        // reports 0.
        WORD extension;
        // An empty list means that the files are not compared, as in the row that moves up to
        // C:\Data.
        std::vector<std::u16string> filesAtEnd;
    } cases[] = {
        {{u"x.rst"}, u"C:\\Data\\Rst\\x.rst", 14, {u"a.rst", u"b.RST"}},
        {{u"  spaced.rst  "}, u"C:\\Data\\Rst\\spaced.rst", 19, {u"a.rst", u"b.RST"}},
        {{u"dot."}, u"C:\\Data\\Rst\\dot.", 0, {u"a.rst", u"b.RST"}},
        {{u"\\top.rst"}, u"C:\\top.rst", 7, {u"a.rst", u"b.RST"}},
        {{u"C:\\Windows\\w"}, u"C:\\Windows\\w.rst", 13, {u"a.rst", u"b.RST"}},
        {{u"..\\up.rst"}, u"C:\\Data\\up.rst", 11, {u"a.rst", u"b.RST"}},
        {{u"Old", u"y.rst"}, u"C:\\Data\\Rst\\Old\\y.rst", 18, {u"x.rst"}},
        {{u"*.txt", u"c.txt"}, u"C:\\Data\\Rst\\c.txt", 14, {u"c.txt"}},
        {{u"Old\\*.rst", u"#cancel"}, u"", 0, {u"x.rst"}},
        {{u"#folders 1", u"d.rst"}, u"C:\\Data\\d.rst", 10, {}},
        {{u"#folders 3", u"#cancel"}, u"", 0, {u"x.rst"}},
        {{u"#filter 1", u"#cancel"}, u"", 0, {u"a.rst", u"b.RST", u"c.txt"}},
        {{u"Nowhere\\z.rst", u"#cancel"}, u"", 0, {u"a.rst", u"b.RST"}},  // no such folder: the dialog stays
        {{u"", u"#cancel"}, u"", 0, {u"a.rst", u"b.RST"}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        std::vector<std::u16string> filesAtEnd;
        // The old steps hold references to the previous round's filesAtEnd, which no longer
        // exists, so they must go before a new dialog runs.
        steps_.steps.clear();
        for (const std::u16string& a : c.actions)
            steps_.steps.push_back([&filesAtEnd, a](HWND dlg) {
                // rfind with position 0 can match only at the start, which makes it a prefix test.
                // The index is the action's last character, so it is limited to a single digit.
                if (a.rfind(u"#folders ", 0) == 0) {
                    SendDlgItemMessageW(dlg, lst2, LB_SETCURSEL, a.back() - u'0', 0);
                    // Setting the selection by message sends no notification to the parent, so the
                    // double-click a user would cause is sent by hand. The filter branch does the
                    // same with CBN_SELCHANGE.
                    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(lst2, LBN_DBLCLK), 0);
                } else if (a.rfind(u"#filter ", 0) == 0) {
                    SendDlgItemMessageW(dlg, cmb1, CB_SETCURSEL, a.back() - u'0', 0);
                    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), 0);
                } else if (a == u"#cancel") {
                    filesAtEnd = list_items(dlg, lst1, false);
                    cancel(dlg);
                    return;
                } else {
                    type_and_ok(dlg, a.c_str());
                }
                // Runs after every step but a cancel, so the last step's list is the one compared.
                // It also works after an accepted name: ending a dialog only marks it, and its
                // controls stay until the running message has been handled.
                filesAtEnd = list_items(dlg, lst1, false);
            });
        PlatUserOnDialogShown(4002, Steps::run, &steps_);
        // A marker that shows whether the buffer was written: after a cancel it must still be
        // there.
        wcscpy_s(file_, MAX_PATH, u"untouched");
        OPENFILENAMEW o = ofn();
        EXPECT_EQ(GetOpenFileNameW(&o), c.path.empty() ? FALSE : TRUE);
        EXPECT_EQ(CommDlgExtendedError(), 0u);
        EXPECT_EQ(std::u16string(file_), c.path.empty() ? u"untouched" : c.path);
        if (!c.path.empty()) {
            EXPECT_EQ(o.nFileExtension, c.extension);
        }
        if (!c.filesAtEnd.empty()) {
            EXPECT_EQ(filesAtEnd, c.filesAtEnd);
        }
    }
    // The count covers the whole table, not one row. The empty name, which also leaves the dialog
    // open, must therefore not beep.
    EXPECT_EQ(PlatGetBeepCount(), 1u);  // the missing folder
    EXPECT_EQ(PlatUserGetInputWaitCount(), 0u);
}

TEST_F(PlatUserFileDialogs, BufferTooSmallGivesTheSizeNeeded) {
    // "C:\Data\Rst\a.rst" is 18 characters with its terminator.
    for (DWORD size : {17u, 18u}) {
        SCOPED_TRACE(size);
        steps_.steps = {[](HWND dlg) { type_and_ok(dlg, u"a.rst"); }};
        PlatUserOnDialogShown(4002, Steps::run, &steps_);
        OPENFILENAMEW o = ofn();
        o.nMaxFile = size;
        // The round with size 17 leaves a number in the first character. Without this reset the
        // next call would read it as an initial file name.
        file_[0] = 0;
        EXPECT_EQ(GetOpenFileNameW(&o), size == 18 ? TRUE : FALSE);
        if (size == 17) {
            EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
            // On this error the first element holds the needed size as a number, terminator
            // included, and not text.
            EXPECT_EQ(file_[0], 18);
        } else {
            EXPECT_EQ(CommDlgExtendedError(), 0u);
            EXPECT_EQ(std::u16string(file_), u"C:\\Data\\Rst\\a.rst");
        }
    }
}

TEST_F(PlatUserFileDialogs, TheHooksPart) {
    struct Case {
        HookMode mode;
        const char16_t* action;  // "5001": the name is typed and button 5001 pressed
        BOOL result;
        int okSeen;
    } cases[] = {
        {HookMode::Pass, u"ok", TRUE, 1},
        {HookMode::RefuseOk, u"ok", FALSE, 1},  // refused, then cancelled
        {HookMode::OwnOk, u"5001", TRUE, 1},
        {HookMode::EndDialog, u"5001", FALSE, 0},
        {HookMode::PostCancel, u"5001", FALSE, 0},
        {HookMode::Pass, u"close", FALSE, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        g_mode = cases[i].mode;
        // The counter is compared per row, so a count left from the row before would spoil the
        // result.
        g_okSeen = 0;
        const std::u16string action = cases[i].action;
        // The closing cancel step is what ends the RefuseOk row: there OK leaves the dialog open,
        // and the call returns FALSE only through this second step.
        steps_.steps = {[action](HWND dlg) {
                            SetDlgItemTextW(dlg, edt1, u"pick");
                            if (action == u"ok")
                                SendMessageW(dlg, WM_COMMAND, IDOK, 0);
                            else if (action == u"5001")
                                SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(5001, BN_CLICKED), 0);
                            else
                                SendMessageW(dlg, WM_CLOSE, 0, 0);
                        },
                        cancel};
        PlatUserOnDialogShown(4002, Steps::run, &steps_);
        wcscpy_s(file_, MAX_PATH, u"untouched");
        OPENFILENAMEW o = ofn();
        EXPECT_EQ(GetOpenFileNameW(&o), cases[i].result);
        EXPECT_EQ(CommDlgExtendedError(), 0u);
        EXPECT_EQ(std::u16string(file_), cases[i].result ? u"C:\\Data\\Rst\\pick.rst" : u"untouched");
        EXPECT_EQ(g_okSeen, cases[i].okSeen);
    }

    // The hook's own filter switch: the pattern it types is applied.
    g_mode = HookMode::FilterPick;
    std::vector<std::u16string> files;
    steps_.steps = {[&files](HWND dlg) {
                        // The selection is changed before the notification is sent because the
                        // hook reads it with CB_GETCURSEL to choose its pattern. Index 1 gives
                        // *.*.
                        SendDlgItemMessageW(dlg, cmb1, CB_SETCURSEL, 1, 0);
                        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), 0);
                        // Can be read at once: the notification, the hook's typing, its nested
                        // IDOK and the refill of the list all happen inside the SendMessageW
                        // above. OK on a pattern refills the list and leaves the dialog open, so
                        // the cancel step has to end it.
                        files = list_items(dlg, lst1, false);
                    },
                    cancel};
    PlatUserOnDialogShown(4002, Steps::run, &steps_);
    OPENFILENAMEW o = ofn();
    EXPECT_FALSE(GetOpenFileNameW(&o));
    EXPECT_EQ(files, (std::vector<std::u16string>{u"a.rst", u"b.RST", u"c.txt"}));
    EXPECT_EQ(PlatUserGetInputWaitCount(), 0u);
}

TEST_F(PlatUserFileDialogs, BuiltInTemplateSaveAndSeveralNames) {
    // No template: the built-in one (1536). The folder comes from lpstrFile
    // when the initial folder does not exist.
    std::u16string edit, caption;
    steps_.steps = {[&](HWND dlg) {
        edit = item_text(dlg, edt1);
        WCHAR text[32];
        GetWindowTextW(dlg, text, 32);
        caption = text;
        type_and_ok(dlg, u"a.rst  c.txt");
    }};
    PlatUserOnDialogShown(FILEOPENORD, Steps::run, &steps_);
    // Serves two purposes: its folder is the fallback for the missing initial folder, and its name
    // part appears in the edit control.
    wcscpy_s(file_, MAX_PATH, u"C:\\Data\\Rst\\b.RST");
    OPENFILENAMEW o = ofn();
    // Assigned, not or-ed, so the hook and template flags set by ofn() are gone and the fields
    // that belong to them are not used.
    o.Flags = OFN_ALLOWMULTISELECT;
    o.lpstrInitialDir = u"C:\\Missing";
    ASSERT_TRUE(GetSaveFileNameW(&o));
    EXPECT_EQ(edit, u"b.RST");
    EXPECT_EQ(caption, u"Save As");
    // Several names come back as the folder followed by the names, parted by single blanks even
    // though two blanks were typed. The folder is 11 characters and the blank one more, so the
    // first name is at offset 12.
    EXPECT_EQ(std::u16string(file_), u"C:\\Data\\Rst a.rst c.txt");
    EXPECT_EQ(o.nFileOffset, 12);

    // Nothing scripted: the wait is recorded and the dialog is a cancel.
    PlatUserOnDialogShown(FILEOPENORD, nullptr, nullptr);
    o = ofn();
    o.Flags = 0;
    o.lpstrTitle = u"Pick a file";
    EXPECT_FALSE(GetOpenFileNameW(&o));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    // The first dialog of this test was closed by its script and adds nothing, so the single wait
    // belongs to this one.
    EXPECT_EQ(PlatUserGetInputWaitCount(), 1u);
    WCHAR wait[40];
    ASSERT_TRUE(PlatUserGetLastInputWait(wait, 40));
    EXPECT_EQ(std::u16string(wait), u"dialog 1536 waits for input");
}

// OFN_NOLONGNAMES: the folder, its sub-folders and its files are shown by
// their short (8.3) names, so that a name with a blank can be typed as one
// name where blanks split several; the answer's short path opens the file.
TEST_F(PlatUserFileDialogs, NoLongNamesShowsShortNames) {
    // With the blank dropped, both QUMA names begin with the same six letters, "QUMASA", so their
    // short names differ only in the number after the tilde. plain.rst already fits 8.3 and keeps
    // its name.
    for (const char* f : {"C/Users/User/Documents/QUMA Sample.rst", "C/Users/User/Documents/QUMA Samples.rst",
                          "C/Users/User/Documents/plain.rst", "C/Users/User/Documents/Long Folder/x.rst"})
        WriteHostFile(f, "x");
    std::vector<std::u16string> folders, files;
    steps_.steps = {[&](HWND dlg) {
        folders = list_items(dlg, lst2, false);
        files = list_items(dlg, lst1, false);
        type_and_ok(dlg, u"qumasa~1.rst");
    }};
    PlatUserOnDialogShown(4002, Steps::run, &steps_);
    OPENFILENAMEW o = ofn();
    // Or-ed in, so the hook and the template stay active. Multiple selection is what makes a blank
    // separate names.
    o.Flags |= OFN_ALLOWMULTISELECT | OFN_NOLONGNAMES;
    o.lpstrInitialDir = u"C:\\Users\\User\\Documents";
    ASSERT_TRUE(GetOpenFileNameW(&o));
    EXPECT_EQ(folders, (std::vector<std::u16string>{u"C:", u"Users", u"User", u"DOCUME~1", u"LONGFO~1"}));
    EXPECT_EQ(files, (std::vector<std::u16string>{u"plain.rst", u"QUMASA~1.RST", u"QUMASA~2.RST"}));
    // The folder appears in its short form, but the file name keeps the lower case in which it was
    // typed.
    EXPECT_EQ(std::u16string(file_), u"C:\\Users\\User\\DOCUME~1\\qumasa~1.rst");
    HANDLE h = CreateFileW(file_, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);

    // The short and long forms of a path, and the alias a search gives.
    const struct {
        // The second row's input mixes a lower-case short folder with long names, so each part of
        // a path has to be converted by itself. shortForm is also the input for the way back to
        // longForm.
        const char16_t* in;
        const char16_t* shortForm;
        const char16_t* longForm;
    } paths[] = {
        {u"C:\\Users\\User\\Documents\\QUMA Samples.rst", u"C:\\Users\\User\\DOCUME~1\\QUMASA~2.RST",
         u"C:\\Users\\User\\Documents\\QUMA Samples.rst"},
        {u"C:\\Users\\User\\docume~1\\Long Folder\\x.rst", u"C:\\Users\\User\\DOCUME~1\\LONGFO~1\\x.rst",
         u"C:\\Users\\User\\Documents\\Long Folder\\x.rst"},
    };
    for (size_t i = 0; i < std::size(paths); ++i) {
        SCOPED_TRACE(i);
        WCHAR out[MAX_PATH];
        // Zero means failure. Stopping here keeps the comparison below from reading a buffer that
        // was never filled.
        ASSERT_GT(GetShortPathNameW(paths[i].in, out, MAX_PATH), 0u);
        EXPECT_EQ(std::u16string(out), paths[i].shortForm);
        ASSERT_GT(GetLongPathNameW(paths[i].shortForm, out, MAX_PATH), 0u);
        EXPECT_EQ(std::u16string(out), paths[i].longForm);
    }
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW(u"C:\\Users\\User\\Documents\\QUMA Sample.rst", &fd);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::u16string(fd.cAlternateFileName), u"QUMASA~1.RST");
    FindClose(find);
    find = FindFirstFileW(u"C:\\Users\\User\\Documents\\plain.rst", &fd);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(fd.cAlternateFileName[0], 0);  // a valid 8.3 name is its own short name
    FindClose(find);
}

TEST_F(PlatUserFileDialogs, CallsRefusedBeforeAnyDialog) {
    struct Case {
        // Lambdas without captures convert to this plain function pointer, so each row can carry
        // its own change to the request.
        void (*change)(OPENFILENAMEW*);
        DWORD error;
    } cases[] = {
        {[](OPENFILENAMEW* o) { o->lStructSize = 100; }, CDERR_STRUCTSIZE},
        {[](OPENFILENAMEW* o) { o->lpfnHook = nullptr; }, CDERR_NOHOOK},
        {[](OPENFILENAMEW* o) { o->hInstance = nullptr; }, CDERR_NOHINSTANCE},
        {[](OPENFILENAMEW* o) { o->lpTemplateName = nullptr; }, CDERR_NOTEMPLATE},
        {[](OPENFILENAMEW* o) { o->lpTemplateName = MAKEINTRESOURCEW(4999); }, CDERR_FINDRESFAILURE},
        {[](OPENFILENAMEW* o) { o->lpTemplateName = u"NAMED"; }, CDERR_FINDRESFAILURE},
        {[](OPENFILENAMEW* o) { o->lpstrFile = nullptr; }, CDERR_INITIALIZATION},
        {[](OPENFILENAMEW* o) { o->nMaxFile = 0; }, CDERR_INITIALIZATION},
        {[](OPENFILENAMEW* o) { o->Flags |= OFN_EXPLORER; }, CDERR_INITIALIZATION},
        {[](OPENFILENAMEW* o) { o->Flags |= OFN_FILEMUSTEXIST; }, CDERR_INITIALIZATION},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Every row starts from a fresh valid request, so the error code can come only from the
        // one field that was changed.
        OPENFILENAMEW o = ofn();
        cases[i].change(&o);
        EXPECT_FALSE(GetOpenFileNameW(&o));
        EXPECT_EQ(CommDlgExtendedError(), cases[i].error);
    }
    EXPECT_FALSE(GetSaveFileNameW(nullptr));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_INITIALIZATION));
    // A known template marked as missing has to give the same error as the unknown number and name
    // in the table.
    PlatSetDialogTemplateMissing(4002, TRUE);
    OPENFILENAMEW o = ofn();
    EXPECT_FALSE(GetOpenFileNameW(&o));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_FINDRESFAILURE));
    // Covers all the calls above: each was refused before a dialog was created. The count of 1
    // further down therefore belongs to the older-size call alone.
    EXPECT_EQ(PlatGetDialogCount(), 0u);
    EXPECT_EQ(PlatUserGetInputWaitCount(), 0u);

    // The older structure size runs; the exports are reachable by name.
    PlatSetDialogTemplateMissing(4002, FALSE);
    steps_.steps = {cancel};
    PlatUserOnDialogShown(4002, Steps::run, &steps_);
    o = ofn();
    // This smaller size is accepted, unlike the arbitrary 100 in the table. The FALSE below comes
    // from the cancel step, which the dialog count of 1 confirms.
    o.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
    EXPECT_FALSE(GetOpenFileNameW(&o));
    EXPECT_EQ(PlatGetDialogCount(), 1u);
    HMODULE comdlg = LoadLibraryW(u"comdlg32.dll");
    // Comparing addresses shows that looking the export up by name leads to the same function that
    // the tests call directly.
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(comdlg, "GetOpenFileNameW")),
              reinterpret_cast<void*>(GetOpenFileNameW));
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(comdlg, "CommDlgExtendedError")),
              reinterpret_cast<void*>(CommDlgExtendedError));
}

}  // namespace
