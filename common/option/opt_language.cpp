// The user-interface languages: the language table and the lookups between
// language index (qdmLanguageID), two-letter code and file names.
//
// Constant data only; the codes are also the suffixes of resource and help
// file names, so a code taken from outside is always replaced by the table's
// own spelling before it reaches a path.

#include "option/option.h"
#include "wcrt.h"

namespace {

// Language table: index (qdmLanguageID), code, primary Windows language id,
// sub-language id (0 = none). Stored in this order ("ru" last); the default
// language is index 1, "us".
const LanguageEntry kLanguages[] = {
    {0, TEXT("jp"), 0x11, 0},  {1, TEXT("us"), 0x09, 0},  {2, TEXT("cz"), 0x05, 0},  {3, TEXT("dn"), 0x06, 0},
    {4, TEXT("gm"), 0x07, 0},  {5, TEXT("sp"), 0x0A, 0},  {6, TEXT("fr"), 0x0C, 0},  {7, TEXT("it"), 0x10, 0},
    {8, TEXT("hn"), 0x0E, 0},  {9, TEXT("dt"), 0x13, 0},  {10, TEXT("nw"), 0x14, 0}, {11, TEXT("pl"), 0x15, 0},
    {12, TEXT("pr"), 0x16, 0}, {13, TEXT("fn"), 0x0B, 0}, {14, TEXT("sw"), 0x1D, 0}, {16, TEXT("cs"), 0x04, 2},
    {17, TEXT("ct"), 0x04, 1}, {18, TEXT("kr"), 0x12, 0}, {15, TEXT("ru"), 0x19, 0}, {LANGUAGE_END, nullptr, 0, 0},
};
static_assert(sizeof(kLanguages) / sizeof(kLanguages[0]) == 20);

constexpr uint16_t kDefaultLanguage = 1;
const WCHAR kDefaultCode[] = TEXT("us");

const LanguageEntry* find_code(const WCHAR* code) {
    if (code == nullptr || code[0] == 0) return nullptr;
    for (const LanguageEntry* row = kLanguages; row->index != LANGUAGE_END; ++row)
        if (_wcsicmp(row->code, code) == 0) return row;
    return nullptr;
}

}  // namespace

const LanguageEntry* OptGetLanguageTable() { return kLanguages; }

const WCHAR* OptCanonicalLanguageCode(const WCHAR* code) {
    const LanguageEntry* row = find_code(code);
    return row != nullptr ? row->code : kDefaultCode;
}

uint16_t OptLanguageIndexFromCode(const WCHAR* code) {
    const LanguageEntry* row = find_code(code);
    return row != nullptr ? row->index : kDefaultLanguage;
}

const WCHAR* OptLanguageCodeFromIndex(uint16_t index) {
    for (const LanguageEntry* row = kLanguages; row->index != LANGUAGE_END; ++row)
        if (row->index == index) return row->code;
    return kDefaultCode;
}

const WCHAR* OptLanguageCodeFromFileName(const WCHAR* name, const DriverContext* ctx) {
    (void)ctx;
    if (name == nullptr || name[0] == 0) return kDefaultCode;
    // The leaf, then its last '.'; the two characters just before it.
    const WCHAR* leaf = name;
    for (const WCHAR* p = name; *p != 0; ++p)
        if (*p == TEXT('\\') || *p == TEXT('/')) leaf = p + 1;
    const WCHAR* dot = nullptr;
    for (const WCHAR* p = leaf; *p != 0; ++p)
        if (*p == TEXT('.')) dot = p;
    if (dot == nullptr || dot - leaf < 2) return kDefaultCode;
    const WCHAR code[3] = {dot[-2], dot[-1], 0};
    return OptCanonicalLanguageCode(code);
}
