// User profiles.
#pragma once

#include "windef.h"

#ifdef __cplusplus
extern "C" {
#endif

// The profile folder of the token's user, "C:\Users\<UserName>" (the token
// must come from OpenProcessToken, with TOKEN_QUERY). *lpcchSize in
// characters including the terminator: a null buffer or a short size answers
// 0 with ERROR_INSUFFICIENT_BUFFER and the size needed.
BOOL GetUserProfileDirectoryW(HANDLE hToken, LPWSTR lpProfileDir, LPDWORD lpcchSize);

#ifdef __cplusplus
}
#endif
