// The model INI's user lists carried into a printer's settings INI: when a
// full migration runs, what a batch installation copies and marks, and the
// repair of lists with missing values.

#include <string>

#include "plat_test.h"
#include "prn_migrate.h"
#include "prn_user_lists.h"
#include "settings/stg_user_lists.h"
#include "ui_fixture.h"

namespace {

const char kModelIniHost[] = "C/Windows/System32/spool/drivers/x64/3/QM52T419.ini";
const WCHAR kModelIni[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QM52T419.ini";

class PrnMigrate : public UiPrinterTest {
protected:
    void SetUp() override {
        UiPrinterTest::SetUp();
        ctx_ = Context();
        ASSERT_NE(ctx_, nullptr);
        ini_ = OptGetSettingsIniPath(ctx_);
        iniFile_ = ini_.c_str();
        lang_ = Narrow(StgGetLanguageSectionName(ctx_));
        wlang_.assign(lang_.begin(), lang_.end());
    }
    std::u16string Section(const char* prefix, int index) const {
        return std::u16string(prefix, prefix + strlen(prefix)) + static_cast<char16_t>(u'0' + index) + wlang_;
    }
    std::string S(const char* prefix, int index) const { return prefix + std::to_string(index) + lang_; }
    void Put(const std::u16string& section, const WCHAR* key, const WCHAR* value) const {
        ASSERT_TRUE(StgIniWriteString(section.c_str(), key, value, iniFile_));
    }
    // A complete stamp of the given kind in the settings INI (every item set).
    void CompleteStamp(int index, int kind) const {
        OptSetItemValue(ctx_, ITEM_qdmWmKind, kind);
        for (uint16_t id : {ITEM_wdmWmChar, ITEM_wdmWmCharName, ITEM_wdmWmImage, ITEM_wdmWmImageName, ITEM_wdmWmFontName,
                            ITEM_wdmWmFont})
            OptSetItemText(ctx_, OptFindItem(ctx_, id), u"x");
        ASSERT_TRUE(StgSaveStamp(ctx_, static_cast<uint32_t>(index)));
    }
    DriverContext* ctx_ = nullptr;
    std::u16string ini_;
    std::string lang_;
    std::u16string wlang_;
};

TEST_F(PrnMigrate, FullMigrationRunsForANewOrOtherMajorSettingsFile) {
    WriteHostFile(kModelIniHost, "[" + lang_ + "]\r\nRstVersion=322\r\nFreeSizeCount=1\r\nStampCount=1\r\n"
                                 "bIsBIDISupportForQUMA=1\r\n[" + S("FreeSize", 0) + "]\r\nRstVersion=322\r\n"
                                 "wdmFreeSizeWidth=5000\r\n[" + S("Stamp", 0) + "]\r\nwdmWmChar=TOP\r\n");
    struct Case {
        const WCHAR* version;  // the target's "RstVersion"; null: absent
        bool migrated;
    } cases[] = {{u"315", false}, {u"215", true}, {nullptr, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version != nullptr ? Narrow(c.version) : "absent");
        Put(wlang_, u"RstVersion", c.version);
        Put(Section("FreeSize", 0), u"wdmFreeSizeWidth", u"1");
        Put(wlang_, u"bIsBIDISupportForQUMA", u"0");
        EXPECT_TRUE(PrnMigrateUserLists(iniFile_, kModelIni, ctx_));
        EXPECT_EQ(Ini(Section("FreeSize", 0).c_str(), u"wdmFreeSizeWidth"), c.migrated ? u"5000" : u"1");
        EXPECT_EQ(Ini(wlang_.c_str(), u"bIsBIDISupportForQUMA"), c.migrated ? u"1" : u"0");
        if (c.migrated) {
            EXPECT_EQ(Ini(Section("Stamp", 0).c_str(), u"wdmWmChar"), u"TOP");
            // a key the model INI does not fill is not copied
            EXPECT_EQ(Ini(Section("Stamp", 0).c_str(), u"wdmWmImage"), u"<absent>");
            EXPECT_EQ(Ini(wlang_.c_str(), u"RstVersion"), u"322");
        }
    }
}

// Counts of the model INI beyond their lists: the migration writes and
// copies no more than the list has, and a batch installation copies no
// user size beyond the option model's.
TEST_F(PrnMigrate, ModelCountsAreBoundedByTheirLists) {
    struct Case {
        const char* key;
        const char* prefix;
        uint32_t limit;
    };
    const Case cases[] = {{"FreeSizeCount", "FreeSize", FREE_SIZE_COUNT}, {"StampCount", "Stamp", STAMP_WORKING_INDEX}};
    std::string model = "[" + lang_ + "]\r\nRstVersion=322\r\nDefaultRst=def.rst\r\n";
    std::string sections, rst;
    for (const Case& c : cases) {
        model += std::string(c.key) + "=" + std::to_string(c.limit + 1) + "\r\n";
        const std::string beyond = "[" + S(c.prefix, static_cast<int>(c.limit)) + "]\r\nRstVersion=322\r\n";
        sections += beyond;
        rst += "[" + S(c.prefix, static_cast<int>(c.limit)) + "]\r\nwdmFreeSizeWidth=7000\r\n";
    }
    WriteHostFile(kModelIniHost, model + sections);
    WriteHostFile("C/Windows/System32/spool/drivers/x64/3/def.rst", rst);
    Put(wlang_, u"RstVersion", nullptr);  // a full migration
    EXPECT_TRUE(PrnMigrateUserLists(iniFile_, kModelIni, ctx_));
    EXPECT_TRUE(PrnApplyBatchUserSizes(iniFile_, kModelIni, ctx_));
    // The repair of incomplete stamps takes as many from the model.
    EXPECT_EQ(PrnGetModelStampCount(ctx_), static_cast<int32_t>(STAMP_WORKING_INDEX));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string key(c.key);
        EXPECT_EQ(Narrow(Ini(wlang_.c_str(), std::u16string(key.begin(), key.end()).c_str())), std::to_string(c.limit));
        const std::string beyond = S(c.prefix, static_cast<int>(c.limit));
        const std::u16string section(beyond.begin(), beyond.end());
        EXPECT_EQ(Ini(section.c_str(), u"RstVersion"), u"<absent>");
        EXPECT_EQ(Ini(section.c_str(), u"wdmFreeSizeWidth"), u"<absent>");
    }
}

TEST_F(PrnMigrate, BatchInstallationCopiesFilledSizesOnceAndKeepsTheModelTime) {
    WriteHostFile(kModelIniHost, "[" + lang_ + "]\r\nDefaultRst=def.rst\r\nFreeSizeCount=2\r\nRstVersion=322\r\n"
                                 "[PrinterInformation]\r\nVORNEINFO=info\r\n");
    WriteHostFile("C/Windows/System32/spool/drivers/x64/3/def.rst",
                  "[" + S("FreeSize", 1) + "]\r\nwdmFreeSizeWidth=7000\r\nwdmFreeSizeLength=\r\n");
    Put(Section("FreeSize", 1), u"wdmFreeSizeLength", u"8000");
    // The model INI carries an old time, which the mark must keep.
    HANDLE f = CreateFileW(kModelIni, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    const FILETIME old{0x12345678u, 0x01C00000u};
    SetFileTime(f, nullptr, nullptr, &old);
    CloseHandle(f);
    WIN32_FILE_ATTRIBUTE_DATA before{};
    ASSERT_TRUE(GetFileAttributesExW(kModelIni, GetFileExInfoStandard, &before));
    ASSERT_EQ(CompareFileTime(&before.ftLastWriteTime, &old), 0);

    ASSERT_TRUE(PrnMigrateModelSettingsEx(printer_, 1, ctx_, 1));
    EXPECT_EQ(Ini(Section("FreeSize", 1).c_str(), u"wdmFreeSizeWidth"), u"7000");
    EXPECT_EQ(Ini(Section("FreeSize", 1).c_str(), u"wdmFreeSizeLength"), u"8000");  // the file has none
    EXPECT_EQ(Ini(u"PrinterInformation", u"VORNEINFO"), u"info");
    EXPECT_EQ(Ini(PrnGetBatchInstallSection(), u"BatchInstallDone", kModelIni), u"1");
    WIN32_FILE_ATTRIBUTE_DATA after{};
    ASSERT_TRUE(GetFileAttributesExW(kModelIni, GetFileExInfoStandard, &after));
    EXPECT_EQ(CompareFileTime(&before.ftLastWriteTime, &after.ftLastWriteTime), 0);

    // A second batch installation with this driver finds the mark and skips.
    Put(Section("FreeSize", 1), u"wdmFreeSizeWidth", u"1");
    ASSERT_TRUE(PrnMigrateModelSettingsEx(printer_, 1, ctx_, 1));
    EXPECT_EQ(Ini(Section("FreeSize", 1).c_str(), u"wdmFreeSizeWidth"), u"1");
}

TEST_F(PrnMigrate, RepairCompletesListsWithMissingValues) {
    WriteHostFile(kModelIniHost, "[" + lang_ + "]\r\nFreeSizeCount=8\r\nStampCount=1\r\n[" + S("Stamp", 0) +
                                     "]\r\nRstVersion=322\r\nwdmWmCharName=MODEL\r\nwdmWmImage=MODEL\r\n");
    struct Case {
        const char* name;
        int kind;
        uint16_t emptied;  // the item left empty in stamp 0
        bool repaired;
    } cases[] = {
        {"text stamp without image name", 1, ITEM_wdmWmImageName, false},
        {"text stamp without text name", 1, ITEM_wdmWmCharName, true},
        {"image stamp without text", 2, ITEM_wdmWmChar, false},
        {"image stamp without image", 2, ITEM_wdmWmImage, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompleteStamp(0, c.kind);
        const WCHAR* key = OptGetItemName(ctx_, c.emptied);
        Put(Section("Stamp", 0), key, u"");
        Put(Section("Stamp", 0), u"wdmWmDensity", c.repaired ? u"55" : u"44");
        ASSERT_TRUE(PrnRepairUserLists(ctx_));
        // A repaired stamp takes the model's values where its own are empty.
        EXPECT_EQ(Ini(Section("Stamp", 0).c_str(), key), c.repaired ? u"MODEL" : u"");
        EXPECT_EQ(Ini(Section("Stamp", 0).c_str(), u"wdmWmDensity"), c.repaired ? u"55" : u"44");
    }

    // A user size with an empty name is complete; an empty tray has the
    // list rebuilt from the model, which with a count other than 10 has none.
    for (int i = 0; i < 10; ++i) {
        StgSelectFreeSize(ctx_, static_cast<uint32_t>(i));
        StgSaveFreeSize(ctx_, static_cast<uint32_t>(i));
    }
    Put(wlang_, u"FreeSizeCount", u"10");
    Put(Section("FreeSize", 2), u"wdmFreeSizeName", u"");
    ASSERT_TRUE(PrnRepairUserLists(ctx_));
    EXPECT_EQ(Ini(wlang_.c_str(), u"FreeSizeCount"), u"10");
    Put(Section("FreeSize", 2), u"wdmFreeSizeTray", u"");
    ASSERT_TRUE(PrnRepairUserLists(ctx_));
    EXPECT_EQ(Ini(wlang_.c_str(), u"FreeSizeCount"), u"0");
}

}  // namespace
