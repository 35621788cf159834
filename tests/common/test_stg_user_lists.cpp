// Presets, preset snapshots, user quality lists, stamps and the default font
// face: their keys, the snapshot byte rules, the watermark fix-up of a preset
// load, the stamp count rule, and stamps and quality lists carried through
// the settings INI and a settings restore file.

#include <gtest/gtest.h>

#include <string>

#include "core_flavour.h"
#include "option/opt_checks.h"
#include "option/opt_item_types.h"
#include "option/option.h"
#include "sample_printer_fixture.h"
#include "settings/settings.h"
#include "settings/stg_restore.h"
#include "settings/stg_user_lists.h"
#include "windows.h"

namespace {

// ---------------------------------------------------------------- keys and names

TEST(StgUserListsKeys, PresetAndQualityKeys) {
    // kind picks the suffix of the key, and key is the whole text expected for that index and
    // kind.
    struct Case {
        uint32_t index;
        int kind;
        const char16_t* key;
    };
    const Case presets[] = {
        {0, PRESET_KEY_FILE, u"PresetList0"},
        {15, PRESET_KEY_NAME, u"PresetList15Name"},
        {3, PRESET_KEY_COMMENT, u"PresetList3Comment"},
        {7, 9, u"PresetList7"},  // an unknown kind appends nothing
    };
    for (const Case& c : presets) {
        SCOPED_TRACE(c.index);
        // A fresh zeroed buffer for each case, so a text left by the case before cannot pass for a
        // result.
        WCHAR key[40] = {};
        EXPECT_EQ(std::u16string(StgFormatPresetKey(key, 40, c.index, c.kind)), c.key);
    }
    WCHAR key[40];
    // Quality keys are not held to the sixteen entries of the preset list: index 128 still gives a
    // full key.
    EXPECT_EQ(std::u16string(StgFormatQualityKey(key, 40, 128)), u"QualityList128");

    // A key that does not fit leaves an empty text, never a cut one.
    WCHAR small[12] = {u'x'};
    // PresetList1Name has 15 characters and needs 16 with its terminator, so 12 are too few.
    // PresetList1 has 11 and fits exactly. The x placed in the buffer shows that a failed call
    // clears old text.
    EXPECT_EQ(std::u16string(StgFormatPresetKey(small, 12, 1, PRESET_KEY_NAME)), u"");
    EXPECT_EQ(std::u16string(StgFormatPresetKey(small, 12, 1, PRESET_KEY_FILE)), u"PresetList1");
    // The result is compared as a pointer here, since building a string from a null pointer is
    // undefined.
    EXPECT_EQ(StgFormatQualityKey(nullptr, 40, 0), nullptr);
}

// Without a context there is no language to go by and the face is Arial. It has 5 characters and
// needs a buffer of 6, so a buffer of 5 ends up empty instead of holding a cut name that would
// match no font.
TEST(StgUserListsKeys, DefaultFontFace) {
    WCHAR face[32] = {};
    EXPECT_EQ(std::u16string(StgGetDefaultFontName(nullptr, face, 32)), u"Arial");
    WCHAR tight[5] = {u'x'};
    EXPECT_EQ(std::u16string(StgGetDefaultFontName(nullptr, tight, 5)), u"");
}

// ---------------------------------------------------------------- with the sample printer

class StgUserLists : public SamplePrinterTest {
protected:
    // The base SetUp runs first because the context and the printer come from it. The settings
    // path is taken from that context, so the steps cannot change places. A failed ASSERT here
    // keeps the test body from running.
    void SetUp() override {
        SamplePrinterTest::SetUp();
        ctx_ = Context();
        ASSERT_NE(ctx_, nullptr);
        ini_ = OptGetSettingsIniPath(ctx_);
        ASSERT_FALSE(ini_.empty());
        // This points into the buffer of ini_ and owns nothing. Assigning to ini_ later in a test
        // would leave it dangling.
        iniFile_ = ini_.c_str();
    }

    int64_t Get(uint16_t id) const { return Value(ctx_, id); }
    void Set(uint16_t id, int64_t v) const { OptSetItemValue(ctx_, id, v); }
    void SetText(uint16_t id, const WCHAR* text) const { OptSetItemText(ctx_, OptFindItem(ctx_, id), text); }
    std::u16string GetText(uint16_t id) const { return Text(ctx_, id); }
    // The ASSERT leaves only this helper. A failed write marks the test as failed, but the test
    // body goes on.
    void PutPrinterKey(const WCHAR* key, const WCHAR* value) const {
        ASSERT_TRUE(StgIniWriteString(u"P1", key, value, iniFile_));
    }
    std::u16string PrinterKey(const WCHAR* key) const { return Ini(u"P1", key); }
    // The section name depends on the context as well as on the index. It is copied into a string
    // on return, because the buffer it was built in ends with the call.
    std::u16string StampSection(uint32_t index) const {
        WCHAR name[40];
        return StgFormatStampSection(name, 40, index, ctx_);
    }
    // The live slot array of the context, not a copy: a pointer read through it before a call may
    // be freed or replaced by that call. Slot n belongs to key PresetListn, for n from 0 to 15.
    void *const* Slots() const { return ctx_->work->presetSnapshots; }

    DriverContext* ctx_ = nullptr;
    std::u16string ini_;
};

TEST_F(StgUserLists, ClearThenAddWritesTheFirstEntry) {
    // The count is read from its own key and not found by looking at entries: it gives 3 although
    // just one entry is written.
    PutPrinterKey(u"Count", u"3");
    PutPrinterKey(u"PresetList1", u"C:\\old\\b.rsr");
    EXPECT_EQ(StgGetPresetCount(ctx_), 3);
    StgPresetSnapshot(ctx_, u"PresetList0", PRESET_SNAPSHOT_CAPTURE);
    ASSERT_NE(Slots()[0], nullptr);

    // Clearing sets Count to 0 and frees the snapshots but deletes no entry. Count alone decides
    // which of the remaining keys belong to the list.
    OptClearPresetList(ctx_);
    EXPECT_EQ(PrinterKey(u"Count"), u"0");
    EXPECT_EQ(PrinterKey(u"PresetList1"), u"C:\\old\\b.rsr");  // old keys stay
    EXPECT_EQ(Slots()[0], nullptr);

    // Captured again so that the null slot checked after the add is the work of the add and not
    // left over from the clear.
    StgPresetSnapshot(ctx_, u"PresetList0", PRESET_SNAPSHOT_CAPTURE);
    // The new entry takes the index held in Count, here 0, and then raises Count to 1.
    OptAddPresetListEntry(ctx_, u"C:\\p\\a.rsr", u"Office", u"two-sided");
    EXPECT_EQ(PrinterKey(u"PresetList0"), u"C:\\p\\a.rsr");
    EXPECT_EQ(PrinterKey(u"PresetList0Name"), u"Office");
    EXPECT_EQ(PrinterKey(u"PresetList0Comment"), u"two-sided");
    EXPECT_EQ(PrinterKey(u"Count"), u"1");
    EXPECT_EQ(Slots()[0], nullptr);

    // Sixteen entries fill the list; a bad count adds nothing either.
    for (const char16_t* count : {u"16", u"-2"}) {
        // Copies exactly two characters, which holds because both counts are two characters long.
        // A longer count added here would be cut in the trace.
        SCOPED_TRACE(std::string(count, count + 2));
        PutPrinterKey(u"Count", count);
        OptAddPresetListEntry(ctx_, u"C:\\p\\z.rsr", u"Z", u"");
        EXPECT_EQ(PrinterKey(u"Count"), count);
        EXPECT_EQ(PrinterKey(u"PresetList16"), u"<absent>");
    }
}

TEST_F(StgUserLists, SnapshotAppliesOnlyTheBitsOfItsItems) {
    // qdmFuncSelectSort is a preset bit of the word it shares with
    // qdmFuncSelectBooklet, which is no preset item. put sets the sort,
    // booklet, quality, watermark id and watermark text.
    const auto put = [this](int64_t sort, int64_t booklet, int64_t quality, int64_t watermark, const WCHAR* text) {
        // Sort and booklet are set through their own items although they share a word, so a
        // snapshot that copied the whole word back would show up as a changed booklet.
        Set(ITEM_qdmFuncSelectSort, sort);
        Set(ITEM_qdmFuncSelectBooklet, booklet);
        Set(ITEM_dmPrintQuality, quality);
        Set(ITEM_qdmWmID, watermark);
        SetText(ITEM_wdmWmChar, text);
    };
    put(1, 0, 600, 4, u"DRAFT");
    EXPECT_EQ(StgPresetSnapshot(ctx_, u"PresetList2", PRESET_SNAPSHOT_CAPTURE), 0);
    // Kept to compare addresses later: capturing into a filled slot of the right size must not
    // allocate again.
    void* block = Slots()[2];
    ASSERT_NE(block, nullptr);

    // Every value now differs from the captured one, so each check below tells a restored value
    // from one that was left alone.
    put(0, 1, 300, 0, u"X");
    EXPECT_EQ(StgPresetSnapshot(ctx_, u"PresetList2", PRESET_SNAPSHOT_APPLY), 1);
    EXPECT_EQ(Get(ITEM_qdmFuncSelectSort), 1);
    EXPECT_EQ(Get(ITEM_qdmFuncSelectBooklet), 1);  // not a preset item: kept
    EXPECT_EQ(Get(ITEM_dmPrintQuality), 600);
    EXPECT_EQ(Get(ITEM_qdmWmID), 4);
    EXPECT_EQ(GetText(ITEM_wdmWmChar), u"DRAFT");

    // A second capture reuses the block and takes the current values.
    Set(ITEM_dmPrintQuality, 1200);
    StgPresetSnapshot(ctx_, u"PresetList2", PRESET_SNAPSHOT_CAPTURE);
    EXPECT_EQ(Slots()[2], block);
    // 1200 was captured last and 600 before it. Starting from 300, the apply shows which of the
    // two the block holds.
    Set(ITEM_dmPrintQuality, 300);
    StgPresetSnapshot(ctx_, u"PresetList2", PRESET_SNAPSHOT_APPLY);
    EXPECT_EQ(Get(ITEM_dmPrintQuality), 1200);

    // No slot: unknown or differently cased keys, an empty slot.
    Set(ITEM_dmPrintQuality, 300);
    for (const char16_t* key : {u"presetlist2", u"PresetList16", u"PresetList3", u""}) {
        // The trace shows the key by its length, as the 16-bit text is not narrowed here. Two of
        // the keys have 11 characters and so share the same trace.
        SCOPED_TRACE(std::u16string(key).size());
        EXPECT_EQ(StgPresetSnapshot(ctx_, key, PRESET_SNAPSHOT_APPLY), 0);
    }
    // A null key names no slot for an apply, whereas the free action takes it to mean all slots.
    EXPECT_EQ(StgPresetSnapshot(ctx_, nullptr, PRESET_SNAPSHOT_APPLY), 0);
    EXPECT_EQ(Get(ITEM_dmPrintQuality), 300);
}

TEST_F(StgUserLists, SnapshotOfAnotherItemSetIsRefused) {
    Set(ITEM_dmPrintQuality, 600);
    StgPresetSnapshot(ctx_, u"PresetList0", PRESET_SNAPSHOT_CAPTURE);
    // A stamp transfer marks further items as stamp items for the context:
    // the block no longer matches and is never read past its end.
    ItemRecord* pitch = OptFindItem(ctx_, ITEM_wdmWmLinePitch);
    ASSERT_NE(pitch, nullptr);
    // The item must start outside the stamp set. Otherwise raising the flag would not change the
    // set, and the old block would still match.
    ASSERT_EQ(pitch->flags & ITEM_IN_STAMP_MASK, 0u);
    // The block's size follows from the items flagged at capture time. One more stamp item makes
    // the expected size differ from that of the block in slot 0, so the apply returns 0 and writes
    // nothing.
    pitch->flags |= ITEM_IN_STAMP;
    Set(ITEM_dmPrintQuality, 300);
    EXPECT_EQ(StgPresetSnapshot(ctx_, u"PresetList0", PRESET_SNAPSHOT_APPLY), 0);
    EXPECT_EQ(Get(ITEM_dmPrintQuality), 300);

    // A new capture makes a block of the new size, which applies again.
    StgPresetSnapshot(ctx_, u"PresetList0", PRESET_SNAPSHOT_CAPTURE);
    // The block now holds 300, the value current at the second capture. Moving to 1200 makes the
    // apply visible.
    Set(ITEM_dmPrintQuality, 1200);
    EXPECT_EQ(StgPresetSnapshot(ctx_, u"PresetList0", PRESET_SNAPSHOT_APPLY), 1);
    EXPECT_EQ(Get(ITEM_dmPrintQuality), 300);

    StgPresetSnapshot(ctx_, nullptr, PRESET_SNAPSHOT_FREE);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Slots()[i], nullptr);
}

TEST_F(StgUserLists, PresetLoadFallsBackToTheFirstEntry) {
    const WCHAR file[] = u"C:\\_quma\\first.rsr";
    // The file holds 600 and each round starts from 300, so the quality alone tells whether the
    // file was read.
    Set(ITEM_dmPrintQuality, 600);
    ASSERT_EQ(StgExportRestoreFile(printer_, file, RST_CLASS_PRESET, ctx_), 1);
    PutPrinterKey(u"PresetList0", file);
    PutPrinterKey(u"PresetList1", u"");
    PutPrinterKey(u"PresetList2", u"first.rsr");  // no drive path: not read

    struct Case {
        int32_t index;
        int64_t quality;
    };
    // Index 1 has an empty path and falls back to entry 0, giving 600. Index 2 has a path, though
    // an unusable one, so there is no fallback and 300 stays. Indexes 16 and -1 lie outside the
    // list and change nothing.
    const Case cases[] = {{1, 600}, {2, 300}, {16, 300}, {-1, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Set(ITEM_dmPrintQuality, 300);
        // A marker planted before the load: an index in range replaces it with RST_OK, even when
        // no file is read, and one out of range leaves it at 7.
        OptSetRestoreResult(ctx_, 7);
        StgLoadPresetByIndex(ctx_, c.index);
        EXPECT_EQ(Get(ITEM_dmPrintQuality), c.quality);
        const bool inRange = c.index >= 0 && c.index < 16;
        EXPECT_EQ(OptGetRestoreResult(ctx_), inRange ? RST_OK : 7u);
        if (inRange) {
            // Each index in range occurs once in the table, so a filled slot comes from this
            // round. It is filled for index 2 as well, where no file was read.
            EXPECT_NE(Slots()[c.index], nullptr);  // captured after the load
        }
    }
}

TEST_F(StgUserLists, PresetLoadFindsItsStampByName) {
    struct Stamp {
        int64_t kind;  // 1 text, 2 image
        const char16_t* name;
        const char16_t* text;
    };
    const Stamp alpha{1, u"Alpha", u"A"}, beta{1, u"Beta", u"COPY"}, gamma{1, u"Gamma", u"G"},
        betaImage{2, u"Beta", u"I"};
    // Writes the list from index 0 up and then sets the count by hand. Sections past a shorter
    // list are not erased, so the count is what hides them. A fatal failure leaves just the
    // lambda, hence the wrapper around each call.
    auto seed = [&](std::initializer_list<Stamp> list, const char16_t* count) {
        uint32_t i = 0;
        for (const Stamp& st : list) {
            Set(ITEM_qdmWmKind, st.kind);
            // The name goes to the item for its kind and the other name is emptied, so no name
            // from the stamp before is saved along.
            SetText(ITEM_wdmWmCharName, st.kind == 1 ? st.name : u"");
            SetText(ITEM_wdmWmImageName, st.kind == 2 ? st.name : u"");
            SetText(ITEM_wdmWmChar, st.text);
            ASSERT_EQ(StgSaveStamp(ctx_, i++), 1);
        }
        // Written last because saving a stamp can raise the count. Set earlier, a count of 1 or -1
        // would not survive the saves.
        ASSERT_TRUE(StgIniWriteString(StgGetLanguageSectionName(ctx_), u"StampCount", count, iniFile_));
    };
    // A preset saved while the list held Alpha, Beta and the image Beta,
    // with the entry it names selected; then the list changed and the
    // preset loaded again.
    struct Case {
        const char* what;
        int on;
        int64_t savedId;
        std::initializer_list<Stamp> list;
        const char16_t* count;
        int expectOn;
        int64_t expectId;
        const char16_t* loadedText;  // null: no stamp loaded
    };
    // With Alpha gone, text Beta moves from 1 to 0 and image Beta from 2 to 1, and the id follows.
    // In the fourth case image Beta sits at the saved index 1 but is of the wrong kind, so the
    // watermark goes off and the id to 0. The last case resets the id although Beta is still at 1.
    const Case cases[] = {
        {"unchanged", 1, 1, {alpha, beta, betaImage}, u"3", 1, 1, u"COPY"},
        {"an earlier entry deleted", 1, 1, {beta, betaImage}, u"2", 1, 0, u"COPY"},
        {"image stamp, an earlier entry deleted", 1, 2, {beta, betaImage}, u"2", 1, 1, u"I"},
        {"its stamp deleted", 1, 1, {alpha, betaImage, gamma}, u"3", 0, 0, nullptr},
        {"its entry past the count", 1, 1, {alpha, beta}, u"1", 0, 0, nullptr},
        {"a bad count", 1, 1, {alpha, beta}, u"-1", 0, 0, nullptr},
        {"stamp off", 0, 1, {alpha, beta, betaImage}, u"3", 0, 0, nullptr},
    };
    const WCHAR file[] = u"C:\\_quma\\marked.rsr";
    PutPrinterKey(u"PresetList4", file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(seed({alpha, beta, betaImage}, u"3"));
        Set(ITEM_qdmFuncSelectWaterMark, 1);
        Set(ITEM_qdmWmID, c.savedId);  // selects the entry, as a pick in the list does
        // The case's own switch comes last: the entry is picked with the watermark on, and the off
        // case differs from the others just in this step.
        Set(ITEM_qdmFuncSelectWaterMark, c.on);
        ASSERT_EQ(StgExportRestoreFile(printer_, file, RST_CLASS_PRESET, ctx_), 1);
        // With no snapshot left, what the load brings back has to come from the file.
        StgPresetSnapshot(ctx_, nullptr, PRESET_SNAPSHOT_FREE);
        // The list changes after the export, so the file still carries the old index and the load
        // has to correct it.
        ASSERT_NO_FATAL_FAILURE(seed(c.list, c.count));
        // Seeding leaves the text of the last stamp in the context. This marker replaces it, so an
        // expected text must come from the load.
        SetText(ITEM_wdmWmChar, u"none");
        StgLoadPresetByKey(ctx_, u"PresetList4");
        EXPECT_EQ(Get(ITEM_qdmFuncSelectWaterMark), c.expectOn);
        EXPECT_EQ(Get(ITEM_qdmWmID), c.expectId);
        if (c.loadedText != nullptr) {
            EXPECT_EQ(GetText(ITEM_wdmWmChar), c.loadedText);
        }
    }
}

// ---------------------------------------------------------------- stamps

TEST_F(StgUserLists, StampSaveRaisesTheCountOnlyForListedStamps) {
    const std::u16string language = StgGetLanguageSectionName(ctx_);
    ASSERT_TRUE(StgSetStampCount(ctx_, 2));
    struct Case {
        uint32_t index;
        int32_t count;
    };
    // The count becomes index + 1 when that is larger: 5 gives 6, and 6 gives 7. Index 1 is
    // already covered. Index 256 is saved and selected but lies past the listed range, so the
    // count stays at 6.
    const Case cases[] = {{5, 6}, {256, 6}, {1, 6}, {6, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(StgSaveStamp(ctx_, c.index), 1);
        EXPECT_EQ(StgGetStampCount(ctx_), c.count);
        EXPECT_EQ(Get(ITEM_qdmWmID), c.index);
        EXPECT_EQ(Ini(StampSection(c.index).c_str(), u"RstVersion"), u"322");
    }
    EXPECT_EQ(Ini(language.c_str(), u"StampCount"), u"7");
    // qdmWmID cannot name a stamp past 65535.
    EXPECT_EQ(StgSaveStamp(ctx_, 65536), 0);
    EXPECT_EQ(StgGetStampCount(ctx_), 7);
}

TEST_F(StgUserLists, StampRoundTripThroughTheSettingsIni) {
    SetText(ITEM_wdmWmChar, u"CONFIDENTIAL");
    Set(ITEM_wdmWmDensity, 40);
    Set(ITEM_wdmWmOpaque, 1);
    // Taken just to have a filled slot that the stamp save can be seen to free.
    StgPresetSnapshot(ctx_, u"PresetList0", PRESET_SNAPSHOT_CAPTURE);
    ASSERT_EQ(StgSaveStamp(ctx_, 3), 1);
    EXPECT_EQ(Slots()[0], nullptr);  // a stamp write frees the snapshots
    EXPECT_EQ(std::u16string(OptGetPrinterName(ctx_)), u"P1");
    const std::u16string section = StampSection(3);
    EXPECT_EQ(Ini(section.c_str(), u"wdmWmChar"), u"CONFIDENTIAL");
    EXPECT_EQ(Ini(section.c_str(), u"RstMachine"), u"<absent>");  // version-only header

    // The working values are wiped, the id included, so each value checked after the load must
    // come from the stamp section.
    SetText(ITEM_wdmWmChar, u"");
    Set(ITEM_wdmWmDensity, 0);
    Set(ITEM_wdmWmOpaque, 0);
    Set(ITEM_qdmWmID, 0);
    ASSERT_EQ(StgLoadStamp(ctx_, 3), 1);
    EXPECT_EQ(GetText(ITEM_wdmWmChar), u"CONFIDENTIAL");
    EXPECT_EQ(Get(ITEM_wdmWmDensity), 40);
    EXPECT_EQ(Get(ITEM_wdmWmOpaque), 1);
    EXPECT_EQ(Get(ITEM_qdmWmID), 3);
    EXPECT_EQ(std::u16string(OptGetPrinterName(ctx_)), u"P1");

    // The current stamp is applied only for an allowed watermark kind.
    struct Case {
        int on;
        int64_t kind;
        bool loaded;
    };
    // Kinds 2 and 128 are applied and 5 is not. The last case has an allowed kind but the
    // watermark off, which is enough to prevent the load.
    const Case cases[] = {{1, 2, true}, {1, 128, true}, {1, 5, false}, {0, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "on " << c.on << " kind " << c.kind);
        Set(ITEM_qdmFuncSelectWaterMark, c.on);
        Set(ITEM_qdmWmKind, c.kind);
        Set(ITEM_qdmWmID, 3);
        // Set after the switch, kind and id, so nothing those calls do to the text can hide
        // whether the stamp was applied.
        SetText(ITEM_wdmWmChar, u"-");
        StgApplyCurrentStamp(ctx_);
        EXPECT_EQ(GetText(ITEM_wdmWmChar), c.loaded ? u"CONFIDENTIAL" : u"-");
    }
}

// ---------------------------------------------------------------- quality lists

TEST_F(StgUserLists, QualityListRoundTripAndItsName) {
    const WCHAR file[] = u"C:\\_quma\\fine.rsq";
    PutPrinterKey(u"QualityCount", u"1");
    PutPrinterKey(u"QualityList0", file);
    PutPrinterKey(u"QualityList0Name", u"Fine lines");
    PutPrinterKey(u"QualityList1", u"\\\\server\\share\\q.rsq");  // no drive path
    EXPECT_EQ(StgGetQualityCount(ctx_), 1);

    Set(ITEM_dmPrintQuality, 1200);
    // The orientation is changed before the export and again before the import, so it would show
    // if it were written to the list file or touched by reading it.
    Set(ITEM_dmOrientation, 2);  // not a quality item
    ASSERT_EQ(StgExportQualityByIndex(ctx_, 0), 1);
    // Inside a quality file the values stand under the printer's name, here P1, as in the settings
    // INI.
    EXPECT_EQ(Ini(u"P1", u"dmPrintQuality", file), u"1200");
    EXPECT_EQ(Ini(u"P1", u"dmOrientation", file), u"<absent>");

    Set(ITEM_dmPrintQuality, 300);
    Set(ITEM_dmOrientation, 1);
    ASSERT_EQ(StgImportQualityByIndex(ctx_, 0), 1);
    EXPECT_EQ(Get(ITEM_dmPrintQuality), 1200);
    EXPECT_EQ(Get(ITEM_dmOrientation), 1);
    EXPECT_EQ(GetText(ITEM_wdmUserSetName), u"Fine lines");

    // Entries without a usable file do nothing, the name included.
    SetText(ITEM_wdmUserSetName, u"kept");
    // Three ways to have no usable file: entry 1 is a network path, entry 2 has no key and -1 is
    // no index. The name is left alone too, so it never describes a quality that was not loaded.
    EXPECT_EQ(StgImportQualityByIndex(ctx_, 1), 0);
    EXPECT_EQ(StgImportQualityByIndex(ctx_, 2), 0);
    EXPECT_EQ(StgImportQualityByIndex(ctx_, -1), 0);
    EXPECT_EQ(StgExportQualityByIndex(ctx_, 1), 0);
    EXPECT_EQ(GetText(ITEM_wdmUserSetName), u"kept");

    // A list file is read only inside the driver and settings directories
    // and written only inside the settings directories.
    WriteHostFile("C/Windows/System32/spool/drivers/x64/3/drv.rsq", ReadHostFile("C/_quma/fine.rsq"));
    WriteHostFile("C/Windows/out.rsq", ReadHostFile("C/_quma/fine.rsq"));
    WriteHostFile("D/_quma/fine.rsq", ReadHostFile("C/_quma/fine.rsq"));
    // The path is judged after its dots are resolved: sub\.. leads back into the settings
    // directory and is accepted, while _quma\..\Windows starts inside it and ends outside. The
    // same directory name on drive D does not count.
    const struct {
        const WCHAR* file;
        BOOL read, written;
    } places[] = {
        {u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\drv.rsq", TRUE, FALSE},
        {u"C:\\_quma\\sub\\..\\fine.rsq", TRUE, TRUE},
        {u"C:\\_quma\\..\\Windows\\out.rsq", FALSE, FALSE},
        {u"C:\\Windows\\out.rsq", FALSE, FALSE},
        {u"D:\\_quma\\fine.rsq", FALSE, FALSE},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(std::string(p.file, p.file + lstrlenW(p.file)));
        PutPrinterKey(u"QualityList1", p.file);
        Set(ITEM_dmPrintQuality, 300);
        EXPECT_EQ(StgImportQualityByIndex(ctx_, 1), p.read);
        EXPECT_EQ(Get(ITEM_dmPrintQuality), p.read ? 1200 : 300);
        // The contents of the three files no row may write. The quality is moved to 600 before the
        // export, so a stray write would change this text.
        const std::string before = ReadHostFile("C/Windows/out.rsq") + ReadHostFile("D/_quma/fine.rsq") +
                                   ReadHostFile("C/Windows/System32/spool/drivers/x64/3/drv.rsq");
        Set(ITEM_dmPrintQuality, 600);
        // The second row does write, leaving 600 in C:\_quma\fine.rsq. A later row reading that
        // file would no longer find 1200, so the order of the rows matters.
        EXPECT_EQ(StgExportQualityByIndex(ctx_, 1), p.written);
        EXPECT_EQ(ReadHostFile("C/Windows/out.rsq") + ReadHostFile("D/_quma/fine.rsq") +
                      ReadHostFile("C/Windows/System32/spool/drivers/x64/3/drv.rsq"),
                  before);
    }
}

TEST_F(StgUserLists, ReappliedSelectionLoadsTheNameOutsideTheRenderer) {
    const WCHAR file[] = u"C:\\_quma\\q0.rsq";
    PutPrinterKey(u"QualityList0", file);
    PutPrinterKey(u"QualityList0Name", u"Photo");
    ASSERT_EQ(StgExportQualityByIndex(ctx_, 0), 1);
    Set(ITEM_qdmUseUserMacro, 1);
    Set(ITEM_qdmUserPrintMacro, 32);  // list 0
    struct Case {
        CoreFlavour flavour;
        uint32_t mergeFlags;
        bool named;
    };
    // The name needs both a fitting merge flag and a flavour other than the renderer. The third
    // case fails on the flag, the fourth on the flavour with the same flag as the first.
    const Case cases[] = {
        {CoreFlavour::Api, 0x80000, true},
        {CoreFlavour::Interface, 0x80000 | 0x8, true},
        {CoreFlavour::Api, 0x40000000, false},
        {CoreFlavour::Renderer, 0x80000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.flavour) << " flags " << c.mergeFlags);
        CoreSetFlavour(c.flavour);
        ctx_->work->mergeFlags = c.mergeFlags;
        SetText(ITEM_wdmUserSetName, u"-");
        // The result is 1 in all four cases: leaving out the name does not count as a failure.
        EXPECT_EQ(OptApplySelectedUserQuality(ctx_), 1);
        EXPECT_EQ(GetText(ITEM_wdmUserSetName), c.named ? u"Photo" : u"-");
    }
    // The flavour is set without a context and so outlives this test. Left at Renderer it would
    // affect the tests that follow. The loop uses no ASSERT, so this line is reached even after a
    // failed check.
    CoreSetFlavour(CoreFlavour::None);
}

TEST_F(StgUserLists, UserQualityCopyIsReadFromTheSettingsDirectory) {
    PutPrinterKey(u"QualityList0", u"C:\\lists\\fine.rsq");
    PutPrinterKey(u"QualityList0Name", u"Mine");
    // The per-user copy: the settings directory, the list's leaf, "rsq",
    // read from the language section without a header.
    WCHAR copy[MAX_PATH];
    ASSERT_TRUE(StgMakeUserRsrFileName(copy, u"C:\\lists\\fine.rsq", MAX_PATH, ctx_));
    WCHAR rsq[MAX_PATH];
    ASSERT_TRUE(StgMakeRsqFileName(rsq, copy, MAX_PATH));
    // The value 600 is written to the per-user copy alone. The list file named by the entry is
    // never created here, so the quality checked below can come from nowhere else.
    ASSERT_TRUE(StgIniWriteString(StgGetLanguageSectionName(ctx_), u"dmPrintQuality", u"600", rsq));

    Set(ITEM_dmPrintQuality, 300);
    StgImportUserQualityByIndex(ctx_, 0);
    EXPECT_EQ(Get(ITEM_dmPrintQuality), 600);
    // The name still comes from the entry in the settings INI, not from the copy.
    EXPECT_EQ(GetText(ITEM_wdmUserSetName), u"Mine");
}

// ---------------------------------------------------------------- font

TEST_F(StgUserLists, DefaultFontFaceFollowsTheResourceLanguage) {
    struct Case {
        int64_t language;  // qdmLanguageID: 0 Japanese, 1 English
        const char16_t* face;
    };
    // The Japanese face is written as escapes, so the test does not depend on the encoding the
    // compiler assumes for the source.
    const Case cases[] = {{0, u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF"}, {1, u"Arial"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        Set(ITEM_qdmLanguageID, c.language);
        // The face follows the cached language code, so the cache is refreshed after the item
        // changes and before the face is asked for.
        OptCacheLanguageCode(ctx_);
        WCHAR face[32] = {};
        EXPECT_EQ(std::u16string(StgGetDefaultFontName(ctx_, face, 32)), c.face);
    }
}

// ---------------------------------------------------------------- settings restore files

TEST_F(StgUserLists, SettingsFileCarriesTheStampAndQualityList) {
    const WCHAR file[] = u"C:\\_quma\\saved.rsr";
    const WCHAR quality[] = u"C:\\_quma\\q0.rsq";
    // Stamp 1 and quality list 0 as stored.
    SetText(ITEM_wdmWmChar, u"STORED");
    ASSERT_EQ(StgSaveStamp(ctx_, 1), 1);
    PutPrinterKey(u"QualityList0", quality);
    Set(ITEM_dmPrintQuality, 1200);
    // Both resolution values are kept in step, here at 1200 and further down at 300, so the stored
    // and the working quality are each consistent in themselves.
    Set(ITEM_qdmDstResolutionW, 1200);
    ASSERT_EQ(StgExportQualityByIndex(ctx_, 0), 1);

    // The working values differ from what is stored; the export writes the
    // stored definitions and leaves the context as it was.
    Set(ITEM_qdmFuncSelectWaterMark, 1);
    Set(ITEM_qdmWmID, 1);
    SetText(ITEM_wdmWmChar, u"EDITED");
    Set(ITEM_qdmUseUserMacro, 1);
    Set(ITEM_qdmUserPrintMacro, 32);  // the first user quality list (shown as 135)
    Set(ITEM_dmPrintQuality, 300);
    Set(ITEM_qdmDstResolutionW, 300);
    ASSERT_EQ(StgExportRestoreFile(printer_, file, 0, ctx_), 1);
    // A settings file keeps its values under the driver name, unlike a quality file, which uses
    // the printer name.
    const std::u16string driver = OptGetDriverName(ctx_);
    EXPECT_EQ(Ini(driver.c_str(), u"wdmWmChar", file), u"STORED");
    EXPECT_EQ(Ini(driver.c_str(), u"dmPrintQuality", file), u"1200");
    EXPECT_EQ(GetText(ITEM_wdmWmChar), u"EDITED");
    EXPECT_EQ(Get(ITEM_dmPrintQuality), 300);

    // Imported on a printer without stamps: the watermark becomes stamp 0
    // and is saved; the quality list is written again from the file.
    ASSERT_TRUE(StgSetStampCount(ctx_, 0));
    // Spoils the stored list on purpose: finding 1200 there afterwards proves that the import
    // wrote it again from the settings file.
    ASSERT_TRUE(StgIniWriteString(u"P1", u"dmPrintQuality", u"150", quality));
    ASSERT_EQ(StgImportRestoreFile(printer_, file, 0, ctx_), 1);
    EXPECT_EQ(Get(ITEM_qdmFuncSelectWaterMark), 1);
    // The file was saved with id 1. The new stamp takes the first free index, 0, the id is changed
    // to match and the count goes from 0 to 1.
    EXPECT_EQ(Get(ITEM_qdmWmID), 0);
    EXPECT_EQ(StgGetStampCount(ctx_), 1);
    EXPECT_EQ(Ini(StampSection(0).c_str(), u"wdmWmChar"), u"STORED");
    EXPECT_EQ(Ini(u"P1", u"dmPrintQuality", quality), u"1200");
    EXPECT_EQ(std::u16string(OptGetPrinterName(ctx_)), u"P1");
}

}  // namespace
