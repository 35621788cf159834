// The engine's sub-dialogs, each run inside one undo level (accepted keeps
// the changes, anything else puts them back): modal dialogs, nested
// property sheets and file dialogs with the action of the button pressed
// in them; the rule-dialog guard and the system error box.
//
// Runs on the thread that owns the owner window.

#include <vector>

#include "fm.h"
#include "pg_draw.h"
#include "pg_file_dialog.h"
#include "pg_sheet.h"
#include "prn_install_restore.h"
#include "prn_user_lists.h"
#include "settings/stg_restore.h"
#include "settings/stg_ui_strings.h"
#include "settings/stg_user_lists.h"

namespace {

PgRunSubDialogFn g_subDialog = nullptr;

// Modes with one of these bits run a nested sheet of the pages that share
// a bit with the mode.
constexpr uint32_t kNestedSheetModes = 0xF0;

bool is_closing_command(WORD id) {
    return id == IDOK || id == IDCANCEL || id == IDYES || id == IDNO || id == IDCLOSE;
}

// A dialog that is gone: its window and its controls' windows cleared.
void forget_windows(DialogRecord* dialog) {
    dialog->window = nullptr;
    for (int16_t i = 0; i < dialog->controlCount; ++i) dialog->controls[i].window = nullptr;
}

// The end of a sub-dialog: the owner page becomes active again; accepted
// changes stay (the sheet marked changed and the owner page refreshed when
// an owner window was given), others are undone.
void finish(DriverContext* ctx, uint64_t ownerId, uint16_t dialogId, HWND owner) {
    DialogRecord* ownerPage = OptFindDialog(ctx, static_cast<uint16_t>(ownerId & 0xFFFF));
    ctx->activeDialog = ownerId;
    ModuleEventDialog event{ownerPage};
    if (ctx->work->acceptFlag != 0) {
        OptPopUndo(ctx, 0);
        if (ownerPage != nullptr) OptBroadcastModuleEvent(ctx, OPT_EVENT_SUBDIALOG_ACCEPTED, &event);
        if (owner != nullptr && ownerPage != nullptr) {
            if (PgMarksSheetChanged(dialogId) && ownerPage->window != nullptr)
                SendMessageW(GetParent(ownerPage->window), PSM_CHANGED, reinterpret_cast<WPARAM>(ownerPage->window),
                             0);
            PgRefreshPage(ctx, ownerPage, 1);
        }
    } else {
        OptPopUndo(ctx, 1);
        if (ownerPage != nullptr) OptBroadcastModuleEvent(ctx, OPT_EVENT_SUBDIALOG_CANCELLED, &event);
    }
}

int run_modal(DriverContext* ctx, DialogRecord* dialog, HINSTANCE module, HWND owner) {
    const uint16_t dialogId = dialog->templateId;
    PgSetDialogModal(ctx, dialogId, 1);
    const INT_PTR result = DialogBoxParamW(module, MAKEINTRESOURCEW(dialogId), owner, PgPageDialogProc,
                                           reinterpret_cast<LPARAM>(ctx));
    PgSetDialogModal(ctx, dialogId, 0);
    if (result == -1) ctx->work->acceptFlag = 0;
    if (UiWorkArea* ui = PgGetUiWorkArea(ctx))
        if (ui->ownerPageId == dialogId) ui->ownerPageId = 0;
    forget_windows(dialog);
    return static_cast<int>(result);
}

// The OPENFILENAMEW of a file dialog and its four buffers, in one block.
struct FileDialogBlock {
    OPENFILENAMEW ofn;
    WCHAR file[PG_FILE_PATH_CCH];
    WCHAR folder[PG_FILE_PATH_CCH];
    WCHAR title[PG_FILE_PATH_CCH];
    WCHAR filter[PG_FILE_PATH_CCH];
};
static_assert(sizeof(FileDialogBlock) == 8352);

// A save whose package folder was refused: the settings file is written,
// the package not (the common folder is every user's to write, so a link
// may lie where the folder should be).
void show_package_refused(DriverContext* ctx, HWND owner) {
    WCHAR text[PG_FILE_PATH_CCH] = {};
    StgLoadUiString(ctx, PG_MSG_PACKAGE_REFUSED, text, PG_FILE_PATH_CCH, TRUE);
    const WCHAR* name = OptGetPrinterName(ctx);
    MessageBoxW(owner, text, name != nullptr ? name : TEXT(""), MB_ICONWARNING);
}

// What the button pressed in the dialog asks, once it has closed: New
// saves the settings (with the export package beside them) and says a
// save that failed, whatever the dialog and the cause, and a package
// whose folder was refused; Read takes them and re-initialises the
// controls that depend on them, Delete deletes the file and its package.
void run_file_action(DriverContext* ctx, const WCHAR* picked, HWND owner) {
    UiWorkArea* ui = PgGetUiWorkArea(ctx);
    const int32_t button = ui != nullptr ? ui->fileDialogButton : 0;
    if (button == PG_FILE_BUTTON_NEW) {
        WCHAR package[MAX_PATH] = {};
        WCHAR list[MAX_PATH] = {};
        // The package's list takes its name only once the settings are saved.
        StgLockSettings(ctx);
        const bool folder = PrnMakePackageFileName(picked, package, ctx) != 0;
        bool packed = folder;
        if (packed)
            packed = StgExportRestoreFile(ctx->printer, package, RST_LANGUAGE_EXPORT, ctx) != 0 &&
                     PrnExportSettingsPackage(picked, package, list, ctx) != 0;
        if (!packed && package[0] != 0) PrnDeletePackageFolder(package);
        const BOOL saved = StgExportRestoreFile(ctx->printer, picked, 0, ctx);
        if (list[0] != 0) packed = PrnPlacePackageList(picked, list, saved && packed) != 0 && packed;
        StgUnlockSettings(ctx);
        PgClearItemChanges(ctx);
        if (saved) {
            // Settings saved without their package keep no list of an
            // earlier one; a failed save leaves the earlier pair as it was.
            if (!packed) PrnDropPackageList(picked);
            PrnTransferModelSettingsFile(ctx->printer, picked, 0, ctx);
            PgClearItemChanges(ctx);
        } else {
            PgShowSaveFailure(ctx, owner);
        }
        if (saved && !folder) show_package_refused(ctx, owner);
    } else if (button == PG_FILE_BUTTON_READ) {
        StgImportRestoreFile(ctx->printer, picked, 0, ctx);
        PgRefillStampList(ctx);
        PgReinitOrientationLists(ctx);
        PgReinitSourceTrayControls(ctx);
        PgReinitPresetControls(ctx);
        PgReinitOutputTrayControls(ctx);
        PgReinitPaperSizeControls(ctx);
    } else if (button == PG_FILE_BUTTON_DELETE) {
        if (DeleteFileW(picked)) PrnRemoveSettingsPackage(picked, ctx);
    }
}

int run_file_dialog(DriverContext* ctx, DialogRecord* dialog, HINSTANCE module, HWND owner) {
    auto* block = static_cast<FileDialogBlock*>(GlobalAlloc(GPTR, sizeof(FileDialogBlock)));
    if (block == nullptr) return 0;
    OPENFILENAMEW& ofn = block->ofn;
    const bool colourProfiles = (dialog->flags & DLG_FILE_CHOICE) != 0;
    const WCHAR* pattern = PgGetFileFilterPattern(dialog);
    ofn.lStructSize = sizeof(OPENFILENAMEW);
    ofn.hwndOwner = owner;
    ofn.hInstance = module;
    ofn.lpTemplateName = MAKEINTRESOURCEW(dialog->templateId);
    ofn.lpfnHook = colourProfiles ? FmProfileDialogHookProc : PgFileDialogHook;
    ofn.lCustData = reinterpret_cast<LPARAM>(ctx);
    ofn.lpstrDefExt = lstrcmpW(pattern, TEXT("*.*")) == 0 ? nullptr : pattern + 2;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = block->file;
    ofn.nMaxFile = PG_FILE_PATH_CCH;
    ofn.lpstrInitialDir = block->folder;
    ofn.lpstrTitle = block->title;
    ofn.lpstrFilter = block->filter;
    PgPrepareFileDialog(ctx, dialog, &ofn);
    if (UiWorkArea* ui = PgGetUiWorkArea(ctx)) ui->fileDialogButton = 0;
    const int result = PgShowFileDialog(ctx, dialog, &ofn, block->file);
    dialog->window = nullptr;
    if (result != 0) run_file_action(ctx, block->file, owner);
    GlobalFree(block);
    return result;
}

// The pages of a nested sheet: every dialog sharing a bit with the mask
// and, for the nested-sheet pages, whose feature is not switched off.
bool is_nested_page(DriverContext* ctx, const DialogRecord* d, uint32_t mask) {
    if ((d->flags & mask) == 0) return false;
    if ((d->flags & DLG_NESTED_SHEET_PAGE) == 0 || d->symbol == 0) return true;
    return !OptIsFeatureDisabledBySymbol(ctx, static_cast<uint16_t>(d->symbol));
}

int run_nested_sheet(DriverContext* ctx, DialogRecord* dialog, HINSTANCE module, uint32_t mode, HWND owner) {
    const uint32_t mask = (mode & kNestedSheetModes) != 0 ? (mode & kNestedSheetModes) : DLG_NESTED_SHEET_PAGE;
    DialogTable* table = ctx->dialogs;
    if (table == nullptr || table->rows == nullptr) return 0;
    std::vector<PROPSHEETPAGEW> pages;
    UINT start = 0;
    for (uint16_t i = 0; i < table->count; ++i) {
        DialogRecord* d = &table->rows[i];
        if (!is_nested_page(ctx, d, mask)) continue;
        forget_windows(d);
        if (d == dialog) start = static_cast<UINT>(pages.size());
        PROPSHEETPAGEW page{};
        page.dwSize = sizeof(PROPSHEETPAGEW);
        page.dwFlags = PSP_HASHELP;
        page.hInstance = module;
        page.pszTemplate = MAKEINTRESOURCEW(d->templateId);
        page.pfnDlgProc = PgSheetPageDialogProc;
        page.lParam = reinterpret_cast<LPARAM>(ctx);
        pages.push_back(page);
    }
    if (pages.empty()) return 0;
    WCHAR caption[CONTEXT_TEXT_BUFFER_CCH] = {};
    if (mask == DLG_NESTED_SHEET_PAGE) {
        StgLoadUiString(ctx, PG_STR_NESTED_SHEET_CAPTION, caption, static_cast<int32_t>(CONTEXT_TEXT_BUFFER_CCH),
                        TRUE);
    } else if (const WCHAR* name = OptGetPrinterName(ctx)) {
        lstrcpynW(caption, name, static_cast<int>(CONTEXT_TEXT_BUFFER_CCH));
    }
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof(PROPSHEETHEADERW);
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | PSH_HASHELP;
    if (PrnIsOsAfterNt5()) header.dwFlags |= PSH_NOCONTEXTHELP;
    header.hwndParent = owner;
    header.hInstance = module;
    header.pszCaption = caption;
    header.nPages = static_cast<UINT>(pages.size());
    header.nStartPage = start;
    header.ppsp = pages.data();
    const INT_PTR result = PropertySheetW(&header);
    for (uint16_t i = 0; i < table->count; ++i)
        if (is_nested_page(ctx, &table->rows[i], mask)) forget_windows(&table->rows[i]);
    return static_cast<int>(result);
}

}  // namespace

void PgOverrideRunSubDialog(PgRunSubDialogFn fn) { g_subDialog = fn; }

int PgRunSubDialog(DriverContext* ctx, uint32_t mode, uint16_t dialogId, HWND owner) {
    if (g_subDialog != nullptr) return g_subDialog(ctx, mode, dialogId, owner);
    if (ctx == nullptr || ctx->work == nullptr) return -1;
    HINSTANCE module = StgGetUiResourceModule(ctx);
    if (module == nullptr) return -1;
    const uint64_t ownerId = ctx->activeDialog;
    ctx->activeDialog = dialogId;
    OptPushUndo(ctx);
    DialogRecord* dialog = OptFindDialog(ctx, dialogId);
    if (dialog == nullptr) {
        OptPopUndo(ctx, 1);
        ctx->activeDialog = ownerId;
        return 0;
    }
    // Only the dialog's own accepting paths set the flag: a dialog that ends
    // any other way (its loop abandoned, no template) is cancelled.
    ctx->work->acceptFlag = 0;
    int result = 0;
    if (PgIsFileDialog(dialog)) {
        result = run_file_dialog(ctx, dialog, module, owner);
    } else if ((mode & kNestedSheetModes) != 0 || (dialog->flags & DLG_NESTED_SHEET_PAGE) != 0) {
        result = run_nested_sheet(ctx, dialog, module, mode, owner);
    } else {
        result = run_modal(ctx, dialog, module, owner);
    }
    finish(ctx, ownerId, dialogId, owner);
    return result;
}

void PgClearRuleDialogGuard(DriverContext* ctx, UINT message, WPARAM wParam, LPARAM lParam, int32_t force) {
    if (ctx == nullptr) return;
    bool clear = force != 0;
    if (message == WM_NOTIFY && lParam != 0) {
        const UINT code = reinterpret_cast<const NMHDR*>(lParam)->code;
        clear = clear || code == PSN_APPLY || code == PSN_RESET;
    }
    if (message == WM_COMMAND) clear = clear || is_closing_command(LOWORD(wParam));
    if (!clear) return;
    if (UiWorkArea* ui = PgGetUiWorkArea(ctx)) {
        ui->ruleDialogGuardSet = 0;
        ui->ruleDialogGuardNode = nullptr;
    }
}

int PgShowSystemError(DriverContext* ctx, DWORD error, HWND owner) {
    WCHAR* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                       FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                   nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                   reinterpret_cast<WCHAR*>(&text), 0, nullptr);
    if (n != 0 && text != nullptr) {
        const WCHAR* name = ctx != nullptr ? OptGetPrinterName(ctx) : nullptr;
        MessageBoxW(owner, text, name != nullptr ? name : TEXT(""), MB_ICONWARNING);
    }
    if (text != nullptr) LocalFree(text);
    return 1;
}
