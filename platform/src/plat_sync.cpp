// Synchronisation: mutexes, events, waits, critical sections, Sleep, and the
// current process and thread.
//
// Every mutex and event keeps its in-process state (owner thread, recursion,
// signal) under one lock, g_sync, with one condition variable that every
// state change wakes. A named mutex is also shared with the other processes
// of the machine root through two host files under <root>/sync/:
//   <safe name>.ref   held with flock(LOCK_SH) by every process that has the
//                     object open; its existence makes the name known. The
//                     last process to close it takes LOCK_EX and removes both
//                     files.
//   <safe name>.lock  held with flock(LOCK_EX) while a thread of this process
//                     owns the mutex. It holds the owner record "pid tid\n",
//                     which a release clears; the kernel drops the flock of a
//                     process that dies, so the next owner that finds a record
//                     learns that the mutex was abandoned.
// A process made by fork reopens these files before it first uses an object
// it inherited (a forked copy of a file shares the parent's flock).

#include <pthread.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <thread>
#include <vector>

#include "errhandlingapi.h"
#include "plat_internal.h"
#include "processthreadsapi.h"
#include "synchapi.h"

namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_sync;
std::condition_variable g_syncCv;

// How often a wait looks again at a mutex that another process holds.
constexpr auto kCrossProcessPoll = std::chrono::milliseconds(1);

// ---------------------------------------------------------------- objects

struct SyncMutex : PlatObject {
    SyncMutex() : PlatObject(PlatObjectKind::Mutex) {}
    ~SyncMutex() override;
    std::string key;        // namespace-qualified name (UTF-8); "" when unnamed
    std::string refPath;    // host files of a named mutex
    std::string lockPath;
    int refFd = -1;
    int lockFd = -1;
    pid_t pid = 0;          // process that opened the files
    DWORD owner = 0;        // owning thread id, 0 when free
    DWORD recursion = 0;
    bool acquiring = false; // owner claimed in-process, waiting for the host lock
    bool abandoned = false; // unnamed: the owner thread ended without releasing
};

struct SyncEvent : PlatObject {
    SyncEvent() : PlatObject(PlatObjectKind::Event) {}
    std::string key;
    bool manualReset = false;
    bool signaled = false;
};

std::map<std::string, std::weak_ptr<SyncMutex>> g_mutexes;  // by key
std::map<std::string, std::weak_ptr<SyncEvent>> g_events;   // by key
std::map<std::string, std::string> g_securityTexts;         // by key: last CreateMutexW descriptor

// PlatSetRoot calls reset_sync while holding the core lock, and this file
// calls the core (handles, root) while holding g_sync; so the hook only
// counts, and the registries are dropped the next time g_sync is taken.
// Objects of the old root live on behind their handles.
std::atomic<unsigned> g_rootGeneration{0};
unsigned g_seenGeneration = 0;

void reset_sync() { ++g_rootGeneration; }

// Takes g_sync; registers the reset hook on first use and drops the names of
// an earlier root.
std::unique_lock<std::mutex> sync_lock() {
    static const bool registered = (PlatRegisterResetHook(reset_sync), true);
    (void)registered;
    std::unique_lock<std::mutex> lk(g_sync);
    unsigned generation = g_rootGeneration.load();
    if (generation != g_seenGeneration) {
        g_seenGeneration = generation;
        g_mutexes.clear();
        g_events.clear();
        g_securityTexts.clear();
    }
    return lk;
}

DWORD this_thread_id() { return GetCurrentThreadId(); }

// ---------------------------------------------------------------- names

// The namespace-qualified key of an object name, or the Windows error.
DWORD name_key(LPCWSTR name, std::string* key) {
    std::u16string n(name);
    if (n.size() > MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
    char ns = 'L';
    static const std::u16string kGlobal = u"Global\\";
    static const std::u16string kLocal = u"Local\\";
    if (n.compare(0, kGlobal.size(), kGlobal) == 0) {
        ns = 'G';
        n.erase(0, kGlobal.size());
    } else if (n.compare(0, kLocal.size(), kLocal) == 0) {
        n.erase(0, kLocal.size());
    }
    if (n.find(u'\\') != std::u16string::npos) return ERROR_PATH_NOT_FOUND;
    key->assign(1, ns);
    key->push_back('\\');
    key->append(PlatUtf16ToUtf8(n.c_str(), n.size()));
    return ERROR_SUCCESS;
}

// A host file name for a key: readable characters, then a 64-bit hash of the
// whole key (names differ in case and in characters host names cannot hold).
std::string safe_file_name(const std::string& key) {
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : key) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    std::string out;
    for (char c : key) {
        if (out.size() >= 48) break;
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        out += ok ? c : '_';
    }
    char hex[20];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return out + "_" + hex;
}

// ---------------------------------------------------------------- host files of named mutexes

int flock_retry(int fd, int op) {
    int r;
    do {
        r = flock(fd, op);
    } while (r != 0 && errno == EINTR);
    return r;
}

bool same_file(int fd, const std::string& path) {
    struct stat a, b;
    return fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens (and with `create`, makes) the host files of a named mutex and takes
// the shared presence lock. *existed tells whether the name was known.
// Answers ERROR_SUCCESS or the Windows error (ERROR_FILE_NOT_FOUND when
// opening an unknown name).
DWORD open_named_files(SyncMutex* m, bool create, bool* existed) {
    std::string root = PlatRootPath();
    if (root.empty()) return ERROR_PATH_NOT_FOUND;
    std::string dir = root + "/sync";
    if (create && !PlatMakeHostDirs(dir)) return PlatErrorFromErrno(errno);
    std::string base = dir + "/" + safe_file_name(m->key);
    m->refPath = base + ".ref";
    m->lockPath = base + ".lock";
    for (int attempt = 0; attempt < 1000; ++attempt) {
        bool created = false;
        int fd = -1;
        if (create) {
            fd = open(m->refPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            created = fd >= 0;
            if (fd < 0 && errno != EEXIST) return PlatErrorFromErrno(errno);
        }
        if (fd < 0) {
            fd = open(m->refPath.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT) {
                if (!create) return ERROR_FILE_NOT_FOUND;
                continue;  // removed by its last closer just now
            }
            if (fd < 0) return PlatErrorFromErrno(errno);
        }
        if (flock_retry(fd, LOCK_SH) != 0) {
            DWORD e = PlatErrorFromErrno(errno);
            close(fd);
            return e;
        }
        if (!same_file(fd, m->refPath)) {  // its last closer removed it meanwhile
            close(fd);
            if (!create) return ERROR_FILE_NOT_FOUND;
            continue;
        }
        int lockFd = open(m->lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lockFd < 0) {
            DWORD e = PlatErrorFromErrno(errno);
            close(fd);
            return e;
        }
        m->refFd = fd;
        m->lockFd = lockFd;
        m->pid = getpid();
        *existed = !created;
        return ERROR_SUCCESS;
    }
    return ERROR_GEN_FAILURE;
}

SyncMutex::~SyncMutex() {
    if (key.empty() || refFd < 0) return;
    if (pid == getpid()) {
        if (owner != 0 && !acquiring && lockFd >= 0) {
            if (ftruncate(lockFd, 0) != 0) {
                // the record stays: the next owner sees an abandoned mutex
            }
            flock_retry(lockFd, LOCK_UN);
        }
        if (flock(refFd, LOCK_EX | LOCK_NB) == 0 && same_file(refFd, refPath)) {
            unlink(lockPath.c_str());
            unlink(refPath.c_str());
        }
    }
    if (lockFd >= 0) close(lockFd);
    close(refFd);
}

// After fork: the inherited files share the parent's locks, so the child
// opens its own and owns nothing (g_sync is held).
void refresh_after_fork(SyncMutex* m) {
    if (m->key.empty() || m->pid == getpid()) return;
    if (m->lockFd >= 0) close(m->lockFd);
    if (m->refFd >= 0) close(m->refFd);
    m->lockFd = m->refFd = -1;
    m->owner = 0;
    m->recursion = 0;
    m->acquiring = false;
    bool existed = false;
    if (open_named_files(m, true, &existed) != ERROR_SUCCESS) m->pid = getpid();
}

// Reads and replaces the owner record once the host lock is held; answers
// whether the previous owner abandoned the mutex.
bool take_owner_record(SyncMutex* m, DWORD tid) {
    char buf[64];
    ssize_t n = pread(m->lockFd, buf, sizeof buf, 0);
    bool abandoned = n > 0;
    char rec[64];
    int len = std::snprintf(rec, sizeof rec, "%ld %lu\n", static_cast<long>(getpid()), static_cast<unsigned long>(tid));
    if (ftruncate(m->lockFd, 0) != 0 || pwrite(m->lockFd, rec, static_cast<size_t>(len), 0) != len) {
        // without a record a later death is not seen as abandonment; the lock still works
    }
    return abandoned;
}

// ---------------------------------------------------------------- ownership (g_sync held)

struct OwnedMutexes {
    std::vector<std::weak_ptr<SyncMutex>> list;
    ~OwnedMutexes();
};
thread_local OwnedMutexes t_owned;

void note_owned(const std::shared_ptr<SyncMutex>& m) { t_owned.list.push_back(m); }

void note_released(SyncMutex* m) {
    auto& list = t_owned.list;
    for (auto it = list.begin(); it != list.end(); ++it) {
        std::shared_ptr<SyncMutex> sp = it->lock();
        if (!sp || sp.get() == m) {
            list.erase(it);
            return;
        }
    }
}

// A thread that ends owning mutexes abandons them.
OwnedMutexes::~OwnedMutexes() {
    std::vector<std::shared_ptr<SyncMutex>> keep;  // released after the lock
    std::lock_guard<std::mutex> guard(g_sync);
    DWORD tid = this_thread_id();
    for (auto& w : list) {
        std::shared_ptr<SyncMutex> m = w.lock();
        if (!m || m->owner != tid || m->acquiring) continue;
        if (!m->key.empty() && m->pid == getpid()) {
            flock_retry(m->lockFd, LOCK_UN);  // the owner record stays
        } else {
            m->abandoned = true;
        }
        m->owner = 0;
        m->recursion = 0;
        keep.push_back(std::move(m));
    }
    list.clear();
    g_syncCv.notify_all();
}

enum class Take { Got, GotAbandoned, Busy, BusyElsewhere, Failed };

// Tries to acquire one object for thread `tid` without blocking.
Take try_take(const std::shared_ptr<PlatObject>& obj, DWORD tid) {
    if (obj->kind == PlatObjectKind::Event) {
        SyncEvent* e = static_cast<SyncEvent*>(obj.get());
        if (!e->signaled) return Take::Busy;
        if (!e->manualReset) e->signaled = false;
        return Take::Got;
    }
    auto m = std::static_pointer_cast<SyncMutex>(obj);
    refresh_after_fork(m.get());
    if (m->owner == tid && !m->acquiring) {
        if (m->recursion == 0x7FFFFFFF) return Take::Failed;
        ++m->recursion;
        return Take::Got;
    }
    if (m->owner != 0) return Take::Busy;
    bool abandoned = false;
    if (!m->key.empty()) {
        if (m->lockFd < 0) return Take::Failed;
        if (flock(m->lockFd, LOCK_EX | LOCK_NB) != 0)
            return errno == EWOULDBLOCK || errno == EINTR ? Take::BusyElsewhere : Take::Failed;
        abandoned = take_owner_record(m.get(), tid);
    } else {
        abandoned = m->abandoned;
        m->abandoned = false;
    }
    m->owner = tid;
    m->recursion = 1;
    note_owned(m);
    return abandoned ? Take::GotAbandoned : Take::Got;
}

// Gives back a mutex just taken by try_take (a wait-all that failed later).
void untake(const std::shared_ptr<PlatObject>& obj, bool wasAbandoned) {
    if (obj->kind == PlatObjectKind::Event) {
        static_cast<SyncEvent*>(obj.get())->signaled = true;
        return;
    }
    SyncMutex* m = static_cast<SyncMutex*>(obj.get());
    if (--m->recursion != 0) return;
    m->owner = 0;
    note_released(m);
    if (!m->key.empty()) {
        if (!wasAbandoned && ftruncate(m->lockFd, 0) != 0) {
            // leaves the record; only the abandoned answer is affected
        }
        flock_retry(m->lockFd, LOCK_UN);
    } else {
        m->abandoned = wasAbandoned;
    }
}

// Whether an object could be taken by `tid` as far as this process knows.
bool available_here(const std::shared_ptr<PlatObject>& obj, DWORD tid) {
    if (obj->kind == PlatObjectKind::Event) return static_cast<SyncEvent*>(obj.get())->signaled;
    SyncMutex* m = static_cast<SyncMutex*>(obj.get());
    refresh_after_fork(m);
    return m->owner == 0 || (m->owner == tid && !m->acquiring);
}

// Waits for one named mutex that another process holds: claims it in this
// process, then waits for the host lock without holding g_sync.
DWORD wait_named_mutex(std::unique_lock<std::mutex>& lk, const std::shared_ptr<SyncMutex>& m, DWORD tid,
                       DWORD ms, Clock::time_point deadline) {
    m->owner = tid;
    m->acquiring = true;
    int fd = m->lockFd;
    lk.unlock();
    bool got = false;
    int err = 0;
    if (ms == INFINITE) {
        got = flock_retry(fd, LOCK_EX) == 0;
        err = got ? 0 : errno;
    } else {
        for (;;) {
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
                got = true;
                break;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                err = errno;
                break;
            }
            if (Clock::now() >= deadline) break;
            std::this_thread::sleep_for(kCrossProcessPoll);
        }
    }
    lk.lock();
    m->acquiring = false;
    if (!got) {
        m->owner = 0;
        g_syncCv.notify_all();
        if (err != 0) {
            SetLastError(PlatErrorFromErrno(err));
            return WAIT_FAILED;
        }
        return WAIT_TIMEOUT;
    }
    bool abandoned = take_owner_record(m.get(), tid);
    m->recursion = 1;
    note_owned(m);
    return abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
}

DWORD wait_objects(const std::vector<std::shared_ptr<PlatObject>>& objs, bool waitAll, DWORD ms) {
    const DWORD tid = this_thread_id();
    const Clock::time_point deadline =
        ms == INFINITE ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(ms);
    auto lk = sync_lock();
    for (;;) {
        bool elsewhere = false;
        if (!waitAll) {
            for (size_t i = 0; i < objs.size(); ++i) {
                switch (try_take(objs[i], tid)) {
                    case Take::Got: return WAIT_OBJECT_0 + static_cast<DWORD>(i);
                    case Take::GotAbandoned: return WAIT_ABANDONED_0 + static_cast<DWORD>(i);
                    case Take::Failed: SetLastError(ERROR_GEN_FAILURE); return WAIT_FAILED;
                    case Take::BusyElsewhere: elsewhere = true; break;
                    case Take::Busy: break;
                }
            }
            if (elsewhere && objs.size() == 1 && ms != 0)
                return wait_named_mutex(lk, std::static_pointer_cast<SyncMutex>(objs[0]), tid, ms, deadline);
        } else {
            bool all = true;
            for (const auto& o : objs) all = all && available_here(o, tid);
            if (all) {
                std::vector<Take> taken;
                for (const auto& o : objs) {
                    Take t = try_take(o, tid);
                    if (t != Take::Got && t != Take::GotAbandoned) {
                        for (size_t j = taken.size(); j-- > 0;) untake(objs[j], taken[j] == Take::GotAbandoned);
                        if (t == Take::Failed) {
                            SetLastError(ERROR_GEN_FAILURE);
                            return WAIT_FAILED;
                        }
                        elsewhere = t == Take::BusyElsewhere;
                        break;
                    }
                    taken.push_back(t);
                }
                if (taken.size() == objs.size()) {
                    for (size_t j = 0; j < taken.size(); ++j)
                        if (taken[j] == Take::GotAbandoned) return WAIT_ABANDONED_0 + static_cast<DWORD>(j);
                    return WAIT_OBJECT_0;
                }
            }
        }
        Clock::time_point now = Clock::now();
        if (ms == 0 || now >= deadline) return WAIT_TIMEOUT;
        Clock::time_point until = elsewhere ? std::min(deadline, now + kCrossProcessPoll) : deadline;
        if (until == Clock::time_point::max()) g_syncCv.wait(lk);
        else g_syncCv.wait_until(lk, until);
    }
}

// The mutex or event behind a handle, or null.
std::shared_ptr<PlatObject> waitable(HANDLE h) {
    std::shared_ptr<PlatObject> obj = PlatHandleGet(h, PlatObjectKind::Mutex);
    if (!obj) obj = PlatHandleGet(h, PlatObjectKind::Event);
    return obj;
}

// ---------------------------------------------------------------- creation and lookup by name (g_sync held)

// Sets the last error and answers the null handle.
HANDLE fail_handle(DWORD err) {
    SetLastError(err);
    return nullptr;
}

// A handle to `obj`, or null with ERROR_NOT_ENOUGH_MEMORY.
HANDLE alloc_handle(const std::shared_ptr<PlatObject>& obj) {
    HANDLE h = PlatHandleAlloc(obj);
    if (h == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return h;
}

// The live object registered under `key`, or null.
template <class T>
std::shared_ptr<T> find_named(const std::map<std::string, std::weak_ptr<T>>& names, const std::string& key) {
    auto it = names.find(key);
    return it != names.end() ? it->second.lock() : nullptr;
}

// Whether a live object of this kind holds `key` (the name is then taken for
// the other kind).
template <class T>
bool name_in_use(const std::map<std::string, std::weak_ptr<T>>& names, const std::string& key) {
    auto it = names.find(key);
    return it != names.end() && !it->second.expired();
}

// The key of a name given to OpenMutexW / OpenEventW, which need one.
DWORD open_name_key(LPCWSTR name, std::string* key) {
    if (name == nullptr || name[0] == 0) return ERROR_INVALID_PARAMETER;
    return name_key(name, key);
}

// The named mutex of `key`: the one this process has open, else one made on
// its host files (made too with `create`; otherwise ERROR_FILE_NOT_FOUND for
// an unknown name). *existed tells whether the name was known.
DWORD get_named_mutex(const std::string& key, bool create, std::shared_ptr<SyncMutex>* out, bool* existed) {
    std::shared_ptr<SyncMutex> m = find_named(g_mutexes, key);
    if (m) {
        *existed = true;
        *out = std::move(m);
        return ERROR_SUCCESS;
    }
    m = std::make_shared<SyncMutex>();
    m->key = key;
    DWORD err = open_named_files(m.get(), create, existed);
    if (err != ERROR_SUCCESS) {
        m->key.clear();  // nothing to release
        return err;
    }
    g_mutexes[key] = m;
    *out = std::move(m);
    return ERROR_SUCCESS;
}

HANDLE create_mutex(LPSECURITY_ATTRIBUTES sa, bool initialOwner, LPCWSTR name) {
    std::shared_ptr<SyncMutex> m;
    bool existed = false;
    bool takeNow = false;
    HANDLE h = nullptr;
    {
        auto lk = sync_lock();
        if (name != nullptr && name[0] != 0) {
            std::string key;
            DWORD err = name_key(name, &key);
            if (err != ERROR_SUCCESS) return fail_handle(err);
            if (name_in_use(g_events, key)) return fail_handle(ERROR_INVALID_HANDLE);
            g_securityTexts[key] = PlatSecurityToText(sa != nullptr ? sa->lpSecurityDescriptor : nullptr);
            err = get_named_mutex(key, true, &m, &existed);
            if (err != ERROR_SUCCESS) return fail_handle(err);
            takeNow = initialOwner && !existed;
        } else {
            m = std::make_shared<SyncMutex>();
            if (initialOwner) {
                m->owner = this_thread_id();
                m->recursion = 1;
                note_owned(m);
            }
        }
        h = alloc_handle(m);
        if (h == nullptr) return nullptr;
    }
    if (takeNow) wait_objects({m}, false, INFINITE);
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

HANDLE create_event(bool manualReset, bool initialState, LPCWSTR name) {
    std::shared_ptr<SyncEvent> e;
    std::string key;  // "" when unnamed
    auto lk = sync_lock();
    if (name != nullptr && name[0] != 0) {
        DWORD err = name_key(name, &key);
        if (err != ERROR_SUCCESS) return fail_handle(err);
        if (name_in_use(g_mutexes, key)) return fail_handle(ERROR_INVALID_HANDLE);
        e = find_named(g_events, key);
    }
    const bool existed = static_cast<bool>(e);
    if (!existed) {
        e = std::make_shared<SyncEvent>();
        e->key = key;
        e->manualReset = manualReset;
        e->signaled = initialState;
        if (!key.empty()) g_events[key] = e;
    }
    HANDLE h = alloc_handle(e);
    if (h == nullptr) return nullptr;
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

// ---------------------------------------------------------------- critical sections

// The lock behind a CRITICAL_SECTION (LockSemaphore points to it).
struct CsLock {
    std::mutex m;
    std::condition_variable cv;
    DWORD owner = 0;
    LONG count = 0;
};

CsLock* cs_lock(LPCRITICAL_SECTION cs) {
    CsLock* lock = cs != nullptr ? static_cast<CsLock*>(cs->LockSemaphore) : nullptr;
    if (lock == nullptr) {
        std::fprintf(stderr, "critical section %p used without InitializeCriticalSection\n", static_cast<void*>(cs));
        std::abort();
    }
    return lock;
}

void cs_init(LPCRITICAL_SECTION cs, DWORD spinCount) {
    cs->DebugInfo = nullptr;
    cs->LockCount = -1;
    cs->RecursionCount = 0;
    cs->OwningThread = nullptr;
    cs->LockSemaphore = new CsLock;
    cs->SpinCount = spinCount & 0x00FFFFFF;
}

// Mirrors the state into the record's own fields (the owner holds lock->m).
void cs_show(LPCRITICAL_SECTION cs, const CsLock* lock) {
    cs->RecursionCount = lock->count;
    cs->OwningThread = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(lock->owner));
    cs->LockCount = lock->owner != 0 ? -2 : -1;
}

// ---------------------------------------------------------------- slim reader-writer locks
//
// The lock's one word holds its whole state: bit 0 an exclusive owner,
// bit 1 threads parked on it, the shared owners counted from bit 2. A thread
// that cannot acquire parks on one of a few process-wide wait lists chosen by
// the lock's address (nothing is allocated per lock, as the lock has no
// delete); a release that finds the parked bit clears it and wakes that
// list, whose threads try again (threads of other locks on the same list
// wake for nothing and park again).

constexpr uintptr_t kSrwExclusive = 0x1;
constexpr uintptr_t kSrwParked = 0x2;
constexpr uintptr_t kSrwShared = 0x4;  // one shared owner

struct SrwParking {
    std::mutex m;
    std::condition_variable cv;
};
SrwParking g_srwParking[16];

SrwParking& srw_parking(const SRWLOCK* lock) {
    return g_srwParking[(reinterpret_cast<uintptr_t>(lock) >> 3) % std::size(g_srwParking)];
}
uintptr_t srw_load(SRWLOCK* lock) {
    return reinterpret_cast<uintptr_t>(__atomic_load_n(&lock->Ptr, __ATOMIC_ACQUIRE));
}
bool srw_swap(SRWLOCK* lock, uintptr_t* expected, uintptr_t desired) {
    void* e = reinterpret_cast<void*>(*expected);
    const bool done = __atomic_compare_exchange_n(&lock->Ptr, &e, reinterpret_cast<void*>(desired), false,
                                                  __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
    *expected = reinterpret_cast<uintptr_t>(e);
    return done;
}
// Whether a state lets the mode in: exclusive wants no owner at all, shared
// no exclusive owner.
bool srw_free_for(uintptr_t state, bool exclusive) {
    return exclusive ? (state & ~kSrwParked) == 0 : (state & kSrwExclusive) == 0;
}
bool srw_try(SRWLOCK* lock, bool exclusive) {
    uintptr_t state = srw_load(lock);
    while (srw_free_for(state, exclusive))
        if (srw_swap(lock, &state, exclusive ? state | kSrwExclusive : state + kSrwShared)) return true;
    return false;
}
void srw_acquire(SRWLOCK* lock, bool exclusive) {
    SrwParking& parking = srw_parking(lock);
    for (;;) {
        if (srw_try(lock, exclusive)) return;
        std::unique_lock<std::mutex> lk(parking.m);
        uintptr_t state = srw_load(lock);
        if (srw_free_for(state, exclusive)) continue;
        // Marked under the list's mutex: a release that sees the mark wakes
        // the list only after this thread waits on it.
        if ((state & kSrwParked) == 0 && !srw_swap(lock, &state, state | kSrwParked)) continue;
        parking.cv.wait(lk);
    }
}
void srw_release(SRWLOCK* lock, bool exclusive) {
    uintptr_t state = srw_load(lock);
    uintptr_t next = 0;
    do {
        next = exclusive ? state & ~kSrwExclusive : state - kSrwShared;
        if ((next & ~kSrwParked) == 0) next = 0;  // free: the parked threads are woken
    } while (!srw_swap(lock, &state, next));
    if ((state & kSrwParked) != 0 && next == 0) {
        SrwParking& parking = srw_parking(lock);
        std::lock_guard<std::mutex> lk(parking.m);
        parking.cv.notify_all();
    }
}

}  // namespace

// ---------------------------------------------------------------- exports: slim reader-writer locks

extern "C" void InitializeSRWLock(PSRWLOCK SRWLock) { SRWLock->Ptr = nullptr; }
extern "C" void AcquireSRWLockExclusive(PSRWLOCK SRWLock) { srw_acquire(SRWLock, true); }
extern "C" void AcquireSRWLockShared(PSRWLOCK SRWLock) { srw_acquire(SRWLock, false); }
extern "C" void ReleaseSRWLockExclusive(PSRWLOCK SRWLock) { srw_release(SRWLock, true); }
extern "C" void ReleaseSRWLockShared(PSRWLOCK SRWLock) { srw_release(SRWLock, false); }
extern "C" BOOLEAN TryAcquireSRWLockExclusive(PSRWLOCK SRWLock) { return srw_try(SRWLock, true) ? TRUE : FALSE; }
extern "C" BOOLEAN TryAcquireSRWLockShared(PSRWLOCK SRWLock) { return srw_try(SRWLock, false) ? TRUE : FALSE; }

// ---------------------------------------------------------------- exports: process and thread

extern "C" HANDLE GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

extern "C" HANDLE GetCurrentThread(void) { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)); }

extern "C" DWORD GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

namespace {
// Bumped in a forked child, so each thread's cached id is taken afresh there
// without a system call on every ask.
std::atomic<unsigned> g_forkGeneration{1};
void on_fork_child() { g_forkGeneration.fetch_add(1, std::memory_order_relaxed); }
const int g_forkHook = pthread_atfork(nullptr, nullptr, on_fork_child);
}  // namespace

extern "C" DWORD GetCurrentThreadId(void) {
    // Cached per thread; a forked child's thread gets a new id.
    (void)g_forkHook;
    thread_local unsigned t_generation = 0;
    thread_local DWORD t_tid = 0;
    unsigned generation = g_forkGeneration.load(std::memory_order_relaxed);
    if (t_generation != generation) {
        t_generation = generation;
        t_tid = static_cast<DWORD>(gettid());
    }
    return t_tid;
}

// ---------------------------------------------------------------- exports: mutexes and events

extern "C" HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName) {
    return create_mutex(lpMutexAttributes, bInitialOwner != FALSE, lpName);
}

extern "C" HANDLE CreateMutexExW(LPSECURITY_ATTRIBUTES lpMutexAttributes, LPCWSTR lpName, DWORD dwFlags,
                                 DWORD dwDesiredAccess) {
    (void)dwDesiredAccess;
    if ((dwFlags & ~static_cast<DWORD>(CREATE_MUTEX_INITIAL_OWNER)) != 0) return fail_handle(ERROR_INVALID_PARAMETER);
    return create_mutex(lpMutexAttributes, (dwFlags & CREATE_MUTEX_INITIAL_OWNER) != 0, lpName);
}

extern "C" HANDLE OpenMutexW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName) {
    (void)dwDesiredAccess;
    (void)bInheritHandle;
    std::string key;
    DWORD err = open_name_key(lpName, &key);
    if (err != ERROR_SUCCESS) return fail_handle(err);
    auto lk = sync_lock();
    if (name_in_use(g_events, key)) return fail_handle(ERROR_INVALID_HANDLE);
    std::shared_ptr<SyncMutex> m;
    bool existed = false;
    err = get_named_mutex(key, false, &m, &existed);
    if (err != ERROR_SUCCESS) return fail_handle(err);
    return alloc_handle(m);
}

extern "C" BOOL ReleaseMutex(HANDLE hMutex) {
    auto m = PlatHandleGetAs<SyncMutex>(hMutex, PlatObjectKind::Mutex);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto lk = sync_lock();
    refresh_after_fork(m.get());
    if (m->owner != this_thread_id() || m->acquiring) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    if (--m->recursion == 0) {
        m->owner = 0;
        note_released(m.get());
        if (!m->key.empty()) {
            if (ftruncate(m->lockFd, 0) != 0) {
                // the record stays: the next owner is told the mutex was abandoned
            }
            flock_retry(m->lockFd, LOCK_UN);
        }
        g_syncCv.notify_all();
    }
    return TRUE;
}

extern "C" HANDLE CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                               LPCWSTR lpName) {
    (void)lpEventAttributes;
    return create_event(bManualReset != FALSE, bInitialState != FALSE, lpName);
}

extern "C" HANDLE CreateEventExW(LPSECURITY_ATTRIBUTES lpEventAttributes, LPCWSTR lpName, DWORD dwFlags,
                                 DWORD dwDesiredAccess) {
    (void)lpEventAttributes;
    (void)dwDesiredAccess;
    if ((dwFlags & ~static_cast<DWORD>(CREATE_EVENT_MANUAL_RESET | CREATE_EVENT_INITIAL_SET)) != 0)
        return fail_handle(ERROR_INVALID_PARAMETER);
    return create_event((dwFlags & CREATE_EVENT_MANUAL_RESET) != 0, (dwFlags & CREATE_EVENT_INITIAL_SET) != 0,
                        lpName);
}

extern "C" HANDLE OpenEventW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName) {
    (void)dwDesiredAccess;
    (void)bInheritHandle;
    std::string key;
    DWORD err = open_name_key(lpName, &key);
    if (err != ERROR_SUCCESS) return fail_handle(err);
    auto lk = sync_lock();
    std::shared_ptr<SyncEvent> e = find_named(g_events, key);
    if (!e) return fail_handle(name_in_use(g_mutexes, key) ? ERROR_INVALID_HANDLE : ERROR_FILE_NOT_FOUND);
    return alloc_handle(e);
}

static BOOL set_event_state(HANDLE hEvent, bool signaled) {
    auto e = PlatHandleGetAs<SyncEvent>(hEvent, PlatObjectKind::Event);
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto lk = sync_lock();
    e->signaled = signaled;
    if (signaled) g_syncCv.notify_all();
    return TRUE;
}

extern "C" BOOL SetEvent(HANDLE hEvent) { return set_event_state(hEvent, true); }

extern "C" BOOL ResetEvent(HANDLE hEvent) { return set_event_state(hEvent, false); }

// ---------------------------------------------------------------- exports: waits

extern "C" DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    DWORD processResult = 0;
    if (PlatWaitProcess(hHandle, dwMilliseconds, &processResult)) return processResult;
    std::shared_ptr<PlatObject> obj = waitable(hHandle);
    if (!obj) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return wait_objects({obj}, false, dwMilliseconds);
}

extern "C" DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                        DWORD dwMilliseconds) {
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || lpHandles == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<PlatObject>> objs;
    for (DWORD i = 0; i < nCount; ++i) {
        std::shared_ptr<PlatObject> obj = waitable(lpHandles[i]);
        if (!obj) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        for (const auto& o : objs)
            if (bWaitAll && o == obj) {
                SetLastError(ERROR_INVALID_PARAMETER);  // the same object twice
                return WAIT_FAILED;
            }
        objs.push_back(std::move(obj));
    }
    return wait_objects(objs, bWaitAll != FALSE, dwMilliseconds);
}

extern "C" void Sleep(DWORD dwMilliseconds) {
    if (dwMilliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    if (dwMilliseconds == INFINITE) {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

// ---------------------------------------------------------------- exports: critical sections

extern "C" void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) { cs_init(lpCriticalSection, 0); }

extern "C" BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount) {
    cs_init(lpCriticalSection, dwSpinCount);
    return TRUE;
}

extern "C" BOOL InitializeCriticalSectionEx(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount, DWORD Flags) {
    if (lpCriticalSection == nullptr || (Flags & ~static_cast<DWORD>(CRITICAL_SECTION_NO_DEBUG_INFO)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    cs_init(lpCriticalSection, dwSpinCount);
    return TRUE;
}

extern "C" void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    CsLock* lock = cs_lock(lpCriticalSection);
    DWORD tid = this_thread_id();
    std::unique_lock<std::mutex> lk(lock->m);
    if (lock->owner == tid) {
        ++lock->count;
    } else {
        lock->cv.wait(lk, [lock] { return lock->owner == 0; });
        lock->owner = tid;
        lock->count = 1;
    }
    cs_show(lpCriticalSection, lock);
}

extern "C" BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    CsLock* lock = cs_lock(lpCriticalSection);
    DWORD tid = this_thread_id();
    std::lock_guard<std::mutex> lk(lock->m);
    if (lock->owner == tid) {
        ++lock->count;
    } else if (lock->owner == 0) {
        lock->owner = tid;
        lock->count = 1;
    } else {
        return FALSE;
    }
    cs_show(lpCriticalSection, lock);
    return TRUE;
}

extern "C" void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    CsLock* lock = cs_lock(lpCriticalSection);
    std::lock_guard<std::mutex> lk(lock->m);
    if (lock->owner != this_thread_id()) return;
    if (--lock->count == 0) {
        lock->owner = 0;
        lock->cv.notify_one();
    }
    cs_show(lpCriticalSection, lock);
}

extern "C" void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    if (lpCriticalSection == nullptr) return;
    delete static_cast<CsLock*>(lpCriticalSection->LockSemaphore);
    lpCriticalSection->LockSemaphore = nullptr;
    lpCriticalSection->OwningThread = nullptr;
    lpCriticalSection->RecursionCount = 0;
    lpCriticalSection->LockCount = -1;
}

// ---------------------------------------------------------------- test controls

extern "C" DWORD PlatGetObjectSecurityText(LPCWSTR objectName, char* buf, DWORD cbBuf) {
    if (buf != nullptr && cbBuf > 0) buf[0] = '\0';
    if (objectName == nullptr) return 0;
    std::string key;
    if (name_key(objectName, &key) != ERROR_SUCCESS) return 0;
    auto lk = sync_lock();
    auto it = g_securityTexts.find(key);
    if (it == g_securityTexts.end()) return 0;
    const std::string& text = it->second;
    if (buf != nullptr && cbBuf > 0) {
        size_t n = text.size() < cbBuf - 1 ? text.size() : cbBuf - 1;
        std::memcpy(buf, text.data(), n);
        buf[n] = '\0';
    }
    return static_cast<DWORD>(text.size());
}
