// The feature pages: the page halves of the extension modules in this
// library. Each module's row of this library's module table names its
// page-message handler (called by the page engine before its own handling;
// non-zero consumes), its event handler and, where this library answers more
// than the shared core, its action handler.
#pragma once

#include <cstdint>

#include "option/opt_const_tables.h"
#include "option/opt_context.h"
#include "option/opt_modules.h"
#include "pg_engine.h"
#include "windef.h"
#include "wingdi.h"

// ================================================================ fm_modules.cpp

// This library's module table (MODULE_COUNT rows), set for the shared core
// by PrnRegisterCoreVariants.
const ExtensionModule* FmGetInterfaceModuleTable();

// ================================================================ presets (module 0)

int FmPresetUiHandler(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                      uint64_t wParam, uint64_t lParam, void* state);
int FmPresetNotify(DriverContext* ctx, uint32_t event, void* argument, void* state);

// qdmPresetNo's choices (and the maintenance list's): 118 no preset, 119 + k
// slot k.
constexpr int64_t FM_PRESET_VALUE_NONE = 118;
constexpr int64_t FM_PRESET_VALUE_FIRST = 119;
// The dialogs and controls the preset pages serve beyond the generic ones.
constexpr uint16_t FM_PRESET_MAINTENANCE_DIALOG = 1007;
constexpr uint16_t FM_PRESET_SAVE_DIALOG = 1032;
constexpr uint16_t FM_PRESET_ICON_LIST = 2001;
constexpr uint16_t FM_PRESET_LIST = 2139;  // 1007's list, bound to item 1545
constexpr uint16_t FM_PRESET_DELETE = 2140;
constexpr uint16_t FM_PRESET_REFRESH = 2141;
constexpr uint16_t FM_PRESET_IMPORT = 2142;
constexpr uint16_t FM_PRESET_MOVE_BACK = 2143;
constexpr uint16_t FM_PRESET_MOVE_NEXT = 2144;
constexpr uint16_t FM_PRESET_NAME_EDIT = 2145;
constexpr uint16_t FM_PRESET_COMMENT_EDIT = 2146;
constexpr uint16_t FM_PRESET_STATUS = 2148;
constexpr uint16_t FM_PRESET_SAVE = 2705;
constexpr uint16_t FM_PRESET_SAVE_NAME_EDIT = 2452;
// The preset messages (UI resource strings).
constexpr uint16_t FM_MSG_PRESET_NAME_USED = 10052;
constexpr uint16_t FM_MSG_PRESET_LIST_FULL = 10049;
constexpr uint16_t FM_MSG_PRESET_READ_ONLY = 10024;
constexpr uint16_t FM_MSG_PRESET_NAME_EMPTY = 10031;
constexpr uint16_t FM_MSG_PRESET_OVERWRITE = 10032;
constexpr uint16_t FM_MSG_PRESET_IMPORT_FAILED = 10087;  // %s: the files' names
constexpr uint16_t FM_STR_PRESET_NAME_PREFIX = 564;

// fm_preset_dialogs.cpp: the preset list of the printer's section of the
// settings INI ("Count", "PresetList<k>" with "Name" and "Comment"), the
// maintenance dialog 1007 and the save-preset dialog 1032.

// FmFindPresetSlotByName (pg_sheet.h) is here too.
// The first slot j (ascending) whose name an earlier slot i carries, the
// pairs i < j tried in ascending order of i, then j; -1 when all names
// differ. Empty names are no names and never match. window and slot are
// not used (the callers pass -1).
int32_t FmFindDuplicatePresetName(DriverContext* ctx, HWND window, int32_t slot);
// FmSelectPresetSlotByName (pg_controls.h): the duplicate above, posted to
// window as 32772 (PG_WM_PRESET_DUPLICATE) with the slot in wParam.
// The values of two keys of section of the settings INI exchanged (each up
// to 1025 characters, a missing key read as empty). 1 when both were
// written; 0 without a settings INI.
int FmSwapIniValues(DriverContext* ctx, const WCHAR* section, const WCHAR* keyA, const WCHAR* keyB);
// The slots entries a and b of the list name (their texts are the slot
// keys) exchange their files, names and comments; every preset snapshot is
// dropped. 0 (nothing written) when an entry has no key.
int FmSwapPresetEntries(DriverContext* ctx, const ControlRecord* list, int32_t a, int32_t b);
// The file, name and comment keys of entry index's slot written as empty
// texts. 0 when the entry has no key.
int FmClearPresetEntryText(DriverContext* ctx, const ControlRecord* list, int32_t index);
// The last entry's slot emptied (FmClearPresetEntryText), "Count" one
// less, every preset snapshot dropped. The slot's preset file is kept.
int FmRemoveLastPresetEntry(DriverContext* ctx, const ControlRecord* list, int32_t index);
// The names after nameOffset of picked (a folder, a blank, then names
// separated by blanks, as a file dialog picking several files gives them)
// each imported as a new last preset, in order; a name that cannot be
// imported (missing, unreadable, the list full) does not stop the others,
// and one box (10087) names every such file. The number imported.
int FmImportPresetFiles(DriverContext* ctx, DialogRecord* dialog, ControlRecord* control, ControlRecord* list,
                        const WCHAR* picked, int32_t nameOffset);
// The name the save-preset dialog proposes: wdmPresetName with string 564
// before it when a slot already carries the name (the slot of qdmPresetNo
// preferred), else the name as it is; stored in wdmPresetName.
void FmProposePresetName(DriverContext* ctx);
// 1 (refused) when the name of control 2145's item is empty: 10031 shown,
// the focus back in 2145 and entry index selected again; 0 otherwise.
int FmRejectEmptyPresetName(DriverContext* ctx, DialogRecord* dialog, const ControlRecord* list, int32_t index);
// The maintenance dialog's messages (dialog: one holding list 2139;
// control null for page-level ones). Non-zero consumes.
int FmPresetMaintenanceMessage(DriverContext* ctx, DialogRecord* dialog, ControlRecord* control, uint32_t message,
                               uint64_t wParam, uint64_t lParam);
// The save-preset dialog's page-level messages. Non-zero consumes (an OK
// that is refused).
int FmSavePresetDialogMessage(DriverContext* ctx, DialogRecord* dialog, uint32_t message, uint64_t wParam,
                              uint64_t lParam);
// The device values a refresh of the maintenance dialog kept, written back
// in order and freed. 1 when there were any.
int FmWriteBackSavedDeviceValues(DriverContext* ctx);

// ================================================================ stamps (module 1)

int FmStampUiHandler(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                     uint64_t wParam, uint64_t lParam, void* state);
int FmStampNotify(DriverContext* ctx, uint32_t event, void* argument, void* state);
// The page messages of the stamp list page 1003 and the stamp dialogs 1022,
// 1023 and 1037, of the margin dialog 1024 and of the copy-protection
// dialog 4017 (control null: the page's own). Non-zero consumes.
int FmStampDialogMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message, WPARAM wParam,
                         LPARAM lParam);
int FmMarginDialogMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message,
                          WPARAM wParam, LPARAM lParam);
int FmCopyProtectDialogMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message,
                               WPARAM wParam, LPARAM lParam);
// EnumFontFamiliesW callback (lParam: an FmFontEnumTarget, font
// substitution section): every TrueType family whose name does not start
// with '@' is added to the target: a pair row for the pair list of the font
// substitution dialogs, else the face name with its position as item data
// (a combo box). Always answers 1 (go on).
int CALLBACK FmAddTrueTypeFont(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType, LPARAM lParam);
// Fills the font drop list combo with the screen's TrueType families and
// selects the family the 8-bit text item nameItem names; when the screen
// lacks it, the default font's family, else the first, whose name then
// goes into nameItem. The combo's own item takes the entry. Answers the
// entries listed (0: nothing selected, nothing written).
int32_t FmFillFontCombo(DriverContext* ctx, DialogRecord* page, ControlRecord* combo, uint16_t nameItem);
// A pick of the font drop list: the combo's item takes the entry, nameItem
// its text. Nothing without a selection.
void FmTakeFontComboChoice(DriverContext* ctx, DialogRecord* page, ControlRecord* combo, uint16_t nameItem);
// After a defaults button: the list shows the default font (with setting
// locks built and the default locked, the header-and-footer and
// copy-protection lists keep the font their locked item names), or its
// first entry when it lacks that family; the combo's item and nameItem
// follow. Nothing when the list is empty.
void FmResetFontCombo(DriverContext* ctx, DialogRecord* page, uint16_t nameItem, uint16_t comboId);
// A rectangle in screen coordinates made client coordinates of window.
void FmScreenToClientRect(HWND window, RECT* rect);

// ================================================================ colour-matching profiles and quality sets (module 2)

// This library's action handler: the shared one's profile-list actions with
// the warning and the page refresh, and the page actions of the quality and
// colour dialogs.
int FmProfileAction(DriverContext* ctx, uint16_t action, void* state);
int FmProfileUiHandler(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                       uint64_t wParam, uint64_t lParam, void* state);
// The hook of the profile file dialog (the file dialogs' 0x4000 kind).
UINT_PTR CALLBACK FmProfileDialogHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// 1 when the file at path carries the colour-profile header this driver
// takes; 0 when it does not, is too short or cannot be read.
int FmCheckIccProfileHeader(const WCHAR* path);
// The colour-matching mode of dialog 4010 (the item of its choice control)
// := profile entry index when 0 <= index < CmmCount; for any other index the
// item data of the control's first list entry. Nothing without the control,
// its item or (other index) its window and entries.
void FmSelectProfileEntry(DriverContext* ctx, int32_t index);

// ================================================================ custom paper sizes (module 3)

int FmFreeSizeAction(DriverContext* ctx, uint16_t action, void* state);
int FmFreeSizeUiHandler(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                        uint64_t wParam, uint64_t lParam, void* state);
// 1 when the first visible length (isLength) or width edit of the input
// dialog (1041) exists and its feature's numeric default is exactly dots.
BOOL FmIsFreeSizeDefault(DriverContext* ctx, int32_t dots, BOOL isLength);
// The size range of a size control of dialog 1017 (tray and orientation from
// wdmFreeSizeTray/Orient) or 1041 (qdmPaperFreeSizeTray/Orient when
// wdmInputFreeSizeType is 1, else the print-size ones), in dots. 0 (outputs
// untouched) for another dialog, another control or no row of the range
// table.
BOOL FmGetFreeSizeRangeForDialog(DriverContext* ctx, const DialogRecord* dialog, const ControlRecord* control,
                                 int32_t* outMax, int32_t* outMin);
// That range in display units; without one, the numeric range of the
// control's feature rounded inward to whole display units. 0 (outputs
// untouched) when neither gives a range: the caller keeps its value.
BOOL FmGetFreeSizeDisplayRange(DriverContext* ctx, const DialogRecord* dialog, const ControlRecord* control,
                               int32_t* outMin, int32_t* outMax);
// The free-size list's current entry (0-9); -1 before the list was filled.
int32_t FmGetCurrentFreeSizeEntry(DriverContext* ctx);

// ================================================================ settings summary (module 7)

int FmSummaryUiHandler(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                       uint64_t wParam, uint64_t lParam, void* state);
// Rebuilds the summary text of control (its summary-list member) from the
// current settings and sets the window text when it changed.
void FmBuildSummaryText(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
// The summary page's message handling: a WM_PAINT offered for the summary
// text 2248 rebuilds it (FmBuildSummaryText). Never consumes: 0.
int FmSummaryPageMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                         uint64_t wParam, uint64_t lParam);
// The tray-group row of the tray code, or the table's closing row (tray
// code 0, label 0) when no row has it.
const TrayGroupEntry* FmFindTrayGroupRow(uint16_t trayCode);

// ================================================================ check list (module 5)

// An item and a value: a grey condition, or one assignment of an on- or
// off-list (lists end with item 0).
struct CheckItemValue {
    int16_t itemId;
    int32_t value;
};
// A prerequisite of a check entry; lists end with marker 0.
struct CheckItemPrerequisite {
    uint16_t marker;
    uint16_t checkId;
};
// One row of the check-item table: what ticking an entry of the printer
// options' check list means. An entry is ticked when the first item's
// user-interface value is firstValue and, with a second item, the second
// item's is secondValue.
struct CheckItem {
    uint16_t checkId;                              // the list entry's item data and the string id of its label
    int16_t firstItemId;
    int32_t firstValue;
    int16_t secondItemId;                          // 0 = none
    int32_t secondValue;
    const CheckItemValue* greyCondition;           // greyed while the item holds the value; null = never
    const CheckItemPrerequisite* prerequisites;    // null = none
    const CheckItemValue* onList;                  // assignments after the entry is ticked; null = none
    const CheckItemValue* offList;                 // assignments after the entry is cleared; null = none
    uint32_t rebuildTrayList;                      // non-zero: a change rebuilds the tray list
    uint32_t redrawCheckList;                      // non-zero: a change redraws the check list
};
// The check-item table, one for every model (machineId is not used), ended
// by a row with check id 0.
const CheckItem* FmGetCheckItemTable(uint32_t machineId);
// The row whose check id is the low 16 bits of checkId, or null.
const CheckItem* FmFindCheckItem(uint32_t checkId, uint32_t machineId);

// ================================================================ job type and authentication (module 9)

int FmJobTypeAction(DriverContext* ctx, uint16_t action, void* state);
// Passes every message of every page to FmJobTypePageMessage.
int FmJobTypeUiHandler(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                       uint64_t wParam, uint64_t lParam, void* state);
int FmJobTypeNotify(DriverContext* ctx, uint32_t event, void* argument, void* state);

// fm_job_type.cpp: the dialogs of the job type and of authentication (1019,
// 4005, 4019-4022, 1027, 1028, 4029, 1065).
BOOL FmIsJobTypeDialog(uint16_t dialogId);
// Their message handling; non-zero consumes.
int FmJobTypeDialogMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                           uint64_t wParam, uint64_t lParam);
// The paste filter of the job-type edits: TRUE when the clipboard's text may
// be pasted into edit controlId (edits without a filter take any text).
BOOL FmJobTypePasteAllowed(uint16_t controlId);

// fm_job_hooks.cpp: module 9's page messages, dispatched by the page's
// dialog id: the job-type dialogs go to FmJobTypeDialogMessage, the version,
// initial-settings, tray-name, preset, basic and finishing pages to their
// hooks. Without a page: 0.
int FmJobTypePageMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                         uint64_t wParam, uint64_t lParam);

// fm_check_list.cpp: the printer-options dialog 1011.
constexpr uint16_t FM_OPTION_DIALOG = 1011;      // QPD_IDD_DIALOG_OPTION
constexpr uint16_t FM_OPTION_CHECK_LIST = 2164;  // QPD_IDC_OPTION_CHOICE_OPTION, item data = check id
constexpr uint16_t FM_OPTION_TRAY_LIST = 2166;   // QPD_IDC_OPTION_CHOICE_SOURCE, bound to the current tray code
// FmResolveCheckPrerequisites' flags.
constexpr uint32_t FM_CHECK_REBUILD = 0x1;  // an entry switched on asks for the tray list to be rebuilt
constexpr uint32_t FM_CHECK_REDRAW = 0x2;   // ... for the check list to be redrawn
// Module 5's page messages: those of dialog 1011 go to FmOptionPageMessage;
// on any other page, or without one, 0.
int FmCheckListUiHandler(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                         uint64_t wParam, uint64_t lParam, void* state);
// The messages of dialog 1011's controls: the check list's click and space
// (never consumed), its and the tray list's drawing, the tray list's
// initialisation (the rows from the tray feature; always consumed), its
// notifications and commands (consumed), the tray controls' commands
// (consumed) and the orientation radios' WM_PAINT (not consumed). A null
// control, or a WM_COMMAND or WM_NOTIFY from another control: 0.
int FmOptionPageMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                        uint64_t wParam, uint64_t lParam);
// One pass over the check-item table: every ticked row with prerequisites
// none of which is ticked gets its first listed entry switched on (its
// first and second item set; the second listed entry when the first is the
// changed row or has no row of the table). Answers FM_CHECK_* of the
// entries switched on.
uint32_t FmResolveCheckPrerequisites(DriverContext* ctx, const CheckItem* changed);
// The same over another table (ended by check id 0); 0 for a null table.
uint32_t FmResolveCheckPrerequisitesIn(DriverContext* ctx, const CheckItem* table, const CheckItem* changed);
// ================================================================ settings locks (module 8)

// The shared core's actions (312; 10000-11976 while the document default is
// locked) plus 318-322 (the lock section of stamp 0-4, only while the
// document default is locked), 323 (FmReloadStoredSettings) and 326
// (FmCopyPrintMethodLock). Other codes: 0.
int FmLockAction(DriverContext* ctx, uint16_t action, void* state);
// Dialog 4031: every message to FmLockPageMessage. Dialog 4032: a WM_PAINT
// offered for 3164 builds the summary (never consumed). Only while build
// feature 2 is built; elsewhere 0.
int FmLockUiHandler(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                    uint64_t wParam, uint64_t lParam, void* state);
// Events 59 and 60 as the shared core; 61 FmSaveStampLocks, 62
// FmClearStampLocks, 63 FmClearPresetFileLocks, 64 FmClearQualityFileLocks
// (argument: the package's ModuleEventExportTarget). 1 when the event's work
// was done; 0 for other events and for work that could not be done.
int FmLockNotify(DriverContext* ctx, uint32_t event, void* argument, void* state);

constexpr uint16_t FM_LOCK_BUILD_FEATURE = 2;
constexpr uint16_t FM_LOCK_DIALOG = 4031;          // QPD_IDD_DIALOG_LIMITATION
constexpr uint16_t FM_LOCK_SUMMARY_DIALOG = 4032;  // QPD_IDD_DIALOG_LIMITATION_STATUS
constexpr uint16_t FM_LOCK_INFO_TRAY = 3142;
constexpr uint16_t FM_LOCK_INFO_PRINT_TYPE = 3144;
constexpr uint16_t FM_LOCK_INFO_MEDIA = 3146;
constexpr uint16_t FM_LOCK_RESOLUTION_BOX = 3147;
constexpr uint16_t FM_LOCK_INFO_NUP = 3150;
constexpr uint16_t FM_LOCK_NUP_ALL_BOX = 3151;
constexpr uint16_t FM_LOCK_INFO_COLOR = 3154;
constexpr uint16_t FM_LOCK_DEFAULT_BUTTON = 3158;
constexpr uint16_t FM_LOCK_SUMMARY_TEXT = 3164;
constexpr uint16_t FM_MSG_LOCK_CONFIRM = 12034;    // asked before the locks are taken

// Dialog 4031's messages (control null: the dialog's own). WM_INITDIALOG
// shows the lock texts and loads the preset's name and comment; OK asks
// 12034 (OK/Cancel): Cancel consumes (the dialog stays open), OK captures
// qdmLockDstResolutionBoth into wdmLock007Info and marks the lock data
// changed. 3147 sets the resolution lock from its box; 3151 toggles the
// all-N-up lock only when its box and the item disagree; 3158 (defaults)
// refreshes the N-up text. Non-zero consumes.
int FmLockPageMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                      uint64_t wParam, uint64_t lParam);
// The captured tray, media, print-type and colour values as the texts of
// their value maps in 3142, 3146, 3144 and 3154, and FmShowNupLockInfo.
void FmShowLockInfo(DriverContext* ctx, DialogRecord* page);
// 3150: the captured N-up kind's text; with every N-up kind locked, the
// kinds the model allows (the choices of 1003's 2083, excluded ones left
// out), one a line, at most 1024 characters. Unchanged without that control,
// its item or its feature.
void FmShowNupLockInfo(DriverContext* ctx, DialogRecord* page);
// wdmPresetName and wdmPresetComment := "PresetList<k>Name" and "...Comment"
// of the printer's section for qdmPresetNo's slot k (user-interface value
// 119 + k, k 0-15); both empty for any other value or a missing key.
void FmLoadPresetNameComment(DriverContext* ctx);
// Action 323: the printer's stored device mode and settings (sections 3 and
// 1) back in the context, qdmBiDirect and qdmBidiFunc kept, qdmPropertyType
// 1, then merged as the printer's own.
void FmReloadStoredSettings(DriverContext* ctx);
// Action 326: qdmLockPrnMethod := qdmPrnMethod unless that is 2, 5 or 7.
void FmCopyPrintMethodLock(DriverContext* ctx);
// The stamp items (value class 32) of stamp index's lock section of the
// settings INI ("Stamp<i><language>Lock"), then qdmWmID := index. 0 when the
// section's name or the settings INI cannot be had.
int FmLoadStampLock(DriverContext* ctx, uint32_t index);
// Every stamp written into its lock section (the current values kept). 0
// when a section's name or the settings INI cannot be had.
int FmSaveStampLocks(DriverContext* ctx);
// Every stamp's lock section deleted from the settings INI. 0 as above.
int FmClearStampLocks(DriverContext* ctx);
// The package's preset files (argument: its ModuleEventExportTarget; the
// index character five places from the end set to 0-9, A.. for each preset,
// the extension "rsd"): in the language-code section, the items of every
// locked group (tray, media, N-up, duplex, print type, colour) take their
// current values and lose their "Lock" markers. 0 for a name not shaped as
// a package file's or more than 36 presets.
int FmClearPresetFileLocks(DriverContext* ctx, const void* argument);
// The same for the package's quality files (the six count characters before
// the index character one higher in base 36, extension "rsq") with the
// resolution group, while the resolution is locked.
int FmClearQualityFileLocks(DriverContext* ctx, const void* argument);
// Deletes the key "<item name>Lock" from the section of the file.
BOOL FmDeleteLockKey(DriverContext* ctx, const WCHAR* file, const WCHAR* section, uint16_t itemId);
// ================================================================ font substitution (module 6)

// fm_font_subst.cpp: the font substitution dialogs 1009 and 4004.
int FmFontSubstUiHandler(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                         uint64_t wParam, uint64_t lParam, void* state);
// The messages of the printer-font list 2384, the pair list 2385 and the
// default button 2386 (any page). Non-zero consumes; 0 without a control, for
// a WM_COMMAND of another control and for every other control.
int FmFontSubstPageMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                           uint64_t wParam, uint64_t lParam);

constexpr uint16_t FM_FONT_PAIR_LIST = 2385;
// A pair row: the face padded with blanks to FM_FONT_PAIR_FACE_CCH
// characters, " > ", then the printer font from character
// FM_FONT_PAIR_FONT_AT on.
constexpr int FM_FONT_PAIR_FACE_CCH = 31;
constexpr int FM_FONT_PAIR_FONT_AT = 34;
// The pair row of face (at most 31 characters taken) and printerFont into row
// (cch characters with the terminator; the printer font is cut to fit). An
// empty row when cch cannot hold the 34 characters before the printer font.
void FmBuildFontPairRow(WCHAR* row, size_t cch, const WCHAR* face, const WCHAR* printerFont);

// What FmAddTrueTypeFont fills: the list or combo box window, its control id
// (FM_FONT_PAIR_LIST: pair rows, built in text, CONTEXT_TEXT_BUFFER_CCH
// characters, with each face's substitute in ctx; any other: face names).
struct FmFontEnumTarget {
    DriverContext* ctx;
    HWND window;
    uint16_t controlId;
    WCHAR* text;
};

// Installs the substitution table the pair list shows: the rows whose printer
// font is not the model's first printer font name, in list order (face cut
// at character 32 without trailing blanks, printer font from character 34,
// each at most 31 characters). No such row installs an empty table. 1
// installed; 0 when the table could not be allocated or registered (the
// context's table is left as it was); -1 when the list's count cannot be read
// (nothing touched).
int32_t FmSaveFontSubstTable(DriverContext* ctx, HWND pairList);
// ================================================================ module 9's page hooks (fm_job_hooks.cpp)

// The finishing page's default button and the picture lists whose
// transactions it brings back.
constexpr uint16_t FM_FINISH_DEFAULT_BUTTON = 2107;
constexpr uint16_t FM_FINISH_STAPLE_LIST = 2100;  // qdmStapleType
constexpr uint16_t FM_FINISH_PUNCH_LIST = 2102;   // qdmPunchType
// The default button's command on the finishing page (the hook runs it
// only where build feature 2 is built): the button's own command handling
// (PgDispatchControlCommand), then, while the default is locked, the
// transactions of the staple list's feature when stapling is on and of the
// punch list's when punching is on. Always 1 (consumed).
int FmRunFinishingDefaults(DriverContext* ctx, DialogRecord* page, ControlRecord* button, uint64_t wParam,
                           uint64_t lParam);
// ================================================================ chapters (module 4)

// Actions of the chapter dialog's buttons: add the page text's chapters,
// delete the selected chapter, delete every chapter. Codes 303-307 go to
// the shared media action (OptMediaModuleOnAction).
constexpr uint16_t FM_ACTION_CHAPTER_ADD = 300;
constexpr uint16_t FM_ACTION_CHAPTER_DELETE = 301;
constexpr uint16_t FM_ACTION_CHAPTER_DELETE_ALL = 302;

int FmChapterAction(DriverContext* ctx, uint16_t action, void* state);
// The cover, mark-sheet, back-cover and reverse-cover dialogs' tray lists
// and labels (control messages but WM_COMMAND), and the chapter lists of
// 1042 and 1044 with 1044's page text and tray list. Non-zero consumes.
int FmChapterUiHandler(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                       uint64_t wParam, uint64_t lParam, void* state);
// The shared chapter events, the delete button's state (event 3), the
// chapter dialog's OK and Cancel (event 25), and one chapter snapshot per
// undo level (events 26, 27 and 19; the state holds the stack).
int FmChapterNotify(DriverContext* ctx, uint32_t event, void* argument, void* state);
// wdmChapterNum.
int32_t FmGetChapterCount(DriverContext* ctx);
// The tray-use items recounted: the kind-0 chapters' trays, one per tray
// group in order of first use, into wdmChapterUseTray1-8 (no more than
// eight written), and wdmChapterTrayNum := the number of groups.
void FmCountChapterTrays(DriverContext* ctx);
// A cover tray list filled with the choices whose exclude judge does not
// hold; the choice whose stored value is defaultItem's value carries the
// mark string when the printer reported it (reported). Always 1.
int FmFillCoverTrayList(DriverContext* ctx, DialogRecord* dialog, ControlRecord* control, uint16_t defaultItem,
                        BOOL reported, uint16_t markId);
// 1 (refused: message 12049, the focus in the page text) when text holds
// a character other than a digit, "," or "-"; else 0.
int FmCheckChapterChars(DriverContext* ctx, DialogRecord* dialog, const WCHAR* text);
// The owner drawing of a chapter list entry in five columns: number, page
// or range, kind, tray and print mode (tray and print for kinds 0 and 3).
void FmDrawChapterEntry(DriverContext* ctx, DialogRecord* dialog, ControlRecord* control, const DRAWITEMSTRUCT* dis);
