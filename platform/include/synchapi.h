// Synchronisation: mutexes (named ones shared by every process of the
// machine root), events, critical sections, slim reader-writer locks, waits
// and Sleep.
#pragma once

#include "windef.h"
#include "winnt.h"

#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_ABANDONED_0 0x00000080L
#ifndef WAIT_TIMEOUT
#define WAIT_TIMEOUT 258L
#endif
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)
#define MAXIMUM_WAIT_OBJECTS 64

#define CRITICAL_SECTION_NO_DEBUG_INFO 0x01000000

#define CREATE_MUTEX_INITIAL_OWNER 0x00000001
#define CREATE_EVENT_MANUAL_RESET 0x00000001
#define CREATE_EVENT_INITIAL_SET 0x00000002

// Mutex access rights beyond the common ones of winnt.h.
#ifndef MUTANT_QUERY_STATE
#define MUTANT_QUERY_STATE 0x0001
#endif

// Critical section record, x64 layout. The stand-in keeps the real
// (recursive) lock in a heap object that LockSemaphore points to; the other
// fields are kept for the debugger's eye only and are written by the owner.
//   +0 DebugInfo +8 LockCount +12 RecursionCount +16 OwningThread
//   +24 LockSemaphore +32 SpinCount
typedef struct _RTL_CRITICAL_SECTION_DEBUG* PRTL_CRITICAL_SECTION_DEBUG;
typedef struct _RTL_CRITICAL_SECTION {
    PRTL_CRITICAL_SECTION_DEBUG DebugInfo;
    LONG LockCount;
    LONG RecursionCount;
    HANDLE OwningThread;
    HANDLE LockSemaphore;
    ULONG_PTR SpinCount;
} RTL_CRITICAL_SECTION, *PRTL_CRITICAL_SECTION, CRITICAL_SECTION, *PCRITICAL_SECTION,
    *LPCRITICAL_SECTION;
static_assert(sizeof(CRITICAL_SECTION) == 40);
static_assert(offsetof(CRITICAL_SECTION, LockCount) == 8);
static_assert(offsetof(CRITICAL_SECTION, RecursionCount) == 12);
static_assert(offsetof(CRITICAL_SECTION, OwningThread) == 16);
static_assert(offsetof(CRITICAL_SECTION, LockSemaphore) == 24);
static_assert(offsetof(CRITICAL_SECTION, SpinCount) == 32);

// Slim reader-writer lock, one pointer wide. SRWLOCK_INIT (all zero) is an
// unlocked lock, so a static one needs no initialisation; nothing is ever
// allocated for it and it is never deleted.
typedef struct _RTL_SRWLOCK {
    PVOID Ptr;
} RTL_SRWLOCK, *PRTL_SRWLOCK, SRWLOCK, *PSRWLOCK;
#define RTL_SRWLOCK_INIT {0}
#define SRWLOCK_INIT RTL_SRWLOCK_INIT
static_assert(sizeof(SRWLOCK) == 8);

#ifdef __cplusplus
extern "C" {
#endif

// Slim reader-writer locks: any number of shared owners or one exclusive
// owner; not recursive (a thread acquiring a lock it holds waits for
// itself, as on Windows) and not fair. Releasing a lock in a mode it is not
// held in is undefined, as on Windows. The Try forms answer TRUE when they
// acquired the lock, FALSE at once otherwise.
void InitializeSRWLock(PSRWLOCK SRWLock);
void AcquireSRWLockExclusive(PSRWLOCK SRWLock);
void AcquireSRWLockShared(PSRWLOCK SRWLock);
void ReleaseSRWLockExclusive(PSRWLOCK SRWLock);
void ReleaseSRWLockShared(PSRWLOCK SRWLock);
BOOLEAN TryAcquireSRWLockExclusive(PSRWLOCK SRWLock);
BOOLEAN TryAcquireSRWLockShared(PSRWLOCK SRWLock);

// Critical sections are recursive: a thread may enter one it owns again and
// must leave it as many times. Leaving one the thread does not own is ignored.
// Entering one that was never initialised (or was deleted) ends the process
// with a message, as the access violation does on Windows.
// InitializeCriticalSectionEx takes 0 or CRITICAL_SECTION_NO_DEBUG_INFO;
// other flags answer 0 with ERROR_INVALID_PARAMETER.
void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount);
BOOL InitializeCriticalSectionEx(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount, DWORD Flags);
void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// A named mutex is shared with every process of the machine root. Names are
// compared with case; "Local\X" and "X" are one object, "Global\X" another.
// Creating an existing name answers a new handle to it with
// ERROR_ALREADY_EXISTS (bInitialOwner is then ignored); a new object answers
// with the last error ERROR_SUCCESS. The security descriptor passed is
// recorded. A name longer than MAX_PATH answers null with
// ERROR_FILENAME_EXCED_RANGE, a '\' other than after the namespace
// ERROR_PATH_NOT_FOUND, a name held by an event ERROR_INVALID_HANDLE.
// When the last handle of an owned mutex is closed, the mutex is released
// (Windows would keep it owned until the owner thread ends). A thread that
// ends owning a mutex abandons it.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName);
HANDLE CreateMutexExW(LPSECURITY_ATTRIBUTES lpMutexAttributes, LPCWSTR lpName, DWORD dwFlags,
                      DWORD dwDesiredAccess);
// Answers null with ERROR_FILE_NOT_FOUND when no process of the root created
// the name.
HANDLE OpenMutexW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
// Answers 0 with ERROR_NOT_OWNER when the calling thread does not own it.
BOOL ReleaseMutex(HANDLE hMutex);

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                    LPCWSTR lpName);
HANDLE CreateEventExW(LPSECURITY_ATTRIBUTES lpEventAttributes, LPCWSTR lpName, DWORD dwFlags,
                      DWORD dwDesiredAccess);
// Named events are known only inside this process.
HANDLE OpenEventW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);

// Waits on a mutex, an event or a process (CreateProcessW: processes end
// or keep running as the test script says, without waiting). A mutex whose owner (a thread of this or
// another process) ended without releasing it is acquired with
// WAIT_ABANDONED. An invalid handle answers WAIT_FAILED with
// ERROR_INVALID_HANDLE.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// Waits on 1..MAXIMUM_WAIT_OBJECTS mutexes and events; with bWaitAll every
// object is acquired at once (one object twice answers WAIT_FAILED with
// ERROR_INVALID_PARAMETER). Answers WAIT_OBJECT_0 + i / WAIT_ABANDONED_0 + i
// for the first object i acquired (with bWaitAll: the first abandoned one).
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                             DWORD dwMilliseconds);

void Sleep(DWORD dwMilliseconds);

#ifdef __cplusplus
}
#endif
