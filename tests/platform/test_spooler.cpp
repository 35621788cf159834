// The print spooler: drivers, printers, printer data, forms, jobs.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "errhandlingapi.h"
#include "plat_fixture.h"
#include "plat_test.h"
#include "winreg.h"
#include "winspool.h"

namespace {

// The host side of the directory that level 3 answers as C:\Windows\System32\spool\drivers\x64\3;
// the tests read copied driver files from here.
const char kDriverDirHost[] = "C/Windows/System32/spool/drivers/x64/3";

// True when p lies inside [buf, buf + cb).
bool inside(const void* p, const std::vector<BYTE>& buf) {
    // The addresses are compared as integers, since ordering pointers into different objects has
    // no defined result. Just the one address is tested: for the end of an object, the caller has
    // to pass the address of its last byte.
    auto a = reinterpret_cast<uintptr_t>(p);
    auto b = reinterpret_cast<uintptr_t>(buf.data());
    return a >= b && a < b + buf.size();
}

// A null pointer becomes the text "<null>", so that a missing string shows up as a failed
// comparison and not as a crash.
std::u16string wide(const WCHAR* s) { return s == nullptr ? std::u16string(u"<null>") : std::u16string(s); }

class PlatSpooler : public PlatTest {
protected:
    // The four source files have different contents, so a test that reads a copy can tell which
    // source it came from.
    void SetUp() override {
        PlatTest::SetUp();
        WriteHostFile("C/src/qumagr.dll", "renderer");
        WriteHostFile("C/src/qumaui.dll", "interface");
        WriteHostFile("C/src/sample.gpd", "model");
        WriteHostFile("C/src/qumares.dll", "resources");
    }
    // Closes what is still in open_ before the base fixture goes down. The result is not checked,
    // because a test may have deleted the printer behind a handle that is still listed.
    void TearDown() override {
        for (HANDLE h : open_) ClosePrinter(h);
        PlatTest::TearDown();
    }

    // Installs the test driver from C:\src (level 3, one dependent file).
    BOOL InstallDriver(const WCHAR* name = u"QUMA Test") {
        // The written NUL and the one the compiler adds end the list of dependent files with two
        // NULs, which is how a multi-string list is closed.
        WCHAR deps[] = u"C:\\src\\qumares.dll\0";
        DRIVER_INFO_3W di{};
        di.cVersion = 3;
        di.pName = const_cast<LPWSTR>(name);
        di.pEnvironment = const_cast<LPWSTR>(u"Windows x64");
        di.pDriverPath = const_cast<LPWSTR>(u"C:\\src\\qumagr.dll");
        di.pDataFile = const_cast<LPWSTR>(u"C:\\src\\sample.gpd");
        di.pConfigFile = const_cast<LPWSTR>(u"C:\\src\\qumaui.dll");
        di.pDependentFiles = deps;
        di.pDefaultDataType = const_cast<LPWSTR>(u"RAW");
        return AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&di), APD_COPY_NEW_FILES);
    }

    // Adds a printer on the test driver; the handle (all access) is closed at teardown.
    HANDLE AddTestPrinter(const WCHAR* name, const DEVMODEW* devmode = nullptr) {
        PRINTER_INFO_2W pi{};
        pi.pPrinterName = const_cast<LPWSTR>(name);
        pi.pPortName = const_cast<LPWSTR>(u"FILE:");
        pi.pDriverName = const_cast<LPWSTR>(u"QUMA Test");
        pi.pComment = const_cast<LPWSTR>(u"second floor");
        // Null when the caller gives no device mode; level 8 then answers a null pointer until one
        // is set.
        pi.pDevMode = const_cast<LPDEVMODEW>(devmode);
        HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
        // A failed add is not recorded, so teardown never gets a null handle from here; the caller
        // gets the null and can still read the last error.
        if (h != nullptr) open_.push_back(h);
        return h;
    }

    // Opens with the given access and lists the handle for teardown. On failure it answers null
    // and leaves the last error for the caller to check. The forms test passes a null name to get
    // the server.
    HANDLE Open(const WCHAR* name, DWORD access) {
        PRINTER_DEFAULTSW d{nullptr, nullptr, access};
        HANDLE h = nullptr;
        if (!OpenPrinterW(const_cast<LPWSTR>(name), &h, &d)) return nullptr;
        open_.push_back(h);
        return h;
    }

    void Close(HANDLE h) {
        // Taken off the list first, so that teardown does not close the same handle a second time.
        std::erase(open_, h);
        EXPECT_TRUE(ClosePrinter(h));
    }

    // A device mode with `extra` private bytes 0x00, 0x01, ...
    static std::vector<BYTE> MakeDevmode(WORD extra) {
        std::vector<BYTE> dm(sizeof(DEVMODEW) + extra, 0);
        // The header is built in a local structure and copied in as bytes; the rest of the buffer
        // is for the private part.
        DEVMODEW head{};
        // The copy includes the terminator: 10 characters of 2 bytes.
        std::memcpy(head.dmDeviceName, u"QUMA Test", sizeof(u"QUMA Test"));
        head.dmSpecVersion = DM_SPECVERSION;
        head.dmSize = sizeof(DEVMODEW);
        // Must match the number of bytes that follow the header. The spooler compares the two, and
        // the corrupt-files test breaks exactly this by storing a device mode one byte short.
        head.dmDriverExtra = extra;
        head.dmFields = DM_ORIENTATION | DM_COPIES;
        head.dmOrientation = DMORIENT_LANDSCAPE;
        head.dmCopies = 3;
        std::memcpy(dm.data(), &head, sizeof head);
        // A counting pattern makes a shifted or cut private part visible when the whole block is
        // compared.
        for (WORD i = 0; i < extra; ++i) dm[sizeof(DEVMODEW) + i] = static_cast<BYTE>(i);
        return dm;
    }

    // Handles that teardown closes. AddTestPrinter and Open fill it; code that calls OpenPrinterW
    // itself adds its handle by hand.
    std::vector<HANDLE> open_;
};

// ---------------------------------------------------------------- drivers

TEST_F(PlatSpooler, DriverInstallCopiesFilesAndAnswersLevel3) {
    ASSERT_TRUE(InstallDriver());
    EXPECT_EQ(ReadHostFile(std::string(kDriverDirHost) + "/qumagr.dll"), "renderer");
    EXPECT_EQ(ReadHostFile(std::string(kDriverDirHost) + "/qumares.dll"), "resources");
    HANDLE h = AddTestPrinter(u"Office");
    ASSERT_NE(h, nullptr);

    DWORD needed = 0;
    SetLastError(0);
    // The usual first half of the size protocol: no buffer, size 0, and the call fails but answers
    // how many bytes it wants.
    EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_GT(needed, sizeof(DRIVER_INFO_3W));

    // One byte less than asked must fail, the exact size must do, and spare room must not change
    // the answer. The size reported in got stays the same in all three cases.
    for (DWORD cb : {needed - 1, needed, needed + 16}) {
        SCOPED_TRACE(cb);
        std::vector<BYTE> buf(cb, 0xCD);
        DWORD got = 0;
        // The environment is asked for as "windows X64" and matched without case, but the record
        // answers the spelling "Windows x64".
        BOOL ok = GetPrinterDriverW(h, const_cast<LPWSTR>(u"windows X64"), 3, buf.data(), cb, &got);
        EXPECT_EQ(got, needed);
        if (cb < needed) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
            continue;
        }
        ASSERT_TRUE(ok);
        DRIVER_INFO_3W di;
        // The structure lies at the start of a byte buffer and is copied out, so it is not read
        // through a cast pointer.
        std::memcpy(&di, buf.data(), sizeof di);
        EXPECT_EQ(di.cVersion, 3u);
        // The strings have to lie in the caller's buffer behind the structure; a pointer elsewhere
        // would refer to memory the caller does not own.
        for (const WCHAR* s : {di.pName, di.pEnvironment, di.pDriverPath, di.pDataFile, di.pConfigFile,
                               di.pDependentFiles, di.pDefaultDataType})
            EXPECT_TRUE(inside(s, buf));
        EXPECT_EQ(wide(di.pName), u"QUMA Test");
        EXPECT_EQ(wide(di.pEnvironment), u"Windows x64");
        EXPECT_EQ(wide(di.pDriverPath), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\qumagr.dll");
        EXPECT_EQ(wide(di.pConfigFile), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\qumaui.dll");
        static const char16_t kDeps[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\qumares.dll\0";
        // wide() stops at the first NUL, so 2 is added to take in both terminators.
        // std::size(kDeps) counts the same two: the written one and the implied one.
        std::u16string deps(di.pDependentFiles, wide(di.pDependentFiles).size() + 2);
        EXPECT_EQ(deps, std::u16string(kDeps, std::size(kDeps)));  // a double-NUL list
        EXPECT_EQ(di.pHelpFile, nullptr);
        EXPECT_EQ(di.pMonitorName, nullptr);
    }
    SetLastError(0);
    DWORD got = 0;
    // No buffer is given, yet the error is about the environment: that check comes before the one
    // for the size.
    EXPECT_FALSE(GetPrinterDriverW(h, const_cast<LPWSTR>(u"Windows NT x86"), 3, nullptr, 0, &got));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ENVIRONMENT));
}

TEST_F(PlatSpooler, DriverInstallErrors) {
    struct Case {
        const char* what;
        const WCHAR* driverPath;
        const WCHAR* environment;
        DWORD level;
        const char* admin;
        DWORD error;
    };
    // Each row breaks one thing and leaves the rest valid, so the error can be traced to that
    // cause. A null environment stands for the default one.
    const Case cases[] = {
        {"missing source", u"C:\\src\\absent.dll", nullptr, 3, "1", ERROR_FILE_NOT_FOUND},
        {"bare name not in the driver directory", u"absent.dll", nullptr, 3, "1", ERROR_FILE_NOT_FOUND},
        {"other environment", u"C:\\src\\qumagr.dll", u"Windows NT x86", 3, "1", ERROR_INVALID_ENVIRONMENT},
        {"level 4", u"C:\\src\\qumagr.dll", nullptr, 4, "1", ERROR_INVALID_LEVEL},
        {"ordinary user", u"C:\\src\\qumagr.dll", nullptr, 3, "0", ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again for each row, since the value stays in force until it is changed.
        ASSERT_TRUE(PlatSetProfileValue("Administrator", c.admin));
        DRIVER_INFO_3W di{};
        di.cVersion = 3;
        di.pName = const_cast<LPWSTR>(u"Broken");
        di.pEnvironment = const_cast<LPWSTR>(c.environment);
        di.pDriverPath = const_cast<LPWSTR>(c.driverPath);
        di.pDataFile = const_cast<LPWSTR>(u"C:\\src\\sample.gpd");
        di.pConfigFile = const_cast<LPWSTR>(u"C:\\src\\qumaui.dll");
        SetLastError(0);
        // The structure is a level 3 one in each row; the level 4 row must be refused by its
        // number.
        EXPECT_FALSE(AddPrinterDriverW(nullptr, c.level, reinterpret_cast<LPBYTE>(&di)));
        EXPECT_EQ(GetLastError(), c.error);
    }
    // count starts at 7 so that the 0 must come from the call. With no driver left behind by the
    // failed installs there is nothing to return, and the call succeeds even without a buffer.
    DWORD needed = 0, count = 7;
    ASSERT_TRUE(EnumPrinterDriversW(nullptr, nullptr, 2, nullptr, 0, &needed, &count));
    EXPECT_EQ(count, 0u);
}

TEST_F(PlatSpooler, DriverEnumerateAndDelete) {
    ASSERT_TRUE(InstallDriver(u"First"));
    ASSERT_TRUE(InstallDriver(u"QUMA Test"));
    HANDLE h = AddTestPrinter(u"Office");
    ASSERT_NE(h, nullptr);
    DWORD needed = 0, count = 0;
    // With two drivers stored, the sizing call fails and answers the size; compare the empty list,
    // where the same call succeeds.
    EXPECT_FALSE(EnumPrinterDriversW(nullptr, nullptr, 2, nullptr, 0, &needed, &count));
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(EnumPrinterDriversW(nullptr, nullptr, 2, buf.data(), needed, &needed, &count));
    ASSERT_EQ(count, 2u);
    // The structures stand side by side at the start of the buffer, in the order of installation,
    // with their strings behind them.
    DRIVER_INFO_2W di[2];
    std::memcpy(di, buf.data(), sizeof di);
    EXPECT_EQ(wide(di[0].pName), u"First");
    EXPECT_EQ(wide(di[1].pName), u"QUMA Test");

    SetLastError(0);
    // Refused while the printer Office uses the driver, and the name is found in another case.
    // Once the printer is deleted the same call succeeds, and a further delete no longer finds the
    // driver.
    EXPECT_FALSE(DeletePrinterDriverW(nullptr, nullptr, const_cast<LPWSTR>(u"quma test")));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_DRIVER_IN_USE));
    ASSERT_TRUE(DeletePrinter(h));
    EXPECT_TRUE(DeletePrinterDriverW(nullptr, nullptr, const_cast<LPWSTR>(u"quma test")));
    SetLastError(0);
    EXPECT_FALSE(DeletePrinterDriverW(nullptr, nullptr, const_cast<LPWSTR>(u"QUMA Test")));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));
}

TEST_F(PlatSpooler, DriverDirectory) {
    // The answer ends at x64; the subdirectory 3, where the driver files are put, is not part of
    // it.
    const std::u16string want = u"C:\\Windows\\System32\\spool\\drivers\\x64";
    // The size is in bytes with the terminator: 37 characters and a NUL make 38 * 2 = 76. One byte
    // less must be refused.
    const DWORD bytes = static_cast<DWORD>((want.size() + 1) * sizeof(WCHAR));
    DWORD needed = 0;
    SetLastError(0);
    EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(needed, bytes);
    std::vector<BYTE> buf(bytes);
    EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, buf.data(), bytes - 1, &needed));
    ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, const_cast<LPWSTR>(u"Windows x64"), 1, buf.data(), bytes, &needed));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buf.data())), want);
    SetLastError(0);
    EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, const_cast<LPWSTR>(u"Windows 4.0"), 1, buf.data(), bytes, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ENVIRONMENT));
}

// ---------------------------------------------------------------- printers

TEST_F(PlatSpooler, PrinterAddErrors) {
    ASSERT_TRUE(InstallDriver());
    // The first row below needs this name to be taken.
    ASSERT_NE(AddTestPrinter(u"Office"), nullptr);
    struct Case {
        const char* what;
        const WCHAR* name;
        const WCHAR* driver;
        const char* admin;
        DWORD error;
    };
    const Case cases[] = {
        {"name taken, other case", u"OFFICE", u"QUMA Test", "1", ERROR_PRINTER_ALREADY_EXISTS},
        {"driver not installed", u"Lab", u"Unknown Driver", "1", ERROR_UNKNOWN_PRINTER_DRIVER},
        {"comma in name", u"Lab,2", u"QUMA Test", "1", ERROR_INVALID_PRINTER_NAME},
        {"ordinary user", u"Lab", u"QUMA Test", "0", ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(PlatSetProfileValue("Administrator", c.admin));
        // Filled here and not through AddTestPrinter, because the rows vary the driver name as
        // well.
        PRINTER_INFO_2W pi{};
        pi.pPrinterName = const_cast<LPWSTR>(c.name);
        pi.pPortName = const_cast<LPWSTR>(u"FILE:");
        pi.pDriverName = const_cast<LPWSTR>(c.driver);
        SetLastError(0);
        EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi)), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST_F(PlatSpooler, PrinterLevel2SizeProtocolKeepsDevmode) {
    ASSERT_TRUE(InstallDriver());
    // An odd private size: the block's length is then not a round number, and code that rounds it
    // or copies just the fixed header fails the comparison below.
    std::vector<BYTE> dm = MakeDevmode(37);
    HANDLE h = AddTestPrinter(u"Office", reinterpret_cast<const DEVMODEW*>(dm.data()));
    ASSERT_NE(h, nullptr);

    DWORD needed = 0;
    SetLastError(0);
    EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // More than the structure and the device mode together, since the strings need room too.
    ASSERT_GT(needed, sizeof(PRINTER_INFO_2W) + dm.size());

    for (DWORD cb : {needed - 1, needed, needed + 1}) {
        SCOPED_TRACE(cb);
        // The sentinels are checked for the refused call as well: a call that fails may not write
        // past the offered size either.
        std::vector<BYTE> buf(cb + 8, 0xEE);  // 8 sentinel bytes past the offered size
        DWORD got = 0;
        BOOL ok = GetPrinterW(h, 2, buf.data(), cb, &got);
        EXPECT_EQ(got, needed);
        for (size_t i = cb; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xEE) << "written past cbBuf at " << i;
        if (cb < needed) {
            EXPECT_FALSE(ok);
            continue;
        }
        ASSERT_TRUE(ok);
        // Cuts the sentinels off, so that inside() does not accept a pointer into them. Shrinking
        // a vector does not move its data, so the pointers in the structure stay good.
        buf.resize(cb);
        PRINTER_INFO_2W pi;
        std::memcpy(&pi, buf.data(), sizeof pi);
        for (const void* p : {static_cast<const void*>(pi.pPrinterName), static_cast<const void*>(pi.pPortName),
                              static_cast<const void*>(pi.pDriverName), static_cast<const void*>(pi.pComment),
                              static_cast<const void*>(pi.pDevMode), static_cast<const void*>(pi.pDatatype)})
            EXPECT_TRUE(inside(p, buf));
        // The device mode follows strings of varying length, so its start has to be aligned on
        // purpose before a caller can read it as a structure.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pi.pDevMode) % 8, 0u);
        EXPECT_EQ(wide(pi.pPrinterName), u"Office");
        EXPECT_EQ(wide(pi.pDriverName), u"QUMA Test");
        EXPECT_EQ(wide(pi.pComment), u"second floor");
        EXPECT_EQ(wide(pi.pDatatype), u"RAW");
        EXPECT_EQ(pi.pServerName, nullptr);
        EXPECT_TRUE(pi.Attributes & PRINTER_ATTRIBUTE_LOCAL);
        EXPECT_TRUE(pi.Attributes & PRINTER_ATTRIBUTE_DEFAULT);  // the first printer becomes the default
        // inside() tests one address, so the last byte is tested here before the comparison reads
        // the whole block.
        ASSERT_TRUE(inside(reinterpret_cast<const BYTE*>(pi.pDevMode) + dm.size() - 1, buf));
        EXPECT_EQ(std::memcmp(pi.pDevMode, dm.data(), dm.size()), 0);
    }
}

TEST_F(PlatSpooler, PrinterSetDevmodeLevels) {
    ASSERT_TRUE(InstallDriver());
    HANDLE h = AddTestPrinter(u"Office");
    ASSERT_NE(h, nullptr);
    // No device mode yet: level 8 answers a null pointer.
    DWORD needed = 0;
    PRINTER_INFO_8W p8{};
    // With no device mode stored, the answer is the bare structure, so a buffer of that size is
    // enough.
    ASSERT_TRUE(GetPrinterW(h, 8, reinterpret_cast<LPBYTE>(&p8), sizeof p8, &needed));
    EXPECT_EQ(p8.pDevMode, nullptr);

    // Different private sizes, 4 and 9 bytes, tell the two stored device modes apart.
    std::vector<BYTE> global = MakeDevmode(4);
    std::vector<BYTE> mine = MakeDevmode(9);
    PRINTER_INFO_8W in8{reinterpret_cast<LPDEVMODEW>(global.data())};
    PRINTER_INFO_9W in9{reinterpret_cast<LPDEVMODEW>(mine.data())};
    ASSERT_TRUE(SetPrinterW(h, 8, reinterpret_cast<LPBYTE>(&in8), 0));
    ASSERT_TRUE(SetPrinterW(h, 9, reinterpret_cast<LPBYTE>(&in9), 0));
    struct Case {
        DWORD level;
        const std::vector<BYTE>* want;
    };
    // Level 8 sets what level 2 answers too, while level 9 keeps a device mode of its own. Both
    // are set before the first read, so a level that wrote over the other would be noticed.
    for (const Case& c : {Case{2, &global}, Case{8, &global}, Case{9, &mine}}) {
        SCOPED_TRACE(c.level);
        EXPECT_FALSE(GetPrinterW(h, c.level, nullptr, 0, &needed));
        std::vector<BYTE> buf(needed);
        ASSERT_TRUE(GetPrinterW(h, c.level, buf.data(), needed, &needed));
        LPDEVMODEW dm;
        // In level 2 the pointer is one field among many; in levels 8 and 9 it is the only one and
        // stands at offset 0.
        std::memcpy(&dm, buf.data() + (c.level == 2 ? offsetof(PRINTER_INFO_2W, pDevMode) : 0), sizeof dm);
        ASSERT_NE(dm, nullptr);
        EXPECT_EQ(dm->dmDriverExtra, c.want->size() - sizeof(DEVMODEW));
        EXPECT_EQ(std::memcmp(dm, c.want->data(), c.want->size()), 0);
    }
    // A header that cannot be a device mode is refused and changes nothing.
    std::vector<BYTE> bad = MakeDevmode(0);
    // A dmSize of 10 is less than the fixed part of the structure, so the header cannot describe a
    // whole device mode.
    WORD tiny = 10;
    std::memcpy(bad.data() + offsetof(DEVMODEW, dmSize), &tiny, sizeof tiny);
    PRINTER_INFO_8W badIn{reinterpret_cast<LPDEVMODEW>(bad.data())};
    SetLastError(0);
    EXPECT_FALSE(SetPrinterW(h, 8, reinterpret_cast<LPBYTE>(&badIn), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(PlatSpooler, PrinterOpen) {
    ASSERT_TRUE(InstallDriver());
    ASSERT_NE(AddTestPrinter(u"Office"), nullptr);
    struct Case {
        const char* what;
        const WCHAR* name;
        DWORD access;
        const char* admin;
        DWORD error;  // 0: opens
    };
    // An ordinary user may open a printer for use, while any access that includes administration
    // needs the administrator setting. The server prefix is accepted for this machine's own name,
    // and another server's name gives the same error as an unknown printer.
    const Case cases[] = {
        {"use, other case", u"oFFICE", 0, "0", 0},
        {"local server prefix", u"\\\\QUMAPC\\Office", PRINTER_ACCESS_USE, "0", 0},
        {"administer as administrator", u"Office", PRINTER_ALL_ACCESS, "1", 0},
        {"all access as ordinary user", u"Office", PRINTER_ALL_ACCESS, "0", ERROR_ACCESS_DENIED},
        {"administer as ordinary user", u"Office", PRINTER_ACCESS_ADMINISTER, "0", ERROR_ACCESS_DENIED},
        {"unknown printer", u"Lab", 0, "1", ERROR_INVALID_PRINTER_NAME},
        {"other server", u"\\\\ELSEWHERE\\Office", 0, "1", ERROR_INVALID_PRINTER_NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(PlatSetProfileValue("Administrator", c.admin));
        SetLastError(0);
        // Handles that open stay open until teardown, so later rows open the same printer beside
        // them.
        HANDLE h = Open(c.name, c.access);
        if (c.error == 0) {
            EXPECT_NE(h, nullptr);
        } else {
            EXPECT_EQ(h, nullptr);
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
    // No defaults at all: use access, so printer data cannot be written.
    HANDLE h = nullptr;
    // Called directly, because Open always passes a defaults structure and this case needs none.
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Office"), &h, nullptr));
    open_.push_back(h);
    DWORD v = 1;
    EXPECT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"X"), REG_DWORD, reinterpret_cast<LPBYTE>(&v), 4),
              static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // A null name opens the server: no printer calls, but forms work.
    HANDLE server = nullptr;
    ASSERT_TRUE(OpenPrinterW(nullptr, &server, nullptr));
    open_.push_back(server);
    DWORD needed = 0, count = 0;
    SetLastError(0);
    EXPECT_FALSE(GetPrinterW(server, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The built-in forms are there to be listed, so the sizing call asks for a buffer; an
    // unsuitable handle would have answered ERROR_INVALID_HANDLE, as GetPrinterW does above.
    EXPECT_FALSE(EnumFormsW(server, 1, nullptr, 0, &needed, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // Close takes the handle off the list, which leaves it free for the second close that must
    // fail.
    Close(server);
    SetLastError(0);
    EXPECT_FALSE(ClosePrinter(server));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(PlatSpooler, PrinterEnumLevelsAndDefault) {
    ASSERT_TRUE(InstallDriver());
    ASSERT_NE(AddTestPrinter(u"Office"), nullptr);
    ASSERT_NE(AddTestPrinter(u"Lab"), nullptr);
    // The printer is named in lower case, but GetDefaultPrinterW below answers the stored spelling
    // "Lab". This also moves the default away from Office, which got it as the first printer.
    ASSERT_TRUE(SetDefaultPrinterW(u"lab"));
    // The levels have different structures, so each branch reads its own kind and puts name and
    // attributes into common arrays for the shared checks after the loop.
    for (DWORD level : {1u, 2u, 4u, 5u}) {
        SCOPED_TRACE(level);
        DWORD needed = 0, count = 0;
        SetLastError(0);
        EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, level, nullptr, 0, &needed, &count));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        std::vector<BYTE> buf(needed);
        ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, level, buf.data(), needed, &needed, &count));
        ASSERT_EQ(count, 2u);
        std::u16string names[2];
        DWORD attributes[2] = {};
        for (int i = 0; i < 2; ++i) {
            if (level == 1) {
                PRINTER_INFO_1W r;
                // Entry i starts at i times the structure's size; the strings come after the last
                // structure.
                std::memcpy(&r, buf.data() + i * sizeof r, sizeof r);
                names[i] = wide(r.pName);
                // Filled with the expected bits, so that the shared default check passes for a
                // level that has no attributes to test.
                attributes[i] = i == 1 ? PRINTER_ATTRIBUTE_DEFAULT : 0;  // level 1 has none
                // Name and driver name are joined with commas, as in "Office,QUMA Test,"; the last
                // part is empty here.
                EXPECT_EQ(wide(r.pDescription), names[i] + u",QUMA Test,");
            } else if (level == 2) {
                PRINTER_INFO_2W r;
                std::memcpy(&r, buf.data() + i * sizeof r, sizeof r);
                names[i] = wide(r.pPrinterName);
                attributes[i] = r.Attributes;
            } else if (level == 4) {
                PRINTER_INFO_4W r;
                std::memcpy(&r, buf.data() + i * sizeof r, sizeof r);
                names[i] = wide(r.pPrinterName);
                attributes[i] = r.Attributes;
            } else {
                PRINTER_INFO_5W r;
                std::memcpy(&r, buf.data() + i * sizeof r, sizeof r);
                names[i] = wide(r.pPrinterName);
                attributes[i] = r.Attributes;
                EXPECT_EQ(wide(r.pPortName), u"FILE:");
            }
        }
        EXPECT_EQ(names[0], u"Office");
        EXPECT_EQ(names[1], u"Lab");
        EXPECT_FALSE(attributes[0] & PRINTER_ATTRIBUTE_DEFAULT);
        EXPECT_TRUE(attributes[1] & PRINTER_ATTRIBUTE_DEFAULT);
    }
    WCHAR name[16];
    // "Lab" needs 4 characters with its terminator, so 3 is one too few. The failed call puts the
    // 4 into cch, and the next call passes it on as the size.
    DWORD cch = 3;
    SetLastError(0);
    EXPECT_FALSE(GetDefaultPrinterW(name, &cch));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(cch, 4u);
    ASSERT_TRUE(GetDefaultPrinterW(name, &cch));
    EXPECT_EQ(std::u16string(name), u"Lab");
}

// ---------------------------------------------------------------- printer data

class PlatSpoolerData : public PlatSpooler {
protected:
    // The driver has to come first: adding a printer on a driver that is not installed is refused.
    void SetUp() override {
        PlatSpooler::SetUp();
        ASSERT_TRUE(InstallDriver());
        printer_ = AddTestPrinter(u"Office");
        ASSERT_NE(printer_, nullptr);
    }
    // Writes through printer_ unless another handle is given. The bytes travel in a std::string
    // because they may hold NULs, and its size is the count. The error is the return value, so
    // callers need not ask for the last error.
    DWORD Set(const WCHAR* name, DWORD type, const std::string& bytes, HANDLE h = nullptr) {
        return SetPrinterDataW(h != nullptr ? h : printer_, const_cast<LPWSTR>(name), type,
                               reinterpret_cast<LPBYTE>(const_cast<char*>(bytes.data())),
                               static_cast<DWORD>(bytes.size()));
    }
    HANDLE printer_ = nullptr;
};

TEST_F(PlatSpoolerData, SizeProtocol) {
    // The length 6 is given because a literal with NULs would otherwise end at the first one. The
    // bytes are the UTF-16 text "QM" with its terminator.
    ASSERT_EQ(Set(u"Model", REG_SZ, std::string("Q\0M\0\0\0", 6)), static_cast<DWORD>(ERROR_SUCCESS));
    DWORD type = 0xDEADBEEF, needed = 0xDEADBEEF;
    BYTE buf[16];
    EXPECT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"Missing"), &type, buf, sizeof buf, &needed),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    struct Case {
        DWORD nSize;
        DWORD result;
    };
    // The value has 6 bytes: sizes 0 and 5 are too small, 6 fits exactly and 16 leaves room. Size
    // and type are answered in every case, so a caller can allocate after a failure.
    for (const Case& c : {Case{0, ERROR_MORE_DATA}, Case{5, ERROR_MORE_DATA}, Case{6, ERROR_SUCCESS},
                          Case{16, ERROR_SUCCESS}}) {
        SCOPED_TRACE(c.nSize);
        std::memset(buf, 0xAB, sizeof buf);
        SetLastError(0x1234);
        // Asked for as "model" although it was stored as "Model": value names match without case.
        EXPECT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"model"), &type, c.nSize == 0 ? nullptr : buf,
                                  c.nSize, &needed),
                  c.result);
        EXPECT_EQ(GetLastError(), 0x1234u);  // the result is answered, not set
        EXPECT_EQ(needed, 6u);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        if (c.result == ERROR_SUCCESS) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 6), std::string("Q\0M\0\0\0", 6));
            // The byte after the value keeps its fill even when 16 bytes are offered, so spare
            // room is not cleared.
            EXPECT_EQ(buf[6], 0xAB);
        }
    }
    EXPECT_EQ(DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"MODEL")), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"MODEL")), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(PlatSpoolerData, KeepsTypeAndBytes) {
    struct Case {
        const WCHAR* name;
        DWORD type;
        std::string bytes;
    };
    // The spooler must not interpret the bytes. The text without a terminator has to come back
    // with 4 bytes and none added, and the empty value has to exist with length 0.
    const Case cases[] = {
        {u"Text", REG_SZ, std::string("a\0b\0\0\0", 6)},
        {u"Unterminated", REG_SZ, std::string("a\0b\0", 4)},
        {u"Number", REG_DWORD, std::string("\x78\x56\x34\x12", 4)},
        {u"Blob", REG_BINARY, std::string("\0\0\x01\0\xff\0", 6)},
        {u"List", REG_MULTI_SZ, std::string("x\0\0\0y\0\0\0\0\0", 10)},
        {u"Path", REG_EXPAND_SZ, std::string("%\0T\0%\0\0\0", 8)},
        {u"Empty", REG_BINARY, std::string()},
    };
    for (const Case& c : cases) ASSERT_EQ(Set(c.name, c.type, c.bytes), static_cast<DWORD>(ERROR_SUCCESS));
    // Replacing a value keeps its place; read back through both forms.
    ASSERT_EQ(Set(u"Number", REG_DWORD, std::string("\x78\x56\x34\x12", 4)), static_cast<DWORD>(ERROR_SUCCESS));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        std::vector<BYTE> buf(64, 0);
        DWORD type = 0, needed = 0;
        // Values written by the plain call live under the key PrinterDriverData, and the key name
        // is matched without case here.
        ASSERT_EQ(GetPrinterDataExW(printer_, u"printerdriverdata", c.name, &type, buf.data(), 64, &needed),
                  static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(type, c.type);
        // needed bounds the comparison, since the buffer is larger than the longest value, which
        // has 10 bytes.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), needed), c.bytes);
    }
}

// A value written again as it is stored leaves the data file as it was (no
// new file, so no change for the copies other contexts keep); any difference
// in type or bytes is written.
TEST_F(PlatSpoolerData, UnchangedValueIsNotWrittenAgain) {
    std::string dataFile;
    // A write replaces the data file with a new one, so a changed inode number shows that
    // something was written. The answer is 0 if the file cannot be examined.
    auto inode = [&] {
        struct stat st {};
        return stat(dataFile.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    ASSERT_EQ(Set(u"Same", REG_BINARY, std::string("\x01\x02", 2)), static_cast<DWORD>(ERROR_SUCCESS));
    // Looks through the printer directories for the data file; the fixture adds one printer, so
    // there is one candidate.
    for (const auto& e : std::filesystem::directory_iterator(HostPath("spool/printers")))
            if (std::filesystem::exists(e.path() / "data.bin")) dataFile = (e.path() / "data.bin").string();
    ASSERT_FALSE(dataFile.empty());
    // The rows build on each other: each is compared with what the row before left. After the
    // repeats come a new type with the same bytes, then one changed byte, then one byte more, then
    // a new name. Changing their order changes the expected results.
    const struct {
        const WCHAR* name;
        DWORD type;
        std::string bytes;
        bool written;
    } cases[] = {
        {u"Same", REG_BINARY, std::string("\x01\x02", 2), false},
        {u"SAME", REG_BINARY, std::string("\x01\x02", 2), false},  // names match without case
        {u"Same", REG_DWORD, std::string("\x01\x02", 2), true},
        {u"Same", REG_DWORD, std::string("\x01\x03", 2), true},
        {u"Same", REG_DWORD, std::string("\x01\x03\x00", 3), true},
        {u"Other", REG_DWORD, std::string("\x01\x03\x00", 3), true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const ino_t before = inode();
        ASSERT_EQ(Set(cases[i].name, cases[i].type, cases[i].bytes), static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(inode() != before, cases[i].written);
        // Read back for the unwritten rows too: skipping the file must not lose the value or its
        // type.
        DWORD type = 0, needed = 0;
        BYTE buf[8] = {};
        ASSERT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(cases[i].name), &type, buf, sizeof buf, &needed),
                  static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(type, cases[i].type);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), needed), cases[i].bytes);
    }
}

TEST_F(PlatSpoolerData, WriteRefused) {
    DWORD v = 7;
    // Use access only.
    HANDLE user = Open(u"Office", PRINTER_ACCESS_USE);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(Set(u"V", REG_DWORD, std::string(reinterpret_cast<char*>(&v), 4), user),
              static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // The per-printer switch refuses even an administer handle, and lifts again.
    ASSERT_TRUE(PlatSetPrinterUserAccess(u"office", FALSE));
    // printer_ was opened with all access, so this refusal comes from the switch alone.
    EXPECT_EQ(Set(u"V", REG_DWORD, std::string(reinterpret_cast<char*>(&v), 4)), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"V")), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    DWORD needed = 0;
    // Reading is still allowed while the switch is off. "Not found" and not "access denied" also
    // shows that neither refused write left a value behind.
    EXPECT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"V"), nullptr, nullptr, 0, &needed),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    ASSERT_TRUE(PlatSetPrinterUserAccess(u"Office", TRUE));
    EXPECT_EQ(Set(u"V", REG_DWORD, std::string(reinterpret_cast<char*>(&v), 4)), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(PlatSetPrinterUserAccess(u"Nowhere", FALSE));
    // An ordinary user cannot get an administer handle in the first place.
    ASSERT_TRUE(PlatSetProfileValue("Administrator", "0"));
    SetLastError(0);
    // The rights are checked at open, so no handle is made and nothing is added to the teardown
    // list.
    EXPECT_EQ(Open(u"Office", PRINTER_ACCESS_ADMINISTER), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(PlatSpoolerData, InjectedFault) {
    // The 2 counts calls: the write of A passes, the write of B fails with the given error, and
    // the third write passes again, so the fault strikes once.
    PlatInjectFault(PLAT_FAULT_SET_PRINTER_DATA, 2, ERROR_DISK_FULL, FALSE);
    EXPECT_EQ(Set(u"A", REG_BINARY, "1"), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(Set(u"B", REG_BINARY, "2"), static_cast<DWORD>(ERROR_DISK_FULL));
    // The same value as the refused one, written through the extended call to the same key.
    EXPECT_EQ(SetPrinterDataExW(printer_, u"PrinterDriverData", u"B", REG_BINARY,
                                reinterpret_cast<LPBYTE>(const_cast<char*>("2")), 1),
              static_cast<DWORD>(ERROR_SUCCESS));
    PlatInjectFault(PLAT_FAULT_SET_PRINTER_DATA, 1, ERROR_WRITE_FAULT, FALSE);
    EXPECT_EQ(Set(u"A", REG_BINARY, "changed"), static_cast<DWORD>(ERROR_WRITE_FAULT));
    BYTE buf[8];
    DWORD needed = 0;
    ASSERT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"A"), nullptr, buf, sizeof buf, &needed),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), needed), "1");  // the refused write changed nothing
    // A failing file write is answered too and keeps the old value.
    PlatInjectFault(PLAT_FAULT_WRITE_FILE, 1, ERROR_HANDLE_DISK_FULL, FALSE);
    // The value has to differ from the stored "1"; an unchanged one is not written to the file,
    // and the injected fault would not be reached.
    EXPECT_EQ(Set(u"A", REG_BINARY, "changed"), static_cast<DWORD>(ERROR_HANDLE_DISK_FULL));
    ASSERT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"A"), nullptr, buf, sizeof buf, &needed),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), needed), "1");
}

TEST_F(PlatSpoolerData, EnumWalk) {
    DWORD nameBytes = 0, dataBytes = 0;
    // Without any values even the sizing call reports the end of the list, so a caller can meet
    // ERROR_NO_MORE_ITEMS before it has allocated anything.
    EXPECT_EQ(EnumPrinterDataW(printer_, 0, nullptr, 0, &nameBytes, nullptr, nullptr, 0, &dataBytes),
              static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    ASSERT_EQ(Set(u"Zeta", REG_BINARY, "12345678"), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(Set(u"LongerName", REG_DWORD, "abcd"), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(Set(u"Alpha", REG_SZ, std::string("x\0\0\0", 4)), static_cast<DWORD>(ERROR_SUCCESS));
    // A value of 16 bytes under another key: if it were counted, the largest data size below would
    // be 16 and not 8.
    ASSERT_EQ(SetPrinterDataExW(printer_, u"Other", u"Hidden", REG_BINARY,
                                reinterpret_cast<LPBYTE>(const_cast<char*>("0123456789abcdef")), 16),
              static_cast<DWORD>(ERROR_SUCCESS));

    // The sizing call answers the largest name and data of the key's values.
    ASSERT_EQ(EnumPrinterDataW(printer_, 5, nullptr, 0, &nameBytes, nullptr, nullptr, 0, &dataBytes),
              static_cast<DWORD>(ERROR_SUCCESS));
    // Names are measured in bytes with the terminator: 11 characters make 22.
    EXPECT_EQ(nameBytes, sizeof(u"LongerName"));
    EXPECT_EQ(dataBytes, 8u);

    // The order in which the values were first written, not the alphabetical one.
    const std::u16string order[] = {u"Zeta", u"LongerName", u"Alpha"};
    const DWORD types[] = {REG_BINARY, REG_DWORD, REG_SZ};
    for (DWORD i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        WCHAR name[32];
        BYTE data[16];
        DWORD type = 0, cbName = 0, cbData = 0;
        // The buffers are offered with exactly the sizes from the sizing call, which must be
        // enough for every value in the walk.
        ASSERT_EQ(EnumPrinterDataW(printer_, i, name, nameBytes, &cbName, &type, data, dataBytes, &cbData),
                  static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(std::u16string(name), order[i]);
        EXPECT_EQ(cbName, (order[i].size() + 1) * sizeof(WCHAR));
        EXPECT_EQ(type, types[i]);
    }
    WCHAR name[32];
    BYTE data[16];
    DWORD type = 0, cbName = 0, cbData = 0;
    EXPECT_EQ(EnumPrinterDataW(printer_, 3, name, sizeof name, &cbName, &type, data, sizeof data, &cbData),
              static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    // "Zeta" needs 10 bytes with its terminator and gets 4. The needed size is answered all the
    // same, so the caller can try again with a larger buffer.
    EXPECT_EQ(EnumPrinterDataW(printer_, 0, name, 4, &cbName, &type, data, sizeof data, &cbData),
              static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(cbName, sizeof(u"Zeta"));
    // Now the name fits and the data is one byte short: each buffer is judged on its own.
    EXPECT_EQ(EnumPrinterDataW(printer_, 0, name, sizeof name, &cbName, &type, data, 7, &cbData),
              static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(cbData, 8u);
}

TEST_F(PlatSpoolerData, KeysAndEnumEx) {
    // The count comes from strlen, so the text is stored without a terminator and must not hold a
    // NUL.
    auto setEx = [&](const WCHAR* key, const WCHAR* value, const char* bytes) {
        return SetPrinterDataExW(printer_, key, value, REG_BINARY, reinterpret_cast<LPBYTE>(const_cast<char*>(bytes)),
                                 static_cast<DWORD>(std::strlen(bytes)));
    };
    ASSERT_EQ(setEx(u"QUMA\\Settings", u"One", "1"), static_cast<DWORD>(ERROR_SUCCESS));
    // The key is spelled in another case and still reaches the same key: the list below has one
    // "Settings", and it holds both values.
    ASSERT_EQ(setEx(u"quma\\Settings", u"Two", "22"), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(setEx(u"QUMA\\Cache", u"X", "x"), static_cast<DWORD>(ERROR_SUCCESS));
    // A key path may not start with a backslash, as its first part would be empty.
    ASSERT_EQ(setEx(u"\\Bad", u"X", "x"), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    DWORD needed = 0;
    EXPECT_EQ(EnumPrinterKeyW(printer_, u"QUMA", nullptr, 0, &needed), static_cast<DWORD>(ERROR_MORE_DATA));
    std::vector<WCHAR> list(needed / sizeof(WCHAR));
    ASSERT_EQ(EnumPrinterKeyW(printer_, u"QUMA", list.data(), needed, &needed), static_cast<DWORD>(ERROR_SUCCESS));
    // Subkeys come as a double-NUL list in the order of creation: 8 + 1 for "Settings", 5 + 1 for
    // "Cache" and 1 to close the list make 16 characters.
    EXPECT_EQ(std::u16string(list.data(), list.size()), std::u16string(u"Settings\0Cache\0\0", 16));
    EXPECT_EQ(EnumPrinterKeyW(printer_, u"Nowhere", nullptr, 0, &needed), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    DWORD count = 0;
    EXPECT_EQ(EnumPrinterDataExW(printer_, u"QUMA\\SETTINGS", nullptr, 0, &needed, &count),
              static_cast<DWORD>(ERROR_MORE_DATA));
    std::vector<BYTE> buf(needed);
    // needed is passed as the size and also receives the new one; the size is taken by value
    // before the call starts.
    ASSERT_EQ(EnumPrinterDataExW(printer_, u"QUMA\\SETTINGS", buf.data(), needed, &needed, &count),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(count, 2u);
    PRINTER_ENUM_VALUESW v[2];
    std::memcpy(v, buf.data(), sizeof v);
    EXPECT_EQ(wide(v[0].pValueName), u"One");
    // The name's length is in bytes with the terminator, here 8, while cbData below counts the
    // data as written, here 2.
    EXPECT_EQ(v[0].cbValueName, sizeof(u"One"));
    EXPECT_EQ(wide(v[1].pValueName), u"Two");
    EXPECT_EQ(v[1].cbData, 2u);
    EXPECT_TRUE(inside(v[1].pData, buf));
    EXPECT_EQ(std::memcmp(v[1].pData, "22", 2), 0);

    // The key is deleted with everything below it, so a value in a subkey is gone as well.
    EXPECT_EQ(DeletePrinterKeyW(printer_, u"QUMA"), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(GetPrinterDataExW(printer_, u"QUMA\\Settings", u"One", nullptr, nullptr, 0, &needed),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Another process's changes reach handles already open here: the spooler
// keeps each printer in memory but checks its files on every call.
TEST_F(PlatSpoolerData, ChangesByAnotherProcessAreSeen) {
    auto dword = [](DWORD v) { return std::string(reinterpret_cast<char*>(&v), sizeof v); };
    // Leaves the error as the answer. On failure the text is emptied, so a value from an earlier
    // read cannot pass as the new one.
    auto read = [&](const WCHAR* name, std::string* bytes) {
        BYTE buf[16];
        DWORD needed = 0;
        DWORD e = GetPrinterDataW(printer_, const_cast<LPWSTR>(name), nullptr, buf, sizeof buf, &needed);
        bytes->assign(reinterpret_cast<char*>(buf), e == ERROR_SUCCESS ? needed : 0);
        return e;
    };
    // A failed call leaves the structure zeroed and answers status 0, so a test for a set bit
    // fails as it should.
    auto status = [&] {
        std::vector<BYTE> buf(4096);
        DWORD needed = 0;
        PRINTER_INFO_2W info{};
        if (GetPrinterW(printer_, 2, buf.data(), static_cast<DWORD>(buf.size()), &needed))
            std::memcpy(&info, buf.data(), sizeof info);
        return info.Status;
    };
    // Runs `change` in a child process and answers its exit code.
    auto inChild = [](auto change) {
        // fork copies the process, so the child holds the same printer handles and the same state
        // in memory as the parent had at that moment. What it changes in its own memory stays
        // there; the parent can learn of it through the files alone.
        pid_t pid = fork();
        // _exit ends the child at once, without static destructors or a flush of copied stream
        // buffers; returning would let it run the rest of the test a second time.
        if (pid == 0) _exit(change() ? 0 : 1);
        int st = -1;
        if (pid < 0 || waitpid(pid, &st, 0) != pid) return -1;
        // A child ended by a signal answers -1, which no caller expects, so a crash there fails
        // the test.
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    };
    ASSERT_EQ(Set(u"Tray", REG_DWORD, dword(1)), static_cast<DWORD>(ERROR_SUCCESS));
    std::string bytes;
    ASSERT_EQ(read(u"Tray", &bytes), static_cast<DWORD>(ERROR_SUCCESS));  // now held in memory
    ASSERT_EQ(bytes, dword(1));
    ASSERT_EQ(status() & PRINTER_STATUS_PAUSED, 0u);

    // Same size, same name: only the file's identity tells the change.
    ASSERT_EQ(inChild([&] {
                  // The calls are chained, so the first failure ends the child with code 1 and the
                  // parent's ASSERT reports it.
                  return Set(u"Tray", REG_DWORD, dword(2)) == ERROR_SUCCESS &&
                         Set(u"Added", REG_BINARY, "new") == ERROR_SUCCESS &&
                         SetPrinterW(printer_, 0, nullptr, PRINTER_CONTROL_PAUSE);
              }),
              0);
    ASSERT_EQ(read(u"Tray", &bytes), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(bytes, dword(2));
    ASSERT_EQ(read(u"Added", &bytes), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(bytes, "new");
    EXPECT_NE(status() & PRINTER_STATUS_PAUSED, 0u);

    // A value removed there is gone here; then the printer itself.
    ASSERT_EQ(inChild([&] { return DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"Tray")) == ERROR_SUCCESS; }), 0);
    EXPECT_EQ(read(u"Tray", &bytes), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    ASSERT_EQ(inChild([&] { return DeletePrinter(printer_) != FALSE; }), 0);
    // A deleted printer is told apart from a bad handle: the parent's handle is still known, but
    // what it stands for is gone.
    EXPECT_EQ(read(u"Added", &bytes), static_cast<DWORD>(ERROR_PRINTER_DELETED));
}

// What the spooler keeps besides the printer files (the printer and driver
// lists, the default printer, the jobs) is checked against the machine's
// spooler change counter: a change made in another process shows on the
// next call here, through handles opened before it.
TEST_F(PlatSpooler, KeptListsFollowAnotherProcessesChanges) {
    ASSERT_TRUE(InstallDriver());
    HANDLE office = AddTestPrinter(u"Office");
    ASSERT_NE(office, nullptr);
    // The buffer ends with this function, and the strings of the copied structure point into it.
    // The comment is therefore copied out here; callers may use just the plain number fields of
    // info.
    auto info2 = [](HANDLE h, PRINTER_INFO_2W* info, std::u16string* comment) {
        std::vector<BYTE> buf(8192);
        DWORD needed = 0;
        if (!GetPrinterW(h, 2, buf.data(), static_cast<DWORD>(buf.size()), &needed)) return false;
        std::memcpy(info, buf.data(), sizeof *info);
        *comment = wide(info->pComment);
        return true;
    };
    auto driverCount = [] {
        DWORD needed = 0, count = 0;
        // The result is ignored, because this call is there for the size; it fails when there are
        // drivers to list.
        EnumPrinterDriversW(nullptr, nullptr, 2, nullptr, 0, &needed, &count);
        // The extra byte keeps the vector from being empty, so data() is a real buffer even when
        // nothing is needed.
        std::vector<BYTE> buf(needed + 1);
        return EnumPrinterDriversW(nullptr, nullptr, 2, buf.data(), needed, &needed, &count) ? count : 0u;
    };
    // Answers 0 when the change succeeded, 1 when it did not, and -1 when the child could not be
    // run or was killed.
    auto inChild = [](auto change) {
        pid_t pid = fork();
        if (pid == 0) _exit(change() ? 0 : 1);
        int st = -1;
        if (pid < 0 || waitpid(pid, &st, 0) != pid) return -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    };
    PRINTER_INFO_2W info{};
    std::u16string comment;
    // Everything read once, so that it is kept here.
    ASSERT_TRUE(info2(office, &info, &comment));
    EXPECT_EQ(info.cJobs, 0u);
    EXPECT_NE(info.Attributes & PRINTER_ATTRIBUTE_DEFAULT, 0u);
    EXPECT_EQ(comment, u"second floor");
    EXPECT_EQ(driverCount(), 1u);
    // A printer that is not there is looked up as well; the parent must not hold on to that answer
    // once the child has added it.
    EXPECT_EQ(Open(u"Annex", PRINTER_ACCESS_USE), nullptr);

    ASSERT_EQ(inChild([&] {
                  // The handle made here goes onto the child's copy of open_, so the parent's
                  // teardown does not see it.
                  if (!InstallDriver(u"QUMA Two") || AddTestPrinter(u"Annex") == nullptr) return false;
                  if (!SetDefaultPrinterW(u"Annex")) return false;
                  PRINTER_INFO_2W change{};  // null fields keep what is stored
                  change.pComment = const_cast<LPWSTR>(u"ground floor");
                  if (!SetPrinterW(office, 2, reinterpret_cast<LPBYTE>(&change), 0)) return false;
                  DOC_INFO_1W doc{const_cast<LPWSTR>(u"Spooling"), nullptr, nullptr};
                  // Started and not ended, so the job is still in the queue when the parent counts
                  // it.
                  return StartDocPrinterW(office, 1, reinterpret_cast<LPBYTE>(&doc)) != 0;  // left open
              }),
              0);
    ASSERT_TRUE(info2(office, &info, &comment));
    EXPECT_EQ(info.cJobs, 1u);
    // The default moved to Annex, so the bit must be gone from Office, whose handle was opened
    // long before.
    EXPECT_EQ(info.Attributes & PRINTER_ATTRIBUTE_DEFAULT, 0u);
    EXPECT_EQ(comment, u"ground floor");
    EXPECT_EQ(driverCount(), 2u);
    HANDLE annex = Open(u"Annex", PRINTER_ACCESS_USE);
    ASSERT_NE(annex, nullptr);
    ASSERT_TRUE(info2(annex, &info, &comment));
    EXPECT_NE(info.Attributes & PRINTER_ATTRIBUTE_DEFAULT, 0u);

    // And back: the other process removes what it made.
    ASSERT_EQ(inChild([&] {
                  // The printer goes first, because a driver in use by a printer cannot be
                  // deleted.
                  HANDLE all = Open(u"Annex", PRINTER_ALL_ACCESS);
                  return all != nullptr && DeletePrinter(all) &&
                         DeletePrinterDriverW(nullptr, nullptr, const_cast<LPWSTR>(u"QUMA Two"));
              }),
              0);
    EXPECT_EQ(driverCount(), 1u);
    SetLastError(0);
    // annex was opened while the printer existed and outlives it; its use must say that the
    // printer was deleted, while opening the name again finds nothing.
    EXPECT_FALSE(info2(annex, &info, &comment));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_DELETED));
    EXPECT_EQ(Open(u"Annex", PRINTER_ACCESS_USE), nullptr);
}

// A spooler file changed behind the spooler's back (not through its calls)
// is read again once the spooler is told.
TEST_F(PlatSpooler, FilesEditedOutsideTheSpoolerAreSeenOnceTold) {
    ASSERT_TRUE(InstallDriver());
    HANDLE h = AddTestPrinter(u"Office");
    ASSERT_NE(h, nullptr);
    DWORD needed = 0;
    std::vector<BYTE> buf(8192);
    // Reads the printer once, so that a copy is kept in memory before the file is edited.
    ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), static_cast<DWORD>(buf.size()), &needed));
    // The first printer of a fresh root gets the directory P000001.
    const std::string text = ReadHostFile("spool/printers/P000001/printer.txt");
    const size_t at = text.find("second floor");
    ASSERT_NE(at, std::string::npos);
    std::string edited = text;
    // 12 is the length of "second floor"; the new text is shorter, so the rest of the record moves
    // up.
    edited.replace(at, 12, "attic");
    {
        // The inner block closes the stream, and so flushes it, before the spooler is told;
        // otherwise it could read a half-written record.
        std::ofstream out(HostPath("spool/printers/P000001/printer.txt"), std::ios::binary | std::ios::trunc);
        out << edited;
    }
    PlatSpoolerFilesChanged();
    ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), static_cast<DWORD>(buf.size()), &needed));
    PRINTER_INFO_2W info{};
    std::memcpy(&info, buf.data(), sizeof info);
    EXPECT_EQ(wide(info.pComment), u"attic");
}

// ---------------------------------------------------------------- jobs

TEST_F(PlatSpooler, JobWrittenAndReadBack) {
    ASSERT_TRUE(InstallDriver());
    std::vector<BYTE> dm = MakeDevmode(5);
    ASSERT_NE(AddTestPrinter(u"Office", reinterpret_cast<const DEVMODEW*>(dm.data())), nullptr);
    // Access for use is enough to print and to ask about one's own job.
    HANDLE h = Open(u"Office", PRINTER_ACCESS_USE);
    ASSERT_NE(h, nullptr);
    DWORD written = 0;
    SetLastError(0);
    EXPECT_FALSE(WritePrinter(h, const_cast<char*>("x"), 1, &written));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));

    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Quarterly report"), nullptr, nullptr};
    DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(id, 0u);
    // Holds a NUL in the middle, hence the explicit length of 22: data for the printer is counted
    // and not treated as text.
    const std::string page1("\x1b%-12345X@PJL\r\n\0binary", 22);
    const std::string page2 = "second page";
    ASSERT_TRUE(StartPagePrinter(h));
    ASSERT_TRUE(WritePrinter(h, const_cast<char*>(page1.data()), static_cast<DWORD>(page1.size()), &written));
    EXPECT_EQ(written, page1.size());
    ASSERT_TRUE(EndPagePrinter(h));
    ASSERT_TRUE(StartPagePrinter(h));
    ASSERT_TRUE(WritePrinter(h, const_cast<char*>(page2.data()), static_cast<DWORD>(page2.size()), &written));
    ASSERT_TRUE(EndPagePrinter(h));

    JOB_INFO_1W j1{};
    DWORD needed = 0;
    EXPECT_FALSE(GetJobW(h, id, 1, nullptr, 0, &needed));
    std::vector<BYTE> buf1(needed);
    ASSERT_TRUE(GetJobW(h, id, 1, buf1.data(), needed, &needed));
    std::memcpy(&j1, buf1.data(), sizeof j1);
    // Asked between StartDocPrinterW and EndDocPrinter, while the document is still being written;
    // after the end the status becomes printed.
    EXPECT_TRUE(j1.Status & JOB_STATUS_SPOOLING);
    ASSERT_TRUE(EndDocPrinter(h));

    for (DWORD level : {1u, 2u}) {
        SCOPED_TRACE(level);
        SetLastError(0);
        EXPECT_FALSE(GetJobW(h, id, level, nullptr, 0, &needed));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        std::vector<BYTE> buf(needed - 1);
        // One byte too few must be refused; the call writes the full size back into needed, which
        // the resize below relies on.
        EXPECT_FALSE(GetJobW(h, id, level, buf.data(), needed - 1, &needed));
        buf.resize(needed);
        ASSERT_TRUE(GetJobW(h, id, level, buf.data(), needed, &needed));
        if (level == 1) {
            std::memcpy(&j1, buf.data(), sizeof j1);
            EXPECT_EQ(j1.JobId, id);
            EXPECT_EQ(wide(j1.pDocument), u"Quarterly report");
            EXPECT_EQ(wide(j1.pPrinterName), u"Office");
            EXPECT_EQ(wide(j1.pUserName), u"User");
            EXPECT_EQ(wide(j1.pMachineName), u"\\\\QUMAPC");
            EXPECT_EQ(wide(j1.pDatatype), u"RAW");
            EXPECT_TRUE(inside(j1.pDocument, buf));
            // Compared for equality, so the spooling bit must be gone and not merely joined by
            // another.
            EXPECT_EQ(j1.Status, static_cast<DWORD>(JOB_STATUS_PRINTED));
            // Two pairs of StartPagePrinter and EndPagePrinter; the number of WritePrinter calls
            // is the same here, but it is the pages that are meant.
            EXPECT_EQ(j1.TotalPages, 2u);
            EXPECT_EQ(j1.Position, 1u);
        } else {
            JOB_INFO_2W j2;
            std::memcpy(&j2, buf.data(), sizeof j2);
            // 22 bytes of the first page and 11 of the second make 33; the page calls add nothing
            // to the data.
            EXPECT_EQ(j2.Size, page1.size() + page2.size());
            EXPECT_EQ(j2.PagesPrinted, 2u);
            EXPECT_EQ(wide(j2.pDriverName), u"QUMA Test");
            ASSERT_NE(j2.pDevMode, nullptr);
            EXPECT_TRUE(inside(j2.pDevMode, buf));
            // Neither the open nor the document named a device mode, so the job takes the
            // printer's, private bytes included.
            EXPECT_EQ(std::memcmp(j2.pDevMode, dm.data(), dm.size()), 0);
        }
    }
    EXPECT_EQ(ReadHostFile("spool/jobs/" + std::to_string(id) + ".spl"), page1 + page2);

    SetLastError(0);
    EXPECT_FALSE(GetJobW(h, id + 100, 1, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(PlatSpooler, JobControl) {
    ASSERT_TRUE(InstallDriver());
    HANDLE h = AddTestPrinter(u"Office");
    ASSERT_NE(h, nullptr);
    // Pausing keeps finished documents in the queue. Without it a job would be printed at
    // EndDocPrinter, and there would be nothing left to pause.
    ASSERT_TRUE(SetPrinterW(h, 0, nullptr, PRINTER_CONTROL_PAUSE));
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"First"), nullptr, const_cast<LPWSTR>(u"NT EMF 1.008")};
    DWORD first = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(EndDocPrinter(h));
    doc.pDocName = const_cast<LPWSTR>(u"Second");
    DWORD second = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    // Job numbers grow, so a later document can be told from an earlier one.
    ASSERT_GT(second, first);
    ASSERT_TRUE(EndDocPrinter(h));

    // Answers 0xFFFFFFFF for a job that cannot be read, because 0 is a real status: a job that
    // waits without any flag.
    auto status = [&](DWORD id) {
        BYTE buf[512];
        DWORD needed = 0;
        JOB_INFO_1W j{};
        if (!GetJobW(h, id, 1, buf, sizeof buf, &needed)) return 0xFFFFFFFFu;
        std::memcpy(&j, buf, sizeof j);
        return j.Status;
    };
    EXPECT_EQ(status(first), 0u);  // held by the paused printer
    // Just the second job is paused, so resuming the printer lets the first one through and leaves
    // this one waiting. The two kinds of pause are independent.
    ASSERT_TRUE(SetJobW(h, second, 0, nullptr, JOB_CONTROL_PAUSE));
    ASSERT_TRUE(SetPrinterW(h, 0, nullptr, PRINTER_CONTROL_RESUME));
    EXPECT_EQ(status(first), static_cast<DWORD>(JOB_STATUS_PRINTED));
    EXPECT_EQ(status(second), static_cast<DWORD>(JOB_STATUS_PAUSED));
    ASSERT_TRUE(SetJobW(h, second, 0, nullptr, JOB_CONTROL_RESUME));
    EXPECT_EQ(status(second), static_cast<DWORD>(JOB_STATUS_PRINTED));

    // The other fields stay zero or null; the new document name is the one thing set.
    JOB_INFO_1W rename{};
    rename.pDocument = const_cast<LPWSTR>(u"Renamed");
    ASSERT_TRUE(SetJobW(h, first, 1, reinterpret_cast<LPBYTE>(&rename), 0));
    BYTE buf[512];
    DWORD needed = 0, count = 0;
    // Starts at the first job and asks for at most 10; with two in the queue, count must answer 2.
    // Printed jobs are still listed.
    ASSERT_TRUE(EnumJobsW(h, 0, 10, 1, buf, sizeof buf, &needed, &count));
    ASSERT_EQ(count, 2u);
    JOB_INFO_1W jobs[2];
    std::memcpy(jobs, buf, sizeof jobs);
    EXPECT_EQ(wide(jobs[0].pDocument), u"Renamed");
    EXPECT_EQ(wide(jobs[1].pDocument), u"Second");
    EXPECT_EQ(wide(jobs[1].pDatatype), u"NT EMF 1.008");
    // Positions count from 1, while the array index counts from 0.
    EXPECT_EQ(jobs[1].Position, 2u);

    ASSERT_TRUE(SetJobW(h, first, 0, nullptr, JOB_CONTROL_DELETE));
    // Deleting the job removes its spooled data from the disk as well as its entry from the queue.
    EXPECT_FALSE(HostExists("spool/jobs/" + std::to_string(first) + ".spl"));
    EXPECT_EQ(status(first), 0xFFFFFFFFu);
    SetLastError(0);
    // A number that is no job command, with level 0 and so without a structure that could be at
    // fault.
    EXPECT_FALSE(SetJobW(h, second, 0, nullptr, 99));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // An aborted document leaves nothing behind.
    DWORD third = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(third, 0u);
    ASSERT_TRUE(AbortPrinter(h));
    EXPECT_FALSE(HostExists("spool/jobs/" + std::to_string(third) + ".job"));
    // Datatypes are checked when the document starts: the EMF name above is accepted and this one
    // is not, so no job number is given.
    DOC_INFO_1W badType{nullptr, nullptr, const_cast<LPWSTR>(u"PostScript")};
    SetLastError(0);
    EXPECT_EQ(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&badType)), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATATYPE));
}

// ---------------------------------------------------------------- forms

TEST_F(PlatSpooler, FormsBuiltinThenUser) {
    // Forms are reached through the server handle here, without any driver or printer installed;
    // access 0 is enough to add and delete them.
    HANDLE server = Open(nullptr, 0);
    ASSERT_NE(server, nullptr);
    FORM_INFO_1W add{};
    add.pName = const_cast<LPWSTR>(u"Postcard 4x6");
    // Sizes are in thousandths of a millimetre: 4 inches are 4 * 25400 = 101600 and 6 inches are
    // 152400.
    add.Size = {101600, 152400};
    add.ImageableArea = {0, 0, 101600, 152400};
    ASSERT_TRUE(AddFormW(server, 1, reinterpret_cast<LPBYTE>(&add)));

    DWORD needed = 0, count = 0;
    EXPECT_FALSE(EnumFormsW(server, 1, nullptr, 0, &needed, &count));
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(EnumFormsW(server, 1, buf.data(), needed, &needed, &count));
    ASSERT_GT(count, 20u);
    std::vector<FORM_INFO_1W> forms(count);
    std::memcpy(forms.data(), buf.data(), count * sizeof(FORM_INFO_1W));
    struct Want {
        DWORD index;  // paper number - 1
        const char16_t* name;
        LONG cx, cy;  // 0.001 mm
    };
    // The built-in forms come in the order of their paper numbers, which is why a form is found at
    // its number less one.
    const Want wants[] = {
        {DMPAPER_LETTER - 1, u"Letter", 215900, 279400},  {DMPAPER_LEGAL - 1, u"Legal", 215900, 355600},
        {DMPAPER_A3 - 1, u"A3", 297000, 420000},          {DMPAPER_A4 - 1, u"A4", 210000, 297000},
        {DMPAPER_A5 - 1, u"A5", 148000, 210000},          {DMPAPER_B4 - 1, u"B4 (JIS)", 257000, 364000},
        {DMPAPER_B5 - 1, u"B5 (JIS)", 182000, 257000},    {6, u"Executive", 184150, 266700},
        {19, u"Envelope #10", 104775, 241300},            {26, u"Envelope DL", 110000, 220000},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.index);
        const FORM_INFO_1W& f = forms[w.index];
        EXPECT_EQ(wide(f.pName), w.name);
        EXPECT_EQ(f.Flags, static_cast<DWORD>(FORM_BUILTIN));
        EXPECT_EQ(f.Size.cx, w.cx);
        EXPECT_EQ(f.Size.cy, w.cy);
        EXPECT_EQ(f.ImageableArea.right, w.cx);
        EXPECT_TRUE(inside(f.pName, buf));
    }
    // Forms added by a user follow the built-in ones, so the positions of the built-in forms do
    // not move.
    const FORM_INFO_1W& last = forms.back();
    EXPECT_EQ(wide(last.pName), u"Postcard 4x6");
    EXPECT_EQ(last.Flags, static_cast<DWORD>(FORM_USER));
    EXPECT_EQ(last.Size.cy, 152400);

    BYTE one[128];
    // Looked up in another case; the single form fits a fixed buffer, so no sizing call is made
    // first.
    ASSERT_TRUE(GetFormW(server, const_cast<LPWSTR>(u"postcard 4X6"), 1, one, sizeof one, &needed));
    FORM_INFO_1W got;
    std::memcpy(&got, one, sizeof got);
    EXPECT_EQ(got.Size.cx, 101600);

    struct Bad {
        const char* what;
        const WCHAR* name;
        SIZEL size;
        RECTL area;
        DWORD error;
    };
    // Names are compared without case against both kinds of form. The area may reach the edges of
    // the form but not pass them: 1000 is accepted as a limit for a width of 1000, and 1001 is
    // not.
    const Bad bads[] = {
        {"name taken by a built-in form", u"a4", {1000, 1000}, {0, 0, 1000, 1000}, ERROR_FILE_EXISTS},
        {"name taken by a user form", u"POSTCARD 4x6", {1000, 1000}, {0, 0, 1000, 1000}, ERROR_FILE_EXISTS},
        {"empty size", u"Flat", {0, 1000}, {0, 0, 0, 1000}, ERROR_INVALID_FORM_SIZE},
        {"area outside the form", u"Wide", {1000, 1000}, {0, 0, 1001, 1000}, ERROR_INVALID_FORM_SIZE},
        {"empty name", u"", {1000, 1000}, {0, 0, 1000, 1000}, ERROR_INVALID_FORM_NAME},
    };
    for (const Bad& b : bads) {
        SCOPED_TRACE(b.what);
        FORM_INFO_1W f{};
        f.pName = const_cast<LPWSTR>(b.name);
        f.Size = b.size;
        f.ImageableArea = b.area;
        SetLastError(0);
        EXPECT_FALSE(AddFormW(server, 1, reinterpret_cast<LPBYTE>(&f)));
        EXPECT_EQ(GetLastError(), b.error);
    }
    SetLastError(0);
    // A built-in form cannot be deleted, while the added one can and is then unknown by name.
    EXPECT_FALSE(DeleteFormW(server, const_cast<LPWSTR>(u"Letter")));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(DeleteFormW(server, const_cast<LPWSTR>(u"Postcard 4x6")));
    SetLastError(0);
    EXPECT_FALSE(GetFormW(server, const_cast<LPWSTR>(u"Postcard 4x6"), 1, one, sizeof one, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FORM_NAME));
}

// ---------------------------------------------------------------- stored files

TEST_F(PlatSpooler, CorruptFilesAnswerErrors) {
    ASSERT_TRUE(InstallDriver());
    HANDLE h = AddTestPrinter(u"Office");
    ASSERT_NE(h, nullptr);
    DWORD v = 5;
    ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"Kept"), REG_DWORD, reinterpret_cast<LPBYTE>(&v), 4),
              static_cast<DWORD>(ERROR_SUCCESS));
    const std::string dir = "spool/printers/P000001/";
    // The damaged versions are cut and patched from a file the spooler wrote itself, so what is
    // wrong in them is just the intended damage.
    const std::string goodData = ReadHostFile(dir + "data.bin");
    ASSERT_FALSE(goodData.empty());

    std::string hugeLength = goodData;
    hugeLength[8] = '\xff';  // cchKey of the first record
    hugeLength[9] = '\xff';
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The damage reaches from the whole file down to one field: no content, a wrong start, 3 bytes
    // missing at the end, a length that points past the end, and a record in the wrong order.
    const Case cases[] = {
        {"empty", ""},
        {"bad magic", "XXXX" + goodData.substr(4)},
        {"cut inside a record", goodData.substr(0, goodData.size() - 3)},
        {"name length past the end", hugeLength},
        {"value before its key", std::string("QPD1\x02\0\0\0\x01\0\0\0K\0\0\0\0\0\x04\0\0\0\x00\0\0\0", 24)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written straight to the disk without a call to PlatSpoolerFilesChanged: the spooler has
        // to notice the replaced data file by itself on the next call.
        WriteHostFile(dir + "data.bin", c.bytes);
        DWORD needed = 0;
        BYTE buf[8];
        EXPECT_EQ(GetPrinterDataW(h, const_cast<LPWSTR>(u"Kept"), nullptr, buf, sizeof buf, &needed),
                  static_cast<DWORD>(ERROR_INVALID_DATA));
        // A write has to read the stored values first, so it is refused too. If it went on, it
        // would replace the damaged file with one that holds just the new value.
        EXPECT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"New"), REG_DWORD, reinterpret_cast<LPBYTE>(&v), 4),
                  static_cast<DWORD>(ERROR_INVALID_DATA));
        EXPECT_EQ(ReadHostFile(dir + "data.bin"), c.bytes);  // left as it was
        DWORD cbName = 0, cbData = 0;
        EXPECT_EQ(EnumPrinterDataW(h, 0, nullptr, 0, &cbName, nullptr, nullptr, 0, &cbData),
                  static_cast<DWORD>(ERROR_INVALID_DATA));
    }

    // A device mode whose length disagrees with its header.
    std::vector<BYTE> dm = MakeDevmode(8);
    // The header promises 8 private bytes and the file holds 7.
    WriteHostFile(dir + "devmode.bin", std::string(reinterpret_cast<char*>(dm.data()), dm.size() - 1));
    DWORD needed = 0;
    SetLastError(0);
    // The damage is reported even by the sizing call, in place of ERROR_INSUFFICIENT_BUFFER, so a
    // caller does not allocate for data that cannot be read.
    EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));

    // Forms and a driver record with a broken escape or a cut line.
    WriteHostFile("spool/forms/forms.txt", "Bad\\q\t0\t1\t1\t0\t0\t1\t1\n");
    DWORD count = 0;
    SetLastError(0);
    // A printer handle works for forms as well as the server handle does.
    EXPECT_FALSE(EnumFormsW(h, 1, nullptr, 0, &needed, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    // The last line ends after the field name, with no tab and no value.
    WriteHostFile("spool/drivers/D000001.txt", "Name\tQUMA Test\nDriverPath");
    SetLastError(0);
    EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));

    // An unreadable printer record hides the printer instead of crashing.
    WriteHostFile(dir + "printer.txt", std::string("Name\tOffice\nStatus\t12x\n"));
    // The record written above has "12x" where a number is expected, which makes the whole record
    // unreadable.
    SetLastError(0);
    EXPECT_EQ(Open(u"Office", 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    // The list is empty and needs no buffer, so the call succeeds and answers 0. One bad record
    // does not make the enumeration fail.
    EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count));
    EXPECT_EQ(count, 0u);
}

// ---------------------------------------------------------------- impersonation

TEST_F(PlatSpooler, ImpersonationRoundTrip) {
    // The token answered here stands for the client that was left, and it has to be handed back to
    // return to that client.
    HANDLE token = RevertToPrinterSelf();
    ASSERT_NE(token, nullptr);
    // Handing the token back uses it up, so it is good for one call.
    EXPECT_TRUE(ImpersonatePrinterClient(token));
    SetLastError(0);
    EXPECT_FALSE(ImpersonatePrinterClient(token));  // taken back already
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0);
    // Both kinds of handle come from the spooler, so ClosePrinter has to check the kind and not
    // just whether the handle is known.
    EXPECT_FALSE(ClosePrinter(RevertToPrinterSelf()));  // a token is no printer
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
