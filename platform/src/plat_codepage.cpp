// Code pages and locales: MultiByteToWideChar, WideCharToMultiByte, the
// machine's code pages and locale, GetLocaleInfoW, TranslateCharsetInfo and
// CompareStringOrdinal.
//
// Byte tables come from the generated plat_codepage_tables.cpp (see
// tools/gen_codepages.py); UTF-8 is coded here. The machine's code pages and
// locale are read from the machine profile (CodePage, OEMCodePage, LCID,
// Country) on every call, so a test that changes the profile sees the change
// at once. No state of its own, no lock.

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "errhandlingapi.h"
#include "plat_codepage_tables.h"
#include "plat_internal.h"
#include "stringapiset.h"
#include "winnls.h"

namespace {

// ---------------------------------------------------------------- code page lookup

const CpTable* find_table(UINT codePage) {
    const CpTable* end = kCpTables + kCpTableCount;
    // The binary search relies on kCpTables being sorted by ascending codePage. lower_bound gives
    // the first row not below codePage, so a page with no row lands on a larger neighbour or on
    // end, and the equality test turns both into nullptr. UTF-8 has its own coder, so callers test
    // for CP_UTF8 before they come here.
    const CpTable* t = std::lower_bound(kCpTables, end, codePage,
                                        [](const CpTable& row, UINT cp) { return row.codePage < cp; });
    return (t != end && t->codePage == codePage) ? t : nullptr;
}

// A value that is missing or not a number reads as 0 and gives the fallback. 0 is also the value
// of CP_ACP, an alias, so passing it on would not name a real page.
UINT machine_code_page(const char* key, UINT fallback) {
    DWORD cp = PlatProfileDword(key);
    return cp != 0 ? cp : fallback;
}

// The machine's ANSI and OEM code pages; the fallbacks are an en-US machine's.
UINT ansi_code_page() { return machine_code_page("CodePage", 1252); }
UINT oem_code_page() { return machine_code_page("OEMCodePage", 437); }

// The real code page behind an alias (CP_ACP, CP_OEMCP, CP_THREAD_ACP).
UINT resolve_code_page(UINT codePage) {
    // Aliases are resolved one level deep. A machine whose CodePage is 65001 turns CP_ACP into
    // CP_UTF8, which is why callers resolve first and choose between table and UTF-8 afterwards.
    switch (codePage) {
        case CP_ACP:
        case CP_THREAD_ACP:
            return ansi_code_page();
        case CP_OEMCP:
            return oem_code_page();
        default:
            return codePage;
    }
}

// Trail bytes of the double-byte pages (932) that can make a character:
// 0x40-0x7E and 0x80-0xFC.
bool is_trail_byte(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// leadIndex is null for a page without double-byte characters. Otherwise it gives, per byte, the
// row of that lead byte in pairs, with 0xFF meaning the byte is not a lead byte.
bool is_lead_byte(const CpTable* t, unsigned char b) { return t->leadIndex != nullptr && t->leadIndex[b] != 0xFF; }

// The bytes of `wc` in a sorted pair list; false when it has none.
bool lookup_pair(const CpPair* pairs, size_t count, WCHAR wc, uint16_t* mb) {
    // The list must be sorted by wc for the binary search. *mb is written only when the character
    // is found, so a failed lookup in one list can be followed by a lookup in another with the
    // same variable.
    const CpPair* end = pairs + count;
    const CpPair* p = std::lower_bound(pairs, end, wc, [](const CpPair& row, WCHAR c) { return row.wc < c; });
    if (p == end || p->wc != wc) return false;
    *mb = p->mb;
    return true;
}

// ---------------------------------------------------------------- output sinks

// Counts every unit and stores those that fit; `overflow` once one did not.
template <class T>
struct Sink {
    T* out;
    // With a cap of 0, out is never touched and may be null, and overflow cannot become true, so
    // the whole input is walked and n ends as the required size.
    size_t cap;  // 0 = count only
    size_t n = 0;
    bool overflow = false;

    void put(T c) {
        if (cap != 0) {
            if (n >= cap) {
                overflow = true;
                return;
            }
            out[n] = c;
        }
        // n rises only for units that were accepted, so after an overflow it is not the size the
        // full output would need.
        ++n;
    }
    // Both units or neither (a double-byte character is never split).
    void put2(T a, T b) {
        // Room for both units is checked before either is stored. With cap 4 and n 3, 3 + 2 > 4
        // sets overflow and leaves the last slot unused, where two plain put calls would have
        // stored half a character.
        if (cap != 0 && n + 2 > cap) {
            overflow = true;
            return;
        }
        put(a);
        put(b);
    }
};

// Invalid is returned only for malformed input in strict mode. A full buffer is reported through
// Sink::overflow instead, so a caller has to check both.
enum class Convert { Ok, Invalid };

// ---------------------------------------------------------------- bytes -> UTF-16

Convert decode_table(const CpTable* t, const unsigned char* s, size_t len, bool strict, Sink<WCHAR>* sink) {
    // Testing overflow here ends the walk at the first character that did not fit, so a later,
    // shorter character cannot slip in behind the gap.
    for (size_t i = 0; i < len && !sink->overflow; ++i) {
        unsigned char b = s[i];
        if (!is_lead_byte(t, b)) {
            sink->put(t->single[b]);
            continue;
        }
        // A lead byte takes the next byte whatever it is, as Windows does: a
        // defined pair is its character, any other pair one default
        // character for both bytes. A lead byte last or before a NUL is one
        // default character alone, so a terminated string keeps its end.
        if (i + 1 < len && s[i + 1] != 0) {
            // leadIndex picks the row and the second byte the column. A 0 in pairs marks an
            // undefined pair, which is an error in strict mode and the page's default character
            // otherwise.
            WCHAR wc = t->pairs[t->leadIndex[b]][s[i + 1]];
            if (wc == 0 && strict) return Convert::Invalid;
            sink->put(wc != 0 ? wc : t->defaultWide);
            // This skips the second byte and the loop's own step skips the lead byte: a pair at
            // index 0 continues at index 2.
            ++i;
            continue;
        }
        if (strict) return Convert::Invalid;
        sink->put(t->defaultWide);
    }
    return Convert::Ok;
}

// Length of the UTF-8 sequence at s[0..avail) and its code point; 0 for
// an ill-formed start, in which case *bad holds the length of the maximal
// ill-formed subpart (replaced by one U+FFFD).
size_t utf8_next(const unsigned char* s, size_t avail, uint32_t* cp, size_t* bad) {
    // The caller must pass at least one byte, since s[0] is read without looking at avail.
    unsigned char c = s[0];
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    size_t need;
    uint32_t v;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of characters below
    // 0x80. They fall through to the last branch, as do stray continuation bytes and 0xF5 to 0xFF.
    if (c >= 0xC2 && c <= 0xDF) {
        need = 2;
        v = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 3;
        v = c & 0x0F;
        // The second byte is narrowed for some leads to refuse overlong forms: E0 80 would encode
        // a value below 0x800, which belongs in two bytes. The F0 case does the same for values
        // below 0x10000.
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 4;
        v = c & 0x07;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        *bad = 1;
        return 0;
    }
    for (size_t k = 1; k < need; ++k) {
        // avail is checked before s[k] is read, so a sequence cut off at the end of the input does
        // not read past it. The 0 used instead is no continuation byte.
        unsigned char cc = k < avail ? s[k] : 0;
        unsigned char kLo = k == 1 ? lo : 0x80, kHi = k == 1 ? hi : 0xBF;
        // The offending byte is not counted in *bad, so decoding resumes at it. E2 82 41 fails at
        // k = 2 with *bad = 2: the first two bytes become one U+FFFD and 41 is then read as "A".
        if (k >= avail || cc < kLo || cc > kHi) {
            *bad = k;
            return 0;
        }
        v = (v << 6) | (cc & 0x3F);
    }
    *cp = v;
    return need;
}

Convert decode_utf8(const unsigned char* s, size_t len, bool strict, Sink<WCHAR>* sink) {
    size_t i = 0;
    while (i < len && !sink->overflow) {
        uint32_t cp = 0;
        size_t bad = 0;
        // Either n or bad is at least 1 after this call, so i moves forward on each turn and the
        // loop ends.
        size_t n = utf8_next(s + i, len - i, &cp, &bad);
        if (n == 0) {
            if (strict) return Convert::Invalid;
            sink->put(0xFFFD);
            i += bad;
            continue;
        }
        i += n;
        if (cp >= 0x10000) {
            // Splits the code point into a surrogate pair. U+1F600 less 0x10000 is 0xF600; its top
            // ten bits 0x3D give D83D and its low ten bits 0x200 give DE00. put2 keeps the pair
            // together at the end of the buffer.
            cp -= 0x10000;
            sink->put2(static_cast<WCHAR>(0xD800 + (cp >> 10)), static_cast<WCHAR>(0xDC00 + (cp & 0x3FF)));
        } else {
            sink->put(static_cast<WCHAR>(cp));
        }
    }
    return Convert::Ok;
}

// ---------------------------------------------------------------- UTF-16 -> bytes

bool is_high_surrogate(WCHAR c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(WCHAR c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The replacement for characters the page cannot hold. count is 1 or 2, and bytes[1] has meaning
// only when it is 2.
struct DefaultChar {
    unsigned char bytes[2];
    size_t count;
};

void put_mb(Sink<char>* sink, uint16_t mb) {
    // The tables hold a double-byte character as one number with the lead byte on top: 0x82A0 is
    // written as 82, then A0. A value below 0x100 is a single byte.
    if (mb >= 0x100)
        sink->put2(static_cast<char>(mb >> 8), static_cast<char>(mb & 0xFF));
    else
        sink->put(static_cast<char>(mb));
}

// Nothing here can be invalid, because a character without a mapping becomes the default
// character; hence no Convert result. *usedDefault is set but not cleared, so the caller has to
// start it at false. A best-fit match does not count as a use of the default.
void encode_table(const CpTable* t, const WCHAR* s, size_t len, bool bestFit, const DefaultChar& def,
                  bool* usedDefault, Sink<char>* sink) {
    for (size_t i = 0; i < len && !sink->overflow; ++i) {
        WCHAR c = s[i];
        uint16_t mb = 0;
        // The exact list is tried first, so a best-fit replacement is taken only for a character
        // that has no true mapping in the page.
        if (lookup_pair(t->exact, t->exactCount, c, &mb) ||
            (bestFit && lookup_pair(t->bestFit, t->bestFitCount, c, &mb))) {
            put_mb(sink, mb);
            continue;
        }
        // No mapping: one default character (a surrogate pair counts once).
        if (is_high_surrogate(c) && i + 1 < len && is_low_surrogate(s[i + 1])) ++i;
        *usedDefault = true;
        if (def.count == 2)
            sink->put2(static_cast<char>(def.bytes[0]), static_cast<char>(def.bytes[1]));
        else
            sink->put(static_cast<char>(def.bytes[0]));
    }
}

Convert encode_utf8(const WCHAR* s, size_t len, bool strict, Sink<char>* sink) {
    for (size_t i = 0; i < len && !sink->overflow; ++i) {
        uint32_t cp = s[i];
        if (is_high_surrogate(s[i]) && i + 1 < len && is_low_surrogate(s[i + 1])) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            // The pair test comes before the lone surrogate test below, which would otherwise
            // catch the high half of a valid pair.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (strict) return Convert::Invalid;
            cp = 0xFFFD;
        }
        unsigned char buf[4];
        size_t n;
        if (cp < 0x80) {
            buf[0] = static_cast<unsigned char>(cp);
            n = 1;
        } else if (cp < 0x800) {
            buf[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
            buf[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            n = 2;
        } else if (cp < 0x10000) {
            // The bits are spread over the bytes from the top, 4 + 6 + 6 here. U+20AC gives E2,
            // 82, AC. U+FFFD put in place of a lone surrogate also takes this three-byte branch.
            buf[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
            buf[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            buf[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            n = 3;
        } else {
            buf[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
            buf[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
            buf[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            buf[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            n = 4;
        }
        // A character is stored whole or not at all.
        if (sink->cap != 0 && sink->n + n > sink->cap) {
            // The space is checked before the first byte goes out, because put alone would store
            // the leading bytes of a character and then stop. With cap 5 and n 3, a three-byte
            // character is refused whole.
            sink->overflow = true;
            break;
        }
        for (size_t k = 0; k < n; ++k) sink->put(static_cast<char>(buf[k]));
    }
    return Convert::Ok;
}

// Counts UTF-16 units, so a surrogate pair counts as two, and leaves out the terminator. The
// conversions add one to include it; CompareStringOrdinal does not. The string must be terminated.
size_t wide_length(const WCHAR* s) {
    size_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

// ---------------------------------------------------------------- locales

// One row per locale. Columns: LCID, locale name, ISO 639 language, ISO 3166
// country, English language and country names, ANSI and OEM code pages,
// country (telephone) code, measurement system (0 metric, 1 US), paper size
// (1 letter, 9 A4), decimal and thousands separators, list separator.
struct LocaleRow {
    // A plain language id without sort bits, as find_locale compares it with a LANGID.
    // kLocaleFields also reaches it through a UINT member pointer, so LCID and UINT have to be the
    // same type.
    LCID lcid;
    // The text columns point to string literals, so rows own nothing and the pointers stay valid
    // for the life of the process.
    const char16_t* name;
    const char16_t* iso639;
    const char16_t* iso3166;
    const char16_t* englishLanguage;
    const char16_t* englishCountry;
    UINT ansiCodePage;
    UINT oemCodePage;
    UINT country;
    UINT measure;
    UINT paperSize;
    const char16_t* decimal;
    const char16_t* thousand;
    const char16_t* list;
};

// Sorted by LCID.
const LocaleRow kLocales[] = {
    {0x007F, u"", u"iv", u"IV", u"Invariant Language", u"Invariant Country", 1252, 437, 1, 0, 9, u".", u",", u","},
    {0x0404, u"zh-TW", u"zh", u"TW", u"Chinese", u"Taiwan", 950, 950, 886, 0, 9, u".", u",", u","},
    {0x0407, u"de-DE", u"de", u"DE", u"German", u"Germany", 1252, 850, 49, 0, 9, u",", u".", u";"},
    {0x0409, u"en-US", u"en", u"US", u"English", u"United States", 1252, 437, 1, 1, 1, u".", u",", u","},
    {0x040C, u"fr-FR", u"fr", u"FR", u"French", u"France", 1252, 850, 33, 0, 9, u",", u"\u00A0", u";"},
    {0x0410, u"it-IT", u"it", u"IT", u"Italian", u"Italy", 1252, 850, 39, 0, 9, u",", u".", u";"},
    {0x0411, u"ja-JP", u"ja", u"JP", u"Japanese", u"Japan", 932, 932, 81, 0, 9, u".", u",", u","},
    {0x0412, u"ko-KR", u"ko", u"KR", u"Korean", u"Korea", 949, 949, 82, 0, 9, u".", u",", u","},
    {0x0413, u"nl-NL", u"nl", u"NL", u"Dutch", u"Netherlands", 1252, 850, 31, 0, 9, u",", u".", u";"},
    {0x0416, u"pt-BR", u"pt", u"BR", u"Portuguese", u"Brazil", 1252, 850, 55, 0, 9, u",", u".", u";"},
    {0x0804, u"zh-CN", u"zh", u"CN", u"Chinese", u"China", 936, 936, 86, 0, 9, u".", u",", u","},
    {0x0809, u"en-GB", u"en", u"GB", u"English", u"United Kingdom", 1252, 850, 44, 0, 9, u".", u",", u","},
    {0x0C09, u"en-AU", u"en", u"AU", u"English", u"Australia", 1252, 850, 61, 0, 9, u".", u",", u","},
    {0x0C0A, u"es-ES", u"es", u"ES", u"Spanish", u"Spain", 1252, 850, 34, 0, 9, u",", u".", u";"},
    {0x0C0C, u"fr-CA", u"fr", u"CA", u"French", u"Canada", 1252, 850, 2, 0, 1, u",", u"\u00A0", u";"},
    {0x1009, u"en-CA", u"en", u"CA", u"English", u"Canada", 1252, 850, 2, 0, 1, u".", u",", u","},
};

const LocaleRow* find_locale(LCID lcid) {
    // Sort bits are dropped before the search, so 0x00010407 finds the de-DE row. The scan is
    // linear and does not depend on the order of the rows.
    LANGID lang = LANGIDFROMLCID(lcid);
    for (const LocaleRow& row : kLocales)
        if (row.lcid == lang) return &row;
    return nullptr;
}

LCID machine_lcid() {
    DWORD lcid = PlatProfileDword("LCID");
    // An LCID of 0, from a value that is missing or not a number, falls back to en-US. 0 is also
    // LOCALE_NEUTRAL, which resolve_lcid maps to this function.
    return lcid != 0 ? lcid : 0x0409;
}

// The locale meant by an LCID: the defaults and neutral ids name the machine's.
LCID resolve_lcid(LCID lcid) {
    switch (LANGIDFROMLCID(lcid)) {
        case LOCALE_NEUTRAL:
        case LOCALE_USER_DEFAULT:
        case LOCALE_SYSTEM_DEFAULT:
            return machine_lcid();
        default:
            // Other ids are passed on unchecked, sort bits included. Whether the locale is known
            // is decided later by find_locale.
            return lcid;
    }
}

// Text is copied from the row, Number is written in decimal (49 gives "49") and HexNumber as at
// least four hex digits (0x0409 gives "0409"). Only the two number kinds may be asked for with
// LOCALE_RETURN_NUMBER.
enum class InfoKind { Text, Number, HexNumber };

// What a locale value is: its LCTYPE, how it is shown, where it comes from.
struct LocaleField {
    LCTYPE type;
    InfoKind kind;
    // Member pointers name a column of LocaleRow, so one table serves all locales. Text entries
    // set text and the number kinds set number; GetLocaleInfoW follows the one that kind selects
    // without a null check, so a new entry must keep the two in step.
    const char16_t* LocaleRow::*text;
    UINT LocaleRow::*number;
};

// Types are listed without modifier bits, because GetLocaleInfoW strips those before it searches.
// A type without an entry fails with ERROR_INVALID_FLAGS.
const LocaleField kLocaleFields[] = {
    {LOCALE_ILANGUAGE, InfoKind::HexNumber, nullptr, &LocaleRow::lcid},
    {LOCALE_IDEFAULTLANGUAGE, InfoKind::HexNumber, nullptr, &LocaleRow::lcid},
    {LOCALE_ICOUNTRY, InfoKind::Number, nullptr, &LocaleRow::country},
    {LOCALE_IDEFAULTCOUNTRY, InfoKind::Number, nullptr, &LocaleRow::country},
    {LOCALE_IDEFAULTCODEPAGE, InfoKind::Number, nullptr, &LocaleRow::oemCodePage},
    {LOCALE_IDEFAULTANSICODEPAGE, InfoKind::Number, nullptr, &LocaleRow::ansiCodePage},
    {LOCALE_IMEASURE, InfoKind::Number, nullptr, &LocaleRow::measure},
    {LOCALE_IPAPERSIZE, InfoKind::Number, nullptr, &LocaleRow::paperSize},
    {LOCALE_SLIST, InfoKind::Text, &LocaleRow::list, nullptr},
    {LOCALE_SDECIMAL, InfoKind::Text, &LocaleRow::decimal, nullptr},
    {LOCALE_STHOUSAND, InfoKind::Text, &LocaleRow::thousand, nullptr},
    {LOCALE_SENGLANGUAGE, InfoKind::Text, &LocaleRow::englishLanguage, nullptr},
    {LOCALE_SENGCOUNTRY, InfoKind::Text, &LocaleRow::englishCountry, nullptr},
    {LOCALE_SISO639LANGNAME, InfoKind::Text, &LocaleRow::iso639, nullptr},
    {LOCALE_SISO3166CTRYNAME, InfoKind::Text, &LocaleRow::iso3166, nullptr},
    {LOCALE_SNAME, InfoKind::Text, &LocaleRow::name, nullptr},
};

// ---------------------------------------------------------------- character sets

// Code page, GDI character set, code page bit of FONTSIGNATURE.fsCsb[0].
struct CharsetRow {
    UINT codePage;
    UINT charset;
    // Exactly one bit per row. The TCI_SRCFONTSIG search compares for equality with a single
    // isolated bit, so a row with two bits would not be found.
    DWORD fsCsb;
};

// Code pages, character sets and bits are each unique here. The searches in TranslateCharsetInfo
// run to the end of the table, so with a duplicate the last row would win.
const CharsetRow kCharsets[] = {
    {1252, ANSI_CHARSET, 0x00000001},        {1250, EASTEUROPE_CHARSET, 0x00000002},
    {1251, RUSSIAN_CHARSET, 0x00000004},     {1253, GREEK_CHARSET, 0x00000008},
    {1254, TURKISH_CHARSET, 0x00000010},     {1255, HEBREW_CHARSET, 0x00000020},
    {1256, ARABIC_CHARSET, 0x00000040},      {1257, BALTIC_CHARSET, 0x00000080},
    {1258, VIETNAMESE_CHARSET, 0x00000100},  {874, THAI_CHARSET, 0x00010000},
    {932, SHIFTJIS_CHARSET, 0x00020000},     {936, GB2312_CHARSET, 0x00040000},
    {949, HANGEUL_CHARSET, 0x00080000},      {950, CHINESEBIG5_CHARSET, 0x00100000},
    {1361, JOHAB_CHARSET, 0x00200000},       {CP_SYMBOL, SYMBOL_CHARSET, 0x80000000},
};

}  // namespace

// ---------------------------------------------------------------- conversions

extern "C" int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                                   LPWSTR lpWideCharStr, int cchWideChar) {
    // A count of 0 is refused, so there is at least one byte to convert and a successful call
    // returns at least 1; that keeps 0 free to mean failure. Source and destination may not start
    // at the same address, since output would overwrite input not yet read.
    if (lpMultiByteStr == nullptr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && lpWideCharStr == nullptr) ||
        static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    UINT cp = resolve_code_page(CodePage);
    const CpTable* table = nullptr;
    if (cp == CP_UTF8) {
        if (dwFlags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS)) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
    } else {
        table = find_table(cp);
        if (table == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // Flags are judged in two steps. Unknown or contradictory ones are invalid, while
        // MB_COMPOSITE and MB_USEGLYPHCHARS are recognised but answered with ERROR_NOT_SUPPORTED.
        // MB_PRECOMPOSED is accepted and changes nothing.
        const DWORD known = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
        if ((dwFlags & ~known) != 0 || ((dwFlags & MB_PRECOMPOSED) && (dwFlags & MB_COMPOSITE))) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        if (dwFlags & (MB_COMPOSITE | MB_USEGLYPHCHARS)) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return 0;
        }
    }
    // The bytes are used as table indexes, and a signed char of 0x80 or above would become a
    // negative one.
    const unsigned char* src = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
    // With -1 the terminator is converted and counted too, so "abc" returns 4. With an explicit
    // count, the output is terminated only if the counted bytes include a NUL.
    size_t len = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    bool strict = (dwFlags & MB_ERR_INVALID_CHARS) != 0;
    Sink<WCHAR> sink{lpWideCharStr, static_cast<size_t>(cchWideChar)};
    Convert r = table != nullptr ? decode_table(table, src, len, strict, &sink) : decode_utf8(src, len, strict, &sink);
    // On either failure the units written so far stay in the caller's buffer, so its contents mean
    // nothing after a return of 0.
    if (r == Convert::Invalid) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (sink.overflow) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    return static_cast<int>(sink.n);
}

extern "C" int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                   LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar,
                                   LPBOOL lpUsedDefaultChar) {
    if (lpWideCharStr == nullptr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && lpMultiByteStr == nullptr) ||
        static_cast<const void*>(lpWideCharStr) == static_cast<const void*>(lpMultiByteStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    UINT cp = resolve_code_page(CodePage);
    const CpTable* table = nullptr;
    if (cp == CP_UTF8) {
        // These two arguments belong to the table pages. With UTF-8 even a non-null
        // lpUsedDefaultChar fails the call, before the flags are looked at.
        if (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (dwFlags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
    } else {
        table = find_table(cp);
        if (table == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // These flags are known but not served, so they get ERROR_NOT_SUPPORTED, while bits
        // outside both groups get ERROR_INVALID_FLAGS. WC_ERR_INVALID_CHARS is not among the flags
        // accepted for a table page.
        const DWORD composite = WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR;
        if (dwFlags & ~(composite | WC_NO_BEST_FIT_CHARS)) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        if (dwFlags & composite) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return 0;
        }
    }
    size_t len = cchWideChar == -1 ? wide_length(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
    Sink<char> sink{lpMultiByteStr, static_cast<size_t>(cbMultiByte)};
    if (table == nullptr) {
        if (encode_utf8(lpWideCharStr, len, (dwFlags & WC_ERR_INVALID_CHARS) != 0, &sink) == Convert::Invalid) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
    } else {
        // Starts from the page's own default character, packed like the table entries: 0x3F
        // becomes one byte, 0x8145 becomes 81 45 with count 2.
        DefaultChar def{{static_cast<unsigned char>(table->defaultMb & 0xFF), 0}, 1};
        if (table->defaultMb >= 0x100) {
            def.bytes[0] = static_cast<unsigned char>(table->defaultMb >> 8);
            def.bytes[1] = static_cast<unsigned char>(table->defaultMb & 0xFF);
            def.count = 2;
        }
        if (lpDefaultChar != nullptr) {
            // The caller's character replaces the page's, so count goes back to 1 even when the
            // page's default had two bytes. lpDefaultChar[1] is read only after a lead byte, so a
            // pointer to one single-byte character is enough.
            def.count = 1;
            def.bytes[0] = static_cast<unsigned char>(lpDefaultChar[0]);
            if (is_lead_byte(table, def.bytes[0]) && is_trail_byte(static_cast<unsigned char>(lpDefaultChar[1]))) {
                def.bytes[1] = static_cast<unsigned char>(lpDefaultChar[1]);
                def.count = 2;
            }
        }
        bool used = false;
        encode_table(table, lpWideCharStr, len, (dwFlags & WC_NO_BEST_FIT_CHARS) == 0, def, &used, &sink);
        // Stored before the overflow test, so the caller gets the flag even when the buffer was
        // too small; it then covers only the characters reached.
        if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = used ? TRUE : FALSE;
    }
    if (sink.overflow) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // UTF-8 can need three bytes for one UTF-16 unit, so a size query can pass the range of int:
    // 800,000,000 units of U+20AC need 2,400,000,000 bytes. When storing, cap already keeps n
    // within it.
    if (sink.n > static_cast<size_t>(INT_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return static_cast<int>(sink.n);
}

extern "C" int CompareStringOrdinal(LPCWCH lpString1, int cchCount1, LPCWCH lpString2, int cchCount2,
                                    BOOL bIgnoreCase) {
    // A count of 0 is allowed here and means an empty string, unlike in the conversions. The
    // result 0 is kept for failure, as the three CSTR_ values are all non-zero.
    if (lpString1 == nullptr || lpString2 == nullptr || cchCount1 < -1 || cchCount2 < -1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n1 = cchCount1 == -1 ? wide_length(lpString1) : static_cast<size_t>(cchCount1);
    size_t n2 = cchCount2 == -1 ? wide_length(lpString2) : static_cast<size_t>(cchCount2);
    size_t n = std::min(n1, n2);
    for (size_t i = 0; i < n; ++i) {
        // Units are compared by number, without language rules. "a" against "B" is greater (0x61 >
        // 0x42), but less with bIgnoreCase (0x41 < 0x42). Surrogates are not joined, so a pair
        // sorts below U+E000.
        WCHAR a = bIgnoreCase ? PlatUpcase(lpString1[i]) : lpString1[i];
        WCHAR b = bIgnoreCase ? PlatUpcase(lpString2[i]) : lpString2[i];
        if (a != b) return a < b ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
    }
    // Reached when the shorter string is a prefix of the other; length then decides, so "ab" is
    // less than "abc".
    if (n1 == n2) return CSTR_EQUAL;
    return n1 < n2 ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
}

// ---------------------------------------------------------------- machine code pages and locale

extern "C" UINT GetACP(void) { return ansi_code_page(); }

extern "C" UINT GetOEMCP(void) { return oem_code_page(); }

extern "C" BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar) {
    UINT cp = resolve_code_page(CodePage);
    // UTF-8 has no lead bytes in this sense and no table, so it is answered before the lookup.
    // This FALSE leaves the last error alone, while an unknown page sets it.
    if (cp == CP_UTF8) return FALSE;
    const CpTable* table = find_table(cp);
    if (table == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return is_lead_byte(table, TestChar) ? TRUE : FALSE;
}

extern "C" BOOL IsDBCSLeadByte(BYTE TestChar) { return IsDBCSLeadByteEx(CP_ACP, TestChar); }

// User, system and thread locale share the one LCID of the machine profile, so these functions
// agree as long as the profile does not change between calls.
extern "C" LCID GetUserDefaultLCID(void) { return machine_lcid(); }
extern "C" LCID GetSystemDefaultLCID(void) { return machine_lcid(); }
extern "C" LANGID GetUserDefaultLangID(void) { return LANGIDFROMLCID(machine_lcid()); }
extern "C" LANGID GetSystemDefaultLangID(void) { return LANGIDFROMLCID(machine_lcid()); }
extern "C" LCID GetThreadLocale(void) { return machine_lcid(); }

extern "C" int GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData) {
    if (cchData < 0 || (cchData > 0 && lpLCData == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    LCID lcid = resolve_lcid(Locale);
    const LCTYPE modifiers = LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER;
    // Modifier bits are removed so that the type can match kLocaleFields. LOCALE_USE_CP_ACP is
    // accepted without effect; the other two are read from LCType again below.
    LCTYPE type = LCType & ~modifiers;
    // The user's own locale carries the user's country setting, whatever
    // the locale (a machine's setting, not a row of the table).
    const bool userLocale = LANGIDFROMLCID(lcid) == LANGIDFROMLCID(machine_lcid()) &&
                            LANGIDFROMLCID(Locale) != LOCALE_SYSTEM_DEFAULT;
    // With LCID 0x0409 and Country 44 in the profile, LOCALE_ICOUNTRY for LOCALE_USER_DEFAULT or
    // 0x0409 gives "44". With LOCALE_NOUSEROVERRIDE, or for LOCALE_SYSTEM_DEFAULT, it gives the
    // row's "1".
    const bool userCountry = type == LOCALE_ICOUNTRY && userLocale && !(LCType & LOCALE_NOUSEROVERRIDE);
    const LocaleRow* row = find_locale(lcid);
    // A machine locale outside the table can still report its country. From here row may be null,
    // but only when userCountry is true, and that path takes its number from the profile and does
    // not touch row.
    if (row == nullptr && !userCountry) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const LocaleField* field = nullptr;
    for (const LocaleField& f : kLocaleFields)
        if (f.type == type) field = &f;
    bool asNumber = (LCType & LOCALE_RETURN_NUMBER) != 0;
    if (field == nullptr || (asNumber && field->kind == InfoKind::Text)) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }

    std::u16string text;
    DWORD number = 0;
    if (field->kind == InfoKind::Text) {
        text = row->*(field->text);
    } else {
        number = userCountry ? PlatProfileDword("Country") : row->*(field->number);
        char digits[16];
        if (field->kind == InfoKind::HexNumber)
            std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(number & 0xFFFF));
        else
            std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(number));
        // Keeps the binary result equal to the four hex digits in the text.
        if (field->kind == InfoKind::HexNumber) number &= 0xFFFF;
        for (const char* p = digits; *p; ++p) text += static_cast<char16_t>(*p);
    }

    if (asNumber) {
        // The size is counted in WCHARs even for a number: 4 bytes / 2 = 2. No terminator is
        // added.
        const int need = static_cast<int>(sizeof(DWORD) / sizeof(WCHAR));
        if (cchData == 0) return need;
        if (cchData < need) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        // Copied bytewise because a WCHAR buffer need not be aligned for a DWORD.
        std::memcpy(lpLCData, &number, sizeof number);
        return need;
    }
    // The terminator is part of the size, so "0409" needs 5. A size query returns the same number
    // as the call that stores the text.
    int need = static_cast<int>(text.size()) + 1;
    if (cchData == 0) return need;
    if (cchData < need) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpLCData, text.c_str(), static_cast<size_t>(need) * sizeof(WCHAR));
    return need;
}

extern "C" BOOL TranslateCharsetInfo(DWORD* lpSrc, LPCHARSETINFO lpCs, DWORD dwFlags) {
    if (lpCs == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // For code page, character set and locale the value travels in the pointer argument itself,
    // which must not be dereferenced. Only TCI_SRCFONTSIG treats lpSrc as an address.
    DWORD value = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(lpSrc) & 0xFFFF);
    const CharsetRow* found = nullptr;
    switch (dwFlags) {
        case TCI_SRCCODEPAGE:
            for (const CharsetRow& r : kCharsets)
                if (r.codePage == value) found = &r;
            break;
        case TCI_SRCCHARSET:
            for (const CharsetRow& r : kCharsets)
                if (r.charset == value) found = &r;
            break;
        case TCI_SRCLOCALE: {
            // Goes from locale to ANSI code page to character set: 0x0411 has code page 932 and so
            // gives SHIFTJIS_CHARSET. The default locale ids mean the machine's locale here too.
            const LocaleRow* row = find_locale(resolve_lcid(value));
            if (row != nullptr)
                for (const CharsetRow& r : kCharsets)
                    if (r.codePage == row->ansiCodePage) found = &r;
            break;
        }
        case TCI_SRCFONTSIG: {
            // Leaves found null, so a null pointer ends in ERROR_INVALID_PARAMETER below, like a
            // value without a match.
            if (lpSrc == nullptr) break;
            DWORD bits = 0;
            std::memcpy(&bits, lpSrc, sizeof bits);
            // Isolates the lowest set bit, as several code pages may be marked at once: 0x00020004
            // gives 0x00000004, the row of code page 1251. With no bit set the result is 0 and no
            // row matches.
            DWORD lowest = bits & (~bits + 1);
            for (const CharsetRow& r : kCharsets)
                if (lowest != 0 && r.fsCsb == lowest) found = &r;
            break;
        }
        default:
            SetLastError(ERROR_INVALID_FLAGS);
            return FALSE;
    }
    if (found == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Filled in a zeroed local first, so the signature fields without a value here reach the
    // caller as 0. The failure paths return before the copy and leave *lpCs unchanged.
    CHARSETINFO info{};
    info.ciCharset = found->charset;
    info.ciACP = found->codePage;
    info.fs.fsCsb[0] = found->fsCsb;
    std::memcpy(lpCs, &info, sizeof info);
    return TRUE;
}
