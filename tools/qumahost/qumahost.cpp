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

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>

#include "plat_test.h"
#include "windows.h"

namespace {

const WCHAR kDriverName[] = u"QUMA Sample Driver";
const WCHAR kPrinterName[] = u"QUMA Sample";
const WCHAR kEnvironment[] = u"Windows x64";
const WCHAR kDriverDir[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
const char kDriverHostDir[] = "C/Windows/System32/spool/drivers/x64/3";
const char kDataFileName[] = "QMSAMPLE.QPD";

// The driver libraries: built file, Windows name, role.
struct LibraryFile {
    const char* built;
    const char* windowsName;
    const char* role;
};
const LibraryFile kLibraries[] = {
    {"gr64/qumagr.so", "qumagr.dll", "renderer"},
    {"ui64/qumaui.so", "qumaui.dll", "printer interface"},
    {"exclude/qumaexc.so", "qumaexc.dll", "application APIs"},
};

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

std::u16string widen(const std::string& s) {
    std::u16string out;
    for (unsigned char c : s) out += static_cast<char16_t>(c);
    return out;
}

std::string narrow(const WCHAR* s) {
    std::string out;
    if (s == nullptr) return "(none)";
    for (; *s != 0; ++s) out += *s < 0x80 ? static_cast<char>(*s) : '?';
    return out;
}

bool copy_host_file(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return static_cast<bool>(out);
}

// The installation medium: the built libraries and every sample model file.
struct MediumFile {
    std::string hostPath;
    std::string windowsName;
};

std::vector<MediumFile> medium_files() {
    std::vector<MediumFile> files;
    for (const LibraryFile& lib : kLibraries) files.push_back({std::string(QUMA_BUILD_DIR) + "/" + lib.built, lib.windowsName});
    std::string sampleDir = std::string(QUMA_SOURCE_DIR) + "/models/sample";
    if (DIR* d = opendir(sampleDir.c_str())) {
        while (struct dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == ".." || name == "README.md") continue;
            files.push_back({sampleDir + "/" + name, name});
        }
        closedir(d);
    }
    return files;
}

int install(const char* root) {
    if (!PlatSetRoot(root)) {
        std::fprintf(stderr, "qumahost: cannot make the machine root %s\n", root);
        return 1;
    }
    std::printf("machine root: %s\n", PlatGetRoot());

    std::string driverHostDir = std::string(PlatGetRoot()) + "/" + kDriverHostDir;
    for (const MediumFile& f : medium_files()) {
        if (!copy_host_file(f.hostPath, driverHostDir + "/" + f.windowsName)) {
            std::fprintf(stderr, "qumahost: cannot copy %s\n", f.hostPath.c_str());
            return 1;
        }
        std::printf("copied %s -> %s%s\n", f.hostPath.c_str(), narrow(kDriverDir).c_str(), f.windowsName.c_str());
    }

    std::u16string dir(kDriverDir);
    std::u16string driverPath = dir + u"qumagr.dll";
    std::u16string configFile = dir + u"qumaui.dll";
    std::u16string dataFile = dir + widen(kDataFileName);
    std::u16string dependent = dir + u"qumaexc.dll";
    dependent.push_back(0);  // double-NUL list
    DRIVER_INFO_3W di = {};
    di.cVersion = 3;
    di.pName = const_cast<LPWSTR>(kDriverName);
    di.pEnvironment = const_cast<LPWSTR>(kEnvironment);
    di.pDriverPath = driverPath.data();
    di.pDataFile = dataFile.data();
    di.pConfigFile = configFile.data();
    di.pDependentFiles = dependent.data();
    if (!AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&di), APD_COPY_NEW_FILES)) {
        std::fprintf(stderr, "qumahost: AddPrinterDriverExW failed, error %u\n", GetLastError());
        return 1;
    }
    std::printf("driver \"%s\" registered\n", narrow(kDriverName).c_str());

    PRINTER_INFO_2W pi = {};
    pi.pPrinterName = const_cast<LPWSTR>(kPrinterName);
    pi.pPortName = const_cast<LPWSTR>(u"FILE:");
    pi.pDriverName = const_cast<LPWSTR>(kDriverName);
    pi.pPrintProcessor = const_cast<LPWSTR>(u"winprint");
    pi.pDatatype = const_cast<LPWSTR>(u"RAW");
    pi.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
    if (printer == nullptr) {
        std::fprintf(stderr, "qumahost: AddPrinterW failed, error %u\n", GetLastError());
        return 1;
    }
    ClosePrinter(printer);
    std::printf("printer \"%s\" added on port FILE:\n", narrow(kPrinterName).c_str());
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
        std::printf("    %s: cannot be loaded (error %u)\n", narrow(path).c_str(), GetLastError());
        return;
    }
    std::string present, pending;
    for (const char* const* e = exports; *e != nullptr; ++e) {
        std::string& list = GetProcAddress(module, *e) != nullptr ? present : pending;
        list += list.empty() ? "" : " ";
        list += *e;
    }
    std::printf("    %s: loaded\n      exports: %s\n", narrow(path).c_str(), present.empty() ? "(none)" : present.c_str());
    if (!pending.empty()) std::printf("      not yet: %s\n", pending.c_str());
    FreeLibrary(module);
}

int show(const char* root) {
    if (!PlatSetRoot(root)) {
        std::fprintf(stderr, "qumahost: no machine root at %s\n", root);
        return 1;
    }
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(kPrinterName), &printer, nullptr)) {
        std::fprintf(stderr, "qumahost: printer \"%s\" is not installed (error %u)\n", narrow(kPrinterName).c_str(),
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
    std::printf("printer \"%s\"\n  port %s, driver \"%s\", stored device mode: %s\n", narrow(pi->pPrinterName).c_str(),
                narrow(pi->pPortName).c_str(), narrow(pi->pDriverName).c_str(), pi->pDevMode ? "yes" : "none yet");
    std::printf("driver \"%s\" (version %u, %s)\n", narrow(di->pName).c_str(), di->cVersion,
                narrow(di->pEnvironment).c_str());
    const struct {
        const char* label;
        const WCHAR* path;
    } files[] = {{"renderer", di->pDriverPath}, {"interface", di->pConfigFile}, {"data file", di->pDataFile}};
    for (const auto& f : files) {
        bool there = GetFileAttributesW(f.path) != INVALID_FILE_ATTRIBUTES;
        std::printf("  %-10s %s%s\n", f.label, narrow(f.path).c_str(), there ? "" : "  (missing)");
    }
    for (const WCHAR* dep = di->pDependentFiles; dep != nullptr && *dep != 0; dep += std::char_traits<char16_t>::length(dep) + 1)
        std::printf("  %-10s %s\n", "dependent", narrow(dep).c_str());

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
