// The PJL command base: variables of the PJL variable table, the slot table
// of a handle, applying one line to the handle's context, and the value
// texts of variables (own value lists and model features).
//
// Slot i of a handle belongs to item i + 1; items up to 722 are mirrored in
// the context, 723 and 724 (BOOKLET) live only in the slots. Everything works
// on one handle on the caller's thread; the tables are constant.

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "api.h"
#include "model/mdl_build.h"
#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "option/opt_undo.h"

namespace {

// Indexed by the number kept in the BOOKLET slot (0, 1 or 2). A duplex type is one of these bases
// plus an edge offset of 0 to 2, so the groups are 1 to 3, 17 to 19 and 20 to 22. The cases of
// edge_offset must stay in step with these numbers, because both directions of the conversion rely
// on the pair.
constexpr int32_t kBookletBases[3] = {1, 17, 20};  // duplex-type base of BOOKLET OFF, BOOKLETC, BOOKLETF

// Position of a duplex type inside its group of three; subtracting it gives the group's base.
// Example: 21 answers 1, and 21 - 1 = 20. A number outside the groups answers 0 and so counts as
// its own base.
int32_t edge_offset(int32_t duplexType) {
    switch (duplexType) {
        case 2: case 18: case 21: return 1;
        case 3: case 19: case 22: return 2;
        default: return 0;
    }
}

// Item ids start at 1, while the slot arrays start at 0. The slot functions below index with item
// - 1 only after this check, which also refuses item 0 before the unsigned subtraction could wrap.
bool slot_ok(const ExcHandle* h, uint32_t item) {
    return h != nullptr && h->slotFlags != nullptr && item >= 1 && item <= static_cast<uint32_t>(h->slotCount);
}

// Gives every linked item the value its condition names. Each goes through ApiSetPjlItem, so with
// a mode other than 0 a link that changes something also runs that item's transactions.
void set_link_items(ExcHandle* h, const PjlCondition* links, int mode) {
    for (const PjlCondition* c = links; c != nullptr; c = c->next)
        ApiSetPjlItem(h, c->itemId, static_cast<int32_t>(c->value), mode);
}

const char* choice_text(const uint8_t* choice) { return reinterpret_cast<const char*>(MdlReadRef(choice, MDL_CHOICE_COMMAND)); }

// These four shapes keep a linked list of choices at MDL_NODE_VALUES, so the same loop over
// MDL_CHOICE_NEXT serves them all.
bool is_choice_shape(const ModelNode* node) {
    const MdlValueShape s = MdlFeatureValueShape(MdlReadU16(node, MDL_NODE_TYPE));
    return s == MDL_SHAPE_CHOICES || s == MDL_SHAPE_PAGE || s == MDL_SHAPE_SLOT || s == MDL_SHAPE_FONT;
}

// The reference at MDL_NODE_VALUES leads to a choice list, a pair of boolean texts or a numeric
// range, depending on the node's type. The shape is compared first so that one layout is not read
// as another; a null node or another shape answers null.
const uint8_t* node_values(const ModelNode* node, MdlValueShape shape) {
    if (node == nullptr || MdlFeatureValueShape(MdlReadU16(node, MDL_NODE_TYPE)) != shape) return nullptr;
    return MdlReadRef(node, MDL_NODE_VALUES);
}

// Answers the bytes the text needs with its NUL and copies it when it fits.
int32_t put_text(const char* text, int32_t size, char* buffer) {
    // 0 means there is no text, which differs from an empty text: that one needs 1 byte for its
    // NUL.
    if (text == nullptr) return 0;
    const size_t n = std::strlen(text) + 1;
    if (n > INT32_MAX) return 0;
    // A buffer that is too small is left untouched while the full size is still answered. Example:
    // "OFF" needs 4, so with size 3 nothing is copied and the answer is 4.
    if (buffer != nullptr && static_cast<int64_t>(size) >= static_cast<int64_t>(n)) std::memcpy(buffer, text, n);
    return static_cast<int32_t>(n);
}

// The first scale number (A, the multiplier) and the second (B, the divisor) of a numeric feature.
void scale_numbers(const uint8_t* range, int64_t* a, int64_t* b) {
    *a = MdlReadI16(range, offsetof(NumericRange, multiplier));
    *b = MdlReadI16(range, offsetof(NumericRange, divisor));
}

}  // namespace

// ---------------------------------------------------------------- variables

const PjlValueRow* ApiPjlRows(const PjlVarRow* row, int32_t* count) {
    *count = 0;
    if (row == nullptr || (row->classFlags & PJL_CLASS_OWN_LIST) == 0 || row->values.list == nullptr) return nullptr;
    *count = OptGetPjlValueCount(row->values.list->rows);
    return *count > 0 ? row->values.list->rows : nullptr;
}

// Names are compared case-sensitively and the first row with the name decides: if it lacks the
// operation or its condition fails, no later row is tried. The handle may be null; the table is
// then asked for with a null context.
const PjlVarRow* ApiFindPjlRow(ExcHandle* h, const char* name, uint64_t ops) {
    if (name == nullptr) return nullptr;
    DriverContext* ctx = h != nullptr ? h->context : nullptr;
    const PjlVarTable* table = OptGetPjlVariableTable(ctx);
    const int32_t count = OptGetPjlVariableCount(ctx);
    for (int32_t i = 0; i < count; ++i) {
        const PjlVarRow* row = &table->rows[i];
        if (std::strcmp(row->name, name) != 0) continue;
        if ((row->operations & ops) == 0) return nullptr;
        // The condition counts for every row that carries PJL_OP_OPTION_LIST, whichever operation
        // the caller asked for.
        if ((row->operations & PJL_OP_OPTION_LIST) != 0 && row->condition != nullptr &&
            !OptEvalCommandConditionList(ctx, row->condition))
            return nullptr;
        return row;
    }
    return nullptr;
}

// Lookup by item, where again the first match decides. Unlike the lookup by name, it does not
// evaluate the row's condition.
const PjlVarRow* ApiFindPjlRowByItem(uint32_t itemId, uint64_t ops, DriverContext* ctx) {
    const PjlVarTable* table = OptGetPjlVariableTable(ctx);
    const int32_t count = OptGetPjlVariableCount(ctx);
    for (int32_t i = 0; i < count; ++i) {
        const PjlVarRow* row = &table->rows[i];
        if (row->item == itemId) return (row->operations & ops) != 0 ? row : nullptr;
    }
    return nullptr;
}

// ---------------------------------------------------------------- slots

int ApiSetPjlSlot(ExcHandle* h, uint32_t itemId, int32_t value) {
    if (!slot_ok(h, itemId)) return -1;
    // The flag records that the item was given a value at all, which the value alone cannot tell,
    // since 0 is a valid one. Only the slot is written here; the context is the business of
    // ApiSetPjlItem.
    h->slotFlags[itemId - 1] = 1;
    h->slotValues[itemId - 1] = value;
    return 0;
}

BOOL ApiPjlSlotFlagged(const ExcHandle* h, uint32_t itemId) { return slot_ok(h, itemId) && h->slotFlags[itemId - 1] != 0; }

// Answers 0 for an item without a slot and does not look at the flag, so a caller that must tell
// "0" from "not set" asks ApiPjlSlotFlagged first.
int32_t ApiPjlSlotValue(const ExcHandle* h, uint32_t itemId) { return slot_ok(h, itemId) ? h->slotValues[itemId - 1] : 0; }

// An unflagged slot always differs, even when it happens to hold the same number. An item without
// a slot answers 0, so that callers treat it as nothing to do.
int ApiPjlSlotDiffers(ExcHandle* h, uint32_t itemId, int32_t value) {
    if (!slot_ok(h, itemId)) return 0;
    return h->slotFlags[itemId - 1] != 0 && h->slotValues[itemId - 1] == value ? 0 : 1;
}

// Copies the context's values back into the slots, since transactions can change items other than
// the one being set. Only flagged slots are refreshed; otherwise an item no line has named would
// start to look like part of the base.
int ApiRefreshPjlSlots(ExcHandle* h) {
    if (h == nullptr || h->slotFlags == nullptr || h->context == nullptr) return -1;
    for (uint32_t item = 1; item <= PJL_MIRRORED_ITEM_MAX && item <= static_cast<uint32_t>(h->slotCount); ++item)
        if (h->slotFlags[item - 1])
            h->slotValues[item - 1] = OptValueAsI32(OptGetItemValue(h->context, static_cast<uint16_t>(item), nullptr));
    // BOOKLET has no item in the context, so its slot is worked out from the duplex type. Example:
    // 21 has offset 1, the base is 20, and the slot becomes 2. A base that is not in the table
    // leaves the slot as it was.
    if (ApiPjlSlotFlagged(h, ITEM_qdmDuplexType) && ApiPjlSlotFlagged(h, PJL_BOOKLET_SLOT)) {
        const int32_t duplex = ApiPjlSlotValue(h, ITEM_qdmDuplexType);
        const int32_t base = duplex - edge_offset(duplex);
        for (int32_t b = 0; b < 3; ++b)
            if (base == kBookletBases[b]) h->slotValues[PJL_BOOKLET_SLOT - 1] = b;
    }
    return 0;
}

// Answers -1 at the first required item whose slot is not flagged; the values themselves are not
// looked at.
int ApiCheckPjlRequired(ExcHandle* h) {
    const uint32_t* items = OptGetPjlRequiredItems();
    for (int32_t i = 0; i < OptGetPjlRequiredItemCount(); ++i)
        if (!ApiPjlSlotFlagged(h, items[i])) return -1;
    return 0;
}

// An update may only touch what the base has set: the row's own item and every item it links to
// must be flagged. A row without an item has no slot to test, so its class decides.
BOOL ApiIsPjlUpdateAllowed(ExcHandle* h, const PjlVarRow* row) {
    if (h == nullptr || row == nullptr) return FALSE;
    if (row->item == 0) return (row->classFlags & PJL_CLASS_SPECIAL) != 0;
    if (!ApiPjlSlotFlagged(h, static_cast<uint32_t>(row->item))) return FALSE;
    for (const PjlCondition* c = row->links; c != nullptr; c = c->next)
        if (!ApiPjlSlotFlagged(h, c->itemId)) return FALSE;
    return TRUE;
}

// ---------------------------------------------------------------- model nodes

const ModelNode* ApiFindModelNodeForItem(DriverContext* ctx, uint32_t itemId, uint32_t variant) {
    // Picks a node in three steps of preference: the first with this id and variant that has
    // commands, else the last with this id and variant, else the first with this id whatever its
    // variant. A caller can therefore receive a node of another variant; null means that no node
    // has the id.
    if (ctx == nullptr || ctx->image == nullptr || itemId == 0) return nullptr;
    const uint8_t* firstWithId = nullptr;
    const uint8_t* lastWithVariant = nullptr;
    for (const uint8_t* n = MdlReadRef(ctx->image, MDL_HDR_NODE_LIST); n != nullptr; n = MdlReadRef(n, MDL_NODE_NEXT)) {
        if (MdlReadU16(n, MDL_NODE_FEATURE_ID) != itemId) continue;
        if (firstWithId == nullptr) firstWithId = n;
        if (MdlReadU16(n, MDL_NODE_VARIANT) != variant) continue;
        if (MdlReadRef(n, MDL_NODE_COMMANDS) != nullptr) return reinterpret_cast<const ModelNode*>(n);
        lastWithVariant = n;
    }
    return reinterpret_cast<const ModelNode*>(lastWithVariant != nullptr ? lastWithVariant : firstWithId);
}

// Looks for variant 0 whatever variant the row names. An item without a node has no transactions
// to run.
static void run_item_transactions(ExcHandle* h, uint32_t itemId) {
    const ModelNode* node = ApiFindModelNodeForItem(h->context, itemId, 0);
    if (node != nullptr) MdlRunFeatureTransacts(node, h->context);
}

// ---------------------------------------------------------------- applying lines

void ApiSetPjlItem(ExcHandle* h, uint32_t itemId, int32_t value, int mode) {
    if (!slot_ok(h, itemId)) return;
    // Mode 0 stores the value in slot and context unconditionally and runs no transactions, so
    // applying one item does not disturb others.
    if (mode == 0) {
        ApiSetPjlSlot(h, itemId, value);
        if (itemId <= PJL_MIRRORED_ITEM_MAX) OptSetItemValue(h->context, static_cast<uint16_t>(itemId), value);
        return;
    }
    // In the other modes an unchanged value ends here, which avoids running the transactions again
    // for nothing.
    if (ApiPjlSlotDiffers(h, itemId, value) == 0) return;
    ApiSetPjlSlot(h, itemId, value);
    if (itemId <= PJL_MIRRORED_ITEM_MAX) {
        // The order matters: the transactions work on the context, so the new value must be there
        // first, and the slots are refreshed last to pick up whatever the transactions changed.
        OptSetItemValue(h->context, static_cast<uint16_t>(itemId), value);
        run_item_transactions(h, itemId);
        ApiRefreshPjlSlots(h);
    }
}

// Keeps the edge of a duplex type and moves it into the group chosen by the BOOKLET slot. Example:
// slot 2 and value 3 give 20 + 2 = 22; slot 0 and value 18 give 1 + 1 = 2. Without a flagged slot,
// or with a number outside 0 to 2, the value comes back unchanged.
int32_t ApiBindingToDuplexType(ExcHandle* h, int32_t value) {
    if (!ApiPjlSlotFlagged(h, PJL_BOOKLET_SLOT)) return value;
    const int32_t b = ApiPjlSlotValue(h, PJL_BOOKLET_SLOT);
    if (b < 0 || b > 2) return value;
    return kBookletBases[b] + edge_offset(value);
}

static int32_t apply_booklet(ExcHandle* h, const PjlValueRow* value, int mode) {
    const int32_t booklet = static_cast<int32_t>(value->value);
    // The BOOKLET slot is written first because ApiBindingToDuplexType reads it. Example: duplex
    // type 2 with booklet 1 becomes 17 + 1 = 18. If no duplex type is set yet, the caller just
    // stores the returned number, and a later binding value is combined with it, so the two lines
    // may come in either order.
    if (ApiPjlSlotFlagged(h, ITEM_qdmDuplexType)) {
        ApiSetPjlItem(h, PJL_BOOKLET_SLOT, booklet, mode);
        ApiSetPjlItem(h, ITEM_qdmDuplexType, ApiBindingToDuplexType(h, ApiPjlSlotValue(h, ITEM_qdmDuplexType)), mode);
    }
    return booklet;
}

void ApiApplyPjlValue(ExcHandle* h, const PjlVarRow* row, const char* name, const char* value, int mode) {
    (void)name;
    if (h == nullptr || row == nullptr || value == nullptr) return;
    DriverContext* ctx = h->context;
    // The links go in before the value is looked up, so the conditions of the value rows below are
    // evaluated with them in place.
    set_link_items(h, row->links, mode);
    const uint32_t item = static_cast<uint32_t>(row->item);
    if (row->classFlags & PJL_CLASS_MODEL) {
        const ModelNode* node = ApiFindModelNodeForItem(ctx, item, static_cast<uint32_t>(row->variant));
        int64_t v = 0;
        if (node == nullptr || !ApiParseNodeValue(ctx, node, row->valueType, value, &v)) return;
        // A text has already been stored by ApiParseNodeValue; the other types only come back as a
        // number and are set here.
        if (row->valueType != PJL_TYPE_TEXT) OptSetItemUiValueById(ctx, static_cast<uint16_t>(item), v);
        // The value is read back because it was set in its UI form, while the slot holds the
        // item's stored form.
        const int32_t stored = OptValueAsI32(OptGetItemValue(ctx, static_cast<uint16_t>(item), nullptr));
        if (mode == 1 && ApiPjlSlotDiffers(h, item, stored)) run_item_transactions(h, item);
        // Read once more, since the transactions may have adjusted the item itself.
        ApiSetPjlSlot(h, item, OptValueAsI32(OptGetItemValue(ctx, static_cast<uint16_t>(item), nullptr)));
        return;
    }
    if (item == 0) return;  // FORCEFEED: derived, never set
    if (row->valueType == PJL_TYPE_CHOICE || row->valueType == PJL_TYPE_BOOLEAN) {
        int32_t count = 0;
        const PjlValueRow* rows = ApiPjlRows(row, &count);
        const PjlValueRow* chosen = nullptr;
        // Several rows may share a text. The first pass prefers one whose condition holds; the
        // second falls back to the first with that text.
        for (int32_t i = 0; i < count && chosen == nullptr; ++i)
            if (std::strcmp(rows[i].text, value) == 0 && OptEvalConditionList(ctx, rows[i].condition)) chosen = &rows[i];
        for (int32_t i = 0; i < count && chosen == nullptr; ++i)
            if (std::strcmp(rows[i].text, value) == 0) chosen = &rows[i];
        // A value the model refuses counts as a text no value row has: a
        // base leaves the line out, an update changes nothing, so that its
        // change text names the base's line.
        if (chosen == nullptr || !ApiIsPjlValueTaken(h, row, chosen)) return;
        set_link_items(h, chosen->links, mode);
        // A default row carries no number of its own to apply: the present value stays, and the
        // slot is flagged with it so that the item counts as set.
        if (chosen->flags & PJL_VALUE_DEFAULT) {
            const int32_t present = item <= PJL_MIRRORED_ITEM_MAX
                                        ? OptValueAsI32(OptGetItemValue(ctx, static_cast<uint16_t>(item), nullptr))
                                        : ApiPjlSlotValue(h, item);
            ApiSetPjlSlot(h, item, present);
            return;
        }
        int32_t v = static_cast<int32_t>(chosen->value);
        // A binding depends on the booklet already chosen, and a booklet changes the duplex type
        // already chosen, so each of the two has its own conversion before the common store.
        if ((row->classFlags & PJL_CLASS_SPECIAL) && (row->classFlags & PJL_CLASS_BINDING)) v = ApiBindingToDuplexType(h, v);
        else if ((row->classFlags & PJL_CLASS_SPECIAL) && (row->classFlags & PJL_CLASS_BOOKLET)) v = apply_booklet(h, chosen, mode);
        ApiSetPjlItem(h, item, v, mode);
        return;
    }
    // A number with the row's own scaling (no such row in this table).
    char* end = nullptr;
    const long long n = std::strtoll(value, &end, 10);
    int64_t v = n;
    if (row->valueType == PJL_TYPE_NUMBER && row->values.numeric != nullptr) {
        const PjlNumericSpec* spec = row->values.numeric;
        if (spec->divisor == 0) return;  // a refused value
        // Multiplying before dividing keeps the precision; the quotient is cut towards zero.
        // Example: 5 with multiplier 10 and divisor 4 gives 12.
        v = v * static_cast<int64_t>(spec->multiplier) / static_cast<int64_t>(spec->divisor);
    }
    if (v < INT32_MIN || v > INT32_MAX) return;
    ApiSetPjlItem(h, item, static_cast<int32_t>(v), mode);
}

BOOL ApiIsPjlValueOffered(DriverContext* ctx, const PjlVarRow* row, const PjlValueRow* value) {
    (void)row;
    if (value == nullptr || (value->flags & PJL_VALUE_NEVER_OFFERED)) return FALSE;
    // An alias is offered only when it has a condition and that condition holds; without one it is
    // still accepted as input but not listed.
    if ((value->flags & PJL_VALUE_ALIAS) && value->condition == nullptr) return FALSE;
    return OptEvalConditionList(ctx, value->condition);
}

// ---------------------------------------------------------------- value texts

int32_t ApiFormatListValue(ExcHandle* h, const PjlVarRow* row, int32_t value, int32_t size, char* buffer) {
    // A link conflicts only when its item is flagged with a different value; an unflagged item
    // never rules a row out.
    auto conflicts = [h](const PjlCondition* links) {
        for (const PjlCondition* c = links; c != nullptr; c = c->next)
            if (ApiPjlSlotFlagged(h, c->itemId) && ApiPjlSlotValue(h, c->itemId) != static_cast<int32_t>(c->value))
                return true;
        return false;
    };
    if (row == nullptr) return 0;
    if (h != nullptr && conflicts(row->links)) return 0;
    int32_t count = 0;
    const PjlValueRow* rows = ApiPjlRows(row, &count);
    for (int32_t i = 0; i < count; ++i) {
        const PjlValueRow& r = rows[i];
        // A default row matches any value, so the order of the rows matters: the first row that
        // matches and has no conflicting link supplies the text.
        if (static_cast<int32_t>(r.value) != value && (r.flags & PJL_VALUE_DEFAULT) == 0) continue;
        if (h != nullptr && conflicts(r.links)) continue;
        return put_text(r.text, size, buffer);
    }
    return 0;
}

// The decimal text of value x A / B (dots: x A x resolution / (B x 1200)) in
// 64-bit arithmetic; a zero divisor gives no text, a result of 0 becomes 1.
static bool scale_for_text(DriverContext* ctx, const ModelNode* node, int64_t value, int64_t* out) {
    const uint8_t* range = node_values(node, MDL_SHAPE_NUMERIC);
    if (range == nullptr) return false;
    int64_t a = 0, b = 0;
    scale_numbers(range, &a, &b);
    if (b == 0) return false;
    // Example with A = 1 and B = 100: 300 becomes 3, while 50 is cut to 0 and raised to 1 below.
    // ApiParseNodeValue goes the other way with B / A, so 3 becomes 300 again.
    int64_t r = value * a / b;
    (void)ctx;  // the item table carries no unit code: no item is scaled through the resolution
    if (r == 0) r = 1;
    *out = r;
    return true;
}

int32_t ApiFormatNodeValue(DriverContext* ctx, const ModelNode* node, int64_t value, uint64_t type, int32_t size,
                           char* buffer) {
    if (node == nullptr) return 0;
    char text[64];
    switch (type) {
        case PJL_TYPE_CHOICE: {
            if (!is_choice_shape(node)) return 0;
            for (const uint8_t* c = MdlReadRef(node, MDL_NODE_VALUES); c != nullptr; c = MdlReadRef(c, MDL_CHOICE_NEXT))
                if (MdlReadU16(c, MDL_CHOICE_VALUE) == static_cast<uint16_t>(value)) return put_text(choice_text(c), size, buffer);
            return 0;
        }
        case PJL_TYPE_BOOLEAN: {
            const uint8_t* texts = node_values(node, MDL_SHAPE_BOOLEAN);
            if (texts == nullptr) return 0;
            return put_text(reinterpret_cast<const char*>(MdlReadRef(texts, value != 0 ? MDL_BOOL_TRUE_TEXT : MDL_BOOL_FALSE_TEXT)),
                            size, buffer);
        }
        case PJL_TYPE_NUMBER: {
            int64_t scaled = 0;
            // Zero is written directly, because the scaling would turn it into 1. A node without a
            // numeric range also gives "0".
            if (node_values(node, MDL_SHAPE_NUMERIC) == nullptr || value == 0) return put_text("0", size, buffer);
            if (!scale_for_text(ctx, node, value, &scaled)) return 0;
            std::snprintf(text, sizeof text, "%" PRId64, scaled);
            return put_text(text, size, buffer);
        }
        case PJL_TYPE_TEXT: {
            const uint16_t item = MdlReadU16(node, MDL_NODE_FEATURE_ID);
            ItemRecord* rec = OptFindItem(ctx, item);
            if (rec == nullptr) return 0;
            WCHAR wide[600] = {};
            if (OptGetItemText(ctx, rec, wide) == nullptr || wide[0] == 0) return 0;
            wide[sizeof wide / sizeof wide[0] - 1] = 0;
            char ansi[1200];
            // The text starts at index 1 to leave room for the opening quote. The limit of 1200 -
            // 3 = 1197 bytes keeps the closing quote at index 1198 or before and the NUL within
            // the array.
            MdlWideToAnsi(ansi + 1, wide, static_cast<int>(sizeof ansi) - 3);
            // The opening quote must be in place before strlen, which then counts it and finds the
            // place of the closing one.
            ansi[0] = '"';
            const size_t n = std::strlen(ansi);
            ansi[n] = '"';
            ansi[n + 1] = 0;
            return put_text(ansi, size, buffer);
        }
        default:
            return 0;
    }
}

BOOL ApiParseNodeValue(DriverContext* ctx, const ModelNode* node, uint64_t type, const char* text, int64_t* value) {
    *value = 0;
    if (node == nullptr || text == nullptr) return FALSE;
    switch (type) {
        case PJL_TYPE_CHOICE:
            if (!is_choice_shape(node)) return TRUE;
            for (const uint8_t* c = MdlReadRef(node, MDL_NODE_VALUES); c != nullptr; c = MdlReadRef(c, MDL_CHOICE_NEXT)) {
                const char* t = choice_text(c);
                if (t != nullptr && std::strcmp(t, text) == 0) {
                    *value = MdlReadU16(c, MDL_CHOICE_VALUE);
                    break;
                }
            }
            return TRUE;
        case PJL_TYPE_BOOLEAN: {
            const uint8_t* texts = node_values(node, MDL_SHAPE_BOOLEAN);
            const char* t = texts != nullptr ? reinterpret_cast<const char*>(MdlReadRef(texts, MDL_BOOL_TRUE_TEXT)) : nullptr;
            *value = t != nullptr && std::strcmp(t, text) == 0 ? 1 : 0;
            return TRUE;
        }
        case PJL_TYPE_NUMBER: {
            // Leading digits only; a value past 32 bits, a zero scale number
            // or a value outside the feature's range is refused, as an
            // unknown choice is (nothing is applied).
            int64_t n = 0;
            // Reading stops at the first character that is not a digit: "12abc" gives 12, and a
            // text without leading digits gives 0.
            const char* p = text;
            const bool negative = *p == '-';
            if (negative) ++p;
            for (; *p >= '0' && *p <= '9'; ++p) {
                n = n * 10 + (*p - '0');
                // Checked after every digit, so the next multiplication by 10 cannot overflow 64
                // bits. The sign is applied afterwards, so -2147483648 is refused just as
                // 2147483648 is.
                if (n > INT32_MAX) return FALSE;
            }
            if (negative) n = -n;
            const uint8_t* range = node_values(node, MDL_SHAPE_NUMERIC);
            if (range == nullptr) {
                *value = n;
                return TRUE;
            }
            int64_t r = 0;
            if (n != 0) {
                int64_t a = 0, b = 0;
                scale_numbers(range, &a, &b);
                if (a == 0) return FALSE;
                // The inverse of the scaling for text. A nonzero number that is cut to 0 becomes
                // 1, so that it is not confused with a real zero.
                r = n * b / a;
                if (r == 0) r = 1;
            }
            // The limits apply to the scaled value, not to the number as written, and a zero has
            // to lie within them too.
            if (r < MdlReadI32(range, MDL_NUM_MINIMUM) || r > MdlReadI32(range, MDL_NUM_MAXIMUM)) return FALSE;
            *value = r;
            return TRUE;
        }
        case PJL_TYPE_TEXT: {
            ItemRecord* rec = OptFindItem(ctx, MdlReadU16(node, MDL_NODE_FEATURE_ID));
            WCHAR wide[PJL_TOKEN_BYTES];
            if (rec == nullptr || MultiByteToWideChar(CP_ACP, 0, text, -1, wide, PJL_TOKEN_BYTES) <= 0) return FALSE;
            // The text goes straight into the context and the returned number stays 0, which is
            // why ApiApplyPjlValue sets no UI value for this type.
            OptSetItemText(ctx, rec, wide);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

int ApiGetPjlPrinterValue(DriverContext* ctx, const PjlVarRow* row, int32_t size, char* buffer, int32_t* needed) {
    int32_t n = 0;
    // When the row's links do not hold in the context, the variable has no value here: the size
    // needed is 0 and nothing is copied.
    if (row != nullptr && OptEvalConditionList(ctx, row->links)) {
        const uint16_t item = static_cast<uint16_t>(row->item);
        char text[1300];
        if (row->classFlags & PJL_CLASS_MODEL) {
            const ModelNode* node = ApiFindModelNodeForItem(ctx, item, static_cast<uint32_t>(row->variant));
            n = ApiFormatNodeValue(ctx, node, OptGetItemUiValueById(ctx, item, nullptr), row->valueType, sizeof text, text);
        } else {
            // The null handle leaves the slots out of it, so the text reflects the context alone.
            n = ApiFormatListValue(nullptr, row, OptValueAsI32(OptGetItemValue(ctx, item, nullptr)), sizeof text, text);
        }
        // A size above the local array means that nothing was copied into it, so it must not be
        // handed on.
        if (n > static_cast<int32_t>(sizeof text)) n = 0;
        if (n > 0 && buffer != nullptr && size >= n) std::memcpy(buffer, text, static_cast<size_t>(n));
    }
    if (needed != nullptr) *needed = n;
    // A null buffer with a text to return also answers 1, so a caller can ask for the size first.
    // Example: for "OFF", needed is 4, and any size below 4 answers 1.
    return size < n || (buffer == nullptr && n > 0) ? 1 : 0;
}
