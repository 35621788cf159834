// Printer events and the driver upgrade: what the spooler reports about a
// printer's life (a connection added or removed, a printer initialised or
// deleted) and the upgrade of its driver. Each event opens the printer
// once and closes it before returning; connection events run as the
// spooler itself and give the client's identity back afterwards.
//
// The set-ups run under the settings mutex taken without a context, with
// the set-up switch raised on this thread for their duration. Writes the
// installation stamps and marks in the settings INI, the job-control
// component's fields, and the upgrade-time printer data.

#include <initializer_list>
#include <vector>

#include "prn.h"
#include "settings/stg_user_lists.h"

namespace {

// Job-control notifications of a removed connection and a deleted printer.
const DWORD kConnectionNotices[] = {2, 3, 4, 5, 8, 9, 10};
const DWORD kPrinterNotices[] = {256, 257, 258};
constexpr uint16_t kStampSetup = 1;
constexpr uint32_t kUserCodeField = 1;

HANDLE open_printer(LPWSTR name, ACCESS_MASK access) {
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    return OpenPrinterW(name, &printer, &defaults) ? printer : nullptr;
}

// The first access of the list that opens the printer; null when none does.
HANDLE open_printer_any(LPWSTR name, std::initializer_list<ACCESS_MASK> accesses) {
    for (ACCESS_MASK access : accesses)
        if (HANDLE printer = open_printer(name, access)) return printer;
    return nullptr;
}

// Whether a section of ini other than the printer's own names file as a
// value ("key=file"): a list entry another printer still uses.
bool listed_elsewhere(const WCHAR* ini, const WCHAR* printerSection, const WCHAR* file) {
    std::vector<WCHAR> names(INI_SECTION_BUFFER_SIZE);
    std::vector<WCHAR> lines(INI_SECTION_BUFFER_SIZE);
    const DWORD got = StgIniReadString(nullptr, nullptr, nullptr, names.data(), static_cast<DWORD>(names.size()), ini);
    for (const WCHAR* section = names.data(); section < names.data() + got && *section != 0;
         section += lstrlenW(section) + 1) {
        if (lstrcmpiW(section, printerSection) == 0) continue;
        const DWORD n = StgIniReadSection(section, lines.data(), static_cast<DWORD>(lines.size()), ini);
        for (const WCHAR* line = lines.data(); line < lines.data() + n && *line != 0; line += lstrlenW(line) + 1) {
            const WCHAR* eq = line;
            while (*eq != 0 && *eq != TEXT('=')) ++eq;
            if (*eq == TEXT('=') && lstrcmpiW(eq + 1, file) == 0) return true;
        }
    }
    return false;
}

// What a removed printer stored in one settings INI: the files of its preset
// and quality lists that lie in a settings directory and that no other
// printer's section names, then its own section and its default section.
void clear_printer_settings(DriverContext* ctx, const WCHAR* ini, const WCHAR* name) {
    if (GetFileAttributesW(ini) == INVALID_FILE_ATTRIBUTES) return;
    // The confinement of a list file takes the folder of the context's
    // settings INI as the user's settings folder: the INI is held while its
    // own files are judged, so that the per-user INI's copies in the user's
    // folder go too.
    WCHAR held[MAX_PATH] = {};
    if (ctx->work != nullptr) {
        lstrcpynW(held, ctx->work->settingsIniPath, MAX_PATH);
        lstrcpynW(ctx->work->settingsIniPath, ini, MAX_PATH);
    }
    WCHAR section[MAX_PATH];
    lstrcpynW(section, name, MAX_PATH);
    StgNormaliseSectionName(section);
    const struct {
        const WCHAR* count;
        const WCHAR* prefix;
        uint32_t limit;  // the entries the list has
    } lists[] = {{TEXT("Count"), TEXT("PresetList"), PRESET_SLOT_COUNT},
                 {TEXT("QualityCount"), TEXT("QualityList"), QUALITY_LIST_COUNT}};
    for (const auto& list : lists) {
        const auto count =
            static_cast<UINT>(StgBoundCount(static_cast<INT>(StgIniReadInt(section, list.count, 0, ini)), list.limit));
        for (UINT i = 0; i < count; ++i) {
            WCHAR key[64], file[MAX_PATH] = {}, canonical[MAX_PATH];
            wsprintfW(key, TEXT("%s%u"), list.prefix, i);
            StgIniReadString(section, key, TEXT(""), file, MAX_PATH, ini);
            if (file[0] != 0 && StgConfineSettingsFile(file, STG_FILE_WRITE, canonical, MAX_PATH, ctx) &&
                !listed_elsewhere(ini, section, file))
                StgDeleteFile(canonical);
        }
    }
    if (ctx->work != nullptr) lstrcpynW(ctx->work->settingsIniPath, held, MAX_PATH);
    WCHAR defaults[MAX_PATH + 16];
    wsprintfW(defaults, TEXT("%s.DefaultSection"), name);
    StgIniWriteString(name, nullptr, nullptr, ini);
    StgIniWriteString(defaults, nullptr, nullptr, ini);
}

// The event run as the spooler itself, the client's identity given back.
template <class Event>
BOOL as_spooler(Event event) {
    HANDLE token = RevertToPrinterSelf();
    const BOOL result = event();
    if (token != nullptr) ImpersonatePrinterClient(token);
    return result;
}

// The set-up of kind under the settings mutex taken without a context.
BOOL run_setup_locked(HANDLE printer, uint32_t kind) {
    PrnSetupScope setup;
    StgLockSettings(nullptr);
    const BOOL ok = PrnRunPrinterSetup(printer, nullptr, kind);
    StgUnlockSettings(nullptr);
    return ok;
}

}  // namespace

BOOL PrnPrinterEvent(LPWSTR printerName, int event, DWORD flags, LPARAM lParam) {
    (void)flags;
    (void)lParam;
    switch (event) {
        case PRINTER_EVENT_ADD_CONNECTION:
            return as_spooler([printerName] { return PrnOnAddConnection(printerName); });
        case PRINTER_EVENT_DELETE_CONNECTION:
            as_spooler([printerName] { return PrnOnDeleteConnection(printerName); });
            return TRUE;
        case PRINTER_EVENT_INITIALIZE:
            return PrnOnInitializePrinter(printerName);
        case PRINTER_EVENT_DELETE:
            PrnOnDeletePrinter(printerName);
            return TRUE;
        default:
            return TRUE;
    }
}

BOOL PrnOnAddConnection(LPWSTR printerName) {
    HANDLE printer = open_printer_any(printerName, {PRINTER_ALL_ACCESS, PRINTER_READ});
    if (printer == nullptr) return FALSE;
    // Stamps only after a set-up that ran: a failed one leaves the printer
    // unmarked, so the next entry sets it up again.
    BOOL result = run_setup_locked(printer, PRN_SETUP_CONNECTION);
    if (result && !PrnWriteInstallStamps(printer, kStampSetup, PRN_STAMP_COMMON)) result = FALSE;
    if (result) result = PrnPrepareUserSettingsDir(printer);
    if (result) result = PrnCheckUserSettingsVersion(printer, 1);
    if (result) {
        auto* info = reinterpret_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(printer, 2));
        if (info != nullptr) {
            if (PrnCopyBatchRestoreToUser(printer, info) == 1) result = FALSE;
            GlobalFree(info);
        }
    }
    ClosePrinter(printer);
    return result;
}

BOOL PrnOnDeleteConnection(LPWSTR printerName) {
    HANDLE printer = open_printer_any(printerName, {PRINTER_ALL_ACCESS, SERVER_ALL_ACCESS, PRINTER_ACCESS_USE});
    if (printer == nullptr) return FALSE;
    DriverContext* ctx = PrnCreateContextFor(PRN_CTX_EVENTS, printer, 0, nullptr);
    if (ctx != nullptr) {
        PrnJobControlConnect(ctx);
        if (ItemRecord* code = OptFindItem(ctx, ITEM_qdmUserCode)) OptSetItemText(ctx, code, TEXT(""));
        PrnSendJobItems(ctx, kUserCodeField);
        for (DWORD notice : kConnectionNotices) PrnJobControlNotify(ctx, notice);
        PrnJobControlDisconnect(ctx);
        const WCHAR* ini = OptGetSettingsIniPath(ctx);
        const WCHAR* section = OptGetPrinterName(ctx);
        if (ini != nullptr && ini[0] != 0 && section != nullptr) {
            PrnWriteBatchInstallDoneKey(ini, section, 0);
            StgIniWriteString(section, TEXT("DrvInstVersion"), TEXT(""), ini);
        }
        PrnReleaseContextFor(PRN_CTX_EVENTS, ctx);
    }
    ClosePrinter(printer);
    return TRUE;
}

BOOL PrnOnInitializePrinter(LPWSTR printerName) {
    HANDLE printer = open_printer(printerName, PRINTER_ALL_ACCESS);
    if (printer == nullptr) return FALSE;
    HANDLE token = RevertToPrinterSelf();
    BOOL result = TRUE;
    if (!PrnIsBatchInstallDone(printer)) {
        if (!StgIsWin2000OrLater()) {
            BOOL ok = FALSE;
            {
                PrnSetupScope setup;
                ok = PrnRunPrinterSetup(printer, nullptr, PRN_SETUP_INITIALIZE);
            }
            result = ok && PrnWriteInstallStamps(printer, kStampSetup, PRN_STAMP_COMMON);
        } else if (!PrnInstallIniHasSection(printer)) {
            result = run_setup_locked(printer, PRN_SETUP_INITIALIZE) &&
                     PrnWriteInstallStamps(printer, kStampSetup, PRN_STAMP_COMMON);
        }
    }
    if (token != nullptr) ImpersonatePrinterClient(token);
    ClosePrinter(printer);
    return result;
}

BOOL PrnOnDeletePrinter(LPWSTR printerName) {
    HANDLE printer = open_printer_any(printerName, {PRINTER_ALL_ACCESS, SERVER_ALL_ACCESS, PRINTER_ACCESS_USE});
    if (printer == nullptr) return FALSE;
    DriverContext* ctx = PrnCreateContextFor(PRN_CTX_EVENTS, printer, 0, nullptr);
    if (ctx != nullptr) {
        PrnJobControlConnect(ctx);
        for (DWORD notice : kPrinterNotices) PrnJobControlNotify(ctx, notice);
        PrnJobControlDisconnect(ctx);
        WCHAR name[MAX_PATH];
        lstrcpynW(name, OptGetPrinterName(ctx), MAX_PATH);
        StgLockSettings(nullptr);
        for (int kind : {0, 1}) {
            WCHAR ini[MAX_PATH];
            if (name[0] != 0 && OptBuildIniFileName(ini, nullptr, kind, printer)) clear_printer_settings(ctx, ini, name);
        }
        StgClearFlagsIniSection(ctx);
        StgUnlockSettings(nullptr);
        PrnReleaseContextFor(PRN_CTX_EVENTS, ctx);
    }
    ClosePrinter(printer);
    return TRUE;
}

BOOL PrnUpgradePrinter(DWORD level, LPBYTE info) {
    const auto* upgrade = reinterpret_cast<const DRIVER_UPGRADE_INFO_1*>(info);
    if (level != 1 || upgrade == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HANDLE printer = open_printer(upgrade->pPrinterName, PRINTER_ALL_ACCESS);
    if (printer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    BOOL result = FALSE;
    if (PrnPrepareForEntry(printer) == TRUE) {
        DriverContext* ctx = PrnCreateContextFor(PRN_CTX_EVENTS, printer, 0, nullptr);
        if (ctx != nullptr) {
            result = PrnWriteDriverFileNames(printer, ctx);
            PrnReleaseContextFor(PRN_CTX_EVENTS, ctx);
        }
    }
    ClosePrinter(printer);
    return result;
}
