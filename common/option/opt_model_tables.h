// Record shapes of the sample model's constant tables (symbols, enumerators, resource ids, messages, value maps,
// item flags, dialogs and controls, model description, model list, resolution and custom media tables) and the
// generated access points. The rows come from common/data/*.csv through tools/gen_model_tables.py
// (opt_model_tables_gen.cpp in the build tree). All tables are constant, shared by every context and thread, and
// never written; a context deep-copies the dialog table and the control arrays before it writes into them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "option/opt_item_types.h"  // ValueMapEntry, the pair type of the value maps
#include "windef.h"

struct ModelNode;        // a feature of the compiled model (description-file compiler)
struct ItemRecord;       // the per-context row of an option item (option model)

static_assert(sizeof(void*) == 8, "the record layouts below assume 64-bit pointers");

// A name of the description file's symbol table. Offsets: itemId 0, symbol 2, name 8; size 16.
struct SymbolEntry {
    uint16_t itemId;     // item the symbol names; 0 = none
    uint16_t symbol;     // symbol number, unique
    const char* name;    // "QPD_..."
};
static_assert(sizeof(SymbolEntry) == 16 && offsetof(SymbolEntry, symbol) == 2 && offsetof(SymbolEntry, name) == 8);

// A name of an item value, string, bitmap or control (enumerator and resource-id tables).
// Offsets: itemId 0, symbol 2, value 4, tied 8, reserved 12, name 16, publicValue 24; size 32.
struct EnumeratorEntry {
    uint16_t itemId;         // 0 = not tied to an item
    uint16_t symbol;         // primary symbol number of the item; 0 when itemId is 0
    uint32_t value;          // UI choice id for an item with a value map, else the stored value; or a resource id
    uint32_t tied;           // 1 on rows tied to an item (the two orientation rows excepted), else 0
    uint32_t reserved;       // 0
    const char* name;
    uint64_t publicValue;    // the code outside the driver (DMPAPER, DMBIN, DMMEDIA, resource id or the value)
};
static_assert(sizeof(EnumeratorEntry) == 32 && offsetof(EnumeratorEntry, value) == 4 &&
              offsetof(EnumeratorEntry, tied) == 8 && offsetof(EnumeratorEntry, reserved) == 12 &&
              offsetof(EnumeratorEntry, name) == 16 && offsetof(EnumeratorEntry, publicValue) == 24);

// An alert message. Offsets: symbol 0, textId 2, reserved1 4, reserved2 6, name 8, reserved3 16; size 24.
struct MessageEntry {
    uint16_t symbol;         // 482..546
    uint16_t textId;         // string id of the text in the resource module
    uint16_t reserved1;      // 0
    uint16_t reserved2;      // 0
    const char* name;        // "QPD_...Message"
    uint64_t reserved3;      // 0
};
static_assert(sizeof(MessageEntry) == 24 && offsetof(MessageEntry, textId) == 2 &&
              offsetof(MessageEntry, name) == 8 && offsetof(MessageEntry, reserved3) == 16);

// One entry of the model list. Offsets: name 0, reserved 8, flags 16; size 24.
struct ModelNameEntry {
    const WCHAR* name;       // driver name under which the model is installed
    uint64_t reserved;       // 0
    uint64_t flags;          // model flags (1)
};
static_assert(sizeof(ModelNameEntry) == 24 && offsetof(ModelNameEntry, reserved) == 8 &&
              offsetof(ModelNameEntry, flags) == 16);

struct ModelNameTable {
    uint16_t count;
    const ModelNameEntry* rows;
};

// One 64-bit slot of the model description: a number in the low 32 bits, a UTF-16 text, or the model list.
union ModelSlot {
    uint64_t number;
    const WCHAR* text;
    const ModelNameTable* models;
};
static_assert(sizeof(ModelSlot) == 8);

enum { MODEL_SLOT_COUNT = 65 };

// Slot indexes of the model description (slot n at index n - 1); the generated tables check them against
// common/data/model_description.csv.
enum ModelSlotIndex {
    MODEL_SLOT_SPEC_VERSION = 0,
    MODEL_SLOT_DRIVER_VERSION = 1,
    MODEL_SLOT_SETTINGS_INI = 2,
    MODEL_SLOT_OUTPUT_MODULE = 3,
    MODEL_SLOT_DEFAULT_FIELDS = 4,
    MODEL_SLOT_MAX_COPIES = 5,
    MODEL_SLOT_UNUSED_7 = 6,
    MODEL_SLOT_UNUSED_8 = 7,
    MODEL_SLOT_LANDSCAPE_ROTATION = 8,
    MODEL_SLOT_FALLBACK_RESOLUTION = 9,
    MODEL_SLOT_UNUSED_11 = 10,
    MODEL_SLOT_DEFAULT_ORIENTATION = 11,
    MODEL_SLOT_DEFAULT_PAPER_SIZE = 12,
    MODEL_SLOT_DEFAULT_PAPER_LENGTH = 13,
    MODEL_SLOT_DEFAULT_PAPER_WIDTH = 14,
    MODEL_SLOT_DEFAULT_SCALE = 15,
    MODEL_SLOT_DEFAULT_COPIES = 16,
    MODEL_SLOT_DEFAULT_SOURCE = 17,
    MODEL_SLOT_DEFAULT_PRINT_QUALITY = 18,
    MODEL_SLOT_DEFAULT_COLOR = 19,
    MODEL_SLOT_DEFAULT_DUPLEX = 20,
    MODEL_SLOT_DEFAULT_Y_RESOLUTION = 21,
    MODEL_SLOT_DEFAULT_TT_OPTION = 22,
    MODEL_SLOT_DEFAULT_COLLATE = 23,
    MODEL_SLOT_DEFAULT_FORM_NAME = 24,
    MODEL_SLOT_DEFAULT_ICM_METHOD = 25,
    MODEL_SLOT_DEFAULT_ICM_INTENT = 26,
    MODEL_SLOT_DEFAULT_MEDIA_TYPE = 27,
    MODEL_SLOT_DEFAULT_DITHER_TYPE = 28,
    MODEL_SLOT_SCALE_MIN = 29,
    MODEL_SLOT_SCALE_MAX = 30,
    MODEL_SLOT_COPIES_MIN = 31,
    MODEL_SLOT_COPIES_MAX = 32,
    MODEL_SLOT_MODEL_TAG = 33,
    MODEL_SLOT_UNUSED_35 = 34,
    MODEL_SLOT_MODEL_VERSION = 35,
    MODEL_SLOT_MACHINE_ID = 36,
    MODEL_SLOT_DRIVER_TYPE = 37,
    MODEL_SLOT_DEFAULT_DST_RESOLUTION_W = 38,
    MODEL_SLOT_DEFAULT_DST_RESOLUTION_H = 39,
    MODEL_SLOT_VALIDATOR_DEFAULT_41 = 40,
    MODEL_SLOT_VALIDATOR_DEFAULT_42 = 41,
    MODEL_SLOT_VALIDATOR_DEFAULT_43 = 42,
    MODEL_SLOT_UNUSED_44 = 43,
    MODEL_SLOT_VALIDATOR_DEFAULT_45 = 44,
    MODEL_SLOT_UNUSED_46 = 45,
    MODEL_SLOT_UNUSED_47 = 46,
    MODEL_SLOT_CDC_VERSION_TEXT = 47,
    MODEL_SLOT_QPJL_VERSION_TEXT = 48,
    MODEL_SLOT_FALLBACK_DRIVER_NAME = 49,
    MODEL_SLOT_UNUSED_51 = 50,
    MODEL_SLOT_MODEL_INI = 51,
    MODEL_SLOT_CONFIG_SYNC_MODULE = 52,
    MODEL_SLOT_API_LIBRARY = 53,
    MODEL_SLOT_UNUSED_55 = 54,
    MODEL_SLOT_RESOURCE_MODULE = 55,
    MODEL_SLOT_UNUSED_57 = 56,
    MODEL_SLOT_COMPILED_MODEL_VERSION = 57,
    MODEL_SLOT_RESTORE_FILE_VERSION = 58,
    MODEL_SLOT_FREE_WIDTH_MIN = 59,
    MODEL_SLOT_FREE_WIDTH_MAX = 60,
    MODEL_SLOT_FREE_LENGTH_MIN = 61,
    MODEL_SLOT_FREE_LENGTH_MAX = 62,
    MODEL_SLOT_INSTALL_INI = 63,
    MODEL_SLOT_MODEL_LIST = 64,
};

// The per-model constants: 65 slots, indexed by the MODEL_SLOT_* values the generator emits (slot n at n - 1).
struct ModelDescription {
    ModelSlot slots[MODEL_SLOT_COUNT];
};
static_assert(sizeof(ModelDescription) == 8 * MODEL_SLOT_COUNT);

// Extra data of a control (ControlRecord.member), shared by every context and never written. Every member starts
// with its kind; the engine asks for a kind (PgGetControlMember) and then reads the member as that kind's layout,
// whose first field is this header. The generated kinds are 1, 3, 4, 5 and 8.
struct ControlMember {
    uint16_t kind;
};
static_assert(sizeof(ControlMember) == 2);

// Kind 1: the items whose change repaints a picture. Offsets: head 0, words 2, items 6; size 18.
struct ControlMemberItems {
    ControlMember head;          // kind 1
    uint16_t words[2];           // 0
    uint16_t items[6];           // generated as control ids (0 = default item); the engine's copy holds item ids
};
static_assert(sizeof(ControlMemberItems) == 18 && offsetof(ControlMemberItems, words) == 2 &&
              offsetof(ControlMemberItems, items) == 6);

// Kind 3: a slider's steps and track picture. Offsets: head 0, lineStep 2, pageStep 4, trackBitmap 6; size 8.
struct ControlMemberSlider {
    ControlMember head;          // kind 3
    int16_t lineStep;            // the steps count only with a track picture
    int16_t pageStep;
    uint16_t trackBitmap;        // bitmap stretched over the track, 0 = none
};
static_assert(sizeof(ControlMemberSlider) == 8 && offsetof(ControlMemberSlider, lineStep) == 2 &&
              offsetof(ControlMemberSlider, pageStep) == 4 && offsetof(ControlMemberSlider, trackBitmap) == 6);

// Kind 5: the controls a held button steps. Row offsets: controlId 0, step 16; size 24. Member offsets: head 0,
// rowCount 2, rows 8; size 16.
struct ControlStepRow {
    uint16_t controlId;          // a control of the button's dialog
    uint16_t reserved[7];        // 0
    int16_t step;                // added to the control's value at each step
    uint16_t reserved2[3];       // 0
};
static_assert(sizeof(ControlStepRow) == 24 && offsetof(ControlStepRow, step) == 16);
struct ControlMemberSteps {
    ControlMember head;          // kind 5
    uint16_t rowCount;
    const ControlStepRow* rows;
};
static_assert(sizeof(ControlMemberSteps) == 16 && offsetof(ControlMemberSteps, rowCount) == 2 &&
              offsetof(ControlMemberSteps, rows) == 8);

// Kind 4: data of a choice list or summary text. Offsets: head 0, reserved 2, refuseFlag 4, pictureId 8,
// entryCount 10, entries 16; size 24.
struct ControlMemberList {
    ControlMember head;          // kind 4
    uint16_t reserved;           // 0
    uint32_t refuseFlag;         // non-zero: picking a greyed choice is refused with a message
    uint16_t pictureId;          // picture drawn for a greyed entry, 0 = none
    int16_t entryCount;          // entries of a summary text, 0 for lists
    const void* entries;         // the summary's entries, null for lists
};
static_assert(sizeof(ControlMemberList) == 24 && offsetof(ControlMemberList, refuseFlag) == 4 &&
              offsetof(ControlMemberList, pictureId) == 8 && offsetof(ControlMemberList, entryCount) == 10 &&
              offsetof(ControlMemberList, entries) == 16);

// One line of a settings summary, the entries a summary text's kind-4 member points to. Offsets: labelId 0,
// switchSymbol 2, valueSymbol 4; size 6.
struct SummaryEntry {
    uint16_t labelId;            // string that begins the line; it also selects the line's conditions
    int16_t switchSymbol;        // symbol of the item that switches the value on (1), 0 = none
    int16_t valueSymbol;         // symbol of the item whose display text follows, 0 = none
};
static_assert(sizeof(SummaryEntry) == 6 && offsetof(SummaryEntry, switchSymbol) == 2 &&
              offsetof(SummaryEntry, valueSymbol) == 4);

// Kind 8: the fourteen items a preview picture draws. Offsets: head 0, slots 2; size 30.
struct ControlMemberPreview {
    ControlMember head;          // kind 8
    uint16_t slots[14];          // generated as symbol numbers (0 = empty); the engine's copy holds item ids
};
static_assert(sizeof(ControlMemberPreview) == 30 && offsetof(ControlMemberPreview, slots) == 2);

// A control of a dialog, in the property-page engine's record order. Fields the core touches: symbol, controlId,
// node, item, state (bits 0-1 hidden, 2-3 greyed), runFlags (0x2 set by the job-type module).
// Offsets: symbol 0, controlId 2, type 4, secondId 6, helpId 8, tooltipId 10, helpStringId 12, linkedId 14,
// builtInCode 16, node 24, item 32, savedWindowProc 40, member 48, flags 56, state 60, window 64, runFlags 72,
// lockStringId 76, lockItemId 78; size 80. A context copies arrays row by row at this size.
struct ControlRecord {
    int16_t symbol;              // QPD symbol of the control's item and feature
    uint16_t controlId;          // dialog item id in the template
    uint16_t type;               // control type code
    uint16_t secondId;           // 0 in generated records; the engine sets it to controlId
    uint16_t helpId;             // help context id, 0 = none
    uint16_t tooltipId;          // tooltip string id, 0 = none
    uint16_t helpStringId;       // string of the help button beside a disabled control, 0 = none
    int16_t linkedId;            // linked control id or symbol, 0 = none
    int16_t builtInCode;         // built-in function code, 0 = none
    ModelNode* node;             // run time: the bound feature, or null
    ItemRecord* item;            // run time: the bound item, or null (null in generated records)
    void* savedWindowProc;       // run time: the window procedure before subclassing, or null
    const ControlMember* member; // extra data, or null
    uint32_t flags;              // CF_* flags (generated: CF_DISPLAY_UNITS only)
    uint16_t state;              // run time: bits 0-1 hidden, bits 2-3 greyed
    HWND window;                 // run time: the control window, or null
    uint32_t runFlags;           // CRF_* run-time flags
    uint16_t lockStringId;       // 10204 or 0
    uint16_t lockItemId;         // lock-bit item 10419..10425, or 0
};
static_assert(sizeof(ControlRecord) == 80 && offsetof(ControlRecord, type) == 4 &&
              offsetof(ControlRecord, linkedId) == 14 && offsetof(ControlRecord, builtInCode) == 16 &&
              offsetof(ControlRecord, node) == 24 && offsetof(ControlRecord, item) == 32 &&
              offsetof(ControlRecord, savedWindowProc) == 40 && offsetof(ControlRecord, member) == 48 &&
              offsetof(ControlRecord, flags) == 56 && offsetof(ControlRecord, state) == 60 &&
              offsetof(ControlRecord, window) == 64 && offsetof(ControlRecord, runFlags) == 72 &&
              offsetof(ControlRecord, lockStringId) == 76 && offsetof(ControlRecord, lockItemId) == 78);

// A property page, modal sub-dialog or file-dialog template.
// Offsets: templateId 0, symbol 2, flags 4, name 8, helpId 16, controls 24, controlCount 32, window 40; size 48.
struct DialogRecord {
    uint16_t templateId;         // resource id of the template, the dialog's id everywhere
    int16_t symbol;              // QPD symbol of the dialog (547..625)
    uint16_t flags;              // DLG_* flags; 0x20 = cancel restores the colour-matching selection
    const char* name;            // the symbol's name
    uint32_t helpId;             // help context id, 0 = none
    ControlRecord* controls;     // the dialog's controls (the template's arrays are never written)
    int16_t controlCount;        // number of records in controls
    HWND window;                 // run time: the dialog window, or null
};
static_assert(sizeof(DialogRecord) == 48 && offsetof(DialogRecord, name) == 8 &&
              offsetof(DialogRecord, helpId) == 16 && offsetof(DialogRecord, controls) == 24 &&
              offsetof(DialogRecord, controlCount) == 32 && offsetof(DialogRecord, window) == 40);

struct SymbolTable {
    uint16_t count;
    const SymbolEntry* rows;     // sorted by symbol number
};

struct EnumeratorTable {
    uint16_t count;
    const EnumeratorEntry* rows; // lookup order: the first match wins
};

struct MessageTable {
    uint16_t count;
    const MessageEntry* rows;    // sorted by symbol number
};

struct DialogTable {
    uint16_t count;
    DialogRecord* rows;          // table order (not sorted); the template's rows are never written
    ControlRecord* controlBlock;  // a context's copy: the block its rows' controls were copied into (else null)
};

// The value map of one item: map points to the item's array g_valueMap<id> (option/opt_value_maps.h, generated),
// the same array its ItemDefinition.valueMap points to; for the two-half items the second half follows the first
// terminator.
struct ValueMapRef {
    uint16_t itemId;
    uint16_t length;             // entries of map including the terminators (one or two halves)
    const ValueMapEntry* map;
};

struct ValueMapIndex {
    uint16_t count;
    const ValueMapRef* rows;     // sorted by item id (binary search)
};

// Initial ItemFlags (bits 0-9) and special code of an item.
struct ItemFlagsEntry {
    uint16_t itemId;
    uint16_t flags;              // 0x4 preset, 0x10 quality list, 0x40 stamp
    uint16_t specialCode;        // 0 = none
};

struct ItemFlagsIndex {
    uint16_t count;
    const ItemFlagsEntry* rows;  // sorted by item id (binary search); absent items have flags 0, code 0
};

// The primary symbol of an item (the ItemDefinition's symbol field).
struct ItemSymbolEntry {
    uint16_t itemId;
    uint16_t symbol;
};

struct ItemSymbolIndex {
    uint16_t count;
    const ItemSymbolEntry* rows; // sorted by item id (binary search)
};

// Resolution table row; the table ends with a zero row. Size 6.
struct ResolutionEntry {
    uint16_t code;
    uint16_t xDpi;
    uint16_t yDpi;
};
static_assert(sizeof(ResolutionEntry) == 6);

// Custom media table row; the table ends with a zero row. Size 10.
struct CustomMediaEntry {
    uint16_t media;              // 1..16
    uint16_t stringId;           // 13708..
    uint16_t quotItem;           // 1496..
    uint16_t nameItem;           // 1512..
    uint16_t charsetItem;        // 1528..
};
static_assert(sizeof(CustomMediaEntry) == 10);

// Generated access points (opt_model_tables_gen.cpp). Counts are the sample model's; nothing here is padded to the
// sizes of other models' tables.
extern const SymbolTable g_symbolTable;
extern const EnumeratorTable g_enumeratorTable;
extern const EnumeratorTable g_resourceIdTable;
extern const MessageTable g_messageTable;
extern const DialogTable g_dialogTable;
extern const ModelDescription g_modelDescription;
extern const ModelNameTable g_modelNameTable;
extern const ValueMapIndex g_valueMapIndex;
extern const ItemFlagsIndex g_itemFlagsIndex;
extern const ItemSymbolIndex g_itemSymbolIndex;
extern const ResolutionEntry g_resolutionTable[];    // zero row at the end
extern const CustomMediaEntry g_customMediaTable[];  // zero row at the end
