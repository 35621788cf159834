// The common settings block (device-mode bytes 285-316, item 702) and the
// capability block (bytes 317-348, item 703) of the private device mode:
// the import of a marked common block into the option items, and the
// export of the capability block.
//
// The common block is outside input: each byte is one small code, read
// from a device mode the caller holds at full size (1236 bytes), and every
// code outside its table sets the field's value item to -1 (all bits of its
// width) with the field's on switch. The scale is a little-endian u16 at
// block offset 10. Writes the context's value block and merge flags; the
// field import works on the given device mode in the place of the
// context's own, which is put back afterwards.

#include <cstring>
#include <iterator>
#include <vector>

#include "model/mdl_eval.h"
#include "model/mdl_query.h"
#include "option/opt_capabilities.h"
#include "option/opt_checks.h"
#include "option/opt_private_devmode.h"
#include "prn.h"

namespace {

constexpr size_t kBlockSize = 32;
constexpr size_t kCommonAt = 285;      // item 702 in the device mode
constexpr int64_t kUnlisted = -1;      // the value of a code outside its table

// Block offsets of the common block's fields.
enum CommonField : size_t {
    CB_REQUEST = 0,
    CB_MARKER = 1,
    CB_DUPLEX = 2,
    CB_SORT = 3,
    CB_PUNCH = 4,
    CB_STAPLE = 5,
    CB_TRAY = 6,
    CB_RESOLUTION = 7,
    CB_PRINT_AREA = 8,
    CB_SCALE = 10,  // u16
    CB_NUP = 12,
    CB_OUT_PAPER = 13,
};

// Requests of byte 0; any other value imports the fields.
constexpr uint8_t kRequestDefaults = 2;
constexpr uint8_t kRequestQuery = 3;
constexpr uint8_t kRequestDefaultsSettingsQuery = 4;

// The import item list: bit k of the change mask is position k.
const uint16_t kImportItems[] = {
    ITEM_qdmJobBinder,       ITEM_qdmDstResolutionW, ITEM_qdmOutPaperSize,  ITEM_qdmOutputTrayID,
    ITEM_qdmFuncSelectScale, ITEM_qdmFuncSelectNup,  ITEM_qdmFuncSelectDuplex, ITEM_qdmFuncSelectSort,
    ITEM_qdmFuncSelectPunch, ITEM_qdmFuncSelectStaple, ITEM_qdmScaleType,  ITEM_qdmScaleH,
    ITEM_qdmNUPPOSTKind,     ITEM_qdmNUPType,        ITEM_qdmDuplexType,    ITEM_qdmSortType,
    ITEM_qdmPunchType,       ITEM_qdmStapleType,     ITEM_qdmExtPrintArea,
};
static_assert(std::size(kImportItems) == 19);

// A code table: code, value. Codes not in the table give kUnlisted.
struct CodeValue {
    uint8_t code;
    int32_t value;
};

// Duplex, sort and punch: 2, 3, 4 switch the option on with a type.
const CodeValue kDuplexTypes[] = {{2, 1}, {3, 2}, {4, 3}};
const CodeValue kSortTypes[] = {{2, 1}, {3, 4}, {4, 6}};
const CodeValue kPunchTypes[] = {{2, 1}, {3, 2}, {4, 3}};
// Staple: codes 2-12, the staple type.
const CodeValue kStapleTypes[] = {{2, 34}, {3, 33}, {4, 50},  {5, 49}, {6, 50},  {7, 49},
                                  {8, 65}, {9, 67}, {10, 66}, {11, 50}, {12, 49}};
// Output tray: codes 1-17, the tray code; 14 and 15 are the installed
// finisher's bin codes B and A (marked -2 and -3 here).
constexpr int32_t kTrayFinisherB = -2;
constexpr int32_t kTrayFinisherA = -3;
const CodeValue kTrays[] = {{1, 0},  {2, 2},  {3, 13}, {4, 4},  {5, 15},  {6, 16},
                            {7, 17}, {8, 18}, {9, 19}, {10, 20}, {11, 21}, {12, 22},
                            {13, 23}, {14, kTrayFinisherB}, {15, kTrayFinisherA}, {16, 14}, {17, 1}};
// Resolution in dots per inch; print area on or off.
const CodeValue kResolutions[] = {{1, 400}, {2, 600}, {3, 1200}};
const CodeValue kPrintAreas[] = {{1, 0}, {2, 1}};
// Output paper: codes 1-15 and 18, the paper code (16 and 17 are unlisted).
const CodeValue kOutPapers[] = {{1, 8},  {2, 9},  {3, 11}, {4, 70},  {5, 12},   {6, 13},   {7, 88},  {8, 1},
                                {9, 5}, {10, 43}, {11, 6}, {12, 3}, {13, 267}, {14, 268}, {15, 66}, {18, 269}};
// Scale: 0x4001-0x4007 name a percentage; any other value is one.
const struct {
    uint16_t code;
    int32_t percent;
} kScaleCodes[] = {{0x4001, 67}, {0x4002, 70}, {0x4003, 75}, {0x4004, 80}, {0x4005, 88}, {0x4006, 100}, {0x4007, 115}};
// N-up codes 4-7: 4-up with the layout.
const CodeValue kFourUpLayouts[] = {{4, 33}, {5, 34}, {6, 37}, {7, 38}};
constexpr uint8_t kCodeOff = 1;
constexpr uint8_t kNupTwoUp = 2;
constexpr uint8_t kNupTwoUpLayout2 = 3;

template <size_t N>
int32_t look_up(const CodeValue (&table)[N], uint8_t code) {
    for (const CodeValue& row : table)
        if (row.code == code) return row.value;
    return static_cast<int32_t>(kUnlisted);
}

template <size_t N>
bool is_listed(const CodeValue (&table)[N], uint8_t code) {
    for (const CodeValue& row : table)
        if (row.code == code) return true;
    return false;
}

// The import's accumulated change mask.
struct Import {
    DriverContext* ctx;
    uint32_t mask;
    void set(uint16_t item, int64_t value) { mask |= PrnSetImportItem(ctx, item, value); }
};

// A field with an on switch: 0 unchanged, 1 off, a listed code on with its
// type, any other code on with -1.
template <size_t N>
void import_switched(Import& in, uint8_t code, uint16_t onSwitch, uint16_t typeItem, const CodeValue (&table)[N]) {
    if (code == 0) return;
    if (code == kCodeOff) {
        in.set(onSwitch, 0);
        return;
    }
    in.set(onSwitch, 1);
    in.set(typeItem, look_up(table, code));
}

// A field without a switch: a non-zero code sets the item.
template <size_t N>
void import_value(Import& in, uint8_t code, uint16_t item, const CodeValue (&table)[N]) {
    if (code != 0) in.set(item, look_up(table, code));
}

void import_tray(Import& in, uint8_t code) {
    if (code == 0) return;
    int32_t tray = look_up(kTrays, code);
    if (tray == kTrayFinisherB || tray == kTrayFinisherA) {
        const FinisherBinRow* row = PgFindInstalledFinisherRow(in.ctx);
        tray = tray == kTrayFinisherB ? row->binB : row->binA;
    }
    in.set(ITEM_qdmOutputTrayID, tray);
}

void import_scale(Import& in, uint16_t code) {
    if (code == 0) return;
    int32_t percent = code;
    for (const auto& row : kScaleCodes)
        if (row.code == code) percent = row.percent;
    in.set(ITEM_qdmFuncSelectScale, 1);
    in.set(ITEM_qdmScaleType, 1);
    in.set(ITEM_qdmScaleH, percent);
}

void import_nup(Import& in, uint8_t code) {
    if (code == 0) return;
    if (code == kCodeOff) {
        in.set(ITEM_qdmFuncSelectNup, 0);
        return;
    }
    in.set(ITEM_qdmFuncSelectNup, 1);
    if (code == kNupTwoUp || code == kNupTwoUpLayout2) {
        const bool portrait = OptGetItemValue(in.ctx, ITEM_dmOrientation, nullptr) == DMORIENT_PORTRAIT;
        in.set(ITEM_qdmNUPPOSTKind, 1);
        in.set(ITEM_qdmNUPType, code == kNupTwoUpLayout2 ? 2 : portrait ? 1 : 3);
    } else if (is_listed(kFourUpLayouts, code)) {
        in.set(ITEM_qdmNUPPOSTKind, 2);
        in.set(ITEM_qdmNUPType, look_up(kFourUpLayouts, code));
    } else {
        in.set(ITEM_qdmNUPPOSTKind, kUnlisted);
        in.set(ITEM_qdmNUPType, kUnlisted);
    }
}

// The field import on `dm`, which stands in for the context's device mode
// while the items are set. 0 when the saved copy cannot be had.
BOOL import_fields(DriverContext* ctx, DEVMODEW* dm, const uint8_t* block) {
    auto* saved = static_cast<uint8_t*>(OptAllocZeroed(DEVMODE_FULL_SIZE));
    if (saved == nullptr) return FALSE;
    std::memcpy(saved, ctx->values, DEVMODE_FULL_SIZE);
    std::memcpy(ctx->values, dm, DEVMODE_FULL_SIZE);

    Import in{ctx, 0};
    in.set(ITEM_qdmJobBinder, 0);
    import_switched(in, block[CB_DUPLEX], ITEM_qdmFuncSelectDuplex, ITEM_qdmDuplexType, kDuplexTypes);
    import_switched(in, block[CB_SORT], ITEM_qdmFuncSelectSort, ITEM_qdmSortType, kSortTypes);
    // Collation follows the sort switch whatever the sort code; it is not
    // part of the change mask.
    OptSetItemValue(ctx, ITEM_dmCollate, OptGetItemValue(ctx, ITEM_qdmFuncSelectSort, nullptr) != 0 ? 1 : 0);
    import_switched(in, block[CB_PUNCH], ITEM_qdmFuncSelectPunch, ITEM_qdmPunchType, kPunchTypes);
    import_switched(in, block[CB_STAPLE], ITEM_qdmFuncSelectStaple, ITEM_qdmStapleType, kStapleTypes);
    import_tray(in, block[CB_TRAY]);
    import_value(in, block[CB_RESOLUTION], ITEM_qdmDstResolutionW, kResolutions);
    import_value(in, block[CB_PRINT_AREA], ITEM_qdmExtPrintArea, kPrintAreas);
    uint16_t scale = 0;
    std::memcpy(&scale, block + CB_SCALE, sizeof scale);
    import_scale(in, scale);
    import_nup(in, block[CB_NUP]);
    import_value(in, block[CB_OUT_PAPER], ITEM_qdmOutPaperSize, kOutPapers);

    PrnRunImportTransacts(ctx, in.mask);
    auto* current = reinterpret_cast<DEVMODEW*>(ctx->values);
    OptSyncResolutionFromDst(current, ctx);
    OptSyncDmDuplex(current, ctx);

    std::memcpy(dm, ctx->values, DEVMODE_FULL_SIZE);
    std::memcpy(ctx->values, saved, DEVMODE_FULL_SIZE);
    GlobalFree(saved);
    return TRUE;
}

void copy_current(const DriverContext* ctx, DEVMODEW* dm) { std::memcpy(dm, ctx->values, DEVMODE_FULL_SIZE); }

// ---------------------------------------------------------------- export

// Capability bits: an allowed value of the item sets bit `bit` of block
// byte `at`.
struct CapabilityBit {
    uint16_t item;
    int32_t value;
    uint8_t at;
    uint8_t bit;
};
const CapabilityBit kCapabilityBits[] = {
    // item 119, sort types
    {ITEM_qdmSortType, 1, 2, 0}, {ITEM_qdmSortType, 4, 2, 1}, {ITEM_qdmSortType, 6, 2, 2},
    // item 120, punch types
    {ITEM_qdmPunchType, 1, 4, 0}, {ITEM_qdmPunchType, 2, 4, 1}, {ITEM_qdmPunchType, 3, 4, 2},
    // item 121, staple types
    {ITEM_qdmStapleType, 34, 5, 0}, {ITEM_qdmStapleType, 33, 5, 1}, {ITEM_qdmStapleType, 18, 5, 2},
    {ITEM_qdmStapleType, 17, 5, 3}, {ITEM_qdmStapleType, 2, 5, 4},  {ITEM_qdmStapleType, 1, 5, 5},
    {ITEM_qdmStapleType, 65, 5, 6}, {ITEM_qdmStapleType, 67, 5, 7}, {ITEM_qdmStapleType, 66, 6, 0},
    {ITEM_qdmStapleType, 50, 6, 1}, {ITEM_qdmStapleType, 49, 6, 2},
    // item 46, output papers (paper codes)
    {ITEM_qdmOutPaperSize, 8, 13, 0},   {ITEM_qdmOutPaperSize, 9, 13, 1},   {ITEM_qdmOutPaperSize, 11, 13, 2},
    {ITEM_qdmOutPaperSize, 70, 13, 3},  {ITEM_qdmOutPaperSize, 12, 13, 4},  {ITEM_qdmOutPaperSize, 13, 13, 5},
    {ITEM_qdmOutPaperSize, 88, 13, 6},  {ITEM_qdmOutPaperSize, 1, 13, 7},   {ITEM_qdmOutPaperSize, 5, 14, 0},
    {ITEM_qdmOutPaperSize, 43, 14, 1},  {ITEM_qdmOutPaperSize, 6, 14, 2},   {ITEM_qdmOutPaperSize, 3, 14, 3},
    {ITEM_qdmOutPaperSize, 267, 14, 4}, {ITEM_qdmOutPaperSize, 268, 14, 5}, {ITEM_qdmOutPaperSize, 66, 14, 6},
    {ITEM_qdmOutPaperSize, 269, 15, 1},
    // item 53, output trays (tray codes)
    {ITEM_qdmOutputTrayID, 0, 7, 0},  {ITEM_qdmOutputTrayID, 2, 7, 1},  {ITEM_qdmOutputTrayID, 13, 7, 2},
    {ITEM_qdmOutputTrayID, 4, 7, 3},  {ITEM_qdmOutputTrayID, 15, 7, 4}, {ITEM_qdmOutputTrayID, 16, 7, 5},
    {ITEM_qdmOutputTrayID, 17, 7, 6}, {ITEM_qdmOutputTrayID, 18, 7, 7}, {ITEM_qdmOutputTrayID, 19, 8, 0},
    {ITEM_qdmOutputTrayID, 20, 8, 1}, {ITEM_qdmOutputTrayID, 21, 8, 2}, {ITEM_qdmOutputTrayID, 22, 8, 3},
    {ITEM_qdmOutputTrayID, 23, 8, 4}, {ITEM_qdmOutputTrayID, 14, 8, 7},
};
// A tray code outside the table: bit 5 of byte 8 for a finisher's bin code
// B, else bit 6 for a bin code A.
constexpr uint8_t kTrayOtherAt = 8;
constexpr uint8_t kTrayBinBBit = 5;
constexpr uint8_t kTrayBinABit = 6;
constexpr int kFinisherColumnB = 32;
// Equal resolutions: 400, 600, 1200 dpi are bits 0, 1, 2 of byte 10.
const struct {
    int32_t dpi;
    uint8_t bit;
} kResolutionBits[] = {{400, 0}, {600, 1}, {1200, 2}};
constexpr uint8_t kResolutionAt = 10;
// Fixed bytes: offset, value.
const struct {
    uint8_t at;
    uint8_t value;
} kFixedBytes[] = {{3, 3}, {7, 0x02}, {11, 1}, {12, 0x3F}, {17, 1}};
constexpr uint8_t kDuplexAt = 1;
constexpr uint8_t kDuplexUnit = 7;

// The listed values of the item set their bits.
void set_value_bits(uint8_t* caps, uint16_t item, int32_t value) {
    for (const CapabilityBit& b : kCapabilityBits)
        if (b.item == item && b.value == value) caps[b.at] |= static_cast<uint8_t>(1u << b.bit);
}

bool is_listed_tray(int32_t tray) {
    for (const CapabilityBit& b : kCapabilityBits)
        if (b.item == ITEM_qdmOutputTrayID && b.value == tray) return true;
    return false;
}

// The allowed values of an item (count first, then the values). false only
// when memory runs out; an item without allowed values gives none.
bool allowed_values(DriverContext* ctx, uint16_t item, std::vector<uint32_t>* out) {
    int32_t count = 0;
    out->clear();
    if (OptEnumAllowedValues(ctx, item, 0, nullptr, &count) == OPT_ENUM_NO_MEMORY) return false;
    if (count <= 0) return true;
    auto* values = static_cast<uint32_t*>(OptAllocZeroed(static_cast<size_t>(count) * sizeof(uint32_t)));
    if (values == nullptr) return false;
    int32_t got = 0;
    const int32_t rc = OptEnumAllowedValues(ctx, item, count, values, &got);
    if (rc == OPT_ENUM_DONE) out->assign(values, values + (got < count ? got : count));
    GlobalFree(values);
    return rc != OPT_ENUM_NO_MEMORY;
}

}  // namespace

uint32_t PrnSetImportItem(DriverContext* ctx, uint16_t item, int64_t value) {
    for (size_t k = 0; k < std::size(kImportItems); ++k) {
        if (kImportItems[k] != item) continue;
        OptSetItemValue(ctx, item, value);
        return 1u << k;
    }
    return 0;
}

void PrnRunImportTransacts(DriverContext* ctx, uint32_t mask) {
    for (size_t k = 0; k < std::size(kImportItems); ++k) {
        if ((mask & (1u << k)) == 0) continue;
        const ModelNode* node = MdlGetActiveFeatureNode(kImportItems[k], ctx);
        if (node != nullptr) MdlRunFeatureTransacts(node, ctx);
    }
}

int32_t PrnEnumOutputTrays(DriverContext* ctx, uint16_t* out) {
    const int32_t n = OptEnumChoiceValues(ctx, nullptr, ITEM_qdmOutputTrayID);
    if (n <= 0 || out == nullptr) return n <= 0 ? -1 : n;
    auto* values = static_cast<uint32_t*>(OptAllocZeroed(static_cast<size_t>(n) * sizeof(uint32_t)));
    if (values == nullptr) return -1;
    const int32_t got = OptEnumChoiceValues(ctx, values, ITEM_qdmOutputTrayID);
    for (int32_t i = 0; i < got && i < n; ++i) out[i] = static_cast<uint16_t>(values[i]);
    GlobalFree(values);
    return got;
}

int32_t PrnEnumResolutionPairs(DriverContext* ctx, int32_t* out) {
    return OptEnumResolutionsEx(ctx, out, CAP_RESOLUTION_PAIRS);
}

BOOL PrnImportCommonBlock(DriverContext* ctx, DEVMODEW* dm) {
    if (ctx == nullptr || ctx->values == nullptr || ctx->work == nullptr || dm == nullptr) return FALSE;
    uint8_t block[kBlockSize];
    std::memcpy(block, reinterpret_cast<const uint8_t*>(dm) + kCommonAt, kBlockSize);
    if (block[CB_MARKER] != 1) return TRUE;
    ctx->work->mergeFlags |= MERGE_FLAG_CLAMP_SCALE;
    switch (block[CB_REQUEST]) {
        case kRequestDefaults:
            OptInitDevmodeFromModel(ctx);
            copy_current(ctx, dm);
            return TRUE;
        case kRequestQuery:
            if (!PrnQueryDeviceNoUi(ctx)) return FALSE;
            copy_current(ctx, dm);
            return TRUE;
        case kRequestDefaultsSettingsQuery:
            OptInitDevmodeFromModel(ctx);
            StgLoadSettings(ctx->printer, 2, ctx);
            copy_current(ctx, dm);
            if (!PrnQueryDeviceNoUi(ctx)) return FALSE;
            copy_current(ctx, dm);
            return TRUE;
        default:
            return import_fields(ctx, dm, block);
    }
}

BOOL PrnExportCommonBlock(DriverContext* ctx) {
    if (ctx == nullptr || ctx->values == nullptr) return FALSE;
    uint8_t caps[kBlockSize] = {};
    const uint8_t member[kBlockSize] = {};
    caps[kDuplexAt] = OptHasDuplexUnit(ctx) ? kDuplexUnit : 0;
    for (const auto& f : kFixedBytes) caps[f.at] = f.value;

    std::vector<uint32_t> values;
    for (uint16_t item : {ITEM_qdmSortType, ITEM_qdmPunchType, ITEM_qdmStapleType, ITEM_qdmOutPaperSize}) {
        if (!allowed_values(ctx, item, &values)) return FALSE;
        for (uint32_t v : values) set_value_bits(caps, item, static_cast<int32_t>(v));
    }

    const int32_t trays = PrnEnumOutputTrays(ctx, nullptr);
    if (trays > 0) {
        std::vector<uint16_t> codes(static_cast<size_t>(trays));
        const int32_t got = PrnEnumOutputTrays(ctx, codes.data());
        for (int32_t i = 0; i < got && i < trays; ++i) {
            const auto tray = static_cast<int16_t>(codes[i]);
            if (is_listed_tray(tray))
                set_value_bits(caps, ITEM_qdmOutputTrayID, tray);
            else if (PgIsFinisherBinCode(tray, kFinisherColumnB))
                caps[kTrayOtherAt] |= 1u << kTrayBinBBit;
            else if (PgIsFinisherBinCode(tray, 0))
                caps[kTrayOtherAt] |= 1u << kTrayBinABit;
        }
    }

    const int32_t pairs = PrnEnumResolutionPairs(ctx, nullptr);
    if (pairs > 0) {
        std::vector<int32_t> dpi(static_cast<size_t>(pairs) * 2);
        const int32_t got = PrnEnumResolutionPairs(ctx, dpi.data());
        for (int32_t i = 0; i < got && i < pairs; ++i) {
            if (dpi[2 * i] != dpi[2 * i + 1]) continue;
            for (const auto& r : kResolutionBits)
                if (r.dpi == dpi[2 * i]) caps[kResolutionAt] |= static_cast<uint8_t>(1u << r.bit);
        }
    }

    OptSetItemValue(ctx, ITEM_qdmQcomCaps, OptBytesAsValue(caps));
    OptSetItemValue(ctx, ITEM_qdmQcomMember, OptBytesAsValue(member));
    return TRUE;
}
