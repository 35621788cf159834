// Closing and duplicating kernel handles (files, mappings, mutexes, events).
#pragma once

#include "windef.h"

#define DUPLICATE_CLOSE_SOURCE 0x00000001
#define DUPLICATE_SAME_ACCESS 0x00000002

#ifdef __cplusplus
extern "C" {
#endif

// Closes a file, mapping, mutex or event handle. Answers 0 with
// ERROR_INVALID_HANDLE for anything else (registry keys, printers and find
// handles have their own close calls).
BOOL CloseHandle(HANDLE hObject);

// Only the current process is known: both process handles must be
// GetCurrentProcess().
BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                     HANDLE* lpTargetHandle, DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwOptions);

#ifdef __cplusplus
}
#endif
