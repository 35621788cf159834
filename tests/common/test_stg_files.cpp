// File helpers: existence, delete and copy results, write-time comparison,
// exact reads and writes, keeping a copy of a driver file current, and the
// confinement of file names that settings files hold.

#include <gtest/gtest.h>

#include <string>

#include "opt_test_context.h"
#include "option/option.h"
#include "plat_test.h"
#include "registry_folder.h"
#include "sample_printer_fixture.h"
#include "settings/settings.h"
#include "windows.h"
#include "winbase.h"

namespace {

// A last-write time in whole seconds from an arbitrary origin.
FILETIME at_second(uint64_t s) {
    // FILETIME counts in units of 100 nanoseconds, so one second is 10,000,000 of them. The sum is
    // made in 64 bits and then split: the first cast keeps the low 32 bits, the shift brings down
    // the high 32.
    uint64_t t = 130000000000000000ull + s * 10000000ull;
    return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}

// The printer "P1" opened with the default access, and a test context of it.
class StgFiles : public SamplePrinterTest {
protected:
    StgFiles() : SamplePrinterTest(0) {}

    // The base class sets up the sample installation first, because opening P1 and finding the
    // driver directory depend on it. The handle is also stored in the context, which is how
    // StgSyncFile gets from a context to the driver directory.
    void SetUp() override {
        // A fatal assertion inside a called function returns from that function alone. The wrapper
        // makes its failure end this SetUp too, so no later step runs on a half-made installation.
        ASSERT_NO_FATAL_FAILURE(SamplePrinterTest::SetUp());
        printer_ = Open(u"P1");
        ASSERT_NE(printer_, nullptr);
        ASSERT_NE(ctx_.get(), nullptr);
        ctx_->printer = printer_;
        WCHAR dir[MAX_PATH];
        ASSERT_TRUE(OptGetDriverDirectoryOf(printer_, dir, nullptr));
        // The tests append bare file names to this text, so it has to end with a backslash.
        driverDir_ = dir;
        // CreateDirectoryW fails on a folder that already exists, so this assertion also shows
        // that nothing of an earlier test's C:\f is left.
        ASSERT_TRUE(CreateDirectoryW(u"C:\\f", nullptr));
        ASSERT_NE(GetFileAttributesW(u"C:\\_quma"), INVALID_FILE_ATTRIBUTES);  // made by the sample installation
    }
    void TearDown() override {
        // Faults are cleared before the base class tears down, so that one still armed by a failed
        // test can't hit the file work that follows.
        PlatClearFaults();
        SamplePrinterTest::TearDown();
    }

    // Writes a file through the platform and sets its last-write time.
    static void MakeFile(const std::u16string& path, const std::string& bytes, uint64_t second) {
        // CREATE_ALWAYS empties an existing file, so a test may call this again for the same path
        // to reset both contents and time.
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD done = 0;
        ASSERT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr));
        // The time is set after the write, since writing would move the last-write time to the
        // present and undo it.
        FILETIME t = at_second(second);
        ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &t));
        CloseHandle(h);
    }
    // Reads at most 256 bytes, enough for the short texts used here. A file that can't be opened
    // gives the marker "<missing>", which lets a table state absence as an expected content; an
    // empty file gives an empty string.
    static std::string Contents(const std::u16string& path) {
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return "<missing>";
        char buf[256];
        DWORD done = 0;
        ReadFile(h, buf, sizeof buf, &done, nullptr);
        CloseHandle(h);
        return std::string(buf, done);
    }

    TestOptContext ctx_;
    std::u16string driverDir_;
};

// The steps build on each other: a.txt stays read-only from the first copy until its deletion, and
// b.txt, made by that copy, later serves as the existing target and as the file in use.
TEST_F(StgFiles, ExistsDeleteAndCopyReportTheirResults) {
    MakeFile(u"C:\\f\\a.txt", "abc", 1);
    EXPECT_TRUE(StgFileExists(u"C:\\f\\a.txt"));
    EXPECT_FALSE(StgFileExists(u"C:\\f\\none.txt"));
    EXPECT_FALSE(StgFileExists(u"C:\\f"));  // a folder is no file
    EXPECT_FALSE(StgFileExists(nullptr));

    // Copy: the target ends up with the archive attribute only.
    ASSERT_TRUE(SetFileAttributesW(u"C:\\f\\a.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(StgCopyFile(u"C:\\f\\a.txt", u"C:\\f\\b.txt", FALSE));
    EXPECT_EQ(GetFileAttributesW(u"C:\\f\\b.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(Contents(u"C:\\f\\b.txt"), "abc");
    // The same call succeeded with FALSE. Now that b.txt exists, TRUE makes the copy refuse to
    // overwrite it, as the last argument of CopyFileW does.
    EXPECT_FALSE(StgCopyFile(u"C:\\f\\a.txt", u"C:\\f\\b.txt", TRUE));
    EXPECT_FALSE(StgCopyFile(u"C:\\f\\none.txt", u"C:\\f\\c.txt", FALSE));
    // A write that fails half way must not leave a partial target. No earlier step made c.txt, so
    // finding it afterwards would mean that the failed copy left it behind.
    PlatInjectFault(PLAT_FAULT_WRITE_FILE, 1, ERROR_DISK_FULL, FALSE);
    EXPECT_FALSE(StgCopyFile(u"C:\\f\\a.txt", u"C:\\f\\c.txt", FALSE));
    EXPECT_FALSE(StgFileExists(u"C:\\f\\c.txt"));

    // Delete clears a read-only attribute first and reports the delete.
    EXPECT_TRUE(StgDeleteFile(u"C:\\f\\a.txt"));
    EXPECT_FALSE(StgFileExists(u"C:\\f\\a.txt"));
    EXPECT_FALSE(StgDeleteFile(u"C:\\f\\a.txt"));
    // The handle shares reading but not deletion, and Windows refuses to delete a file while such
    // a handle is open.
    HANDLE open = CreateFileW(u"C:\\f\\b.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(StgDeleteFile(u"C:\\f\\b.txt"));  // in use: the delete fails and says so
    CloseHandle(open);
    EXPECT_TRUE(StgFileExists(u"C:\\f\\b.txt"));
    EXPECT_FALSE(StgDeleteFile(nullptr));
}

// The first file is a, written at second 100. Mode 0 asks for equal times, so 101 and 99 both
// fail. Mode 1 asks that the second file be at least as new, so 100 and 101 pass and 99 fails.
// Mode 2 is answered FALSE even for equal times, and so is a missing file on either side.
TEST_F(StgFiles, CompareWriteTimes) {
    MakeFile(u"C:\\f\\a", "a", 100);
    MakeFile(u"C:\\f\\same", "s", 100);
    MakeFile(u"C:\\f\\newer", "n", 101);
    MakeFile(u"C:\\f\\older", "o", 99);
    const struct {
        // The name of the second file in the comparison, not a time.
        const WCHAR* second;
        int mode;
        BOOL expected;
    } cases[] = {
        {u"C:\\f\\same", 0, TRUE},   {u"C:\\f\\newer", 0, FALSE}, {u"C:\\f\\older", 0, FALSE},
        {u"C:\\f\\same", 1, TRUE},   {u"C:\\f\\newer", 1, TRUE},  {u"C:\\f\\older", 1, FALSE},
        {u"C:\\f\\same", 2, FALSE},  {u"C:\\f\\none", 0, FALSE},  {u"C:\\f\\none", 1, FALSE},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(StgCompareFileWriteTimes(u"C:\\f\\a", cases[i].second, cases[i].mode), cases[i].expected);
    }
    EXPECT_FALSE(StgCompareFileWriteTimes(u"C:\\f\\none", u"C:\\f\\a", 1));
}

// The helpers return the full count or -1, never a partial count. The steps share one handle and
// so one file position: the first read takes three of the five bytes, and the next request for
// three finds two.
TEST_F(StgFiles, ShortTransfersFail) {
    MakeFile(u"C:\\f\\five", "12345", 1);
    HANDLE h = CreateFileW(u"C:\\f\\five", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buf[10] = {};
    EXPECT_EQ(StgReadFileBytes(h, buf, 3), 3);
    EXPECT_EQ(StgReadFileBytes(h, buf, 3), -1);  // only two bytes left
    // This count is one above the largest signed 32-bit value, and it has to be answered with -1
    // like the other failures.
    EXPECT_EQ(StgReadFileBytes(h, buf, 0x80000000u), -1);
    EXPECT_EQ(StgReadFileBytes(h, nullptr, 1), -1);
    EXPECT_EQ(StgWriteFileBytes(h, "xy", 2), 2);
    // The same two-byte write has just succeeded, so the -1 comes from the injected disk-full
    // error.
    PlatInjectFault(PLAT_FAULT_WRITE_FILE, 1, ERROR_DISK_FULL, FALSE);
    EXPECT_EQ(StgWriteFileBytes(h, "xy", 2), -1);
    EXPECT_EQ(StgWriteFileBytes(INVALID_HANDLE_VALUE, "xy", 2), -1);
    CloseHandle(h);
}

// In mode 0 a missing target or a different write time leads to a copy, and the answer in the
// table says whether one was made. In mode 1 an existing target is left alone whatever its time,
// and TRUE means that a target is there afterwards.
TEST_F(StgFiles, SyncKeepsACopyOfADriverFile) {
    const std::u16string source = driverDir_ + u"QMSYNC.ini";
    const std::u16string target = u"C:\\_quma\\QMSYNC.ini";
    // The state of the target before the call. The source is written at second 500, so SameTime
    // gives the target 500 and OtherTime gives it 400.
    enum Target { Missing, SameTime, OtherTime };
    const struct {
        const char* name;
        bool sourceThere;
        Target target;
        int mode;
        BOOL answer;
        const char* after;
    } cases[] = {
        {"same write time: nothing copied", true, SameTime, 0, FALSE, "old"},
        {"other write time: replaced", true, OtherTime, 0, TRUE, "new"},
        {"missing target: copied", true, Missing, 0, TRUE, "new"},
        {"missing source", false, OtherTime, 0, FALSE, "old"},
        {"mode 1 keeps an existing target", true, OtherTime, 1, TRUE, "old"},
        {"mode 1 copies a missing target", true, Missing, 1, TRUE, "new"},
        {"mode 1, missing source", false, Missing, 1, FALSE, "<missing>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are removed before each case so that none inherits the result of the one
        // before. The return values are ignored because either file may already be missing.
        DeleteFileW(source.c_str());
        DeleteFileW(target.c_str());
        if (c.sourceThere) MakeFile(source, "new", 500);
        if (c.target != Missing) MakeFile(target, "old", c.target == SameTime ? 500 : 400);
        // With no source name given, the file name at the end of the target path, QMSYNC.ini, is
        // looked for in the driver directory.
        EXPECT_EQ(StgSyncFile(target.c_str(), nullptr, c.mode, ctx_), c.answer);
        EXPECT_EQ(Contents(target), c.after);
    }

    // A source name of its own; the same file as source and target.
    MakeFile(driverDir_ + u"OTHER.ini", "other", 1);
    EXPECT_TRUE(StgSyncFile(target.c_str(), u"OTHER.ini", 0, ctx_));
    EXPECT_EQ(Contents(target), "other");
    // The last table case removed QMSYNC.ini from the driver directory, so this TRUE can't come
    // from a copy. Source and target being the same path is enough for it.
    EXPECT_TRUE(StgSyncFile(source.c_str(), nullptr, 0, ctx_));
    // Without readable driver information there is no source.
    ctx_->printer = nullptr;
    // The target still holds "other" from the call above, but an existing target doesn't turn a
    // source that can't be located into success.
    EXPECT_FALSE(StgSyncFile(target.c_str(), u"OTHER.ini", 0, ctx_));
    EXPECT_FALSE(StgSyncFile(target.c_str(), u"OTHER.ini", 0, nullptr));
}

// A name without a folder is synchronised into the system directory. Although mode 0 is passed, a
// target at least as new as the source is kept: with the source at 500, targets at 600 and 500
// stay and one at 400 is replaced.
TEST_F(StgFiles, SyncToTheSystemDirectoryComparesInTimeMode1) {
    const std::u16string source = driverDir_ + u"QMSYS.dat";
    const std::u16string target = u"C:\\Windows\\System32\\QMSYS.dat";
    MakeFile(source, "new", 500);
    const struct {
        uint64_t targetTime;
        BOOL answer;
        const char* after;
    } cases[] = {
        {600, FALSE, "old"},  // newer target is current
        {500, FALSE, "old"},
        {400, TRUE, "new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.targetTime);
        MakeFile(target, "old", c.targetTime);
        EXPECT_EQ(StgSyncFile(u"QMSYS.dat", nullptr, 0, ctx_), c.answer);
        EXPECT_EQ(Contents(target), c.after);
        // After the third case this also checks the copy itself: it must leave the target with a
        // write time not older than the source's, or the next call would copy again.
        EXPECT_EQ(StgSyncFileToSystemDir(u"QMSYS.dat", nullptr, 0, ctx_), FALSE);  // now current
    }
    EXPECT_FALSE(StgSyncFileToSystemDir(u"", nullptr, 0, ctx_));
    EXPECT_FALSE(StgSyncFile(nullptr, nullptr, 0, ctx_));
}

// ---------------------------------------------------------------- confinement

// A context of the sample printer: the common settings directory C:\_quma,
// which also holds its settings INI, and the driver directory.
class StgConfine : public SamplePrinterTest {
protected:
    // WriteHostFile takes the drive letter as the first folder, so "C/_quma/real.rsr" is
    // C:\_quma\real.rsr. The files on D: and in C:\Windows exist on purpose: when their paths are
    // refused, it isn't because the file is missing.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SamplePrinterTest::SetUp());
        ctx_ = Context();
        ASSERT_NE(ctx_, nullptr);
        WriteHostFile("C/_quma/real.rsr", "[P1]\r\n");
        WriteHostFile("C/Windows/win.ini", "[fonts]\r\n");
        WriteHostFile("C/Windows/System32/spool/drivers/x64/3/QMDEF.rsd", "[us]\r\n");
        WriteHostFile("D/_quma/a.rsr", "[P1]\r\n");
    }
    // The canonical path is optional: with a null buffer of size 0 the call just gives its answer.
    BOOL Allowed(const WCHAR* path, DWORD access) {
        return StgConfineSettingsFile(path, access, nullptr, 0, ctx_);
    }

    DriverContext* ctx_ = nullptr;
};

TEST_F(StgConfine, OnlyTheDriverAndSettingsDirectoriesAreUsed) {
    const WCHAR kDrv[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QMDEF.rsd";
    // Dot segments are resolved before the path is compared, so leaving C:\_quma and arriving in
    // the driver directory counts as the driver directory. The match ends at a separator, which
    // keeps C:\_qumaX out. Spellings that Windows would read differently from their text, such as
    // a trailing dot, a stream name or a doubled separator, are refused and not repaired.
    const struct {
        const WCHAR* path;
        // Files in the settings directory may be read and written, those in the driver directory
        // only read.
        BOOL read, write;
        const WCHAR* canonical;  // when read
    } cases[] = {
        {u"C:\\_quma\\real.rsr", TRUE, TRUE, u"C:\\_quma\\real.rsr"},
        {u"c:\\_QUMA\\new\\a.rsr", TRUE, TRUE, u"c:\\_QUMA\\new\\a.rsr"},  // need not exist
        {u"C:\\_quma\\sub\\..\\.\\real.rsr", TRUE, TRUE, u"C:\\_quma\\real.rsr"},
        {kDrv, TRUE, FALSE, kDrv},
        {u"C:\\_quma\\..\\Windows\\System32\\spool\\drivers\\x64\\3\\QMDEF.rsd", TRUE, FALSE, kDrv},
        {u"C:\\_quma\\..\\Windows\\win.ini", FALSE, FALSE, nullptr},
        {u"C:\\Windows\\win.ini", FALSE, FALSE, nullptr},
        {u"C:\\_qumaX\\a.rsr", FALSE, FALSE, nullptr},
        {u"C:\\_quma", FALSE, FALSE, nullptr},
        {u"C:\\_quma\\", FALSE, FALSE, nullptr},
        {u"C:\\_quma\\.. \\a.rsr", FALSE, FALSE, nullptr},
        {u"C:\\_quma\\real.rsr.", FALSE, FALSE, nullptr},
        {u"C:\\_quma\\real.rsr:stream", FALSE, FALSE, nullptr},
        {u"C:\\_quma\\a/../../Windows/win.ini", FALSE, FALSE, nullptr},
        {u"C:\\_quma\\\\real.rsr", FALSE, FALSE, nullptr},
        {u"C:\\_quma\\*.rsr", FALSE, FALSE, nullptr},
        {u"D:\\_quma\\a.rsr", FALSE, FALSE, nullptr},
        {u"\\\\server\\share\\_quma\\a.rsr", FALSE, FALSE, nullptr},
        {u"\\\\?\\C:\\_quma\\real.rsr", FALSE, FALSE, nullptr},
        {u"_quma\\real.rsr", FALSE, FALSE, nullptr},
        {u"\\_quma\\real.rsr", FALSE, FALSE, nullptr},
        {u"", FALSE, FALSE, nullptr},
        {nullptr, FALSE, FALSE, nullptr},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // The buffer starts with an x so that the comparison below proves a refusal empties it. An
        // accepted path keeps the caller's letter case, as c:\_QUMA shows.
        WCHAR canonical[MAX_PATH] = {u'x'};
        EXPECT_EQ(StgConfineSettingsFile(cases[i].path, STG_FILE_READ, canonical, MAX_PATH, ctx_), cases[i].read);
        EXPECT_EQ(std::u16string(canonical), cases[i].read ? cases[i].canonical : u"");
        EXPECT_EQ(Allowed(cases[i].path, STG_FILE_WRITE), cases[i].write);
    }
    // This path passes for reading and for writing, so the refusal is due to the access value 2
    // alone.
    EXPECT_FALSE(StgConfineSettingsFile(u"C:\\_quma\\real.rsr", 2, nullptr, 0, ctx_));
    EXPECT_FALSE(StgConfineSettingsFile(u"C:\\_quma\\real.rsr", STG_FILE_READ, nullptr, 0, nullptr));
    // The path has 17 characters and needs 18 with its terminator. A buffer of 8 turns the answer
    // into a refusal, so a caller can't go on with a shortened path.
    WCHAR tight[8];
    EXPECT_FALSE(StgConfineSettingsFile(u"C:\\_quma\\real.rsr", STG_FILE_READ, tight, 8, ctx_));
}

// A link is refused wherever it leads, even when it points to real.rsr beside it or to the driver
// directory, which may be read under its own path.
TEST_F(StgConfine, LinksInsideTheSettingsDirectoryAreNotFollowed) {
    ASSERT_TRUE(CreateDirectoryW(u"C:\\_quma\\sub", nullptr));
    ASSERT_TRUE(CreateSymbolicLinkW(u"C:\\_quma\\out.rsr", u"C:\\Windows\\win.ini", 0));
    ASSERT_TRUE(CreateSymbolicLinkW(u"C:\\_quma\\in.rsr", u"real.rsr", 0));
    ASSERT_TRUE(CreateSymbolicLinkW(u"C:\\_quma\\drv", u"C:\\Windows\\System32\\spool\\drivers\\x64\\3",
                                    SYMBOLIC_LINK_FLAG_DIRECTORY));
    // The relative target is resolved from C:\_quma\sub: two steps up reach C:\, so the link leads
    // to C:\Windows.
    ASSERT_TRUE(CreateSymbolicLinkW(u"C:\\_quma\\sub\\up", u"..\\..\\Windows", SYMBOLIC_LINK_FLAG_DIRECTORY));
    // A hard link has no target to resolve; it is a second name of the same file. Looking for
    // symbolic links alone would miss it.
    ASSERT_TRUE(CreateHardLinkW(u"C:\\_quma\\hard.rsr", u"C:\\Windows\\win.ini", nullptr));
    // An ordinary user makes links too where Windows lets him.
    ASSERT_TRUE(PlatSetProfileValue("Administrator", "0"));
    ASSERT_TRUE(CreateSymbolicLinkW(u"C:\\_quma\\mine.rsr", u"D:\\_quma\\a.rsr",
                                    SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE));
    // The names new.rsd and new.ini don't exist. They show that the folders on the way to a file
    // are checked too, and not just a file that is already there.
    const WCHAR* refused[] = {
        u"C:\\_quma\\out.rsr",          u"C:\\_quma\\in.rsr",         u"C:\\_quma\\drv\\QMDEF.rsd",
        u"C:\\_quma\\drv\\new.rsd",     u"C:\\_quma\\sub\\up\\win.ini", u"C:\\_quma\\sub\\up\\new.ini",
        u"C:\\_quma\\hard.rsr",         u"C:\\_quma\\mine.rsr",
    };
    for (const WCHAR* path : refused) {
        SCOPED_TRACE(std::string(path, path + lstrlenW(path)));
        EXPECT_FALSE(Allowed(path, STG_FILE_READ));
        EXPECT_FALSE(Allowed(path, STG_FILE_WRITE));
    }
    // Without the links the same places are fine.
    EXPECT_TRUE(Allowed(u"C:\\_quma\\sub\\new.rsr", STG_FILE_WRITE));
    EXPECT_TRUE(Allowed(u"C:\\_quma\\real.rsr", STG_FILE_WRITE));
}

TEST_F(StgConfine, ASettingsDirectoryReachedThroughALinkIsCompared) {
    // The configured directory itself is a link: what lies below it is
    // compared with where it leads.
    WriteHostFile("C/RealSettings/a.rsr", "[P1]\r\n");
    ASSERT_TRUE(CreateSymbolicLinkW(u"C:\\Settings", u"C:\\RealSettings", SYMBOLIC_LINK_FLAG_DIRECTORY));
    // The context was made in SetUp, before this change, so the checks below depend on the
    // configured folder being looked up when a path is checked.
    ASSERT_NO_FATAL_FAILURE(SetRegistrySettingsFolder(u"C:\\Settings"));
    EXPECT_TRUE(Allowed(u"C:\\Settings\\a.rsr", STG_FILE_WRITE));
    EXPECT_TRUE(Allowed(u"C:\\Settings\\b.rsr", STG_FILE_WRITE));
    EXPECT_FALSE(Allowed(u"C:\\RealSettings\\a.rsr", STG_FILE_WRITE));  // not the name configured
}

}  // namespace
