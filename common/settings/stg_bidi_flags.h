// The bidirectional flags, the flags INI and the configuration-sync switches.
//
// After the printer has been asked for its configuration the device items
// (10001-10434 and, where the model keeps them as one block, the custom
// media) are kept so that later contexts need not ask again. Their normal
// store is the printer's data; a user who may not write printer data keeps
// them in the flags INI (FLAGS_INI_NAME in the common settings directory),
// one section per printer, until printer data can be written.
//
// Printer data of the context's printer:
//   "BidiFlag"          4 bytes, bit 0: the device configuration has been obtained
//   "BidiFunc"          1 byte, the low byte of qdmBidiFunc
//   "TivlenConnection"  4 bytes, 1: the configuration-sync component is connected
//   "PresetRefresh"     4 bytes, 1 after a flags file was received from the server
// Four-byte values are taken only as REG_BINARY or REG_DWORD of exactly four
// bytes; anything else reads as absent.
//
// Flags INI, section = the printer-name slot (OptGetPrinterName), normalised:
//   "BidiFlag"    "1"/"0": the configuration lives here; absent: no record
//   "BidiFunc"    decimal 0-255, qdmBidiFunc
//   "BidiExFlag"  "1" whenever the device items are saved here
//   the restore-file header and one line per device item (RST_CLASS_DEVICE)
// Its import and export hold the settings mutex; the single keys go through
// the profile functions.
//
// Registry (read only): HKLM CONFIG_SYNC_REGISTRY_KEY, the 4-byte switch of
// the configuration-sync component; value 1 enables it when its module is
// present in the system directory.
#pragma once

#include <cstdint>

#include "option/opt_context.h"
#include "settings/stg_config_sync.h"
#include "windef.h"

// HKLM key of the configuration-sync switches.
inline constexpr WCHAR CONFIG_SYNC_REGISTRY_KEY[] = TEXT("Software\\VORNE\\Terrovane");

// ---------------------------------------------------------------- printer data

// "BidiFlag" of the printer's data into *out. Answers 1 when a 4-byte value
// was read; 0 otherwise (*out := 0 when out is given). ctx is not read.
BOOL StgReadBidiFlagData(HANDLE printer, DWORD* out, DriverContext* ctx);
// "BidiFlag" was read and has bit 0 set.
BOOL StgIsBidiFlagSet(HANDLE printer, DriverContext* ctx);
// "BidiFlag" := value (REG_BINARY, 4 bytes). Answers 1 when written; 0 when
// the spooler refuses (an ordinary user) or the printer is null.
BOOL StgWriteBidiFlagData(HANDLE printer, DWORD value, DriverContext* ctx);
// "BidiFunc" := the low byte of value (REG_BINARY, 1 byte). As above.
BOOL StgWriteBidiFuncData(HANDLE printer, DWORD value, DriverContext* ctx);
// Whether the current user may write the printer's data: "BidiFlag" of
// ctx->printer is read and written back unchanged (same type). 1 when both
// succeed; 0 when the value is missing or badly stored, or the write is
// refused.
BOOL StgCanWriteBidiFlagData(DriverContext* ctx);

// ---------------------------------------------------------------- flags INI
//
// Every function below works on the section named by the printer-name slot
// and answers 0 without touching anything when the context has no work area,
// the slot is empty or the flags INI path is not a drive path.

// The flags INI path (common settings directory + FLAGS_INI_NAME) into dst
// (size characters). 1 when it is a drive path; 0 and dst "" otherwise.
BOOL StgGetFlagsIniPath(WCHAR* dst, DWORD size, DriverContext* ctx);
// Imports the device items from the flags INI (StgImportRestoreFile with
// RST_CLASS_DEVICE), then StgReadFlagsIniBidiFunc. Answers the import's
// answer; the import's restore result stays in the context.
BOOL StgLoadFlagsIni(DriverContext* ctx);
// The same from another file (a drive path), then StgReadBidiFuncFromFile.
BOOL StgImportFlagsFromFile(const WCHAR* file, DriverContext* ctx);
// qdmBidiFunc := "BidiFunc" of file (default 0 when absent or empty).
// Answers 1; 0 for bad arguments or a value that is not a decimal number
// of 0-255 (qdmBidiFunc then unchanged).
BOOL StgReadBidiFuncFromFile(const WCHAR* file, DriverContext* ctx);
// Exports the device items into the flags INI (StgExportRestoreFile with
// RST_CLASS_DEVICE), then writes "BidiFlag" = "1", "BidiFunc" = qdmBidiFunc
// and "BidiExFlag" = "1", all under the settings mutex. The keys are written
// only after a successful export, so a section never claims a configuration
// it does not hold. Answers 1 when the export and the three keys were
// written.
BOOL StgSaveFlagsIni(DriverContext* ctx);
// Deletes the printer's section. Answers 1 when it is gone (also when there
// was none or the file does not exist).
BOOL StgClearFlagsIniSection(DriverContext* ctx);
// "BidiFlag" is present (read with default 7; the value 7 reads as absent).
BOOL StgHasFlagsIniBidiFlag(DriverContext* ctx);
// "BidiFlag" is present and not zero.
BOOL StgGetFlagsIniBidiFlag(DriverContext* ctx);
// Write "1" (on non-zero) or "0". Answer 1 when written.
BOOL StgSetFlagsIniBidiFlag(DriverContext* ctx, BOOL on);
BOOL StgSetFlagsIniBidiExFlag(DriverContext* ctx, BOOL on);
// Writes "BidiFunc" as the low byte of value in decimal. 1 when written.
BOOL StgSetFlagsIniBidiFunc(DriverContext* ctx, DWORD value);
// qdmBidiFunc := "BidiFunc" of the flags INI (default 0); as
// StgReadBidiFuncFromFile.
BOOL StgReadFlagsIniBidiFunc(DriverContext* ctx);

// The handler of the flags INI row of the configuration-sync file table
// (ConfigSyncFileHandler): takes over localPath, the local copy of the
// server's flags INI. The section read from it is the printer's name on the
// server (api->serverPrinterName, normalised). Without "BidiFlag" there, the
// printer's local section is deleted (printer data untouched) and 1 is
// answered. Otherwise, under the settings mutex, the printer-name slot is
// pointed at that section for the import of the device items and
// "BidiFunc" (StgImportFlagsFromFile) and put back; the local flags INI then
// receives them (StgSaveFlagsIni); finally printer data "PresetRefresh" := 1
// and the key "PresetRefresh" = "1" in the printer's section of the settings
// INI mark the change for the printer interface (both best effort: an
// ordinary user may not write printer data). Answers 1 when the record was
// taken over or deleted; 0 (the synchronisation stops) for a path that is
// not a drive path, a missing or unterminated server name, a context without
// work area or value block, a file that does not exist (a failed fetch
// never empties the local record), an import whose restore result is not RST_OK
// (the local section is then left as it was) or a failed save. table is not
// read.
BOOL StgApplyReceivedFlagsFile(const WCHAR* localPath, ConfigSyncApi* api, DriverContext* ctx,
                               const ConfigSyncFileEntry* table);

// The take-over at context start. Nothing to do (answer 1) when
// qdmServerClientMode is 1 or the flags INI holds no true "BidiFlag" for the
// printer. Otherwise the device items are imported (StgLoadFlagsIni); when
// that does not end with the restore result RST_OK the flags INI is left as
// it is and 0 is answered. When printer data can be written
// (StgCanWriteBidiFlagData) the device items are saved to it
// (StgSaveItems section 2, STG_SAVE_FORCE | STG_SAVE_DEVICE_ITEMS), with
// "BidiFunc" := qdmBidiFunc and "BidiFlag" := 1, and only when all of that
// was written is the flags INI section deleted; a failed save keeps the
// section and answers 0. Answers 1 when the items were taken (and, where
// possible, moved). Runs under the settings mutex; the context's restore
// result is put back as it was before the import (a new context carries no
// restore error). 0 for a context without work area or value block.
// The renderer (CoreFlavour::Renderer) only imports: it neither saves the
// items to printer data nor deletes the section.
BOOL StgTakeOverFlagsIni(DriverContext* ctx);

// ---------------------------------------------------------------- configuration sync

// System directory + "\" + the configuration-sync module of this build
// ("NWBIDISS.dll") into dst (size characters). Answers dst; "" when the
// build has no such module, the directory cannot be had or the path does
// not fit. A null dst or size 0 is answered untouched.
WCHAR* StgGetConfigSyncModulePath(WCHAR* dst, DWORD size, DriverContext* ctx);
// The build's switch ("NWBIDI_FLG" under CONFIG_SYNC_REGISTRY_KEY) is a
// 4-byte REG_DWORD or REG_BINARY of value 1 and the module file exists.
BOOL StgIsConfigSyncEnabled(DriverContext* ctx);
// "TivlenConnection" of the printer's data into *out (4 bytes). As
// StgReadBidiFlagData.
BOOL StgReadConfigSyncConnection(HANDLE printer, DWORD* out, DriverContext* ctx);
// Configuration-sync states.
constexpr int CONFIG_SYNC_OFF = 0;           // not a terminal server, or sync not enabled
constexpr int CONFIG_SYNC_CONNECTED = 1;     // "TivlenConnection" reads 1
constexpr int CONFIG_SYNC_NOT_CONNECTED = 2;  // enabled, but not connected
// 0 when the machine is not a terminal server (StgQueryTerminalServer of
// ctx->printer) or configuration sync is not enabled; else 1 or 2. A null
// ctx asks without a printer.
int StgGetConfigSyncState(DriverContext* ctx);
