// The interface library's merge of an incoming device mode and its steps of
// building a device mode from nothing: the environment items and the model
// defaults, and the tray of a custom paper.
//
// The shared core carries this library's variants of these steps and takes
// them whenever the process runs as the interface library
// (CoreFlavour::Interface): the foreign common-block import inside every
// merge (registered here at attach, prn_common_block.cpp), the lock data on
// every platform, the job-control fields of a prompted merge, the
// companion-utility tests of the environment items and the unspared
// locked items of the model defaults. Writes only the context's value
// block and work area; the free-size cache of the context is refreshed.

#include "option/opt_checks.h"
#include "option/opt_private_devmode.h"
#include "prn.h"
#include "settings/stg_user_lists.h"

BOOL PrnMergeIncomingDevmode(DriverContext* ctx, const DEVMODEW* incoming, uint32_t flags) {
    size_t cb = 0;
    if (incoming != nullptr) cb = static_cast<size_t>(incoming->dmSize) + incoming->dmDriverExtra;
    return OptMergeIncomingDevmode(ctx, incoming, cb, flags);
}

void PrnInitEnvironmentFlags(DriverContext* ctx) { OptInitEnvironmentFlags(ctx); }

void PrnInitModelDefaults(DriverContext* ctx) { OptInitItemsFromModel(ctx); }

uint16_t PrnApplyFreeSizeForPaper(DriverContext* ctx, uint16_t paperCode, uint8_t mode) {
    if (ctx == nullptr || (mode != 0 && mode != 1)) return 0;
    if (!OptIsCustomPaperCode(paperCode, ctx)) return 0;
    const uint32_t index = StgIndexFromPaperCode(paperCode, ctx);
    StgCacheCustomPaper(ctx, paperCode, index);
    const FreeSizeEntry* entry = StgGetFreeSizeEntry(ctx, index);
    if (entry == nullptr) return 0;
    const auto tray = static_cast<uint16_t>(entry->tray);
    if (mode == 0) return tray;
    OptSetItemValue(ctx, ITEM_dmDefaultSource, static_cast<int16_t>(tray));
    return 1;
}

void PrnRegisterCoreVariants(BOOL on) {
    OptSetForeignDevmodeImport(on ? PrnImportCommonBlock : nullptr);
    OptSetContextCreationStep(on ? PrnHandOverInstallIdentity : nullptr);
    PrnResetInstallHandOvers();
    PrnRegisterRestoreVariant(on);
}
