// PJL text of the command base: the growing text buffer, the line grammar
// and the value lookup by name.
//
// Lines come from callers and are untrusted: every token copy is bounded by
// the 272-byte token buffers (a longer token is a grammar error), and every
// comparison stops at the end of the text.
//
// Grammar of one line (blank = space or tab; "=" is an ordinary byte):
//   [blanks] "@PJL" [blanks] "SET" [blanks] NAME [blanks] "=" [blanks] [VALUE] [blanks] CR LF

#include <cstring>

#include "api.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_line_end(char c) { return c == '\r' || c == '\n'; }

const char* skip_blanks(const char* p) {
    while (is_blank(*p)) ++p;
    return p;
}

// The keyword at p, compared byte by byte up to the end of the text.
bool keyword_at(const char* p, const char* keyword) {
    for (; *keyword != 0; ++p, ++keyword)
        if (*p != *keyword) return false;  // also stops at the text's NUL
    return true;
}

// Copies a token (up to a blank, a line end or the end of the text) into out
// (PJL_TOKEN_BYTES with the NUL). Answers the byte after it, or null when
// the token does not fit.
const char* copy_token(const char* p, char* out) {
    size_t n = 0;
    while (*p != 0 && !is_blank(*p) && !is_line_end(*p)) {
        if (n + 1 >= PJL_TOKEN_BYTES) return nullptr;
        out[n++] = *p++;
    }
    out[n] = 0;
    return p;
}

}  // namespace

// ---------------------------------------------------------------- text buffer

BOOL PjlTextInit(PjlTextBuffer* buf) {
    buf->length = 0;
    buf->failed = 0;
    buf->text = static_cast<char*>(GlobalAlloc(GPTR, PJL_TEXT_STEP));
    buf->capacity = buf->text != nullptr ? PJL_TEXT_STEP : 0;
    if (buf->text == nullptr) buf->failed = 1;
    return buf->text != nullptr;
}

void PjlTextFree(PjlTextBuffer* buf) {
    if (buf->text != nullptr) GlobalFree(buf->text);
    buf->text = nullptr;
    buf->capacity = buf->length = 0;
}

int PjlTextAppendBytes(PjlTextBuffer* buf, const char* p, size_t n) {
    if (buf->text == nullptr || buf->failed) return -1;
    const int64_t want = static_cast<int64_t>(buf->length) + static_cast<int64_t>(n) + 1;
    if (want > INT32_MAX - PJL_TEXT_STEP) {
        buf->failed = 1;
        return -1;
    }
    if (want > buf->capacity) {
        int32_t cap = buf->capacity;
        while (cap < want) cap += PJL_TEXT_STEP;
        char* grown = static_cast<char*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(cap)));
        if (grown == nullptr) {
            buf->failed = 1;
            return -1;
        }
        std::memcpy(grown, buf->text, static_cast<size_t>(buf->length) + 1);
        GlobalFree(buf->text);
        buf->text = grown;
        buf->capacity = cap;
    }
    std::memcpy(buf->text + buf->length, p, n);
    buf->length += static_cast<int32_t>(n);
    buf->text[buf->length] = 0;
    return 0;
}

int PjlTextAppend(PjlTextBuffer* buf, const char* text) {
    return text == nullptr ? 0 : PjlTextAppendBytes(buf, text, std::strlen(text));
}

int PjlTextAppendByte(PjlTextBuffer* buf, char c) { return PjlTextAppendBytes(buf, &c, 1); }

int PjlTextAppendLine(PjlTextBuffer* buf, const char* name, const char* value) {
    if (PjlTextAppend(buf, "@PJL SET ") != 0 || PjlTextAppend(buf, name) != 0 || PjlTextAppend(buf, " = ") != 0 ||
        PjlTextAppend(buf, value) != 0 || PjlTextAppend(buf, " \r\n") != 0)
        return -1;
    return 0;
}

// ---------------------------------------------------------------- grammar

int ApiParsePjlLine(const char* text, char* name, char* value) {
    if (text == nullptr || name == nullptr || value == nullptr) return 0;
    name[0] = value[0] = 0;
    const char* p = skip_blanks(text);
    if (*p == 0) return 0;
    if (!keyword_at(p, "@PJL")) return -1;
    p = skip_blanks(p + 4);
    if (!keyword_at(p, "SET")) return -1;
    p = skip_blanks(p + 3);
    p = copy_token(p, name);
    if (p == nullptr) return -1;
    p = skip_blanks(p);
    if (*p != '=') return -1;
    p = skip_blanks(p + 1);
    p = copy_token(p, value);
    if (p == nullptr) return -1;
    p = skip_blanks(p);
    if (p[0] != '\r' || p[1] != '\n') return -1;
    return static_cast<int>(p + 2 - text);
}

// Finds the value of the first line naming `name`; answers 1 when there is such a line.
int pjl_find_line(const char* text, const char* name, char* value) {
    char n[PJL_TOKEN_BYTES], v[PJL_TOKEN_BYTES];
    value[0] = 0;
    if (text == nullptr || name == nullptr) return 0;
    for (const char* p = text;;) {
        const int used = ApiParsePjlLine(p, n, v);
        if (used <= 0) return 0;
        if (std::strcmp(n, name) == 0) {
            std::memcpy(value, v, std::strlen(v) + 1);
            return 1;
        }
        p += used;
    }
}

void ApiFindPjlValue(const char* text, const char* name, char* value) { pjl_find_line(text, name, value); }
