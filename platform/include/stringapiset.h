// Code page conversions and ordinal string comparison.
//
// Code pages served: 1252 (Western), 932 (Japanese, double-byte), 437 and
// 850 (OEM), 65001 (UTF-8), and the aliases CP_ACP / CP_THREAD_ACP (the
// machine profile's CodePage) and CP_OEMCP (its OEMCodePage). Any other code
// page answers 0 with ERROR_INVALID_PARAMETER, as an uninstalled one does.
#pragma once

#include "windef.h"

typedef const CHAR* LPCCH;
typedef const WCHAR* LPCWCH;
typedef CHAR* LPCH;
typedef WCHAR* LPWCH;

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_SYMBOL 42
#define CP_UTF7 65000
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_COMPOSITECHECK 0x00000200
#define WC_NO_BEST_FIT_CHARS 0x00000400

#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3

#ifdef __cplusplus
extern "C" {
#endif

// cbMultiByte -1 converts up to and including the terminator; a count of
// the output size 0 answers the needed count. Invalid sequences become the
// code page's default character (U+30FB for 932, U+FFFD for UTF-8), or fail
// with ERROR_NO_UNICODE_TRANSLATION under MB_ERR_INVALID_CHARS: in 932 a
// lead byte with any byte after it but NUL is one pair, and an undefined
// pair is one U+30FB for both bytes; a lead byte last or before a NUL is
// one U+30FB alone. Every 1252, 437 and 850 byte has a mapping (1252's
// unassigned 0x81 0x8D 0x8F 0x90 0x9D give U+0081 ...). MB_COMPOSITE and
// MB_USEGLYPHCHARS are not modelled: ERROR_NOT_SUPPORTED.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);

// Characters without an exact mapping get the code page's own best fit
// (the Windows best-fit tables: U+00A5 is 0x5C in 932, U+0110 0xD0 in 1252)
// unless WC_NO_BEST_FIT_CHARS, and otherwise the default character ('?' or
// *lpDefaultChar, one byte, or two for a 932 lead byte);
// *lpUsedDefaultChar tells whether it was used. A character that 932 has
// twice (NEC-selected rows 0xED-0xEE and IBM rows 0xFA-0xFC) is written in
// the IBM rows.
// UTF-8 takes no default character (both pointers must be null) and turns a
// lone surrogate into U+FFFD, or fails under WC_ERR_INVALID_CHARS.
// WC_COMPOSITECHECK and its companions are not modelled: ERROR_NOT_SUPPORTED.
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar, LPBOOL lpUsedDefaultChar);

// Code-unit comparison; with bIgnoreCase the units are folded to upper case
// first (the fold file names use). Counts of -1 mean "up to the terminator".
// Answers CSTR_LESS_THAN / CSTR_EQUAL / CSTR_GREATER_THAN, or 0 with
// ERROR_INVALID_PARAMETER.
int CompareStringOrdinal(LPCWCH lpString1, int cchCount1, LPCWCH lpString2, int cchCount2, BOOL bIgnoreCase);

#ifdef __cplusplus
}
#endif
