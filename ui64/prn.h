// The printer interface library (qumaui): its private map.
//
// The exports of ui_exports.cpp forward to the bodies below; everything else
// here serves those bodies and, later, the property-page engine. Functions
// answer 1/0, a count, or a pointer/null as each says; none shows a message
// unless it says so. Contexts come from the shared core and are released
// before a body returns. Process state of this library: the module handle
// (prn_entry.cpp); the set-up switch lives in the core, per thread.
#pragma once

#include <cstdint>

#include "compstui.h"
#include "option/option.h"
#include "settings/settings.h"
#include "settings/stg_job_control.h"
#include "settings/stg_ui_strings.h"
#include "winddiui.h"
#include "windows.h"

// ================================================================ prn_entry.cpp
//
// Process attach and detach, the contexts of the entries, the environment
// items, direct device-mode readers, platform and printer queries and the
// job-control shortcuts.

// The body of DllMain: attach keeps the module handle and sets up the core's
// process state (cache locks, platform answers); detach frees the compiled
// models, then every parked context, then the locks and the mutex handle.
// TRUE for every reason.
BOOL PrnDllMain(HINSTANCE module, DWORD reason, LPVOID reserved);
// The module handle of the last attach (null before).
HINSTANCE PrnGetModuleHandle();

// The set-up switch: while it is 1 on a thread, the contexts that thread
// creates keep their settings in the common settings directory. It is per
// thread (another thread's contexts are never moved). Set it with
// PrnSetupScope, which puts the previous value back on every return path.
using PrnSetupScope = OptCommonSettingsScope;
uint32_t PrnIsSetupInProgress();

// Who creates a context, and with what (the context-parameter table).
enum PrnContextCaller : uint32_t {
    PRN_CTX_SHEET,              // document and device sheets: mode UI, the fetched record, parked in cache 2
    PRN_CTX_DOCPROPS_NO_UI,     // document properties without a sheet: sub-kind = the caller's fMode
    PRN_CTX_DEVCAPS,            // capability list queries: cache 1
    PRN_CTX_CONVERT_INSTALLED,  // device-mode conversion of an installed or client printer
    PRN_CTX_CONVERT_SETUP,      // device-mode conversion running a set-up
    PRN_CTX_EVENTS,             // print query, upgrade, printer events
    PRN_CTX_CALLER_COUNT
};
struct PrnContextParams {
    uint16_t flags;        // OptCreateContextEx flags
    uint32_t mode;         // mode word
    BOOL subKindOfCaller;  // the sub-kind is the caller's (else 0)
    BOOL takesInfo;        // the caller passes its PRINTER_INFO_2W (else none)
    uint16_t releaseHow;   // OptReleaseContext how
};
const PrnContextParams* PrnGetContextParams(PrnContextCaller caller);
// A context as the table's row says (printer passed twice); null on failure
// or for an unknown caller. info and subKind are used only where the row
// takes them.
DriverContext* PrnCreateContextFor(PrnContextCaller caller, HANDLE printer, uint32_t subKind,
                                   const PRINTER_INFO_2W* info);
void PrnReleaseContextFor(PrnContextCaller caller, DriverContext* ctx);
// The three thin wrappers and the release.
DriverContext* PrnCreateContextWithFlags(HANDLE printer, uint16_t flags, uint32_t mode);
DriverContext* PrnCreateContextForInfo(HANDLE printer, uint32_t mode, const PRINTER_INFO_2W* info);
DriverContext* PrnCreateContextWithSubKind(HANDLE printer, uint32_t mode, uint32_t subKind,
                                           const PRINTER_INFO_2W* info);
void PrnReleaseContext(DriverContext* ctx, uint16_t how);

// Environment items 705-722 (device-mode bytes 1218-1235): the byte, and
// the pair of setters (0 and 1). Other ids read 0 and set nothing (answer 0).
constexpr uint16_t PRN_ENV_FIRST = 705;
constexpr uint16_t PRN_ENV_LAST = 722;
uint8_t PrnGetEnvItem(const DriverContext* ctx, uint16_t id);
BOOL PrnClearEnvItem(DriverContext* ctx, uint16_t id);
BOOL PrnSetEnvItem(DriverContext* ctx, uint16_t id);

// Direct readers of a caller's device mode (no context). Each reads only
// inside dmSize + dmDriverExtra bytes and answers 0 (null) otherwise.
uint8_t PrnGetMachineTypeByte(const DEVMODEW* devmode);  // byte 810 (items 234-241)
uint8_t PrnGetNupPostKind(const DEVMODEW* devmode);      // byte 446 (item 91)
int16_t PrnGetDevmodeColor(const DEVMODEW* devmode);     // dmColor
// The private part, 220 bytes after the start; null for null, a public part
// of another size or no private bytes.
BYTE* PrnGetPrivateDevmodePart(DEVMODEW* devmode);

// Platform and printer queries.
BOOL PrnIsOsAfterNt5();
BOOL PrnIsWin2000BeforeSp4();
BOOL PrnIsWin2000Sp4();
// The process's image is the Windows directory's explorer.exe (no case).
BOOL PrnIsShellProcess();
// The printer's PRINTER_INFO_2W can be read and names no server.
BOOL PrnIsLocalPrinter(HANDLE printer);
// info is given and names a server.
BOOL PrnIsConnectionInfo(const PRINTER_INFO_2W* info);
// Whether the name "QUMAPrinterName" recorded differs from the record's.
BOOL PrnHasPrinterNameChanged(HANDLE printer, const PRINTER_INFO_2W* info);
// Printer data "AdminChange" (4 bytes) reads and is not 0; *out (may be
// null) := the value (0 when unreadable).
BOOL PrnReadAdminChange(HANDLE printer, DWORD* out);
// The printer's name into buffer when shorter than cch; 0 otherwise
// (buffer untouched).
BOOL PrnGetPrinterNameInto(HANDLE printer, WCHAR* buffer, DWORD cch);
// qdmDspUnit is millimetres and dmPaperSize is DMPAPER_USER.
BOOL PrnIsMetricCustomSize(const DriverContext* ctx);
// Build-step switches 1-8 (only 1 is on); any other index is off.
BOOL PrnIsBuildStepSwitchOn(uint32_t index);
BOOL PrnIsGenericTrayLabelSwitchOn();

// Job-control shortcuts: one StgJobControlDispatch each.
DWORD PrnJobControlNoOp(DriverContext* ctx);           // 0x30001
DWORD PrnJobControlOpenSession(DriverContext* ctx);    // 0x10004
DWORD PrnJobControlCloseSession(DriverContext* ctx);   // 0x20008
DWORD PrnJobControlFetchItems(DriverContext* ctx, uint32_t mask);  // 0x100
DWORD PrnJobControlSendItems(DriverContext* ctx, uint32_t mask);   // 0x200
DWORD PrnJobControlClearItems(DriverContext* ctx, uint32_t mask);  // 0x400

// ================================================================ prn_entry_bodies.cpp
//
// The bodies the twelve exports forward to.

LONG PrnDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam);
LONG PrnDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam);
LONG PrnDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW out, PDEVMODEW in, DWORD fMode);
LONG PrnAdvancedDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW out, PDEVMODEW in);
BOOL PrnPrinterProperties(HWND window, HANDLE printer);
BOOL PrnConvertDevMode(LPWSTR printerName, PDEVMODEW in, PDEVMODEW out, PLONG cbNeeded, DWORD fMode);
DWORD PrnDeviceCapabilities(HANDLE printer, PWSTR deviceName, WORD capability, PVOID output, PDEVMODEW devmode);
int PrnDocumentEvent(HANDLE printer, HDC dc, int event, ULONG cbIn, PVOID in, ULONG cbOut, PVOID out);
BOOL PrnDevQueryPrintEx(PDEVQUERYPRINT_INFO info);
BOOL PrnPrinterEvent(LPWSTR printerName, int event, DWORD flags, LPARAM lParam);
BOOL PrnUpgradePrinter(DWORD level, LPBYTE info);

// The windowless path of the document properties: cbOut := 1236; fMode 0
// or no output device mode answer 1236. (The merge and write-back of the
// other modes come with the document-property work: -1 until then.)
LONG PrnMergeDocumentPropertiesNoUi(DOCUMENTPROPERTYHEADER* header, const PRINTER_INFO_2W* info, BOOL nameChanged);
// A header on the stack (48 bytes, cbOut 0); DM_PROMPT runs the sheet through
// the property-sheet host with PrnDocumentPropertySheets (its result), else
// the windowless path with no record and the name-changed flag 1.
LONG PrnRunDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW out, PDEVMODEW in,
                              DWORD fMode);

// ================================================================ prn_seams.cpp
//
// Steps whose own work comes later. Each answers as a printer with nothing
// pending would (the settings preparation, the rename follow-up, the
// server lists, the bidirectional decision), or failure.

// Settings preparation before an entry: 1 (nothing to prepare).
BOOL PrnPreparePrinterSettings(HANDLE printer, uint32_t mode, const PRINTER_INFO_2W* info);
// PrnPreparePrinterSettings (printer, 1, null).
BOOL PrnPrepareForEntry(HANDLE printer);
// Nothing to carry over: 1.
BOOL PrnFollowPrinterRename(DriverContext* ctx);
// No server lists pending: 1.
BOOL PrnApplyPendingServerLists(DriverContext* ctx);
// No decision to take: 1.
BOOL PrnDecideBidiConfiguration(DriverContext* ctx, HWND window);
// Printer data "ClientName" (up to 260 characters) reads and is not empty.
BOOL PrnHasClientNameData(HANDLE printer);
// The configuration-sync component's server type: not asked yet, so never
// kind 17 (0).
BOOL PrnIsServerKind17(HANDLE printer, const WCHAR* printerName);
// The full configuration synchronisation: not run (0).
BOOL PrnRunFullConfigSyncOnce(DriverContext* ctx);
// The document sheet's callback reasons (initialisation to destruction):
// -1 until the property sheets exist.
LONG PrnRunDocumentSheetReason(PPROPSHEETUI_INFO info, DOCUMENTPROPERTYHEADER* header);
// The windowless merge for fMode with DM_MODIFY/DM_UPDATE/DM_COPY: -1.
LONG PrnMergeAndWriteBackNoUi(DOCUMENTPROPERTYHEADER* header, const PRINTER_INFO_2W* info, BOOL nameChanged);

// ================================================================ pg_messages.cpp
//
// The page engine's message boxes and wait dialog.

struct MessageBoxRequest {
    uint16_t messageId;     // resource string of the body (a format when there is an argument)
    uint16_t captionId;     // resource string of the caption; 0 = the printer name
    uint16_t icon;          // MB_ICON*
    uint16_t buttons;       // MB_OK, MB_OKCANCEL, ...
    const WCHAR* prefix;    // before the body, or null
    uint16_t argumentKind;  // 1 one wide text, 2 u16 numbers (with an argument)
    uint16_t numberCount;   // 1-8 for kind 2
    const void* argument;   // the text or the numbers, or null
    const WCHAR* suffix;    // after the body, or null
};
constexpr uint16_t MSG_ARG_TEXT = 1;
constexpr uint16_t MSG_ARG_NUMBERS = 2;

// The MessageBoxW answer; 0 without a box for a null request, an argument of
// another kind, or kind 2 with count 0. The body: prefix CR LF CR LF, the
// message string with its fields filled, then CR LF CR LF suffix CR LF CR LF.
// Fields of the string are filled here, never by a printf-style formatter:
// "%s" takes the text (kind 1), "%u" "%d" "%i" "%x" "%X" the next number
// (kind 2, the count's first numbers, then 0), "%%" is "%"; any other "%"
// stays as it is.
int PgShowFormattedMessage(DriverContext* ctx, const MessageBoxRequest* request, HWND owner);
// Wrappers: caption the printer name, no prefix or suffix; a null owner is
// the active window.
int PgShowWarning(DriverContext* ctx, HWND owner, uint16_t stringId);
int PgAskOkCancel(DriverContext* ctx, HWND owner, uint16_t stringId);
int PgShowWarningButtons(DriverContext* ctx, HWND owner, uint16_t stringId, uint16_t buttons);
int PgShowWarningWithText(DriverContext* ctx, HWND owner, uint16_t stringId, const WCHAR* text);
int PgShowMessage(DriverContext* ctx, HWND owner, uint16_t stringId, uint16_t icon, uint16_t buttons);
// The wait dialog: template 4006 of the resource module, modeless, owned by
// the active window, titled with the printer name, the string in control
// 5005. Answers its window (null when it could not be made).
constexpr uint16_t WAIT_DIALOG_TEMPLATE = 4006;
constexpr int WAIT_DIALOG_TEXT_CONTROL = 5005;
HWND PgOpenWaitDialog(DriverContext* ctx, uint16_t stringId);
BOOL PgCloseWaitDialog(HWND window);

// ================================================================ pg_tables.cpp
//
// The n-up table and the finisher output-bin table.

struct NupRow {
    int32_t code;           // n-up code
    int32_t pagesPerSheet;  // pages on one sheet
};
// The five rows; *count (may be null) := 5.
const NupRow* PgGetNupTable(uint32_t* count);
struct FinisherBinRow {
    int16_t item;  // finisher-type item; -1 ends the table
    int16_t binA;  // bin code A, -1 none
    int16_t binB;  // bin code B, -1 none
};
// The first row whose item has a non-zero UI value, else the end row.
const FinisherBinRow* PgFindInstalledFinisherRow(const DriverContext* ctx);
// code is bin code B (column 32) or A (any other column) of a row; -1 (none)
// is never a bin code.
BOOL PgIsFinisherBinCode(int16_t code, int column);

// ================================================================ pg_sheet_host.cpp

// Loads "compstui.dll", calls "CommonPropertySheetUIW" (owner, callback,
// lParam, result) and frees it; -1 when the library or export is missing.
LONG PgCallCommonPropertySheetUI(HWND owner, PFNPROPSHEETUI callback, LPARAM lParam, DWORD* result);

// ================================================================ prn_folders.cpp
//
// Settings folders and file utilities. Paths are at most MAX_PATH characters
// with the terminator; a path that does not fit fails quietly.

// GetSystemWindowsDirectoryW into buffer; 1.
BOOL PrnGetSystemWindowsDirectory(WCHAR* buffer, DWORD size);
// The per-user settings directory, "\" and name; dst "" when the directory
// is missing or the whole does not fit size (with its terminator). A null
// dst or name, or size 0, leaves dst untouched. Answers dst.
WCHAR* PrnBuildUserSettingsPath(WCHAR* dst, DWORD size, const WCHAR* name, HANDLE printer);
// A path without a drive letter becomes the driver directory (which ends in
// "\") followed by it, when that fits; path is a MAX_PATH buffer. Answers path.
WCHAR* PrnResolveDriverRelativePath(WCHAR* path, DWORD size, DriverContext* ctx);
// StgExpandPathMacros in mode 0 (Windows and system directories).
BOOL PrnExpandSystemPath(WCHAR* path, DWORD size, DriverContext* ctx);
// The settings directory of a printer before a context exists: the common
// settings directory (a client connection when info names a server), or
// before Windows 2000 the system directory. Its length, 0 on failure.
DWORD PrnGetSettingsDirForPrinterInfo(WCHAR* buffer, DWORD size, HANDLE printer, const PRINTER_INFO_2W* info);
// The user's profile directory without a fallback.
BOOL PrnGetUserProfileDirectory(WCHAR* buffer, DWORD size, HANDLE printer);
// The user's low-integrity application-data folder through "shell32.dll"
// and "ole32.dll" loaded by name; 0 with the buffer untouched when it cannot
// be had or is not shorter than size.
BOOL PrnGetLocalAppDataLowDirectory(WCHAR* buffer, DWORD size);

// Creates the common settings directory of the printer (an existing one
// counts), makes it hidden and gives it its owner (Administrators) and the
// shared-folder rights. A folder that a print server named
// ("_QUMADirectoryClient") gets owner and rights only when this call created
// it; a reparse point in the folder's place gets nothing. Answers whether the
// folder is there.
BOOL PrnCreateCommonSettingsDir(DriverContext* ctx);
BOOL PrnCreateCommonSettingsDirForPrinter(HANDLE printer);
BOOL PrnCreateCommonSettingsDirForInfo(HANDLE printer, const PRINTER_INFO_2W* info);
// The shared-folder rights (protected DACL: SYSTEM and Administrators full
// control, Users may list and create in the folder and modify what is below
// it) on the folder, and unless flags bit 0 the file rights on every file
// directly in it (links and files with a second name skipped, subfolders
// left). 0 when the folder is not a directory of its own (a reparse point)
// or the descriptor cannot be built; else 1 whatever single entries answered.
BOOL PrnApplySharedFolderAccess(const WCHAR* path, DWORD flags);
// Administrators as the owner of the folder itself (never of its files;
// flags is not read). Same answers.
BOOL PrnApplyAdministratorsOwner(const WCHAR* path, DWORD flags);
// Owner and rights again on the common settings directory and its files;
// before Windows 2000 only the flags INI's file rights (made with one empty
// line when missing). 0 for a folder a print server named, else the rights
// step's answer.
BOOL PrnResetCommonSettingsSecurity(DriverContext* ctx);

// Deletes everything below the folder (the folder stays): links are removed,
// never followed; subfolders are emptied and removed. 1 when the folder was
// listed (single failures ignored); 0 when it is a link or cannot be listed.
BOOL PrnDeleteFolderTree(const WCHAR* folder);
// The default folder "_quma" of the system drive's root and all it holds;
// RemoveDirectoryW's answer, 0 when its tree cannot be listed.
BOOL PrnRemoveDefaultSettingsDir();
// Every match of the pattern's wildcard leaf (not links) gets the attributes
// NORMAL and, when that worked, is deleted. 1 when at least one attribute
// reset worked (the deletions' results are not looked at).
BOOL PrnDeleteMatchingFiles(const WCHAR* pattern);

// StgIniWriteString with the file's last-write time put back (a missing
// file is made first, so it keeps the time it was made at).
BOOL PrnIniWriteKeepTime(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file);
// Removes FILE_ATTRIBUTE_READONLY, keeping the other attributes; 1.
BOOL PrnClearReadOnly(const WCHAR* path);
// CreateDirectoryW; an existing folder counts; 0 for null.
BOOL PrnCreateDirectory(const WCHAR* path);
// StgSyncFileFromDriverDir with all five arguments.
BOOL PrnSyncDriverFile(const WCHAR* target, const WCHAR* sourceName, int mode, DriverContext* ctx, int timeMode);
// Copies source onto target (both with a drive letter). The same path: 1.
// Mode 1: an existing target stays (1). Other modes: 0 when both carry the
// same last-write time; else the old target is deleted first. Then
// StgCopyFile's answer; 0 without a source.
BOOL PrnCopyFileIfChanged(const WCHAR* target, const WCHAR* source, int mode);
