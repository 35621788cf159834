// The engine's property-sheet pages: the sheet-page procedure (active
// dialog, the extra preset buttons of the sheet frame, children hidden
// until the layout), the sheet notifications of a page (apply, set active,
// reset, help) and the preset commands 11111 and 22222.
//
// Writes the settings INI's preset list (OptAddPresetListEntry), preset
// restore files (PrnSavePresetSlot) and, on the device page's apply, the
// printer's lock data. Runs on the sheet's thread.

#include <cstring>

#include "pg_file_dialog.h"
#include "pg_sheet.h"
#include "prn_install_restore.h"
#include "prn_user_lists.h"
#include "settings/stg_restore.h"
#include "settings/stg_user_data.h"
#include "settings/stg_user_lists.h"

namespace {

// Pending-update bits of the extra sheet buttons and the preset save.
constexpr uint32_t kPendingSaveButton = 0x80000000;       // bit 31: a button 11111 is wanted
constexpr uint32_t kPendingOverwriteButton = 0x40000000;  // bit 30: OK becomes 22222
constexpr uint32_t kPendingExtraButtons = 0x800000;       // the extra buttons are present
constexpr uint32_t kPendingPresetSave = 0x10000000;       // a preset save runs

// Strings of the buttons and of the preset boxes.
constexpr uint16_t kStrSaveButton = 372;
constexpr uint16_t kStrOverwriteButton = 373;
constexpr uint16_t kMsgPresetReadOnly = 10024;
constexpr uint16_t kMsgPresetNameEmpty = 10031;
constexpr uint16_t kMsgPresetNameTaken = 10032;
constexpr uint16_t kMsgPresetListFull = 10049;

constexpr uint16_t kPresetSaveDialog = 1032;
constexpr uint16_t kPresetNameControl = 2145;
constexpr uint16_t kActionDocumentPageApply = 326;
// qdmPresetNo's values: 118 none, 119 + slot for slots 0-15.
constexpr int64_t kPresetNone = 118;
constexpr int64_t kPresetFirst = 119;
constexpr size_t kTextCch = CONTEXT_TEXT_BUFFER_CCH;

int64_t ui_value(DriverContext* ctx, uint16_t itemId) { return OptGetItemUiValue(ctx, OptFindItem(ctx, itemId)); }

void load_string(DriverContext* ctx, uint16_t id, WCHAR* out, size_t cch) {
    out[0] = 0;
    StgLoadUiString(ctx, id, out, static_cast<int32_t>(cch), TRUE);
}

RECT rect_in_parent(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void relabel(DriverContext* ctx, HWND button, uint16_t stringId, WORD id) {
    WCHAR text[kTextCch];
    load_string(ctx, stringId, text, kTextCch);
    SetWindowTextW(button, text);
    SetWindowLongPtrW(button, GWLP_ID, id);
}

// The extra preset buttons pending bits 31 and 30 ask for: OK widened to
// 4/3 towards the left; with both bits a clone of OK (11111) left of it at
// the OK-Cancel distance and OK itself becoming 22222; with one bit OK
// becomes that button.
void add_extra_buttons(DriverContext* ctx, HWND sheet) {
    const uint32_t pending = OptGetPendingUpdates(ctx);
    HWND ok = GetDlgItem(sheet, IDOK);
    if ((pending & (kPendingSaveButton | kPendingOverwriteButton)) == 0 || ok == nullptr) return;
    const RECT old = rect_in_parent(ok);
    const int height = old.bottom - old.top;
    const int width = (old.right - old.left) * 4 / 3;
    const int left = old.right - width;
    MoveWindow(ok, left, old.top, width, height, TRUE);
    if ((pending & kPendingSaveButton) && (pending & kPendingOverwriteButton)) {
        HWND cancel = GetDlgItem(sheet, IDCANCEL);
        const int cancelLeft = cancel != nullptr ? rect_in_parent(cancel).left : old.right;
        WCHAR text[kTextCch];
        load_string(ctx, kStrSaveButton, text, kTextCch);
        const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(ok, GWL_STYLE)) & ~static_cast<DWORD>(BS_DEFPUSHBUTTON);
        const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(ok, GWL_EXSTYLE));
        HWND save = CreateWindowExW(exStyle, TEXT("BUTTON"), text, style, 2 * left - cancelLeft, old.top, width, height,
                                    sheet, reinterpret_cast<HMENU>(static_cast<LONG_PTR>(PG_CMD_SAVE_PRESET)),
                                    reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(ok, GWLP_HINSTANCE)), nullptr);
        if (save != nullptr) {
            SetWindowLongPtrW(save, GWLP_WNDPROC, GetWindowLongPtrW(ok, GWLP_WNDPROC));
            SetWindowLongPtrW(save, GWLP_USERDATA, GetWindowLongPtrW(ok, GWLP_USERDATA));
            SendMessageW(save, WM_SETFONT, static_cast<WPARAM>(SendMessageW(ok, WM_GETFONT, 0, 0)), FALSE);
        }
        OptClearPendingUpdates(ctx, kPendingSaveButton);
        relabel(ctx, ok, kStrOverwriteButton, PG_CMD_OVERWRITE_PRESET);
        OptClearPendingUpdates(ctx, kPendingOverwriteButton);
    } else if (pending & kPendingSaveButton) {
        relabel(ctx, ok, kStrSaveButton, PG_CMD_SAVE_PRESET);
        OptClearPendingUpdates(ctx, kPendingSaveButton);
    } else {
        relabel(ctx, ok, kStrOverwriteButton, PG_CMD_OVERWRITE_PRESET);
        OptClearPendingUpdates(ctx, kPendingOverwriteButton);
    }
    OptAddPendingUpdates(ctx, kPendingExtraButtons);
    PrnRestoreHostWindowProcs(ctx, sheet);
}

INT_PTR answer(HWND window, LONG_PTR result) {
    SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
    return 1;
}

// The sheet-wide part of an apply, done by the owner page only: the
// document page's module action, the commit with wdmUIStart 0, the change
// bits cleared, and the lock data of the device page.
void commit_owner_page(DriverContext* ctx, DialogRecord* page, HWND window, UiWorkArea* ui) {
    const bool document = (page->flags & DLG_DOCUMENT_PAGE) != 0;
    const bool device = (page->flags & DLG_DEVICE_PAGE) != 0;
    const bool lockChanges = device && PrnGetLockInfo(ctx) == 0 && ui->lockChangesFlag != 0;
    if (document) OptOfferModuleAction(ctx, kActionDocumentPageApply);
    if (lockChanges && !OptIsTrayLocked(ctx)) OptSetItemUiValueById(ctx, ITEM_qdmLockInfoLockSmallPaperTray, 0);
    SendMessageW(GetParent(window), PSM_UNCHANGED, reinterpret_cast<WPARAM>(window), 0);
    OptSetItemUiValueById(ctx, ITEM_wdmUIStart, 0);
    PrnCommitSheetChanges(ctx);
    OptSetItemUiValueById(ctx, ITEM_wdmUIStart, 1);
    PgClearItemChanges(ctx);
    PgRefreshPage(ctx, page, 1);
    if (document) OptBroadcastModuleEvent(ctx, OPT_EVENT_PAGE_APPLIED, nullptr);
    if (!lockChanges) return;
    OptBroadcastModuleEvent(ctx, OPT_EVENT_APPLY_RESOLUTION_LOCK, nullptr);
    OptBroadcastModuleEvent(ctx, OPT_EVENT_APPLY_LOCKS, nullptr);
    if (OptIsDefaultLocked(ctx)) {
        if (ctx->work->lockDefaults != nullptr) std::memcpy(ctx->work->lockDefaults, ctx->values, OptGetValueBlockSize());
        StgWriteLockDefaultData(ctx->printer, ctx);
        StgSaveDefaultSection(ctx);
        OptBroadcastModuleEvent(ctx, OPT_EVENT_LOCK_DEFAULTS_WRITTEN, nullptr);
    } else {
        OptBroadcastModuleEvent(ctx, OPT_EVENT_LOCK_DEFAULTS_KEPT, nullptr);
    }
    if (!StgIsClientConnection(ctx)) PrnWriteLockData(ctx->printer, ctx);
    ui->lockChangesFlag = 0;
}

// Whether another page of the sheet refuses the apply. The sheet sends
// PSN_APPLY to its pages in page order, so a page after the owner that
// still asks something of the user (a key entered a second time, say)
// would refuse only once the owner had committed the whole sheet: the
// owner first offers the modules of the sheet's other pages made so far
// the apply check. A module that accepts there clears what it had pending,
// so the page's own PSN_APPLY asks nothing again.
bool other_pages_refuse(DriverContext* ctx, const DialogRecord* owner, HWND sheet, const NMHDR* header) {
    if (ctx->dialogs == nullptr || ctx->dialogs->rows == nullptr || sheet == nullptr) return false;
    for (uint16_t i = 0; i < ctx->dialogs->count; ++i) {
        DialogRecord* other = &ctx->dialogs->rows[i];
        if (other == owner || other->window == nullptr || GetParent(other->window) != sheet) continue;
        if (PrnOfferModuleUiMessage(ctx, other, nullptr, PG_WM_APPLY_CHECK, 0,
                                    static_cast<uint64_t>(reinterpret_cast<uintptr_t>(header))) == 1)
            return true;
    }
    return false;
}

INT_PTR on_apply(DriverContext* ctx, DialogRecord* page, HWND window, const NMHDR* header) {
    UiWorkArea* ui = PgGetUiWorkArea(ctx);
    if (ui != nullptr) ui->applyingFlag = 1;
    HWND sheet = GetParent(window);
    LONG_PTR result = PSNRET_NOERROR;
    if (OptGetPendingUpdates(ctx) & kPendingExtraButtons) {
        // The preset command saves, then presses OK again.
        const WORD command = GetDlgItem(sheet, PG_CMD_OVERWRITE_PRESET) != nullptr ? PG_CMD_OVERWRITE_PRESET
                                                                                     : PG_CMD_SAVE_PRESET;
        PostMessageW(window, WM_COMMAND, command, 0);
        result = PSNRET_INVALID_NOCHANGEPAGE;
    } else if (PgDialogAlertsRefuse(ctx, page)) {
        HWND current = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        if (DialogRecord* shown = PrnFindPageByWindow(ctx, current)) PgRefreshPage(ctx, shown, 1);
        result = PSNRET_INVALID_NOCHANGEPAGE;
    } else {
        const bool sheetPage = (page->flags & (DLG_DOCUMENT_PAGE | DLG_DEVICE_PAGE)) != 0 ||
                               ((page->flags & DLG_MAIN_SHEET) != 0 && ui_value(ctx, ITEM_qdmPresentUIMode) != 1);
        const bool owner = ui != nullptr && page->templateId == ui->ownerPageId && sheetPage;
        if (owner && other_pages_refuse(ctx, page, sheet, header)) {
            // Nothing of the sheet is stored; the refusing page has told
            // the user why, and the current page stays.
            result = PSNRET_INVALID_NOCHANGEPAGE;
        } else {
            ctx->work->acceptFlag = 1;
            if (owner) commit_owner_page(ctx, page, window, ui);
        }
    }
    if (ui != nullptr) ui->applyingFlag = 0;
    return answer(window, result);
}

// A refused preset save: the modules are told, the command ends.
INT_PTR refuse_preset(DriverContext* ctx, DialogRecord* page, ControlRecord* control, WORD commandId) {
    PrnOfferModuleUiMessage(ctx, page, control, PG_WM_REFUSED, commandId, 0);
    return 0;
}

// 22222: the name in the preset name control must be set and free, or
// name a writable slot the user agrees to switch to. 1 when the save may go on.
bool check_overwrite(DriverContext* ctx, HWND window) {
    WCHAR name[kTextCch] = {};
    PrnGetControlIdItemText(ctx, kPresetNameControl, name);
    name[kTextCch - 1] = 0;
    if (name[0] == 0) {
        PgShowWarning(ctx, window, kMsgPresetNameEmpty);
        return false;
    }
    const int64_t preset = ui_value(ctx, ITEM_qdmPresetNo);
    const int32_t s = FmFindPresetSlotByName(ctx, name, static_cast<int32_t>(preset - kPresetFirst));
    if (s == 0 || (s > 0 && !PrnIsPresetSlotWritable(ctx, s))) {
        PgShowWarning(ctx, window, kMsgPresetReadOnly);
        return false;
    }
    if (s > 0 && preset != s + kPresetFirst) {
        if (PgShowWarningButtons(ctx, window, kMsgPresetNameTaken, MB_YESNO) != IDYES) return false;
        OptSetItemUiValueById(ctx, ITEM_qdmPresetNo, s + kPresetFirst);
    }
    return true;
}

// The item text of an 8-bit preset field, widened.
void widen(const char* field, size_t cb, WCHAR* out, size_t cch) {
    out[0] = 0;
    if (field == nullptr) return;
    const size_t n = strnlen(field, cb);
    const int written = MultiByteToWideChar(CP_ACP, 0, field, static_cast<int>(n), out, static_cast<int>(cch - 1));
    out[written > 0 ? written : 0] = 0;
}

// A new entry at the end of the preset list, named by wdmPresetName and
// wdmPresetComment, with a new user restore file that holds the sheet's
// settings; qdmPresetNo names the new slot. The caller holds the settings
// mutex from here to the end of the save, so that no other process picks
// the same file name or slot meanwhile, and the list is not empty (slot 0,
// the standard settings, is never written). The file comes before its
// entry: the slot's file key is written beyond Count (the save finds the
// file through it), the file is saved, and only then is the entry listed
// (OptAddPresetListEntry writes Count last). *full is set when the list is
// full; *error names why the entry could not be listed (0 when the file's
// save failed, whose result the restore result holds). false when nothing
// was listed.
bool append_preset(DriverContext* ctx, bool* full, DWORD* error) {
    *full = false;
    *error = ERROR_SUCCESS;
    const int32_t n = StgGetPresetCount(ctx);
    if (n >= static_cast<int32_t>(PRESET_SLOT_COUNT)) {
        *full = true;
        return false;
    }
    WCHAR file[MAX_PATH] = {};
    if (n < 0 || !PrnMakeUserRestoreFileName(ctx, file, MAX_PATH)) {
        *error = ERROR_WRITE_FAULT;
        return false;
    }
    WCHAR name[kTextCch];
    WCHAR comment[kTextCch];
    widen(PrnGetPresetNameBuffer(ctx), 37, name, kTextCch);
    widen(PrnGetPresetCommentBuffer(ctx), 513, comment, kTextCch);
    WCHAR key[32];
    WCHAR section[MAX_PATH];
    lstrcpynW(section, OptGetPrinterName(ctx), MAX_PATH);
    SetLastError(ERROR_SUCCESS);
    if (!StgIniWriteString(section, StgFormatPresetKey(key, 32, static_cast<uint32_t>(n), PRESET_KEY_FILE), file,
                           OptGetSettingsIniPath(ctx))) {
        *error = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_WRITE_FAULT;
        return false;
    }
    OptSetRestoreResult(ctx, RST_OK);
    if (!PrnSavePresetSlot(ctx, n)) return false;
    SetLastError(ERROR_SUCCESS);
    OptAddPresetListEntry(ctx, file, name, comment);
    if (StgGetPresetCount(ctx) != n + 1) {
        *error = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_WRITE_FAULT;
        if (StgGetPresetCount(ctx) > n) OptTruncatePresetList(ctx, n);
        return false;
    }
    OptSetItemUiValueById(ctx, ITEM_qdmPresetNo, n + kPresetFirst);
    return true;
}

}  // namespace

INT_PTR CALLBACK PgSheetPageDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_INITDIALOG) return PgPageDialogProc(window, message, wParam, lParam);
    const auto* sheetPage = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
    DriverContext* ctx = sheetPage != nullptr ? reinterpret_cast<DriverContext*>(sheetPage->lParam) : nullptr;
    if (ctx != nullptr && ctx->work != nullptr) {
        if (IS_INTRESOURCE(sheetPage->pszTemplate))
            ctx->activeDialog = reinterpret_cast<ULONG_PTR>(sheetPage->pszTemplate) & 0xFFFF;
        add_extra_buttons(ctx, GetParent(window));
    }
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        ShowWindow(child, SW_HIDE);
    return PgPageDialogProc(window, message, wParam, reinterpret_cast<LPARAM>(ctx));
}

int PgDialogAlertsRefuse(DriverContext* ctx, DialogRecord* page) {
    ControlRecord probe{};
    probe.node = const_cast<ModelNode*>(OptFindNodeBySymbol(ctx, static_cast<uint16_t>(page->symbol)));
    const int32_t saved = ctx->work->acceptFlag;
    ctx->work->acceptFlag = 1;
    const int refused = PgCheckControlChange(ctx, page, &probe, 0, 0) == 1 || ctx->work->acceptFlag == 0;
    if (!refused) ctx->work->acceptFlag = saved;
    return refused ? 1 : 0;
}

int PgHandleSheetNotify(DriverContext* ctx, DialogRecord* page, HWND window, const NMHDR* header) {
    if (header == nullptr) return 0;
    switch (header->code) {
    case PSN_SETACTIVE:
        ctx->activeDialog = page->templateId;
        PgRefreshPage(ctx, page, 1);
        return 0;
    case PSN_HELP:
        WinHelpW(window, PrnGetHelpFilePath(ctx), HELP_CONTEXT, page->helpId);
        return 0;
    case PSN_RESET:
        ctx->work->acceptFlag = 0;
        return 0;
    case PSN_APPLY:
        return static_cast<int>(on_apply(ctx, page, window, header));
    default:
        return 0;
    }
}

INT_PTR PgRunPresetCommand(DriverContext* ctx, DialogRecord* page, HWND window, WORD commandId, int okControl,
                           ControlRecord* control) {
    const bool save = commandId == PG_CMD_SAVE_PRESET;
    if (save) OptAddPendingUpdates(ctx, kPendingPresetSave);
    if (PgDialogAlertsRefuse(ctx, page)) {
        OptClearPendingUpdates(ctx, kPendingPresetSave);
        PgRefreshPage(ctx, page, 0);
        return 0;
    }
    if (!save) {
        if (!check_overwrite(ctx, window)) return refuse_preset(ctx, page, control, commandId);
    } else if (PgRunSubDialog(ctx, 4, kPresetSaveDialog, window) == IDCANCEL) {
        OptClearPendingUpdates(ctx, kPendingPresetSave);
        return 0;
    }

    HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    HCURSOR before = wait != nullptr ? SetCursor(wait) : nullptr;
    bool saved = true;
    bool full = false;
    DWORD error = ERROR_SUCCESS;
    // The whole save, from the pick of a file name to the list's Count,
    // under the settings mutex: another process may save a preset at once.
    // What went wrong is said once the mutex is released.
    StgLockSettings(ctx);
    // A list lost with the settings INI comes back first: a new preset never
    // takes slot 0, the standard settings, which is never written.
    if (StgGetPresetCount(ctx) <= 0) PrnRestorePresetList(ctx);
    if (StgGetPresetCount(ctx) <= 0) {
        OptSetRestoreResult(ctx, RST_OK);
        saved = false;
    } else if (ui_value(ctx, ITEM_qdmPresetNo) > kPresetNone) {
        const int64_t s = ui_value(ctx, ITEM_qdmPresetNo) - kPresetFirst;
        PrnAssignUserPresetFile(ctx, static_cast<int32_t>(s));
        OptSetRestoreResult(ctx, RST_OK);
        saved = s > 0 && s < static_cast<int64_t>(PRESET_SLOT_COUNT) && PrnSavePresetSlot(ctx, static_cast<int32_t>(s));
    } else {
        saved = append_preset(ctx, &full, &error);
    }
    StgUnlockSettings(ctx);
    if (full) {
        PgShowWarning(ctx, window, kMsgPresetListFull);
    } else if (!saved) {
        // The preset's file keeps what it held: the user is told, nothing
        // new is listed, and the device mode names no preset.
        // A save of the preset file has left its result in the restore
        // result; any other failure is named here.
        if (error != ERROR_SUCCESS) OptSetRestoreResult(ctx, error);
        PgShowSaveFailure(ctx, window);
        PgReinitPresetControls(ctx);
        OptSetItemUiValueById(ctx, ITEM_qdmPresetNo, kPresetNone);
    }
    if (saved) {
        const int64_t s = ui_value(ctx, ITEM_qdmPresetNo) - kPresetFirst;
        PgReinitPresetControls(ctx);
        OptSetItemUiValueById(ctx, ITEM_qdmPresetNo, s + kPresetFirst);
        if (!okControl) {
            OptClearPendingUpdates(ctx, kPendingExtraButtons);
            PostMessageW(window, WM_COMMAND, PG_CMD_PRESS_OK, 0);
        }
    }
    if (wait != nullptr) SetCursor(before);
    PgRefreshPage(ctx, page, 0);
    if (!saved) return refuse_preset(ctx, page, control, commandId);
    return 0;
}
