// Time: the tick clock, the system and local time, and conversions between
// FILETIME and SYSTEMTIME.
//
// GetTickCount, GetTickCount64, GetSystemTime, GetLocalTime and
// GetSystemTimeAsFileTime come from sysinfoapi.h on Windows; the stand-in
// declares them here, beside the clock they share.
//
// Local time is UTC plus the machine profile's TimeZoneBias (minutes east of
// UTC, default 0); the stand-in knows no daylight saving time.
#pragma once

#include "windef.h"

#define TIME_ZONE_ID_INVALID ((DWORD)0xFFFFFFFF)
#define TIME_ZONE_ID_UNKNOWN 0
#define TIME_ZONE_ID_STANDARD 1
#define TIME_ZONE_ID_DAYLIGHT 2

// Bias in minutes: UTC = local time + Bias.
//   +0 Bias +4 StandardName[32] +68 StandardDate +84 StandardBias
//   +88 DaylightName[32] +152 DaylightDate +168 DaylightBias
typedef struct _TIME_ZONE_INFORMATION {
    LONG Bias;
    WCHAR StandardName[32];
    SYSTEMTIME StandardDate;
    LONG StandardBias;
    WCHAR DaylightName[32];
    SYSTEMTIME DaylightDate;
    LONG DaylightBias;
} TIME_ZONE_INFORMATION, *PTIME_ZONE_INFORMATION, *LPTIME_ZONE_INFORMATION;
static_assert(sizeof(TIME_ZONE_INFORMATION) == 172);
static_assert(offsetof(TIME_ZONE_INFORMATION, StandardName) == 4);
static_assert(offsetof(TIME_ZONE_INFORMATION, StandardDate) == 68);
static_assert(offsetof(TIME_ZONE_INFORMATION, StandardBias) == 84);
static_assert(offsetof(TIME_ZONE_INFORMATION, DaylightName) == 88);
static_assert(offsetof(TIME_ZONE_INFORMATION, DaylightDate) == 152);
static_assert(offsetof(TIME_ZONE_INFORMATION, DaylightBias) == 168);

#ifdef __cplusplus
extern "C" {
#endif

// Milliseconds of the tick clock (see PlatSetTickCount); wraps after 49.7 days.
DWORD GetTickCount(void);
// The same clock without the wrap (a frozen test clock keeps the 64-bit
// count that setting and advancing it give).
ULONGLONG GetTickCount64(void);

// The fixed test time when one is set (PlatSetSystemTime), else the host clock.
void GetSystemTime(LPSYSTEMTIME lpSystemTime);
void GetLocalTime(LPSYSTEMTIME lpSystemTime);
void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);

// Valid FILETIMEs are below 0x8000000000000000; others answer 0 with
// ERROR_INVALID_PARAMETER. wDayOfWeek is filled in.
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
// Years 1601..30827, months 1..12, days within the month, hours 0..23,
// minutes and seconds 0..59, milliseconds 0..999; wDayOfWeek is ignored.
// Anything else answers 0 with ERROR_INVALID_PARAMETER.
BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime);

// Answers TIME_ZONE_ID_UNKNOWN with the profile's bias and names "UTC" or
// "UTC+hh:mm"; no transition dates.
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION lpTimeZoneInformation);

#ifdef __cplusplus
}
#endif
