// The settings mutex and the two cache locks of this copy of the core.
//
// The settings mutex (SETTINGS_MUTEX_NAME) serialises, across every process
// of the machine, each read-modify-write of shared settings files and of the
// compiled-model cache. Its DACL is explicit: SYSTEM and Administrators hold
// every right, Authenticated Users may only wait on it and release it, so no
// account can change its rights or owner and lock the others out. The
// process keeps one handle, made on the first lock under g_handleGuard and
// closed by StgFreeProcessLocks. Each thread records, per nesting level of
// its StgLockSettings calls, whether the wait acquired the mutex; the
// matching unlock releases only what was acquired.
//
// The cache locks guard the two context cache tables. Lock order: the
// settings mutex may be held when a cache lock is entered, never the reverse.

#include <atomic>
#include <cstring>
#include <mutex>

#include "errhandlingapi.h"
#include "handleapi.h"
#include "securitybaseapi.h"
#include "settings/settings.h"
#include "synchapi.h"
#include "winbase_mem.h"

namespace {

ContextCacheLocks g_cacheLocks[2];

std::mutex g_handleGuard;  // guards g_settingsMutex creation and closing
HANDLE g_settingsMutex = nullptr;

// This thread's pending locks: one bit per level, set when its wait acquired
// the mutex. Levels past the record's capacity neither wait nor release: an
// outer level already holds the mutex, or every outer wait failed. Plain data,
// so a thread ending leaves nothing for the library to clean up.
constexpr uint32_t kLockLevels = 1024;
struct LockStack {
    uint32_t levels;
    uint64_t acquired[kLockLevels / 64];
};
thread_local LockStack t_locks;

bool level_acquired(uint32_t level) { return (t_locks.acquired[level / 64] >> (level % 64)) & 1u; }

void set_level(uint32_t level, bool acquired) {
    const uint64_t bit = uint64_t{1} << (level % 64);
    if (acquired) t_locks.acquired[level / 64] |= bit;
    else t_locks.acquired[level / 64] &= ~bit;
}

ContextCacheLocks* cache_lock(int which) {
    return which == 1 || which == 2 ? &g_cacheLocks[which - 1] : nullptr;
}

uint32_t create_cache_lock(ContextCacheLocks* lock) {
    if (lock->state == 0)
        lock->state = InitializeCriticalSectionAndSpinCount(&lock->section, CACHE_LOCK_SPIN_COUNT) ? 1 : 0;
    return lock->state;
}

// Whether a lock or unlock under this context touches the mutex.
bool uses_mutex(const DriverContext* ctx) {
    return ctx == nullptr || ctx->work == nullptr || ctx->work->useMutex != 0;
}

// The process handle, made once when missing; null while creation fails.
HANDLE settings_mutex_handle() {
    std::lock_guard<std::mutex> guard(g_handleGuard);
    if (g_settingsMutex == nullptr) g_settingsMutex = StgCreateSettingsMutex();
    return g_settingsMutex;
}

// The three well-known SIDs of the DACL, in ACE order.
struct DaclEntry {
    BYTE subCount;
    DWORD sub0;
    DWORD sub1;
    DWORD access;
};

// SID sub-authorities (NT authority), access granted
const DaclEntry kSettingsMutexDacl[] = {
    {1, SECURITY_LOCAL_SYSTEM_RID, 0, MUTEX_ALL_ACCESS},                                 // SYSTEM
    {2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, MUTEX_ALL_ACCESS},         // Administrators
    {1, SECURITY_AUTHENTICATED_USER_RID, 0, SETTINGS_MUTEX_ACCESS},                      // Authenticated Users
};
constexpr size_t kDaclEntries = sizeof(kSettingsMutexDacl) / sizeof(kSettingsMutexDacl[0]);

}  // namespace

// ---------------------------------------------------------------- cache locks

uint32_t StgInitProcessLocks() {
    create_cache_lock(&g_cacheLocks[0]);
    return create_cache_lock(&g_cacheLocks[1]);
}

void StgFreeProcessLocks() {
    for (ContextCacheLocks& lock : g_cacheLocks) {
        if (lock.state == 1) {
            DeleteCriticalSection(&lock.section);
            lock.state = 0;
        }
    }
    std::lock_guard<std::mutex> guard(g_handleGuard);
    if (g_settingsMutex != nullptr) {
        CloseHandle(g_settingsMutex);
        g_settingsMutex = nullptr;
    }
}

void StgEnterCacheLock(int which) {
    ContextCacheLocks* lock = cache_lock(which);
    if (lock == nullptr || create_cache_lock(lock) != 1) return;
    EnterCriticalSection(&lock->section);
}

void StgLeaveCacheLock(int which) {
    ContextCacheLocks* lock = cache_lock(which);
    if (lock != nullptr && lock->state == 1) LeaveCriticalSection(&lock->section);
}

uint32_t StgGetCacheLockState(int which) {
    const ContextCacheLocks* lock = cache_lock(which);
    return lock != nullptr ? lock->state : 0;
}

// ---------------------------------------------------------------- settings mutex

HANDLE StgCreateSettingsMutex() {
    PSID sids[kDaclEntries] = {};
    PACL acl = nullptr;
    HANDLE mutex = nullptr;
    DWORD cbAcl = sizeof(ACL);
    SECURITY_DESCRIPTOR sd;
    SECURITY_ATTRIBUTES sa;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;

    for (size_t i = 0; i < kDaclEntries; ++i) {
        const DaclEntry& e = kSettingsMutexDacl[i];
        if (!AllocateAndInitializeSid(&nt, e.subCount, e.sub0, e.sub1, 0, 0, 0, 0, 0, 0, &sids[i])) goto done;
        cbAcl += static_cast<DWORD>(offsetof(ACCESS_ALLOWED_ACE, SidStart)) + GetLengthSid(sids[i]);
    }
    cbAcl = (cbAcl + 3) & ~3u;
    acl = static_cast<PACL>(LocalAlloc(LPTR, cbAcl));
    if (acl == nullptr || !InitializeAcl(acl, cbAcl, ACL_REVISION)) goto done;
    for (size_t i = 0; i < kDaclEntries; ++i)
        if (!AddAccessAllowedAce(acl, ACL_REVISION, kSettingsMutexDacl[i].access, sids[i])) goto done;
    if (!InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE))
        goto done;
    sa.nLength = sizeof sa;
    sa.lpSecurityDescriptor = &sd;
    sa.bInheritHandle = FALSE;
    // An existing mutex is opened with the same narrow rights.
    mutex = CreateMutexExW(&sa, SETTINGS_MUTEX_NAME, 0, SETTINGS_MUTEX_ACCESS);

done:
    if (acl != nullptr) LocalFree(acl);
    for (PSID sid : sids)
        if (sid != nullptr) FreeSid(sid);
    return mutex;
}

HANDLE StgGetSettingsMutexHandle() {
    std::lock_guard<std::mutex> guard(g_handleGuard);
    return g_settingsMutex;
}

// Called on a thread whenever it has released the mutex entirely.
static std::atomic<void (*)()> g_releaseHook{nullptr};

void StgLockSettings(const DriverContext* ctx) {
    if (!uses_mutex(ctx) || t_locks.levels == UINT32_MAX) return;
    const uint32_t level = t_locks.levels++;
    if (level >= kLockLevels) return;
    bool acquired = false;
    if (HANDLE mutex = settings_mutex_handle()) {
        DWORD r = WaitForSingleObject(mutex, INFINITE);
        acquired = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
    }
    set_level(level, acquired);
}

void StgUnlockSettings(const DriverContext* ctx) {
    if (!uses_mutex(ctx) || t_locks.levels == 0) return;
    const uint32_t level = --t_locks.levels;
    if (level >= kLockLevels || !level_acquired(level)) return;
    set_level(level, false);
    if (HANDLE mutex = StgGetSettingsMutexHandle()) ReleaseMutex(mutex);
    void (*hook)() = g_releaseHook.load();
    if (hook != nullptr && StgGetSettingsLockDepth() == 0) hook();
}

void StgSetSettingsReleaseHook(void (*hook)()) { g_releaseHook.store(hook); }

uint32_t StgGetSettingsLockDepth() {
    uint32_t depth = 0;
    const uint32_t n = t_locks.levels < kLockLevels ? t_locks.levels : kLockLevels;
    for (uint32_t level = 0; level < n; ++level) depth += level_acquired(level) ? 1 : 0;
    return depth;
}
