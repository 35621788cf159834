// Interim bodies of the feature pages still being built: each answers as if
// the page were not there (nothing consumed, nothing claimed), so the engine
// and the shared handlers behave as before. One group per page family.

#include "fm.h"
#include "pg_controls.h"
#include "pg_draw.h"
#include "pg_file_dialog.h"
#include "option/opt_mod_handlers.h"

// ==== presets
int FmPresetUiHandler(DriverContext*, DialogRecord*, ControlRecord*, uint32_t, uint64_t, uint64_t, void*) { return 0; }
int FmPresetNotify(DriverContext*, uint32_t, void*, void*) { return 0; }
int32_t FmSelectPresetSlotByName(DriverContext*, HWND, int32_t) { return -1; }

