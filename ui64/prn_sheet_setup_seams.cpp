// Steps of the set-up and device-communication work that the property
// sheets call, until that work replaces them: no tray marker is set and no
// device-default trays are pending, the printer is not queried, no preset
// package is waiting, and nothing is exported.

#include "prn_sheets.h"

BOOL PrnIsBidiExFlagSet(DriverContext* ctx) {
    (void)ctx;
    return FALSE;
}

BOOL PrnSetBidiExFlag(DriverContext* ctx) {
    (void)ctx;
    return FALSE;
}

void PrnApplyDeviceDefaultTrays(DriverContext* ctx) { (void)ctx; }

BOOL PrnQueryDeviceThroughModules(DriverContext* ctx, HWND owner) {
    (void)ctx;
    (void)owner;
    return FALSE;
}

BOOL PrnRefreshPresetsAfterPackage(DriverContext* ctx, uint32_t mode) {
    (void)ctx;
    (void)mode;
    return TRUE;
}

BOOL PrnExportDeviceSetupToDefaultRst(DriverContext* ctx) {
    (void)ctx;
    return FALSE;
}
