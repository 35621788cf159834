// The later controls' entries (pg_controls.h): each answers 0 and changes
// nothing until its control lands, so a control of that type shows what its
// window shows by itself. The window procedures pass every message on.

#include "pg_controls.h"
#include "pg_file_dialog.h"

// ==== file dialogs
// The colour-profile pages' file-dialog hook: the engine's own until those
// pages bring theirs.
UINT_PTR CALLBACK PgColourProfileFileDialogHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return PgFileDialogHook(dialog, message, wParam, lParam);
}

// ==== later (tree, tab, presets)
int PgTabInit(DriverContext*, DialogRecord*, ControlRecord*) { return 0; }
int PgTreeInit(DriverContext*, DialogRecord*, ControlRecord*) { return 0; }
int PgTabMessage(DriverContext*, DialogRecord*, ControlRecord*, UINT, WPARAM, LPARAM) { return 0; }
int PgTreeMessage(DriverContext*, DialogRecord*, ControlRecord*, UINT, WPARAM, LPARAM) { return 0; }
int32_t FmSelectPresetSlotByName(DriverContext*, HWND, int32_t) { return -1; }
