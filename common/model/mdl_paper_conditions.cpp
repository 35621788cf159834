// Built-in device conditions about the paper and the printed sheet.
//
// Reads item values of the context through the condition cache's slots
// (mdl_cond_lists.h), which keep the items' records and nothing else, so a
// const context is read through them as it would be by id; writes nothing.

#include "model/mdl_cond_lists.h"
#include "model/model.h"
#include "option/option.h"
#include "wingdi.h"

// Its inputs are the items MdlIsSheetOrientInput names.
BOOL MdlCondPrintPaperOrient(const DriverContext* ctx) {
    auto* c = const_cast<DriverContext*>(ctx);
    const bool portrait = OptValueAsI32(MdlCondRead(c, MDL_SLOT_ORIENTATION)) == DMORIENT_PORTRAIT;
    if (MdlCondRead(c, MDL_SLOT_NUP_ON) == 1) {
        const uint16_t nup = static_cast<uint16_t>(MdlCondRead(c, MDL_SLOT_NUP_TYPE));
        if ((nup >= 1 && nup <= 18) || (nup >= 161 && nup <= 164) || (nup >= 129 && nup <= 130)) return portrait;
    }
    if (MdlCondRead(c, MDL_SLOT_DUPLEX_ON) == 1 && OptValueAsI32(MdlCondRead(c, MDL_SLOT_DUPLEX_TYPE)) >= 17)
        return portrait;
    return !portrait;
}
