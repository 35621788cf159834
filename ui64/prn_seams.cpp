// Steps of the entries whose own work comes with later parts of the
// interface library: the settings preparation before an entry and its rename
// follow-up, the configuration synchronisation with a print server, the
// bidirectional query, the document sheet's callback, the printer set-up
// run and what it installs, the installation INI, and the per-user settings
// of a connection. Each answers as a printer with nothing pending would, or
// its failure value, so that no caller acts on work that was not done.
//
// Reads the printer data "ClientName"; the set-up run makes its context and,
// for the driver default, hands out the model's device mode.

#include <cstring>

#include "prn.h"

BOOL PrnPreparePrinterSettings(HANDLE printer, uint32_t mode, const PRINTER_INFO_2W* info) {
    (void)printer;
    (void)mode;
    (void)info;
    return TRUE;
}

BOOL PrnPrepareForEntry(HANDLE printer) { return PrnPreparePrinterSettings(printer, 1, nullptr); }

BOOL PrnFollowPrinterRename(DriverContext* ctx) {
    (void)ctx;
    return TRUE;
}

BOOL PrnApplyPendingServerLists(DriverContext* ctx) {
    (void)ctx;
    return TRUE;
}

BOOL PrnDecideBidiConfiguration(DriverContext* ctx, HWND window) {
    (void)ctx;
    (void)window;
    return TRUE;
}

BOOL PrnQueryDeviceNoUi(DriverContext* ctx) {
    (void)ctx;
    return FALSE;
}

BOOL PrnHasClientNameData(HANDLE printer) {
    WCHAR name[MAX_PATH + 1] = {};
    DWORD type = 0;
    if (!StgReadPrinterData(printer, name, sizeof name - sizeof(WCHAR), u"ClientName", nullptr, &type)) return FALSE;
    return (type == REG_SZ || type == REG_EXPAND_SZ) && name[0] != 0;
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

LONG PrnRunDocumentSheetReason(PPROPSHEETUI_INFO info, DOCUMENTPROPERTYHEADER* header) {
    (void)info;
    (void)header;
    return -1;
}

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

void PrnApplyInstallLocaleDefaults(DriverContext* ctx) { (void)ctx; }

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

BOOL PrnApplyInstallDefaults(uint32_t flags, DriverContext* ctx, uint32_t batch) {
    (void)flags;
    (void)ctx;
    (void)batch;
    return FALSE;
}

BOOL PrnClearServerSavedInfo(DriverContext* ctx) {
    (void)ctx;
    return FALSE;
}

// ---------------------------------------------------------------- per-user settings of a connection

BOOL PrnPrepareUserSettingsDir(HANDLE printer) {
    (void)printer;
    return FALSE;
}

BOOL PrnCheckUserSettingsVersion(HANDLE printer, uint16_t state) {
    (void)printer;
    (void)state;
    return FALSE;
}

int PrnCopyBatchRestoreToUser(HANDLE printer, const PRINTER_INFO_2W* info) {
    (void)printer;
    (void)info;
    return 1;
}
