// The printer set-up run of each kind on the sample driver package, and the
// model's files and default restore files it installs.

#include <string>
#include <vector>

#include "plat_test.h"
#include "prn_user_lists.h"
#include "ui_fixture.h"

namespace {

const char kDriverDirHost[] = "C/Windows/System32/spool/drivers/x64/3/";
const WCHAR kInstallIni[] = u"C:\\Windows\\System32\\QUMA.ini";
const WCHAR kDatabase[] = u"C:\\Windows\\System32\\daver.ini";

// The driver package: the model INI with an install program, a file to
// install and a batch restore file naming two quality files.
const char kModelIni[] =
    "[QUMA Sample Driver]\r\nModels=Sample 1\r\n"
    "[Expand File]\r\nDriverDirfiles=1\r\nDriverDir1=setup.exe\r\n"
    "[us]\r\nNumInstallfiles=1\r\nInstallfiles1=qmextra.dat\r\n";

class PrnSetupRun : public UiPrinterTest {
protected:
    void SetUp() override {
        UiPrinterTest::SetUp();
        WriteHostFile(std::string(kDriverDirHost).append("QM52T419.ini"), kModelIni);
        WriteHostFile(std::string(kDriverDirHost).append("QMINST.INI"), "[Sample 1]\r\nVersion32=9.1\r\n");
        WriteHostFile(std::string(kDriverDirHost).append("setup.exe"), "x");
        WriteHostFile(std::string(kDriverDirHost).append("qmextra.dat"), "extra");
    }
    std::string Data(const WCHAR* name) const {
        Stored s = Read(name);
        if (s.rc != ERROR_SUCCESS) return "<absent>";
        if (s.type == REG_SZ)
            return Narrow(std::u16string(reinterpret_cast<const char16_t*>(s.bytes.data()), s.bytes.size() / 2 - 1));
        std::string hex;
        for (uint8_t b : s.bytes) hex += std::to_string(b) + ".";
        return hex;
    }
};

TEST_F(PrnSetupRun, EachKindLeavesItsMarks) {
    const struct {
        uint32_t kind;
        bool localData;   // printer name, bidirectional flags, registration
        bool version;     // "DrvInstVersion" of a connection
        bool logName;     // "LogFileName"
    } cases[] = {
        {PRN_SETUP_DRIVER_DEFAULT, true, false, true}, {PRN_SETUP_INITIALIZE, true, false, true},
        {PRN_SETUP_CONNECTION, false, true, false},    {PRN_SETUP_INSTALL_KEYS, true, false, true},
        {PRN_SETUP_UPGRADE, false, false, false},      {PRN_SETUP_FIRST_USE, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        for (const WCHAR* name : {u"QUMAPrinterName", u"BidiFlag", u"BidiFunc", u"LogFileName", u"DriverName"})
            DeletePrinterDataW(printer_, const_cast<LPWSTR>(name));
        DeleteFileW(kDatabase);
        DeleteFileW(u"C:\\Windows\\System32\\qmextra.dat");
        WritePrivateProfileStringW(u"P1", u"DrvInstVersion", nullptr, kSampleSettingsIni);
        const DWORD programsBefore = PlatGetProcessCount();

        std::vector<uint8_t> dm(DEVMODE_FULL_SIZE, 0xCC);
        ASSERT_TRUE(PrnRunPrinterSetup(printer_, reinterpret_cast<DEVMODEW*>(dm.data()), c.kind));

        EXPECT_EQ(PlatGetProcessCount(), programsBefore + 1);  // the install program, every kind
        EXPECT_EQ(ReadHostFile("C/Windows/System32/qmextra.dat"), "extra");
        EXPECT_EQ(Data(u"QUMAPrinterName"), c.localData || c.kind == PRN_SETUP_INSTALL_KEYS ? "P1" : "<absent>");
        EXPECT_EQ(Data(u"BidiFlag"), c.localData ? "0.0.0.0." : "<absent>");
        EXPECT_EQ(Data(u"BidiFunc"), c.localData ? "0." : "<absent>");
        EXPECT_EQ(Data(u"LogFileName") != "<absent>", c.logName);
        EXPECT_EQ(Narrow(Ini(u"Sample 1", u"Version", kDatabase)), c.localData ? "9.1" : "<absent>");
        EXPECT_EQ(Ini(u"P1", u"DrvInstVersion") != u"<absent>", c.version);
        EXPECT_EQ(Ini(u"P1", u"PackInstallDone"), u"<absent>");  // no installation keys
        // Kinds 0 and 5 hand out the device mode.
        const bool handsOut = c.kind == PRN_SETUP_DRIVER_DEFAULT || c.kind == PRN_SETUP_INSTALL_KEYS;
        EXPECT_EQ(reinterpret_cast<DEVMODEW*>(dm.data())->dmSize == 220, handsOut);
    }
}

TEST_F(PrnSetupRun, InstallationKeysAreConsumedAndMarkThePackage) {
    WriteHostFile("C/Windows/System32/QUMA.ini",
                  "[P1]\r\nSetUserCode=4711\r\nSetOwnerID=Owner\r\nSpoolDirectory=C:\\Windows\r\n");
    ASSERT_TRUE(PrnRunPrinterSetup(printer_, nullptr, PRN_SETUP_INITIALIZE));
    for (const WCHAR* key : {u"SetUserCode", u"SetOwnerID", u"SpoolDirectory"}) {
        SCOPED_TRACE(Narrow(key));
        EXPECT_EQ(Ini(u"P1", key, kInstallIni), u"<absent>");
    }
    EXPECT_EQ(Data(u"SpoolDirectory"), "C:\\Windows");
    EXPECT_EQ(Ini(u"P1", u"DrvInstSet", kInstallIni), u"1");
    // No default restore file named: the printer is marked batch-installed,
    // the model's default restore runs, so the package mark is dropped.
    EXPECT_EQ(Ini(u"P1", u"BatchInstallDone", kInstallIni), u"<absent>");
    EXPECT_EQ(Ini(u"P1", u"PackInstallDone"), u"<absent>");
    EXPECT_TRUE(PrnIsBatchInstallDone(printer_));
}

TEST_F(PrnSetupRun, TheDefaultFolderGoesOnlyWhenTheMachineLocationMoved) {
    WriteHostFile("C/_quma/keep.txt", "x");
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    OptSetItemValue(ctx, ITEM_wdmCustomFunc1, 1);
    ASSERT_TRUE(StgSaveItems(printer_, ctx, 2, 4));
    // A client printer's own folder never removes the shared default folder.
    ASSERT_TRUE(CreateDirectoryW(u"C:\\mine", nullptr));
    const WCHAR mine[] = u"C:\\mine";
    Write(u"_QUMADirectoryClient", REG_SZ, mine, sizeof mine);
    ASSERT_TRUE(PrnRunPrinterSetup(printer_, nullptr, PRN_SETUP_CONNECTION));
    EXPECT_TRUE(HostExists("C/_quma/keep.txt"));
}

// The model's default restore file lists a standard preset: the set-up
// lists it first and writes its per-user copy, so applying it warns of
// nothing and keeps it listed.
TEST_F(PrnSetupRun, TheModelsStandardPresetIsListedWithItsOwnFile) {
    WriteHostFile(std::string(kDriverDirHost).append("QM52T419.ini"),
                  std::string(kModelIni).append("DefaultRst=QSTD.rsb\r\n"));
    WriteHostFile(std::string(kDriverDirHost).append("QSTD.rsb"),
                  "[us]\r\nNumDeficonfiles=1\r\nDeficonfiles1=QSTD.rsd\r\n");
    WriteHostFile(std::string(kDriverDirHost).append("QSTD.rsd"), "[us]\r\nsetname=Standard\r\n");
    ASSERT_TRUE(PrnRunPrinterSetup(printer_, nullptr, PRN_SETUP_INITIALIZE));
    EXPECT_EQ(Ini(u"P1", u"Count"), u"1");
    EXPECT_EQ(Ini(u"P1", u"PresetList0Name"), u"Standard");
    const std::u16string file = Ini(u"P1", u"PresetList0");
    ASSERT_NE(file, u"<absent>");
    EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES) << Narrow(file);

    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    const DWORD boxes = PlatGetMessageBoxCount();
    PrnApplyPresetSlot(ctx, 0);
    EXPECT_EQ(PlatGetMessageBoxCount(), boxes);
    EXPECT_EQ(Ini(u"P1", u"PresetList0"), file);
}

// The sample's own driver package, set up as the printer's initialisation
// does.
class PrnSetupAgain : public UiPrinterTest {};

// A connection's set-up and the driver-default conversion's after the
// printer's own: the options the administrator installed and the locks set
// stay as they were.
TEST_F(PrnSetupAgain, ALaterSetUpKeepsTheInstalledOptionsAndLocks) {
    for (uint32_t kind : {PRN_SETUP_CONNECTION, PRN_SETUP_DRIVER_DEFAULT}) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(PrnRunPrinterSetup(printer_, nullptr, PRN_SETUP_INITIALIZE));
        {
            DriverContext* ctx = Started(0);
            ASSERT_NE(ctx, nullptr);
            OptSetItemValue(ctx, ITEM_qdmSourceOptionTypeDuplex, 1);
            OptSetItemValue(ctx, ITEM_qdmLock001InfoBitColor, 1);
            ASSERT_TRUE(StgSaveItems(printer_, ctx, 2, 0));
        }
        ASSERT_TRUE(PrnRunPrinterSetup(printer_, nullptr, kind));
        DriverContext* ctx = Started(0);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(Value(ctx, ITEM_qdmSourceOptionTypeDuplex), 1);
        EXPECT_EQ(Value(ctx, ITEM_qdmLock001InfoBitColor), 1);
    }
}

// The preset and quality lists a user built survive a later set-up: only a
// printer without lists gets the model's default restore file's.
TEST_F(PrnSetupAgain, ALaterSetUpKeepsTheSavedPresetAndQualityLists) {
    for (uint32_t kind : {PRN_SETUP_CONNECTION, PRN_SETUP_DRIVER_DEFAULT, PRN_SETUP_FIRST_USE}) {
        SCOPED_TRACE(kind);
        WritePrivateProfileStringW(u"P1", nullptr, nullptr, kSampleSettingsIni);
        ASSERT_TRUE(PrnRunPrinterSetup(printer_, nullptr, PRN_SETUP_INITIALIZE));
        ASSERT_EQ(Ini(u"P1", u"Count"), u"1");
        const std::u16string first = Ini(u"P1", u"PresetList0");
        ASSERT_TRUE(CopyFileW(first.c_str(), u"C:\\_quma\\MINE.rsr", FALSE));
        WritePrivateProfileStringW(u"P1", u"PresetList1", u"C:\\_quma\\MINE.rsr", kSampleSettingsIni);
        WritePrivateProfileStringW(u"P1", u"PresetList1Name", u"Mine", kSampleSettingsIni);
        WritePrivateProfileStringW(u"P1", u"Count", u"2", kSampleSettingsIni);
        WritePrivateProfileStringW(u"P1", u"QualityList0", u"C:\\_quma\\MINE.rsr", kSampleSettingsIni);
        WritePrivateProfileStringW(u"P1", u"QualityList0Name", u"Fine", kSampleSettingsIni);
        WritePrivateProfileStringW(u"P1", u"QualityCount", u"1", kSampleSettingsIni);

        ASSERT_TRUE(PrnRunPrinterSetup(printer_, nullptr, kind));
        EXPECT_EQ(Ini(u"P1", u"Count"), u"2");
        EXPECT_EQ(Ini(u"P1", u"PresetList0"), first);
        EXPECT_EQ(Narrow(Ini(u"P1", u"PresetList1Name")), "Mine");
        EXPECT_EQ(Ini(u"P1", u"QualityCount"), u"1");
        EXPECT_EQ(Narrow(Ini(u"P1", u"QualityList0Name")), "Fine");
    }
}

class PrnInstallDefaults : public PrnSetupRun {};

TEST_F(PrnInstallDefaults, QualityFilesOfADefaultRestoreFile) {
    // A default restore file with two quality files, one of them named.
    WriteHostFile(std::string(kDriverDirHost).append("QDEF.rsb"),
                  "[us]\r\nNumDefqualityfiles=3\r\nDefqualityfiles1=QA.rsq\r\nDefqualityfiles2=\r\n"
                  "Defqualityfiles3=QB.rsq\r\n");
    WriteHostFile(std::string(kDriverDirHost).append("QA.rsq"), "[us]\r\nqualityname=Fine\r\n");
    WriteHostFile(std::string(kDriverDirHost).append("QB.rsq"), "[us]\r\n");
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    const WCHAR rsb[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QDEF.rsb";
    ASSERT_TRUE(PrnInstallDefaultQualityFiles(rsb, u"us", 0x1, ctx));
    EXPECT_EQ(Ini(u"P1", u"QualityCount"), u"2");
    EXPECT_EQ(Narrow(Ini(u"P1", u"QualityList0Name")), "Fine");
    EXPECT_EQ(Narrow(Ini(u"P1", u"QualityList1Name")), "NoName");
    EXPECT_EQ(Narrow(Ini(u"P1", u"QualityList0")), "C:\\_quma\\QA.rsr");

    // More files than the quality list has: the list ends full.
    std::string many = "[us]\r\nNumDefqualityfiles=" + std::to_string(QUALITY_LIST_COUNT + 1) + "\r\n";
    for (uint32_t i = 1; i <= QUALITY_LIST_COUNT + 1; ++i) many += "Defqualityfiles" + std::to_string(i) + "=QA.rsq\r\n";
    WriteHostFile(std::string(kDriverDirHost).append("QDEF.rsb"), many);
    ASSERT_TRUE(PrnInstallDefaultQualityFiles(rsb, u"us", 0x1, ctx));
    EXPECT_EQ(Narrow(Ini(u"P1", u"QualityCount")), std::to_string(QUALITY_LIST_COUNT));
    EXPECT_EQ(Ini(u"P1", u"QualityList129"), u"<absent>");

    // Without a count nothing is added, but flag 0x1 still empties the list.
    WriteHostFile(std::string(kDriverDirHost).append("QDEF.rsb"), "[us]\r\n");
    ASSERT_TRUE(PrnInstallDefaultQualityFiles(rsb, u"us", 0x1, ctx));
    EXPECT_EQ(Ini(u"P1", u"QualityCount"), u"0");

    // Batch restore files: "rsb" in any case, nothing else.
    WriteHostFile(std::string(kDriverDirHost).append("B.RSB"), "");
    WriteHostFile(std::string(kDriverDirHost).append("B.rsr"), "");
    EXPECT_TRUE(PrnIsBatchRestoreFile(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\B.RSB"));
    EXPECT_FALSE(PrnIsBatchRestoreFile(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\B.rsr"));
    EXPECT_FALSE(PrnIsBatchRestoreFile(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\none.rsb"));
}

}  // namespace
