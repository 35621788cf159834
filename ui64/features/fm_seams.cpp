// Interim bodies of the feature pages still being built: each answers as if
// the page were not there (nothing consumed, nothing claimed), so the engine
// and the shared handlers behave as before. One group per page family.

#include "fm.h"
#include "pg_controls.h"
#include "pg_draw.h"
#include "pg_file_dialog.h"
#include "option/opt_mod_handlers.h"

// ==== stamps
int FmStampUiHandler(DriverContext*, DialogRecord*, ControlRecord*, uint32_t, uint64_t, uint64_t, void*) { return 0; }
int FmStampNotify(DriverContext*, uint32_t, void*, void*) { return 0; }

// ==== overlays
int32_t PgDrawWatermarkPreview(DriverContext*, ControlRecord*, int32_t, int32_t, HDC, RECT*) { return 0; }
int32_t PgDrawCopyProtectPreview(DriverContext*, ControlRecord*, int32_t, int32_t, HDC, RECT*) { return 0; }

// ==== colour-matching profiles and quality sets
int FmProfileAction(DriverContext* ctx, uint16_t action, void* state) { return OptCmmModuleOnAction(ctx, action, state); }
int FmProfileUiHandler(DriverContext*, DialogRecord*, ControlRecord*, uint32_t, uint64_t, uint64_t, void*) { return 0; }
UINT_PTR CALLBACK FmProfileDialogHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return PgFileDialogHook(dialog, message, wParam, lParam);
}
int FmCheckIccProfileHeader(const WCHAR*) { return 0; }

// ==== custom paper sizes
int FmFreeSizeAction(DriverContext*, uint16_t, void*) { return 0; }
int FmFreeSizeUiHandler(DriverContext*, DialogRecord*, ControlRecord*, uint32_t, uint64_t, uint64_t, void*) { return 0; }

// ==== settings summary
int FmSummaryUiHandler(DriverContext*, DialogRecord*, ControlRecord*, uint32_t, uint64_t, uint64_t, void*) { return 0; }
void FmBuildSummaryText(DriverContext*, DialogRecord*, ControlRecord*) {}
