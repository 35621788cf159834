// The driver information interface called from several threads at once, as
// a program's worker threads call it: calls on one handle run one after the
// other, calls on two handles run side by side, and sessions and
// all-capabilities tokens come and go while other threads look theirs up.
// The thread sanitizer build runs this file alone (scripts/test).

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "api_records.h"
#include "exc_fixture.h"

namespace {

constexpr int kRounds = 200;

class ApiThreadsTest : public ExcTest {
protected:
    void SetUp() override {
        ExcTest::SetUp();
        SetApiLevel(u"16");
        ApiSetCurrentLevel(16);
    }
    // Sets status id to value (at offset 4) and reads it back, rounds
    // times; counts every call that did not answer as it should.
    static int SetAndGet(int handle, uint32_t id, uint32_t value, int rounds) {
        int failures = 0;
        for (int i = 0; i < rounds; ++i) {
            std::vector<uint8_t> rec(REC_PLAIN_BYTES, 0);
            ApiRecPutU32(rec.data(), REC_VERSION, 1);
            ApiRecPutU32(rec.data(), REC_VALUE, value);
            if (QUMADrvSetStatus(handle, static_cast<int>(id), rec.data(), nullptr, 0) != 0) ++failures;
            std::vector<uint8_t> got(REC_PLAIN_BYTES, 0xEE);
            if (QUMADrvGetStatus(handle, static_cast<int>(id), got.data(), 1) != static_cast<int>(REC_PLAIN_BYTES) ||
                ApiRecGetU32(got.data(), REC_VALUE) != value)
                ++failures;
            if (QUMADrvGetCaps(handle, 10, nullptr) <= 0) ++failures;
        }
        return failures;
    }
};

// Two threads on one handle: each status set and read back holds, however
// the two threads' calls fall (without the session's lock they share the
// value block, the judge stack and the printer handle mid-call).
TEST_F(ApiThreadsTest, TwoThreadsOnOneHandle) {
    const int handle = Session();
    ASSERT_NE(handle, 0);
    std::atomic<int> failures{0};
    std::thread a([&] { failures += SetAndGet(handle, 2, 4, kRounds); });
    std::thread b([&] { failures += SetAndGet(handle, 5, 1, kRounds); });
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(QUMADrvGetLastError(handle), 0);
}

// Two threads on two handles: the same work, each on its own session.
TEST_F(ApiThreadsTest, TwoThreadsOnTwoHandles) {
    const int first = Session();
    const int second = Session();
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    std::atomic<int> failures{0};
    std::thread a([&] { failures += SetAndGet(first, 2, 4, kRounds); });
    std::thread b([&] { failures += SetAndGet(second, 2, 4, kRounds); });
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
}

// A call holds its session's lock for its whole length: while this thread
// holds one session, a call on it from another thread waits, and a call on
// another session does not.
TEST_F(ApiThreadsTest, ACallWaitsOnlyForItsOwnSession) {
    const int held = Session();
    const int other = Session();
    ASSERT_NE(held, 0);
    ASSERT_NE(other, 0);
    std::atomic<bool> heldDone{false}, otherDone{false};
    std::thread waiting;
    {
        ApiSessionCall call(held);
        ASSERT_NE(call.context(), nullptr);
        waiting = std::thread([&] {
            QUMADrvGetLastError(held);
            heldDone = true;
        });
        std::thread free([&] {
            QUMADrvGetLastError(other);
            otherDone = true;
        });
        free.join();  // finishes while the other session is held
        EXPECT_TRUE(otherDone.load());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(heldDone.load());
    }
    waiting.join();
    EXPECT_TRUE(heldDone.load());
}

// Sessions made and closed on one thread while another keeps calling on
// its own session and on handles the first has closed or is closing, and
// all-capabilities tokens gathered and freed while another thread asks for
// their records: every call on a closed handle answers -1, every other call
// answers, and nothing is freed under a lookup.
TEST_F(ApiThreadsTest, SessionsAndTokensComeAndGoDuringLookups) {
    const int steady = Session();
    ASSERT_NE(steady, 0);
    std::atomic<int> lastClosed{0};
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::atomic<uint32_t> liveToken{0};
    std::thread churn([&] {
        for (int i = 0; i < 6; ++i) {
            const int h = QUMADrvEnable("P1");
            if (h == 0) {
                ++failures;
                continue;
            }
            if (QUMADrvGetCaps(h, 10, nullptr) <= 0) ++failures;
            const uint32_t token = static_cast<uint32_t>(QUMADrvGetCaps(h, static_cast<int>(QUMA_CAPS_ALL), nullptr));
            if (token == 0) ++failures;
            liveToken = token;
            QUMADrvDisable(h);
            lastClosed = h;
            liveToken = 0;
            QUMADrvGetCaps(steady, static_cast<int>(QUMA_CAPS_ALL_FREE), reinterpret_cast<void*>(uintptr_t{token}));
        }
        done = true;
    });
    std::thread lookups([&] {
        while (!done.load()) {
            if (QUMADrvGetCaps(steady, 10, nullptr) <= 0) ++failures;
            const int closed = lastClosed.load();
            if (closed != 0 && QUMADrvGetLastError(closed) != -1) ++failures;
            QumaAllCapsRef ref = {sizeof ref, liveToken.load(), nullptr};
            if (ref.token != 0) QUMADrvGetCaps(steady, static_cast<int>(QUMA_CAPS_ALL_RECORD), &ref);
        }
    });
    churn.join();
    lookups.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
