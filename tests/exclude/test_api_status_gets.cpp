// The status queries: the query core with a get handler of the test's own
// (errors, versions, the printer handle), and the getters of the ordinary
// statuses read back after sets through QUMADrvSetStatus.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "api_records.h"
#include "exc_fixture.h"
#include "model/mdl_eval.h"
#include "plat_test.h"
#include "settings/settings.h"

namespace {

// What the test's get handler does and saw.
struct Script {
    int32_t answer = 32;
    int32_t error = 0;  // stored by the handler when not 0
    int calls = 0;
    int32_t version = -1;
    bool record = false;  // the handler was given a record
    HANDLE printer = nullptr;
};
Script g_script;

int script_get(DriverContext* ctx, uint32_t, void* record, int32_t version) {
    ++g_script.calls;
    g_script.version = version;
    g_script.record = record != nullptr;
    g_script.printer = ctx->printer;
    if (g_script.error != 0) ApiSetLastError(ctx, g_script.error);
    return g_script.answer;
}

class QueryCoreTest : public ExcTest {
protected:
    void SetUp() override {
        ExcTest::SetUp();
        SetApiLevel(u"16");
        handle_ = Session();
        ctx_ = ApiFindSession(handle_);
        ASSERT_NE(ctx_, nullptr);
        ApiSetCurrentLevel(16);
        g_script = Script{};
    }
    int32_t LastError() { return OptGetApiSession(ctx_)->lastError; }

    int handle_ = 0;
    DriverContext* ctx_ = nullptr;
};

}  // namespace

TEST(ApiQueryVersions, CompareStructVersion) {
    struct Case {
        uint32_t row, caller;
        int result;
    } cases[] = {{1, 0, 0}, {3, 0, 0}, {2, 2, 0}, {3, 1, 1}, {3, 2, 1}, {1, 2, 2}, {2, 0xFFFFFFFFu, 2}};
    for (const Case& c : cases) EXPECT_EQ(ApiCompareStructVersion(7, c.row, c.caller), c.result) << c.row << c.caller;
}

TEST_F(QueryCoreTest, VersionWordErrorsAndLastError) {
    ApiCommandRow row = {47, 1, 2, 0, nullptr, nullptr, nullptr, script_get, {}};
    struct Case {
        uint32_t caller;
        int32_t answer, error;
        int32_t result;
        uint32_t stamp;  // the version word afterwards
        int32_t lastError;
        bool ran;
    } cases[] = {
        {0, 104, 0, 104, 0xEEEEEEEE, 5, true},  // version 0: version 1's size, nothing written
        {1, 104, 0, 104, 1, 5, true},      // an older caller keeps its own
        {2, 108, 0, 108, 2, 5, true},
        {3, 108, 0, -1, 0xEEEEEEEE, 6, false},  // newer than the row: refused, record untouched
        {2, -1, 0, -1, 2, 100, true},      // a handler failing without a code of its own leaves 100
        {1, -1, 9, -1, 1, 9, true},        // ... or its own code
        {2, 0, 0, 0, 2, 5, true},          // 0 is an answer, not a failure
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caller * 100 + static_cast<uint32_t>(c.answer));
        g_script = Script{};
        g_script.answer = c.answer;
        g_script.error = c.error;
        OptSetApiLastError(ctx_, 5);
        std::vector<uint8_t> rec(108, 0);
        ApiRecPutU32(rec.data(), REC_VERSION, 0xEEEEEEEE);
        EXPECT_EQ(ApiGetStatusCoreRow(ctx_, &row, rec.data(), c.caller), c.result);
        EXPECT_EQ(ApiRecGetU32(rec.data(), REC_VERSION), c.stamp);
        EXPECT_EQ(LastError(), c.lastError);
        EXPECT_EQ(g_script.calls, c.ran ? 1 : 0);
        if (c.ran) {
            EXPECT_EQ(g_script.version, static_cast<int32_t>(c.caller == 0 ? 1 : c.caller));
            EXPECT_EQ(g_script.record, c.caller != 0);
        }
    }
}

TEST_F(QueryCoreTest, RowsWithoutQueryAndNullRecords) {
    OptSetApiLastError(ctx_, 5);
    const ApiCommandRow disabled = {37, 0, 1, 0, nullptr, nullptr, nullptr, script_get, {}};
    EXPECT_EQ(ApiGetStatusCoreRow(ctx_, &disabled, nullptr, 1), -1);
    EXPECT_EQ(LastError(), QUMA_ERR_UNSUPPORTED);
    OptSetApiLastError(ctx_, 5);
    const ApiCommandRow noGetter = {36, 1, 1, 0, nullptr, nullptr, nullptr, nullptr, {}};
    EXPECT_EQ(ApiGetStatusCoreRow(ctx_, &noGetter, nullptr, 1), -1);
    EXPECT_EQ(LastError(), 5);  // no error of its own
    EXPECT_EQ(g_script.calls, 0);
    // A null record is passed on and nothing is stamped.
    const ApiCommandRow row = {7, 1, 2, 0, nullptr, nullptr, nullptr, script_get, {}};
    EXPECT_EQ(ApiGetStatusCoreRow(ctx_, &row, nullptr, 1), 32);
    EXPECT_EQ(g_script.calls, 1);
    // Through the export: ids without row or support, and the ones without query.
    for (int id : {0, 300, 37}) {
        OptSetApiLastError(ctx_, 5);
        EXPECT_EQ(QUMADrvGetStatus(handle_, id, nullptr, 1), -1) << id;
        EXPECT_EQ(LastError(), QUMA_ERR_UNSUPPORTED) << id;
    }
    for (int id : {36, 258, 261}) {
        OptSetApiLastError(ctx_, 5);
        EXPECT_EQ(QUMADrvGetStatus(handle_, id, nullptr, 1), -1) << id;
        EXPECT_EQ(LastError(), 5) << id;
    }
}

TEST_F(QueryCoreTest, PrinterIsReopenedForTheCallAndTheOuterHandleComesBack) {
    const ApiCommandRow row = {9, 1, 1, 0, nullptr, nullptr, nullptr, script_get, {}};
    HANDLE outer = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<WCHAR*>(u"P1"), &outer, nullptr));
    ctx_->printer = outer;
    ctx_->printer2 = outer;
    uint8_t rec[32] = {};
    EXPECT_EQ(ApiGetStatusCoreRow(ctx_, &row, rec, 1), 32);
    EXPECT_NE(g_script.printer, nullptr);
    EXPECT_NE(g_script.printer, outer);
    EXPECT_EQ(ctx_->printer, outer);
    EXPECT_FALSE(ClosePrinter(g_script.printer));  // already closed by the core
    EXPECT_TRUE(ClosePrinter(outer));
    ctx_->printer = nullptr;
    ctx_->printer2 = nullptr;
}

// ---------------------------------------------------------------- the getters of the ordinary statuses

namespace {

// A caller's record of exactly `bytes` bytes (a write past it is caught by
// the address sanitizer), version at 0, every other byte `fill`.
struct Rec {
    std::vector<uint8_t> bytes;
    explicit Rec(uint32_t version, uint32_t size = REC_PLAIN_BYTES, uint8_t fill = 0) : bytes(size, fill) {
        ApiRecPutU32(data(), REC_VERSION, version);
    }
    uint8_t* data() { return bytes.data(); }
    uint32_t u32(uint32_t offset) { return ApiRecGetU32(data(), ApiRecField{offset, 4}); }
    int16_t i16(uint32_t offset) { return ApiRecGetI16(data(), ApiRecField{offset, 2}); }
    Rec& put(uint32_t offset, uint32_t v) {
        ApiRecPutU32(data(), ApiRecField{offset, 4}, v);
        return *this;
    }
    Rec& put16(uint32_t offset, int16_t v) {
        ApiRecPutI16(data(), ApiRecField{offset, 2}, v);
        return *this;
    }
    std::string text(ApiRecField f) { return std::string(reinterpret_cast<const char*>(data() + f.offset), strnlen(reinterpret_cast<const char*>(data() + f.offset), f.size)); }
};

class StatusGetTest : public QueryCoreTest {
protected:
    void SetUp() override {
        QueryCoreTest::SetUp();
        // The duplex unit and the finisher with its punch unit are installed
        // (stored, as every set starts from the stored settings).
        for (uint16_t option : {ITEM_qdmSourceOptionTypeDuplex, ITEM_qdmOutputOption2TypeFin_QB,
                                ITEM_qdmOutputOption2TypeFIN3NA}) {
            Put(option, 1);
            ASSERT_TRUE(StgWriteItem(printer_, ctx_, OptFindItem(ctx_, option), OptGetSettingsIniPath(ctx_)));
        }
    }
    uint32_t Item(uint16_t id) { return OptValueAsU32(OptGetItemValue(ctx_, id, nullptr)); }
    void Put(uint16_t id, int64_t v) { OptSetItemValue(ctx_, id, v); }
    int Get(uint32_t id, Rec& r, uint32_t version) {
        return QUMADrvGetStatus(handle_, static_cast<int>(id), r.data(), static_cast<int>(version));
    }
};

// One u32 (or i16) field of a record: its offset and value.
struct Field {
    uint32_t offset;
    uint32_t value;
    bool i16 = false;
};

}  // namespace

TEST_F(StatusGetTest, SetThenGetGivesTheRecordBack) {
    // Each record is set through QUMADrvSetStatus and read back with
    // QUMADrvGetStatus on the same session: every field the set took is
    // answered as it was given.
    struct Case {
        uint32_t id;
        uint32_t version;
        std::vector<Field> fields;
    } cases[] = {
        {2, 1, {{4, 4}}},
        {3, 1, {{4, 2}}},
        {4, 1, {{4, 4}}},
        {5, 1, {{4, 1}}},
        {6, 1, {{4, 2}}},
        {9, 1, {{4, 3}}},
        {11, 2, {{4, 1}, {8, 150}, {16, 1}, {28, 1}}},
        {12, 1, {{4, 2}, {8, 4}, {28, 1}}},
        {13, 1, {{4, 1}, {8, 4}, {28, 1}}},
        {14, 2, {{4, 33}, {8, 1}, {28, 1}}},
        {15, 1, {{4, 17}, {28, 1}}},
        {18, 1, {{4, 1}, {8, 100}, {12, 50}}},
        {19, 1, {{4, 1}, {28, 1}}},
        {20, 1, {{4, 33}, {28, 1}}},
        {21, 1, {{4, 1}, {28, 1}}},
        {22, 1, {{4, 1}}},
        {23, 1, {{4, 1}}},
        {24, 1, {{4, 1}}},
        {25, 1, {{4, 1}}},
        {27, 1, {{4, 1}}},
        {28, 3, {{4, 1}, {8, 2}}},
        {30, 1, {{4, 1}}},
        {31, 1, {{4, 1}}},
        {34, 1, {{4, 4}}},
        {38, 1, {{4, 1}}},
        {39, 1, {{8, 1, true}}},
        {40, 1, {{8, 7, true}}},
        {41, 1, {{8, 0xFFF9, true}}},
        {45, 1, {{4, 1}}},
        {49, 1, {{4, 1}}},
        {51, 1, {{4, 1}, {28, 1}}},
        {58, 1, {{4, 1}, {8, 2}}},
        {61, 1, {{4, 1}}},
        {64, 1, {{4, 1}, {8, 4}}},
        {65, 1, {{4, 1}, {8, 4}}},
        {66, 1, {{4, 1}}},
        {68, 1, {{4, 1}, {28, 1}}},
        {69, 1, {{4, 1}}},
        {70, 1, {{4, 1}, {8, 0}}},
        {71, 1, {{4, 10}, {8, 100}}},
        {72, 1, {{4, 1}}},
        {74, 1, {{4, 1}}},
        {76, 1, {{4, 1}}},
        {79, 1, {{4, 255}, {8, 0}}},
        {257, 1, {{4, 1}}},
        {264, 1, {{4, 0}, {28, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        handle_ = Session();
        ctx_ = ApiFindSession(handle_);
        // The interface's own quality list is selected (the user-macro gate of the quality statuses).
        Put(ITEM_qdmUseUserMacro, 1);
        Put(ITEM_qdmUserPrintMacro, 160);
        Rec set(c.version);
        for (const Field& f : c.fields) {
            if (f.i16)
                set.put16(f.offset, static_cast<int16_t>(f.value));
            else
                set.put(f.offset, f.value);
        }
        const int rc = QUMADrvSetStatus(handle_, static_cast<int>(c.id), set.data(), nullptr, 0);
        EXPECT_EQ(rc, 0) << "last error " << LastError();
        if (rc != 0) continue;
        Rec got(c.version, REC_PLAIN_BYTES, 0xEE);
        EXPECT_EQ(Get(c.id, got, c.version), 32) << "last error " << LastError();
        for (const Field& f : c.fields)
            EXPECT_EQ(f.i16 ? static_cast<uint16_t>(got.i16(f.offset)) : got.u32(f.offset), f.value) << f.offset;
    }
}

TEST_F(StatusGetTest, NullRecordsAndVersionsGiveSizes) {
    struct Case {
        uint32_t id, version;
        int level;
        int32_t result, error;  // error: the last error of -1
    } cases[] = {
        {2, 1, 16, 32, 0},     {43, 1, 16, 32, 0},    {59, 1, 16, 524, 0},  {60, 1, 16, 44, 0},
        {63, 1, 16, 56, 0},    {47, 1, 16, 104, 0},   {47, 2, 16, 108, 0},  {47, 0, 16, 104, 0},
        {47, 1, 7, -1, 6},     {47, 2, 9, -1, 6},     {14, 2, 9, -1, 6},    {14, 2, 10, 32, 0},
        {14, 0, 3, 32, 0},     {19, 2, 9, -1, 6},     {28, 3, 13, -1, 6},   {28, 3, 14, 32, 0},
        {11, 2, 3, 32, 0},     // no level test of its own
        {2, 2, 16, -1, 6},     // newer than the row
        // The records of the special statuses (the sample's 8-digit password
        // limit refuses a version-1 job record; it has no presets to query).
        {1, 1, 16, 824, 0},    {26, 1, 16, 392, 0},   {10, 1, 16, -1, 6},   {10, 2, 16, 408, 0},
        {10, 3, 16, 484, 0},   {10, 0, 16, -1, 6},    {26, 0, 16, 392, 0},   {50, 1, 16, 300, 0},   {55, 1, 16, 172, 0},  {16, 1, 16, 372, 0},
        {16, 3, 16, 420, 0},   {67, 2, 16, 40, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id * 1000 + c.version * 100 + static_cast<uint32_t>(c.level));
        ApiSetCurrentLevel(c.level);
        OptSetApiLastError(ctx_, 5);
        EXPECT_EQ(QUMADrvGetStatus(handle_, static_cast<int>(c.id), nullptr, static_cast<int>(c.version)), c.result);
        if (c.level >= 9) {  // last errors are kept from level 9
            EXPECT_EQ(LastError(), c.result == -1 ? c.error : 5);
        }
    }
}

TEST_F(StatusGetTest, VersionZeroAnswersVersionOnesSizeAndWritesNothing) {
    // Every status the session supports: a caller sizing with version 0 gets
    // what version 1 answers for a null record (its size, or its refusal
    // with the same last error), and its record keeps every byte.
    Put(ITEM_qdmNUPType, 33);
    Put(ITEM_qdmFuncSelectNup, 1);
    int asked = 0;
    for (uint32_t id = 1; id <= API_STATUS_ID_MAX; ++id) {
        if (!ApiIsSupported(API_WHICH_STATUS, id)) continue;
        SCOPED_TRACE(id);
        ++asked;
        OptSetApiLastError(ctx_, 5);
        const int one = QUMADrvGetStatus(handle_, static_cast<int>(id), nullptr, 1);
        const int32_t oneError = LastError();
        OptSetApiLastError(ctx_, 5);
        std::vector<uint8_t> rec(1024, 0xEE);
        EXPECT_EQ(QUMADrvGetStatus(handle_, static_cast<int>(id), rec.data(), 0), one);
        EXPECT_EQ(LastError(), oneError);
        EXPECT_EQ(std::count(rec.begin(), rec.end(), 0xEE), 1024);
    }
    EXPECT_GT(asked, 50);
    // An older caller still gets its own version back.
    Rec one(1, REC_PLAIN_BYTES, 0xEE);
    EXPECT_EQ(Get(28, one, 1), 32);
    EXPECT_EQ(one.u32(0), 1u);
    EXPECT_EQ(one.u32(8), 0xEEEEEEEEu);
}

TEST_F(StatusGetTest, DistancesAreTenthsOfAMillimetreWhileTheMarginFunctionIsOn) {
    struct Case {
        uint32_t id;
        uint16_t first, second;  // the two distance items (dots)
        uint32_t offset;         // of the first distance; the second follows
    } cases[] = {
        {15, ITEM_qdmMarginOdd, ITEM_qdmMarginEven, 8},
        {18, ITEM_qdmShiftMarginX, ITEM_qdmShiftMarginY, 8},
        {71, ITEM_qdmCreepMarginInside, ITEM_qdmCreepMarginOutside, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Put(c.first, 472);  // 9.99 mm: 100 tenths, rounded up
        Put(c.second, 46);  // 0.97 mm: 10
        Put(ITEM_qdmFuncSelectMargin, 0);
        Rec off(1, REC_PLAIN_BYTES, 0xEE);
        EXPECT_EQ(Get(c.id, off, 1), 32);
        EXPECT_EQ(off.u32(c.offset), 0u);
        EXPECT_EQ(off.u32(c.offset + 4), 0u);
        Put(ITEM_qdmFuncSelectMargin, 1);
        Rec on(1, REC_PLAIN_BYTES, 0xEE);
        EXPECT_EQ(Get(c.id, on, 1), 32);
        EXPECT_EQ(on.u32(c.offset), 100u);
        EXPECT_EQ(on.u32(c.offset + 4), 10u);
    }
}

TEST_F(StatusGetTest, ColourVariantsPerObject) {
    // Brightness set while the adjustment is per object lands in the image
    // variant; the query answers the base item and all three variants.
    Put(ITEM_qdmUseUserMacro, 1);
    Put(ITEM_qdmUserPrintMacro, 160);
    Put(ITEM_wdmBrightnessText, 3);
    Put(ITEM_wdmBrightnessLine, 4);
    Put(ITEM_wdmBrightnessImage, 5);
    Put(ITEM_qdmAdjustMode, 1);
    Put(ITEM_qdmAdjustObject, 2);
    Rec set(1);
    set.put16(8, -7);
    ASSERT_EQ(ApiFindStatusRow(40)->set(ctx_, 40, set.data(), 0), 1);
    Rec r(1, REC_PLAIN_BYTES, 0xEE);
    EXPECT_EQ(Get(40, r, 1), 32);
    EXPECT_EQ(r.i16(8), 0);
    EXPECT_EQ(r.i16(10), 3);
    EXPECT_EQ(r.i16(12), 4);
    EXPECT_EQ(r.i16(14), -7);
    EXPECT_EQ(r.u32(16), 0xEEEEEEEEu);
    // Colour balance: red, green, blue, then text, line and image each red, green, blue.
    const uint16_t items[] = {ITEM_qdmColorBalanceR,      ITEM_qdmColorBalanceG,      ITEM_qdmColorBalanceB,
                              ITEM_wdmColorBalanceRText,  ITEM_wdmColorBalanceGText,  ITEM_wdmColorBalanceBText,
                              ITEM_wdmColorBalanceRLine,  ITEM_wdmColorBalanceGLine,  ITEM_wdmColorBalanceBLine,
                              ITEM_wdmColorBalanceRImage, ITEM_wdmColorBalanceGImage, ITEM_wdmColorBalanceBImage};
    for (size_t i = 0; i < std::size(items); ++i) Put(items[i], static_cast<int64_t>(i) - 6);
    Rec b(1, REC_PLAIN_BYTES, 0xEE);
    EXPECT_EQ(Get(43, b, 1), 32);
    for (uint32_t i = 0; i < std::size(items); ++i) EXPECT_EQ(b.i16(8 + 2 * i), static_cast<int16_t>(i) - 6) << i;
}

// A new printer prints all four colour planes: status 35 answers each on.
TEST_F(StatusGetTest, ANewPrinterPrintsAllFourPlanes) {
    Put(ITEM_qdmUseUserMacro, 1);
    Put(ITEM_qdmUserPrintMacro, 160);
    Rec r(1, REC_PLAIN_BYTES, 0xEE);
    EXPECT_EQ(Get(35, r, 1), 32) << "last error " << LastError();
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(r.u32(4 + 4 * i), 1u) << i;
}

TEST_F(StatusGetTest, ModesAreMappedBackFromTheirItems) {
    struct Case {
        uint32_t id;
        std::vector<std::pair<uint16_t, int64_t>> items;
        std::vector<Field> expected;  // 0xEEEEEEEE: left as the caller gave it
    } cases[] = {
        {62, {{ITEM_qdmExtOutputIndexRotation, 0}, {ITEM_qdmExtOutputShiftPrint, 1}}, {{4, 0}}},
        {62, {{ITEM_qdmExtOutputIndexRotation, 1}, {ITEM_qdmExtOutputShiftPrint, 0}}, {{4, 1}}},
        {62, {{ITEM_qdmExtOutputIndexRotation, 1}, {ITEM_qdmExtOutputShiftPrint, 1}}, {{4, 2}}},
        {64, {{ITEM_qdmFuncSelectBack, 0}, {ITEM_qdmBackCoverType, 3}, {ITEM_qdmBackCoverInputTray, 4},
              {ITEM_qdmExtOutput2ReverseCoverOutside, 1}}, {{4, 0}, {8, 4}, {12, 1}}},
        {64, {{ITEM_qdmFuncSelectBack, 1}, {ITEM_qdmBackCoverType, 0}}, {{4, 1}}},
        {64, {{ITEM_qdmFuncSelectBack, 1}, {ITEM_qdmBackCoverType, 2}}, {{4, 2}}},
        {64, {{ITEM_qdmFuncSelectBack, 1}, {ITEM_qdmBackCoverType, 3}}, {{4, 3}}},
        {64, {{ITEM_qdmFuncSelectBack, 1}, {ITEM_qdmBackCoverType, 1}}, {{4, 0xEEEEEEEE}}},
        {65, {{ITEM_qdmFuncSelectReverseCover, 1}, {ITEM_qdmReverseCoverType, 2}, {ITEM_qdmReverseCoverInputTray, 3}},
         {{4, 2}, {8, 3}}},
        {65, {{ITEM_qdmFuncSelectReverseCover, 1}, {ITEM_qdmReverseCoverType, 3}}, {{4, 0xEEEEEEEE}}},
        {65, {{ITEM_qdmFuncSelectReverseCover, 0}, {ITEM_qdmReverseCoverType, 2}}, {{4, 0}}},
        {79, {{ITEM_qdmFunc2SelectFolding, 0}, {ITEM_qdmFoldingType, 5}, {ITEM_qdmFunc2SelectFoldingPunch, 1},
              {ITEM_qdmFunc2SelectFoldingCorner, 1}}, {{4, 255}, {8, 0}, {12, 3}}},
        {79, {{ITEM_qdmFunc2SelectFolding, 1}, {ITEM_qdmFoldingType, 5}, {ITEM_qdmFoldingLongFanType, 2},
              {ITEM_qdmFunc2SelectFoldingPunch, 0}, {ITEM_qdmFunc2SelectFoldingCorner, 1}}, {{4, 5}, {8, 2}, {12, 2}}},
        {79, {{ITEM_qdmFunc2SelectFolding, 1}, {ITEM_qdmFoldingType, 7}, {ITEM_qdmFoldingProgramType, 3}},
         {{4, 7}, {8, 3}}},
        {79, {{ITEM_qdmFunc2SelectFolding, 1}, {ITEM_qdmFoldingType, 2}, {ITEM_qdmFoldingLongFanType, 2}},
         {{4, 2}, {8, 0}}},
        {59, {{ITEM_qdmPrnFuncAuthenticationMode, 0}, {ITEM_qdmPrnFuncAuthenticationSecureMode, 1}}, {{4, 0}}},
        {59, {{ITEM_qdmPrnFuncAuthenticationMode, 1}, {ITEM_qdmPrnFuncAuthenticationSecureMode, 0}}, {{4, 1}}},
        {60, {{ITEM_qdmPrnFuncAuthenticationMode, 1}, {ITEM_qdmPrnFuncAuthenticationSecureMode, 1}}, {{4, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        for (const auto& [item, value] : c.items) Put(item, value);
        const int32_t size = QUMADrvGetStatus(handle_, static_cast<int>(c.id), nullptr, 1);
        ASSERT_GT(size, 0);
        Rec r(1, static_cast<uint32_t>(size), 0xEE);
        EXPECT_EQ(Get(c.id, r, 1), size);
        for (const Field& f : c.expected) EXPECT_EQ(r.u32(f.offset), f.value) << f.offset;
        if (c.id == 59) {  // user name and password are never read back
            EXPECT_EQ(r.text(AUTH_USER_NAME), std::string(AUTH_USER_NAME.size, '\xEE'));
        }
    }
}

TEST_F(StatusGetTest, LoadShareAnswersTheLastAvailableRowOfTheValue) {
    ApiRadioRow* rows = ApiGetCommandRadioTable();
    for (int i = 0; i < 6; ++i) rows[i].available = 0;
    Put(ITEM_qdmLoadShare, 17);
    Rec r(1, REC_PLAIN_BYTES, 0xEE);
    EXPECT_EQ(Get(61, r, 1), 32);
    EXPECT_EQ(r.u32(4), 0xEEEEEEEEu);  // no enabled row holds the value
    rows[3].available = 1;              // {1, 17}
    EXPECT_EQ(Get(61, r, 1), 32);
    EXPECT_EQ(r.u32(4), 1u);
    Put(ITEM_qdmLoadShare, 0);
    rows[0].available = 1;  // {0, 0}
    EXPECT_EQ(Get(61, r, 1), 32);
    EXPECT_EQ(r.u32(4), 0u);
}

TEST_F(StatusGetTest, GatedQueriesFailWithoutTheirGate) {
    // The page separation needs its interface switch; without it the query
    // fails with 100 and writes nothing.
    Put(ITEM_qdmFunc2SelectPageSeparation, 1);
    Rec r(1, REC_PLAIN_BYTES, 0xEE);
    OptSetApiLastError(ctx_, 5);
    EXPECT_EQ(Get(73, r, 1), -1);
    EXPECT_EQ(LastError(), QUMA_ERR_PRINTER);
    EXPECT_EQ(r.u32(4), 0xEEEEEEEEu);
    EXPECT_EQ(QUMADrvGetStatus(handle_, 73, nullptr, 1), -1);
    WCHAR ini[MAX_PATH];
    ASSERT_TRUE(ApiGetApiIniPath(printer_, ini));
    WritePrivateProfileStringW(u"QUMAAPI", u"QUMAAPIFunc1", u"512", ini);
    OptSetApiLastError(ctx_, 5);
    EXPECT_EQ(Get(73, r, 1), 32);
    EXPECT_EQ(LastError(), 5);
    EXPECT_EQ(r.u32(4), 1u);
}

// The destination resolution is a list of the printer's resolutions: a set
// names a row of the resolution table by the low 16 bits of its value, the
// query answers the first row of the resolution held. The print quality and
// both vertical resolutions follow; a refused set changes nothing.
TEST_F(StatusGetTest, ResolutionIsSetAndReadByItsResolutionId) {
    ASSERT_EQ(ApiGetResolutionKind(ctx_), 0);
    // The resolution is the driver's own only while its own quality list is
    // selected: the interface's list (160) while the user lists are in use.
    Put(ITEM_qdmUseUserMacro, 0);
    Rec closed(1);
    closed.put(4, 4);
    EXPECT_EQ(QUMADrvSetStatus(handle_, 34, closed.data(), nullptr, 0), -1);
    EXPECT_EQ(LastError(), QUMA_ERR_QUALITY_LIST);
    EXPECT_EQ(Item(ITEM_qdmDstResolutionW), 600u);
    Put(ITEM_qdmUseUserMacro, 1);
    Put(ITEM_qdmUserPrintMacro, 160);

    struct Case {
        uint32_t value;
        int rc;
        int32_t error;   // the last error of a refusal
        int64_t dpi;     // every resolution item afterwards
        uint32_t query;  // the id the query answers afterwards
    } cases[] = {
        {4, 0, 0, 1200, 4},                       // 1200 by 1200
        {3, 0, 0, 600, 3},                        // 600 by 600
        {0xFFFF0004u, 0, 0, 1200, 4},             // the high 16 bits are not looked at
        {18, 0, 0, 600, 3},                       // another 600-dpi row: read back as the first
        {1, -1, QUMA_ERR_NOT_NOW, 600, 3},        // 300 dpi: not a resolution of the printer
        {5, -1, QUMA_ERR_NOT_NOW, 600, 3},        // 2400 dpi
        {7, -1, QUMA_ERR_PRINTER, 600, 3},        // no row of the table
        {0, -1, QUMA_ERR_PRINTER, 600, 3},        // the table's end is no row
        {0x00040000u, -1, QUMA_ERR_PRINTER, 600, 3},  // 1200 dpi in the high half only: id 0
    };
    const uint16_t resolutionItems[] = {ITEM_qdmDstResolutionW, ITEM_qdmDstResolutionH, ITEM_dmPrintQuality,
                                        ITEM_dmYResolution};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.value);
        const uint8_t* block = OptGetValueBlock(ctx_);
        const std::vector<uint8_t> devmode(block, block + OptGetDevmodeSize());
        const uint8_t* s3 = OptGetSection3(ctx_);
        const std::vector<uint8_t> section3(s3, s3 + OptGetSection3Size());
        Rec set(1);
        set.put(4, c.value);
        uint8_t bits[64];
        std::memset(bits, 0x5A, sizeof bits);
        EXPECT_EQ(QUMADrvSetStatus(handle_, 34, set.data(), bits, 0), c.rc) << "last error " << LastError();
        if (c.rc < 0) {
            EXPECT_EQ(LastError(), c.error);
            EXPECT_EQ(std::vector<uint8_t>(OptGetValueBlock(ctx_), OptGetValueBlock(ctx_) + OptGetDevmodeSize()),
                      devmode);
            EXPECT_EQ(std::vector<uint8_t>(OptGetSection3(ctx_), OptGetSection3(ctx_) + OptGetSection3Size()),
                      section3);
            EXPECT_EQ(std::count(std::begin(bits), std::end(bits), 0), 64);
        }
        for (uint16_t item : resolutionItems) EXPECT_EQ(OptGetItemValue(ctx_, item, nullptr), c.dpi) << item;
        Rec got(1, REC_PLAIN_BYTES, 0xEE);
        EXPECT_EQ(Get(34, got, 1), 32) << "last error " << LastError();
        EXPECT_EQ(got.u32(4), c.query);
    }

    // The device mode handed out carries the resolution set.
    Rec high(1);
    high.put(4, 4);
    ASSERT_EQ(QUMADrvSetStatus(handle_, 34, high.data(), nullptr, 0), 0);
    std::vector<uint8_t> dm(OptGetDevmodeSize(), 0);
    ASSERT_EQ(QUMADrvGetDevmode(handle_, 4, dm.data()), static_cast<int>(dm.size()));
    EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(dm.data())->dmPrintQuality, 1200);
    EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(dm.data())->dmYResolution, 1200);

    // A print quality merged from a caller's device mode is what the query answers.
    auto* in = reinterpret_cast<DEVMODEW*>(dm.data());
    in->dmPrintQuality = 600;
    in->dmYResolution = 600;
    ASSERT_EQ(QUMADrvGetDevmodeEx(handle_, 8, nullptr, dm.data()), static_cast<int>(dm.size()));
    Rec got(1, REC_PLAIN_BYTES, 0xEE);
    EXPECT_EQ(Get(34, got, 1), 32);
    EXPECT_EQ(got.u32(4), 3u);
    EXPECT_EQ(Item(ITEM_qdmDstResolutionW), 600u);
}

TEST_F(StatusGetTest, TrayRecordGivesTheSlotsItemsAndTheSizeLimits) {
    // Slot i's paper, orientation, media and lock items are 10175, 10143,
    // 10207 and 10239 plus i; slot 0 is tray 1, slots 27 and 28 are tray 4.
    for (uint16_t slot : {0, 27, 28}) {
        Put(static_cast<uint16_t>(10175 + slot), 100 + slot);
        Put(static_cast<uint16_t>(10143 + slot), slot == 27 ? 0 : 1);  // a bit
        Put(static_cast<uint16_t>(10207 + slot), 300 + slot);
        Put(static_cast<uint16_t>(10239 + slot), slot == 0 ? 1 : 0);
    }
    const bool onlySlot27 = MdlIsChoiceUnavailable(ITEM_dmDefaultSource, 8, ctx_) != 0;
    const uint32_t slot4 = onlySlot27 ? 27 : 28;
    struct Case {
        uint32_t tray;
        int32_t result;
        std::vector<uint32_t> fields;  // the u32 from 8 to 52
    } cases[] = {
        // Size limits in 0.1 mm (the sample's display unit), from the 1200-dpi
        // rows of the size-range table, rounded up: 16818 dots = 3560, 6600 =
        // 1397, 10204 = 2160, 20408 = 4320, 3022 = 640.
        {1, 56, {100, 1, 300, 1, 3560, 1397, 2160, 1397, 2160, 1397, 2160, 1397}},
        {4, 56, {100 + slot4, slot4 == 27 ? 0u : 1u, 300 + slot4, 0, 4320, 1397, 2160, 640, 2160, 1397, 2160, 1397}},
        {7, 56, std::vector<uint32_t>(12, 0)},  // automatic selection: no slot and no size rows
        {2, -1, std::vector<uint32_t>(12, 0xEEEEEEEE)},  // not a tray of this printer: nothing written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tray);
        Rec r(1, TRAY_RECORD_BYTES, 0xEE);
        r.put(4, c.tray);
        OptSetApiLastError(ctx_, 5);
        EXPECT_EQ(Get(63, r, 1), c.result);
        EXPECT_EQ(LastError(), c.result == -1 ? QUMA_ERR_NOT_NOW : 5);
        EXPECT_EQ(r.u32(4), c.tray);
        std::vector<uint32_t> got;
        for (uint32_t offset = 8; offset < TRAY_RECORD_BYTES; offset += 4) got.push_back(r.u32(offset));
        EXPECT_EQ(got, c.fields);
    }
}

TEST_F(StatusGetTest, CapabilityGatesFollowTheCapabilitysAnswer) {
    // A query behind a capability fails with 100, its record untouched, while
    // the capability answers -1 or 0; otherwise it answers its size.
    const uint32_t gates[][2] = {{52, 80}, {53, 81}, {54, 82}, {57, 87},  {265, 276},
                                 {266, 277}, {267, 278}, {268, 280}, {269, 281}};
    int gated = 0;
    for (const auto& g : gates) {
        SCOPED_TRACE(g[0]);
        const int caps = QUMADrvGetCaps(handle_, static_cast<int>(g[1]), nullptr);
        const bool open = caps != -1 && caps != 0;
        gated += open ? 0 : 1;
        Rec r(1, REC_PLAIN_BYTES, 0xEE);
        OptSetApiLastError(ctx_, 5);
        EXPECT_EQ(QUMADrvGetStatus(handle_, static_cast<int>(g[0]), nullptr, 1), open ? 32 : -1);
        EXPECT_EQ(Get(g[0], r, 1), open ? 32 : -1);
        EXPECT_EQ(LastError(), open ? 5 : QUMA_ERR_PRINTER);
        if (!open) {
            EXPECT_EQ(r.u32(4), 0xEEEEEEEEu);
        }
    }
    EXPECT_GT(gated, 0);  // the sample model closes some of them
}

TEST_F(StatusGetTest, HeaderTextsStayInsideTheirFieldsUnderADoubleByteCodePage) {
    ASSERT_TRUE(PlatSetProfileValue("CodePage", "932"));
    std::u16string hiragana(40, u'\u3042');  // two bytes each in code page 932
    OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_qdmHFString), hiragana.c_str());
    OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_qdmHFFontName), u"Arial");
    WCHAR stored[1100] = {};
    OptGetItemText(ctx_, OptFindItem(ctx_, ITEM_qdmHFString), stored);
    const size_t chars = std::min<size_t>(std::u16string(stored).size(), (HF_STRING.size - 1) / 2);
    ASSERT_GT(chars, 0u);
    Put(ITEM_qdmHFFuncSelectDate, 1);
    Put(ITEM_qdmHFFuncSelectString, 1);
    Put(ITEM_qdmHFFontPoint, 9);
    ApiSetCurrentLevel(8);  // version 1: the string is the record's last field
    Rec r(1, 104, 0xEE);
    EXPECT_EQ(Get(47, r, 1), 104);
    std::string expected;
    for (size_t i = 0; i < chars; ++i) expected += "\x82\xA0";
    EXPECT_EQ(r.text(HF_STRING), expected);
    EXPECT_EQ(r.text(HF_FONT_NAME), "Arial");
    EXPECT_EQ(r.u32(HF_FLAGS.offset), HF_FLAG_DATE | HF_FLAG_STRING);
    EXPECT_EQ(r.u32(HF_FONT_SIZE.offset), 9u);
}
