// The engine's file dialogs: the classic common file dialogs with a
// template of the UI resource module and a hook that checks the names,
// asks before overwriting or deleting, and turns the extra buttons New,
// Read and Delete of the restore-file template into actions that
// PgRunSubDialog performs once the dialog has closed.
//
// Runs on the thread that owns the owner window; all state is the
// context's (its work area's text buffer, acceptFlag and restore result,
// and UiWorkArea's fileDialogButton and picked path).
#pragma once

#include <cstdint>

#include "pg_engine.h"
// After the window headers pg_engine.h brings, which the dialogs' header needs.
#include "commdlg.h"

// Characters of each buffer of a file dialog (name, folder, title, filter)
// and of the picked path.
constexpr int32_t PG_FILE_PATH_CCH = 1025;
// Full paths (a folder and a name) of this many characters or more are
// refused with PG_MSG_BAD_NAME.
constexpr int32_t PG_FILE_PATH_LIMIT = 259;

// The messages of the file dialogs (UI resource strings).
constexpr uint16_t PG_MSG_READ_MISSING = 10023;     // the file to read does not exist (%s: the file)
constexpr uint16_t PG_MSG_BAD_NAME = 10024;         // not a valid file name, or too long
constexpr uint16_t PG_MSG_EXTENSION_REPLACED = 10025;
constexpr uint16_t PG_MSG_OVERWRITE = 10026;
constexpr uint16_t PG_MSG_DELETE_MISSING = 10027;
constexpr uint16_t PG_MSG_DELETE_CONFIRM = 10028;
constexpr uint16_t PG_MSG_FILE_UNUSABLE = 10043;
constexpr uint16_t PG_MSG_TOO_MANY_FILES = 10049;
constexpr uint16_t PG_MSG_OPTION_EXTENSION = 10060;
constexpr uint16_t PG_MSG_READ_ONLY = 374;
constexpr uint16_t PG_MSG_IN_USE = 375;
// A save that failed with the restore engine's own result 1, 2 or 3
// (version, unreadable, locks): the driver's texts, never a system text.
constexpr uint16_t PG_MSG_RESTORE_RESULT_FIRST = 19001;
// A save whose export package has no folder of its own (it cannot be made,
// or a link lies on its way): the settings file is written, the package not.
constexpr uint16_t PG_MSG_PACKAGE_REFUSED = 19004;
constexpr uint16_t PG_STR_NESTED_SHEET_CAPTION = 5001;

// The extra buttons of the file-dialog templates and their other controls.
constexpr WORD PG_FILE_BUTTON_NEW = 5001;
constexpr WORD PG_FILE_BUTTON_READ = 5002;
constexpr WORD PG_FILE_BUTTON_DELETE = 5003;
constexpr WORD PG_FILE_BUTTON_DEFAULT_FOLDER = 2887;
constexpr WORD PG_FILE_CHECK_ALL_PRINTERS = 2897;

// What decides a file dialog's behaviour: the first flag of the dialog in
// the order of the rows (0x4400 runs as 0x4000).
struct PgFileDialogKind {
    uint16_t flag;
    int32_t save;                 // GetSaveFileNameW, else GetOpenFileNameW
    uint16_t filterString[2];     // description strings of the filter pairs (0: none)
    const WCHAR* filterPattern[2];
    uint16_t titleString;         // 0: no title
    uint16_t boundControl;        // the control whose item holds the picked path (0: none)
    int32_t boundOverlayPath;     // the picked path is wdmOvlPath
    const WCHAR* folderKey;       // last-folder key of the printer's section, or null
};
// The row of the dialog's kind; null for a dialog that is no file dialog.
const PgFileDialogKind* PgGetFileDialogKind(const DialogRecord* dialog);

int PgIsFileDialog(const DialogRecord* dialog);
int PgIsPlainDialog(const DialogRecord* dialog);
// The dialog's pattern: "*.qmm" for the colour-profile kind while its
// file-type combo (1136 of dialog->window) shows the first entry, else
// "*.*"; "*.bmp" for bitmaps; "*.qpo" for option files and dialog 1037;
// "*.rst" for any other.
const WCHAR* PgGetFileFilterPattern(const DialogRecord* dialog);
// 1 when the text is "." followed by the pattern's three-letter extension
// (either case) and nothing more; always 1 while the pattern is "*.*".
int PgHasFilterExtension(const DialogRecord* dialog, const WCHAR* text);

// Fills the OPENFILENAMEW of PgRunSubDialog (its four buffers of
// PG_FILE_PATH_CCH characters already in place): title, flags, filter,
// start name and initial folder.
void PgPrepareFileDialog(DriverContext* ctx, DialogRecord* dialog, OPENFILENAMEW* ofn);
// Runs the system dialog of the kind; on success stores the picked path
// (bound item, last folder, the picked-path buffer). The dialog's answer.
int PgShowFileDialog(DriverContext* ctx, DialogRecord* dialog, OPENFILENAMEW* ofn, WCHAR* path);
// The folder part of path (cut at its last backslash, kept for a drive's
// root "C:\") under the kind's last-folder key; nothing without a key or a
// backslash.
void PgSaveLastFolder(DriverContext* ctx, DialogRecord* dialog, const WCHAR* path);
// The stored last folder into out (PG_FILE_PATH_CCH characters); the
// characters read, 0 without a key or a stored folder.
int32_t PgLoadLastFolder(DriverContext* ctx, DialogRecord* dialog, WCHAR* out);
const WCHAR* PgGetLastFolderKey(const DialogRecord* dialog);

UINT_PTR CALLBACK PgFileDialogHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// 1 when path is one of the files this printer's preset or quality entries
// name: every listed file gets "USED" = "1" in its section "QUMA", the asked
// file's mark is read, and every listed file gets "USED" = "0" again. Files
// that do not exist are not created.
int PgIsSettingsFileInUse(DriverContext* ctx, const WCHAR* path);

// The box of a failed save: the driver's own text for the restore results
// 1-3 (and for none at all: the file could not be written), the system's
// text for any other, a system error code.
void PgShowSaveFailure(DriverContext* ctx, HWND owner);

// The path of the last file picked through a file dialog of the context
// ("" before the first) and the offset of its file name.
const WCHAR* FmGetPickedFilePath(DriverContext* ctx);
void FmSetPickedFileNameOffset(DriverContext* ctx, int32_t offset);
int32_t FmGetPickedFileNameOffset(DriverContext* ctx);
