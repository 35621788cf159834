// Checks of option values against the compiled model, the paper predicates
// they rely on, the N-up kinds, the device-mode synchronisers and the small
// routines around them (opt_choice_check.cpp); the paper geometry items of
// the source and output papers (opt_paper_geometry.cpp).
//
// Everything works on the context's current value block through the typed
// item access (writes mark items changed) and reads the context's model
// image. A null context, a context without model, a missing node, choice
// list, value map, printable area or cache entry is an answer as each
// function states, never a fault. Device modes handed in are the public part
// (DEVMODEW, 220 bytes) the caller owns; when it is the context's own value
// block, its fields are written through their items. Nothing here takes a
// lock except the quality-list import (the restore-file engine takes the
// settings mutex).
#pragma once

#include <cstdint>

#include "model/mdl_features.h"
#include "option/option.h"
#include "wingdi.h"

// ---------------------------------------------------------------- opt_choice_check.cpp: results

// Result of the value check.
enum ValueCheckResult : uint32_t {
    VALUE_CHECK_INVALID = 0,   // not a value of the feature
    VALUE_CHECK_OK = 1,        // acceptable
    VALUE_CHECK_EXCLUDED = 4,  // a choice whose exclude judge holds
    VALUE_CHECK_GREYED = 5,    // a choice whose grey judge holds
};

// Result of the item tests that look the item and its feature up first.
enum ItemCheckResult : uint32_t {
    ITEM_CHECK_FAILED = 0,   // the value fails the model check
    ITEM_CHECK_PASSED = 1,   // the value passes
    ITEM_CHECK_NO_ITEM = 2,  // no such item, or an item without QPD symbol
    ITEM_CHECK_NO_NODE = 3,  // no active feature node for the item
};

// ---------------------------------------------------------------- opt_choice_check.cpp: value and choice checks

// The value check of `value` (a stored value) of item itemId against `node`
// (a feature node of the context's image, or null). item may be null: it is
// looked up by id. The node's type without the Identity and TypeUnknown bits
// decides: no node OK; Boolean OK for 0 and 1; Numeric OK inside the node's
// signed range (no range: INVALID); PickOne, PickMany, PickPage and PickSlot
// are checked as choices; any other type OK.
// Choices: with a value map the UI value is tested, and a value that the map
// neither changes nor holds is INVALID; a node without choice records
// accepts a non-zero mapped value of a mapped item; otherwise the value must
// be a choice. A valid choice then gets:
//   qdmNUPType: OK, and while the qdmFuncSelectNup feature exists, is
//     neither excluded nor greyed as a whole and the switch is on, the N-up
//     type and kind are brought into line with each other;
//   qdmDuplexType, qdmPunchType, qdmStapleType, qdmFoldType,
//     qdmCopyProtectTileMask: EXCLUDED only while their switch item is on
//     and its feature exists and is neither excluded nor greyed as a whole,
//     else OK (never GREYED);
//   qdmColorMatchingMode and wdmColorMatchingText/Line/Image: OK for a
//     stored 200..215 without asking the judges;
//   any other item: EXCLUDED, else GREYED, else OK by the choice's judges.
// Outside the interface library, qdmUserPrintMacro 160 and qdmColorMode 255
// are OK whatever the steps above said.
uint32_t OptCheckValueAgainstNode(ItemRecord* item, uint16_t itemId, uint32_t value, DriverContext* ctx,
                                  const ModelNode* node);
// OptCheckValueAgainstNode with the item's active feature node.
uint32_t OptCheckValueForItem(ItemRecord* item, uint16_t itemId, uint32_t value, DriverContext* ctx);
// The choice check: 1 when the value may be chosen. Choice lists: the
// value-map step as above; with choice records, 0 when the value is no
// choice or its exclude judge holds (greyed choices pass); without them, 0
// when the item has no map or the mapped value is 0. Boolean and Numeric as
// in the value check; any other type, and no node, 1. No per-item cases.
BOOL OptIsValueSelectable(ItemRecord* item, uint16_t itemId, uint32_t value, DriverContext* ctx);

// 1 when a record of the list (linked through each record's first word) has
// the low 16 bits of value as its value; 0 for an empty list.
BOOL OptChoiceListHas(const ChoiceRecord* first, uint32_t value);
// 1 for 0 and 1.
BOOL OptIsBooleanValue(uint32_t value);
// 1 when minimum <= value <= maximum (signed) of a range record of the
// image; 0 for null.
BOOL OptIsInNumericRange(const NumericRange* range, int32_t value);

// The item test of the choice check: ITEM_CHECK_NO_ITEM without item or QPD
// symbol; ITEM_CHECK_NO_NODE without active feature node or for a node whose
// raw type word is exactly TypeUnknown; else 1 or 0 from
// OptIsValueSelectable. Never writes.
uint32_t OptCheckChoiceValue(uint16_t itemId, uint32_t value, DriverContext* ctx);
// OptCheckChoiceValue without the exclude judges: a choice the rules exclude
// passes. The test of values stored before the installed options that the
// rules read are loaded. Never writes.
uint32_t OptCheckFeatureChoice(uint16_t itemId, uint32_t value, DriverContext* ctx);
// The constraint test of the value check: ITEM_CHECK_NO_ITEM without item or
// QPD symbol; ITEM_CHECK_NO_NODE without active feature node; else 1 when the
// value check answers VALUE_CHECK_OK or VALUE_CHECK_GREYED, 0 otherwise.
// Never writes.
uint32_t OptCheckItemValue(uint16_t itemId, uint32_t value, DriverContext* ctx);
// dmPaperSize as the model accepts it: 1 only when OptCheckChoiceValue
// answers ITEM_CHECK_PASSED (no fallback when the model has no paper
// feature). This is "an accepted choice of the paper feature".
BOOL OptIsValidDmPaperSize(int16_t value, DriverContext* ctx);

// ---------------------------------------------------------------- opt_choice_check.cpp: paper predicates

// 1 for 1..118 or a value of the allowed-value list of dmPaperSize.
BOOL OptIsStandardPaperSize(int32_t value, const DriverContext* ctx);
// 1 for the twelve codes of the user paper map (384..393, 256, 448); 0 for 0.
BOOL OptIsUserPaperCode(int32_t code, const DriverContext* ctx);
// 1 for DMPAPER_USER (a program's own size) and for a user paper code that
// the paper feature offers as a paper (a choice of dmPaperSize's feature,
// excluded by the rules or not; any user code when the model has no paper
// feature); 0 otherwise. The custom print
// size (448) is a code of the output paper only: the sample's paper list
// does not hold it, so a program's device mode asking for it as its paper
// falls back as any other unlisted paper does.
BOOL OptIsUserSourcePaperCode(int32_t code, DriverContext* ctx);
// 0 for a user size code (384..393) or the custom print size (448) whose
// size is not defined (no width or no length); 1 for every other code. The
// user sizes are loaded into the context's cache when they were not.
BOOL OptIsUserPaperSizeDefined(int32_t code, DriverContext* ctx);
// 1 for 1024 (the output paper is the source paper).
BOOL OptIsOutputPaperSameAsSource(int32_t code, const DriverContext* ctx);
// 1 for 384..393, 448 and 256.
BOOL OptIsCustomPaperCode(int32_t code, const DriverContext* ctx);

// ---------------------------------------------------------------- opt_choice_check.cpp: N-up kinds

// The N-up kind of a qdmNUPType value: 1..3 -> 1; 33, 34, 37, 38 -> 2;
// 65, 66, 69, 70 -> 3; 97, 98, 101, 102 -> 4; 129, 130 -> 11; 161..164 -> 10;
// 32769..32771 -> 9; any other value 0.
uint32_t OptNupKindOfType(uint32_t nupType);

// ---------------------------------------------------------------- opt_choice_check.cpp: device-mode synchronisers
//
// dm null: the context's own block. Nothing happens without either.

// dm, or the context's own block (its first 220 bytes are the public part)
// when dm is null; null without either.
DEVMODEW* OptResolveDevmode(const DriverContext* ctx, DEVMODEW* dm);
// Writes a public field of dm by its item id: through the item when dm is
// the context's own block (the item is marked changed), else the field's
// bytes in dm. Fields: dmFields, dmPaperLength, dmPaperWidth,
// dmPrintQuality, dmDuplex, dmYResolution, dmMediaType; any other id and a
// null dm are ignored.
void OptWriteDmField(DriverContext* ctx, DEVMODEW* dm, uint16_t itemId, int64_t value);
// dmFields of dm := (dmFields & ~clear) | set, written as OptWriteDmField does.
void OptUpdateDmFields(DriverContext* ctx, DEVMODEW* dm, uint32_t clear, uint32_t set);

// dmDuplex from the duplex items: 1 while qdmFuncSelectDuplex is off; left
// alone while wdmCustomFunc0 is set and dmDuplex is neither 2 nor 3;
// otherwise qdmDuplexType 0 gives 1, a type of fixed code list 0 gives 2 in
// landscape and 3 in portrait, any other type 3 in landscape and 2 in
// portrait (landscape: dmOrientation 2).
void OptSyncDmDuplex(DEVMODEW* dm, DriverContext* ctx);
// dmMediaType := qdmMediaType.
void OptSyncDmMediaType(DEVMODEW* dm, DriverContext* ctx);
// dmYResolution, qdmDstResolutionW and qdmDstResolutionH := dmPrintQuality.
void OptSyncResolutionFromQuality(DEVMODEW* dm, DriverContext* ctx);
// qdmDstResolutionH, dmPrintQuality and dmYResolution := qdmDstResolutionW.
void OptSyncResolutionFromDst(DEVMODEW* dm, DriverContext* ctx);

// ---------------------------------------------------------------- opt_choice_check.cpp: small routines

// qdmWmID while qdmFuncSelectWaterMark is on, else -1.
int32_t OptGetActiveWatermarkId(const DriverContext* ctx);
// While qdmUseUserMacro is 1: the UI value of qdmUserPrintMacro minus 135
// (the index of the selected user quality list); else -1.
int32_t OptGetSelectedUserMacroIndex(const DriverContext* ctx);
// Imports the selected user quality list: while qdmUseUserMacro is 1 and
// the stored qdmUserPrintMacro n is 32..39 (in the interface library and
// the renderer also 160), the file named by the key "QualityList<n - 32>" of
// the printer section of the settings INI is imported as a restore file of
// the quality class, work values only. Answers the import's result; 0 when
// no list is selected, the key is empty or absent, or there is no context.
// When the merge flags hold 0x80000 the list's name is loaded too
// (StgLoadQualityName), except in the renderer.
BOOL OptApplySelectedUserQuality(DriverContext* ctx);
// Runs the transaction rules of every item's active feature node, in
// item-table order. Answers the number of items that had a node.
uint32_t OptApplyRulesForAllItems(DriverContext* ctx);
// The transaction rules of one item's active feature node: their answer
// (a dialog id, or 0), or 0 without node.
uint32_t OptRunItemTransacts(DriverContext* ctx, uint16_t itemId);
// Broadcast the chapter events 11 (re-check every chapter) and 13 (prepare
// the chapter items when chapters are on), without argument.
void OptRaiseExtEvent11(DriverContext* ctx);
void OptRaiseExtEvent13(DriverContext* ctx);

// ---------------------------------------------------------------- opt_paper_geometry.cpp
//
// Geometry items, u32 dots at the destination resolution: source 40..45
// (qdmSrcPaperLengthDot, WidthDot, PrnLengthDot, PrnWidthDot, XOffset,
// YOffset), output 47..52 in the same order; 596/597 the output paper in
// 0.1 mm. Printable areas come from MdlGetPrintableArea (zero when not
// found); a user paper's width and length (1200-dpi dots) from the
// context's free-size cache. A printable side is the side minus both
// margins, 0 when the margins take all of it. dm null: the context's block.

// The greatest user-size side that the 16-bit DEVMODE paper fields hold
// (3276.0 mm at 1200 dpi).
constexpr uint32_t FREE_SIZE_SHORT_MAX_DOTS = 154771;

// x * dpi / 1200 in unsigned 32-bit arithmetic, split so that no product of
// a real paper side overflows: (x / 1200) * dpi + (x % 1200) * dpi / 1200.
uint32_t OptScaleDots(uint32_t x, uint32_t dpi);

// Source geometry of paper code `code` (a stored value of itemId's map).
// qdmFuncSelectFreeShortOver is cleared first. A user paper code: the free
// sizes are loaded once, the entry is cached and selected into the source
// free-size items, its width and length are clamped to the custom-size
// limits, turned for landscape when followOrientation (the renderer: always
// in landscape), scaled by qdmDstResolutionW into items 40..45; a side above
// FREE_SIZE_SHORT_MAX_DOTS sets qdmFuncSelectFreeShortOver and clears
// dmPaperLength/Width with their dmFields bits, otherwise extension event 45
// may fill them and else they become the size in 0.1 mm (the entry's own
// length and width in the API library; the turned ones in the interface
// library and the renderer) with their bits set; DM_PAPERSIZE is set. An
// accepted paper of the model with a printable area: items 40..45 from the
// area, dmPaperLength/Width from the paper's extent when known, their bits
// cleared, DM_PAPERSIZE set. Anything else writes nothing more.
void OptSetSourcePaperGeometryEx(int16_t code, uint16_t itemId, DriverContext* ctx, DEVMODEW* dm,
                                 bool followOrientation);
void OptSetSourcePaperGeometryOriented(int16_t code, uint16_t itemId, DriverContext* ctx, DEVMODEW* dm);
void OptSetSourcePaperGeometry(int16_t code, uint16_t itemId, DriverContext* ctx, DEVMODEW* dm);

// Output geometry of output paper code `code`. Items 596/597 take the output
// paper's extent when the model knows it. Code 1024 stands for dmPaperSize;
// when that is a user paper code (the renderer: always), items 40..45 are
// copied into 47..52 and nothing else happens (the renderer first selects a
// user source size into the free-size items). A user paper code: free sizes
// loaded, entry cached and selected into items 915..919, its sides turned
// for landscape when followOrientation (the renderer: when the entry's own
// orientation is landscape), the length scaled by qdmDstResolutionH and the
// width by qdmDstResolutionW into 47..50. An accepted model paper with a
// printable area: 47..50 from the area. Then 51/52 := the area's left and
// top margins; a paper that is neither writes nothing after 596/597.
void OptSetOutputPaperGeometryEx(int16_t code, uint16_t itemId, DriverContext* ctx, DEVMODEW* dm,
                                 bool followOrientation);
void OptSetOutputPaperGeometryOriented(int16_t code, uint16_t itemId, DriverContext* ctx, DEVMODEW* dm);
void OptSetOutputPaperGeometry(int16_t code, uint16_t itemId, DriverContext* ctx, DEVMODEW* dm);

// Source geometry of the custom size held in dm's dmPaperLength and
// dmPaperWidth (0.1 mm) at dmPrintQuality dpi, with the printable area of
// the custom paper (256): items 40..45; no clamping, no flag. A user size
// code (not 256) whose size is defined takes OptSetSourcePaperGeometry's
// sides. No positive dmPrintQuality: nothing; negative sides count as 0.
void OptSetSourceGeometryFromDm(DEVMODEW* dm, DriverContext* ctx);

// ---------------------------------------------------------------- opt_validate.cpp: validated set
//
// The item tests with repair and the public-field validators. A repair
// writes through the typed item access (the item is marked changed, the work
// area dirty); a test without repair never writes.

// Bits of the merge-flag word (ContextWorkArea::mergeFlags) that the last
// full device-mode merge left and the repairs read.
constexpr uint32_t MERGE_FLAG_KEEP_EXCLUDED = 0x00080000;  // an excluded value is kept
constexpr uint32_t MERGE_FLAG_CLAMP_SCALE = 0x40000000;    // scale values are clamped, not reset

// The value test with repair: ITEM_CHECK_NO_ITEM without item or QPD symbol,
// ITEM_CHECK_NO_NODE without active feature node (nothing written in
// either); otherwise ITEM_CHECK_PASSED, after repairing a value that the
// value check neither accepts nor greys:
//   qdmPresetNo: 119..134 stand for 0..15 and 118 for 255 (for this test
//     only; a sign-extended read of the i8 item counts as its byte); when
//     the number is above 127 and its low byte is not 255 the item's UI
//     value becomes 0, otherwise the item is left as it is;
//   an excluded value while MERGE_FLAG_KEEP_EXCLUDED is set: left as it is;
//   otherwise OptClampOrResetItem while MERGE_FLAG_CLAMP_SCALE is set, else
//   OptResetItemToDefault.
uint32_t OptValidateItemOrRepair(uint16_t itemId, uint32_t value, DriverContext* ctx);
// The same for the context's row of the item (what OptFindItem answers for
// its id), for callers that walk the rows.
uint32_t OptValidateItemRowOrRepair(ItemRecord* item, uint32_t value, DriverContext* ctx);
// The choice test with repair: OptCheckChoiceValue's answer when it is not
// ITEM_CHECK_FAILED. A refused value of an item with a value map whose node
// type word has bit 0 or 1 (the PickOne and PickMany families): 1 when the
// value is a stored value of the map with a UI choice, else 0, nothing
// written. Any other refused value is repaired as above (qdmPresetNo, else
// OptResetItemToDefault; the merge flags are not read) and answers 1.
uint32_t OptValidateChoiceOrRepair(uint16_t itemId, uint32_t value, DriverContext* ctx);
// qdmScaleH and qdmScaleV on a Numeric node with a range: a value (signed)
// below the minimum stores the minimum, above the maximum the maximum, both
// as UI values. Every other case: OptResetItemToDefault. Null ctx or item:
// nothing.
void OptClampOrResetItem(DriverContext* ctx, ItemRecord* item, uint16_t itemId, uint32_t value);
// Stores the default of the item's feature (MdlGetFeatureDefault; 0 without
// node) as the item's UI value. Null ctx or item: nothing.
void OptResetItemToDefault(DriverContext* ctx, ItemRecord* item);

// Public-field validators of the public merge: 1 = use the incoming value,
// 0 = fall back. The model test's ITEM_CHECK_PASSED accepts, ITEM_CHECK_FAILED
// refuses; when the model does not describe the field (NO_ITEM, NO_NODE) the
// fixed fallback decides:
//   dmDefaultSource  OptCheckChoiceValue;       1..15 or the item's allowed-value list
//   dmOrientation    OptValidateChoiceOrRepair; 1 or 2
//   dmFormName       no test;                   always 1 (an empty name too)
//   dmPrintQuality   OptCheckChoiceValue;       the allowed-value list of item 14
//   dmDuplex         OptCheckChoiceValue;       1..3
//   dmColor          OptCheckChoiceValue;       1 or 2
//   dmTTOption       OptCheckChoiceValue;       1..4
//   dmICMMethod      OptCheckChoiceValue;       1..4 or the allowed-value list of item 27
//   dmICMIntent      OptCheckChoiceValue;       1 or 2 or the list of item 28
//   dmMediaType      OptCheckChoiceValue;       1..3 or the list of item 29
//   dmDitherType     OptCheckChoiceValue;       1..4, 10 or the list of item 30
// (dmPaperSize: OptIsValidDmPaperSize above, no fallback.) The 16-bit fields
// come as signed 16-bit values, the 32-bit fields as they are.
BOOL OptIsValidDmDefaultSource(int16_t value, DriverContext* ctx);
BOOL OptIsValidDmOrientation(int16_t value, DriverContext* ctx);
BOOL OptIsValidDmFormName(const WCHAR* formName, DriverContext* ctx);
BOOL OptIsValidDmPrintQuality(int16_t value, DriverContext* ctx);
BOOL OptIsValidDmDuplex(int16_t value, DriverContext* ctx);
BOOL OptIsValidDmColor(int16_t value, DriverContext* ctx);
BOOL OptIsValidDmTTOption(int16_t value, DriverContext* ctx);
BOOL OptIsValidDmICMMethod(uint32_t value, DriverContext* ctx);
BOOL OptIsValidDmICMIntent(uint32_t value, DriverContext* ctx);
BOOL OptIsValidDmMediaType(uint32_t value, DriverContext* ctx);
BOOL OptIsValidDmDitherType(uint32_t value, DriverContext* ctx);
// The validator above of a public field (dmPaperSize: OptIsValidDmPaperSize)
// as the load of a stored device mode applies it: the model test is
// OptCheckFeatureChoice (a choice the rules exclude passes, as the installed
// options are not loaded yet), dmOrientation is tested without repair, and
// the fallbacks are the validators'. The 16-bit fields are taken as signed
// 16-bit values. 1 for a field without validator.
BOOL OptIsValidStoredDmField(uint16_t item, int32_t value, DriverContext* ctx);

// 1 for the device-independent resolutions DMRES_HIGH..DMRES_DRAFT (-4..-1).
BOOL OptIsDmResCode(int32_t value, const DriverContext* ctx);
// While the stored dmPaperSize (qdmOutPaperSize) is a user size 384..393:
// its index in the user paper map; else -1.
int32_t OptGetPaperFreeSizeIndex(const DriverContext* ctx);
int32_t OptGetOutputPaperFreeSizeIndex(const DriverContext* ctx);

// ---------------------------------------------------------------- opt_item_validators.cpp: per-item validator table
//
// A fixed second line of defence for the private device-mode items that no
// model feature can describe: one row per item 35..615 (the row of item n at
// position n - 35), each naming a validator routine (or none) and the value
// it writes. The walk over items 35..634 calls a row's validator only for an
// item that OptValidateItemOrRepair answered ITEM_CHECK_NO_ITEM, and for the
// Resolution rows also ITEM_CHECK_NO_NODE (OptItemValidatorStandsInForModel).

// The modes of a walk.
constexpr int32_t ITEM_VALIDATE_FILL_DEFAULTS = 1;  // every validator but Keep and Nothing writes its replacement
constexpr int32_t ITEM_VALIDATE_KEEP_LEGAL = 2;     // a legal value stays, an illegal one is replaced

// A validator: (item id, current value as the typed read gives it, the item's
// record, the row's default, mode, context). Answers 1 when it kept the
// value, 0 when it wrote a replacement or did nothing. Replacements go
// through OptWriteItem (a bit item is set by a non-zero default).
typedef BOOL (*ItemValidatorFn)(uint16_t itemId, uint32_t value, ItemRecord* item, uint32_t defaultValue,
                                int32_t mode, DriverContext* ctx);

struct ValidatorRow {
    uint32_t item;            // equals ITEM_VALIDATOR_FIRST + position
    ItemValidatorFn validate; // null: no fixed validation
    uint32_t defaultValue;    // what the validator writes (some take a model-description field instead)
};

constexpr uint16_t ITEM_VALIDATOR_FIRST = 35;
constexpr uint16_t ITEM_VALIDATOR_LAST = 615;
constexpr uint32_t ITEM_VALIDATOR_ROWS = ITEM_VALIDATOR_LAST - ITEM_VALIDATOR_FIRST + 1;  // 581

// The table (ITEM_VALIDATOR_ROWS rows).
const ValidatorRow* OptGetValidatorTable();
// The row of an item, or null outside 35..615.
const ValidatorRow* OptGetValidatorRow(uint16_t itemId);
// Runs the row's validator of itemId with value and mode: its answer (1 or
// 0), or -1 when the item has no row, no validator or no record (nothing
// written).
int32_t OptRunItemValidator(uint16_t itemId, uint32_t value, int32_t mode, DriverContext* ctx);
// 1 when the row of itemId also checks the item while the loaded model has
// no active feature for it although the item carries a QPD symbol: the
// Resolution rows (qdmDstResolutionW, qdmDstResolutionH), so that a
// description file without a resolution feature keeps a real resolution.
// 0 for every other item.
BOOL OptItemValidatorStandsInForModel(uint16_t itemId);
