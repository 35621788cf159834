// qumahost export ROOT DIR: the interface library's settings save with its
// export package. The library's code runs in this process as it runs in an
// application that opened the property sheets (its core variants
// registered); DIR\QUMA Sample.rst is written, then its list file ("QUMA
// Sample.lst") and the
// package folder under the common settings directory are shown.
//
// Writes only under ROOT.

#include "qumahost_export.h"

#include <cstdio>
#include <string>

#include "core_process.h"
#include "plat_test.h"
#include "prn.h"
#include "qumahost_root.h"
#include "sample_install.h"

namespace {

std::string narrow(const WCHAR* text) { return SampleNarrow(text); }

// DIR names a folder of the machine: a drive letter, ":" and "\" (a host
// path such as /tmp/x is no folder of the machine).
bool is_machine_folder(const char* dir) {
    const char c = dir[0];
    return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && dir[1] == ':' && dir[2] == '\\';
}

// The list file's entries and the files of the package folder they name.
void show_package(const WCHAR* listFile) {
    WCHAR value[MAX_PATH] = {};
    GetPrivateProfileStringW(u"ScenarioInstallData", u"DefaultRst", u"", value, MAX_PATH, listFile);
    std::printf("list file  %s\n", narrow(listFile).c_str());
    if (value[0] == 0) {
        std::printf("  (no package written)\n");
        return;
    }
    std::printf("  DefaultRst  %s\n", narrow(value).c_str());
    for (int i = 1;; ++i) {
        WCHAR key[32];
        wsprintfW(key, u"OtherFiles%d", i);
        if (GetPrivateProfileStringW(u"ScenarioInstallData", key, u"", value, MAX_PATH, listFile) == 0) break;
        std::printf("  %s  %s\n", narrow(key).c_str(), narrow(value).c_str());
    }
}

}  // namespace

int HostExport(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "qumahost: export takes ROOT and DIR only, not \"%s\" as well\n", argv[argc - 1]);
        return 2;
    }
    if (!is_machine_folder(argv[3])) {
        std::fprintf(stderr,
                     "qumahost: %s is not a folder of the machine: DIR is a Windows path on the machine's drive,\n"
                     "such as C:\\Users\\User\\Documents (kept under %s/C)\n",
                     argv[3], argv[2]);
        return 1;
    }
    if (!HostOpenRoot(argv[2])) return 1;
    std::u16string dir;
    for (const char* p = argv[3]; *p != 0; ++p) dir += static_cast<char16_t>(static_cast<unsigned char>(*p));
    if (!CreateDirectoryW(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        std::fprintf(stderr, "qumahost: the folder %s cannot be made on the machine (error %u)\n", argv[3],
                     GetLastError());
        return 1;
    }
    const std::u16string x = dir + u"\\QUMA Sample.rst";
    const std::u16string list = dir + u"\\QUMA Sample.lst";

    CoreProcessAttach(CoreFlavour::Interface, nullptr);
    PrnRegisterCoreVariants(TRUE);
    int result = 1;
    HANDLE printer = nullptr;
    DriverContext* ctx = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(kSamplePrinterName), &printer, nullptr)) {
        std::fprintf(stderr, "qumahost: printer \"%s\" is not installed (error %u)\n",
                     narrow(kSamplePrinterName).c_str(), GetLastError());
    } else {
        PrnPrepareForEntry(printer);
        ctx = PrnCreateContextFor(PRN_CTX_SHEET, printer, 0, nullptr);
        if (ctx == nullptr) {
            std::fprintf(stderr, "qumahost: no context for the printer (error %u)\n", GetLastError());
        } else if (!PrnSaveWithPackage(printer, x.c_str(), ctx)) {
            std::fprintf(stderr, "qumahost: the settings could not be saved to %s\n", narrow(x.c_str()).c_str());
        } else {
            std::printf("settings   %s\n", narrow(x.c_str()).c_str());
            show_package(list.c_str());
            result = 0;
        }
    }
    if (ctx != nullptr) PrnReleaseContextFor(PRN_CTX_SHEET, ctx);
    if (printer != nullptr) ClosePrinter(printer);
    PrnRegisterCoreVariants(FALSE);
    CoreProcessDetach();
    return result;
}
