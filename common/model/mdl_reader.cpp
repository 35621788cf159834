// The description-file reader: finding a printer's data file, mapping it
// read-only, cutting it into statements in place (each part of a statement
// is a run of the mapped bytes; nothing is copied), the build's lifecycle
// with its arena, the compile loop over a statement table (which reports the
// statements refused or cut for a noted reason, with their lines) and the
// FileVersion probe.
//
// Reads the description file (never writes it) and the spooler's driver
// record. Runs on the caller's thread; the model loader holds the settings
// mutex around compiles, because the rule-name lists are process-wide.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "debugapi.h"
#include "model/mdl_build.h"
#include "model/mdl_name_hash.h"

namespace {

// ---------------------------------------------------------------- statement reading

bool is_eol(uint8_t byte) { return (MdlCharClassTable()[byte] & CC_EOL) != 0; }
bool is_blank(uint8_t byte) { return (MdlCharClassTable()[byte] & CC_BLANK) != 0; }
bool has_class(uint8_t byte, uint8_t classes) { return (MdlCharClassTable()[byte] & classes) != 0; }

// The value kinds of the bytes below 0x80 (the same for every code page);
// 0x80-0xFF start as VALUE_UNKNOWN.
void init_value_kinds(uint8_t* kinds) {
    for (int b = 0; b < 0x80; ++b) kinds[b] = VALUE_PLAIN;
    for (int b = 0x80; b < 0x100; ++b) kinds[b] = VALUE_UNKNOWN;
    for (const char* p = "\n\r\"%(){}"; *p != '\0'; ++p) kinds[static_cast<uint8_t>(*p)] = VALUE_SPECIAL;
    kinds[0] = VALUE_SPECIAL;
}

// Settles the kinds of 0x80-0xFF: the ANSI code page's lead bytes are
// special, the other bytes plain.
void learn_lead_bytes(DescReader* reader) {
    for (int b = 0x80; b < 0x100; ++b)
        reader->valueKind[b] =
            IsDBCSLeadByteEx(reader->codePage, static_cast<BYTE>(b)) != FALSE ? VALUE_SPECIAL : VALUE_PLAIN;
}

bool is_lead_byte(DescReader* reader, uint8_t byte) {
    if ((byte & 0x80) == 0) return false;
    if (reader->valueKind[byte] == VALUE_UNKNOWN) learn_lead_bytes(reader);
    return reader->valueKind[byte] == VALUE_SPECIAL;
}

// The reader's cursor over its view: next byte p, end of the view.
struct Scan {
    const uint8_t* p;
    const uint8_t* end;
};

// Ends a read: the reader stands at p.
int finish(DescReader* reader, const Scan& s, int status) {
    reader->pos = s.p;
    reader->remaining = static_cast<uint32_t>(s.end - s.p);
    return status;
}

// Takes the next byte into *byte; false at the end of the data.
bool next_byte(Scan* s, uint8_t* byte) {
    if (s->p == s->end) return false;
    *byte = *s->p++;
    return true;
}

// What find_keyword met.
enum class Found { kKeyword, kEnd, kStrayRow };

// Finds the next statement start: line ends are passed over, "*" followed by
// a byte other than '%' starts a statement (*first gets that byte), any
// other line (a comment "*%", a line starting with a blank) is skipped up to
// and including its line end. A line of blanks and then '{' is the row of a
// braced table whose statement has already ended (its closing brace stands
// before the row): the scan stops at the start of that line.
// The lines that begin with any other byte are counted in the reader
// (skippedLine, skippedLines): text that is no statement. The rest of a
// line the scan starts inside (after a refused statement) is not counted.
Found find_keyword(DescReader* reader, Scan* s, uint8_t* first) {
    bool midLine = s->p != reader->view && !is_eol(s->p[-1]);
    for (;; midLine = false) {
        const uint8_t* lineStart = s->p;
        uint8_t byte = 0;
        if (!next_byte(s, &byte)) return Found::kEnd;
        if (is_eol(byte)) continue;
        if (byte == '*') {
            if (!next_byte(s, &byte)) return Found::kEnd;
            if (byte != '%') {
                *first = byte;
                return Found::kKeyword;
            }
        } else if (is_blank(byte)) {
            while (is_blank(byte))
                if (!next_byte(s, &byte)) return Found::kEnd;
            if (byte == '{') {
                s->p = lineStart;
                return Found::kStrayRow;
            }
            if (is_eol(byte)) continue;
        } else if (!midLine) {
            if (reader->skippedLines++ == 0) reader->skippedLine = lineStart;
        }
        do {
            if (!next_byte(s, &byte)) return Found::kEnd;
        } while (!is_eol(byte));
    }
}

// The line (from 1) of the byte at p: CR LF, a lone CR and LF each end one.
uint32_t line_of(const uint8_t* view, const uint8_t* p) {
    uint32_t line = 1;
    for (const uint8_t* q = view; q < p; ++q)
        if (*q == '\n' || (*q == '\r' && (q + 1 == p || q[1] != '\n'))) ++line;
    return line;
}

// A run of bytes of the given classes that starts with *current (the byte
// just taken): the part gets the run in place and *current the byte after
// it. DESC_REFUSED when the run is empty, DESC_END when the data ends in it.
int read_run(Scan* s, TokenBuffer* part, uint8_t classes, uint8_t* current) {
    if (!has_class(*current, classes)) return DESC_REFUSED;
    const uint8_t* start = s->p - 1;
    const uint8_t* q = s->p;
    while (q < s->end && has_class(*q, classes)) ++q;
    if (q == s->end) {
        s->p = q;
        return DESC_END;
    }
    MdlSetToken(part, reinterpret_cast<const char*>(start), static_cast<uint32_t>(q - start));
    *current = *q;
    s->p = q + 1;
    return DESC_OK;
}

bool skip_blanks(Scan* s, uint8_t* current) {
    while (is_blank(*current))
        if (!next_byte(s, current)) return false;
    return true;
}

// Refuses the statement being read for a reason the compile reports.
int refuse(DescReader* reader, const char* why) {
    reader->refusal = why;
    return DESC_REFUSED;
}

// The value after the colon, in place, up to a line end met outside quotes,
// braces and parentheses (the line end is passed over, not kept). A 0 byte
// ends the value where it stands; the statement still runs to its line end.
int read_value(DescReader* reader, Scan* s, TokenBuffer* value) {
    uint8_t byte = 0;
    do {
        if (!next_byte(s, &byte)) return DESC_END;
    } while (is_blank(byte));
    const uint8_t* start = s->p - 1;
    const uint8_t* firstZero = nullptr;
    bool quoted = false;
    uint32_t parens = 0;
    uint32_t braces = 0;
    const uint8_t* kinds = reader->valueKind;
    --s->p;  // the first byte is looked at below like every other
    for (;;) {
        // Plain bytes need no look.
        const uint8_t* q = s->p;
        while (q < s->end && kinds[*q] == VALUE_PLAIN) ++q;
        s->p = q;
        if (!next_byte(s, &byte)) return DESC_END;
        if (is_eol(byte) && !quoted && parens == 0 && braces == 0) break;
        if (is_eol(byte) && quoted) {
            // A line inside quotes that begins with "*" reads as a statement
            // to its author: the value takes it in as text.
            const uint8_t* next = s->p;  // after the line end (its LF looks again when the end is CR LF)
            if (next < s->end && *next == '*') ++reader->swallowedLines;
        }
        if (byte == 0 && firstZero == nullptr) firstZero = s->p - 1;
        if (is_lead_byte(reader, byte)) {
            // A lead byte travels with the byte after it, uninterpreted.
            if (!next_byte(s, &byte)) return DESC_END;
            if (byte == 0 && firstZero == nullptr) firstZero = s->p - 1;
        } else if (byte == '"') {
            quoted = !quoted;
        } else if (quoted && byte == '%') {
            if (!next_byte(s, &byte)) return DESC_END;
            if (is_eol(byte)) return refuse(reader, "a \"%\" at the end of a line inside quotes");
            if (byte == 0 && firstZero == nullptr) firstZero = s->p - 1;
            if (is_lead_byte(reader, byte) && !next_byte(s, &byte)) return DESC_END;
            if (byte == 0 && firstZero == nullptr) firstZero = s->p - 1;
        } else if (byte == '(') {
            if (quoted) return refuse(reader, "\"(\" inside quotes (written %( there)");
            ++parens;
        } else if (byte == ')') {
            if (quoted) return refuse(reader, "\")\" inside quotes (written %) there)");
            if (parens == 0) return refuse(reader, "\")\" without its \"(\"");
            --parens;
        } else if (byte == '{') {
            if (quoted || parens != 0) return refuse(reader, "\"{\" inside quotes or parentheses");
            ++braces;
        } else if (byte == '}') {
            if (quoted || parens != 0) return refuse(reader, "\"}\" inside quotes or parentheses");
            if (braces == 0) return refuse(reader, "\"}\" without its \"{\"");
            --braces;
        }
    }
    const uint8_t* stop = firstZero != nullptr ? firstZero : s->p - 1;
    MdlSetToken(value, reinterpret_cast<const char*>(start), static_cast<uint32_t>(stop - start));
    return DESC_OK;
}

// 1 when the line after a value that ended at the line end `eol` starts with
// blanks and then text: a line the keyword search skips, though its author
// may have meant it to go on with the statement.
uint8_t next_line_continues(const Scan& s, uint8_t eol) {
    const uint8_t* q = s.p;
    if (eol == '\r' && q < s.end && *q == '\n') ++q;
    if (q == s.end || !is_blank(*q)) return 0;
    while (q < s.end && is_blank(*q)) ++q;
    return q < s.end && !is_eol(*q) ? 1 : 0;
}

void clear_parts(StatementTokens* tokens) {
    tokens->continuedLine = 0;
    MdlSetToken(&tokens->keyword, nullptr, 0);
    MdlSetToken(&tokens->option, nullptr, 0);
    MdlSetToken(&tokens->translation, nullptr, 0);
    MdlSetToken(&tokens->value, nullptr, 0);
}

// ---------------------------------------------------------------- dispatch helpers

bool part_is(const TokenBuffer* part, const char* text) { return MdlTokenIs(part, text) != 0; }

bool keyword_is_default_of(const TokenBuffer* keyword, const char* feature) {
    static const char kDefault[] = "Default";
    const uint32_t cchDefault = sizeof(kDefault) - 1;
    if (keyword->length < cchDefault || memcmp(keyword->text, kDefault, cchDefault) != 0) return false;
    size_t cchFeature = strlen(feature);
    return keyword->length - cchDefault == cchFeature && memcmp(keyword->text + cchDefault, feature, cchFeature) == 0;
}

int as_status(int accepted) { return accepted != 0 ? DESC_OK : DESC_REFUSED; }

const DescKeywordRow* find_row(const MdlStatementTable* table, const TokenBuffer* keyword) {
    if (table == nullptr) return nullptr;
    if (table->pfnKeywordIndex != nullptr) {
        const MdlNameHash* index = table->pfnKeywordIndex();
        if (index != nullptr) {
            if (keyword->length != 0 && keyword->text == nullptr) return nullptr;
            int32_t row = index->find(keyword->text, keyword->length,
                                      [table](uint32_t i) { return table->rows[i].keyword; });
            return row >= 0 && static_cast<uint32_t>(row) < table->rowCount ? &table->rows[row] : nullptr;
        }
    }
    for (uint32_t i = 0; i < table->rowCount; ++i)
        if (table->rows[i].keyword != nullptr && part_is(keyword, table->rows[i].keyword)) return &table->rows[i];
    return nullptr;
}

// Closes a block left open at the end of the data through the table's
// CloseUI row, so its default is converted to a position like any other.
void close_open_block(const MdlStatementTable* table, ModelBuild* build, StatementTokens* tokens) {
    if (build->openFeatureName == nullptr) return;
    static const char kCloseUI[] = "CloseUI";
    clear_parts(tokens);
    MdlSetToken(&tokens->keyword, kCloseUI, sizeof(kCloseUI) - 1);
    const DescKeywordRow* row = find_row(table, &tokens->keyword);
    if (row == nullptr || row->handler == nullptr) return;
    row->handler(build, tokens);
}

}  // namespace

// ---------------------------------------------------------------- data file and mapping

WCHAR* MdlGetDataFilePath(HANDLE printer) {
    DWORD cbNeeded = 0;
    if (GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &cbNeeded) || GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
        cbNeeded < sizeof(DRIVER_INFO_2W))
        return nullptr;
    BYTE* info = static_cast<BYTE*>(MdlBuildAlloc(cbNeeded));
    if (info == nullptr) return nullptr;
    WCHAR* path = nullptr;
    DWORD cbUsed = 0;
    if (GetPrinterDriverW(printer, nullptr, 2, info, cbNeeded, &cbUsed)) {
        const DRIVER_INFO_2W* driver = reinterpret_cast<const DRIVER_INFO_2W*>(info);
        if (driver->pDataFile != nullptr) {
            int cch = lstrlenW(driver->pDataFile);
            path = static_cast<WCHAR*>(MdlBuildAlloc((static_cast<size_t>(cch) + 1) * sizeof(WCHAR)));
            if (path != nullptr) memcpy(path, driver->pDataFile, static_cast<size_t>(cch) * sizeof(WCHAR));
        }
    }
    MdlBuildFree(info);
    return path;
}

BOOL MdlMapFile(LPCWSTR path, const void** view, DWORD* cbView) {
    if (path == nullptr || view == nullptr || cbView == nullptr) return FALSE;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    DWORD cbHigh = 0;
    DWORD cb = GetFileSize(file, &cbHigh);
    if (cb == INVALID_FILE_SIZE || cbHigh != 0 || cb == 0) {
        CloseHandle(file);
        return FALSE;
    }
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    CloseHandle(file);
    if (mapping == nullptr) return FALSE;
    void* base = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    CloseHandle(mapping);
    if (base == nullptr) return FALSE;
    *view = base;
    *cbView = cb;
    return TRUE;
}

DescReader* MdlOpenReaderOnBytes(const void* bytes, DWORD cb) {
    DescReader* reader = static_cast<DescReader*>(MdlBuildAlloc(sizeof(DescReader)));
    if (reader == nullptr) return nullptr;
    reader->view = static_cast<const uint8_t*>(bytes);
    reader->pos = reader->view;
    reader->remaining = bytes != nullptr ? cb : 0;
    reader->cbView = reader->remaining;
    reader->codePage = GetACP();
    reader->mapped = false;
    reader->owned = false;
    reader->errorLine = 0;
    reader->statementStart = nullptr;
    reader->refusal = nullptr;
    reader->skippedLine = nullptr;
    reader->skippedLines = 0;
    reader->swallowedLines = 0;
    init_value_kinds(reader->valueKind);
    return reader;
}

DescReader* MdlOpenReaderLimited(LPCWSTR path, DWORD cbReadLimit) {
    if (path == nullptr) return nullptr;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    DWORD cbHigh = 0;
    DWORD cb = GetFileSize(file, &cbHigh);
    if (cb == INVALID_FILE_SIZE || cbHigh != 0 || cb == 0) {
        CloseHandle(file);
        return nullptr;
    }
    if (cb > cbReadLimit) {
        // A large file is mapped: its pages are read as the compile reaches
        // them, and no copy of the whole file is held.
        CloseHandle(file);
        const void* view = nullptr;
        DWORD cbView = 0;
        if (!MdlMapFile(path, &view, &cbView)) return nullptr;
        DescReader* reader = MdlOpenReaderOnBytes(view, cbView);
        if (reader == nullptr) {
            UnmapViewOfFile(view);
            return nullptr;
        }
        reader->mapped = true;
        return reader;
    }
    // A small file is read whole into a block of the reader's own: one read,
    // and no view to unmap (which costs more than the read on a small file).
    // Not zero-filled (every byte is read below) and not from a build's
    // arena: the block lives as long as the reader.
    uint8_t* copy = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, cb));
    DWORD done = 0;
    while (copy != nullptr && done < cb) {
        DWORD got = 0;
        if (!ReadFile(file, copy + done, cb - done, &got, nullptr) || got == 0) break;
        done += got;
    }
    CloseHandle(file);
    if (copy == nullptr || done != cb) {
        if (copy != nullptr) HeapFree(GetProcessHeap(), 0, copy);
        return nullptr;
    }
    DescReader* reader = MdlOpenReaderOnBytes(copy, cb);
    if (reader == nullptr) {
        HeapFree(GetProcessHeap(), 0, copy);
        return nullptr;
    }
    reader->owned = true;
    return reader;
}

DescReader* MdlOpenReader(LPCWSTR path) { return MdlOpenReaderLimited(path, MDL_READ_WHOLE_LIMIT); }

void MdlCloseReader(DescReader* reader) {
    if (reader == nullptr) return;
    if (reader->mapped && reader->view != nullptr) UnmapViewOfFile(reader->view);
    if (reader->owned && reader->view != nullptr) HeapFree(GetProcessHeap(), 0, const_cast<uint8_t*>(reader->view));
    MdlBuildFree(reader);
}

int MdlReadByte(DescReader* reader, uint8_t* byte) {
    if (reader == nullptr || reader->remaining == 0) return DESC_END;
    *byte = *reader->pos++;
    --reader->remaining;
    return DESC_OK;
}

// ---------------------------------------------------------------- statements

StatementTokens* MdlNewStatementTokens(void) {
    StatementTokens* tokens = static_cast<StatementTokens*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(StatementTokens)));
    if (tokens == nullptr) return nullptr;
    // Each part's word block, taken once for the whole compile.
    for (TokenBuffer* part : {&tokens->keyword, &tokens->option, &tokens->translation, &tokens->value}) {
        MdlSetToken(part, "", 0);
        if (MdlTokenText(part) == nullptr) {
            MdlFreeStatementTokens(tokens);
            return nullptr;
        }
    }
    return tokens;
}

void MdlFreeStatementTokens(StatementTokens* tokens) {
    if (tokens == nullptr) return;
    MdlFreeTokenWord(&tokens->keyword);
    MdlFreeTokenWord(&tokens->option);
    MdlFreeTokenWord(&tokens->translation);
    MdlFreeTokenWord(&tokens->value);
    HeapFree(GetProcessHeap(), 0, tokens);
}

// *Keyword[ Option[ Translation]]: Value   or   *Keyword alone on its line
int MdlReadStatement(StatementTokens* tokens, DescReader* reader) {
    if (tokens == nullptr || reader == nullptr) return DESC_END;
    clear_parts(tokens);
    reader->refusal = nullptr;
    reader->statementStart = nullptr;
    reader->skippedLine = nullptr;
    reader->skippedLines = 0;
    reader->swallowedLines = 0;
    Scan s{reader->pos, reader->pos + reader->remaining};

    uint8_t current = 0;
    const Found found = find_keyword(reader, &s, &current);
    if (found == Found::kEnd) return finish(reader, s, DESC_END);
    if (found == Found::kStrayRow) {
        reader->errorLine = line_of(reader->view, s.p);
        return finish(reader, s, DESC_STRAY_ROW);
    }
    reader->statementStart = s.p - 1;
    int status = read_run(&s, &tokens->keyword, CC_KEYWORD, &current);
    if (status == DESC_REFUSED) reader->statementStart = nullptr;  // "*" and no keyword: no statement to name
    if (status == DESC_OK && !is_eol(current)) {
        if (!skip_blanks(&s, &current)) status = DESC_END;
        if (status == DESC_OK && current != ':') {
            status = read_run(&s, &tokens->option, CC_WORD, &current);
            if (status == DESC_OK && !skip_blanks(&s, &current)) status = DESC_END;
            if (status == DESC_OK && current != ':') {
                status = read_run(&s, &tokens->translation, CC_WORD, &current);
                if (status == DESC_OK && !skip_blanks(&s, &current)) status = DESC_END;
                if (status == DESC_OK && current != ':')
                    status = refuse(reader, "the statement's head holds more than an option and a translation "
                                            "before its colon");
            }
        }
        if (status == DESC_OK) status = read_value(reader, &s, &tokens->value);
        if (status == DESC_OK) tokens->continuedLine = next_line_continues(s, s.p[-1]);
    }
    if (status == DESC_END && reader->statementStart != nullptr)
        reader->refusal = "the file ends inside this statement (a quote, parenthesis or brace is not closed, or "
                          "its last line has no line end); it is not compiled";
    if (status != DESC_OK) clear_parts(tokens);
    return finish(reader, s, status);
}

// ---------------------------------------------------------------- build lifecycle

ModelBuild* MdlNewModelBuildWith(const MdlStatementTable* table) {
    // The build and its header come from the heap even inside a compile: they
    // are released after the build's arena.
    BuildArena* outer = MdlUseBuildArena(nullptr);
    ModelBuild* build = static_cast<ModelBuild*>(MdlBuildAlloc(sizeof(ModelBuild)));
    if (build != nullptr) {
        build->header = static_cast<ModelHeader*>(MdlBuildAlloc(sizeof(ModelHeader)));
        if (build->header == nullptr) {
            MdlBuildFree(build);
            build = nullptr;
        }
    }
    MdlUseBuildArena(outer);
    if (build != nullptr) build->table = table;
    return build;
}

void MdlFreeModelBuild(ModelBuild* build) {
    if (build == nullptr) return;
    // The hooks walk the lists; blocks of the build's arena stay until the
    // arena goes at the end, heap blocks (handed in by callers) go now.
    BuildArena* outer = MdlUseBuildArena(build->arena);
    const MdlStatementTable* table = build->table;
    if (table != nullptr) {
        if (table->pfnFreeFeatures != nullptr) table->pfnFreeFeatures(build);
        if (table->pfnFreeRules != nullptr) table->pfnFreeRules(build);
        if (table->pfnFreeCommands != nullptr) table->pfnFreeCommands(build);
    }
    MdlBuildFree(build->openFeatureName);
    MdlUseBuildArena(outer == build->arena ? nullptr : outer);
    MdlFreeBuildArena(build->arena);
    MdlBuildFree(build->header);
    MdlBuildFree(build);
}

int MdlDispatchStatementWith(const MdlStatementTable* table, ModelBuild* build, StatementTokens* tokens) {
    if (table == nullptr || build == nullptr || tokens == nullptr || tokens->keyword.length == 0) return DESC_REFUSED;
    const TokenBuffer* keyword = &tokens->keyword;
    if (build->openFeatureName != nullptr) {
        if (table->pfnChoice != nullptr && part_is(keyword, build->openFeatureName))
            return as_status(table->pfnChoice(build, tokens));
        if (table->pfnDefault != nullptr && keyword_is_default_of(keyword, build->openFeatureName))
            return as_status(table->pfnDefault(build, tokens));
    }
    const DescKeywordRow* row = nullptr;
    int32_t last = build->lastKeyword;
    if (last > 0 && static_cast<uint32_t>(last) <= table->rowCount && table->rows[last - 1].keyword != nullptr &&
        part_is(keyword, table->rows[last - 1].keyword)) {
        row = &table->rows[last - 1];
    } else {
        row = find_row(table, keyword);
        build->lastKeyword = row != nullptr ? static_cast<int32_t>(row - table->rows) + 1 : 0;
    }
    if (row == nullptr) {
        MdlNoteStatement(build, "unknown keyword \"*%.*s\": the statement is skipped",
                         static_cast<int>(keyword->length < 48 ? keyword->length : 48), keyword->text);
        return DESC_REFUSED;
    }
    if (row->handler == nullptr) return DESC_REFUSED;
    return as_status(row->handler(build, tokens));
}

void MdlNoteStatement(ModelBuild* build, const char* format, ...) {
    if (build == nullptr || format == nullptr || build->note[0] != '\0') return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(build->note, sizeof build->note, format, args);
    va_end(args);
}

const DescKeywordRow* MdlFindKeywordRow(const MdlStatementTable* table, const TokenBuffer* keyword) {
    return keyword != nullptr ? find_row(table, keyword) : nullptr;
}

namespace {

// A table row after its table's closing brace would be lost without a word:
// the compile fails, and the line goes to the caller's report and to the
// debugger.
void report_stray_row(LPCWSTR path, uint32_t line, MdlCompileReport* report) {
    if (report != nullptr) {
        report->status = DESC_STRAY_ROW;
        report->line = line;
    }
    WCHAR name[MAX_PATH];
    lstrcpynW(name, path != nullptr ? path : TEXT("(text)"), MAX_PATH);
    WCHAR text[MAX_PATH + 96];
    wsprintfW(text, TEXT("description file %s, line %u: a table row after the table's closing brace\n"), name,
              line);
    OutputDebugStringW(text);
}

// A statement's note goes to the caller's report and to the debugger with
// the statement's line.
void report_note(LPCWSTR path, uint32_t line, const char* text, MdlCompileReport* report) {
    if (report != nullptr) {
        if (report->noteCount < MDL_REPORT_NOTES) {
            MdlCompileNote& note = report->notes[report->noteCount];
            note.line = line;
            std::snprintf(note.text, sizeof note.text, "%s", text);
        }
        ++report->noteCount;
    }
    WCHAR name[MAX_PATH];
    lstrcpynW(name, path != nullptr ? path : TEXT("(text)"), MAX_PATH);
    WCHAR note[MDL_STATEMENT_NOTE_CCH];
    MdlAnsiToWide(note, text, MDL_STATEMENT_NOTE_CCH);
    WCHAR out[MAX_PATH + MDL_STATEMENT_NOTE_CCH + 64];
    wsprintfW(out, TEXT("description file %s, line %u: %s\n"), name, line, note);
    OutputDebugStringW(out);
}

// Counts lines from a known point on to p: CR LF, a lone CR and LF each end
// one (as line_of does from the view's start).
struct LineCounter {
    const uint8_t* at;
    uint32_t line;
    uint32_t line_at(const uint8_t* p) {
        for (; at < p; ++at)
            if (*at == '\n' || (*at == '\r' && (at + 1 == p || at[1] != '\n'))) ++line;
        return line;
    }
};

// The compile loop over the file at path, or over bytes when they are given.
ModelBuild* compile(const MdlStatementTable* table, LPCWSTR path, const void* bytes, DWORD cb,
                    MdlCompileReport* report) {
    if (report != nullptr) *report = MdlCompileReport{};
    StatementTokens* tokens = MdlNewStatementTokens();
    if (tokens == nullptr) return nullptr;
    ModelBuild* build = MdlNewModelBuildWith(table);
    if (build != nullptr) build->arena = MdlNewBuildArena();
    DescReader* reader = nullptr;
    if (build != nullptr && build->arena != nullptr)
        reader = bytes != nullptr ? MdlOpenReaderOnBytes(bytes, cb) : MdlOpenReader(path);
    if (reader == nullptr) {
        MdlFreeModelBuild(build);
        MdlFreeStatementTokens(tokens);
        return nullptr;
    }
    // Every record the handlers make comes from the build's arena.
    BuildArena* outer = MdlUseBuildArena(build->arena);
    if (table != nullptr && table->pfnBeginCompile != nullptr) table->pfnBeginCompile();
    int status = DESC_OK;
    LineCounter lines{reader->view, 1};
    do {
        status = MdlReadStatement(tokens, reader);
        if (reader->skippedLines != 0) {
            char text[MDL_STATEMENT_NOTE_CCH];
            std::snprintf(text, sizeof text,
                          "%u line%s skipped from here on: %s no statement (%s with neither \"*\" nor a blank)",
                          reader->skippedLines, reader->skippedLines == 1 ? "" : "s",
                          reader->skippedLines == 1 ? "it is" : "they are",
                          reader->skippedLines == 1 ? "it begins" : "each begins");
            report_note(path, lines.line_at(reader->skippedLine), text, report);
        }
        if (status == DESC_OK && reader->swallowedLines != 0) {
            char text[MDL_STATEMENT_NOTE_CCH];
            std::snprintf(text, sizeof text,
                          "its quoted value runs past the line's end and takes in %u line%s beginning with \"*\" "
                          "as its text (a closing quote missing?)",
                          reader->swallowedLines, reader->swallowedLines == 1 ? "" : "s");
            report_note(path, lines.line_at(reader->statementStart), text, report);
        }
        if (status != DESC_OK) {
            if (reader->refusal != nullptr && reader->statementStart != nullptr)
                report_note(path, lines.line_at(reader->statementStart), reader->refusal, report);
            continue;
        }
        build->note[0] = '\0';
        MdlClearNumberWrap();
        MdlDispatchStatementWith(table, build, tokens);
        char written[32];
        int32_t taken = 0;
        if (build->note[0] == '\0' && MdlGetNumberWrap(written, sizeof written, &taken))
            MdlNoteStatement(build, "the number %s does not fit in 32 bits: it is taken as %d", written,
                             static_cast<int>(taken));
        if (build->note[0] != '\0') {
            report_note(path, lines.line_at(reader->statementStart), build->note, report);
            build->note[0] = '\0';
        }
    } while (status == DESC_OK || status == DESC_REFUSED);
    if (status == DESC_END) close_open_block(table, build, tokens);
    if (table != nullptr && table->pfnEndCompile != nullptr) table->pfnEndCompile();
    MdlUseBuildArena(outer);
    if (status == DESC_STRAY_ROW) report_stray_row(path, reader->errorLine, report);
    MdlCloseReader(reader);
    MdlFreeStatementTokens(tokens);
    if (status != DESC_END) {
        MdlFreeModelBuild(build);
        return nullptr;
    }
    return build;
}

}  // namespace

ModelBuild* MdlCompileDescriptionFileWith(const MdlStatementTable* table, LPCWSTR path) {
    return compile(table, path, nullptr, 0, nullptr);
}

ModelBuild* MdlCompileDescriptionFileReporting(const MdlStatementTable* table, LPCWSTR path,
                                               MdlCompileReport* report) {
    return compile(table, path, nullptr, 0, report);
}

ModelBuild* MdlCompileBytesWith(const MdlStatementTable* table, const void* bytes, DWORD cb) {
    return bytes != nullptr && cb != 0 ? compile(table, nullptr, bytes, cb, nullptr) : nullptr;
}

namespace {

// The probe over an open reader (closed by the caller): 1 when a
// FileVersion statement was read.
int probe_version(DescReader* reader, WCHAR* out) {
    int found = 0;
    StatementTokens* tokens = MdlNewStatementTokens();
    if (tokens != nullptr) {
        int status = DESC_OK;
        do {
            status = MdlReadStatement(tokens, reader);
            if (status == DESC_OK && part_is(&tokens->keyword, "FileVersion")) {
                const char* value = MdlTokenText(&tokens->value);
                if (value != nullptr) MdlAnsiToWide(out, value, MDL_FILE_VERSION_CCH);
                found = 1;
                break;
            }
        } while (status == DESC_OK || status == DESC_REFUSED);
    }
    MdlFreeStatementTokens(tokens);
    return found;
}

}  // namespace

int MdlReadFileVersion(LPCWSTR path, WCHAR* out) {
    if (out == nullptr) return 1;
    DescReader* reader = MdlOpenReader(path);
    if (reader == nullptr) return 1;
    probe_version(reader, out);
    MdlCloseReader(reader);
    return 1;
}

int MdlProbeFileVersion(const void* bytes, DWORD cb, WCHAR* out) {
    if (out == nullptr || bytes == nullptr || cb == 0) return 0;
    DescReader* reader = MdlOpenReaderOnBytes(bytes, cb);
    if (reader == nullptr) return 0;
    int found = probe_version(reader, out);
    MdlCloseReader(reader);
    return found;
}
