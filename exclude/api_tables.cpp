// The command tables of the driver information interface, the per-level id
// limits, the default support masks and the two process-wide support
// bitmaps, plus the small tables the command handlers share.
//
// The tables are constant; the bitmaps (in ApiProcessState) are process-wide
// under a reader-writer lock of their own, and the marks of the
// command-radio table are atomic. Row handlers of
// commands that are not built yet stay null: the dispatchers answer those
// commands as unsupported ones.

#include <array>
#include <cstring>
#include <iterator>

#include "api.h"
#include "model/mdl_eval.h"
#include "option/opt_undo.h"

namespace {

// Id limits per level 0..16: status {N, M}, capabilities {N, M}.
const ApiIdLimits kStatusLimits[API_LEVEL_COUNT] = {
    {0, 0},    {35, 35},   {35, 35},   {35, 35},   {36, 36},   {36, 36},   {45, 264},  {46, 264},  {47, 264},
    {47, 264}, {54, 269},  {56, 269},  {60, 269},  {67, 269},  {72, 269},  {78, 269},  {126, 269},
};
// Each pair bounds two id ranges: N ends the low range, which starts at 1, and M ends the high
// range, which starts at 257. At level 5 both are 57, so the high range is empty; at level 6 {69,
// 275} admits 1..69 and 257..275.
const ApiIdLimits kCapsLimits[API_LEVEL_COUNT] = {
    {0, 0},    {55, 55},   {56, 56},   {56, 56},   {57, 57},   {57, 57},   {69, 275},  {70, 275},  {71, 275},
    {71, 275}, {83, 282},  {86, 282},  {92, 282},  {100, 282}, {117, 282}, {123, 282}, {127, 282},
};
static_assert(std::size(kStatusLimits) == API_LEVEL_COUNT && std::size(kCapsLimits) == API_LEVEL_COUNT);

// The row counts are separate from the level limits. Level 16 allows status ids up to 126 while
// the low rows end at 79, so find_row() needs a bound of its own and answers null for 80..126.
constexpr uint32_t kStatusLowRows = 79;    // ids 1..79
constexpr uint32_t kStatusHighRows = 13;   // ids 257..269
constexpr uint32_t kCapsLowRows = 127;     // ids 1..127
constexpr uint32_t kCapsHighRows = 26;     // ids 257..282

// Structure versions of the status records that have more than version 1: {id, version}.
constexpr uint32_t kStatusVersions[][2] = {{7, 2},  {8, 3},  {10, 3}, {11, 2}, {14, 2}, {16, 3},
                                           {19, 2}, {28, 3}, {47, 2}, {56, 2}, {67, 2}};
// Capabilities whose answer is gated on the feature of a primary item: {id, item}.
constexpr uint32_t kCapsPrimaryItems[][2] = {
    {8, ITEM_dmColor},           {55, ITEM_qdmPlaneUseCMYKCyan}, {61, ITEM_qdmColorMode},
    {64, ITEM_qdmSaturation},    {65, ITEM_qdmColorBalanceR},    {70, ITEM_qdmQualityFuncColorRevision},
    {72, ITEM_qdmExtOutputEMFSpool}, {75, ITEM_qdmFuncSelectFold}, {126, ITEM_qdmFunc2SelectFolding},
    {262, ITEM_qdmSaturation},   {263, ITEM_qdmSaturation},      {264, ITEM_qdmColorBalanceR},
    {265, ITEM_qdmColorBalanceR}, {266, ITEM_qdmPrintMacro},     {267, ITEM_qdmPrintMacro},
    {268, ITEM_qdmBalanceMacro}, {269, ITEM_qdmBalanceMacro},
};

// Rows that exist but are off.
constexpr uint32_t kStatusDisabled[] = {37, 44};
// A listed id keeps its row and is still found by id; only its enabled field is off, which keeps
// it out of the bitmaps of ApiBuildSupportMasks().
constexpr uint32_t kCapsDisabled[] = {58, 59, 68};

constexpr bool contains(const uint32_t* first, size_t n, uint32_t id) {
    for (size_t i = 0; i < n; ++i)
        if (first[i] == id) return true;
    return false;
}

// 0 stands for no primary item, the answer for ids that kCapsPrimaryItems leaves out: id 8 gives
// ITEM_dmColor, id 9 gives 0. The cast narrows, so item ids must fit in 16 bits.
constexpr uint16_t caps_primary_item(uint32_t id) {
    for (const auto& p : kCapsPrimaryItems)
        if (p[0] == id) return static_cast<uint16_t>(p[1]);
    return 0;
}

constexpr uint32_t status_version(uint32_t id) {
    for (const auto& v : kStatusVersions)
        if (v[0] == id) return v[1];
    return 1;
}

// Rows by id without handlers; command_rows() lays the families' handlers in.
template <size_t N>
constexpr std::array<ApiCommandRow, N> make_rows(uint32_t firstId, bool status) {
    std::array<ApiCommandRow, N> rows{};
    for (size_t i = 0; i < N; ++i) {
        const uint32_t id = firstId + static_cast<uint32_t>(i);
        ApiCommandRow& r = rows[i];
        r.id = id;
        r.enabled = status ? !contains(kStatusDisabled, std::size(kStatusDisabled), id)
                           : !contains(kCapsDisabled, std::size(kCapsDisabled), id);
        r.version = status ? status_version(id) : 1;
        r.primaryItem = status ? 0 : caps_primary_item(id);
    }
    return rows;
}

// Position and id are tied: index i holds id firstId + i, and slot() and find_row() index with id
// - 1 or id - 257. To drop a command, list it as disabled; taking its row out would shift the ones
// after it.
constexpr auto kStatusLow = make_rows<kStatusLowRows>(1, true);
constexpr auto kStatusHigh = make_rows<kStatusHighRows>(257, true);
constexpr auto kCapsLow = make_rows<kCapsLowRows>(1, false);
constexpr auto kCapsHigh = make_rows<kCapsHighRows>(257, false);
// This row is kept apart from the id ranges: ApiFindExtraCapsRow() scans for it without looking at
// the level, and ApiIsSupported() answers TRUE for it without reading a bitmap.
constexpr ApiCommandRow kCapsExtra[] = {{API_CAPS_EXTRA_ID, 1, 1, 0, nullptr, nullptr, nullptr, nullptr, {}}};
static_assert(kStatusLow[36].id == 37 && !kStatusLow[36].enabled && kStatusLow[35].enabled);
static_assert(kStatusLow[7].version == 3 && kStatusHigh[12].id == 269 && kCapsHigh[25].id == 282);
static_assert(kCapsLow[7].primaryItem == ITEM_dmColor && kCapsHigh[12].primaryItem == ITEM_qdmBalanceMacro);

const ApiOnOffRow kOnOffItems[] = {
    // status id, on/off item, flags
    {11, ITEM_qdmFuncSelectScale, 0},
    {12, ITEM_qdmFuncSelectCover, 3},
    {13, ITEM_qdmFuncSelectMark, 2},
    {14, ITEM_qdmFuncSelectNup, 0},
    {15, ITEM_qdmFuncSelectDuplex, 0},
    {17, ITEM_qdmFuncSelectWaterMark, 0},
    {18, ITEM_qdmFuncSelectMargin, 0},
    {19, ITEM_qdmFuncSelectSort, 0},
    {20, ITEM_qdmFuncSelectStaple, 0},
    {21, ITEM_qdmFuncSelectPunch, 0},
    {262, ITEM_qdmUseUserMacro, 0},
    {264, ITEM_qdmFuncSelectTonerSave, 0},
    {51, ITEM_qdmFuncSelectFold, 0},
    {55, ITEM_qdmFuncSelectCopyProtect, 0},
    {58, ITEM_qdmExtOutput2OrientationManualTray, 0},
    {79, ITEM_qdmFunc2SelectFolding, 0},
};
static_assert(std::size(kOnOffItems) == 16);

const ApiColourRow kColours[] = {
    // index, red, green, blue (0..255)
    {0, 0, 0, 0},   {1, 255, 0, 0},   {2, 0, 255, 0},   {3, 0, 0, 255},
    {4, 0, 255, 255}, {5, 255, 0, 255}, {6, 255, 255, 0},
};
static_assert(std::size(kColours) == 7);

// The choices of qdmLoadShare by the resource symbol of their radio control.
const char* const kRadioSymbols[] = {
    "IDC_COMMAND_RADIO_AUTO32",    "IDC_COMMAND_RADIO_AUTO16",  "IDC_COMMAND_RADIO_PRINTER32",
    "IDC_COMMAND_RADIO_PRINTER16", "IDC_COMMAND_RADIO_DRIVER32", "IDC_COMMAND_RADIO_DRIVER16",
};
// Row i belongs to kRadioSymbols[i], since the marking loop uses one index for both; reorder the
// two tables together, because the assert below compares only their lengths. The third column
// starts at 0 and is written at run time.
ApiRadioRow g_radio[] = {
    // group, choice, available
    {0, 0, 0}, {0, 16, 0}, {1, 1, 0}, {1, 17, 0}, {2, 2, 0}, {3, 18, 0},
};
static_assert(std::size(g_radio) == std::size(kRadioSymbols));

// dmDefaultSource code of each tray slot 0..31, 0 = no tray.
const uint32_t kTraySlotBins[32] = {
    1,   3,   2,   256, 261, 262, 263,  // slots 0-6
    0,   0,   0,   0,   0,   0,         // 7-12
    298, 295, 296, 287, 288, 289, 290,  // 13-19
    0,   0,   0,   0,   0,              // 20-24
    11,  0,   4,   4,   286, 0,   0,    // 25-31
};

// The rows with their handlers, built on the first lookup.
struct CommandRows {
    // The members start as copies of the compile-time rows, so id, enabled and version come from
    // there; the constructor lays only handlers, items and status primary items over them.
    std::array<ApiCommandRow, kStatusLowRows> statusLow = kStatusLow;
    std::array<ApiCommandRow, kStatusHighRows> statusHigh = kStatusHigh;
    std::array<ApiCommandRow, kCapsLowRows> capsLow = kCapsLow;
    std::array<ApiCommandRow, kCapsHighRows> capsHigh = kCapsHigh;
    std::array<ApiCommandRow, std::size(kCapsExtra)> capsExtra = std::to_array(kCapsExtra);

    CommandRows() {
        size_t n = 0;
        const ApiCapsEntry* caps = ApiCapsEntries(&n);
        for (size_t i = 0; i < n; ++i) {
            ApiCommandRow* r = slot(capsLow.data(), kCapsLowRows, capsHigh.data(), kCapsHighRows, caps[i].id);
            // A match among the extra rows replaces whatever slot() found. An id that fits neither
            // place leaves r null, and its handler is dropped.
            for (ApiCommandRow& extra : capsExtra)
                if (extra.id == caps[i].id) r = &extra;
            if (r != nullptr) r->caps = caps[i].handler;
        }
        size_t families = 0;
        const ApiStatusSetTable* setTables = ApiStatusSetFamilies(&families);
        // Families are laid in one after another, so if two of them list the same status id, the
        // later one's fields replace the earlier one's.
        for (size_t f = 0; f < families; ++f) {
            const ApiStatusEntry* sets = setTables[f](&n);
            for (size_t i = 0; i < n; ++i) {
                ApiCommandRow* r =
                    slot(statusLow.data(), kStatusLowRows, statusHigh.data(), kStatusHighRows, sets[i].id);
                if (r == nullptr) continue;
                r->primaryItem = sets[i].primaryItem;
                r->set = sets[i].set;
                r->confirm = sets[i].confirm;
                // The length is that of the row's array, so the items array of an entry must be at
                // least as large.
                std::memcpy(r->items, sets[i].items, sizeof r->items);
            }
        }
        // This pass writes only the get field, so a status command may have a set handler, a get
        // handler, both or neither.
        const ApiStatusGetTable* getTables = ApiStatusGetFamilies(&families);
        for (size_t f = 0; f < families; ++f) {
            const ApiStatusGetEntry* gets = getTables[f](&n);
            for (size_t i = 0; i < n; ++i)
                if (ApiCommandRow* r =
                        slot(statusLow.data(), kStatusLowRows, statusHigh.data(), kStatusHighRows, gets[i].id))
                    r->get = gets[i].get;
        }
    }

    // Maps 1..lowRows to id - 1 and ids from 257 to id - 257. For status, 79 gives low[78] and 257
    // gives high[0], while 80, 256 and 270 give null. The level plays no part, so rows above the
    // current level get their handlers too.
    static ApiCommandRow* slot(ApiCommandRow* low, uint32_t lowRows, ApiCommandRow* high, uint32_t highRows,
                               uint32_t id) {
        if (id >= 1 && id <= lowRows) return &low[id - 1];
        if (id >= 257 && id - 257 < highRows) return &high[id - 257];
        return nullptr;
    }
};

constexpr ApiStatusSetTable kStatusSetFamilies[] = {ApiStatusSetEntries, ApiJobStatusSetEntries,
                                                     ApiPaperStatusSetEntries, ApiStampStatusSetEntries};
constexpr ApiStatusGetTable kStatusGetFamilies[] = {ApiStatusGetEntries, ApiJobStatusGetEntries,
                                                     ApiPaperStatusGetEntries, ApiStampStatusGetEntries};

// The local static is built once by the first caller while concurrent callers wait. The family
// functions run inside that construction, so they must not look up a row themselves: that would
// enter the initialisation again.
const CommandRows& command_rows() {
    static const CommandRows rows;
    return rows;
}

const ApiCommandRow* find_row(uint32_t id, const ApiIdLimits* limits, const ApiCommandRow* low, uint32_t lowRows,
                              const ApiCommandRow* high, uint32_t highRows) {
    // Zero has to go first: it would pass the test against limits->low, and id - 1 would wrap to a
    // huge index.
    if (id == 0) return nullptr;
    // Limit and row count are both tested. At level 5 status id 36 gives low[35] and 37 falls
    // through to null; at level 16 id 100 is within the limit of 126 but has no row, so it is null
    // as well.
    if (id <= limits->low) return id <= lowRows ? &low[id - 1] : nullptr;
    if (id >= 257 && id <= limits->high) return id - 257 < highRows ? &high[id - 257] : nullptr;
    return nullptr;
}

void set_range(uint8_t* mask, uint32_t first, uint32_t last) {
    for (uint32_t id = first; id <= last; ++id) ApiSetBit(mask, id);
}

const ApiCommandRow* status_row_at(uint32_t id, int level) {
    const CommandRows& rows = command_rows();
    return find_row(id, ApiStatusIdLimits(level), rows.statusLow.data(), kStatusLowRows, rows.statusHigh.data(),
                    kStatusHighRows);
}

// Ids inside the level's two ranges go to find_row() and the rest to the extra rows, so an extra
// row must not take an id that a range covers, or this lookup would miss it.
const ApiCommandRow* caps_row_at(uint32_t id, int level) {
    if (id == 0) return nullptr;
    const ApiIdLimits* l = ApiCapsIdLimits(level);
    if (id <= l->low || (id >= 257 && id <= l->high))
        return find_row(id, l, command_rows().capsLow.data(), kCapsLowRows, command_rows().capsHigh.data(),
                        kCapsHighRows);
    return ApiFindExtraCapsRow(id);
}

// Guards the support bitmaps of the process state: QUMADrvEnable publishes
// new bitmaps while other sessions' calls test them. (The radio marks are
// atomic: a session only ever sets them.)
SRWLOCK g_supportLock = SRWLOCK_INIT;

}  // namespace

// The count is the number of tables, not of entries: each element is a function that returns one
// family's entries and stores their number.
const ApiStatusSetTable* ApiStatusSetFamilies(size_t* count) {
    *count = std::size(kStatusSetFamilies);
    return kStatusSetFamilies;
}

const ApiStatusGetTable* ApiStatusGetFamilies(size_t* count) {
    *count = std::size(kStatusGetFamilies);
    return kStatusGetFamilies;
}

// Keeps the limit lookups inside their tables: -3 becomes 0, whose limits {0, 0} admit no id, and
// a level above the last takes the last level's limits.
int ApiClampLevel(int level) { return level < 0 ? 0 : level > API_LEVEL_MAX ? API_LEVEL_MAX : level; }

const ApiIdLimits* ApiStatusIdLimits(int level) { return &kStatusLimits[ApiClampLevel(level)]; }
const ApiIdLimits* ApiCapsIdLimits(int level) { return &kCapsLimits[ApiClampLevel(level)]; }

uint32_t ApiGetStatusIdLimit(int which) {
    const ApiIdLimits* l = ApiStatusIdLimits(ApiGetCurrentLevel());
    return which == 0 ? l->low : l->high;
}

uint32_t ApiGetCapsIdLimit(int which) {
    // Asks for the number of extra rows instead of an id limit, so the level is not read.
    if (which == 2) return static_cast<uint32_t>(std::size(kCapsExtra));
    const ApiIdLimits* l = ApiCapsIdLimits(ApiGetCurrentLevel());
    return which == 0 ? l->low : l->high;
}

const ApiCommandRow* ApiFindStatusRow(uint32_t id) { return status_row_at(id, ApiGetCurrentLevel()); }

const ApiCommandRow* ApiFindExtraCapsRow(uint32_t id) {
    for (const ApiCommandRow& r : command_rows().capsExtra)
        if (r.id == id) return &r;
    return nullptr;
}

const ApiCommandRow* ApiFindCapsRow(uint32_t id) { return caps_row_at(id, ApiGetCurrentLevel()); }

// Gives the ids that are on whatever the level; ApiBuildSupportMasks() applies the level and the
// enabled fields afterwards. The buffer must hold API_BITMAP_BYTES, and a which other than
// API_WHICH_CAPS selects the status mask.
void ApiGetDefaultSupportMask(int which, uint8_t* mask) {
    std::memset(mask, 0, API_BITMAP_BYTES);
    const BOOL feature0 = OptIsFeatureBuilt(nullptr, 0, 0);
    const BOOL feature1 = OptIsFeatureBuilt(nullptr, 1, 0);
    if (which == API_WHICH_CAPS) {
        // The gaps 58, 59 and 68 match the rows that are off, 273 has a row but no default bit,
        // and 80..82 depend on the feature tests below.
        set_range(mask, 1, 57);
        set_range(mask, 60, 67);
        set_range(mask, 69, 79);
        set_range(mask, 83, 127);
        set_range(mask, 257, 272);
        set_range(mask, 274, 282);
        if (feature1) set_range(mask, 80, 81);
        if (feature0) ApiSetBit(mask, 82);
    } else {
        // The gaps 37 and 44 match the rows that are off, 263 has a row but no default bit, and
        // 52..54 depend on the feature tests below.
        set_range(mask, 1, 36);
        set_range(mask, 38, 43);
        set_range(mask, 45, 51);
        set_range(mask, 55, 79);
        set_range(mask, 257, 262);
        set_range(mask, 264, 269);
        if (feature1) set_range(mask, 52, 53);
        if (feature0) ApiSetBit(mask, 54);
    }
}

// A bit needs three things: a row the level admits, that row enabled, and the id in the default
// mask. Status id 37 fails at level 4 on the limit of 36, and at level 16 because its row is off.
void ApiBuildSupportMasks(int level) {
    uint8_t mask[API_BITMAP_BYTES];
    uint8_t caps[API_BITMAP_BYTES] = {}, status[API_BITMAP_BYTES] = {};
    ApiGetDefaultSupportMask(API_WHICH_CAPS, mask);
    for (uint32_t id = 1; id <= 282; ++id) {
        const ApiCommandRow* row = caps_row_at(id, level);
        if (row != nullptr && row->enabled && ApiTestBit(mask, id)) ApiSetBit(caps, id);
    }
    ApiGetDefaultSupportMask(API_WHICH_STATUS, mask);
    for (uint32_t id = 1; id <= API_STATUS_ID_MAX; ++id) {
        const ApiCommandRow* row = status_row_at(id, level);
        if (row != nullptr && row->enabled && ApiTestBit(mask, id)) ApiSetBit(status, id);
    }
    ApiProcessState* state = ApiGetProcessState();
    // Both maps were finished in local buffers, so the lock covers just the two copies and a
    // reader never sees a half-built map.
    AcquireSRWLockExclusive(&g_supportLock);
    std::memcpy(state->capsSupport, caps, API_BITMAP_BYTES);
    std::memcpy(state->statusSupport, status, API_BITMAP_BYTES);
    ReleaseSRWLockExclusive(&g_supportLock);
}

void ApiClearSupportMasks() {
    ApiProcessState* state = ApiGetProcessState();
    AcquireSRWLockExclusive(&g_supportLock);
    std::memset(state->capsSupport, 0, API_BITMAP_BYTES);
    std::memset(state->statusSupport, 0, API_BITMAP_BYTES);
    ReleaseSRWLockExclusive(&g_supportLock);
}

BOOL ApiIsSupported(int which, uint32_t id) {
    // Comes before the range test, so the id of an extra row need not fit in the bitmap.
    if (which == API_WHICH_CAPS && ApiFindExtraCapsRow(id) != nullptr) return TRUE;
    // Ids start at 1 with one bit each, so API_BITMAP_BYTES * 8 is the largest id the map holds;
    // larger ones must be refused before the bit is read.
    if (id < 1 || id > API_BITMAP_BYTES * 8) return FALSE;
    const ApiProcessState* state = ApiGetProcessState();
    AcquireSRWLockShared(&g_supportLock);
    const BOOL set = ApiTestBit(which == API_WHICH_CAPS ? state->capsSupport : state->statusSupport, id);
    ReleaseSRWLockShared(&g_supportLock);
    return set;
}

int ApiGetStatusSupportBitmap(void* buf) {
    // Levels below 6 have no ids from 257 on, so 32 bytes (ids 1..256) are enough. Level 6 allows
    // 264, whose bit lies in byte (264 - 1) >> 3 = 32, just past a 32-byte map. The caller's
    // buffer must have the returned size, as its length is not passed.
    const int size = ApiGetCurrentLevel() < 6 ? 32 : 64;
    if (buf == nullptr) return size;
    uint8_t* out = static_cast<uint8_t*>(buf);
    std::memset(out, 0, static_cast<size_t>(size));
    const ApiIdLimits* l = ApiStatusIdLimits(ApiGetCurrentLevel());
    auto mark = [&](uint32_t id) {
        if (ApiIsSupported(API_WHICH_STATUS, id) && ((id - 1) >> 3) < static_cast<uint32_t>(size)) ApiSetBit(out, id);
    };
    // Only ids within the current level are copied, so the output stays 0 beyond its limits even
    // where the process bitmap was built for another level.
    for (uint32_t id = 1; id <= l->low; ++id) mark(id);
    for (uint32_t id = 257; id <= l->high; ++id) mark(id);
    return size;
}

// With no match the result is 0 and *outRow is left untouched, so test the result before using the
// row.
uint16_t ApiFindStatusOnOffItem(uint32_t statusId, const ApiOnOffRow** outRow) {
    for (const ApiOnOffRow& r : kOnOffItems) {
        if (r.statusId != statusId) continue;
        if (outRow != nullptr) *outRow = &r;
        return r.item;
    }
    return 0;
}

const ApiColourRow* ApiFindColourByIndex(uint8_t index) {
    for (const ApiColourRow& r : kColours)
        if (r.index == index) return &r;
    return nullptr;
}

// Marks are only added here: choices found for several contexts add up until
// ApiClearCommandRadioMarks() resets them.
void ApiMarkCommandRadioChoices(DriverContext* ctx) {
    for (size_t i = 0; i < std::size(g_radio); ++i) {
        const EnumeratorEntry* e = OptFindEnumeratorByName(kRadioSymbols[i]);
        if (e == nullptr) continue;  // the model's resource table lacks the symbol
        if (MdlIsChoiceUnavailable(ITEM_qdmLoadShare, e->value, ctx) == 0) g_radio[i].available = 1;
    }
}

void ApiClearCommandRadioMarks() {
    for (ApiRadioRow& r : g_radio) r.available = 0;
}

ApiRadioRow* ApiGetCommandRadioTable() { return g_radio; }
const uint32_t* ApiGetTraySlotBinTable() { return kTraySlotBins; }
