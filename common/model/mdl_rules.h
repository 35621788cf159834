// The rule-language compiler: records and functions (mdl_rules.cpp).
//
// Seven statements of the description file make the model's rules:
//     *Judge <n>[=<name>]: <expression>          postfix JudgeCode
//     *Item <n>[=<name>]: { ... }                ChoiceRule groups of 4
//     *Action <n>[=<name>]: { ... }              ActionEntry groups of 2
//     *Transact <n>[=<name>]: { ... }            TransactRule groups of 2
//     *AlertAction <n>[=<name>]: { ... }         AlertActionEntry groups of 4
//     *Alert <n>[=<name>]: { ... }               AlertRule groups of 6
//     *Exclusive: { ... }                        FeatureRules groups of 8
// Rule objects refer to each other by number (JudgeN, ItemN, ... or a name
// registered by an earlier statement); the image builder turns the numbers
// into references once the whole file has been read.
//
// The six rule-name lists are process-wide. They are guarded by a
// process-local lock: every list access takes it, and a compile holds it from
// MdlBeginCompile to MdlEndCompile, so compiles of two contexts on two threads
// of one process run one after the other (the settings mutex serialises
// processes). Every record here comes from MdlBuildAlloc and is owned by its
// build until MdlFreeRuleLists (or the image builder) releases it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/mdl_build.h"

// ---------------------------------------------------------------- judge code

// Instruction kinds of a JudgeCode.
enum : uint16_t {
    RULE_INSTR_ITEM = 1,       // push the value of option item `operand`
    RULE_INSTR_CONST = 2,      // push the 16-bit constant `operand`
    RULE_INSTR_OPERATOR = 3,   // operator `operand` (RULE_OP_*)
    RULE_INSTR_GROUP_END = 4,  // end of a parenthesised group; never left in a compiled code
};

// Operator codes; comparisons are unsigned 32-bit, results 1 or 0.
enum : uint16_t {
    RULE_OP_NONE = 0,  // an operator run that is no operator word
    RULE_OP_EQ = 1,    // "=="
    RULE_OP_NE = 2,    // "!="
    RULE_OP_AND = 3,   // "&&"
    RULE_OP_OR = 4,    // "||"
    RULE_OP_NOT = 5,   // "!": one operand
    RULE_OP_GT = 6,    // ">"
    RULE_OP_LT = 7,    // "<"
    RULE_OP_GE = 8,    // ">="
    RULE_OP_LE = 9,    // "<="
    RULE_OP_END = 10,  // no word: ends the code, the result is the single value left
};

// One instruction (offset: size): kind 0: 2, operand 2: 2.
struct RuleInstr {
    uint16_t kind;
    uint16_t operand;
};
static_assert(sizeof(RuleInstr) == 4 && offsetof(RuleInstr, operand) == 2);

// A JudgeCode is an array of RuleInstr ending with {RULE_INSTR_OPERATOR, RULE_OP_END}.
typedef RuleInstr JudgeCode;

enum : uint32_t {
    MDL_JUDGE_MAX_VALUES = 128,      // a code whose value count reaches this is refused
    MDL_JUDGE_MAX_NESTING = 128,     // parenthesised groups deeper than this refuse the judge
    MDL_JUDGE_MAX_INSTRS = 16384,    // a code longer than this (embedded judges included) is refused
};

// ---------------------------------------------------------------- rule-name lists and references

// The six rule-name lists, in this order.
enum : int {
    RULE_NAMES_JUDGE = 0,
    RULE_NAMES_ITEM = 1,
    RULE_NAMES_ACTION = 2,
    RULE_NAMES_TRANSACT = 3,
    RULE_NAMES_ALERT_ACTION = 4,
    RULE_NAMES_ALERT = 5,
    RULE_NAMES_COUNT = 6,
};

// Kind values of an object reference (MdlParseObjectRef); the low 16 bits
// hold the number.
enum : int32_t {
    RULE_REF_NULL = 0,                // "NULL", or a prefix with number 0
    RULE_REF_JUDGE = 0x10000,         // "Judge<n>"
    RULE_REF_ITEM = 0x20000,          // "Item<n>"
    RULE_REF_ACTION = 0x30000,        // "Action<n>"
    RULE_REF_TRANSACT = 0x40000,      // "Transact<n>"
    RULE_REF_ALERT = 0x50000,         // "Alert<n>"
    RULE_REF_ALERT_ACTION = 0x60000,  // "AlertAction<n>"
    RULE_REF_NAME = 0x70000,          // any other word: a registered name
    RULE_REF_KIND_MASK = 0x7FFF0000,
    RULE_REF_NUMBER_MASK = 0xFFFF,
};

// Token kinds of MdlScanRuleToken.
enum : int {
    RULE_TOKEN_OTHER = 0,     // any other single character, or the end of the text (empty token)
    RULE_TOKEN_NAME = 1,      // run of CC_KEYWORD characters (12abc is a name)
    RULE_TOKEN_NUMBER = 2,    // digit run ended by a non-keyword character
    RULE_TOKEN_OPERATOR = 3,  // run of = ! & | > <
    RULE_TOKEN_BRACKET = 4,   // one of ( ) { }
};

// ---------------------------------------------------------------- rule records
//
// The entry records have the model image's layout:
// reference fields are 64 bits wide and hold the referenced object's number
// (low 16 bits, 0 = none) until the image builder replaces them; reserved
// bytes are zero. Each begins with its next link.

// One Judge statement (build's judge list).
struct JudgeRule {
    JudgeRule* next;
    int32_t number;      // judge number (never 0)
    int32_t cbCode;      // bytes of code, end instruction included
    JudgeCode* code;     // MdlBuildAlloc block
};

// An Item entry: the judges of one choice (offset: size).
struct ChoiceRule {
    ChoiceRule* next;          //  0: 8
    uint64_t excludeJudge;     //  8: 8  judge number; the choice is excluded while it holds
    uint64_t greyJudge;        // 16: 8  judge number; the choice is greyed while it holds
    uint64_t thirdJudge;       // 24: 8  judge number read only by the page engine's control states
    uint16_t choiceValue;      // 32: 2  the choice's enumerator value
    uint8_t reserved[6];       // 34: 6
};
static_assert(sizeof(ChoiceRule) == 40 && offsetof(ChoiceRule, excludeJudge) == 8 &&
              offsetof(ChoiceRule, greyJudge) == 16 && offsetof(ChoiceRule, thirdJudge) == 24 &&
              offsetof(ChoiceRule, choiceValue) == 32);

enum : uint16_t {
    ACTION_TARGET_ITEM = 0,    // target is an option item id
    ACTION_TARGET_DIALOG = 1,  // target is a dialog id: the transaction walk ends there
};

// An Action entry: one setting to apply.
struct ActionEntry {
    ActionEntry* next;         //  0: 8
    uint16_t target;           //  8: 2  option item id or dialog id (0 = unresolved)
    uint16_t targetKind;       // 10: 2  ACTION_TARGET_*
    uint32_t reserved1;        // 12: 4
    int32_t value;             // 16: 4  value to set
    uint32_t reserved2;        // 20: 4
};
static_assert(sizeof(ActionEntry) == 24 && offsetof(ActionEntry, target) == 8 &&
              offsetof(ActionEntry, targetKind) == 10 && offsetof(ActionEntry, value) == 16);

// A Transact entry: an action set guarded by a judge.
struct TransactRule {
    TransactRule* next;        //  0: 8
    uint64_t judge;            //  8: 8  judge number; 0 = always
    uint64_t actionSet;        // 16: 8  Action statement number (image: first ActionEntry)
};
static_assert(sizeof(TransactRule) == 24 && offsetof(TransactRule, judge) == 8 &&
              offsetof(TransactRule, actionSet) == 16);

// Message-box answers an AlertAction key names (IDOKBUTTON .. IDHELPBUTTON).
enum : uint16_t {
    ALERT_ANSWER_NONE = 0,  // unknown key word
    ALERT_ANSWER_OK = 1,
    ALERT_ANSWER_CANCEL = 2,
    ALERT_ANSWER_ABORT = 3,
    ALERT_ANSWER_RETRY = 4,
    ALERT_ANSWER_IGNORE = 5,
    ALERT_ANSWER_YES = 6,
    ALERT_ANSWER_NO = 7,
    ALERT_ANSWER_CLOSE = 8,
    ALERT_ANSWER_HELP = 9,
};

// An AlertAction entry: what one answer of an alert does.
struct AlertActionEntry {
    AlertActionEntry* next;    //  0: 8
    uint16_t answerKey;        //  8: 2  message-box answer 1..9 that selects the entry (ALERT_ANSWER_*)
    uint8_t reserved1[6];      // 10: 6
    uint64_t transactSet;      // 16: 8  Transact statement number (image: first TransactRule)
    uint16_t dialogId;         // 24: 2  dialog to show (0 = none)
    uint16_t controlId;        // 26: 2  control to focus (0 = none)
    uint32_t reserved2;        // 28: 4
};
static_assert(sizeof(AlertActionEntry) == 32 && offsetof(AlertActionEntry, answerKey) == 8 &&
              offsetof(AlertActionEntry, transactSet) == 16 && offsetof(AlertActionEntry, dialogId) == 24 &&
              offsetof(AlertActionEntry, controlId) == 26);

enum : uint16_t {
    ALERT_WORD_UNKNOWN = 0xFFFF,  // icon, buttons or timing word not in its table
};

// An Alert entry: a message shown while a judge holds.
struct AlertRule {
    AlertRule* next;           //  0: 8
    uint64_t judge;            //  8: 8  judge number
    uint16_t messageSymbol;    // 16: 2  symbol number of the message (0 = unknown)
    uint16_t icon;             // 18: 2  MB_ICON* value or 0xFFFF
    uint16_t buttons;          // 20: 2  MB_OK.. value or 0xFFFF
    uint16_t timing;           // 22: 2  0 at once, 1 property, 2 OK/apply, 3 dialog; or 0xFFFF
    uint64_t alertActionSet;   // 24: 8  AlertAction statement number (image: first AlertActionEntry)
};
static_assert(sizeof(AlertRule) == 32 && offsetof(AlertRule, judge) == 8 &&
              offsetof(AlertRule, messageSymbol) == 16 && offsetof(AlertRule, icon) == 18 &&
              offsetof(AlertRule, buttons) == 20 && offsetof(AlertRule, timing) == 22 &&
              offsetof(AlertRule, alertActionSet) == 24);

// An Exclusive entry: the complete rule set of one feature. All entries of
// all Exclusive statements form the build's one list, in statement order.
struct FeatureRules {
    FeatureRules* next;          //  0: 8
    uint64_t excludeJudge;       //  8: 8  judge number; the whole feature is excluded while it holds
    uint64_t greyJudge;          // 16: 8  judge number; the whole feature is greyed while it holds
    uint64_t itemSet;            // 24: 8  Item statement number (its ChoiceRules)
    uint64_t alertSet;           // 32: 8  Alert statement number
    uint64_t transactSet;        // 40: 8  Transact statement number, run when the feature changes
    uint64_t secondTransactSet;  // 48: 8  Transact statement number (second list)
    uint64_t thirdJudge;         // 56: 8  judge number read only by the page engine's control states
    uint16_t featureSymbol;      // 64: 2  QPD symbol number of the feature (0 = unknown)
    uint8_t reserved[6];         // 66: 6
};
static_assert(sizeof(FeatureRules) == 72 && offsetof(FeatureRules, excludeJudge) == 8 &&
              offsetof(FeatureRules, greyJudge) == 16 && offsetof(FeatureRules, itemSet) == 24 &&
              offsetof(FeatureRules, alertSet) == 32 && offsetof(FeatureRules, transactSet) == 40 &&
              offsetof(FeatureRules, secondTransactSet) == 48 && offsetof(FeatureRules, thirdJudge) == 56 &&
              offsetof(FeatureRules, featureSymbol) == 64);

// One Item, Action, Transact, AlertAction or Alert statement. The build's
// list of that kind says which member of the entry union is in use.
struct RuleSet {
    RuleSet* next;
    int32_t number;        // statement number (never 0, never two sets of one number in a list)
    uint32_t entryCount;   // entries in the list below
    union {
        ChoiceRule* choices;             // build->itemSets
        ActionEntry* actions;            // build->actionSets
        TransactRule* transacts;         // build->transactSets
        AlertActionEntry* alertActions;  // build->alertActionSets
        AlertRule* alerts;               // build->alertSets
    };
};

// ---------------------------------------------------------------- functions

// MdlBeginCompile and MdlEndCompile are declared in mdl_build.h: Begin takes
// the compile lock (kept until End on this thread; a second Begin on the same
// thread only clears) and clears the six lists; End frees their entries and
// releases the lock.

// Appends (name, number) to list `list` (RULE_NAMES_*). 1 registered; 0 when
// the name is null or empty, the list index is out of range, or memory runs
// out (nothing registered). A name may be registered twice; lookups find the
// first registration.
int MdlRegisterRuleName(const char* name, int32_t number, int list);
// The number first registered under name in list `list`, 0 when absent (or
// the name or list index is invalid).
int32_t MdlLookupRuleName(const char* name, int list);

// The first judge of the build with that number, or null.
const JudgeRule* MdlFindJudge(const ModelBuild* build, int32_t number);
// The judge of the number registered under name in the judge list, or null.
const JudgeRule* MdlFindJudgeByName(const ModelBuild* build, const char* name);

// Reads the next rule token at the value's cursor (blanks and line ends are
// passed over). The token's characters are copied to token (cchToken bytes,
// always terminated); the value text is only read and the cursor moves past
// them. Answers the token kind (RULE_TOKEN_*); at the end
// of the text RULE_TOKEN_OTHER with an empty token and the cursor unmoved.
// A token that does not fit token is consumed whole and answered as
// RULE_TOKEN_OTHER (callers that pass text length + 1 bytes never see that).
int MdlScanRuleToken(TokenBuffer* value, char* token, size_t cchToken);
// The code of an operator word (RULE_OP_EQ .. RULE_OP_LE), or RULE_OP_NONE.
uint16_t MdlLookupOperator(const char* word);

// Compiles a judge expression from the value's cursor to postfix code (no
// precedence: strictly left to right; '!' applies to the operand or group
// after it and stands at the start of an expression or group, never right
// after a two-operand operator). Names resolve as a QPD symbol that names an
// item (push the item), an enumerator (push its value), or an earlier judge's
// registered name (its code is embedded). Answers the code (MdlBuildAlloc)
// ending with the end instruction, or null when a name is unknown, an
// operator run is no operator word, '!' follows a two-operand operator, a
// group is not closed by ')', a ')' has no group, groups nest deeper than
// MDL_JUDGE_MAX_NESTING, the code grows past MDL_JUDGE_MAX_INSTRS or memory
// runs out. The code is not validated here.
JudgeCode* MdlCompileJudgeExpr(const ModelBuild* build, TokenBuffer* value);
// 1 when the code of at most cbCode bytes evaluates to exactly one value with
// fewer than MDL_JUDGE_MAX_VALUES values at any time, every operator has its
// operands and it ends with the end instruction; else 0 (null code too).
int MdlValidateJudgeCode(const JudgeCode* code, uint32_t cbCode);
// Bytes up to and including the first end instruction within cbMax bytes, or
// 0 when there is none (or code is null).
uint32_t MdlJudgeCodeLength(const JudgeCode* code, uint32_t cbMax);

// Kind value (RULE_REF_*) of a word, ORed with the low 16 bits of its loose
// number when it starts with one of the prefixes Judge, Item, Action,
// Transact, AlertAction, Alert, NULL (compared in that order for the length
// of the prefix; NULL gives 0). Any other word gives RULE_REF_NAME. Null: 0.
int32_t MdlParseObjectRef(const char* word);
// The number a reference word stores where an object of kind `refKind`
// (RULE_REF_JUDGE .. RULE_REF_ALERT_ACTION) is expected: its number for that
// prefix, the number registered under it in the kind's name list for any
// other name, 0 for other prefixes, NULL and unknown names.
uint16_t MdlResolveObjectRef(const char* word, int32_t refKind);

// Statement handlers (declared in mdl_build.h): MdlStmtJudge, MdlStmtItem,
// MdlStmtAction, MdlStmtTransact, MdlStmtAlertAction, MdlStmtAlert,
// MdlStmtExclusive. Each answers 1 accepted or 0 refused (number 0, no
// brace-enclosed list, memory exhausted; Judge also when its expression does
// not compile, its code fails validation or it goes on to a blank-led next
// line; Item, Action, Transact, AlertAction and Alert also when a set of the
// same kind and number was accepted earlier, which stays the set of that
// number: that refusal is noted). A refused statement leaves the build as it
// was, except for a name registered by its head. Judge notes why it refused
// (MdlNoteStatement), notes an accepted expression that ends before its text
// does, and notes a judge accepted with the number of an earlier judge (it is
// kept, but the earlier judge is the one every reference reaches).

// Bytes the image needs for the entries of every set of the list starting at
// `sets`: ChoiceRule lists (40 each); ActionEntry or TransactRule lists (24
// each); AlertRule or AlertActionEntry lists (32 each).
size_t MdlChoiceRuleListBytes(const RuleSet* sets);
size_t MdlActionListBytes(const RuleSet* sets);
size_t MdlAlertListBytes(const RuleSet* sets);

// MdlFreeRuleLists and MdlDumpRules are declared in mdl_build.h.
