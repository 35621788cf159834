// Double of the printer model's output module, installed into a machine
// root's driver directory as QM52T124.DLL. It keeps each document's byte
// stream and a trace of the calls in files, so both survive the renderer's
// unload of the module at the end of a document.
//
// Exports (C linkage): DrvSplStartDocEx (left out when built with
// QOM_WITHOUT_START_DOC_EX), DrvSplStartDoc, DrvSplStartPage,
// DrvSplWritePrinter (left out with QOM_WITHOUT_WRITE), DrvSplEndPage,
// DrvSplEndDoc, DrvSplClose.
//
// C:\QM52T124.ini:
//   [Log]     Path=  the call trace (none: no trace)
//   [Output]  Path=  the byte stream; each document appends to it (none: the
//                    bytes are counted only)
//   Each Path may hold "{process}", which stands for the id of the process
//   that loaded the module (so processes sharing the INI keep apart).
//   [Write]   Short= the write call (1-based, per load of the module) that reports one
//                    byte fewer than asked; Fail= the write call that
//                    answers FALSE
//
// Trace lines: "StartDocEx job=<id> printer=<set|null> -> <h>", "StartDoc
// ...", "StartPage <h>", "Write <h> <count>", "EndPage <h>", "EndDoc <h>",
// "Close <h>". Output handles count from 1 in each load of the module.
#include <cstdint>
#include <string>

#include "dbl_support.h"
#include "fileapi.h"
#include "handleapi.h"
#include "winbase_profile.h"

#define QOM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const WCHAR kIni[] = u"C:\\QM52T124.ini";

// One open document: the stream file, if any.
struct Document {
    uintptr_t id;
    HANDLE stream;
};

constexpr int kMaxDocuments = 16;
Document g_documents[kMaxDocuments];
uintptr_t g_nextId = 1;
[[maybe_unused]] uint32_t g_writes = 0;
bool g_loaded = false;
uint32_t g_shortAt = 0;
uint32_t g_failAt = 0;
bool g_logging = false;

void load_settings() {
    if (g_loaded) return;
    g_loaded = true;
    g_shortAt = GetPrivateProfileIntW(u"Write", u"Short", 0, kIni);
    g_failAt = GetPrivateProfileIntW(u"Write", u"Fail", 0, kIni);
    WCHAR path[MAX_PATH];
    g_logging = GetPrivateProfileStringW(u"Log", u"Path", u"", path, MAX_PATH, kIni) > 0;
}

void trace(const std::string& line) {
    if (g_logging) DblAppendLog(kIni, line);
}

std::string handle_text(HANDLE h) { return std::to_string(reinterpret_cast<uintptr_t>(h)); }

Document* find(HANDLE h) {
    for (Document& d : g_documents)
        if (d.id != 0 && d.id == reinterpret_cast<uintptr_t>(h)) return &d;
    return nullptr;
}

HANDLE start(const char* name, HANDLE printer, DWORD jobId) {
    load_settings();
    Document* slot = nullptr;
    for (Document& d : g_documents)
        if (d.id == 0) slot = slot != nullptr ? slot : &d;
    HANDLE h = nullptr;
    if (slot != nullptr) {
        slot->id = g_nextId++;
        slot->stream = INVALID_HANDLE_VALUE;
        WCHAR path[MAX_PATH];
        if (DblProfilePath(kIni, u"Output", path, MAX_PATH) > 0)
            slot->stream = CreateFileW(path, FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        h = reinterpret_cast<HANDLE>(slot->id);
    }
    trace(std::string(name) + " job=" + std::to_string(jobId) + " printer=" + (printer != nullptr ? "set" : "null") +
          " -> " + handle_text(h));
    return h;
}

}  // namespace

#ifndef QOM_WITHOUT_START_DOC_EX
QOM_EXPORT HANDLE DrvSplStartDocEx(HANDLE printer, DWORD jobId) { return start("StartDocEx", printer, jobId); }
#endif

QOM_EXPORT HANDLE DrvSplStartDoc(HANDLE printer, DWORD jobId) { return start("StartDoc", printer, jobId); }

QOM_EXPORT void DrvSplStartPage(HANDLE h) { trace("StartPage " + handle_text(h)); }

#ifndef QOM_WITHOUT_WRITE
QOM_EXPORT BOOL DrvSplWritePrinter(HANDLE h, LPVOID bytes, DWORD count, LPDWORD written) {
    const uint32_t call = ++g_writes;
    trace("Write " + handle_text(h) + " " + std::to_string(count));
    if (written != nullptr) *written = 0;
    if (g_failAt != 0 && call == g_failAt) return FALSE;
    Document* d = find(h);
    if (d == nullptr) return FALSE;
    DWORD done = count;
    if (d->stream != INVALID_HANDLE_VALUE && !WriteFile(d->stream, bytes, count, &done, nullptr)) return FALSE;
    if (g_shortAt != 0 && call == g_shortAt && done > 0) --done;
    if (written != nullptr) *written = done;
    return TRUE;
}
#endif

QOM_EXPORT void DrvSplEndPage(HANDLE h) { trace("EndPage " + handle_text(h)); }

QOM_EXPORT void DrvSplEndDoc(HANDLE h) { trace("EndDoc " + handle_text(h)); }

QOM_EXPORT void DrvSplClose(HANDLE h) {
    trace("Close " + handle_text(h));
    Document* d = find(h);
    if (d == nullptr) return;
    if (d->stream != INVALID_HANDLE_VALUE) CloseHandle(d->stream);
    d->id = 0;
    d->stream = INVALID_HANDLE_VALUE;
}
