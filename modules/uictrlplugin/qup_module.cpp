// Double of a UI-control plug-in. One build, installed under several names:
// each copy answers from the section of C:\UICtrlDbl.ini named after its own
// file name (e.g. [first.dll]) and appends one line per call, starting with
// that name, to the log named by [Log] Path= of the same file.
//
// Exports (C linkage):
//   UICTRLGetInterface(version, out interface)  1 and the table when version
//                                               is Accept= (256), else 0
//   UICTRLDisposeInterface(interface)
//
// Keys of the copy's section:
//   Accept=      the interface version accepted (256)
//   NullSlot=    index of a slot (2-4) handed out as null (none)
//   OpenResult=  answer of open (1); Handle= the plug-in handle (119)
//   Cap1=, Cap2= the values of capabilities 1 and 2; without the key the
//                query answers 0 (failure)
// Log lines: "<name> getinterface <v>", "<name> open", "<name> query <id>",
// "<name> close", "<name> dispose".
#include <cstdint>
#include <cstring>
#include <string>

#include "dbl_support.h"
#include "libloaderapi.h"
#include "winbase_profile.h"
#include "wcrt.h"
#include "winuser.h"

#define QUP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const WCHAR kIni[] = u"C:\\UICtrlDbl.ini";

struct Interface {
    void* slot0;
    void* slot1;
    BOOL (*open)(HANDLE printer, HANDLE* outPlugin);
    void (*close)(HANDLE plugin);
    BOOL (*queryCapability)(HANDLE plugin, DWORD id, DWORD* outValue);
};

WCHAR g_name[MAX_PATH];  // this copy's file name: its INI section
Interface g_interface;

void learn_name() {
    if (g_name[0] != 0) return;
    HMODULE self = nullptr;
    WCHAR path[MAX_PATH] = {};
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&learn_name), &self))
        GetModuleFileNameW(self, path, MAX_PATH);
    const WCHAR* leaf = path;
    for (const WCHAR* p = path; *p != 0; ++p)
        if (*p == u'\\') leaf = p + 1;
    lstrcpynW(g_name, leaf, MAX_PATH);
}

void log_line(const std::string& what) { DblAppendLog(kIni, DblNarrow(g_name, MAX_PATH) + " " + what); }

DWORD setting(const WCHAR* key, DWORD fallback) {
    return GetPrivateProfileIntW(g_name, key, static_cast<INT>(fallback), kIni);
}

BOOL up_open(HANDLE, HANDLE* outPlugin) {
    log_line("open");
    BOOL ok = setting(u"OpenResult", 1) != 0;
    if (outPlugin != nullptr) *outPlugin = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(setting(u"Handle", 119)));
    return ok;
}

void up_close(HANDLE) { log_line("close"); }

BOOL up_query(HANDLE, DWORD id, DWORD* outValue) {
    log_line("query " + std::to_string(id));
    WCHAR key[16];
    wsprintfW(key, u"Cap%u", id);
    const DWORD kMissing = 0xFFFFFFFF;
    DWORD value = setting(key, kMissing);
    if (value == kMissing) return FALSE;
    if (outValue != nullptr) *outValue = value;
    return TRUE;
}

}  // namespace

QUP_EXPORT BOOL UICTRLGetInterface(DWORD version, Interface** outInterface) {
    learn_name();
    log_line("getinterface " + std::to_string(version));
    if (version != setting(u"Accept", 256)) return FALSE;
    g_interface = Interface{nullptr, nullptr, up_open, up_close, up_query};
    DblClearSlot(&g_interface, 5, setting(u"NullSlot", 0xFFFFFFFF));
    *outInterface = &g_interface;
    return TRUE;
}

QUP_EXPORT void UICTRLDisposeInterface(Interface*) { log_line("dispose"); }
