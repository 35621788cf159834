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
};
struct SheetStep {
    SheetStepKind kind = SheetStepKind::Ok;
    int value = 0;
    std::string text;  // the step as written
};

// Parses a script: steps separated by commas, or (lines true) one step a
// line with '#' comment lines and blank lines skipped. Steps: apply, ok,
// cancel, page ID, show, press ID, help, answer BUTTON (ok, cancel, yes,
// no, retry, abort, ignore, or a number). false with *error naming the
// first bad step (and its line for lines).
bool HarnessParseSheetScript(const std::string& text, bool lines, std::vector<SheetStep>* out, std::string* error);

// A control of a page as a `show` step lists it. selection: a combo or
// list box's current entry, a button's check state, else -1.
struct SheetControl {
    int id = 0;
    std::u16string className;
    bool visible = false;
    bool enabled = false;
    std::u16string text;
    std::vector<std::u16string> items;
    int selection = -1;
};

// What happened, in order.
struct SheetEvent {
    enum Kind {
        Step,      // a step played (text)
        Skipped,   // a step that could not be played (text: why)
        Page,      // a page was shown (templateId, title)
        Listing,   // a show step (templateId, title, controls)
        Box,       // a message box (text, caption, style, answer, scripted)
        Help,      // a help call (help)
        Wait,      // a modal loop waited for input and was cancelled (text)
    } kind = Step;
    std::string text;
    DWORD templateId = 0;
    std::u16string title;
    std::vector<SheetControl> controls;
    std::u16string boxText, boxCaption;
    UINT style = 0;
    int answer = 0;
    bool scripted = false;
    PLAT_HELP_CALL help{};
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
};

// Runs one session on an open printer. Message boxes without a scripted
// answer get the answer closing them gives, and a modal loop left without
// input ends with IDCANCEL; both are recorded. false with *error when the
// session could not run (no device mode, the library or host missing).
bool HarnessRunSheet(HANDLE printer, const WCHAR* printerName, bool device, const std::vector<SheetStep>& steps,
                     SheetRecord* out, std::string* error);

// The controls of a window's child tree that a show step lists, in z-order.
std::vector<SheetControl> HarnessListControls(HWND page);
