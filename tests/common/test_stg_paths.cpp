// Settings directories (configured, client-connection folder, per-user on a
// terminal server), path builders, path macros, restore-file names, section
// names, the device model name and the locale defaults.

#include <gtest/gtest.h>

#include <string>

#include "opt_test_context.h"
#include "option/option.h"
#include "plat_fixture.h"
#include "plat_test.h"
#include "registry_folder.h"
#include "sample_install.h"
#include "settings/settings.h"
#include "windows.h"

namespace {

std::u16string wide(const WCHAR* s) { return s == nullptr ? std::u16string(u"<null>") : std::u16string(s); }
std::string narrow(const std::u16string& s) { return SampleNarrow(s.c_str()); }

class StgPaths : public PlatTest {
protected:
    void SetUp() override {
        PlatTest::SetUp();
        StgResetPlatformAnswers();
        ASSERT_TRUE(PlatSetProfileValue("UserName", "alice"));
        std::string error;
        ASSERT_TRUE(SampleInstallDriver(nullptr, &error)) << error;
        ASSERT_TRUE(SampleAddPrinter(u"P1", nullptr, &error)) << error;
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"P1"), &printer_, &defaults));
        ASSERT_NE(ctx_.get(), nullptr);
        ctx_->printer = printer_;
        WCHAR dir[MAX_PATH];
        ASSERT_TRUE(OptGetDriverDirectoryOf(printer_, dir, nullptr));
        driverDir_ = dir;
    }
    void TearDown() override {
        ClosePrinter(printer_);
        StgResetPlatformAnswers();
        PlatTest::TearDown();
    }

    void SetClientFolder(const WCHAR* value) {
        ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"_QUMADirectoryClient"), REG_SZ,
                                  reinterpret_cast<LPBYTE>(const_cast<WCHAR*>(value)),
                                  static_cast<DWORD>((lstrlenW(value) + 1) * sizeof(WCHAR))),
                  static_cast<DWORD>(ERROR_SUCCESS));
    }
    // A terminal server as the version's suite bit tells it (XP x64).
    static void SetTerminalServer(bool on) {
        PlatSetProfileValue("OSMajor", "5");
        PlatSetProfileValue("OSMinor", "2");
        PlatSetProfileValue("ProductType", "1");
        PlatSetProfileValue("SuiteMask", on ? "16" : "0");
        StgResetPlatformAnswers();
    }
    std::u16string Configured() {
        WCHAR dir[MAX_PATH] = {};
        DWORD len = StgGetConfiguredSettingsDir(dir, MAX_PATH, ctx_);
        EXPECT_EQ(len, static_cast<DWORD>(lstrlenW(dir)));
        return dir;
    }

public:
    HANDLE printer_ = nullptr;
    TestOptContext ctx_;
    std::u16string driverDir_;
};

TEST_F(StgPaths, ConfiguredSettingsDirectoryRules) {
    WriteHostFile("C/Windows/Temp/keep.txt", "");
    WriteHostFile("C/Data/keep.txt", "");
    const struct {
        const char* name;
        bool client;
        const WCHAR* clientFolder;  // null: not set
        const WCHAR* registry;      // null: not set
        const WCHAR* expected;
    } cases[] = {
        {"nothing set", false, nullptr, nullptr, u"C:\\_quma"},
        {"registry empty", false, nullptr, u"", u"C:\\_quma"},
        {"registry folder, taken as it is", false, nullptr, u"D:\\Shared", u"D:\\Shared"},
        {"client folder under the Windows directory", true, u"%SYSTEMROOT%\\Temp", u"D:\\Shared",
         u"C:\\Windows\\Temp\\_quma"},
        {"client folder absent: registry", true, u"%systemroot%\\NoSuch", u"D:\\Shared", u"D:\\Shared"},
        {"client folder absent: system drive", true, u"%SYSTEMROOT%\\NoSuch", nullptr, u"C:\\_quma"},
        {"plain client folder", true, u"C:\\Data", nullptr, u"C:\\Data\\_quma"},
        {"plain client folder ending in a separator", true, u"C:\\Data\\", nullptr, u"C:\\Data\\_quma"},
        {"client folder is the per-user directory", true, u"%USERPROFILE%\\ignored\\tail", nullptr,
         u"C:\\Users\\alice\\_quma"},
        {"local printer ignores the client folder", false, u"C:\\Data", nullptr, u"C:\\_quma"},
        // A server's folder is used only as a plain local folder.
        {"client folder climbing with ..", true, u"C:\\Data\\..\\Windows", nullptr, u"C:\\_quma"},
        {"client folder on a share", true, u"\\\\server\\share", u"D:\\Shared", u"D:\\Shared"},
        {"client folder as a device path", true, u"\\\\?\\C:\\Data", nullptr, u"C:\\_quma"},
        {"client folder through a link", true, u"C:\\Link\\Temp", nullptr, u"C:\\_quma"},
        {"client folder named with a stream", true, u"C:\\Data:x", nullptr, u"C:\\_quma"},
    };
    ASSERT_TRUE(CreateSymbolicLinkW(u"C:\\Link", u"C:\\Windows", SYMBOLIC_LINK_FLAG_DIRECTORY |
                                                                       SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"_QUMADirectoryClient"));
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, DRIVER_REGISTRY_KEY);
        if (c.clientFolder != nullptr) SetClientFolder(c.clientFolder);
        if (c.registry != nullptr) SetRegistrySettingsFolder(c.registry);
        ctx_->work->clientState = c.client ? 1 : 2;
        EXPECT_EQ(Configured(), c.expected);
        WCHAR common[MAX_PATH] = {};
        StgGetCommonSettingsDir(common, MAX_PATH, ctx_);
        EXPECT_EQ(wide(common), c.expected);
    }
    // A buffer one character short of the text gets nothing.
    WCHAR small[9];
    small[0] = u'#';
    ctx_->work->clientState = 2;
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, DRIVER_REGISTRY_KEY);
    EXPECT_EQ(StgGetConfiguredSettingsDir(small, 8, ctx_), 0u);
    EXPECT_EQ(StgGetConfiguredSettingsDir(small, 9, ctx_), 8u);
    EXPECT_EQ(StgGetConfiguredSettingsDir(small, 9, nullptr), 0u);
}

TEST_F(StgPaths, CreationScopeAnswersTheRegistryFolderUntilItEndsOrForgets) {
    ctx_->work->clientState = 2;
    SetRegistrySettingsFolder(u"D:\\One");
    {
        StgCreationScope outer;
        EXPECT_EQ(Configured(), u"D:\\One");
        SetRegistrySettingsFolder(u"D:\\Two");
        EXPECT_EQ(Configured(), u"D:\\One");  // one answer for the whole creation
        {
            StgCreationScope inner;  // a creation inside it reads for itself
            EXPECT_EQ(Configured(), u"D:\\Two");
        }
        EXPECT_EQ(Configured(), u"D:\\One");
        StgForgetCreationAnswers();  // a writer of the driver's values drops it
        EXPECT_EQ(Configured(), u"D:\\Two");
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, DRIVER_REGISTRY_KEY);
        EXPECT_EQ(Configured(), u"D:\\Two");
    }
    EXPECT_EQ(StgCreationScope::Current(), nullptr);
    EXPECT_EQ(Configured(), u"C:\\_quma");  // outside a creation: read on every call
}

TEST_F(StgPaths, PrinterDataFolderMustLeaveRoom) {
    // 212 characters pass (212 + 47 < 260), 213 do not.
    for (int length : {212, 213}) {
        SCOPED_TRACE(length);
        std::u16string folder = u"C:\\" + std::u16string(static_cast<size_t>(length - 3), u'f');
        WriteHostFile("C/" + narrow(folder.substr(3)) + "/keep.txt", "");
        SetClientFolder(folder.c_str());
        WCHAR out[MAX_PATH] = {};
        int found = StgGetFolderFromPrinterData(printer_, u"_QUMADirectoryClient", out, MAX_PATH);
        EXPECT_EQ(found, length == 212 ? 1 : 0);
        if (found == 1) {
            EXPECT_EQ(wide(out), folder + u"\\_quma");
        }
    }
    WCHAR out[MAX_PATH] = {};
    EXPECT_EQ(StgGetFolderFromPrinterData(printer_, u"NotSet", out, MAX_PATH), 0);
    SetClientFolder(u"");
    EXPECT_EQ(StgGetFolderFromPrinterData(printer_, u"_QUMADirectoryClient", out, MAX_PATH), 0);
}

TEST_F(StgPaths, UserDirectoriesAndTheProfileFallback) {
    WCHAR dir[MAX_PATH] = {};
    ASSERT_TRUE(StgGetUserProfileDir(dir, MAX_PATH, printer_));
    EXPECT_EQ(wide(dir), u"C:\\Users\\alice");
    EXPECT_EQ(StgGetUserSettingsDirForPrinter(dir, MAX_PATH, printer_), 20u);
    EXPECT_EQ(wide(dir), u"C:\\Users\\alice\\_quma");
    EXPECT_GT(StgGetUserSettingsDir(dir, MAX_PATH, ctx_), 0u);
    EXPECT_EQ(wide(dir), u"C:\\Users\\alice\\_quma");

    // A settings INI path already held as a drive path names the folder.
    lstrcpyW(ctx_->work->settingsIniPath, u"D:\\Profiles\\bob\\_quma\\QM52T417.ini");
    EXPECT_GT(StgGetUserSettingsDir(dir, MAX_PATH, ctx_), 0u);
    EXPECT_EQ(wide(dir), u"D:\\Profiles\\bob\\_quma");
    ctx_->work->settingsIniPath[0] = 0;

    // Without UserEnv.dll the configured directory stands in for the profile.
    PlatSetModuleMissing(u"UserEnv.dll", TRUE);
    EXPECT_FALSE(StgGetUserProfileDirEx(dir, MAX_PATH, printer_, TRUE));
    ASSERT_TRUE(StgGetUserProfileDir(dir, MAX_PATH, printer_));
    EXPECT_EQ(wide(dir), u"C:\\_quma");
    EXPECT_GT(StgGetUserSettingsDir(dir, MAX_PATH, ctx_), 0u);
    EXPECT_EQ(wide(dir), u"C:\\_quma\\_quma");
    PlatSetModuleMissing(u"UserEnv.dll", FALSE);
}

TEST_F(StgPaths, RsrFileLivesPerUserOnATerminalServer) {
    const struct {
        const char* name;
        bool terminalServer;
        uint32_t mode;
        const WCHAR* expected;
    } cases[] = {
        {"terminal server", true, 0, u"C:\\Users\\alice\\_quma\\Office.rsr"},
        {"terminal server, shared folder", true, CTX_MODE_COMMON_SETTINGS, u"C:\\_quma\\Office.rsr"},
        {"no terminal server", false, 0, u"C:\\_quma\\Office.rsr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetTerminalServer(c.terminalServer);
        ctx_->work->mode = c.mode;
        WCHAR dst[MAX_PATH] = {};
        EXPECT_TRUE(StgMakeUserRsrFileName(dst, u"E:\\export\\Office.ini", MAX_PATH, ctx_));
        EXPECT_EQ(wide(dst), c.expected);
        // The settings INI path follows the same rule.
        ctx_->work->settingsIniPath[0] = 0;
        std::u16string ini = OptGetSettingsIniPath(ctx_);
        EXPECT_EQ(ini.substr(0, ini.rfind(u'\\')), std::u16string(c.expected).substr(0, ini.rfind(u'\\')));
        ctx_->work->settingsIniPath[0] = 0;
    }
    WCHAR dst[8] = {};
    EXPECT_FALSE(StgMakeUserRsrFileName(dst, u"Office.ini", 8, ctx_));
    EXPECT_EQ(dst[0], 0);
    EXPECT_FALSE(StgMakeUserRsrFileName(dst, u"Office.ini", 8, nullptr));
}

TEST_F(StgPaths, Builders) {
    const std::u16string driverFile = driverDir_ + u"x.ini";
    const struct {
        const char* name;
        WCHAR* (*build)(WCHAR*, DWORD, const WCHAR*, StgPaths*);
        const WCHAR* arg;
        std::u16string expected;
    } cases[] = {
        {"Windows", [](WCHAR* d, DWORD n, const WCHAR* a, StgPaths*) { return StgBuildWindowsPath(d, n, a); },
         u"x.ini", u"C:\\Windows\\x.ini"},
        {"system root", [](WCHAR* d, DWORD n, const WCHAR* a, StgPaths*) { return StgBuildSystemRootPath(d, n, a); },
         u"x.ini", u"C:\\Windows\\x.ini"},
        {"system", [](WCHAR* d, DWORD n, const WCHAR* a, StgPaths*) { return StgBuildSystemPath(d, n, a); }, u"x.ini",
         u"C:\\Windows\\System32\\x.ini"},
        {"system drive", [](WCHAR* d, DWORD n, const WCHAR* a, StgPaths*) { return StgBuildSystemDrivePath(d, n, a); },
         u"_quma\\x.ini", u"C:\\_quma\\x.ini"},
        {"common settings",
         [](WCHAR* d, DWORD n, const WCHAR* a, StgPaths* t) { return StgBuildCommonSettingsPath(d, n, a, t->ctx_); },
         u"QM00T171.ini", u"C:\\_quma\\QM00T171.ini"},
        {"driver", [](WCHAR* d, DWORD n, const WCHAR* a, StgPaths* t) { return StgBuildDriverPath(d, n, a, t->printer_); },
         u"x.ini", driverFile},
        {"one ancestor", [](WCHAR* d, DWORD n, const WCHAR* a, StgPaths*) { return StgBuildSystemAncestorPath(d, n, a); },
         u"..\\x.rsd", u"C:\\Windows\\x.rsd"},
        {"two ancestors", [](WCHAR* d, DWORD n, const WCHAR* a, StgPaths*) { return StgBuildSystemAncestorPath(d, n, a); },
         u"..\\..\\x.rsd", u"C:\\x.rsd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WCHAR dst[MAX_PATH + 1];
        const DWORD needed = static_cast<DWORD>(c.expected.size() + 1);
        EXPECT_EQ(c.build(dst, MAX_PATH, c.arg, this), dst);
        EXPECT_EQ(wide(dst), c.expected);
        // Boundaries: one character short gives "", the exact size fits.
        dst[0] = u'#';
        c.build(dst, needed - 1, c.arg, this);
        EXPECT_EQ(dst[0], 0);
        c.build(dst, needed, c.arg, this);
        EXPECT_EQ(wide(dst), c.expected);
        EXPECT_EQ(c.build(nullptr, MAX_PATH, c.arg, this), nullptr);
    }

    WCHAR dst[MAX_PATH];
    dst[0] = u'#';
    StgBuildSystemAncestorPath(dst, MAX_PATH, u"..\\..\\..\\x.rsd");  // more groups than folders
    EXPECT_EQ(dst[0], 0);
    dst[0] = u'#';
    StgBuildSystemAncestorPath(dst, MAX_PATH, u"x.rsd");
    EXPECT_EQ(dst[0], 0);
    // Unreadable driver information leaves the destination as it was.
    lstrcpyW(dst, u"untouched");
    StgBuildDriverPath(dst, MAX_PATH, u"x.ini", nullptr);
    EXPECT_EQ(wide(dst), u"untouched");
    // The drive root needs length(rest) + 4 characters.
    StgBuildSystemDrivePath(dst, 5, u"ab");
    EXPECT_EQ(dst[0], 0);
    StgBuildSystemDrivePath(dst, 6, u"ab");
    EXPECT_EQ(wide(dst), u"C:\\ab");
}

TEST_F(StgPaths, PathMacros) {
    const std::u16string sys = u"C:\\Windows\\System32\\";
    const struct {
        const WCHAR* input;
        int mode;
        BOOL ok;
        std::u16string expected;
    } cases[] = {
        {u"D:\\presets\\a.rsd", 1, TRUE, u"D:\\presets\\a.rsd"},
        {u"D:\\presets\\a.rsd", 0, TRUE, u"D:\\presets\\a.rsd"},
        {u".\\a.rsd", 1, TRUE, driverDir_ + u"a.rsd"},
        {u"a.rsd", 1, TRUE, driverDir_ + u"a.rsd"},
        {u".\\a.rsd", 0, TRUE, sys + u"a.rsd"},
        {u"a.rsd", 0, TRUE, sys + u"a.rsd"},
        {u"..\\..\\a.rsd", 1, TRUE, u"C:\\a.rsd"},
        {u"..\\..\\a.rsd", 0, TRUE, u"C:\\a.rsd"},
        {u"..\\..\\..\\a.rsd", 0, FALSE, u""},
        {u"%WINDIR%a.rsd", 1, TRUE, driverDir_ + u"a.rsd"},
        {u"%windir%\\a.rsd", 0, TRUE, u"C:\\Windows\\\\a.rsd"},
        {u"%SysDir%a.rsd", 1, TRUE, u"C:\\_quma\\a.rsd"},
        {u"%sysdir%a.rsd", 0, TRUE, sys + u"a.rsd"},
        {u"", 1, FALSE, u""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        WCHAR path[MAX_PATH];
        lstrcpyW(path, c.input);
        EXPECT_EQ(StgExpandPathMacros(path, MAX_PATH, c.mode, ctx_), c.ok);
        EXPECT_EQ(wide(path), c.expected);
    }

    // 260 characters are refused; so is a text without a terminator in its buffer.
    std::u16string longName(MAX_PATH, u'a');
    std::u16string buffer = longName + u'\0';
    EXPECT_FALSE(StgExpandPathMacros(buffer.data(), static_cast<DWORD>(buffer.size()), 0, ctx_));
    WCHAR unterminated[4] = {u'a', u'b', u'c', u'd'};
    EXPECT_FALSE(StgExpandPathMacros(unterminated, 4, 0, ctx_));
    // A result that does not fit the caller's buffer fails and empties it.
    WCHAR small[12] = u"a.rsd";
    EXPECT_FALSE(StgExpandPathMacros(small, 12, 0, ctx_));
    EXPECT_EQ(small[0], 0);

    // Mode 1 without a readable driver directory fails and keeps the text.
    DriverContext* ctx = ctx_;
    ctx->printer = nullptr;
    for (const WCHAR* input : {u"%windir%a.rsd", u".\\a.rsd", u"a.rsd"}) {
        SCOPED_TRACE(narrow(input));
        WCHAR path[MAX_PATH];
        lstrcpyW(path, input);
        EXPECT_FALSE(StgExpandPathMacros(path, MAX_PATH, 1, ctx));
        EXPECT_EQ(wide(path), input);
        EXPECT_TRUE(StgExpandPathMacros(path, MAX_PATH, 0, ctx));
    }
    ctx->printer = printer_;

    WCHAR rsr[MAX_PATH] = u"a.rsr";
    EXPECT_TRUE(StgExpandRestoreFilePath(rsr, MAX_PATH, ctx_));
    EXPECT_EQ(wide(rsr), driverDir_ + u"a.rsr");
    WCHAR rsrx[MAX_PATH] = u"a.rsrx";
    EXPECT_FALSE(StgExpandRestoreFilePath(rsrx, MAX_PATH, ctx_));
}

TEST_F(StgPaths, ModelIniPathMacros) {
    const struct {
        const WCHAR* input;
        BOOL ok;
        const WCHAR* expected;
    } cases[] = {
        {u"%SYSTEMDRIVE%_quma\\user.dat", TRUE, u"C:\\_quma\\user.dat"},
        {u"%systemroot%\\user.dat", TRUE, u"C:\\Windows\\\\user.dat"},
        {u"D:\\user.dat", TRUE, u"D:\\user.dat"},
        {u"user.dat", FALSE, u"user.dat"},
        {u"%windir%user.dat", FALSE, u"%windir%user.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.input));
        WCHAR path[MAX_PATH];
        lstrcpyW(path, c.input);
        EXPECT_EQ(StgExpandSystemPathMacros(path, MAX_PATH, ctx_), c.ok);
        EXPECT_EQ(wide(path), c.expected);
    }
}

TEST_F(StgPaths, FileNameParts) {
    const struct {
        const WCHAR* path;
        BOOL full;
        const WCHAR* leaf;
        const WCHAR* ext;
        DWORD extLength;
        DWORD baseLength;
        BOOL shortExt;
    } cases[] = {
        {u"C:\\dir\\a.rsr", TRUE, u"a.rsr", u"rsr", 3, 1, TRUE},
        {u"C:\\d.x\\a.b.rsr", TRUE, u"a.b.rsr", u"rsr", 3, 1, TRUE},
        {u"\\\\server\\share\\.rsr", TRUE, u".rsr", u"rsr", 3, 0, FALSE},
        {u"a.rsrx", FALSE, u"a.rsrx", u"rsrx", 4, 1, FALSE},
        {u"C:\\dir\\a", TRUE, u"a", u"a", 0, 1, FALSE},
        {u"a.", FALSE, u"a.", u"", 0, 1, FALSE},
        {u"C:name", FALSE, u"C:name", u"C:name", 0, 6, FALSE},
        {u"\\x", FALSE, u"x", u"x", 0, 1, FALSE},
        {u"", FALSE, u"", u"", 0, 0, FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.path));
        EXPECT_EQ(StgIsFullPath(c.path), c.full);
        EXPECT_EQ(wide(StgFindLeafName(c.path)), c.leaf);
        DWORD n = 99;
        EXPECT_EQ(wide(StgFindExtension(c.path, &n)), c.ext);
        EXPECT_EQ(n, c.extLength);
        EXPECT_EQ(wide(StgGetBaseNameLength(c.path, &n)), c.leaf);
        EXPECT_EQ(n, c.baseLength);
        EXPECT_EQ(StgHasShortExtension(c.path), c.shortExt);
    }
    EXPECT_FALSE(StgIsFullPath(nullptr));
    EXPECT_EQ(StgFindLeafName(nullptr), nullptr);
    EXPECT_FALSE(StgHasShortExtension(nullptr));
}

TEST_F(StgPaths, RestoreFileNames) {
    WCHAR dst[MAX_PATH];
    const struct {
        const char* name;
        BOOL (*make)(WCHAR*, const WCHAR*, DWORD);
        const WCHAR* src;
        BOOL ok;
        const WCHAR* expected;
    } cases[] = {
        {"rsd", StgMakeRsdFileName, u"C:\\dir\\Office.rsr", TRUE, u"C:\\dir\\Office.rsd"},
        {"rsq", StgMakeRsqFileName, u"C:\\d.x\\a.b.rsr", TRUE, u"C:\\d.x\\a.b.rsq"},
        {"a leaf without a dot is replaced", StgMakeRsqFileName, u"C:\\dir\\name", TRUE, u"C:\\dir\\rsq"},
        {"empty source", StgMakeRsdFileName, u"", FALSE, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.make(dst, c.src, MAX_PATH), c.ok);
        EXPECT_EQ(wide(dst), c.expected);
    }
    // In place, and the size boundary ("C:\a.rsd" needs 9 characters).
    lstrcpyW(dst, u"C:\\a.rsr");
    EXPECT_TRUE(StgMakeRsdFileName(dst, dst, 9));
    EXPECT_EQ(wide(dst), u"C:\\a.rsd");
    EXPECT_FALSE(StgMakeRsqFileName(dst, u"C:\\a.rsr", 8));
    EXPECT_EQ(dst[0], 0);

    const struct {
        DWORD flags;
        const WCHAR* expected;
    } common[] = {
        {RESTORE_NAME_RSD, u"C:\\_quma\\Office.rsd"},
        {RESTORE_NAME_RSQ, u"C:\\_quma\\Office.rsq"},
        {RESTORE_NAME_RSD | RESTORE_NAME_RSQ, u"C:\\_quma\\Office.rsd"},
        {0, u"C:\\_quma\\Office.rsr"},
    };
    for (const auto& c : common) {
        SCOPED_TRACE(c.flags);
        EXPECT_TRUE(StgMakeCommonRestoreFileName(dst, u"E:\\x\\Office.rsr", MAX_PATH, c.flags, ctx_));
        EXPECT_EQ(wide(dst), c.expected);
    }
    EXPECT_TRUE(StgMakeCommonRsqFileName(dst, u"Office.rsr", MAX_PATH, ctx_));
    EXPECT_EQ(wide(dst), u"C:\\_quma\\Office.rsq");
    EXPECT_FALSE(StgMakeCommonRsqFileName(dst, u"E:\\x\\", MAX_PATH, ctx_));
}

TEST_F(StgPaths, SectionNamesAndLanguageCode) {
    EXPECT_EQ(wide(StgGetPrinterSectionName(ctx_)), u"P1");
    OptSetItemValue(ctx_, ITEM_qdmLanguageID, OptLanguageIndexFromCode(u"fr"));
    EXPECT_EQ(wide(StgGetLanguageCode(ctx_)), u"fr");
    EXPECT_EQ(wide(StgGetLanguageSectionName(ctx_)), u"fr");
    EXPECT_EQ(wide(StgGetRsdSectionName(ctx_)), u"fr");
    EXPECT_EQ(wide(ctx_->work->languageCode), u"fr");
}

TEST_F(StgPaths, DeviceModelNameFromTheModelIni) {
    const std::u16string ini = OptGetModelIniPath(ctx_);
    ASSERT_FALSE(ini.empty());
    const std::u16string driver = OptGetDriverName(ctx_);
    const struct {
        const WCHAR* models;  // null: no key
        const WCHAR* expected;
    } cases[] = {
        {u"QM-1000", u"QM-1000"},
        {u"0123456789abcdef0123456789ABCDEFxyz", u"0123456789abcdef0123456789ABCDEF"},  // 32 characters kept
        {u"", nullptr},
        {nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.models != nullptr ? narrow(c.models) : "absent");
        ASSERT_TRUE(WritePrivateProfileStringW(driver.c_str(), u"Models", c.models, ini.c_str()));
        const WCHAR* name = StgGetDeviceModelName(ctx_);
        EXPECT_EQ(wide(name), wide(c.expected));
    }
    EXPECT_EQ(StgGetDeviceModelName(nullptr), nullptr);
}

TEST_F(StgPaths, LocaleDefaults) {
    const struct {
        const char* country;
        int digit;
        uint32_t paper;
    } cases[] = {
        {"1", 1, DMPAPER_LETTER}, {"49", 0, DMPAPER_A4}, {"55", 5, DMPAPER_LETTER},
        {"2", 2, DMPAPER_LETTER}, {"7", 0, DMPAPER_A4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.country);
        ASSERT_TRUE(PlatSetProfileValue("Country", c.country));
        EXPECT_EQ(StgGetLocaleCountryDigit(ctx_), c.digit);
        OptSetItemValue(ctx_, ITEM_qdmLocaleID, 77);
        StgApplyLocaleDefaults(ctx_);
        EXPECT_EQ(ctx_->work->localeClass, static_cast<uint32_t>(c.digit));
        EXPECT_EQ(ctx_->work->localePaperDefault, c.paper);
        EXPECT_EQ(StgGetLocaleFlag(ctx_), c.digit != 0 ? 1u : 0u);
        EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmLocaleID, nullptr), c.digit);
    }
    StgApplyLocaleDefaults(nullptr);
    EXPECT_EQ(StgGetLocaleFlag(nullptr), 0u);
}

}  // namespace
