// The current process and thread.
#pragma once

#include "windef.h"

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

#ifdef __cplusplus
}
#endif
