// The full merge of an incoming device mode into the context's current
// one: the private part when it belongs to this model (converted from an
// older minor version), the public fields through the public merge, and the
// stored settings, plug-in query and rule pass that the merge flags ask for.
//
// The incoming device mode is outside input: its sizes are checked before a
// byte of it is read, and it reaches the current device mode only through a
// scratch copy of the current one (OptCopyDevmodeSameDriver). Writes the
// context's current block and the work area's merge-flag word. In the
// interface library the merge adds that library's steps: its foreign
// common-block import (registered at its attach), the lock data on every
// platform and the job-control fields of a prompted merge. The lock data,
// section and user-size loads and the plug-in query take the settings
// mutex themselves; nothing else here locks.

#include <atomic>
#include <cstring>
#include <iterator>

#include "core_flavour.h"
#include "model/mdl_query.h"
#include "option/opt_checks.h"
#include "option/opt_devmode.h"
#include "option/opt_modules.h"
#include "option/opt_park.h"
#include "option/opt_private_devmode.h"
#include "option/opt_public_devmode.h"
#include "settings/settings.h"
#include "settings/stg_job_control.h"
#include "settings/stg_plugins.h"
#include "settings/stg_restore.h"
#include "settings/stg_user_data.h"
#include "settings/stg_user_lists.h"
#include "windows.h"

namespace {

// The public fields up to dmDriverExtra, the least a device mode must hold.
constexpr size_t kMinimumPublic = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);
// Bits 0 and 1 of the support-function word: job-complete and job-error
// notices.
constexpr uint32_t kNoticeBits = 0x3;

// The job-control fields the interface library reads into a prompted merge:
// the user code and the identity fields.
constexpr uint32_t kPromptJobFields = 0x389F;

// qdmPrnMethod of locked print: the job is held at the printer until its
// password is typed there.
constexpr int64_t kPrintMethodLocked = 1;

// The interface library's foreign import (null: none).
std::atomic<OptForeignDevmodeImport> g_foreignImport{nullptr};

// What the private part of the scratch copy becomes.
enum class PrivateFate { Take, Convert, Keep };

uint16_t read_u16(const void* p, size_t at) {
    uint16_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(p) + at, sizeof v);
    return v;
}

// The incoming device mode's sizes and version, as the copy checks them:
// false when the copy would refuse it as a whole.
bool incoming_usable(const DEVMODEW* in, size_t cb) {
    if (cb < kMinimumPublic) return false;
    const size_t cbPublic = read_u16(in, offsetof(DEVMODEW, dmSize));
    const size_t cbPrivate = read_u16(in, offsetof(DEVMODEW, dmDriverExtra));
    if (cbPublic < kMinimumPublic || cbPublic + cbPrivate > cb) return false;
    return OptSpecVersionOfDevmode(in) != 0;
}

PrivateFate classify(const DEVMODEW* scratch, const DriverContext* ctx) {
    if (OptIsPrivateDevmodeValid(scratch, DEVMODE_FULL_SIZE, ctx)) return PrivateFate::Take;
    if (!OptIsPrivateDevmodeConvertible(scratch, DEVMODE_FULL_SIZE, ctx)) return PrivateFate::Keep;
    switch (StgCompareDevmodeVersion(scratch, ctx)) {
        case 0:
            return PrivateFate::Take;
        case 1:
            return PrivateFate::Convert;
        default:
            return PrivateFate::Keep;
    }
}

// The version steps run on the context's values: the current device mode
// is saved, the scratch copy converted in its place and copied back, and
// the current one restored. false when the save buffer cannot be had.
bool convert_scratch(DriverContext* ctx, uint8_t* scratch) {
    auto* saved = static_cast<uint8_t*>(OptAllocZeroed(DEVMODE_FULL_SIZE));
    if (saved == nullptr) return false;
    std::memcpy(saved, ctx->values, DEVMODE_FULL_SIZE);
    std::memcpy(ctx->values, scratch, DEVMODE_FULL_SIZE);
    StgUpgradeDevmode(reinterpret_cast<const DEVMODEW*>(ctx->values), ctx);
    std::memcpy(scratch, ctx->values, DEVMODE_FULL_SIZE);
    std::memcpy(ctx->values, saved, DEVMODE_FULL_SIZE);
    GlobalFree(saved);
    return true;
}

// The bytes of the current private part that describe this process and
// this machine, kept across the replacement of the private part.
struct KeptBytes {
    uint8_t env[11];
    uint8_t lockPrnMethod;
    uint32_t frontFunc;
    uint32_t supportFunc;
};

// The eleven environment bytes that never come from another device mode:
// raw getter and setter of each.
struct EnvAccess {
    uint8_t (*get)(const DEVMODEW*);
    void (*set)(DEVMODEW*, uint32_t);
};
const EnvAccess kEnvBytes[] = {
    {OptGetDmEnvCallSrc, OptSetDmEnvCallSrc},
    {OptGetDmEnvOSKind, OptSetDmEnvOSKind},
    {OptGetDmEnvBatchInst, OptSetDmEnvBatchInst},
    {OptGetDmEnvPrintLog, OptSetDmEnvPrintLog},
    {OptGetDmEnvBiDirect, OptSetDmEnvBiDirect},
    {OptGetDmEnvNoPermission, OptSetDmEnvNoPermission},
    {OptGetDmEnvServerClientMode, OptSetDmEnvServerClientMode},
    {OptGetDmEnvPropertyType, OptSetDmEnvPropertyType},
    {OptGetDmEnvTSE, OptSetDmEnvTSE},
    {OptGetDmEnvAdmin, OptSetDmEnvAdmin},
    {OptGetDmEnvBidiFunc, OptSetDmEnvBidiFunc},
};
static_assert(std::size(kEnvBytes) == std::size(KeptBytes{}.env));

KeptBytes keep_bytes(const DEVMODEW* dm) {
    KeptBytes k{};
    for (size_t i = 0; i < std::size(kEnvBytes); ++i) k.env[i] = kEnvBytes[i].get(dm);
    k.lockPrnMethod = OptGetDmLockPrnMethod(dm);
    k.frontFunc = OptGetDmFrontFunc(dm);
    k.supportFunc = OptGetDmSupportFunc2Bits(dm);
    return k;
}

void put_back_bytes(DriverContext* ctx, DEVMODEW* dm, const KeptBytes& k, uint32_t flags) {
    for (size_t i = 0; i < std::size(kEnvBytes); ++i) kEnvBytes[i].set(dm, k.env[i]);
    if (OptIsPrintTypeLocked(ctx) && OptGetItemValue(ctx, ITEM_qdmFunc2SelectPreviewFlag, nullptr) == 0 &&
        (flags & MERGE_FLAG_TAKE_PRINT_METHOD) == 0)
        OptSetDmLockPrnMethod(dm, k.lockPrnMethod);
    OptSetDmFrontFunc(dm, k.frontFunc);
    if (flags & MERGE_FLAG_KEEP_NOTICES) {
        OptSetDmJobCompleteNotice(dm, k.supportFunc & kNoticeBits);
        OptSetDmJobErrorNotice(dm, k.supportFunc & kNoticeBits);
    }
}

// The bits the model forces, and the image-form job reset.
void apply_model_bits(DriverContext* ctx, uint32_t flags) {
    OptSetItemValue(ctx, ITEM_qdmQualityFuncTextBitmapSupport,
                    MdlGetFeatureDefault(ITEM_qdmQualityFuncTextBitmapSupport, ctx) != 0 ? 1 : 0);
    if (MdlGetFeatureDefault(ITEM_wdmCustomFunc1, ctx) != 0) OptSetItemValue(ctx, ITEM_qdmHidden2Func7, 1);
    if ((flags & MERGE_FLAG_IMAGE_FORM_JOB) && OptGetItemValue(ctx, ITEM_wdmImageFormJob, nullptr) != 0) {
        OptSetItemValue(ctx, ITEM_qdmFuncSelectScale, 0);
        OptSetItemValue(ctx, ITEM_qdmOutPaperSize, OUT_PAPER_SAME);
        OptSetItemValue(ctx, ITEM_qdmExtOutput2A4Fit, 0);
    }
}

void load_lock_data(DriverContext* ctx) {
    StgLoadLockData(ctx->printer, ctx);
    if (!StgIsClientConnection(ctx)) return;
    OptBroadcastModuleEvent(ctx, OPT_EVENT_APPLY_RESOLUTION_LOCK, nullptr);
    OptBroadcastModuleEvent(ctx, OPT_EVENT_APPLY_LOCKS, nullptr);
}

// The device-mode items stored in the settings INI (the job type among
// them), loaded again by a merge with the lock flags over the device mode
// it merged. Only the user's own settings INI is read: one every user of
// the machine shares holds the last user's picks, which are not this
// user's. A device mode asking for locked print stays locked whatever the
// user's own INI says: such a job never prints openly.
void reload_devmode_section(DriverContext* ctx) {
    if (!OptIsSettingsIniPerUser(ctx)) return;
    const int64_t method = OptGetItemValue(ctx, ITEM_qdmPrnMethod, nullptr);
    StgLoadSection(ctx->printer, ctx, VALUE_SECTION_DEVMODE, 0);
    if (method == kPrintMethodLocked) OptSetItemValue(ctx, ITEM_qdmPrnMethod, method);
}

// The last step without a public-field synchronisation: a user paper is
// selected as the source user size, and the output geometry re-derived.
void follow_user_paper(DriverContext* ctx) {
    const int32_t paper = OptValueAsI32(OptGetItemValue(ctx, ITEM_dmPaperSize, nullptr));
    if (OptIsUserPaperCode(paper, ctx)) {
        StgLoadAllFreeSizes(ctx);
        const uint32_t index = StgIndexFromPaperCode(paper, ctx);
        StgCacheCustomPaper(ctx, paper, index);
        StgSelectSrcFreeSize(ctx, index);
    }
    const int32_t output = OptValueAsI32(OptGetItemValue(ctx, ITEM_qdmOutPaperSize, nullptr));
    OptSetOutputPaperGeometry(static_cast<int16_t>(output), ITEM_qdmOutPaperSize, ctx, nullptr);
}

}  // namespace

void OptSetForeignDevmodeImport(OptForeignDevmodeImport import) { g_foreignImport.store(import); }

BOOL OptMergeIncomingDevmode(DriverContext* ctx, const DEVMODEW* incoming, size_t cbIncoming, uint32_t flags) {
    if (ctx == nullptr || ctx->values == nullptr || ctx->work == nullptr) return FALSE;
    if ((flags & (MERGE_FLAG_ENABLE | MERGE_FLAG_ENABLE_ALT)) == 0) return TRUE;
    if (incoming != nullptr && !incoming_usable(incoming, cbIncoming)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }

    ctx->work->mergeFlags = flags;
    if ((flags & MERGE_FLAG_NO_RESOLUTION) == 0)
        OptSetItemValue(ctx, ITEM_wdmCtrlWorkPrompt, (flags & MERGE_FLAG_PROMPT) ? 1 : 0);

    auto* scratch = static_cast<uint8_t*>(OptAllocZeroed(DEVMODE_FULL_SIZE));
    if (scratch == nullptr) return FALSE;
    std::memcpy(scratch, ctx->values, DEVMODE_FULL_SIZE);
    auto* S = reinterpret_cast<DEVMODEW*>(scratch);
    auto* current = reinterpret_cast<DEVMODEW*>(ctx->values);

    if (incoming != nullptr) {
        // -1 here only means the private part was foreign: the public part
        // is in the copy (the refusals as a whole were ruled out above).
        OptCopyDevmodeSameDriver(incoming, cbIncoming, S, DEVMODE_FULL_SIZE);
        PrivateFate fate = classify(S, ctx);
        if (fate == PrivateFate::Convert) {
            if (!convert_scratch(ctx, scratch)) {
                GlobalFree(scratch);
                return FALSE;
            }
            fate = PrivateFate::Take;
        }
        if (fate == PrivateFate::Keep)
            std::memcpy(scratch + PUBLIC_DEVMODE_SIZE, ctx->values + PUBLIC_DEVMODE_SIZE, PRIVATE_DEVMODE_SIZE);
    }
    const bool interfaceLib = CoreGetFlavour() == CoreFlavour::Interface;
    const OptForeignDevmodeImport import = g_foreignImport.load();
    if (interfaceLib && import != nullptr) {
        import(ctx, S);
        if (ctx->work->mergeFlags & MERGE_FLAG_CLAMP_SCALE) flags |= MERGE_FLAG_CLAMP_SCALE;
    }

    const KeptBytes kept = keep_bytes(current);
    std::memcpy(ctx->values + PUBLIC_DEVMODE_SIZE, scratch + PUBLIC_DEVMODE_SIZE, PRIVATE_DEVMODE_SIZE);
    OptWriteSectionOffsets(ctx->values);
    put_back_bytes(ctx, current, kept, flags);
    apply_model_bits(ctx, flags);
    // The renderer and the interface library load the lock data on every
    // platform; the renderer leaves the companion-application bytes as they
    // are.
    const bool renderer = CoreGetFlavour() == CoreFlavour::Renderer;
    if ((flags & MERGE_MASK_LOCKS) && (renderer || interfaceLib || !StgIsWin9x())) load_lock_data(ctx);

    OptMergePublicDevmode(current, S, DEVMODE_FULL_SIZE, ctx);
    if (!renderer) {
        OptSetEnvJBInstalled(ctx, StgIsCompanionAppInstalled(COMPANION_APP_JOB_BINDER, ctx) ? 1 : 0);
        OptSetEnvGAInstalled(ctx, StgIsCompanionAppInstalled(COMPANION_APP_PREVIEW, ctx) ? 1 : 0);
    }
    if (interfaceLib && (flags & MERGE_FLAG_PROMPT)) StgReadJobFields(ctx, kPromptJobFields);
    if ((flags & MERGE_FLAG_NO_RESOLUTION) == 0 && (flags & MERGE_MASK_LOCKS)) reload_devmode_section(ctx);
    StgLoadUserCodeIfEnabled(ctx);
    if (flags & MERGE_MASK_PLUGINS) StgQueryUiControlPlugins(ctx);
    OptApplyPublicDevmodeToItems(current, S, DEVMODE_FULL_SIZE, ctx);
    // A setting an administrator locked keeps its locked value whatever the
    // incoming public fields asked for, in every merge.
    if (OptIsAnySettingLocked(ctx) && (renderer || interfaceLib || !StgIsWin9x())) StgLoadLockData(ctx->printer, ctx);

    ModuleEventMerged merged = {flags};
    OptBroadcastModuleEvent(ctx, OPT_EVENT_MERGED, &merged);
    OptSetItemValue(ctx, ITEM_qdmExtOutputEMFSpool, 1);
    OptSetItemValue(ctx, ITEM_wdmUIStart, 0);
    if (flags & MERGE_MASK_RULES) OptApplyRulesForAllItems(ctx);

    if (flags & (MERGE_FLAG_CLAMP_SCALE | MERGE_FLAG_PROMPT)) {
        OptSyncDevmodeAndItems(current, ctx, 2);
    } else {
        follow_user_paper(ctx);
        // The media item is what prints: a media type the public field took
        // but the model does not offer fell back in the item's validation
        // (or a rule moved it), and the field names the item's media again.
        OptSyncDmMediaType(current, ctx);
    }

    GlobalFree(scratch);
    return TRUE;
}
