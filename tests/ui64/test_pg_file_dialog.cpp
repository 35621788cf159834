// The engine's file dialogs on the sample resource module's templates, run
// through PgRunSubDialog with a user typing names and pressing buttons:
// what is saved, read or deleted, which warnings come first, the folders
// remembered and stored, the limits on names; the kinds' patterns and the
// file test.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dialog_steps.h"
#include "dlgs.h"
#include "pg_file_dialog.h"
#include "pg_sheet.h"
#include "plat_test.h"
#include "plat_user_test.h"
#include "prn_install_restore.h"
#include "settings/stg_restore.h"
#include "settings/stg_ui_strings.h"
#include "ui_fixture.h"

namespace {

DialogStep Press(std::u16string name, WORD button = IDOK) {
    return [name, button](HWND dlg) {
        SetDlgItemTextW(dlg, edt1, name.c_str());
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, button)));
    };
}

void Cancel(HWND dlg) { SendMessageW(dlg, WM_COMMAND, IDCANCEL, 0); }

bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class PgFileDialog : public UiPrinterTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(UiPrinterTest::SetUp());
        ctx_ = Context(0);
        ASSERT_NE(ctx_, nullptr);
        WriteHostFile("C/Users/User/Documents/keep.txt", "");
        WriteHostFile("C/Data/keep.txt", "");
        PlatSetMessageBoxPolicy(PLAT_MSGBOX_FIXED, IDOK);
    }

    // Runs file dialog id with the steps; a dialog still open after them is
    // cancelled. The answer of PgRunSubDialog.
    int Run(uint16_t id, std::vector<DialogStep> steps) {
        steps_.steps = std::move(steps);
        steps_.steps.push_back(Cancel);
        boxesBefore_ = PlatGetMessageBoxCount();
        PlatUserOnDialogShown(id, DialogSteps::run, &steps_);
        const int result = PgRunSubDialog(ctx_, 4, id, nullptr);
        PlatUserOnDialogShown(id, nullptr, nullptr);
        return result;
    }

    // The texts of the boxes shown by the last Run.
    std::vector<std::u16string> Boxes() const {
        std::vector<std::u16string> out;
        for (DWORD i = boxesBefore_; i < PlatGetMessageBoxCount(); ++i) {
            PLAT_MESSAGE_BOX box{};
            PlatGetMessageBox(i, &box);
            out.push_back(box.text);
        }
        return out;
    }

    std::u16string Str(uint16_t id) const {
        WCHAR text[PG_FILE_PATH_CCH] = {};
        StgLoadUiString(ctx_, id, text, PG_FILE_PATH_CCH, TRUE);
        return text;
    }
    std::vector<std::u16string> Strs(std::initializer_list<uint16_t> ids) const {
        std::vector<std::u16string> out;
        for (uint16_t id : ids) out.push_back(Str(id));
        return out;
    }

    // A restore file of the current settings (flags: the class exported).
    void Export(const std::u16string& path, DWORD flags = 0) const {
        ASSERT_TRUE(StgExportRestoreFile(printer_, path.c_str(), flags, ctx_)) << Narrow(path);
    }
    void SetIni(const WCHAR* key, const WCHAR* value) const {
        ASSERT_TRUE(StgIniWriteString(u"P1", key, value, kSampleSettingsIni));
    }

    DriverContext* ctx_ = nullptr;
    DialogSteps steps_;
    DWORD boxesBefore_ = 0;
};

TEST_F(PgFileDialog, SaveCompletesTheNameAndAsksBeforeChangingOrOverwritingIt) {
    const std::u16string docs = u"C:\\Users\\User\\Documents\\";
    Export(docs + u"old.rst");
    const struct {
        const char16_t* typed;
        int answer;                      // of the one box
        std::vector<uint16_t> boxes;
        const char16_t* saved;           // null: the dialog stays, nothing saved
    } cases[] = {
        {u"report", IDOK, {}, u"report.rst"},
        {u"report.txt", IDOK, {PG_MSG_EXTENSION_REPLACED}, u"report.rst"},
        {u"draft.txt", IDCANCEL, {PG_MSG_EXTENSION_REPLACED}, nullptr},
        {u"old.rst", IDOK, {PG_MSG_OVERWRITE}, u"old.rst"},
        {u"old.rst", IDCANCEL, {PG_MSG_OVERWRITE}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.typed));
        DeleteFileW((docs + u"report.rst").c_str());
        PlatSetMessageBoxPolicy(PLAT_MSGBOX_FIXED, c.answer);
        const int result = Run(4009, {Press(c.typed)});
        std::vector<std::u16string> want;
        for (uint16_t id : c.boxes) want.push_back(Str(id));
        EXPECT_EQ(Boxes(), want);
        EXPECT_EQ(result, c.saved != nullptr ? 1 : 0);
        if (c.saved != nullptr) {
            EXPECT_EQ(std::u16string(FmGetPickedFilePath(ctx_)), docs + c.saved);
            EXPECT_NE(ReadHostFile("C/Users/User/Documents/" + Narrow(c.saved)).find("RstVersion"), std::string::npos);
        }
        EXPECT_FALSE(Exists(docs + u"report.txt"));
        EXPECT_FALSE(Exists(docs + u"draft.rst"));
    }
}

TEST_F(PgFileDialog, SaveRemembersTheFolderOfThePickedFile) {
    WriteHostFile("C/x/y/keep.txt", "");
    const struct {
        const char16_t* typed;
        const char16_t* folder;
    } cases[] = {
        {u"C:\\x\\y\\a.rst", u"C:\\x\\y"},
        {u"C:\\a.rst", u"C:\\"},  // a drive's root keeps its backslash
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.typed));
        EXPECT_EQ(Run(4009, {Press(c.typed)}), 1);
        EXPECT_EQ(Ini(u"P1", u"RstSavePath"), c.folder);
        EXPECT_TRUE(Exists(c.typed));
    }
}

TEST_F(PgFileDialog, FolderAndNameOf259CharactersOrMoreAreRefused) {
    WriteHostFile("C/Deep/keep.txt", "");
    SetIni(u"RstSavePath", u"C:\\Deep");
    SetIni(u"SaveFilePath", u"C:\\Deep");
    // "C:\Deep\" and a name whose ".rst" ends the path at the length.
    auto name_for = [](size_t length) { return std::u16string(length - 8 - 4, u'n').append(u".rst"); };
    const struct {
        uint16_t dialog;
        WORD button;
        std::u16string name;
        bool refused;
    } cases[] = {
        {4009, IDOK, name_for(258), false},
        {4009, IDOK, name_for(259), true},
        {4009, IDOK, std::u16string(1100, u'n'), true},  // longer than the edit's buffer
        {4002, PG_FILE_BUTTON_NEW, name_for(259), true},
        {4002, PG_FILE_BUTTON_READ, name_for(300), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dialog << " " << c.button << " " << c.name.size());
        const int result = Run(c.dialog, {Press(c.name, c.button)});
        if (c.refused) {
            EXPECT_EQ(Boxes(), Strs({PG_MSG_BAD_NAME}));
            EXPECT_EQ(result, 0);
        } else {
            // The name is taken; a save it cannot hold (its rewrite needs
            // room for a temporary name beside it) says why.
            EXPECT_EQ(result, 1);
            if (Exists(u"C:\\Deep\\" + c.name)) {
                EXPECT_TRUE(Boxes().empty());
            } else {
                WCHAR system[256] = {};
                ASSERT_NE(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                         OptGetRestoreResult(ctx_), 0, system, 256, nullptr),
                          0u);
                EXPECT_EQ(Boxes(), std::vector<std::u16string>{system});
            }
        }
    }
}

// A file to write needs a name of its own: an empty name, blanks, or only
// an extension are refused before the extension is added, and nothing is
// written or remembered.
TEST_F(PgFileDialog, SavesRefuseANameWithoutABase) {
    const std::u16string docs = u"C:\\Users\\User\\Documents\\";
    for (uint16_t dialog : {uint16_t{4007}, uint16_t{4009}}) {
        for (const char16_t* typed : {u"", u"   ", u".qpo", u".rst", u"sub\\"}) {
            SCOPED_TRACE(testing::Message() << dialog << " '" << Narrow(typed) << "'");
            const int result = Run(dialog, {Press(typed)});
            EXPECT_EQ(Boxes(), Strs({PG_MSG_BAD_NAME}));
            EXPECT_EQ(result, 0);
            EXPECT_FALSE(Exists(docs + u".qpo"));
            EXPECT_FALSE(Exists(docs + u".rst"));
            WCHAR path[PG_FILE_PATH_CCH] = {};
            OptGetItemText(ctx_, OptFindItem(ctx_, ITEM_wdmOvlPath), path);
            EXPECT_EQ(std::u16string(path), u"");
        }
    }
}

TEST_F(PgFileDialog, FailedSaveShowsTheDriversTextForItsOwnResults) {
    // Results 1-3 are the restore engine's own codes; anything else is a
    // system error code with the system's text, and a code the system has no
    // text for is said as no code at all (the file could not be written).
    WCHAR denied[256] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_ACCESS_DENIED, 0, denied,
                   256, nullptr);
    const struct {
        uint32_t result;
        std::u16string text;
    } cases[] = {
        {RST_VERSION_MISMATCH, Str(PG_MSG_RESTORE_RESULT_FIRST)},
        {RST_UNREADABLE, Str(PG_MSG_RESTORE_RESULT_FIRST + 1)},
        {RST_LOCK_MISMATCH, Str(PG_MSG_RESTORE_RESULT_FIRST + 2)},
        {ERROR_ACCESS_DENIED, denied},
        {0x2FFFFFFF, Str(PG_MSG_RESTORE_RESULT_FIRST + 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        ASSERT_FALSE(c.text.empty());
        boxesBefore_ = PlatGetMessageBoxCount();
        OptSetRestoreResult(ctx_, c.result);
        PgShowSaveFailure(ctx_, nullptr);
        EXPECT_EQ(Boxes(), std::vector<std::u16string>{c.text});
    }
}

TEST_F(PgFileDialog, SaveIntoAReadOnlyFileShowsWhyItFailed) {
    const std::u16string path = u"C:\\Data\\locked.rst";
    Export(path);
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    SetIni(u"RstSavePath", u"C:\\Data");
    EXPECT_EQ(Run(4009, {Press(u"locked.rst")}), 1);
    const std::vector<std::u16string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], Str(PG_MSG_OVERWRITE));
    WCHAR system[256] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, OptGetRestoreResult(ctx_), 0,
                   system, 256, nullptr);
    EXPECT_GT(OptGetRestoreResult(ctx_), static_cast<uint32_t>(RST_LOCK_MISMATCH));
    EXPECT_EQ(boxes[1], system);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(PgFileDialog, OpenTakesNoMoreNamesThanFreePresetSlots) {
    // Preset files: what the dialog opens into presets.
    Export(u"C:\\Data\\a.rst", RST_CLASS_PRESET);
    Export(u"C:\\Data\\b.rst", RST_CLASS_PRESET);
    SetIni(u"OpenFilePath", u"C:\\Data");
    const struct {
        const char16_t* presets;
        const char16_t* typed;
        bool refused;
        const char16_t* picked;
    } cases[] = {
        {u"15", u"a.rst b.rst", true, nullptr},
        {u"15", u"a.rst", false, u"C:\\Data\\a.rst"},
        {u"14", u"a b", false, u"C:\\Data a.rst b.rst"},  // extensions completed, the names after kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.typed));
        SetIni(u"Count", c.presets);
        const int result = Run(4001, {Press(c.typed)});
        EXPECT_EQ(Boxes(), c.refused ? Strs({PG_MSG_TOO_MANY_FILES}) : std::vector<std::u16string>{});
        EXPECT_EQ(result, c.refused ? 0 : 1);
        if (c.picked != nullptr) {
            EXPECT_EQ(std::u16string(FmGetPickedFilePath(ctx_)), c.picked);
        }
    }
}

TEST_F(PgFileDialog, DeleteAsksAndRefusesFilesInUseOrReadOnly) {
    for (const char16_t* f : {u"C:\\Data\\preset.rst", u"C:\\Data\\quality.rst", u"C:\\Data\\free.rst",
                              u"C:\\Data\\locked.rst"})
        Export(f);
    ASSERT_TRUE(StgIniWriteString(u"P1", u"Readonly", u"1", u"C:\\Data\\locked.rst"));
    SetIni(u"Count", u"1");
    SetIni(u"PresetList0", u"C:\\Data\\preset.rst");
    SetIni(u"QualityCount", u"1");
    SetIni(u"QualityList0", u"C:\\Data\\quality.rst");
    SetIni(u"SaveFilePath", u"C:\\Data");
    const struct {
        const char16_t* typed;
        std::vector<uint16_t> boxes;
        bool deleted;
    } cases[] = {
        {u"preset.rst", {PG_MSG_IN_USE}, false},
        {u"quality.rst", {PG_MSG_IN_USE}, false},
        {u"locked.rst", {PG_MSG_READ_ONLY}, false},
        {u"none.rst", {PG_MSG_DELETE_MISSING}, false},
        {u"free.rst", {PG_MSG_DELETE_CONFIRM}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.typed));
        const std::u16string path = std::u16string(u"C:\\Data\\") + c.typed;
        const int result = Run(4002, {Press(c.typed, PG_FILE_BUTTON_DELETE)});
        std::vector<std::u16string> want;
        for (uint16_t id : c.boxes) want.push_back(Str(id));
        EXPECT_EQ(Boxes(), want);
        EXPECT_EQ(result, c.deleted ? 1 : 0);
        EXPECT_EQ(Exists(path), !c.deleted && c.typed != std::u16string(u"none.rst"));
    }
    // The marks that found the files in use are taken back.
    EXPECT_EQ(Ini(u"QUMA", u"USED", u"C:\\Data\\preset.rst"), u"0");
    EXPECT_EQ(Ini(u"QUMA", u"USED", u"C:\\Data\\quality.rst"), u"0");
    EXPECT_EQ(Ini(u"QUMA", u"USED", u"C:\\Data\\free.rst"), u"<absent>");
}

TEST_F(PgFileDialog, RestoreDialogButtonsActOnceItHasClosed) {
    SetIni(u"SaveFilePath", u"C:\\Data");
    OptSetItemUiValueById(ctx_, ITEM_dmCopies, 7);
    Export(u"C:\\Data\\seven.rst");
    OptSetItemUiValueById(ctx_, ITEM_dmCopies, 2);

    // Read: the settings of the file, kept.
    EXPECT_EQ(Run(4002, {Press(u"seven.rst", PG_FILE_BUTTON_READ)}), 1);
    EXPECT_EQ(OptGetItemUiValueById(ctx_, ITEM_dmCopies, nullptr), 7);
    EXPECT_EQ(PgGetUiWorkArea(ctx_)->fileDialogButton, PG_FILE_BUTTON_READ);

    // OK acts as New: the settings saved.
    OptSetItemUiValueById(ctx_, ITEM_dmCopies, 3);
    EXPECT_EQ(Run(4002, {Press(u"three")}), 1);
    EXPECT_EQ(PgGetUiWorkArea(ctx_)->fileDialogButton, PG_FILE_BUTTON_NEW);
    EXPECT_NE(ReadHostFile("C/Data/three.rst").find("RstVersion"), std::string::npos);

    // Read of a missing file names it; nothing changes.
    EXPECT_EQ(Run(4002, {Press(u"gone.rst", PG_FILE_BUTTON_READ)}), 0);
    std::u16string missing = Str(PG_MSG_READ_MISSING);
    missing.replace(missing.find(u"%s"), 2, u"C:\\Data\\gone.rst");
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{missing});
    EXPECT_EQ(OptGetItemUiValueById(ctx_, ITEM_dmCopies, nullptr), 3);
}

// The names in a folder of the machine (no "." or ".."), sorted.
std::vector<std::u16string> Listing(const std::u16string& folder) {
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + u"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::u16string name = found.cFileName;
        if (name != u"." && name != u"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// A plain user lays a directory link, naming a folder of theirs, at the
// packages' folder C:\_quma\quma or at the package folder a save at this
// second makes. A save (the Save dialog's OK, the restore dialog's New)
// writes the settings file, nothing through the link, and says that the
// package was not written. A removal (the restore dialog's Delete) of a
// package whose folder, or the packages' folder, a link has since taken
// deletes the settings file and its list, nothing through the link.
TEST_F(PgFileDialog, APackageFolderLaidAsALinkIsRefusedAndSaid) {
    SYSTEMTIME t = {};
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDay = 12;
    t.wHour = 21;
    t.wMinute = 10;
    t.wSecond = 59;
    PlatSetSystemTime(&t);  // the machine's time zone is UTC
    SetIni(u"SaveFilePath", u"C:\\Data");
    const std::u16string packages = u"C:\\_quma\\quma";
    auto package_of = [&packages](const std::u16string& name) { return packages + u"\\20261212211059" + name; };
    auto host_of = [](const std::u16string& path) {  // C:\A\B as C/A/B
        std::string host = "C/" + Narrow(path.substr(3));
        std::replace(host.begin(), host.end(), '\\', '/');
        return host;
    };
    const struct {
        uint16_t dialog;
        WORD button;
        bool atPackages;  // the link at C:\_quma\quma, else at the package folder
    } cases[] = {
        {4009, IDOK, true},
        {4009, IDOK, false},
        {4002, PG_FILE_BUTTON_NEW, true},
        {4002, PG_FILE_BUTTON_NEW, false},
        {4002, PG_FILE_BUTTON_DELETE, true},
        {4002, PG_FILE_BUTTON_DELETE, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        const std::u16string name = u"saved" + std::u16string(1, static_cast<char16_t>(u'0' + i));
        const std::u16string x = u"C:\\Data\\" + name + u".rst";
        const std::u16string list = u"C:\\Data\\" + name + u".lst";
        const std::u16string at = c.atPackages ? packages : package_of(name);
        const std::u16string theirs = u"C:\\Theirs" + std::u16string(1, static_cast<char16_t>(u'0' + i));
        ASSERT_TRUE(CreateDirectoryW(theirs.c_str(), nullptr));
        if (c.button == PG_FILE_BUTTON_DELETE) {
            // A package saved before, its files where the link now leads.
            Export(x);
            const std::u16string files = c.atPackages ? theirs + u"\\20261212211059" + name : theirs;
            CreateDirectoryW(files.c_str(), nullptr);
            const std::string host = host_of(files);
            WriteHostFile(host + "/QU9R9IB1.rsb", "[us]\r\nStampCount=0\r\n");
            WriteHostFile(host + "/QU9R9IB0.rsd", "[us]\r\nsetname=One\r\n");
            const std::string folder = Narrow(package_of(name));
            WriteHostFile("C/Data/" + Narrow(name) + ".lst", "[ScenarioInstallData]\r\nDefaultRst=" + folder +
                                                                 "\\QU9R9IB1.rsb\r\nOtherFiles1=" + folder +
                                                                 "\\QU9R9IB0.rsd\r\n");
        } else {
            WriteHostFile(host_of(theirs) + "/keep.txt", "mine");
        }
        if (c.atPackages)
            RemoveDirectoryW(packages.c_str());  // an empty one an earlier save left
        else
            CreateDirectoryW(packages.c_str(), nullptr);
        ASSERT_TRUE(CreateSymbolicLinkW(at.c_str(), theirs.c_str(),
                                        SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE));
        const std::vector<std::u16string> held = Listing(theirs);  // what the user's folder holds
        if (c.button == PG_FILE_BUTTON_DELETE) {
            ASSERT_EQ(Listing(package_of(name)).size(), 2u);  // through the link
        }
        const std::u16string typed = c.dialog == 4009 ? x : name + u".rst";
        EXPECT_EQ(Run(c.dialog, {Press(typed, c.button)}), 1);
        if (c.button == PG_FILE_BUTTON_DELETE) {
            // The settings file goes as asked, with its list file; the
            // package's files stay where the link leads.
            EXPECT_EQ(Boxes(), Strs({PG_MSG_DELETE_CONFIRM}));
            EXPECT_FALSE(Exists(x));
            EXPECT_FALSE(Exists(list));
            EXPECT_EQ(Listing(theirs), held);
            EXPECT_EQ(Listing(package_of(name)).size(), 2u);
        } else {
            // The settings are saved; the package is not, and the user is told.
            EXPECT_NE(ReadHostFile("C/Data/" + Narrow(name) + ".rst").find("RstVersion"), std::string::npos);
            EXPECT_EQ(Boxes(), Strs({PG_MSG_PACKAGE_REFUSED}));
            EXPECT_EQ(Listing(theirs), held);
            EXPECT_EQ(ReadHostFile(host_of(theirs) + "/keep.txt"), "mine");
            EXPECT_FALSE(Exists(list));
        }
        // The link goes; the next case starts without one.
        EXPECT_TRUE(RemoveDirectoryW(at.c_str()));
    }
    PlatSetSystemTime(nullptr);
}

// Settings saved once with their package, then saved again under the same
// name while a plain user's link lies where the new package would go: the
// earlier list named a package of the settings the file no longer holds, so
// it goes; the earlier package's files stay where they are.
TEST_F(PgFileDialog, ASaveWhosePackageIsRefusedKeepsNoListOfAnEarlierPackage) {
    SYSTEMTIME t = {};
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDay = 12;
    t.wHour = 21;
    t.wMinute = 10;
    t.wSecond = 59;
    PlatSetSystemTime(&t);
    SetIni(u"SaveFilePath", u"C:\\Data");
    const std::u16string x = u"C:\\Data\\mine.rst";
    const std::u16string list = u"C:\\Data\\mine.lst";
    const std::u16string earlier = u"C:\\_quma\\quma\\20261212211059mine";
    // The earlier save: the settings file, its package and its list.
    Export(x);
    WriteHostFile("C/_quma/quma/20261212211059mine/QU9R9IB1.rsb", "[us]\r\nStampCount=0\r\n");
    WriteHostFile("C/_quma/quma/20261212211059mine/QU9R9IB0.rsd", "[us]\r\nsetname=One\r\n");
    WriteHostFile("C/Data/mine.lst", "[ScenarioInstallData]\r\nDefaultRst=" + Narrow(earlier) +
                                         "\\QU9R9IB1.rsb\r\nOtherFiles1=" + Narrow(earlier) + "\\QU9R9IB0.rsd\r\n");
    const std::vector<std::u16string> files = Listing(earlier);
    ASSERT_EQ(files.size(), 2u);

    // The plain user's link at the next save's package folder.
    t.wSecond = 0;
    t.wMinute = 11;
    PlatSetSystemTime(&t);
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Theirs", nullptr));
    WriteHostFile("C/Theirs/keep.txt", "mine");
    const std::u16string at = u"C:\\_quma\\quma\\20261212211100mine";
    ASSERT_TRUE(CreateSymbolicLinkW(at.c_str(), u"C:\\Theirs",
                                    SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE));
    EXPECT_EQ(Run(4009, {Press(x)}), 1);
    EXPECT_EQ(Boxes(), Strs({PG_MSG_OVERWRITE, PG_MSG_PACKAGE_REFUSED}));
    EXPECT_NE(ReadHostFile("C/Data/mine.rst").find("RstVersion"), std::string::npos);
    EXPECT_FALSE(Exists(list));
    EXPECT_EQ(Listing(earlier), files);
    EXPECT_EQ(Listing(u"C:\\Theirs"), std::vector<std::u16string>{u"keep.txt"});
    EXPECT_TRUE(RemoveDirectoryW(at.c_str()));
    PlatSetSystemTime(nullptr);
}

// An export that succeeds with the save of its settings file failing: the
// earlier list stays as it was, byte for byte; a save that succeeds puts
// the new package's list in place of it. No copy is left beside either.
TEST_F(PgFileDialog, AnEarlierListStaysUntilTheSettingsFileIsSaved) {
    SetIni(u"SaveFilePath", u"C:\\Data");
    // Lists the package can carry: no presets, quality sets or stamps, the
    // ten user sizes.
    SetIni(u"Count", u"0");
    SetIni(u"QualityCount", u"0");
    SetIni(u"StampCount", u"0");
    for (int i = 0; i < 10; ++i) {
        const std::u16string section = u"FreeSize" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u"us";
        ASSERT_TRUE(StgIniWriteString(section.c_str(), u"w", u"1", kSampleSettingsIni));
    }
    const std::u16string x = u"C:\\Data\\mine.rst";
    const std::string earlierList =
        "[ScenarioInstallData]\r\nDefaultRst=C:\\_quma\\quma\\20261212211059mine\\QU9R9IB1.rsb\r\n"
        "OtherFiles7=C:\\_quma\\quma\\20261212211059mine\\QU9R9IB6.rsd\r\n";
    const struct {
        bool readOnly;  // the settings file cannot be written: its save fails
    } cases[] = {{true}, {false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.readOnly);
        Export(x);
        WriteHostFile("C/Data/mine.lst", earlierList);
        const std::vector<std::u16string> before = Listing(u"C:\\Data");
        if (c.readOnly) {
            ASSERT_TRUE(SetFileAttributesW(x.c_str(), FILE_ATTRIBUTE_READONLY));
        }
        EXPECT_EQ(Run(4009, {Press(x)}), 1);
        EXPECT_EQ(Boxes().size(), c.readOnly ? 2u : 1u);  // the overwrite question, then the failure
        const std::string list = ReadHostFile("C/Data/mine.lst");
        if (c.readOnly) {
            EXPECT_EQ(list, earlierList);
        } else {
            EXPECT_NE(list.find("DefaultRst=C:\\_quma\\quma\\"), std::string::npos);
            EXPECT_EQ(list.find("20261212211059mine"), std::string::npos);
            EXPECT_EQ(list.find("OtherFiles7="), std::string::npos);
        }
        EXPECT_EQ(Listing(u"C:\\Data"), before);
        SetFileAttributesW(x.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST_F(PgFileDialog, IntermediateFolderIsStoredWhereItIsKeptAndClosesAsCancelled) {
    WriteHostFile("C/Spool/keep.txt", "");
    WriteHostFile("C/Other/keep.txt", "");
    WriteHostFile("C/Windows/temp/keep.txt", "");
    auto text_of = [](const Stored& s) {
        std::u16string t(reinterpret_cast<const char16_t*>(s.bytes.data()), s.bytes.size() / 2);
        return t.substr(0, t.find(u'\0'));
    };
    auto registry = [] {
        WCHAR value[MAX_PATH] = {};
        StgReadDriverRegistryValue(u"SpoolDirectory", value, sizeof value - 2);
        return std::u16string(value);
    };
    const struct {
        const char16_t* machine;   // HKLM value before (null: none)
        const char16_t* printer;   // printer data before (null: none)
        std::vector<DialogStep> steps;
        const char16_t* machineAfter;
        const char16_t* printerAfter;
    } cases[] = {
        // The printer's folder; the user goes to another and takes it.
        {nullptr, u"C:\\Spool", {Press(u"C:\\Other"), Press(u"")}, u"", u"C:\\Other"},
        // "*.*" is no name: the shown folder, the Windows directory's temp, is stored empty.
        {nullptr, u"C:\\WINDOWS\\TEMP", {Press(u"*.*")}, u"", u""},
        // Kept for all printers: the machine's value changes, the printer's not.
        {u"C:\\Spool", u"C:\\Spool", {Press(u"C:\\Other"), Press(u"")}, u"C:\\Other", u"C:\\Spool"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.printerAfter));
        PrnWriteDrvRegistryValue(u"SpoolDirectory", c.machine != nullptr ? c.machine : u"",
                                 c.machine != nullptr ? static_cast<DWORD>(2 * (std::u16string(c.machine).size() + 1))
                                                      : 2);
        Write(u"SpoolDirectory", REG_SZ, c.printer, static_cast<DWORD>(2 * (std::u16string(c.printer).size() + 1)));
        bool checked = false;
        std::vector<DialogStep> steps = c.steps;
        steps.insert(steps.begin(), [&](HWND dlg) { checked = IsDlgButtonChecked(dlg, PG_FILE_CHECK_ALL_PRINTERS); });
        ctx_->work->acceptFlag = 1;
        EXPECT_EQ(Run(4015, steps), 0);
        EXPECT_EQ(checked, c.machine != nullptr);
        EXPECT_EQ(ctx_->work->acceptFlag, 0);
        EXPECT_EQ(registry(), c.machineAfter);
        EXPECT_EQ(text_of(Read(u"SpoolDirectory")), c.printerAfter);
        EXPECT_TRUE(Boxes().empty());
    }
}

TEST_F(PgFileDialog, KindsPatternsAndExtensions) {
    DialogRecord d{};
    const struct {
        uint16_t flags;
        uint16_t templateId;
        int isFile;
        const char16_t* pattern;
        const char16_t* key;  // null: none
    } kinds[] = {
        {DLG_FILE_RESTORE, 4002, 1, u"*.rst", u"SaveFilePath"},
        {DLG_FILE_BITMAP | DLG_FILE_CHOICE, 4003, 1, u"*.qmm", u"RefFile2Path"},  // the colour profiles' run
        {DLG_FILE_CHOICE, 4003, 0, u"*.qmm", u"RefFile2Path"},
        {DLG_FILE_OPTION_SAVE, 4007, 1, u"*.qpo", nullptr},
        {DLG_MODAL, 1037, 0, u"*.qpo", nullptr},
        {DLG_FILE_MIDFILES, 4015, 1, u"*.rst", nullptr},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.templateId);
        d.flags = k.flags;
        d.templateId = k.templateId;
        EXPECT_EQ(PgIsFileDialog(&d), k.isFile);
        EXPECT_EQ(PgIsPlainDialog(&d), 1 - k.isFile);
        EXPECT_EQ(std::u16string(PgGetFileFilterPattern(&d)), k.pattern);
        const WCHAR* key = PgGetLastFolderKey(&d);
        EXPECT_EQ(key != nullptr ? std::u16string(key) : u"-", k.key != nullptr ? k.key : u"-");
    }

    d.flags = DLG_FILE_RESTORE;
    const struct {
        const char16_t* text;
        int has;
    } texts[] = {{u".rst", 1}, {u".RST", 1}, {u".rSt", 1}, {u".txt", 0}, {u".rs", 0}, {u".rstx", 0}, {u"", 0}};
    for (const auto& t : texts) EXPECT_EQ(PgHasFilterExtension(&d, t.text), t.has) << Narrow(t.text);

    // The colour profiles' second type, "*.*", takes every name.
    HWND frame = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    HWND types = CreateWindowExW(0, u"COMBOBOX", u"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 90, 60, frame,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(cmb1)), nullptr, nullptr);
    ASSERT_NE(types, nullptr);
    SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Colour matching data"));
    SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"All files"));
    d.flags = DLG_FILE_BITMAP | DLG_FILE_CHOICE;
    d.window = frame;
    EXPECT_EQ(PgHasFilterExtension(&d, u".txt"), 0);
    SendMessageW(types, CB_SETCURSEL, 1, 0);
    EXPECT_EQ(std::u16string(PgGetFileFilterPattern(&d)), u"*.*");
    EXPECT_EQ(PgHasFilterExtension(&d, u".txt"), 1);
    EXPECT_EQ(PgHasFilterExtension(&d, u""), 1);
    DestroyWindow(frame);
}

TEST_F(PgFileDialog, FileExistsOpensTheWidePath) {
    WriteHostFile("C/Data/\xC3\x9C\x62\x65r \xE2\x82\xAC \xE4\xB8\xAD.rst", "x");  // "Über € 中.rst"
    const struct {
        const char16_t* path;
        int exists;
    } cases[] = {
        {u"C:\\Data\\\u00DCber \u20AC \u4E2D.rst", 1},  // characters outside the ANSI code page
        {u"C:\\Data\\keep.txt", 1},
        {u"C:\\Data\\none.rst", 0},
        {u"C:\\Data", 0},  // a folder is no file
        {u"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(PgFileExists(c.path), c.exists) << Narrow(c.path);
    EXPECT_EQ(PgFileExists(nullptr), 0);
}

}  // namespace
