// The window system's text services.
#pragma once

#include <stdarg.h>

#include "windef.h"

#ifdef __cplusplus
extern "C" {
#endif

// Formats into lpOut, which holds at most 1024 characters including the
// terminator; longer output is cut there. Answers the characters stored
// without the terminator. Conversions: %[-][#][0][width][.precision]type
// with c C d i u x X s S p and the size prefixes h l I64 (%s is WCHAR text,
// %hs/%S 8-bit ANSI text, %ld 32-bit). No floating point and no '*': as on
// Windows, an unknown type character is copied as it is and takes no
// argument.
int wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...);
int wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist);

// Loads string uID of a module's string table (hInstance null: the host
// program). With cchBufferMax > 0 copies at most cchBufferMax - 1 characters
// and a terminator and answers the characters copied; with cchBufferMax 0,
// lpBuffer receives a read-only pointer to the text (as an LPCWSTR stored in
// the buffer) and the answer is the text's length. Answers 0 with
// ERROR_RESOURCE_NAME_NOT_FOUND when the table has no such string (the buffer
// then holds "" when it has room), ERROR_RESOURCE_DATA_NOT_FOUND when the
// module has no valid string table, ERROR_MOD_NOT_FOUND for a handle that is
// no module, ERROR_INVALID_PARAMETER for a null buffer or a negative size.
// Ids above 65535 name no string.
int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);

#ifdef __cplusplus
}
#endif
