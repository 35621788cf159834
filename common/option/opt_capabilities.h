// Capability answers of the option model (opt_capabilities.cpp): the bins,
// papers, paper names and sizes, choice codes and resolutions that the rules
// of the compiled model leave selectable; the static resolution table's
// lookups; custom paper extents; single values (maximum copies, landscape
// rotation, scale and margin ranges, duplex unit, feature presence).
//
// The allowed-choice enumeration over the PJL variable table
// (opt_allowed_choices.cpp): which values of an item's PJL variable are
// allowed now, as values or as PJL value names, with the allowed-value lock
// table and the per-value condition test. The condition-list evaluator it
// uses is opt_undo.h's OptEvalConditionList.
//
// The head of the driver information interface's per-handle record that the
// core reads and writes (ApiSession, reached through the work area).
//
// Contexts belong to one thread: nothing here locks. List queries write only
// when the whole answer is known (a failed query leaves the output as it
// was); a null context answers like a context without model.
#pragma once

#include <cstddef>
#include <cstdint>

#include "option/opt_const_tables.h"
#include "option/opt_model_tables.h"
#include "windef.h"

struct DriverContext;

// ---------------------------------------------------------------- capability lists
//
// Every list query answers the number of entries or -1. With a null output
// it only counts; with an output it writes that many entries, so the caller
// sizes the output by a counting call first (the device-capability
// protocol). A choice is enabled when its exclude judge does not hold;
// greyed choices are enabled.

// Feature ids the queries know by their model slots.
constexpr uint16_t CAP_FEATURE_PAPER = 8;    // dmPaperSize: PickPage
constexpr uint16_t CAP_FEATURE_SOURCE = 13;  // dmDefaultSource: PickSlot

// Slot lengths, in characters.
constexpr int32_t CAP_PAPER_NAME_CCH = 64;  // least slot of OptEnumChoiceNames; a user size's name
constexpr int32_t CAP_BIN_NAME_CCH = 24;    // the bin-name slot of the device-capability callers

// Paper codes of the ten user-defined sizes and of the custom size.
constexpr int32_t CAP_USER_PAPER_FIRST = 384;
constexpr int32_t CAP_USER_PAPER_LAST = 393;
constexpr int32_t CAP_CUSTOM_PAPER = 256;

// DMBIN codes of the enabled choices of the default-source feature (every
// choice when a module answers OPT_EVENT_LIST_ALL_BINS with non-zero). The
// feature must be PickSlot with choices, and every choice needs its
// enumerator entry with the tied flag; else -1. No contribution: -1.
// `reserved` is not read.
int32_t OptEnumBins(DriverContext* ctx, uint16_t* out, uint32_t reserved);
// The decorated UI names (string id = choice value) of the same choices, one
// slot of slotCch characters each, zero-filled, cut to slotCch - 1. Needs no
// enumerator entries. slotCch below 1: -1. `reserved` is not read.
int32_t OptEnumBinNames(DriverContext* ctx, WCHAR* out, int32_t slotCch, uint32_t reserved);

// Feature 8: the DMPAPER codes of the enabled papers of the paper slot's
// PickPage feature. Any other feature id: the public codes of every choice
// of the item's active PickOne feature (no exclusion test). Each counted
// choice needs its enumerator entry with the tied flag; else -1. No
// contribution: -1.
int32_t OptEnumChoiceCodes(DriverContext* ctx, uint16_t* out, uint16_t featureId);
// The names of the same choices, one zero-filled slot of slotCch characters
// each: a user size (public code 384-393) its cached entry's user name (at
// most 63 characters), every other choice its decorated UI string. The user
// sizes are loaded first (StgLoadAllFreeSizes). slotCch below
// CAP_PAPER_NAME_CCH: -1.
int32_t OptEnumChoiceNames(DriverContext* ctx, WCHAR* out, int32_t slotCch, uint16_t featureId);
// The name DC_PAPERNAMES gives the paper of public code `code` (every paper
// of the paper slot's PickPage feature, excluded or not), cut to cch - 1
// characters and zero-filled, into out. 0 (out emptied) when the model has
// no paper of that code or no name for it (no resource module), or for a
// user size (384-393), whose name is the user's; cch below 1: 0, nothing
// written.
BOOL OptGetPaperName(DriverContext* ctx, int32_t code, WCHAR* out, int32_t cch);
// Feature 8 only (any other id: -1): the sizes of the enabled papers in
// 0.1 mm as {x = width, y = length}. A user size or the custom size 256
// takes its cached entry (1200-dpi dots, converted rounding up); every other
// paper its choice record's size.
int32_t OptEnumPaperSizes(DriverContext* ctx, POINT* out, uint16_t featureId);
// The public values of the enabled choices of the item's active PickOne
// feature; every choice needs its enumerator entry; else -1. None: -1.
int32_t OptEnumChoiceValues(DriverContext* ctx, uint32_t* out, uint16_t featureId);

// Modes of OptEnumResolutionsEx.
constexpr int32_t CAP_RESOLUTION_PAIRS = 0;  // {x dpi, y dpi} pairs, two i32 each (any mode but 1)
constexpr int32_t CAP_RESOLUTION_IDS = 1;    // resolution ids, one i32 each

// The selectable resolutions, from the feature of qdmDstResolutionW (a
// PickOne list, or when it is Numeric the feature of qdmDstResolutionBoth).
// Excluded choices count too when a module answers
// OPT_EVENT_LIST_EXCLUDED_RESOLUTIONS with non-zero low 32 bits. In pair
// mode squares that follow each other are reported once. Answers the number
// of entries (ids or pairs), never -1, and writes one i32 per entry in id
// mode, two in pair mode. When no list can be built the answer is 1 entry
// holding the model's fallback resolution (600; {600, 600} in pair mode); a
// Numeric qdmDstResolutionBoth gives 1 entry holding the value of
// qdmDstResolutionW in the same way.
int32_t OptEnumResolutionsEx(DriverContext* ctx, int32_t* out, int32_t mode);
// OptEnumResolutionsEx in pair mode in the printer interface library, in id
// mode elsewhere.
int32_t OptEnumResolutions(DriverContext* ctx, int32_t* out);

// ---------------------------------------------------------------- resolution table

// The row with that id, or null (also for id 0).
const ResolutionEntry* OptFindResolution(uint16_t id);
// The id of the first row with both values; 0 when none or either value is 0.
uint16_t OptFindResolutionId(uint16_t xDpi, uint16_t yDpi);
// The id of the first row whose x dpi matches; 0 when none (or dpi 0).
uint16_t OptFindResolutionIdByDpi(uint16_t xDpi);
// The id of the first row after the row of `id` whose x dpi matches; 0 when
// none, when id has no row, or when xDpi is 0.
uint16_t OptFindNextResolutionIdByDpi(uint16_t xDpi, uint16_t id);

// ---------------------------------------------------------------- paper extents and custom-size limits

// `which` of OptGetPaperExtentShort.
constexpr int32_t CAP_EXTENT_MINIMUM = 4;  // any other value: the maximum
constexpr int32_t CAP_EXTENT_MAXIMUM = 5;

// The smallest (which 4) or largest (other) custom paper {width, length} in
// 0.1 mm, from the model's custom-size limits (1200-dpi dots, converted
// rounding up), whatever the display unit. out (may be null) gets the two
// values; the answer packs them, width in the low 16 bits. A context
// without model description reads the template's.
uint32_t OptGetPaperExtentShort(DriverContext* ctx, int16_t* out, int32_t which);
// The same as two i32 (maximum when `maximum` is non-zero); answers 1.
BOOL OptGetPaperExtentLong(DriverContext* ctx, int32_t* out, int32_t maximum);

// The model's custom-size limits {width, length} in 1200-dpi dots; nothing
// is written when either output is null.
void OptGetFreeSizeLimitDots(const DriverContext* ctx, uint32_t* outMin, uint32_t* outMax);
uint32_t OptGetFreeSizeMinWidth(const DriverContext* ctx);
uint32_t OptGetFreeSizeMinLength(const DriverContext* ctx);
uint32_t OptGetFreeSizeMaxWidth(const DriverContext* ctx);
uint32_t OptGetFreeSizeMaxLength(const DriverContext* ctx);

// ---------------------------------------------------------------- single values

// The maximum of the dmCopies feature when it is Numeric with a range, else
// the model description's maximum copies.
uint32_t OptGetMaxCopies(DriverContext* ctx);
// The model description's landscape rotation in degrees.
int32_t OptGetLandscapeRotation(const DriverContext* ctx);

// {horizontal, vertical} ranges of qdmScaleH and qdmScaleV. Both features
// must be Numeric with a range; either output may be null, not both.
// Answers 1, or 0 with nothing written.
BOOL OptGetScaleRanges(DriverContext* ctx, int16_t* outMin, int16_t* outMax);
// The ranges (1200-dpi dots) of two Numeric features: first pair, second
// pair. A pair whose two outputs are null is not looked at. Answers 0 when
// all four outputs are null or a pair asked for has no Numeric feature with
// a range; the outputs of a pair are written only when the answer is 1.
BOOL OptGetBindingMarginRanges(DriverContext* ctx, int32_t* minOdd, int32_t* maxOdd, int32_t* minEven,
                               int32_t* maxEven);
BOOL OptGetShiftMarginRanges(DriverContext* ctx, int32_t* minX, int32_t* maxX, int32_t* minY, int32_t* maxY);
BOOL OptGetCreepMarginRanges(DriverContext* ctx, int32_t* minInside, int32_t* maxInside, int32_t* minOutside,
                             int32_t* maxOutside);

// 1 when qdmSourceOptionTypeDuplex is not 0.
BOOL OptHasDuplexUnit(const DriverContext* ctx);
// 1 when the compiled model has a node for the feature. `reserved` is not read.
BOOL OptHasFeature(const DriverContext* ctx, uint32_t reserved, uint16_t featureId);

// ---------------------------------------------------------------- allowed-choice enumeration

// Results of the two enumerations.
constexpr int32_t OPT_ENUM_DONE = 0;       // everything fitted (also: nothing allowed, count 0)
constexpr int32_t OPT_ENUM_MORE_DATA = 1;  // out null or too small; the count or size is still stored
constexpr int32_t OPT_ENUM_NO_MEMORY = -1; // no working memory

// Query masks of OptFindPjlVariable.
constexpr uint64_t PJL_QUERY_VALUES = 0x1;
constexpr uint64_t PJL_QUERY_NAMES = 0x3;

// A row of the allowed-value lock table: while the lock bit item is
// non-zero, the value of the locked value item is the item's only allowed
// value (when the item's value list has it). item 0 names no item.
struct AllowedValueLock {
    uint16_t item;
    uint16_t lockBitItem;
    uint16_t lockedValueItem;
};
constexpr int32_t ALLOWED_VALUE_LOCK_COUNT = 8;
const AllowedValueLock* OptGetAllowedValueLockTable();
int32_t OptGetAllowedValueLockCount();  // ALLOWED_VALUE_LOCK_COUNT

// The first row of the PJL variable table for the item (item 0 never
// matches); null when there is none, when its operation mask shares no bit
// with mask, or when its command condition list (operation bit 2) is
// present and does not hold.
const PjlVarRow* OptFindPjlVariable(const DriverContext* ctx, uint16_t itemId, uint64_t mask);
// 1 when the value row's condition list holds and, for qdmNUPType while a
// setting and the N-up kind are locked, the value fits the N-up lock: value
// 0 is refused; with all N-up kinds locked any other value passes; else the
// first linked setting must carry the locked kind (wdmLock003Info), and a
// value without linked settings passes. Null rows: 0.
BOOL OptIsPjlValueAllowed(const DriverContext* ctx, const PjlVarRow* var, const PjlValueRow* value);

// The item's allowed values in list order (a value listed twice is answered
// twice). *outCount (when given) is set to 0 first, then to the count. With
// an active lock row whose locked value is in the list, that value alone.
// skipOff leaves out the values that switch the option off. capacity counts
// values. Answers OPT_ENUM_*; out is written only when everything fits.
int32_t OptEnumAllowedValuesEx(DriverContext* ctx, uint16_t itemId, int32_t capacity, uint32_t* out,
                               int32_t* outCount, bool skipOff);
// OptEnumAllowedValuesEx with skipOff false.
int32_t OptEnumAllowedValues(DriverContext* ctx, uint16_t itemId, int32_t capacity, uint32_t* out,
                             int32_t* outCount);
// The PJL names of the allowed values (locks and skipOff do not apply), each
// with its NUL, then one more NUL. *outSize (when given) := 0 first, then the
// bytes including the final NUL (stays 0 with no allowed name, answer 0).
// capacity counts bytes. Answers OPT_ENUM_*; out is written only when
// everything fits.
int32_t OptEnumAllowedChoiceNames(DriverContext* ctx, uint16_t itemId, int32_t capacity, char* out,
                                  int32_t* outSize);

// ---------------------------------------------------------------- the interface's per-handle record

// The driver information interface's per-handle record. The interface
// allocates and frees it and hangs it in the work area (apiSession) of its
// contexts; other contexts have none. Of it the core writes the last error
// (the bidirectional query's mapped failure) and reads the selected chapter
// (the chapter deletion). Offsets: statusStates 0, savedValues 8,
// lastError 16, selectedChapter 20; size 24.
struct ApiSession {
    void* statusStates;       // the interface's status state matrix
    uint8_t* savedValues;     // the interface's saved copy of the value block
    int32_t lastError;        // 0 at creation
    int32_t selectedChapter;  // the chapter index a deletion takes
};
static_assert(sizeof(ApiSession) == 24 && offsetof(ApiSession, savedValues) == 8 &&
              offsetof(ApiSession, lastError) == 16 && offsetof(ApiSession, selectedChapter) == 20);

// The context's record, or null (no context, no work area, no record).
ApiSession* OptGetApiSession(const DriverContext* ctx);
// Stores code as the record's last error; 1, or 0 without a record.
BOOL OptSetApiLastError(DriverContext* ctx, int32_t code);
// *outIndex := the record's selected chapter; 1, or 0 (nothing written)
// without a record or output.
BOOL OptGetApiSelectedChapter(const DriverContext* ctx, int32_t* outIndex);
