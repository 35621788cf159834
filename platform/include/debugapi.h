// Debugger output.
#pragma once

#include "windef.h"

#ifdef __cplusplus
extern "C" {
#endif

// Sends a string to the debugger of the process (no debugger: the call does
// nothing visible). Null is ignored. The stand-in keeps what a debugger
// would show for the tests (PlatGetDebugOutput).
void OutputDebugStringW(LPCWSTR lpOutputString);

#ifdef __cplusplus
}
#endif
