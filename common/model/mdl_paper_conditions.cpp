// Built-in device conditions about the paper and the printed sheet.
//
// Reads item values of the context; writes nothing.

#include "model/model.h"
#include "option/option.h"
#include "wingdi.h"

BOOL MdlCondPrintPaperOrient(const DriverContext* ctx) {
    const bool portrait = OptValueAsI32(OptGetItemValue(ctx, ITEM_dmOrientation, nullptr)) == DMORIENT_PORTRAIT;
    if (OptGetItemValue(ctx, ITEM_qdmFuncSelectNup, nullptr) == 1) {
        const uint16_t nup = static_cast<uint16_t>(OptGetItemValue(ctx, ITEM_qdmNUPType, nullptr));
        if ((nup >= 1 && nup <= 18) || (nup >= 161 && nup <= 164) || (nup >= 129 && nup <= 130)) return portrait;
    }
    if (OptGetItemValue(ctx, ITEM_qdmFuncSelectDuplex, nullptr) == 1 &&
        OptValueAsI32(OptGetItemValue(ctx, ITEM_qdmDuplexType, nullptr)) >= 17)
        return portrait;
    return !portrait;
}
