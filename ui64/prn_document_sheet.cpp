// The document property sheet's callback: its context from initialisation
// to destruction (kept in the host's UserData), the environment it stamps,
// the merge of the caller's device mode, the pages handed to the page
// engine, and what is written back, sent and saved when the sheet closes.
// Also the installer's locale hand-over and the tray markers both sheets
// read.
//
// Reads the user-code INI of the common settings directory, the flags INI
// and printer data through the shared services; writes the caller's output
// device mode and the settings stores only at destruction after a
// confirmed or committed sheet. Destruction always releases the context
// and its saved values, also when the printer check failed.

#include <cstring>

#include "model/mdl_query.h"
#include "prn_sheets.h"
#include "prn_user_lists.h"
#include "settings/stg_user_data.h"

namespace {

constexpr DWORD kMergeFlagsSheet = 0x2000000;
constexpr DWORD kMergeFlagPrintNotification = 0x400000;
constexpr uint32_t kIdentityWithoutCode = 0x9E;
constexpr uint32_t kPasswordMask = 0x1000;
constexpr uint32_t kUserCodeMask = 0x1;
constexpr DWORD kUserNameNoticeField = 9;
constexpr uint16_t kDuplexPermissionItem = 10014;  // qdmSourceOptionTypeDuplex, a printer-data write test

// The utility answers and the user-code flag the merge must not change.
struct KeptEnvironment {
    BOOL jobBinder;
    BOOL preview;
    uint32_t userCodeGet;
};

void restore_environment(DriverContext* ctx, const KeptEnvironment& kept) {
    OptSetEnvJBInstalled(ctx, kept.jobBinder ? 1 : 0);
    OptSetEnvGAInstalled(ctx, kept.preview ? 1 : 0);
    OptSetEnvUserCodeGet(ctx, kept.userCodeGet);
    OptSetEnvUserCodeDLL(ctx, kept.userCodeGet);
}

void tell_host(PPROPSHEETUI_INFO info) {
    info->Result = 1;
    if (info->pfnComPropSheet != nullptr) info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_RESULT, 0, 1);
}

// The card-authentication item of a prompting sheet.
void refresh_card_authentication(DriverContext* ctx) {
    if ((ctx->work->sheetModeFlags & DM_PROMPT) == 0) return;
    if (OptGetItemValue(ctx, ITEM_qdmPrnFuncAuthenticationMode, nullptr) == 0) return;
    OptSetItemUiValueById(ctx, ITEM_qdmFuncSelectCardAuthentication, PrnQueryCardAuthentication(ctx) ? 1 : 0);
}

void release(DriverContext* ctx, PPROPSHEETUI_INFO info) {
    if (ctx->work != nullptr) {
        ctx->work->sheetInputDevmode = nullptr;
        ctx->work->sheetOutputDevmode = nullptr;
    }
    PrnReleaseContextFor(PRN_CTX_SHEET, ctx);
    info->UserData = 0;
}

LONG initialise(PPROPSHEETUI_INFO info, DOCUMENTPROPERTYHEADER* header, const PRINTER_INFO_2W* record,
                BOOL nameChanged) {
    if (!PrnCallerOutputHoldsDevmode(header)) return -1;
    DriverContext* ctx = PrnCreateContextFor(PRN_CTX_SHEET, header->hPrinter, 0, record);
    if (ctx == nullptr) return -1;
    if (ctx->image == nullptr || ctx->work == nullptr || !MdlModelIsUsable(ctx)) {
        // A model without features or job commands has no page to show: the
        // sheet does not open, so that its OK cannot store a blank setting.
        PrnReleaseContextFor(PRN_CTX_SHEET, ctx);
        SetLastError(ERROR_INVALID_DATA);
        return -1;
    }
    const DWORD fMode = header->fMode;
    ctx->work->sheetModeFlags = fMode;
    PrnCheckContextDevmode(ctx);
    if (nameChanged) PrnFollowPrinterRename(ctx);
    PrnApplyPendingServerLists(ctx);
    if (nameChanged && PrnPreparePrinterSettings(header->hPrinter, 1, record) != TRUE) {
        PrnReleaseContextFor(PRN_CTX_SHEET, ctx);
        return -1;
    }
    PrnTakeInstallerHandOver(ctx);
    PrnRestorePresetList(ctx);
    OptSetEnvTSE(ctx, StgQueryTerminalServer(header->hPrinter) ? 1 : 0);
    OptSetEnvAdmin(ctx, StgIsAdministrator(ctx) ? 1 : 0);

    DWORD mergeFlags = kMergeFlagsSheet;
    if (OptGetItemValue(ctx, ITEM_qdmPresentUIMode, nullptr) == 0) {
        OptQueryPrintNotification(ctx, 1);
        mergeFlags |= kMergeFlagPrintNotification;
    }
    if (OptGetItemValue(ctx, ITEM_qdmServerClientMode, nullptr) != 1 && StgHasFlagsIniBidiFlag(ctx) &&
        StgGetFlagsIniBidiFlag(ctx))
        StgLoadFlagsIni(ctx);
    PrnDecideBidiConfiguration(ctx, nullptr);

    const BOOL traysPending = PrnAreDeviceTraysPending(ctx);
    if (traysPending) {
        PrnApplyDeviceDefaultTrays(ctx);
        ctx->work->sheetSavedValues = static_cast<uint8_t*>(GlobalAlloc(GMEM_FIXED, OptGetValueBlockSize()));
        if (ctx->work->sheetSavedValues == nullptr) {
            PrnReleaseContextFor(PRN_CTX_SHEET, ctx);
            return -1;
        }
    }

    PrnSetDocumentCallEnvironment(ctx, fMode);
    OptSetEnvPropertyType(ctx, 0);
    KeptEnvironment kept{StgIsCompanionAppInstalled(COMPANION_APP_JOB_BINDER, ctx),
                         StgIsCompanionAppInstalled(COMPANION_APP_PREVIEW, ctx), 0};
    OptSetEnvJBInstalled(ctx, kept.jobBinder ? 1 : 0);
    OptSetEnvGAInstalled(ctx, kept.preview ? 1 : 0);
    kept.userCodeGet = OptGetItemValue(ctx, ITEM_qdmUserCodeGet, nullptr) == 1 ? 1 : 0;

    const bool mayWrite = OptGetItemValue(ctx, ITEM_qdmNoPermission, nullptr) == 0;
    if (PrnIsWin2000BeforeSp4()) {
        if (mayWrite && StgWriteItemPrinterData(header->hPrinter, ctx, OptFindItem(ctx, kDuplexPermissionItem)))
            PrnRefreshPresetsAfterPackage(ctx, 0);
    } else if (OptGetItemValue(ctx, ITEM_qdmCallSrc, nullptr) == 1 && mayWrite) {
        PrnRefreshPresetsAfterPackage(ctx, 0);
    }

    if (!PrnMergeCallerDevmode(ctx, header->pdmIn, PrnCallerInputBytes(header), mergeFlags | fMode)) {
        PrnReleaseContextFor(PRN_CTX_SHEET, ctx);  // frees the saved values too
        return -1;
    }
    restore_environment(ctx, kept);
    info->UserData = reinterpret_cast<ULONG_PTR>(ctx);

    refresh_card_authentication(ctx);
    StgApplyLocaleDefaults(ctx);
    if (traysPending) {
        PrnApplyDeviceDefaultTrays(ctx);
        std::memcpy(ctx->work->sheetSavedValues, ctx->values, OptGetValueBlockSize());
    }
    ctx->work->sheetInputDevmode = header->pdmIn;
    ctx->work->sheetOutputDevmode = header->pdmOut;
    ctx->work->sheetHostCallback = reinterpret_cast<void*>(info->pfnComPropSheet);
    ctx->work->sheetHostHandle = info->hComPropSheet;
    ctx->work->sheetCommitted = 0;
    ctx->work->sheetKind = 1;
    ctx->work->acceptFlag = 0;
    if (PgAddSheetPages(ctx, info, PG_SHEET_DOCUMENT) < 0) {
        release(ctx, info);
        return -1;
    }
    return 1;
}

// Destruction after a confirmed sheet: the identity hand-over to the
// job-control component, the write-back, the tray marker and the device
// set-up export.
void finish_confirmed(PPROPSHEETUI_INFO info, DriverContext* ctx, BOOL traysPending) {
    PrnJobControlConnect(ctx);
    PrnSendJobItems(ctx, kIdentityWithoutCode);
    const uint32_t m = PrnGetAuthFieldsMask(ctx, PRN_AUTH_USER | PRN_AUTH_PASSWORD);
    if ((m & PRN_AUTH_USER) == 0) {
        PrnJobControlNotify(ctx, kUserNameNoticeField);
        OptSetItemText(ctx, OptFindItem(ctx, ITEM_wdmAuthenticationUserName), TEXT(""));
    }
    if ((m & PRN_AUTH_PASSWORD) == 0) {
        OptSetItemText(ctx, OptFindItem(ctx, ITEM_wdmAuthenticationPassword), TEXT(""));
        PrnSendJobItems(ctx, kPasswordMask);
    }
    PrnFetchJobItems(ctx, kUserCodeMask);
    PrnJobControlDisconnect(ctx);
    if (ctx->work->sheetModeFlags & (DM_UPDATE | DM_COPY)) PrnWriteBackDevmode(ctx, 3);
    if (traysPending) PrnSetBidiExFlag(ctx);
    if (PrnIsSaveDeviceSetupOn(ctx)) {
        PrnExportDeviceSetupToDefaultRst(ctx);
        StgExportModelText(nullptr, 8, ctx);
    }
    tell_host(info);
}

LONG destroy(PPROPSHEETUI_INFO info, DriverContext* ctx) {
    const BOOL traysPending = PrnAreDeviceTraysPending(ctx);
    if (ctx->work->acceptFlag == 1) {
        finish_confirmed(info, ctx, traysPending);
    } else if (StgIsWin2000OrLater() && ctx->work->sheetCommitted != 0) {
        if (traysPending) PrnSetBidiExFlag(ctx);
        tell_host(info);
    } else if (traysPending) {
        // The values from before the device-default trays go back.
        uint8_t* saved = ctx->work->sheetSavedValues;
        if (saved != nullptr) {
            std::memcpy(ctx->values, saved, OptGetValueBlockSize());
            GlobalFree(saved);
            ctx->work->sheetSavedValues = nullptr;
            PrnWriteBackDevmode(ctx, 3);
        }
        PrnSetBidiExFlag(ctx);
        tell_host(info);
    } else {
        info->Result = 0;
    }
    release(ctx, info);
    return 1;
}

}  // namespace

BOOL PrnAreDeviceTraysPending(DriverContext* ctx) {
    if (ctx == nullptr) return FALSE;
    BOOL bidiOn;
    if (OptGetItemValue(ctx, ITEM_qdmServerClientMode, nullptr) != 1 && StgHasFlagsIniBidiFlag(ctx))
        bidiOn = StgGetFlagsIniBidiFlag(ctx);
    else
        bidiOn = StgIsBidiFlagSet(ctx->printer, ctx);
    return bidiOn && !PrnIsBidiExFlagSet(ctx) ? TRUE : FALSE;
}

void PrnTakeInstallerHandOver(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return;
    WCHAR path[MAX_PATH] = {};
    StgBuildUserCodeIniPath(path, ctx);
    if (path[0] == 0 || !StgFileExists(path)) return;
    WCHAR section[MAX_PATH] = {};
    if (PrnCopyPrinterName(ctx->printer, section, MAX_PATH) == nullptr || section[0] == 0) return;
    const uint8_t done = static_cast<uint8_t>(StgIniReadInt(section, TEXT("QumaInstDone"), -1, path) & 0xFF);
    if (done == 1) {
        const UINT lang = StgIniReadInt(section, TEXT("DispLang"), 0, path);
        OptSetItemUiValueById(ctx, ITEM_qdmLanguageID, lang & 0xFF);
    } else if (done == 0) {
        PrnApplyInstallLocaleDefaults(ctx);
    }
}

LONG PrnRunDocumentSheetReason(PPROPSHEETUI_INFO info, LPARAM lParam, DOCUMENTPROPERTYHEADER* header,
                               const PRINTER_INFO_2W* record, BOOL nameChanged) {
    if (info == nullptr || header == nullptr) return -1;
    if (info->Reason == PROPSHEETUI_REASON_INIT) return initialise(info, header, record, nameChanged);
    auto* ctx = reinterpret_cast<DriverContext*>(info->UserData);
    if (info->Reason <= PROPSHEETUI_REASON_GET_ICON && (ctx == nullptr || ctx->work == nullptr)) return -1;
    if (ctx != nullptr && ctx->work != nullptr) refresh_card_authentication(ctx);
    switch (info->Reason) {
    case PROPSHEETUI_REASON_GET_INFO_HEADER:
        return PrnFillSheetInfoHeader(lParam, header->pszPrinterName);
    case PROPSHEETUI_REASON_DESTROY:
        return destroy(info, ctx);
    case PROPSHEETUI_REASON_SET_RESULT: {
        auto* r = reinterpret_cast<const SETRESULT_INFO*>(lParam);
        if (r != nullptr) info->Result = static_cast<ULONG_PTR>(r->Result);
        return 1;
    }
    case PROPSHEETUI_REASON_GET_ICON:
        return -1;
    default:
        return 1;
    }
}

LONG PrnFillSheetInfoHeader(LPARAM lParam, LPWSTR title) {
    auto* h = reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lParam);
    if (h == nullptr) return -1;
    h->Flags = 6;
    h->pTitle = title;
    h->hInst = PrnGetModuleHandle();
    h->IconID = 64082;  // the sheets' icon
    return 1;
}
