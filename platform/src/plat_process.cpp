// Programs of the machine: CreateProcessW records a start and never runs
// anything; the process handle answers waits and its exit code as the test
// script says.
//
// State of this process, cleared when the machine root changes: the script
// and the records, under g_lock. A process object keeps its
// record's index; waits on it are counted in the record.

#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "errhandlingapi.h"
#include "plat_internal.h"
#include "processthreadsapi.h"
#include "synchapi.h"

namespace {

// Simulates process creation for tests. PlatScriptProcess sets the outcome of later starts;
// CreateProcessW logs its arguments in g_records and copies the script into a ProcessObject, so
// changing the script does not affect handles already given out. PlatWaitProcess,
// GetExitCodeProcess and TerminateProcess then work on that object, and PlatGetProcessRecord shows
// what was asked for. g_lock guards the script, the records, the id counter and the changing
// fields of each object.
struct ProcessScript {
    DWORD startError = 0;
    bool running = false;
    DWORD exitCode = 0;
};

struct ProcessObject : PlatObject {
    ProcessObject() : PlatObject(PlatObjectKind::Process) {}
    size_t record = 0;
    bool running = false;
    DWORD exitCode = 0;
    bool isThread = false;  // the thread handle of a start
};

std::mutex g_lock;
ProcessScript g_script;
std::vector<PLAT_PROCESS_RECORD> g_records;
std::once_flag g_hookOnce;
DWORD g_nextId = 0x1000;

void reset_processes() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_script = ProcessScript();
    g_records.clear();
}

void hook() {
    // Registers the reset only once, however many entry points call it. They do so before taking
    // g_lock, which reset_processes needs for itself.
    std::call_once(g_hookOnce, [] { PlatRegisterResetHook(reset_processes); });
}

void copy_text(WCHAR* dst, size_t cch, const WCHAR* src) {
    size_t n = 0;
    if (src != nullptr)
        while (n + 1 < cch && src[n] != 0) ++n;
    // At most cch - 1 characters are copied, which leaves room for the terminator: "abcdef" into 4
    // characters gives "abc". A null source gives an empty text, and cch must be at least 1.
    if (n > 0) std::memcpy(dst, src, n * sizeof(WCHAR));
    dst[n] = 0;
}

std::shared_ptr<ProcessObject> process_of(HANDLE h) {
    auto obj = PlatHandleGetAs<ProcessObject>(h, PlatObjectKind::Process);
    // Thread handles share the object kind, so they are filtered out here; the exit code and
    // terminate calls then report them as invalid handles.
    return obj != nullptr && !obj->isThread ? obj : nullptr;
}

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

}  // namespace

bool PlatWaitProcess(HANDLE h, DWORD milliseconds, DWORD* result) {
    auto obj = PlatHandleGetAs<ProcessObject>(h, PlatObjectKind::Process);
    if (obj == nullptr) return false;
    std::lock_guard<std::mutex> guard(g_lock);
    // A reset clears the records while an object may live on, so its index is checked before use.
    // Waits on the thread handle are not counted.
    if (!obj->isThread && obj->record < g_records.size()) {
        ++g_records[obj->record].waits;
        g_records[obj->record].lastWaitTimeout = milliseconds;
    }
    *result = obj->running ? WAIT_TIMEOUT : WAIT_OBJECT_0;
    return true;
}

extern "C" BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine,
                               LPSECURITY_ATTRIBUTES lpProcessAttributes, LPSECURITY_ATTRIBUTES lpThreadAttributes,
                               BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
                               LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                               LPPROCESS_INFORMATION lpProcessInformation) {
    (void)lpProcessAttributes;
    (void)lpThreadAttributes;
    (void)bInheritHandles;
    (void)lpEnvironment;
    hook();
    if ((lpApplicationName == nullptr && lpCommandLine == nullptr) || lpProcessInformation == nullptr)
        return fail(ERROR_INVALID_PARAMETER);
    PLAT_PROCESS_RECORD rec{};
    copy_text(rec.application, std::size(rec.application), lpApplicationName);
    copy_text(rec.commandLine, std::size(rec.commandLine), lpCommandLine);
    copy_text(rec.currentDirectory, std::size(rec.currentDirectory), lpCurrentDirectory);
    rec.creationFlags = dwCreationFlags;
    if (lpStartupInfo != nullptr) {
        rec.startupFlags = lpStartupInfo->dwFlags;
        rec.showWindow = lpStartupInfo->wShowWindow;
    }
    rec.identity = PlatGetThreadIdentity();
    ProcessScript script;
    size_t index = 0;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        script = g_script;
        // The index is read and the record added under one lock, so that a start on another thread
        // cannot come between them.
        index = g_records.size();
        g_records.push_back(rec);
    }
    // Checked after the record is stored, so a scripted failure still shows up in the records and
    // their count, unlike a call refused for bad parameters.
    if (script.startError != 0) return fail(script.startError);
    auto process = std::make_shared<ProcessObject>();
    process->record = index;
    process->running = script.running;
    process->exitCode = script.exitCode;
    auto thread = std::make_shared<ProcessObject>();
    thread->record = index;
    thread->isThread = true;
    HANDLE hp = PlatHandleAlloc(process);
    HANDLE ht = hp != nullptr ? PlatHandleAlloc(thread) : nullptr;
    if (ht == nullptr) {
        // Without both handles the call fails as a whole, so the process handle is closed again
        // and the caller's structure is left untouched.
        if (hp != nullptr) PlatHandleClose(hp, PlatObjectKind::Process);
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    lpProcessInformation->hProcess = hp;
    lpProcessInformation->hThread = ht;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // Each start uses up 8 ids: the first gets process 0x1000 and thread 0x1004, the next
        // 0x1008 and 0x100C. A reset does not restart the numbering.
        lpProcessInformation->dwProcessId = g_nextId;
        lpProcessInformation->dwThreadId = g_nextId + 4;
        g_nextId += 8;
    }
    return TRUE;
}

extern "C" BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
    auto obj = process_of(hProcess);
    if (obj == nullptr) return fail(ERROR_INVALID_HANDLE);
    if (lpExitCode == nullptr) return fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> guard(g_lock);
    *lpExitCode = obj->running ? STILL_ACTIVE : obj->exitCode;
    return TRUE;
}

extern "C" BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode) {
    auto obj = process_of(hProcess);
    if (obj == nullptr) return fail(ERROR_INVALID_HANDLE);
    std::lock_guard<std::mutex> guard(g_lock);
    // From here on waits answer WAIT_OBJECT_0 and the exit code is the given one. A process that
    // was not running has its code overwritten as well.
    obj->running = false;
    obj->exitCode = uExitCode;
    return TRUE;
}

// ---------------------------------------------------------------- test controls

extern "C" void PlatScriptProcess(DWORD startError, BOOL running, DWORD exitCode) {
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    g_script = ProcessScript{startError, running != FALSE, exitCode};
}

extern "C" DWORD PlatGetProcessCount(void) {
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    return static_cast<DWORD>(g_records.size());
}

extern "C" BOOL PlatGetProcessRecord(DWORD index, PLAT_PROCESS_RECORD* out) {
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    // An index at or past the count answers FALSE, so a caller can read records from 0 until the
    // call fails.
    if (out == nullptr || index >= g_records.size()) return FALSE;
    *out = g_records[index];
    return TRUE;
}
