// The 16-bit-era file functions (_lopen, _lread, _llseek, _lclose) that some
// driver code still uses for small read-only files. An HFILE is the value of
// the file HANDLE that CreateFileW gives, kept in an int as on Windows.
#pragma once

#include "windef.h"

typedef int HFILE;
#define HFILE_ERROR ((HFILE)-1)

// Access modes of _lopen (low two bits) and its sharing modes.
#define OF_READ 0x00000000
#define OF_WRITE 0x00000001
#define OF_READWRITE 0x00000002
#define OF_SHARE_COMPAT 0x00000000
#define OF_SHARE_EXCLUSIVE 0x00000010
#define OF_SHARE_DENY_WRITE 0x00000020
#define OF_SHARE_DENY_READ 0x00000030
#define OF_SHARE_DENY_NONE 0x00000040

#ifdef __cplusplus
extern "C" {
#endif

// Opens an existing file (ANSI path in the machine's code page) with the
// access and sharing of iReadWrite. Answers the file or HFILE_ERROR with the
// error of the open (ERROR_INVALID_PARAMETER for a null path or an unknown
// access or sharing value).
HFILE _lopen(LPCSTR lpPathName, int iReadWrite);
// Reads up to uBytes at the file pointer. Answers the bytes read (0 at the
// end of the file) or (UINT)HFILE_ERROR with the error.
UINT _lread(HFILE hFile, LPVOID lpBuffer, UINT uBytes);
// Moves the file pointer (FILE_BEGIN, FILE_CURRENT, FILE_END). Answers the
// new position or HFILE_ERROR with the error.
LONG _llseek(HFILE hFile, LONG lOffset, int iOrigin);
// Closes the file. Answers 0, or HFILE_ERROR with ERROR_INVALID_HANDLE.
HFILE _lclose(HFILE hFile);

#ifdef __cplusplus
}
#endif
