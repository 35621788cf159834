// The preset pages, the page half of extension module 0: the preset page
// 1001 (icon list 2001 with its context menu, the change, maintenance,
// default and utility buttons), the preset drop lists, name edits and
// maintenance buttons the other pages carry, the name-edit focus after a
// refused save, and the module's control states (event 3). The maintenance
// dialog 1007 and the save-preset dialog 1032 are fm_preset_dialogs.cpp.
//
// Reads the preset names of the printer's section of the settings INI.
// Runs on the thread that owns the sheet; all state is the context's.

#include <iterator>

#include "fm.h"
#include "model/mdl_image.h"
#include "pg_choice.h"
#include "prn_install_restore.h"
#include "prn_user_lists.h"
#include "prsht.h"
#include "settings/stg_ui_strings.h"
#include "settings/stg_user_lists.h"

namespace {

constexpr uint16_t kChangeButton = 2003;
constexpr uint16_t kDefaultButton = 2034;
constexpr uint16_t kUtilityButton = 3010;
constexpr uint16_t kUtilityPage = 4023;  // the sheet's page of the utility settings
constexpr uint16_t kEditSheetPage = 1003;
constexpr uint16_t kPresetPage = 1001;
constexpr uint32_t kNestedSheetMode = 16;
constexpr uint16_t kContextMenu = 20001;
constexpr WORD kMenuChange = 20002;
constexpr WORD kMenuMaintenance = 20003;

// The pending-update bits of the editing sheet's closing buttons and of
// the node actions a page runs for a control (its id in the low 16 bits).
constexpr uint32_t kPendingOverwrite = 0x40000000;
constexpr uint32_t kPendingSaveAsNew = 0x80000000;
constexpr uint32_t kPendingNodeActions = 0x20000000;

// The preset drop lists, name edits and maintenance buttons of the pages
// that carry the preset row (1002, 1003, 1004, 1005, 1042, 4016, 4030),
// and 1001's maintenance button.
const uint16_t kPresetDropLists[] = {2036, 2078, 2095, 2109, 2713, 2921, 3112};
const uint16_t kPresetNameEdits[] = {2388, 2389, 2390, 2391, 2733, 2924, 3113};
const uint16_t kMaintenanceButtons[] = {2002, 2037, 2079, 2096, 2114, 2714, 2922, 3114};

// The name edit that takes the focus after a refused save, by dialog.
struct NameEditRow {
    uint16_t dialogId;
    uint16_t editId;
};
const NameEditRow kNameEditByDialog[] = {
    {1032, 2452}, {1002, 2388}, {1003, 2389}, {1004, 2390}, {1005, 2391}, {1042, 2733}, {4016, 2924}, {4030, 3113},
};

// The controls whose state event 3 decides while the maintenance list is
// there: disabled unless the test holds for e (the list's slot, -1 for
// none), n (the preset count) and the list's entries.
enum class StateTest { MoveBack, MoveNext, Delete, Import, Save };
struct StateRow {
    uint16_t controlId;
    StateTest test;
};
const StateRow kStateRows[] = {
    {FM_PRESET_MOVE_BACK, StateTest::MoveBack}, {FM_PRESET_MOVE_NEXT, StateTest::MoveNext},
    {FM_PRESET_DELETE, StateTest::Delete},      {FM_PRESET_IMPORT, StateTest::Import},
    {FM_PRESET_SAVE, StateTest::Save},
};

template <size_t N>
bool is_one_of(const uint16_t (&ids)[N], uint16_t id) {
    for (uint16_t v : ids)
        if (v == id) return true;
    return false;
}

bool command_from(const ControlRecord* control, uint64_t wParam) {
    return control != nullptr && LOWORD(wParam) == control->controlId;
}

int64_t preset_value(DriverContext* ctx) { return OptGetItemUiValueById(ctx, ITEM_qdmPresetNo, nullptr); }

// The preset list 2001 of the page, with its window; null without one.
ControlRecord* icon_list(DriverContext* ctx, DialogRecord* page) {
    ControlRecord* c = page != nullptr ? OptFindControl(ctx, page, FM_PRESET_ICON_LIST) : nullptr;
    return c != nullptr && c->window != nullptr ? c : nullptr;
}

// Checks the preset list 2001 (of the page, else of 1001) after its item
// changed, as a pick does.
void check_icon_list(DriverContext* ctx, DialogRecord* page, int64_t value) {
    ControlRecord* list = page != nullptr ? OptFindControl(ctx, page, FM_PRESET_ICON_LIST) : nullptr;
    if (list == nullptr) {
        page = OptFindDialog(ctx, kPresetPage);
        list = page != nullptr ? OptFindControl(ctx, page, FM_PRESET_ICON_LIST) : nullptr;
    }
    if (list != nullptr) PgCheckControlChange(ctx, page, list, value, 0);
}

// ---------------------------------------------------------------- icon list 2001

// The right click: the entry under the pointer becomes selected, then the
// context menu with the entries the disabled buttons stand for greyed.
void show_context_menu(DriverContext* ctx, DialogRecord* page, ControlRecord* list, LPARAM lParam) {
    SendMessageW(list->window, WM_LBUTTONDOWN, MK_LBUTTON, lParam);
    SendMessageW(list->window, WM_LBUTTONUP, 0, lParam);
    HMODULE module = StgGetUiResourceModule(ctx);
    HMENU menu = module != nullptr ? LoadMenuW(module, MAKEINTRESOURCEW(kContextMenu)) : nullptr;
    if (menu == nullptr) return;
    HMENU popup = GetSubMenu(menu, 0);
    if (popup != nullptr) {
        const ControlRecord* maintenance = OptFindControl(ctx, page, kMaintenanceButtons[0]);
        const ControlRecord* change = OptFindControl(ctx, page, kChangeButton);
        if (PgIsControlDisabled(maintenance)) EnableMenuItem(popup, 0, MF_BYPOSITION | MF_GRAYED);
        if (PgIsControlDisabled(change)) EnableMenuItem(popup, 1, MF_BYPOSITION | MF_GRAYED);
        POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ClientToScreen(list->window, &pt);
        TrackPopupMenu(popup, TPM_LEFTBUTTON, pt.x, pt.y, 0, page->window, nullptr);
    }
    DestroyMenu(menu);
}

int on_icon_list_message(DriverContext* ctx, DialogRecord* page, ControlRecord* list, uint32_t message,
                         LPARAM lParam) {
    if (message == WM_LBUTTONDBLCLK) {
        const ControlRecord* change = OptFindControl(ctx, page, kChangeButton);
        if (change != nullptr && change->window != nullptr && !PgIsControlDisabled(change))
            PostMessageW(page->window, WM_COMMAND, kChangeButton, 0);
    } else if (message == WM_RBUTTONDOWN && !PgIsControlDisabled(list) && list->window != nullptr &&
               page->window != nullptr) {
        show_context_menu(ctx, page, list, lParam);
    }
    return 0;
}

// ---------------------------------------------------------------- buttons of 1001

// After a cancelled editing sheet the stamp selection is checked again: a
// stamp that is still there is reloaded, anything else switches stamps off.
void repair_stamp_selection(DriverContext* ctx) {
    const int64_t on = OptGetItemValue(ctx, ITEM_qdmFuncSelectWaterMark, nullptr);
    const int64_t id = OptGetItemValue(ctx, ITEM_qdmWmID, nullptr);
    if (on != 0 && id >= 0 && id < StgGetStampCount(ctx)) {
        const int64_t kind = OptGetItemValue(ctx, ITEM_qdmWmKind, nullptr);
        if (kind >= 1 && kind <= 3) StgLoadStamp(ctx, static_cast<uint32_t>(id));
        OptSetItemValue(ctx, ITEM_qdmWmID, id);
    } else {
        OptSetItemValue(ctx, ITEM_qdmFuncSelectWaterMark, 0);
        OptSetItemValue(ctx, ITEM_qdmWmID, 0);
    }
}

// 2003: the preset editing sheet (a nested sheet of the main pages opened
// at 1003), told which closing buttons to show.
int on_change_button(DriverContext* ctx, DialogRecord* page, ControlRecord* button) {
    const int32_t countBefore = StgGetPresetCount(ctx);
    const int64_t preset = preset_value(ctx);
    const int32_t slot = static_cast<int32_t>(preset - FM_PRESET_VALUE_FIRST);
    if (PrnIsPresetSlotWritable(ctx, slot))
        OptAddPendingUpdates(ctx, countBefore >= static_cast<int32_t>(PRESET_SLOT_COUNT)
                                      ? kPendingOverwrite
                                      : kPendingOverwrite | kPendingSaveAsNew);
    else
        OptAddPendingUpdates(ctx, kPendingSaveAsNew);
    if (preset == FM_PRESET_VALUE_NONE)
        if (ControlRecord* list = OptFindControl(ctx, page, FM_PRESET_ICON_LIST))
            PgRunNodeActions(ctx, page, list->node, list->builtInCode);
    PgRunSubDialog(ctx, kNestedSheetMode, kEditSheetPage, page->window);
    if (ctx->work->acceptFlag == 0) repair_stamp_selection(ctx);
    const int32_t countAfter = StgGetPresetCount(ctx);
    if (countAfter == countBefore + 1) {
        PrnApplyPresetSlot(ctx, countAfter - 1);
        const int64_t value = countAfter - 1 + FM_PRESET_VALUE_FIRST;
        OptSetItemUiValueById(ctx, ITEM_qdmPresetNo, value);
        check_icon_list(ctx, page, value);
    } else {
        // Saved over or cancelled (its changes taken back): the settings
        // are the selected preset's, whatever the sheet wrote on its way.
        OptSetItemUiValueById(ctx, ITEM_qdmPresetNo, preset_value(ctx));
    }
    if (button->window != nullptr) InvalidateRect(button->window, nullptr, TRUE);
    return 1;
}

// 2034: the standard preset; the button's own function runs afterwards.
int on_default_button(DriverContext* ctx, DialogRecord* page) {
    PrnApplyPresetSlot(ctx, 0);
    OptSetItemUiValueById(ctx, ITEM_qdmPresetNo, FM_PRESET_VALUE_FIRST);
    check_icon_list(ctx, page, FM_PRESET_VALUE_FIRST);
    PgReinitPresetControls(ctx);
    PgRefreshPage(ctx, page, 1);
    return 0;
}

// 3010: the utility settings, after the print-notification capability
// alone was asked. They are a page of the sheet: the button brings it up.
int on_utility_button(DriverContext* ctx, DialogRecord* page, ControlRecord* button, uint64_t wParam,
                      uint64_t lParam) {
    OptQueryPrintNotification(ctx, 1);
    PgDispatchControlCommand(ctx, page, button, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
    HWND sheet = page->window != nullptr ? GetParent(page->window) : nullptr;
    if (sheet != nullptr) SendMessageW(sheet, PSM_SETCURSELID, 0, kUtilityPage);
    return 1;
}

// A maintenance button: the dialog opens on the selected preset; once it
// has closed, the device values a refresh kept are written back and the
// slot it left selected becomes the current preset.
int on_maintenance_button(DriverContext* ctx, DialogRecord* page, ControlRecord* button, uint64_t wParam,
                          uint64_t lParam) {
    DialogRecord* dialog = OptFindDialog(ctx, FM_PRESET_MAINTENANCE_DIALOG);
    ControlRecord* list = dialog != nullptr ? OptFindControl(ctx, dialog, FM_PRESET_LIST) : nullptr;
    const int64_t preset = preset_value(ctx);
    if (list != nullptr) PrnSetControlItemValue(ctx, list, preset);
    PrnApplyPresetSlot(ctx, static_cast<int32_t>(preset - FM_PRESET_VALUE_FIRST));
    check_icon_list(ctx, page, preset);

    PgDispatchControlCommand(ctx, page, button, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));

    if (FmWriteBackSavedDeviceValues(ctx)) {
        PgReinitSourceTrayControls(ctx);
        PgReinitOutputTrayControls(ctx);
        PgReinitPaperSizeControls(ctx);
    }
    int64_t value = list != nullptr ? PrnGetControlItemValue(ctx, list) : preset;
    int32_t slot = static_cast<int32_t>(value - FM_PRESET_VALUE_FIRST);
    if (slot >= StgGetPresetCount(ctx)) {
        slot = 0;
        OptSetItemUiValueById(ctx, ITEM_qdmPresetNo, FM_PRESET_VALUE_FIRST);
    }
    PrnApplyPresetSlot(ctx, slot);
    value = slot + FM_PRESET_VALUE_FIRST;
    OptSetItemUiValueById(ctx, ITEM_qdmPresetNo, value);
    check_icon_list(ctx, page, value);
    PgReinitPresetControls(ctx);
    PgRefreshPage(ctx, page, 1);
    return 1;
}

// ---------------------------------------------------------------- preset drop lists

// Entry k is slot k: its text the slot's "Name" key, its data the choice.
int fill_drop_list(DriverContext* ctx, ControlRecord* control) {
    if (control->item == nullptr) return 0;
    if (control->window == nullptr) return 1;
    SendMessageW(control->window, CB_RESETCONTENT, 0, 0);
    const WCHAR* ini = OptGetSettingsIniPath(ctx);
    const WCHAR* section = PrnGetSettingsSection(ctx);
    const int32_t count = StgGetPresetCount(ctx);
    const ModelNode* node = control->node;
    const ChoiceRecord* choice =
        node != nullptr && MdlIsChoiceType(MdlReadU16(node, MDL_NODE_TYPE))
            ? reinterpret_cast<const ChoiceRecord*>(MdlReadRef(node, MDL_NODE_VALUES))
            : nullptr;
    WCHAR key[PG_PRESET_KEY_CCH + 8];
    WCHAR name[CONTEXT_TEXT_BUFFER_CCH];
    for (; choice != nullptr; choice = OptGetNextChoice(node, choice)) {
        if (SendMessageW(control->window, CB_GETCOUNT, 0, 0) >= count) break;
        const uint16_t value = PrnResolveControlValueNode(node, choice, nullptr);
        if (value == 0) break;
        // "Current settings" (118) is no slot: entry k must stay slot k.
        if (value < FM_PRESET_VALUE_FIRST || value >= FM_PRESET_VALUE_FIRST + PRESET_SLOT_COUNT) continue;
        PgLoadChoiceLabel(ctx, value, key, PG_PRESET_KEY_CCH);
        lstrcatW(key, TEXT("Name"));
        name[0] = 0;
        if (ini != nullptr && ini[0] != 0 && section != nullptr)
            StgIniReadString(section, key, TEXT(""), name, CONTEXT_TEXT_BUFFER_CCH, ini);
        const LRESULT index = SendMessageW(control->window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        if (index >= 0) SendMessageW(control->window, CB_SETITEMDATA, static_cast<WPARAM>(index), value);
    }
    const int64_t slot = preset_value(ctx) - FM_PRESET_VALUE_FIRST;
    if (slot >= 0) SendMessageW(control->window, CB_SETCURSEL, static_cast<WPARAM>(slot), 0);
    return 1;
}

// A pick of another preset applies it and marks the sheet changed; the
// current preset picked again changes nothing.
int on_drop_list_command(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    if (control->window == nullptr || control->item == nullptr) return 1;
    const LRESULT index = SendMessageW(control->window, CB_GETCURSEL, 0, 0);
    if (index < 0 || index >= static_cast<LRESULT>(PRESET_SLOT_COUNT)) return 1;
    const auto value = static_cast<int64_t>(SendMessageW(control->window, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
    if (value == OptGetItemUiValue(ctx, control->item)) return 1;
    StgPresetSnapshot(ctx, nullptr, PRESET_SNAPSHOT_FREE);
    PrnApplyPresetSlot(ctx, static_cast<int32_t>(index));
    OptSetItemUiValueById(ctx, ITEM_qdmPresetNo, value);
    check_icon_list(ctx, page, value);
    PgReinitPresetControls(ctx);
    PgRefreshPage(ctx, page, 1);
    if (page->window != nullptr)
        SendMessageW(GetParent(page->window), PSM_CHANGED, reinterpret_cast<WPARAM>(page->window), 0);
    return 1;
}

// ---------------------------------------------------------------- page level

// 32775: the focus goes to the dialog's name edit.
int focus_name_edit(DialogRecord* page) {
    for (const NameEditRow& row : kNameEditByDialog) {
        if (row.dialogId != page->templateId) continue;
        HWND edit = page->window != nullptr ? GetDlgItem(page->window, row.editId) : nullptr;
        if (edit != nullptr) SetFocus(edit);
        return 1;
    }
    return 0;
}

int on_page_message(DriverContext* ctx, DialogRecord* page, uint32_t message, uint64_t wParam) {
    if (message == PG_WM_REFUSED && (wParam == PG_CMD_SAVE_PRESET || wParam == PG_CMD_OVERWRITE_PRESET))
        return focus_name_edit(page);
    if (message == WM_COMMAND && icon_list(ctx, page) != nullptr && page->window != nullptr) {
        if (LOWORD(wParam) == kMenuChange) PostMessageW(page->window, WM_COMMAND, kChangeButton, 0);
        if (LOWORD(wParam) == kMenuMaintenance) PostMessageW(page->window, WM_COMMAND, kMaintenanceButtons[0], 0);
    }
    if (page->templateId == kPresetPage) {
        const uint32_t pending = OptGetPendingUpdates(ctx);
        if ((pending & kPendingNodeActions) != 0) {
            if (ControlRecord* c = OptFindControl(ctx, page, static_cast<uint16_t>(pending & 0xFFFF)))
                PgRunNodeActions(ctx, page, c->node, c->builtInCode);
            OptClearPendingUpdates(ctx, kPendingNodeActions);
        }
    }
    return 0;
}

int on_control_message(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                       uint64_t wParam, uint64_t lParam) {
    const uint16_t id = control->controlId;
    if (id == FM_PRESET_ICON_LIST && message != WM_COMMAND)
        return on_icon_list_message(ctx, page, control, message, static_cast<LPARAM>(lParam));
    if (is_one_of(kPresetDropLists, id)) {
        if (message == WM_INITDIALOG) return fill_drop_list(ctx, control);
        if (message == WM_COMMAND && command_from(control, wParam) && HIWORD(wParam) == CBN_SELCHANGE)
            return on_drop_list_command(ctx, page, control);
        if (message == WM_COMMAND && command_from(control, wParam)) return 1;
        return 0;
    }
    if (message != WM_COMMAND || !command_from(control, wParam)) return 0;
    if (is_one_of(kPresetNameEdits, id)) {
        if (HIWORD(wParam) != EN_KILLFOCUS) return 0;
        PgDispatchControlCommand(ctx, page, control, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
        PgReinitPresetControls(ctx);
        return 1;
    }
    if (is_one_of(kMaintenanceButtons, id)) return on_maintenance_button(ctx, page, control, wParam, lParam);
    if (page->templateId != kPresetPage) return 0;
    switch (id) {
    case kChangeButton: return on_change_button(ctx, page, control);
    case kDefaultButton: return on_default_button(ctx, page);
    case kUtilityButton: return on_utility_button(ctx, page, control, wParam, lParam);
    default: return 0;
    }
}

bool state_allows(StateTest test, int32_t e, int32_t n, LRESULT entries) {
    switch (test) {
    case StateTest::MoveBack: return 1 < e && e < n;
    case StateTest::MoveNext: return 0 < e && e < n - 1;
    case StateTest::Delete: return 0 < e && e < n;
    case StateTest::Import: return entries <= static_cast<LRESULT>(PRESET_SLOT_COUNT) - 1;
    case StateTest::Save: return e >= 0;
    }
    return false;
}

}  // namespace

int FmPresetUiHandler(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                      uint64_t wParam, uint64_t lParam, void*) {
    if (ctx == nullptr || ctx->work == nullptr || page == nullptr) return 0;
    if (page->templateId == FM_PRESET_SAVE_DIALOG && control == nullptr)
        return FmSavePresetDialogMessage(ctx, page, message, wParam, lParam);
    if (OptFindControl(ctx, page, FM_PRESET_LIST) != nullptr) {
        const int r = FmPresetMaintenanceMessage(ctx, page, control, message, wParam, lParam);
        if (r != 0) return r;
    }
    if (control == nullptr) return on_page_message(ctx, page, message, wParam);
    return on_control_message(ctx, page, control, message, wParam, lParam);
}

int FmPresetNotify(DriverContext* ctx, uint32_t event, void* argument, void*) {
    if (ctx == nullptr || event != OPT_EVENT_CONTROL_STATE || argument == nullptr) return 0;
    auto* arg = static_cast<ModuleEventControlState*>(argument);
    ControlRecord* control = arg->control;
    if (control == nullptr || arg->page == nullptr) return 0;
    const StateRow* row = nullptr;
    for (const StateRow& r : kStateRows)
        if (r.controlId == control->controlId) row = &r;
    if (row == nullptr) return 0;
    const ControlRecord* list = OptFindControl(ctx, arg->page, FM_PRESET_LIST);
    if (list == nullptr || list->item == nullptr) return 0;
    // The list's item maps its choices as qdmPresetNo does: 118 is no
    // slot (-1), 119 + k is slot k.
    const int64_t value = OptGetItemUiValue(ctx, list->item);
    const int32_t e = value >= FM_PRESET_VALUE_FIRST ? static_cast<int32_t>(value - FM_PRESET_VALUE_FIRST) : -1;
    const int32_t n = StgGetPresetCount(ctx);
    const LRESULT entries = list->window != nullptr ? SendMessageW(list->window, LB_GETCOUNT, 0, 0) : 0;
    control->state = static_cast<uint16_t>(control->state & ~0xCu);
    if (!state_allows(row->test, e, n, entries)) control->state |= 0x4;
    arg->changed = 1;
    return 1;
}
