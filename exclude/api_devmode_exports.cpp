// Device-mode retrieval and the quality data of the driver information
// interface: QUMADrvGetDevmode, QUMADrvGetDevmodeEx, QUMADrvSaveQualityData,
// QUMADrvRestoreQualityData, and the steps they share with the status
// commands (the device-mode state reset, the user quality colours, the
// environment refresh).
//
// Each device-mode call reopens the printer and closes it again. Every
// operation changes the session's current settings for good. Files: the
// settings INI and printer data are read by the stored-settings start; flag
// 0x10 reads the flags INI and asks the printer through the bidirectional
// module; the current-settings operation writes the interface's own quality
// list (index 128) when that list is selected. No lock of its own.

#include <cstddef>
#include <climits>
#include <cstring>
#include <iterator>

#include "api.h"
#include "core_process.h"
#include "model/mdl_query.h"
#include "option/opt_devmode.h"
#include "option/opt_helpers.h"
#include "option/opt_private_devmode.h"
#include "option/opt_public_devmode.h"
#include "option/opt_undo.h"
#include "settings/settings.h"
#include "settings/stg_bidi_flags.h"
#include "settings/stg_bidi_query.h"
#include "settings/stg_default_restore.h"
#include "settings/stg_restore.h"
#include "settings/stg_user_lists.h"

namespace {

constexpr uint32_t kPendingDevmodeReset = 0x4000000;  // the pending-update bit the reset clears
constexpr int32_t kLevelUserColours = 6;               // below it, driver defaults reload the user colours
constexpr int32_t kLevelPrintNotification = 10;
constexpr int32_t kLevelPresetRefresh = 11;
constexpr int64_t kUserQualityFirst = 32;  // qdmUserPrintMacro of the user quality lists 0..7
constexpr int64_t kUserQualityLast = 39;
constexpr int32_t kApiQualityListIndex = 128;
constexpr int64_t kLowResolution = 600;
constexpr int64_t kLowResolutionBoth = 3;
constexpr int32_t kSyncKindCurrent = 3;
// The session's last error while the device query runs: no code of the interface.
constexpr int32_t kErrorNotRecorded = INT32_MIN;

DEVMODEW* context_devmode(DriverContext* ctx) { return reinterpret_cast<DEVMODEW*>(OptGetValueBlock(ctx)); }
int64_t value_of(DriverContext* ctx, uint16_t id) { return OptGetItemValue(ctx, id, nullptr); }

// The optional steps of flags 0x20 and 0x40, each from its level on.
void run_optional_queries(DriverContext* ctx, int32_t flags) {
    const int level = ApiGetCurrentLevel();
    if (level >= kLevelPrintNotification && (flags & API_DEVMODE_PRINT_NOTIFICATION) != 0)
        OptQueryPrintNotification(ctx, PRINT_NOTIFY_CAPABILITY_ONLY);
    if (level >= kLevelPresetRefresh && (flags & API_DEVMODE_PRESET_REFRESH) != 0) StgRefreshPresetList(ctx, nullptr);
}

// Flag 0x10: the flags INI's device items when its "BidiFlag" is set, then
// the printer asked without user interface; its default trays on success.
// A failed query leaves its mapped error (200, 201, 202) and the call goes
// on. The query records the errors of its own run; for a query refused before
// the run (a printer without bidirectional support, a device that cannot be
// opened) the error it met is mapped here.
void run_device_query(DriverContext* ctx, int32_t flags) {
    if ((flags & API_DEVMODE_DEVICE_QUERY) == 0) return;
    if (StgGetFlagsIniBidiFlag(ctx)) StgLoadFlagsIni(ctx);
    const ApiSession* session = OptGetApiSession(ctx);
    const int32_t before = session != nullptr ? session->lastError : QUMA_ERR_NONE;
    OptSetApiLastError(ctx, kErrorNotRecorded);
    SetLastError(ERROR_SUCCESS);
    const BOOL ok = StgQueryDeviceNoUi(ctx);
    const DWORD error = GetLastError();
    if (ok) StgApplyDefaultTrays(ctx);
    if (session == nullptr || session->lastError != kErrorNotRecorded) return;
    OptSetApiLastError(ctx, before);
    if (!ok) ApiSetLastError(ctx, StgMapBidiError(error));
}

// Operation 1: the printer's defaults.
void printer_defaults(DriverContext* ctx, int32_t flags) {
    ApiSetLastError(ctx, QUMA_ERR_NONE);
    const BOOL locked = OptIsFeatureBuilt(ctx, 2, 0) && OptIsDefaultLocked(ctx);
    if (locked) {
        StgSyncLockDefaults(ctx);
    } else {
        OptInitDevmodeFromModel(ctx);
        ApiRefreshDevmodeEnvironment(ctx);
        ApiResetDevmodeState(ctx, flags);
        StgFreeContextFontLists(ctx);
        StgStartContextSettings(ctx);
    }
    run_device_query(ctx, flags);
    run_optional_queries(ctx, flags);
    if (locked) return;
    StgLoadSettings(ctx->printer, 1, ctx);
    ApiReadJobFields(ctx, API_JOB_FIELDS_DEVMODE);
    StgApplyLocaleDefaults(ctx);
    if (ctx->model != nullptr && ctx->model->slots[MODEL_SLOT_DRIVER_TYPE].number == 1 && ctx->work != nullptr)
        OptSetItemValue(ctx, ITEM_dmPaperSize, ctx->work->localePaperDefault);
    ApiMergeKeepingFinishing(ctx, nullptr);
}

// Operation 2: the driver's defaults, on a value block built afresh. 0 when
// the new block cannot be had (the old one stays).
BOOL driver_defaults(DriverContext* ctx, int32_t flags) {
    ApiSetLastError(ctx, QUMA_ERR_NONE);
    uint8_t* fresh = OptBuildValueBlock(ctx, 0);
    if (fresh == nullptr) return FALSE;
    StgFreeContextFontLists(ctx);
    GlobalFree(ctx->values);
    ctx->values = fresh;
    StgStartContextSettings(ctx);
    ApiResetDevmodeState(ctx, flags);
    run_device_query(ctx, flags);
    run_optional_queries(ctx, flags);
    ApiResetShiftItemsIfUnsupported(ctx);
    ApiEnsureMarginItems(ctx);
    ApiReadJobFields(ctx, API_JOB_FIELDS_DEVMODE);
    OptSetEnvTSE(ctx, StgQueryTerminalServer(ctx->printer) ? 1 : 0);
    OptSetEnvAdmin(ctx, StgCheckAdministratorAccess() ? 1 : 0);
    ApiMergeKeepingFinishing(ctx, nullptr);
    return TRUE;
}

// Operation 4: the current settings.
void current_settings(DriverContext* ctx, int32_t flags) {
    ApiResetDevmodeState(ctx, flags);
    run_optional_queries(ctx, flags);
    if (ApiGetResolutionKind(ctx) == 1) ApiRunResolutionTransacts(ctx);
    if (ApiNeedsLowResolution(ctx)) {
        OptSetItemValue(ctx, ITEM_qdmDstResolutionW, kLowResolution);
        OptSetItemValue(ctx, ITEM_qdmDstResolutionH, kLowResolution);
        OptSetItemValue(ctx, ITEM_qdmDstResolutionBoth, kLowResolutionBoth);
        OptSyncDevmodeAndItems(context_devmode(ctx), ctx, kSyncKindCurrent);
    }
    ApiMergeKeepingFinishing(ctx, nullptr);
    if (ApiIsOwnQualityListSelected(ctx)) StgExportQualityByIndex(ctx, kApiQualityListIndex);
}

// The device mode into out (when given), naming the printer; its size.
int32_t hand_out(DriverContext* ctx, void* out) {
    if (out != nullptr) {
        std::memcpy(out, OptGetValueBlock(ctx), OptGetDevmodeSize());
        OptWriteHandedOutDeviceName(ctx, out);
    }
    return static_cast<int32_t>(OptGetDevmodeSize());
}

// The address of an item's value in a saved value block, found through the
// section offsets the block stores at bytes 361, 363 and 365; null for
// section 0 or a value that would not lie wholly inside the block.
const uint8_t* saved_item_address(const uint8_t* block, const ItemRecord* item) {
    const uint32_t section = ItemTypeSection(item->type);
    if (section == VALUE_SECTION_NONE) return nullptr;
    uint16_t offset = 0;
    std::memcpy(&offset, block + BLOCK_SECTION_OFFSETS_AT + (section - 1) * sizeof(uint16_t), sizeof offset);
    uint32_t width = ItemTypeWidth(item->type);
    const uint32_t kind = ItemTypeKind(item->type);
    if (ItemKindIsBit(kind)) width = ItemKindBitByte(kind) + 1;
    const uint64_t at = static_cast<uint64_t>(offset) + item->offset;
    if (width == 0 || at + width > OptGetValueBlockSize()) return nullptr;
    return block + at;
}

// Writes an item back from the saved block: numbers as read there, texts and
// bytes copied from there.
void restore_item(DriverContext* ctx, ItemRecord* item, const uint8_t* block) {
    const uint8_t* p = saved_item_address(block, item);
    if (p == nullptr || OptGetItemAddress(ctx, item) == nullptr) return;
    const uint32_t kind = ItemTypeKind(item->type);
    int64_t value = 0;
    if (ItemKindIsText(kind) || ItemKindIsBytes(kind)) {
        value = OptBytesAsValue(p);
    } else if (ItemKindIsBit(kind)) {
        value = (p[ItemKindBitByte(kind)] >> ItemKindBitInByte(kind)) & 1;
    } else {
        // The typed read of the option model at the saved address: a record
        // whose section is the current block's own gives the same reading.
        uint8_t bytes[4] = {};
        std::memcpy(bytes, p, ItemTypeWidth(item->type) < sizeof bytes ? ItemTypeWidth(item->type) : sizeof bytes);
        switch (kind) {
            case ITEM_KIND_I8: value = static_cast<int8_t>(bytes[0]); break;
            case ITEM_KIND_U8: value = bytes[0]; break;
            case ITEM_KIND_I16: {
                int16_t v;
                std::memcpy(&v, bytes, 2);
                value = v;
                break;
            }
            case ITEM_KIND_U16: {
                uint16_t v;
                std::memcpy(&v, bytes, 2);
                value = v;
                break;
            }
            default: {
                uint32_t v;
                std::memcpy(&v, bytes, 4);
                value = v;
                break;
            }
        }
    }
    OptWriteItem(ctx, item, value);
}

}  // namespace

// ---------------------------------------------------------------- shared steps

void ApiResetDevmodeState(DriverContext* ctx, int32_t flags) {
    OptSetItemValue(ctx, ITEM_qdmUIModeChange, 0);
    OptClearPresentUIMode(ctx);
    OptClearPendingUpdates(ctx, kPendingDevmodeReset);
    if ((flags & API_DEVMODE_CURRENT) == 0) {
        if ((flags & API_DEVMODE_PRINTER_DEFAULTS) != 0) {
            OptSetItemValue(ctx, ITEM_qdmUseUserMacro, 0);
            OptSetItemValue(ctx, ITEM_qdmUserPrintMacro, 0);
        } else if ((flags & API_DEVMODE_DRIVER_DEFAULTS) != 0 && ApiGetCurrentLevel() < kLevelUserColours) {
            ApiReloadUserQualityColours(ctx);
        }
    }
    ApiRunPaperStep(ctx, 1);
}

void ApiReloadUserQualityColours(DriverContext* ctx) {
    const int64_t list = value_of(ctx, ITEM_qdmUserPrintMacro);
    if (value_of(ctx, ITEM_qdmUseUserMacro) != 1 || list < kUserQualityFirst || list > kUserQualityLast) return;
    static constexpr uint16_t kPlanes[] = {ITEM_qdmPlaneUseCMYKCyan, ITEM_qdmPlaneUseCMYKMagenta,
                                           ITEM_qdmPlaneUseCMYKYellow, ITEM_qdmPlaneUseCMYKBlack};
    int64_t planes[std::size(kPlanes)] = {};
    OptPushUndo(ctx);
    StgImportQualityByIndex(ctx, static_cast<int32_t>(list - kUserQualityFirst));
    for (size_t i = 0; i < std::size(kPlanes); ++i) planes[i] = value_of(ctx, kPlanes[i]);
    OptPopUndo(ctx, 1);
    for (size_t i = 0; i < std::size(kPlanes); ++i) OptSetItemValue(ctx, kPlanes[i], planes[i]);
}

void ApiRefreshDevmodeEnvironment(DriverContext* ctx) { ApiSetOsKindItem(ctx); }

int32_t ApiFillDevmode(DriverContext* ctx, int32_t flags, void* out) {
    if (ctx == nullptr || ctx->work == nullptr || OptGetValueBlock(ctx) == nullptr) return -1;
    const int64_t uiMode = value_of(ctx, ITEM_qdmUIModeChange);
    ctx->work->chaptersPrepared = 0;
    if ((flags & API_DEVMODE_PRINTER_DEFAULTS) != 0) {
        printer_defaults(ctx, flags);
    } else if ((flags & API_DEVMODE_DRIVER_DEFAULTS) != 0) {
        if (!driver_defaults(ctx, flags)) {
            ApiSetLastError(ctx, QUMA_ERR_PRINTER);
            return -1;
        }
    } else if ((flags & API_DEVMODE_CURRENT) != 0) {
        current_settings(ctx, flags);
    } else {
        ApiSetLastError(ctx, QUMA_ERR_NO_OPERATION);
        return -1;
    }
    OptSetItemValue(ctx, ITEM_qdmUIModeChange, uiMode);
    return hand_out(ctx, out);
}

int32_t ApiMergeCallerDevmode(DriverContext* ctx, const DEVMODEW* devmodeIn, void* out) {
    if (ctx == nullptr || ctx->work == nullptr || OptGetValueBlock(ctx) == nullptr) return -1;
    ctx->work->chaptersPrepared = 0;
    if (devmodeIn == nullptr) {
        ApiSetLastError(ctx, QUMA_ERR_NO_RECORD);
        return -1;
    }
    // The caller's user paper, read before the merge (only from a record
    // long enough to hold the paper fields).
    const BOOL userPaper = ApiHasUserPaper(devmodeIn);
    const short length = userPaper ? devmodeIn->dmPaperLength : 0;
    const short width = userPaper ? devmodeIn->dmPaperWidth : 0;
    ApiMergeKeepingFinishing(ctx, devmodeIn);
    const int64_t uiMode = value_of(ctx, ITEM_qdmUIModeChange);
    ApiResetDevmodeState(ctx, API_DEVMODE_MERGE);
    // The reset's paper step derives the paper from dmPaperSize again; the
    // merged user paper is put back so that the final merge keeps it.
    if (userPaper) {
        ApiPutBackUserPaper(ctx, length, width);
        ApiRefreshPaperGeometry(ctx);
    }
    ApiResetShiftItemsIfUnsupported(ctx);
    ApiEnsureMarginItems(ctx);
    ApiReadJobFields(ctx, API_JOB_FIELDS_DEVMODE);
    ApiMergeKeepingFinishing(ctx, nullptr);
    OptSetItemValue(ctx, ITEM_qdmUIModeChange, uiMode);
    return hand_out(ctx, out);
}

// ---------------------------------------------------------------- exports

namespace {

// An operation of QUMADrvGetDevmode on a session whose call is in progress.
int get_devmode(DriverContext* ctx, int flags, void* devmodeOut) {
    const HANDLE outer = ctx->printer;
    HANDLE printer = nullptr;
    if (!ApiReopenPrinter(ctx, &printer, nullptr)) {
        ApiSetLastError(ctx, QUMA_ERR_PRINTER);
        return -1;
    }
    const int32_t rc = ApiFillDevmode(ctx, flags, devmodeOut);
    ApiClosePrinter(ctx, printer, outer);
    return rc;
}

// The caller's device mode copied into a block of its own: the caller's may
// lie at any address, so only its sizes are read there, byte-wise, and the
// merge reads the aligned copy, which holds dmSize + dmDriverExtra bytes
// (at least the header up to dmDriverExtra, which the sizes were read from).
// Null when memory runs out; *cb the bytes copied.
DEVMODEW* copy_caller_devmode(const void* devmode, size_t* cb) {
    constexpr size_t kSizesEnd = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);
    const uint8_t* in = static_cast<const uint8_t*>(devmode);
    WORD size = 0, extra = 0;
    std::memcpy(&size, in + offsetof(DEVMODEW, dmSize), sizeof size);
    std::memcpy(&extra, in + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
    const size_t total = static_cast<size_t>(size) + extra;
    *cb = total < kSizesEnd ? kSizesEnd : total;
    DEVMODEW* copy = static_cast<DEVMODEW*>(GlobalAlloc(GMEM_FIXED, *cb));
    if (copy != nullptr) std::memcpy(copy, in, *cb);
    return copy;
}

}  // namespace

QUMA_EXPORT int QUMADrvGetDevmode(int handle, int flags, void* devmodeOut) {
    ApiSessionCall call(handle);
    DriverContext* ctx = call.context();
    if (ctx == nullptr) return -1;
    return get_devmode(ctx, flags, devmodeOut);
}

QUMA_EXPORT int QUMADrvGetDevmodeEx(int handle, int flags, void* devmodeOut, const void* devmodeIn) {
    constexpr int kOperations = API_DEVMODE_PRINTER_DEFAULTS | API_DEVMODE_DRIVER_DEFAULTS | API_DEVMODE_CURRENT;
    ApiSessionCall call(handle);
    DriverContext* ctx = call.context();
    if (ctx == nullptr) return -1;
    if ((flags & kOperations) != 0) return get_devmode(ctx, flags, devmodeOut);
    if (flags != API_DEVMODE_MERGE) {
        ApiSetLastError(ctx, QUMA_ERR_NO_OPERATION);
        return -1;
    }
    const HANDLE outer = ctx->printer;
    HANDLE printer = nullptr;
    if (!ApiReopenPrinter(ctx, &printer, nullptr)) {
        ApiSetLastError(ctx, QUMA_ERR_PRINTER);
        return -1;
    }
    size_t cb = 0;
    DEVMODEW* copy = devmodeIn != nullptr ? copy_caller_devmode(devmodeIn, &cb) : nullptr;
    int32_t rc = -1;
    if (devmodeIn != nullptr && copy == nullptr)
        ApiSetLastError(ctx, QUMA_ERR_PRINTER);
    else
        rc = ApiMergeCallerDevmode(ctx, copy, devmodeOut);
    if (copy != nullptr) GlobalFree(copy);
    ApiClosePrinter(ctx, printer, outer);
    return rc;
}

QUMA_EXPORT int QUMADrvSaveQualityData(int handle) {
    ApiSessionCall call(handle);
    DriverContext* ctx = call.context();
    ApiSession* session = OptGetApiSession(ctx);
    if (session == nullptr || session->savedValues == nullptr || OptGetValueBlock(ctx) == nullptr) return 0;
    std::memcpy(session->savedValues, OptGetValueBlock(ctx), OptGetValueBlockSize());
    return 1;
}

QUMA_EXPORT int QUMADrvRestoreQualityData(int handle) {
    ApiSessionCall call(handle);
    DriverContext* ctx = call.context();
    const ApiSession* session = OptGetApiSession(ctx);
    if (session == nullptr || session->savedValues == nullptr || ctx->items == nullptr || ctx->items->rows == nullptr)
        return 0;
    const uint8_t* saved = session->savedValues;
    for (uint16_t i = 0; i < ctx->items->count; ++i) {
        ItemRecord* item = &ctx->items->rows[i];
        if ((item->flags & ITEM_IN_QUALITY_LIST_MASK) != 0) restore_item(ctx, item, saved);
    }
    for (uint16_t id : {static_cast<uint16_t>(ITEM_qdmPrintMacro), static_cast<uint16_t>(ITEM_qdmBalanceMacro),
                        static_cast<uint16_t>(ITEM_qdmUseUserMacro)}) {
        ItemRecord* item = OptFindItem(ctx, id);
        if (item != nullptr) restore_item(ctx, item, saved);
    }
    return 1;
}
