// Small option routines that several subsystems call: paper fitting, the
// one-step option counter, the driver identifier, build switches, units of
// hundredths of an inch and tenths of a millimetre, the chapter limits and
// items, feature nodes and choices by symbol, device values, the printer's
// print-notification capability, collation (opt_helpers.cpp). The
// allowed-choice enumeration that collation asks is opt_capabilities.h's.
//
// Contexts belong to one thread: nothing here locks except what the settings
// store takes itself (OptSaveChapterItems). A null context reads as "no
// value": predicates answer 0, setters do nothing, enumerations answer an
// empty list.
#pragma once

#include <cstdint>

#include "option/opt_const_tables.h"
#include "option/opt_undo.h"
#include "windef.h"

struct DriverContext;
struct ModelNode;
struct ChoiceRecord;

// ---------------------------------------------------------------- paper and units

// 1 when paper may be fitted to the context's standard fit paper
// (OptGetStandardFitPaper): for A4 or Letter, paper is one of the fit-list
// entries before the first 0 or FIT_PAPER_DIVIDER; for any other standard
// paper it must be among the entries after the divider (up to the first 0),
// so a list without divider answers 0. Null context: 0.
BOOL OptIsPaperInFitList(DriverContext* ctx, int32_t paper);

// 1 when the display unit is inches (qdmDspUnit not 0) and dmPaperSize is
// the custom paper code 256; else 0 (also for a null context).
BOOL OptIsCustomPaperSelected(const DriverContext* ctx);

// Hundredths of an inch to tenths of a millimetre, rounded up so that the
// way back (OptScaleBy254Down) gives at least v: the least r with
// r * 100 / 254 >= v, i.e. v * 254 / 100 rounded up (100 -> 254, 1 -> 3).
// Computed in 64 bits, so no v wraps; a result past 0xFFFFFFFF (v above
// 1,690,932,005) answers 0xFFFFFFFF.
uint32_t OptScaleBy254Up(uint32_t v);
// Tenths of a millimetre to hundredths of an inch: v * 100 / 254, truncated
// (64-bit intermediate, so no v wraps).
uint32_t OptScaleBy254Down(uint32_t v);

// ---------------------------------------------------------------- device values

// Device option codes of the one-step option unit.
constexpr int32_t ONE_STEP_CODE_SINGLE = 105;  // qdm1StepOptionNum 1
constexpr int32_t ONE_STEP_CODE_DOUBLE = 106;  // qdm1StepOptionNum 2

// Counts the one-step options of the device's option list. Only while
// qdmAddressType is 1 and itemId is qdmSourceOptionType1Step: code 105 with
// *state 0 sets qdm1StepOptionNum 1 and *state 1; code 106 with *state 0 or
// 1 sets qdm1StepOptionNum 2 and *state 2. The caller keeps *state (start 0)
// across one option list, so the higher count wins in either order. A null
// state or context does nothing.
void OptSetOneStepOptionCount(uint16_t itemId, int32_t deviceCode, int32_t* state, DriverContext* ctx);

// Stores a value read from the device into the item (OptSetItemValue); kind
// is not read. An id that names no item, and a text or byte item (whose
// written value would be taken for an address), are left alone.
void OptSetDeviceItem(int32_t kind, uint16_t itemId, int32_t value, DriverContext* ctx);

// Writes the identifier text of the low byte of qdmDriverType
// (OptGetDriverIdentifierText) as zero-filled ANSI into the text item
// qdmOther (33 bytes). Nothing is written when the item or its buffer
// cannot be had.
void OptSetDriverIdentifier(DriverContext* ctx);

// The value of one of the custom-function items wdmCustomFunc0..31; 0 for
// any other id and for a null context.
int32_t OptGetCustomFuncBit(const DriverContext* ctx, uint16_t itemId);

// ---------------------------------------------------------------- build switches

// The switch that is off in this build (the per-printer user-code INI load): 0.
BOOL OptBuildSwitchOff();
// The switch that is on in this build (job-control module paths of the
// settings store and the interfaces, the default API level): 1.
BOOL OptBuildSwitchOn();
// Bit 15 of the build feature word (OptTestFeatureBit): 0 in this build, so
// the tray-name substitution list it gates is never used.
BOOL OptHasModelFeature15();

// ---------------------------------------------------------------- chapters

// wdmChapterMax and wdmChapterTrayMax := the integers under "ChapterMax" and
// "ChapterTrayMax" of the printer's section of the settings INI (0 when
// absent). Nothing happens for a null context or one without printer name
// or settings path.
void OptLoadChapterLimits(DriverContext* ctx);
// Raises OPT_EVENT_PREPARE_CHAPTERS with a ModuleEventResult32 of 1 and
// answers the word as the modules left it (1 when no module answered; 0 for
// a null context).
uint32_t OptPrepareChapterData(DriverContext* ctx);
// Saves value section 3 by item name (StgSaveItems, STG_SAVE_BY_NAME): the
// items that OPT_EVENT_SECTION_ITEM_WRITE lets through (the chapter module
// lets only its chapter items through). Answers StgSaveItems' result; 0 for
// a null context.
BOOL OptSaveChapterItems(DriverContext* ctx);

// ---------------------------------------------------------------- model nodes and choices

// The first node of the context's model with that symbol number, or null
// (MdlFindFeatureNodeByIndex).
const ModelNode* OptFindNodeBySymbol(const DriverContext* ctx, uint16_t symbol);
// The choice after `choice` when the low byte of the feature's type word is
// 1 or 2 (a choice list); null otherwise, at the end of the list, or when
// either pointer is null. Reads the image through its accessors.
const ChoiceRecord* OptGetNextChoice(const ModelNode* feature, const ChoiceRecord* choice);
// 1 when the feature of the symbol exists and its whole-feature exclude
// judge holds (MdlIsChoiceExcluded with value 0); symbol 0, no node or no
// rules: 0.
BOOL OptIsFeatureDisabledBySymbol(DriverContext* ctx, uint16_t symbol);

// ---------------------------------------------------------------- print notification

// The printer maker's print-notification component in the system directory
// and its two exports (C linkage, each answering 0 on success):
//   DWORD VNGetPrintNotificationCapability(const char* printerName, DWORD* caps)
//   DWORD VNGetPrintNotificationValue(DWORD* value)
constexpr const char* PRINT_NOTIFY_CAPABILITY_EXPORT = "VNGetPrintNotificationCapability";
constexpr const char* PRINT_NOTIFY_VALUE_EXPORT = "VNGetPrintNotificationValue";
extern const WCHAR PRINT_NOTIFY_MODULE_NAME[];  // u"ZAZADad.dll"
using PrintNotifyCapabilityFn = DWORD(WINAPI*)(const char* printerName, DWORD* capabilities);
using PrintNotifyValueFn = DWORD(WINAPI*)(DWORD* value);
// Flag of OptQueryPrintNotification: ask only the capability, not the value.
constexpr uint32_t PRINT_NOTIFY_CAPABILITY_ONLY = 0x1;

// Asks the component for the printer's capabilities (printer name as ANSI):
// on success qdmSupportFunc2SelectJobComplete := bit 0 and
// qdmSupportFunc2SelectJobErr := bit 1 of them; then, without
// PRINT_NOTIFY_CAPABILITY_ONLY, asks the value and on its success sets
// qdmFunc2SelectJobComplete := bit 0 and qdmFunc2SelectJobErr := bit 1 (on
// its failure they keep their values). A missing module or export or a
// failed capability call clears the two support items. Never reports an
// error; the module is unloaded before the return.
void OptQueryPrintNotification(DriverContext* ctx, uint32_t flags);
// The part of OptQueryPrintNotification after the module is loaded, on the
// two exports it found: a null capability function, a null value function
// or a non-zero capability answer clears the two support items (the value
// function is then not called); otherwise as above.
void OptApplyPrintNotification(DriverContext* ctx, uint32_t flags, PrintNotifyCapabilityFn capability,
                               PrintNotifyValueFn value);

// ---------------------------------------------------------------- collation

// 1 when qdmSortType has allowed values other than the single value 0; 0
// when it has none, only {0}, or the list cannot be fetched.
BOOL OptIsCollationAvailable(DriverContext* ctx);
// The device-mode code's collation test: OptIsCollationAvailable.
BOOL OptCanCollate(DriverContext* ctx);
