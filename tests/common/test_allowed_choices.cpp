// The allowed-choice enumeration over the PJL variable table: values and
// names under their conditions, the lock table, the N-up lock, the buffer
// protocol, rows that offer no list, and collation, which asks it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "option/opt_capabilities.h"
#include "option/opt_helpers.h"
#include "plat_test.h"
#include "sample_printer_fixture.h"
#include "windows.h"

namespace {

// A test context of the option model (no printer, no model).
class OptAllowedChoices : public ModelContextTest {
protected:
    std::vector<uint32_t> Allowed(uint16_t item, bool skipOff = false) {
        int32_t count = -1;
        const int32_t first = OptEnumAllowedValuesEx(ctx_, item, 0, nullptr, &count, skipOff);
        EXPECT_EQ(first, count > 0 ? OPT_ENUM_MORE_DATA : OPT_ENUM_DONE);
        std::vector<uint32_t> values(static_cast<size_t>(count > 0 ? count : 0));
        int32_t again = -1;
        EXPECT_EQ(OptEnumAllowedValuesEx(ctx_, item, count, values.data(), &again, skipOff), OPT_ENUM_DONE);
        EXPECT_EQ(again, count);
        return values;
    }
    // Collation possible: memory enough for sorting.
    void AllowSort() { Set(ITEM_qdmPrinterMemory, 262144); }  // 256 MB in KB
};

TEST_F(OptAllowedChoices, SortValuesFollowTheirConditions) {
    struct Case {
        int64_t hdd, memory;
        std::vector<uint32_t> all, withoutOff;
    };
    const Case cases[] = {
        {0, 0, {0}, {}},
        {1, 0, {1, 0}, {1}},
        // memory in KB: 192 and 384 MB sort, 128 and 512 MB (and 192 read as KB) do not
        {0, 196608, {1, 0}, {1}},
        {0, 393216, {1, 0}, {1}},
        {0, 131072, {0}, {}},
        {0, 524288, {0}, {}},
        {0, 192, {0}, {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Set(ITEM_qdmOutputOptionTypeHDD, cases[i].hdd);
        Set(ITEM_qdmPrinterMemory, cases[i].memory);
        EXPECT_EQ(Allowed(ITEM_qdmSortType), cases[i].all);
        EXPECT_EQ(Allowed(ITEM_qdmSortType, true), cases[i].withoutOff);
        EXPECT_EQ(OptIsCollationAvailable(ctx_), cases[i].all.size() > 1 ? TRUE : FALSE);
        EXPECT_EQ(OptCanCollate(ctx_), OptIsCollationAvailable(ctx_));
    }
}

TEST_F(OptAllowedChoices, EnumerationBufferProtocol) {
    AllowSort();  // {1, 0}
    struct Case {
        int32_t capacity;
        bool withBuffer;
        int32_t result;
        uint32_t written[3];
    };
    const uint32_t S = 0xDEADBEEF;
    const Case cases[] = {
        {0, false, OPT_ENUM_MORE_DATA, {S, S, S}},
        {5, false, OPT_ENUM_MORE_DATA, {S, S, S}},
        {0, true, OPT_ENUM_MORE_DATA, {S, S, S}},
        {1, true, OPT_ENUM_MORE_DATA, {S, S, S}},
        {2, true, OPT_ENUM_DONE, {1, 0, S}},
        {3, true, OPT_ENUM_DONE, {1, 0, S}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        uint32_t out[3] = {S, S, S};
        int32_t count = -1;
        EXPECT_EQ(OptEnumAllowedValues(ctx_, ITEM_qdmSortType, cases[i].capacity, cases[i].withBuffer ? out : nullptr,
                                       &count),
                  cases[i].result);
        EXPECT_EQ(count, 2);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k], cases[i].written[k]) << k;
    }
    // Without a count the answer is the same.
    EXPECT_EQ(OptEnumAllowedValues(ctx_, ITEM_qdmSortType, 0, nullptr, nullptr), OPT_ENUM_MORE_DATA);

    // Items without a variable row or without own values: an empty answer, the count cleared.
    const uint16_t empty[] = {ITEM_qdmColorMatching, 0, 1600, ITEM_qdmOther};
    for (uint16_t item : empty) {
        SCOPED_TRACE(item);
        int32_t count = -1;
        EXPECT_EQ(OptEnumAllowedValues(ctx_, item, 0, nullptr, &count), OPT_ENUM_DONE);
        EXPECT_EQ(count, 0);
    }

    // No working memory.
    int32_t count = -1;
    PlatInjectFault(PLAT_FAULT_ALLOC, 1, ERROR_NOT_ENOUGH_MEMORY, FALSE);
    EXPECT_EQ(OptEnumAllowedValues(ctx_, ITEM_qdmSortType, 0, nullptr, &count), OPT_ENUM_NO_MEMORY);
    EXPECT_EQ(count, 0);
    PlatInjectFault(PLAT_FAULT_ALLOC, 1, ERROR_NOT_ENOUGH_MEMORY, FALSE);
    EXPECT_FALSE(OptIsCollationAvailable(ctx_));
    PlatClearFaults();
    EXPECT_TRUE(OptIsCollationAvailable(ctx_));
}

TEST_F(OptAllowedChoices, TrayLockNamesTheOnlyValue) {
    Set(ITEM_qdmSourceOptionType1Step, 1);
    Set(ITEM_qdm1StepOptionNum, 2);
    const std::vector<uint32_t> unlocked = {7, 1, 3, 2, 4};
    EXPECT_EQ(Allowed(ITEM_dmDefaultSource), unlocked);
    Set(ITEM_qdm1StepOptionNum, 1);
    EXPECT_EQ(Allowed(ITEM_dmDefaultSource), (std::vector<uint32_t>{7, 1, 3, 4}));

    struct Case {
        int64_t lockBit, lockedValue;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {1, 2, {2}},         // allowed or not by its condition, the locked value alone
        {1, 3, {3}},         // listed twice: once
        {1, 5, {7, 1, 3, 4}},  // no such value row: the normal enumeration
        {0, 2, {7, 1, 3, 4}},  // lock bit clear
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Set(ITEM_qdmLock000InfoBitTray, cases[i].lockBit);
        Set(ITEM_wdmLock001Info, cases[i].lockedValue);
        EXPECT_EQ(Allowed(ITEM_dmDefaultSource), cases[i].expected);
    }
    // The lock rows name other items: the tray lock leaves the sort values alone.
    Set(ITEM_qdmLock000InfoBitTray, 1);
    Set(ITEM_wdmLock001Info, 1);
    EXPECT_EQ(Allowed(ITEM_qdmSortType), (std::vector<uint32_t>{0}));
}

TEST_F(OptAllowedChoices, NupLockFiltersNupTypes) {
    // Every N-up value with its condition met: qdmNUPType values come with qdmNUPPOSTKind 1..4.
    std::vector<uint32_t> all = Allowed(ITEM_qdmNUPType);
    ASSERT_FALSE(all.empty());
    ASSERT_EQ(all.back(), 0u);  // OFF

    struct Case {
        int64_t nupLock, allLock, kind;
        uint32_t mustHave, mustMiss;
    };
    const Case cases[] = {
        {1, 0, 2, 33, 1},   // 4-in-1 locked: 4-in-1 values only, no OFF
        {1, 0, 1, 1, 33},
        {1, 1, 2, 1, 0},    // all kinds locked: everything but OFF
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Set(ITEM_qdmLock000InfoBitNupKind, cases[i].nupLock);
        Set(ITEM_qdmLock000InfoBitNupKindAll, cases[i].allLock);
        Set(ITEM_wdmLock003Info, cases[i].kind);
        std::vector<uint32_t> got = Allowed(ITEM_qdmNUPType);
        EXPECT_NE(std::find(got.begin(), got.end(), cases[i].mustHave), got.end());
        EXPECT_EQ(std::find(got.begin(), got.end(), cases[i].mustMiss), got.end());
        EXPECT_EQ(std::find(got.begin(), got.end(), 0u), got.end()) << "OFF while the N-up kind is locked";
    }
    Set(ITEM_qdmLock000InfoBitNupKind, 0);
    Set(ITEM_qdmLock000InfoBitNupKindAll, 0);
    EXPECT_EQ(Allowed(ITEM_qdmNUPType), all);
}

TEST_F(OptAllowedChoices, ChoiceNamesEachWithItsTerminator) {
    AllowSort();
    const char expected[] = "SORT\0OFF\0";  // and the implicit final NUL
    const int32_t size = static_cast<int32_t>(sizeof expected);
    struct Case {
        int32_t capacity;
        bool withBuffer;
        int32_t result;
    };
    const Case cases[] = {{0, false, OPT_ENUM_MORE_DATA},
                          {size - 1, true, OPT_ENUM_MORE_DATA},
                          {size, true, OPT_ENUM_DONE},
                          {size + 1, true, OPT_ENUM_DONE}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        char out[32];
        std::memset(out, '#', sizeof out);
        int32_t got = -1;
        EXPECT_EQ(OptEnumAllowedChoiceNames(ctx_, ITEM_qdmSortType, cases[i].capacity,
                                            cases[i].withBuffer ? out : nullptr, &got),
                  cases[i].result);
        EXPECT_EQ(got, size);
        if (cases[i].result == OPT_ENUM_DONE) {
            EXPECT_EQ(std::memcmp(out, expected, size), 0);
            EXPECT_EQ(out[size], '#');
        } else {
            EXPECT_EQ(out[0], '#');
        }
    }
    // Without an allowed name: size 0, answer 0.
    int32_t got = -1;
    EXPECT_EQ(OptEnumAllowedChoiceNames(ctx_, ITEM_qdmColorMatching, 0, nullptr, &got), OPT_ENUM_DONE);
    EXPECT_EQ(got, 0);
}

TEST(OptAllowedChoicesTables, LockTableRows) {
    ASSERT_EQ(OptGetAllowedValueLockCount(), 8);
    const AllowedValueLock* rows = OptGetAllowedValueLockTable();
    for (int32_t i = 0; i < OptGetAllowedValueLockCount(); ++i) {
        SCOPED_TRACE(i);
        // Lock bits run 10419..10426 and locked values 1202..1209 in step.
        EXPECT_EQ(rows[i].lockBitItem, ITEM_qdmLock000InfoBitTray + i);
        EXPECT_EQ(rows[i].lockedValueItem, ITEM_wdmLock001Info + i);
    }
    EXPECT_EQ(rows[3].item, 0);
}

TEST_F(OptAllowedChoices, OnAndOffNamesTakeEightBytes) {
    const char expected[] = "ON\0OFF\0";  // and the implicit final NUL
    char out[16];
    std::memset(out, '#', sizeof out);
    int32_t size = -1;
    EXPECT_EQ(OptEnumAllowedChoiceNames(ctx_, ITEM_qdmFuncSelectDuplex, sizeof out, out, &size), OPT_ENUM_DONE);
    ASSERT_EQ(size, 8);
    EXPECT_EQ(std::memcmp(out, expected, 8), 0);
    EXPECT_EQ(out[8], '#');
    EXPECT_EQ(Allowed(ITEM_qdmFuncSelectDuplex), (std::vector<uint32_t>{1, 0}));
}

TEST_F(OptAllowedChoices, RowsThatOfferNoValueList) {
    struct Case {
        uint16_t item;
        const char* why;
    };
    const Case cases[] = {
        {ITEM_qdmTray2Paper, "a value-query row: no bit shared with the value or name mask"},
        {ITEM_qdmScaleV, "a number row whose values word is its numeric record, not a list"},
        {ITEM_dmCopies, "a row mapped by the model, without a list"},
        {ITEM_qdmTray1Paper, "a list with no rows in use"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        int32_t count = -1;
        EXPECT_EQ(OptEnumAllowedValues(ctx_, c.item, 8, nullptr, &count), OPT_ENUM_DONE);
        EXPECT_EQ(count, 0);
        int32_t size = -1;
        EXPECT_EQ(OptEnumAllowedChoiceNames(ctx_, c.item, 0, nullptr, &size), OPT_ENUM_DONE);
        EXPECT_EQ(size, 0);
    }
    EXPECT_EQ(OptFindPjlVariable(ctx_, ITEM_qdmTray2Paper, PJL_QUERY_VALUES), nullptr);
    ASSERT_NE(OptFindPjlVariable(ctx_, ITEM_qdmTray2Paper, PJL_OP_VALUE_QUERY), nullptr);
    // The N-up row offers values only, but the name mask shares that bit.
    EXPECT_NE(OptFindPjlVariable(ctx_, ITEM_qdmNUPType, PJL_QUERY_NAMES), nullptr);
    EXPECT_EQ(OptFindPjlVariable(ctx_, 0, PJL_QUERY_VALUES), nullptr) << "item 0 never matches";

    const PjlVarRow* sort = OptFindPjlVariable(ctx_, ITEM_qdmSortType, PJL_QUERY_VALUES);
    ASSERT_NE(sort, nullptr);
    EXPECT_FALSE(OptIsPjlValueAllowed(ctx_, sort, nullptr));
    EXPECT_FALSE(OptIsPjlValueAllowed(ctx_, nullptr, &sort->values.list->rows[0]));
}

}  // namespace
