// The allowed-choice enumeration of the command constraint interface: for
// the PJL variable of an item, which of its values the current state of the
// context allows (each value's condition list, the N-up lock of qdmNUPType),
// as values (with the allowed-value lock table, and optionally without the
// values that switch the option off) or as PJL value names.
//
// Reads the constant PJL variable table (opt_const_tables.h) and items of
// the context's current value block; writes nothing into the context. The
// only allocation is the working array of the value enumeration. Takes no
// lock.

#include "option/opt_capabilities.h"

#include <cstring>
#include <iterator>

#include "option/opt_devmode.h"
#include "option/opt_undo.h"
#include "option/option.h"
#include "winbase.h"

namespace {

int64_t value_of(const DriverContext* ctx, uint16_t item) { return OptGetItemValue(ctx, item, nullptr); }

// The allowed-value lock rows: item, lock bit item, locked value item.
constexpr AllowedValueLock kValueLocks[] = {
    {ITEM_dmDefaultSource, ITEM_qdmLock000InfoBitTray, ITEM_wdmLock001Info},
    {ITEM_qdmMediaType, ITEM_qdmLock000InfoBitMedia, ITEM_wdmLock002Info},
    {ITEM_qdmNUPPOSTKind, ITEM_qdmLock000InfoBitNupKind, ITEM_wdmLock003Info},
    {0, ITEM_qdmLock000InfoBitNupKindAll, ITEM_wdmLock004Info},
    {ITEM_qdmFuncSelectDuplex, ITEM_qdmLock000InfoBitDuplex, ITEM_wdmLock005Info},
    {ITEM_qdmLockPrnMethod, ITEM_qdmLock000InfoBitPrintType, ITEM_wdmLock006Info},
    {ITEM_qdmLockDstResolutionBoth, ITEM_qdmLock000InfoBitResolution, ITEM_wdmLock007Info},
    {ITEM_dmColor, ITEM_qdmLock001InfoBitColor, ITEM_wdmLock008Info},
};
static_assert(std::size(kValueLocks) == ALLOWED_VALUE_LOCK_COUNT);

// The value list of a variable row and its rows in use, or {null, 0}.
struct ValueRows {
    const PjlValueRow* rows;
    int32_t count;
};
ValueRows value_rows_of(const PjlVarRow* var) {
    if (var == nullptr || (var->classFlags & PJL_CLASS_OWN_LIST) == 0 || var->values.list == nullptr) return {nullptr, 0};
    const PjlValueRow* rows = var->values.list->rows;
    // The count function knows the rows of each list of the table; a list
    // whose own count says less is not read past that.
    int32_t count = OptGetPjlValueCount(rows);
    if (count > var->values.list->count) count = var->values.list->count;
    return count > 0 ? ValueRows{rows, count} : ValueRows{nullptr, 0};
}

// The value of the first row whose value is `wanted`, through *found.
bool find_value_row(const ValueRows& list, uint64_t wanted, uint32_t* found) {
    for (int32_t i = 0; i < list.count; ++i)
        if (list.rows[i].value == wanted) {
            *found = static_cast<uint32_t>(list.rows[i].value);
            return true;
        }
    return false;
}

// The locked value of an active lock row of the item, when the list has it.
bool locked_value(const DriverContext* ctx, uint16_t itemId, const ValueRows& list, uint32_t* value) {
    for (const AllowedValueLock& lock : kValueLocks) {
        if (lock.item == 0 || lock.item != itemId || value_of(ctx, lock.lockBitItem) == 0) continue;
        const uint64_t wanted = OptValueAsU32(value_of(ctx, lock.lockedValueItem));
        if (find_value_row(list, wanted, value)) return true;
    }
    return false;
}

}  // namespace

const AllowedValueLock* OptGetAllowedValueLockTable() { return kValueLocks; }
int32_t OptGetAllowedValueLockCount() { return ALLOWED_VALUE_LOCK_COUNT; }

const PjlVarRow* OptFindPjlVariable(const DriverContext* ctx, uint16_t itemId, uint64_t mask) {
    const PjlVarTable* table = OptGetPjlVariableTable(ctx);
    const int32_t count = OptGetPjlVariableCount(ctx);
    if (table == nullptr || table->rows == nullptr || itemId == 0) return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const PjlVarRow* row = &table->rows[i];
        if (row->item == 0 || row->item != itemId) continue;
        if ((row->operations & mask) == 0) return nullptr;
        if ((row->operations & PJL_OP_OPTION_LIST) != 0 && row->condition != nullptr &&
            !OptEvalCommandConditionList(ctx, row->condition))
            return nullptr;
        return row;
    }
    return nullptr;
}

BOOL OptIsPjlValueAllowed(const DriverContext* ctx, const PjlVarRow* var, const PjlValueRow* value) {
    if (var == nullptr || value == nullptr) return FALSE;
    if (!OptEvalConditionList(ctx, value->condition)) return FALSE;
    if (var->item != ITEM_qdmNUPType || !OptIsAnySettingLocked(ctx) || !OptIsNupKindLocked(ctx)) return TRUE;
    if (value->value == 0) return FALSE;
    if (OptIsNupKindAllLocked(ctx)) return TRUE;
    if (value->links == nullptr) return TRUE;
    return value->links->value == OptValueAsU32(value_of(ctx, ITEM_wdmLock003Info)) ? TRUE : FALSE;
}

int32_t OptEnumAllowedValuesEx(DriverContext* ctx, uint16_t itemId, int32_t capacity, uint32_t* out,
                               int32_t* outCount, bool skipOff) {
    if (outCount != nullptr) *outCount = 0;
    const PjlVarRow* var = OptFindPjlVariable(ctx, itemId, PJL_QUERY_VALUES);
    const ValueRows list = value_rows_of(var);
    if (list.count == 0) return OPT_ENUM_DONE;

    auto* values = static_cast<uint32_t*>(OptAllocZeroed(static_cast<size_t>(list.count) * sizeof(uint32_t)));
    if (values == nullptr) return OPT_ENUM_NO_MEMORY;
    int32_t n = 0;
    uint32_t locked = 0;
    if (locked_value(ctx, itemId, list, &locked)) {
        values[n++] = locked;
    } else {
        for (int32_t i = 0; i < list.count; ++i) {
            const PjlValueRow& row = list.rows[i];
            if (skipOff && (row.flags & PJL_VALUE_DEFAULT) != 0) continue;
            if (OptIsPjlValueAllowed(ctx, var, &row)) values[n++] = static_cast<uint32_t>(row.value);
        }
    }
    if (outCount != nullptr) *outCount = n;
    int32_t result = OPT_ENUM_DONE;
    if (n > 0) {
        if (out != nullptr && capacity >= n) std::memcpy(out, values, static_cast<size_t>(n) * sizeof(uint32_t));
        else result = OPT_ENUM_MORE_DATA;
    }
    GlobalFree(values);
    return result;
}

int32_t OptEnumAllowedValues(DriverContext* ctx, uint16_t itemId, int32_t capacity, uint32_t* out,
                             int32_t* outCount) {
    return OptEnumAllowedValuesEx(ctx, itemId, capacity, out, outCount, false);
}

int32_t OptEnumAllowedChoiceNames(DriverContext* ctx, uint16_t itemId, int32_t capacity, char* out,
                                  int32_t* outSize) {
    if (outSize != nullptr) *outSize = 0;
    const PjlVarRow* var = OptFindPjlVariable(ctx, itemId, PJL_QUERY_NAMES);
    const ValueRows list = value_rows_of(var);
    // First pass: the size; second pass (when it fits): the names.
    int64_t size = 0;
    for (int32_t i = 0; i < list.count; ++i)
        if (list.rows[i].text != nullptr && OptIsPjlValueAllowed(ctx, var, &list.rows[i]))
            size += static_cast<int64_t>(std::strlen(list.rows[i].text)) + 1;
    if (size == 0) return OPT_ENUM_DONE;
    size += 1;
    if (outSize != nullptr) *outSize = static_cast<int32_t>(size);
    if (out == nullptr || capacity < size) return OPT_ENUM_MORE_DATA;
    char* p = out;
    for (int32_t i = 0; i < list.count; ++i) {
        const char* text = list.rows[i].text;
        if (text == nullptr || !OptIsPjlValueAllowed(ctx, var, &list.rows[i])) continue;
        const size_t bytes = std::strlen(text) + 1;
        std::memcpy(p, text, bytes);
        p += bytes;
    }
    *p = 0;
    return OPT_ENUM_DONE;
}
