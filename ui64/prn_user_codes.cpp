// User codes: when the job-control component cannot serve the printer, the
// driver's own log code becomes the job's user code. The log code comes from
// the printer's data (a printer of this machine that says so) or from the
// user-code INI; the printer data "UserCode" is a secret and is read only
// through the core's sealed form. Also the allowed-value test of the staple
// query.
//
// No lock is taken here; the user-code INI reader and the job-control
// dispatch take what they need.

#include "model/mdl_build.h"
#include "option/opt_capabilities.h"
#include "prn.h"

namespace {

// Bytes of the log code's printer data and of its item.
constexpr DWORD kUserCodeBytes = 9;

uint8_t printer_byte(HANDLE printer, const WCHAR* name) {
    uint8_t value = 0;
    if (!StgReadPrinterData(printer, &value, sizeof value, name)) value = 0;
    return value;
}

}  // namespace

DWORD PrnRefreshJobControlUserCode(DriverContext* ctx) {
    if (!PrnProbeJobControl(ctx)) {
        PrnClearUserCodeSourceFlags(ctx);
        PrnCopyLogCodeToUserCode(ctx);
    }
    return StgWriteJobFields(ctx, JOB_MASK_DRIVER);
}

BOOL PrnProbeJobControl(DriverContext* ctx) {
    JobControlModule* rec = StgGetJobControlModule(ctx);
    if (rec == nullptr) return FALSE;
    if (rec->connection != 0) return TRUE;  // the context's own session serves already
    if (StgLoadJobControlModule(rec, ctx) != 0) return FALSE;
    BOOL opened = StgOpenJobControlConnection(ctx) == 0;
    if (opened) StgCloseJobControlConnection(ctx);
    StgUnloadJobControlModule(rec, ctx);
    return opened;
}

BOOL PrnCopyLogCodeToUserCode(DriverContext* ctx) {
    if (!PrnLoadServerLogCode(ctx) || OptGetItemValue(ctx, ITEM_qdmLogCodeUse, nullptr) == 0) return TRUE;
    ItemRecord* logCode = OptFindItem(ctx, ITEM_qdmLogCode);
    ItemRecord* userCode = OptFindItem(ctx, ITEM_qdmUserCode);
    if (logCode == nullptr || userCode == nullptr) return TRUE;
    WCHAR text[CONTEXT_TEXT_BUFFER_CCH] = {};
    OptGetItemText(ctx, logCode, text);
    if (text[0] != 0) {
        OptSetItemText(ctx, userCode, text);
        StgWriteJobFields(ctx, JOB_FIELD_USER_CODE);  // mask 1: the user code
    }
    SecureZeroMemory(text, sizeof text);
    return TRUE;
}

BOOL PrnLoadServerLogCode(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr || StgIsClientConnection(ctx)) return FALSE;
    if (printer_byte(ctx->printer, TEXT("ServerUse")) == 0) return StgLoadUserCodeIni(ctx);
    OptSetItemValue(ctx, ITEM_qdmLogCodeUse, printer_byte(ctx->printer, TEXT("UserCodeUse")));
    char code[kUserCodeBytes + 1] = {};
    StgReadSecretPrinterData(ctx->printer, TEXT("UserCode"), code, kUserCodeBytes, REG_BINARY);
    WCHAR wide[kUserCodeBytes + 1] = {};
    MdlAnsiToWide(wide, code, static_cast<int>(kUserCodeBytes));
    ItemRecord* logCode = OptFindItem(ctx, ITEM_qdmLogCode);
    if (logCode != nullptr) OptSetItemText(ctx, logCode, wide);
    SecureZeroMemory(code, sizeof code);
    SecureZeroMemory(wide, sizeof wide);
    return TRUE;
}

void PrnClearUserCodeSourceFlags(DriverContext* ctx) { StgJobControlDispatch(ctx, JOB_OP_RESET_USER_CODE, 0); }

BOOL PrnHasAllowedValue(DriverContext* ctx, uint16_t item) {
    int32_t count = 0;
    return OptEnumAllowedValuesEx(ctx, item, 0, nullptr, &count, true) == OPT_ENUM_MORE_DATA;
}
