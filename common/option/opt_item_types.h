// Record shapes of the option item table.
//
// The ItemType word and its parts (width, ItemKind, ValueSection), the storage
// kinds, the ItemFlags fields, the value-map entry and the ItemDefinition row.
// tools/gen_items.py emits one ItemDefinition per row of common/data/items.csv
// into option/opt_item_ids.h (ItemId enum, ITEM_COUNT) and
// option/opt_item_table.cpp (g_itemDefinitions) in the build tree; the symbol,
// flagsTemplate, specialCode and valueMap fields come from symbols.csv,
// item_flags.csv and value_maps.csv, which tools/gen_model_tables.py reads too.
// Constant data only: nothing here allocates or takes a lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "windef.h"

// ---------------------------------------------------------------------------
// ItemType (32 bits):
//   bits 0-15   width in bytes (text: the buffer size including the terminator;
//               bit items: the width of the word that holds the bit)
//   bits 16-23  zero
//   bits 24-29  ItemKind
//   bits 30-31  ValueSection
typedef uint32_t ItemType;

enum ItemKind : uint32_t {
    ITEM_KIND_I8 = 1,                 // signed 8-bit
    ITEM_KIND_I16 = 2,                // signed 16-bit
    ITEM_KIND_I32 = 3,                // 32-bit, read unsigned like ITEM_KIND_U32
    ITEM_KIND_U8 = 4,                 // unsigned 8-bit
    ITEM_KIND_U16 = 5,                // unsigned 16-bit
    ITEM_KIND_U32 = 6,                // unsigned 32-bit
    ITEM_KIND_ANSI_TEXT = 7,          // 8-bit text of width bytes
    ITEM_KIND_WIDE_TEXT = 8,          // UTF-16 text of width bytes
    ITEM_KIND_BYTES = 9,              // raw bytes of width bytes
    ITEM_KIND_ANSI_TEXT_ALT = 10,     // treated as ITEM_KIND_ANSI_TEXT (the form the table uses)
    ITEM_KIND_WIDE_TEXT_ALT = 11,     // treated as ITEM_KIND_WIDE_TEXT (the form the table uses)
    ITEM_KIND_BYTES_ALT = 12,         // treated as ITEM_KIND_BYTES
    ITEM_KIND_REG_WIDE_TEXT = 13,     // written to printer data as REG_SZ; no item of this model
    ITEM_KIND_REG_ANSI_TEXT = 14,     // converted to wide text for printer data; no item of this model
    ITEM_KIND_REG_WIDE_TEXT_ALT = 15, // treated as ITEM_KIND_REG_WIDE_TEXT
    ITEM_KIND_BIT0 = 16,              // 16 + n: bit n of the little-endian word at the item's offset
    ITEM_KIND_BIT31 = 47,
};

enum ValueSection : uint32_t {
    VALUE_SECTION_NONE = 0,     // no storage: the item has no address
    VALUE_SECTION_DEVMODE = 1,  // the device-mode image: items 1-722
    VALUE_SECTION_PRINTER = 2,  // per-printer values: items 1453-1543 and 10001-10434
    VALUE_SECTION_WORK = 3,     // working values: items 723-1452 and 1544-1555
};

// Size in bytes of each value section (the end of its last item).
constexpr uint32_t VALUE_SECTION_DEVMODE_SIZE = 1236;
constexpr uint32_t VALUE_SECTION_PRINTER_SIZE = 5264;
constexpr uint32_t VALUE_SECTION_WORK_SIZE = 3580;

constexpr ItemType MakeItemType(uint32_t kind, uint32_t width, uint32_t section)
{
    return (section << 30) | ((kind & 0x3Fu) << 24) | (width & 0xFFFFu);
}
constexpr uint32_t ItemTypeWidth(ItemType type) { return type & 0xFFFFu; }
constexpr uint32_t ItemTypeKind(ItemType type) { return (type >> 24) & 0x3Fu; }
constexpr uint32_t ItemTypeSection(ItemType type) { return type >> 30; }

constexpr bool ItemKindIsBit(uint32_t kind) { return kind >= ITEM_KIND_BIT0 && kind <= ITEM_KIND_BIT31; }
// Bit kinds only: the bit number within the word, its byte and its bit within that byte.
constexpr uint32_t ItemKindBit(uint32_t kind) { return kind - ITEM_KIND_BIT0; }
constexpr uint32_t ItemKindBitByte(uint32_t kind) { return (kind - ITEM_KIND_BIT0) / 8; }
constexpr uint32_t ItemKindBitInByte(uint32_t kind) { return (kind - ITEM_KIND_BIT0) % 8; }
constexpr bool ItemKindIsAnsiText(uint32_t kind)
{
    return kind == ITEM_KIND_ANSI_TEXT || kind == ITEM_KIND_ANSI_TEXT_ALT;
}
constexpr bool ItemKindIsWideText(uint32_t kind)
{
    return kind == ITEM_KIND_WIDE_TEXT || kind == ITEM_KIND_WIDE_TEXT_ALT;
}
constexpr bool ItemKindIsBytes(uint32_t kind) { return kind == ITEM_KIND_BYTES || kind == ITEM_KIND_BYTES_ALT; }
constexpr bool ItemKindIsRegistryText(uint32_t kind)
{
    return kind >= ITEM_KIND_REG_WIDE_TEXT && kind <= ITEM_KIND_REG_WIDE_TEXT_ALT;
}
// Every text kind: 8-bit, UTF-16 and the registry text kinds (7, 8, 10, 11, 13-15).
constexpr bool ItemKindIsText(uint32_t kind)
{
    return ItemKindIsAnsiText(kind) || ItemKindIsWideText(kind) || ItemKindIsRegistryText(kind);
}

static_assert(MakeItemType(ITEM_KIND_WIDE_TEXT_ALT, 64, VALUE_SECTION_DEVMODE) == 0x4B000040u, "dmDeviceName");
static_assert(MakeItemType(ITEM_KIND_I16, 2, VALUE_SECTION_DEVMODE) == 0x42000002u, "dmOrientation");
static_assert(MakeItemType(ITEM_KIND_BIT0, 4, VALUE_SECTION_DEVMODE) == 0x50000004u, "qdmFuncSelectScale");
static_assert(MakeItemType(ITEM_KIND_ANSI_TEXT_ALT, 9, VALUE_SECTION_DEVMODE) == 0x4A000009u, "qdmUserCode");

// ---------------------------------------------------------------------------
// Storage kinds (ItemDefinition.store).
enum ItemStore : uint32_t {
    ITEM_STORE_NONE = 0,          // never persisted (working values only)
    ITEM_STORE_PRINTER_DATA = 1,  // one printer-data value per item when in section 2 with a key;
                                  // persists nothing by itself in sections 1 and 3 or without a key
    ITEM_STORE_INI = 2,           // the settings INI file under the item's key
};

// ---------------------------------------------------------------------------
// ItemFlags: a 64-bit word of 2-bit fields in each per-context item record.
// An item's initial flags are bits 0-9 of its ItemDefinition.flagsTemplate.
constexpr uint64_t ITEM_CHANGED = 0x1;           // bits 0-1: written through the item setter
constexpr uint64_t ITEM_CHANGED_MASK = 0x3;
constexpr uint64_t ITEM_IN_PRESET = 0x4;         // bits 2-3: saved with presets
constexpr uint64_t ITEM_IN_PRESET_MASK = 0xC;
constexpr uint64_t ITEM_IN_QUALITY_LIST = 0x10;  // bits 4-5: saved in the user quality lists
constexpr uint64_t ITEM_IN_QUALITY_LIST_MASK = 0x30;
constexpr uint64_t ITEM_IN_STAMP = 0x40;         // bits 6-7: stamp items, also saved with presets
constexpr uint64_t ITEM_IN_STAMP_MASK = 0xC0;
constexpr uint64_t ITEM_FLAGS_TEMPLATE_MASK = 0x3FF;  // bits 8-9 come from the template; no item sets them

// ---------------------------------------------------------------------------
// Value map: an array of {stored value, UI choice id} pairs ended by an entry
// whose UI choice id is 0. Only the low 16 bits of the UI choice id are read;
// VALUE_MAP_NO_CHOICE marks a stored value without a choice in the user
// interface. qdmNUPType, qdmDuplexType, qdmPunchType and qdmStapleType have a
// second array right after the first terminator (the other paper direction).
struct ValueMapEntry {
    uint32_t storedValue;  // 0: value as stored in the value block
    uint32_t uiChoiceId;   // 4: string id of the choice; 0 ends the array
};
static_assert(sizeof(ValueMapEntry) == 8, "ValueMapEntry layout");
static_assert(offsetof(ValueMapEntry, uiChoiceId) == 4, "ValueMapEntry layout");

constexpr uint32_t VALUE_MAP_NO_CHOICE = 0xFFFF;

// ---------------------------------------------------------------------------
// ItemDefinition: the constant row of the item table, one per option item.
// Rows are in id order: ids 1..1555 dense, then ids 10001..10434 dense.
struct ItemDefinition {
    uint64_t id;                    //  0: item id
    uint64_t symbol;                //  8: primary description-file symbol number, 0 = none
    ItemType type;                  // 16: ItemType word
    uint64_t offset;                // 24: byte offset of the value inside its value section
    uint64_t store;                 // 32: ItemStore
    const WCHAR* iniSection;        // 40: INI section for name-keyed files; null = the printer's section
    const WCHAR* key;               // 48: printer-data value name or INI key; null = not stored by key
    const ValueMapEntry* valueMap;  // 56: value map, null when the item has none
    uint64_t specialCode;           // 64: not interpreted by the option model
    uint64_t flagsTemplate;         // 72: initial ItemFlags (bits 0-9 are taken)
    const WCHAR* name;              // 80: item name; null for items without a name of their own
};
static_assert(offsetof(ItemDefinition, symbol) == 8, "ItemDefinition layout");
static_assert(offsetof(ItemDefinition, type) == 16, "ItemDefinition layout");
static_assert(offsetof(ItemDefinition, offset) == 24, "ItemDefinition layout");
static_assert(offsetof(ItemDefinition, store) == 32, "ItemDefinition layout");
static_assert(offsetof(ItemDefinition, iniSection) == 40, "ItemDefinition layout");
static_assert(offsetof(ItemDefinition, key) == 48, "ItemDefinition layout");
static_assert(offsetof(ItemDefinition, valueMap) == 56, "ItemDefinition layout");
static_assert(offsetof(ItemDefinition, specialCode) == 64, "ItemDefinition layout");
static_assert(offsetof(ItemDefinition, flagsTemplate) == 72, "ItemDefinition layout");
static_assert(offsetof(ItemDefinition, name) == 80, "ItemDefinition layout");
static_assert(sizeof(ItemDefinition) == 88, "ItemDefinition layout");
