// The document properties without a window: DrvDocumentProperties,
// DrvAdvancedDocumentProperties and DrvDocumentPropertySheets called with no
// sheet information, as DocumentPropertiesW reaches them. The caller's
// device mode is merged into a context of the printer and the result
// copied into the caller's output device mode; the check and upgrade of the
// context's stored device mode; the copy out to the caller.
//
// The caller's device modes are outside input: the merge reads the input
// within its dmSize + dmDriverExtra and, when it lies in the output buffer
// (programs pass one buffer as both), within that buffer's cbOut bytes; the
// output always receives this driver's whole device mode (1236 bytes, its
// own header), so its buffer must hold that. Reads PRINTER_INFO_2 and the
// printer's stored settings; writes the caller's output device mode and,
// for the printing preferences, their job passwords sealed in the user's own
// file (no other settings are saved here). A device mode the spooler keeps
// holds no password in clear (write_whole_devmode). The sheet path runs
// through PrnRunDocumentSheetReason.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "option/opt_checks.h"
#include "option/opt_helpers.h"
#include "option/opt_private_devmode.h"
#include "option/opt_public_devmode.h"
#include "prn.h"
#include "prn_sheets.h"
#include "settings/stg_restore.h"
#include "settings/stg_secrets.h"

namespace {

// The device mode this driver keeps: public and private part.
LONG devmode_size() { return static_cast<LONG>(OptGetDevmodeSize()); }

// Merge flags the windowless path adds to the caller's fMode.
constexpr uint32_t kNoUiMergeFlags = 0x22000008;

DEVMODEW* current_devmode(const DriverContext* ctx) { return reinterpret_cast<DEVMODEW*>(ctx->values); }

// The public fields up to dmDriverExtra: the least that names the sizes.
constexpr size_t kSizeWordsEnd = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);
// The public fields up to dmFields.
constexpr size_t kFieldsEnd = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);

void write_u16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, sizeof v); }
void write_u32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

// The bytes the caller's output buffer holds: cbOut as the spooler passes
// it; the legacy entries pass 0, their callers sizing the output by the
// size answer.
size_t output_bytes(const DOCUMENTPROPERTYHEADER* header) {
    return header->cbOut != 0 ? header->cbOut : DEVMODE_FULL_SIZE;
}

// The input asked for collation: dmFields, read only when dmSize covers it.
bool input_asks_collation(const DEVMODEW* in) {
    if (in == nullptr) return false;
    const auto* p = reinterpret_cast<const uint8_t*>(in);
    WORD size = 0;
    std::memcpy(&size, p + offsetof(DEVMODEW, dmSize), sizeof size);
    if (size < kFieldsEnd) return false;
    DWORD fields = 0;
    std::memcpy(&fields, p + offsetof(DEVMODEW, dmFields), sizeof fields);
    return (fields & DM_COLLATE) != 0;
}

// The context's device mode into out as this driver's whole device mode:
// all 1236 bytes, then the printer's name, the header words and the private
// header's identity (signature, model tag, private size, model version,
// section offsets) written as this driver and model make them, whatever a
// stored or merged device mode left there.
void write_whole_devmode(DriverContext* ctx, DEVMODEW* out) {
    auto* o = reinterpret_cast<uint8_t*>(out);
    const DWORD f = ctx->work != nullptr ? ctx->work->sheetModeFlags : 0;
    std::memcpy(o, ctx->values, DEVMODE_FULL_SIZE);
    OptWriteHandedOutDeviceName(ctx, o);
    write_u16(o + offsetof(DEVMODEW, dmSpecVersion), DM_SPECVERSION);
    write_u16(o + offsetof(DEVMODEW, dmSize), static_cast<uint16_t>(PUBLIC_DEVMODE_SIZE));
    write_u16(o + offsetof(DEVMODEW, dmDriverExtra), static_cast<uint16_t>(PRIVATE_DEVMODE_SIZE));
    std::memcpy(o + DEVMODE_HEADER_AT, DEVMODE_SIGNATURE, sizeof DEVMODE_SIGNATURE);
    if (ctx->model != nullptr) {
        write_u32(o + DEVMODE_HEADER_AT + offsetof(PrivateDevmodeHeader, modelTag),
                  static_cast<uint32_t>(ctx->model->slots[MODEL_SLOT_MODEL_TAG].number));
        write_u32(o + DEVMODE_HEADER_AT + offsetof(PrivateDevmodeHeader, modelVersion),
                  static_cast<uint32_t>(ctx->model->slots[MODEL_SLOT_MODEL_VERSION].number));
    }
    write_u32(o + DEVMODE_HEADER_AT + offsetof(PrivateDevmodeHeader, privateSize), PRIVATE_DEVMODE_SIZE);
    OptWriteSectionOffsets(o);
    // What is handed back for the printing preferences (DM_USER_DEFAULT)
    // or for the printer's default (DM_UPDATE) is kept by the spooler. The
    // preferences are the user's own: their job passwords (locked print's
    // and a stored job's) are kept sealed for the user, read from the
    // context before out's copies are cleared. The printer's default is
    // read by every user of the printer and by every job without a device
    // mode of its own, so no one's password may ride in it: it keeps none.
    // Neither holds any other password; a program's own copy (DM_COPY
    // alone) keeps them for its job.
    if (f & DM_USER_DEFAULT) PrnSealJobPasswords(ctx, out);
    if (f & (DM_USER_DEFAULT | DM_UPDATE)) StgClearSecretItems(ctx, o, DEVMODE_FULL_SIZE);
}

}  // namespace

size_t PrnCallerInputBytes(const DOCUMENTPROPERTYHEADER* header) {
    const DEVMODEW* in = header != nullptr ? header->pdmIn : nullptr;
    if (in == nullptr) return 0;
    size_t held = SIZE_MAX;
    if (header->pdmOut != nullptr) {
        const auto at = reinterpret_cast<uintptr_t>(in);
        const auto out = reinterpret_cast<uintptr_t>(header->pdmOut);
        const size_t cbOut = output_bytes(header);
        if (at >= out && at - out < cbOut) held = cbOut - (at - out);
    }
    if (held < kSizeWordsEnd) return held;
    WORD words[2] = {};
    std::memcpy(words, reinterpret_cast<const uint8_t*>(in) + offsetof(DEVMODEW, dmSize), sizeof words);
    return std::min(held, static_cast<size_t>(words[0]) + words[1]);
}

BOOL PrnCallerOutputHoldsDevmode(const DOCUMENTPROPERTYHEADER* header) {
    if (header == nullptr) return FALSE;
    if (header->pdmOut == nullptr || (header->fMode & (DM_UPDATE | DM_COPY)) == 0) return TRUE;
    if (output_bytes(header) >= DEVMODE_FULL_SIZE) return TRUE;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
}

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
    bool otherMajor = false;
    if (size == DEVMODE_FULL_SIZE) {
        if (OptIsPrivateDevmodeValid(dm, DEVMODE_FULL_SIZE, ctx)) return;
        if (OptIsPrivateDevmodeConvertible(dm, DEVMODE_FULL_SIZE, ctx)) {
            const int versionClass = StgCompareDevmodeVersion(dm, ctx);
            if (versionClass == 1) {
                StgUpgradeDevmode(dm, ctx);
                return;
            }
            otherMajor = versionClass == 2;
        }
    }
    // This driver's device mode of another major version keeps its public
    // part, merged into the rebuilt one as a program's device mode of that
    // version is (its private part gives way to the model's).
    uint8_t* kept = otherMajor ? static_cast<uint8_t*>(OptAllocZeroed(DEVMODE_FULL_SIZE)) : nullptr;
    if (kept != nullptr) std::memcpy(kept, ctx->values, DEVMODE_FULL_SIZE);
    OptInitDevmodeFromModel(ctx);
    StgFreeContextFontLists(ctx);
    StgStartContextSettings(ctx);
    if (kept != nullptr) {
        PrnMergeIncomingDevmode(ctx, reinterpret_cast<const DEVMODEW*>(kept), MERGE_FLAG_ENABLE);
        GlobalFree(kept);
    }
}

// ---------------------------------------------------------------- the copy to the caller

BOOL PrnCopyDevmodeToCaller(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr || ctx->values == nullptr) return TRUE;
    const DWORD f = ctx->work->sheetModeFlags;
    const DEVMODEW* in = ctx->work->sheetInputDevmode;
    DEVMODEW* out = ctx->work->sheetOutputDevmode;
    if ((f & (DM_UPDATE | DM_COPY)) == 0) return TRUE;
    if (f & DM_COPY) PrnExportCommonBlock(ctx);
    // The caller's device mode carries no user identity but the job type's
    // texts, which the job needs and no other store holds when the
    // job-control component is missing.
    PrnResetJobItems(ctx, JOB_MASK_IDENTITY_AND_CODE & ~JOB_MASK_JOB_TYPE_DATA);
    if ((f & DM_COPY) || (ctx->work->mode & CTX_MODE_DOCPROPS)) {
        if (out == nullptr) return TRUE;
        // Read before the output is written: it may be the input's buffer.
        const bool inputAsked = input_asks_collation(in);
        write_whole_devmode(ctx, out);
        // An input that asked for collation keeps its setting where the
        // system or the caller decides it.
        const bool inputDecides =
            inputAsked && (PrnIsWin2000BeforeSp4() || OptGetItemValue(ctx, ITEM_qdmCallSrc, nullptr) != 1);
        if (!OptIsCollationAvailable(ctx) || !inputDecides) set_collate(ctx, out);
        return TRUE;
    }
    if (out != nullptr) write_whole_devmode(ctx, out);
    set_collate(ctx, current_devmode(ctx));
    return TRUE;
}

// ---------------------------------------------------------------- the windowless path

LONG PrnMergeDocumentPropertiesNoUi(DOCUMENTPROPERTYHEADER* header, const PRINTER_INFO_2W* info, BOOL nameChanged) {
    if (header == nullptr) return -1;
    const DWORD fMode = header->fMode;
    if (fMode == 0 || header->pdmOut == nullptr) {
        header->cbOut = static_cast<DWORD>(devmode_size());
        return devmode_size();
    }
    // The caller's buffer sizes are taken before cbOut is answered.
    if (!PrnCallerOutputHoldsDevmode(header)) return -1;
    // Without DM_MODIFY the input is not looked at (the spooler passes none).
    DEVMODEW* input = (fMode & DM_MODIFY) != 0 ? header->pdmIn : nullptr;
    const size_t cbInput = PrnCallerInputBytes(header);
    header->cbOut = static_cast<DWORD>(devmode_size());

    DriverContext* ctx = PrnCreateContextFor(PRN_CTX_DOCPROPS_NO_UI, header->hPrinter, fMode, info);
    if (ctx == nullptr) return -1;
    LONG result = -1;
    uint32_t userCodeGet = 0;
    BOOL jobBinder = FALSE;
    BOOL preview = FALSE;
    if (ctx->image == nullptr || ctx->work == nullptr) goto done;

    PrnCheckContextDevmode(ctx);
    ctx->work->sheetInputDevmode = input;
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

    if (input != nullptr) {
        if (!PrnMergeCallerDevmode(ctx, input, cbInput, fMode | kNoUiMergeFlags)) goto done;
        PrnPutBlockedDuplexOff(ctx);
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
