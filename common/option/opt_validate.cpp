// The validated set: the item tests with repair (a value the model refuses
// is replaced by the model's default, clamped, or kept as the merge flags
// say), the validators of the public DEVMODEW fields the public merge
// applies, and the small predicates on resolution and paper codes.
//
// Reads feature nodes of the context's relocated image through the byte
// accessors of mdl_image.h and the merge-flag word of the work area; every
// repair writes through the typed item access (the item is marked changed,
// the work area dirty). Nothing here takes a lock.

#include <cstdint>

#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "option/opt_checks.h"
#include "option/opt_const_tables.h"
#include "settings/stg_user_lists.h"

namespace {

// ---------------------------------------------------------------- preset number

constexpr uint32_t kPresetFirstOffset = 119;  // 119..134 stand for the presets 0..15
constexpr uint32_t kPresetLastOffset = 134;
constexpr uint32_t kPresetNoneCode = 118;     // stands for 255 (no preset)
constexpr uint32_t kPresetNone = 255;
constexpr uint32_t kPresetHighest = 127;

// The refused qdmPresetNo: left alone while the number it stands for is a
// preset (0..127) or has the low byte 255 (none); otherwise set to 0. The
// item is i8, so its typed read comes sign-extended: such a value is taken
// as the stored byte.
void repair_preset_number(DriverContext* ctx, uint32_t value) {
    if (value >= 0xFFFFFF80u) value &= 0xFFu;
    uint32_t number = value;
    if (value >= kPresetFirstOffset && value <= kPresetLastOffset) number = value - kPresetFirstOffset;
    else if (value == kPresetNoneCode) number = kPresetNone;
    if (number > kPresetHighest && (number & 0xFFu) != kPresetNone) OptSetItemUiValueById(ctx, ITEM_qdmPresetNo, 0);
}

// ---------------------------------------------------------------- nodes

const NumericRange* numeric_range(const ModelNode* node) {
    if (node == nullptr) return nullptr;
    const uint16_t type = MdlReadU16(node, MDL_NODE_TYPE);
    if (MdlBaseFeatureType(type) != MDL_TYPE_NUMERIC || MdlFeatureValueShape(type) != MDL_SHAPE_NUMERIC) return nullptr;
    return reinterpret_cast<const NumericRange*>(MdlReadRef(node, MDL_NODE_VALUES));
}

bool is_scale_item(uint16_t itemId) { return itemId == ITEM_qdmScaleH || itemId == ITEM_qdmScaleV; }

// ---------------------------------------------------------------- public fields

// How a public field is tested against the model.
enum class ModelTest {
    None,           // no model test: every value is used
    Choice,         // OptCheckChoiceValue
    ChoiceRepair,   // OptValidateChoiceOrRepair
};

// One public field: its item, the model test, and the fallback used when the
// model does not describe the field: the closed range first..last, the extra
// code (0: none), and the item's allowed-value list when useList.
struct PublicFieldRule {
    uint16_t item;
    ModelTest test;
    int32_t first;
    int32_t last;
    int32_t extra;
    bool useList;
};

constexpr PublicFieldRule kDefaultSource{ITEM_dmDefaultSource, ModelTest::Choice, 1, 15, 0, true};
constexpr PublicFieldRule kOrientation{ITEM_dmOrientation, ModelTest::ChoiceRepair, 1, 2, 0, false};
constexpr PublicFieldRule kPrintQuality{ITEM_dmPrintQuality, ModelTest::Choice, 1, 0, 0, true};  // list only
constexpr PublicFieldRule kDuplex{ITEM_dmDuplex, ModelTest::Choice, 1, 3, 0, false};
constexpr PublicFieldRule kColor{ITEM_dmColor, ModelTest::Choice, 1, 2, 0, false};
constexpr PublicFieldRule kTTOption{ITEM_dmTTOption, ModelTest::Choice, 1, 4, 0, false};
constexpr PublicFieldRule kICMMethod{ITEM_dmICMMethod, ModelTest::Choice, 1, 4, 0, true};
constexpr PublicFieldRule kICMIntent{ITEM_dmICMIntent, ModelTest::Choice, 1, 2, 0, true};
constexpr PublicFieldRule kMediaType{ITEM_dmMediaType, ModelTest::Choice, 1, 3, 0, true};
constexpr PublicFieldRule kDitherType{ITEM_dmDitherType, ModelTest::Choice, 1, 4, 10, true};

BOOL fallback_accepts(const PublicFieldRule& rule, int32_t value) {
    if (value >= rule.first && value <= rule.last) return TRUE;
    if (rule.extra != 0 && value == rule.extra) return TRUE;
    return rule.useList && OptIsAllowedValue(rule.item, value) ? TRUE : FALSE;
}

// The paper size has no fallback: only a choice of the model's paper feature.
constexpr PublicFieldRule kPaperSize{ITEM_dmPaperSize, ModelTest::Choice, 1, 0, 0, false};

// The rules the load of a stored device mode applies, by item.
constexpr const PublicFieldRule* kStoredRules[] = {
    &kDefaultSource, &kOrientation, &kPaperSize, &kPrintQuality, &kDuplex,    &kColor,
    &kTTOption,      &kICMMethod,   &kICMIntent, &kMediaType,    &kDitherType,
};

// 1 when the model accepts the value; the fallback when the model does not
// describe the field (no item symbol, no node); 0 when the model refuses.
// stored: the value was stored before the installed options were loaded,
// so a choice the rules exclude passes and nothing is repaired.
BOOL validate_public_field(const PublicFieldRule& rule, int32_t value, DriverContext* ctx, bool stored = false) {
    const uint32_t v = static_cast<uint32_t>(value);
    uint32_t result = ITEM_CHECK_NO_ITEM;
    switch (stored && rule.test != ModelTest::None ? ModelTest::Choice : rule.test) {
        case ModelTest::None:
            return TRUE;
        case ModelTest::Choice:
            result = stored ? OptCheckFeatureChoice(rule.item, v, ctx) : OptCheckChoiceValue(rule.item, v, ctx);
            break;
        case ModelTest::ChoiceRepair:
            result = OptValidateChoiceOrRepair(rule.item, v, ctx);
            break;
    }
    if (result == ITEM_CHECK_PASSED) return TRUE;
    if (result == ITEM_CHECK_NO_ITEM || result == ITEM_CHECK_NO_NODE) return fallback_accepts(rule, value);
    return FALSE;
}

// ---------------------------------------------------------------- user paper sizes

int32_t free_size_index_of(const DriverContext* ctx, uint16_t itemId) {
    const int32_t code = OptValueAsI32(OptGetItemValue(ctx, itemId, nullptr));
    if (!StgIsFreeSizePaperCode(code)) return -1;
    return static_cast<int32_t>(StgIndexFromPaperCode(code, ctx));
}

}  // namespace

// ---------------------------------------------------------------- item tests

uint32_t OptValidateItemOrRepair(uint16_t itemId, uint32_t value, DriverContext* ctx) {
    ItemRecord* item = OptFindItem(ctx, itemId);
    return item != nullptr ? OptValidateItemRowOrRepair(item, value, ctx) : ITEM_CHECK_NO_ITEM;
}

uint32_t OptValidateItemRowOrRepair(ItemRecord* item, uint32_t value, DriverContext* ctx) {
    if (item == nullptr || item->symbol == 0) return ITEM_CHECK_NO_ITEM;
    const auto itemId = static_cast<uint16_t>(item->id);
    const ModelNode* node = MdlGetActiveFeatureNode(itemId, ctx);
    if (node == nullptr) return ITEM_CHECK_NO_NODE;
    const uint32_t check = OptCheckValueAgainstNode(item, itemId, value, ctx, node);
    if (check == VALUE_CHECK_OK || check == VALUE_CHECK_GREYED) return ITEM_CHECK_PASSED;

    if (itemId == ITEM_qdmPresetNo) {
        repair_preset_number(ctx, value);
        return ITEM_CHECK_PASSED;
    }
    const uint32_t mergeFlags = ctx->work != nullptr ? ctx->work->mergeFlags : 0;
    if (check == VALUE_CHECK_EXCLUDED && (mergeFlags & MERGE_FLAG_KEEP_EXCLUDED) != 0) return ITEM_CHECK_PASSED;
    if ((mergeFlags & MERGE_FLAG_CLAMP_SCALE) != 0) OptClampOrResetItem(ctx, item, itemId, value);
    else OptResetItemToDefault(ctx, item);
    return ITEM_CHECK_PASSED;
}

uint32_t OptValidateChoiceOrRepair(uint16_t itemId, uint32_t value, DriverContext* ctx) {
    const uint32_t check = OptCheckChoiceValue(itemId, value, ctx);
    if (check != ITEM_CHECK_FAILED) return check;

    ItemRecord* item = OptFindItem(ctx, itemId);
    const uint16_t type = MdlReadU16(MdlGetActiveFeatureNode(itemId, ctx), MDL_NODE_TYPE);
    const bool mapped = item->extra != nullptr && item->extra->valueMap != nullptr;
    // A value the map knows passes while the rules exclude it, not when the
    // model has no such choice at all (a model without landscape is handed
    // no landscape: the job would name no orientation).
    if (mapped && (type & (MDL_TYPE_PICKONE | MDL_TYPE_PICKMANY)) != 0)
        return OptIsValueInValueMap(ctx, item, value) && OptCheckFeatureChoice(itemId, value, ctx) == ITEM_CHECK_PASSED
                   ? ITEM_CHECK_PASSED
                   : ITEM_CHECK_FAILED;
    if (itemId == ITEM_qdmPresetNo) repair_preset_number(ctx, value);
    else OptResetItemToDefault(ctx, item);
    return ITEM_CHECK_PASSED;
}

void OptClampOrResetItem(DriverContext* ctx, ItemRecord* item, uint16_t itemId, uint32_t value) {
    if (ctx == nullptr || item == nullptr) return;
    const NumericRange* range = is_scale_item(itemId) ? numeric_range(MdlGetActiveFeatureNode(itemId, ctx)) : nullptr;
    if (range != nullptr) {
        const int32_t v = static_cast<int32_t>(value);
        const int32_t minimum = MdlReadI32(range, MDL_NUM_MINIMUM);
        const int32_t maximum = MdlReadI32(range, MDL_NUM_MAXIMUM);
        if (v < minimum) {
            OptSetItemUiValue(ctx, item, minimum);
            return;
        }
        if (v > maximum) {
            OptSetItemUiValue(ctx, item, maximum);
            return;
        }
    }
    OptResetItemToDefault(ctx, item);
}

void OptResetItemToDefault(DriverContext* ctx, ItemRecord* item) {
    if (ctx == nullptr || item == nullptr) return;
    // The default names a choice of one value-map half; an item with a half
    // per orientation takes that choice from the half in use.
    const uint32_t featureDefault = MdlGetFeatureDefault(static_cast<uint32_t>(item->id), ctx);
    OptSetItemUiValue(ctx, item, OptUiIdForCurrentHalf(ctx, item, static_cast<int32_t>(featureDefault)));
}

// ---------------------------------------------------------------- public-field validators

BOOL OptIsValidDmDefaultSource(int16_t value, DriverContext* ctx) { return validate_public_field(kDefaultSource, value, ctx); }
BOOL OptIsValidDmOrientation(int16_t value, DriverContext* ctx) { return validate_public_field(kOrientation, value, ctx); }
BOOL OptIsValidDmFormName(const WCHAR* formName, DriverContext* ctx) {
    (void)formName;
    (void)ctx;
    return TRUE;
}
BOOL OptIsValidDmPrintQuality(int16_t value, DriverContext* ctx) { return validate_public_field(kPrintQuality, value, ctx); }
BOOL OptIsValidDmDuplex(int16_t value, DriverContext* ctx) { return validate_public_field(kDuplex, value, ctx); }
BOOL OptIsValidDmColor(int16_t value, DriverContext* ctx) { return validate_public_field(kColor, value, ctx); }
BOOL OptIsValidDmTTOption(int16_t value, DriverContext* ctx) { return validate_public_field(kTTOption, value, ctx); }
BOOL OptIsValidDmICMMethod(uint32_t value, DriverContext* ctx) {
    return validate_public_field(kICMMethod, static_cast<int32_t>(value), ctx);
}
BOOL OptIsValidDmICMIntent(uint32_t value, DriverContext* ctx) {
    return validate_public_field(kICMIntent, static_cast<int32_t>(value), ctx);
}
BOOL OptIsValidDmMediaType(uint32_t value, DriverContext* ctx) {
    return validate_public_field(kMediaType, static_cast<int32_t>(value), ctx);
}
BOOL OptIsValidDmDitherType(uint32_t value, DriverContext* ctx) {
    return validate_public_field(kDitherType, static_cast<int32_t>(value), ctx);
}

BOOL OptIsValidStoredDmField(uint16_t item, int32_t value, DriverContext* ctx) {
    for (const PublicFieldRule* rule : kStoredRules)
        if (rule->item == item) {
            const int32_t v = item >= ITEM_dmICMMethod ? value : static_cast<int16_t>(value);
            return validate_public_field(*rule, v, ctx, true);
        }
    return TRUE;
}

// ---------------------------------------------------------------- predicates

BOOL OptIsDmResCode(int32_t value, const DriverContext* ctx) {
    (void)ctx;
    return value >= DMRES_HIGH && value <= DMRES_DRAFT ? TRUE : FALSE;
}

int32_t OptGetPaperFreeSizeIndex(const DriverContext* ctx) { return free_size_index_of(ctx, ITEM_dmPaperSize); }

int32_t OptGetOutputPaperFreeSizeIndex(const DriverContext* ctx) {
    return free_size_index_of(ctx, ITEM_qdmOutPaperSize);
}
