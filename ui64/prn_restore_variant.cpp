// The interface library's variant of the shared restore-file engine: the
// user is warned when a file does not fit the driver or a locked setting
// differs (after the settings mutex is released, never while it is held),
// stamp transfers leave the stamp pattern items alone unless they already
// carry the stamp class, and a plain import keeps qdmAdjustMode, brings the
// job-control component in line and merges through this library's merge.
// Registered with the core at process attach (PrnRegisterCoreVariants).

#include "prn_sheets.h"
#include "settings/stg_restore.h"

namespace {

// Job-field masks of the import's synchronisation.
constexpr uint32_t kUserCodeMask = 0x1;

void warn_user(DriverContext* ctx, uint16_t stringId, const WCHAR* file) {
    MessageBoxRequest request{};
    request.messageId = stringId;
    request.captionId = 0;
    request.icon = MB_ICONWARNING;
    request.buttons = MB_OK;
    request.argumentKind = MSG_ARG_TEXT;
    request.argument = file;
    PgShowFormattedMessage(ctx, &request, nullptr);
}

void sync_job_control(DriverContext* ctx) {
    PrnJobControlConnect(ctx);
    PrnFetchJobItems(ctx, kUserCodeMask);
    PrnSendJobItems(ctx, JOB_MASK_IDENTITY);
    PrnJobControlDisconnect(ctx);
}

BOOL merge(DriverContext* ctx, const DEVMODEW* incoming, uint32_t flags) {
    return PrnMergeIncomingDevmode(ctx, incoming, flags);
}

const StgRestoreVariant kVariant = {
    warn_user,         // pfnWarn
    FALSE,             // markStampWorkItems
    TRUE,              // keepAdjustMode
    sync_job_control,  // pfnBeforeMerge
    merge,             // pfnMerge
};

}  // namespace

void PrnRegisterRestoreVariant(BOOL on) { StgSetRestoreVariant(on ? &kVariant : nullptr); }
