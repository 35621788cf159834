// Undo levels, change marks, the kept font table, the item-table snapshot,
// the build switches, the condition lists, and the refresh after a change on
// the sample printer.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "opt_test_context.h"
#include "option/opt_modules.h"
#include "option/opt_undo.h"
#include "sample_printer_fixture.h"
#include "wingdi.h"
#include "winbase_mem.h"

namespace {

// A test context with its three undo levels. Every buffer a test registers
// is released at the end (releasing an already released handle does nothing).
class OptUndo : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(ctx_.get(), nullptr);
        ASSERT_EQ(OptAllocUndoLevels(ctx_), 1);
    }
    void TearDown() override {
        OptFreeKeptFontTable(ctx_);
        for (uint32_t handle : handles_) OptReleaseBuffer(handle);
        OptFreeUndoLevels(ctx_);
    }

    uint32_t NewBuffer() {
        uint32_t handle = OptRegisterBuffer(GlobalAlloc(GPTR, 128));
        EXPECT_NE(handle, 0u);
        handles_.push_back(handle);
        return handle;
    }
    static bool Live(uint32_t handle) { return OptBufferFromHandle(handle) != nullptr; }
    int64_t Value(uint16_t item) const { return OptGetItemValue(ctx_, item, nullptr); }
    uint32_t Pending() const { return ctx_->work->pendingWords[PENDING_WORD_CURRENT]; }
    void SetPending(uint32_t word) { ctx_->work->pendingWords[PENDING_WORD_CURRENT] = word; }
    uint64_t Changed(uint16_t item) const { return OptFindItem(ctx_, item)->flags & ITEM_CHANGED_MASK; }

    TestOptContext ctx_;
    std::vector<uint32_t> handles_;
};

TEST_F(OptUndo, PopRestoresOrKeepsTheBracketedWrite) {
    struct Case {
        int restore;
        int64_t orientation;  // after the pop
        int64_t copies;
        uint64_t changed;     // ITEM_CHANGED of both items
        uint32_t dirty;
        uint32_t pending;
    } cases[] = {
        {1, 1, 1, 0, 0, 0x00010000},
        {0, 2, 7, ITEM_CHANGED, 1, 0x00020000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.restore);
        OptSetItemValue(ctx_, ITEM_dmOrientation, 1);
        OptSetItemValue(ctx_, ITEM_dmCopies, 1);
        SetPending(0x00010000);
        ASSERT_EQ(OptPushUndo(ctx_), 1);
        OptSetItemValue(ctx_, ITEM_dmOrientation, 2);
        OptSetItemValue(ctx_, ITEM_dmCopies, 7);
        SetPending(0x00020000);

        ASSERT_EQ(OptPopUndo(ctx_, c.restore), 1);
        EXPECT_EQ(Value(ITEM_dmOrientation), c.orientation);
        EXPECT_EQ(Value(ITEM_dmCopies), c.copies);
        EXPECT_EQ(Changed(ITEM_dmOrientation), c.changed);
        EXPECT_EQ(Changed(ITEM_dmCopies), c.changed);
        EXPECT_EQ(ctx_->work->dirty, c.dirty);
        EXPECT_EQ(Pending(), c.pending);
    }
}

TEST_F(OptUndo, RestoreClearsTheChangeMarkOfEveryItem) {
    OptSetItemValue(ctx_, ITEM_dmPaperSize, 9);  // marked before the push
    ASSERT_EQ(OptPushUndo(ctx_), 1);
    OptSetItemValue(ctx_, ITEM_dmCopies, 3);
    ASSERT_EQ(OptPopUndo(ctx_, 1), 1);
    EXPECT_EQ(Value(ITEM_dmPaperSize), 9);
    for (uint16_t i = 0; i < ctx_->items->count; ++i) {
        SCOPED_TRACE(ctx_->items->rows[i].id);
        ASSERT_EQ(ctx_->items->rows[i].flags & ITEM_CHANGED_MASK, 0u);
    }
}

// Values v[i] and pending words 0x100 * (i + 1) are current at push i; after
// the pushes the value is 99. Each pop's restore flag and the value (and,
// when restored, the pending word) it leaves current.
TEST_F(OptUndo, LevelsShiftAsTheyArePushedAndPopped) {
    struct Pop {
        int restore;
        int64_t value;
        uint32_t pending;  // checked when restore != 0
    };
    struct Case {
        const char* name;
        std::vector<int64_t> pushed;
        std::vector<Pop> pops;
    } cases[] = {
        {"three pushes, four restoring pops", {1, 2, 3}, {{1, 3, 0x300}, {1, 2, 0x200}, {1, 1, 0x100}, {1, 1, 0x100}}},
        {"a fourth push loses the oldest", {1, 2, 3, 4}, {{1, 4, 0x400}, {1, 3, 0x300}, {1, 2, 0x200}, {1, 2, 0x200}}},
        {"discard keeps the value and drops the level", {1, 2}, {{0, 99, 0}, {1, 1, 0x100}}},
        {"discards between restores", {1, 2, 3}, {{1, 3, 0x300}, {0, 3, 0}, {1, 1, 0x100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t i = 0; i < c.pushed.size(); ++i) {
            OptSetItemValue(ctx_, ITEM_dmCopies, c.pushed[i]);
            SetPending(0x100 * static_cast<uint32_t>(i + 1));
            ASSERT_EQ(OptPushUndo(ctx_), 1);
        }
        OptSetItemValue(ctx_, ITEM_dmCopies, 99);
        SetPending(0xABC);
        for (size_t i = 0; i < c.pops.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(OptPopUndo(ctx_, c.pops[i].restore), 1);
            EXPECT_EQ(Value(ITEM_dmCopies), c.pops[i].value);
            if (c.pops[i].restore != 0) {
                EXPECT_EQ(Pending(), c.pops[i].pending);
            }
        }
    }
}

std::vector<uint32_t> g_events;

int record_event(DriverContext*, uint32_t event, void*, void*) {
    g_events.push_back(event);
    return 0;
}

// A discard has an event of its own (modules that keep a copy per level
// drop their newest on it), raised before the levels shift, as the restore's.
TEST_F(OptUndo, PushRestoreAndDiscardAreEachBroadcast) {
    const ExtensionModule recorder = {0, nullptr, nullptr, nullptr, record_event, nullptr};
    ASSERT_EQ(OptLoadExtensionModules(ctx_, &recorder, 1), 1);
    g_events.clear();
    OptPushUndo(ctx_);
    OptPushUndo(ctx_);
    OptPopUndo(ctx_, 0);
    OptPopUndo(ctx_, 1);
    OptUnloadExtensionModules(ctx_);
    EXPECT_EQ(g_events, (std::vector<uint32_t>{OPT_EVENT_UNDO_PUSHED, OPT_EVENT_UNDO_PUSHED, OPT_EVENT_UNDO_DROPPED,
                                               OPT_EVENT_UNDO_RESTORED, OPT_EVENT_MODULES_UNLOADING}));
}

TEST_F(OptUndo, ContextWithoutLevelsAnswersZeroAndKeepsItsValues) {
    OptFreeUndoLevels(ctx_);
    OptSetItemValue(ctx_, ITEM_dmCopies, 5);
    EXPECT_EQ(OptPushUndo(ctx_), 0);
    OptSetItemValue(ctx_, ITEM_dmCopies, 6);
    EXPECT_EQ(OptPopUndo(ctx_, 1), 0);
    EXPECT_EQ(Value(ITEM_dmCopies), 6);
    EXPECT_EQ(ctx_->work->dirty, 1u);
    EXPECT_EQ(OptPushUndo(nullptr), 0);
    EXPECT_EQ(OptPopUndo(nullptr, 0), 0);
}

// Scripts over the font-substitution table: the table T0 (2 entries) is
// current at the start. P push; X the page replaces the current table with
// T1 (3 entries) and keeps the replaced one; R restoring pop; D discarding pop.
TEST_F(OptUndo, KeptFontTableDecidesWhichTableIsReleased) {
    struct Case {
        const char* script;
        int current;   // 0 or 1: the table named by qdmFontTable at the end
        bool t0Live;
        bool t1Live;
        bool kept;     // a table is still kept
    } cases[] = {
        {"PXR", 0, true, false, false},
        {"PXD", 1, false, true, false},
        {"PXPRR", 0, true, false, false},    // inner level already names T1
        {"PXPDR", 1, false, true, false},    // the inner discard released T0; the outer pop keeps T1
        {"PPXDR", 1, false, true, false},    // released T0 is not brought back
        {"PPXRR", 0, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        uint32_t t[2] = {NewBuffer(), NewBuffer()};
        OptSetItemValue(ctx_, ITEM_qdmFontTableNum, 2);
        OptSetItemValue(ctx_, ITEM_qdmFontTable, t[0]);
        for (const char* op = c.script; *op != 0; ++op) {
            switch (*op) {
                case 'P':
                    ASSERT_EQ(OptPushUndo(ctx_), 1);
                    break;
                case 'X':
                    ASSERT_EQ(OptKeepReplacedFontTable(ctx_, t[0], 2), 1);
                    OptSetItemValue(ctx_, ITEM_qdmFontTableNum, 3);
                    OptSetItemValue(ctx_, ITEM_qdmFontTable, t[1]);
                    break;
                default:
                    ASSERT_EQ(OptPopUndo(ctx_, *op == 'R'), 1);
                    break;
            }
        }
        EXPECT_EQ(Value(ITEM_qdmFontTable), t[c.current]);
        EXPECT_EQ(Value(ITEM_qdmFontTableNum), c.current == 0 ? 2 : 3);
        EXPECT_EQ(Live(t[0]), c.t0Live);
        EXPECT_EQ(Live(t[1]), c.t1Live);
        EXPECT_EQ(OptGetKeptFontTable(ctx_, nullptr) != 0, c.kept);
        OptFreeKeptFontTable(ctx_);
    }
}

TEST_F(OptUndo, KeepingTakesOnlyTheFirstReplacedTable) {
    uint32_t first = NewBuffer();
    uint32_t second = NewBuffer();
    EXPECT_EQ(OptKeepReplacedFontTable(ctx_, 0, 1), 0);
    EXPECT_EQ(OptKeepReplacedFontTable(ctx_, first, 4), 1);
    EXPECT_EQ(OptKeepReplacedFontTable(ctx_, second, 5), 0);
    uint32_t count = 0;
    EXPECT_EQ(OptGetKeptFontTable(ctx_, &count), first);
    EXPECT_EQ(count, 4u);

    // Freeing the kept table spares it while the current values name it.
    OptSetItemValue(ctx_, ITEM_qdmFontTable, first);
    OptFreeKeptFontTable(ctx_);
    EXPECT_EQ(OptGetKeptFontTable(ctx_, &count), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(Live(first));
    ASSERT_EQ(OptKeepReplacedFontTable(ctx_, second, 5), 1);
    OptFreeKeptFontTable(ctx_);
    EXPECT_FALSE(Live(second));
}

// A device or option font list reloaded between push and pop: the reload
// releases the old list (or not); a restoring pop never brings back a handle
// whose buffer is gone.
TEST_F(OptUndo, RestoreKeepsAReloadedFontListWhoseOldBufferIsGone) {
    struct Case {
        uint16_t countItem;
        uint16_t handleItem;
        bool oldReleased;
        bool newReleased;
    } cases[] = {
        {ITEM_qdmDeviceFontNum, ITEM_qdmDeviceFont, true, false},
        {ITEM_qdmOptionFontNum, ITEM_qdmOptionFont, true, false},
        {ITEM_qdmFontTableNum, ITEM_qdmFontTable, true, false},
        {ITEM_qdmDeviceFontNum, ITEM_qdmDeviceFont, false, false},
        {ITEM_qdmOptionFontNum, ITEM_qdmOptionFont, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.handleItem << " old released " << c.oldReleased << " new released "
                                          << c.newReleased);
        uint32_t oldList = NewBuffer();
        OptSetItemValue(ctx_, c.countItem, 3);
        OptSetItemValue(ctx_, c.handleItem, oldList);
        OptSetItemValue(ctx_, ITEM_dmCopies, 1);
        ASSERT_EQ(OptPushUndo(ctx_), 1);

        OptSetItemValue(ctx_, ITEM_dmCopies, 2);
        uint32_t newList = NewBuffer();
        if (c.oldReleased) OptReleaseBuffer(oldList);
        OptSetItemValue(ctx_, c.countItem, 5);
        OptSetItemValue(ctx_, c.handleItem, newList);
        if (c.newReleased) OptReleaseBuffer(newList);

        ASSERT_EQ(OptPopUndo(ctx_, 1), 1);
        EXPECT_EQ(Value(ITEM_dmCopies), 1);
        int64_t handle = Value(c.handleItem);
        int64_t count = Value(c.countItem);
        if (!c.oldReleased) {
            EXPECT_EQ(handle, oldList);
            EXPECT_EQ(count, 3);
        } else if (!c.newReleased) {
            EXPECT_EQ(handle, newList);
            EXPECT_EQ(count, 5);
        } else {
            EXPECT_EQ(handle, 0);
            EXPECT_EQ(count, 0);
        }
        if (handle != 0) {
            EXPECT_TRUE(Live(static_cast<uint32_t>(handle)));
        }
    }
}

TEST_F(OptUndo, SnapshotPutsTheItemRecordsBack) {
    OptSetItemValue(ctx_, ITEM_dmOrientation, 2);
    ItemTableSnapshot* snapshot = OptSnapshotItemTable(ctx_);
    ASSERT_NE(snapshot, nullptr);
    ASSERT_EQ(snapshot->count, ctx_->items->count);
    ItemRecord* copies = OptFindItem(ctx_, ITEM_dmCopies);
    const ItemExtra* extra = copies->extra;

    OptSetItemValue(ctx_, ITEM_dmCopies, 4);
    OptFindItem(ctx_, ITEM_dmOrientation)->flags &= ~ITEM_CHANGED_MASK;
    OptRestoreItemTable(ctx_, snapshot);

    EXPECT_EQ(Changed(ITEM_dmCopies), 0u);
    EXPECT_EQ(Changed(ITEM_dmOrientation), ITEM_CHANGED);
    EXPECT_EQ(copies->extra, extra);       // extras are shared, not copied
    EXPECT_EQ(Value(ITEM_dmCopies), 4);    // values are not part of the snapshot

    OptRestoreItemTable(ctx_, nullptr);
    OptRestoreItemTable(nullptr, OptSnapshotItemTable(ctx_));  // freed without a table
    EXPECT_EQ(OptSnapshotItemTable(nullptr), nullptr);
}

TEST(OptUndoSwitches, FeaturesAndFeatureBits) {
    for (uint16_t feature : {0, 1, 2, 3, 4, 5, 6, 7, 0xFFFF}) {
        SCOPED_TRACE(feature);
        EXPECT_EQ(OptIsFeatureBuilt(nullptr, feature, 0), feature <= 5 ? 1 : 0);
    }
    const std::vector<uint32_t> set = {7, 10, 11, 12, 13, 23};
    for (uint32_t bit = 0; bit < 40; ++bit) {
        SCOPED_TRACE(bit);
        bool expected = std::find(set.begin(), set.end(), bit) != set.end();
        EXPECT_EQ(OptTestFeatureBit(bit), expected ? 1 : 0);
    }
    EXPECT_EQ(OptTestFeatureBit(0xFFFFFFFFu), 0);
}

// ---------------------------------------------------------------- condition lists

class OptConditionList : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(ctx_.get(), nullptr); }

    TestOptContext ctx_;
};

TEST(OptConditionListRanges, CommandIdsTranslateThroughTheFiveRanges) {
    struct Case {
        uint32_t command;
        uint16_t item;
    } cases[] = {
        {10013, 0},   {10014, 244}, {10045, 275}, {10046, 276}, {10077, 307}, {10078, 308}, {10109, 339},
        {10110, 0},   {10289, 0},   {10290, 412}, {10321, 443}, {10322, 479}, {10353, 510}, {10354, 0},
        {0, 0},       {244, 0},     {0xFFFFFFFFu, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(OptCommandIdToItemId(c.command), c.item);
    }
}

// One table of clause shapes, run through both list shapes: term i tests
// item 244 + i (command 10014 + i) for the value 1; `truth` sets the items.
TEST_F(OptConditionList, ClausesAlternativesAndTermsOnBothShapes) {
    using Expect = std::function<bool(bool, bool, bool)>;
    struct Case {
        const char* name;
        std::vector<uint32_t> flags;
        Expect holds;
    } cases[] = {
        {"empty list", {}, [](bool, bool, bool) { return true; }},
        {"P and Q (1, 0)", {1, 0}, [](bool p, bool q, bool) { return p && q; }},
        {"P or Q (0, 0)", {0, 0}, [](bool p, bool q, bool) { return p || q; }},
        {"(P and Q) or R (2, 0, 0)", {2, 0, 0}, [](bool p, bool q, bool r) { return (p && q) || r; }},
        {"(P and Q) or R, then end (2, 0, 1)", {2, 0, 1}, [](bool p, bool q, bool r) { return (p && q) || r; }},
        {"P and (Q or R) (1, 0, 1)", {1, 0, 1}, [](bool p, bool q, bool r) { return p && (q || r); }},
        {"P and Q and R (2, 2, 1)", {2, 2, 1}, [](bool p, bool q, bool r) { return p && q && r; }},
        {"P, Q, R each a clause (1, 1, 1)", {1, 1, 1}, [](bool p, bool q, bool r) { return p && q && r; }},
        {"(P or Q) and R (0, 1, 1)", {0, 1, 1}, [](bool p, bool q, bool r) { return (p || q) && r; }},
        {"P or (Q and R) (0, 2, 1)", {0, 2, 1}, [](bool p, bool q, bool r) { return p || (q && r); }},
    };
    for (const Case& c : cases) {
        std::vector<PjlCondition> items(c.flags.size());
        std::vector<CommandCondition> commands(c.flags.size());
        for (size_t i = 0; i < c.flags.size(); ++i) {
            items[i] = {i + 1 < c.flags.size() ? &items[i + 1] : nullptr, c.flags[i], static_cast<uint16_t>(244 + i), 1};
            commands[i] = {i + 1 < c.flags.size() ? &commands[i + 1] : nullptr, c.flags[i],
                           static_cast<uint32_t>(10014 + i), 1};
        }
        for (int truth = 0; truth < 8; ++truth) {
            SCOPED_TRACE(::testing::Message() << c.name << " truth " << truth);
            bool p = truth & 1, q = truth & 2, r = truth & 4;
            OptSetItemValue(ctx_, 244, p);
            OptSetItemValue(ctx_, 245, q);
            OptSetItemValue(ctx_, 246, r);
            EXPECT_EQ(OptEvalConditionList(ctx_, items.empty() ? nullptr : items.data()), c.holds(p, q, r) ? 1 : 0);
            EXPECT_EQ(OptEvalCommandConditionList(ctx_, commands.empty() ? nullptr : commands.data()),
                      c.holds(p, q, r) ? 1 : 0);
        }
    }
}

// The translated item of the first and last command of each range is the
// one tested.
TEST_F(OptConditionList, EachRangeTestsItsTranslatedItem) {
    struct Case {
        uint32_t command;
        uint16_t item;
    } cases[] = {
        {10014, 244}, {10045, 275}, {10046, 276}, {10077, 307}, {10078, 308},
        {10109, 339}, {10290, 412}, {10321, 443}, {10322, 479}, {10353, 510},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        CommandCondition entry = {nullptr, 1, c.command, 1};
        OptSetItemValue(ctx_, c.item, 0);
        EXPECT_EQ(OptEvalCommandConditionList(ctx_, &entry), 0);
        OptSetItemValue(ctx_, c.item, 1);
        EXPECT_EQ(OptEvalCommandConditionList(ctx_, &entry), 1);
        entry.value = 0;
        EXPECT_EQ(OptEvalCommandConditionList(ctx_, &entry), 0);
    }
}

// Entries whose command id names no item are passed over as if absent.
TEST_F(OptConditionList, UnknownCommandIdsArePassedOver) {
    constexpr uint32_t kUnknown = 20000;
    OptSetItemValue(ctx_, 244, 1);
    OptSetItemValue(ctx_, 245, 0);
    struct Case {
        const char* name;
        std::vector<CommandCondition> entries;  // linked in order below
        BOOL holds;
    } cases[] = {
        {"only entry unknown", {{nullptr, 1, kUnknown, 7}}, 1},
        {"only entry unknown, flags 0", {{nullptr, 0, 10013, 0}}, 1},
        {"unknown between P and Q", {{nullptr, 2, 10014, 1}, {nullptr, 2, kUnknown, 9}, {nullptr, 1, 10015, 1}}, 0},
        {"unknown between P and Q'", {{nullptr, 2, 10014, 1}, {nullptr, 2, kUnknown, 9}, {nullptr, 1, 10015, 0}}, 1},
        {"unknown ends a failed alternative", {{nullptr, 0, 10015, 1}, {nullptr, 1, kUnknown, 0}}, 0},
        {"unknown before the only test", {{nullptr, 1, kUnknown, 0}, {nullptr, 1, 10014, 1}}, 1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t i = 0; i + 1 < c.entries.size(); ++i) c.entries[i].next = &c.entries[i + 1];
        EXPECT_EQ(OptEvalCommandConditionList(ctx_, c.entries.data()), c.holds);
    }
}

// Item lists compare the 64-bit stored value with the entry's value.
TEST_F(OptConditionList, ItemTermsCompareStoredValues) {
    OptSetItemValue(ctx_, ITEM_dmCopies, 300);
    OptSetItemValue(ctx_, ITEM_dmOrientation, 2);
    struct Case {
        uint16_t item;
        uint32_t value;
        BOOL holds;
    } cases[] = {
        {ITEM_dmCopies, 300, 1},
        {ITEM_dmCopies, 300 + 0x10000, 0},
        {ITEM_dmOrientation, 2, 1},
        {ITEM_dmOrientation, 1, 0},
        {0, 0, 1},  // no such item: reads 0
        {0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.item << " = " << c.value);
        PjlCondition entry = {nullptr, 1, c.item, c.value};
        EXPECT_EQ(OptEvalConditionList(ctx_, &entry), c.holds);
    }
}

// ---------------------------------------------------------------- refresh after a change

class OptRefresh : public SamplePrinterTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SamplePrinterTest::SetUp());
        ctx_ = Context();
        ASSERT_NE(ctx_, nullptr);
        // A4 as source and output paper, 1200 dpi, scaling to 400 % on a
        // printer that shares its load (the small raster limit applies).
        Set(ITEM_dmPaperSize, kStoredA4);
        Set(ITEM_qdmOutPaperSize, kSameAsSource);
        Set(ITEM_qdmLoadShare, 3);
        Set(ITEM_qdmFuncSelectScale, 1);
        Set(ITEM_qdmScaleType, 0);
        Set(ITEM_qdmScaleH, 400);
        Set(ITEM_qdmScaleV, 400);
        // A rule that has not run yet: duplex switched on without a binding
        // edge (the rules bind a portrait page at its long edge, the left).
        Set(ITEM_qdmSourceOptionTypeDuplex, 1);
    }
    void Set(uint16_t id, int64_t v) const { OptSetItemValue(ctx_, id, v); }
    int64_t Get(uint16_t id) const { return Value(ctx_, id); }
    uint32_t Fields() const { return static_cast<uint32_t>(Get(ITEM_dmFields)); }

    static constexpr int64_t kStoredA4 = 9;
    static constexpr int64_t kSameAsSource = 1024;
    static constexpr int64_t kDuplexOffUi = 6328;  // qdmDuplexType 0, portrait
    static constexpr int64_t kLeftEdge = 3;        // qdmDuplexType 3: bound at the left
    // A4's width in the sample's portrait areas: 4960 dots at 600 dpi, 9921 at 1200.
    static constexpr int64_t kA4Width600 = 4960;
    static constexpr int64_t kA4Width1200 = 9921;
    DriverContext* ctx_ = nullptr;
};

TEST_F(OptRefresh, FallsBackSettlesGeometryAndRunsTheRules) {
    const struct {
        int64_t dpi;
        int64_t scale;
        int64_t settled;  // dmPrintQuality afterwards
        bool fieldSet;    // DM_PRINTQUALITY set by the fall-back
        int64_t widthDots;  // A4's width at the settled resolution
    } cases[] = {
        {1200, 400, 600, true, kA4Width600},    // 4 x 9921 dots exceed the 30708-dot raster
        {1200, 100, 1200, false, kA4Width1200}, // fits: the resolution stays
        {600, 400, 600, false, kA4Width600},    // 600 dpi needs no test
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi at " << c.scale << " %");
        Set(ITEM_dmPrintQuality, c.dpi);
        Set(ITEM_qdmScaleH, c.scale);
        Set(ITEM_qdmScaleV, c.scale);
        Set(ITEM_dmFields, Fields() & ~DM_PRINTQUALITY);
        Set(ITEM_dmYResolution, 0);
        Set(ITEM_qdmDstResolutionW, 0);
        Set(ITEM_qdmDstResolutionH, 0);
        Set(ITEM_qdmSrcPaperWidthDot, 0);
        Set(ITEM_qdmDstPaperWidthMM, 0);
        OptSetItemUiValueById(ctx_, ITEM_qdmDuplexType, kDuplexOffUi);
        Set(ITEM_qdmFuncSelectDuplex, 1);

        EXPECT_EQ(OptRefreshAfterOptionChange(ctx_), 0);
        EXPECT_EQ(Get(ITEM_dmPrintQuality), c.settled);
        EXPECT_EQ((Fields() & DM_PRINTQUALITY) != 0, c.fieldSet);
        for (uint16_t copy : {ITEM_dmYResolution, ITEM_qdmDstResolutionW, ITEM_qdmDstResolutionH})
            EXPECT_EQ(Get(copy), c.settled) << "item " << copy;
        EXPECT_EQ(Get(ITEM_qdmSrcPaperWidthDot), c.widthDots);
        EXPECT_EQ(Get(ITEM_qdmDstPaperWidthMM), 2100) << "the output paper's extent";
        EXPECT_EQ(Get(ITEM_qdmDuplexType), kLeftEdge) << "the duplex rule ran";
        EXPECT_EQ(Get(ITEM_qdmFuncSelectDuplex), 1);
    }
    EXPECT_EQ(OptRefreshAfterOptionChange(nullptr), 0);
}

}  // namespace
