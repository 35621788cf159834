// The installation INI "QUMA.ini" of the system directory: what an outside
// installer presets for a printer before its first use, read from the
// printer's section and consumed (every key read is deleted afterwards).
//
// Reads and rewrites the installation INI and the printer's section of the
// model INI (data-directory and spool keys, deleted with the file's
// last-write time put back); writes the user-code INI of the common settings
// directory, the driver's registry values "_QUMADirectory" and
// "SpoolDirectory", the printer data "_QUMADirectoryClient",
// "SpoolDirectory" and "BatchInstallDone", and the identity items handed to
// the job-control component. The identity values reach printer data only
// sealed, and only until the first context of the printer has handed them
// over (PrnHandOverInstallIdentity), which deletes them; a process that may
// not delete them hands over once and leaves a line for the debugger. Runs
// inside a set-up run; takes only the lock of the list of printers whose
// hand-over could not finish in this process.

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "debugapi.h"
#include "model/mdl_build.h"
#include "option/opt_park.h"
#include "prn.h"
#include "settings/stg_default_restore.h"
#include "settings/stg_user_data.h"

namespace {

constexpr WCHAR kInstallIniName[] = TEXT("QUMA.ini");
constexpr WCHAR kAbsent[] = TEXT("*");

// Authentication flags of the work area (installAuthFlags).
constexpr uint8_t AUTH_MODE_GIVEN = 0x01;
constexpr uint8_t AUTH_SECURE_GIVEN = 0x02;
[[maybe_unused]] constexpr uint8_t AUTH_KEY_GIVEN = 0x04;
constexpr uint8_t AUTH_KEY_CLEARED = 0x08;
[[maybe_unused]] constexpr uint8_t AUTH_USER_GIVEN = 0x10;
constexpr uint8_t AUTH_USER_CLEARED = 0x20;

// Job-control field bits.
constexpr uint32_t FIELD_USER_CODE = 0x0001;
constexpr uint32_t FIELD_OWNER = 0x0002;
constexpr uint32_t FIELD_USER_ID = 0x0008;
constexpr uint32_t FIELD_AUTH_USER = 0x0800;
constexpr uint32_t FIELD_NETWORK_KEY = 0x2000;

bool is_absent(const WCHAR* value) { return lstrcmpW(value, kAbsent) == 0; }

// A key read with "*" as its default: absent ("*"), present and empty, or a
// value. cch counts the terminator.
void read_key(const WCHAR* file, const WCHAR* section, const WCHAR* key, WCHAR* out, DWORD cch) {
    StgIniReadString(section, key, kAbsent, out, cch, file);
}

void delete_key(const WCHAR* file, const WCHAR* section, const WCHAR* key) {
    StgIniWriteString(section, key, nullptr, file);
}

// The ANSI form of text is at most maxBytes bytes and, when asked, letters
// and digits only.
bool ansi_fits(const WCHAR* text, int maxBytes, bool alphanumeric) {
    char ansi[4 * 260 + 1] = {};
    if (lstrlenW(text) > 260) return false;
    MdlWideToAnsi(ansi, text, static_cast<int>(sizeof ansi));
    if (static_cast<int>(std::strlen(ansi)) > maxBytes) return false;
    return !alphanumeric || MdlIsAlphanumeric(ansi) != 0;
}

void set_text(DriverContext* ctx, uint16_t id, const WCHAR* text) {
    ItemRecord* item = OptFindItem(ctx, id);
    if (item != nullptr) OptSetItemText(ctx, item, text);
}

// "0" or "1" (empty: 0); -1 for anything else.
int mode_value(const WCHAR* value) {
    if (value[0] == 0 || lstrcmpW(value, TEXT("0")) == 0) return 0;
    if (lstrcmpW(value, TEXT("1")) == 0) return 1;
    return -1;
}

// A leading "%SYSTEMDRIVE%" (no case) becomes the system drive, a leading
// "%SYSTEMROOT%" (when allowed) the Windows directory. False when the result
// does not fit MAX_PATH.
bool expand_folder(WCHAR* folder, bool systemRoot) {
    WCHAR windows[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    static const WCHAR kDrive[] = TEXT("%SYSTEMDRIVE%");
    static const WCHAR kRoot[] = TEXT("%SYSTEMROOT%");
    WCHAR prefix[MAX_PATH] = {};
    int skip = 0;
    if (CompareStringOrdinal(folder, 13, kDrive, 13, TRUE) == CSTR_EQUAL && lstrlenW(folder) >= 13) {
        lstrcpynW(prefix, windows, 3);
        skip = 13;
    } else if (systemRoot && lstrlenW(folder) >= 12 && CompareStringOrdinal(folder, 12, kRoot, 12, TRUE) == CSTR_EQUAL) {
        lstrcpyW(prefix, windows);
        skip = 12;
    } else {
        return true;
    }
    if (lstrlenW(prefix) + lstrlenW(folder + skip) >= MAX_PATH) return false;
    WCHAR out[MAX_PATH];
    lstrcpyW(out, prefix);
    lstrcatW(out, folder + skip);
    lstrcpyW(folder, out);
    return true;
}

bool folder_exists(const WCHAR* folder) {
    WIN32_FIND_DATAW data;
    WCHAR probe[MAX_PATH];
    lstrcpynW(probe, folder, MAX_PATH);
    // FindFirstFileW of a folder named with a trailing "\" finds nothing.
    int n = lstrlenW(probe);
    if (n > 3 && probe[n - 1] == TEXT('\\')) probe[n - 1] = 0;
    HANDLE h = FindFirstFileW(probe, &data);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

DWORD text_bytes(const WCHAR* text) { return static_cast<DWORD>((lstrlenW(text) + 1) * sizeof(WCHAR)); }

// The printer's name from its PRINTER_INFO_2W into out (MAX_PATH).
bool printer_name(HANDLE printer, WCHAR* out) { return PrnGetPrinterNameInto(printer, out, MAX_PATH) != 0; }

// Sends mask to the job-control component over one connection and keeps its
// items in printer data (secrets sealed) for the hand-over.
void send_and_keep(DriverContext* ctx, uint32_t mask) {
    if (mask == 0) return;
    PrnJobControlConnect(ctx);
    PrnSendJobItems(ctx, mask);
    PrnJobControlDisconnect(ctx);
    PrnSaveJobItemsToPrinterData(ctx, mask);
}

void write_item_data(DriverContext* ctx, uint16_t id) {
    ItemRecord* item = OptFindItem(ctx, id);
    if (item != nullptr) StgWriteItemPrinterData(ctx->printer, ctx, item);
}

// Deletes the printer data of the identity values that are secrets (the
// passwords, the network key, the authentication user name). The error of
// the first deletion refused (a value that is not there is no refusal), or
// ERROR_SUCCESS.
DWORD delete_secret_items(DriverContext* ctx) {
    static const uint16_t kSecretItems[] = {ITEM_qdmJOBPassword, ITEM_qdmStoredPassword, ITEM_wdmAuthenticationPassword,
                                            ITEM_wdmAuthenticationNetworkKey, ITEM_wdmAuthenticationUserName};
    DWORD refused = ERROR_SUCCESS;
    OptNoteSettingsStored();
    for (uint16_t id : kSecretItems) {
        const WCHAR* name = OptGetItemName(ctx, id);
        if (name == nullptr || name[0] == 0) continue;
        const DWORD rc = DeletePrinterDataW(ctx->printer, const_cast<LPWSTR>(name));
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND && refused == ERROR_SUCCESS) refused = rc;
    }
    return refused;
}

// Printers whose identity hand-over could not finish in this process (a
// process without the right to delete their printer data or to reset the
// mark): the hand-over is not tried again for them here, so its writes are
// never repeated. Guarded by g_stoppedLock.
std::mutex g_stoppedLock;
std::vector<std::basic_string<WCHAR>> g_stoppedHandOvers;

bool hand_over_stopped(const WCHAR* printer) {
    std::lock_guard<std::mutex> guard(g_stoppedLock);
    for (const auto& name : g_stoppedHandOvers)
        if (lstrcmpiW(name.c_str(), printer) == 0) return true;
    return false;
}

// Records the printer and leaves a trace for the debugger: the hand-over
// stays due ("DrvInstSet" 1) for a process that may finish it.
void stop_hand_over(const WCHAR* printer, DWORD error) {
    {
        std::lock_guard<std::mutex> guard(g_stoppedLock);
        g_stoppedHandOvers.emplace_back(printer);
    }
    WCHAR trace[MAX_PATH + 160];
    wsprintfW(trace,
              TEXT("QUMA: the installation hand-over of printer \"%s\" could not finish (error %u); ")
              TEXT("not repeated in this process\r\n"),
              printer, static_cast<unsigned>(error));
    OutputDebugStringW(trace);
}

}  // namespace

// ---------------------------------------------------------------- paths and tests

WCHAR* PrnBuildInstallIniPath(WCHAR* buffer, DWORD size) {
    if (buffer == nullptr || size < MAX_PATH) return buffer;
    StgBuildSystemPath(buffer, size, kInstallIniName);
    return buffer;
}

const WCHAR* PrnGetInstallIniPath(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return TEXT("");
    return PrnBuildInstallIniPath(ctx->work->installIniPath, MAX_PATH);
}

BOOL PrnInstallIniIsEmpty(const WCHAR* file, const WCHAR* section) {
    if (file == nullptr || section == nullptr) return FALSE;
    WCHAR value[MAX_PATH];
    StgIniReadString(section, TEXT("DefaultRst"), TEXT(""), value, MAX_PATH, file);
    if (value[0] != 0) return FALSE;
    const WCHAR* starKeys[] = {TEXT("SetUserCode"),
                               TEXT("SetAuthenticationMode"),
                               TEXT("SetAuthenticationSecureMode"),
                               TEXT("SetAuthenticationNetworkKey"),
                               TEXT("SetAuthenticationUserName"),
                               TEXT("QUMADirectory"),
                               TEXT("QUMADirectoryClient")};
    for (const WCHAR* key : starKeys) {
        read_key(file, section, key, value, MAX_PATH);
        if (!is_absent(value)) return FALSE;
    }
    for (const WCHAR* key : {TEXT("SetUserID"), TEXT("SetOwnerID")}) {
        StgIniReadString(section, key, TEXT(""), value, MAX_PATH, file);
        if (value[0] != 0) return FALSE;
    }
    return TRUE;
}

BOOL PrnInstallIniHasKeys(const WCHAR* printerName) {
    if (printerName == nullptr) return FALSE;
    WCHAR file[MAX_PATH] = {};
    PrnBuildInstallIniPath(file, MAX_PATH);
    return file[0] != 0 && StgFileExists(file) && !PrnInstallIniIsEmpty(file, printerName);
}

BOOL PrnContextInstallIniHasKeys(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    WCHAR name[MAX_PATH] = {};
    if (!printer_name(ctx->printer, name)) return FALSE;
    return PrnInstallIniHasKeys(name);
}

BOOL PrnModelIniHasInstallKeys(const WCHAR* printerName, HANDLE printer) {
    if (printerName == nullptr) return FALSE;
    WCHAR file[MAX_PATH] = {};
    PrnBuildModelIniPath(printer, file, nullptr);
    return file[0] != 0 && StgFileExists(file) && !PrnInstallIniIsEmpty(file, printerName);
}

BOOL PrnInstallIniHasSection(HANDLE printer) {
    WCHAR name[MAX_PATH] = {};
    WCHAR file[MAX_PATH] = {};
    if (!printer_name(printer, name) || PrnBuildInstallIniPath(file, MAX_PATH)[0] == 0 || !StgFileExists(file))
        return FALSE;
    WCHAR probe[4] = {};
    if (GetPrivateProfileSectionW(name, probe, 4, file) == 0) return FALSE;
    return !PrnInstallIniIsEmpty(file, name);
}

BOOL PrnGetInstallIniDefaultRst(WCHAR* buffer, DriverContext* ctx) {
    if (buffer == nullptr || ctx == nullptr || ctx->work == nullptr) return FALSE;
    const WCHAR* file = PrnGetInstallIniPath(ctx);
    if (file[0] == 0 || file[1] != TEXT(':')) return FALSE;
    WCHAR name[MAX_PATH] = {};
    if (!printer_name(ctx->printer, name)) return FALSE;
    StgIniReadString(name, TEXT("DefaultRst"), TEXT(""), buffer, MAX_PATH, file);
    return buffer[0] != 0;
}

BOOL PrnIsRestoreFileUsable(const WCHAR* path) {
    if (path == nullptr) return FALSE;
    const WCHAR* leaf = path;
    for (const WCHAR* p = path; *p != 0; ++p)
        if (*p == TEXT('\\')) leaf = p + 1;
    if (leaf[0] == 0 || leaf[0] == TEXT('.')) return FALSE;  // no base name
    return StgHasShortExtension(path) && StgFileExists(path);
}

// ---------------------------------------------------------------- markers

BOOL PrnWriteDrvInstSet(const WCHAR* file, const WCHAR* section, int32_t value) {
    if (file == nullptr || section == nullptr) return FALSE;
    StgIniWriteNumber(file, section, static_cast<DWORD>(value), TEXT("DrvInstSet"));
    return TRUE;
}

BOOL PrnReadDrvInstSet(const WCHAR* file, const WCHAR* section) {
    if (file == nullptr || section == nullptr) return FALSE;
    const UINT value = StgIniReadInt(section, TEXT("DrvInstSet"), 0, file);
    return value != 0 && value != 0x7FFF;
}

BOOL PrnMarkBatchInstallDone(const WCHAR* settingsIni, const WCHAR* section, int32_t value, BOOL alsoPrinterData,
                             DriverContext* ctx) {
    PrnWriteBatchInstallDoneKey(settingsIni, section, value);
    if (alsoPrinterData && ctx != nullptr) {
        const DWORD v = static_cast<DWORD>(value);
        StgWritePrinterDataTyped(ctx->printer, &v, sizeof v, REG_BINARY, TEXT("BatchInstallDone"));
    }
    return TRUE;
}

// ---------------------------------------------------------------- the user code and identity

BOOL PrnWriteUserCodeIniState(const WCHAR* printerName, uint16_t mode, DriverContext* ctx) {
    if (printerName == nullptr || ctx == nullptr) return FALSE;
    WCHAR file[MAX_PATH] = {};
    if (StgBuildUserCodeIniPath(file, ctx)[0] == 0) return FALSE;
    StgIniWriteString(printerName, TEXT("UserCode"), TEXT("0"), file);
    StgIniWriteString(printerName, TEXT("UserCodeFIX"), TEXT("0"), file);
    if (mode == 2) return TRUE;
    StgIniWriteString(printerName, TEXT("UserCodeString"), TEXT(""), file);
    if (mode != 0 || OptGetItemValue(ctx, ITEM_qdmLogCodeUse, nullptr) == 0) return TRUE;
    WCHAR code[64] = {};
    ItemRecord* item = OptFindItem(ctx, ITEM_qdmLogCode);
    if (item == nullptr) return TRUE;
    OptGetItemText(ctx, item, code);
    if (code[0] == 0) return TRUE;
    StgIniWriteString(printerName, TEXT("UserCode"), TEXT("1"), file);
    StgIniWriteString(printerName, TEXT("UserCodeFIX"), TEXT("1"), file);
    StgWriteSecretIni(printerName, TEXT("UserCodeString"), code, STG_SECRET_MACHINE, file);
    return TRUE;
}

BOOL PrnApplyInstallUserCode(const WCHAR* file, const WCHAR* section, BOOL* changed, DriverContext* ctx) {
    if (changed != nullptr) *changed = FALSE;
    if (file == nullptr || section == nullptr || ctx == nullptr || ctx->work == nullptr) return FALSE;
    WCHAR value[9] = {};
    read_key(file, section, TEXT("SetUserCode"), value, 9);
    ctx->work->installUserCodeSet = 0;
    PrnClearEnvItem(ctx, ITEM_qdmPrintLog);
    if (!is_absent(value)) {
        char ansi[4 * 9 + 1] = {};
        MdlWideToAnsi(ansi, value, static_cast<int>(sizeof ansi));
        const bool empty = value[0] == 0;
        if (empty || MdlIsAllDigits(ansi)) {
            if (changed != nullptr) *changed = TRUE;
            if (empty) {
                PrnWriteUserCodeIniState(section, 2, ctx);
                OptSetItemValue(ctx, ITEM_qdmLogCodeUse, 0);
                PrnClearEnvItem(ctx, ITEM_qdmUserCodeFIX);
            } else {
                OptSetItemValue(ctx, ITEM_qdmLogCodeUse, 1);
            }
            set_text(ctx, ITEM_qdmLogCode, value);
            set_text(ctx, ITEM_qdmUserCode, value);
            send_and_keep(ctx, FIELD_USER_CODE);
            write_item_data(ctx, ITEM_qdmLogCodeUse);
            write_item_data(ctx, ITEM_qdmLogCode);
            ctx->work->installUserCodeSet = 1;
            if (!empty) PrnSetEnvItem(ctx, ITEM_qdmPrintLog);
        }
    }
    delete_key(file, section, TEXT("SetUserCode"));
    return TRUE;
}

BOOL PrnApplyInstallUserSettings(const WCHAR* file, const WCHAR* section, DriverContext* ctx) {
    if (file == nullptr || section == nullptr || ctx == nullptr || ctx->work == nullptr) return FALSE;
    uint8_t flags = 0;
    uint32_t mask = 0;
    bool modeGiven = false;
    bool present = false;
    WCHAR value[130] = {};

    // The user ID: letters and digits, at most 8 bytes.
    StgIniReadString(section, TEXT("SetUserID"), TEXT(""), value, 10, file);
    if (value[0] != 0) {
        present = true;
        if (ansi_fits(value, 8, true)) {
            set_text(ctx, ITEM_qdmUserID, value);
            mask |= FIELD_USER_ID;
        }
    }
    delete_key(file, section, TEXT("SetUserID"));
    // The owner: at most 16 bytes of any characters.
    StgIniReadString(section, TEXT("SetOwnerID"), TEXT(""), value, 18, file);
    if (value[0] != 0) {
        present = true;
        if (ansi_fits(value, 16, false)) {
            set_text(ctx, ITEM_qdmOwnerName, value);
            mask |= FIELD_OWNER;
        }
    }
    delete_key(file, section, TEXT("SetOwnerID"));

    // The network key: its entry is blanked before it is deleted.
    read_key(file, section, TEXT("SetAuthenticationNetworkKey"), value, 34);
    if (!is_absent(value)) {
        present = true;
        if (value[0] == 0) {
            set_text(ctx, ITEM_wdmAuthenticationNetworkKey, TEXT(""));
            mask |= FIELD_NETWORK_KEY;
            flags |= 0x0F;
        } else if (ansi_fits(value, 32, true)) {
            set_text(ctx, ITEM_wdmAuthenticationNetworkKey, value);
            mask |= FIELD_NETWORK_KEY;
            flags |= 0x07;
        }
        OptSetItemUiValueById(ctx, ITEM_qdmPrnFuncAuthenticationSecureMode, 1);
        OptSetItemUiValueById(ctx, ITEM_qdmPrnFuncAuthenticationMode, 1);
        delete_key(file, section, TEXT("SetAuthenticationSecureMode"));
        delete_key(file, section, TEXT("SetAuthenticationMode"));
    }
    SecureZeroMemory(value, sizeof value);
    StgIniWriteString(section, TEXT("SetAuthenticationNetworkKey"), TEXT(" "), file);
    delete_key(file, section, TEXT("SetAuthenticationNetworkKey"));

    read_key(file, section, TEXT("SetAuthenticationSecureMode"), value, 3);
    if (!is_absent(value)) {
        present = true;
        const int m = mode_value(value);
        if (value[0] == 0) {
            OptSetItemUiValueById(ctx, ITEM_qdmPrnFuncAuthenticationSecureMode, 0);
            flags |= AUTH_MODE_GIVEN | AUTH_SECURE_GIVEN;
        } else if (m >= 0) {
            OptSetItemUiValueById(ctx, ITEM_qdmPrnFuncAuthenticationSecureMode, m);
            modeGiven = true;
            flags |= AUTH_MODE_GIVEN | AUTH_SECURE_GIVEN;
        }
        OptSetItemUiValueById(ctx, ITEM_qdmPrnFuncAuthenticationMode, 1);
        delete_key(file, section, TEXT("SetAuthenticationMode"));
        delete_key(file, section, TEXT("SetAuthenticationSecureMode"));
    }

    read_key(file, section, TEXT("SetAuthenticationUserName"), value, 130);
    if (!is_absent(value)) {
        present = true;
        if (value[0] == 0) {
            set_text(ctx, ITEM_wdmAuthenticationUserName, TEXT(""));
            mask |= FIELD_AUTH_USER;
            flags |= 0x31;
        } else if (ansi_fits(value, 128, true)) {
            set_text(ctx, ITEM_wdmAuthenticationUserName, value);
            mask |= FIELD_AUTH_USER;
            flags |= 0x11;
        }
        OptSetItemUiValueById(ctx, ITEM_qdmPrnFuncAuthenticationMode, 1);
        delete_key(file, section, TEXT("SetAuthenticationMode"));
        delete_key(file, section, TEXT("SetAuthenticationUserName"));
    }

    read_key(file, section, TEXT("SetAuthenticationMode"), value, 3);
    if (!is_absent(value)) {
        present = true;
        const int m = mode_value(value);
        if (value[0] == 0) {
            OptSetItemUiValueById(ctx, ITEM_qdmPrnFuncAuthenticationMode, 0);
            flags |= AUTH_MODE_GIVEN;
        } else if (m >= 0) {
            OptSetItemUiValueById(ctx, ITEM_qdmPrnFuncAuthenticationMode, m);
            modeGiven = true;
            flags |= AUTH_MODE_GIVEN;
        }
        delete_key(file, section, TEXT("SetAuthenticationMode"));
    }
    ctx->work->installAuthFlags = flags;

    if (mask != 0 || modeGiven) {
        if (mask != 0) {
            if ((flags & AUTH_KEY_CLEARED) != 0) {
                set_text(ctx, ITEM_wdmAuthenticationNetworkKey, TEXT(""));
                PrnJobControlConnect(ctx);
                PrnSendJobItems(ctx, FIELD_NETWORK_KEY);
                PrnJobControlDisconnect(ctx);
                mask &= ~FIELD_NETWORK_KEY;
            }
            if ((flags & AUTH_USER_CLEARED) != 0) {
                PrnJobControlConnect(ctx);
                PrnJobControlNotify(ctx, JOB_FIELD_AUTH_USER_NAME);
                PrnJobControlDisconnect(ctx);
                mask &= ~FIELD_AUTH_USER;
            }
            send_and_keep(ctx, mask);
        }
        PrnClearReadOnly(file);
        PrnWriteDrvInstSet(file, section, 1);
    }
    return present;
}

// ---------------------------------------------------------------- folders

BOOL PrnApplyInstallSpoolDirectory(const WCHAR* file, const WCHAR* section, DriverContext* ctx) {
    if (file == nullptr || section == nullptr || ctx == nullptr) return TRUE;
    WCHAR folder[MAX_PATH + 1] = {};
    WCHAR all[33] = {};
    read_key(file, section, TEXT("SpoolDirectory"), folder, MAX_PATH + 1);
    StgIniReadString(section, TEXT("SpoolDirectoryAll"), TEXT("OFF"), all, 33, file);
    const bool machineWide = lstrcmpW(all, TEXT("ON")) == 0;
    if (folder[0] == 0) {
        if (machineWide) PrnWriteDrvRegistryValue(TEXT("SpoolDirectory"), TEXT(""), sizeof(WCHAR));
    } else if (!is_absent(folder) && expand_folder(folder, false) && folder_exists(folder) &&
               lstrlenW(folder) + 21 < MAX_PATH) {
        if (machineWide)
            PrnWriteDrvRegistryValue(TEXT("SpoolDirectory"), folder, text_bytes(folder));
        else
            StgWritePrinterDataTyped(ctx->printer, folder, text_bytes(folder), REG_SZ, TEXT("SpoolDirectory"));
    }
    PrnIniWriteKeepTime(section, TEXT("SpoolDirectory"), nullptr, file);
    PrnIniWriteKeepTime(section, TEXT("SpoolDirectoryAll"), nullptr, file);
    return TRUE;
}

BOOL PrnApplyInstallDataDirectory(HANDLE printer, const WCHAR* section, const WCHAR* file) {
    if (section == nullptr || file == nullptr) return TRUE;
    WCHAR folder[MAX_PATH + 1] = {};
    read_key(file, section, TEXT("QUMADirectory"), folder, MAX_PATH + 1);
    if (folder[0] == 0) {
        PrnWriteDrvRegistryValue(TEXT("_QUMADirectory"), TEXT(""), sizeof(WCHAR));
    } else if (!is_absent(folder) && expand_folder(folder, true) && folder_exists(folder)) {
        int n = lstrlenW(folder);
        if (folder[n - 1] != TEXT('\\') && n + 1 < MAX_PATH) {
            folder[n++] = TEXT('\\');
            folder[n] = 0;
        }
        if (n + 46 < MAX_PATH) {
            lstrcatW(folder, TEXT("_quma"));
            PrnWriteDrvRegistryValue(TEXT("_QUMADirectory"), folder, text_bytes(folder));
        }
    }
    PrnIniWriteKeepTime(section, TEXT("QUMADirectory"), nullptr, file);

    if (PrnIsLocalPrinter(printer)) {
        read_key(file, section, TEXT("QUMADirectoryClient"), folder, MAX_PATH + 1);
        if (!is_absent(folder))
            StgWritePrinterDataTyped(printer, folder, text_bytes(folder), REG_SZ, TEXT("_QUMADirectoryClient"));
        PrnIniWriteKeepTime(section, TEXT("QUMADirectoryClient"), nullptr, file);
    }
    return TRUE;
}

BOOL PrnApplyModelIniDataDirectory(HANDLE printer, const WCHAR* section, DriverContext* ctx) {
    (void)ctx;
    WCHAR file[MAX_PATH] = {};
    PrnBuildModelIniPath(printer, file, nullptr);
    if (file[0] == 0 || !StgFileExists(file)) return TRUE;
    return PrnApplyInstallDataDirectory(printer, section, file);
}

BOOL PrnApplyInstallIniDataDirectory(HANDLE printer, const WCHAR* section) {
    WCHAR file[MAX_PATH] = {};
    if (PrnBuildInstallIniPath(file, MAX_PATH)[0] == 0 || !StgFileExists(file)) return TRUE;
    return PrnApplyInstallDataDirectory(printer, section, file);
}

// ---------------------------------------------------------------- the first-use application

BOOL PrnApplyInstallIni(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    WCHAR file[MAX_PATH];
    lstrcpynW(file, PrnGetInstallIniPath(ctx), MAX_PATH);
    if (file[0] == 0 || !StgFileExists(file)) return FALSE;
    WCHAR section[MAX_PATH] = {};
    if (!printer_name(ctx->printer, section)) return FALSE;

    BOOL result = TRUE;
    if (!PrnInstallIniIsEmpty(file, section)) {
        WCHAR rst[MAX_PATH] = {};
        if (PrnGetInstallIniDefaultRst(rst, ctx)) {
            PrnResolveDriverRelativePath(rst, MAX_PATH, ctx);
            if (rst[0] != 0) {
                StgInstallDefaultPresets(rst, nullptr, 0x102, ctx, 0, nullptr);
                PrnInstallDefaultQualityFiles(rst, nullptr, 0x102, ctx);
            }
        } else {
            result = FALSE;
            PrnClearReadOnly(file);
            PrnWriteBatchInstallDoneKey(file, section, 1);
            WCHAR settings[MAX_PATH];
            lstrcpynW(settings, OptGetSettingsIniPath(ctx), MAX_PATH);
            PrnMarkBatchInstallDone(settings, section, 1, TRUE, ctx);
        }
    }
    BOOL changed = FALSE;
    PrnApplyInstallUserCode(file, section, &changed, ctx);
    PrnApplyInstallUserSettings(file, section, ctx);
    WCHAR modelIni[MAX_PATH];
    lstrcpynW(modelIni, OptGetModelIniPath(ctx), MAX_PATH);
    if (modelIni[0] != 0 && StgFileExists(modelIni)) PrnApplyInstallSpoolDirectory(modelIni, section, ctx);
    PrnApplyInstallSpoolDirectory(file, section, ctx);
    return result;
}

// ---------------------------------------------------------------- the hand-over at context creation

void PrnResetInstallHandOvers() {
    std::lock_guard<std::mutex> guard(g_stoppedLock);
    g_stoppedHandOvers.clear();
}

void PrnHandOverInstallIdentity(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr || (ctx->work->kind & 0xFF) != 0) return;
    WCHAR file[MAX_PATH];
    WCHAR section[MAX_PATH] = {};
    lstrcpynW(file, PrnGetInstallIniPath(ctx), MAX_PATH);
    if (file[0] == 0 || !StgFileExists(file) || !printer_name(ctx->printer, section)) return;
    if (!PrnReadDrvInstSet(file, section) || hand_over_stopped(section)) return;
    PrnLoadJobItemsFromPrinterData(ctx, JOB_MASK_IDENTITY);
    PrnJobControlConnect(ctx);
    PrnSendJobItems(ctx, JOB_MASK_IDENTITY);
    ItemRecord* code = OptFindItem(ctx, ITEM_qdmUserCode);
    if (code != nullptr && StgReadItemPrinterData(ctx->printer, ctx, code, 0, nullptr))
        PrnSendJobItems(ctx, FIELD_USER_CODE);
    PrnJobControlDisconnect(ctx);
    // Handed over: the install-time secrets leave printer data, then the
    // mark is reset. While a secret stays the mark stays too, so that a
    // process that may delete it finishes the hand-over; this process does
    // not try again.
    DWORD error = delete_secret_items(ctx);
    if (error == ERROR_SUCCESS) {
        PrnWriteDrvInstSet(file, section, 0);
        if (PrnReadDrvInstSet(file, section)) error = ERROR_ACCESS_DENIED;
    }
    if (error != ERROR_SUCCESS) stop_hand_over(section, error);
}
