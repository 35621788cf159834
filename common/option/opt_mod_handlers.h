// The shared-core handlers of the extension modules and the routines they
// expose to the rest of the core: the stamp and colour-matching modules
// (opt_mod_presets.cpp), the custom paper size module
// (opt_mod_custom_paper.cpp), and the later modules below.
//
// The handlers sit in the module table of opt_modules.cpp; they are called
// through OptOfferModuleAction, OptBroadcastModuleEvent and
// OptEvalModuleCondition with the context first. Contexts belong to one
// thread; nothing here takes a lock except what the settings store takes
// itself. Module 0 (preset list) has no shared behaviour: its row carries the
// table's "not handled" handlers.
#pragma once

#include <cstdint>

#include "option/opt_const_tables.h"
#include "option/opt_modules.h"
#include "windef.h"

// ================================================================ opt_mod_presets.cpp

// ---------------------------------------------------------------- module 1: stamps

// Action OPT_ACTION_SAVE_STAMP: when qdmFuncSelectWaterMark is on and the UI
// value of qdmWmID is below the stamp count, saves the stamp items into that
// stamp's section (StgSaveStamp). Answers 1 for that code in every case, 0
// for any other code (nothing done).
int OptStampModuleOnAction(DriverContext* ctx, uint16_t action, void* state);

// ---------------------------------------------------------------- module 2: colour-matching profiles
//
// The user's profile list lives in the settings INI, in the section named by
// the language code of qdmLanguageID: "CmmCount" (entries, default 0),
// "CmmDefault" (predefined entries at the start that cannot be deleted,
// default 4), "CmmMax" (capacity, default 16). Entry i is the section
// "ColorMatching<i><language code>" with "qdmColorMatchingMode" (display
// name) and "wdmColorProfilePath" (profile file). Nothing is cached. The
// texts of the entry being edited are held by the add-profile dialog's name
// and file edits: in the text item bound to the edit when it has one, else in
// the module's state in the context (CmmModuleState, OptGetCmmEntryText); a
// missing dialog or control skips the step that needs it.

// Selection values: a value v >= CMM_ENTRY_VALUE_BASE of qdmColorMatchingMode
// or of wdmColorMatchingText/Line/Image selects entry v - CMM_ENTRY_VALUE_BASE.
constexpr int32_t CMM_ENTRY_VALUE_BASE = 200;
// Size of an entry's text with its terminator, and the most characters.
constexpr uint32_t CMM_TEXT_CCH = 260;
constexpr uint32_t CMM_TEXT_MAX_CCH = CMM_TEXT_CCH - 1;
// The texts of an entry: its display name and its profile file.
constexpr uint32_t CMM_TEXT_NAME = 0;
constexpr uint32_t CMM_TEXT_FILE = 1;
// Module 2's per-context state in the interface library, whose profile
// dialogs' edits have no item: the texts of the entry being edited, by
// CMM_TEXT_NAME and CMM_TEXT_FILE. The libraries without those dialogs keep
// no state for the module.
struct CmmModuleState {
    WCHAR texts[2][CMM_TEXT_CCH];
};
constexpr int64_t MODULE_CMM_STATE_SIZE = sizeof(CmmModuleState);

// The four selection items in slot order (slot 0 qdmColorMatchingMode, 1-3
// wdmColorMatchingText, Line, Image) and the remembered-selection flag of
// each slot (CMM_REMEMBERED_FLAG_FIRST << slot).
constexpr uint32_t CMM_SELECTION_SLOTS = 4;
extern const uint16_t g_cmmSelectionItems[CMM_SELECTION_SLOTS];
constexpr uint32_t CMM_REMEMBERED_FLAG_FIRST = 0x1;
constexpr uint32_t CMM_REMEMBERED_FLAG_MASK = 0xF;

// The entries the list has (the dialog's entry choices).
constexpr int32_t CMM_ENTRY_COUNT = 16;
// List keys; a null context or a context without settings path or language
// section reads the default and writes nothing. The count and the room read
// from the settings INI are bounded to 0..CMM_ENTRY_COUNT.
int32_t OptGetCmmCount(DriverContext* ctx);
void OptSetCmmCount(DriverContext* ctx, int32_t count);
int32_t OptGetCmmDefault(DriverContext* ctx);
int32_t OptGetCmmMax(DriverContext* ctx);
// "ColorMatching<index><language code>" into dst (cchDst WCHARs, cut to fit
// with a terminator). Answers dst; dst untouched for a null dst or cchDst 0.
WCHAR* OptFormatCmmSection(WCHAR* dst, uint32_t cchDst, int32_t index, DriverContext* ctx);

// The controls that carry an entry: the name and file edits of the add-profile
// dialog, the choice of the user colour-matching dialog. Null when the dialog
// or the control is missing.
ControlRecord* OptGetCmmNameControl(DriverContext* ctx);
ControlRecord* OptGetCmmFileControl(DriverContext* ctx);
ControlRecord* OptGetCmmChoiceControl(DriverContext* ctx);

// The name (CMM_TEXT_NAME) or file (CMM_TEXT_FILE) text of the entry being
// edited into dst (cchDst WCHARs, cut to fit): the text item bound to that
// edit of the add-profile dialog, or the module's state when the edit has no
// text item. Answers 1; 0 with dst "" when the edit is missing, its item
// needs more room than dst, there is no state, or an argument is bad.
BOOL OptGetCmmEntryText(DriverContext* ctx, uint32_t which, WCHAR* dst, uint32_t cchDst);
// Sets that text (cut to CMM_TEXT_MAX_CCH characters; null is ""). Answers
// 1, or 0 when the edit is missing or an argument is bad (nothing changes).
BOOL OptSetCmmEntryText(DriverContext* ctx, uint32_t which, const WCHAR* text);
// 1 when both texts are there and neither is empty: only such an entry is
// added to the list (action OPT_ACTION_CMM_ADD adds nothing otherwise).
BOOL OptIsCmmEntryComplete(DriverContext* ctx);

// Loads an entry into the edits' texts (OptSetCmmEntryText; index not below
// the count: entry 0; a negative index: empty texts).
void OptLoadCmmEntryToDialog(DriverContext* ctx, int32_t index);
// The same, into the items that answer the controls' symbols
// (OptFindItemBySymbol); a control whose symbol names no item gets nothing.
void OptLoadCmmEntry(DriverContext* ctx, int32_t index);
// Writes the edits' texts (OptGetCmmEntryText) into entry index when 0 <= index <
// count; any other index writes nothing.
void OptSaveCmmEntry(DriverContext* ctx, int32_t index);
// Deletes entry index by moving each later entry's name and file down one
// section in the settings INI, removing the last section and lowering the
// count; the texts being edited are left alone. Answers the count before the
// call when index is negative or not below the count (nothing changes), else
// the new count.
int32_t OptDeleteCmmEntry(DriverContext* ctx, int32_t index);

// value - CMM_ENTRY_VALUE_BASE when that is a valid entry index, else -1.
int32_t OptGetCmmIndexOfValue(DriverContext* ctx, int64_t value);
// OptGetCmmIndexOfValue of an item's stored value.
int32_t OptGetCmmIndexOfItem(DriverContext* ctx, uint16_t itemId);
// The entry selected in the choice control's bound item; -1 when the control
// or its item is missing or no entry is selected.
int32_t OptGetSelectedCmmIndex(DriverContext* ctx);

// Remembers the value of the selection item being edited (qdmAdjustMode 0:
// qdmColorMatchingMode; else qdmAdjustObject 0, 1, 2: Text, Line, Image) and
// sets its flag; a qdmAdjustObject outside 0-2 remembers nothing.
void OptSaveCmmSelection(DriverContext* ctx);
// The remembered selection (module 9 restores it when a sub-dialog is
// cancelled and clears it when one is accepted). The flags: bit slot set when
// slot's value is remembered (0 for a null context).
uint32_t OptGetRememberedCmmFlags(const DriverContext* ctx);
// 1 and *outValue := the remembered value of slot when its flag is set; else
// 0 and *outValue untouched.
BOOL OptGetRememberedCmmValue(const DriverContext* ctx, uint32_t slot, uint8_t* outValue);
// Clears every flag (the values are forgotten).
void OptClearRememberedCmmFlags(DriverContext* ctx);

// Event OPT_EVENT_CMM_SELECTION_CHANGED: every selection item whose value
// selects an entry that no longer exists takes the value that the selected
// user quality list holds (read by an import inside an undo level that is
// restored; an item the file does not carry keeps its value); the other
// values and the item table stay as they were. Nothing happens when no user
// quality list is selected or no undo level can be pushed.
void OptRevalidateCmmSelections(DriverContext* ctx);
// Conditions 1292 (a predefined entry, or none, is selected), 1293 (the list
// is full), 1294 (the file control exists and its text can be fetched); 0 for
// 1295-1307 and any other code.
int OptEvalCmmCondition(DriverContext* ctx, uint16_t code);

// The module's handlers: actions 111-124 (each answers 1; any other code 0),
// events 15, 16, 36, 56, 58 (claimed as the table in the source says), the
// condition handler for 1292-1307 (OptEvalCmmCondition).
int OptCmmModuleOnAction(DriverContext* ctx, uint16_t action, void* state);
int OptCmmModuleOnEvent(DriverContext* ctx, uint32_t event, void* argument, void* state);
int OptCmmModuleOnCondition(DriverContext* ctx, uint16_t code, void* state);

// ================================================================ opt_mod_custom_paper.cpp

// ---------------------------------------------------------------- module 3: custom paper size
//
// A custom size is kept in 1200-dpi dots (qdmPaperFreeSizeLength/Width);
// while the display unit is inches the pages edit two mirror items in
// hundredths of an inch (qdmPaperINCHLength/Width). The module keeps the
// mirrors in step and answers the size range of each size control.

// The range of one dimension (isLength: length, else width) for a tray and
// orientation, in dots, from the first row of the size-range table for them
// and this platform: metric or inch columns by the display unit, aligned so
// that both ends show as whole display units inside the row's limits.
// Answers 1 with *outMax and *outMin set; 0 (outputs untouched) when no row
// matches or an output is null.
BOOL OptGetFreeSizeRange(DriverContext* ctx, uint16_t tray, uint16_t orientation, int32_t* outMax,
                         int32_t* outMin, BOOL isLength);
// The range of a size control of the active dialog (ctx->activeDialog): the
// free-size dialog takes tray and orientation from wdmFreeSizeTray/Orient, the
// input dialog from qdmPaperFreeSizeTray/Orient (wdmInputFreeSizeType 1) or
// qdmPrintFreeSizeTray/Orient. 0 (outputs untouched) for another dialog, a
// control that is not a size control of it, or no range.
BOOL OptGetFreeSizeRangeForControl(DriverContext* ctx, const ControlRecord* control, int32_t* outMax,
                                   int32_t* outMin);
// The range of a number control in display units: for a size control with a
// range (OptGetFreeSizeRangeForControl) both ends converted as they are;
// otherwise the numeric range of the control's bound feature node, the
// minimum raised and the maximum lowered by 1 where converting back leaves
// the range. Answers 1 with both outputs set; 0 (outputs untouched) when the
// control has neither.
BOOL OptGetNodeRangeInDisplayUnits(DriverContext* ctx, const ControlRecord* control, int32_t* outMin,
                                   int32_t* outMax);
// The first length (or width) edit of the input dialog that exists there and
// is not hidden (state bits 0-1 clear); null when none or dialog is null.
ControlRecord* OptGetFreeSizeControl(DriverContext* ctx, const DialogRecord* dialog, BOOL isLength);
// Keeps the inch mirror items inside the range the input dialog's visible
// edits can show; writes a mirror only when its value changes.
void OptClampFreeSizeInch(DriverContext* ctx);
// The per-model size-range table chosen by the context's driver name, or null
// (the default table applies).
const FreeSizeRange* OptGetModelFreeSizeTable(DriverContext* ctx);

// The module's event handler: claims events 38-47, 51 and 55 whatever the
// control (47 only outside the renderer); every other event answers 0. Event
// 47 on the free-size dialog (1017) while the work area's acceptFlag is set
// first writes the ten cached user sizes into their per-index items
// (StgApplyFreeSizeEntry), then runs the paper step of the node's control.
int OptCustomPaperOnEvent(DriverContext* ctx, uint32_t event, void* argument, void* state);

// ================================================================ opt_mod_chapters.cpp

// ---------------------------------------------------------------- module 4: the chapter list
//
// A chapter is a page before which the printer inserts a separator sheet (or
// starts a new sheet), optionally from its own tray. The list lives in the
// work area (work->chapters): wdmChapterMax + 1 entries, allocated zeroed on
// first use (grown when wdmChapterMax grows) and freed with the extension
// modules. The list is the prefix up to the first entry whose page is 0;
// wdmChapterNum holds its length; entries stay sorted by page without two
// entries for one page.
//
// Settings INI keys per chapter, numbered from 1: "wdmChapterPage<n>",
// "wdmChapterKind<n>", "wdmChapterTray<n>", "wdmChapterPrint<n>" (decimal,
// default 0) and "wdmChapterPageRange<n>" (text, at most 15 characters,
// default ""). Writes go to the printer section; reads go to the printer
// section, or with CHAPTER_READ_RSD_SECTION to the language-level section.
// The file is the context's settings INI unless another file is given.

// One chapter (in memory only).
struct ChapterEntry {
    uint16_t page;       // first page, 1-based; 0 ends the list
    uint16_t tray;       // stored value of wdmChapterTray
    uint8_t kind;        // value of wdmChapterKind (CHAPTER_KIND_RANGE: a page range)
    uint8_t print;       // value of wdmChapterPrint
    WCHAR range[16];     // kind CHAPTER_KIND_RANGE: "<first>-<last>"; else ""
};
constexpr uint32_t CHAPTER_RANGE_CCH = 16;
constexpr uint8_t CHAPTER_KIND_TRAY = 0;   // the chapter draws from its own tray
constexpr uint8_t CHAPTER_KIND_RANGE = 3;  // the chapter covers a page range
constexpr uint8_t CHAPTER_PRINT_1 = 1;     // print values compared by the merge's tray check
constexpr uint8_t CHAPTER_PRINT_2 = 2;

// The field of OptFormatChapterKey, OptReadChapterInt and OptWriteChapterInt.
enum ChapterField : int {
    CHAPTER_FIELD_PAGE = 1,
    CHAPTER_FIELD_TRAY = 2,
    CHAPTER_FIELD_KIND = 3,
    CHAPTER_FIELD_PRINT = 4,  // also any field number not listed here
    CHAPTER_FIELD_RANGE = 5,
};
// Read flag: read from the language-level section (StgGetRsdSectionName).
constexpr DWORD CHAPTER_READ_RSD_SECTION = 0x8;
// Results of the list operations.
constexpr int32_t CHAPTER_DONE = 0;
constexpr int32_t CHAPTER_REFUSED = 1;

// Entry index of the list, or null: index negative, not below the UI value of
// wdmChapterNum, not below wdmChapterMax + 1 or outside the array, no work
// area, or no memory. Allocates
// (or grows) the array to wdmChapterMax + 1 entries on the way.
ChapterEntry* OptGetChapterEntry(DriverContext* ctx, int32_t index);
// The key of a field of chapter index (numbered index + 1) into dst (size
// WCHARs). Answers dst, emptied when the key does not fit or dst is null.
WCHAR* OptFormatChapterKey(WCHAR* dst, DWORD size, int32_t index, int field);
// One key of chapter index from file (null: the settings INI); flags as
// above. Absent keys read as 0 / "". The range read fills dst (at least
// CHAPTER_RANGE_CCH WCHARs) and answers the characters read.
int32_t OptReadChapterInt(DriverContext* ctx, int32_t index, int field, const WCHAR* file, DWORD flags);
DWORD OptReadChapterRange(DriverContext* ctx, int32_t index, const WCHAR* file, WCHAR* dst, DWORD flags);
// One key of chapter index into the printer section of file (null: the
// settings INI): the integer as "%d", or the text. Answer the write's result.
BOOL OptWriteChapterInt(DriverContext* ctx, int32_t index, int field, int32_t value, const WCHAR* file);
BOOL OptWriteChapterText(DriverContext* ctx, int32_t index, int field, const WCHAR* text, const WCHAR* file);

// Fills the first wdmChapterMax entries: those below wdmChapterNum from the
// file's keys, the rest emptied. Nothing is read when the list is empty.
// Answers wdmChapterNum.
int32_t OptLoadChapters(DriverContext* ctx, const WCHAR* file, DWORD flags);
// Writes the keys of entries 0.. while they are inside wdmChapterNum (and
// below wdmChapterMax); an entry with page 0 is written and then ends the
// walk with wdmChapterNum := its index. Answers CHAPTER_DONE.
int32_t OptSaveChapters(DriverContext* ctx, const WCHAR* file);
// Merges new chapters into the list: pages is a list of page numbers ended by
// 0; ranges, when given, a parallel list of page-range texts. New chapters
// take wdmChapterKind, wdmChapterTray and wdmChapterPrint (kinds other than
// CHAPTER_KIND_TRAY and CHAPTER_KIND_RANGE take tray 0 and print 0); a new
// page equal to an old one replaces it. Refused (CHAPTER_REFUSED, the old
// list put back) when the list would pass wdmChapterMax, a new range
// overlaps the chapter at its position, a range starts at page 1 while a
// cover other than type 1 is on, the kind-0 chapters use more tray groups
// than wdmChapterTrayMax or than there are use-tray items (8), or a print-2
// chapter shares its tray with a print-1 chapter; also when memory runs out.
// On success wdmChapterNum := the new length and wdmChapterTrayNum and the
// use-tray items name the trays of the kind-0 chapters; a refusal leaves
// them as they were.
// reason, when given, receives why a merge was refused (CHAPTER_REFUSAL_NONE
// after a merge that went through).
enum ChapterRefusal : int32_t {
    CHAPTER_REFUSAL_NONE = 0,
    CHAPTER_REFUSAL_FULL = 1,        // more chapters than wdmChapterMax
    CHAPTER_REFUSAL_OVERLAP = 2,     // a new range overlaps the chapter at its position
    CHAPTER_REFUSAL_COVER_PAGE = 3,  // a range starts at page 1 while the cover is on
    CHAPTER_REFUSAL_TRAYS = 4,       // more tray groups than allowed
    CHAPTER_REFUSAL_PRINT = 5,       // a print-2 chapter on the tray of a print-1 chapter
    CHAPTER_REFUSAL_MEMORY = 6,      // no memory for the work copy
};
int32_t OptMergeChapterPages(DriverContext* ctx, const uint32_t* pages, const WCHAR (*ranges)[CHAPTER_RANGE_CCH],
                             ChapterRefusal* reason = nullptr);
// Deletes chapter index (the driver information API passes the index it
// keeps for its handle) and moves the later ones up. CHAPTER_REFUSED, nothing
// changed, when the chapter dialog or its list control is missing, index is
// not a chapter of the list, or memory runs out. On success the previous
// count is kept in the work area and wdmChapterNum := the new length.
int32_t OptDeleteChapter(DriverContext* ctx, int32_t index);
// Empties the first wdmChapterMax entries, keeps the previous count and sets
// wdmChapterNum := 0. Answers CHAPTER_DONE.
int32_t OptClearChapters(DriverContext* ctx);
// 1 when a or b is null or one of the first wdmChapterNum entries differs in
// page, kind, tray or print (the range text is not compared); else 0. The
// count is clamped to the array, wdmChapterMax + 1 entries, which both
// arrays hold; 0 without a context.
BOOL OptChaptersDiffer(DriverContext* ctx, const ChapterEntry* a, const ChapterEntry* b);
// The tray group of a wdmChapterTray value (its tray code through the item's
// value map, then OptGetTrayGroup).
uint32_t OptGetChapterTrayGroup(DriverContext* ctx, int32_t trayValue);

// ================================================================ opt_mod_media.cpp

// ---------------------------------------------------------------- module 4: inserted-sheet media and chapter events

// Action OPT_ACTION_COPY_COVER_MEDIA .. OPT_ACTION_COPY_REVERSE_COVER_MEDIA:
// copies qdmCoverMediaType, qdmBackCoverMediaType, qdmMPInputMediaType,
// qdmChapterMediaType or qdmReverseCoverMediaType to the other four and
// answers 1; any other code answers 0.
int OptMediaModuleOnAction(DriverContext* ctx, uint16_t action, void* state);
// Events 4, 5 (skip every item but the chapter work items; claimed when
// skipped), 8, 9, 10, 11, 12, 13 (claimed), 18, 23, 24 (load or save the list;
// answer 0 so later modules see them too). Every other event answers 0.
int OptChapterModuleOnEvent(DriverContext* ctx, uint32_t event, void* argument, void* state);

// The value of one inserted-sheet media item into the other four (an id that
// is not one of the five copies into all five but itself).
void OptCopyMediaTypeToOthers(DriverContext* ctx, uint16_t itemId);
// 1 for the chapter work items wdmChapterNum .. wdmChapterUseTray8.
BOOL OptIsChapterWorkItem(const ItemRecord* item);
// Chapter default-tray flags of a tray's flag word: slot 1 0x20, slot 2 0x40,
// slot 3 0x80.
constexpr uint32_t CHAPTER_TRAY_FLAG_SLOT1 = 0x20;
constexpr uint32_t CHAPTER_TRAY_FLAG_SLOT2 = 0x40;
constexpr uint32_t CHAPTER_TRAY_FLAG_SLOT3 = 0x80;
// Slot 1-3: its flag is set; slot 0: any of the three; other slots 0.
BOOL OptTrayFlagsAllowChapterTray(uint32_t trayFlags, uint32_t slot);
// The first slot flag of trayFlags (in slot order) stores trayValue in that
// chapter default tray and sets its bit (0x4, 0x8, 0x10) in *doneMask (when
// doneMask is not null); no flag: nothing.
void OptSetChapterDefaultTray(uint32_t trayFlags, uint32_t trayValue, uint8_t* doneMask, DriverContext* ctx);
// The three chapter default trays := the tray value of the printer's device
// tray code 3 (the tray value map, the model's override first).
void OptResetChapterDefaultTrays(DriverContext* ctx);
// Runs the transaction rules of wdmChapterTray and wdmChapterPrint for each
// chapter's tray and print value and takes the results back into the chapter
// (a changed tray also replaces the first use-tray item that named the old
// one); the two items keep their values.
void OptRevalidateChapterTrays(DriverContext* ctx);
// Once per context (until the modules are reloaded): loads the chapter items
// and the list by name from the settings (value section 3), reads the chapter
// limits and re-checks the chapters. Answers the load's result, or 1 when
// this was done before.
uint32_t OptPrepareChapterItemsOnce(DriverContext* ctx);
// OptPrepareChapterData when qdmFuncSelectChapter is on.
void OptPrepareChaptersIfOn(DriverContext* ctx);

// ---------------------------------------------------------------- module 6: font substitution

// Event OPT_EVENT_CONTROL_STATE: the device-font choice of the font dialogs is
// greyed (changed := 1) when qdmCallSrc is 0 or the dialog is the user font
// dialog; answers 1 for that control whatever the outcome, 0 for any other
// control or event.
int OptFontModuleOnEvent(DriverContext* ctx, uint32_t event, void* argument, void* state);

// ---------------------------------------------------------------- module 9: job type and authentication

// Action OPT_ACTION_COPIES_TO_SEPARATION: OptCopyCopiesToSeparationCycle,
// answers 1; any other code 0.
int OptJobModuleOnAction(DriverContext* ctx, uint16_t action, void* state);
// Claims events 17 and 21 (neither in the renderer), 30, 32, 34, 35, 54, 66
// and 67; every other event answers 0.
int OptJobModuleOnEvent(DriverContext* ctx, uint32_t event, void* argument, void* state);
// The condition handler of codes 1404-1419 (OptEvalSeparationCondition).
int OptJobModuleOnCondition(DriverContext* ctx, uint16_t code, void* state);

// qdmSeparationSheetCycle := dmCopies when dmCopies is above 0.
void OptCopyCopiesToSeparationCycle(DriverContext* ctx);
// Code 1404: 1 when dmCopies < qdmSeparationSheetCycle (both i16); 1405-1419
// and any other code: 0.
int OptEvalSeparationCondition(DriverContext* ctx, uint16_t code);
// Dialogs whose flags have DLG_RESTORES_CMM_SELECTION only: puts the
// remembered colour-matching values back into their items, raises
// OPT_EVENT_CMM_SELECTION_CHANGED, writes the selected user quality list back
// (when one is selected) and raises OPT_EVENT_SUBDIALOG_ACCEPTED for the
// dialog so that the remembered flags are cleared.
constexpr uint16_t DLG_RESTORES_CMM_SELECTION = 0x20;
void OptRestoreCmmSelection(DriverContext* ctx, const DialogRecord* dialog);
// Dialogs whose flags have DLG_RESTORES_CMM_SELECTION only: forgets the
// remembered colour-matching selection.
void OptClearCmmSelection(DriverContext* ctx, const DialogRecord* dialog);
// 1 for qdmCopyProtectChar and wdmAuthenticationUserName: the text items for
// which an empty value in a settings or restore file is a value.
BOOL OptTextItemMayBeEmpty(uint16_t itemId);

// ================================================================ opt_mod_locks.cpp

// ---------------------------------------------------------------- module 8: setting locks
//
// The lock bits and locked values are device-level items loaded from the
// printer's lock data. The module copies locked values into every preset file
// ("PresetList<i>" of the printer section, "Count" entries) and every user
// quality-list file ("QualityList<i>", "QualityCount" entries). In such a
// file the key of an item's name holds its value, and the key of the name
// followed by "Lock" (the marker) the file's own value from before the lock,
// put back when the lock is lifted; both in the section named by the
// printer. Values are decimal text. Files whose key does not name a drive
// path are passed over.

// Action OPT_ACTION_CAPTURE_LOCK_INFO: OptCaptureLockInfo, answers 1. Actions
// OPT_ACTION_RESET_ITEM_BASE .. OPT_ACTION_RESET_ITEM_LAST while the default
// lock is set: OptRestoreItemByAction. Anything else answers 0.
int OptLockModuleOnAction(DriverContext* ctx, uint16_t action, void* state);
// Events OPT_EVENT_APPLY_LOCKS and OPT_EVENT_APPLY_RESOLUTION_LOCK run the
// propagations below and are claimed; every other event answers 0.
int OptLockModuleOnEvent(DriverContext* ctx, uint32_t event, void* argument, void* state);

// wdmLock001Info, 002, 003, 006, 007, 008 := dmDefaultSource, qdmMediaType,
// qdmNUPPOSTKind, qdmPrnMethod, qdmLockDstResolutionBoth, dmColor (stored
// values).
void OptCaptureLockInfo(DriverContext* ctx);
// 1 when the action code pairs with an item (the item := its lock-default
// value); else 0.
BOOL OptRestoreItemByAction(DriverContext* ctx, uint16_t action);
// Each preset item (dmDefaultSource, qdmMediaType, qdmFuncSelectNup,
// qdmNUPPOSTKind, qdmNUPType, qdmFuncSelectDuplex, qdmDuplexType,
// qdmPrnMethod, dmColor) with its governing lock bit into every preset file.
// Answers 1.
BOOL OptApplyLocksToPresetFiles(DriverContext* ctx);
// One item into the first count preset files: locked, a file that has the
// item's key gets the marker (once, from its own value) and the current
// value; unlocked, a file with the marker gets its own value back (when it
// differs from the current one) and loses the marker. Answers 1.
BOOL OptApplyLockToPresetFiles(DriverContext* ctx, uint16_t itemId, BOOL locked, int32_t count,
                               const WCHAR* settingsIni);
// The resolution lock into every quality file: qdmDstResolutionBoth with
// the dots per inch of its resolution in qdmDstResolutionW and H; when a
// quality file lacks the combined key, qdmDstResolutionW and then H on their
// own. Answers the last run's result.
BOOL OptApplyResolutionLockToQualityFiles(DriverContext* ctx);
// One resolution item into the first count quality files, as for presets.
// For qdmDstResolutionBoth (the combined pass) a file without its key ends
// the run with 0, and W and H follow the combined value. Answers 1 when every
// file was handled.
BOOL OptApplyLockToQualityFiles(DriverContext* ctx, uint16_t itemId, BOOL locked, int32_t count,
                                const WCHAR* settingsIni);
