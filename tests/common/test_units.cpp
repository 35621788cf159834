// Length conversions between user units and dots, the display unit, the
// custom-size limits and OptMulDiv.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "opt_test_context.h"
#include "option/option.h"

namespace {

// Dots of a tenth-of-a-millimetre count at 1200 dpi, without overflow.
uint64_t ExactTenthMmToDots(uint64_t v) { return v * 1200 / 254; }

// Multiplies the length by the resolution, truncates, then drops an odd metric result to the even
// count below. 2100 tenths of a millimetre at 1200 dpi come to 9921.26 dots, so 9921 and then
// 9920. At 600 dpi the same length gives 4960.6, and 4960 is already even.
TEST(OptUnits, UserUnitsToDots) {
    struct Case {
        uint32_t unit;
        uint32_t value;
        uint32_t dpi;
        uint32_t dots;
    };
    // The last three rows fix the answer for input that cannot be converted: a unit with neither
    // known flag, or a resolution of 0, gives 0 dots.
    const Case cases[] = {
        {UNIT_TENTH_MM, 2100, 1200, 9920},     // 9921 is odd: the even count below
        {UNIT_TENTH_MM, 2100, 600, 4960},
        {UNIT_HUNDREDTH_INCH, 850, 1200, 10200},
        {UNIT_HUNDREDTH_INCH, 850, 300, 2550},
        {UNIT_TENTH_MM, 1, 1200, 4},
        {UNIT_TENTH_MM, 0, 1200, 0},
        {UNIT_TENTH_MM, 0, 600, 0},
        {UNIT_HUNDREDTH_INCH, 0, 1200, 0},
        {UNIT_TENTH_MM, 2970, 1200, 14030},
        {UNIT_TENTH_MM | UNIT_HUNDREDTH_INCH, 2100, 1200, 9920},  // the metric flag wins
        {0, 2100, 1200, 0},
        {4, 2100, 1200, 0},
        {UNIT_TENTH_MM, 2100, 0, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // EXPECT lets the loop go on after a mismatch, so the zero-based row index is what tells
        // several failing rows apart.
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        EXPECT_EQ(OptUserUnitsToDots(c.unit, c.value, c.dpi), c.dots);
    }
}

// The reverse direction rounds up. 9920 dots at 1200 dpi are 2099.73 tenths of a millimetre and
// give 2100, so the dot lost to the even count does not shorten the length shown to the user.
TEST(OptUnits, DotsToUserUnits) {
    struct Case {
        uint32_t unit;
        uint32_t dots;
        uint32_t dpi;
        uint32_t value;
    };
    const Case cases[] = {
        {UNIT_TENTH_MM, 9921, 1200, 2100},
        {UNIT_TENTH_MM, 9920, 1200, 2100},
        {UNIT_TENTH_MM, 14031, 1200, 2970},
        {UNIT_TENTH_MM, 4960, 600, 2100},
        {UNIT_HUNDREDTH_INCH, 13200, 1200, 1100},
        {UNIT_HUNDREDTH_INCH, 13201, 1200, 1101},  // rounds up to cover the dots
        {UNIT_HUNDREDTH_INCH, 0, 1200, 0},
        {UNIT_TENTH_MM, 0, 1200, 0},
        {0, 9921, 1200, 0},
        {UNIT_TENTH_MM, 9921, 0, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        EXPECT_EQ(OptDotsToUserUnits(c.unit, c.dots, c.dpi), c.value);
    }
}

// The round trip holds because one tenth of a millimetre is 4.72 dots at 1200 dpi, while
// truncation and the even count together lose less than 2. Rounding up then lands on the starting
// value: 1 becomes 4 dots, which are 0.85 units and return as 1.
TEST(OptUnits, ConversionsRoundTripAtEveryValue) {
    for (uint32_t v = 0; v <= 5000; ++v) {
        const uint32_t metric = OptUserUnitsToDots(UNIT_TENTH_MM, v, 1200);
        const uint32_t inch = OptUserUnitsToDots(UNIT_HUNDREDTH_INCH, v, 1200);
        if (OptDotsToUserUnits(UNIT_TENTH_MM, metric, 1200) != v ||
            OptDotsToUserUnits(UNIT_HUNDREDTH_INCH, inch, 1200) != v || (metric & 1) != 0) {
            ADD_FAILURE() << "value " << v << " does not round-trip (" << metric << ", " << inch << " dots)";
            // One report is enough, since a broken rounding rule could otherwise fail at thousands
            // of values.
            break;
        }
    }
}

TEST(OptUnits, LargeCountsConvertWithoutWrapping) {
    // Dot counts near the top of the range: the answer is the least unit value
    // that covers them, found at once (no count-up through a wrapped product).
    const uint32_t dots[] = {0x7FFFFFFFu, 0xFFFFFFF0u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (uint32_t d : dots) {
        SCOPED_TRACE(d);
        const uint64_t metric = OptDotsToUserUnits(UNIT_TENTH_MM, d, 1200);
        EXPECT_GE(ExactTenthMmToDots(metric), d);
        EXPECT_LT(ExactTenthMmToDots(metric - 1), d);
        // Held in 64 bits so that the product below cannot wrap. For 0xFFFFFFFF dots the answer is
        // 357913942, and 12 times that is 4294967304, just past 32 bits.
        const uint64_t inch = OptDotsToUserUnits(UNIT_HUNDREDTH_INCH, d, 1200);
        EXPECT_GE(inch * 12, d);
        EXPECT_LT((inch - 1) * 12, d);
    }
    // Values whose dot count passes 32 bits saturate instead of wrapping to a
    // small length.
    uint32_t previous = 0;
    // The 32-bit limit falls between the second and third values. 909102000 would need 4294970078
    // dots, which wrapped would read 2782, so a result below the previous one exposes wrapping.
    for (uint32_t v : {900000000u, 909101000u, 909102000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(v);
        const uint32_t d = OptUserUnitsToDots(UNIT_TENTH_MM, v, 1200);
        EXPECT_GE(d, previous);
        previous = d;
    }
    EXPECT_EQ(OptUserUnitsToDots(UNIT_HUNDREDTH_INCH, 0xFFFFFFFFu, 1200), 0xFFFFFFFFu);
    // 0x20000000 times 12 is 0x180000000. Its low half, 0x80000000, is still a large number, so
    // this case asks for the exact saturated value.
    EXPECT_EQ(OptUserUnitsToDots(UNIT_HUNDREDTH_INCH, 0x20000000u, 1200), 0xFFFFFFFFu);
    EXPECT_EQ(OptDotsToUserUnits(UNIT_HUNDREDTH_INCH, 0xFFFFFFFFu, 1), 0xFFFFFFFFu);
}

// Each test gets its own context, so a display unit or item value set in one does not reach the
// next. A failed assertion in SetUp keeps the test body from running without a context.
class OptUnitsContext : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(ctx_.get(), nullptr); }
    TestOptContext ctx_;
};

// Item 0 means that no item takes part and the argument itself is converted. In inches 9921 dots
// are 826.75 hundredths, rounded up to 827, and 2100 hundredths are 25200 dots.
TEST_F(OptUnitsContext, DisplayUnitFollowsDspUnit) {
    struct Case {
        int64_t dspUnit;
        BOOL metric;
        int32_t shown;  // 9921 dots in the display unit
        int32_t dots;   // 2100 display units in dots
    };
    const Case cases[] = {{0, TRUE, 2100, 9920}, {1, FALSE, 827, 25200}, {2, FALSE, 827, 25200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dspUnit);
        OptSetItemValue(ctx_, ITEM_qdmDspUnit, c.dspUnit);
        EXPECT_EQ(OptIsMetricUnit(ctx_), c.metric);
        EXPECT_EQ(OptDotsToDisplayUnits(ctx_, 0, 9921), c.shown);
        EXPECT_EQ(OptDisplayUnitsToDots(ctx_, 0, 2100), c.dots);
        EXPECT_EQ(OptDotsToDisplayUnits(ctx_, 0, -1), 0);
        EXPECT_EQ(OptDisplayUnitsToDots(ctx_, 0, INT_MIN), 0);
    }
}

TEST_F(OptUnitsContext, DisplayConversionsReadAndStoreTheItem) {
    OptSetItemValue(ctx_, ITEM_wdmFreeSizeWidth, 9921);
    // With an item the item's value is converted, not the argument.
    EXPECT_EQ(OptDotsToDisplayUnits(ctx_, ITEM_wdmFreeSizeWidth, 12345), 2100);
    EXPECT_EQ(OptDisplayUnitsToDots(ctx_, ITEM_wdmFreeSizeWidth, 2970), 14030);
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_wdmFreeSizeWidth, nullptr), 14030);
    // Negative input stores nothing.
    EXPECT_EQ(OptDisplayUnitsToDots(ctx_, ITEM_wdmFreeSizeWidth, -5), 0);
    // Still the 14030 stored by the earlier call; a clamped negative written through would have
    // left 0 here.
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_wdmFreeSizeWidth, nullptr), 14030);
}

// A minimum rounds up and a maximum down, so a size accepted in inches stays within the metric
// limits. 640 tenths of a millimetre are 251.97 hundredths of an inch and become 252; 2160 are
// 850.39 and become 850.
TEST_F(OptUnitsContext, FreeSizeLimitsRoundInward) {
    struct Case {
        int64_t dspUnit;
        uint16_t item;
        BOOL known;
        int32_t min;
        int32_t max;
    };
    const Case cases[] = {
        {0, ITEM_wdmFreeSizeWidth, TRUE, 640, 2160},  {0, ITEM_wdmFreeSizeLength, TRUE, 1397, 4320},
        {1, ITEM_wdmFreeSizeWidth, TRUE, 252, 850},   {1, ITEM_wdmFreeSizeLength, TRUE, 550, 1700},
        {0, ITEM_dmPaperWidth, FALSE, -7, -7},        {1, 0, FALSE, -7, -7},
        {0, 1556, FALSE, -7, -7},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        OptSetItemValue(ctx_, ITEM_qdmDspUnit, c.dspUnit);
        // No row has -7 as a real limit, so finding it afterwards shows that an unknown item left
        // both outputs unwritten.
        int32_t lo = -7;
        int32_t hi = -7;
        EXPECT_EQ(OptGetFreeSizeLimits(ctx_, c.item, &lo, &hi), c.known);
        EXPECT_EQ(lo, c.min);
        EXPECT_EQ(hi, c.max);
    }
    OptSetItemValue(ctx_, ITEM_qdmDspUnit, 0);
    int32_t hi = 0;
    // Either limit can be asked for alone here: a null minimum pointer is skipped and the maximum
    // is still written.
    EXPECT_TRUE(OptGetFreeSizeLimits(ctx_, ITEM_wdmFreeSizeWidth, nullptr, &hi));
    EXPECT_EQ(hi, 2160);
}

TEST(OptUnits, MulDivTruncatesTowardZero) {
    struct Case {
        int32_t a;
        int32_t b;
        int32_t c;
        int32_t result;
    };
    // A zero divisor and a quotient outside 32 bits both answer -1. INT_MIN times -1 is
    // 2147483648, one more than INT_MAX. The range check applies to the quotient and not the
    // product, so INT_MIN in all three places still gives INT_MIN.
    const Case cases[] = {
        {10, 20, 3, 66},
        {-10, 20, 3, -66},  // toward zero, not -67
        {10, -20, 3, -66},
        {-10, -20, 3, 66},
        {10, 20, -3, -66},
        {-7, 1, 2, -3},
        {7, 1, -2, -3},
        {5, 7, 0, -1},
        {0, 0, 0, -1},
        {0, 5, 7, 0},
        {100000, 100000, 100000, 100000},  // the product needs 64 bits
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {INT_MIN, INT_MIN, INT_MIN, INT_MIN},
        {INT_MIN, 1, 1, INT_MIN},
        {INT_MAX, 2, 1, -1},                // the quotient does not fit
        {INT_MIN, -1, 1, -1},
        {INT_MIN, 1, -1, -1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        EXPECT_EQ(OptMulDiv(c.a, c.b, c.c), c.result);
    }
}

}  // namespace
