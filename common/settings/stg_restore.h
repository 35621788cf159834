// Restore files: a set of option values as one section of an 8-bit INI text
// (header "RstVersion", "RstMachine", "RstLanguage", "RstOSKind", then one
// line per item under the item's name). One engine serves printer restore
// files, default restore files, quality lists, presets, the stamp, size and
// default sections of the settings INI and the device items of the flags INI.
#pragma once

#include <cstdint>

#include "option/opt_context.h"
#include "windef.h"
#include "wingdi.h"

// The flags word of a transfer; bits combine.
constexpr DWORD RST_IMPORT = 0x1;
constexpr DWORD RST_EXPORT = 0x2;
constexpr DWORD RST_CLASS_PRESET = 0x4;
constexpr DWORD RST_CLASS_MODEL_TEXT = 0x8;
constexpr DWORD RST_CLASS_QUALITY = 0x10;
constexpr DWORD RST_CLASS_STAMP = 0x20;
constexpr DWORD RST_CLASS_SIZE = 0x80;
constexpr DWORD RST_CLASS_DEVICE = 0x100;
constexpr DWORD RST_CLASS_SOURCE_SIZE = 0x200;  // items 920-924 under the names of 915-919
constexpr DWORD RST_FIXED_SECTION = 0x800;
constexpr DWORD RST_CLASS_WORK = 0x1000;
constexpr DWORD RST_LANGUAGE_LEVEL = 0x2000;
constexpr DWORD RST_SILENT = 0x8000;
constexpr DWORD RST_LANGUAGE_EXPORT = 0x10000;
constexpr DWORD RST_PROBE = 0x20000;

// The restore error kept in the work area (OptGetRestoreResult); an export
// that cannot re-create its file keeps the platform's error code instead.
enum RestoreResult : uint32_t {
    RST_OK = 0,
    RST_VERSION_MISMATCH = 1,  // header refused: the main section is not imported, the import answers 1
    RST_UNREADABLE = 2,        // the file cannot be loaded
    RST_LOCK_MISMATCH = 3,     // a locked setting differs: nothing imported, the import answers 0
};

// A library's variant of the restore engine (the interface library
// registers its own at attach; null: the shared behaviour).
struct StgRestoreVariant {
    // Shows a warning (string id, the file's path inserted) for a refused
    // header (10023: an import that asked for warnings, not of the quality
    // class) or the first differing locked setting (12041). Warnings found
    // while the settings mutex is held are shown after it is released, on
    // the same thread.
    void (*pfnWarn)(DriverContext* ctx, uint16_t stringId, const WCHAR* file);
    // TRUE: a stamp transfer first gives items 1022-1032 the stamp class
    // (the shared behaviour); FALSE: it takes only items of that class.
    BOOL markStampWorkItems;
    // A settings import: TRUE leaves qdmAdjustMode as it stands while the
    // imported values are merged.
    BOOL keepAdjustMode;
    // A plain import (flags with no bits but RST_IMPORT and RST_SILENT)
    // that found no locked setting differing: called before the merge, with
    // the printer's own name in the section slot. Null: nothing.
    void (*pfnBeforeMerge)(DriverContext* ctx);
    // The merge of the imported values (no incoming device mode, flags
    // MERGE_FLAGS_RESTORE_IMPORT); null: OptMergeIncomingDevmode.
    BOOL (*pfnMerge)(DriverContext* ctx, const DEVMODEW* incoming, uint32_t flags);
};
void StgSetRestoreVariant(const StgRestoreVariant* variant);
const StgRestoreVariant* StgGetRestoreVariant();
// Warning string ids of the variant.
constexpr uint16_t RST_WARN_HEADER = 10023;
constexpr uint16_t RST_WARN_LOCKED = 12041;

// Imports the section chosen by flags from file into the context's values
// (the import bit is added here). Holds the settings mutex. The renderer
// (CoreFlavour::Renderer) merges with qdmAdjustMode as it stands.
BOOL StgImportRestoreFile(HANDLE printer, const WCHAR* file, DWORD flags, DriverContext* ctx);
// Exports the class chosen by flags into file; the section is spliced in
// first, the file's other sections stay. Holds the settings mutex.
BOOL StgExportRestoreFile(HANDLE printer, const WCHAR* file, DWORD flags, DriverContext* ctx);
// One import (import 1) or export of section of file: the engine works on
// the section the printer-name slot names, so the slot names section for the
// transfer; the printer's name is parked in the spare name buffer meanwhile
// and put back from a local copy on every path (a nested transfer may reuse
// the spare buffer). 0 without a work area or for an empty section or one of
// MAX_PATH characters or more; else the transfer's answer.
BOOL StgTransferNamedSection(DriverContext* ctx, const WCHAR* file, const WCHAR* section, DWORD flags, BOOL import);

// ---------------------------------------------------------------- stg_restore.cpp
//
// Sections: the printer-name slot (OptGetPrinterName) by default; the
// language code for RST_LANGUAGE_LEVEL or RST_CLASS_MODEL_TEXT on import;
// "QUMARsdSection" for RST_FIXED_SECTION. Every file must be a drive path
// ("X:\..."): anything else answers 0 with the restore error 0 and no file
// touched. Values read from a file are parsed by each item's kind and width
// through the item store; a number that does not parse, like an absent or
// empty key, leaves the item unchanged and makes the answer 0. Every function
// that points the printer-name slot or an item record's INI section and key
// elsewhere puts them back before it returns, on every path.

// The device class (RST_CLASS_DEVICE, the flags INI) and the device items
// that StgSaveItems writes with STG_SAVE_DEVICE_ITEMS: the items 10001-10434
// except fixed code list 5 (10001-10011, 10354, 10355), the user code
// qdmDllLogCode (10273), the logging policy qdmLogging (10275) and the lock
// items 10386-10434. The flags INI is writable by every user: what it holds
// must never reach printer data, which alone carries locks, user code and
// logging policy. 1 when itemId is in the class.
BOOL StgIsDeviceClassItem(uint16_t itemId);
// 1 for the whole range of the model's device items: 10001-10434 except
// fixed code list 5 (10001-10011, 10354, 10355), the user code, logging
// policy and lock items included. The values kept in memory across a
// printer query; never the test of what a file written by users may hold.
BOOL StgRstFilterModelRange(uint16_t itemId);
// 1 for the custom media items (1495-1543) while custom media apply (build
// feature bit 12 and model flag 1): the filter of the model-range transfer's
// alternative.
BOOL StgRstFilterCustomMedia(const DriverContext* ctx, uint16_t itemId);

// The section of the fixed-section class and of the model text file.
inline constexpr WCHAR RST_FIXED_SECTION_NAME[] = TEXT("QUMARsdSection");
inline constexpr WCHAR RST_MODEL_TEXT_SECTION_NAME[] = TEXT("QUMAPrnSection");
// The model text file of the common settings directory.
inline constexpr WCHAR RST_MODEL_TEXT_FILE_NAME[] = TEXT("QM00T172.txt");
// The header keys, in the order an export writes them.
inline constexpr WCHAR RST_KEY_VERSION[] = TEXT("RstVersion");
inline constexpr WCHAR RST_KEY_MACHINE[] = TEXT("RstMachine");
inline constexpr WCHAR RST_KEY_LANGUAGE[] = TEXT("RstLanguage");
inline constexpr WCHAR RST_KEY_OS_KIND[] = TEXT("RstOSKind");
// A header value that is absent reads as this.
constexpr uint32_t RST_ABSENT = 0xFFFF;

// The transfer of one section in the direction of flags (RST_IMPORT or
// RST_EXPORT must be set), without the settings mutex. Sets the restore
// error to 0 first. Import: an unreadable file sets RST_UNREADABLE and
// answers 0; a refused header sets RST_VERSION_MISMATCH and answers 1 with
// nothing read; on a plain import (flags exactly RST_IMPORT) with any setting
// locked, a differing locked setting sets RST_LOCK_MISMATCH and answers 0
// with nothing read; otherwise every item of the class is read (1 when all
// were taken). Export: the section (header and items) is built in a buffer
// of INI_SECTION_BUFFER_SIZE bytes and spliced into the file first, the
// file's other sections kept; a line that does not fit, or any item that
// cannot be written, answers 0 and leaves the file untouched; a failed splice
// answers 0 (the restore error then holds the Windows error). A plain export
// (flags exactly RST_EXPORT) also writes the model text file. Event 24 is
// broadcast when the walk completed.
BOOL StgTransferRestoreSection(HANDLE printer, const WCHAR* file, DWORD flags, DriverContext* ctx);
// The authentication-mode and lock items first..last (ids), in the section
// the worker chooses for flags, through the profile functions. Plain export:
// 10354, 10355, 10386 (written as 1 when any setting is locked, else 0; its
// value is kept) and 10418-10434, 1 when every write succeeded. Plain
// import: 10354 and 10355, only when the printer's data can be written; each
// value read is written to printer data at once; 1 when every read
// succeeded. Other flags: nothing, 1.
BOOL StgTransferAuthAndLockItems(const WCHAR* file, DWORD flags, DriverContext* ctx, uint16_t first, uint16_t last);
// The header of a section. Export (RST_EXPORT): StgWriteRestoreHeader into
// buffer at *position (answers its result). Import: sectionImage is the
// section in the file's image, or null to read through the profile
// functions from file. Answers 1 when accepted; then, for a version that is
// an older minor of the model's device-mode version (both 300 or more), the
// conversion steps have run on the context's values. sameMajor: the version
// must have the major of the model's restore version; otherwise it must be
// equal to it.
BOOL StgCheckRestoreHeader(const WCHAR* file, const WCHAR* section, DWORD flags, DriverContext* ctx,
                           const char* sectionImage, char* buffer, DWORD* position, BOOL sameMajor);
// The header lines (only "RstVersion" with versionOnly) appended to buffer
// (INI_SECTION_BUFFER_SIZE bytes, *position its text length), or, with a
// null buffer, written into file under section. 1 when all were written.
BOOL StgWriteRestoreHeader(const WCHAR* file, char* buffer, DriverContext* ctx, const WCHAR* section,
                           DWORD* position, BOOL versionOnly);
// a / 100 == b / 100.
BOOL StgSameMajorVersion(uint16_t a, uint16_t b);
// "RstOSKind" of the section named by the printer-name slot in file;
// RST_ABSENT when the key is absent or the file is not a drive path.
uint32_t StgReadRestoreOSKind(const WCHAR* file, DriverContext* ctx);
// The lock check: for each locked setting (tray, media type, N-up kind,
// print type, duplex, colour, resolution, in that order) the item's key in
// the section of file must hold a number equal to the current value (any
// value 1-4 for qdmNUPPOSTKind while the whole N-up lock is set). 1 when
// every locked setting matches; 0 at the first that does not (absent, empty
// or not a number included). flags is not read.
BOOL StgCheckLockedItemsMatch(DriverContext* ctx, const WCHAR* file, const WCHAR* section, DWORD flags);
// One item of the lock check under key (the item's name).
BOOL StgCheckLockedItem(DriverContext* ctx, const WCHAR* file, const WCHAR* section, const WCHAR* key,
                        uint16_t itemId);

// The seven media-type items (dmMediaType, qdmMediaType, qdmCoverMediaType,
// qdmBackCoverMediaType, qdmMPInputMediaType, qdmChapterMediaType,
// qdmReverseCoverMediaType) kept across an export.
constexpr uint32_t RST_MEDIA_TYPE_ITEM_COUNT = 7;
struct SavedMediaTypes {
    int64_t uiValues[RST_MEDIA_TYPE_ITEM_COUNT];  // user-interface values
    uint8_t custom[RST_MEDIA_TYPE_ITEM_COUNT];    // 1: a user-defined custom media, replaced
    uint32_t replaced;                            // 1 once saved for an export
};
// Saves the seven items into saved and replaces each user-defined custom
// media (stored value 1025-1040) by the user-interface value 1. 0 (nothing
// changed) without a context or saved.
BOOL StgSaveCustomMediaTypes(DriverContext* ctx, SavedMediaTypes* saved);
// Puts the replaced items back to their saved user-interface values.
void StgRestoreCustomMediaTypes(DriverContext* ctx, const SavedMediaTypes* saved);

// The model text file after a plain export: with RST_CLASS_MODEL_TEXT the
// file is RST_MODEL_TEXT_FILE_NAME in the common settings directory, else
// file itself; StgTransferModelItems with flags. 1 when written.
BOOL StgExportModelText(const WCHAR* file, DWORD flags, DriverContext* ctx);
// Section RST_MODEL_TEXT_SECTION_NAME: StgTransferItemRange over 10001-10434
// and 1453-1543.
BOOL StgTransferModelItems(const WCHAR* file, DWORD flags, DriverContext* ctx);
// Items first..last under section and their names, through the profile
// functions: RST_EXPORT writes, otherwise reads; RST_CLASS_MODEL_TEXT skips
// 10001-10003. Items without a name are skipped. The font items 10004-10009
// are written as 0 and never changed; on export 10386 is written as 1 when
// any setting is locked (else 0) and keeps its value. Answers 1 when every
// item was transferred (a read of an absent key counts as not transferred).
BOOL StgTransferItemRange(const WCHAR* file, DWORD flags, DriverContext* ctx, const WCHAR* section, uint16_t first,
                          uint16_t last);
// The export under the settings mutex: for a settings export (flags 0, 2, 4
// or 6, alone or with RST_SILENT) the selected user sizes, the active stamp
// and the selected user quality list are loaded into the working items, the
// chapter data is prepared and the public fields are synchronised with the
// items, and the context's values are put back afterwards; then the worker
// with RST_EXPORT and StgTransferAuthAndLockItems (10001-10434). 1 only when
// both succeeded.
BOOL StgWriteRestoreFile(HANDLE printer, const WCHAR* file, DWORD flags, DriverContext* ctx);

// ---------------------------------------------------------------- stg_devmode_version.cpp
//
// Version numbers have three decimal digits, hundreds = major. Devmode
// conversion runs, step by step, the transactions of the description file's
// feature "QPD_ConvertDevmode" with wdmConvertVersion set to the step.

// stored against current: 2 both majors below 3, or stored major below
// current major (not convertible); 1 same major and an older minor
// (convert); 0 otherwise (current, or newer: used unchanged).
int StgCompareVersions(uint32_t stored, uint32_t current);
// StgCompareVersions of the model version in the private part of devmode
// (dmSize bytes after its start; the caller's buffer holds dmSize +
// dmDriverExtra bytes) against the model's device-mode version; -1 for a null
// device mode or a private part too short to hold the version.
int StgCompareDevmodeVersion(const DEVMODEW* devmode, const DriverContext* ctx);
// When StgCompareDevmodeVersion is 1: the conversion steps from the device
// mode's version to the model's on the context's current values, and the
// model's version written into the context's private device mode; answers
// the conversion's result. 0 otherwise, nothing changed.
BOOL StgUpgradeDevmode(const DEVMODEW* devmode, DriverContext* ctx);
// For v = fromVersion + 1 .. toVersion: wdmConvertVersion := v, then the
// transactions of "QPD_ConvertDevmode"; stops early once wdmConvertVersion
// has reached toVersion. 0 without that feature symbol (values untouched),
// else 1.
BOOL StgRunDevmodeConversion(uint32_t fromVersion, uint32_t toVersion, DriverContext* ctx);
// The default section of the settings INI: the printer name followed by
// ".DefaultSection". Load: 0 when its qdmMachineID key is absent or empty;
// otherwise a plain import of the section and the items 10001-10434 (except
// 10001-10003) and 1453-1543 read from it; answers 1 whatever the import
// reported. Save: a plain export into the section, then those items written
// into it; answers 1. Both hold the settings mutex and put the printer-name
// slot back.
BOOL StgLoadDefaultSection(DriverContext* ctx);
BOOL StgSaveDefaultSection(DriverContext* ctx);

// ---------------------------------------------------------------- stg_lock_defaults.cpp
//
// The lock defaults live in two stores: the printer data "LockDefaultData"
// (a whole value block) and the default section of the settings INI. These
// keep them equal; the context's own current values are put back afterwards.

// Every item firstId..lastId that exists and holds a number is passed with
// its current value through OptValidateItemOrRepair (a value the model
// refuses is repaired; text and byte items are passed over).
void StgRevalidateItemRange(DriverContext* ctx, uint16_t firstId, uint16_t lastId);
// Under the settings mutex: the default section is loaded into the current
// values; when it is absent, "LockDefaultData" is read into the lock-default
// copy (which keeps what it held when the value is absent), that copy becomes
// the current values and items 35-696, 10001-10434 and 1453-1543 are
// revalidated. The current values then become the lock-default copy, which
// is written to "LockDefaultData" and to the default section; finally the
// values and the restore error the context held before are put back. 1 when done; 0 without a
// context, value block or lock-default copy, or when the copy of the values
// cannot be allocated (nothing done). Failures of the stores are not reported.
BOOL StgSyncLockDefaults(DriverContext* ctx);
