// Cached item reads, installed-option tests and finisher groups, custom-media
// and lock-default conditions, on a test context.

#include <gtest/gtest.h>

#include <utility>

#include "model/mdl_cond_lists.h"
#include "option/opt_item_ids.h"
#include "option/opt_model_tables.h"
#include "sample_printer_fixture.h"

namespace {

// Fixture for tests that drive the condition code through the context ctx_ of its base class. A
// test puts the context into a state with Set, Machine and SetLockDefault, calls an Mdl function
// and compares the answer. Several tests walk a table of cases on one shared context, so each pass
// has to overwrite or clear what the previous one wrote.
class MdlCondOptionsTest : public ModelContextTest {
protected:
    // Runs after every test, including those that never create the cache, so it relies on
    // MdlFreeConditionCache accepting a context without one. The cache goes first because the call
    // still needs ctx_, which belongs to the base fixture.
    void TearDown() override {
        MdlFreeConditionCache(ctx_);
        ModelContextTest::TearDown();
    }
    // The id stays in force until the next call, so table tests set it for every case. The method
    // can be const because it writes through ctx_, not to the fixture.
    void Machine(uint32_t id) const { ctx_->model->slots[MODEL_SLOT_MACHINE_ID].number = id; }
    // Writes a lock-default value: the lock defaults are a value block of
    // the same layout, written through the typed access while swapped in.
    void SetLockDefault(uint16_t item, int64_t value) const {
        // The two swaps must stay paired around Set. Without the second, the context would go on
        // with the lock defaults as its working values and the reverse.
        std::swap(ctx_->values, ctx_->work->lockDefaults);
        Set(item, value);
        std::swap(ctx_->values, ctx_->work->lockDefaults);
    }
};

// Tells a cached record from a cached value by changing an item after its first cached read.
TEST_F(MdlCondOptionsTest, CachedReadsKeepRecordsNotValues) {
    // MDL_SLOT_TRAY_LAST is an exclusive bound, so the last tray slot is one below it, while
    // MDL_SLOT_OPTION_LAST is itself a usable slot.
    const uint32_t slots[] = {MDL_SLOT_ORIENTATION, MDL_SLOT_STAPLE_TYPE, MDL_SLOT_SOURCE_LCT1,
                              MDL_SLOT_TRAY_FIRST, MDL_SLOT_TRAY_LAST - 1, MDL_SLOT_OPTION_LAST};
    // Without a slot array the reads look the item up each time.
    for (uint32_t slot : slots) {
        SCOPED_TRACE(slot);
        const uint16_t item = MdlCondSlotItem(ctx_, slot);
        // Item 0 means the slot has no item, so the test stops here rather than write to it.
        ASSERT_NE(item, 0);
        Set(item, 1);
        EXPECT_EQ(MdlCondRead(ctx_, slot), 1);
    }
    ASSERT_EQ(MdlCreateConditionCache(ctx_), 1);
    const ItemRecord** cache = ctx_->work->conditionCache;
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(MdlCreateConditionCache(ctx_), 1);
    EXPECT_EQ(ctx_->work->conditionCache, cache) << "a second call keeps the array";
    for (uint32_t slot : slots) {
        SCOPED_TRACE(slot);
        const uint16_t item = MdlCondSlotItem(ctx_, slot);
        // Creating the array fills in nothing for these slots; the read on the next line stores
        // the record. The order of these checks matters, as the entry is no longer null after that
        // read.
        EXPECT_EQ(cache[slot], nullptr);
        EXPECT_EQ(MdlCondRead(ctx_, slot), 1);
        EXPECT_EQ(cache[slot], OptFindItem(ctx_, item));
        // The item still holds 1 from the first loop. If the cache kept values, the read after
        // this write would return 1 instead of 0.
        Set(item, 0);
        EXPECT_EQ(MdlCondRead(ctx_, slot), 0) << "values are read afresh";
    }
    // MDL_SLOT_COUNT is the first number out of range. Both calls answer 0 for it, even while the
    // cache array exists.
    EXPECT_EQ(MdlCondRead(ctx_, MDL_SLOT_COUNT), 0);
    EXPECT_EQ(MdlCondSlotItem(ctx_, MDL_SLOT_COUNT), 0);
    MdlFreeConditionCache(ctx_);
    EXPECT_EQ(ctx_->work->conditionCache, nullptr);
    // A second free finds the pointer already null and must do nothing, which TearDown depends on
    // as well.
    MdlFreeConditionCache(ctx_);
}

TEST_F(MdlCondOptionsTest, SlotItemsFollowTheTables) {
    // Tray slots: paper, orientation, lock per tray; tray 5 by machine; the
    // extension tray has no lock.
    EXPECT_EQ(MdlCondSlotItem(ctx_, MDL_SLOT_TRAY_FIRST), ITEM_qdmTray1Paper);
    // With three slots per tray, offset 12 is 4 * 3 + 0, the paper slot of the fifth tray.
    // Likewise 27 is 9 * 3 + 0, a paper slot, and 25 is 8 * 3 + 1, an orientation slot.
    EXPECT_EQ(MdlCondSlotItem(ctx_, MDL_SLOT_TRAY_FIRST + 12), ITEM_qdmTray26PaperLCT1);
    EXPECT_EQ(MdlCondSlotItem(ctx_, MDL_SLOT_TRAY_FIRST + 27), ITEM_qdmTray29PaperMulti);
    EXPECT_EQ(MdlCondSlotItem(ctx_, MDL_SLOT_TRAY_FIRST + 25), ITEM_qdmTrayOrient27);
    EXPECT_EQ(MdlCondSlotItem(ctx_, MDL_SLOT_TRAY_LAST), 0);
    Machine(150);
    // The same offset 12 gave ITEM_qdmTray26PaperLCT1 before the machine changed. Offset 14 is 12
    // + 2, the lock slot of that tray.
    EXPECT_EQ(MdlCondSlotItem(ctx_, MDL_SLOT_TRAY_FIRST + 12), ITEM_qdmTray5Paper);
    EXPECT_EQ(MdlCondSlotItem(ctx_, MDL_SLOT_TRAY_FIRST + 14), ITEM_qdmTrayLock4);
    // std::is_sorted lets equal neighbours pass, so this holds the table to non-descending order.
    EXPECT_TRUE(std::is_sorted(std::begin(MdlInstalledOptionItems), std::end(MdlInstalledOptionItems)));
}

// Items are compared by index, so their order within a group counts. The no-punch item need not be
// the last: group 775 ends with 10103 but names 10101. Group 811 changes its items with the
// machine yet has four each time, as the count call takes no context.
TEST_F(MdlCondOptionsTest, FinisherGroupItemsAndInstallation) {
    const struct {
        uint32_t machine;
        uint16_t group;
        std::vector<uint16_t> items;
        uint16_t noPunch;
    } cases[] = {
        {96, 730, {10102, 10098, 10099, 10100, 10101}, 10101},
        {96, 759, {10083, 10090, 10091, 10092, 10093}, 10093},
        {96, 771, {10061}, 0},
        {96, 775, {10102, 10098, 10099, 10100, 10101, 10103}, 10101},
        {96, 787, {10059}, 0},
        {96, 795, {10084, 10094, 10095, 10096, 10097}, 10097},
        {96, 803, {10082, 10086, 10087, 10088, 10089}, 10089},
        {96, 811, {10090, 10091, 10092, 10093}, 0},
        {158, 811, {10098, 10099, 10100, 10101}, 0},
        {80, 811, {10098, 10099, 10100, 10101}, 0},
        {162, 811, {10078, 10079, 10092, 10080}, 0},
        {96, 872, {10104}, 0},
        {96, 876, {10105, 10098, 10099, 10100, 10101}, 10101},
        {96, 760, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "group " << c.group << " machine " << c.machine);
        Machine(c.machine);
        // Must hold before the loop below indexes both lists. The unknown group 760 has a count of
        // 0.
        ASSERT_EQ(MdlGetFinisherItemCount(c.group), c.items.size());
        EXPECT_EQ(MdlGetFinisherNoPunchItem(c.group), c.noPunch);
        // An index equal to the count is one past the end and yields 0, the "no item" value.
        EXPECT_EQ(MdlGetFinisherItem(ctx_, c.group, static_cast<uint32_t>(c.items.size())), 0);
        EXPECT_EQ(MdlIsFinisherInstalled(ctx_, c.group), 0);
        for (size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(MdlGetFinisherItem(ctx_, c.group, static_cast<uint32_t>(i)), c.items[i]);
            // One item alone marks the group as installed. It is cleared again so that the next
            // item has to prove this by itself, and so that the next case starts with nothing
            // installed.
            Set(c.items[i], 1);
            EXPECT_EQ(MdlIsFinisherInstalled(ctx_, c.group), 1) << c.items[i];
            Set(c.items[i], 0);
        }
    }
}

// The size test of each group: its list, and per group and machine the
// further sizes accepted, some only in the wide test or while installed.
TEST_F(MdlCondOptionsTest, FinisherSizeTest) {
    // narrow and wide are the expected results for a last argument of 0 and 1. The installed item
    // is one that the group lists on that machine.
    struct Case {
        const char* name;
        uint32_t machine;
        uint16_t group;
        int32_t paper;
        uint16_t installed;  // item set for the case, 0 none
        int narrow, wide;
    };
    // Rows often come in pairs that differ in one input. For 759 with HLT on machine 96, nothing
    // installed gives 0 and 0, while item 10092 set gives 0 and 1, so both the wide test and the
    // installation are needed.
    const Case cases[] = {
        {"730 list", 96, 730, MDL_PAPER_A3_WIDE, 0, 1, 1},
        {"730 A5 wide only", 96, 730, MDL_PAPER_A5, 0, 0, 1},
        {"730 custom on 162", 162, 730, 449, 0, 0, 1},
        {"730 custom elsewhere", 96, 730, 449, 0, 0, 0},
        {"759 A3 wide on 162", 162, 759, MDL_PAPER_A3_WIDE, 0, 1, 1},
        {"759 A3 wide elsewhere", 96, 759, MDL_PAPER_A3_WIDE, 0, 0, 0},
        {"759 HLT needs install", 96, 759, MDL_PAPER_HLT, 0, 0, 0},
        {"759 HLT installed", 96, 759, MDL_PAPER_HLT, 10092, 0, 1},
        {"803 custom on 162", 162, 803, 384, 0, 0, 1},
        {"771 8K", 96, 771, MDL_PAPER_8K, 0, 1, 1},
        {"771 8K on 146", 146, 771, MDL_PAPER_8K, 0, 0, 0},
        {"771 no A5", 96, 771, MDL_PAPER_A5, 10061, 0, 0},
        {"775 HLT installed", 96, 775, MDL_PAPER_HLT, 10103, 0, 1},
        {"775 A5 never", 96, 775, MDL_PAPER_A5, 10103, 0, 0},
        {"795 custom on 80", 80, 795, 256, 0, 0, 1},
        {"795 A3 wide on 162 wide only", 162, 795, MDL_PAPER_A3_WIDE, 0, 0, 1},
        {"811 A5 installed", 96, 811, MDL_PAPER_A5, 10090, 0, 1},
        {"811 custom on 162", 162, 811, 384, 0, 0, 0},
        {"872 list only", 96, 872, MDL_PAPER_HLT, 10104, 0, 0},
        {"876 A5 without install", 96, 876, MDL_PAPER_A5, 0, 0, 1},
        {"787 has no size list", 96, 787, MDL_PAPER_A4, 10059, 0, 0},
        {"unknown group", 96, 700, MDL_PAPER_A4, 0, 0, 0},
        {"paper 0", 96, 759, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine(c.machine);
        if (c.installed != 0) Set(c.installed, 1);
        EXPECT_EQ(MdlFinisherSizeOk(ctx_, c.group, c.paper, 0), c.narrow);
        EXPECT_EQ(MdlFinisherSizeOk(ctx_, c.group, c.paper, 1), c.wide);
        // Groups share items, so one left set could make a later case count as installed.
        if (c.installed != 0) Set(c.installed, 0);
    }
    // This check takes neither context nor machine, so its answer depends on group and paper
    // alone.
    EXPECT_EQ(MdlFinisherNaEuOk(759, MDL_PAPER_A4), 0);
    EXPECT_EQ(MdlFinisherNaEuOk(759, MDL_PAPER_A3), 1);
    EXPECT_EQ(MdlFinisherNaEuOk(775, MDL_PAPER_B4), 0);
    EXPECT_EQ(MdlFinisherNaEuOk(771, MDL_PAPER_A4), 1);
}

// Custom media: the selected media (or cover or mark-sheet media) is a custom
// media whose base media is restricted for the condition's kind.
TEST_F(MdlCondOptionsTest, CustomMediaConditions) {
    // The six expected columns match condition kinds 0, 1, 5, 10, 11 and 6, in that order.
    struct Case {
        const char* name;
        uint16_t mediaItem;
        uint32_t media;
        uint32_t base;  // base media of that custom media
        int notDuplex, notTray, notCover, notSupportTray, notSupportBank, markKind6;
    };
    const Case cases[] = {
        {"thick base", ITEM_qdmMediaType, 1027, 257, 1, 0, 0, 0, 0, 0},
        {"transparency base", ITEM_qdmMediaType, 1027, 2, 1, 0, 0, 1, 1, 0},
        {"envelope base", ITEM_qdmMediaType, 1040, 276, 1, 0, 0, 1, 0, 0},
        {"recycled base", ITEM_qdmMediaType, 1025, 260, 0, 0, 0, 0, 0, 0},
        {"standard media", ITEM_qdmMediaType, 2, 2, 0, 0, 0, 0, 0, 0},
        {"past the custom range", ITEM_qdmMediaType, 1041, 2, 0, 0, 0, 0, 0, 0},
        {"cover media", ITEM_qdmCoverMediaType, 1030, 266, 0, 0, 1, 0, 0, 0},
        {"mark-sheet media kind 6", ITEM_qdmMPInputMediaType, 1026, 2, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Set(c.mediaItem, c.media);
        const bool custom = c.media >= MDL_MEDIA_CUSTOM_FIRST && c.media <= MDL_MEDIA_CUSTOM_LAST;
        // The base items are consecutive, one per custom media from 1025 on: media 1027 uses
        // offset 2 and 1040 uses offset 15. Media outside the custom range falls back to offset 0,
        // so a base is stored there too. In the "standard media" row that base is 2, restricted
        // for kind 0, yet the answer stays 0 because media 2 is not custom.
        const uint16_t baseItem = static_cast<uint16_t>(ITEM_wdmCustomMedia1Quot + (custom ? c.media - 1025 : 0));
        Set(baseItem, c.base);
        EXPECT_EQ(MdlCondCustomMediaNot(ctx_, 0), c.notDuplex);
        EXPECT_EQ(MdlCondCustomMediaNot(ctx_, 1), c.notTray);
        EXPECT_EQ(MdlCondCustomMediaNot(ctx_, 5), c.notCover);
        EXPECT_EQ(MdlCondCustomMediaNot(ctx_, 10), c.notSupportTray);
        EXPECT_EQ(MdlCondCustomMediaNot(ctx_, 11), c.notSupportBank);
        EXPECT_EQ(MdlCondCustomMediaNot(ctx_, 6), c.markKind6);
        // Rows use different media items. Without this reset, the cover row would still have the
        // media type of the row before it.
        Set(c.mediaItem, 0);
        Set(baseItem, 0);
    }

    // 851-866 answer from the base media alone, whatever media is selected.
    Set(ITEM_qdmMediaType, 1);
    Set(ITEM_wdmCustomMedia1Quot + 2, 257);
    Set(ITEM_wdmCustomMedia1Quot + 15, 258);
    // Numbers count from 1, so offsets 2 and 15 answer for n = 3 and n = 16. The values 0 and 17
    // lie just outside the range and must give 0.
    for (uint32_t n = 0; n <= 17; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(MdlCondCustomMediaQuot(ctx_, n), n == 3 || n == 16);
    }
    // Takes the base item directly, without any selected media. The same base 257 is restricted
    // for kind 5 but not for kinds 10 and 3.
    EXPECT_EQ(MdlCheckCustomMediaBase(ctx_, ITEM_wdmCustomMedia1Quot + 2, 5), 1);
    EXPECT_EQ(MdlCheckCustomMediaBase(ctx_, ITEM_wdmCustomMedia1Quot + 2, 10), 0);
    EXPECT_EQ(MdlCheckCustomMediaBase(ctx_, ITEM_wdmCustomMedia1Quot + 2, 3), 0);
}

// The first row has both defaults on but the lock off, so both conditions must be 0. The rows with
// one default on show that the two conditions do not affect each other.
TEST_F(MdlCondOptionsTest, LockDefaultConditionsNeedTheDefaultLock) {
    const struct {
        int lock;
        int protect, tonerSave;
    } cases[] = {{0, 1, 1}, {1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lock << c.protect << c.tonerSave);
        // The lock bit is written to the working values, unlike the two defaults below, which go
        // to the lock-default block.
        Set(ITEM_qdmLock000InfoBitDefault, c.lock);
        SetLockDefault(ITEM_qdmFuncSelectCopyProtect, c.protect);
        SetLockDefault(ITEM_qdmFuncSelectTonerSave, c.tonerSave);
        // With lock 1 and protect 0, a condition that read this working value would answer 1
        // instead of 0.
        Set(ITEM_qdmFuncSelectCopyProtect, 1);  // the working value plays no part
        EXPECT_EQ(MdlCondProtectDefMode(ctx_), c.lock && c.protect);
        EXPECT_EQ(MdlCondTonerSaveDefMode(ctx_), c.lock && c.tonerSave);
    }
}

}  // namespace
