// The option model: lookups over the generated tables, the value block and
// typed item access, unit conversions.
//
// Every function takes the context first. A null context, an id that names
// no item and an item without storage read as 0 and ignore writes; nothing
// here reports an error otherwise. Contexts belong to one thread: nothing here
// locks.
#pragma once

#include <cstdint>
#include <vector>

// windows.h first: the platform's other headers build on its types.
#include "windows.h"
#include "option/opt_context.h"
#include "option/opt_item_ids.h"
#include "option/opt_item_types.h"
#include "option/opt_model_tables.h"
#include "winspool.h"

// Layout of the value block: the device-mode image, the per-printer values,
// the working values. The sections lie at these fixed offsets; the three u16
// offsets stored in the private header (bytes 361, 363, 365) are written for
// readers outside the driver but never trusted on the way in.
constexpr uint32_t PUBLIC_DEVMODE_SIZE = 220;
constexpr uint32_t PRIVATE_DEVMODE_SIZE = 1016;
constexpr uint32_t SECTION1_OFFSET = 0;
constexpr uint32_t SECTION2_OFFSET = VALUE_SECTION_DEVMODE_SIZE;
constexpr uint32_t SECTION3_OFFSET = SECTION2_OFFSET + VALUE_SECTION_PRINTER_SIZE;
constexpr uint32_t VALUE_BLOCK_SIZE = SECTION3_OFFSET + VALUE_SECTION_WORK_SIZE;
static_assert(PUBLIC_DEVMODE_SIZE + PRIVATE_DEVMODE_SIZE == VALUE_SECTION_DEVMODE_SIZE);
static_assert(SECTION3_OFFSET == 6500 && VALUE_BLOCK_SIZE == 10080);
// Block bytes of the stored section offsets (inside the private header).
constexpr uint32_t BLOCK_SECTION_OFFSETS_AT = 361;

// Pending-update word: bits 0-15 one refresh class, bits 16-31 dependency bits.
constexpr uint32_t PENDING_CLASS_MASK = 0x0000FFFF;
constexpr uint32_t PENDING_DEPENDENCY_MASK = 0x011F0000;  // the bits the page engine compares
constexpr uint32_t PENDING_UNDO_SHARED_MASK = 0xF0000000;

// Unit flags of the length conversions.
constexpr uint32_t UNIT_TENTH_MM = 1;
constexpr uint32_t UNIT_HUNDREDTH_INCH = 2;

// The constant template every context copies: the generated tables and the
// model description. Its item table holds definitions; a context holds
// per-context records made from them.
struct ContextTemplate {
    uint16_t itemCount;
    const ItemDefinition* items;
    const DialogTable* dialogs;
    const SymbolTable* symbols;
    const EnumeratorTable* enumerators;
    const EnumeratorTable* resourceIds;
    const MessageTable* messages;
    const ModelDescription* model;
};

// Action code to item pair; the array ends with a zero pair.
struct ActionItemPair {
    uint16_t action;
    uint16_t item;
};

// ---------------------------------------------------------------- opt_tables.cpp

const ContextTemplate* OptGetContextTemplate();

// The item record of an id, or null (id 0, 1556..10000, above 10434, null ctx).
ItemRecord* OptFindItem(const DriverContext* ctx, uint16_t itemId);
// The first record whose primary symbol is `symbol`, else the record of the
// item that symbol names, else null.
ItemRecord* OptFindItemBySymbol(const DriverContext* ctx, uint16_t symbol);
// The wide name of an item, or null (no item, or an item without a name).
const WCHAR* OptGetItemName(const DriverContext* ctx, uint16_t itemId);
const SymbolEntry* OptFindSymbol(uint16_t symbol);
const SymbolEntry* OptFindSymbolByName(const char* name);
// Enumerator table first, then the resource-id table; null when neither has it.
const EnumeratorEntry* OptFindEnumerator(uint16_t itemId, uint16_t value);
const EnumeratorEntry* OptFindEnumeratorByName(const char* name);
// Message table (ctx may be null: the template's table).
uint16_t OptGetMessageCount(const DriverContext* ctx);
const MessageEntry* OptGetMessage(const DriverContext* ctx, uint16_t index);
const MessageEntry* OptFindMessage(const DriverContext* ctx, uint16_t symbol);
const MessageEntry* OptFindMessageByName(const DriverContext* ctx, const char* name);
// Dialogs and controls of the context's copy (ctx null: the template's rows).
DialogRecord* OptFindDialog(const DriverContext* ctx, uint16_t dialogId);
DialogRecord* OptFindDialogByName(const DriverContext* ctx, const char* name);
ControlRecord* OptGetDialogControl(const DialogRecord* dialog, uint16_t index);
ControlRecord* OptFindControl(const DriverContext* ctx, const DialogRecord* dialog, uint16_t controlId);
ControlRecord* OptFindControlBySymbol(const DriverContext* ctx, const DialogRecord* dialog, uint16_t symbol);
ControlRecord* OptFindControlBySymbolName(const DriverContext* ctx, const DialogRecord* dialog, const char* name);
// The model list (exact, case-sensitive names).
uint16_t OptGetModelEntryCount(const DriverContext* ctx);
const ModelNameEntry* OptGetModelEntry(const DriverContext* ctx, uint16_t index);
const ModelNameEntry* OptFindModelEntry(const DriverContext* ctx, const WCHAR* driverName);

const CustomMediaEntry* OptGetCustomMediaTable();
const ActionItemPair* OptGetActionItemPairs();
const ResolutionEntry* OptGetResolutionTable();
// An installed-option code of the printer and the option item it installs
// (a row of the model's map, StgReadBidiOptionMap).
struct BidiOptionItem {
    uint32_t item;
    uint32_t optionCode;
};
// One of the two 14-character identifier texts: driverType 0, or any other.
const WCHAR* OptGetDriverIdentifierText(uint32_t driverType);

uint32_t OptGetPublicDevmodeSize();   // 220
uint32_t OptGetPrivateDevmodeSize();  // 1016
uint32_t OptGetDevmodeSize();         // 1236
uint32_t OptGetSection2Size();        // 5264
uint32_t OptGetSection3Size();        // 3580
uint32_t OptGetValueBlockSize();      // 10080

// Makes the context's private copies of the template's tables: item records
// (with their extras), dialog rows with their control arrays (all copied into
// one block, DialogTable::controlBlock) and the model description; points the
// shared tables at the template's. Answers 1, or 0 when memory runs out (the
// tables made so far stay and are freed by OptFreeContextTables).
BOOL OptCopyContextTables(DriverContext* ctx);
// Frees the copies; a dialog's control array that was replaced by one of its
// own (GlobalAlloc) is freed with them.
void OptFreeContextTables(DriverContext* ctx);
// Whether `controls` lies in the table's block of copied control arrays (it
// is then freed with the block, never on its own).
bool OptIsInControlBlock(const DialogTable* table, const ControlRecord* controls);

// ---------------------------------------------------------------- opt_context.cpp

// Creation flags (16 bits): the kind in bits 0-7 and these switches.
constexpr uint16_t CTX_FLAG_KIND_MASK = 0x00FF;
constexpr uint16_t CTX_FLAG_NO_MUTEX = 0x0100;     // the context never takes the settings mutex
constexpr uint16_t CTX_FLAG_AS_ADMIN = 0x0200;     // the administrator test answers yes
constexpr uint16_t CTX_FLAG_ALL_KINDS_SETTINGS = 0x0400;  // start the stored settings for kinds 0-3
constexpr uint16_t CTX_FLAG_CACHE_OK = 0x0800;     // a parked context may be taken although flags are set
constexpr uint16_t CTX_FLAG_ANY_HANDLE = 0x1000;   // a parked context of another handle may be taken

// Mode words of the creators.
constexpr uint32_t CTX_MODE_UI = 0x80000000;              // the printer interface library
constexpr uint32_t CTX_MODE_DEVCAPS = 0x01000000;         // its device-capability queries (cache table 1)
constexpr uint32_t CTX_MODE_DOCPROPS = 0x02000000;        // its document properties without a user interface
constexpr uint32_t CTX_MODE_PJL_API = 0x00100000;         // the command constraint interface
constexpr uint32_t CTX_MODE_DRVINFO_API = 0x00200000;     // the driver information interface
constexpr uint32_t CTX_MODE_RENDERER_CALLER = 0x00010000; // the renderer asks with this ...
constexpr uint32_t CTX_MODE_RENDERER = 0x20000000;        // ... and it is stored as this
constexpr uint32_t CTX_MODE_COMMON_SETTINGS = 0x00040000; // use the common settings directory

// Creates a context for a printer (a parked one when it matches). Answers
// null when memory runs out or, for kinds 0-3, the compiled model cannot be
// had (the half-built context is freed, never parked).
DriverContext* OptCreateContext(HANDLE printer, HANDLE printer2, void* reserved, uint32_t mode);
DriverContext* OptCreateContextEx(HANDLE printer, HANDLE printer2, void* reserved, uint16_t flags, uint32_t mode,
                                  uint32_t subKind, const PRINTER_INFO_2W* info);
// The interface library's step of creating a kind-0 context: it runs after
// the stored settings are started and before the initial values are saved.
// The library sets it at attach; null (the start) means none.
typedef void (*OptContextCreationStep)(DriverContext* ctx);
void OptSetContextCreationStep(OptContextCreationStep step);
// Takes a matching parked context out of its cache, or answers null. A
// parked context without a work area is taken out and freed on the way.
DriverContext* OptAcquireCachedContext(HANDLE printer, HANDLE printer2, void* reserved, uint16_t flags, uint32_t mode,
                                       uint32_t subKind, const PRINTER_INFO_2W* info);
// how 0 parks in the general cache, 4 in the device-capability cache; 5 frees
// at once; 1 frees at once but keeps the value block's font buffers. A
// context without a work area (its allocation failed) is freed, never parked.
void OptReleaseContext(DriverContext* ctx, uint16_t how);
void OptFreeContext(DriverContext* ctx);  // = OptReleaseContext(ctx, 0)
// Clears both context caches (process start).
void OptInitContextCache();
// Frees parked contexts: those parked more than 500 ms, or all with force.
// Answers how many were freed.
int OptPurgeContextCache(int force);
// Copies the current block into the initial snapshot, giving the snapshot
// its own copies of the three font buffers. 1, or 0 without a snapshot.
BOOL OptSaveInitialValues(DriverContext* ctx);
BOOL OptFreeFontCopies(DriverContext* ctx);

// The common-settings switch of the calling thread (the interface library
// sets it around installation work); a context this thread creates while it
// is 1 gets CTX_MODE_COMMON_SETTINGS. Other threads' contexts are not
// affected. Starts at 0 on every thread.
void OptSetCommonSettingsSwitch(uint32_t on);
uint32_t OptGetCommonSettingsSwitch();
// Sets the calling thread's switch to 1 for its lifetime and puts the
// previous value back when it ends, on every return path of the scope.
class OptCommonSettingsScope {
public:
    OptCommonSettingsScope();
    ~OptCommonSettingsScope();
    OptCommonSettingsScope(const OptCommonSettingsScope&) = delete;
    OptCommonSettingsScope& operator=(const OptCommonSettingsScope&) = delete;

private:
    uint32_t previous_;
};

// Names kept in the work area (fetched from the spooler while empty).
const WCHAR* OptGetPrinterName(DriverContext* ctx);
// The driver name, or the model's fallback name when the printer has none.
const WCHAR* OptGetDriverName(DriverContext* ctx);
// The two-letter code of qdmLanguageID, kept in the work area.
const WCHAR* OptCacheLanguageCode(DriverContext* ctx);
// The language code of the printer data "HelpFileName", canonicalised
// through the language table ("us" when absent or unknown).
const WCHAR* OptCacheHelpFileLanguageCode(DriverContext* ctx);

// Paths (MAX_PATH buffers of the work area; "" when they cannot be made).
// The settings INI: a link laid at its name is removed first (on each call,
// StgUnlinkSettingsFile); "" when it cannot be.
const WCHAR* OptGetSettingsIniPath(DriverContext* ctx);
// The settings INI of a printer by handle (kind 1: the per-user folder, else
// the common one), a link at its name removed as above; 0 and "" when the
// path cannot be made or a link cannot be removed.
BOOL OptBuildIniFileName(WCHAR* buffer, void* reserved, int kind, HANDLE printer);
const WCHAR* OptGetModelIniPath(DriverContext* ctx);
const WCHAR* OptGetDriverDirectory(DriverContext* ctx);
// The printer's driver directory, ending with "\" (the system directory's
// x64 driver folder when the driver information cannot be read).
BOOL OptGetDriverDirectoryOf(HANDLE printer, WCHAR* buffer, void* reserved);
const WCHAR* OptGetDriverFilePath(DriverContext* ctx, const WCHAR* name);
// The user-interface resource module: the driver directory and the model's
// UIResDLLName with the two characters before its extension replaced by the
// context's language code ("" without a model or name).
const WCHAR* OptGetResourceModulePath(DriverContext* ctx);
// 1 when the resource module's name ends in "JP" (either case) before a
// four-character extension.
BOOL OptIsJapaneseResource(DriverContext* ctx);

void OptSetRestoreResult(DriverContext* ctx, uint32_t code);
uint32_t OptGetRestoreResult(const DriverContext* ctx);
BOOL OptTestModelFlag(const DriverContext* ctx, uint32_t mask);
// A zeroed GlobalAlloc block (released with GlobalFree), or null.
void* OptAllocZeroed(size_t bytes);

// ---------------------------------------------------------------- opt_language.cpp

// A row of the language table; the table ends with index LANGUAGE_END.
struct LanguageEntry {
    uint16_t index;      // the value of qdmLanguageID and qdmDspLanguageID
    const WCHAR* code;   // two letters; also the suffix of resource and help file names
    uint16_t primaryId;  // primary Windows language id
    uint16_t subId;      // Windows sub-language id, 0 = none
};
constexpr uint16_t LANGUAGE_END = 0xFFFF;

const LanguageEntry* OptGetLanguageTable();

// The table's form of a two-letter language code ("us" when unknown).
const WCHAR* OptCanonicalLanguageCode(const WCHAR* code);
// The code of a language index ("us" when none).
const WCHAR* OptLanguageCodeFromIndex(uint16_t index);
// The index of a code, matched without case (1 when none).
uint16_t OptLanguageIndexFromCode(const WCHAR* code);
// The two characters before the extension of a file name, canonicalised.
const WCHAR* OptLanguageCodeFromFileName(const WCHAR* name, const DriverContext* ctx);

// ---------------------------------------------------------------- opt_value_block.cpp

// Blocks of a context.
uint8_t* OptGetValueBlock(const DriverContext* ctx);
uint8_t* OptGetPrivateDevmode(const DriverContext* ctx);  // block + dmSize (220)
uint8_t* OptGetSection2(const DriverContext* ctx);
uint8_t* OptGetSection3(const DriverContext* ctx);
// Writes the three section offsets into the block's private header.
void OptWriteSectionOffsets(uint8_t* block);

uint8_t* OptGetItemAddress(const DriverContext* ctx, const ItemRecord* item);
uint8_t* OptGetInitialItemAddress(const DriverContext* ctx, const ItemRecord* item);
uint8_t* OptGetLockDefaultItemAddress(const DriverContext* ctx, const ItemRecord* item);

// Typed reads: signed kinds sign-extended to 32 bits and then to 64; the
// 32-bit kinds (3 and 6) and the unsigned kinds zero-extended; bit kinds 0/1;
// text and byte kinds the address of the value. 0 for no item or no address.
int64_t OptReadItem(const DriverContext* ctx, const ItemRecord* item);
int64_t OptReadInitialItem(const DriverContext* ctx, const ItemRecord* item);
int64_t OptReadLockDefaultItem(const DriverContext* ctx, const ItemRecord* item);
int64_t OptGetItemValue(const DriverContext* ctx, uint16_t itemId, ItemRecord** outItem);
int64_t OptGetInitialItemValue(const DriverContext* ctx, uint16_t itemId, ItemRecord** outItem);
int64_t OptGetLockDefaultItemValue(const DriverContext* ctx, uint16_t itemId, ItemRecord** outItem);
// The 32-bit views of a read: what the value is as the item's 32-bit word.
inline int32_t OptValueAsI32(int64_t v) { return static_cast<int32_t>(v); }
inline uint32_t OptValueAsU32(int64_t v) { return static_cast<uint32_t>(v); }
// Text and byte items: the read value is the address of the value.
inline const uint8_t* OptValueAsBytes(int64_t v) { return reinterpret_cast<const uint8_t*>(static_cast<intptr_t>(v)); }
inline int64_t OptBytesAsValue(const void* p) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(p)); }

int64_t OptGetItemUiValue(const DriverContext* ctx, const ItemRecord* item);
int64_t OptGetItemUiValueById(const DriverContext* ctx, uint16_t itemId, ItemRecord** outItem);

// Typed write; marks the item changed and the context dirty. Answers the
// pending-update word when the item's update bits reach the page engine's
// mask, else 0; 0 and nothing written for no item or no address.
uint32_t OptWriteItem(DriverContext* ctx, ItemRecord* item, int64_t value);
// What OptWriteItem does to a context beside the value bytes, noted while
// notes are set on the calling thread (the model's default image,
// opt_private_devmode.cpp): the row of each item written, and each non-zero
// set of update bits it adds to the pending-update word, both in order.
struct OptWriteNotes {
    const ItemRecord* rows = nullptr;  // the table rows are counted in
    uint32_t count = 0;
    std::vector<uint16_t> written;
    std::vector<uint32_t> pending;
    bool outside = false;  // an item outside that table was written
};
// Sets the calling thread's notes (null: none); answers the previous ones.
OptWriteNotes* OptSetWriteNotes(OptWriteNotes* notes);
uint32_t OptSetItemValue(DriverContext* ctx, uint16_t itemId, int64_t value);
// The same storage rules on the initial snapshot; no marks, no side effects.
void OptWriteInitialItem(DriverContext* ctx, const ItemRecord* item, int64_t value);
void OptSetInitialItemValue(DriverContext* ctx, uint16_t itemId, int64_t value);
uint32_t OptSetItemUiValue(DriverContext* ctx, ItemRecord* item, int64_t uiValue);
uint32_t OptSetItemUiValueById(DriverContext* ctx, uint16_t itemId, int64_t uiValue);
// The setter of description-file values (item defaults, rule actions). A
// text item takes the UI string the value names, loaded from the resource
// module and completed with the current values (StgLoadUiString with
// decorate) into the work area's text buffer and stored with OptSetItemText;
// value 0 names no string and clears the text. A byte item is cleared by 0
// and left alone for any other value: such a value is a number, never the
// address of bytes. Any other item takes the value as its UI value
// (OptSetItemUiValue). An id that names no item, and a text item of a
// context without work area, change nothing.
void OptSetItemValueOrText(DriverContext* ctx, uint16_t itemId, int64_t value);
// The same for an item record of the context's table (null: nothing).
void OptSetItemRecordValueOrText(DriverContext* ctx, ItemRecord* item, int64_t value);

// Text items: the value as UTF-16 into `dest` (width WCHARs at least for
// 8-bit items, width bytes for wide items); "wrong" for other kinds. Answers
// the value's address, or null.
const uint8_t* OptGetItemText(const DriverContext* ctx, const ItemRecord* item, WCHAR* dest);
// Clears the value (marking it changed), then stores the text cut to width.
const uint8_t* OptSetItemText(DriverContext* ctx, ItemRecord* item, const WCHAR* text);

// Value maps.
int64_t OptStoredToUiValue(const DriverContext* ctx, const ItemRecord* item, int64_t stored);
int64_t OptUiToStoredValue(const DriverContext* ctx, const ItemRecord* item, int64_t uiId);
BOOL OptIsValueInValueMap(const DriverContext* ctx, const ItemRecord* item, int64_t stored);
// For the items with one value-map half per orientation (qdmNUPType,
// qdmDuplexType, qdmPunchType, qdmStapleType): the UI id that the half in
// use gives the choice a UI id of either half names (the description file
// names one half's id, say its default). Any other item, or an id of no
// half, or a choice the half in use lacks: uiId unchanged.
int64_t OptUiIdForCurrentHalf(const DriverContext* ctx, const ItemRecord* item, int64_t uiId);

// Pending-update word.
uint32_t OptAddPendingUpdates(DriverContext* ctx, uint32_t bits);
uint32_t OptGetPendingUpdates(const DriverContext* ctx);
void OptClearPendingUpdates(DriverContext* ctx, uint32_t bits);

// Heap buffers named by items 10005, 10007 and 10009: the 4-byte value holds
// a handle into a process-wide table (0 = none; a live handle is never
// reused). OptRegisterBuffer takes a GlobalAlloc block and answers its
// handle (0 when the table is full); OptBufferFromHandle answers the block or
// null; OptReleaseBuffer frees the block and the handle.
uint32_t OptRegisterBuffer(void* block);
void* OptBufferFromHandle(uint32_t handle);
void OptReleaseBuffer(uint32_t handle);
// Process detach, after the parked contexts are freed: the handle table gives
// its memory back when it names no buffer (the table itself is never
// destroyed, so a purge at process exit may still use it).
void OptReleaseBufferTable();

// ---------------------------------------------------------------- opt_units.cpp

BOOL OptIsMetricUnit(const DriverContext* ctx);
uint32_t OptUserUnitsToDots(uint32_t unitFlags, uint32_t value, uint32_t dpi);
uint32_t OptDotsToUserUnits(uint32_t unitFlags, uint32_t dots, uint32_t dpi);
int32_t OptDotsToDisplayUnits(DriverContext* ctx, uint16_t itemId, int32_t dots);
int32_t OptDisplayUnitsToDots(DriverContext* ctx, uint16_t itemId, int32_t value);
// Items 916 and 917 only: their limits in display units; 0 for other items.
BOOL OptGetFreeSizeLimits(DriverContext* ctx, uint16_t itemId, int32_t* outMin, int32_t* outMax);
// a * b / c with a 64-bit intermediate, truncated toward zero; -1 when c is 0
// or when the quotient does not fit in 32 bits.
int32_t OptMulDiv(int32_t a, int32_t b, int32_t c);
