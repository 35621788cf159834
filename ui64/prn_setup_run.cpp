// The printer set-up run: everything a printer of this driver needs before
// its settings are used, in one fixed order (data directories, the common
// settings folder, the model's files and default restore files, the
// installation INI, job control, model registration, printer data, the
// configuration synchronisation).
//
// Its context never takes the settings mutex and counts as administrator;
// the callers hold the mutex and set the set-up switch as they need, and
// write the stamps after a run that succeeded. The context is freed at the
// end, never parked.

#include <cstring>

#include "model/mdl_query.h"
#include "option/opt_checks.h"
#include "option/opt_modules.h"
#include "prn.h"
#include "prn_config_sync.h"
#include "settings/stg_bidi_flags.h"
#include "settings/stg_default_restore.h"
#include "settings/stg_user_data.h"

namespace {

PrnRunPrinterSetupFn g_setupOverride = nullptr;
PrnFetchServerDevmodeFn g_fetchOverride = nullptr;

// The font-buffer items: count, handle.
const uint16_t kFontBufferItems[][2] = {{ITEM_qdmFontTableNum, ITEM_qdmFontTable},
                                        {ITEM_qdmDeviceFontNum, ITEM_qdmDeviceFont},
                                        {ITEM_qdmOptionFontNum, ITEM_qdmOptionFont}};

// A run's kind with its marks: kinds 6 and 7 run as kind 2 with the upgrade
// or first-use mark; kind 5 as kind 0 once its context exists.
struct SetupRun {
    uint32_t kind;
    bool upgrade;
    bool firstUse;
    bool connectionKind() const { return kind == PRN_SETUP_CONNECTION; }
};

// Step 6: the default folder "_quma" of the system drive is removed only
// when the machine-wide settings location moved (kind 0 with the driver's
// "_QUMADirectory"); one client printer's own folder never removes what the
// other printers still use.
void remove_moved_default_folder(DriverContext* ctx, const SetupRun& run) {
    if (run.kind != PRN_SETUP_DRIVER_DEFAULT) return;
    if (OptGetItemValue(ctx, ITEM_wdmCustomFunc1, nullptr) == 0 && OptGetItemValue(ctx, ITEM_qdmHidden2Func7, nullptr) == 0)
        return;
    WCHAR moved[MAX_PATH + 1] = {};
    if (!StgReadDriverRegistryValue(TEXT("_QUMADirectory"), moved, sizeof moved - sizeof(WCHAR)) || moved[0] == 0) return;
    PrnRemoveDefaultSettingsDir();
}

// Step 27: what kinds 0 and 1 leave in printer data.
void write_local_printer_data(HANDLE printer, DriverContext* ctx) {
    OptQueryPrintNotification(ctx, 0);
    PrnResetJobItems(ctx, JOB_MASK_IDENTITY_AND_CODE);
    if (StgGetConfigSyncState(ctx) != 1) StgSaveItems(printer, ctx, 2, 0);
    PrnLoadDefaultFontTable(printer, ctx);
    if (OptFindItem(ctx, ITEM_qdmLockInfoLockInfo) != nullptr && PrnGetLockInfo(ctx) != 0 && OptIsDefaultLocked(ctx) &&
        ctx->work->lockDefaults != nullptr) {
        std::memcpy(ctx->work->lockDefaults, ctx->values, VALUE_BLOCK_SIZE);
        StgWriteLockDefaultData(printer, ctx);
    }
    PrnWriteDriverFileNames(printer, ctx);
    StgWriteBidiFlagData(printer, 0, ctx);
    const DWORD zero = 0;
    StgWritePrinterDataTyped(printer, &zero, sizeof zero, REG_BINARY, TEXT("BidiExFlag"));
    StgWriteBidiFuncData(printer, 0, ctx);
}

// Step 32: the packed lock groups of a client connection (items
// 10418-10425 and 10426-10433 under their group names), the resolution lock
// and the lock data.
void load_client_lock_groups(HANDLE printer, DriverContext* ctx) {
    const struct {
        uint16_t first;
        const WCHAR* group;
    } groups[] = {{ITEM_qdmLock000InfoBitDefault, TEXT("qdmLock000InfoBit")},
                  {ITEM_qdmLock001InfoBitColor, TEXT("qdmLock001InfoBit")}};
    for (const auto& g : groups) {
        ItemRecord* first = OptFindItem(ctx, g.first);
        if (first != nullptr)
            StgLoadItemGroup(printer, ctx, first, 2, 4, g.group, g.first, static_cast<uint16_t>(g.first + 7));
    }
    ItemRecord* resolution = OptFindItem(ctx, ITEM_qdmLockDstResolutionBoth);
    if (resolution != nullptr) StgReadItemPrinterData(printer, ctx, resolution, 0, nullptr);
    StgLoadLockData(printer, ctx);
    OptBroadcastModuleEvent(ctx, OPT_EVENT_APPLY_RESOLUTION_LOCK, nullptr);
    OptBroadcastModuleEvent(ctx, OPT_EVENT_APPLY_LOCKS, nullptr);
}

// The model description's driver version text ("" without one).
const WCHAR* driver_version_text(const DriverContext* ctx) {
    const ModelDescription* md = ctx->model != nullptr ? ctx->model : OptGetContextTemplate()->model;
    const WCHAR* text = md != nullptr ? md->slots[MODEL_SLOT_COMPILED_MODEL_VERSION].text : nullptr;
    return text != nullptr ? text : TEXT("");
}

BOOL run_setup(HANDLE printer, DEVMODEW* buffer, uint32_t requested) {
    SetupRun run = {requested, false, false};
    if (requested == PRN_SETUP_UPGRADE) run = {PRN_SETUP_CONNECTION, true, false};
    if (requested == PRN_SETUP_FIRST_USE) run = {PRN_SETUP_CONNECTION, false, true};

    // Only the initialisation starts from the model's defaults. Every other
    // kind sets up a printer that may be configured already (installed
    // options, locks, a server's options a synchronisation fetched): its
    // context reads the stored settings, so that saving the device items
    // below writes them back as they were.
    const uint16_t contextKind = run.kind == PRN_SETUP_INITIALIZE ? 3 : 1;
    uint16_t flags = contextKind | CTX_FLAG_NO_MUTEX | CTX_FLAG_AS_ADMIN;
    if (run.kind != PRN_SETUP_INITIALIZE) flags |= CTX_FLAG_ALL_KINDS_SETTINGS;
    DriverContext* ctx = OptCreateContextEx(printer, printer, nullptr, flags, CTX_MODE_UI, 0, nullptr);
    if (ctx == nullptr) return FALSE;
    if (run.kind == PRN_SETUP_INSTALL_KEYS) run.kind = PRN_SETUP_DRIVER_DEFAULT;
    const bool localKind = run.kind == PRN_SETUP_DRIVER_DEFAULT || run.kind == PRN_SETUP_INITIALIZE;
    const bool win2000 = StgIsWin2000OrLater() != FALSE;
    WCHAR name[MAX_PATH] = {};
    PrnGetPrinterNameInto(printer, name, MAX_PATH);

    // 3-6: data directories, the common settings folder, the device items.
    PrnApplyModelIniDataDirectory(printer, name, ctx);
    PrnApplyInstallIniDataDirectory(printer, name);
    if (win2000 && !PrnCreateCommonSettingsDir(ctx)) {
        // No folder of its own (a link in its place): the set-up writes no
        // settings and answers so.
        const DWORD error = GetLastError();
        OptReleaseContext(ctx, 5);
        SetLastError(error);
        return FALSE;
    }
    OptResetItemToDefault(ctx, OptFindItem(ctx, ITEM_wdmCustomFunc1));
    StgSaveItems(printer, ctx, 2, 4);
    if (win2000 && !run.upgrade) remove_moved_default_folder(ctx, run);

    // 7-14.
    bool packageInstall = PrnInstallIniHasKeys(name) != 0;
    PrnRunExpandFilePrograms(ctx, nullptr);
    OptSetItemValue(ctx, ITEM_qdmOSKind, win2000 ? 2 : 1);
    if (!run.connectionKind()) PrnWriteHelpFileName(ctx);
    PrnApplyInstallLocaleDefaults(ctx);
    // The upgrade kind runs at a user's entry (a terminal-server user's
    // first one among them), after the printer's own set-up carried the
    // model's lists into the machine's shared file: it only fills keys that
    // file lacks. (A model INI that names no list version leaves none in
    // the shared file, so its full migration would run again at every such
    // entry and put the model's values back over what an administrator set
    // there.)
    if (run.upgrade)
        PrnFillCommonModelSettings(printer, ctx);
    else
        PrnMigrateModelSettings(printer, 0, ctx);
    if (!run.connectionKind()) {
        PrnWritePrinterNameData(printer);
        PrnWriteDriverNameData(printer);
        PrnEnsureDefaultFontTable(printer, ctx);
    }
    StgClearFlagsIniSection(ctx);

    // 15-24: the model's files, job control, the installation INI.
    bool jobConnected = false;
    if (PrnInstallModelFiles(ctx, 0)) {
        PrnJobControlNoOp(ctx);
        PrnJobControlSendItems(ctx, JOB_MASK_DRIVER);
        if (run.connectionKind() && !run.upgrade) {
            PrnJobControlConnect(ctx);
            PrnClearJobItems(ctx, 0x9E);
            PrnJobControlDisconnect(ctx);
        }
        if (PrnContextInstallIniHasKeys(ctx)) {
            PrnJobControlConnect(ctx);
            jobConnected = true;
        }
        const bool applied = PrnApplyInstallIni(ctx) && PrnApplyInstallDefaults(0, ctx, run.upgrade ? 1 : 0);
        if (!applied) {
            // The presets the model's default restore file lists get their
            // per-user copies now: a list entry whose file does not exist
            // would be dropped, with a warning, the first time it is used.
            PrnApplyModelDefaultRestore(PRESET_INST_REBUILD, static_cast<int32_t>(run.kind), ctx);
            packageInstall = false;
        }
        PrnCopyPrinterSettingsKeys(ctx, 0, 0);
        WCHAR settings[MAX_PATH];
        lstrcpynW(settings, OptGetSettingsIniPath(ctx), MAX_PATH);
        if (packageInstall) StgIniWriteString(name, TEXT("PackInstallDone"), TEXT("1"), settings);
        if (run.connectionKind() && !run.upgrade)
            StgIniWriteString(name, TEXT("DrvInstVersion"), driver_version_text(ctx), settings);
        if (localKind) {
            if (!StgIsClientConnection(ctx)) PrnRegisterModels(ctx);
        } else {
            ModuleEventSetupKind second = {run.kind, 0};
            OptBroadcastModuleEvent(ctx, OPT_EVENT_SETUP_SECOND_STEP, &second);
            if (second.answer == 1) PrnRegisterModels(ctx);
        }
    }
    if (jobConnected) PrnJobControlDisconnect(ctx);

    // 25-33.
    PrnRepairUserLists(ctx);
    OptBroadcastModuleEvent(ctx, OPT_EVENT_SETUP_DEFAULTS_APPLIED, nullptr);
    if (localKind) write_local_printer_data(printer, ctx);
    if (!run.upgrade) PrnWriteLogFileName(!run.connectionKind(), ctx);
    if (run.kind == PRN_SETUP_DRIVER_DEFAULT && buffer != nullptr) {
        PrnInitEnvironmentFlags(ctx);
        // The font buffers are named by handles of this process's table: a
        // device mode handed out carries none (its reader loads its own).
        for (const uint16_t* pair : kFontBufferItems) {
            OptReleaseBuffer(OptValueAsU32(OptGetItemValue(ctx, pair[1], nullptr)));
            OptSetItemValue(ctx, pair[1], 0);
            OptSetItemValue(ctx, pair[0], 0);
        }
        std::memcpy(buffer, ctx->values, OptGetDevmodeSize());
    }
    PrnResetCommonSettingsSecurity(ctx);
    if (!run.upgrade) {
        if (run.kind == PRN_SETUP_INITIALIZE) {
            PrnRunConfigSyncForFeature(7, nullptr, ctx);
        } else if (run.connectionKind() && !run.firstUse && OptTestFeatureBit(7) && StgGetConfigSyncState(ctx) == 1) {
            PrnClearServerSavedInfo(ctx);
        }
    }
    if (run.connectionKind() && !run.upgrade && OptFindItem(ctx, ITEM_qdmLockInfoLockInfo) != nullptr &&
        StgIsClientConnection(ctx))
        load_client_lock_groups(printer, ctx);
    // Freed at once with its font buffers, never parked.
    OptReleaseContext(ctx, 5);
    return TRUE;
}

}  // namespace

void PrnOverrideSetupSeams(PrnRunPrinterSetupFn setup, PrnFetchServerDevmodeFn fetch) {
    g_setupOverride = setup;
    g_fetchOverride = fetch;
}

BOOL PrnRunPrinterSetup(HANDLE printer, DEVMODEW* buffer, uint32_t kind) {
    if (g_setupOverride != nullptr) return g_setupOverride(printer, buffer, kind);
    return run_setup(printer, buffer, kind);
}

BOOL PrnFetchServerDevmode(DriverContext* ctx, DEVMODEW* out, uint8_t* serverKind) {
    if (g_fetchOverride != nullptr) return g_fetchOverride(ctx, out, serverKind);
    return PrnFetchServerDevmodeFromServer(ctx, out, serverKind);
}
