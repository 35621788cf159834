// The option model's fixed constant tables that are not part of the item table: the PJL variable table of the
// command constraint interface with its value lists, required items, redirect and stamp field rows; the
// allowed-value index and the fixed code lists; the device maps of the bidirectional query; the fit-paper list,
// the item-to-control table and the tray groups; the character-set, tray-item and device-mode version tables;
// the custom-size range tables. (The language table is opt_language.cpp's, declared in option.h.)
//
// The larger tables are generated from common/data/{pjl_variables,pjl_values,allowed_values,bidi_value_maps}.csv by
// tools/gen_const_tables.py (opt_const_tables_gen.cpp in the build tree); the small ones are written out in
// opt_const_tables.cpp. Everything here is constant, shared by every context and thread, and never written; no
// accessor allocates, locks or fails. Item ids are the ITEM_<name> values of option/opt_item_ids.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "option/opt_item_ids.h"
#include "option/opt_undo.h"  // PjlCondition and CommandCondition, the entries of the condition lists
#include "windef.h"

struct DriverContext;

static_assert(sizeof(void*) == 8, "the record layouts below assume 64-bit pointers");
static_assert(sizeof(PjlCondition) == 24 && offsetof(PjlCondition, flags) == 8 && offsetof(PjlCondition, itemId) == 12 &&
                  offsetof(PjlCondition, value) == 16,
              "condition entries: next 0, flags 8, item 12, value 16");

// ---------------------------------------------------------------- PJL variable table

// Class flags of a variable row.
constexpr uint64_t PJL_CLASS_OWN_LIST = 0x1;    // the row's own value list maps texts and values
constexpr uint64_t PJL_CLASS_MODEL = 0x2;       // the item's feature node in the compiled model maps them
constexpr uint64_t PJL_CLASS_SPECIAL = 0x10000; // special handling, refined by one of the three below
constexpr uint64_t PJL_CLASS_FORCEFEED = 0x100;
constexpr uint64_t PJL_CLASS_BINDING = 0x800;
constexpr uint64_t PJL_CLASS_BOOKLET = 0x1000;
// Operation mask of a variable row.
constexpr uint64_t PJL_OP_UPDATE = 0x1;         // update, value text, current state, base merge
constexpr uint64_t PJL_OP_OPTION_LIST = 0x2;    // the printer-option list
constexpr uint64_t PJL_OP_VALUE_QUERY = 0x4;    // the printer-value query
// Value type of a variable row (also of a stamp field row).
constexpr uint64_t PJL_TYPE_CHOICE = 0x1;
constexpr uint64_t PJL_TYPE_BOOLEAN = 0x4;
constexpr uint64_t PJL_TYPE_NUMBER = 0x8;
constexpr uint64_t PJL_TYPE_TEXT = 0x10;
// Flags of a value row.
constexpr uint64_t PJL_VALUE_DEFAULT = 0x1;      // matches any item value on lookup; the value switches the option off
constexpr uint64_t PJL_VALUE_ALIAS = 0x10;       // kept for the mapping; offered only when it has a condition
constexpr uint64_t PJL_VALUE_NEVER_OFFERED = 0x100;

constexpr int32_t PJL_VARIABLE_COUNT = 39;
// The BOOKLET variable's value lives only in the command base's slot table, under this number (one above the
// last item the slots mirror into the context); it names no item of the value block.
constexpr uint64_t PJL_BOOKLET_SLOT = 724;

// One more line written after a value's line. Offsets: next 0, value 8, name 16; size 24. None in this table.
struct PjlExtraLine {
    const PjlExtraLine* next;
    const char* value;
    const char* name;
};
static_assert(sizeof(PjlExtraLine) == 24 && offsetof(PjlExtraLine, value) == 8 && offsetof(PjlExtraLine, name) == 16);

// One value of a variable. Offsets: flags 0, value 8, text 16, name 24, links 32, condition 40, extra 48; size 56.
struct PjlValueRow {
    uint64_t flags;                  // PJL_VALUE_*
    uint64_t value;                  // the option item value
    const char* text;                // the PJL value text (ASCII)
    const char* name;                // per-value variable name; null throughout this table
    const PjlCondition* links;       // items set with the value, or null; for N-up values the first sets the kind
    const PjlCondition* condition;   // when the value may be used (item condition list), or null (always)
    const PjlExtraLine* extra;       // null throughout this table
};
static_assert(sizeof(PjlValueRow) == 56 && offsetof(PjlValueRow, value) == 8 && offsetof(PjlValueRow, text) == 16 &&
              offsetof(PjlValueRow, name) == 24 && offsetof(PjlValueRow, links) == 32 &&
              offsetof(PjlValueRow, condition) == 40 && offsetof(PjlValueRow, extra) == 48);

// A value list. Offsets: count 0, reserved 4, rows 8; size 16. A reader that takes the count as a 64-bit word
// reads the same number (the reserved half is 0). Ask OptGetPjlValueCount for the rows in use.
struct PjlValueList {
    int32_t count;
    uint32_t reserved;               // 0
    const PjlValueRow* rows;         // null for a list with no rows in use
};
static_assert(sizeof(PjlValueList) == 16 && offsetof(PjlValueList, rows) == 8);

// The numeric description of a number row. Offsets: maximum 0, minimum 4, divisor 8, multiplier 12,
// condition 16; size 24. A parsed number is multiplied by multiplier and divided by divisor; a printed one the
// other way. Only the condition is given for this model's two rows; the other words are the identity (0, 0, 1, 1).
struct PjlNumericSpec {
    int32_t maximum;
    int32_t minimum;
    uint32_t divisor;
    uint32_t multiplier;
    const PjlCondition* condition;   // item condition list
};
static_assert(sizeof(PjlNumericSpec) == 24 && offsetof(PjlNumericSpec, divisor) == 8 &&
              offsetof(PjlNumericSpec, condition) == 16);

// The values word of a variable row: the value list of a row with PJL_CLASS_OWN_LIST, the numeric record of a
// PJL_TYPE_NUMBER row that has one, else null.
union PjlVarValues {
    const PjlValueList* list;
    const PjlNumericSpec* numeric;
};
static_assert(sizeof(PjlVarValues) == 8);

// One PJL variable. Offsets (each a 64-bit word): item 0, variant 8, classFlags 16, operations 24, valueType 32,
// name 40, links 48, values 56, condition 64; size 72.
struct PjlVarRow {
    uint64_t item;                   // option item id; 0 = no item; PJL_BOOKLET_SLOT for BOOKLET
    uint64_t variant;                // variant of the model node to use; 0 in every row
    uint64_t classFlags;             // PJL_CLASS_*
    uint64_t operations;             // PJL_OP_*
    uint64_t valueType;              // PJL_TYPE_*
    const char* name;                // the PJL variable name (case-sensitive)
    const PjlCondition* links;       // items set with any value of the variable, or null
    PjlVarValues values;
    const CommandCondition* condition; // row condition (command condition list); null in every row
};
static_assert(sizeof(PjlVarRow) == 72 && offsetof(PjlVarRow, variant) == 8 && offsetof(PjlVarRow, classFlags) == 16 &&
              offsetof(PjlVarRow, operations) == 24 && offsetof(PjlVarRow, valueType) == 32 &&
              offsetof(PjlVarRow, name) == 40 && offsetof(PjlVarRow, links) == 48 &&
              offsetof(PjlVarRow, values) == 56 && offsetof(PjlVarRow, condition) == 64);

// Offsets: count 0, reserved 4, rows 8; size 16.
struct PjlVarTable {
    int32_t count;
    uint32_t reserved;               // 0
    const PjlVarRow* rows;
};
static_assert(sizeof(PjlVarTable) == 16 && offsetof(PjlVarTable, rows) == 8);

// An item without a PJL row that is written through another item's row.
struct PjlItemRedirect {
    uint32_t item;
    uint32_t viaItem;
};

// One row of the stamp field table: the PJL lines of a loaded stamp.
constexpr uint32_t WATERMARK_KIND_TEXT = 0x0;    // text stamps
constexpr uint32_t WATERMARK_KIND_IMAGE = 0x1;   // image stamps
constexpr uint32_t WATERMARK_KIND_BOTH = 0x10;   // any bit of 0xF0: both kinds
constexpr uint32_t WATERMARK_TYPE_NAMES = 0x100; // the row writes name[index] = name[index + 1]
constexpr int32_t WATERMARK_FIELD_COUNT = 18;
struct WatermarkPjlField {
    uint32_t kindMask;       // WATERMARK_KIND_*
    uint32_t skipCount;      // rows passed over after this row wrote a line (unless its page item is non-zero)
    uint32_t valueType;      // PJL_TYPE_* or WATERMARK_TYPE_NAMES
    uint32_t itemOrName;     // item id, or the first index of OptGetWatermarkPjlName for WATERMARK_TYPE_NAMES
};
static_assert(sizeof(WatermarkPjlField) == 16);

// The table (ctx may be null; every context shares the one table).
const PjlVarTable* OptGetPjlVariableTable(const DriverContext* ctx);
// PJL_VARIABLE_COUNT (ctx may be null).
int32_t OptGetPjlVariableCount(const DriverContext* ctx);
// The number of rows in use of the value list whose rows array is `rows`: the list's count for each list of the
// table; 0 for the two lists with no rows in use, for null and for any array that is not a list of the table.
int32_t OptGetPjlValueCount(const PjlValueRow* rows);
// The items a PJL command base must set: dmPaperSize, dmOrientation, qdmOutPaperSize, dmDefaultSource.
const uint32_t* OptGetPjlRequiredItems();
int32_t OptGetPjlRequiredItemCount();  // 4
// {qdmFuncSelectSort via qdmSortType}.
const PjlItemRedirect* OptGetPjlItemRedirects();
int32_t OptGetPjlItemRedirectCount();  // 1
const WatermarkPjlField* OptGetWatermarkPjlFields();
int32_t OptGetWatermarkPjlFieldCount();  // WATERMARK_FIELD_COUNT
// Entry index of the two-entry name table (0 "WMKORDER", 1 "PAPER"); null for any other index.
const char* OptGetWatermarkPjlName(int32_t index);

// ---------------------------------------------------------------- allowed values and fixed code lists

// A row of the allowed-value index or of the fixed code table. Offsets: item 0, count 4, values 8; size 16.
struct AllowedValueList {
    uint32_t item;             // item id (compared on its low 16 bits); FIXED_CODE_LIST_KEY in the fixed code table
    uint32_t count;
    const uint32_t* values;    // count values, strictly ascending
};
static_assert(sizeof(AllowedValueList) == 16 && offsetof(AllowedValueList, count) == 4 &&
              offsetof(AllowedValueList, values) == 8);

constexpr uint32_t ALLOWED_VALUE_ITEM_COUNT = 261;
constexpr uint32_t FIXED_CODE_LIST_KEY = 65535;
constexpr uint16_t FIXED_CODE_TABLE_ROWS = 14;  // the last row (count 0) only ends the table
constexpr uint16_t FIXED_CODE_LIST_COUNT = 13;  // valid indexes 0..12

// The allowed-value index: ALLOWED_VALUE_ITEM_COUNT rows sorted by item id, then a zero row.
const AllowedValueList* OptGetAllowedValueIndex();
// The row of an item, or null when the item has no allowed-value list.
const AllowedValueList* OptFindAllowedValueList(uint16_t itemId);
// 1 when value is one of the row's values; 0 for a null row.
BOOL OptListHasValue(const AllowedValueList* list, int32_t value);
// OptListHasValue (OptFindAllowedValueList (itemId), value).
BOOL OptIsAllowedValue(uint16_t itemId, int32_t value);
// The fixed code table; *outCount (when given) := FIXED_CODE_TABLE_ROWS.
const AllowedValueList* OptGetFixedCodeTable(uint16_t* outCount);
// Fixed code list index, or null for index FIXED_CODE_LIST_COUNT and above.
const AllowedValueList* OptGetFixedCodeList(uint16_t index);
BOOL OptIsInFixedCodeList(uint16_t index, int32_t value);
// 1 for the eight device option codes of finishers (132, 133, 134, 142, 137, 138, 12, 145).
BOOL OptIsFinisherOptionCode(int32_t code);

// ---------------------------------------------------------------- bidirectional query maps

// A map row {value, device code}; in the tray maps the value is an item id. Every map ends with a zero row
// {0, 0}; a lookup takes the first row whose device code matches.
struct BidiCodeMapEntry {
    uint32_t value;
    uint32_t deviceCode;
};
static_assert(sizeof(BidiCodeMapEntry) == 8);

constexpr uint32_t BIDI_TRAY_MAP_ROWS = 13;
constexpr uint32_t BIDI_NO_VALUE_FIRST = 2048;  // 2048 and 2049 in a value map: the device code means no value
constexpr uint32_t BIDI_NO_VALUE_LAST = 2049;

// Device tray code to the tray's member of one per-tray item family: qdmTrayField0.., qdmTrayOrient0..,
// qdmTray1Paper.., qdmTray1Media.., qdmTrayLock0...
const BidiCodeMapEntry* OptGetBidiTrayMap1();
const BidiCodeMapEntry* OptGetBidiTrayMap2();
const BidiCodeMapEntry* OptGetBidiTrayMap3();
const BidiCodeMapEntry* OptGetBidiTrayMap4();
const BidiCodeMapEntry* OptGetBidiTrayMap5();
// Device tray code to bin value.
const BidiCodeMapEntry* OptGetBidiTrayCodeMap();
// Device paper codes (A, then B when A gives nothing) and device media codes (C) to option values.
const BidiCodeMapEntry* OptGetBidiValueMapA();
const BidiCodeMapEntry* OptGetBidiValueMapB();
const BidiCodeMapEntry* OptGetBidiValueMapC();
// Per-model overrides, preferred when their first row is not zero; all empty (just the zero row) in this model.
const BidiCodeMapEntry* OptGetBidiTrayMap1Override();
const BidiCodeMapEntry* OptGetBidiTrayMap2Override();
const BidiCodeMapEntry* OptGetBidiTrayMap3Override();
const BidiCodeMapEntry* OptGetBidiTrayMap4Override();
const BidiCodeMapEntry* OptGetBidiTrayMap5Override();
const BidiCodeMapEntry* OptGetBidiTrayCodeMapOverride();

// ---------------------------------------------------------------- paper, controls and trays

// A standard-paper fit list entry of 1027 would divide the list into the A4/Letter part and the A3/Tabloid part.
constexpr int32_t FIT_PAPER_DIVIDER = 1027;
// Papers that fit a standard paper: 8, 12, 3, 517, then 0 (no divider in this model).
const int32_t* OptGetFitPaperList();
// The text a choice shows in place of its own string in summaries and in the
// API's name lists: the string id mapped to the choice's string id, 0 when none.
uint16_t OptMapChoiceText(uint32_t choiceStringId);

// The property-page control that edits an item.
struct ItemControlEntry {
    uint16_t item;
    uint16_t dialog;
    uint16_t control;
};
static_assert(sizeof(ItemControlEntry) == 6);
const ItemControlEntry* OptGetItemControlTable();
uint16_t OptGetItemControlCount();  // 11
// The row of the item, or null.
const ItemControlEntry* OptFindItemDialogControl(uint16_t itemId);

// A tray code of the tray-group table. The group indexes a tray's per-tray items (qdmTrayField0 + group ...)
// for groups 0..31; the rows of groups 286 and 299 name bins beyond the per-tray items, so a caller that indexes
// per-tray items checks the group first.
struct TrayGroupEntry {
    uint32_t group;
    uint16_t trayCode;
    uint16_t labelId;   // string id of the tray's label: the tray code itself, except 13445 for tray code 2
};
static_assert(sizeof(TrayGroupEntry) == 8);
// Rows ended by a row with tray code 0.
const TrayGroupEntry* OptGetTrayGroupTable();
// The group of the first row with the code; 0 (the first row's group) for a code not in the table.
uint32_t OptGetTrayGroup(uint16_t trayCode);

// Items whose values are input-tray codes, ended by 0.
const uint16_t* OptGetTrayItemList();

// Public device-mode sizes whose dmSpecVersion is known from the size alone, ended by a zero row.
struct DevmodeVersionEntry {
    uint16_t size;          // dmSize
    uint16_t specVersion;   // the dmSpecVersion it implies
};
const DevmodeVersionEntry* OptGetDevmodeVersionTable();

// ---------------------------------------------------------------- character sets

// Character set to the driver's character-set index; searched in order, the first match wins.
struct CharsetIndexEntry {
    uint16_t charset;   // GDI character set (SHIFTJIS_CHARSET ...)
    uint16_t index;     // 1..13; 0 on the end row
};
constexpr uint16_t CHARSET_TABLE_ROWS = 14;
// CHARSET_TABLE_ROWS rows, then an end row whose index is 0 (the index of a character set not in the table).
const CharsetIndexEntry* OptGetCharsetIndexTable();

// ---------------------------------------------------------------- custom-size ranges

// One custom-size range row, limits in 1200-dpi dots. Offsets: platform 0, trayCode 2, orientation 4,
// reserved 6, metricLengthMax 8 .. inchWidthMin 36; size 40.
constexpr uint16_t FREE_SIZE_PLATFORM_WIN9X = 1;
constexpr uint16_t FREE_SIZE_PLATFORM_NT = 2;
constexpr uint16_t FREE_SIZE_PLATFORM_BOTH = 3;
struct FreeSizeRange {
    uint16_t platform;       // FREE_SIZE_PLATFORM_*
    uint16_t trayCode;       // 0 ends the table
    uint16_t orientation;    // 1 portrait, 2 landscape
    uint16_t reserved;       // 0
    int32_t metricLengthMax;
    int32_t metricLengthMin;
    int32_t metricWidthMax;
    int32_t metricWidthMin;
    int32_t inchLengthMax;
    int32_t inchLengthMin;
    int32_t inchWidthMax;
    int32_t inchWidthMin;
};
static_assert(sizeof(FreeSizeRange) == 40 && offsetof(FreeSizeRange, metricLengthMax) == 8 &&
              offsetof(FreeSizeRange, inchLengthMax) == 24 && offsetof(FreeSizeRange, inchWidthMin) == 36);

// A per-model size-range table, chosen by the bit of the context's driver name in the model list.
struct FreeSizeModelOverride {
    uint32_t modelMask;
    uint32_t reserved;            // 0
    const FreeSizeRange* table;   // null on the end row
};
static_assert(sizeof(FreeSizeModelOverride) == 16 && offsetof(FreeSizeModelOverride, table) == 8);

// While the tray is locked the range lookup moves on to the next matching row.
struct FreeSizeTrayLock {
    uint16_t trayValue;   // 0 ends the table
    uint16_t lockItem;
};
static_assert(sizeof(FreeSizeTrayLock) == 4);

// The model's size-range rows, ended by a row with tray code 0.
const FreeSizeRange* OptGetDefaultFreeSizeRanges();
// Empty in this model: only the end row {0, 0, null}.
const FreeSizeModelOverride* OptGetModelFreeSizeOverrides();
// Empty in this model: only the end row {0, 0}.
const FreeSizeTrayLock* OptGetFreeSizeLockTable();

// ---------------------------------------------------------------- generated rows (opt_const_tables_gen.cpp)

extern const PjlVarTable g_pjlVariableTable;
extern const PjlValueList g_pjlValueLists[];      // every value list of the table, in file order
extern const int32_t g_pjlValueListCount;
extern const AllowedValueList g_allowedValueIndex[];  // sorted by item id, zero row at the end
extern const uint32_t g_allowedValueIndexRows;        // rows before the zero row
extern const BidiCodeMapEntry g_bidiValueMapA[];  // zero row at the end
extern const BidiCodeMapEntry g_bidiValueMapB[];
extern const BidiCodeMapEntry g_bidiValueMapC[];
