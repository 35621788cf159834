// qumahost's spooler events and a user's link: the printer events the
// interface library handles (DrvPrinterEvent) and its driver upgrade
// (DrvUpgradePrinter), played on the installed library as the spooler plays
// them, and a symbolic link laid on the machine by its user.
//
// Loads qumaui.dll from the machine's driver directory, as the spooler
// does; writes nothing itself but the link (the library writes what its
// event writes).

#include "qumahost_event.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "qumahost_root.h"
#include "sample_install.h"
#include "windows.h"
#include "winddiui.h"

namespace {

const WCHAR kInterfaceLibrary[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\qumaui.dll";

// The events, by the name the verb takes. Connection events reach the
// library on the thread of the user who adds or removes the connection
// (the library turns to the spooler's identity itself); the others come
// from the spooler's own identity. code -1: the driver upgrade.
struct EventRow {
    const char* name;
    int code;       // DrvPrinterEvent's event code; -1 for DrvUpgradePrinter
    bool asSpooler; // called on the spooler's own identity
};
const EventRow kEvents[] = {
    {"add-connection", PRINTER_EVENT_ADD_CONNECTION, false},
    {"delete-connection", PRINTER_EVENT_DELETE_CONNECTION, false},
    {"initialise", PRINTER_EVENT_INITIALIZE, true},
    {"delete", PRINTER_EVENT_DELETE, true},
    {"upgrade", -1, true},
};

std::u16string wide(const char* text) {
    std::u16string out;
    for (const char* p = text; *p != 0; ++p) out += static_cast<char16_t>(static_cast<unsigned char>(*p));
    return out;
}

// Calls the row's entry point of the loaded library; the error of a
// failure in *error.
BOOL play(HMODULE ui, const EventRow& row, DWORD* error) {
    using PrinterEventFn = BOOL (*)(LPWSTR, int, DWORD, LPARAM);
    using UpgradeFn = BOOL (*)(DWORD, LPBYTE);
    std::u16string name(kSamplePrinterName);
    std::u16string path(kInterfaceLibrary);
    HANDLE token = row.asSpooler ? RevertToPrinterSelf() : nullptr;
    BOOL result = FALSE;
    SetLastError(ERROR_SUCCESS);
    if (row.code < 0) {
        auto upgrade = reinterpret_cast<UpgradeFn>(reinterpret_cast<void*>(GetProcAddress(ui, "DrvUpgradePrinter")));
        DRIVER_UPGRADE_INFO_1 info = {name.data(), path.data()};
        result = upgrade != nullptr && upgrade(1, reinterpret_cast<LPBYTE>(&info));
    } else {
        auto event = reinterpret_cast<PrinterEventFn>(reinterpret_cast<void*>(GetProcAddress(ui, "DrvPrinterEvent")));
        result = event != nullptr && event(name.data(), row.code, PRINTER_EVENT_FLAG_NO_UI, 0);
    }
    *error = GetLastError();
    if (token != nullptr) ImpersonatePrinterClient(token);
    return result;
}

}  // namespace

int HostEvent(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "qumahost: event takes ROOT and one EVENT\n");
        return 2;
    }
    const EventRow* row = nullptr;
    for (const EventRow& r : kEvents)
        if (std::strcmp(argv[3], r.name) == 0) row = &r;
    if (row == nullptr) {
        std::string names;
        for (const EventRow& r : kEvents) names += names.empty() ? r.name : std::string(", ") + r.name;
        std::fprintf(stderr, "qumahost: event: unknown event \"%s\" (one of %s)\n", argv[3], names.c_str());
        return 2;
    }
    if (!HostOpenRoot(argv[2])) return 1;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(kSamplePrinterName), &printer, nullptr)) {
        std::fprintf(stderr, "qumahost: printer \"%s\" is not installed (error %u)\n",
                     SampleNarrow(kSamplePrinterName).c_str(), GetLastError());
        return 1;
    }
    ClosePrinter(printer);
    HMODULE ui = LoadLibraryW(kInterfaceLibrary);
    if (ui == nullptr) {
        std::fprintf(stderr, "qumahost: qumaui.dll cannot be loaded (error %u)\n", GetLastError());
        return 1;
    }
    DWORD error = 0;
    const BOOL result = play(ui, *row, &error);
    FreeLibrary(ui);
    const char* entry = row->code < 0 ? "DrvUpgradePrinter" : "DrvPrinterEvent";
    if (!result) {
        std::printf("%s \"%s\" as %s: FALSE (error %u)\n", entry, row->name,
                    row->asSpooler ? "the spooler" : "the user", error);
        return 1;
    }
    std::printf("%s \"%s\" as %s: TRUE\n", entry, row->name, row->asSpooler ? "the spooler" : "the user");
    return 0;
}

int HostLink(int argc, char** argv) {
    const bool dir = argc == 6 && std::strcmp(argv[5], "--dir") == 0;
    if (argc != 5 && !dir) {
        std::fprintf(stderr, "qumahost: link takes ROOT, AT and TARGET, then --dir or nothing\n");
        return 2;
    }
    if (!HostOpenRoot(argv[2])) return 1;
    const std::u16string at = wide(argv[3]);
    const std::u16string target = wide(argv[4]);
    // What lies at the name goes first, as far as the user may remove it.
    const DWORD attributes = GetFileAttributesW(at.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        if (!(folder ? RemoveDirectoryW(at.c_str()) : DeleteFileW(at.c_str()))) {
            std::fprintf(stderr, "qumahost: %s cannot be removed (error %u)\n", argv[3], GetLastError());
            return 1;
        }
    }
    const DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (dir ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    if (!CreateSymbolicLinkW(at.c_str(), target.c_str(), flags)) {
        std::fprintf(stderr, "qumahost: no link at %s (error %u)\n", argv[3], GetLastError());
        return 1;
    }
    std::printf("%s link %s -> %s\n", dir ? "directory" : "file", argv[3], argv[4]);
    return 0;
}
