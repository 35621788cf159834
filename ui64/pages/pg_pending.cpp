// Engine operations whose bodies are being written, one group per file that
// takes them over. Each group goes when its file lands.

#include "pg_engine.h"

// ==== records, work area, types and dispatch, re-initialisation lists

UiWorkArea* PgGetUiWorkArea(DriverContext*) { return nullptr; }
void PgStartEngine(DriverContext*, DialogRecord*) {}
void PgPrepareControlRecords(DriverContext*) {}
const ControlTypeRow* PgFindControlType(uint16_t) { return nullptr; }
const ControlMember* PgGetControlMember(const ControlRecord*, uint16_t) { return nullptr; }
int PgInitControl(DriverContext*, DialogRecord*, ControlRecord*) { return 0; }
int PgUpdateControl(DriverContext*, DialogRecord*, ControlRecord*) { return 0; }
int PgRouteControlCommand(DriverContext*, DialogRecord*, ControlRecord*, WPARAM, LPARAM) { return 0; }
int PgDispatchControlCommand(DriverContext*, DialogRecord*, ControlRecord*, WPARAM, LPARAM) { return 0; }
int PgRouteControlMessage(DriverContext*, DialogRecord*, ControlRecord*, UINT, WPARAM, LPARAM) { return 0; }
int PgDispatchControlMessage(DriverContext*, DialogRecord*, ControlRecord*, UINT, WPARAM, LPARAM) { return 0; }
void PgSelectComboByValue(DriverContext*, DialogRecord*, uint16_t, int64_t) {}
int PgCycleToNextChoice(DriverContext*, DialogRecord*, ControlRecord*, UINT, WPARAM, LPARAM) { return 0; }
void PgFillSolidRect(HDC, const RECT*, COLORREF) {}
const ControlSizeRow* PgFindControlSize(uint16_t) { return nullptr; }
int PgReinitControls(DriverContext*, const PgControlPair*) { return 0; }
void PgReinitSourceTrayControls(DriverContext*) {}
void PgReinitPaperSizeControls(DriverContext*) {}
void PgReinitOutputTrayControls(DriverContext*) {}
void PgReinitOrientationLists(DriverContext*) {}
void PgReinitPresetControls(DriverContext*) {}

// ==== pages and sheets

INT_PTR CALLBACK PgPageDialogProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
INT_PTR CALLBACK PgSheetPageDialogProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
void PgLayoutPage(DriverContext*, HWND) {}
ControlRecord* PgHitTestControl(DialogRecord*, int, int) { return nullptr; }
int PgMarksSheetChanged(uint16_t) { return 1; }
void PgAfterInitDialog(DriverContext*, DialogRecord*) {}
int PgShowSystemError(DriverContext*, DWORD, HWND) { return 1; }
void PgClearRuleDialogGuard(DriverContext*, UINT, WPARAM, LPARAM, int32_t) {}

// ==== change handling, refresh and UI strings

// ==== tooltips and help buttons

void PgSetTooltipTarget(DriverContext*, ControlRecord*, HWND, int, int) {}
LRESULT CALLBACK PgHelpButtonWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC previous = PgGetHelpButtonClassProc();
    return previous != nullptr ? CallWindowProcW(previous, window, message, wParam, lParam)
                               : DefWindowProcW(window, message, wParam, lParam);
}

// ==== end
