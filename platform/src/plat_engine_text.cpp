// Graphics-engine stand-in: local time and the ANSI code page conversions the
// engine offers drivers. They answer from the machine profile's code pages
// and the machine clock (its fixed time when a test set one), through the
// same converters as WideCharToMultiByte and MultiByteToWideChar.

#include <cstring>

#include "stringapiset.h"
#include "timezoneapi.h"
#include "winddi.h"
#include "winnls.h"

extern "C" void EngQueryLocalTime(PENG_TIME_FIELDS ptf) {
    if (ptf == nullptr) return;
    SYSTEMTIME st{};
    GetLocalTime(&st);
    ptf->usYear = st.wYear;
    ptf->usMonth = st.wMonth;
    ptf->usDay = st.wDay;
    ptf->usHour = st.wHour;
    ptf->usMinute = st.wMinute;
    ptf->usSecond = st.wSecond;
    ptf->usMilliseconds = st.wMilliseconds;
    ptf->usWeekday = st.wDayOfWeek;
}

extern "C" void EngGetCurrentCodePage(PUSHORT OemCodePage, PUSHORT AnsiCodePage) {
    if (OemCodePage != nullptr) *OemCodePage = static_cast<USHORT>(GetOEMCP());
    if (AnsiCodePage != nullptr) *AnsiCodePage = static_cast<USHORT>(GetACP());
}

extern "C" void EngUnicodeToMultiByteN(LPSTR MultiByteString, ULONG MaxBytesInMultiByteString,
                                       PULONG BytesInMultiByteString, LPCWSTR UnicodeString,
                                       ULONG BytesInUnicodeString) {
    ULONG written = 0;
    const ULONG units = BytesInUnicodeString / 2;
    for (ULONG i = 0; MultiByteString != nullptr && UnicodeString != nullptr && i < units; ++i) {
        // One character at a time, so that a character whose bytes do not
        // all fit is left out whole.
        char bytes[4];
        const int n = WideCharToMultiByte(CP_ACP, 0, UnicodeString + i, 1, bytes, sizeof bytes, nullptr, nullptr);
        if (n <= 0 || written + static_cast<ULONG>(n) > MaxBytesInMultiByteString) break;
        std::memcpy(MultiByteString + written, bytes, static_cast<size_t>(n));
        written += static_cast<ULONG>(n);
    }
    if (BytesInMultiByteString != nullptr) *BytesInMultiByteString = written;
}

extern "C" void EngMultiByteToUnicodeN(LPWSTR UnicodeString, ULONG MaxBytesInUnicodeString,
                                       PULONG BytesInUnicodeString, LPCSTR MultiByteString,
                                       ULONG BytesInMultiByteString) {
    ULONG written = 0;
    if (UnicodeString != nullptr && MultiByteString != nullptr && BytesInMultiByteString > 0 &&
        MaxBytesInUnicodeString >= 2) {
        const int need = MultiByteToWideChar(CP_ACP, 0, MultiByteString, static_cast<int>(BytesInMultiByteString),
                                             nullptr, 0);
        if (need > 0) {
            WCHAR* all = new WCHAR[static_cast<size_t>(need)];
            const int n = MultiByteToWideChar(CP_ACP, 0, MultiByteString, static_cast<int>(BytesInMultiByteString),
                                              all, need);
            ULONG units = n > 0 ? static_cast<ULONG>(n) : 0;
            if (units > MaxBytesInUnicodeString / 2) units = MaxBytesInUnicodeString / 2;
            std::memcpy(UnicodeString, all, units * sizeof(WCHAR));
            written = units * 2;
            delete[] all;
        }
    }
    if (BytesInUnicodeString != nullptr) *BytesInUnicodeString = written;
}
