// Basic Windows types, handles and small records (LLP64 widths).
//
// Every record whose layout the platform publishes is fixed here with
// static_asserts on its size and field offsets. Little-endian is assumed.
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian only");
// The offsets asserted below count on 8-byte pointers: with 4-byte ones, hEvent in OVERLAPPED
// would not land at +24.
static_assert(sizeof(void*) == 8, "64-bit only");

#define WINAPI
#define CALLBACK
#define APIENTRY
#define CONST const
#define VOID void
#define MAX_PATH 260

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// Four bytes wide and signed, where BOOLEAN is one byte, so the two can't be swapped in a record.
// Any nonzero value counts as true, so test against FALSE rather than for equality with TRUE.
typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint8_t BOOLEAN;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;        // LLP64: LONG is 32 bits
typedef uint32_t ULONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORD64;
// The _PTR integers are as wide as a pointer. A pointer or handle passed through LONG or DWORD
// instead would lose its upper 32 bits.
typedef int64_t LONG_PTR;
typedef uint64_t ULONG_PTR;
typedef int64_t INT_PTR;
typedef uint64_t UINT_PTR;
typedef ULONG_PTR DWORD_PTR;
typedef ULONG_PTR SIZE_T;
typedef LONG_PTR SSIZE_T;
typedef char CHAR;
typedef unsigned char UCHAR;
// Two bytes on every host, unlike wchar_t, so text fields keep their published size. L"..."
// literals are not of this type; use u"..." or TEXT.
typedef char16_t WCHAR;
// A wide literal of the build's character type: TEXT("...") is a WCHAR
// string, TEXT('x') a WCHAR (the stand-in is always the Unicode build).
#define __TEXT(quote) u##quote
// The extra step lets a macro argument expand before u is pasted on. With NAME defined as "x",
// TEXT(NAME) gives u"x"; pasting directly would give the token uNAME.
#define TEXT(quote) __TEXT(quote)
typedef float FLOAT;
typedef DWORD LCID;
typedef WORD LANGID;
typedef DWORD COLORREF;
typedef WORD ATOM;
typedef LONG HRESULT;

typedef void* LPVOID;
typedef const void* LPCVOID;
typedef void* PVOID;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* PWSTR;
typedef const WCHAR* PCWSTR;
typedef BYTE* PBYTE;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef DWORD* PDWORD;
typedef LONG* PLONG;
typedef LONG* LPLONG;
typedef BOOL* LPBOOL;
typedef WORD* LPWORD;

typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

typedef void* HANDLE;
typedef HANDLE* PHANDLE;
// A separate tag struct for each handle kind makes the compiler reject, say, an HWND passed as an
// HDC. Kinds declared as plain HANDLE get no such check.
struct HINSTANCE__ { int unused; };
typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
struct HKEY__ { int unused; };
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;
struct HWND__ { int unused; };
typedef HWND__* HWND;
struct HDC__ { int unused; };
typedef HDC__* HDC;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
typedef HANDLE HRSRC;
typedef INT_PTR (*FARPROC)();

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// All bits set, so a null test does not catch it.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

#define MAKEWORD(a, b) ((WORD)(((BYTE)((DWORD_PTR)(a) & 0xff)) | ((WORD)((BYTE)((DWORD_PTR)(b) & 0xff))) << 8))
// The high half is widened to DWORD before the shift. MAKELONG(0x5678, 0x1234) is 0x12345678; a
// high half of 0x8000 or more gives a negative LONG.
#define MAKELONG(a, b) ((LONG)(((WORD)((DWORD_PTR)(a) & 0xffff)) | ((DWORD)((WORD)((DWORD_PTR)(b) & 0xffff))) << 16))
#define LOWORD(l) ((WORD)((DWORD_PTR)(l) & 0xffff))
// The cast drops whatever lies above bit 31. The result is unsigned, so a packed negative
// coordinate must be cast to SHORT.
#define HIWORD(l) ((WORD)((DWORD_PTR)(l) >> 16))
#define LOBYTE(w) ((BYTE)((DWORD_PTR)(w) & 0xff))
#define HIBYTE(w) ((BYTE)((DWORD_PTR)(w) >> 8))
// Primary language in the low 10 bits, sublanguage above: MAKELANGID(0x09, 0x01) is 0x0409.
// Neither part is masked, so p must stay within 0x3ff and s within 0x3f.
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
#define PRIMARYLANGID(lgid) ((WORD)(lgid) & 0x3ff)
#define SUBLANGID(lgid) ((WORD)(lgid) >> 10)
// Sort id in the high word, language id in the low word, which LANGIDFROMLCID takes back by
// truncation.
#define MAKELCID(lgid, srtid) ((DWORD)((((DWORD)((WORD)(srtid))) << 16) | ((DWORD)((WORD)(lgid)))))
#define LANGIDFROMLCID(lcid) ((WORD)(lcid))

// FILETIME: 100-ns intervals since 1601-01-01 (UTC), as two 32-bit halves.
//   +0 dwLowDateTime, +4 dwHighDateTime
typedef struct _FILETIME {
    // Aligned to 4 bytes only, so build the 64-bit value by shifting the high half rather than
    // through a cast pointer.
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;
static_assert(sizeof(FILETIME) == 8);
static_assert(offsetof(FILETIME, dwHighDateTime) == 4);

//   +0 wYear +2 wMonth +4 wDayOfWeek +6 wDay +8 wHour +10 wMinute +12 wSecond +14 wMilliseconds
typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;
static_assert(sizeof(SYSTEMTIME) == 16);
static_assert(offsetof(SYSTEMTIME, wDay) == 6);
static_assert(offsetof(SYSTEMTIME, wMilliseconds) == 14);

typedef union _LARGE_INTEGER {
    // The low half comes first to match little-endian QuadPart: -1 reads as LowPart 0xFFFFFFFF and
    // HighPart -1.
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;
static_assert(sizeof(LARGE_INTEGER) == 8);

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *PPOINT, *LPPOINT;
typedef struct _POINTL {
    LONG x;
    LONG y;
} POINTL, *PPOINTL;
typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE, *PSIZE, *LPSIZE, SIZEL, *PSIZEL;
typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *PRECT, *LPRECT;
// Same layout as RECT but a distinct type, so pointers to the two need a cast; SIZE and SIZEL are
// one type.
typedef struct _RECTL {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECTL, *PRECTL;
static_assert(sizeof(POINTL) == 8 && sizeof(SIZEL) == 8);
static_assert(sizeof(RECTL) == 16 && offsetof(RECTL, bottom) == 12);

//   +0 nLength +8 lpSecurityDescriptor +16 bInheritHandle
typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    // Pointer alignment leaves 4 unused bytes before this field, and 4 more follow bInheritHandle
    // to reach 24.
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;
static_assert(sizeof(SECURITY_ATTRIBUTES) == 24);
static_assert(offsetof(SECURITY_ATTRIBUTES, lpSecurityDescriptor) == 8);
static_assert(offsetof(SECURITY_ATTRIBUTES, bInheritHandle) == 16);

//   +0 Internal +8 InternalHigh +16 Offset +20 OffsetHigh +24 hEvent
typedef struct _OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    // A 64-bit file position in halves: 0x100000010 is Offset 0x10 and OffsetHigh 1.
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;
static_assert(sizeof(OVERLAPPED) == 32);
static_assert(offsetof(OVERLAPPED, hEvent) == 24);
