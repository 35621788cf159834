// The Base API families, as one include (the platform splits them by family).
#pragma once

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
