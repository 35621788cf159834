// Engine operations whose bodies are being written, one group per file that
// takes them over. Each group goes when its file lands.

#include "pg_engine.h"

// ==== records, work area, types and dispatch, re-initialisation lists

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

// ==== end
