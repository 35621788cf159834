// Printer and driver queries, the per-context printer facts, version,
// terminal-server and administrator tests.

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "plat_fixture.h"
#include "plat_test.h"
#include "settings/settings.h"
#include "windows.h"

namespace {

const char kDriverDirHost[] = "C/Windows/System32/spool/drivers/x64/3";
const WCHAR kQueryModulePath[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QM00T150.dll";

std::u16string wide(const WCHAR* s) { return s == nullptr ? std::u16string(u"<null>") : std::u16string(s); }

// A zeroed context with a work area, bound to a printer handle.
struct TestContext {
    ContextWorkArea work{};
    DriverContext ctx{};
    explicit TestContext(HANDLE printer) {
        ctx.printer = printer;
        ctx.work = &work;
        work.useMutex = 1;
        work.adminTest = 1;
    }
};

class StgPlatform : public PlatTest {
protected:
    void SetUp() override {
        PlatTest::SetUp();
        StgResetPlatformAnswers();
        WriteHostFile("C/src/qumagr.dll", "renderer");
        WriteHostFile("C/src/qumaui.dll", "interface");
        WriteHostFile("C/src/sample.qpd", "model");
        DRIVER_INFO_3W di{};
        di.cVersion = 3;
        di.pName = const_cast<LPWSTR>(u"QUMA Test");
        di.pEnvironment = const_cast<LPWSTR>(u"Windows x64");
        di.pDriverPath = const_cast<LPWSTR>(u"C:\\src\\qumagr.dll");
        di.pDataFile = const_cast<LPWSTR>(u"C:\\src\\sample.qpd");
        di.pConfigFile = const_cast<LPWSTR>(u"C:\\src\\qumaui.dll");
        ASSERT_TRUE(AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&di), APD_COPY_NEW_FILES));
        plain_ = AddTestPrinter(u"P1", 0);
        bidi_ = AddTestPrinter(u"P2", PRINTER_ATTRIBUTE_ENABLE_BIDI);
        ASSERT_NE(plain_, nullptr);
        ASSERT_NE(bidi_, nullptr);
    }
    void TearDown() override {
        ClosePrinter(plain_);
        ClosePrinter(bidi_);
        StgResetPlatformAnswers();
        PlatTest::TearDown();
    }

    HANDLE AddTestPrinter(const WCHAR* name, DWORD attributes) {
        PRINTER_INFO_2W pi{};
        pi.pPrinterName = const_cast<LPWSTR>(name);
        pi.pPortName = const_cast<LPWSTR>(u"FILE:");
        pi.pDriverName = const_cast<LPWSTR>(u"QUMA Test");
        pi.Attributes = attributes;
        return AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
    }

    void SetVersion(const char* major, const char* minor, const char* productType, const char* suiteMask) {
        PlatSetProfileValue("OSMajor", major);
        PlatSetProfileValue("OSMinor", minor);
        PlatSetProfileValue("ProductType", productType);
        PlatSetProfileValue("SuiteMask", suiteMask);
        StgResetPlatformAnswers();
    }

    // Copies a built module into the driver directory as QM00T150.dll.
    void InstallQueryModule(const std::string& built) {
        std::ifstream in(std::string(QUMA_BUILD_DIR).append("/").append(built), std::ios::binary);
        ASSERT_TRUE(in) << built << " is not built";
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        WriteHostFile(std::string(kDriverDirHost).append("/QM00T150.dll"), bytes);
    }
    void SetModuleAnswer(int answer) {
        WriteHostFile("C/QM00T150.ini", "[Answer]\r\nValue=" + std::to_string(answer) + "\r\n");
    }
    int ModuleCalls() { return static_cast<int>(GetPrivateProfileIntW(u"Calls", u"Count", 0, u"C:\\QM00T150.ini")); }

    HANDLE plain_ = nullptr;
    HANDLE bidi_ = nullptr;
};

TEST_F(StgPlatform, PrinterWrappers) {
    BYTE* p2 = StgGetPrinterInfo(bidi_, 2);
    ASSERT_NE(p2, nullptr);
    const auto* pi = reinterpret_cast<const PRINTER_INFO_2W*>(p2);
    EXPECT_EQ(wide(pi->pPrinterName), u"P2");
    EXPECT_EQ(wide(pi->pDriverName), u"QUMA Test");
    EXPECT_NE(pi->Attributes & PRINTER_ATTRIBUTE_ENABLE_BIDI, 0u);
    GlobalFree(p2);

    BYTE* d3 = StgGetPrinterDriverInfo(plain_, 3);
    ASSERT_NE(d3, nullptr);
    EXPECT_EQ(wide(reinterpret_cast<const DRIVER_INFO_3W*>(d3)->pDriverPath),
              u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\qumagr.dll");
    GlobalFree(d3);

    // Every failure is null: no handle, a bad level, no memory.
    EXPECT_EQ(StgGetPrinterInfo(nullptr, 2), nullptr);
    EXPECT_EQ(StgGetPrinterInfo(plain_, 77), nullptr);
    EXPECT_EQ(StgGetPrinterDriverInfo(nullptr, 3), nullptr);
    PlatInjectFault(PLAT_FAULT_ALLOC, 1, ERROR_NOT_ENOUGH_MEMORY, FALSE);
    EXPECT_EQ(StgGetPrinterInfo(plain_, 2), nullptr);
    PlatClearFaults();
}

TEST_F(StgPlatform, CachePrinterInfoFillsOnce) {
    PRINTER_INFO_2W first{};
    first.pServerName = const_cast<LPWSTR>(u"\\\\SERVER");
    first.pPrinterName = const_cast<LPWSTR>(u"Remote");
    first.pDriverName = const_cast<LPWSTR>(u"QUMA Test");
    first.Attributes = PRINTER_ATTRIBUTE_ENABLE_BIDI;
    PRINTER_INFO_2W second{};
    second.pPrinterName = const_cast<LPWSTR>(u"Other");
    second.pDriverName = const_cast<LPWSTR>(u"Other Driver");
    second.Attributes = 0;

    TestContext t(nullptr);
    StgCachePrinterInfo(&first, &t.ctx);
    StgCachePrinterInfo(&second, &t.ctx);  // filled values stay
    EXPECT_EQ(t.work.clientState, 1u);
    EXPECT_EQ(wide(t.work.printerName), u"Remote");
    EXPECT_EQ(wide(t.work.driverName), u"QUMA Test");
    EXPECT_EQ(t.work.attributesKnown, 1u);
    EXPECT_EQ(t.work.attributes, static_cast<uint32_t>(PRINTER_ATTRIBUTE_ENABLE_BIDI));
    EXPECT_TRUE(StgIsClientConnection(&t.ctx));  // answered from the cache, no printer needed

    TestContext local(nullptr);
    StgCachePrinterInfo(&second, &local.ctx);
    EXPECT_EQ(local.work.clientState, 2u);
    EXPECT_FALSE(StgIsClientConnection(&local.ctx));

    // Null arguments and a context without a work area change nothing.
    StgCachePrinterInfo(nullptr, &t.ctx);
    StgCachePrinterInfo(&first, nullptr);
    DriverContext bare{};
    StgCachePrinterInfo(&first, &bare);
}

TEST_F(StgPlatform, PrinterAttributes) {
    const struct {
        const char* name;
        HANDLE printer;
        DWORD mask;
        BOOL expected;
    } cases[] = {
        {"bidi printer, bidi bit", bidi_, PRINTER_ATTRIBUTE_ENABLE_BIDI, TRUE},
        {"plain printer, bidi bit", plain_, PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE},
        {"bidi printer, shares one bit", bidi_, PRINTER_ATTRIBUTE_ENABLE_BIDI | PRINTER_ATTRIBUTE_SHARED, TRUE},
        {"plain printer, local bit", plain_, PRINTER_ATTRIBUTE_LOCAL, TRUE},
        {"no printer", nullptr, PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestContext t(c.printer);
        EXPECT_EQ(StgTestPrinterAttribute(c.mask, &t.ctx), c.expected);
        EXPECT_EQ(t.work.attributesKnown, c.printer != nullptr ? 1u : 0u);
    }
    TestContext t(bidi_);
    EXPECT_TRUE(StgIsBidiEnabledPrinter(&t.ctx));
    EXPECT_EQ(wide(t.work.printerName), u"P2");
    EXPECT_EQ(t.work.clientState, 2u);
    EXPECT_FALSE(StgTestPrinterAttribute(PRINTER_ATTRIBUTE_ENABLE_BIDI, nullptr));
}

TEST_F(StgPlatform, AttributesReadOnceWhileReadingSucceeds) {
    TestContext t(nullptr);  // a printer that cannot be read yet
    EXPECT_FALSE(StgIsBidiEnabledPrinter(&t.ctx));
    EXPECT_EQ(t.work.attributesKnown, 0u);
    t.ctx.printer = bidi_;  // the next call tries again
    EXPECT_TRUE(StgIsBidiEnabledPrinter(&t.ctx));

    // Once known, a change of the printer is not seen by this context.
    BYTE* p2 = StgGetPrinterInfo(bidi_, 2);
    ASSERT_NE(p2, nullptr);
    auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(p2);
    pi->Attributes &= ~static_cast<DWORD>(PRINTER_ATTRIBUTE_ENABLE_BIDI);
    ASSERT_TRUE(SetPrinterW(bidi_, 2, p2, 0));
    GlobalFree(p2);
    EXPECT_TRUE(StgIsBidiEnabledPrinter(&t.ctx));
    TestContext fresh(bidi_);
    EXPECT_FALSE(StgIsBidiEnabledPrinter(&fresh.ctx));
}

TEST_F(StgPlatform, ClientConnection) {
    TestContext t(plain_);
    EXPECT_FALSE(StgIsClientConnection(&t.ctx));
    EXPECT_EQ(t.work.clientState, 2u);
    EXPECT_EQ(wide(t.work.driverName), u"QUMA Test");

    TestContext unreadable(nullptr);
    EXPECT_FALSE(StgIsClientConnection(&unreadable.ctx));
    EXPECT_EQ(unreadable.work.clientState, 0u);  // asked again next time
    EXPECT_FALSE(StgFetchClientConnection(&unreadable.ctx));

    EXPECT_FALSE(StgQueryClientConnection(plain_));
    EXPECT_FALSE(StgIsClientConnectionForPrinter(bidi_));
    EXPECT_FALSE(StgQueryClientConnection(nullptr));
    EXPECT_FALSE(StgIsClientConnection(nullptr));
}

TEST_F(StgPlatform, VersionTests) {
    const struct {
        const char* major;
        const char* minor;
        const char* productType;
        BOOL win2000OrLater;
        BOOL server2003OrLater;
    } cases[] = {
        {"4", "0", "1", FALSE, FALSE},  {"5", "0", "3", TRUE, FALSE}, {"5", "1", "1", TRUE, FALSE},
        {"5", "2", "1", TRUE, FALSE},   {"5", "2", "3", TRUE, TRUE},  {"5", "2", "2", TRUE, TRUE},
        {"6", "1", "1", TRUE, TRUE},    {"10", "0", "1", TRUE, TRUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.major) + "." + c.minor + " type " + c.productType);
        SetVersion(c.major, c.minor, c.productType, "0");
        OSVERSIONINFOW v;
        std::memset(&v, 0xCD, sizeof v);
        ASSERT_TRUE(StgGetOsVersion(&v));
        EXPECT_EQ(v.dwOSVersionInfoSize, 276u);
        EXPECT_EQ(v.dwMajorVersion, static_cast<DWORD>(std::stoul(c.major)));
        EXPECT_EQ(StgIsWin2000OrLater(), c.win2000OrLater);
        EXPECT_EQ(StgIsServer2003OrLater(), c.server2003OrLater);
        EXPECT_FALSE(StgIsWin9x());
        EXPECT_FALSE(StgIsWin98OrMe());
    }
    EXPECT_FALSE(StgGetOsVersion(nullptr));

    // The Windows-2000 answer is kept for the process until reset.
    SetVersion("4", "0", "1", "0");
    EXPECT_FALSE(StgIsWin2000OrLater());
    PlatSetProfileValue("OSMajor", "6");
    EXPECT_FALSE(StgIsWin2000OrLater());
    StgResetPlatformAnswers();
    EXPECT_TRUE(StgIsWin2000OrLater());
}

TEST_F(StgPlatform, Win9xFollowsTheConfiguredPlatform) {
    const struct {
        const char* platform;
        const char* minor;
        BOOL win9x;
        BOOL win98OrMe;
    } cases[] = {
        {"2", "0", FALSE, FALSE},  {"2", "10", FALSE, FALSE},  // the NT family
        {"1", "0", TRUE, FALSE},                               // Windows 95
        {"1", "10", TRUE, TRUE},   {"1", "90", TRUE, TRUE},    // Windows 98 and Me
        {"0", "10", FALSE, FALSE},                             // Win32s
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + " minor " + c.minor);
        SetVersion("4", c.minor, "1", "0");
        PlatSetProfileValue("OSPlatformId", c.platform);
        EXPECT_EQ(StgIsWin9x(), c.win9x);
        EXPECT_EQ(StgIsWin98OrMe(), c.win98OrMe);
    }
    // Asked on every call: nothing is kept.
    PlatSetProfileValue("OSPlatformId", "2");
    EXPECT_FALSE(StgIsWin9x());
}

TEST_F(StgPlatform, TerminalServerQuery) {
    enum Module { None, Answering, WithoutExport };
    const struct {
        const char* name;
        const char* major;
        const char* minor;
        const char* productType;
        const char* suiteMask;
        Module module;
        int answer;
        bool withPrinter;
        BOOL expected;
        int calls;
    } cases[] = {
        {"XP x64 with terminal services", "5", "2", "1", "16", Answering, 0, true, TRUE, 0},
        {"XP x64 without terminal services", "5", "2", "1", "0", Answering, 1, true, FALSE, 0},
        {"version 6, no printer: the suite bit", "6", "1", "1", "16", Answering, 0, false, TRUE, 0},
        {"version 6, module answers 1", "6", "1", "1", "0", Answering, 1, true, TRUE, 1},
        {"version 6, module answers 0", "6", "1", "1", "16", Answering, 0, true, FALSE, 1},
        {"version 6, module answers 2", "6", "1", "1", "16", Answering, 2, true, FALSE, 1},
        {"Server 2003, module answers 1", "5", "2", "3", "0", Answering, 1, true, TRUE, 1},
        {"version 6, module missing", "6", "1", "1", "16", None, 1, true, FALSE, 0},
        {"version 6, module without the export", "6", "1", "1", "16", WithoutExport, 1, true, FALSE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetVersion(c.major, c.minor, c.productType, c.suiteMask);
        DeleteFileW(kQueryModulePath);
        if (c.module == Answering) InstallQueryModule("modules/tsequery/qumatsequery.so");
        if (c.module == WithoutExport) InstallQueryModule("modules/testdouble/qumatestdouble.so");
        WriteHostFile("C/QM00T150.ini", "");
        SetModuleAnswer(c.answer);
        EXPECT_EQ(StgQueryTerminalServer(c.withPrinter ? plain_ : nullptr), c.expected);
        EXPECT_EQ(ModuleCalls(), c.calls);
        EXPECT_EQ(GetModuleHandleW(kQueryModulePath), nullptr) << "the module stays loaded";
    }
}

TEST_F(StgPlatform, TerminalServerAnswerIsKeptForEveryPrinter) {
    SetVersion("6", "1", "1", "0");
    InstallQueryModule("modules/tsequery/qumatsequery.so");
    SetModuleAnswer(1);
    EXPECT_TRUE(StgIsTerminalServer(plain_));
    EXPECT_EQ(ModuleCalls(), 1);
    SetModuleAnswer(0);  // also clears the call count
    EXPECT_TRUE(StgIsTerminalServer(bidi_));  // the first printer's answer
    EXPECT_EQ(ModuleCalls(), 0);
    EXPECT_FALSE(StgQueryTerminalServer(bidi_));  // uncached
    StgResetPlatformAnswers();
    EXPECT_FALSE(StgIsTerminalServer(bidi_));
}

TEST_F(StgPlatform, Administrator) {
    TestContext asAdmin(nullptr);
    asAdmin.work.adminTest = 0;
    TestContext tested(nullptr);
    const struct {
        const char* name;
        const char* administrator;
        const DriverContext* ctx;
        BOOL expected;
    } cases[] = {
        {"administrator, null context", "1", nullptr, TRUE},
        {"user, null context", "0", nullptr, FALSE},
        {"administrator, tested context", "1", &tested.ctx, TRUE},
        {"user, tested context", "0", &tested.ctx, FALSE},
        {"user, context created as administrator", "0", &asAdmin.ctx, TRUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlatSetProfileValue("Administrator", c.administrator);
        EXPECT_EQ(StgIsAdministrator(c.ctx), c.expected);
        EXPECT_EQ(StgCheckAdministratorAccess(), c.administrator[0] == '1' ? TRUE : FALSE);
    }
}

}  // namespace
