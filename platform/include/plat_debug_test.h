// Test control of the debugger output (OutputDebugStringW, debugapi.h).
// Not a Windows call: only tests and tools use it.
#pragma once

#include "windef.h"

#ifdef __cplusplus
extern "C" {
#endif

// What OutputDebugStringW sent in this process since the root was set
// (UTF-8, its last 64 KiB), copied into buf (always terminated; null or 0
// copies nothing). Answers its length.
DWORD PlatGetDebugOutput(char* buf, DWORD cbBuf);

#ifdef __cplusplus
}
#endif
