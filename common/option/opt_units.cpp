// Length conversions of the option model: user units (tenths of a
// millimetre or hundredths of an inch) to and from dots, always through
// 1200-dpi dots, in exact integer arithmetic.
//
// The formulas are the unsigned 32-bit ones (floor divisions, split so that
// no product overflows for lengths of real paper); they are evaluated in 64
// bits and a result past 32 bits answers 0xFFFFFFFF, so that huge inputs
// saturate instead of wrapping to a small length, and the count-up of
// OptDotsToUserUnits always ends after a step or two.
//
// Reads qdmDspUnit and the model description's custom-size limits; writes an
// item only when a conversion is asked to store its result.

#include "option/option.h"

namespace {

constexpr uint64_t kDotsPerInch = 1200;
constexpr uint64_t kMax32 = 0xFFFFFFFFu;

uint64_t tenth_mm_to_dots(uint64_t v) { return kDotsPerInch * (v / 254) + kDotsPerInch * (v % 254) / 254; }
uint64_t dots_to_tenth_mm(uint64_t n) { return (n / kDotsPerInch) * 254 + (n % kDotsPerInch) * 254 / kDotsPerInch; }
uint64_t hundredth_inch_to_dots(uint64_t v) { return v * 12; }
uint64_t dots_to_hundredth_inch(uint64_t n) { return n / 12; }

uint64_t rescale(uint64_t a, uint64_t from, uint64_t to) {
    if (from == 0 || to == 0) return 0;
    return to * (a / from) + to * (a % from) / from;
}

uint32_t saturate(uint64_t v) { return v > kMax32 ? static_cast<uint32_t>(kMax32) : static_cast<uint32_t>(v); }

// The conversion pair of a unit flag (tenths of a millimetre first); false
// for neither flag.
struct UnitPair {
    uint64_t (*to_dots)(uint64_t);
    uint64_t (*from_dots)(uint64_t);
};
bool unit_pair(uint32_t unitFlags, UnitPair* out) {
    if (unitFlags & UNIT_TENTH_MM) {
        *out = {tenth_mm_to_dots, dots_to_tenth_mm};
        return true;
    }
    if (unitFlags & UNIT_HUNDREDTH_INCH) {
        *out = {hundredth_inch_to_dots, dots_to_hundredth_inch};
        return true;
    }
    return false;
}

uint32_t display_unit(const DriverContext* ctx) { return OptIsMetricUnit(ctx) ? UNIT_TENTH_MM : UNIT_HUNDREDTH_INCH; }

}  // namespace

BOOL OptIsMetricUnit(const DriverContext* ctx) { return OptGetItemValue(ctx, ITEM_qdmDspUnit, nullptr) == 0; }

uint32_t OptUserUnitsToDots(uint32_t unitFlags, uint32_t value, uint32_t dpi) {
    UnitPair unit;
    if (!unit_pair(unitFlags, &unit)) return 0;
    // The largest even dot count that converts back to no more than the value.
    uint64_t n = unit.to_dots(value);
    while (n > 0 && (unit.from_dots(n) > value || (n & 1) != 0)) --n;
    return saturate(rescale(n, kDotsPerInch, dpi));
}

uint32_t OptDotsToUserUnits(uint32_t unitFlags, uint32_t dots, uint32_t dpi) {
    UnitPair unit;
    if (!unit_pair(unitFlags, &unit)) return 0;
    uint64_t c = rescale(dots, dpi, kDotsPerInch);
    // The first unit value, counting up from the rounded-down one, that covers c.
    uint64_t i = unit.from_dots(c);
    while (i < kMax32 && unit.to_dots(i) < c) ++i;
    return saturate(i);
}

int32_t OptDotsToDisplayUnits(DriverContext* ctx, uint16_t itemId, int32_t dots) {
    if (dots < 0) return 0;
    uint32_t value = static_cast<uint32_t>(dots);
    if (itemId != 0) value = OptValueAsU32(OptGetItemUiValueById(ctx, itemId, nullptr));
    return static_cast<int32_t>(OptDotsToUserUnits(display_unit(ctx), value, kDotsPerInch));
}

int32_t OptDisplayUnitsToDots(DriverContext* ctx, uint16_t itemId, int32_t value) {
    if (value < 0) return 0;
    uint32_t d = OptUserUnitsToDots(display_unit(ctx), static_cast<uint32_t>(value), kDotsPerInch);
    if (itemId != 0) OptSetItemUiValueById(ctx, itemId, d);
    return static_cast<int32_t>(d);
}

BOOL OptGetFreeSizeLimits(DriverContext* ctx, uint16_t itemId, int32_t* outMin, int32_t* outMax) {
    const ModelDescription* md = ctx != nullptr && ctx->model != nullptr ? ctx->model : &g_modelDescription;
    int32_t minDots;
    int32_t maxDots;
    if (itemId == ITEM_wdmFreeSizeWidth) {
        minDots = static_cast<int32_t>(md->slots[MODEL_SLOT_FREE_WIDTH_MIN].number);
        maxDots = static_cast<int32_t>(md->slots[MODEL_SLOT_FREE_WIDTH_MAX].number);
    } else if (itemId == ITEM_wdmFreeSizeLength) {
        minDots = static_cast<int32_t>(md->slots[MODEL_SLOT_FREE_LENGTH_MIN].number);
        maxDots = static_cast<int32_t>(md->slots[MODEL_SLOT_FREE_LENGTH_MAX].number);
    } else {
        return FALSE;
    }
    // Inward rounding: the limits in display units stay inside the dot range.
    int32_t lo = OptDotsToDisplayUnits(ctx, 0, minDots);
    if (OptDisplayUnitsToDots(ctx, 0, lo) < minDots) ++lo;
    int32_t hi = OptDotsToDisplayUnits(ctx, 0, maxDots);
    if (OptDisplayUnitsToDots(ctx, 0, hi) > maxDots) --hi;
    if (outMin != nullptr) *outMin = lo;
    if (outMax != nullptr) *outMax = hi;
    return TRUE;
}

// A quotient outside the 32-bit range answers -1 as a zero divisor does
// (the platform's MulDiv does the same), never a wrapped value.
int32_t OptMulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    int64_t q = static_cast<int64_t>(a) * b / c;
    return q < INT32_MIN || q > INT32_MAX ? -1 : static_cast<int32_t>(q);
}
