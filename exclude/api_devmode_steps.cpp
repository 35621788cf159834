// Device-mode steps shared by the interface's commands: the full merge that
// keeps a user paper, the merge that keeps the detail values of greyed
// finishing features, the reset of the margin items and the resolution
// transacts. They change only the session context's values (no file, no
// lock of their own; the merge takes what the option model takes).

#include <cstddef>
#include <cstring>

#include "api.h"
#include "model/mdl_eval.h"
#include "model/mdl_query.h"
#include "option/opt_private_devmode.h"
#include "option/opt_public_devmode.h"

namespace {

constexpr uint32_t kMergeGivenFlags = 0x2220000A;  // a device mode from the caller
constexpr uint32_t kMergeOwnFlags = 0x2260000A;    // the context's own device mode onto itself

DEVMODEW* context_devmode(DriverContext* ctx) { return reinterpret_cast<DEVMODEW*>(OptGetValueBlock(ctx)); }

// The end of dmPaperWidth: a device mode shorter than this holds no user paper.
constexpr WORD kPaperFieldsEnd = offsetof(DEVMODEW, dmPaperWidth) + sizeof(short);

// A finishing feature whose detail value a merge must not change while the
// rules grey the feature.
struct KeptFinishing {
    uint16_t function;  // the on/off item whose feature is tested
    uint16_t detail;    // the item whose value is kept
};
constexpr KeptFinishing kKeptFinishing[] = {
    {ITEM_qdmFuncSelectDuplex, ITEM_qdmDuplexType},
    {ITEM_qdmFuncSelectStaple, ITEM_qdmStapleType},
    {ITEM_qdmFuncSelectPunch, ITEM_qdmPunchType},
    {ITEM_qdmFuncSelectFold, ITEM_qdmFoldType},
};

BOOL is_greyed(DriverContext* ctx, uint16_t itemId) {
    const ModelNode* node = ApiFindFeatureNode(itemId, ctx);
    return node != nullptr && MdlIsChoiceGreyed(node, 0, ctx) != 0;
}

}  // namespace

BOOL ApiHasUserPaper(const DEVMODEW* dm) {
    return dm != nullptr && dm->dmSize >= kPaperFieldsEnd && (dm->dmFields & DM_PAPERLENGTH) != 0 &&
           (dm->dmFields & DM_PAPERWIDTH) != 0 && dm->dmPaperLength != 0 && dm->dmPaperWidth != 0;
}

void ApiPutBackUserPaper(DriverContext* ctx, short length, short width) {
    if (ctx == nullptr || OptGetValueBlock(ctx) == nullptr) return;
    int32_t keptLength = length;
    int32_t keptWidth = width;
    OptClampCustomPaperSides(ctx, &keptLength, &keptWidth);
    DEVMODEW* dm = context_devmode(ctx);
    dm->dmPaperLength = static_cast<short>(keptLength);
    dm->dmPaperWidth = static_cast<short>(keptWidth);
    dm->dmFields = (dm->dmFields | DM_PAPERLENGTH | DM_PAPERWIDTH) & ~static_cast<DWORD>(DM_PAPERSIZE);
}

BOOL ApiMergeDevmodeKeepPaper(DriverContext* ctx, const DEVMODEW* devmode) {
    if (ctx == nullptr || OptGetValueBlock(ctx) == nullptr) return FALSE;
    const uint32_t dmBytes = OptGetDevmodeSize();
    DEVMODEW* own = nullptr;
    const DEVMODEW* merged = devmode;
    size_t cb = 0;
    uint32_t flags = kMergeGivenFlags;
    if (devmode != nullptr) {
        cb = static_cast<size_t>(devmode->dmSize) + devmode->dmDriverExtra;
    } else {
        own = static_cast<DEVMODEW*>(GlobalAlloc(GPTR, dmBytes));
        if (own == nullptr) return FALSE;
        std::memcpy(own, context_devmode(ctx), dmBytes);
        merged = own;
        cb = dmBytes;
        flags = kMergeOwnFlags;
    }
    // The merged device mode's user paper, read before the merge (the own copy is the
    // merge's input, not its output).
    const BOOL keepPaper = ApiHasUserPaper(merged);
    const short length = keepPaper ? merged->dmPaperLength : 0;
    const short width = keepPaper ? merged->dmPaperWidth : 0;
    const BOOL ok = OptMergeIncomingDevmode(ctx, merged, cb, flags);
    if (own != nullptr) GlobalFree(own);
    if (!ok) return FALSE;
    if (keepPaper) ApiPutBackUserPaper(ctx, length, width);
    const ItemControlEntry* table = OptGetItemControlTable();
    const uint16_t rows = OptGetItemControlCount();
    for (uint16_t i = 0; i < rows; ++i) {
        if (table[i].item != ITEM_qdmMediaType) continue;
        const ModelNode* node = ApiFindFeatureNode(ITEM_qdmMediaType, ctx);
        if (node != nullptr) MdlRunFeatureTransacts(node, ctx);
    }
    return TRUE;
}

BOOL ApiMergeKeepingFinishing(DriverContext* ctx, const DEVMODEW* devmode) {
    constexpr size_t n = sizeof kKeptFinishing / sizeof kKeptFinishing[0];
    BOOL greyed[n] = {};
    int64_t detail[n] = {};
    for (size_t i = 0; i < n; ++i) {
        greyed[i] = is_greyed(ctx, kKeptFinishing[i].function);
        if (greyed[i]) detail[i] = OptGetItemValue(ctx, kKeptFinishing[i].detail, nullptr);
    }
    const BOOL adjust = OptGetItemValue(ctx, ITEM_qdmAdjustMode, nullptr) == 1;
    if (adjust) OptSetItemValue(ctx, ITEM_qdmAdjustMode, 0);
    const BOOL ok = ApiMergeDevmodeKeepPaper(ctx, devmode);
    if (adjust) OptSetItemValue(ctx, ITEM_qdmAdjustMode, 1);
    for (size_t i = 0; i < n; ++i)
        if (greyed[i] && is_greyed(ctx, kKeptFinishing[i].function))
            OptSetItemValue(ctx, kKeptFinishing[i].detail, detail[i]);
    OptSetItemValue(ctx, ITEM_dmCollate, OptGetItemValue(ctx, ITEM_qdmFuncSelectSort, nullptr) != 0 ? 1 : 0);
    return ok;
}

void ApiClearMarginItems(DriverContext* ctx) {
    OptSetItemUiValueById(ctx, ITEM_qdmShiftDir, MdlGetFeatureDefault(ITEM_qdmShiftDir, ctx));
    static constexpr uint16_t kCleared[] = {
        ITEM_qdmShiftMarginX,       ITEM_qdmShiftMarginY,         ITEM_qdmMarginOdd,
        ITEM_qdmMarginEven,         ITEM_qdmHFFuncSelectDate,     ITEM_qdmHFFuncSelectPage,
        ITEM_qdmHFFuncSelectString, ITEM_qdmFunc2SelectEdgeCorner, ITEM_qdmFuncSelectCrops,
        ITEM_qdmFuncSelectCropsFirst, ITEM_qdmCreepMarginInside,  ITEM_qdmCreepMarginOutside,
    };
    for (uint16_t id : kCleared) OptSetItemValue(ctx, id, 0);
}

void ApiRunResolutionTransacts(DriverContext* ctx) {
    OptSetItemValue(ctx, ITEM_wdmCtrlWorkPrompt, 1);
    const ModelNode* node = ApiFindFeatureNode(ITEM_qdmDstResolutionBoth, ctx);
    if (node != nullptr) MdlRunFeatureTransacts(node, ctx);
    OptSetItemValue(ctx, ITEM_wdmCtrlWorkPrompt, 0);
}

void ApiEnsureMarginItems(DriverContext* ctx) {
    if (OptGetItemValue(ctx, ITEM_qdmFuncSelectMargin, nullptr) == 0) ApiClearMarginItems(ctx);
}
