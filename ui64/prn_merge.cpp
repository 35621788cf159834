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

#include <algorithm>
#include <cstring>

#include "fm.h"
#include "option/opt_checks.h"
#include "option/opt_private_devmode.h"
#include "pg_engine.h"
#include "prn.h"
#include "settings/stg_user_data.h"
#include "settings/stg_user_lists.h"

namespace {

// The public fields up to dmDriverExtra: the least that names the sizes.
constexpr size_t kSizeWordsEnd = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);

uint16_t read_u16(const uint8_t* p) {
    uint16_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint32_t read_u32(const uint8_t* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The private part at `priv` opens with this driver's header: the
// signature and a private size of 1016.
bool is_our_private_part(const uint8_t* priv) {
    return std::memcmp(priv, DEVMODE_SIGNATURE, sizeof DEVMODE_SIGNATURE) == 0 &&
           read_u32(priv + offsetof(PrivateDevmodeHeader, privateSize)) == PRIVATE_DEVMODE_SIZE;
}

}  // namespace

namespace {

BOOL merge_caller_devmode(DriverContext* ctx, const DEVMODEW* incoming, size_t cbHeld, uint32_t flags) {
    if (incoming == nullptr || cbHeld < kSizeWordsEnd) return OptMergeIncomingDevmode(ctx, incoming, cbHeld, flags);
    const auto* p = reinterpret_cast<const uint8_t*>(incoming);
    const size_t cbPublic = read_u16(p + offsetof(DEVMODEW, dmSize));
    const size_t cbPrivate = read_u16(p + offsetof(DEVMODEW, dmDriverExtra));
    const size_t cbNamed = cbPublic + cbPrivate;
    // A public part that is cut or too short is refused by the merge as a
    // whole; so is a device mode that is whole and all ours or all public.
    // No DEVMODEW is larger than PUBLIC_DEVMODE_SIZE: a larger public size
    // says nothing true about where a private part would lie (a program's
    // separate buffer may hold far less than the sizes name), so only the
    // public fields are read from it, and no private part.
    const bool publicHeld = cbPublic >= kSizeWordsEnd && cbPublic <= cbHeld;
    const bool oversized = cbPublic > PUBLIC_DEVMODE_SIZE;
    const bool ours = !oversized && cbPrivate == PRIVATE_DEVMODE_SIZE && cbNamed <= cbHeld &&
                      is_our_private_part(p + cbPublic);
    if (!publicHeld || (!oversized && (cbPrivate == 0 || ours)))
        return OptMergeIncomingDevmode(ctx, incoming, std::min(cbNamed, cbHeld), flags);
    // Any other private part is not this driver's, or not all there: the
    // merge sees the public part alone.
    const size_t cbTaken = std::min<size_t>(cbPublic, PUBLIC_DEVMODE_SIZE);
    auto* copy = static_cast<uint8_t*>(OptAllocZeroed(cbTaken));
    if (copy == nullptr) return FALSE;
    std::memcpy(copy, p, cbTaken);
    const WORD size = static_cast<WORD>(cbTaken);
    const WORD none = 0;
    std::memcpy(copy + offsetof(DEVMODEW, dmSize), &size, sizeof size);
    std::memcpy(copy + offsetof(DEVMODEW, dmDriverExtra), &none, sizeof none);
    const BOOL merged = OptMergeIncomingDevmode(ctx, reinterpret_cast<const DEVMODEW*>(copy), cbTaken, flags);
    GlobalFree(copy);
    return merged;
}

}  // namespace

BOOL PrnMergeCallerDevmode(DriverContext* ctx, const DEVMODEW* incoming, size_t cbHeld, uint32_t flags) {
    const BOOL merged = merge_caller_devmode(ctx, incoming, cbHeld, flags);
    // The stored preferences hold the job passwords only sealed.
    if (merged && incoming != nullptr) StgRestoreJobPasswords(ctx);
    return merged;
}

BOOL PrnMergeIncomingDevmode(DriverContext* ctx, const DEVMODEW* incoming, uint32_t flags) {
    size_t cb = 0;
    if (incoming != nullptr) {
        WORD words[2] = {};
        std::memcpy(words, reinterpret_cast<const uint8_t*>(incoming) + offsetof(DEVMODEW, dmSize), sizeof words);
        cb = static_cast<size_t>(words[0]) + words[1];
    }
    return PrnMergeCallerDevmode(ctx, incoming, cb, flags);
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
    // A user size made for a tray the model does not have (the model INI's
    // sizes are the model family's) leaves the source as it was: the source
    // list would show no tray at all. A tray whose unit is not installed is
    // the model's and is taken, as the rules judge it.
    if (OptCheckFeatureChoice(ITEM_dmDefaultSource, tray, ctx) == ITEM_CHECK_FAILED) return 1;
    OptSetItemValue(ctx, ITEM_dmDefaultSource, static_cast<int16_t>(tray));
    return 1;
}

void PrnRegisterCoreVariants(BOOL on) {
    OptSetForeignDevmodeImport(on ? PrnImportCommonBlock : nullptr);
    OptSetContextCreationStep(on ? PrnHandOverInstallIdentity : nullptr);
    PrnResetInstallHandOvers();
    PrnRegisterRestoreVariant(on);
    // The page engine completes decorated UI strings and runs the built-in
    // functions that rule actions name.
    StgSetUiStringExpander(on ? PgExpandUiString : nullptr);
    MdlSetBuiltInFunctionRunner(on ? PgRunBuiltInFuncForRule : nullptr);
    // The modules' page halves.
    OptSetExtensionModuleTable(on ? FmGetInterfaceModuleTable() : nullptr);
}
