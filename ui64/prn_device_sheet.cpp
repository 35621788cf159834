// The device property sheet's callback and the printer properties: the
// context from initialisation to destruction (the host's UserData), the
// printer queried through its modules, the environment the pages read, and
// what is saved when a confirmed sheet closes. Every reason with a context
// asks the spooler to publish the printer's changed settings.
//
// Writes printer data (the "Permission" test, the device items and font
// lists), the settings INI and the flags INI only at destruction after a
// confirmed sheet; a handle without administrator rights has its writes
// refused by the spooler. Destruction always proceeds, whatever the printer
// check answers.

#include "model/mdl_query.h"
#include "prn_sheets.h"
#include "prn_user_lists.h"

namespace {

constexpr uint32_t kDeviceMergeFlags = 0x400000A;
constexpr uint32_t kNetworkKeyMask = 0x2000;

DriverContext* initialise(PPROPSHEETUI_INFO info, DEVICEPROPERTYHEADER* header, const PRINTER_INFO_2W* record,
                          BOOL nameChanged) {
    DriverContext* ctx = PrnCreateContextFor(PRN_CTX_SHEET, header->hPrinter, 0, record);
    if (ctx == nullptr) return nullptr;
    auto fail = [ctx]() -> DriverContext* {
        PrnReleaseContextFor(PRN_CTX_SHEET, ctx);
        return nullptr;
    };
    if (ctx->image == nullptr || ctx->work == nullptr) return fail();
    if (!MdlModelIsUsable(ctx)) {
        fail();  // no page of the model to show; nothing stored
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    PrnCheckContextDevmode(ctx);
    if (nameChanged) {
        PrnFollowPrinterRename(ctx);
        if (PrnPreparePrinterSettings(header->hPrinter, 1, record) != TRUE) return fail();
    }
    PrnTakeInstallerHandOver(ctx);
    PrnRestorePresetList(ctx);
    OptSetEnvTSE(ctx, StgQueryTerminalServer(header->hPrinter) ? 1 : 0);
    OptSetEnvAdmin(ctx, StgIsAdministrator(ctx) ? 1 : 0);
    if (OptGetItemValue(ctx, ITEM_qdmServerClientMode, nullptr) != 1 && StgHasFlagsIniBidiFlag(ctx) &&
        StgGetFlagsIniBidiFlag(ctx))
        StgLoadFlagsIni(ctx);
    PrnQueryDeviceThroughModules(ctx, nullptr);
    const uint32_t noPermission = (header->Flags & DPS_NOPERMISSION) ? 1 : 0;
    OptSetEnvOSKind(ctx, StgIsWin2000OrLater() ? 2 : 1);
    OptSetEnvCallSrc(ctx, 1);
    OptSetEnvPropertyType(ctx, 1);
    OptSetEnvNoPermission(ctx, noPermission);
    OptSetEnvJBInstalled(ctx, StgIsCompanionAppInstalled(COMPANION_APP_JOB_BINDER, ctx) ? 1 : 0);
    OptSetEnvGAInstalled(ctx, StgIsCompanionAppInstalled(COMPANION_APP_PREVIEW, ctx) ? 1 : 0);
    StgReadJobFields(ctx, kNetworkKeyMask);
    if (noPermission == 0 && OptGetItemValue(ctx, ITEM_qdmBiDirect, nullptr) == 0)
        PrnRefreshPresetsAfterPackage(ctx, 2);
    if (!PrnMergeIncomingDevmode(ctx, nullptr, kDeviceMergeFlags)) return fail();
    // The user code page shows the code the printer keeps.
    PrnLoadServerLogCode(ctx);
    info->UserData = reinterpret_cast<ULONG_PTR>(ctx);
    return ctx;
}

// After a confirmed sheet: the network key, the device mode and printer
// data, the device set-up export, the preset refresh and the flags INI.
void save_confirmed(PPROPSHEETUI_INFO info, DriverContext* ctx) {
    const uint32_t m = PrnGetAuthFieldsMask(ctx, PRN_AUTH_NETWORK_KEY);
    PrnJobControlConnect(ctx);
    PrnSendNetworkKeyIfSecure(ctx, m);
    PrnJobControlDisconnect(ctx);
    PrnSaveDevmodeAndPrinterData(ctx, 3);
    if (PrnIsSaveDeviceSetupOn(ctx)) {
        PrnExportDeviceSetupToDefaultRst(ctx);
        StgExportModelText(nullptr, 8, ctx);
    }
    PrnRefreshPresetsAfterPackage(ctx, 1);
    if (StgCanWriteBidiFlagData(ctx)) StgClearFlagsIniSection(ctx);
    info->Result = 1;
    if (info->pfnComPropSheet != nullptr) info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_RESULT, 0, 1);
}

}  // namespace

LONG PrnDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
    if (info == nullptr) return -1;
    auto* header = reinterpret_cast<DEVICEPROPERTYHEADER*>(info->lParamInit);
    if (header == nullptr) return -1;
    PRINTER_INFO_2W* record = nullptr;
    BOOL nameChanged = FALSE;
    if (info->Reason != PROPSHEETUI_REASON_DESTROY) {
        record = reinterpret_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(header->hPrinter, 2));
        if (record == nullptr) return -1;
        nameChanged = PrnHasPrinterNameChanged(header->hPrinter, record);
        if (!nameChanged && PrnPreparePrinterSettings(header->hPrinter, 1, record) != TRUE) {
            GlobalFree(record);
            return -1;
        }
    }
    LONG answer = 1;
    DriverContext* ctx = nullptr;
    if (info->Reason == PROPSHEETUI_REASON_INIT) {
        ctx = initialise(info, header, record, nameChanged);
        if (ctx == nullptr) answer = -1;
    } else {
        ctx = reinterpret_cast<DriverContext*>(info->UserData);
        if (info->Reason <= PROPSHEETUI_REASON_GET_ICON && (ctx == nullptr || ctx->work == nullptr)) answer = -1;
    }
    if (record != nullptr) GlobalFree(record);
    if (answer < 0) return answer;
    if (ctx != nullptr) PrnPublishPrinter(header->hPrinter);

    switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
        const uint32_t noPermission = (header->Flags & DPS_NOPERMISSION) ? 1 : 0;
        StgApplyLocaleDefaults(ctx);
        OptSetEnvCallSrc(ctx, 1);
        OptSetEnvPropertyType(ctx, 1);
        OptSetEnvNoPermission(ctx, noPermission);
        ctx->work->sheetMayChange = noPermission ? 0 : 1;
        ctx->work->sheetHostCallback = reinterpret_cast<void*>(info->pfnComPropSheet);
        ctx->work->sheetHostHandle = info->hComPropSheet;
        ctx->work->sheetCommitted = 0;
        ctx->work->sheetKind = 2;
        ctx->work->acceptFlag = 0;
        if (PgAddSheetPages(ctx, info, PG_SHEET_DEVICE) < 0) {
            PrnReleaseContextFor(PRN_CTX_SHEET, ctx);
            info->UserData = 0;
            return -1;
        }
        return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER:
        return PrnFillSheetInfoHeader(lParam, header->pszPrinterName);
    case PROPSHEETUI_REASON_DESTROY:
        if (ctx == nullptr || ctx->work == nullptr) return 1;
        if (ctx->work->acceptFlag == 1)
            save_confirmed(info, ctx);
        else
            info->Result = 0;
        PrnReleaseContextFor(PRN_CTX_SHEET, ctx);
        info->UserData = 0;
        return 1;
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

BOOL PrnPrinterProperties(HWND window, HANDLE printer) {
    DEVICEPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.Flags = 0;
    header.hPrinter = printer;
    header.pszPrinterName = nullptr;
    DWORD result = 1;
    if (SetPrinterDataW(printer, const_cast<LPWSTR>(TEXT("Permission")), REG_DWORD, reinterpret_cast<LPBYTE>(&result),
                        sizeof result) != ERROR_SUCCESS)
        header.Flags = DPS_NOPERMISSION;
    if (PgCallCommonPropertySheetUI(window, PrnDevicePropertySheets, reinterpret_cast<LPARAM>(&header), &result) < 0)
        return FALSE;
    return result != 0 ? TRUE : FALSE;
}
