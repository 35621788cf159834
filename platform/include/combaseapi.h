// The task allocator of the component object services.
#pragma once

#include "windef.h"

#ifdef __cplusplus
extern "C" {
#endif

// A block the shell and other services hand to their callers; null when
// memory runs out. CoTaskMemFree accepts null.
LPVOID CoTaskMemAlloc(SIZE_T cb);
void CoTaskMemFree(LPVOID pv);

#ifdef __cplusplus
}
#endif
