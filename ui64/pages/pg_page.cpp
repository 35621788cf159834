// The dialog procedure of every engine dialog (sheet pages through
// PgSheetPageDialogProc, modal sub-dialogs directly): binding the window to
// its DialogRecord, initialising the controls, routing commands and
// messages to them, the closing commands of the sub-dialogs, layout and
// the hit test of the page's controls.
//
// State: the context (DWLP_USER of the dialog), the dialog and control
// records' window fields, and the UiWorkArea (busy flag, owner page, last
// command, tooltip). Runs on the thread that owns the dialog.

#include <algorithm>

#include "pg_sheet.h"
#include "prn_install_restore.h"
#include "prn_user_lists.h"

namespace {

// Closing commands of a dialog.
bool is_closing_command(WORD id) {
    return id == IDOK || id == IDCANCEL || id == IDYES || id == IDNO || id == IDCLOSE;
}

// The dialogs with their own closing rules.
constexpr uint16_t kDialogLayoutSub = 1041;
constexpr uint16_t kDialogFreeSize = 1017;
constexpr uint16_t kDialogDeviceOptions = 1011;
constexpr uint16_t kDialogPresetMaintenance = 1007;
constexpr uint16_t kDialogStampImage = 1023;
constexpr uint16_t kDialogOverlay = 1037;
constexpr uint16_t kDialogBasic = 1001;

// Controls the closing rules read or move.
constexpr uint16_t kStampImagePathControl = 2341;
constexpr uint16_t kOverlayPathControl = 2586;
constexpr uint16_t kPresetListControl = 2139;
constexpr uint16_t kPresetNameControl = 2145;
constexpr uint16_t kPresetControl = 2001;

// "The file is not usable" (stamp image or overlay).
constexpr uint16_t kMsgFileUnusable = 10043;
constexpr uint32_t kPendingFreeSizesLoaded = 0x4000000;
// File-dialog template flags: such a dialog is closed by its file dialog.
constexpr uint16_t kFileDialogFlags = DLG_FILE_OPEN | DLG_FILE_RESTORE | DLG_FILE_BITMAP | DLG_FILE_OPTION_SAVE |
                                      DLG_FILE_OPTION_REFER | DLG_FILE_SAVE | DLG_FILE_MIDFILES;
constexpr size_t kPathCch = CONTEXT_TEXT_BUFFER_CCH;

DriverContext* context_of(HWND window) {
    return reinterpret_cast<DriverContext*>(GetWindowLongPtrW(window, DWLP_USER));
}

void hide_tooltip(DriverContext* ctx, HWND window) { PgSetTooltipTarget(ctx, nullptr, window, 0, 0); }

// Mouse messages carry client coordinates of the dialog; the hit test
// takes screen coordinates.
POINT screen_point(HWND window, LPARAM lParam) {
    POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ClientToScreen(window, &pt);
    return pt;
}

ControlRecord* control_by_id(DriverContext* ctx, DialogRecord* page, uint16_t id) {
    return page != nullptr ? OptFindControl(ctx, page, id) : nullptr;
}

// The text of the item bound to a control id (any dialog), "" without one.
void control_item_text(DriverContext* ctx, uint16_t controlId, WCHAR* out) {
    out[0] = 0;
    PrnGetControlIdItemText(ctx, controlId, out);
    out[kPathCch - 1] = 0;
}

// The last four characters are the pattern's extension ".qpo" (either case).
bool has_overlay_extension(const WCHAR* path) {
    static const WCHAR kExt[] = TEXT(".qpo");
    const int n = lstrlenW(path);
    if (n < 4) return false;
    for (int i = 0; i < 4; ++i) {
        WCHAR c = path[n - 4 + i];
        if (c >= TEXT('A') && c <= TEXT('Z')) c = static_cast<WCHAR>(c - TEXT('A') + TEXT('a'));
        if (c != kExt[i]) return false;
    }
    return true;
}

void show_file_unusable(DriverContext* ctx, HWND window) {
    WCHAR text[kPathCch] = {};
    StgLoadUiString(ctx, kMsgFileUnusable, text, static_cast<int32_t>(kPathCch), TRUE);
    const WCHAR* name = OptGetPrinterName(ctx);
    MessageBoxW(window, text, name != nullptr ? name : TEXT(""), MB_ICONWARNING);
}

// The per-dialog rules of a closing command. 1: the command goes on to end
// the dialog; 0 or -1: the dialog stays open and the procedure answers
// 0 (result 0) or 1 (result -1).
int run_closing_rules(DriverContext* ctx, DialogRecord* page, HWND window, WORD id, ControlRecord* record) {
    switch (page->templateId) {
    case kDialogLayoutSub:
        if (id == IDOK && record != nullptr) PgRunNodeActions(ctx, page, record->node, record->builtInCode);
        return 1;
    case kDialogFreeSize:
        if (id == IDOK) {
            if (record != nullptr) PgRunNodeActions(ctx, page, record->node, record->builtInCode);
            PrnRewriteFreeSizeEntries(ctx);
            PgRunBuiltInFunc(ctx, 1);
            PgReinitPaperSizeControls(ctx);
        } else {
            OptClearPendingUpdates(ctx, kPendingFreeSizesLoaded);
            StgLoadAllFreeSizes(ctx);
        }
        return 1;
    case kDialogDeviceOptions:
        if (id == IDOK || OptGetItemValue(ctx, ITEM_qdmBiDirect, nullptr) == 1) {
            ctx->work->acceptFlag = 1;
            PgReinitSourceTrayControls(ctx);
            PgReinitOutputTrayControls(ctx);
        }
        return 1;
    case kDialogPresetMaintenance: {
        if (id != IDCLOSE) return 1;
        HWND close = GetDlgItem(window, IDCLOSE);
        SetFocus(close);
        if (close == nullptr || GetFocus() != close) return -1;
        const int32_t s = FmSelectPresetSlotByName(ctx, window, -1);
        if (s < 0) return 1;
        SendDlgItemMessageW(window, kPresetListControl, LB_SETCURSEL, static_cast<WPARAM>(s), 0);
        HWND name = GetDlgItem(window, kPresetNameControl);
        SetFocus(name);
        SendMessageW(name, EM_SETSEL, 0, -1);
        PrnApplyPresetSlot(ctx, s);
        if (ControlRecord* list = control_by_id(ctx, page, kPresetListControl)) {
            PrnSetControlItemValue(ctx, list, s + 119);
            PgCheckControlChange(ctx, page, list, s + 119, 0);
        }
        PgRefreshPage(ctx, page, 1);
        ctx->work->acceptFlag = 0;
        return 0;
    }
    case kDialogStampImage:
        if (id == IDOK) {
            WCHAR path[kPathCch];
            control_item_text(ctx, kStampImagePathControl, path);
            HFILE file = HFILE_ERROR;
            if (StgOpenBitmapFile(path, &file) == 1) {
                _lclose(file);
            } else {
                show_file_unusable(ctx, window);
                ctx->work->acceptFlag = 0;
                return 0;
            }
        }
        return 1;
    case kDialogOverlay:
        if (id == IDOK) {
            WCHAR path[kPathCch];
            control_item_text(ctx, kOverlayPathControl, path);
            if (PgFileExists(path) != 1 || !has_overlay_extension(path)) {
                show_file_unusable(ctx, window);
                ctx->work->acceptFlag = 0;
                return 0;
            }
        }
        return 1;
    default: {
        ModuleEventSubDialogCommand event{page, record, id};
        OptBroadcastModuleEvent(ctx, OPT_EVENT_SUBDIALOG_COMMAND, &event);
        return 1;
    }
    }
}

INT_PTR on_closing_command(DriverContext* ctx, DialogRecord* page, HWND window, WORD id) {
    ControlRecord* record = control_by_id(ctx, page, id);
    if (page->templateId == kDialogDeviceOptions && OptGetItemValue(ctx, ITEM_qdmBiDirect, nullptr) == 1)
        record = control_by_id(ctx, page, IDOK);
    if (id == IDOK) {
        // Leaving a number edit may queue its deferred alert: the alert
        // shows and the dialog stays.
        if (HWND ok = GetDlgItem(window, IDOK)) SetFocus(ok);
        MSG pending{};
        if (PeekMessageW(&pending, window, PG_WM_DEFERRED_ALERT, PG_WM_DEFERRED_ALERT, PM_NOREMOVE)) return 0;
    }
    if (record != nullptr && PgCheckControlChange(ctx, page, record, 0, 0) != 0) {
        PgRefreshPage(ctx, page, 0);
        return 0;
    }
    ctx->work->acceptFlag = (id == IDCANCEL || id == IDNO) ? 0 : 1;
    const int go = run_closing_rules(ctx, page, window, id, record);
    if (go <= 0) return go < 0 ? 1 : 0;
    page->window = nullptr;
    for (int16_t i = 0; i < page->controlCount; ++i) page->controls[i].window = nullptr;
    if (page->flags & kFileDialogFlags) return 0;
    EndDialog(window, id);
    return 1;
}

// A pick in the preset list of the basic page: the command of list 2001
// that selects an entry. No other command applies a preset: a change of
// any other control is the user's and stays.
bool is_basic_preset_pick(const DialogRecord* page, WPARAM wParam) {
    return page->templateId == kDialogBasic && LOWORD(wParam) == kPresetControl && HIWORD(wParam) == LBN_SELCHANGE;
}

// The preset picked on the basic page is applied again, every setting it
// holds with it (the source tray, media type, output tray and colour too):
// the lists beside it on the page take nothing back, since only a pick in
// the preset list applies it. A locked setting stays as its lock says.
void reapply_basic_preset(DriverContext* ctx, DialogRecord* page) {
    // The preset list's UI value: 118 is no preset, 119-134 the slots 0-15.
    const int64_t preset = OptGetItemUiValue(ctx, OptFindItem(ctx, ITEM_qdmPresetNo));
    ControlRecord* presetControl = control_by_id(ctx, page, kPresetControl);
    if (preset < 119 || preset > 134 || presetControl == nullptr) return;
    PrnApplyPresetSlot(ctx, static_cast<int32_t>(preset - 119));
    // Selected again: what the preset wrote is the preset, not a change away from it.
    OptSetItemUiValueById(ctx, ITEM_qdmPresetNo, preset);
    PgRunNodeActions(ctx, page, presetControl->node, presetControl->builtInCode);
}

INT_PTR on_command(DriverContext* ctx, DialogRecord* page, HWND window, WPARAM wParam, LPARAM lParam) {
    hide_tooltip(ctx, window);
    WORD id = LOWORD(wParam);
    ControlRecord* source = control_by_id(ctx, page, id);
    const bool okControl = source != nullptr && (source->flags & CF_OK_BUTTON) != 0;
    if (okControl) id = PG_CMD_SAVE_PRESET;
    if (id == IDHELP) {
        WinHelpW(window, PrnGetHelpFilePath(ctx), HELP_CONTEXT, page->helpId);
        return 0;
    }
    if (id == PG_CMD_PRESS_OK) {
        PostMessageW(GetParent(window), PSM_PRESSBUTTON, PSBTN_OK, 0);
        return 0;
    }
    if (is_closing_command(id)) return on_closing_command(ctx, page, window, id);
    if (id == PG_CMD_SAVE_PRESET || id == PG_CMD_OVERWRITE_PRESET)
        return PgRunPresetCommand(ctx, page, window, id, okControl ? 1 : 0, source);
    const bool presetPick = is_basic_preset_pick(page, wParam);
    for (int16_t i = 0; i < page->controlCount; ++i) {
        ControlRecord* c = &page->controls[i];
        if (c->window == nullptr || PgRouteControlCommand(ctx, page, c, wParam, lParam) != 1) continue;
        if (presetPick) reapply_basic_preset(ctx, page);
        if (PgAnyItemChanged(ctx)) SendMessageW(GetParent(window), PSM_CHANGED, reinterpret_cast<WPARAM>(window), 0);
        PgRefreshPage(ctx, page, 0);
        return 1;
    }
    return 0;
}

// WM_MEASUREITEM can come before the context: the size table answers it.
bool measure_from_table(WPARAM wParam, LPARAM lParam) {
    const ControlSizeRow* row = PgFindControlSize(LOWORD(wParam));
    auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    if (row == nullptr || mis == nullptr) return false;
    if (row->width > 0) mis->itemWidth = row->width;
    if (row->height > 0) mis->itemHeight = row->height;
    return true;
}

// A measure the modules may change (the quality-set list draws its entries
// twice as high): they see it without a dialog, after the size table has
// filled it and before the engine answers.
bool offer_measure_to_modules(DriverContext* ctx, WPARAM wParam, LPARAM lParam) {
    if (ctx == nullptr || ctx->work == nullptr || lParam == 0) return false;
    return PrnOfferModuleUiMessage(ctx, nullptr, nullptr, WM_MEASUREITEM, wParam, static_cast<uint64_t>(lParam)) ==
           1;
}

// The owner-drawn lists measured their entries while the dialog was made,
// before the context was known: once it is, the modules see each list's
// measure, and a height they change becomes the list's entry height.
void remeasure_owner_drawn_lists(DriverContext* ctx, DialogRecord* page) {
    for (int16_t i = 0; i < page->controlCount; ++i) {
        const ControlRecord* c = &page->controls[i];
        if (c->window == nullptr) continue;
        WCHAR className[16] = {};
        if (GetClassNameW(c->window, className, 16) == 0 || lstrcmpiW(className, TEXT("ListBox")) != 0) continue;
        if ((GetWindowLongPtrW(c->window, GWL_STYLE) & LBS_OWNERDRAWFIXED) == 0) continue;
        const LRESULT height = SendMessageW(c->window, LB_GETITEMHEIGHT, 0, 0);
        if (height == LB_ERR) continue;
        RECT client{};
        GetClientRect(c->window, &client);
        MEASUREITEMSTRUCT mis{};
        mis.CtlType = ODT_LISTBOX;
        mis.CtlID = c->controlId;
        mis.itemWidth = static_cast<UINT>(client.right);
        mis.itemHeight = static_cast<UINT>(height);
        measure_from_table(c->controlId, reinterpret_cast<LPARAM>(&mis));
        if (!offer_measure_to_modules(ctx, c->controlId, reinterpret_cast<LPARAM>(&mis))) continue;
        if (mis.itemHeight > 0 && mis.itemHeight <= 255 && static_cast<LRESULT>(mis.itemHeight) != height)
            SendMessageW(c->window, LB_SETITEMHEIGHT, 0, MAKELPARAM(mis.itemHeight, 0));
    }
}

INT_PTR on_init_dialog(DriverContext* ctx, DialogRecord* page, HWND window) {
    if (UiWorkArea* ui = PgGetUiWorkArea(ctx)) ui->busyFlag = 1;
    EnableWindow(window, FALSE);
    if (PrnIsOsAfterNt5()) {
        const LONG_PTR ex = GetWindowLongPtrW(window, GWL_EXSTYLE);
        SetWindowLongPtrW(window, GWL_EXSTYLE, ex & ~static_cast<LONG_PTR>(WS_EX_CONTEXTHELP));
    }
    if (GetWindowTextLengthW(window) == 0) {
        const WCHAR* name = OptGetPrinterName(ctx);
        if (name != nullptr) SetWindowTextW(window, name);
    }
    PrnRestoreHostWindowProcs(ctx, window);
    for (int16_t i = 0; i < page->controlCount; ++i) {
        ControlRecord* c = &page->controls[i];
        c->window = GetDlgItem(window, c->controlId);
        c->savedWindowProc = nullptr;
        PgInitControl(ctx, page, c);
    }
    remeasure_owner_drawn_lists(ctx, page);
    PgAfterInitDialog(ctx, page);
    PostMessageW(window, PG_WM_LAYOUT, 0, 0);
    return 1;
}

void on_paint(DriverContext* ctx, DialogRecord* page, HWND window) {
    if (page->window == nullptr) return;
    if (PgAnyItemChanged(ctx)) {
        // The refresh clears the change bits; the next paint validates.
        PgRefreshPage(ctx, page, 0);
        return;
    }
    RECT update{};
    const BOOL dirty = GetUpdateRect(window, &update, FALSE);
    if (dirty && update.right > update.left && update.bottom > update.top) PgRefreshPage(ctx, page, 0);
    ValidateRect(window, nullptr);
}

// Mouse moves and releases go to the control holding the capture, else to
// the one under the point.
INT_PTR on_mouse(DriverContext* ctx, DialogRecord* page, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ControlRecord* c = nullptr;
    if (HWND capture = GetCapture()) c = PrnFindControlByWindow(ctx, page, capture);
    if (c == nullptr) {
        const POINT pt = screen_point(window, lParam);
        c = PgHitTestControl(page, pt.x, pt.y);
    }
    if (c != nullptr) {
        const UiWorkArea* ui = PgGetUiWorkArea(ctx);
        if (PgRouteControlMessage(ctx, page, c, message, wParam, lParam) == 1) return 0;
        if (ui != nullptr && ui->tooltipControlId != 0 && c->controlId == ui->tooltipControlId) return 0;
    }
    if (message == WM_MOUSEMOVE) hide_tooltip(ctx, window);
    return 0;
}

bool is_combo_type(uint16_t type) { return type == CTL_COMBOBOX || type == CTL_TEXT_45 || type == CTL_DROPLIST; }

// The hover timer: the pending tooltip shows when the cursor still lies on
// its control and the focus is in the same dialog.
void on_timer(DriverContext* ctx, DialogRecord* page, HWND window) {
    UiWorkArea* ui = PgGetUiWorkArea(ctx);
    if (ui == nullptr) return;
    if (ui->hoverTimer != 0) {
        KillTimer(window, ui->hoverTimer);
        ui->hoverTimer = 0;
    }
    if (ui->hoverWindow == nullptr || ui->tooltipWindow == nullptr) return;
    POINT cursor{};
    GetCursorPos(&cursor);
    RECT area{};
    ControlRecord* hovered = PrnFindControlByWindow(ctx, page, ui->hoverWindow);
    if (hovered != nullptr && is_combo_type(hovered->type))
        SendMessageW(ui->hoverWindow, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&area));
    else
        GetWindowRect(ui->hoverWindow, &area);
    const bool inside = cursor.x >= area.left && cursor.x < area.right && cursor.y >= area.top && cursor.y < area.bottom;
    HWND focusParent = GetParent(GetFocus());
    HWND hoverParent = GetParent(ui->hoverWindow);
    if (inside && focusParent != nullptr && (focusParent == hoverParent || focusParent == GetParent(hoverParent))) {
        ShowWindow(ui->tooltipWindow, SW_SHOWNOACTIVATE);
        PgPaintTooltip(ctx);
    }
}

INT_PTR on_context_menu(DriverContext* ctx, DialogRecord* page, HWND window, UINT message, WPARAM wParam,
                        LPARAM lParam) {
    hide_tooltip(ctx, window);
    HWND target = reinterpret_cast<HWND>(wParam);
    if (target != window) {
        PgShowContextHelp(window, target, message);
        return 1;
    }
    ControlRecord* c =
        PgHitTestControl(page, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
    if (c != nullptr && (c->flags & CF_SERVICE_TARGET) == 0) PgShowContextHelp(window, c->window, message);
    return 1;
}

// Messages for the controls: the first control that takes the message
// answers it.
INT_PTR offer_to_controls(DriverContext* ctx, DialogRecord* page, HWND window, UINT message, WPARAM wParam,
                          LPARAM lParam) {
    const bool byId = message == WM_MEASUREITEM || message == WM_DRAWITEM;
    for (int16_t i = 0; i < page->controlCount; ++i) {
        ControlRecord* c = &page->controls[i];
        if (c->window == nullptr && message != WM_MEASUREITEM) continue;
        if (byId && c->controlId != LOWORD(wParam)) continue;
        if (PgRouteControlMessage(ctx, page, c, message, wParam, lParam) != 1) continue;
        if (message == WM_CTLCOLORSCROLLBAR || message == WM_CTLCOLORLISTBOX)
            return GetWindowLongPtrW(window, DWLP_MSGRESULT);
        return 1;
    }
    return 0;
}

}  // namespace

INT_PTR CALLBACK PgPageDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MEASUREITEM && measure_from_table(wParam, lParam)) {
        offer_measure_to_modules(context_of(window), wParam, lParam);
        return 1;
    }
    DriverContext* ctx = nullptr;
    DialogRecord* page = nullptr;
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        ctx = reinterpret_cast<DriverContext*>(lParam);
        if (ctx != nullptr && ctx->work != nullptr) {
            page = OptFindDialog(ctx, static_cast<uint16_t>(ctx->activeDialog & 0xFFFF));
            if (page != nullptr) {
                page->window = window;
                UiWorkArea* ui = PgGetUiWorkArea(ctx);
                if (ui != nullptr && ui->ownerPageId == 0) ui->ownerPageId = page->templateId;
                PgStartEngine(ctx, page);
            }
        }
    } else {
        ctx = context_of(window);
        if (ctx != nullptr && ctx->work != nullptr) page = PrnFindPageByWindow(ctx, window);
    }
    if (ctx == nullptr || ctx->work == nullptr || page == nullptr) return message == WM_INITDIALOG ? 1 : 0;
    if (message == WM_COMMAND)
        if (UiWorkArea* ui = PgGetUiWorkArea(ctx)) ui->lastCommandId = LOWORD(wParam);
    PgClearRuleDialogGuard(ctx, message, wParam, lParam, 0);
    if (PrnOfferModuleUiMessage(ctx, page, nullptr, message, wParam, static_cast<uint64_t>(lParam)) == 1) {
        PgRefreshPage(ctx, page, 0);
        return message == WM_PAINT ? 0 : 1;
    }

    switch (message) {
    case WM_INITDIALOG:
        return on_init_dialog(ctx, page, window);
    case PG_WM_LAYOUT:
        PgLayoutPage(ctx, window);
        return 0;
    case WM_PAINT:
        on_paint(ctx, page, window);
        return 0;
    case WM_ERASEBKGND:
        hide_tooltip(ctx, window);
        if (page->window != nullptr) PgRefreshPage(ctx, page, 0);
        return 0;
    case WM_NCPAINT:
        return 0;
    case WM_COMMAND:
        return on_command(ctx, page, window, wParam, lParam);
    case WM_NOTIFY:
        hide_tooltip(ctx, window);
        if (PgHandleSheetNotify(ctx, page, window, reinterpret_cast<const NMHDR*>(lParam))) return 1;
        return offer_to_controls(ctx, page, window, message, wParam, lParam);
    case WM_CONTEXTMENU:
        return on_context_menu(ctx, page, window, message, wParam, lParam);
    case WM_HELP: {
        hide_tooltip(ctx, window);
        const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
        if (info != nullptr) PgShowContextHelp(window, static_cast<HWND>(info->hItemHandle), message);
        return 1;
    }
    case WM_RBUTTONDBLCLK:
        if ((wParam & (MK_CONTROL | MK_SHIFT)) == (MK_CONTROL | MK_SHIFT)) {
            const POINT pt = screen_point(window, lParam);
            ControlRecord* c = PgHitTestControl(page, pt.x, pt.y);
            if (c != nullptr && (c->flags & CF_SERVICE_TARGET) != 0) {
                ModuleEventDialogControl event{page, c};
                OptBroadcastModuleEvent(ctx, OPT_EVENT_SERVICE_GESTURE, &event);
            }
        }
        return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        return on_mouse(ctx, page, window, message, wParam, lParam);
    case WM_LBUTTONDBLCLK:
        return 0;
    case WM_TIMER:
        on_timer(ctx, page, window);
        return 0;
    case PG_WM_DEFERRED_ALERT:
        if (lParam != 0) {
            PgShowAlert(ctx, reinterpret_cast<const AlertRule*>(lParam), window);
            if (ControlRecord* c = control_by_id(ctx, page, LOWORD(wParam)))
                if (c->window != nullptr) SetFocus(c->window);
        }
        return 0;
    default:
        return offer_to_controls(ctx, page, window, message, wParam, lParam);
    }
}

void PgLayoutPage(DriverContext* ctx, HWND dialog) {
    if (ctx == nullptr || ctx->work == nullptr || dialog == nullptr) return;
    RECT client{};
    GetClientRect(dialog, &client);
    const int targetWidth = client.right - 3;
    const int targetHeight = client.bottom - 3;
    int right = targetWidth;
    int bottom = targetHeight;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r{};
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        right = std::max<int>(right, r.right);
        bottom = std::max<int>(bottom, r.bottom);
    }
    if ((right > targetWidth || bottom > targetHeight) && targetWidth > 0 && targetHeight > 0) {
        for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
            RECT r{};
            GetWindowRect(child, &r);
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
            const int left = MulDiv(r.left, targetWidth, right);
            const int top = MulDiv(r.top, targetHeight, bottom);
            const int newRight = MulDiv(r.right, targetWidth, right);
            const int newBottom = MulDiv(r.bottom, targetHeight, bottom);
            MoveWindow(child, left, top, newRight - left, newBottom - top, TRUE);
        }
    }
    DialogRecord* page = PrnFindPageByWindow(ctx, dialog);
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        if (page == nullptr || PrnFindControlByWindow(ctx, page, child) == nullptr) ShowWindow(child, SW_SHOW);
    EnableWindow(dialog, TRUE);
    if (UiWorkArea* ui = PgGetUiWorkArea(ctx)) ui->busyFlag = 0;
    PgClearItemChanges(ctx);
    if (page != nullptr) PgRefreshPage(ctx, page, 1);
}

ControlRecord* PgHitTestControl(DialogRecord* page, int x, int y) {
    if (page == nullptr || page->controls == nullptr) return nullptr;
    for (int16_t i = static_cast<int16_t>(page->controlCount - 1); i >= 0; --i) {
        ControlRecord* c = &page->controls[i];
        if (c->window == nullptr || (c->state & 3) != 0) continue;
        RECT r{};
        if (!GetWindowRect(c->window, &r)) continue;
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return c;
    }
    return nullptr;
}

int PgMarksSheetChanged(uint16_t dialogId) { return dialogId == 1020 || dialogId == 1025 ? 0 : 1; }

void PgAfterInitDialog(DriverContext* ctx, DialogRecord* page) {
    (void)ctx;
    (void)page;
}
