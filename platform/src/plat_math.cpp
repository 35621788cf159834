// MulDiv: the one arithmetic helper of the Base API the driver calls.
#include <cstdint>
#include <cstdlib>

#include "winbase.h"

extern "C" int MulDiv(int nNumber, int nNumerator, int nDenominator) {
    if (nDenominator == 0) return -1;
    int64_t product = static_cast<int64_t>(nNumber) * nNumerator;
    bool negative = (product < 0) != (nDenominator < 0);
    // |product| fits in 63 bits: both factors are 32-bit.
    uint64_t magnitude = static_cast<uint64_t>(product < 0 ? -product : product);
    uint64_t divisor = static_cast<uint64_t>(std::llabs(static_cast<int64_t>(nDenominator)));
    uint64_t quotient = (magnitude + divisor / 2) / divisor;
    if (negative ? quotient > 2147483648ull : quotient > 2147483647ull) return -1;
    return negative ? static_cast<int>(-static_cast<int64_t>(quotient)) : static_cast<int>(quotient);
}
