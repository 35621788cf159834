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

#ifdef __cplusplus
}
#endif
