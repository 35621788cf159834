// The set and confirm handlers of the ordinary status commands, and the
// status rows they fill (items, primary item, handlers).
//
// A set handler checks every value of the caller's record against the model
// (OptCheckItemValue: only 1 accepts) before it writes the items; the status
// core (api_status_core.cpp) has preset error 7, reloaded the stored values
// before the call, runs the rules afterwards and rolls everything back when a
// handler or its confirm handler answers -1. Handlers that try a value under
// other settings first (function trials, covers) take a device-mode snapshot
// and put it back themselves. Records are read through api_records.h: u32
// values, i16 colour values, texts only within their fields. Writes: option
// items; the settings INI (job actions, preview); the caller's record only
// in the header and footer set (unknown flag bits cleared).

#include <iterator>

#include "api.h"
#include "api_item_access.h"
#include "api_records.h"
#include "model/mdl_eval.h"
#include "model/mdl_features.h"
#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "option/opt_checks.h"
#include "option/opt_devmode.h"
#include "settings/settings.h"

namespace {

using api_item::get;
using api_item::is_on;
using api_item::ok;
using api_item::put;
using api_item::refuse;

// ---------------------------------------------------------------- item access

bool ok_i16(DriverContext* ctx, uint16_t item, int16_t value) {
    // The value is widened with its sign before the check, so -5 reaches the model check as
    // 0xFFFFFFFB and not as 0x0000FFFB, which would read as 65531.
    return ok(ctx, item, static_cast<uint32_t>(static_cast<int32_t>(value)));
}

uint32_t u32(const void* rec, ApiRecField f) { return ApiRecGetU32(rec, f); }
uint32_t value_of(const void* rec) { return ApiRecGetU32(rec, REC_VALUE); }
uint32_t switch_of(const void* rec) { return ApiRecGetU32(rec, REC_SWITCH); }
// A length in 0.1 mm as 1200-dpi dots.
uint32_t tenth_mm_to_dots(uint32_t value) { return OptUserUnitsToDots(1, value, 1200); }

// The text of a record field as UTF-16 for a text item; 0 when the field has no NUL.
constexpr int kTextChars = 264;

// The walk goes on until both texts have ended. A shorter text shows its NUL against a character
// of the longer one and the two differ there, so neither pointer runs past its own end: "AB"
// against "ABC" stops at the third step, 0 against C.
bool texts_equal(const WCHAR* a, const WCHAR* b) {
    for (; *a != 0 || *b != 0; ++a, ++b)
        if (*a != *b) return false;
    return true;
}

// 1 when the item's text equals the record field's text.
bool item_text_is(DriverContext* ctx, uint16_t itemId, const void* rec, ApiRecField f) {
    WCHAR want[kTextChars];
    // Zero-filled so that the comparison has a terminated text to read whatever part of the buffer
    // the item's text fills.
    WCHAR have[1100] = {};
    const ItemRecord* item = OptFindItem(ctx, itemId);
    // A missing item or a field that gives no text counts as "not equal", so the confirm handler
    // that asked answers -1.
    if (item == nullptr || !ApiRecGetWideText(rec, f, want, kTextChars)) return false;
    if (OptGetItemText(ctx, item, have) == nullptr) return false;
    // The last element is forced to 0, so texts_equal ends inside the buffer even when the item's
    // text takes up its whole length.
    have[std::size(have) - 1] = 0;
    return texts_equal(want, have);
}

// The item := the record field's text (cut to the item's width by the store).
bool put_text(DriverContext* ctx, uint16_t itemId, const void* rec, ApiRecField f) {
    WCHAR text[kTextChars];
    ItemRecord* item = OptFindItem(ctx, itemId);
    // On false nothing has been stored. set_header turns this into -1, although by then it has
    // already written other items.
    if (item == nullptr || !ApiRecGetWideText(rec, f, text, kTextChars)) return false;
    OptSetItemText(ctx, item, text);
    return true;
}

// 1 when the item's feature node exists and the rules grey the feature as a whole.
bool feature_greyed(DriverContext* ctx, uint16_t itemId) {
    // A missing node answers false, the same as a feature that is present and free. A caller for
    // which the feature has to exist must look for the node itself, as set_margin_group does.
    const ModelNode* node = ApiFindFeatureNode(itemId, ctx);
    return node != nullptr && MdlIsChoiceGreyed(node, 0, ctx);
}

// ---------------------------------------------------------------- the rows

// Per-status data of the families: the item a plain set writes, the
// dmFields bit it sets, the capability whose answer gates the set.
struct StatusData {
    uint32_t id;
    // For statuses 20, 21 and 51 this is the type item, while their row in kEntries has the
    // function switch as primary item. set_function needs the type here, because it takes the
    // switch from ApiFindStatusOnOffItem.
    uint16_t item;      // the value's item (the row's primary item)
    // Read by set_plain alone; a bit entered for a status with another set handler has no effect.
    uint32_t dmField;   // 0 = none
    // Asked through gate_holds by set_plain, set_action and the colour gates. The other set
    // handlers do not look at this column, so a gate added here for one of their statuses does
    // nothing by itself.
    uint32_t capsGate;  // 0 = none: must report neither -1 nor 0
};
// A status whose handler goes through data_of or item_of needs a row here as well as one in
// kEntries, or the handler answers -1. Statuses with several sub-values, such as 11 or 14, name
// their items in the handlers and have no row.
const StatusData kData[] = {
    // status, item, dmFields bit, gating capability
    {2, ITEM_dmDefaultSource, DM_DEFAULTSOURCE, 0},
    {3, ITEM_qdmMediaType, 0, 0},
    {4, ITEM_qdmOutputTrayID, 0, 0},
    {5, ITEM_dmColor, DM_COLOR, 0},
    {6, ITEM_dmOrientation, DM_ORIENTATION, 0},
    {9, ITEM_dmCopies, DM_COPIES, 0},
    {20, ITEM_qdmStapleType, 0, 0},
    {21, ITEM_qdmPunchType, 0, 0},
    {22, ITEM_qdmExtOutputDirection, 0, 0},
    {23, ITEM_qdmExtOutputOrderly, 0, 0},
    {24, ITEM_qdmExtOutputWhitePaper, 0, 0},
    {25, ITEM_qdmEmulation, 0, 0},
    {27, ITEM_qdmExtPrintArea, 0, 0},
    {29, ITEM_qdmActionMarge, 0, 0},
    {30, ITEM_qdmActionProof, 0, 0},
    {31, ITEM_qdmActionSecurity, 0, 0},
    {32, ITEM_qdmActionStored, 0, 0},
    {33, ITEM_qdmActionOverlay, 0, 0},
    {38, ITEM_qdmAdjustMode, 0, 0},
    {39, ITEM_qdmColorMode, 0, 0},
    {40, ITEM_qdmBrightness, 0, 0},
    {41, ITEM_qdmContrast, 0, 0},
    {42, ITEM_qdmSaturation, 0, 0},
    {45, ITEM_qdmExtOutput2A4Fit, 0, 0},
    {46, ITEM_qdmQualityFuncColorRevision, 0, 0},
    {48, ITEM_qdmExtOutputEMFSpool, 0, 0},
    {49, ITEM_qdmImagePrint, 0, 0},
    {51, ITEM_qdmFoldType, 0, 0},
    {52, ITEM_qdmFunc2SelectJobComplete, 0, 80},
    {53, ITEM_qdmFunc2SelectJobErr, 0, 81},
    {57, ITEM_qdmPreviewPrint, 0, 87},
    {69, ITEM_qdmFuncSelectMarginOverlap, 0, 0},
    {72, ITEM_qdmExtOutput2PaperFace, 0, 0},
    {73, ITEM_qdmFunc2SelectPageSeparation, 0, 0},
    {74, ITEM_qdmExtOutput2NearStandard, 0, 0},
    {76, ITEM_qdmActionPause, 0, 0},
    {77, ITEM_qdmActionSave, 0, 0},
    {78, ITEM_qdmActionPrintAndSave, 0, 0},
    {257, ITEM_qdmAdjustObject, 0, 0},
    {263, ITEM_qdmQualityFuncEcoColor, 0, 0},
    {265, ITEM_qdmColorMatching, 0, 276},
    {266, ITEM_qdmICMType, 0, 277},
    {267, ITEM_qdmICMIntent, 0, 278},
    {268, ITEM_qdmExtOutputprinterSide, 0, 280},
    {269, ITEM_qdmColorMatchingMode, 0, 281},
};

// A linear search in which the first matching id decides; null for a status without a row.
const StatusData* data_of(uint32_t id) {
    for (const StatusData& d : kData)
        if (d.id == id) return &d;
    return nullptr;
}
// 0 stands for "no row". The handlers that call this test for it before they touch the option
// items.
uint16_t item_of(uint32_t id) {
    const StatusData* d = data_of(id);
    return d != nullptr ? d->item : 0;
}
// The capability gate of the row: 1 when there is none or it holds.
bool gate_holds(DriverContext* ctx, uint32_t id) {
    // A status without a row passes the gate, so this test cannot stand in for the row test:
    // set_plain checks the row, set_action and set_colour check the item number next to it.
    const StatusData* d = data_of(id);
    return d == nullptr || d->capsGate == 0 || ApiCapsOffered(ctx, d->capsGate);
}

// ---------------------------------------------------------------- family 1: plain value

int set_plain(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    const StatusData* d = data_of(id);
    if (d == nullptr || !gate_holds(ctx, id)) return -1;
    // Status 266 depends on the state left by an earlier set: colour matching (status 265) must
    // already be on, or the value is refused before it is looked at.
    if (id == 266 && !is_on(ctx, ITEM_qdmColorMatching)) return -1;
    const uint32_t value = value_of(rec);
    if (!ok(ctx, d->item, value)) return -1;
    put(ctx, d->item, value);
    // The dmFields bit follows the value, so a refused value does not mark the DEVMODE member as
    // set. Statuses 2, 5, 6 and 9 have such a bit.
    if (d->dmField != 0) OptUpdateDmFields(ctx, nullptr, 0, d->dmField);
    return 1;
}

// The comparison runs after the rules, so a value that was accepted by the set handler but changed
// by a rule ends in -1 here. A status without a row in kData fails too, which is why each status
// that uses this handler needs one.
int confirm_plain(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    const uint16_t item = item_of(id);
    return item != 0 && value_of(rec) == get(ctx, item) ? 1 : -1;
}

// Used by statuses 34 and 66: what the rules make of the written items afterwards does not turn
// those sets into a failure.
int confirm_always(DriverContext*, uint32_t, void*, int32_t) { return 1; }

// ---------------------------------------------------------------- family 2: function with trial

// Switch 0 with an on/off item: the function off, nothing else read.
bool switched_off(DriverContext* ctx, uint32_t id, const void* rec) {
    // This is a test with a side effect. On true the on/off item is already 0 and the caller must
    // finish with success; on false nothing was written, either because the status has no on/off
    // item or because the switch is not 0.
    const uint16_t onOff = ApiFindStatusOnOffItem(id, nullptr);
    if (onOff == 0 || switch_of(rec) != 0) return false;
    put(ctx, onOff, 0);
    return true;
}

// The switch is handled before the value, so a record that turns the function off succeeds
// whatever its value field holds. For switch 1 the value must pass the plain check and then the
// trial with the function on, and the two items are written last.
int set_function(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    const uint16_t item = item_of(id);
    const uint16_t onOff = ApiFindStatusOnOffItem(id, nullptr);
    if (item == 0) return -1;
    if (switched_off(ctx, id, rec)) return 1;
    const uint32_t value = value_of(rec);
    // The trial must answer exactly 1. Its 0 covers both a value that fails once the function is
    // on and a status that has no on/off item.
    if (!ok(ctx, item, value) || ApiTrySetWithFunctionOn(ctx, id, item, value) != 1) return -1;
    put(ctx, item, value);
    if (onOff != 0) put(ctx, onOff, switch_of(rec));
    return 1;
}

// The function switch: an on/off item must exist; switch 0 passes; else the item must be on.
// Answers 1 (passed, nothing more to compare), 0 (go on comparing) or -1.
int switch_state(DriverContext* ctx, uint32_t id, const void* rec) {
    const uint16_t onOff = ApiFindStatusOnOffItem(id, nullptr);
    if (onOff == 0) return -1;
    // A record that asked for "off" ends the comparison here; its other fields were not used by
    // the set, so they may differ from the items.
    if (switch_of(rec) == 0) return 1;
    return is_on(ctx, onOff) ? 0 : -1;
}

// Folds the answers 1 and 0 of switch_state into success. For statuses 15, 18, 20, 21 and 51 this
// compares whether the function stayed on; the type that was set is not compared.
int confirm_switch(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    return switch_state(ctx, id, rec) >= 0 ? 1 : -1;
}

// ---------------------------------------------------------------- family 3: function with sub-values

bool scale_has_h(uint32_t type) { return type == 1 || type == 3; }

// Which sub-values count depends on the type: type 1 takes H, type 3 takes H and V, other types
// take neither. Version 2 and later add the centring. A type 1 record of version 2 therefore
// writes type, H and centring and leaves qdmScaleV as it was.
int set_scale(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    const uint32_t version = ApiGetAcceptedRecordVersion(id, rec);
    if (version == 0) return -1;
    if (switched_off(ctx, id, rec)) return 1;
    const uint32_t type = value_of(rec), h = u32(rec, REC_WORD8), v = u32(rec, REC_WORD12);
    const uint32_t centring = u32(rec, REC_WORD16);
    // The centring is checked for the types that scale by values and taken
    // for every type from version 2 (the confirmation compares it so).
    const bool withH = scale_has_h(type), withV = type == 3, withCentring = version >= 2;
    // All the checks stand together ahead of the first write, so a bad V does not leave a new type
    // and H behind.
    if (!ok(ctx, ITEM_qdmScaleType, type) || (withH && !ok(ctx, ITEM_qdmScaleH, h)) ||
        (withV && !ok(ctx, ITEM_qdmScaleV, v)) || (withH && withCentring && !ok(ctx, ITEM_qdmScaleCentering, centring)))
        return -1;
    put(ctx, ITEM_qdmScaleType, type);
    if (withH) put(ctx, ITEM_qdmScaleH, h);
    if (withV) put(ctx, ITEM_qdmScaleV, v);
    if (withCentring) put(ctx, ITEM_qdmScaleCentering, centring);
    put(ctx, ITEM_qdmFuncSelectScale, switch_of(rec));
    // Comes after the writes above, so the paper is recomputed with the new scale type and switch
    // already in the items.
    if (type == 2) OptRecomputePaper(ctx, 1);  // fit to paper
    return 1;
}

int confirm_scale(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    const int s = switch_state(ctx, id, rec);
    // 1 (switch off) and -1 (function not on) both end the comparison; 0 alone goes on to the
    // sub-values.
    if (s != 0) return s;
    const uint32_t version = ApiGetAcceptedRecordVersion(id, rec);
    const uint32_t type = value_of(rec);
    if (type != get(ctx, ITEM_qdmScaleType)) return -1;
    if (scale_has_h(type) && u32(rec, REC_WORD8) != get(ctx, ITEM_qdmScaleH)) return -1;
    if (type == 3 && u32(rec, REC_WORD12) != get(ctx, ITEM_qdmScaleV)) return -1;
    // Compared for every type from version 2, matching set_scale, which writes the centring even
    // for types whose centring it does not check.
    if (version >= 2 && u32(rec, REC_WORD16) != get(ctx, ITEM_qdmScaleCentering)) return -1;
    return 1;
}

// The separation sheet is taken from version 2 when capability 76 is offered, and the cycle only
// when the separation is 1. With separation 0 the item is written as 0 and the record's cycle is
// ignored, whatever it holds.
int set_sort(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    const uint32_t version = ApiGetAcceptedRecordVersion(id, rec);
    if (version == 0) return -1;
    if (switched_off(ctx, id, rec)) return 1;
    const uint32_t type = value_of(rec), separation = u32(rec, REC_WORD8), cycle = u32(rec, REC_WORD12);
    if (!ok(ctx, ITEM_qdmSortType, type)) return -1;
    const bool withSeparation = version >= 2 && ApiCapsOffered(ctx, 76);
    // Built on withSeparation, so an old record or a model without capability 76 cannot bring in a
    // cycle through whatever stands at REC_WORD12.
    const bool withCycle = withSeparation && separation == 1;
    if (withSeparation && !ok(ctx, ITEM_qdmExtOutput2SeparationSheet, separation)) return -1;
    if (withCycle && !ok(ctx, ITEM_qdmSeparationSheetCycle, cycle)) return -1;
    put(ctx, ITEM_qdmSortType, type);
    if (withSeparation) put(ctx, ITEM_qdmExtOutput2SeparationSheet, separation);
    if (withCycle) put(ctx, ITEM_qdmSeparationSheetCycle, cycle);
    put(ctx, ITEM_qdmFuncSelectSort, switch_of(rec));
    return 1;
}

int confirm_sort(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    const int s = switch_state(ctx, id, rec);
    if (s != 0) return s;
    // The same version and capability test as in set_sort: the field is compared just when the set
    // wrote it. Sort type and cycle are not part of this comparison.
    if (ApiGetAcceptedRecordVersion(id, rec) >= 2 && ApiCapsOffered(ctx, 76) &&
        u32(rec, REC_WORD8) != get(ctx, ITEM_qdmExtOutput2SeparationSheet))
        return -1;
    return 1;
}

// ---------------------------------------------------------------- family 4: cover and insert sheet

// 1 when the paper-type code names a choice of the item's feature that is neither excluded nor greyed.
bool paper_type_available(DriverContext* ctx, uint16_t item, uint32_t code) {
    // The code from the record is first turned into a choice number of the feature; 0 means that
    // no choice has this code, and then there is nothing to ask the rules about.
    const uint16_t choice = ApiFindChoiceByCode(ctx, item, code);
    return choice != 0 && ApiIsChoiceUsable(ctx, item, choice, 3);
}

int set_mark(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    if (switched_off(ctx, id, rec)) return 1;
    const uint32_t type = value_of(rec), tray = u32(rec, REC_WORD8);
    if (!ok(ctx, ITEM_qdmMarkPaperType, type) || !ok(ctx, ITEM_qdmMPInputTray, tray)) return -1;
    // An addition to the value check above: the type must also be a choice that can be used under
    // the settings in force now. No trial is run here, so no snapshot is needed.
    if (!paper_type_available(ctx, ITEM_qdmMarkPaperType, type)) return -1;
    put(ctx, ITEM_qdmMarkPaperType, type);
    put(ctx, ITEM_qdmMPInputTray, tray);
    put(ctx, ITEM_qdmFuncSelectMark, switch_of(rec));
    return 1;
}

// A hidden choice: the value check of the item answers greyed.
bool choice_hidden(DriverContext* ctx, uint16_t itemId, uint32_t value) {
    // Tells the greyed answer apart from the other outcomes of the check; ok would report just
    // accepted or not. A missing item counts as not hidden.
    ItemRecord* item = OptFindItem(ctx, itemId);
    return item != nullptr && OptCheckValueForItem(item, itemId, value, ctx) == VALUE_CHECK_GREYED;
}

// The cover type is judged with the requested tray in place. The tray is written for the trial,
// the type is tested, the settings are put back, and the accepted values are then written for
// good.
int set_cover(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    if (switched_off(ctx, id, rec)) return 1;
    const uint32_t type = value_of(rec), tray = u32(rec, REC_WORD8);
    if (!ok(ctx, ITEM_qdmCoverType, type) || !ok(ctx, ITEM_qdmCoverInputTray, tray)) return -1;
    // Taken after the plain checks, so the refusals above have nothing to restore.
    uint8_t* snapshot = ApiSnapshotDevmode(ctx);
    if (snapshot == nullptr) return refuse(ctx, QUMA_ERR_PRINTER);
    put(ctx, ITEM_qdmCoverInputTray, tray);
    // Type 3 is refused when the rules grey it with the new tray; for other types the plain check
    // above is enough at this point.
    bool accepted = !(type == 3 && choice_hidden(ctx, ITEM_qdmCoverType, type));
    const uint32_t duplex = get(ctx, ITEM_qdmDuplexType);
    // With duplex on and a duplex type of 17 to 19, the cover type must also be a usable choice.
    // Duplex type 18 triggers this test; duplex type 2, or duplex switched off, skips it.
    if (accepted && is_on(ctx, ITEM_qdmFuncSelectDuplex) && duplex >= 17 && duplex <= 19)
        accepted = paper_type_available(ctx, ITEM_qdmCoverType, type);
    // Runs for both outcomes and before the final writes. Written earlier, the accepted type and
    // tray would be undone by it.
    ApiRestoreDevmodeSnapshot(ctx, snapshot, 1);
    if (!accepted) return -1;
    put(ctx, ITEM_qdmCoverType, type);
    put(ctx, ITEM_qdmCoverInputTray, tray);
    put(ctx, ITEM_qdmFuncSelectCover, switch_of(rec));
    return 1;
}

// Statuses 12 and 13: the type at 4 and the tray at 8 against their items.
int confirm_cover(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    const int s = switch_state(ctx, id, rec);
    if (s != 0) return s;
    // Status 13 has its own set handler but shares this confirmation, so the pair of items is
    // chosen by the id.
    const uint16_t typeItem = id == 12 ? ITEM_qdmCoverType : ITEM_qdmMarkPaperType;
    const uint16_t trayItem = id == 12 ? ITEM_qdmCoverInputTray : ITEM_qdmMPInputTray;
    return value_of(rec) == get(ctx, typeItem) && u32(rec, REC_WORD8) == get(ctx, trayItem) ? 1 : -1;
}

// ---------------------------------------------------------------- family 5: N-up and duplex

// The N-up kind of an N-up type, by type range: {first, last, kind, lowest level}.
struct NupKindRow {
    // Both ends of a range belong to it.
    uint32_t first, last, kind;
    // Compared with ApiGetCurrentLevel: a level below this refuses the types of the row; 0 is used
    // for rows without a special demand.
    int level;
};
// The ranges do not overlap, so a type meets at most one row. Type 33 gives kind 2, type 130 gives
// kind 11 from level 15, and a type outside all ranges, such as 4, keeps kind 0. A new row must
// keep the ranges apart, because set_nup does not stop at the first hit.
const NupKindRow kNupKinds[] = {
    // types, kind, from level
    {1, 3, 1, 0},         {33, 34, 2, 0},       {37, 38, 2, 0},   {65, 66, 3, 0},   {69, 70, 3, 0},
    {97, 98, 4, 0},       {101, 102, 4, 0},     {129, 130, 11, 15}, {161, 163, 10, 15},
    {32769, 32772, 9, 0},
};
constexpr uint32_t kNupLineTypesBelow = 32769;  // the N-up types that draw page lines

// The kind is derived from the type and has to be in place before the type can be tried. It is
// therefore written first and taken back by hand when the trial or the line check fails.
int set_nup(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    const uint32_t version = ApiGetAcceptedRecordVersion(id, rec);
    if (version == 0) return -1;
    const uint32_t type = value_of(rec), line = u32(rec, REC_WORD8);
    // Stands before the switch test, so while the kind is locked a record with type 0 is refused
    // even when its switch is 0.
    if (type == 0 && OptIsNupKindLocked(ctx)) return -1;
    if (switched_off(ctx, id, rec)) return 1;
    if (!ok(ctx, ITEM_qdmNUPType, type)) return -1;
    uint32_t kind = 0;
    for (const NupKindRow& r : kNupKinds)
        if (type >= r.first && type <= r.last) {
            if (ApiGetCurrentLevel() < r.level) return -1;
            kind = r.kind;
        }
    // Kept for the failure path below; after the put this would be the only copy of the earlier
    // kind.
    const uint32_t oldKind = get(ctx, ITEM_qdmNUPPOSTKind);
    if (!ok(ctx, ITEM_qdmNUPPOSTKind, kind)) return -1;
    put(ctx, ITEM_qdmNUPPOSTKind, kind);
    const bool withLine = version >= 2 && type < kNupLineTypesBelow;
    // The trial takes its own snapshot after the new kind was written, so its restore brings back
    // the new kind and not the old one. That is why the old kind is put back separately when this
    // test fails.
    if (ApiTrySetWithFunctionOn(ctx, id, ITEM_qdmNUPType, type) != 1 || (withLine && !ok(ctx, ITEM_qdmNUPLine, line))) {
        put(ctx, ITEM_qdmNUPPOSTKind, oldKind);
        return -1;
    }
    put(ctx, ITEM_qdmNUPType, type);
    if (withLine) put(ctx, ITEM_qdmNUPLine, line);
    put(ctx, ITEM_qdmFuncSelectNup, switch_of(rec));
    return 1;
}

int confirm_nup(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    const int s = switch_state(ctx, id, rec);
    if (s != 0) return s;
    // The limit 0x8000 is 32768, the last type below kNupLineTypesBelow, so the line is compared
    // for the same types for which set_nup writes it. The type itself is not compared.
    if (ApiGetAcceptedRecordVersion(id, rec) >= 2 && value_of(rec) <= 0x8000 &&
        u32(rec, REC_WORD8) != get(ctx, ITEM_qdmNUPLine))
        return -1;
    return 1;
}

int set_duplex(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    const uint32_t type = value_of(rec);
    // With duplex locked, only a type listed by capability 104 may pass. The test stands before
    // the switch, so it also covers a record that wants to turn duplex off.
    if (OptIsDuplexLocked(ctx) && ApiCapsListHas(ctx, 104, type) != 1) return -1;
    if (switched_off(ctx, id, rec)) {
        // Turning the function off changes the duplex state as well, so this path needs the same
        // sync as the accepted type further down.
        OptSyncDmDuplex(nullptr, ctx);
        return 1;
    }
    if (!ok(ctx, ITEM_qdmDuplexType, type) || ApiTrySetWithFunctionOn(ctx, id, ITEM_qdmDuplexType, type) != 1)
        return -1;
    // Types 1 to 3 carry an odd and an even margin in the record; for other types the two fields
    // are neither checked nor written.
    const bool book = type >= 1 && type <= 3;
    // A margin of 100 (10 mm) is about 472 dots at 1200 dpi. The items hold dots, so both the
    // check and the write use the converted number.
    const uint32_t odd = tenth_mm_to_dots(u32(rec, REC_WORD8)), even = tenth_mm_to_dots(u32(rec, REC_WORD12));
    if (book && (!ok(ctx, ITEM_qdmMarginOdd, odd) || !ok(ctx, ITEM_qdmMarginEven, even))) return -1;
    put(ctx, ITEM_qdmDuplexType, type);
    put(ctx, ITEM_qdmFuncSelectDuplex, switch_of(rec));
    OptSyncDmDuplex(nullptr, ctx);
    if (book) {
        // The two margins belong to the margin function, so that function is switched on together
        // with them.
        put(ctx, ITEM_qdmFuncSelectMargin, 1);
        put(ctx, ITEM_qdmMarginOdd, odd);
        put(ctx, ITEM_qdmMarginEven, even);
    }
    return 1;
}

// ---------------------------------------------------------------- family 6: margin shift

int set_shift(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    // Direction and both distances are checked first, the distances after conversion to dots. The
    // record's switch is not read: an accepted shift turns the function on.
    const uint32_t direction = value_of(rec);
    const uint32_t x = tenth_mm_to_dots(u32(rec, REC_WORD8)), y = tenth_mm_to_dots(u32(rec, REC_WORD12));
    if (!ok(ctx, ITEM_qdmShiftDir, direction) || !ok(ctx, ITEM_qdmShiftMarginX, x) || !ok(ctx, ITEM_qdmShiftMarginY, y))
        return -1;
    put(ctx, ITEM_qdmShiftDir, direction);
    put(ctx, ITEM_qdmShiftMarginX, x);
    put(ctx, ITEM_qdmShiftMarginY, y);
    put(ctx, ApiFindStatusOnOffItem(id, nullptr), 1);
    return 1;
}

// ---------------------------------------------------------------- family 7: rotation

// The two layouts that a rotation mode 1 sets when the model offers them.
const struct {
    uint16_t item;
    ApiRecField field;
} kLayouts[] = {{ITEM_qdmNupLayout, REC_WORD12}, {ITEM_qdmBookLayout, REC_WORD16}};

// Version 1 knows the angle alone. Version 2 adds the mode and takes the angle only in mode 2.
// Version 3 adds the two layouts for mode 1. So in version 3 mode 2 writes angle and mode, and
// mode 1 writes the mode and whichever layouts can be used.
int set_rotation(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    const uint32_t version = ApiGetAcceptedRecordVersion(id, rec);
    if (version == 0) return -1;
    const uint32_t rotation = value_of(rec), mode = u32(rec, REC_WORD8);
    if (version == 1) {
        if (!ok(ctx, ITEM_qdmExtOutputPaperRotation, rotation)) return -1;
        put(ctx, ITEM_qdmExtOutputPaperRotation, rotation);
        return 1;
    }
    if (!ok(ctx, ITEM_qdmRotationMode, mode)) return -1;
    if (mode == 2) {
        if (!ok(ctx, ITEM_qdmExtOutputPaperRotation, rotation)) return -1;
        put(ctx, ITEM_qdmExtOutputPaperRotation, rotation);
    }
    // Finishes version 2 for each accepted mode, and mode 2 for the later versions; the angle for
    // mode 2 was written just above.
    if (version == 2 || mode == 2) {
        put(ctx, ITEM_qdmRotationMode, mode);
        return 1;
    }
    // Another accepted mode in a later version writes nothing here. For version 3 confirm_rotation
    // still compares the mode, so such a set holds only if the item already has that mode.
    if (mode != 1) return 1;
    put(ctx, ITEM_qdmRotationMode, 1);
    for (const auto& l : kLayouts) {
        // A layout that cannot be used is passed over, and the record's value for it is ignored
        // rather than refused.
        if (!ApiIsChoiceUsable(ctx, l.item, 0, 3)) continue;
        // At this point the mode, and perhaps the first layout, is already written. The -1 relies
        // on the status core to roll these back.
        if (!ok(ctx, l.item, u32(rec, l.field))) return -1;
        put(ctx, l.item, u32(rec, l.field));
    }
    return 1;
}

int confirm_rotation(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    const uint32_t version = ApiGetAcceptedRecordVersion(id, rec);
    const uint32_t rotation = value_of(rec), mode = u32(rec, REC_WORD8);
    const bool rotationSet = rotation == get(ctx, ITEM_qdmExtOutputPaperRotation);
    const bool modeSet = mode == get(ctx, ITEM_qdmRotationMode);
    if (version == 1) return rotationSet ? 1 : -1;
    // The mode must match in any case; the angle counts only in mode 2, because set_rotation
    // ignores it in the others.
    if (version == 2) return (mode != 2 || rotationSet) && modeSet ? 1 : -1;
    if (version != 3) return 1;
    if (mode == 2) return rotationSet && modeSet ? 1 : -1;
    if (!modeSet) return -1;
    for (const auto& l : kLayouts)
        if (ApiIsChoiceUsable(ctx, l.item, 0, 3) && u32(rec, l.field) != get(ctx, l.item)) return -1;
    return 1;
}

// ---------------------------------------------------------------- family 8: job actions

int set_action(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    // Writes the value twice, first to the option item and then to the settings INI. The
    // capability gate and the value check come before both.
    const uint16_t itemId = item_of(id);
    if (itemId == 0 || !gate_holds(ctx, id)) return -1;
    // Status 29 is refused as long as the companion application is not installed, even if the
    // model would accept the value.
    if (id == 29 && !StgIsCompanionAppInstalled(COMPANION_APP_JOB_BINDER, ctx)) return -1;
    const uint32_t value = value_of(rec);
    if (!ok(ctx, itemId, value)) return -1;
    put(ctx, itemId, value);
    // Looked up for the INI writers, which receive the item record. The put above must come first
    // so that the record they are given already holds the new value.
    ItemRecord* item = OptFindItem(ctx, itemId);
    // The preview (status 57) goes to the INI as an ordinary item, the other job statuses as
    // actions.
    if (id == 57) StgWriteItem(ctx->printer, ctx, item, OptGetSettingsIniPath(ctx));
    else ApiWriteItemAsAction(ctx, item, OptGetSettingsIniPath(ctx));
    return 1;
}

// ---------------------------------------------------------------- family 9: resolution

int set_resolution(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    const uint32_t value = value_of(rec);
    // The model decides what the record's value means. Kind 1 takes it directly as the item value;
    // kind 0 takes it as a key into the resolution table; anything else has no resolution to set
    // and is refused with the printer error.
    switch (ApiGetResolutionKind(ctx)) {
    case 1:
        if (!ok(ctx, ITEM_qdmDstResolutionBoth, value)) return -1;
        put(ctx, ITEM_qdmDstResolutionBoth, value);
        // Called after the write, so the resolution rules work on the new value.
        ApiRunResolutionTransacts(ctx);
        break;
    case 0: {
        // Only the low 16 bits select the entry: 0x00010003 looks up 3. What is stored is the
        // entry's horizontal dpi, not the number the caller gave.
        const ResolutionEntry* r = OptFindResolution(static_cast<uint16_t>(value & 0xFFFF));
        if (r == nullptr) return refuse(ctx, QUMA_ERR_PRINTER);
        if (!ok(ctx, ITEM_qdmDstResolutionW, r->xDpi)) return -1;
        put(ctx, ITEM_qdmDstResolutionW, r->xDpi);
        break;
    }
    default:
        return refuse(ctx, QUMA_ERR_PRINTER);
    }
    // Common to both kinds, so the values derived from the target resolution follow whichever item
    // was written.
    OptSyncResolutionFromDst(nullptr, ctx);
    return 1;
}

// ---------------------------------------------------------------- family 10: colour planes

constexpr uint16_t kPlanes[] = {ITEM_qdmPlaneUseCMYKCyan, ITEM_qdmPlaneUseCMYKMagenta, ITEM_qdmPlaneUseCMYKYellow,
                                ITEM_qdmPlaneUseCMYKBlack};
// Paired with kPlanes by index: cyan is read from REC_VALUE, black from REC_WORD16. Reordering one
// array means reordering the other.
constexpr ApiRecField kPlaneFields[] = {REC_VALUE, REC_WORD8, REC_WORD12, REC_WORD16};
// Catches a differing number of entries at build time; it cannot catch a wrong order.
static_assert(std::size(kPlanes) == std::size(kPlaneFields));

// Two passes: the first checks the four planes and notes whether one is in use, the second writes.
// 0, 0, 0, 1 is accepted when the model allows it; four zeros are refused, since no plane would be
// left to print with.
int set_planes(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    bool any = false;
    for (size_t i = 0; i < std::size(kPlanes); ++i) {
        const uint32_t v = u32(rec, kPlaneFields[i]);
        if (!ok(ctx, kPlanes[i], v)) return -1;
        any = any || v != 0;
    }
    if (!any) return -1;
    for (size_t i = 0; i < std::size(kPlanes); ++i) put(ctx, kPlanes[i], u32(rec, kPlaneFields[i]));
    return 1;
}

int confirm_planes(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    for (size_t i = 0; i < std::size(kPlanes); ++i)
        if (u32(rec, kPlaneFields[i]) != get(ctx, kPlanes[i])) return -1;
    return 1;
}

// ---------------------------------------------------------------- family 11: colour values

constexpr uint32_t kColourModeByPrinter = 255;  // status 39: the printer's own colour mode

// The gates of the colour-matching statuses: capability and qdmColorMatching.
bool colour_gate_holds(DriverContext* ctx, uint32_t id, int16_t value) {
    // Statuses 267 and 269 need opposite states of colour matching: 267 is accepted while it is
    // on, 269 while it is off. Other ids depend on the capability gate alone.
    if (!gate_holds(ctx, id)) return false;
    if (id == 267) return is_on(ctx, ITEM_qdmColorMatching);
    if (id == 269) {
        if (is_on(ctx, ITEM_qdmColorMatching)) return false;
        // The list operation fills in the number of profiles, which sets the upper end of the
        // range for status 269.
        ApiListArgs profiles{};
        if (!ApiListOperation(ctx, API_LIST_CMM_COUNT, &profiles)) return false;
        // With 3 profiles the accepted values run from 0 to 202. The test for a negative value
        // comes before the cast to unsigned.
        return value >= 0 && static_cast<uint32_t>(value) < 200 + profiles.words[0];
    }
    return true;
}

// The value is checked against the status's own item but written to the one ApiMapAdjustValue
// names for it. confirm_colour uses the same mapping, so the two must be changed together.
int set_colour(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    const uint16_t item = item_of(id);
    const int16_t value = ApiRecGetI16(rec, REC_COLOUR_VALUE);
    if (item == 0 || !colour_gate_holds(ctx, id, value)) return -1;
    if (!ok_i16(ctx, item, value)) return -1;
    // The printer's own mode has to pass more than the value check: capability 61 must list it,
    // and it is refused while qdmAdjustMode is 1 unless qdmAdjustObject is 2.
    if (id == 39 && static_cast<uint16_t>(value) == kColourModeByPrinter) {
        const int listed = ApiCapsListHas(ctx, 61, kColourModeByPrinter);
        if (listed != 1) return -1;
        if (get(ctx, ITEM_qdmAdjustMode) == 1 && get(ctx, ITEM_qdmAdjustObject) != 2) return -1;
    }
    put(ctx, ApiMapAdjustValue(ctx, item), value);
    return 1;
}

int confirm_colour(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    const uint16_t item = item_of(id);
    if (item == 0) return -1;
    // The item is cut back to 16 signed bits so that negative values compare correctly: an item
    // holding 0xFFFFFFFB reads as -5, the same as the record's i16.
    const int16_t have = static_cast<int16_t>(get(ctx, ApiMapAdjustValue(ctx, item)));
    return ApiRecGetI16(rec, REC_COLOUR_VALUE) == have ? 1 : -1;
}

constexpr uint16_t kBalance[] = {ITEM_qdmColorBalanceR, ITEM_qdmColorBalanceG, ITEM_qdmColorBalanceB};
// Same order as kBalance; the loops below pair the two arrays by index.
constexpr ApiRecField kBalanceFields[] = {REC_BALANCE_RED, REC_BALANCE_GREEN, REC_BALANCE_BLUE};

int set_balance(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    // The three channels are checked on their own items before the first one is written, so a bad
    // blue value leaves red and green alone.
    for (size_t i = 0; i < std::size(kBalance); ++i)
        if (!ok_i16(ctx, kBalance[i], ApiRecGetI16(rec, kBalanceFields[i]))) return -1;
    // The writes go to the mapped items, as in set_colour, and confirm_balance reads them back
    // through the same mapping.
    for (size_t i = 0; i < std::size(kBalance); ++i)
        put(ctx, ApiMapAdjustValue(ctx, kBalance[i]), ApiRecGetI16(rec, kBalanceFields[i]));
    return 1;
}

int confirm_balance(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    for (size_t i = 0; i < std::size(kBalance); ++i)
        if (ApiRecGetI16(rec, kBalanceFields[i]) != static_cast<int16_t>(get(ctx, ApiMapAdjustValue(ctx, kBalance[i]))))
            return -1;
    return 1;
}

// ---------------------------------------------------------------- family 12: header and footer

// One part of the header or footer: its flag, on/off item, position and form.
struct HeaderPart {
    // The bit in HF_FLAGS that turns this part on; position and form in the record count only when
    // it is set.
    uint32_t flag;
    uint16_t onOff, position, form;
    // Where the record keeps the position and form that belong to the two items above.
    ApiRecField positionField, formField;
};
const HeaderPart kHeaderParts[] = {
    {HF_FLAG_DATE, ITEM_qdmHFFuncSelectDate, ITEM_qdmHFDatePosi, ITEM_qdmHFDateForm, HF_DATE_POSITION, HF_DATE_FORM},
    {HF_FLAG_PAGE, ITEM_qdmHFFuncSelectPage, ITEM_qdmHFPagePosi, ITEM_qdmHFPageForm, HF_PAGE_POSITION, HF_PAGE_FORM},
    {HF_FLAG_STRING, ITEM_qdmHFFuncSelectString, ITEM_qdmHFStrPosi, ITEM_qdmHFStrForm, HF_STRING_POSITION,
     HF_STRING_FORM},
};
// Bits outside this mask are dropped by both the set and the confirm handler.
constexpr uint32_t kHeaderFlags = HF_FLAG_DATE | HF_FLAG_PAGE | HF_FLAG_STRING;
constexpr uint32_t kStringFormText = 2;  // the string form that prints the record's string

bool header_has_string(uint32_t flags, const void* rec) {
    // A string part with another form does not print the record's text, so in that case the text
    // is neither demanded, stored nor compared.
    return (flags & HF_FLAG_STRING) != 0 && u32(rec, HF_STRING_FORM) == kStringFormText;
}

// Checks flags, parts, string, font and order in turn, then writes them in a similar order. Flags
// of 0 skip the font checks and simply turn the three parts off.
int set_header(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    const uint32_t version = ApiGetAcceptedRecordVersion(id, rec);
    // Header and footer depend on the margin feature, so they are refused when the rules grey that
    // feature as a whole.
    if (version == 0 || feature_greyed(ctx, ITEM_qdmFuncSelectMargin)) return -1;
    const uint32_t flags = u32(rec, HF_FLAGS) & kHeaderFlags;
    // The cleaned flags go back into the caller's record, so the caller can see which bits were
    // taken.
    ApiRecPutU32(rec, HF_FLAGS, flags);
    for (const HeaderPart& p : kHeaderParts)
        if ((flags & p.flag) != 0 &&
            (!ok(ctx, p.position, u32(rec, p.positionField)) || !ok(ctx, p.form, u32(rec, p.formField))))
            return -1;
    // For the text form an empty string is refused like an unusable one, because there would be
    // nothing to print.
    if (header_has_string(flags, rec) && ApiRecTextLength(rec, HF_STRING) <= 0) return -1;
    // Worked out once and used for both the check and the write, so the order is not written
    // without having been checked.
    const bool withOrder = flags != 0 && version >= 2 && ApiCapsOffered(ctx, 79);
    if (flags != 0) {
        const int32_t faceLength = ApiRecTextLength(rec, HF_FONT_NAME);
        // The length is tested before the raw pointer to the name is passed on. A negative length
        // ends in a plain -1, while an empty or uninstalled name reports the font error.
        if (faceLength < 0) return -1;
        const char* face = reinterpret_cast<const char*>(rec) + HF_FONT_NAME.offset;
        if (faceLength == 0 || !ApiIsFontInstalled(ctx, face)) return refuse(ctx, QUMA_ERR_FONT);
        if (!ok(ctx, ITEM_qdmHFFontPoint, u32(rec, HF_FONT_SIZE))) return -1;
        if (withOrder && !ok(ctx, ITEM_qdmHFFuncSelectOrder, u32(rec, HF_ORDER))) return -1;
    }
    // The on/off item is written for the three parts, so a part missing from the flags is turned
    // off. Its position and form keep their earlier values.
    for (const HeaderPart& p : kHeaderParts) {
        const bool on = (flags & p.flag) != 0;
        put(ctx, p.onOff, on ? 1 : 0);
        if (!on) continue;
        put(ctx, p.position, u32(rec, p.positionField));
        put(ctx, p.form, u32(rec, p.formField));
    }
    if (header_has_string(flags, rec) && !put_text(ctx, ITEM_qdmHFString, rec, HF_STRING)) return -1;
    // With no part on, the margin function, font and order stay as they are; in particular the
    // margin function is not switched off, since other settings use it too.
    if (flags == 0) return 1;
    put(ctx, ITEM_qdmFuncSelectMargin, 1);
    // A failure here comes after items were written; the -1 leaves it to the status core to undo
    // them.
    if (!put_text(ctx, ITEM_qdmHFFontName, rec, HF_FONT_NAME)) return -1;
    put(ctx, ITEM_qdmHFFontPoint, u32(rec, HF_FONT_SIZE));
    if (withOrder) put(ctx, ITEM_qdmHFFuncSelectOrder, u32(rec, HF_ORDER));
    return 1;
}

int confirm_header(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    // Masked again so that the comparison holds by itself and does not depend on the set having
    // cleaned the record.
    const uint32_t flags = u32(rec, HF_FLAGS) & kHeaderFlags;
    for (const HeaderPart& p : kHeaderParts) {
        const bool on = (flags & p.flag) != 0;
        // Compares in both directions: a part that a rule turned off fails, and so does one that
        // is on without having been asked for.
        if (on != is_on(ctx, p.onOff)) return -1;
        if (on && (u32(rec, p.positionField) != get(ctx, p.position) || u32(rec, p.formField) != get(ctx, p.form)))
            return -1;
    }
    if (header_has_string(flags, rec) && !item_text_is(ctx, ITEM_qdmHFString, rec, HF_STRING)) return -1;
    if (flags == 0) return 1;
    if (!item_text_is(ctx, ITEM_qdmHFFontName, rec, HF_FONT_NAME) ||
        u32(rec, HF_FONT_SIZE) != get(ctx, ITEM_qdmHFFontPoint))
        return -1;
    // Repeats the condition of withOrder in set_header, so an order field that was ignored there
    // is not compared here.
    if (ApiGetAcceptedRecordVersion(id, rec) >= 2 && ApiCapsOffered(ctx, 79) &&
        u32(rec, HF_ORDER) != get(ctx, ITEM_qdmHFFuncSelectOrder))
        return -1;
    return 1;
}

// ---------------------------------------------------------------- family 13: manual-tray orientation

int set_manual_tray(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    // In this record the value field does the work of the switch. With an on/off item for the
    // status, 0 writes that item and leaves the orientation unread; without one, 0 is checked and
    // written like any other value.
    const uint32_t on = value_of(rec), orientation = u32(rec, REC_WORD8);
    const uint16_t onOff = ApiFindStatusOnOffItem(id, nullptr);
    if (onOff != 0 && on == 0) {
        put(ctx, onOff, 0);
        return 1;
    }
    if (!ok(ctx, ITEM_qdmExtOutput2OrientationManualTray, on) || !ok(ctx, ITEM_qdmOrientationManualTray, orientation))
        return -1;
    put(ctx, ITEM_qdmExtOutput2OrientationManualTray, on);
    put(ctx, ITEM_qdmOrientationManualTray, orientation);
    return 1;
}

int confirm_manual_tray(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    const uint32_t on = value_of(rec);
    if (on != get(ctx, ITEM_qdmExtOutput2OrientationManualTray)) return -1;
    // The orientation matters only while the setting is on, so a record that turned it off passes
    // with whatever orientation it carries.
    return on == 0 || u32(rec, REC_WORD8) == get(ctx, ITEM_qdmOrientationManualTray) ? 1 : -1;
}

// ---------------------------------------------------------------- family 14: load share

constexpr size_t kRadioRows = 6;

// The caller's value names a group of the radio table. The first available row of that group
// supplies the choice and alone decides the outcome; further rows of the group are not tried if
// the paper is refused.
int set_load_share(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    const uint32_t apiValue = value_of(rec);
    const ApiRadioRow* rows = ApiGetCommandRadioTable();
    // The table comes without a length, so kRadioRows must match its number of rows.
    for (size_t i = 0; i < kRadioRows; ++i) {
        if (!rows[i].available || rows[i].group != apiValue) continue;
        // Saved because the setting must be written before the paper can be judged under it; the
        // refusal below puts it back.
        const uint32_t before = get(ctx, ITEM_qdmLoadShare);
        put(ctx, ITEM_qdmLoadShare, rows[i].choice);
        if (ApiSyncPaperGeometry(ctx)) {  // the model forbids the paper with this setting
            put(ctx, ITEM_qdmLoadShare, before);
            return refuse(ctx, QUMA_ERR_DEVICE_CHECK);
        }
        return 1;
    }
    return -1;
}

// The item holds the choice of one enabled row of the caller's value.
int confirm_load_share(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    const ApiRadioRow* rows = ApiGetCommandRadioTable();
    const uint32_t have = get(ctx, ITEM_qdmLoadShare);
    // A group may have more than one row, so the item may hold the choice of any available row of
    // the group, not just the one the set would pick.
    for (size_t i = 0; i < kRadioRows; ++i)
        if (rows[i].available && rows[i].group == value_of(rec) && rows[i].choice == have) return 1;
    return -1;
}

// ---------------------------------------------------------------- family 15: index rotation

constexpr uint32_t kIndexMedia = 272;  // the media type of index sheets

// Mode 0 writes 0 and 0, mode 1 writes 1 and 0, mode 2 writes 1 and 1. The items are not run
// through the value check; the limits on mode and media type are the tests here.
int set_index_rotation(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    const uint32_t mode = value_of(rec);
    if (mode > 2) return -1;
    // The media type must be chosen before this status is set; with another media the request is
    // refused and both items stay as they are.
    if (get(ctx, ITEM_qdmMediaType) != kIndexMedia) return refuse(ctx, QUMA_ERR_DEVICE_CHECK);
    put(ctx, ITEM_qdmExtOutputIndexRotation, mode >= 1 ? 1 : 0);
    put(ctx, ITEM_qdmExtOutputShiftPrint, mode == 2 ? 1 : 0);
    return 1;
}

// Modes 0, 1, 2 as the on/off states of two items; other modes pass.
int confirm_index_rotation(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    const uint32_t mode = value_of(rec);
    if (mode > 2) return 1;
    const bool first = is_on(ctx, ITEM_qdmExtOutputIndexRotation), second = is_on(ctx, ITEM_qdmExtOutputShiftPrint);
    // The reverse of the mapping in set_index_rotation, with the two items read as a pair. A
    // change to the meaning of a mode has to be made in both places.
    return first == (mode >= 1) && second == (mode == 2) ? 1 : -1;
}

// ---------------------------------------------------------------- family 16: back cover and reverse cover

struct CoverKind {
    uint32_t statusId;
    uint16_t onOff, type, tray;
    // Also the bound for indexing typeOfMode, so it must stay below 4.
    uint32_t modes;             // modes 1..modes are covers
    // Slot 0 is not used as a type, since mode 0 means "off". The last slot of the reverse cover
    // is a filler as well, because its highest mode is 2.
    uint32_t typeOfMode[4];     // the cover type of each mode
};
const CoverKind kCoverKinds[] = {
    // status, function item, type item, tray item, highest mode, type of modes 0..3
    {64, ITEM_qdmFuncSelectBack, ITEM_qdmBackCoverType, ITEM_qdmBackCoverInputTray, 3, {0, 0, 2, 3}},
    {65, ITEM_qdmFuncSelectReverseCover, ITEM_qdmReverseCoverType, ITEM_qdmReverseCoverInputTray, 2, {0, 1, 2, 0}},
};
// Picks the rows by position and not by their statusId, so the order of kCoverKinds must stay as
// it is.
const CoverKind* cover_kind(uint32_t id) { return id == 64 ? &kCoverKinds[0] : id == 65 ? &kCoverKinds[1] : nullptr; }
constexpr uint32_t kBackCoverNeedsDuplex = 3;  // the back-cover mode that prints on both sides

// The mode is translated into a cover type by the table: back-cover mode 1 gives type 0,
// reverse-cover mode 1 gives type 1. The values are tried with the cover on, the settings are put
// back, and the accepted ones are written again.
int set_back_cover(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    const CoverKind* k = cover_kind(id);
    if (k == nullptr) return -1;
    const uint32_t mode = value_of(rec), tray = u32(rec, REC_WORD8), outside = u32(rec, REC_WORD12);
    if (mode == 0) {
        put(ctx, k->onOff, 0);
        return 1;
    }
    // Keeps the index into typeOfMode inside the table; mode 0 has already left above.
    if (mode > k->modes) return -1;
    const uint32_t type = k->typeOfMode[mode];
    const bool duplexMode = id == 64 && mode == kBackCoverNeedsDuplex;
    // The two-sided back cover does not turn duplex on by itself: duplex has to be on beforehand,
    // or the device check error is reported.
    if (duplexMode && !is_on(ctx, ITEM_qdmFuncSelectDuplex)) return refuse(ctx, QUMA_ERR_DEVICE_CHECK);
    if (!ok(ctx, k->tray, tray)) return -1;
    uint8_t* snapshot = ApiSnapshotDevmode(ctx);
    if (snapshot == nullptr) return refuse(ctx, QUMA_ERR_PRINTER);
    // The function and its tray go on first, because the type and the outside setting are to be
    // judged as they stand with the cover active.
    put(ctx, k->onOff, 1);
    put(ctx, k->tray, tray);
    int rc = 1;
    if (duplexMode && choice_hidden(ctx, k->type, type)) {
        rc = refuse(ctx, QUMA_ERR_DEVICE_CHECK);
    } else {
        put(ctx, k->type, type);
    }
    // Asked while the trial settings are in force and remembered, because the answer is used again
    // after they have been put back.
    const bool withOutside = ApiIsChoiceUsable(ctx, ITEM_qdmExtOutput2ReverseCoverOutside, 0, 3);
    if (rc == 1 && withOutside && !ok(ctx, ITEM_qdmExtOutput2ReverseCoverOutside, outside)) rc = -1;
    // Reached by success and refusal alike; the early returns all lie before the snapshot. It also
    // wipes the trial writes, which is why the same items are written again below.
    ApiRestoreDevmodeSnapshot(ctx, snapshot, 1);
    // Passes on the answer as it is, so a refusal that has set its own error code keeps it.
    if (rc != 1) return rc;
    put(ctx, k->onOff, 1);
    put(ctx, k->type, type);
    put(ctx, k->tray, tray);
    if (withOutside) put(ctx, ITEM_qdmExtOutput2ReverseCoverOutside, outside);
    return 1;
}

int confirm_back_cover(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    const CoverKind* k = cover_kind(id);
    if (k == nullptr) return -1;
    const uint32_t mode = value_of(rec);
    if (mode == 0) return is_on(ctx, k->onOff) ? -1 : 1;
    // The bound is tested first, so a mode above the table's limit does not index past typeOfMode.
    if (mode <= k->modes && k->typeOfMode[mode] != get(ctx, k->type)) return -1;
    if (u32(rec, REC_WORD8) != get(ctx, k->tray)) return -1;
    // This test runs with the final settings, while the set asked the same question during its
    // trial; the field counts if the choice can be used now.
    if (ApiIsChoiceUsable(ctx, ITEM_qdmExtOutput2ReverseCoverOutside, 0, 3) &&
        u32(rec, REC_WORD12) != get(ctx, ITEM_qdmExtOutput2ReverseCoverOutside))
        return -1;
    return 1;
}

// ---------------------------------------------------------------- family 17: inserted-sheet media

constexpr uint16_t kSheetMedia[] = {ITEM_qdmCoverMediaType, ITEM_qdmBackCoverMediaType, ITEM_qdmMPInputMediaType,
                                    ITEM_qdmChapterMediaType, ITEM_qdmReverseCoverMediaType};

int set_sheet_media(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    const uint32_t value = value_of(rec);
    // One check stands for the five items: the value is tested on the cover's media item and then
    // written to the others without a test of their own.
    if (!ok(ctx, ITEM_qdmCoverMediaType, value)) return -1;
    for (uint16_t item : kSheetMedia) put(ctx, item, value);
    return 1;
}

// ---------------------------------------------------------------- family 18: margin group

int set_margin_group(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    // Both tests are needed, because feature_greyed answers false when the node is missing. Here a
    // model without the margin feature must refuse.
    if (ApiFindFeatureNode(ITEM_qdmFuncSelectMargin, ctx) == nullptr || feature_greyed(ctx, ITEM_qdmFuncSelectMargin))
        return -1;
    // The meaning of the two fields depends on the status: corner position for 68, overlap for 69,
    // crop switch and its option for 70, the two creep margins for 71.
    const uint32_t first = value_of(rec), second = u32(rec, REC_WORD8);
    switch (id) {
    case 68: {
        const uint32_t sw = switch_of(rec);
        // Turning the corner setting off leaves the margin function alone and does not look at the
        // position.
        if (sw == 0) {
            put(ctx, ITEM_qdmFunc2SelectEdgeCorner, 0);
            return 1;
        }
        if (!ok(ctx, ITEM_qdmCornerPosi, first)) return -1;
        put(ctx, ITEM_qdmFuncSelectMargin, 1);
        put(ctx, ITEM_qdmFunc2SelectEdgeCorner, sw);
        put(ctx, ITEM_qdmCornerPosi, first);
        return 1;
    }
    case 69:
        if (!ok(ctx, ITEM_qdmFuncSelectMarginOverlap, first)) return -1;
        put(ctx, ITEM_qdmFuncSelectMargin, 1);
        put(ctx, ITEM_qdmFuncSelectMarginOverlap, first);
        return 1;
    case 70:
        // The second field is checked and written only when crops is 1; for other values it is
        // ignored, and confirm_crops treats it the same way.
        if (!ok(ctx, ITEM_qdmFuncSelectCrops, first) || (first == 1 && !ok(ctx, ITEM_qdmFuncSelectCropsFirst, second)))
            return -1;
        put(ctx, ITEM_qdmFuncSelectCrops, first);
        if (first == 1) put(ctx, ITEM_qdmFuncSelectCropsFirst, second);
        put(ctx, ITEM_qdmFuncSelectMargin, 1);
        return 1;
    case 71: {
        // Given in 0.1 mm and stored in dots, so a value of 50 (5 mm) becomes about 236.
        const uint32_t inside = tenth_mm_to_dots(first), outside = tenth_mm_to_dots(second);
        if (!ok(ctx, ITEM_qdmCreepMarginInside, inside) || !ok(ctx, ITEM_qdmCreepMarginOutside, outside)) return -1;
        put(ctx, ITEM_qdmCreepMarginInside, inside);
        put(ctx, ITEM_qdmCreepMarginOutside, outside);
        put(ctx, ITEM_qdmFuncSelectMargin, 1);
        return 1;
    }
    default:
        return -1;
    }
}

int confirm_corner(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    // The position was not used when the switch is 0, so there is nothing to compare.
    if (switch_of(rec) == 0) return 1;
    return is_on(ctx, ITEM_qdmFunc2SelectEdgeCorner) && value_of(rec) == get(ctx, ITEM_qdmCornerPosi) ? 1 : -1;
}

int confirm_crops(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    const uint32_t crops = value_of(rec);
    if (crops != get(ctx, ITEM_qdmFuncSelectCrops)) return -1;
    return crops != 1 || u32(rec, REC_WORD8) == get(ctx, ITEM_qdmFuncSelectCropsFirst) ? 1 : -1;
}

int confirm_creep(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    // The items hold dots, so they are converted back and compared in the caller's unit. One step
    // of 0.1 mm is about 4.7 dots, so several dot values belong to the same caller value.
    const uint32_t inside = OptDotsToUserUnits(1, get(ctx, ITEM_qdmCreepMarginInside), 1200);
    const uint32_t outside = OptDotsToUserUnits(1, get(ctx, ITEM_qdmCreepMarginOutside), 1200);
    return value_of(rec) == inside && u32(rec, REC_WORD8) == outside ? 1 : -1;
}

// ---------------------------------------------------------------- family 19: page separation

constexpr uint32_t kFunc1PageSeparation = 0x200;  // "QUMAAPIFunc1" bit of the page separation

int set_page_separation(DriverContext* ctx, uint32_t, void* rec, int32_t) {
    const uint32_t value = value_of(rec);
    // The value is limited to 0 and 1 here because the item's own value check is not asked;
    // whether the function exists at all is decided by the mask bit.
    if (!ApiTestFunc1Mask(ctx, kFunc1PageSeparation) || value > 1) return -1;
    put(ctx, ITEM_qdmFunc2SelectPageSeparation, value);
    return 1;
}

// ---------------------------------------------------------------- family 20: folding

constexpr uint32_t kFoldingOff = 255;
// The sub-type item of folding types 5, 6 and 7.
uint16_t folding_sub_item(uint32_t type) {
    // A type without a sub-type gives 0, and set_folding then neither checks nor writes the
    // record's sub field.
    switch (type) {
    case 5: return ITEM_qdmFoldingLongFanType;
    case 6: return ITEM_qdmFoldingCustomType;
    case 7: return ITEM_qdmFoldingProgramType;
    default: return 0;
    }
}

int set_folding(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    const uint32_t type = value_of(rec), sub = u32(rec, REC_WORD8), flags = u32(rec, REC_WORD12);
    const uint16_t onOff = ApiFindStatusOnOffItem(id, nullptr);
    // 255 turns folding off and reads nothing else, provided that the status has an on/off item;
    // without one it goes through the checks below like any other type.
    if (type == kFoldingOff && onOff != 0) {
        put(ctx, onOff, 0);
        return 1;
    }
    // Bit 0 is the punch and bit 1 the corner: flags 2 gives punch 0 and corner 1, flags 3 gives
    // both. Higher bits are ignored.
    const uint32_t punch = flags & 1, corner = (flags >> 1) & 1;
    const uint16_t subItem = folding_sub_item(type);
    // Folding is tested as "on" together with its details, and the write starts only when the
    // model accepts the whole combination of values.
    if (!ok(ctx, ITEM_qdmFunc2SelectFolding, 1) || !ok(ctx, ITEM_qdmFunc2SelectFoldingPunch, punch) ||
        !ok(ctx, ITEM_qdmFunc2SelectFoldingCorner, corner) || !ok(ctx, ITEM_qdmFoldingType, type) ||
        (subItem != 0 && !ok(ctx, subItem, sub)))
        return -1;
    put(ctx, ITEM_qdmFunc2SelectFolding, type != kFoldingOff ? 1 : 0);
    put(ctx, ITEM_qdmFunc2SelectFoldingPunch, punch);
    put(ctx, ITEM_qdmFunc2SelectFoldingCorner, corner);
    put(ctx, ITEM_qdmFoldingType, type);
    if (subItem != 0) put(ctx, subItem, sub);
    return 1;
}

// Compares only whether folding stayed on; type, sub-type, punch and corner are not compared.
int confirm_folding(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    if (ApiFindStatusOnOffItem(id, nullptr) == 0) return -1;
    if (value_of(rec) == kFoldingOff) return 1;
    return is_on(ctx, ITEM_qdmFunc2SelectFolding) ? 1 : -1;
}

// ---------------------------------------------------------------- family 21: toner save

int set_toner_save(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    // The answers 0 and -1 mean that toner save is not available. This and the next test stand
    // before the switch, so they also refuse a record that wants to turn the function off.
    const int offered = ApiAskCaps(ctx, 274, nullptr, 0);
    if (offered == 0 || offered == -1) return -1;
    // An answer of 2 ties toner save to the own quality list, which must be the selected one; this
    // case has an error code of its own.
    if (offered == 2 && !ApiIsOwnQualityListSelected(ctx)) return refuse(ctx, QUMA_ERR_QUALITY_LIST);
    if (switched_off(ctx, id, rec)) return 1;
    const uint32_t value = value_of(rec);
    // When capability 275 answers 1, the level cannot be changed: the record must repeat the
    // stored level, and then just the switch is written. Otherwise the level is checked and stored
    // like a normal value.
    if (ApiAskCaps(ctx, 275, nullptr, 0) == 1) {
        if (value != get(ctx, ITEM_qdmTonerSave)) return -1;  // the model fixes the level
    } else {
        if (!ok(ctx, ITEM_qdmTonerSave, value)) return -1;
        put(ctx, ITEM_qdmTonerSave, value);
    }
    put(ctx, ITEM_qdmFuncSelectTonerSave, switch_of(rec));
    return 1;
}

int confirm_toner_save(DriverContext* ctx, uint32_t id, void* rec, int32_t) {
    const uint16_t onOff = ApiFindStatusOnOffItem(id, nullptr);
    if (onOff == 0) return -1;
    if (switch_of(rec) == 0) return 1;
    // The switch is compared as a number and not just as on or off, so a record with switch 2 does
    // not match an item holding 1.
    return switch_of(rec) == get(ctx, onOff) && value_of(rec) == get(ctx, ITEM_qdmTonerSave) ? 1 : -1;
}

// ---------------------------------------------------------------- the status rows

// id, primary item, set, confirm, items (primary first). Rows without set
// handler answer a set with error 100; the statuses of the settings file,
// paper, job, watermark, stamp, user, printer data, copy-protect, preset,
// authentication, chapter and user-macro commands are registered by their
// own unit.
const ApiStatusEntry kEntries[] = {
    {2, ITEM_dmDefaultSource, set_plain, confirm_plain, {ITEM_dmDefaultSource}},
    {3, ITEM_qdmMediaType, set_plain, confirm_plain, {ITEM_qdmMediaType}},
    {4, ITEM_qdmOutputTrayID, set_plain, confirm_plain, {ITEM_qdmOutputTrayID}},
    {5, ITEM_dmColor, set_plain, confirm_plain, {ITEM_dmColor}},
    {6, ITEM_dmOrientation, set_plain, confirm_plain, {ITEM_dmOrientation}},
    {9, ITEM_dmCopies, set_plain, confirm_plain, {ITEM_dmCopies}},
    {11, ITEM_qdmFuncSelectScale, set_scale, confirm_scale,
     {ITEM_qdmFuncSelectScale, ITEM_qdmScaleType, ITEM_qdmScaleH, ITEM_qdmScaleV}},
    {12, ITEM_qdmFuncSelectCover, set_cover, confirm_cover,
     {ITEM_qdmFuncSelectCover, ITEM_qdmCoverType, ITEM_qdmCoverInputTray}},
    {13, ITEM_qdmFuncSelectMark, set_mark, confirm_cover,
     {ITEM_qdmFuncSelectMark, ITEM_qdmMarkPaperType, ITEM_qdmMPInputTray}},
    {14, ITEM_qdmFuncSelectNup, set_nup, confirm_nup, {ITEM_qdmFuncSelectNup, ITEM_qdmNUPPOSTKind, ITEM_qdmNUPType}},
    {15, ITEM_qdmFuncSelectDuplex, set_duplex, confirm_switch, {ITEM_qdmFuncSelectDuplex, ITEM_qdmDuplexType}},
    {18, ITEM_qdmFuncSelectMargin, set_shift, confirm_switch, {ITEM_qdmFuncSelectMargin, ITEM_qdmShiftDir}},
    {19, ITEM_qdmFuncSelectSort, set_sort, confirm_sort,
     {ITEM_qdmFuncSelectSort, ITEM_qdmSortType, ITEM_qdmExtOutput2SeparationSheet, ITEM_qdmSeparationSheetCycle}},
    {20, ITEM_qdmFuncSelectStaple, set_function, confirm_switch, {ITEM_qdmFuncSelectStaple, ITEM_qdmStapleType}},
    {21, ITEM_qdmFuncSelectPunch, set_function, confirm_switch, {ITEM_qdmFuncSelectPunch, ITEM_qdmPunchType}},
    {22, ITEM_qdmExtOutputDirection, set_plain, confirm_plain, {ITEM_qdmExtOutputDirection}},
    {23, ITEM_qdmExtOutputOrderly, set_plain, confirm_plain, {ITEM_qdmExtOutputOrderly}},
    {24, ITEM_qdmExtOutputWhitePaper, set_plain, confirm_plain, {ITEM_qdmExtOutputWhitePaper}},
    {25, ITEM_qdmEmulation, set_plain, confirm_plain, {ITEM_qdmEmulation}},
    {27, ITEM_qdmExtPrintArea, set_plain, confirm_plain, {ITEM_qdmExtPrintArea}},
    {28, ITEM_qdmExtOutputPaperRotation, set_rotation, confirm_rotation,
     {ITEM_qdmExtOutputPaperRotation, ITEM_qdmRotationMode, ITEM_qdmNupLayout, ITEM_qdmBookLayout}},
    {29, ITEM_qdmActionMarge, set_action, confirm_plain, {ITEM_qdmActionMarge}},
    {30, ITEM_qdmActionProof, set_action, confirm_plain, {ITEM_qdmActionProof}},
    {31, ITEM_qdmActionSecurity, set_action, confirm_plain, {ITEM_qdmActionSecurity}},
    {32, ITEM_qdmActionStored, set_action, confirm_plain, {ITEM_qdmActionStored}},
    {33, ITEM_qdmActionOverlay, set_action, confirm_plain, {ITEM_qdmActionOverlay}},
    {34, ITEM_qdmDstResolutionW, set_resolution, confirm_always, {ITEM_qdmDstResolutionW, ITEM_qdmDstResolutionBoth}},
    {35, ITEM_qdmPlaneUseCMYKCyan, set_planes, confirm_planes,
     {ITEM_qdmPlaneUseCMYKCyan, ITEM_qdmPlaneUseCMYKMagenta, ITEM_qdmPlaneUseCMYKYellow, ITEM_qdmPlaneUseCMYKBlack}},
    {36, 0, nullptr, nullptr, {}},
    {38, ITEM_qdmAdjustMode, set_plain, confirm_plain, {ITEM_qdmAdjustMode}},
    {39, ITEM_qdmColorMode, set_colour, confirm_colour, {ITEM_qdmColorMode}},
    {40, ITEM_qdmBrightness, set_colour, confirm_colour, {ITEM_qdmBrightness}},
    {41, ITEM_qdmContrast, set_colour, confirm_colour, {ITEM_qdmContrast}},
    {42, ITEM_qdmSaturation, set_colour, confirm_colour, {ITEM_qdmSaturation}},
    {43, ITEM_qdmColorBalanceR, set_balance, confirm_balance,
     {ITEM_qdmColorBalanceR, ITEM_qdmColorBalanceG, ITEM_qdmColorBalanceB}},
    {45, ITEM_qdmExtOutput2A4Fit, set_plain, confirm_plain, {ITEM_qdmExtOutput2A4Fit}},
    {46, ITEM_qdmQualityFuncColorRevision, set_colour, confirm_colour, {ITEM_qdmQualityFuncColorRevision}},
    {47, ITEM_qdmHFFuncSelectDate, set_header, confirm_header,
     {ITEM_qdmHFFuncSelectDate, ITEM_qdmHFFuncSelectPage, ITEM_qdmHFFuncSelectString, ITEM_qdmHFFuncSelectOrder,
      ITEM_qdmHFDatePosi, ITEM_qdmHFDateForm, ITEM_qdmHFPagePosi, ITEM_qdmHFPageForm, ITEM_qdmHFStrPosi,
      ITEM_qdmHFStrForm, ITEM_qdmHFString, ITEM_qdmHFFontName, ITEM_qdmHFFontPoint}},
    {48, ITEM_qdmExtOutputEMFSpool, set_plain, confirm_plain, {ITEM_qdmExtOutputEMFSpool}},
    {49, ITEM_qdmImagePrint, set_plain, confirm_plain, {ITEM_qdmImagePrint}},
    {51, ITEM_qdmFuncSelectFold, set_function, confirm_switch, {ITEM_qdmFuncSelectFold, ITEM_qdmFoldType}},
    {52, ITEM_qdmFunc2SelectJobComplete, set_plain, confirm_plain, {ITEM_qdmFunc2SelectJobComplete}},
    {53, ITEM_qdmFunc2SelectJobErr, set_plain, confirm_plain, {ITEM_qdmFunc2SelectJobErr}},
    {54, ITEM_qdmPrnFuncAuthenticationMode, nullptr, nullptr,
     {ITEM_qdmPrnFuncAuthenticationMode, ITEM_qdmPrnFuncAuthenticationSecureMode}},
    {57, ITEM_qdmPreviewPrint, set_action, confirm_plain, {ITEM_qdmPreviewPrint}},
    {58, ITEM_qdmExtOutput2OrientationManualTray, set_manual_tray, confirm_manual_tray,
     {ITEM_qdmExtOutput2OrientationManualTray, ITEM_qdmOrientationManualTray}},
    {61, ITEM_qdmLoadShare, set_load_share, confirm_load_share, {ITEM_qdmLoadShare}},
    {62, ITEM_qdmExtOutputIndexRotation, set_index_rotation, confirm_index_rotation,
     {ITEM_qdmExtOutputIndexRotation, ITEM_qdmExtOutputShiftPrint}},
    {63, 0, nullptr, nullptr, {}},
    {64, ITEM_qdmFuncSelectBack, set_back_cover, confirm_back_cover,
     {ITEM_qdmFuncSelectBack, ITEM_qdmBackCoverType, ITEM_qdmBackCoverInputTray,
      ITEM_qdmExtOutput2ReverseCoverOutside}},
    {65, ITEM_qdmFuncSelectReverseCover, set_back_cover, confirm_back_cover,
     {ITEM_qdmFuncSelectReverseCover, ITEM_qdmReverseCoverType, ITEM_qdmReverseCoverInputTray,
      ITEM_qdmExtOutput2ReverseCoverOutside}},
    {66, ITEM_qdmCoverMediaType, set_sheet_media, confirm_always,
     {ITEM_qdmCoverMediaType, ITEM_qdmBackCoverMediaType, ITEM_qdmMPInputMediaType, ITEM_qdmChapterMediaType,
      ITEM_qdmReverseCoverMediaType}},
    {68, ITEM_qdmFunc2SelectEdgeCorner, set_margin_group, confirm_corner,
     {ITEM_qdmFunc2SelectEdgeCorner, ITEM_qdmCornerPosi}},
    {69, ITEM_qdmFuncSelectMarginOverlap, set_margin_group, confirm_plain, {ITEM_qdmFuncSelectMarginOverlap}},
    {70, ITEM_qdmFuncSelectCrops, set_margin_group, confirm_crops, {ITEM_qdmFuncSelectCrops, ITEM_qdmFuncSelectCropsFirst}},
    {71, ITEM_qdmCreepMarginInside, set_margin_group, confirm_creep,
     {ITEM_qdmCreepMarginInside, ITEM_qdmCreepMarginOutside}},
    {72, ITEM_qdmExtOutput2PaperFace, set_plain, confirm_plain, {ITEM_qdmExtOutput2PaperFace}},
    {73, ITEM_qdmFunc2SelectPageSeparation, set_page_separation, confirm_plain, {ITEM_qdmFunc2SelectPageSeparation}},
    {74, ITEM_qdmExtOutput2NearStandard, set_plain, confirm_plain, {ITEM_qdmExtOutput2NearStandard}},
    {75, ITEM_qdmPrnFuncReduceFont, nullptr, nullptr, {ITEM_qdmPrnFuncReduceFont}},
    {76, ITEM_qdmActionPause, set_action, confirm_plain, {ITEM_qdmActionPause}},
    {77, ITEM_qdmActionSave, set_action, confirm_plain, {ITEM_qdmActionSave}},
    {78, ITEM_qdmActionPrintAndSave, set_action, confirm_plain, {ITEM_qdmActionPrintAndSave}},
    {79, ITEM_qdmFunc2SelectFolding, set_folding, confirm_folding,
     {ITEM_qdmFunc2SelectFolding, ITEM_qdmFunc2SelectFoldingPunch, ITEM_qdmFunc2SelectFoldingCorner,
      ITEM_qdmFoldingType, ITEM_qdmFoldingLongFanType, ITEM_qdmFoldingCustomType, ITEM_qdmFoldingProgramType}},
    {257, ITEM_qdmAdjustObject, set_plain, confirm_plain, {ITEM_qdmAdjustObject}},
    {258, ITEM_qdmUseUserMacro, nullptr, nullptr, {ITEM_qdmUseUserMacro}},
    {259, ITEM_qdmPrintMacro, nullptr, nullptr, {ITEM_qdmPrintMacro}},
    {260, ITEM_qdmBalanceMacro, nullptr, nullptr, {ITEM_qdmBalanceMacro}},
    {261, ITEM_qdmUserPrintMacro, nullptr, nullptr, {ITEM_qdmUserPrintMacro}},
    {263, ITEM_qdmQualityFuncEcoColor, set_plain, confirm_plain, {ITEM_qdmQualityFuncEcoColor}},
    {264, ITEM_qdmFuncSelectTonerSave, set_toner_save, confirm_toner_save,
     {ITEM_qdmFuncSelectTonerSave, ITEM_qdmTonerSave}},
    {265, ITEM_qdmColorMatching, set_plain, confirm_plain, {ITEM_qdmColorMatching}},
    {266, ITEM_qdmICMType, set_plain, confirm_plain, {ITEM_qdmICMType}},
    {267, ITEM_qdmICMIntent, set_colour, confirm_colour, {ITEM_qdmICMIntent}},
    {268, ITEM_qdmExtOutputprinterSide, set_plain, confirm_plain, {ITEM_qdmExtOutputprinterSide}},
    {269, ITEM_qdmColorMatchingMode, set_colour, confirm_colour, {ITEM_qdmColorMatchingMode}},
};

}  // namespace

// Reads the kind from the model's node for the horizontal resolution: a numeric node with a value
// other than 0 gives 1, a pick-one node with at least one choice gives 0, everything else gives
// -1. set_resolution branches on this answer.
int ApiGetResolutionKind(DriverContext* ctx) {
    const ModelNode* node = ApiFindFeatureNode(ITEM_qdmDstResolutionW, ctx);
    if (node == nullptr) return -1;
    switch (MdlBaseFeatureType(MdlReadU16(node, MDL_NODE_TYPE))) {
    case MDL_TYPE_NUMERIC:
        // A numeric node alone is not enough; a stored width of 0 counts as having no resolution
        // to set.
        return get(ctx, ITEM_qdmDstResolutionW) != 0 ? 1 : -1;
    case MDL_TYPE_PICKONE:
        return MdlCountList(MdlReadRef(node, MDL_NODE_VALUES)) > 0 ? 0 : -1;
    default:
        return -1;
    }
}

// Answers whether a value would survive with the function switched on. The settings are back in
// their earlier state on return, so the caller must write the items itself after a 1. An answer
// other than 1 is a refusal to the callers here.
int ApiTrySetWithFunctionOn(DriverContext* ctx, uint32_t statusId, uint16_t itemId, uint32_t value) {
    const uint16_t onOff = ApiFindStatusOnOffItem(statusId, nullptr);
    if (onOff == 0) return 0;
    // With the function already on there is nothing to try: the caller's own value check was made
    // under that very state.
    if (is_on(ctx, onOff)) return 1;
    uint8_t* snapshot = ApiSnapshotDevmode(ctx);
    if (snapshot == nullptr) return refuse(ctx, QUMA_ERR_PRINTER);
    // Switch and value go in together, so the rules that run next see the combination the caller
    // asks for.
    put(ctx, onOff, 1);
    put(ctx, itemId, value);
    // For duplex the sync has to come before the rules run, so that they meet the new duplex
    // state. The sync after them picks up what the rules changed.
    if (statusId == 15) OptSyncDmDuplex(nullptr, ctx);
    if (const ModelNode* node = ApiFindFeatureNode(onOff, ctx)) MdlRunFeatureTransacts(node, ctx);
    OptSyncDmDuplex(nullptr, ctx);
    ApiMergeDevmodeKeepPaper(ctx, nullptr);
    // Asked before the restore, while the outcome of the rules is still in place. A rule may have
    // turned the function off again or made the value unacceptable; either one fails the trial.
    const bool passed = is_on(ctx, onOff) && ok(ctx, itemId, value);
    ApiRestoreDevmodeSnapshot(ctx, snapshot, 1);
    return passed ? 1 : 0;
}

const ApiStatusEntry* ApiStatusSetEntries(size_t* count) {
    *count = std::size(kEntries);
    // The table is static and constant: the pointer stays valid for the life of the module and is
    // not the caller's to free.
    return kEntries;
}
