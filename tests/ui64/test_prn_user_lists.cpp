// The printer's user lists as the sheets and the set-up use them: a preset
// that does not fit falls back to slot 0 with one warning, "Readonly"
// survives a rewrite, per-user preset names are never handed out twice,
// quality set files are given in slot order, stamps are deleted without
// breaking the count, and the model's user sizes.

#include <string>

#include "plat_test.h"
#include "prn_user_lists.h"
#include "settings/stg_restore.h"
#include "settings/stg_user_lists.h"
#include "ui_fixture.h"

namespace {

class PrnUserLists : public UiPrinterTest {
protected:
    void SetUp() override {
        UiPrinterTest::SetUp();
        ctx_ = Context();
        ASSERT_NE(ctx_, nullptr);
        ini_ = OptGetSettingsIniPath(ctx_);
        iniFile_ = ini_.c_str();
        language_ = StgGetLanguageSectionName(ctx_);
    }
    void Put(const WCHAR* key, const WCHAR* value) const { ASSERT_TRUE(StgIniWriteString(u"P1", key, value, iniFile_)); }
    void SetText(uint16_t id, const WCHAR* text) const { OptSetItemText(ctx_, OptFindItem(ctx_, id), text); }
    // A preset file holding dmPaperSize = paper, under slot's key.
    void MakePreset(int32_t slot, const WCHAR* file, int64_t paper, const WCHAR* name) const {
        OptSetItemValue(ctx_, ITEM_dmPaperSize, paper);
        const std::u16string key = u"PresetList" + std::u16string(1, static_cast<char16_t>(u'0' + slot));
        Put(key.c_str(), file);
        Put((key + u"Name").c_str(), name);
        ASSERT_EQ(StgExportRestoreFile(printer_, file, RST_CLASS_PRESET, ctx_), 1);
    }

    DriverContext* ctx_ = nullptr;
    std::u16string ini_;
    std::u16string language_;
};

TEST_F(PrnUserLists, PresetThatDoesNotFitFallsBackToSlotZeroWithOneWarning) {
    MakePreset(0, u"C:\\_quma\\zero.rst", 9, u"Zero");
    MakePreset(1, u"C:\\_quma\\one.rst", 1, u"One");
    struct Case {
        const char* name;
        const char* machine;  // "RstMachine" written into slot 1's file, or null
        int64_t paper;
        bool warned;
    } cases[] = {
        {"fits", nullptr, 1, false},
        {"another machine", "4242", 9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.machine != nullptr) {
            const std::u16string m(c.machine, c.machine + strlen(c.machine));
            ASSERT_TRUE(StgIniWriteString(u"P1", RST_KEY_MACHINE, m.c_str(), u"C:\\_quma\\one.rst"));
        }
        StgPresetSnapshot(ctx_, nullptr, PRESET_SNAPSHOT_FREE);
        OptSetItemValue(ctx_, ITEM_dmPaperSize, 5);
        const DWORD boxes = PlatGetMessageBoxCount();
        EXPECT_TRUE(PrnApplyPresetByKey(ctx_, u"PresetList1"));
        EXPECT_EQ(Value(ctx_, ITEM_dmPaperSize), c.paper);
        EXPECT_EQ(PlatGetMessageBoxCount() - boxes, c.warned ? 1u : 0u);
        PLAT_MESSAGE_BOX box{};
        if (c.warned && PlatGetMessageBox(PlatGetMessageBoxCount() - 1, &box)) {
            // The warning names the file that could not be used.
            const std::u16string text(box.text);
            EXPECT_NE(text.find(u"C:\\_quma\\one.rst"), std::u16string::npos) << Narrow(text);
            EXPECT_EQ(text.find(u"%s"), std::u16string::npos);
        }
        EXPECT_EQ(std::string(PrnGetPresetNameBuffer(ctx_)), "One");  // the failed slot's name stays
        EXPECT_EQ(Ini(u"P1", u"PresetList1"), c.warned ? u"" : u"C:\\_quma\\one.rst");
    }
    // Any slot outside the list empties the name and comment and imports nothing.
    OptSetItemValue(ctx_, ITEM_dmPaperSize, 5);
    PrnApplyPresetSlot(ctx_, -1);
    EXPECT_EQ(std::string(PrnGetPresetNameBuffer(ctx_)), "");
    EXPECT_EQ(Value(ctx_, ITEM_dmPaperSize), 5);
}

TEST_F(PrnUserLists, RewriteKeepsReadonlyAndSavingGivesPrinterLevelSetsAUserFile) {
    MakePreset(0, u"C:\\_quma\\zero.rst", 9, u"Zero");
    MakePreset(1, u"C:\\_quma\\one.rst", 1, u"One");
    Put(u"Count", u"2");
    ASSERT_TRUE(StgIniWriteString(u"P1", u"Readonly", u"1", u"C:\\_quma\\one.rst"));
    EXPECT_TRUE(PrnIsPresetSlotWritable(ctx_, 0));
    EXPECT_FALSE(PrnIsPresetSlotWritable(ctx_, 1));
    EXPECT_FALSE(PrnIsPresetSlotWritable(ctx_, 16));
    OptSetItemValue(ctx_, ITEM_dmPaperSize, 5);
    PrnRewritePresetFiles(ctx_);
    EXPECT_EQ(Ini(u"P1", u"Readonly", u"C:\\_quma\\one.rst"), u"1");
    EXPECT_EQ(Ini(u"P1", u"PresetList1Name"), u"One");
    EXPECT_EQ(Value(ctx_, ITEM_dmPaperSize), 5);  // the values are put back

    struct Case {
        const WCHAR* file;
        const WCHAR* after;
    } cases[] = {
        {u"C:\\_quma\\mine.rst", u"C:\\_quma\\mine.rst"},
        {u"C:\\_quma\\printer.rsr", u"C:\\_quma\\user0000.rst"},
        {u"", u"C:\\_quma\\user0000.rst"},
    };
    for (const Case& c : cases) {
        Put(u"PresetList2", c.file);
        EXPECT_TRUE(PrnAssignUserPresetFile(ctx_, 2));
        EXPECT_EQ(Ini(u"P1", u"PresetList2"), c.after);
    }
}

TEST_F(PrnUserLists, UsedUserNamesAreNeverHandedOutAgain) {
    WCHAR name[MAX_PATH];
    WriteHostFile("C/_quma/user0000.rst", "[P1]\r\nRstMachine=1\r\n");
    WriteHostFile("C/_quma/user0001.rst", "[P1]\r\nRstMachine=0\r\n");
    ASSERT_TRUE(PrnMakeUserRestoreFileName(ctx_, name, MAX_PATH));
    EXPECT_EQ(std::u16string(name), u"C:\\_quma\\user0001.rst");
    for (int i = 0; i < 10000; ++i) {
        char leaf[40];
        snprintf(leaf, sizeof leaf, "C/_quma/user%04d.rst", i);
        WriteHostFile(leaf, "[P1]\r\nRstMachine=1\r\n");
    }
    Put(u"PresetList3", u"");
    EXPECT_FALSE(PrnMakeUserRestoreFileName(ctx_, name, MAX_PATH));
    EXPECT_EQ(std::u16string(name), u"");
    EXPECT_FALSE(PrnAssignUserPresetFile(ctx_, 3));
    EXPECT_EQ(Ini(u"P1", u"PresetList3"), u"");  // the slot is left as it was
}

// A quality slot is given a set file only when every slot before it has
// one, so that the slots below "QualityCount" all name a file; the count
// grows to take a new slot in, and a slot with a file keeps it.
TEST_F(PrnUserLists, QualitySetFilesAreGivenInSlotOrder) {
    const std::u16string kOwn = u"C:\\_quma\\own.rst";
    const std::u16string kNew = u"C:\\_quma\\user0000.rst";
    struct Case {
        const char* name;
        const char16_t* count;  // "QualityCount" before (null: none)
        const char16_t* slot0;  // "QualityList0" before (null: none)
        const char16_t* slot1;
        int32_t slot;
        bool given;
        std::u16string key;  // the slot's key afterwards ("<absent>": none)
        std::u16string countAfter;  // "QualityCount" afterwards
    } cases[] = {
        {"first slot of a fresh list", nullptr, nullptr, nullptr, 0, true, kNew, u"1"},
        {"a slot after a free one", nullptr, nullptr, nullptr, 1, false, u"<absent>", u"<absent>"},
        {"a slot with its file", u"1", kOwn.c_str(), nullptr, 0, true, kOwn, u"1"},
        {"the next slot", u"1", kOwn.c_str(), nullptr, 1, true, kNew, u"2"},
        {"a gap below the count", u"2", nullptr, kOwn.c_str(), 0, true, kNew, u"2"},
        {"a negative slot", u"1", kOwn.c_str(), nullptr, -1, false, u"<absent>", u"1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(u"QualityCount", c.count);
        Put(u"QualityList0", c.slot0);
        Put(u"QualityList1", c.slot1);
        EXPECT_EQ(PrnAssignQualitySetFile(ctx_, c.slot) != FALSE, c.given);
        if (c.slot >= 0) {
            EXPECT_EQ(Ini(u"P1", c.slot == 0 ? u"QualityList0" : u"QualityList1"), c.key);
        }
        EXPECT_EQ(Ini(u"P1", u"QualityCount"), c.countAfter);
    }
}

TEST_F(PrnUserLists, DeletingAStampMovesTheLaterOnesDown) {
    const WCHAR* texts[] = {u"A", u"B", u"C"};
    for (uint32_t i = 0; i < 3; ++i) {
        SetText(ITEM_wdmWmChar, texts[i]);
        ASSERT_EQ(StgSaveStamp(ctx_, i), 1);
    }
    EXPECT_TRUE(PrnDeleteStampEntry(ctx_, 0));
    EXPECT_EQ(StgGetStampCount(ctx_), 2);
    for (uint32_t i = 0; i < 2; ++i) {
        StgLoadStamp(ctx_, i);
        EXPECT_EQ(Text(ctx_, ITEM_wdmWmChar), texts[i + 1]);
    }
    // An index at or beyond the count, or an empty list, changes nothing.
    EXPECT_FALSE(PrnDeleteStampEntry(ctx_, 2));
    ASSERT_TRUE(StgSetStampCount(ctx_, 0));
    EXPECT_FALSE(PrnDeleteStampEntry(ctx_, 0));
    EXPECT_EQ(Ini(language_.c_str(), u"StampCount"), u"0");
}

TEST_F(PrnUserLists, ModelUserSizes) {
    const std::string modelIni = Narrow(OptGetModelIniPath(ctx_));
    std::string host = modelIni.substr(0, 1) + modelIni.substr(2);
    for (char& ch : host)
        if (ch == '\\') ch = '/';
    const std::string lang = Narrow(language_);
    for (const char* count : {"9", "10", "11"}) {
        WriteHostFile(host, "[" + lang + "]\r\nFreeSizeCount=" + count + "\r\n");
        EXPECT_EQ(PrnGetModelFreeSizeCount(ctx_), std::string(count) == "10" ? 10 : 0) << count;
    }
    // Without size sections every entry is A4 portrait in tray 4; a section
    // gives its own values.
    WriteHostFile(host, "[FreeSize3" + lang + "]\r\nwdmFreeSizeWidth=5000\r\nwdmFreeSizeTray=2\r\n");
    PrnLoadFreeSizeTable(ctx_);
    for (uint32_t i = 0; i < 10; ++i) {
        const FreeSizeEntry* e = StgGetFreeSizeEntry(ctx_, i);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->width, i == 3 ? 5000 : 9921) << i;
        EXPECT_EQ(e->length, 14031);
        EXPECT_EQ(e->tray, i == 3 ? 2 : 4);
        EXPECT_EQ(e->orientation, 1);
    }
}

}  // namespace
