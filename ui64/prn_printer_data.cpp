// The interface library's own printer data and registry values: the names of
// the driver's files, the printer's name and driver name at set-up, item
// values under their own names, the lock values, the authentication mode,
// the print-log settings; and the paths of the driver's files.
//
// Strings are written REG_SZ with their terminator counted, except
// "SPLUserModePrinterDriver" and "DriverIniFileName", whose bytes stop before
// it (the spooler reads them so); every string read here is terminated
// within its buffer whatever the stored bytes hold. No lock is taken.

#include <iterator>

#include "model/mdl_query.h"
#include "prn.h"

namespace {

// Moves text between a printer's stored data, the spooler's info blocks, the model description and
// HKEY_LOCAL_MACHINE. Names come from a model slot, an info block or the model INI, and go out
// through write_string, which turns a string into a byte count for PrnWritePrinterDataString;
// strings come back through read_string, which bounds them. Info blocks fetched here are freed
// with GlobalFree, so their strings are copied or written out first. State that outlasts a call
// sits in the context: the buffers under ctx->work and the module handle in uiModule2.
const WCHAR kPrintLogKey[] = TEXT("Software\\VORNE\\PrintLog");
const WCHAR kCustomSetupKey[] = TEXT("Software\\VORNE\\QumaDrvCustomSetup");
// Characters of "DriverEDFileName" in the model INI, with the terminator.
constexpr DWORD kEdNameCch = 26;

// A context without a model, or no context, falls back to the template's model. The result is null
// when there is no model or the slot has no text, so callers test it before use.
const WCHAR* model_text(const DriverContext* ctx, int slot) {
    const ModelDescription* md = ctx != nullptr && ctx->model != nullptr ? ctx->model : OptGetContextTemplate()->model;
    return md != nullptr && md->slots[slot].text != nullptr ? md->slots[slot].text : nullptr;
}

// The text after the last "\" of a DRIVER_INFO_3W path into out (MAX_PATH);
// false without the path or a "\".
bool driver_file_leaf(DriverContext* ctx, bool help, WCHAR* out) {
    if (ctx == nullptr || out == nullptr) return false;
    // The path strings point into this one block, so the leaf is copied out before the block is
    // freed.
    auto* info = reinterpret_cast<DRIVER_INFO_3W*>(StgGetPrinterDriverInfo(ctx->printer, 3));
    if (info == nullptr) return false;
    const WCHAR* path = help ? info->pHelpFile : info->pDriverPath;
    bool ok = false;
    if (path != nullptr) {
        const WCHAR* slash = nullptr;
        for (const WCHAR* p = path; *p != 0; ++p)
            if (*p == TEXT('\\')) slash = p;
        // The strict comparison keeps room for the terminator: a leaf of 259 characters fits the
        // 260 of MAX_PATH, one of 260 is refused and out stays untouched.
        if (slash != nullptr && lstrlenW(slash + 1) < MAX_PATH) {
            lstrcpyW(out, slash + 1);
            ok = true;
        }
    }
    GlobalFree(info);
    return ok;
}

// REG_SZ with or without its terminator counted.
BOOL write_string(HANDLE printer, const WCHAR* value, const WCHAR* name, bool terminator) {
    if (value == nullptr) return FALSE;
    // The count is in bytes: "abc" gives 8 with its terminator and 6 without. An empty string
    // without its terminator gives 0, which PrnWritePrinterDataString refuses.
    const DWORD cb = static_cast<DWORD>((lstrlenW(value) + (terminator ? 1 : 0)) * sizeof(WCHAR));
    return PrnWritePrinterDataString(printer, value, cb, name);
}

// A printer-data string into out (cb bytes), terminated in out's last
// character: REG_SZ or REG_EXPAND_SZ only.
BOOL read_string(HANDLE printer, WCHAR* out, DWORD cb, const WCHAR* name) {
    if (out == nullptr || cb < sizeof(WCHAR)) return FALSE;
    // Whole characters only, so an odd byte count is rounded down and the terminator below stays
    // inside the buffer.
    const DWORD cch = cb / sizeof(WCHAR);
    DWORD type = 0;
    // One character less than the buffer is asked for: with cb 520, cch is 260 and at most 518
    // bytes are read, leaving index 259 for the terminator.
    BOOL ok = StgReadPrinterData(printer, out, (cch - 1) * sizeof(WCHAR), name, nullptr, &type) &&
              (type == REG_SZ || type == REG_EXPAND_SZ);
    out[cch - 1] = 0;
    // After a failed read or a value of another type the caller sees an empty string, not leftover
    // bytes.
    if (!ok) out[0] = 0;
    return ok;
}

// Swaps the item's key for its own name around one store call.
template <typename Fn>
BOOL with_item_name(DriverContext* ctx, ItemRecord* item, Fn call) {
    if (ctx == nullptr || item == nullptr || item->extra == nullptr || item->extra->name == nullptr) return FALSE;
    // The original key is put back whether the call succeeds or fails. Until then the shared item
    // record carries the wrong key, so nothing else may use the item during the call.
    const WCHAR* key = item->key;
    item->key = item->extra->name;
    BOOL ok = call();
    item->key = key;
    return ok;
}

// Lock values: the lock, then its value names and items.
struct LockRow {
    BOOL (*isLocked)(const DriverContext*);
    // The two arrays run in parallel: names[i] receives the value of items[i], and a null name
    // ends the row.
    const WCHAR* names[2];
    uint16_t items[2];
};
// A new lock needs only a new row, since PrnWriteLockData walks the whole table. The N-up row is
// the one that stores two values under a single lock.
const LockRow kLocks[] = {
    {OptIsTrayLocked, {TEXT("LockTrayData"), nullptr}, {ITEM_dmDefaultSource, 0}},
    {OptIsMediaTypeLocked, {TEXT("LockMediaData"), nullptr}, {ITEM_qdmMediaType, 0}},
    {OptIsPrintTypeLocked, {TEXT("LockPrnMethodData"), nullptr}, {ITEM_qdmLockPrnMethod, 0}},
    {OptIsColorLocked, {TEXT("LockColorData"), nullptr}, {ITEM_dmColor, 0}},
    {OptIsNupKindLocked, {TEXT("LockNUPPOSTKindData"), TEXT("LockNUPTypeData")}, {ITEM_qdmNUPPOSTKind, ITEM_qdmNUPType}},
    {OptIsDuplexLocked, {TEXT("LockDuplexTypeData"), nullptr}, {ITEM_qdmDuplexType, 0}},
};

bool registry_value_exists(const WCHAR* key, const WCHAR* name) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return false;
    DWORD cb = 0;
    // With no data buffer the query succeeds for a value of any size or type, so this tests
    // existence alone.
    const LSTATUS rc = RegQueryValueExW(h, name, nullptr, nullptr, nullptr, &cb);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS;
}

}  // namespace

// ---------------------------------------------------------------- names and paths

WCHAR* PrnCopyPrinterName(HANDLE printer, WCHAR* out, DWORD cch) {
    if (out == nullptr) return nullptr;
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(printer, 2));
    // When the block is missing or the name does not fit, out keeps what it held, so the caller
    // should initialise it beforehand.
    PrnCopyPrinterNameFromInfo(nullptr, out, cch, info);
    if (info != nullptr) GlobalFree(info);
    return out;
}

WCHAR* PrnCopyPrinterNameFromInfo(void* ignored, WCHAR* out, DWORD cch, const PRINTER_INFO_2W* info) {
    (void)ignored;
    if (out == nullptr) return nullptr;
    // The terminator needs a place too: with cch 32, a name of up to 31 characters is copied and a
    // longer one is skipped rather than cut.
    if (info != nullptr && info->pPrinterName != nullptr && static_cast<DWORD>(lstrlenW(info->pPrinterName)) < cch)
        lstrcpyW(out, info->pPrinterName);
    return out;
}

// The size argument is not consulted; out must hold MAX_PATH characters.
WCHAR* PrnGetDriverSectionName(HANDLE printer, WCHAR* out, DWORD ignored) {
    (void)ignored;
    if (out == nullptr) return nullptr;
    // Emptied first because the empty string is what later selects the fallback name.
    out[0] = 0;
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(printer, 2));
    if (info != nullptr && info->pDriverName != nullptr && lstrlenW(info->pDriverName) < MAX_PATH)
        lstrcpyW(out, info->pDriverName);
    if (info != nullptr) GlobalFree(info);
    if (out[0] == 0) {
        // Reached when the spooler gives no driver name or one that is too long; the template's
        // model supplies the text, cut to MAX_PATH if need be.
        const WCHAR* fallback = model_text(nullptr, MODEL_SLOT_FALLBACK_DRIVER_NAME);
        if (fallback != nullptr) lstrcpynW(out, fallback, MAX_PATH);
    }
    return out;
}

BOOL PrnBuildSettingsIniPath(WCHAR* out, void* ignored, uint16_t kind, HANDLE printer, const PRINTER_INFO_2W* info) {
    (void)ignored;
    if (out == nullptr) return FALSE;
    WCHAR dir[MAX_PATH] = {};
    // Kind 1 selects the user's settings directory; every other kind takes the directory found
    // from the printer and its info block.
    const DWORD length = kind == 1 ? StgGetUserSettingsDirForPrinter(dir, MAX_PATH, printer)
                                   : PrnGetSettingsDirForPrinterInfo(dir, MAX_PATH, printer, info);
    const WCHAR* name = model_text(nullptr, MODEL_SLOT_SETTINGS_INI);
    // Directory, backslash and name must stay under MAX_PATH: 200 + 1 + 58 = 259 passes, 200 + 1 +
    // 59 = 260 is refused. Nothing has been written to out at this point, so a failure leaves it
    // as it was.
    if (length == 0 || name == nullptr || length + 1 + lstrlenW(name) >= MAX_PATH) return FALSE;
    lstrcpyW(out, dir);
    lstrcatW(out, TEXT("\\"));
    lstrcatW(out, name);
    return TRUE;
}

WCHAR* PrnBuildModelIniPath(HANDLE printer, WCHAR* out, void* ignored) {
    (void)ignored;
    if (out == nullptr) return nullptr;
    out[0] = 0;
    const WCHAR* name = model_text(nullptr, MODEL_SLOT_MODEL_INI);
    if (name == nullptr) return out;
    // A name with a drive letter is already a full path and is used as it stands. Testing name[0]
    // first keeps an empty name from being read past its terminator.
    if (name[0] != 0 && name[1] == TEXT(':')) {
        lstrcpynW(out, name, MAX_PATH);
        return out;
    }
    WCHAR dir[MAX_PATH] = {};
    // No separator is inserted between the two parts, so the directory or the name has to bring
    // it. If the directory is not found or the sum is too long, out stays empty.
    if (OptGetDriverDirectoryOf(printer, dir, nullptr) && lstrlenW(dir) + lstrlenW(name) < MAX_PATH) {
        lstrcpyW(out, dir);
        lstrcatW(out, name);
    }
    return out;
}

const WCHAR* PrnGetInstallerIniPath(DriverContext* ctx) {
    const WCHAR* name = model_text(ctx, MODEL_SLOT_INSTALL_INI);
    // A model without this slot passes an empty name on instead of a null pointer.
    return OptGetDriverFilePath(ctx, name != nullptr ? name : TEXT(""));
}

const WCHAR* PrnGetHelpFilePath(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return TEXT("");
    WCHAR help[130] = {};  // the value as 260 bytes
    // The printer's own stored help name wins; an empty one counts as missing. The size passed is
    // in bytes, 130 characters being 260 bytes.
    if (StgGetHelpFileName(help, sizeof help, ctx) && help[0] != 0) return OptGetDriverFilePath(ctx, help);
    // Without it: the resource module's path ending in "hlp".
    WCHAR* path = ctx->work->filePath;
    // The result lives in the context's filePath buffer, so it lasts only until that buffer is
    // written again and must not be freed by the caller.
    lstrcpynW(path, OptGetResourceModulePath(ctx), MAX_PATH);
    const int n = lstrlenW(path);
    // Overwrites the last three characters in place, which relies on a three-letter extension:
    // "x.dll" becomes "x.hlp".
    if (n >= 3) lstrcpyW(path + n - 3, TEXT("hlp"));
    return path;
}

const WCHAR* PrnBuildSecondResourceModulePath(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return TEXT("");
    WCHAR name[MAX_PATH] = {};
    const WCHAR* ui = MdlGetUiResDllName(ctx);
    if (ui == nullptr || lstrlenW(ui) >= MAX_PATH) return TEXT("");
    // Copied because the name is edited below and the original belongs to someone else.
    lstrcpyW(name, ui);
    // qx622d64.dll -> qx62CdXX.dll: the eighth character from the end, then
    // the sixth and fifth.
    const int n = lstrlenW(name);
    // Counting from the end lets the leading part vary in length: for the 12 characters above,
    // indexes 4, 6 and 7 change. A name under eight characters is passed on unedited.
    if (n >= 8) {
        name[n - 8] = TEXT('C');
        name[n - 6] = TEXT('X');
        name[n - 5] = TEXT('X');
    }
    return OptGetDriverFilePath(ctx, name);
}

HMODULE PrnGetSecondResourceModule(DriverContext* ctx) {
    if (ctx == nullptr) return nullptr;
    // The handle is kept in the context and reused by later calls, so callers must not free it. A
    // failed load leaves it null, and the next call tries again.
    if (ctx->uiModule2 == nullptr) {
        const WCHAR* path = PrnBuildSecondResourceModulePath(ctx);
        if (path[0] != 0) ctx->uiModule2 = LoadLibraryW(path);
    }
    return ctx->uiModule2;
}

WCHAR* PrnBuildDriverFilePath(HANDLE printer, WCHAR* out, const WCHAR* name) {
    if (out == nullptr) return nullptr;
    // The outcome of the build is not reported; the return value is out in either case.
    StgBuildDriverPath(out, MAX_PATH, name, printer);
    return out;
}

// ---------------------------------------------------------------- driver names as printer data

BOOL PrnWritePrinterDataString(HANDLE printer, const WCHAR* text, DWORD cb, const WCHAR* name) {
    // A zero byte count is refused, so storing an empty string requires counting its terminator.
    if (text == nullptr || cb == 0 || name == nullptr) return FALSE;
    return StgWritePrinterDataTyped(printer, text, cb, REG_SZ, name);
}

// The result covers the output module and the settings INI name only, and a model lacking either
// slot is no failure. A failed write does not stop the ones after it. PrnUpgradePrinter hands this
// result back to its caller.
BOOL PrnWriteDriverFileNames(HANDLE printer, DriverContext* ctx) {
    BOOL ok = TRUE;
    const WCHAR* output = model_text(ctx, MODEL_SLOT_OUTPUT_MODULE);
    if (output != nullptr && !write_string(printer, output, TEXT("SPLUserModePrinterDriver"), false)) ok = FALSE;
    const WCHAR* ini = model_text(ctx, MODEL_SLOT_SETTINGS_INI);
    if (ini != nullptr && !write_string(printer, ini, TEXT("DriverIniFileName"), false)) ok = FALSE;
    // This call and the next write to ctx->printer, not to the handle passed in, and their results
    // are dropped.
    PrnWriteGrFileName(ctx);
    PrnWriteEdFileName(ctx);
    return ok;
}

BOOL PrnGetGrFileLeaf(void* ignored, WCHAR* out, DWORD ignoredSize, DriverContext* ctx) {
    (void)ignored;
    (void)ignoredSize;
    // Takes the leaf of pDriverPath; out must hold MAX_PATH characters whatever size the caller
    // passes.
    return driver_file_leaf(ctx, false, out);
}

BOOL PrnGetHelpFileLeaf(void* ignored, WCHAR* out, DWORD ignoredSize, DriverContext* ctx) {
    (void)ignored;
    (void)ignoredSize;
    return driver_file_leaf(ctx, true, out);
}

BOOL PrnWriteGrFileName(DriverContext* ctx) {
    WCHAR leaf[MAX_PATH];
    // The leaf call rejects a null context, so ctx->printer is reached only once ctx is known to
    // be set.
    return PrnGetGrFileLeaf(nullptr, leaf, MAX_PATH, ctx) && write_string(ctx->printer, leaf, TEXT("DriverGRFileName"), true);
}

BOOL PrnWriteHelpFileName(DriverContext* ctx) {
    WCHAR leaf[MAX_PATH];
    // Stores the value that PrnGetHelpFileNameData reads back.
    return PrnGetHelpFileLeaf(nullptr, leaf, MAX_PATH, ctx) && write_string(ctx->printer, leaf, TEXT("HelpFileName"), true);
}

BOOL PrnWriteEdFileName(DriverContext* ctx) {
    if (ctx == nullptr) return FALSE;
    WCHAR name[kEdNameCch] = {};
    // At most 25 characters arrive here, as the profile call cuts a longer entry to fit the buffer
    // with its terminator.
    GetPrivateProfileStringW(TEXT("DriversFileName"), TEXT("DriverEDFileName"), TEXT(""), name, kEdNameCch, OptGetModelIniPath(ctx));
    if (name[0] == 0) return FALSE;  // the model INI names no such file
    return write_string(ctx->printer, name, TEXT("DriverEDFileName"), true);
}

BOOL PrnWritePrinterNameData(HANDLE printer) {
    WCHAR name[MAX_PATH] = {};
    if (!PrnGetPrinterNameInto(printer, name, MAX_PATH)) return FALSE;
    return write_string(printer, name, TEXT("QUMAPrinterName"), true);
}

BOOL PrnLoadPrinterNameData(HANDLE printer, WCHAR* out, DriverContext* ctx) {
    // The context matters only when no buffer is given: the name then goes into the context's own
    // printerName. A caller's buffer must hold MAX_PATH characters.
    if (out == nullptr) {
        if (ctx == nullptr || ctx->work == nullptr) return FALSE;
        out = ctx->work->printerName;
    }
    return read_string(printer, out, MAX_PATH * sizeof(WCHAR), TEXT("QUMAPrinterName"));
}

BOOL PrnReadPrinterNameData(HANDLE printer, WCHAR* out) {
    if (out == nullptr) return FALSE;
    // 522 bytes are 261 characters, one more than MAX_PATH, and read_string writes a terminator at
    // index 260, so a buffer of MAX_PATH characters is too small here.
    return read_string(printer, out, 522, TEXT("QUMAPrinterName"));
}

BOOL PrnWriteDriverNameData(HANDLE printer) {
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(printer, 2));
    if (info == nullptr) return FALSE;
    // pDriverName points into the info block, so it is written before the block is freed.
    BOOL ok = info->pDriverName != nullptr && write_string(printer, info->pDriverName, TEXT("DriverName"), true);
    GlobalFree(info);
    return ok;
}

BOOL PrnGetHelpFileNameData(WCHAR* out, DWORD cb, HANDLE printer) {
    if (out == nullptr || cb == 0) return FALSE;
    return read_string(printer, out, cb, TEXT("HelpFileName"));
}

// ---------------------------------------------------------------- other values

BOOL PrnReadItemNamedPrinterData(HANDLE printer, DriverContext* ctx, ItemRecord* item) {
    return with_item_name(ctx, item, [&] { return StgReadItemPrinterData(printer, ctx, item, 0, nullptr); });
}

BOOL PrnWriteItemNamedPrinterData(HANDLE printer, DriverContext* ctx, ItemRecord* item) {
    return with_item_name(ctx, item, [&] { return StgWriteItemPrinterData(printer, ctx, item); });
}

BOOL PrnWritePermission(HANDLE printer, const void* data, DWORD size) {
    // Only a four-byte value is accepted, to match the REG_DWORD type it is stored under.
    if (data == nullptr || size != sizeof(DWORD)) return FALSE;
    return StgWritePrinterDataTyped(printer, data, size, REG_DWORD, TEXT("Permission"));
}

BOOL PrnReadAuthenticationMode(HANDLE printer, DWORD* out) {
    if (out == nullptr) return FALSE;
    return StgReadPrinterData(printer, out, sizeof *out, TEXT("AuthenticationMode"));
}

BOOL PrnReadLockInfoBits(HANDLE printer, uint8_t* out, uint16_t item) {
    if (out == nullptr) return FALSE;
    const WCHAR* name = item == ITEM_qdmLock000InfoBitDefault ? TEXT("qdmLock000InfoBit")
                        : item == ITEM_qdmLock001InfoBitColor ? TEXT("qdmLock001InfoBit")
                                                               : nullptr;
    // Just the two info-bit items have a value name; any other item is turned away before the
    // printer is touched.
    if (name == nullptr) return FALSE;
    // Reads a single byte, so out need not point at more.
    return StgReadPrinterData(printer, out, 1, name);
}

BOOL PrnWriteLockData(HANDLE printer, DriverContext* ctx) {
    if (ctx == nullptr) return FALSE;
    for (const LockRow& lock : kLocks) {
        // An unlocked setting is skipped, not erased: a value stored by an earlier call stays in
        // the printer data.
        if (!lock.isLocked(ctx)) continue;
        for (size_t i = 0; i < std::size(lock.names) && lock.names[i] != nullptr; ++i) {
            // Each value is narrowed to 32 bits and stored as four binary bytes, whatever the
            // item's own width.
            const uint32_t value = OptValueAsU32(OptGetItemValue(ctx, lock.items[i], nullptr));
            // The first failed write ends the whole run; values already stored stay.
            if (!StgWritePrinterDataBinary(printer, &value, sizeof value, lock.names[i])) return FALSE;
        }
    }
    return TRUE;
}

int64_t PrnGetLockInfo(const DriverContext* ctx) { return OptGetItemValue(ctx, ITEM_qdmLockInfoLockInfo, nullptr); }

// ---------------------------------------------------------------- registry

BOOL PrnWriteHklmValue(const WCHAR* key, const WCHAR* name, const void* data, DWORD cb, DWORD type) {
    if (key == nullptr || data == nullptr) return FALSE;
    HKEY h = nullptr;
    // Opens the key or creates it when absent, so callers need not prepare it. The calling account
    // needs write access to HKEY_LOCAL_MACHINE.
    if (RegCreateKeyW(HKEY_LOCAL_MACHINE, key, &h) != ERROR_SUCCESS) return FALSE;
    const LSTATUS rc = RegSetValueExW(h, name, 0, type, static_cast<const BYTE*>(data), cb);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS;
}

BOOL PrnWriteDrvRegistryValue(const WCHAR* name, const void* data, DWORD cb) {
    StgForgetCreationAnswers();  // a creation under way reads the new value
    // The type is fixed to REG_SZ, so data must be wide text and cb its size in bytes with the
    // terminator.
    return PrnWriteHklmValue(DRIVER_REGISTRY_KEY, name, data, cb, REG_SZ);
}

BOOL PrnEnsurePrintLogSettings(DriverContext* ctx) {
    (void)ctx;
    // The buffer is zeroed and one character larger than the 520 bytes read, so the text ends even
    // when the stored value has no terminator.
    WCHAR folder[260 + 1] = {};  // the value as 520 bytes
    DWORD type = 0;
    // A value of another type or an empty folder counts as absent and is replaced by the default.
    const bool present = StgReadHklmValue(kPrintLogKey, TEXT("LogFileDirectory"), folder, 520, nullptr, &type) &&
                         (type == REG_SZ || type == REG_EXPAND_SZ) && folder[0] != 0;
    if (!present) {
        WCHAR dir[MAX_PATH] = {};
        static const WCHAR kTail[] = TEXT("\\temp\\PrintLog");
        const UINT n = GetWindowsDirectoryW(dir, MAX_PATH);
        // std::size counts the tail's terminator, 15 characters in all, so a Windows directory of
        // up to 245 characters passes. With "C:\Windows" the result has 24 characters and is
        // stored as 50 bytes.
        if (n != 0 && n + std::size(kTail) <= MAX_PATH) {
            lstrcatW(dir, kTail);
            PrnWriteHklmValue(kPrintLogKey, TEXT("LogFileDirectory"), dir,
                              static_cast<DWORD>((lstrlenW(dir) + 1) * sizeof(WCHAR)), REG_SZ);
        }
    }
    // Written only when absent, so a size already configured is kept, whatever its type or value.
    if (!registry_value_exists(kPrintLogKey, TEXT("MaxLogFileSize"))) {
        const DWORD size = 64;
        PrnWriteHklmValue(kPrintLogKey, TEXT("MaxLogFileSize"), &size, sizeof size, REG_DWORD);
    }
    // Reports success even when a write failed, for example without the rights to change the key.
    return TRUE;
}

BOOL PrnWriteLogFileName(BOOL flag, DriverContext* ctx) {
    // The settings are ensured before the flag is looked at, so a call with flag off still creates
    // them.
    PrnEnsurePrintLogSettings(ctx);
    if (!flag) return TRUE;
    WCHAR leaf[MAX_PATH];
    if (!PrnGetGrFileLeaf(nullptr, leaf, MAX_PATH, ctx)) return FALSE;
    WCHAR log[MAX_PATH];
    // The log name derives from the driver file's leaf: "abc.dll" is stored as "abc.log".
    if (!StgReplaceExtension(log, leaf, TEXT("log"), MAX_PATH)) return FALSE;
    return write_string(ctx->printer, log, TEXT("LogFileName"), true);
}

BOOL PrnIsSaveDeviceSetupOn(DriverContext* ctx) {
    (void)ctx;
    uint16_t data[260] = {};  // 520 bytes
    if (!StgReadHklmValue(kCustomSetupKey, TEXT("SaveDeviceSetup"), data, sizeof data)) return FALSE;
    // Only the first 16 bits are compared: a REG_DWORD of 1 counts as on, while the text "1" reads
    // as 49 and counts as off.
    return data[0] == 1;
}

// ---------------------------------------------------------------- set-up operations

BOOL PrnRunConfigSyncForFeature(uint32_t feature, void* ignored, DriverContext* ctx) {
    (void)ignored;
    // Feature 7 alone can start the sync, and only while its feature bit is set; FALSE therefore
    // also means that nothing was run.
    if (feature != 7 || !OptTestFeatureBit(feature)) return FALSE;
    return PrnRunFullConfigSyncOnce(ctx);
}

BOOL PrnPrinterHasDevmode(HANDLE printer) {
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(printer, 2));
    if (info == nullptr) return FALSE;
    // Only the presence of the pointer is kept, as the DEVMODE itself goes with the block.
    BOOL has = info->pDevMode != nullptr;
    GlobalFree(info);
    return has;
}

WCHAR* PrnSanitiseSectionName(WCHAR* text) {
    if (text == nullptr) return nullptr;
    return StgNormaliseSectionName(text);
}
