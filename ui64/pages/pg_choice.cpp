// The choice-list controls: combo boxes (43), drop lists (48), list boxes
// (42), picture lists (47) and the check list of bit items (49) filled from
// their feature's choices, their selection kept in line with the bound
// item, and the user's pick taken back through the change handling, with
// greyed choices refused where the control asks for it. Also the picture
// control's update. The owner drawing is in pg_choice_draw.cpp, the preset
// icon list in pg_choice_icons.cpp.
//
// Reads the model's choices and rules and the resource module's labels;
// writes the bound items through the change handling only, the control
// windows' entries and selection, and the work area's text buffer (the
// refusal text). UI thread only; no lock.

#include "model/mdl_image.h"
#include "option/opt_modules.h"
#include "pg_choice.h"
#include "settings/stg_ui_strings.h"

namespace {

// The refusal box of a greyed choice.
constexpr UINT kRefusalStyle = MB_OK | MB_ICONINFORMATION;

// Longest label of a list entry, in characters with the terminator.
constexpr int32_t kLabelCch = static_cast<int32_t>(CONTEXT_TEXT_BUFFER_CCH);

// The list messages of a combo box and of a list box.
struct ListMessages {
    UINT reset;
    UINT add;
    UINT setData;
    UINT getData;
    UINT getCount;
    UINT getSel;
    UINT setSel;
    LRESULT error;
};
constexpr ListMessages kComboMessages = {CB_RESETCONTENT, CB_ADDSTRING, CB_SETITEMDATA, CB_GETITEMDATA,
                                         CB_GETCOUNT,     CB_GETCURSEL, CB_SETCURSEL,   CB_ERR};
constexpr ListMessages kListMessages = {LB_RESETCONTENT, LB_ADDSTRING, LB_SETITEMDATA, LB_GETITEMDATA,
                                        LB_GETCOUNT,     LB_GETCURSEL, LB_SETCURSEL,   LB_ERR};

// The first choice of the node's list, or null when it has none.
const ChoiceRecord* first_choice(const ModelNode* node) {
    if (node == nullptr || !MdlIsChoiceType(MdlReadU16(node, MDL_NODE_TYPE))) return nullptr;
    return reinterpret_cast<const ChoiceRecord*>(MdlReadRef(node, MDL_NODE_VALUES));
}

// Combo boxes compare the low 16 bits for 16-bit items; list boxes and
// other items all 32.
bool value_matches(const ControlRecord* control, bool combo, int64_t value, LRESULT data) {
    if (combo && control->item != nullptr) {
        const uint32_t kind = ItemTypeKind(control->item->type);
        if (kind == ITEM_KIND_I16 || kind == ITEM_KIND_U16)
            return (static_cast<uint64_t>(value) & 0xFFFF) == (static_cast<uint64_t>(data) & 0xFFFF);
    }
    return (static_cast<uint64_t>(value) & 0xFFFFFFFF) == (static_cast<uint64_t>(data) & 0xFFFFFFFF);
}

// The first entry whose item data matches value, or -1.
LRESULT find_entry(const ControlRecord* control, const ListMessages& m, bool combo, int64_t value) {
    const LRESULT count = SendMessageW(control->window, m.getCount, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
        if (value_matches(control, combo, value, SendMessageW(control->window, m.getData, static_cast<WPARAM>(i), 0)))
            return i;
    return -1;
}

// Selects the entry of the item's value unless it is selected already;
// without a match the selection is cleared when clear is set.
void select_value(DriverContext* ctx, const ControlRecord* control, const ListMessages& m, bool combo, bool clear) {
    const int64_t value = PrnGetControlItemValue(ctx, control);
    const LRESULT index = find_entry(control, m, combo, value);
    if (index < 0) {
        if (clear) SendMessageW(control->window, m.setSel, static_cast<WPARAM>(-1), 0);
        return;
    }
    if (SendMessageW(control->window, m.getSel, 0, 0) != index)
        SendMessageW(control->window, m.setSel, static_cast<WPARAM>(index), 0);
}

// The preset lists: their item is qdmPresetNo or the maintenance list's,
// both read through the preset value map.
constexpr uint16_t kNoPresetChoice = 118;
constexpr uint16_t kMaintenanceListItem = 1545;
bool is_preset_list(const ControlRecord* control) {
    return control->item != nullptr &&
           (control->item->id == ITEM_qdmPresetNo || control->item->id == kMaintenanceListItem);
}

bool has_list(const ControlRecord* control) {
    return control != nullptr && control->item != nullptr && control->window != nullptr;
}

// Refills the list from the node's choices: the walk ends at a value 0 (or
// once the list holds `limit` entries, limit >= 0); an excluded choice is
// left out when the feature has choice rules. Entries carry their label
// (cut to labelCch - 1 characters) or, with labelCch 0, the empty text;
// their item data is the choice value.
void fill_list(DriverContext* ctx, const ControlRecord* control, const ListMessages& m, int32_t labelCch,
               int32_t limit) {
    SendMessageW(control->window, m.reset, 0, 0);
    const ModelNode* node = control->node;
    auto* label = static_cast<WCHAR*>(GlobalAlloc(GPTR, kLabelCch * sizeof(WCHAR)));
    if (label == nullptr) return;
    for (const ChoiceRecord* c = first_choice(node); c != nullptr; c = OptGetNextChoice(node, c)) {
        if (limit >= 0 && SendMessageW(control->window, m.getCount, 0, 0) >= limit) break;
        const ChoiceRule* rules = nullptr;
        const uint16_t value = PrnResolveControlValueNode(node, c, &rules);
        if (value == 0) break;
        if (rules != nullptr && MdlIsChoiceExcluded(node, value, ctx) != 0) continue;
        // "No preset" is the preset lists' value while none is selected, no
        // entry of theirs (its UI value is also the text id of a user size).
        if (value == kNoPresetChoice && is_preset_list(control)) continue;
        label[0] = 0;
        if (labelCch > 0) PgLoadChoiceLabel(ctx, value, label, labelCch);
        const LRESULT index = SendMessageW(control->window, m.add, 0, reinterpret_cast<LPARAM>(label));
        if (index == m.error || index < 0) continue;
        SendMessageW(control->window, m.setData, static_cast<WPARAM>(index), static_cast<LPARAM>(value));
    }
    GlobalFree(label);
}

// The refusal of a greyed pick: 1 when value is greyed and the control
// refuses it (the box is shown, the old entry selected again), else 0.
int refuse_greyed(DriverContext* ctx, const ControlRecord* control, const ListMessages& m, bool combo,
                  int64_t value, int64_t old) {
    if (control->node == nullptr || !PgRefusesGreyedChoice(control)) return 0;
    if (MdlIsChoiceGreyed(control->node, static_cast<uint32_t>(value & 0xFFFF), ctx) == 0) return 0;
    WCHAR* text = ctx->work->textBuffer;
    StgLoadUiString(ctx, control->helpStringId, text, static_cast<int32_t>(CONTEXT_TEXT_BUFFER_CCH), TRUE);
    MessageBoxW(control->window, text, TEXT("Information"), kRefusalStyle);
    const LRESULT index = find_entry(control, m, combo, old);
    if (index >= 0) SendMessageW(control->window, m.setSel, static_cast<WPARAM>(index), 0);
    return 1;
}

}  // namespace

// ---------------------------------------------------------------- shared helpers

int PgIsControlDisabled(const ControlRecord* control) {
    return control != nullptr && (control->state & 0xC) != 0 ? 1 : 0;
}

const ControlMemberList* PgGetListMember(const ControlRecord* control) {
    return reinterpret_cast<const ControlMemberList*>(PgGetControlMember(control, 4));
}

int PgRefusesGreyedChoice(const ControlRecord* control) {
    const ControlMemberList* member = PgGetListMember(control);
    return member != nullptr && member->refuseFlag != 0 && control->helpStringId != 0 ? 1 : 0;
}

void PgLoadChoiceLabel(DriverContext* ctx, uint32_t value, WCHAR* text, int32_t size) {
    if (text == nullptr || size < 1) return;
    text[0] = 0;
    StgLoadUiString(ctx, value, text, size, TRUE);
}

int PgGetListEntryText(HWND list, int32_t index, WCHAR* text, int32_t size) {
    if (text == nullptr || size < 1) return 0;
    text[0] = 0;
    if (list == nullptr || index < 0) return 0;
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == LB_ERR || length < 0 || length >= size) return 0;
    if (SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)) == LB_ERR) {
        text[0] = 0;
        return 0;
    }
    text[length] = 0;
    return 1;
}

// ---------------------------------------------------------------- fill

int PgComboInit(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    if (ctx == nullptr || !has_list(control)) return 0;
    fill_list(ctx, control, kComboMessages, kLabelCch, -1);
    PgSyncComboSelection(ctx, page, control);
    return 0;
}

int PgListBoxInit(DriverContext* ctx, DialogRecord*, ControlRecord* control) {
    if (ctx == nullptr || !has_list(control)) return 0;
    fill_list(ctx, control, kListMessages, kLabelCch, -1);
    return 0;
}

int PgPictureListInit(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    if (ctx == nullptr || !has_list(control)) return 0;
    fill_list(ctx, control, kListMessages, 0, -1);
    PgListBoxUpdate(ctx, page, control);
    return 0;
}

int PgIconListInit(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    if (ctx == nullptr || !has_list(control)) return 0;
    int32_t count = StgGetPresetCount(ctx);
    if (count < 0) count = 0;
    fill_list(ctx, control, kListMessages, PG_PRESET_KEY_CCH, count);
    PgListBoxUpdate(ctx, page, control);
    return 0;
}

// ---------------------------------------------------------------- show the value

int PgSyncComboSelection(DriverContext* ctx, DialogRecord*, ControlRecord* control) {
    if (ctx == nullptr || !has_list(control)) return 0;
    select_value(ctx, control, kComboMessages, true, true);
    return 0;
}

int PgDropListUpdate(DriverContext* ctx, DialogRecord*, ControlRecord* control) {
    if (ctx == nullptr || !has_list(control) || (control->item->flags & ITEM_CHANGED_MASK) == 0) return 0;
    select_value(ctx, control, kComboMessages, true, false);
    return 0;
}

int PgListBoxUpdate(DriverContext* ctx, DialogRecord*, ControlRecord* control) {
    if (ctx == nullptr || !has_list(control)) return 0;
    select_value(ctx, control, kListMessages, false, true);
    return 0;
}

int PgPictureUpdate(DriverContext*, DialogRecord*, ControlRecord* control) {
    if (control != nullptr && control->window != nullptr) InvalidateRect(control->window, nullptr, FALSE);
    return 0;
}

// ---------------------------------------------------------------- take a pick

int PgComboCommand(DriverContext* ctx, DialogRecord* page, ControlRecord* control, WPARAM wParam, LPARAM) {
    if (ctx == nullptr || ctx->work == nullptr || page == nullptr || !has_list(control)) return 0;
    if (HIWORD(wParam) != CBN_SELCHANGE || (ctx->activeDialog & 0xFFFF) != page->templateId) return 0;
    const int64_t old = PrnGetControlItemValue(ctx, control);
    const LRESULT index = SendMessageW(control->window, CB_GETCURSEL, 0, 0);
    if (index < 0) return 0;
    const auto value = static_cast<int64_t>(SendMessageW(control->window, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
    if (refuse_greyed(ctx, control, kComboMessages, true, value, old) != 0) return 1;
    if (value_matches(control, true, old, value)) {
        PgCheckControlChange(ctx, page, control, 0, 0);
        return 1;
    }
    PgApplyControlChange(ctx, page, control, value);
    if (PrnGetControlItemValue(ctx, control) != old) {
        ModuleEventControl arg{control};
        OptBroadcastModuleEvent(ctx, OPT_EVENT_COMBO_CHANGED, &arg);
    }
    return 1;
}

int PgListCommand(DriverContext* ctx, DialogRecord* page, ControlRecord* control, WPARAM wParam, LPARAM) {
    if (ctx == nullptr || ctx->work == nullptr || !has_list(control) || HIWORD(wParam) != LBN_SELCHANGE) return 0;
    const LRESULT index = SendMessageW(control->window, LB_GETCURSEL, 0, 0);
    if (index < 0) return 0;
    const int64_t old = PrnGetControlItemValue(ctx, control);
    const auto value = static_cast<int64_t>(SendMessageW(control->window, LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
    if (value == old) return 0;
    if (refuse_greyed(ctx, control, kListMessages, false, value, old) != 0) return 1;
    PgApplyControlChange(ctx, page, control, value);
    return 1;
}
