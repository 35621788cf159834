// Global, local and process-heap memory over one block registry.
//
// Each live block is a registry entry keyed by the value callers hold: a
// fixed block by its address, a moveable block by a handle value (the address
// of a small slot allocated for it, so it never equals any block's address).
// Calls look a value up before touching memory, so a stale or foreign value
// is refused without being read. Global* and Local* differ only in their
// flag names; the process heap hands out fixed blocks. Block sizes are kept
// exactly; capacity is rounded to the 16-byte heap granule, within which a
// block may grow in place. One lock guards the registry.

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "errhandlingapi.h"
#include "plat_internal.h"
#include "combaseapi.h"
#include "winbase_mem.h"

namespace {

// Backs the Global*, Local*, Heap* and CoTaskMem* calls with malloc() memory that is tracked in
// g_blocks. The exported functions are thin: they pick a flag family or check the heap handle,
// then call the mem_* helpers, which take g_lock themselves, or take it and use alloc_block and
// resize_block directly. Those two expect the lock to be held already. g_moveableAt maps data
// addresses back to handles and has to change in step with g_blocks whenever a moveable block
// gains, moves or loses its memory.
const SIZE_T kMaxBlock = SIZE_T(1) << 30;  // largest block the machine grants
const SIZE_T kGranule = 16;

// A fixed block has data for its whole life, and its registry key equals that address, so moving
// it means re-keying the entry. A moveable block keeps its key while data changes or becomes null.
// Size is what the caller asked for and never exceeds capacity while data is present.
struct Block {
    unsigned char* data = nullptr;  // null while discarded
    SIZE_T size = 0;
    SIZE_T capacity = 0;
    bool moveable = false;
    bool discardable = false;
    unsigned lockCount = 0;  // moveable blocks only, at most 255
};

// The flag names of one family (Global* or Local*).
struct Family {
    UINT moveable;
    UINT zeroInit;
    UINT modify;
    UINT discardable;
    UINT allocMask;    // every flag GlobalAlloc/LocalAlloc accepts
    UINT reallocMask;  // every flag GlobalReAlloc/LocalReAlloc accepts
    UINT discardedFlag;
    UINT invalidFlag;
};

// The values are matched to Family's fields by position, so both tables must follow that order.
// Flags such as GMEM_SHARE or GMEM_NOCOMPACT appear only in the masks: they are accepted and
// change nothing. The modify flag is valid for reallocation only.
const Family kGlobal = {
    GMEM_MOVEABLE,
    GMEM_ZEROINIT,
    GMEM_MODIFY,
    GMEM_DISCARDABLE,
    GMEM_MOVEABLE | GMEM_NOCOMPACT | GMEM_NODISCARD | GMEM_ZEROINIT | GMEM_DISCARDABLE | GMEM_NOT_BANKED |
        GMEM_SHARE | GMEM_NOTIFY,
    GMEM_MOVEABLE | GMEM_NOCOMPACT | GMEM_NODISCARD | GMEM_ZEROINIT | GMEM_MODIFY | GMEM_DISCARDABLE,
    GMEM_DISCARDED,
    GMEM_INVALID_HANDLE,
};

const Family kLocal = {
    LMEM_MOVEABLE,
    LMEM_ZEROINIT,
    LMEM_MODIFY,
    LMEM_DISCARDABLE,
    LMEM_MOVEABLE | LMEM_NOCOMPACT | LMEM_NODISCARD | LMEM_ZEROINIT | LMEM_DISCARDABLE,
    LMEM_MOVEABLE | LMEM_NOCOMPACT | LMEM_NODISCARD | LMEM_ZEROINIT | LMEM_MODIFY | LMEM_DISCARDABLE,
    LMEM_DISCARDED,
    LMEM_INVALID_HANDLE,
};

std::mutex g_lock;
std::unordered_map<uintptr_t, Block> g_blocks;         // key: handle (fixed: the address)
// Has an entry only for moveable blocks that currently hold memory; mem_handle searches it to turn
// a locked pointer back into its handle.
std::unordered_map<uintptr_t, uintptr_t> g_moveableAt;  // address of a moveable block -> its handle
int g_processHeap;                                      // its address is the process heap's handle

uintptr_t key_of(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// The pointer leads into g_blocks, so it is good only under g_lock and until that entry is erased.
// Adding other entries does not move it.
Block* find_block(const void* h) {
    auto it = g_blocks.find(key_of(h));
    return it != g_blocks.end() ? &it->second : nullptr;
}

// Reason for a failed allocation; ERROR_SUCCESS when memory may be taken.
DWORD may_allocate(SIZE_T bytes) {
    DWORD fault = 0;
    // An injected fault takes precedence over the size test; a fault code of 0 is reported as
    // ERROR_NOT_ENOUGH_MEMORY.
    if (PlatFaultHit(PLAT_FAULT_ALLOC, &fault)) return fault != 0 ? fault : static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY);
    if (bytes > kMaxBlock) return ERROR_NOT_ENOUGH_MEMORY;
    return ERROR_SUCCESS;
}

// New memory for `bytes`; answers the error or ERROR_SUCCESS.
DWORD allocate_data(SIZE_T bytes, bool zero, unsigned char** data, SIZE_T* capacity) {
    DWORD err = may_allocate(bytes);
    if (err != ERROR_SUCCESS) return err;
    // Rounds up to the granule: 20 bytes get a capacity of 32. The limit checked in may_allocate
    // keeps the addition from wrapping. Zero bytes would round to 0, so they get one granule and
    // still yield a real address.
    SIZE_T cap = (bytes + kGranule - 1) / kGranule * kGranule;
    if (cap == 0) cap = kGranule;
    void* p = zero ? std::calloc(1, cap) : std::malloc(cap);
    if (p == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    *data = static_cast<unsigned char*>(p);
    *capacity = cap;
    return ERROR_SUCCESS;
}

// A moveable block's handle: the address of a slot of its own.
uintptr_t new_handle_value() {
    // The slot's content is never used; only its address matters, and it must stay allocated as
    // long as the block is registered. Running out of memory shows as 0.
    return reinterpret_cast<uintptr_t>(std::calloc(1, kGranule));
}

void free_handle_value(uintptr_t h) { std::free(reinterpret_cast<void*>(h)); }

// Registers a new block; answers its key (null with the last error set).
HANDLE alloc_block(SIZE_T bytes, bool moveable, bool zero, bool discardable) {
    Block b;
    b.moveable = moveable;
    b.discardable = discardable;
    if (moveable && bytes == 0) {
        // A moveable block of zero bytes starts out discarded: it gets a handle but no data. The
        // check is still made so that an injected allocation fault can hit this path too.
        DWORD err = may_allocate(0);
        if (err != ERROR_SUCCESS) {
            SetLastError(err);
            return nullptr;
        }
    } else {
        DWORD err = allocate_data(bytes, zero, &b.data, &b.capacity);
        if (err != ERROR_SUCCESS) {
            SetLastError(err);
            return nullptr;
        }
        b.size = bytes;
    }
    // This is 0 for a block without data, which can only be a moveable one, and its key is
    // replaced just below.
    uintptr_t key = key_of(b.data);
    if (moveable) {
        key = new_handle_value();
        if (key == 0) {
            std::free(b.data);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        if (b.data != nullptr) g_moveableAt[key_of(b.data)] = key;
    }
    g_blocks[key] = b;
    return reinterpret_cast<HANDLE>(key);
}

// Changes a block's size; moves it only when `canMove`. Answers the error
// or ERROR_SUCCESS; the block is unchanged on failure.
DWORD resize_block(Block* b, SIZE_T bytes, bool canMove, bool zero) {
    // Covers shrinking and growth inside the granule, neither of which moves the block. Capacity
    // stays as it is, so a shrunk block can grow back in place. With size 20 and capacity 32, a
    // resize to 30 with `zero` clears bytes 20 to 29.
    if (b->data != nullptr && bytes <= b->capacity) {
        if (zero && bytes > b->size) std::memset(b->data + b->size, 0, bytes - b->size);
        b->size = bytes;
        return ERROR_SUCCESS;
    }
    if (bytes > kMaxBlock) return ERROR_NOT_ENOUGH_MEMORY;
    // A discarded block has no address to preserve, so it may take new memory even when moving is
    // not allowed.
    if (!canMove && b->data != nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    unsigned char* data = nullptr;
    SIZE_T cap = 0;
    DWORD err = allocate_data(bytes, false, &data, &cap);
    if (err != ERROR_SUCCESS) return err;
    // Reaching this point with data means that `bytes` exceeds the capacity, so the whole old
    // content fits in the new memory.
    if (b->data != nullptr) std::memcpy(data, b->data, b->size);
    SIZE_T kept = b->data != nullptr ? b->size : 0;
    if (zero && bytes > kept) std::memset(data + kept, 0, bytes - kept);
    // The old memory is released only after the new has been obtained. That leaves the block
    // intact on failure, and it makes the address differ whenever the block moved, which is what
    // the callers compare.
    std::free(b->data);
    b->data = data;
    b->capacity = cap;
    b->size = bytes;
    return ERROR_SUCCESS;
}

HANDLE mem_alloc(const Family& fam, UINT flags, SIZE_T bytes) {
    if (flags & ~fam.allocMask) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    bool moveable = (flags & fam.moveable) != 0;
    // Discardable counts only for moveable blocks. The test compares against the full flag value
    // because LMEM_DISCARDABLE consists of several bits, and one of them alone must not count.
    return alloc_block(bytes, moveable, (flags & fam.zeroInit) != 0,
                       moveable && (flags & fam.discardable) == fam.discardable);
}

HANDLE mem_realloc(const Family& fam, HANDLE h, SIZE_T bytes, UINT flags) {
    std::lock_guard<std::mutex> guard(g_lock);
    Block* b = find_block(h);
    if (b == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (flags & ~fam.reallocMask) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool wantMoveable = (flags & fam.moveable) != 0;
    bool zero = (flags & fam.zeroInit) != 0;

    // With the modify flag only the attributes change; the byte count and the zero flag are
    // ignored.
    if (flags & fam.modify) {
        if (!b->moveable && wantMoveable) {
            // A fixed block becomes moveable under a new handle.
            uintptr_t key = new_handle_value();
            if (key == 0) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return nullptr;
            }
            // Copied first, because erasing the old key destroys the entry that `b` points to. The
            // memory itself stays where it is, so the old pointer still addresses the data but is
            // no longer a handle.
            Block moved = *b;
            moved.moveable = true;
            moved.discardable = (flags & fam.discardable) == fam.discardable;
            g_blocks.erase(key_of(h));
            g_moveableAt[key_of(moved.data)] = key;
            g_blocks[key] = moved;
            return reinterpret_cast<HANDLE>(key);
        }
        // Leaving out the discardable flag clears the attribute. A fixed block that is not being
        // made moveable passes through unchanged.
        if (b->moveable) b->discardable = (flags & fam.discardable) == fam.discardable;
        return h;
    }

    if (b->moveable) {
        // A locked block is not discarded, because a caller may hold its address; it goes on to
        // the resize below and shrinks to size 0 in place.
        if (bytes == 0 && wantMoveable && b->lockCount == 0) {
            // Discard: the handle stays, the memory goes.
            if (b->data != nullptr) g_moveableAt.erase(key_of(b->data));
            std::free(b->data);
            b->data = nullptr;
            b->size = 0;
            b->capacity = 0;
            return h;
        }
        unsigned char* before = b->data;
        // A locked block moves only if the caller passes the moveable flag, and pointers from
        // earlier locks are then stale.
        DWORD err = resize_block(b, bytes, b->lockCount == 0 || wantMoveable, zero);
        if (err != ERROR_SUCCESS) {
            SetLastError(err);
            return nullptr;
        }
        // The handle is unchanged after a move, but the reverse lookup must drop the old address
        // and learn the new one. `before` is null when a discarded block gets memory again.
        if (b->data != before) {
            if (before != nullptr) g_moveableAt.erase(key_of(before));
            g_moveableAt[key_of(b->data)] = key_of(h);
        }
        return h;
    }

    DWORD err = resize_block(b, bytes, wantMoveable, zero);
    if (err != ERROR_SUCCESS) {
        SetLastError(err);
        return nullptr;
    }
    uintptr_t newKey = key_of(b->data);  // a fixed block always has memory
    // The address is a fixed block's key, so a move needs a new entry. The copy is taken before
    // the erase, which invalidates `b`.
    if (newKey != key_of(h)) {
        Block moved = *b;
        g_blocks.erase(key_of(h));
        g_blocks[newKey] = moved;
    }
    return reinterpret_cast<HANDLE>(newKey);
}

HANDLE mem_free(HANDLE h) {
    // Follows the convention of GlobalFree and LocalFree: null means success, and the handle
    // itself comes back on failure. A lock count does not prevent the free.
    if (h == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_blocks.find(key_of(h));
    if (it == g_blocks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return h;
    }
    Block b = it->second;
    g_blocks.erase(it);
    if (b.moveable) {
        if (b.data != nullptr) g_moveableAt.erase(key_of(b.data));
        free_handle_value(key_of(h));
    }
    std::free(b.data);
    return nullptr;
}

LPVOID mem_lock(HANDLE h) {
    std::lock_guard<std::mutex> guard(g_lock);
    Block* b = find_block(h);
    if (b == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Locking a fixed block just returns its address; no count is kept, and mem_unlock answers
    // TRUE for it every time.
    if (!b->moveable) return b->data;
    if (b->data == nullptr) {
        SetLastError(ERROR_DISCARDED);
        return nullptr;
    }
    // Stops at 255 so that the count fits in the low byte of the value mem_flags builds.
    if (b->lockCount < 255) ++b->lockCount;
    return b->data;
}

BOOL mem_unlock(HANDLE h) {
    std::lock_guard<std::mutex> guard(g_lock);
    Block* b = find_block(h);
    if (b == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!b->moveable) return TRUE;
    if (b->lockCount == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    // FALSE together with NO_ERROR means that the last lock is gone. After two locks, the first
    // unlock answers TRUE, the second FALSE with NO_ERROR, and a third FALSE with
    // ERROR_NOT_LOCKED.
    if (--b->lockCount != 0) return TRUE;
    SetLastError(NO_ERROR);
    return FALSE;
}

SIZE_T mem_size(HANDLE h) {
    std::lock_guard<std::mutex> guard(g_lock);
    Block* b = find_block(h);
    if (b == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return b->size;
}

HANDLE mem_handle(LPCVOID p) {
    std::lock_guard<std::mutex> guard(g_lock);
    Block* b = find_block(p);
    // A fixed block is its own handle. Only the start of a block matches in either table, so a
    // pointer into the middle of one is refused.
    if (b != nullptr && !b->moveable) return const_cast<LPVOID>(p);
    auto it = g_moveableAt.find(key_of(p));
    if (it != g_moveableAt.end()) return reinterpret_cast<HANDLE>(it->second);
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

UINT mem_flags(const Family& fam, HANDLE h) {
    std::lock_guard<std::mutex> guard(g_lock);
    Block* b = find_block(h);
    if (b == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return fam.invalidFlag;
    }
    // The lock count fills the low byte and the flags sit above it: a discardable global block
    // locked twice answers 0x0102.
    UINT flags = b->lockCount;
    if (b->discardable) flags |= fam.discardable;
    if (b->moveable && b->data == nullptr) flags |= fam.discardedFlag;
    return flags;
}

bool is_process_heap(HANDLE h) { return h == static_cast<HANDLE>(&g_processHeap); }

}  // namespace

// ---------------------------------------------------------------- Global*

extern "C" HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) { return mem_alloc(kGlobal, uFlags, dwBytes); }
extern "C" HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
    return mem_realloc(kGlobal, hMem, dwBytes, uFlags);
}
// The registry does not record which family made a block, so GlobalFree also releases one from
// LocalAlloc or HeapAlloc.
extern "C" HGLOBAL GlobalFree(HGLOBAL hMem) { return mem_free(hMem); }
extern "C" LPVOID GlobalLock(HGLOBAL hMem) { return mem_lock(hMem); }
extern "C" BOOL GlobalUnlock(HGLOBAL hMem) { return mem_unlock(hMem); }
extern "C" SIZE_T GlobalSize(HGLOBAL hMem) { return mem_size(hMem); }
extern "C" HGLOBAL GlobalHandle(LPCVOID pMem) { return mem_handle(pMem); }
extern "C" UINT GlobalFlags(HGLOBAL hMem) { return mem_flags(kGlobal, hMem); }

// ---------------------------------------------------------------- Local*

extern "C" HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) { return mem_alloc(kLocal, uFlags, uBytes); }
extern "C" HLOCAL LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags) {
    return mem_realloc(kLocal, hMem, uBytes, uFlags);
}
extern "C" HLOCAL LocalFree(HLOCAL hMem) { return mem_free(hMem); }
extern "C" LPVOID LocalLock(HLOCAL hMem) { return mem_lock(hMem); }
extern "C" BOOL LocalUnlock(HLOCAL hMem) { return mem_unlock(hMem); }
extern "C" SIZE_T LocalSize(HLOCAL hMem) { return mem_size(hMem); }
extern "C" HLOCAL LocalHandle(LPCVOID pMem) { return mem_handle(pMem); }
extern "C" UINT LocalFlags(HLOCAL hMem) { return mem_flags(kLocal, hMem); }

// ---------------------------------------------------------------- process heap

extern "C" HANDLE GetProcessHeap(void) { return static_cast<HANDLE>(&g_processHeap); }

extern "C" LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
    const DWORD known = HEAP_NO_SERIALIZE | HEAP_GENERATE_EXCEPTIONS | HEAP_ZERO_MEMORY;
    if (!is_process_heap(hHeap) || (dwFlags & ~known)) return nullptr;
    std::lock_guard<std::mutex> guard(g_lock);
    DWORD keep = GetLastError();  // HeapAlloc leaves the last error alone
    HANDLE h = alloc_block(dwBytes, false, (dwFlags & HEAP_ZERO_MEMORY) != 0, false);
    SetLastError(keep);
    return h;
}

extern "C" LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
    const DWORD known = HEAP_NO_SERIALIZE | HEAP_GENERATE_EXCEPTIONS | HEAP_ZERO_MEMORY | HEAP_REALLOC_IN_PLACE_ONLY;
    if (!is_process_heap(hHeap) || (dwFlags & ~known) || lpMem == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(g_lock);
    Block* b = find_block(lpMem);
    // The heap calls accept fixed blocks only; a moveable handle is the address of its slot, not
    // of the data.
    if (b == nullptr || b->moveable) return nullptr;
    if (resize_block(b, dwBytes, (dwFlags & HEAP_REALLOC_IN_PLACE_ONLY) == 0, (dwFlags & HEAP_ZERO_MEMORY) != 0) !=
        ERROR_SUCCESS)
        return nullptr;
    // As in mem_realloc, a moved block must be registered again under its new address, or later
    // calls would not find it.
    if (b->data != lpMem) {
        Block moved = *b;
        g_blocks.erase(key_of(lpMem));
        g_blocks[key_of(moved.data)] = moved;
        return moved.data;
    }
    return lpMem;
}

extern "C" BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem) {
    (void)dwFlags;
    if (!is_process_heap(hHeap)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (lpMem == nullptr) return TRUE;
    {
        // The inner scope releases g_lock before mem_free takes it again; std::mutex is not
        // recursive, so holding it across the call would deadlock.
        std::lock_guard<std::mutex> guard(g_lock);
        Block* b = find_block(lpMem);
        if (b == nullptr || b->moveable) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    return mem_free(lpMem) == nullptr ? TRUE : FALSE;
}

extern "C" SIZE_T HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem) {
    (void)dwFlags;
    if (!is_process_heap(hHeap)) return static_cast<SIZE_T>(-1);
    std::lock_guard<std::mutex> guard(g_lock);
    Block* b = find_block(lpMem);
    if (b == nullptr || b->moveable) return static_cast<SIZE_T>(-1);
    return b->size;
}

// ---------------------------------------------------------------- task allocator

extern "C" LPVOID CoTaskMemAlloc(SIZE_T cb) { return LocalAlloc(LMEM_FIXED, cb != 0 ? cb : 1); }

extern "C" void CoTaskMemFree(LPVOID pv) {
    if (pv != nullptr) LocalFree(pv);
}

// ---------------------------------------------------------------- test controls

extern "C" DWORD PlatCountMemoryBlocks(void) {
    // Counts blocks of all the families together, including discarded ones, whose entries remain
    // until they are freed.
    std::lock_guard<std::mutex> guard(g_lock);
    return static_cast<DWORD>(g_blocks.size());
}
