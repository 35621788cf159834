// The page engine's side of the property sheets until the engine is built:
// its page adder adds no page, so a sheet runs with the host's frame alone.
// Tests put their own page adder in place (process state, set before a
// sheet runs).

#include "prn_sheets.h"

namespace {
PgAddSheetPagesFn g_addPages = nullptr;
}  // namespace

int32_t PgAddSheetPages(DriverContext* ctx, PPROPSHEETUI_INFO info, uint32_t sheetFlags) {
    if (g_addPages != nullptr) return g_addPages(ctx, info, sheetFlags);
    return 0;
}

void PgOverrideAddSheetPages(PgAddSheetPagesFn fn) { g_addPages = fn; }
