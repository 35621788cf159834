// Statement handlers of the description file's header statements:
// FileVersion, UIResDLLName, ExcDepDLLName, CommandString, DeviceFonts,
// FontCartridge and CommandGroup, with the command-group parser, the release
// of their records and their part of the build dump.
//
// Reads the statement tokens handed over by the compile loop and writes the
// build's header words and command-string list. Command judges resolve
// through the rule compiler's name lists (process-wide, guarded by the
// compile lock that MdlBeginCompile takes). Takes no lock itself.
#include "model/mdl_commands.h"

#include <cstring>
#include <iterator>

#include "model/mdl_rules.h"
#include "option/option.h"

namespace {

// Value words of the command statements (unknown: 0).
const DescKeyword kCommandStatements[] = {
    {"Command", 1},  // conditional item with a brace body
    {"Type", 2},     // one command item
    {nullptr, 0},
};

// Item-type words after "Type:" (unknown: 0).
const DescKeyword kCommandItemTypes[] = {
    {"GroupType", static_cast<int32_t>(CMD_ITEM_GROUP)},
    {"StringType", static_cast<int32_t>(CMD_ITEM_STRING)},
    {"FontType", static_cast<int32_t>(CMD_ITEM_FONT)},
    {nullptr, 0},
};

// Group words of a CommandGroup statement (unknown: 0).
const DescKeyword kCommandGroups[] = {
    {"JobStart", CMD_GROUP_JOB_START},
    {"JobEnd", CMD_GROUP_JOB_END},
    {"PageStart", CMD_GROUP_PAGE_START},
    {"PageEnd", CMD_GROUP_PAGE_END},
    {"DocReset", CMD_GROUP_DOC_RESET},
    {nullptr, 0},
};

// Header slot of each group, indexed by group number - 1; the dump walks it
// in this order.
struct GroupSlot {
    const char* name;
    CommandBlock* ModelHeader::*slot;
};
const GroupSlot kGroupSlots[] = {
    {"JobStart", &ModelHeader::jobStart},    // CMD_GROUP_JOB_START
    {"JobEnd", &ModelHeader::jobEnd},        // CMD_GROUP_JOB_END
    {"PageStart", &ModelHeader::pageStart},  // CMD_GROUP_PAGE_START
    {"PageEnd", &ModelHeader::pageEnd},      // CMD_GROUP_PAGE_END
    {"DocReset", &ModelHeader::docReset},    // CMD_GROUP_DOC_RESET
};
static_assert(std::size(kGroupSlots) == CMD_GROUP_DOC_RESET);

// ---------------------------------------------------------------- raw cursor helpers
//
// The scanning primitives own word, number and quoted-text reading; these
// only look at the byte under the cursor and pass over structure. The cursor
// never moves past the part's end; the byte "at" the end reads as 0.

uint32_t cursor(const TokenBuffer* buffer) { return buffer->cursor <= buffer->length ? buffer->cursor : buffer->length; }

char peek(const TokenBuffer* buffer) {
    uint32_t pos = cursor(buffer);
    return pos < buffer->length ? buffer->text[pos] : '\0';
}

char peek_at(const TokenBuffer* buffer, uint32_t ahead) {
    uint32_t pos = cursor(buffer);
    return ahead < buffer->length - pos ? buffer->text[pos + ahead] : '\0';
}

void advance(TokenBuffer* buffer) {
    uint32_t pos = cursor(buffer);
    if (pos < buffer->length) buffer->cursor = pos + 1;
}

void skip_blanks(TokenBuffer* buffer) {
    while (MdlIsCharClass(peek(buffer), CC_BLANK)) advance(buffer);
}

void skip_space(TokenBuffer* buffer) {
    while (MdlIsCharClass(peek(buffer), CC_BLANK | CC_EOL)) advance(buffer);
}

// Passes over the rest of the line, stopping before a line end or a '}'.
void skip_rest_of_line(TokenBuffer* buffer) {
    for (char c = peek(buffer); c != '\0' && c != '}' && !MdlIsCharClass(c, CC_EOL); c = peek(buffer)) advance(buffer);
}

// Passes over the rest of a body whose '{' has been passed: up to and
// including the '}' that closes it, or to the end of the text. Quoted texts
// (with their % escapes) are passed over whole.
void skip_body_rest(TokenBuffer* buffer) {
    int depth = 1;
    bool quoted = false;
    for (char c = peek(buffer); c != '\0'; c = peek(buffer)) {
        advance(buffer);
        if (quoted) {
            if (c == '%')
                advance(buffer);
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return;
        }
    }
}

// MdlNextWord passes the byte that ends a word. When that byte was a brace,
// the structure scanner still needs it: keep_brace steps the cursor back
// onto it.
char* next_word(TokenBuffer* buffer, char* terminator) { return MdlNextWord(buffer, terminator); }

void keep_brace(TokenBuffer* buffer, char terminator) {
    uint32_t pos = cursor(buffer);
    if ((terminator == '{' || terminator == '}') && pos > 0 && buffer->text[pos - 1] == terminator) buffer->cursor = pos - 1;
}

// The next word on the current line: null (nothing consumed) when the line,
// the body or the text ends first.
char* next_word_on_line(TokenBuffer* buffer, char* terminator) {
    if (terminator != nullptr) *terminator = 0;
    skip_blanks(buffer);
    char c = peek(buffer);
    if (c == '\0' || c == '{' || c == '}' || MdlIsCharClass(c, CC_EOL)) return nullptr;
    return next_word(buffer, terminator);
}

// True when the text at the cursor is the word (not a longer keyword).
bool at_word(const TokenBuffer* buffer, const char* word) {
    size_t cch = strlen(word);
    uint32_t pos = cursor(buffer);
    if (buffer->length - pos < cch || memcmp(buffer->text + pos, word, cch) != 0) return false;
    return buffer->length - pos == cch || !MdlIsCharClass(buffer->text[pos + cch], CC_KEYWORD);
}

CommandItem* new_item(CommandParse* parse, uint64_t kind) {
    CommandItem* item = static_cast<CommandItem*>(MdlBuildAlloc(sizeof(CommandItem)));
    if (item == nullptr) {
        parse->failure = CMD_PARSE_NO_MEMORY;
        return nullptr;
    }
    item->kind = kind;
    return item;
}

void free_items(CommandItem* item) {
    while (item != nullptr) {
        CommandItem* next = item->next;
        if (item->kind == CMD_ITEM_CONDITIONAL) MdlFreeCommandBlock(item->block);
        MdlBuildFree(item);
        item = next;
    }
}

// Reads command statements up to the '}' that closes the body (consumed) or
// the end of the text. A statement that is not Command or Type ends the body;
// the rest of it is passed over so that its items never land in an outer
// list. Answers the items in statement order (null when none or on failure).
CommandItem* parse_item_list(CommandParse* parse) {
    TokenBuffer* buffer = parse->buffer;
    CommandItem* items = nullptr;
    CommandItem** tail = &items;
    for (;;) {
        int kind = MdlCommandStatementKind(buffer);
        if (kind == 0) {
            skip_body_rest(buffer);
            break;
        }
        CommandItem* item = kind == 1 ? MdlParseConditional(parse) : MdlParseTypeItem(parse);
        if (parse->failure != CMD_PARSE_OK) break;
        if (item != nullptr) {
            *tail = item;
            tail = &item->next;
        }
        skip_space(buffer);
        char c = peek(buffer);
        if (c == '}') {
            advance(buffer);
            break;
        }
        if (c == '\0') break;
    }
    if (parse->failure != CMD_PARSE_OK) {
        free_items(items);
        return nullptr;
    }
    return items;
}

// The else branch after a closed body: "ElseIf: <judge> { ... }" gives one
// conditional item, "Else { ... }" a list. Anything else is left in the text.
CommandItem* parse_else_branch(CommandParse* parse) {
    TokenBuffer* buffer = parse->buffer;
    uint32_t start = cursor(buffer);
    skip_space(buffer);
    if (at_word(buffer, "ElseIf")) {
        buffer->cursor = cursor(buffer) + 6;
        skip_blanks(buffer);
        if (peek(buffer) == ':') advance(buffer);
        return MdlParseConditional(parse);
    }
    if (at_word(buffer, "Else")) {
        buffer->cursor = cursor(buffer) + 4;
        skip_space(buffer);
        if (peek(buffer) == '{') {
            advance(buffer);
            if (parse->depth >= MDL_COMMAND_DEPTH_MAX) {
                parse->failure = CMD_PARSE_TOO_DEEP;
                return nullptr;
            }
            parse->depth += 1;
            CommandItem* items = parse_item_list(parse);
            parse->depth -= 1;
            return items;
        }
    }
    buffer->cursor = start;
    return nullptr;
}

void free_font_array(FontListItem** array, int32_t count) {
    if (array == nullptr) return;
    for (int32_t i = 0; i < count; ++i) {
        if (array[i] == nullptr) continue;
        MdlBuildFree(array[i]->name);
        MdlBuildFree(array[i]);
    }
    MdlBuildFree(array);
}

// Number of "{ ... }" groups from the cursor, counted until a closing brace
// follows a group or something other than a group comes; the cursor is kept.
int32_t count_font_groups(TokenBuffer* buffer) {
    uint32_t start = cursor(buffer);
    int32_t count = 0;
    for (;;) {
        skip_space(buffer);
        if (peek(buffer) != '{') break;
        advance(buffer);
        skip_body_rest(buffer);
        ++count;
        skip_space(buffer);
        if (peek(buffer) == '}') break;
    }
    buffer->cursor = start;
    return count;
}

// One font group at the cursor: '{', a quoted name, an optional decimal id
// and '}'. Answers the item, or null when the group has no name (also when
// its decoded name is empty or could not be allocated) or no closing brace
// (the list ends there), or when the item could not be allocated
// (*outOfMemory 1).
FontListItem* parse_font_group(TokenBuffer* buffer, int* outOfMemory) {
    skip_space(buffer);
    if (peek(buffer) != '{') return nullptr;
    advance(buffer);
    skip_space(buffer);
    if (peek(buffer) != '"') return nullptr;
    char* name = MdlTakeQuotedString(buffer, nullptr);
    if (name == nullptr) return nullptr;
    int32_t id = 0;
    skip_space(buffer);
    if (peek(buffer) != '}') {
        id = MdlNextInt(buffer, nullptr);
        skip_space(buffer);
    }
    if (peek(buffer) != '}') {
        MdlBuildFree(name);
        return nullptr;
    }
    advance(buffer);
    FontListItem* item = static_cast<FontListItem*>(MdlBuildAlloc(sizeof(FontListItem)));
    if (item == nullptr) {
        MdlBuildFree(name);
        *outOfMemory = 1;
        return nullptr;
    }
    item->fontId = id;
    item->name = name;
    return item;
}

// *DeviceFonts: IDList { { "<name>" <id> } ... }   (and FontCartridge)
int store_font_list(StatementTokens* tokens, FontListItem** ModelHeader::*array, int32_t ModelHeader::*count,
                    ModelHeader* header) {
    int32_t made = 0;
    int outOfMemory = 0;
    FontListItem** items = MdlStmtFontList(&tokens->value, &made, &outOfMemory);
    if (outOfMemory) return 0;
    free_font_array(header->*array, header->*count);
    header->*array = items;
    header->*count = made;
    return 1;
}

// *UIResDLLName: "<file>"   (and ExcDepDLLName)
int store_module_name(StatementTokens* tokens, WCHAR* ModelHeader::*name, ModelHeader* header) {
    TokenBuffer* value = &tokens->value;
    value->cursor = 0;
    WCHAR* text = MdlTakeQuotedWide(value, nullptr);
    MdlBuildFree(header->*name);
    header->*name = text;
    return 1;
}

bool usable(const ModelBuild* build, const StatementTokens* tokens) {
    return build != nullptr && build->header != nullptr && tokens != nullptr;
}

// ---------------------------------------------------------------- dump

void indent(std::string* out, int depth) { out->append(static_cast<size_t>(depth) * 2, ' '); }

void dump_items(const CommandItem* item, int depth, std::string* out);

void dump_block_lists(const CommandBlock* block, int depth, std::string* out) {
    dump_items(block->items, depth, out);
    if (block->elseItems != nullptr) {
        indent(out, depth - 1);
        out->append("Else\n");
        dump_items(block->elseItems, depth, out);
    }
}

void dump_items(const CommandItem* item, int depth, std::string* out) {
    for (; item != nullptr; item = item->next) {
        indent(out, depth);
        switch (item->kind) {
        case CMD_ITEM_GROUP: {
            const SymbolEntry* symbol = OptFindSymbol(item->symbol);
            out->append("GroupType symbol " + std::to_string(item->symbol) + " ");
            out->append(symbol != nullptr && symbol->name != nullptr ? symbol->name : "?");
            out->append(" variant " + std::to_string(item->variant) + "\n");
            break;
        }
        case CMD_ITEM_STRING:
            out->append("StringType " + std::to_string(item->stringNumber) + "\n");
            break;
        case CMD_ITEM_FONT:
            out->append("FontType\n");
            break;
        case CMD_ITEM_CONDITIONAL:
            if (item->block == nullptr) {
                out->append("Command none\n");
            } else if (depth > MDL_COMMAND_DEPTH_MAX + 1) {
                out->append("Command judge " + std::to_string(item->block->judge) + " ...\n");
            } else {
                out->append("Command judge " + std::to_string(item->block->judge) + "\n");
                dump_block_lists(item->block, depth + 1, out);
            }
            break;
        default:
            out->append("kind " + std::to_string(item->kind) + "\n");
            break;
        }
    }
}

void dump_fonts(const char* title, FontListItem* const* array, int32_t count, std::string* out) {
    out->append(title);
    out->append(" count " + std::to_string(count) + (array == nullptr ? " array none\n" : "\n"));
    if (array == nullptr) return;
    for (int32_t i = 0; i < count; ++i) {
        out->append("  Font ");
        if (array[i] == nullptr) {
            out->append("none\n");
            continue;
        }
        out->append(std::to_string(array[i]->fontId) + " ");
        MdlDumpText(out, array[i]->name);
        out->push_back('\n');
    }
}

}  // namespace

// ---------------------------------------------------------------- command groups

int MdlCommandStatementKind(TokenBuffer* buffer) {
    if (buffer == nullptr) return 0;
    char term = 0;
    char* word = next_word(buffer, &term);
    if (word == nullptr) return 0;
    int kind = MdlLookupKeyword(kCommandStatements, word);
    keep_brace(buffer, term);
    if (kind == 0) return 0;
    if (term != ':') {
        if (!MdlIsCharClass(term, CC_BLANK)) return 0;
        skip_blanks(buffer);
        if (peek(buffer) != ':') return 0;
        advance(buffer);
    }
    return kind;
}

uint16_t MdlCommandJudgeRef(const char* word) { return MdlResolveObjectRef(word, RULE_REF_JUDGE); }

CommandItem* MdlParseConditional(CommandParse* parse) {
    if (parse == nullptr || parse->buffer == nullptr) return nullptr;
    TokenBuffer* buffer = parse->buffer;
    char term = 0;
    const char* word = next_word(buffer, &term);
    if (word == nullptr) return nullptr;
    uint16_t judge = MdlCommandJudgeRef(word);
    keep_brace(buffer, term);
    skip_space(buffer);
    if (peek(buffer) != '{') return nullptr;
    advance(buffer);
    CommandBlock* block = MdlParseCommandBlock(parse, judge != 0);
    if (block == nullptr) return nullptr;
    block->judge = judge;
    CommandItem* item = new_item(parse, CMD_ITEM_CONDITIONAL);
    if (item == nullptr) {
        MdlFreeCommandBlock(block);
        return nullptr;
    }
    item->block = block;
    return item;
}

CommandItem* MdlParseTypeItem(CommandParse* parse) {
    if (parse == nullptr || parse->buffer == nullptr) return nullptr;
    TokenBuffer* buffer = parse->buffer;
    char term = 0;
    const char* typeWord = next_word_on_line(buffer, &term);
    if (typeWord == nullptr) return nullptr;
    int32_t type = MdlLookupKeyword(kCommandItemTypes, typeWord);
    keep_brace(buffer, term);
    bool lineEnded = MdlIsCharClass(term, CC_EOL) || term == '}' || term == '{';
    switch (type) {
    case CMD_ITEM_GROUP: {
        // GroupType *<feature>[ <variant>]
        const char* name = lineEnded ? nullptr : next_word_on_line(buffer, &term);
        if (name == nullptr) return nullptr;
        const SymbolEntry* symbol = OptFindSymbolByName(name);
        keep_brace(buffer, term);
        if (symbol == nullptr) {
            if (!MdlIsCharClass(term, CC_EOL)) skip_rest_of_line(buffer);
            return nullptr;
        }
        int32_t variant = 0;
        if (MdlIsCharClass(term, CC_BLANK)) {
            skip_blanks(buffer);
            char c = peek(buffer);
            if (c != '\0' && c != '}' && !MdlIsCharClass(c, CC_EOL)) {
                // More than five digits never fits 16 bits (and could wrap the 32-bit scan).
                uint32_t digits = 0;
                while (MdlIsCharClass(peek_at(buffer, (c == '-' ? 1 : 0) + digits), CC_DIGIT)) ++digits;
                variant = MdlNextInt(buffer, nullptr);
                if (digits > 5) return nullptr;
            }
        }
        if (variant < 0 || variant > 0xFFFF) return nullptr;
        CommandItem* item = new_item(parse, CMD_ITEM_GROUP);
        if (item == nullptr) return nullptr;
        item->symbol = symbol->symbol;
        item->variant = static_cast<uint16_t>(variant);
        return item;
    }
    case CMD_ITEM_STRING: {
        // StringType <n>
        const char* number = lineEnded ? nullptr : next_word_on_line(buffer, &term);
        int32_t n = MdlParseLooseNumber(number);
        if (number != nullptr) keep_brace(buffer, term);
        if (n == 0) return nullptr;
        CommandItem* item = new_item(parse, CMD_ITEM_STRING);
        if (item == nullptr) return nullptr;
        item->stringNumber = n;
        return item;
    }
    case CMD_ITEM_FONT:
        // FontType
        return new_item(parse, CMD_ITEM_FONT);
    default:
        return nullptr;
    }
}

CommandBlock* MdlParseCommandBlock(CommandParse* parse, int elseAllowed) {
    if (parse == nullptr || parse->buffer == nullptr) return nullptr;
    if (parse->failure != CMD_PARSE_OK) return nullptr;
    if (parse->depth >= MDL_COMMAND_DEPTH_MAX) {
        parse->failure = CMD_PARSE_TOO_DEEP;
        return nullptr;
    }
    parse->depth += 1;
    CommandItem* items = parse_item_list(parse);
    CommandItem* elseItems = nullptr;
    if (parse->failure == CMD_PARSE_OK && elseAllowed) elseItems = parse_else_branch(parse);
    parse->depth -= 1;
    if (parse->failure != CMD_PARSE_OK) {
        free_items(items);
        free_items(elseItems);
        return nullptr;
    }
    if (items == nullptr && elseItems == nullptr) return nullptr;
    CommandBlock* block = static_cast<CommandBlock*>(MdlBuildAlloc(sizeof(CommandBlock)));
    if (block == nullptr) {
        parse->failure = CMD_PARSE_NO_MEMORY;
        free_items(items);
        free_items(elseItems);
        return nullptr;
    }
    block->items = items;
    block->elseItems = elseItems;
    return block;
}

void MdlFreeCommandBlock(CommandBlock* block) {
    if (block == nullptr) return;
    free_items(block->items);
    free_items(block->elseItems);
    MdlBuildFree(block);
}

// *CommandGroup: <JobStart|JobEnd|PageStart|PageEnd|DocReset> { <command statements> }
int MdlStmtCommandGroup(ModelBuild* build, StatementTokens* tokens) {
    if (!usable(build, tokens)) return 0;
    TokenBuffer* value = &tokens->value;
    value->cursor = 0;
    char term = 0;
    const char* word = next_word(value, &term);
    int32_t group = MdlLookupKeyword(kCommandGroups, word);
    keep_brace(value, term);
    if (group < CMD_GROUP_JOB_START || group > CMD_GROUP_DOC_RESET) return 1;
    skip_space(value);
    if (peek(value) != '{') return 1;
    advance(value);
    CommandParse parse = {value, 0, CMD_PARSE_OK};
    CommandBlock* block = MdlParseCommandBlock(&parse, 0);
    if (parse.failure != CMD_PARSE_OK) return 0;
    CommandBlock*& slot = build->header->*(kGroupSlots[group - 1].slot);
    MdlFreeCommandBlock(slot);
    slot = block;
    return 1;
}

// ---------------------------------------------------------------- fonts

FontListItem** MdlStmtFontList(TokenBuffer* value, int32_t* count, int* outOfMemory) {
    if (count != nullptr) *count = 0;
    if (outOfMemory != nullptr) *outOfMemory = 0;
    if (value == nullptr || count == nullptr || outOfMemory == nullptr) return nullptr;
    value->cursor = 0;
    char term = 0;
    const char* word = next_word(value, &term);
    if (word == nullptr || strcmp(word, "IDList") != 0) return nullptr;
    keep_brace(value, term);
    if (!MdlSkipPast(value, '{')) return nullptr;
    int32_t groups = count_font_groups(value);
    if (groups == 0) return nullptr;
    FontListItem** array = static_cast<FontListItem**>(MdlBuildAlloc(static_cast<size_t>(groups) * sizeof(FontListItem*)));
    if (array == nullptr) {
        *outOfMemory = 1;
        return nullptr;
    }
    int32_t made = 0;
    while (made < groups) {
        FontListItem* item = parse_font_group(value, outOfMemory);
        if (item == nullptr) break;
        array[made++] = item;
    }
    if (*outOfMemory) {
        free_font_array(array, made);
        return nullptr;
    }
    *count = made;
    return array;
}

// *DeviceFonts: IDList { { "<name>" <id> } { "<name>" <id> } ... }
int MdlStmtDeviceFonts(ModelBuild* build, StatementTokens* tokens) {
    if (!usable(build, tokens)) return 0;
    return store_font_list(tokens, &ModelHeader::deviceFonts, &ModelHeader::deviceFontCount, build->header);
}

// *FontCartridge: IDList { { "<name>" <id> } ... }
int MdlStmtFontCartridge(ModelBuild* build, StatementTokens* tokens) {
    if (!usable(build, tokens)) return 0;
    return store_font_list(tokens, &ModelHeader::cartridgeFonts, &ModelHeader::cartridgeFontCount, build->header);
}

// ---------------------------------------------------------------- texts

// *FileVersion: <raw text, at most 14 characters kept>
int MdlStmtFileVersion(ModelBuild* build, StatementTokens* tokens) {
    if (!usable(build, tokens)) return 0;
    WCHAR* version = build->header->fileVersion;
    memset(version, 0, sizeof(build->header->fileVersion));
    const char* text = MdlTokenText(&tokens->value);
    if (text != nullptr) MdlAnsiToWide(version, text, MDL_FILE_VERSION_CCH);
    return 1;
}

// *CommandString <n>: "<command text>"
int MdlStmtCommandString(ModelBuild* build, StatementTokens* tokens) {
    if (!usable(build, tokens)) return 0;
    int32_t number = MdlParseLooseNumber(MdlTokenText(&tokens->option));
    TokenBuffer* value = &tokens->value;
    value->cursor = 0;
    char* text = MdlTakeQuotedString(value, nullptr);
    if (text == nullptr) return 0;
    size_t cch = strlen(text);
    CommandStringEntry* entry =
        cch < 0x7FFFFFFF ? static_cast<CommandStringEntry*>(MdlBuildAlloc(sizeof(CommandStringEntry))) : nullptr;
    if (entry == nullptr) {
        MdlBuildFree(text);
        return 0;
    }
    entry->number = number;
    entry->length = static_cast<int32_t>(cch + 1);
    entry->text = text;
    CommandStringEntry** tail = &build->commandStrings;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = entry;
    return 1;
}

// *UIResDLLName: "<resource module file name>"
int MdlStmtUiResDllName(ModelBuild* build, StatementTokens* tokens) {
    if (!usable(build, tokens)) return 0;
    return store_module_name(tokens, &ModelHeader::uiResDllName, build->header);
}

// *ExcDepDLLName: "<dependent module file name>"
int MdlStmtExcDepDllName(ModelBuild* build, StatementTokens* tokens) {
    if (!usable(build, tokens)) return 0;
    return store_module_name(tokens, &ModelHeader::excDepDllName, build->header);
}

// ---------------------------------------------------------------- build hooks

void MdlFreeCommandRecords(ModelBuild* build) {
    if (build == nullptr) return;
    CommandStringEntry* entry = build->commandStrings;
    while (entry != nullptr) {
        CommandStringEntry* next = entry->next;
        MdlBuildFree(entry->text);
        MdlBuildFree(entry);
        entry = next;
    }
    build->commandStrings = nullptr;
    ModelHeader* header = build->header;
    if (header == nullptr) return;
    for (const GroupSlot& group : kGroupSlots) {
        MdlFreeCommandBlock(header->*group.slot);
        header->*group.slot = nullptr;
    }
    free_font_array(header->deviceFonts, header->deviceFontCount);
    header->deviceFonts = nullptr;
    header->deviceFontCount = 0;
    free_font_array(header->cartridgeFonts, header->cartridgeFontCount);
    header->cartridgeFonts = nullptr;
    header->cartridgeFontCount = 0;
    MdlBuildFree(header->uiResDllName);
    header->uiResDllName = nullptr;
    MdlBuildFree(header->excDepDllName);
    header->excDepDllName = nullptr;
}

void MdlDumpCommands(const ModelBuild* build, std::string* out) {
    if (build == nullptr || out == nullptr) return;
    for (const CommandStringEntry* entry = build->commandStrings; entry != nullptr; entry = entry->next) {
        out->append("CommandString " + std::to_string(entry->number) + " length " + std::to_string(entry->length) + " ");
        MdlDumpText(out, entry->text);
        out->push_back('\n');
    }
    const ModelHeader* header = build->header;
    if (header == nullptr) return;
    dump_fonts("DeviceFonts", header->deviceFonts, header->deviceFontCount, out);
    dump_fonts("FontCartridge", header->cartridgeFonts, header->cartridgeFontCount, out);
    for (const GroupSlot& group : kGroupSlots) {
        const CommandBlock* block = header->*group.slot;
        out->append("CommandGroup ");
        out->append(group.name);
        if (block == nullptr) {
            out->append(" none\n");
            continue;
        }
        out->push_back('\n');
        dump_block_lists(block, 1, out);
    }
}
