// Synchronisation: named mutexes across processes (fork), ownership and
// recursion, abandonment, names, events, waits and critical sections.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "errhandlingapi.h"
#include "handleapi.h"
#include "plat_fixture.h"
#include "plat_test.h"
#include "processthreadsapi.h"
#include "securitybaseapi.h"
#include "synchapi.h"
#include "winerror.h"

namespace {

// Runs the Win32 synchronisation calls as a caller would and checks their return values together
// with the last error. Tests that need a second process fork, and the child reports by exit code,
// since a failed assertion in it would not reach the parent's test result. Tests that need a
// second owner start a thread and join it, because ownership is recursive for the thread that
// holds the object. Where a failure is expected, the last error is usually reset first, so that an
// old value cannot pass for the new one.
class PlatSync : public PlatTest {
protected:
    // Reads, increments and rewrites a counter file with a pause in between,
    // so that two holders at once would lose an increment.
    static bool bump_counter(const std::string& path) {
        // A missing file is created empty and counts as 0, so the first call writes "1"; a file
        // holding "41" becomes "42".
        int fd = open(path.c_str(), O_RDWR | O_CREAT, 0666);
        if (fd < 0) return false;
        char buf[32] = {};
        ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
        long value = n > 0 ? std::strtol(buf, nullptr, 10) : 0;
        usleep(50);
        std::string text = std::to_string(value + 1);
        // Emptied before the write, so no old digit can remain behind the new text. A short write
        // counts as failure; both calls work at fixed offsets, so the file position does not
        // matter.
        bool ok = ftruncate(fd, 0) == 0 && pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
        close(fd);
        return ok;
    }

    // Waits for a forked child; answers its exit status (-1 when it did not exit).
    static int wait_child(pid_t pid) {
        // A child killed by a signal also answers -1, which no exit status can equal, as
        // WEXITSTATUS yields 0 to 255.
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
};

TEST_F(PlatSync, NamedMutexExcludesAcrossProcesses) {
    const int kRounds = 150;
    const std::string counter = HostPath("counter.txt");
    // Made before the fork and without an owner, so the name exists whichever process runs first,
    // and either one can win the first wait.
    HANDLE h = CreateMutexW(nullptr, FALSE, u"Global\\QumaCounter");
    ASSERT_NE(h, nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child opens its own handle and counts as often as the parent.
        HANDLE mine = OpenMutexW(SYNCHRONIZE, FALSE, u"Global\\QumaCounter");
        // Each step has its own exit code, so the status the parent sees names the step that
        // failed. _exit skips the exit handlers and stream flushes that the child inherited from
        // the test program.
        if (mine == nullptr) _exit(2);
        for (int i = 0; i < kRounds; ++i) {
            if (WaitForSingleObject(mine, INFINITE) != WAIT_OBJECT_0) _exit(3);
            if (!bump_counter(counter)) _exit(4);
            if (!ReleaseMutex(mine)) _exit(5);
        }
        _exit(0);
    }
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
        ASSERT_TRUE(bump_counter(counter));
        ASSERT_TRUE(ReleaseMutex(h));
    }
    // Reaping the child comes before reading the file, so all of its increments are in: 150 from
    // each side make "300", and a lost update would leave less.
    EXPECT_EQ(wait_child(child), 0);
    EXPECT_EQ(ReadHostFile("counter.txt"), std::to_string(2 * kRounds));
    EXPECT_TRUE(CloseHandle(h));
}

TEST_F(PlatSync, KilledOwnerAbandonsTheMutex) {
    HANDLE h = CreateMutexW(nullptr, FALSE, u"QumaAbandon");
    ASSERT_NE(h, nullptr);
    // The child sends one byte once it owns the mutex; without this handshake the parent could
    // test, or kill, before there is an owner.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        HANDLE mine = OpenMutexW(SYNCHRONIZE, FALSE, u"Local\\QumaAbandon");
        if (mine == nullptr || WaitForSingleObject(mine, INFINITE) != WAIT_OBJECT_0) _exit(2);
        char byte = 1;
        if (write(ready[1], &byte, 1) != 1) _exit(3);
        for (;;) pause();
    }
    // With the parent's copy of the write end closed, a child that exits early makes the read
    // return 0 instead of blocking for good.
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    EXPECT_EQ(WaitForSingleObject(h, 20), static_cast<DWORD>(WAIT_TIMEOUT));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    waitpid(child, nullptr, 0);
    // WAIT_ABANDONED still hands over ownership, which is why the release that follows must
    // succeed.
    EXPECT_EQ(WaitForSingleObject(h, 5000), static_cast<DWORD>(WAIT_ABANDONED));
    ASSERT_TRUE(ReleaseMutex(h));
    // Released normally, the next owner sees no abandonment.
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ReleaseMutex(h));
    EXPECT_TRUE(CloseHandle(h));
}

TEST_F(PlatSync, ThreadEndingAsOwnerAbandons) {
    const char16_t* const kNames[] = {nullptr, u"QumaThreadAbandon"};
    for (size_t i = 0; i < std::size(kNames); ++i) {
        SCOPED_TRACE(i);
        HANDLE h = CreateMutexW(nullptr, FALSE, kNames[i]);
        ASSERT_NE(h, nullptr);
        // The thread takes the mutex and returns without releasing it; join makes sure it has
        // ended before the next wait.
        std::thread([h] { EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0); }).join();
        EXPECT_EQ(WaitForSingleObject(h, 1000), static_cast<DWORD>(WAIT_ABANDONED));
        EXPECT_TRUE(ReleaseMutex(h));
        EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(ReleaseMutex(h));
        EXPECT_TRUE(CloseHandle(h));
    }
}

TEST_F(PlatSync, OwnerNestsAndOthersWait) {
    const char16_t* const kNames[] = {nullptr, u"QumaNested"};
    for (size_t i = 0; i < std::size(kNames); ++i) {
        SCOPED_TRACE(i);
        // Initial ownership counts as the first level and the two waits below add two more, so
        // three releases are needed. Even the INFINITE wait returns at once for the owner.
        HANDLE h = CreateMutexW(nullptr, TRUE, kNames[i]);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
        EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);

        std::atomic<int> state{0};  // 1: waiting, 2: acquired
        std::thread other([&] {
            EXPECT_EQ(WaitForSingleObject(h, 10), static_cast<DWORD>(WAIT_TIMEOUT));
            SetLastError(0);
            EXPECT_FALSE(ReleaseMutex(h));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
            state = 1;
            EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
            state = 2;
            EXPECT_TRUE(ReleaseMutex(h));
        });
        while (state.load() != 1) std::this_thread::yield();
        // Before each release, the pause gives the waiting thread time to get through wrongly. At
        // levels 3, 2 and 1 the state must still be 1; only the third release frees the mutex.
        for (int level = 3; level > 0; --level) {
            Sleep(20);
            EXPECT_EQ(state.load(), 1) << "acquired while still held at level " << level;
            EXPECT_TRUE(ReleaseMutex(h));
        }
        other.join();
        EXPECT_EQ(state.load(), 2);
        SetLastError(0);
        EXPECT_FALSE(ReleaseMutex(h));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
        EXPECT_TRUE(CloseHandle(h));
    }
}

TEST_F(PlatSync, NamesAndExistence) {
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"QumaUnknown"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // The preset value is neither of the expected codes, so the check below proves that a plain
    // success also writes the last error.
    SetLastError(0xDEADBEEF);
    HANDLE a = CreateMutexW(nullptr, FALSE, u"QumaName");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    struct Case {
        LPCWSTR name;
        DWORD error;  // of CreateMutexW
    };
    const Case kCases[] = {
        {u"QumaName", ERROR_ALREADY_EXISTS},
        {u"Local\\QumaName", ERROR_ALREADY_EXISTS},  // the session namespace is the default
        {u"Global\\QumaName", ERROR_SUCCESS},
        {u"qumaname", ERROR_SUCCESS},  // names are case-sensitive
    };
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(i);
        SetLastError(0xDEADBEEF);
        HANDLE h = CreateMutexW(nullptr, TRUE, kCases[i].name);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(GetLastError(), kCases[i].error);
        // bInitialOwner applies to a new object only.
        std::thread([&] {
            // For an existing object the TRUE passed above is ignored, so the mutex is free and
            // this thread gets it. A new one belongs to the main thread, so the wait times out.
            DWORD expect = kCases[i].error == ERROR_ALREADY_EXISTS ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
            DWORD got = WaitForSingleObject(h, 0);
            EXPECT_EQ(got, expect);
            // Without this release the thread would end as owner, and the next case on "QumaName"
            // would see WAIT_ABANDONED instead of WAIT_OBJECT_0.
            if (got == WAIT_OBJECT_0) ReleaseMutex(h);
        }).join();
        if (kCases[i].error == ERROR_SUCCESS) {
            EXPECT_TRUE(ReleaseMutex(h));
        }
        EXPECT_TRUE(CloseHandle(h));
    }

    HANDLE opened = OpenMutexW(SYNCHRONIZE, FALSE, u"Local\\QumaName");
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(CloseHandle(opened));
    EXPECT_TRUE(CloseHandle(a));
    // With its last handle closed the name is gone.
    SetLastError(0);
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"QumaName"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // Events and mutexes share one set of names, so this event stays open to block its name for
    // the mutex attempt below.
    HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, u"QumaEventName");
    ASSERT_NE(ev, nullptr);
    const Case kBad[] = {
        {u"Other\\Name", ERROR_PATH_NOT_FOUND},
        {u"Global\\A\\B", ERROR_PATH_NOT_FOUND},
        {u"QumaEventName", ERROR_INVALID_HANDLE},  // held by an event
    };
    for (size_t i = 0; i < std::size(kBad); ++i) {
        SCOPED_TRACE(i);
        SetLastError(0);
        EXPECT_EQ(CreateMutexW(nullptr, FALSE, kBad[i].name), nullptr);
        EXPECT_EQ(GetLastError(), kBad[i].error);
    }
    std::u16string tooLong(MAX_PATH + 1, u'x');
    SetLastError(0);
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, tooLong.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_TRUE(CloseHandle(ev));
}

TEST_F(PlatSync, RecordsTheSecurityDescriptor) {
    char text[64] = "unset";
    EXPECT_EQ(PlatGetObjectSecurityText(u"QumaSecured", text, sizeof text), 0u);

    HANDLE plain = CreateMutexW(nullptr, FALSE, u"QumaSecured");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(PlatGetObjectSecurityText(u"QumaSecured", text, sizeof text), 0u);
    EXPECT_STREQ(text, "");

    SECURITY_DESCRIPTOR sd;
    ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE));
    SECURITY_ATTRIBUTES sa = {sizeof sa, &sd, FALSE};
    // The object already exists through plain, and the Local prefix leads to the same name. The
    // descriptor given here must still be recorded, as the text read next shows.
    HANDLE secured = CreateMutexW(&sa, FALSE, u"Local\\QumaSecured");
    ASSERT_NE(secured, nullptr);
    const std::string expect = "D:NO_ACCESS_CONTROL";
    EXPECT_EQ(PlatGetObjectSecurityText(u"QumaSecured", text, sizeof text), expect.size());
    EXPECT_EQ(text, expect);
    char small[4];
    // The answer is the full length, 19, whatever the buffer holds. Four bytes take "D:N" and the
    // terminator, so a caller sees truncation when the answer is not below the size passed.
    EXPECT_EQ(PlatGetObjectSecurityText(u"QumaSecured", small, sizeof small), expect.size());
    EXPECT_STREQ(small, "D:N");
    EXPECT_TRUE(CloseHandle(secured));
    EXPECT_TRUE(CloseHandle(plain));
}

TEST_F(PlatSync, InvalidHandlesFailWaits) {
    HANDLE closed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(CloseHandle(closed));
    // Null, a value that came from no create call, a closed handle and INVALID_HANDLE_VALUE. No
    // handle is created between the close and the loop, since it might get the closed one's value
    // and make it valid again.
    const HANDLE kBad[] = {nullptr, reinterpret_cast<HANDLE>(0x12344), closed, INVALID_HANDLE_VALUE};
    for (size_t i = 0; i < std::size(kBad); ++i) {
        SCOPED_TRACE(i);
        SetLastError(0);
        EXPECT_EQ(WaitForSingleObject(kBad[i], 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        SetLastError(0);
        EXPECT_FALSE(ReleaseMutex(kBad[i]));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        SetLastError(0);
        EXPECT_FALSE(SetEvent(kBad[i]));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
}

TEST_F(PlatSync, EventsResetAsCreated) {
    struct Case {
        BOOL manual;
        DWORD secondWait;  // after one successful wait on the set event
    };
    const Case kCases[] = {{TRUE, WAIT_OBJECT_0}, {FALSE, WAIT_TIMEOUT}};
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(i);
        HANDLE e = CreateEventW(nullptr, kCases[i].manual, FALSE, nullptr);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(WaitForSingleObject(e, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        std::thread setter([e] {
            Sleep(10);
            SetEvent(e);
        });
        EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0);
        setter.join();
        // A manual-reset event stays set after a wait; an auto-reset event was used up by the wait
        // above, so it times out.
        EXPECT_EQ(WaitForSingleObject(e, 0), kCases[i].secondWait);
        EXPECT_TRUE(ResetEvent(e));
        EXPECT_EQ(WaitForSingleObject(e, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        EXPECT_TRUE(CloseHandle(e));
    }

    HANDLE named = CreateEventW(nullptr, TRUE, TRUE, u"QumaEvent");
    SetLastError(0);
    HANDLE same = OpenEventW(SYNCHRONIZE, FALSE, u"QumaEvent");
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(WaitForSingleObject(same, 0), WAIT_OBJECT_0);
    SetLastError(0);
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"QumaNoEvent"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(CloseHandle(same));
    EXPECT_TRUE(CloseHandle(named));
}

TEST_F(PlatSync, WaitForMultipleObjects) {
    HANDLE e1 = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE e2 = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    HANDLE m = CreateMutexW(nullptr, FALSE, u"QumaMulti");
    ASSERT_TRUE(e1 && e2 && m);
    const HANDLE any[] = {e1, e2};
    // The result is WAIT_OBJECT_0 plus the index of the object that ended the wait: e1 is unset,
    // e2 at index 1 is set.
    EXPECT_EQ(WaitForMultipleObjects(2, any, FALSE, 0), WAIT_OBJECT_0 + 1);  // e2 was set
    EXPECT_EQ(WaitForMultipleObjects(2, any, FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // and auto-reset

    const HANDLE all[] = {e1, m};
    EXPECT_EQ(WaitForMultipleObjects(2, all, TRUE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // Needs another thread: had the wait-all taken the mutex, the main thread would own it and
    // could simply nest.
    std::thread([m] {  // the mutex is not taken by the failed wait-all
        EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(ReleaseMutex(m));
    }).join();
    EXPECT_TRUE(SetEvent(e1));
    EXPECT_EQ(WaitForMultipleObjects(2, all, TRUE, 1000), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(m));

    const HANDLE twice[] = {e1, e1};
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(0, any, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    for (HANDLE h : {e1, e2, m}) EXPECT_TRUE(CloseHandle(h));
}

TEST_F(PlatSync, CriticalSectionIsRecursive) {
    CRITICAL_SECTION cs;
    ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 4000));
    EnterCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    EXPECT_EQ(cs.RecursionCount, 2);
    EXPECT_EQ(cs.OwningThread, reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(GetCurrentThreadId())));
    // Tries from a new thread, because the owner would get in again at any time. It leaves the
    // section before ending, so a successful try has no lasting effect.
    auto otherTries = [&cs] {
        BOOL got = FALSE;
        std::thread([&] {
            got = TryEnterCriticalSection(&cs);
            if (got) LeaveCriticalSection(&cs);
        }).join();
        return got;
    };
    EXPECT_FALSE(otherTries());
    LeaveCriticalSection(&cs);
    EXPECT_FALSE(otherTries());
    LeaveCriticalSection(&cs);
    EXPECT_TRUE(otherTries());

    // Many threads adding under the section never lose an update.
    long total = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                // Entered twice so that contention and nesting are tested together. total is a
                // plain long guarded by the section alone; 4 threads times 2000 rounds give 8000.
                EnterCriticalSection(&cs);
                EnterCriticalSection(&cs);
                ++total;
                LeaveCriticalSection(&cs);
                LeaveCriticalSection(&cs);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(total, 8000);
    DeleteCriticalSection(&cs);
}

// Slim reader-writer locks: shared owners together, an exclusive owner
// alone; a waiter parked on a held lock gets it once the lock is free.
TEST_F(PlatSync, SlimReaderWriterLock) {
    SRWLOCK lock = SRWLOCK_INIT;
    auto otherTries = [&lock](bool exclusive) {
        BOOLEAN got = FALSE;
        std::thread([&] {
            got = exclusive ? TryAcquireSRWLockExclusive(&lock) : TryAcquireSRWLockShared(&lock);
            if (got) exclusive ? ReleaseSRWLockExclusive(&lock) : ReleaseSRWLockShared(&lock);
        }).join();
        return got != FALSE;
    };
    AcquireSRWLockShared(&lock);
    EXPECT_TRUE(otherTries(false));
    EXPECT_FALSE(otherTries(true));
    ReleaseSRWLockShared(&lock);
    AcquireSRWLockExclusive(&lock);
    EXPECT_FALSE(otherTries(false));
    EXPECT_FALSE(otherTries(true));
    EXPECT_FALSE(TryAcquireSRWLockExclusive(&lock));  // not recursive
    ReleaseSRWLockExclusive(&lock);
    EXPECT_TRUE(otherTries(true));
    // A null Ptr is the free state: no owner and no waiter left over, the same as after
    // SRWLOCK_INIT.
    EXPECT_EQ(lock.Ptr, nullptr);

    // A writer parked behind a reader, then readers parked behind the writer.
    std::atomic<int> stage{0};
    AcquireSRWLockShared(&lock);
    // stage stays 0 while the shared hold lasts, so the writer is blocked, not refused; after the
    // release it must wake without further help, or join would hang.
    std::thread writer([&] {
        AcquireSRWLockExclusive(&lock);
        stage = 1;
        ReleaseSRWLockExclusive(&lock);
    });
    Sleep(20);
    EXPECT_EQ(stage.load(), 0);
    ReleaseSRWLockShared(&lock);
    writer.join();
    EXPECT_EQ(stage.load(), 1);

    // Writers and readers together never lose an update nor read one half made.
    long total = 0, copy = 0;
    std::atomic<int> torn{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Threads 0 and 2 write, 1 and 3 read. A writer raises both numbers under one
                // exclusive hold, so a reader that finds them unequal has seen a half-made update.
                // Two writers make 4000.
                if (t % 2 == 0) {
                    AcquireSRWLockExclusive(&lock);
                    ++total;
                    ++copy;
                    ReleaseSRWLockExclusive(&lock);
                } else {
                    AcquireSRWLockShared(&lock);
                    if (total != copy) ++torn;
                    ReleaseSRWLockShared(&lock);
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(total, 4000);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(lock.Ptr, nullptr);
    InitializeSRWLock(&lock);
    EXPECT_EQ(lock.Ptr, nullptr);
}

TEST(PlatSyncProcess, PseudoHandlesAndIds) {
    EXPECT_EQ(GetCurrentProcess(), reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)));
    EXPECT_EQ(GetCurrentThread(), reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)));
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
    DWORD mine = GetCurrentThreadId();
    DWORD other = 0;
    // Both ids are taken while the main thread still runs, so the second cannot be a reuse of the
    // first.
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(mine, 0u);
    EXPECT_NE(other, mine);
}

}  // namespace
