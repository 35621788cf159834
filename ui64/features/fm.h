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
#include "wingdi.h"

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
// The page messages of the stamp list page 1003 and the stamp dialogs 1022,
// 1023 and 1037, of the margin dialog 1024 and of the copy-protection
// dialog 4017 (control null: the page's own). Non-zero consumes.
int FmStampDialogMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message, WPARAM wParam,
                         LPARAM lParam);
int FmMarginDialogMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message,
                          WPARAM wParam, LPARAM lParam);
int FmCopyProtectDialogMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message,
                               WPARAM wParam, LPARAM lParam);
// EnumFontFamiliesW callback (lParam: a combo box): adds every TrueType
// family whose name does not start with '@', its position as item data.
// Always answers 1 (go on).
int CALLBACK FmAddTrueTypeFont(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType, LPARAM lParam);
// Fills the font drop list combo with the screen's TrueType families and
// selects the family the 8-bit text item nameItem names; when the screen
// lacks it, the default font's family, else the first, whose name then
// goes into nameItem. The combo's own item takes the entry. Answers the
// entries listed (0: nothing selected, nothing written).
int32_t FmFillFontCombo(DriverContext* ctx, DialogRecord* page, ControlRecord* combo, uint16_t nameItem);
// A pick of the font drop list: the combo's item takes the entry, nameItem
// its text. Nothing without a selection.
void FmTakeFontComboChoice(DriverContext* ctx, DialogRecord* page, ControlRecord* combo, uint16_t nameItem);
// After a defaults button: the list shows the default font (with setting
// locks built and the default locked, the header-and-footer and
// copy-protection lists keep the font their locked item names), or its
// first entry when it lacks that family; the combo's item and nameItem
// follow. Nothing when the list is empty.
void FmResetFontCombo(DriverContext* ctx, DialogRecord* page, uint16_t nameItem, uint16_t comboId);
// A rectangle in screen coordinates made client coordinates of window.
void FmScreenToClientRect(HWND window, RECT* rect);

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
