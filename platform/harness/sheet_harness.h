// The sheet harness: plays the application and the user around a
// property-sheet session of a printer's interface library. The document
// sheet comes through DocumentPropertiesW with DM_IN_PROMPT (the spooler
// loads the library, whose sheet callback runs through the property sheet
// host); the device sheet through the library's DrvDevicePropertySheets and
// CommonPropertySheetUIW, as the printer folder does. A list of steps plays
// as the user, one each time the sheet's modal loop runs idle; what the
// session showed is collected in a record. Tests and the host program both
// run sheets through it.
#pragma once

#include <string>
#include <vector>

#include "plat_test.h"
#include "plat_user_test.h"
#include "windows.h"

// One step of a session's script.
enum class SheetStepKind {
    Apply,   // the Apply button (PSM_PRESSBUTTON)
    Ok,      // OK
    Cancel,  // Cancel
    Page,    // show the page of template id `value`
    Show,    // list the controls of the current page
    Press,   // click the control or frame button with id `value`
    Help,    // click the Help button (9)
    Answer,  // `value` answers the next message box
    Pick,    // a user's pick in the combo or list box `value`: the entry `arg`, or entry `index`
    Click,   // a click on the page's control `value`
    Type,    // the control `value` takes the focus, then `arg` is typed
    Clear,   // the control `value` takes the focus, its text is selected and deleted
    Focus,   // the control `value` takes the focus
    Scroll,  // the scroll bar or trackbar `value` scrolls: code `index`, position `position`
    Snap,    // a snapshot of the current page
    // The user at the keyboard, the pointer and the clock.
    Key,      // the control `value` takes the focus, then the virtual key `index` goes down and up
              // with the modifier keys `modifiers` (PLAT_KEY_*) held
    Paste,    // the control `value` takes the focus, then `arg` (in the ANSI code page) is pasted
    Hover,    // the pointer rests on the control `value` for the tooltip delay; its tooltip is recorded
    ClickAt,  // a click at (`index`, `position`), client coordinates of the control `value`
    Wait,     // the virtual clock moves by `position` milliseconds
    File,     // the open file dialog takes the name `arg` (OK), or is cancelled (`arg` "cancel")
    // The interface library's modal dialogs.
    Dialog,   // the steps after the step that opens dialog `value` play on it until ok or cancel closes it
    RightClick,  // a right click in the middle of the page's control `value`; `index` 2: a double click,
                 // with the modifier keys `modifiers` held
    Menu,        // the popup menu shown takes the command `value`
};
struct SheetStep {
    SheetStepKind kind = SheetStepKind::Ok;
    int value = 0;
    std::string text;    // the step as written
    std::string arg;     // pick and type: the text (UTF-8)
    int index = -1;      // pick: the entry #N (-1: by text); scroll: the code; key: the key; clickat: x;
                         // rclick: the clicks (1, or 2 for a double click)
    int position = 0;    // scroll: the position; clickat: y; wait: the milliseconds
    unsigned modifiers = 0;  // key, rclick: the modifier keys held (PLAT_KEY_SHIFT, _CONTROL, _ALT)
};

// Parses a script: steps separated by commas, or (lines true) one step a
// line with '#' comment lines and blank lines skipped. Steps: apply, ok,
// cancel, page ID, show, press ID, help, answer BUTTON (ok, cancel, yes,
// no, retry, abort, ignore, or a number), pick ID TEXT|#N, click ID,
// type ID TEXT, clear ID, focus ID, scroll ID CODE [POS] (CODE an SB_ or
// TB_ name or a number of 0 to 8, POS a number of -32768 to 65535),
// snap, key ID VK (VK a number of 1 to 254, a letter or digit, or a key
// name, with or without "VK_": UP, DOWN, LEFT, RIGHT, SPACE, RETURN, TAB,
// ESCAPE, BACK, DELETE, HOME, END, PRIOR, NEXT, F1; after any of "shift+",
// "ctrl+" and "alt+", no case: shift+tab, ctrl+tab, alt+s), paste ID TEXT, hover ID, clickat ID X Y (X
// and Y numbers of -32768 to 32767), wait MS (a number of 0 to 999999)
// file NAME|cancel, dialog ID, rclick ID [[MOD+]...double] (one right
// click; with the tail a right double click with the modifiers held, as
// for key: ctrl+shift+double) and menu CMD (a command id of 1 to 65535).
// A TEXT or NAME is the rest of the step, blanks inside kept. false with
// *error naming the first bad step (and its line for lines).
bool HarnessParseSheetScript(const std::string& text, bool lines, std::vector<SheetStep>* out, std::string* error);

// A control of a page as a `show` step lists it. selection: a combo or
// list box's current entry, a button's check state, else -1.
struct SheetControl {
    int id = 0;
    std::u16string className;
    bool visible = false;
    bool enabled = false;
    bool focused = false;  // the window with the keyboard focus
    std::u16string text;
    std::vector<std::u16string> items;
    int selection = -1;
};

// What happened, in order.
struct SheetEvent {
    enum Kind {
        Step,      // a step played (text)
        Page,      // a page was shown (templateId, title)
        Listing,   // a show step (templateId, title, controls)
        Box,       // a message box (text, caption, style, answer, scripted)
        Help,      // a help call (help)
        Wait,      // a modal loop waited for input and was cancelled (text)
        Refused,   // a step not played as written (text: the step and why); cancelled: the sheet was cancelled
                   // for it (not when the step came after the sheet had closed)
        Snapshot,  // a snap step (templateId, title: the page's or dialog's, text: the file, width x height the
                   // window's client size)
        Tooltip,   // a hover step (answer: the control id, boxText: the tooltip shown, its lines joined
                   // by " / ", empty for none)
        File,      // a file dialog answered by a file step (templateId, text: the name, or "" when cancelled)
    } kind = Step;
    std::string text;
    DWORD templateId = 0;
    std::u16string title;
    std::vector<SheetControl> controls;
    std::u16string boxText, boxCaption;
    UINT style = 0;
    int answer = 0;
    bool scripted = false;
    bool cancelled = false;
    PLAT_HELP_CALL help{};
    int width = 0, height = 0;
};

struct SheetRecord {
    std::vector<PLAT_SHEET_PAGE> pages;  // the sheet's pages, as the first step saw them
    std::vector<SheetEvent> events;
    std::vector<PLAT_SHEET_HOST_CALL> hostCalls;
    // The document sheet: DocumentPropertiesW's answer (IDOK, IDCANCEL or
    // a failure), the device sheet: CommonPropertySheetUIW's answer and the
    // sheet's result.
    LONG answer = -1;
    DWORD result = 0;
    std::vector<BYTE> before;  // the printer's device mode before the session
    std::vector<BYTE> after;   // document: the output device mode (empty when not written);
                               // device: the printer's device mode afterwards
    std::string refused;       // the refused step and why ("" when every step could be played)
};

// What a session needs besides its steps.
struct SheetOptions {
    std::string snapDir;  // the host folder snap steps write into ("" refuses them)
    // The document sheet as the printer's printing preferences open it
    // (DM_USER_DEFAULT with the prompt), not as an application's.
    bool userDefaults = false;
    // The device sheet for a user who may not change the printer: the
    // header's DPS_NOPERMISSION, as the printers folder passes it.
    bool noPermission = false;
};

// The user's default device mode of the printer (GetPrinterW level 9, what
// the printing preferences kept), or empty when the user has none. The
// printing preferences open on it.
std::vector<BYTE> HarnessUserDefaultDevmode(HANDLE printer);

// Runs one session on an open printer. Message boxes without a scripted
// answer get the answer closing them gives, and a modal loop left without
// input ends with IDCANCEL; both are recorded. A step that cannot be played
// as written is refused: a pick of an entry the list does not have, a
// control of the wrong class, a snapshot that cannot be written, a window
// missing, hidden or disabled, a step that the window open cannot take; the
// sheet is cancelled, no further step plays and out->refused says why. So
// is the first step left when the sheet closed before the script's end
// (out->refused names it; the sheet had closed as its steps made it).
// Snap steps write TEMPLATE.png into options.snapDir, TEMPLATE-2.png for
// the second of a template, and so on: of the current page, or of the modal
// or file dialog open. While a file dialog of the interface library is open
// (a press opened it), the steps that follow play on it: file, snap and
// answer steps; any other is refused, as is a file step with no file dialog
// open. After a dialog step, the step that opens that modal dialog (a
// press, or an apply or ok whose page asks through it) waits in its loop,
// and every step that follows plays on it as on a page (ok, cancel and
// help press its own buttons; cancel closes a dialog without a Cancel
// button as its close box does; a key goes through the dialog manager, so
// Tab, Enter and Esc act as on the dialog) up to its close; a dialog step
// there watches a dialog that the open one opens in turn; apply and page
// steps there are refused. Answer steps at the head of the
// script answer the boxes the sheet shows while it opens. A password
// edit's text is listed, and a type or paste step into one recorded, as the
// user sees it: the edit's password character once for each character.
// false with *error when the session could not run (no device mode, the
// library or host missing).
bool HarnessRunSheet(HANDLE printer, const WCHAR* printerName, bool device, const std::vector<SheetStep>& steps,
                     SheetRecord* out, std::string* error, const SheetOptions& options = SheetOptions());

// The controls of a window's child tree that a show step lists, in z-order.
std::vector<SheetControl> HarnessListControls(HWND page);
