// Tests of the rule-language compiler: judge postfix code and its
// validation, rule-name registration and references, the element statements
// with their resolved numbers, hostile input and the process-wide name lists.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "model/mdl_build.h"
#include "model/mdl_features.h"
#include "model/mdl_rules.h"
#include "plat_debug_test.h"
#include "plat_test.h"
#include "plat_fixture.h"

namespace {

// The rule statements only, with the rule hooks.
const DescKeywordRow kRuleRows[] = {
    {"Judge", MdlStmtJudge},
    {"Item", MdlStmtItem},
    {"Action", MdlStmtAction},
    {"Transact", MdlStmtTransact},
    {"AlertAction", MdlStmtAlertAction},
    {"Alert", MdlStmtAlert},
    {"Exclusive", MdlStmtExclusive},
};
// The row count comes from the array itself, so adding a keyword row needs no second edit. The
// table has no rows for feature blocks such as *OpenUI, so a test that mixes rules with those must
// compile through another entry point.
const MdlStatementTable kRuleTable = {
    kRuleRows, static_cast<uint32_t>(std::size(kRuleRows)), nullptr, nullptr, MdlBeginCompile, MdlEndCompile,
    nullptr,   MdlFreeRuleLists, nullptr, nullptr, MdlDumpRules, nullptr,
};

// Points a part at a copy of text kept in *storage.
void set_buffer(TokenBuffer* buffer, std::string* storage, const std::string& text) {
    *storage = text;
    // The buffer points into *storage and owns nothing, so the string must outlive the buffer's
    // use and stay unchanged meanwhile. The pointer is taken after the assignment because
    // assigning may move the bytes.
    MdlSetToken(buffer, storage->data(), static_cast<uint32_t>(storage->size()));
}

// A build of the rule table and one set of statement tokens; the name lists
// are cleared at the start and freed at the end of every test.
class MdlRules : public PlatTest {
protected:
    // The handlers are run directly here and not through a file compile, so the fixture opens the
    // compile itself, before any statement can register a name. A failed assertion in SetUp skips
    // the test body, but gtest still runs TearDown.
    void SetUp() override {
        PlatTest::SetUp();
        MdlBeginCompile();
        build_ = MdlNewModelBuildWith(&kRuleTable);
        tokens_ = MdlNewStatementTokens();
        ASSERT_NE(build_, nullptr);
        ASSERT_NE(tokens_, nullptr);
    }
    // Undoes SetUp in reverse: the tokens and the build go first, then the name lists, and the
    // platform fixture last because the frees before it still need the platform layer.
    void TearDown() override {
        MdlFreeStatementTokens(tokens_);
        MdlFreeModelBuild(build_);
        MdlEndCompile();
        PlatTest::TearDown();
    }

    // Runs one statement's handler with the given option and value.
    int Run(MdlStatementHandler handler, const std::string& option, const std::string& value) {
        // Both parts point at the member strings, so the bytes stay valid after the handler
        // returns, but the next Run overwrites them. Tests dump the build after several runs, so
        // whatever a rule keeps must not depend on these buffers.
        set_buffer(&tokens_->option, &option_, option);
        set_buffer(&tokens_->value, &value_, value);
        return handler(build_, tokens_);
    }

    // The code of a new judge (number n) as text, or "refused".
    std::string Judge(const std::string& value, int n = 99) {
        // Looked up before the statement runs, because a number that is already taken keeps
        // reaching its first judge. Without this check the text of the old judge would be returned
        // as if it were the new one; "lost" makes that mistake visible, so each accepted call
        // needs a fresh n.
        const JudgeRule* before = MdlFindJudge(build_, n);
        if (!Run(MdlStmtJudge, std::to_string(n), value)) return "refused";
        const JudgeRule* judge = MdlFindJudge(build_, n);
        if (before != nullptr || judge == nullptr) return "lost";
        std::string out;
        // A shallow copy of the build gets a judge list that starts at the new judge, so the dump
        // can be limited to that one. Any sets in the build are still shared by the copy and would
        // be dumped too, so this helper suits builds that hold judges alone.
        ModelBuild one = *build_;
        one.judges = const_cast<JudgeRule*>(judge);
        // The node itself is shared with build_, so cutting its next pointer also cuts the real
        // list. The old value is saved here and must be put back after the dump, or the judges
        // behind it would be lost to later lookups and to the final free.
        JudgeRule* next = judge->next;
        one.judges->next = nullptr;
        MdlDumpRules(&one, &out);
        one.judges->next = next;
        // Takes what lies between the first colon and the closing newline. From "judge 1 (8
        // bytes): item:16 end\n" the colon is at 17 and the size is 31, so 31 - 17 - 2 = 12
        // characters remain: " item:16 end". The leading space stays, which is why the expected
        // texts begin with one.
        return out.substr(out.find(':') + 1, out.size() - out.find(':') - 2);
    }

    // Text of all the rules in the build. Tests compare it before and after a refused statement to
    // show that nothing was left behind. It prints no rule names, so those need lookups of their
    // own.
    std::string Dump() const {
        std::string out;
        MdlDumpRules(build_, &out);
        return out;
    }

    ModelBuild* build_ = nullptr;
    StatementTokens* tokens_ = nullptr;
    std::string option_, value_;  // the bytes the parts point at
};

// ---------------------------------------------------------------- judges

TEST_F(MdlRules, JudgesCompileLeftToRightIntoPostfixCode) {
    // QPD_Duplex item 16, QPD_Collate item 19, QPD_Color item 15; IDS_PAPERSIZE_A4 is 54 on item 8.
    struct Case {
        // The rows show that && and || have equal rank and are applied strictly left to right: "a
        // || b && c" becomes a b || c &&, and only parentheses change that. Numbers are cut to 16
        // bits, so 70000 - 65536 = 4464 and both sides of that row hold the same constant.
        const char* value;
        const char* code;
    } cases[] = {
        {"QPD_PaperSize == IDS_PAPERSIZE_A4", " item:8 const:54 == end"},
        {"QPD_Duplex && QPD_Collate || QPD_Color", " item:16 item:19 && item:15 || end"},
        {"QPD_Duplex || QPD_Collate && QPD_Color", " item:16 item:19 || item:15 && end"},
        {"QPD_Duplex && (QPD_Collate || QPD_Color)", " item:16 item:19 item:15 || && end"},
        {"(QPD_Duplex) && (QPD_Collate) || QPD_Color", " item:16 item:19 && item:15 || end"},
        {"!QPD_Duplex && QPD_Collate", " item:16 ! item:19 && end"},
        {"QPD_Duplex && (!QPD_Collate)", " item:16 item:19 ! && end"},
        {"QPD_Duplex && (QPD_Collate ||\r\n   QPD_Color )", " item:16 item:19 item:15 || && end"},
        {"QPD_Duplex != 2", " item:16 const:2 != end"},
        {"QPD_Copies > 1", " item:12 const:1 > end"},
        {"QPD_Copies < 1", " item:12 const:1 < end"},
        {"QPD_Copies >= 1", " item:12 const:1 >= end"},
        {"QPD_Copies <= 1", " item:12 const:1 <= end"},
        {"(12) == 12", " const:12 const:12 == end"},
        {"70000 == 4464", " const:4464 const:4464 == end"},  // 16 bits kept
        {"QPD_Duplex - QPD_Collate", " item:16 end"},         // '-' ends the expression
        {"QPD_Duplex == DMDUP_VERTICAL, junk", " item:16 const:2 == end"},
        // Special operands: a device condition, the preview hook, a text item.
        {"QPD_SameSizeTray1", " item:821 end"},
        {"QPD_PreviewPrint == 1", " item:1420 const:1 == end"},
        {"QPD_DeviceName > 0", " item:1 const:0 > end"},
        // Refused.
        {"QPD_Duplex && !QPD_Collate", "refused"},  // '!' after an operand
        {"QPD_Duplex &&& QPD_Collate", "refused"},  // no such operator
        {"{ QPD_Duplex }", "refused"},              // nothing to evaluate
        {"", "refused"},
        {"12abc == 1", "refused"},                  // a name, and no such name
        {"QPD_Duplex )", "refused"},                // ')' without a group
        {"( QPD_Duplex", "refused"},                // group not closed
        {"( QPD_Duplex - QPD_Collate )", "refused"},  // group ended by '-'
        {"QPD_IDD_BASIC", "refused"},               // a symbol that names no item
        {"QPD_NoSuchThing == 1", "refused"},
    };
    // A number of its own for each row, since Judge answers "lost" when an accepted judge already
    // holds the number.
    int n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Judge(c.value, n++), c.code);
    }
}

TEST_F(MdlRules, ValidationBoundsTheValueCount) {
    // Writes all the values first and the operators after them, so every value is waiting when the
    // first operator comes. For 3 it gives "1 1 1 == == ", and n values with n - 1 operators
    // reduce to exactly one result, so the count alone decides the outcome.
    auto stack_of = [](int values) {
        std::string text;
        for (int i = 0; i < values; ++i) text += "1 ";
        for (int i = 1; i < values; ++i) text += "== ";
        return text;
    };
    // The two sides of the limit: 127 waiting values still compile and 128 do not. The 126
    // operators bring the 127 values down to one, so the text is otherwise well formed.
    EXPECT_NE(Judge(stack_of(127), 1), "refused");
    EXPECT_EQ(Judge(stack_of(128), 2), "refused");

    // Instructions are four bytes: a kind and a value. Kind 3 is an operator, numbered as
    // MdlLookupOperator numbers them, with 10 for the end. This one reads "1 2 > end": two
    // operands go in, operator 6 leaves one, and the end finds exactly that one.
    const RuleInstr ok[] = {{2, 1}, {2, 2}, {3, 6}, {3, 10}};
    const RuleInstr cases[][3] = {
        {{2, 1}, {3, 5}, {3, 10}},  // valid: ! needs one
        {{3, 5}, {2, 1}, {3, 10}},  // ! without operand
        {{2, 1}, {3, 1}, {3, 10}},  // == with one operand
        {{2, 1}, {4, 0}, {3, 10}},  // a group marker left over
        {{2, 1}, {3, 11}, {3, 10}}, // no such operator
        {{2, 1}, {2, 1}, {2, 1}},   // no end instruction
    };
    EXPECT_EQ(MdlValidateJudgeCode(ok, sizeof(ok)), 1);
    EXPECT_EQ(MdlValidateJudgeCode(ok, sizeof(ok) - 4), 0);  // end beyond the given bytes
    EXPECT_EQ(MdlValidateJudgeCode(nullptr, 16), 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Row 0 is the control that must pass. It is as long as the others, so their refusal comes
        // from their content and not from their size.
        EXPECT_EQ(MdlValidateJudgeCode(cases[i], sizeof(cases[i])), i == 0 ? 1 : 0);
    }
    // The length counts the end instruction: four instructions of four bytes make 16. With 12
    // bytes given, the end is out of reach and the answer is 0 instead of a partial length.
    EXPECT_EQ(MdlJudgeCodeLength(ok, sizeof(ok)), 16u);
    EXPECT_EQ(MdlJudgeCodeLength(ok, 12), 0u);
}

TEST_F(MdlRules, DeepNestingIsRefusedWithoutCrashing) {
    // Puts depth pairs of parentheses around one operand. Groups emit no code, so the deepest
    // accepted text compiles to the same two instructions as the bare operand.
    auto nested = [](size_t depth) { return std::string(depth, '(') + "QPD_Duplex" + std::string(depth, ')'); };
    EXPECT_EQ(Judge(nested(MDL_JUDGE_MAX_NESTING), 1), " item:16 end");
    EXPECT_EQ(Judge(nested(MDL_JUDGE_MAX_NESTING + 1), 2), "refused");
    // Far beyond the limit, to show that the depth is checked on the way down: if the compiler
    // first descended through all 100000 levels, it could exhaust the stack and end the whole test
    // run instead of returning a refusal.
    EXPECT_EQ(Judge(nested(100000), 3), "refused");
    EXPECT_EQ(Judge(std::string(100000, '('), 4), "refused");
}

TEST_F(MdlRules, NamedJudgesAreEmbeddedByLaterJudgesOnly) {
    // The name after '=' becomes usable as an operand once this judge is compiled. Later judges
    // get a copy of its code without the end instruction, so "IsA4 && QPD_Duplex" holds the three
    // instructions of IsA4 followed by item:16, && and one end.
    ASSERT_EQ(Run(MdlStmtJudge, "1=IsA4", "QPD_PaperSize == IDS_PAPERSIZE_A4"), 1);
    EXPECT_EQ(Judge("IsA4 && QPD_Duplex", 2), " item:8 const:54 == item:16 && end");
    EXPECT_EQ(Judge("QPD_Duplex && ( IsA4 )", 3), " item:16 item:8 const:54 == && end");
    EXPECT_EQ(Run(MdlStmtJudge, "4=Self", "Self || QPD_Duplex"), 0);       // itself
    EXPECT_EQ(Run(MdlStmtJudge, "5", "Later || QPD_Duplex"), 0);           // a later judge
    EXPECT_EQ(Run(MdlStmtJudge, "6=Later", "QPD_Duplex"), 1);
    EXPECT_EQ(Judge("Judge1 && QPD_Duplex", 7), "refused");                // numbers are no operands
    // Looking up by name and by number must give the same node. Judge 5 was refused for using
    // "Later" too early, and registering that name afterwards does not bring it back.
    EXPECT_EQ(MdlFindJudgeByName(build_, "Later"), MdlFindJudge(build_, 6));
    EXPECT_EQ(Run(MdlStmtJudge, "0=Zero", "QPD_Duplex"), 0);               // number 0
    EXPECT_EQ(Run(MdlStmtJudge, "", "QPD_Duplex"), 0);

    // Embedding doubles the code: the length bound refuses it before memory runs out.
    ASSERT_EQ(Run(MdlStmtJudge, "100=J0", "QPD_Duplex"), 1);
    // Judge J0 takes 8 bytes, one item and the end. Each step holds the previous code twice plus
    // one operator, so J1 takes 16 bytes and the i-th takes 2^(i+3). The value stack grows by just
    // one per step, so the bound on waiting values is not what stops this.
    int refusedAt = 0;
    for (int i = 1; i < 30 && refusedAt == 0; ++i) {
        std::string prev = "J" + std::to_string(i - 1);
        if (!Run(MdlStmtJudge, std::to_string(100 + i) + "=J" + std::to_string(i), prev + " && " + prev))
            refusedAt = i;
    }
    // The first refusal must fall on step 11 to 15, where the code would take 16384 to 262144
    // bytes. If nothing was refused, refusedAt is still 0 and this check fails.
    EXPECT_GT(refusedAt, 10);
    EXPECT_LT(refusedAt, 16);
}

// ---------------------------------------------------------------- tokens, names and references

TEST_F(MdlRules, TokensFollowTheRuleAlphabet) {
    // Covers the splits that are easy to get wrong: digits followed by letters form one name,
    // operator characters run together into one token even when no such operator exists ("==!"),
    // and the sign of "-5" is a token apart from the number.
    std::string text = " 12abc 12) ==!x (QPD_A,* -5 \"q\"";
    const std::string original = text;
    TokenBuffer buffer{};
    MdlSetToken(&buffer, text.data(), static_cast<uint32_t>(text.size()));
    char token[64];
    std::string seen;
    // The text holds 14 tokens. The limit of 20 keeps a scanner that stops advancing from hanging
    // the test; the extra tokens would then show up in the compared text.
    for (int i = 0; i < 20; ++i) {
        int kind = MdlScanRuleToken(&buffer, token, sizeof(token));
        // The end of the text is reported as RULE_TOKEN_OTHER with an empty token. The kind alone
        // is not enough to stop on, because characters such as ',' and '"' have it too.
        if (kind == RULE_TOKEN_OTHER && token[0] == '\0') break;
        seen += std::to_string(kind) + "[" + token + "]";
    }
    EXPECT_EQ(seen, "1[12abc]2[12]4[)]3[==!]1[x]4[(]1[QPD_A]0[,]0[*]0[-]2[5]0[\"]1[q]0[\"]");
    EXPECT_EQ(text, original);  // the text is only read
    EXPECT_EQ(buffer.cursor, text.size());

    std::string longName = "abcdefgh ==";
    // Eight letters cannot fit in a 4-byte token buffer. The scanner must still step over the
    // whole word, so that the next call starts at "==", which fits with its terminator. Stopping
    // in the middle would turn the rest of the word into a second name.
    TokenBuffer small{};
    MdlSetToken(&small, longName.data(), static_cast<uint32_t>(longName.size()));
    EXPECT_EQ(MdlScanRuleToken(&small, token, 4), RULE_TOKEN_OTHER);  // too long: consumed, not a token
    EXPECT_EQ(MdlScanRuleToken(&small, token, 4), RULE_TOKEN_OPERATOR);

    // The position in this list is the operator number: the first nine give 1 to 9, and the last
    // four give 0, meaning no operator. The same numbers are stored in compiled code, so changing
    // their order changes what the hand-written instructions above mean.
    const char* ops[] = {"==", "!=", "&&", "||", "!", ">", "<", ">=", "<=", "=", "&", "=>", "==="};
    for (size_t i = 0; i < std::size(ops); ++i) {
        SCOPED_TRACE(ops[i]);
        EXPECT_EQ(static_cast<size_t>(MdlLookupOperator(ops[i])), i < 9 ? i + 1 : 0u);
    }
}

TEST_F(MdlRules, ObjectReferencesParseByPrefix) {
    // A reference packs the kind in the high 16 bits and the number in the low 16. "Judge12" is
    // kind 1 and 12, so 0x1000C; "Judge-1" keeps the low half of -1, so 0x1FFFF. A word without a
    // reserved prefix gets kind 7 and number 0, which marks it as a name still to be looked up.
    // Prefixes are case-sensitive, and "AlertAction" must be told from the shorter "Alert".
    struct Case {
        const char* word;
        int32_t ref;
    } cases[] = {
        {"Judge12", 0x1000C},       {"Item3", 0x20003},     {"Action7", 0x30007}, {"Transact2", 0x40002},
        {"AlertAction5", 0x60005},  {"Alert5", 0x50005},    {"NULL", 0},          {"NULLIFY9", 0},
        {"JudgeA4", 0x10004},       {"Items", 0x20000},     {"Judge-1", 0x1FFFF}, {"HiRes", 0x70000},
        {"judge3", 0x70000},        {"12=Duplex", 0x70000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(MdlParseObjectRef(c.word), c.ref);
    }
    EXPECT_EQ(MdlParseObjectRef(nullptr), 0);
}

// Many names in one list (the index grows several times): each resolves to
// its first registration, names that only share a prefix stay apart, and a
// second registration made after the index grew does not win.
TEST_F(MdlRules, ManyNamesKeepTheirFirstRegistrationAsTheIndexGrows) {
    // Starts again from empty lists, although SetUp has already begun a compile.
    MdlBeginCompile();
    for (int32_t i = 0; i < 500; ++i) {
        ASSERT_EQ(MdlRegisterRuleName(("Name" + std::to_string(i)).c_str(), i + 1, RULE_NAMES_ALERT), 1);
        // Every seventh step registers an old name again: at i = 21 it is "Name3", which already
        // stands for 4. The call still answers 1, so a repeat is accepted but must not change what
        // the name resolves to. That happens 72 times, spread over the growth of the index.
        if (i % 7 == 0) {
            ASSERT_EQ(MdlRegisterRuleName(("Name" + std::to_string(i / 7)).c_str(), 9999, RULE_NAMES_ALERT), 1);
        }
    }
    for (int32_t i = 0; i < 500; ++i) {
        SCOPED_TRACE(i);
        // Numbers are stored as i + 1 because a lookup answers 0 for a name it does not know; with
        // plain i, "Name0" could not be told from a miss.
        EXPECT_EQ(MdlLookupRuleName(("Name" + std::to_string(i)).c_str(), RULE_NAMES_ALERT), i + 1);
        EXPECT_EQ(MdlLookupRuleName(("Name" + std::to_string(i)).c_str(), RULE_NAMES_JUDGE), 0);
    }
    // Near misses of stored names: a bare prefix, one past the last, a trailing space, another
    // case and the empty name. Each would match if the comparison were cut short or relied on the
    // hash alone.
    for (const char* miss : {"Name", "Name500", "Name0 ", "name1", ""})
        EXPECT_EQ(MdlLookupRuleName(miss, RULE_NAMES_ALERT), 0) << miss;
    // The fixture's TearDown ends the compile once more, so ending has to be repeatable with
    // nothing left to free.
    MdlEndCompile();
    EXPECT_EQ(MdlLookupRuleName("Name1", RULE_NAMES_ALERT), 0);
}

TEST_F(MdlRules, NamesResolveToTheirFirstRegistrationOfTheirKind) {
    // The same word may stand for different numbers in different kinds, and a repeat within one
    // kind answers 1 without replacing the first. An empty name and a kind outside the lists
    // answer 0.
    EXPECT_EQ(MdlRegisterRuleName("HiRes", 2, RULE_NAMES_JUDGE), 1);
    EXPECT_EQ(MdlRegisterRuleName("HiRes", 9, RULE_NAMES_JUDGE), 1);
    EXPECT_EQ(MdlRegisterRuleName("HiRes", 4, RULE_NAMES_ACTION), 1);
    EXPECT_EQ(MdlRegisterRuleName("JudgeA4", 7, RULE_NAMES_JUDGE), 1);
    EXPECT_EQ(MdlRegisterRuleName("", 3, RULE_NAMES_JUDGE), 0);
    EXPECT_EQ(MdlRegisterRuleName("X", 3, RULE_NAMES_COUNT), 0);
    EXPECT_EQ(MdlLookupRuleName("HiRes", RULE_NAMES_JUDGE), 2);
    EXPECT_EQ(MdlLookupRuleName("HiRes", RULE_NAMES_ACTION), 4);
    EXPECT_EQ(MdlLookupRuleName("HiRes", RULE_NAMES_ALERT), 0);
    EXPECT_EQ(MdlLookupRuleName("hires", RULE_NAMES_JUDGE), 0);

    // A reserved prefix is read first, and the registered names are searched only when there is
    // none. The answer is the bare number, or 0 if the word is NULL, is unknown or belongs to
    // another kind, so a caller cannot tell these three apart.
    struct Case {
        const char* word;
        int32_t kind;
        uint16_t number;
    } cases[] = {
        {"HiRes", RULE_REF_JUDGE, 2},     {"HiRes", RULE_REF_ACTION, 4},  {"HiRes", RULE_REF_TRANSACT, 0},
        {"Judge3", RULE_REF_JUDGE, 3},    {"Judge3", RULE_REF_ITEM, 0},   {"NULL", RULE_REF_JUDGE, 0},
        {"JudgeA4", RULE_REF_JUDGE, 4},   // reserved prefix: read as Judge + 4, not the registered 7
        {"Unknown", RULE_REF_JUDGE, 0},   {"Alert2", RULE_REF_ALERT, 2},  {"AlertAction2", RULE_REF_ALERT, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " as " + std::to_string(c.kind));
        EXPECT_EQ(MdlResolveObjectRef(c.word, c.kind), c.number);
    }

    MdlBeginCompile();  // a new compile forgets every name
    EXPECT_EQ(MdlLookupRuleName("HiRes", RULE_NAMES_JUDGE), 0);
}

// ---------------------------------------------------------------- element statements

class MdlRulesFile : public MdlRules {
protected:
    // Compiles a description text with the rule table and answers its dump
    // ("null" when nothing was built); the notes go into report when given.
    std::string Compile(const std::string& text, MdlCompileReport* report = nullptr) {
        // Written through the host path and read back through the matching Windows path. Each call
        // replaces the file of the one before, so a case depends on its own text alone.
        WriteHostFile("C/desc/rules.qpd", text);
        ModelBuild* build = MdlCompileDescriptionFileReporting(&kRuleTable, u"C:\\desc\\rules.qpd", report);
        if (build == nullptr) return "null";
        std::string out;
        // The dump has to be taken before the build is freed, as the text is read from its rules.
        MdlDumpRules(build, &out);
        MdlFreeModelBuild(build);
        return out;
    }
};

// A judge in a file, as its author wrote it: compiled as meant, or refused
// with a note that names its line and says why; the statement after it is
// read either way.
TEST_F(MdlRulesFile, JudgesCompileAsWrittenOrAreReportedWithTheirLine) {
    // QPD_Duplex item 16, QPD_Collate item 19, QPD_Color item 15.
    const struct {
        const char* name;
        const char* value;  // the value of judge 2, on line 2
        const char* code;   // its compiled code, or "refused"
        // Independent of the code column: the row with text after the expression compiles and
        // still gets a note, so a note does not imply a refusal.
        const char* note;   // a part of the note on line 2, or null for none
        bool laterKept;     // judge 3 of line 3 (or later) compiles
    } cases[] = {
        {"one line", "QPD_Duplex && QPD_Collate", " item:16 item:19 && end", nullptr, true},
        {"continued inside parentheses", "( QPD_Duplex &&\r\n   QPD_Collate )", " item:16 item:19 && end", nullptr,
         true},
        {"nested parentheses over three lines", "( ( QPD_Duplex || QPD_Collate ) &&\r\n  ( ! ( QPD_Color ) ) ||\r\n  Dup )",
         " item:16 item:19 || item:15 ! && item:16 || end", nullptr, true},
        {"'!' in a group after '&&'", "QPD_Duplex && ( ! QPD_Collate )", " item:16 item:19 ! && end", nullptr, true},
        {"'!' at the start", "! QPD_Duplex || QPD_Collate", " item:16 ! item:19 || end", nullptr, true},
        {"'!' after '&&'", "QPD_Duplex && ! QPD_Collate", "refused", "judge 2 refused: \"!\" after the operator \"&&\"",
         true},
        {"'!' after '||', joined to its operand", "QPD_Duplex || !QPD_Collate", "refused",
         "\"!\" after the operator \"||\"", true},
        {"'!' joined to '&&'", "QPD_Duplex &&! QPD_Collate", "refused", "\"&&!\" is no operator", true},
        {"a single '='", "= QPD_Duplex", "refused", "\"=\" is no operator", true},
        {"operator at the line end, operand on the next line", "QPD_Duplex &&\r\n   QPD_Collate", "refused",
         "goes on to the next line outside parentheses", true},
        {"operator and operand on the next line", "QPD_Duplex\r\n\t|| QPD_Collate", "refused",
         "goes on to the next line outside parentheses", true},
        {"operator at the end of the value", "QPD_Duplex ||", "refused", "ends after the operator \"||\"", true},
        {"two operands without an operator", "QPD_Duplex QPD_Collate", "refused", "operands without an operator",
         true},
        {"unknown name", "QPD_Duplex && NoSuchJudge", "refused", "unknown name \"NoSuchJudge\"", true},
        {"nothing", "", "refused", "no expression", true},
        {"')' without '('", "QPD_Duplex )", "refused", "\")\" without its \"(\"", true},
        {"group ended by '-'", "( QPD_Duplex - QPD_Collate )", "refused", "group ends at \"-\" before its \")\"",
         true},
        {"text after the expression", "QPD_Duplex - QPD_Collate", " item:16 end",
         "judge 2: the expression ends before \"- QPD_Collate\", which is ignored", true},
        {"'(' never closed", "( QPD_Duplex && QPD_Collate", "refused", "the file ends inside this statement", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string("*Judge 1=Dup: QPD_Duplex\r\n*Judge 2: ") + c.value +
                                 "\r\n*Judge 3: Dup\r\n";
        MdlCompileReport report{};
        const std::string dump = Compile(file, &report);
        ASSERT_NE(dump, "null");
        auto code_of = [&dump](int n) -> std::string {
            // The opening bracket belongs to the search text, so that looking for judge 2 cannot
            // stop at a judge 20. A refused judge has no line in the dump, which is how "refused"
            // is recognised.
            const std::string head = "judge " + std::to_string(n) + " (";
            size_t at = dump.find(head);
            if (at == std::string::npos) return "refused";
            at = dump.find(':', at) + 1;
            return dump.substr(at, dump.find('\n', at) - at);
        };
        EXPECT_EQ(code_of(2), c.code);
        // The row with the unclosed '(' is the exception: a group goes on across line ends, so the
        // statement of judge 2 takes in the text of judge 3 until the file ends, and neither
        // compiles.
        EXPECT_EQ(code_of(3), c.laterKept ? " item:16 end" : "refused");
        if (c.note == nullptr) {
            EXPECT_EQ(report.noteCount, 0u) << report.notes[0].text;
        } else {
            // Asserted and not just expected, because the two checks below read the first note and
            // mean nothing without one.
            ASSERT_EQ(report.noteCount, 1u);
            EXPECT_EQ(report.notes[0].line, 2u);
            EXPECT_NE(std::string(report.notes[0].text).find(c.note), std::string::npos) << report.notes[0].text;
        }
    }
    // The debug output gathers the notes of all the rows above, and the row with '!' after '&&'
    // must be among them with its file name and line in front. The array is zeroed so that it can
    // be read as a string.
    char out[16384] = {};
    PlatGetDebugOutput(out, sizeof out);
    EXPECT_NE(std::string(out).find("rules.qpd, line 2: judge 2 refused: \"!\" after the operator \"&&\""),
              std::string::npos);
}

// A number given twice in one kind: the first statement stays what the
// number (and every name of it) reaches, and the second is reported on its
// line. A judge of an earlier number is kept but never reached; a set of an
// earlier number is refused.
TEST_F(MdlRulesFile, ANumberGivenTwiceKeepsTheFirstAndReportsTheSecond) {
    // QPD_Duplex item 16, QPD_Collate item 19, QPD_Color item 15, QPD_Copies
    // item 12; QPD_PrintQuality symbol 6; message QPD_DuplexOnMessage 482.
    const struct {
        const char* name;
        const char* first;   // line 2
        const char* second;  // line 3
        // Shows what the second name reaches. "PassOff" stands for number 5, and number 5 reaches
        // the first judge, so judge 6 gets item:19 and not item:15. A refused set has still
        // registered its name: "Second" resolves to 3 in the Exclusive row, which is then the
        // first Item 3.
        const char* later;   // line 4: a reference to the second statement's name, or ""
        const char* dump;    // the rules after judge 1 of line 1
        // A refused statement does not occupy its number. When the first Transact 42 lacks its
        // braces, the second one is the first to be kept and gets no note. Numbers are also
        // separate per kind, so Action 42 and Transact 42 do not clash.
        const char* note;    // the note on line 3, or null for none
    } cases[] = {
        {"judge", "*Judge 5=Nup4: QPD_Collate", "*Judge 5=PassOff: QPD_Color", "*Judge 6: PassOff",
         "judge 5 (8 bytes): item:19 end\n"
         "judge 5 (8 bytes): item:15 end\n"
         "judge 6 (8 bytes): item:19 end\n",
         "judge 5 is given earlier in the file: references to judge 5 reach that one, never this one"},
        {"item", "*Item 3=First: { DMRESO_600DPI Judge1 NULL NULL }",
         "*Item 3=Second: { DMRESO_1200DPI NULL Judge1 NULL }",
         "*Exclusive: { QPD_PrintQuality NULL NULL Second NULL NULL NULL NULL }",
         "item 3 (1 entries)\n"
         "  choice 600 exclude 1 grey 0 third 0\n"
         "exclusive feature 6 exclude 0 grey 0 items 3 alerts 0 transacts 0 second 0 third 0\n",
         "Item 3 refused: Item 3 is given earlier in the file, which is the one kept"},
        {"action", "*Action 2: { QPD_Copies 12 }", "*Action 2: { QPD_Copies 3 }", "",
         "action 2 (1 entries)\n"
         "  item 12 value 12\n",
         "Action 2 refused: Action 2 is given earlier in the file, which is the one kept"},
        {"transact", "*Transact 42=First: { Judge1 Action7 }", "*Transact 42=Second: { NULL Action8 }",
         "*AlertAction 1: { IDOKBUTTON Second NULL NULL }",
         "transact 42 (1 entries)\n"
         "  judge 1 actions 7\n"
         "alertaction 1 (1 entries)\n"
         "  answer 1 transacts 42 dialog 0 control 0\n",
         "Transact 42 refused: Transact 42 is given earlier in the file, which is the one kept"},
        {"alert action", "*AlertAction 4: { IDOKBUTTON Transact1 NULL NULL }",
         "*AlertAction 4: { IDHELPBUTTON Transact2 NULL NULL }", "",
         "alertaction 4 (1 entries)\n"
         "  answer 1 transacts 1 dialog 0 control 0\n",
         "AlertAction 4 refused: AlertAction 4 is given earlier in the file, which is the one kept"},
        {"alert", "*Alert 9: { Judge1 QPD_DuplexOnMessage MB_ICONSTOP MB_OK AlertAtOnce NULL }",
         "*Alert 9: { NULL NULL MB_ICONQUESTION MB_YESNO AlertDialog NULL }", "",
         "alert 9 (1 entries)\n"
         "  judge 1 message 482 icon 0x10 buttons 0x0 timing 0x0 alertactions 0\n",
         "Alert 9 refused: Alert 9 is given earlier in the file, which is the one kept"},
        {"the first of the number refused", "*Transact 42: Judge1 Action7", "*Transact 42: { NULL Action8 }", "",
         "transact 42 (1 entries)\n"
         "  judge 0 actions 8\n",
         nullptr},
        {"one number in two kinds", "*Action 42: { QPD_Copies 12 }", "*Transact 42: { Judge1 Action42 }", "",
         "action 42 (1 entries)\n"
         "  item 12 value 12\n"
         "transact 42 (1 entries)\n"
         "  judge 1 actions 42\n",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MdlCompileReport report{};
        const std::string dump = Compile(std::string("*Judge 1: QPD_Duplex\r\n") + c.first + "\r\n" + c.second +
                                             "\r\n" + c.later + "\r\n",
                                         &report);
        ASSERT_NE(dump, "null");
        // Compares the whole dump, so an extra set left over from the refused statement would fail
        // as well as a wrong one.
        EXPECT_EQ(dump, std::string("judge 1 (8 bytes): item:16 end\n") + c.dump);
        if (c.note == nullptr) {
            EXPECT_EQ(report.noteCount, 0u) << report.notes[0].text;
        } else {
            EXPECT_EQ(report.noteCount, 1u);
            EXPECT_EQ(report.notes[0].line, 3u);
            EXPECT_STREQ(report.notes[0].text, c.note);
        }
    }
}

// Inner braces do not shape the groups: the elements are dealt out in fixed sizes, 4 for Item and
// AlertAction, 2 for Action and Transact, 6 for Alert and 8 for Exclusive. Item 1 has 10 elements,
// so it gets 3 entries, the last one partial. References by number are kept without checking that
// the target exists (Judge4 before it is given, Action3 and Transact9 at all), while a name must
// be registered already.
TEST_F(MdlRulesFile, ElementStatementsResolveTheirGroups) {
    // Message QPD_DuplexOnMessage 482; dialog QPD_IDD_BASIC 1002; the paper-size
    // control's symbol has control 2017; DMRESO_600DPI is 600 on item 14.
    const std::string file =
        "*Judge 1=IsA4: QPD_PaperSize == IDS_PAPERSIZE_A4\n"
        "*Judge 2=HiRes: QPD_PrintQuality == DMRESO_1200DPI\n"
        "*Judge 3: IsA4 && ( HiRes ||\n"
        "   QPD_Duplex )\n"
        "*Item 1=ResItems: { { DMRESO_600DPI NULL NULL NULL } { DMRESO_1200DPI IsA4 Judge4 HiRes }\n"
        "   NO_SUCH_CHOICE Later }\n"
        "*Judge 4=Later: QPD_Collate\n"
        "*Action 1=ResTo600: { QPD_PrintQuality DMRESO_600DPI QPD_Copies 12 QPD_Copies -5 }\n"
        "*Action 2: { QPD_IDD_BASIC 0 QPD_Unknown 3 }\n"
        "*Transact 1=OnRes: { HiRes ResTo600 NULL Action2 NULL Action3 Judge1 OnRes }\n"
        "*AlertAction 1=Fix: { IDOKBUTTON OnRes QPD_IDD_BASIC QPD_IDC_PRESET_CHOICE_PAPERSIZE\n"
        "   IDHELPBUTTON Transact9 QPD_IDD_NONE QPD_NoControl NoSuchButton }\n"
        "*Alert 1: { HiRes QPD_DuplexOnMessage MB_ICONQUESTION MB_OKCANCEL AlertAtOnce Fix\n"
        "   Judge2 QPD_NoMessage MB_ICONSTOP MB_YESNOCANCEL AlertDialog AlertAction1\n"
        "   NULL NULL MB_ICONEXCLAMATION MB_ABORTRETRYIGNORE AlertProperty NULL\n"
        "   NULL NULL MB_ICONINFORMATION MB_RETRYCANCEL AlertOkApply NULL\n"
        "   NULL NULL MB_ICONHAND MB_YESNO Later NULL NULL NULL NULL MB_OK }\n"
        "*Exclusive: {\n"
        "  QPD_PrintQuality NULL NULL ResItems Alert1 OnRes NULL NULL\n"
        "  QPD_PaperSize Judge3 NULL NULL NULL Transact2 NULL Judge4\n"
        "}\n"
        "*Exclusive: { QPD_Duplex IsA4 HiRes Item1 Alert1 Transact1 Transact1 Later }\n";
    // Judge 3 has ten instructions of four bytes, hence 40 bytes. In an Alert, an unknown word or
    // NULL for the icon becomes 0xFFFF, as does an unknown timing word, whereas an element that is
    // absent stays 0. An Exclusive line shows the feature's symbol number, so QPD_Duplex is 8
    // there although it is item 16 in judges. "Later" is 0 in Item 1 but 4 in the last Exclusive,
    // because judge 4 comes between them.
    const std::string expected =
        "judge 1 (16 bytes): item:8 const:54 == end\n"
        "judge 2 (16 bytes): item:14 const:1200 == end\n"
        "judge 3 (40 bytes): item:8 const:54 == item:14 const:1200 == item:16 || && end\n"
        "judge 4 (8 bytes): item:19 end\n"
        "item 1 (3 entries)\n"
        "  choice 600 exclude 0 grey 0 third 0\n"
        "  choice 1200 exclude 1 grey 4 third 2\n"
        "  choice 0 exclude 0 grey 0 third 0\n"  // unknown choice; a name registered later is 0
        "action 1 (4 entries)\n"
        "  item 14 value 600\n"
        "  item 12 value 12\n"
        "  item 12 value 0\n"   // '-' is an element of its own,
        "  item 0 value 0\n"    // so "5" is the next target
        "action 2 (2 entries)\n"
        "  dialog 1002 value 0\n"
        "  item 0 value 3\n"
        "transact 1 (4 entries)\n"
        "  judge 2 actions 1\n"
        "  judge 0 actions 2\n"
        "  judge 0 actions 3\n"
        "  judge 1 actions 0\n"  // OnRes names a Transact, not an Action
        "alertaction 1 (3 entries)\n"
        "  answer 1 transacts 1 dialog 1002 control 2017\n"
        "  answer 9 transacts 9 dialog 0 control 0\n"
        "  answer 0 transacts 0 dialog 0 control 0\n"
        "alert 1 (6 entries)\n"
        "  judge 2 message 482 icon 0x20 buttons 0x1 timing 0x0 alertactions 1\n"
        "  judge 2 message 0 icon 0x10 buttons 0x3 timing 0x3 alertactions 1\n"
        "  judge 0 message 0 icon 0x30 buttons 0x2 timing 0x1 alertactions 0\n"
        "  judge 0 message 0 icon 0x40 buttons 0x5 timing 0x2 alertactions 0\n"
        "  judge 0 message 0 icon 0xFFFF buttons 0x4 timing 0xFFFF alertactions 0\n"
        "  judge 0 message 0 icon 0xFFFF buttons 0x0 timing 0x0 alertactions 0\n"  // a partial last group
        "exclusive feature 6 exclude 0 grey 0 items 1 alerts 1 transacts 1 second 0 third 0\n"
        "exclusive feature 3 exclude 3 grey 0 items 0 alerts 0 transacts 2 second 0 third 4\n"
        "exclusive feature 8 exclude 1 grey 2 items 1 alerts 1 transacts 1 second 1 third 4\n";
    EXPECT_EQ(Compile(file), expected);
}

// A refused statement must leave no trace, and an accepted one may be odd: an empty list gives a
// set with no entries, a negative number is kept as it is, and words after the closing brace are
// ignored.
TEST_F(MdlRules, ElementStatementsNeedANumberAndAClosedBraceList) {
    struct Case {
        MdlStatementHandler handler;
        const char* option;
        const char* value;
        int accepted;
    } cases[] = {
        {MdlStmtItem, "0", "{ DMRESO_600DPI }", 0},
        {MdlStmtItem, "=Name", "{ DMRESO_600DPI }", 0},
        {MdlStmtAction, "1", "QPD_Copies 1", 0},          // no braces
        {MdlStmtAction, "1", "QPD_Copies { 1 }", 0},      // elements before the list
        {MdlStmtTransact, "1", "{ Judge1 Action1", 0},    // not closed
        {MdlStmtAlert, "1", "{ { Judge1 }", 0},
        {MdlStmtAlertAction, "1", "", 0},
        {MdlStmtExclusive, "", "{ QPD_Duplex", 0},
        {MdlStmtItem, "1", "{ }", 1},
        {MdlStmtAction, "-2", "{ QPD_Copies 1 } trailing words", 1},
        {MdlStmtExclusive, "", "{ }", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + ": " + c.value);
        // Taken for each row, since the accepted rows at the end do change the build.
        std::string before = Dump();
        EXPECT_EQ(Run(c.handler, c.option, c.value), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(Dump(), before);
        }
    }
    // The empty Exclusive was accepted but adds no line, because its dump has one line per group
    // and there is no group.
    EXPECT_EQ(Dump(), "item 1 (0 entries)\naction -2 (1 entries)\n  item 12 value 1\n");
    EXPECT_EQ(MdlLookupRuleName("Name", RULE_NAMES_ITEM), 0);  // number 0: refused before the name
}

TEST_F(MdlRules, ActionDefaultTakesTheFeatureDefaultCompiledSoFar) {
    // Hand-made nodes standing where the feature compiler leaves them.
    ChoiceRecord third{nullptr, 1200, {}, nullptr};
    // The chain runs 300, 600, 1200 and is declared from its end, as each record points to one
    // that must already exist.
    ChoiceRecord second{&third, 600, {}, nullptr};
    ChoiceRecord first{&second, 300, {}, nullptr};
    BooleanTexts duplexOn{1, nullptr, nullptr};
    NumericRange copies{};
    copies.defaultValue = 3;
    ModelNode quality{}, duplex{}, copyNode{}, collate{};
    // The default of this PickOne is the position 1, counted from 0, so it picks the second
    // choice, 600. The Boolean node below also has a default field, 0, but its value is taken from
    // the flag in its texts, which is 1; the numeric node takes 3 from its range.
    quality = {&duplex, nullptr, nullptr, &first, 6, 0, 14, MDL_TYPE_PICKONE, 1, {}};
    duplex = {&copyNode, nullptr, nullptr, &duplexOn, 8, 0, 16, MDL_TYPE_BOOLEAN, 0, {}};
    copyNode = {&collate, nullptr, nullptr, &copies, 4, 0, 12, MDL_TYPE_NUMERIC, 0, {}};
    collate = {nullptr, nullptr, nullptr, &first, 9, 0, 19, MDL_TYPE_PICKMANY, 2, {}};
    // All four nodes hang on the list, but just item 14 is given a slot here, so the others have
    // to be found through the list.
    build_->header->nodeList = &quality;
    build_->header->slots[MdlFeatureSlotIndex(14)] = &quality;

    ASSERT_EQ(Run(MdlStmtAction, "1",
                  "{ QPD_PrintQuality Default QPD_Duplex Default QPD_Copies Default QPD_Collate Default "
                  "QPD_Color Default QPD_IDD_BASIC Default }"),
              1);
    // While the block of the node is open, its Default statement's value counts.
    build_->openNode = &quality;
    build_->openDefaultGiven = 1;
    quality.defaultChoice = 1200;
    ASSERT_EQ(Run(MdlStmtAction, "2", "{ QPD_PrintQuality Default }"), 1);
    // The nodes live on this test's stack, so every pointer to them has to leave the build before
    // TearDown frees it. Otherwise the build would try to release memory that it does not own.
    build_->openNode = nullptr;
    build_->header->nodeList = nullptr;
    build_->header->slots[MdlFeatureSlotIndex(14)] = nullptr;

    EXPECT_EQ(Dump(),
              "action 1 (6 entries)\n"
              "  item 14 value 600\n"      // position 1
              "  item 16 value 1\n"        // Boolean flag
              "  item 12 value 3\n"        // numeric default
              "  item 19 value 0\n"        // PickMany
              "  item 15 value 0\n"        // no node (yet)
              "  dialog 1002 value 0\n"
              "action 2 (1 entries)\n"
              "  item 14 value 1200\n");
}

TEST_F(MdlRulesFile, ActionDefaultFollowsTheFeatureBlocksOfTheFile) {
    // Action 1 stands inside the open block and Action 2 after it is closed, and both must give
    // 1200, although the default is held as a value in the first case and as a position in the
    // second. Duplex is 0 in Action 2 because its block has not been read, and 1 in Action 3.
    WriteHostFile("C/desc/model.qpd",
                  "*OpenUI *QPD_PrintQuality: PickOne\n"
                  "*DefaultQPD_PrintQuality: DMRESO_1200DPI\n"
                  "*QPD_PrintQuality DMRESO_600DPI: \"600\"\n"
                  "*QPD_PrintQuality DMRESO_1200DPI: \"1200\"\n"
                  "*Action 1: { QPD_PrintQuality Default }\n"
                  "*CloseUI\n"
                  "*Action 2: { QPD_PrintQuality Default QPD_Duplex Default }\n"
                  "*OpenUI *QPD_Duplex: Boolean\n"
                  "*DefaultQPD_Duplex: True\n"
                  "*CloseUI\n"
                  "*Action 3: { QPD_Duplex Default }\n");
    // Compiled without kRuleTable, because the file contains feature blocks and that table has no
    // rows for them.
    ModelBuild* build = MdlCompileDescriptionFile(u"C:\\desc\\model.qpd");
    ASSERT_NE(build, nullptr);
    std::string out;
    MdlDumpRules(build, &out);
    MdlFreeModelBuild(build);
    EXPECT_EQ(out,
              "action 1 (1 entries)\n  item 14 value 1200\n"
              "action 2 (2 entries)\n  item 14 value 1200\n  item 16 value 0\n"  // Duplex's block comes later
              "action 3 (1 entries)\n  item 16 value 1\n");
}

TEST_F(MdlRules, OutOfMemoryRefusesAndLeavesTheBuildAsItWas) {
    struct Case {
        MdlStatementHandler handler;
        const char* name;  // "=<name>" after the statement's number (each try takes a number of its own), or
                           // "" for a statement without a head
        const char* value;
        int allocations;  // blocks the statement takes: name entry and text, code or set, records
    } cases[] = {
        {MdlStmtJudge, "=Name", "QPD_Duplex && ( QPD_Collate || QPD_Color )", 4},
        {MdlStmtItem, "=Name", "{ DMRESO_600DPI NULL NULL NULL DMRESO_1200DPI }", 5},
        {MdlStmtExclusive, "", "{ QPD_Duplex NULL NULL NULL NULL NULL NULL NULL QPD_Color }", 2},
    };
    for (const Case& c : cases) {
        // Each try needs a new number: once a try succeeds its number is taken, and the next
        // statement with it would be refused for that reason and be counted as a failed
        // allocation.
        auto option = [&c](DWORD number) { return c.name[0] != '\0' ? std::to_string(number) + c.name : ""; };
        int refused = 0;
        // Fails the first allocation, then the second and so on. Eight tries go past the largest
        // count, 5, so the later ones run without meeting the fault and must be accepted.
        for (DWORD nth = 1; nth <= 8; ++nth) {
            SCOPED_TRACE(std::string(c.value) + " fault " + std::to_string(nth));
            std::string before = Dump();
            // The parts are filled before the fault is armed, so that the counted allocations are
            // those of the handler and not of the test's own strings.
            set_buffer(&tokens_->option, &option_, option(nth));
            set_buffer(&tokens_->value, &value_, c.value);
            PlatInjectFault(PLAT_FAULT_ALLOC, nth, ERROR_NOT_ENOUGH_MEMORY, FALSE);
            int accepted = c.handler(build_, tokens_);
            // Cleared at once, before the dump and the checks allocate anything themselves.
            PlatClearFaults();
            if (!accepted) {
                ++refused;
                EXPECT_EQ(Dump(), before);
            }
        }
        // Item takes 5 blocks: two for its name, one for the set and one for each of its two
        // records. Tries 1 to 5 are then refused and 6 to 8 accepted. A higher count means a new
        // allocation, a lower one means a failure that went unnoticed.
        EXPECT_EQ(refused, c.allocations);  // every one of them refuses the statement
        // Number 9 was not used by any try, so this shows that the build still works after the
        // refusals.
        EXPECT_EQ(Run(c.handler, option(9), c.value), 1);
    }
}

// A partial group takes a full record: five elements make 2 entries in Item 1, which with the
// single entry of Item 2 gives 3 records of 40 bytes. Five Action elements give 3 pairs of 24
// bytes, and seven Alert elements give 2 records of 32 bytes. Unknown words count like known ones.
TEST_F(MdlRules, ListSizesCountEveryEntryOfEverySet) {
    ASSERT_EQ(Run(MdlStmtItem, "1", "{ A NULL NULL NULL B }"), 1);
    ASSERT_EQ(Run(MdlStmtItem, "2", "{ C }"), 1);
    ASSERT_EQ(Run(MdlStmtAction, "1", "{ QPD_Copies 1 QPD_Copies 2 QPD_Copies }"), 1);
    ASSERT_EQ(Run(MdlStmtTransact, "1", "{ NULL Action1 }"), 1);
    ASSERT_EQ(Run(MdlStmtAlert, "1", "{ NULL NULL MB_ICONSTOP MB_OK AlertAtOnce NULL NULL }"), 1);
    ASSERT_EQ(Run(MdlStmtAlertAction, "1", "{ IDOKBUTTON }"), 1);
    EXPECT_EQ(MdlChoiceRuleListBytes(build_->itemSets), 3 * 40u);
    EXPECT_EQ(MdlActionListBytes(build_->actionSets), 3 * 24u);
    EXPECT_EQ(MdlActionListBytes(build_->transactSets), 24u);
    EXPECT_EQ(MdlAlertListBytes(build_->alertSets), 2 * 32u);
    EXPECT_EQ(MdlAlertListBytes(build_->alertActionSets), 32u);
    EXPECT_EQ(MdlAlertListBytes(nullptr), 0u);
}

// ---------------------------------------------------------------- name lists across threads

TEST(MdlRuleNames, CompilesOnTwoThreadsKeepTheirOwnNames) {
    // Counted in an atomic because both threads write to it, and checked only after both have been
    // joined. The threads themselves make no gtest checks.
    std::atomic<int> wrong{0};
    auto compile = [&wrong](int number) {
        for (int round = 0; round < 200; ++round) {
            MdlBeginCompile();
            MdlRegisterRuleName("Shared", number, RULE_NAMES_JUDGE);
            // Gives the other thread a chance to run between registering and looking up. If the
            // lists were shared, its "Shared" could be the first registration, or its
            // MdlEndCompile could remove the name, and the lookup would not return this thread's
            // number.
            std::this_thread::yield();
            if (MdlLookupRuleName("Shared", RULE_NAMES_JUDGE) != number) ++wrong;
            MdlEndCompile();
        }
    };
    // The threads use the same name with different numbers, 1 and 2, so a mix-up shows as a wrong
    // number and not just as a missing name.
    std::thread a(compile, 1);
    std::thread b(compile, 2);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(MdlLookupRuleName("Shared", RULE_NAMES_JUDGE), 0);  // End freed them
}

}  // namespace
