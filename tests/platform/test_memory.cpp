// Global, local and process-heap memory: flags, lock counts, resizing,
// discarding, refused handles and injected allocation failures.

#include <cstring>
#include <vector>

#include "plat_fixture.h"
#include "plat_test.h"
#include "windows.h"

namespace {

// Checks the three allocation families, Global, Local and process heap, which share one heap
// behind them. Most tests allocate a block, look at it through its handle and its locked address,
// change it and then release it. The central distinction is between fixed blocks, whose handle is
// their address, and moveable ones, whose handle outlives a change of address. Failed calls must
// leave the block and its contents as they were.
class PlatMemory : public PlatTest {};

// A length of zero counts as all zero.
bool all_zero(const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != 0) return false;
    return true;
}

TEST_F(PlatMemory, ZeroInitFlagsGiveZeroedBlocks) {
    struct Case {
        UINT flags;
        bool moveable;
    };
    const Case cases[] = {{GPTR, false}, {GHND, true}, {GMEM_FIXED | GMEM_ZEROINIT, false}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        HGLOBAL h = GlobalAlloc(cases[i].flags, 100);
        ASSERT_NE(h, nullptr);
        void* p = GlobalLock(h);
        ASSERT_NE(p, nullptr);
        // Fixed blocks lock to their own handle, moveable ones to a different address.
        EXPECT_EQ(p != h, cases[i].moveable);
        EXPECT_TRUE(all_zero(p, 100));
        EXPECT_EQ(GlobalSize(h), 100u);
        std::memset(p, 0xAB, 100);  // the whole requested size is writable
        GlobalUnlock(h);
        EXPECT_EQ(GlobalFree(h), nullptr);
    }
    // An odd size shows that LocalSize answers the bytes asked for, not a rounded-up amount.
    void* lp = LocalAlloc(LPTR, 33);
    ASSERT_NE(lp, nullptr);
    EXPECT_TRUE(all_zero(lp, 33));
    EXPECT_EQ(LocalSize(lp), 33u);
    EXPECT_EQ(LocalFree(lp), nullptr);
}

// Two locks make the count 2. The first unlock answers TRUE with one lock left, the second FALSE
// with NO_ERROR, and the third FALSE with ERROR_NOT_LOCKED, so FALSE alone does not mean failure.
TEST_F(PlatMemory, MoveableBlockCountsLocks) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
    void* p1 = GlobalLock(h);
    void* p2 = GlobalLock(h);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p1, p2);
    EXPECT_NE(p1, h);
    EXPECT_EQ(GlobalHandle(p1), h);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);

    // Preset so that the NO_ERROR expected below must have been stored by the last unlock.
    SetLastError(0xDEADBEEF);
    EXPECT_TRUE(GlobalUnlock(h));  // still locked once
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
    EXPECT_EQ(GlobalFree(h), nullptr);

    // A fixed block is its own handle and never counts locks.
    HGLOBAL f = GlobalAlloc(GMEM_FIXED, 8);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(GlobalLock(f), f);
    EXPECT_EQ(GlobalHandle(f), f);
    EXPECT_EQ(GlobalFlags(f), 0u);
    // A fixed block has no count to run down, so unlocking it answers TRUE.
    EXPECT_TRUE(GlobalUnlock(f));
    EXPECT_EQ(GlobalFree(f), nullptr);
}

TEST_F(PlatMemory, UnknownHandlesAreRefusedWithoutTouchingThem) {
    int onStack = 0;
    // No Global, Local or Heap allocation follows this free before the checks, so the old value
    // should not be in use again.
    HGLOBAL freed = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_EQ(GlobalFree(freed), nullptr);
    std::vector<char> heapBytes(64);
    const HGLOBAL bad[] = {
        &onStack,
        heapBytes.data() + 8,                    // inside a block that is not ours
        reinterpret_cast<HGLOBAL>(0x12345678),  // never mapped
        freed,                                   // already freed
    };
    for (size_t i = 0; i < std::size(bad); ++i) {
        SCOPED_TRACE(i);
        SetLastError(0);
        // Refusal looks different in each function: the free calls hand the value back, the lock
        // and the resize answer null, the size is 0 and the flags are GMEM_INVALID_HANDLE.
        EXPECT_EQ(GlobalFree(bad[i]), bad[i]);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(GlobalLock(bad[i]), nullptr);
        EXPECT_EQ(GlobalSize(bad[i]), 0u);
        EXPECT_EQ(GlobalFlags(bad[i]), static_cast<UINT>(GMEM_INVALID_HANDLE));
        EXPECT_EQ(GlobalReAlloc(bad[i], 10, GMEM_MOVEABLE), nullptr);
        EXPECT_EQ(LocalFree(bad[i]), bad[i]);
        EXPECT_FALSE(HeapFree(GetProcessHeap(), 0, bad[i]));
    }
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
    EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, nullptr));
}

TEST_F(PlatMemory, InjectedFaultFailsTheCountedAllocation) {
    // Each allocating call is counted once: the second one fails.
    struct Case {
        const char* name;
        // Plain function pointers suffice because the lambdas in the table capture nothing.
        void* (*alloc)();
        void (*release)(void*);
    };
    const Case cases[] = {
        {"GlobalAlloc", [] { return static_cast<void*>(GlobalAlloc(GMEM_MOVEABLE, 10)); },
         [](void* h) { GlobalFree(h); }},
        {"LocalAlloc", [] { return static_cast<void*>(LocalAlloc(LPTR, 10)); }, [](void* h) { LocalFree(h); }},
        {"HeapAlloc", [] { return HeapAlloc(GetProcessHeap(), 0, 10); },
         [](void* p) { HeapFree(GetProcessHeap(), 0, p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Armed anew for each family, so the count starts again and always hits the second
        // allocation.
        PlatInjectFault(PLAT_FAULT_ALLOC, 2, ERROR_NOT_ENOUGH_MEMORY, FALSE);
        void* first = c.alloc();
        EXPECT_NE(first, nullptr);
        SetLastError(0);
        EXPECT_EQ(c.alloc(), nullptr);
        // HeapAlloc does not report failure through the last error on Windows, so only the other
        // two are checked for it.
        if (std::strcmp(c.name, "HeapAlloc") != 0) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
        }
        void* third = c.alloc();
        EXPECT_NE(third, nullptr);
        c.release(first);
        c.release(third);
    }

    // A failed resize keeps the block as it was.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_NE(h, nullptr);
    std::memcpy(GlobalLock(h), "kept", 5);
    GlobalUnlock(h);
    // A count of 1 hits the very next allocating call, which is the resize.
    PlatInjectFault(PLAT_FAULT_ALLOC, 1, ERROR_NOT_ENOUGH_MEMORY, FALSE);
    EXPECT_EQ(GlobalReAlloc(h, 4096, GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(GlobalSize(h), 16u);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(h)), "kept");
    GlobalUnlock(h);
    GlobalFree(h);
}

TEST_F(PlatMemory, RefusesBadFlagsAndOversizedBlocks) {
    SetLastError(0);
    EXPECT_EQ(GlobalAlloc(0x8000, 10), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(LocalAlloc(LMEM_MODIFY, 10), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, SIZE_T(1) << 40), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    // The largest possible size would wrap round if anything were added to it, so it must be
    // refused before such a sum is used.
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, ~SIZE_T(0)), nullptr);
    EXPECT_EQ(HeapAlloc(GetProcessHeap(), 0, SIZE_T(1) << 40), nullptr);
    int other = 0;
    EXPECT_EQ(HeapAlloc(&other, 0, 8), nullptr);  // not a heap
}

TEST_F(PlatMemory, ReAllocKeepsContentAndZeroesGrowth) {
    // Moveable and unlocked: may move, the handle stays.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_NE(h, nullptr);
    std::memcpy(GlobalLock(h), "abc", 4);
    GlobalUnlock(h);
    // Growing from 4 to 5000 bytes must keep the first 4 and zero the remaining 4996, under the
    // same handle.
    ASSERT_EQ(GlobalReAlloc(h, 5000, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
    const char* p = static_cast<const char*>(GlobalLock(h));
    EXPECT_STREQ(p, "abc");
    EXPECT_TRUE(all_zero(p + 4, 4996));
    EXPECT_EQ(GlobalHandle(p), h);
    // Locked and without GMEM_MOVEABLE it may only change in place.
    SetLastError(0);
    EXPECT_EQ(GlobalReAlloc(h, 100000, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(GlobalReAlloc(h, 10, 0), h);  // shrinking always fits
    // The lock taken before the refused resize is still held, so this is the second one and two
    // unlocks follow.
    EXPECT_EQ(GlobalLock(h), p);
    GlobalUnlock(h);
    GlobalUnlock(h);
    GlobalFree(h);

    // Fixed: in place within the heap granule, elsewhere only with GMEM_MOVEABLE.
    char* f = static_cast<char*>(GlobalAlloc(GMEM_FIXED, 10));
    ASSERT_NE(f, nullptr);
    std::memcpy(f, "fixed", 6);
    // Growth from 10 to 16 bytes stays within the granule, so the address is kept and the 6 new
    // bytes are zeroed.
    EXPECT_EQ(GlobalReAlloc(f, 16, GMEM_ZEROINIT), f);
    EXPECT_TRUE(all_zero(f + 10, 6));
    EXPECT_EQ(GlobalReAlloc(f, 4000, 0), nullptr);
    // The refused growth must leave the size from the previous resize in force.
    EXPECT_EQ(GlobalSize(f), 16u);
    char* moved = static_cast<char*>(GlobalReAlloc(f, 4000, GMEM_MOVEABLE));
    ASSERT_NE(moved, nullptr);
    EXPECT_STREQ(moved, "fixed");
    EXPECT_EQ(GlobalSize(moved), 4000u);
    EXPECT_NE(moved, f);
    EXPECT_EQ(GlobalSize(f), 0u);  // the old address is no block any more
    EXPECT_EQ(GlobalFree(moved), nullptr);
}

TEST_F(PlatMemory, DiscardedBlocksKeepTheirHandle) {
    // A moveable block of size zero is a handle without memory, which counts as discarded and
    // cannot be locked until it is resized.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISCARDED));
    EXPECT_EQ(GlobalFlags(h) & GMEM_DISCARDED, static_cast<UINT>(GMEM_DISCARDED));
    ASSERT_EQ(GlobalReAlloc(h, 32, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
    void* p = GlobalLock(h);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(all_zero(p, 32));
    // A locked block is not discarded.
    EXPECT_EQ(GlobalDiscard(h), h);
    // While locked, the block shrinks to size 0 but is not marked discarded; the same call after
    // the unlock sets the mark.
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalFlags(h) & GMEM_DISCARDED, 0u);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalDiscard(h), h);
    EXPECT_EQ(GlobalFlags(h) & GMEM_DISCARDED, static_cast<UINT>(GMEM_DISCARDED));
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST_F(PlatMemory, ModifyTurnsFixedIntoMoveable) {
    char* f = static_cast<char*>(LocalAlloc(LMEM_FIXED, 8));
    ASSERT_NE(f, nullptr);
    std::memcpy(f, "data", 5);
    // With LMEM_MODIFY the size argument is ignored, so 0 does not shrink the block: LocalSize
    // still answers 8 below.
    HLOCAL h = LocalReAlloc(f, 0, LMEM_MODIFY | LMEM_MOVEABLE);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(h, static_cast<HLOCAL>(f));
    // The memory stays where it was and only the handle is new, so pointers into the block remain
    // good.
    EXPECT_EQ(LocalLock(h), f);
    EXPECT_EQ(LocalSize(h), 8u);
    EXPECT_EQ(LocalFlags(h) & LMEM_LOCKCOUNT, 1u);
    LocalUnlock(h);
    EXPECT_EQ(LocalFree(f), static_cast<HLOCAL>(f));  // the address is no handle any more
    EXPECT_EQ(GlobalFree(h), nullptr);               // one heap behind both families
}

TEST_F(PlatMemory, ProcessHeapBlocks) {
    HANDLE heap = GetProcessHeap();
    ASSERT_NE(heap, nullptr);
    char* p = static_cast<char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 20));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(all_zero(p, 20));
    EXPECT_EQ(HeapSize(heap, 0, p), 20u);
    std::memcpy(p, "heap", 5);
    // Growing from 20 to 4000 bytes in place is refused, and p must stay usable for the next call.
    EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 4000), nullptr);
    char* q = static_cast<char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 4000));
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(q, "heap");
    EXPECT_TRUE(all_zero(q + 20, 3980));
    int other = 0;
    SetLastError(0);
    EXPECT_FALSE(HeapFree(&other, 0, q));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(HeapFree(heap, 0, q));
    // A block already freed answers ERROR_INVALID_PARAMETER, unlike the wrong heap above, which
    // answers ERROR_INVALID_HANDLE.
    EXPECT_FALSE(HeapFree(heap, 0, q));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(HeapSize(heap, 0, q), static_cast<SIZE_T>(-1));
}

}  // namespace
