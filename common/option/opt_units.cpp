// Length conversions of the option model: user units (tenths of a
// millimetre or hundredths of an inch) to and from dots, always through
// 1200-dpi dots, in exact unsigned 32-bit integer arithmetic.
//
// Reads qdmDspUnit and the model description's custom-size limits; writes an
// item only when a conversion is asked to store its result.

#include "option/option.h"

namespace {

constexpr uint32_t kDotsPerInch = 1200;

uint32_t tenth_mm_to_dots(uint32_t v) { return kDotsPerInch * (v / 254) + kDotsPerInch * (v % 254) / 254; }
uint32_t dots_to_tenth_mm(uint32_t n) { return (n / kDotsPerInch) * 254 + (n % kDotsPerInch) * 254 / kDotsPerInch; }
uint32_t hundredth_inch_to_dots(uint32_t v) { return v * 12; }
uint32_t dots_to_hundredth_inch(uint32_t n) { return n / 12; }

uint32_t rescale(uint32_t a, uint32_t from, uint32_t to) {
    if (from == 0 || to == 0) return 0;
    return to * (a / from) + to * (a % from) / from;
}

uint32_t display_unit(const DriverContext* ctx) { return OptIsMetricUnit(ctx) ? UNIT_TENTH_MM : UNIT_HUNDREDTH_INCH; }

}  // namespace

BOOL OptIsMetricUnit(const DriverContext* ctx) { return OptGetItemValue(ctx, ITEM_qdmDspUnit, nullptr) == 0; }

uint32_t OptUserUnitsToDots(uint32_t unitFlags, uint32_t value, uint32_t dpi) {
    uint32_t (*to_dots)(uint32_t);
    uint32_t (*from_dots)(uint32_t);
    if (unitFlags & UNIT_TENTH_MM) {
        to_dots = tenth_mm_to_dots;
        from_dots = dots_to_tenth_mm;
    } else if (unitFlags & UNIT_HUNDREDTH_INCH) {
        to_dots = hundredth_inch_to_dots;
        from_dots = dots_to_hundredth_inch;
    } else {
        return 0;
    }
    // The largest even dot count that converts back to no more than the value.
    uint32_t n = to_dots(value);
    while (n > 0 && (from_dots(n) > value || (n & 1) != 0)) --n;
    return rescale(n, kDotsPerInch, dpi);
}

uint32_t OptDotsToUserUnits(uint32_t unitFlags, uint32_t dots, uint32_t dpi) {
    uint32_t (*to_dots)(uint32_t);
    uint32_t (*from_dots)(uint32_t);
    if (unitFlags & UNIT_TENTH_MM) {
        to_dots = tenth_mm_to_dots;
        from_dots = dots_to_tenth_mm;
    } else if (unitFlags & UNIT_HUNDREDTH_INCH) {
        to_dots = hundredth_inch_to_dots;
        from_dots = dots_to_hundredth_inch;
    } else {
        return 0;
    }
    uint32_t c = rescale(dots, dpi, kDotsPerInch);
    // The first unit value, counting up from the rounded-down one, that covers c.
    uint32_t i = from_dots(c);
    while (i != 0xFFFFFFFFu && to_dots(i) < c) ++i;
    return i;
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

int32_t OptMulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    return static_cast<int32_t>(static_cast<int64_t>(a) * b / c);
}
