// The feature pages: the page halves of the extension modules in this
// library. Each module's row of this library's module table names its
// page-message handler (called by the page engine before its own handling;
// non-zero consumes), its event handler and, where this library answers more
// than the shared core, its action handler.
#pragma once

#include <cstdint>

#include "option/opt_context.h"
#include "option/opt_modules.h"
#include "pg_engine.h"
#include "windef.h"

// ================================================================ fm_modules.cpp

// This library's module table (MODULE_COUNT rows), set for the shared core
// by PrnRegisterCoreVariants.
const ExtensionModule* FmGetInterfaceModuleTable();

// ================================================================ presets (module 0)

int FmPresetUiHandler(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                      uint64_t wParam, uint64_t lParam, void* state);
int FmPresetNotify(DriverContext* ctx, uint32_t event, void* argument, void* state);

// ================================================================ stamps (module 1)

int FmStampUiHandler(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                     uint64_t wParam, uint64_t lParam, void* state);
int FmStampNotify(DriverContext* ctx, uint32_t event, void* argument, void* state);

// ================================================================ colour-matching profiles and quality sets (module 2)

// This library's action handler: the shared one's profile-list actions with
// the warning and the page refresh, and the page actions of the quality and
// colour dialogs.
int FmProfileAction(DriverContext* ctx, uint16_t action, void* state);
int FmProfileUiHandler(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                       uint64_t wParam, uint64_t lParam, void* state);
// The hook of the profile file dialog (the file dialogs' 0x4000 kind).
UINT_PTR CALLBACK FmProfileDialogHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// 1 when the file at path carries the colour-profile header this driver
// takes; 0 when it does not, is too short or cannot be read.
int FmCheckIccProfileHeader(const WCHAR* path);
// The colour-matching mode of dialog 4010 (the item of its choice control)
// := profile entry index when 0 <= index < CmmCount; for any other index the
// item data of the control's first list entry. Nothing without the control,
// its item or (other index) its window and entries.
void FmSelectProfileEntry(DriverContext* ctx, int32_t index);

// ================================================================ custom paper sizes (module 3)

int FmFreeSizeAction(DriverContext* ctx, uint16_t action, void* state);
int FmFreeSizeUiHandler(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                        uint64_t wParam, uint64_t lParam, void* state);

// ================================================================ settings summary (module 7)

int FmSummaryUiHandler(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                       uint64_t wParam, uint64_t lParam, void* state);
// Rebuilds the summary text of control (its summary-list member) from the
// current settings and sets the window text when it changed.
void FmBuildSummaryText(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
