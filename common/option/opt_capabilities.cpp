// Capability answers over the compiled model of a context: bins, papers and
// their names and sizes, choice codes and values, resolutions (from the
// feature lists and the static resolution table), custom paper extents, and
// the single values (copies, rotation, scale and margin ranges, duplex unit,
// feature presence); and the core's accessors of the driver information
// interface's per-handle record.
//
// Reads the context's model image through the model queries, the exclude
// judges of the rule engine, the enumerator tables and the model
// description. The paper-name and paper-size walks refresh the context's
// cache of custom paper entries (loading the user sizes from the settings
// INI once per context); nothing else in the context changes. The list
// queries raise two extension events (33, 30) whose answers widen the lists.
// Takes no lock of its own.

#include "option/opt_capabilities.h"

#include <cstring>

#include "core_flavour.h"
#include "model/mdl_eval.h"
#include "model/mdl_features.h"
#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "option/opt_modules.h"
#include "option/option.h"
#include "settings/stg_ui_strings.h"
#include "settings/stg_user_lists.h"

namespace {

constexpr uint32_t kDotsPerInch = 1200;

int64_t value_of(const DriverContext* ctx, uint16_t item) { return OptGetItemValue(ctx, item, nullptr); }

// The context's model description, or the template's for a context without one.
const ModelDescription* model_of(const DriverContext* ctx) {
    return ctx != nullptr && ctx->model != nullptr ? ctx->model : &g_modelDescription;
}
uint32_t slot_number(const DriverContext* ctx, ModelSlotIndex slot) {
    return static_cast<uint32_t>(model_of(ctx)->slots[slot].number);
}

uint16_t base_type(const ModelNode* node) { return MdlBaseFeatureType(MdlReadU16(node, MDL_NODE_TYPE)); }
uint16_t feature_id_of(const ModelNode* node) { return MdlReadU16(node, MDL_NODE_FEATURE_ID); }
const uint8_t* next_choice(const uint8_t* choice) { return MdlReadRef(choice, MDL_CHOICE_NEXT); }
uint16_t choice_value(const uint8_t* choice) { return MdlReadU16(choice, MDL_CHOICE_VALUE); }

// The first choice of a node whose base type is `type` (a choice-list type),
// or null: no node, another type, or no choices.
const uint8_t* choices_of(const ModelNode* node, uint16_t type) {
    if (node == nullptr || base_type(node) != type) return nullptr;
    return MdlReadRef(node, MDL_NODE_VALUES);
}

bool is_numeric(const ModelNode* node) { return node != nullptr && base_type(node) == MDL_TYPE_NUMERIC; }

// The range of the item's active feature when it is Numeric with a range record.
bool numeric_range(DriverContext* ctx, uint16_t item, int32_t* minimum, int32_t* maximum) {
    const ModelNode* node = MdlGetActiveFeatureNode(item, ctx);
    if (!is_numeric(node) || MdlFeatureValueShape(MdlReadU16(node, MDL_NODE_TYPE)) != MDL_SHAPE_NUMERIC) return false;
    const uint8_t* range = MdlReadRef(node, MDL_NODE_VALUES);
    if (range == nullptr) return false;
    *minimum = MdlReadI32(range, MDL_NUM_MINIMUM);
    *maximum = MdlReadI32(range, MDL_NUM_MAXIMUM);
    return true;
}

bool excluded(const ModelNode* node, uint16_t value, DriverContext* ctx) {
    return MdlIsChoiceExcluded(node, value, ctx) > 0;
}

// The enumerator entry of (feature, value) that carries its tied flag, or null.
const EnumeratorEntry* tied_entry(uint16_t featureId, uint16_t value) {
    const EnumeratorEntry* entry = OptFindEnumerator(featureId, value);
    return entry != nullptr && entry->tied != 0 ? entry : nullptr;
}

bool is_user_paper(uint64_t code) { return code >= CAP_USER_PAPER_FIRST && code <= CAP_USER_PAPER_LAST; }

int16_t saturate16(uint32_t v) { return static_cast<int16_t>(v > 0x7FFFu ? 0x7FFFu : v); }
int16_t clamp16(int32_t v) { return static_cast<int16_t>(v > INT16_MAX ? INT16_MAX : (v < INT16_MIN ? INT16_MIN : v)); }

uint32_t dots_to_tenth_mm(int32_t dots) {
    return OptDotsToUserUnits(UNIT_TENTH_MM, dots > 0 ? static_cast<uint32_t>(dots) : 0u, kDotsPerInch);
}

// ---------------------------------------------------------------- choice lists of the list queries

// The choices one list query walks.
struct ChoiceWalk {
    const ModelNode* node;
    uint16_t featureId;    // the node's feature id: the item of its enumerator entries
    const uint8_t* first;  // first choice (never null in a walk that was found)
    bool onlyEnabled;      // count only choices whose exclude judge does not hold
};

bool counts(const ChoiceWalk& walk, const uint8_t* choice, DriverContext* ctx) {
    return !walk.onlyEnabled || !excluded(walk.node, choice_value(choice), ctx);
}

// The default-source feature (PickSlot): its enabled choices, or every choice
// when a module answers event 33.
bool bin_walk(DriverContext* ctx, ChoiceWalk* walk) {
    if (ctx == nullptr) return false;
    ModuleEventAnswer32 listAll{0};
    OptBroadcastModuleEvent(ctx, OPT_EVENT_LIST_ALL_BINS, &listAll);
    const ModelNode* node = MdlFindFeatureNode(CAP_FEATURE_SOURCE, ctx);
    const uint8_t* first = choices_of(node, MDL_TYPE_PICKSLOT);
    if (first == nullptr) return false;
    *walk = {node, feature_id_of(node), first, listAll.answer == 0};
    return true;
}

// Feature 8: the paper slot's PickPage feature, enabled papers only. Any
// other id: the item's active PickOne feature, every choice.
bool choice_walk(DriverContext* ctx, uint16_t featureId, ChoiceWalk* walk) {
    if (ctx == nullptr) return false;
    const bool paper = featureId == CAP_FEATURE_PAPER;
    const ModelNode* node =
        paper ? MdlFindFeatureNode(CAP_FEATURE_PAPER, ctx) : MdlGetActiveFeatureNode(featureId, ctx);
    const uint8_t* first = choices_of(node, paper ? MDL_TYPE_PICKPAGE : MDL_TYPE_PICKONE);
    if (first == nullptr) return false;
    *walk = {node, feature_id_of(node), first, paper};
    return true;
}

// The number of counted choices; -1 when requireTied and a counted choice
// (or, with checkAll, any choice) lacks its tied enumerator entry.
int32_t count_walk(const ChoiceWalk& walk, DriverContext* ctx, bool requireTied, bool checkAll) {
    int32_t n = 0;
    for (const uint8_t* c = walk.first; c != nullptr; c = next_choice(c)) {
        const bool counted = counts(walk, c, ctx);
        if (requireTied && (counted || checkAll) && tied_entry(walk.featureId, choice_value(c)) == nullptr) return -1;
        if (counted) ++n;
    }
    return n > 0 ? n : -1;
}

// The codes of the counted choices into out (at most limit); count_walk has
// checked their entries.
void write_codes(const ChoiceWalk& walk, DriverContext* ctx, uint16_t* out, int32_t limit) {
    int32_t i = 0;
    for (const uint8_t* c = walk.first; c != nullptr && i < limit; c = next_choice(c)) {
        if (!counts(walk, c, ctx)) continue;
        const EnumeratorEntry* entry = tied_entry(walk.featureId, choice_value(c));
        out[i++] = entry != nullptr ? static_cast<uint16_t>(entry->publicValue) : 0;
    }
}

// The cached entry of a custom paper code, refreshed first (the custom size
// from its items; the user sizes keep what the load gave them); null without
// memory.
const FreeSizeEntry* custom_entry(DriverContext* ctx, int32_t code) {
    const uint32_t index = StgIndexFromPaperCode(code, ctx);
    StgCacheCustomPaper(ctx, code, index);
    return StgGetFreeSizeEntry(ctx, index);
}

// One name slot: a user size's user name, else the decorated UI string.
void write_name(DriverContext* ctx, const ChoiceWalk& walk, const uint8_t* choice, WCHAR* slot, int32_t slotCch,
                bool userNames) {
    std::memset(slot, 0, static_cast<size_t>(slotCch) * sizeof(WCHAR));
    const uint16_t value = choice_value(choice);
    const EnumeratorEntry* entry = OptFindEnumerator(walk.featureId, value);
    if (userNames && entry != nullptr && is_user_paper(entry->publicValue)) {
        const FreeSizeEntry* size = custom_entry(ctx, static_cast<int32_t>(entry->publicValue));
        if (size == nullptr) return;
        char name[sizeof size->userName];
        std::memcpy(name, size->userName, sizeof name);
        name[sizeof name - 1] = 0;
        MdlAnsiToWide(slot, name, CAP_PAPER_NAME_CCH);
        return;
    }
    StgLoadUiString(ctx, value, slot, slotCch, TRUE);
}

// The names of the first limit counted choices, one slot of slotCch
// characters each.
void write_names(DriverContext* ctx, const ChoiceWalk& walk, WCHAR* out, int32_t slotCch, int32_t limit,
                 bool userNames) {
    int32_t i = 0;
    for (const uint8_t* c = walk.first; c != nullptr && i < limit; c = next_choice(c)) {
        if (!counts(walk, c, ctx)) continue;
        write_name(ctx, walk, c, out + static_cast<size_t>(i++) * slotCch, slotCch, userNames);
    }
}

// ---------------------------------------------------------------- resolutions

enum class ResolutionSource { None, ListW, ListBoth, NumericBoth };

// Where the resolution list comes from: the PickOne list of
// qdmDstResolutionW; when that feature is Numeric (with a non-zero value of
// qdmDstResolutionW) the PickOne list of qdmDstResolutionBoth, or its single
// value when it is Numeric too.
ResolutionSource resolution_source(DriverContext* ctx, const ModelNode** node) {
    const ModelNode* width = MdlGetActiveFeatureNode(ITEM_qdmDstResolutionW, ctx);
    if (choices_of(width, MDL_TYPE_PICKONE) != nullptr) {
        *node = width;
        return ResolutionSource::ListW;
    }
    if (!is_numeric(width) || value_of(ctx, ITEM_qdmDstResolutionW) == 0) return ResolutionSource::None;
    const ModelNode* both = MdlGetActiveFeatureNode(ITEM_qdmDstResolutionBoth, ctx);
    if (choices_of(both, MDL_TYPE_PICKONE) != nullptr) {
        *node = both;
        return ResolutionSource::ListBoth;
    }
    return is_numeric(both) ? ResolutionSource::NumericBoth : ResolutionSource::None;
}

// Writes (when out is given and entry < limit) one id or one pair.
struct ResolutionSink {
    int32_t* out;
    int32_t limit;  // entries
    bool ids;
    int32_t n = 0;
    void id(int32_t v) {
        if (out != nullptr && n < limit) out[n] = v;
        ++n;
    }
    void pair(int32_t x, int32_t y) {
        if (out != nullptr && n < limit) {
            out[2 * n] = x;
            out[2 * n + 1] = y;
        }
        ++n;
    }
    // One square resolution as the mode writes an entry: one value in id
    // mode, the pair {v, v} in pair mode.
    void value(int32_t v) {
        if (ids)
            id(v);
        else
            pair(v, v);
    }
};

// The contributions of the source; -1 when a choice lacks its enumerator
// entry (or, for qdmDstResolutionBoth, its resolution row).
int32_t walk_resolutions(DriverContext* ctx, ResolutionSource source, const ModelNode* node, bool listAll,
                         ResolutionSink* sink) {
    if (source == ResolutionSource::NumericBoth) {
        sink->value(OptValueAsI32(value_of(ctx, ITEM_qdmDstResolutionW)));
        return sink->n;
    }
    const uint16_t featureId = feature_id_of(node);
    bool haveSquare = false;
    uint16_t lastSquare = 0;
    for (const uint8_t* c = MdlReadRef(node, MDL_NODE_VALUES); c != nullptr; c = next_choice(c)) {
        const uint16_t value = choice_value(c);
        const EnumeratorEntry* entry = OptFindEnumerator(featureId, value);
        if (entry == nullptr) return -1;
        const uint64_t code = entry->publicValue;
        const ResolutionEntry* row = nullptr;
        if (source == ResolutionSource::ListBoth) {
            row = code <= 0xFFFF ? OptFindResolution(static_cast<uint16_t>(code)) : nullptr;
            if (row == nullptr) return -1;
        }
        if (!listAll && excluded(node, value, ctx)) continue;
        const auto pub = static_cast<int32_t>(code);
        if (source == ResolutionSource::ListW) {
            if (sink->ids) {
                const uint16_t dpi = code <= 0xFFFF ? static_cast<uint16_t>(code) : 0;
                sink->id(OptFindResolutionId(dpi, dpi));
            } else {
                sink->pair(pub, pub);
            }
        } else if (sink->ids) {
            sink->id(pub);
        } else if (row->xDpi == row->yDpi) {
            if (!haveSquare || row->xDpi != lastSquare) sink->pair(row->xDpi, row->yDpi);
            haveSquare = true;
            lastSquare = row->xDpi;
        }
    }
    return sink->n;
}

// ---------------------------------------------------------------- margin ranges

// The ranges of two Numeric features into the pairs asked for; see the header.
BOOL two_ranges(DriverContext* ctx, uint16_t itemA, uint16_t itemB, int32_t* minA, int32_t* maxA, int32_t* minB,
                int32_t* maxB) {
    const bool askA = minA != nullptr || maxA != nullptr;
    const bool askB = minB != nullptr || maxB != nullptr;
    if (!askA && !askB) return FALSE;
    int32_t loA = 0, hiA = 0, loB = 0, hiB = 0;
    if (askA && !numeric_range(ctx, itemA, &loA, &hiA)) return FALSE;
    if (askB && !numeric_range(ctx, itemB, &loB, &hiB)) return FALSE;
    if (minA != nullptr) *minA = loA;
    if (maxA != nullptr) *maxA = hiA;
    if (minB != nullptr) *minB = loB;
    if (maxB != nullptr) *maxB = hiB;
    return TRUE;
}

// The custom paper {width, length} in 0.1 mm. The limits of the size items
// that would clamp them are these same model values converted the same way,
// so the values already lie within them.
void custom_extent(const DriverContext* ctx, bool maximum, uint32_t* width, uint32_t* length) {
    const uint32_t w = slot_number(ctx, maximum ? MODEL_SLOT_FREE_WIDTH_MAX : MODEL_SLOT_FREE_WIDTH_MIN);
    const uint32_t l = slot_number(ctx, maximum ? MODEL_SLOT_FREE_LENGTH_MAX : MODEL_SLOT_FREE_LENGTH_MIN);
    *width = OptDotsToUserUnits(UNIT_TENTH_MM, w, kDotsPerInch);
    *length = OptDotsToUserUnits(UNIT_TENTH_MM, l, kDotsPerInch);
}

}  // namespace

// ---------------------------------------------------------------- bins

int32_t OptEnumBins(DriverContext* ctx, uint16_t* out, uint32_t /*reserved*/) {
    ChoiceWalk walk;
    if (!bin_walk(ctx, &walk)) return -1;
    const int32_t n = count_walk(walk, ctx, true, true);
    if (n > 0 && out != nullptr) write_codes(walk, ctx, out, n);
    return n;
}

int32_t OptEnumBinNames(DriverContext* ctx, WCHAR* out, int32_t slotCch, uint32_t /*reserved*/) {
    ChoiceWalk walk;
    if (slotCch < 1 || !bin_walk(ctx, &walk)) return -1;
    const int32_t n = count_walk(walk, ctx, false, false);
    if (n > 0 && out != nullptr) write_names(ctx, walk, out, slotCch, n, false);
    return n;
}

// ---------------------------------------------------------------- papers and other choice lists

int32_t OptEnumChoiceCodes(DriverContext* ctx, uint16_t* out, uint16_t featureId) {
    ChoiceWalk walk;
    if (!choice_walk(ctx, featureId, &walk)) return -1;
    const int32_t n = count_walk(walk, ctx, true, false);
    if (n > 0 && out != nullptr) write_codes(walk, ctx, out, n);
    return n;
}

int32_t OptEnumChoiceNames(DriverContext* ctx, WCHAR* out, int32_t slotCch, uint16_t featureId) {
    ChoiceWalk walk;
    if (slotCch < CAP_PAPER_NAME_CCH || !choice_walk(ctx, featureId, &walk)) return -1;
    StgLoadAllFreeSizes(ctx);
    const int32_t n = count_walk(walk, ctx, false, false);
    if (n > 0 && out != nullptr) write_names(ctx, walk, out, slotCch, n, true);
    return n;
}

BOOL OptGetPaperName(DriverContext* ctx, int32_t code, WCHAR* out, int32_t cch) {
    if (out == nullptr || cch < 1) return FALSE;
    std::memset(out, 0, static_cast<size_t>(cch) * sizeof(WCHAR));
    ChoiceWalk walk;
    if (code <= 0 || is_user_paper(static_cast<uint64_t>(code)) || !choice_walk(ctx, CAP_FEATURE_PAPER, &walk))
        return FALSE;
    for (const uint8_t* c = walk.first; c != nullptr; c = next_choice(c)) {
        const EnumeratorEntry* entry = tied_entry(walk.featureId, choice_value(c));
        if (entry == nullptr || entry->publicValue != static_cast<uint64_t>(code)) continue;
        write_name(ctx, walk, c, out, cch, false);
        out[cch - 1] = 0;
        return out[0] != 0 ? TRUE : FALSE;
    }
    return FALSE;
}

int32_t OptEnumPaperSizes(DriverContext* ctx, POINT* out, uint16_t featureId) {
    ChoiceWalk walk;
    if (featureId != CAP_FEATURE_PAPER || !choice_walk(ctx, featureId, &walk)) return -1;
    StgLoadAllFreeSizes(ctx);
    const int32_t n = count_walk(walk, ctx, false, false);
    if (n <= 0 || out == nullptr) return n;
    int32_t i = 0;
    for (const uint8_t* c = walk.first; c != nullptr && i < n; c = next_choice(c)) {
        if (!counts(walk, c, ctx)) continue;
        POINT size{MdlReadI32(c, MDL_PAGE_CHOICE_WIDTH), MdlReadI32(c, MDL_PAGE_CHOICE_LENGTH)};
        const EnumeratorEntry* entry = OptFindEnumerator(walk.featureId, choice_value(c));
        if (entry != nullptr && (is_user_paper(entry->publicValue) || entry->publicValue == CAP_CUSTOM_PAPER)) {
            const FreeSizeEntry* custom = custom_entry(ctx, static_cast<int32_t>(entry->publicValue));
            size = {0, 0};
            if (custom != nullptr) {
                size.x = static_cast<LONG>(dots_to_tenth_mm(custom->width));
                size.y = static_cast<LONG>(dots_to_tenth_mm(custom->length));
            }
        }
        out[i++] = size;
    }
    return n;
}

int32_t OptEnumChoiceValues(DriverContext* ctx, uint32_t* out, uint16_t featureId) {
    if (ctx == nullptr) return -1;
    const ModelNode* node = MdlGetActiveFeatureNode(featureId, ctx);
    const uint8_t* first = choices_of(node, MDL_TYPE_PICKONE);
    if (first == nullptr) return -1;
    const uint16_t id = feature_id_of(node);
    int32_t n = 0;
    for (const uint8_t* c = first; c != nullptr; c = next_choice(c)) {
        if (OptFindEnumerator(id, choice_value(c)) == nullptr) return -1;
        if (!excluded(node, choice_value(c), ctx)) ++n;
    }
    if (n == 0) return -1;
    if (out == nullptr) return n;
    int32_t i = 0;
    for (const uint8_t* c = first; c != nullptr && i < n; c = next_choice(c))
        if (!excluded(node, choice_value(c), ctx))
            out[i++] = static_cast<uint32_t>(OptFindEnumerator(id, choice_value(c))->publicValue);
    return n;
}

// ---------------------------------------------------------------- resolutions

int32_t OptEnumResolutionsEx(DriverContext* ctx, int32_t* out, int32_t mode) {
    const bool ids = mode == CAP_RESOLUTION_IDS;
    int32_t n = -1;
    const ModelNode* node = nullptr;
    ResolutionSource source = ResolutionSource::None;
    bool listAll = false;
    if (ctx != nullptr) {
        ModuleEventAnswer64 excludedToo{0};
        OptBroadcastModuleEvent(ctx, OPT_EVENT_LIST_EXCLUDED_RESOLUTIONS, &excludedToo);
        listAll = static_cast<uint32_t>(excludedToo.answer) != 0;
        source = resolution_source(ctx, &node);
    }
    if (source != ResolutionSource::None) {
        ResolutionSink counter{nullptr, 0, ids};
        n = walk_resolutions(ctx, source, node, listAll, &counter);
    }
    if (n <= 0) {
        ResolutionSink fallback{out, 1, ids};
        fallback.value(static_cast<int32_t>(slot_number(ctx, MODEL_SLOT_FALLBACK_RESOLUTION)));
        return 1;
    }
    if (out != nullptr) {
        ResolutionSink writer{out, n, ids};
        walk_resolutions(ctx, source, node, listAll, &writer);
    }
    return n;
}

int32_t OptEnumResolutions(DriverContext* ctx, int32_t* out) {
    const bool pairs = CoreGetFlavour() == CoreFlavour::Interface;
    return OptEnumResolutionsEx(ctx, out, pairs ? CAP_RESOLUTION_PAIRS : CAP_RESOLUTION_IDS);
}

// ---------------------------------------------------------------- resolution table

const ResolutionEntry* OptFindResolution(uint16_t id) {
    if (id == 0) return nullptr;
    for (const ResolutionEntry* row = OptGetResolutionTable(); row->code != 0; ++row)
        if (row->code == id) return row;
    return nullptr;
}

uint16_t OptFindResolutionId(uint16_t xDpi, uint16_t yDpi) {
    if (xDpi == 0 || yDpi == 0) return 0;
    for (const ResolutionEntry* row = OptGetResolutionTable(); row->code != 0; ++row)
        if (row->xDpi == xDpi && row->yDpi == yDpi) return row->code;
    return 0;
}

uint16_t OptFindResolutionIdByDpi(uint16_t xDpi) {
    if (xDpi == 0) return 0;
    for (const ResolutionEntry* row = OptGetResolutionTable(); row->code != 0; ++row)
        if (row->xDpi == xDpi) return row->code;
    return 0;
}

uint16_t OptFindNextResolutionIdByDpi(uint16_t xDpi, uint16_t id) {
    const ResolutionEntry* row = OptFindResolution(id);
    if (xDpi == 0 || row == nullptr) return 0;
    for (++row; row->code != 0; ++row)
        if (row->xDpi == xDpi) return row->code;
    return 0;
}

// ---------------------------------------------------------------- paper extents and custom-size limits

uint32_t OptGetPaperExtentShort(DriverContext* ctx, int16_t* out, int32_t which) {
    uint32_t width = 0, length = 0;
    custom_extent(ctx, which != CAP_EXTENT_MINIMUM, &width, &length);
    const int16_t w = saturate16(width);
    const int16_t l = saturate16(length);
    if (out != nullptr) {
        out[0] = w;
        out[1] = l;
    }
    return static_cast<uint32_t>(static_cast<uint16_t>(w)) | (static_cast<uint32_t>(static_cast<uint16_t>(l)) << 16);
}

BOOL OptGetPaperExtentLong(DriverContext* ctx, int32_t* out, int32_t maximum) {
    uint32_t width = 0, length = 0;
    custom_extent(ctx, maximum != 0, &width, &length);
    if (out != nullptr) {
        out[0] = width > INT32_MAX ? INT32_MAX : static_cast<int32_t>(width);
        out[1] = length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
    }
    return TRUE;
}

void OptGetFreeSizeLimitDots(const DriverContext* ctx, uint32_t* outMin, uint32_t* outMax) {
    if (outMin == nullptr || outMax == nullptr) return;
    outMin[0] = OptGetFreeSizeMinWidth(ctx);
    outMin[1] = OptGetFreeSizeMinLength(ctx);
    outMax[0] = OptGetFreeSizeMaxWidth(ctx);
    outMax[1] = OptGetFreeSizeMaxLength(ctx);
}

uint32_t OptGetFreeSizeMinWidth(const DriverContext* ctx) { return slot_number(ctx, MODEL_SLOT_FREE_WIDTH_MIN); }
uint32_t OptGetFreeSizeMinLength(const DriverContext* ctx) { return slot_number(ctx, MODEL_SLOT_FREE_LENGTH_MIN); }
uint32_t OptGetFreeSizeMaxWidth(const DriverContext* ctx) { return slot_number(ctx, MODEL_SLOT_FREE_WIDTH_MAX); }
uint32_t OptGetFreeSizeMaxLength(const DriverContext* ctx) { return slot_number(ctx, MODEL_SLOT_FREE_LENGTH_MAX); }

// ---------------------------------------------------------------- single values

uint32_t OptGetMaxCopies(DriverContext* ctx) {
    int32_t minimum = 0, maximum = 0;
    if (ctx != nullptr && numeric_range(ctx, ITEM_dmCopies, &minimum, &maximum)) return static_cast<uint32_t>(maximum);
    return slot_number(ctx, MODEL_SLOT_MAX_COPIES);
}

int32_t OptGetLandscapeRotation(const DriverContext* ctx) {
    return static_cast<int32_t>(slot_number(ctx, MODEL_SLOT_LANDSCAPE_ROTATION));
}

BOOL OptGetScaleRanges(DriverContext* ctx, int16_t* outMin, int16_t* outMax) {
    if (ctx == nullptr || (outMin == nullptr && outMax == nullptr)) return FALSE;
    int32_t minH = 0, maxH = 0, minV = 0, maxV = 0;
    if (!numeric_range(ctx, ITEM_qdmScaleH, &minH, &maxH) || !numeric_range(ctx, ITEM_qdmScaleV, &minV, &maxV))
        return FALSE;
    if (outMin != nullptr) {
        outMin[0] = clamp16(minH);
        outMin[1] = clamp16(minV);
    }
    if (outMax != nullptr) {
        outMax[0] = clamp16(maxH);
        outMax[1] = clamp16(maxV);
    }
    return TRUE;
}

BOOL OptGetBindingMarginRanges(DriverContext* ctx, int32_t* minOdd, int32_t* maxOdd, int32_t* minEven,
                               int32_t* maxEven) {
    if (ctx == nullptr) return FALSE;
    return two_ranges(ctx, ITEM_qdmMarginOdd, ITEM_qdmMarginEven, minOdd, maxOdd, minEven, maxEven);
}

BOOL OptGetShiftMarginRanges(DriverContext* ctx, int32_t* minX, int32_t* maxX, int32_t* minY, int32_t* maxY) {
    if (ctx == nullptr) return FALSE;
    return two_ranges(ctx, ITEM_qdmShiftMarginX, ITEM_qdmShiftMarginY, minX, maxX, minY, maxY);
}

BOOL OptGetCreepMarginRanges(DriverContext* ctx, int32_t* minInside, int32_t* maxInside, int32_t* minOutside,
                             int32_t* maxOutside) {
    if (ctx == nullptr) return FALSE;
    return two_ranges(ctx, ITEM_qdmCreepMarginInside, ITEM_qdmCreepMarginOutside, minInside, maxInside, minOutside,
                      maxOutside);
}

BOOL OptHasDuplexUnit(const DriverContext* ctx) {
    return value_of(ctx, ITEM_qdmSourceOptionTypeDuplex) != 0 ? TRUE : FALSE;
}

BOOL OptHasFeature(const DriverContext* ctx, uint32_t /*reserved*/, uint16_t featureId) {
    return MdlFindFeatureNode(featureId, ctx) != nullptr ? TRUE : FALSE;
}

// ---------------------------------------------------------------- the interface's per-handle record

ApiSession* OptGetApiSession(const DriverContext* ctx) {
    return ctx != nullptr && ctx->work != nullptr ? ctx->work->apiSession : nullptr;
}

BOOL OptSetApiLastError(DriverContext* ctx, int32_t code) {
    ApiSession* session = OptGetApiSession(ctx);
    if (session == nullptr) return FALSE;
    session->lastError = code;
    return TRUE;
}

BOOL OptGetApiSelectedChapter(const DriverContext* ctx, int32_t* outIndex) {
    const ApiSession* session = OptGetApiSession(ctx);
    if (session == nullptr || outIndex == nullptr) return FALSE;
    *outIndex = session->selectedChapter;
    return TRUE;
}
