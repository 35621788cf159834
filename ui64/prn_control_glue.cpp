// Control glue for the property pages: module hand-over of page messages,
// choice pictures and tips, button labels, the excluded and greyed states
// of controls and whether their lists need a rebuild, lookup by window,
// the values and texts bound to controls, the settings summary texts, the
// authentication fields, the lock text, rule alerts and third judges, and
// the window procedures of a host drawing application.
//
// Reads the model's rules and the context's dialog table; writes option
// items only through the item setters (which mark them changed) and the
// button-label slot of the work area. No lock; no message boxes.

#include <cstring>
#include <iterator>
#include <vector>

#include "model/mdl_image.h"
#include "option/opt_checks.h"
#include "option/opt_const_tables.h"
#include "option/opt_item_types.h"
#include "option/opt_modules.h"
#include "pg_engine.h"
#include "prn_sheets.h"
#include "prn_user_lists.h"

namespace {

// ---------------------------------------------------------------- tables

// Drop-list pictures: control, choice string, picture, greyed picture, tip
// string (all string or resource ids). Ends at choice 0.
struct ChoicePictureRow {
    uint16_t control;
    uint16_t choice;
    uint16_t picture;
    // A row with 0 here has no greyed variant, and PrnLookupChoicePictureId then keeps the normal
    // picture even while the control is greyed.
    uint16_t greyedPicture;
    uint16_t tip;
};
// Rows are matched on control and choice together, so control 2937 with choice 13139 gives picture
// 7445, or 7449 when greyed. The scan stops at the first row with choice 0, so new rows belong
// above the closing one.
const ChoicePictureRow kChoicePictureTable[] = {
    {2937, 13137, 7447, 7451, 0},
    {2937, 13138, 7446, 7450, 0},
    {2937, 13139, 7445, 7449, 0},
    {2937, 13140, 7448, 7452, 0},
    {0, 0, 0, 0, 0},
};

// Button labels: control id, label string (0xFFFF: the engine's own
// alternative label). Ends at control 0; the first row of a control wins.
struct ButtonLabelRow {
    uint16_t control;
    uint16_t label;
};
const ButtonLabelRow kButtonLabelTable[] = {
    {2037, 0xFFFF}, {2038, 0xFFFF}, {2079, 0xFFFF}, {2080, 0xFFFF}, {2096, 0xFFFF}, {2097, 0xFFFF},
    {2114, 0xFFFF}, {2115, 0xFFFF}, {2714, 0xFFFF}, {2715, 0xFFFF}, {2003, 13187}, {2002, 0xFFFF},
    {2140, 13191},  {2143, 13189},  {2144, 13190},  {2502, 13192},  {2503, 13193},  {2792, 13194},
    {2802, 13195},  {2803, 13196},  {2922, 0xFFFF}, {2923, 0xFFFF}, {3114, 0xFFFF}, {3115, 0xFFFF},
    {0, 0},
};
// 24 label rows and the closing row. Adding or dropping a row means changing this number as well,
// which guards against losing the closing row that ends the scan.
static_assert(std::size(kButtonLabelTable) == 25);

// Items whose values are lengths held in dots (shown in display units).
const uint16_t kLengthItems[] = {ITEM_qdmShiftMarginX,     ITEM_qdmShiftMarginY,     ITEM_qdmMarginOdd,
                                 ITEM_qdmMarginEven,       ITEM_qdmCreepMarginInside, ITEM_qdmCreepMarginOutside};

// Stamp kinds of qdmWmKind as the summary shows them (half-width katakana).
const WCHAR kStampKindText[] = TEXT("\u6587\u5b57\uff7d\uff80\uff9d\uff8c\uff9f");           // 文字ｽﾀﾝﾌﾟ
const WCHAR kImageStampKindText[] = TEXT("\uff72\uff92\uff70\uff7c\uff9e\uff7d\uff80\uff9d\uff8c\uff9f");  // ｲﾒｰｼﾞｽﾀﾝﾌﾟ
const WCHAR kOverlayKindText[] = TEXT("\u5408\u6210");                                        // 合成

// Compared with the value handed to PrnGetNodeExcludedState, which for a refresh check is the
// control's id. A match counts as excluded whatever the model's rules say.
constexpr uint16_t kEmfSpoolControl = 2478;       // QPD_IDC_OTHERS_CHOICE_EMFSPOOL
constexpr uint16_t kStampCharNameControl = 2310;  // QPD_IDC_STAMP_CHAR_EDIT_NAME
constexpr uint16_t kStampImageNameControl = 2339; // QPD_IDC_STAMP_IMAGE_EDIT_NAME
constexpr uint16_t kOverlayNameControl = 2584;    // QPD_IDC_OVERLAY_EDIT_NAME
// Shown in the summary when the stamp kind is outside 1 to 3, or when the control that holds the
// stamp's name is not found.
constexpr uint16_t kStringNotAString = 96;
constexpr uint16_t kStringTrue = 370;
constexpr uint16_t kStringFalse = 371;

// ---------------------------------------------------------------- helpers

uint16_t node_type(const ModelNode* node) { return node != nullptr ? MdlReadU16(node, MDL_NODE_TYPE) : 0; }
// PickOne, PickPage, PickSlot, FontTbl (1) and PickMany (2).
bool is_list_feature(const ModelNode* node) {
    // The type sits in the low byte and the high byte is masked off. A null node reads as type 0
    // and so is no list.
    const uint16_t low = node_type(node) & 0xFF;
    return low == 1 || low == 2;
}

// A null record gives a null judge, which lets callers chain the lookup without testing the record
// first. A null answer means that there is no judge at this place.
const JudgeCode* judge_at(const void* record, size_t offset) {
    return record != nullptr ? reinterpret_cast<const JudgeCode*>(MdlReadRef(record, offset)) : nullptr;
}
const ChoiceRule* first_choice_rule(const FeatureRules* rules) {
    return rules != nullptr ? reinterpret_cast<const ChoiceRule*>(MdlReadRef(rules, MDL_FRULES_ITEMS)) : nullptr;
}
// Unlike first_choice_rule this takes no null, so loops must test the rule before they step on.
const ChoiceRule* next_choice_rule(const ChoiceRule* rule) {
    return reinterpret_cast<const ChoiceRule*>(MdlReadRef(rule, MDL_CRULE_NEXT));
}

// Bits 2 and 3 of the state hold the greyed value and bits 0 and 1 the excluded value. State 0x6,
// for example, reads as greyed 1 and excluded 2.
uint16_t greyed_bits(const ControlRecord* c) { return static_cast<uint16_t>((c->state >> 2) & 3); }
uint16_t excluded_bits(const ControlRecord* c) { return static_cast<uint16_t>(c->state & 3); }

const ChoicePictureRow* picture_row(const ControlRecord* control, uint16_t choice) {
    if (control == nullptr) return nullptr;
    for (const ChoicePictureRow* r = kChoicePictureTable; r->choice != 0; ++r)
        if (r->control == control->controlId && r->choice == choice) return r;
    return nullptr;
}

// Whether either judge list of the feature (the feature's own judge, then
// each ChoiceRule's) names an item changed since the refresh.
bool rules_use_changed_item(DriverContext* ctx, const FeatureRules* rules, size_t featureJudge, size_t choiceJudge) {
    if (rules == nullptr) return false;
    if (PrnJudgeUsesChangedItem(ctx, judge_at(rules, featureJudge))) return true;
    // The judges of the feature's other choices count too, not just that of the current one. A
    // changed item may grey or exclude a single entry of the list while the state of the control
    // as a whole stays the same.
    for (const ChoiceRule* r = first_choice_rule(rules); r != nullptr; r = next_choice_rule(r))
        if (PrnJudgeUsesChangedItem(ctx, judge_at(r, choiceJudge))) return true;
    return false;
}

// out := text cut to size characters with the terminator.
void put_text(WCHAR* out, int32_t size, const WCHAR* text) {
    if (out == nullptr || size < 1) return;
    int32_t n = 0;
    // Room for the terminator is kept by comparing n + 1. With size 4 the text "ABCDE" becomes
    // "ABC" and the terminator goes to index 3.
    while (text[n] != 0 && n + 1 < size) {
        out[n] = text[n];
        ++n;
    }
    out[n] = 0;
}

// The text of an item whole, into a zeroed block of its width.
bool item_text_not_empty(DriverContext* ctx, uint16_t itemId) {
    ItemRecord* item = OptFindItem(ctx, itemId);
    if (item == nullptr) return false;
    // The getter is given no size, so the block must hold the full width of the item's type and
    // the terminator.
    const size_t cch = ItemTypeWidth(item->type) + 1;
    // GMEM_FIXED makes the returned handle the pointer itself, so no lock call is needed. The zero
    // fill makes the text count as empty if the getter writes nothing.
    auto* buffer = static_cast<WCHAR*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, cch * sizeof(WCHAR)));
    if (buffer == nullptr) return false;
    OptGetItemText(ctx, item, buffer);
    const bool present = buffer[0] != 0;
    GlobalFree(buffer);
    return present;
}

}  // namespace

// ---------------------------------------------------------------- messages to the modules

int PrnOfferModuleUiMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                            uint64_t wParam, uint64_t lParam) {
    // The engine's own handler goes first. A nonzero answer means the message is dealt with, and
    // the modules do not see it.
    int r = PgSetInitialPageTexts(ctx, page, control, message, wParam, lParam);
    if (r != 0) return r;
    if (ctx == nullptr || ctx->work == nullptr || ctx->work->modules == nullptr) return 0;
    const ModuleList* list = ctx->work->modules;
    for (int32_t i = 0; list->rows != nullptr && i < list->count; ++i) {
        const ExtensionModule& m = list->rows[i];
        if (m.pfnOnUiMessage == nullptr) continue;
        // Modules are asked in table order and the first nonzero answer ends the round, so the
        // order of the rows decides who wins. The module's own state is handed back to it with the
        // call.
        r = m.pfnOnUiMessage(ctx, page, control, message, wParam, lParam, m.state);
        if (r != 0) return r;
    }
    return 0;
}

// ---------------------------------------------------------------- pictures, tips, labels

uint16_t PrnLookupChoicePictureId(const ControlRecord* control, uint16_t choiceStringId) {
    const ChoicePictureRow* r = picture_row(control, choiceStringId);
    if (r == nullptr) return 0;
    // Either greyed bit selects the greyed picture. The bits are those stored in the control, so
    // the state must be up to date before pictures are looked up.
    return r->greyedPicture != 0 && greyed_bits(control) != 0 ? r->greyedPicture : r->picture;
}

uint16_t PrnLookupChoiceTipStringId(const ControlRecord* control, uint16_t choiceStringId) {
    const ChoicePictureRow* r = picture_row(control, choiceStringId);
    return r != nullptr ? r->tip : 0;
}

void PrnSelectButtonLabelString(DriverContext* ctx, const ControlRecord* control) {
    if (ctx == nullptr || ctx->work == nullptr) return;
    // Cleared before the search, so that a control without a row, or a null control, does not
    // inherit the label chosen for the previous one.
    ctx->work->buttonLabelString = 0;
    if (control == nullptr) return;
    for (const ButtonLabelRow* r = kButtonLabelTable; r->control != 0; ++r)
        if (r->control == control->controlId) {
            // The marker 0xFFFF is stored as it stands. Whoever reads the slot through
            // PrnGetButtonLabelString must tell it from a real string id and from 0, which means
            // no label.
            ctx->work->buttonLabelString = r->label;
            return;
        }
}

void PrnClearButtonLabelString(DriverContext* ctx) {
    if (ctx != nullptr && ctx->work != nullptr) ctx->work->buttonLabelString = 0;
}

uint16_t PrnGetButtonLabelString(const DriverContext* ctx) {
    return ctx != nullptr && ctx->work != nullptr ? ctx->work->buttonLabelString : 0;
}

// ---------------------------------------------------------------- excluded and greyed

uint16_t PrnResolveControlValueNode(const ModelNode* node, const void* record, const ChoiceRule** rulesOut) {
    uint16_t value = 0;
    if (node != nullptr && record != nullptr) {
        // What the record is depends on the node's type: a ChoiceRecord for list features, but for
        // strings a record whose first 16 bits are the value. Other types leave the value at 0.
        if (is_list_feature(node))
            value = MdlReadU16(record, offsetof(ChoiceRecord, value));
        else if ((node_type(node) & 0xFF) == MDL_TYPE_STRING)
            value = MdlReadU16(record, 0);
    }
    if (rulesOut != nullptr) {
        // The caller gets the head of the feature's rule chain, not the rule that belongs to the
        // value, and has to walk it. A value of 0 gives a null chain.
        const FeatureRules* rules = MdlGetNodeRules(node);
        *rulesOut = value != 0 ? first_choice_rule(rules) : nullptr;
    }
    return value;
}

int PrnGetNodeExcludedState(DriverContext* ctx, const ModelNode* node, uint16_t value) {
    if (node == nullptr) return 0;
    if (value == kEmfSpoolControl) return 1;
    // Value 0 asks about the feature as a whole. The single choice is looked at only when the
    // feature itself is not excluded and the node is a list, since other types have no choices to
    // exclude.
    int s = MdlIsChoiceExcluded(node, 0, ctx);
    if (s == 0 && is_list_feature(node)) s = MdlIsChoiceExcluded(node, value, ctx);
    return s;
}

int PrnGetControlGreyState(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    if (control == nullptr) return 0;
    // The event below hands the modules the control itself, and a handler answers by rewriting its
    // greyed bits. The old bits are kept here so that they can be put back before returning.
    const uint16_t saved = control->state;
    ModuleEventControlState arg{control, page, 0};
    OptBroadcastModuleEvent(ctx, OPT_EVENT_CONTROL_STATE, &arg);
    int s;
    // A module that reports a change decides alone and the model's rules are not asked. The same
    // path serves controls without a node, which have no rules to evaluate.
    if (arg.changed != 0 || control->node == nullptr) {
        s = greyed_bits(control);
    } else {
        // The feature as a whole is asked first, then the choice named by the control's id, so a
        // greyed feature greys its radio buttons whatever their own rules say.
        s = MdlIsChoiceGreyed(control->node, 0, ctx);
        if (s == 0 && is_list_feature(control->node)) s = MdlIsChoiceGreyed(control->node, control->controlId, ctx);
        // A radio button stands for the choice of its control id: one the
        // model does not offer (a model without landscape) is greyed, so
        // that its click is not offered and dropped.
        if (s == 0 && control->type == CTL_RADIO && is_list_feature(control->node) &&
            !OptChoiceListHas(reinterpret_cast<const ChoiceRecord*>(MdlReadRef(control->node, MDL_NODE_VALUES)),
                              control->controlId))
            s = 1;
    }
    // The stored state never changes here; the engine stores what it is given.
    control->state = static_cast<uint16_t>((control->state & ~0xCu) | (saved & 0xCu));
    // Example: stored state 0x4, and a module sets the bits to 0x8 and reports a change. The
    // answer is 2, while the control goes back to 0x4, so a caller can still compare old and new.
    return s;
}

BOOL PrnJudgeUsesChangedItem(DriverContext* ctx, const JudgeCode* code) {
    if (code == nullptr) return FALSE;
    // The bound ends the scan even when the code holds no end operator. The judge is not evaluated
    // here; its instructions are just searched for item operands.
    for (size_t offset = 0; offset < MDL_JUDGE_MAX_INSTRS * sizeof(RuleInstr); offset += sizeof(RuleInstr)) {
        const RuleInstr in = MdlReadInstr(code, offset);
        if (in.kind == RULE_INSTR_OPERATOR && in.operand == RULE_OP_END) return FALSE;
        if (in.kind != RULE_INSTR_ITEM) continue;
        const ItemRecord* item = OptFindItem(ctx, in.operand);
        // The masked bits must equal ITEM_CHANGED exactly, so an item with another pattern under
        // the mask does not count. An operand without an item in this context is passed over.
        if (item != nullptr && (item->flags & ITEM_CHANGED_MASK) == ITEM_CHANGED) return TRUE;
    }
    return FALSE;
}

BOOL PrnControlNeedsGreyRefresh(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    if (control == nullptr) return FALSE;
    // The stored greyed bits are compared with a fresh answer. PrnGetControlGreyState restores
    // those bits before it returns, so the result does not depend on which side is evaluated
    // first.
    if (greyed_bits(control) != static_cast<uint16_t>(PrnGetControlGreyState(ctx, page, control))) return TRUE;
    // An equal state is not enough to skip the refresh: a changed item used by a choice's judge
    // can alter which list entries are greyed.
    const FeatureRules* rules = MdlGetNodeRules(control->node);
    return rules_use_changed_item(ctx, rules, MDL_FRULES_GREY, MDL_CRULE_GREY) ? TRUE : FALSE;
}

BOOL PrnControlNeedsExcludedRefresh(DriverContext* ctx, ControlRecord* control) {
    if (control == nullptr) return FALSE;
    // The control's id serves as the choice value. A control without a node answers 0 here, so it
    // asks for a refresh as long as excluded bits are still stored in it.
    if (excluded_bits(control) != static_cast<uint16_t>(PrnGetNodeExcludedState(ctx, control->node, control->controlId)))
        return TRUE;
    const FeatureRules* rules = MdlGetNodeRules(control->node);
    return rules_use_changed_item(ctx, rules, MDL_FRULES_EXCLUDE, MDL_CRULE_EXCLUDE) ? TRUE : FALSE;
}

// ---------------------------------------------------------------- lookup by window

DialogRecord* PrnFindPageByWindow(const DriverContext* ctx, HWND window) {
    if (ctx == nullptr || ctx->dialogs == nullptr || ctx->dialogs->rows == nullptr) return nullptr;
    for (uint16_t i = 0; i < ctx->dialogs->count; ++i)
        if (ctx->dialogs->rows[i].window == window) return &ctx->dialogs->rows[i];
    return nullptr;
}

ControlRecord* PrnFindControlByWindow(const DriverContext* ctx, const DialogRecord* page, HWND window) {
    auto search = [window](const DialogRecord* d) -> ControlRecord* {
        if (d->controls == nullptr) return nullptr;
        // The count is signed, so a zero or negative count leaves the loop at once and the page
        // yields nothing.
        for (int16_t k = 0; k < d->controlCount; ++k)
            if (d->controls[k].window == window) return &d->controls[k];
        return nullptr;
    };
    // With a page given, the search stays on that page; a miss there is not retried on the others.
    // Pass null to search the whole dialog table.
    if (page != nullptr) return search(page);
    if (ctx == nullptr || ctx->dialogs == nullptr || ctx->dialogs->rows == nullptr) return nullptr;
    for (uint16_t i = 0; i < ctx->dialogs->count; ++i)
        if (ControlRecord* c = search(&ctx->dialogs->rows[i])) return c;
    return nullptr;
}

// ---------------------------------------------------------------- values bound to controls

int64_t PrnGetItemUiValueBySymbol(DriverContext* ctx, uint16_t symbol, ItemRecord** itemOut) {
    ItemRecord* item = OptFindItemBySymbol(ctx, symbol);
    // Written before the value is read and also when the lookup found no item, so the caller can
    // test it for null instead of judging by the value.
    if (itemOut != nullptr) *itemOut = item;
    return OptGetItemUiValue(ctx, item);
}

int64_t PrnGetControlItemValue(DriverContext* ctx, const ControlRecord* control) {
    // A null control gives 0, which a caller cannot tell from an item whose value is 0.
    return control != nullptr ? OptGetItemUiValue(ctx, control->item) : 0;
}

void PrnSetControlItemValue(DriverContext* ctx, ControlRecord* control, int64_t value) {
    if (control != nullptr) OptSetItemUiValue(ctx, control->item, value);
}

BOOL PrnGetControlIdItemText(DriverContext* ctx, uint16_t controlId, WCHAR* out) {
    ControlRecord* c = OptFindControl(ctx, nullptr, controlId);
    if (c == nullptr || out == nullptr) return FALSE;
    // No size travels with out, so the caller must provide room for the whole text of the item
    // bound to this control. TRUE says that the control was found, not that the text is non-empty.
    OptGetItemText(ctx, c->item, out);
    return TRUE;
}

void PrnSetControlIdItemText(DriverContext* ctx, uint16_t controlId, const WCHAR* text) {
    ControlRecord* c = OptFindControl(ctx, nullptr, controlId);
    if (c != nullptr && c->item != nullptr && text != nullptr) OptSetItemText(ctx, c->item, text);
}

// ---------------------------------------------------------------- summary texts

const WCHAR* PrnGetStampKindText(int64_t kind) {
    switch (kind) {
    case 1: return kStampKindText;
    case 2: return kImageStampKindText;
    case 3: return kOverlayKindText;
    default: return nullptr;
    }
}

void PrnFormatItemValueText(DriverContext* ctx, uint16_t symbol, WCHAR* out, int32_t size) {
    if (out == nullptr || size < 1) return;
    // Emptied first, so a symbol without a node leaves an empty string and not the caller's old
    // contents.
    out[0] = 0;
    const ModelNode* node = OptFindNodeBySymbol(ctx, symbol);
    ItemRecord* item = nullptr;
    const int64_t v = PrnGetItemUiValueBySymbol(ctx, symbol, &item);
    if (node == nullptr) return;
    const uint16_t low = node_type(node) & 0xFF;
    WCHAR text[CONTEXT_TEXT_BUFFER_CCH] = {};
    if (low == 1 || low == 2) {
        uint32_t id = static_cast<uint32_t>(v);
        // Some choice values have a separate label string. A nonzero mapping replaces the id, and
        // the fallback message below then shows the mapped number.
        if (const uint16_t label = OptMapChoiceText(id)) id = label;
        StgLoadUiString(ctx, id, out, size, TRUE);
        // An empty result is taken as a missing string. For id 9000 the summary then reads "9000
        // is not string-ID", cut to the caller's size.
        if (out[0] == 0) {
            wsprintfW(text, TEXT("%d is not string-ID"), static_cast<int>(id));
            put_text(out, size, text);
        }
    } else if (low == MDL_TYPE_BOOLEAN) {
        StgLoadUiString(ctx, v != 0 ? kStringTrue : kStringFalse, out, size, TRUE);
    } else if (low == MDL_TYPE_NUMERIC) {
        const uint16_t itemId = item != nullptr ? static_cast<uint16_t>(item->id) : 0;
        bool length = false;
        for (uint16_t l : kLengthItems) length = length || l == itemId;
        if (length) {
            // The value is held in dots and comes back as a whole number of the smallest displayed
            // step: tenths for metric units, hundredths otherwise. A result of 125 prints as
            // "12.5" or "1.25", and 105 as "10.5" or "1.05"; the two-digit padding keeps the zero
            // in the last one.
            const uint32_t d = static_cast<uint32_t>(OptDotsToDisplayUnits(ctx, 0, static_cast<int32_t>(v)));
            if (OptIsMetricUnit(ctx))
                wsprintfW(text, TEXT("%lu.%01lu"), static_cast<DWORD>(d / 10), static_cast<DWORD>(d % 10));
            else
                wsprintfW(text, TEXT("%lu.%02lu"), static_cast<DWORD>(d / 100), static_cast<DWORD>(d % 100));
        } else {
            wsprintfW(text, TEXT("%d"), static_cast<int>(v));
        }
        // Done before the unit is appended, so that a full stop inside the unit's text is not
        // turned into a comma.
        if (OptUsesDecimalComma(ctx)) StgUseDecimalComma(text);
        const void* values = MdlReadRef(node, MDL_NODE_VALUES);
        if (values != nullptr) {
            // The range record's p0 is used as the string id of the unit. Zero or a negative
            // number means that the value is shown without one.
            const int16_t unitId = MdlReadI16(values, offsetof(NumericRange, p0));
            WCHAR unit[CONTEXT_TEXT_BUFFER_CCH] = {};
            if (unitId > 0) StgLoadUiString(ctx, static_cast<uint32_t>(unitId), unit, CONTEXT_TEXT_BUFFER_CCH, TRUE);
            size_t n = 0;
            while (text[n] != 0) ++n;
            // The unit is cut when the buffer is full, and one place stays free for the terminator
            // written after the loop.
            for (size_t k = 0; unit[k] != 0 && n + 1 < CONTEXT_TEXT_BUFFER_CCH; ++k) text[n++] = unit[k];
            text[n] = 0;
        }
        put_text(out, size, text);
    } else if (low == MDL_TYPE_STRING) {
        if (item != nullptr) {
            // Read at full width first and then cut by put_text, because the getter does not know
            // the size of the caller's buffer.
            std::vector<WCHAR> buffer(ItemTypeWidth(item->type) + 1, 0);
            OptGetItemText(ctx, item, buffer.data());
            put_text(out, size, buffer.data());
        }
    } else {
        const uint64_t itemId = item != nullptr ? item->id : 0;
        // The stamp kinds are compared as stored (1 text, 2 image, 3
        // overlay), whatever value map the item's choices have.
        const int64_t kind = OptGetItemValue(ctx, ITEM_qdmWmKind, nullptr);
        if (itemId == ITEM_qdmWmKind) {
            const WCHAR* fixed = PrnGetStampKindText(kind);
            if (fixed != nullptr)
                put_text(out, size, fixed);
            else
                StgLoadUiString(ctx, kStringNotAString, out, size, TRUE);
        } else if (itemId == ITEM_qdmWmID) {
            // The stamp's id is shown as a name, taken from the edit control that belongs to the
            // current kind. For kind 2, for example, the text comes from the item bound to control
            // 2339.
            const uint16_t control = kind == 1   ? kStampCharNameControl
                                     : kind == 2 ? kStampImageNameControl
                                     : kind == 3 ? kOverlayNameControl
                                                 : 0;
            if (control == 0 || !PrnGetControlIdItemText(ctx, control, text))
                StgLoadUiString(ctx, kStringNotAString, out, size, TRUE);
            else
                put_text(out, size, text);
        } else {
            wsprintfW(text, TEXT("%d"), static_cast<int>(v));
            put_text(out, size, text);
        }
    }
}

uint32_t PrnGetAuthFieldsMask(DriverContext* ctx, uint32_t which) {
    // With the authentication mode off no field is reported, even if names or passwords are still
    // stored in the items.
    if (OptGetItemValue(ctx, ITEM_qdmPrnFuncAuthenticationMode, nullptr) == 0) return 0;
    uint32_t mask = 0;
    // The mask is limited to the fields asked for. Asking for user and password with just the user
    // name filled in gives PRN_AUTH_USER alone.
    if ((which & PRN_AUTH_USER) && item_text_not_empty(ctx, ITEM_wdmAuthenticationUserName)) mask |= PRN_AUTH_USER;
    if ((which & PRN_AUTH_PASSWORD) && item_text_not_empty(ctx, ITEM_wdmAuthenticationPassword))
        mask |= PRN_AUTH_PASSWORD;
    // The network key needs the secure mode as well, so a key left over from an earlier setting is
    // not reported once that mode is off.
    if ((which & PRN_AUTH_NETWORK_KEY) && OptGetItemValue(ctx, ITEM_qdmPrnFuncAuthenticationSecureMode, nullptr) != 0 &&
        item_text_not_empty(ctx, ITEM_wdmAuthenticationNetworkKey))
        mask |= PRN_AUTH_NETWORK_KEY;
    return mask;
}

// ---------------------------------------------------------------- lock text, alerts, third judges

BOOL PrnUseAlternateHelpId(DriverContext* ctx, const ControlRecord* control) {
    if (control == nullptr || !OptIsFeatureBuilt(ctx, 2, 0) || control->lockStringId == 0) return FALSE;
    const FeatureRules* rules = MdlGetNodeRules(control->node);
    if (rules != nullptr) {
        // The most specific judge decides alone: the choice's own, then the feature's, and the
        // lock item only when neither exists. A judge that evaluates to false therefore ends the
        // search with FALSE and does not fall through to the lock item.
        const ChoiceRule* choice = MdlFindChoiceRule(rules, control->controlId);
        if (choice != nullptr && judge_at(choice, MDL_CRULE_THIRD) != nullptr)
            return PrnEvalControlThirdJudge(control->node, control->controlId, ctx) != 0;
        if (judge_at(rules, MDL_FRULES_THIRD) != nullptr) return PrnEvalControlThirdJudge(control->node, 0, ctx) != 0;
    }
    return control->lockItemId != 0 && OptGetItemValue(ctx, control->lockItemId, nullptr) != 0;
}

const AlertRule* PrnFindFirstTrueRule(const AlertRule* first, DriverContext* ctx) {
    // The order of the chain is the priority. Rules behind the first true one are not evaluated,
    // so moving a rule can change which alert appears.
    for (const AlertRule* r = first; r != nullptr;
         r = reinterpret_cast<const AlertRule*>(MdlReadRef(r, MDL_ALERT_NEXT)))
        if (MdlEvalJudge(judge_at(r, MDL_ALERT_JUDGE), ctx) != 0) return r;
    return nullptr;
}

uint16_t PrnRunRuleAlertEntry(const ModelNode* node, const AlertRule* rule, uint16_t answer, DriverContext* ctx) {
    (void)node;
    return PrnRunAlertAnswer(rule, answer, ctx);
}

uint16_t PrnRunAlertAnswer(const AlertRule* rule, uint16_t answer, DriverContext* ctx) {
    if (rule == nullptr) return 0;
    const uint8_t* entry = MdlReadRef(rule, MDL_ALERT_ACTIONS);
    while (entry != nullptr && MdlReadU16(entry, offsetof(AlertActionEntry, answerKey)) != answer)
        entry = MdlReadRef(entry, offsetof(AlertActionEntry, next));
    // An answer without an entry has no effect: no transactions run, the focus stays where it is
    // and the result is 0.
    if (entry == nullptr) return 0;
    const auto* transacts =
        reinterpret_cast<const TransactRule*>(MdlReadRef(entry, offsetof(AlertActionEntry, transactSet)));
    // The transactions run before the focus moves, so the item changes are made by the time the
    // target control receives it.
    const uint32_t r = MdlRunTransactList(transacts, ctx);
    const DialogRecord* dialog = OptFindDialog(ctx, MdlReadU16(entry, offsetof(AlertActionEntry, dialogId)));
    if (dialog != nullptr)
        SetFocus(GetDlgItem(dialog->window, MdlReadU16(entry, offsetof(AlertActionEntry, controlId))));
    // Cut to 16 bits, so a result that differs from 0 only in its upper half would reach the
    // caller as 0.
    return static_cast<uint16_t>(r);
}

int PrnEvalControlThirdJudge(const ModelNode* node, uint16_t value, DriverContext* ctx) {
    return PrnEvalThirdJudge(MdlGetNodeRules(node), value, ctx);
}

int PrnEvalThirdJudge(const FeatureRules* rules, uint16_t value, DriverContext* ctx) {
    if (rules == nullptr) return 0;
    const JudgeCode* code = nullptr;
    // Value 0 stands for the feature itself, any other value for one choice. A choice without a
    // rule or without this judge gives 0 and does not fall back to the feature's judge;
    // PrnUseAlternateHelpId makes that choice itself.
    if (value == 0) {
        code = judge_at(rules, MDL_FRULES_THIRD);
    } else {
        const ChoiceRule* choice = MdlFindChoiceRule(rules, value);
        if (choice == nullptr) return 0;
        code = judge_at(choice, MDL_CRULE_THIRD);
    }
    // Any nonzero judge result becomes 1, so callers may compare with 1 or test for nonzero.
    return code != nullptr && MdlEvalJudge(code, ctx) != 0 ? 1 : 0;
}

// ---------------------------------------------------------------- host windows

void PrnRestoreHostWindowProcs(DriverContext* ctx, HWND dialog) {
    (void)ctx;
    // Nothing is touched unless a top-level window of one of the two classes exists at this
    // moment. The test covers the whole desktop, not just the process that owns the dialog.
    if (FindWindowW(TEXT("LegacyDraw 8.0"), nullptr) == nullptr && FindWindowW(TEXT("LegacyDraw 9.0"), nullptr) == nullptr)
        return;
    // This walks the dialog's direct children in z-order; windows nested deeper are not visited.
    for (HWND child = GetTopWindow(dialog); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        WCHAR className[48] = {};
        GetClassNameW(child, className, 48);
        WNDCLASSEXW wc{};
        // GetClassInfoExW requires the structure's size to be set before the call.
        wc.cbSize = sizeof wc;
        // A null instance asks for classes defined by the system. Their registered procedure
        // replaces whatever the child has now, which drops any subclassing. For a class the lookup
        // does not find, the call fails and the child keeps its procedure.
        if (GetClassInfoExW(nullptr, className, &wc))
            SetWindowLongPtrW(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(wc.lpfnWndProc));
    }
}

// ---------------------------------------------------------------- landed services under the engine's names

BOOL PrnSaveQualitySetSlot(DriverContext* ctx, int32_t slot) { return PrnSaveQualitySlot(ctx, slot); }

BOOL PrnSetPropertyType(DriverContext* ctx) { return PrnSetEnvItem(ctx, ITEM_qdmPropertyType); }

uint8_t PrnGetBiDirect(const DriverContext* ctx) { return PrnGetEnvItem(ctx, ITEM_qdmBiDirect); }
