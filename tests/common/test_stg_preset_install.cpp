// The preset installer and the refresh of the preset list with the sample
// printer: a default restore file in the driver directory lists three
// default preset files; the installer makes their per-user copies in the
// settings directory and lists them; the refresh drops what no longer fits
// and adds what is missing; files outside the driver and settings
// directories are never read, and only the settings directories are ever
// copied over, deleted or written.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "option/option.h"
#include "sample_printer_fixture.h"
#include "settings/settings.h"
#include "settings/stg_default_restore.h"
#include "settings/stg_restore.h"
#include "settings/stg_user_lists.h"
#include "windows.h"
#include "winbase.h"

namespace {

constexpr char kDriverHost[] = "C/Windows/System32/spool/drivers/x64/3/";
constexpr WCHAR kDriverDir[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
constexpr WCHAR kDefaultFile[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QMDEF.rsd";

std::string Narrow(const WCHAR* s) {
    std::string out;
    for (; s != nullptr && *s != 0; ++s) out += static_cast<char>(*s);
    return out;
}

class StgPresetInstall : public SamplePrinterTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SamplePrinterTest::SetUp());
        ctx_ = Context();
        ASSERT_NE(ctx_, nullptr);
        ini_ = OptGetSettingsIniPath(ctx_);
        iniFile_ = ini_.c_str();
        language_ = Narrow(StgGetLanguageSectionName(ctx_));
        Set(ITEM_qdmOutputOption2TypeFin_QB, 0);  // the finisher is missing
        // Three default preset files; the third is meant for printers with a
        // finisher, the second has no name.
        PutDriverFile("QMPRE1.rsd", "setname=First\r\nsetcomment=one\r\ndmPrintQuality=600\r\n");
        PutDriverFile("QMPRE2.rsd", "setcomment=two\r\ndmPrintQuality=1200\r\n");
        PutDriverFile("QMPRE3.rsd", "setname=Third\r\n", "[condition]\r\nConditionOption0_0=!Opt_FINISHER\r\n");
        PutDefault({u"QMPRE1.rsd", u"%windir%QMPRE2.rsd", u".\\QMPRE3.rsd"});
        ASSERT_TRUE(StgIniWriteString(u"P1", RSD_KEY_DEFAULT_FILE, kDefaultFile, iniFile_));
    }

    void Set(uint16_t id, int64_t v) const { OptSetItemValue(ctx_, id, v); }
    void PutDriverFile(const std::string& leaf, const std::string& language, const std::string& extra = "") const {
        WriteHostFile(kDriverHost + leaf, extra + "[" + language_ + "]\r\n" + language);
    }
    // The default restore file listing the given files.
    void PutDefault(std::initializer_list<const WCHAR*> files) const {
        std::string text = "[" + language_ + "]\r\nNumDeficonfiles=" + std::to_string(files.size()) + "\r\n";
        int i = 1;
        for (const WCHAR* f : files) text += "Deficonfiles" + std::to_string(i++) + "=" + Narrow(f) + "\r\n";
        WriteHostFile(std::string(kDriverHost) + "QMDEF.rsd", text);
    }
    // The preset list as "file|name|comment" lines.
    std::vector<std::u16string> List() const {
        std::vector<std::u16string> out;
        const int32_t n = StgGetPresetCount(ctx_);
        for (int32_t i = 0; i < n; ++i) {
            WCHAR key[32];
            std::u16string line = Ini(u"P1", StgFormatPresetKey(key, 32, i, PRESET_KEY_FILE));
            line += u"|" + Ini(u"P1", StgFormatPresetKey(key, 32, i, PRESET_KEY_NAME));
            line += u"|" + Ini(u"P1", StgFormatPresetKey(key, 32, i, PRESET_KEY_COMMENT));
            out.push_back(line);
        }
        return out;
    }
    void AddEntry(const WCHAR* file, const WCHAR* name) const { OptAddPresetListEntry(ctx_, file, name, u""); }
    std::u16string Language() const { return std::u16string(language_.begin(), language_.end()); }

    DriverContext* ctx_ = nullptr;
    std::u16string ini_;
    std::string language_;
};

constexpr DWORD kInstall = PRESET_INST_INSTALL | PRESET_INST_CHECK | PRESET_INST_ADD | PRESET_INST_SYNC;

TEST_F(StgPresetInstall, InstallListsTheCopiesThatFitAndMarksASettingsDefaultFileDone) {
    AddEntry(u"C:\\_quma\\old.rsr", u"Old");
    EXPECT_EQ(StgInstallDefaultPresets(kDefaultFile, nullptr, kInstall, ctx_, 0, nullptr), TRUE);
    // Install mode with the checks keeps the list; the third file needs a
    // finisher.
    const std::vector<std::u16string> expected = {u"C:\\_quma\\old.rsr|Old|", u"C:\\_quma\\QMPRE1.rsr|First|one",
                                                  u"C:\\_quma\\QMPRE2.rsr|NoName|two"};
    EXPECT_EQ(List(), expected);
    // The copies exist, carry the model's header and their file's values.
    EXPECT_EQ(Ini(u"P1", u"RstVersion", u"C:\\_quma\\QMPRE1.rsr"), u"322");
    EXPECT_EQ(Ini(u"P1", u"dmPrintQuality", u"C:\\_quma\\QMPRE2.rsr"), u"1200");
    // The driver directory is never written: only a default restore file
    // of the settings directory is marked done.
    EXPECT_EQ(Ini(Language().c_str(), RSD_KEY_INSTALL_DONE, kDefaultFile), u"<absent>");
    WriteHostFile("C/_quma/QMDEF.rsd", ReadHostFile(std::string(kDriverHost) + "QMDEF.rsd"));
    EXPECT_EQ(StgInstallDefaultPresets(u"C:\\_quma\\QMDEF.rsd", nullptr, kInstall, ctx_, 0, nullptr), TRUE);
    EXPECT_EQ(Ini(Language().c_str(), RSD_KEY_INSTALL_DONE, u"C:\\_quma\\QMDEF.rsd"), u"1");
    EXPECT_EQ(StgGetDefaultRestoreFile(nullptr, ctx_), FALSE);
}

TEST_F(StgPresetInstall, FlagsDecideClearingRebuildingAndDeleting) {
    // Without the install bit the list is cleared first; without the checks
    // only the disable list counts.
    AddEntry(u"C:\\_quma\\old.rsr", u"Old");
    EXPECT_EQ(StgInstallDefaultPresets(kDefaultFile, nullptr, PRESET_INST_ADD, ctx_, 0, nullptr), TRUE);
    EXPECT_EQ(List().size(), 3u);
    EXPECT_FALSE(StgFileExists(u"C:\\_quma\\QMPRE1.rsr"));  // nothing copied without 0x2 or 0x10

    // 0x10 rebuilds the copies of added files; 0x20 deletes them again.
    EXPECT_EQ(StgInstallDefaultPresets(kDefaultFile, nullptr, PRESET_INST_ADD | PRESET_INST_REBUILD, ctx_, 0, nullptr),
              TRUE);
    EXPECT_EQ(Ini(u"P1", u"dmPrintQuality", u"C:\\_quma\\QMPRE1.rsr"), u"600");
    EXPECT_EQ(StgInstallDefaultPresets(kDefaultFile, nullptr, PRESET_INST_DELETE, ctx_, 0, nullptr), TRUE);
    EXPECT_FALSE(StgFileExists(u"C:\\_quma\\QMPRE1.rsr"));

    // 0x2 with 0x1000 keeps an existing copy as it is.
    WriteHostFile("C/_quma/QMPRE1.rsr", "[P1]\r\ndmPrintQuality=300\r\n");
    StgInstallDefaultPresets(kDefaultFile, nullptr, PRESET_INST_SYNC | PRESET_INST_KEEP_COPY, ctx_, 0, nullptr);
    EXPECT_EQ(Ini(u"P1", u"dmPrintQuality", u"C:\\_quma\\QMPRE1.rsr"), u"300");
    StgInstallDefaultPresets(kDefaultFile, nullptr, PRESET_INST_SYNC, ctx_, 0, nullptr);
    EXPECT_EQ(Ini(u"P1", u"dmPrintQuality", u"C:\\_quma\\QMPRE1.rsr"), u"600");

    // Nothing to install: 1; a settings INI without a drive letter: 0.
    PutDefault({});
    EXPECT_EQ(StgInstallDefaultPresets(kDefaultFile, nullptr, PRESET_INST_ADD, ctx_, 0, nullptr), TRUE);
    PutDefault({u"QMPRE1.rsd"});
    lstrcpynW(ctx_->work->settingsIniPath, u"QM52T417.ini", MAX_PATH);
    EXPECT_EQ(StgInstallDefaultPresets(kDefaultFile, nullptr, PRESET_INST_ADD, ctx_, 0, nullptr), FALSE);
}

TEST_F(StgPresetInstall, RefreshDropsWhatNoLongerFitsAndAddsWhatIsMissing) {
    // The finisher was there when QMPRE3 was listed; it is gone now.
    WriteHostFile("C/_quma/QMPRE3.rsr", "[condition]\r\nConditionOption0_0=!Opt_FINISHER\r\n[P1]\r\nx=1\r\n");
    AddEntry(u"C:\\_quma\\QMPRE3.rsr", u"Third");
    AddEntry(u"C:\\_quma\\mine.rsr", u"Mine");          // not a default file: stays
    AddEntry(u"D:\\elsewhere\\qmpre2.rsr", u"Lookalike");  // QMPRE2's leaf, another folder and case
    // Judged first without a change: one entry would go.
    const std::vector<std::u16string> listed = List();
    uint32_t drops = 99;
    EXPECT_EQ(StgCountPresetsToDrop(ctx_, &drops), TRUE);
    EXPECT_EQ(drops, 1u);
    EXPECT_EQ(List(), listed);
    EXPECT_EQ(StgRefreshPresetList(ctx_, nullptr), TRUE);
    // The first default file is never added by a refresh, QMPRE2 is listed
    // by its leaf already, QMPRE3 was dropped and is not added back.
    const std::vector<std::u16string> expected = {u"C:\\_quma\\mine.rsr|Mine|", u"D:\\elsewhere\\qmpre2.rsr|Lookalike|"};
    EXPECT_EQ(List(), expected);

    // With the lookalike gone, QMPRE2 is added, rebuilt to the model's header.
    OptClearPresetList(ctx_);
    AddEntry(u"C:\\_quma\\mine.rsr", u"Mine");
    EXPECT_EQ(StgRefreshPresetList(ctx_, nullptr), TRUE);
    const std::vector<std::u16string> added = {u"C:\\_quma\\mine.rsr|Mine|", u"C:\\_quma\\QMPRE2.rsr|NoName|two"};
    EXPECT_EQ(List(), added);
    EXPECT_EQ(Ini(u"P1", u"RstVersion", u"C:\\_quma\\QMPRE2.rsr"), u"322");
}

TEST_F(StgPresetInstall, RefreshLeavesTheListAloneWhenTheDefaultsAreIncomplete) {
    AddEntry(u"C:\\_quma\\mine.rsr", u"Mine");
    const std::vector<std::u16string> before = List();
    const std::string missing = "[" + language_ + "]\r\nNumDeficonfiles=3\r\nDeficonfiles1=QMPRE1.rsd\r\n"
                                "Deficonfiles3=QMPRE3.rsd\r\n";
    const std::string noCount = "[" + language_ + "]\r\nDeficonfiles1=QMPRE1.rsd\r\n";
    const std::string badName = "[" + language_ + "]\r\nNumDeficonfiles=1\r\nDeficonfiles1=QMPRE1.longext\r\n";
    for (const std::string& text : {missing, noCount, badName}) {
        SCOPED_TRACE(text);
        WriteHostFile(std::string(kDriverHost).append("QMDEF.rsd"), text);
        EXPECT_EQ(StgRefreshPresetList(ctx_, nullptr), FALSE);
        EXPECT_EQ(List(), before);
    }
    ASSERT_TRUE(StgIniWriteString(u"P1", RSD_KEY_DEFAULT_FILE, nullptr, iniFile_));
    EXPECT_EQ(StgRefreshPresetList(ctx_, nullptr), FALSE);
    EXPECT_EQ(List(), before);
}

// Two processes refresh the same list over and over: each refresh reads the
// list, clears it and writes it back, so only the settings mutex keeps one
// from reading the list while the other has half rewritten it.
TEST_F(StgPresetInstall, ConcurrentRefreshesLoseNoEntry) {
    std::vector<std::u16string> expected;
    for (char16_t c = u'a'; c < u'a' + 8; ++c) {
        const std::u16string file = u"C:\\_quma\\mine" + std::u16string(1, c) + u".rsr";
        AddEntry(file.c_str(), u"Mine");
        expected.push_back(file + u"|Mine|");
    }
    expected.push_back(u"C:\\_quma\\QMPRE2.rsr|NoName|two");
    // Each process opens the settings mutex of its own.
    StgFreeProcessLocks();
    std::fflush(nullptr);
    auto run = [this] {
        for (int i = 0; i < 15; ++i)
            if (!StgRefreshPresetList(ctx_, nullptr)) return false;
        return true;
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(run() ? 0 : 1);
    const bool ok = run();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(ok);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(List(), expected);
}

TEST_F(StgPresetInstall, AFullListTakesNoMoreDefaults) {
    for (int i = 0; i < 16; ++i) AddEntry((u"C:\\_quma\\p" + std::u16string(1, u'a' + i) + u".rsr").c_str(), u"P");
    EXPECT_EQ(StgRefreshPresetList(ctx_, nullptr), TRUE);
    EXPECT_EQ(StgGetPresetCount(ctx_), 16);
    EXPECT_EQ(Ini(u"P1", u"PresetList15", iniFile_), u"C:\\_quma\\pp.rsr");
}

TEST_F(StgPresetInstall, FilesOutsideTheDriverAndSettingsFoldersAreNeverUsed) {
    // "..\" climbs from the system folder to C:\Windows\QMOUT.rsd, another
    // drive, a UNC name, a "/" that climbs, and a link in the settings
    // folder to the first: none is read, listed, copied or synchronised.
    WriteHostFile("C/Windows/QMOUT.rsd", "[" + language_ + "]\r\nsetname=Outside\r\n");
    PutDriverFile("QMOUT.rsd", "setname=Driver copy\r\n");
    WriteHostFile("D/QMFAR.rsd", "[" + language_ + "]\r\nsetname=Far\r\n");
    WriteHostFile("C/Windows/System32/spool/drivers/QMESC.rsd", "[" + language_ + "]\r\nsetname=Escaped\r\n");
    ASSERT_TRUE(CreateSymbolicLinkW(u"C:\\_quma\\QMLNK.rsd", u"C:\\Windows\\QMOUT.rsd", 0));
    PutDefault({u"..\\QMOUT.rsd", u"D:\\QMFAR.rsd", u"\\\\server\\share\\QMUNC.rsd", u"sub/../../QMESC.rsd",
                u"C:\\_quma\\QMLNK.rsd"});
    EXPECT_EQ(StgInstallDefaultPresets(kDefaultFile, nullptr, kInstall, ctx_, 0, nullptr), TRUE);
    EXPECT_EQ(List(), std::vector<std::u16string>{});
    EXPECT_EQ(Ini(Language().c_str(), u"setname", u"C:\\Windows\\QMOUT.rsd"), u"Outside");
    for (const WCHAR* copy : {u"C:\\_quma\\QMOUT.rsr", u"C:\\_quma\\QMFAR.rsr", u"C:\\_quma\\QMUNC.rsr",
                              u"C:\\QMESC.rsr", u"C:\\_quma\\QMESC.rsr", u"C:\\_quma\\QMLNK.rsr"})
        EXPECT_FALSE(StgFileExists(copy));
    // A default restore file named outside is not used either.
    ASSERT_TRUE(StgIniWriteString(u"P1", RSD_KEY_DEFAULT_FILE, u"C:\\Windows\\QMOUT.rsd", iniFile_));
    WCHAR named[MAX_PATH] = {u'x'};
    EXPECT_EQ(StgGetDefaultRestoreFile(named, ctx_), FALSE);
    EXPECT_EQ(named[0], 0);

    struct Case {
        const WCHAR* path;
        BOOL driverDir;
        BOOL allowed;
    };
    const Case cases[] = {
        {u"C:\\_quma\\a.rsr", FALSE, TRUE},
        {u"c:\\_QUMA\\sub\\a.rsr", FALSE, TRUE},
        {u"C:\\_quma", FALSE, FALSE},
        {u"C:\\_quma\\", FALSE, FALSE},
        {u"C:\\_qumaX\\a.rsr", FALSE, FALSE},
        {u"C:\\_quma\\..\\a.rsr", FALSE, FALSE},
        {u"C:\\_quma\\.. \\a.rsr", FALSE, FALSE},
        {u"C:\\_quma\\.\\a.rsr", FALSE, TRUE},
        {u"C:\\_quma\\a/../../b.rsr", FALSE, FALSE},
        {u"C:\\_quma\\\\a.rsr", FALSE, FALSE},
        {u"C:\\_quma\\a.rsr:stream", FALSE, FALSE},
        {u"D:\\_quma\\a.rsr", FALSE, FALSE},
        {u"\\\\?\\C:\\_quma\\a.rsr", FALSE, FALSE},
        {u"_quma\\a.rsr", FALSE, FALSE},
        {u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QMDEF.rsd", TRUE, TRUE},
        {u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QMDEF.rsd", FALSE, FALSE},
        {u"C:\\Windows\\QMOUT.rsd", TRUE, FALSE},
        {u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\sub\\QMDEF.rsd", TRUE, FALSE},  // not its own source
        {u"C:\\_quma\\QMLNK.rsd", TRUE, FALSE},
        {nullptr, TRUE, FALSE},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(StgIsInstallTargetAllowed(cases[i].path, cases[i].driverDir, ctx_), cases[i].allowed);
    }
}

TEST_F(StgPresetInstall, SmallReadersAndTheTrialImport) {
    WCHAR path[MAX_PATH] = {u'x'};
    EXPECT_EQ(StgGetDefaultRestoreFile(path, ctx_), TRUE);
    EXPECT_EQ(std::u16string(path), kDefaultFile);

    WCHAR name[RSD_SET_TEXT_CCH];
    WCHAR comment[RSD_SET_TEXT_CCH];
    const std::u16string pre2 = std::u16string(kDriverDir) + u"QMPRE2.rsd";
    EXPECT_EQ(StgReadPresetSetName(pre2.c_str(), Language().c_str(), name, comment), TRUE);
    EXPECT_EQ(std::u16string(name), u"");
    EXPECT_EQ(std::u16string(comment), u"two");
    EXPECT_EQ(StgReadPresetSetName(pre2.c_str(), u"nosection", name, comment), FALSE);
    EXPECT_EQ(StgReadPresetSetName(pre2.c_str(), nullptr, name, comment), FALSE);

    PresetRecord records[2] = {};
    lstrcpynW(records[0].path, u"C:\\_quma\\abcdefgh1.rsr", MAX_PATH);
    lstrcpynW(records[1].path, u"C:\\x\\QMPRE2.rsr", MAX_PATH);
    struct Case {
        const WCHAR* path;
        BOOL found;
        uint32_t index;
    };
    const Case cases[] = {
        {u"D:\\y\\ABCDEFGH2.rsd", TRUE, 0},  // 8 characters, any case, any folder
        {u"qmpre2.rsd", TRUE, 1},
        {u"C:\\_quma\\abcdefg.rsr", FALSE, 0},
        {u"C:\\_quma\\QMPRE3.rsr", FALSE, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        uint32_t index = 99;
        EXPECT_EQ(StgFindPresetByLeaf(cases[i].path, 2, records, &index), cases[i].found);
        if (cases[i].found) {
            EXPECT_EQ(index, cases[i].index);
        }
    }

    // Batch installation: a key of the common settings directory's INI.
    EXPECT_EQ(StgHasBatchInstallRestore(ctx_), FALSE);
    ASSERT_TRUE(StgIniWriteString(u"P1", RSD_KEY_BATCH_FILE, u"C:\\_quma\\batch.rsr", kSampleSettingsIni));
    EXPECT_EQ(StgHasBatchInstallRestore(ctx_), TRUE);

    // A trial import leaves the values as they were; a preset of another
    // model is left to the loading (accepted).
    WriteHostFile("C/_quma/trial.rst", "[P1]\r\nRstVersion=322\r\nRstMachine=96\r\nRstLanguage=" +
                                           std::to_string(Value(ctx_, ITEM_qdmLanguageID)) +
                                           "\r\ndmPrintQuality=1200\r\n");
    WriteHostFile("C/_quma/foreign.rst", "[P1]\r\nRstVersion=322\r\nRstMachine=7\r\n");
    Set(ITEM_dmPrintQuality, 300);
    const std::vector<uint8_t> before(ctx_->values, ctx_->values + OptGetValueBlockSize());
    EXPECT_EQ(StgIsPresetTrialAccepted(u"C:\\_quma\\trial.rst", ctx_), TRUE);
    EXPECT_EQ(StgIsPresetTrialAccepted(u"C:\\_quma\\foreign.rst", ctx_), TRUE);
    EXPECT_EQ(OptGetRestoreResult(ctx_), static_cast<uint32_t>(RST_VERSION_MISMATCH));
    EXPECT_EQ(std::vector<uint8_t>(ctx_->values, ctx_->values + OptGetValueBlockSize()), before);
}

}  // namespace
