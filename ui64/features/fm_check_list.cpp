// Extension module 5's page half: the printer-options dialog 1011.
//
// - The check list 2164 (owner-drawn list box): a click or a space ticks or
//   clears the selected entry through its row of the check-item table
//   (fm_check_items.cpp), the prerequisites of the other rows are resolved,
//   and the engine then reads the selection back and runs the option
//   feature's rules once, after every write. Entries are drawn with the
//   tick pictures 7001-7004.
// - The tray list 2166 (a report list view, although its record types it
//   as a tree): one row per tray of its feature that the rules leave
//   available (its data the tray code), four owner-drawn columns (tray,
//   paper, orientation picture, media); qdmTrayField<n> follows what is
//   listed. A selected row makes its tray current (the list's bound item).
// - The tray controls 2168, 2170, 2173/2175 and 2551 show and write the
//   current tray's paper, media, orientation and lock items; the default
//   button 2176 runs its model actions and rebuilds the list.
//
// No state of its own: ticks, trays and locks live in option items of the
// context, read anew at every drawing. Every item write is a user-interface
// value write. Takes no lock; writes no file.

#include <cstdint>

#include "fm.h"
#include "option/opt_helpers.h"
#include "option/opt_item_ids.h"
#include "option/option.h"
#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "pg_draw.h"
#include "pg_engine.h"
#include "prn.h"
#include "prn_sheets.h"
#include "prsht.h"
#include "settings/stg_ui_strings.h"
#include "commctrl.h"  // after the window headers, as on Windows

namespace {

constexpr uint16_t kOptionDialog = FM_OPTION_DIALOG;
constexpr uint16_t kCheckList = FM_OPTION_CHECK_LIST;
constexpr uint16_t kTrayList = FM_OPTION_TRAY_LIST;
constexpr uint16_t kPaper = 2168;       // QPD_IDC_OPTION_CHOICE_PAPERSIZE
constexpr uint16_t kMedia = 2170;       // QPD_IDC_OPTION_CHOICE_PAPERMEDIA
constexpr uint16_t kPortrait = 2173;    // QPD_RADIOLIST_5, value 0
constexpr uint16_t kLandscape = 2175;   // QPD_RADIOLIST_5, value 1
constexpr uint16_t kTrayLock = 2551;    // QPD_IDC_OPTION_CHOICE_TRAYLOCK
constexpr uint16_t kDefaults = 2176;    // QPD_IDC_OPTION_BUTTON_DEFAULT

// Per-tray items: first item + tray group n (n = 0..31).
constexpr uint32_t kTrayGroups = 32;
constexpr uint16_t kTrayFieldFirst = ITEM_qdmTrayField0;
constexpr uint16_t kTrayOrientFirst = ITEM_qdmTrayOrient0;
constexpr uint16_t kTrayPaperFirst = ITEM_qdmTray1Paper;
constexpr uint16_t kTrayMediaFirst = ITEM_qdmTray1Media;
constexpr uint16_t kTrayLockFirst = ITEM_qdmTrayLock0;

// The bound tray code before any tray is listed.
constexpr int64_t kNoTray = 2;

// Pictures: check marks, and the tray list's orientation pictures.
constexpr uint16_t kNotTicked = 7001;
constexpr uint16_t kNotTickedGreyed = 7002;
constexpr uint16_t kTicked = 7003;
constexpr uint16_t kTickedGreyed = 7004;
constexpr uint16_t kTrayUpright = 6193;
constexpr uint16_t kTrayOnSide = 6194;
constexpr uint32_t kPictureFlags = PG_DRAW_OVER;

// Entries without a row of the table that stand for a remote-output unit:
// greyed while qdmOutputOptionTypeRemote is 0.
constexpr uint32_t kRemoteFirst = 285;
constexpr uint32_t kRemoteLast = 288;

// The tray list's column headers, left to right.
constexpr uint16_t kColumnHeaders[] = {6001, 6002, 6003, 6004};
constexpr int kColumns = 4;

constexpr WPARAM kSpaceKey = 0x20;
constexpr WPARAM kSelectionRead = 0x10000;  // notification 1 with id 0: the engine reads the selection back

bool disabled(const ControlRecord* control) { return control != nullptr && (control->state & 0xC) != 0; }

int64_t ui_value(const DriverContext* ctx, uint16_t itemId) { return OptGetItemUiValueById(ctx, itemId, nullptr); }

HWND item_window(const DialogRecord* page, uint16_t id) {
    return page != nullptr && page->window != nullptr ? GetDlgItem(page->window, id) : nullptr;
}

ControlRecord* record(DriverContext* ctx, DialogRecord* page, uint16_t id) { return OptFindControl(ctx, page, id); }

// PSM_CHANGED to the sheet holding the page.
void tell_sheet(const DialogRecord* page) {
    if (page != nullptr && page->window != nullptr)
        SendMessageW(GetParent(page->window), PSM_CHANGED, reinterpret_cast<WPARAM>(page->window), 0);
}

// ---------------------------------------------------------------- check entries

bool holds(const DriverContext* ctx, const CheckItemValue* condition) {
    return condition != nullptr && condition->itemId != 0 &&
           ui_value(ctx, static_cast<uint16_t>(condition->itemId)) == condition->value;
}

bool ticked(const DriverContext* ctx, const CheckItem* row) {
    if (ui_value(ctx, static_cast<uint16_t>(row->firstItemId)) != row->firstValue) return false;
    return row->secondItemId == 0 || ui_value(ctx, static_cast<uint16_t>(row->secondItemId)) == row->secondValue;
}

void assign(DriverContext* ctx, const CheckItemValue* list) {
    for (; list != nullptr && list->itemId != 0; ++list)
        OptSetItemUiValueById(ctx, static_cast<uint16_t>(list->itemId), list->value);
}

// The first and second item set to the row's values (ticked).
void switch_on(DriverContext* ctx, const CheckItem* row) {
    OptSetItemUiValueById(ctx, static_cast<uint16_t>(row->firstItemId), row->firstValue);
    if (row->secondItemId != 0) OptSetItemUiValueById(ctx, static_cast<uint16_t>(row->secondItemId), row->secondValue);
}

// Ticks an entry that is not ticked, clears one that is. Clearing writes
// 1 - first value into the first item before the off-list: a transient
// value the off-list may put back. The order is kept because the writes
// follow the items' dependencies; no rule runs between them.
void toggle(DriverContext* ctx, const CheckItem* row) {
    if (!ticked(ctx, row)) {
        switch_on(ctx, row);
        assign(ctx, row->onList);
    } else {
        OptSetItemUiValueById(ctx, static_cast<uint16_t>(row->firstItemId), 1 - static_cast<int64_t>(row->firstValue));
        assign(ctx, row->offList);
    }
}

// ---------------------------------------------------------------- the tray list

HWND tray_list_window(DialogRecord* page, ControlRecord* list) {
    return list != nullptr && list->window != nullptr ? list->window : item_window(page, kTrayList);
}

// The tray group of a tray code, or -1 when it has no per-tray items.
int32_t tray_group(uint16_t trayCode) {
    const TrayGroupEntry* row = FmFindTrayGroupRow(trayCode);
    if (row == nullptr || row->trayCode == 0 || row->group >= kTrayGroups) return -1;
    return static_cast<int32_t>(row->group);
}

// The group of the tray list's bound tray, or -1.
int32_t current_group(DriverContext* ctx, DialogRecord* page) {
    const ControlRecord* list = record(ctx, page, kTrayList);
    if (list == nullptr) return -1;
    return tray_group(static_cast<uint16_t>(PrnGetControlItemValue(ctx, list)));
}

// The radio group's value: 0 when its bound choice is 2173, else 1.
int64_t radio_orientation(DriverContext* ctx, DialogRecord* page) {
    const ControlRecord* radio = record(ctx, page, kPortrait);
    if (radio == nullptr) return 0;
    return PrnGetControlItemValue(ctx, radio) == kPortrait ? 0 : 1;
}

// The string of a tray item's value through the value map of a drop list's
// item; empty without the list.
void value_text(DriverContext* ctx, DialogRecord* page, uint16_t listId, uint16_t itemId, WCHAR* out) {
    out[0] = 0;
    const ControlRecord* list = record(ctx, page, listId);
    if (list == nullptr || list->item == nullptr) return;
    const int64_t stringId = OptStoredToUiValue(ctx, list->item, ui_value(ctx, itemId));
    if (stringId > 0 && stringId <= 0xFFFF)
        StgLoadUiString(ctx, static_cast<uint32_t>(stringId), out, static_cast<int32_t>(CONTEXT_TEXT_BUFFER_CCH), TRUE);
}

LPARAM row_data(HWND list, int row) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    return SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) != 0 ? item.lParam : 0;
}

void set_cell(HWND list, int row, int column, WCHAR* text) {
    LVITEMW cell{};
    cell.iSubItem = column;
    cell.pszText = text;
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
}

// The rows' paper, orientation and media cells as texts (the orientation
// as the radio button's label, without its mnemonic), for what reads a
// list view's cells rather than its drawing (accessibility tools); the
// drawing reads the items.
void set_row_texts(DriverContext* ctx, DialogRecord* page) {
    HWND list = item_window(page, kTrayList);
    if (list == nullptr || ctx->work == nullptr) return;
    WCHAR* text = ctx->work->textBuffer;
    const auto rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < rows; ++row) {
        const int32_t n = tray_group(static_cast<uint16_t>(row_data(list, row)));
        if (n < 0) continue;
        const auto g = static_cast<uint16_t>(n);
        value_text(ctx, page, kPaper, kTrayPaperFirst + g, text);
        set_cell(list, row, 1, text);
        text[0] = 0;
        GetDlgItemTextW(page->window, ui_value(ctx, kTrayOrientFirst + g) != 0 ? kLandscape : kPortrait, text,
                        static_cast<int>(CONTEXT_TEXT_BUFFER_CCH));
        StgStripMnemonic(text);
        set_cell(list, row, 2, text);
        value_text(ctx, page, kMedia, kTrayMediaFirst + g, text);
        set_cell(list, row, 3, text);
    }
}

// The rows shown anew after a tray item changed.
void redraw_tray_list(DriverContext* ctx, DialogRecord* page) {
    set_row_texts(ctx, page);
    if (HWND list = item_window(page, kTrayList)) InvalidateRect(list, nullptr, FALSE);
}

// The four tray controls show tray group n's items.
void show_tray(DriverContext* ctx, DialogRecord* page, int32_t n) {
    if (n < 0) return;
    const auto g = static_cast<uint16_t>(n);
    // The paper list offers the papers the current tray takes (the model's
    // rules on the list follow the bound tray): it is filled anew for this
    // tray before its paper is selected, as the selection keeps the next
    // page refresh from refilling it.
    ControlRecord* paper = record(ctx, page, kPaper);
    if (paper != nullptr && paper->window != nullptr) PgInitControl(ctx, page, paper);
    PgSelectComboByValue(ctx, page, kPaper, ui_value(ctx, kTrayPaperFirst + g));
    PgSelectComboByValue(ctx, page, kMedia, ui_value(ctx, kTrayMediaFirst + g));
    const uint16_t radio = ui_value(ctx, kTrayOrientFirst + g) != 0 ? kLandscape : kPortrait;
    for (uint16_t id : {kPortrait, kLandscape})
        if (ControlRecord* r = record(ctx, page, id)) PrnSetControlItemValue(ctx, r, radio);
    if (page->window != nullptr)
        for (uint16_t id : {kPortrait, kLandscape})
            CheckDlgButton(page->window, id, id == radio ? BST_CHECKED : BST_UNCHECKED);
    const int64_t lock = ui_value(ctx, kTrayLockFirst + g);
    if (ControlRecord* r = record(ctx, page, kTrayLock)) PrnSetControlItemValue(ctx, r, lock);
    if (page->window != nullptr) CheckDlgButton(page->window, kTrayLock, lock != 0 ? BST_CHECKED : BST_UNCHECKED);
}

// The columns made anew: headers 6001-6004, a quarter of the client width each.
void make_columns(DriverContext* ctx, HWND list) {
    while (SendMessageW(list, LVM_DELETECOLUMN, 0, 0) != 0) {
    }
    RECT client{};
    GetClientRect(list, &client);
    WCHAR* text = ctx->work->textBuffer;
    for (int c = 0; c < kColumns; ++c) {
        StgLoadUiString(ctx, kColumnHeaders[c], text, static_cast<int32_t>(CONTEXT_TEXT_BUFFER_CCH), TRUE);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.cx = (client.right - client.left) / kColumns;
        column.pszText = text;
        column.iSubItem = c;
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column));
    }
}

// A tray item set to value when it holds the other value.
void set_tray_field(DriverContext* ctx, int32_t n, int64_t value) {
    if (n < 0) return;
    const auto item = static_cast<uint16_t>(kTrayFieldFirst + n);
    if (ui_value(ctx, item) != value) OptSetItemUiValueById(ctx, item, value);
}

void add_row(DriverContext* ctx, HWND list, uint16_t trayCode, bool selected) {
    const TrayGroupEntry* group = FmFindTrayGroupRow(trayCode);
    const uint32_t label = group != nullptr && group->labelId != 0 ? group->labelId : trayCode;
    WCHAR* text = ctx->work->textBuffer;
    StgLoadUiString(ctx, label, text, static_cast<int32_t>(CONTEXT_TEXT_BUFFER_CCH), TRUE);
    LVITEMW row{};
    row.mask = LVIF_TEXT | LVIF_PARAM | (selected ? LVIF_STATE : 0);
    row.iItem = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    row.pszText = text;
    row.lParam = trayCode;
    row.state = selected ? LVIS_SELECTED | LVIS_FOCUSED : 0;
    row.stateMask = row.state;
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&row));
}

// WM_INITDIALOG of the tray list: the rows from the tray feature. Always consumed.
int fill_tray_list(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    HWND list = tray_list_window(page, control);
    const UiWorkArea* ui = PgGetUiWorkArea(ctx);
    if (list == nullptr || ctx->work == nullptr || (ui != nullptr && ui->refreshGuard != 0) ||
        SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) > 0)
        return 1;
    make_columns(ctx, list);
    PrnSetControlItemValue(ctx, control, kNoTray);
    const ModelNode* node = control->node;
    bool first = true;
    if (node != nullptr) {
        for (const auto* choice = reinterpret_cast<const ChoiceRecord*>(MdlReadRef(node, MDL_NODE_VALUES));
             choice != nullptr; choice = OptGetNextChoice(node, choice)) {
            const ChoiceRule* rules = nullptr;
            const uint16_t code = PrnResolveControlValueNode(node, choice, &rules);
            if (code == 0) break;
            const int32_t n = tray_group(code);
            if (rules != nullptr && MdlIsChoiceExcluded(node, code, ctx) != 0) {
                set_tray_field(ctx, n, 0);
                continue;
            }
            if (first) PrnSetControlItemValue(ctx, control, code);
            add_row(ctx, list, code, first);
            set_tray_field(ctx, n, 1);
            first = false;
        }
    }
    show_tray(ctx, page, current_group(ctx, page));
    set_row_texts(ctx, page);
    return 1;
}

void rebuild_tray_list(DriverContext* ctx, DialogRecord* page) {
    ControlRecord* list = record(ctx, page, kTrayList);
    HWND window = tray_list_window(page, list);
    if (window != nullptr) SendMessageW(window, LVM_DELETEALLITEMS, 0, 0);
    if (list != nullptr) PgInitControl(ctx, page, list);
}

// LVN_ITEMCHANGED: chapters re-checked; a newly selected tray made current.
int on_tray_notify(DriverContext* ctx, DialogRecord* page, ControlRecord* control, const NMHDR* header) {
    if (header == nullptr || header->code != LVN_ITEMCHANGED) return 1;
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
    OptBroadcastModuleEvent(ctx, OPT_EVENT_REVALIDATE_CHAPTERS, nullptr);
    if ((change->uNewState & LVIS_SELECTED) == 0) return 1;
    const auto code = static_cast<uint16_t>(row_data(header->hwndFrom, change->iItem));
    if (code == 0 || code == PrnGetControlItemValue(ctx, control)) return 1;
    PrnSetControlItemValue(ctx, control, code);
    show_tray(ctx, page, tray_group(code));
    PgRefreshPage(ctx, page, 0);
    return 1;
}

// ---------------------------------------------------------------- drawing

// Text clipped and opaque in rect at x, centred vertically by height.
void draw_text(HDC dc, const RECT& rect, int x, int height, const WCHAR* text) {
    ExtTextOutW(dc, x, (rect.top + rect.bottom - height) / 2, ETO_CLIPPED | ETO_OPAQUE, &rect, text,
                static_cast<UINT>(lstrlenW(text)), nullptr);
}

bool paints(const DRAWITEMSTRUCT* item) { return (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) != 0; }

void draw_focus(const DRAWITEMSTRUCT* item) {
    if ((item->itemAction & ODA_FOCUS) != 0 || (item->itemState & ODS_FOCUS) != 0)
        DrawFocusRect(item->hDC, &item->rcItem);
}

void draw_check_entry(DriverContext* ctx, DialogRecord* page, ControlRecord* control, const DRAWITEMSTRUCT* item) {
    HDC dc = item->hDC;
    const auto checkId = static_cast<uint32_t>(item->itemData);
    bool greyed = disabled(control);
    uint16_t picture = kNotTicked;
    if (const CheckItem* row = FmFindCheckItem(checkId, 0)) {
        if (holds(ctx, row->greyCondition)) greyed = true;
        if (ticked(ctx, row)) picture = kTicked;
    } else if (checkId >= kRemoteFirst && checkId <= kRemoteLast && ui_value(ctx, ITEM_qdmOutputOptionTypeRemote) == 0) {
        greyed = true;
    }
    const COLORREF background = GetSysColor(greyed ? COLOR_BTNFACE : COLOR_WINDOW);
    PgFillSolidRect(dc, &item->rcItem, background);
    const COLORREF previous = SetBkColor(dc, background);
    WCHAR* text = ctx->work->textBuffer;
    StgLoadUiString(ctx, checkId, text, static_cast<int32_t>(CONTEXT_TEXT_BUFFER_CCH), TRUE);
    SIZE size{};
    GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
    SetTextColor(dc, GetSysColor(greyed ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
    draw_text(dc, item->rcItem, item->rcItem.left + 2 * size.cy, size.cy, text);
    if (greyed) picture = picture == kTicked ? kTickedGreyed : kNotTickedGreyed;
    PgDrawBitmap(ctx, page, control, dc, &item->rcItem, 0, 0, MAKEINTRESOURCEW(picture), kPictureFlags, 0);
    SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
    SetBkColor(dc, previous);
}

void draw_tray_row(DriverContext* ctx, DialogRecord* page, ControlRecord* control, const DRAWITEMSTRUCT* item) {
    HDC dc = item->hDC;
    HWND list = item->hwndItem;
    WCHAR* text = ctx->work->textBuffer;
    LVITEMW label{};
    label.iSubItem = 0;
    label.pszText = text;
    label.cchTextMax = static_cast<int>(CONTEXT_TEXT_BUFFER_CCH);
    SendMessageW(list, LVM_GETITEMTEXTW, item->itemID, reinterpret_cast<LPARAM>(&label));
    const int32_t n = tray_group(static_cast<uint16_t>(row_data(list, static_cast<int>(item->itemID))));

    int background = COLOR_WINDOW;
    int foreground = COLOR_MENUTEXT;
    if (disabled(control) || !IsWindowEnabled(list)) {
        background = COLOR_BTNFACE;
        foreground = COLOR_GRAYTEXT;
    } else if ((item->itemState & ODS_SELECTED) != 0) {
        background = COLOR_HIGHLIGHT;
        foreground = COLOR_HIGHLIGHTTEXT;
    }
    const COLORREF previous = SetBkColor(dc, GetSysColor(background));
    SetTextColor(dc, GetSysColor(foreground));
    SIZE size{};
    GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);

    RECT cell = item->rcItem;
    cell.right = cell.left;
    for (int c = 0; c < kColumns; ++c) {
        cell.left = cell.right;
        cell.right = cell.left + static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0));
        if (c == 2) {
            PgFillSolidRect(dc, &cell, GetSysColor(background));
            if (n < 0) continue;
            const bool onSide = OptGetItemValue(ctx, static_cast<uint16_t>(kTrayOrientFirst + n), nullptr) != 0;
            const bool feedOne = OptGetItemValue(ctx, ITEM_qdmMachineTypeFeed, nullptr) == 1;
            PgDrawBitmap(ctx, page, control, dc, &cell, 0, 0,
                         MAKEINTRESOURCEW(onSide == feedOne ? kTrayOnSide : kTrayUpright), kPictureFlags, 1);
            continue;
        }
        if (c == 1 || c == 3) {
            if (n < 0) {
                text[0] = 0;
            } else {
                value_text(ctx, page, c == 1 ? kPaper : kMedia,
                           static_cast<uint16_t>((c == 1 ? kTrayPaperFirst : kTrayMediaFirst) + n), text);
            }
        }
        draw_text(dc, cell, cell.left, size.cy, text);
    }
    SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
    SetBkColor(dc, previous);
}

// ---------------------------------------------------------------- per control

// A click or space on the check list: tick or clear, then the engine's own
// reading of the selection. Never consumed.
int on_check_list_input(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    HWND list = control->window != nullptr ? control->window : item_window(page, kCheckList);
    const LRESULT index = list != nullptr ? SendMessageW(list, LB_GETCURSEL, 0, 0) : LB_ERR;
    const CheckItem* row = nullptr;
    if (index >= 0) {
        const LRESULT data = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
        if (data != LB_ERR) row = FmFindCheckItem(static_cast<uint32_t>(data), 0);
    }
    if (row != nullptr && !disabled(control) && !holds(ctx, row->greyCondition)) {
        toggle(ctx, row);
        const uint32_t flags = FmResolveCheckPrerequisites(ctx, row);
        if ((row->redrawCheckList != 0 || (flags & FM_CHECK_REDRAW) != 0) && list != nullptr)
            InvalidateRect(list, nullptr, FALSE);
        if (row->rebuildTrayList != 0 || (flags & FM_CHECK_REBUILD) != 0) rebuild_tray_list(ctx, page);
    }
    PrnSetControlItemValue(ctx, control, 0);
    PgDispatchControlCommand(ctx, page, control, kSelectionRead, 0);
    tell_sheet(page);
    PgRefreshPage(ctx, page, 0);
    return 0;
}

int check_list_message(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                       uint64_t wParam, uint64_t lParam) {
    switch (message) {
    case WM_LBUTTONUP:
        return on_check_list_input(ctx, page, control);
    case WM_CHAR:
        return wParam == kSpaceKey ? on_check_list_input(ctx, page, control) : 0;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(static_cast<uintptr_t>(lParam));
        if (wParam != kCheckList || item == nullptr) return 0;
        if (item->hDC == nullptr) return 1;
        if (paints(item) && item->itemData != 0) draw_check_entry(ctx, page, control, item);
        draw_focus(item);
        return 1;
    }
    default:
        return 0;
    }
}

int tray_list_message(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                      uint64_t wParam, uint64_t lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return fill_tray_list(ctx, page, control);
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(static_cast<uintptr_t>(lParam));
        if (wParam != kTrayList || item == nullptr) return 0;
        if (item->hDC == nullptr) return 1;
        if (paints(item)) draw_tray_row(ctx, page, control, item);
        draw_focus(item);
        return 1;
    }
    case WM_NOTIFY:
        return on_tray_notify(ctx, page, control, reinterpret_cast<const NMHDR*>(static_cast<uintptr_t>(lParam)));
    case WM_COMMAND:
        return 1;
    default:
        return 0;
    }
}

int tray_control_message(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                         uint64_t wParam, uint64_t lParam) {
    const uint16_t id = control->controlId;
    const int32_t n = current_group(ctx, page);
    const auto lp = static_cast<LPARAM>(lParam);
    if (message == WM_PAINT) {
        if ((id == kPortrait || id == kLandscape) && n >= 0) {
            const int64_t value = radio_orientation(ctx, page);
            const auto item = static_cast<uint16_t>(kTrayOrientFirst + n);
            if (ui_value(ctx, item) != value) {
                OptSetItemUiValueById(ctx, item, value);
                redraw_tray_list(ctx, page);
            }
        }
        return 0;
    }
    if (message != WM_COMMAND) return 0;
    switch (id) {
    case kPaper:
    case kMedia:
        if (HIWORD(wParam) != CBN_SELCHANGE) return 0;
        PgDispatchControlCommand(ctx, page, control, static_cast<WPARAM>(wParam), lp);
        if (n >= 0)
            OptSetItemUiValueById(ctx, static_cast<uint16_t>((id == kPaper ? kTrayPaperFirst : kTrayMediaFirst) + n),
                                  PrnGetControlItemValue(ctx, control));
        redraw_tray_list(ctx, page);
        return 1;
    case kPortrait:
    case kLandscape:
        PgDispatchControlCommand(ctx, page, control, static_cast<WPARAM>(wParam), lp);
        if (n >= 0)
            OptSetItemUiValueById(ctx, static_cast<uint16_t>(kTrayOrientFirst + n), radio_orientation(ctx, page));
        redraw_tray_list(ctx, page);
        tell_sheet(page);
        PgRefreshPage(ctx, page, 1);
        return 1;
    case kTrayLock:
        PgDispatchControlCommand(ctx, page, control, static_cast<WPARAM>(wParam), lp);
        if (n >= 0)
            OptSetItemUiValueById(ctx, static_cast<uint16_t>(kTrayLockFirst + n), PrnGetControlItemValue(ctx, control));
        redraw_tray_list(ctx, page);
        return 1;
    case kDefaults:
        PgDispatchControlCommand(ctx, page, control, static_cast<WPARAM>(wParam), lp);
        tell_sheet(page);
        if (HWND list = item_window(page, kCheckList)) InvalidateRect(list, nullptr, FALSE);
        rebuild_tray_list(ctx, page);
        PgRefreshPage(ctx, page, 1);
        return 1;
    default:
        return 0;
    }
}

}  // namespace

uint32_t FmResolveCheckPrerequisitesIn(DriverContext* ctx, const CheckItem* table, const CheckItem* changed) {
    uint32_t flags = 0;
    if (ctx == nullptr || table == nullptr) return 0;
    auto find = [table](uint16_t checkId) -> const CheckItem* {
        for (const CheckItem* row = table; row->checkId != 0; ++row)
            if (row->checkId == checkId) return row;
        return nullptr;
    };
    for (const CheckItem* row = table; row->checkId != 0; ++row) {
        if (row->prerequisites == nullptr || !ticked(ctx, row)) continue;
        bool satisfied = false;
        for (const CheckItemPrerequisite* p = row->prerequisites; p->marker != 0; ++p) {
            const CheckItem* entry = find(p->checkId);
            if (entry != nullptr && ticked(ctx, entry)) {
                satisfied = true;
                break;
            }
        }
        if (satisfied) continue;
        const CheckItemPrerequisite* pick = row->prerequisites;
        const CheckItem* entry = pick->marker != 0 ? find(pick->checkId) : nullptr;
        if (entry == nullptr || entry == changed) {
            pick = pick->marker != 0 && pick[1].marker != 0 ? pick + 1 : nullptr;
            entry = pick != nullptr ? find(pick->checkId) : nullptr;
        }
        if (entry == nullptr) continue;
        switch_on(ctx, entry);
        if (entry->rebuildTrayList != 0) flags |= FM_CHECK_REBUILD;
        if (entry->redrawCheckList != 0) flags |= FM_CHECK_REDRAW;
    }
    return flags;
}

uint32_t FmResolveCheckPrerequisites(DriverContext* ctx, const CheckItem* changed) {
    return FmResolveCheckPrerequisitesIn(ctx, FmGetCheckItemTable(0), changed);
}

int FmOptionPageMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                        uint64_t wParam, uint64_t lParam) {
    if (ctx == nullptr || ctx->work == nullptr || page == nullptr || control == nullptr) return 0;
    if ((message == WM_COMMAND || message == WM_NOTIFY) && LOWORD(wParam) != control->controlId) return 0;
    switch (control->controlId) {
    case kCheckList:
        return check_list_message(ctx, page, control, message, wParam, lParam);
    case kTrayList:
        return tray_list_message(ctx, page, control, message, wParam, lParam);
    default:
        return tray_control_message(ctx, page, control, message, wParam, lParam);
    }
}

int FmCheckListUiHandler(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                         uint64_t wParam, uint64_t lParam, void* /*state*/) {
    if (page == nullptr || page->templateId != kOptionDialog) return 0;
    return FmOptionPageMessage(ctx, page, control, message, wParam, lParam);
}
