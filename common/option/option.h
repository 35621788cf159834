// The option model: lookups over the generated tables, the value block and
// typed item access, unit conversions.
//
// Every function takes the context first. A null context, an id that names
// no item and an item without storage read as 0 and ignore writes; nothing
// here reports an error otherwise. Contexts belong to one thread: nothing here
// locks.
#pragma once

#include <cstdint>

#include "option/opt_context.h"
#include "option/opt_item_ids.h"
#include "option/opt_item_types.h"
#include "option/opt_model_tables.h"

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
// Device option code per item; no rows in this model (just the zero row).
struct BidiOptionItem {
    uint32_t item;
    uint32_t optionCode;
};
const BidiOptionItem* OptGetBidiOptionItemMap();
// One of the two 14-character identifier texts: driverType 0, or any other.
const WCHAR* OptGetDriverIdentifierText(uint32_t driverType);

uint32_t OptGetPublicDevmodeSize();   // 220
uint32_t OptGetPrivateDevmodeSize();  // 1016
uint32_t OptGetDevmodeSize();         // 1236
uint32_t OptGetSection2Size();        // 5264
uint32_t OptGetSection3Size();        // 3580
uint32_t OptGetValueBlockSize();      // 10080

// Makes the context's private copies of the template's tables: item records
// (with their extras), dialog rows with their control arrays and the model
// description; points the shared tables at the template's. Answers 1, or 0
// when memory runs out (the tables made so far stay and are freed by
// OptFreeContextTables).
BOOL OptCopyContextTables(DriverContext* ctx);
void OptFreeContextTables(DriverContext* ctx);

// ---------------------------------------------------------------- opt_context.cpp

// Clears both context caches (process start).
void OptInitContextCache();
// Frees parked contexts: those parked more than 500 ms, or all with force.
// Answers how many were freed.
int OptPurgeContextCache(int force);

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
uint32_t OptSetItemValue(DriverContext* ctx, uint16_t itemId, int64_t value);
// The same storage rules on the initial snapshot; no marks, no side effects.
void OptWriteInitialItem(DriverContext* ctx, const ItemRecord* item, int64_t value);
void OptSetInitialItemValue(DriverContext* ctx, uint16_t itemId, int64_t value);
uint32_t OptSetItemUiValue(DriverContext* ctx, ItemRecord* item, int64_t uiValue);
uint32_t OptSetItemUiValueById(DriverContext* ctx, uint16_t itemId, int64_t uiValue);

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

// ---------------------------------------------------------------- opt_units.cpp

BOOL OptIsMetricUnit(const DriverContext* ctx);
uint32_t OptUserUnitsToDots(uint32_t unitFlags, uint32_t value, uint32_t dpi);
uint32_t OptDotsToUserUnits(uint32_t unitFlags, uint32_t dots, uint32_t dpi);
int32_t OptDotsToDisplayUnits(DriverContext* ctx, uint16_t itemId, int32_t dots);
int32_t OptDisplayUnitsToDots(DriverContext* ctx, uint16_t itemId, int32_t value);
// Items 916 and 917 only: their limits in display units; 0 for other items.
BOOL OptGetFreeSizeLimits(DriverContext* ctx, uint16_t itemId, int32_t* outMin, int32_t* outMax);
// a * b / c with a 64-bit intermediate, truncated toward zero; -1 when c is 0.
int32_t OptMulDiv(int32_t a, int32_t b, int32_t c);
