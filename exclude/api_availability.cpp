// What the interface commands ask of the model and the machine before they
// answer or set: whether a feature, a choice or a dialog control is usable
// under the model's rules, the switches of "QUMAAPIFunc1" in the model's API
// INI, the job-control fields, the stamp files callers name, and the paper
// and resolution checks of a device mode.
//
// Reads the API INI at every switch test (no cache), stamp files (a bitmap's
// header, an option file's existence); the paper checks refresh the paper
// geometry items of the context. No state, no locks.

#include <cstring>

#include "api.h"
#include "model/mdl_cond_lists.h"
#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "option/opt_checks.h"
#include "option/opt_helpers.h"
#include "settings/settings.h"
#include "settings/stg_job_control.h"
#include "settings/stg_ui_strings.h"
#include "winbase_lfile.h"
#include "winnls.h"

namespace {

constexpr WCHAR kApiSection[] = TEXT("QUMAAPI");
constexpr WCHAR kFunc1Key[] = TEXT("QUMAAPIFunc1");
constexpr WCHAR kOptionFileExtension[] = TEXT("qpo");
constexpr uint32_t kStampKindImage = 2;
constexpr uint32_t kStampKindOptionFile = 3;
constexpr int64_t kMachineNeedingLowResolution = 130;
constexpr int64_t kMemoryWithCfUnit = 160;
constexpr int64_t kMemoryWithoutCfUnit = 32;
constexpr int64_t kResolutionBothHigh = 4;
constexpr int64_t kLowResolutionDpi = 600;

uint16_t symbol_of(const ModelNode* node) { return MdlReadU16(node, MDL_NODE_SYMBOL); }

int64_t value_of(const DriverContext* ctx, uint16_t itemId) { return OptGetItemValue(ctx, itemId, nullptr); }

DEVMODEW* devmode_of(const DriverContext* ctx) { return reinterpret_cast<DEVMODEW*>(OptGetValueBlock(ctx)); }

// The feature's active node when some control (of dialog, or of any dialog
// when dialog is null) carries its symbol and the rules do not exclude the
// feature as a whole.
BOOL feature_has_open_control(DriverContext* ctx, uint16_t featureId, const DialogRecord* dialog) {
    const ModelNode* node = MdlGetActiveFeatureNode(featureId, ctx);
    if (node == nullptr || OptFindControlBySymbol(ctx, dialog, symbol_of(node)) == nullptr) return FALSE;
    return MdlIsChoiceExcluded(node, 0, ctx) != 0 ? FALSE : TRUE;
}

BOOL func1_has(DriverContext* ctx, uint32_t mask) {
    if (ctx == nullptr) return FALSE;
    const int32_t flags = ApiReadApiIniFlags(ctx->printer, kApiSection, kFunc1Key);
    return (static_cast<uint32_t>(flags) & mask) != 0 ? TRUE : FALSE;
}

}  // namespace

// ---------------------------------------------------------------- usability under the rules

BOOL ApiIsChoiceUsable(DriverContext* ctx, uint16_t featureId, uint32_t value, uint32_t flags) {
    if (ctx == nullptr || !OptHasFeature(ctx, 0, featureId)) return FALSE;
    const ModelNode* node = ApiFindFeatureNode(featureId, ctx);
    if (node == nullptr) return FALSE;
    if ((flags & API_USABLE_NOT_EXCLUDED) != 0 && MdlIsChoiceExcluded(node, value, ctx) != 0) return FALSE;
    if ((flags & API_USABLE_NOT_GREYED) != 0 && MdlIsChoiceGreyed(node, value, ctx) != 0) return FALSE;
    return TRUE;
}

BOOL ApiIsFeatureUsable(DriverContext* ctx, uint16_t featureId) {
    if (ctx == nullptr) return FALSE;
    return feature_has_open_control(ctx, featureId, nullptr);
}

BOOL ApiIsFeatureOnDialog(DriverContext* ctx, uint16_t featureId, uint16_t dialogId) {
    if (ctx == nullptr) return FALSE;
    const DialogRecord* dialog = OptFindDialog(ctx, dialogId);
    if (dialog == nullptr) return FALSE;
    return feature_has_open_control(ctx, featureId, dialog);
}

BOOL ApiIsControlUsable(DriverContext* ctx, uint16_t dialogId, uint16_t controlId, uint32_t flags) {
    if (ctx == nullptr) return FALSE;
    const DialogRecord* dialog = OptFindDialog(ctx, dialogId);
    const ControlRecord* control = dialog != nullptr ? OptFindControl(ctx, dialog, controlId) : nullptr;
    if (control == nullptr || control->symbol == 0) return FALSE;
    const uint16_t symbol = static_cast<uint16_t>(control->symbol);
    // A symbol without rules entry answers -1: unusable either way.
    if ((flags & API_USABLE_NOT_EXCLUDED) != 0 && MdlIsChoiceExcludedById(symbol, 0, ctx) != 0) return FALSE;
    if ((flags & API_USABLE_NOT_GREYED) != 0 && MdlIsChoiceGreyedById(symbol, 0, ctx) != 0) return FALSE;
    return TRUE;
}

// ---------------------------------------------------------------- "QUMAAPIFunc1"

int32_t ApiReadApiIniFlags(HANDLE printer, const WCHAR* section, const WCHAR* key) {
    if (section == nullptr || key == nullptr) return 0;
    WCHAR path[MAX_PATH];
    if (!ApiGetApiIniPath(printer, path) || path[0] == 0) return 0;
    return static_cast<int32_t>(GetPrivateProfileIntW(section, key, 0, path));
}

BOOL ApiTestFunc1Bit0(DriverContext* ctx) { return func1_has(ctx, API_FUNC1_STAMP_KIND_128); }
BOOL ApiTestFunc1Bit1(DriverContext* ctx) { return func1_has(ctx, API_FUNC1_COLOUR_MODE_255); }
BOOL ApiTestFunc1Bit2(DriverContext* ctx) { return func1_has(ctx, API_FUNC1_CAPS57); }
BOOL ApiTestFunc1Mask(DriverContext* ctx, uint32_t mask) { return func1_has(ctx, mask); }

// ---------------------------------------------------------------- job-control fields

DWORD ApiReadJobFields(DriverContext* ctx, uint32_t fieldBits) { return StgReadJobFields(ctx, fieldBits); }

DWORD ApiWriteJobFields(DriverContext* ctx, uint32_t fieldBits) { return StgWriteJobFields(ctx, fieldBits); }

// ---------------------------------------------------------------- stamp files

BOOL ApiCheckStampFile(DriverContext* ctx, uint32_t kind, const char* path) {
    (void)ctx;
    if (path == nullptr) return FALSE;
    WCHAR wide[MAX_PATH];
    // A path that does not fit names no file the stamp could keep.
    if (MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, path, -1, wide, MAX_PATH) <= 0) return FALSE;
    if (kind == kStampKindImage) {
        if (!StgIsFullPath(wide)) return FALSE;
        HFILE file = HFILE_ERROR;
        if (!StgOpenBitmapFile(wide, &file)) return FALSE;
        _lclose(file);
        return TRUE;
    }
    if (kind == kStampKindOptionFile) {
        if (!StgIsFullPath(wide) || !StgFileExists(wide)) return FALSE;
        return _wcsicmp(StgFindExtension(wide, nullptr), kOptionFileExtension) == 0 ? TRUE : FALSE;
    }
    return FALSE;
}

// ---------------------------------------------------------------- paper and resolution

BOOL ApiIsPlainBindingType(int32_t duplexType) { return duplexType >= 1 && duplexType <= 3 ? TRUE : FALSE; }

BOOL ApiPaperFitsAtResolution(DriverContext* ctx) {
    if (ctx == nullptr || ctx->values == nullptr) return FALSE;
    ApiRefreshPaperGeometry(ctx);
    if (value_of(ctx, ITEM_dmPrintQuality) == kLowResolutionDpi) return TRUE;
    return MdlDstPaperFitsSmallLimit(ctx) && MdlScaledSrcPaperFitsSmallLimit(ctx) ? TRUE : FALSE;
}

BOOL ApiNeedsLowResolution(DriverContext* ctx) {
    if (ctx == nullptr || value_of(ctx, ITEM_qdmMachineID) != kMachineNeedingLowResolution) return FALSE;
    const bool cfUnit = value_of(ctx, ITEM_qdmOutOptionSupportCFUnit) != 0 &&
                        value_of(ctx, ITEM_qdmOutputOptionTypeCFUnit) != 0;
    const int64_t memory = cfUnit ? kMemoryWithCfUnit : kMemoryWithoutCfUnit;
    if (!ApiPaperFitsAtResolution(ctx)) return TRUE;
    return OptHasDuplexUnit(ctx) && value_of(ctx, ITEM_qdmFuncSelectDuplex) != 0 &&
                   value_of(ctx, ITEM_qdmPrinterMemory) == memory &&
                   value_of(ctx, ITEM_qdmDstResolutionBoth) == kResolutionBothHigh
               ? TRUE
               : FALSE;
}

void ApiSetCustomPaperFields(DriverContext* ctx, const void* record) {
    if (ctx == nullptr || ctx->values == nullptr || record == nullptr) return;
    uint32_t paper = 0, width = 0, length = 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(record);
    std::memcpy(&paper, bytes + 4, sizeof paper);
    std::memcpy(&width, bytes + 8, sizeof width);
    std::memcpy(&length, bytes + 12, sizeof length);
    OptSetItemValue(ctx, ITEM_dmPaperSize, static_cast<int16_t>(paper));
    OptSetItemValue(ctx, ITEM_dmPaperWidth, static_cast<int16_t>(width & 0xFFFF));
    OptSetItemValue(ctx, ITEM_dmPaperLength, static_cast<int16_t>(length & 0xFFFF));
    const uint32_t fields = OptValueAsU32(value_of(ctx, ITEM_dmFields));
    OptSetItemValue(ctx, ITEM_dmFields, (fields | DM_PAPERLENGTH | DM_PAPERWIDTH) & ~static_cast<uint32_t>(DM_PAPERSIZE));
}

void ApiRefreshPaperGeometry(DriverContext* ctx) {
    DEVMODEW* dm = devmode_of(ctx);
    OptSyncResolutionFromDst(dm, ctx);
    const uint32_t fields = OptValueAsU32(value_of(ctx, ITEM_dmFields));
    if ((fields & (DM_PAPERLENGTH | DM_PAPERWIDTH)) == (DM_PAPERLENGTH | DM_PAPERWIDTH))
        OptSetSourceGeometryFromDm(dm, ctx);
    else
        OptSetSourcePaperGeometry(static_cast<int16_t>(value_of(ctx, ITEM_dmPaperSize)), ITEM_dmPaperSize, ctx, dm);
    OptSetOutputPaperGeometry(static_cast<int16_t>(value_of(ctx, ITEM_qdmOutPaperSize)), ITEM_qdmOutPaperSize, ctx,
                              dm);
}
