// The feature statements of the description file: OpenUI blocks and their
// nodes, choices, defaults, and the value statements (NumericValue,
// StringValue, PageValue, PageMMValue, SlotPaper, OptionCommand, TTFS), with
// the release and dump hooks of the records they build.
//
// Reads the statement tokens the reader hands over and the option model's
// symbol and enumerator tables; writes only the build (nodes, feature slots,
// the open-block fields). Takes no lock: compiles are serialised by the model
// loader.
//
// Targets inside an open block:
//   the open node (build->openNode)      Default, OptionCommand
//   the value node                       choices, NumericValue, StringValue, PageValue,
//                                        PageMMValue, SlotPaper, TTFS
// The value node is the first node of the open symbol when that node is a
// base node (variant 0): choices written in a variant block go to the base's
// list. Nodes with a non-zero variant field never create or change value
// data, so every value record has exactly one owner.
#include "model/mdl_features.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "option/option.h"

namespace {

// ---------------------------------------------------------------- keyword tables

// Boolean words; an unknown word is False.
const DescKeyword kBooleanWords[] = {
    {"True", 1},
    {"False", 0},
    {nullptr, 0},
};

// Feature type words; an unknown word is PickOne.
const DescKeyword kFeatureTypes[] = {
    {"PickOne", MDL_TYPE_PICKONE},
    {"PickMany", MDL_TYPE_PICKMANY},
    {"Boolean", MDL_TYPE_BOOLEAN},
    {"Numeric", MDL_TYPE_NUMERIC},
    {"String", MDL_TYPE_STRING},
    {"PickPage", MDL_TYPE_PICKPAGE},
    {"PickSlot", MDL_TYPE_PICKSLOT},
    {"FontTbl", MDL_TYPE_FONTTBL},
    {"Identity", MDL_TYPE_IDENTITY},
    {"TypeUnknown", MDL_TYPE_UNKNOWN},
    {nullptr, MDL_TYPE_PICKONE},
};

// String classes; an unknown word is MultiByte.
const DescKeyword kStringClasses[] = {
    {"MultiByte", MDL_STRING_MULTIBYTE},
    {"ASCII", MDL_STRING_ASCII},
    {"Numeric", MDL_STRING_NUMERIC},
    {"Capital", MDL_STRING_CAPITAL},
    {"Small", MDL_STRING_SMALL},
    {nullptr, MDL_STRING_MULTIBYTE},
};

// Show classes; an unknown word is none.
const DescKeyword kShowClasses[] = {
    {"Password", MDL_SHOW_PASSWORD},
    {"ShowCapital", MDL_SHOW_CAPITAL},
    {"ShowSmall", MDL_SHOW_SMALL},
    {nullptr, 0},
};

constexpr size_t TYPE_WORD_CCH = 24;  // a type word and its terminator

// ---------------------------------------------------------------- token helpers

bool is_empty(const TokenBuffer* buffer) { return buffer->length == 0; }

// Puts the buffer's cursor at the start of its text.
void rewind_buffer(TokenBuffer* buffer) { buffer->cursor = 0; }

uint32_t cursor_of(const TokenBuffer* buffer) { return buffer->cursor <= buffer->length ? buffer->cursor : buffer->length; }

// Passes over blanks and line ends and answers the byte at the cursor
// without consuming it (0 at the end).
char peek_after_space(TokenBuffer* buffer) {
    uint32_t pos = cursor_of(buffer);
    while (pos < buffer->length && MdlIsCharClass(buffer->text[pos], CC_BLANK | CC_EOL)) ++pos;
    buffer->cursor = pos;
    return pos < buffer->length ? buffer->text[pos] : '\0';
}

// Consumes the byte at the cursor (nothing at the end).
void take_byte(TokenBuffer* buffer) {
    uint32_t pos = cursor_of(buffer);
    if (pos < buffer->length) buffer->cursor = pos + 1;
}

// The value up to its first blank or line end, as a word (null when no
// memory is left for it).
const char* value_up_to_blank(TokenBuffer* buffer) {
    uint32_t pos = 0;
    while (pos < buffer->length && !MdlIsCharClass(buffer->text[pos], CC_BLANK | CC_EOL)) ++pos;
    TokenBuffer head = *buffer;
    head.length = pos;
    const char* word = MdlTokenText(&head);
    buffer->word = head.word;  // the block may have grown
    buffer->cbWord = head.cbWord;
    return word;
}

// 1 with the enumerator's value (its low 16 bits) when the name is in the
// enumerator or resource-id table, else 0 with *value untouched.
int enumerator_value(const char* name, uint16_t* value) {
    if (name == nullptr || name[0] == '\0') return 0;
    const EnumeratorEntry* entry = OptFindEnumeratorByName(name);
    if (entry == nullptr) return 0;
    *value = static_cast<uint16_t>(entry->value);
    return 1;
}

// The "IDList" head of a list value: 1 with the cursor just past the list's
// opening brace, else 0.
int take_idlist_head(TokenBuffer* buffer) {
    rewind_buffer(buffer);
    char terminator = 0;
    const char* word = MdlNextWord(buffer, &terminator);
    if (word == nullptr || strcmp(word, "IDList") != 0) return 0;
    return terminator == '{' || MdlSkipPast(buffer, '{');
}

// ---------------------------------------------------------------- node helpers

bool block_open(const ModelBuild* build) { return build != nullptr && build->openFeatureName != nullptr; }

// The node that keeps the open block's value data, or null (no block, or the
// first node of the open symbol shares another node's data).
ModelNode* value_node(const ModelBuild* build) {
    if (!block_open(build)) return nullptr;
    ModelNode* node = MdlFindNodeBySymbol(build, build->openFeatureSymbol);
    return node != nullptr && node->variant == 0 ? node : nullptr;
}

// The value node when its data has the shape, else null.
ModelNode* value_node_of_shape(const ModelBuild* build, MdlValueShape shape) {
    ModelNode* node = value_node(build);
    return node != nullptr && MdlFeatureValueShape(node->type) == shape ? node : nullptr;
}

// A new choice list of the value node was just started: the open variant
// node, which copied the base's empty list, shares the new one.
void share_started_list(ModelBuild* build, ModelNode* owner) {
    ModelNode* open = build->openNode;
    if (open != nullptr && open != owner && open->variant != 0 && open->values == nullptr &&
        open->symbol == owner->symbol)
        open->values = owner->values;
}

// The choice record of a translation word in the value node's list.
ChoiceRecord* choice_of_translation(ModelNode* node, TokenBuffer* translation) {
    uint16_t value = 0;
    if (node == nullptr || is_empty(translation) || !enumerator_value(MdlTokenText(translation), &value)) return nullptr;
    return MdlFindChoice(value, static_cast<ChoiceRecord*>(node->values));
}

OptionCommands* copy_option_commands(const OptionCommands* source, bool* failed) {
    *failed = false;
    if (source == nullptr) return nullptr;
    OptionCommands* copy = static_cast<OptionCommands*>(MdlBuildAlloc(sizeof(OptionCommands)));
    if (copy != nullptr) {
        copy->prefix = MdlBuildDupText(source->prefix);
        copy->suffix = MdlBuildDupText(source->suffix);
        if ((source->prefix == nullptr || copy->prefix != nullptr) && (source->suffix == nullptr || copy->suffix != nullptr))
            return copy;
        MdlBuildFree(copy->prefix);
        MdlBuildFree(copy->suffix);
        MdlBuildFree(copy);
    }
    *failed = true;
    return nullptr;
}

void free_option_commands(OptionCommands* commands) {
    if (commands == nullptr) return;
    MdlBuildFree(commands->prefix);
    MdlBuildFree(commands->suffix);
    MdlBuildFree(commands);
}

void free_page_areas(PageArea* area) {
    while (area != nullptr) {
        PageArea* next = area->next;
        MdlBuildFree(area);
        area = next;
    }
}

void free_font_pairs(FontChoiceRecord* font) {
    for (int32_t i = 0; i < font->pairCount; ++i) {
        if (font->firstNames != nullptr) MdlBuildFree(font->firstNames[i]);
        if (font->secondNames != nullptr) MdlBuildFree(font->secondNames[i]);
    }
    MdlBuildFree(font->firstNames);
    MdlBuildFree(font->secondNames);
    font->firstNames = nullptr;
    font->secondNames = nullptr;
    font->pairCount = 0;
}

// A new choice of the node's shape with its value and (when the value text is
// not empty) its decoded command text; null when memory runs out.
ChoiceRecord* new_choice(uint16_t type, uint16_t value, TokenBuffer* commandText) {
    ChoiceRecord* record = static_cast<ChoiceRecord*>(MdlBuildAlloc(MdlChoiceRecordSize(type)));
    if (record == nullptr) return nullptr;
    record->value = value;
    if (commandText != nullptr) record->command = MdlTakeQuotedString(commandText, nullptr);
    return record;
}

}  // namespace

// The first node of each symbol that OpenUI appended: 256 pages of 256
// slots, a page made when a symbol of it first comes. Once a page cannot be
// had the index is given up for the build (lost) and the list is walked.
struct NodeSymbolIndex {
    bool lost;
    ModelNode** pages[256];
};

namespace {

void free_index(NodeSymbolIndex* index) {
    if (index == nullptr) return;
    for (ModelNode** page : index->pages) MdlBuildFree(page);
    MdlBuildFree(index);
}

// The index slot of a symbol (made when `make`), or null.
ModelNode** index_slot(const ModelBuild* build, uint16_t symbol) {
    const NodeSymbolIndex* index = build->nodeIndex;
    if (index == nullptr || index->lost || index->pages[symbol >> 8] == nullptr) return nullptr;
    return &index->pages[symbol >> 8][symbol & 0xFF];
}

// Notes a node OpenUI appends as its symbol's first when no node of the
// symbol came before it.
void index_node(ModelBuild* build, ModelNode* node) {
    if (build->nodeIndex == nullptr && build->header->nodeList == node) {
        build->nodeIndex = static_cast<NodeSymbolIndex*>(MdlBuildAlloc(sizeof(NodeSymbolIndex)));
        if (build->nodeIndex == nullptr) return;  // no index: the list is walked
    }
    NodeSymbolIndex* index = build->nodeIndex;
    if (index == nullptr || index->lost) return;
    ModelNode**& page = index->pages[node->symbol >> 8];
    if (page == nullptr) page = static_cast<ModelNode**>(MdlBuildAlloc(256 * sizeof(ModelNode*)));
    if (page == nullptr) {
        index->lost = true;
        return;
    }
    ModelNode*& first = page[node->symbol & 0xFF];
    if (first == nullptr) first = node;
}

// Appends a node to the list (after the last node OpenUI appended, when that
// one still ends the list) and indexes it.
void append_node(ModelBuild* build, ModelNode* node) {
    ModelHeader* header = build->header;
    ModelNode** link = &header->nodeList;
    if (build->lastNode != nullptr && header->nodeList != nullptr && build->lastNode->next == nullptr)
        link = &build->lastNode->next;
    while (*link != nullptr) link = &(*link)->next;
    *link = node;
    build->lastNode = node;
    index_node(build, node);
}

// Enters a base node in its feature slot; the first node of an id keeps the
// slot, as in the image.
void enter_slot(ModelHeader* header, ModelNode* node) {
    int slot = MdlFeatureSlotIndex(node->featureId);
    if (slot >= 0 && header->slots[slot] == nullptr) header->slots[slot] = node;
}

void set_text(char** field, char* text) {
    MdlBuildFree(*field);
    *field = text;
}

}  // namespace

// ---------------------------------------------------------------- helpers

MdlValueShape MdlFeatureValueShape(uint16_t type) {
    uint16_t base = MdlBaseFeatureType(type);
    switch (base) {
        case MDL_TYPE_PICKPAGE: return MDL_SHAPE_PAGE;
        case MDL_TYPE_PICKSLOT: return MDL_SHAPE_SLOT;
        case MDL_TYPE_FONTTBL: return MDL_SHAPE_FONT;
        case MDL_TYPE_BOOLEAN: return MDL_SHAPE_BOOLEAN;
        case MDL_TYPE_NUMERIC: return MDL_SHAPE_NUMERIC;
        case MDL_TYPE_STRING: return MDL_SHAPE_STRING;
        default: return MdlIsChoiceType(base) ? MDL_SHAPE_CHOICES : MDL_SHAPE_NONE;
    }
}

ModelNode* MdlFindNodeBySymbol(const ModelBuild* build, uint16_t symbol) {
    if (build == nullptr || build->header == nullptr) return nullptr;
    ModelNode** slot = index_slot(build, symbol);
    if (slot != nullptr && *slot != nullptr) return *slot;
    for (ModelNode* node = build->header->nodeList; node != nullptr; node = node->next)
        if (node->symbol == symbol) return node;
    return nullptr;
}

ModelNode* MdlFindNodeVariant(const ModelBuild* build, uint16_t symbol, uint16_t variant) {
    if (build == nullptr || build->header == nullptr) return nullptr;
    for (ModelNode* node = build->header->nodeList; node != nullptr; node = node->next)
        if (node->symbol == symbol && node->variant == variant) return node;
    return nullptr;
}

ModelNode* MdlFindNodeOfType(const ModelBuild* build, uint16_t type) {
    if (build == nullptr || build->header == nullptr) return nullptr;
    for (ModelNode* node = build->header->nodeList; node != nullptr; node = node->next)
        if (node->type == type) return node;
    return nullptr;
}

size_t MdlChoiceRecordSize(uint16_t type) {
    switch (MdlFeatureValueShape(type)) {
        case MDL_SHAPE_PAGE: return sizeof(PageChoiceRecord);
        case MDL_SHAPE_SLOT: return sizeof(SlotChoiceRecord);
        case MDL_SHAPE_FONT: return sizeof(FontChoiceRecord);
        default: return sizeof(ChoiceRecord);
    }
}

int MdlAppendChoice(ChoiceRecord** list, ChoiceRecord* record) {
    if (list == nullptr || record == nullptr) return 0;
    ChoiceRecord** link = list;
    for (; *link != nullptr; link = &(*link)->next) {
        if ((*link)->value == record->value) {
            MdlBuildFree(record->command);
            MdlBuildFree(record);
            return 0;
        }
    }
    record->next = nullptr;
    *link = record;
    return 1;
}

ChoiceRecord* MdlFindChoice(uint16_t value, ChoiceRecord* list) {
    for (; list != nullptr; list = list->next)
        if (list->value == value) return list;
    return nullptr;
}

int MdlFindChoicePosition(uint16_t value, const ChoiceRecord* list) {
    for (int position = 0; list != nullptr; list = list->next, ++position)
        if (list->value == value) return position;
    return -1;
}

uint32_t MdlChoiceCount(const ChoiceRecord* list) {
    uint32_t count = 0;
    for (; list != nullptr; list = list->next) ++count;
    return count;
}

uint16_t MdlParseFeatureType(const char* text, ModelNode* node) {
    if (text == nullptr) return MDL_TYPE_PICKONE;
    const char* p = text;
    while (MdlIsCharClass(*p, CC_BLANK | CC_EOL)) ++p;
    // The first word runs up to '|', a blank or the end.
    char word[TYPE_WORD_CCH] = {};
    size_t cch = 0;
    bool tooLong = false;
    for (; *p != '\0' && *p != '|' && !MdlIsCharClass(*p, CC_BLANK | CC_EOL); ++p) {
        if (cch + 1 < TYPE_WORD_CCH)
            word[cch++] = *p;
        else
            tooLong = true;
    }
    uint16_t type = tooLong ? static_cast<uint16_t>(MDL_TYPE_PICKONE)
                            : static_cast<uint16_t>(MdlLookupKeyword(kFeatureTypes, word));
    if (*p == '\0') return type;
    if (!tooLong && strcmp(word, "Identity") == 0) {
        while (MdlIsCharClass(*p, CC_BLANK | CC_EOL)) ++p;
        if (*p == '*') {
            ++p;
            char name[256] = {};
            size_t cchName = 0;
            for (; *p != '\0' && *p != '|' && !MdlIsCharClass(*p, CC_BLANK | CC_EOL); ++p) {
                if (cchName + 1 >= sizeof(name)) return MDL_TYPE_IDENTITY;  // no symbol is that long
                name[cchName++] = *p;
            }
            const SymbolEntry* linked = OptFindSymbolByName(name);
            if (linked != nullptr && node != nullptr) node->variant = linked->symbol;
        }
        return MDL_TYPE_IDENTITY;
    }
    p = strchr(p, '|');
    if (p == nullptr) return type;
    ++p;
    while (MdlIsCharClass(*p, CC_BLANK | CC_EOL)) ++p;
    char second[TYPE_WORD_CCH] = {};
    cch = 0;
    tooLong = false;
    for (; *p != '\0' && !MdlIsCharClass(*p, CC_BLANK | CC_EOL); ++p) {
        if (cch + 1 < TYPE_WORD_CCH)
            second[cch++] = *p;
        else
            tooLong = true;
    }
    uint16_t more = tooLong ? static_cast<uint16_t>(MDL_TYPE_PICKONE)
                            : static_cast<uint16_t>(MdlLookupKeyword(kFeatureTypes, second));
    return static_cast<uint16_t>(type | more);
}

void MdlFreeFeatureValues(void* values, uint16_t type) {
    if (values == nullptr) return;
    MdlValueShape shape = MdlFeatureValueShape(type);
    switch (shape) {
        case MDL_SHAPE_BOOLEAN: {
            BooleanTexts* texts = static_cast<BooleanTexts*>(values);
            MdlBuildFree(texts->trueText);
            MdlBuildFree(texts->falseText);
            MdlBuildFree(texts);
            return;
        }
        case MDL_SHAPE_NUMERIC:
        case MDL_SHAPE_STRING:
        case MDL_SHAPE_NONE:
            MdlBuildFree(values);
            return;
        default:
            break;
    }
    ChoiceRecord* choice = static_cast<ChoiceRecord*>(values);
    while (choice != nullptr) {
        ChoiceRecord* next = choice->next;
        if (shape == MDL_SHAPE_PAGE) free_page_areas(reinterpret_cast<PageChoiceRecord*>(choice)->areas);
        if (shape == MDL_SHAPE_SLOT) MdlBuildFree(reinterpret_cast<SlotChoiceRecord*>(choice)->papers);
        if (shape == MDL_SHAPE_FONT) free_font_pairs(reinterpret_cast<FontChoiceRecord*>(choice));
        MdlBuildFree(choice->command);
        MdlBuildFree(choice);
        choice = next;
    }
}

// ---------------------------------------------------------------- block statements

// *OpenUI *<QPD_feature>[ <variant>]: <Type>[ | <Type2>]   or   ...: Identity *<QPD_other>
int MdlStmtOpenUI(ModelBuild* build, StatementTokens* tokens) {
    if (build == nullptr || tokens == nullptr || build->header == nullptr || block_open(build)) return 0;
    const char* option = MdlTokenText(&tokens->option);
    if (option == nullptr || option[0] != '*' || option[1] == '\0') return 0;
    const SymbolEntry* symbol = OptFindSymbolByName(option + 1);
    if (symbol == nullptr) return 0;
    char* name = MdlBuildDupText(option + 1);
    ModelNode* node = static_cast<ModelNode*>(MdlBuildAlloc(sizeof(ModelNode)));
    if (name == nullptr || node == nullptr) {
        MdlBuildFree(name);
        MdlBuildFree(node);
        return 0;
    }
    // A variant number of 0 (or no number) opens another base node.
    ModelNode* base = nullptr;
    uint16_t variant = 0;
    if (!is_empty(&tokens->translation)) {
        base = MdlFindNodeBySymbol(build, symbol->symbol);
        variant = static_cast<uint16_t>(MdlParseInt(MdlTokenText(&tokens->translation), nullptr));
    }
    if (base != nullptr && variant != 0) {
        // A copy of the base: same type, position default and shared value
        // data; its own copy of the command prefix and suffix.
        bool failed = false;
        *node = *base;
        node->next = nullptr;
        node->featureRules = nullptr;
        // An Identity node's variant word names its linked feature, whose
        // value data it reads: a copy keeps that link (a variant number there
        // would make the image share another feature's data).
        if ((base->type & MDL_TYPE_IDENTITY) == 0) node->variant = variant;
        node->optionCommands = copy_option_commands(base->optionCommands, &failed);
        if (failed) {
            MdlBuildFree(name);
            MdlBuildFree(node);
            return 0;
        }
    } else {
        node->symbol = symbol->symbol;
        node->featureId = symbol->itemId;
        node->type = MdlParseFeatureType(MdlTokenText(&tokens->value), node);
        if ((node->type & MDL_TYPE_IDENTITY) != 0 && node->variant != 0) {
            ModelNode* linked = MdlFindNodeBySymbol(build, node->variant);
            if (linked != nullptr) {
                node->type = static_cast<uint16_t>(node->type | linked->type);
                node->defaultChoice = linked->defaultChoice;
                node->values = linked->values;
            }
        }
        enter_slot(build->header, node);
    }
    append_node(build, node);
    build->openFeatureName = name;
    build->openFeatureSymbol = node->symbol;
    build->openVariant = node->variant;
    build->openNode = node;
    build->openDefaultGiven = 0;
    return 1;
}

// *CloseUI[: anything]
int MdlStmtCloseUI(ModelBuild* build, StatementTokens* tokens) {
    (void)tokens;
    if (build == nullptr) return 0;
    ModelNode* node = block_open(build) ? build->openNode : nullptr;
    if (node != nullptr && MdlIsPositionType(node->type)) {
        const ChoiceRecord* list = static_cast<const ChoiceRecord*>(node->values);
        if (build->openDefaultGiven != 0 || node->variant == 0) {
            // A default value from this block: its choice's position.
            int position = MdlFindChoicePosition(node->defaultChoice, list);
            node->defaultChoice = static_cast<uint16_t>(position >= 0 ? position : 0);
        } else if (node->defaultChoice >= MdlChoiceCount(list)) {
            // An inherited position stays a position; only an impossible one is reset.
            node->defaultChoice = 0;
        }
    }
    MdlBuildFree(build->openFeatureName);
    build->openFeatureName = nullptr;
    build->openFeatureSymbol = 0;
    build->openVariant = 0;
    build->openNode = nullptr;
    build->openDefaultGiven = 0;
    build->lastKeyword = 0;
    return 1;
}

// *Default<Feature>: <ENUM> | True | False
int MdlStmtDefaultFeature(ModelBuild* build, StatementTokens* tokens) {
    if (!block_open(build) || tokens == nullptr || build->openNode == nullptr) return 1;
    ModelNode* node = build->openNode;
    const char* word = value_up_to_blank(&tokens->value);
    uint16_t value = 0;
    if (MdlIsPositionType(node->type)) {
        if (enumerator_value(word, &value)) {
            node->defaultChoice = value;
            build->openDefaultGiven = 1;
        }
        return 1;
    }
    // The Boolean and String defaults live in the value record, which a
    // variant or Identity node shares with its base: only a base node sets it.
    if (node->variant != 0) return 1;
    switch (MdlFeatureValueShape(node->type)) {
        case MDL_SHAPE_BOOLEAN: {
            if (node->values == nullptr) node->values = MdlBuildAlloc(sizeof(BooleanTexts));
            BooleanTexts* texts = static_cast<BooleanTexts*>(node->values);
            if (texts != nullptr) texts->defaultValue = MdlLookupKeyword(kBooleanWords, word);
            break;
        }
        case MDL_SHAPE_STRING: {
            if (!enumerator_value(word, &value)) break;
            if (node->values == nullptr) node->values = MdlBuildAlloc(sizeof(StringSpec));
            StringSpec* spec = static_cast<StringSpec*>(node->values);
            if (spec != nullptr) spec->defaultValue = value;
            break;
        }
        default:
            break;
    }
    return 1;
}

// Entries of "IDList { NAME NAME { NAME "text" } ... }" up to the closing
// brace; an unknown name, a malformed group or a record that cannot be made
// ends the list.
static void add_idlist_choices(ModelBuild* build, ModelNode* node, TokenBuffer* value) {
    if (!take_idlist_head(value)) return;
    for (;;) {
        char next = peek_after_space(value);
        if (next == '\0' || next == '}') return;
        bool group = next == '{';
        if (group) take_byte(value);
        char terminator = 0;
        const char* name = MdlNextWord(value, &terminator);
        uint16_t choiceValue = 0;
        if (name == nullptr || !enumerator_value(name, &choiceValue)) return;
        ChoiceRecord* record = static_cast<ChoiceRecord*>(MdlBuildAlloc(MdlChoiceRecordSize(node->type)));
        if (record == nullptr) return;
        record->value = choiceValue;
        bool groupClosed = !group || terminator == '}';
        if (group && !groupClosed) {
            if (terminator != '"' && peek_after_space(value) == '"') record->command = MdlTakeQuotedString(value, nullptr);
            groupClosed = peek_after_space(value) == '}';
            if (groupClosed) take_byte(value);
        }
        bool wasEmpty = node->values == nullptr;
        ChoiceRecord* list = static_cast<ChoiceRecord*>(node->values);
        MdlAppendChoice(&list, record);
        node->values = list;
        if (wasEmpty) share_started_list(build, node);
        if (!groupClosed || (!group && terminator == '}')) return;
    }
}

// *<Feature> <ENUM>: "<command text>"     *<Feature> True|False: "<text>"     *<Feature>: IDList { ... }
int MdlStmtChoice(ModelBuild* build, StatementTokens* tokens) {
    if (tokens == nullptr) return 1;
    ModelNode* node = value_node(build);
    if (node == nullptr) return 1;
    MdlValueShape shape = MdlFeatureValueShape(node->type);
    TokenBuffer* value = &tokens->value;
    rewind_buffer(value);
    if (is_empty(&tokens->option)) {
        if (MdlIsChoiceType(node->type) && shape != MDL_SHAPE_BOOLEAN) add_idlist_choices(build, node, value);
        return 1;
    }
    if (shape == MDL_SHAPE_BOOLEAN) {
        if (node->values == nullptr) node->values = MdlBuildAlloc(sizeof(BooleanTexts));
        BooleanTexts* texts = static_cast<BooleanTexts*>(node->values);
        if (texts == nullptr || is_empty(value)) return 1;
        char* text = MdlTakeQuotedString(value, nullptr);
        set_text(MdlTokenIs(&tokens->option, "True") ? &texts->trueText : &texts->falseText, text);
        return 1;
    }
    if (shape != MDL_SHAPE_CHOICES && shape != MDL_SHAPE_PAGE && shape != MDL_SHAPE_SLOT && shape != MDL_SHAPE_FONT)
        return 1;
    uint16_t choiceValue = 0;
    if (!enumerator_value(MdlTokenText(&tokens->option), &choiceValue)) return 1;
    ChoiceRecord* record = new_choice(node->type, choiceValue, is_empty(value) ? nullptr : value);
    if (record == nullptr) return 1;
    bool wasEmpty = node->values == nullptr;
    ChoiceRecord* list = static_cast<ChoiceRecord*>(node->values);
    MdlAppendChoice(&list, record);
    node->values = list;
    if (wasEmpty) share_started_list(build, node);
    return 1;
}

// ---------------------------------------------------------------- value statements

// *OptionCommand: { "<prefix>" "<suffix>" }
int MdlStmtOptionCommand(ModelBuild* build, StatementTokens* tokens) {
    if (!block_open(build) || tokens == nullptr || build->openNode == nullptr) return 1;
    TokenBuffer* value = &tokens->value;
    rewind_buffer(value);
    if (!MdlSkipPast(value, '{')) return 1;
    OptionCommands* commands = static_cast<OptionCommands*>(MdlBuildAlloc(sizeof(OptionCommands)));
    if (commands == nullptr) return 1;
    char terminator = 0;
    commands->prefix = MdlTakeQuotedString(value, &terminator);
    if (terminator != '\0') commands->suffix = MdlTakeQuotedString(value, nullptr);
    free_option_commands(build->openNode->optionCommands);
    build->openNode->optionCommands = commands;
    return 1;
}

// *NumericValue: [<p0>] "<p1> <default> <min> <max> [<p2> <p3> [<mult> <div>]]"
int MdlStmtNumericValue(ModelBuild* build, StatementTokens* tokens) {
    if (tokens == nullptr || is_empty(&tokens->value)) return 1;
    ModelNode* node = value_node_of_shape(build, MDL_SHAPE_NUMERIC);
    if (node == nullptr) return 1;
    if (node->values == nullptr) node->values = MdlBuildAlloc(sizeof(NumericRange));
    NumericRange* range = static_cast<NumericRange*>(node->values);
    if (range == nullptr) return 1;
    *range = NumericRange{};
    TokenBuffer* value = &tokens->value;
    rewind_buffer(value);
    if (peek_after_space(value) != '"') {
        const char* word = MdlNextWord(value, nullptr);
        if (word != nullptr) range->p0 = static_cast<int16_t>(MdlParseInt(word, nullptr));
    }
    if (!MdlSkipPast(value, '"')) return 1;
    int32_t numbers[8] = {};
    for (int32_t& number : numbers) {
        char next = 0;
        number = MdlNextInt(value, &next);
        if (next == '\0' || next == '"') break;
    }
    range->p1 = static_cast<int16_t>(numbers[0]);
    range->defaultValue = numbers[1];
    range->minimum = numbers[2];
    range->maximum = numbers[3];
    range->p2 = static_cast<int16_t>(numbers[4]);
    range->p3 = static_cast<int16_t>(numbers[5]);
    range->multiplier = static_cast<int16_t>(numbers[6]);
    range->divisor = static_cast<int16_t>(numbers[7]);
    return 1;
}

// *StringValue: <maxlen> <Class>[ | <ShowClass>]
int MdlStmtStringValue(ModelBuild* build, StatementTokens* tokens) {
    if (tokens == nullptr) return 1;
    ModelNode* node = value_node_of_shape(build, MDL_SHAPE_STRING);
    if (node == nullptr) return 1;
    if (node->values == nullptr) node->values = MdlBuildAlloc(sizeof(StringSpec));
    StringSpec* spec = static_cast<StringSpec*>(node->values);
    if (spec == nullptr) return 1;
    spec->maxLength = 0;
    spec->stringClass = 0;
    spec->showClass = 0;
    TokenBuffer* value = &tokens->value;
    rewind_buffer(value);
    char next = 0;
    spec->maxLength = static_cast<uint16_t>(MdlNextInt(value, &next));
    if (next == '\0') return 1;
    char terminator = 0;
    const char* word = MdlNextWord(value, &terminator);
    spec->stringClass = static_cast<uint16_t>(MdlLookupKeyword(kStringClasses, word));
    if (terminator == '\0' || !MdlSkipPast(value, '|')) return 1;
    word = MdlNextWord(value, nullptr);
    spec->showClass = static_cast<uint16_t>(MdlLookupKeyword(kShowClasses, word));
    return 1;
}

// The numbers of a quoted list "n0 n1 ..." from the cursor (which stands
// after the opening quote) into out; numbers not given stay as they are.
static void read_number_list(TokenBuffer* value, int32_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        char next = 0;
        out[i] = MdlNextInt(value, &next);
        if (next == '\0' || next == '"') return;
    }
}

// *PageValue <any> <PAPER>: <res> <ORIENT> [<QPD_feature> <VALUE>] "x y w h [W L]"
int MdlStmtPageValue(ModelBuild* build, StatementTokens* tokens) {
    if (tokens == nullptr || is_empty(&tokens->value)) return 1;
    ModelNode* node = value_node_of_shape(build, MDL_SHAPE_PAGE);
    PageChoiceRecord* paper = reinterpret_cast<PageChoiceRecord*>(choice_of_translation(node, &tokens->translation));
    if (paper == nullptr) return 1;
    TokenBuffer* value = &tokens->value;
    rewind_buffer(value);
    PageArea area{};
    const char* word = MdlNextWord(value, nullptr);
    uint16_t number = 0;
    if (word == nullptr) return 1;
    area.resolution = enumerator_value(word, &number) ? number : static_cast<uint16_t>(MdlParseInt(word, nullptr));
    if (area.resolution == 0) return 1;
    if (!enumerator_value(MdlNextWord(value, nullptr), &area.orientation)) return 1;
    if (peek_after_space(value) != '"') {
        const SymbolEntry* condition = OptFindSymbolByName(MdlNextWord(value, nullptr));
        if (condition == nullptr) return 1;
        area.conditionSymbol = condition->symbol;
        word = MdlNextWord(value, nullptr);
        if (!enumerator_value(word, &area.conditionValue))
            area.conditionValue = static_cast<uint16_t>(word != nullptr && strcmp(word, "True") == 0 ? 1 : 0);
    }
    if (!MdlSkipPast(value, '"')) return 1;
    int32_t numbers[6] = {};
    read_number_list(value, numbers, 6);
    area.x = numbers[0];
    area.y = numbers[1];
    area.width = numbers[2];
    area.height = numbers[3];
    area.extraA = numbers[4];
    area.extraB = numbers[5];
    PageArea* entry = static_cast<PageArea*>(MdlBuildAlloc(sizeof(PageArea)));
    if (entry == nullptr) return 1;
    *entry = area;
    PageArea** link = &paper->areas;
    while (*link != nullptr) link = &(*link)->next;
    *link = entry;
    return 1;
}

// *PageMMValue <any> <PAPER>: "<width> [<length>]"   (0.1 mm)
int MdlStmtPageMMValue(ModelBuild* build, StatementTokens* tokens) {
    if (tokens == nullptr) return 1;
    ModelNode* node = value_node_of_shape(build, MDL_SHAPE_PAGE);
    PageChoiceRecord* paper = reinterpret_cast<PageChoiceRecord*>(choice_of_translation(node, &tokens->translation));
    if (paper == nullptr) return 1;
    TokenBuffer* value = &tokens->value;
    rewind_buffer(value);
    if (!MdlSkipPast(value, '"')) return 1;
    char next = 0;
    paper->width = MdlNextInt(value, &next);
    if (next != '\0' && next != '"') paper->length = MdlNextInt(value, nullptr);
    return 1;
}

// *SlotPaper <any> <TRAY>: { <PAPER> <PAPER> ... }
int MdlStmtSlotPaper(ModelBuild* build, StatementTokens* tokens) {
    if (tokens == nullptr) return 1;
    ModelNode* node = value_node_of_shape(build, MDL_SHAPE_SLOT);
    SlotChoiceRecord* tray = reinterpret_cast<SlotChoiceRecord*>(choice_of_translation(node, &tokens->translation));
    if (tray == nullptr) return 1;
    TokenBuffer* value = &tokens->value;
    rewind_buffer(value);
    if (!MdlSkipPast(value, '{')) return 1;
    uint16_t* papers = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    bool unknown = false;
    for (;;) {
        char terminator = 0;
        const char* name = MdlNextWord(value, &terminator);
        if (name == nullptr) break;
        if (name[0] == '\0' && terminator == '}') break;  // blanks before the closing brace
        uint16_t paper = 0;
        if (!enumerator_value(name, &paper)) {
            unknown = true;
            break;
        }
        if (count == capacity) {
            int32_t grown = capacity == 0 ? 8 : capacity * 2;
            uint16_t* larger = static_cast<uint16_t*>(MdlBuildAlloc(sizeof(uint16_t) * static_cast<size_t>(grown)));
            if (larger == nullptr) {
                MdlBuildFree(papers);
                return 1;
            }
            if (count > 0) memcpy(larger, papers, sizeof(uint16_t) * static_cast<size_t>(count));
            MdlBuildFree(papers);
            papers = larger;
            capacity = grown;
        }
        papers[count++] = paper;
        if (terminator == '}' || terminator == '\0') break;
    }
    if (unknown) {
        // One unknown paper leaves the tray without papers.
        MdlBuildFree(papers);
        MdlBuildFree(tray->papers);
        tray->papers = nullptr;
        tray->paperCount = 0;
        return 1;
    }
    if (count == 0) return 1;
    MdlBuildFree(tray->papers);
    tray->papers = papers;
    tray->paperCount = count;
    return 1;
}

// *TTFS <any> <CHOICE>: IDList { { "<TrueType name>" "<device name>" } ... }
int MdlStmtTTFS(ModelBuild* build, StatementTokens* tokens) {
    if (tokens == nullptr) return 1;
    ModelNode* node = value_node_of_shape(build, MDL_SHAPE_FONT);
    FontChoiceRecord* choice = reinterpret_cast<FontChoiceRecord*>(choice_of_translation(node, &tokens->translation));
    if (choice == nullptr) return 1;
    TokenBuffer* value = &tokens->value;
    if (!take_idlist_head(value)) return 1;
    FontChoiceRecord pairs{};
    int32_t capacity = 0;
    bool failed = false;
    while (peek_after_space(value) == '{') {
        take_byte(value);
        char* first = peek_after_space(value) == '"' ? MdlTakeQuotedString(value, nullptr) : nullptr;
        char* second = first != nullptr && peek_after_space(value) == '"' ? MdlTakeQuotedString(value, nullptr) : nullptr;
        bool closed = second != nullptr && peek_after_space(value) == '}';
        if (!closed) {
            MdlBuildFree(first);
            MdlBuildFree(second);
            break;
        }
        take_byte(value);
        if (pairs.pairCount == capacity) {
            int32_t grown = capacity == 0 ? 4 : capacity * 2;
            char** firsts = static_cast<char**>(MdlBuildAlloc(sizeof(char*) * static_cast<size_t>(grown)));
            char** seconds = static_cast<char**>(MdlBuildAlloc(sizeof(char*) * static_cast<size_t>(grown)));
            if (firsts == nullptr || seconds == nullptr) {
                MdlBuildFree(firsts);
                MdlBuildFree(seconds);
                MdlBuildFree(first);
                MdlBuildFree(second);
                failed = true;
                break;
            }
            if (pairs.pairCount > 0) {
                memcpy(firsts, pairs.firstNames, sizeof(char*) * static_cast<size_t>(pairs.pairCount));
                memcpy(seconds, pairs.secondNames, sizeof(char*) * static_cast<size_t>(pairs.pairCount));
            }
            MdlBuildFree(pairs.firstNames);
            MdlBuildFree(pairs.secondNames);
            pairs.firstNames = firsts;
            pairs.secondNames = seconds;
            capacity = grown;
        }
        pairs.firstNames[pairs.pairCount] = first;
        pairs.secondNames[pairs.pairCount] = second;
        ++pairs.pairCount;
    }
    if (failed) {
        free_font_pairs(&pairs);
        return 1;
    }
    free_font_pairs(choice);
    choice->pairCount = pairs.pairCount;
    choice->firstNames = pairs.firstNames;
    choice->secondNames = pairs.secondNames;
    return 1;
}

// ---------------------------------------------------------------- release and dump

void MdlFreeFeatureNodes(ModelBuild* build) {
    if (build == nullptr || build->header == nullptr) return;
    ModelNode* node = build->header->nodeList;
    while (node != nullptr) {
        ModelNode* next = node->next;
        free_option_commands(node->optionCommands);
        if (node->variant == 0) MdlFreeFeatureValues(node->values, node->type);
        MdlBuildFree(node);
        node = next;
    }
    build->header->nodeList = nullptr;
    memset(build->header->slots, 0, sizeof(build->header->slots));
    build->openNode = nullptr;
    build->lastNode = nullptr;
    free_index(build->nodeIndex);
    build->nodeIndex = nullptr;
}

namespace {

void append_format(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append_format(std::string* out, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    int cch = vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (cch > 0) out->append(line, static_cast<size_t>(cch) < sizeof(line) ? static_cast<size_t>(cch) : sizeof(line) - 1);
}

// Index of the base node that owns the data a node points at, or -1.
int owner_index(const ModelBuild* build, const void* values) {
    int index = 0;
    for (const ModelNode* node = build->header->nodeList; node != nullptr; node = node->next, ++index)
        if (node->variant == 0 && node->values == values) return index;
    return -1;
}

void dump_choices(std::string* out, const void* values, uint16_t type) {
    MdlValueShape shape = MdlFeatureValueShape(type);
    for (const ChoiceRecord* choice = static_cast<const ChoiceRecord*>(values); choice != nullptr; choice = choice->next) {
        append_format(out, "  choice %u ", choice->value);
        MdlDumpText(out, choice->command);
        if (shape == MDL_SHAPE_PAGE) {
            const PageChoiceRecord* paper = reinterpret_cast<const PageChoiceRecord*>(choice);
            append_format(out, " size=%d,%d\n", paper->width, paper->length);
            for (const PageArea* area = paper->areas; area != nullptr; area = area->next)
                append_format(out, "    area res=%u orient=%u cond=%u:%u rect=%d,%d,%d,%d extra=%d,%d\n", area->resolution,
                              area->orientation, area->conditionSymbol, area->conditionValue, area->x, area->y,
                              area->width, area->height, area->extraA, area->extraB);
        } else if (shape == MDL_SHAPE_SLOT) {
            const SlotChoiceRecord* tray = reinterpret_cast<const SlotChoiceRecord*>(choice);
            out->append(" papers=");
            for (int32_t i = 0; i < tray->paperCount; ++i) append_format(out, i == 0 ? "%u" : ",%u", tray->papers[i]);
            out->append("\n");
        } else if (shape == MDL_SHAPE_FONT) {
            const FontChoiceRecord* font = reinterpret_cast<const FontChoiceRecord*>(choice);
            append_format(out, " pairs=%d\n", font->pairCount);
            for (int32_t i = 0; i < font->pairCount; ++i) {
                out->append("    pair ");
                MdlDumpText(out, font->firstNames[i]);
                out->append(" ");
                MdlDumpText(out, font->secondNames[i]);
                out->append("\n");
            }
        } else {
            out->append("\n");
        }
    }
}

void dump_values(std::string* out, const ModelBuild* build, const ModelNode* node) {
    if (node->values == nullptr) return;
    if (node->variant != 0) {
        append_format(out, "  values of node %d\n", owner_index(build, node->values));
        return;
    }
    switch (MdlFeatureValueShape(node->type)) {
        case MDL_SHAPE_BOOLEAN: {
            const BooleanTexts* texts = static_cast<const BooleanTexts*>(node->values);
            append_format(out, "  boolean default=%lld true=", static_cast<long long>(texts->defaultValue));
            MdlDumpText(out, texts->trueText);
            out->append(" false=");
            MdlDumpText(out, texts->falseText);
            out->append("\n");
            break;
        }
        case MDL_SHAPE_NUMERIC: {
            const NumericRange* r = static_cast<const NumericRange*>(node->values);
            append_format(out, "  numeric p0=%d p1=%d p2=%d p3=%d mult=%d div=%d default=%d min=%d max=%d\n", r->p0, r->p1,
                          r->p2, r->p3, r->multiplier, r->divisor, r->defaultValue, r->minimum, r->maximum);
            break;
        }
        case MDL_SHAPE_STRING: {
            const StringSpec* s = static_cast<const StringSpec*>(node->values);
            append_format(out, "  string default=%u maxlen=%u class=0x%X show=0x%X\n", s->defaultValue, s->maxLength,
                          s->stringClass, s->showClass);
            break;
        }
        default:
            dump_choices(out, node->values, node->type);
            break;
    }
}

}  // namespace

void MdlDumpFeatures(const ModelBuild* build, std::string* out) {
    if (build == nullptr || build->header == nullptr || out == nullptr) return;
    int index = 0;
    for (const ModelNode* node = build->header->nodeList; node != nullptr; node = node->next, ++index) {
        const SymbolEntry* symbol = OptFindSymbol(node->symbol);
        int slot = MdlFeatureSlotIndex(node->featureId);
        bool inSlot = slot >= 0 && build->header->slots[slot] == node;
        append_format(out, "node %d %s symbol=%u variant=%u feature=%u type=0x%04X default=%u%s\n", index,
                      symbol != nullptr ? symbol->name : "?", node->symbol, node->variant, node->featureId, node->type,
                      node->defaultChoice, inSlot ? " slot" : "");
        if (node->optionCommands != nullptr) {
            out->append("  commands ");
            MdlDumpText(out, node->optionCommands->prefix);
            out->append(" ");
            MdlDumpText(out, node->optionCommands->suffix);
            out->append("\n");
        }
        dump_values(out, build, node);
    }
}
