// Initialization-file (profile) functions over files in the machine root.
//
// A file name without a folder is the file of that name in the Windows
// directory (C:\Windows); win.ini is the file of the GetProfile*/WriteProfile*
// calls. Sections and keys match without case and the first match wins;
// blanks around names and values are trimmed and one pair of matching quotes
// around a value is removed. A key is a "name=value" line: a line without
// '=' is text of its section but no key. A missing file reads as empty. Files starting
// with the UTF-16LE byte-order mark are read and written as UTF-16LE; every
// other file (and every new one) as 8-bit text in the ANSI code page.
#pragma once

#include "windef.h"

#ifdef __cplusplus
extern "C" {
#endif

// The value of a key read as a number: leading blanks, an optional sign, an
// optional "0x", "0o" or "0b" base prefix (lower case), then digits up to the
// first non-digit ("12ab" is 12, "0x10" is 16, "-1" is 0xFFFFFFFF, "abc" is
// 0); larger numbers wrap modulo 2^32. An empty value ("Key=") answers
// nDefault; a missing key (or file) answers nDefault with
// ERROR_FILE_NOT_FOUND.
UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName);
UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);

// Copies a key's value (or lpDefault, with its trailing blanks removed, when
// the key is missing; "" for a null default) into lpReturnedString, at most
// nSize - 1 characters and a terminator; answers the characters copied
// (nSize - 1 when cut). A null lpAppName gives the double-NUL list of section
// names, a null lpKeyName the double-NUL list of the section's keys; a cut list
// answers nSize - 2 and still ends in two NULs (nSize 1 or 2: only NULs, 0).
// A missing section's key list is empty. nSize 0 answers 0 and writes nothing;
// a null buffer answers 0 with ERROR_INVALID_PARAMETER. Sets ERROR_MORE_DATA
// when cut, ERROR_FILE_NOT_FOUND when the default was answered (missing file,
// section or key), the path's error when the file could not be read (it then
// reads as empty), else ERROR_SUCCESS.
DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                               DWORD nSize, LPCWSTR lpFileName);
// As the wide form, in ANSI code page text; counts are bytes. A cut never
// splits a double-byte character (the rest of the buffer is NUL-filled), and
// the answer still follows the nSize - 1 / nSize - 2 rule.
DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName);

// The section's lines as a double-NUL list of "key=value" strings (key and
// value trimmed, the value as stored with its quotes; a line without '=' is
// listed as it stands, trimmed; comment lines are left out). A cut list
// answers nSize - 2 and ends in two NULs.
DWORD GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);

// The double-NUL list of section names, as GetPrivateProfileStringW with a
// null section.
DWORD GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName);

// Sets a key's value, adding the key at the end of its section and the section
// at the end of the file (right after its last line) when missing. A null lpString deletes the key, a null
// lpKeyName deletes the whole section. Every other byte of the file is kept.
// An existing key's line becomes "key=value" (the file's key spelling); new
// lines use the file's line end (CRLF for a new file). Creates the file but
// not a missing folder (ERROR_PATH_NOT_FOUND). All three strings null is a
// cache flush, which answers 0 as on Windows (nothing is cached for writing
// here). A name or value holding CR or LF is refused with
// ERROR_INVALID_PARAMETER. Answers 1, or 0 with the last error; on failure
// the file is unchanged.
BOOL WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString, LPCWSTR lpFileName);
// As the wide form, in ANSI code page text.
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName);

// Replaces the entry lines of a section with the double-NUL list lpString of
// "key=value" lines (written as given, at the place of the first old entry;
// comment and blank lines stay), creating the section when missing. A null
// lpString deletes the section. A list longer than 65,535 characters or a
// line holding CR or LF is ERROR_INVALID_PARAMETER. Answers 1, or 0 with the
// last error.
BOOL WritePrivateProfileSectionW(LPCWSTR lpAppName, LPCWSTR lpString, LPCWSTR lpFileName);

// The same calls on win.ini in the Windows directory.
UINT GetProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault);
DWORD GetProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                        DWORD nSize);
BOOL WriteProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString);

#ifdef __cplusplus
}
#endif
