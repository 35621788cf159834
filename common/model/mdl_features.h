// The feature records of a model build: one ModelNode per OpenUI block of the
// description file, with its command prefix/suffix and its value data
// (choice list, Boolean texts, numeric range or string spec), the paper
// geometry of paper choices, the tray paper lists and the font-substitution
// pairs. The statement handlers that fill them are declared in mdl_build.h;
// this header holds the record shapes and the handlers' helpers.
//
// Shapes: each record keeps the field order and widths of its image form, so
// the image builder copies it field by field (the build holds addresses where
// the image holds offsets). Every record and text comes from MdlBuildAlloc
// and belongs to the build until the image builder takes it.
//
// Ownership of value data: only a node whose variant field is 0 (a base
// node) owns its value data. A variant node points at its base node's data
// and an Identity node at its linked node's data; they never create, change
// or free it. MdlFreeFeatureNodes frees each value record exactly once, through
// its owner. A node's OptionCommands record is always its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/mdl_build.h"

// ---------------------------------------------------------------- feature types

// FeatureType words (a node's type). Bits 0x1000 and 0x2000 may be ORed onto
// a base type; the record shapes follow the type without them.
enum : uint16_t {
    MDL_TYPE_PICKONE = 0x0001,
    MDL_TYPE_PICKMANY = 0x0002,
    MDL_TYPE_BOOLEAN = 0x0004,
    MDL_TYPE_NUMERIC = 0x0008,
    MDL_TYPE_STRING = 0x0010,
    MDL_TYPE_PICKPAGE = 0x0101,
    MDL_TYPE_PICKSLOT = 0x0201,
    MDL_TYPE_FONTTBL = 0x0401,
    MDL_TYPE_IDENTITY = 0x1000,
    MDL_TYPE_UNKNOWN = 0x2000,
    MDL_TYPE_EXTRA_BITS = MDL_TYPE_IDENTITY | MDL_TYPE_UNKNOWN,
};

// The type that decides the shape of a node's value data.
inline uint16_t MdlBaseFeatureType(uint16_t type) { return static_cast<uint16_t>(type & ~MDL_TYPE_EXTRA_BITS); }
// 1 when the type has a choice list whose default is a position (bit 0:
// PickOne, PickPage, PickSlot, FontTbl), else 0.
inline int MdlIsPositionType(uint16_t type) { return (type & 0x0001) != 0; }
// 1 when the type keeps a choice list (bit 0 or bit 1), else 0.
inline int MdlIsChoiceType(uint16_t type) { return (type & 0x0003) != 0; }

// String classes (StringSpec::stringClass) and show classes (showClass).
enum : uint16_t {
    MDL_STRING_MULTIBYTE = 0x0001,
    MDL_STRING_ASCII = 0x0002,
    MDL_STRING_NUMERIC = 0x0004,
    MDL_STRING_CAPITAL = 0x0008,
    MDL_STRING_SMALL = 0x0010,
    MDL_SHOW_PASSWORD = 0x0100,
    MDL_SHOW_CAPITAL = 0x0200,
    MDL_SHOW_SMALL = 0x0400,
};

// The shape of a node's value data, decided by its type word alone (bits
// 0x1000 and 0x2000 ignored). Statements that create value data check the
// shape first, so a record is never read as another shape; combined words
// that match no single type (e.g. Boolean | Numeric) keep no value data,
// combined words with bit 0 or 1 keep a plain choice list.
enum MdlValueShape : int {
    MDL_SHAPE_NONE = 0,
    MDL_SHAPE_CHOICES,  // ChoiceRecord list (PickOne, PickMany and other words with bit 0 or 1)
    MDL_SHAPE_PAGE,     // PageChoiceRecord list (PickPage)
    MDL_SHAPE_SLOT,     // SlotChoiceRecord list (PickSlot)
    MDL_SHAPE_FONT,     // FontChoiceRecord list (FontTbl)
    MDL_SHAPE_BOOLEAN,  // BooleanTexts
    MDL_SHAPE_NUMERIC,  // NumericRange
    MDL_SHAPE_STRING,   // StringSpec
};
MdlValueShape MdlFeatureValueShape(uint16_t type);

// ---------------------------------------------------------------- records (offset: size)

// Command prefix and suffix of a node ("OptionCommand"): the renderer writes
// prefix, the selected choice's text (or the value), then suffix.
struct OptionCommands {
    char* prefix;  // 0: 8  decoded text or null
    char* suffix;  // 8: 8  decoded text or null
};
static_assert(sizeof(OptionCommands) == 16 && offsetof(OptionCommands, suffix) == 8);

// One printable area of a paper choice ("PageValue"), in dots at its resolution.
struct PageArea {
    PageArea* next;             //  0: 8  next area of the same paper choice, statement order
    uint16_t resolution;        //  8: 2  resolution value (e.g. 600)
    uint16_t orientation;       // 10: 2  1 portrait, 2 landscape (the DMORIENT_* values)
    uint16_t conditionSymbol;   // 12: 2  symbol number of the condition feature; 0 = no condition
    uint16_t conditionValue;    // 14: 2  value the condition feature must hold
    int32_t x;                  // 16: 4
    int32_t y;                  // 20: 4
    int32_t width;              // 24: 4
    int32_t height;             // 28: 4
    int32_t extraA;             // 32: 4  first extra number (paper width in dots)
    int32_t extraB;             // 36: 4  second extra number (paper length in dots)
};
static_assert(sizeof(PageArea) == 40 && offsetof(PageArea, resolution) == 8 && offsetof(PageArea, orientation) == 10 &&
              offsetof(PageArea, conditionSymbol) == 12 && offsetof(PageArea, conditionValue) == 14 &&
              offsetof(PageArea, x) == 16 && offsetof(PageArea, y) == 20 && offsetof(PageArea, width) == 24 &&
              offsetof(PageArea, height) == 28 && offsetof(PageArea, extraA) == 32 && offsetof(PageArea, extraB) == 36);

// One choice of a choice-list feature; the shape of PickOne and PickMany, and
// the head of the three larger shapes below (which start with it, so a
// ChoiceRecord* of a node of that type may be cast to them).
struct ChoiceRecord {
    ChoiceRecord* next;     //  0: 8  next choice, statement order
    uint16_t value;         //  8: 2  choice value (the enumerator's value, a UI value for items with a value map)
    uint16_t reserved[3];   // 10: 6  zero
    char* command;          // 16: 8  decoded command text, or null
};
static_assert(sizeof(ChoiceRecord) == 24 && offsetof(ChoiceRecord, value) == 8 && offsetof(ChoiceRecord, command) == 16);

// PickPage choice: paper size in 0.1 mm ("PageMMValue") and printable areas ("PageValue").
struct PageChoiceRecord {
    ChoiceRecord choice;  //  0: 24
    int32_t width;        // 24: 4  0.1 mm
    int32_t length;       // 28: 4  0.1 mm
    PageArea* areas;      // 32: 8  first area, or null
};
static_assert(sizeof(PageChoiceRecord) == 40 && offsetof(PageChoiceRecord, width) == 24 &&
              offsetof(PageChoiceRecord, length) == 28 && offsetof(PageChoiceRecord, areas) == 32);

// PickSlot choice: the papers the tray may hold ("SlotPaper").
struct SlotChoiceRecord {
    ChoiceRecord choice;  //  0: 24
    int32_t paperCount;   // 24: 4  entries of papers
    uint32_t reserved;    // 28: 4  zero
    uint16_t* papers;     // 32: 8  paperCount paper values, or null
};
static_assert(sizeof(SlotChoiceRecord) == 40 && offsetof(SlotChoiceRecord, paperCount) == 24 &&
              offsetof(SlotChoiceRecord, papers) == 32);

// FontTbl choice: font-substitution pairs ("TTFS"), TrueType name -> device font name.
struct FontChoiceRecord {
    ChoiceRecord choice;  //  0: 24
    int32_t pairCount;    // 24: 4  complete pairs in both arrays
    uint32_t reserved;    // 28: 4  zero
    char** firstNames;    // 32: 8  pairCount TrueType font names, or null
    char** secondNames;   // 40: 8  pairCount device font names, or null
};
static_assert(sizeof(FontChoiceRecord) == 48 && offsetof(FontChoiceRecord, pairCount) == 24 &&
              offsetof(FontChoiceRecord, firstNames) == 32 && offsetof(FontChoiceRecord, secondNames) == 40);

// Value data of a Boolean feature.
struct BooleanTexts {
    int64_t defaultValue;  //  0: 8  1 True, 0 False
    char* trueText;        //  8: 8  command text for True, or null
    char* falseText;       // 16: 8  command text for False, or null
};
static_assert(sizeof(BooleanTexts) == 24 && offsetof(BooleanTexts, trueText) == 8 && offsetof(BooleanTexts, falseText) == 16);

// Value data of a Numeric feature ("NumericValue: [p0] "p1 default min max [p2 p3 [mult div]]"").
struct NumericRange {
    int16_t p0;            //  0: 2  string id of the unit text
    int16_t p1;            //  2: 2
    int16_t p2;            //  4: 2
    int16_t p3;            //  6: 2
    int16_t multiplier;    //  8: 2  the renderer writes value * multiplier / divisor
    int16_t divisor;       // 10: 2
    int32_t defaultValue;  // 12: 4
    int32_t minimum;       // 16: 4
    int32_t maximum;       // 20: 4
};
static_assert(sizeof(NumericRange) == 24 && offsetof(NumericRange, multiplier) == 8 &&
              offsetof(NumericRange, defaultValue) == 12 && offsetof(NumericRange, minimum) == 16 &&
              offsetof(NumericRange, maximum) == 20);

// Value data of a String feature ("StringValue: maxlen Class [| ShowClass]").
struct StringSpec {
    uint16_t defaultValue;  // 0: 2  enumerator value of the default
    uint16_t maxLength;     // 2: 2
    uint16_t stringClass;   // 4: 2  MDL_STRING_* bits
    uint16_t showClass;     // 6: 2  MDL_SHOW_* bits
};
static_assert(sizeof(StringSpec) == 8 && offsetof(StringSpec, maxLength) == 2 && offsetof(StringSpec, stringClass) == 4 &&
              offsetof(StringSpec, showClass) == 6);

// One feature (OpenUI block).
struct ModelNode {
    ModelNode* next;                 //  0: 8  next node of the header's list, OpenUI order
    OptionCommands* optionCommands;  //  8: 8  own record, or null
    FeatureRules* featureRules;      // 16: 8  null in a build (the image builder links it)
    void* values;                    // 24: 8  value data by base type (see above), or null
    uint16_t symbol;                 // 32: 2  QPD symbol number that named the feature
    uint16_t variant;                // 34: 2  0 base node; variant number; Identity: linked symbol number
    uint16_t featureId;              // 36: 2  option item id
    uint16_t type;                   // 38: 2  FeatureType word
    uint16_t defaultChoice;          // 40: 2  open block: default value; closed, position types: position
    uint16_t reserved[3];            // 42: 6  zero
};
static_assert(sizeof(ModelNode) == 48 && offsetof(ModelNode, optionCommands) == 8 &&
              offsetof(ModelNode, featureRules) == 16 && offsetof(ModelNode, values) == 24 &&
              offsetof(ModelNode, symbol) == 32 && offsetof(ModelNode, variant) == 34 &&
              offsetof(ModelNode, featureId) == 36 && offsetof(ModelNode, type) == 38 &&
              offsetof(ModelNode, defaultChoice) == 40);

// ---------------------------------------------------------------- helpers (mdl_features.cpp)

// The first node of the build's list with that symbol number, or null.
ModelNode* MdlFindNodeBySymbol(const ModelBuild* build, uint16_t symbol);
// The first node with that symbol number and variant field, or null.
ModelNode* MdlFindNodeVariant(const ModelBuild* build, uint16_t symbol, uint16_t variant);
// The first node whose type word equals type exactly, or null (the font
// substitution table is the first node of type MDL_TYPE_FONTTBL).
ModelNode* MdlFindNodeOfType(const ModelBuild* build, uint16_t type);
// Byte size of one ChoiceRecord of a feature type (bits 0x1000 and 0x2000
// ignored): 40 PickPage, 40 PickSlot, 48 FontTbl, 24 otherwise.
size_t MdlChoiceRecordSize(uint16_t type);
// Appends record (its next null; it may carry a command text and nothing
// else) at the end of *list: 1. When a record of the same value is already in
// the list, record and its text are freed instead: 0. Null record: 0.
int MdlAppendChoice(ChoiceRecord** list, ChoiceRecord* record);
// The first record of list with that value, or null.
ChoiceRecord* MdlFindChoice(uint16_t value, ChoiceRecord* list);
// Position (0-based) of the first record with that value, or -1.
int MdlFindChoicePosition(uint16_t value, const ChoiceRecord* list);
// Number of records in the list.
uint32_t MdlChoiceCount(const ChoiceRecord* list);
// The type word of an OpenUI value: "<Type>[ | <Type2>]" or "Identity *<QPD_name>".
// An unknown or missing word (or one longer than 23 characters) gives
// PickOne. For "Identity *name" with a known symbol the node's variant
// field receives that symbol's number (unchanged otherwise). text null: PickOne.
uint16_t MdlParseFeatureType(const char* text, ModelNode* node);
// Frees value data as the owner's type word shapes it (MdlFeatureValueShape):
// every choice with its texts, areas, papers and font names, or the Boolean,
// numeric or string record. Null is ignored.
void MdlFreeFeatureValues(void* values, uint16_t type);
