// The Base API families, as one include (the platform splits them by family).
#pragma once

#include <stdarg.h>

#include "errhandlingapi.h"
#include "fileapi.h"
#include "handleapi.h"
#include "libloaderapi.h"
#include "memoryapi.h"
#include "processenv.h"
#include "processthreadsapi.h"
#include "securitybaseapi.h"
#include "stringapiset.h"
#include "synchapi.h"
#include "sysinfoapi.h"
#include "timezoneapi.h"
#include "winbase_lfile.h"
#include "winbase_mem.h"
#include "winbase_profile.h"
#include "wcrt.h"
#include "windef.h"
#include "winerror.h"
#include "winnls.h"

extern "C" {

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

// The system's text of error code dwMessageId (FORMAT_MESSAGE_FROM_SYSTEM
// is required) for a few codes: 0, 1, 2, 3, 5, 8, 13, 32, 87, 112, 122 and
// 183, in English, ending in "\r\n" (no line end with
// FORMAT_MESSAGE_MAX_WIDTH_MASK). The texts have no inserts, so
// FORMAT_MESSAGE_IGNORE_INSERTS and Arguments change nothing. With
// FORMAT_MESSAGE_ALLOCATE_BUFFER lpBuffer is an LPWSTR* that receives a
// LocalAlloc block of at least nSize characters (free it with LocalFree);
// otherwise lpBuffer holds nSize characters. Answers the characters stored
// without the terminator; 0 with ERROR_MR_MID_NOT_FOUND for another code,
// ERROR_RESOURCE_LANG_NOT_FOUND for a language other than 0, the user's or
// the system's default or 0x0409, ERROR_INSUFFICIENT_BUFFER (buffer
// untouched), ERROR_INVALID_PARAMETER for a null buffer, ERROR_NOT_SUPPORTED
// for message sources other than the system and line widths other than 0
// and FORMAT_MESSAGE_MAX_WIDTH_MASK.
DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPWSTR lpBuffer,
                     DWORD nSize, va_list* Arguments);

// nNumber * nNumerator / nDenominator with a 64-bit product, rounded half
// away from zero; -1 for a zero denominator or a quotient outside 32 bits.
int MulDiv(int nNumber, int nNumerator, int nDenominator);

#define SYMBOLIC_LINK_FLAG_DIRECTORY 0x1
#define SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE 0x2

// Makes lpSymlinkFileName a symbolic link to lpTargetFileName (kept as
// given; it need not exist; a relative target is taken from the link's
// folder). Opening a path through the link reaches the target; the
// attribute queries, searches, DeleteFileW, RemoveDirectoryW (directory
// links) and MoveFileExW see the link itself (FILE_ATTRIBUTE_REPARSE_POINT,
// with FILE_ATTRIBUTE_DIRECTORY for a directory link). Only an administrator
// may make links, unless SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE is
// given (ERROR_PRIVILEGE_NOT_HELD); an existing name answers
// ERROR_ALREADY_EXISTS, other flags ERROR_INVALID_PARAMETER.
BOOLEAN CreateSymbolicLinkW(LPCWSTR lpSymlinkFileName, LPCWSTR lpTargetFileName, DWORD dwFlags);
// A second name for an existing file on the same drive (ERROR_NOT_SAME_DEVICE
// otherwise); directories answer ERROR_ACCESS_DENIED, an existing new name
// ERROR_ALREADY_EXISTS. Both names count in nNumberOfLinks.
BOOL CreateHardLinkW(LPCWSTR lpFileName, LPCWSTR lpExistingFileName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);

}
