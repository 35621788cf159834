// The setting-lock module: lock capture, resets to lock defaults, and the
// locked values carried into preset and quality-list files and put back when
// a lock is lifted.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "opt_test_context.h"
#include "option/opt_mod_handlers.h"
#include "option/option.h"
#include "plat_fixture.h"
#include "settings/settings.h"
#include "settings/stg_user_lists.h"
#include "wcrt.h"
#include "winbase.h"

namespace {

// The settings directory holds the settings INI and the list files.
constexpr WCHAR kIni[] = u"C:\\_quma\\locks.ini";
// The list files sit in the same folder as kIni because the lock code writes list files only
// inside the settings directories. Moving them elsewhere would leave them untouched and fail the
// tests that expect a rewrite.
constexpr WCHAR kPreset0[] = u"C:\\_quma\\preset0.rsr";
constexpr WCHAR kPreset1[] = u"C:\\_quma\\preset1.rsr";
constexpr WCHAR kQuality0[] = u"C:\\_quma\\quality0.rsq";

// Each test sets items in ctx_, writes INI files with Put, triggers the module by an action, an
// event or a direct call, and reads the result back with Get or Key. Drive paths map to host
// files, so C:\Windows\victim.rsr is C/Windows/victim.rsr for WriteHostFile and ReadHostFile.
class OptModLocks : public PlatTest {
protected:
    void SetUp() override {
        PlatTest::SetUp();
        ASSERT_TRUE(CreateDirectoryW(u"C:\\_quma", nullptr));
        ASSERT_NE(ctx_.get(), nullptr);
        // Put and Key use this printer name as their INI section. Changing it in one place only
        // would make the tests and the module look at different sections.
        lstrcpynW(ctx_->work->printerName, u"P1", MAX_PATH);
        lstrcpynW(ctx_->work->settingsIniPath, kIni, MAX_PATH);
        ASSERT_TRUE(OptLoadExtensionModules(ctx_));
    }
    void TearDown() override {
        // The modules are unloaded while the context and the platform fixture still exist; ctx_ is
        // a member and is destroyed only after TearDown returns.
        OptUnloadExtensionModules(ctx_);
        PlatTest::TearDown();
    }
    void Set(uint16_t id, int64_t v) const { OptSetItemValue(ctx_, id, v); }
    int64_t Get(uint16_t id) const { return OptGetItemValue(ctx_, id, nullptr); }
    static void Put(const WCHAR* file, const WCHAR* key, const WCHAR* value) {
        StgIniWriteString(u"P1", key, value, file);
    }
    // A missing key comes back as the text <absent>, so a test can tell a removed key from one
    // that holds an empty or zero value.
    static std::u16string Key(const WCHAR* file, const WCHAR* key) {
        WCHAR v[64];
        StgIniReadString(u"P1", key, u"<absent>", v, 64, file);
        return v;
    }

    // GoogleTest builds a new fixture object for each test, so item values set in one test do not
    // reach the next.
    TestOptContext ctx_;
};

TEST_F(OptModLocks, CaptureCopiesTheLockableSettings) {
    Set(ITEM_dmDefaultSource, 7);
    Set(ITEM_qdmMediaType, 12);
    Set(ITEM_qdmNUPPOSTKind, 3);
    Set(ITEM_qdmPrnMethod, 2);
    Set(ITEM_qdmLockDstResolutionBoth, 4);
    Set(ITEM_dmColor, 2);
    // These two items are filled beforehand with values that no source setting here holds. The
    // capture must leave both alone, and any write to them would show in the last two checks.
    Set(ITEM_wdmLock004Info, 0xDEAD);
    Set(ITEM_wdmLock005Info, 0xBEEF);
    OptOfferModuleAction(ctx_, OPT_ACTION_CAPTURE_LOCK_INFO);
    EXPECT_EQ(Get(ITEM_wdmLock001Info), 7);
    EXPECT_EQ(Get(ITEM_wdmLock002Info), 12);
    EXPECT_EQ(Get(ITEM_wdmLock003Info), 3);
    EXPECT_EQ(Get(ITEM_wdmLock006Info), 2);
    EXPECT_EQ(Get(ITEM_wdmLock007Info), 4);
    EXPECT_EQ(Get(ITEM_wdmLock008Info), 2);
    EXPECT_EQ(Get(ITEM_wdmLock004Info), 0xDEAD);
    EXPECT_EQ(Get(ITEM_wdmLock005Info), 0xBEEF);
}

TEST_F(OptModLocks, ResetActionsNeedTheDefaultLock) {
    struct Case {
        uint16_t action;
        uint16_t item;
    };
    // Run starts and ends around the code 11922 that names no item, a text
    // item, the last code.
    const Case cases[] = {{10005, 40}, {10000, 35}, {11414, 10001}, {11880, 1}, {11921, 692}, {11923, 693},
                          {11976, 1543}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        ItemRecord* item = OptFindItem(ctx_, c.item);
        ASSERT_NE(item, nullptr);
        // Both pointers lead into live storage: def is written below to plant a lock default, and
        // now is read again after each action to see whether the item changed. The copies taken as
        // vectors are therefore needed as the fixed values to compare with.
        uint8_t* def = OptGetLockDefaultItemAddress(ctx_, item);
        const uint8_t* now = OptGetItemAddress(ctx_, item);
        ASSERT_TRUE(def != nullptr && now != nullptr);
        // A lock default that differs from the current value in every byte
        // of the item (numbers and texts alike).
        const uint32_t width = ItemTypeWidth(item->type);
        const std::vector<uint8_t> before(now, now + width);
        // Inverting the byte and mixing in its offset gives neighbouring bytes different values
        // even where the current ones are equal. Two current bytes of 0x00 become 0xFF at offset 0
        // and 0xFE at offset 1, so a copy that is shifted or cut short would be noticed.
        for (uint32_t b = 0; b < width; ++b) def[b] = static_cast<uint8_t>(~now[b] ^ b);
        const std::vector<uint8_t> lockDefault(def, def + width);

        // The run without the default lock has to come first. Once the reset has worked, the item
        // already equals its lock default, and a second action that wrongly copied it would go
        // unseen.
        Set(ITEM_qdmLock000InfoBitDefault, 0);
        OptOfferModuleAction(ctx_, c.action);
        EXPECT_EQ(std::vector<uint8_t>(now, now + width), before) << "without the default lock";
        Set(ITEM_qdmLock000InfoBitDefault, 1);
        OptOfferModuleAction(ctx_, c.action);
        EXPECT_EQ(std::vector<uint8_t>(now, now + width), lockDefault);
    }
    // The default lock stays on, so the two refusals below come from the codes themselves: 11922
    // names no item, and 9999 lies just below 10000, the lowest code in the table.
    Set(ITEM_qdmLock000InfoBitDefault, 1);
    EXPECT_FALSE(OptRestoreItemByAction(ctx_, 11922));
    EXPECT_FALSE(OptRestoreItemByAction(ctx_, 9999));
}

TEST_F(OptModLocks, PresetFilesFollowTheLock) {
    Put(kIni, u"Count", u"3");
    Put(kIni, u"PresetList0", kPreset0);
    Put(kIni, u"PresetList1", kPreset1);
    Put(kIni, u"PresetList2", u"preset2.rsr");  // not a drive path: passed over
    Put(kPreset0, u"qdmMediaType", u"2");
    Put(kPreset1, u"dmColor", u"1");  // no media key: left alone

    Set(ITEM_qdmLock000InfoBitMedia, 1);
    Set(ITEM_qdmMediaType, 5);
    // The file's own value 2 moves to the key with the suffix Lock, and the locked value 5 takes
    // its place. A file without the key gets neither the value nor a marker, as preset 1 shows.
    OptBroadcastModuleEvent(ctx_, OPT_EVENT_APPLY_LOCKS, nullptr);
    EXPECT_EQ(Key(kPreset0, u"qdmMediaType"), u"5");
    EXPECT_EQ(Key(kPreset0, u"qdmMediaTypeLock"), u"2");
    EXPECT_EQ(Key(kPreset1, u"qdmMediaType"), u"<absent>");
    EXPECT_EQ(Key(kPreset1, u"qdmMediaTypeLock"), u"<absent>");
    EXPECT_EQ(Key(kPreset1, u"dmColor"), u"1") << "colour is not locked";

    // Applied again with another value: the file's own value stays saved.
    Set(ITEM_qdmMediaType, 6);
    // The marker from the first pass already exists and must not be written again. Saving at this
    // point would store 5, the earlier locked value, over 2, and the file's own value would be
    // lost.
    OptBroadcastModuleEvent(ctx_, OPT_EVENT_APPLY_LOCKS, nullptr);
    EXPECT_EQ(Key(kPreset0, u"qdmMediaType"), u"6");
    EXPECT_EQ(Key(kPreset0, u"qdmMediaTypeLock"), u"2");

    // Lifted: the file gets its own value back, whatever the current value.
    for (const WCHAR* current : {u"6", u"3", u"2"}) {
        SCOPED_TRACE(_wtoi(current));
        // Lifting the lock removes the marker, so the locked state is rebuilt in every round. The
        // three current values match the file's locked value, neither value, and the saved one;
        // the result must be 2 each time.
        Put(kPreset0, u"qdmMediaType", u"6");
        Put(kPreset0, u"qdmMediaTypeLock", u"2");
        Set(ITEM_qdmLock000InfoBitMedia, 0);
        Set(ITEM_qdmMediaType, _wtoi(current));
        OptBroadcastModuleEvent(ctx_, OPT_EVENT_APPLY_LOCKS, nullptr);
        EXPECT_EQ(Key(kPreset0, u"qdmMediaType"), u"2");
        EXPECT_EQ(Key(kPreset0, u"qdmMediaTypeLock"), u"<absent>");
    }

    // A bit item of a shared lock bit.
    Put(kPreset1, u"qdmFuncSelectDuplex", u"0");
    // One lock bit covers several duplex items, but each is handled by its own key. Only
    // qdmFuncSelectDuplex is in the file, so it alone gets a marker. The saved 0 is a real value
    // and must not be taken for a missing key.
    Set(ITEM_qdmLock000InfoBitDuplex, 1);
    Set(ITEM_qdmFuncSelectDuplex, 1);
    OptBroadcastModuleEvent(ctx_, OPT_EVENT_APPLY_LOCKS, nullptr);
    EXPECT_EQ(Key(kPreset1, u"qdmFuncSelectDuplex"), u"1");
    EXPECT_EQ(Key(kPreset1, u"qdmFuncSelectDuplexLock"), u"0");
    EXPECT_EQ(Key(kPreset1, u"qdmDuplexTypeLock"), u"<absent>");
}

// A list file is written only inside the settings directories, and never
// through a link.
TEST_F(OptModLocks, ListFilesOutsideTheSettingsFoldersAreNeverWritten) {
    WriteHostFile("D/x.rsr", "[P1]\r\nqdmMediaType=2\r\n");
    const WCHAR* outside[] = {
        u"C:\\Windows\\victim.rsr",                          // another folder
        u"C:\\_quma\\..\\Windows\\victim.rsr",               // climbs out
        u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\d.rsr",  // the driver directory is read only
        u"D:\\x.rsr",                                      // another drive
        u"\\\\server\\share\\x.rsr",                         // a UNC name
        u"C:\\_quma\\link.rsr",                              // a link to the first
    };
    WriteHostFile("C/Windows/victim.rsr", "[P1]\r\nqdmMediaType=2\r\n");
    WriteHostFile("C/Windows/System32/spool/drivers/x64/3/d.rsr", "[P1]\r\nqdmMediaType=2\r\n");
    // The link itself lies inside the settings folder, so its path alone looks acceptable; only
    // its target is outside.
    ASSERT_TRUE(CreateSymbolicLinkW(u"C:\\_quma\\link.rsr", u"C:\\Windows\\victim.rsr", 0));
    Put(kIni, u"Count", u"7");
    Put(kIni, u"QualityCount", u"6");
    // Each outside path is entered in both lists, at indexes 0 to 5. The one valid preset follows
    // at index 6, which is why Count is 7: its rewrite shows that the walk goes on past refused
    // entries.
    for (int i = 0; i < 6; ++i) {
        WCHAR key[32];
        Put(kIni, StgFormatPresetKey(key, 32, static_cast<uint32_t>(i), PRESET_KEY_FILE), outside[i]);
        Put(kIni, StgFormatQualityKey(key, 32, static_cast<uint32_t>(i)), outside[i]);
    }
    Put(kIni, u"PresetList6", kPreset0);
    Put(kPreset0, u"qdmMediaType", u"2");
    // Whole contents are kept for comparison, so an added marker would show as well as a changed
    // value. Three of the six entries lead to the victim file: the direct path, the one that
    // climbs out and the link.
    const std::string victim = ReadHostFile("C/Windows/victim.rsr");
    const std::string driverFile = ReadHostFile("C/Windows/System32/spool/drivers/x64/3/d.rsr");
    const std::string other = ReadHostFile("D/x.rsr");

    Set(ITEM_qdmLock000InfoBitMedia, 1);
    Set(ITEM_qdmMediaType, 5);
    Set(ITEM_qdmLock000InfoBitResolution, 1);
    Set(ITEM_qdmDstResolutionBoth, 3);
    OptBroadcastModuleEvent(ctx_, OPT_EVENT_APPLY_RESOLUTION_LOCK, nullptr);
    OptBroadcastModuleEvent(ctx_, OPT_EVENT_APPLY_LOCKS, nullptr);
    EXPECT_EQ(Key(kPreset0, u"qdmMediaType"), u"5");
    EXPECT_EQ(ReadHostFile("C/Windows/victim.rsr"), victim);
    EXPECT_EQ(ReadHostFile("C/Windows/System32/spool/drivers/x64/3/d.rsr"), driverFile);
    EXPECT_EQ(ReadHostFile("D/x.rsr"), other);
}

TEST_F(OptModLocks, QualityFilesFollowTheResolutionLock) {
    Put(kIni, u"QualityCount", u"1");
    Put(kIni, u"QualityList0", kQuality0);
    Put(kQuality0, u"qdmDstResolutionBoth", u"1");
    Put(kQuality0, u"qdmDstResolutionW", u"300");
    Put(kQuality0, u"qdmDstResolutionH", u"300");

    Set(ITEM_qdmLock000InfoBitResolution, 1);
    Set(ITEM_qdmDstResolutionBoth, 3);  // 600 x 600 dpi
    OptBroadcastModuleEvent(ctx_, OPT_EVENT_APPLY_RESOLUTION_LOCK, nullptr);
    // The test sets only the combined item, yet all three keys change: code 3 also yields the 600
    // written for width and height. Each key keeps its old value in a marker of its own.
    EXPECT_EQ(Key(kQuality0, u"qdmDstResolutionBoth"), u"3");
    EXPECT_EQ(Key(kQuality0, u"qdmDstResolutionBothLock"), u"1");
    EXPECT_EQ(Key(kQuality0, u"qdmDstResolutionW"), u"600");
    EXPECT_EQ(Key(kQuality0, u"qdmDstResolutionWLock"), u"300");
    EXPECT_EQ(Key(kQuality0, u"qdmDstResolutionH"), u"600");
    EXPECT_EQ(Key(kQuality0, u"qdmDstResolutionHLock"), u"300");

    // A new locked value with the markers in place.
    Set(ITEM_qdmDstResolutionBoth, 4);
    OptBroadcastModuleEvent(ctx_, OPT_EVENT_APPLY_RESOLUTION_LOCK, nullptr);
    EXPECT_EQ(Key(kQuality0, u"qdmDstResolutionBoth"), u"4");
    EXPECT_EQ(Key(kQuality0, u"qdmDstResolutionW"), u"1200");
    // The marker still holds the file's own 1 and not 3, the locked value of the first pass.
    EXPECT_EQ(Key(kQuality0, u"qdmDstResolutionBothLock"), u"1");

    // Lifting removes all three markers and puts the file's values back.
    Set(ITEM_qdmLock000InfoBitResolution, 0);
    OptBroadcastModuleEvent(ctx_, OPT_EVENT_APPLY_RESOLUTION_LOCK, nullptr);
    // The current item is still 4 here, so the restored values can only come from the markers.
    EXPECT_EQ(Key(kQuality0, u"qdmDstResolutionBoth"), u"1");
    EXPECT_EQ(Key(kQuality0, u"qdmDstResolutionW"), u"300");
    EXPECT_EQ(Key(kQuality0, u"qdmDstResolutionH"), u"300");
    for (const WCHAR* marker : {u"qdmDstResolutionBothLock", u"qdmDstResolutionWLock", u"qdmDstResolutionHLock"})
        EXPECT_EQ(Key(kQuality0, marker), u"<absent>");
}

TEST_F(OptModLocks, QualityFileWithoutCombinedKeyUsesWidthAndHeight) {
    Put(kIni, u"QualityCount", u"1");
    Put(kIni, u"QualityList0", kQuality0);
    // Width and height start out different, so the markers 300 and 400 show that each key saved
    // its own value. The combined key is not created when the file lacks it.
    Put(kQuality0, u"qdmDstResolutionW", u"300");
    Put(kQuality0, u"qdmDstResolutionH", u"400");
    Set(ITEM_qdmLock000InfoBitResolution, 1);
    Set(ITEM_qdmDstResolutionW, 600);
    Set(ITEM_qdmDstResolutionH, 600);
    EXPECT_TRUE(OptApplyResolutionLockToQualityFiles(ctx_));
    EXPECT_EQ(Key(kQuality0, u"qdmDstResolutionBoth"), u"<absent>");
    EXPECT_EQ(Key(kQuality0, u"qdmDstResolutionW"), u"600");
    EXPECT_EQ(Key(kQuality0, u"qdmDstResolutionWLock"), u"300");
    EXPECT_EQ(Key(kQuality0, u"qdmDstResolutionH"), u"600");
    EXPECT_EQ(Key(kQuality0, u"qdmDstResolutionHLock"), u"400");

    // The combined pass alone reports the file it could not handle.
    EXPECT_FALSE(OptApplyLockToQualityFiles(ctx_, ITEM_qdmDstResolutionBoth, TRUE, 1, kIni));
}

TEST_F(OptModLocks, DamagedCountsStayBounded) {
    // A huge count is walked only as far as lists can exist.
    Put(kIni, u"Count", u"2000000000");
    // The count fits a signed 32-bit integer, whose largest value is 2147483647, so it reads as a
    // valid positive number and the walk itself needs an upper limit.
    Put(kIni, u"QualityCount", u"2000000000");
    Put(kIni, u"PresetList0", kPreset0);
    Put(kPreset0, u"qdmMediaType", u"2");
    Set(ITEM_qdmLock000InfoBitMedia, 1);
    Set(ITEM_qdmMediaType, 5);
    // Only preset 0 has an entry and the quality list has none. Missing entries are no failure:
    // both calls still return TRUE, and the one real preset gets its locked value.
    EXPECT_TRUE(OptApplyLocksToPresetFiles(ctx_));
    EXPECT_TRUE(OptApplyResolutionLockToQualityFiles(ctx_));
    EXPECT_EQ(Key(kPreset0, u"qdmMediaType"), u"5");
}

}  // namespace
