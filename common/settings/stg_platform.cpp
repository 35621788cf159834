// Questions the core asks Windows: printer and driver records, the printer
// facts cached in a context, the operating-system version, whether the
// machine is a terminal server, whether the caller is an administrator.
//
// Reads PRINTER_INFO_2W and DRIVER_INFO_3W through the spooler; loads the
// terminal-server query module from the printer's driver directory. Takes no
// lock: the cached version and terminal-server words are atomics that
// concurrent first calls fill with the same value.

#include <atomic>
#include <cstring>

#include "errhandlingapi.h"
#include "handleapi.h"
#include "libloaderapi.h"
#include "option/option.h"
#include "processthreadsapi.h"
#include "securitybaseapi.h"
#include "settings/settings.h"
#include "sysinfoapi.h"
#include "wcrt.h"
#include "winbase_mem.h"
#include "winerror.h"
#include "winspool.h"

namespace {

// Cached answers: 0 not asked yet, 1 yes, 2 no.
std::atomic<uint32_t> g_win2000OrLater{0};
std::atomic<uint32_t> g_terminalServer{0};

// Runs one spooler query by the size protocol into a zero-filled block.
template <class Query>
BYTE* query_block(Query query) {
    DWORD cbNeeded = 0;
    // The sizing call passes no buffer, so the only useful outcome is failure with
    // ERROR_INSUFFICIENT_BUFFER and a nonzero size. Success, another error or size 0 yields null.
    if (query(nullptr, 0, &cbNeeded) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || cbNeeded == 0)
        return nullptr;
    // GPTR memory is fixed, so the result is a plain pointer that the caller releases with
    // GlobalFree. The spooler puts a record's strings in the same block, so they must be copied
    // before that.
    BYTE* block = static_cast<BYTE*>(GlobalAlloc(GPTR, cbNeeded));
    if (block == nullptr) return nullptr;
    DWORD cbGot = 0;
    // A record that grew since the sizing call makes this one fail; there is no retry, the caller
    // gets null.
    if (!query(block, cbNeeded, &cbGot)) {
        GlobalFree(block);
        return nullptr;
    }
    return block;
}

// Asks the query module of the printer's driver directory.
BOOL ask_terminal_server_module(HANDLE printer) {
    WCHAR path[MAX_PATH] = {};
    if (!OptGetDriverDirectoryOf(printer, path, nullptr)) return FALSE;
    // Both lengths leave out the terminator: a sum of 259 just fits the 260 characters of path,
    // 260 does not.
    if (lstrlenW(path) + lstrlenW(TSE_QUERY_MODULE_NAME) >= MAX_PATH) return FALSE;
    lstrcatW(path, TSE_QUERY_MODULE_NAME);
    HMODULE module = LoadLibraryW(path);
    if (module == nullptr) return FALSE;
    BOOL yes = FALSE;
    typedef int (*TseQuery)();
    // Only a return value of exactly 1 means yes; a missing export leaves the answer FALSE.
    if (FARPROC proc = GetProcAddress(module, TSE_QUERY_EXPORT_NAME))
        yes = reinterpret_cast<TseQuery>(reinterpret_cast<void*>(proc))() == 1 ? TRUE : FALSE;
    FreeLibrary(module);
    return yes;
}

// VER_AND makes the call succeed only if the terminal suite bit is set in the running system's
// suite mask. A failed call also reads as FALSE.
BOOL ask_terminal_services_suite() {
    OSVERSIONINFOEXW v;
    std::memset(&v, 0, sizeof v);
    v.dwOSVersionInfoSize = sizeof v;
    v.wSuiteMask = VER_SUITE_TERMINAL;
    ULONGLONG conditions = VerSetConditionMask(0, VER_SUITENAME, VER_AND);
    return VerifyVersionInfoW(&v, VER_SUITENAME, conditions) ? TRUE : FALSE;
}

}  // namespace

// ---------------------------------------------------------------- printer records

BYTE* StgGetPrinterInfo(HANDLE printer, DWORD level) {
    return query_block([&](LPBYTE buf, DWORD cb, LPDWORD needed) { return GetPrinterW(printer, level, buf, cb, needed); });
}

BYTE* StgGetPrinterDriverInfo(HANDLE printer, DWORD level) {
    return query_block(
        [&](LPBYTE buf, DWORD cb, LPDWORD needed) { return GetPrinterDriverW(printer, nullptr, level, buf, cb, needed); });
}

// Fills only what is still unset, so the first record wins and a later one never overwrites a
// cached fact. clientState is 0 for unknown, 1 for a printer with a server name, 2 for one
// without.
void StgCachePrinterInfo(const PRINTER_INFO_2W* info, DriverContext* ctx) {
    if (info == nullptr || ctx == nullptr || ctx->work == nullptr) return;
    ContextWorkArea* work = ctx->work;
    if (work->clientState == 0) work->clientState = info->pServerName != nullptr ? 1 : 2;
    // The name is copied because the caller frees the record; at most 259 characters and a
    // terminator are kept.
    if (work->printerName[0] == 0 && info->pPrinterName != nullptr)
        lstrcpynW(work->printerName, info->pPrinterName, MAX_PATH);
    if (work->driverName[0] == 0 && info->pDriverName != nullptr)
        lstrcpynW(work->driverName, info->pDriverName, MAX_PATH);
    // An attribute word of 0 is valid, so a separate flag tells that it has been read.
    if (work->attributesKnown == 0) {
        work->attributes = info->Attributes;
        work->attributesKnown = 1;
    }
}

// TRUE when at least one bit of the mask is set. The first call fetches the record; if that fails
// the flag stays 0 and the next call asks the spooler again.
BOOL StgTestPrinterAttribute(DWORD mask, DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    if (ctx->work->attributesKnown == 0) {
        BYTE* block = StgGetPrinterInfo(ctx->printer, 2);
        if (block == nullptr) return FALSE;
        StgCachePrinterInfo(reinterpret_cast<const PRINTER_INFO_2W*>(block), ctx);
        GlobalFree(block);
    }
    return (ctx->work->attributes & mask) != 0 ? TRUE : FALSE;
}

BOOL StgIsBidiEnabledPrinter(DriverContext* ctx) { return StgTestPrinterAttribute(PRINTER_ATTRIBUTE_ENABLE_BIDI, ctx); }

// Answers from clientState once it is known. A failed fetch caches nothing, so it is repeated on
// the next call.
BOOL StgIsClientConnection(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return FALSE;
    if (ctx->work->clientState != 0) return ctx->work->clientState == 1 ? TRUE : FALSE;
    return StgFetchClientConnection(ctx);
}

// Asks the spooler even when an answer is cached and reports the fresh record. Without a work area
// it still answers, since StgCachePrinterInfo then does nothing.
BOOL StgFetchClientConnection(DriverContext* ctx) {
    if (ctx == nullptr) return FALSE;
    BYTE* block = StgGetPrinterInfo(ctx->printer, 2);
    if (block == nullptr) return FALSE;
    const PRINTER_INFO_2W* info = reinterpret_cast<const PRINTER_INFO_2W*>(block);
    BOOL client = info->pServerName != nullptr ? TRUE : FALSE;
    StgCachePrinterInfo(info, ctx);
    GlobalFree(block);
    return client;
}

BOOL StgIsClientConnectionForPrinter(HANDLE printer) { return StgQueryClientConnection(printer); }

// Works from the bare handle and caches nothing. A failed query gives FALSE, just like a printer
// without a server name.
BOOL StgQueryClientConnection(HANDLE printer) {
    BYTE* block = StgGetPrinterInfo(printer, 2);
    if (block == nullptr) return FALSE;
    BOOL client = reinterpret_cast<const PRINTER_INFO_2W*>(block)->pServerName != nullptr ? TRUE : FALSE;
    GlobalFree(block);
    return client;
}

// ---------------------------------------------------------------- version

BOOL StgGetOsVersion(OSVERSIONINFOW* out) {
    if (out == nullptr) return FALSE;
    std::memset(out, 0, sizeof *out);
    // GetVersionExW rejects a structure whose size is not set beforehand.
    out->dwOSVersionInfoSize = sizeof *out;
    return GetVersionExW(out) ? TRUE : FALSE;
}

BOOL StgIsWin2000OrLater() {
    uint32_t answer = g_win2000OrLater.load();
    if (answer == 0) {
        OSVERSIONINFOW v;
        // A failed version query is stored as 2 too, so it is not repeated until
        // StgResetPlatformAnswers.
        answer = StgGetOsVersion(&v) && v.dwMajorVersion >= 5 ? 1 : 2;
        g_win2000OrLater.store(answer);
    }
    return answer == 1 ? TRUE : FALSE;
}

BOOL StgIsServer2003OrLater() {
    OSVERSIONINFOW v;
    if (!StgGetOsVersion(&v) || v.dwMajorVersion <= 4) return FALSE;
    // From major version 6 on the product type is not asked, so workstations pass as well.
    if (v.dwMajorVersion >= 6) return TRUE;
    if (v.dwMajorVersion == 5 && v.dwMinorVersion < 2) return FALSE;
    if (v.dwMajorVersion == 5 && v.dwMinorVersion > 2) return TRUE;
    // Only version 5.2 gets here, shared by Server 2003 and the 64-bit XP workstation; the product
    // type tells them apart.
    OSVERSIONINFOEXW ex;
    std::memset(&ex, 0, sizeof ex);
    ex.dwOSVersionInfoSize = sizeof ex;
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&ex))) return FALSE;
    return ex.wProductType != VER_NT_WORKSTATION ? TRUE : FALSE;
}

BOOL StgIsWin9x() {
    OSVERSIONINFOW v;
    return StgGetOsVersion(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? TRUE : FALSE;
}

// Within this platform Windows 95 is 4.0, 98 is 4.10 and Me is 4.90, so a nonzero minor version is
// enough.
BOOL StgIsWin98OrMe() {
    OSVERSIONINFOW v;
    return StgGetOsVersion(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && v.dwMinorVersion != 0 ? TRUE
                                                                                                        : FALSE;
}

// ---------------------------------------------------------------- terminal server

BOOL StgQueryTerminalServer(HANDLE printer) {
    // The query module is found through the printer, so without a handle, or on older systems, the
    // suite mask decides. A module that cannot be loaded gives FALSE, with no fallback to the
    // suite test.
    if (!StgIsServer2003OrLater() || printer == nullptr) return ask_terminal_services_suite();
    return ask_terminal_server_module(printer);
}

// The first caller's printer decides for the whole process; later handles are ignored until
// StgResetPlatformAnswers.
BOOL StgIsTerminalServer(HANDLE printer) {
    uint32_t answer = g_terminalServer.load();
    if (answer == 0) {
        answer = StgQueryTerminalServer(printer) ? 1 : 2;
        g_terminalServer.store(answer);
    }
    return answer == 1 ? TRUE : FALSE;
}

void StgResetPlatformAnswers() {
    g_win2000OrLater.store(0);
    g_terminalServer.store(0);
}

// ---------------------------------------------------------------- administrator

BOOL StgIsAdministrator(const DriverContext* ctx) {
    if (ctx != nullptr && ctx->work != nullptr && ctx->work->adminTest == 0) return TRUE;
    return StgCheckAdministratorAccess();
}

// The caller's token is asked whether it holds the local Administrators group
// enabled, which is what an access check against a DACL granting that group
// alone would decide.
BOOL StgCheckAdministratorAccess() {
    HANDLE token = nullptr;
    HANDLE identity = nullptr;
    PSID admins = nullptr;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    BOOL member = FALSE;
    BOOL result = FALSE;

    // An impersonating thread is judged by its own token. The process token is used only when the
    // thread has none; other errors end in FALSE.
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY | TOKEN_DUPLICATE, FALSE, &token)) {
        if (GetLastError() != ERROR_NO_TOKEN ||
            !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &token))
            goto done;
    }
    // CheckTokenMembership needs an impersonation token and the process token is a primary one,
    // hence the duplicate and the TOKEN_DUPLICATE right. Identification level is enough for a
    // query.
    if (!DuplicateToken(token, SecurityIdentification, &identity)) goto done;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &admins))
        goto done;
    // A group present but not enabled does not count: an administrator running unelevated under
    // UAC gets FALSE.
    if (!CheckTokenMembership(identity, admins, &member)) goto done;
    result = member ? TRUE : FALSE;

// Every path after the opening attempt ends here; the null initial values show which resources
// were really acquired.
done:
    if (admins != nullptr) FreeSid(admins);
    if (identity != nullptr) CloseHandle(identity);
    if (token != nullptr) CloseHandle(token);
    return result;
}
