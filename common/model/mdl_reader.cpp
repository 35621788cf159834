// The description-file reader: finding a printer's data file, mapping it
// read-only, cutting it into statements, the build's lifecycle, the compile
// loop over a statement table and the FileVersion probe.
//
// Reads the description file (never writes it) and the spooler's driver
// record. Runs on the caller's thread; the model loader holds the settings
// mutex around compiles, because the rule-name lists are process-wide.
#include <cstring>

#include "model/mdl_build.h"

namespace {

// ---------------------------------------------------------------- token buffers

bool init_buffer(TokenBuffer* buffer) {
    buffer->text = static_cast<char*>(MdlBuildAlloc(TOKEN_BUFFER_STEP + 1));
    buffer->capacity = buffer->text != nullptr ? TOKEN_BUFFER_STEP : 0;
    buffer->length = 0;
    return buffer->text != nullptr;
}

void clear_buffer(TokenBuffer* buffer) {
    buffer->length = 0;
    if (buffer->text != nullptr) buffer->text[0] = '\0';
}

// Grows the buffer in whole steps of TOKEN_BUFFER_STEP: at least one step
// and at least half its size, so a huge value is read in linear time.
bool grow_buffer(TokenBuffer* buffer) {
    uint32_t steps = buffer->capacity / TOKEN_BUFFER_STEP / 2;
    if (steps == 0) steps = 1;
    uint64_t capacity = static_cast<uint64_t>(buffer->capacity) + static_cast<uint64_t>(steps) * TOKEN_BUFFER_STEP;
    if (capacity >= 0xFFFFF000u) return false;
    char* text = static_cast<char*>(MdlBuildAlloc(static_cast<size_t>(capacity) + 1));
    if (text == nullptr) return false;
    memcpy(text, buffer->text, buffer->length);
    MdlBuildFree(buffer->text);
    buffer->text = text;
    buffer->capacity = static_cast<uint32_t>(capacity);
    return true;
}

// Appends one byte; 0 when the buffer cannot grow.
bool append(TokenBuffer* buffer, uint8_t byte) {
    if (buffer->length >= buffer->capacity && !grow_buffer(buffer)) return false;
    buffer->text[buffer->length++] = static_cast<char>(byte);
    buffer->text[buffer->length] = '\0';
    return true;
}

// ---------------------------------------------------------------- statement reading

bool is_eol(uint8_t byte) { return (MdlCharClassTable()[byte] & CC_EOL) != 0; }
bool is_blank(uint8_t byte) { return (MdlCharClassTable()[byte] & CC_BLANK) != 0; }
bool has_class(uint8_t byte, uint8_t classes) { return (MdlCharClassTable()[byte] & classes) != 0; }

// Reads bytes up to and including the next line end.
int skip_line(DescReader* reader) {
    uint8_t byte = 0;
    do {
        if (MdlReadByte(reader, &byte) != DESC_OK) return DESC_END;
    } while (!is_eol(byte));
    return DESC_OK;
}

// Finds the next statement start: line ends are passed over, "*" followed by
// a byte other than '%' starts a statement (*first gets that byte), any
// other line (a comment "*%", a line starting with a blank) is skipped.
int find_keyword(DescReader* reader, uint8_t* first) {
    for (;;) {
        uint8_t byte = 0;
        if (MdlReadByte(reader, &byte) != DESC_OK) return DESC_END;
        if (is_eol(byte)) continue;
        if (byte == '*') {
            if (MdlReadByte(reader, &byte) != DESC_OK) return DESC_END;
            if (byte != '%') {
                *first = byte;
                return DESC_OK;
            }
        }
        if (skip_line(reader) != DESC_OK) return DESC_END;
    }
}

// Appends a run of bytes of the given classes starting with *current;
// *current becomes the byte after the run. DESC_REFUSED when the run is empty.
int read_run(DescReader* reader, TokenBuffer* buffer, uint8_t classes, uint8_t* current) {
    if (!has_class(*current, classes)) return DESC_REFUSED;
    while (has_class(*current, classes)) {
        if (!append(buffer, *current)) return DESC_NOMEM;
        if (MdlReadByte(reader, current) != DESC_OK) return DESC_END;
    }
    return DESC_OK;
}

int skip_blanks(DescReader* reader, uint8_t* current) {
    while (is_blank(*current))
        if (MdlReadByte(reader, current) != DESC_OK) return DESC_END;
    return DESC_OK;
}

bool is_lead_byte(const DescReader* reader, uint8_t byte) {
    return (byte & 0x80) != 0 && IsDBCSLeadByteEx(reader->codePage, byte) != FALSE;
}

// Reads the value after the colon up to a line end met outside quotes,
// braces and parentheses.
int read_value(DescReader* reader, TokenBuffer* value) {
    uint8_t byte = 0;
    do {
        if (MdlReadByte(reader, &byte) != DESC_OK) return DESC_END;
    } while (is_blank(byte));
    bool quoted = false;
    uint32_t parens = 0;
    uint32_t braces = 0;
    for (;;) {
        if (is_eol(byte) && !quoted && parens == 0 && braces == 0) return DESC_OK;
        bool escaped = false;
        if (is_lead_byte(reader, byte)) {
            escaped = true;
        } else if (byte == '"') {
            quoted = !quoted;
        } else if (quoted && byte == '%') {
            if (!append(value, byte)) return DESC_NOMEM;
            if (MdlReadByte(reader, &byte) != DESC_OK) return DESC_END;
            if (is_eol(byte)) return DESC_REFUSED;
            escaped = is_lead_byte(reader, byte);
        } else if (byte == '(') {
            if (quoted) return DESC_REFUSED;
            ++parens;
        } else if (byte == ')') {
            if (quoted || parens == 0) return DESC_REFUSED;
            --parens;
        } else if (byte == '{') {
            if (quoted || parens != 0) return DESC_REFUSED;
            ++braces;
        } else if (byte == '}') {
            if (quoted || parens != 0 || braces == 0) return DESC_REFUSED;
            --braces;
        }
        if (!append(value, byte)) return DESC_NOMEM;
        if (escaped) {
            // A lead byte travels with the byte after it, uninterpreted.
            if (MdlReadByte(reader, &byte) != DESC_OK) return DESC_END;
            if (!append(value, byte)) return DESC_NOMEM;
        }
        if (MdlReadByte(reader, &byte) != DESC_OK) return DESC_END;
    }
}

// ---------------------------------------------------------------- dispatch helpers

bool keyword_is_default_of(const char* keyword, const char* feature) {
    static const char kDefault[] = "Default";
    return strncmp(keyword, kDefault, sizeof(kDefault) - 1) == 0 && strcmp(keyword + sizeof(kDefault) - 1, feature) == 0;
}

int as_status(int accepted) { return accepted != 0 ? DESC_OK : DESC_REFUSED; }

const DescKeywordRow* find_row(const MdlStatementTable* table, const char* keyword) {
    if (table == nullptr) return nullptr;
    for (uint32_t i = 0; i < table->rowCount; ++i)
        if (table->rows[i].keyword != nullptr && strcmp(table->rows[i].keyword, keyword) == 0) return &table->rows[i];
    return nullptr;
}

// Closes a block left open at the end of the data through the table's
// CloseUI row, so its default is converted to a position like any other.
void close_open_block(const MdlStatementTable* table, ModelBuild* build, StatementTokens* tokens) {
    if (build->openFeatureName == nullptr) return;
    const DescKeywordRow* row = find_row(table, "CloseUI");
    if (row == nullptr || row->handler == nullptr) return;
    clear_buffer(&tokens->keyword);
    clear_buffer(&tokens->option);
    clear_buffer(&tokens->translation);
    clear_buffer(&tokens->value);
    for (const char* p = "CloseUI"; *p != '\0'; ++p)
        if (!append(&tokens->keyword, static_cast<uint8_t>(*p))) return;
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

DescReader* MdlOpenReader(LPCWSTR path) {
    const void* view = nullptr;
    DWORD cbView = 0;
    if (!MdlMapFile(path, &view, &cbView)) return nullptr;
    DescReader* reader = static_cast<DescReader*>(MdlBuildAlloc(sizeof(DescReader)));
    if (reader == nullptr) {
        UnmapViewOfFile(view);
        return nullptr;
    }
    reader->view = static_cast<const uint8_t*>(view);
    reader->pos = reader->view;
    reader->remaining = cbView;
    reader->cbView = cbView;
    reader->codePage = GetACP();
    return reader;
}

void MdlCloseReader(DescReader* reader) {
    if (reader == nullptr) return;
    if (reader->view != nullptr) UnmapViewOfFile(reader->view);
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
    StatementTokens* tokens = static_cast<StatementTokens*>(MdlBuildAlloc(sizeof(StatementTokens)));
    if (tokens == nullptr) return nullptr;
    if (!init_buffer(&tokens->keyword) || !init_buffer(&tokens->option) || !init_buffer(&tokens->translation) ||
        !init_buffer(&tokens->value)) {
        MdlFreeStatementTokens(tokens);
        return nullptr;
    }
    return tokens;
}

void MdlFreeStatementTokens(StatementTokens* tokens) {
    if (tokens == nullptr) return;
    MdlBuildFree(tokens->keyword.text);
    MdlBuildFree(tokens->option.text);
    MdlBuildFree(tokens->translation.text);
    MdlBuildFree(tokens->value.text);
    MdlBuildFree(tokens);
}

// *Keyword[ Option[ Translation]]: Value   or   *Keyword alone on its line
int MdlReadStatement(StatementTokens* tokens, DescReader* reader) {
    if (tokens == nullptr || reader == nullptr) return DESC_END;
    clear_buffer(&tokens->keyword);
    clear_buffer(&tokens->option);
    clear_buffer(&tokens->translation);
    clear_buffer(&tokens->value);

    uint8_t current = 0;
    if (find_keyword(reader, &current) != DESC_OK) return DESC_END;
    int status = read_run(reader, &tokens->keyword, CC_KEYWORD, &current);
    if (status != DESC_OK) return status;
    if (is_eol(current)) return DESC_OK;

    if (skip_blanks(reader, &current) != DESC_OK) return DESC_END;
    if (current != ':') {
        status = read_run(reader, &tokens->option, CC_WORD, &current);
        if (status != DESC_OK) return status;
        if (skip_blanks(reader, &current) != DESC_OK) return DESC_END;
        if (current != ':') {
            status = read_run(reader, &tokens->translation, CC_WORD, &current);
            if (status != DESC_OK) return status;
            if (skip_blanks(reader, &current) != DESC_OK) return DESC_END;
            if (current != ':') return DESC_REFUSED;
        }
    }
    return read_value(reader, &tokens->value);
}

// ---------------------------------------------------------------- build lifecycle

ModelBuild* MdlNewModelBuildWith(const MdlStatementTable* table) {
    ModelBuild* build = static_cast<ModelBuild*>(MdlBuildAlloc(sizeof(ModelBuild)));
    if (build == nullptr) return nullptr;
    build->header = static_cast<ModelHeader*>(MdlBuildAlloc(sizeof(ModelHeader)));
    if (build->header == nullptr) {
        MdlBuildFree(build);
        return nullptr;
    }
    build->table = table;
    return build;
}

void MdlFreeModelBuild(ModelBuild* build) {
    if (build == nullptr) return;
    const MdlStatementTable* table = build->table;
    if (table != nullptr) {
        if (table->pfnFreeFeatures != nullptr) table->pfnFreeFeatures(build);
        if (table->pfnFreeRules != nullptr) table->pfnFreeRules(build);
        if (table->pfnFreeCommands != nullptr) table->pfnFreeCommands(build);
    }
    MdlBuildFree(build->openFeatureName);
    MdlBuildFree(build->header);
    MdlBuildFree(build);
}

int MdlDispatchStatementWith(const MdlStatementTable* table, ModelBuild* build, StatementTokens* tokens) {
    if (table == nullptr || build == nullptr || tokens == nullptr || tokens->keyword.text == nullptr) return DESC_REFUSED;
    const char* keyword = tokens->keyword.text;
    if (build->openFeatureName != nullptr) {
        if (table->pfnChoice != nullptr && strcmp(keyword, build->openFeatureName) == 0)
            return as_status(table->pfnChoice(build, tokens));
        if (table->pfnDefault != nullptr && keyword_is_default_of(keyword, build->openFeatureName))
            return as_status(table->pfnDefault(build, tokens));
    }
    const DescKeywordRow* row = nullptr;
    int32_t last = build->lastKeyword;
    if (last > 0 && static_cast<uint32_t>(last) <= table->rowCount && table->rows[last - 1].keyword != nullptr &&
        strcmp(table->rows[last - 1].keyword, keyword) == 0) {
        row = &table->rows[last - 1];
    } else {
        row = find_row(table, keyword);
        build->lastKeyword = row != nullptr ? static_cast<int32_t>(row - table->rows) + 1 : 0;
    }
    if (row == nullptr || row->handler == nullptr) return DESC_REFUSED;
    return as_status(row->handler(build, tokens));
}

ModelBuild* MdlCompileDescriptionFileWith(const MdlStatementTable* table, LPCWSTR path) {
    StatementTokens* tokens = MdlNewStatementTokens();
    if (tokens == nullptr) return nullptr;
    ModelBuild* build = MdlNewModelBuildWith(table);
    DescReader* reader = build != nullptr ? MdlOpenReader(path) : nullptr;
    if (reader == nullptr) {
        MdlFreeModelBuild(build);
        MdlFreeStatementTokens(tokens);
        return nullptr;
    }
    if (table != nullptr && table->pfnBeginCompile != nullptr) table->pfnBeginCompile();
    int status = DESC_OK;
    do {
        status = MdlReadStatement(tokens, reader);
        if (status == DESC_OK) MdlDispatchStatementWith(table, build, tokens);
    } while (status == DESC_OK || status == DESC_REFUSED);
    if (status == DESC_END) close_open_block(table, build, tokens);
    if (table != nullptr && table->pfnEndCompile != nullptr) table->pfnEndCompile();
    MdlCloseReader(reader);
    MdlFreeStatementTokens(tokens);
    if (status != DESC_END) {
        MdlFreeModelBuild(build);
        return nullptr;
    }
    return build;
}

int MdlReadFileVersion(LPCWSTR path, WCHAR* out) {
    if (out == nullptr) return 1;
    DescReader* reader = MdlOpenReader(path);
    if (reader == nullptr) return 1;
    StatementTokens* tokens = MdlNewStatementTokens();
    if (tokens != nullptr) {
        int status = DESC_OK;
        do {
            status = MdlReadStatement(tokens, reader);
            if (status == DESC_OK && strcmp(tokens->keyword.text, "FileVersion") == 0) {
                MdlAnsiToWide(out, tokens->value.text, MDL_FILE_VERSION_CCH);
                break;
            }
        } while (status == DESC_OK || status == DESC_REFUSED);
    }
    MdlFreeStatementTokens(tokens);
    MdlCloseReader(reader);
    return 1;
}
