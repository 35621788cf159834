// Change handling of the page engine: every value a control changes is
// written into its item, checked against the feature's alert rules (the box
// shown now, or posted for a number edit), kept with the feature's actions
// run, or refused and put back; the node actions with their built-in
// functions and rule-named sub-dialogs; the item change marks.
//
// Reads the model's rules and the message table; writes option items
// through the item setters (which mark them changed), the pending-update
// word and the engine's rule-dialog guard. Message boxes are owned by the
// page's window. UI thread only; no lock.

#include <cstring>

#include "model/mdl_image.h"
#include "option/opt_devmode.h"
#include "option/opt_modules.h"
#include "option/opt_undo.h"
#include "pg_controls.h"
#include "pg_engine.h"
#include "prn_install_restore.h"
#include "prn_user_lists.h"

namespace {

// The preset list of the preset pages and the first preset's UI value
// (qdmPresetNo 119 is slot 0; 118 is no preset).
constexpr uint16_t kPresetListControl = 2001;
constexpr int64_t kFirstPresetUiValue = 119;

// Alerts whose answer only runs its action entry while the print method
// has a given UI value: the method's UI value and the message's string id.
struct PrintMethodAlert {
    int64_t method;
    uint16_t textId;
};
const PrintMethodAlert kPrintMethodAlerts[] = {
    {56, 10011},
    {56, 10012},
    {13360, 12061},
};

// Longest caption and message text of an alert, in characters with the terminator.
constexpr int32_t kCaptionCch = MAX_PATH + 1;
constexpr int32_t kTextCch = 1025;

// Built-in function codes.
constexpr int32_t kBuiltInPaperGeometry = PAPER_STEP_GEOMETRY;
constexpr int32_t kBuiltInSourceUserSize = PAPER_STEP_SOURCE_USER_SIZE;
constexpr int32_t kBuiltInOutputUserSize = PAPER_STEP_OUTPUT_USER_SIZE;
constexpr int32_t kBuiltInPresetSave = 2;
constexpr uint32_t kPendingPresetSave = 0x10000000;

uint16_t rule_word(const AlertRule* rule, size_t offset) { return MdlReadU16(rule, offset); }

const AlertRule* node_alerts(const ModelNode* node) { return MdlGetRulesAlertList(MdlGetNodeRules(node)); }

HWND page_window(const DialogRecord* page) { return page != nullptr ? page->window : nullptr; }

bool is_print_method_alert(DriverContext* ctx, const AlertRule* rule) {
    const MessageEntry* message = OptFindMessage(ctx, rule_word(rule, MDL_ALERT_MESSAGE));
    if (message == nullptr) return false;
    const int64_t method = OptGetItemUiValueById(ctx, ITEM_qdmPrnMethod, nullptr);
    for (const PrintMethodAlert& a : kPrintMethodAlerts)
        if (a.method == method && a.textId == message->textId) return true;
    return false;
}

// An answer keeps the change: OK of an OK/Cancel box, or any answer of an
// OK box with the information icon (a box without icon refuses).
bool answer_accepts(const AlertRule* rule, int answer) {
    const uint16_t buttons = rule_word(rule, MDL_ALERT_BUTTONS);
    const uint16_t icon = rule_word(rule, MDL_ALERT_ICON);
    if (buttons == MB_OKCANCEL) return answer == IDOK;
    return buttons == MB_OK && icon == MB_ICONINFORMATION;
}

// The preset follow-up of a change: when the change moved qdmPresetNo away
// from before, the new slot is applied and selected in the page's preset
// list, and the page is refreshed whole.
void follow_preset(DriverContext* ctx, DialogRecord* page, int64_t before) {
    ItemRecord* preset = nullptr;
    const int64_t now = OptGetItemUiValueById(ctx, ITEM_qdmPresetNo, &preset);
    if (preset == nullptr || now == before) return;
    const auto slot = static_cast<int32_t>(now - kFirstPresetUiValue);
    PrnApplyPresetSlot(ctx, slot);
    OptSetItemUiValue(ctx, preset, slot + kFirstPresetUiValue);
    const ControlRecord* list = page != nullptr ? OptFindControl(ctx, page, kPresetListControl) : nullptr;
    if (list == nullptr) return;
    if (list->window != nullptr) SendMessageW(list->window, LB_SETCURSEL, static_cast<WPARAM>(slot), 0);
    PgRefreshPage(ctx, page, 1);
}

// Runs dialog d (a rule or action named it) as a sub-dialog of the page with
// the node as the rule-dialog guard; a cancelled one refreshes the page whole.
void run_rule_dialog(DriverContext* ctx, DialogRecord* page, const ModelNode* node, uint16_t dialogId) {
    if (UiWorkArea* ui = PgGetUiWorkArea(ctx)) {
        ui->ruleDialogGuardSet = 1;
        ui->ruleDialogGuardNode = node;
    }
    if (PgRunSubDialog(ctx, 4, dialogId, page->window) == 2) PgRefreshPage(ctx, page, 1);
}

// The action entry of an alert's answer, and the dialog it names.
void run_answer(DriverContext* ctx, DialogRecord* page, const ModelNode* node, const AlertRule* rule, uint16_t key) {
    const uint16_t dialogId = PrnRunRuleAlertEntry(node, rule, key, ctx);
    if (dialogId != 0) run_rule_dialog(ctx, page, node, dialogId);
}

}  // namespace

int PgCheckControlChangeEx(DriverContext* ctx, DialogRecord* page, ControlRecord* control, int64_t value, int store,
                           const int64_t* restoreValue) {
    if (page == nullptr || control == nullptr) return 0;
    PgSetTooltipTarget(ctx, nullptr, page->window, 0, 0);
    int64_t old = 0;
    if (store != 0) {
        old = PrnGetControlItemValue(ctx, control);
        PrnSetControlItemValue(ctx, control, value);
    }
    const ModelNode* node = control->node;
    if (node == nullptr) return 0;
    const int64_t presetBefore = OptGetItemUiValueById(ctx, ITEM_qdmPresetNo, nullptr);

    // While the page applies, the judges run on a copy of the item table
    // that is put back, so that they leave no mark in the items.
    UiWorkArea* ui = PgGetUiWorkArea(ctx);
    ItemTableSnapshot* snapshot = ui != nullptr && ui->applyingFlag != 0 ? OptSnapshotItemTable(ctx) : nullptr;
    const int32_t alert = MdlGetFeatureAlert(node, ctx);
    const AlertRule* rule = alert > 0 ? PrnFindFirstTrueRule(node_alerts(node), ctx) : nullptr;
    if (snapshot != nullptr) OptRestoreItemTable(ctx, snapshot);

    if (alert <= 0) {
        PgRunNodeActions(ctx, page, node, control->builtInCode);
        follow_preset(ctx, page, presetBefore);
        return 0;
    }
    if (rule == nullptr) return 0;

    // A number edit is checked while it loses the focus: its box waits in
    // the page's queue and the change is judged as if OK were pressed.
    int answer = IDOK;
    if (control->type == CTL_NUMBER_EDIT)
        PostMessageW(page->window, PG_WM_DEFERRED_ALERT, control->controlId, reinterpret_cast<LPARAM>(rule));
    else
        answer = PgShowAlert(ctx, rule, page->window);
    const auto key = static_cast<uint16_t>(answer);

    // The answer's entry runs; a dialog it names (the box asked the user to
    // enter something now) opens as it does for an alert of a button.
    if (is_print_method_alert(ctx, rule)) {
        run_answer(ctx, page, node, rule, key);
        return 0;
    }
    if (answer_accepts(rule, answer)) {
        run_answer(ctx, page, node, rule, key);
        follow_preset(ctx, page, presetBefore);
        return 0;
    }
    if (restoreValue != nullptr)
        PrnSetControlItemValue(ctx, control, *restoreValue);
    else if (store != 0)
        PrnSetControlItemValue(ctx, control, old);
    run_answer(ctx, page, node, rule, key);
    OptBroadcastModuleEvent(ctx, OPT_EVENT_CONTROL_VALIDATED, nullptr);
    follow_preset(ctx, page, presetBefore);
    PrnOfferModuleUiMessage(ctx, page, control, PG_WM_REFUSED, rule_word(rule, MDL_ALERT_MESSAGE), 0);
    return 1;
}

int PgCheckControlChange(DriverContext* ctx, DialogRecord* page, ControlRecord* control, int64_t value, int store) {
    return PgCheckControlChangeEx(ctx, page, control, value, store, nullptr);
}

int PgApplyControlChange(DriverContext* ctx, DialogRecord* page, ControlRecord* control, int64_t value) {
    return PgCheckControlChangeEx(ctx, page, control, value, 1, nullptr);
}

int PgShowAlert(DriverContext* ctx, const AlertRule* rule, HWND owner) {
    if (ctx == nullptr || rule == nullptr) return 0;
    const MessageEntry* message = OptFindMessage(ctx, rule_word(rule, MDL_ALERT_MESSAGE));
    if (message == nullptr) return 0;
    WCHAR caption[kCaptionCch] = {};
    // The entry's caption string (reserved1; 0 in the generated table), else the printer's name.
    if (message->reserved1 != 0) {
        StgLoadUiString(ctx, message->reserved1, caption, kCaptionCch, TRUE);
    } else if (const WCHAR* printer = OptGetPrinterName(ctx)) {
        lstrcpynW(caption, printer, kCaptionCch - 1);
    }
    WCHAR text[kTextCch] = {};
    StgLoadUiString(ctx, message->textId, text, kTextCch, TRUE);
    if (owner != nullptr) PostMessageW(owner, WM_PAINT, 0, 0);
    uint16_t buttons = rule_word(rule, MDL_ALERT_BUTTONS);
    uint16_t icon = rule_word(rule, MDL_ALERT_ICON);
    if (buttons == ALERT_WORD_UNKNOWN) buttons = MB_OK;
    if (icon == ALERT_WORD_UNKNOWN) icon = 0;
    return MessageBoxW(owner, text, caption, static_cast<UINT>(buttons) | icon);
}

int PgShowNodeAlert(DriverContext* ctx, DialogRecord* page, const ModelNode* node) {
    if (ctx == nullptr || node == nullptr || MdlGetFeatureAlert(node, ctx) <= 0) return 0;
    const AlertRule* first = node_alerts(node);
    if (first == nullptr) return 0;
    const AlertRule* rule = PrnFindFirstTrueRule(first, ctx);
    if (rule == nullptr) return 0;
    const int answer = PgShowAlert(ctx, rule, page_window(page));
    const uint16_t dialogId = PrnRunRuleAlertEntry(node, rule, static_cast<uint16_t>(answer), ctx);
    if (dialogId != 0 && page != nullptr) run_rule_dialog(ctx, page, node, dialogId);
    return answer;
}

int PgRunNodeActions(DriverContext* ctx, DialogRecord* page, const ModelNode* node, int16_t builtInCode) {
    if (ctx == nullptr || node == nullptr) return 0;
    const UiWorkArea* ui = PgGetUiWorkArea(ctx);
    if (ui != nullptr && ui->ruleDialogGuardSet != 0 && ui->ruleDialogGuardNode == node) return 0;
    // What the actions set on their way to a dialog belongs to that dialog:
    // its Cancel puts it back with the dialog's own changes (the free-size
    // input dialog is opened by an action that first names the size it
    // edits). A level that holds no change is given up before the dialog
    // takes its own, so dialogs opened from dialogs nest as deep as before.
    const BOOL pushed = OptPushUndo(ctx);
    ModuleEventDialogNode arg{page, const_cast<ModelNode*>(node)};
    OptBroadcastModuleEvent(ctx, OPT_EVENT_BUILT_IN_FUNC, &arg);
    const auto dialogId = static_cast<uint16_t>(MdlRunFeatureTransacts(node, ctx));
    PgRunBuiltInFunc(ctx, builtInCode);
    const bool opens = dialogId != 0 && page != nullptr;
    const bool changed = pushed && opens && std::memcmp(ctx->values, ctx->work->undoCopies[0], VALUE_BLOCK_SIZE) != 0;
    if (pushed && !changed) OptPopUndo(ctx, 0);
    if (!opens) return 0;
    run_rule_dialog(ctx, page, node, dialogId);
    if (changed) {
        const bool accepted = ctx->work->acceptFlag != 0;
        OptPopUndo(ctx, accepted ? 0 : 1);
        if (!accepted) PgRefreshPage(ctx, page, 1);
    }
    return 1;
}

void PgRunBuiltInFunc(DriverContext* ctx, int32_t code) {
    if (ctx == nullptr) return;
    switch (code) {
    case kBuiltInPaperGeometry:
    case kBuiltInSourceUserSize:
    case kBuiltInOutputUserSize: OptRecomputePaper(ctx, static_cast<uint32_t>(code)); break;
    case kBuiltInPresetSave: OptAddPendingUpdates(ctx, kPendingPresetSave); break;
    default: OptOfferModuleAction(ctx, static_cast<uint16_t>(code)); break;
    }
}

void PgRunBuiltInFuncForRule(DriverContext* ctx, uint16_t code) { PgRunBuiltInFunc(ctx, code); }

int PgAnyItemChanged(DriverContext* ctx) {
    if (ctx == nullptr || ctx->items == nullptr || ctx->items->rows == nullptr) return 0;
    for (uint16_t i = 0; i < ctx->items->count; ++i)
        if ((ctx->items->rows[i].flags & ITEM_CHANGED_MASK) != 0) return 1;
    return 0;
}

int32_t PgClearItemChanges(DriverContext* ctx) {
    if (ctx == nullptr || ctx->items == nullptr || ctx->items->rows == nullptr) return 0;
    for (uint16_t i = 0; i < ctx->items->count; ++i) ctx->items->rows[i].flags &= ~ITEM_CHANGED_MASK;
    return ctx->items->count;
}
