// Document events and the print query: DrvDocumentEvent as the graphics
// engine reports a document's progress (the choice texts go to the
// renderer at the start of a document, then the job prompt), and
// DevQueryPrintEx as the spooler asks whether a job can print, with the
// form lookup it runs on the job's device mode.
//
// Reads the printer's section of the settings INI ("PrnMethod",
// "APIUseFlag"), the printer data "AuthenticationMode" and the spooler's
// forms. The job's device mode is outside input: its fields are read and
// written only where its dmSize reaches. Writes only the job's device mode
// (normalised to the form found).

#include <cstring>
#include <iterator>

#include "prn.h"

namespace {

constexpr DWORD kPrintQueryMergeFlags = 0x8000008;
constexpr LONG kSizeTolerance = 1000;  // 1 mm in thousandths
constexpr LONG kTenthsToThousandths = 100;
constexpr DWORD kIniTextCch = MAX_PATH;

// The job device mode's dmSize covers the whole of a public field; a field
// it does not cover counts as absent, whatever dmFields says.
bool reaches(const DEVMODEW* dm, size_t fieldEnd) { return dm->dmSize >= fieldEnd; }

constexpr size_t kFieldsEnd = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);
constexpr size_t kPaperSizeEnd = offsetof(DEVMODEW, dmPaperSize) + sizeof(short);
constexpr size_t kPaperLengthEnd = offsetof(DEVMODEW, dmPaperLength) + sizeof(short);
constexpr size_t kSizesEnd = offsetof(DEVMODEW, dmPaperWidth) + sizeof(short);
constexpr size_t kFormNameEnd = offsetof(DEVMODEW, dmFormName) + sizeof(DEVMODEW::dmFormName);

LONG abs_diff(LONG a, LONG b) { return a > b ? a - b : b - a; }

// The printer's name and its settings INI path (no context); false when
// either is missing.
bool settings_ini_of(HANDLE printer, WCHAR* name, WCHAR* path) {
    BYTE* block = StgGetPrinterInfoJob(printer, 2);
    if (block == nullptr) return false;
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block);
    bool ok = info->pPrinterName != nullptr && lstrlenW(info->pPrinterName) < static_cast<int>(MAX_PATH);
    if (ok) lstrcpyW(name, info->pPrinterName);
    GlobalFree(block);
    return ok && OptBuildIniFileName(path, nullptr, 0, printer) && path[0] != 0;
}

// The job prompt at the start of a document.
void prompt_for_job(HANDLE printer) {
    if (PrnIsJobPromptSuppressedByPrintMethod(printer) || PrnIsApiUseFlagSet(printer)) return;
    DWORD mode = 0;
    if (PrnReadAuthenticationMode(printer, &mode) && mode != 0) PrnPromptJobAuthentication(printer);
}

}  // namespace

int PrnDocumentEvent(HANDLE printer, HDC dc, int event, ULONG cbIn, PVOID in, ULONG cbOut, PVOID out) {
    (void)cbIn;
    (void)in;
    (void)cbOut;
    (void)out;
    switch (event & 0xFFFF) {
        case DOCUMENTEVENT_CREATEDCPRE:
        case DOCUMENTEVENT_CREATEDCPOST:
        case DOCUMENTEVENT_STARTDOCPOST:
            return DOCUMENTEVENT_SUCCESS;
        case DOCUMENTEVENT_STARTDOC:
            PrnPrepareForEntry(printer);
            PgSendChoiceTexts(printer, dc);
            prompt_for_job(printer);
            return DOCUMENTEVENT_SUCCESS;
        case DOCUMENTEVENT_STARTPAGE:
            PrnPrepareForEntry(printer);
            return DOCUMENTEVENT_SUCCESS;
        default:
            return DOCUMENTEVENT_UNSUPPORTED;
    }
}

BOOL PrnIsJobPromptSuppressedByPrintMethod(HANDLE printer) {
    const WCHAR* key = PrnGetStaticItemKey(ITEM_qdmPrnMethod);
    WCHAR name[MAX_PATH] = {};
    WCHAR path[MAX_PATH] = {};
    if (key == nullptr || !settings_ini_of(printer, name, path)) return FALSE;
    WCHAR method[kIniTextCch] = {};
    StgIniReadString(name, key, TEXT(""), method, kIniTextCch, path);
    return method[0] == TEXT('5') || method[0] == TEXT('7');
}

UINT PrnIsApiUseFlagSet(HANDLE printer) {
    WCHAR name[MAX_PATH] = {};
    WCHAR path[MAX_PATH] = {};
    if (!settings_ini_of(printer, name, path)) return 0;
    return StgIniReadInt(name, TEXT("APIUseFlag"), 0, path);
}

BOOL PrnDevQueryPrintEx(PDEVQUERYPRINT_INFO info) {
    if (info == nullptr) return FALSE;
    if (info->pDevMode == nullptr) return TRUE;
    if (PrnPrepareForEntry(info->hPrinter) != TRUE) return TRUE;
    DriverContext* ctx = PrnCreateContextFor(PRN_CTX_EVENTS, info->hPrinter, 0, nullptr);
    if (ctx == nullptr) return FALSE;
    BOOL result = FALSE;
    if (PrnMergeIncomingDevmode(ctx, info->pDevMode, kPrintQueryMergeFlags)) result = PrnCheckJobForm(info, ctx);
    PrnReleaseContextFor(PRN_CTX_EVENTS, ctx);
    return result;
}

BOOL PrnCheckJobForm(PDEVQUERYPRINT_INFO info, DriverContext* ctx) {
    (void)ctx;
    PrnJobForm form{};
    PrnFindJobForm(info->hPrinter, info->pDevMode, &form);
    return TRUE;
}

FORM_INFO_1W* PrnEnumPrinterForms(HANDLE printer, DWORD* count) {
    if (count != nullptr) *count = 0;
    DWORD needed = 0;
    DWORD returned = 0;
    EnumFormsW(printer, 1, nullptr, 0, &needed, &returned);
    if (needed == 0) return nullptr;
    auto* forms = static_cast<FORM_INFO_1W*>(OptAllocZeroed(needed));
    if (forms == nullptr) return nullptr;
    if (!EnumFormsW(printer, 1, reinterpret_cast<LPBYTE>(forms), needed, &needed, &returned)) {
        GlobalFree(forms);
        return nullptr;
    }
    if (count != nullptr) *count = returned;
    return forms;
}

int PrnFindJobForm(HANDLE printer, DEVMODEW* dm, PrnJobForm* out) {
    if (dm == nullptr || out == nullptr) return 2;
    DWORD count = 0;
    FORM_INFO_1W* forms = PrnEnumPrinterForms(printer, &count);
    if (forms == nullptr || count == 0) {
        if (forms != nullptr) GlobalFree(forms);
        return 2;
    }
    const FORM_INFO_1W* taken = nullptr;
    int answer = 2;
    const DWORD fields = reaches(dm, kFieldsEnd) ? dm->dmFields : 0;
    const bool sized = reaches(dm, kSizesEnd) && (fields & DM_PAPERLENGTH) && (fields & DM_PAPERWIDTH) &&
                       dm->dmPaperWidth > 0 && dm->dmPaperLength > 0;
    if (sized) {
        const LONG cx = dm->dmPaperWidth * kTenthsToThousandths;
        const LONG cy = dm->dmPaperLength * kTenthsToThousandths;
        for (DWORD i = 0; i < count && taken == nullptr; ++i)
            if (abs_diff(forms[i].Size.cx, cx) <= kSizeTolerance && abs_diff(forms[i].Size.cy, cy) <= kSizeTolerance)
                taken = &forms[i];
        if (taken == nullptr) {
            out->form = FORM_INFO_1W{};
            out->form.Size = SIZEL{cx, cy};
            out->form.ImageableArea = RECTL{0, 0, cx, cy};
            answer = 1;
        }
    } else if ((fields & DM_PAPERSIZE) && reaches(dm, kPaperSizeEnd)) {
        if (dm->dmPaperSize >= 1 && static_cast<DWORD>(dm->dmPaperSize) <= count) taken = &forms[dm->dmPaperSize - 1];
    } else if ((fields & DM_FORMNAME) && reaches(dm, kFormNameEnd)) {
        WCHAR wanted[CCHFORMNAME + 1] = {};
        std::memcpy(wanted, dm->dmFormName, sizeof dm->dmFormName);
        for (DWORD i = 0; i < count && taken == nullptr; ++i)
            if (forms[i].pName != nullptr && lstrcmpW(forms[i].pName, wanted) == 0) taken = &forms[i];
    }
    if (taken != nullptr) {
        out->form = *taken;
        lstrcpynW(out->name, taken->pName != nullptr ? taken->pName : TEXT(""), static_cast<int>(std::size(out->name)));
        out->form.pName = out->name;
        if (reaches(dm, kPaperSizeEnd)) dm->dmPaperSize = static_cast<short>(taken - forms + 1);
        if (reaches(dm, kPaperLengthEnd)) dm->dmPaperLength = static_cast<short>(taken->Size.cy / kTenthsToThousandths);
        if (reaches(dm, kSizesEnd)) dm->dmPaperWidth = static_cast<short>(taken->Size.cx / kTenthsToThousandths);
        if (reaches(dm, kFormNameEnd)) {
            dm->dmFields |= DM_FORMNAME;
            std::memset(dm->dmFormName, 0, sizeof dm->dmFormName);
            lstrcpynW(dm->dmFormName, out->name, CCHFORMNAME);
        }
        answer = 0;
    }
    GlobalFree(forms);
    return answer;
}
