// The value check and the choice check of option values against the
// compiled model, the paper predicates, the N-up kinds, the device-mode
// synchronisers and the small routines named by other units (watermark id,
// user quality list, rule runs, chapter events).
//
// Reads feature nodes and choice records of the context's relocated image
// through the byte accessors of mdl_image.h; writes items through the typed
// access. The quality-list import reads the settings INI and goes through
// the restore-file engine, which takes the settings mutex; nothing else here
// locks.

#include <cstddef>
#include <cstring>
#include <iterator>

#include "core_flavour.h"
#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "option/opt_checks.h"
#include "option/opt_const_tables.h"
#include "option/opt_devmode.h"
#include "option/opt_modules.h"
#include "settings/settings.h"
#include "settings/stg_restore.h"
#include "settings/stg_user_lists.h"
#include "wcrt.h"

namespace {

int64_t value_of(const DriverContext* ctx, uint16_t item) { return OptGetItemValue(ctx, item, nullptr); }
int32_t i32_of(const DriverContext* ctx, uint16_t item) { return OptValueAsI32(value_of(ctx, item)); }

// ---------------------------------------------------------------- nodes

uint16_t node_type(const ModelNode* node) { return MdlBaseFeatureType(MdlReadU16(node, MDL_NODE_TYPE)); }

bool is_choice_list_type(uint16_t type) {
    return type == MDL_TYPE_PICKONE || type == MDL_TYPE_PICKMANY || type == MDL_TYPE_PICKPAGE ||
           type == MDL_TYPE_PICKSLOT;
}

// The first choice record of a choice-list node, or null.
const ChoiceRecord* node_choices(const ModelNode* node) {
    switch (MdlFeatureValueShape(MdlReadU16(node, MDL_NODE_TYPE))) {
        case MDL_SHAPE_CHOICES:
        case MDL_SHAPE_PAGE:
        case MDL_SHAPE_SLOT:
        case MDL_SHAPE_FONT:
            return reinterpret_cast<const ChoiceRecord*>(MdlReadRef(node, MDL_NODE_VALUES));
        default:
            return nullptr;
    }
}

// The range record of a Numeric node, or null.
const NumericRange* node_range(const ModelNode* node) {
    if (MdlFeatureValueShape(MdlReadU16(node, MDL_NODE_TYPE)) != MDL_SHAPE_NUMERIC) return nullptr;
    return reinterpret_cast<const NumericRange*>(MdlReadRef(node, MDL_NODE_VALUES));
}

bool has_value_map(const ItemRecord* item) {
    return item != nullptr && item->extra != nullptr && item->extra->valueMap != nullptr;
}

// Verdicts of the type step that need no choice list.
enum class TypeStep { Decided, ChoiceList };

// Boolean, Numeric and the unexamined types decide at once (*result);
// choice lists go on.
TypeStep check_type(const ModelNode* node, uint32_t value, uint32_t* result) {
    const uint16_t type = node_type(node);
    if (type == MDL_TYPE_BOOLEAN) {
        *result = OptIsBooleanValue(value) ? VALUE_CHECK_OK : VALUE_CHECK_INVALID;
        return TypeStep::Decided;
    }
    if (type == MDL_TYPE_NUMERIC) {
        *result = OptIsInNumericRange(node_range(node), static_cast<int32_t>(value)) ? VALUE_CHECK_OK
                                                                                     : VALUE_CHECK_INVALID;
        return TypeStep::Decided;
    }
    if (!is_choice_list_type(type)) {
        *result = VALUE_CHECK_OK;
        return TypeStep::Decided;
    }
    return TypeStep::ChoiceList;
}

// The value-map step: *test := the UI value of a mapped item's stored value.
// False when the map neither changes the value nor holds it.
bool map_to_ui(const DriverContext* ctx, const ItemRecord* item, uint32_t stored, uint32_t* test) {
    *test = stored;
    if (!has_value_map(item)) return true;
    *test = OptValueAsU32(OptStoredToUiValue(ctx, item, stored));
    return *test != stored || OptIsValueInValueMap(ctx, item, stored);
}

// A node without choice records accepts a non-zero mapped value of a mapped item.
bool listless_accepts(const ItemRecord* item, uint32_t test) { return has_value_map(item) && test != 0; }

// The feature of a switch item is usable: its node exists and the feature
// as a whole is neither excluded nor greyed.
bool switch_feature_open(DriverContext* ctx, uint16_t switchItem, const ModelNode** outNode) {
    const ModelNode* node = MdlGetActiveFeatureNode(switchItem, ctx);
    if (outNode != nullptr) *outNode = node;
    return node != nullptr && MdlIsChoiceExcluded(node, 0, ctx) == 0 && MdlIsChoiceGreyed(node, 0, ctx) == 0;
}

// Items whose exclusion counts only while their switch is on.
struct SwitchedItem {
    uint16_t item;
    uint16_t switchItem;
};
constexpr SwitchedItem kSwitchedItems[] = {
    {ITEM_qdmDuplexType, ITEM_qdmFuncSelectDuplex},
    {ITEM_qdmPunchType, ITEM_qdmFuncSelectPunch},
    {ITEM_qdmStapleType, ITEM_qdmFuncSelectStaple},
    {ITEM_qdmFoldType, ITEM_qdmFuncSelectFold},
    {ITEM_qdmCopyProtectTileMask, ITEM_qdmCopyProtectFuncSelectMaskPattern},
};

const SwitchedItem* find_switched(uint16_t itemId) {
    for (const SwitchedItem& row : kSwitchedItems)
        if (row.item == itemId) return &row;
    return nullptr;
}

// Colour-matching items whose stored 200..215 (the profile entries) pass without judges.
constexpr uint16_t kColorMatchingItems[] = {ITEM_qdmColorMatchingMode, ITEM_wdmColorMatchingText,
                                            ITEM_wdmColorMatchingLine, ITEM_wdmColorMatchingImage};
constexpr uint32_t kProfileEntryFirst = 200;
constexpr uint32_t kProfileEntryLast = 215;

bool is_color_matching_item(uint16_t itemId) {
    for (uint16_t id : kColorMatchingItems)
        if (id == itemId) return true;
    return false;
}

// Values accepted outside the interface library whatever the model says.
constexpr uint32_t kUserMacroPreset = 160;
constexpr uint32_t kColorModeUnset = 255;

// ---------------------------------------------------------------- N-up alignment

constexpr uint32_t kNupPortrait1Up = 1;
constexpr uint32_t kNupLandscape1Up = 3;
constexpr uint32_t kNupKindPlain = 1;

// One N-up kind of the alignment: when the type already has the current
// kind and its choice is excluded, the type becomes the portrait or
// landscape fallback (0: nothing); when the kinds differ, the kind (and for
// kind 1 the type) follows the type, or only the kind (kindOnly).
struct NupAlignRow {
    uint32_t kind;
    uint32_t portraitFallback;
    uint32_t landscapeFallback;
    bool followOnChange;  // a different kind is taken from the type
    bool kindOnly;        // ... without turning a 1-up type
};
constexpr NupAlignRow kNupAlign[] = {
    {1, kNupPortrait1Up, kNupLandscape1Up, true, true},
    {2, 0, 0, true, false},
    {3, 0, 0, true, false},
    {4, 0, 0, true, false},
    {9, 0, 0, true, false},
    {10, 161, 163, true, false},
    {11, 129, 130, true, false},
};

void align_nup(DriverContext* ctx, const ModelNode* node, uint32_t stored, uint32_t test) {
    const uint32_t k = OptNupKindOfType(stored);
    const uint32_t m = OptValueAsU32(value_of(ctx, ITEM_qdmNUPPOSTKind));
    const bool portrait = i32_of(ctx, ITEM_dmOrientation) == DMORIENT_PORTRAIT;
    const NupAlignRow* row = nullptr;
    for (const NupAlignRow& r : kNupAlign)
        if (r.kind == m) row = &r;
    if (row == nullptr) return;
    if (k == m) {
        if (row->portraitFallback != 0 && MdlIsChoiceExcluded(node, test, ctx) != 0)
            OptSetItemValue(ctx, ITEM_qdmNUPType, portrait ? row->portraitFallback : row->landscapeFallback);
        return;
    }
    if (!row->followOnChange || k == 0) return;
    OptSetItemValue(ctx, ITEM_qdmNUPPOSTKind, k);
    if (k == kNupKindPlain && !row->kindOnly)
        OptSetItemValue(ctx, ITEM_qdmNUPType, portrait ? kNupPortrait1Up : kNupLandscape1Up);
}

// Step 4 for a value that is a choice of the node.
uint32_t judge_choice(uint16_t itemId, uint32_t stored, uint32_t test, DriverContext* ctx, const ModelNode* node) {
    if (itemId == ITEM_qdmNUPType) {
        const ModelNode* nupSwitch = nullptr;
        if (switch_feature_open(ctx, ITEM_qdmFuncSelectNup, &nupSwitch) && value_of(ctx, ITEM_qdmFuncSelectNup) != 0)
            align_nup(ctx, node, stored, test);
        return VALUE_CHECK_OK;
    }
    if (const SwitchedItem* row = find_switched(itemId)) {
        const bool counts = switch_feature_open(ctx, row->switchItem, nullptr) && value_of(ctx, row->switchItem) != 0;
        return counts && MdlIsChoiceExcluded(node, test, ctx) != 0 ? VALUE_CHECK_EXCLUDED : VALUE_CHECK_OK;
    }
    if (is_color_matching_item(itemId) && stored >= kProfileEntryFirst && stored <= kProfileEntryLast)
        return VALUE_CHECK_OK;
    if (MdlIsChoiceExcluded(node, test, ctx) != 0) return VALUE_CHECK_EXCLUDED;
    if (MdlIsChoiceGreyed(node, test, ctx) != 0) return VALUE_CHECK_GREYED;
    return VALUE_CHECK_OK;
}

// Steps 1 to 4.
uint32_t check_value(ItemRecord* item, uint16_t itemId, uint32_t stored, DriverContext* ctx, const ModelNode* node) {
    if (node == nullptr) return VALUE_CHECK_OK;
    uint32_t result = VALUE_CHECK_INVALID;
    if (check_type(node, stored, &result) == TypeStep::Decided) return result;
    uint32_t test = stored;
    if (!map_to_ui(ctx, item, stored, &test)) return VALUE_CHECK_INVALID;
    const ChoiceRecord* choices = node_choices(node);
    if (choices == nullptr) return listless_accepts(item, test) ? VALUE_CHECK_OK : VALUE_CHECK_INVALID;
    if (!OptChoiceListHas(choices, test)) return VALUE_CHECK_INVALID;
    return judge_choice(itemId, stored, test, ctx, node);
}

// ---------------------------------------------------------------- device-mode fields

// The public fields the routines here write: item, byte offset, width.
struct DmField {
    uint16_t item;
    uint16_t offset;
    uint16_t size;
};
constexpr DmField kDmFields[] = {
    {ITEM_dmFields, offsetof(DEVMODEW, dmFields), 4},
    {ITEM_dmPaperLength, offsetof(DEVMODEW, dmPaperLength), 2},
    {ITEM_dmPaperWidth, offsetof(DEVMODEW, dmPaperWidth), 2},
    {ITEM_dmPrintQuality, offsetof(DEVMODEW, dmPrintQuality), 2},
    {ITEM_dmDuplex, offsetof(DEVMODEW, dmDuplex), 2},
    {ITEM_dmYResolution, offsetof(DEVMODEW, dmYResolution), 2},
    {ITEM_dmMediaType, offsetof(DEVMODEW, dmMediaType), 4},
};

bool is_context_block(const DriverContext* ctx, const DEVMODEW* dm) {
    return ctx != nullptr && ctx->values != nullptr && reinterpret_cast<const uint8_t*>(dm) == ctx->values;
}

// ---------------------------------------------------------------- user quality list

constexpr uint32_t kQualityListFirst = 32;
constexpr uint32_t kQualityListLast = 39;
constexpr DWORD kQualityImportFlags = RST_CLASS_QUALITY | RST_CLASS_WORK;
constexpr uint32_t kMergeKeepsExcluded = 0x80000;  // merge-flag bit 19

bool quality_list_selectable(uint32_t n) {
    if (n >= kQualityListFirst && n <= kQualityListLast) return true;
    // The interface library and the renderer also load the preset list 160.
    const CoreFlavour flavour = CoreGetFlavour();
    return n == kUserMacroPreset && (flavour == CoreFlavour::Interface || flavour == CoreFlavour::Renderer);
}

}  // namespace

// ---------------------------------------------------------------- value and choice checks

uint32_t OptCheckValueAgainstNode(ItemRecord* item, uint16_t itemId, uint32_t value, DriverContext* ctx,
                                  const ModelNode* node) {
    if (item == nullptr) item = OptFindItem(ctx, itemId);
    uint32_t result = check_value(item, itemId, value, ctx, node);
    if (CoreGetFlavour() != CoreFlavour::Interface) {
        if ((itemId == ITEM_qdmUserPrintMacro && value == kUserMacroPreset) ||
            (itemId == ITEM_qdmColorMode && value == kColorModeUnset))
            result = VALUE_CHECK_OK;
    }
    return result;
}

uint32_t OptCheckValueForItem(ItemRecord* item, uint16_t itemId, uint32_t value, DriverContext* ctx) {
    return OptCheckValueAgainstNode(item, itemId, value, ctx, MdlGetActiveFeatureNode(itemId, ctx));
}

namespace {

// The choice check; judgeExclusion false: a choice the rules exclude passes.
BOOL check_choice(ItemRecord* item, uint16_t itemId, uint32_t value, DriverContext* ctx, bool judgeExclusion) {
    if (item == nullptr) item = OptFindItem(ctx, itemId);
    const ModelNode* node = MdlGetActiveFeatureNode(itemId, ctx);
    if (node == nullptr) return TRUE;
    uint32_t result = VALUE_CHECK_INVALID;
    if (check_type(node, value, &result) == TypeStep::Decided) return result == VALUE_CHECK_OK ? TRUE : FALSE;
    uint32_t test = value;
    if (!map_to_ui(ctx, item, value, &test)) return FALSE;
    const ChoiceRecord* choices = node_choices(node);
    if (choices == nullptr) return listless_accepts(item, test) ? TRUE : FALSE;
    if (!OptChoiceListHas(choices, test)) return FALSE;
    return judgeExclusion && MdlIsChoiceExcluded(node, test, ctx) != 0 ? FALSE : TRUE;
}

// The item test of the choice check (see OptCheckChoiceValue).
uint32_t check_choice_value(uint16_t itemId, uint32_t value, DriverContext* ctx, bool judgeExclusion) {
    ItemRecord* item = OptFindItem(ctx, itemId);
    if (item == nullptr || item->symbol == 0) return ITEM_CHECK_NO_ITEM;
    const ModelNode* node = MdlGetActiveFeatureNode(itemId, ctx);
    if (node == nullptr || MdlReadU16(node, MDL_NODE_TYPE) == MDL_TYPE_UNKNOWN) return ITEM_CHECK_NO_NODE;
    return check_choice(item, itemId, value, ctx, judgeExclusion) ? ITEM_CHECK_PASSED : ITEM_CHECK_FAILED;
}

}  // namespace

BOOL OptIsValueSelectable(ItemRecord* item, uint16_t itemId, uint32_t value, DriverContext* ctx) {
    return check_choice(item, itemId, value, ctx, true);
}

BOOL OptChoiceListHas(const ChoiceRecord* first, uint32_t value) {
    const uint16_t wanted = static_cast<uint16_t>(value);
    for (const uint8_t* choice = reinterpret_cast<const uint8_t*>(first); choice != nullptr;
         choice = MdlReadRef(choice, MDL_CHOICE_NEXT))
        if (MdlReadU16(choice, MDL_CHOICE_VALUE) == wanted) return TRUE;
    return FALSE;
}

BOOL OptIsBooleanValue(uint32_t value) { return value <= 1 ? TRUE : FALSE; }

BOOL OptIsInNumericRange(const NumericRange* range, int32_t value) {
    if (range == nullptr) return FALSE;
    const int32_t minimum = MdlReadI32(range, MDL_NUM_MINIMUM);
    const int32_t maximum = MdlReadI32(range, MDL_NUM_MAXIMUM);
    return (minimum <= value && value <= maximum) ? TRUE : FALSE;
}

uint32_t OptCheckChoiceValue(uint16_t itemId, uint32_t value, DriverContext* ctx) {
    return check_choice_value(itemId, value, ctx, true);
}

uint32_t OptCheckFeatureChoice(uint16_t itemId, uint32_t value, DriverContext* ctx) {
    return check_choice_value(itemId, value, ctx, false);
}

uint32_t OptCheckItemValue(uint16_t itemId, uint32_t value, DriverContext* ctx) {
    ItemRecord* item = OptFindItem(ctx, itemId);
    if (item == nullptr || item->symbol == 0) return ITEM_CHECK_NO_ITEM;
    const ModelNode* node = MdlGetActiveFeatureNode(itemId, ctx);
    if (node == nullptr) return ITEM_CHECK_NO_NODE;
    const uint32_t result = OptCheckValueAgainstNode(item, itemId, value, ctx, node);
    return result == VALUE_CHECK_OK || result == VALUE_CHECK_GREYED ? ITEM_CHECK_PASSED : ITEM_CHECK_FAILED;
}

BOOL OptIsValidDmPaperSize(int16_t value, DriverContext* ctx) {
    const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(value));
    return OptCheckChoiceValue(ITEM_dmPaperSize, v, ctx) == ITEM_CHECK_PASSED ? TRUE : FALSE;
}

// ---------------------------------------------------------------- paper predicates

BOOL OptIsStandardPaperSize(int32_t value, const DriverContext* ctx) {
    (void)ctx;
    constexpr int32_t kLastStandardPaper = 118;  // DMPAPER_PENV_10_ROTATED
    if (value >= 1 && value <= kLastStandardPaper) return TRUE;
    return OptIsAllowedValue(ITEM_dmPaperSize, value);
}

BOOL OptIsUserPaperCode(int32_t code, const DriverContext* ctx) {
    if (code == 0) return FALSE;
    const uint32_t count = StgGetPaperCodeMapCount(ctx);
    for (uint32_t index = 0; index < count; ++index)
        if (StgPaperCodeFromIndex(index, count, ctx) == code) return TRUE;
    return FALSE;
}

BOOL OptIsUserSourcePaperCode(int32_t code, DriverContext* ctx) {
    if (!OptIsUserPaperCode(code, ctx)) return FALSE;
    if (code == DMPAPER_USER) return TRUE;  // a program's own size, whatever the list
    return OptCheckFeatureChoice(ITEM_dmPaperSize, static_cast<uint32_t>(code), ctx) != ITEM_CHECK_FAILED ? TRUE
                                                                                                      : FALSE;
}

// The custom print size's code, sized by its own items.
constexpr int32_t kCustomOutputPaper = 448;

BOOL OptIsUserPaperSizeDefined(int32_t code, DriverContext* ctx) {
    if (!StgIsFreeSizePaperCode(code) && code != kCustomOutputPaper) return TRUE;
    // Without a work area there is no size cache to tell: the code stands.
    if (ctx == nullptr || ctx->work == nullptr) return TRUE;
    StgLoadAllFreeSizes(ctx);
    const uint32_t index = StgIndexFromPaperCode(code, ctx);
    StgCacheCustomPaper(ctx, code, index);
    const FreeSizeEntry* entry = StgGetFreeSizeEntry(ctx, index);
    if (entry == nullptr) return TRUE;  // no memory for the cache: nothing known
    return entry->width > 0 && entry->length > 0 ? TRUE : FALSE;
}

BOOL OptIsOutputPaperSameAsSource(int32_t code, const DriverContext* ctx) {
    (void)ctx;
    return code == OUT_PAPER_SAME ? TRUE : FALSE;
}

BOOL OptIsCustomPaperCode(int32_t code, const DriverContext* ctx) {
    (void)ctx;
    return code > 0 && MdlIsCustomPaperCode(static_cast<uint32_t>(code)) ? TRUE : FALSE;
}

// ---------------------------------------------------------------- N-up kinds

uint32_t OptNupKindOfType(uint32_t nupType) {
    // Column legend: first type, last type, kind; ranges do not overlap.
    struct KindRange {
        uint32_t first, last, kind;
    };
    static const KindRange kKinds[] = {
        {1, 3, 1},         {33, 34, 2},   {37, 38, 2},   {65, 66, 3},   {69, 70, 3},
        {97, 98, 4},       {101, 102, 4}, {129, 130, 11}, {161, 164, 10}, {32769, 32771, 9},
    };
    for (const KindRange& r : kKinds)
        if (nupType >= r.first && nupType <= r.last) return r.kind;
    return 0;
}

// ---------------------------------------------------------------- device-mode fields

DEVMODEW* OptResolveDevmode(const DriverContext* ctx, DEVMODEW* dm) {
    if (dm != nullptr) return dm;
    if (ctx == nullptr || ctx->values == nullptr) return nullptr;
    return reinterpret_cast<DEVMODEW*>(ctx->values);
}

void OptWriteDmField(DriverContext* ctx, DEVMODEW* dm, uint16_t itemId, int64_t value) {
    if (dm == nullptr) return;
    for (const DmField& field : kDmFields) {
        if (field.item != itemId) continue;
        if (is_context_block(ctx, dm)) {
            OptSetItemValue(ctx, itemId, value);
        } else if (field.size == 2) {
            const auto v = static_cast<int16_t>(value);
            std::memcpy(reinterpret_cast<uint8_t*>(dm) + field.offset, &v, sizeof v);
        } else {
            const auto v = static_cast<uint32_t>(value);
            std::memcpy(reinterpret_cast<uint8_t*>(dm) + field.offset, &v, sizeof v);
        }
        return;
    }
}

void OptUpdateDmFields(DriverContext* ctx, DEVMODEW* dm, uint32_t clear, uint32_t set) {
    if (dm == nullptr) return;
    OptWriteDmField(ctx, dm, ITEM_dmFields, (dm->dmFields & ~clear) | set);
}

// ---------------------------------------------------------------- device-mode synchronisers

void OptSyncDmDuplex(DEVMODEW* dm, DriverContext* ctx) {
    dm = OptResolveDevmode(ctx, dm);
    if (dm == nullptr || ctx == nullptr) return;
    if (value_of(ctx, ITEM_qdmFuncSelectDuplex) == 0) {
        OptWriteDmField(ctx, dm, ITEM_dmDuplex, DMDUP_SIMPLEX);
        return;
    }
    if (value_of(ctx, ITEM_wdmCustomFunc0) != 0 && dm->dmDuplex != DMDUP_VERTICAL && dm->dmDuplex != DMDUP_HORIZONTAL)
        return;
    const int32_t type = i32_of(ctx, ITEM_qdmDuplexType);
    const bool landscape = dm->dmOrientation == DMORIENT_LANDSCAPE;
    constexpr uint16_t kShortEdgeTypes = 0;  // fixed code list 0: the duplex types 1, 17 and 20
    short duplex = DMDUP_SIMPLEX;
    if (type != 0) {
        const bool listed = OptIsInFixedCodeList(kShortEdgeTypes, type) != 0;
        duplex = listed == landscape ? DMDUP_VERTICAL : DMDUP_HORIZONTAL;
    }
    OptWriteDmField(ctx, dm, ITEM_dmDuplex, duplex);
}

void OptSyncDmMediaType(DEVMODEW* dm, DriverContext* ctx) {
    dm = OptResolveDevmode(ctx, dm);
    if (dm == nullptr || ctx == nullptr) return;
    OptWriteDmField(ctx, dm, ITEM_dmMediaType, OptValueAsU32(value_of(ctx, ITEM_qdmMediaType)));
}

void OptSyncResolutionFromQuality(DEVMODEW* dm, DriverContext* ctx) {
    dm = OptResolveDevmode(ctx, dm);
    if (dm == nullptr || ctx == nullptr) return;
    const int16_t v = dm->dmPrintQuality;
    OptWriteDmField(ctx, dm, ITEM_dmYResolution, v);
    OptSetItemValue(ctx, ITEM_qdmDstResolutionW, v);
    OptSetItemValue(ctx, ITEM_qdmDstResolutionH, v);
}

void OptSyncResolutionFromDst(DEVMODEW* dm, DriverContext* ctx) {
    dm = OptResolveDevmode(ctx, dm);
    if (dm == nullptr || ctx == nullptr) return;
    const int64_t v = value_of(ctx, ITEM_qdmDstResolutionW);
    OptSetItemValue(ctx, ITEM_qdmDstResolutionH, v);
    OptWriteDmField(ctx, dm, ITEM_dmPrintQuality, v);
    OptWriteDmField(ctx, dm, ITEM_dmYResolution, v);
}

// ---------------------------------------------------------------- small routines

int32_t OptGetActiveWatermarkId(const DriverContext* ctx) {
    if (value_of(ctx, ITEM_qdmFuncSelectWaterMark) == 0) return -1;
    return i32_of(ctx, ITEM_qdmWmID);
}

int32_t OptGetSelectedUserMacroIndex(const DriverContext* ctx) {
    constexpr int32_t kFirstUserMacroUi = 135;
    if (value_of(ctx, ITEM_qdmUseUserMacro) != 1) return -1;
    return OptValueAsI32(OptGetItemUiValueById(ctx, ITEM_qdmUserPrintMacro, nullptr)) - kFirstUserMacroUi;
}

BOOL OptApplySelectedUserQuality(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    if (value_of(ctx, ITEM_qdmUseUserMacro) != 1) return FALSE;
    const uint32_t n = OptValueAsU32(value_of(ctx, ITEM_qdmUserPrintMacro));
    if (!quality_list_selectable(n)) return FALSE;
    WCHAR key[32];
    if (StgFormatQualityKey(key, std::size(key), n - kQualityListFirst)[0] == 0) return FALSE;
    WCHAR iniPath[MAX_PATH];
    lstrcpynW(iniPath, OptGetSettingsIniPath(ctx), MAX_PATH);
    if (iniPath[0] == 0) return FALSE;
    WCHAR path[MAX_PATH];
    StgIniReadString(StgGetPrinterSectionName(ctx), key, TEXT(""), path, MAX_PATH, iniPath);
    // No list stored under the key, or one that may not be read: nothing
    // to import.
    if (path[0] == 0 || !StgConfineSettingsFile(path, STG_FILE_READ, nullptr, 0, ctx)) return FALSE;
    const BOOL imported = StgImportRestoreFile(ctx->printer, path, kQualityImportFlags, ctx);
    // A merge that keeps excluded values re-applies the list under its name;
    // the renderer never shows it.
    if ((ctx->work->mergeFlags & kMergeKeepsExcluded) != 0 && CoreGetFlavour() != CoreFlavour::Renderer)
        StgLoadQualityName(ctx, key);
    return imported;
}

uint32_t OptApplyRulesForAllItems(DriverContext* ctx) {
    if (ctx == nullptr || ctx->items == nullptr) return 0;
    uint32_t count = 0;
    for (uint32_t index = 0; index < ctx->items->count; ++index) {
        const ModelNode* node = MdlGetItemFeatureNode(ctx, index);
        if (node == nullptr) continue;
        MdlRunFeatureTransacts(node, ctx);
        ++count;
    }
    return count;
}

uint32_t OptRunItemTransacts(DriverContext* ctx, uint16_t itemId) {
    const ModelNode* node = MdlGetActiveFeatureNode(itemId, ctx);
    return node != nullptr ? MdlRunFeatureTransacts(node, ctx) : 0;
}

void OptRaiseExtEvent11(DriverContext* ctx) { OptBroadcastModuleEvent(ctx, OPT_EVENT_REVALIDATE_CHAPTERS, nullptr); }

void OptRaiseExtEvent13(DriverContext* ctx) { OptBroadcastModuleEvent(ctx, OPT_EVENT_PREPARE_CHAPTERS_IF_ON, nullptr); }
