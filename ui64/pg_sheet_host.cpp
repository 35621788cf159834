// The common property sheet UI as the page engine reaches it: "compstui.dll"
// of the machine, loaded by name for one call.

#include "prn.h"

namespace {

// CommonPropertySheetUIW as GetProcAddress hands it out.
typedef LONG(WINAPI* CommonPropertySheetUIProc)(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam,
                                                LPDWORD pResult);

}  // namespace

LONG PgCallCommonPropertySheetUI(HWND owner, PFNPROPSHEETUI callback, LPARAM lParam, DWORD* result) {
    HMODULE host = LoadLibraryW(TEXT("compstui.dll"));
    if (host == nullptr) return -1;
    auto entry = reinterpret_cast<CommonPropertySheetUIProc>(
        reinterpret_cast<void*>(GetProcAddress(host, "CommonPropertySheetUIW")));
    LONG rc = entry != nullptr ? entry(owner, callback, lParam, result) : -1;
    FreeLibrary(host);
    return rc;
}
