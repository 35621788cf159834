// Wide string helpers: the lstr*W calls and the C runtime's WCHAR string
// functions (_wtoi and kin, _wcsicmp, the *_s copies).
//
// The runtime functions behave as the Windows runtime in its default "C"
// locale: case folding and digits are ASCII only, white space is ASCII
// white space. The *_s functions report invalid parameters by answering the
// error and setting errno, as if a returning handler were installed. No
// state, no lock.

#include <cerrno>
#include <climits>
#include <cstdint>

#include "plat_internal.h"
#include "wcrt.h"

namespace {

// Returned by the _wcsicmp family for a null argument; it is far outside the range that the
// difference of two 16-bit units can reach.
const int kNlsCmpError = 0x7fffffff;  // _NLSCMPERROR

bool is_space(WCHAR c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

WCHAR ascii_lower(WCHAR c) { return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c + 32) : c; }
WCHAR ascii_upper(WCHAR c) { return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - 32) : c; }

// Letters count on from 10, so u'z' gives 35, the highest digit of base 36. Everything else, the
// terminator included, gives 99, which is above every base and so ends the digit loop in
// parse_number.
int digit_value(WCHAR c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'z') return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
    return 99;
}

// A parsed number: its sign, its magnitude (saturated at UINT64_MAX with
// `overflow`), and where the digits ended (null when there were none).
struct Parsed {
    bool negative = false;
    uint64_t magnitude = 0;
    bool overflow = false;
    const WCHAR* end = nullptr;
};

// White space, sign, optional base prefix, digits. base 0 picks 8/10/16.
Parsed parse_number(const WCHAR* s, int base) {
    Parsed r;
    const WCHAR* p = s;
    while (is_space(*p)) ++p;
    // The sign is consumed whichever it is, but only a minus sets negative. A second sign is not
    // skipped, so "--5" has no digits.
    if (*p == u'-' || *p == u'+') r.negative = *p++ == u'-';
    // The prefix counts only when a hex digit follows it. "0xg" therefore parses as the single
    // digit 0 with end at the x. The tests run left to right and stop at the first mismatch, so
    // nothing past the terminator is read.
    if ((base == 0 || base == 16) && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && digit_value(p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        // The leading 0 is left in place as an octal digit, so a plain "0" still has a digit and a
        // non-null end. "010" gives 8, and "09" gives 0 with end at the 9.
        base = p[0] == u'0' ? 8 : 10;
    }
    const WCHAR* digits = p;
    for (; digit_value(*p) < base; ++p) {
        uint64_t d = static_cast<uint64_t>(digit_value(*p));
        // Tests before multiplying, because the product itself could wrap. In base 10 with
        // magnitude 1844674407370955161, a next digit 5 gives exactly UINT64_MAX and passes, while
        // 6 exceeds the quotient and saturates. The loop keeps running after an overflow so that
        // end still lands behind the last digit.
        if (r.magnitude > (UINT64_MAX - d) / static_cast<uint64_t>(base)) {
            r.overflow = true;
            r.magnitude = UINT64_MAX;
        } else if (!r.overflow) {
            r.magnitude = r.magnitude * static_cast<uint64_t>(base) + d;
        }
    }
    r.end = p != digits ? p : nullptr;
    return r;
}

// The parsed value clamped to [lo, hi]; sets errno ERANGE when clamped.
int64_t clamp_signed(const Parsed& r, int64_t lo, int64_t hi) {
    if (r.end == nullptr) return 0;
    if (r.negative) {
        // The magnitude of lo, computed without negating lo itself, which would overflow for
        // INT64_MIN. For INT_MIN this is 2147483647 + 1 = 2147483648.
        uint64_t limit = static_cast<uint64_t>(-(lo + 1)) + 1;
        if (r.overflow || r.magnitude > limit) {
            errno = ERANGE;
            return lo;
        }
        // A magnitude equal to limit is answered as lo directly: for INT64_MIN it is 2^63, which
        // has no positive int64_t to negate.
        return r.magnitude == limit ? lo : -static_cast<int64_t>(r.magnitude);
    }
    if (r.overflow || r.magnitude > static_cast<uint64_t>(hi)) {
        errno = ERANGE;
        return hi;
    }
    return static_cast<int64_t>(r.magnitude);
}

// Common body of the _wto* functions. Text without digits gives 0 and leaves errno alone; only a
// null string or a clamped value sets it.
int64_t ato_signed(const WCHAR* str, int64_t lo, int64_t hi) {
    if (str == nullptr) {
        errno = EINVAL;
        return 0;
    }
    return clamp_signed(parse_number(str, 10), lo, hi);
}

bool bad_base(int base) { return base < 0 || base == 1 || base > 36; }

// Position of the terminator within size units, or size when there is none.
size_t bounded_length(const WCHAR* s, size_t size) {
    // The index is checked before the unit is read, so a buffer with no terminator is not read
    // past size.
    size_t n = 0;
    while (n < size && s[n] != 0) ++n;
    return n;
}

// Shared body of wcsncpy_s/wcsncat_s once dest[start] is where the copy goes.
errno_t copy_bounded(WCHAR* dest, rsize_t destsz, size_t start, const WCHAR* src, rsize_t count) {
    // Units left from start on, the one for the terminator included. Callers guarantee start <
    // destsz, so this is at least 1.
    size_t avail = destsz - start;
    WCHAR* d = dest + start;
    size_t copied = 0;
    size_t limit = count == _TRUNCATE ? SIZE_MAX : count;
    while (copied < limit && src[copied] != 0 && avail > 0) {
        *d++ = src[copied++];
        --avail;
    }
    // No room is left for the terminator. With dest "abc", destsz 5 and src "xyz", avail starts at
    // 2 and x and y use it up. Under _TRUNCATE the last unit is overwritten and "abcx" stays with
    // STRUNCATE; otherwise the whole of dest is emptied, the text before start included, and
    // ERANGE is answered. A source that fits exactly leaves avail at 1 and does not come here.
    if (avail == 0) {
        if (count == _TRUNCATE) {
            dest[destsz - 1] = 0;
            return STRUNCATE;
        }
        dest[0] = 0;
        errno = ERANGE;
        return ERANGE;
    }
    *d = 0;
    return 0;
}

errno_t change_case(WCHAR* str, size_t size, WCHAR (*fold)(WCHAR)) {
    if (str == nullptr || size == 0) {
        errno = EINVAL;
        return EINVAL;
    }
    size_t n = bounded_length(str, size);
    // No terminator within size: the buffer is emptied before any unit is folded.
    if (n == size) {
        str[0] = 0;
        errno = EINVAL;
        return EINVAL;
    }
    for (size_t i = 0; i < n; ++i) str[i] = fold(str[i]);
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- lstr*W

extern "C" int lstrlenW(LPCWSTR lpString) {
    if (lpString == nullptr) return 0;
    size_t n = 0;
    while (lpString[n] != 0 && n < static_cast<size_t>(INT_MAX)) ++n;
    return static_cast<int>(n);
}

// The loop copies the terminator too and has no bound, so the caller must provide room for the
// whole source plus one unit.
extern "C" LPWSTR lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2) {
    if (lpString1 == nullptr || lpString2 == nullptr) return nullptr;
    size_t i = 0;
    do {
        lpString1[i] = lpString2[i];
    } while (lpString2[i++] != 0);
    return lpString1;
}

// iMaxLength counts the terminator: 4 with "abcdef" stores "abc". With 0 there is no room even for
// a terminator, so the destination is returned untouched.
extern "C" LPWSTR lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength) {
    if (lpString1 == nullptr || lpString2 == nullptr || iMaxLength < 0) return nullptr;
    if (iMaxLength == 0) return lpString1;
    int i = 0;
    for (; i < iMaxLength - 1 && lpString2[i] != 0; ++i) lpString1[i] = lpString2[i];
    lpString1[i] = 0;
    return lpString1;
}

extern "C" LPWSTR lstrcatW(LPWSTR lpString1, LPCWSTR lpString2) {
    if (lpString1 == nullptr || lpString2 == nullptr) return nullptr;
    // The copy starts on the old terminator and brings its own.
    lstrcpyW(lpString1 + lstrlenW(lpString1), lpString2);
    return lpString1;
}

// Compares unit values, so "B" sorts before "a". Null equals null and sorts before every string,
// the empty one included.
extern "C" int lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2) {
    if (lpString1 == nullptr || lpString2 == nullptr) {
        if (lpString1 == lpString2) return 0;
        return lpString1 == nullptr ? -1 : 1;
    }
    for (size_t i = 0;; ++i) {
        if (lpString1[i] != lpString2[i]) return lpString1[i] < lpString2[i] ? -1 : 1;
        if (lpString1[i] == 0) return 0;
    }
}

extern "C" int lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2) {
    if (lpString1 == nullptr || lpString2 == nullptr) {
        if (lpString1 == lpString2) return 0;
        return lpString1 == nullptr ? -1 : 1;
    }
    return PlatCompareNoCase(lpString1, lpString2);
}

// ---------------------------------------------------------------- numbers

extern "C" int _wtoi(const WCHAR* str) { return static_cast<int>(ato_signed(str, INT_MIN, INT_MAX)); }

// Clamped to 32 bits: "3000000000" gives 2147483647 and errno ERANGE.
extern "C" LONG _wtol(const WCHAR* str) {
    return static_cast<LONG>(ato_signed(str, INT32_MIN, INT32_MAX));
}

extern "C" LONGLONG _wtoi64(const WCHAR* str) { return ato_signed(str, INT64_MIN, INT64_MAX); }

extern "C" LONGLONG _wcstoi64(const WCHAR* str, WCHAR** endptr, int base) {
    // Set before any check, so each early return reports that nothing was consumed. It moves only
    // once digits were found, and then also when the value is clamped.
    if (endptr != nullptr) *endptr = const_cast<WCHAR*>(str);
    if (str == nullptr || bad_base(base)) {
        errno = EINVAL;
        return 0;
    }
    Parsed r = parse_number(str, base);
    if (r.end == nullptr) return 0;
    if (endptr != nullptr) *endptr = const_cast<WCHAR*>(r.end);
    return clamp_signed(r, INT64_MIN, INT64_MAX);
}

extern "C" ULONGLONG _wcstoui64(const WCHAR* str, WCHAR** endptr, int base) {
    if (endptr != nullptr) *endptr = const_cast<WCHAR*>(str);
    if (str == nullptr || bad_base(base)) {
        errno = EINVAL;
        return 0;
    }
    Parsed r = parse_number(str, base);
    if (r.end == nullptr) return 0;
    if (endptr != nullptr) *endptr = const_cast<WCHAR*>(r.end);
    if (r.overflow) {
        errno = ERANGE;
        return UINT64_MAX;
    }
    // A minus negates modulo 2^64 and is no range error: "-1" gives UINT64_MAX with errno
    // untouched.
    return r.negative ? static_cast<ULONGLONG>(0) - r.magnitude : r.magnitude;
}

// ---------------------------------------------------------------- comparison

extern "C" int _wcsicmp(const WCHAR* string1, const WCHAR* string2) {
    return _wcsnicmp(string1, string2, SIZE_MAX);
}

// The null check comes before count is looked at, so a null string is an error even for a count of
// 0. The result is the difference of the folded units, not just -1 or 1: "a" against "C" gives 97
// - 99 = -2.
extern "C" int _wcsnicmp(const WCHAR* string1, const WCHAR* string2, size_t count) {
    if (string1 == nullptr || string2 == nullptr) {
        errno = EINVAL;
        return kNlsCmpError;
    }
    for (size_t i = 0; i < count; ++i) {
        int a = ascii_lower(string1[i]);
        int b = ascii_lower(string2[i]);
        if (a != b) return a - b;
        if (a == 0) return 0;
    }
    return 0;
}

// ---------------------------------------------------------------- checked copies

extern "C" errno_t wcscpy_s(WCHAR* dest, rsize_t destsz, const WCHAR* src) {
    if (dest == nullptr || destsz == 0) {
        errno = EINVAL;
        return EINVAL;
    }
    if (src == nullptr) {
        dest[0] = 0;
        errno = EINVAL;
        return EINVAL;
    }
    // SIZE_MAX - 1 means no practical limit while staying distinct from _TRUNCATE, so a source
    // that is too long fails with ERANGE and is not cut short.
    return copy_bounded(dest, destsz, 0, src, SIZE_MAX - 1);
}

extern "C" errno_t wcsncpy_s(WCHAR* dest, rsize_t destsz, const WCHAR* src, rsize_t count) {
    if (count == 0 && dest == nullptr && destsz == 0) return 0;
    if (dest == nullptr || destsz == 0) {
        errno = EINVAL;
        return EINVAL;
    }
    // Comes before the src check: copying nothing is valid with a null src and leaves dest empty.
    if (count == 0) {
        dest[0] = 0;
        return 0;
    }
    if (src == nullptr) {
        dest[0] = 0;
        errno = EINVAL;
        return EINVAL;
    }
    return copy_bounded(dest, destsz, 0, src, count);
}

extern "C" errno_t wcscat_s(WCHAR* dest, rsize_t destsz, const WCHAR* src) {
    return wcsncat_s(dest, destsz, src, SIZE_MAX - 1);
}

extern "C" errno_t wcsncat_s(WCHAR* dest, rsize_t destsz, const WCHAR* src, rsize_t count) {
    if (count == 0 && dest == nullptr && destsz == 0) return 0;
    if (dest == nullptr || destsz == 0) {
        errno = EINVAL;
        return EINVAL;
    }
    // A null src is accepted only with a count of 0; dest must still be terminated within destsz
    // even then.
    if (src == nullptr && count != 0) {
        dest[0] = 0;
        errno = EINVAL;
        return EINVAL;
    }
    size_t start = bounded_length(dest, destsz);
    if (start == destsz) {  // dest is not terminated within its size
        dest[0] = 0;
        errno = EINVAL;
        return EINVAL;
    }
    if (count == 0) return 0;
    errno_t r = copy_bounded(dest, destsz, start, src, count);
    return r;
}

// Answers maxsize when no terminator is found within it.
extern "C" size_t wcsnlen_s(const WCHAR* str, size_t maxsize) {
    return str == nullptr ? 0 : bounded_length(str, maxsize);
}

extern "C" errno_t _wcsupr_s(WCHAR* str, size_t size) { return change_case(str, size, ascii_upper); }

extern "C" errno_t _wcslwr_s(WCHAR* str, size_t size) { return change_case(str, size, ascii_lower); }
