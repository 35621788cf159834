// Time: the tick clock, the system and local time, FILETIME <-> SYSTEMTIME,
// and the time zone.
//
// The tick clock follows the host's monotonic clock until a test sets it
// (PlatSetTickCount); from then on it is frozen and moves only by
// PlatAdvanceTickCount. The system time is the host's real-time clock unless
// a test fixed it (PlatSetSystemTime); advancing the tick clock advances a
// fixed system time too. PlatSetRoot lets both run again. Local time is UTC
// plus the machine profile's TimeZoneBias (minutes east of UTC). One lock
// guards the clock state; it reads no files but profile.ini (through
// PlatProfile).

#include <time.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "errhandlingapi.h"
#include "plat_internal.h"
#include "timezoneapi.h"

namespace {

constexpr ULONGLONG kTicksPerMs = 10000;                 // FILETIME units per millisecond
constexpr ULONGLONG kTicksPerDay = 864000000000ull;      // FILETIME units per day
constexpr ULONGLONG kUnixEpochAsFileTime = 116444736000000000ull;  // 1970-01-01 in FILETIME units
constexpr ULONGLONG kMaxFileTime = 0x7FFFFFFFFFFFFFFFull;
constexpr LONG kMaxBiasMinutes = 24 * 60;

std::mutex g_timeLock;
bool g_tickFrozen = false;
ULONGLONG g_tickMs = 0;       // the frozen 64-bit tick count
bool g_timeFixed = false;
ULONGLONG g_fixedTime = 0;    // the fixed system time (FILETIME units, UTC)

void reset_time() {
    std::lock_guard<std::mutex> guard(g_timeLock);
    g_tickFrozen = false;
    g_tickMs = 0;
    g_timeFixed = false;
    g_fixedTime = 0;
}

// Takes the clock lock; registers the reset hook on first use.
std::unique_lock<std::mutex> time_lock() {
    static const bool registered = (PlatRegisterResetHook(reset_time), true);
    (void)registered;
    return std::unique_lock<std::mutex>(g_timeLock);
}

ULONGLONG host_monotonic_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<ULONGLONG>(ts.tv_sec) * 1000u + static_cast<ULONGLONG>(ts.tv_nsec) / 1000000u;
}

ULONGLONG now_file_time() {
    {
        auto lk = time_lock();
        if (g_timeFixed) return g_fixedTime;
    }
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return kUnixEpochAsFileTime + static_cast<ULONGLONG>(ts.tv_sec) * 10000000u +
           static_cast<ULONGLONG>(ts.tv_nsec) / 100u;
}

ULONGLONG to_u64(const FILETIME& ft) {
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME from_u64(ULONGLONG v) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(v);
    ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
    return ft;
}

// Days from 1601-01-01 to y-m-d of the proleptic Gregorian calendar.
int64_t days_from_1601(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t fromCivilEpoch = era * 146097 + static_cast<int64_t>(doe) - 719468;  // days since 1970-01-01
    return fromCivilEpoch + 134774;                                                    // 1601-01-01 .. 1970-01-01
}

void civil_from_days_1601(int64_t days, int64_t* y, unsigned* m, unsigned* d) {
    const int64_t z = days - 134774 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

bool is_leap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(unsigned y, unsigned m) {
    static const unsigned char kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

bool system_time_valid(const SYSTEMTIME& st) {
    return st.wYear >= 1601 && st.wYear <= 30827 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
           st.wDay <= days_in_month(st.wYear, st.wMonth) && st.wHour <= 23 && st.wMinute <= 59 &&
           st.wSecond <= 59 && st.wMilliseconds <= 999;
}

ULONGLONG system_to_u64(const SYSTEMTIME& st) {
    ULONGLONG days = static_cast<ULONGLONG>(days_from_1601(st.wYear, st.wMonth, st.wDay));
    ULONGLONG ms = ((static_cast<ULONGLONG>(st.wHour) * 60 + st.wMinute) * 60 + st.wSecond) * 1000 + st.wMilliseconds;
    return days * kTicksPerDay + ms * kTicksPerMs;
}

SYSTEMTIME u64_to_system(ULONGLONG v) {
    ULONGLONG days = v / kTicksPerDay;
    ULONGLONG msOfDay = (v % kTicksPerDay) / kTicksPerMs;
    int64_t y;
    unsigned m, d;
    civil_from_days_1601(static_cast<int64_t>(days), &y, &m, &d);
    SYSTEMTIME st;
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    st.wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
    st.wHour = static_cast<WORD>(msOfDay / 3600000);
    st.wMinute = static_cast<WORD>(msOfDay / 60000 % 60);
    st.wSecond = static_cast<WORD>(msOfDay / 1000 % 60);
    st.wMilliseconds = static_cast<WORD>(msOfDay % 1000);
    return st;
}

// The profile's TimeZoneBias in minutes east of UTC (0 when unset or out of range).
LONG local_bias_minutes() {
    std::string text = PlatProfile("TimeZoneBias");
    if (text.empty()) return 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || v < -kMaxBiasMinutes || v > kMaxBiasMinutes) return 0;
    return static_cast<LONG>(v);
}

// v + minutes, answering false when the result leaves the FILETIME range.
bool shift_minutes(ULONGLONG v, LONG minutes, ULONGLONG* out) {
    if (v > kMaxFileTime) return false;
    ULONGLONG delta = static_cast<ULONGLONG>(minutes < 0 ? -static_cast<int64_t>(minutes) : minutes) * 60 * 10000000u;
    if (minutes >= 0) {
        if (v > kMaxFileTime - delta) return false;
        *out = v + delta;
    } else {
        if (v < delta) return false;
        *out = v - delta;
    }
    return true;
}

void put_name(WCHAR* dst, const std::u16string& name) {
    size_t i = 0;
    for (; i < name.size() && i < 31; ++i) dst[i] = name[i];
    for (; i < 32; ++i) dst[i] = 0;
}

}  // namespace

// ---------------------------------------------------------------- exports

extern "C" ULONGLONG GetTickCount64(void) {
    {
        auto lk = time_lock();
        if (g_tickFrozen) return g_tickMs;
    }
    return host_monotonic_ms();
}

extern "C" DWORD GetTickCount(void) { return static_cast<DWORD>(GetTickCount64()); }

extern "C" void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
    if (lpSystemTimeAsFileTime == nullptr) return;
    *lpSystemTimeAsFileTime = from_u64(now_file_time());
}

extern "C" void GetSystemTime(LPSYSTEMTIME lpSystemTime) {
    if (lpSystemTime == nullptr) return;
    *lpSystemTime = u64_to_system(now_file_time());
}

extern "C" void GetLocalTime(LPSYSTEMTIME lpSystemTime) {
    if (lpSystemTime == nullptr) return;
    ULONGLONG utc = now_file_time();
    ULONGLONG local = utc;
    if (!shift_minutes(utc, local_bias_minutes(), &local)) local = utc;
    *lpSystemTime = u64_to_system(local);
}

extern "C" BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
    if (lpFileTime == nullptr || lpSystemTime == nullptr || to_u64(*lpFileTime) > kMaxFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpSystemTime = u64_to_system(to_u64(*lpFileTime));
    return TRUE;
}

extern "C" BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime) {
    if (lpSystemTime == nullptr || lpFileTime == nullptr || !system_time_valid(*lpSystemTime)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpFileTime = from_u64(system_to_u64(*lpSystemTime));
    return TRUE;
}

extern "C" BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) {
    ULONGLONG out = 0;
    if (lpFileTime == nullptr || lpLocalFileTime == nullptr ||
        !shift_minutes(to_u64(*lpFileTime), local_bias_minutes(), &out)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpLocalFileTime = from_u64(out);
    return TRUE;
}

extern "C" BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime) {
    ULONGLONG out = 0;
    if (lpLocalFileTime == nullptr || lpFileTime == nullptr ||
        !shift_minutes(to_u64(*lpLocalFileTime), -local_bias_minutes(), &out)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpFileTime = from_u64(out);
    return TRUE;
}

extern "C" DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION lpTimeZoneInformation) {
    if (lpTimeZoneInformation == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return TIME_ZONE_ID_INVALID;
    }
    LONG east = local_bias_minutes();
    std::u16string name = u"UTC";
    if (east != 0) {
        LONG a = east < 0 ? -east : east;
        name += east < 0 ? u'-' : u'+';
        name += static_cast<char16_t>(u'0' + a / 600);
        name += static_cast<char16_t>(u'0' + a / 60 % 10);
        name += u':';
        name += static_cast<char16_t>(u'0' + a % 60 / 10);
        name += static_cast<char16_t>(u'0' + a % 10);
    }
    TIME_ZONE_INFORMATION tzi = {};
    tzi.Bias = -east;
    put_name(tzi.StandardName, name);
    put_name(tzi.DaylightName, name);
    *lpTimeZoneInformation = tzi;
    return TIME_ZONE_ID_UNKNOWN;
}

// ---------------------------------------------------------------- test controls

extern "C" void PlatSetTickCount(DWORD ms) {
    auto lk = time_lock();
    g_tickFrozen = true;
    g_tickMs = ms;
}

extern "C" void PlatAdvanceTickCount(DWORD ms) {
    auto lk = time_lock();
    if (!g_tickFrozen) {
        lk.unlock();
        ULONGLONG now = host_monotonic_ms();
        lk.lock();
        if (!g_tickFrozen) {  // advancing a running clock freezes it where it was
            g_tickFrozen = true;
            g_tickMs = now;
        }
    }
    g_tickMs += ms;
    if (g_timeFixed && g_fixedTime <= kMaxFileTime - static_cast<ULONGLONG>(ms) * kTicksPerMs)
        g_fixedTime += static_cast<ULONGLONG>(ms) * kTicksPerMs;
}

// An invalid time leaves the clock as it was.
extern "C" void PlatSetSystemTime(const SYSTEMTIME* utc) {
    auto lk = time_lock();
    if (utc == nullptr) {
        g_timeFixed = false;
        return;
    }
    if (!system_time_valid(*utc)) return;
    g_timeFixed = true;
    g_fixedTime = system_to_u64(*utc);
}
