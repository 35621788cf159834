// The stamp pages (module 1's page half): the stamp list of the edit page
// 1003 with its add, edit and delete buttons, the three stamp dialogs (text
// 1022, image 1023, overlay 1037), the font drop lists of the stamp, header
// and footer, and copy-protection dialogs, the layout of the margin dialog
// 1024, the stamp buttons' enabled state and the overlays painted over the
// page pictures.
//
// Reads and writes the stamp sections and "StampCount" of the settings INI
// (StgLoadStamp, StgSaveStamp, PrnDeleteStampEntry). No module state: the
// add and edit flows pass their request to the opened dialog through the
// pending-update word and read the answer from the context's accept flag.
// Runs on the thread of the property sheet.

#include <iterator>

#include "fm.h"
#include "option/opt_devmode.h"
#include "option/opt_undo.h"
#include "pg_draw.h"
#include "prn_install_restore.h"
#include "prn_user_lists.h"
#include "settings/stg_ui_strings.h"
#include "settings/stg_user_lists.h"

namespace {

// Dialogs.
constexpr uint16_t kEditPage = 1003;
constexpr uint16_t kTextStampDialog = 1022;
constexpr uint16_t kImageStampDialog = 1023;
constexpr uint16_t kOverlayDialog = 1037;
constexpr uint16_t kMarginDialog = 1024;
constexpr uint16_t kCopyProtectDialog = 4017;

// Controls of the edit page.
constexpr uint16_t kStampCheck = 2088;
constexpr uint16_t kStampList = 2089;
constexpr uint16_t kEditButton = 2090;
constexpr uint16_t kAddTextButton = 2091;
constexpr uint16_t kAddImageButton = 2092;
constexpr uint16_t kAddOverlayButton = 2407;
constexpr uint16_t kDeleteButton = 2406;
constexpr uint16_t kPageDefaultButton = 2093;

// Controls of the stamp dialogs whose texts a new stamp starts without.
constexpr uint16_t kTextStampText = 2312;
constexpr uint16_t kImageStampFile = 2341;
constexpr uint16_t kOverlayFile = 2586;

// The stamp list: at most 32 entries; the first five are built in.
constexpr LRESULT kMaxStamps = 32;
constexpr LRESULT kBuiltInStamps = 5;

// Pending-update bits the add and edit flows hand to the opened dialog:
// run the node actions of the control in the low 16 bits (a new stamp
// starts from the dialog's defaults), or take the string in the low 16 bits
// as the caption.
constexpr uint32_t kPendingNewStamp = 0x20000000;
constexpr uint32_t kPendingCaption = 0x02000000;
// Edit of a stamp that may not be loaded (the stamps off): the dialog loads
// the edit page's shown stamp as it starts, inside the dialog's own undo
// level.
constexpr uint32_t kPendingLoadShown = 0x00200000;
constexpr uint32_t kPendingLowWord = 0x0000FFFF;

// Messages.
constexpr uint16_t kBuiltInStampMessage = 10041;
constexpr uint16_t kDeleteStampMessage = 10029;
constexpr uint16_t kDeleteStampNoOverlayMessage = 10063;
constexpr uint16_t kStampNameMissingMessage = 10092;  // a stamp dialog's OK without a name
constexpr uint16_t kStampTextMissingMessage = 10093;  // the text stamp dialog's OK without a text

// One row per stamp kind (qdmWmKind 1-3), in kind order. Columns: the add
// button of the edit page, the kind's dialog, the control holding the
// stamp's name, the caption string when editing, the pending word when
// adding (its low word names the dialog's defaults button).
struct StampKindRow {
    int64_t kind;
    uint16_t addButton;
    uint16_t dialog;
    uint16_t nameControl;
    uint16_t editCaption;
    uint32_t addPending;
};
const StampKindRow kStampKinds[] = {
    {1, kAddTextButton, kTextStampDialog, 2310, 5005, 0x2000091A},    // text stamp; defaults 2330
    {2, kAddImageButton, kImageStampDialog, 2339, 5006, 0x2000092B},  // image stamp; defaults 2347
    {3, kAddOverlayButton, kOverlayDialog, 2584, 5007, 0x20000A15},   // overlay; defaults 2581
};

// One row per font drop list. Columns: its dialog, the list, the item of
// the font's name (8-bit text), the defaults button that resets the list,
// and the item whose text a locked default takes (0: the default font).
struct FontListRow {
    uint16_t dialog;
    uint16_t combo;
    uint16_t nameItem;
    uint16_t defaultButton;
    uint16_t lockedNameItem;
};
const FontListRow kFontLists[] = {
    {kTextStampDialog, 2314, ITEM_wdmWmFontName, 2330, 0},
    {kMarginDialog, 2647, ITEM_qdmHFFontName, 2357, ITEM_qdmHFFontName},
    {kCopyProtectDialog, 2948, ITEM_qdmCopyProtectFontName, 2973, ITEM_qdmCopyProtectFontName},
};

// The margin dialog's number edits (a change refreshes the page).
constexpr uint16_t kMarginEdits[] = {2352, 2355, 2396, 2605};
// The edge-corner and creep controls, which this configuration hides.
constexpr uint16_t kEdgeCreepControls[] = {3181, 3182, 3183, 3184, 3185, 3186, 3187, 3188, 3189,
                                           3190, 3191, 3192, 3193, 3194, 3195, 3198, 3209};
// The buttons that move up to the hidden area's top: OK, Cancel, help,
// defaults.
constexpr uint16_t kMarginButtons[] = {IDOK, IDCANCEL, 9, 2357};
constexpr uint16_t kMarginPoint = 3199;   // the top-left corner of the hidden area
constexpr uint16_t kUnitButton = 2505;    // moves to the top of kUnitPlace
constexpr uint16_t kUnitPlace = 2664;
// Bit of the build feature word that offers edge corners and creep.
constexpr uint32_t kEdgeCreepFeatureBit = 6;

constexpr int32_t kTextCch = 1025;
constexpr uint32_t kFontNameCch = LF_FACESIZE;

const StampKindRow* kind_row(int64_t kind) {
    for (const StampKindRow& r : kStampKinds)
        if (r.kind == kind) return &r;
    return nullptr;
}

const StampKindRow* kind_row_by_add_button(uint16_t button) {
    for (const StampKindRow& r : kStampKinds)
        if (r.addButton == button) return &r;
    return nullptr;
}

const StampKindRow* kind_row_by_dialog(uint16_t dialog) {
    for (const StampKindRow& r : kStampKinds)
        if (r.dialog == dialog) return &r;
    return nullptr;
}

const FontListRow* font_list_by_combo(uint16_t dialog, uint16_t combo) {
    for (const FontListRow& r : kFontLists)
        if (r.dialog == dialog && r.combo == combo) return &r;
    return nullptr;
}

const FontListRow* font_list_by_button(uint16_t dialog, uint16_t button) {
    for (const FontListRow& r : kFontLists)
        if (r.dialog == dialog && r.defaultButton == button) return &r;
    return nullptr;
}

bool locks_built(DriverContext* ctx) { return OptIsFeatureBuilt(ctx, 2, 0) != 0; }

HWND window_of(ControlRecord* control) { return control != nullptr ? control->window : nullptr; }

// The stamp list of the dialog when it has a window.
ControlRecord* stamp_list(DriverContext* ctx, DialogRecord* page) {
    ControlRecord* list = OptFindControl(ctx, page, kStampList);
    return list != nullptr && list->window != nullptr ? list : nullptr;
}

LRESULT combo_count(HWND combo) { return SendMessageW(combo, CB_GETCOUNT, 0, 0); }
LRESULT combo_selection(HWND combo) { return SendMessageW(combo, CB_GETCURSEL, 0, 0); }

// Every entry's item data becomes its position (the stamp index).
void renumber(HWND combo) {
    const LRESULT count = combo_count(combo);
    for (LRESULT i = 0; i < count; ++i)
        SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(i));
}

// The entry whose item data is value; -1 when none.
LRESULT entry_of_value(HWND combo, int64_t value) {
    const LRESULT count = combo_count(combo);
    for (LRESULT i = 0; i < count; ++i)
        if (static_cast<int64_t>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == value) return i;
    return -1;
}

// The text of entry (empty when it has none or it does not fit).
void entry_text(HWND combo, LRESULT entry, WCHAR* out, size_t cch) {
    out[0] = 0;
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(entry), 0);
    if (length < 0 || static_cast<size_t>(length) >= cch) return;
    if (SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(entry), reinterpret_cast<LPARAM>(out)) < 0) out[0] = 0;
}

// The entry whose text equals text, without case as GDI names faces; -1
// when none.
LRESULT entry_of_text(HWND combo, const WCHAR* text) {
    if (text == nullptr || text[0] == 0) return -1;
    const LRESULT entry = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    return entry >= 0 ? entry : -1;
}

// A text item's value as UTF-16 (empty without the item).
void item_text(DriverContext* ctx, uint16_t itemId, WCHAR* out, size_t cch) {
    out[0] = 0;
    ItemRecord* item = OptFindItem(ctx, itemId);
    if (item == nullptr) return;
    WCHAR buffer[kTextCch] = {};
    if (OptGetItemText(ctx, item, buffer) == nullptr) return;
    size_t n = 0;
    while (n + 1 < cch && buffer[n] != 0) {
        out[n] = buffer[n];
        ++n;
    }
    out[n] = 0;
}

void set_item_text(DriverContext* ctx, uint16_t itemId, const WCHAR* text) {
    if (ItemRecord* item = OptFindItem(ctx, itemId)) OptSetItemText(ctx, item, text);
}

// The combo's own item takes index (only when it differs, so that showing
// a list marks nothing changed).
void set_combo_item(DriverContext* ctx, ControlRecord* combo, int64_t index) {
    if (combo->item != nullptr && PrnGetControlItemValue(ctx, combo) != index) PrnSetControlItemValue(ctx, combo, index);
}

// The name of the stamp loaded now, by its kind's name control; "read
// error" for a kind other than 1-3.
void loaded_stamp_name(DriverContext* ctx, WCHAR* out, size_t cch) {
    static const WCHAR kReadError[] = TEXT("read error");
    const StampKindRow* row = kind_row(OptGetItemValue(ctx, ITEM_qdmWmKind, nullptr));
    WCHAR name[kTextCch] = {};
    const WCHAR* text = kReadError;
    if (row != nullptr) {
        PrnGetControlIdItemText(ctx, row->nameControl, name);
        text = name;
    }
    size_t n = 0;
    while (n + 1 < cch && text[n] != 0) {
        out[n] = text[n];
        ++n;
    }
    out[n] = 0;
}

int show_message(DriverContext* ctx, HWND owner, uint16_t stringId, UINT flags) {
    WCHAR text[kTextCch] = {};
    StgLoadUiString(ctx, stringId, text, kTextCch, TRUE);
    const WCHAR* caption = OptGetPrinterName(ctx);
    return MessageBoxW(owner, text, caption != nullptr ? caption : TEXT(""), flags);
}

void invalidate(DriverContext* ctx, DialogRecord* page, uint16_t controlId) {
    if (HWND w = window_of(OptFindControl(ctx, page, controlId))) InvalidateRect(w, nullptr, TRUE);
}

// ---------------------------------------------------------------- the stamp dialogs

// Page start of 1003, 1022, 1023 and 1037: the request of the flow that
// opened it (a new stamp from the defaults, or the editing caption), then
// the kind of the dialog. Never consumed.
void start_stamp_dialog(DriverContext* ctx, DialogRecord* page) {
    const uint32_t pending = OptGetPendingUpdates(ctx);
    if (pending & kPendingLoadShown) {
        OptClearPendingUpdates(ctx, kPendingLoadShown);
        if (ControlRecord* list = stamp_list(ctx, OptFindDialog(ctx, kEditPage))) {
            const LRESULT selection = combo_selection(list->window);
            if (selection >= 0)
                StgLoadStamp(ctx, static_cast<uint32_t>(SendMessageW(list->window, CB_GETITEMDATA,
                                                                     static_cast<WPARAM>(selection), 0)));
        }
    }
    if (pending & kPendingNewStamp) {
        OptClearPendingUpdates(ctx, kPendingNewStamp | kPendingLowWord);
        const uint16_t defaults = static_cast<uint16_t>(pending & kPendingLowWord);
        if (ControlRecord* button = OptFindControl(ctx, page, defaults))
            PgRunNodeActions(ctx, page, button->node, button->builtInCode);
        for (const StampKindRow& r : kStampKinds) PrnSetControlIdItemText(ctx, r.nameControl, TEXT(""));
        for (uint16_t id : {kTextStampText, kImageStampFile, kOverlayFile}) PrnSetControlIdItemText(ctx, id, TEXT(""));
        // A new stamp starts with the dialog's own font.
        LOGFONTW font{};
        auto dialogFont = reinterpret_cast<HGDIOBJ>(SendMessageW(page->window, WM_GETFONT, 0, 0));
        if (dialogFont != nullptr && GetObjectW(dialogFont, sizeof font, &font) != 0)
            set_item_text(ctx, ITEM_wdmWmFontName, font.lfFaceName);
    }
    if (pending & kPendingCaption) {
        OptClearPendingUpdates(ctx, kPendingCaption | kPendingLowWord);
        const uint16_t caption = static_cast<uint16_t>(pending & kPendingLowWord);
        WCHAR text[kTextCch] = {};
        if (caption != 0) StgLoadUiString(ctx, caption, text, kTextCch, TRUE);
        if (text[0] != 0 && page->window != nullptr) SetWindowTextW(page->window, text);
    }
    for (const StampKindRow& r : kStampKinds)
        if (r.dialog == page->templateId) OptSetItemValue(ctx, ITEM_qdmWmKind, r.kind);
}

// The stamp list filled from the settings INI, each stamp loaded inside an
// undo level that puts the current values back.
int fill_stamp_list(DriverContext* ctx, ControlRecord* list) {
    HWND combo = list->window;
    if (combo == nullptr) return 1;
    if (combo_count(combo) > 0) return 1;
    const BOOL pushed = OptPushUndo(ctx);
    if (pushed) {
        const int32_t count = StgGetStampCount(ctx);
        for (int32_t i = 0; i < count; ++i) {
            StgLoadStamp(ctx, static_cast<uint32_t>(i));
            PrnSetControlItemValue(ctx, list, i);
            WCHAR name[kTextCch];
            loaded_stamp_name(ctx, name, std::size(name));
            const LRESULT entry = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
            if (entry >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(entry), i);
        }
        OptPopUndo(ctx, 1);
    }
    const LRESULT entry = entry_of_value(combo, PrnGetControlItemValue(ctx, list));
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    return 1;
}

// Opens the kind's dialog as a modal sub-dialog; 1 when it was accepted.
// The request bits are cleared whatever happened (a dialog that never
// started must not hand them to the next one).
bool run_stamp_dialog(DriverContext* ctx, DialogRecord* page, const StampKindRow& row, uint32_t pending) {
    OptAddPendingUpdates(ctx, pending);
    PgRunSubDialog(ctx, 4, row.dialog, page->window);
    OptClearPendingUpdates(ctx, kPendingNewStamp | kPendingCaption | kPendingLoadShown);
    return ctx->work->acceptFlag != 0;
}

// Add (2091, 2092, 2407) and edit (2090); the accepted stamp is saved under
// its entry's index.
int add_or_edit_stamp(DriverContext* ctx, DialogRecord* page, ControlRecord* list, uint16_t button) {
    HWND combo = list->window;
    bool accepted = false;
    WCHAR name[kTextCch] = {};
    if (const StampKindRow* row = kind_row_by_add_button(button)) {
        if (combo_count(combo) >= kMaxStamps) return 1;  // the button is disabled then
        if (row->kind == 1 && locks_built(ctx)) OptSetItemValue(ctx, ITEM_wdmWorkFuncValidDefaultStamp, 0);
        accepted = run_stamp_dialog(ctx, page, *row, row->addPending);
        if (accepted) {
            OptSetItemValue(ctx, ITEM_qdmWmKind, row->kind);
            PrnGetControlIdItemText(ctx, row->nameControl, name);
            const LRESULT entry = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
            SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
        }
    } else {
        const LRESULT selection = combo_selection(combo);
        if (combo_count(combo) <= 0 || selection < 0) return 1;
        if (locks_built(ctx)) OptSetItemValue(ctx, ITEM_wdmWorkFuncValidDefaultStamp, 1);
        const StampKindRow* edited = kind_row(OptGetItemValue(ctx, ITEM_qdmWmKind, nullptr));
        uint32_t pending = kPendingCaption;
        if (edited == nullptr || OptGetItemValue(ctx, ITEM_qdmFuncSelectWaterMark, nullptr) == 0) {
            // The shown stamp may not be loaded: the sheet's start loads it
            // only while the stamps are on, and the kind the settings carry
            // with the stamps off is the one an earlier session left, not
            // a sign that the stamp's name, text and font are here. Its
            // stored record tells its kind, read inside an undo level put
            // back at once. The dialog loads the stamp as it starts, so that
            // its Cancel leaves the settings as before Edit.
            const auto index =
                static_cast<int64_t>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(selection), 0));
            const BOOL pushed = OptPushUndo(ctx);
            StgLoadStamp(ctx, static_cast<uint32_t>(index));
            edited = kind_row(OptGetItemValue(ctx, ITEM_qdmWmKind, nullptr));
            if (pushed) {
                OptPopUndo(ctx, 1);
                pending |= kPendingLoadShown;
            }
        }
        if (edited != nullptr) accepted = run_stamp_dialog(ctx, page, *edited, pending | edited->editCaption);
        if (accepted) {
            PrnGetControlIdItemText(ctx, edited->nameControl, name);
            SendMessageW(combo, CB_INSERTSTRING, static_cast<WPARAM>(selection), reinterpret_cast<LPARAM>(name));
            SendMessageW(combo, CB_DELETESTRING, static_cast<WPARAM>(selection + 1), 0);
            SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
        }
    }
    const LRESULT entry = combo_selection(combo);
    if (accepted && combo_count(combo) > 0 && entry >= 0) {
        PrnSetControlItemValue(ctx, list, entry);
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
        StgSaveStamp(ctx, static_cast<uint32_t>(entry));
        renumber(combo);
    }
    for (uint16_t id : {kEditButton, kAddTextButton, kAddImageButton, kAddOverlayButton}) invalidate(ctx, page, id);
    return 1;
}

// Delete (2406): the five built-in stamps are refused; after the user
// confirms, the stamp goes, the list's stamp is loaded again and stamp
// printing is switched off.
int delete_stamp(DriverContext* ctx, DialogRecord* page, ControlRecord* list) {
    HWND combo = list->window;
    const LRESULT selection = combo_selection(combo);
    if (selection < kBuiltInStamps) {
        show_message(ctx, page->window, kBuiltInStampMessage, MB_ICONWARNING);
        return 1;
    }
    ControlRecord* overlay = OptFindControl(ctx, page, kAddOverlayButton);
    const bool overlayHidden = overlay != nullptr && (overlay->state & 0x3) == 1;
    const uint16_t question = overlayHidden ? kDeleteStampNoOverlayMessage : kDeleteStampMessage;
    if (show_message(ctx, page->window, question, MB_OKCANCEL) != IDOK) return 1;
    SendMessageW(combo, CB_DELETESTRING, static_cast<WPARAM>(selection), 0);
    PrnDeleteStampEntry(ctx, static_cast<int32_t>(selection));
    renumber(combo);
    int64_t index = PrnGetControlItemValue(ctx, list);
    if (index < 0 || index >= StgGetStampCount(ctx)) index = 0;
    StgLoadStamp(ctx, static_cast<uint32_t>(index));
    PrnSetControlItemValue(ctx, list, index);
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(entry_of_value(combo, index)), 0);
    InvalidateRect(combo, nullptr, TRUE);
    if (ControlRecord* check = OptFindControl(ctx, OptFindDialog(ctx, kEditPage), kStampCheck))
        PrnSetControlItemValue(ctx, check, 0);
    return 1;
}

// The stamp check box: turning it on loads the stamp the list shows.
int take_stamp_check(DriverContext* ctx, DialogRecord* page, ControlRecord* check, WPARAM wParam, LPARAM lParam) {
    if (check->window == nullptr) return 0;
    const bool checked = SendMessageW(check->window, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (checked == (PrnGetControlItemValue(ctx, check) != 0)) return 0;
    if (checked) {
        if (ControlRecord* list = stamp_list(ctx, page)) {
            const LRESULT selection = combo_selection(list->window);
            if (selection >= 0) {
                const auto index = static_cast<int64_t>(
                    SendMessageW(list->window, CB_GETITEMDATA, static_cast<WPARAM>(selection), 0));
                StgLoadStamp(ctx, static_cast<uint32_t>(index));
                PrnSetControlItemValue(ctx, list, index);
            }
        }
    }
    PgDispatchControlCommand(ctx, page, check, wParam, lParam);
    return 1;
}

int take_stamp_selection(DriverContext* ctx, DialogRecord* page, ControlRecord* list, WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) != CBN_SELCHANGE || list->window == nullptr) return 0;
    const LRESULT selection = combo_selection(list->window);
    if (selection >= 0) {
        const auto index =
            static_cast<int64_t>(SendMessageW(list->window, CB_GETITEMDATA, static_cast<WPARAM>(selection), 0));
        StgLoadStamp(ctx, static_cast<uint32_t>(index));
        PrnSetControlItemValue(ctx, list, index);
    }
    PgDispatchControlCommand(ctx, page, list, wParam, lParam);
    return 1;
}

// ---------------------------------------------------------------- font lists

// The drop list's messages: its start fills it, a pick is taken, the
// dialog's defaults button resets it. 0 for other controls.
int font_list_message(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message, WPARAM wParam,
                      LPARAM lParam) {
    if (const FontListRow* row = font_list_by_combo(page->templateId, control->controlId)) {
        if (message == WM_INITDIALOG) {
            if (control->window != nullptr) SendMessageW(control->window, CB_RESETCONTENT, 0, 0);
            FmFillFontCombo(ctx, page, control, row->nameItem);
            PgUpdateControl(ctx, page, control);
            return 1;
        }
        if (message == WM_COMMAND) {
            if (HIWORD(wParam) == CBN_SELCHANGE) FmTakeFontComboChoice(ctx, page, control, row->nameItem);
            return 1;
        }
        return 0;
    }
    if (const FontListRow* row = font_list_by_button(page->templateId, control->controlId)) {
        if (message != WM_COMMAND) return 0;
        PgDispatchControlCommand(ctx, page, control, wParam, lParam);
        FmResetFontCombo(ctx, page, row->nameItem, row->combo);
        return 1;
    }
    return 0;
}

// OK of a stamp dialog: a stamp is listed by its name and a text stamp
// prints its text, so neither may be empty or blank. A refusal names the
// missing field, puts the focus in it and consumes the OK; 0 lets it close.
int refuse_incomplete_stamp(DriverContext* ctx, DialogRecord* page) {
    const StampKindRow* row = kind_row_by_dialog(page->templateId);
    if (row == nullptr) return 0;
    const struct {
        uint16_t control;
        uint16_t message;
    } required[] = {
        {row->nameControl, kStampNameMissingMessage},
        {page->templateId == kTextStampDialog ? kTextStampText : uint16_t{0}, kStampTextMissingMessage},
    };
    for (const auto& r : required) {
        if (r.control == 0) continue;
        WCHAR text[kTextCch] = {};
        PrnGetControlIdItemText(ctx, r.control, text);
        text[kTextCch - 1] = 0;
        bool blank = true;
        for (const WCHAR* p = text; *p != 0 && blank; ++p) blank = *p == TEXT(' ') || *p == TEXT('\t');
        if (!blank) continue;
        PgShowWarning(ctx, page->window, r.message);
        if (HWND w = page->window != nullptr ? GetDlgItem(page->window, r.control) : nullptr) SetFocus(w);
        return 1;
    }
    return 0;
}

int stamp_dialog_message(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message,
                         WPARAM wParam, LPARAM lParam) {
    if (control == nullptr) {
        if (message == WM_INITDIALOG) start_stamp_dialog(ctx, page);
        if (message == WM_COMMAND && LOWORD(wParam) == IDOK) return refuse_incomplete_stamp(ctx, page);
        return 0;
    }
    if (font_list_message(ctx, page, control, message, wParam, lParam) != 0) return 1;
    const uint16_t id = control->controlId;
    if (id == kStampList && message == WM_INITDIALOG) return fill_stamp_list(ctx, control);
    if (message != WM_COMMAND) return 0;
    switch (id) {
    case kStampCheck:
        return take_stamp_check(ctx, page, control, wParam, lParam);
    case kStampList:
        return take_stamp_selection(ctx, page, control, wParam, lParam);
    case kEditButton:
    case kAddTextButton:
    case kAddImageButton:
    case kAddOverlayButton: {
        ControlRecord* list = stamp_list(ctx, page);
        return list != nullptr ? add_or_edit_stamp(ctx, page, list, id) : 1;
    }
    case kDeleteButton: {
        ControlRecord* list = stamp_list(ctx, page);
        return list != nullptr ? delete_stamp(ctx, page, list) : 1;
    }
    case kPageDefaultButton:
        PgDispatchControlCommand(ctx, page, control, wParam, lParam);
        StgLoadStamp(ctx, static_cast<uint32_t>(OptGetItemValue(ctx, ITEM_qdmWmID, nullptr)));
        return 1;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- the margin dialog

bool screen_rect_of(HWND dialog, uint16_t id, RECT* rect) {
    HWND w = GetDlgItem(dialog, id);
    return w != nullptr && GetWindowRect(w, rect) != 0;
}

// Moves control id of dialog to (x, y) in the dialog's client coordinates,
// with size cx by cy.
void place(HWND dialog, uint16_t id, int x, int y, int cx, int cy) {
    if (HWND w = GetDlgItem(dialog, id)) MoveWindow(w, x, y, cx, cy, TRUE);
}

// Without edge corners and creep the controls below 3199 shrink to a point
// there and leave the tab order, the buttons move up to it, and the dialog
// loses the height between the point's bottom and the buttons' old top.
void shrink_margin_dialog(HWND dialog) {
    RECT point{}, ok{};
    if (!screen_rect_of(dialog, kMarginPoint, &point) || !screen_rect_of(dialog, IDOK, &ok)) return;
    const int lost = ok.top - point.bottom;
    RECT pointClient = point;
    FmScreenToClientRect(dialog, &pointClient);
    for (uint16_t id : kEdgeCreepControls) {
        place(dialog, id, pointClient.left, pointClient.top, 1, 1);
        // A point is no place for the focus: out of the tab order.
        if (HWND w = GetDlgItem(dialog, id))
            SetWindowLongPtrW(w, GWL_STYLE, GetWindowLongPtrW(w, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_TABSTOP));
    }
    for (uint16_t id : kMarginButtons) {
        RECT r{};
        if (!screen_rect_of(dialog, id, &r)) continue;
        FmScreenToClientRect(dialog, &r);
        place(dialog, id, r.left, pointClient.top, r.right - r.left, r.bottom - r.top);
    }
    RECT unit{}, unitPlace{};
    if (screen_rect_of(dialog, kUnitButton, &unit) && screen_rect_of(dialog, kUnitPlace, &unitPlace)) {
        FmScreenToClientRect(dialog, &unit);
        FmScreenToClientRect(dialog, &unitPlace);
        place(dialog, kUnitButton, unit.left, unitPlace.top, unit.right - unit.left, unit.bottom - unit.top);
    }
    RECT frame{};
    if (GetWindowRect(dialog, &frame) == 0) return;
    int x = frame.left;
    int y = frame.top;
    RECT parent{};
    if (HWND owner = GetParent(dialog); owner != nullptr && GetWindowRect(owner, &parent) != 0) {
        x = parent.left;
        y = parent.top + (ok.bottom - ok.top);
    }
    const int height = (frame.bottom - frame.top) - (lost > 0 ? lost : 0);
    SetWindowPos(dialog, nullptr, x, y, frame.right - frame.left, height, SWP_NOZORDER);
}

bool is_margin_edit(uint16_t id) {
    for (uint16_t e : kMarginEdits)
        if (e == id) return true;
    return false;
}

int margin_dialog_message(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message,
                          WPARAM wParam, LPARAM lParam) {
    if (control == nullptr) {
        if (message == WM_INITDIALOG && OptTestFeatureBit(kEdgeCreepFeatureBit) == 0 && page->window != nullptr)
            shrink_margin_dialog(page->window);
        return 0;
    }
    if (is_margin_edit(control->controlId)) {
        if (message != WM_COMMAND || (HIWORD(wParam) != EN_KILLFOCUS && HIWORD(wParam) != EN_CHANGE)) return 0;
        PgDispatchControlCommand(ctx, page, control, wParam, lParam);
        PgRefreshPage(ctx, page, 1);
        return 1;
    }
    return font_list_message(ctx, page, control, message, wParam, lParam);
}

}  // namespace

// ---------------------------------------------------------------- entry points

int CALLBACK FmAddTrueTypeFont(const LOGFONTW* font, const TEXTMETRICW*, DWORD fontType, LPARAM lParam) {
    const auto* target = reinterpret_cast<const FmFontEnumTarget*>(lParam);
    if (font == nullptr || target == nullptr || target->window == nullptr) return 1;
    if ((fontType & TRUETYPE_FONTTYPE) == 0 || font->lfFaceName[0] == TEXT('@')) return 1;
    WCHAR face[LF_FACESIZE] = {};
    lstrcpynW(face, font->lfFaceName, LF_FACESIZE);
    if (target->controlId == FM_FONT_PAIR_LIST) {
        if (target->text == nullptr) return 1;
        FmBuildFontPairRow(target->text, CONTEXT_TEXT_BUFFER_CCH, face, PrnFindFontSubstitute(target->ctx, face));
        SendMessageW(target->window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(target->text));
        return 1;
    }
    const LRESULT entry = SendMessageW(target->window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(face));
    if (entry >= 0) SendMessageW(target->window, CB_SETITEMDATA, static_cast<WPARAM>(entry), entry);
    return 1;
}

int32_t FmFillFontCombo(DriverContext* ctx, DialogRecord* page, ControlRecord* combo, uint16_t nameItem) {
    (void)page;
    if (ctx == nullptr || combo == nullptr || combo->window == nullptr) return 0;
    HWND list = combo->window;
    if (HDC screen = GetDC(nullptr)) {
        FmFontEnumTarget target{ctx, list, combo->controlId, nullptr};
        EnumFontFamiliesW(screen, nullptr, FmAddTrueTypeFont, reinterpret_cast<LPARAM>(&target));
        ReleaseDC(nullptr, screen);
    }
    renumber(list);
    const LRESULT count = combo_count(list);
    if (count <= 0) return 0;
    WCHAR name[kFontNameCch] = {};
    item_text(ctx, nameItem, name, std::size(name));
    LRESULT entry = entry_of_text(list, name);
    if (entry < 0) {
        WCHAR fallback[kFontNameCch] = {};
        StgGetDefaultFontName(ctx, fallback, kFontNameCch);
        entry = entry_of_text(list, fallback);
        if (entry < 0) entry = 0;
        entry_text(list, entry, name, std::size(name));
        set_item_text(ctx, nameItem, name);
    }
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    set_combo_item(ctx, combo, entry);
    return static_cast<int32_t>(count);
}

void FmTakeFontComboChoice(DriverContext* ctx, DialogRecord* page, ControlRecord* combo, uint16_t nameItem) {
    (void)page;
    if (ctx == nullptr || combo == nullptr || combo->window == nullptr) return;
    const LRESULT entry = combo_selection(combo->window);
    if (entry < 0) return;
    WCHAR name[kFontNameCch] = {};
    entry_text(combo->window, entry, name, std::size(name));
    set_combo_item(ctx, combo, entry);
    set_item_text(ctx, nameItem, name);
}

void FmResetFontCombo(DriverContext* ctx, DialogRecord* page, uint16_t nameItem, uint16_t comboId) {
    ControlRecord* combo = OptFindControl(ctx, page, comboId);
    if (ctx == nullptr || page == nullptr || combo == nullptr || combo->window == nullptr) return;
    WCHAR name[kFontNameCch] = {};
    const FontListRow* row = font_list_by_combo(page->templateId, comboId);
    if (row != nullptr && row->lockedNameItem != 0 && locks_built(ctx) && OptIsDefaultLocked(ctx))
        item_text(ctx, row->lockedNameItem, name, std::size(name));
    else
        StgGetDefaultFontName(ctx, name, kFontNameCch);
    LRESULT entry = entry_of_text(combo->window, name);
    if (entry < 0) {
        if (combo_count(combo->window) <= 0) return;
        entry = 0;
        entry_text(combo->window, entry, name, std::size(name));
    }
    SendMessageW(combo->window, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    set_combo_item(ctx, combo, entry);
    set_item_text(ctx, nameItem, name);
}

void FmScreenToClientRect(HWND window, RECT* rect) {
    if (window == nullptr || rect == nullptr) return;
    POINT topLeft{rect->left, rect->top};
    POINT bottomRight{rect->right, rect->bottom};
    ScreenToClient(window, &topLeft);
    ScreenToClient(window, &bottomRight);
    *rect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

int FmStampDialogMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message,
                         WPARAM wParam, LPARAM lParam) {
    return stamp_dialog_message(ctx, page, control, message, wParam, lParam);
}

int FmMarginDialogMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message,
                          WPARAM wParam, LPARAM lParam) {
    return margin_dialog_message(ctx, page, control, message, wParam, lParam);
}

int FmCopyProtectDialogMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message,
                               WPARAM wParam, LPARAM lParam) {
    if (control == nullptr) return 0;
    return font_list_message(ctx, page, control, message, wParam, lParam);
}

int FmStampUiHandler(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                     uint64_t wParam, uint64_t lParam, void*) {
    if (ctx == nullptr || ctx->work == nullptr || page == nullptr) return 0;
    const auto w = static_cast<WPARAM>(wParam);
    const auto l = static_cast<LPARAM>(lParam);
    // A control sees the commands of its own id only.
    if (control != nullptr && message == WM_COMMAND && LOWORD(w) != control->controlId) return 0;
    switch (page->templateId) {
    case kEditPage:
    case kTextStampDialog:
    case kImageStampDialog:
    case kOverlayDialog:
        return FmStampDialogMessage(ctx, page, control, message, w, l);
    case kMarginDialog:
        return FmMarginDialogMessage(ctx, page, control, message, w, l);
    case kCopyProtectDialog:
        return FmCopyProtectDialogMessage(ctx, page, control, message, w, l);
    default:
        return 0;
    }
}

int FmStampNotify(DriverContext* ctx, uint32_t event, void* argument, void*) {
    if (ctx == nullptr || argument == nullptr) return 0;
    if (event == OPT_EVENT_CONTROL_STATE) {
        auto* arg = static_cast<ModuleEventControlState*>(argument);
        ControlRecord* control = arg->control;
        if (control == nullptr) return 0;
        const uint16_t id = control->controlId;
        const bool add = id == kAddTextButton || id == kAddImageButton || id == kAddOverlayButton;
        if (!add && id != kDeleteButton) return 0;
        ControlRecord* list = arg->page != nullptr ? stamp_list(ctx, arg->page) : nullptr;
        if (list == nullptr) return 1;
        const bool disable =
            add ? combo_count(list->window) >= kMaxStamps : combo_selection(list->window) < kBuiltInStamps;
        if (disable) {
            control->state = static_cast<uint16_t>((control->state & ~0xCu) | 0x4u);
            arg->changed = 1;
        }
        return 1;
    }
    if (event == OPT_EVENT_PAINT_PREVIEW) {
        auto* arg = static_cast<ModuleEventPaintPreview*>(argument);
        auto dc = static_cast<HDC>(arg->pictureData);
        PgDrawWatermarkPreview(ctx, arg->control, arg->width, arg->height, dc, arg->rect);
        PgDrawCopyProtectPreview(ctx, arg->control, arg->width, arg->height, dc, arg->rect);
        return 1;
    }
    return 0;
}
