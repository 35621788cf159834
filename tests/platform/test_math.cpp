// MulDiv's rounding and its failure answers.
#include <gtest/gtest.h>

#include <climits>

#include "winbase.h"

// Runs a table of operands through MulDiv to pin down its 64-bit intermediate product, its
// rounding and its failure value.
TEST(PlatMulDiv, RoundsHalfAwayFromZeroAndFailsOutside32Bits) {
    // The answer -1 is ambiguous: {5, 5, 0} and {INT_MIN, -1, 1} fail with it, the latter because
    // 2147483648 does not fit, while {-1, 1, 2} gives it as -0.5 rounded away from zero.
    struct Case {
        int a, b, c, result;
    } const cases[] = {
        {10, 3, 4, 8},                  // 7.5 -> 8
        {-10, 3, 4, -8},                // -7.5 -> -8
        {10, -3, 4, -8},
        {10, 3, -4, -8},
        {-10, -3, -4, -8},
        {10, 3, 5, 6},                  // exact
        {7, 1, 3, 2},                   // 2.33 -> 2
        {8, 1, 3, 3},                   // 2.67 -> 3
        {1, 1, 2, 1},                   // 0.5 -> 1
        {-1, 1, 2, -1},
        {0, 5, 7, 0},
        {100, 58, 200, 29},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},  // 64-bit product
        {INT_MAX, 2, 1, -1},            // quotient past 32 bits
        {INT_MIN, 1, 1, INT_MIN},
        {INT_MIN, -1, 1, -1},
        {5, 5, 0, -1},                  // zero divisor
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(MulDiv(cases[i].a, cases[i].b, cases[i].c), cases[i].result);
    }
}
