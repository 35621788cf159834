// The page engine's side of the property sheets until the engine is built:
// its built-in page handler takes no message and its page adder adds no
// page, so a sheet runs with the host's frame alone. Tests put their own
// page adder in place (process state, set before a sheet runs).

#include "prn_sheets.h"

namespace {
PgAddSheetPagesFn g_addPages = nullptr;
}  // namespace

int PgSetInitialPageTexts(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                          uint64_t wParam, uint64_t lParam) {
    (void)ctx;
    (void)page;
    (void)control;
    (void)message;
    (void)wParam;
    (void)lParam;
    return 0;
}

int32_t PgAddSheetPages(DriverContext* ctx, PPROPSHEETUI_INFO info, uint32_t sheetFlags) {
    if (g_addPages != nullptr) return g_addPages(ctx, info, sheetFlags);
    return 0;
}

void PgOverrideAddSheetPages(PgAddSheetPagesFn fn) { g_addPages = fn; }
