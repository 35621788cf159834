// File helpers: existence, delete and copy results, write-time comparison,
// exact reads and writes, and keeping a copy of a driver file current.

#include <gtest/gtest.h>

#include <string>

#include "opt_test_context.h"
#include "option/option.h"
#include "plat_test.h"
#include "sample_printer_fixture.h"
#include "settings/settings.h"
#include "windows.h"

namespace {

// A last-write time in whole seconds from an arbitrary origin.
FILETIME at_second(uint64_t s) {
    uint64_t t = 130000000000000000ull + s * 10000000ull;
    return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}

// The printer "P1" opened with the default access, and a test context of it.
class StgFiles : public SamplePrinterTest {
protected:
    StgFiles() : SamplePrinterTest(0) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SamplePrinterTest::SetUp());
        printer_ = Open(u"P1");
        ASSERT_NE(printer_, nullptr);
        ASSERT_NE(ctx_.get(), nullptr);
        ctx_->printer = printer_;
        WCHAR dir[MAX_PATH];
        ASSERT_TRUE(OptGetDriverDirectoryOf(printer_, dir, nullptr));
        driverDir_ = dir;
        ASSERT_TRUE(CreateDirectoryW(u"C:\\f", nullptr));
        ASSERT_NE(GetFileAttributesW(u"C:\\_quma"), INVALID_FILE_ATTRIBUTES);  // made by the sample installation
    }
    void TearDown() override {
        PlatClearFaults();
        SamplePrinterTest::TearDown();
    }

    // Writes a file through the platform and sets its last-write time.
    static void MakeFile(const std::u16string& path, const std::string& bytes, uint64_t second) {
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD done = 0;
        ASSERT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr));
        FILETIME t = at_second(second);
        ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &t));
        CloseHandle(h);
    }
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
    EXPECT_FALSE(StgCopyFile(u"C:\\f\\a.txt", u"C:\\f\\b.txt", TRUE));
    EXPECT_FALSE(StgCopyFile(u"C:\\f\\none.txt", u"C:\\f\\c.txt", FALSE));
    PlatInjectFault(PLAT_FAULT_WRITE_FILE, 1, ERROR_DISK_FULL, FALSE);
    EXPECT_FALSE(StgCopyFile(u"C:\\f\\a.txt", u"C:\\f\\c.txt", FALSE));
    EXPECT_FALSE(StgFileExists(u"C:\\f\\c.txt"));

    // Delete clears a read-only attribute first and reports the delete.
    EXPECT_TRUE(StgDeleteFile(u"C:\\f\\a.txt"));
    EXPECT_FALSE(StgFileExists(u"C:\\f\\a.txt"));
    EXPECT_FALSE(StgDeleteFile(u"C:\\f\\a.txt"));
    HANDLE open = CreateFileW(u"C:\\f\\b.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(StgDeleteFile(u"C:\\f\\b.txt"));  // in use: the delete fails and says so
    CloseHandle(open);
    EXPECT_TRUE(StgFileExists(u"C:\\f\\b.txt"));
    EXPECT_FALSE(StgDeleteFile(nullptr));
}

TEST_F(StgFiles, CompareWriteTimes) {
    MakeFile(u"C:\\f\\a", "a", 100);
    MakeFile(u"C:\\f\\same", "s", 100);
    MakeFile(u"C:\\f\\newer", "n", 101);
    MakeFile(u"C:\\f\\older", "o", 99);
    const struct {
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

TEST_F(StgFiles, ShortTransfersFail) {
    MakeFile(u"C:\\f\\five", "12345", 1);
    HANDLE h = CreateFileW(u"C:\\f\\five", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buf[10] = {};
    EXPECT_EQ(StgReadFileBytes(h, buf, 3), 3);
    EXPECT_EQ(StgReadFileBytes(h, buf, 3), -1);  // only two bytes left
    EXPECT_EQ(StgReadFileBytes(h, buf, 0x80000000u), -1);
    EXPECT_EQ(StgReadFileBytes(h, nullptr, 1), -1);
    EXPECT_EQ(StgWriteFileBytes(h, "xy", 2), 2);
    PlatInjectFault(PLAT_FAULT_WRITE_FILE, 1, ERROR_DISK_FULL, FALSE);
    EXPECT_EQ(StgWriteFileBytes(h, "xy", 2), -1);
    EXPECT_EQ(StgWriteFileBytes(INVALID_HANDLE_VALUE, "xy", 2), -1);
    CloseHandle(h);
}

TEST_F(StgFiles, SyncKeepsACopyOfADriverFile) {
    const std::u16string source = driverDir_ + u"QMSYNC.ini";
    const std::u16string target = u"C:\\_quma\\QMSYNC.ini";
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
        DeleteFileW(source.c_str());
        DeleteFileW(target.c_str());
        if (c.sourceThere) MakeFile(source, "new", 500);
        if (c.target != Missing) MakeFile(target, "old", c.target == SameTime ? 500 : 400);
        EXPECT_EQ(StgSyncFile(target.c_str(), nullptr, c.mode, ctx_), c.answer);
        EXPECT_EQ(Contents(target), c.after);
    }

    // A source name of its own; the same file as source and target.
    MakeFile(driverDir_ + u"OTHER.ini", "other", 1);
    EXPECT_TRUE(StgSyncFile(target.c_str(), u"OTHER.ini", 0, ctx_));
    EXPECT_EQ(Contents(target), "other");
    EXPECT_TRUE(StgSyncFile(source.c_str(), nullptr, 0, ctx_));
    // Without readable driver information there is no source.
    ctx_->printer = nullptr;
    EXPECT_FALSE(StgSyncFile(target.c_str(), u"OTHER.ini", 0, ctx_));
    EXPECT_FALSE(StgSyncFile(target.c_str(), u"OTHER.ini", 0, nullptr));
}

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
        EXPECT_EQ(StgSyncFileToSystemDir(u"QMSYS.dat", nullptr, 0, ctx_), FALSE);  // now current
    }
    EXPECT_FALSE(StgSyncFileToSystemDir(u"", nullptr, 0, ctx_));
    EXPECT_FALSE(StgSyncFile(nullptr, nullptr, 0, ctx_));
}

}  // namespace
