// The all-capabilities record: every capability a caller usually needs,
// gathered in one call into a 1,144-byte record that the caller reads and
// hands back by its token.
//
// Each answer is asked as QUMADrvGetCaps asks it (support test, printer
// reopened, feature gate, last error), with the capacity of the buffer
// allocated for it. The record and its buffers are GlobalAlloc blocks owned
// by the per-process token table until the token comes back. A
// reader-writer lock guards the table (lookups share it; adding and
// removing a token take it alone); a record is gathered and freed outside it.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <map>

#include "api.h"

namespace {

// One field group of the record, in the order the gathering asks them.
// value: the answer at `at`; pair of i16: first at `at`, second at at + 2;
// pair of i32: first at `at`, second at `second`; list or name list: the
// count at `at`, the pointer to its buffer at `second`.
struct AllCapsField {
    uint32_t caps;      // capability id
    uint16_t at;        // offset of the value, first half or count
    uint16_t second;    // offset of the second half or of the pointer; 0 for values and i16 pairs
    uint16_t status;    // the status id whose support bit must be set
    uint8_t level;      // the lowest current level, 0 = any
    uint16_t whenCaps;  // a capability asked earlier whose answer must be non-zero, 0 = none
};

constexpr AllCapsField kFields[] = {
    // caps, offset, second/pointer, status, level, when
    {1, 8, 0, 1, 0, 0},
    {2, 12, 16, 2, 0, 0},        {3, 24, 32, 2, 0, 0},
    {4, 40, 48, 3, 0, 0},        {5, 56, 64, 3, 0, 0},         {127, 1132, 1136, 3, 16, 0},
    {6, 72, 80, 4, 0, 0},        {7, 88, 96, 4, 0, 0},
    {8, 104, 0, 5, 0, 0},        {107, 1024, 1032, 5, 14, 0},
    {9, 108, 0, 6, 0, 0},
    {10, 112, 120, 7, 0, 0},     {11, 128, 136, 7, 0, 0},      {12, 144, 152, 7, 0, 0},
    {13, 160, 0, 7, 0, 0},       {14, 164, 0, 7, 0, 0},        {124, 1112, 1116, 7, 16, 0},
    {125, 1120, 1124, 7, 16, 0},
    {15, 168, 176, 8, 0, 0},     {16, 184, 192, 8, 0, 0},
    {17, 200, 0, 9, 0, 0},
    {18, 204, 208, 10, 0, 0},
    {19, 216, 0, 11, 0, 0},      {20, 220, 0, 11, 0, 0},       {21, 224, 0, 11, 0, 0},
    {22, 228, 0, 12, 0, 0},
    {23, 232, 0, 13, 0, 0},
    {24, 236, 0, 14, 0, 0},      {105, 992, 1000, 14, 14, 0},  {106, 1008, 1016, 14, 14, 0},
    {25, 240, 0, 15, 0, 0},      {26, 244, 0, 15, 0, 0},       {27, 248, 0, 15, 0, 0},
    {28, 252, 0, 15, 0, 0},      {29, 256, 0, 15, 0, 0},       {103, 964, 968, 15, 14, 0},
    {104, 976, 984, 15, 14, 0},
    {30, 260, 264, 16, 0, 0},
    {31, 272, 0, 17, 0, 0},      {32, 276, 280, 17, 0, 31},    {33, 288, 296, 17, 0, 31},
    {34, 304, 0, 18, 0, 0},      {35, 308, 0, 18, 0, 34},      {36, 312, 0, 18, 0, 34},
    {37, 316, 0, 18, 0, 34},     {38, 320, 0, 18, 0, 34},
    {39, 324, 328, 19, 0, 0},    {40, 336, 344, 20, 0, 0},     {41, 352, 360, 21, 0, 0},
    {42, 368, 0, 22, 0, 0},      {43, 372, 0, 23, 0, 0},       {44, 376, 0, 24, 0, 0},
    {45, 380, 384, 25, 0, 0},    {46, 392, 0, 26, 0, 0},       {47, 396, 400, 27, 0, 0},
    {48, 408, 0, 28, 0, 0},      {101, 956, 0, 28, 14, 0},     {102, 960, 0, 28, 14, 0},
    {49, 412, 0, 29, 0, 0},      {50, 416, 0, 30, 0, 0},       {51, 420, 0, 31, 0, 0},
    {52, 424, 0, 32, 0, 0},      {53, 428, 0, 33, 0, 0},       {54, 432, 440, 34, 0, 0},
    {55, 448, 0, 35, 0, 0},
    {56, 452, 456, 13, 0, 0},
    {57, 464, 0, 36, 0, 0},
    {66, 468, 472, 20, 0, 0},
    {67, 480, 488, 21, 0, 0},
    {60, 496, 0, 38, 0, 0},
    {257, 500, 0, 257, 0, 0},
    {61, 504, 512, 39, 0, 0},
    {62, 520, 0, 40, 0, 0},      {258, 524, 0, 40, 0, 0},      {259, 528, 0, 40, 0, 0},
    {63, 532, 0, 41, 0, 0},      {260, 536, 0, 41, 0, 0},      {261, 540, 0, 41, 0, 0},
    {64, 544, 0, 42, 0, 0},      {262, 548, 0, 42, 0, 0},      {263, 552, 0, 42, 0, 0},
    {65, 556, 0, 43, 0, 0},      {264, 560, 0, 43, 0, 0},      {265, 564, 0, 43, 0, 0},
    {270, 632, 0, 258, 0, 0},
    {266, 568, 576, 259, 0, 0},  {267, 584, 592, 259, 0, 0},
    {268, 600, 608, 260, 0, 0},  {269, 616, 624, 260, 0, 0},
    {271, 636, 640, 261, 0, 0},  {272, 648, 656, 261, 0, 0},
    {69, 664, 0, 45, 0, 0},
    {273, 668, 0, 263, 0, 0},
    {274, 672, 0, 264, 0, 0},    {275, 676, 680, 264, 0, 0},
    {70, 688, 0, 46, 0, 0},      {71, 692, 0, 47, 0, 0},       {72, 696, 0, 48, 0, 0},
    {73, 700, 0, 49, 0, 0},      {74, 704, 0, 50, 0, 0},       {75, 708, 712, 51, 0, 0},
    {76, 720, 0, 19, 0, 0},
    {77, 724, 728, 16, 0, 0},
    {78, 736, 0, 16, 0, 0},
    {79, 740, 0, 47, 0, 0},      {80, 744, 0, 52, 0, 0},       {81, 748, 0, 53, 0, 0},
    {82, 752, 0, 54, 0, 0},
    {84, 872, 0, 55, 0, 0},      {85, 840, 848, 56, 0, 0},     {86, 856, 864, 56, 0, 0},
    {87, 876, 0, 57, 0, 0},      {88, 880, 0, 58, 0, 0},       {89, 884, 0, 59, 0, 0},
    {90, 888, 0, 59, 0, 0},      {91, 892, 0, 59, 0, 0},       {92, 896, 904, 60, 0, 0},
    {93, 912, 920, 61, 0, 0},    {94, 928, 0, 62, 0, 0},       {95, 932, 0, 63, 0, 0},
    {96, 936, 0, 64, 0, 0},      {97, 940, 0, 65, 0, 0},       {98, 944, 0, 66, 0, 0},
    {99, 948, 0, 67, 0, 0},      {100, 952, 0, 67, 0, 0},
    {108, 1040, 0, 68, 0, 0},    {109, 1044, 1048, 68, 0, 0},  {110, 1056, 0, 69, 0, 0},
    {111, 1060, 0, 70, 0, 0},    {112, 1064, 0, 71, 0, 0},     {113, 1068, 0, 71, 0, 112},
    {114, 1072, 0, 71, 0, 112},  {115, 1076, 0, 71, 0, 112},   {116, 1080, 0, 71, 0, 112},
    {117, 1084, 0, 72, 0, 0},    {118, 1088, 0, 73, 0, 0},     {119, 1092, 0, 74, 0, 0},
    {120, 1096, 0, 75, 0, 0},    {121, 1100, 0, 76, 0, 0},     {122, 1104, 0, 77, 0, 0},
    {123, 1108, 0, 78, 0, 0},
    {83, 756, 0, 10, 0, 0},
    {276, 760, 0, 265, 0, 0},
    {277, 764, 768, 266, 0, 0},  {278, 776, 784, 267, 0, 0},   {279, 792, 800, 267, 0, 0},
    {280, 808, 0, 268, 0, 0},
    {281, 812, 816, 269, 0, 0},  {282, 824, 832, 269, 0, 0},
    {126, 1128, 0, 79, 0, 0},
};

// Capabilities whose fields are a count and a pointer (the 50 buffers).
constexpr uint32_t kListCaps[] = {2,   3,   4,   5,   127, 6,   7,   107, 10,  11,  12,  15,  16,  18,  105, 106, 103,
                                  104, 30,  32,  33,  39,  40,  41,  45,  47,  54,  56,  66,  67,  61,  266, 267, 268,
                                  269, 271, 272, 275, 75,  77,  85,  86,  92,  93,  109, 277, 278, 279, 281, 282};
// Capabilities answered as a pair of i16 (first at `at`, second at at + 2).
constexpr uint32_t kPair16Caps[] = {13, 14, 20, 21};
constexpr uint32_t kBitmapPointerOffset = 0;

constexpr bool listed(const uint32_t* first, size_t n, uint32_t id) {
    for (size_t i = 0; i < n; ++i)
        if (first[i] == id) return true;
    return false;
}
constexpr bool is_list(uint32_t id) { return listed(kListCaps, std::size(kListCaps), id); }
constexpr bool is_pair16(uint32_t id) { return listed(kPair16Caps, std::size(kPair16Caps), id); }

// The bytes a field occupies: [first, end).
constexpr uint32_t field_end(const AllCapsField& f) {
    if (is_list(f.caps)) return f.second + 8u;
    if (f.second != 0) return f.second + 4u;
    return f.at + 4u;  // a value, or the two i16 of a pair
}

// The layout as the record's callers read it: every pointer 8-byte aligned
// after its count, every field inside the record, no two fields overlapping.
// A byte range of the record: [at, end).
struct ByteRange {
    uint32_t at;
    uint32_t end;
};
constexpr bool layout_holds() {
    if (std::size(kListCaps) != 50) return false;
    // Each field's own range (a list's count) and each list's pointer, sorted
    // by offset: no two may overlap. Sorting keeps the check within the
    // compilers' constant-evaluation limits.
    std::array<ByteRange, 2 * std::size(kFields)> ranges{};
    std::array<uint32_t, std::size(kFields)> caps{};
    size_t n = 0;
    for (size_t i = 0; i < std::size(kFields); ++i) {
        const AllCapsField& f = kFields[i];
        const bool list = is_list(f.caps);
        if (f.at < 8 || field_end(f) > API_ALLCAPS_BYTES) return false;
        if (list && (f.second % 8 != 0 || f.second < f.at + 4)) return false;
        if (!list && f.second != 0 && f.second != f.at + 4) return false;
        caps[i] = f.caps;
        ranges[n++] = {f.at, list ? f.at + 4u : field_end(f)};
        if (list) ranges[n++] = {f.second, f.second + 8u};
    }
    std::sort(caps.begin(), caps.end());
    for (size_t i = 1; i < caps.size(); ++i)
        if (caps[i] == caps[i - 1]) return false;
    std::sort(ranges.begin(), ranges.begin() + n, [](const ByteRange& a, const ByteRange& b) { return a.at < b.at; });
    for (size_t i = 1; i < n; ++i)
        if (ranges[i].at < ranges[i - 1].end) return false;
    return true;
}
static_assert(layout_holds(), "the all-capabilities record layout");
static_assert(std::size(kFields) == 150, "one field group per capability the record carries");
static_assert(kFields[0].at == 8 && field_end(kFields[std::size(kFields) - 1]) <= API_ALLCAPS_BYTES);
static_assert(sizeof(void*) == 8, "the record holds 8-byte pointers");

// The published pointer and i16-pair offsets are exactly those of the table,
// so a program reading the record tells every field apart.
constexpr uint32_t kPublishedPointers[] = QUMA_ALLCAPS_POINTERS;
constexpr uint32_t kPublishedPairs16[] = QUMA_ALLCAPS_PAIRS16;
constexpr bool published_layout_holds() {
    size_t pointers = 1, pairs = 0;  // the bitmap pointer at 0
    if (kPublishedPointers[0] != kBitmapPointerOffset) return false;
    for (const AllCapsField& f : kFields) {
        if (is_list(f.caps)) {
            ++pointers;
            if (!listed(kPublishedPointers, std::size(kPublishedPointers), f.second)) return false;
        }
        if (is_pair16(f.caps)) {
            ++pairs;
            if (!listed(kPublishedPairs16, std::size(kPublishedPairs16), f.at)) return false;
        }
    }
    for (size_t i = 1; i < std::size(kPublishedPointers); ++i)
        if (kPublishedPointers[i] <= kPublishedPointers[i - 1]) return false;
    return pointers == std::size(kPublishedPointers) && pairs == std::size(kPublishedPairs16);
}
static_assert(published_layout_holds(), "the published pointer and i16-pair offsets match the record");

SRWLOCK g_recordsLock = SRWLOCK_INIT;
std::map<uint32_t, uint8_t*>& records() {
    static std::map<uint32_t, uint8_t*> table;
    return table;
}
uint32_t g_nextToken = 1;  // under g_recordsLock

void put_i32(uint8_t* rec, uint32_t at, int32_t v) { std::memcpy(rec + at, &v, sizeof v); }
void put_i16(uint8_t* rec, uint32_t at, int16_t v) { std::memcpy(rec + at, &v, sizeof v); }
void put_ptr(uint8_t* rec, uint32_t at, void* p) { std::memcpy(rec + at, &p, sizeof p); }
int32_t get_i32(const uint8_t* rec, uint32_t at) {
    int32_t v;
    std::memcpy(&v, rec + at, sizeof v);
    return v;
}
void* get_ptr(const uint8_t* rec, uint32_t at) {
    void* p;
    std::memcpy(&p, rec + at, sizeof p);
    return p;
}

const AllCapsField* field_of(uint32_t caps) {
    for (const AllCapsField& f : kFields)
        if (f.caps == caps) return &f;
    return nullptr;
}

void free_record(uint8_t* rec) {
    if (rec == nullptr) return;
    if (void* p = get_ptr(rec, kBitmapPointerOffset)) GlobalFree(p);
    for (const AllCapsField& f : kFields)
        if (is_list(f.caps))
            if (void* p = get_ptr(rec, f.second)) GlobalFree(p);
    GlobalFree(rec);
}

// Asks one field group into the record; false when the gathering must fail.
bool gather_field(DriverContext* ctx, uint8_t* rec, const AllCapsField& f) {
    if (is_list(f.caps)) {
        const int n = ApiAskCaps(ctx, f.caps, nullptr, 0);
        if (n == 0) return true;
        if (n < 0) {
            // A driver of type 1 has no emulations: capability 45 fails with its own code and the fields stay 0.
            return f.caps == 45 && ctx->model != nullptr && ctx->model->slots[MODEL_SLOT_DRIVER_TYPE].number == 1;
        }
        void* buf = nullptr;
        int32_t m = 0;
        if (!ApiFillAllCapsList(ctx, f.caps, n, &buf, &m)) return false;
        put_i32(rec, f.at, m);
        put_ptr(rec, f.second, buf);
        return true;
    }
    if (is_pair16(f.caps)) {
        int16_t pair[2] = {};
        ApiAskCaps(ctx, f.caps, pair, 1);
        put_i16(rec, f.at, pair[0]);
        put_i16(rec, f.at + 2u, pair[1]);
        return true;
    }
    if (f.second != 0) {
        int32_t pair[2] = {};
        ApiAskCaps(ctx, f.caps, pair, 1);
        put_i32(rec, f.at, pair[0]);
        put_i32(rec, f.second, pair[1]);
        return true;
    }
    put_i32(rec, f.at, ApiAskCaps(ctx, f.caps, nullptr, 0));
    return true;
}

}  // namespace

BOOL ApiFillAllCapsList(DriverContext* ctx, uint32_t caps, int32_t firstCount, void** out, int32_t* count) {
    *out = nullptr;
    *count = 0;
    uint32_t entry = 0;
    const ApiCapsForm form = ApiGetCapsForm(caps, &entry);
    if ((form != API_CAPS_FORM_LIST && form != API_CAPS_FORM_NAMES) || entry == 0 || firstCount <= 0) return FALSE;
    void* buf = GlobalAlloc(GPTR, static_cast<SIZE_T>(firstCount) * entry);
    if (buf == nullptr) return FALSE;
    const int m = ApiAskCaps(ctx, caps, buf, firstCount);
    if (m <= 0) {
        GlobalFree(buf);
        return FALSE;
    }
    // An answer above the first count means the list grew between the calls:
    // the handler wrote only firstCount entries, so the record keeps those.
    *out = buf;
    *count = m > firstCount ? firstCount : m;
    return TRUE;
}

uint32_t ApiGatherAllCaps(DriverContext* ctx) {
    if (ctx == nullptr) return 0;
    uint8_t* rec = static_cast<uint8_t*>(GlobalAlloc(GPTR, API_ALLCAPS_BYTES));
    if (rec == nullptr) {
        ApiSetLastError(ctx, QUMA_ERR_PRINTER);
        return 0;
    }
    bool ok = false;
    const int size = ApiGetStatusSupportBitmap(nullptr);
    uint8_t* bitmap = size > 0 ? static_cast<uint8_t*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(size))) : nullptr;
    if (bitmap != nullptr) {
        put_ptr(rec, kBitmapPointerOffset, bitmap);
        ApiGetStatusSupportBitmap(bitmap);
        ok = true;
        const int level = ApiGetCurrentLevel();
        for (const AllCapsField& f : kFields) {
            if ((f.status - 1u) >> 3 >= static_cast<uint32_t>(size) || !ApiTestBit(bitmap, f.status)) continue;
            if (level < f.level) continue;
            if (f.whenCaps != 0) {
                const AllCapsField* when = field_of(f.whenCaps);
                if (when == nullptr || get_i32(rec, when->at) == 0) continue;
            }
            if (!gather_field(ctx, rec, f)) {
                ok = false;
                break;
            }
        }
    }
    uint32_t token = 0;
    if (ok) {
        AcquireSRWLockExclusive(&g_recordsLock);
        for (;;) {
            token = g_nextToken++;
            if (token != 0 && records().find(token) == records().end()) break;
        }
        records()[token] = rec;
        ReleaseSRWLockExclusive(&g_recordsLock);
        return token;
    }
    free_record(rec);
    ApiSetLastError(ctx, QUMA_ERR_PRINTER);
    return 0;
}

int ApiFreeAllCaps(uint32_t token) {
    if (token == 0) return 1;
    uint8_t* rec = nullptr;
    AcquireSRWLockExclusive(&g_recordsLock);
    auto it = records().find(token);
    if (it != records().end()) {
        rec = it->second;
        records().erase(it);
    }
    ReleaseSRWLockExclusive(&g_recordsLock);
    free_record(rec);
    return 1;
}

const uint8_t* ApiFindAllCaps(uint32_t token) {
    AcquireSRWLockShared(&g_recordsLock);
    auto it = records().find(token);
    const uint8_t* rec = it == records().end() ? nullptr : it->second;
    ReleaseSRWLockShared(&g_recordsLock);
    return rec;
}

int ApiReferAllCaps(DriverContext* ctx, void* buf) {
    uint8_t* ref = static_cast<uint8_t*>(buf);
    uint32_t cb = 0, token = 0;
    if (ref != nullptr) std::memcpy(&cb, ref + offsetof(QumaAllCapsRef, cbSize), sizeof cb);
    if (ref == nullptr || cb != sizeof(QumaAllCapsRef)) {
        ApiSetLastError(ctx, QUMA_ERR_VERSION);
        return -1;
    }
    std::memcpy(&token, ref + offsetof(QumaAllCapsRef, token), sizeof token);
    const void* rec = token != 0 ? ApiFindAllCaps(token) : nullptr;
    if (rec == nullptr) {
        ApiSetLastError(ctx, QUMA_ERR_NO_RECORD);
        return -1;
    }
    std::memcpy(ref + offsetof(QumaAllCapsRef, record), &rec, sizeof rec);
    return 1;
}
