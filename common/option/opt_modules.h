// The extension modules: the ten-row module table, the per-context module
// list, the action offer, the event broadcast and the conditions the modules
// own, with the code of every event and action and one argument record per
// event.
//
// An action is a numbered request that the first module answering non-zero
// carries out; an event is a numbered notification offered to the modules in
// table order until one answers non-zero (claims it). Some modules claim
// events whatever their argument, so the row order is behaviour. Answers of an
// event travel back in its argument record, which the raiser owns and fills
// before the broadcast; an event nobody claims leaves the record as the raiser
// filled it, and the raiser reads that as "no answer".
//
// The module list and the state buffers live in the context (GlobalAlloc,
// GPTR); nothing here takes a lock: a context belongs to one thread, the
// table is constant.
#pragma once

#include <cstddef>
#include <cstdint>

#include "option/opt_context.h"
#include "windef.h"
#include "wingdi.h"

// ---------------------------------------------------------------- module rows

// Module numbers: the row index in every module table.
enum ModuleIndex : uint32_t {
    MODULE_PRESETS = 0,       // preset list
    MODULE_STAMPS = 1,        // stamps
    MODULE_CMM = 2,           // colour-matching profile list
    MODULE_CUSTOM_PAPER = 3,  // custom paper size
    MODULE_CHAPTERS = 4,      // chapters and inserted-sheet media (8 bytes of state)
    MODULE_CHECK_LIST = 5,    // model-specific check list
    MODULE_FONT_SUBST = 6,    // font substitution
    MODULE_SUMMARY = 7,       // settings summary
    MODULE_LOCKS = 8,         // setting locks
    MODULE_JOB_TYPE = 9,      // job type and authentication
    MODULE_COUNT = 10,
};

// Bytes of private state of module 4 (the other modules keep none).
constexpr int64_t MODULE_CHAPTERS_STATE_SIZE = 8;

// Action handler: non-zero when the module carried the action out.
typedef int (*ModuleActionFn)(DriverContext* ctx, uint16_t action, void* state);
// Page-message handler (called by the interface library's page engine only):
// non-zero when the message was consumed.
typedef int (*ModuleUiMessageFn)(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                                 uint64_t wParam, uint64_t lParam, void* state);
// Event handler: non-zero claims the event and ends the broadcast.
typedef int (*ModuleEventFn)(DriverContext* ctx, uint32_t event, void* argument, void* state);
// Condition handler of the rule-engine conditions a module owns: 0 or 1.
typedef int (*ModuleConditionFn)(DriverContext* ctx, uint16_t code, void* state);

// One extension module. In a table `state` is null; in a ModuleList it is the
// context's zeroed buffer of stateSize bytes (null when stateSize is 0). A null
// handler slot is passed over by the dispatch.
struct ExtensionModule {
    int64_t stateSize;              // bytes of per-context state (0, or 8 for module 4)
    void* state;                    // see above
    ModuleActionFn pfnOnAction;     // actions
    ModuleUiMessageFn pfnOnUiMessage;  // page messages; answers 0 outside the interface library
    ModuleEventFn pfnOnEvent;       // events
    ModuleConditionFn pfnOnCondition;  // conditions routed by OptEvalModuleCondition (modules 2 and 9)
};

// The context's copy of the module table (work->modules).
struct ModuleList {
    ExtensionModule* rows;  // null when the rows could not be allocated
    int32_t count;          // rows held (MODULE_COUNT, or 0 without rows)
};

// ---------------------------------------------------------------- event codes

// Raiser, argument record (the struct below of the same name) and claimers in
// the shared core. Codes 20, 31 and 50 are not used.
enum ModuleEventCode : uint32_t {
    OPT_EVENT_MODULES_LOADED = 1,            // context creation, after the list is built; no argument
    OPT_EVENT_MODULES_UNLOADING = 2,         // context release, before the list is freed; no argument
    OPT_EVENT_CONTROL_STATE = 3,             // page engine decides a control's state; ModuleEventControlState
    OPT_EVENT_SECTION_ITEM_WRITE = 4,        // settings store writes a section item by name; ModuleEventSectionItem
    OPT_EVENT_SECTION_ITEM_LOAD = 5,         // settings store loads a section item by name; ModuleEventSectionItem
    OPT_EVENT_DEFAULT_SECTION_ITEM = 6,      // restore files, an item of a default section; ModuleEventDefaultItem
    OPT_EVENT_PAINT_PREVIEW = 7,             // page engine paints a picture control; ModuleEventPaintPreview
    OPT_EVENT_CHAPTER_TRAY_ALLOWED = 8,      // device query: may a tray serve a chapter slot; ModuleEventChapterTraySlot
    OPT_EVENT_CHAPTER_TRAY_OFFER = 9,        // device query: store a chapter default tray; ModuleEventChapterTrayOffer
    OPT_EVENT_CHAPTER_TRAYS_RESET = 10,      // device query: reset the chapter default trays; no argument
    OPT_EVENT_REVALIDATE_CHAPTERS = 11,      // re-check every chapter's tray and print value; no argument
    OPT_EVENT_PREPARE_CHAPTERS = 12,         // prepare the chapter items once; ModuleEventResult32 (raiser sets 1)
    OPT_EVENT_PREPARE_CHAPTERS_IF_ON = 13,   // prepare the chapter items when chapters are on; no argument
    OPT_EVENT_SERVICE_GESTURE = 14,          // Ctrl+Shift right double click on a marked control; ModuleEventDialogControl
    OPT_EVENT_COPY_LANGUAGE_LISTS = 15,      // copy the language-level list keys between settings files; ModuleEventCopyLists
    OPT_EVENT_EXPAND_UI_STRING = 16,         // complete a UI string by its row; ModuleEventExpandString
    OPT_EVENT_QUERY_DEVICE_WITH_UI = 17,     // pages ask for a device query with UI; ModuleEventDeviceQuery
    OPT_EVENT_SECTION_LOADED = 18,           // settings store loaded a value section; ModuleEventSectionDone
    OPT_EVENT_UNDO_DROPPED = 19,             // an undo level was popped without restore (kept); no argument
    OPT_EVENT_WANT_TRAY_PROPERTIES = 21,     // installed-option update: tray properties wanted; ModuleEventAnswer64
    OPT_EVENT_OPTIONS_APPLIED = 22,          // full device query applied the installed options; no argument
    OPT_EVENT_SECTION_WRITTEN = 23,          // settings store wrote a value section; ModuleEventSectionDone
    OPT_EVENT_RESTORE_CHAPTER_KEYS = 24,     // restore files read or write the chapter keys; ModuleEventRestoreFile
    OPT_EVENT_SUBDIALOG_COMMAND = 25,        // page engine: a sub-dialog command; ModuleEventSubDialogCommand
    OPT_EVENT_UNDO_PUSHED = 26,              // an undo level was pushed; no argument
    OPT_EVENT_UNDO_RESTORED = 27,            // an undo level is being popped with restore; no argument
    OPT_EVENT_PAGE_APPLIED = 28,             // page engine applied a page (dialog flag bit 0); no argument
    OPT_EVENT_PAINT_FRAME = 29,              // page engine paints a picture control's frame; ModuleEventPaintFrame
    OPT_EVENT_LIST_EXCLUDED_RESOLUTIONS = 30,// resolution list: may excluded ones be listed; ModuleEventAnswer64
    OPT_EVENT_PROPOSE_PRINT_QUALITY = 32,    // public merge refused the print quality; ModuleEventProposeQuality
    OPT_EVENT_LIST_ALL_BINS = 33,            // bin enumeration: list every choice; ModuleEventAnswer32 (raiser sets 0)
    OPT_EVENT_SUBDIALOG_CANCELLED = 34,      // a sub-dialog was cancelled; ModuleEventDialog
    OPT_EVENT_SUBDIALOG_ACCEPTED = 35,       // a sub-dialog was accepted; ModuleEventDialog
    OPT_EVENT_CMM_SELECTION_CHANGED = 36,    // colour-matching entries may have changed; no argument
    OPT_EVENT_JOB_PAPER_FIXED = 37,          // renderer: job paper options fixed; no argument
    OPT_EVENT_NUMBER_EDIT_SHOW = 38,         // number edit shows its value; ModuleEventControlValue
    OPT_EVENT_NUMBER_EDIT_TYPED = 39,        // number edit: typed value committed; ModuleEventControlValue
    OPT_EVENT_NUMBER_EDIT_READ = 40,         // number edit reads its value back; ModuleEventControlValue
    OPT_EVENT_NUMBER_EDIT_FOCUS_LOST = 41,   // number edit committed on losing focus (dots); ModuleEventControlValue
    OPT_EVENT_CONTROL_VALIDATED = 42,        // a control's change was validated or refused; no argument
    OPT_EVENT_SPIN_MOVED = 43,               // a spin moved; ModuleEventControlValue
    OPT_EVENT_CUSTOM_SIZE_MERGED = 44,       // public merge took a custom paper size; ModuleEventDevmode
    OPT_EVENT_CUSTOM_SIZE_TO_DEVMODE = 45,   // public device mode built from the values; ModuleEventDevmode
    OPT_EVENT_SPIN_INIT = 46,                // a spin asks for its range; ModuleEventControlRange
    OPT_EVENT_BUILT_IN_FUNC = 47,            // a control's built-in function is about to run; ModuleEventDialogNode
    OPT_EVENT_SETUP_DEFAULTS_APPLIED = 48,   // printer set-up applied its defaults; no argument
    OPT_EVENT_SETUP_SECOND_STEP = 49,        // printer set-up: second step needed; ModuleEventSetupKind
    OPT_EVENT_NUMBER_EDIT_KEEP_TEXT = 51,    // number edit: may typed text stay; ModuleEventControlValue
    OPT_EVENT_MERGED = 52,                   // full device-mode merge done; ModuleEventMerged
    OPT_EVENT_ITEMS_SYNCED = 53,             // items synchronised into the device mode; no argument
    OPT_EVENT_FIT_PAPER_CLASS = 54,          // fit-to-standard-paper size class; ModuleEventAnswer64 (see OptAskFitPaperClass)
    OPT_EVENT_NUMBER_EDIT_STEPPED = 55,      // number edit stepped by an arrow key (dots); ModuleEventControlValue
    OPT_EVENT_PICTURE_BRIGHTNESS = 56,       // choosing a picture control's drawing value; ModuleEventPicture
    OPT_EVENT_ADJUST_JOB_TEXT = 57,          // job-control text offered for adjustment; ModuleEventText
    OPT_EVENT_SLIDER_REVERSED = 58,          // slider runs reversed?; ModuleEventControlValue
    OPT_EVENT_APPLY_LOCKS = 59,              // write locked values into every preset file; no argument
    OPT_EVENT_APPLY_RESOLUTION_LOCK = 60,    // write the locked resolution into every quality file; no argument
    OPT_EVENT_LOCK_DEFAULTS_WRITTEN = 61,    // lock defaults were rewritten; no argument
    OPT_EVENT_LOCK_DEFAULTS_KEPT = 62,       // lock defaults were not rewritten; no argument
    OPT_EVENT_EXPORT_PRESETS = 63,           // export package: preset files written; ModuleEventExportTarget
    OPT_EVENT_EXPORT_QUALITY = 64,           // export package: quality files written; ModuleEventExportTarget
    OPT_EVENT_INTERFACE_QUERY = 65,          // interface library query; ModuleEventAnswer64 (answer in the first word)
    OPT_EVENT_CONTROL_REFRESHED = 66,        // a control was refreshed; ModuleEventDialogControl
    OPT_EVENT_COMBO_CHANGED = 67,            // a combo box's value changed; ModuleEventControl
};

// Answers of OPT_EVENT_FIT_PAPER_CLASS.
constexpr uint64_t OPT_FIT_PAPER_CLASS_LARGE = 0;  // Tabloid or A3 (also: nobody answered)
constexpr uint64_t OPT_FIT_PAPER_CLASS_SMALL = 1;  // Letter or A4

// ---------------------------------------------------------------- argument records
// Fields in order; "in" is filled by the raiser, "out" may be written by the
// claiming module. Out fields start as the comment says.

// Events 3.
struct ModuleEventControlState {
    ControlRecord* control;  // in: the control whose state is decided
    DialogRecord* page;      // in: its page; the first field is the dialog id
    uint64_t changed;        // out: 1 when a module set the control's greyed bits (starts 0)
};

// Events 4 and 5.
struct ModuleEventSectionItem {
    uint32_t mode;       // in: the store's by-name mode (2)
    ItemRecord* item;    // in: the item about to be written or loaded
    uint64_t skip;       // out: 1 = leave this item out (starts 0)
};

// Event 6.
struct ModuleEventDefaultItem {
    ItemRecord* item;  // in: the item of the default section
    uint64_t skip;     // out: 1 = leave it out (starts 0)
};

// Event 7.
struct ModuleEventPaintPreview {
    ControlRecord* control;  // in: the picture control
    int32_t width;           // in: picture width in pixels
    int32_t height;          // in: picture height in pixels
    void* pictureData;       // in: the picture being painted
    RECT* rect;              // in: the painted rectangle
    int32_t index;           // in: the picture's index
};

// Event 8.
struct ModuleEventChapterTraySlot {
    uint32_t trayFlags;  // in: the tray's flag word (0x20, 0x40, 0x80 = slots 1, 2, 3)
    uint32_t slot;       // in: 0-3
    uint16_t answer;     // out: 1 when the tray may serve the slot (starts 0)
};

// Event 9.
struct ModuleEventChapterTrayOffer {
    uint32_t trayFlags;  // in: the tray's flag word
    uint32_t trayValue;  // in: the tray's item value
    uint8_t* doneMask;   // in/out: bits 0x4, 0x8, 0x10 mark the slots filled
};

// Event 12 (result starts 1).
struct ModuleEventResult32 {
    uint32_t result;
};

// Events 33 (word starts 0).
struct ModuleEventAnswer32 {
    uint32_t answer;
};

// Events 21, 30, 54 and 65 (answer starts as the raiser's "no answer").
struct ModuleEventAnswer64 {
    uint64_t answer;
};

// Events 14 and 66.
struct ModuleEventDialogControl {
    DialogRecord* dialog;
    ControlRecord* control;
};

// Event 15.
struct ModuleEventCopyLists {
    const WCHAR* sourceFile;  // in: settings INI copied from
    const WCHAR* targetFile;  // in: settings INI copied into
    int32_t keepCount;        // in: non-zero keeps a count the target already has;
                              // OPT_COPY_LISTS_ONLY_ABSENT writes no key the target holds
};
constexpr int32_t OPT_COPY_LISTS_ONLY_ABSENT = 2;

// Event 16. The module writes at most cchBuffer characters, terminator included.
struct ModuleEventExpandString {
    uint16_t stringId;   // in: the string row (565-580 are the profile names)
    WCHAR* buffer;       // out: the completed text
    uint32_t cchBuffer;  // in: capacity of buffer in WCHARs
};

// Event 17.
struct ModuleEventDeviceQuery {
    HWND owner;       // in: owner window of the query's progress UI, or null
    uint64_t result;  // out: the query's result; the caller reads the low 32 bits (starts 0)
};

// Events 18 and 23.
struct ModuleEventSectionDone {
    uint32_t section;  // in: value section 1-3
    uint32_t mode;     // in: the load mode (18) or write flags (23)
};

// Event 24.
struct ModuleEventRestoreFile {
    uint32_t flags;     // in: 1 read, 2 write, 0x4 preset class, 0x8 language section
    const WCHAR* file;  // in: the restore file, or null for the settings INI
};

// Event 25.
struct ModuleEventSubDialogCommand {
    DialogRecord* dialog;    // in: the sub-dialog
    ControlRecord* command;  // in: the command's control record, or null
    uint32_t commandId;      // in: the command id
};

// Event 29.
struct ModuleEventPaintFrame {
    ControlRecord* control;
    RECT* rect;
};

// Event 32.
struct ModuleEventProposeQuality {
    DEVMODEW* devmode;  // in: the incoming device mode
    ItemRecord* item;   // in: the print-quality item
    int32_t value;      // out: the proposed value (starts as the refused one)
};

// Events 34 and 35.
struct ModuleEventDialog {
    DialogRecord* dialog;
};

// Events 38-41, 43, 51, 55 and 58.
struct ModuleEventControlValue {
    ControlRecord* control;  // in: the edit, spin or slider
    uint64_t value;          // in/out: the value in the event's unit, or the answer (starts 0)
};

// Event 46.
struct ModuleEventControlRange {
    ControlRecord* control;  // in: the spin
    uint64_t maximum;        // out
    uint64_t minimum;        // out
    uint64_t found;          // out: 1 when maximum and minimum hold a range (starts 0)
};

// Events 44 and 45.
struct ModuleEventDevmode {
    DEVMODEW* devmode;  // in (44) or in/out (45): the public device mode
    uint64_t handled;   // out: 1 when the module filled the paper fields (starts 0)
};

// Event 47.
struct ModuleEventDialogNode {
    DialogRecord* dialog;  // in: the dialog of the control
    ModelNode* node;       // in: the feature whose built-in function runs
};

// Event 49.
struct ModuleEventSetupKind {
    uint64_t kind;    // in: the set-up kind
    uint64_t answer;  // out: 1 = a second step is needed (starts 0)
};

// Event 52.
struct ModuleEventMerged {
    uint32_t mergeFlags;  // in: the flags of the merge
};

// Event 56.
struct ModuleEventPicture {
    ControlRecord* control;  // in: the picture control
    uint16_t pictureId;      // in: the picture's resource id
    uint64_t value;          // out: drawing value; 0xFFFF = none (starts 0xFFFF)
};

// Event 57. The module writes at most cchText characters, terminator included.
struct ModuleEventText {
    WCHAR* text;       // in/out
    uint32_t cchText;  // in: capacity in WCHARs (16)
};

// Events 63 and 64.
struct ModuleEventExportTarget {
    const WCHAR* targetPath;  // in: a file inside the package folder
};

// Event 67.
struct ModuleEventControl {
    ControlRecord* control;
};

// ---------------------------------------------------------------- action codes

enum ModuleActionCode : uint16_t {
    OPT_ACTION_CMM_ADD = 111,                // module 2: add a profile entry
    OPT_ACTION_CMM_DELETE = 112,             // delete the selected entry
    OPT_ACTION_CMM_SAVE_SELECTED = 113,      // save the selected entry
    OPT_ACTION_CMM_LOAD_FIRST = 114,         // 114-117: load the entry of items 133, 961, 962, 963
    OPT_ACTION_CMM_SAVE_FIRST = 118,         // 118-121: save the entry of those items
    OPT_ACTION_CMM_OFFER_SAVE = 122,         // offers 113
    OPT_ACTION_CMM_OFFER_ADD = 123,          // offers 111
    OPT_ACTION_CMM_LOAD_CURRENT = 124,       // load the entry of the mode being edited
    OPT_ACTION_COPY_COVER_MEDIA = 303,       // module 4: 303-307 copy one inserted-sheet media type to the others
    OPT_ACTION_COPY_REVERSE_COVER_MEDIA = 307,
    OPT_ACTION_CAPTURE_LOCK_INFO = 312,      // module 8: copy current values into the lock-information items
    OPT_ACTION_DOCUMENT_PAGE_APPLY = 326,    // interface library's document page apply
    OPT_ACTION_SAVE_STAMP = 327,             // module 1: save the stamp items into the current stamp entry
    OPT_ACTION_COPIES_TO_SEPARATION = 901,   // module 9: copy dmCopies into the separation cycle
    OPT_ACTION_RESET_ITEM_BASE = 10000,      // module 8: 10000-11976 reset the paired item to its lock default
    OPT_ACTION_RESET_ITEM_LAST = 11976,
};

// ---------------------------------------------------------------- module conditions

// Rule-engine condition codes answered by modules; the judge evaluator hands
// item references 1260-1419 to OptEvalModuleCondition.
constexpr uint16_t MODULE_CONDITION_CMM_FIRST = 1292;         // module 2
constexpr uint16_t MODULE_CONDITION_CMM_LAST = 1307;
constexpr uint16_t MODULE_CONDITION_SEPARATION_FIRST = 1404;  // module 9
constexpr uint16_t MODULE_CONDITION_SEPARATION_LAST = 1419;

// ---------------------------------------------------------------- opt_modules.cpp

// The module table of this library: the one set by OptSetExtensionModuleTable,
// else the core's constant table; *outCount := MODULE_COUNT when outCount is
// not null.
const ExtensionModule* OptGetExtensionModuleTable(int32_t* outCount);
// A library whose modules carry more than the core's handlers (the interface
// library's page halves) sets its own table of MODULE_COUNT rows at process
// attach; null goes back to the core's table. Lists built afterwards copy it.
void OptSetExtensionModuleTable(const ExtensionModule* rows);

// Builds the context's module list from `rows` (rowCount rows; null rows:
// this library's constant table). First frees a chapter array and preset
// snapshots the work area still holds and clears the chapters-prepared flag;
// a list already present is unloaded first (event 2). Then copies the rows,
// gives every row with stateSize > 0 a zeroed state buffer, and broadcasts
// OPT_EVENT_MODULES_LOADED. Answers 1 when every row and state is in place;
// 0 when ctx has no work area, rows is given with a count outside
// 1..MODULE_COUNT, or memory ran out: the list then exists with no rows
// (count 0), or is absent, and both dispatches deliver nothing.
BOOL OptLoadExtensionModules(DriverContext* ctx, const ExtensionModule* rows = nullptr, int32_t rowCount = 0);

// Frees the chapter array and the preset snapshots; when a list exists,
// broadcasts OPT_EVENT_MODULES_UNLOADING and frees the state buffers, the
// rows and the list (work->modules := null). Safe to call twice.
void OptUnloadExtensionModules(DriverContext* ctx);

// Offers an action to each row's action handler in order, with its state,
// until one answers non-zero. Nothing happens without a list.
void OptOfferModuleAction(DriverContext* ctx, uint16_t action);

// Offers an event to each row's event handler in order, with its state, until
// one claims it. Answers the list's row count (0 without a list), whether or
// not a module claimed the event; answers travel in the argument.
int32_t OptBroadcastModuleEvent(DriverContext* ctx, uint32_t event, void* argument);

// Conditions 1292-1307 go to module 2's condition handler, 1404-1419 to
// module 9's, with the module's state (the constant table's row when the
// context has no list); every other code, and a row without a condition
// handler, answers 0.
int OptEvalModuleCondition(DriverContext* ctx, uint16_t code);

// The fit-to-standard-paper size class: broadcasts OPT_EVENT_FIT_PAPER_CLASS
// with the answer set to OPT_FIT_PAPER_CLASS_LARGE first, and answers what
// the record holds afterwards (the large class when no module claims it).
uint64_t OptAskFitPaperClass(DriverContext* ctx);

// The table's "not handled" handlers: each answers 0 and touches nothing.
int OptIgnoreModuleAction(DriverContext* ctx, uint16_t action, void* state);
int OptIgnoreUiMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                       uint64_t wParam, uint64_t lParam, void* state);
int OptIgnoreModuleEvent(DriverContext* ctx, uint32_t event, void* argument, void* state);
int OptIgnoreModuleCondition(DriverContext* ctx, uint16_t code, void* state);
