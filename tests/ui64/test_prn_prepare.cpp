// Settings preparation before an entry: the per-user state on a terminal
// server, the path correction, the version decisions, the copy of lists
// into the user's folder, the rename follow-up and section copies that are
// never cut.

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "plat_test.h"
#include "settings/stg_user_lists.h"
#include "ui_fixture.h"

namespace {

const WCHAR kUserIni[] = u"C:\\Users\\User\\_quma\\QM52T417.ini";

std::vector<uint32_t> g_runs;
BOOL recorded_setup(HANDLE, DEVMODEW*, uint32_t kind) {
    g_runs.push_back(kind);
    return TRUE;
}

// The same record, with the set-up itself run.
BOOL recorded_real_setup(HANDLE printer, DEVMODEW* devmode, uint32_t kind) {
    g_runs.push_back(kind);
    PrnOverrideSetupSeams(nullptr, nullptr);
    const BOOL ok = PrnRunPrinterSetup(printer, devmode, kind);
    PrnOverrideSetupSeams(recorded_real_setup, nullptr);
    return ok;
}

class PrnPrepare : public UiPrinterTest {
protected:
    void SetUp() override {
        UiPrinterTest::SetUp();
        g_runs.clear();
        PrnOverrideSetupSeams(recorded_setup, nullptr);
    }
    void TearDown() override {
        PrnOverrideSetupSeams(nullptr, nullptr);
        UiPrinterTest::TearDown();
    }
    static void TerminalServer() {
        PlatSetProfileValue("OSMajor", "5");
        PlatSetProfileValue("OSMinor", "2");
        PlatSetProfileValue("ProductType", "1");
        PlatSetProfileValue("SuiteMask", "16");
        StgResetPlatformAnswers();
    }
    static void Put(const WCHAR* file, const WCHAR* key, const WCHAR* value) {
        ASSERT_TRUE(WritePrivateProfileStringW(u"P1", key, value, file));
    }
};

TEST_F(PrnPrepare, ALocalPrinterOffATerminalServerNeedsNothing) {
    EXPECT_TRUE(PrnPrepareForEntry(printer_));
    EXPECT_TRUE(g_runs.empty());
}

TEST_F(PrnPrepare, PerUserStateFromTheInstallTimes) {
    TerminalServer();
    const struct {
        const WCHAR* userTime;    // null: no per-user INI
        const WCHAR* firstTime;   // common "DrvFirstInstTime"
        const WCHAR* commonTime;  // common "DrvInstTime"
        DWORD adminChange;
        uint16_t state;
    } cases[] = {
        {nullptr, u"20260101000000", u"20260101000000", 0, 1},
        {u"", u"20260101000000", u"20260101000000", 0, 1},
        {u"20251231235959", u"20260101000000", u"20260101000000", 0, 1},  // older than the first installation
        {u"20260301000000", u"20260101000000", u"20260301000000", 0, 0},
        {u"20260301000000", u"20260101000000", u"", 0, 0},
        {u"20260301000000", u"20260101000000", u"20260401000000", 0, 2},
        {u"20260301000000", u"20260101000000", u"20260401000000", 1, 3},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        DeleteFileW(kUserIni);
        if (cases[i].userTime != nullptr) {
            CreateDirectoryW(u"C:\\Users\\User\\_quma", nullptr);
            Put(kUserIni, u"DrvInstTime", cases[i].userTime);
        }
        Put(kSampleSettingsIni, u"DrvFirstInstTime", cases[i].firstTime);
        Put(kSampleSettingsIni, u"DrvInstTime", cases[i].commonTime);
        Write(u"AdminChange", REG_BINARY, &cases[i].adminChange, 4);
        uint16_t state = 9;
        ASSERT_TRUE(PrnGetUserIniState(printer_, &state, nullptr));
        EXPECT_EQ(state, cases[i].state);
    }
}

// Two users of one printer on a terminal server, taken in turn through
// their own states: each step prepares the current user's settings alone and
// leaves the other user's INI as it was, its state included.
TEST_F(PrnPrepare, TwoUsersEachReachTheirOwnState) {
    TerminalServer();
    PrnOverrideSetupSeams(recorded_real_setup, nullptr);
    const char* users[] = {"User", "Second"};
    const auto ini_of = [](const char* user) {
        return std::u16string(u"C:\\Users\\") + std::u16string(user, user + std::strlen(user)) +
               u"\\_quma\\QM52T417.ini";
    };
    const auto host_ini_of = [](const char* user) { return std::string("C/Users/") + user + "/_quma/QM52T417.ini"; };
    const auto state_of = [&](const char* user) {
        PlatSetProfileValue("UserName", user);
        uint16_t state = 9;
        EXPECT_TRUE(PrnGetUserIniState(printer_, &state, nullptr));
        return state;
    };
    const auto at = [](const char* when) {  // "YYYYMMDDhhmm"
        const std::string t(when);
        SYSTEMTIME st{};
        st.wYear = static_cast<WORD>(std::stoi(t.substr(0, 4)));
        st.wMonth = static_cast<WORD>(std::stoi(t.substr(4, 2)));
        st.wDay = static_cast<WORD>(std::stoi(t.substr(6, 2)));
        st.wHour = static_cast<WORD>(std::stoi(t.substr(8, 2)));
        st.wMinute = static_cast<WORD>(std::stoi(t.substr(10, 2)));
        PlatSetSystemTime(&st);
    };
    // The machine-wide installation.
    Put(kSampleSettingsIni, u"DrvFirstInstTime", u"20260101000000");
    Put(kSampleSettingsIni, u"DrvInstTime", u"20260101000000");
    const DWORD noChange = 0;
    Write(u"AdminChange", REG_BINARY, &noChange, 4);
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    const std::u16string language = StgGetLanguageSectionName(ctx);
    ASSERT_TRUE(WritePrivateProfileStringW(language.c_str(), u"RstVersion", u"322", kSampleSettingsIni));
    // The model's own version, which the machine-wide settings take again
    // when a user's entry refreshes them.
    ASSERT_TRUE(WritePrivateProfileStringW(language.c_str(), u"RstVersion", u"322", OptGetModelIniPath(ctx)));

    const struct {
        int user;                // index into users
        const char* now;         // the clock while the user's entry runs
        const WCHAR* reinstall;  // a new common "DrvInstTime" first (null: none)
        const WCHAR* firstTime;  // a new common "DrvFirstInstTime" first (null: none)
        int adminChange;         // a new "AdminChange" first (-1: none)
        const WCHAR* rstVersion;  // the user's "RstVersion" first (null: none)
        uint16_t state;          // the user's state before the entry
        bool setup;              // whether the entry runs the per-user set-up
    } steps[] = {
        {0, "202602010000", nullptr, nullptr, -1, nullptr, 1, true},  // first use of each
        {1, "202603010000", nullptr, nullptr, -1, nullptr, 1, true},
        {0, "202603020000", nullptr, nullptr, -1, nullptr, 0, false},  // current
        // Installed again: the same version is kept, an older one refreshed.
        {1, "202604020000", u"20260401000000", nullptr, 0, u"322", 2, false},
        {0, "202604030000", nullptr, nullptr, -1, u"310", 2, false},
        {0, "202605020000", u"20260501000000", nullptr, 1, nullptr, 3, true},  // by an administrator's change
        {1, "202605030000", nullptr, nullptr, -1, nullptr, 3, true},
        // Older than a new first installation.
        {1, "202607010000", u"20260601000000", u"20260601000000", 0, nullptr, 1, true},
        {0, "202607020000", nullptr, nullptr, -1, nullptr, 1, true},
        {0, "202607030000", nullptr, nullptr, -1, nullptr, 0, false},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        const auto& step = steps[i];
        const char* user = users[step.user];
        const char* other = users[1 - step.user];
        if (step.reinstall != nullptr) Put(kSampleSettingsIni, u"DrvInstTime", step.reinstall);
        if (step.firstTime != nullptr) Put(kSampleSettingsIni, u"DrvFirstInstTime", step.firstTime);
        if (step.adminChange >= 0) {
            const DWORD value = static_cast<DWORD>(step.adminChange);
            Write(u"AdminChange", REG_BINARY, &value, 4);
        }
        if (step.rstVersion != nullptr) {
            ASSERT_TRUE(WritePrivateProfileStringW(language.c_str(), u"RstVersion", step.rstVersion,
                                                   ini_of(user).c_str()));
        }
        const uint16_t otherState = state_of(other);
        const bool otherHas = HostExists(host_ini_of(other));
        const std::string otherIni = otherHas ? ReadHostFile(host_ini_of(other)) : "";
        ASSERT_EQ(state_of(user), step.state);
        const std::u16string userStamp = Ini(u"P1", u"DrvInstTime", ini_of(user).c_str());

        g_runs.clear();
        at(step.now);
        PlatSetProfileValue("UserName", user);
        EXPECT_TRUE(PrnPrepareForEntry(printer_));
        EXPECT_EQ(!g_runs.empty(), step.setup);
        // Refreshed settings carry the entry's time; current ones keep theirs.
        EXPECT_EQ(Narrow(Ini(u"P1", u"DrvInstTime", ini_of(user).c_str())),
                  step.state == 0 ? Narrow(userStamp) : std::string(step.now) + "00");
        EXPECT_EQ(state_of(user), 0);

        EXPECT_EQ(HostExists(host_ini_of(other)), otherHas);
        if (otherHas) {
            EXPECT_EQ(ReadHostFile(host_ini_of(other)), otherIni);
        }
        EXPECT_EQ(state_of(other), otherState);
    }
    PlatSetSystemTime(nullptr);
}

TEST_F(PrnPrepare, ANewUserGetsItsOwnSettingsAndLists) {
    TerminalServer();
    // The common settings: one preset and one quality set with companions,
    // and a batch restore file.
    Put(kSampleSettingsIni, u"Count", u"1");
    Put(kSampleSettingsIni, u"PresetList0", u"C:\\_quma\\P0.rst");
    Put(kSampleSettingsIni, u"PresetList0Name", u"Mine");
    Put(kSampleSettingsIni, u"QualityCount", u"1");
    Put(kSampleSettingsIni, u"QualityList0", u"C:\\_quma\\Q0.rsr");
    Put(kSampleSettingsIni, u"QualityList0Name", u"Fine");
    WriteHostFile("C/_quma/P0.rst", "[P1]\r\nqdmCopies=2\r\n[condition]\r\nc=1\r\n");
    WriteHostFile("C/_quma/P0.rsd", "rsd");
    WriteHostFile("C/_quma/Q0.rsq", "rsq");
    WriteHostFile("C/_quma/Q0.rsr", "[P1]\r\nq=1\r\n");
    WriteHostFile("C/_quma/B.rsb", "[us]\r\n");
    Put(kSampleSettingsIni, u"BatchInstRst", u"C:\\_quma\\B.rsb");

    EXPECT_TRUE(PrnPrepareForEntry(printer_));
    EXPECT_EQ(g_runs, (std::vector<uint32_t>{PRN_SETUP_UPGRADE}));  // a new per-user INI: state 1
    EXPECT_EQ(ReadHostFile("C/Users/User/_quma/P0.rsd"), "rsd");
    EXPECT_EQ(ReadHostFile("C/Users/User/_quma/Q0.rsq"), "rsq");
    EXPECT_EQ(Narrow(Ini(u"P1", u"PresetList0", kUserIni)), "C:\\Users\\User\\_quma\\P0.rst");
    EXPECT_EQ(Narrow(Ini(u"P1", u"PresetList0Name", kUserIni)), "Mine");
    EXPECT_EQ(Narrow(Ini(u"condition", u"c", u"C:\\Users\\User\\_quma\\P0.rst")), "1");
    EXPECT_EQ(Narrow(Ini(u"P1", u"QualityList0", kUserIni)), "C:\\Users\\User\\_quma\\Q0.rsr");
    EXPECT_EQ(Narrow(Ini(u"P1", u"BatchInstRst", kUserIni)), "C:\\_quma\\B.rsb");
    EXPECT_NE(Ini(u"P1", u"DrvInstTime", kUserIni), u"<absent>");  // the per-user stamps
}

// A plain user's changes to the common settings INI before another user's
// first entry: a preset count past the slots, an entry and a batch restore
// file naming files outside the settings folders, and a batch restore file
// whose stamp count is past the stamps. Nothing outside is read into the
// user's folder, and no count passes its list.
TEST_F(PrnPrepare, ACommonListAPlainUserChangedIsBoundedAndConfined) {
    TerminalServer();
    WriteHostFile("C/Windows/secret.rst", "[P1]\r\nsecret=1\r\n[condition]\r\nsecret=1\r\n");
    WriteHostFile("C/Windows/secret.rsd", "secret");
    WriteHostFile("C/Windows/secret.rsb", "[us]\r\nStampCount=3\r\n");
    WriteHostFile("C/_quma/P0.rst", "[P1]\r\nqdmCopies=2\r\n");
    WriteHostFile("C/_quma/B.rsb", "[us]\r\nStampCount=" + std::to_string(STAMP_WORKING_INDEX + 1) + "\r\n");
    Put(kSampleSettingsIni, u"Count", u"17");
    Put(kSampleSettingsIni, u"PresetList0", u"C:\\Windows\\secret.rst");
    Put(kSampleSettingsIni, u"PresetList0Name", u"Theirs");
    for (int i = 1; i <= static_cast<int>(PRESET_SLOT_COUNT); ++i) {
        const std::string key = "PresetList" + std::to_string(i);
        Put(kSampleSettingsIni, std::u16string(key.begin(), key.end()).c_str(), u"C:\\_quma\\P0.rst");
    }
    Put(kSampleSettingsIni, u"BatchInstRst", u"C:\\_quma\\B.rsb");

    EXPECT_TRUE(PrnPrepareForEntry(printer_));
    EXPECT_EQ(Narrow(Ini(u"P1", u"Count", kUserIni)), std::to_string(PRESET_SLOT_COUNT));
    EXPECT_EQ(Ini(u"P1", u"PresetList16", kUserIni), u"<absent>");
    EXPECT_EQ(Ini(u"P1", u"PresetList0", kUserIni), u"<absent>");
    EXPECT_EQ(Narrow(Ini(u"P1", u"PresetList15", kUserIni)), "C:\\Users\\User\\_quma\\P0.rst");
    EXPECT_FALSE(HostExists("C/Users/User/_quma/secret.rsd"));
    EXPECT_FALSE(HostExists("C/Users/User/_quma/secret.rst"));
    // The imported batch restore file's stamp count raises the user's to
    // the stamps there are, no further.
    EXPECT_EQ(Narrow(Ini(u"us", u"StampCount", kUserIni)), std::to_string(STAMP_WORKING_INDEX));

    // A batch restore file outside the settings folders is not imported.
    Put(kSampleSettingsIni, u"BatchInstRst", u"C:\\Windows\\secret.rsb");
    Put(kUserIni, u"BatchInstRst", nullptr);
    WritePrivateProfileStringW(u"us", u"StampCount", u"1", kUserIni);
    BYTE* info = StgGetPrinterInfo(printer_, 2);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(PrnCopyBatchRestoreToUser(printer_, reinterpret_cast<const PRINTER_INFO_2W*>(info)), 0);
    GlobalFree(info);
    EXPECT_EQ(Ini(u"P1", u"BatchInstRst", kUserIni), u"<absent>");
    EXPECT_EQ(Ini(u"us", u"StampCount", kUserIni), u"1");
}

TEST_F(PrnPrepare, ListsStillInTheCommonFolderMoveToTheUser) {
    TerminalServer();
    CreateDirectoryW(u"C:\\Users\\User\\_quma", nullptr);
    Put(kUserIni, u"Count", u"1");
    Put(kUserIni, u"PresetList0", u"C:\\_quma\\P0.rst");
    Put(kUserIni, u"PresetList0Name", u"Mine");
    WriteHostFile("C/_quma/P0.rst", "[P1]\r\nqdmCopies=2\r\n[disable]\r\nd=1\r\n");
    BYTE* info = StgGetPrinterInfo(printer_, 2);
    ASSERT_NE(info, nullptr);
    const auto* pi = reinterpret_cast<const PRINTER_INFO_2W*>(info);
    EXPECT_EQ(PrnGetTsCorrectionState(printer_, pi), 2);
    EXPECT_EQ(PrnCorrectTsIniPaths(printer_, pi), 0);
    EXPECT_EQ(Narrow(Ini(u"P1", u"DrvDefJobMergePath", kUserIni)), "C:\\Users\\User\\_quma\\QMP");
    EXPECT_EQ(Narrow(Ini(u"P1", u"PresetList0", kUserIni)), "C:\\Users\\User\\_quma\\P0.rst");
    EXPECT_EQ(Narrow(Ini(u"disable", u"d", u"C:\\Users\\User\\_quma\\P0.rst")), "1");
    // An entry without its name ends the correction with state 3.
    Put(kUserIni, u"PresetList0Name", nullptr);
    EXPECT_EQ(PrnCorrectTsIniPaths(printer_, pi), 3);
    GlobalFree(info);
}

TEST_F(PrnPrepare, ClientVersionDecisions) {
    const struct {
        const WCHAR* stored;  // "RstVersion", null: none
        bool setup;
    } cases[] = {{nullptr, true}, {u"100", true}, {u"9999", false}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        g_runs.clear();
        Put(kSampleSettingsIni, u"RstVersion", cases[i].stored);
        Put(kSampleSettingsIni, u"DrvInstVersion", u"old");
        ASSERT_TRUE(PrnCheckClientSettingsVersion(printer_, nullptr, nullptr));
        EXPECT_EQ(!g_runs.empty(), cases[i].setup);
        EXPECT_NE(Ini(u"P1", u"RstVersion"), u"<absent>");
        EXPECT_NE(Ini(u"P1", u"DrvInstVersion"), u"old");
    }
}

TEST_F(PrnPrepare, ARenamedPrinterTakesItsFlagsSection) {
    const WCHAR flags[] = u"C:\\_quma\\QM00T171.ini";
    const WCHAR old[] = u"Old";
    Write(u"QUMAPrinterName", REG_SZ, old, sizeof old);
    ASSERT_TRUE(WritePrivateProfileStringW(u"Old", u"BidiFlag", u"1", flags));
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    EXPECT_TRUE(PrnFollowPrinterRename(ctx));
    EXPECT_EQ(Narrow(Ini(u"P1", u"BidiFlag", flags)), "1");
    WCHAR name[MAX_PATH + 1] = {};
    ASSERT_TRUE(PrnReadPrinterNameData(printer_, name));
    EXPECT_EQ(Narrow(name), "P1");
    EXPECT_FALSE(PrnFollowPrinterRename(ctx));  // nothing more to follow
}

TEST_F(PrnPrepare, ARenameKeepsThePrintersPaperUnitAndLanguage) {
    // A printer in a Letter-and-inch country set to A5 and millimetres, with
    // a log code: none of it is derived again from the locale.
    const WCHAR userCodes[] = u"C:\\_quma\\QM00T170.ini";
    ASSERT_TRUE(PlatSetProfileValue("Country", "1"));
    const WCHAR old[] = u"Old";
    Write(u"QUMAPrinterName", REG_SZ, old, sizeof old);
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    OptSetItemValue(ctx, ITEM_dmPaperSize, 11);  // A5
    OptSetItemValue(ctx, ITEM_qdmDspUnit, 0);     // millimetres
    const int64_t language = Value(ctx, ITEM_qdmLanguageID);
    OptSetItemValue(ctx, ITEM_qdmLogCodeUse, 1);
    OptSetItemText(ctx, OptFindItem(ctx, ITEM_qdmLogCode), u"4711");
    ASSERT_TRUE(PrnFollowPrinterRename(ctx));
    EXPECT_EQ(Value(ctx, ITEM_dmPaperSize), 11);
    EXPECT_EQ(Value(ctx, ITEM_qdmDspUnit), 0);
    EXPECT_EQ(Value(ctx, ITEM_qdmLanguageID), language);
    EXPECT_EQ(Text(ctx, ITEM_qdmLogCode), u"4711");
    // Stored for the new name and taken over at once.
    EXPECT_EQ(Ini(u"P1", u"DefUnit", userCodes), u"0");
    EXPECT_EQ(Ini(u"P1", u"DispLang", userCodes), std::u16string(1, static_cast<char16_t>(u'0' + language)));
    EXPECT_EQ(Ini(u"P1", u"QumaInstDone", userCodes), u"1");
    // The user code reaches the file only sealed.
    EXPECT_EQ(Ini(u"P1", u"UserCodeString", userCodes).rfind(u"qsec1:", 0), 0u);
    WCHAR code[16] = {};
    EXPECT_TRUE(StgReadSecretIni(u"P1", u"UserCodeString", code, 16, STG_SECRET_MACHINE, userCodes));
    EXPECT_EQ(std::u16string(code), u"4711");
}

TEST_F(PrnPrepare, SectionCopiesAreNeverCut) {
    // Past the first read buffer (61,440 characters).
    for (int keys : {2200}) {
        SCOPED_TRACE(keys);
        std::string big = "[S]\r\n";
        for (int i = 0; i < keys; ++i) big += "Key" + std::to_string(10000 + i) + "=" + std::string(18, 'v') + "\r\n";
        WriteHostFile("C/big.ini", big);
        ASSERT_TRUE(PrnCopyIniSection(u"C:\\big.ini", u"S", u"C:\\copy.ini", u"T"));
        EXPECT_EQ(Narrow(Ini(u"T", (u"Key" + std::u16string(u"1") + u"2199").c_str(),
                             u"C:\\copy.ini")),
                  std::string(18, 'v'));
    }
    EXPECT_TRUE(PrnCopyIniSection(u"C:\\big.ini", u"None", u"C:\\copy.ini", u"U"));
    EXPECT_FALSE(HostExists("C/none.ini"));
}

}  // namespace
