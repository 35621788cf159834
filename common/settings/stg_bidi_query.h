// The bidirectional query of the printer.
//
// The driver learns the printer's trays, tray papers and media, installed
// options, memory, versions and custom media by asking the printer through
// the bidirectional module of the driver directory (BIDI_MODULE_NAME). The
// module is loaded and unloaded around every run; its initialisation export
// fills a BidiApiTable. Answers go into the device items of the calling
// context (value section 2) and, after a full query, to their store
// (StgSaveItems, which takes the settings mutex); the flags that say the
// configuration is known go to printer data or the flags INI
// (stg_bidi_flags.h).
//
// Files read: the settings INI (model switches, section = the language code)
// and the model INI (section = the driver name: "Models", "Models1", ...).
//
// Everything the module answers is outside input: element counts are
// bounded by the bytes delivered, sizes by BIDI_MAX_ANSWER_BYTES, texts are
// terminated inside their buffer and cut to the item's width, and a failed
// full query puts value section 2 back as it was.
//
// Each run (a query or a port test) loads the module, has its own
// BidiApiTable filled and unloads the module again, so runs on several
// threads of one process do not disturb each other's table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "option/opt_const_tables.h"
#include "option/opt_context.h"
#include "option/option.h"
#include "windef.h"

// The module in the driver directory, its Windows 9x name (never used: this
// driver runs on the NT family only) and its initialisation export.
inline constexpr WCHAR BIDI_MODULE_NAME[] = TEXT("qm4man64.dll");
inline constexpr WCHAR BIDI_MODULE_NAME_9X[] = TEXT("qmoman32.dll");
inline constexpr char BIDI_INIT_EXPORT[] = "VorneInitializeBidiApiV2W";

// Model switches of the settings INI (section: the language code).
inline constexpr WCHAR BIDI_SWITCH_ALLOWED[] = TEXT("bIsBIDISupportForQUMA");
inline constexpr WCHAR BIDI_SWITCH_MODEL_CHECK[] = TEXT("bIsBIDISupportForQUMAModel");

// The module's entry points, in table order. Handles are the module's own.
typedef BOOL (*BidiOpenFn)(const WCHAR* printerName, HANDLE* outDevice, DWORD* outOk);
typedef BOOL (*BidiCloseFn)(HANDLE device);
typedef BOOL (*BidiRequestFn)(HANDLE device, HANDLE* outRequest, DWORD requestFlags, uint64_t* callerWord);
typedef BOOL (*BidiRequestGroupFn)(HANDLE device, HANDLE* outGroup, WORD group, DWORD one);
typedef BOOL (*BidiGetModelNameFn)(HANDLE device, DWORD zero, WCHAR* buffer, DWORD cchBuffer);
// Answers the number of elements delivered, or -1 for an error; a null
// buffer with size 0 asks for the size (*needed).
typedef LONG (*BidiGetPropertyFn)(HANDLE request, DWORD propertyId, void* buffer, DWORD cbBuffer, DWORD* needed);
// Non-zero when delivered; a size query may also answer 0 with
// ERROR_ACCESS_DENIED and a size in *needed.
typedef BOOL (*BidiGetGroupPropertyFn)(HANDLE group, WORD groupId, DWORD propertyId, void* buffer, DWORD cbBuffer,
                                       DWORD* needed);
// The initialisation export: fills the table. Zero is taken as a refusal.
typedef BOOL (*BidiInitializeFn)(struct BidiApiTable* table);

// The table the module fills. Offsets: lead 0, then one 8-byte slot each
// from 8 (open) to 64 (getGroupProperty); size 72. The lead word is the
// module's and is not read.
struct BidiApiTable {
    uint64_t lead;
    BidiOpenFn open;                          // slot 0
    BidiCloseFn close;                        // slot 1
    BidiRequestFn request;                    // slot 2
    BidiRequestGroupFn requestGroup;          // slot 3
    BidiGetModelNameFn getModelName;          // slot 4
    void* reserved5;                          // slot 5, not used
    BidiGetPropertyFn getProperty;            // slot 6
    BidiGetGroupPropertyFn getGroupProperty;  // slot 7
};
static_assert(sizeof(BidiApiTable) == 72 && offsetof(BidiApiTable, open) == 8 &&
              offsetof(BidiApiTable, close) == 16 && offsetof(BidiApiTable, request) == 24 &&
              offsetof(BidiApiTable, requestGroup) == 32 && offsetof(BidiApiTable, getModelName) == 40 &&
              offsetof(BidiApiTable, reserved5) == 48 && offsetof(BidiApiTable, getProperty) == 56 &&
              offsetof(BidiApiTable, getGroupProperty) == 64);

// Win32 errors the module gives that the platform headers do not name.
constexpr DWORD BIDI_ERROR_SEM_IS_SET = 102;     // ERROR_SEM_IS_SET: a request already under way
constexpr DWORD BIDI_ERROR_TOO_MANY_CMDS = 56;   // ERROR_TOO_MANY_CMDS

// Request flags.
constexpr DWORD BIDI_REQUEST_SHORT = 260;
constexpr DWORD BIDI_REQUEST_FULL = 131356;
constexpr DWORD BIDI_REQUEST_CUSTOM_MEDIA = 0x2000000;  // added to the full query when custom media apply
// The property group of memory type and emulation texts.
constexpr WORD BIDI_GROUP = 15;

// Property ids.
enum BidiPropertyId : DWORD {
    BIDI_PROP_TRAY_CODES = 1,      // u32 device tray codes
    BIDI_PROP_OPTIONS = 2,         // u32 installed option codes; in the group: the emulation version text
    BIDI_PROP_SYSTEM_VERSION = 8,  // text
    BIDI_PROP_MEMORY = 11,         // u32 bytes
    BIDI_PROP_TRAY_PAPERS = 20,    // u32 paper codes, one per tray
    BIDI_PROP_TRAY_MEDIA = 21,     // u32 media codes, one per tray
    BIDI_PROP_TRAY_FLAGS = 23,     // u32 tray flags, one per tray
    BIDI_PROP_CUSTOM_COUNT = 80,   // the element count is the number of custom media
    BIDI_PROP_CUSTOM_CODES = 81,   // u32 media codes
    BIDI_PROP_CUSTOM_NAMES = 82,   // names, each ended by a zero byte
    BIDI_PROP_CUSTOM_VALUES = 83,  // u32 values
    BIDI_PROP_MEMORY_TYPE = 258,   // group: u32 memory type
    BIDI_PROP_OTHER = 259,         // group: text
};

// Tray flag bits of property 23.
constexpr uint32_t BIDI_TRAY_LOCKED = 0x1;
constexpr uint32_t BIDI_TRAY_COVER_DEFAULT = 0x4;
constexpr uint32_t BIDI_TRAY_MANUAL_DEFAULT = 0x8;
constexpr uint32_t BIDI_TRAY_REVERSE_COVER_DEFAULT = 0x200;

// Bits of the query summary (qdmBidiFunc).
constexpr uint8_t BIDI_SUMMARY_COVER = 0x01;
constexpr uint8_t BIDI_SUMMARY_MANUAL = 0x02;
constexpr uint8_t BIDI_SUMMARY_CHAPTER_SEP1 = 0x04;  // 0x08, 0x10 for masks 2 and 3
constexpr uint8_t BIDI_SUMMARY_REVERSE_COVER = 0x40;

// The longest a query may take, from loading the module to its last
// answer, in milliseconds of GetTickCount. An answer that comes later ends
// the run as failed (ERROR_TIMEOUT) before anything more is taken; a full
// query then keeps nothing of what it had learnt.
constexpr DWORD BIDI_QUERY_TIME_LIMIT_MS = 30000;

// The largest answer taken from the module, in bytes; a larger size is
// treated as a buffer that cannot be had.
constexpr DWORD BIDI_MAX_ANSWER_BYTES = 1u << 20;

// StgRunBidiQuery flags.
constexpr DWORD BIDI_RUN_SHORT = 0x2;        // the short query (versions only)
constexpr DWORD BIDI_RUN_ALLOW_9X = 0x8;     // the 32-bit module on Windows 9x
// StgQueryDevice flags of the two callers.
constexpr DWORD BIDI_QUERY_WITH_UI = 0x1;
constexpr DWORD BIDI_QUERY_NO_UI = 0x8;

// The device tray codes in the order a default tray is preferred, and the
// code taken when no tray is flagged.
extern const uint32_t g_bidiTrayPriority[19];
constexpr uint32_t BIDI_FALLBACK_TRAY_CODE = 3;

// ---------------------------------------------------------------- maps

// The value of the first row of map (ended by a zero row) whose device code
// is code; 0 when none or map is null.
uint32_t StgLookupDeviceCode(const BidiCodeMapEntry* map, uint32_t code);
// The tray value (input-tray item value) of a device tray code: the tray
// value map, the model's override first when it has rows; 0 when unknown.
uint32_t StgMapDeviceTrayCode(uint32_t code);
// The model's installed-option map: the keys "Option<code>" (a decimal
// device option code, 1 to 4294967295) of the driver's section of the model
// INI, each naming the option item the code installs, one of the source and
// output option types (fixed code lists 6 and 7), e.g.
//   [QUMA Sample Driver]
//   Option101=qdmSourceOptionTypeDuplex
// Rows in key order; a key that names no such item, a malformed key and a
// repeated code (after the first) are left out. Empty without a model INI.
void StgReadBidiOptionMap(DriverContext* ctx, std::vector<BidiOptionItem>* map);
// A Win32 error as the driver information API's status: 102 -> 0, 14 and
// 56 -> 201, 10 -> 202, every other error -> 200.
int32_t StgMapBidiError(DWORD error);
// StgMapBidiError (GetLastError ()) into the last error of the context's
// ApiSession, when it has one.
void StgRecordBidiError(DriverContext* ctx);

// ---------------------------------------------------------------- switches and decision

// The model switches: the settings INI value (default 1) is 1 and the
// settings INI path is a drive path. 0 for a context without work area.
BOOL StgIsBidiAllowedByModel(DriverContext* ctx);
BOOL StgIsBidiModelCheckOn(DriverContext* ctx);
// qdmBiDirect := StgIsBidiAllowedByModel. Answers 1.
BOOL StgSetBidiStateFromModel(DriverContext* ctx);

// Whether the context needs a query: the remembered flag comes from printer
// data ("BidiFlag" bit 0) when qdmServerClientMode is 1 or the flags INI
// holds no "BidiFlag" for the printer, else from the flags INI. Flag set:
// StgSetBidiStateFromModel, answer 1. Flag clear: with allowQuery the answer
// of StgQueryDeviceNoUi; without, qdmBiDirect := 0 and 0.
BOOL StgDecideBidi(DriverContext* ctx, BOOL allowQuery);

// ---------------------------------------------------------------- queries

// StgQueryDevice with BIDI_QUERY_NO_UI, and with BIDI_QUERY_WITH_UI (the
// job-type module's query event; owner is the pages' window, not read here).
BOOL StgQueryDeviceNoUi(DriverContext* ctx);
BOOL StgQueryDeviceWithUi(DriverContext* ctx, HWND owner);
// The guarded query and its bookkeeping:
// - a connected configuration sync (StgGetConfigSyncState 1): answer 1 at
//   once, nothing changes;
// - model switch off: qdmBiDirect := 0, answer 1;
// - a printer without PRINTER_ATTRIBUTE_ENABLE_BIDI, or whose device cannot
//   be opened (StgIsBidiPortReachable): qdmBiDirect := 0, answer 0;
// - else StgRunBidiQuery. Success: printer data "BidiFlag" := 1 and
//   "BidiFunc" := qdmBidiFunc, qdmBiDirect := 1; then the flags INI section
//   is deleted when printer data can be written, else (unless
//   qdmServerClientMode is 1) the device items go to the flags INI.
//   Failure: qdmBiDirect := 0.
// Whenever the answer is 0, qdmSystemVersion and qdmEmulationVersion are
// emptied and the last error is the run's (ERROR_TIMEOUT: the printer
// answered too late). 0 for a context without work area or value block.
BOOL StgQueryDevice(DriverContext* ctx, HWND owner, DWORD flags);
// One run with the module (osKind is not read): loads it, checks the
// device's model name against the model INI, sends the request and takes
// the answers (BIDI_RUN_SHORT: the two version texts; else the full query,
// which saves the device items and on failure puts value section 2 back).
// Open, model-name and request failures record the mapped error
// (StgRecordBidiError); a module that cannot be loaded, lacks the export or
// a needed slot fails without one; a refused model fails quietly. An answer
// past BIDI_QUERY_TIME_LIMIT_MS ends the run as failed: ERROR_TIMEOUT is
// recorded and is the last error when it returns. The device is closed and
// the module freed on every path. Answers 1 on success.
BOOL StgRunBidiQuery(uint32_t osKind, DWORD flags, DriverContext* ctx);
// Whether the device can be opened (a run of its own: load, open, close,
// unload). flags: BIDI_RUN_ALLOW_9X as for StgRunBidiQuery. The last error
// is the open's when it was refused (no error is recorded here).
BOOL StgIsBidiPortReachable(DriverContext* ctx, DWORD flags);

// Unless a batch-install restore file is configured, copies the learnt
// default trays into the input-tray items: qdmCoverDefTray to
// qdmCoverInputTray and qdmBackCoverInputTray, qdmMPDefTray to
// qdmMPInputTray, qdmReverseCoverDefTray to qdmReverseCoverInputTray,
// qdmChapterDefTray1 to wdmChapterTray. Nothing for a context without value
// block.
void StgApplyDefaultTrays(DriverContext* ctx);
