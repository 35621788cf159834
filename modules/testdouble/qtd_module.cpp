// Module double used by the loader tests.
//
// Exports (C linkage):
//   QtdAnswer()            answers 42.
//   QtdLoadInfo(...)       what the load constructor saw: how many times it
//                          ran in this load, and the handle that
//                          GetModuleHandleExW(FROM_ADDRESS) gave it there.
//   QtdFileName(...)       GetModuleFileNameW of its own handle.
//   QtdWriteLog(text)      appends "<text>\r\n" to the call log whose Windows
//                          path is [Log] Path= in C:\QTestDbl.ini (read with
//                          GetPrivateProfileStringW); answers 0 without one.
#include <cstring>

#include "errhandlingapi.h"
#include "fileapi.h"
#include "handleapi.h"
#include "libloaderapi.h"
#include "winbase_profile.h"

#define QTD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int g_ctorRuns = 0;
BOOL g_ctorGotHandle = FALSE;
HMODULE g_ctorHandle = nullptr;
DWORD g_ctorError = 0;

__attribute__((constructor)) void qtd_attach() {
    ++g_ctorRuns;
    HMODULE self = nullptr;
    g_ctorGotHandle = GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                             GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                         reinterpret_cast<LPCWSTR>(&qtd_attach), &self);
    g_ctorError = g_ctorGotHandle ? 0 : GetLastError();
    g_ctorHandle = self;
}

}  // namespace

QTD_EXPORT int QtdAnswer(void) { return 42; }

QTD_EXPORT int QtdLoadInfo(BOOL* gotHandle, HMODULE* handle, DWORD* error) {
    if (gotHandle != nullptr) *gotHandle = g_ctorGotHandle;
    if (handle != nullptr) *handle = g_ctorHandle;
    if (error != nullptr) *error = g_ctorError;
    return g_ctorRuns;
}

QTD_EXPORT DWORD QtdFileName(LPWSTR buf, DWORD cch) { return GetModuleFileNameW(g_ctorHandle, buf, cch); }

QTD_EXPORT BOOL QtdWriteLog(LPCSTR text) {
    WCHAR path[MAX_PATH];
    DWORD n = GetPrivateProfileStringW(u"Log", u"Path", u"", path, MAX_PATH, u"C:\\QTestDbl.ini");
    if (n == 0 || text == nullptr) return FALSE;
    HANDLE f = CreateFileW(path, FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return FALSE;
    DWORD cb = static_cast<DWORD>(std::strlen(text));
    DWORD written = 0;
    BOOL ok = WriteFile(f, text, cb, &written, nullptr) && WriteFile(f, "\r\n", 2, &written, nullptr);
    CloseHandle(f);
    return ok;
}
