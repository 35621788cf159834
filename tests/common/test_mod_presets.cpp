// The stamp and colour-matching modules on the sample printer: the profile
// list in the settings INI moved through the items bound to the add-profile
// edits, the module's actions, events and conditions, the remembered
// selection, and the stamp save action.

#include <gtest/gtest.h>

#include <string>

#include "option/opt_mod_handlers.h"
#include "option/opt_modules.h"
#include "option/option.h"
#include "sample_printer_fixture.h"
#include "settings/settings.h"
#include "settings/stg_user_lists.h"
#include "windows.h"

namespace {

// Checks the colour profile list by writing it straight into the settings INI, running the module
// on it and reading the INI and the items back. The count, default and maximum live in the section
// named after the language code, and the entries in numbered sections of their own. A selection
// value of 200 + i stands for entry i, and counts as long as i is below the count. Add and save
// take their texts from the items bound to the two edits, so SetUp binds them before a test runs.
// A module function returns 1 for an action or event it takes, even when nothing was changed.
class OptModPresets : public SamplePrinterTest {
protected:
    void SetUp() override
    {
        SamplePrinterTest::SetUp();
        ctx_ = Context();
        ASSERT_NE(ctx_, nullptr);
        ASSERT_NE(ctx_->work->modules, nullptr);
        ini_ = OptGetSettingsIniPath(ctx_);
        ASSERT_FALSE(ini_.empty());
        // iniFile_ points into ini_, so ini_ must keep its value for the whole test.
        iniFile_ = ini_.c_str();
        language_ = StgGetLanguageCode(ctx_);
        // The property pages bind text items to the two edits; any text items do.
        OptGetCmmNameControl(ctx_)->item = OptFindItem(ctx_, ITEM_wdmPresetName);
        OptGetCmmFileControl(ctx_)->item = OptFindItem(ctx_, ITEM_wdmPresetComment);
    }

    void Set(uint16_t id, int64_t v) const { OptSetItemValue(ctx_, id, v); }
    int64_t Get(uint16_t id) const { return Value(ctx_, id); }
    void SetText(uint16_t id, const WCHAR* text) const { OptSetItemText(ctx_, OptFindItem(ctx_, id), text); }
    std::u16string Name() const { return Text(ctx_, ITEM_wdmPresetName); }
    std::u16string File() const { return Text(ctx_, ITEM_wdmPresetComment); }

    // The ASSERT leaves just this helper when it fails; the calling test is marked as failed but
    // runs on. The same holds for the ASSERTs in PutEntries.
    void PutListKey(const WCHAR* key, const WCHAR* value) const
    {
        ASSERT_TRUE(StgIniWriteString(language_.c_str(), key, value, iniFile_));
    }
    std::u16string ListKey(const WCHAR* key) const { return Ini(language_.c_str(), key); }
    std::u16string Section(int32_t index) const
    {
        WCHAR name[64];
        return OptFormatCmmSection(name, 64, index, ctx_);
    }
    // Entries "N<i>" / "F<i>" for i < count, and "CmmCount".
    void PutEntries(int32_t count) const
    {
        // The entry number is turned into a single character, so this works for up to ten entries,
        // 0 to 9. Sections left over from a longer list are not removed.
        for (int32_t i = 0; i < count; ++i) {
            const std::u16string n = u"N" + std::u16string(1, static_cast<char16_t>(u'0' + i));
            const std::u16string f = u"F" + std::u16string(1, static_cast<char16_t>(u'0' + i));
            ASSERT_TRUE(StgIniWriteString(Section(i).c_str(), u"qdmColorMatchingMode", n.c_str(), iniFile_));
            ASSERT_TRUE(StgIniWriteString(Section(i).c_str(), u"wdmColorProfilePath", f.c_str(), iniFile_));
        }
        WCHAR text[8];
        wsprintfW(text, u"%d", count);
        PutListKey(u"CmmCount", text);
    }
    // The key has the name of the selection item but holds the entry's display name as text, not a
    // number.
    std::u16string EntryName(int32_t i) const { return Ini(Section(i).c_str(), u"qdmColorMatchingMode"); }
    std::u16string EntryFile(int32_t i) const { return Ini(Section(i).c_str(), u"wdmColorProfilePath"); }

    const ExtensionModule& Row(uint32_t module) const { return ctx_->work->modules->rows[module]; }
    // Calls the colour-matching module's own function, so the return value shows whether this
    // module took the action. OptOfferModuleAction goes through the module table instead. The
    // table must be loaded, as Row reads it through ctx_->work->modules.
    int Act(uint16_t action) const { return Row(MODULE_CMM).pfnOnAction(ctx_, action, nullptr); }
    int Raise(uint32_t event, void* arg) const { return Row(MODULE_CMM).pfnOnEvent(ctx_, event, arg, nullptr); }
    // Selects a value in the choice control's bound item (qdmColorMatchingMode).
    void Select(int64_t value) const
    {
        // The selected index is found through the item bound to the choice control. Without this
        // binding OptGetSelectedCmmIndex gives -1, whatever the item's value is.
        OptGetCmmChoiceControl(ctx_)->item = OptFindItem(ctx_, ITEM_qdmColorMatchingMode);
        Set(ITEM_qdmColorMatchingMode, value);
    }

    DriverContext* ctx_ = nullptr;
    std::u16string ini_;
    std::u16string language_;
};

// ---------------------------------------------------------------- the list

TEST_F(OptModPresets, ListKeysDefaultWhenAbsentAndReadBack)
{
    // Nothing has been written yet, so these are the built-in answers for absent keys. The count
    // must fall back to 0, as there are no entry sections either.
    EXPECT_EQ(OptGetCmmCount(ctx_), 0);
    EXPECT_EQ(OptGetCmmDefault(ctx_), 4);
    EXPECT_EQ(OptGetCmmMax(ctx_), 16);
    PutListKey(u"CmmDefault", u"2");
    PutListKey(u"CmmMax", u"5");
    OptSetCmmCount(ctx_, 3);
    EXPECT_EQ(ListKey(u"CmmCount"), u"3");
    EXPECT_EQ(OptGetCmmCount(ctx_), 3);
    EXPECT_EQ(OptGetCmmDefault(ctx_), 2);
    EXPECT_EQ(OptGetCmmMax(ctx_), 5);
    EXPECT_EQ(Section(12), u"ColorMatching12" + language_);
    // A short destination is cut with its terminator.
    WCHAR small[6] = {u'x', u'x', u'x', u'x', u'x', u'x'};
    OptFormatCmmSection(small, 6, 3, ctx_);
    EXPECT_EQ(std::u16string(small), u"Color");
}

TEST_F(OptModPresets, LoadToDialogPicksTheEntryOrFallsBack)
{
    PutEntries(3);
    struct Case {
        int32_t index;
        const char16_t* name;
        const char16_t* file;
    };
    const Case cases[] = {
        {1, u"N1", u"F1"},
        {2, u"N2", u"F2"},
        {3, u"N0", u"F0"},   // not below the count: entry 0
        {40, u"N0", u"F0"},
        {-1, u"", u""},      // negative: empty texts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // With old text in both items, the empty result for index -1 shows that the texts were
        // cleared and not just left alone.
        SetText(ITEM_wdmPresetName, u"old");
        SetText(ITEM_wdmPresetComment, u"old");
        OptLoadCmmEntryToDialog(ctx_, c.index);
        EXPECT_EQ(Name(), c.name);
        EXPECT_EQ(File(), c.file);
    }
}

TEST_F(OptModPresets, LoadBySymbolFindsNoItemForTheEditSymbols)
{
    // The two edits' symbols name no item in this model: their bound items stay.
    PutEntries(2);
    SetText(ITEM_wdmPresetName, u"kept");
    // OptLoadCmmEntryToDialog would have put N1 here, because it goes by the items bound to the
    // controls. This function looks the item up by symbol.
    OptLoadCmmEntry(ctx_, 1);
    EXPECT_EQ(Name(), u"kept");
}

TEST_F(OptModPresets, SaveWritesOnlyExistingEntries)
{
    PutEntries(2);
    SetText(ITEM_wdmPresetName, u"Vivid");
    SetText(ITEM_wdmPresetComment, u"C:\\p\\vivid.icm");
    OptSaveCmmEntry(ctx_, 1);
    EXPECT_EQ(EntryName(1), u"Vivid");
    EXPECT_EQ(EntryFile(1), u"C:\\p\\vivid.icm");
    // 2 equals the count, so it is the first index that is no entry. Saving there must not append:
    // a new entry comes from the add action, which also raises the count.
    OptSaveCmmEntry(ctx_, 2);
    OptSaveCmmEntry(ctx_, -1);
    EXPECT_EQ(EntryName(2), u"<absent>");
    EXPECT_EQ(Ini(Section(-1).c_str(), u"qdmColorMatchingMode"), u"<absent>");
}

TEST_F(OptModPresets, DeleteMovesLaterEntriesDownSectionToSection)
{
    PutEntries(3);
    SetText(ITEM_wdmPresetName, u"typed");
    EXPECT_EQ(OptDeleteCmmEntry(ctx_, 3), 3);   // not an entry: nothing changes
    EXPECT_EQ(OptDeleteCmmEntry(ctx_, -1), 3);
    // From N0, N1, N2 the deletion of entry 1 copies N2 into section 1, removes section 2 and
    // lowers the count from 3 to 2. The new count is returned; the refused calls above returned
    // the old one.
    EXPECT_EQ(OptDeleteCmmEntry(ctx_, 1), 2);
    EXPECT_EQ(ListKey(u"CmmCount"), u"2");
    EXPECT_EQ(EntryName(0), u"N0");
    EXPECT_EQ(EntryFile(0), u"F0");
    EXPECT_EQ(EntryName(1), u"N2");
    EXPECT_EQ(EntryFile(1), u"F2");
    EXPECT_EQ(EntryName(2), u"<absent>");  // the freed section is removed
    EXPECT_EQ(EntryFile(2), u"<absent>");
    EXPECT_EQ(Name(), u"typed");            // the texts being edited are left alone
}

TEST_F(OptModPresets, IndexOfValueNeedsAnExistingEntry)
{
    PutEntries(5);
    // The index is the value minus 200 and must be below the count of 5: 204 gives 4, while 205
    // gives -1 although it looks like a profile value. Values below 200, here 199, 0 and -1,
    // select no profile.
    const struct {
        int64_t value;
        int32_t index;
    } cases[] = {{199, -1}, {200, 0}, {204, 4}, {205, -1}, {0, -1}, {-1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(OptGetCmmIndexOfValue(ctx_, c.value), c.index);
    }
    Set(ITEM_wdmColorMatchingLine, 203);
    EXPECT_EQ(OptGetCmmIndexOfItem(ctx_, ITEM_wdmColorMatchingLine), 3);
    EXPECT_EQ(OptGetSelectedCmmIndex(ctx_), -1);  // the choice has no bound item
    Select(202);
    EXPECT_EQ(OptGetSelectedCmmIndex(ctx_), 2);
}

// ---------------------------------------------------------------- actions

TEST_F(OptModPresets, AddAppendsTheBoundTextsUntilTheListIsFull)
{
    PutEntries(2);
    // Two entries and a maximum of 3 leave room for one more, so the first add succeeds and the
    // second finds the list full.
    PutListKey(u"CmmMax", u"3");
    SetText(ITEM_wdmPresetName, u"Mine");
    SetText(ITEM_wdmPresetComment, u"C:\\mine.icm");
    OptOfferModuleAction(ctx_, OPT_ACTION_CMM_OFFER_ADD);  // offers 111
    EXPECT_EQ(ListKey(u"CmmCount"), u"3");
    EXPECT_EQ(EntryName(2), u"Mine");
    EXPECT_EQ(EntryFile(2), u"C:\\mine.icm");
    // Full: nothing changes, and the action is still taken.
    EXPECT_EQ(Act(OPT_ACTION_CMM_ADD), 1);
    EXPECT_EQ(ListKey(u"CmmCount"), u"3");
    EXPECT_EQ(EntryName(3), u"<absent>");
}

TEST_F(OptModPresets, AddTakesNoEntryWithoutANameOrAFile)
{
    PutEntries(1);
    PutListKey(u"CmmMax", u"4");
    const struct {
        const char16_t* name;
        const char16_t* file;
    } cases[] = {{u"", u"C:\\a.icm"}, {u"A", u""}, {u"", u""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name[0] != 0 ? "name" : "no name") + (c.file[0] != 0 ? " file" : " no file"));
        SetText(ITEM_wdmPresetName, c.name);
        SetText(ITEM_wdmPresetComment, c.file);
        // The action is taken even though it stores nothing, so the return value cannot tell a
        // refused entry from an added one. The count and the next section are checked for that.
        EXPECT_EQ(Act(OPT_ACTION_CMM_ADD), 1);
        EXPECT_EQ(ListKey(u"CmmCount"), u"1");
        EXPECT_EQ(EntryName(1), u"<absent>");
    }
}

TEST_F(OptModPresets, LoadAndSaveActionsFollowTheirItems)
{
    PutEntries(4);
    const struct {
        uint16_t load;
        uint16_t save;
        uint16_t item;
    } cases[] = {
        {114, 118, ITEM_qdmColorMatchingMode},
        {115, 119, ITEM_wdmColorMatchingText},
        {116, 120, ITEM_wdmColorMatchingLine},
        {117, 121, ITEM_wdmColorMatchingImage},
    };
    // Runs along with the rows, so the four items select entries 0 to 3 in turn. An action that
    // read the wrong item would save X into another entry, and the expected one would keep its N
    // name.
    int32_t entry = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.load);
        Set(c.item, 200 + entry);
        SetText(ITEM_wdmPresetName, u"X");
        EXPECT_EQ(Act(c.load), 1);
        // Load goes by symbol, which names no item here: the bound text stays.
        EXPECT_EQ(Name(), u"X");
        EXPECT_EQ(Act(c.save), 1);
        EXPECT_EQ(EntryName(entry), u"X");
        // Back to a value that selects no entry, so a later row cannot pass by reading an item
        // from an earlier one.
        Set(c.item, 0);
        ++entry;
    }
}

TEST_F(OptModPresets, SaveSelectedAndUnknownActions)
{
    PutEntries(3);
    Select(201);
    SetText(ITEM_wdmPresetName, u"Renamed");
    OptOfferModuleAction(ctx_, OPT_ACTION_CMM_OFFER_SAVE);  // offers 113
    EXPECT_EQ(EntryName(1), u"Renamed");
    // 110 and 125 lie just outside the codes this module takes, and the stamp action belongs to
    // the stamp module. All of them must return 0, which leaves the action to others.
    EXPECT_EQ(Act(110), 0);
    EXPECT_EQ(Act(125), 0);
    EXPECT_EQ(Act(OPT_ACTION_SAVE_STAMP), 0);
    // 124 with a qdmAdjustMode that is not allowed does nothing but is taken.
    Set(ITEM_qdmAdjustMode, 2);
    EXPECT_EQ(Act(OPT_ACTION_CMM_LOAD_CURRENT), 1);
}

TEST_F(OptModPresets, DeleteSelectedRemembersTheEditedSelection)
{
    PutEntries(3);
    Select(201);
    Set(ITEM_qdmAdjustMode, 0);
    EXPECT_EQ(Act(OPT_ACTION_CMM_DELETE), 1);
    EXPECT_EQ(ListKey(u"CmmCount"), u"2");
    EXPECT_EQ(EntryName(1), u"N2");
    // With qdmAdjustMode 0 the edited item is qdmColorMatchingMode, which has slot 0 and so flag 1
    // << 0 = 0x1. The remembered 201 is the number selected before the deletion; that number now
    // stands for the former entry 2.
    EXPECT_EQ(OptGetRememberedCmmFlags(ctx_), 0x1u);
    uint8_t value = 0;
    EXPECT_EQ(OptGetRememberedCmmValue(ctx_, 0, &value), 1);
    EXPECT_EQ(value, 201);
}

// ---------------------------------------------------------------- remembered selection

TEST_F(OptModPresets, SaveSelectionRemembersTheEditedItem)
{
    Set(ITEM_qdmColorMatchingMode, 10);
    Set(ITEM_wdmColorMatchingText, 11);
    Set(ITEM_wdmColorMatchingLine, 12);
    Set(ITEM_wdmColorMatchingImage, 213);
    // Mode 0 uses slot 0 and ignores the object, here 2. Mode 1 uses slot object + 1, so objects
    // 0, 1 and 2 give the text, line and image items in slots 1 to 3. Object 3 has no item, and
    // nothing is remembered.
    const struct {
        int64_t mode;
        int64_t object;
        uint32_t slot;  // 4: nothing remembered
        uint8_t value;
    } cases[] = {
        {0, 2, 0, 10}, {1, 0, 1, 11}, {1, 1, 2, 12}, {1, 2, 3, 213}, {1, 3, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << "/" << c.object);
        // Flags add up from one save to the next, so without this the exact comparison with 1 <<
        // slot would fail from the second row on.
        OptClearRememberedCmmFlags(ctx_);
        Set(ITEM_qdmAdjustMode, c.mode);
        Set(ITEM_qdmAdjustObject, c.object);
        OptSaveCmmSelection(ctx_);
        if (c.slot == 4) {
            EXPECT_EQ(OptGetRememberedCmmFlags(ctx_), 0u);
            continue;
        }
        EXPECT_EQ(OptGetRememberedCmmFlags(ctx_), 1u << c.slot);
        uint8_t value = 0xEE;
        EXPECT_EQ(OptGetRememberedCmmValue(ctx_, c.slot, &value), 1);
        EXPECT_EQ(value, c.value);
        // The neighbouring slot, which wraps from 3 to 0, was not saved in this row and must say
        // so by returning 0.
        EXPECT_EQ(OptGetRememberedCmmValue(ctx_, (c.slot + 1) % 4, &value), 0);
    }
    // Two slots accumulate; the record outlives nothing: released with the
    // context (the leak checker watches it).
    Set(ITEM_qdmAdjustMode, 0);
    OptSaveCmmSelection(ctx_);
    Set(ITEM_qdmAdjustMode, 1);
    Set(ITEM_qdmAdjustObject, 1);
    OptSaveCmmSelection(ctx_);
    // Slot 0 from the first save and slot 2 from the second: 0x1 | 0x4 = 0x5. The last row of the
    // loop had left no flags behind.
    EXPECT_EQ(OptGetRememberedCmmFlags(ctx_), 0x5u);
}

TEST_F(OptModPresets, NothingIsRememberedWithoutAModuleList)
{
    OptUnloadExtensionModules(ctx_);
    Set(ITEM_qdmAdjustMode, 0);
    OptSaveCmmSelection(ctx_);
    EXPECT_EQ(OptGetRememberedCmmFlags(ctx_), 0u);
    EXPECT_EQ(ctx_->work->cmmSelection, 0u);
    // Loaded again so that the test leaves the context with a module list, as SetUp found it.
    ASSERT_EQ(OptLoadExtensionModules(ctx_), 1);
}

// ---------------------------------------------------------------- events

TEST_F(OptModPresets, SelectionChangeTakesTheQualityListValueForMissingEntries)
{
    // Quality list 0 (its per-user copy) holds values for the four selection
    // items and 600 for the print quality.
    ASSERT_TRUE(StgIniWriteString(u"P1", u"QualityList0", u"C:\\lists\\q0.rsq", iniFile_));
    WCHAR copy[MAX_PATH];
    // The values are not read from the file named in QualityList0 but from one derived from it in
    // two steps: first the per-user copy's name, then the rsq name of that copy. The stored keys
    // have to go into that last file.
    ASSERT_TRUE(StgMakeUserRsrFileName(copy, u"C:\\lists\\q0.rsq", MAX_PATH, ctx_));
    WCHAR rsq[MAX_PATH];
    ASSERT_TRUE(StgMakeRsqFileName(rsq, copy, MAX_PATH));
    const WCHAR* section = StgGetLanguageSectionName(ctx_);
    const struct {
        const WCHAR* key;
        const WCHAR* value;
    } stored[] = {{u"qdmColorMatchingMode", u"201"}, {u"wdmColorMatchingText", u"7"},
                  {u"wdmColorMatchingLine", u"202"}, {u"wdmColorMatchingImage", u"3"}, {u"dmPrintQuality", u"600"}};
    for (const auto& k : stored) ASSERT_TRUE(StgIniWriteString(section, k.key, k.value, rsq));

    PutEntries(5);
    Set(ITEM_qdmUseUserMacro, 1);
    Set(ITEM_qdmUserPrintMacro, 32);  // list 0
    Set(ITEM_qdmColorMatchingMode, 205);  // entry 5 no longer exists
    Set(ITEM_wdmColorMatchingText, 204);  // entry 4 does
    Set(ITEM_wdmColorMatchingLine, 230);
    Set(ITEM_wdmColorMatchingImage, 9);   // no entry selected
    Set(ITEM_dmPrintQuality, 300);
    EXPECT_EQ(OptBroadcastModuleEvent(ctx_, OPT_EVENT_CMM_SELECTION_CHANGED, nullptr), 10);
    // 205 means entry 5, which is not below the count of 5, so the list's 201 replaces it. 204
    // means entry 4, which exists, so the 7 stored for the text item is not used.
    EXPECT_EQ(Get(ITEM_qdmColorMatchingMode), 201);
    EXPECT_EQ(Get(ITEM_wdmColorMatchingText), 204);
    // The quality class carries no working items: the value read back is the
    // current one, so a stale per-object selection stays.
    EXPECT_EQ(Get(ITEM_wdmColorMatchingLine), 230);
    // 9 is below 200 and so is no profile value that could be missing; the 3 stored in the quality
    // list must not replace it.
    EXPECT_EQ(Get(ITEM_wdmColorMatchingImage), 9);
    EXPECT_EQ(Get(ITEM_dmPrintQuality), 300);  // the rest of the import was taken back

    // Without a selected quality list nothing changes; the event is still claimed.
    Set(ITEM_qdmUseUserMacro, 0);
    Set(ITEM_qdmColorMatchingMode, 205);
    EXPECT_EQ(Raise(OPT_EVENT_CMM_SELECTION_CHANGED, nullptr), 1);
    EXPECT_EQ(Get(ITEM_qdmColorMatchingMode), 205);
}

TEST_F(OptModPresets, CopyListKeysBetweenSettingsFiles)
{
    const WCHAR source[] = u"C:\\_quma\\src.ini";
    const WCHAR target[] = u"C:\\_quma\\dst.ini";
    const WCHAR* section = StgGetLanguageSectionName(ctx_);
    const struct {
        int32_t keep;
        const WCHAR* targetMax;    // null: absent
        const WCHAR* targetCount;  // null: absent
        const char16_t* max;
        const char16_t* count;
    } cases[] = {
        {0, nullptr, u"9", u"12", u"3"},      // no keep: the count becomes the predefined count
        {1, nullptr, u"9", u"12", u"9"},      // keep an existing count
        {1, nullptr, nullptr, u"12", u"3"},   // keep, but the target has none
        {1, u"4", nullptr, u"12", u"3"},      // the room follows the source
        // Filling: no key the target holds is replaced, the absent ones are written.
        {OPT_COPY_LISTS_ONLY_ABSENT, u"4", u"9", u"4", u"9"},
        {OPT_COPY_LISTS_ONLY_ABSENT, nullptr, nullptr, u"12", u"3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.keep) + (c.targetMax != nullptr ? " with a room" : ""));
        // The target section is emptied for each row, so a key that a row lists as absent is not
        // one left by the row before.
        ASSERT_TRUE(StgIniWriteString(section, nullptr, nullptr, target));
        ASSERT_TRUE(StgIniWriteString(section, u"CmmMax", u"12", source));
        ASSERT_TRUE(StgIniWriteString(section, u"CmmDefault", u"3", source));
        if (c.targetCount != nullptr) {
            ASSERT_TRUE(StgIniWriteString(section, u"CmmCount", c.targetCount, target));
        }
        if (c.targetMax != nullptr) {
            ASSERT_TRUE(StgIniWriteString(section, u"CmmMax", c.targetMax, target));
        }
        ModuleEventCopyLists arg{source, target, c.keep};
        EXPECT_EQ(Raise(OPT_EVENT_COPY_LANGUAGE_LISTS, &arg), 1);
        EXPECT_EQ(Ini(section, u"CmmMax", target), c.max);
        EXPECT_EQ(Ini(section, u"CmmDefault", target), u"3");
        EXPECT_EQ(Ini(section, u"CmmCount", target), c.count);
    }
    // Absent source keys copy as 0.
    ASSERT_TRUE(StgIniWriteString(section, nullptr, nullptr, source));
    ModuleEventCopyLists arg{source, target, 0};
    EXPECT_EQ(Raise(OPT_EVENT_COPY_LANGUAGE_LISTS, &arg), 1);
    // The last row left 12 and 3 in the target, so these zeros were written over existing keys.
    // With keep at 0 an empty source therefore resets the target's list.
    EXPECT_EQ(Ini(section, u"CmmMax", target), u"0");
    EXPECT_EQ(Ini(section, u"CmmCount", target), u"0");
}

TEST_F(OptModPresets, ExpandStringGivesTheEntryName)
{
    PutEntries(3);
    WCHAR buffer[8] = u"label";
    // Row 564 is refused below and row 566 gives entry 1, so the rows start at 565 for entry 0 and
    // end at 580: sixteen rows, as many as the default maximum of the list.
    ModuleEventExpandString arg{566, buffer, 8};
    EXPECT_EQ(Raise(OPT_EVENT_EXPAND_UI_STRING, &arg), 1);
    EXPECT_EQ(std::u16string(buffer), u"N1");
    // A row past the list loads entry 0; a short buffer is cut.
    SetText(ITEM_wdmPresetName, u"x");
    ASSERT_TRUE(StgIniWriteString(Section(0).c_str(), u"qdmColorMatchingMode", u"LongerName", iniFile_));
    // 580 - 565 = 15 is not below the count of 3, so entry 0 is taken. A size of 5 leaves four
    // characters and the terminator: LongerName becomes Long.
    arg = {580, buffer, 5};
    EXPECT_EQ(Raise(OPT_EVENT_EXPAND_UI_STRING, &arg), 1);
    EXPECT_EQ(std::u16string(buffer), u"Long");
    // Other rows are not this module's.
    arg = {581, buffer, 8};
    EXPECT_EQ(Raise(OPT_EVENT_EXPAND_UI_STRING, &arg), 0);
    arg = {564, buffer, 8};
    EXPECT_EQ(Raise(OPT_EVENT_EXPAND_UI_STRING, &arg), 0);
}

TEST_F(OptModPresets, DensityPictureAndReversedScrollBars)
{
    DialogRecord* density = OptFindDialog(ctx_, 4024);
    ASSERT_NE(density, nullptr);
    ControlRecord* sample = OptFindControl(ctx_, density, 3039);
    ControlRecord* text = OptFindControl(ctx_, density, 3032);
    ASSERT_NE(sample, nullptr);
    ASSERT_NE(text, nullptr);
    // The three items get different levels, so the three pictures give different values: 25, 13
    // and 0. Picture 6982 goes by the text item, which is why setting that item to 3 further down
    // takes away its value.
    Set(ITEM_qdmTonerSaveDensityText, 0);
    Set(ITEM_qdmTonerSaveDensityLine, 1);
    Set(ITEM_qdmTonerSaveDensityImage, 2);
    const struct {
        ControlRecord* control;
        uint16_t picture;
        uint64_t value;
    } pictures[] = {
        {sample, 6982, 25}, {sample, 7668, 13}, {sample, 6990, 0},
        {sample, 7000, 0xFFFF},  // another picture
        {text, 6982, 0xFFFF},    // another control
    };
    for (const auto& c : pictures) {
        SCOPED_TRACE(c.picture);
        ModuleEventPicture arg{c.control, c.picture, 0xFFFF};
        // The event is claimed for foreign pictures and controls too, so a caller has to look at
        // the value: 0xFFFF still being there means that no brightness was given.
        EXPECT_EQ(Raise(OPT_EVENT_PICTURE_BRIGHTNESS, &arg), 1);
        EXPECT_EQ(arg.value, c.value);
    }
    Set(ITEM_qdmTonerSaveDensityText, 3);  // no drawing value: the field stays
    ModuleEventPicture none{sample, 6982, 0xFFFF};
    EXPECT_EQ(Raise(OPT_EVENT_PICTURE_BRIGHTNESS, &none), 1);
    EXPECT_EQ(none.value, 0xFFFFu);

    const struct {
        uint16_t controlId;
        uint64_t reversed;
    } bars[] = {{3032, 1}, {3035, 1}, {3038, 1}, {3039, 0}};
    for (const auto& c : bars) {
        SCOPED_TRACE(c.controlId);
        ModuleEventControlValue arg{OptFindControl(ctx_, density, c.controlId), 0};
        ASSERT_NE(arg.control, nullptr);
        EXPECT_EQ(Raise(OPT_EVENT_SLIDER_REVERSED, &arg), 1);
        EXPECT_EQ(arg.value, c.reversed);
    }
    // An event this module does not handle returns 0, here even with a null argument.
    EXPECT_EQ(Raise(OPT_EVENT_FIT_PAPER_CLASS, nullptr), 0);
}

// ---------------------------------------------------------------- conditions

TEST_F(OptModPresets, ConditionsOfTheProfileList)
{
    PutEntries(5);
    PutListKey(u"CmmDefault", u"4");
    PutListKey(u"CmmMax", u"6");
    // 1292: nothing selected counts as predefined; then entry 3 and entry 4.
    EXPECT_EQ(OptEvalModuleCondition(ctx_, 1292), 1);
    // A default of 4 makes entries 0 to 3 the predefined ones. 203 is entry 3 and still counts,
    // 204 is entry 4 and is the first that does not.
    Select(203);
    EXPECT_EQ(OptEvalModuleCondition(ctx_, 1292), 1);
    Select(204);
    EXPECT_EQ(OptEvalModuleCondition(ctx_, 1292), 0);
    // 1293: full at the maximum.
    EXPECT_EQ(OptEvalModuleCondition(ctx_, 1293), 0);
    // Just the count key is raised to the maximum of 6, with no sixth section written, so the
    // condition compares the two keys and does not look at the entries.
    PutListKey(u"CmmCount", u"6");
    EXPECT_EQ(OptEvalModuleCondition(ctx_, 1293), 1);
    // 1294: any text of the file edit's item; none without a text item.
    EXPECT_EQ(OptEvalModuleCondition(ctx_, 1294), 1);
    // The edit is now bound to an item that holds a number, then to none at all. Both must answer
    // 0, so the condition has to check the bound item before using its text.
    OptGetCmmFileControl(ctx_)->item = OptFindItem(ctx_, ITEM_qdmAdjustMode);
    EXPECT_EQ(OptEvalModuleCondition(ctx_, 1294), 0);
    OptGetCmmFileControl(ctx_)->item = nullptr;
    EXPECT_EQ(OptEvalModuleCondition(ctx_, 1294), 0);
    for (uint16_t code : {1295, 1300, 1307}) EXPECT_EQ(OptEvalModuleCondition(ctx_, code), 0) << code;
}

// ---------------------------------------------------------------- stamps

TEST_F(OptModPresets, SaveStampActionNeedsWatermarkOnAndAKnownStamp)
{
    ASSERT_TRUE(StgSetStampCount(ctx_, 2));
    WCHAR section[40];
    // With two stamps, id 1 is known and id 2 is the first that is not. The third row uses the
    // known id with the watermark off, so the switch alone prevents the save.
    const struct {
        int64_t on;
        int64_t id;
        bool saved;
    } cases[] = {{1, 1, true}, {1, 2, false}, {0, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.on << "/" << c.id);
        StgFormatStampSection(section, 40, static_cast<uint32_t>(c.id), ctx_);
        // Removes what an earlier row may have saved: the first and third rows use the same
        // section, and RstVersion has to show what this row did.
        ASSERT_TRUE(StgIniWriteString(section, nullptr, nullptr, iniFile_));
        Set(ITEM_qdmFuncSelectWaterMark, c.on);
        Set(ITEM_qdmWmID, c.id);
        EXPECT_EQ(Row(MODULE_STAMPS).pfnOnAction(ctx_, OPT_ACTION_SAVE_STAMP, nullptr), 1);
        EXPECT_EQ(Ini(section, u"RstVersion") != u"<absent>", c.saved);
        // The save fills the section of an existing stamp and must not add one, so the count stays
        // at 2.
        EXPECT_EQ(StgGetStampCount(ctx_), 2);
    }
    EXPECT_EQ(Row(MODULE_STAMPS).pfnOnAction(ctx_, OPT_ACTION_CMM_ADD, nullptr), 0);
}

}  // namespace
