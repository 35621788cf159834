// Steps of the entries whose own work comes with later parts of the
// interface library: the settings preparation before an entry and its rename
// follow-up, the configuration synchronisation with a print server, the
// bidirectional query, the printer set-up
// run and what it installs, the installation INI, and the per-user settings
// of a connection. Each answers as a printer with nothing pending would, or
// its failure value, so that no caller acts on work that was not done.
//
// Reads the printer data "ClientName"; the set-up run makes its context and,
// for the driver default, hands out the model's device mode.

#include "prn.h"

BOOL PrnApplyPendingServerLists(DriverContext* ctx) {
    (void)ctx;
    return TRUE;
}

BOOL PrnIsServerKind17(HANDLE printer, const WCHAR* printerName) {
    (void)printer;
    (void)printerName;
    return FALSE;
}

BOOL PrnRunFullConfigSyncOnce(DriverContext* ctx) {
    (void)ctx;
    return FALSE;
}

// ---------------------------------------------------------------- what the set-up run calls

BOOL PrnApplyInstallDefaults(uint32_t flags, DriverContext* ctx, uint32_t batch) {
    (void)flags;
    (void)ctx;
    (void)batch;
    return FALSE;
}

BOOL PrnImportDefaultRestoreValues(const WCHAR* file, const WCHAR* section, DriverContext* ctx) {
    (void)file;
    (void)section;
    (void)ctx;
    return FALSE;
}

BOOL PrnImportFreeSizesFromRestore(const WCHAR* file, const WCHAR* section, DriverContext* ctx) {
    (void)file;
    (void)section;
    (void)ctx;
    return FALSE;
}

BOOL PrnImportStampsFromRestore(const WCHAR* file, const WCHAR* section, DriverContext* ctx) {
    (void)file;
    (void)section;
    (void)ctx;
    return FALSE;
}

BOOL PrnCorrectLocalLowSettings(HANDLE printer, const PRINTER_INFO_2W* info) {
    (void)printer;
    (void)info;
    return TRUE;
}

BOOL PrnClearServerSavedInfo(DriverContext* ctx) {
    (void)ctx;
    return FALSE;
}

