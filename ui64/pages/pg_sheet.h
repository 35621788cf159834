// What the page procedure, the sheet-page procedure and the sub-dialog run
// share beyond pg_engine.h: the sheet notifications and preset commands of
// a page, the preset lookup by name, and the entries of the later
// controls (tooltip, context help, file test) they call.
#pragma once

#include "option/opt_modules.h"
#include "pg_controls.h"
#include "pg_engine.h"
#include "prsht.h"

// ---------------------------------------------------------------- pg_sheet_page.cpp

// The property-sheet notifications of an engine page (PSN_SETACTIVE,
// PSN_HELP, PSN_RESET, PSN_APPLY). 1 when the notification was answered
// (the answer is in the dialog's DWLP_MSGRESULT and the dialog procedure
// returns 1), 0 when the message goes on to the controls. The owner page
// commits the sheet on PSN_APPLY only once the modules of the sheet's
// other pages have accepted it too.
int PgHandleSheetNotify(DriverContext* ctx, DialogRecord* page, HWND window, const NMHDR* header);
// The preset commands: 11111 saves the settings as a preset (through
// dialog 1032), 22222 overwrites the current one; a control with
// CF_OK_BUTTON (okControl 1) saves like 11111 without pressing the sheet's
// OK afterwards. Answers the dialog procedure's result (0).
INT_PTR PgRunPresetCommand(DriverContext* ctx, DialogRecord* page, HWND window, WORD commandId, int okControl,
                           ControlRecord* control);
// A page's dialog alerts (a zeroed record carrying only the dialog
// symbol's node, tested with store 0 under acceptFlag 1): 1 when they
// refuse, with acceptFlag as the test left it; 0 with acceptFlag put back.
int PgDialogAlertsRefuse(DriverContext* ctx, DialogRecord* page);

// ---------------------------------------------------------------- the preset pages (fm_preset_dialogs.cpp)

// The first preset slot (ascending, below "Count" and 16) whose "Name"
// key equals name; the preferred slot instead when it matches too; -1 when
// none does, for a null or empty name and without a settings INI.
int32_t FmFindPresetSlotByName(DriverContext* ctx, const WCHAR* name, int32_t preferredSlot);

// The later controls' entries the pages call (tooltip, context help, file
// test, preset duplicates) are declared in pg_controls.h.
