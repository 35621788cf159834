// The rule-language compiler: Judge statements to postfix code, and the
// element statements (Item, Action, Transact, AlertAction, Alert, Exclusive)
// to the build's rule lists, plus the six rule-name lists of a compile.
//
// Reads the statement tokens handed in by the reader and the option model's
// constant symbol, enumerator, dialog, control and message tables. Takes the
// process-local rule-name lock (see mdl_rules.h); the build itself is the
// caller's alone.
#include "model/mdl_rules.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "model/mdl_features.h"
#include "model/mdl_name_hash.h"
#include "option/option.h"

namespace {

// ---------------------------------------------------------------- rule-name lists

struct RuleName {
    RuleName* next;
    char* name;
    int32_t number;
    uint32_t hash;  // MdlNameHash::Hash of the name
};

// Each list has an open-addressed index of its entries by name (a power of
// two of slots, at most half of them used; null = empty), so a lookup costs
// one hash and, on a hit, one compare. A name registered twice keeps its
// first entry in the index, as a walk of the list in order finds it.
struct RuleNameIndex {
    RuleName** slots;  // HeapAlloc block of `size` slots, or null
    uint32_t size;
    uint32_t used;
};

struct RuleNameLists {
    RuleName* head[RULE_NAMES_COUNT];
    RuleName* tail[RULE_NAMES_COUNT];
    RuleNameIndex index[RULE_NAMES_COUNT];
};

RuleNameLists g_ruleNames;            // guarded by rule_name_lock()
thread_local bool t_compileHeld = false;  // this thread holds the lock from Begin to End

std::recursive_mutex& rule_name_lock() {
    static std::recursive_mutex lock;
    return lock;
}

// Frees every entry of the six lists; the caller holds the lock.
void clear_rule_names() {
    for (int list = 0; list < RULE_NAMES_COUNT; ++list) {
        RuleName* entry = g_ruleNames.head[list];
        while (entry != nullptr) {
            RuleName* next = entry->next;
            MdlBuildFree(entry->name);
            MdlBuildFree(entry);
            entry = next;
        }
        g_ruleNames.head[list] = nullptr;
        g_ruleNames.tail[list] = nullptr;
        if (g_ruleNames.index[list].slots != nullptr) HeapFree(GetProcessHeap(), 0, g_ruleNames.index[list].slots);
        g_ruleNames.index[list] = RuleNameIndex{};
    }
}

// The index slot of name (len bytes, hash h) in a list: its entry's, or the
// empty slot where it would go. The index has at least one empty slot.
RuleName** index_slot(const RuleNameIndex& index, const char* name, size_t len, uint32_t h) {
    const uint32_t mask = index.size - 1;
    for (uint32_t slot = h & mask;; slot = (slot + 1) & mask) {
        RuleName** entry = &index.slots[slot];
        if (*entry == nullptr ||
            ((*entry)->hash == h && std::strncmp((*entry)->name, name, len) == 0 && (*entry)->name[len] == '\0'))
            return entry;
    }
}

// Adds an entry to its list's index (the caller holds the lock); false when
// the index cannot grow.
bool index_rule_name(RuleNameIndex& index, RuleName* entry) {
    if ((index.used + 1) * 2 > index.size) {
        const uint32_t size = index.size == 0 ? 64 : index.size * 2;
        auto* slots = static_cast<RuleName**>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size * sizeof(RuleName*)));
        if (slots == nullptr) return false;
        RuleNameIndex grown{slots, size, index.used};
        for (uint32_t i = 0; i < index.size; ++i) {
            RuleName* kept = index.slots[i];
            if (kept != nullptr) *index_slot(grown, kept->name, std::strlen(kept->name), kept->hash) = kept;
        }
        if (index.slots != nullptr) HeapFree(GetProcessHeap(), 0, index.slots);
        index = grown;
    }
    RuleName** slot = index_slot(index, entry->name, std::strlen(entry->name), entry->hash);
    if (*slot == nullptr) {
        *slot = entry;
        ++index.used;
    }
    return true;
}

// ---------------------------------------------------------------- alert words

// MB_ICON* values; unknown: 0xFFFF.
const DescKeyword kIconWords[] = {
    {"MB_ICONEXCLAMATION", 0x30},
    {"MB_ICONINFORMATION", 0x40},
    {"MB_ICONQUESTION", 0x20},
    {"MB_ICONSTOP", 0x10},
    {nullptr, ALERT_WORD_UNKNOWN},
};

// MB_* button sets; unknown: 0xFFFF.
const DescKeyword kButtonWords[] = {
    {"MB_ABORTRETRYIGNORE", 2},
    {"MB_OK", 0},
    {"MB_OKCANCEL", 1},
    {"MB_RETRYCANCEL", 5},
    {"MB_YESNO", 4},
    {"MB_YESNOCANCEL", 3},
    {nullptr, ALERT_WORD_UNKNOWN},
};

// When the alert is shown; unknown: 0xFFFF.
const DescKeyword kTimingWords[] = {
    {"AlertAtOnce", 0},
    {"AlertProperty", 1},
    {"AlertOkApply", 2},
    {"AlertDialog", 3},
    {nullptr, ALERT_WORD_UNKNOWN},
};

// Button symbols of an AlertAction key: the message-box answer they stand for.
const DescKeyword kAnswerWords[] = {
    {"IDOKBUTTON", ALERT_ANSWER_OK},
    {"IDCANCELBUTTON", ALERT_ANSWER_CANCEL},
    {"IDABORTBUTTON", ALERT_ANSWER_ABORT},
    {"IDRETRYBUTTON", ALERT_ANSWER_RETRY},
    {"IDIGNOREBUTTON", ALERT_ANSWER_IGNORE},
    {"IDYESBUTTON", ALERT_ANSWER_YES},
    {"IDNOBUTTON", ALERT_ANSWER_NO},
    {"IDCLOSEBUTTON", ALERT_ANSWER_CLOSE},
    {"IDHELPBUTTON", ALERT_ANSWER_HELP},
    {nullptr, ALERT_ANSWER_NONE},
};

// Operator words (whole-run, exact comparison).
const DescKeyword kOperatorWords[] = {
    {"==", RULE_OP_EQ}, {"!=", RULE_OP_NE}, {"&&", RULE_OP_AND}, {"||", RULE_OP_OR}, {"!", RULE_OP_NOT},
    {">", RULE_OP_GT},  {"<", RULE_OP_LT},  {">=", RULE_OP_GE},  {"<=", RULE_OP_LE}, {nullptr, RULE_OP_NONE},
};

// Object-reference prefixes, compared in this order for their own length
// ("AlertAction" before "Alert").
struct RefPrefix {
    const char* prefix;
    int32_t kind;
};
const RefPrefix kRefPrefixes[] = {
    {"Judge", RULE_REF_JUDGE},   {"Item", RULE_REF_ITEM},
    {"Action", RULE_REF_ACTION}, {"Transact", RULE_REF_TRANSACT},
    {"AlertAction", RULE_REF_ALERT_ACTION}, {"Alert", RULE_REF_ALERT},
    {"NULL", RULE_REF_NULL},
};

// The name list of a reference kind, -1 for none.
int names_of_ref_kind(int32_t refKind) {
    switch (refKind) {
    case RULE_REF_JUDGE: return RULE_NAMES_JUDGE;
    case RULE_REF_ITEM: return RULE_NAMES_ITEM;
    case RULE_REF_ACTION: return RULE_NAMES_ACTION;
    case RULE_REF_TRANSACT: return RULE_NAMES_TRANSACT;
    case RULE_REF_ALERT_ACTION: return RULE_NAMES_ALERT_ACTION;
    case RULE_REF_ALERT: return RULE_NAMES_ALERT;
    default: return -1;
    }
}

bool is_operator_char(char ch) { return ch != '\0' && std::strchr("=!&|><", ch) != nullptr; }
bool is_bracket_char(char ch) { return ch != '\0' && std::strchr("(){}", ch) != nullptr; }

// ---------------------------------------------------------------- judge compile

// The code under construction.
struct CodeBuffer {
    RuleInstr* instr;
    uint32_t count;
    uint32_t capacity;
};

bool emit(CodeBuffer* code, uint16_t kind, uint16_t operand) {
    if (code->count == code->capacity) {
        if (code->capacity >= MDL_JUDGE_MAX_INSTRS) return false;
        uint32_t grown = code->capacity == 0 ? 16 : code->capacity * 2;
        if (grown > MDL_JUDGE_MAX_INSTRS) grown = MDL_JUDGE_MAX_INSTRS;
        auto* block = static_cast<RuleInstr*>(MdlBuildAlloc(grown * sizeof(RuleInstr)));
        if (block == nullptr) return false;
        if (code->count != 0) std::memcpy(block, code->instr, code->count * sizeof(RuleInstr));
        MdlBuildFree(code->instr);
        code->instr = block;
        code->capacity = grown;
    }
    code->instr[code->count++] = RuleInstr{kind, operand};
    return true;
}

bool emit_pending(CodeBuffer* code, uint16_t* pending) {
    if (*pending == RULE_OP_NONE) return true;
    uint16_t op = *pending;
    *pending = RULE_OP_NONE;
    return emit(code, RULE_INSTR_OPERATOR, op);
}

// Why a judge cannot be compiled as written: the first reason met, kept for
// the compile's report (empty while none is known).
struct JudgeFault {
    char text[MDL_STATEMENT_NOTE_CCH];
};

void note_fault(JudgeFault* fault, const char* format, ...) {
    if (fault == nullptr || fault->text[0] != '\0') return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(fault->text, sizeof fault->text, format, args);
    va_end(args);
}

// A token of the value as the report quotes it: at most 40 characters.
std::string quoted_token(const char* token) {
    std::string text(token != nullptr ? token : "");
    if (text.size() > 40) text = text.substr(0, 37) + "...";
    return "\"" + text + "\"";
}

// Emits the operand a name stands for: an item, an enumerator constant or an
// earlier judge's code (without its end instruction).
bool emit_name(const ModelBuild* build, CodeBuffer* code, const char* name, JudgeFault* fault) {
    const SymbolEntry* symbol = OptFindSymbolByName(name);
    bool emitted = false;
    if (symbol != nullptr && symbol->itemId != 0) {
        emitted = emit(code, RULE_INSTR_ITEM, symbol->itemId);
    } else if (const EnumeratorEntry* enumerator = OptFindEnumeratorByName(name); enumerator != nullptr) {
        emitted = emit(code, RULE_INSTR_CONST, static_cast<uint16_t>(enumerator->value));
    } else {
        const JudgeRule* judge = MdlFindJudgeByName(build, name);
        if (judge == nullptr || judge->code == nullptr || judge->cbCode < static_cast<int32_t>(sizeof(RuleInstr))) {
            note_fault(fault, "unknown name %s (no option item, choice or earlier judge)", quoted_token(name).c_str());
            return false;
        }
        uint32_t body = static_cast<uint32_t>(judge->cbCode) / sizeof(RuleInstr) - 1;
        emitted = true;
        for (uint32_t i = 0; i < body && emitted; ++i) emitted = emit(code, judge->code[i].kind, judge->code[i].operand);
    }
    if (!emitted) note_fault(fault, "the code grows past %u instructions or memory ran out", MDL_JUDGE_MAX_INSTRS);
    return emitted;
}

enum class SeqEnd { Fail, Group, Top };

// The state of one judge compile.
struct JudgeCompile {
    const ModelBuild* build;
    TokenBuffer* value;
    char* token;           // the token just read (room for the whole value)
    size_t cchToken;
    CodeBuffer code;
    JudgeFault* fault;     // may be null
    bool endsOnOperator;   // the top-level expression ended right after an operator word
    char lastOperator[8];  // that operator word
    bool textIgnored;      // text after the expression's end was not compiled
};

// One expression or group: operands and operators up to ')' (in a group) or
// up to a brace, any other character or the end of the text (at the top).
// '!' may stand only at the start of an expression or group, or after
// another operand-free '!': directly after a two-operand operator it would
// take that operator's place as the first to be emitted.
SeqEnd compile_sequence(JudgeCompile* jc, uint32_t depth) {
    uint16_t pending = RULE_OP_NONE;
    bool afterOperator = false;  // the last token was an operator word
    for (;;) {
        int kind = MdlScanRuleToken(jc->value, jc->token, jc->cchToken);
        const char* token = jc->token;
        switch (kind) {
        case RULE_TOKEN_NAME:
            if (!emit_name(jc->build, &jc->code, token, jc->fault) || !emit_pending(&jc->code, &pending))
                return SeqEnd::Fail;
            afterOperator = false;
            break;
        case RULE_TOKEN_NUMBER:
            if (!emit(&jc->code, RULE_INSTR_CONST, static_cast<uint16_t>(MdlParseLooseNumber(token))) ||
                !emit_pending(&jc->code, &pending)) {
                note_fault(jc->fault, "the code grows past %u instructions or memory ran out", MDL_JUDGE_MAX_INSTRS);
                return SeqEnd::Fail;
            }
            afterOperator = false;
            break;
        case RULE_TOKEN_OPERATOR: {
            const uint16_t op = MdlLookupOperator(token);
            if (op == RULE_OP_NONE) {
                note_fault(jc->fault, "%s is no operator (operators: == != && || ! > < >= <=)",
                           quoted_token(token).c_str());
                return SeqEnd::Fail;
            }
            if (op == RULE_OP_NOT && afterOperator && pending != RULE_OP_NONE && pending != RULE_OP_NOT) {
                note_fault(jc->fault,
                           "\"!\" after the operator \"%s\": \"!\" stands only at the start of an expression or of a "
                           "parenthesised group, as in A %s ( ! B )",
                           jc->lastOperator, jc->lastOperator);
                return SeqEnd::Fail;
            }
            if (!emit_pending(&jc->code, &pending)) {
                note_fault(jc->fault, "the code grows past %u instructions or memory ran out", MDL_JUDGE_MAX_INSTRS);
                return SeqEnd::Fail;
            }
            pending = op;
            afterOperator = true;
            std::snprintf(jc->lastOperator, sizeof jc->lastOperator, "%s", token);
            break;
        }
        case RULE_TOKEN_BRACKET:
            if (token[0] == '(') {
                if (depth >= MDL_JUDGE_MAX_NESTING) {
                    note_fault(jc->fault, "parentheses nest deeper than %u", MDL_JUDGE_MAX_NESTING);
                    return SeqEnd::Fail;
                }
                if (compile_sequence(jc, depth + 1) != SeqEnd::Group) return SeqEnd::Fail;
                afterOperator = false;
                break;  // the pending operator stays pending
            }
            if (token[0] == ')') {
                // A ')' outside any group would leave a code without its end.
                if (depth == 0) {
                    note_fault(jc->fault, "\")\" without its \"(\"");
                    return SeqEnd::Fail;
                }
                if (!emit_pending(&jc->code, &pending)) {
                    note_fault(jc->fault, "the code grows past %u instructions or memory ran out",
                               MDL_JUDGE_MAX_INSTRS);
                    return SeqEnd::Fail;
                }
                return SeqEnd::Group;
            }
            [[fallthrough]];  // '{' or '}'
        default:
            // A group that ends without ')' fails rather than searching on.
            if (depth != 0) {
                if (token[0] == '\0')
                    note_fault(jc->fault, "\"(\" without its \")\"");
                else
                    note_fault(jc->fault, "a parenthesised group ends at %s before its \")\"",
                               quoted_token(token).c_str());
                return SeqEnd::Fail;
            }
            jc->endsOnOperator = afterOperator;
            jc->textIgnored = token[0] != '\0';
            if (!emit_pending(&jc->code, &pending) || !emit(&jc->code, RULE_INSTR_OPERATOR, RULE_OP_END)) {
                note_fault(jc->fault, "the code grows past %u instructions or memory ran out", MDL_JUDGE_MAX_INSTRS);
                return SeqEnd::Fail;
            }
            return SeqEnd::Top;
        }
    }
}

// Compiles from the cursor; answers the code and its instruction count. On
// failure the first reason met goes to *fault (when given); *result (when
// given) gets the compile's state: whether the expression ended right after
// an operator word, and whether text after its end was left uncompiled.
JudgeCode* compile_judge(const ModelBuild* build, TokenBuffer* value, uint32_t* count, JudgeFault* fault = nullptr,
                         JudgeCompile* result = nullptr) {
    *count = 0;
    if (value == nullptr) return nullptr;
    // Room for the longest token the value can hold.
    char small[256];
    size_t cchToken = static_cast<size_t>(value->length) + 1;
    char* token = cchToken <= sizeof small ? small : static_cast<char*>(MdlBuildAlloc(cchToken));
    if (token == nullptr) {
        note_fault(fault, "no memory");
        return nullptr;
    }
    JudgeCompile jc{build, value, token, cchToken, CodeBuffer{nullptr, 0, 0}, fault, false, {}, false};
    SeqEnd end = compile_sequence(&jc, 0);
    if (token != small) MdlBuildFree(token);
    jc.token = nullptr;
    if (result != nullptr) *result = jc;
    if (end != SeqEnd::Top) {
        MdlBuildFree(jc.code.instr);
        return nullptr;
    }
    *count = jc.code.count;
    return jc.code.instr;
}

// Why a compiled code fails validation, for the report.
void note_invalid_code(JudgeFault* fault, const JudgeCompile& jc, const JudgeCode* code, uint32_t count) {
    if (count <= 1) {
        note_fault(fault, "no expression to evaluate");
        return;
    }
    if (jc.endsOnOperator) {
        note_fault(fault,
                   "the expression ends after the operator \"%s\" (a judge goes on to the next line only inside "
                   "parentheses)",
                   jc.lastOperator);
        return;
    }
    uint32_t values = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const RuleInstr& in = code[i];
        if (in.kind == RULE_INSTR_ITEM || in.kind == RULE_INSTR_CONST) {
            if (++values >= MDL_JUDGE_MAX_VALUES) {
                note_fault(fault, "more than %u operands wait for their operators", MDL_JUDGE_MAX_VALUES - 1);
                return;
            }
        } else if (in.operand == RULE_OP_NOT) {
            if (values < 1) break;
        } else if (in.operand != RULE_OP_END) {
            if (values < 2) break;
            --values;
        } else if (values > 1) {
            note_fault(fault, "operands without an operator between them");
            return;
        }
    }
    note_fault(fault, "an operator without its operands");
}

// ---------------------------------------------------------------- element statements

// How an element word becomes a field of its entry.
enum class Field {
    EnumValue16,   // enumerator value (unknown: 0)
    Ref64,         // object reference of the form's refKind
    Symbol16,      // QPD symbol number (unknown: 0)
    Message16,     // message symbol number (unknown: 0)
    Icon16,        // MB_ICON* word (unknown: 0xFFFF)
    Buttons16,     // MB_* button word (unknown: 0xFFFF)
    Timing16,      // Alert* timing word (unknown: 0xFFFF)
    Answer16,      // button symbol: message-box answer 1..9 (unknown: 0)
    Dialog16,      // dialog id of a QPD_IDD_ name (unknown: 0)
    Control16,     // control id of a control's symbol name (unknown: 0)
    ActionTarget,  // dialog id and kind 1, or item id and kind 0 (target and kind at offset, offset + 2)
    ActionValue,   // digits, "Default" or an enumerator, as i32
};

struct FieldLayout {
    Field how;
    uint16_t offset;   // byte offset in the entry
    int32_t refKind;   // Ref64: the expected reference kind
};

// One element statement: name list of its head, entry size, group layout.
struct ElementForm {
    const char* name;          // statement keyword
    int names;                 // name list of the head; -1: no head (Exclusive)
    size_t cbEntry;
    uint32_t groupSize;
    FieldLayout fields[8];
};

const ElementForm kItemForm = {
    "Item", RULE_NAMES_ITEM, sizeof(ChoiceRule), 4,
    {{Field::EnumValue16, offsetof(ChoiceRule, choiceValue), 0},
     {Field::Ref64, offsetof(ChoiceRule, excludeJudge), RULE_REF_JUDGE},
     {Field::Ref64, offsetof(ChoiceRule, greyJudge), RULE_REF_JUDGE},
     {Field::Ref64, offsetof(ChoiceRule, thirdJudge), RULE_REF_JUDGE}},
};
const ElementForm kActionForm = {
    "Action", RULE_NAMES_ACTION, sizeof(ActionEntry), 2,
    {{Field::ActionTarget, offsetof(ActionEntry, target), 0},
     {Field::ActionValue, offsetof(ActionEntry, value), 0}},
};
const ElementForm kTransactForm = {
    "Transact", RULE_NAMES_TRANSACT, sizeof(TransactRule), 2,
    {{Field::Ref64, offsetof(TransactRule, judge), RULE_REF_JUDGE},
     {Field::Ref64, offsetof(TransactRule, actionSet), RULE_REF_ACTION}},
};
const ElementForm kAlertActionForm = {
    "AlertAction", RULE_NAMES_ALERT_ACTION, sizeof(AlertActionEntry), 4,
    {{Field::Answer16, offsetof(AlertActionEntry, answerKey), 0},
     {Field::Ref64, offsetof(AlertActionEntry, transactSet), RULE_REF_TRANSACT},
     {Field::Dialog16, offsetof(AlertActionEntry, dialogId), 0},
     {Field::Control16, offsetof(AlertActionEntry, controlId), 0}},
};
const ElementForm kAlertForm = {
    "Alert", RULE_NAMES_ALERT, sizeof(AlertRule), 6,
    {{Field::Ref64, offsetof(AlertRule, judge), RULE_REF_JUDGE},
     {Field::Message16, offsetof(AlertRule, messageSymbol), 0},
     {Field::Icon16, offsetof(AlertRule, icon), 0},
     {Field::Buttons16, offsetof(AlertRule, buttons), 0},
     {Field::Timing16, offsetof(AlertRule, timing), 0},
     {Field::Ref64, offsetof(AlertRule, alertActionSet), RULE_REF_ALERT_ACTION}},
};
const ElementForm kExclusiveForm = {
    "Exclusive", -1, sizeof(FeatureRules), 8,
    {{Field::Symbol16, offsetof(FeatureRules, featureSymbol), 0},
     {Field::Ref64, offsetof(FeatureRules, excludeJudge), RULE_REF_JUDGE},
     {Field::Ref64, offsetof(FeatureRules, greyJudge), RULE_REF_JUDGE},
     {Field::Ref64, offsetof(FeatureRules, itemSet), RULE_REF_ITEM},
     {Field::Ref64, offsetof(FeatureRules, alertSet), RULE_REF_ALERT},
     {Field::Ref64, offsetof(FeatureRules, transactSet), RULE_REF_TRANSACT},
     {Field::Ref64, offsetof(FeatureRules, secondTransactSet), RULE_REF_TRANSACT},
     {Field::Ref64, offsetof(FeatureRules, thirdJudge), RULE_REF_JUDGE}},
};

// Entries are handled generically through their first field, the next link.
void* entry_next(const void* entry) {
    void* next;
    std::memcpy(&next, entry, sizeof(next));
    return next;
}
void set_entry_next(void* entry, void* next) { std::memcpy(entry, &next, sizeof(next)); }

void free_entries(void* entry) {
    while (entry != nullptr) {
        void* next = entry_next(entry);
        MdlBuildFree(entry);
        entry = next;
    }
}

void put16(void* entry, uint16_t offset, uint16_t value) {
    std::memcpy(static_cast<uint8_t*>(entry) + offset, &value, sizeof(value));
}

bool all_digits(const char* word) { return word[0] != '\0' && MdlIsAllDigits(word) != 0; }

// The node of a feature id: its slot, else the first node of the list with
// that id (a base node before any variant).
const ModelNode* node_of_feature(const ModelBuild* build, uint16_t featureId) {
    if (build == nullptr || build->header == nullptr || featureId == 0) return nullptr;
    int slot = MdlFeatureSlotIndex(featureId);
    if (slot >= 0 && build->header->slots[slot] != nullptr) return build->header->slots[slot];
    const ModelNode* found = nullptr;
    for (const ModelNode* node = build->header->nodeList; node != nullptr; node = node->next) {
        if (node->featureId != featureId) continue;
        if (node->variant == 0) return node;
        if (found == nullptr) found = node;
    }
    return found;
}

// The default value of a feature as compiled so far, as the model's default
// query answers it: by the low byte of the type, the value of the choice at
// the default position, the Boolean flag, the numeric default or the string
// default; 0 for PickMany, other types, unknown features and missing data.
int32_t feature_default(const ModelBuild* build, uint16_t featureId) {
    const ModelNode* node = node_of_feature(build, featureId);
    if (node == nullptr || node->values == nullptr) return 0;
    // Value data is read only in the shape its type word gives it: any word
    // with bit 0 keeps a list headed by ChoiceRecords, the single types
    // Boolean, Numeric and String their own record.
    uint16_t base = MdlBaseFeatureType(node->type);
    switch (node->type & 0xFF) {
    case MDL_TYPE_PICKONE: {
        // In its own open block a Default statement's value is not yet a position.
        if (node == build->openNode && build->openDefaultGiven) return node->defaultChoice;
        uint32_t position = 0;
        for (auto* choice = static_cast<const ChoiceRecord*>(node->values); choice != nullptr;
             choice = choice->next, ++position)
            if (position == node->defaultChoice) return choice->value;
        return 0;
    }
    case MDL_TYPE_BOOLEAN:
        return base == MDL_TYPE_BOOLEAN
                   ? static_cast<int32_t>(static_cast<const BooleanTexts*>(node->values)->defaultValue)
                   : 0;
    case MDL_TYPE_NUMERIC:
        return base == MDL_TYPE_NUMERIC ? static_cast<const NumericRange*>(node->values)->defaultValue : 0;
    case MDL_TYPE_STRING:
        return base == MDL_TYPE_STRING ? static_cast<const StringSpec*>(node->values)->defaultValue : 0;
    default:
        return 0;
    }
}

void set_field(const ModelBuild* build, void* entry, const FieldLayout& field, const char* word) {
    uint8_t* bytes = static_cast<uint8_t*>(entry);
    switch (field.how) {
    case Field::EnumValue16: {
        const EnumeratorEntry* e = OptFindEnumeratorByName(word);
        put16(entry, field.offset, e != nullptr ? static_cast<uint16_t>(e->value) : 0);
        break;
    }
    case Field::Ref64: {
        uint64_t number = MdlResolveObjectRef(word, field.refKind);
        std::memcpy(bytes + field.offset, &number, sizeof(number));
        break;
    }
    case Field::Symbol16: {
        const SymbolEntry* s = OptFindSymbolByName(word);
        put16(entry, field.offset, s != nullptr ? s->symbol : 0);
        break;
    }
    case Field::Message16: {
        const MessageEntry* m = OptFindMessageByName(nullptr, word);
        put16(entry, field.offset, m != nullptr ? m->symbol : 0);
        break;
    }
    case Field::Icon16: put16(entry, field.offset, static_cast<uint16_t>(MdlLookupKeyword(kIconWords, word))); break;
    case Field::Buttons16: put16(entry, field.offset, static_cast<uint16_t>(MdlLookupKeyword(kButtonWords, word))); break;
    case Field::Timing16: put16(entry, field.offset, static_cast<uint16_t>(MdlLookupKeyword(kTimingWords, word))); break;
    case Field::Answer16: put16(entry, field.offset, static_cast<uint16_t>(MdlLookupKeyword(kAnswerWords, word))); break;
    case Field::Dialog16: {
        const DialogRecord* d = OptFindDialogByName(nullptr, word);
        put16(entry, field.offset, d != nullptr ? d->templateId : 0);
        break;
    }
    case Field::Control16: {
        const ControlRecord* c = OptFindControlBySymbolName(nullptr, nullptr, word);
        put16(entry, field.offset, c != nullptr ? c->controlId : 0);
        break;
    }
    case Field::ActionTarget: {
        const DialogRecord* d = OptFindDialogByName(nullptr, word);
        const SymbolEntry* s = d == nullptr ? OptFindSymbolByName(word) : nullptr;
        uint16_t target = d != nullptr ? d->templateId : s != nullptr ? s->itemId : 0;
        uint16_t kind = d != nullptr ? ACTION_TARGET_DIALOG : ACTION_TARGET_ITEM;
        put16(entry, field.offset, target);
        put16(entry, static_cast<uint16_t>(field.offset + 2), kind);
        break;
    }
    case Field::ActionValue: {
        int32_t value = 0;
        if (all_digits(word)) {
            value = MdlParseInt(word, nullptr);
        } else if (std::strcmp(word, "Default") == 0) {
            const auto* action = static_cast<const ActionEntry*>(entry);
            if (action->targetKind == ACTION_TARGET_ITEM) value = feature_default(build, action->target);
        } else {
            const EnumeratorEntry* e = OptFindEnumeratorByName(word);
            value = e != nullptr ? static_cast<int32_t>(e->value) : 0;
        }
        std::memcpy(bytes + field.offset, &value, sizeof(value));
        break;
    }
    }
}

// Reads "{ elements }" from the value's start into a new entry list. Answers
// 1 with *first (null for an empty list) and *count, or 0 (no opening brace,
// the text ends before the braces close, no memory; nothing left allocated).
int read_elements(const ModelBuild* build, TokenBuffer* value, const ElementForm& form, void** first,
                  uint32_t* count) {
    *first = nullptr;
    *count = 0;
    if (value == nullptr) return 0;
    value->cursor = 0;
    char small[256];
    size_t cchToken = static_cast<size_t>(value->length) + 1;
    char* token = cchToken <= sizeof small ? small : static_cast<char*>(MdlBuildAlloc(cchToken));
    if (token == nullptr) return 0;
    void* head = nullptr;
    void* tail = nullptr;
    uint32_t entries = 0;
    uint32_t index = 0;  // element position in the current group
    int32_t depth = 0;
    int ok = 0;
    for (;;) {
        int kind = MdlScanRuleToken(value, token, cchToken);
        if (kind == RULE_TOKEN_OTHER && token[0] == '\0') break;  // end of text: the list is not closed
        if (kind == RULE_TOKEN_BRACKET && token[0] == '{') {
            ++depth;
            continue;
        }
        if (depth == 0) break;  // the value must open with a brace
        if (kind == RULE_TOKEN_BRACKET && token[0] == '}') {
            if (--depth == 0) {
                ok = 1;
                break;
            }
            continue;
        }
        if (index == 0) {
            void* entry = MdlBuildAlloc(form.cbEntry);
            if (entry == nullptr) break;
            if (tail == nullptr) head = entry;
            else set_entry_next(tail, entry);
            tail = entry;
            ++entries;
        }
        set_field(build, tail, form.fields[index], token);
        index = (index + 1) % form.groupSize;
    }
    if (token != small) MdlBuildFree(token);
    if (!ok) {
        free_entries(head);
        return 0;
    }
    *first = head;
    *count = entries;
    return 1;
}

RuleSet** set_list_of(ModelBuild* build, const ElementForm& form) {
    if (&form == &kItemForm) return &build->itemSets;
    if (&form == &kActionForm) return &build->actionSets;
    if (&form == &kTransactForm) return &build->transactSets;
    if (&form == &kAlertActionForm) return &build->alertActionSets;
    return &build->alertSets;
}

// *<Kind> <n>[=<name>]: { elements }
int numbered_element_statement(ModelBuild* build, StatementTokens* tokens, const ElementForm& form) {
    const char* option = build != nullptr && tokens != nullptr ? MdlTokenText(&tokens->option) : nullptr;
    if (option == nullptr) return 0;
    int32_t number = MdlParseLooseNumber(option);
    if (number == 0) return 0;
    const char* name = MdlNameAfterEquals(option);
    if (name != nullptr && name[0] != '\0' && !MdlRegisterRuleName(name, number, form.names)) return 0;
    RuleSet** link = set_list_of(build, form);
    for (const RuleSet* earlier = *link; earlier != nullptr; earlier = earlier->next) {
        if (earlier->number != number) continue;
        // References name a set by its number: a second set of the number
        // could never be reached, so the file's first one stays the set.
        MdlNoteStatement(build, "%s %d refused: %s %d is given earlier in the file, which is the one kept", form.name,
                         number, form.name, number);
        return 0;
    }
    auto* set = static_cast<RuleSet*>(MdlBuildAlloc(sizeof(RuleSet)));
    if (set == nullptr) return 0;
    void* first = nullptr;
    if (!read_elements(build, &tokens->value, form, &first, &set->entryCount)) {
        MdlBuildFree(set);
        return 0;
    }
    set->number = number;
    // Every member of the union is a pointer to an entry list; the list the
    // set is filed in says which one is read.
    set->choices = static_cast<ChoiceRule*>(first);
    while (*link != nullptr) link = &(*link)->next;
    *link = set;
    return 1;
}

// ---------------------------------------------------------------- dump

void append_format(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append_format(std::string* out, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (n > 0) out->append(line, static_cast<size_t>(n) < sizeof(line) ? static_cast<size_t>(n) : sizeof(line) - 1);
}

const char* const kOperatorNames[] = {"?", "==", "!=", "&&", "||", "!", ">", "<", ">=", "<=", "end"};

void dump_code(std::string* out, const JudgeRule* judge) {
    uint32_t count = judge->cbCode > 0 ? static_cast<uint32_t>(judge->cbCode) / sizeof(RuleInstr) : 0;
    for (uint32_t i = 0; i < count && judge->code != nullptr; ++i) {
        const RuleInstr& in = judge->code[i];
        if (in.kind == RULE_INSTR_ITEM) append_format(out, " item:%u", in.operand);
        else if (in.kind == RULE_INSTR_CONST) append_format(out, " const:%u", in.operand);
        else if (in.kind == RULE_INSTR_OPERATOR && in.operand <= RULE_OP_END)
            append_format(out, " %s", kOperatorNames[in.operand]);
        else append_format(out, " ?%u:%u", in.kind, in.operand);
    }
}

unsigned long long ref(uint64_t word) { return static_cast<unsigned long long>(word); }

}  // namespace

// ---------------------------------------------------------------- name lists

void MdlBeginCompile(void) {
    if (!t_compileHeld) {
        rule_name_lock().lock();
        t_compileHeld = true;
    }
    clear_rule_names();
}

void MdlEndCompile(void) {
    std::lock_guard<std::recursive_mutex> guard(rule_name_lock());
    clear_rule_names();
    if (t_compileHeld) {
        t_compileHeld = false;
        rule_name_lock().unlock();
    }
}

int MdlRegisterRuleName(const char* name, int32_t number, int list) {
    if (name == nullptr || name[0] == '\0' || list < 0 || list >= RULE_NAMES_COUNT) return 0;
    auto* entry = static_cast<RuleName*>(MdlBuildAlloc(sizeof(RuleName)));
    char* copy = MdlBuildDupText(name);
    if (entry == nullptr || copy == nullptr) {
        MdlBuildFree(entry);
        MdlBuildFree(copy);
        return 0;
    }
    entry->name = copy;
    entry->number = number;
    entry->hash = MdlNameHash::Hash(copy, std::strlen(copy));
    std::lock_guard<std::recursive_mutex> guard(rule_name_lock());
    if (!index_rule_name(g_ruleNames.index[list], entry)) {
        MdlBuildFree(copy);
        MdlBuildFree(entry);
        return 0;
    }
    if (g_ruleNames.tail[list] == nullptr) g_ruleNames.head[list] = entry;
    else g_ruleNames.tail[list]->next = entry;
    g_ruleNames.tail[list] = entry;
    return 1;
}

int32_t MdlLookupRuleName(const char* name, int list) {
    if (name == nullptr || list < 0 || list >= RULE_NAMES_COUNT) return 0;
    const size_t len = std::strlen(name);
    const uint32_t h = MdlNameHash::Hash(name, len);
    std::lock_guard<std::recursive_mutex> guard(rule_name_lock());
    const RuleNameIndex& index = g_ruleNames.index[list];
    if (index.slots == nullptr) return 0;
    const RuleName* entry = *index_slot(index, name, len, h);
    return entry != nullptr ? entry->number : 0;
}

const JudgeRule* MdlFindJudge(const ModelBuild* build, int32_t number) {
    if (build == nullptr) return nullptr;
    for (const JudgeRule* judge = build->judges; judge != nullptr; judge = judge->next)
        if (judge->number == number) return judge;
    return nullptr;
}

const JudgeRule* MdlFindJudgeByName(const ModelBuild* build, const char* name) {
    int32_t number = MdlLookupRuleName(name, RULE_NAMES_JUDGE);
    return number != 0 ? MdlFindJudge(build, number) : nullptr;
}

// ---------------------------------------------------------------- tokens and references

int MdlScanRuleToken(TokenBuffer* value, char* token, size_t cchToken) {
    if (token != nullptr && cchToken > 0) token[0] = '\0';
    if (value == nullptr) return RULE_TOKEN_OTHER;
    const char* text = value->text;
    const uint32_t end = value->length;
    uint32_t pos = value->cursor <= end ? value->cursor : end;  // a cursor beyond the text stays on its end
    while (pos < end && MdlIsCharClass(text[pos], CC_BLANK | CC_EOL)) ++pos;
    value->cursor = pos;
    if (pos == end) return RULE_TOKEN_OTHER;

    auto run = [&](uint8_t classes) {
        while (pos < end && MdlIsCharClass(text[pos], classes)) ++pos;
    };
    uint32_t start = pos;
    int kind;
    char ch = text[pos];
    if (MdlIsCharClass(ch, CC_DIGIT)) {
        run(CC_DIGIT);
        kind = RULE_TOKEN_NUMBER;
        if (pos < end && MdlIsCharClass(text[pos], CC_KEYWORD)) {  // 12abc is a name
            run(CC_KEYWORD);
            kind = RULE_TOKEN_NAME;
        }
    } else if (MdlIsCharClass(ch, CC_KEYWORD)) {
        run(CC_KEYWORD);
        kind = RULE_TOKEN_NAME;
    } else if (is_bracket_char(ch)) {
        ++pos;
        kind = RULE_TOKEN_BRACKET;
    } else if (is_operator_char(ch)) {
        while (pos < end && is_operator_char(text[pos])) ++pos;
        kind = RULE_TOKEN_OPERATOR;
    } else {
        ++pos;
        kind = RULE_TOKEN_OTHER;
    }
    size_t cch = pos - start;
    if (token != nullptr && cchToken > 0) {
        size_t copy = cch < cchToken ? cch : cchToken - 1;
        std::memcpy(token, text + start, copy);
        token[copy] = '\0';
    }
    if (token == nullptr || cch >= cchToken) kind = RULE_TOKEN_OTHER;
    value->cursor = pos;
    return kind;
}

uint16_t MdlLookupOperator(const char* word) { return static_cast<uint16_t>(MdlLookupKeyword(kOperatorWords, word)); }

int32_t MdlParseObjectRef(const char* word) {
    if (word == nullptr) return 0;
    for (const RefPrefix& p : kRefPrefixes) {
        if (std::strncmp(word, p.prefix, std::strlen(p.prefix)) != 0) continue;
        if (p.kind == RULE_REF_NULL) return 0;
        return p.kind | (MdlParseLooseNumber(word) & RULE_REF_NUMBER_MASK);
    }
    return RULE_REF_NAME;
}

uint16_t MdlResolveObjectRef(const char* word, int32_t refKind) {
    int list = names_of_ref_kind(refKind);
    if (word == nullptr || list < 0) return 0;
    int32_t parsed = MdlParseObjectRef(word);
    int32_t kind = parsed & RULE_REF_KIND_MASK;
    if (kind == refKind) return static_cast<uint16_t>(parsed & RULE_REF_NUMBER_MASK);
    if (kind == RULE_REF_NAME) return static_cast<uint16_t>(MdlLookupRuleName(word, list) & RULE_REF_NUMBER_MASK);
    return 0;
}

// ---------------------------------------------------------------- judges

JudgeCode* MdlCompileJudgeExpr(const ModelBuild* build, TokenBuffer* value) {
    uint32_t count = 0;
    return compile_judge(build, value, &count);
}

int MdlValidateJudgeCode(const JudgeCode* code, uint32_t cbCode) {
    if (code == nullptr) return 0;
    uint32_t values = 0;
    uint32_t count = cbCode / sizeof(RuleInstr);
    for (uint32_t i = 0; i < count; ++i) {
        const RuleInstr& in = code[i];
        if (in.kind == RULE_INSTR_ITEM || in.kind == RULE_INSTR_CONST) {
            if (++values >= MDL_JUDGE_MAX_VALUES) return 0;
            continue;
        }
        if (in.kind != RULE_INSTR_OPERATOR) return 0;
        if (in.operand == RULE_OP_END) return values == 1 ? 1 : 0;
        if (in.operand == RULE_OP_NOT) {
            if (values < 1) return 0;
        } else if (in.operand >= RULE_OP_EQ && in.operand <= RULE_OP_LE) {
            if (values < 2) return 0;
            --values;
        } else {
            return 0;
        }
    }
    return 0;  // no end instruction
}

uint32_t MdlJudgeCodeLength(const JudgeCode* code, uint32_t cbMax) {
    if (code == nullptr) return 0;
    uint32_t count = cbMax / sizeof(RuleInstr);
    for (uint32_t i = 0; i < count; ++i)
        if (code[i].kind == RULE_INSTR_OPERATOR && code[i].operand == RULE_OP_END)
            return (i + 1) * static_cast<uint32_t>(sizeof(RuleInstr));
    return 0;
}

// *Judge <n>[=<name>]: <expression>
int MdlStmtJudge(ModelBuild* build, StatementTokens* tokens) {
    const char* option = build != nullptr && tokens != nullptr ? MdlTokenText(&tokens->option) : nullptr;
    if (option == nullptr) return 0;
    int32_t number = MdlParseLooseNumber(option);
    JudgeFault fault{};
    if (number == 0) {
        note_fault(&fault, "judge %s has no number", quoted_token(option).c_str());
        MdlNoteStatement(build, "%s", fault.text);
        return 0;
    }
    const char* name = MdlNameAfterEquals(option);
    if (name != nullptr && name[0] != '\0' && !MdlRegisterRuleName(name, number, RULE_NAMES_JUDGE)) {
        MdlNoteStatement(build, "judge %d refused: no memory", number);
        return 0;
    }
    if (tokens->continuedLine) {
        // The reader skips a line that starts with a blank: the judge would
        // lose the rest of its expression without a word.
        MdlNoteStatement(build,
                         "judge %d refused: its expression goes on to the next line outside parentheses (that "
                         "line is skipped; wrap the expression in parentheses to continue it)",
                         number);
        return 0;
    }
    tokens->value.cursor = 0;
    uint32_t count = 0;
    JudgeCompile compiled{};
    JudgeCode* code = compile_judge(build, &tokens->value, &count, &fault, &compiled);
    uint32_t cbCode = count * static_cast<uint32_t>(sizeof(RuleInstr));
    if (code != nullptr && !MdlValidateJudgeCode(code, cbCode)) note_invalid_code(&fault, compiled, code, count);
    if (code == nullptr || fault.text[0] != '\0') {
        MdlBuildFree(code);
        MdlNoteStatement(build, "judge %d refused: %s", number, fault.text[0] != '\0' ? fault.text : "no memory");
        return 0;
    }
    auto* judge = static_cast<JudgeRule*>(MdlBuildAlloc(sizeof(JudgeRule)));
    if (judge == nullptr) {
        MdlBuildFree(code);
        MdlNoteStatement(build, "judge %d refused: no memory", number);
        return 0;
    }
    judge->number = number;
    judge->cbCode = static_cast<int32_t>(cbCode);
    judge->code = code;
    const bool givenEarlier = MdlFindJudge(build, number) != nullptr;
    JudgeRule** link = &build->judges;
    while (*link != nullptr) link = &(*link)->next;
    *link = judge;
    if (givenEarlier) {
        // A number finds the first judge that has it (by reference and by
        // name alike); this one stays in the model but is never evaluated.
        MdlNoteStatement(build,
                         "judge %d is given earlier in the file: references to judge %d reach that one, never this one",
                         number, number);
    }
    if (compiled.textIgnored) {
        // The expression ends at a character of no token ('-', ',', a quote,
        // a brace); what follows it is not part of the judge.
        const TokenBuffer& value = tokens->value;
        uint32_t at = value.cursor > 0 && value.cursor <= value.length ? value.cursor - 1 : value.length;
        std::string rest(value.text + at, std::min<uint32_t>(value.length - at, 41));  // quoted_token cuts at 40
        for (char& ch : rest)
            if (MdlIsCharClass(ch, CC_EOL)) ch = ' ';
        MdlNoteStatement(build, "judge %d: the expression ends before %s, which is ignored", number,
                         quoted_token(rest.c_str()).c_str());
    }
    return 1;
}

// *Item <n>[=<name>]: { <choice> <exclude judge> <grey judge> <third judge> ... }
int MdlStmtItem(ModelBuild* build, StatementTokens* tokens) {
    return numbered_element_statement(build, tokens, kItemForm);
}

// *Action <n>[=<name>]: { <dialog or feature> <digits | Default | enumerator> ... }
int MdlStmtAction(ModelBuild* build, StatementTokens* tokens) {
    return numbered_element_statement(build, tokens, kActionForm);
}

// *Transact <n>[=<name>]: { <judge or NULL> <action set> ... }
int MdlStmtTransact(ModelBuild* build, StatementTokens* tokens) {
    return numbered_element_statement(build, tokens, kTransactForm);
}

// *AlertAction <n>[=<name>]: { <button symbol> <transact set> <QPD_IDD_ dialog> <control symbol> ... }
int MdlStmtAlertAction(ModelBuild* build, StatementTokens* tokens) {
    return numbered_element_statement(build, tokens, kAlertActionForm);
}

// *Alert <n>[=<name>]: { <judge> <message> <icon> <buttons> <timing> <alert-action set> ... }
int MdlStmtAlert(ModelBuild* build, StatementTokens* tokens) {
    return numbered_element_statement(build, tokens, kAlertForm);
}

// *Exclusive: { <feature> <exclude> <grey> <item set> <alert set> <transact set> <second transact set> <third> ... }
int MdlStmtExclusive(ModelBuild* build, StatementTokens* tokens) {
    if (build == nullptr || tokens == nullptr) return 0;
    void* first = nullptr;
    uint32_t count = 0;
    if (!read_elements(build, &tokens->value, kExclusiveForm, &first, &count)) return 0;
    FeatureRules** link = &build->featureRules;
    while (*link != nullptr) link = &(*link)->next;
    *link = static_cast<FeatureRules*>(first);
    return 1;
}

// ---------------------------------------------------------------- sizes, free, dump

namespace {
size_t list_bytes(const RuleSet* sets, size_t cbEntry) {
    size_t total = 0;
    for (; sets != nullptr; sets = sets->next) total += static_cast<size_t>(sets->entryCount) * cbEntry;
    return total;
}

void free_sets(RuleSet** sets) {
    RuleSet* set = *sets;
    while (set != nullptr) {
        RuleSet* next = set->next;
        free_entries(set->choices);
        MdlBuildFree(set);
        set = next;
    }
    *sets = nullptr;
}
}  // namespace

size_t MdlChoiceRuleListBytes(const RuleSet* sets) { return list_bytes(sets, sizeof(ChoiceRule)); }
size_t MdlActionListBytes(const RuleSet* sets) { return list_bytes(sets, sizeof(ActionEntry)); }
size_t MdlAlertListBytes(const RuleSet* sets) { return list_bytes(sets, sizeof(AlertRule)); }
static_assert(sizeof(ActionEntry) == sizeof(TransactRule) && sizeof(AlertRule) == sizeof(AlertActionEntry));

void MdlFreeRuleLists(ModelBuild* build) {
    if (build == nullptr) return;
    JudgeRule* judge = build->judges;
    while (judge != nullptr) {
        JudgeRule* next = judge->next;
        MdlBuildFree(judge->code);
        MdlBuildFree(judge);
        judge = next;
    }
    build->judges = nullptr;
    free_sets(&build->itemSets);
    free_sets(&build->actionSets);
    free_sets(&build->transactSets);
    free_sets(&build->alertActionSets);
    free_sets(&build->alertSets);
    free_entries(build->featureRules);
    build->featureRules = nullptr;
}

void MdlDumpRules(const ModelBuild* build, std::string* out) {
    if (build == nullptr || out == nullptr) return;
    for (const JudgeRule* j = build->judges; j != nullptr; j = j->next) {
        append_format(out, "judge %d (%d bytes):", j->number, j->cbCode);
        dump_code(out, j);
        out->append("\n");
    }
    for (const RuleSet* s = build->itemSets; s != nullptr; s = s->next) {
        append_format(out, "item %d (%u entries)\n", s->number, s->entryCount);
        for (const ChoiceRule* e = s->choices; e != nullptr; e = e->next)
            append_format(out, "  choice %u exclude %llu grey %llu third %llu\n", e->choiceValue, ref(e->excludeJudge),
                          ref(e->greyJudge), ref(e->thirdJudge));
    }
    for (const RuleSet* s = build->actionSets; s != nullptr; s = s->next) {
        append_format(out, "action %d (%u entries)\n", s->number, s->entryCount);
        for (const ActionEntry* e = s->actions; e != nullptr; e = e->next)
            append_format(out, "  %s %u value %d\n", e->targetKind == ACTION_TARGET_DIALOG ? "dialog" : "item",
                          e->target, e->value);
    }
    for (const RuleSet* s = build->transactSets; s != nullptr; s = s->next) {
        append_format(out, "transact %d (%u entries)\n", s->number, s->entryCount);
        for (const TransactRule* e = s->transacts; e != nullptr; e = e->next)
            append_format(out, "  judge %llu actions %llu\n", ref(e->judge), ref(e->actionSet));
    }
    for (const RuleSet* s = build->alertActionSets; s != nullptr; s = s->next) {
        append_format(out, "alertaction %d (%u entries)\n", s->number, s->entryCount);
        for (const AlertActionEntry* e = s->alertActions; e != nullptr; e = e->next)
            append_format(out, "  answer %u transacts %llu dialog %u control %u\n", e->answerKey, ref(e->transactSet),
                          e->dialogId, e->controlId);
    }
    for (const RuleSet* s = build->alertSets; s != nullptr; s = s->next) {
        append_format(out, "alert %d (%u entries)\n", s->number, s->entryCount);
        for (const AlertRule* e = s->alerts; e != nullptr; e = e->next)
            append_format(out, "  judge %llu message %u icon 0x%X buttons 0x%X timing 0x%X alertactions %llu\n",
                          ref(e->judge), e->messageSymbol, e->icon, e->buttons, e->timing, ref(e->alertActionSet));
    }
    for (const FeatureRules* e = build->featureRules; e != nullptr; e = e->next)
        append_format(out,
                      "exclusive feature %u exclude %llu grey %llu items %llu alerts %llu transacts %llu second %llu "
                      "third %llu\n",
                      e->featureSymbol, ref(e->excludeJudge), ref(e->greyJudge), ref(e->itemSet), ref(e->alertSet),
                      ref(e->transactSet), ref(e->secondTransactSet), ref(e->thirdJudge));
}
