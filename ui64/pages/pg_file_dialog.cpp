// The file dialogs' kinds, their preparation and run, the last folders,
// the picked path, the "in use" test of settings files and the file test.
//
// Reads and writes the settings INI's printer section (last folders, the
// preset and quality lists), the "USED" marks of the listed files, the
// driver's HKLM value and the printer data "SpoolDirectory".

#include "pg_file_dialog.h"

#include "option/opt_mod_handlers.h"
#include "pg_file_text.h"
#include "pg_sheet.h"
#include "prn_user_lists.h"
#include "settings/stg_restore.h"
#include "settings/stg_ui_strings.h"
#include "settings/stg_user_lists.h"
#include "shlobj.h"

namespace {

// PgHasFilterExtension compares these patterns by position, so each one except *.* must be an
// asterisk, a dot and exactly three letters.
const WCHAR kRst[] = TEXT("*.rst");
const WCHAR kBmp[] = TEXT("*.bmp");
const WCHAR kQpo[] = TEXT("*.qpo");
const WCHAR kQmm[] = TEXT("*.qmm");
const WCHAR kAll[] = TEXT("*.*");

// This template takes the *.qpo pattern in PgGetFileFilterPattern even when its dialog carries
// neither option-file flag.
constexpr uint16_t kOptionFileDialog = 1037;
// The entry order of this combo box matters: entry 0 stands for kQmm and later entries for kAll.
constexpr int kFileTypeCombo = 1136;

// In the order that decides: the first row whose flag the dialog carries.
const PgFileDialogKind kKinds[] = {
    {DLG_FILE_OPEN, 0, {376, 0}, {kRst, nullptr}, 5002, 0, 0, TEXT("OpenFilePath")},
    {DLG_FILE_RESTORE, 1, {376, 0}, {kRst, nullptr}, 5003, 0, 0, TEXT("SaveFilePath")},
    {DLG_FILE_CHOICE, 0, {918, 920}, {kQmm, kAll}, 917, 2825, 0, TEXT("RefFile2Path")},
    {DLG_FILE_BITMAP, 0, {377, 0}, {kBmp, nullptr}, 5004, 2341, 0, TEXT("RefFilePath")},
    {DLG_FILE_OPTION_SAVE, 0, {433, 0}, {kQpo, nullptr}, 5008, 0, 1, nullptr},
    {DLG_FILE_OPTION_REFER, 0, {433, 0}, {kQpo, nullptr}, 5009, 2586, 0, TEXT("QporefPath")},
    {DLG_FILE_SAVE, 1, {376, 0}, {kRst, nullptr}, 5010, 0, 0, TEXT("RstSavePath")},
    {DLG_FILE_MIDFILES, 0, {0, 0}, {nullptr, nullptr}, 0, 0, 0, nullptr},
};

const WCHAR kSpoolDirectory[] = TEXT("SpoolDirectory");

// The text of the path bound to the kind ("" without one).
void bound_path(DriverContext* ctx, const PgFileDialogKind* kind, WCHAR* out) {
    // Each kind keeps its path in one of three places: the overlay path item, the shared core's
    // file text or the item of its bound control. PgShowFileDialog writes back by the same choice,
    // so both chains must change together.
    out[0] = 0;
    WCHAR text[PG_FILE_PATH_CCH * 2] = {};
    if (kind->boundOverlayPath != 0) {
        if (const ItemRecord* item = OptFindItem(ctx, ITEM_wdmOvlPath)) OptGetItemText(ctx, item, text);
    } else if (kind->flag == DLG_FILE_CHOICE) {
        OptGetCmmEntryText(ctx, CMM_TEXT_FILE, text, PG_FILE_PATH_CCH);
    } else if (kind->boundControl != 0) {
        PrnGetControlIdItemText(ctx, kind->boundControl, text);
    }
    // The terminator cuts a longer stored text to the capacity that the callers' buffers have.
    text[PG_FILE_PATH_CCH - 1] = 0;
    lstrcpynW(out, text, PG_FILE_PATH_CCH);
}

// The user's documents folder, made when missing (the system directory
// before Windows 6).
void default_folder(WCHAR* out) {
    out[0] = 0;
    WCHAR folder[MAX_PATH] = {};
    if (PrnIsOsAfterNt5()) {
        if (SHGetFolderPathW(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, 0, folder) != S_OK) folder[0] = 0;
    } else if (GetSystemDirectoryW(folder, MAX_PATH) >= MAX_PATH) {
        // A return of MAX_PATH or more is the size needed, not a length written, so the folder is
        // given as empty.
        folder[0] = 0;
    }
    lstrcpynW(out, folder, PG_FILE_PATH_CCH);
}

// A failed query returns INVALID_FILE_ATTRIBUTES, which has every bit set and would pass the
// directory test, so it is ruled out first.
bool is_folder(const WCHAR* path) {
    const DWORD a = GetFileAttributesW(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The intermediate files' folder: HKLM for all printers, else the
// printer's data, else the Windows directory's "temp" (or the Windows
// directory when that folder is missing). Missing values are written
// empty so that the user's choice has a place.
void midfiles_folder(DriverContext* ctx, WCHAR* out) {
    // The item starts at 0 and becomes 1 only when the HKLM value holds a folder, so it records
    // which of the two sources won.
    OptSetItemUiValueById(ctx, ITEM_wdmSpoolDirectoryAll, 0);
    WCHAR value[PG_FILE_PATH_CCH] = {};
    DWORD size = 0;
    // One character less than the buffer is offered, so the zeroed last character still ends the
    // text. Only a failed read that reports size 0 counts as a missing value; a failure with
    // another size leaves the stored value alone.
    if (!StgReadDriverRegistryValue(kSpoolDirectory, value, sizeof value - sizeof(WCHAR), &size) && size == 0)
        PrnWriteDrvRegistryValue(kSpoolDirectory, TEXT(""), sizeof(WCHAR));
    if (value[0] != 0) {
        OptSetItemUiValueById(ctx, ITEM_wdmSpoolDirectoryAll, 1);
    } else {
        // The size is cleared again because the HKLM read may have set it, and the missing-value
        // test below relies on 0.
        size = 0;
        if (!StgReadPrinterData(ctx->printer, value, sizeof value - sizeof(WCHAR), kSpoolDirectory, &size) &&
            size == 0)
            StgWritePrinterDataTyped(ctx->printer, TEXT(""), sizeof(WCHAR), REG_SZ, kSpoolDirectory);
    }
    value[PG_FILE_PATH_CCH - 1] = 0;
    if (value[0] == 0) PgWindowsTempFolder(value, PG_FILE_PATH_CCH);
    // This test covers a configured folder too: one that has since been removed is replaced by the
    // Windows directory, not by the temp folder.
    if (!is_folder(value)) {
        WCHAR windows[MAX_PATH] = {};
        const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
        lstrcpynW(value, n < MAX_PATH ? windows : TEXT(""), PG_FILE_PATH_CCH);
    }
    lstrcpynW(out, value, PG_FILE_PATH_CCH);
}

// description NUL pattern NUL ... NUL, inside PG_FILE_PATH_CCH characters.
void build_filter(DriverContext* ctx, const PgFileDialogKind* kind, WCHAR* out) {
    int32_t at = 0;
    // Two NULs make a valid empty list, which is what remains if the first pair does not fit.
    out[0] = 0;
    out[1] = 0;
    for (int i = 0; i < 2 && kind->filterPattern[i] != nullptr; ++i) {
        WCHAR description[256] = {};
        StgLoadUiString(ctx, kind->filterString[i], description, 256, TRUE);
        const int32_t d = lstrlenW(description);
        const int32_t p = lstrlenW(kind->filterPattern[i]);
        // The sum counts both texts, their two NULs and the closing NUL. With at 0, a description
        // of 12 characters and a pattern of 5, it is 20: the texts and their NULs fill 0 to 18 and
        // the closing NUL goes to 19. A pair that would not fit is dropped whole.
        if (at + d + 1 + p + 1 + 1 > PG_FILE_PATH_CCH) break;
        // lstrcpynW counts the terminator, hence d + 1; the next pair starts right after that NUL.
        lstrcpynW(out + at, description, d + 1);
        at += d + 1;
        lstrcpynW(out + at, kind->filterPattern[i], p + 1);
        at += p + 1;
        // The closing NUL is written after each pair and overwritten by the next one, so the list
        // is properly ended wherever the loop stops.
        out[at] = 0;
    }
}

}  // namespace

// ---------------------------------------------------------------- kinds

const PgFileDialogKind* PgGetFileDialogKind(const DialogRecord* dialog) {
    if (dialog == nullptr) return nullptr;
    // A dialog may carry several of these flags; the table order, not the bit order, picks the
    // kind.
    for (const PgFileDialogKind& kind : kKinds)
        if ((dialog->flags & kind.flag) != 0) return &kind;
    return nullptr;
}

int PgIsFileDialog(const DialogRecord* dialog) {
    if (dialog == nullptr) return 0;
    // DLG_FILE_CHOICE is not in this mask. A dialog with only that flag has a kind in the table,
    // yet answers 0 here and counts as plain in PgIsPlainDialog.
    constexpr uint16_t kFileKinds = DLG_FILE_OPEN | DLG_FILE_RESTORE | DLG_FILE_BITMAP | DLG_FILE_OPTION_SAVE |
                                    DLG_FILE_OPTION_REFER | DLG_FILE_SAVE | DLG_FILE_MIDFILES;
    return (dialog->flags & kFileKinds) != 0 ? 1 : 0;
}

// A null dialog counts as plain, because PgIsFileDialog answers 0 for it.
int PgIsPlainDialog(const DialogRecord* dialog) { return PgIsFileDialog(dialog) != 0 ? 0 : 1; }

const WCHAR* PgGetFileFilterPattern(const DialogRecord* dialog) {
    if (dialog == nullptr) return kRst;
    if ((dialog->flags & DLG_FILE_CHOICE) != 0) {
        if (dialog->window == nullptr) return kQmm;
        const LRESULT pick = SendDlgItemMessageW(dialog->window, kFileTypeCombo, CB_GETCURSEL, 0, 0);
        // CB_GETCURSEL gives -1 when nothing is selected, which falls back to the first pattern
        // just as entry 0 does.
        return pick <= 0 ? kQmm : kAll;
    }
    if ((dialog->flags & DLG_FILE_BITMAP) != 0) return kBmp;
    if ((dialog->flags & (DLG_FILE_OPTION_SAVE | DLG_FILE_OPTION_REFER)) != 0 ||
        dialog->templateId == kOptionFileDialog)
        return kQpo;
    return kRst;
}

// The text is an extension with its dot, compared without regard to case. For ".RST" against
// "*.rst", text[1] 'R' meets pattern[2] 'r', and so on to index 3; text[4] must then be the end,
// so ".rstx" is refused.
int PgHasFilterExtension(const DialogRecord* dialog, const WCHAR* text) {
    const WCHAR* pattern = PgGetFileFilterPattern(dialog);
    // With *.* any text passes, even null or a name without an extension, so this test must come
    // before the null check.
    if (lstrcmpW(pattern, kAll) == 0) return 1;
    if (text == nullptr || text[0] != TEXT('.')) return 0;
    for (int i = 1; i < 4; ++i)
        if (text[i] == 0 || PgFoldCase(text[i]) != PgFoldCase(pattern[i + 1])) return 0;
    return text[4] == 0 ? 1 : 0;
}

// ---------------------------------------------------------------- last folders

const WCHAR* PgGetLastFolderKey(const DialogRecord* dialog) {
    // The result is also null for kinds that remember no folder: the option save and the
    // intermediate files.
    const PgFileDialogKind* kind = PgGetFileDialogKind(dialog);
    return kind != nullptr ? kind->folderKey : nullptr;
}

void PgSaveLastFolder(DriverContext* ctx, DialogRecord* dialog, const WCHAR* path) {
    const WCHAR* key = PgGetLastFolderKey(dialog);
    const WCHAR* ini = ctx != nullptr ? OptGetSettingsIniPath(ctx) : nullptr;
    const WCHAR* section = ctx != nullptr ? PrnGetSettingsSection(ctx) : nullptr;
    if (key == nullptr || path == nullptr || ini == nullptr || ini[0] == 0 || section == nullptr) return;
    WCHAR folder[PG_FILE_PATH_CCH];
    lstrcpynW(folder, path, PG_FILE_PATH_CCH);
    // When no folder can be cut from the path, nothing is written and the folder stored earlier
    // stays.
    if (!PgCutToFolder(folder)) return;
    StgIniWriteString(section, key, folder, ini);
}

int32_t PgLoadLastFolder(DriverContext* ctx, DialogRecord* dialog, WCHAR* out) {
    if (out == nullptr) return 0;
    out[0] = 0;
    const WCHAR* key = PgGetLastFolderKey(dialog);
    const WCHAR* ini = ctx != nullptr ? OptGetSettingsIniPath(ctx) : nullptr;
    const WCHAR* section = ctx != nullptr ? PrnGetSettingsSection(ctx) : nullptr;
    if (key == nullptr || ini == nullptr || ini[0] == 0 || section == nullptr) return 0;
    // The result is the length read; 0 tells PgPrepareFileDialog to use the default folder
    // instead.
    return static_cast<int32_t>(StgIniReadString(section, key, TEXT(""), out, PG_FILE_PATH_CCH, ini));
}

// ---------------------------------------------------------------- preparing and running

void PgPrepareFileDialog(DriverContext* ctx, DialogRecord* dialog, OPENFILENAMEW* ofn) {
    const PgFileDialogKind* kind = PgGetFileDialogKind(dialog);
    if (ctx == nullptr || kind == nullptr || ofn == nullptr) return;
    // The caller must have pointed title, initial folder, filter and file at writable buffers of
    // PG_FILE_PATH_CCH characters; the casts only undo the const of the structure's members. The
    // intermediate-files branch sets lpstrFilter to null, so the pointers must be set again before
    // the structure is prepared another time.
    WCHAR* title = const_cast<WCHAR*>(ofn->lpstrTitle);
    WCHAR* folder = const_cast<WCHAR*>(ofn->lpstrInitialDir);
    WCHAR* filter = const_cast<WCHAR*>(ofn->lpstrFilter);
    WCHAR* file = ofn->lpstrFile;
    title[0] = 0;
    folder[0] = 0;
    file[0] = 0;
    filter[0] = 0;
    filter[1] = 0;
    // This replaces whatever flags the caller had set. Hook and template are enabled without
    // OFN_EXPLORER, which gives the old-style dialog, where several picked names are separated by
    // spaces.
    ofn->Flags = OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE;
    // Short names contain no spaces, so the space can serve as the separator between several
    // names.
    if (dialog->templateId == 4001) ofn->Flags |= OFN_ALLOWMULTISELECT | OFN_NOLONGNAMES;
    // This kind has no pattern in the table, so it must return before the code below copies
    // filterPattern[0].
    if (kind->flag == DLG_FILE_MIDFILES) {
        ofn->lpstrFilter = nullptr;
        ofn->lpstrDefExt = nullptr;
        midfiles_folder(ctx, folder);
        return;
    }
    if (kind->titleString != 0) StgLoadUiString(ctx, kind->titleString, title, PG_FILE_PATH_CCH, TRUE);
    build_filter(ctx, kind, filter);
    WCHAR bound[PG_FILE_PATH_CCH];
    bound_path(ctx, kind, bound);
    if (bound[0] == 0) {
        // Nothing picked yet: the pattern, in the last folder.
        lstrcpynW(file, kind->filterPattern[0], PG_FILE_PATH_CCH);
        if (PgLoadLastFolder(ctx, dialog, folder) == 0) default_folder(folder);
        return;
    }
    lstrcpynW(file, bound, PG_FILE_PATH_CCH);
    // An option file about to be saved need not exist yet, so its folder is used without the test.
    // For other kinds a missing file keeps its name in the edit, but the dialog opens in the
    // default folder.
    if (kind->flag == DLG_FILE_OPTION_SAVE || PgFileExists(bound) == 1) {
        lstrcpynW(folder, bound, PG_FILE_PATH_CCH);
        if (PgCutToFolder(folder)) return;
    }
    default_folder(folder);
}

// The picked path is read from path after the dialog closes and is not copied there from
// ofn->lpstrFile, so both should name the same buffer, with room for PG_FILE_PATH_CCH characters.
int PgShowFileDialog(DriverContext* ctx, DialogRecord* dialog, OPENFILENAMEW* ofn, WCHAR* path) {
    const PgFileDialogKind* kind = PgGetFileDialogKind(dialog);
    if (ctx == nullptr || kind == nullptr || ofn == nullptr || path == nullptr) return 0;
    const BOOL ok = kind->save != 0 ? GetSaveFileNameW(ofn) : GetOpenFileNameW(ofn);
    // The intermediate-files kind returns here: no item, last folder or picked path is touched,
    // and the caller handles the choice.
    if (kind->flag == DLG_FILE_MIDFILES) return ok;
    if (!ok) {
        // Cancelling leaves the extended error at 0; only a real dialog failure forces the rule
        // dialog guard to be cleared.
        if (CommDlgExtendedError() != 0) PgClearRuleDialogGuard(ctx, 0, 0, 0, 1);
        return 0;
    }
    path[PG_FILE_PATH_CCH - 1] = 0;
    if (kind->boundOverlayPath != 0) {
        if (ItemRecord* item = OptFindItem(ctx, ITEM_wdmOvlPath)) OptSetItemText(ctx, item, path);
    } else if (kind->flag == DLG_FILE_CHOICE) {
        // The profile dialogs' file edit may have no item: its text is
        // held by the shared core.
        OptSetCmmEntryText(ctx, CMM_TEXT_FILE, path);
    } else if (kind->boundControl != 0) {
        PrnSetControlIdItemText(ctx, kind->boundControl, path);
    }
    int32_t offset = ofn->nFileOffset;
    // An offset outside the buffer becomes 0, which also keeps the look at path[offset - 1] below
    // within bounds.
    if (offset < 0 || offset >= PG_FILE_PATH_CCH) offset = 0;
    if (kind->flag != DLG_FILE_OPTION_SAVE) {
        if (offset > 0 && path[offset - 1] == TEXT(' ')) {
            // Several names: the folder is what comes before them.
            WCHAR folder[PG_FILE_PATH_CCH];
            // The count includes the terminator, so offset - 1 characters are copied and the
            // separating space is left out. For "C:\d A.RST B.RST" the offset is 5, four
            // characters give "C:\d", and the added backslash makes it "C:\d\" before
            // PgSaveLastFolder cuts it to a folder.
            lstrcpynW(folder, path, offset);
            if (offset < PG_FILE_PATH_CCH - 1) lstrcatW(folder, TEXT("\\"));
            PgSaveLastFolder(ctx, dialog, folder);
        } else {
            PgSaveLastFolder(ctx, dialog, path);
        }
    }
    if (UiWorkArea* ui = PgGetUiWorkArea(ctx)) lstrcpynW(ui->pickedFilePath, path, PG_FILE_PATH_CCH);
    FmSetPickedFileNameOffset(ctx, offset);
    return ok;
}

// The pointer leads into the context's work area, so the text changes with the next pick and must
// not be freed by the caller.
const WCHAR* FmGetPickedFilePath(DriverContext* ctx) {
    UiWorkArea* ui = PgGetUiWorkArea(ctx);
    return ui != nullptr ? ui->pickedFilePath : TEXT("");
}

void FmSetPickedFileNameOffset(DriverContext* ctx, int32_t offset) {
    if (UiWorkArea* ui = PgGetUiWorkArea(ctx))
        ui->pickedFileNameOffset = offset >= 0 && offset < PG_FILE_PATH_CCH ? offset : 0;
}

int32_t FmGetPickedFileNameOffset(DriverContext* ctx) {
    UiWorkArea* ui = PgGetUiWorkArea(ctx);
    return ui != nullptr ? ui->pickedFileNameOffset : 0;
}

// ---------------------------------------------------------------- files

void PgShowSaveFailure(DriverContext* ctx, HWND owner) {
    if (ctx == nullptr) return;
    uint32_t result = OptGetRestoreResult(ctx);
    // A code the system has no text for is said as no code at all: the
    // file could not be written.
    WCHAR probe[PG_FILE_PATH_CCH];
    // Only codes above RST_LOCK_MISMATCH are looked up as system errors; the driver's own codes
    // lie at or below it.
    if (result > RST_LOCK_MISMATCH &&
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, result,
                       MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), probe, PG_FILE_PATH_CCH, nullptr) == 0)
        result = RST_OK;
    if (result <= RST_LOCK_MISMATCH) {
        // No code at all: the file could not be written.
        const uint32_t own = result == RST_OK ? RST_UNREADABLE : result;
        WCHAR text[PG_FILE_PATH_CCH] = {};
        // RST_VERSION_MISMATCH selects the first string and each following code the next, so the
        // string ids must keep the order of the codes.
        StgLoadUiString(ctx, PG_MSG_RESTORE_RESULT_FIRST + own - RST_VERSION_MISMATCH, text, PG_FILE_PATH_CCH, TRUE);
        const WCHAR* name = OptGetPrinterName(ctx);
        MessageBoxW(owner, text, name != nullptr ? name : TEXT(""), MB_ICONWARNING);
        return;
    }
    PgShowSystemError(ctx, result, owner);
}

// Existence here means that the file can be opened for reading. A folder, or a file that denies
// access, answers 0; sharing read and write lets a file that others have open still pass if they
// share it too.
int PgFileExists(const WCHAR* path) {
    if (path == nullptr || path[0] == 0) return 0;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    CloseHandle(file);
    return 1;
}

namespace {

// The mark is written into the listed settings files themselves, not into the settings INI that
// lists them.
const WCHAR kMarkSection[] = TEXT("QUMA");
const WCHAR kMarkKey[] = TEXT("USED");

// Marks every file the preset and quality entries name.
void mark_listed_files(DriverContext* ctx, const WCHAR* ini, const WCHAR* section, const WCHAR* mark) {
    for (int list = 0; list < 2; ++list) {
        const int32_t count = list == 0 ? StgGetPresetCount(ctx) : StgGetQualityCount(ctx);
        for (int32_t i = 0; i < count && i < 256; ++i) {
            WCHAR key[64];
            if (list == 0)
                StgFormatPresetKey(key, 64, static_cast<uint32_t>(i), PRESET_KEY_FILE);
            else
                StgFormatQualityKey(key, 64, static_cast<uint32_t>(i));
            WCHAR file[MAX_PATH] = {};
            StgIniReadString(section, key, TEXT(""), file, MAX_PATH, ini);
            // Entries whose file is gone are skipped, so no mark is written for them.
            if (file[0] != 0 && PgFileExists(file) == 1) StgIniWriteString(kMarkSection, kMarkKey, mark, file);
        }
    }
}

}  // namespace

// Instead of comparing path texts, this marks every listed file, looks for the mark through the
// given path, then resets the marks. The same file is thus recognised even when the list spells
// its path differently.
int PgIsSettingsFileInUse(DriverContext* ctx, const WCHAR* path) {
    if (ctx == nullptr || path == nullptr || path[0] == 0) return 0;
    const WCHAR* ini = OptGetSettingsIniPath(ctx);
    const WCHAR* section = PrnGetSettingsSection(ctx);
    if (ini == nullptr || ini[0] == 0 || section == nullptr) return 0;
    mark_listed_files(ctx, ini, section, TEXT("1"));
    const int used = PgFileExists(path) == 1 && StgIniReadInt(kMarkSection, kMarkKey, 0, path) == 1 ? 1 : 0;
    // The reset must follow the read and must run whatever the answer was, since a mark left at 1
    // would make a file look in use after it has left the lists.
    mark_listed_files(ctx, ini, section, TEXT("0"));
    return used;
}
