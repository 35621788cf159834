// The bodies of the twelve exports (DllMain's is PrnDllMain).
//
// The document properties answer their size queries here and take the
// windowless and sheet paths through prn_seams.cpp until the document
// property work replaces them; the other entries are seams of their own
// work (device sheet, conversion, capabilities, events, upgrade) and answer
// their failure value. No body shows a message.

#include "prn.h"

namespace {

// The device mode this driver keeps: public and private part.
LONG devmode_size() { return static_cast<LONG>(OptGetDevmodeSize()); }

}  // namespace

// ---------------------------------------------------------------- document properties

LONG PrnDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
    auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(info != nullptr ? info->lParamInit : lParam);
    if (header == nullptr) return -1;
    PRINTER_INFO_2W* record = nullptr;
    BOOL nameChanged = FALSE;
    const bool check = info != nullptr || (header->fMode != 0 && header->pdmOut != nullptr);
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
                                  : PrnRunDocumentSheetReason(info, header);
    if (record != nullptr) GlobalFree(record);
    return answer;
}

LONG PrnMergeDocumentPropertiesNoUi(DOCUMENTPROPERTYHEADER* header, const PRINTER_INFO_2W* info, BOOL nameChanged) {
    if (header == nullptr) return -1;
    header->cbOut = static_cast<DWORD>(devmode_size());
    if (header->fMode == 0 || header->pdmOut == nullptr) return devmode_size();
    return PrnMergeAndWriteBackNoUi(header, info, nameChanged);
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

// ---------------------------------------------------------------- entries of later work

LONG PrnDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
    (void)info;
    (void)lParam;
    return -1;
}

BOOL PrnPrinterProperties(HWND window, HANDLE printer) {
    (void)window;
    (void)printer;
    return FALSE;
}

BOOL PrnConvertDevMode(LPWSTR printerName, PDEVMODEW in, PDEVMODEW out, PLONG cbNeeded, DWORD fMode) {
    (void)printerName;
    (void)in;
    (void)out;
    (void)cbNeeded;
    (void)fMode;
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

DWORD PrnDeviceCapabilities(HANDLE printer, PWSTR deviceName, WORD capability, PVOID output, PDEVMODEW devmode) {
    (void)printer;
    (void)deviceName;
    (void)capability;
    (void)output;
    (void)devmode;
    return static_cast<DWORD>(-1);
}

int PrnDocumentEvent(HANDLE printer, HDC dc, int event, ULONG cbIn, PVOID in, ULONG cbOut, PVOID out) {
    (void)printer;
    (void)dc;
    (void)event;
    (void)cbIn;
    (void)in;
    (void)cbOut;
    (void)out;
    return DOCUMENTEVENT_UNSUPPORTED;
}

BOOL PrnDevQueryPrintEx(PDEVQUERYPRINT_INFO info) {
    (void)info;
    return FALSE;
}

BOOL PrnPrinterEvent(LPWSTR printerName, int event, DWORD flags, LPARAM lParam) {
    (void)printerName;
    (void)event;
    (void)flags;
    (void)lParam;
    return FALSE;
}

BOOL PrnUpgradePrinter(DWORD level, LPBYTE info) {
    (void)level;
    (void)info;
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}
