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

// windows.h first: the platform's other headers build on its types.
#include "windows.h"
#include "compstui.h"
#include "option/opt_devmode.h"
#include "option/opt_helpers.h"
#include "option/opt_undo.h"
#include "option/option.h"
#include "settings/settings.h"
#include "settings/stg_job_control.h"
#include "settings/stg_secrets.h"
#include "settings/stg_ui_strings.h"
#include "winddiui.h"
#include "winsplp.h"

// ================================================================ prn_entry.cpp
//
// Process attach and detach, the contexts of the entries, the environment
// items, direct device-mode readers, platform and printer queries and the
// job-control shortcuts.

// The body of DllMain: attach keeps the module handle, sets up the core's
// process state (cache locks, platform answers) and registers this library's
// variants with the core; detach withdraws them, frees the compiled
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
// The key (printer-data value name or INI key) of an item in the static item
// table; null when the item has none.
const WCHAR* PrnGetStaticItemKey(uint16_t item);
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

// ================================================================ the twelve bodies
//
// The bodies the twelve exports forward to, each in the file of its work.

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

// ================================================================ prn_docprops.cpp
//
// The document properties without a window. DrvDocumentProperties: fMode 0
// or no output answer 1236; otherwise the settings check, then
// PrnRunDocumentProperties, whose positive answer is IDOK and 0 IDCANCEL
// (negative ones pass). DrvAdvancedDocumentProperties: the same with fMode
// DM_PROMPT | DM_COPY | DM_ADVANCED, answering 1 or 0. DrvDocumentPropertySheets:
// with a PROPSHEETUI_INFO the sheet callback, without one the windowless
// path below (both after the printer check).

// The windowless path: fMode 0 or no output device mode answer 1236 (and
// cbOut := 1236). An output asked for (DM_UPDATE or DM_COPY) whose cbOut
// is below 1236: -1 (PrnCallerOutputHoldsDevmode), nothing written.
// Otherwise cbOut := 1236, a context of the document-properties kind
// (sub-kind fMode; none, or no compiled model: -1), its stored device mode
// checked (PrnCheckContextDevmode), the environment items of the call set,
// with DM_MODIFY and an input device mode the input merged with fMode |
// 0x22000008 within the bytes it holds (PrnMergeCallerDevmode with
// PrnCallerInputBytes; a refused input: -1, ERROR_INVALID_PARAMETER,
// nothing written), and with DM_UPDATE or DM_COPY the result copied to the
// output (PrnCopyDevmodeToCaller). 1.
LONG PrnMergeDocumentPropertiesNoUi(DOCUMENTPROPERTYHEADER* header, const PRINTER_INFO_2W* info, BOOL nameChanged);
// A header on the stack (48 bytes, cbOut 0); DM_PROMPT runs the sheet through
// the property-sheet host with PrnDocumentPropertySheets (its result), else
// the windowless path with no record and the name-changed flag 1.
LONG PrnRunDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW out, PDEVMODEW in,
                              DWORD fMode);
// The context's device mode: rebuilt from the model (and the stored
// settings started again) when it is not 1236 bytes or its private part is
// neither valid nor an older convertible version; an older one is upgraded;
// a valid one stays.
void PrnCheckContextDevmode(DriverContext* ctx);
// The bytes of the caller's input device mode (pdmIn) the driver may read: its
// dmSize + dmDriverExtra, and when it starts inside the output buffer no
// more than that buffer holds from there (cbOut; 0 counts as 1236). 0
// without an input.
size_t PrnCallerInputBytes(const DOCUMENTPROPERTYHEADER* header);
// The output buffer, when an output is asked for (DM_UPDATE or DM_COPY),
// holds this driver's whole device mode: cbOut of 1236 or more, or 0 (the
// legacy entries, whose callers size the output by the size answer).
// FALSE with ERROR_INSUFFICIENT_BUFFER otherwise.
BOOL PrnCallerOutputHoldsDevmode(const DOCUMENTPROPERTYHEADER* header);
// The sheet state's output device mode receives the context's device mode
// whole: 1236 bytes with this driver's header (dmSpecVersion 0x401, dmSize
// 220, dmDriverExtra 1016, the signature, model tag, private size and model
// version of this model, the section offsets), whatever sizes the input
// named. Nothing without DM_UPDATE or DM_COPY in
// sheetModeFlags; with DM_COPY the capability block is refreshed and the
// common block cleared first; the identity items (0x389F) are cleared.
// With DM_COPY or a document-properties context the output's DM_COLLATE and
// dmCollate follow the sort switch while collation is possible (unless an
// input asking for collation decides: Windows 2000 before SP4, or
// qdmCallSrc not 1), else are cleared; with DM_UPDATE alone the context's
// own device mode gets that adjustment. 1.
BOOL PrnCopyDevmodeToCaller(DriverContext* ctx);

// ================================================================ prn_convert.cpp
//
// Device-mode conversion (DrvConvertDevMode). The standard conversions:
// CDM_CONVERT into an output whose own sizes fit the needed size,
// CDM_CONVERT351 into the 188 + 1016-byte layout (spec version 0x320,
// driver version 0x350), CDM_DRIVER_DEFAULT into 1236 bytes; a small or
// missing output sets the needed size and ERROR_INSUFFICIENT_BUFFER, a
// refused copy ERROR_INVALID_PARAMETER. Then the driver default (model
// defaults for a client or a printer set up before; the first-use set-up
// under the settings mutex otherwise, with the server's device mode and
// the stamps) and, after CDM_CONVERT, the settings upgrade of a printer
// with a settings INI. Other fMode values answer FALSE without an error.

// 0 failure (last error set), 1 converted (*cbNeeded := the bytes), 2
// continue (CDM_DRIVER_DEFAULT with room, or another fMode).
int PrnConvertDevmodeStandard(LPWSTR printerName, const DEVMODEW* in, DEVMODEW* out, PLONG cbNeeded, DWORD fMode);
// -1 without a destination; with a template, the destination's header is
// made from the smaller public and private sizes of template and source
// and the source copied into it (1 when bytes were copied, else 0; a
// public size below 76 bytes answers 0 with the destination untouched);
// without one the source's own bytes are copied as they are (1).
int PrnCopyDevmodeSized(const DEVMODEW* source, const DEVMODEW* templ, DEVMODEW* destination);

// ================================================================ prn_doc_events.cpp
//
// Document events and the print query.

// Events 1, 2 and 13 answer 1; 5 (STARTDOC) the settings check, the choice
// texts (escape 122) and the job prompt, 1; 6 the settings check, 1; any
// other 0. Only the low 16 bits of the code count.
// DevQueryPrintEx: FALSE without a record, TRUE without a device mode;
// after the settings check a context (none: FALSE), the job's device mode
// merged with 0x8000008 (failure: FALSE) and the form lookup; TRUE.

// The stored print method (settings INI key of qdmPrnMethod) begins with
// "5" or "7".
BOOL PrnIsJobPromptSuppressedByPrintMethod(HANDLE printer);
// The integer "APIUseFlag" of the printer's section (0 when absent).
UINT PrnIsApiUseFlagSet(HANDLE printer);
// PrnFindJobForm on the job's device mode; TRUE (no job is held).
BOOL PrnCheckJobForm(PDEVQUERYPRINT_INFO info, DriverContext* ctx);
// A form record with room for its name.
struct PrnJobForm {
    FORM_INFO_1W form;
    WCHAR name[CCHFORMNAME];
};
// The job device mode's form: by its sizes within 1 mm (none: a custom size
// in out, 1), else by dmPaperSize as a 1-based position, else by the exact
// dmFormName. A form found goes into out and the device mode is normalised
// to it (sizes, dmPaperSize, DM_FORMNAME and dmFormName), 0; 2 without a
// form list or a match.
int PrnFindJobForm(HANDLE printer, DEVMODEW* dm, PrnJobForm* out);
// The printer's FORM_INFO_1W list (GlobalFree it) and its count, or null.
FORM_INFO_1W* PrnEnumPrinterForms(HANDLE printer, DWORD* count);

// ================================================================ pg_choice_texts.cpp
//
// The choice texts of escape 122 at the start of a document.

// Fills the three texts (strings 15000-15002 of the language library) and
// sends them with the end record, 2104 bytes, by ExtEscape 122 on dc; a
// missing library sends empty texts. The escape's answer is not used.
void PgSendChoiceTexts(HANDLE printer, HDC dc);
// text := "" then, when the language library loads, string id (at most
// limit characters with the terminator). Answers the characters loaded.
int PgLoadChoiceText(HANDLE printer, HMODULE* slot, UINT stringId, WCHAR* text, int limit);
// The library in *slot, loaded first while the slot is empty: the driver
// directory and the printer data "HelpFileName" with the extension "dll",
// as a data file (LOAD_LIBRARY_AS_DATAFILE). Nothing is loaded when the
// help file's name is not a leaf name (PgIsLeafFileName).
HMODULE PgLoadChoiceTextModule(HANDLE printer, HMODULE* slot);
// 1 when name is a non-empty file name without "\", "/", ":" or "..".
BOOL PgIsLeafFileName(const WCHAR* name);
void PgFreeModule(HMODULE module);

// ================================================================ prn_printer_events.cpp
//
// Printer events (DrvPrinterEvent) and the driver upgrade. Event 1 runs
// PrnOnAddConnection and 2 PrnOnDeleteConnection as the spooler itself
// (RevertToPrinterSelf, then ImpersonatePrinterClient with its token); 3
// PrnOnInitializePrinter; 4 PrnOnDeletePrinter. 2, 4 and other codes answer
// TRUE. DrvUpgradePrinter: level 1 with information only (else
// ERROR_INVALID_PARAMETER, FALSE); the upgrade-time printer data.

// The connection's set-up (kind 2) under the settings mutex; after a set-up
// that ran, the stamps and the per-user settings of the connection. FALSE
// when the printer cannot be opened or a step fails.
BOOL PrnOnAddConnection(LPWSTR printerName);
// The job-control component told (user code cleared, notices 2-5, 8-10)
// and the settings INI's "BatchInstallDone" 0 and "DrvInstVersion" "".
BOOL PrnOnDeleteConnection(LPWSTR printerName);
// The set-up (kind 1) of a printer not set up before (on Windows 2000 and
// later only without installation keys for it), as the spooler itself.
BOOL PrnOnInitializePrinter(LPWSTR printerName);
// The job-control component told (notices 256-258).
BOOL PrnOnDeletePrinter(LPWSTR printerName);

// ================================================================ prn_install_marks.cpp

// Places of the stamps: the common settings INI, the per-user one, the
// common one with the first-install time.
constexpr uint16_t PRN_STAMP_COMMON = 0;
constexpr uint16_t PRN_STAMP_USER = 1;
constexpr uint16_t PRN_STAMP_COMMON_FIRST = 2;
// On a terminal server only (elsewhere 1 at once): under the settings
// mutex, "DrvInstTime" (and for place 2 "DrvFirstInstTime") := the local
// time as 14 digits, "DrvInstType" := type, "DrvInstVersion" := the driver
// version text, in the printer's section of the place's settings INI. 0
// when the printer's name or the path cannot be had.
BOOL PrnWriteInstallStamps(HANDLE printer, uint16_t type, uint16_t place);
// The printer data "BatchInstallDone" reads (4 bytes) and is not 0.
BOOL PrnIsBatchInstallDone(HANDLE printer);
// "BatchInstallDone" := value as decimal text in section of file; 1 (0 for
// a null file or section).
BOOL PrnWriteBatchInstallDoneKey(const WCHAR* file, const WCHAR* section, int32_t value);

// ================================================================ prn_merge.cpp
//
// The library's merge of an incoming device mode and its steps of building
// one from nothing. The core takes this library's variants while the
// process runs as the interface library (CoreFlavour::Interface).

// The shared merge (OptMergeIncomingDevmode) of `incoming` (dmSize +
// dmDriverExtra bytes; null: the context's own device mode) with `flags`,
// with this library's steps: the foreign common-block import on the working
// copy (which may add MERGE_FLAG_CLAMP_SCALE), the lock data on every
// platform, and with MERGE_FLAG_PROMPT the job-control fields 0x389F. 1,
// also when neither MERGE_FLAG_ENABLE nor MERGE_FLAG_ENABLE_ALT is set
// (nothing done); 0 when a working copy cannot be had or the device mode is
// refused as a whole (ERROR_INVALID_PARAMETER). The caller promises the
// dmSize + dmDriverExtra bytes its header names; PrnMergeCallerDevmode
// bounds them.
BOOL PrnMergeIncomingDevmode(DriverContext* ctx, const DEVMODEW* incoming, uint32_t flags);
// PrnMergeIncomingDevmode of a caller's device mode of which cbHeld bytes
// are known to be there (a shared input and output buffer): nothing past
// cbHeld or past dmSize + dmDriverExtra is read. A public part under 72
// bytes or past cbHeld refuses the device mode as a whole (0,
// ERROR_INVALID_PARAMETER, the context unchanged). A private part is taken
// only when it is this driver's: 1016 bytes at dmSize, all held, with the
// signature and a private size of 1016; any other is left out and the
// public part merged alone.
BOOL PrnMergeCallerDevmode(DriverContext* ctx, const DEVMODEW* incoming, size_t cbHeld, uint32_t flags);
// The eighteen environment items from the system (qdmJBInstalled and
// qdmGAInstalled from the companion-utility tests).
void PrnInitEnvironmentFlags(DriverContext* ctx);
// The private header and every item's description-file default (locked
// items too; qdmPresetNo less 119; 10004-10009 left as they are), the
// languages of the driver's help file, the default font name, the
// character sets and the driver id.
void PrnInitModelDefaults(DriverContext* ctx);
// For a custom paper code (256, 384-393, 448): mode 0 answers the tray of
// its free-size entry, mode 1 writes that tray into dmDefaultSource (unless
// the source list cannot take it: then the source stays) and answers 1. Any
// other code or mode: 0, nothing written.
uint16_t PrnApplyFreeSizeForPaper(DriverContext* ctx, uint16_t paperCode, uint8_t mode);
// Registers (on) or withdraws this library's foreign import with the core
// (process attach and detach).
void PrnRegisterCoreVariants(BOOL on);
// The restore-file engine's variant of this library (prn_restore_variant.cpp):
// warnings 10023 and 12041 with the file's path, shown once the settings
// mutex is released; stamp pattern items not given the stamp class; a plain
// import keeps qdmAdjustMode, synchronises the job-control component (user
// code fetched, identity sent) and merges through PrnMergeIncomingDevmode.
void PrnRegisterRestoreVariant(BOOL on);

// ================================================================ prn_common_block.cpp
//
// The common settings block (device-mode bytes 285-316, item 702) and the
// capability block (bytes 317-348, item 703).

// Acts on the common block of dm (the merge's working copy, 1236 bytes)
// when its marker (byte 1) is 1: sets MERGE_FLAG_CLAMP_SCALE in the
// context's merge flags; request 2 makes dm the model defaults, 3 the
// printer's answers (PrnQueryDeviceNoUi), 4 both with the stored device
// settings; any other request imports the fields into dm. 1 when done or
// nothing to do; 0 when the printer query fails or memory runs out (dm as
// far as it got).
BOOL PrnImportCommonBlock(DriverContext* ctx, DEVMODEW* dm);
// qdmQcomCaps := the capability block of this printer, qdmQcomMember := 32
// zero bytes. 1; 0 when memory runs out (neither item written).
BOOL PrnExportCommonBlock(DriverContext* ctx);
// Writes value into the item when it is one of the nineteen import items
// and answers its change-mask bit; 0 (nothing written) for other items.
uint32_t PrnSetImportItem(DriverContext* ctx, uint16_t item, int64_t value);
// The transactions of each masked import item's feature, in list order.
void PrnRunImportTransacts(DriverContext* ctx, uint32_t mask);
// The codes of the output trays (item 53) the rules leave, into out when
// given; -1 when the item has no pick-one feature, a choice has no
// enumerator or none is left.
int32_t PrnEnumOutputTrays(DriverContext* ctx, uint16_t* out);
// The model's resolutions as {x, y} dots-per-inch pairs (two i32 each) into
// out when given; the number of pairs.
int32_t PrnEnumResolutionPairs(DriverContext* ctx, int32_t* out);

// ================================================================ prn_capabilities.cpp
//
// Device capabilities (DC_FIELDS 1 to DC_NUP 33). Answers are 32-bit; -1
// for failures and for indexes without an answer; nothing is reported
// through SetLastError.

// The list answers: PRINTER_INFO_2 (none: -1), the settings check (the name
// changed, or the preparation with mode 0 answers 1; else -1), a context of
// the device-capability kind (none: -1), the caller's device mode merged
// with flags 0x1000008 except for DC_TRUETYPE and DC_DATATYPE_PRODUCED (a
// failed merge: -1), the answer; the context is parked in cache 1.
DWORD PrnQueryCapabilityList(HANDLE printer, WORD capability, void* out, const DEVMODEW* devmode);
// The printer data named by the key of qdmSourceOptionTypeDuplex ("Duplex",
// 4 bytes): -1 unreadable, 1 non-zero, else 1 while the duplex lock bit is
// set, else 0.
int32_t PrnQueryDuplexCapability(HANDLE printer);
// -1 without a stored device mode of the driver's full size; 0 when its
// colour machine bit is clear, or the colour lock is set and its dmColor is
// monochrome; else 1.
int32_t PrnQueryColorDevice(HANDLE printer);
// 5 (DCTT_BITMAP | DCTT_SUBDEV) when bit 0 of qdmFrontFunc is set, else 1.
DWORD PrnQueryTrueTypeCapability(DriverContext* ctx);
// "QUMA" in a zeroed 32-character slot when out is given; 1.
DWORD PrnQueryPersonality(WCHAR* out);
// The integer "PPM" of the model INI's section of the printer's driver
// name (0 when absent).
DWORD PrnQueryPrintRate(HANDLE printer);
// The distinct papers of the installed trays (items 10111+j and 10175+j,
// j < 32, in tray order): their count; with out one 64-character slot each,
// a user size's display name or the paper's resource string.
int32_t PrnQueryMediaReady(DriverContext* ctx, WCHAR* out);
// Pages per sheet of the n-up table (32-bit each): unless the n-up kind is
// locked (lock bit 3 set and bit 4 clear), the row of kind 0 and each row
// whose kind ctx's model offers as a qdmNUPPOSTKind choice its rules do not
// exclude (every row with a null ctx, or a model without that feature); a
// locked kind gives the rows of kind 0 and of the stored device mode's
// qdmNUPPOSTKind, 0 without a stored device mode of the driver's full size.
// Answers the entries written (counted alike with a null out).
int32_t PrnQueryNup(HANDLE printer, uint8_t lockBits, DWORD* out, DriverContext* ctx);

// ================================================================ set-up steps
//
// The steps the set-up run, the settings preparation and the sheets call,
// each built in the file named beside it.

// The configuration synchronisation's entries (prn_config_sync.h): the
// second stage, the server kind 17 test, the first stage.
BOOL PrnApplyPendingServerLists(DriverContext* ctx);
BOOL PrnIsServerKind17(HANDLE printer, const WCHAR* printerName);
BOOL PrnRunFullConfigSyncOnce(DriverContext* ctx);
// The document sheet's callback reasons, initialisation (with the printer's
// record and whether its name changed) to destruction (prn_document_sheet.cpp).
LONG PrnRunDocumentSheetReason(PPROPSHEETUI_INFO info, LPARAM lParam, DOCUMENTPROPERTYHEADER* header,
                               const PRINTER_INFO_2W* record, BOOL nameChanged);

// The printer set-up run (prn_setup_run.cpp): kinds 0 driver default, 1
// initialise, 2 connection, 5 as 0 with the stored settings loaded, 6 as
// 2 after an upgrade, 7 as 2 at a connection's first use. FALSE only when
// its context cannot be made; kinds 0 and 5 with a buffer receive the
// finished device mode (1236 bytes).
constexpr uint32_t PRN_SETUP_DRIVER_DEFAULT = 0;
constexpr uint32_t PRN_SETUP_INITIALIZE = 1;
constexpr uint32_t PRN_SETUP_CONNECTION = 2;
constexpr uint32_t PRN_SETUP_INSTALL_KEYS = 5;
constexpr uint32_t PRN_SETUP_UPGRADE = 6;
constexpr uint32_t PRN_SETUP_FIRST_USE = 7;
BOOL PrnRunPrinterSetup(HANDLE printer, DEVMODEW* buffer, uint32_t kind);
// The print server's device mode (1236 bytes) and server kind
// (PrnFetchServerDevmodeFromServer unless a test put its own in place).
BOOL PrnFetchServerDevmode(DriverContext* ctx, DEVMODEW* out, uint8_t* serverKind);
// Tests put their own set-up run and server fetch in place (null: the ones
// above).
typedef BOOL (*PrnRunPrinterSetupFn)(HANDLE printer, DEVMODEW* buffer, uint32_t kind);
typedef BOOL (*PrnFetchServerDevmodeFn)(DriverContext* ctx, DEVMODEW* out, uint8_t* serverKind);
void PrnOverrideSetupSeams(PrnRunPrinterSetupFn setup, PrnFetchServerDevmodeFn fetch);
// The model settings migration and the repair of the user lists
// (prn_migrate.cpp), the per-printer settings keys: the initialisation run
// of a settings file (1) and the copying by key class (prn_settings_keys.cpp),
// the install-time locale defaults.
constexpr uint32_t PRN_INSTALL_MODEL_FILES_REFRESH = 0x1000;
BOOL PrnMigrateModelSettings(HANDLE printer, uint16_t versionOnly, DriverContext* ctx);
BOOL PrnRepairUserLists(DriverContext* ctx);
// PrnInitPrinterSettings stores the device items and the font lists of a
// printer that is not a client connection: the context's own lists when its
// creation loaded them, else (a set-up context) the model's, so that a new
// printer never starts with an empty substitution table in place of them.
BOOL PrnInitPrinterSettings(DriverContext* ctx);
BOOL PrnCopyPrinterSettingsKeys(DriverContext* ctx, uint32_t mode, const WCHAR* value);
void PrnApplyInstallLocaleDefaults(DriverContext* ctx);
// The migration into a chosen settings INI (prn_migrate.cpp) and the
// per-user job folders (prn_settings_keys.cpp).
BOOL PrnMigrateModelSettingsEx(HANDLE printer, uint16_t versionOnly, DriverContext* ctx, uint16_t intoContextIni);
// The full migration into the common settings INI as
// PrnMigrateModelSettings with version-only 0 runs it, but writing only the
// keys that file does not hold: the set-up a user's entry runs (upgrade
// kind) fills what the machine's shared file lacks and never replaces a
// value set there (an administrator's stamp, a user size, a list count).
BOOL PrnFillCommonModelSettings(HANDLE printer, DriverContext* ctx);
BOOL PrnSetUserJobFolders(HANDLE printer);
// The installation INI's default restore file and the import helpers of a
// default restore file (prn_install_restore.h); the clearing of a
// connection's synchronisation (prn_config_sync.h).
BOOL PrnApplyInstallDefaults(uint32_t flags, DriverContext* ctx, uint32_t batch);
BOOL PrnImportDefaultRestoreValues(const WCHAR* file, const WCHAR* section, DriverContext* ctx);
BOOL PrnImportFreeSizesFromRestore(const WCHAR* file, const WCHAR* section, DriverContext* ctx);
BOOL PrnImportStampsFromRestore(const WCHAR* file, const WCHAR* section, DriverContext* ctx);
BOOL PrnClearServerSavedInfo(DriverContext* ctx);
// Settings an earlier driver kept in the user's low-integrity application
// data ("_quma" there) move into the user's settings INI: the printer's and
// the language section once each ("LocalLowCorrectDone"), the presets and
// quality files of the old folder copied beside it, the job folders, stamps,
// user sizes, colour-matching entries and the default restore file's
// "%sysdir%" companions. 1 (also without information or an old INI); 0 when
// a section copy fails (nothing marked).
BOOL PrnCorrectLocalLowSettings(HANDLE printer, const PRINTER_INFO_2W* info);

// ================================================================ prn_export_package.cpp
//
// The settings export package beside a restore file X (names: "Q", six
// base-36 count digits of the local time, an index character d(i) =
// "0"-"9", "A"-"Z"; lists of more than 36 entries are refused).

// T = ((((year - 1970) * 372 + (month - 1) * 31 + day - 1) * 24 + hour) * 60
// + minute) * 60 + second, 32-bit.
uint32_t PrnPackageTimeCount(const SYSTEMTIME* t);
// Six base-36 digits (T mod 36^6) and a terminator.
void PrnFormatBase36Count(uint32_t count, WCHAR* out);
// The six digits at digits counted one up / down in place.
void PrnNextPackageName(WCHAR* digits);
void PrnPreviousPackageName(WCHAR* digits);
// "ScenarioInstallData": "DriverType", "RstFileOSVersion", "DriverVersion",
// "DrvInst". 1.
BOOL PrnWritePackageHeader(const WCHAR* file, DriverContext* ctx);
// Creates <configured common dir>\quma\<time><base of X> and out (MAX_PATH)
// := its default file's path; 0 when a folder cannot be made or a link lies
// on the way (last error ERROR_ACCESS_DENIED; out "", nothing made through it).
BOOL PrnMakePackageFileName(const WCHAR* x, WCHAR* out, DriverContext* ctx);
BOOL PrnWritePackageDefaultFile(const WCHAR* file, const WCHAR* x, DriverContext* ctx);
BOOL PrnWritePackagePresetFiles(WCHAR* path, DriverContext* ctx);
BOOL PrnWritePackageQualityFiles(WCHAR* path, DriverContext* ctx);
// The list of the package whose default file is package, written to a new
// copy beside X's list file (StgBeginNewFile; its path to path, MAX_PATH,
// "" when it cannot be made); X's own list is not touched.
BOOL PrnWritePackageListFile(const WCHAR* package, const WCHAR* x, WCHAR* path, DriverContext* ctx);
// X's header, the default file, the preset files (event 63 with locks),
// the quality files (event 64), the new list; stops at the first failure
// (0). path: the default file's path; list (MAX_PATH) := the new list's
// copy ("" when none), which PrnPlacePackageList puts in place or drops.
BOOL PrnExportSettingsPackage(const WCHAR* x, WCHAR* path, WCHAR* list, DriverContext* ctx);
// The new list copy of an export once X's save is done: renamed over X's
// list when saved, else deleted, so a failed save keeps the earlier list.
// list := "". 1 when the list was put in place.
BOOL PrnPlacePackageList(const WCHAR* x, WCHAR* list, BOOL saved);
// The save action: the package (its folder deleted when it fails), then X,
// then the package's list put in place; X's export is the answer. X saved
// without its package drops X's list file (PrnDropPackageList).
BOOL PrnSaveWithPackage(HANDLE printer, const WCHAR* x, DriverContext* ctx);
// X's list file, once X was saved without a package: the list of an earlier
// save (or what a failed export began) names a package of other settings
// than X now holds, and goes. Only the list's own name is removed; the
// files it names stay. 1 when no list is left.
BOOL PrnDropPackageList(const WCHAR* x);
// Deletes every file of the folder of file, then the folder; 0 when no file
// was deleted, or when a link lies on the folder's way (nothing deleted).
BOOL PrnDeletePackageFolder(const WCHAR* file);
// X's list file: the files it names ("DefaultRst", "OtherFiles%d") that lie
// directly in one package folder of the configured common directory are
// deleted, then the folder when empty, then the list file. A list that
// points elsewhere deletes nothing but itself. 1 (0 for null arguments).
BOOL PrnRemoveSettingsPackage(const WCHAR* x, DriverContext* ctx);

// ================================================================ prn_bidi.cpp
//
// The bidirectional query of the interface library and the marker
// "BidiExFlag". Rule: for a printer that is no client connection whose
// flags INI section holds the key, the flags INI counts; else printer data.

// Printer data "BidiFunc" (1 byte) and "BidiExFlag" (4 bytes); *out 0 when
// unreadable. The marker is set when bit 0 is.
BOOL PrnReadBidiFuncData(HANDLE printer, DWORD* out);
BOOL PrnReadBidiExFlagData(HANDLE printer, DWORD* out);
BOOL PrnIsBidiExFlagDataSet(HANDLE printer);
BOOL PrnWriteBidiExFlagData(HANDLE printer, DWORD value);
// The flags INI key "BidiExFlag": present (anything but 7); non-zero.
BOOL PrnHasFlagsIniBidiExFlag(DriverContext* ctx);
BOOL PrnGetFlagsIniBidiExFlag(DriverContext* ctx);
// The marker by the rule; also 1 when it is clear but printer data cannot
// be written.
BOOL PrnIsBidiExFlagSet(DriverContext* ctx);
// The marker := 1 where the rule keeps it.
BOOL PrnSetBidiExFlag(DriverContext* ctx);
// Unless the marker is set or a batch-install restore file is configured:
// the cover, back cover, multi-purpose and reverse cover trays from the
// device's default trays, the chapter tray (also into the settings INI).
void PrnApplyDeviceDefaultTrays(DriverContext* ctx);
// The shared module run (options: BIDI_RUN_SHORT for the versions only).
BOOL PrnRunBidiQuery(uint16_t options, DriverContext* ctx);
// Event 17 to the extension modules; the low 32 bits of their answer (0
// when none answers).
BOOL PrnQueryDeviceThroughModules(DriverContext* ctx, HWND window);
// The shared device query without a window.
BOOL PrnQueryDeviceNoUi(DriverContext* ctx);
// Model switch off: 1, nothing changes. Otherwise the stored configuration
// when the flag (by the rule) is set (qdmBiDirect := 1, qdmBidiFunc from
// printer data), else a live query, whose answer is returned.
BOOL PrnDecideBidiConfiguration(DriverContext* ctx, HWND window);
// The progress window (string 7001), and the warning after a failed query:
// 7003 when the query's last error (queryError) is ERROR_TIMEOUT, the
// printer answering too late; 7002 otherwise.
HWND PrnShowBidiProgress(DriverContext* ctx, HWND page);
void PrnHideBidiProgress(HWND page, HWND progress);
void PrnShowBidiRefreshMessage(DriverContext* ctx, HWND owner, DWORD queryError);
// The short query of the two version texts with the progress window; no
// flags written, qdmBiDirect unchanged. On failure both texts are emptied
// and the last error is the query's.
BOOL PrnRefreshBidiWithProgress(DriverContext* ctx, HWND page);

// ================================================================ prn_prepare.cpp
//
// Settings preparation before an entry and the follow-up of a new printer
// name. Per-user states: 0 current, 1 to be created (missing, no install
// time, older than the first installation), 2 the machine-wide settings were
// installed again after them, 3 as 2 with "AdminChange". Correction states:
// 0 done, 1 failure, 2 per-user preset list not corrected yet, 3 no
// per-user INI or no preset list in it.

// Mode bit 0: also a client connection's first use (its set-up, kind 7)
// and version on this machine. Then, off a terminal server, the client
// data folder's version; on one, the user's own settings INI by its state.
// 0 stops the caller's entry.
BOOL PrnPreparePrinterSettings(HANDLE printer, uint32_t mode, const PRINTER_INFO_2W* info);
// PrnPreparePrinterSettings (printer, 1, null).
BOOL PrnPrepareForEntry(HANDLE printer);
// A client connection whose printer data "_QUMADirectoryClient" names an
// existing folder gets its version check; 1 otherwise.
BOOL PrnCheckClientDataFolder(HANDLE printer, const PRINTER_INFO_2W* info);
// "RstVersion" of section (null: the printer's name) of ini (null: the
// common settings INI) against the model's: missing or another major runs
// a set-up (kind 2), an older minor refreshes the model files, settings and
// lock defaults, the same version only when "DrvInstVersion" differs; then
// both version keys are written. 0 when the set-up or a context fails.
BOOL PrnCheckClientSettingsVersion(HANDLE printer, const WCHAR* ini, const WCHAR* section);
// *state := the per-user state above; 0 (state 0) when a path cannot be built.
BOOL PrnGetUserIniState(HANDLE printer, uint16_t* state, const PRINTER_INFO_2W* info);
uint16_t PrnGetTsCorrectionState(HANDLE printer, const PRINTER_INFO_2W* info);
// Per-user list entries that point into the common folder move to the
// user's folder (their sections copied); "TSIniCorrectDone" := 1 (state 0).
uint16_t PrnCorrectTsIniPaths(HANDLE printer, const PRINTER_INFO_2W* info);
// Creates the per-user folder and copies the presets' ".rsd" and the
// quality sets' ".rsq" companions into it. 0 when a path cannot be built.
BOOL PrnPrepareUserSettingsDir(HANDLE printer);
// States 1 and 3: a set-up of kind 6 and the full migration into the
// per-user INI; state 2: by the versions of both INIs. Then the per-user
// stamps. 0 when the set-up or the stamps fail.
BOOL PrnCheckUserSettingsVersion(HANDLE printer, uint16_t state);
// The common INI's "BatchInstRst" imported for the user and the preset and
// quality lists copied into the per-user INI, re-pointed to the user's
// folder. 1 only when memory or a path fails; 0 otherwise.
int PrnCopyBatchRestoreToUser(HANDLE printer, const PRINTER_INFO_2W* info);
// Copies a whole INI section; a section longer than the first buffer is
// read again into a larger one, never cut. 0 when memory runs out or the
// write fails; 1 also for an empty or missing section (nothing written).
BOOL PrnCopyIniSection(const WCHAR* fromFile, const WCHAR* fromSection, const WCHAR* toFile, const WCHAR* toSection);
// Printer data "ClientName" (up to 260 characters) reads and is not empty.
BOOL PrnHasClientNameData(HANDLE printer);
BOOL PrnHasClientName(DriverContext* ctx);
// When "QUMAPrinterName" cannot be read or differs from the printer's
// name (not for a client, a printer with "ClientName" or a server of kind
// 17): the settings keys, the flags INI's section copied to the new name,
// the model's default restore, the lists repaired, the locale defaults;
// then stamps and "QUMAPrinterName"/"DriverName" (1). Otherwise 0.
BOOL PrnFollowPrinterRename(DriverContext* ctx);
// "RstVersion" of the language section of file: missing (*missing := 1)
// or another major than the model's.
BOOL PrnIsRstVersionMajorChanged(const WCHAR* file, BOOL* missing, DriverContext* ctx);

// ================================================================ prn_install_defaults.cpp
//
// The model's files and default restore files at installation. Quality-file
// flags: 0x1 empty the quality list first and add every accepted file;
// 0x2 put each file in place (from the driver directory when the times
// differ) and make or refresh its per-user copy; 0x10 rewrite the per-user
// copy; 0x20 delete it; 0x100 installation run (retry a failed copy once,
// copy a missing per-user copy from the driver directory, mark
// "DrvInstQualityDone"); 0x1000 leave an existing per-user copy alone.

// The per-printer initialisation, the model INI put in place, its
// "Installfiles%u" and its "DefaultRst"'s presets and quality files (flags
// | 2). 1 (0 without a context).
BOOL PrnInstallModelFiles(DriverContext* ctx, uint32_t flags);
// "Installfiles%u" 1.."NumInstallfiles" of section, macros expanded,
// copied from the driver directory when older. 1.
BOOL PrnCopyInstallFiles(const WCHAR* file, const WCHAR* section, DriverContext* ctx);
// "Defqualityfiles%u" 1.."NumDefqualityfiles" of section (null: the
// language section) by the flags above. The last file's result (1 when
// none was processed); 0 when the settings INI is no full path.
BOOL PrnInstallDefaultQualityFiles(const WCHAR* file, const WCHAR* section, DWORD flags, DriverContext* ctx);
// "DefaultRst" of the model INI's language section (MAX_PATH); 0 when the
// model INI is no full path or the value is empty.
BOOL PrnGetModelDefaultRst(WCHAR* buffer, DriverContext* ctx);
// The extension is "rsb" (no case) and the file exists.
BOOL PrnIsBatchRestoreFile(const WCHAR* path);
// Items 10001-10434 and 1453-1543 of the file (flags | 1). A tray the file
// gives a standard paper (A4 or Letter) then holds the machine's standard
// paper, the dmPaperSize the set-up gave the printer (Letter on a Letter
// machine, A4 on an A4 one); nothing changes while that is neither.
BOOL PrnImportModelTextItems(const WCHAR* file, DWORD flags, DriverContext* ctx);
// The model items, presets and quality files of a default restore file; 1
// when both installers succeeded.
BOOL PrnImportDefaultRestoreLists(const WCHAR* file, const WCHAR* section, DWORD flags, DriverContext* ctx);
// The model INI's batch restore file (".rsb"): imported, marked
// "BatchInstallDone" 1 or 0 (printer data too unless kind is 2) and
// qdmBatchInst; "BatchInstRst" and the installation INI's "DefaultRstName"
// and "BatchInstallDone" deleted. kind is the set-up's (-1 for none): a
// set-up other than the initialisation keeps the preset and quality lists
// the printer has and makes only a list it lacks. 1.
BOOL PrnApplyModelDefaultRestore(uint32_t flags, int32_t kind, DriverContext* ctx);

// ================================================================ prn_install_ini.cpp
//
// The installation INI "QUMA.ini" of the system directory, one section per
// printer, consumed by the set-up: every key read is deleted. "*" (the
// default of most keys) means absent; a key present with nothing after "="
// clears its value.

// The path of the installation INI, into the context's work area (""
// without one) or into buffer (left alone when null or under MAX_PATH).
const WCHAR* PrnGetInstallIniPath(DriverContext* ctx);
WCHAR* PrnBuildInstallIniPath(WCHAR* buffer, DWORD size);
// The section holds none of the installation keys (a non-empty
// "DefaultRst", "SetUserCode", "SetUserID", "SetOwnerID", the four
// authentication keys, "QUMADirectory", "QUMADirectoryClient"; the spool
// keys do not count). 0 for a null argument.
BOOL PrnInstallIniIsEmpty(const WCHAR* file, const WCHAR* section);
// The installation INI exists and the printer's section holds installation
// keys; for a context's printer; the same test on the model INI of the
// driver directory; and (by handle) with a section that has any content.
BOOL PrnInstallIniHasKeys(const WCHAR* printerName);
BOOL PrnContextInstallIniHasKeys(DriverContext* ctx);
BOOL PrnModelIniHasInstallKeys(const WCHAR* printerName, HANDLE printer);
BOOL PrnInstallIniHasSection(HANDLE printer);
// "DefaultRst" of the printer's section (MAX_PATH); 0 when the INI path is
// no full path or the value is empty.
BOOL PrnGetInstallIniDefaultRst(WCHAR* buffer, DriverContext* ctx);
// The leaf has a base name and a 1-3 character extension, and the file exists.
BOOL PrnIsRestoreFileUsable(const WCHAR* path);
// "DrvInstSet" := value (1); set when present and neither 0 nor 0x7FFF.
BOOL PrnWriteDrvInstSet(const WCHAR* file, const WCHAR* section, int32_t value);
BOOL PrnReadDrvInstSet(const WCHAR* file, const WCHAR* section);
// "BatchInstallDone" := value in the settings INI's section and, when
// asked, as printer data (4 bytes). 1.
BOOL PrnMarkBatchInstallDone(const WCHAR* settingsIni, const WCHAR* section, int32_t value, BOOL alsoPrinterData,
                             DriverContext* ctx);
// The first-use application inside the set-up run: a section with
// installation keys has its default restore file's presets and quality
// files put in place, or (none named) is marked "BatchInstallDone" (the
// answer is then 0); then the user code, the identity and authentication
// keys and the spool keys (model INI, then installation INI). 0 without
// the installation INI.
BOOL PrnApplyInstallIni(DriverContext* ctx);
// "SetUserCode": digits set the user code (and switch the print log on),
// an empty value clears it; both send field 1 to the job-control component
// and keep it for the hand-over; anything else only switches the log off.
// The key is deleted. *changed (may be null) := a value or an empty value
// was applied. 1 (0 for a null argument).
BOOL PrnApplyInstallUserCode(const WCHAR* file, const WCHAR* section, BOOL* changed, DriverContext* ctx);
// The user ID (8 alphanumeric bytes), owner (16 bytes), authentication
// mode and secure mode ("0", "1", empty 0), network key (32 alphanumeric
// bytes, blanked in the file before its deletion) and user name (128):
// applied, sent to the job-control component, kept sealed for the
// hand-over, "DrvInstSet" := 1. Every key is deleted, valid or not.
// Whether any of them was present.
BOOL PrnApplyInstallUserSettings(const WCHAR* file, const WCHAR* section, DriverContext* ctx);
// The printer's section of the user-code INI: mode 2 "UserCode" and
// "UserCodeFIX" "0"; mode 0 also "UserCodeString" "", then the log code
// (sealed for the machine) when qdmLogCodeUse is set and it is not empty.
BOOL PrnWriteUserCodeIniState(const WCHAR* printerName, uint16_t mode, DriverContext* ctx);
// "SpoolDirectory" (a leading "%SYSTEMDRIVE%" expanded; an existing folder
// leaving 21 characters) to the driver registry value with
// "SpoolDirectoryAll" "ON", else to printer data; both keys deleted with
// the file's time kept. 1.
BOOL PrnApplyInstallSpoolDirectory(const WCHAR* file, const WCHAR* section, DriverContext* ctx);
// "QUMADirectory" ("%SYSTEMDRIVE%", "%SYSTEMROOT%"; an existing folder
// leaving 46 characters) + "\_quma" to the registry value "_QUMADirectory"
// (empty: the empty text); for a local printer "QUMADirectoryClient" to
// printer data "_QUMADirectoryClient". Keys deleted with the time kept. 1.
BOOL PrnApplyInstallDataDirectory(HANDLE printer, const WCHAR* section, const WCHAR* file);
BOOL PrnApplyModelIniDataDirectory(HANDLE printer, const WCHAR* section, DriverContext* ctx);
BOOL PrnApplyInstallIniDataDirectory(HANDLE printer, const WCHAR* section);
// The creation step of kind-0 contexts: when "DrvInstSet" is set for the
// printer, the identity items (0x389E) are loaded from printer data and
// sent to the job-control component, the user code too when its printer
// data reads; then the secret values are deleted from printer data and
// "DrvInstSet" := 0. When a deletion is refused or the mark stays set (a
// process without administrator rights), the printer's hand-over is not
// tried again in this process, "DrvInstSet" stays 1 for a process that may
// finish it, and one line goes to the debugger (OutputDebugStringW).
void PrnHandOverInstallIdentity(DriverContext* ctx);
// Forgets which printers' hand-overs could not finish (the library's attach
// and detach, through PrnRegisterCoreVariants).
void PrnResetInstallHandOvers();

// ================================================================ prn_model_registry.cpp
//
// The machine-wide model database "daver.ini" of the system directory and
// the install programs of the model INI's "Expand File" section. Model
// names are read up to 32 characters without leading spaces; the last one
// read is kept as the context's device-model name.

extern const WCHAR PRN_MODEL_DATABASE_INI[];  // "daver.ini"
// Writes the database entries of the driver's models: the "Models%d" list
// when there is one, else the single "Models" ("LoadDll" and "Version" from
// the installer INI when not empty, "ResDll" the resource-module name). 0
// without a model name; 1 (nothing written) when the model has no
// resource-module name.
BOOL PrnRegisterModels(DriverContext* ctx);
// The list form ("ResDll" from the model's section of the model INI, each
// key written only when not empty): 0 when there is no "Models1".
BOOL PrnRegisterModelList(DriverContext* ctx);
// Compares the database with the package (no case) and registers again
// when any entry differs; in the list, from the first differing model on.
// 0 without any model name.
BOOL PrnRefreshModelRegistration(DriverContext* ctx);
// The list form of the comparison: 0 when there is no list.
BOOL PrnCheckModelList(DriverContext* ctx);
// "LoadDll32" and "Version32" of the single model ("" when absent); 0
// without a "Models" name (the buffers untouched).
BOOL PrnReadInstallerModelInfo(WCHAR* loadDll, DWORD cchLoadDll, WCHAR* version, DWORD cchVersion,
                               DriverContext* ctx);
// "LoadDll", "ResDll" and "Version" of the single model in the database at
// the given path; 0 without a "Models" name.
BOOL PrnReadModelDatabaseEntry(WCHAR* loadDll, DWORD cchLoadDll, WCHAR* resDll, DWORD cchResDll, WCHAR* version,
                               DWORD cchVersion, const WCHAR* database, DriverContext* ctx);
// The first character that is not a space; null for null.
const WCHAR* PrnSkipBlanks(const WCHAR* text);

// How long the set-up waits for one install program before it goes on
// (the program is left running).
constexpr DWORD PRN_INSTALL_PROGRAM_WAIT_MS = 5 * 60 * 1000;
struct PrnInstallProgramReport {
    DWORD started;              // programs started
    DWORD failed;               // contained programs that did not start
    DWORD refused;              // entries refused (outside the driver directory, a link, missing)
    DWORD timedOut;             // programs still running when the wait ended
    WCHAR lastRefused[MAX_PATH];  // the last refused entry's value as read
};
// The install programs: "SystemDir%d" 1.."SystemDirfiles" (current folder
// the system directory), then "DriverDir%d" 1.."DriverDirfiles" (the driver
// directory), each the driver directory followed by the value, started
// hidden with an empty command line and waited for one at a time. A value
// is started only when it names an existing file inside the driver
// directory reached through no link ("..", ":", "/", a leading "" or a
// control character refuse it); empty values are skipped. report (may be
// null) says what happened.
void PrnRunExpandFilePrograms(DriverContext* ctx, PrnInstallProgramReport* report);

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

// The last component of a Windows path (the whole path without a "\"), and
// the folder part before its last "\" (false, out untouched, without one).
const WCHAR* PrnPathLeaf(const WCHAR* path);
bool PrnPathFolder(const WCHAR* path, WCHAR* out);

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
// it. Answers whether the folder is there as a folder of its own: a link or
// other reparse point in its place gets nothing and answers 0 (last error
// ERROR_ACCESS_DENIED), so that nothing is written through it.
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

// ================================================================ prn_printer_data.cpp
//
// The interface library's printer data and registry values and the paths of
// the driver's files. Every string read is terminated within its buffer.

// The printer's name into out when shorter than cch (out untouched
// otherwise); null out gives null. Answers out.
WCHAR* PrnCopyPrinterName(HANDLE printer, WCHAR* out, DWORD cch);
WCHAR* PrnCopyPrinterNameFromInfo(void* ignored, WCHAR* out, DWORD cch, const PRINTER_INFO_2W* info);
// The printer's driver name into out (MAX_PATH), or the model's fallback
// driver name when it has none. Answers out.
WCHAR* PrnGetDriverSectionName(HANDLE printer, WCHAR* out, DWORD ignored);
// out (MAX_PATH) := the settings directory (kind 1 the per-user one, else
// PrnGetSettingsDirForPrinterInfo), "\" and the settings INI's name; 0 when
// the directory cannot be found or the path does not fit.
BOOL PrnBuildSettingsIniPath(WCHAR* out, void* ignored, uint16_t kind, HANDLE printer, const PRINTER_INFO_2W* info);
// The model INI's name when it has a drive letter, else the driver
// directory and the name, into out (MAX_PATH). Answers out.
WCHAR* PrnBuildModelIniPath(HANDLE printer, WCHAR* out, void* ignored);
// The driver directory and the installer INI's name (the context's path
// buffer).
const WCHAR* PrnGetInstallerIniPath(DriverContext* ctx);
// The driver directory and the printer data "HelpFileName" (260 bytes);
// without it the resource module's path ending in "hlp".
const WCHAR* PrnGetHelpFilePath(DriverContext* ctx);
// The driver directory and the resource module's name with its eighth
// character from the end "C" and its sixth and fifth "X" (qx622d64.dll:
// qx62CdXX.dll).
const WCHAR* PrnBuildSecondResourceModulePath(DriverContext* ctx);
// The context's second resource module, loaded on first use (null when it
// cannot be; the next call tries again); released with the context.
HMODULE PrnGetSecondResourceModule(DriverContext* ctx);
// out (MAX_PATH) := the printer's driver directory and name. Answers out.
WCHAR* PrnBuildDriverFilePath(HANDLE printer, WCHAR* out, const WCHAR* name);

// REG_SZ of cb bytes; 0 for a null text or name or cb 0.
BOOL PrnWritePrinterDataString(HANDLE printer, const WCHAR* text, DWORD cb, const WCHAR* name);
// "SPLUserModePrinterDriver" and "DriverIniFileName" (model slots 3 and 2,
// without terminator; a slot without text is skipped), then the rendering
// library's and the extra driver file's names. 1 when the first two writes
// did not fail.
BOOL PrnWriteDriverFileNames(HANDLE printer, DriverContext* ctx);
// The leaf of the driver information's rendering-library / help-file path
// into out (MAX_PATH); 0 without the path or a "\".
BOOL PrnGetGrFileLeaf(void* ignored, WCHAR* out, DWORD ignoredSize, DriverContext* ctx);
BOOL PrnGetHelpFileLeaf(void* ignored, WCHAR* out, DWORD ignoredSize, DriverContext* ctx);
// "DriverGRFileName", "HelpFileName" from those leaves; "DriverEDFileName"
// from the model INI's [DriversFileName] key (at most 25 characters; 0 and
// nothing written when it has none).
BOOL PrnWriteGrFileName(DriverContext* ctx);
BOOL PrnWriteHelpFileName(DriverContext* ctx);
BOOL PrnWriteEdFileName(DriverContext* ctx);
// "QUMAPrinterName" from the printer's name; its readers: into out (MAX_PATH)
// or, for a null out, the context's printer-name slot; into out of 522 bytes.
BOOL PrnWritePrinterNameData(HANDLE printer);
BOOL PrnLoadPrinterNameData(HANDLE printer, WCHAR* out, DriverContext* ctx);
BOOL PrnReadPrinterNameData(HANDLE printer, WCHAR* out);
// "DriverName" from the printer's driver name.
BOOL PrnWriteDriverNameData(HANDLE printer);
// "HelpFileName" into out (cb bytes); 0 for a null out or cb 0.
BOOL PrnGetHelpFileNameData(WCHAR* out, DWORD cb, HANDLE printer);

// An item read or written under its own name (its key put back after); 0
// for a missing item or name. Secret items go sealed (the core's pair).
BOOL PrnReadItemNamedPrinterData(HANDLE printer, DriverContext* ctx, ItemRecord* item);
BOOL PrnWriteItemNamedPrinterData(HANDLE printer, DriverContext* ctx, ItemRecord* item);
// "Permission" as REG_DWORD; only a 4-byte value is written.
BOOL PrnWritePermission(HANDLE printer, const void* data, DWORD size);
// "AuthenticationMode" (4 bytes).
BOOL PrnReadAuthenticationMode(HANDLE printer, DWORD* out);
// Item 10418 "qdmLock000InfoBit", 10426 "qdmLock001InfoBit" (1 byte); 0
// for any other item or a null out, nothing read.
BOOL PrnReadLockInfoBits(HANDLE printer, uint8_t* out, uint16_t item);
// The locked values of every set lock as 4-byte REG_BINARY values, tray,
// media, print type, colour, N-up (two), duplex; the first failed write ends
// it with 0.
BOOL PrnWriteLockData(HANDLE printer, DriverContext* ctx);
int64_t PrnGetLockInfo(const DriverContext* ctx);

// HKLM values: REG_SZ under "SOFTWARE\VORNE\QumaDrv"; any type under a key.
BOOL PrnWriteDrvRegistryValue(const WCHAR* name, const void* data, DWORD cb);
BOOL PrnWriteHklmValue(const WCHAR* key, const WCHAR* name, const void* data, DWORD cb, DWORD type);
// "Software\VORNE\PrintLog": "LogFileDirectory" := Windows directory +
// "\temp\PrintLog" when unreadable or empty; "MaxLogFileSize" := REG_DWORD 64
// when absent (any existing value stays). 1.
BOOL PrnEnsurePrintLogSettings(DriverContext* ctx);
// PrnEnsurePrintLogSettings; with flag also "LogFileName" := the rendering
// library's leaf with the extension "log" (0 without it).
BOOL PrnWriteLogFileName(BOOL flag, DriverContext* ctx);
// "SaveDeviceSetup" of "Software\VORNE\QumaDrvCustomSetup": its first
// 16-bit unit is 1.
BOOL PrnIsSaveDeviceSetupOn(DriverContext* ctx);

// Feature 7 while its bit is on: the full configuration synchronisation
// once; any other feature 0.
BOOL PrnRunConfigSyncForFeature(uint32_t feature, void* ignored, DriverContext* ctx);
// The printer's PRINTER_INFO_2W has a device mode.
BOOL PrnPrinterHasDevmode(HANDLE printer);
// "[" and "]" become ","; null gives null. Answers text.
WCHAR* PrnSanitiseSectionName(WCHAR* text);

// ================================================================ prn_font_tables.cpp
//
// The font-name lists and the font substitution table of a context, and the
// tables in printer data.

// qdmDeviceFontNum + qdmOptionFontNum.
uint32_t PrnGetFontNameCount(const DriverContext* ctx);
// Name `index` of the device fonts followed by the option fonts; "" beyond.
// The text stays valid until the next call on this thread.
const WCHAR* PrnGetFontNameEntry(const DriverContext* ctx, uint32_t index);
// First call: the value block's table is set aside for the undo stack.
// Then a null table reloads the default set (the answer of
// PrnLoadDefaultFontTable); otherwise the table (a GlobalAlloc block of at
// least count entries of 128 bytes, owned from then on; count may be 0)
// replaces the one in place (an earlier replacement is freed). 0 when the
// table could not be registered: it is freed and the one in place stays.
BOOL PrnReplaceFontSubstTable(DriverContext* ctx, uint32_t count, void* table);
// The substitute of the first entry whose face name is face (exactly);
// else the first font name. Valid until the next call on this thread.
const WCHAR* PrnFindFontSubstitute(const DriverContext* ctx, const WCHAR* face);
// qdmFontTable := the default set "DefFontTableNum"/"TTFontDefTable%d"/
// "DevFontDefTable%d" (both 0 without one). 0 when a set of n > 0 entries
// could not be read (the items stay 0).
BOOL PrnLoadDefaultFontTable(HANDLE printer, DriverContext* ctx);
// The table's entries as 64-byte halves and its count (flags 0x100: the
// default set; otherwise the current set, whose earlier entries are deleted
// first). 0 for no table or when a write failed (the others are written).
BOOL PrnWriteFontTablesToPrinterData(HANDLE printer, const void* table, DWORD count, DWORD flags);
// Deletes the current set's entries 1..LastFontTableNum. 1.
BOOL PrnDeleteLastFontTable(HANDLE printer);
// The device and option font lists and the table, written when changed
// (PrnSaveFontLists) or from the model (PrnSaveModelFontLists). 1.
BOOL PrnSaveFontLists(HANDLE printer, DriverContext* ctx);
BOOL PrnSaveModelFontLists(HANDLE printer, DriverContext* ctx);
// Value section 2 and the font lists; 1 when both were saved.
BOOL PrnSavePrinterValues(HANDLE printer, DriverContext* ctx);
BOOL PrnSaveModelPrinterValues(HANDLE printer, DriverContext* ctx);
// The model's table as the default set when "DefFontTableNum" is missing.
BOOL PrnEnsureDefaultFontTable(HANDLE printer, DriverContext* ctx);
// The substitution table of the printing preferences (qdmCallSrc 1: the
// printer's own defaults), written as the current set when it changed, as
// the device sheet writes it, and the user's own table dropped then; when
// the spooler refuses the writes (a handle without administer access) it
// is kept as the user's own table in the settings INI
// (StgSaveUserFontTable). A document's settings (qdmCallSrc 0) never change
// it. 1 when nothing was to be written or it was stored; 0 when the table
// could not be stored: the caller may not change the printer's settings
// (qdmNoPermission, nothing written), or neither store took it.
BOOL PrnSavePreferencesFontTable(DriverContext* ctx);

// ================================================================ prn_language.cpp
//
// Language codes of the interface library: a context's language section,
// the driver's help file and the user's locale.

// Kind-1 contexts: the driver help file's code; others: the code of the
// printer data "HelpFileName". Copied into the context's language-code slot,
// which is answered ("us" without a work area).
const WCHAR* PrnGetLanguageCode(DriverContext* ctx);
// The language index / code of the two letters before the extension of the
// driver's help file (DRIVER_INFO_3W pHelpFile); 1 / "us" without one or for
// a code not in the table.
uint16_t PrnGetHelpLanguageIndex(DriverContext* ctx);
const WCHAR* PrnGetHelpLanguageCode(DriverContext* ctx);
// The code of the printer data "HelpFileName"; "us" when it cannot be read.
const WCHAR* PrnGetHelpLanguageCodeOf(HANDLE printer);
// PrnLanguageIndexFromLcid of GetUserDefaultLCID.
uint16_t PrnGetUserLanguageIndex();
// The row of the LCID's low 10 bits (primary) and bits 10-15 (sub-language).
uint16_t PrnLanguageIndexFromLcid(LCID lcid);
// The first row with the primary id whose sub-language matches: sub 0 takes
// any row; otherwise the row's sub-language must be the same non-zero value
// (so a row without a sub-language matches only sub 0). 0xFFFF for none.
uint16_t PrnFindLanguageRow(uint16_t primary, uint16_t sub);
// The primary Windows language id of the index's row (0 for none).
uint8_t PrnLanguageIndexToPrimaryLangId(uint16_t index);

// ================================================================ prn_job_control.cpp
//
// The job-control component as the interface library uses it: connect,
// disconnect, fetch, send, clear; the two interface operations only this
// library calls (notify, language); mode and property; the identity items in
// printer data (secrets sealed, StgWriteSecretPrinterData); the
// card-authentication query and the prompt at the start of a document.

// Slots 4 and 5 of JobControlInterface, the library's side of the contract.
typedef DWORD (*JobNotifyFn)(uint64_t connection, DWORD field);
// Language record of slot 5: +0 u32 size (8), +4 u16 primary language id,
// +6 u16 sub-language id.
struct JobLanguageRecord {
    uint32_t size;
    uint16_t primary;
    uint16_t sub;
};
static_assert(sizeof(JobLanguageRecord) == 8 && offsetof(JobLanguageRecord, sub) == 6);
typedef DWORD (*JobSetLanguageFn)(uint64_t connection, DWORD code, const JobLanguageRecord* record);

// Masks the callers pass.
constexpr uint32_t JOB_MASK_IDENTITY = 0x389E;             // fields 2, 3, 4, 5, 8, 9, 10, 11
constexpr uint32_t JOB_MASK_IDENTITY_AND_CODE = 0x389F;    // the same with the user code
constexpr uint32_t JOB_MASK_DRIVER = 0x700;                // fields 256, 257, 258
// The texts the job type settings take for a job (fields 2, 3, 4, 5 and 8:
// the owner name, the job password, the user ID, the document name and the
// stored job's password): the device mode keeps them, so a job held or
// stored at the printer can be found and released with or without the
// job-control component.
constexpr uint32_t JOB_MASK_JOB_TYPE_DATA = 0x9E;

// Dispatches 0x10004, 0x20008, 0x100, 0x200, 0x400 (the build switch of the
// component is on).
DWORD PrnJobControlConnect(DriverContext* ctx);
DWORD PrnJobControlDisconnect(DriverContext* ctx);
DWORD PrnFetchJobItems(DriverContext* ctx, uint32_t mask);
DWORD PrnSendJobItems(DriverContext* ctx, uint32_t mask);
DWORD PrnClearJobItems(DriverContext* ctx, uint32_t mask);
// Slot 4 with the open session; 0 (nothing called) without one or the slot.
DWORD PrnJobControlNotify(DriverContext* ctx, DWORD field);
// Slot 5 with the language record of qdmLanguageID; code 1 for SetLanguage.
DWORD PrnJobControlSetLanguage(DriverContext* ctx);
DWORD PrnJobControlSetLanguageCode(DriverContext* ctx, DWORD code);
// Slots 6 and 7 with an open session of version 517 or later, else 0.
DWORD PrnJobControlSetMode(DriverContext* ctx, DWORD a, DWORD b);
DWORD PrnJobControlGetProperty(DriverContext* ctx, DWORD id, DWORD* out);
// The mask's items from / to the printer-data values named after them, or
// cleared (text items empty, qdmTelLine 0); rows without an item are
// skipped.
void PrnLoadJobItemsFromPrinterData(DriverContext* ctx, uint32_t mask);
void PrnSaveJobItemsToPrinterData(DriverContext* ctx, uint32_t mask);
void PrnResetJobItems(DriverContext* ctx, uint32_t mask);
// The printing preferences keep the job passwords only sealed. Seal: the
// password of a locked job kept sealed for the user with its user ID
// (StgWriteLockedJobPassword), the password of a job stored at the printer
// (job types 3, 9 and 10) with its job type and document name
// (StgWriteStoredJobPassword, StgStoredJobTag); for any other job, or
// without the user ID or the name, the kept password is removed; both
// passwords' bytes zeroed in out (the context's whole device mode as handed
// out; null: none), so the device mode the preferences store holds none;
// the context keeps them. Answers 1 when both stores succeeded. A merge
// puts the kept passwords back (StgRestoreJobPasswords).
BOOL PrnSealJobPasswords(DriverContext* ctx, DEVMODEW* out);
// Connect; with a session of version 517 or later: mode (2, 0), property 9
// (a failed read is 0), mode (0, 2); disconnect. 1 when bit 0x100 is set.
BOOL PrnQueryCardAuthentication(DriverContext* ctx);
// Its own module, interface and session for one call: open the printer, and
// when property 9 has bit 0x100, mode (3, 0), the size of field 9 as text,
// mode (0, 3); close. Nothing happens without the printer's record, the
// module, both exports, an accepted version or an open session.
void PrnPromptJobAuthentication(HANDLE printer);

// ================================================================ prn_user_codes.cpp
//
// The user code when the job-control component cannot serve the printer.

// When the component cannot open a session for the printer: the user-code
// flags cleared and the log code copied in; then the driver identity fields
// (mask 0x700) sent, whose result is answered.
DWORD PrnRefreshJobControlUserCode(DriverContext* ctx);
// 1 when the component loads and opens (and closes) a session for the
// printer; 1 at once while the context holds an open session.
BOOL PrnProbeJobControl(DriverContext* ctx);
// PrnLoadServerLogCode, then, when qdmLogCodeUse is set and qdmLogCode is
// not empty, qdmUserCode := qdmLogCode and field 1 sent. 1.
BOOL PrnCopyLogCodeToUserCode(DriverContext* ctx);
// 0 for a client connection. Printer data "ServerUse" (1 byte) set:
// qdmLogCodeUse := "UserCodeUse" (1 byte, 0 when unreadable), qdmLogCode :=
// the sealed "UserCode" (9 bytes of ANSI text; empty when it does not open),
// 1. Otherwise the user-code INI's answer.
BOOL PrnLoadServerLogCode(DriverContext* ctx);
// Dispatch 0x30001: qdmUserCodeGet and qdmUserCodeDLL := 0.
void PrnClearUserCodeSourceFlags(DriverContext* ctx);
// The item has an allowed value that does not switch it off.
BOOL PrnHasAllowedValue(DriverContext* ctx, uint16_t item);
