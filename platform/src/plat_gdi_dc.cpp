// Printer device contexts: CreateDCW, DeleteDC, StartDocW, StartPage,
// EndPage, EndDoc, AbortDoc, ResetDCW and ExtEscape, as an application prints through them
// (CreateDCW of the "DISPLAY" driver and DeleteDC of a drawing context go
// to plat_gdi_context.cpp; a printer context's drawing state is kept there
// too, and it draws nothing).
// As on Windows, each context loads its printer's interface library (the
// driver's configuration file) and reports the document's progress to its
// DrvDocumentEvent; the spooler gets a job per document. What the graphics
// engine does with the drawing is the print harness's: a context's escapes
// go to the handler it sets (the renderer's DrvEscape), and are recorded
// otherwise.
//
// State of this process under g_lock: the contexts, the escape log and the
// document-event log (both cleared when the machine root changes). No lock
// is held while a driver runs (it calls back into the platform).

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "errhandlingapi.h"
#include "libloaderapi.h"
#include "plat_gdi_core.h"
#include "plat_internal.h"
#include "winddiui.h"
#include "wingdi.h"
#include "winspool.h"

namespace {

struct DeviceContext {
    HANDLE printer = nullptr;
    HMODULE library = nullptr;
    PFN_DrvDocumentEvent documentEvent = nullptr;
    std::vector<BYTE> devmode;
    DWORD job = 0;  // the spooler's job of the started document, 0 without
    PLAT_ESCAPE_HANDLER handler = nullptr;
    void* handlerContext = nullptr;
};

std::mutex g_lock;
std::once_flag g_hookOnce;
std::map<HDC, DeviceContext> g_contexts;
std::vector<PLAT_ESCAPE_RECORD> g_escapes;
std::vector<PLAT_DOCUMENT_EVENT> g_events;
uintptr_t g_nextContext = 0x20001;

void reset_logs() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_escapes.clear();
    g_events.clear();
}

void hook() {
    std::call_once(g_hookOnce, [] { PlatRegisterResetHook(reset_logs); });
}

// A copy of the context's record, or false for an unknown handle.
bool find(HDC dc, DeviceContext* out) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_contexts.find(dc);
    if (it == g_contexts.end()) return false;
    *out = it->second;
    return true;
}

// The driver's answer to a document event (1 when it has no export), logged.
int document_event(HDC dc, const DeviceContext& c, int event, ULONG cbIn, PVOID in) {
    const int answer =
        c.documentEvent != nullptr ? c.documentEvent(c.printer, dc, event, cbIn, in, 0, nullptr) : DOCUMENTEVENT_SUCCESS;
    std::lock_guard<std::mutex> guard(g_lock);
    g_events.push_back(PLAT_DOCUMENT_EVENT{dc, event, answer});
    return answer;
}

// The printer's interface library, loaded; null with the last error set.
HMODULE load_interface_library(HANDLE printer) {
    DWORD needed = 0;
    GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
    if (needed == 0) return nullptr;
    std::vector<BYTE> record(needed);
    if (!GetPrinterDriverW(printer, nullptr, 3, record.data(), needed, &needed)) return nullptr;
    const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(record.data());
    if (info->pConfigFile == nullptr || info->pConfigFile[0] == 0) {
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        return nullptr;
    }
    return LoadLibraryW(info->pConfigFile);
}

// Ends the context's document: the interface library's event, the job
// taken off the context, then the spooler's call that finishes the job.
int finish_document(HDC hdc, int event, BOOL (*finish)(HANDLE)) {
    DeviceContext c;
    if (!find(hdc, &c) || c.job == 0) return SP_ERROR;
    document_event(hdc, c, event, 0, nullptr);
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto it = g_contexts.find(hdc);
        if (it != g_contexts.end()) it->second.job = 0;
    }
    finish(c.printer);
    return 1;
}

}  // namespace

extern "C" HDC CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm) {
    (void)pszPort;
    hook();
    if (pwszDriver != nullptr && PlatCompareNoCase(pwszDriver, u"DISPLAY") == 0) return GdiCreateDisplayDc();
    if (pwszDevice == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DeviceContext c;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(const_cast<LPWSTR>(pwszDevice), &c.printer, &defaults)) return nullptr;
    c.library = load_interface_library(c.printer);
    if (c.library == nullptr) {
        const DWORD error = GetLastError();
        ClosePrinter(c.printer);
        SetLastError(error);
        return nullptr;
    }
    c.documentEvent =
        reinterpret_cast<PFN_DrvDocumentEvent>(reinterpret_cast<void*>(GetProcAddress(c.library, "DrvDocumentEvent")));
    if (pdm != nullptr) {
        const auto* p = reinterpret_cast<const BYTE*>(pdm);
        c.devmode.assign(p, p + pdm->dmSize + pdm->dmDriverExtra);
    }
    HDC dc = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        dc = reinterpret_cast<HDC>(g_nextContext);
        g_nextContext += 2;
        g_contexts[dc] = c;
    }
    if (document_event(dc, c, DOCUMENTEVENT_CREATEDCPRE, 0, nullptr) == DOCUMENTEVENT_FAILURE) {
        {
            std::lock_guard<std::mutex> guard(g_lock);
            g_contexts.erase(dc);
        }
        FreeLibrary(c.library);
        ClosePrinter(c.printer);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    document_event(dc, c, DOCUMENTEVENT_CREATEDCPOST, 0, nullptr);
    GdiRegisterPrinterDc(dc);
    return dc;
}

extern "C" BOOL DeleteDC(HDC hdc) {
    if (GdiDeleteDrawingDc(hdc)) return TRUE;
    DeviceContext c;
    if (!find(hdc, &c)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (c.job != 0) EndDoc(hdc);
    document_event(hdc, c, DOCUMENTEVENT_DELETEDC, 0, nullptr);
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_contexts.erase(hdc);
    }
    GdiForgetDc(hdc);
    FreeLibrary(c.library);
    ClosePrinter(c.printer);
    return TRUE;
}

extern "C" int StartDocW(HDC hdc, const DOCINFOW* lpdi) {
    DeviceContext c;
    if (!find(hdc, &c) || c.job != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return SP_ERROR;
    }
    // The driver hears the document's start with the context and the
    // document information, as the graphics engine passes them.
    void* in[2] = {&hdc, const_cast<DOCINFOW*>(lpdi)};
    if (document_event(hdc, c, DOCUMENTEVENT_STARTDOC, sizeof in, in) == DOCUMENTEVENT_FAILURE) return SP_ERROR;
    DOC_INFO_1W doc{};
    doc.pDocName = const_cast<LPWSTR>(lpdi != nullptr && lpdi->lpszDocName != nullptr ? lpdi->lpszDocName : u"");
    const DWORD job = StartDocPrinterW(c.printer, 1, reinterpret_cast<LPBYTE>(&doc));
    if (job == 0) return SP_ERROR;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto it = g_contexts.find(hdc);
        if (it != g_contexts.end()) it->second.job = job;
    }
    document_event(hdc, c, DOCUMENTEVENT_STARTDOCPOST, sizeof job, const_cast<DWORD*>(&job));
    return static_cast<int>(job);
}

extern "C" int StartPage(HDC hdc) {
    DeviceContext c;
    if (!find(hdc, &c) || c.job == 0) return SP_ERROR;
    return document_event(hdc, c, DOCUMENTEVENT_STARTPAGE, 0, nullptr) == DOCUMENTEVENT_FAILURE ? SP_ERROR : 1;
}

extern "C" int EndPage(HDC hdc) {
    DeviceContext c;
    if (!find(hdc, &c) || c.job == 0) return SP_ERROR;
    return document_event(hdc, c, DOCUMENTEVENT_ENDPAGE, 0, nullptr) == DOCUMENTEVENT_FAILURE ? SP_ERROR : 1;
}

extern "C" int EndDoc(HDC hdc) { return finish_document(hdc, DOCUMENTEVENT_ENDDOC, EndDocPrinter); }

extern "C" int AbortDoc(HDC hdc) { return finish_document(hdc, DOCUMENTEVENT_ABORTDOC, AbortPrinter); }

extern "C" HDC ResetDCW(HDC hdc, const DEVMODEW* lpdm) {
    DeviceContext c;
    if (!find(hdc, &c) || lpdm == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The driver hears the new device mode before the context takes it.
    const DEVMODEW* in[1] = {lpdm};
    if (document_event(hdc, c, DOCUMENTEVENT_RESETDCPRE, sizeof in, in) == DOCUMENTEVENT_FAILURE) return nullptr;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto it = g_contexts.find(hdc);
        if (it != g_contexts.end()) {
            const auto* p = reinterpret_cast<const BYTE*>(lpdm);
            it->second.devmode.assign(p, p + lpdm->dmSize + lpdm->dmDriverExtra);
        }
    }
    document_event(hdc, c, DOCUMENTEVENT_RESETDCPOST, 0, nullptr);
    return hdc;
}

extern "C" int ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData) {
    if (cjInput < 0 || cjOutput < 0 || (cjInput > 0 && lpInData == nullptr) || (cjOutput > 0 && lpOutData == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    DeviceContext c;
    if (!find(hdc, &c)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // The interface library hears of the escape first: {escape, input size,
    // input}, as the graphics engine passes it.
    struct {
        int escape;
        int cbInput;
        LPCSTR input;
    } event = {iEscape, cjInput, lpInData};
    document_event(hdc, c, DOCUMENTEVENT_ESCAPE, sizeof event, &event);
    if (c.handler != nullptr) return c.handler(c.handlerContext, iEscape, cjInput, lpInData, cjOutput, lpOutData);
    PLAT_ESCAPE_RECORD record{};
    record.dc = hdc;
    record.escape = iEscape;
    record.cbIn = static_cast<DWORD>(cjInput);
    const size_t n = std::min(static_cast<size_t>(cjInput), sizeof record.data);
    if (n > 0) std::memcpy(record.data, lpInData, n);
    std::lock_guard<std::mutex> guard(g_lock);
    g_escapes.push_back(record);
    return 0;
}

extern "C" BOOL PlatSetDcEscapeHandler(HDC hdc, PLAT_ESCAPE_HANDLER handler, void* context) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_contexts.find(hdc);
    if (it == g_contexts.end()) return FALSE;
    it->second.handler = handler;
    it->second.handlerContext = context;
    return TRUE;
}

extern "C" DWORD PlatGetEscapeCount(void) {
    std::lock_guard<std::mutex> guard(g_lock);
    return static_cast<DWORD>(g_escapes.size());
}

extern "C" BOOL PlatGetEscapeRecord(DWORD index, PLAT_ESCAPE_RECORD* out) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (out == nullptr || index >= g_escapes.size()) return FALSE;
    *out = g_escapes[index];
    return TRUE;
}

extern "C" DWORD PlatGetDocumentEventCount(void) {
    std::lock_guard<std::mutex> guard(g_lock);
    return static_cast<DWORD>(g_events.size());
}

extern "C" BOOL PlatGetDocumentEvent(DWORD index, PLAT_DOCUMENT_EVENT* out) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (out == nullptr || index >= g_events.size()) return FALSE;
    *out = g_events[index];
    return TRUE;
}
