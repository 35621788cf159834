// File mappings and their views.
//
// A mapping is made over an open file handle (or over fresh zeroed memory
// with INVALID_HANDLE_VALUE) and closed with CloseHandle; views are host
// memory maps of the file. The mapping and its file stay alive while a view
// of it exists. Names are not supported.
#pragma once

#include "windef.h"
#include "winerror.h"

#define PAGE_NOACCESS 0x01
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define PAGE_WRITECOPY 0x08
#define PAGE_EXECUTE 0x10
#define PAGE_EXECUTE_READ 0x20
#define PAGE_EXECUTE_READWRITE 0x40

#define SEC_COMMIT 0x08000000

#define FILE_MAP_COPY 0x0001
#define FILE_MAP_WRITE 0x0002
#define FILE_MAP_READ 0x0004
#define FILE_MAP_EXECUTE 0x0020
#define FILE_MAP_ALL_ACCESS 0x000F001F

// Errors these calls answer that the common error header does not list yet.

#ifdef __cplusplus
extern "C" {
#endif

// flProtect is PAGE_READONLY (file opened with GENERIC_READ) or
// PAGE_READWRITE (GENERIC_READ | GENERIC_WRITE), else ERROR_INVALID_PARAMETER
// or ERROR_ACCESS_DENIED; SEC_COMMIT may be added. A size of 0 takes the
// file's size; an empty file then answers ERROR_FILE_INVALID. A larger size
// grows the file for PAGE_READWRITE and answers ERROR_NOT_ENOUGH_MEMORY for
// PAGE_READONLY. A name answers ERROR_NOT_SUPPORTED. Answers null on failure.
HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes, DWORD flProtect,
                          DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName);
// dwDesiredAccess is FILE_MAP_READ, FILE_MAP_WRITE (read and write) or
// FILE_MAP_ALL_ACCESS; FILE_MAP_COPY answers ERROR_NOT_SUPPORTED. The offset
// is a multiple of 64 KiB (ERROR_MAPPED_ALIGNMENT); a size of 0 maps to the
// end of the mapping; a view past the end or writable on a read-only mapping
// answers ERROR_ACCESS_DENIED. Answers null on failure.
LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                     DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap);
// lpBaseAddress must be an address MapViewOfFile answered (ERROR_INVALID_ADDRESS).
BOOL UnmapViewOfFile(LPCVOID lpBaseAddress);
// Writes the pages of a view holding [lpBaseAddress, +dwNumberOfBytesToFlush)
// to the file (0 = to the end of the view). ERROR_INVALID_ADDRESS outside a view.
BOOL FlushViewOfFile(LPCVOID lpBaseAddress, SIZE_T dwNumberOfBytesToFlush);

#ifdef __cplusplus
}
#endif
