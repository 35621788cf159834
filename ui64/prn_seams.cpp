// Steps of the entries whose own work comes with later parts of the
// interface library: what the printer set-up run installs (the model
// settings migration, the per-printer settings keys, the user lists) and the
// per-user settings of a connection. Each answers as a printer with nothing pending would, or
// its failure value, so that no caller acts on work that was not done.
//
// Reads the printer data "ClientName"; the set-up run makes its context and,
// for the driver default, hands out the model's device mode.

#include "prn.h"

// ---------------------------------------------------------------- what the set-up run calls

BOOL PrnMigrateModelSettings(HANDLE printer, uint16_t versionOnly, DriverContext* ctx) {
    (void)printer;
    (void)versionOnly;
    (void)ctx;
    return FALSE;
}

BOOL PrnInitPrinterSettings(DriverContext* ctx) {
    (void)ctx;
    return FALSE;
}

BOOL PrnCopyPrinterSettingsKeys(DriverContext* ctx, uint32_t mode, const WCHAR* value) {
    (void)ctx;
    (void)mode;
    (void)value;
    return FALSE;
}

BOOL PrnRepairUserLists(DriverContext* ctx) {
    (void)ctx;
    return FALSE;
}

BOOL PrnMigrateModelSettingsEx(HANDLE printer, uint16_t versionOnly, DriverContext* ctx, uint16_t intoContextIni) {
    (void)printer;
    (void)versionOnly;
    (void)ctx;
    (void)intoContextIni;
    return FALSE;
}

BOOL PrnSetUserJobFolders(HANDLE printer) {
    (void)printer;
    return FALSE;
}
