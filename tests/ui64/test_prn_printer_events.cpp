// Printer events and the driver upgrade: the identity around connection
// events, the set-up runs and the stamps that follow only a set-up that
// ran, the job-control notices of removed connections and deleted
// printers, and the upgrade's checks.

#include <string>
#include <utility>
#include <vector>

#include "plat_test.h"
#include "ui_fixture.h"

namespace {

// What the scripted set-up saw.
struct Script {
    // Order matters here: comparing the whole list shows both how often the set-up ran and under
    // which identity.
    std::vector<std::string> steps;  // identity changes and set-ups, in order
    // Starts at a value no test expects, so a set-up that never ran cannot pass for one of a known
    // kind.
    uint32_t kind = 0xFFFFFFFF;
    uint32_t lockDepth = 0;
    std::vector<std::pair<uint32_t, uint32_t>> runs;  // kind and lock depth of each set-up
    BOOL answer = TRUE;
};
// Global because the seam takes a plain function, which cannot carry state of its own; SetUp
// resets it for each test.
Script g_script;

// Stands in for the real set-up. Identity and lock depth are taken inside the call, since both are
// changed only around it and would be back to normal once the event returns.
BOOL scripted_setup(HANDLE, DEVMODEW*, uint32_t kind) {
    g_script.kind = kind;
    g_script.lockDepth = StgGetSettingsLockDepth();
    g_script.runs.emplace_back(kind, g_script.lockDepth);
    g_script.steps.push_back(PlatGetThreadIdentity() == PLAT_IDENTITY_SPOOLER ? "setup as spooler"
                                                                               : "setup as client");
    return g_script.answer;
}

class PrnPrinterEvents : public UiPrinterTest {
protected:
    void SetUp() override {
        UiPrinterTest::SetUp();
        // The script is reset before the seam is installed, so no record or FALSE answer carries
        // over from an earlier test.
        g_script = Script{};
        PrnOverrideSetupSeams(scripted_setup, nullptr);
    }
    void TearDown() override {
        // The seam is removed before the base fixture is torn down, so that the scripted function
        // does not stay installed beyond its own test.
        PrnOverrideSetupSeams(nullptr, nullptr);
        UiPrinterTest::TearDown();
    }
    static BOOL Event(int event, const WCHAR* name = u"P1") {
        return PrnPrinterEvent(const_cast<LPWSTR>(name), event, 0, 0);
    }
    // Makes the platform answer as a terminal server, without which no install stamps are written.
    // The reset has to come last, after all four profile values are in place.
    static void TerminalServer() {
        PlatSetProfileValue("OSMajor", "5");
        PlatSetProfileValue("OSMinor", "2");
        PlatSetProfileValue("ProductType", "1");
        PlatSetProfileValue("SuiteMask", "16");
        StgResetPlatformAnswers();
    }
};

TEST_F(PrnPrinterEvents, AConnectionIsSetUpAsTheSpoolerUnderTheMutex) {
    TerminalServer();
    ASSERT_EQ(PlatGetThreadIdentity(), PLAT_IDENTITY_CLIENT);
    // The connection's set-up under the mutex, its stamps, then the user's
    // own settings: created, so their version check runs the upgrade kind.
    EXPECT_TRUE(Event(PRINTER_EVENT_ADD_CONNECTION));
    EXPECT_EQ(g_script.steps, (std::vector<std::string>{"setup as spooler", "setup as spooler"}));
    ASSERT_EQ(g_script.runs.size(), 2u);
    EXPECT_EQ(g_script.runs[0].first, PRN_SETUP_CONNECTION);
    // A depth of at least 1 means the settings mutex was held during the connection's set-up. The
    // exact depth is left open because the lock may be nested.
    EXPECT_GE(g_script.runs[0].second, 1u);
    EXPECT_EQ(g_script.runs[1].first, PRN_SETUP_UPGRADE);
    EXPECT_EQ(PlatGetThreadIdentity(), PLAT_IDENTITY_CLIENT);  // given back
    EXPECT_EQ(Narrow(Ini(u"P1", u"DrvInstType")), "1");
    // A connection writes the time, version and type stamps but not the first-install time.
    EXPECT_EQ(Narrow(Ini(u"P1", u"DrvFirstInstTime")), "<absent>");

    // A failed set-up leaves no stamps.
    WritePrivateProfileStringW(u"P1", nullptr, nullptr, kSampleSettingsIni);
    g_script.answer = FALSE;
    EXPECT_FALSE(Event(PRINTER_EVENT_ADD_CONNECTION));
    EXPECT_EQ(Narrow(Ini(u"P1", u"DrvInstTime")), "<absent>");
    EXPECT_EQ(Narrow(Ini(u"P1", u"DrvInstVersion")), "<absent>");
    EXPECT_FALSE(Event(PRINTER_EVENT_ADD_CONNECTION, u"No such printer"));
}

TEST_F(PrnPrinterEvents, InitialisationRunsOnceAndNotForInstallationKeys) {
    TerminalServer();
    EXPECT_TRUE(Event(PRINTER_EVENT_INITIALIZE));
    EXPECT_EQ(g_script.steps, (std::vector<std::string>{"setup as spooler"}));
    EXPECT_EQ(g_script.kind, PRN_SETUP_INITIALIZE);
    EXPECT_EQ(PlatGetThreadIdentity(), PLAT_IDENTITY_CLIENT);
    // The in-progress mark must be gone once the event ends, or a later caller would believe a
    // set-up is still running.
    EXPECT_EQ(PrnIsSetupInProgress(), 0u);
    EXPECT_EQ(Narrow(Ini(u"P1", u"DrvInstType")), "1");
    g_script.answer = FALSE;
    EXPECT_FALSE(Event(PRINTER_EVENT_INITIALIZE));
    // A printer set up before runs nothing.
    const DWORD one = 1;
    // Marks the printer as already set up, in its printer data. The script still answers FALSE, so
    // the TRUE expected next also shows that the set-up was not called.
    Write(u"BatchInstallDone", REG_BINARY, &one, 4);
    g_script.steps.clear();
    EXPECT_TRUE(Event(PRINTER_EVENT_INITIALIZE));
    EXPECT_TRUE(g_script.steps.empty());
    EXPECT_FALSE(Event(PRINTER_EVENT_INITIALIZE, u"No such printer"));
}

TEST_F(PrnPrinterEvents, RemovedConnectionsAndDeletedPrintersTellTheJobControl) {
    InstallJobControl();
    Configure("");
    // Both entries are planted so that their reset by the event can be seen below.
    WritePrivateProfileStringW(u"P1", u"BatchInstallDone", u"1", kSampleSettingsIni);
    WritePrivateProfileStringW(u"P1", u"DrvInstVersion", u"7.68", kSampleSettingsIni);
    EXPECT_TRUE(Event(PRINTER_EVENT_DELETE_CONNECTION));
    std::vector<std::string> notices;
    // rfind with position 0 tests for a prefix. Only the notices and the lines for setting 1 are
    // kept; other traffic in the log does not count.
    for (const std::string& line : JobLog())
        if (line.rfind("notify ", 0) == 0 || line.rfind("set 1 ", 0) == 0) notices.push_back(line);
    // One "set 1" line followed by seven notices. The size is asserted first because notices[0]
    // and begin() + 1 need a non-empty list.
    ASSERT_EQ(notices.size(), 8u);
    EXPECT_EQ(notices[0].substr(0, 6), "set 1 ");
    EXPECT_EQ(std::vector<std::string>(notices.begin() + 1, notices.end()),
              (std::vector<std::string>{"notify 2", "notify 3", "notify 4", "notify 5", "notify 8", "notify 9",
                                        "notify 10"}));
    // The entries are reset, not removed: the flag becomes "0" and the version an empty string,
    // which Ini tells apart from "<absent>".
    EXPECT_EQ(Narrow(Ini(u"P1", u"BatchInstallDone")), "0");
    EXPECT_EQ(Narrow(Ini(u"P1", u"DrvInstVersion")), "");
    EXPECT_EQ(PlatGetThreadIdentity(), PLAT_IDENTITY_CLIENT);

    Configure("");
    EXPECT_TRUE(Event(PRINTER_EVENT_DELETE));
    notices.clear();
    for (const std::string& line : JobLog())
        if (line.rfind("notify ", 0) == 0) notices.push_back(line);
    EXPECT_EQ(notices, (std::vector<std::string>{"notify 256", "notify 257", "notify 258"}));

    // Both answer TRUE even when the printer cannot be opened.
    EXPECT_TRUE(Event(PRINTER_EVENT_DELETE_CONNECTION, u"No such printer"));
    EXPECT_TRUE(Event(PRINTER_EVENT_DELETE, u"No such printer"));
    EXPECT_TRUE(Event(PRINTER_EVENT_CACHE_REFRESH));
    EXPECT_TRUE(g_script.steps.empty());
}

// A deleted printer leaves nothing of its own in the settings INIs: its
// section, its default section and the files of its lists go; another
// printer's section, a file that printer lists too, a file outside the
// settings directories and the shared sections stay.
TEST_F(PrnPrinterEvents, ADeletedPrintersSettingsAndListFilesAreCleared) {
    const WCHAR* userIni = u"C:\\Users\\User\\_quma\\QM52T417.ini";
    // One file for each case: listed only by P1, listed by P2 too, outside the settings
    // directories, and listed at an index past the end of its list.
    for (const char* file :
         {"C/_quma/mine.rsd", "C/_quma/shared.rsd", "C/_quma/mine.rsq", "C/_quma/own.rsd", "C/kept/outside.rsd",
          "C/Users/User/_quma/user.rsr", "C/Users/User/_quma/user.rsq", "C/_quma/beyond.rsd", "C/_quma/beyond.rsq"})
        WriteHostFile(file, "[P1]\r\n");
    // Counts past the lists (a plain user's change): an entry beyond its
    // list is no file of the printer's.
    WriteHostFile("C/_quma/QM52T417.ini",
                  "[P1]\r\nCount=17\r\nPresetList0=C:\\_quma\\mine.rsd\r\nPresetList1=C:\\_quma\\shared.rsd\r\n"
                  "PresetList2=C:\\kept\\outside.rsd\r\nPresetList16=C:\\_quma\\beyond.rsd\r\nQualityCount=130\r\n"
                  "QualityList0=C:\\_quma\\mine.rsq\r\nQualityList129=C:\\_quma\\beyond.rsq\r\n"
                  "[P1.DefaultSection]\r\nqdmMachineID=1\r\n"
                  "[P2]\r\nCount=1\r\nPresetList0=C:\\_quma\\shared.rsd\r\n"
                  "[us]\r\nStampCount=1\r\n");
    // The user's own INI lists files in both directories: own.rsd lies in the common one, user.rsr
    // and user.rsq in the profile. All three must go, so the place of the INI does not limit which
    // files are cleared.
    WriteHostFile("C/Users/User/_quma/QM52T417.ini",
                  "[P1]\r\nCount=2\r\nPresetList0=C:\\_quma\\own.rsd\r\n"
                  "PresetList1=C:\\Users\\User\\_quma\\user.rsr\r\nQualityCount=1\r\n"
                  "QualityList0=C:\\Users\\User\\_quma\\user.rsq\r\n[P2]\r\nCount=0\r\n");
    EXPECT_TRUE(Event(PRINTER_EVENT_DELETE));
    // Comparing the whole file shows that P1 and P1.DefaultSection are gone and that nothing else
    // was rewritten.
    EXPECT_EQ(ReadHostFile("C/_quma/QM52T417.ini"),
              "[P2]\r\nCount=1\r\nPresetList0=C:\\_quma\\shared.rsd\r\n[us]\r\nStampCount=1\r\n");
    EXPECT_EQ(Ini(u"P1", u"Count", userIni), u"<absent>");
    EXPECT_EQ(Ini(u"P2", u"Count", userIni), u"0");
    for (const char* gone : {"C/_quma/mine.rsd", "C/_quma/mine.rsq", "C/_quma/own.rsd", "C/Users/User/_quma/user.rsr",
                             "C/Users/User/_quma/user.rsq"})
        EXPECT_FALSE(HostExists(gone)) << gone;
    // shared.rsd stays because P2 lists it, outside.rsd because of its directory. The two beyond
    // files stay because indexes 16 and 129 lie past their lists, even though Count=17 and
    // QualityCount=130 would include them.
    for (const char* kept : {"C/_quma/shared.rsd", "C/kept/outside.rsd", "C/_quma/beyond.rsd", "C/_quma/beyond.rsq"})
        EXPECT_TRUE(HostExists(kept)) << kept;
}

TEST_F(PrnPrinterEvents, TheUpgradeWritesTheDriverFileNames) {
    SetLastError(0);
    EXPECT_FALSE(PrnUpgradePrinter(2, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    DRIVER_UPGRADE_INFO_1 info{const_cast<LPWSTR>(u"P1"), nullptr};
    // Cleared before each checked call, so that the code left by the previous failure cannot pass
    // for a new one. The info is valid this time, so level 2 alone causes the refusal.
    SetLastError(0);
    EXPECT_FALSE(PrnUpgradePrinter(2, reinterpret_cast<LPBYTE>(&info)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(PrnUpgradePrinter(1, nullptr));
    DRIVER_UPGRADE_INFO_1 missing{const_cast<LPWSTR>(u"No such printer"), nullptr};
    SetLastError(0);
    EXPECT_FALSE(PrnUpgradePrinter(1, reinterpret_cast<LPBYTE>(&missing)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    ASSERT_TRUE(PrnUpgradePrinter(1, reinterpret_cast<LPBYTE>(&info)));
    const Stored module = Read(u"SPLUserModePrinterDriver");
    EXPECT_EQ(module.rc, static_cast<DWORD>(ERROR_SUCCESS));
    // The literal is split because a digit right after \0 would be read as part of the octal
    // escape, as in "\05". The explicit length 24 is needed since the text holds zero bytes: 12
    // characters of 2 bytes, no terminator.
    EXPECT_EQ(std::string(module.bytes.begin(), module.bytes.end()),
              std::string("Q\0M\0" "5\0" "2\0T\0" "1\0" "2\0" "4\0.\0D\0L\0L\0", 24));
}

TEST_F(PrnPrinterEvents, StampsOnlyOnATerminalServer) {
    // Elsewhere the writer does nothing and succeeds.
    EXPECT_TRUE(PrnWriteInstallStamps(printer_, 1, PRN_STAMP_COMMON_FIRST));
    EXPECT_EQ(Narrow(Ini(u"P1", u"DrvInstTime")), "<absent>");
    TerminalServer();
    // The second argument ends up as DrvInstType, and the _FIRST variant also writes
    // DrvFirstInstTime, which must equal the install time exactly.
    EXPECT_TRUE(PrnWriteInstallStamps(printer_, 3, PRN_STAMP_COMMON_FIRST));
    const std::string time = Narrow(Ini(u"P1", u"DrvInstTime"));
    ASSERT_EQ(time.size(), 14u);
    EXPECT_EQ(time.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(Narrow(Ini(u"P1", u"DrvFirstInstTime")), time);
    EXPECT_EQ(Narrow(Ini(u"P1", u"DrvInstType")), "3");
    EXPECT_EQ(Narrow(Ini(u"P1", u"DrvInstVersion")), "7.68");
    // Here the stamps are really to be written, so a null printer is a failure and not the quiet
    // success given on other systems.
    EXPECT_FALSE(PrnWriteInstallStamps(nullptr, 1, PRN_STAMP_COMMON));
}

}  // namespace
