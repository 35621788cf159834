// Short item access shared by the status handlers: an item's value as
// unsigned, the model's check of a value, and a refusal that stores the
// caller's last error.

#pragma once

#include <cstdint>

#include "api.h"
#include "option/opt_checks.h"

namespace api_item {

inline uint32_t get(DriverContext* ctx, uint16_t item) { return OptValueAsU32(OptGetItemValue(ctx, item, nullptr)); }
inline BOOL is_on(DriverContext* ctx, uint16_t item) { return get(ctx, item) != 0; }
inline void put(DriverContext* ctx, uint16_t item, int64_t value) { OptSetItemValue(ctx, item, value); }
// 1 when the model accepts value for the item.
inline bool ok(DriverContext* ctx, uint16_t item, uint32_t value) {
    return OptCheckItemValue(item, value, ctx) == ITEM_CHECK_PASSED;
}
inline int refuse(DriverContext* ctx, int32_t code) {
    ApiSetLastError(ctx, code);
    return -1;
}

}  // namespace api_item
