// The model image: the compiled model of one description file as one
// contiguous block, its byte layout, the serialiser that flattens a
// ModelBuild into it and the relocator that turns its offsets into addresses.
//
// An image has two states:
//   serialised  every reference word holds a byte offset from the image start;
//               exactly the bytes of the model cache file (little-endian);
//   relocated   every reference word holds an address inside the block; the
//               read-only model that all contexts of the data file share.
// The block is zero-filled, so padding and reserved bytes are 0.
//
// Reference words are 64-bit, 0 = none, in one of two forms:
//   plain   the offset (header words, the node side, command items, the
//           FeatureRules next link);
//   tagged  low 32 bits = offset * 16 + 1, high 32 bits = 0 (offsets stay
//           below 2^27): every word of the rule region, the list and judge
//           words of FeatureRules entries, a CommandBlock's judge.
// After relocation both forms hold the record's address.
//
// Alignment: records lie back to back with no padding of their own, so a
// record may start at any even offset. Read and write records only through
// the accessors below (memcpy), never through a cast record pointer. The
// header itself starts the block and is 8-byte aligned.
//
// Outside input: an image read from a cache file is untrusted until
// MdlRelocateModel accepted it. What a relocated image guarantees to its
// readers is listed above MdlRelocateModel; anything else is checked by the
// reader before use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "model/mdl_build.h"
#include "model/mdl_commands.h"
#include "model/mdl_features.h"
#include "model/mdl_rules.h"
#include "windows.h"

struct ModelImage;  // the block; its bytes start with the header below

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the image is little-endian");

// ---------------------------------------------------------------- header (offset: size)

constexpr uint32_t MDL_HDR_FILE_VERSION = 0;              //     0: 32  UTF-16, at most 14 chars + terminator, zero-filled
constexpr uint32_t MDL_HDR_CB_IMAGE = 32;                 //    32: 4   u32 total image length, header included
constexpr uint32_t MDL_HDR_RESERVED = 36;                 //    36: 4   zero
constexpr uint32_t MDL_HDR_NODE_LIST = 40;                //    40: 8   plain: first ModelNode (head of the list)
constexpr uint32_t MDL_HDR_SLOTS = 48;                    //    48: 15816  plain: 1,977 slot words (MdlImageSlotOffset)
constexpr uint32_t MDL_HDR_SLOTS_HIGH = 5616;             //  5616: ids 10001-10434
constexpr uint32_t MDL_HDR_SLOTS_MID = 9088;              //  9088: ids 697-1543
constexpr uint32_t MDL_HDR_UIRES_DLL = 15864;             // 15864: 8   plain: UTF-16 UIResDLLName, or 0
constexpr uint32_t MDL_HDR_EXCDEP_DLL = 15872;            // 15872: 8   plain: UTF-16 ExcDepDLLName, or 0
constexpr uint32_t MDL_HDR_JOB_START = 15880;             // 15880: 8   plain: CommandBlock, or 0
constexpr uint32_t MDL_HDR_JOB_END = 15888;               // 15888: 8
constexpr uint32_t MDL_HDR_DOC_RESET = 15896;             // 15896: 8
constexpr uint32_t MDL_HDR_PAGE_START = 15904;            // 15904: 8
constexpr uint32_t MDL_HDR_PAGE_END = 15912;              // 15912: 8
constexpr uint32_t MDL_HDR_DEVICE_FONTS = 15920;          // 15920: 8   plain: array of FontListItem words (read only when count != 0)
constexpr uint32_t MDL_HDR_CARTRIDGE_FONTS = 15928;       // 15928: 8   the same for FontCartridge
constexpr uint32_t MDL_HDR_EXCLUSIVE = 15936;             // 15936: 8   plain: first FeatureRules entry, or 0
constexpr uint32_t MDL_HDR_DEVICE_FONT_COUNT = 15944;     // 15944: 4  i32
constexpr uint32_t MDL_HDR_CARTRIDGE_FONT_COUNT = 15948;  // 15948: 4  i32
constexpr uint32_t MDL_IMAGE_HEADER_SIZE = 15952;
static_assert(offsetof(ModelHeader, fileVersion) == MDL_HDR_FILE_VERSION);
static_assert(offsetof(ModelHeader, cbImage) == MDL_HDR_CB_IMAGE);
static_assert(offsetof(ModelHeader, reserved) == MDL_HDR_RESERVED);
static_assert(offsetof(ModelHeader, nodeList) == MDL_HDR_NODE_LIST);
static_assert(offsetof(ModelHeader, slots) == MDL_HDR_SLOTS);
static_assert(MDL_HDR_SLOTS + 8 * MDL_SLOTS_LOW == MDL_HDR_SLOTS_HIGH);
static_assert(MDL_HDR_SLOTS_HIGH + 8 * MDL_SLOTS_HIGH == MDL_HDR_SLOTS_MID);
static_assert(MDL_HDR_SLOTS_MID + 8 * MDL_SLOTS_MID == MDL_HDR_UIRES_DLL);
static_assert(offsetof(ModelHeader, uiResDllName) == MDL_HDR_UIRES_DLL);
static_assert(offsetof(ModelHeader, excDepDllName) == MDL_HDR_EXCDEP_DLL);
static_assert(offsetof(ModelHeader, jobStart) == MDL_HDR_JOB_START);
static_assert(offsetof(ModelHeader, jobEnd) == MDL_HDR_JOB_END);
static_assert(offsetof(ModelHeader, docReset) == MDL_HDR_DOC_RESET);
static_assert(offsetof(ModelHeader, pageStart) == MDL_HDR_PAGE_START);
static_assert(offsetof(ModelHeader, pageEnd) == MDL_HDR_PAGE_END);
static_assert(offsetof(ModelHeader, deviceFonts) == MDL_HDR_DEVICE_FONTS);
static_assert(offsetof(ModelHeader, cartridgeFonts) == MDL_HDR_CARTRIDGE_FONTS);
static_assert(offsetof(ModelHeader, exclusiveList) == MDL_HDR_EXCLUSIVE);
static_assert(offsetof(ModelHeader, deviceFontCount) == MDL_HDR_DEVICE_FONT_COUNT);
static_assert(offsetof(ModelHeader, cartridgeFontCount) == MDL_HDR_CARTRIDGE_FONT_COUNT);
static_assert(sizeof(ModelHeader) == MDL_IMAGE_HEADER_SIZE);

// Header byte offset of the slot word of a feature id: 40 + 8n for ids
// 1-696, 8n - 74,392 for 10001-10434, 8n + 3,512 for 697-1543; 0 for ids
// without a slot (found through the node list only).
inline uint32_t MdlImageSlotOffset(uint32_t featureId) {
    if (featureId >= 1 && featureId <= 696) return 40 + 8 * featureId;
    if (featureId >= 10001 && featureId <= 10434) return 8 * featureId - 74392;
    if (featureId >= 697 && featureId <= 1543) return 8 * featureId + 3512;
    return 0;
}

// ---------------------------------------------------------------- records (offset: size)
//
// The compiler's records (mdl_features.h, mdl_rules.h, mdl_commands.h) keep
// these field offsets; the asserts tie the two together.

// ModelNode, 48 bytes, all links plain.
constexpr uint32_t MDL_NODE_NEXT = 0;         //  0: 8  next node
constexpr uint32_t MDL_NODE_COMMANDS = 8;     //  8: 8  OptionCommands, or 0
constexpr uint32_t MDL_NODE_RULES = 16;       // 16: 8  the feature's FeatureRules entry, or 0
constexpr uint32_t MDL_NODE_VALUES = 24;      // 24: 8  value data by type (a variant node: its base node's), or 0
constexpr uint32_t MDL_NODE_SYMBOL = 32;      // 32: 2  u16 symbol number
constexpr uint32_t MDL_NODE_VARIANT = 34;     // 34: 2  u16 0 = base node; Identity: linked symbol number
constexpr uint32_t MDL_NODE_FEATURE_ID = 36;  // 36: 2  u16 option item id
constexpr uint32_t MDL_NODE_TYPE = 38;        // 38: 2  u16 type word (MDL_TYPE_*)
constexpr uint32_t MDL_NODE_DEFAULT = 40;     // 40: 2  u16 default choice (position for position types)
constexpr uint32_t MDL_NODE_SIZE = 48;        // 42: 6 zero
static_assert(offsetof(ModelNode, next) == MDL_NODE_NEXT && offsetof(ModelNode, optionCommands) == MDL_NODE_COMMANDS &&
              offsetof(ModelNode, featureRules) == MDL_NODE_RULES && offsetof(ModelNode, values) == MDL_NODE_VALUES &&
              offsetof(ModelNode, symbol) == MDL_NODE_SYMBOL && offsetof(ModelNode, variant) == MDL_NODE_VARIANT &&
              offsetof(ModelNode, featureId) == MDL_NODE_FEATURE_ID && offsetof(ModelNode, type) == MDL_NODE_TYPE &&
              offsetof(ModelNode, defaultChoice) == MDL_NODE_DEFAULT && sizeof(ModelNode) == MDL_NODE_SIZE);

// OptionCommands, 16 bytes: plain ANSI texts or 0.
constexpr uint32_t MDL_CMDS_PREFIX = 0;
constexpr uint32_t MDL_CMDS_SUFFIX = 8;
constexpr uint32_t MDL_CMDS_SIZE = 16;
static_assert(offsetof(OptionCommands, prefix) == MDL_CMDS_PREFIX && offsetof(OptionCommands, suffix) == MDL_CMDS_SUFFIX &&
              sizeof(OptionCommands) == MDL_CMDS_SIZE);

// ChoiceRecord: the 24-byte head of every choice shape, then the extras.
constexpr uint32_t MDL_CHOICE_NEXT = 0;          //  0: 8  plain: next choice
constexpr uint32_t MDL_CHOICE_VALUE = 8;         //  8: 2  u16 choice value; 6 zero bytes
constexpr uint32_t MDL_CHOICE_COMMAND = 16;      // 16: 8  plain: ANSI command text, or 0
constexpr uint32_t MDL_CHOICE_SIZE = 24;         // PickOne, PickMany
constexpr uint32_t MDL_PAGE_CHOICE_WIDTH = 24;   // 24: 4  i32 width, 0.1 mm
constexpr uint32_t MDL_PAGE_CHOICE_LENGTH = 28;  // 28: 4  i32 length, 0.1 mm
constexpr uint32_t MDL_PAGE_CHOICE_AREAS = 32;   // 32: 8  plain: first PageArea, or 0
constexpr uint32_t MDL_PAGE_CHOICE_SIZE = 40;
constexpr uint32_t MDL_SLOT_CHOICE_COUNT = 24;   // 24: 4  i32 paper count n; 28: 4 zero
constexpr uint32_t MDL_SLOT_CHOICE_PAPERS = 32;  // 32: 8  plain: n u16 paper values (2n bytes, unpadded), or 0
constexpr uint32_t MDL_SLOT_CHOICE_SIZE = 40;
constexpr uint32_t MDL_FONT_CHOICE_COUNT = 24;   // 24: 4  i32 pair count n; 28: 4 zero
constexpr uint32_t MDL_FONT_CHOICE_FIRST = 32;   // 32: 8  plain: n words, each an ANSI name or 0
constexpr uint32_t MDL_FONT_CHOICE_SECOND = 40;  // 40: 8  plain: n words, each an ANSI name or 0
constexpr uint32_t MDL_FONT_CHOICE_SIZE = 48;
static_assert(offsetof(ChoiceRecord, value) == MDL_CHOICE_VALUE && offsetof(ChoiceRecord, command) == MDL_CHOICE_COMMAND &&
              sizeof(ChoiceRecord) == MDL_CHOICE_SIZE);
static_assert(offsetof(PageChoiceRecord, width) == MDL_PAGE_CHOICE_WIDTH &&
              offsetof(PageChoiceRecord, length) == MDL_PAGE_CHOICE_LENGTH &&
              offsetof(PageChoiceRecord, areas) == MDL_PAGE_CHOICE_AREAS && sizeof(PageChoiceRecord) == MDL_PAGE_CHOICE_SIZE);
static_assert(offsetof(SlotChoiceRecord, paperCount) == MDL_SLOT_CHOICE_COUNT &&
              offsetof(SlotChoiceRecord, papers) == MDL_SLOT_CHOICE_PAPERS && sizeof(SlotChoiceRecord) == MDL_SLOT_CHOICE_SIZE);
static_assert(offsetof(FontChoiceRecord, pairCount) == MDL_FONT_CHOICE_COUNT &&
              offsetof(FontChoiceRecord, firstNames) == MDL_FONT_CHOICE_FIRST &&
              offsetof(FontChoiceRecord, secondNames) == MDL_FONT_CHOICE_SECOND && sizeof(FontChoiceRecord) == MDL_FONT_CHOICE_SIZE);

// PageArea, 40 bytes.
constexpr uint32_t MDL_AREA_NEXT = 0;          //  0: 8  plain: next area
constexpr uint32_t MDL_AREA_RESOLUTION = 8;    //  8: 2  u16
constexpr uint32_t MDL_AREA_ORIENTATION = 10;  // 10: 2  u16 (DMORIENT_*)
constexpr uint32_t MDL_AREA_COND_SYMBOL = 12;  // 12: 2  u16 condition feature symbol, 0 = none
constexpr uint32_t MDL_AREA_COND_VALUE = 14;   // 14: 2  u16
constexpr uint32_t MDL_AREA_X = 16;            // 16: 4  i32 (x, y, w, h at 16, 20, 24, 28)
constexpr uint32_t MDL_AREA_Y = 20;
constexpr uint32_t MDL_AREA_WIDTH = 24;
constexpr uint32_t MDL_AREA_HEIGHT = 28;
constexpr uint32_t MDL_AREA_EXTRA_A = 32;      // 32: 4  i32
constexpr uint32_t MDL_AREA_EXTRA_B = 36;      // 36: 4  i32
constexpr uint32_t MDL_AREA_SIZE = 40;
static_assert(offsetof(PageArea, resolution) == MDL_AREA_RESOLUTION && offsetof(PageArea, orientation) == MDL_AREA_ORIENTATION &&
              offsetof(PageArea, conditionSymbol) == MDL_AREA_COND_SYMBOL &&
              offsetof(PageArea, conditionValue) == MDL_AREA_COND_VALUE && offsetof(PageArea, x) == MDL_AREA_X &&
              offsetof(PageArea, y) == MDL_AREA_Y && offsetof(PageArea, width) == MDL_AREA_WIDTH &&
              offsetof(PageArea, height) == MDL_AREA_HEIGHT && offsetof(PageArea, extraA) == MDL_AREA_EXTRA_A &&
              offsetof(PageArea, extraB) == MDL_AREA_EXTRA_B && sizeof(PageArea) == MDL_AREA_SIZE);

// BooleanTexts 24, NumericRange 24, StringSpec 8 bytes.
constexpr uint32_t MDL_BOOL_DEFAULT = 0;      //  0: 8  u64 1/0
constexpr uint32_t MDL_BOOL_TRUE_TEXT = 8;    //  8: 8  plain: ANSI text, or 0
constexpr uint32_t MDL_BOOL_FALSE_TEXT = 16;  // 16: 8  plain: ANSI text, or 0
constexpr uint32_t MDL_BOOL_SIZE = 24;
constexpr uint32_t MDL_NUM_PARAMS = 0;        //  0: 12 six i16
constexpr uint32_t MDL_NUM_DEFAULT = 12;      // 12: 4  i32
constexpr uint32_t MDL_NUM_MINIMUM = 16;      // 16: 4  i32
constexpr uint32_t MDL_NUM_MAXIMUM = 20;      // 20: 4  i32
constexpr uint32_t MDL_NUM_SIZE = 24;
constexpr uint32_t MDL_STR_DEFAULT = 0;       // 0: 2  u16 default value symbol
constexpr uint32_t MDL_STR_MAX_LENGTH = 2;    // 2: 2  u16
constexpr uint32_t MDL_STR_CLASS = 4;         // 4: 2  u16
constexpr uint32_t MDL_STR_SHOW_CLASS = 6;    // 6: 2  u16
constexpr uint32_t MDL_STR_SIZE = 8;
static_assert(offsetof(BooleanTexts, trueText) == MDL_BOOL_TRUE_TEXT && offsetof(BooleanTexts, falseText) == MDL_BOOL_FALSE_TEXT &&
              sizeof(BooleanTexts) == MDL_BOOL_SIZE);
static_assert(offsetof(NumericRange, defaultValue) == MDL_NUM_DEFAULT && offsetof(NumericRange, minimum) == MDL_NUM_MINIMUM &&
              offsetof(NumericRange, maximum) == MDL_NUM_MAXIMUM && sizeof(NumericRange) == MDL_NUM_SIZE);
static_assert(offsetof(StringSpec, maxLength) == MDL_STR_MAX_LENGTH && offsetof(StringSpec, stringClass) == MDL_STR_CLASS &&
              offsetof(StringSpec, showClass) == MDL_STR_SHOW_CLASS && sizeof(StringSpec) == MDL_STR_SIZE);

// Rule-side records: every word tagged (FeatureRules next: plain).
constexpr uint32_t MDL_INSTR_SIZE = 4;  // JudgeCode: RuleInstr {u16 kind, u16 operand} up to {3, 10}

constexpr uint32_t MDL_CRULE_NEXT = 0;     // ChoiceRule, 40 bytes
constexpr uint32_t MDL_CRULE_EXCLUDE = 8;  //  8: 8  judge
constexpr uint32_t MDL_CRULE_GREY = 16;    // 16: 8  judge
constexpr uint32_t MDL_CRULE_THIRD = 24;   // 24: 8  judge
constexpr uint32_t MDL_CRULE_VALUE = 32;   // 32: 2  u16 choice value; 6 zero bytes
constexpr uint32_t MDL_CRULE_SIZE = 40;

constexpr uint32_t MDL_ACTION_NEXT = 0;          // ActionEntry, 24 bytes
constexpr uint32_t MDL_ACTION_TARGET = 8;        //  8: 2  u16 target id
constexpr uint32_t MDL_ACTION_TARGET_KIND = 10;  // 10: 2  u16 ACTION_TARGET_*
constexpr uint32_t MDL_ACTION_VALUE = 16;        // 16: 4  i32
constexpr uint32_t MDL_ACTION_SIZE = 24;

constexpr uint32_t MDL_TRANSACT_NEXT = 0;      // TransactRule, 24 bytes
constexpr uint32_t MDL_TRANSACT_JUDGE = 8;     //  8: 8  judge, 0 = always
constexpr uint32_t MDL_TRANSACT_ACTIONS = 16;  // 16: 8  first ActionEntry
constexpr uint32_t MDL_TRANSACT_SIZE = 24;

constexpr uint32_t MDL_ALACT_NEXT = 0;        // AlertActionEntry, 32 bytes
constexpr uint32_t MDL_ALACT_KEY = 8;         //  8: 2  u16 answer key (ALERT_ANSWER_*); 6 zero bytes
constexpr uint32_t MDL_ALACT_TRANSACTS = 16;  // 16: 8  first TransactRule
constexpr uint32_t MDL_ALACT_DIALOG = 24;     // 24: 2  u16 dialog id
constexpr uint32_t MDL_ALACT_CONTROL = 26;    // 26: 2  u16 control id
constexpr uint32_t MDL_ALACT_SIZE = 32;

constexpr uint32_t MDL_ALERT_NEXT = 0;      // AlertRule, 32 bytes
constexpr uint32_t MDL_ALERT_JUDGE = 8;     //  8: 8  judge
constexpr uint32_t MDL_ALERT_MESSAGE = 16;  // 16: 2  u16 message symbol
constexpr uint32_t MDL_ALERT_ICON = 18;     // 18: 2  u16
constexpr uint32_t MDL_ALERT_BUTTONS = 20;  // 20: 2  u16
constexpr uint32_t MDL_ALERT_TIMING = 22;   // 22: 2  u16
constexpr uint32_t MDL_ALERT_ACTIONS = 24;  // 24: 8  first AlertActionEntry
constexpr uint32_t MDL_ALERT_SIZE = 32;

constexpr uint32_t MDL_FRULES_NEXT = 0;         // FeatureRules, 72 bytes, entries contiguous; next plain (entry + 72, or 0)
constexpr uint32_t MDL_FRULES_EXCLUDE = 8;      //  8: 8  judge
constexpr uint32_t MDL_FRULES_GREY = 16;        // 16: 8  judge
constexpr uint32_t MDL_FRULES_ITEMS = 24;       // 24: 8  first ChoiceRule
constexpr uint32_t MDL_FRULES_ALERTS = 32;      // 32: 8  first AlertRule
constexpr uint32_t MDL_FRULES_TRANSACTS = 40;   // 40: 8  first TransactRule
constexpr uint32_t MDL_FRULES_TRANSACTS2 = 48;  // 48: 8  first TransactRule of the second list
constexpr uint32_t MDL_FRULES_THIRD = 56;       // 56: 8  judge
constexpr uint32_t MDL_FRULES_SYMBOL = 64;      // 64: 2  u16 feature symbol; 6 zero bytes
constexpr uint32_t MDL_FRULES_SIZE = 72;
static_assert(sizeof(RuleInstr) == MDL_INSTR_SIZE);
static_assert(offsetof(ChoiceRule, excludeJudge) == MDL_CRULE_EXCLUDE && offsetof(ChoiceRule, greyJudge) == MDL_CRULE_GREY &&
              offsetof(ChoiceRule, thirdJudge) == MDL_CRULE_THIRD && offsetof(ChoiceRule, choiceValue) == MDL_CRULE_VALUE &&
              sizeof(ChoiceRule) == MDL_CRULE_SIZE);
static_assert(offsetof(ActionEntry, target) == MDL_ACTION_TARGET && offsetof(ActionEntry, targetKind) == MDL_ACTION_TARGET_KIND &&
              offsetof(ActionEntry, value) == MDL_ACTION_VALUE && sizeof(ActionEntry) == MDL_ACTION_SIZE);
static_assert(offsetof(TransactRule, judge) == MDL_TRANSACT_JUDGE && offsetof(TransactRule, actionSet) == MDL_TRANSACT_ACTIONS &&
              sizeof(TransactRule) == MDL_TRANSACT_SIZE);
static_assert(offsetof(AlertActionEntry, answerKey) == MDL_ALACT_KEY &&
              offsetof(AlertActionEntry, transactSet) == MDL_ALACT_TRANSACTS &&
              offsetof(AlertActionEntry, dialogId) == MDL_ALACT_DIALOG &&
              offsetof(AlertActionEntry, controlId) == MDL_ALACT_CONTROL && sizeof(AlertActionEntry) == MDL_ALACT_SIZE);
static_assert(offsetof(AlertRule, judge) == MDL_ALERT_JUDGE && offsetof(AlertRule, messageSymbol) == MDL_ALERT_MESSAGE &&
              offsetof(AlertRule, icon) == MDL_ALERT_ICON && offsetof(AlertRule, buttons) == MDL_ALERT_BUTTONS &&
              offsetof(AlertRule, timing) == MDL_ALERT_TIMING && offsetof(AlertRule, alertActionSet) == MDL_ALERT_ACTIONS &&
              sizeof(AlertRule) == MDL_ALERT_SIZE);
static_assert(offsetof(FeatureRules, excludeJudge) == MDL_FRULES_EXCLUDE && offsetof(FeatureRules, greyJudge) == MDL_FRULES_GREY &&
              offsetof(FeatureRules, itemSet) == MDL_FRULES_ITEMS && offsetof(FeatureRules, alertSet) == MDL_FRULES_ALERTS &&
              offsetof(FeatureRules, transactSet) == MDL_FRULES_TRANSACTS &&
              offsetof(FeatureRules, secondTransactSet) == MDL_FRULES_TRANSACTS2 &&
              offsetof(FeatureRules, thirdJudge) == MDL_FRULES_THIRD && offsetof(FeatureRules, featureSymbol) == MDL_FRULES_SYMBOL &&
              sizeof(FeatureRules) == MDL_FRULES_SIZE);

// Header-side records: all plain except a CommandBlock's judge (tagged).
constexpr uint32_t MDL_BLOCK_JUDGE = 0;        // CommandBlock, 24 bytes: 0: 8 judge, 0 = unconditional
constexpr uint32_t MDL_BLOCK_ITEMS = 8;        //  8: 8  first CommandItem
constexpr uint32_t MDL_BLOCK_ELSE_ITEMS = 16;  // 16: 8  first CommandItem of the else branch
constexpr uint32_t MDL_BLOCK_SIZE = 24;

constexpr uint32_t MDL_CITEM_NEXT = 0;          // CommandItem: 0: 8 next
constexpr uint32_t MDL_CITEM_KIND = 8;          //  8: 8  u64 CMD_ITEM_*
constexpr uint32_t MDL_CITEM_SYMBOL = 16;       // kind 1: 16: 2 u16 feature symbol
constexpr uint32_t MDL_CITEM_VARIANT = 18;      // kind 1: 18: 2 u16 variant
constexpr uint32_t MDL_CITEM_LENGTH = 16;       // kind 2: 16: 8 u64 text length incl. terminator
constexpr uint32_t MDL_CITEM_TEXT = 24;         // kind 2: 24: 8 ANSI text
constexpr uint32_t MDL_CITEM_BLOCK = 16;        // kind 3: 16: 8 nested CommandBlock
constexpr uint32_t MDL_CITEM_GROUP_SIZE = 24;
constexpr uint32_t MDL_CITEM_STRING_SIZE = 32;
constexpr uint32_t MDL_CITEM_COND_SIZE = 24;
constexpr uint32_t MDL_CITEM_FONT_SIZE = 16;

constexpr uint32_t MDL_FONT_ID = 0;     // FontListItem, 16 bytes: 0: 4 i32 font id; 4: 4 zero
constexpr uint32_t MDL_FONT_NAME = 8;   //  8: 8  ANSI name
constexpr uint32_t MDL_FONT_SIZE = 16;
static_assert(offsetof(CommandBlock, judge) == MDL_BLOCK_JUDGE && offsetof(CommandBlock, items) == MDL_BLOCK_ITEMS &&
              offsetof(CommandBlock, elseItems) == MDL_BLOCK_ELSE_ITEMS && sizeof(CommandBlock) == MDL_BLOCK_SIZE);
static_assert(offsetof(FontListItem, fontId) == MDL_FONT_ID && offsetof(FontListItem, name) == MDL_FONT_NAME &&
              sizeof(FontListItem) == MDL_FONT_SIZE);

// Command blocks nest at most this deep in an accepted image (the outermost
// block counts 1). The compiler stays far below it.
constexpr uint32_t MDL_IMAGE_MAX_BLOCK_DEPTH = 2 * MDL_COMMAND_DEPTH_MAX + 2;

// ---------------------------------------------------------------- words and accessors

// Offsets of the tagged form stay below this; an image is at most this long.
constexpr uint32_t MDL_IMAGE_MAX_SIZE = 1u << 27;

// The tagged word of an offset (offset < MDL_IMAGE_MAX_SIZE).
inline uint64_t MdlTagOffset(uint32_t offset) { return static_cast<uint64_t>(offset) * 16u + 1u; }
// 1 when a serialised word is in tagged form (bit 0 set).
inline int MdlIsTaggedWord(uint64_t word) { return (word & 1u) != 0; }
// The offset a tagged word holds.
inline uint32_t MdlTaggedWordOffset(uint64_t word) { return static_cast<uint32_t>(word) >> 4; }

// Byte sizes of stored strings, 0 for null: ANSI n chars take
// ((n + 8) div 8) * 8 bytes, UTF-16 ((2n + 9) div 8) * 8.
inline size_t MdlAnsiStringSize(const char* text) { return text == nullptr ? 0 : (std::strlen(text) + 8) / 8 * 8; }
inline size_t MdlWideStringSize(const WCHAR* text) {
    if (text == nullptr) return 0;
    size_t n = 0;
    while (text[n] != 0) ++n;
    return (2 * n + 9) / 8 * 8;
}

// Unaligned-safe field access of a record at `record` (any address).
inline uint16_t MdlReadU16(const void* record, size_t offset) {
    uint16_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof v);
    return v;
}
inline uint32_t MdlReadU32(const void* record, size_t offset) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof v);
    return v;
}
inline int32_t MdlReadI32(const void* record, size_t offset) {
    int32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof v);
    return v;
}
inline int16_t MdlReadI16(const void* record, size_t offset) {
    int16_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof v);
    return v;
}
inline uint64_t MdlReadU64(const void* record, size_t offset) {
    uint64_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof v);
    return v;
}
inline void MdlWriteU16(void* record, size_t offset, uint16_t v) { std::memcpy(static_cast<uint8_t*>(record) + offset, &v, sizeof v); }
inline void MdlWriteU32(void* record, size_t offset, uint32_t v) { std::memcpy(static_cast<uint8_t*>(record) + offset, &v, sizeof v); }
inline void MdlWriteU64(void* record, size_t offset, uint64_t v) { std::memcpy(static_cast<uint8_t*>(record) + offset, &v, sizeof v); }

// A reference word of a relocated image as an address, null for 0.
inline const uint8_t* MdlReadRef(const void* record, size_t offset) {
    return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(MdlReadU64(record, offset)));
}

// The image's bytes.
inline const uint8_t* MdlImageBytes(const ModelImage* image) { return reinterpret_cast<const uint8_t*>(image); }
inline uint8_t* MdlImageBytes(ModelImage* image) { return reinterpret_cast<uint8_t*>(image); }
// The header's total-length word.
inline uint32_t MdlImageLength(const ModelImage* image) { return MdlReadU32(image, MDL_HDR_CB_IMAGE); }
// The instruction at byte `offset` of a judge code (any even address).
inline RuleInstr MdlReadInstr(const void* code, size_t offset) {
    RuleInstr instr;
    std::memcpy(&instr, static_cast<const uint8_t*>(code) + offset, sizeof instr);
    return instr;
}

// ---------------------------------------------------------------- mdl_serialize.cpp

// Size passes over a build: the bytes each region of its image takes.
// Rule region: 72 per FeatureRules entry, each judge's code, 40 per
// ChoiceRule, 24 per ActionEntry and TransactRule, 32 per AlertActionEntry
// and AlertRule.
size_t MdlSizeRuleLists(const ModelBuild* build);
// Node region: 48 per node, its OptionCommands (16 + both texts), and a base
// node's value data by shape (variant nodes add none).
size_t MdlSizeNodes(const ModelBuild* build);
// Header tail: command strings, the two module names, the five command
// blocks with their items, the font arrays with their items and names.
size_t MdlSizeHeaderTail(const ModelBuild* build);
// The image length: the three passes + MDL_IMAGE_HEADER_SIZE, or 0 when the
// build is null or the image would reach MDL_IMAGE_MAX_SIZE.
uint32_t MdlImageSize(const ModelBuild* build);

// The bounds-checked write cursor of one serialisation. Every write goes
// through MdlImageReserve; a write that does not fit sets overflow and
// writes nothing, and every later reserve fails too.
struct MdlImageWriter {
    uint8_t* base;     // the destination block (zero-filled)
    uint32_t cbTotal;  // its length
    uint32_t pos;      // next write position
    int overflow;      // 1 once a write did not fit
};
// Offset of cb bytes reserved at the position (which moves past them), or 0
// with overflow set when they do not fit (cb 0: the position, nothing moves).
uint32_t MdlImageReserve(MdlImageWriter* writer, size_t cb);
// Copies a string with its terminator at the position, padded as the string
// sizes above. Answers its offset, or 0 for a null text or on overflow.
uint32_t MdlPutAnsiString(MdlImageWriter* writer, const char* text);
uint32_t MdlPutWideString(MdlImageWriter* writer, const WCHAR* text);

// The elements of a list linked through each record's first field, last
// element first, in a new MdlBuildAlloc block (*array, release with
// MdlBuildFree; null for an empty list) with their number in *count.
// 1 done; 0 when memory runs out (*array null, *count 0).
int MdlListToArrayReversed(const void* head, void*** array, uint32_t* count);

// Offsets the serialiser has given to numbered objects. First in statement
// order wins for a repeated number.
struct MdlRefEntry {
    int32_t number;    // statement number (command strings, rule lists) or feature symbol
    uint32_t order;    // statement order, for "first wins"
    uint32_t offset;   // where the object was written
    uint32_t length;   // command strings: text length incl. terminator
};
struct MdlRefTable {
    MdlRefEntry* entries;  // sorted by (number, order) once filled; MdlBuildAlloc
    uint32_t count;
};
// The kinds of numbered object the resolvers look up.
enum MdlRefKind : int {
    MDL_REF_JUDGE = 0,
    MDL_REF_ITEM,
    MDL_REF_ACTION,
    MDL_REF_TRANSACT,
    MDL_REF_ALERT_ACTION,
    MDL_REF_ALERT,
    MDL_REF_FEATURE_RULES,
    MDL_REF_COMMAND_STRING,
    MDL_REF_KIND_COUNT,
};
// The state of one MdlSerializeModel run.
struct MdlSerializeState {
    MdlImageWriter writer;
    const ModelBuild* build;
    MdlRefTable refs[MDL_REF_KIND_COUNT];
    int failed;        // 1 once a working array could not be allocated
};

// Resolvers: a reference number (0 = none) to the stored word, 0 when it
// names nothing written. Rule lists and judges answer the tagged word of
// their first record.
uint64_t MdlResolveJudgeRef(const MdlSerializeState* state, uint16_t number);
uint64_t MdlResolveItemRef(const MdlSerializeState* state, uint16_t number);
uint64_t MdlResolveActionRef(const MdlSerializeState* state, uint16_t number);
uint64_t MdlResolveTransactRef(const MdlSerializeState* state, uint16_t number);
uint64_t MdlResolveAlertActionRef(const MdlSerializeState* state, uint16_t number);
uint64_t MdlResolveAlertRef(const MdlSerializeState* state, uint16_t number);
// By feature symbol: the plain offset of its FeatureRules entry, or 0.
uint64_t MdlResolveFeatureRulesRef(const MdlSerializeState* state, uint16_t symbol);
// The plain offset of a command string's text with its length in *length
// (may be null); 0 and 0 when the number names none.
uint64_t MdlResolveCommandStringRef(const MdlSerializeState* state, int64_t number, uint64_t* length);

// Value serialisers, one per value shape: write the value data the build
// record `values` holds (list last element first, each element after its own
// texts and arrays) and answer the offset of its first element, 0 for none or
// on overflow.
uint32_t MdlPutChoiceList(MdlSerializeState* state, const void* values);       // PickOne, PickMany
uint32_t MdlPutPageChoiceList(MdlSerializeState* state, const void* values);   // PickPage
uint32_t MdlPutPageAreaList(MdlSerializeState* state, const PageArea* areas);  // one choice's areas
uint32_t MdlPutSlotChoiceList(MdlSerializeState* state, const void* values);   // PickSlot
uint32_t MdlPutFontTableChoiceList(MdlSerializeState* state, const void* values);  // FontTbl
uint32_t MdlPutBooleanTexts(MdlSerializeState* state, const void* values);
uint32_t MdlPutNumericRange(MdlSerializeState* state, const void* values);
uint32_t MdlPutStringSpec(MdlSerializeState* state, const void* values);

// Writes the image of a build into image (cbImage zero-filled bytes, as
// MdlImageSize gave) in this order: rule region, node region, header tail,
// then the header at offset 0 (its length word = cbImage). Answers 1 when
// every write fitted and the final position equals cbImage; 0 otherwise
// (null arguments, a size disagreement, no memory for a working array): the
// block's content is then undefined and must be discarded. The build is
// freed in every case (MdlFreeModelBuild); null build: 0.
int MdlSerializeModel(ModelImage* image, uint32_t cbImage, ModelBuild* build);

// Sizes, allocates (GlobalAlloc, zero-filled; release with MdlFreeMemory) and
// serialises a build. Answers the serialised (not yet relocated) image with
// its length in *cbImage, or null (*cbImage 0). The build is freed in every
// case; null build: null.
ModelImage* MdlBuildModelImage(ModelBuild* build, uint32_t* cbImage);

// ---------------------------------------------------------------- mdl_relocate.cpp

// Validates a serialised image of cbImage bytes without changing it. 1 when
// every check below holds, else 0. The image must be 8-byte aligned.
//   - MDL_IMAGE_HEADER_SIZE <= cbImage < MDL_IMAGE_MAX_SIZE, the length word
//     equals cbImage, the reserved word is 0, FileVersion is terminated
//     within its 16 characters;
//   - every reference word is 0 or in its expected form (plain: even;
//     tagged: low nibble 1, high 32 bits 0), and every record it names starts
//     after the header, at an even offset, and lies wholly inside;
//   - no two records overlap (a record reached twice through tagged words,
//     a judge code or a string is the same record, visited once); so every
//     list walk ends, and relocation changes each word once;
//   - strings end inside the image (ANSI: a 0 byte; UTF-16: a 0 character);
//   - every judge code ends with {3, 10} inside the image, has every
//     operator's operands and never holds more than 127 values;
//   - counts are not negative and their arrays fit; an entry of a font array
//     after its first 0 entry is 0; kind-2 command items hold their text's
//     exact length (strlen + 1), or 0 and 0; command-item kinds are 1-4;
//     command blocks nest at most MDL_IMAGE_MAX_BLOCK_DEPTH deep;
//   - FeatureRules entries are contiguous (next = entry + 72 or 0); a node's
//     rules word names one of them;
//   - every node of the list: a base node's value data has the shape of its
//     type word (MdlFeatureValueShape); a variant node's value word is 0 or
//     the value data of a base node whose shape its own shape can read (the
//     same shape, or plain choices over a larger choice shape);
//   - every slot word is 0 or a node of the list whose feature id owns the slot.
// A font array word with count 0 is neither checked nor relocated; readers
// must not read it. Plain field values (ids, symbols, choice values, default
// positions, geometry) are not checked: readers check them before use.
int MdlValidateModelImage(const ModelImage* image, uint32_t cbImage);

// Validates the image (as above) and, only when it is valid, relocates it in
// place: every plain word += image address, every tagged word := image
// address + its offset. 1 relocated; 0 refused with the image unchanged (also
// for a null or misaligned image, or no memory for the validation
// bookkeeping). Call once, on a serialised image.
int MdlRelocateModel(ModelImage* image, uint32_t cbImage);
