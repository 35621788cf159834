// The description compiler's lexical layer: the byte class table, the
// compiler's allocator (process heap blocks, or the active build arena's),
// the statement parts and the value scanning primitives the statement
// handlers share, and the ANSI/UTF-16 text functions every subsystem uses.
//
// Reads only the caller's bytes (never past a part's length); converts
// through the machine's ANSI code page (GetACP). Takes no lock: the active
// arena is the calling thread's own.
#include <algorithm>
#include <cstdio>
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

// Passes over blanks and line ends from pos (never past end).
uint32_t skip_space(const char* text, uint32_t pos, uint32_t end) {
    while (pos < end && MdlIsCharClass(text[pos], CC_BLANK | CC_EOL)) ++pos;
    return pos;
}

// Lead-byte test in a code page fetched on first need (*codePage 0: not yet).
bool is_lead_byte(char ch, UINT* codePage) {
    if ((static_cast<uint8_t>(ch) & 0x80) == 0) return false;
    if (*codePage == 0) *codePage = GetACP();
    return IsDBCSLeadByteEx(*codePage, static_cast<BYTE>(ch)) != FALSE;
}

bool usable(const TokenBuffer* buffer) { return buffer != nullptr && (buffer->text != nullptr || buffer->length == 0); }

// The cursor, kept within the part.
uint32_t cursor_of(const TokenBuffer* buffer) {
    return buffer->cursor <= buffer->length ? buffer->cursor : buffer->length;
}

// Word blocks are the parts' own and outlive a compile's arena: always heap.
void* heap_alloc(size_t cb) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, cb == 0 ? 1 : cb); }
void heap_free(void* block) {
    if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

// Copies n bytes into the part's word block (grown in TOKEN_WORD_STEP steps,
// at least half its size at a time) and terminates them; null when it
// cannot grow.
char* keep_word(TokenBuffer* buffer, const char* bytes, uint32_t n) {
    if (buffer->word == nullptr || buffer->cbWord < n + 1) {
        uint64_t cb = buffer->cbWord < TOKEN_WORD_STEP ? TOKEN_WORD_STEP : buffer->cbWord;
        while (cb < static_cast<uint64_t>(n) + 1) cb += cb / 2 / TOKEN_WORD_STEP * TOKEN_WORD_STEP + TOKEN_WORD_STEP;
        if (cb >= 0xFFFFF000u) return nullptr;
        char* block = static_cast<char*>(heap_alloc(static_cast<size_t>(cb)));
        if (block == nullptr) return nullptr;
        heap_free(buffer->word);
        buffer->word = block;
        buffer->cbWord = static_cast<uint32_t>(cb);
    }
    if (n != 0) memcpy(buffer->word, bytes, n);
    buffer->word[n] = '\0';
    return buffer->word;
}

// ---------------------------------------------------------------- build arena

// One heap block of an arena; the bytes follow the header.
struct ArenaChunk {
    ArenaChunk* next;  // the chunk taken before
    size_t cb;         // bytes after the header
    size_t used;
};
constexpr size_t kArenaFirst = 64 * 1024;     // bytes of the first chunk
constexpr size_t kArenaLargest = 1024 * 1024;  // chunks grow by doubling up to this
constexpr size_t kArenaAlign = 16;

thread_local BuildArena* t_arena = nullptr;

// The first number since MdlClearNumberWrap whose value does not fit in 32
// bits: as written (cut to the field) and as taken (wrapped).
constexpr uint32_t kWrittenCch = 32;
struct NumberWrap {
    bool wrapped = false;
    char written[kWrittenCch] = {};
    int32_t taken = 0;
};
thread_local NumberWrap t_wrap;

// The decimal digits of one number, wrapping at 32 bits as the file's
// readers always have; a value past the signed 32-bit range is kept in
// t_wrap for the compile's note.
struct NumberDigits {
    uint64_t exact = 0;  // the written value, held at 2^33 once past 32 bits
    uint32_t value = 0;  // the wrapped value
    void take(char digit) {
        const uint32_t d = static_cast<uint32_t>(digit - '0');
        value = value * 10u + d;
        if (exact < (uint64_t{1} << 33)) exact = exact * 10u + d;
    }
    int32_t result(bool negative, const char* written) const {
        const int32_t taken = static_cast<int32_t>(negative ? 0u - value : value);
        const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
        if (exact > limit && !t_wrap.wrapped) {
            t_wrap.wrapped = true;
            t_wrap.taken = taken;
            uint32_t i = 0;
            for (; i + 1 < kWrittenCch && written[i] != '\0' && !MdlIsCharClass(written[i], CC_BLANK); ++i)
                t_wrap.written[i] = written[i];
            t_wrap.written[i] = '\0';
        }
        return taken;
    }
};

size_t round_up(size_t cb) { return (cb + kArenaAlign - 1) & ~(kArenaAlign - 1); }

uint8_t* chunk_bytes(ArenaChunk* chunk) { return reinterpret_cast<uint8_t*>(chunk) + round_up(sizeof(ArenaChunk)); }

}  // namespace

// The blocks of a build's records: chunks of zero-filled heap memory handed
// out in order. A chunk is never written back to 0, so every block handed
// out is zero-filled as MdlBuildAlloc promises (the block given back last is
// cleared when it is given back).
struct BuildArena {
    ArenaChunk* current;   // the chunk blocks come from; earlier ones follow its next
    size_t nextChunk;      // size of the next ordinary chunk
    uint8_t* last;         // the block handed out last (may be given back), or null
    size_t lastSize;       // its rounded size
    size_t cbHeld;         // bytes of all chunks
    size_t cbUsed;         // bytes handed out
};

namespace {

ArenaChunk* new_chunk(BuildArena* arena, size_t cb) {
    auto* chunk = static_cast<ArenaChunk*>(heap_alloc(round_up(sizeof(ArenaChunk)) + cb));
    if (chunk == nullptr) return nullptr;
    chunk->cb = cb;
    arena->cbHeld += cb;
    return chunk;
}

void* arena_alloc(BuildArena* arena, size_t cb) {
    size_t size = round_up(cb == 0 ? 1 : cb);
    if (size < cb) return nullptr;
    ArenaChunk* chunk = arena->current;
    if (chunk == nullptr || chunk->cb - chunk->used < size) {
        // A block of more than a quarter of a chunk gets a chunk of its own,
        // behind the current one, so the current one keeps its room.
        if (size > arena->nextChunk / 4) {
            ArenaChunk* own = new_chunk(arena, size);
            if (own == nullptr) return nullptr;
            own->used = size;
            if (chunk != nullptr) {
                own->next = chunk->next;
                chunk->next = own;
            } else {
                arena->current = own;
            }
            arena->cbUsed += size;
            arena->last = nullptr;
            return chunk_bytes(own);
        }
        ArenaChunk* fresh = new_chunk(arena, arena->nextChunk);
        if (fresh == nullptr) return nullptr;
        if (arena->nextChunk < kArenaLargest) arena->nextChunk *= 2;
        fresh->next = chunk;
        arena->current = fresh;
        chunk = fresh;
    }
    uint8_t* block = chunk_bytes(chunk) + chunk->used;
    chunk->used += size;
    arena->cbUsed += size;
    arena->last = block;
    arena->lastSize = size;
    return block;
}

bool arena_owns(const BuildArena* arena, const void* block) {
    const uint8_t* p = static_cast<const uint8_t*>(block);
    for (ArenaChunk* chunk = arena->current; chunk != nullptr; chunk = chunk->next) {
        const uint8_t* first = chunk_bytes(chunk);
        if (p >= first && p < first + chunk->cb) return true;
    }
    return false;
}

}  // namespace

const uint8_t* MdlCharClassTable(void) { return kCharClasses.bits; }

// ---------------------------------------------------------------- memory

void* MdlBuildAlloc(size_t cb) {
    if (t_arena != nullptr) return arena_alloc(t_arena, cb);
    return heap_alloc(cb);
}

void MdlBuildFree(void* block) {
    if (block == nullptr) return;
    BuildArena* arena = t_arena;
    if (arena != nullptr && arena_owns(arena, block)) {
        if (block == arena->last) {
            // The block taken last: its room is taken again, zero-filled.
            memset(block, 0, arena->lastSize);
            arena->current->used -= arena->lastSize;
            arena->cbUsed -= arena->lastSize;
            arena->last = nullptr;
        }
        return;
    }
    heap_free(block);
}

char* MdlBuildDupText(const char* text) {
    if (text == nullptr) return nullptr;
    size_t cb = strlen(text) + 1;
    char* copy = static_cast<char*>(MdlBuildAlloc(cb));
    if (copy != nullptr) memcpy(copy, text, cb);
    return copy;
}

BuildArena* MdlNewBuildArena(void) {
    auto* arena = static_cast<BuildArena*>(heap_alloc(sizeof(BuildArena)));
    if (arena == nullptr) return nullptr;
    arena->nextChunk = kArenaFirst;
    ArenaChunk* first = new_chunk(arena, arena->nextChunk);
    if (first == nullptr) {
        heap_free(arena);
        return nullptr;
    }
    arena->current = first;
    arena->nextChunk *= 2;
    return arena;
}

void MdlFreeBuildArena(BuildArena* arena) {
    if (arena == nullptr) return;
    if (t_arena == arena) t_arena = nullptr;
    ArenaChunk* chunk = arena->current;
    while (chunk != nullptr) {
        ArenaChunk* next = chunk->next;
        heap_free(chunk);
        chunk = next;
    }
    heap_free(arena);
}

BuildArena* MdlUseBuildArena(BuildArena* arena) {
    BuildArena* before = t_arena;
    t_arena = arena;
    return before;
}

void MdlBuildArenaSize(const BuildArena* arena, size_t* cbUsed, size_t* cbHeld) {
    if (cbUsed != nullptr) *cbUsed = arena != nullptr ? arena->cbUsed : 0;
    if (cbHeld != nullptr) *cbHeld = arena != nullptr ? arena->cbHeld : 0;
}

// ---------------------------------------------------------------- statement parts

void MdlSetToken(TokenBuffer* buffer, const char* text, uint32_t length) {
    if (buffer == nullptr) return;
    buffer->text = text;
    buffer->length = text != nullptr ? length : 0;
    buffer->cursor = 0;
}

void MdlFreeTokenWord(TokenBuffer* buffer) {
    if (buffer == nullptr) return;
    heap_free(buffer->word);
    buffer->word = nullptr;
    buffer->cbWord = 0;
}

const char* MdlTokenText(TokenBuffer* buffer) {
    if (!usable(buffer)) return nullptr;
    return keep_word(buffer, buffer->text, buffer->length);
}

int MdlTokenIs(const TokenBuffer* buffer, const char* text) {
    if (!usable(buffer) || text == nullptr) return 0;
    size_t cch = strlen(text);
    return cch == buffer->length && (cch == 0 || memcmp(buffer->text, text, cch) == 0) ? 1 : 0;
}

// ---------------------------------------------------------------- scanning primitives

char* MdlNextWord(TokenBuffer* buffer, char* terminator) {
    if (terminator != nullptr) *terminator = 0;
    if (!usable(buffer)) return nullptr;
    const char* text = buffer->text;
    const uint32_t end = buffer->length;
    uint32_t pos = skip_space(text, cursor_of(buffer), end);
    if (pos == end) {
        buffer->cursor = pos;
        return nullptr;
    }
    if (text[pos] == '*') ++pos;
    uint32_t start = pos;
    while (pos < end && !MdlIsCharClass(text[pos], CC_SEPARATOR)) ++pos;
    char* word = keep_word(buffer, text + start, pos - start);
    if (word == nullptr) {
        buffer->cursor = end;
        return nullptr;
    }
    if (pos < end) {
        if (terminator != nullptr) *terminator = text[pos];
        ++pos;
    }
    buffer->cursor = pos;
    return word;
}

int32_t MdlNextInt(TokenBuffer* buffer, char* next) {
    if (next != nullptr) *next = 0;
    if (!usable(buffer)) return 0;
    const char* text = buffer->text;
    const uint32_t end = buffer->length;
    uint32_t pos = skip_space(text, cursor_of(buffer), end);
    buffer->cursor = pos;
    if (pos == end) return 0;
    bool negative = false;
    uint32_t at = pos;
    if (text[at] == '-') {
        negative = true;
        ++at;
    }
    if (at == end || !MdlIsCharClass(text[at], CC_DIGIT)) {
        if (next != nullptr) *next = text[pos];
        return 0;
    }
    NumberDigits digits;
    while (at < end && MdlIsCharClass(text[at], CC_DIGIT)) digits.take(text[at++]);
    buffer->cursor = at;
    if (next != nullptr) *next = at < end ? text[at] : 0;
    char written[kWrittenCch];
    const uint32_t cch = std::min<uint32_t>(at - pos, kWrittenCch - 1);
    std::memcpy(written, text + pos, cch);
    written[cch] = '\0';
    return digits.result(negative, written);
}

int MdlSkipPast(TokenBuffer* buffer, char ch) {
    if (!usable(buffer)) return 0;
    const char* text = buffer->text;
    const uint32_t end = buffer->length;
    uint32_t pos = cursor_of(buffer);
    if (ch == '\0' || pos == end) {
        buffer->cursor = end;
        return 0;
    }
    const void* found = memchr(text + pos, ch, end - pos);
    if (found == nullptr) {
        buffer->cursor = end;
        return 0;
    }
    buffer->cursor = static_cast<uint32_t>(static_cast<const char*>(found) - text) + 1;
    return 1;
}

namespace {

// Decodes the quoted text from pos (just past the opening quote) up to the
// closing quote or `end` into out (null: only counts). Answers the decoded
// length; *stop gets the position of the closing quote (or end).
size_t decode_quoted(const char* text, uint32_t pos, uint32_t end, char* out, uint32_t* stop) {
    size_t cbOut = 0;
    bool hexMode = false;
    UINT codePage = 0;
    while (pos < end && text[pos] != '"') {
        char ch = text[pos];
        if (MdlIsCharClass(ch, CC_EOL)) {
            ++pos;
        } else if (hexMode) {
            int high = MdlHexDigitValue(ch);
            int low = high >= 0 && pos + 1 < end ? MdlHexDigitValue(text[pos + 1]) : -1;
            if (ch == '>') {
                hexMode = false;
                ++pos;
            } else if (high >= 0 && low >= 0) {
                if (out != nullptr) out[cbOut] = static_cast<char>((high << 4) | low);
                ++cbOut;
                pos += 2;
            } else {
                ++pos;
            }
        } else if (ch == '<') {
            hexMode = true;
            ++pos;
        } else if (ch == '%') {
            ++pos;
            if (pos == end) break;
            if (out != nullptr) out[cbOut] = text[pos];
            ++cbOut;
            ++pos;
        } else if (pos + 1 < end && is_lead_byte(ch, &codePage)) {
            if (out != nullptr) {
                out[cbOut] = ch;
                out[cbOut + 1] = text[pos + 1];
            }
            cbOut += 2;
            pos += 2;
        } else {
            if (out != nullptr) out[cbOut] = ch;
            ++cbOut;
            ++pos;
        }
    }
    *stop = pos;
    return cbOut;
}

}  // namespace

char* MdlTakeQuotedString(TokenBuffer* buffer, char* terminator) {
    if (terminator != nullptr) *terminator = 0;
    if (!usable(buffer)) return nullptr;
    const char* text = buffer->text;
    const uint32_t end = buffer->length;
    uint32_t pos = cursor_of(buffer);
    const void* quote = pos < end ? memchr(text + pos, '"', end - pos) : nullptr;
    if (quote == nullptr) {
        buffer->cursor = end;
        return nullptr;
    }
    pos = static_cast<uint32_t>(static_cast<const char*>(quote) - text) + 1;  // past the opening quote
    uint32_t stop = pos;
    // Counted first, so the block has exactly the decoded length.
    size_t cbOut = decode_quoted(text, pos, end, nullptr, &stop);
    char* out = cbOut != 0 ? static_cast<char*>(MdlBuildAlloc(cbOut + 1)) : nullptr;
    if (out != nullptr) decode_quoted(text, pos, end, out, &stop);
    if (stop < end) ++stop;  // the closing quote
    buffer->cursor = stop;
    if (terminator != nullptr) *terminator = stop < end ? text[stop] : 0;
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
    NumberDigits digits;
    while (MdlIsCharClass(text[pos], CC_DIGIT)) digits.take(text[pos++]);
    if (consumed != nullptr) *consumed = pos;
    return digits.result(negative, text);
}

int32_t MdlParseLooseNumber(const char* text) {
    if (text == nullptr) return 0;
    NumberDigits digits;
    bool negative = false;
    for (const char* p = text; *p != '\0' && *p != '=' && !MdlIsCharClass(*p, CC_BLANK); ++p) {
        if (MdlIsCharClass(*p, CC_DIGIT))
            digits.take(*p);
        else if (*p == '-')
            negative = true;
    }
    return digits.result(negative, text);
}

void MdlClearNumberWrap() { t_wrap = NumberWrap{}; }

int MdlGetNumberWrap(char* written, uint32_t cch, int32_t* taken) {
    if (!t_wrap.wrapped) return 0;
    if (written != nullptr && cch != 0) std::snprintf(written, cch, "%s", t_wrap.written);
    if (taken != nullptr) *taken = t_wrap.taken;
    return 1;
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
