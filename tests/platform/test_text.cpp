// Text services: code page conversions, locale data, the wide string helpers
// and the wide formatter.

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "plat_fixture.h"
#include "plat_test.h"
#include "windows.h"

namespace {

// Checks the platform's text calls against fixed expectations: conversion between bytes and
// UTF-16, locale queries, bounded wide string copies and compares, number parsing and two printf
// dialects. Many tests walk a table, and SCOPED_TRACE names the row that failed. Small helpers
// hide the ask-for-size-then-fill protocol and return plain strings, or an "<error>" marker, so a
// row can be compared in one line. Machine settings such as the code page and locale are shared
// state that later calls read, so a test checks the defaults first and changes a profile value
// afterwards.
class PlatTextCodePage : public PlatTest {};
class PlatTextLocale : public PlatTest {};
class PlatTextFormat : public PlatTest {};

// Asks for the length with a null output, then converts into a string of exactly that size. The
// input size is passed explicitly, so embedded zero bytes are converted and no terminator is added
// to the result. A refused conversion comes back as "<error>", which a caller's comparison then
// reports.
std::u16string to_wide(UINT cp, const std::string& bytes, DWORD flags = 0) {
    int n = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0) return u"<error>";
    std::u16string out(static_cast<size_t>(n), u'\0');
    // The fill must return the same count as the size query. A mismatch is recorded as a failure
    // of the running test, but the string is still returned.
    EXPECT_EQ(MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n), n);
    return out;
}

// The reverse of to_wide, with the same two calls. Both calls receive usedDefault, so the caller
// sees what the filling call left there. It defaults to null because UTF-8 refuses a non-null
// pointer, as the "wc utf8 default" row further down expects.
std::string to_bytes(UINT cp, const std::u16string& text, DWORD flags = 0, BOOL* usedDefault = nullptr,
                     const char* defaultChar = nullptr) {
    int n = WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, defaultChar,
                                usedDefault);
    if (n <= 0) return "<error>";
    std::string out(static_cast<size_t>(n), '\0');
    EXPECT_EQ(WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), out.data(), n,
                                  defaultChar, usedDefault),
              n);
    return out;
}

// ---------------------------------------------------------------- code pages

TEST_F(PlatTextCodePage, SingleBytePagesMapEveryByteAndRoundTrip) {
    struct Case {
        UINT cp;
        unsigned char byte;
        char16_t wide;
    };
    // The bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D of page 1252 map to the control character of the
    // same value and are not refused, even under MB_ERR_INVALID_CHARS. The last two rows go
    // through the CP_ACP and CP_OEMCP aliases and so depend on the default machine pages.
    const Case cases[] = {
        {1252, 0x41, u'A'},     {1252, 0x80, 0x20AC}, {1252, 0x81, 0x0081}, {1252, 0x8D, 0x008D},
        {1252, 0x8F, 0x008F},   {1252, 0x90, 0x0090}, {1252, 0x9D, 0x009D}, {1252, 0x9F, 0x0178},
        {1252, 0xE9, 0x00E9},   {1252, 0xFF, 0x00FF}, {850, 0x82, 0x00E9},  {850, 0xD5, 0x0131},
        {437, 0xE1, 0x00DF},    {437, 0xB0, 0x2591},  {CP_ACP, 0x80, 0x20AC}, {CP_OEMCP, 0x82, 0x00E9},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        std::string b(1, static_cast<char>(cases[i].byte));
        EXPECT_EQ(to_wide(cases[i].cp, b, MB_ERR_INVALID_CHARS), std::u16string(1, cases[i].wide));
    }
    for (UINT cp : {1252u, 850u, 437u}) {
        SCOPED_TRACE(cp);
        std::string all;
        // Puts all 255 non-zero byte values in one string, so a single round trip covers the page.
        // Getting the same bytes back also proves that no two of them decode to the same
        // character.
        for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
        // Starts as TRUE so that the EXPECT_FALSE below can pass only if the conversion wrote the
        // flag.
        BOOL used = TRUE;
        EXPECT_EQ(to_bytes(cp, to_wide(cp, all), WC_NO_BEST_FIT_CHARS, &used), all);
        EXPECT_FALSE(used);
    }
}

TEST_F(PlatTextCodePage, DoubleByteDecoding) {
    struct Case {
        std::string bytes;
        std::u16string wide;  // without MB_ERR_INVALID_CHARS
        bool invalid;         // refused under MB_ERR_INVALID_CHARS
    };
    // Some literals are split, as in "\xFD" "A", because a hex escape takes every hex digit that
    // follows and would swallow the A. The row with a zero byte gives its length explicitly, since
    // construction from a plain literal would stop at the zero.
    const Case cases[] = {
        {"\x82\xA0", u"\u3042", false},           // hiragana A
        {"A\xB1Z", u"A\uFF71Z", false},            // half-width katakana is one byte
        {"\x81\x40\x5C", u"\u3000\\", false},     // ideographic space, then a backslash
        {"\xFA\x40", u"\u2170", false},            // IBM extension
        {"A\x82", u"A\u30FB", true},               // lone lead byte at the end
        {"\x82\x20z", u"\u30FBz", true},           // a lead byte takes any next byte: one default for both
        {"\x81\x7F\x81\xFD" "A", u"\u30FB\u30FBA", true},
        {"\xE0\x0A\x82\xA0", u"\u30FB\u3042", true},
        {"\x85\x40", u"\u30FB", true},             // undefined pair: one default character
        {std::string("\x82\0", 2), std::u16string(u"\u30FB\0", 2), true},  // the terminator survives
        {"\x81\x45", u"\u30FB", false},            // the katakana middle dot itself
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(to_wide(932, cases[i].bytes), cases[i].wide);
        // Each row clears the last error first, so a code left by an earlier row cannot satisfy
        // the check below.
        SetLastError(0);
        int n = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, cases[i].bytes.data(),
                                    static_cast<int>(cases[i].bytes.size()), nullptr, 0);
        // Lenient output alone cannot tell bad input from good here: the undefined pair 85 40 and
        // the valid pair 81 45 both give U+30FB. The strict call separates them, returning 0 for
        // the first and a length of 1 for the second.
        if (cases[i].invalid) {
            EXPECT_EQ(n, 0);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
        } else {
            EXPECT_EQ(n, static_cast<int>(cases[i].wide.size()));
        }
    }
}

// Tries each lead byte with each trail byte from 0x40 to 0xFC, skips pairs the strict decoder
// refuses, and sends the rest through decode, encode and decode again. The characters are
// compared, not the bytes, because several pairs may share one character: FA 54 decodes to U+FFE2,
// which encodes as 81 CA.
TEST_F(PlatTextCodePage, EveryDoubleByteCharacterRoundTrips) {
    int pairs = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        // The loop bounds also span values that are not lead bytes, such as 0xA0 to 0xDF, which
        // are single bytes in page 932.
        if (!IsDBCSLeadByteEx(932, static_cast<BYTE>(lead))) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            WCHAR wc = 0;
            if (MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, in, 2, &wc, 1) != 1) continue;
            ++pairs;
            char out[2] = {};
            BOOL used = TRUE;
            ASSERT_EQ(WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, &wc, 1, out, 2, nullptr, &used), 2)
                << std::hex << lead << " " << trail;
            ASSERT_FALSE(used);
            WCHAR back = 0;
            ASSERT_EQ(MultiByteToWideChar(932, 0, out, 2, &back, 1), 1);
            ASSERT_EQ(back, wc) << std::hex << lead << " " << trail;
        }
    }
    // Refused pairs are skipped without a failure, so a decoder that refused everything would pass
    // the loop. This lower bound on the accepted pairs rules that out.
    EXPECT_GT(pairs, 7000);
}

TEST_F(PlatTextCodePage, DoublyEncodedCharactersUseTheIbmRows) {
    // Each character decodes from every sequence listed and encodes to the first.
    struct Case {
        char16_t wc;
        std::vector<std::string> bytes;
    };
    // Only the first entry of each byte list is position-sensitive, as it is the expected
    // encoding. For U+FFE2 the sequences 81 CA, EE F9 and FA 54 must all decode to it, while
    // encoding must give 81 CA.
    const Case cases[] = {
        {u'\u2170', {"\xFA\x40", "\xEE\xEF"}},              // small roman numeral one
        {u'\u4E28', {"\xFA\x68", "\xED\x4C"}},              // a kanji of the NEC-selected rows
        {u'\uFFE4', {"\xFA\x55", "\xEE\xFA"}},              // full-width broken bar
        {u'\uFF07', {"\xFA\x56", "\xEE\xFB"}},              // full-width apostrophe
        {u'\uFFE2', {"\x81\xCA", "\xEE\xF9", "\xFA\x54"}},  // not sign: the JIS row wins
        {u'\u2160', {"\x87\x54", "\xFA\x4A"}},              // roman numeral one: the NEC row 13 wins
        {u'\u2235', {"\x81\xE6", "\x87\x9A", "\xFA\x5B"}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        for (const std::string& b : cases[i].bytes)
            EXPECT_EQ(to_wide(932, b, MB_ERR_INVALID_CHARS), std::u16string(1, cases[i].wc));
        BOOL used = TRUE;
        // Choosing among duplicate sequences is an exact mapping, not a best fit, so it must work
        // under WC_NO_BEST_FIT_CHARS and leave the default-character flag FALSE.
        EXPECT_EQ(to_bytes(932, std::u16string(1, cases[i].wc), WC_NO_BEST_FIT_CHARS, &used), cases[i].bytes[0]);
        EXPECT_FALSE(used);
    }
}

TEST_F(PlatTextCodePage, EncodingBestFitAndDefaultCharacter) {
    struct Case {
        UINT cp;
        std::u16string text;
        DWORD flags;
        // Null selects the page's own default, which the rows expect to be '?'.
        const char* defaultChar;
        std::string bytes;
        // Reports a default character only, not a best fit. U+0100 on page 1252 becomes 'A' with
        // FALSE, but with WC_NO_BEST_FIT_CHARS it becomes '?' with TRUE.
        BOOL used;
    };
    const Case cases[] = {
        {1252, u"caf\u00E9 \u20AC", 0, nullptr, "caf\xE9 \x80", FALSE},
        {1252, u"\u0100x", 0, nullptr, "Ax", FALSE},                       // best fit drops the macron
        {1252, u"\u0100x", WC_NO_BEST_FIT_CHARS, nullptr, "?x", TRUE},
        {1252, u"\uFF21", 0, nullptr, "A", FALSE},                          // full-width A
        {1252, u"\u0110", 0, nullptr, "\xD0", FALSE},                      // D with stroke fits to Eth
        // Only the page's own best fits: these have none and become the default.
        {1252, u"\u017F", 0, nullptr, "?", TRUE},                           // long s
        {1252, u"\u2460", 0, nullptr, "?", TRUE},                           // circled digit one
        {850, u"\u0110", 0, nullptr, "D", FALSE},
        {437, u"\u00A5\u00A4", 0, nullptr, "\x9D\x0F", FALSE},
        {1252, u"\u3042", 0, "*", "*", TRUE},
        {1252, u"\U0001F600", 0, nullptr, "?", TRUE},                       // a surrogate pair is one character
        {1252, u"\xD800z", 0, nullptr, "?z", TRUE},                         // lone surrogate
        {932, u"\u3042A\uFF71", 0, nullptr, "\x82\xA0" "A\xB1", FALSE},
        {932, u"\u00A5", 0, nullptr, "\x5C", FALSE},                        // yen sign fits to 0x5C
        {932, u"\u00A5", WC_NO_BEST_FIT_CHARS, nullptr, "?", TRUE},
        {932, u"\u00A2\u00E9", 0, nullptr, "\x81\x91" "e", FALSE},
        {932, u"\u301C", 0, nullptr, "?", TRUE},                            // wave dash: no best fit
        {932, u"\u0100", 0, "\x81\x45", "\x81\x45", TRUE},                   // double-byte default character
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // The value 2 is neither TRUE nor FALSE, so a call that leaves the flag alone fails the
        // comparison in either kind of row.
        BOOL used = 2;
        EXPECT_EQ(to_bytes(cases[i].cp, cases[i].text, cases[i].flags, &used, cases[i].defaultChar), cases[i].bytes);
        EXPECT_EQ(used, cases[i].used);
    }
}

TEST_F(PlatTextCodePage, Utf8) {
    // Covers sequences of one, two, three and four bytes. The ten bytes become five UTF-16 units,
    // because the last character needs a surrogate pair.
    EXPECT_EQ(to_wide(CP_UTF8, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), u"A\u00E9\u20AC\U0001F600");
    EXPECT_EQ(to_bytes(CP_UTF8, u"A\u00E9\u20AC\U0001F600"), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // Ill-formed input: one U+FFFD per maximal ill-formed part, or refusal.
    const std::pair<std::string, std::u16string> bad[] = {
        {"a\xC3", u"a\uFFFD"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong
        {"\xE2\x82z", u"\uFFFDz"},                // truncated three-byte sequence
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
    };
    for (size_t i = 0; i < std::size(bad); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(to_wide(CP_UTF8, bad[i].first), bad[i].second);
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bad[i].first.data(),
                                      static_cast<int>(bad[i].first.size()), nullptr, 0),
                  0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    }
    // Without a flag, a lone surrogate is encoded as EF BF BD, the UTF-8 form of U+FFFD. The
    // strict flag below turns the same kind of input into a failure.
    EXPECT_EQ(to_bytes(CP_UTF8, u"\xDC00"), "\xEF\xBF\xBD");
    // Carries its own zero because the call passes -1 and finds the end by the terminator.
    const WCHAR lone[] = {0xD800, 0};
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, -1, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST_F(PlatTextCodePage, SizeProtocol) {
    // -1 counts the terminator; 0 output size asks; one short fails and the
    // double-byte character is never split.
    EXPECT_EQ(MultiByteToWideChar(932, 0, "\x82\xA0" "A", -1, nullptr, 0), 3);
    WCHAR w[3] = {0xAAAA, 0xAAAA, 0xAAAA};
    SetLastError(0);
    // Room for two units is one short, as the terminator counts towards the three needed. The call
    // must fail with 0 rather than return a truncated count.
    EXPECT_EQ(MultiByteToWideChar(932, 0, "\x82\xA0" "A", -1, w, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(MultiByteToWideChar(932, 0, "\x82\xA0" "A", -1, w, 3), 3);
    EXPECT_EQ(std::u16string(w), u"\u3042A");

    // One byte for 'A', two for U+3042 and one for the terminator.
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"A\u3042", -1, nullptr, 0, nullptr, nullptr), 4);
    char b[4] = {'#', '#', '#', '#'};
    // An explicit length of 2 leaves out the terminator, so three bytes are needed. The two
    // available would hold 'A' and only half of U+3042, so the call fails, and the '#' at b[2]
    // shows that it stayed inside the given size.
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"A\u3042", 2, b, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(b[2], '#');
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"A\u3042", -1, b, 4, nullptr, nullptr), 4);
    EXPECT_STREQ(b, "A\x82\xA0");
}

TEST_F(PlatTextCodePage, ParameterAndFlagErrors) {
    WCHAR w[8];
    char b[8];
    BOOL used = FALSE;
    // Each row is evaluated in order (braced lists are sequenced): result, then its error.
    auto mb = [&](UINT cp, DWORD flags, const char* s, int cb, WCHAR* out, int cch) {
        SetLastError(0);
        return MultiByteToWideChar(cp, flags, s, cb, out, cch);
    };
    auto wc = [&](UINT cp, DWORD flags, const WCHAR* s, int cch, char* out, int cb, const char* def, BOOL* u) {
        SetLastError(0);
        return WideCharToMultiByte(cp, flags, s, cch, out, cb, def, u);
    };
    // The calls run while the table is being built, and the loop further down only compares the
    // stored results. The GetLastError in a row must stay directly after its call, because the
    // next row overwrites the code.
    const std::pair<const char*, std::pair<int, DWORD>> cases[] = {
        {"null input", {mb(1252, 0, nullptr, 3, w, 8), GetLastError()}},
        {"empty input", {mb(1252, 0, "x", 0, w, 8), GetLastError()}},
        {"count below -1", {mb(1252, 0, "x", -2, w, 8), GetLastError()}},
        {"negative output", {mb(1252, 0, "x", 1, w, -1), GetLastError()}},
        {"null output", {mb(1252, 0, "x", 1, nullptr, 4), GetLastError()}},
        {"unknown page", {mb(1250, 0, "x", 1, w, 8), GetLastError()}},
        {"unknown flag", {mb(1252, 0x100, "x", 1, w, 8), GetLastError()}},
        {"utf8 flag", {mb(CP_UTF8, MB_PRECOMPOSED, "x", 1, w, 8), GetLastError()}},
        {"both compositions", {mb(1252, MB_PRECOMPOSED | MB_COMPOSITE, "x", 1, w, 8), GetLastError()}},
        {"composite", {mb(1252, MB_COMPOSITE, "x", 1, w, 8), GetLastError()}},
        {"wc unknown page", {wc(20127, 0, u"x", 1, b, 8, nullptr, nullptr), GetLastError()}},
        {"wc utf8 default", {wc(CP_UTF8, 0, u"x", 1, b, 8, nullptr, &used), GetLastError()}},
        {"wc strict on 1252", {wc(1252, WC_ERR_INVALID_CHARS, u"x", 1, b, 8, nullptr, nullptr), GetLastError()}},
        {"wc composite check", {wc(1252, WC_COMPOSITECHECK, u"x", 1, b, 8, nullptr, nullptr), GetLastError()}},
        {"wc null output", {wc(1252, 0, u"x", 1, nullptr, 8, nullptr, nullptr), GetLastError()}},
    };
    // Matched to the rows above by index, so a new row needs an entry at the same position. Bad
    // pointers, counts and pages give an invalid parameter, and unknown or conflicting flags give
    // invalid flags. MB_COMPOSITE alone and WC_COMPOSITECHECK are recognised but answered as not
    // supported.
    const DWORD expected[] = {
        ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER,
        ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER, ERROR_INVALID_FLAGS,     ERROR_INVALID_FLAGS,
        ERROR_INVALID_FLAGS,     ERROR_NOT_SUPPORTED,     ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER,
        ERROR_INVALID_FLAGS,     ERROR_NOT_SUPPORTED,     ERROR_INVALID_PARAMETER,
    };
    // Stops the build when a row is added to only one of the two arrays. It cannot notice rows in
    // a different order.
    static_assert(std::size(cases) == std::size(expected));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].first);
        EXPECT_EQ(cases[i].second.first, 0);
        EXPECT_EQ(cases[i].second.second, expected[i]);
    }
}

TEST_F(PlatTextCodePage, MachineCodePagesFollowTheProfile) {
    // These checks need the default settings, so they come before the profile is changed below.
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_EQ(GetOEMCP(), 437u);  // an en-US machine
    EXPECT_EQ(to_wide(CP_OEMCP, "\x9D"), u"\u00A5");
    EXPECT_FALSE(IsDBCSLeadByte(0x82));
    // The new value must be visible to the very next call, both in GetACP and in conversions that
    // name the page only through an alias.
    ASSERT_TRUE(PlatSetProfileValue("CodePage", "932"));
    ASSERT_TRUE(PlatSetProfileValue("OEMCodePage", "850"));
    EXPECT_EQ(GetACP(), 932u);
    EXPECT_EQ(GetOEMCP(), 850u);
    EXPECT_TRUE(IsDBCSLeadByte(0x82));
    EXPECT_EQ(to_wide(CP_ACP, "\x82\xA0"), u"\u3042");
    EXPECT_EQ(to_wide(CP_THREAD_ACP, "\x82\xA0"), u"\u3042");
    // The same byte 0x9D gave the yen sign under page 437 earlier. Its new meaning under 850 shows
    // that the alias follows the setting and is not fixed at first use.
    EXPECT_EQ(to_wide(CP_OEMCP, "\x9D"), u"\u00D8");

    struct Case {
        UINT cp;
        BYTE b;
        BOOL lead;
    };
    // The 932 rows sit on both edges of the two lead-byte ranges, 0x81 to 0x9F and 0xE0 to 0xFC.
    // 0xC3 does start a two-byte UTF-8 sequence, but UTF-8 is not a double-byte page, so the
    // answer is FALSE.
    const Case cases[] = {
        {932, 0x80, FALSE}, {932, 0x81, TRUE},  {932, 0x9F, TRUE},  {932, 0xA0, FALSE}, {932, 0xDF, FALSE},
        {932, 0xE0, TRUE},  {932, 0xFC, TRUE},  {932, 0xFD, FALSE}, {1252, 0x82, FALSE}, {CP_UTF8, 0xC3, FALSE},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(IsDBCSLeadByteEx(cases[i].cp, cases[i].b), cases[i].lead);
    }
    // FALSE means either "not a lead byte" or "unknown page". Only the last error tells them
    // apart, hence the reset before the call.
    SetLastError(0);
    EXPECT_FALSE(IsDBCSLeadByteEx(12345, 0x82));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// ---------------------------------------------------------------- locale

std::u16string locale_text(LCID lcid, LCTYPE type) {
    WCHAR buf[64];
    int n = GetLocaleInfoW(lcid, type, buf, 64);
    return n > 0 ? std::u16string(buf, static_cast<size_t>(n - 1)) : u"<error>";
}

TEST_F(PlatTextLocale, MachineLocaleAndLocaleData) {
    EXPECT_EQ(GetUserDefaultLCID(), 1033u);
    EXPECT_EQ(GetSystemDefaultLangID(), 0x409);
    struct Case {
        LCID lcid;
        LCTYPE type;
        const char16_t* text;
    };
    // The numeric items come back as text in differing bases: LOCALE_ILANGUAGE gives "0409", the
    // hex form of 1033, while LOCALE_ICOUNTRY gives decimal digits. The LOCALE_USER_DEFAULT row
    // relies on the machine still being en-US, so the table must run before the profile changes
    // below.
    const Case cases[] = {
        {1033, LOCALE_SISO639LANGNAME, u"en"},       {1041, LOCALE_SISO3166CTRYNAME, u"JP"},
        {1031, LOCALE_SENGLANGUAGE, u"German"},      {1036, LOCALE_IDEFAULTANSICODEPAGE, u"1252"},
        {1041, LOCALE_IDEFAULTANSICODEPAGE, u"932"}, {2057, LOCALE_ICOUNTRY, u"44"},
        {2057, LOCALE_SENGCOUNTRY, u"United Kingdom"}, {1033, LOCALE_ILANGUAGE, u"0409"},
        {LOCALE_USER_DEFAULT, LOCALE_SNAME, u"en-US"}, {1031, LOCALE_SDECIMAL, u","},
        {1041, LOCALE_IDEFAULTCODEPAGE, u"932"},     {1033, LOCALE_IMEASURE, u"1"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(locale_text(cases[i].lcid, cases[i].type), cases[i].text);
    }

    // From here on 1041 is the user's own locale, which decides the lookups that follow. The
    // country 49 differs from the 81 of the locale data, so the results show which source
    // answered.
    ASSERT_TRUE(PlatSetProfileValue("LCID", "1041"));
    ASSERT_TRUE(PlatSetProfileValue("Country", "49"));
    EXPECT_EQ(GetThreadLocale(), 1041u);
    EXPECT_EQ(GetUserDefaultLangID(), 0x411);
    EXPECT_EQ(locale_text(LOCALE_USER_DEFAULT, LOCALE_SENGLANGUAGE), u"Japanese");
    // The user's country setting overrides the locale's own, unless refused.
    EXPECT_EQ(locale_text(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY), u"49");
    // The override also applies when the user's locale is named by its number, not just through
    // LOCALE_USER_DEFAULT. Locale 1033 is no longer the user's, so it keeps its own country, 1.
    EXPECT_EQ(locale_text(1041, LOCALE_ICOUNTRY), u"49");
    EXPECT_EQ(locale_text(1041, LOCALE_ICOUNTRY | LOCALE_NOUSEROVERRIDE), u"81");
    EXPECT_EQ(locale_text(1033, LOCALE_ICOUNTRY), u"1");

    // A locale the stand-in's table does not list still answers the user's
    // country, the machine's setting.
    const struct {
        const char* lcid;
        const char* country;
        const char16_t* text;
    } machines[] = {{"2058", "52", u"52"}, {"7177", "27", u"27"}, {"3073", "20", u"20"}};
    // Each row sets both profile values, so nothing carries over from the row before. The country
    // is asked for once by explicit number and once through the alias, and both must agree.
    for (size_t i = 0; i < std::size(machines); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(PlatSetProfileValue("LCID", machines[i].lcid));
        ASSERT_TRUE(PlatSetProfileValue("Country", machines[i].country));
        EXPECT_EQ(locale_text(GetUserDefaultLCID(), LOCALE_ICOUNTRY), machines[i].text);
        EXPECT_EQ(locale_text(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY), machines[i].text);
    }
}

TEST_F(PlatTextLocale, SizeProtocolAndNumbers) {
    EXPECT_EQ(GetLocaleInfoW(1033, LOCALE_SISO639LANGNAME, nullptr, 0), 3);
    WCHAR buf[4] = {u'#', u'#', u'#', u'#'};
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoW(1033, LOCALE_SISO639LANGNAME, buf, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(GetLocaleInfoW(1033, LOCALE_SISO639LANGNAME, buf, 3), 3);
    EXPECT_EQ(std::u16string(buf), u"en");

    DWORD number = 0;
    // With LOCALE_RETURN_NUMBER the result is a DWORD, but sizes are still counted in WCHARs. Four
    // bytes make 2, which is also the size passed when the number is fetched.
    EXPECT_EQ(GetLocaleInfoW(1041, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER, nullptr, 0), 2);
    EXPECT_EQ(GetLocaleInfoW(1041, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                             reinterpret_cast<LPWSTR>(&number), 2),
              2);
    EXPECT_EQ(number, 932u);
    EXPECT_EQ(GetLocaleInfoW(1031, LOCALE_ILANGUAGE | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&number), 2),
              2);
    // The item's text is hex digits, and the number form must read them as hex: 0x407 is 1031, the
    // locale that was asked for.
    EXPECT_EQ(number, 0x407u);

    struct Call {
        LCID lcid;
        LCTYPE type;
        WCHAR* out;
        int cch;
        DWORD error;
    };
    // Covers a number requested from an item that is plain text, an unknown item, an unknown
    // locale, a null buffer with a non-zero size and a negative size. The first two count as bad
    // flags, the others as bad parameters.
    const Call calls[] = {
        {1033, LOCALE_SENGLANGUAGE | LOCALE_RETURN_NUMBER, buf, 4, ERROR_INVALID_FLAGS},
        {1033, 0x7777, buf, 4, ERROR_INVALID_FLAGS},
        {0x0999, LOCALE_SENGLANGUAGE, buf, 4, ERROR_INVALID_PARAMETER},
        {1033, LOCALE_SENGLANGUAGE, nullptr, 4, ERROR_INVALID_PARAMETER},
        {1033, LOCALE_SENGLANGUAGE, buf, -1, ERROR_INVALID_PARAMETER},
    };
    for (size_t i = 0; i < std::size(calls); ++i) {
        SCOPED_TRACE(i);
        SetLastError(0);
        EXPECT_EQ(GetLocaleInfoW(calls[i].lcid, calls[i].type, calls[i].out, calls[i].cch), 0);
        EXPECT_EQ(GetLastError(), calls[i].error);
    }
}

TEST_F(PlatTextLocale, CharsetInfoAndOrdinalCompare) {
    struct Case {
        DWORD src;
        DWORD flags;
        UINT charset;
        UINT acp;
        DWORD fsCsb;
    };
    const Case cases[] = {
        {932, TCI_SRCCODEPAGE, SHIFTJIS_CHARSET, 932, 0x00020000},
        {1252, TCI_SRCCODEPAGE, ANSI_CHARSET, 1252, 0x00000001},
        {SHIFTJIS_CHARSET, TCI_SRCCHARSET, SHIFTJIS_CHARSET, 932, 0x00020000},
        {1041, TCI_SRCLOCALE, SHIFTJIS_CHARSET, 932, 0x00020000},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        CHARSETINFO info;
        // Filling with 0xEE makes the check for a zero fsUsb meaningful, as the call has to write
        // that field itself.
        std::memset(&info, 0xEE, sizeof info);
        // For these source kinds the pointer argument carries the value itself, a code page,
        // charset or locale number, and is not dereferenced. The cast through UINT_PTR widens it
        // to pointer size first.
        ASSERT_TRUE(TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<UINT_PTR>(cases[i].src)), &info,
                                         cases[i].flags));
        EXPECT_EQ(info.ciCharset, cases[i].charset);
        EXPECT_EQ(info.ciACP, cases[i].acp);
        EXPECT_EQ(info.fs.fsCsb[0], cases[i].fsCsb);
        EXPECT_EQ(info.fs.fsUsb[0], 0u);
    }
    // Here the argument is a real pointer, to a pair of code page bit masks. Bit 2 (0x4) stands
    // for the Cyrillic page 1251.
    DWORD sig[2] = {0x00000004, 0};
    CHARSETINFO info{};
    ASSERT_TRUE(TranslateCharsetInfo(sig, &info, TCI_SRCFONTSIG));
    EXPECT_EQ(info.ciACP, 1251u);
    EXPECT_FALSE(TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<UINT_PTR>(12345)), &info, TCI_SRCCODEPAGE));

    struct Cmp {
        const char16_t* a;
        int cchA;
        const char16_t* b;
        int cchB;
        BOOL ignoreCase;
        int result;
    };
    // Ordinal comparison goes by code unit, so 'a' (0x61) sorts above 'A' (0x41). With explicit
    // counts of 3, the differing fourth characters are not looked at. Case folding reaches beyond
    // ASCII here, as the accented pair shows.
    const Cmp cmps[] = {
        {u"abc", -1, u"abc", -1, FALSE, CSTR_EQUAL},      {u"abc", -1, u"ABC", -1, FALSE, CSTR_GREATER_THAN},
        {u"abc", -1, u"ABC", -1, TRUE, CSTR_EQUAL},       {u"ab", -1, u"abc", -1, FALSE, CSTR_LESS_THAN},
        {u"abcX", 3, u"abcY", 3, FALSE, CSTR_EQUAL},      {u"\u00E9", -1, u"\u00C9", -1, TRUE, CSTR_EQUAL},
        {u"_", -1, u"a", -1, TRUE, CSTR_GREATER_THAN},    // folds to upper case: '_' > 'A'
    };
    for (size_t i = 0; i < std::size(cmps); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(CompareStringOrdinal(cmps[i].a, cmps[i].cchA, cmps[i].b, cmps[i].cchB, cmps[i].ignoreCase),
                  cmps[i].result);
    }
    // Success gives one of the CSTR_ values, which are non-zero even for "less than", so 0 is free
    // to mean failure.
    EXPECT_EQ(CompareStringOrdinal(nullptr, -1, u"a", -1, FALSE), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// ---------------------------------------------------------------- wide strings

TEST(PlatTextWstr, LstrCalls) {
    EXPECT_EQ(lstrlenW(nullptr), 0);
    EXPECT_EQ(lstrlenW(u"abc"), 3);
    // lstrcpynW: iMaxLength counts the terminator and always terminates.
    struct Case {
        int max;
        const char16_t* result;  // null: the buffer is untouched
    };
    // A limit of 3 leaves room for "ab" and the terminator. 6 is an exact fit for the five
    // letters, and 7 must not change the result. With a limit of 0 the call still returns the
    // buffer but writes nothing.
    const Case cases[] = {{0, nullptr}, {1, u""}, {3, u"ab"}, {6, u"abcde"}, {7, u"abcde"}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        WCHAR buf[8];
        for (WCHAR& c : buf) c = u'#';
        ASSERT_EQ(lstrcpynW(buf, u"abcde", cases[i].max), buf);
        if (cases[i].result == nullptr) {
            EXPECT_EQ(buf[0], u'#');
        } else {
            EXPECT_EQ(std::u16string(buf), cases[i].result);
            // Looks at the cell just after the terminator. It must still hold the filler, so the
            // copy does not pad the rest of the buffer as wcsncpy would.
            EXPECT_EQ(buf[std::char_traits<char16_t>::length(cases[i].result) + 1], u'#');
        }
    }
    EXPECT_EQ(lstrcpynW(nullptr, u"x", 4), nullptr);
    WCHAR buf[16];
    EXPECT_EQ(lstrcpyW(buf, u"ab"), buf);
    EXPECT_EQ(lstrcatW(buf, u"cd"), buf);
    EXPECT_EQ(std::u16string(buf), u"abcd");
    EXPECT_EQ(lstrcpyW(buf, nullptr), nullptr);

    struct Cmp {
        const char16_t* a;
        const char16_t* b;
        int exact;
        int noCase;
    };
    // The exact compare goes by code unit: "B" (0x42) is below "a" (0x61), but ignoring case it is
    // above. A null string sorts before "a", and two nulls are equal. Results are matched as
    // exactly -1, 0 or 1, not just by sign.
    const Cmp cmps[] = {
        {u"abc", u"abc", 0, 0},   {u"abc", u"ABD", 1, -1},     {u"B", u"a", -1, 1},
        {u"", u"a", -1, -1},      {nullptr, u"a", -1, -1},     {nullptr, nullptr, 0, 0},
        {u"stra\u00DFe", u"STRA\u00DFE", 1, 0},
    };
    for (size_t i = 0; i < std::size(cmps); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lstrcmpW(cmps[i].a, cmps[i].b), cmps[i].exact);
        EXPECT_EQ(lstrcmpiW(cmps[i].a, cmps[i].b), cmps[i].noCase);
    }
}

TEST(PlatTextWstr, NumberParsing) {
    struct Case {
        const char16_t* text;
        int i;
        LONG l;
        LONGLONG ll;
        bool range;  // _wtoi overflows
    };
    // Parsing skips leading white space, takes an optional sign directly before the digits and
    // stops at the first other character, so "0x10" is 0. Out-of-range values clamp to the limit
    // of the result type: 2147483648 becomes INT_MAX for int and LONG but is exact as a 64-bit
    // value.
    const Case cases[] = {
        {u" -12abc", -12, -12, -12, false},
        {u"", 0, 0, 0, false},
        {u"abc", 0, 0, 0, false},
        {u"\t\n+42", 42, 42, 42, false},
        {u"0x10", 0, 0, 0, false},
        {u"- 5", 0, 0, 0, false},
        {u"2147483647", INT_MAX, INT_MAX, 2147483647LL, false},
        {u"2147483648", INT_MAX, INT_MAX, 2147483648LL, true},
        {u"-2147483649", INT_MIN, INT_MIN, -2147483649LL, true},
        {u"99999999999999999999", INT_MAX, INT_MAX, LLONG_MAX, true},
        {u"-9223372036854775808", INT_MIN, INT_MIN, LLONG_MIN, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // A successful call need not clear errno, so it is reset for each row. It is also checked
        // right after _wtoi, before the other two parsers can set it.
        errno = 0;
        EXPECT_EQ(_wtoi(cases[i].text), cases[i].i);
        EXPECT_EQ(errno == ERANGE, cases[i].range);
        EXPECT_EQ(_wtol(cases[i].text), cases[i].l);
        EXPECT_EQ(_wtoi64(cases[i].text), cases[i].ll);
    }
    errno = 0;
    EXPECT_EQ(_wtoi(nullptr), 0);
    EXPECT_EQ(errno, EINVAL);

    struct Strto {
        const char16_t* text;
        int base;
        LONGLONG value;
        size_t used;
    };
    // The used count starts at the beginning of the text and includes spaces and sign. "  -zz" in
    // base 36 is -(35 * 36 + 35) = -1295 with 5 units used. A "0x" without a digit after it is
    // just the number 0, so parsing ends after one unit. Base 1 is not valid and consumes nothing.
    const Strto strtos[] = {
        {u"0x1fZ", 16, 31, 4}, {u"0x1f", 0, 31, 4}, {u"010", 0, 8, 3},   {u"0x", 16, 0, 1},
        {u"  -zz", 36, -1295, 5}, {u"xyz", 10, 0, 0}, {u"12", 1, 0, 0},
    };
    for (size_t i = 0; i < std::size(strtos); ++i) {
        SCOPED_TRACE(i);
        WCHAR* end = nullptr;
        EXPECT_EQ(_wcstoi64(strtos[i].text, &end, strtos[i].base), strtos[i].value);
        EXPECT_EQ(static_cast<size_t>(end - strtos[i].text), strtos[i].used);
    }
    EXPECT_EQ(_wcstoui64(u"18446744073709551615", nullptr, 10), ULLONG_MAX);
    errno = 0;
    // One above the maximum clamps to the same value that the line before parsed exactly, so only
    // errno shows the overflow.
    EXPECT_EQ(_wcstoui64(u"18446744073709551616", nullptr, 10), ULLONG_MAX);
    EXPECT_EQ(errno, ERANGE);
}

// These runtime compares fold ASCII letters only, and to lower case. That reverses the order of
// '_' and 'A' compared with CompareStringOrdinal, which folds to upper case, and it keeps the two
// accented letters unequal.
TEST(PlatTextWstr, CaseInsensitiveCompareFoldsAsciiLower) {
    EXPECT_EQ(_wcsicmp(u"Hello", u"hELLO"), 0);
    EXPECT_LT(_wcsicmp(u"_", u"A"), 0);  // 'A' folds to 'a' (0x61) > '_' (0x5F)
    EXPECT_NE(_wcsicmp(u"\u00E9", u"\u00C9"), 0);
    EXPECT_EQ(_wcsnicmp(u"abcX", u"ABCY", 3), 0);
    EXPECT_GT(_wcsnicmp(u"abd", u"ABC", 3), 0);
    errno = 0;
    // The error result is a large positive number, which looks like "greater". A caller can
    // recognise it only by the value or by errno.
    EXPECT_EQ(_wcsicmp(nullptr, u"a"), 0x7fffffff);
    EXPECT_EQ(errno, EINVAL);
    WCHAR s[] = u"Mixed \u00E9 Case";
    EXPECT_EQ(_wcsupr_s(s, std::size(s)), 0);
    EXPECT_EQ(std::u16string(s), u"MIXED \u00E9 CASE");
    EXPECT_EQ(_wcslwr_s(s, std::size(s)), 0);
    EXPECT_EQ(std::u16string(s), u"mixed \u00E9 case");
    // No zero lies within the three elements, so the string has no valid end. The call refuses it
    // and empties the buffer by setting its first element to 0.
    WCHAR unterminated[3] = {u'a', u'b', u'c'};
    EXPECT_EQ(_wcsupr_s(unterminated, 3), EINVAL);
    EXPECT_EQ(unterminated[0], 0);
}

TEST(PlatTextWstr, CheckedCopies) {
    struct Case {
        const char* name;
        errno_t (*call)(WCHAR* dest, size_t size);
        size_t size;
        errno_t result;
        const char16_t* text;  // dest afterwards
    };
    // Sizes count the terminator, so "abc" needs 4 and "ab" plus "cd" needs 5. A refused copy
    // leaves an empty string, while _TRUNCATE keeps what fits and reports STRUNCATE: size 4 stores
    // "abc". When everything fits, _TRUNCATE returns 0 like a plain copy.
    const Case cases[] = {
        {"cpy fits", [](WCHAR* d, size_t n) { return wcscpy_s(d, n, u"abc"); }, 4, 0, u"abc"},
        {"cpy one short", [](WCHAR* d, size_t n) { return wcscpy_s(d, n, u"abc"); }, 3, ERANGE, u""},
        {"cpy null src", [](WCHAR* d, size_t n) { return wcscpy_s(d, n, nullptr); }, 4, EINVAL, u""},
        {"ncpy count", [](WCHAR* d, size_t n) { return wcsncpy_s(d, n, u"abcdef", 2); }, 3, 0, u"ab"},
        {"ncpy count no room", [](WCHAR* d, size_t n) { return wcsncpy_s(d, n, u"abcdef", 3); }, 3, ERANGE, u""},
        {"ncpy truncate", [](WCHAR* d, size_t n) { return wcsncpy_s(d, n, u"abcdef", _TRUNCATE); }, 4, STRUNCATE,
         u"abc"},
        {"ncpy truncate fits", [](WCHAR* d, size_t n) { return wcsncpy_s(d, n, u"ab", _TRUNCATE); }, 4, 0, u"ab"},
        {"ncpy zero count", [](WCHAR* d, size_t n) { return wcsncpy_s(d, n, u"ab", 0); }, 4, 0, u""},
        {"cat fits",
         [](WCHAR* d, size_t n) {
             // The loop fills the buffer with '#', so the append rows first need a terminated
             // string to append to.
             wcscpy_s(d, n, u"ab");
             return wcscat_s(d, n, u"cd");
         },
         5, 0, u"abcd"},
        {"cat one short",
         [](WCHAR* d, size_t n) {
             wcscpy_s(d, n, u"ab");
             return wcscat_s(d, n, u"cd");
         },
         4, ERANGE, u""},
        {"ncat truncate",
         [](WCHAR* d, size_t n) {
             wcscpy_s(d, n, u"ab");
             return wcsncat_s(d, n, u"cdef", _TRUNCATE);
         },
         5, STRUNCATE, u"abcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must be larger than the size in any row, because the loop reads buf[c.size] to check for
        // an overrun. The largest size at present is 5.
        WCHAR buf[8];
        for (WCHAR& ch : buf) ch = u'#';
        EXPECT_EQ(c.call(buf, c.size), c.result);
        EXPECT_EQ(std::u16string(buf), c.text);
        EXPECT_EQ(buf[c.size], u'#');  // nothing past the given size
    }
    EXPECT_EQ(wcscpy_s(nullptr, 4, u"a"), EINVAL);
    // Appending has to find the end of the destination first. With no zero in its two elements the
    // call fails and empties it.
    WCHAR unterminated[2] = {u'x', u'y'};
    EXPECT_EQ(wcscat_s(unterminated, 2, u"a"), EINVAL);
    EXPECT_EQ(unterminated[0], 0);
    EXPECT_EQ(wcsnlen_s(u"abcdef", 4), 4u);
    EXPECT_EQ(wcsnlen_s(u"ab", 4), 2u);
    EXPECT_EQ(wcsnlen_s(nullptr, 4), 0u);
}

// ---------------------------------------------------------------- formatter

std::u16string crt(const WCHAR* format, ...) {
    WCHAR buf[512];
    va_list ap;
    va_start(ap, format);
    int n = vswprintf_s(buf, std::size(buf), format, ap);
    va_end(ap);
    return n < 0 ? u"<error>" : std::u16string(buf, static_cast<size_t>(n));
}

// Formats with the wsprintf rules. That call takes no buffer size, so the buffer must hold its
// maximum output of 1023 characters and a terminator.
std::u16string user(const WCHAR* format, ...) {
    WCHAR buf[1024];
    va_list ap;
    va_start(ap, format);
    int n = wvsprintfW(buf, format, ap);
    va_end(ap);
    // The count must equal the length up to the first zero. This would catch a zero character
    // copied into the middle of the output, the case that "%c" with 0 exercises below.
    EXPECT_EQ(static_cast<size_t>(n), std::char_traits<char16_t>::length(buf));
    return std::u16string(buf, static_cast<size_t>(n));
}

TEST_F(PlatTextFormat, RuntimeConversions) {
    // The whole table is formatted here under the default code page, which is why E9 decodes to an
    // accented e. Short sizes cut the argument: 70000 - 65536 = 4464 for %hd and 300 - 256 = 44
    // for %hhd. Pointers print as 16 upper-case digits, so %20p adds four spaces. Zero with
    // precision 0 prints nothing, and infinity is padded with spaces even when zeros are asked
    // for.
    const std::pair<std::u16string, const char16_t*> cases[] = {
        {crt(u"%s|%hs|%ls|%ws|%S", u"w", "n", u"l", u"ws", "S"), u"w|n|l|ws|S"},
        {crt(u"%hs", "caf\xE9"), u"caf\u00E9"},
        {crt(u"[%5s][%-5s][%.2s][%.*s]", u"ab", u"ab", u"abc", 1, u"xyz"), u"[   ab][ab   ][ab][x]"},
        {crt(u"%s|%hs", static_cast<WCHAR*>(nullptr), static_cast<char*>(nullptr)), u"(null)|(null)"},
        {crt(u"%c%hc%lc%C", u'x', 'y', u'\u00E9', 'z'), u"xy\u00E9z"},
        {crt(u"[%5d][%-5d][%05d][%+d][% d][%.3d]", 42, 42, -42, 7, 7, 5), u"[   42][42   ][-0042][+7][ 7][005]"},
        {crt(u"[%x][%X][%#x][%#X][%#o][%o][%#x]", 255u, 255u, 255u, 255u, 8u, 8u, 0u),
         u"[ff][FF][0xff][0XFF][010][10][0]"},
        {crt(u"%ld|%lu|%li", static_cast<LONG>(-5), static_cast<ULONG>(0xFFFFFFFFu), static_cast<LONG>(INT_MIN)),
         u"-5|4294967295|-2147483648"},
        {crt(u"%I64d|%lld|%I64u|%I64x|%zu", LLONG_MIN, -1LL, ULLONG_MAX, 0x123456789ABCDEFULL, static_cast<size_t>(9)),
         u"-9223372036854775808|-1|18446744073709551615|123456789abcdef|9"},
        {crt(u"%hd|%hu|%hhd|%I32d", 70000, 70000u, 300, -3), u"4464|4464|44|-3"},
        {crt(u"%p|%20p", reinterpret_cast<void*>(0x1234), reinterpret_cast<void*>(0xABC)),
         u"0000000000001234|    0000000000000ABC"},
        {crt(u"%*d|%-*d|%d%%", 4, 1, 4, 2, 100), u"   1|2   |100%"},
        {crt(u"%.0d|%5.1f|%e|%g|%08.3f|%.2e", 0, 3.14159, 1.5, 0.0001, -2.5, 12345.678),
         u"|  3.1|1.500000e+00|0.0001|-002.500|1.23e+04"},
        {crt(u"[%-8.2f][%+010.2e][%06f][%*.1f][%Lg]", 1.5, 12.5, HUGE_VAL, 7, 2.75, 0.5L),
         u"[1.50    ][+01.25e+01][   inf][    2.8][0.5]"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].first, cases[i].second);
    }
    // Must come after the table above has been built, as %hs and %hc decode their arguments with
    // the current code page.
    ASSERT_TRUE(PlatSetProfileValue("CodePage", "932"));
    // The precision of %hs counts bytes, not characters: 3 covers 'A' and both bytes of 82 A0,
    // giving two characters.
    EXPECT_EQ(crt(u"%hs|%.3hs|%hc", "\x82\xA0" "A", "A\x82\xA0" "B", 'Z'), u"\u3042A|A\u3042|Z");
    EXPECT_EQ(crt(u"%.2hs", "A\x82\xA0"), u"A");  // a double-byte character is never split
}

TEST_F(PlatTextFormat, RuntimeRefusesBadFormats) {
    const WCHAR* bad[] = {u"%y", u"abc%", u"%n", u"%lf%", u"%wd"};
    for (size_t i = 0; i < std::size(bad); ++i) {
        SCOPED_TRACE(i);
        WCHAR buf[16] = {u'#', u'#'};
        errno = 0;
        // Passed as the argument so that %n, if it were ever honoured, would have a valid int to
        // write to.
        int n = 0;
        EXPECT_EQ(swprintf_s(buf, 16, bad[i], &n), -1);
        // The buffer starts with '#', so a zero here shows that the refused call emptied it and
        // left no partial output.
        EXPECT_EQ(buf[0], 0);
        EXPECT_EQ(errno, EINVAL);
        EXPECT_EQ(_scwprintf(bad[i], &n), -1);
    }
    errno = 0;
    EXPECT_EQ(swprintf_s(nullptr, 4, u"x"), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(_snwprintf(nullptr, 4, u"x"), -1);
}

TEST_F(PlatTextFormat, TruncationRulesOfEachFunction) {
    // "abcdef" is 6 characters; buffers are one short, exact and one more.
    struct Case {
        const char* name;
        int (*call)(WCHAR* buf, size_t n);
        size_t n;
        int result;
        const char16_t* stored;  // the buffer's first characters
        bool terminated;         // stored[len] is 0 (else the '#' sentinel is still there)
    };
    // The six letters need seven cells with the terminator. swprintf_s fails and empties the
    // buffer when they do not fit. _snwprintf keeps the first n characters and adds a terminator
    // only if there is room, so n = 6 returns 6 unterminated. _snwprintf_s stores a shortened,
    // terminated text but still returns -1, and it fails outright when the explicit count itself
    // exceeds the buffer.
    const Case cases[] = {
        {"swprintf_s short", [](WCHAR* b, size_t n) { return swprintf_s(b, n, u"%s", u"abcdef"); }, 6, -1, u"", true},
        {"swprintf_s exact", [](WCHAR* b, size_t n) { return swprintf_s(b, n, u"%s", u"abcdef"); }, 7, 6, u"abcdef",
         true},
        {"_snwprintf over", [](WCHAR* b, size_t n) { return _snwprintf(b, n, u"%s", u"abcdef"); }, 4, -1, u"abcd",
         false},
        {"_snwprintf equal", [](WCHAR* b, size_t n) { return _snwprintf(b, n, u"%s", u"abcdef"); }, 6, 6, u"abcdef",
         false},
        {"_snwprintf room", [](WCHAR* b, size_t n) { return _snwprintf(b, n, u"%s", u"abcdef"); }, 7, 6, u"abcdef",
         true},
        {"_snwprintf_s truncate",
         [](WCHAR* b, size_t n) { return _snwprintf_s(b, n, _TRUNCATE, u"%s", u"abcdef"); }, 4, -1, u"abc", true},
        {"_snwprintf_s count", [](WCHAR* b, size_t n) { return _snwprintf_s(b, n, 2, u"%s", u"abcdef"); }, 8, -1,
         u"ab", true},
        {"_snwprintf_s count too big", [](WCHAR* b, size_t n) { return _snwprintf_s(b, n, 5, u"%s", u"abcdef"); },
         4, -1, u"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ten cells leave room beyond the largest size in the table, 8, so the read of buf[c.n]
        // below stays in bounds.
        WCHAR buf[10];
        for (WCHAR& ch : buf) ch = u'#';
        EXPECT_EQ(c.call(buf, c.n), c.result);
        size_t len = std::char_traits<char16_t>::length(c.stored);
        EXPECT_EQ(std::u16string(buf, len), c.stored);
        // In the unterminated rows the text fills all n cells, so this is the first cell past the
        // given size and must still hold the filler.
        EXPECT_EQ(buf[len], c.terminated ? u'\0' : u'#');
        EXPECT_EQ(buf[c.n], u'#');
    }
    // A null buffer with size 0 only measures: "12-ab" is 5 characters. A null buffer with a
    // non-zero size is an error, as the previous test checks.
    EXPECT_EQ(_snwprintf(nullptr, 0, u"%d-%s", 12, u"ab"), 5);
    EXPECT_EQ(_scwprintf(u"%d-%s", 12, u"ab"), 5);
}

TEST_F(PlatTextFormat, WsprintfDialect) {
    // This dialect differs from the runtime one. An unsupported letter is copied and takes no
    // argument, so in "%f|%d" the 7 goes to %d. Zero with precision 0 still prints "0", where the
    // runtime formatter prints nothing.
    const std::pair<std::u16string, const char16_t*> cases[] = {
        {user(u"%s=%d", u"n", -3), u"n=-3"},
        {user(u"%hs|%S|%ls", "a\xE9", "S", u"l"), u"a\u00E9|S|l"},
        {user(u"[%-4d][%04d][%#x][%.3d][%.0d]", 5, 5, 255u, 7, 0), u"[5   ][0005][0xff][007][0]"},
        {user(u"%ld|%lu|%I64d|%I64X", static_cast<LONG>(-1), static_cast<ULONG>(4000000000u), LLONG_MAX,
              0xFEDCBA9876543210ULL),
         u"-1|4000000000|9223372036854775807|FEDCBA9876543210"},
        {user(u"%c|%c|%hc", u'x', 0, 'y'), u"x||y"},  // a zero character is skipped
        {user(u"%f|%d", 7), u"f|7"},                  // no floating point: the letter is copied
        {user(u"%+d", 7), u"+d"},                     // no '+' flag either
        {user(u"%p", reinterpret_cast<void*>(0xBEEF)), u"000000000000BEEF"},
        {user(u"%5.2s|%%", u"abc"), u"   ab|%"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].first, cases[i].second);
    }
    // The output stops at 1023 characters and the terminator.
    std::u16string longText(2000, u'x');
    // Larger than the 1024 cells the call may fill, so the filler at index 1024 can show that
    // writing stopped there.
    std::u16string buf(1100, u'#');
    EXPECT_EQ(wsprintfW(buf.data(), u"%s", longText.c_str()), 1023);
    EXPECT_EQ(buf[1022], u'x');
    EXPECT_EQ(buf[1023], u'\0');
    EXPECT_EQ(buf[1024], u'#');
}

}  // namespace
