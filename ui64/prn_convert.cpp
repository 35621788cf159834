// Device-mode conversion: DrvConvertDevMode as the spooler and a print
// server's configuration module call it. The standard conversions copy
// between the layouts of this driver's versions; the driver default hands
// out the printer's device mode, running the first-use set-up of a local
// printer under the settings mutex; a conversion of a printer that already
// has settings on this machine brings those settings forward. The driver
// default, which the spooler keeps as the printer's, holds no password.
//
// The device modes are outside input: each is read within its own dmSize +
// dmDriverExtra, the output within the needed size the caller gives; a
// device mode fetched from a print server is taken only with this driver's
// sizes (220 + 1016). Opens the printer by name and closes it before
// returning; the set-up switch is raised only around the set-up paths.

#include <cstring>

#include "model/mdl_query.h"
#include "option/opt_devmode.h"
#include "option/opt_helpers.h"
#include "option/opt_private_devmode.h"
#include "option/opt_undo.h"
#include "prn.h"
#include "settings/stg_restore.h"
#include "settings/stg_secrets.h"

namespace {

// The NT 3.51 layout.
constexpr WORD kSize351 = DEVMODE_NT351_SIZE;
constexpr WORD kSpecVersion351 = DEVMODE_NT351_SPEC_VERSION;
constexpr WORD kDriverVersion351 = DEVMODE_NT351_DRIVER_VERSION;
constexpr LONG kNeeded351 = kSize351 + PRIVATE_DEVMODE_SIZE;  // 1204
constexpr LONG kNeededDefault = DEVMODE_FULL_SIZE;            // 1236

// Answers of PrnConvertDevmodeStandard.
constexpr int kFailed = 0;
constexpr int kConverted = 1;
constexpr int kContinue = 2;

// Merge flags of the conversion's merges; the stamp types.
constexpr uint32_t kConvertMergeFlags = 0x4000008;
constexpr uint16_t kStampSetup = 1;
constexpr uint16_t kStampRefresh = 2;
constexpr uint16_t kStampInstallKeys = 3;
constexpr uint16_t kServerKindClient = 17;
constexpr uint16_t kLockFeature = 2;
constexpr DWORD kSaveFlags = STG_SAVE_FORCE | STG_SAVE_CUSTOM_FUNCS;  // 0x80000004

// The name holds the text (same case).
bool contains(const WCHAR* name, const WCHAR* text) {
    if (name == nullptr) return false;
    for (const WCHAR* p = name; *p != 0; ++p) {
        size_t i = 0;
        while (text[i] != 0 && p[i] == text[i]) ++i;
        if (text[i] == 0) return true;
    }
    return false;
}

size_t devmode_bytes(const DEVMODEW* dm) {
    return dm == nullptr ? 0 : static_cast<size_t>(dm->dmSize) + dm->dmDriverExtra;
}

// The printer opened by name with the access, or null.
HANDLE open_printer(LPWSTR name, ACCESS_MASK access) {
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    return OpenPrinterW(name, &printer, &defaults) ? printer : nullptr;
}

// The context's device mode copied into the caller's output, whose header
// stays (the output holds outBytes).
void copy_into_output(const DriverContext* ctx, DEVMODEW* out, size_t outBytes) {
    OptCopyDevmode(reinterpret_cast<const DEVMODEW*>(ctx->values), DEVMODE_FULL_SIZE, out, outBytes);
}

// A server's device mode is taken only with this driver's sizes.
bool server_devmode_usable(const DEVMODEW* dm) {
    return dm->dmSize == PUBLIC_DEVMODE_SIZE && dm->dmDriverExtra == PRIVATE_DEVMODE_SIZE;
}

// What a printer the server synchronises gets: the server's device mode by
// its version class (the set-up already wrote the model's into out).
// Answers the server kind (0 when nothing was fetched); -1 when the buffer
// or the context cannot be had.
int32_t apply_server_devmode(LPWSTR name, HANDLE printer, DEVMODEW* out) {
    auto* fetched = static_cast<DEVMODEW*>(OptAllocZeroed(DEVMODE_FULL_SIZE));
    if (fetched == nullptr) return -1;
    DriverContext* ctx = PrnCreateContextFor(PRN_CTX_CONVERT_SETUP, printer, 0, nullptr);
    if (ctx == nullptr) {
        GlobalFree(fetched);
        return -1;
    }
    uint8_t kind = 0;
    if (PrnFetchServerDevmode(ctx, fetched, &kind)) {
        if (!server_devmode_usable(fetched)) {
            // Not this driver's device mode: the model's defaults stand.
            OptInitDevmodeFromModel(ctx);
            std::memcpy(out, ctx->values, DEVMODE_FULL_SIZE);
        } else {
            switch (StgCompareDevmodeVersion(fetched, ctx)) {
                case 1: {
                    LONG needed = kNeededDefault;
                    if (PrnConvertDevmodeStandard(name, fetched, reinterpret_cast<DEVMODEW*>(ctx->values), &needed,
                                                  CDM_CONVERT) == kConverted) {
                        StgUpgradeDevmode(fetched, ctx);
                        PrnMergeIncomingDevmode(ctx, nullptr, kConvertMergeFlags);
                        std::memcpy(out, ctx->values, DEVMODE_FULL_SIZE);
                    }
                    break;
                }
                case 2:
                    break;
                default:
                    std::memcpy(out, fetched, DEVMODE_FULL_SIZE);
                    break;
            }
        }
    } else {
        kind = 0;
    }
    // The driver default becomes the printer's default device mode, which
    // every user of the printer reads: whatever the set-up or a server put
    // there, it keeps no password.
    StgClearSecretItems(ctx, reinterpret_cast<uint8_t*>(out), DEVMODE_FULL_SIZE);
    PrnReleaseContextFor(PRN_CTX_CONVERT_SETUP, ctx);
    GlobalFree(fetched);
    return kind;
}

// CDM_DRIVER_DEFAULT after the standard step: out holds 1236 bytes.
BOOL driver_default(LPWSTR name, DEVMODEW* out) {
    HANDLE printer = open_printer(name, PRINTER_READ);
    if (printer == nullptr) return FALSE;
    if (!StgQueryClientConnection(printer)) {
        ClosePrinter(printer);
        printer = open_printer(name, PRINTER_ALL_ACCESS);
        if (printer == nullptr) return FALSE;
    }
    BOOL result = FALSE;
    {
        PrnSetupScope setup;
        if (StgQueryClientConnection(printer) || (PrnIsBatchInstallDone(printer) && PrnPrinterHasDevmode(printer))) {
            DriverContext* ctx = PrnCreateContextFor(PRN_CTX_CONVERT_INSTALLED, printer, 0, nullptr);
            if (ctx != nullptr) {
                OptInitDevmodeFromModel(ctx);
                std::memcpy(out, ctx->values, DEVMODE_FULL_SIZE);
                PrnReleaseContextFor(PRN_CTX_CONVERT_INSTALLED, ctx);
                result = TRUE;
            }
            ClosePrinter(printer);
            return result;
        }
        StgLockSettings(nullptr);
        const BOOL setUp = PrnRunPrinterSetup(printer, out, PRN_SETUP_DRIVER_DEFAULT);
        StgUnlockSettings(nullptr);
        if (!setUp) {
            ClosePrinter(printer);
            return FALSE;
        }
    }
    const int32_t kind = apply_server_devmode(name, printer, out);
    if (kind >= 0) {
        const bool client = contains(name, TEXT("\\Client"));
        const uint16_t place = client || kind == kServerKindClient ? PRN_STAMP_COMMON : PRN_STAMP_COMMON_FIRST;
        result = PrnWriteInstallStamps(printer, kStampSetup, place);
    }
    ClosePrinter(printer);
    return result;
}

// The printer named is a connection to a print server.
BOOL is_server_printer_by_name(LPWSTR name) {
    HANDLE printer = open_printer(name, PRINTER_READ);
    if (printer == nullptr) return FALSE;
    const BOOL client = StgQueryClientConnection(printer);
    ClosePrinter(printer);
    return client;
}

// The device-mode class 1 refresh of the settings; out holds outBytes.
void refresh_older_settings(HANDLE printer, DriverContext* ctx, const DEVMODEW* in, DEVMODEW* out, size_t outBytes) {
    if (!StgIsClientConnection(ctx)) PrnRefreshModelRegistration(ctx);
    OptCopyDevmode(out, outBytes, reinterpret_cast<DEVMODEW*>(ctx->values), DEVMODE_FULL_SIZE);
    PrnInstallModelFiles(ctx, PRN_INSTALL_MODEL_FILES_REFRESH);
    OptPrepareChapterData(ctx);
    OptSetItemValueOrText(ctx, ITEM_wdmCustomFunc1, MdlGetFeatureDefault(ITEM_wdmCustomFunc1, ctx));
    StgSaveItems(printer, ctx, VALUE_SECTION_PRINTER, kSaveFlags);
    StgUpgradeDevmode(in, ctx);
    OptQueryPrintNotification(ctx, 1);
    PrnMergeIncomingDevmode(ctx, nullptr, kConvertMergeFlags);
    PrnInitPrinterSettings(ctx);
    copy_into_output(ctx, out, outBytes);
    PrnMigrateModelSettings(printer, 1, ctx);
    PrnResetCommonSettingsSecurity(ctx);
    if (OptIsFeatureBuilt(ctx, kLockFeature, 0) && PrnGetLockInfo(ctx) != 0 && OptIsDefaultLocked(ctx))
        StgSyncLockDefaults(ctx);
}

// Any other class: the model's files and settings brought forward.
void refresh_settings(HANDLE printer, DriverContext* ctx) {
    if (!StgIsClientConnection(ctx)) PrnRefreshModelRegistration(ctx);
    PrnInstallModelFiles(ctx, PRN_INSTALL_MODEL_FILES_REFRESH);
    PrnMigrateModelSettings(printer, 1, ctx);
    OptSetItemValueOrText(ctx, ITEM_wdmCustomFunc1, MdlGetFeatureDefault(ITEM_wdmCustomFunc1, ctx));
    StgSaveItems(printer, ctx, VALUE_SECTION_PRINTER, kSaveFlags);
    PrnResetCommonSettingsSecurity(ctx);
}

// After a successful CDM_CONVERT: out holds outBytes.
BOOL settings_upgrade(LPWSTR name, const DEVMODEW* in, DEVMODEW* out, size_t outBytes) {
    const int versionClass = StgCompareDevmodeVersion(in, nullptr);
    HANDLE printer = open_printer(name, is_server_printer_by_name(name) ? PRINTER_READ : PRINTER_ALL_ACCESS);
    if (printer == nullptr) return FALSE;
    auto* path = static_cast<WCHAR*>(OptAllocZeroed(MAX_PATH * sizeof(WCHAR)));
    if (path == nullptr) {
        ClosePrinter(printer);
        return FALSE;
    }
    BOOL result = FALSE;
    DriverContext* ctx = nullptr;
    uint16_t stamp = kStampRefresh;
    if (OptBuildIniFileName(path, nullptr, 0, printer) && path[0] != 0 &&
        GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
        result = TRUE;  // no settings here: the plain conversion stands
        goto done;
    }
    {
        PrnSetupScope setup;
        ctx = PrnCreateContextFor(PRN_CTX_CONVERT_SETUP, printer, 0, nullptr);
        if (ctx == nullptr) goto done;
        PrnRefreshJobControlUserCode(ctx);
        PrnWritePrinterNameData(printer);
        if (PrnInstallIniHasKeys(name) || PrnModelIniHasInstallKeys(name, printer)) {
            if (!PrnRunPrinterSetup(printer, out, PRN_SETUP_INSTALL_KEYS)) goto done;
            stamp = kStampInstallKeys;
        } else if (versionClass == 1) {
            refresh_older_settings(printer, ctx, in, out, outBytes);
        } else if (versionClass == 2) {
            if (!PrnRunPrinterSetup(printer, out, PRN_SETUP_INITIALIZE)) goto done;
            if (out != nullptr) {
                OptInitDevmodeFromModel(ctx);
                OptQueryPrintNotification(ctx, 0);
                copy_into_output(ctx, out, outBytes);
            }
            stamp = kStampSetup;
        } else {
            refresh_settings(printer, ctx);
        }
    }
    result = PrnWriteInstallStamps(printer, stamp, PRN_STAMP_COMMON);
done:
    if (ctx != nullptr) PrnReleaseContextFor(PRN_CTX_CONVERT_SETUP, ctx);
    GlobalFree(path);
    ClosePrinter(printer);
    return result;
}

// CDM_CONVERT351 into out (room for kNeeded351 bytes checked): the header
// of the NT 3.51 layout promises 1016 private bytes, so only an input with a
// whole private part converts. The layout is made aside and copied out
// whole; on failure out is untouched (ERROR_INVALID_PARAMETER).
int convert_351(const DEVMODEW* in, DEVMODEW* out, PLONG cbNeeded) {
    if (in == nullptr || in->dmDriverExtra != PRIVATE_DEVMODE_SIZE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return kFailed;
    }
    alignas(DEVMODEW) uint8_t staged[kNeeded351] = {};
    auto* made = reinterpret_cast<DEVMODEW*>(staged);
    made->dmSpecVersion = kSpecVersion351;
    made->dmSize = kSize351;
    made->dmDriverVersion = kDriverVersion351;
    made->dmDriverExtra = PRIVATE_DEVMODE_SIZE;
    if (OptCopyDevmode(in, devmode_bytes(in), made, kNeeded351) != kNeeded351) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return kFailed;
    }
    std::memcpy(out, staged, kNeeded351);
    *cbNeeded = kNeeded351;
    return kConverted;
}

}  // namespace

int PrnConvertDevmodeStandard(LPWSTR printerName, const DEVMODEW* in, DEVMODEW* out, PLONG cbNeeded, DWORD fMode) {
    (void)printerName;
    if (cbNeeded == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return kFailed;
    }
    switch (fMode) {
        case CDM_CONVERT: {
            const LONG room = *cbNeeded;
            if (out != nullptr && room >= static_cast<LONG>(offsetof(DEVMODEW, dmFields)) &&
                devmode_bytes(out) <= static_cast<size_t>(room) &&
                OptCopyDevmode(in, devmode_bytes(in), out, static_cast<size_t>(room)) > 0) {
                *cbNeeded = static_cast<LONG>(devmode_bytes(out));
                return kConverted;
            }
            SetLastError(ERROR_INVALID_PARAMETER);
            return kFailed;
        }
        case CDM_CONVERT351:
            if (out == nullptr || *cbNeeded < kNeeded351) {
                *cbNeeded = kNeeded351;
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return kFailed;
            }
            return convert_351(in, out, cbNeeded);
        case CDM_DRIVER_DEFAULT:
            if (out == nullptr || *cbNeeded < kNeededDefault) {
                *cbNeeded = kNeededDefault;
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return kFailed;
            }
            *cbNeeded = kNeededDefault;
            return kContinue;
        default:
            return kContinue;
    }
}

BOOL PrnConvertDevMode(LPWSTR printerName, PDEVMODEW in, PDEVMODEW out, PLONG cbNeeded, DWORD fMode) {
    const int answer = PrnConvertDevmodeStandard(printerName, in, out, cbNeeded, fMode);
    if (answer == kContinue && fMode == CDM_DRIVER_DEFAULT) return driver_default(printerName, out);
    if (answer == kConverted && fMode == CDM_CONVERT)
        return settings_upgrade(printerName, in, out, static_cast<size_t>(*cbNeeded));
    return answer == kConverted;
}

int PrnCopyDevmodeSized(const DEVMODEW* source, const DEVMODEW* templ, DEVMODEW* destination) {
    if (destination == nullptr) return -1;
    if (source == nullptr) return 0;
    if (templ == nullptr) {
        std::memcpy(destination, source, devmode_bytes(source));
        return 1;
    }
    const DEVMODEW* bySize = templ->dmSize < source->dmSize ? templ : source;
    const DEVMODEW* byExtra = templ->dmDriverExtra < source->dmDriverExtra ? templ : source;
    // A template too short to be a device mode makes no header.
    if (bySize->dmSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) return 0;
    destination->dmSpecVersion = bySize->dmSpecVersion;
    destination->dmSize = bySize->dmSize;
    destination->dmDriverVersion = byExtra->dmDriverVersion;
    destination->dmDriverExtra = byExtra->dmDriverExtra;
    return OptCopyDevmode(source, devmode_bytes(source), destination, devmode_bytes(destination)) > 0 ? 1 : 0;
}
