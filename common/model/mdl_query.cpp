// Node lookups on the context's relocated model image: the node of a feature
// id (slot word, else the node list), its rules, type, default and choices,
// the node the exclude and grey judges allow, nodes by symbol, and the UI
// resource module name.
//
// Reads the image in place through the mdl_image.h accessors; writes only
// wdmInputFreeSizeType of the context, and puts it back (the custom paper
// width and length lookup). No lock: the image is read-only and a context
// belongs to one thread.

#include "model/mdl_query.h"

#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "option/option.h"

namespace {

const uint8_t* image_of(const DriverContext* ctx) {
    return ctx != nullptr && ctx->image != nullptr ? MdlImageBytes(ctx->image) : nullptr;
}

const ModelNode* node_ref(const void* record, size_t offset) {
    return reinterpret_cast<const ModelNode*>(MdlReadRef(record, offset));
}

// The node of a feature id in the image or build whose header starts at
// header: the slot word for ids that have one, else the first node of the
// list with that id.
const ModelNode* find_node(const void* header, uint32_t featureId) {
    auto id = static_cast<uint16_t>(featureId);
    if (header == nullptr || id == 0) return nullptr;
    uint32_t slot = MdlImageSlotOffset(id);
    if (slot != 0) return node_ref(header, slot);
    for (const ModelNode* node = node_ref(header, MDL_HDR_NODE_LIST); node != nullptr; node = node_ref(node, MDL_NODE_NEXT))
        if (MdlReadU16(node, MDL_NODE_FEATURE_ID) == id) return node;
    return nullptr;
}

uint16_t type_of(const ModelNode* node) { return MdlReadU16(node, MDL_NODE_TYPE); }

// 1 when the node's type word gives its value data a choice-list shape.
bool has_choice_list(const ModelNode* node) {
    switch (MdlFeatureValueShape(type_of(node))) {
        case MDL_SHAPE_CHOICES:
        case MDL_SHAPE_PAGE:
        case MDL_SHAPE_SLOT:
        case MDL_SHAPE_FONT: return true;
        default: return false;
    }
}

// The default of a node, by the low byte of its type word; the value data
// is read only in the shape its type word names.
uint32_t node_default(const ModelNode* node) {
    if (node == nullptr) return 0;
    const uint8_t* values = MdlReadRef(node, MDL_NODE_VALUES);
    if (values == nullptr) return 0;
    uint16_t type = type_of(node);
    MdlValueShape shape = MdlFeatureValueShape(type);
    switch (type & 0xFF) {
        case MDL_TYPE_PICKONE: {
            if (!has_choice_list(node)) return 0;
            uint16_t position = MdlReadU16(node, MDL_NODE_DEFAULT);
            const uint8_t* choice = values;
            for (uint16_t i = 0; i < position && choice != nullptr; ++i) choice = MdlReadRef(choice, MDL_CHOICE_NEXT);
            return choice != nullptr ? MdlReadU16(choice, MDL_CHOICE_VALUE) : 0;
        }
        case MDL_TYPE_BOOLEAN: return shape == MDL_SHAPE_BOOLEAN ? MdlReadU32(values, MDL_BOOL_DEFAULT) : 0;
        case MDL_TYPE_NUMERIC: return shape == MDL_SHAPE_NUMERIC ? MdlReadU32(values, MDL_NUM_DEFAULT) : 0;
        case MDL_TYPE_STRING: return shape == MDL_SHAPE_STRING ? MdlReadU16(values, MDL_STR_DEFAULT) : 0;
        default: return 0;
    }
}

// 1 when one of the judges that flags ask holds for the whole feature.
bool asked_judge_holds(const ModelNode* node, uint32_t flags, DriverContext* ctx) {
    const auto* rules = reinterpret_cast<const FeatureRules*>(MdlReadRef(node, MDL_NODE_RULES));
    if ((flags & MDL_VARIANT_EXCLUDE) != 0 && MdlEvalExcludeRule(rules, 0, ctx) != 0) return true;
    if ((flags & MDL_VARIANT_GREY) != 0 && MdlEvalGreyRule(rules, 0, ctx) != 0) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------- node and its fields

const ModelNode* MdlFindFeatureNode(uint32_t featureId, const DriverContext* ctx) {
    return find_node(image_of(ctx), featureId);
}

const FeatureRules* MdlGetFeatureRules(uint32_t featureId, const DriverContext* ctx) {
    const ModelNode* node = MdlFindFeatureNode(featureId, ctx);
    return node != nullptr ? reinterpret_cast<const FeatureRules*>(MdlReadRef(node, MDL_NODE_RULES)) : nullptr;
}

uint16_t MdlGetFeatureType(uint32_t featureId, const DriverContext* ctx) {
    const ModelNode* node = MdlFindFeatureNode(featureId, ctx);
    return node != nullptr ? MdlBaseFeatureType(type_of(node)) : 0;
}

uint16_t MdlGetFeatureTypeWord(uint32_t featureId, const DriverContext* ctx) {
    const ModelNode* node = MdlFindFeatureNode(featureId, ctx);
    return node != nullptr ? type_of(node) : 0;
}

uint32_t MdlGetFeatureDefault(uint32_t featureId, const DriverContext* ctx) {
    return node_default(MdlFindFeatureNode(featureId, ctx));
}

uint32_t MdlGetImageFeatureDefault(uint32_t featureId, const ModelHeader* header) {
    return node_default(find_node(header, featureId));
}

const ChoiceRecord* MdlGetFeatureChoiceList(uint32_t featureId, const DriverContext* ctx, uint32_t* defaultIndex) {
    const ModelNode* node = MdlFindFeatureNode(featureId, ctx);
    if (node == nullptr) return nullptr;
    if (defaultIndex != nullptr && MdlIsPositionType(type_of(node))) *defaultIndex = MdlReadU16(node, MDL_NODE_DEFAULT);
    return has_choice_list(node) ? reinterpret_cast<const ChoiceRecord*>(MdlReadRef(node, MDL_NODE_VALUES)) : nullptr;
}

int32_t MdlCountFeatureChoices(uint32_t featureId, const DriverContext* ctx) {
    const ModelNode* node = MdlFindFeatureNode(featureId, ctx);
    if (node == nullptr) return -1;
    if (!has_choice_list(node)) return 0;
    return MdlCountList(MdlReadRef(node, MDL_NODE_VALUES));
}

int32_t MdlCountList(const void* first) {
    int32_t count = 0;
    for (const uint8_t* record = static_cast<const uint8_t*>(first); record != nullptr; record = MdlReadRef(record, 0)) ++count;
    return count;
}

// ---------------------------------------------------------------- nodes the rules allow

const ModelNode* MdlSelectFeatureVariant(uint32_t featureId, DriverContext* ctx, uint32_t flags) {
    const ModelNode* slotNode = MdlFindFeatureNode(featureId, ctx);
    if (slotNode == nullptr) return nullptr;
    flags &= MDL_VARIANT_EXCLUDE | MDL_VARIANT_GREY;
    if (flags == 0 || !asked_judge_holds(slotNode, flags, ctx)) return slotNode;
    auto id = static_cast<uint16_t>(featureId);
    for (const ModelNode* node = node_ref(image_of(ctx), MDL_HDR_NODE_LIST); node != nullptr;
         node = node_ref(node, MDL_NODE_NEXT)) {
        if (MdlReadU16(node, MDL_NODE_FEATURE_ID) != id || MdlReadU16(node, MDL_NODE_VARIANT) != 0) continue;
        if (!asked_judge_holds(node, flags, ctx)) return node;
    }
    return nullptr;
}

const ModelNode* MdlGetActiveFeatureNode(uint32_t featureId, DriverContext* ctx) {
    auto id = static_cast<uint16_t>(featureId);
    if (id != ITEM_qdmPaperFreeSizeWidth && id != ITEM_qdmPaperFreeSizeLength) return MdlFindFeatureNode(id, ctx);
    // The rules of the custom size see the input free-size type 1 while the
    // node is chosen.
    if (MdlFindFeatureNode(id, ctx) == nullptr) return nullptr;
    int64_t saved = OptGetItemValue(ctx, ITEM_wdmInputFreeSizeType, nullptr);
    OptSetItemValue(ctx, ITEM_wdmInputFreeSizeType, 1);
    const ModelNode* node = MdlSelectFeatureVariant(id, ctx, MDL_VARIANT_EXCLUDE);
    OptSetItemValue(ctx, ITEM_wdmInputFreeSizeType, saved);
    return node;
}

const ModelNode* MdlGetItemFeatureNode(DriverContext* ctx, uint32_t index) {
    if (ctx == nullptr || ctx->items == nullptr || ctx->items->rows == nullptr || index >= ctx->items->count) return nullptr;
    return MdlGetActiveFeatureNode(static_cast<uint32_t>(ctx->items->rows[index].id), ctx);
}

// ---------------------------------------------------------------- nodes by symbol, header texts

const ModelNode* MdlFindFeatureNodeByIndex(uint16_t symbol, const DriverContext* ctx) {
    const uint8_t* image = image_of(ctx);
    if (image == nullptr) return nullptr;
    for (const ModelNode* node = node_ref(image, MDL_HDR_NODE_LIST); node != nullptr;
         node = node_ref(node, MDL_NODE_NEXT))
        if (MdlReadU16(node, MDL_NODE_SYMBOL) == symbol) return node;
    return nullptr;
}

const ModelNode* MdlLookupFeatureNodeByIndex(uint16_t symbol, const DriverContext* ctx) {
    return MdlFindFeatureNodeByIndex(symbol, ctx);
}

const WCHAR* MdlGetUiResDllName(const DriverContext* ctx) {
    const uint8_t* image = image_of(ctx);
    return image != nullptr ? reinterpret_cast<const WCHAR*>(MdlReadRef(image, MDL_HDR_UIRES_DLL)) : nullptr;
}

BOOL MdlModelIsUsable(const DriverContext* ctx) {
    const uint8_t* image = image_of(ctx);
    return image != nullptr && MdlReadRef(image, MDL_HDR_NODE_LIST) != nullptr &&
                   MdlReadRef(image, MDL_HDR_JOB_START) != nullptr
               ? TRUE
               : FALSE;
}
