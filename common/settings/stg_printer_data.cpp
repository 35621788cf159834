// Printer data and registry access: typed reads and writes of the printer's
// data values (key "PrinterDriverData" of the printer), the help file name,
// the HKLM values the core consults (the driver's key and the two companion
// applications' keys), the printer's stored device mode, and values copied
// from the print server through the configuration-sync connection. Also the
// core's row of the configuration-sync file table.
//
// Every value is read into a zero-filled buffer and its stored size and type
// are reported, so a stored value of another layout never lands on the
// bytes beside it. Takes no lock: callers that write settings hold the
// settings mutex.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <iterator>

#include "option/opt_park.h"
#include "option/option.h"
#include "option/opt_devmode.h"
#include "settings/settings.h"
#include "settings/stg_bidi_flags.h"
#include "settings/stg_config_sync.h"
#include "settings/stg_secrets.h"
#include "stringapiset.h"
#include "wcrt.h"
#include "winbase_mem.h"
#include "winerror.h"
#include "winreg.h"
#include "winspool.h"

namespace {

// Subkey of the server's printer data that the configuration-sync getters
// read.
constexpr char kServerDataSubKey[] = "PrinterDriverData";
// Printer data value holding the printer's help file name.
constexpr WCHAR kHelpFileValue[] = TEXT("HelpFileName");

// Companion applications: which -> HKLM key and its 4-byte value.
struct CompanionAppKey {
    int which;
    const WCHAR* subKey;
    const WCHAR* valueName;
};
const CompanionAppKey kCompanionApps[] = {
    {COMPANION_APP_JOB_BINDER, TEXT("Software\\VORNE\\Dalvorniket\\JobBinder"), TEXT("INSTALL_COUNT")},
    {COMPANION_APP_PREVIEW, TEXT("Software\\VORNE\\Dalvorniket\\Preview"), TEXT("VERSION")},
};

// The configuration-sync file table: the core's one row, the flags INI, taken
// over by the bidirectional-flags code when the server's copy arrives.
const ConfigSyncFileEntry kConfigSyncFiles[] = {
    {TEXT("QM00T171.ini"), {TEXT("%%SystemDrive%%\\_quma\\%ws"), TEXT("%%SystemRoot%%\\%ws")}, StgApplyReceivedFlagsFile},
};

uint16_t read_u16(const BYTE* at) {
    uint16_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void set_out(DWORD* out, DWORD value) {
    if (out != nullptr) *out = value;
}

// The model description to compare device modes with: the context's copy,
// else the template's.
const ModelDescription* model_of(const DriverContext* ctx) {
    if (ctx->model != nullptr) return ctx->model;
    const ContextTemplate* templ = OptGetContextTemplate();
    return templ != nullptr ? templ->model : nullptr;
}

// A whole device mode of `available` bytes at dm is one of this model: the
// public and private sizes of this driver, all of it there, and the private
// header and items that the same-size check compares agree with the model
// (model tag, private size, machine id; driver type 1 or 0 as the model's
// when that is 1 or 0).
bool is_own_devmode(const BYTE* dm, size_t available, const ModelDescription* model) {
    if (available < offsetof(DEVMODEW, dmFields)) return false;
    const uint16_t cbPublic = read_u16(dm + offsetof(DEVMODEW, dmSize));
    const uint16_t cbPrivate = read_u16(dm + offsetof(DEVMODEW, dmDriverExtra));
    // A dmSize of 220 is a device mode of spec version 0x401, so the version
    // test is implied by the size test.
    if (cbPublic != OptGetPublicDevmodeSize() || cbPrivate != OptGetPrivateDevmodeSize()) return false;
    if (static_cast<size_t>(cbPublic) + cbPrivate > available) return false;
    // Every byte of the whole device mode is there: the raw accessors may read.
    const auto* devmode = reinterpret_cast<const DEVMODEW*>(dm);
    if (OptGetDmModelTag(devmode) != static_cast<uint32_t>(model->slots[MODEL_SLOT_MODEL_TAG].number)) return false;
    if (OptGetDmPrivateSize(devmode) != OptGetPrivateDevmodeSize()) return false;
    if (OptGetDmMachineId(devmode) != static_cast<uint32_t>(model->slots[MODEL_SLOT_MACHINE_ID].number)) return false;
    const uint32_t modelDriverType = static_cast<uint32_t>(model->slots[MODEL_SLOT_DRIVER_TYPE].number);
    if (modelDriverType <= 1 && OptGetDmDriverType(devmode) != modelDriverType) return false;
    return true;
}

// valueName as ANSI text that fits a 260-byte record field with its
// terminator; false (dst "") when it does not.
bool to_record_name(char* dst, const WCHAR* src) {
    std::memset(dst, 0, CONFIG_SYNC_NAME_CCH);
    int written = WideCharToMultiByte(CP_ACP, 0, src, -1, dst, static_cast<int>(CONFIG_SYNC_NAME_CCH), nullptr,
                                      nullptr);
    if (written <= 0) {
        std::memset(dst, 0, CONFIG_SYNC_NAME_CCH);
        return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- printer data

BOOL StgReadPrinterData(HANDLE printer, void* data, DWORD size, const WCHAR* valueName, DWORD* outSize,
                        DWORD* outType) {
    set_out(outSize, 0);
    set_out(outType, 0);
    if (printer == nullptr || data == nullptr || size == 0 || valueName == nullptr) return FALSE;
    std::memset(data, 0, size);
    DWORD type = 0;
    DWORD stored = 0;
    DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(valueName), &type, static_cast<LPBYTE>(data), size,
                               &stored);
    if (rc == ERROR_SUCCESS && stored <= size) {
        set_out(outSize, stored);
        set_out(outType, type);
        return TRUE;
    }
    // A value that did not fit may have left part of itself behind.
    std::memset(data, 0, size);
    if (rc == ERROR_MORE_DATA || rc == ERROR_SUCCESS) {
        set_out(outSize, stored);
        set_out(outType, type);
    }
    return FALSE;
}

BOOL StgReadPrinterDataExact(HANDLE printer, void* data, DWORD size, DWORD type, const WCHAR* valueName) {
    DWORD stored = 0;
    DWORD storedType = 0;
    if (!StgReadPrinterData(printer, data, size, valueName, &stored, &storedType)) return FALSE;
    if (stored == size && storedType == type) return TRUE;
    std::memset(data, 0, size);
    return FALSE;
}

// ---------------------------------------------------------------- a copy of the printer's data

namespace {

// The key GetPrinterDataW reads.
constexpr WCHAR kDriverDataKey[] = TEXT("PrinterDriverData");
// A larger answer is not copied: such a printer is read value by value.
constexpr DWORD kMaxCopyBytes = 16u << 20;
// The size of the last answer, offered first to the next enumeration (which
// spares the size query while the printer's values keep their size).
std::atomic<DWORD> g_lastCopyBytes{4096};

// Whether [p, p + cb) lies inside [base, base + cbBase).
bool inside(const BYTE* base, size_t cbBase, const void* p, size_t cb) {
    const auto* q = static_cast<const BYTE*>(p);
    return q >= base && q <= base + cbBase && cb <= static_cast<size_t>(base + cbBase - q);
}

int compare_names(const WCHAR* a, const WCHAR* b) { return CompareStringOrdinal(a, -1, b, -1, TRUE); }

}  // namespace

void StgPrinterDataCopy::drop() {
    block_.reset();
    order_.clear();
    tried_ = false;
    taken_ = false;
}

bool StgPrinterDataCopy::take() {
    if (tried_) return taken_;
    tried_ = true;
    if (printer_ == nullptr) return false;
    DWORD cbBlock = std::max<DWORD>(g_lastCopyBytes.load(std::memory_order_relaxed), 4096);
    DWORD cb = 0;
    DWORD count = 0;
    DWORD rc = ERROR_MORE_DATA;
    for (int attempt = 0; attempt < 2 && rc == ERROR_MORE_DATA; ++attempt) {
        if (attempt == 1) {
            if (cb <= cbBlock || cb > kMaxCopyBytes) break;
            cbBlock = cb;
        }
        block_.reset(new (std::nothrow) uint64_t[(cbBlock + sizeof(uint64_t) - 1) / sizeof(uint64_t)]);
        if (block_ == nullptr) return false;
        rc = EnumPrinterDataExW(printer_, kDriverDataKey, reinterpret_cast<BYTE*>(block_.get()), cbBlock, &cb, &count);
    }
    if (rc == ERROR_FILE_NOT_FOUND) {  // no such key: the printer has no values, every read finds none
        block_.reset();
        order_.clear();
        taken_ = true;
        return true;
    }
    if (rc != ERROR_SUCCESS || cb > cbBlock || count > cb / sizeof(PRINTER_ENUM_VALUESW)) {
        block_.reset();
        return false;
    }
    g_lastCopyBytes.store(cb, std::memory_order_relaxed);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(block_.get());
    // Every record's name (terminated where its size says) and bytes lie in
    // the buffer (the spooler may place them anywhere in it).
    const auto* records = reinterpret_cast<const PRINTER_ENUM_VALUESW*>(bytes);
    for (DWORD i = 0; i < count; ++i) {
        const PRINTER_ENUM_VALUESW& v = records[i];
        const DWORD cch = v.cbValueName / sizeof(WCHAR);
        const bool nameOk = v.pValueName != nullptr && cch > 0 && v.cbValueName % sizeof(WCHAR) == 0 &&
                            inside(bytes, cbBlock, v.pValueName, v.cbValueName) && v.pValueName[cch - 1] == 0 &&
                            static_cast<size_t>(lstrlenW(v.pValueName)) == cch - 1;
        const bool dataOk = v.cbData == 0 || (v.pData != nullptr && inside(bytes, cbBlock, v.pData, v.cbData));
        if (!nameOk || !dataOk) {
            block_.reset();
            return false;
        }
    }
    order_.resize(count);
    for (DWORD i = 0; i < count; ++i) order_[i] = i;
    std::sort(order_.begin(), order_.end(), [records](uint32_t a, uint32_t b) {
        return compare_names(records[a].pValueName, records[b].pValueName) == CSTR_LESS_THAN;
    });
    taken_ = true;
    return true;
}

const PRINTER_ENUM_VALUESW* StgPrinterDataCopy::find(const WCHAR* valueName) const {
    const auto* records = reinterpret_cast<const PRINTER_ENUM_VALUESW*>(block_.get());
    size_t low = 0;
    size_t high = order_.size();
    while (low < high) {
        const size_t mid = (low + high) / 2;
        const PRINTER_ENUM_VALUESW* v = &records[order_[mid]];
        const int c = compare_names(v->pValueName, valueName);
        if (c == CSTR_EQUAL) return v;
        if (c == CSTR_LESS_THAN) low = mid + 1;
        else high = mid;
    }
    return nullptr;
}

BOOL StgPrinterDataCopy::Read(void* data, DWORD size, const WCHAR* valueName, DWORD* outSize, DWORD* outType) {
    if (printer_ == nullptr || data == nullptr || size == 0 || valueName == nullptr || !take())
        return StgReadPrinterData(printer_, data, size, valueName, outSize, outType);
    set_out(outSize, 0);
    set_out(outType, 0);
    std::memset(data, 0, size);
    const PRINTER_ENUM_VALUESW* v = find(valueName);
    if (v == nullptr) return FALSE;
    set_out(outSize, v->cbData);
    set_out(outType, v->dwType);
    if (v->cbData > size) return FALSE;
    if (v->cbData != 0) std::memcpy(data, v->pData, v->cbData);
    return TRUE;
}

BOOL StgPrinterDataCopy::ReadExact(void* data, DWORD size, DWORD type, const WCHAR* valueName) {
    DWORD stored = 0;
    DWORD storedType = 0;
    if (!Read(data, size, valueName, &stored, &storedType)) return FALSE;
    if (stored == size && storedType == type) return TRUE;
    std::memset(data, 0, size);
    return FALSE;
}

BOOL StgReadPrinterDword(HANDLE printer, const WCHAR* valueName, DWORD* out, DWORD* outType) {
    DWORD value = 0;
    DWORD size = 0;
    DWORD type = 0;
    const bool ok = StgReadPrinterData(printer, &value, sizeof value, valueName, &size, &type) &&
                    size == sizeof value && (type == REG_BINARY || type == REG_DWORD);
    if (out != nullptr) *out = ok ? value : 0;
    if (outType != nullptr) *outType = ok ? type : 0;
    return ok ? TRUE : FALSE;
}

BOOL StgWritePrinterDataTyped(HANDLE printer, const void* data, DWORD size, DWORD type, const WCHAR* valueName) {
    if (printer == nullptr || data == nullptr || size == 0 || valueName == nullptr) return FALSE;
    DWORD rc = SetPrinterDataW(printer, const_cast<LPWSTR>(valueName), type,
                               static_cast<LPBYTE>(const_cast<void*>(data)), size);
    if (rc == ERROR_SUCCESS) OptNoteSettingsStored();
    return rc == ERROR_SUCCESS;
}

BOOL StgWritePrinterDataBinary(HANDLE printer, const void* data, DWORD size, const WCHAR* valueName) {
    return StgWritePrinterDataTyped(printer, data, size, REG_BINARY, valueName);
}

BOOL StgGetHelpFileName(WCHAR* buffer, DWORD size, const DriverContext* ctx) {
    if (buffer == nullptr || size < sizeof(WCHAR)) return FALSE;
    const DWORD cch = size / sizeof(WCHAR);
    buffer[0] = 0;
    if (ctx == nullptr) return FALSE;
    DWORD type = 0;
    if (!StgReadPrinterData(ctx->printer, buffer, cch * sizeof(WCHAR), kHelpFileValue, nullptr, &type) ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || wcsnlen_s(buffer, cch) >= cch) {
        std::memset(buffer, 0, cch * sizeof(WCHAR));
        return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------- registry

BOOL StgReadHklmValue(const WCHAR* subKey, const WCHAR* valueName, void* data, DWORD size, DWORD* outSize,
                      DWORD* outType) {
    set_out(outSize, 0);
    set_out(outType, 0);
    if (subKey == nullptr || valueName == nullptr || data == nullptr || size == 0) return FALSE;
    std::memset(data, 0, size);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return FALSE;
    DWORD type = 0;
    DWORD stored = size;
    LSTATUS rc = RegQueryValueExW(key, valueName, nullptr, &type, static_cast<LPBYTE>(data), &stored);
    RegCloseKey(key);
    if (rc == ERROR_SUCCESS && stored <= size) {
        set_out(outSize, stored);
        set_out(outType, type);
        return TRUE;
    }
    std::memset(data, 0, size);
    if (rc == ERROR_MORE_DATA || rc == ERROR_SUCCESS) {
        set_out(outSize, stored);
        set_out(outType, type);
    }
    return FALSE;
}

BOOL StgReadDriverRegistryValue(const WCHAR* valueName, void* data, DWORD size, DWORD* outSize, DWORD* outType) {
    return StgReadHklmValue(DRIVER_REGISTRY_KEY, valueName, data, size, outSize, outType);
}

BOOL StgIsCompanionAppInstalled(int which, const DriverContext* ctx) {
    (void)ctx;
    for (const CompanionAppKey& app : kCompanionApps) {
        if (app.which != which) continue;
        uint32_t value = 0;
        DWORD stored = 0;
        DWORD type = 0;
        if (!StgReadHklmValue(app.subKey, app.valueName, &value, sizeof value, &stored, &type)) return FALSE;
        if (stored != sizeof value || (type != REG_DWORD && type != REG_BINARY)) return FALSE;
        return value != 0;
    }
    return FALSE;
}

// ---------------------------------------------------------------- stored device mode

BOOL StgLoadPrinterDevmode(DriverContext* ctx, const BYTE* record) {
    if (ctx == nullptr || ctx->values == nullptr) return FALSE;
    const ModelDescription* model = model_of(ctx);
    if (model == nullptr) return FALSE;
    BYTE* fetched = record == nullptr ? StgGetPrinterInfo(ctx->printer, 2) : nullptr;
    const BYTE* block = record != nullptr ? record : fetched;
    if (block == nullptr) return FALSE;
    BOOL result = FALSE;
    const size_t cbBlock = GlobalSize(const_cast<BYTE*>(block));
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block);
    const BYTE* dm = reinterpret_cast<const BYTE*>(info->pDevMode);
    // The device mode must lie inside the record the spooler answered.
    if (cbBlock >= sizeof(PRINTER_INFO_2W) && dm != nullptr && dm >= block && dm < block + cbBlock &&
        is_own_devmode(dm, static_cast<size_t>(block + cbBlock - dm), model)) {
        std::memcpy(ctx->values, dm, OptGetDevmodeSize());
        result = TRUE;
    }
    if (fetched != nullptr) GlobalFree(fetched);
    return result;
}

// ---------------------------------------------------------------- print server

BOOL StgCopyServerPrinterData(HANDLE printer, const WCHAR* valueName, DWORD* outType, void* dst, DWORD size,
                              DWORD* outSize, DWORD type, ConfigSyncApi* connection) {
    if (printer == nullptr || valueName == nullptr || dst == nullptr || size == 0 || connection == nullptr ||
        connection->pfnGetPrinterDataSize == nullptr || connection->pfnGetPrinterData == nullptr)
        return FALSE;
    // A secret is never taken from the server's printer data.
    if (StgIsSecretValueName(valueName)) return FALSE;
    // The server printer name is the opener's text; it must end inside its field.
    if (std::memchr(connection->serverPrinterNameA, 0, CONFIG_SYNC_NAME_CCH) == nullptr) return FALSE;
    static_assert(sizeof kServerDataSubKey <= CONFIG_SYNC_NAME_CCH);
    std::memset(connection->subKey, 0, CONFIG_SYNC_NAME_CCH);
    std::memcpy(connection->subKey, kServerDataSubKey, sizeof kServerDataSubKey);
    if (!to_record_name(connection->valueName, valueName)) return FALSE;

    uint32_t serverSize = 0;
    if (connection->pfnGetPrinterDataSize(connection->connection, connection->serverKind,
                                          connection->serverPrinterNameA, connection->subKey,
                                          connection->valueName, &serverSize) != 0)
        return FALSE;
    // Only a value of the caller's layout is taken; another size is not
    // fetched at all.
    if (serverSize != size) return FALSE;
    auto* buffer = static_cast<BYTE*>(OptAllocZeroed(size));
    if (buffer == nullptr) return FALSE;
    BOOL result = FALSE;
    if (connection->pfnGetPrinterData(connection->connection, connection->serverKind, connection->serverPrinterNameA,
                                      connection->subKey, connection->valueName, size, buffer) == 0) {
        // The local copy is a cache: an ordinary user's refused write still
        // takes the server's value.
        if (SetPrinterDataW(printer, const_cast<LPWSTR>(valueName), type, buffer, size) == ERROR_SUCCESS)
            OptNoteSettingsStored();
        set_out(outType, type);
        std::memcpy(dst, buffer, size);
        set_out(outSize, size);
        result = TRUE;
    }
    GlobalFree(buffer);
    return result;
}

// ---------------------------------------------------------------- configuration-sync file table

const ConfigSyncFileEntry* StgGetConfigSyncFileTable(uint32_t* outCount) {
    if (outCount != nullptr) *outCount = static_cast<uint32_t>(std::size(kConfigSyncFiles));
    return kConfigSyncFiles;
}

DWORD StgFormatConfigSyncPath(const ConfigSyncFileEntry* entry, uint32_t index, WCHAR* dst, DWORD size) {
    if (dst == nullptr || size == 0) return 0;
    dst[0] = 0;
    if (entry == nullptr || index >= std::size(entry->pathTemplates) || entry->pathTemplates[index] == nullptr ||
        entry->fileName == nullptr)
        return 0;
    int written = swprintf_s(dst, size, entry->pathTemplates[index], entry->fileName);
    if (written <= 0) {
        dst[0] = 0;
        return 0;
    }
    return static_cast<DWORD>(written);
}
