// The sample installation: driver files from the installation medium into the
// machine root's driver directory, then the spooler's driver and printer
// records. Reads the build folder and models/sample; writes under the root.

#include "sample_install.h"

#include <dirent.h>

#include <cstdint>
#include <fstream>
#include <vector>

#include "plat_test.h"
#include "windows.h"

const WCHAR kSampleDriverName[] = u"QUMA Sample Driver";
const WCHAR kSamplePrinterName[] = u"QUMA Sample";

namespace {

const WCHAR kEnvironment[] = u"Windows x64";
const WCHAR kDriverDir[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
const char kDriverHostDir[] = "C/Windows/System32/spool/drivers/x64/3";
const WCHAR kDataFileName[] = u"QMSAMPLE.QPD";

// The driver libraries: built file, Windows name.
struct LibraryFile {
    const char* built;
    const char* windowsName;
};
const LibraryFile kLibraries[] = {
    {"gr64/qumagr.so", "qumagr.dll"},
    {"ui64/qumaui.so", "qumaui.dll"},
    {"exclude/qumaexc.so", "qumaexc.dll"},
    // The UI resource module: the description file's UIResDLLName
    // "qx622d64.dll" with the language code of English, "us".
    {"models/sample/qx622dus.so", "qx622dus.dll"},
    // The second resource module (the pictures of its id ranges).
    {"models/sample/qx62CdXX.so", "qx62CdXX.dll"},
    // The output module the model names (the model description's output
    // module entry): the double that keeps the stream in a file.
    {"modules/outputmodule/qumaoutput_full.so", "QM52T124.DLL"},
};

struct MediumFile {
    std::string hostPath;
    std::string windowsName;
};

// Files of models/sample that are sources of the build, not driver files:
// the notes, the build script and the data files the generators read (the
// strings, and the resource module's pictures, cursors and menus).
bool is_driver_file(const std::string& name) {
    if (name == "README.md" || name == "CMakeLists.txt" || name == "ui_resources.txt" || name == "ui_bitmaps.txt")
        return false;
    return !(name.size() > 4 && name.compare(name.size() - 4, 4, ".csv") == 0);
}

std::vector<MediumFile> medium_files() {
    std::vector<MediumFile> files;
    for (const LibraryFile& lib : kLibraries)
        files.push_back({std::string(QUMA_BUILD_DIR) + "/" + lib.built, lib.windowsName});
    std::string sampleDir = std::string(QUMA_SOURCE_DIR) + "/models/sample";
    if (DIR* d = opendir(sampleDir.c_str())) {
        while (struct dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == ".." || !is_driver_file(name)) continue;
            files.push_back({sampleDir + "/" + name, name});
        }
        closedir(d);
    }
    return files;
}

bool copy_host_file(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return static_cast<bool>(out);
}

void say(SampleInstallLog log, const std::string& line) {
    if (log != nullptr) log(line);
}

}  // namespace

std::string SampleNarrow(const WCHAR* s) {
    if (s == nullptr) return "(none)";
    const int cb = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
    if (cb <= 1) return std::string();
    std::string out(static_cast<size_t>(cb), '\0');
    WideCharToMultiByte(CP_UTF8, 0, s, -1, out.data(), cb, nullptr, nullptr);
    out.pop_back();  // the terminator
    return out;
}

bool SampleInstallDriver(SampleInstallLog log, std::string* error) {
    std::string root = PlatGetRoot();
    if (root.empty()) {
        *error = "no machine root";
        return false;
    }
    std::string driverHostDir = root + "/" + kDriverHostDir;
    for (const MediumFile& f : medium_files()) {
        if (!copy_host_file(f.hostPath, driverHostDir + "/" + f.windowsName)) {
            *error = "cannot copy " + f.hostPath;
            return false;
        }
        say(log, "copied " + f.hostPath + " -> " + SampleNarrow(kDriverDir) + f.windowsName);
    }
    std::u16string dir(kDriverDir);
    std::u16string driverPath = dir + u"qumagr.dll";
    std::u16string configFile = dir + u"qumaui.dll";
    std::u16string dataFile = dir + kDataFileName;
    std::u16string dependent = dir + u"qumaexc.dll";
    dependent.push_back(0);  // double-NUL list
    DRIVER_INFO_3W di = {};
    di.cVersion = 3;
    di.pName = const_cast<LPWSTR>(kSampleDriverName);
    di.pEnvironment = const_cast<LPWSTR>(kEnvironment);
    di.pDriverPath = driverPath.data();
    di.pDataFile = dataFile.data();
    di.pConfigFile = configFile.data();
    di.pDependentFiles = dependent.data();
    if (!AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&di), APD_COPY_NEW_FILES)) {
        *error = "AddPrinterDriverExW failed, error " + std::to_string(GetLastError());
        return false;
    }
    say(log, "driver \"" + SampleNarrow(kSampleDriverName) + "\" registered");
    // The common settings folder that the driver's settings files live in.
    if (!CreateDirectoryW(u"C:\\_quma", nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        *error = "cannot create C:\\_quma, error " + std::to_string(GetLastError());
        return false;
    }
    say(log, "settings folder C:\\_quma ready");
    return true;
}

bool SampleInstallJobControl(std::string* error) {
    const std::string root = PlatGetRoot();
    if (root.empty()) {
        *error = "no machine root";
        return false;
    }
    const std::string built = std::string(QUMA_BUILD_DIR) + "/modules/jobcontrol/qumajobcontrol.so";
    if (!copy_host_file(built, root + "/" + kDriverHostDir + "/VOVAZ64.DLL")) {
        *error = "cannot copy " + built;
        return false;
    }
    return true;
}

bool SampleAddPrinter(const WCHAR* printerName, SampleInstallLog log, std::string* error) {
    PRINTER_INFO_2W pi = {};
    pi.pPrinterName = const_cast<LPWSTR>(printerName);
    pi.pPortName = const_cast<LPWSTR>(u"FILE:");
    pi.pDriverName = const_cast<LPWSTR>(kSampleDriverName);
    pi.pPrintProcessor = const_cast<LPWSTR>(u"winprint");
    pi.pDatatype = const_cast<LPWSTR>(u"RAW");
    pi.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
    if (printer == nullptr) {
        *error = "AddPrinterW failed, error " + std::to_string(GetLastError());
        return false;
    }
    ClosePrinter(printer);
    say(log, "printer \"" + SampleNarrow(printerName) + "\" added on port FILE:");
    return true;
}
