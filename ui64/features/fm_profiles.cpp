// Module 2's page half in this library: the user's quality sets on the
// print-quality page (1006), the user quality dialog (1021) whose colour
// controls are bound to the settings of all objects or of text, lines or
// images, the colour-matching mode dialog (4010) with the user's profile
// list, the add and modify profile dialogs (4011, 4012) with their file
// dialog (template 4003) and its hook, and the density dialog (4024).
//
// Reads the profile list of the settings INI through the shared core
// (OptGetCmmCount, OptSaveCmmEntry, ...), the quality sets through the
// settings store (imports inside undo levels that are restored), and the
// first 52 bytes of a profile file. Writes the profile list, and a quality
// set with its slot's file and the count of sets, only on the user's
// actions. Per-context state: the four colour-sample members of UiWorkArea.
// UI thread only; no lock of its own.

#include <cstring>
#include <iterator>

#include "fm.h"
#include "model/mdl_image.h"
#include "option/opt_checks.h"
#include "option/opt_mod_handlers.h"
#include "option/opt_undo.h"
#include "pg_choice.h"
#include "pg_draw.h"
#include "pg_file_dialog.h"
#include "pg_sheet.h"
#include "prn_user_lists.h"
#include "settings/stg_ui_strings.h"
#include "settings/stg_user_lists.h"

namespace {

// ---------------------------------------------------------------- dialogs and controls

constexpr uint16_t kQualityPage = 1006;        // QPD_IDD_PRINTQUALITY
constexpr uint16_t kUseSetCheck = 2133;        // QPD_IDC_PRINTQUALITY_CHOICE_USER
constexpr uint16_t kSetList = 2134;            // QPD_IDC_PRINTQUALITY_CHOICE_USER_TYPE
constexpr uint16_t kEditSetButton = 2136;      // QPD_IDC_PRINTQUALITY_BUTTON_USER
constexpr uint16_t kPrintModeFirst = 2122;     // QPD_RADIOLIST_3: 2122, 2126, 2127, 2128
constexpr uint16_t kPrintModeOthers[] = {2126, 2127, 2128};

constexpr uint16_t kUserQualityDialog = 1021;  // QPD_IDD_DIALOG_USER_PQC
constexpr uint16_t kSetNameEdit = 2281;        // QPD_IDC_USER_QUALITY_EDIT_NAME
constexpr uint16_t kAdjustChoice = 2632;       // QPD_IDC_USER_QUALITY_CHOICE_MODE
constexpr uint16_t kSaveSetDialog = 1033;      // QPD_IDD_DIALOG_SAVE_USER
constexpr uint16_t kSaveSetName = 2455;        // QPD_IDC_SAVE_USER_EDIT_NAME
constexpr uint16_t kCmmModeDialog = 4010;      // QPD_IDD_DIALOG_USER_ICMMODE
constexpr uint16_t kCmmChoice = 2256;          // QPD_IDC_USER_QUALITY_CHOICE_ICMMODE
constexpr uint16_t kIntentChoice = 2574;       // QPD_IDC_ICM_CHOICE_INTENT
constexpr uint16_t kAddProfileDialog = 4011;   // QPD_IDD_CMMADDPROFILE
constexpr uint16_t kModProfileDialog = 4012;   // QPD_IDD_CMMMODPROFILE
constexpr uint16_t kProfileNameEdit = 2823;    // QPD_IDC_CMM_EDIT_NAME
constexpr uint16_t kProfileFileEdit = 2825;    // QPD_IDC_CMM_EDIT_FILE
constexpr uint16_t kBrowseButton = 2826;       // QPD_IDC_CMM_BUTTON_REFERENCE
constexpr uint16_t kFileTemplate = 4003;       // QPD_FILEREFER
constexpr uint16_t kDensityDialog = 4024;      // QPD_IDD_DIALOG_DENSITY
constexpr uint16_t kDensityType = 3029;        // QPD_IDC_DENSITY_CHOICE_TYPE_DENSITY

// The classic file dialog's name edit, folder list and file-type combo.
constexpr int kFileNameEdit = 1152;
constexpr int kFolderList = 1121;
constexpr int kFileTypeCombo = 1136;

// Messages.
constexpr uint16_t kMsgNotAProfile = 10077;
constexpr uint16_t kMsgProfileListFull = 10079;
constexpr uint16_t kMsgProfileIncomplete = 10078;

// Page-level message of a refused save: the focus goes back to the name.
constexpr uint32_t kFocusAfterRefusal = 32775;
// Pending-update bit of built-in function 2: the profile dialogs start empty.
constexpr uint32_t kPendingEmptyProfile = 0x10000000;

// Control member kind 1: the items whose values the colour sample shows.
constexpr uint16_t kMemberItems = 1;

// Built-in function 1: paper and scaling recomputation.
constexpr int32_t kBuiltInPaperGeometry = 1;

// Values of the quality sets: stored 32-39 = set 0-7; the list's entries
// carry the UI values 135-142 (strings "QualityList0".."QualityList7").
constexpr int64_t kFirstSetStored = 32;
constexpr int32_t kSetCount = 8;
// wdmUserSetType: UI value 6137 + set; 6137 + set - 6002 is the list's UI
// value of that set.
constexpr int64_t kFirstSetType = 6137;
constexpr int64_t kSetTypeToListValue = 6002;
// Pictures of the set list: 6137 + entry, 6152 + entry while disabled.
constexpr uint16_t kSetPicture = 6137;
constexpr uint16_t kSetPictureDisabled = 6152;
// The picture area is as wide as the entry's height plus this.
constexpr int kPictureExtraWidth = 10;
// The label of a set list entry whose slot holds no set: what the user can
// do about it (the resource module's text; none leaves the entry unlabelled).
constexpr uint16_t kStrEmptySetSlot = 46712;

// Profile choices of the colour-matching mode: 565 + entry, 16 of them
// whatever room the list has.
constexpr uint16_t kFirstProfileChoice = 565;
constexpr uint16_t kProfileChoiceCount = 16;
// The file dialog flags while the profile pages run it, and at rest.
constexpr uint16_t kProfileFileFlags = DLG_FILE_CHOICE | DLG_FILE_BITMAP;
constexpr uint16_t kBitmapFileFlags = DLG_FILE_BITMAP;

// Characters of the name edit of the file dialog, and of a full path built
// from the folder list and the name.
constexpr int32_t kNameCch = PG_FILE_PATH_CCH;
constexpr int32_t kFullCch = PG_FILE_PATH_CCH * 2 + 8;

// ---------------------------------------------------------------- action codes

enum : uint16_t {
    kActClearAdjustChoice = 100,
    kActBindText = 101,
    kActBindLine = 102,
    kActBindImage = 103,
    kActEditText = 104,
    kActEditLine = 105,
    kActEditImage = 106,
    kActBindAll = 107,
    kActEditAll = 108,
    kActEditStoredObject = 109,
    kActBindIntent = 110,
    kActClearDensityType = 308,
    kActShowStoredSet = 310,
    kActLoadSetName = 311,
    kActSaveStoredSet = 325,
};

// ---------------------------------------------------------------- the per-object binding table
//
// Rows {dialog, controls, item of all objects, of text, of lines, of
// images}; a second control 0 is none. The picture row (items 0) takes the
// six items of the 1038 rows for its object.

enum BindObject : int { kObjectAll = 0, kObjectText, kObjectLine, kObjectImage, kObjectCount };

struct BindingRow {
    uint16_t dialogId;
    uint16_t controls[2];
    uint16_t items[kObjectCount];  // by BindObject; 0 marks the picture row
};

const BindingRow kBindings[] = {
    {1021, {2258, 0}, {ITEM_qdmDitherType, 967, 968, 969}},
    {1021, {2256, 0}, {ITEM_qdmColorMatchingMode, 961, 962, 963}},
    {1021, {2260, 0}, {ITEM_qdmColorMode, 964, 965, 966}},
    {1021, {2574, 0}, {ITEM_qdmICMIntent, 958, 959, 960}},
    {1021, {2820, 0}, {ITEM_qdmQualityFuncColorRevision, 1043, 1059, 1075}},
    {1038, {2264, 2263}, {ITEM_qdmBrightness, 970, 971, 972}},
    {1038, {2267, 2266}, {ITEM_qdmContrast, 973, 974, 975}},
    {1038, {2270, 2269}, {ITEM_qdmSaturation, 976, 977, 978}},
    {1038, {2273, 2272}, {ITEM_qdmColorBalanceR, 979, 980, 981}},
    {1038, {2275, 2274}, {ITEM_qdmColorBalanceG, 982, 983, 984}},
    {1038, {2277, 2276}, {ITEM_qdmColorBalanceB, 985, 986, 987}},
    {1038, {2249, 0}, {0, 0, 0, 0}},
    {4010, {2256, 0}, {ITEM_qdmColorMatchingMode, 961, 962, 963}},
    {4010, {2574, 0}, {ITEM_qdmICMIntent, 958, 959, 960}},
};
static_assert(std::size(kBindings) == 14);
// The rows whose items the colour sample shows, in its slot order.
constexpr size_t kSampleRowFirst = 5;
constexpr size_t kSampleSlots = 6;

// The items 2574 is bound to while the profiles apply per object (qdmICMType
// 1 or 2), by qdmAdjustObject 0, 1, 2.
constexpr uint16_t kIntentItems[] = {958, 959, 960};

// ---------------------------------------------------------------- small helpers

void mark_changed(ItemRecord* item) {
    if (item != nullptr) item->flags = (item->flags & ~ITEM_CHANGED_MASK) | ITEM_CHANGED;
}

// The control of a row: in its dialog, or in every dialog when the context
// has no such dialog.
ControlRecord* row_control(DriverContext* ctx, const BindingRow& row, uint16_t controlId) {
    const DialogRecord* dialog = OptFindDialog(ctx, row.dialogId);
    return dialog != nullptr ? OptFindControl(ctx, dialog, controlId) : OptFindControl(ctx, nullptr, controlId);
}

ControlRecord* control_of(DriverContext* ctx, uint16_t dialogId, uint16_t controlId) {
    const DialogRecord* dialog = OptFindDialog(ctx, dialogId);
    return dialog != nullptr ? OptFindControl(ctx, dialog, controlId) : nullptr;
}

// A drop list's item := -1 and no selection.
void clear_choice(DriverContext* ctx, ControlRecord* control) {
    if (control == nullptr) return;
    if (control->item != nullptr) OptWriteItem(ctx, control->item, -1);
    if (control->window != nullptr) SendMessageW(control->window, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

// The colour sample's member of one binding (per context).
ControlMemberItems* sample_member(DriverContext* ctx, BindObject object) {
    UiWorkArea* ui = PgGetUiWorkArea(ctx);
    return ui != nullptr ? &ui->objectPictureMembers[object] : nullptr;
}

// Binds every control of the table to the object's items; the colour sample
// gets a copy of its member holding the object's six items.
void bind_object(DriverContext* ctx, BindObject object) {
    for (const BindingRow& row : kBindings) {
        for (uint16_t controlId : row.controls) {
            if (controlId == 0) continue;
            ControlRecord* control = row_control(ctx, row, controlId);
            if (control == nullptr) continue;
            if (row.items[kObjectAll] != 0) {
                control->item = OptFindItem(ctx, row.items[object]);
                mark_changed(control->item);
                continue;
            }
            ControlMemberItems* copy = sample_member(ctx, object);
            if (copy == nullptr) continue;
            ControlMemberItems fresh{};
            fresh.head.kind = kMemberItems;
            if (control->member != nullptr && control->member->kind == kMemberItems)
                std::memcpy(&fresh, control->member, sizeof fresh);
            for (size_t i = 0; i < kSampleSlots; ++i) {
                fresh.items[i] = kBindings[kSampleRowFirst + i].items[object];
                mark_changed(OptFindItem(ctx, fresh.items[i]));
            }
            *copy = fresh;
            control->member = &copy->head;
        }
    }
}

// 110: the rendering intent follows the mode being edited.
void bind_intent(DriverContext* ctx) {
    if (OptGetItemValue(ctx, ITEM_qdmAdjustMode, nullptr) == 0) return;
    const int64_t type = OptGetItemValue(ctx, ITEM_qdmICMType, nullptr);
    const int64_t object = OptGetItemValue(ctx, ITEM_qdmAdjustObject, nullptr);
    uint16_t itemId = 0;
    if (type == 0)
        itemId = ITEM_qdmICMIntent;
    else if ((type == 1 || type == 2) && object >= 0 && object < static_cast<int64_t>(std::size(kIntentItems)))
        itemId = kIntentItems[object];
    if (itemId == 0) return;
    for (const BindingRow& row : kBindings) {
        if (row.controls[0] != kIntentChoice) continue;
        ControlRecord* control = row_control(ctx, row, kIntentChoice);
        if (control == nullptr) continue;
        control->item = OptFindItem(ctx, itemId);
        mark_changed(control->item);
    }
}

void refresh_active_dialog(DriverContext* ctx) {
    PgRefreshPage(ctx, OptFindDialog(ctx, static_cast<uint16_t>(ctx->activeDialog & 0xFFFF)), 1);
}

// The mode list of 4010 while that dialog is open, else null.
ControlRecord* open_mode_list(DriverContext* ctx, DialogRecord** dialog) {
    *dialog = OptFindDialog(ctx, kCmmModeDialog);
    if (*dialog == nullptr || (*dialog)->window == nullptr) return nullptr;
    ControlRecord* list = OptFindControl(ctx, *dialog, kCmmChoice);
    return list != nullptr && list->window != nullptr ? list : nullptr;
}

// After an add or a delete: the open mode list is listed again from the
// entries (its WM_INITDIALOG walk, which ends on the selection its item
// holds), then the active dialog, 4010 itself or the add dialog in front of
// it, is refreshed with force. A page refresh alone does not list it
// again: its entries come from the profile list, which no item marks.
void refresh_after_list_change(DriverContext* ctx) {
    DialogRecord* modes = nullptr;
    if (ControlRecord* list = open_mode_list(ctx, &modes)) PgInitControl(ctx, modes, list);
    refresh_active_dialog(ctx);
}

// A warning box of a UI string, captioned with the printer's name.
void warn(DriverContext* ctx, HWND owner, uint16_t stringId) {
    WCHAR text[CONTEXT_TEXT_BUFFER_CCH] = {};
    StgLoadUiString(ctx, stringId, text, static_cast<int32_t>(CONTEXT_TEXT_BUFFER_CCH), TRUE);
    const WCHAR* name = OptGetPrinterName(ctx);
    MessageBoxW(owner, text, name != nullptr ? name : TEXT(""), MB_ICONWARNING);
}

// 111: a new entry from the profile dialog's texts, or the full-list box,
// or, without a name or a file, the box that asks for both.
void add_profile(DriverContext* ctx) {
    const int32_t count = OptGetCmmCount(ctx);
    if (count >= OptGetCmmMax(ctx)) {
        warn(ctx, GetActiveWindow(), kMsgProfileListFull);
        return;
    }
    if (!OptIsCmmEntryComplete(ctx)) {
        warn(ctx, GetActiveWindow(), kMsgProfileIncomplete);
        return;
    }
    OptSetCmmCount(ctx, count + 1);
    OptSaveCmmEntry(ctx, count);
}

// 112: the selected entry deleted; the mode falls back to the list's first
// choice when the entry it named is gone.
void delete_profile(DriverContext* ctx) {
    const int32_t index = OptGetSelectedCmmIndex(ctx);
    OptDeleteCmmEntry(ctx, index);
    if (index >= OptGetCmmCount(ctx)) FmSelectProfileEntry(ctx, -1);
    OptSaveCmmSelection(ctx);
    OptBroadcastModuleEvent(ctx, OPT_EVENT_CMM_SELECTION_CHANGED, nullptr);
    refresh_after_list_change(ctx);
}

// The stored set (0-7) of qdmUserPrintMacro, or -1.
int32_t stored_set(DriverContext* ctx) {
    const int64_t stored = OptGetItemValue(ctx, ITEM_qdmUserPrintMacro, nullptr);
    return stored >= kFirstSetStored && stored < kFirstSetStored + kSetCount
               ? static_cast<int32_t>(stored - kFirstSetStored)
               : -1;
}

bool use_sets(DriverContext* ctx) { return OptGetItemValue(ctx, ITEM_qdmUseUserMacro, nullptr) == 1; }

// 310: the list shows the stored set, which is imported while the sets are
// in use; page 1006 is shown anew.
void show_stored_set(DriverContext* ctx) {
    DialogRecord* page = OptFindDialog(ctx, kQualityPage);
    if (page == nullptr) return;
    const int32_t set = stored_set(ctx);
    if (set < 0) return;
    ControlRecord* list = OptFindControl(ctx, page, kSetList);
    if (list != nullptr && list->window != nullptr &&
        SendMessageW(list->window, LB_GETCURSEL, 0, 0) != static_cast<LRESULT>(set))
        SendMessageW(list->window, LB_SETCURSEL, static_cast<WPARAM>(set), 0);
    if (use_sets(ctx)) StgImportQualityByIndex(ctx, set);
    PgRefreshPage(ctx, page, 1);
}

int run_action(DriverContext* ctx, uint16_t action, void* state);

void run(DriverContext* ctx, uint16_t action) { run_action(ctx, action, nullptr); }

int run_action(DriverContext* ctx, uint16_t action, void* state) {
    if (ctx == nullptr) return 0;
    switch (action) {
    case kActClearAdjustChoice: {
        ControlRecord* choice = control_of(ctx, kUserQualityDialog, kAdjustChoice);
        clear_choice(ctx, choice != nullptr ? choice : OptFindControl(ctx, nullptr, kAdjustChoice));
        return 1;
    }
    case kActBindText: bind_object(ctx, kObjectText); return 1;
    case kActBindLine: bind_object(ctx, kObjectLine); return 1;
    case kActBindImage: bind_object(ctx, kObjectImage); return 1;
    case kActBindAll: bind_object(ctx, kObjectAll); return 1;
    case kActEditText:
    case kActEditLine:
    case kActEditImage:
        run(ctx, static_cast<uint16_t>(action - kActEditText + kActBindText));
        run(ctx, kActClearAdjustChoice);
        run(ctx, kActBindIntent);
        return 1;
    case kActEditAll:
        run(ctx, kActBindAll);
        run(ctx, kActClearAdjustChoice);
        run(ctx, kActBindIntent);
        return 1;
    case kActEditStoredObject: {
        const int64_t object = OptGetItemValue(ctx, ITEM_qdmAdjustObject, nullptr);
        if (object >= 0 && object <= 2) run(ctx, static_cast<uint16_t>(kActEditText + object));
        run(ctx, kActBindIntent);
        return 1;
    }
    case kActBindIntent:
        run(ctx, kActClearAdjustChoice);
        bind_intent(ctx);
        return 1;
    case OPT_ACTION_CMM_ADD: add_profile(ctx); return 1;
    case OPT_ACTION_CMM_DELETE: delete_profile(ctx); return 1;
    case OPT_ACTION_CMM_OFFER_SAVE:
        OptOfferModuleAction(ctx, OPT_ACTION_CMM_SAVE_SELECTED);
        refresh_active_dialog(ctx);
        return 1;
    case OPT_ACTION_CMM_OFFER_ADD: {
        const int32_t before = OptGetCmmCount(ctx);
        OptOfferModuleAction(ctx, OPT_ACTION_CMM_ADD);
        // A refused add leaves the mode as the user had it.
        if (OptGetCmmCount(ctx) != before) FmSelectProfileEntry(ctx, OptGetCmmCount(ctx) - 1);
        refresh_after_list_change(ctx);
        return 1;
    }
    case kActClearDensityType: {
        ControlRecord* type = control_of(ctx, kDensityDialog, kDensityType);
        clear_choice(ctx, type != nullptr ? type : OptFindControl(ctx, nullptr, kDensityType));
        return 1;
    }
    case kActShowStoredSet: show_stored_set(ctx); return 1;
    case kActLoadSetName: {
        const int32_t set = OptGetSelectedUserMacroIndex(ctx);
        if (set != -1) PrnLoadQualitySetNameBySlot(ctx, set);
        return 1;
    }
    case kActSaveStoredSet: {
        const int32_t set = stored_set(ctx);
        if (use_sets(ctx) && set >= 0) PrnSaveQualitySetSlot(ctx, set);
        return 1;
    }
    default:
        // 113-121 and 124 as the shared core does them.
        return OptCmmModuleOnAction(ctx, action, state);
    }
}

// ---------------------------------------------------------------- the quality page

// The key of a set list entry ("QualityList<n>", the string of its item
// data) into key (cch characters); false for an entry without data.
bool entry_key(DriverContext* ctx, HWND list, int32_t index, WCHAR* key, int32_t cch) {
    key[0] = 0;
    if (list == nullptr || index < 0) return false;
    const LRESULT data = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    if (data == LB_ERR || data <= 0 || data > 0xFFFF) return false;
    StgLoadUiString(ctx, static_cast<int32_t>(data), key, cch, FALSE);
    return key[0] != 0;
}

// The name of the set an entry names: the set imported inside an undo level
// and read from the set-name edit's item; the values, the items' change
// marks and the dirty flag are put back afterwards. false, with an empty
// name, when the entry's slot holds no set (no set file to import), so that
// no name left in the item by another set is shown for it.
bool read_set_name(DriverContext* ctx, HWND list, int32_t index, WCHAR* name, int32_t cch) {
    name[0] = 0;
    WCHAR key[64];
    if (!entry_key(ctx, list, index, key, static_cast<int32_t>(std::size(key)))) return false;
    const uint32_t dirty = ctx->work->dirty;
    ItemTableSnapshot* snapshot = OptSnapshotItemTable(ctx);
    if (!OptPushUndo(ctx)) {
        OptRestoreItemTable(ctx, snapshot);
        return false;
    }
    const bool stored = StgImportQualityByKey(ctx, key) != FALSE;
    ControlRecord* edit = control_of(ctx, kUserQualityDialog, kSetNameEdit);
    ItemRecord* item = edit != nullptr && edit->item != nullptr ? edit->item : OptFindItem(ctx, ITEM_wdmUserSetName);
    WCHAR text[CONTEXT_TEXT_BUFFER_CCH] = {};
    if (stored && item != nullptr && ItemKindIsText(ItemTypeKind(item->type)) &&
        ItemTypeWidth(item->type) < CONTEXT_TEXT_BUFFER_CCH && OptGetItemText(ctx, item, text) != nullptr)
        lstrcpynW(name, text, cch);
    OptPopUndo(ctx, 1);
    OptRestoreItemTable(ctx, snapshot);
    ctx->work->dirty = dirty;
    return stored;
}

// The label of an entry, right of its picture: a set's name on one line,
// vertically centred and cut with an ellipsis; an empty slot's text wrapped
// over as many lines as it needs, centred as a block.
void draw_set_label(HDC dc, const WCHAR* text, RECT area, bool wrap) {
    if (!wrap) {
        DrawTextW(dc, text, -1, &area, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        return;
    }
    constexpr UINT kWrapped = DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS;
    RECT measured = area;
    const int height = DrawTextW(dc, text, -1, &measured, kWrapped | DT_CALCRECT);
    const int room = area.bottom - area.top;
    if (height > 0 && height < room) area.top += (room - height) / 2;
    DrawTextW(dc, text, -1, &area, kWrapped);
}

int draw_set_entry(DriverContext* ctx, DialogRecord* page, ControlRecord* control, const DRAWITEMSTRUCT* item) {
    if (item == nullptr || item->hDC == nullptr) return 1;
    if (PgDrawItemPaints(item) != 0 && item->itemData != 0 && static_cast<int32_t>(item->itemID) >= 0) {
        WCHAR name[CONTEXT_TEXT_BUFFER_CCH];
        const bool stored = read_set_name(ctx, control->window, static_cast<int32_t>(item->itemID), name,
                                          static_cast<int32_t>(std::size(name)));
        if (!stored) StgLoadUiString(ctx, kStrEmptySetSlot, name, static_cast<int32_t>(std::size(name)), TRUE);
        const bool disabled = PgIsControlDisabled(control) != 0 ||
                              (control->window != nullptr && IsWindowEnabled(control->window) == FALSE);
        // A slot without a set draws no selection: no highlighted block
        // around nothing, its text in grey.
        const bool selected = stored && (item->itemState & ODS_SELECTED) != 0;
        const COLORREF back = GetSysColor(disabled ? COLOR_BTNFACE : selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
        const COLORREF ink =
            GetSysColor(disabled || !stored ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
        PgFillSolidRect(item->hDC, &item->rcItem, back);
        const int height = item->rcItem.bottom - item->rcItem.top;
        RECT picture = item->rcItem;
        picture.right = picture.left + height + kPictureExtraWidth;
        if (UiWorkArea* ui = PgGetDrawState(ctx)) {
            const HDC previous = ui->externalDc;
            const COLORREF previousBack = ui->pictureBackColour;
            ui->externalDc = item->hDC;
            ui->pictureBackColour = back;
            const auto id = static_cast<uint16_t>((disabled ? kSetPictureDisabled : kSetPicture) + item->itemID);
            PgDrawPicture(ctx, page, control, nullptr, &picture, id, 0, 1);
            ui->externalDc = previous;
            ui->pictureBackColour = previousBack;
        }
        RECT text = item->rcItem;
        text.left = picture.right;
        const COLORREF oldInk = SetTextColor(item->hDC, ink);
        const int oldMode = SetBkMode(item->hDC, TRANSPARENT);
        draw_set_label(item->hDC, name, text, !stored);
        SetBkMode(item->hDC, oldMode);
        SetTextColor(item->hDC, oldInk);
    }
    PgDrawItemFocus(item);
    return 1;
}

// The selected entry of the set list, or -1.
int32_t selected_entry(const ControlRecord* list) {
    if (list == nullptr || list->window == nullptr) return -1;
    const LRESULT pick = SendMessageW(list->window, LB_GETCURSEL, 0, 0);
    return pick >= 0 && pick < kSetCount ? static_cast<int32_t>(pick) : -1;
}

int on_use_sets(DriverContext* ctx, DialogRecord* page, ControlRecord* control, WPARAM wParam, LPARAM lParam) {
    if (control->window == nullptr) return 0;
    const bool checked = SendMessageW(control->window, BM_GETCHECK, 0, 0) == BST_CHECKED;
    const bool on = PrnGetControlItemValue(ctx, control) == 1;
    if (checked == on) return 0;
    if (checked) {
        ControlRecord* list = OptFindControl(ctx, page, kSetList);
        WCHAR key[64];
        if (list != nullptr && entry_key(ctx, list->window, selected_entry(list), key, static_cast<int32_t>(std::size(key))))
            StgImportQualityByKey(ctx, key);
    } else {
        ControlRecord* first = OptFindControl(ctx, page, kPrintModeFirst);
        ControlRecord* radio = first;
        const int64_t mode = first != nullptr ? PrnGetControlItemValue(ctx, first) : 0;
        for (uint16_t id : kPrintModeOthers)
            if (mode == id) radio = OptFindControl(ctx, page, id);
        if (radio != nullptr) PgRunNodeActions(ctx, page, radio->node, radio->builtInCode);
    }
    PgDispatchControlCommand(ctx, page, control, wParam, lParam);
    OptBroadcastModuleEvent(ctx, OPT_EVENT_CMM_SELECTION_CHANGED, nullptr);
    return 1;
}

int on_set_pick(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    const int32_t index = selected_entry(control);
    if (index < 0) return 1;
    StgImportQualityByIndex(ctx, index);
    const LRESULT data = SendMessageW(control->window, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    if (data != LB_ERR) {
        PrnSetControlItemValue(ctx, control, data);
        // Runs the list's node actions unless an alert refuses.
        PgCheckControlChange(ctx, page, control, data, 0);
    }
    OptBroadcastModuleEvent(ctx, OPT_EVENT_CMM_SELECTION_CHANGED, nullptr);
    return 1;
}

// The set name item's text into name (empty when it does not fit).
void set_name_text(DriverContext* ctx, WCHAR (&name)[CONTEXT_TEXT_BUFFER_CCH]) {
    name[0] = 0;
    const ItemRecord* item = OptFindItem(ctx, ITEM_wdmUserSetName);
    if (item == nullptr || !ItemKindIsText(ItemTypeKind(item->type)) ||
        ItemTypeWidth(item->type) >= CONTEXT_TEXT_BUFFER_CCH || OptGetItemText(ctx, item, name) == nullptr)
        name[0] = 0;
}

// The user quality dialogs on the selected set, saved into its slot when
// they are accepted. A slot without a set makes a new one from the current
// settings, named after its slot until the user names it, in the first free
// slot, which is given its set file; the list then selects that slot. The
// slot saved into is wdmUserSetType's, set to the edited slot before the
// dialogs run; a cancel puts it back, and the name a new set was offered.
int on_edit_set(DriverContext* ctx, DialogRecord* page, ControlRecord* control, WPARAM wParam, LPARAM lParam) {
    ControlRecord* list = OptFindControl(ctx, page, kSetList);
    const int32_t index = selected_entry(list);
    if (index < 0) return 1;
    // Sets are made in slot order, so that every slot below the list's
    // count names a set file: a new set goes into the first free slot.
    const bool stored = PrnQualitySlotHasFile(ctx, index) != FALSE;
    const int32_t slot = stored ? index : PrnFirstFreeQualitySlot(ctx, kSetCount);
    if (slot < 0) return 1;
    WCHAR nameBefore[CONTEXT_TEXT_BUFFER_CCH];
    set_name_text(ctx, nameBefore);
    const int64_t typeBefore = OptGetItemUiValueById(ctx, ITEM_wdmUserSetType, nullptr);
    if (stored) {
        StgImportQualityByIndex(ctx, index);
    } else {
        WCHAR name[CONTEXT_TEXT_BUFFER_CCH] = {};
        StgLoadUiString(ctx, static_cast<int32_t>(kSetPicture + slot), name, static_cast<int32_t>(std::size(name)),
                        FALSE);
        OptSetItemText(ctx, OptFindItem(ctx, ITEM_wdmUserSetName), name);
    }
    OptSetItemUiValueById(ctx, ITEM_wdmUserSetType, kFirstSetType + slot);
    ctx->work->acceptFlag = 0;
    PgDispatchControlCommand(ctx, page, control, wParam, lParam);
    if (ctx->work->acceptFlag == 0) {
        if (!stored) OptSetItemText(ctx, OptFindItem(ctx, ITEM_wdmUserSetName), nameBefore);
        OptSetItemUiValueById(ctx, ITEM_wdmUserSetType, typeBefore);
        return 1;
    }
    PgRunBuiltInFunc(ctx, kBuiltInPaperGeometry);
    const int64_t type = OptGetItemUiValueById(ctx, ITEM_wdmUserSetType, nullptr);
    if (type < kFirstSetType || type >= kFirstSetType + kSetCount) return 1;
    const auto saved = static_cast<int32_t>(type - kFirstSetType);
    if (!PrnAssignQualitySetFile(ctx, saved)) return 1;
    if (list != nullptr) PrnSetControlItemValue(ctx, list, type - kSetTypeToListValue);
    PrnSaveQualitySetSlot(ctx, saved);
    if (list != nullptr && list->window != nullptr) {
        if (SendMessageW(list->window, LB_GETCURSEL, 0, 0) != static_cast<LRESULT>(saved))
            SendMessageW(list->window, LB_SETCURSEL, static_cast<WPARAM>(saved), 0);
        InvalidateRect(list->window, nullptr, TRUE);
    }
    return 1;
}

int quality_page_message(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message,
                         WPARAM wParam, LPARAM lParam) {
    if (control == nullptr) return 0;
    switch (control->controlId) {
    case kUseSetCheck:
        return message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED ? on_use_sets(ctx, page, control, wParam, lParam)
                                                                     : 0;
    case kSetList:
        if (message == WM_DRAWITEM) return draw_set_entry(ctx, page, control, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        if (message == WM_COMMAND && HIWORD(wParam) == LBN_SELCHANGE) return on_set_pick(ctx, page, control);
        return 0;
    case kEditSetButton:
        return message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED ? on_edit_set(ctx, page, control, wParam, lParam)
                                                                     : 0;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- the profile dialogs

// 4010's mode list: the model's choices up to the first profile entry
// beyond the list, profiles under their names.
int fill_profile_choices(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    if (control->item == nullptr || control->window == nullptr) return 1;
    SendMessageW(control->window, CB_RESETCONTENT, 0, 0);
    const int32_t count = OptGetCmmCount(ctx);
    const int32_t max = OptGetCmmMax(ctx);
    const ModelNode* node = control->node;
    const auto* choice = node != nullptr && MdlIsChoiceType(MdlReadU16(node, MDL_NODE_TYPE))
                             ? reinterpret_cast<const ChoiceRecord*>(MdlReadRef(node, MDL_NODE_VALUES))
                             : nullptr;
    WCHAR label[CONTEXT_TEXT_BUFFER_CCH];
    for (; choice != nullptr; choice = OptGetNextChoice(node, choice)) {
        const ChoiceRule* rules = nullptr;
        const uint16_t value = PrnResolveControlValueNode(node, choice, &rules);
        if (value == 0) break;
        label[0] = 0;
        // Every profile choice is one of the list's entries: the list stops at
        // the first that names no profile, the room (CmmMax) counting too.
        if (value >= kFirstProfileChoice && value < kFirstProfileChoice + kProfileChoiceCount) {
            const int32_t entry = value - kFirstProfileChoice;
            if (entry >= count || entry >= max) break;
            OptLoadCmmEntryToDialog(ctx, entry);
            OptGetCmmEntryText(ctx, CMM_TEXT_NAME, label, static_cast<uint32_t>(std::size(label)));
        } else {
            if (rules != nullptr && MdlIsChoiceExcluded(node, value, ctx) != 0) continue;
            PgLoadChoiceLabel(ctx, value, label, static_cast<int32_t>(std::size(label)));
        }
        const LRESULT index = SendMessageW(control->window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
        if (index >= 0) SendMessageW(control->window, CB_SETITEMDATA, static_cast<WPARAM>(index), value);
    }
    OptBroadcastModuleEvent(ctx, OPT_EVENT_CMM_SELECTION_CHANGED, nullptr);
    mark_changed(control->item);
    PgUpdateControl(ctx, page, control);
    return 1;
}

// The text an edit of the profile dialogs holds, by control id.
uint32_t profile_text_of(uint16_t controlId) { return controlId == kProfileNameEdit ? CMM_TEXT_NAME : CMM_TEXT_FILE; }

// The edit shows the profile text it holds (set only when it differs, so
// that the edit's own change notification does not come back here).
void show_profile_text(DriverContext* ctx, ControlRecord* edit) {
    if (edit == nullptr || edit->window == nullptr) return;
    WCHAR text[CONTEXT_TEXT_BUFFER_CCH];
    WCHAR shown[CONTEXT_TEXT_BUFFER_CCH];
    OptGetCmmEntryText(ctx, profile_text_of(edit->controlId), text, static_cast<uint32_t>(std::size(text)));
    GetWindowTextW(edit->window, shown, static_cast<int>(std::size(shown)));
    if (lstrcmpW(text, shown) != 0) SetWindowTextW(edit->window, text);
}

void show_profile_texts(DriverContext* ctx, DialogRecord* page) {
    for (uint16_t id : {kProfileNameEdit, kProfileFileEdit}) show_profile_text(ctx, OptFindControl(ctx, page, id));
}

// The name and file edits of 4011 and 4012 hold their texts through the
// shared core (OptGetCmmEntryText): an edit bound to a text item is left to
// the engine; one without keeps what the user typed in the context.
int profile_edit_message(DriverContext* ctx, ControlRecord* edit, UINT message, WPARAM wParam) {
    if (edit->item != nullptr) return 0;
    switch (message) {
    case WM_INITDIALOG:
        if (edit->window != nullptr)
            SendMessageW(edit->window, EM_LIMITTEXT, static_cast<WPARAM>(CMM_TEXT_MAX_CCH), 0);
        show_profile_text(ctx, edit);
        return 1;
    case WM_PAINT:
        show_profile_text(ctx, edit);
        return 1;
    case WM_COMMAND: {
        if (HIWORD(wParam) != EN_CHANGE || edit->window == nullptr) return 0;
        WCHAR typed[CMM_TEXT_CCH];
        GetWindowTextW(edit->window, typed, static_cast<int>(std::size(typed)));
        OptSetCmmEntryText(ctx, profile_text_of(edit->controlId), typed);
        return 1;
    }
    default:
        return 0;
    }
}

// The browse button runs the file dialog as the profile kind; a picked
// file becomes the profile's file (the file dialog stores it).
int browse_profile(DriverContext* ctx, DialogRecord* page, ControlRecord* control, WPARAM wParam, LPARAM lParam) {
    DialogRecord* files = OptFindDialog(ctx, kFileTemplate);
    if (files != nullptr) files->flags = kProfileFileFlags;
    PgDispatchControlCommand(ctx, page, control, wParam, lParam);
    files = OptFindDialog(ctx, kFileTemplate);
    if (files != nullptr) files->flags = kBitmapFileFlags;
    show_profile_texts(ctx, page);
    return 1;
}

void empty_profile_texts(DriverContext* ctx, DialogRecord* page) {
    for (uint32_t which : {CMM_TEXT_NAME, CMM_TEXT_FILE}) OptSetCmmEntryText(ctx, which, TEXT(""));
    show_profile_texts(ctx, page);
}

int page_level_message(DriverContext* ctx, DialogRecord* page, UINT message) {
    const uint16_t id = page->templateId;
    if (message == kFocusAfterRefusal) {
        const uint16_t focus = id == kUserQualityDialog ? kSetNameEdit : id == kSaveSetDialog ? kSaveSetName : 0;
        if (focus == 0) return 0;
        if (page->window != nullptr) SetFocus(GetDlgItem(page->window, focus));
        return 1;
    }
    if (message == WM_INITDIALOG && id == kUserQualityDialog) {
        const int64_t mode = OptGetItemValue(ctx, ITEM_qdmAdjustMode, nullptr);
        const int64_t object = OptGetItemValue(ctx, ITEM_qdmAdjustObject, nullptr);
        if (mode == 0)
            run(ctx, kActEditAll);
        else if (mode == 1 && object >= 0 && object <= 2)
            run(ctx, static_cast<uint16_t>(kActEditText + object));
        return 0;
    }
    if (message == WM_INITDIALOG && id == kDensityDialog) {
        run(ctx, kActClearDensityType);
        return 0;
    }
    // A new profile starts from empty texts, a changed one from the
    // selected profile's (the mode list leaves the last listed one there).
    if (message == WM_INITDIALOG && id == kAddProfileDialog) empty_profile_texts(ctx, page);
    if (message == WM_INITDIALOG && id == kModProfileDialog) {
        OptLoadCmmEntryToDialog(ctx, OptGetSelectedCmmIndex(ctx));
        show_profile_texts(ctx, page);
    }
    if ((id == kAddProfileDialog || id == kModProfileDialog) &&
        (OptGetPendingUpdates(ctx) & kPendingEmptyProfile) != 0) {
        empty_profile_texts(ctx, page);
        OptClearPendingUpdates(ctx, kPendingEmptyProfile);
    }
    return 0;
}

int profile_control_message(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message,
                            WPARAM wParam, LPARAM lParam) {
    const uint16_t id = page->templateId;
    if (id == kCmmModeDialog && control->controlId == kCmmChoice) {
        if (message == WM_INITDIALOG) return fill_profile_choices(ctx, page, control);
        // A new pick shows its entry's texts; the other notifications are
        // the engine's alone.
        if (message == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE) {
            PgDispatchControlCommand(ctx, page, control, wParam, lParam);
            OptLoadCmmEntryToDialog(ctx, OptGetSelectedCmmIndex(ctx));
            return 1;
        }
        return 0;
    }
    if ((id == kAddProfileDialog || id == kModProfileDialog) &&
        (control->controlId == kProfileNameEdit || control->controlId == kProfileFileEdit))
        return profile_edit_message(ctx, control, message, wParam);
    if ((id == kAddProfileDialog || id == kModProfileDialog) && control->controlId == kBrowseButton &&
        message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
        return browse_profile(ctx, page, control, wParam, lParam);
    return 0;
}

// ---------------------------------------------------------------- the profile file dialog

DriverContext* hook_context(HWND dialog) {
    auto* ctx = reinterpret_cast<DriverContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
    return ctx != nullptr && ctx->work != nullptr ? ctx : nullptr;
}

DialogRecord* file_dialog_record(DriverContext* ctx) {
    return OptFindDialog(ctx, static_cast<uint16_t>(ctx->activeDialog & 0xFFFF));
}

bool append(WCHAR* out, int32_t cch, const WCHAR* text) {
    const int32_t have = lstrlenW(out);
    const int32_t add = lstrlenW(text);
    if (have + add >= cch) return false;
    lstrcpynW(out + have, text, add + 1);
    return true;
}

// Entry index of the folder list appended to out; false when it is missing
// or does not fit.
bool append_folder_entry(HWND dialog, int index, WCHAR* out, int32_t cch) {
    const LRESULT n = SendDlgItemMessageW(dialog, kFolderList, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (n < 0 || n >= kNameCch) return false;
    WCHAR entry[kNameCch];
    if (SendDlgItemMessageW(dialog, kFolderList, LB_GETTEXT, static_cast<WPARAM>(index),
                            reinterpret_cast<LPARAM>(entry)) == LB_ERR)
        return false;
    entry[n] = 0;
    return append(out, cch, entry);
}

// The full path of the typed name: as it is with a drive; on the folder
// list's drive when it starts with a backslash; else in the folder the list
// shows. False when it does not fit.
bool profile_path(HWND dialog, const WCHAR* name, WCHAR* full) {
    full[0] = 0;
    if (name[0] != 0 && name[1] == TEXT(':')) return append(full, kFullCch, name);
    if (name[0] == TEXT('\\')) return append_folder_entry(dialog, 0, full, kFullCch) && append(full, kFullCch, name);
    const LRESULT selected = SendDlgItemMessageW(dialog, kFolderList, LB_GETCURSEL, 0, 0);
    if (!append_folder_entry(dialog, 0, full, kFullCch)) return false;
    if (!append(full, kFullCch, TEXT("\\"))) return false;
    for (LRESULT i = 1; i <= selected; ++i)
        if (!append_folder_entry(dialog, static_cast<int>(i), full, kFullCch) || !append(full, kFullCch, TEXT("\\")))
            return false;
    return append(full, kFullCch, name);
}

bool has_wildcard(const WCHAR* name) {
    for (; *name != 0; ++name)
        if (*name == TEXT('*') || *name == TEXT('?')) return true;
    return false;
}

UINT_PTR hook_init(HWND dialog, LPARAM lParam) {
    const auto* ofn = reinterpret_cast<const OPENFILENAMEW*>(lParam);
    DriverContext* ctx = ofn != nullptr ? reinterpret_cast<DriverContext*>(ofn->lCustData) : nullptr;
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
    if (ctx == nullptr || ctx->work == nullptr) return 1;
    if (PrnIsOsAfterNt5())
        SetWindowLongPtrW(dialog, GWL_EXSTYLE,
                          GetWindowLongPtrW(dialog, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_CONTEXTHELP));
    PrnRestoreHostWindowProcs(ctx, dialog);
    if (DialogRecord* record = file_dialog_record(ctx)) record->window = dialog;
    return 1;
}

UINT_PTR hook_ok(DriverContext* ctx, HWND dialog, WPARAM wParam, LPARAM lParam) {
    PgClearRuleDialogGuard(ctx, WM_COMMAND, wParam, lParam, 0);
    WCHAR name[kNameCch] = {};
    GetDlgItemTextW(dialog, kFileNameEdit, name, kNameCch);
    // A pattern: the dialog lists the folder through it.
    if (has_wildcard(name)) return 0;
    WCHAR full[kFullCch];
    if (!profile_path(dialog, name, full) || FmCheckIccProfileHeader(full) == 0) {
        warn(ctx, dialog, kMsgNotAProfile);
        return 1;
    }
    ctx->work->acceptFlag = 1;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- entry points

int FmProfileAction(DriverContext* ctx, uint16_t action, void* state) { return run_action(ctx, action, state); }

int FmProfileUiHandler(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                       uint64_t wParam, uint64_t lParam, void*) {
    if (ctx == nullptr || ctx->work == nullptr) return 0;
    if (page == nullptr) {
        // The set list's entries are twice as high as the size table says.
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (message != WM_MEASUREITEM || measure == nullptr || measure->CtlID != kSetList) return 0;
        measure->itemHeight *= 2;
        return 1;
    }
    if (control == nullptr) return page_level_message(ctx, page, message);
    // The page offers a command to each of its controls in turn: only the
    // control it comes from acts on it.
    if (message == WM_COMMAND && LOWORD(wParam) != control->controlId) return 0;
    if (page->templateId == kQualityPage)
        return quality_page_message(ctx, page, control, message, static_cast<WPARAM>(wParam),
                                    static_cast<LPARAM>(lParam));
    return profile_control_message(ctx, page, control, message, static_cast<WPARAM>(wParam),
                                   static_cast<LPARAM>(lParam));
}

void FmSelectProfileEntry(DriverContext* ctx, int32_t index) {
    ControlRecord* choice = OptGetCmmChoiceControl(ctx);
    if (choice == nullptr || choice->item == nullptr) return;
    if (index >= 0 && index < OptGetCmmCount(ctx)) {
        OptWriteItem(ctx, choice->item, CMM_ENTRY_VALUE_BASE + index);
        return;
    }
    if (choice->window == nullptr) return;
    const LRESULT data = SendMessageW(choice->window, CB_GETITEMDATA, 0, 0);
    if (data != CB_ERR) PrnSetControlItemValue(ctx, choice, data);
}

UINT_PTR CALLBACK FmProfileDialogHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return hook_init(dialog, lParam);
    if (message == WM_HELP || message == WM_CONTEXTMENU) return 1;
    if (message != WM_COMMAND) return 0;
    DriverContext* ctx = hook_context(dialog);
    const WORD id = LOWORD(wParam);
    if (id == kFileTypeCombo) {
        if (ctx == nullptr || HIWORD(wParam) != CBN_SELCHANGE) return 1;
        SetDlgItemTextW(dialog, kFileNameEdit, PgGetFileFilterPattern(file_dialog_record(ctx)));
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return 1;
    }
    if (ctx == nullptr) return 0;
    if (id == IDOK) return hook_ok(ctx, dialog, wParam, lParam);
    if (id == IDCANCEL) {
        PgClearRuleDialogGuard(ctx, WM_COMMAND, wParam, lParam, 0);
        ctx->work->acceptFlag = 0;
    }
    return 0;
}

int FmCheckIccProfileHeader(const WCHAR* path) {
    // Header bytes a profile for this printer carries, by offset.
    static const struct {
        LONG offset;
        char bytes[4];
    } kSignatures[] = {
        {4, {'Q', 'C', 'M', 'S'}},   // preferred colour-management module
        {12, {'p', 'r', 't', 'r'}},  // profile class: output device
        {20, {'R', 'G', 'B', ' '}},  // colour space of the data
        {36, {'a', 'c', 's', 'p'}},  // profile file signature
        {48, {'V', 'O', 'R', 'N'}},  // device maker
    };
    if (path == nullptr || path[0] == 0) return 0;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    int accepted = 1;
    for (const auto& s : kSignatures) {
        char bytes[4] = {};
        DWORD read = 0;
        if (SetFilePointer(file, s.offset, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
            !ReadFile(file, bytes, sizeof bytes, &read, nullptr) || read != sizeof bytes ||
            std::memcmp(bytes, s.bytes, sizeof bytes) != 0) {
            accepted = 0;
            break;
        }
    }
    CloseHandle(file);
    return accepted;
}
