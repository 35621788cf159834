// Settings kept outside the item store: the function switches of the user
// information file, the lock defaults and locked values, the custom media
// table in printer data and the user code of the user-code INI, on the
// sample printer with real contexts.

#include "settings/stg_user_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/model.h"
#include "option/opt_modules.h"
#include "option/option.h"
#include "plat_test.h"
#include "sample_install.h"
#include "sample_printer_fixture.h"
#include "settings/settings.h"
#include "settings/stg_secrets.h"
#include "windows.h"

namespace {

// StgLoadUserInformation is steered through this INI: the switch test writes the path of the user
// information file into its [P1] section and then expects the load to follow it.
const WCHAR kModelIni[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QM52T419.ini";
const WCHAR kUserCodeIni[] = u"C:\\_quma\\QM00T170.ini";
// The same file as kUserCodeIni, in the notation that WriteHostFile and ReadHostFile take. The two
// constants must be changed together, or a test would prepare one file and check another.
const char kUserCodeIniHost[] = "C/_quma/QM00T170.ini";

// Counts OPT_ACTION_CAPTURE_LOCK_INFO offers reaching the lock module's slot.
int g_captureOffers = 0;
// Answers 0 for the counted action as for the others. The hook has no state of its own, so the
// count lives in a global that SetUp clears before each test.
int count_capture(DriverContext*, uint16_t action, void*) {
    if (action == OPT_ACTION_CAPTURE_LOCK_INFO) ++g_captureOffers;
    return 0;
}

class StgUserData : public SamplePrinterTest {
protected:
    void SetUp() override {
        // A fatal assertion inside the base SetUp only leaves that function. The wrapper makes
        // this SetUp stop too, so that no test goes on without a printer.
        ASSERT_NO_FATAL_FAILURE(SamplePrinterTest::SetUp());
        g_captureOffers = 0;
    }

    // Gives the context a module list whose lock module counts action 312.
    static void CountCaptureOffers(DriverContext* ctx) {
        int32_t count = 0;
        const ExtensionModule* table = OptGetExtensionModuleTable(&count);
        // The module table is const, so the hook goes into a copy. The other rows keep their own
        // functions.
        std::vector<ExtensionModule> rows(table, table + count);
        // The row is found by its distance from the end of the table. A module added behind it
        // would move the hook to a different module, and the capture counts would then stay at 0.
        rows[MODULE_COUNT - 2].pfnOnAction = count_capture;  // module 8: settings locks
        ASSERT_TRUE(OptLoadExtensionModules(ctx, rows.data(), count));
    }

    // Stores the four bytes of v as they lie in memory, so 4 becomes 04 00 00 00. Four bytes is
    // the size the lock walk accepts; UnreadableValueStopsTheWalkWithEarlierItemsSet shows two and
    // eight being refused.
    void Write32(const WCHAR* name, uint32_t v) const { Write(name, REG_BINARY, &v, 4); }
    // Every locked value the lock walk can take.
    void StoreAllLockValues() const {
        // Each value differs from the 0 that clear_targets leaves, so an item that was not taken
        // shows. The resolution lock has no value here because it takes its value from an item of
        // the context.
        Write32(u"LockTrayData", 4);
        Write32(u"LockMediaData", 6);
        Write32(u"LockPrnMethodData", 2);
        Write32(u"LockColorData", 2);
        Write32(u"LockNUPPOSTKindData", 3);
        Write32(u"LockNUPTypeData", 9);
        Write32(u"LockDuplexTypeData", 1);
    }
};

// ---------------------------------------------------------------- user information file

using StgUserDataInfo = StgUserData;

// Only switches 8, 11, 12, 13 and 14 are read in this build.
bool switch_is_read(uint32_t n) { return n == 8 || (n >= 11 && n <= 14); }

// "Function<n>" of a section in the test file: 100 * tag + n.
void write_functions(const WCHAR* file, const WCHAR* section, int tag) {
    // The number tells both the section and the switch it came from: Function11 is 111 in the
    // printer section, 211 in the driver section and 311 in the user section.
    for (int n = 1; n <= 16; ++n) {
        WCHAR key[16] = {};
        WCHAR value[16] = {};
        wsprintfW(key, u"Function%d", n);
        wsprintfW(value, u"%d", 100 * tag + n);
        ASSERT_TRUE(WritePrivateProfileStringW(section, key, value, file));
    }
}

// Each row points the model INI at a file, names the section kind in that file's [Common] section
// and loads into a fresh context. A row that finds its section must deliver that section's
// numbers; each other row must return FALSE and still set all sixteen switches to 0.
TEST_F(StgUserDataInfo, SectionNamePicksTheSwitchSection) {
    const WCHAR kFile[] = u"C:\\uinfo\\users.ini";
    // Tags of the three candidate sections; 0 = every switch 0.
    constexpr int kPrinter = 1;
    constexpr int kDriver = 2;
    constexpr int kUser = 3;
    struct Case {
        const char* label;
        const WCHAR* fileKey;      // "UserInfomationFile"; null: no key
        const WCHAR* sectionName;  // [Common] SectionName; null: no key
        int expectTag;
    };
    // The section kind is matched without regard to case, as "printer" and "DRIVER" show. The
    // macro row has no backslash behind %SYSTEMDRIVE% and must still reach the file, so the
    // expansion has to supply it.
    const Case cases[] = {
        {"lower-case printer", u"C:\\uinfo\\users.ini", u"printer", kPrinter},
        {"upper-case driver", u"C:\\uinfo\\users.ini", u"DRIVER", kDriver},
        {"user", u"C:\\uinfo\\users.ini", u"User", kUser},
        {"system drive macro", u"%SYSTEMDRIVE%uinfo\\users.ini", u"Printer", kPrinter},
        {"unknown section kind", u"C:\\uinfo\\users.ini", u"Users", 0},
        {"empty section name", u"C:\\uinfo\\users.ini", u"", 0},
        {"no section name", u"C:\\uinfo\\users.ini", nullptr, 0},
        {"no file key", nullptr, u"Printer", 0},
        {"empty file key", u"", u"Printer", 0},
        {"name that does not expand", u"users.ini", u"Printer", 0},
        {"file missing", u"C:\\uinfo\\other.ini", u"Printer", 0},
    };
    // The "User" kind looks for a section with the current user's name, so this name must equal
    // that of the third section written below.
    ASSERT_TRUE(PlatSetProfileValue("UserName", "alice"));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\uinfo", nullptr));
    // All three sections exist in every row. A wrong choice therefore shows as the numbers of
    // another tag and not merely as zeros.
    write_functions(kFile, u"P1", kPrinter);
    write_functions(kFile, kSampleDriverName, kDriver);
    write_functions(kFile, u"alice", kUser);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A null value deletes the key, which keeps a row from inheriting the setting of the row
        // before it. An empty string leaves the key in place with no text, which is a case of its
        // own.
        WritePrivateProfileStringW(u"P1", u"UserInfomationFile", c.fileKey, kModelIni);
        WritePrivateProfileStringW(u"Common", u"SectionName", c.sectionName, kFile);
        DriverContext* ctx = Context();
        ASSERT_NE(ctx, nullptr);
        // 77 is no expected result, so a switch that the load leaves alone is noticed even in the
        // rows that expect 0.
        for (uint16_t n = 1; n <= 16; ++n) OptSetItemValue(ctx, static_cast<uint16_t>(ITEM_wdmSpecial1 + n - 1), 77);

        EXPECT_EQ(StgLoadUserInformation(ctx), c.expectTag != 0 ? TRUE : FALSE);
        for (uint32_t n = 1; n <= 16; ++n) {
            SCOPED_TRACE(n);
            // With the driver section, switch 12 must give 212, while switch 9 must give 0
            // although the file holds 209 for it.
            const int64_t expect = c.expectTag != 0 && switch_is_read(n) ? 100 * c.expectTag + n : 0;
            EXPECT_EQ(Value(ctx, static_cast<uint16_t>(ITEM_wdmSpecial1 + n - 1)), expect);
        }
    }
}

// ---------------------------------------------------------------- lock defaults and locked values

using StgUserDataLock = StgUserData;

TEST_F(StgUserDataLock, LockDefaultsTakeOnlyAWholeBinaryValueBlock) {
    struct Case {
        const char* label;
        DWORD size;  // 0: value absent
        DWORD type;
        BOOL taken;
    };
    // The sizes one below and one above VALUE_BLOCK_SIZE pin an exact match: a longer value is
    // refused, not cut. The REG_SZ row has the right size, so only its type can be the reason for
    // the refusal.
    const Case cases[] = {
        {"whole block", VALUE_BLOCK_SIZE, REG_BINARY, TRUE},
        {"8-bit layout", 10016, REG_BINARY, FALSE},
        {"one byte short", VALUE_BLOCK_SIZE - 1, REG_BINARY, FALSE},
        {"one byte long", VALUE_BLOCK_SIZE + 1, REG_BINARY, FALSE},
        {"wrong type", VALUE_BLOCK_SIZE, REG_SZ, FALSE},
        {"absent", 0, REG_BINARY, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The printer keeps its data from row to row. Without the delete, the "absent" row would
        // find the value of the row before it.
        DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"LockDefaultData"));
        std::vector<uint8_t> stored(c.size);
        // The cast wraps the pattern at 256: bytes 0, 1 and 2 are 1, 8 and 15, and byte 37 is 260
        // - 256 = 4. Neighbours differ, so a block copied with an offset does not compare equal.
        for (size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<uint8_t>(i * 7 + 1);
        if (c.size != 0) Write(u"LockDefaultData", c.type, stored.data(), c.size);
        DriverContext* ctx = Context();
        ASSERT_NE(ctx, nullptr);
        // A known fill makes a refused read provable: in those rows every byte must still be 0xA5,
        // which also rules out a partial copy.
        std::memset(ctx->work->lockDefaults, 0xA5, VALUE_BLOCK_SIZE);

        EXPECT_EQ(StgReadLockDefaultData(printer_, ctx), c.taken);
        if (c.taken) {
            // Taken whole, except the secret items' bytes: the lock defaults
            // carry none.
            EXPECT_TRUE(StgClearSecretItems(ctx, stored.data()));
            // The expected block had its secret items cleared in place just before, so the whole
            // block can be compared without skipping any ranges.
            EXPECT_EQ(std::memcmp(ctx->work->lockDefaults, stored.data(), VALUE_BLOCK_SIZE), 0);
        } else {
            std::vector<uint8_t> untouched(VALUE_BLOCK_SIZE, 0xA5);
            EXPECT_EQ(std::memcmp(ctx->work->lockDefaults, untouched.data(), VALUE_BLOCK_SIZE), 0);
        }
    }
}

TEST_F(StgUserDataLock, LockDefaultsWrittenReadBackInAnotherContext) {
    DriverContext* first = Context();
    ASSERT_NE(first, nullptr);
    // The pattern repeats after 251 bytes, not 256, so a block shifted by a multiple of 256 bytes
    // would not match by chance.
    for (uint32_t i = 0; i < VALUE_BLOCK_SIZE; ++i) first->work->lockDefaults[i] = static_cast<uint8_t>(i % 251);
    ASSERT_TRUE(StgWriteLockDefaultData(printer_, first));
    Stored s = Read(u"LockDefaultData");
    EXPECT_EQ(s.type, static_cast<DWORD>(REG_BINARY));
    ASSERT_EQ(s.bytes.size(), VALUE_BLOCK_SIZE);

    // Reading into a different context proves that the bytes come from printer data and not from
    // the copy that was written.
    DriverContext* second = Context();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(StgReadLockDefaultData(printer_, second));
    // The clearing works on a separate copy, so the first context's own lock defaults stay as they
    // are for the refused write below.
    std::vector<uint8_t> expected(first->work->lockDefaults, first->work->lockDefaults + VALUE_BLOCK_SIZE);
    EXPECT_TRUE(StgClearSecretItems(first, expected.data()));  // written without the secret items
    EXPECT_EQ(std::memcmp(second->work->lockDefaults, expected.data(), VALUE_BLOCK_SIZE), 0);

    // An ordinary user cannot write, and without a copy there is nothing to
    // read into or write from.
    ASSERT_TRUE(PlatSetPrinterUserAccess(u"P1", FALSE));
    EXPECT_FALSE(StgWriteLockDefaultData(printer_, first));
    // Access is given back first, so that the two failures below can only come from the missing
    // copy.
    ASSERT_TRUE(PlatSetPrinterUserAccess(u"P1", TRUE));
    uint8_t* copy = second->work->lockDefaults;
    second->work->lockDefaults = nullptr;
    EXPECT_FALSE(StgReadLockDefaultData(printer_, second));
    EXPECT_FALSE(StgWriteLockDefaultData(printer_, second));
    // Only the pointer was taken away and the block itself still exists. Putting it back lets the
    // context leave the test with the memory it came with.
    second->work->lockDefaults = copy;
}

void set_all_locks(DriverContext* ctx, int on) {
    // Walks the item ids from the tray lock to the resolution lock, both included, and relies on
    // them being consecutive. An item inserted between them would be switched as well. The colour
    // lock lies outside this range and is set on its own.
    for (uint16_t id = ITEM_qdmLock000InfoBitTray; id <= ITEM_qdmLock000InfoBitResolution; ++id)
        OptSetItemValue(ctx, id, on);
    OptSetItemValue(ctx, ITEM_qdmLock001InfoBitColor, on);
}

// Items the walk may write, and a value none of the stored ones has.
const uint16_t kLockTargets[] = {ITEM_dmDefaultSource, ITEM_qdmMediaType,   ITEM_qdmPrnMethod,
                                 ITEM_qdmLockPrnMethod, ITEM_dmColor,        ITEM_qdmFuncSelectNup,
                                 ITEM_qdmNUPPOSTKind,   ITEM_qdmNUPType,     ITEM_qdmFuncSelectDuplex,
                                 ITEM_qdmDuplexType,    ITEM_qdmDstResolutionBoth};
// Sets each target to 0 and gives the resolution lock its source value, 5. That value is an item
// of the context, so the walk needs no printer data for it.
void clear_targets(DriverContext* ctx) {
    for (uint16_t id : kLockTargets) OptSetItemValue(ctx, id, 0);
    OptSetItemValue(ctx, ITEM_qdmLockDstResolutionBoth, 5);
}

TEST_F(StgUserDataLock, EveryLockTakesItsValueThenTheLockInfoIsCaptured) {
    StoreAllLockValues();
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    CountCaptureOffers(ctx);
    clear_targets(ctx);
    set_all_locks(ctx, 1);

    ASSERT_TRUE(StgLoadLockData(printer_, ctx));
    EXPECT_EQ(Value(ctx, ITEM_dmDefaultSource), 4);
    EXPECT_EQ(Value(ctx, ITEM_qdmMediaType), 6);
    EXPECT_EQ(Value(ctx, ITEM_qdmPrnMethod), 2);
    // One stored value feeds two items: the 2 of LockPrnMethodData must arrive both here and in
    // ITEM_qdmPrnMethod.
    EXPECT_EQ(Value(ctx, ITEM_qdmLockPrnMethod), 2);
    EXPECT_EQ(Value(ctx, ITEM_dmColor), 2);
    // No stored value stands behind this item. The N-up lock switches the function on with 1 and
    // takes the kind 3 and the type 9 from printer data.
    EXPECT_EQ(Value(ctx, ITEM_qdmFuncSelectNup), 1);
    EXPECT_EQ(Value(ctx, ITEM_qdmNUPPOSTKind), 3);
    EXPECT_EQ(Value(ctx, ITEM_qdmNUPType), 9);
    EXPECT_EQ(Value(ctx, ITEM_qdmFuncSelectDuplex), 1);
    EXPECT_EQ(Value(ctx, ITEM_qdmDuplexType), 1);
    EXPECT_EQ(Value(ctx, ITEM_qdmDstResolutionBoth), 5);
    EXPECT_EQ(g_captureOffers, 1);
}

TEST_F(StgUserDataLock, NoLockSetReadsNothingButStillCaptures) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    CountCaptureOffers(ctx);
    clear_targets(ctx);
    set_all_locks(ctx, 0);

    // Success here means that an unset lock does not look for its value, because a missing value
    // makes the walk fail when its lock is set.
    ASSERT_TRUE(StgLoadLockData(printer_, ctx));  // no value is stored, none is needed
    for (uint16_t id : kLockTargets) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Value(ctx, id), 0);
    }
    EXPECT_EQ(g_captureOffers, 1);
}

TEST_F(StgUserDataLock, UnreadableValueStopsTheWalkWithEarlierItemsSet) {
    struct Case {
        const char* label;
        DWORD size;  // 0: LockNUPTypeData absent
    };
    // LockNUPTypeData sits in the middle of the walk, so there are items on both sides of the
    // failure to check. The walk accepts four bytes only; less and more are both refused.
    const Case cases[] = {{"missing", 0}, {"two bytes", 2}, {"eight bytes", 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StoreAllLockValues();
        DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"LockNUPTypeData"));
        // The first byte is 9, the regular value. A reader that ignored the size would set 9, and
        // the check for 0 below would catch it.
        const uint8_t bytes[8] = {9, 0, 0, 0, 0, 0, 0, 0};
        if (c.size != 0) Write(u"LockNUPTypeData", REG_BINARY, bytes, c.size);
        DriverContext* ctx = Context();
        ASSERT_NE(ctx, nullptr);
        CountCaptureOffers(ctx);
        clear_targets(ctx);
        set_all_locks(ctx, 1);

        EXPECT_FALSE(StgLoadLockData(printer_, ctx));
        EXPECT_EQ(Value(ctx, ITEM_dmColor), 2);  // before the N-up step
        // Nothing is rolled back: the N-up function stays on with its kind 3 although its type
        // could not be read.
        EXPECT_EQ(Value(ctx, ITEM_qdmFuncSelectNup), 1);
        EXPECT_EQ(Value(ctx, ITEM_qdmNUPPOSTKind), 3);
        EXPECT_EQ(Value(ctx, ITEM_qdmNUPType), 0);
        EXPECT_EQ(Value(ctx, ITEM_qdmFuncSelectDuplex), 0);  // after it: untouched
        EXPECT_EQ(Value(ctx, ITEM_qdmDuplexType), 0);
        EXPECT_EQ(Value(ctx, ITEM_qdmDstResolutionBoth), 0);
        // The capture is offered only after a complete walk, so a failed one must not reach the
        // lock module.
        EXPECT_EQ(g_captureOffers, 0);
        g_captureOffers = 0;
    }
}

// ---------------------------------------------------------------- custom media

using StgUserDataMedia = StgUserData;

// Slots are numbered from 1 and table rows from 0, so slot 4 is row 3. The number is not checked;
// callers must stay within 1 to 16.
const CustomMediaEntry& media_row(uint32_t n) { return OptGetCustomMediaTable()[n - 1]; }

void expect_slot_reset(DriverContext* ctx, uint32_t n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(OptGetItemValue(ctx, media_row(n).quotItem, nullptr), 1);
    EXPECT_EQ(OptGetItemValue(ctx, media_row(n).charsetItem, nullptr), 0);
    // OptGetItemText is given no buffer size, so the buffer must hold the longest name.
    // NamesEndAtTheirZeroByteOrTheItemWidth finds 256 characters at most.
    WCHAR name[300] = {};
    OptGetItemText(ctx, OptFindItem(ctx, media_row(n).nameItem), name);
    EXPECT_EQ(std::u16string(name), u"");
}

// Puts junk into every slot so that a reset shows.
void dirty_slots(DriverContext* ctx) {
    // None of the values equals its reset state: slot 1 gets media type 41 where a reset gives 1,
    // character set 128 where it gives 0, and a name where it gives none.
    for (uint32_t n = 1; n <= 16; ++n) {
        OptSetItemValue(ctx, media_row(n).quotItem, 40 + n);
        OptSetItemValue(ctx, media_row(n).charsetItem, 128);
        OptSetItemText(ctx, OptFindItem(ctx, media_row(n).nameItem), u"junk");
    }
    // 2 is neither the count that the reload test expects (3) nor a maximum that the refusal test
    // expects (16, 4 or 20), so a count left untouched shows.
    OptSetItemValue(ctx, ITEM_wdmCustomMediaDataNum, 2);
}

TEST_F(StgUserDataMedia, ThreeSlotsSavedAndReloaded) {
    DriverContext* first = Context();
    ASSERT_NE(first, nullptr);
    // The maximum has to be set before the reset, which takes the slot count from it: 16 here. The
    // count of 3 is set later for the same reason, as a reset would overwrite it.
    OptSetItemValue(first, ITEM_wdmCustomMediaMaxNum, 16);
    StgResetCustomMedia(first);
    EXPECT_EQ(Value(first, ITEM_wdmCustomMediaDataNum), 16);
    const WCHAR* names[] = {u"Glossy heavy", u"Recycled", u"Labels"};
    for (uint32_t n = 1; n <= 3; ++n) {
        OptSetItemValue(first, media_row(n).quotItem, 10 + n);
        OptSetItemValue(first, media_row(n).charsetItem, n == 2 ? 128 : 0);
        OptSetItemText(first, OptFindItem(first, media_row(n).nameItem), names[n - 1]);
    }
    OptSetItemValue(first, ITEM_wdmCustomMediaDataNum, 3);
    ASSERT_TRUE(StgSaveCustomMedia(printer_, first));

    Stored num = Read(u"CustomMediaDataNum");
    EXPECT_EQ(num.type, static_cast<DWORD>(REG_BINARY));
    // The count is stored in two bytes, low byte first. The load test refuses the same number in
    // four bytes.
    EXPECT_EQ(num.bytes, (std::vector<uint8_t>{3, 0}));
    Stored data = Read(u"CustomMediaData");
    EXPECT_EQ(data.type, static_cast<DWORD>(REG_BINARY));
    // The table is saved in full: its size follows the maximum of 16 slots and not the count of 3.
    ASSERT_EQ(data.bytes.size(), 16u * CUSTOM_MEDIA_RECORD_SIZE);
    const uint8_t* second = data.bytes.data() + CUSTOM_MEDIA_RECORD_SIZE;
    // In a record the media type starts at byte 0, the character set at byte 4 and the name at
    // byte 8. Slot 2 was given 10 + 2 = 12.
    EXPECT_EQ(second[0], 12);
    EXPECT_EQ(second[4], 128);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(second + 8)), "Recycled");
    // "Recycled" has eight characters, so the name ends at byte 16. The rest of the record must be
    // zero, so that no stray memory is stored with it.
    for (uint32_t i = 8 + 8; i < CUSTOM_MEDIA_RECORD_SIZE; ++i) ASSERT_EQ(second[i], 0) << i;

    DriverContext* again = Context();
    ASSERT_NE(again, nullptr);
    OptSetItemValue(again, ITEM_wdmCustomMediaMaxNum, 16);
    dirty_slots(again);
    ASSERT_TRUE(StgLoadCustomMedia(printer_, again));
    EXPECT_EQ(Value(again, ITEM_wdmCustomMediaDataNum), 3);
    for (uint32_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(OptGetItemValue(again, media_row(n).quotItem, nullptr), 10 + n);
        EXPECT_EQ(OptGetItemValue(again, media_row(n).charsetItem, nullptr), n == 2 ? 128 : 0);
        EXPECT_EQ(Text(again, media_row(n).nameItem), names[n - 1]);
    }
    for (uint32_t n = 4; n <= 16; ++n) expect_slot_reset(again, n);
}

TEST_F(StgUserDataMedia, BadlyStoredTablesAreRefusedWithEverySlotReset) {
    struct Case {
        const char* label;
        uint32_t max;        // wdmCustomMediaMaxNum of the loading context
        DWORD countSize;     // bytes of "CustomMediaDataNum" (0: absent)
        uint32_t count;
        DWORD dataRecords;   // records of "CustomMediaData"
        DWORD dataExtra;     // bytes beyond them
        DWORD dataType;
    };
    // The count is held against both limits: 17 is below a maximum of 20 but above the sixteen
    // table rows. The data must cover the count and not exceed the maximum: two records plus a
    // record less one byte is one byte short of three, and sixteen records plus one byte is too
    // long although only three are in use.
    const Case cases[] = {
        {"count above the maximum", 16, 2, 17, 17, 0, REG_BINARY},
        {"count above a small maximum", 4, 2, 5, 5, 0, REG_BINARY},
        {"count above the table", 20, 2, 17, 20, 0, REG_BINARY},
        {"count zero", 16, 2, 0, 16, 0, REG_BINARY},
        {"count of four bytes", 16, 4, 3, 16, 0, REG_BINARY},
        {"count absent", 16, 0, 3, 16, 0, REG_BINARY},
        {"data shorter than the count", 16, 2, 3, 2, 0, REG_BINARY},
        {"data a byte short of the count", 16, 2, 3, 2, CUSTOM_MEDIA_RECORD_SIZE - 1, REG_BINARY},
        {"data larger than the maximum", 16, 2, 3, 16, 1, REG_BINARY},
        {"data of another type", 16, 2, 3, 16, 0, REG_SZ},
        {"data absent", 16, 2, 3, 0, 0, REG_BINARY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"CustomMediaDataNum"));
        DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"CustomMediaData"));
        if (c.countSize != 0) {
            const uint32_t count = c.count;
            // Two bytes of the 32-bit count are its low half, so 17 is stored as 11 00. The
            // four-byte row holds a valid 3 and fails by its size alone.
            Write(u"CustomMediaDataNum", REG_BINARY, &count, c.countSize);
        }
        const DWORD bytes = c.dataRecords * CUSTOM_MEDIA_RECORD_SIZE + c.dataExtra;
        std::vector<uint8_t> data(bytes, 0);
        // The records look usable, with media type 9 and a name, so a load that filled slots
        // before refusing would leave traces that expect_slot_reset finds.
        for (DWORD r = 0; r < c.dataRecords; ++r) {
            data[r * CUSTOM_MEDIA_RECORD_SIZE] = 9;
            std::memcpy(&data[r * CUSTOM_MEDIA_RECORD_SIZE + 8], "Stored", 6);
        }
        if (bytes != 0) Write(u"CustomMediaData", c.dataType, data.data(), bytes);
        DriverContext* ctx = Context();
        ASSERT_NE(ctx, nullptr);
        OptSetItemValue(ctx, ITEM_wdmCustomMediaMaxNum, c.max);
        dirty_slots(ctx);

        EXPECT_FALSE(StgLoadCustomMedia(printer_, ctx));
        // After a refusal the count is the context's maximum, not the stored count. All sixteen
        // slots are reset even where the maximum is only 4.
        EXPECT_EQ(Value(ctx, ITEM_wdmCustomMediaDataNum), c.max);
        for (uint32_t n = 1; n <= 16; ++n) expect_slot_reset(ctx, n);
    }
}

TEST_F(StgUserDataMedia, NamesEndAtTheirZeroByteOrTheItemWidth) {
    // The code page decides whether 0x82 counts as a lead byte. Under 932 it does, which the row
    // with the character at the cut depends on.
    ASSERT_TRUE(PlatSetProfileValue("CodePage", "932"));
    struct Case {
        const char* label;
        std::string stored;  // the 260 name bytes (zero-filled behind)
        std::string expect;  // the item's bytes up to its zero byte
    };
    const std::string full(CUSTOM_MEDIA_NAME_SIZE, 'A');
    // A double-byte character whose lead byte is the item's last byte.
    const std::string split = std::string(255, 'B') + "\x82\xA0" + std::string(3, 'C');
    // The explicit length 9 keeps the zero byte inside "Thin\0junk". The 260 bytes without a zero
    // are cut to 256. In the split row the lead byte is at index 255, the last one that fits, so
    // the whole character is dropped and 255 bytes remain.
    const Case cases[] = {
        {"bytes after the zero byte", std::string("Thin\0junk", 9), "Thin"},
        {"no zero byte", full, std::string(256, 'A')},
        {"double-byte character at the cut", split, std::string(255, 'B')},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> data(16 * CUSTOM_MEDIA_RECORD_SIZE, 0);
        std::memcpy(&data[8], c.stored.data(), c.stored.size());
        const uint16_t count = 1;
        Write(u"CustomMediaDataNum", REG_BINARY, &count, 2);
        Write(u"CustomMediaData", REG_BINARY, data.data(), static_cast<DWORD>(data.size()));
        DriverContext* ctx = Context();
        ASSERT_NE(ctx, nullptr);
        OptSetItemValue(ctx, ITEM_wdmCustomMediaMaxNum, 16);

        ASSERT_TRUE(StgLoadCustomMedia(printer_, ctx));
        ItemRecord* item = OptFindItem(ctx, media_row(1).nameItem);
        const uint8_t* p = OptGetItemAddress(ctx, item);
        ASSERT_NE(p, nullptr);
        const size_t width = ItemTypeWidth(item->type);
        // The item's last byte is reserved for the terminator, even when the stored name fills the
        // record without one.
        EXPECT_EQ(p[width - 1], 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(p)), c.expect);
    }
}

TEST_F(StgUserDataMedia, SaveTriesBothWritesAndStoresNothingWithoutSlots) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    // With a maximum of 0 there is nothing to save. That counts as success, and neither value may
    // be created.
    OptSetItemValue(ctx, ITEM_wdmCustomMediaMaxNum, 0);
    EXPECT_TRUE(StgSaveCustomMedia(printer_, ctx));
    EXPECT_NE(Read(u"CustomMediaDataNum").rc, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_NE(Read(u"CustomMediaData").rc, static_cast<DWORD>(ERROR_SUCCESS));

    // The count's write is refused; the table is written all the same.
    OptSetItemValue(ctx, ITEM_wdmCustomMediaMaxNum, 4);
    StgResetCustomMedia(ctx);
    PlatInjectFault(PLAT_FAULT_SET_PRINTER_DATA, 1, ERROR_ACCESS_DENIED, FALSE);
    EXPECT_FALSE(StgSaveCustomMedia(printer_, ctx));
    // The fault is removed before the values are read back, so it cannot affect the checks.
    PlatClearFaults();
    EXPECT_NE(Read(u"CustomMediaDataNum").rc, static_cast<DWORD>(ERROR_SUCCESS));
    Stored data = Read(u"CustomMediaData");
    ASSERT_EQ(data.bytes.size(), 4u * CUSTOM_MEDIA_RECORD_SIZE);
    EXPECT_EQ(data.bytes[3 * CUSTOM_MEDIA_RECORD_SIZE], 1);  // slot 4: base media type 1
}

// ---------------------------------------------------------------- user code

class StgUserDataCode : public StgUserData {
protected:
    // A sealed INI value as its reader opens it; "<absent>" when missing.
    static std::u16string Opened(const WCHAR* section, const WCHAR* key, const WCHAR* file, DWORD scope) {
        // The raw text is looked at first to tell a missing key from a stored empty code, which
        // opens as empty text. The table below expects both cases.
        if (Ini(section, key, file) == u"<absent>") return u"<absent>";
        WCHAR text[300] = {};
        // The scope must be the one the value was sealed with: STG_SECRET_MACHINE for a printer
        // section of the common file, STG_SECRET_USER for the user's own file.
        StgReadSecretIni(section, key, text, 300, scope, file);
        return text;
    }
};

TEST_F(StgUserDataCode, LoadTakesOrSeedsThePrinterSection) {
    // The user's own user-code INI, where the most recent code lives.
    const WCHAR kUserIni[] = u"C:\\Users\\User\\_quma\\QM00T170.ini";
    struct Case {
        const char* label;
        const char* file;        // the common INI text; null: no file
        const WCHAR* userMru;    // the user's own most recent code, stored first; null: none
        int64_t use;
        const WCHAR* text;       // qdmLogCode and qdmDllLogCode (8 characters wide)
        int64_t fixed;
        const WCHAR* afterUse;   // [P1] UserCode afterwards
        const WCHAR* afterText;  // [P1] UserCodeString afterwards, opened
        const WCHAR* afterCommonMru;  // [VORNE UserCode] MRUUserCode of the common file afterwards
        const WCHAR* afterUserMru;    // the user's most recent code afterwards, opened
    };
    // A section without a usable UserCode is created with 0 and an empty code, while the user's
    // last code goes only into the items. A shared last code leaves the common file and is sealed
    // in the user's. The cut to eight characters concerns the items alone: they get 12345678, and
    // the section keeps all twelve digits.
    const Case cases[] = {
        {"no file", nullptr, nullptr, 0, u"", 0, u"0", u"", u"<absent>", u""},
        {"no file keeps the user's code", nullptr, u"31", 0, u"", 0, u"0", u"", u"<absent>", u"31"},
        {"new printer takes the user's last code, its section does not",
         "[P2]\r\nUserCode=1\r\nUserCodeString=999\r\n", u"4711", 0, u"4711", 0, u"0", u"", u"<absent>", u"4711"},
        {"an older install's shared last code moves to the user",
         "[VORNE UserCode]\r\nMRUUserCode=4711\r\n[P2]\r\nUserCode=1\r\nUserCodeString=999\r\n", nullptr, 0,
         u"4711", 0, u"0", u"", u"<absent>", u"4711"},
        {"new printer without a last code", "[VORNE UserCode]\r\nMRUUserCode=\r\n", nullptr, 0, u"", 0, u"0", u"",
         u"<absent>", u""},
        {"empty UserCode counts as absent", "[P1]\r\nUserCode=\r\nUserCodeString=12\r\n", u"55", 0, u"55", 0,
         u"0", u"", u"<absent>", u"55"},
        {"stored clear code taken, sealed, cut to the width",
         "[VORNE UserCode]\r\nMRUUserCode=55\r\n[P1]\r\nUserCode=1\r\nUserCodeString=123456789012\r\n"
         "UserCodeFIX=1\r\n",
         nullptr, 1, u"12345678", 1, u"1", u"123456789012", u"<absent>", u"55"},
        {"stored use code without text", "[P1]\r\nUserCode=1\r\n", nullptr, 1, u"", 0, u"1", u"<absent>",
         u"<absent>", u"<absent>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both files are removed because each load may write to them; a leftover section or last
        // code would change the next row's branch.
        DeleteFileW(kUserCodeIni);
        DeleteFileW(kUserIni);
        if (c.file != nullptr) WriteHostFile(kUserCodeIniHost, c.file);
        DriverContext* ctx = Context();
        ASSERT_NE(ctx, nullptr);
        if (c.userMru != nullptr) {
            ASSERT_TRUE(StgWriteMruUserCode(ctx, c.userMru));
        }
        // The old values 7 and "old" are never expected, so each item must be written by the load
        // even when the result is 0 or empty.
        OptSetItemValue(ctx, ITEM_qdmLogCodeUse, 7);
        OptSetItemText(ctx, OptFindItem(ctx, ITEM_qdmLogCode), u"old");
        OptSetItemText(ctx, OptFindItem(ctx, ITEM_qdmDllLogCode), u"old");
        OptSetItemValue(ctx, ITEM_qdmUserCodeFIX, 7);

        ASSERT_TRUE(StgLoadUserCodeIni(ctx));
        EXPECT_EQ(Value(ctx, ITEM_qdmLogCodeUse), c.use);
        EXPECT_EQ(Text(ctx, ITEM_qdmLogCode), c.text);
        EXPECT_EQ(Text(ctx, ITEM_qdmDllLogCode), c.text);
        EXPECT_EQ(Value(ctx, ITEM_qdmUserCodeFIX), c.fixed);
        // UserCode is a plain number and is compared as stored, whereas the code string next to it
        // is sealed and has to be opened first.
        EXPECT_EQ(Ini(u"P1", u"UserCode", kUserCodeIni), c.afterUse);
        EXPECT_EQ(Opened(u"P1", u"UserCodeString", kUserCodeIni, STG_SECRET_MACHINE), c.afterText);
        EXPECT_EQ(Ini(u"VORNE UserCode", u"MRUUserCode", kUserCodeIni), c.afterCommonMru);
        EXPECT_EQ(Opened(u"VORNE UserCode", u"MRUUserCode", kUserIni, STG_SECRET_USER), c.afterUserMru);
        // Only the printer's own section is read: another printer's clear
        // code stays as it was.
        EXPECT_EQ(Ini(u"P2", u"UserCodeString", kUserCodeIni), c.file != nullptr && std::strstr(c.file, "[P2]")
                                                                    ? u"999"
                                                                    : u"<absent>");
        // No code is left in clear in either file.
        for (const char* host : {kUserCodeIniHost, "C/Users/User/_quma/QM00T170.ini"}) {
            const std::string bytes = ReadHostFile(host);
            // The short codes are searched with their equals sign, since two digits alone could
            // turn up by chance in sealed text. 999 is not in the list because the other printer's
            // section keeps it in clear.
            for (const char* code : {"4711", "123456789012", "=55", "=31"})
                EXPECT_EQ(bytes.find(code), std::string::npos) << host << " holds " << code;
        }
    }
}

// One context serves both users, so the owner of the code must be found from the current user name
// at each call and not from the context.
TEST_F(StgUserDataCode, MostRecentCodeBelongsToItsUser) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    ASSERT_TRUE(StgWriteMruUserCode(ctx, u"1111"));
    WCHAR text[16] = {};
    ASSERT_TRUE(StgReadMruUserCode(ctx, text, 16));
    EXPECT_EQ(std::u16string(text), u"1111");

    ASSERT_TRUE(PlatSetProfileValue("UserName", "Bob"));
    EXPECT_FALSE(StgReadMruUserCode(ctx, text, 16));
    // The buffer still held 1111 from the read before. A failed read must empty it and not leave
    // another user's code behind.
    EXPECT_EQ(std::u16string(text), u"");
    // A new printer section for Bob is not seeded with User's code.
    ASSERT_TRUE(StgLoadUserCodeIni(ctx));
    EXPECT_EQ(Text(ctx, ITEM_qdmLogCode), u"");
    ASSERT_TRUE(StgWriteMruUserCode(ctx, u"2222"));
    // User's file copied over Bob's: sealed for User, it does not open.
    WriteHostFile("C/Users/Bob/_quma/QM00T170.ini", ReadHostFile("C/Users/User/_quma/QM00T170.ini"));
    // The file is now in the second user's place and holds a code, so the read can only fail
    // because of the user it was sealed for.
    EXPECT_FALSE(StgReadMruUserCode(ctx, text, 16));

    ASSERT_TRUE(PlatSetProfileValue("UserName", "User"));
    ASSERT_TRUE(StgReadMruUserCode(ctx, text, 16));
    // The second user's write went to a separate file, so the first user's code is unchanged after
    // switching back.
    EXPECT_EQ(std::u16string(text), u"1111");
}

}  // namespace
