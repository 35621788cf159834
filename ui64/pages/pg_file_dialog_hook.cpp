// The hook of the engine's file dialogs: checks the name the user typed
// before the dialog takes it, asks before overwriting, replacing an
// extension or deleting, stores the intermediate files' folder, and turns
// the buttons New, Read and Delete into an IDOK that PgRunSubDialog acts on
// once the dialog has closed (UiWorkArea::fileDialogButton).
//
// The hook answers 1 for a message it handled (the dialog does nothing
// more: a refused name keeps the dialog open) and 0 to let the dialog do
// its own work (an accepted name closes it).

#include "pg_file_dialog.h"
#include "pg_file_text.h"
#include "pg_sheet.h"
#include "prn_user_lists.h"
#include "settings/stg_restore.h"
#include "settings/stg_ui_strings.h"
#include "settings/stg_user_lists.h"

namespace {

constexpr int kNameEdit = 1152;
constexpr int kFolderList = 1121;
constexpr int kFileTypeCombo = 1136;
constexpr uint16_t kMultiSelectTemplate = 4001;
constexpr int32_t kMaxPresets = 16;
// A folder of list 1121 and a name of the edit, with room for the
// separator and an extension.
constexpr int32_t kFullCch = PG_FILE_PATH_CCH * 2 + 8;
const WCHAR kSpoolDirectory[] = TEXT("SpoolDirectory");

DriverContext* context_of(HWND dlg) { return reinterpret_cast<DriverContext*>(GetWindowLongPtrW(dlg, DWLP_USER)); }

DialogRecord* record_of(DriverContext* ctx) {
    return OptFindDialog(ctx, static_cast<uint16_t>(ctx->activeDialog & 0xFFFF));
}

// The first "%s" of text replaced by file, inside cch characters.
void insert_file(WCHAR* text, int32_t cch, const WCHAR* file) {
    WCHAR out[PG_FILE_PATH_CCH * 2] = {};
    int32_t o = 0;
    bool done = false;
    for (int32_t i = 0; text[i] != 0 && o < cch - 1; ++i) {
        if (!done && text[i] == TEXT('%') && text[i + 1] == TEXT('s')) {
            for (int32_t f = 0; file[f] != 0 && o < cch - 1; ++f) out[o++] = file[f];
            ++i;
            done = true;
            continue;
        }
        out[o++] = text[i];
    }
    out[o] = 0;
    lstrcpynW(text, out, cch);
}

// A warning box of the string, the printer's name as caption; the answer.
int warn(DriverContext* ctx, HWND dlg, uint16_t stringId, UINT buttons = MB_OK, const WCHAR* file = nullptr) {
    WCHAR text[PG_FILE_PATH_CCH * 2] = {};
    StgLoadUiString(ctx, stringId, text, PG_FILE_PATH_CCH, TRUE);
    if (file != nullptr) insert_file(text, PG_FILE_PATH_CCH * 2, file);
    const WCHAR* name = OptGetPrinterName(ctx);
    return MessageBoxW(dlg, text, name != nullptr ? name : TEXT(""), MB_ICONWARNING | buttons);
}

bool asked_ok(DriverContext* ctx, HWND dlg, uint16_t stringId) {
    return warn(ctx, dlg, stringId, MB_OKCANCEL) == IDOK;
}

// Entry index of list 1121 into out (cch characters); false when it does
// not fit or is not there.
bool folder_entry(HWND dlg, int index, WCHAR* out, int32_t cch) {
    const LRESULT n = SendDlgItemMessageW(dlg, kFolderList, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (n < 0 || n >= cch) return false;
    SendDlgItemMessageW(dlg, kFolderList, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(out));
    out[n] = 0;
    return true;
}

// The folder list 1121 shows: its entries from the first to the selected
// one, each followed by a backslash ("C:\dir\"); false when it does not fit.
bool shown_folder(HWND dlg, WCHAR* out, int32_t cch) {
    out[0] = 0;
    const LRESULT selected = SendDlgItemMessageW(dlg, kFolderList, LB_GETCURSEL, 0, 0);
    for (LRESULT i = 0; i <= selected; ++i) {
        WCHAR entry[PG_FILE_PATH_CCH];
        if (!folder_entry(dlg, static_cast<int>(i), entry, PG_FILE_PATH_CCH)) return false;
        if (!PgAppend(out, cch, entry) || !PgAppend(out, cch, TEXT("\\"))) return false;
    }
    return true;
}

// The default extension of the dialog ("" for "*.*").
const WCHAR* default_extension(const DialogRecord* dialog) {
    const WCHAR* pattern = PgGetFileFilterPattern(dialog);
    return lstrcmpW(pattern, TEXT("*.*")) == 0 ? TEXT("") : pattern + 2;
}

// The full path of a name: itself when it starts with a backslash (on the
// first folder entry's drive when driveFromList) or has ":" second, else
// the shown folder and the name; the default extension added when the
// name has none. Built inside kFullCch characters; false when it does not
// fit.
bool full_path(HWND dlg, const DialogRecord* dialog, const WCHAR* name, bool driveFromList, WCHAR* out) {
    out[0] = 0;
    if (name[0] == TEXT('\\')) {
        if (driveFromList && !folder_entry(dlg, 0, out, kFullCch)) return false;
    } else if (name[0] == 0 || name[1] != TEXT(':')) {
        if (!shown_folder(dlg, out, kFullCch)) return false;
    }
    return PgAppend(out, kFullCch, name) && PgAddExtension(out, kFullCch, default_extension(dialog));
}

// A name with something other than blanks before its extension, after its
// last backslash.
bool has_base_name(const WCHAR* name) {
    const WCHAR* base = name;
    for (const WCHAR* c = name; *c != 0; ++c)
        if (*c == TEXT('\\') || *c == TEXT('/')) base = c + 1;
    for (const WCHAR* c = base; *c != 0 && *c != TEXT('.'); ++c)
        if (*c != TEXT(' ')) return true;
    return false;
}

bool has_pattern_extension(const DialogRecord* dialog, const WCHAR* name) {
    const int32_t dot = PgExtensionDot(name);
    return PgHasFilterExtension(dialog, dot >= 0 ? name + dot : TEXT("")) != 0;
}

// A trial import of the file inside its own undo level; the restore result.
// A file whose header passed but whose settings could not all be read (cut
// short, NUL bytes in it) is unreadable: it is refused with the box a file
// that does not fit gets, and nothing is written. With writeBack, a file
// that imported cleanly is written again from the values it gave, as
// checked, before they are undone, so that it holds its own settings under
// this printer's name.
uint32_t trial_import(DriverContext* ctx, HWND dlg, const WCHAR* path, DWORD flags, bool writeBack = false) {
    OptPushUndo(ctx);
    OptSetRestoreResult(ctx, RST_OK);
    const BOOL whole = StgImportRestoreFile(ctx->printer, path, flags, ctx);
    uint32_t result = OptGetRestoreResult(ctx);
    const bool partial = result == RST_OK && !whole;
    if (partial) result = RST_UNREADABLE;
    if (writeBack && result == RST_OK) StgExportRestoreFile(ctx->printer, path, flags, ctx);
    OptPopUndo(ctx, 1);
    if (partial) warn(ctx, dlg, RST_WARN_HEADER, MB_OK, path);
    return result;
}

void set_button(DriverContext* ctx, int32_t button) {
    if (UiWorkArea* ui = PgGetUiWorkArea(ctx)) ui->fileDialogButton = button;
}

int32_t pressed_button(DriverContext* ctx) {
    UiWorkArea* ui = PgGetUiWorkArea(ctx);
    return ui != nullptr ? ui->fileDialogButton : 0;
}

void send_ok(HWND dlg) { SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }

// New, Read and Delete: the checks, then IDOK with the button remembered.
UINT_PTR on_file_button(DriverContext* ctx, DialogRecord* dialog, HWND dlg, WORD button) {
    const PgFileDialogKind* kind = PgGetFileDialogKind(dialog);
    WCHAR* name = ctx->work->textBuffer;
    GetDlgItemTextW(dlg, kNameEdit, name, PG_FILE_PATH_CCH);
    if (PgHasWildcard(name)) {
        send_ok(dlg);
        return 1;
    }
    // The name's last "." or backslash: a name without one, or whose
    // extension starts it, or a folder, is no file name.
    const int32_t n = lstrlenW(name);
    int32_t p = n - 1;
    while (p > 0 && name[p] != TEXT('.') && name[p] != TEXT('\\')) --p;
    if (n == 0 || p <= 0 || name[p] == TEXT('\\') || name[p - 1] == TEXT('\\')) {
        if (button == PG_FILE_BUTTON_NEW) warn(ctx, dlg, PG_MSG_BAD_NAME);
        return 1;
    }
    WCHAR full[kFullCch];
    if (!full_path(dlg, dialog, name, false, full) || lstrlenW(full) >= PG_FILE_PATH_LIMIT) {
        warn(ctx, dlg, PG_MSG_BAD_NAME);
        return 1;
    }
    const bool exists = PgFileExists(full) == 1;
    const bool optionFiles = kind != nullptr && kind->flag == DLG_FILE_OPTION_SAVE;
    if (!exists) {
        if (button == PG_FILE_BUTTON_READ) {
            warn(ctx, dlg, PG_MSG_READ_MISSING, MB_OK, full);
            return 1;
        }
        if (button == PG_FILE_BUTTON_DELETE) {
            warn(ctx, dlg, PG_MSG_DELETE_MISSING);
            return 1;
        }
    }
    if ((exists || button == PG_FILE_BUTTON_NEW) && !has_pattern_extension(dialog, name)) {
        if (!asked_ok(ctx, dlg, PG_MSG_EXTENSION_REPLACED)) return 1;
        const WCHAR* ext = default_extension(dialog);
        if (!PgReplaceExtension(name, PG_FILE_PATH_CCH, ext) || !PgReplaceExtension(full, kFullCch, ext)) {
            warn(ctx, dlg, PG_MSG_BAD_NAME);
            return 1;
        }
    }
    if (exists && !optionFiles) {
        // Reading a read-only file is fine; writing or deleting it is not.
        if (button != PG_FILE_BUTTON_READ && !PrnIsRestoreFileWritable(ctx, full)) {
            warn(ctx, dlg, PG_MSG_READ_ONLY);
            return 1;
        }
        if (button == PG_FILE_BUTTON_NEW && !asked_ok(ctx, dlg, PG_MSG_OVERWRITE)) return 1;
        if (button == PG_FILE_BUTTON_DELETE && PgIsSettingsFileInUse(ctx, full) == 1) {
            warn(ctx, dlg, PG_MSG_IN_USE);
            return 1;
        }
    }
    if (button == PG_FILE_BUTTON_DELETE) {
        if (!asked_ok(ctx, dlg, PG_MSG_DELETE_CONFIRM)) return 1;
        if (optionFiles) {
            // Deleted at once; the list shows the folder anew.
            DeleteFileW(full);
            SetDlgItemTextW(dlg, kNameEdit, PgGetFileFilterPattern(dialog));
            send_ok(dlg);
            return 1;
        }
    }
    set_button(ctx, button);
    SetDlgItemTextW(dlg, kNameEdit, name);
    send_ok(dlg);
    return 1;
}

// Several names (blank-separated) of the multi-select template: at most as
// many as free preset slots, each a restore file that imports.
UINT_PTR on_several_names(DriverContext* ctx, DialogRecord* dialog, HWND dlg, const WCHAR* names) {
    int32_t count = 0;
    for (int32_t i = 0; names[i] != 0; ++i)
        if (names[i] != TEXT(' ') && (i == 0 || names[i - 1] == TEXT(' '))) ++count;
    if (count > kMaxPresets - StgGetPresetCount(ctx)) {
        warn(ctx, dlg, PG_MSG_TOO_MANY_FILES);
        return 1;
    }
    WCHAR completed[PG_FILE_PATH_CCH] = {};
    for (int32_t i = 0; names[i] != 0;) {
        if (names[i] == TEXT(' ')) {
            ++i;
            continue;
        }
        WCHAR one[PG_FILE_PATH_CCH] = {};
        int32_t n = 0;
        while (names[i] != 0 && names[i] != TEXT(' ')) one[n++] = names[i++];
        if (PgHasWildcard(one)) return 0;
        WCHAR full[kFullCch];
        if (!PgAddExtension(one, PG_FILE_PATH_CCH, default_extension(dialog)) ||
            !full_path(dlg, dialog, one, false, full) ||
            (completed[0] != 0 && !PgAppend(completed, PG_FILE_PATH_CCH, TEXT(" "))) ||
            !PgAppend(completed, PG_FILE_PATH_CCH, one)) {
            warn(ctx, dlg, PG_MSG_BAD_NAME);
            return 1;
        }
        if (trial_import(ctx, dlg, full, RST_CLASS_PRESET) != RST_OK) return 1;
    }
    SetDlgItemTextW(dlg, kNameEdit, completed);
    ctx->work->acceptFlag = 1;
    return 0;
}

// The intermediate files' folder: an empty name stores the shown folder
// (the Windows directory's "temp" as an empty text) and closes as
// cancelled; any other name is the dialog's (it changes folder).
UINT_PTR on_midfiles_ok(DriverContext* ctx, HWND dlg, WCHAR* name) {
    if (lstrcmpW(name, TEXT("*.*")) == 0) {
        name[0] = 0;
        SetDlgItemTextW(dlg, kNameEdit, TEXT(""));
    }
    if (name[0] != 0) return 0;
    WCHAR folder[PG_FILE_PATH_CCH];
    if (!shown_folder(dlg, folder, PG_FILE_PATH_CCH)) {
        warn(ctx, dlg, PG_MSG_BAD_NAME);
        return 1;
    }
    const int32_t n = lstrlenW(folder);
    if (n > 3 && folder[n - 1] == TEXT('\\')) folder[n - 1] = 0;
    WCHAR temp[MAX_PATH];
    PgWindowsTempFolder(temp, MAX_PATH);
    if (temp[0] != 0 && PgEqualNoCase(folder, temp)) folder[0] = 0;
    const DWORD bytes = static_cast<DWORD>((lstrlenW(folder) + 1) * sizeof(WCHAR));
    if (OptGetItemUiValueById(ctx, ITEM_wdmSpoolDirectoryAll, nullptr) == 1)
        PrnWriteDrvRegistryValue(kSpoolDirectory, folder, bytes);
    else
        StgWritePrinterDataTyped(ctx->printer, folder, bytes, REG_SZ, kSpoolDirectory);
    SendMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    return 1;
}

UINT_PTR on_ok(DriverContext* ctx, DialogRecord* dialog, HWND dlg, WPARAM wParam, LPARAM lParam) {
    PgClearRuleDialogGuard(ctx, WM_COMMAND, wParam, lParam, 0);
    const PgFileDialogKind* kind = PgGetFileDialogKind(dialog);
    if (kind == nullptr) return 0;
    WCHAR* name = ctx->work->textBuffer;
    GetDlgItemTextW(dlg, kNameEdit, name, PG_FILE_PATH_CCH);
    if (dialog->templateId == kMultiSelectTemplate && !PgHasWildcard(name)) {
        for (const WCHAR* c = name; *c != 0; ++c)
            if (*c == TEXT(' ')) {
                WCHAR names[PG_FILE_PATH_CCH];
                lstrcpynW(names, name, PG_FILE_PATH_CCH);
                return on_several_names(ctx, dialog, dlg, names);
            }
    }
    if (kind->flag == DLG_FILE_MIDFILES) return on_midfiles_ok(ctx, dlg, name);
    if (PgHasWildcard(name)) return 0;
    // A file to write needs a name of its own before the extension is
    // added: "" or ".qpo" would store a file named only by its extension.
    if ((kind->flag == DLG_FILE_OPTION_SAVE || kind->flag == DLG_FILE_SAVE) && !has_base_name(name)) {
        warn(ctx, dlg, PG_MSG_BAD_NAME);
        return 1;
    }
    if (!PgAddExtension(name, PG_FILE_PATH_CCH, default_extension(dialog))) {
        warn(ctx, dlg, PG_MSG_BAD_NAME);
        return 1;
    }
    SetDlgItemTextW(dlg, kNameEdit, name);
    WCHAR full[kFullCch];
    const bool fits = full_path(dlg, dialog, name, kind->flag == DLG_FILE_SAVE, full);
    if (!fits || (kind->flag == DLG_FILE_SAVE && lstrlenW(full) >= PG_FILE_PATH_LIMIT)) {
        warn(ctx, dlg, PG_MSG_BAD_NAME);
        return 1;
    }
    switch (kind->flag) {
    case DLG_FILE_BITMAP: {
        HFILE file = HFILE_ERROR;
        if (StgOpenBitmapFile(full, &file) == 1) {
            _lclose(file);
            ctx->work->acceptFlag = 1;
            return 0;
        }
        warn(ctx, dlg, PG_MSG_FILE_UNUSABLE);
        return 1;
    }
    case DLG_FILE_CHOICE:
        // The colour-profile pages check their files themselves; here a
        // file must exist.
        if (PgFileExists(full) == 1) {
            ctx->work->acceptFlag = 1;
            return 0;
        }
        warn(ctx, dlg, PG_MSG_FILE_UNUSABLE);
        return 1;
    case DLG_FILE_OPTION_SAVE:
        if (name[0] == 0) {
            warn(ctx, dlg, PG_MSG_BAD_NAME);
            return 1;
        }
        if (!has_pattern_extension(dialog, name)) {
            if (!asked_ok(ctx, dlg, PG_MSG_OPTION_EXTENSION)) return 1;
            const WCHAR* ext = default_extension(dialog);
            if (!PgReplaceExtension(name, PG_FILE_PATH_CCH, ext) || !PgReplaceExtension(full, kFullCch, ext)) {
                warn(ctx, dlg, PG_MSG_BAD_NAME);
                return 1;
            }
            SetDlgItemTextW(dlg, kNameEdit, name);
        }
        if (PgFileExists(full) == 1 && !asked_ok(ctx, dlg, PG_MSG_OVERWRITE)) return 1;
        ctx->work->acceptFlag = 1;
        return 0;
    case DLG_FILE_OPTION_REFER:
        if (PgFileExists(full) != 1) {
            warn(ctx, dlg, PG_MSG_FILE_UNUSABLE);
            return 1;
        }
        if (!has_pattern_extension(dialog, name)) {
            warn(ctx, dlg, PG_MSG_BAD_NAME);
            return 1;
        }
        ctx->work->acceptFlag = 1;
        return 0;
    case DLG_FILE_SAVE:
        if (PgFileExists(full) == 1) {
            if (!asked_ok(ctx, dlg, PG_MSG_OVERWRITE)) return 1;
        } else if (!has_pattern_extension(dialog, name)) {
            if (!asked_ok(ctx, dlg, PG_MSG_EXTENSION_REPLACED)) return 1;
            if (!PgReplaceExtension(name, PG_FILE_PATH_CCH, default_extension(dialog))) {
                warn(ctx, dlg, PG_MSG_BAD_NAME);
                return 1;
            }
            SetDlgItemTextW(dlg, kNameEdit, name);
        }
        set_button(ctx, PG_FILE_BUTTON_NEW);
        return 0;
    default:
        break;
    }
    // Restore files (open, or the restore dialog whose OK is New).
    if (kind->flag == DLG_FILE_RESTORE && pressed_button(ctx) == 0)
        return on_file_button(ctx, dialog, dlg, PG_FILE_BUTTON_NEW);
    if (pressed_button(ctx) != PG_FILE_BUTTON_NEW) {
        // An opened file made under another name than the driver's is
        // written back under this printer's name.
        const WCHAR* printer = OptGetPrinterName(ctx);
        const WCHAR* driver = OptGetDriverName(ctx);
        const bool writeBack = kind->flag == DLG_FILE_OPEN && printer != nullptr && driver != nullptr &&
                               lstrcmpW(printer, driver) != 0;
        if (trial_import(ctx, dlg, full, RST_PROBE | RST_CLASS_PRESET, writeBack) != RST_OK) return 1;
    }
    ctx->work->acceptFlag = 1;
    return 0;
}

UINT_PTR on_init(HWND dlg, LPARAM lParam) {
    const auto* ofn = reinterpret_cast<const OPENFILENAMEW*>(lParam);
    DriverContext* ctx = ofn != nullptr ? reinterpret_cast<DriverContext*>(ofn->lCustData) : nullptr;
    SetWindowLongPtrW(dlg, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
    if (ctx == nullptr || ctx->work == nullptr) return TRUE;
    if (PrnIsOsAfterNt5())
        SetWindowLongPtrW(dlg, GWL_EXSTYLE, GetWindowLongPtrW(dlg, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_CONTEXTHELP));
    PrnRestoreHostWindowProcs(ctx, dlg);
    DialogRecord* dialog = record_of(ctx);
    if (dialog != nullptr) {
        dialog->window = dlg;
        const PgFileDialogKind* kind = PgGetFileDialogKind(dialog);
        if (kind != nullptr && kind->flag == DLG_FILE_MIDFILES)
            CheckDlgButton(dlg, PG_FILE_CHECK_ALL_PRINTERS,
                           OptGetItemUiValueById(ctx, ITEM_wdmSpoolDirectoryAll, nullptr) == 1 ? BST_CHECKED
                                                                                               : BST_UNCHECKED);
    }
    return TRUE;
}

}  // namespace

UINT_PTR CALLBACK PgFileDialogHook(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return on_init(dlg, lParam);
    if (message == WM_HELP || message == WM_CONTEXTMENU) return 1;
    if (message != WM_COMMAND) return 0;
    DriverContext* ctx = context_of(dlg);
    if (ctx == nullptr || ctx->work == nullptr) return 0;
    DialogRecord* dialog = record_of(ctx);
    if (dialog == nullptr) return 0;
    const WORD id = LOWORD(wParam);
    switch (id) {
    case IDOK:
        return on_ok(ctx, dialog, dlg, wParam, lParam);
    case IDCANCEL:
        PgClearRuleDialogGuard(ctx, WM_COMMAND, wParam, lParam, 0);
        ctx->work->acceptFlag = 0;
        return 0;
    case kFileTypeCombo:
        if (HIWORD(wParam) != CBN_SELCHANGE) return 0;
        // The list filtered anew by the pattern of the type picked.
        SetDlgItemTextW(dlg, kNameEdit, PgGetFileFilterPattern(dialog));
        send_ok(dlg);
        return 1;
    case PG_FILE_BUTTON_DEFAULT_FOLDER: {
        WCHAR folder[MAX_PATH];
        PgWindowsTempFolder(folder, MAX_PATH);
        if (folder[0] == 0 || GetFileAttributesW(folder) == INVALID_FILE_ATTRIBUTES) {
            const UINT n = GetWindowsDirectoryW(folder, MAX_PATH);
            if (n == 0 || n >= MAX_PATH) folder[0] = 0;
        }
        SetDlgItemTextW(dlg, kNameEdit, folder);
        ctx->work->acceptFlag = 0;
        send_ok(dlg);
        return 1;
    }
    case PG_FILE_CHECK_ALL_PRINTERS:
        OptSetItemUiValueById(ctx, ITEM_wdmSpoolDirectoryAll,
                              IsDlgButtonChecked(dlg, PG_FILE_CHECK_ALL_PRINTERS) == BST_CHECKED ? 1 : 0);
        return 1;
    case PG_FILE_BUTTON_NEW:
    case PG_FILE_BUTTON_READ:
    case PG_FILE_BUTTON_DELETE:
        return on_file_button(ctx, dialog, dlg, id);
    default:
        return 0;
    }
}
