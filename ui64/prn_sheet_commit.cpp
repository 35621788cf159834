// Committing a property sheet's changes and writing the settings back: the
// device mode into the caller's output device mode (PrnCopyDevmodeToCaller,
// prn_docprops.cpp), the device items and font lists into printer data
// (from the printing preferences the font substitution table alone), the
// INI-stored items into the settings files, and the identity fields into
// the job-control component.
//
// One message is shown here: a font table the printing preferences could
// not store (10088) is told to the user, and the document sheet's commit
// answers 0. Otherwise a component that cannot be loaded makes its steps do
// nothing, and failed writes are left to the stores. The settings mutex is
// taken inside the save operations, not around these sequences.

#include "option/opt_checks.h"
#include "option/opt_public_devmode.h"
#include "prn_sheets.h"

namespace {

// Job-field masks: the identity fields the document sheet sends (6302),
// the user code, the network key.
constexpr uint32_t kDocumentSheetSendMask = 0x189E;
constexpr uint32_t kUserCodeMask = 0x1;
constexpr uint32_t kNetworkKeyMask = 0x2000;
constexpr uint16_t kNetworkKeyDialog = 4019;
constexpr uint16_t kNetworkKeyControl = 2988;  // QPD_IDC_ADVANCED_EDIT_NETWORK_KEY
constexpr uint16_t kFontTableNotSaved = 10088;  // the preferences' font table was not stored (warning, OK)

DEVMODEW* value_devmode(DriverContext* ctx) { return reinterpret_cast<DEVMODEW*>(ctx->values); }

bool is_device_sheet(const DriverContext* ctx) { return (ctx->work->sheetKind & 2) != 0; }

// Tells the sheet host that the sheet has a result.
void tell_host(DriverContext* ctx) {
    auto host = reinterpret_cast<PFNCOMPROPSHEET>(ctx->work->sheetHostCallback);
    if (host != nullptr) host(ctx->work->sheetHostHandle, CPSFUNC_SET_RESULT, 0, 1);
}

}  // namespace

void PrnPublishPrinter(HANDLE printer) {
    PRINTER_INFO_7W info{};
    info.pszObjectGUID = nullptr;
    info.dwAction = DSPRINT_UPDATE;
    SetPrinterW(printer, 7, reinterpret_cast<LPBYTE>(&info), 0);
}

void PrnSendNetworkKeyIfSecure(DriverContext* ctx, uint32_t authMask) {
    if ((authMask & PRN_AUTH_NETWORK_KEY) != 0) {
        PrnSendJobItems(ctx, kNetworkKeyMask);
    } else {
        // Outside secure mode the key is not kept anywhere: neither in the
        // item, nor in the component, nor in the page's field.
        OptSetItemText(ctx, OptFindItem(ctx, ITEM_wdmAuthenticationNetworkKey), TEXT(""));
        PrnSendJobItems(ctx, kNetworkKeyMask);
        if (ctx->work != nullptr) ctx->work->textBuffer[0] = 0;
        const DialogRecord* dialog = OptFindDialog(ctx, kNetworkKeyDialog);
        const ControlRecord* control =
            dialog != nullptr ? OptFindControl(ctx, dialog, kNetworkKeyControl) : nullptr;
        if (control != nullptr && control->window != nullptr) SetWindowTextW(control->window, TEXT(""));
    }
    if (OptGetItemValue(ctx, ITEM_qdmPrnFuncAuthenticationMode, nullptr) == 0)
        OptSetItemUiValueById(ctx, ITEM_qdmPrnFuncAuthenticationSecureMode, 0);
}

void PrnPutBlockedDuplexOff(DriverContext* ctx) {
    if (ctx == nullptr || ctx->values == nullptr) return;
    DEVMODEW* dm = value_devmode(ctx);
    OptSyncDmDuplex(dm, ctx);
    if (dm->dmDuplex == DMDUP_SIMPLEX || OptIsValidDmDuplex(dm->dmDuplex, ctx)) return;
    OptSetItemValue(ctx, ITEM_qdmFuncSelectDuplex, 0);
    OptSetItemValue(ctx, ITEM_qdmDuplexType, 0);
    OptRunItemTransacts(ctx, ITEM_qdmDuplexType);
    OptSyncDmDuplex(dm, ctx);
}

BOOL PrnSaveDevmodeAndPrinterData(DriverContext* ctx, int32_t kind) {
    if (ctx == nullptr || ctx->values == nullptr) return TRUE;
    OptSyncDevmodeAndItems(value_devmode(ctx), ctx, kind);
    PrnPutBlockedDuplexOff(ctx);
    PrnSavePrinterValues(ctx->printer, ctx);
    return TRUE;
}

BOOL PrnSaveDeviceSheetValues(DriverContext* ctx) { return PrnSaveDevmodeAndPrinterData(ctx, 3); }

BOOL PrnWriteBackAndSaveSections(DriverContext* ctx) {
    if (ctx == nullptr) return TRUE;
    PrnCopyDevmodeToCaller(ctx);
    StgSaveSections3And1(ctx->printer, ctx);
    return TRUE;
}

BOOL PrnWriteBackDevmode(DriverContext* ctx, int32_t kind) {
    if (ctx == nullptr || ctx->values == nullptr) return TRUE;
    OptSyncDevmodeAndItems(value_devmode(ctx), ctx, kind);
    PrnPutBlockedDuplexOff(ctx);
    return PrnWriteBackAndSaveSections(ctx);
}

BOOL PrnWriteBackDocumentDevmode(DriverContext* ctx) { return PrnWriteBackDevmode(ctx, 3); }

BOOL PrnApplySheetJobSettings(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    if (is_device_sheet(ctx)) {
        const uint32_t m = PrnGetAuthFieldsMask(ctx, PRN_AUTH_NETWORK_KEY);
        PrnJobControlConnect(ctx);
        PrnSendNetworkKeyIfSecure(ctx, m);
        PrnJobControlDisconnect(ctx);
        PrnRefreshPresetsAfterPackage(ctx, 1);
        // The user code page's code is kept in the user-code file (sealed),
        // where the printer's next session and its jobs take it from.
        if (const WCHAR* printer = OptGetPrinterName(ctx)) PrnWriteUserCodeIniState(printer, 0, ctx);
        return PrnSaveDeviceSheetValues(ctx);
    }
    PrnJobControlConnect(ctx);
    PrnSendJobItems(ctx, kDocumentSheetSendMask);
    PrnFetchJobItems(ctx, kUserCodeMask);
    PrnJobControlDisconnect(ctx);
    // The printing preferences keep the font substitution table where the
    // device sheet keeps it, or as the user's own where the handle may not
    // write the printer's data; the device mode does not carry it.
    const BOOL table = PrnSavePreferencesFontTable(ctx);
    if (!table) PgShowMessage(ctx, nullptr, kFontTableNotSaved, MB_ICONWARNING, MB_OK);
    return PrnWriteBackDevmode(ctx, 4) && table;
}

BOOL PrnCommitSheetChanges(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    const int64_t presentUiMode = OptGetItemValue(ctx, ITEM_qdmPresentUIMode, nullptr);
    ctx->work->sheetCommitted = 1;
    const BOOL r = PrnApplySheetJobSettings(ctx);
    OptFreeFontCopies(ctx);
    OptSaveInitialValues(ctx);
    StgReadJobFields(ctx, JOB_MASK_IDENTITY_AND_CODE);
    OptSetEnvPresentUIMode(ctx, static_cast<uint32_t>(presentUiMode));
    if (ctx->work->sheetHostCallback != nullptr) {
        if (is_device_sheet(ctx)) {
            PrnPublishPrinter(ctx->printer);
            tell_host(ctx);
        } else if (ctx->work->sheetModeFlags & (DM_UPDATE | DM_COPY)) {
            tell_host(ctx);
        }
    }
    return r;
}
