// Paper and scaling (output-paper fitting, the standard fit paper, the paper
// region, the scale that follows from source and output paper), the system
// code page's character-set index, the driver identifier of the model INI,
// the filter for typed characters and the setting-lock tests.
//
// Works on the items of the context's current value block through the typed
// access; reads the model INI through the profile wrappers; raises extension
// module event 54. Takes no lock.

#include <cstdint>
#include <iterator>

#include "option/opt_const_tables.h"
#include "option/opt_checks.h"
#include "option/opt_devmode.h"
#include "option/opt_helpers.h"
#include "option/opt_modules.h"
#include "settings/settings.h"
#include "settings/stg_user_lists.h"
#include "errhandlingapi.h"
#include "winerror.h"
#include "winnls.h"

namespace {

constexpr uint32_t kFrontFuncFitBit = 0x8;        // qdmFrontFunc bit 3: output fitting offered
constexpr int32_t kScaleTypeFit = 2;              // qdmScaleType: scale to the output paper
constexpr int32_t kScaleFull = 100;
constexpr int32_t kPrnMethodNoFit[] = {5, 7};     // qdmPrnMethod values that never fit

int64_t value_of(const DriverContext* ctx, uint16_t item) { return OptGetItemValue(ctx, item, nullptr); }
int32_t i32_of(const DriverContext* ctx, uint16_t item) { return OptValueAsI32(value_of(ctx, item)); }
int64_t ui_of(const DriverContext* ctx, uint16_t item) { return OptGetItemUiValueById(ctx, item, nullptr); }

// Both ends of the range count as fit codes. OUT_PAPER_SAME is a separate case that callers test
// on their own.
bool is_fit_code(int32_t outPaper) { return outPaper >= OUT_PAPER_FIT_FIRST && outPaper <= OUT_PAPER_FIT_LAST; }

// Scaling chosen by the user and not of the fit type.
bool free_scaling(const DriverContext* ctx) {
    // With qdmFuncSelectScale at 0 the answer is false whatever scale type is stored, so a
    // leftover type has no effect while scaling is off.
    return value_of(ctx, ITEM_qdmFuncSelectScale) != 0 && i32_of(ctx, ITEM_qdmScaleType) != kScaleTypeFit;
}

BOOL item_set(const DriverContext* ctx, uint16_t item) { return value_of(ctx, item) != 0 ? TRUE : FALSE; }

// The setting-lock items in the order OptIsAnySettingLocked tests them.
constexpr uint16_t kLockItems[] = {
    ITEM_qdmLock000InfoBitDefault, ITEM_qdmLock000InfoBitTray,        ITEM_qdmLock000InfoBitMedia,
    ITEM_qdmLock000InfoBitNupKind, ITEM_qdmLock000InfoBitNupKindAll,  ITEM_qdmLock000InfoBitDuplex,
    ITEM_qdmLock000InfoBitPrintType, ITEM_qdmLock000InfoBitResolution, ITEM_qdmLock001InfoBitColor,
    ITEM_qdmLock001InfoBit1,       ITEM_qdmLock001InfoBit2,           ITEM_qdmLock001InfoBit3,
    ITEM_qdmLock001InfoBit4,       ITEM_qdmLock001InfoBit5,           ITEM_qdmLock001InfoBit6,
    ITEM_qdmLock001InfoBit7,
};
// Breaks the build when a lock item is added or dropped without this count being changed too, as a
// missing entry would otherwise go unnoticed in OptIsAnySettingLocked.
static_assert(std::size(kLockItems) == 16);

}  // namespace

// ---------------------------------------------------------------- paper and scaling

BOOL OptIsInchPaperRegion(const DriverContext* ctx) {
    const bool r = value_of(ctx, ITEM_qdmDriverType) != 0 && value_of(ctx, ITEM_qdmLocaleID) != 0;
    // Only the exact value 1 inverts the region; any other value leaves it as driver type and
    // locale give it.
    const bool flip = value_of(ctx, ITEM_qdmHiddenFunc16) == 1;
    // Comparing two bools with != is an exclusive or: region true with flip set answers FALSE,
    // region false with flip set answers TRUE.
    return (r != flip) ? TRUE : FALSE;
}

// Combines the region with the size class that the modules answer through event 54, so each call
// raises a broadcast. Any answer other than the small class, including none at all, leads to
// Tabloid or A3.
int32_t OptGetStandardFitPaper(DriverContext* ctx) {
    const bool inch = OptIsInchPaperRegion(ctx) != 0;
    if (OptAskFitPaperClass(ctx) == OPT_FIT_PAPER_CLASS_SMALL) return inch ? PAPER_LETTER : PAPER_A4;
    return inch ? PAPER_TABLOID : PAPER_A3;
}

// A chain of refusals: the first condition that fails ends it. The plain item tests come first, so
// event 54 is raised only when all of them have passed.
BOOL OptIsFitToStandardPaper(DriverContext* ctx) {
    if (ctx == nullptr) return FALSE;
    if ((OptValueAsU32(value_of(ctx, ITEM_qdmFrontFunc)) & kFrontFuncFitBit) == 0) return FALSE;
    if (value_of(ctx, ITEM_qdmExtOutput2A4Fit) == 0) return FALSE;
    const int32_t out = i32_of(ctx, ITEM_qdmOutPaperSize);
    // A specific output paper chosen by the user rules out automatic fitting; only "same as
    // source" and the fit codes go on.
    if (out != OUT_PAPER_SAME && !is_fit_code(out)) return FALSE;
    const int32_t method = i32_of(ctx, ITEM_qdmPrnMethod);
    for (int32_t m : kPrnMethodNoFit)
        if (method == m) return FALSE;
    if (free_scaling(ctx)) return FALSE;
    const int32_t paper = i32_of(ctx, ITEM_dmPaperSize);
    const int32_t fit = OptGetStandardFitPaper(ctx);
    // A source already on the standard paper needs no fitting: outside the inch region with the
    // small class, an A4 source gives fit == paper and answers FALSE.
    return (fit != paper && OptIsPaperInFitList(ctx, paper)) ? TRUE : FALSE;
}

int32_t OptGetEffectiveOutputPaper(DriverContext* ctx) {
    if (ctx == nullptr) return 0;
    const int32_t out = i32_of(ctx, ITEM_qdmOutPaperSize);
    if (out == OUT_PAPER_SAME)
        return OptIsFitToStandardPaper(ctx) ? OptGetStandardFitPaper(ctx) : i32_of(ctx, ITEM_dmPaperSize);
    // An explicit fit code goes straight to the standard paper, without the conditions of
    // OptIsFitToStandardPaper that the "same" case has to pass.
    if (is_fit_code(out)) return OptGetStandardFitPaper(ctx);
    return out;
}

// Answers TRUE when it wrote both scales and FALSE when it left them untouched.
BOOL OptRecomputeScale(DriverContext* ctx) {
    if (ctx == nullptr) return FALSE;
    const int32_t out = i32_of(ctx, ITEM_qdmOutPaperSize);
    const bool selected = value_of(ctx, ITEM_qdmFuncSelectScale) != 0;
    const bool fitType = i32_of(ctx, ITEM_qdmScaleType) == kScaleTypeFit;
    // The test for exactly 1 is narrower than `selected`, which takes any non-zero value. A fit
    // type with another non-zero selection gets here only through a fit code; with OUT_PAPER_SAME
    // it falls to the 100 percent branch below.
    if (is_fit_code(out) || (value_of(ctx, ITEM_qdmFuncSelectScale) == 1 && fitType)) {
        const int64_t srcW = ui_of(ctx, ITEM_qdmSrcPaperWidthDot);
        const int64_t srcL = ui_of(ctx, ITEM_qdmSrcPaperLengthDot);
        const int64_t dstW = ui_of(ctx, ITEM_qdmDstPaperWidthDot);
        const int64_t dstL = ui_of(ctx, ITEM_qdmDstPaperLengthDot);
        // A paper without a size gives no ratio: the scales stay as they are.
        if (srcW <= 0 || srcL <= 0 || dstW <= 0 || dstL <= 0) return FALSE;
        // Multiplying before dividing keeps the percentage in whole numbers: 4961 dots onto a
        // source of 7016 gives 496100 / 7016 = 70, where dividing first would give 0. The
        // remainder is dropped, so the scale is never rounded up past the output paper.
        const int64_t ratioW = dstW * kScaleFull / srcW;
        const int64_t ratioL = dstL * kScaleFull / srcL;
        // The smaller ratio fits both directions, and using it for both scales keeps the
        // proportions: 70 across and 80 down give 70 for both.
        const int64_t ratio = ratioW < ratioL ? ratioW : ratioL;
        // Tested before either scale is written, so a refusal cannot leave one changed and the
        // other not.
        if (ratio > INT32_MAX) return FALSE;
        OptSetItemUiValueById(ctx, ITEM_qdmScaleH, ratio);
        OptSetItemUiValueById(ctx, ITEM_qdmScaleV, ratio);
        return TRUE;
    }
    if (out == OUT_PAPER_SAME && (!selected || fitType)) {
        OptSetItemValue(ctx, ITEM_qdmScaleH, kScaleFull);
        OptSetItemValue(ctx, ITEM_qdmScaleV, kScaleFull);
        return TRUE;
    }
    // Reached with free user scaling, or with a specific output paper and no fit selected: the
    // stored scales stand.
    return FALSE;
}

BOOL OptRecomputePaper(DriverContext* ctx, uint32_t step) {
    if (ctx == nullptr) return FALSE;
    switch (step) {
        case PAPER_STEP_GEOMETRY: {
            // The order matters: OptRecomputeScale reads the source and output sizes in dots, so
            // both geometry calls must come before it.
            OptSetSourcePaperGeometryOriented(static_cast<int16_t>(i32_of(ctx, ITEM_dmPaperSize)), ITEM_dmPaperSize,
                                              ctx, nullptr);
            const int32_t out = i32_of(ctx, ITEM_qdmOutPaperSize);
            // Only fit codes are resolved to a real paper here; OUT_PAPER_SAME is passed on as its
            // own code.
            const int32_t paper = is_fit_code(out) ? OptGetStandardFitPaper(ctx) : out;
            // The paper feature's choices carry dmPaperSize's UI codes, so the
            // output paper is looked up through that item's map.
            OptSetOutputPaperGeometryOriented(static_cast<int16_t>(paper), ITEM_dmPaperSize, ctx, nullptr);
            // The result is ignored because FALSE only means that the scales were kept, which is
            // no failure of this step.
            OptRecomputeScale(ctx);
            return TRUE;
        }
        case PAPER_STEP_SOURCE_USER_SIZE:
        case PAPER_STEP_OUTPUT_USER_SIZE: {
            const uint16_t item = step == PAPER_STEP_SOURCE_USER_SIZE ? ITEM_dmPaperSize : ITEM_qdmOutPaperSize;
            const int32_t paper = i32_of(ctx, item);
            // A paper outside the user range has no stored free size to load, which counts as
            // success.
            if (paper < PAPER_USER_FIRST || paper > PAPER_USER_LAST) return TRUE;
            // Entries count from 0, so PAPER_USER_FIRST + 2 loads entry 2. The loader's result
            // becomes the answer of this step.
            return StgLoadFreeSize(ctx, static_cast<uint32_t>(paper - PAPER_USER_FIRST));
        }
        default:
            return TRUE;
    }
}

// ---------------------------------------------------------------- character sets

uint16_t OptGetAnsiCharsetIndex() {
    CHARSETINFO info{};
    // TCI_SRCCODEPAGE takes the code page itself in place of the pointer.
    DWORD* source = reinterpret_cast<DWORD*>(static_cast<uintptr_t>(GetACP()));
    // 0 is returned both when the translation fails and when no table row matches, so callers
    // cannot tell these cases apart.
    if (!TranslateCharsetInfo(source, &info, TCI_SRCCODEPAGE)) return 0;
    const CharsetIndexEntry* row = OptGetCharsetIndexTable();
    for (uint16_t i = 0; i < CHARSET_TABLE_ROWS; ++i, ++row)
        if (row->charset == info.ciCharset) return row->index;
    return 0;
}

void OptSetItemToAnsiCharsetIndex(DriverContext* ctx, uint16_t itemId) {
    if (ctx == nullptr) return;
    OptSetItemValue(ctx, itemId, OptGetAnsiCharsetIndex());
}

void OptSetAuthCharsetItems(DriverContext* ctx, uint32_t mask) {
    // Only bits 0 and 1 select an item; a mask of 4 returns before the character set is looked up.
    if (ctx == nullptr || (mask & 3u) == 0) return;
    const uint16_t index = OptGetAnsiCharsetIndex();
    if (mask & 1u) OptSetItemValue(ctx, ITEM_qdmAuthUserNameCharSet, index);
    if (mask & 2u) OptSetItemValue(ctx, ITEM_qdmAuthPasswordCharSet, index);
}

// ---------------------------------------------------------------- driver identifier

uint32_t OptLoadDriverId(DriverContext* ctx) {
    if (ctx == nullptr) return 0;
    const WCHAR* path = OptGetModelIniPath(ctx);
    uint32_t id = 0;
    // Only a path with a colon as its second character, such as one starting with a drive letter,
    // is read; others leave the identifier at 0. Testing path[0] first keeps an empty string from
    // being read past its terminator.
    if (path != nullptr && path[0] != 0 && path[1] == TEXT(':'))
        id = StgIniReadInt(OptGetDriverName(ctx), TEXT("DriverID"), 0, path);
    // Stored even when nothing was read, so an identifier from an earlier load does not survive.
    OptSetItemValue(ctx, ITEM_qdmDriverID, id);
    // Reads the item back, so the caller gets what the item now holds.
    return OptValueAsU32(value_of(ctx, ITEM_qdmDriverID));
}

// ---------------------------------------------------------------- typed characters

BOOL OptIsValidInputChar(WCHAR ch, uint32_t type) {
    // Printable ASCII only: accented letters and other characters above 126 are refused for both
    // types.
    const bool printable = ch >= 32 && ch <= 126;
    // Backspace reaches an edit control as character 8; refusing it would keep the user from
    // deleting typed text.
    const bool backspace = ch == 8;
    switch (type) {
        case INPUT_CHAR_NAME:
            return ((printable && ch != TEXT('"') && ch != TEXT(':')) || backspace) ? TRUE : FALSE;
        case INPUT_CHAR_TEXT:
            return (printable || backspace) ? TRUE : FALSE;
        default:
            return FALSE;
    }
}

// ---------------------------------------------------------------- setting locks

BOOL OptIsAnySettingLocked(const DriverContext* ctx) {
    // Stops at the first item that is not zero.
    for (uint16_t item : kLockItems)
        if (item_set(ctx, item)) return TRUE;
    return FALSE;
}

// This test and those below each read a single lock item, and any non-zero value counts as locked.
BOOL OptIsDefaultLocked(const DriverContext* ctx) { return item_set(ctx, ITEM_qdmLock000InfoBitDefault); }
BOOL OptIsTrayLocked(const DriverContext* ctx) { return item_set(ctx, ITEM_qdmLock000InfoBitTray); }
BOOL OptIsMediaTypeLocked(const DriverContext* ctx) { return item_set(ctx, ITEM_qdmLock000InfoBitMedia); }
BOOL OptIsNupKindLocked(const DriverContext* ctx) { return item_set(ctx, ITEM_qdmLock000InfoBitNupKind); }
BOOL OptIsNupKindAllLocked(const DriverContext* ctx) { return item_set(ctx, ITEM_qdmLock000InfoBitNupKindAll); }
BOOL OptIsDuplexLocked(const DriverContext* ctx) { return item_set(ctx, ITEM_qdmLock000InfoBitDuplex); }
BOOL OptIsPrintTypeLocked(const DriverContext* ctx) { return item_set(ctx, ITEM_qdmLock000InfoBitPrintType); }
BOOL OptIsResolutionLocked(const DriverContext* ctx) { return item_set(ctx, ITEM_qdmLock000InfoBitResolution); }
BOOL OptIsColorLocked(const DriverContext* ctx) { return item_set(ctx, ITEM_qdmLock001InfoBitColor); }
