// Driver contexts: creation, the two context caches, release and purge, the
// printer and driver names, and the paths a context derives.
//
// Process-wide state: the two cache tables (each guarded by its cache lock,
// held only while slots are examined or changed; contexts are made and freed
// outside the locks); the common-settings switch is per thread. Reads the printer's
// PRINTER_INFO_2, DRIVER_INFO_3 and the printer data "HelpFileName".

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "model/mdl_cond_lists.h"
#include "model/mdl_eval.h"
#include "model/mdl_query.h"
#include "model/model.h"
#include "option/opt_modules.h"
#include "option/opt_park.h"
#include "option/opt_private_devmode.h"
#include "option/opt_undo.h"
#include "option/option.h"
#include "settings/settings.h"
#include "settings/stg_job_control.h"
#include "settings/stg_user_lists.h"
#include "windows.h"

namespace {

constexpr uint32_t kParkMilliseconds = 500;
constexpr int kTableCount = 2;
constexpr int kSlotsPerTable = 2;

struct CacheSlot {
    DriverContext* ctx;
    DWORD stamp;  // GetTickCount when parked
};

// Table 0 holds device-capability contexts (mode CTX_MODE_DEVCAPS, cache
// lock 1), table 1 every other context (cache lock 2).
CacheSlot g_cache[kTableCount][kSlotsPerTable];

// Per thread: a set-up on one thread never moves the settings of contexts
// that other threads create meanwhile into the common settings directory.
thread_local uint32_t t_commonSettingsSwitch = 0;

// Stores of settings in this process (OptNoteSettingsStored). A parked
// context made before the last store is not handed out again.
std::atomic<uint32_t> g_storeCount{0};

// The three font lists a value block names by buffer handle: count item,
// buffer item, bytes per entry.
struct FontList {
    uint16_t countItem;
    uint16_t bufferItem;
    uint32_t entryBytes;
};
const FontList kFontLists[] = {
    {ITEM_qdmDeviceFontNum, ITEM_qdmDeviceFont, 68},
    {ITEM_qdmOptionFontNum, ITEM_qdmOptionFont, 68},
    {ITEM_qdmFontTableNum, ITEM_qdmFontTable, 128},
};

// A registered copy of the first `count` entries of the font buffer that
// `bufferHandle` names, or 0 (a zero count, a missing or short buffer, a
// failed allocation).
uint32_t copy_font_buffer(int32_t count, uint32_t bufferHandle, uint32_t entryBytes) {
    void* source = OptBufferFromHandle(bufferHandle);
    if (count <= 0 || source == nullptr) return 0;
    const size_t bytes = static_cast<size_t>(count) * entryBytes;
    void* copy = GlobalAlloc(GPTR, bytes);
    uint32_t handle = 0;
    if (copy != nullptr && GlobalSize(source) >= bytes) {
        std::memcpy(copy, source, bytes);
        handle = OptRegisterBuffer(copy);
    }
    if (handle == 0 && copy != nullptr) GlobalFree(copy);
    return handle;
}

// Gives block `to` its own copies of the font buffers that block `from`
// names (a list without a copy gets count 0 and no buffer in `to`).
void copy_font_lists(DriverContext* ctx, const uint8_t* from, uint8_t* to) {
    for (const FontList& list : kFontLists) {
        const int32_t count = OptValueAsI32(OptReadBlockItem(ctx, from, list.countItem));
        const uint32_t handle =
            copy_font_buffer(count, OptValueAsU32(OptReadBlockItem(ctx, from, list.bufferItem)), list.entryBytes);
        OptWriteBlockItem(ctx, to, list.bufferItem, handle);
        OptWriteBlockItem(ctx, to, list.countItem, handle != 0 ? count : 0);
    }
}

// Frees the font buffers a block names and zeroes their items.
void free_block_font_lists(DriverContext* ctx, uint8_t* block) {
    for (const FontList& list : kFontLists) {
        OptReleaseBuffer(OptValueAsU32(OptReadBlockItem(ctx, block, list.bufferItem)));
        OptWriteBlockItem(ctx, block, list.bufferItem, 0);
        OptWriteBlockItem(ctx, block, list.countItem, 0);
    }
}

// What creation built, per live context with a value block: the values
// (with their own font buffers), the merge flags then, and the count of
// settings stores then. A parked context is handed out again from these.
struct StartState {
    uint8_t* values;
    uint32_t mergeFlags;
    uint32_t storeCount;
};
std::mutex g_startLock;
// Made with the first entry and freed with the last, so that a library
// unloaded after its contexts were released leaves nothing behind.
std::unordered_map<const DriverContext*, StartState>* g_startStates = nullptr;

bool find_start_state(const DriverContext* ctx, StartState* out) {
    std::lock_guard<std::mutex> guard(g_startLock);
    if (g_startStates == nullptr) return false;
    auto it = g_startStates->find(ctx);
    if (it == g_startStates->end()) return false;
    *out = it->second;
    return true;
}

void free_start_values(DriverContext* ctx) {
    StartState state{};
    {
        std::lock_guard<std::mutex> guard(g_startLock);
        if (g_startStates == nullptr) return;
        auto it = g_startStates->find(ctx);
        if (it == g_startStates->end()) return;
        state = it->second;
        g_startStates->erase(it);
        if (g_startStates->empty()) {
            delete g_startStates;
            g_startStates = nullptr;
        }
    }
    free_block_font_lists(ctx, state.values);
    GlobalFree(state.values);
}

// Keeps the values creation built, for the context's next holder (nothing
// when the block cannot be had: such a context is then never handed out).
void save_start_values(DriverContext* ctx) {
    if (ctx->work == nullptr || ctx->values == nullptr) return;
    StartState state{static_cast<uint8_t*>(OptAllocZeroed(VALUE_BLOCK_SIZE)), ctx->work->mergeFlags,
                     g_storeCount.load()};
    if (state.values == nullptr) return;
    std::memcpy(state.values, ctx->values, VALUE_BLOCK_SIZE);
    copy_font_lists(ctx, ctx->values, state.values);
    std::lock_guard<std::mutex> guard(g_startLock);
    if (g_startStates == nullptr)
        g_startStates = new (std::nothrow) std::unordered_map<const DriverContext*, StartState>();
    if (g_startStates != nullptr) {
        (*g_startStates)[ctx] = state;
        return;
    }
    free_block_font_lists(ctx, state.values);
    GlobalFree(state.values);
}

// Puts a parked context back to the values its creation built, with a fresh
// initial snapshot and no pending changes; false when it cannot be (no start
// values, or settings were stored since it was made): the caller frees it.
bool restart_parked_context(DriverContext* ctx) {
    ContextWorkArea* work = ctx->work;
    if (ctx->values == nullptr) return true;  // kinds without values keep nothing of a caller's
    StartState state{};
    if (!find_start_state(ctx, &state) || state.storeCount != g_storeCount.load()) return false;
    free_block_font_lists(ctx, ctx->values);
    OptFreeKeptFontTable(ctx);
    std::memcpy(ctx->values, state.values, VALUE_BLOCK_SIZE);
    copy_font_lists(ctx, state.values, ctx->values);
    work->mergeFlags = state.mergeFlags;
    work->dirty = 0;
    for (uint32_t& word : work->pendingWords) word = 0;
    OptFreeFontCopies(ctx);
    OptSaveInitialValues(ctx);
    return true;
}

int table_of_mode(uint32_t mode) { return mode == CTX_MODE_DEVCAPS ? 0 : 1; }

bool is_empty(const WCHAR* s) { return s == nullptr || s[0] == 0; }

void copy_text(WCHAR* dst, size_t cch, const WCHAR* src) {
    if (cch == 0) return;
    lstrcpynW(dst, src != nullptr ? src : TEXT(""), static_cast<int>(cch));
}

const WCHAR* model_text(const DriverContext* ctx, int slot) {
    const ModelDescription* md = ctx != nullptr && ctx->model != nullptr ? ctx->model : &g_modelDescription;
    return md->slots[slot].text != nullptr ? md->slots[slot].text : TEXT("");
}

// The parked context's printer name, compared exactly (case-sensitive).
bool same_name(const DriverContext* ctx, const WCHAR* name) {
    return ctx->work != nullptr && lstrcmpW(ctx->work->printerName, name) == 0;
}

// Frees the three font buffers that a block's items name.
void free_font_buffers(DriverContext* ctx, uint16_t countItem, uint16_t bufferItem, bool initial) {
    ItemRecord* item = nullptr;
    uint32_t handle = initial ? OptValueAsU32(OptGetInitialItemValue(ctx, bufferItem, &item))
                              : OptValueAsU32(OptGetItemValue(ctx, bufferItem, &item));
    OptReleaseBuffer(handle);
    if (initial) {
        OptSetInitialItemValue(ctx, bufferItem, 0);
        OptSetInitialItemValue(ctx, countItem, 0);
    } else if (OptGetItemAddress(ctx, item) != nullptr) {
        uint32_t zero = 0;
        std::memcpy(OptGetItemAddress(ctx, item), &zero, sizeof zero);
    }
}

// Frees a context and everything it owns; how 1 keeps the current block's
// font buffers for whoever holds a copy of the block.
void free_context(DriverContext* ctx, uint16_t how) {
    if (ctx == nullptr) return;
    ContextWorkArea* work = ctx->work;
    if (work != nullptr) {
        if (work->uiState != nullptr && work->pfnReleaseUiState != nullptr) work->pfnReleaseUiState(ctx, work->uiState);
        work->uiState = nullptr;
        work->pfnReleaseUiState = nullptr;
        free_start_values(ctx);
        if (work->initialValues != nullptr) {
            OptFreeFontCopies(ctx);
            GlobalFree(work->initialValues);
            work->initialValues = nullptr;
        }
        if (work->lockDefaults != nullptr) {
            GlobalFree(work->lockDefaults);
            work->lockDefaults = nullptr;
        }
        if (work->sheetSavedValues != nullptr) {
            GlobalFree(work->sheetSavedValues);
            work->sheetSavedValues = nullptr;
        }
        StgFreeFreeSizeCache(ctx);
    }
    if ((how == 0 || how == 4 || how == 5) && ctx->values != nullptr) {
        free_font_buffers(ctx, ITEM_qdmFontTableNum, ITEM_qdmFontTable, false);
        free_font_buffers(ctx, ITEM_qdmDeviceFontNum, ITEM_qdmDeviceFont, false);
        free_font_buffers(ctx, ITEM_qdmOptionFontNum, ITEM_qdmOptionFont, false);
    }
    OptFreeKeptFontTable(ctx);  // before the block goes: it may name the same table
    if (ctx->uiModule != nullptr) FreeLibrary(ctx->uiModule);
    if (work != nullptr) {
        StgReleaseJobControl(ctx);
        MdlFreeEvalStack(ctx);
        MdlFreeConditionCache(ctx);
    }
    if (ctx->uiModule2 != nullptr) FreeLibrary(ctx->uiModule2);
    ctx->uiModule = ctx->uiModule2 = nullptr;
    if (ctx->values != nullptr) {
        GlobalFree(ctx->values);
        ctx->values = nullptr;
    }
    if (work != nullptr) {
        for (uint8_t*& copy : work->undoCopies) {
            if (copy != nullptr) GlobalFree(copy);
            copy = nullptr;
        }
        OptUnloadExtensionModules(ctx);
    }
    OptFreeContextTables(ctx);
    if (work != nullptr) GlobalFree(work);
    GlobalFree(ctx);
}

// Copies the printer name of the given information, or of a freshly fetched
// one, into `name`; false when none can be had.
bool printer_name_for(HANDLE printer, const PRINTER_INFO_2W* info, WCHAR* name, size_t cch) {
    if (info != nullptr) {
        if (info->pPrinterName == nullptr) return false;
        copy_text(name, cch, info->pPrinterName);
        return true;
    }
    auto* fetched = reinterpret_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(printer, 2));
    if (fetched == nullptr) return false;
    bool ok = fetched->pPrinterName != nullptr;
    if (ok) copy_text(name, cch, fetched->pPrinterName);
    MdlFreeMemory(fetched);
    return ok;
}

// The driver's directory (its DRIVER_INFO_3 driver path without the file
// name, else the 64-bit driver directory under the system directory) into
// buffer (MAX_PATH characters); FALSE with "" when neither can be had.
BOOL read_driver_directory(HANDLE printer, WCHAR* buffer) {
    buffer[0] = 0;
    auto* info = reinterpret_cast<DRIVER_INFO_3W*>(StgGetPrinterDriverInfo(printer, 3));
    if (info != nullptr && info->pDriverPath != nullptr) {
        const WCHAR* path = info->pDriverPath;
        int len = lstrlenW(path);
        int cut = len;
        while (cut > 0 && path[cut - 1] != TEXT('\\')) --cut;
        if (cut > 0 && cut < MAX_PATH) {
            lstrcpynW(buffer, path, cut + 1);
            MdlFreeMemory(info);
            return TRUE;
        }
    }
    MdlFreeMemory(info);
    // The 64-bit driver directory under the system directory.
    static const WCHAR kTail[] = TEXT("\\spool\\drivers\\x64\\3\\");
    UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
    if (n == 0 || n + lstrlenW(kTail) >= MAX_PATH) {
        buffer[0] = 0;
        return FALSE;
    }
    lstrcatW(buffer, kTail);
    return TRUE;
}

uint32_t effective_mode(uint32_t mode) {
    if (t_commonSettingsSwitch == 1) mode |= CTX_MODE_COMMON_SETTINGS;
    if (mode == CTX_MODE_RENDERER_CALLER) mode = CTX_MODE_RENDERER;
    return mode;
}

}  // namespace

// ---------------------------------------------------------------- switches and small accessors

void OptSetCommonSettingsSwitch(uint32_t on) { t_commonSettingsSwitch = on; }
uint32_t OptGetCommonSettingsSwitch() { return t_commonSettingsSwitch; }

OptCommonSettingsScope::OptCommonSettingsScope() : previous_(t_commonSettingsSwitch) { t_commonSettingsSwitch = 1; }
OptCommonSettingsScope::~OptCommonSettingsScope() { t_commonSettingsSwitch = previous_; }

void* OptAllocZeroed(size_t bytes) { return GlobalAlloc(GPTR, bytes); }

void OptSetRestoreResult(DriverContext* ctx, uint32_t code) {
    if (ctx != nullptr && ctx->work != nullptr) ctx->work->restoreResult = code;
}

uint32_t OptGetRestoreResult(const DriverContext* ctx) {
    return ctx != nullptr && ctx->work != nullptr ? ctx->work->restoreResult : 0;
}

BOOL OptTestModelFlag(const DriverContext* ctx, uint32_t mask) {
    return ctx != nullptr && ctx->work != nullptr && (ctx->work->modelFlags & mask) != 0;
}

// ---------------------------------------------------------------- caches

void OptInitContextCache() {
    for (auto& table : g_cache)
        for (CacheSlot& slot : table) slot = CacheSlot{nullptr, 0};
}

int OptPurgeContextCache(int force) {
    DriverContext* taken[kTableCount * kSlotsPerTable] = {};
    int count = 0;
    DWORD now = GetTickCount();
    for (int t = 0; t < kTableCount; ++t) {
        StgEnterCacheLock(t + 1);
        for (CacheSlot& slot : g_cache[t]) {
            if (slot.ctx != nullptr && (force != 0 || static_cast<DWORD>(now - slot.stamp) > kParkMilliseconds)) {
                taken[count++] = slot.ctx;
                slot = CacheSlot{nullptr, 0};
            }
        }
        StgLeaveCacheLock(t + 1);
    }
    for (int i = 0; i < count; ++i) free_context(taken[i], 5);
    return count;
}

DriverContext* OptAcquireCachedContext(HANDLE printer, HANDLE printer2, void* reserved, uint16_t flags, uint32_t mode,
                                       uint32_t subKind, const PRINTER_INFO_2W* info) {
    (void)printer2;
    (void)reserved;
    OptPurgeContextCache(0);
    WCHAR name[MAX_PATH];
    if (!printer_name_for(printer, info, name, MAX_PATH)) return nullptr;
    if (flags != 0 && (flags & CTX_FLAG_CACHE_OK) == 0) return nullptr;
    int t = table_of_mode(mode);
    DriverContext* found = nullptr;
    DriverContext* dropped[kSlotsPerTable] = {};
    int droppedCount = 0;
    StgEnterCacheLock(t + 1);
    for (CacheSlot& slot : g_cache[t]) {
        DriverContext* ctx = slot.ctx;
        if (ctx == nullptr) continue;
        if (ctx->work == nullptr) {  // no work area to match (or to serve with): dropped
            dropped[droppedCount++] = ctx;
            slot = CacheSlot{nullptr, 0};
            continue;
        }
        if ((flags & CTX_FLAG_ANY_HANDLE) == 0 && ctx->printer != printer) continue;
        if (ctx->work->mode != mode || !same_name(ctx, name)) continue;
        if (mode == CTX_MODE_DOCPROPS && subKind == 2 && ctx->work->sheetFlags != 2) continue;
        found = ctx;
        slot = CacheSlot{nullptr, 0};
        break;
    }
    StgLeaveCacheLock(t + 1);
    for (int i = 0; i < droppedCount; ++i) free_context(dropped[i], 5);
    // The values a property sheet saved belong to that sheet: a context taken
    // from the park starts without them.
    if (found != nullptr && found->work->sheetSavedValues != nullptr) {
        GlobalFree(found->work->sheetSavedValues);
        found->work->sheetSavedValues = nullptr;
    }
    // Nothing of the last holder's values reaches the next one.
    if (found != nullptr && !restart_parked_context(found)) {
        free_context(found, 5);
        found = nullptr;
    }
    return found;
}

void OptReleaseContext(DriverContext* ctx, uint16_t how) {
    if (ctx == nullptr) return;
    // A context whose work area could not be allocated is never parked: no
    // later creator could be matched against it or served by it.
    if ((how == 0 || how == 4) && ctx->work != nullptr &&
        (OptGetItemValue(ctx, ITEM_qdmJobBinder, nullptr) & 1) == 0) {
        int t = how == 4 ? 0 : 1;
        DriverContext* evicted = nullptr;
        DWORD now = GetTickCount();
        StgEnterCacheLock(t + 1);
        CacheSlot* target = nullptr;
        for (CacheSlot& slot : g_cache[t]) {
            if (slot.ctx == nullptr) {
                target = &slot;
                break;
            }
        }
        if (target == nullptr) {
            // Both taken: replace the slot parked longest (the first of equal ages).
            target = &g_cache[t][0];
            for (CacheSlot& slot : g_cache[t])
                if (static_cast<DWORD>(now - slot.stamp) > static_cast<DWORD>(now - target->stamp)) target = &slot;
            evicted = target->ctx;
        }
        *target = CacheSlot{ctx, now};
        StgLeaveCacheLock(t + 1);
        free_context(evicted, 5);
        return;
    }
    free_context(ctx, how);
}

void OptFreeContext(DriverContext* ctx) { OptReleaseContext(ctx, 0); }

// ---------------------------------------------------------------- creation

DriverContext* OptCreateContext(HANDLE printer, HANDLE printer2, void* reserved, uint32_t mode) {
    return OptCreateContextEx(printer, printer2, reserved, 0, mode, 0, nullptr);
}

namespace {
std::atomic<OptContextCreationStep> g_creationStep{nullptr};
}  // namespace

void OptSetContextCreationStep(OptContextCreationStep step) { g_creationStep.store(step); }

DriverContext* OptCreateContextEx(HANDLE printer, HANDLE printer2, void* reserved, uint16_t flags, uint32_t mode,
                                  uint32_t subKind, const PRINTER_INFO_2W* info) {
    StgCreationScope answers;  // the values every step of this creation reads alike
    mode = effective_mode(mode);
    PRINTER_INFO_2W* fetched = nullptr;
    if (info == nullptr) {
        fetched = reinterpret_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(printer, 2));
        info = fetched;
    }
    DriverContext* ctx = OptAcquireCachedContext(printer, printer2, reserved, flags, mode, subKind, info);
    if (ctx != nullptr) {
        MdlFreeMemory(fetched);
        return ctx;
    }

    ctx = static_cast<DriverContext*>(OptAllocZeroed(sizeof(DriverContext)));
    if (ctx == nullptr) {
        MdlFreeMemory(fetched);
        return nullptr;
    }
    ctx->printer = printer;
    ctx->printer2 = printer2;
    OptCopyContextTables(ctx);  // a table that could not be copied stays missing

    const uint16_t kind = flags & CTX_FLAG_KIND_MASK;
    ContextWorkArea* work = static_cast<ContextWorkArea*>(OptAllocZeroed(sizeof(ContextWorkArea)));
    ctx->work = work;
    if (work != nullptr) {
        StgCachePrinterInfo(info, ctx);
        for (uint8_t*& copy : work->undoCopies) copy = static_cast<uint8_t*>(OptAllocZeroed(VALUE_BLOCK_SIZE));
        work->useMutex = (flags & CTX_FLAG_NO_MUTEX) ? 0 : 1;
        work->adminTest = (flags & CTX_FLAG_AS_ADMIN) ? 0 : 1;
        work->kind = kind;
        work->mode = mode;
    }
    MdlFreeMemory(fetched);
    fetched = nullptr;
    info = nullptr;

    if (work != nullptr) {
        if (kind == 0 || kind == 1 || kind == 3) OptGetDriverName(ctx);
        const ModelNameEntry* entry = OptFindModelEntry(ctx, work->driverName);
        work->modelFlags = entry != nullptr ? static_cast<uint32_t>(entry->flags) : 0;
        OptCacheHelpFileLanguageCode(ctx);
        work->savedFontTable = 0;
        work->savedFontTableCount = 0;
        work->initialValues = static_cast<uint8_t*>(OptAllocZeroed(VALUE_BLOCK_SIZE));
        work->lockDefaults = static_cast<uint8_t*>(OptAllocZeroed(VALUE_BLOCK_SIZE));
        OptLoadExtensionModules(ctx);
    }

    if (kind <= 3) {
        ctx->image = MdlLoadModel(ctx);
        if (ctx->image == nullptr) {
            free_context(ctx, 5);
            return nullptr;
        }
        MdlAllocEvalStack(ctx);  // a failed allocation leaves judges answering 0
        MdlCreateConditionCache(ctx);  // without it the conditions look their items up by id
        ctx->values = OptBuildValueBlock(ctx, kind);
        if (ctx->values == nullptr) {
            free_context(ctx, 5);
            return nullptr;
        }
        // The stored settings: a printer or file that refuses them leaves the
        // values as they are; the context is usable all the same.
        if (kind == 0 || (flags & CTX_FLAG_ALL_KINDS_SETTINGS) != 0) {
            StgStartContextSettings(ctx);
            ctx->work->settingsStarted = 1;
        }
        if (kind == 0) {
            const OptContextCreationStep step = g_creationStep.load();
            if (step != nullptr) step(ctx);
        }
        OptSaveInitialValues(ctx);
        save_start_values(ctx);
    }
    return ctx;
}

void OptNoteSettingsStored() { g_storeCount.fetch_add(1); }

BOOL OptSaveInitialValues(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr || ctx->work->initialValues == nullptr || ctx->values == nullptr)
        return FALSE;
    std::memcpy(ctx->work->initialValues, ctx->values, VALUE_BLOCK_SIZE);
    for (const FontList& list : kFontLists) {
        const int32_t count = OptValueAsI32(OptGetItemValue(ctx, list.countItem, nullptr));
        const uint32_t handle =
            copy_font_buffer(count, OptValueAsU32(OptGetItemValue(ctx, list.bufferItem, nullptr)), list.entryBytes);
        OptSetInitialItemValue(ctx, list.bufferItem, handle);
        OptSetInitialItemValue(ctx, list.countItem, handle != 0 ? count : 0);
    }
    return TRUE;
}

BOOL OptFreeFontCopies(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr || ctx->work->initialValues == nullptr) return FALSE;
    free_font_buffers(ctx, ITEM_qdmDeviceFontNum, ITEM_qdmDeviceFont, true);
    free_font_buffers(ctx, ITEM_qdmOptionFontNum, ITEM_qdmOptionFont, true);
    free_font_buffers(ctx, ITEM_qdmFontTableNum, ITEM_qdmFontTable, true);
    return TRUE;
}

// ---------------------------------------------------------------- names

const WCHAR* OptGetPrinterName(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return TEXT("");
    if (is_empty(ctx->work->printerName)) {
        auto* info = reinterpret_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(ctx->printer, 2));
        StgCachePrinterInfo(info, ctx);
        MdlFreeMemory(info);
    }
    return ctx->work->printerName;
}

const WCHAR* OptGetDriverName(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return TEXT("");
    if (is_empty(ctx->work->driverName)) {
        auto* info = reinterpret_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(ctx->printer, 2));
        StgCachePrinterInfo(info, ctx);
        MdlFreeMemory(info);
    }
    if (is_empty(ctx->work->driverName))
        copy_text(ctx->work->driverName, MAX_PATH, model_text(ctx, MODEL_SLOT_FALLBACK_DRIVER_NAME));
    return ctx->work->driverName;
}

const WCHAR* OptCacheLanguageCode(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return TEXT("us");
    uint16_t index = static_cast<uint16_t>(OptGetItemValue(ctx, ITEM_qdmLanguageID, nullptr));
    copy_text(ctx->work->languageCode, 3, OptLanguageCodeFromIndex(index));
    return ctx->work->languageCode;
}

const WCHAR* OptCacheHelpFileLanguageCode(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return TEXT("us");
    WCHAR* text = ctx->work->textBuffer;
    DWORD type = 0;
    DWORD needed = 0;
    const DWORD cb = static_cast<DWORD>((CONTEXT_TEXT_BUFFER_CCH - 1) * sizeof(WCHAR));
    std::memset(text, 0, sizeof ctx->work->textBuffer);
    DWORD rc = GetPrinterDataW(ctx->printer, const_cast<LPWSTR>(TEXT("HelpFileName")), &type,
                               reinterpret_cast<LPBYTE>(text), cb, &needed);
    const WCHAR* code = TEXT("us");
    if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ))
        code = OptLanguageCodeFromFileName(text, ctx);
    copy_text(ctx->work->languageCode, 3, code);
    return ctx->work->languageCode;
}

// ---------------------------------------------------------------- paths

BOOL OptGetDriverDirectoryOf(HANDLE printer, WCHAR* buffer, void* reserved) {
    (void)reserved;
    if (buffer == nullptr) return FALSE;
    buffer[0] = 0;
    // Inside a context creation the directory is read once per printer.
    StgCreationScope* scope = StgCreationScope::Current();
    if (scope != nullptr) {
        if (!scope->driverDirRead || scope->driverDirPrinter != printer) {
            scope->driverDirFound = read_driver_directory(printer, scope->driverDir);
            scope->driverDirPrinter = printer;
            scope->driverDirRead = true;
        }
        lstrcpynW(buffer, scope->driverDir, MAX_PATH);
        return scope->driverDirFound;
    }
    return read_driver_directory(printer, buffer);
}

const WCHAR* OptGetDriverDirectory(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return TEXT("");
    if (is_empty(ctx->work->driverDirectory)) OptGetDriverDirectoryOf(ctx->printer, ctx->work->driverDirectory, nullptr);
    return ctx->work->driverDirectory;
}

const WCHAR* OptGetDriverFilePath(DriverContext* ctx, const WCHAR* name) {
    if (ctx == nullptr || ctx->work == nullptr || name == nullptr) return TEXT("");
    const WCHAR* dir = OptGetDriverDirectory(ctx);
    if (lstrlenW(dir) + lstrlenW(name) >= MAX_PATH) {
        ctx->work->filePath[0] = 0;
    } else {
        lstrcpyW(ctx->work->filePath, dir);
        lstrcatW(ctx->work->filePath, name);
    }
    return ctx->work->filePath;
}

const WCHAR* OptGetResourceModulePath(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return TEXT("");
    WCHAR* path = ctx->work->resourceModulePath;
    path[0] = 0;
    const WCHAR* name = MdlGetUiResDllName(ctx);
    if (name == nullptr || name[0] == 0) return path;
    const WCHAR* dir = OptGetDriverDirectory(ctx);
    if (lstrlenW(dir) + lstrlenW(name) >= MAX_PATH) return path;
    lstrcpyW(path, dir);
    WCHAR* leaf = path + lstrlenW(path);
    lstrcatW(path, name);
    WCHAR* dot = nullptr;
    for (WCHAR* p = leaf; *p != 0; ++p)
        if (*p == TEXT('.')) dot = p;
    // The language code comes from the language table, never raw text.
    const WCHAR* code = OptCanonicalLanguageCode(ctx->work->languageCode);
    if (dot != nullptr && dot - leaf >= 2) {
        dot[-2] = code[0];
        dot[-1] = code[1];
    }
    return path;
}

BOOL OptIsJapaneseResource(DriverContext* ctx) {
    const WCHAR* path = OptGetResourceModulePath(ctx);
    int len = lstrlenW(path);
    if (len < 6 || path[len - 4] != TEXT('.')) return FALSE;
    return (path[len - 6] == TEXT('J') || path[len - 6] == TEXT('j')) && (path[len - 5] == TEXT('P') || path[len - 5] == TEXT('p'));
}

const WCHAR* OptGetModelIniPath(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return TEXT("");
    const WCHAR* name = model_text(ctx, MODEL_SLOT_MODEL_INI);
    if (name[0] != 0 && name[1] == TEXT(':')) {
        copy_text(ctx->work->modelIniPath, MAX_PATH, name);
    } else {
        const WCHAR* dir = OptGetDriverDirectory(ctx);
        if (lstrlenW(dir) + lstrlenW(name) >= MAX_PATH) {
            ctx->work->modelIniPath[0] = 0;
        } else {
            lstrcpyW(ctx->work->modelIniPath, dir);
            lstrcatW(ctx->work->modelIniPath, name);
        }
    }
    return ctx->work->modelIniPath;
}

// The settings INI's path once a link laid at its name is gone (checked on
// every call: the folder is writable by every user, so a link may come at any
// time); "" when one could not be removed.
static const WCHAR* unlinked_settings_ini(ContextWorkArea* work) {
    if (work->settingsIniPath[0] != 0 && !StgUnlinkSettingsFile(work->settingsIniPath)) return TEXT("");
    return work->settingsIniPath;
}

const WCHAR* OptGetSettingsIniPath(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return TEXT("");
    ContextWorkArea* work = ctx->work;
    if (work->settingsIniPath[0] != 0) return unlinked_settings_ini(work);  // computed on first use
    const WCHAR* name = model_text(ctx, MODEL_SLOT_SETTINGS_INI);
    if (name[0] != 0 && name[1] == TEXT(':')) {
        copy_text(work->settingsIniPath, MAX_PATH, name);
        return unlinked_settings_ini(work);
    }
    WCHAR dir[MAX_PATH] = {};
    DWORD len = 0;
    if (StgIsTerminalServer(ctx->printer) && (work->mode & CTX_MODE_COMMON_SETTINGS) == 0)
        len = StgGetUserSettingsDir(dir, MAX_PATH, ctx);
    if (len == 0) len = StgGetCommonSettingsDir(dir, MAX_PATH, ctx);
    if (len == 0 || len + 1 + lstrlenW(name) >= MAX_PATH) {
        work->settingsIniPath[0] = 0;
        return work->settingsIniPath;
    }
    lstrcpyW(work->settingsIniPath, dir);
    lstrcatW(work->settingsIniPath, TEXT("\\"));
    lstrcatW(work->settingsIniPath, name);
    return unlinked_settings_ini(work);
}

BOOL OptIsSettingsIniPerUser(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    const WCHAR* path = OptGetSettingsIniPath(ctx);
    if (path[0] == 0 || !StgIsTerminalServer(ctx->printer) || (ctx->work->mode & CTX_MODE_COMMON_SETTINGS) != 0)
        return FALSE;
    // The path OptGetSettingsIniPath makes in the per-user directory.
    WCHAR own[MAX_PATH] = {};
    const DWORD len = StgGetUserSettingsDir(own, MAX_PATH, ctx);
    const WCHAR* name = model_text(ctx, MODEL_SLOT_SETTINGS_INI);
    if (len == 0 || len + 1 + lstrlenW(name) >= MAX_PATH) return FALSE;
    lstrcatW(own, TEXT("\\"));
    lstrcatW(own, name);
    return lstrcmpiW(own, path) == 0 ? TRUE : FALSE;
}

BOOL OptBuildIniFileName(WCHAR* buffer, void* reserved, int kind, HANDLE printer) {
    (void)reserved;
    if (buffer == nullptr) return FALSE;
    buffer[0] = 0;
    const WCHAR* name = model_text(nullptr, MODEL_SLOT_SETTINGS_INI);
    WCHAR dir[MAX_PATH] = {};
    DWORD len = kind == 1 ? StgGetUserSettingsDirForPrinter(dir, MAX_PATH, printer)
                          : StgGetCommonSettingsDirForPrinter(dir, MAX_PATH, printer);
    if (len == 0 || len + 1 + lstrlenW(name) >= MAX_PATH) return FALSE;
    lstrcpyW(buffer, dir);
    lstrcatW(buffer, TEXT("\\"));
    lstrcatW(buffer, name);
    if (StgUnlinkSettingsFile(buffer)) return TRUE;
    buffer[0] = 0;
    return FALSE;
}
