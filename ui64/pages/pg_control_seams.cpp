// The later controls' entries (pg_controls.h): each answers 0 and changes
// nothing until its control lands, so a control of that type shows what its
// window shows by itself. The window procedures pass every message on.

#include "pg_controls.h"

// ==== value

// ==== button

// ==== later (tree, tab, help, tooltips, files, presets)
int PgTabInit(DriverContext*, DialogRecord*, ControlRecord*) { return 0; }
int PgTreeInit(DriverContext*, DialogRecord*, ControlRecord*) { return 0; }
int PgTabMessage(DriverContext*, DialogRecord*, ControlRecord*, UINT, WPARAM, LPARAM) { return 0; }
int PgTreeMessage(DriverContext*, DialogRecord*, ControlRecord*, UINT, WPARAM, LPARAM) { return 0; }
int PgFileExists(const WCHAR*) { return 0; }

LRESULT CALLBACK PgHelpButtonWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const WNDPROC classProc = PgGetHelpButtonClassProc();
    if (classProc != nullptr) return CallWindowProcW(classProc, window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

void PgSetTooltipTarget(DriverContext*, ControlRecord*, HWND, int, int) {}

void PgPaintTooltip(DriverContext*) {}

void PgShowContextHelp(HWND, HWND, UINT) {}

int32_t FmSelectPresetSlotByName(DriverContext*, HWND, int32_t) { return -1; }
