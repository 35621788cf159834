// Time: the tick clock and its wrap, the fixed system time, local time from
// the profile's bias, and FILETIME <-> SYSTEMTIME conversions.

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "errhandlingapi.h"
#include "plat_fixture.h"
#include "plat_test.h"
#include "synchapi.h"
#include "timezoneapi.h"
#include "winerror.h"

namespace {

// Checks the emulated Windows clock and its time conversions by pinning the clock, moving it by
// hand and comparing exact results. The tests share the tick clock, the fixed system time and the
// TimeZoneBias profile value, and the fixed system time advances with the tick clock. Order
// therefore matters: a time is pinned before it is read, and the frozen tick clock runs again only
// once a root is set. The small helpers turn a FILETIME into one 64-bit count of 100 ns units and
// back, so conversions can be checked by plain arithmetic.
class PlatTime : public PlatTest {};

// The high half is widened before the shift, since shifting a 32-bit value by 32 bits is
// undefined.
ULONGLONG u64(const FILETIME& ft) { return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

FILETIME ft(ULONGLONG v) { return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)}; }

// The weekday comes last here so that it can be left out, but SYSTEMTIME holds it third, hence the
// reordering in the initializer.
SYSTEMTIME st(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s, WORD ms, WORD dow = 0) {
    return SYSTEMTIME{y, mo, dow, d, h, mi, s, ms};
}

// The weekday counts too, so an expected value built without one matches only a Sunday.
bool same(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDayOfWeek == b.wDayOfWeek && a.wDay == b.wDay &&
           a.wHour == b.wHour && a.wMinute == b.wMinute && a.wSecond == b.wSecond &&
           a.wMilliseconds == b.wMilliseconds;
}

TEST_F(PlatTime, TickClockWrapsAndDifferencesStayRight) {
    // Sixteen ticks short of the 32-bit wrap: adding 0x20 leaves 0x10 in the low 32 bits, while
    // GetTickCount64 keeps the carry.
    PlatSetTickCount(0xFFFFFFF0);
    DWORD before = GetTickCount();
    EXPECT_EQ(before, 0xFFFFFFF0u);
    Sleep(5);
    EXPECT_EQ(GetTickCount(), before);  // frozen
    PlatAdvanceTickCount(0x20);
    DWORD after = GetTickCount();
    EXPECT_EQ(after, 0x10u);
    // Unsigned subtraction gives the true elapsed time across the wrap: 0x10 - 0xFFFFFFF0 is 0x20
    // modulo 2^32.
    EXPECT_EQ(static_cast<DWORD>(after - before), 0x20u);
    EXPECT_EQ(GetTickCount64(), 0x100000010ull);

    // A new root lets the clock run with the host again.
    ASSERT_TRUE(PlatSetRoot(root_.c_str()));
    ULONGLONG t0 = GetTickCount64();
    Sleep(30);
    ULONGLONG t1 = GetTickCount64();
    EXPECT_GE(t1 - t0, 25u);
    // Also catches a clock that runs backwards, because the unsigned difference would then be
    // huge.
    EXPECT_LT(t1 - t0, 60000u);
}

TEST_F(PlatTime, FixedSystemTimeMovesWithTheTickClock) {
    const SYSTEMTIME fixed = st(2024, 2, 29, 23, 59, 59, 990, 4);
    PlatSetSystemTime(&fixed);
    PlatSetTickCount(1000);
    SYSTEMTIME now;
    GetSystemTime(&now);
    EXPECT_TRUE(same(now, fixed));
    // 990 ms plus 20 ms carries through second, minute, hour, leap day and month, and the weekday
    // moves from 4 to 5.
    PlatAdvanceTickCount(20);
    GetSystemTime(&now);
    EXPECT_TRUE(same(now, st(2024, 3, 1, 0, 0, 0, 10, 5)));

    struct Case {
        const char* bias;  // TimeZoneBias, minutes east of UTC
        SYSTEMTIME local;
        LONG tzBias;
        std::u16string name;
    };
    const Case kCases[] = {
        {"", st(2024, 3, 1, 0, 0, 0, 10, 5), 0, u"UTC"},
        {"120", st(2024, 3, 1, 2, 0, 0, 10, 5), -120, u"UTC+02:00"},
        {"-330", st(2024, 2, 29, 18, 30, 0, 10, 4), 330, u"UTC-05:30"},
        {"junk", st(2024, 3, 1, 0, 0, 0, 10, 5), 0, u"UTC"},   // unreadable: no bias
        {"9999", st(2024, 3, 1, 0, 0, 0, 10, 5), 0, u"UTC"},   // out of range: no bias
    };
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(PlatSetProfileValue("TimeZoneBias", kCases[i].bias));
        SYSTEMTIME local;
        GetLocalTime(&local);
        EXPECT_TRUE(same(local, kCases[i].local));
        TIME_ZONE_INFORMATION tzi;
        EXPECT_EQ(GetTimeZoneInformation(&tzi), static_cast<DWORD>(TIME_ZONE_ID_UNKNOWN));
        // Bias is what must be added to local time to get UTC, so its sign is opposite to the
        // profile value's: "120" gives -120.
        EXPECT_EQ(tzi.Bias, kCases[i].tzBias);
        EXPECT_EQ(std::u16string(tzi.StandardName), kCases[i].name);

        FILETIME utc, loc, back;
        GetSystemTimeAsFileTime(&utc);
        ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &loc));
        // One minute is 600000000 units of 100 ns. For "120" the unsigned difference wraps, and
        // the signed cast turns it back into -72000000000.
        EXPECT_EQ(static_cast<LONGLONG>(u64(utc) - u64(loc)), static_cast<LONGLONG>(kCases[i].tzBias) * 600000000);
        ASSERT_TRUE(LocalFileTimeToFileTime(&loc, &back));
        EXPECT_EQ(u64(back), u64(utc));
    }

    PlatSetSystemTime(nullptr);  // back to the host clock
    FILETIME host;
    GetSystemTimeAsFileTime(&host);
    // The constant is 1970-01-01 as a FILETIME; seconds since then are scaled by 10000000 to 100
    // ns units.
    const ULONGLONG unixNow = 116444736000000000ull + static_cast<ULONGLONG>(std::time(nullptr)) * 10000000ull;
    EXPECT_LT(u64(host) > unixNow ? u64(host) - unixNow : unixNow - u64(host), 600000000ull);  // within a minute
}

TEST_F(PlatTime, SystemTimeRoundTrips) {
    struct Case {
        SYSTEMTIME time;  // with the day of the week FileTimeToSystemTime answers
        ULONGLONG fileTime;
    };
    const Case kCases[] = {
        {st(1601, 1, 1, 0, 0, 0, 0, 1), 0},
        {st(1601, 1, 1, 0, 0, 0, 1, 1), 10000},
        {st(1970, 1, 1, 0, 0, 0, 0, 4), 116444736000000000ull},
        {st(2000, 2, 29, 12, 34, 56, 789, 2), 125963012967890000ull},
        {st(2024, 12, 31, 23, 59, 59, 999, 2), 133801631999990000ull},
        {st(30827, 12, 31, 23, 59, 59, 999, 5), 0x7FFF35F4F06C58F0ull},
    };
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(i);
        SYSTEMTIME in = kCases[i].time;
        // No row expects weekday 6, so a value merely carried through would fail the comparison
        // below.
        in.wDayOfWeek = 6;  // ignored on input
        FILETIME f;
        ASSERT_TRUE(SystemTimeToFileTime(&in, &f));
        EXPECT_EQ(u64(f), kCases[i].fileTime);
        SYSTEMTIME out;
        ASSERT_TRUE(FileTimeToSystemTime(&f, &out));
        EXPECT_TRUE(same(out, kCases[i].time));
    }
    // The last FILETIME Windows accepts.
    FILETIME last = ft(0x7FFFFFFFFFFFFFFFull);
    SYSTEMTIME out;
    ASSERT_TRUE(FileTimeToSystemTime(&last, &out));
    EXPECT_EQ(out.wYear, 30828);
    EXPECT_EQ(out.wMonth, 9);
    EXPECT_EQ(out.wDay, 14);
    FILETIME beyond = ft(0x8000000000000000ull);
    // Cleared first so that an error left by an earlier call cannot satisfy the check.
    SetLastError(0);
    EXPECT_FALSE(FileTimeToSystemTime(&beyond, &out));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(PlatTime, InvalidSystemTimesAreRefused) {
    const SYSTEMTIME kBad[] = {
        st(1600, 12, 31, 23, 59, 59, 999),
        st(30828, 1, 1, 0, 0, 0, 0),
        st(2024, 0, 1, 0, 0, 0, 0),
        st(2024, 13, 1, 0, 0, 0, 0),
        st(2024, 1, 0, 0, 0, 0, 0),
        st(2024, 1, 32, 0, 0, 0, 0),
        st(1900, 2, 29, 0, 0, 0, 0),   // not a leap year
        st(2000, 2, 30, 0, 0, 0, 0),
        st(2023, 4, 31, 0, 0, 0, 0),
        st(2024, 1, 1, 24, 0, 0, 0),
        st(2024, 1, 1, 0, 60, 0, 0),
        st(2024, 1, 1, 0, 0, 60, 0),
        st(2024, 1, 1, 0, 0, 0, 1000),
    };
    for (size_t i = 0; i < std::size(kBad); ++i) {
        SCOPED_TRACE(i);
        // A recognisable pattern shows whether a refused conversion wrote to its output.
        FILETIME f = ft(0xDEADBEEFDEADBEEFull);
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&kBad[i], &f));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        EXPECT_EQ(u64(f), 0xDEADBEEFDEADBEEFull);  // untouched
    }
    // An invalid fixed time leaves the clock as it was.
    const SYSTEMTIME good = st(2020, 6, 15, 8, 0, 0, 0, 1);
    PlatSetSystemTime(&good);
    PlatSetSystemTime(&kBad[0]);
    SYSTEMTIME now;
    GetSystemTime(&now);
    EXPECT_TRUE(same(now, good));
}

}  // namespace
