// Thread-local last error.
#pragma once

#include "windef.h"

#ifdef __cplusplus
extern "C" {
#endif

// The calling thread's last error code (0 on a new thread).
DWORD GetLastError(void);
void SetLastError(DWORD dwErrCode);

#ifdef __cplusplus
}
#endif
