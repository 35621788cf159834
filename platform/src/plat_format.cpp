// The wide formatter: wsprintfW/wvsprintfW and the runtime's swprintf_s,
// _snwprintf, _snwprintf_s, _scwprintf families, over one engine.
//
// The engine reads a WCHAR format and a va_list and counts the whole output,
// storing at most the caller's limit; each export then applies its own
// truncation and termination rules. 8-bit text (%hs, %S, %hc, %C) is
// converted with the ANSI code page of the machine profile. Floating point
// goes through the host's snprintf (only in the runtime's dialect). No state,
// no lock.

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "errhandlingapi.h"
#include "plat_internal.h"
#include "stringapiset.h"
#include "wcrt.h"
#include "winnls.h"
#include "winuser.h"

namespace {

// Which function family's rules apply.
enum class Dialect {
    User,  // wsprintfW: flags - # 0, no '*', no floating point; unknown types copied
    Crt,   // the runtime: flags - + space # 0, '*', floating point; unknown types refused
};

// Counts all output, stores the first `limit` units.
struct Out {
    WCHAR* buf;
    size_t limit;
    // Keeps growing past limit, so after a run it is the length the complete output needs. The
    // exports compare it with their buffer size to detect truncation, and with a limit of 0 the
    // engine only measures.
    size_t count = 0;

    void put(WCHAR c) {
        if (count < limit) buf[count] = c;
        ++count;
    }
    // The loop stops at limit and count then grows by n in one step, so a padding of 2147483647
    // units costs no more than the room left in the buffer.
    void put_n(WCHAR c, size_t n) {
        for (size_t i = count; i < limit && i < count + n; ++i) buf[i] = c;
        count += n;
    }
    void put_str(const WCHAR* s, size_t n) {
        for (size_t i = 0; i < n; ++i) put(s[i]);
    }
};

// One parsed conversion specification. A width of 0 means no padding, so it needs no flag of its
// own. Precision does need hasPrecision, because an explicit 0 and an absent precision give
// different results.
struct Conv {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    bool zero = false;
    size_t width = 0;
    bool hasPrecision = false;
    size_t precision = 0;
};

// The length prefix of a conversion. Default and Long32 both read a 32-bit integer; they differ
// for text, where Long32 forces wide characters on %C and %S.
enum class Size { Default, Char, Short, Long32, Long64, LongDouble, Wide };

// On some ABIs va_list is an array type, which turns into a pointer when passed as a parameter.
// Wrapping it in a struct and passing Args* lets the helpers advance one shared list on any ABI,
// so their reads must follow the order of the format.
struct Args {
    va_list ap;
};

// Pads `body` (with its sign/prefix in `head`) to the field width.
void emit_field(Out* out, const Conv& conv, const std::u16string& head, const std::u16string& body, bool zeroPad) {
    // Zero padding goes between head and body, space padding outside both. For %06d and -42, head
    // is "-", body is "42" and pad is 3, giving "-00042"; without the zero flag it is "   -42".
    // Callers pass zeroPad as false when left is set.
    size_t len = head.size() + body.size();
    size_t pad = conv.width > len ? conv.width - len : 0;
    if (!conv.left && !zeroPad) out->put_n(u' ', pad);
    out->put_str(head.data(), head.size());
    if (!conv.left && zeroPad) out->put_n(u'0', pad);
    out->put_str(body.data(), body.size());
    if (conv.left) out->put_n(u' ', pad);
}

// Digits come out lowest first into tmp and are then copied in reverse. The do loop runs at least
// once, so 0 gives "0" and the result is never empty. 64 slots are enough for a 64-bit value in
// any base from 2 up.
std::u16string to_digits(uint64_t v, unsigned base, bool upper) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char16_t tmp[64];
    size_t n = 0;
    do {
        tmp[n++] = static_cast<char16_t>(set[v % base]);
        v /= base;
    } while (v != 0);
    std::u16string s;
    while (n > 0) s += tmp[--n];
    return s;
}

// Builds the digits first, then the sign or 0x prefix as a separate head, so that precision zeros
// and field zeros both land after the prefix. For %#.3x and 10 the digits "a" become "00a" and the
// output is "0x00a".
void emit_integer(Out* out, Dialect dialect, const Conv& conv, WCHAR type, bool negative, uint64_t magnitude) {
    unsigned base = (type == u'x' || type == u'X') ? 16 : type == u'o' ? 8 : 10;
    std::u16string digits = to_digits(magnitude, base, type == u'X');
    size_t minDigits = 1;
    // The dialects differ on an explicit precision of 0: wsprintfW treats it as 1, while the
    // runtime keeps 0, so that a zero value prints no digits at all.
    if (conv.hasPrecision) minDigits = dialect == Dialect::User && conv.precision == 0 ? 1 : conv.precision;
    if (magnitude == 0 && minDigits == 0) digits.clear();
    if (digits.size() < minDigits) digits.insert(0, minDigits - digits.size(), u'0');
    std::u16string head;
    bool isSigned = type == u'd' || type == u'i';
    if (isSigned) {
        if (negative) head = u"-";
        else if (conv.plus) head = u"+";
        else if (conv.space) head = u" ";
    }
    // A zero value gets no 0x prefix, even with the # flag.
    if (conv.alt && magnitude != 0) {
        if (type == u'x') head += u"0x";
        if (type == u'X') head += u"0X";
    }
    // Runs after the precision zeros are in place, because they may already supply the leading 0:
    // %#o of 8 turns "10" into "010", and %#.3o already has "010" and is left alone. With a
    // precision of 0 and a value of 0 the empty digits become "0".
    if (conv.alt && type == u'o' && (digits.empty() || digits[0] != u'0')) digits.insert(0, 1, u'0');
    // In the runtime's dialect a precision cancels the 0 flag, in wsprintfW it does not: %08.3d of
    // 5 gives "     005" in the first and "00000005" in the second.
    bool zeroPad = conv.zero && !conv.left && !(conv.hasPrecision && dialect == Dialect::Crt);
    emit_field(out, conv, head, digits, zeroPad);
}

// 8-bit text in the ANSI code page as UTF-16. Reads at most maxBytes bytes
// (stopping at a terminator), never splitting a double-byte character.
bool widen_ansi(const char* s, size_t maxBytes, std::u16string* wide) {
    // n counts the bytes to convert. maxBytes is tested before each byte is read, so text without
    // a terminator is fine as long as maxBytes covers it.
    size_t n = 0;
    while (n < maxBytes && s[n] != 0) {
        size_t step = 1;
        if (IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(s[n]))) {
            // A lead byte whose partner lies beyond the limit is dropped: with two double-byte
            // characters and a limit of 3, only the first 2 bytes are converted.
            if (n + 1 >= maxBytes) break;
            // A lead byte directly before the terminator counts as one byte, so the loop still
            // sees the terminator and stops there.
            if (s[n + 1] != 0) step = 2;
        }
        n += step;
    }
    wide->clear();
    // MultiByteToWideChar fails on a length of 0, so empty text has to be answered before the
    // call.
    if (n == 0) return true;
    if (n > static_cast<size_t>(INT_MAX)) return false;
    // The first call asks for the length, the second fills the string. The explicit byte count
    // means that no terminator is converted or counted.
    int cch = MultiByteToWideChar(CP_ACP, 0, s, static_cast<int>(n), nullptr, 0);
    if (cch <= 0) return false;
    wide->resize(static_cast<size_t>(cch));
    return MultiByteToWideChar(CP_ACP, 0, s, static_cast<int>(n), wide->data(), cch) == cch;
}

// Reads an integer argument of the given size as sign and magnitude.
void read_integer(Args* args, Size size, bool isSigned, bool* negative, uint64_t* magnitude) {
    int64_t sv = 0;
    uint64_t uv = 0;
    switch (size) {
        // char and short arguments arrive promoted to int, so they are read as 32 bits and then
        // cut to their own size: %hhd of 200 gives -56, %hhu of 200 gives 200.
        case Size::Char:
            if (isSigned) sv = static_cast<signed char>(va_arg(args->ap, int));
            else uv = static_cast<unsigned char>(va_arg(args->ap, unsigned));
            break;
        case Size::Short:
            if (isSigned) sv = static_cast<short>(va_arg(args->ap, int));
            else uv = static_cast<unsigned short>(va_arg(args->ap, unsigned));
            break;
        case Size::Long64:
            if (isSigned) sv = va_arg(args->ap, long long);
            else uv = va_arg(args->ap, unsigned long long);
            break;
        default:  // int, and LONG, which is 32 bits here
            if (isSigned) sv = va_arg(args->ap, int);
            else uv = va_arg(args->ap, unsigned);
            break;
    }
    // The most negative 64-bit value has no positive counterpart in int64_t, so the negation is
    // done in unsigned arithmetic, where it gives 2^63.
    if (isSigned) {
        *negative = sv < 0;
        *magnitude = sv < 0 ? static_cast<uint64_t>(0) - static_cast<uint64_t>(sv) : static_cast<uint64_t>(sv);
    } else {
        *negative = false;
        *magnitude = uv;
    }
}

// %e %f %g %a through the host formatter (ASCII output); the field width is
// applied here, so a wide field costs no host buffer.
bool emit_float(Out* out, const Conv& conv, Size size, WCHAR type, Args* args) {
    // The longest format built here has 8 characters, such as "%+ #.*La", plus the terminator. The
    // - and 0 flags are left out along with the width, since emit_field does that work.
    char fmt[16];
    size_t k = 0;
    fmt[k++] = '%';
    if (conv.plus) fmt[k++] = '+';
    if (conv.space) fmt[k++] = ' ';
    if (conv.alt) fmt[k++] = '#';
    if (conv.hasPrecision) {
        fmt[k++] = '.';
        fmt[k++] = '*';
    }
    if (size == Size::LongDouble) fmt[k++] = 'L';
    fmt[k++] = static_cast<char>(type);
    fmt[k] = '\0';
    if (conv.precision > static_cast<size_t>(INT_MAX)) return false;
    int precision = static_cast<int>(conv.precision);
    long double ld = 0;
    double d = 0;
    // The argument is taken from the list once and kept in a local, because print runs twice and a
    // second va_arg would consume the next argument.
    if (size == Size::LongDouble) ld = va_arg(args->ap, long double);
    else d = va_arg(args->ap, double);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    auto print = [&](char* buf, size_t cb) {
        if (size == Size::LongDouble)
            return conv.hasPrecision ? std::snprintf(buf, cb, fmt, precision, ld) : std::snprintf(buf, cb, fmt, ld);
        return conv.hasPrecision ? std::snprintf(buf, cb, fmt, precision, d) : std::snprintf(buf, cb, fmt, d);
    };
#pragma GCC diagnostic pop
    // With no buffer, snprintf only answers the length. Its second run needs one more byte for the
    // terminator, which the resize below removes again.
    int len = print(nullptr, 0);
    if (len < 0) return false;
    std::string text(static_cast<size_t>(len) + 1, '\0');
    print(text.data(), text.size());
    text.resize(static_cast<size_t>(len));

    // Sign (and 0x of %a) go before zero padding; infinities and NaNs are
    // padded with spaces.
    size_t headLen = (!text.empty() && (text[0] == '-' || text[0] == '+' || text[0] == ' ')) ? 1 : 0;
    // For %a the "0x" moves into head, so "-0x1.8p+1" splits into "-0x" and "1.8p+1" and zeros go
    // between them. The test for '0' keeps "inf" and "nan" whole.
    if ((type == u'a' || type == u'A') && text.size() >= headLen + 2 && text[headLen] == '0') headLen += 2;
    // A finite number has a digit right after its head, "inf" and "nan" a letter. With %08.2f,
    // -3.14159 becomes "-0003.14", while an infinity is padded with spaces.
    bool finite = headLen < text.size() && text[headLen] >= '0' && text[headLen] <= '9';
    std::u16string head, body;
    for (size_t i = 0; i < text.size(); ++i)
        (i < headLen ? head : body) += static_cast<char16_t>(static_cast<unsigned char>(text[i]));
    emit_field(out, conv, head, body, conv.zero && !conv.left && finite);
    return true;
}

// Reads a decimal count in a format; false when it does not fit an int.
bool read_count(const WCHAR** p, size_t* value) {
    // With no digits at all the count is 0 and the call succeeds, so "%d" has width 0 and "%.d"
    // has precision 0.
    size_t v = 0;
    while (**p >= u'0' && **p <= u'9') {
        v = v * 10 + static_cast<size_t>(**p - u'0');
        // Checked after every digit, so v is at most INT_MAX before the next multiplication and
        // cannot wrap, however long the digit run is.
        if (v > static_cast<size_t>(INT_MAX)) return false;
        ++*p;
    }
    *value = v;
    return true;
}

// Formats `format` into `out`. Answers false for a format the runtime
// refuses (Crt) or 8-bit text that cannot be converted; `out` then holds
// what was formatted before it.
bool format_engine(Dialect dialect, const WCHAR* format, Args* args, Out* out) {
    const bool crt = dialect == Dialect::Crt;
    const WCHAR* p = format;
    while (*p != 0) {
        if (*p != u'%') {
            out->put(*p++);
            continue;
        }
        ++p;
        Conv conv;
        // Flags may come in any order and repeat. A leading 0 is always taken here, so it never
        // becomes part of the width. In the User dialect '+' and ' ' end the loop and reach the
        // type switch as unknown types, so "%+d" prints "+d".
        for (;; ++p) {
            if (*p == u'-') conv.left = true;
            else if (*p == u'#') conv.alt = true;
            else if (*p == u'0') conv.zero = true;
            else if (crt && *p == u'+') conv.plus = true;
            else if (crt && *p == u' ') conv.space = true;
            else break;
        }
        if (crt && *p == u'*') {
            ++p;
            int w = va_arg(args->ap, int);
            // A negative width from the argument means left alignment with its absolute value.
            // INT_MIN cannot be negated in an int, so it becomes INT_MAX.
            if (w < 0) {
                conv.left = true;
                w = w == INT_MIN ? INT_MAX : -w;
            }
            conv.width = static_cast<size_t>(w);
        } else if (!read_count(&p, &conv.width)) {
            return false;
        }
        if (*p == u'.') {
            ++p;
            conv.hasPrecision = true;
            if (crt && *p == u'*') {
                ++p;
                int pr = va_arg(args->ap, int);
                // A negative precision argument counts as no precision given, which is not the
                // same as a precision of 0.
                conv.hasPrecision = pr >= 0;
                conv.precision = pr >= 0 ? static_cast<size_t>(pr) : 0;
            } else if (!read_count(&p, &conv.precision)) {
                return false;
            }
        }
        Size size = Size::Default;
        if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
            size = Size::Long64;
            p += 3;
        } else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2') {
            size = Size::Long32;
            p += 3;
        } else if (*p == u'I' || (crt && (*p == u'z' || *p == u'j' || *p == u't'))) {
            size = Size::Long64;
            ++p;
        } else if (*p == u'h') {
            size = Size::Short;
            ++p;
            if (crt && *p == u'h') {
                size = Size::Char;
                ++p;
            }
        } else if (*p == u'l') {
            size = Size::Long32;
            ++p;
            if (crt && *p == u'l') {
                size = Size::Long64;
                ++p;
            }
        } else if (*p == u'w') {
            size = Size::Wide;
            ++p;
        } else if (crt && *p == u'L') {
            size = Size::LongDouble;
            ++p;
        }

        WCHAR type = *p;
        // p still points at the terminator here. wsprintfW drops the unfinished conversion and
        // ends normally, keeping the text before it.
        if (type == 0) {
            if (crt) return false;  // a lone '%' at the end
            break;
        }
        ++p;
        switch (type) {
            case u'%':
                out->put(u'%');
                break;
            case u'd':
            case u'i':
            case u'u':
            case u'x':
            case u'X':
            case u'o': {
                // No argument is consumed on this path, so in the User dialect "%wd" prints "d"
                // and the next conversion reads the argument.
                if (size == Size::Wide || size == Size::LongDouble) {
                    if (crt) return false;
                    out->put(type);
                    break;
                }
                bool negative = false;
                uint64_t magnitude = 0;
                read_integer(args, size, type == u'd' || type == u'i', &negative, &magnitude);
                emit_integer(out, dialect, conv, type, negative, magnitude);
                break;
            }
            case u'p': {
                uintptr_t v = reinterpret_cast<uintptr_t>(va_arg(args->ap, void*));
                std::u16string digits = to_digits(v, 16, true);
                // A 64-bit pointer has at most 16 hex digits, so the subtraction cannot wrap:
                // 0x1234 prints as 0000000000001234.
                digits.insert(0, 16 - digits.size(), u'0');
                // Only alignment and width are carried over; precision and the other flags have no
                // effect on %p.
                Conv plain;
                plain.left = conv.left;
                plain.width = conv.width;
                emit_field(out, plain, std::u16string(), digits, false);
                break;
            }
            case u'c':
            case u'C': {
                // Lower-case %c is wide and %C is 8-bit by default. An h prefix makes either one
                // 8-bit, l or w makes either one wide; %s and %S follow the same rule.
                bool narrow = size == Size::Short || (type == u'C' && size != Size::Long32 && size != Size::Wide);
                int v = va_arg(args->ap, int);
                std::u16string text;
                if (narrow) {
                    char c = static_cast<char>(v);
                    WCHAR wc = 0;
                    // Zero skips the conversion, since wc already holds the result. The runtime's
                    // dialect then emits it as a real character that counts toward the length.
                    if (c != 0 && MultiByteToWideChar(CP_ACP, 0, &c, 1, &wc, 1) != 1) return false;
                    text.assign(1, wc);
                } else {
                    text.assign(1, static_cast<WCHAR>(v));
                }
                // The break also skips the padding, so %5c with a zero character prints nothing in
                // wsprintfW.
                if (!crt && text.size() == 1 && text[0] == 0) break;  // wsprintf skips a zero character
                emit_field(out, conv, std::u16string(), text, false);
                break;
            }
            case u's':
            case u'S': {
                bool narrow = size == Size::Short || (type == u'S' && size != Size::Long32 && size != Size::Wide);
                size_t limit = conv.hasPrecision ? conv.precision : SIZE_MAX;
                std::u16string text;
                if (narrow) {
                    const char* s = va_arg(args->ap, const char*);
                    // The replacement text goes through the same path as a real string, so
                    // precision and width apply to it: %.3s with a null pointer prints "(nu".
                    if (s == nullptr) s = "(null)";
                    if (!widen_ansi(s, limit, &text)) return false;
                } else {
                    const WCHAR* s = va_arg(args->ap, const WCHAR*);
                    if (s == nullptr) s = u"(null)";
                    // The limit is tested before s[n] is read, so a precision allows an array that
                    // has no terminator.
                    size_t n = 0;
                    while (n < limit && s[n] != 0) ++n;
                    text.assign(s, n);
                }
                // For 8-bit text the precision has so far limited the bytes read; here it limits
                // the UTF-16 units as well.
                if (text.size() > limit) text.resize(limit);
                emit_field(out, conv, std::u16string(), text, false);
                break;
            }
            case u'e':
            case u'E':
            case u'f':
            case u'F':
            case u'g':
            case u'G':
            case u'a':
            case u'A':
                // wsprintfW prints the letter and leaves the argument unread.
                if (!crt) {
                    out->put(type);
                    break;
                }
                if (!emit_float(out, conv, size, type, args)) return false;
                break;
            default:
                // %n and anything unknown: the runtime refuses the format,
                // wsprintf copies the character.
                if (crt) return false;
                out->put(type);
                break;
        }
    }
    return true;
}

// Runs the engine over a copy of `ap`.
bool run(Dialect dialect, const WCHAR* format, va_list ap, WCHAR* buf, size_t limit, size_t* count) {
    Args args;
    // The engine consumes only the copy, so the caller's list stays where it was and the caller
    // still has to end it.
    va_copy(args.ap, ap);
    Out out{buf, limit};
    bool ok = format_engine(dialect, format, &args, &out);
    va_end(args.ap);
    *count = out.count;
    return ok;
}

const size_t kUserLimit = 1024;  // wsprintfW's buffer, terminator included

}  // namespace

// ---------------------------------------------------------------- wsprintfW

extern "C" int wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist) {
    if (lpOut == nullptr || lpFmt == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t count = 0;
    // The result is ignored on purpose of the flow below: even when the engine stops early, count
    // is set and the text formatted so far is terminated and returned.
    run(Dialect::User, lpFmt, arglist, lpOut, kUserLimit - 1, &count);
    // Output of 1500 units stores 1023 and returns 1023; the terminator goes to index 1023, the
    // last of the 1024. The caller's buffer must have room for what is stored.
    size_t stored = count < kUserLimit - 1 ? count : kUserLimit - 1;
    lpOut[stored] = 0;
    return static_cast<int>(stored);
}

extern "C" int wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...) {
    va_list ap;
    va_start(ap, lpFmt);
    int r = wvsprintfW(lpOut, lpFmt, ap);
    va_end(ap);
    return r;
}

// ---------------------------------------------------------------- runtime family

extern "C" int vswprintf_s(WCHAR* buffer, size_t sizeOfBuffer, const WCHAR* format, va_list argptr) {
    if (buffer == nullptr || sizeOfBuffer == 0 || format == nullptr) {
        if (buffer != nullptr && sizeOfBuffer != 0) buffer[0] = 0;
        errno = EINVAL;
        return -1;
    }
    size_t len = 0;
    if (!run(Dialect::Crt, format, argptr, buffer, sizeOfBuffer - 1, &len)) {
        // The engine may already have stored part of the output, so the buffer is reset to an
        // empty string.
        buffer[0] = 0;
        errno = EINVAL;
        return -1;
    }
    // len is the full length even when less was stored. "hello" needs a size of 6; with 5 the
    // caller gets an empty string and ERANGE, never a shortened text.
    if (len + 1 > sizeOfBuffer || len > static_cast<size_t>(INT_MAX)) {
        buffer[0] = 0;
        errno = ERANGE;
        return -1;
    }
    buffer[len] = 0;
    return static_cast<int>(len);
}

extern "C" int swprintf_s(WCHAR* buffer, size_t sizeOfBuffer, const WCHAR* format, ...) {
    va_list ap;
    va_start(ap, format);
    int r = vswprintf_s(buffer, sizeOfBuffer, format, ap);
    va_end(ap);
    return r;
}

extern "C" int _vsnwprintf_s(WCHAR* buffer, size_t sizeOfBuffer, size_t count, const WCHAR* format,
                             va_list argptr) {
    if (buffer == nullptr || sizeOfBuffer == 0 || format == nullptr) {
        if (buffer != nullptr && sizeOfBuffer != 0) buffer[0] = 0;
        errno = EINVAL;
        return -1;
    }
    size_t len = 0;
    // The engine's limit is the buffer size, not count; the terminator written at keep cuts the
    // text to count afterwards.
    if (!run(Dialect::Crt, format, argptr, buffer, sizeOfBuffer - 1, &len)) {
        buffer[0] = 0;
        errno = EINVAL;
        return -1;
    }
    // _TRUNCATE must be handled before count is used as a number. Here the text is cut to fit the
    // buffer, and -1 reports the cut without setting errno.
    if (count == _TRUNCATE) {
        if (len < sizeOfBuffer) {
            buffer[len] = 0;
            return static_cast<int>(len);
        }
        buffer[sizeOfBuffer - 1] = 0;
        return -1;
    }
    // With size 10 and count 3, "hello" leaves "hel" and returns -1. With size 3 and count 4, keep
    // is 4 and does not fit, so the buffer is emptied and errno is ERANGE.
    size_t keep = len <= count ? len : count;
    if (keep + 1 > sizeOfBuffer) {
        buffer[0] = 0;
        errno = ERANGE;
        return -1;
    }
    buffer[keep] = 0;
    if (len > count || len > static_cast<size_t>(INT_MAX)) return -1;
    return static_cast<int>(len);
}

extern "C" int _snwprintf_s(WCHAR* buffer, size_t sizeOfBuffer, size_t count, const WCHAR* format, ...) {
    va_list ap;
    va_start(ap, format);
    int r = _vsnwprintf_s(buffer, sizeOfBuffer, count, format, ap);
    va_end(ap);
    return r;
}

extern "C" int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list argptr) {
    if (format == nullptr || (buffer == nullptr && count != 0)) {
        errno = EINVAL;
        return -1;
    }
    size_t len = 0;
    if (!run(Dialect::Crt, format, argptr, buffer, buffer == nullptr ? 0 : count, &len)) {
        errno = EINVAL;
        return -1;
    }
    if (len > static_cast<size_t>(INT_MAX)) return -1;
    if (buffer == nullptr) return static_cast<int>(len);  // size query
    // A terminator is written only when there is room for it. "hello" with count 5 fills all 5
    // units and returns 5 without one; with count 4 it stores "hell", also without one, and
    // returns -1.
    if (len < count) buffer[len] = 0;
    return len <= count ? static_cast<int>(len) : -1;
}

extern "C" int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
    va_list ap;
    va_start(ap, format);
    int r = _vsnwprintf(buffer, count, format, ap);
    va_end(ap);
    return r;
}

extern "C" int _vscwprintf(const WCHAR* format, va_list argptr) {
    if (format == nullptr) {
        errno = EINVAL;
        return -1;
    }
    size_t len = 0;
    // A limit of 0 means that the null buffer is never written. The result leaves out the
    // terminator, so a caller allocating a buffer has to add one unit.
    if (!run(Dialect::Crt, format, argptr, nullptr, 0, &len) || len > static_cast<size_t>(INT_MAX)) {
        errno = EINVAL;
        return -1;
    }
    return static_cast<int>(len);
}

extern "C" int _scwprintf(const WCHAR* format, ...) {
    va_list ap;
    va_start(ap, format);
    int r = _vscwprintf(format, ap);
    va_end(ap);
    return r;
}
