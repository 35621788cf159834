// The model database and the install programs of the model INI.

#include <string>

#include "plat_test.h"
#include "ui_fixture.h"

namespace {

// The same folder in two spellings: the host form goes to WriteHostFile, the Windows form into
// links and expected paths. Change them together, or the programs the tests write are no longer
// where the expected paths point.
const char kDriverDirHost[] = "C/Windows/System32/spool/drivers/x64/3/";
const WCHAR kDriverDir[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
const WCHAR kDatabase[] = u"C:\\Windows\\System32\\daver.ini";

// The two inputs of a registration are the model INI and the installer INI, both in the driver
// directory; its result is read back from the database in System32.
class PrnModelRegistry : public UiPrinterTest {
protected:
    // Tests call this again after the context exists and expect the new text to count, so the
    // calls under test must read the INI when they run and not keep an earlier copy.
    void ModelIni(const std::string& text) const {
        WriteHostFile(std::string(kDriverDirHost).append("QM52T419.ini"), text);
    }
    void InstallerIni(const std::string& text) const {
        WriteHostFile(std::string(kDriverDirHost).append("QMINST.INI"), text);
    }
    // A key that is not there reads as "<absent>", which keeps it apart from a key stored with an
    // empty value.
    std::string Db(const WCHAR* section, const WCHAR* key) const { return Narrow(Ini(section, key, kDatabase)); }
    static std::u16string Driver(const char16_t* rest) { return std::u16string(kDriverDir) + rest; }
};

// Each listed model joins two sections of the same name: "ResDll" from the model INI, "LoadDll32"
// and "Version32" from the installer INI, stored without the "32". The blanks before ModelA must
// not become part of its section name.
TEST_F(PrnModelRegistry, ListedModelsAreRegisteredInsteadOfTheSingleName) {
    ModelIni("[QUMA Sample Driver]\r\nModels=Single\r\nModels1=  ModelA\r\nModels2=ModelB\r\n"
             "[ModelA]\r\nResDll=resa.dll\r\n[ModelB]\r\nResDll=resb.dll\r\n");
    InstallerIni("[ModelA]\r\nLoadDll32=a32.dll\r\nVersion32=1.10\r\n[ModelB]\r\nVersion32=2.00\r\n");
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    ASSERT_TRUE(PrnRegisterModels(ctx));
    const struct {
        const WCHAR* section;
        const WCHAR* key;
        const char* value;
    } cases[] = {
        {u"ModelA", u"LoadDll", "a32.dll"}, {u"ModelA", u"ResDll", "resa.dll"}, {u"ModelA", u"Version", "1.10"},
        {u"ModelB", u"LoadDll", "<absent>"},  // empty values are not written
        {u"ModelB", u"ResDll", "resb.dll"}, {u"ModelB", u"Version", "2.00"},
        {u"Single", u"ResDll", "<absent>"},  // the single name is not read when a list exists
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.section) + "/" + Narrow(c.key));
        EXPECT_EQ(Db(c.section, c.key), c.value);
    }
    // The check must accept the list just registered, including ModelB, which has no "LoadDll" in
    // the database.
    EXPECT_TRUE(PrnCheckModelList(ctx));
}

TEST_F(PrnModelRegistry, SingleModelRegistrationAndRefresh) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    // A model INI that names no model: no model name, nothing written.
    ModelIni("[QUMA Sample Driver]\r\n");
    EXPECT_FALSE(PrnRegisterModels(ctx));
    EXPECT_FALSE(PrnRefreshModelRegistration(ctx));
    // The sentinels show whether a failed read touches the caller's buffers; "load" must still
    // hold its own after the call.
    WCHAR load[MAX_PATH] = u"sentinel", version[MAX_PATH] = u"sentinel", res[MAX_PATH] = u"sentinel";
    EXPECT_FALSE(PrnReadInstallerModelInfo(load, MAX_PATH, version, MAX_PATH, ctx));
    EXPECT_EQ(Narrow(load), "sentinel");

    ModelIni("[QUMA Sample Driver]\r\nModels=  Solo 100\r\n");
    InstallerIni("[Solo 100]\r\nLoadDll32=solo.dll\r\nVersion32=3.0a\r\n");
    // Without numbered entries such as "Models1" the list registration reports FALSE, and
    // PrnRegisterModels then falls back to the single name in "Models".
    EXPECT_FALSE(PrnRegisterModelList(ctx));
    ASSERT_TRUE(PrnRegisterModels(ctx));
    EXPECT_EQ(Db(u"Solo 100", u"LoadDll"), "solo.dll");
    EXPECT_EQ(Db(u"Solo 100", u"ResDll"), "qx622d64.dll");  // the model's resource module
    EXPECT_EQ(Db(u"Solo 100", u"Version"), "3.0a");
    EXPECT_EQ(Narrow(ctx->work->deviceModelName), "Solo 100");  // kept as the device-model name
    ASSERT_TRUE(PrnReadInstallerModelInfo(load, MAX_PATH, version, MAX_PATH, ctx));
    EXPECT_EQ(Narrow(load) + " " + Narrow(version), "solo.dll 3.0a");
    ASSERT_TRUE(PrnReadModelDatabaseEntry(load, MAX_PATH, res, MAX_PATH, version, MAX_PATH, kDatabase, ctx));
    EXPECT_EQ(Narrow(load) + " " + Narrow(res) + " " + Narrow(version), "solo.dll qx622d64.dll 3.0a");

    // A difference in case only is no difference: the stored text stays.
    ASSERT_TRUE(WritePrivateProfileStringW(u"Solo 100", u"Version", u"3.0A", kDatabase));
    ASSERT_TRUE(PrnRefreshModelRegistration(ctx));
    // A registration would have put back the installer's "3.0a", so the surviving "3.0A" shows
    // that the refresh wrote nothing.
    EXPECT_EQ(Db(u"Solo 100", u"Version"), "3.0A");
    // A real difference registers again.
    ASSERT_TRUE(WritePrivateProfileStringW(u"Solo 100", u"ResDll", u"other.dll", kDatabase));
    ASSERT_TRUE(PrnRefreshModelRegistration(ctx));
    EXPECT_EQ(Db(u"Solo 100", u"ResDll"), "qx622d64.dll");
    // The whole entry is written again, not just the value that differed: "ResDll" caused it, yet
    // "3.0A" turns back into "3.0a".
    EXPECT_EQ(Db(u"Solo 100", u"Version"), "3.0a");

    // Without "LoadDll32" the stored "LoadDll" stays at registration.
    InstallerIni("[Solo 100]\r\nVersion32=3.0a\r\n");
    ASSERT_TRUE(PrnRegisterModels(ctx));
    EXPECT_EQ(Db(u"Solo 100", u"LoadDll"), "solo.dll");
}

// ModelA still matches its INIs and ModelB does not, so the refresh must go on past a matching
// first entry; stopping there would leave "old" in place.
TEST_F(PrnModelRegistry, ListRefreshRegistersFromTheFirstDifference) {
    ModelIni("[QUMA Sample Driver]\r\nModels1=ModelA\r\nModels2=ModelB\r\n"
             "[ModelA]\r\nResDll=qx622d64.dll\r\n[ModelB]\r\nResDll=qx622d64.dll\r\n");
    InstallerIni("[ModelA]\r\nVersion32=1\r\n[ModelB]\r\nVersion32=2\r\n");
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    ASSERT_TRUE(PrnRegisterModels(ctx));
    ASSERT_TRUE(WritePrivateProfileStringW(u"ModelB", u"Version", u"old", kDatabase));
    ASSERT_TRUE(PrnRefreshModelRegistration(ctx));
    EXPECT_EQ(Db(u"ModelB", u"Version"), "2");
}

// A null pointer comes back as null, a tab counts as text, blanks inside the text stay, and a
// string of blanks alone gives the empty string at its end.
TEST(PrnSkipBlanks, OnlySpacesAreBlanks) {
    EXPECT_EQ(PrnSkipBlanks(nullptr), nullptr);
    EXPECT_EQ(std::u16string(PrnSkipBlanks(u"  a b")), u"a b");
    EXPECT_EQ(std::u16string(PrnSkipBlanks(u"\tx")), u"\tx");
    EXPECT_EQ(std::u16string(PrnSkipBlanks(u"   ")), u"");
}

class PrnInstallPrograms : public PrnModelRegistry {
protected:
    // Puts real programs inside the driver directory, one program outside it, and two links:
    // link.exe leads to a file inside, linkdir to the folder outside. The link targets are written
    // first, and the base set-up must run before any of them.
    void SetUp() override {
        PrnModelRegistry::SetUp();
        for (const char* f : {"inst.exe", "sub/setup.exe", "real.exe"}) WriteHostFile(std::string(kDriverDirHost) + f, "x");
        WriteHostFile("C/_quma/x.exe", "x");
        ASSERT_TRUE(CreateSymbolicLinkW(Driver(u"link.exe").c_str(), Driver(u"real.exe").c_str(),
                                        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE));
        ASSERT_TRUE(CreateSymbolicLinkW(Driver(u"linkdir").c_str(), u"C:\\_quma",
                                        SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE));
    }
    // Copies the platform layer's process records in the order of the starts, so that tests can
    // compare them by index.
    std::vector<PLAT_PROCESS_RECORD> Started() const {
        std::vector<PLAT_PROCESS_RECORD> out(PlatGetProcessCount());
        for (DWORD i = 0; i < out.size(); ++i) EXPECT_TRUE(PlatGetProcessRecord(i, &out[i]));
        return out;
    }
};

// The empty SystemDir1 is passed over and counts neither as started nor as refused, which leaves
// two starts from three entries. Both kinds of entry name a program in the driver directory; the
// kind decides the working directory, System32 or the driver directory, and the SystemDir entries
// run first.
TEST_F(PrnInstallPrograms, ContainedProgramsStartHiddenWithABoundedWait) {
    ModelIni("[Expand File]\r\nSystemDirfiles=2\r\nSystemDir1=\r\nSystemDir2=inst.exe\r\n"
             "DriverDirfiles=1\r\nDriverDir1=sub\\setup.exe\r\n");
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    PrnInstallProgramReport report;
    PrnRunExpandFilePrograms(ctx, &report);
    EXPECT_EQ(report.started, 2u);
    EXPECT_EQ(report.refused, 0u);
    const auto runs = Started();
    ASSERT_EQ(runs.size(), 2u);
    const std::u16string expected[][2] = {{Driver(u"inst.exe"), u"C:\\Windows\\System32"},
                                          {Driver(u"sub\\setup.exe"), kDriverDir}};
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::u16string(runs[i].application), expected[i][0]);
        EXPECT_EQ(std::u16string(runs[i].currentDirectory), expected[i][1]);
        // The program is given as a full application path with no command line, so no path has to
        // be parsed out of a string.
        EXPECT_EQ(std::u16string(runs[i].commandLine), u"");
        EXPECT_EQ(runs[i].creationFlags, 0u);
        // Windows ignores the show value unless this flag is set, so SW_HIDE below depends on it.
        EXPECT_EQ(runs[i].startupFlags, static_cast<DWORD>(STARTF_USESHOWWINDOW));
        EXPECT_EQ(runs[i].showWindow, SW_HIDE);
        EXPECT_EQ(runs[i].waits, 1u);
        EXPECT_EQ(runs[i].lastWaitTimeout, PRN_INSTALL_PROGRAM_WAIT_MS);
    }
}

// Some entries would lead to an existing program inside the driver directory, such as
// sub\..\..\3\inst.exe, sub/setup.exe and link.exe. They are refused for the form of the path or
// for the link, not for where they end.
TEST_F(PrnInstallPrograms, ProgramsOutsideTheDriverDirectoryAreRefused) {
    const char* hostile[] = {
        "..\\..\\..\\..\\..\\_quma\\x.exe",  // climbs into the shared settings folder
        "sub\\..\\..\\3\\inst.exe",          // any ".." component
        "C:\\_quma\\x.exe",                  // absolute
        "\\_quma\\x.exe",                    // rooted
        "sub/setup.exe",                     // other separator
        "inst.exe:ads",                      // stream
        "link.exe",                          // a link to a file inside
        "linkdir\\x.exe",                    // through a linked folder
        "missing.exe",                       // not there
        "sub",                               // a folder
        "...",                               // dots only
    };
    std::string ini = "[Expand File]\r\nDriverDirfiles=" + std::to_string(std::size(hostile)) + "\r\n";
    // Entries are numbered from 1, so the 11 paths become DriverDir1 to DriverDir11 and match the
    // count written above.
    for (size_t i = 0; i < std::size(hostile); ++i)
        ini += "DriverDir" + std::to_string(i + 1) + "=" + hostile[i] + "\r\n";
    ModelIni(ini);
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    PrnInstallProgramReport report;
    PrnRunExpandFilePrograms(ctx, &report);
    EXPECT_EQ(report.started, 0u);
    EXPECT_EQ(report.refused, std::size(hostile));
    // Each refusal replaces the one before and does not end the run, so the last of the 11 entries
    // is the one reported.
    EXPECT_EQ(Narrow(report.lastRefused), "...");
    EXPECT_EQ(PlatGetProcessCount(), 0u);
}

TEST_F(PrnInstallPrograms, AHungProgramIsLeftAndTheNextStarts) {
    ModelIni("[Expand File]\r\nDriverDirfiles=2\r\nDriverDir1=inst.exe\r\nDriverDir2=real.exe\r\n");
    // Set before the run, this holds for both programs, as the two timeouts below show.
    PlatScriptProcess(0, TRUE, 0);  // never ends
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    PrnInstallProgramReport report;
    PrnRunExpandFilePrograms(ctx, &report);
    EXPECT_EQ(report.started, 2u);
    // A program that outlasts the wait counts as started and as timed out, so the two counts
    // overlap.
    EXPECT_EQ(report.timedOut, 2u);

    // Nothing to run without counts; a start that fails is skipped.
    ModelIni("[Expand File]\r\nDriverDir1=inst.exe\r\n");
    // The report still holds two starts from the run before; a sum of 0 also shows that each run
    // resets these counts.
    PrnRunExpandFilePrograms(ctx, &report);
    EXPECT_EQ(report.started + report.failed + report.refused, 0u);
    ModelIni("[Expand File]\r\nDriverDirfiles=1\r\nDriverDir1=inst.exe\r\n");
    PlatScriptProcess(ERROR_ACCESS_DENIED, FALSE, 0);
    PrnRunExpandFilePrograms(ctx, &report);
    // A start that Windows itself rejects counts as failed and not as started; the path had
    // already passed the checks.
    EXPECT_EQ(report.failed, 1u);
    EXPECT_EQ(report.started, 0u);
}

}  // namespace
