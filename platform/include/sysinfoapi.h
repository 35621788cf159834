// The machine's version, folders, names and processor.
//
// Answers come from the machine profile (OSMajor, OSMinor, OSBuild,
// OSPlatformId, CSDVersion, ProductType, SuiteMask, ComputerName, UserName)
// and the fixed Windows folders of the simulated machine (C:\Windows,
// C:\Windows\System32).
// The tick clock and the system time are declared in timezoneapi.h.
#pragma once

#include "securitybaseapi.h"
#include "windef.h"


#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

#define VER_NT_WORKSTATION 0x0000001
#define VER_NT_DOMAIN_CONTROLLER 0x0000002
#define VER_NT_SERVER 0x0000003

#define VER_SUITE_SMALLBUSINESS 0x00000001
#define VER_SUITE_ENTERPRISE 0x00000002
#define VER_SUITE_BACKOFFICE 0x00000004
#define VER_SUITE_COMMUNICATIONS 0x00000008
#define VER_SUITE_TERMINAL 0x00000010
#define VER_SUITE_SMALLBUSINESS_RESTRICTED 0x00000020
#define VER_SUITE_EMBEDDEDNT 0x00000040
#define VER_SUITE_DATACENTER 0x00000080
#define VER_SUITE_SINGLEUSERTS 0x00000100
#define VER_SUITE_PERSONAL 0x00000200
#define VER_SUITE_BLADE 0x00000400
#define VER_SUITE_EMBEDDED_RESTRICTED 0x00000800
#define VER_SUITE_SECURITY_APPLIANCE 0x00001000
#define VER_SUITE_STORAGE_SERVER 0x00002000
#define VER_SUITE_COMPUTE_SERVER 0x00004000
#define VER_SUITE_WH_SERVER 0x00008000

// VerifyVersionInfoW type bits.
#define VER_MINORVERSION 0x0000001
#define VER_MAJORVERSION 0x0000002
#define VER_BUILDNUMBER 0x0000004
#define VER_PLATFORMID 0x0000008
#define VER_SERVICEPACKMINOR 0x0000010
#define VER_SERVICEPACKMAJOR 0x0000020
#define VER_SUITENAME 0x0000040
#define VER_PRODUCT_TYPE 0x0000080

// VerSetConditionMask conditions.
#define VER_EQUAL 1
#define VER_GREATER 2
#define VER_GREATER_EQUAL 3
#define VER_LESS 4
#define VER_LESS_EQUAL 5
#define VER_AND 6
#define VER_OR 7
#define VER_CONDITION_MASK 7
#define VER_NUM_BITS_PER_CONDITION_MASK 3

#define VER_SET_CONDITION(m, t, c) ((m) = VerSetConditionMask((m), (t), (c)))

//   +0 dwOSVersionInfoSize +4 dwMajorVersion +8 dwMinorVersion
//   +12 dwBuildNumber +16 dwPlatformId +20 szCSDVersion[128]
typedef struct _OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
} OSVERSIONINFOW, *POSVERSIONINFOW, *LPOSVERSIONINFOW;
static_assert(sizeof(OSVERSIONINFOW) == 276);
static_assert(offsetof(OSVERSIONINFOW, dwPlatformId) == 16);
static_assert(offsetof(OSVERSIONINFOW, szCSDVersion) == 20);

//   OSVERSIONINFOW fields, then +276 wServicePackMajor +278 wServicePackMinor
//   +280 wSuiteMask +282 wProductType +283 wReserved
typedef struct _OSVERSIONINFOEXW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
} OSVERSIONINFOEXW, *POSVERSIONINFOEXW, *LPOSVERSIONINFOEXW;
static_assert(sizeof(OSVERSIONINFOEXW) == 284);
static_assert(offsetof(OSVERSIONINFOEXW, wServicePackMajor) == 276);
static_assert(offsetof(OSVERSIONINFOEXW, wServicePackMinor) == 278);
static_assert(offsetof(OSVERSIONINFOEXW, wSuiteMask) == 280);
static_assert(offsetof(OSVERSIONINFOEXW, wProductType) == 282);
static_assert(offsetof(OSVERSIONINFOEXW, wReserved) == 283);

#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_ARM 5
#define PROCESSOR_ARCHITECTURE_IA64 6
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_ARCHITECTURE_ARM64 12
#define PROCESSOR_ARCHITECTURE_UNKNOWN 0xFFFF
#define PROCESSOR_AMD_X8664 8664

//   +0 wProcessorArchitecture (dwOemId) +2 wReserved +4 dwPageSize
//   +8 lpMinimumApplicationAddress +16 lpMaximumApplicationAddress
//   +24 dwActiveProcessorMask +32 dwNumberOfProcessors +36 dwProcessorType
//   +40 dwAllocationGranularity +44 wProcessorLevel +46 wProcessorRevision
typedef struct _SYSTEM_INFO {
    union {
        DWORD dwOemId;
        struct {
            WORD wProcessorArchitecture;
            WORD wReserved;
        } s;
    } u;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;
static_assert(sizeof(SYSTEM_INFO) == 48);
static_assert(offsetof(SYSTEM_INFO, dwPageSize) == 4);
static_assert(offsetof(SYSTEM_INFO, lpMinimumApplicationAddress) == 8);
static_assert(offsetof(SYSTEM_INFO, dwActiveProcessorMask) == 24);
static_assert(offsetof(SYSTEM_INFO, dwNumberOfProcessors) == 32);
static_assert(offsetof(SYSTEM_INFO, dwAllocationGranularity) == 40);
static_assert(offsetof(SYSTEM_INFO, wProcessorRevision) == 46);

typedef ULONGLONG DWORDLONG;

#define MAX_COMPUTERNAME_LENGTH 15
#define UNLEN 256

#ifdef __cplusplus
extern "C" {
#endif

// Fills an OSVERSIONINFOW or OSVERSIONINFOEXW; dwOSVersionInfoSize must be
// exactly one of the two sizes, else 0 with ERROR_INSUFFICIENT_BUFFER. The
// service pack numbers are read from a CSDVersion of the form
// "Service Pack <major>[.<minor>]".
BOOL GetVersionExW(LPOSVERSIONINFOW lpVersionInformation);
// Sets the 3-bit condition of the most significant type bit in TypeMask.
ULONGLONG VerSetConditionMask(ULONGLONG ConditionMask, DWORD TypeMask, BYTE Condition);
// Compares the machine's version with *lpVersionInformation under the
// conditions of dwlConditionMask. Major, minor and service pack numbers are
// compared as one ordered tuple with the condition of the most significant
// one tested. Answers 0 with ERROR_OLD_WIN_VERSION when the machine does not
// match, ERROR_BAD_ARGUMENTS for an empty type mask or a type without a
// condition.
BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW lpVersionInformation, DWORD dwTypeMask, DWORDLONG dwlConditionMask);

// Folders: on success the length without the terminator; when uSize is too
// small the size needed including the terminator (buffer untouched).
UINT GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize);
UINT GetSystemWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize);
UINT GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize);

// *nSize in characters: on success the length without the terminator; a
// short buffer answers 0 with ERROR_BUFFER_OVERFLOW and the size needed
// including the terminator.
BOOL GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize);
// *pcbBuffer in characters: on success the length with the terminator; a
// short buffer answers 0 with ERROR_INSUFFICIENT_BUFFER and the size needed
// including the terminator.
BOOL GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer);

// A 64-bit machine with the host's processor count and page size.
void GetSystemInfo(LPSYSTEM_INFO lpSystemInfo);
void GetNativeSystemInfo(LPSYSTEM_INFO lpSystemInfo);
// The process is native 64-bit: *Wow64Process is FALSE for the current
// process; another handle answers ERROR_INVALID_HANDLE.
BOOL IsWow64Process(HANDLE hProcess, PBOOL Wow64Process);

#ifdef __cplusplus
}
#endif
