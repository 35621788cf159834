// The common property sheet UI as the page engine reaches it: "compstui.dll"
// of the machine, loaded by name for one call.

#include "prn.h"

LONG PgCallCommonPropertySheetUI(HWND owner, PFNPROPSHEETUI callback, LPARAM lParam, DWORD* result) {
    HMODULE host = LoadLibraryW(u"compstui.dll");
    if (host == nullptr) return -1;
    auto entry = reinterpret_cast<PFN_CommonPropertySheetUIW>(
        reinterpret_cast<void*>(GetProcAddress(host, "CommonPropertySheetUIW")));
    LONG rc = entry != nullptr ? entry(owner, callback, lParam, result) : -1;
    FreeLibrary(host);
    return rc;
}
