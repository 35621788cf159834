// The bidirectional query of the printer: the decision whether to ask, the
// guarded query with its flags bookkeeping, one run with the module (the
// short and the full query), the port test and the copy of the learnt
// default trays. Reads the settings INI and the model INI; loads the module
// of the driver directory; writes the calling context's device items and,
// through the settings store (settings mutex), their stored copies and the
// bidirectional flags. See stg_bidi_query.h.
#include "settings/stg_bidi_query.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "errhandlingapi.h"
#include "libloaderapi.h"
#include "model/mdl_build.h"
#include "option/opt_capabilities.h"
#include "option/opt_helpers.h"
#include "option/opt_modules.h"
#include "option/opt_undo.h"
#include "option/option.h"
#include "settings/settings.h"
#include "settings/stg_default_restore.h"
#include "wcrt.h"
#include "winbase.h"
#include "winerror.h"

const uint32_t g_bidiTrayPriority[19] = {3, 4, 5, 6, 7, 8, 9, 11, 2, 1, 10, 12, 51, 52, 53, 54, 60, 61, 101};

namespace {

// Win32 error -> API status; any error not listed maps to kBidiStatusOther.
struct BidiErrorRow {
    DWORD error;
    int32_t status;
};
constexpr int32_t kBidiStatusOther = 200;
// The errors the module is known to give (1, 2, 5-9, 17, 18, 55, 57-60, 101,
// 103) map to kBidiStatusOther too and need no row.
constexpr BidiErrorRow kBidiErrorMap[] = {
    {BIDI_ERROR_SEM_IS_SET, 0},
    {ERROR_OUTOFMEMORY, 201},      // 14
    {BIDI_ERROR_TOO_MANY_CMDS, 201},
    {ERROR_BAD_ENVIRONMENT, 202},  // 10
};

// The five per-tray item families: the table map and the model override.
struct TrayFamily {
    const BidiCodeMapEntry* (*map)();
    const BidiCodeMapEntry* (*override)();
};
enum TrayFamilyIndex { TRAY_FIELD, TRAY_ORIENT, TRAY_PAPER, TRAY_MEDIA, TRAY_LOCK, TRAY_FAMILY_COUNT };
constexpr TrayFamily kTrayFamilies[] = {
    {OptGetBidiTrayMap1, OptGetBidiTrayMap1Override},  // qdmTrayField0..
    {OptGetBidiTrayMap2, OptGetBidiTrayMap2Override},  // qdmTrayOrient0..
    {OptGetBidiTrayMap3, OptGetBidiTrayMap3Override},  // qdmTray1Paper..
    {OptGetBidiTrayMap4, OptGetBidiTrayMap4Override},  // qdmTray1Media..
    {OptGetBidiTrayMap5, OptGetBidiTrayMap5Override},  // qdmTrayLock0..
};
static_assert(std::size(kTrayFamilies) == TRAY_FAMILY_COUNT);

// The three default-tray candidate sets: the tray flag, the item filled and
// the summary bit.
struct DefaultTraySet {
    uint32_t trayFlag;
    uint16_t item;
    uint8_t summaryBit;
};
constexpr DefaultTraySet kDefaultTraySets[] = {
    {BIDI_TRAY_COVER_DEFAULT, ITEM_qdmCoverDefTray, BIDI_SUMMARY_COVER},
    {BIDI_TRAY_MANUAL_DEFAULT, ITEM_qdmMPDefTray, BIDI_SUMMARY_MANUAL},
    {BIDI_TRAY_REVERSE_COVER_DEFAULT, ITEM_qdmReverseCoverDefTray, BIDI_SUMMARY_REVERSE_COVER},
};
constexpr size_t kDefaultTraySetCount = std::size(kDefaultTraySets);

// Chapter separator masks: the items, filled from slots 1-3.
constexpr uint16_t kSeparatorItems[] = {ITEM_qdmTrayChapterSep1, ITEM_qdmTrayChapterSep2, ITEM_qdmTrayChapterSep3};
constexpr uint32_t kSeparatorSlots = std::size(kSeparatorItems);

// Learnt default trays and the input-tray items that take them.
struct DefaultTrayCopy {
    uint16_t from;
    uint16_t to;
};
constexpr DefaultTrayCopy kDefaultTrayCopies[] = {
    {ITEM_qdmCoverDefTray, ITEM_qdmCoverInputTray},
    {ITEM_qdmCoverDefTray, ITEM_qdmBackCoverInputTray},
    {ITEM_qdmMPDefTray, ITEM_qdmMPInputTray},
    {ITEM_qdmReverseCoverDefTray, ITEM_qdmReverseCoverInputTray},
    {ITEM_qdmChapterDefTray1, ITEM_wdmChapterTray},
};

// Fixed code lists whose items a full query resets to 0 first.
constexpr uint16_t kResetCodeLists[] = {6, 7, 8};

constexpr DWORD kModelNameCch = DEVICE_MODEL_NAME_CCH;
constexpr DWORD kModelKeyCch = 16;

// The model INI's installed-option keys: "Option" and the decimal code.
constexpr WCHAR kOptionKeyPrefix[] = TEXT("Option");
constexpr int kOptionKeyPrefixCch = 6;
static_assert(std::size(kOptionKeyPrefix) == kOptionKeyPrefixCch + 1);
// Characters of the driver section's key list read at once, and of an item
// name; keys past the first list and longer names are not taken.
constexpr DWORD kOptionKeyListCch = 8192;
constexpr DWORD kItemNameCch = 64;
// The fixed code lists of the items a reported option may install: the
// source and the output option types.
constexpr uint16_t kInstalledOptionLists[] = {6, 7};

// Length of 8-bit text that is known to end inside its buffer.
size_t ansi_length(const char* text) { return std::strlen(text); }

int64_t value_of(const DriverContext* ctx, uint16_t id) { return OptGetItemValue(ctx, id, nullptr); }

bool usable(const DriverContext* ctx) { return ctx != nullptr && ctx->work != nullptr && ctx->values != nullptr; }

const BidiCodeMapEntry* preferred_map(const BidiCodeMapEntry* (*map)(), const BidiCodeMapEntry* (*override)()) {
    const BidiCodeMapEntry* o = override();
    return o != nullptr && (o[0].value != 0 || o[0].deviceCode != 0) ? o : map();
}

uint16_t tray_item(TrayFamilyIndex family, uint32_t code) {
    const TrayFamily& f = kTrayFamilies[family];
    return static_cast<uint16_t>(StgLookupDeviceCode(preferred_map(f.map, f.override), code));
}

BOOL read_model_switch(DriverContext* ctx, const WCHAR* key) {
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    const WCHAR* ini = OptGetSettingsIniPath(ctx);
    if (ini[0] == 0 || ini[1] != TEXT(':')) return FALSE;
    return StgIniReadInt(OptCacheLanguageCode(ctx), key, 1, ini) == 1 ? TRUE : FALSE;
}

// Stores 8-bit text (terminated inside its bytes) into a text item, cut to
// the item's width at a character boundary.
void set_ansi_text(DriverContext* ctx, uint16_t id, const char* text) {
    ItemRecord* item = OptFindItem(ctx, id);
    if (item == nullptr) return;
    const int len = static_cast<int>(ansi_length(text)) + 1;
    WCHAR* wide = static_cast<WCHAR*>(OptAllocZeroed(static_cast<size_t>(len) * sizeof(WCHAR)));
    if (wide == nullptr) return;
    MdlAnsiToWide(wide, text, len);
    OptSetItemText(ctx, item, wide);
    GlobalFree(wide);
}

uint32_t item_width(const DriverContext* ctx, uint16_t id) {
    const ItemRecord* item = OptFindItem(ctx, id);
    return item != nullptr ? ItemTypeWidth(item->type) : 0;
}

// ---------------------------------------------------------------- the loaded module

// One run with the module: its handle, the table its initialisation export
// filled for this run, and the device and request handles. Each run has its
// own table, so runs on other threads (loading and unloading the module on
// their own) never see this one change or empty.
struct BidiSession {
    HMODULE module = nullptr;
    BidiApiTable api{};
    HANDLE device = nullptr;
    HANDLE request = nullptr;
    DWORD started = 0;      // tick count when the run began
    bool timedOut = false;  // the printer answered past BIDI_QUERY_TIME_LIMIT_MS
};

// Whether the run is still inside its time limit; once past it, the run is
// marked timed out and the last error is ERROR_TIMEOUT. Checked after each
// answer of the printer, so an answer that comes late ends the run before
// anything more is taken.
bool in_time(BidiSession* s) {
    if (!s->timedOut && GetTickCount() - s->started < BIDI_QUERY_TIME_LIMIT_MS) return true;
    s->timedOut = true;
    SetLastError(ERROR_TIMEOUT);
    return false;
}

// Loads the module and fills the table; every slot this code calls must be
// there. false (nothing loaded) on any failure.
bool load_module(DriverContext* ctx, DWORD flags, BidiSession* s) {
    const WCHAR* path = (flags & BIDI_RUN_ALLOW_9X) != 0 && StgIsWin9x() ? BIDI_MODULE_NAME_9X
                                                                        : OptGetDriverFilePath(ctx, BIDI_MODULE_NAME);
    if (path == nullptr || path[0] == 0) return false;
    s->started = GetTickCount();
    s->module = LoadLibraryW(path);
    if (s->module == nullptr) return false;
    auto init = reinterpret_cast<BidiInitializeFn>(reinterpret_cast<void*>(GetProcAddress(s->module, BIDI_INIT_EXPORT)));
    BidiApiTable& api = s->api;
    std::memset(&api, 0, sizeof api);
    const bool ok = init != nullptr && init(&api) != 0 && api.open != nullptr && api.close != nullptr &&
                    api.request != nullptr && api.requestGroup != nullptr && api.getModelName != nullptr &&
                    api.getProperty != nullptr && api.getGroupProperty != nullptr;
    if (!ok) {
        std::memset(&api, 0, sizeof api);
        FreeLibrary(s->module);
        s->module = nullptr;
    }
    return ok;
}

void unload_module(BidiSession* s) {
    if (s->device != nullptr && s->api.close != nullptr) s->api.close(s->device);
    s->device = nullptr;
    std::memset(&s->api, 0, sizeof s->api);
    if (s->module != nullptr) FreeLibrary(s->module);
    s->module = nullptr;
}

bool open_device(DriverContext* ctx, BidiSession* s) {
    DWORD ok = 0;
    HANDLE device = nullptr;
    SetLastError(ERROR_SUCCESS);
    const BOOL opened = s->api.open(OptGetPrinterName(ctx), &device, &ok);
    s->device = device;
    return opened != 0 && ok != 0;
}

// An answer fetched from the module: its bytes (one zero byte more than the
// buffer the module saw, so a text always ends inside) and the elements
// delivered.
struct Answer {
    uint8_t* bytes = nullptr;
    DWORD size = 0;       // bytes the module could write
    DWORD needed = 0;     // bytes the size query reported
    LONG elements = 0;    // the fetch's element count (-1 taken as 0)
    bool delivered = false;
    ~Answer() {
        if (bytes != nullptr) GlobalFree(bytes);
    }
    // u32 element i, when inside both the count and the bytes.
    uint32_t count32() const {
        const DWORD byBytes = (needed < size ? needed : size) / 4;
        const DWORD byCount = elements > 0 ? static_cast<DWORD>(elements) : 0;
        return byCount < byBytes ? byCount : byBytes;
    }
    uint32_t at32(uint32_t i) const {
        uint32_t v = 0;
        std::memcpy(&v, bytes + static_cast<size_t>(i) * 4, 4);
        return v;
    }
};

enum class Fetch { Empty, Done, NoMemory };

// Size query, then the fetch into a buffer of at least minSize bytes.
// Empty: the size query reported 0 bytes (or an error).
Fetch fetch_property(const BidiSession& s, DWORD id, DWORD minSize, Answer* a) {
    DWORD needed = 0;
    const LONG sized = s.api.getProperty(s.request, id, nullptr, 0, &needed);
    if (sized == -1 || needed == 0) return Fetch::Empty;
    if (needed > BIDI_MAX_ANSWER_BYTES) return Fetch::NoMemory;
    a->needed = needed;
    a->size = needed > minSize ? needed : minSize;
    if (a->size > BIDI_MAX_ANSWER_BYTES) return Fetch::NoMemory;
    a->bytes = static_cast<uint8_t*>(OptAllocZeroed(a->size + 1));
    if (a->bytes == nullptr) return Fetch::NoMemory;
    DWORD got = 0;
    const LONG n = s.api.getProperty(s.request, id, a->bytes, a->size, &got);
    a->bytes[a->size] = 0;
    a->elements = n > 0 ? n : 0;
    a->delivered = n != -1;
    return Fetch::Done;
}

// A text property into a text item. false only when no buffer can be had.
bool fetch_text(DriverContext* ctx, const BidiSession& s, DWORD id, uint16_t item) {
    Answer a;
    const Fetch f = fetch_property(s, id, item_width(ctx, item), &a);
    if (f == Fetch::NoMemory) return false;
    if (f == Fetch::Done && a.delivered) set_ansi_text(ctx, item, reinterpret_cast<const char*>(a.bytes));
    return true;
}

// A group text property into a text item; answers whether data came.
bool fetch_group_text(DriverContext* ctx, const BidiSession& s, HANDLE group, DWORD id, uint16_t item) {
    DWORD needed = 0;
    s.api.getGroupProperty(group, BIDI_GROUP, id, nullptr, 0, &needed);
    if (needed == 0 || needed > BIDI_MAX_ANSWER_BYTES) return false;
    const uint32_t width = item_width(ctx, item);
    const DWORD size = needed > width ? needed : width;
    auto* bytes = static_cast<char*>(OptAllocZeroed(size + 1));
    if (bytes == nullptr) return false;
    DWORD got = 0;
    const bool delivered = s.api.getGroupProperty(group, BIDI_GROUP, id, bytes, size, &got) != 0;
    bytes[size] = 0;
    if (delivered) set_ansi_text(ctx, item, bytes);
    GlobalFree(bytes);
    return delivered;
}

// ---------------------------------------------------------------- the steps of a full query

struct TrayScan {
    bool details = false;
    bool batch = false;
    uint8_t summary = 0;
    uint32_t masks[kSeparatorSlots] = {};
    bool candidate[kDefaultTraySetCount][std::size(g_bidiTrayPriority)] = {};
    bool candidateElsewhere[kDefaultTraySetCount] = {};
};

uint16_t paper_value(DriverContext* ctx, uint16_t paperItem, uint32_t code, uint32_t* orientation) {
    uint32_t v = StgLookupDeviceCode(OptGetBidiValueMapA(), code);
    *orientation = 0;
    if (v == 0) {
        v = StgLookupDeviceCode(OptGetBidiValueMapB(), code);
        *orientation = 1;
    }
    if (v == BIDI_NO_VALUE_FIRST || v == BIDI_NO_VALUE_LAST) return 0;
    if (v != 0 && !OptIsValueInValueMap(ctx, OptFindItem(ctx, paperItem), v)) return 0;
    return static_cast<uint16_t>(v);
}

uint32_t media_value(DriverContext* ctx, uint32_t code) {
    const uint32_t v = StgLookupDeviceCode(OptGetBidiValueMapC(), code);
    if (v == 0 || v == BIDI_NO_VALUE_FIRST) return 0;
    return OptIsValueInValueMap(ctx, OptFindItem(ctx, ITEM_qdmMediaType), v) ? v : 0;
}

void note_candidate(TrayScan* scan, size_t set, uint32_t code) {
    for (size_t p = 0; p < std::size(g_bidiTrayPriority); ++p) {
        if (g_bidiTrayPriority[p] == code) {
            scan->candidate[set][p] = true;
            return;
        }
    }
    scan->candidateElsewhere[set] = true;
}

// The chapter slots and default-tray flags of one tray.
void scan_tray_defaults(DriverContext* ctx, TrayScan* scan, uint32_t code, uint32_t flags) {
    const uint16_t lock = tray_item(TRAY_LOCK, code);
    const uint32_t bit = lock >= ITEM_qdmTrayLock0 && lock < ITEM_qdmTrayLock0 + 32 ? 1u << (lock - ITEM_qdmTrayLock0)
                                                                                    : 1u << 1;
    for (uint32_t k = 1; k <= kSeparatorSlots; ++k) {
        ModuleEventChapterTraySlot ask{flags, k, 0};
        OptBroadcastModuleEvent(ctx, OPT_EVENT_CHAPTER_TRAY_ALLOWED, &ask);
        if (ask.answer != 0) scan->masks[k - 1] |= bit;
    }
    const uint32_t trayValue = StgMapDeviceTrayCode(code);
    for (size_t set = 0; set < kDefaultTraySetCount; ++set) {
        if ((flags & kDefaultTraySets[set].trayFlag) == 0) continue;
        OptSetItemValue(ctx, kDefaultTraySets[set].item, static_cast<int32_t>(trayValue));
        note_candidate(scan, set, code);
    }
    ModuleEventChapterTraySlot any{flags, 0, 0};
    OptBroadcastModuleEvent(ctx, OPT_EVENT_CHAPTER_TRAY_ALLOWED, &any);
    if (any.answer != 0) {
        ModuleEventChapterTrayOffer offer{flags, trayValue, &scan->summary};
        OptBroadcastModuleEvent(ctx, OPT_EVENT_CHAPTER_TRAY_OFFER, &offer);
    }
}

void finish_tray_defaults(DriverContext* ctx, TrayScan* scan) {
    for (size_t set = 0; set < kDefaultTraySetCount; ++set) {
        uint32_t code = BIDI_FALLBACK_TRAY_CODE;
        bool any = scan->candidateElsewhere[set];
        for (size_t p = 0; p < std::size(g_bidiTrayPriority); ++p) {
            if (!scan->candidate[set][p]) continue;
            code = g_bidiTrayPriority[p];
            any = true;
            break;
        }
        OptSetItemValue(ctx, kDefaultTraySets[set].item, static_cast<int32_t>(StgMapDeviceTrayCode(code)));
        if (any) scan->summary |= kDefaultTraySets[set].summaryBit;
    }
    for (uint32_t k = 0; k < kSeparatorSlots; ++k) {
        OptSetItemValue(ctx, kSeparatorItems[k], scan->masks[k]);
        if (scan->masks[k] != 0) scan->summary |= static_cast<uint8_t>(BIDI_SUMMARY_CHAPTER_SEP1 << k);
    }
}

bool query_trays(DriverContext* ctx, const BidiSession& s) {
    TrayScan scan;
    ModuleEventAnswer64 want{0};
    OptBroadcastModuleEvent(ctx, OPT_EVENT_WANT_TRAY_PROPERTIES, &want);
    scan.details = want.answer != 0;
    scan.batch = StgHasBatchInstallRestore(ctx) != 0;

    Answer codes;
    Fetch f = fetch_property(s, BIDI_PROP_TRAY_CODES, 0, &codes);
    if (f == Fetch::NoMemory) return false;
    if (f == Fetch::Empty) return true;
    const uint32_t trays = codes.count32();

    Answer papers, media, flags;
    uint32_t detailCount = 0;
    if (scan.details) {
        const DWORD ids[] = {BIDI_PROP_TRAY_PAPERS, BIDI_PROP_TRAY_MEDIA, BIDI_PROP_TRAY_FLAGS};
        Answer* out[] = {&papers, &media, &flags};
        for (size_t i = 0; i < std::size(ids); ++i) {
            f = fetch_property(s, ids[i], 0, out[i]);
            if (f == Fetch::NoMemory) return false;
            if (f == Fetch::Empty) return true;
        }
        if (!scan.batch) OptBroadcastModuleEvent(ctx, OPT_EVENT_CHAPTER_TRAYS_RESET, nullptr);
        detailCount = trays;
        for (const Answer* a : out)
            if (a->count32() < detailCount) detailCount = a->count32();
    }

    for (uint32_t i = 0; i < trays; ++i) {
        const uint32_t code = codes.at32(i);
        if (uint16_t field = tray_item(TRAY_FIELD, code)) OptSetItemValue(ctx, field, 1);
        if (i >= detailCount) continue;
        const uint32_t trayFlags = flags.at32(i);
        const uint16_t paperItem = tray_item(TRAY_PAPER, code);
        uint32_t orientation = 0;
        const uint16_t paper = paper_value(ctx, paperItem, papers.at32(i), &orientation);
        if (paperItem != 0) OptSetItemValue(ctx, paperItem, paper);
        if (uint16_t orient = tray_item(TRAY_ORIENT, code)) OptSetItemValue(ctx, orient, orientation);
        uint32_t m = media_value(ctx, media.at32(i));
        if (m == 0 && !OptTestFeatureBit(13)) m = 1;
        if (uint16_t mediaItem = tray_item(TRAY_MEDIA, code)) OptSetItemValue(ctx, mediaItem, m);
        if (uint16_t lock = tray_item(TRAY_LOCK, code)) OptSetItemValue(ctx, lock, trayFlags & BIDI_TRAY_LOCKED);
        if (!scan.batch) scan_tray_defaults(ctx, &scan, code, trayFlags);
    }
    if (scan.details && !scan.batch) finish_tray_defaults(ctx, &scan);
    if (scan.details) OptSetItemValue(ctx, ITEM_qdmBidiFunc, scan.summary);
    return true;
}

bool query_options(DriverContext* ctx, const BidiSession& s) {
    Answer a;
    const Fetch f = fetch_property(s, BIDI_PROP_OPTIONS, 0, &a);
    if (f != Fetch::Done) return f == Fetch::Empty;
    const uint32_t n = a.count32();
    if (n == 0) return true;
    std::vector<BidiOptionItem> map;
    StgReadBidiOptionMap(ctx, &map);
    int32_t oneStep = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t code = a.at32(i);
        for (const BidiOptionItem& row : map) {
            if (row.optionCode != code) continue;
            OptSetItemValue(ctx, static_cast<uint16_t>(row.item), 1);
            OptSetOneStepOptionCount(static_cast<uint16_t>(row.item), static_cast<int32_t>(code), &oneStep, ctx);
            break;
        }
    }
    return true;
}

bool query_memory(DriverContext* ctx, const BidiSession& s) {
    Answer a;
    const Fetch f = fetch_property(s, BIDI_PROP_MEMORY, 0, &a);
    if (f != Fetch::Done) return f == Fetch::Empty;
    if (a.needed >= 4 && a.delivered) OptSetItemValue(ctx, ITEM_qdmPrinterMemory, a.at32(0) >> 10);
    return true;
}

bool query_custom_media(DriverContext* ctx, const BidiSession& s) {
    StgResetCustomMedia(ctx);
    uint32_t rows = 0;
    for (const CustomMediaEntry* row = OptGetCustomMediaTable(); row != nullptr && row->media != 0; ++row) ++rows;

    Answer count;
    if (fetch_property(s, BIDI_PROP_CUSTOM_COUNT, 0, &count) == Fetch::NoMemory) return false;
    uint32_t n = static_cast<uint32_t>(count.elements);
    if (n == 0) return true;
    if (n > rows) n = rows;

    const uint32_t nameWidth = item_width(ctx, ITEM_wdmCustomMedia1Name);
    Answer codes, names, values;
    if (fetch_property(s, BIDI_PROP_CUSTOM_CODES, 0, &codes) == Fetch::NoMemory) return false;
    if (fetch_property(s, BIDI_PROP_CUSTOM_NAMES, n * nameWidth, &names) == Fetch::NoMemory) return false;
    if (fetch_property(s, BIDI_PROP_CUSTOM_VALUES, 0, &values) == Fetch::NoMemory) return false;
    OptSetItemValue(ctx, ITEM_wdmCustomMediaDataNum, n);

    const CustomMediaEntry* table = OptGetCustomMediaTable();
    const ItemRecord* mediaType = OptFindItem(ctx, ITEM_qdmMediaType);
    const DWORD nameBytes = names.delivered ? (names.needed < names.size ? names.needed : names.size) : 0;
    DWORD at = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (i < codes.count32()) {
            uint32_t v = StgLookupDeviceCode(OptGetBidiValueMapC(), codes.at32(i));
            if (v == 0 || v == BIDI_NO_VALUE_FIRST || !OptIsValueInValueMap(ctx, mediaType, v)) v = 1;
            OptSetItemValue(ctx, table[i].quotItem, v);
        }
        if (at < nameBytes) {
            const char* name = reinterpret_cast<const char*>(names.bytes + at);
            set_ansi_text(ctx, table[i].nameItem, name);
            at += static_cast<DWORD>(ansi_length(name)) + 1;
        }
        if (i < values.count32()) OptSetItemValue(ctx, table[i].charsetItem, values.at32(i));
    }
    return true;
}

bool custom_media_apply(const DriverContext* ctx) {
    return OptTestModelFlag(ctx, 1) && OptTestFeatureBit(11) && OptTestFeatureBit(12) && OptIsFeatureBuilt(ctx, 5, 0);
}

// Memory type, emulation version and the other text, from group 15.
void query_group(DriverContext* ctx, BidiSession* s) {
    HANDLE group = nullptr;
    SetLastError(ERROR_SUCCESS);
    if (s->api.requestGroup(s->device, &group, BIDI_GROUP, 1) == 0 && GetLastError() != BIDI_ERROR_SEM_IS_SET) {
        StgRecordBidiError(ctx);
        return;
    }
    uint32_t type = 0;
    DWORD needed = 0;
    s->api.getGroupProperty(group, BIDI_GROUP, BIDI_PROP_MEMORY_TYPE, &type, sizeof type, &needed);
    if (needed == 0) {
        OptSetItemValue(ctx, ITEM_qdmMemoryType, 1);
        return;
    }
    OptSetItemValue(ctx, ITEM_qdmMemoryType, type == 2 ? 0 : 1);
    if (fetch_group_text(ctx, *s, group, BIDI_PROP_OPTIONS, ITEM_qdmEmulationVersion))
        fetch_group_text(ctx, *s, group, BIDI_PROP_OTHER, ITEM_qdmOther);
}

bool query_full(DriverContext* ctx, BidiSession* s) {
    const uint32_t size = OptGetSection2Size();
    uint8_t* section = OptGetSection2(ctx);
    auto* copy = static_cast<uint8_t*>(OptAllocZeroed(size));
    if (section == nullptr || copy == nullptr) {
        if (copy != nullptr) GlobalFree(copy);
        return false;
    }
    std::memcpy(copy, section, size);
    for (uint16_t list : kResetCodeLists) {
        const AllowedValueList* l = OptGetFixedCodeList(list);
        for (uint32_t i = 0; l != nullptr && i < l->count; ++i)
            OptSetItemValue(ctx, static_cast<uint16_t>(l->values[i]), 0);
    }
    bool ok = query_trays(ctx, *s) && in_time(s) && query_options(ctx, *s) && in_time(s) &&
              query_memory(ctx, *s) && in_time(s) &&
              fetch_text(ctx, *s, BIDI_PROP_SYSTEM_VERSION, ITEM_qdmSystemVersion) && in_time(s);
    if (ok && custom_media_apply(ctx)) ok = query_custom_media(ctx, *s) && in_time(s);
    if (ok) {
        OptBroadcastModuleEvent(ctx, OPT_EVENT_OPTIONS_APPLIED, nullptr);
        query_group(ctx, s);
        ok = in_time(s);
    }
    // Nothing of a late or failed query is kept: the section is put back
    // before anything is saved.
    if (ok)
        StgSaveItems(ctx->printer, ctx, VALUE_SECTION_PRINTER, STG_SAVE_DEVICE_ITEMS);
    else
        std::memcpy(section, copy, size);
    GlobalFree(copy);
    return ok;
}

bool query_short(DriverContext* ctx, BidiSession* s) {
    Answer a;
    const Fetch f = fetch_property(*s, BIDI_PROP_SYSTEM_VERSION, item_width(ctx, ITEM_qdmSystemVersion), &a);
    if (f == Fetch::NoMemory || !in_time(s)) return false;
    if (f == Fetch::Done && a.delivered)
        set_ansi_text(ctx, ITEM_qdmSystemVersion, reinterpret_cast<const char*>(a.bytes));
    HANDLE group = nullptr;
    SetLastError(ERROR_SUCCESS);
    if (s->api.requestGroup(s->device, &group, BIDI_GROUP, 1) == 0 && GetLastError() != BIDI_ERROR_SEM_IS_SET) {
        StgRecordBidiError(ctx);
        return true;
    }
    fetch_group_text(ctx, *s, group, BIDI_PROP_OPTIONS, ITEM_qdmEmulationVersion);
    return in_time(s);
}

// The code of an installed-option key ("Option" and 1 to 10 decimal digits,
// a value of 1 to 0xFFFFFFFF); false for any other key.
bool option_key_code(const WCHAR* key, uint32_t* code) {
    WCHAR prefix[kOptionKeyPrefixCch + 1] = {};
    lstrcpynW(prefix, key, kOptionKeyPrefixCch + 1);
    if (lstrcmpiW(prefix, kOptionKeyPrefix) != 0) return false;
    uint64_t v = 0;
    int digits = 0;
    for (const WCHAR* c = key + kOptionKeyPrefixCch; *c != 0; ++c, ++digits) {
        if (*c < TEXT('0') || *c > TEXT('9') || digits == 10) return false;
        v = v * 10 + static_cast<uint64_t>(*c - TEXT('0'));
    }
    if (digits == 0 || v == 0 || v > 0xFFFFFFFFu) return false;
    *code = static_cast<uint32_t>(v);
    return true;
}

// The installed-option item (a source or output option type) named name
// (case-insensitive), or 0.
uint16_t installed_option_item(const DriverContext* ctx, const WCHAR* name) {
    if (name[0] == 0) return 0;
    for (uint16_t list : kInstalledOptionLists) {
        const AllowedValueList* l = OptGetFixedCodeList(list);
        for (uint32_t i = 0; l != nullptr && i < l->count; ++i) {
            const auto id = static_cast<uint16_t>(l->values[i]);
            const WCHAR* itemName = OptGetItemName(ctx, id);
            if (itemName != nullptr && lstrcmpiW(itemName, name) == 0) return id;
        }
    }
    return 0;
}

// The device's model name against the model INI.
bool model_accepted(DriverContext* ctx, const WCHAR* deviceName, const WCHAR* driverModel) {
    const WCHAR* ini = OptGetModelIniPath(ctx);
    const WCHAR* section = OptGetDriverName(ctx);
    const BOOL check = StgIsBidiModelCheckOn(ctx);
    for (int i = 1;; ++i) {
        WCHAR key[kModelKeyCch];
        wsprintfW(key, TEXT("Models%d"), i);
        WCHAR name[kModelNameCch] = {};
        StgIniReadString(section, key, TEXT(""), name, kModelNameCch, ini);
        if (name[0] == 0) {
            if (i == 1) return !check || lstrcmpW(deviceName, driverModel) == 0;
            return false;
        }
        if (!check) return false;
        if (lstrcmpW(deviceName, name) == 0) return true;
    }
}

}  // namespace

// ---------------------------------------------------------------- maps

uint32_t StgLookupDeviceCode(const BidiCodeMapEntry* map, uint32_t code) {
    for (; map != nullptr && (map->value != 0 || map->deviceCode != 0); ++map)
        if (map->deviceCode == code) return map->value;
    return 0;
}

uint32_t StgMapDeviceTrayCode(uint32_t code) {
    return StgLookupDeviceCode(preferred_map(OptGetBidiTrayCodeMap, OptGetBidiTrayCodeMapOverride), code);
}

int32_t StgMapBidiError(DWORD error) {
    for (const BidiErrorRow& row : kBidiErrorMap)
        if (row.error == error) return row.status;
    return kBidiStatusOther;
}

void StgRecordBidiError(DriverContext* ctx) {
    const DWORD error = GetLastError();
    if (OptGetApiSession(ctx) != nullptr) OptSetApiLastError(ctx, StgMapBidiError(error));
}

void StgReadBidiOptionMap(DriverContext* ctx, std::vector<BidiOptionItem>* map) {
    map->clear();
    if (ctx == nullptr || ctx->work == nullptr) return;
    const WCHAR* ini = OptGetModelIniPath(ctx);
    const WCHAR* section = OptGetDriverName(ctx);
    if (ini == nullptr || ini[0] == 0 || section == nullptr) return;
    std::vector<WCHAR> keys(kOptionKeyListCch + 2, 0);
    const DWORD got = StgIniReadString(section, nullptr, TEXT(""), keys.data(), kOptionKeyListCch, ini);
    const WCHAR* end = keys.data() + (got < kOptionKeyListCch ? got : kOptionKeyListCch);
    for (const WCHAR* key = keys.data(); key < end && *key != 0; key += lstrlenW(key) + 1) {
        uint32_t code = 0;
        if (!option_key_code(key, &code)) continue;
        bool listed = false;
        for (const BidiOptionItem& row : *map) listed = listed || row.optionCode == code;
        if (listed) continue;  // a key the section repeats: the first counts
        WCHAR name[kItemNameCch] = {};
        StgIniReadString(section, key, TEXT(""), name, kItemNameCch, ini);
        const uint16_t item = installed_option_item(ctx, name);
        if (item != 0) map->push_back({item, code});
    }
}

// ---------------------------------------------------------------- switches and decision

BOOL StgIsBidiAllowedByModel(DriverContext* ctx) { return read_model_switch(ctx, BIDI_SWITCH_ALLOWED); }

BOOL StgIsBidiModelCheckOn(DriverContext* ctx) { return read_model_switch(ctx, BIDI_SWITCH_MODEL_CHECK); }

BOOL StgSetBidiStateFromModel(DriverContext* ctx) {
    OptSetItemValue(ctx, ITEM_qdmBiDirect, StgIsBidiAllowedByModel(ctx));
    return TRUE;
}

BOOL StgDecideBidi(DriverContext* ctx, BOOL allowQuery) {
    if (!usable(ctx)) return FALSE;
    const BOOL flag = value_of(ctx, ITEM_qdmServerClientMode) == 1 || !StgHasFlagsIniBidiFlag(ctx)
                          ? StgIsBidiFlagSet(ctx->printer, ctx)
                          : StgGetFlagsIniBidiFlag(ctx);
    if (flag) return StgSetBidiStateFromModel(ctx);
    if (allowQuery) return StgQueryDeviceNoUi(ctx);
    OptSetItemValue(ctx, ITEM_qdmBiDirect, 0);
    return FALSE;
}

// ---------------------------------------------------------------- queries

BOOL StgQueryDeviceNoUi(DriverContext* ctx) { return StgQueryDevice(ctx, nullptr, BIDI_QUERY_NO_UI); }

BOOL StgQueryDeviceWithUi(DriverContext* ctx, HWND owner) { return StgQueryDevice(ctx, owner, BIDI_QUERY_WITH_UI); }

BOOL StgQueryDevice(DriverContext* ctx, HWND, DWORD flags) {
    if (!usable(ctx)) return FALSE;
    if ((OptTestFeatureBit(0) || OptTestFeatureBit(7)) && StgGetConfigSyncState(ctx) == CONFIG_SYNC_CONNECTED)
        return TRUE;
    BOOL result = FALSE;
    SetLastError(ERROR_SUCCESS);
    if (!StgIsBidiAllowedByModel(ctx)) {
        OptSetItemValue(ctx, ITEM_qdmBiDirect, 0);
        result = TRUE;
    } else if (!StgIsBidiEnabledPrinter(ctx) || !StgIsBidiPortReachable(ctx, flags)) {
        OptSetItemValue(ctx, ITEM_qdmBiDirect, 0);
    } else {
        result = StgRunBidiQuery(OptValueAsU32(value_of(ctx, ITEM_qdmOSKind)), flags, ctx);
        if (result) {
            StgWriteBidiFlagData(ctx->printer, 1, ctx);
            StgWriteBidiFuncData(ctx->printer, OptValueAsU32(value_of(ctx, ITEM_qdmBidiFunc)), ctx);
            OptSetItemValue(ctx, ITEM_qdmBiDirect, 1);
            if (StgCanWriteBidiFlagData(ctx))
                StgClearFlagsIniSection(ctx);
            else if (value_of(ctx, ITEM_qdmServerClientMode) != 1)
                StgSaveFlagsIni(ctx);
        } else {
            OptSetItemValue(ctx, ITEM_qdmBiDirect, 0);
        }
    }
    if (!result) {
        const DWORD why = GetLastError();
        OptSetItemText(ctx, OptFindItem(ctx, ITEM_qdmSystemVersion), TEXT(""));
        OptSetItemText(ctx, OptFindItem(ctx, ITEM_qdmEmulationVersion), TEXT(""));
        SetLastError(why);
    }
    return result;
}

BOOL StgRunBidiQuery(uint32_t, DWORD flags, DriverContext* ctx) {
    if (!usable(ctx)) return FALSE;
    WCHAR driverModel[kModelNameCch] = {};
    const WCHAR* model = StgGetDeviceModelName(ctx);
    if (model == nullptr) return FALSE;
    lstrcpynW(driverModel, model, kModelNameCch);

    BidiSession s;
    if (!load_module(ctx, flags, &s)) return FALSE;
    BOOL result = FALSE;
    WCHAR deviceName[kModelNameCch] = {};
    uint64_t callerWord = 0;
    DWORD request = BIDI_REQUEST_SHORT;
    if ((flags & BIDI_RUN_SHORT) == 0)
        request = BIDI_REQUEST_FULL | (custom_media_apply(ctx) ? BIDI_REQUEST_CUSTOM_MEDIA : 0);

    if (!open_device(ctx, &s) || !in_time(&s)) {
        StgRecordBidiError(ctx);
        goto done;
    }
    SetLastError(ERROR_SUCCESS);
    if (!s.api.getModelName(s.device, 0, deviceName, kModelNameCch) || !in_time(&s)) {
        StgRecordBidiError(ctx);
        goto done;
    }
    deviceName[kModelNameCch - 1] = 0;
    if (!model_accepted(ctx, deviceName, driverModel)) goto done;
    SetLastError(ERROR_SUCCESS);
    if ((!s.api.request(s.device, &s.request, request, &callerWord) && GetLastError() != BIDI_ERROR_SEM_IS_SET) ||
        !in_time(&s)) {
        StgRecordBidiError(ctx);
        goto done;
    }
    result = (flags & BIDI_RUN_SHORT) != 0 ? query_short(ctx, &s) : query_full(ctx, &s);
    if (s.timedOut) StgRecordBidiError(ctx);
done:
    unload_module(&s);
    if (s.timedOut) SetLastError(ERROR_TIMEOUT);  // kept for the caller's message
    return result;
}

BOOL StgIsBidiPortReachable(DriverContext* ctx, DWORD flags) {
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    BidiSession s;
    if (!load_module(ctx, flags, &s)) return FALSE;
    const BOOL result = open_device(ctx, &s) ? TRUE : FALSE;
    const DWORD error = GetLastError();
    unload_module(&s);
    SetLastError(error);  // a refused open's error stays for the caller
    return result;
}

void StgApplyDefaultTrays(DriverContext* ctx) {
    if (!usable(ctx) || StgHasBatchInstallRestore(ctx)) return;
    for (const DefaultTrayCopy& c : kDefaultTrayCopies) OptSetItemValue(ctx, c.to, value_of(ctx, c.from));
}
