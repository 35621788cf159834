// The document properties without a window: DrvDocumentProperties,
// DrvAdvancedDocumentProperties and DrvDocumentPropertySheets called with no
// sheet information, as DocumentPropertiesW reaches them. The caller's
// device mode is merged into a context of the printer and the result
// copied into the caller's output device mode; the check and upgrade of the
// context's stored device mode; the copy out to the caller.
//
// The caller's device modes are outside input: the merge reads the input
// within its dmSize + dmDriverExtra, and the output receives at most the
// sizes the input (or, without one, this driver) names. Reads
// PRINTER_INFO_2 and the printer's stored settings; writes only the
// caller's output device mode (no settings are saved here). The sheet path
// runs through PrnRunDocumentSheetReason.

#include <cstring>

#include "option/opt_helpers.h"
#include "option/opt_private_devmode.h"
#include "prn.h"
#include "prn_sheets.h"
#include "settings/stg_restore.h"

namespace {

// The device mode this driver keeps: public and private part.
LONG devmode_size() { return static_cast<LONG>(OptGetDevmodeSize()); }

// Merge flags the windowless path adds to the caller's fMode.
constexpr uint32_t kNoUiMergeFlags = 0x22000008;

DEVMODEW* current_devmode(const DriverContext* ctx) { return reinterpret_cast<DEVMODEW*>(ctx->values); }

}  // namespace

void PrnSetDocumentCallEnvironment(DriverContext* ctx, DWORD fMode) {
    if (PrnIsWin2000BeforeSp4()) {
        OptSetEnvCallSrc(ctx, 1);
        OptSetEnvOSKind(ctx, 2);
    } else {
        uint32_t callSrc = 0;
        // The shell's own user defaults count on Windows 2000 SP4 only.
        if (fMode & DM_USER_DEFAULT) callSrc = PrnIsWin2000Sp4() && !PrnIsShellProcess() ? 0 : 1;
        OptSetEnvCallSrc(ctx, callSrc);
        OptSetEnvOSKind(ctx, StgIsWin2000OrLater() ? 2 : 1);
    }
    OptSetEnvNoPermission(ctx, (fMode & DM_NOPERMISSION) ? 1 : 0);
}

namespace {

// dmCollate and DM_COLLATE of dm as the sort switch gives them while
// collation is possible, else cleared; a public part too short to hold
// dmCollate is left alone.
void set_collate(DriverContext* ctx, DEVMODEW* dm) {
    if (dm->dmSize < offsetof(DEVMODEW, dmCollate) + sizeof dm->dmCollate) return;
    if (OptIsCollationAvailable(ctx)) {
        dm->dmFields |= DM_COLLATE;
        dm->dmCollate = OptGetItemValue(ctx, ITEM_qdmFuncSelectSort, nullptr) != 0 ? 1 : 0;
    } else {
        dm->dmFields &= ~static_cast<DWORD>(DM_COLLATE);
        dm->dmCollate = 0;
    }
}

}  // namespace

// ---------------------------------------------------------------- the stored device mode

void PrnCheckContextDevmode(DriverContext* ctx) {
    if (ctx == nullptr || ctx->values == nullptr) return;
    const DEVMODEW* dm = current_devmode(ctx);
    const size_t size = static_cast<size_t>(dm->dmSize) + dm->dmDriverExtra;
    if (size == DEVMODE_FULL_SIZE) {
        if (OptIsPrivateDevmodeValid(dm, DEVMODE_FULL_SIZE, ctx)) return;
        if (OptIsPrivateDevmodeConvertible(dm, DEVMODE_FULL_SIZE, ctx) && StgCompareDevmodeVersion(dm, ctx) == 1) {
            StgUpgradeDevmode(dm, ctx);
            return;
        }
    }
    OptInitDevmodeFromModel(ctx);
    StgFreeContextFontLists(ctx);
    StgStartContextSettings(ctx);
}

// ---------------------------------------------------------------- the copy to the caller

BOOL PrnCopyDevmodeToCaller(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr || ctx->values == nullptr) return TRUE;
    const DWORD f = ctx->work->sheetModeFlags;
    const DEVMODEW* in = ctx->work->sheetInputDevmode;
    DEVMODEW* out = ctx->work->sheetOutputDevmode;
    if ((f & (DM_UPDATE | DM_COPY)) == 0) return TRUE;
    if (f & DM_COPY) PrnExportCommonBlock(ctx);
    // The caller's device mode carries no user identity.
    PrnResetJobItems(ctx, JOB_MASK_IDENTITY_AND_CODE);
    if ((f & DM_COPY) || (ctx->work->mode & CTX_MODE_DOCPROPS)) {
        if (out == nullptr) return TRUE;
        // An output that took no header is left as it was.
        if (PrnCopyDevmodeSized(current_devmode(ctx), in, out) != 1) return TRUE;
        // An input that asked for collation keeps its setting where the
        // system or the caller decides it.
        const bool inputDecides =
            in != nullptr && (in->dmFields & DM_COLLATE) != 0 &&
            (PrnIsWin2000BeforeSp4() || OptGetItemValue(ctx, ITEM_qdmCallSrc, nullptr) != 1);
        if (!OptIsCollationAvailable(ctx) || !inputDecides) set_collate(ctx, out);
        return TRUE;
    }
    if (out != nullptr) PrnCopyDevmodeSized(current_devmode(ctx), in, out);
    set_collate(ctx, current_devmode(ctx));
    return TRUE;
}

// ---------------------------------------------------------------- the windowless path

LONG PrnMergeDocumentPropertiesNoUi(DOCUMENTPROPERTYHEADER* header, const PRINTER_INFO_2W* info, BOOL nameChanged) {
    if (header == nullptr) return -1;
    header->cbOut = static_cast<DWORD>(devmode_size());
    const DWORD fMode = header->fMode;
    if (fMode == 0 || header->pdmOut == nullptr) return devmode_size();

    DriverContext* ctx = PrnCreateContextFor(PRN_CTX_DOCPROPS_NO_UI, header->hPrinter, fMode, info);
    if (ctx == nullptr) return -1;
    LONG result = -1;
    uint32_t userCodeGet = 0;
    BOOL jobBinder = FALSE;
    BOOL preview = FALSE;
    if (ctx->image == nullptr || ctx->work == nullptr) goto done;

    PrnCheckContextDevmode(ctx);
    ctx->work->sheetInputDevmode = header->pdmIn;
    ctx->work->sheetOutputDevmode = header->pdmOut;
    ctx->work->sheetModeFlags = fMode;

    if (nameChanged) PrnFollowPrinterRename(ctx);
    PrnApplyPendingServerLists(ctx);
    if (nameChanged && info != nullptr && PrnPreparePrinterSettings(header->hPrinter, 1, info) != TRUE) goto done;

    PrnSetDocumentCallEnvironment(ctx, fMode);
    OptSetEnvServerClientMode(ctx, StgIsClientConnection(ctx) ? 1 : 0);
    jobBinder = StgIsCompanionAppInstalled(COMPANION_APP_JOB_BINDER, ctx);
    preview = StgIsCompanionAppInstalled(COMPANION_APP_PREVIEW, ctx);
    OptSetEnvJBInstalled(ctx, jobBinder ? 1 : 0);
    OptSetEnvGAInstalled(ctx, preview ? 1 : 0);
    userCodeGet = OptGetItemValue(ctx, ITEM_qdmUserCodeGet, nullptr) == 1 ? 1 : 0;

    if ((fMode & DM_MODIFY) && header->pdmIn != nullptr) {
        if (!PrnMergeIncomingDevmode(ctx, header->pdmIn, fMode | kNoUiMergeFlags)) goto done;
        OptSetEnvJBInstalled(ctx, jobBinder ? 1 : 0);
        OptSetEnvGAInstalled(ctx, preview ? 1 : 0);
        OptSetEnvUserCodeGet(ctx, userCodeGet);
        OptSetEnvUserCodeDLL(ctx, userCodeGet);
    }
    if (fMode & (DM_UPDATE | DM_COPY)) PrnCopyDevmodeToCaller(ctx);
    result = 1;

done:
    if (ctx->work != nullptr) {
        // The caller's buffers are not kept past the call.
        ctx->work->sheetInputDevmode = nullptr;
        ctx->work->sheetOutputDevmode = nullptr;
    }
    PrnReleaseContextFor(PRN_CTX_DOCPROPS_NO_UI, ctx);
    return result;
}

// ---------------------------------------------------------------- the entries

LONG PrnDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
    auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(info != nullptr ? info->lParamInit : lParam);
    if (header == nullptr) return -1;
    PRINTER_INFO_2W* record = nullptr;
    BOOL nameChanged = FALSE;
    // Destruction always proceeds, so that the sheet's context is released.
    const bool check = info != nullptr ? info->Reason != PROPSHEETUI_REASON_DESTROY
                                       : header->fMode != 0 && header->pdmOut != nullptr;
    if (check) {
        record = reinterpret_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(header->hPrinter, 2));
        if (record == nullptr) return -1;
        nameChanged = PrnHasPrinterNameChanged(header->hPrinter, record);
        if (!nameChanged && PrnPreparePrinterSettings(header->hPrinter, 1, record) != TRUE) {
            GlobalFree(record);
            return -1;
        }
    }
    LONG answer = info == nullptr ? PrnMergeDocumentPropertiesNoUi(header, record, nameChanged)
                                  : PrnRunDocumentSheetReason(info, lParam, header, record, nameChanged);
    if (record != nullptr) GlobalFree(record);
    return answer;
}

LONG PrnRunDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW out, PDEVMODEW in,
                              DWORD fMode) {
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.hPrinter = printer;
    header.pszPrinterName = deviceName;
    header.pdmIn = in;
    header.pdmOut = out;
    header.cbOut = 0;
    header.fMode = fMode;
    if ((fMode & DM_PROMPT) != 0) {
        DWORD result = 0;
        LONG rc = PgCallCommonPropertySheetUI(window, PrnDocumentPropertySheets, reinterpret_cast<LPARAM>(&header),
                                              &result);
        return rc < 0 ? rc : static_cast<LONG>(result);
    }
    return PrnMergeDocumentPropertiesNoUi(&header, nullptr, TRUE);
}

LONG PrnDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW out, PDEVMODEW in, DWORD fMode) {
    if (fMode == 0 || out == nullptr) return devmode_size();
    PrnPrepareForEntry(printer);
    LONG rc = PrnRunDocumentProperties(window, printer, deviceName, out, in, fMode);
    if (rc > 0) return IDOK;
    return rc == 0 ? IDCANCEL : rc;
}

LONG PrnAdvancedDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW out, PDEVMODEW in) {
    if (out == nullptr) return devmode_size();
    PrnPrepareForEntry(printer);
    LONG rc = PrnRunDocumentProperties(window, printer, deviceName, out, in, DM_PROMPT | DM_COPY | DM_ADVANCED);
    return rc > 0 ? 1 : 0;
}
