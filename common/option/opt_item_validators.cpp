// The per-item validator table: a fixed check of each private device-mode
// item 35..615 that does not depend on the compiled model, used for the
// items no description-file feature can describe. One row per item: the
// validator routine (by kind) and the value it writes.
//
// Reads the context's current values, the per-context model description and
// the allowed-value index; writes replacements through the typed item access
// (the item is marked changed, the work area dirty). Constant data; no lock.

#include <array>
#include <cstdint>
#include <iterator>

#include "option/opt_checks.h"
#include "option/opt_const_tables.h"

namespace {

// ---------------------------------------------------------------- kinds

// What a row's validator keeps in ITEM_VALIDATE_KEEP_LEGAL mode and writes
// otherwise (in every other mode it writes at once, except Keep and Nothing).
enum class Kind : uint8_t {
    None,         // no fixed validation
    Reset,        // never keeps: the default
    List,         // a value of the item's allowed-value list
    Range,        // the item's closed range (kRanges)
    Machine,      // the model's machine identifier; writes it
    Resolution,   // the item's allowed-value list; writes dmPrintQuality when valid, else the model's default
    Language,     // an index of the language table; writes the model's default (qdmDspLanguageID: qdmLanguageID)
    Paper,        // a standard paper, a value of dmPaperSize's list, or 1024 (same as the source)
    Tray,         // a bin 1..15 or a value of dmDefaultSource's list
    Keep,         // always kept, nothing written
    KeepInMode2,  // kept in mode 2; the default in any other mode
    Nothing,      // no test, no write
    COUNT
};

// The model-description field that stands for a row's default.
struct ModelDefault {
    uint16_t item;
    uint16_t slot;  // MODEL_SLOT_*
};
// Slot 46 holds the version code of qdmQUMAVer (16 in this build); the
// generated slot names call it unused because only this table reads it.
constexpr ModelDefault kModelDefaults[] = {
    {ITEM_qdmMachineID, MODEL_SLOT_MACHINE_ID},
    {ITEM_qdmDstResolutionW, MODEL_SLOT_DEFAULT_DST_RESOLUTION_W},
    {ITEM_qdmDstResolutionH, MODEL_SLOT_DEFAULT_DST_RESOLUTION_H},
    {ITEM_qdmLanguageID, MODEL_SLOT_VALIDATOR_DEFAULT_41},
    {ITEM_qdmDspLanguageID, MODEL_SLOT_VALIDATOR_DEFAULT_42},
    {ITEM_qdmDspUnit, MODEL_SLOT_VALIDATOR_DEFAULT_43},
    {ITEM_qdmExtPrintArea, MODEL_SLOT_VALIDATOR_DEFAULT_45},
    {ITEM_qdmQUMAVer, MODEL_SLOT_UNUSED_46},
};

const ModelDescription* model_of(const DriverContext* ctx) {
    if (ctx != nullptr && ctx->model != nullptr) return ctx->model;
    return OptGetContextTemplate()->model;
}

uint32_t model_number(const DriverContext* ctx, uint16_t slot) {
    const ModelDescription* md = model_of(ctx);
    return md != nullptr ? static_cast<uint32_t>(md->slots[slot].number) : 0;
}

// The value a row writes: its model-description field, else the row's default.
uint32_t replacement(uint16_t itemId, uint32_t rowDefault, const DriverContext* ctx) {
    for (const ModelDefault& m : kModelDefaults)
        if (m.item == itemId) return model_number(ctx, m.slot);
    return rowDefault;
}

void write_value(DriverContext* ctx, ItemRecord* item, uint32_t value) { OptWriteItem(ctx, item, value); }

// Writes the replacement unless the value is legal in mode 2.
BOOL keep_or_write(bool legal, uint16_t itemId, ItemRecord* item, uint32_t rowDefault, int32_t mode,
                   DriverContext* ctx) {
    if (mode == ITEM_VALIDATE_KEEP_LEGAL && legal) return TRUE;
    write_value(ctx, item, replacement(itemId, rowDefault, ctx));
    return FALSE;
}

// ---------------------------------------------------------------- ranges

// Column legend: first and last item of a run, the closed range, whether the
// comparison is signed. The margins (98, 99) have a range of their own.
struct RangeRow {
    uint16_t firstItem;
    uint16_t lastItem;
    int32_t minimum;
    int32_t maximum;
    bool isSigned;
};
constexpr RangeRow kRanges[] = {
    {ITEM_qdmScaleH, ITEM_qdmScaleV, 20, 400, false},
    {ITEM_qdmHFFontPoint, ITEM_qdmHFFontPoint, 6, 100, false},
    {ITEM_qdmBrightness, ITEM_qdmColorBalanceB, -50, 50, true},
    {ITEM_qdmGammaC, ITEM_qdmGammaK, 1, 9, true},
    {ITEM_qdmSeparationSheetCycle, ITEM_qdmSeparationSheetCycle, 1, 99, true},
};

constexpr uint32_t kPresetHighest = 127;
constexpr uint32_t kPresetNone = 0xFF;
constexpr uint32_t kMarginTenthMm = 500;  // 50.0 mm

bool in_range(uint16_t itemId, uint32_t value, const DriverContext* ctx) {
    if (itemId == ITEM_qdmPresetNo) return value <= kPresetHighest || (value & 0xFFu) == kPresetNone;
    if (itemId == ITEM_qdmMarginOdd || itemId == ITEM_qdmMarginEven) {
        const int32_t dpi = OptValueAsI32(OptGetItemValue(ctx, ITEM_qdmDstResolutionW, nullptr));
        const uint32_t limit = dpi > 0 ? OptUserUnitsToDots(UNIT_TENTH_MM, kMarginTenthMm, static_cast<uint32_t>(dpi)) : 0;
        return value <= limit;  // unsigned: a negative margin fails
    }
    for (const RangeRow& r : kRanges) {
        if (itemId < r.firstItem || itemId > r.lastItem) continue;
        if (r.isSigned) {
            const int32_t v = static_cast<int32_t>(value);
            return v >= r.minimum && v <= r.maximum;
        }
        return value >= static_cast<uint32_t>(r.minimum) && value <= static_cast<uint32_t>(r.maximum);
    }
    return false;
}

// ---------------------------------------------------------------- validators

constexpr int32_t kLastStandardBin = 15;  // DMBIN_FORMSOURCE

BOOL validate_reset(uint16_t id, uint32_t, ItemRecord* item, uint32_t dflt, int32_t, DriverContext* ctx) {
    write_value(ctx, item, replacement(id, dflt, ctx));
    return FALSE;
}

BOOL validate_list(uint16_t id, uint32_t value, ItemRecord* item, uint32_t dflt, int32_t mode, DriverContext* ctx) {
    return keep_or_write(OptIsAllowedValue(id, static_cast<int32_t>(value)) != 0, id, item, dflt, mode, ctx);
}

BOOL validate_range(uint16_t id, uint32_t value, ItemRecord* item, uint32_t dflt, int32_t mode, DriverContext* ctx) {
    return keep_or_write(in_range(id, value, ctx), id, item, dflt, mode, ctx);
}

BOOL validate_machine(uint16_t id, uint32_t value, ItemRecord* item, uint32_t dflt, int32_t mode,
                      DriverContext* ctx) {
    return keep_or_write(value == model_number(ctx, MODEL_SLOT_MACHINE_ID), id, item, dflt, mode, ctx);
}

BOOL validate_resolution(uint16_t id, uint32_t value, ItemRecord* item, uint32_t dflt, int32_t mode,
                         DriverContext* ctx) {
    if (mode == ITEM_VALIDATE_KEEP_LEGAL && OptIsAllowedValue(id, static_cast<int32_t>(value))) return TRUE;
    const auto quality = static_cast<int16_t>(OptGetItemValue(ctx, ITEM_dmPrintQuality, nullptr));
    if (OptIsValidDmPrintQuality(quality, ctx)) write_value(ctx, item, static_cast<uint32_t>(static_cast<int32_t>(quality)));
    else write_value(ctx, item, replacement(id, dflt, ctx));
    return FALSE;
}

bool is_language_index(uint32_t value) {
    for (const LanguageEntry* row = OptGetLanguageTable(); row->index != LANGUAGE_END; ++row)
        if (row->index == value) return true;
    return false;
}

BOOL validate_language(uint16_t id, uint32_t value, ItemRecord* item, uint32_t dflt, int32_t mode,
                       DriverContext* ctx) {
    if (mode == ITEM_VALIDATE_KEEP_LEGAL) return keep_or_write(is_language_index(value), id, item, dflt, mode, ctx);
    if (id == ITEM_qdmDspLanguageID) write_value(ctx, item, OptValueAsU32(OptGetItemValue(ctx, ITEM_qdmLanguageID, nullptr)));
    else write_value(ctx, item, replacement(id, dflt, ctx));
    return FALSE;
}

BOOL validate_paper(uint16_t id, uint32_t value, ItemRecord* item, uint32_t dflt, int32_t mode, DriverContext* ctx) {
    const auto code = static_cast<int32_t>(value);
    const bool legal = OptIsStandardPaperSize(code, ctx) || OptIsOutputPaperSameAsSource(code, ctx);
    return keep_or_write(legal, id, item, dflt, mode, ctx);
}

BOOL validate_tray(uint16_t id, uint32_t value, ItemRecord* item, uint32_t dflt, int32_t mode, DriverContext* ctx) {
    const auto bin = static_cast<int32_t>(value);
    const bool legal = (bin >= 1 && bin <= kLastStandardBin) || OptIsAllowedValue(ITEM_dmDefaultSource, bin);
    return keep_or_write(legal, id, item, dflt, mode, ctx);
}

BOOL validate_keep(uint16_t, uint32_t, ItemRecord*, uint32_t, int32_t, DriverContext*) { return TRUE; }

BOOL validate_keep_in_mode2(uint16_t id, uint32_t, ItemRecord* item, uint32_t dflt, int32_t mode,
                            DriverContext* ctx) {
    return keep_or_write(true, id, item, dflt, mode, ctx);
}

BOOL validate_nothing(uint16_t, uint32_t, ItemRecord*, uint32_t, int32_t, DriverContext*) { return FALSE; }

// The routine of each kind, indexed by Kind.
constexpr ItemValidatorFn kKindRoutines[] = {
    nullptr,                 // None
    validate_reset,          // Reset
    validate_list,           // List
    validate_range,          // Range
    validate_machine,        // Machine
    validate_resolution,     // Resolution
    validate_language,       // Language
    validate_paper,          // Paper
    validate_tray,           // Tray
    validate_keep,           // Keep
    validate_keep_in_mode2,  // KeepInMode2
    validate_nothing,        // Nothing
};
static_assert(std::size(kKindRoutines) == static_cast<size_t>(Kind::COUNT));

// ---------------------------------------------------------------- rows

// The items with a validator, ascending: item, kind, default (ignored where a
// model-description field stands for it, see kModelDefaults). Every item of
// 35..615 not listed has an empty row.
struct SparseRow {
    uint16_t item;
    Kind kind;
    uint32_t defaultValue;
};
constexpr SparseRow kRows[] = {
    {ITEM_qdmMachineID, Kind::Machine, 0},
    {ITEM_qdmUIModeChange, Kind::List, 1},
    {ITEM_qdmPresetNo, Kind::Range, 0},
    {ITEM_qdmDstResolutionW, Kind::Resolution, 0},
    {ITEM_qdmDstResolutionH, Kind::Resolution, 0},
    {ITEM_qdmOutPaperSize, Kind::Paper, 1024},
    {ITEM_qdmOutputTrayID, Kind::KeepInMode2, 0},
    {ITEM_qdmMediaType, Kind::List, 1},
    {ITEM_qdmFuncSelectScale, Kind::Reset, 0},
    {ITEM_qdmFuncSelectNup, Kind::Reset, 0},
    {ITEM_qdmFuncSelectPoster, Kind::Reset, 0},
    {ITEM_qdmFuncSelectDuplex, Kind::Reset, 0},
    {ITEM_qdmFuncSelectBooklet, Kind::Reset, 0},
    {ITEM_qdmFuncSelectWaterMark, Kind::Reset, 0},
    {ITEM_qdmFuncSelectSort, Kind::Reset, 1},
    {ITEM_qdmFuncSelectPunch, Kind::Reset, 0},
    {ITEM_qdmFuncSelectStaple, Kind::Reset, 0},
    {ITEM_qdmFuncSelectMark, Kind::Reset, 0},
    {ITEM_qdmFuncSelectCover, Kind::Reset, 0},
    {ITEM_qdmFuncSelectBack, Kind::Reset, 0},
    {ITEM_qdmFuncSelectMargin, Kind::Reset, 0},
    {ITEM_qdmFuncSelectTonerSave, Kind::Reset, 0},
    {ITEM_qdmFuncSelectChapter, Kind::Reset, 0},
    {ITEM_qdmScaleType, Kind::List, 2},
    {ITEM_qdmScaleCentering, Kind::List, 0},
    {ITEM_qdmScaleH, Kind::Range, 100},
    {ITEM_qdmScaleV, Kind::Range, 100},
    {ITEM_qdmNUPPOSTKind, Kind::List, 1},
    {ITEM_qdmNUPType, Kind::List, 1},
    {ITEM_qdmNUPLine, Kind::List, 1},
    {ITEM_qdmDuplexType, Kind::List, 3},
    {ITEM_qdmShiftDir, Kind::List, 1},
    {ITEM_qdmMarginOdd, Kind::Range, 0},
    {ITEM_qdmMarginEven, Kind::Range, 0},
    {ITEM_qdmHFFuncSelectDate, Kind::Reset, 0},
    {ITEM_qdmHFFuncSelectPage, Kind::Reset, 0},
    {ITEM_qdmHFFuncSelectString, Kind::Reset, 0},
    {ITEM_qdmHFFuncSelectOrder, Kind::Reset, 0},
    {ITEM_qdmHFFuncSelect4, Kind::Reset, 0},
    {ITEM_qdmHFFuncSelect5, Kind::Reset, 0},
    {ITEM_qdmHFFuncSelect6, Kind::Reset, 0},
    {ITEM_qdmHFFuncSelect7, Kind::Reset, 0},
    {ITEM_qdmHFDatePosi, Kind::List, 2},
    {ITEM_qdmHFDateForm, Kind::List, 4},
    {ITEM_qdmHFPagePosi, Kind::List, 6},
    {ITEM_qdmHFPageForm, Kind::List, 0},
    {ITEM_qdmHFStrPosi, Kind::List, 5},
    {ITEM_qdmHFStrForm, Kind::List, 0},
    {ITEM_qdmHFFontPoint, Kind::Range, 10},
    {ITEM_qdmWmKind, Kind::List, 1},
    {ITEM_qdmWmID, Kind::Nothing, 0},
    {ITEM_qdmSortType, Kind::List, 2},
    {ITEM_qdmPunchType, Kind::List, 0},
    {ITEM_qdmStapleType, Kind::List, 0},
    {ITEM_qdmMarkPaperType, Kind::List, 0},
    {ITEM_qdmMPInputTray, Kind::Tray, 7},
    {ITEM_qdmCoverType, Kind::List, 0},
    {ITEM_qdmCoverInputTray, Kind::Tray, 7},
    {ITEM_qdmBackCoverType, Kind::List, 0},
    {ITEM_qdmBackCoverInputTray, Kind::Tray, 7},
    {ITEM_qdmAdjustMode, Kind::List, 0},
    {ITEM_qdmAdjustObject, Kind::List, 0},
    {ITEM_qdmColorMatching, Kind::List, 0},
    {ITEM_qdmICMType, Kind::List, 0},
    {ITEM_qdmICMIntent, Kind::List, 1},
    {ITEM_qdmColorMatchingMode, Kind::List, 1},
    {ITEM_qdmColorMode, Kind::List, 0},
    {ITEM_qdmCharBlack, Kind::List, 0},
    {ITEM_qdmAutoCorrectPhoto, Kind::List, 0},
    {ITEM_qdmDitherType, Kind::List, 257},
    {ITEM_qdmBrightness, Kind::Range, 0},
    {ITEM_qdmContrast, Kind::Range, 0},
    {ITEM_qdmSaturation, Kind::Range, 0},
    {ITEM_qdmColorBalanceR, Kind::Range, 0},
    {ITEM_qdmColorBalanceG, Kind::Range, 0},
    {ITEM_qdmColorBalanceB, Kind::Range, 0},
    {ITEM_qdmPlaneUseCMYKCyan, Kind::Reset, 1},
    {ITEM_qdmPlaneUseCMYKMagenta, Kind::Reset, 2},
    {ITEM_qdmPlaneUseCMYKYellow, Kind::Reset, 4},
    {ITEM_qdmPlaneUseCMYKBlack, Kind::Reset, 8},
    {ITEM_qdmLanguageID, Kind::Language, 0},
    {ITEM_qdmDspLanguageID, Kind::Language, 0},
    {ITEM_qdmDspUnit, Kind::List, 0},
    {ITEM_qdmLocaleID, Kind::Keep, 0},
    {ITEM_qdmExtPrintArea, Kind::List, 0},
    {ITEM_qdmImagePrint, Kind::List, 0},
    {ITEM_qdmColorProcess, Kind::List, 0},
    {ITEM_qdmUseUserMacro, Kind::List, 0},
    {ITEM_qdmPrintMacro, Kind::List, 0},
    {ITEM_qdmBalanceMacro, Kind::List, 18},
    {ITEM_qdmUserPrintMacro, Kind::List, 32},
    {ITEM_qdmTTFont, Kind::List, 1},
    {ITEM_qdmResBorder, Kind::List, 0},
    {ITEM_qdmSmoothing, Kind::List, 1},
    {ITEM_qdmExtOutputDirection, Kind::Reset, 0},
    {ITEM_qdmExtOutputOrderly, Kind::Reset, 0},
    {ITEM_qdmCosmeticLine, Kind::List, 0},
    {ITEM_qdmTonerSave, Kind::List, 0},
    {ITEM_qdmEmulation, Kind::List, 255},
    {ITEM_qdmUserID, Kind::Keep, 0},
    {ITEM_qdmJOBPassword, Kind::Keep, 0},
    {ITEM_qdmPrnMethod, Kind::List, 0},
    {ITEM_qdmActionSecurity, Kind::Reset, 1},
    {ITEM_qdmActionProof, Kind::Reset, 2},
    {ITEM_qdmActionStored, Kind::Reset, 4},
    {ITEM_qdmActionStoredPrn, Kind::Reset, 8},
    {ITEM_qdmActionMarge, Kind::Reset, 16},
    {ITEM_qdmActionRemote, Kind::Reset, 32},
    {ITEM_qdmActionOverlay, Kind::Reset, 64},
    {ITEM_qdmLoadShare, Kind::List, 0},
    {ITEM_qdmRemotePrint, Kind::List, 0},
    {ITEM_qdmAddressType, Kind::List, 0},
    {ITEM_qdmTelNo, Kind::Keep, 0},
    {ITEM_qdmTelLine, Kind::List, 1},
    {ITEM_qdmQUMAVer, Kind::Reset, 0},
    {ITEM_qdmDriverType, Kind::List, 0},
    {ITEM_qdmAPIUseFlag, Kind::List, 0},
    {ITEM_qdmPassMode, Kind::List, 0},
    {ITEM_qdmGammaC, Kind::Range, 5},
    {ITEM_qdmGammaM, Kind::Range, 5},
    {ITEM_qdmGammaY, Kind::Range, 5},
    {ITEM_qdmGammaK, Kind::Range, 5},
    {ITEM_qdmCoverMediaType, Kind::List, 1},
    {ITEM_qdmBackCoverMediaType, Kind::List, 1},
    {ITEM_qdmMPInputMediaType, Kind::List, 1},
    {ITEM_qdmChapterMediaType, Kind::List, 1},
    {ITEM_qdmSeparationSheetCycle, Kind::Range, 1},
    {ITEM_qdmSkipCount, Kind::Reset, 2},
    {ITEM_qdmPrintSpeed, Kind::Reset, 3},
    {ITEM_qdmCopyProtectColor, Kind::Reset, 0},
    {ITEM_qdmCopyProtectDensity, Kind::Reset, 3},
    {ITEM_qdmCopyProtectFuncSelectSwitchPattern, Kind::Reset, 0},
    {ITEM_qdmCopyProtectFuncSelectCopyGuard, Kind::Reset, 0},
    {ITEM_qdmCopyProtectFuncSelectMaskPattern, Kind::Reset, 0},
    {ITEM_qdmCopyProtectFuncSelectOutline, Kind::Reset, 0},
    {ITEM_qdmCopyProtectFuncSelectWhiteBackground, Kind::Reset, 0},
    {ITEM_qdmCopyProtectFuncSelectRepeat, Kind::Reset, 0},
    {ITEM_qdmCopyProtectFuncSelectReverse, Kind::Reset, 0},
    {ITEM_qdmCopyProtectTileMask, Kind::Reset, 0},
    {ITEM_qdmCopyProtectPosi, Kind::Reset, 0},
    {ITEM_qdmCopyProtectFontStyle, Kind::Reset, 0},
    {ITEM_qdmCopyProtectFontPoint, Kind::Reset, 100},
    {ITEM_qdmCopyProtectAngle, Kind::Reset, 0},
    {ITEM_qdmCopyProtectLinePitch, Kind::Reset, 0},
    {ITEM_qdmFunc2SelectJobComplete, Kind::Reset, 0},
    {ITEM_qdmFunc2SelectJobErr, Kind::Reset, 0},
    {ITEM_qdmSupportFunc2SelectJobComplete, Kind::Reset, 0},
    {ITEM_qdmSupportFunc2SelectJobErr, Kind::Reset, 0},
    {ITEM_qdmDitherEDType, Kind::Reset, 0},
    {ITEM_qdmRotationMode, Kind::Reset, 1},
    {ITEM_qdmTonerSaveDensityType, Kind::Reset, 1},
    {ITEM_qdmPaperFitType, Kind::Reset, 1027},
    {ITEM_qdmSpoolType, Kind::Reset, 1},
};

constexpr bool rows_ascending_in_range() {
    uint32_t previous = ITEM_VALIDATOR_FIRST - 1;
    for (const SparseRow& r : kRows) {
        if (r.item <= previous || r.item > ITEM_VALIDATOR_LAST || r.kind == Kind::None) return false;
        previous = r.item;
    }
    return true;
}
static_assert(rows_ascending_in_range(), "validator rows must ascend inside 35..615");

// The dense table: row n - 35 for item n.
constexpr std::array<ValidatorRow, ITEM_VALIDATOR_ROWS> make_table() {
    std::array<ValidatorRow, ITEM_VALIDATOR_ROWS> table{};
    for (uint32_t i = 0; i < ITEM_VALIDATOR_ROWS; ++i) table[i] = {ITEM_VALIDATOR_FIRST + i, nullptr, 0};
    for (const SparseRow& r : kRows)
        table[r.item - ITEM_VALIDATOR_FIRST] = {r.item, kKindRoutines[static_cast<size_t>(r.kind)], r.defaultValue};
    return table;
}

constexpr std::array<ValidatorRow, ITEM_VALIDATOR_ROWS> kValidatorTable = make_table();

}  // namespace

const ValidatorRow* OptGetValidatorTable() { return kValidatorTable.data(); }

const ValidatorRow* OptGetValidatorRow(uint16_t itemId) {
    if (itemId < ITEM_VALIDATOR_FIRST || itemId > ITEM_VALIDATOR_LAST) return nullptr;
    return &kValidatorTable[itemId - ITEM_VALIDATOR_FIRST];
}

int32_t OptRunItemValidator(uint16_t itemId, uint32_t value, int32_t mode, DriverContext* ctx) {
    const ValidatorRow* row = OptGetValidatorRow(itemId);
    if (row == nullptr || row->validate == nullptr) return -1;
    ItemRecord* item = OptFindItem(ctx, itemId);
    if (item == nullptr) return -1;
    return row->validate(itemId, value, item, row->defaultValue, mode, ctx) ? 1 : 0;
}

BOOL OptItemValidatorStandsInForModel(uint16_t itemId) {
    const ValidatorRow* row = OptGetValidatorRow(itemId);
    return row != nullptr && row->validate == validate_resolution ? TRUE : FALSE;
}
