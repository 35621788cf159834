// Global, local and process-heap memory.
//
// Every block lives in one registry, so that a handle or pointer the
// registry does not know is refused (ERROR_INVALID_HANDLE) without being
// read. Global*, Local* and the process heap share the registry: a fixed
// block from any of them may be freed by any of their free calls, as they
// share one heap on Windows. Allocations go through the PLAT_FAULT_ALLOC
// fault, and blocks above 1 GiB are refused, both with ERROR_NOT_ENOUGH_MEMORY.
#pragma once

#include "windef.h"

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_NOT_BANKED 0x1000
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GMEM_NOTIFY 0x4000
#define GMEM_LOWER GMEM_NOT_BANKED
#define GMEM_DISCARDED 0x4000
#define GMEM_LOCKCOUNT 0x00FF
#define GMEM_INVALID_HANDLE 0x8000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_NOCOMPACT 0x0010
#define LMEM_NODISCARD 0x0020
#define LMEM_ZEROINIT 0x0040
#define LMEM_MODIFY 0x0080
#define LMEM_DISCARDABLE 0x0F00
#define LMEM_DISCARDED 0x4000
#define LMEM_LOCKCOUNT 0x00FF
#define LMEM_INVALID_HANDLE 0x8000
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define NONZEROLHND LMEM_MOVEABLE
#define NONZEROLPTR LMEM_FIXED

#define HEAP_NO_SERIALIZE 0x00000001
#define HEAP_GENERATE_EXCEPTIONS 0x00000004
#define HEAP_ZERO_MEMORY 0x00000008
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010


#define GlobalDiscard(h) GlobalReAlloc((h), 0, GMEM_MOVEABLE)
#define LocalDiscard(h) LocalReAlloc((h), 0, LMEM_MOVEABLE)

#ifdef __cplusplus
extern "C" {
#endif

// GMEM_FIXED answers the block's address; GMEM_MOVEABLE answers a handle
// distinct from the address (GlobalLock gives the address). A moveable
// block of 0 bytes is allocated discarded. Unknown flag bits answer null
// with ERROR_INVALID_PARAMETER.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// A fixed or moveable block of dwBytes. Without GMEM_MOVEABLE a fixed or
// locked block is resized in place only (within its 16-byte granule);
// GMEM_MODIFY changes attributes only (GMEM_MOVEABLE turns a fixed block
// moveable and answers its new handle). dwBytes 0 with GMEM_MOVEABLE discards
// an unlocked moveable block. On failure answers null and the block is kept.
HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
// Answers null when freed (also for null); the handle itself with
// ERROR_INVALID_HANDLE when it is not a live block. Locked blocks are freed.
HGLOBAL GlobalFree(HGLOBAL hMem);
// The block's address; a moveable block's lock count goes up (to 255 at
// most). Null with ERROR_DISCARDED for a discarded block.
LPVOID GlobalLock(HGLOBAL hMem);
// Nonzero while a moveable block stays locked; 0 with NO_ERROR when this call
// unlocked it, 0 with ERROR_NOT_LOCKED when it was not locked. A fixed block
// is never unlocked: the call answers nonzero and changes nothing.
BOOL GlobalUnlock(HGLOBAL hMem);
// The block's size in bytes as last allocated (0 when discarded).
SIZE_T GlobalSize(HGLOBAL hMem);
// The handle of the block whose address is pMem (the address itself for a
// fixed block).
HGLOBAL GlobalHandle(LPCVOID pMem);
// Lock count in the low byte, GMEM_DISCARDABLE, GMEM_DISCARDED; or
// GMEM_INVALID_HANDLE.
UINT GlobalFlags(HGLOBAL hMem);

HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);
HLOCAL LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags);
HLOCAL LocalFree(HLOCAL hMem);
LPVOID LocalLock(HLOCAL hMem);
BOOL LocalUnlock(HLOCAL hMem);
SIZE_T LocalSize(HLOCAL hMem);
HLOCAL LocalHandle(LPCVOID pMem);
UINT LocalFlags(HLOCAL hMem);

// The one heap of the process (HeapCreate is not modelled).
HANDLE GetProcessHeap(void);
// Null on failure without setting the last error; HEAP_GENERATE_EXCEPTIONS
// is accepted but a failure answers null instead of raising.
LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes);
// Nonzero when freed (also for null); 0 with ERROR_INVALID_PARAMETER for a
// pointer that is not a live block, ERROR_INVALID_HANDLE for another heap.
BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
// (SIZE_T)-1 for an unknown block.
SIZE_T HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);

#ifdef __cplusplus
}
#endif
