// Extension module 3's page half: the user-defined paper sizes.
//
// - The unit dialog (1013): its OK converts the custom paper size between
//   tenths of a millimetre and hundredths of an inch when the unit changed.
// - The free-size list dialog (1017): ten named entries in an owner-drawn
//   list; the working items wdmFreeSizeName .. wdmFreeSizeOrient (915-919)
//   hold the entry being edited and are cached back into it on every edit,
//   step and tray change (StgCacheFreeSize), so that the dialog's OK writes
//   all ten (PrnRewriteFreeSizeEntries). A tray or orientation picked for
//   a size its tray cannot take moves the size into the tray's range, and
//   the fields show it.
// - The custom-size input dialog (1041): its tray, orientation and default
//   commands keep the inch mirrors inside what the edits can show.
// - Actions 200-205: rebinding the input dialog to the paper or the print
//   size, length-not-below-width, the tray of a free-size paper, the cache.
//
// The current entry of the list lives in the engine's work area of the
// context (UiWorkArea::freeSizeEntryPlusOne); no other state. Reads and
// writes option items and the context's free-size cache only; shows no
// message; takes no lock.

#include <cstdint>

#include "fm.h"
#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "option/opt_helpers.h"
#include "option/opt_mod_handlers.h"
#include "option/option.h"
#include "pg_controls.h"
#include "pg_engine.h"
#include "prn.h"
#include "prn_user_lists.h"
#include "settings/stg_ui_strings.h"
#include "settings/stg_user_lists.h"

namespace {

constexpr uint16_t kDialogUnit = 1013;           // QPD_IDD_DIALOG_UNIT
constexpr uint16_t kDialogFreeSize = 1017;       // QPD_IDD_DIALOG_FREESIZE
constexpr uint16_t kDialogFreeSizeInput = 1041;  // QPD_IDD_DIALOG_FREESIZE_INPUT

// Dialog 1017.
constexpr uint16_t kEntryList = 2364;      // QPD_IDC_FREESIZE_CHOICE_ENTRY
constexpr uint16_t kEntryTray = 2217;      // QPD_IDC_FREESIZE_CHOICE_SOURCETRAY
constexpr uint16_t kDefaultButton = 2227;  // QPD_IDC_FREESIZE_BUTTON_DEFAULT
constexpr uint32_t kFirstEntryString = 109;  // entry i is shown as string 109 + i (its item data)
const uint16_t kListEdits[] = {2220, 2224, 2365, 2392, 2394, 2398, 2400};
const uint16_t kListSpins[] = {2221, 2225, 2393, 2395, 2399, 2401};
const uint16_t kListOrientation[] = {2679, 2680};  // QPD_RADIOLIST_18 (wdmFreeSizeOrient)

// Dialog 1041.
const uint16_t kInputEdits[] = {2682, 2683, 2684, 2689, 2690, 2691};
const uint16_t kInputSpins[] = {2685, 2686, 2687, 2692, 2693, 2694};
const uint16_t kInputCommands[] = {2697, 2701, 2702, 2704};  // tray, orientation radio, defaults

// Size controls of the two dialogs: which ask the length range, which the
// width range.
struct SizeControls {
    uint16_t dialogId;
    uint16_t length[6];
    uint16_t width[6];
};
const SizeControls kSizeControls[] = {
    // edits and spins in mm, inch and the other unit
    {kDialogFreeSize, {2220, 2221, 2392, 2393, 2400, 2401}, {2224, 2225, 2394, 2395, 2398, 2399}},
    // edits 1-3, spins 1-3
    {kDialogFreeSizeInput, {2682, 2683, 2684, 2685, 2686, 2687}, {2689, 2690, 2691, 2692, 2693, 2694}},
};

// Actions 200 and 201: the controls of the input dialog (found in any
// dialog) and the item each action binds them to.
struct BindingRow {
    uint16_t firstControl;  // a run of controls, first to last id
    uint16_t lastControl;
    uint16_t paperItem;     // action 200
    uint16_t printItem;     // action 201
};
const BindingRow kInputBindings[] = {
    {2682, 2687, ITEM_qdmPaperFreeSizeLength, ITEM_qdmPrintFreeSizeLength},    // length edits and spins
    {2689, 2694, ITEM_qdmPaperFreeSizeWidth, ITEM_qdmPrintFreeSizeWidth},      // width edits and spins
    {2697, 2697, ITEM_qdmPaperFreeSizeTray, ITEM_qdmPrintFreeSizeTray},        // tray
    {2701, 2702, ITEM_qdmPaperFreeSizeOrient, ITEM_qdmPrintFreeSizeOrient},    // orientation radio
    {3073, 3074, ITEM_wdmPaperFreeSizeOrient2, ITEM_wdmPrintFreeSizeOrient2},  // roll orientation radio
};

// Action 202: length and width items whose length must not be below the
// width; the first pair is the list's working entry.
struct LengthWidthPair {
    uint16_t length;
    uint16_t width;
};
const LengthWidthPair kSwapPairs[] = {
    {ITEM_wdmFreeSizeLength, ITEM_wdmFreeSizeWidth},
    {ITEM_qdmPaperFreeSizeLength, ITEM_qdmPaperFreeSizeWidth},
    {ITEM_qdmPrintFreeSizeLength, ITEM_qdmPrintFreeSizeWidth},
};
const LengthWidthPair kInchSwapPair = {ITEM_qdmPaperINCHLength, ITEM_qdmPaperINCHWidth};

// Unit-dialog conversions: the dots item and its inch mirror, per dimension.
struct UnitPair {
    uint16_t dots;
    uint16_t inch;
    BOOL isLength;
};
const UnitPair kUnitPairs[] = {
    {ITEM_qdmPaperFreeSizeLength, ITEM_qdmPaperINCHLength, TRUE},
    {ITEM_qdmPaperFreeSizeWidth, ITEM_qdmPaperINCHWidth, FALSE},
};

enum : uint16_t {
    ACTION_BIND_PAPER_SIZE = 200,
    ACTION_BIND_PRINT_SIZE = 201,
    ACTION_LENGTH_NOT_BELOW_WIDTH = 202,
    ACTION_TRAY_FROM_PAPER = 203,
    ACTION_TRAY_FROM_OUTPUT_PAPER = 204,
    ACTION_CACHE_ENTRY = 205,
};

constexpr uint8_t kApplyTray = 1;        // PrnApplyFreeSizeForPaper: write the entry's tray
constexpr uint32_t kDotsPerInch = 1200;  // the unit of every stored length

template <size_t N>
bool in_list(const uint16_t (&ids)[N], uint16_t id)
{
    for (uint16_t v : ids)
        if (v == id) return true;
    return false;
}

int64_t item_value(const DriverContext* ctx, uint16_t itemId) { return OptGetItemValue(ctx, itemId, nullptr); }

// The input dialog edits the paper size (not the print size).
bool edits_paper_size(const DriverContext* ctx) { return item_value(ctx, ITEM_wdmInputFreeSizeType) == 1; }

// Tenths of a millimetre shown and the custom paper chosen.
bool custom_size_in_millimetres(const DriverContext* ctx)
{
    return ctx != nullptr && OptIsMetricUnit(ctx) && item_value(ctx, ITEM_dmPaperSize) == DMPAPER_USER;
}

// ---------------------------------------------------------------- the current entry

int32_t current_entry(DriverContext* ctx)
{
    const UiWorkArea* ui = PgGetUiWorkArea(ctx);
    return ui != nullptr ? ui->freeSizeEntryPlusOne - 1 : -1;
}

void set_current_entry(DriverContext* ctx, uint32_t index)
{
    if (UiWorkArea* ui = PgGetUiWorkArea(ctx)) ui->freeSizeEntryPlusOne = static_cast<int32_t>(index) + 1;
}

// The working items into the current entry; nothing without one.
void cache_current_entry(DriverContext* ctx)
{
    const int32_t index = current_entry(ctx);
    if (index >= 0) StgCacheFreeSize(ctx, static_cast<uint32_t>(index));
}

// ---------------------------------------------------------------- ranges

// The numeric range of a feature node (dots); false for none.
bool node_range(const ModelNode* node, int32_t* minDots, int32_t* maxDots, int32_t* defaultDots)
{
    if (node == nullptr || MdlFeatureValueShape(MdlReadU16(node, MDL_NODE_TYPE)) != MDL_SHAPE_NUMERIC) return false;
    const uint8_t* range = MdlReadRef(node, MDL_NODE_VALUES);
    if (range == nullptr) return false;
    if (minDots != nullptr) *minDots = MdlReadI32(range, MDL_NUM_MINIMUM);
    if (maxDots != nullptr) *maxDots = MdlReadI32(range, MDL_NUM_MAXIMUM);
    if (defaultDots != nullptr) *defaultDots = MdlReadI32(range, MDL_NUM_DEFAULT);
    return true;
}

// Keeps value inside [min, max] of the first enabled size control of the
// input dialog (display units, or dots when inDots); a value with no
// control or no range stays as it is.
int32_t clamp_to_input_control(DriverContext* ctx, BOOL isLength, int32_t value, bool inDots)
{
    DialogRecord* dialog = OptFindDialog(ctx, kDialogFreeSizeInput);
    ControlRecord* control = OptGetFreeSizeControl(ctx, dialog, isLength);
    if (control == nullptr) return value;
    int32_t min = 0;
    int32_t max = 0;
    if (!FmGetFreeSizeDisplayRange(ctx, dialog, control, &min, &max)) return value;
    if (inDots) {
        min = OptDisplayUnitsToDots(ctx, 0, min);
        max = OptDisplayUnitsToDots(ctx, 0, max);
    }
    if (value > max) value = max;
    if (value < min) value = min;
    return value;
}

// ---------------------------------------------------------------- dialog 1013

// The unit dialog's OK: the custom size follows a changed display unit.
void on_unit_dialog_ok(DriverContext* ctx)
{
    const uint8_t shown = static_cast<uint8_t>(item_value(ctx, ITEM_qdmDspUnit));
    if (static_cast<uint8_t>(item_value(ctx, ITEM_wdmDspUnit)) == shown) return;
    OptSetItemValue(ctx, ITEM_wdmDspUnit, shown);
    if (!edits_paper_size(ctx)) return;
    if (OptIsCustomPaperSelected(ctx)) {
        // Dots to hundredths of an inch: the default exactly, any other size
        // through tenths of a millimetre, as the printer measures it.
        for (const UnitPair& pair : kUnitPairs) {
            const int32_t dots = OptValueAsI32(item_value(ctx, pair.dots));
            int32_t inch;
            if (FmIsFreeSizeDefault(ctx, dots, pair.isLength)) {
                inch = OptDotsToDisplayUnits(ctx, 0, dots);
            } else {
                const uint32_t tenthsMm =
                    OptDotsToUserUnits(UNIT_TENTH_MM, dots < 0 ? 0u : static_cast<uint32_t>(dots), kDotsPerInch);
                inch = static_cast<int32_t>(OptScaleBy254Down(tenthsMm));
                inch = clamp_to_input_control(ctx, pair.isLength, inch, false);
            }
            OptSetItemValue(ctx, pair.inch, inch);
        }
    } else if (custom_size_in_millimetres(ctx)) {
        for (const UnitPair& pair : kUnitPairs) {
            const int32_t dots = OptValueAsI32(item_value(ctx, pair.dots));
            if (FmIsFreeSizeDefault(ctx, dots, pair.isLength)) continue;
            const uint32_t tenthsMm = OptScaleBy254Up(OptValueAsU32(item_value(ctx, pair.inch)));
            const int32_t shown = tenthsMm > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(tenthsMm);
            const int32_t converted = OptDisplayUnitsToDots(ctx, 0, shown);
            OptSetItemValue(ctx, pair.dots, clamp_to_input_control(ctx, pair.isLength, converted, true));
        }
    }
}

int unit_dialog_message(DriverContext* ctx, ControlRecord* control, uint32_t message, uint64_t wParam)
{
    // The page's own OK (no control): converted here, closed by the engine.
    if (control == nullptr && message == WM_COMMAND && LOWORD(wParam) == IDOK) on_unit_dialog_ok(ctx);
    return 0;
}

// ---------------------------------------------------------------- dialog 1017

HWND list_window(DialogRecord* page)
{
    if (page == nullptr || page->window == nullptr) return nullptr;
    return GetDlgItem(page->window, kEntryList);
}

// The entry of list row row (its item data less the first string), or -1.
int32_t entry_of_row(HWND list, LRESULT row)
{
    if (list == nullptr || row < 0) return -1;
    const LRESULT data = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(row), 0);
    if (data == LB_ERR) return -1;
    const int64_t entry = static_cast<int64_t>(data) - kFirstEntryString;
    return entry >= 0 && entry < FREE_SIZE_COUNT ? static_cast<int32_t>(entry) : -1;
}

int32_t selected_entry(HWND list)
{
    if (list == nullptr) return -1;
    return entry_of_row(list, SendMessageW(list, LB_GETCURSEL, 0, 0));
}

void select_row(HWND list, int32_t entry)
{
    if (list != nullptr && entry >= 0) SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(entry), 0);
}

void redraw(HWND window)
{
    if (window != nullptr) InvalidateRect(window, nullptr, TRUE);
}

// The list filled with the ten entries, entry 0 current and loaded.
void fill_entry_list(DriverContext* ctx, DialogRecord* page, ControlRecord* control, HWND list)
{
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    const uint32_t count = StgGetFreeSizeCount(ctx);
    for (uint32_t i = 0; i < count; ++i) {
        WCHAR text[64] = {};
        StgLoadUiString(ctx, kFirstEntryString + i, text, 64, TRUE);
        const LRESULT row = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        if (row >= 0) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(row), kFirstEntryString + i);
    }
    set_current_entry(ctx, 0);
    select_row(list, 0);
    StgSelectFreeSize(ctx, 0);
    PgDispatchControlCommand(ctx, page, control, MAKEWPARAM(kEntryList, LBN_SELCHANGE),
                             reinterpret_cast<LPARAM>(list));
}

// One row of the owner-drawn list: the highlight marks the current entry,
// whatever row the list has selected.
void draw_entry_row(DriverContext* ctx, const DRAWITEMSTRUCT* dis)
{
    const int32_t entry = static_cast<int32_t>(static_cast<int64_t>(dis->itemData) - kFirstEntryString);
    int background = COLOR_WINDOW;
    int foreground = COLOR_MENUTEXT;
    if (!IsWindowEnabled(dis->hwndItem)) {
        background = COLOR_BTNFACE;
        foreground = COLOR_GRAYTEXT;
    } else if (entry == current_entry(ctx)) {
        background = COLOR_HIGHLIGHT;
        foreground = COLOR_HIGHLIGHTTEXT;
    }
    RECT area = dis->rcItem;
    PgFillSolidRect(dis->hDC, &area, GetSysColor(background));
    WCHAR text[64] = {};
    StgLoadUiString(ctx, static_cast<uint32_t>(dis->itemData), text, 64, TRUE);
    const COLORREF oldColour = SetTextColor(dis->hDC, GetSysColor(foreground));
    const int oldMode = SetBkMode(dis->hDC, TRANSPARENT);
    DrawTextW(dis->hDC, text, -1, &area, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    SetBkMode(dis->hDC, oldMode);
    SetTextColor(dis->hDC, oldColour);
    if ((dis->itemState & ODS_FOCUS) != 0) DrawFocusRect(dis->hDC, &area);
}

// The working entry's length and width kept within what its tray takes in
// its orientation (OptGetFreeSizeRange; a tray without a range takes any);
// true when either moved.
bool keep_entry_within_tray(DriverContext* ctx)
{
    const auto tray = static_cast<uint16_t>(item_value(ctx, ITEM_wdmFreeSizeTray));
    const auto orientation = static_cast<uint16_t>(item_value(ctx, ITEM_wdmFreeSizeOrient));
    const struct {
        uint16_t item;
        BOOL isLength;
    } sides[] = {{ITEM_wdmFreeSizeLength, TRUE}, {ITEM_wdmFreeSizeWidth, FALSE}};
    bool moved = false;
    for (const auto& side : sides) {
        int32_t max = 0;
        int32_t min = 0;
        if (!OptGetFreeSizeRange(ctx, tray, orientation, &max, &min, side.isLength)) continue;
        const int64_t value = item_value(ctx, side.item);
        const int64_t kept = value > max ? max : value < min ? min : value;
        if (kept == value) continue;
        OptSetItemValue(ctx, side.item, kept);
        moved = true;
    }
    return moved;
}

// After an edit or a step: the current entry selected, cached and redrawn.
int list_common_end(DriverContext* ctx, HWND list)
{
    select_row(list, current_entry(ctx));
    cache_current_entry(ctx);
    redraw(list);
    return 1;
}

int on_entry_list_command(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint64_t wParam,
                          uint64_t lParam)
{
    HWND list = list_window(page);
    switch (HIWORD(wParam)) {
    case LBN_SELCHANGE: {
        PgDispatchControlCommand(ctx, page, control, wParam, static_cast<LPARAM>(lParam));
        cache_current_entry(ctx);
        const int32_t entry = selected_entry(list);
        if (entry >= 0) {
            set_current_entry(ctx, static_cast<uint32_t>(entry));
            StgSelectFreeSize(ctx, static_cast<uint32_t>(entry));
            PgDispatchControlCommand(ctx, page, control, wParam, static_cast<LPARAM>(lParam));
            redraw(list);
            PgRefreshPage(ctx, page, 0);
        }
        return 1;
    }
    case LBN_SETFOCUS: {
        const int32_t entry = current_entry(ctx);
        if (entry >= 0) {
            select_row(list, entry);
            SendMessageW(page->window, WM_LBUTTONDOWN, MK_LBUTTON, 0);
            SendMessageW(page->window, WM_LBUTTONUP, 0, 0);
        }
        return 1;
    }
    case LBN_KILLFOCUS:
        return 1;
    default:
        return 0;
    }
}

// The default button: the ten entries from the model's table, each run
// through the button's model actions.
int on_default_button(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint64_t wParam,
                      uint64_t lParam)
{
    PrnLoadFreeSizeTable(ctx);
    const uint32_t count = StgGetFreeSizeCount(ctx);
    for (uint32_t i = 0; i < count; ++i) {
        StgSelectFreeSize(ctx, i);
        PgDispatchControlCommand(ctx, page, control, wParam, static_cast<LPARAM>(lParam));
        set_current_entry(ctx, i);
        StgCacheFreeSize(ctx, i);
    }
    HWND list = list_window(page);
    select_row(list, 0);
    set_current_entry(ctx, 0);
    StgSelectFreeSize(ctx, 0);
    redraw(list);
    PgRefreshPage(ctx, page, 0);
    return 1;
}

int free_size_list_message(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                           uint64_t wParam, uint64_t lParam)
{
    if (control == nullptr) return 0;
    const uint16_t id = control->controlId;
    switch (message) {
    case WM_INITDIALOG: {
        if (id != kEntryList) return 0;
        HWND list = control->window != nullptr ? control->window : list_window(page);
        if (list != nullptr && SendMessageW(list, LB_GETCOUNT, 0, 0) != static_cast<LRESULT>(FREE_SIZE_COUNT))
            fill_entry_list(ctx, page, control, list);
        return 1;
    }
    case WM_DRAWITEM: {
        if (id != kEntryList || LOWORD(wParam) != kEntryList) return 0;
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(static_cast<uintptr_t>(lParam));
        if (dis == nullptr) return 1;
        const UINT actions = ODA_DRAWENTIRE | ODA_SELECT | ODA_FOCUS;
        if ((dis->itemAction & actions) != 0 && dis->itemData >= kFirstEntryString &&
            dis->itemData < kFirstEntryString + FREE_SIZE_COUNT)
            draw_entry_row(ctx, dis);
        return 1;
    }
    case WM_COMMAND: {
        if (LOWORD(wParam) != id) return 0;
        if (id == kEntryList) return on_entry_list_command(ctx, page, control, wParam, lParam);
        if (id == kEntryTray || in_list(kListOrientation, id)) {
            // The entry selected keeps what it had before the engine stores
            // the new tray or orientation; the current entry then takes it.
            if (id == kEntryTray) {
                const int32_t entry = selected_entry(list_window(page));
                if (entry >= 0) StgCacheFreeSize(ctx, static_cast<uint32_t>(entry));
            }
            PgDispatchControlCommand(ctx, page, control, wParam, static_cast<LPARAM>(lParam));
            // A size the new tray or orientation cannot take follows it in
            // the fields at once, so that OK keeps what the dialog shows.
            if (keep_entry_within_tray(ctx)) PgRefreshPage(ctx, page, 0);
            return list_common_end(ctx, list_window(page));
        }
        if (id == kDefaultButton) return on_default_button(ctx, page, control, wParam, lParam);
        if (in_list(kListEdits, id) && (HIWORD(wParam) == EN_KILLFOCUS || HIWORD(wParam) == EN_CHANGE)) {
            PgDispatchControlCommand(ctx, page, control, wParam, static_cast<LPARAM>(lParam));
            return list_common_end(ctx, list_window(page));
        }
        return 0;
    }
    case WM_VSCROLL:
        if (!in_list(kListSpins, id) || control->window == nullptr ||
            reinterpret_cast<HWND>(static_cast<uintptr_t>(lParam)) != control->window)
            return 0;
        PgDispatchControlMessage(ctx, page, control, message, wParam, static_cast<LPARAM>(lParam));
        return list_common_end(ctx, list_window(page));
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- dialog 1041

int free_size_input_message(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                            uint64_t wParam, uint64_t lParam)
{
    if (control == nullptr) return 0;
    const uint16_t id = control->controlId;
    if (message == WM_INITDIALOG) {
        // Inches shown for the custom paper: the hundredths of an inch the
        // edits read and write start as the size in force, so that a size
        // left untyped is not taken as 0 when the dialog is accepted.
        if (id != kInputEdits[0] || !OptIsCustomPaperSelected(ctx) || !edits_paper_size(ctx)) return 0;
        OptSetItemValue(ctx, ITEM_qdmPaperINCHLength, OptDotsToDisplayUnits(ctx, ITEM_qdmPaperFreeSizeLength, 0));
        OptSetItemValue(ctx, ITEM_qdmPaperINCHWidth, OptDotsToDisplayUnits(ctx, ITEM_qdmPaperFreeSizeWidth, 0));
        OptClampFreeSizeInch(ctx);
        return 0;
    }
    if (message == WM_COMMAND) {
        if (LOWORD(wParam) != id) return 0;
        if (in_list(kInputEdits, id)) {
            if (HIWORD(wParam) != EN_KILLFOCUS && HIWORD(wParam) != EN_CHANGE) return 0;
            PgDispatchControlCommand(ctx, page, control, wParam, static_cast<LPARAM>(lParam));
            return 1;
        }
        if (in_list(kInputCommands, id)) {
            if (!OptIsCustomPaperSelected(ctx) || !edits_paper_size(ctx)) return 0;
            PgDispatchControlCommand(ctx, page, control, wParam, static_cast<LPARAM>(lParam));
            OptClampFreeSizeInch(ctx);
            return 1;
        }
        return 0;
    }
    if (message == WM_VSCROLL && in_list(kInputSpins, id) && control->window != nullptr &&
        reinterpret_cast<HWND>(static_cast<uintptr_t>(lParam)) == control->window) {
        PgDispatchControlMessage(ctx, page, control, message, wParam, static_cast<LPARAM>(lParam));
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------- actions

void bind_input_controls(DriverContext* ctx, bool paper)
{
    if (ctx == nullptr || ctx->dialogs == nullptr || ctx->dialogs->rows == nullptr) return;
    for (uint16_t d = 0; d < ctx->dialogs->count; ++d) {
        DialogRecord& dialog = ctx->dialogs->rows[d];
        if (dialog.controls == nullptr) continue;
        for (int16_t c = 0; c < dialog.controlCount; ++c) {
            ControlRecord& control = dialog.controls[c];
            for (const BindingRow& row : kInputBindings) {
                if (control.controlId < row.firstControl || control.controlId > row.lastControl) continue;
                const uint16_t itemId = paper ? row.paperItem : row.printItem;
                control.item = OptFindItem(ctx, itemId);
                control.node = const_cast<ModelNode*>(MdlGetActiveFeatureNode(itemId, ctx));
                break;
            }
        }
    }
}

// The pair's values exchanged when the length is below the width; true when
// they were.
bool keep_length_not_below_width(DriverContext* ctx, const LengthWidthPair& pair)
{
    const int64_t length = item_value(ctx, pair.length);
    const int64_t width = item_value(ctx, pair.width);
    if (length >= width) return false;
    OptSetItemValue(ctx, pair.length, width);
    OptSetItemValue(ctx, pair.width, length);
    return true;
}

}  // namespace

// ---------------------------------------------------------------- exported to the page engine

BOOL FmIsFreeSizeDefault(DriverContext* ctx, int32_t dots, BOOL isLength)
{
    const ControlRecord* control = OptGetFreeSizeControl(ctx, OptFindDialog(ctx, kDialogFreeSizeInput), isLength);
    int32_t defaultDots = 0;
    if (control == nullptr || !node_range(control->node, nullptr, nullptr, &defaultDots)) return FALSE;
    return defaultDots == dots ? TRUE : FALSE;
}

BOOL FmGetFreeSizeRangeForDialog(DriverContext* ctx, const DialogRecord* dialog, const ControlRecord* control,
                                 int32_t* outMax, int32_t* outMin)
{
    if (ctx == nullptr || dialog == nullptr || control == nullptr || outMax == nullptr || outMin == nullptr)
        return FALSE;
    for (const SizeControls& set : kSizeControls) {
        if (set.dialogId != dialog->templateId) continue;
        const bool isLength = in_list(set.length, control->controlId);
        if (!isLength && !in_list(set.width, control->controlId)) return FALSE;
        uint16_t trayItem = ITEM_wdmFreeSizeTray;
        uint16_t orientItem = ITEM_wdmFreeSizeOrient;
        if (set.dialogId == kDialogFreeSizeInput) {
            const bool paper = edits_paper_size(ctx);
            trayItem = paper ? ITEM_qdmPaperFreeSizeTray : ITEM_qdmPrintFreeSizeTray;
            orientItem = paper ? ITEM_qdmPaperFreeSizeOrient : ITEM_qdmPrintFreeSizeOrient;
        }
        return OptGetFreeSizeRange(ctx, static_cast<uint16_t>(item_value(ctx, trayItem)),
                                   static_cast<uint16_t>(item_value(ctx, orientItem)), outMax, outMin,
                                   isLength ? TRUE : FALSE);
    }
    return FALSE;
}

BOOL FmGetFreeSizeDisplayRange(DriverContext* ctx, const DialogRecord* dialog, const ControlRecord* control,
                               int32_t* outMin, int32_t* outMax)
{
    if (control == nullptr || outMin == nullptr || outMax == nullptr) return FALSE;
    int32_t minDots = 0;
    int32_t maxDots = 0;
    if (FmGetFreeSizeRangeForDialog(ctx, dialog, control, &maxDots, &minDots)) {
        *outMin = OptDotsToDisplayUnits(ctx, 0, minDots);
        *outMax = OptDotsToDisplayUnits(ctx, 0, maxDots);
        return TRUE;
    }
    if (!node_range(control->node, &minDots, &maxDots, nullptr)) return FALSE;
    // Inward: both ends shown stay inside the feature's dots.
    int32_t lo = OptDotsToDisplayUnits(ctx, 0, minDots);
    if (OptDisplayUnitsToDots(ctx, 0, lo) < minDots) ++lo;
    int32_t hi = OptDotsToDisplayUnits(ctx, 0, maxDots);
    if (OptDisplayUnitsToDots(ctx, 0, hi) > maxDots) --hi;
    *outMin = lo;
    *outMax = hi;
    return TRUE;
}

int32_t FmGetCurrentFreeSizeEntry(DriverContext* ctx) { return current_entry(ctx); }

int FmFreeSizeAction(DriverContext* ctx, uint16_t action, void* /*state*/)
{
    switch (action) {
    case ACTION_BIND_PAPER_SIZE:
    case ACTION_BIND_PRINT_SIZE:
        bind_input_controls(ctx, action == ACTION_BIND_PAPER_SIZE);
        return 1;
    case ACTION_LENGTH_NOT_BELOW_WIDTH:
        for (const LengthWidthPair& pair : kSwapPairs)
            if (keep_length_not_below_width(ctx, pair) && &pair == &kSwapPairs[0]) cache_current_entry(ctx);
        if (OptIsCustomPaperSelected(ctx) && edits_paper_size(ctx)) keep_length_not_below_width(ctx, kInchSwapPair);
        return 1;
    case ACTION_TRAY_FROM_PAPER:
        PrnApplyFreeSizeForPaper(ctx, static_cast<uint16_t>(item_value(ctx, ITEM_dmPaperSize)), kApplyTray);
        return 1;
    case ACTION_TRAY_FROM_OUTPUT_PAPER:
        PrnApplyFreeSizeForPaper(ctx, static_cast<uint16_t>(item_value(ctx, ITEM_qdmOutPaperSize)), kApplyTray);
        return 1;
    case ACTION_CACHE_ENTRY:
        cache_current_entry(ctx);
        return 1;
    default:
        return 0;
    }
}

int FmFreeSizeUiHandler(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                        uint64_t wParam, uint64_t lParam, void* /*state*/)
{
    if (ctx == nullptr || page == nullptr) return 0;
    switch (page->templateId) {
    case kDialogUnit:
        return unit_dialog_message(ctx, control, message, wParam);
    case kDialogFreeSize:
        return free_size_list_message(ctx, page, control, message, wParam, lParam);
    case kDialogFreeSizeInput:
        return free_size_input_message(ctx, page, control, message, wParam, lParam);
    default:
        return 0;
    }
}
