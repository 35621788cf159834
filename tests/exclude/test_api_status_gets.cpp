// The status queries: the query core with a get handler of the test's own
// (errors, versions, the printer handle), and the getters of the ordinary
// statuses read back after sets through QUMADrvSetStatus.

#include <cstring>
#include <vector>

#include "api_records.h"
#include "exc_fixture.h"

namespace {

// What the test's get handler does and saw.
struct Script {
    int32_t answer = 32;
    int32_t error = 0;  // stored by the handler when not 0
    int calls = 0;
    int32_t version = -1;
    HANDLE printer = nullptr;
};
Script g_script;

int script_get(DriverContext* ctx, uint32_t, void*, int32_t version) {
    ++g_script.calls;
    g_script.version = version;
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
        {0, 104, 0, 104, 2, 5, true},      // version 0 takes the row's version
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
            EXPECT_EQ(g_script.version, static_cast<int32_t>(c.caller));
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
