// Locales, code pages of the machine and character set information.
//
// The machine has one locale and one pair of code pages, taken from the
// machine profile: LCID (default 1033), Country (default 1), CodePage
// (default 1252) and OEMCodePage (default 437). User, system and thread
// locale are all that one LCID.
#pragma once

#include "stringapiset.h"
#include "windef.h"

typedef DWORD LCTYPE;

#define MAX_LEADBYTES 12
#define MAX_DEFAULTCHAR 2

#define LANG_NEUTRAL 0x00
#define LANG_INVARIANT 0x7f
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
#define SORT_DEFAULT 0x0

#define LOCALE_NEUTRAL 0x0000
#define LOCALE_INVARIANT 0x007f
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800

#define LOCALE_NOUSEROVERRIDE 0x80000000
#define LOCALE_USE_CP_ACP 0x40000000
#define LOCALE_RETURN_NUMBER 0x20000000

#define LOCALE_ILANGUAGE 0x00000001
#define LOCALE_SLANGUAGE 0x00000002
#define LOCALE_ICOUNTRY 0x00000005
#define LOCALE_IDEFAULTLANGUAGE 0x00000009
#define LOCALE_IDEFAULTCOUNTRY 0x0000000A
#define LOCALE_IDEFAULTCODEPAGE 0x0000000B
#define LOCALE_SLIST 0x0000000C
#define LOCALE_IMEASURE 0x0000000D
#define LOCALE_SDECIMAL 0x0000000E
#define LOCALE_STHOUSAND 0x0000000F
#define LOCALE_SENGLANGUAGE 0x00001001
#define LOCALE_SENGLISHLANGUAGENAME 0x00001001
#define LOCALE_SENGCOUNTRY 0x00001002
#define LOCALE_SENGLISHCOUNTRYNAME 0x00001002
#define LOCALE_IDEFAULTANSICODEPAGE 0x00001004
#define LOCALE_IPAPERSIZE 0x0000100A
#define LOCALE_SISO639LANGNAME 0x00000059
#define LOCALE_SISO3166CTRYNAME 0x0000005A
#define LOCALE_SNAME 0x0000005C

// Character sets (GDI values), for TranslateCharsetInfo.
#ifndef ANSI_CHARSET
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define SHIFTJIS_CHARSET 128
#define HANGEUL_CHARSET 129
#define HANGUL_CHARSET 129
#define JOHAB_CHARSET 130
#define GB2312_CHARSET 134
#define CHINESEBIG5_CHARSET 136
#define GREEK_CHARSET 161
#define TURKISH_CHARSET 162
#define VIETNAMESE_CHARSET 163
#define HEBREW_CHARSET 177
#define ARABIC_CHARSET 178
#define BALTIC_CHARSET 186
#define RUSSIAN_CHARSET 204
#define THAI_CHARSET 222
#define EASTEUROPE_CHARSET 238
#define OEM_CHARSET 255
#endif

#define TCI_SRCCHARSET 1
#define TCI_SRCCODEPAGE 2
#define TCI_SRCFONTSIG 3
#define TCI_SRCLOCALE 0x1000

// Windows declares FONTSIGNATURE, CHARSETINFO and TranslateCharsetInfo in
// wingdi.h; they are here because the answer is code page data.
#ifndef QUMA_HAVE_CHARSETINFO
#define QUMA_HAVE_CHARSETINFO 1
//   +0 fsUsb[4] (Unicode subset bits)  +16 fsCsb[2] (code page bits)
typedef struct tagFONTSIGNATURE {
    DWORD fsUsb[4];
    DWORD fsCsb[2];
} FONTSIGNATURE, *PFONTSIGNATURE, *LPFONTSIGNATURE;
static_assert(sizeof(FONTSIGNATURE) == 24);
static_assert(offsetof(FONTSIGNATURE, fsCsb) == 16);

//   +0 ciCharset  +4 ciACP  +8 fs (24 bytes)
typedef struct tagCHARSETINFO {
    UINT ciCharset;
    UINT ciACP;
    FONTSIGNATURE fs;
} CHARSETINFO, *PCHARSETINFO, *LPCHARSETINFO;
static_assert(sizeof(CHARSETINFO) == 32);
static_assert(offsetof(CHARSETINFO, ciACP) == 4);
static_assert(offsetof(CHARSETINFO, fs) == 8);
#endif

#ifdef __cplusplus
extern "C" {
#endif

UINT GetACP(void);
UINT GetOEMCP(void);
// Whether TestChar is a lead byte of a double-byte character in the ANSI
// code page / in CodePage. An unknown code page answers 0 with
// ERROR_INVALID_PARAMETER.
BOOL IsDBCSLeadByte(BYTE TestChar);
BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar);

LCID GetUserDefaultLCID(void);
LCID GetSystemDefaultLCID(void);
LANGID GetUserDefaultLangID(void);
LANGID GetSystemDefaultLangID(void);
LCID GetThreadLocale(void);

// Locale data of the locales in the built-in table (English US/UK/Canada/
// Australia, Japanese, German, French, French Canadian, Italian, Spanish,
// Dutch, Portuguese Brazil, Chinese, Korean, invariant). Answers the
// characters written including the terminator; with cchData 0 the count
// needed. LOCALE_RETURN_NUMBER (only for I... types) writes a DWORD and
// answers 2. LOCALE_ICOUNTRY of the user's locale comes from the profile's
// Country unless LOCALE_NOUSEROVERRIDE. An unknown locale answers 0 with
// ERROR_INVALID_PARAMETER, an unknown LCType with ERROR_INVALID_FLAGS.
int GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData);

// TCI_SRCCODEPAGE / TCI_SRCCHARSET / TCI_SRCLOCALE take the value itself in
// the low word of lpSrc; TCI_SRCFONTSIG points lpSrc at fsCsb[0] (the first
// code page bit set decides). Fills ciCharset, ciACP and fs.fsCsb[0] (the
// code page's bit); fs.fsUsb is left zero. Answers 0 for an unknown source.
BOOL TranslateCharsetInfo(DWORD* lpSrc, LPCHARSETINFO lpCs, DWORD dwFlags);

#ifdef __cplusplus
}
#endif
