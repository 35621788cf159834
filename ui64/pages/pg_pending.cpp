// Engine operations whose bodies are being written, one group per file that
// takes them over. Each group goes when its file lands.

#include "pg_engine.h"
#include "pg_sheet.h"

// ==== records, work area, types and dispatch, re-initialisation lists

// Made on first use and freed with the context (pg_work_area.cpp takes it over).
static void release_ui_work_area(DriverContext*, void* state) { GlobalFree(state); }
UiWorkArea* PgGetUiWorkArea(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return nullptr;
    if (ctx->work->uiState == nullptr) {
        ctx->work->uiState = GlobalAlloc(GPTR, sizeof(UiWorkArea));
        ctx->work->pfnReleaseUiState = release_ui_work_area;
    }
    return static_cast<UiWorkArea*>(ctx->work->uiState);
}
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

// ==== change handling, refresh and UI strings

int PgCheckControlChange(DriverContext*, DialogRecord*, ControlRecord*, int64_t, int) { return 0; }
int PgApplyControlChange(DriverContext*, DialogRecord*, ControlRecord*, int64_t) { return 0; }
int PgShowAlert(DriverContext*, const AlertRule*, HWND) { return 0; }
int PgShowNodeAlert(DriverContext*, DialogRecord*, const ModelNode*) { return 0; }
int PgRunNodeActions(DriverContext*, DialogRecord*, const ModelNode*, int16_t) { return 0; }
void PgRunBuiltInFunc(DriverContext*, int32_t) {}
int PgAnyItemChanged(DriverContext*) { return 0; }
int32_t PgClearItemChanges(DriverContext*) { return 0; }
void PgRefreshPage(DriverContext*, DialogRecord*, int) {}
void PgExpandUiString(DriverContext*, int32_t, WCHAR*, int32_t) {}

// ==== entries of the later controls that the pages call (pg_sheet.h)

void PgSetTooltipTarget(DriverContext*, ControlRecord*, HWND, int, int) {}
void PgPaintTooltip(DriverContext*) {}
void PgShowContextHelp(HWND, HWND, UINT) {}
int PgFileExists(const WCHAR*) { return 0; }
int32_t FmSelectPresetSlotByName(DriverContext*, HWND, int32_t) { return -1; }

// ==== end
