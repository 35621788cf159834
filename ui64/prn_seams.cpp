// Steps of the entries whose own work comes with later parts of the
// interface library: the settings preparation before an entry and its rename
// follow-up, the configuration synchronisation with a print server, the
// bidirectional decision, the document sheet's callback and the windowless
// merge. Each answers as a printer with nothing pending would, or its
// failure value, so that no caller acts on work that was not done.
//
// Reads the printer data "ClientName"; nothing else.

#include "prn.h"

BOOL PrnPreparePrinterSettings(HANDLE printer, uint32_t mode, const PRINTER_INFO_2W* info) {
    (void)printer;
    (void)mode;
    (void)info;
    return TRUE;
}

BOOL PrnPrepareForEntry(HANDLE printer) { return PrnPreparePrinterSettings(printer, 1, nullptr); }

BOOL PrnFollowPrinterRename(DriverContext* ctx) {
    (void)ctx;
    return TRUE;
}

BOOL PrnApplyPendingServerLists(DriverContext* ctx) {
    (void)ctx;
    return TRUE;
}

BOOL PrnDecideBidiConfiguration(DriverContext* ctx, HWND window) {
    (void)ctx;
    (void)window;
    return TRUE;
}

BOOL PrnHasClientNameData(HANDLE printer) {
    WCHAR name[MAX_PATH + 1] = {};
    DWORD type = 0;
    if (!StgReadPrinterData(printer, name, sizeof name - sizeof(WCHAR), u"ClientName", nullptr, &type)) return FALSE;
    return (type == REG_SZ || type == REG_EXPAND_SZ) && name[0] != 0;
}

BOOL PrnIsServerKind17(HANDLE printer, const WCHAR* printerName) {
    (void)printer;
    (void)printerName;
    return FALSE;
}

BOOL PrnRunFullConfigSyncOnce(DriverContext* ctx) {
    (void)ctx;
    return FALSE;
}

LONG PrnRunDocumentSheetReason(PPROPSHEETUI_INFO info, DOCUMENTPROPERTYHEADER* header) {
    (void)info;
    (void)header;
    return -1;
}

LONG PrnMergeAndWriteBackNoUi(DOCUMENTPROPERTYHEADER* header, const PRINTER_INFO_2W* info, BOOL nameChanged) {
    (void)header;
    (void)info;
    (void)nameChanged;
    return -1;
}
