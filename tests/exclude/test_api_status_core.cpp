// The status setting core with small set and confirm handlers of the test's
// own, laid into a status table of the test: the order of its checks, the
// version modes, the rollback of a refused set, the preset number, the change
// bitmap and matrix, the list operation and the shared device-mode steps.

#include <cstring>
#include <functional>
#include <vector>

#include "exc_fixture.h"
#include "model/mdl_eval.h"
#include "option/opt_mod_handlers.h"
#include "plat_test.h"

namespace {

// What the test handlers do; each test sets it.
struct Script {
    int setAnswer = 1;
    int confirmAnswer = 1;
    int32_t setError = 0;  // stored by the set handler when not 0
    int setCalls = 0;
    std::function<void(DriverContext*, const void* record)> writes;  // the set handler's changes
};
Script g_script;

int script_set(DriverContext* ctx, uint32_t, void* record, int32_t) {
    ++g_script.setCalls;
    if (g_script.writes) g_script.writes(ctx, record);
    if (g_script.setError != 0) ApiSetLastError(ctx, g_script.setError);
    return g_script.setAnswer;
}
int script_confirm(DriverContext*, uint32_t, void*, int32_t) { return g_script.confirmAnswer; }

// The test's status table: {id, enabled, version, primary item, -, set, confirm, -, items}.
ApiCommandRow g_rows[] = {
    {7, 1, 2, 0, nullptr, script_set, nullptr, nullptr, {ITEM_dmPaperSize, ITEM_dmPaperWidth, ITEM_dmPaperLength}},
    {9, 1, 1, 0, nullptr, script_set, script_confirm, nullptr, {ITEM_dmCopies}},
    {14, 1, 2, 0, nullptr, script_set, script_confirm, nullptr, {ITEM_qdmNUPPOSTKind, ITEM_qdmNUPType}},
    {15, 1, 1, 0, nullptr, script_set, script_confirm, nullptr, {ITEM_qdmDuplexType}},
    {19, 1, 2, 0, nullptr, script_set, nullptr, nullptr,
     {ITEM_qdmFuncSelectSort, ITEM_qdmSortType, ITEM_qdmExtOutput2SeparationSheet, ITEM_qdmSeparationSheetCycle}},
    {28, 1, 3, 0, nullptr, script_set, nullptr, nullptr,
     {ITEM_qdmExtOutputPaperRotation, ITEM_qdmRotationMode, ITEM_qdmNupLayout, ITEM_qdmBookLayout}},
    {66, 1, 1, 0, nullptr, script_set, nullptr, nullptr, {ITEM_qdmCoverMediaType}},
    {67, 1, 1, 0, nullptr, script_set, nullptr, nullptr, {ITEM_qdmFuncSelectChapter}},
    {23, 1, 1, 0, nullptr, script_set, nullptr, nullptr, {ITEM_qdmFuncSelectSort}},
    {24, 1, 1, 0, nullptr, script_set, nullptr, nullptr, {ITEM_qdmExtOutputWhitePaper}},
    {27, 1, 1, 0, nullptr, script_set, nullptr, nullptr, {ITEM_qdmExtOutputPaperRotation}},
    {40, 1, 1, 0, nullptr, script_set, nullptr, nullptr, {ITEM_qdmBrightness}},
    {26, 1, 1, 0, nullptr, script_set, nullptr, nullptr, {ITEM_qdmUserID, ITEM_qdmOwnerName}},
    {29, 1, 1, 0, nullptr, script_set, nullptr, nullptr, {}},
    {36, 1, 1, 0, nullptr, nullptr, nullptr, nullptr, {}},
    {37, 0, 1, 0, nullptr, script_set, nullptr, nullptr, {}},
    {50, 1, 1, 0, nullptr, script_set, nullptr, nullptr, {}},
    {56, 1, 2, 0, nullptr, script_set, nullptr, nullptr, {ITEM_qdmPresetNo}},
    {70, 1, 1, 0, nullptr, script_set, nullptr, nullptr, {}},
    {257, 1, 1, 0, nullptr, script_set, nullptr, nullptr, {ITEM_qdmAdjustObject}},
    {269, 1, 1, 0, nullptr, script_set, nullptr, nullptr, {ITEM_qdmColorMatchingMode}},
};

const ApiCommandRow* test_row(uint32_t id) {
    for (const ApiCommandRow& r : g_rows)
        if (r.id == id) return &r;
    return nullptr;
}

// Record of the test statuses: version at 0, a value at 4, fields up to 32.
struct Record {
    uint32_t version = 1;
    uint32_t value = 0;
    uint32_t more[6] = {};
};

std::vector<uint32_t> bits_of(const uint8_t* map, size_t bytes) {
    std::vector<uint32_t> ids;
    for (uint32_t id = 1; id <= bytes * 8; ++id)
        if (ApiTestBit(map, id)) ids.push_back(id);
    return ids;
}

class StatusCoreTest : public ExcTest {
protected:
    void SetUp() override {
        ExcTest::SetUp();
        SetApiLevel(u"16");
        handle_ = Session();
        ctx_ = ApiFindSession(handle_);
        ASSERT_NE(ctx_, nullptr);
        ApiSetCurrentLevel(16);
        ApiSetStatusRowLookup(test_row);
        g_script = Script();
    }
    void TearDown() override {
        ApiSetStatusRowLookup(nullptr);
        g_script = Script();
        ExcTest::TearDown();
    }

    int32_t Set(uint32_t id, Record rec, uint8_t* bits = nullptr, int32_t mode = 0) {
        return ApiSetStatusCore(ctx_, id, &rec, bits, mode);
    }
    int32_t LastError() const { return OptGetApiSession(ctx_)->lastError; }

    // The bytes a refused set must leave as they were.
    struct State {
        std::vector<uint8_t> devmode, section3, chapters;
        bool operator==(const State& o) const {
            return devmode == o.devmode && section3 == o.section3 && chapters == o.chapters;
        }
    };
    State Capture() const {
        State s;
        const uint8_t* block = OptGetValueBlock(ctx_);
        s.devmode.assign(block, block + OptGetDevmodeSize());
        const uint8_t* s3 = OptGetSection3(ctx_);
        s.section3.assign(s3, s3 + OptGetSection3Size());
        const auto* ch = reinterpret_cast<const uint8_t*>(ctx_->work->chapters);
        if (ch != nullptr) s.chapters.assign(ch, ch + GlobalSize(ctx_->work->chapters));
        return s;
    }

    // A set handler that changes the device mode, section 3 and the chapters.
    static void WriteEverywhere(DriverContext* ctx, const void*) {
        OptSetItemValue(ctx, ITEM_dmCopies, 42);
        OptSetItemValue(ctx, ITEM_qdmExtOutputWhitePaper, 1);
        OptSetItemValue(ctx, ITEM_wdmChapterNum, 1);
        ctx->work->chapters[0].page = 7;
        ctx->work->chapters[0].kind = CHAPTER_KIND_RANGE;
        lstrcpynW(ctx->work->chapters[0].range, u"7-9", CHAPTER_RANGE_CCH);
    }

    int handle_ = 0;
    DriverContext* ctx_ = nullptr;
};

TEST_F(StatusCoreTest, RowAndRecordChecksComeFirst) {
    struct Case {
        uint32_t id;
        bool record;
        int32_t error;
    } cases[] = {
        {300, true, QUMA_ERR_PRINTER},     // no row
        {37, true, QUMA_ERR_UNSUPPORTED},  // disabled row
        {9, false, QUMA_ERR_NO_RECORD},
        {36, true, QUMA_ERR_PRINTER},      // no set handler
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        g_script.setCalls = 0;
        Record rec;
        uint8_t bits[64];
        std::memset(bits, 0xFF, sizeof bits);
        EXPECT_EQ(ApiSetStatusCore(ctx_, c.id, c.record ? &rec : nullptr, bits, 0), -1);
        EXPECT_EQ(LastError(), c.error);
        EXPECT_EQ(g_script.setCalls, 0);
        EXPECT_EQ(bits_of(bits, 64), std::vector<uint32_t>{});
    }
}

TEST_F(StatusCoreTest, SetExportHandsSupportedIdsToTheCore) {
    ApiSetStatusRowLookup(nullptr);
    const ApiInitRecord init = {0, 16};
    ASSERT_EQ(QUMADrvInit(1, &init), 1);
    struct Case {
        int id;
        int32_t error;
    } cases[] = {
        {36, QUMA_ERR_PRINTER}, {54, QUMA_ERR_PRINTER}, {258, QUMA_ERR_PRINTER},  // rows without a set handler
        {37, QUMA_ERR_UNSUPPORTED}, {300, QUMA_ERR_UNSUPPORTED},                   // not supported
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Record rec;
        uint8_t bits[64];
        std::memset(bits, 0xFF, sizeof bits);
        EXPECT_EQ(QUMADrvSetStatus(handle_, c.id, &rec, bits, 0), -1);
        EXPECT_EQ(QUMADrvGetLastError(handle_), c.error);
    }
    Record rec;
    EXPECT_EQ(QUMADrvSetStatus(0, 9, &rec, nullptr, 0), -1);
}

// Through the export with the status table's own rows and handlers.
TEST_F(StatusCoreTest, OrdinaryStatusesThroughTheExport) {
    ApiSetStatusRowLookup(nullptr);
    const ApiInitRecord init = {0, 16};
    ASSERT_EQ(QUMADrvInit(1, &init), 1);
    uint8_t bits[64];
    auto set = [&](Record rec, int mode) { return QUMADrvSetStatus(handle_, 9, &rec, bits, mode); };

    // A refused value changes nothing and reports no change.
    OptSetItemValue(ctx_, ITEM_dmCopies, 2);
    const State before = Capture();
    std::memset(bits, 0xFF, sizeof bits);
    EXPECT_EQ(set(Record{1, 100000}, 0), -1);
    EXPECT_NE(QUMADrvGetLastError(handle_), 0);
    EXPECT_TRUE(Capture() == before);
    EXPECT_EQ(bits_of(bits, 64), std::vector<uint32_t>{});

    // An accepted one sets the value and clears the preset number.
    OptSetItemValue(ctx_, ITEM_qdmPresetNo, 2);
    EXPECT_EQ(set(Record{1, 3}, 0), 0);
    EXPECT_EQ(Value(ctx_, ITEM_dmCopies), 3);
    EXPECT_EQ(static_cast<uint8_t>(Value(ctx_, ITEM_qdmPresetNo)), 255);
    EXPECT_FALSE(ApiTestBit(bits, 9));

    // A newer record in version mode 2: the row's version, nothing set.
    const State unchanged = Capture();
    EXPECT_EQ(set(Record{2, 5}, 2), 1);
    EXPECT_TRUE(Capture() == unchanged);
    EXPECT_EQ(set(Record{2, 5}, 0), 1);
    EXPECT_EQ(Value(ctx_, ITEM_dmCopies), 5);
}

// The sample model's rules move a requested value to a neighbour: right-to-left
// 2-up (3) becomes 1-up on small paper, a right-bound booklet (18) is bound at
// the top (17) on large paper. The function switch the record gives stays on:
// only a user's pick in the pages' list ties the n-up switch to the kind.
TEST_F(StatusCoreTest, RuleMovedValueSetsTheStatusOwnBit) {
    ApiSetStatusRowLookup(nullptr);
    const ApiInitRecord init = {0, 16};
    ASSERT_EQ(QUMADrvInit(1, &init), 1);
    OptSetItemValue(ctx_, ITEM_qdmSourceOptionTypeDuplex, 1);
    struct Case {
        uint32_t id;
        uint16_t item;
        int64_t paper;  // DMPAPER code
        uint32_t requested;
        int64_t after;  // what the rules leave
        bool own;
    } cases[] = {
        {14, ITEM_qdmNUPType, 11, 2, 0, false},      // A5: right to left becomes one page, no neighbour
        {14, ITEM_qdmNUPType, 9, 2, 2, false},       // A4
        {15, ITEM_qdmDuplexType, 8, 18, 17, true},   // A3
        {15, ITEM_qdmDuplexType, 9, 18, 18, false},  // A4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " paper " << c.paper);
        OptSetItemValue(ctx_, ITEM_dmPaperSize, c.paper);
        OptSetItemValue(ctx_, ITEM_dmOrientation, DMORIENT_PORTRAIT);
        Record rec{1, c.requested};
        rec.more[5] = 1;  // the switch at 28: the function on
        uint8_t bits[64];
        ASSERT_EQ(QUMADrvSetStatus(handle_, static_cast<int>(c.id), &rec, bits, 0), 0) << QUMADrvGetLastError(handle_);
        EXPECT_EQ(Value(ctx_, c.item), c.after);
        EXPECT_EQ(Value(ctx_, ApiFindStatusOnOffItem(c.id, nullptr)), 1);
        EXPECT_EQ(ApiTestBit(bits, c.id) != 0, c.own);
    }
}

// Statuses 19 and 28 go ahead while their feature is greyed as the core allows.
TEST_F(StatusCoreTest, GreyedSortAndRotationFollowTheirExceptions) {
    ApiSetStatusRowLookup(nullptr);
    const ApiInitRecord init = {0, 16};
    ASSERT_EQ(QUMADrvInit(1, &init), 1);
    struct Case {
        const char* name;
        uint32_t id;
        int64_t outputTray, nupOn, staple, paper;
        uint32_t value, onSwitch;
        int32_t answer;
    } cases[] = {
        {"sort greyed by the face-up tray, switch on", 19, 4, 0, 0, 9, 0, 1, 0},
        {"sort greyed, switch off", 19, 4, 0, 0, 9, 0, 0, -1},
        {"sort greyed, sort type greyed under N-up", 19, 4, 1, 0, 9, 0, 1, -1},
        {"rotation greyed while stapling", 28, 1, 0, 34, 9, 1, 0, 0},
        {"rotation excluded on A6", 28, 1, 0, 0, 70, 1, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OptSetItemValue(ctx_, ITEM_qdmOutputTrayID, c.outputTray);
        OptSetItemValue(ctx_, ITEM_qdmFuncSelectNup, c.nupOn);
        OptSetItemValue(ctx_, ITEM_qdmStapleType, c.staple);
        OptSetItemValue(ctx_, ITEM_qdmFuncSelectStaple, c.staple != 0 ? 1 : 0);
        OptSetItemValue(ctx_, ITEM_dmPaperSize, c.paper);
        // The rules grey (19, and 28 while stapling) or exclude (28 on A6) the feature first.
        const ModelNode* node = ApiFindFeatureNode(c.id == 19 ? ITEM_qdmFuncSelectSort : ITEM_qdmExtOutputPaperRotation, ctx_);
        ASSERT_NE(node, nullptr);
        const bool excluded = c.id == 28 && c.paper == 70;
        EXPECT_EQ(MdlIsChoiceExcluded(node, 0, ctx_) != 0, excluded);
        EXPECT_EQ(MdlIsChoiceGreyed(node, 0, ctx_) != 0, !excluded);
        Record rec{1, c.value};
        rec.more[5] = c.onSwitch;
        EXPECT_EQ(QUMADrvSetStatus(handle_, static_cast<int>(c.id), &rec, nullptr, 0), c.answer);
        if (c.answer == -1) {
            EXPECT_EQ(QUMADrvGetLastError(handle_), QUMA_ERR_NOT_NOW);
        }
    }
}

TEST_F(StatusCoreTest, RefusedSetChangesNothingAndZeroesTheBitmap) {
    struct Case {
        const char* name;
        int setAnswer, confirmAnswer;
        int32_t handlerError;  // 0: the handler leaves the core's preset
        int32_t error;
    } cases[] = {
        {"handler refuses", -1, 1, 0, QUMA_ERR_NOT_NOW},
        {"handler refuses with its own code", -1, 1, QUMA_ERR_DEVICE_CHECK, QUMA_ERR_DEVICE_CHECK},
        {"handler answers neither 1 nor -1", 0, 1, 0, QUMA_ERR_NOT_NOW},
        {"confirm refuses after the rules ran", 1, -1, 0, QUMA_ERR_NOT_NOW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_script.setAnswer = c.setAnswer;
        g_script.confirmAnswer = c.confirmAnswer;
        g_script.setError = c.handlerError;
        g_script.writes = WriteEverywhere;
        const State before = Capture();
        uint8_t bits[64];
        std::memset(bits, 0xA5, sizeof bits);
        EXPECT_EQ(Set(9, Record{1, 42}, bits), -1);
        EXPECT_EQ(LastError(), c.error);
        EXPECT_TRUE(Capture() == before);
        EXPECT_EQ(bits_of(bits, 64), std::vector<uint32_t>{});
    }
}

TEST_F(StatusCoreTest, SuccessfulSetKeepsTheLastErrorAndTheValues) {
    ApiSetLastError(ctx_, 1234);
    g_script.writes = WriteEverywhere;
    EXPECT_EQ(Set(9, Record{1, 42}), 0);
    EXPECT_EQ(LastError(), 1234);
    EXPECT_EQ(Value(ctx_, ITEM_dmCopies), 42);
    EXPECT_EQ(ctx_->work->chapters[0].page, 7);
}

TEST_F(StatusCoreTest, VersionModeTwoWithANewerRecordSetsNothing) {
    struct Case {
        uint32_t recordVersion;
        int32_t mode;
        int32_t answer;
        bool set;
    } cases[] = {
        {3, 2, 2, false}, {3, 0, 2, true}, {3, 1, 2, true}, {2, 2, 0, true}, {1, 2, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.recordVersion << " mode " << c.mode);
        g_script.setCalls = 0;
        g_script.writes = [](DriverContext* ctx, const void*) { OptSetItemValue(ctx, ITEM_qdmNUPPOSTKind, 1); };
        OptSetItemValue(ctx_, ITEM_qdmNUPPOSTKind, 0);
        const State before = Capture();
        uint8_t bits[64];
        std::memset(bits, 0x5A, sizeof bits);
        EXPECT_EQ(Set(14, Record{c.recordVersion, 1}, bits, c.mode), c.answer);
        EXPECT_EQ(g_script.setCalls, c.set ? 1 : 0);
        if (!c.set) {
            EXPECT_TRUE(Capture() == before);
            EXPECT_EQ(bits[0], 0x5A);  // not a failure: the bitmap is not touched
        }
    }
}

TEST_F(StatusCoreTest, PresetNumberIsClearedExceptByThePresetStatuses) {
    struct Case {
        uint32_t id;
        uint8_t preset;  // the stored byte: 255 names no stored preset
    } cases[] = {{9, 255}, {24, 255}, {50, 0}, {56, 0}};
    // Slot 0 (the standard preset) exists on every printer.
    g_script.writes = [](DriverContext* ctx, const void*) { OptSetItemValue(ctx, ITEM_qdmPresetNo, 0); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Record rec{c.id == 56 ? 2u : 1u, 1};
        EXPECT_EQ(Set(c.id, rec), 0);
        EXPECT_EQ(static_cast<uint8_t>(Value(ctx_, ITEM_qdmPresetNo)), c.preset);
    }
}

TEST_F(StatusCoreTest, GatesRefuseBeforeTheHandler) {
    // The sample model has the user quality-list switch (capability 270).
    ASSERT_NE(ApiGetOneCaps(ctx_, 270, nullptr, 0), 0);
    struct Case {
        uint32_t id;
        int level;
        int64_t terminalServer;
        bool ownList;  // qdmUseUserMacro on and qdmUserPrintMacro 160
        int32_t answer, error;
    } cases[] = {
        {29, 16, 1, false, -1, QUMA_ERR_TERMINAL_SERVER},
        {29, 16, 0, false, 0, 0},
        {70, 14, 0, false, -1, QUMA_ERR_UNSUPPORTED},
        {70, 15, 0, false, 0, 0},
        {257, 16, 0, false, -1, QUMA_ERR_QUALITY_LIST},
        {257, 16, 0, true, 0, 0},
        {9, 16, 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " level " << c.level);
        ApiSetCurrentLevel(c.level);
        OptSetItemValue(ctx_, ITEM_qdmTSE, c.terminalServer);
        OptSetItemValue(ctx_, ITEM_qdmUseUserMacro, c.ownList ? 1 : 0);
        OptSetItemValue(ctx_, ITEM_qdmUserPrintMacro, c.ownList ? 160 : 0);
        ApiSetLastError(ctx_, 0);
        g_script.setCalls = 0;
        EXPECT_EQ(Set(c.id, Record{}), c.answer);
        EXPECT_EQ(LastError(), c.error);
        EXPECT_EQ(g_script.setCalls, c.answer == 0 ? 1 : 0);
    }
}

TEST_F(StatusCoreTest, ChangeBitmapNamesTheOtherStatusesThatChanged) {
    g_script.writes = [](DriverContext* ctx, const void*) {
        OptSetItemValue(ctx, ITEM_dmCopies, 3);
        OptSetItemValue(ctx, ITEM_qdmExtOutputWhitePaper, 1 - OptGetItemValue(ctx, ITEM_qdmExtOutputWhitePaper, nullptr));
    };
    uint8_t bits[64];
    EXPECT_EQ(Set(9, Record{1, 3}, bits), 0);
    // The set row's own change is not reported; the row of the other changed item is.
    EXPECT_EQ(bits_of(bits, 64), std::vector<uint32_t>{24});

    // A set that changes nothing reports nothing.
    g_script.writes = nullptr;
    EXPECT_EQ(Set(9, Record{1, 3}, bits), 0);
    EXPECT_EQ(bits_of(bits, 64), std::vector<uint32_t>{});
}

// Another row's changed item counts unless the rules exclude its feature now,
// or grey it now as they did before the set; rows of colour values count
// their per-object items too.
TEST_F(StatusCoreTest, ChangeBitmapFollowsTheRulesAndObjectVariants) {
    struct Change {
        uint16_t item;
        int64_t value;  // -1: toggles 0 and 1
    };
    struct Case {
        const char* name;
        int64_t trayBefore, paperBefore;  // output tray 4 is face up (sort greyed); paper 70 is A6 (rotation excluded)
        Change changes[2];
        uint32_t row;
        bool counted;
    } cases[] = {
        {"sort greyed before and after", 4, 9, {{ITEM_qdmFuncSelectSort, -1}, {}}, 23, false},
        {"sort greyed only after", 1, 9, {{ITEM_qdmOutputTrayID, 4}, {ITEM_qdmFuncSelectSort, -1}}, 23, true},
        {"sort usable", 1, 9, {{ITEM_qdmFuncSelectSort, -1}, {}}, 23, true},
        {"rotation excluded", 1, 70, {{ITEM_qdmExtOutputPaperRotation, -1}, {}}, 27, false},
        {"rotation usable", 1, 9, {{ITEM_qdmExtOutputPaperRotation, -1}, {}}, 27, true},
        {"line object of brightness", 1, 9, {{ITEM_wdmBrightnessLine, -1}, {}}, 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OptSetItemValue(ctx_, ITEM_qdmOutputTrayID, c.trayBefore);
        OptSetItemValue(ctx_, ITEM_dmPaperSize, c.paperBefore);
        static const Case* current;
        current = &c;
        g_script.writes = [](DriverContext* ctx, const void*) {
            for (const Change& ch : current->changes)
                if (ch.item != 0)
                    OptSetItemValue(ctx, ch.item, ch.value >= 0 ? ch.value : 1 - OptGetItemValue(ctx, ch.item, nullptr));
        };
        const uint16_t watched = c.changes[c.changes[1].item != 0 ? 1 : 0].item;
        const int64_t before = Value(ctx_, watched);
        uint8_t bits[64];
        ASSERT_EQ(Set(9, Record{1, 1}, bits), 0);
        ASSERT_NE(Value(ctx_, watched), before);  // the change stands: the rules decide only whether it counts
        EXPECT_EQ(ApiTestBit(bits, c.row) != 0, c.counted);
    }
}

TEST_F(StatusCoreTest, OwnBitShowsARuleMovedNeighbour) {
    struct Case {
        uint32_t id;
        uint16_t item;
        uint32_t requested;
        int64_t after;  // what the rules left
        bool own;
    } cases[] = {
        // The pairs whose values the sample model stores (N-up 1-3, booklet duplex 17-19).
        {14, ITEM_qdmNUPType, 3, 1, true},     {14, ITEM_qdmNUPType, 2, 3, true},
        {14, ITEM_qdmNUPType, 1, 3, true},     {14, ITEM_qdmNUPType, 2, 1, false},
        {14, ITEM_qdmNUPType, 3, 3, false},    {14, ITEM_qdmNUPType, 3, 2, false},
        {15, ITEM_qdmDuplexType, 17, 18, true}, {15, ITEM_qdmDuplexType, 18, 17, true},
        {15, ITEM_qdmDuplexType, 19, 17, true}, {15, ITEM_qdmDuplexType, 19, 18, false},
        {15, ITEM_qdmDuplexType, 17, 17, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << ": " << c.requested << " -> " << c.after);
        static const Case* current;
        current = &c;
        g_script.writes = [](DriverContext* ctx, const void*) {
            OptSetItemValue(ctx, current->id == 14 ? ITEM_qdmFuncSelectNup : ITEM_qdmFuncSelectDuplex, 1);
            OptSetItemValue(ctx, current->item, current->after);
        };
        uint8_t bits[64];
        ASSERT_EQ(Set(c.id, Record{1, c.requested}, bits), 0);
        ASSERT_EQ(Value(ctx_, c.item), c.after);
        EXPECT_EQ(ApiTestBit(bits, c.id) != 0, c.own);
    }
}

// The own bits of the sort (only a separation cycle other than asked, while
// separation sheets are offered), rotation (the mode and a layout moved,
// from level 14), sheet media (the reverse cover outside moved: the back
// cover's status) and chapter statuses.
TEST_F(StatusCoreTest, OwnBitsOfSortRotationSheetMediaAndChapters) {
    struct Change {
        uint16_t item;
        int64_t value;
    };
    struct Case {
        const char* what;
        uint32_t id;
        int level;
        Record record;
        std::vector<Change> changes;  // what the handler and rules leave
        uint32_t bit;                 // the bit to look at
        bool set;
    } cases[] = {
        {"cycle as asked", 19, 16, {2, 1, {0, 5}}, {{ITEM_qdmExtOutput2SeparationSheet, 1}, {ITEM_qdmSeparationSheetCycle, 5}}, 19, false},
        {"no separation sheets", 19, 16, {2, 1, {0, 7}}, {{ITEM_qdmSeparationSheetCycle, 5}}, 19, false},
        {"mode and layout", 28, 16, {3, 0, {1}}, {{ITEM_qdmRotationMode, 1}, {ITEM_qdmNupLayout, 1}}, 28, true},
        {"mode and layout below 14", 28, 13, {3, 0, {1}}, {{ITEM_qdmRotationMode, 1}, {ITEM_qdmNupLayout, 1}}, 28, false},
        {"mode alone", 28, 16, {3, 0, {1}}, {{ITEM_qdmRotationMode, 1}}, 28, false},
        {"reverse cover outside", 66, 16, {1, 1}, {{ITEM_qdmExtOutput2ReverseCoverOutside, 1}}, 64, true},
        {"media alone", 66, 16, {1, 257}, {{ITEM_qdmCoverMediaType, 257}}, 64, false},
        {"chapters on as asked", 67, 16, {1, 1}, {{ITEM_qdmFuncSelectChapter, 1}}, 67, false},
        {"chapters left off", 67, 16, {1, 1}, {}, 67, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ApiSetCurrentLevel(c.level);
        static const Case* current;
        current = &c;
        g_script.writes = [](DriverContext* ctx, const void*) {
            for (const Change& ch : current->changes) OptSetItemValue(ctx, ch.item, ch.value);
        };
        uint8_t bits[64];
        ASSERT_EQ(Set(c.id, c.record, bits), 0) << "last error " << LastError();
        EXPECT_EQ(ApiTestBit(bits, c.bit) != 0, c.set);
        // Each case from the stored settings again.
        handle_ = Session();
        ctx_ = ApiFindSession(handle_);
        ASSERT_NE(ctx_, nullptr);
    }
}

TEST_F(StatusCoreTest, JobTextsAreCutToTheirWidthAndMarkTheirStatus) {
    struct Case {
        uint16_t item;
        size_t width;  // bytes, terminator included
    } cases[] = {{ITEM_qdmUserID, 9}, {ITEM_qdmOwnerName, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        static uint16_t target;
        target = c.item;
        g_script.writes = [](DriverContext* ctx, const void*) {
            OptSetItemText(ctx, OptFindItem(ctx, target), u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
        };
        ItemRecord* rec = OptFindItem(ctx_, c.item);
        const uint8_t* field = OptGetItemAddress(ctx_, rec);
        std::vector<uint8_t> after(field + c.width, field + c.width + 16);
        uint8_t bits[64];
        ASSERT_EQ(Set(26, Record{}, bits), 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(field)), std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ").substr(0, c.width - 1));
        EXPECT_EQ(std::vector<uint8_t>(field + c.width, field + c.width + 16), after);
        EXPECT_EQ(bits_of(bits, 64), std::vector<uint32_t>{});  // the set row's own texts are not reported
    }
    // Another row's job text that changed marks that row.
    g_script.writes = [](DriverContext* ctx, const void*) { OptSetItemText(ctx, OptFindItem(ctx, ITEM_qdmUserID), u"other"); };
    uint8_t bits[64];
    ASSERT_EQ(Set(9, Record{1, 1}, bits), 0);
    EXPECT_EQ(bits_of(bits, 64), std::vector<uint32_t>{26});
}

TEST_F(StatusCoreTest, BitmapIs32BytesBelowLevel6) {
    ApiSetCurrentLevel(5);
    g_script.writes = [](DriverContext* ctx, const void*) {
        OptSetItemValue(ctx, ITEM_qdmExtOutputWhitePaper, 1 - OptGetItemValue(ctx, ITEM_qdmExtOutputWhitePaper, nullptr));
    };
    for (int answer : {1, -1}) {
        SCOPED_TRACE(answer);
        g_script.setAnswer = answer;
        uint8_t bits[64];
        std::memset(bits, 0xEE, sizeof bits);
        Set(9, Record{1, 1}, bits);
        EXPECT_EQ(bits_of(bits, 32), answer == 1 ? std::vector<uint32_t>{24} : std::vector<uint32_t>{});
        for (int i = 32; i < 64; ++i) EXPECT_EQ(bits[i], 0xEE) << i;
    }
}

TEST_F(StatusCoreTest, FailedAllocationsAnswer100AndRollBack) {
    g_script.writes = WriteEverywhere;
    int failures = 0;
    for (DWORD nth = 1; nth < 400; ++nth) {
        SCOPED_TRACE(nth);
        OptSetItemValue(ctx_, ITEM_dmCopies, 1);
        const State before = Capture();
        uint8_t bits[64];
        std::memset(bits, 0x11, sizeof bits);
        ApiSetLastError(ctx_, 0);
        PlatInjectFault(PLAT_FAULT_ALLOC, nth, ERROR_NOT_ENOUGH_MEMORY, FALSE);
        const int32_t rc = Set(9, Record{1, 42}, bits);
        PlatClearFaults();
        if (rc == -1) {
            ++failures;
            EXPECT_EQ(LastError(), QUMA_ERR_PRINTER);
            EXPECT_TRUE(Capture() == before);
            EXPECT_EQ(bits_of(bits, 64), std::vector<uint32_t>{});
        } else {
            ASSERT_EQ(rc, 0);
        }
    }
    EXPECT_GT(failures, 0);
}

TEST_F(StatusCoreTest, MarginItemsAreResetWhenAMarginStatusTurnsTheFunctionOff) {
    struct Case {
        uint32_t id;
        int64_t marginAfter;  // what the handler leaves in qdmFuncSelectMargin
        bool reset;
    } cases[] = {{14, 0, true}, {15, 0, true}, {9, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " margin " << c.marginAfter);
        OptSetItemValue(ctx_, ITEM_qdmFuncSelectMargin, 1);
        OptSetItemValue(ctx_, ITEM_qdmFuncSelectCrops, 1);
        static int64_t after;
        after = c.marginAfter;
        g_script.writes = [](DriverContext* ctx, const void*) { OptSetItemValue(ctx, ITEM_qdmFuncSelectMargin, after); };
        ASSERT_EQ(Set(c.id, Record{1, static_cast<uint32_t>(Value(ctx_, c.id == 14 ? ITEM_qdmNUPType : ITEM_dmCopies))}), 0);
        EXPECT_EQ(Value(ctx_, ITEM_qdmFuncSelectMargin), c.marginAfter);
        EXPECT_EQ(Value(ctx_, ITEM_qdmFuncSelectCrops), c.reset ? 0 : 1);
    }
}

TEST_F(StatusCoreTest, UserPaperOfTheRecordIsAppliedToTheDevmode) {
    // A size past the 16-bit fields is never cut into them: the user-paper
    // step's own test (test_api_status_paper.cpp) shows it.
    Record rec{1, 256};
    rec.more[0] = 1500;  // width at 8
    rec.more[1] = 2000;  // length at 12
    ASSERT_EQ(Set(7, rec), 0);
    const DEVMODEW* dm = reinterpret_cast<const DEVMODEW*>(OptGetValueBlock(ctx_));
    EXPECT_EQ(dm->dmPaperSize, 256);
    EXPECT_EQ(dm->dmPaperWidth, 1500);
    EXPECT_EQ(dm->dmPaperLength, 2000);
    EXPECT_EQ(dm->dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH | DM_PAPERSIZE), static_cast<DWORD>(DM_PAPERLENGTH | DM_PAPERWIDTH));

    // A later set of another status keeps that user size.
    ASSERT_EQ(Set(9, Record{1, 2}), 0);
    EXPECT_EQ(dm->dmPaperWidth, 1500);
    EXPECT_EQ(dm->dmPaperLength, 2000);
}

TEST_F(StatusCoreTest, ChangeMatrixNeverPassesItsRows) {
    // A matrix as a session of a lower level holds it: rows up to id 79 only.
    ApiSession* s = OptGetApiSession(ctx_);
    void* small = GlobalAlloc(GPTR, 79 * API_STATUS_ITEM_SLOTS * 8);
    ASSERT_NE(small, nullptr);
    GlobalFree(s->statusStates);
    s->statusStates = small;
    EXPECT_EQ(ApiRefreshStatusChangeMatrix(ctx_), 269u);  // rows 257 and 269 are not written
    ApiSetCurrentLevel(5);
    EXPECT_LE(ApiRefreshStatusChangeMatrix(ctx_), 79u);
}

TEST_F(StatusCoreTest, ListOperationsOnTheChapters) {
    ApiListArgs a = {};
    EXPECT_FALSE(ApiListOperation(ctx_, 7, &a));
    EXPECT_FALSE(ApiListOperation(ctx_, API_LIST_CHAPTER_CLEAR, nullptr));

    EXPECT_TRUE(ApiListOperation(ctx_, API_LIST_CMM_COUNT, &a));
    EXPECT_EQ(static_cast<int32_t>(a.words[0]), OptGetCmmCount(ctx_));

    // Reading a chapter's keys: a range gives its last page, a range without
    // "-" the whole text, an empty range the first page.
    struct Case {
        uint32_t kind;
        const WCHAR* range;
        uint32_t lastPage;
    } cases[] = {{CHAPTER_KIND_RANGE, u"3-17", 17}, {CHAPTER_KIND_RANGE, u"12", 12}, {CHAPTER_KIND_RANGE, u"", 5},
                 {CHAPTER_KIND_TRAY, u"3-17", 0xDEAD}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        OptWriteChapterInt(ctx_, 0, CHAPTER_FIELD_PAGE, 5, nullptr);
        OptWriteChapterInt(ctx_, 0, CHAPTER_FIELD_KIND, static_cast<int32_t>(c.kind), nullptr);
        OptWriteChapterInt(ctx_, 0, CHAPTER_FIELD_TRAY, 2, nullptr);
        OptWriteChapterInt(ctx_, 0, CHAPTER_FIELD_PRINT, 1, nullptr);
        OptWriteChapterText(ctx_, 0, CHAPTER_FIELD_RANGE, c.range, nullptr);
        ApiListArgs r = {};
        r.words[5] = 0xDEAD;
        ASSERT_TRUE(ApiListOperation(ctx_, API_LIST_CHAPTER_READ, &r));
        EXPECT_EQ(r.words[1], 5u);
        EXPECT_EQ(r.words[2], c.kind);
        EXPECT_EQ(r.words[3], 2u);
        EXPECT_EQ(r.words[4], 1u);
        EXPECT_EQ(r.words[5], c.lastPage);
    }

    // Two arrays differ in page, kind, tray or print of their first wdmChapterNum entries.
    uint32_t n = 0;
    ChapterEntry* copy = ApiSnapshotChapters(ctx_, &n);
    ASSERT_NE(copy, nullptr);
    OptSetItemValue(ctx_, ITEM_wdmChapterNum, 1);
    ApiListArgs d = {};
    d.chaptersA = copy;
    d.countA = n;
    d.chaptersB = ctx_->work->chapters;
    d.countB = static_cast<uint32_t>(GlobalSize(ctx_->work->chapters) / sizeof(ChapterEntry));
    ASSERT_TRUE(ApiListOperation(ctx_, API_LIST_CHAPTER_DIFFER, &d));
    EXPECT_EQ(d.words[2], 0u);
    const uint16_t tray = ctx_->work->chapters[0].tray;
    ctx_->work->chapters[0].tray ^= 1;
    ASSERT_TRUE(ApiListOperation(ctx_, API_LIST_CHAPTER_DIFFER, &d));
    EXPECT_EQ(d.words[2], 1u);
    ctx_->work->chapters[0].tray ^= 1;
    d.countA = 0;  // an array too short for the entries in use counts as different, unread
    ASSERT_TRUE(ApiListOperation(ctx_, API_LIST_CHAPTER_DIFFER, &d));
    EXPECT_EQ(d.words[2], 1u);
    ctx_->work->chapters[0].tray ^= 1;
    ApiRestoreChapters(ctx_, copy, n, TRUE);
    EXPECT_EQ(ctx_->work->chapters[0].tray, tray);  // the restore copies the array back

    // Merge, delete, clear (the sample settings keep no chapter limits: give some).
    OptSetItemValue(ctx_, ITEM_wdmChapterMax, 10);
    OptSetItemValue(ctx_, ITEM_wdmChapterTrayMax, 4);
    OptSetItemValue(ctx_, ITEM_wdmChapterNum, 0);
    ApiListArgs m = {};
    m.words[0] = 5;
    ASSERT_TRUE(ApiListOperation(ctx_, API_LIST_CHAPTER_MERGE, &m));
    EXPECT_EQ(m.words[3], 0u);
    EXPECT_EQ(Value(ctx_, ITEM_wdmChapterNum), 1);
    EXPECT_EQ(ctx_->work->chapters[0].page, 5);
    ApiListArgs del = {};
    del.words[0] = 3;
    ASSERT_TRUE(ApiListOperation(ctx_, API_LIST_CHAPTER_DELETE, &del));
    EXPECT_EQ(del.words[1], 1u);  // no chapter 3
    del.words[0] = 0;
    ASSERT_TRUE(ApiListOperation(ctx_, API_LIST_CHAPTER_DELETE, &del));
    EXPECT_EQ(OptGetApiSession(ctx_)->selectedChapter, 0);
    EXPECT_EQ(Value(ctx_, ITEM_wdmChapterNum), 0);
    ASSERT_TRUE(ApiListOperation(ctx_, API_LIST_CHAPTER_MERGE, &m));
    ApiListArgs clr = {};
    clr.words[0] = 0xFFFF;
    ASSERT_TRUE(ApiListOperation(ctx_, API_LIST_CHAPTER_CLEAR, &clr));
    EXPECT_EQ(clr.words[0], 0u);
    EXPECT_EQ(Value(ctx_, ITEM_wdmChapterNum), 0);
}

}  // namespace
