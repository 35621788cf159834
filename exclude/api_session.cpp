// The driver information interface: its exports, the process-wide levels, the
// session table and the last error.
//
// A session is an API context (mode 0x200000) with an ApiSession in its work
// area; the table maps non-zero 32-bit handles to sessions. Session creation
// reads the API INI in the driver directory and writes the settings INI
// (the interface's quality list with key index 128 and its stamp 256). Every
// command reopens the printer and closes it again. Nothing here locks: the
// levels, bitmaps and the table are process-wide and callers serialise the
// calls that change them.

#include <cstring>
#include <map>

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

namespace {

ApiProcessState g_state = {{}, {}, API_LEVEL_MISSING, API_LEVEL_MAX};

// Handle -> session context. Handles are drawn from a counter that skips 0
// and live values, so a closed handle is not handed out again at once.
std::map<int, DriverContext*>& sessions() {
    static std::map<int, DriverContext*> table;
    return table;
}
uint32_t g_nextHandle = 1;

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
    const int saved = g_state.currentLevel;
    g_state.currentLevel = g_state.requestedLevel;
    s->statusStates = GlobalAlloc(GPTR, API_STATUS_ID_MAX * kStatusMatrixRowBytes);
    s->savedValues = static_cast<uint8_t*>(GlobalAlloc(GPTR, OptGetValueBlockSize()));
    if (s->savedValues != nullptr) std::memcpy(s->savedValues, OptGetValueBlock(ctx), OptGetValueBlockSize());
    s->lastError = 0;
    g_state.currentLevel = saved;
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
    handle = draw_handle();
    sessions()[handle] = ctx;

done:
    if (handle == 0 && ctx != nullptr) destroy_session(ctx);
    ClosePrinter(printer);  // the context keeps the closed value; commands reopen
    return handle;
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
int ApiGetCurrentLevel() { return g_state.currentLevel; }
int ApiGetRequestedLevel() { return g_state.requestedLevel; }
void ApiSetCurrentLevel(int level) { g_state.currentLevel = ApiClampLevel(level); }

void ApiClearCommandRadioMarks();
void ApiResetProcessState() {
    std::memset(&g_state, 0, sizeof g_state);
    g_state.currentLevel = API_LEVEL_MISSING;
    g_state.requestedLevel = API_LEVEL_MAX;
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
    auto it = sessions().find(handle);
    return it == sessions().end() ? nullptr : it->second;
}

DriverContext* ApiFindSession(int handle) {
    DriverContext* ctx = ApiFindSessionContext(handle);
    return OptGetApiSession(ctx) != nullptr ? ctx : nullptr;
}

BOOL ApiSetLastError(DriverContext* ctx, int32_t code) {
    if (ctx == nullptr || g_state.currentLevel < 9) return FALSE;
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
    g_state.requestedLevel = level;
    if (level <= API_LEVEL_MISSING) g_state.currentLevel = level;
    return level;
}

QUMA_EXPORT int QUMADrvInit(int enable, const ApiInitRecord* rec) {
    if (enable == 0 || rec == nullptr) return 0;
    int level = g_state.requestedLevel;
    if (rec->level < level) level = rec->level;
    g_state.currentLevel = ApiClampLevel(level);
    return 1;
}

QUMA_EXPORT int QUMADrvEnable(const char* printerName) {
    if (printerName == nullptr || printerName[0] == 0) return 0;
    QUMADrvCheckAPIVer(printerName);
    const int saved = g_state.currentLevel;
    g_state.currentLevel = g_state.requestedLevel;
    ApiBuildSupportMasks();
    g_state.currentLevel = saved;
    return create_session(printerName);
}

QUMA_EXPORT int QUMADrvDisable(int handle) {
    DriverContext* ctx = ApiFindSessionContext(handle);
    if (ctx == nullptr) return 1;
    sessions().erase(handle);
    destroy_session(ctx);
    return 1;
}

QUMA_EXPORT int QUMADrvGetCaps(int handle, int id, void* buf) {
    DriverContext* ctx = ApiFindSession(handle);
    if (ctx == nullptr) return -1;
    const uint32_t uid = static_cast<uint32_t>(id);
    if (uid == QUMA_CAPS_STATUS_BITMAP) return ApiGetStatusSupportBitmap(buf);
    if (uid == QUMA_CAPS_ALL) {
        // A 64-bit caller reads the record through its address, given when buf is not null.
        const uint32_t token = ApiGatherAllCaps(ctx);
        const uint8_t* record = ApiFindAllCaps(token);
        if (token != 0 && buf != nullptr) std::memcpy(buf, &record, sizeof record);
        return static_cast<int>(token);
    }
    if (uid == QUMA_CAPS_ALL_FREE) return ApiFreeAllCaps(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buf)));
    return ApiAskCaps(ctx, uid, buf, API_CAPS_UNBOUNDED);
}

// Every supported id goes to the status core, which answers rows without a
// set handler itself (error 100).
QUMA_EXPORT int QUMADrvSetStatus(int handle, int id, void* record, unsigned char* changeBits, int versionMode) {
    DriverContext* ctx = ApiFindSession(handle);
    if (ctx == nullptr) return -1;
    if (!ApiIsSupported(API_WHICH_STATUS, static_cast<uint32_t>(id))) {
        ApiSetLastError(ctx, QUMA_ERR_UNSUPPORTED);
        return -1;
    }
    return ApiSetStatusCore(ctx, static_cast<uint32_t>(id), record, changeBits, versionMode);
}

QUMA_EXPORT int QUMADrvGetStatus(int handle, int id, void* out, int callerVersion) {
    DriverContext* ctx = ApiFindSession(handle);
    if (ctx == nullptr) return -1;
    if (!ApiIsSupported(API_WHICH_STATUS, static_cast<uint32_t>(id))) {
        ApiSetLastError(ctx, QUMA_ERR_UNSUPPORTED);
        return -1;
    }
    return ApiGetStatusCore(ctx, static_cast<uint32_t>(id), out, static_cast<uint32_t>(callerVersion));
}

QUMA_EXPORT int QUMADrvGetLastError(int handle) {
    DriverContext* ctx = ApiFindSession(handle);
    if (ctx == nullptr || g_state.currentLevel < 9) return -1;
    return OptGetApiSession(ctx)->lastError;
}
