// The driver information interface: its exports, the process-wide levels, the
// session table and the last error.
//
// A session is an API context (mode 0x200000) with an ApiSession in its work
// area; the table maps non-zero 32-bit handles to sessions. Session creation
// reads the API INI in the driver directory and writes the settings INI
// (the interface's quality list with key index 128 and its stamp 256). Every
// command reopens the printer and closes it again.
//
// Locks: the table is guarded by a reader-writer lock (lookups share it,
// adding and removing a session take it alone; it is held only while the
// map is read or changed). Each session has its own lock, which an export
// holds for the whole call on the session, so calls on one handle run one
// after the other while calls on two handles never wait for each other. A
// call counts as a reference of its session: a session removed by
// QUMADrvDisable during a call is destroyed when that call ends. The
// levels and support bitmaps are process-wide (api_tables.cpp guards them).

#include <atomic>
#include <cstring>
#include <map>
#include <new>

#include "api.h"
#include "core_process.h"
#include "model/mdl_query.h"
#include "option/opt_devmode.h"
#include "option/opt_helpers.h"
#include "option/opt_mod_handlers.h"
#include "option/opt_private_devmode.h"
#include "option/opt_undo.h"
#include "settings/settings.h"
#include "settings/stg_ui_strings.h"
#include "settings/stg_user_lists.h"

// One session of the table: its context, the lock a call holds and the
// references (the table's own, one per call in progress).
struct ApiSessionEntry {
    DriverContext* ctx;
    CRITICAL_SECTION call;
    std::atomic<int32_t> refs;
};

namespace {

ApiProcessState g_state = {{}, {}, API_LEVEL_MISSING, API_LEVEL_MAX};

// Handle -> session. Handles are drawn from a counter that skips 0 and
// live values, so a closed handle is not handed out again at once.
SRWLOCK g_tableLock = SRWLOCK_INIT;
std::map<int, ApiSessionEntry*>& sessions() {
    static std::map<int, ApiSessionEntry*> table;
    return table;
}
uint32_t g_nextHandle = 1;  // under g_tableLock

// The caller holds g_tableLock exclusively.
int draw_handle() {
    for (;;) {
        const int h = static_cast<int>(g_nextHandle++);
        if (h != 0 && sessions().find(h) == sessions().end()) return h;
    }
}

constexpr uint32_t kQualityListIndex = 0;
constexpr uint32_t kApiQualityListIndex = 128;
constexpr uint32_t kApiQualityListNameString = 922;
constexpr uint32_t kApiStampNumber = 256;
constexpr size_t kStatusMatrixRowBytes = API_STATUS_ITEM_SLOTS * 2 * sizeof(uint32_t);  // one {excluded, greyed} per item slot

void destroy_session(DriverContext* ctx) {
    if (ctx == nullptr) return;
    if (ctx->work != nullptr && ctx->work->apiSession != nullptr) {
        ApiSession* s = ctx->work->apiSession;
        if (s->statusStates != nullptr) GlobalFree(s->statusStates);
        if (s->savedValues != nullptr) GlobalFree(s->savedValues);
        GlobalFree(s);
        ctx->work->apiSession = nullptr;
    }
    OptFreeContext(ctx);
    OptPurgeContextCache(1);
}

// The ApiSession, its status matrix (sized for every status id, whatever the
// level), the saved value block and the chapter array. 1, or 0 when memory runs out.
BOOL attach_session(DriverContext* ctx, const WCHAR* name) {
    ContextWorkArea* work = ctx->work;
    lstrcpynW(work->printerName, name, MAX_PATH);
    ApiSession* s = static_cast<ApiSession*>(GlobalAlloc(GPTR, sizeof(ApiSession)));
    if (s == nullptr) return FALSE;
    work->apiSession = s;
    s->statusStates = GlobalAlloc(GPTR, API_STATUS_ID_MAX * kStatusMatrixRowBytes);
    s->savedValues = static_cast<uint8_t*>(GlobalAlloc(GPTR, OptGetValueBlockSize()));
    if (s->savedValues != nullptr) std::memcpy(s->savedValues, OptGetValueBlock(ctx), OptGetValueBlockSize());
    s->lastError = 0;
    if (s->statusStates == nullptr || s->savedValues == nullptr) return FALSE;

    const int64_t max = OptGetItemValue(ctx, ITEM_wdmChapterMax, nullptr);
    const size_t entries = static_cast<size_t>(max < 0 ? 0 : max) + 1;
    if (work->chapters == nullptr) {
        work->chapters = static_cast<ChapterEntry*>(GlobalAlloc(GPTR, entries * sizeof(ChapterEntry)));
        if (work->chapters == nullptr) return FALSE;
    }
    work->chaptersPrepared = 0;
    OptPrepareChapterData(ctx);
    return TRUE;
}

// "QualityList128" := "QualityList0" with the character before its last "."
// made "y", and "QualityList128Name" := string 922; nothing without a "."
// after the first character.
BOOL write_api_quality_list(DriverContext* ctx) {
    WCHAR* value = static_cast<WCHAR*>(GlobalAlloc(GPTR, 260 * sizeof(WCHAR)));
    if (value == nullptr) return FALSE;
    WCHAR key[64], nameKey[80], text[MAX_PATH];
    const WCHAR* section = StgGetPrinterSectionName(ctx);
    const WCHAR* ini = OptGetSettingsIniPath(ctx);
    StgFormatQualityKey(key, 64, kQualityListIndex);
    StgIniReadString(section, key, TEXT(""), value, 260, ini);
    WCHAR* dot = nullptr;
    for (WCHAR* p = value + (value[0] != 0 ? 1 : 0); *p != 0; ++p)
        if (*p == TEXT('.')) dot = p;
    if (dot != nullptr) {
        dot[-1] = TEXT('y');
        StgFormatQualityKey(key, 64, kApiQualityListIndex);
        StgIniWriteString(section, key, value, ini);
        lstrcpynW(nameKey, key, 64);
        lstrcatW(nameKey, TEXT("Name"));
        StgLoadUiString(ctx, kApiQualityListNameString, text, MAX_PATH, FALSE);
        StgIniWriteString(section, nameKey, text, ini);
    }
    GlobalFree(value);
    return TRUE;
}

// Stamp 256: a copy of stamp 0 without its text, made once; the current
// values are the same afterwards.
void ensure_api_stamp(DriverContext* ctx) {
    if (ApiHasApiStamp(ctx)) return;
    OptPushUndo(ctx);
    StgLoadStamp(ctx, 0);
    OptSetItemText(ctx, OptFindItem(ctx, ITEM_wdmWmCharName), TEXT(""));
    StgSaveStamp(ctx, kApiStampNumber);
    OptPopUndo(ctx, 1);
}

int create_session(const char* printerName) {
    WCHAR name[MAX_PATH + 1] = {};
    if (!ApiWidenPrinterName(printerName, name, MAX_PATH + 1)) return 0;
    HANDLE printer = nullptr;
    DriverContext* ctx = nullptr;
    ApiSessionEntry* entry = nullptr;
    int handle = 0;
    if (!OpenPrinterW(name, &printer, nullptr)) return 0;
    {
        // The printer's device mode through the spooler: a probe of the driver.
        const LONG size = DocumentPropertiesW(nullptr, printer, name, nullptr, nullptr, 0);
        if (size <= 0) goto done;
        void* dm = GlobalAlloc(GPTR, static_cast<SIZE_T>(size));
        if (dm == nullptr) goto done;
        DocumentPropertiesW(nullptr, printer, name, static_cast<DEVMODEW*>(dm), nullptr, DM_OUT_BUFFER);
        GlobalFree(dm);
    }
    ctx = OptCreateContext(printer, printer, nullptr, CTX_MODE_DRVINFO_API);
    if (ctx == nullptr) goto done;
    ApiResetShiftItemsIfUnsupported(ctx);
    if (ctx->work != nullptr && !attach_session(ctx, name)) goto done;
    OptInitEnvironmentFlags(ctx);
    OptSetOsKind2(ctx);
    if (!write_api_quality_list(ctx)) goto done;
    ensure_api_stamp(ctx);
    ApiBindItemControlNode(ITEM_qdmPresetNo, ctx);
    ApiMarkCommandRadioChoices(ctx);
    entry = new (std::nothrow) ApiSessionEntry{ctx, {}, {1}};  // the table's reference
    if (entry == nullptr) goto done;
    InitializeCriticalSection(&entry->call);
    AcquireSRWLockExclusive(&g_tableLock);
    handle = draw_handle();
    sessions()[handle] = entry;
    ReleaseSRWLockExclusive(&g_tableLock);

done:
    if (handle == 0 && ctx != nullptr) destroy_session(ctx);
    ClosePrinter(printer);  // the context keeps the closed value; commands reopen
    return handle;
}

// A capability answer for a caller's buffer at an address its i16 or i32
// fields cannot lie at: made in an aligned block (a list's sized by a count
// call first) and copied out byte-wise. The block starts as a copy of the
// caller's bytes, so the fields a handler leaves keep them. Values write
// nothing and name lists are bytes: they go straight through.
int ask_caps_unaligned(DriverContext* ctx, uint32_t id, void* buf) {
    uint32_t entry = 0;
    size_t bytes = 0;
    int32_t capacity = API_CAPS_UNBOUNDED;
    switch (ApiGetCapsForm(id, &entry)) {
        case API_CAPS_FORM_PAIR16:
            bytes = 2 * sizeof(int16_t);
            break;
        case API_CAPS_FORM_PAIR32:
            bytes = 2 * sizeof(int32_t);
            break;
        case API_CAPS_FORM_LIST: {
            const int n = ApiAskCaps(ctx, id, nullptr, 0);
            if (n <= 0 || entry == 0) return n;
            bytes = static_cast<size_t>(n) * entry;
            capacity = n;
            break;
        }
        default:
            return ApiAskCaps(ctx, id, buf, API_CAPS_UNBOUNDED);
    }
    uint8_t* aligned = static_cast<uint8_t*>(GlobalAlloc(GMEM_FIXED, bytes));
    if (aligned == nullptr) {
        ApiSetLastError(ctx, QUMA_ERR_PRINTER);
        return -1;
    }
    std::memcpy(aligned, buf, bytes);
    const int rc = ApiAskCaps(ctx, id, aligned, capacity);
    std::memcpy(buf, aligned, bytes);
    GlobalFree(aligned);
    return rc;
}

// Drops one reference; the last destroys the session.
void release_entry(ApiSessionEntry* entry) {
    if (entry->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    destroy_session(entry->ctx);
    DeleteCriticalSection(&entry->call);
    delete entry;
}

}  // namespace

// ---------------------------------------------------------------- process state

void ApiResetShiftItemsIfUnsupported(DriverContext* ctx) {
    int32_t a = 0, b = 0, c = 0, d = 0;
    if (OptGetShiftMarginRanges(ctx, &a, &b, &c, &d)) return;
    for (uint16_t id : {static_cast<uint16_t>(ITEM_qdmShiftDir), static_cast<uint16_t>(ITEM_qdmShiftMarginX)})
        OptSetItemUiValue(ctx, OptFindItem(ctx, id), MdlGetFeatureDefault(id, ctx));
}

ApiProcessState* ApiGetProcessState() { return &g_state; }
int ApiGetCurrentLevel() { return g_state.currentLevel.load(std::memory_order_relaxed); }
int ApiGetRequestedLevel() { return g_state.requestedLevel.load(std::memory_order_relaxed); }
void ApiSetCurrentLevel(int level) { g_state.currentLevel.store(ApiClampLevel(level), std::memory_order_relaxed); }

void ApiClearCommandRadioMarks();
void ApiResetProcessState() {
    ApiClearSupportMasks();
    g_state.currentLevel.store(API_LEVEL_MISSING, std::memory_order_relaxed);
    g_state.requestedLevel.store(API_LEVEL_MAX, std::memory_order_relaxed);
    ApiClearCommandRadioMarks();
}

// ---------------------------------------------------------------- API INI

BOOL ApiGetApiIniPath(HANDLE printer, WCHAR* path) {
    const WCHAR* name = OptGetContextTemplate()->model->slots[MODEL_SLOT_MODEL_INI].text;
    path[0] = 0;
    if (name == nullptr || name[0] == 0) return FALSE;
    if (name[1] == TEXT(':')) {
        lstrcpynW(path, name, MAX_PATH);
        return TRUE;
    }
    BYTE* info = printer != nullptr ? StgGetPrinterDriverInfo(printer, 3) : nullptr;
    const DRIVER_INFO_3W* di = reinterpret_cast<const DRIVER_INFO_3W*>(info);
    if (di != nullptr && di->pDriverPath != nullptr) {
        const WCHAR* leaf = StgFindLeafName(di->pDriverPath);
        const size_t dirLen = static_cast<size_t>(leaf - di->pDriverPath);
        if (dirLen + static_cast<size_t>(lstrlenW(name)) < MAX_PATH) {
            std::memcpy(path, di->pDriverPath, dirLen * sizeof(WCHAR));
            path[dirLen] = 0;
            lstrcatW(path, name);
        }
    } else {
        lstrcpynW(path, name, MAX_PATH);  // the profile functions look in the Windows directory
    }
    if (info != nullptr) GlobalFree(info);
    return path[0] != 0;
}

int ApiReadLevelFromIni(const char* printerName) {
    WCHAR name[257] = {};
    if (!ApiWidenPrinterName(printerName, name, 257)) return -1;
    HANDLE printer = nullptr;
    const BOOL opened = OpenPrinterW(name, &printer, nullptr);
    WCHAR path[MAX_PATH];
    ApiGetApiIniPath(opened ? printer : nullptr, path);
    if (opened) ClosePrinter(printer);
    if (path[0] == 0) return -1;
    return static_cast<int>(GetPrivateProfileIntW(TEXT("QUMAAPI"), TEXT("QUMAAPIVer"), -1, path));
}

// ---------------------------------------------------------------- sessions

DriverContext* ApiFindSessionContext(int handle) {
    if (handle == 0) return nullptr;
    AcquireSRWLockShared(&g_tableLock);
    auto it = sessions().find(handle);
    DriverContext* ctx = it == sessions().end() ? nullptr : it->second->ctx;
    ReleaseSRWLockShared(&g_tableLock);
    return ctx;
}

DriverContext* ApiFindSession(int handle) {
    DriverContext* ctx = ApiFindSessionContext(handle);
    return OptGetApiSession(ctx) != nullptr ? ctx : nullptr;
}

ApiSessionCall::ApiSessionCall(int handle) {
    if (handle == 0) return;
    AcquireSRWLockShared(&g_tableLock);
    auto it = sessions().find(handle);
    if (it != sessions().end()) {
        entry_ = it->second;
        entry_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    ReleaseSRWLockShared(&g_tableLock);
    if (entry_ == nullptr) return;
    EnterCriticalSection(&entry_->call);
    if (OptGetApiSession(entry_->ctx) != nullptr) ctx_ = entry_->ctx;
}

ApiSessionCall::~ApiSessionCall() {
    if (entry_ == nullptr) return;
    LeaveCriticalSection(&entry_->call);
    release_entry(entry_);
}

BOOL ApiSetLastError(DriverContext* ctx, int32_t code) {
    if (ctx == nullptr || ApiGetCurrentLevel() < 9) return FALSE;
    return OptSetApiLastError(ctx, code);
}

BOOL ApiReopenPrinter(DriverContext* ctx, HANDLE* out, PRINTER_DEFAULTSW* defaults) {
    if (ctx == nullptr || ctx->work == nullptr || ctx->work->printerName[0] == 0 || out == nullptr) return FALSE;
    HANDLE h = nullptr;
    if (!OpenPrinterW(ctx->work->printerName, &h, defaults)) return FALSE;
    ctx->printer = h;
    ctx->printer2 = h;
    *out = h;
    return TRUE;
}

void ApiClosePrinter(DriverContext* ctx, HANDLE printer, HANDLE outer) {
    if (printer != nullptr) ClosePrinter(printer);
    if (ctx != nullptr && outer != nullptr) {
        ctx->printer = outer;
        ctx->printer2 = outer;
    }
}

// ---------------------------------------------------------------- exports

QUMA_EXPORT int QUMADrvCheckAPIVer(const char* printerName) {
    if (printerName == nullptr || printerName[0] == 0) return 0;
    int level = ApiReadLevelFromIni(printerName);
    if (level < 0) level = API_LEVEL_MISSING;  // missing, or a negative value: no level of its own
    if (level > API_LEVEL_MAX) level = API_LEVEL_MAX;
    g_state.requestedLevel.store(level, std::memory_order_relaxed);
    if (level <= API_LEVEL_MISSING) g_state.currentLevel.store(level, std::memory_order_relaxed);
    return level;
}

// The caller's record may lie at any address: its level is read byte-wise.
QUMA_EXPORT int QUMADrvInit(int enable, const ApiInitRecord* rec) {
    if (enable == 0 || rec == nullptr) return 0;
    int32_t wanted = 0;
    std::memcpy(&wanted, reinterpret_cast<const uint8_t*>(rec) + offsetof(ApiInitRecord, level), sizeof wanted);
    int level = ApiGetRequestedLevel();
    if (wanted < level) level = wanted;
    ApiSetCurrentLevel(level);
    return 1;
}

QUMA_EXPORT int QUMADrvEnable(const char* printerName) {
    if (printerName == nullptr || printerName[0] == 0) return 0;
    QUMADrvCheckAPIVer(printerName);
    ApiBuildSupportMasks(ApiGetRequestedLevel());
    return create_session(printerName);
}

// The session leaves the table at once; a call in progress on it keeps it
// until that call ends.
QUMA_EXPORT int QUMADrvDisable(int handle) {
    if (handle == 0) return 1;
    AcquireSRWLockExclusive(&g_tableLock);
    ApiSessionEntry* entry = nullptr;
    auto it = sessions().find(handle);
    if (it != sessions().end()) {
        entry = it->second;
        sessions().erase(it);
    }
    ReleaseSRWLockExclusive(&g_tableLock);
    if (entry != nullptr) release_entry(entry);
    return 1;
}

QUMA_EXPORT int QUMADrvGetCaps(int handle, int id, void* buf) {
    ApiSessionCall call(handle);
    DriverContext* ctx = call.context();
    if (ctx == nullptr) return -1;
    const uint32_t uid = static_cast<uint32_t>(id);
    if (uid == QUMA_CAPS_STATUS_BITMAP) return ApiGetStatusSupportBitmap(buf);
    if (uid == QUMA_CAPS_ALL) return static_cast<int>(ApiGatherAllCaps(ctx));  // buf is not read
    if (uid == QUMA_CAPS_ALL_FREE) return ApiFreeAllCaps(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buf)));
    if (uid == QUMA_CAPS_ALL_RECORD) return ApiReferAllCaps(ctx, buf);
    if (buf != nullptr && reinterpret_cast<uintptr_t>(buf) % alignof(int32_t) != 0)
        return ask_caps_unaligned(ctx, uid, buf);
    return ApiAskCaps(ctx, uid, buf, API_CAPS_UNBOUNDED);
}

// Every supported id goes to the status core, which answers rows without a
// set handler itself (error 100).
QUMA_EXPORT int QUMADrvSetStatus(int handle, int id, void* record, unsigned char* changeBits, int versionMode) {
    ApiSessionCall call(handle);
    DriverContext* ctx = call.context();
    if (ctx == nullptr) return -1;
    if (!ApiIsSupported(API_WHICH_STATUS, static_cast<uint32_t>(id))) {
        ApiSetLastError(ctx, QUMA_ERR_UNSUPPORTED);
        return -1;
    }
    return ApiSetStatusCore(ctx, static_cast<uint32_t>(id), record, changeBits, versionMode);
}

QUMA_EXPORT int QUMADrvGetStatus(int handle, int id, void* out, int callerVersion) {
    ApiSessionCall call(handle);
    DriverContext* ctx = call.context();
    if (ctx == nullptr) return -1;
    if (!ApiIsSupported(API_WHICH_STATUS, static_cast<uint32_t>(id))) {
        ApiSetLastError(ctx, QUMA_ERR_UNSUPPORTED);
        return -1;
    }
    return ApiGetStatusCore(ctx, static_cast<uint32_t>(id), out, static_cast<uint32_t>(callerVersion));
}

QUMA_EXPORT int QUMADrvGetLastError(int handle) {
    ApiSessionCall call(handle);
    DriverContext* ctx = call.context();
    if (ctx == nullptr || ApiGetCurrentLevel() < 9) return -1;
    return OptGetApiSession(ctx)->lastError;
}
