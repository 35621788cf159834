// Settings folders: the common settings directory and its rights, the walks
// that must never follow a link or a second name, tree and wildcard deletion,
// the INI write that keeps the time, copying when needed and the path
// builders.

#include <string>

#include "plat_test.h"
#include "ui_fixture.h"

namespace {

// Lets the tests create symbolic links without elevated rights.
const DWORD kLinkFlags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
// The rights of the shared folder and of a file in it.
const char kFolderRights[] = "O:BAD:P(A;OICI;0x1f01ff;;;SY)(A;OICI;0x1f01ff;;;BA)(A;;0x1200af;;;BU)"
                             "(A;OICIIO;0x1301bf;;;BU)";
// There is no owner part, since files get rights only. The P keeps entries from being inherited
// from the folder, and users get the same mask that the folder passes on through its inherit-only
// entry.
const char kFileRights[] = "D:P(A;;0x1f01ff;;;SY)(A;;0x1f01ff;;;BA)(A;;0x1301bf;;;BU)";

std::string security_of(const WCHAR* path) {
    // The buffer starts zeroed, so the result is empty when nothing is written to it. The tests
    // below read an empty text as "no rights were applied to this path".
    char text[512] = {};
    PlatGetFileSecurityText(path, text, sizeof text);
    return text;
}

class PrnFolders : public UiPrinterTest {
protected:
    void SetUp() override {
        // The base class has to run first, since it makes the folder that is removed next. If
        // C:\_quma stayed, the tests that create it as a plain directory or as a link would fail
        // at that step.
        UiPrinterTest::SetUp();
        // The sample installation made C:\_quma; the tests make it themselves.
        RemoveDirectoryW(u"C:\\_quma");
    }
    // A folder outside the settings folder with one file, the target of links.
    void MakeOutside() const {
        // Files on two levels show whether a walk that followed a link touched the first folder or
        // went deeper.
        WriteHostFile("C/Outside/keep.txt", "outside");
        WriteHostFile("C/Outside/Deep/deep.txt", "deep");
    }
    bool OutsideIntact() const {
        return ReadHostFile("C/Outside/keep.txt") == "outside" && ReadHostFile("C/Outside/Deep/deep.txt") == "deep";
    }
};

TEST_F(PrnFolders, CommonFolderIsMadeHiddenWithTheSharedRights) {
    ASSERT_TRUE(PrnCreateCommonSettingsDirForPrinter(printer_));
    const DWORD attributes = GetFileAttributesW(u"C:\\_quma");
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN),
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
    // Nobody but SYSTEM and Administrators holds full control, WRITE_DAC or
    // WRITE_OWNER; the world is not named at all.
    EXPECT_EQ(security_of(u"C:\\_quma"), kFolderRights);
    EXPECT_EQ(security_of(u"C:\\_quma").find(";;;WD)"), std::string::npos);
    // Made again: it exists, and its attribute and rights are put back.
    SetFileAttributesW(u"C:\\_quma", FILE_ATTRIBUTE_NORMAL);
    // Read after the attribute was reset, so that the difference below counts only what the second
    // creation applies.
    const DWORD applied = PlatGetFileSecurityCount();
    ASSERT_TRUE(PrnCreateCommonSettingsDir(Context()));
    EXPECT_NE(GetFileAttributesW(u"C:\\_quma") & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(PlatGetFileSecurityCount(), applied + 2);
}

TEST_F(PrnFolders, ResettingRightsTouchesOnlyTheFolderAndItsOwnFiles) {
    MakeOutside();
    ASSERT_TRUE(CreateDirectoryW(u"C:\\_quma", nullptr));
    WriteHostFile("C/_quma/QM52T417.ini", "[P1]\r\n");
    WriteHostFile("C/_quma/quma/package.rsd", "x");  // a subfolder keeps its rights
    // A hard link is the same file under another name, and its attributes look like those of a
    // plain file. Rights applied to second.ini would change keep.txt outside the folder.
    ASSERT_TRUE(CreateHardLinkW(u"C:\\_quma\\second.ini", u"C:\\Outside\\keep.txt", nullptr));
    ASSERT_TRUE(CreateSymbolicLinkW(u"C:\\_quma\\file.lnk", u"C:\\Outside\\keep.txt", kLinkFlags));
    ASSERT_TRUE(CreateSymbolicLinkW(u"C:\\_quma\\dir.lnk", u"C:\\Outside", kLinkFlags | SYMBOLIC_LINK_FLAG_DIRECTORY));
    ASSERT_TRUE(PrnResetCommonSettingsSecurity(Context()));
    EXPECT_EQ(security_of(u"C:\\_quma"), kFolderRights);
    EXPECT_EQ(security_of(u"C:\\_quma\\QM52T417.ini"), kFileRights);  // rights only, never the owner
    EXPECT_EQ(security_of(u"C:\\_quma\\quma"), "");
    EXPECT_EQ(security_of(u"C:\\_quma\\quma\\package.rsd"), "");
    // Nothing reached through a link or a second name.
    EXPECT_EQ(security_of(u"C:\\Outside\\keep.txt"), "");
    EXPECT_EQ(security_of(u"C:\\Outside"), "");
    EXPECT_EQ(security_of(u"C:\\Outside\\Deep\\deep.txt"), "");
    // Three in all fits two for the folder, as in the test above, and one for QM52T417.ini, the
    // only plain file with a single name.
    EXPECT_EQ(PlatGetFileSecurityCount(), 3u);
}

TEST_F(PrnFolders, AFolderThatIsALinkGetsNoRightsAndIsNotEmptied) {
    MakeOutside();
    ASSERT_TRUE(CreateSymbolicLinkW(u"C:\\_quma", u"C:\\Outside", kLinkFlags | SYMBOLIC_LINK_FLAG_DIRECTORY));
    // Cleared so that the error code checked below must come from the refused call.
    SetLastError(0);
    EXPECT_FALSE(PrnCreateCommonSettingsDirForPrinter(printer_));  // refused, and it gets nothing
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(PrnResetCommonSettingsSecurity(Context()));
    EXPECT_FALSE(PrnApplySharedFolderAccess(u"C:\\_quma", 0));
    EXPECT_FALSE(PrnApplyAdministratorsOwner(u"C:\\_quma", 0));
    // The count is still 0, so each refusal came before any rights or owner were applied, not
    // after a partial change.
    EXPECT_EQ(PlatGetFileSecurityCount(), 0u);
    // The hidden attribute must not reach the target of the link either.
    EXPECT_EQ(GetFileAttributesW(u"C:\\Outside") & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_FALSE(PrnDeleteFolderTree(u"C:\\_quma"));
    EXPECT_FALSE(PrnRemoveDefaultSettingsDir());
    EXPECT_TRUE(OutsideIntact());
}

TEST_F(PrnFolders, TreeDeletionRemovesLinksAndNeverWhatTheyName) {
    MakeOutside();
    WriteHostFile("C/_quma/a.ini", "a");
    // Puts a folder level between the root and one of the links, so the deletion also meets a link
    // while it is inside a subfolder.
    WriteHostFile("C/_quma/quma/p/d.rsd", "d");
    ASSERT_TRUE(CreateHardLinkW(u"C:\\_quma\\second.ini", u"C:\\Outside\\keep.txt", nullptr));
    ASSERT_TRUE(CreateSymbolicLinkW(u"C:\\_quma\\file.lnk", u"C:\\Outside\\keep.txt", kLinkFlags));
    ASSERT_TRUE(CreateSymbolicLinkW(u"C:\\_quma\\quma\\dir.lnk", u"C:\\Outside",
                                    kLinkFlags | SYMBOLIC_LINK_FLAG_DIRECTORY));
    EXPECT_TRUE(PrnDeleteFolderTree(u"C:\\_quma"));
    EXPECT_TRUE(OutsideIntact());
    // Both an emptied folder and one that is gone pass here: if the search finds nothing, entries
    // stays 0.
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(u"C:\\_quma\\*", &found);
    int entries = 0;
    if (find != INVALID_HANDLE_VALUE) {
        // Adds 1 for each name that does not start with a dot, which leaves out "." and "..". The
        // loop tests at its end because FindFirstFileW has already delivered the first entry.
        do entries += found.cFileName[0] != u'.';
        while (FindNextFileW(find, &found));
        FindClose(find);
    }
    EXPECT_EQ(entries, 0);
    EXPECT_TRUE(PrnRemoveDefaultSettingsDir());
    EXPECT_EQ(GetFileAttributesW(u"C:\\_quma"), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(PrnDeleteFolderTree(u"C:\\NoSuchFolder"));
}

TEST_F(PrnFolders, AServersFolderIsUsedOnlyByTheRulesAndWhenMadeHere) {
    // A server name makes this the info of a client connection, the case in which the
    // _QUMADirectoryClient value is consulted.
    PRINTER_INFO_2W client{};
    client.pServerName = const_cast<LPWSTR>(u"\\\\server");
    client.pPrinterName = const_cast<LPWSTR>(u"P1");
    // The size is in bytes with the terminator: "C:\Data" has 7 characters, so (7 + 1) * 2 = 16.
    auto set_client_folder = [this](const WCHAR* value) {
        Write(u"_QUMADirectoryClient", REG_SZ, value, static_cast<DWORD>((lstrlenW(value) + 1) * sizeof(WCHAR)));
    };
    // Writing a file is the way to make the folder C:\Data exist.
    WriteHostFile("C/Data/keep.txt", "");
    WCHAR dir[MAX_PATH] = {};
    // Only the plain local folder is used; the others fall back to C:\_quma. The last row would
    // resolve to C:\Data itself and is still refused, so a ".." disqualifies the value wherever it
    // leads.
    const struct {
        const WCHAR* value;
        const WCHAR* used;
    } cases[] = {
        {u"C:\\Data", u"C:\\Data\\_quma"},
        {u"C:\\Data\\..\\Windows", u"C:\\_quma"},
        {u"\\\\server\\share", u"C:\\_quma"},
        {u"C:\\Data\\x\\..", u"C:\\_quma"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.value));
        set_client_folder(c.value);
        ASSERT_GT(PrnGetSettingsDirForPrinterInfo(dir, MAX_PATH, printer_, &client), 0u);
        EXPECT_EQ(std::u16string(dir), std::u16string(c.used));
    }
    // The server's folder gets its rights when the driver makes it ...
    set_client_folder(u"C:\\Data");
    ASSERT_TRUE(PrnCreateCommonSettingsDirForInfo(printer_, &client));
    EXPECT_EQ(security_of(u"C:\\Data\\_quma"), kFolderRights);
    // ... and not when it was there already.
    WriteHostFile("C/Data2/_quma/keep.txt", "");
    set_client_folder(u"C:\\Data2");
    // Taken just before the call, so the equal count below shows that a folder found in place gets
    // no rights at all.
    const DWORD applied = PlatGetFileSecurityCount();
    ASSERT_TRUE(PrnCreateCommonSettingsDirForInfo(printer_, &client));
    EXPECT_EQ(security_of(u"C:\\Data2\\_quma"), "");
    EXPECT_EQ(PlatGetFileSecurityCount(), applied);
}

TEST_F(PrnFolders, IniWriteKeepsTheFilesTime) {
    WriteHostFile("C/Windows/System32/QUMA.ini", "[Install]\r\nKey=1\r\n");
    const WCHAR kIni[] = u"C:\\Windows\\System32\\QUMA.ini";
    HANDLE h = CreateFileW(kIni, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // An old, fixed time, so that a write that failed to restore it would show up as the current
    // time.
    const FILETIME old{0x12345678, 0x01D00000};
    // Only the last write time is set; the two null arguments leave the creation and access times
    // alone.
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &old));
    // The handle was opened with share mode 0, so it must be closed before the INI calls can open
    // the file.
    CloseHandle(h);
    // A null value deletes the key. Deleting and adding must both put the time back, since it is
    // checked only once, after the two calls.
    EXPECT_TRUE(PrnIniWriteKeepTime(u"Install", u"Key", nullptr, kIni));
    EXPECT_TRUE(PrnIniWriteKeepTime(u"Install", u"Other", u"2", kIni));
    EXPECT_EQ(Ini(u"Install", u"Key", kIni), u"<absent>");
    EXPECT_EQ(Ini(u"Install", u"Other", kIni), u"2");
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(kIni, GetFileExInfoStandard, &data));
    EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, old.dwLowDateTime);
    EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, old.dwHighDateTime);
    // A missing file is made, and keeps the time it was made at.
    EXPECT_TRUE(PrnIniWriteKeepTime(u"Install", u"Key", u"1", u"C:\\Windows\\System32\\New.ini"));
    EXPECT_EQ(Ini(u"Install", u"Key", u"C:\\Windows\\System32\\New.ini"), u"1");
}

TEST_F(PrnFolders, WildcardDeletionAndCopyingWhenNeeded) {
    EXPECT_FALSE(PrnDeleteMatchingFiles(u"C:\\Pkg\\*.*"));  // no folder, nothing matched
    WriteHostFile("C/Pkg/a.rsd", "a");
    WriteHostFile("C/Pkg/b.rsd", "b");
    // DeleteFileW refuses a read-only file, so this one only goes if the attribute is cleared
    // first.
    ASSERT_TRUE(SetFileAttributesW(u"C:\\Pkg\\b.rsd", FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(PrnDeleteMatchingFiles(u"C:\\Pkg\\*.txt"));
    EXPECT_TRUE(PrnDeleteMatchingFiles(u"C:\\Pkg\\*.*"));
    EXPECT_FALSE(HostExists("C/Pkg/a.rsd"));
    EXPECT_FALSE(HostExists("C/Pkg/b.rsd"));

    WriteHostFile("C/Src/x.dat", "new");
    EXPECT_FALSE(PrnCopyFileIfChanged(u"Dst\\x.dat", u"C:\\Src\\x.dat", 2));  // not absolute
    // The two paths differ only in case and name one file, so the call reports success with
    // nothing to copy.
    EXPECT_TRUE(PrnCopyFileIfChanged(u"C:\\Src\\X.DAT", u"C:\\Src\\x.dat", 2));  // the same file
    EXPECT_FALSE(PrnCopyFileIfChanged(u"C:\\Dst\\x.dat", u"C:\\Src\\missing.dat", 1));
    WriteHostFile("C/Dst/x.dat", "old");
    {
        // Two files written within one clock tick share their time: date the target back.
        HANDLE h = CreateFileW(u"C:\\Dst\\x.dat", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        const FILETIME old{0x12345678, 0x01D00000};
        ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &old));
        CloseHandle(h);
    }
    // The target is older than the source and still stays, because in mode 1 its existence is
    // enough. The same pair is copied in mode 2 below.
    EXPECT_TRUE(PrnCopyFileIfChanged(u"C:\\Dst\\x.dat", u"C:\\Src\\x.dat", 1));  // mode 1 keeps a target
    EXPECT_EQ(ReadHostFile("C/Dst/x.dat"), "old");
    EXPECT_TRUE(PrnCopyFileIfChanged(u"C:\\Dst\\x.dat", u"C:\\Src\\x.dat", 2));  // other times: replaced
    EXPECT_EQ(ReadHostFile("C/Dst/x.dat"), "new");
    // The copy gave the target the time of its source, so the two now match. FALSE therefore also
    // means "nothing copied", and a caller cannot take it for an error alone.
    EXPECT_FALSE(PrnCopyFileIfChanged(u"C:\\Dst\\x.dat", u"C:\\Src\\x.dat", 2));  // same time now: left
    EXPECT_TRUE(PrnClearReadOnly(u"C:\\Dst\\x.dat"));
    EXPECT_TRUE(PrnCreateDirectory(u"C:\\Dst"));
    EXPECT_FALSE(PrnCreateDirectory(nullptr));
}

TEST_F(PrnFolders, PathBuilders) {
    // "C:\Users\User\_quma" is 19 characters: with "\" and a 5-character
    // name, 26 with the terminator.
    WCHAR path[32];
    EXPECT_EQ(std::u16string(PrnBuildUserSettingsPath(path, 26, u"a.ini", printer_)), u"C:\\Users\\User\\_quma\\a.ini");
    // The marker tells two outcomes apart. A buffer that is one character too small comes back as
    // an empty string, while a size of 0 leaves it untouched.
    path[0] = u'#';
    EXPECT_EQ(std::u16string(PrnBuildUserSettingsPath(path, 25, u"a.ini", printer_)), u"");
    path[0] = u'#';
    EXPECT_EQ(PrnBuildUserSettingsPath(path, 0, u"a.ini", printer_)[0], u'#');

    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    // A relative name is joined to the driver's directory, while the path with a drive letter
    // below comes back unchanged.
    WCHAR rel[MAX_PATH] = u"fonts\\x.dat";
    EXPECT_EQ(std::u16string(PrnResolveDriverRelativePath(rel, MAX_PATH, ctx)),
              u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\fonts\\x.dat");
    WCHAR abs[MAX_PATH] = u"D:\\x.dat";
    EXPECT_EQ(std::u16string(PrnResolveDriverRelativePath(abs, MAX_PATH, ctx)), u"D:\\x.dat");

    // The path has 30 characters, so a size of 30 leaves no room for the terminator and fails
    // without touching the buffer, and 31 is just enough.
    const std::u16string low = u"C:\\Users\\User\\AppData\\LocalLow";
    WCHAR folder[64] = u"untouched";
    EXPECT_FALSE(PrnGetLocalAppDataLowDirectory(folder, static_cast<DWORD>(low.size())));
    EXPECT_EQ(std::u16string(folder), u"untouched");
    EXPECT_TRUE(PrnGetLocalAppDataLowDirectory(folder, static_cast<DWORD>(low.size() + 1)));
    EXPECT_EQ(std::u16string(folder), low);
    // With ole32.dll unavailable the query must fail even though the buffer is large enough. The
    // switch is set back right after it.
    PlatSetModuleMissing(u"ole32.dll", TRUE);
    EXPECT_FALSE(PrnGetLocalAppDataLowDirectory(folder, 64));
    PlatSetModuleMissing(u"ole32.dll", FALSE);

    WCHAR dir[MAX_PATH];
    // The result is the length without the terminator: "C:\_quma" has 8 characters.
    EXPECT_EQ(PrnGetSettingsDirForPrinterInfo(dir, MAX_PATH, printer_, nullptr), 8u);
    EXPECT_EQ(std::u16string(dir), u"C:\\_quma");
    PlatSetProfileValue("OSMajor", "4");
    // The platform answers are reset after the version changes and before the next query, so that
    // the folder is chosen for major version 4. It is then the system directory instead of
    // C:\_quma.
    StgResetPlatformAnswers();
    EXPECT_GT(PrnGetSettingsDirForPrinterInfo(dir, MAX_PATH, printer_, nullptr), 0u);
    EXPECT_EQ(std::u16string(dir), u"C:\\Windows\\System32");
    EXPECT_TRUE(PrnGetSystemWindowsDirectory(dir, MAX_PATH));
    EXPECT_EQ(std::u16string(dir), u"C:\\Windows");
}

}  // namespace
