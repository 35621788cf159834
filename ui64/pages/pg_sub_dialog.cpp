// The engine's sub-dialogs: a modal dialog run inside one undo level (its
// OK keeps the changes, anything else puts them back), the rule-dialog
// guard, the system error box and the preset lookup by name.
//
// Reads the settings INI's preset names (printer section). Runs on the
// thread that owns the owner window.

#include "pg_draw.h"
#include "pg_sheet.h"
#include "prn_install_restore.h"
#include "prn_user_lists.h"
#include "settings/stg_ui_strings.h"
#include "settings/stg_user_lists.h"

namespace {

PgRunSubDialogFn g_subDialog = nullptr;

constexpr uint32_t kModeModal = 4;
// Kinds not run as a plain modal dialog: file dialogs and nested sheets.
constexpr uint16_t kFileDialogFlags = DLG_FILE_OPEN | DLG_FILE_RESTORE | DLG_FILE_BITMAP | DLG_FILE_OPTION_SAVE |
                                      DLG_FILE_OPTION_REFER | DLG_FILE_SAVE | DLG_FILE_CHOICE | DLG_FILE_MIDFILES;
constexpr uint32_t kNestedSheetModes = 0xF0;

// Names compare character by character (no locale folding).
bool same_text(const WCHAR* a, const WCHAR* b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

bool is_closing_command(WORD id) {
    return id == IDOK || id == IDCANCEL || id == IDYES || id == IDNO || id == IDCLOSE;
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
    if (dialog == nullptr || mode != kModeModal || (mode & kNestedSheetModes) != 0 ||
        (dialog->flags & (kFileDialogFlags | DLG_NESTED_SHEET_PAGE)) != 0) {
        // Unknown dialogs, and the file dialogs and nested sheets this
        // entry does not run yet.
        OptPopUndo(ctx, 1);
        ctx->activeDialog = ownerId;
        return 0;
    }
    // Only the dialog's own closing command accepts: a dialog that ends
    // any other way (its loop abandoned, no template) is cancelled.
    ctx->work->acceptFlag = 0;
    PgSetDialogModal(ctx, dialogId, 1);
    const INT_PTR result = DialogBoxParamW(module, MAKEINTRESOURCEW(dialogId), owner, PgPageDialogProc,
                                           reinterpret_cast<LPARAM>(ctx));
    PgSetDialogModal(ctx, dialogId, 0);
    if (result == -1) ctx->work->acceptFlag = 0;
    if (UiWorkArea* ui = PgGetUiWorkArea(ctx))
        if (ui->ownerPageId == dialogId) ui->ownerPageId = 0;
    dialog->window = nullptr;
    for (int16_t i = 0; i < dialog->controlCount; ++i) dialog->controls[i].window = nullptr;
    finish(ctx, ownerId, dialogId, owner);
    return static_cast<int>(result);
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

int32_t FmFindPresetSlotByName(DriverContext* ctx, const WCHAR* name, int32_t preferredSlot) {
    if (ctx == nullptr || ctx->work == nullptr || name == nullptr || name[0] == 0) return -1;
    const WCHAR* ini = OptGetSettingsIniPath(ctx);
    const WCHAR* section = PrnGetSettingsSection(ctx);
    if (ini == nullptr || ini[0] == 0 || section == nullptr) return -1;
    int32_t count = StgGetPresetCount(ctx);
    if (count > static_cast<int32_t>(PRESET_SLOT_COUNT)) count = static_cast<int32_t>(PRESET_SLOT_COUNT);
    int32_t first = -1;
    for (int32_t slot = 0; slot < count; ++slot) {
        WCHAR key[64];
        StgFormatPresetKey(key, 64, static_cast<uint32_t>(slot), PRESET_KEY_NAME);
        WCHAR stored[CONTEXT_TEXT_BUFFER_CCH] = {};
        StgIniReadString(section, key, TEXT(""), stored, CONTEXT_TEXT_BUFFER_CCH, ini);
        if (!same_text(stored, name)) continue;
        if (slot == preferredSlot) return slot;
        if (first < 0) first = slot;
    }
    return first;
}
