// The spooler's calls into a printer's interface library: DocumentPropertiesW
// and DeviceCapabilitiesW. As on Windows, the library is the driver's
// configuration file (DRIVER_INFO_3W pConfigFile), loaded by the module
// loader, and its exports do the work.
//
// Only the public spooler, loader and property-sheet calls are used; no
// spooler lock is held while the driver runs (it calls back into the
// spooler).

#include <vector>

#include "compstui.h"
#include "errhandlingapi.h"
#include "libloaderapi.h"
#include "plat_internal.h"
#include "winddiui.h"
#include "winspool.h"
#include "winuser.h"

namespace {

// A printer record of a level by the size protocol, or empty with the last
// error set.
std::vector<BYTE> printer_record(HANDLE printer, DWORD level, bool driver) {
    DWORD needed = 0;
    if (driver)
        GetPrinterDriverW(printer, nullptr, level, nullptr, 0, &needed);
    else
        GetPrinterW(printer, level, nullptr, 0, &needed);
    if (needed == 0) return {};
    std::vector<BYTE> buf(needed);
    BOOL ok = driver ? GetPrinterDriverW(printer, nullptr, level, buf.data(), needed, &needed)
                     : GetPrinterW(printer, level, buf.data(), needed, &needed);
    if (!ok) return {};
    return buf;
}

// The printer's interface library, loaded; null with the last error set.
HMODULE load_interface_library(HANDLE printer) {
    std::vector<BYTE> rec = printer_record(printer, 3, true);
    if (rec.empty()) return nullptr;
    const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(rec.data());
    if (info->pConfigFile == nullptr || info->pConfigFile[0] == 0) {
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        return nullptr;
    }
    return LoadLibraryW(info->pConfigFile);
}

template <typename Fn>
Fn export_of(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A printer handle for the call: the caller's, or one opened by name (then
// *opened is set and the caller closes it).
HANDLE printer_for(HANDLE given, LPCWSTR name, bool* opened) {
    *opened = false;
    if (given != nullptr) return given;
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(const_cast<LPWSTR>(name), &h, &defaults)) return nullptr;
    *opened = true;
    return h;
}

// Runs the document sheet through the machine's property-sheet host.
LONG run_sheet(HWND owner, PFN_DrvDocumentPropertySheets callback, DOCUMENTPROPERTYHEADER* header) {
    HMODULE host = LoadLibraryW(u"compstui.dll");
    if (host == nullptr) return -1;
    LONG answer = -1;
    auto entry = export_of<PFN_CommonPropertySheetUIW>(host, "CommonPropertySheetUIW");
    if (entry != nullptr) {
        DWORD result = 0;
        LONG rc = entry(owner, reinterpret_cast<PFNPROPSHEETUI>(callback), reinterpret_cast<LPARAM>(header),
                        &result);
        if (rc >= 0) answer = result > 0 ? IDOK : IDCANCEL;
    }
    FreeLibrary(host);
    return answer;
}

}  // namespace

extern "C" LONG DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                    PDEVMODEW pDevModeInput, DWORD fMode) {
    bool opened = false;
    HANDLE printer = printer_for(hPrinter, pDeviceName, &opened);
    if (printer == nullptr) return -1;
    std::vector<BYTE> info2;
    LPWSTR name = pDeviceName;
    if (name == nullptr) {
        info2 = printer_record(printer, 2, false);
        if (!info2.empty()) name = reinterpret_cast<PRINTER_INFO_2W*>(info2.data())->pPrinterName;
    }
    LONG answer = -1;
    HMODULE library = load_interface_library(printer);
    if (library != nullptr) {
        auto sheets = export_of<PFN_DrvDocumentPropertySheets>(library, "DrvDocumentPropertySheets");
        if (sheets != nullptr) {
            DOCUMENTPROPERTYHEADER header{};
            header.cbSize = sizeof header;
            header.hPrinter = printer;
            header.pszPrinterName = name;
            answer = sheets(nullptr, reinterpret_cast<LPARAM>(&header));  // fMode 0: the size
            if (fMode != 0 && answer > 0) {
                // As on Windows, the driver sees an input only with DM_IN_BUFFER.
                header.pdmIn = (fMode & DM_IN_BUFFER) != 0 ? pDevModeInput : nullptr;
                header.pdmOut = pDevModeOutput;
                header.cbOut = static_cast<DWORD>(answer);
                header.fMode = fMode;
                answer = (fMode & DM_PROMPT) != 0 ? run_sheet(hWnd, sheets, &header)
                                                  : sheets(nullptr, reinterpret_cast<LPARAM>(&header));
            }
        }
        FreeLibrary(library);
    }
    if (opened) ClosePrinter(printer);
    return answer;
}

extern "C" int DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR pPort, WORD fwCapability, LPWSTR pOutput,
                                   const DEVMODEW* pDevMode) {
    (void)pPort;
    if (pDevice == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    bool opened = false;
    HANDLE printer = printer_for(nullptr, pDevice, &opened);
    if (printer == nullptr) return -1;
    int answer = -1;
    HMODULE library = load_interface_library(printer);
    if (library != nullptr) {
        auto caps = export_of<PFN_DrvDeviceCapabilities>(library, "DrvDeviceCapabilities");
        if (caps != nullptr)
            answer = static_cast<int>(caps(printer, const_cast<PWSTR>(pDevice), fwCapability, pOutput,
                                           const_cast<DEVMODEW*>(pDevMode)));
        FreeLibrary(library);
    }
    ClosePrinter(printer);
    return answer;
}
