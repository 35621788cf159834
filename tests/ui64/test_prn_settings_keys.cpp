// Per-printer settings keys copied by key class, the per-user job folders,
// the default preset and quality files a default restore file names, and
// the locale values stored again for a printer section.

#include <string>
#include <vector>

#include "plat_test.h"
#include "prn_settings_keys.h"
#include "prn_sheets.h"
#include "ui_fixture.h"

namespace {

// Runs the functions that fill a printer's settings section and checks the INI text they leave
// under "P1" and in the restore files. A test usually stages its input as host files in the driver
// directory, calls one function, then reads the keys back through Ini. The staged model INI and
// restore files use the section name held in lang_, which comes from the same context that is
// passed to the functions, so both sides agree on the section.
const char kDriverDirHost[] = "C/Windows/System32/spool/drivers/x64/3/";

class PrnSettingsKeys : public UiPrinterTest {
protected:
    void SetUp() override {
        UiPrinterTest::SetUp();
        ctx_ = Context();
        ASSERT_NE(ctx_, nullptr);
        ini_ = OptGetSettingsIniPath(ctx_);
        // ini_ is a member because the pointer from c_str() has to stay valid after SetUp;
        // changing ini_ later could invalidate it.
        iniFile_ = ini_.c_str();
        lang_ = Narrow(StgGetLanguageSectionName(ctx_));
    }
    // Puts the body under the language section, so callers pass bare key lines. It has to run
    // before the call under test, which reads the model INI.
    void ModelIni(const std::string& body) const {
        WriteHostFile(std::string(kDriverDirHost).append("QM52T419.ini"), "[" + lang_ + "]\r\n" + body);
    }
    DriverContext* ctx_ = nullptr;
    std::u16string ini_;
    std::string lang_;
};

TEST_F(PrnSettingsKeys, KeyClassesAndModes) {
    // The unsuffixed DrvDefJobMergePath is a decoy: a lookup that ignored the OS suffix would
    // store "wrong". MergeKey is present but empty, while APIAPLName is not there at all.
    ModelIni("MergeFilePath=1\r\nMergeKey=\r\nDrvDefJobMergePath2k=C:\\merge\r\nDrvDefJobMergePath=wrong\r\n");
    struct Case {
        uint32_t mode;
        const WCHAR* value;
        const WCHAR* key;
        const WCHAR* before;  // null: absent
        const WCHAR* after;
    } cases[] = {
        {0, nullptr, u"MergeFilePath", u"7", u"1"},
        {0, nullptr, u"DrvDefJobMergePath", nullptr, u"C:\\merge"},  // read under the OS suffix
        {0, nullptr, u"APIAPLName", u"x", u""},                       // absent in the model: emptied
        {0, nullptr, u"PresetRefresh", nullptr, u"0"},
        {2, nullptr, u"MergeFilePath", u"7", u"7"},  // given by the model: left as it is
        {2, nullptr, u"MergeKey", u"7", u""},     // empty in the model: emptied
        {2, nullptr, u"PresetRefresh", u"0", u"1"},
        {1, u"a.rst", u"DefaultRst", nullptr, u"a.rst"},
        {3, u"b.rst", u"DefaultRst", nullptr, u"b.rst"},
        {3, u"b.rst", u"BatchInstRst", nullptr, u"b.rst"},
        {4, nullptr, u"BatchInstRst", u"c.rst", u"<absent>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << Narrow(c.key));
        // Rows share one section, so the row's key is reset first; null removes it. Both mode 3
        // rows need this, since the first call may already have stored BatchInstRst.
        StgIniWriteString(u"P1", c.key, c.before, iniFile_);
        EXPECT_TRUE(PrnCopyPrinterSettingsKeys(ctx_, c.mode, c.value));
        EXPECT_EQ(Ini(u"P1", c.key), c.after);
    }
    // "PresetRefresh" of mode 0 follows the printer data.
    const DWORD on = 1;
    Write(u"PresetRefresh", REG_DWORD, &on, sizeof on);
    PrnCopyPrinterSettingsKeys(ctx_, 0, nullptr);
    EXPECT_EQ(Ini(u"P1", u"PresetRefresh"), u"1");
}

// Windows 2000 and every later version, XP and Server 2003 among them, read
// the folder keys under "2k"; NT 4 under "nt".
TEST_F(PrnSettingsKeys, FolderKeysTakeTheSuffixOfTheWindowsVersion) {
    // The two suffixes carry different paths, so the stored value shows which key was read.
    ModelIni("DrvDefPreviewPathnt=C:\\nt\r\nDrvDefPreviewPath2k=C:\\2k\r\n");
    const struct {
        const char* major;
        const char* minor;
        const WCHAR* path;
    } cases[] = {{"4", "0", u"C:\\nt"}, {"5", "0", u"C:\\2k"}, {"5", "1", u"C:\\2k"},
                 {"5", "2", u"C:\\2k"}, {"6", "1", u"C:\\2k"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor);
        PlatSetProfileValue("OSMajor", c.major);
        PlatSetProfileValue("OSMinor", c.minor);
        // Has to follow the two profile changes and precede the copy, so that the version is asked
        // for again instead of answered from an earlier row.
        StgResetPlatformAnswers();
        EXPECT_TRUE(PrnCopyPrinterSettingsKeys(ctx_, 0, nullptr));
        EXPECT_EQ(Ini(u"P1", u"DrvDefPreviewPath"), c.path);
    }
}

TEST_F(PrnSettingsKeys, UserJobFoldersPointIntoTheUserSettingsDirectory) {
    WCHAR ini[MAX_PATH] = {};
    ASSERT_TRUE(OptBuildIniFileName(ini, nullptr, 1, printer_));
    WCHAR dir[MAX_PATH] = {};
    StgGetUserSettingsDirForPrinter(dir, MAX_PATH, printer_);
    std::string host = Narrow(ini);
    // Drops the colon to get the host form of the path: "C:\dir\a.ini" becomes "C\dir\a.ini", and
    // the loop below turns it into "C/dir/a.ini".
    host = host.substr(0, 1) + host.substr(2);
    for (char& ch : host)
        if (ch == '\\') ch = '/';
    WriteHostFile(host, "");  // the per-user settings folder exists
    ASSERT_TRUE(PrnSetUserJobFolders(printer_));
    EXPECT_EQ(Ini(u"P1", u"DrvDefJobMergePath", ini), std::u16string(dir) + u"\\QMP");
    EXPECT_EQ(Ini(u"P1", u"DrvDefPreviewPath", ini), std::u16string(dir) + u"\\PREVIEW");
    EXPECT_FALSE(PrnSetUserJobFolders(nullptr));
}

TEST_F(PrnSettingsKeys, DefaultPresetFilesReceiveTheirSections) {
    ModelIni("DefaultRst=def.rst\r\n");
    // Longer than a fixed section buffer would hold, and than one section
    // write takes (65,535 characters): copied key by key.
    std::string big(70000, 'v');
    // A source section is named after its target section plus the target file's name:
    // "conditionp.rst" ends up as [condition] in p.rst, and the language section followed by
    // "q.rsr" as the language section of q.rsr.
    WriteHostFile(std::string(kDriverDirHost).append("src.rst"),
                  "[conditionp.rst]\r\nA=1\r\n[disablep.rst]\r\nB=2\r\n[" + lang_ + "p.rst]\r\nC=" + big +
                      "\r\nD=4\r\n[" + lang_ + "q.rsr]\r\nQ=5\r\n");
    // Entry 0 names the source file and the entries from 1 up to the count name the targets, so a
    // count of 3 covers p.rst, noext and long.rsttt. The last two, with no extension and a
    // five-letter one, must not be created.
    WriteHostFile(std::string(kDriverDirHost).append("def.rst"),
                  "[" + lang_ + "]\r\nDeficonfiles0=src.rst\r\nNumDeficonfiles=3\r\nDeficonfiles1=C:\\_quma\\p.rst\r\n"
                  "Deficonfiles2=C:\\_quma\\noext\r\nDeficonfiles3=C:\\_quma\\long.rsttt\r\n"
                  "Defqualityfiles0=src.rst\r\nNumDefqualityfiles=1\r\nDefqualityfiles1=C:\\_quma\\q.rsr\r\n");
    EXPECT_TRUE(PrnInstallDefaultSettingFiles(ctx_));
    const std::u16string lang(lang_.begin(), lang_.end());
    EXPECT_EQ(Ini(u"condition", u"A", u"C:\\_quma\\p.rst"), u"1");
    EXPECT_EQ(Ini(u"disable", u"B", u"C:\\_quma\\p.rst"), u"2");
    EXPECT_EQ(Ini(lang.c_str(), u"D", u"C:\\_quma\\p.rst"), u"4");  // the whole section, past its long line
    // 80,000 characters leave room for the 70,000 of the value and its terminator; a shorter
    // buffer would truncate the text and the returned length.
    std::vector<WCHAR> value(80000, 0);
    EXPECT_EQ(GetPrivateProfileStringW(lang.c_str(), u"C", u"", value.data(), static_cast<DWORD>(value.size()),
                                       u"C:\\_quma\\p.rst"),
              70000u);
    EXPECT_EQ(Ini(lang.c_str(), u"Q", u"C:\\_quma\\q.rsr"), u"5");
    EXPECT_FALSE(StgFileExists(u"C:\\_quma\\noext"));
    EXPECT_FALSE(StgFileExists(u"C:\\_quma\\long.rsttt"));
}

// The items are set in the context only, with no save before the call, so the stored keys must
// come from the context's current values.
TEST_F(PrnSettingsKeys, StoredLocaleValuesAreTakenOverAtOnce) {
    OptSetItemValue(ctx_, ITEM_qdmLanguageID, 1);
    OptSetItemValue(ctx_, ITEM_qdmDspUnit, 1);
    const WCHAR ini[] = u"C:\\_quma\\QM00T170.ini";
    // One pass for each outcome of DefPaper: locale value 5 stores "1" and 0 stores "9", while the
    // other three keys stay the same.
    for (int64_t cls : {0, 5}) {
        OptSetItemValue(ctx_, ITEM_qdmLocaleID, cls);
        EXPECT_TRUE(PrnStoreInstallLocaleValues(ctx_));
        EXPECT_EQ(Ini(u"P1", u"DispLang", ini), u"1");
        EXPECT_EQ(Ini(u"P1", u"DefPaper", ini), cls == 5 ? u"1" : u"9");
        EXPECT_EQ(Ini(u"P1", u"DefUnit", ini), u"1");
        EXPECT_EQ(Ini(u"P1", u"QumaInstDone", ini), u"1");
    }
}

}  // namespace
