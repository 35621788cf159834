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

// ---------------------------------------------------------------- the printer set-up

namespace {
PrnRunPrinterSetupFn g_setupOverride = nullptr;
PrnFetchServerDevmodeFn g_fetchOverride = nullptr;
}  // namespace

void PrnOverrideSetupSeams(PrnRunPrinterSetupFn setup, PrnFetchServerDevmodeFn fetch) {
    g_setupOverride = setup;
    g_fetchOverride = fetch;
}

BOOL PrnRunPrinterSetup(HANDLE printer, DEVMODEW* buffer, uint32_t kind) {
    if (g_setupOverride != nullptr) return g_setupOverride(printer, buffer, kind);
    // Kind 1 builds its values from the model; the others from what is
    // stored. The context never takes the mutex and counts as administrator.
    const uint16_t contextKind = kind == PRN_SETUP_INITIALIZE ? 3 : 1;
    uint16_t flags = contextKind | CTX_FLAG_NO_MUTEX | CTX_FLAG_AS_ADMIN;
    if (kind == PRN_SETUP_INSTALL_KEYS) flags |= CTX_FLAG_ALL_KINDS_SETTINGS;
    DriverContext* ctx = OptCreateContextEx(printer, printer, nullptr, flags, CTX_MODE_UI, 0, nullptr);
    if (ctx == nullptr) return FALSE;
    if ((kind == PRN_SETUP_DRIVER_DEFAULT || kind == PRN_SETUP_INSTALL_KEYS) && buffer != nullptr) {
        PrnInitEnvironmentFlags(ctx);
        std::memcpy(buffer, ctx->values, OptGetDevmodeSize());
    }
    OptReleaseContext(ctx, 1);
    return TRUE;
}

BOOL PrnFetchServerDevmode(DriverContext* ctx, DEVMODEW* out, uint8_t* serverKind) {
    if (g_fetchOverride != nullptr) return g_fetchOverride(ctx, out, serverKind);
    return FALSE;
}

BOOL PrnMigrateModelSettings(HANDLE printer, uint16_t versionOnly, DriverContext* ctx) {
    (void)printer;
    (void)versionOnly;
    (void)ctx;
    return FALSE;
}

BOOL PrnInstallModelFiles(DriverContext* ctx, uint32_t flags) {
    (void)ctx;
    (void)flags;
    return FALSE;
}

BOOL PrnInitPrinterSettings(DriverContext* ctx) {
    (void)ctx;
    return FALSE;
}

BOOL PrnRefreshModelRegistration(DriverContext* ctx) {
    (void)ctx;
    return FALSE;
}

// ---------------------------------------------------------------- the installation INI

BOOL PrnInstallIniHasKeys(const WCHAR* printerName) {
    (void)printerName;
    return FALSE;
}

BOOL PrnModelIniHasInstallKeys(const WCHAR* printerName, HANDLE printer) {
    (void)printerName;
    (void)printer;
    return FALSE;
}

BOOL PrnInstallIniHasSection(HANDLE printer) {
    (void)printer;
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
