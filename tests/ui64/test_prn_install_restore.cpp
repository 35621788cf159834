// The installation INI's default restore file, the user sizes and stamps of
// a default restore file, the preset refresh after a package installation
// and the device set-up written back into the model's files.

#include <string>
#include <vector>

#include "plat_test.h"
#include "plat_user_test.h"
#include "prn_install_restore.h"
#include "settings/stg_restore.h"
#include "settings/stg_user_lists.h"
#include "ui_fixture.h"

namespace {

// Host-side name of C:\Windows\System32\spool\drivers\x64\3, the folder in which a relative
// restore file name is looked up.
const char kDriverDirHost[] = "C/Windows/System32/spool/drivers/x64/3/";
const WCHAR kInstallIni[] = u"C:\\Windows\\System32\\QUMA.ini";

// The installer's default restore file: a quality file, a user size, a
// stamp and the installer's user code.
const char kPackage[] =
    "[us]\r\nNumDefqualityfiles=1\r\nDefqualityfiles1=QA.rsq\r\nFreeSizeCount=1\r\nStampCount=1\r\n"
    "qdmUserCode=1234\r\n"
    "[FreeSize0us]\r\nwdmFreeSizeName=Card\r\nwdmFreeSizeWidth=1000\r\nwdmFreeSizeLength=2000\r\n"
    "wdmFreeSizeTray=1\r\nwdmFreeSizeOrient=1\r\n"
    "[Stamp0us]\r\n";

// Puts the package and the quality file it lists into the driver directory before each test. Tests
// that need other contents overwrite PKG.rsb afterwards.
class PrnInstallRestore : public UiPrinterTest {
protected:
    void SetUp() override {
        // The base set-up comes first, since the host files are written into the environment it
        // prepares.
        UiPrinterTest::SetUp();
        WriteHostFile(std::string(kDriverDirHost).append("PKG.rsb"), kPackage);
        // The file that Defqualityfiles1 names; taking it over is what makes "QualityCount" 1 for
        // the printer.
        WriteHostFile(std::string(kDriverDirHost).append("QA.rsq"), "[us]\r\nqualityname=Fine\r\n");
    }
};

// Applied and consumed are separate outcomes. A restore file that cannot be found changes no
// settings, yet its key is consumed and the printer is marked as batch-installed.
TEST_F(PrnInstallRestore, TheInstallersDefaultRestoreFile) {
    const struct {
        const char* installIni;  // null: none
        bool applied;
        bool consumed;  // "DefaultRst" moved to "DefaultRstName", "BatchInstallDone" 1
    } cases[] = {
        {nullptr, false, false},
        {"[P1]\r\nSetSpool=1\r\n", false, false},       // no installation keys for the printer
        {"[P1]\r\nDefaultRst=PKG.rsb\r\n", true, true},  // relative to the driver directory
        {"[P1]\r\nDefaultRst=C:\\Windows\\System32\\spool\\drivers\\x64\\3\\PKG.rsb\r\n", true, true},
        {"[P1]\r\nDefaultRst=missing.rsb\r\n", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.installIni != nullptr ? c.installIni : "none");
        // The rows share one printer, so everything an earlier row may have left is removed first.
        // Otherwise the "missing.rsb" row, which expects no quality file and no user size, would
        // find those of the row before it.
        DeleteFileW(kInstallIni);
        for (const WCHAR* section : {u"P1", u"us", u"FreeSize0us"})
            WritePrivateProfileStringW(section, nullptr, nullptr, kSampleSettingsIni);
        DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"BatchInstallDone"));
        if (c.installIni != nullptr) WriteHostFile("C/Windows/System32/QUMA.ini", c.installIni);
        DriverContext* ctx = Context();
        ASSERT_NE(ctx, nullptr);
        // The user size's section carries the header this driver writes.
        const WCHAR pkg[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\PKG.rsb";
        // Written for every row through the row's own context, which is why the header cannot be
        // part of the fixed package text.
        ASSERT_TRUE(StgWriteRestoreHeader(pkg, nullptr, ctx, u"FreeSize0us", nullptr, FALSE));
        EXPECT_EQ(PrnApplyInstallDefaults(0, ctx, 0) != 0, c.applied);
        // This and the next three checks compare with c.applied in both directions, so they also
        // fail if a row that should change nothing leaves a trace.
        EXPECT_EQ(Ini(u"P1", u"QualityCount") == u"1", c.applied);
        EXPECT_EQ(Ini(u"P1", u"DrvInstSet", kInstallIni) == u"1", c.applied);
        EXPECT_EQ(Ini(u"FreeSize0us", u"wdmFreeSizeName") == u"Card", c.applied);
        EXPECT_EQ(Ini(u"us", u"StampCount") == u"1", c.applied);
        if (c.consumed) {
            EXPECT_EQ(Ini(u"P1", u"DefaultRst", kInstallIni), u"<absent>");
        }
        EXPECT_EQ(Ini(u"P1", u"BatchInstallDone", kInstallIni) == u"1", c.consumed);
        // The marker in the INI and the answer given for the printer handle must agree.
        EXPECT_EQ(PrnIsBatchInstallDone(printer_) != 0, c.consumed);
        if (c.applied) {
            // The installer's user code of the file went to the job-control
            // items; the name is recorded as it was stored.
            EXPECT_EQ(Text(ctx, ITEM_qdmUserCode), u"1234");
            // Tests for presence alone, because one row gives a relative name and another a full
            // path.
            EXPECT_NE(Ini(u"P1", u"DefaultRstName", kInstallIni), u"<absent>");
        }
    }
}

TEST_F(PrnInstallRestore, AnInstallerGivenUserIdSurvivesTheFilesValues) {
    WriteHostFile("C/Windows/System32/QUMA.ini", "[P1]\r\nDefaultRst=PKG.rsb\r\n");
    WriteHostFile(std::string(kDriverDirHost).append("PKG.rsb"),
                  "[us]\r\nqdmUserID=BOB\r\n" + std::string(kPackage + 6));
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    // Set before the restore file is applied, in the place of an ID the installer gave. The file's
    // BOB must not replace it.
    OptSetItemText(ctx, OptFindItem(ctx, ITEM_qdmUserID), u"ALICE");
    ASSERT_TRUE(PrnApplyInstallDefaults(0, ctx, 0));
    EXPECT_EQ(Text(ctx, ITEM_qdmUserID), u"ALICE");
}

// At file scope because the override is a plain function, which cannot reach the test's local
// variables. The test resets both values for each row.
int g_subDialogRuns = 0;
int g_subDialogAnswer = 0;
// Takes the place of the preset dialog. It returns 1 whatever the answer; the user's decision
// travels through acceptFlag, which is how a row with confirm 0 ends unmarked.
int confirming_sub_dialog(DriverContext* ctx, uint32_t mode, uint16_t id, HWND) {
    ++g_subDialogRuns;
    EXPECT_EQ(mode, 4u);
    EXPECT_EQ(id, PRN_PRESET_REFRESH_DIALOG);
    // The flag must be up while the dialog runs; the test checks that it is down again after the
    // call.
    EXPECT_EQ(ctx->work->presetRefreshRunning, 1u);
    ctx->work->acceptFlag = g_subDialogAnswer;
    return 1;
}

// The mode, an earlier package run, an earlier refresh and the terminal server decide together
// whether the user is asked and whether the refresh is marked as done. In document mode a message
// and the dialog come first, and the mark depends on the answer; when a device is opened the
// message alone is enough.
TEST_F(PrnInstallRestore, PresetRefreshOncePerPackage) {
    PgOverrideRunSubDialog(confirming_sub_dialog);
    PlatSetProfileValue("OSMajor", "5");
    PlatSetProfileValue("OSMinor", "2");
    PlatSetProfileValue("ProductType", "1");
    const struct {
        uint32_t mode;
        const WCHAR* packDone;
        const WCHAR* refreshed;  // "PresetRefresh" before
        int confirm;             // the sub-dialog's answer
        bool terminalServer;
        int messages;
        int dialogs;
        bool marked;
    } cases[] = {
        {PRN_PRESET_REFRESH_DOCUMENT, nullptr, nullptr, 1, false, 1, 1, true},
        {PRN_PRESET_REFRESH_DOCUMENT, nullptr, nullptr, 0, false, 1, 1, false},
        {PRN_PRESET_REFRESH_DOCUMENT, u"1", nullptr, 1, false, 0, 0, true},  // silently, after a package
        {PRN_PRESET_REFRESH_DOCUMENT, nullptr, nullptr, 1, true, 0, 0, false},
        {PRN_PRESET_REFRESH_COMMITTED, nullptr, nullptr, 0, true, 0, 0, true},
        {PRN_PRESET_REFRESH_DEVICE_OPEN, u"1", nullptr, 0, false, 0, 0, false},
        {PRN_PRESET_REFRESH_DEVICE_OPEN, nullptr, nullptr, 0, false, 1, 0, true},
        {PRN_PRESET_REFRESH_DEVICE_OPEN, nullptr, nullptr, 0, true, 0, 0, false},
        {PRN_PRESET_REFRESH_COMMITTED, nullptr, u"1", 0, false, 0, 0, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(i);
        PlatSetProfileValue("SuiteMask", c.terminalServer ? "16" : "0");
        // Comes after the profile change, so that this row's SuiteMask is what the driver gets to
        // see.
        StgResetPlatformAnswers();
        DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"PresetRefresh"));
        // A null value deletes the key, so rows with nullptr start without it, whatever the row
        // before wrote.
        WritePrivateProfileStringW(u"P1", u"PackInstallDone", c.packDone, kSampleSettingsIni);
        WritePrivateProfileStringW(u"P1", u"PresetRefresh", c.refreshed, kSampleSettingsIni);
        g_subDialogRuns = 0;
        g_subDialogAnswer = c.confirm;
        PlatSetMessageBoxPolicy(PLAT_MSGBOX_FIXED, IDOK);
        // The count runs on across rows, so each row looks at the difference.
        const size_t boxesBefore = PlatGetMessageBoxCount();
        DriverContext* ctx = Context();
        ASSERT_NE(ctx, nullptr);
        // The answer is TRUE even where nothing is refreshed or the user declines, so the mark has
        // to be checked by itself.
        EXPECT_TRUE(PrnRefreshPresetsAfterPackage(ctx, c.mode));
        EXPECT_EQ(PlatGetMessageBoxCount() - boxesBefore, static_cast<size_t>(c.messages));
        EXPECT_EQ(g_subDialogRuns, c.dialogs);
        // The mark in printer data was deleted above, so finding it means this call wrote it. In
        // the last row the INI already says "1", and none is written.
        EXPECT_EQ(Read(u"PresetRefresh").rc == ERROR_SUCCESS, c.marked);
        if (!c.terminalServer) {
            EXPECT_EQ(Ini(u"P1", u"PresetRefresh") == u"1", c.marked || c.refreshed != nullptr);
        }
        EXPECT_EQ(ctx->work->presetRefreshRunning, 0u);
    }
    // Without this the replacement would stay in force for later tests in the same process.
    PgOverrideRunSubDialog(nullptr);
}

TEST_F(PrnInstallRestore, DeviceSetupGoesBackIntoTheModelsFiles) {
    // The model's INI names the default restore file, and the export has to find its target
    // through this entry.
    WriteHostFile(std::string(kDriverDirHost).append("QM52T419.ini"), "[us]\r\nDefaultRst=DEF.rsb\r\n");
    WriteHostFile(std::string(kDriverDirHost).append("DEF.rsb"), "[us]\r\nNumDeficonfiles=0\r\n");
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    ASSERT_TRUE(PrnExportDeviceSetupToDefaultRst(ctx));
    const WCHAR def[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\DEF.rsb";
    // The version is not in the file written above, so its presence shows that the export reached
    // DEF.rsb.
    EXPECT_NE(Ini(u"us", u"RstVersion", def), u"<absent>");
    EXPECT_EQ(Ini(u"us", u"NumDeficonfiles", def), u"0");  // the file's own keys stay
    const std::u16string first = OptGetItemName(ctx, 10001);
    const std::u16string later = OptGetItemName(ctx, 10012);
    // Not every item is exported: 10001 is left out while 10012 is written. The key names come
    // from the context, so the test does not repeat them.
    EXPECT_EQ(Ini(u"us", first.c_str(), def), u"<absent>");
    EXPECT_NE(Ini(u"us", later.c_str(), def), u"<absent>");

    ASSERT_TRUE(PrnTransferModelSettingsFile(printer_, u"C:\\elsewhere.rst", 0, ctx));
    EXPECT_TRUE(HostExists("C/_quma/QM00T172.txt"));
    // The path passed in is not created; the settings end up in the file in the _quma folder.
    EXPECT_FALSE(HostExists("C/elsewhere.rst"));
    EXPECT_EQ(std::u16string(OptGetPrinterName(ctx)), u"P1");  // put back
}

TEST_F(PrnInstallRestore, AskedRefreshWithNothingToDropAsksNothing) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    // An unexpected box would be answered with Cancel and still be counted, so the comparison
    // below would catch it.
    PlatSetMessageBoxPolicy(PLAT_MSGBOX_FIXED, IDCANCEL);
    const size_t boxesBefore = PlatGetMessageBoxCount();
    PrnRefreshPresetList(ctx, 1);
    EXPECT_EQ(PlatGetMessageBoxCount(), boxesBefore);
}

}  // namespace
