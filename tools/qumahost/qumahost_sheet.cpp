// qumahost sheet: a property-sheet session played as an application with a
// window would run it, headless. The document sheet comes through
// DocumentPropertiesW with DM_IN_PROMPT (the spooler loads the driver's
// interface library, which runs its sheet callback through the property
// sheet host); the device sheet through the library's
// DrvDevicePropertySheets and the host, as the printer folder does. The
// session's script presses the sheet's buttons in order: "apply", "ok",
// "cancel" (comma-separated). Shows the host's calls, the result, the
// device mode the sheet left and the printer data it wrote.
//
// Writes only under ROOT (the printer's settings and data).

#include "qumahost_sheet.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "compstui.h"
#include "plat_test.h"
#include "plat_user_test.h"
#include "qumahost_devmode.h"
#include "sample_install.h"
#include "winddiui.h"
#include "windows.h"

namespace {

using Bytes = std::vector<BYTE>;

std::vector<std::string> g_steps;

const char* button_name(WPARAM b) {
    return b == PSBTN_OK ? "OK" : b == PSBTN_APPLYNOW ? "Apply" : "Cancel";
}

// Presses the next button of the script; ends after the last.
BOOL press(HWND sheet, UINT step, void*) {
    if (step >= g_steps.size()) return FALSE;
    const std::string& s = g_steps[step];
    const WPARAM button = s == "ok" ? PSBTN_OK : s == "apply" ? PSBTN_APPLYNOW : PSBTN_CANCEL;
    std::printf("  script: %s\n", button_name(button));
    SendMessageW(sheet, PSM_PRESSBUTTON, button, 0);
    return TRUE;
}

bool parse_script(const char* text) {
    std::stringstream in(text);
    std::string word;
    while (std::getline(in, word, ','))
        if (word == "ok" || word == "apply" || word == "cancel")
            g_steps.push_back(word);
        else
            return false;
    return !g_steps.empty();
}

const char* function_name(UINT f) {
    switch (f) {
    case CPSFUNC_ADD_HPROPSHEETPAGE: return "ADD_HPROPSHEETPAGE";
    case CPSFUNC_ADD_PROPSHEETPAGEW: return "ADD_PROPSHEETPAGEW";
    case CPSFUNC_SET_RESULT: return "SET_RESULT";
    default: return "other";
    }
}

void show_host_calls() {
    PLAT_SHEET_HOST_CALL call{};
    for (DWORD i = 0; PlatGetSheetHostCall(i, &call); ++i)
        std::printf("  host call: %s (%lld, %lld)\n", function_name(call.function),
                    static_cast<long long>(call.lParam1), static_cast<long long>(call.lParam2));
    if (PlatUserGetInputWaitCount() != 0) std::printf("  the sheet waited for input and was cancelled\n");
}

Bytes printer_devmode(HANDLE printer, LPWSTR name) {
    const LONG size = DocumentPropertiesW(nullptr, printer, name, nullptr, nullptr, 0);
    Bytes dm(static_cast<size_t>(size > 0 ? size : 0), 0);
    if (size <= 0 ||
        DocumentPropertiesW(nullptr, printer, name, reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, DM_OUT_BUFFER) !=
            IDOK)
        dm.clear();
    return dm;
}

int document_sheet(HANDLE printer) {
    LPWSTR name = const_cast<LPWSTR>(kSamplePrinterName);
    const Bytes before = printer_devmode(printer, name);
    if (before.empty()) {
        std::fprintf(stderr, "qumahost: DocumentPropertiesW gave no device mode (error %u)\n", GetLastError());
        return 1;
    }
    Bytes in = before;
    Bytes out(before.size(), 0);
    std::printf("DocumentPropertiesW(DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER): the document sheet\n");
    const LONG rc = DocumentPropertiesW(nullptr, printer, name, reinterpret_cast<DEVMODEW*>(out.data()),
                                        reinterpret_cast<DEVMODEW*>(in.data()),
                                        DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
    show_host_calls();
    std::printf("answer: %s\n", rc == IDOK ? "IDOK" : rc == IDCANCEL ? "IDCANCEL" : "failure");
    if (rc != IDOK) {
        std::printf("the output device mode was not written\n");
        return rc == IDCANCEL ? 0 : 1;
    }
    std::printf("the output device mode; * marks what differs from the printer's:\n");
    HostShowDevmode(out, &before);
    return 0;
}

int device_sheet(HANDLE printer) {
    HMODULE ui = LoadLibraryW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\qumaui.dll");
    HMODULE host = LoadLibraryW(u"compstui.dll");
    auto callback = ui != nullptr ? reinterpret_cast<PFNPROPSHEETUI>(
                                        reinterpret_cast<void*>(GetProcAddress(ui, "DrvDevicePropertySheets")))
                                  : nullptr;
    auto entry = host != nullptr ? reinterpret_cast<PFN_CommonPropertySheetUIW>(
                                       reinterpret_cast<void*>(GetProcAddress(host, "CommonPropertySheetUIW")))
                                 : nullptr;
    int rc = 1;
    if (callback == nullptr || entry == nullptr) {
        std::fprintf(stderr, "qumahost: the interface library or the sheet host is missing\n");
    } else {
        DEVICEPROPERTYHEADER header{};
        header.cbSize = sizeof header;
        header.hPrinter = printer;
        header.pszPrinterName = const_cast<LPWSTR>(kSamplePrinterName);
        DWORD result = 0;
        std::printf("DrvDevicePropertySheets through the sheet host: the device sheet\n");
        const LONG r = entry(nullptr, callback, reinterpret_cast<LPARAM>(&header), &result);
        show_host_calls();
        std::printf("host answer %ld, sheet result %lu\n", static_cast<long>(r), static_cast<unsigned long>(result));
        std::printf("directory publications asked: %lu\n", static_cast<unsigned long>(PlatGetPublishCount()));
        rc = r < 0 ? 1 : 0;
    }
    if (host != nullptr) FreeLibrary(host);
    if (ui != nullptr) FreeLibrary(ui);
    return rc;
}

}  // namespace

int HostSheet(int argc, char** argv) {
    if (argc < 4) return 2;
    bool device = false;
    int at = 3;
    if (std::strcmp(argv[at], "--doc") == 0 || std::strcmp(argv[at], "--device") == 0) {
        device = std::strcmp(argv[at], "--device") == 0;
        ++at;
    }
    if (at + 1 != argc || !parse_script(argv[at])) return 2;
    if (!PlatSetRoot(argv[2])) {
        std::fprintf(stderr, "qumahost: no machine root at %s\n", argv[2]);
        return 1;
    }
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(const_cast<LPWSTR>(kSamplePrinterName), &printer, &defaults)) {
        std::fprintf(stderr, "qumahost: printer \"%s\" is not installed (error %u)\n",
                     SampleNarrow(kSamplePrinterName).c_str(), GetLastError());
        return 1;
    }
    PlatUserOnDialogShown(PLAT_SHEET_TEMPLATE, press, nullptr);
    const int rc = device ? device_sheet(printer) : document_sheet(printer);
    ClosePrinter(printer);
    return rc;
}
