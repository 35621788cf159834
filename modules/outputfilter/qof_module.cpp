// Double of an output-filter plug-in (category "iQUMAFilter"), installed
// into a machine root's driver directory and registered in QUMAPLUG.ini.
// It records the chain of names it is opened with and the calls it gets,
// and keeps the stream it receives, in files named by C:\QUMAFILT.ini.
//
// Exports (C linkage): IQUMAGetInterface(version, out table) -> non-zero for
// version 256; IQUMADisposeInterface(table).
//
// C:\QUMAFILT.ini:
//   [Log]     Path=  the call trace
//   [Output]  Path=  the byte stream (appended)
//   [Filter]  OpenFails=1     Open answers FALSE
//             EndPageFails=1  EndPage answers FALSE
//             ChainAtClose=1  Close reads the chain of names given to Open
//                             again (a plug-in may keep it until then)
//
// Trace lines: "GetInterface <v>", "Open <name>|<name>|...|(null) -> <h>",
// "StartDoc <h> job=<id> printer=<set|null>", "StartPage <h>", "EndPage <h>",
// "Write <h> <count>", "EndDoc <h>", "Chain <name>|...|(null)" (with
// ChainAtClose), "Close <h>", "Dispose".
#include <cstdint>
#include <string>

#include "dbl_support.h"
#include "fileapi.h"
#include "handleapi.h"
#include "winbase_profile.h"

#define QOF_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const WCHAR kIni[] = u"C:\\QUMAFILT.ini";

HANDLE g_stream = INVALID_HANDLE_VALUE;
uintptr_t g_nextId = 1;
char** g_chain = nullptr;  // the names Open was given

void trace(const std::string& line) { DblAppendLog(kIni, line); }
std::string handle_text(HANDLE h) { return std::to_string(reinterpret_cast<uintptr_t>(h)); }
bool is_on(const WCHAR* key) { return GetPrivateProfileIntW(u"Filter", key, 0, kIni) != 0; }

std::string chain_text(char** names) {
    std::string text;
    for (size_t i = 0; names != nullptr; ++i) {
        if (i > 0) text += "|";
        if (names[i] == nullptr) {
            text += "(null)";
            break;
        }
        text += names[i];
    }
    return text;
}

BOOL filter_open(HANDLE* out, char** names) {
    const std::string line = "Open " + chain_text(names);
    g_chain = names;
    if (is_on(u"OpenFails")) {
        trace(line + " -> refused");
        return FALSE;
    }
    HANDLE h = reinterpret_cast<HANDLE>(g_nextId++);
    if (out != nullptr) *out = h;
    WCHAR path[MAX_PATH];
    if (GetPrivateProfileStringW(u"Output", u"Path", u"", path, MAX_PATH, kIni) > 0)
        g_stream = CreateFileW(path, FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    trace(line + " -> " + handle_text(h));
    return TRUE;
}

void filter_close(HANDLE h) {
    if (is_on(u"ChainAtClose")) trace("Chain " + chain_text(g_chain));
    g_chain = nullptr;
    trace("Close " + handle_text(h));
    if (g_stream != INVALID_HANDLE_VALUE) CloseHandle(g_stream);
    g_stream = INVALID_HANDLE_VALUE;
}

void filter_start_doc(HANDLE h, HANDLE printer, DWORD jobId) {
    trace("StartDoc " + handle_text(h) + " job=" + std::to_string(jobId) + " printer=" +
          (printer != nullptr ? "set" : "null"));
}

void filter_end_doc(HANDLE h) { trace("EndDoc " + handle_text(h)); }
void filter_start_page(HANDLE h) { trace("StartPage " + handle_text(h)); }

BOOL filter_end_page(HANDLE h) {
    const bool fails = is_on(u"EndPageFails");
    trace("EndPage " + handle_text(h) + (fails ? " -> refused" : ""));
    return fails ? FALSE : TRUE;
}

BOOL filter_write(HANDLE h, LPVOID bytes, DWORD count, LPDWORD written) {
    trace("Write " + handle_text(h) + " " + std::to_string(count));
    DWORD done = count;
    if (g_stream != INVALID_HANDLE_VALUE && !WriteFile(g_stream, bytes, count, &done, nullptr)) return FALSE;
    if (written != nullptr) *written = done;
    return TRUE;
}

// The table the plug-in hands out: a word the driver does not read, then
// the seven entry points.
struct FilterTable {
    DWORD unread;
    BOOL (*open)(HANDLE*, char**);
    void (*close)(HANDLE);
    void (*startDoc)(HANDLE, HANDLE, DWORD);
    void (*endDoc)(HANDLE);
    void (*startPage)(HANDLE);
    BOOL (*endPage)(HANDLE);
    BOOL (*write)(HANDLE, LPVOID, DWORD, LPDWORD);
};

FilterTable g_table = {0xF117E4, filter_open, filter_close, filter_start_doc, filter_end_doc,
                       filter_start_page, filter_end_page, filter_write};

}  // namespace

QOF_EXPORT BOOL IQUMAGetInterface(DWORD version, FilterTable** out) {
    trace("GetInterface " + std::to_string(version));
    if (version != 256 || out == nullptr) return FALSE;
    *out = &g_table;
    return TRUE;
}

QOF_EXPORT void IQUMADisposeInterface(FilterTable*) { trace("Dispose"); }
