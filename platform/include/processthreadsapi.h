// The current process and thread.
#pragma once

#include <cstddef>

#include "windef.h"

// STARTUPINFOW, 104 bytes: +0 cb +8 lpReserved +16 lpDesktop +24 lpTitle
//   +32 dwX +36 dwY +40 dwXSize +44 dwYSize +48 dwXCountChars
//   +52 dwYCountChars +56 dwFillAttribute +60 dwFlags +64 wShowWindow
//   +66 cbReserved2 +72 lpReserved2 +80 hStdInput +88 hStdOutput +96 hStdError
typedef struct _STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
} STARTUPINFOW, *LPSTARTUPINFOW;
static_assert(sizeof(STARTUPINFOW) == 104);
static_assert(offsetof(STARTUPINFOW, lpReserved) == 8 && offsetof(STARTUPINFOW, dwX) == 32);
static_assert(offsetof(STARTUPINFOW, dwFlags) == 60 && offsetof(STARTUPINFOW, wShowWindow) == 64);
static_assert(offsetof(STARTUPINFOW, lpReserved2) == 72 && offsetof(STARTUPINFOW, hStdError) == 96);

// PROCESS_INFORMATION, 24 bytes: +0 hProcess +8 hThread +16 dwProcessId +20 dwThreadId
typedef struct _PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;
static_assert(sizeof(PROCESS_INFORMATION) == 24 && offsetof(PROCESS_INFORMATION, dwProcessId) == 16);

#define STARTF_USESHOWWINDOW 0x00000001
#define CREATE_NO_WINDOW 0x08000000
#define CREATE_UNICODE_ENVIRONMENT 0x00000400
#define STILL_ACTIVE 259

#ifdef __cplusplus
extern "C" {
#endif

// Pseudo-handle (HANDLE)-1; it needs no closing.
HANDLE GetCurrentProcess(void);
// Pseudo-handle (HANDLE)-2; it needs no closing.
HANDLE GetCurrentThread(void);
// The host process id.
DWORD GetCurrentProcessId(void);
// The host thread id (unique among the machine's live threads).
DWORD GetCurrentThreadId(void);


// Programs of the machine are never run: the stand-in records each start
// (application name, command line, current folder, creation flags, the
// startup record's dwFlags and wShowWindow, and the calling thread's
// identity; plat_test.h PlatGetProcessLog) and answers as the test script
// says (PlatScriptProcess): by default the start succeeds with a process and
// a thread handle (both closed with CloseHandle), WaitForSingleObject on
// the process answers WAIT_OBJECT_0 and the exit code is 0. A null
// application name and command line, or a null lpProcessInformation,
// answer ERROR_INVALID_PARAMETER.
BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes,
                    LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                    LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                    LPPROCESS_INFORMATION lpProcessInformation);
// The scripted exit code, or STILL_ACTIVE while the script keeps the
// process running; ERROR_INVALID_HANDLE for a handle that is no process.
BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
// Ends a recorded process: its exit code becomes uExitCode and waits on it
// answer WAIT_OBJECT_0 from then on.
BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode);

#ifdef __cplusplus
}
#endif
