// The description compiler's lexical layer: the byte class table, the
// compiler's allocator, the value scanning primitives the statement handlers
// share and the ANSI/UTF-16 text functions every subsystem uses.
//
// Reads only the caller's buffers; converts through the machine's ANSI code
// page (GetACP). Takes no lock.
#include <cstring>

#include "model/mdl_build.h"

namespace {

constexpr uint8_t SEP = CC_SEPARATOR;
constexpr uint8_t KW = CC_KEYWORD;
constexpr uint8_t WD = CC_WORD;
constexpr uint8_t BL = CC_BLANK;
constexpr uint8_t EL = CC_EOL;
constexpr uint8_t HX = CC_HEXLETTER;
constexpr uint8_t DG = CC_DIGIT;

// Class bits of every byte, built once from the member lists of each class.
struct CharClassTable {
    uint8_t bits[256];
    CharClassTable() : bits{} {
        for (const char* p = "\t\n\r \"#$%&'()*,./:;<=>?{|}"; *p != '\0'; ++p) bits[static_cast<uint8_t>(*p)] |= SEP;
        for (const char* p = "/@[\\]^_`"; *p != '\0'; ++p) bits[static_cast<uint8_t>(*p)] |= KW;
        for (int c = '0'; c <= '9'; ++c) bits[c] |= KW | DG;
        for (int c = 'A'; c <= 'Z'; ++c) bits[c] |= KW;
        for (int c = 'a'; c <= 'z'; ++c) bits[c] |= KW;
        for (int c = 0x21; c <= 0x7E; ++c)
            if (c != '/' && c != ':') bits[c] |= WD;
        bits[static_cast<uint8_t>('\t')] |= BL;
        bits[static_cast<uint8_t>(' ')] |= BL;
        bits[static_cast<uint8_t>('\n')] |= EL;
        bits[static_cast<uint8_t>('\r')] |= EL;
        for (int c = 'A'; c <= 'F'; ++c) bits[c] |= HX;
        for (int c = 'a'; c <= 'f'; ++c) bits[c] |= HX;
    }
};

const CharClassTable kCharClasses;

// Cursor of a buffer, kept within its text block (capacity + 1 bytes, the
// last of which is always 0), so scanning can never leave the block.
uint32_t cursor_of(const TokenBuffer* buffer) {
    return buffer->length <= buffer->capacity ? buffer->length : buffer->capacity;
}

bool usable(const TokenBuffer* buffer) { return buffer != nullptr && buffer->text != nullptr; }

// Passes over blanks and line ends from pos.
uint32_t skip_space(const char* text, uint32_t pos) {
    while (MdlIsCharClass(text[pos], CC_BLANK | CC_EOL)) ++pos;
    return pos;
}

// Lead-byte test in a code page fetched on first need (*codePage 0: not yet).
bool is_lead_byte(char ch, UINT* codePage) {
    if ((static_cast<uint8_t>(ch) & 0x80) == 0) return false;
    if (*codePage == 0) *codePage = GetACP();
    return IsDBCSLeadByteEx(*codePage, static_cast<BYTE>(ch)) != FALSE;
}

}  // namespace

const uint8_t* MdlCharClassTable(void) { return kCharClasses.bits; }

// ---------------------------------------------------------------- memory

void* MdlBuildAlloc(size_t cb) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, cb == 0 ? 1 : cb); }

void MdlBuildFree(void* block) {
    if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

char* MdlBuildDupText(const char* text) {
    if (text == nullptr) return nullptr;
    size_t cb = strlen(text) + 1;
    char* copy = static_cast<char*>(MdlBuildAlloc(cb));
    if (copy != nullptr) memcpy(copy, text, cb);
    return copy;
}

// ---------------------------------------------------------------- scanning primitives

char* MdlNextWord(TokenBuffer* buffer, char* terminator) {
    if (terminator != nullptr) *terminator = 0;
    if (!usable(buffer)) return nullptr;
    char* text = buffer->text;
    uint32_t pos = skip_space(text, cursor_of(buffer));
    if (text[pos] == '\0') {
        buffer->length = pos;
        return nullptr;
    }
    if (text[pos] == '*') ++pos;
    uint32_t start = pos;
    while (text[pos] != '\0' && !MdlIsCharClass(text[pos], CC_SEPARATOR)) ++pos;
    if (terminator != nullptr) *terminator = text[pos];
    if (text[pos] != '\0') {
        text[pos] = '\0';
        ++pos;
    }
    buffer->length = pos;
    return text + start;
}

int32_t MdlNextInt(TokenBuffer* buffer, char* next) {
    if (next != nullptr) *next = 0;
    if (!usable(buffer)) return 0;
    const char* text = buffer->text;
    uint32_t pos = skip_space(text, cursor_of(buffer));
    buffer->length = pos;
    if (text[pos] == '\0') return 0;
    uint32_t consumed = 0;
    int32_t value = MdlParseInt(text + pos, &consumed);
    pos += consumed;
    buffer->length = pos;
    if (next != nullptr) *next = text[pos];
    return value;
}

int MdlSkipPast(TokenBuffer* buffer, char ch) {
    if (!usable(buffer)) return 0;
    const char* text = buffer->text;
    uint32_t pos = cursor_of(buffer);
    while (text[pos] != '\0' && text[pos] != ch) ++pos;
    if (text[pos] == '\0' || ch == '\0') {
        buffer->length = pos;
        return 0;
    }
    buffer->length = pos + 1;
    return 1;
}

char* MdlTakeQuotedString(TokenBuffer* buffer, char* terminator) {
    if (terminator != nullptr) *terminator = 0;
    if (!usable(buffer)) return nullptr;
    const char* text = buffer->text;
    uint32_t pos = cursor_of(buffer);
    while (text[pos] != '\0' && text[pos] != '"') ++pos;
    if (text[pos] == '\0') {
        buffer->length = pos;
        return nullptr;
    }
    ++pos;  // the opening quote
    size_t cbRest = strlen(text + pos);
    char* out = static_cast<char*>(MdlBuildAlloc(cbRest + 1));
    size_t cbOut = 0;
    bool hexMode = false;
    UINT codePage = 0;
    while (text[pos] != '\0' && text[pos] != '"') {
        char ch = text[pos];
        if (MdlIsCharClass(ch, CC_EOL)) {
            ++pos;
        } else if (hexMode) {
            int high = MdlHexDigitValue(ch);
            int low = high >= 0 ? MdlHexDigitValue(text[pos + 1]) : -1;
            if (ch == '>') {
                hexMode = false;
                ++pos;
            } else if (high >= 0 && low >= 0) {
                if (out != nullptr) out[cbOut++] = static_cast<char>((high << 4) | low);
                pos += 2;
            } else {
                ++pos;
            }
        } else if (ch == '<') {
            hexMode = true;
            ++pos;
        } else if (ch == '%') {
            ++pos;
            if (text[pos] == '\0') break;
            if (out != nullptr) out[cbOut++] = text[pos];
            ++pos;
        } else if (is_lead_byte(ch, &codePage) && text[pos + 1] != '\0') {
            if (out != nullptr) {
                out[cbOut++] = ch;
                out[cbOut++] = text[pos + 1];
            }
            pos += 2;
        } else {
            if (out != nullptr) out[cbOut++] = ch;
            ++pos;
        }
    }
    if (text[pos] == '"') ++pos;
    buffer->length = pos;
    if (terminator != nullptr) *terminator = text[pos];
    if (out != nullptr && cbOut == 0) {
        MdlBuildFree(out);
        out = nullptr;
    }
    return out;
}

WCHAR* MdlTakeQuotedWide(TokenBuffer* buffer, char* terminator) {
    char* ansi = MdlTakeQuotedString(buffer, terminator);
    if (ansi == nullptr) return nullptr;
    int cch = MultiByteToWideChar(GetACP(), 0, ansi, -1, nullptr, 0);
    if (cch < 1) cch = static_cast<int>(strlen(ansi)) + 1;
    WCHAR* wide = static_cast<WCHAR*>(MdlBuildAlloc(static_cast<size_t>(cch) * sizeof(WCHAR)));
    if (wide != nullptr) MdlAnsiToWide(wide, ansi, cch);
    MdlBuildFree(ansi);
    return wide;
}

// ---------------------------------------------------------------- plain text

int32_t MdlParseInt(const char* text, uint32_t* consumed) {
    if (consumed != nullptr) *consumed = 0;
    if (text == nullptr) return 0;
    uint32_t pos = 0;
    bool negative = false;
    if (text[pos] == '-') {
        negative = true;
        ++pos;
    }
    if (!MdlIsCharClass(text[pos], CC_DIGIT)) return 0;
    uint32_t value = 0;
    while (MdlIsCharClass(text[pos], CC_DIGIT)) value = value * 10u + static_cast<uint32_t>(text[pos++] - '0');
    if (consumed != nullptr) *consumed = pos;
    return static_cast<int32_t>(negative ? 0u - value : value);
}

int32_t MdlParseLooseNumber(const char* text) {
    if (text == nullptr) return 0;
    uint32_t value = 0;
    bool negative = false;
    for (const char* p = text; *p != '\0' && *p != '=' && !MdlIsCharClass(*p, CC_BLANK); ++p) {
        if (MdlIsCharClass(*p, CC_DIGIT))
            value = value * 10u + static_cast<uint32_t>(*p - '0');
        else if (*p == '-')
            negative = true;
    }
    return static_cast<int32_t>(negative ? 0u - value : value);
}

const char* MdlNameAfterEquals(const char* text) {
    if (text == nullptr) return nullptr;
    const char* equals = strchr(text, '=');
    return equals != nullptr ? equals + 1 : nullptr;
}

int32_t MdlLookupKeyword(const DescKeyword* table, const char* word) {
    if (table == nullptr) return 0;
    const DescKeyword* row = table;
    for (; row->name != nullptr; ++row)
        if (word != nullptr && strcmp(row->name, word) == 0) return row->value;
    return row->value;
}

int MdlHexDigitValue(char ch) {
    if (MdlIsCharClass(ch, CC_DIGIT)) return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

// ---------------------------------------------------------------- text functions

WCHAR* MdlAnsiToWide(WCHAR* dst, const char* src, int len) {
    if (dst == nullptr) return dst;
    if (src == nullptr) src = "";
    if (len < 1) len = static_cast<int>(strlen(src)) + 1;
    UINT codePage = GetACP();
    int needed = MultiByteToWideChar(codePage, 0, src, -1, nullptr, 0);
    if (needed > 0 && needed <= len) {
        MultiByteToWideChar(codePage, 0, src, -1, dst, len);
    } else {
        // Too long: convert character by character as far as len - 1 units hold.
        int cchOut = 0;
        const char* p = src;
        while (*p != '\0') {
            int cb = is_lead_byte(*p, &codePage) && p[1] != '\0' ? 2 : 1;
            WCHAR unit[4];
            int cch = MultiByteToWideChar(codePage, 0, p, cb, unit, 4);
            if (cch < 1 || cchOut + cch > len - 1) break;
            memcpy(dst + cchOut, unit, static_cast<size_t>(cch) * sizeof(WCHAR));
            cchOut += cch;
            p += cb;
        }
        dst[cchOut] = 0;
    }
    dst[len - 1] = 0;
    return dst;
}

char* MdlWideToAnsi(char* dst, const WCHAR* src, int len) {
    if (dst == nullptr) return dst;
    static const WCHAR kEmpty[1] = {0};
    if (src == nullptr) src = kEmpty;
    if (len <= 0) len = lstrlenW(src) + 1;
    memset(dst, 0, static_cast<size_t>(len));
    UINT codePage = GetACP();
    int needed = WideCharToMultiByte(codePage, 0, src, -1, nullptr, 0, nullptr, nullptr);
    if (needed > 0 && needed <= len) {
        WideCharToMultiByte(codePage, 0, src, -1, dst, len, nullptr, nullptr);
    } else {
        // Too long: whole characters as far as len - 1 bytes hold.
        int cbOut = 0;
        const WCHAR* p = src;
        while (*p != 0) {
            int cch = (*p >= 0xD800 && *p <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) ? 2 : 1;
            char bytes[8];
            int cb = WideCharToMultiByte(codePage, 0, p, cch, bytes, sizeof(bytes), nullptr, nullptr);
            if (cb < 1 || cbOut + cb > len - 1) break;
            memcpy(dst + cbOut, bytes, static_cast<size_t>(cb));
            cbOut += cb;
            p += cch;
        }
    }
    dst[len - 1] = 0;
    return dst;
}

int MdlIsAllDigits(const char* text) {
    if (text == nullptr) return 1;
    for (const char* p = text; *p != '\0'; ++p)
        if (!MdlIsCharClass(*p, CC_DIGIT)) return 0;
    return 1;
}

int MdlIsAlphanumeric(const char* text) {
    if (text == nullptr) return 1;
    for (const char* p = text; *p != '\0'; ++p) {
        char c = *p;
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return 0;
    }
    return 1;
}
