// Steps of the default restore files that the property sheets call, until
// that work replaces them: no preset package is waiting, and nothing is
// exported.

#include "prn_sheets.h"

BOOL PrnRefreshPresetsAfterPackage(DriverContext* ctx, uint32_t mode) {
    (void)ctx;
    (void)mode;
    return TRUE;
}

BOOL PrnExportDeviceSetupToDefaultRst(DriverContext* ctx) {
    (void)ctx;
    return FALSE;
}
