// Shared questions of the built-in device conditions: paper lists, trays and
// feed directions, the resolution fall-back, folding, installed options, the
// cached item reads and the custom-media conditions.
//
// Every function takes the context first and answers 0 or 1 unless its
// comment says otherwise. An item the context lacks reads as 0, so a tray
// whose paper item is missing holds no paper and a missing option bit is off.
// Nothing here reports an error. One thread per context at a time; nothing is
// shared between contexts but constant data. Only MdlGetResolutionFallback
// (and the two checks built on it) changes the context.
#pragma once

#include <cstdint>

#include "option/opt_context.h"

// ---------------------------------------------------------------- paper codes

// Paper codes (dmPaperSize stored values) the conditions name.
constexpr int16_t MDL_PAPER_LETTER = 1;
constexpr int16_t MDL_PAPER_DLT = 3;  // tabloid
constexpr int16_t MDL_PAPER_LEGAL = 5;
constexpr int16_t MDL_PAPER_HLT = 6;  // half letter
constexpr int16_t MDL_PAPER_EXECUTIVE = 7;
constexpr int16_t MDL_PAPER_A3 = 8;
constexpr int16_t MDL_PAPER_A4 = 9;
constexpr int16_t MDL_PAPER_A5 = 11;
constexpr int16_t MDL_PAPER_B4 = 12;
constexpr int16_t MDL_PAPER_B5 = 13;
constexpr int16_t MDL_PAPER_FOLIO = 14;
constexpr int16_t MDL_PAPER_POSTCARD = 43;
constexpr int16_t MDL_PAPER_A6 = 70;
constexpr int16_t MDL_PAPER_DOUBLE_POSTCARD = 82;
constexpr int16_t MDL_PAPER_B6 = 88;
constexpr int16_t MDL_PAPER_16K = 93;
constexpr int16_t MDL_PAPER_A3_WIDE = 512;
constexpr int16_t MDL_PAPER_FOOLSCAP = 513;
constexpr int16_t MDL_PAPER_F = 514;
constexpr int16_t MDL_PAPER_8K = 517;
constexpr int16_t MDL_PAPER_SAME_AS_SOURCE = 1024;  // qdmOutPaperSize: as the source paper

// ---------------------------------------------------------------- tray codes

// Tray codes (dmDefaultSource values).
constexpr uint16_t MDL_TRAY_1 = 1;
constexpr uint16_t MDL_TRAY_2 = 3;
constexpr uint16_t MDL_TRAY_3 = 2;
constexpr uint16_t MDL_TRAY_4 = 256;
constexpr uint16_t MDL_TRAY_5 = 261;
constexpr uint16_t MDL_TRAY_6 = 262;
constexpr uint16_t MDL_TRAY_7 = 263;
constexpr uint16_t MDL_TRAY_LCT = 11;      // large-capacity tray
constexpr uint16_t MDL_TRAY_BYPASS = 4;    // manual feed or multi feeder
constexpr uint16_t MDL_TRAY_AUTO = 7;      // auto selection
constexpr uint16_t MDL_TRAY_EXT1 = 286;    // extension tray 1

// ---------------------------------------------------------------- paper lists
//
// Zero-terminated arrays of paper codes in constant data; only membership
// counts (MdlPaperInList).

extern const int16_t MdlLongPaperList[];
extern const int16_t MdlFinishSizes730[];
extern const int16_t MdlFinishSizes759[];  // also 795, 803, 811, 876 and the Fin_QD/QE/QH feed lists
extern const int16_t MdlFinishSizes771[];
extern const int16_t MdlFinishSizes775[];
extern const int16_t MdlFinishSizes872[];
extern const int16_t MdlNaEuSizes730[];
extern const int16_t MdlNaEuSizes759[];    // also 795, 803, 811, 876
extern const int16_t MdlNaEuSizes775[];
extern const int16_t MdlFinBFSizes[];
extern const int16_t MdlFeedSizesType14[];

// 1 when paper is an entry of the zero-terminated list (null list: 0; paper 0
// is never a member).
int MdlPaperInList(const int16_t* list, int32_t paper);

// 1 for the custom paper codes of the conditions: 256, 384-393, 448, 449.
int MdlIsCustomOutputCode(int32_t paper);
// 1 for the registered custom papers: 384-393 and 449.
int MdlIsRegisteredCustomPaper(int32_t paper);

// ---------------------------------------------------------------- cached item reads
//
// The conditions read their most used items through per-context slots in
// ContextWorkArea::conditionCache: each slot keeps the item's record after
// the first lookup, so later reads skip the lookup by id. Only the lookup is
// cached: the value is read afresh on every call. A missing item reads 0 and
// leaves its slot empty (looked up again next time). Without a slot array
// (MdlCreateConditionCache not called) every read looks the item up by id:
// the answers are the same.

enum MdlCondSlot : uint16_t {
    MDL_SLOT_ORIENTATION,       // dmOrientation
    MDL_SLOT_DEFAULT_SOURCE,    // dmDefaultSource
    MDL_SLOT_COVER_TRAY,        // qdmCoverInputTray
    MDL_SLOT_MARK_TRAY,         // qdmMPInputTray
    MDL_SLOT_STAPLE_ON,         // qdmFuncSelectStaple
    MDL_SLOT_STAPLE_TYPE,       // qdmStapleType
    MDL_SLOT_PUNCH_ON,          // qdmFuncSelectPunch
    MDL_SLOT_PUNCH_TYPE,        // qdmPunchType
    MDL_SLOT_NUP_ON,            // qdmFuncSelectNup
    MDL_SLOT_NUP_TYPE,          // qdmNUPType
    MDL_SLOT_DUPLEX_ON,         // qdmFuncSelectDuplex
    MDL_SLOT_DUPLEX_TYPE,       // qdmDuplexType
    MDL_SLOT_SOURCE_MANUAL,     // qdmSourceOptionTypeManual
    MDL_SLOT_SOURCE_MULTI,      // qdmSourceOptionTypeMulti
    MDL_SLOT_SOURCE_LCT1,       // qdmSourceOptionTypeLCT1
    // Tray paper, orientation and lock items, three per tray (paper,
    // orientation, lock) in the order tray 1, 2, 3, 4, 5, 6, 7,
    // large-capacity, manual feed, multi feeder, extension tray 1. Tray 5
    // picks its items by the machine identifier.
    MDL_SLOT_TRAY_FIRST,
    MDL_SLOT_TRAY_LAST = MDL_SLOT_TRAY_FIRST + 3 * 11 - 1,
    // Installed-option items: slot MDL_SLOT_OPTION_FIRST + i reads
    // MdlInstalledOptionItems[i] (the items that finisher group 811 picks by
    // machine identifier are all among them).
    MDL_SLOT_OPTION_FIRST,
    MDL_SLOT_OPTION_LAST = MDL_SLOT_OPTION_FIRST + 37 - 1,
    MDL_SLOT_COUNT
};

// The installed-option items with a slot (37 ids, ascending).
constexpr uint32_t MDL_INSTALLED_OPTION_COUNT = 37;
extern const uint16_t MdlInstalledOptionItems[MDL_INSTALLED_OPTION_COUNT];

// Allocates the context's slot array (all empty) when it has none; 1 done or
// already there, 0 (nothing changed) without a work area or memory. Meant
// for context creation; the array lives until MdlFreeConditionCache, which
// must run before the work area is freed.
int MdlCreateConditionCache(DriverContext* ctx);
// Frees the slot array (null afterwards); a context without one is passed over.
void MdlFreeConditionCache(DriverContext* ctx);

// The item id a slot reads in this context (0 for a slot number out of range).
uint16_t MdlCondSlotItem(const DriverContext* ctx, uint32_t slot);
// The slot's item value (OptGetItemValue / OptReadItem); 0 when the item is
// missing or the slot number is out of range.
int64_t MdlCondRead(DriverContext* ctx, uint32_t slot);
// The value of an installed-option item through its slot when it has one,
// else by lookup; 1 when it reads non-zero.
int MdlIsOptionSet(DriverContext* ctx, uint16_t itemId);

// ---------------------------------------------------------------- finisher groups
//
// A finisher group is named by its first condition code: 730, 759, 771, 775,
// 787, 795, 803, 811, 872, 876. It is installed when any of its items is set.

// Number of installed items of the group (0 for an unknown group); index
// runs 0..count-1 in the order of the punch-position filter.
uint32_t MdlGetFinisherItemCount(uint16_t group);
// The index-th installed item of the group in this context (group 811 picks
// its four by the machine identifier); 0 out of range or unknown group.
uint16_t MdlGetFinisherItem(const DriverContext* ctx, uint16_t group, uint32_t index);
// The group's no-punch item, 0 when it has none.
uint16_t MdlGetFinisherNoPunchItem(uint16_t group);
// 1 when any installed item of the group is set.
int MdlIsFinisherInstalled(DriverContext* ctx, uint16_t group);
// The group's finishing and NAEU lists (null when it has none).
const int16_t* MdlGetFinishingList(uint16_t group);
const int16_t* MdlGetNaEuList(uint16_t group);
// Size test of the group for paper: the paper is in the finishing list, or
// (per group and machine) one of the further sizes accepted, some only when
// wide is 1. Unknown group (787 among them): 0.
int MdlFinisherSizeOk(DriverContext* ctx, uint16_t group, int32_t paper, int wide);
// The group's NAEUPunchSupportSize answer: 1 when paper is not in its NAEU
// list (a group without one: 1).
int MdlFinisherNaEuOk(uint16_t group, int32_t paper);

// ---------------------------------------------------------------- trays and feed

// Per-tray items: the paper, orientation and lock item of a tray code (tray 5
// by machine identifier; the bypass answers the manual feed's items; the
// extension tray has no lock: 0). 1 for a tray code with items, else 0 and
// nothing written. Null outputs are passed over.
int MdlGetTrayItems(const DriverContext* ctx, uint16_t tray, uint16_t* paperItem, uint16_t* orientItem,
                    uint16_t* lockItem);
// The tray holds paper in any orientation (custom codes matched by any
// registered custom paper on machines 165, 162 and 80 for trays 1-4 and the
// bypass of 165 and 80). Auto (7) walks the unlocked trays that take part.
int MdlTrayHoldsPaper(DriverContext* ctx, uint16_t tray, int32_t paper);
// The tray holds paper loaded in orientation (0 portrait, 1 landscape).
int MdlTrayHoldsPaperFed(DriverContext* ctx, uint16_t tray, int32_t paper, int32_t orientation);
// Feed flags of paper in the selected tray (dmDefaultSource): bit 0 loaded
// portrait, bit 1 loaded landscape (auto: OR over the auto walk); 0 none.
uint16_t MdlGetPaperFeedFlags(DriverContext* ctx, int32_t paper);
// Writes the tray's paper and orientation; returns 1. A code without a tray
// (auto among them, or the bypass without an installed feeder) writes
// nothing and returns 0. Null outputs are passed over.
int MdlGetTrayPaper(DriverContext* ctx, uint16_t tray, int16_t* paper, int32_t* orientation);
// MdlTrayHoldsPaperFed of the selected tray.
int MdlSelectedTrayHoldsPaperFed(DriverContext* ctx, int32_t paper, int32_t orientation);
// The same, but auto selection counts as tray 1 when the machine does not
// keep auto selection (MdlMachineKeepsAutoSource 0).
int MdlMainTrayHoldsPaperFed(DriverContext* ctx, int32_t paper, int32_t orientation);
// 1 for the machine identifiers that keep auto selection as the main tray.
int MdlMachineKeepsAutoSource(const DriverContext* ctx);
// The machine identifier of the context's model (0 without a model).
uint32_t MdlCondMachineId(const DriverContext* ctx);

// Conditions 820-826, 829, 830, 832, 833: the tray holds the effective output
// paper (OptGetEffectiveOutputPaper).
int MdlCondSameSize(DriverContext* ctx, uint16_t tray);
// Conditions 836-840: the paper and orientation of the tray named by
// trayItem (qdmCoverInputTray, qdmMPInputTray, qdmBackCoverInputTray,
// wdmChapterTray, qdmReverseCoverInputTray) are held by the main tray. A tray
// item naming no tray with paper (auto, 0, unknown) answers 0.
int MdlCondSamePaper(DriverContext* ctx, uint16_t trayItem);

// Required feed direction of the first installed finisher: 0 no requirement,
// 1 portrait feed, 2 landscape feed, 3 either.
uint16_t MdlGetRequiredFeedDirection(DriverContext* ctx);
int MdlCondForceFeedPort(DriverContext* ctx);  // 827: required feed is 1
int MdlCondForceFeedLand(DriverContext* ctx);  // 828: required feed is 2

// ---------------------------------------------------------------- resolution

// Resolution fall-back. which 0 reads dmPrintQuality, 1 qdmDstResolutionW;
// mode 0 exact, 1 at-least. Writes the locked resolution into that item when
// the resolution is locked and recomputes the resolution copies and the
// source and output geometry. Answers 0 (no fall-back) or the resolution to
// fall back to.
uint16_t MdlGetResolutionFallback(DriverContext* ctx, uint32_t which, uint32_t mode);
uint16_t MdlCheckResolutionOverExact(DriverContext* ctx, uint32_t which);
uint16_t MdlCheckResolutionOverAtLeast(DriverContext* ctx, uint32_t which);
// 835: 1 when MdlGetResolutionFallback(1, 1) is 0.
int MdlCondResolutionOverCheck(DriverContext* ctx);
// Size tests on the geometry items (dots).
int MdlDstPaperFitsSmallLimit(DriverContext* ctx);
int MdlDstPaperFitsLargeLimit(DriverContext* ctx);
int MdlScaledSrcPaperFitsSmallLimit(DriverContext* ctx);
int MdlSrcPaperFitsLargeLimit(DriverContext* ctx);

// ---------------------------------------------------------------- folding

// Fold kind of paper on the context's machine (8 bits): 1, 2, 3, or 0 when
// the machine has no fold table or the paper no row.
uint8_t MdlGetFoldKind(const DriverContext* ctx, int32_t paper);
// 842-844: the fold kind of the effective output paper equals kind.
int MdlCondFoldPaperType(DriverContext* ctx, uint8_t kind);
// 845 (direction 1, right or left) and 846 (direction 0, bottom).
int MdlCondFoldDirection(DriverContext* ctx, uint32_t direction);
// A tray of the machine's fold tray list holds paper in orientation.
int MdlFoldTrayHoldsPaper(DriverContext* ctx, int32_t paper, int32_t orientation);
// A tray of the fold tray list holds a paper of fold kind in orientation.
int MdlFoldTrayHoldsKind(DriverContext* ctx, uint8_t kind, int32_t orientation);
// No source in use is the bypass tray (selected tray, covers, mark sheets,
// chapters).
int MdlNoSourceUsesBypass(DriverContext* ctx);

// ---------------------------------------------------------------- media

constexpr uint32_t MDL_MEDIA_CUSTOM_FIRST = 1025;  // custom media 1
constexpr uint32_t MDL_MEDIA_CUSTOM_LAST = 1040;   // custom media 16
constexpr uint16_t MDL_CUSTOM_MEDIA_BASE_ITEM = 1495;  // + n: base media item of custom media n

// The base media in item baseItem (32 bits) is restricted for kind: kind 0
// or 5: one of special, color, old paper, transparency, thick, envelope;
// kind 10: transparency or envelope; kind 11: transparency; other kinds: 0.
int MdlCheckCustomMediaBase(DriverContext* ctx, uint16_t baseItem, int16_t kind);
// The selected media (qdmCoverMediaType for kind 5, qdmMPInputMediaType for
// kind 6, qdmMediaType otherwise) is a custom media whose base is restricted
// for kind; 0 for any other media value.
int MdlCondCustomMediaNot(DriverContext* ctx, int16_t kind);
// 851-866: the base media of custom media n (1-16) is restricted (kind 0);
// n outside 1-16: 0.
int MdlCondCustomMediaQuot(DriverContext* ctx, uint32_t n);
// 870, 871: the default lock is set and the lock-default value of
// qdmFuncSelectCopyProtect (870) / qdmFuncSelectTonerSave (871) is non-zero.
int MdlCondProtectDefMode(DriverContext* ctx);
int MdlCondTonerSaveDefMode(DriverContext* ctx);
// 841: the output fits a standard paper (OptIsFitToStandardPaper).
int MdlCondFittingCondition(DriverContext* ctx);
