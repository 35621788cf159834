// The settings mutex and the cache locks.

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "plat_fixture.h"
#include "plat_test.h"
#include "settings/settings.h"
#include "windows.h"

namespace {

// A context with a work area whose useMutex the test chooses.
struct MutexContext {
    ContextWorkArea work{};
    DriverContext ctx{};
    explicit MutexContext(uint32_t useMutex) {
        work.useMutex = useMutex;
        ctx.work = &work;
    }
};

std::string mutex_security_text() {
    char text[512];
    PlatGetObjectSecurityText(SETTINGS_MUTEX_NAME, text, sizeof text);
    return text;
}

// Waits up to `ms` for a flag another thread sets.
bool wait_for(const std::atomic<bool>& flag, int ms) {
    for (int i = 0; i < ms && !flag.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag.load();
}

class StgMutex : public PlatTest {
protected:
    // The process handle belongs to one machine root: drop it around each test.
    void SetUp() override {
        PlatTest::SetUp();
        StgFreeProcessLocks();
    }
    void TearDown() override {
        StgFreeProcessLocks();
        PlatTest::TearDown();
    }
};

TEST_F(StgMutex, CreatedWithExplicitDacl) {
    StgLockSettings(nullptr);
    StgUnlockSettings(nullptr);
    ASSERT_NE(StgGetSettingsMutexHandle(), nullptr);
    const std::string text = mutex_security_text();
    SCOPED_TRACE(text);
    EXPECT_EQ(text.find("NO_ACCESS_CONTROL"), std::string::npos);
    EXPECT_EQ(text.rfind("D:", 0), 0u);
    // SYSTEM and Administrators all rights; Authenticated Users wait and release only.
    EXPECT_NE(text.find(";;;SY)"), std::string::npos);
    EXPECT_NE(text.find(";;;BA)"), std::string::npos);
    EXPECT_NE(text.find("(A;;0x100001;;;AU)"), std::string::npos);
    EXPECT_EQ(text.find(";;;WD)"), std::string::npos);
}

TEST_F(StgMutex, ContextsThatTakeTheMutex) {
    MutexContext withMutex(1), withoutMutex(0);
    const struct {
        const char* name;
        const DriverContext* ctx;
        uint32_t depth;
    } cases[] = {
        {"null context", nullptr, 1},
        {"context with the mutex", &withMutex.ctx, 1},
        {"context created with the no-mutex flag", &withoutMutex.ctx, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StgLockSettings(c.ctx);
        EXPECT_EQ(StgGetSettingsLockDepth(), c.depth);
        StgUnlockSettings(c.ctx);
        EXPECT_EQ(StgGetSettingsLockDepth(), 0u);
    }
}

TEST_F(StgMutex, NoMutexContextNeverTouchesIt) {
    MutexContext noMutex(0);
    StgLockSettings(&noMutex.ctx);
    StgUnlockSettings(&noMutex.ctx);
    EXPECT_EQ(StgGetSettingsMutexHandle(), nullptr);
    EXPECT_EQ(PlatGetObjectSecurityText(SETTINGS_MUTEX_NAME, nullptr, 0), 0u);

    // Nor does it wait while another thread owns the mutex.
    std::atomic<bool> held{false}, done{false};
    std::thread owner([&] {
        StgLockSettings(nullptr);
        held = true;
        while (!done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        StgUnlockSettings(nullptr);
    });
    ASSERT_TRUE(wait_for(held, 5000));
    StgLockSettings(&noMutex.ctx);
    EXPECT_EQ(StgGetSettingsLockDepth(), 0u);
    StgUnlockSettings(&noMutex.ctx);
    done = true;
    owner.join();
}

TEST_F(StgMutex, NestedLocksDoNotBlockAndSecondThreadWaits) {
    StgLockSettings(nullptr);
    StgLockSettings(nullptr);
    StgLockSettings(nullptr);
    EXPECT_EQ(StgGetSettingsLockDepth(), 3u);

    std::atomic<bool> entered{false};
    std::thread other([&] {
        StgLockSettings(nullptr);
        entered = true;
        StgUnlockSettings(nullptr);
    });
    StgUnlockSettings(nullptr);
    StgUnlockSettings(nullptr);
    EXPECT_FALSE(wait_for(entered, 100)) << "entered while this thread still held one level";
    StgUnlockSettings(nullptr);
    EXPECT_TRUE(wait_for(entered, 5000));
    other.join();
    EXPECT_EQ(StgGetSettingsLockDepth(), 0u);
}

TEST_F(StgMutex, FailedWaitIsNotCountedAndItsUnlockReleasesNothing) {
    StgLockSettings(nullptr);  // outer level: acquired
    HANDLE stored = StgGetSettingsMutexHandle();
    ASSERT_NE(stored, nullptr);
    // Keep the object (and this thread's ownership) alive behind a second
    // handle, then break the process handle so the next wait fails.
    HANDLE keep = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), stored, GetCurrentProcess(), &keep, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    ASSERT_TRUE(CloseHandle(stored));

    StgLockSettings(nullptr);  // inner level: WAIT_FAILED
    EXPECT_EQ(StgGetSettingsLockDepth(), 1u);
    SetLastError(0xDEADBEEF);
    StgUnlockSettings(nullptr);  // must not try to release
    EXPECT_EQ(GetLastError(), 0xDEADBEEFu);
    EXPECT_EQ(StgGetSettingsLockDepth(), 1u);

    // The outer level still owns the mutex: another thread cannot take it.
    std::atomic<DWORD> probe{0};
    std::thread other([&] { probe = WaitForSingleObject(keep, 0); });
    other.join();
    EXPECT_EQ(probe.load(), static_cast<DWORD>(WAIT_TIMEOUT));

    StgUnlockSettings(nullptr);
    EXPECT_EQ(StgGetSettingsLockDepth(), 0u);
    ReleaseMutex(keep);  // the outer release went to the broken handle
    CloseHandle(keep);
}

// Each process appends "+" on entering and "-" on leaving, with a pause
// between: the log alternates only if no two processes ever hold the mutex.
TEST_F(StgMutex, TwoProcessesNeverHoldItAtOnce) {
    const std::string log = HostPath("mutex.log");
    auto run = [&log] {
        for (int i = 0; i < 40; ++i) {
            StgLockSettings(nullptr);
            FILE* f = std::fopen(log.c_str(), "a");
            if (f == nullptr) return false;
            std::fputc('+', f);
            std::fflush(f);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            std::fputc('-', f);
            std::fclose(f);
            StgUnlockSettings(nullptr);
        }
        return StgGetSettingsLockDepth() == 0;
    };
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(run() ? 0 : 1);
    const bool ok = run();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(ok);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string text = ReadHostFile("mutex.log");
    ASSERT_EQ(text.size(), 160u);
    for (size_t i = 0; i < text.size(); ++i) ASSERT_EQ(text[i], i % 2 == 0 ? '+' : '-') << "at " << i;
}

TEST_F(StgMutex, KilledOwnerReleasesIt) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        StgLockSettings(nullptr);
        char c = 'x';
        ssize_t n = write(ready[1], &c, 1);
        (void)n;
        pause();  // killed while owning the mutex
        _exit(0);
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);

    std::atomic<bool> entered{false};
    std::thread waiter([&] {
        StgLockSettings(nullptr);
        entered = StgGetSettingsLockDepth() == 1;
        StgUnlockSettings(nullptr);
    });
    EXPECT_FALSE(wait_for(entered, 100)) << "entered while the child owned the mutex";
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(wait_for(entered, 5000));  // abandoned counts as acquired
    waiter.join();
}

TEST_F(StgMutex, CacheLocks) {
    EXPECT_EQ(StgInitProcessLocks(), 1u);
    EXPECT_EQ(StgGetCacheLockState(1), 1u);
    EXPECT_EQ(StgGetCacheLockState(2), 1u);

    // Recursive for one thread; a second thread waits.
    StgEnterCacheLock(1);
    StgEnterCacheLock(1);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        StgEnterCacheLock(1);
        entered = true;
        StgLeaveCacheLock(1);
    });
    StgLeaveCacheLock(1);
    EXPECT_FALSE(wait_for(entered, 50));
    StgLeaveCacheLock(1);
    EXPECT_TRUE(wait_for(entered, 5000));
    other.join();

    // Lock 2 is separate from lock 1.
    StgEnterCacheLock(1);
    std::atomic<bool> entered2{false};
    std::thread second([&] {
        StgEnterCacheLock(2);
        entered2 = true;
        StgLeaveCacheLock(2);
    });
    EXPECT_TRUE(wait_for(entered2, 5000));
    second.join();
    StgLeaveCacheLock(1);

    // Other numbers do nothing.
    for (int which : {0, 3, -1}) {
        SCOPED_TRACE(which);
        StgEnterCacheLock(which);
        StgLeaveCacheLock(which);
        EXPECT_EQ(StgGetCacheLockState(which), 0u);
    }

    // Freed locks go back to state 0 and are made again on the next enter.
    StgFreeProcessLocks();
    EXPECT_EQ(StgGetCacheLockState(1), 0u);
    EXPECT_EQ(StgGetCacheLockState(2), 0u);
    StgLeaveCacheLock(2);  // nothing to leave
    StgEnterCacheLock(2);
    EXPECT_EQ(StgGetCacheLockState(2), 1u);
    StgLeaveCacheLock(2);
}

TEST_F(StgMutex, FreeClosesTheHandle) {
    StgLockSettings(nullptr);
    StgUnlockSettings(nullptr);
    HANDLE h = StgGetSettingsMutexHandle();
    ASSERT_NE(h, nullptr);
    StgFreeProcessLocks();
    EXPECT_EQ(StgGetSettingsMutexHandle(), nullptr);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
    // The next lock makes a new handle.
    StgLockSettings(nullptr);
    EXPECT_NE(StgGetSettingsMutexHandle(), nullptr);
    EXPECT_EQ(StgGetSettingsLockDepth(), 1u);
    StgUnlockSettings(nullptr);
}

}  // namespace
