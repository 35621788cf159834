// Access rights shared by every kind of object (files, keys, mutexes, events),
// and the secure clearing of a block.
#pragma once

#include "windef.h"

#define DELETE 0x00010000L
#define READ_CONTROL 0x00020000L
#define WRITE_DAC 0x00040000L
#define WRITE_OWNER 0x00080000L
#define SYNCHRONIZE 0x00100000L
#define STANDARD_RIGHTS_REQUIRED 0x000F0000L
#define STANDARD_RIGHTS_READ READ_CONTROL
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#define STANDARD_RIGHTS_EXECUTE READ_CONTROL
#define STANDARD_RIGHTS_ALL 0x001F0000L
#define SPECIFIC_RIGHTS_ALL 0x0000FFFFL
#define ACCESS_SYSTEM_SECURITY 0x01000000L
#define MAXIMUM_ALLOWED 0x02000000L
#define GENERIC_READ 0x80000000L
#define GENERIC_WRITE 0x40000000L
#define GENERIC_EXECUTE 0x20000000L
#define GENERIC_ALL 0x10000000L
#define MUTEX_MODIFY_STATE 0x0001
#define MUTEX_ALL_ACCESS 0x1F0001
#define EVENT_MODIFY_STATE 0x0002
#define EVENT_ALL_ACCESS 0x1F0003

// The reparse tag of a symbolic link (WIN32_FIND_DATAW.dwReserved0 of an
// entry with FILE_ATTRIBUTE_REPARSE_POINT).
#define IO_REPARSE_TAG_SYMLINK 0xA000000CL

// Clears a block with stores the compiler never drops (for buffers that held
// a secret). Answers ptr.
inline PVOID RtlSecureZeroMemory(PVOID ptr, SIZE_T cnt) {
    volatile BYTE* p = static_cast<volatile BYTE*>(ptr);
    while (cnt-- > 0) *p++ = 0;
    return ptr;
}
#define SecureZeroMemory RtlSecureZeroMemory
