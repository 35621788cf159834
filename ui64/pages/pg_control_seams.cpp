// The later controls' entries (pg_controls.h): each answers 0 and changes
// nothing until its control lands, so a control of that type shows what its
// window shows by itself. The window procedures pass every message on.

#include "pg_controls.h"

// ==== choice
int PgPictureUpdate(DriverContext*, DialogRecord*, ControlRecord*) { return 0; }
int PgListBoxUpdate(DriverContext*, DialogRecord*, ControlRecord*) { return 0; }
int PgSyncComboSelection(DriverContext*, DialogRecord*, ControlRecord*) { return 0; }
int PgDropListUpdate(DriverContext*, DialogRecord*, ControlRecord*) { return 0; }
int PgListBoxInit(DriverContext*, DialogRecord*, ControlRecord*) { return 0; }
int PgComboInit(DriverContext*, DialogRecord*, ControlRecord*) { return 0; }
int PgPictureListInit(DriverContext*, DialogRecord*, ControlRecord*) { return 0; }
int PgIconListInit(DriverContext*, DialogRecord*, ControlRecord*) { return 0; }
int PgListCommand(DriverContext*, DialogRecord*, ControlRecord*, WPARAM, LPARAM) { return 0; }
int PgComboCommand(DriverContext*, DialogRecord*, ControlRecord*, WPARAM, LPARAM) { return 0; }
int PgIconListCommand(DriverContext*, DialogRecord*, ControlRecord*, WPARAM, LPARAM) { return 0; }
int PgPictureListMessage(DriverContext*, DialogRecord*, ControlRecord*, UINT, WPARAM, LPARAM) { return 0; }
int PgDropListMessage(DriverContext*, DialogRecord*, ControlRecord*, UINT, WPARAM, LPARAM) { return 0; }
int PgPictureList49Message(DriverContext*, DialogRecord*, ControlRecord*, UINT, WPARAM, LPARAM) { return 0; }
int PgIconListMessage(DriverContext*, DialogRecord*, ControlRecord*, UINT, WPARAM, LPARAM) { return 0; }

// ==== value

// ==== button
int PgTextUpdate(DriverContext*, DialogRecord*, ControlRecord*) { return 0; }
int PgValueBitmapUpdate(DriverContext*, DialogRecord*, ControlRecord*) { return 0; }
int PgCheckBoxUpdate(DriverContext*, DialogRecord*, ControlRecord*) { return 0; }
int PgRadioUpdate(DriverContext*, DialogRecord*, ControlRecord*) { return 0; }
int PgButtonInit(DriverContext*, DialogRecord*, ControlRecord*) { return 0; }
int PgButton24Init(DriverContext*, DialogRecord*, ControlRecord*) { return 0; }
int PgCheckBoxClick(DriverContext*, DialogRecord*, ControlRecord*, UINT, WPARAM, LPARAM) { return 0; }
int PgRadioClick(DriverContext*, DialogRecord*, ControlRecord*, UINT, WPARAM, LPARAM) { return 0; }
int PgButtonCommand(DriverContext*, DialogRecord*, ControlRecord*, WPARAM, LPARAM) { return 0; }
int PgCheckBoxCommand(DriverContext*, DialogRecord*, ControlRecord*, WPARAM, LPARAM) { return 0; }
int PgRadioCommand(DriverContext*, DialogRecord*, ControlRecord*, WPARAM, LPARAM) { return 0; }
int PgButtonMessage(DriverContext*, DialogRecord*, ControlRecord*, UINT, WPARAM, LPARAM) { return 0; }

LRESULT CALLBACK PgButtonWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return PgControlWindowProc(window, message, wParam, lParam);
}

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
