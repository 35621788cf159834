// The Windows C runtime's wide string and formatting functions, for WCHAR
// (UTF-16) strings.
//
// Only names the host C library does not declare are provided (the host's
// wcs* functions work on 4-byte characters); use lstr*W (winbase) or these.
// The *_s functions follow the runtime's "invalid parameter" path as if a
// handler that returns were installed: they answer the error code (or -1)
// and set errno, instead of ending the process.
#pragma once

#include <stdarg.h>

#include "windef.h"

typedef int errno_t;
typedef size_t rsize_t;

#define _TRUNCATE ((size_t)-1)
#ifndef EINVAL
#define EINVAL 22
#endif
#ifndef ERANGE
#define ERANGE 34
#endif
#ifndef STRUNCATE
#define STRUNCATE 80
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Windows string calls (winbase on Windows).
int lstrlenW(LPCWSTR lpString);                         // 0 for null
// Copies with the terminator; null on a null argument.
LPWSTR lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2);
// Copies at most iMaxLength - 1 characters and always terminates (when
// iMaxLength > 0). Answers lpString1, or null for a null argument.
LPWSTR lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength);
LPWSTR lstrcatW(LPWSTR lpString1, LPCWSTR lpString2);
// Code-unit order (<0, 0, >0); a null string sorts before any other. The
// linguistic order of Windows' word sort is not modelled.
int lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2);
// As lstrcmpW after the file-name fold to upper case.
int lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2);

// Leading white space, an optional sign, ASCII decimal digits; stops at the first
// other character (0 when there are no digits). Overflow clamps to the
// type's limit (INT_MAX/INT_MIN, LONG 32-bit limits, LLONG limits) and sets
// errno to ERANGE. A null string answers 0 with errno EINVAL.
int _wtoi(const WCHAR* str);
LONG _wtol(const WCHAR* str);
LONGLONG _wtoi64(const WCHAR* str);
// As the C wcstoll/wcstoull for WCHAR: base 0 or 2..36, "0x" prefix for 16
// or 0, *endptr after the last digit used (or str when none). Overflow
// clamps and sets errno ERANGE.
LONGLONG _wcstoi64(const WCHAR* str, WCHAR** endptr, int base);
ULONGLONG _wcstoui64(const WCHAR* str, WCHAR** endptr, int base);

// Ordinal comparison after folding A-Z to lower case (the runtime's default
// "C" locale folds nothing else); <0, 0, >0.
// A null argument answers 0x7fffffff (_NLSCMPERROR) with errno EINVAL.
int _wcsicmp(const WCHAR* string1, const WCHAR* string2);
int _wcsnicmp(const WCHAR* string1, const WCHAR* string2, size_t count);

// Copies with the runtime's checks: a null dest or size 0 answers EINVAL;
// null src answers EINVAL with dest emptied; too small answers ERANGE with
// dest emptied. wcsncpy_s with count _TRUNCATE copies what fits and answers
// STRUNCATE when it cut the string.
errno_t wcscpy_s(WCHAR* dest, rsize_t destsz, const WCHAR* src);
errno_t wcsncpy_s(WCHAR* dest, rsize_t destsz, const WCHAR* src, rsize_t count);
errno_t wcscat_s(WCHAR* dest, rsize_t destsz, const WCHAR* src);
errno_t wcsncat_s(WCHAR* dest, rsize_t destsz, const WCHAR* src, rsize_t count);
// Characters before the terminator, at most maxsize (0 for null).
size_t wcsnlen_s(const WCHAR* str, size_t maxsize);
// In-place case change of A-Z / a-z ("C" locale); EINVAL for null or size 0,
// and for a string not terminated within size (which is then emptied).
errno_t _wcsupr_s(WCHAR* str, size_t size);
errno_t _wcslwr_s(WCHAR* str, size_t size);

// Formatting, with the runtime's meaning for wide functions: %s, %ls, %ws
// and %c take WCHAR; %hs, %S, %hc, %C take 8-bit text (converted with the
// ANSI code page); %ld/%lu/%lx are 32-bit; %I64d, %lld, %zd, %Id are 64-bit;
// %p is 16 upper-case hex digits; %f %e %g %a are supported; %n is refused.
// An unknown conversion is an invalid parameter (-1, errno EINVAL).
//
// swprintf_s: answers the characters written without the terminator; when
// the result and terminator do not fit, dest is emptied and -1 answered
// (errno ERANGE).
int swprintf_s(WCHAR* buffer, size_t sizeOfBuffer, const WCHAR* format, ...);
int vswprintf_s(WCHAR* buffer, size_t sizeOfBuffer, const WCHAR* format, va_list argptr);
// _snwprintf: len < count: written and terminated, answers len; len == count:
// written without terminator, answers len; len > count: count characters
// written without terminator, answers -1. A null buffer with count 0
// answers len.
int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);
int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list argptr);
// _snwprintf_s: as swprintf_s, but count (at most sizeOfBuffer - 1, or
// _TRUNCATE) limits the characters; a cut result answers -1 (terminated).
int _snwprintf_s(WCHAR* buffer, size_t sizeOfBuffer, size_t count, const WCHAR* format, ...);
int _vsnwprintf_s(WCHAR* buffer, size_t sizeOfBuffer, size_t count, const WCHAR* format, va_list argptr);
// The length the formatted text would have (without the terminator).
int _scwprintf(const WCHAR* format, ...);
int _vscwprintf(const WCHAR* format, va_list argptr);

#ifdef __cplusplus
}
#endif
