// The property-page engine: control types and flags, the engine's own state
// beside the context's work area, and the operations the page procedures,
// the controls and the feature pages call of each other. The records
// themselves (DialogRecord, ControlRecord) are the core's model tables
// (option/opt_model_tables.h); each context holds its own copy.
//
// Runs on the thread that owns the property sheet or sub-dialog; a context
// is used by one thread at a time.
#pragma once

#include <cstdint>

#include "model/mdl_features.h"
#include "model/mdl_rules.h"
#include "prn.h"
#include "prn_sheets.h"

// ---------------------------------------------------------------- control types

enum : uint16_t {
    CTL_TEXT = 1,
    CTL_PICTURE = 2,
    CTL_VALUE_BITMAP = 3,
    CTL_GROUP = 4,
    CTL_TEXT_5 = 5,
    CTL_TEXT_6 = 6,
    CTL_BUTTON = 21,
    CTL_CHECKBOX = 22,
    CTL_SPIN = 23,
    CTL_BUTTON_24 = 24,
    CTL_RADIO = 41,
    CTL_LISTBOX = 42,
    CTL_COMBOBOX = 43,
    CTL_TEXT_44 = 44,
    CTL_TEXT_45 = 45,
    CTL_TEXT_46 = 46,
    CTL_PICTURE_LIST = 47,
    CTL_DROPLIST = 48,
    CTL_PICTURE_LIST_49 = 49,
    CTL_ICON_LIST = 50,
    CTL_EDIT = 61,
    CTL_EDIT_62 = 62,
    CTL_NUMBER_EDIT = 63,
    CTL_TEXT_64 = 64,
    CTL_TEXT_65 = 65,
    CTL_SPIN_81 = 81,
    CTL_SLIDER = 82,
    CTL_TEXT_83 = 83,
    CTL_SLIDER_84 = 84,
    CTL_TRACKBAR = 85,
    CTL_TEXT_101 = 101,
    CTL_TEXT_102 = 102,
    CTL_TAB = 104,
    CTL_TREE = 105,
};

// ---------------------------------------------------------------- dialog, control and run-time flags

constexpr uint16_t DLG_DOCUMENT_PAGE = 0x0001;
constexpr uint16_t DLG_DEVICE_PAGE = 0x0002;
constexpr uint16_t DLG_MODAL = 0x0004;
constexpr uint16_t DLG_MAIN_SHEET = 0x0010;
constexpr uint16_t DLG_NESTED_SHEET_PAGE = 0x0020;
constexpr uint16_t DLG_FILE_OPEN = 0x0100;
constexpr uint16_t DLG_FILE_RESTORE = 0x0200;
constexpr uint16_t DLG_FILE_BITMAP = 0x0400;
constexpr uint16_t DLG_FILE_OPTION_SAVE = 0x0800;
constexpr uint16_t DLG_FILE_OPTION_REFER = 0x1000;
constexpr uint16_t DLG_FILE_SAVE = 0x2000;
constexpr uint16_t DLG_FILE_CHOICE = 0x4000;
constexpr uint16_t DLG_FILE_MIDFILES = 0x8000;

constexpr uint32_t CF_REINIT_MASK = 0x11F0000;
constexpr uint32_t CF_NO_ARROW_STEP = 0x200000;
constexpr uint32_t CF_PATH_EDIT = 0x400000;
constexpr uint32_t CF_KEEP_BLANKS = 0x800000;
constexpr uint32_t CF_OK_BUTTON = 0x2000000;
constexpr uint32_t CF_NO_REFILL = 0x4000000;
constexpr uint32_t CF_BITMAP_ENTRIES = 0x8000000;
constexpr uint32_t CF_SERVICE_TARGET = 0x20000000;
constexpr uint32_t CF_DISPLAY_UNITS = 0x80000000;

constexpr uint32_t CRF_LOCK_BUTTON = 0x1;
constexpr uint32_t CRF_KEEP_LIST = 0x2;

constexpr uint32_t ITEM_UI_DISPLAY_UNITS = 0x80000000;

// Engine messages and command ids.
constexpr UINT PG_WM_DEFERRED_ALERT = WM_APP + 1;  // wParam control id, lParam the AlertRule
constexpr UINT PG_WM_AUTO_REPEAT = WM_APP + 2;
constexpr UINT PG_WM_PRESET_DUPLICATE = WM_APP + 4;
constexpr UINT PG_WM_LAYOUT = WM_APP + 6;
constexpr UINT PG_WM_REFUSED = WM_APP + 7;        // offered to the modules after a refused change or save
// Offered to the modules of the sheet's other pages before the owner page
// commits an apply (lParam the PSN_APPLY notification): a module that
// answers 1 refuses the apply, having told the user why.
constexpr UINT PG_WM_APPLY_CHECK = WM_APP + 8;
constexpr WORD PG_CMD_SAVE_PRESET = 11111;
constexpr WORD PG_CMD_OVERWRITE_PRESET = 22222;
constexpr WORD PG_CMD_PRESS_OK = WM_APP + 3;       // 32771

// ---------------------------------------------------------------- the engine's state of a context

// A device value the preset maintenance dialog's refresh keeps until the
// dialog's caller writes it back (the list ends with item 0).
struct SavedDeviceValue {
    uint16_t itemId;
    int64_t uiValue;
};

// What the engine keeps per context beyond the core's work area. Made by
// the first engine entry that needs it (PgGetUiWorkArea), freed with the
// context.
struct UiWorkArea {
    uint16_t ownerPageId;        // the first engine page initialised; only it commits on PSN_APPLY
    int32_t busyFlag;            // 1 from a page's WM_INITDIALOG until its layout is done
    int32_t applyingFlag;        // 1 while a page handles PSN_APPLY
    int32_t refreshGuard;        // 1 while a page refresh runs
    int32_t lockChangesFlag;     // lock settings changed (consumed by the device page's apply)
    uint16_t lastCommandId;      // low word of the last WM_COMMAND's wParam
    int32_t ruleDialogGuardSet;  // a rule's sub-dialog is open for ruleDialogGuardNode
    const ModelNode* ruleDialogGuardNode;
    int32_t firstUse;
    HCURSOR cursors[2];          // the help button's hand cursors (8000, 8001)
    HCURSOR savedCursor;
    COLORREF fillColour;         // COLOR_BTNFACE at engine start
    HBRUSH faceBrush;            // solid brushes of the fill colour and of white
    HBRUSH whiteBrush;
    HWND tooltipWindow;          // tooltip state
    UINT_PTR hoverTimer;
    HWND hoverWindow;
    uint16_t tooltipControlId;
    int32_t fileDialogButton;    // 0, 5001, 5002 or 5003
    WCHAR pickedFilePath[1025];  // the last path a file dialog picked (FmGetPickedFilePath)
    int32_t pickedFileNameOffset;  // where its file name starts
    uint16_t controlLabelStringId;
    int32_t tooltipKey;          // the tooltip target's key (x, y or a list entry)
    HWND focusedHelpButton;      // the help button that took the focus, until it paints its focus rectangle
    // Picture drawing (pg_draw.h): the off-screen buffer of one paint, the
    // DC a caller paints into, and the picture colours (set on first use:
    // pictureBackColour COLOR_BTNFACE, colourAdjust 50 each = unchanged).
    int32_t pictureReady;
    int32_t offscreenActive;
    int32_t offscreenFilled;
    HDC offscreenDc;
    HGDIOBJ offscreenBitmap;
    HGDIOBJ offscreenOldBitmap;
    int32_t filledPictureWidth;
    int32_t filledPictureHeight;
    HDC externalDc;
    COLORREF pictureBackColour;
    int32_t colourAdjust[6];     // brightness, contrast, saturation, red, green, blue; each value + 50
    int32_t adjustNextPicture;
    uint16_t modalDialogIds[4];  // the dialogs running as modal sub-dialogs (PgSetDialogModal)
    // The free-size list (fm_free_size.cpp): its current entry plus one
    // (1-10); 0 until the list is first filled.
    int32_t freeSizeEntryPlusOne;
    // The colour sample's picture members while the user quality dialog
    // binds the controls to one object (fm_profiles.cpp): one for the text,
    // line, image and all-objects bindings; control 2249 points at one.
    ControlMemberItems objectPictureMembers[4];
    SavedDeviceValue* savedDeviceValues;  // the preset refresh's kept values (GlobalAlloc), or null
    // The 8-bit text of wdmDriverVersion while a version dialog shows the
    // model INI's substitute in its place (fm_job_hooks.cpp); empty otherwise.
    uint8_t savedDriverVersion[9];
};

// The context's engine state, made on first use; null without a context or
// work area, or when memory is short.
UiWorkArea* PgGetUiWorkArea(DriverContext* ctx);

// ---------------------------------------------------------------- records and start

// Starts the engine for the context once (binding, prepared records, the
// first undo level); page null: the table's first dialog is the started test.
void PgStartEngine(DriverContext* ctx, DialogRecord* page);
void PgPrepareControlRecords(DriverContext* ctx);

// ---------------------------------------------------------------- control types and dispatch

typedef int (*PgClickFn)(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message, WPARAM wParam,
                         LPARAM lParam);
typedef int (*PgInitFn)(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
typedef int (*PgCommandFn)(DriverContext* ctx, DialogRecord* page, ControlRecord* control, WPARAM wParam,
                           LPARAM lParam);
typedef int (*PgMessageFn)(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message,
                           WPARAM wParam, LPARAM lParam);

struct ControlTypeRow {
    int16_t type;
    PgClickFn onClick;
    PgInitFn onInit;
    PgInitFn onUpdate;
    PgCommandFn onCommand;
    PgMessageFn onMessage;
    WNDPROC windowProc;
};

const ControlTypeRow* PgFindControlType(uint16_t type);
const ControlMember* PgGetControlMember(const ControlRecord* control, uint16_t kind);
int PgInitControl(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
int PgUpdateControl(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
int PgRouteControlCommand(DriverContext* ctx, DialogRecord* page, ControlRecord* control, WPARAM wParam,
                          LPARAM lParam);
int PgDispatchControlCommand(DriverContext* ctx, DialogRecord* page, ControlRecord* control, WPARAM wParam,
                             LPARAM lParam);
int PgRouteControlMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message,
                          WPARAM wParam, LPARAM lParam);
int PgDispatchControlMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message,
                             WPARAM wParam, LPARAM lParam);
void PgSelectComboByValue(DriverContext* ctx, DialogRecord* page, uint16_t controlId, int64_t value);
int PgCycleToNextChoice(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message, WPARAM wParam,
                        LPARAM lParam);
void PgFillSolidRect(HDC dc, const RECT* rect, COLORREF colour);

// The control size table (owner-drawn item heights and picture areas).
struct ControlSizeRow {
    uint16_t controlId;
    uint16_t width;
    uint16_t height;
};
const ControlSizeRow* PgFindControlSize(uint16_t controlId);

// Re-initialisation: {dialog id, control id} pairs ended by {0, 0}.
struct PgControlPair {
    uint16_t dialogId;
    uint16_t controlId;
};
int PgReinitControls(DriverContext* ctx, const PgControlPair* pairs);
void PgReinitSourceTrayControls(DriverContext* ctx);
void PgReinitPaperSizeControls(DriverContext* ctx);
void PgReinitOutputTrayControls(DriverContext* ctx);
void PgReinitOrientationLists(DriverContext* ctx);
void PgReinitPresetControls(DriverContext* ctx);

// ---------------------------------------------------------------- pages and sheets

INT_PTR CALLBACK PgPageDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PgSheetPageDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PgLayoutPage(DriverContext* ctx, HWND dialog);
ControlRecord* PgHitTestControl(DialogRecord* page, int x, int y);
int PgMarksSheetChanged(uint16_t dialogId);
void PgAfterInitDialog(DriverContext* ctx, DialogRecord* page);
int PgShowSystemError(DriverContext* ctx, DWORD error, HWND owner);
void PgClearRuleDialogGuard(DriverContext* ctx, UINT message, WPARAM wParam, LPARAM lParam, int32_t force);
// PgRunSubDialog: prn_install_restore.h.

// ---------------------------------------------------------------- change handling and refresh

int PgCheckControlChange(DriverContext* ctx, DialogRecord* page, ControlRecord* control, int64_t value, int store);
// PgCheckControlChange whose refusal writes *restoreValue back into the
// control's item (when not null), whatever store says: a number edit writes
// its value itself and checks with store 0, passing the item's value at
// focus gain. With store 1 and restoreValue null the value before the write
// is restored, as PgCheckControlChange does.
int PgCheckControlChangeEx(DriverContext* ctx, DialogRecord* page, ControlRecord* control, int64_t value, int store,
                           const int64_t* restoreValue);
int PgApplyControlChange(DriverContext* ctx, DialogRecord* page, ControlRecord* control, int64_t value);
int PgShowAlert(DriverContext* ctx, const AlertRule* rule, HWND owner);
int PgShowNodeAlert(DriverContext* ctx, DialogRecord* page, const ModelNode* node);
int PgRunNodeActions(DriverContext* ctx, DialogRecord* page, const ModelNode* node, int16_t builtInCode);
void PgRunBuiltInFunc(DriverContext* ctx, int32_t code);
// PgRunBuiltInFunc as the rule engine's item setter calls it for
// wdmBuiltInFunc (registered by PrnRegisterCoreVariants).
void PgRunBuiltInFuncForRule(DriverContext* ctx, uint16_t code);
int PgAnyItemChanged(DriverContext* ctx);
int32_t PgClearItemChanges(DriverContext* ctx);
void PgRefreshPage(DriverContext* ctx, DialogRecord* page, int force);
// The window procedure of the STATIC class that help buttons had before the
// refresh put PgHelpButtonWindowProc in its place (null before the first).
WNDPROC PgGetHelpButtonClassProc();

// ---------------------------------------------------------------- UI strings

// Completes a loaded string in place (size: the buffer's capacity in
// characters); StgLoadUiString with decorate calls it in this library.
void PgExpandUiString(DriverContext* ctx, int32_t stringId, WCHAR* text, int32_t size);
