// qumahost: plays spooler, graphics engine and application around the three
// driver libraries on one simulated machine.
//
//   qumahost install ROOT   lay out a machine root, copy the driver files into
//                           its driver directory, register "QUMA Sample Driver"
//                           and the printer "QUMA Sample"
//   qumahost show ROOT      show the installed printer, its driver files and
//                           what each built library exports
//
// Reads the built libraries from the build folder and the sample model files
// from models/sample; writes only under ROOT.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plat_test.h"
#include "sample_install.h"
#include "windows.h"

namespace {

// Exports each library must have once it is complete, to show progress.
const char* const kGrExports[] = {"DllMain", "DrvEnableDriver", "DrvDisableDriver", "DrvQueryDriverInfo", nullptr};
const char* const kUiExports[] = {"DllMain",
                                  "DrvDocumentPropertySheets",
                                  "DrvDevicePropertySheets",
                                  "DrvDocumentEvent",
                                  "DrvPrinterEvent",
                                  "DrvDeviceCapabilities",
                                  "DrvConvertDevMode",
                                  "DrvUpgradePrinter",
                                  "DevQueryPrintEx",
                                  "DrvDocumentProperties",
                                  "DrvAdvancedDocumentProperties",
                                  "PrinterProperties",
                                  nullptr};
const char* const kExcExports[] = {"DllMain",          "QUMADrvCheckAPIVer",   "QUMADrvEnable",
                                   "QUMADrvDisable",   "QUMADrvInit",          "QUMADrvGetDevmode",
                                   "QUMADrvGetDevmodeEx", "QUMADrvGetCaps",    "QUMADrvSetStatus",
                                   "QUMADrvGetStatus", "QUMADrvSaveQualityData", "QUMADrvRestoreQualityData",
                                   "QUMADrvGetLastError", "ExcGetIniFileName", "ExcGetDriverDevmode",
                                   "ExcGetExclusive",  "ExcFreeExclusive",     "ExcGetPrinterOption",
                                   "ExcGetPrinterValue", "ExcGetWaterMarkList", "ExcSetCommandBase",
                                   "ExcGetCommandBase", "ExcUpdateCommand",    "ExcGetCommandChange",
                                   "ExcGetCommandValue", nullptr};

void print_line(const std::string& line) { std::printf("%s\n", line.c_str()); }

int install(const char* root) {
    if (!PlatSetRoot(root)) {
        std::fprintf(stderr, "qumahost: cannot make the machine root %s\n", root);
        return 1;
    }
    std::printf("machine root: %s\n", PlatGetRoot());
    std::string error;
    if (!SampleInstallDriver(print_line, &error) || !SampleAddPrinter(kSamplePrinterName, print_line, &error)) {
        std::fprintf(stderr, "qumahost: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// Fetches a spooler record with the size protocol.
template <class Call>
std::vector<BYTE> query(Call call) {
    DWORD needed = 0;
    call(nullptr, 0, &needed);
    std::vector<BYTE> buf(needed);
    if (needed == 0 || !call(buf.data(), needed, &needed)) buf.clear();
    return buf;
}

void show_library(const WCHAR* path, const char* const* exports) {
    HMODULE module = LoadLibraryW(path);
    if (module == nullptr) {
        std::printf("    %s: cannot be loaded (error %u)\n", SampleNarrow(path).c_str(), GetLastError());
        return;
    }
    std::string present, pending;
    for (const char* const* e = exports; *e != nullptr; ++e) {
        std::string& list = GetProcAddress(module, *e) != nullptr ? present : pending;
        list += list.empty() ? "" : " ";
        list += *e;
    }
    std::printf("    %s: loaded\n      exports: %s\n", SampleNarrow(path).c_str(), present.empty() ? "(none)" : present.c_str());
    if (!pending.empty()) std::printf("      not yet: %s\n", pending.c_str());
    FreeLibrary(module);
}

int show(const char* root) {
    if (!PlatSetRoot(root)) {
        std::fprintf(stderr, "qumahost: no machine root at %s\n", root);
        return 1;
    }
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(kSamplePrinterName), &printer, nullptr)) {
        std::fprintf(stderr, "qumahost: printer \"%s\" is not installed (error %u)\n", SampleNarrow(kSamplePrinterName).c_str(),
                     GetLastError());
        return 1;
    }
    std::vector<BYTE> p2 = query([&](LPBYTE b, DWORD cb, LPDWORD need) { return GetPrinterW(printer, 2, b, cb, need); });
    std::vector<BYTE> d3 = query(
        [&](LPBYTE b, DWORD cb, LPDWORD need) { return GetPrinterDriverW(printer, nullptr, 3, b, cb, need); });
    ClosePrinter(printer);
    if (p2.empty() || d3.empty()) {
        std::fprintf(stderr, "qumahost: cannot read the printer's records (error %u)\n", GetLastError());
        return 1;
    }
    const auto* pi = reinterpret_cast<const PRINTER_INFO_2W*>(p2.data());
    const auto* di = reinterpret_cast<const DRIVER_INFO_3W*>(d3.data());
    std::printf("printer \"%s\"\n  port %s, driver \"%s\", stored device mode: %s\n", SampleNarrow(pi->pPrinterName).c_str(),
                SampleNarrow(pi->pPortName).c_str(), SampleNarrow(pi->pDriverName).c_str(), pi->pDevMode ? "yes" : "none yet");
    std::printf("driver \"%s\" (version %u, %s)\n", SampleNarrow(di->pName).c_str(), di->cVersion,
                SampleNarrow(di->pEnvironment).c_str());
    const struct {
        const char* label;
        const WCHAR* path;
    } files[] = {{"renderer", di->pDriverPath}, {"interface", di->pConfigFile}, {"data file", di->pDataFile}};
    for (const auto& f : files) {
        bool there = GetFileAttributesW(f.path) != INVALID_FILE_ATTRIBUTES;
        std::printf("  %-10s %s%s\n", f.label, SampleNarrow(f.path).c_str(), there ? "" : "  (missing)");
    }
    for (const WCHAR* dep = di->pDependentFiles; dep != nullptr && *dep != 0; dep += std::char_traits<char16_t>::length(dep) + 1)
        std::printf("  %-10s %s\n", "dependent", SampleNarrow(dep).c_str());

    std::printf("libraries:\n");
    show_library(di->pDriverPath, kGrExports);
    show_library(di->pConfigFile, kUiExports);
    for (const WCHAR* dep = di->pDependentFiles; dep != nullptr && *dep != 0; dep += std::char_traits<char16_t>::length(dep) + 1)
        show_library(dep, kExcExports);
    return 0;
}

int usage() {
    std::fprintf(stderr, "usage: qumahost install ROOT | qumahost show ROOT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return usage();
    if (std::strcmp(argv[1], "install") == 0) return install(argv[2]);
    if (std::strcmp(argv[1], "show") == 0) return show(argv[2]);
    return usage();
}
