// The sample printer's description file (models/sample/QMSAMPLE.QPD) against
// the sample model's tables: every name it uses resolves, choices belong to
// their feature, defaults, ranges and header texts agree with the model
// description, and alert answers name controls of their dialog.
//
// The file is cut into statements by a small reader of its own (line-start
// "*", value running on while quotes, braces or parentheses are open), so a
// statement that the compiler would read across lines is seen whole here too.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "option/option.h"

namespace {

const char kSamplePath[] = QUMA_FIXTURES_DIR "/../../models/sample/QMSAMPLE.QPD";

// Binary mode keeps each CR and LF as stored, which the line-end test depends on. A file that
// cannot be opened gives an empty string, and the size check in that test then fails and prints
// the path.
std::string read_sample()
{
    std::ifstream in(kSamplePath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The parts of "*keyword option translation: value". The option keeps a leading "*" ("*QPD_Copies"
// after OpenUI), and the value keeps its quotes and inner line ends. The line is the one where the
// statement starts, even when its value runs over several.
struct Statement {
    std::string keyword, option, translation, value;
    int line;
};

// The cast is needed because isalnum is undefined for a negative char other than EOF.
bool is_keyword_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/@[\\]^_`", c) != nullptr;
}

// "*" counts as a word character, so the feature named after OpenUI arrives with its star, and
// users of the option strip it with substr(1).
bool is_word_char(char c)
{
    return c > 0x20 && c < 0x7F && c != '/' && c != ':';
}

// Statements in file order; comments and lines not starting with "*" are passed over.
std::vector<Statement> read_statements(const std::string& text)
{
    std::vector<Statement> out;
    size_t i = 0;
    int line = 1;
    // Stops on the line feed without consuming it, so that the main loop below is the one to count
    // the line.
    auto skip_line = [&] {
        while (i < text.size() && text[i] != '\n') ++i;
    };
    while (i < text.size()) {
        if (text[i] == '\n') { ++line; ++i; continue; }
        if (text[i] == '\r') { ++i; continue; }
        // "*%" opens a comment. A lone "*" as the last character of the text is passed over too.
        if (text[i] != '*' || i + 1 >= text.size() || text[i + 1] == '%') { skip_line(); continue; }
        Statement s{{}, {}, {}, {}, line};
        ++i;
        while (i < text.size() && is_keyword_char(text[i])) s.keyword += text[i++];
        // Either word may be missing. "*PageMMValue Size IDS_PAPERSIZE_A4:" fills both, "*OpenUI
        // *QPD_Copies:" fills only the option, and "*CloseUI:" fills neither, its feature name
        // being in the value.
        std::string* words[] = {&s.option, &s.translation};
        for (std::string* w : words) {
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
            while (i < text.size() && is_word_char(text[i])) *w += text[i++];
        }
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i < text.size() && text[i] == ':') {
            ++i;
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
            // Quotes and nesting are tracked together: a brace or parenthesis inside quotes is
            // plain text and must not change the depth, or the value would end at the wrong line
            // end.
            bool quoted = false;
            int depth = 0;
            for (; i < text.size(); ++i) {
                char c = text[i];
                // Only a line end outside quotes and at depth 0 ends the value. Trailing blanks
                // stay in it, so tests that compare a value whole also fail on a stray blank.
                if ((c == '\r' || c == '\n') && !quoted && depth == 0) break;
                if (c == '\n') ++line;
                // Inside quotes "%" escapes the next character, so a %\" pair does not close the
                // quoted part. Both characters are kept, which lets names_in apply the same rule
                // to the value later.
                if (quoted && c == '%' && i + 1 < text.size()) {
                    s.value += c;
                    c = text[++i];
                } else if (c == '"') {
                    quoted = !quoted;
                } else if (!quoted && (c == '{' || c == '(')) {
                    ++depth;
                } else if (!quoted && (c == '}' || c == ')')) {
                    --depth;
                }
                s.value += c;
            }
        }
        out.push_back(s);
        // Drops what is left of the line, such as the text after a statement that has no colon
        // behind its words.
        skip_line();
    }
    return out;
}

// The names of a text outside its quoted parts: runs of letters, digits and "_" that do not start with a digit.
std::vector<std::string> names_in(const std::string& text)
{
    std::vector<std::string> out;
    bool quoted = false;
    std::string word;
    // Runs one step past the end, where a blank stands in for the character, so that a name ending
    // the text is pushed like the others.
    for (size_t i = 0; i <= text.size(); ++i) {
        char c = i < text.size() ? text[i] : ' ';
        if (quoted) {
            if (c == '%') ++i;
            else if (c == '"') quoted = false;
            continue;
        }
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
            word += c;
            continue;
        }
        // Numbers are dropped here, while a name with digits further in, such as IDS_PAPERSIZE_A4,
        // is kept.
        if (!word.empty() && !std::isdigit(static_cast<unsigned char>(word[0]))) out.push_back(word);
        word.clear();
        // Comes after the push, so a quote directly behind a name ends that name as well.
        if (c == '"') quoted = true;
    }
    return out;
}

bool starts_with(const std::string& s, const char* prefix)
{
    // Searching backwards from position 0 can match only at the start, so the rest of the string
    // is never scanned.
    return s.rfind(prefix, 0) == 0;
}

bool ends_with(const std::string& s, const char* suffix)
{
    size_t n = std::strlen(suffix);
    // The length test comes first because the subtraction would wrap around for a string shorter
    // than the suffix.
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

bool is_enumerator_name(const std::string& s)
{
    for (const char* p : {"IDS_", "IDC_", "DMRESO_", "DMORIENT_", "DMDUP_", "Opt_", "BF_", "QDM"})
        if (starts_with(s, p)) return true;
    return false;
}

// Narrows each character by a cast, so the result is faithful only for ASCII texts. A slot without
// a text gives an empty string.
std::string slot_text(int slot)
{
    std::string out;
    for (const WCHAR* p = g_modelDescription.slots[slot].text; p != nullptr && *p != 0; ++p)
        out += static_cast<char>(*p);
    return out;
}

// Only the low 32 bits of the slot take part in the comparisons.
long slot_number(int slot)
{
    return static_cast<long>(g_modelDescription.slots[slot].number & 0xFFFFFFFFu);
}

// The file is read and cut once for the whole suite, and the tests only read the result. Pointers
// from all() and first() lead into the shared vector, so they hold until the suite is torn down,
// provided nothing adds to or removes from it.
class SampleQpd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        text_ = new std::string(read_sample());
        statements_ = new std::vector<Statement>(read_statements(*text_));
    }
    static void TearDownTestSuite()
    {
        delete statements_;
        delete text_;
    }
    static std::vector<const Statement*> all(const char* keyword)
    {
        std::vector<const Statement*> out;
        for (const Statement& s : *statements_)
            if (s.keyword == keyword) out.push_back(&s);
        return out;
    }
    // The first match in file order, or null if the keyword does not occur; callers assert on it
    // before use.
    static const Statement* first(const char* keyword)
    {
        auto list = all(keyword);
        return list.empty() ? nullptr : list.front();
    }
    static std::string* text_;
    static std::vector<Statement>* statements_;
};
std::string* SampleQpd::text_ = nullptr;
std::vector<Statement>* SampleQpd::statements_ = nullptr;

TEST_F(SampleQpd, IsCrlfTextThatEndsWithALineEnd)
{
    const std::string& t = *text_;
    // Must precede the substr below, which would throw on a text shorter than two characters.
    ASSERT_GT(t.size(), 2u) << kSamplePath;
    EXPECT_EQ(t.substr(t.size() - 2), "\r\n");
    for (size_t i = 0; i < t.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(t[i]);
        SCOPED_TRACE(i);
        // Printable ASCII and line ends only, so a tab fails too. The assertion stops at the first
        // bad byte, whose offset is in the trace, instead of reporting each one.
        ASSERT_TRUE((c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n');
        if (c == '\n') {
            // Together with the check for CR below, this refuses a lone LF as well as a lone CR.
            ASSERT_TRUE(i > 0 && t[i - 1] == '\r');
        }
        if (c == '\r') {
            ASSERT_TRUE(i + 1 < t.size() && t[i + 1] == '\n');
        }
    }
}

TEST_F(SampleQpd, HeaderTextsMatchTheModelDescription)
{
    const Statement* version = first("FileVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->value, slot_text(MODEL_SLOT_COMPILED_MODEL_VERSION));
    // The literal pins the version, so changing the file and the model description together still
    // fails here.
    EXPECT_EQ(version->value, "7.68");
    const Statement* res = first("UIResDLLName");
    ASSERT_NE(res, nullptr);
    // The value keeps its quotes, so they are added to the slot's text; the version above is
    // written without any.
    EXPECT_EQ(res->value, "\"" + slot_text(MODEL_SLOT_RESOURCE_MODULE) + "\"");
}

TEST_F(SampleQpd, EveryNameResolvesInTheTables)
{
    size_t checked = 0;
    for (const Statement& s : *statements_) {
        // The blanks keep the last name of one part from fusing with the first of the next. Quoted
        // text is not examined, because names_in skips it.
        for (const std::string& name : names_in(s.option + " " + s.translation + " " + s.value)) {
            SCOPED_TRACE("line " + std::to_string(s.line) + ": " + name);
            const char* n = name.c_str();
            // The order of the branches matters: dialog and control names also start with "QPD_"
            // and would otherwise be looked up as symbols. Likewise ID...BUTTON names are taken
            // before the enumerator prefixes are tried.
            if (starts_with(name, "QPD_IDD_")) {
                EXPECT_NE(OptFindDialogByName(nullptr, n), nullptr);
            } else if (starts_with(name, "QPD_IDC_")) {
                EXPECT_NE(OptFindControlBySymbolName(nullptr, nullptr, n), nullptr);
            } else if (starts_with(name, "QPD_") && ends_with(name, "Message")) {
                EXPECT_NE(OptFindMessageByName(nullptr, n), nullptr);
            } else if (starts_with(name, "QPD_") || (starts_with(name, "ID") && ends_with(name, "BUTTON"))) {
                EXPECT_NE(OptFindSymbolByName(n), nullptr);
            } else if (is_enumerator_name(name)) {
                EXPECT_NE(OptFindEnumeratorByName(n), nullptr);
            } else {
                // Other words, such as PickOne or NULL, belong to none of these tables and are not
                // counted.
                continue;
            }
            ++checked;
        }
    }
    // The reader found the file's statements, not just its header.
    EXPECT_GT(checked, 500u);
}

// Choice, default, tray-paper, page and font-pair statements name values of their own feature's item.
TEST_F(SampleQpd, ChoicesBelongToTheirFeature)
{
    std::string open;
    uint16_t item = 0;
    std::set<std::string> nonChoice = {"True", "False", "IDList"};
    // An assertion inside a lambda leaves only the lambda, so an unknown name is reported and the
    // walk through the file goes on.
    auto expect_item = [](const std::string& name, uint16_t want) {
        const EnumeratorEntry* e = OptFindEnumeratorByName(name.c_str());
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->itemId, want);
    };
    size_t blocks = 0;
    for (const Statement& s : *statements_) {
        SCOPED_TRACE("line " + std::to_string(s.line));
        if (s.keyword == "OpenUI") {
            // Blocks may not nest, since only one open feature and its item are remembered.
            ASSERT_TRUE(open.empty()) << "block of " << open << " still open";
            open = s.option.substr(1);
            const SymbolEntry* sym = OptFindSymbolByName(open.c_str());
            ASSERT_NE(sym, nullptr);
            item = sym->itemId;
            ++blocks;
            continue;
        }
        if (s.keyword == "CloseUI") {
            open.clear();
            continue;
        }
        if (open.empty()) continue;
        if (s.keyword == open || s.keyword == "Default" + open) {
            // A choice has its name in the option and a default has it in the value, so both are
            // searched. The quoted value of a choice adds no names.
            for (const std::string& name : names_in(s.option + " " + s.value))
                if (!nonChoice.count(name)) {
                    expect_item(name, item);
                }
        } else if (s.keyword == "SlotPaper") {
            expect_item(s.translation, item);
            // The translation names a value of the block's own feature, but the names in the value
            // are papers and must belong to the paper size item instead.
            for (const std::string& name : names_in(s.value)) expect_item(name, ITEM_dmPaperSize);
        } else if (s.keyword == "PageValue" || s.keyword == "PageMMValue" || s.keyword == "TTFS") {
            expect_item(s.translation, item);
        }
    }
    EXPECT_TRUE(open.empty());
    // Guards against a pass on nothing, as the loop would find no mistakes if no block were
    // recognised.
    EXPECT_GT(blocks, 20u);
}

TEST_F(SampleQpd, DefaultsAgreeWithTheModelDescription)
{
    struct Case { const char* feature; int slot; };
    const Case cases[] = {
        {"QPD_Orientation", MODEL_SLOT_DEFAULT_ORIENTATION},
        {"QPD_PaperSize", MODEL_SLOT_DEFAULT_PAPER_SIZE},
        {"QPD_DefaultSource", MODEL_SLOT_DEFAULT_SOURCE},
        {"QPD_PrintQuality", MODEL_SLOT_DEFAULT_PRINT_QUALITY},
        {"QPD_IDC_BASIC_CHOICE_COLOR", MODEL_SLOT_DEFAULT_COLOR},
        {"QPD_Duplex", MODEL_SLOT_DEFAULT_DUPLEX},
        {"QPD_Collate", MODEL_SLOT_DEFAULT_COLLATE},
        {"QPD_qdmMediaType", MODEL_SLOT_DEFAULT_MEDIA_TYPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feature);
        const Statement* d = first((std::string("Default") + c.feature).c_str());
        ASSERT_NE(d, nullptr);
        // The whole value is looked up, so a default must be a bare name with nothing around it.
        const EnumeratorEntry* e = OptFindEnumeratorByName(d->value.c_str());
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(static_cast<long>(e->publicValue), slot_number(c.slot));
    }
}

// NumericValue: p0 "p1 default minimum maximum p2 p3 multiplier divisor".
TEST_F(SampleQpd, NumericRangesMatchTheModelDescription)
{
    std::map<std::string, std::vector<long>> ranges;
    std::string open;
    for (const Statement& s : *statements_) {
        // The name is not reset at CloseUI, so a range is filed under the feature opened last.
        if (s.keyword == "OpenUI") open = s.option.substr(1);
        if (s.keyword != "NumericValue") continue;
        std::vector<long> numbers;
        size_t quote = s.value.find('"');
        ASSERT_NE(quote, std::string::npos);
        // Starts behind the first quote, which leaves out p0. For 0 \"3 1 1 999 0 0 1 1\" the
        // eight numbers give default 1 at index 1, minimum 1 at 2, maximum 999 at 3 and divisor 1
        // at 7.
        for (const char* p = s.value.c_str() + quote + 1; *p != '"' && *p != 0;) {
            char* end = nullptr;
            numbers.push_back(std::strtol(p, &end, 10));
            // Without progress strtol leaves end at p, and the loop would never finish. The 0 it
            // returned is already stored by then.
            if (end == p) break;
            p = end;
            while (*p == ' ') ++p;
        }
        ASSERT_EQ(numbers.size(), 8u) << open;
        EXPECT_LE(numbers[2], numbers[1]) << open;
        EXPECT_LE(numbers[1], numbers[3]) << open;
        EXPECT_NE(numbers[7], 0) << open;
        ranges[open] = numbers;
    }
    struct Case { const char* feature; int minSlot; int maxSlot; };
    const Case cases[] = {
        {"QPD_Copies", MODEL_SLOT_COPIES_MIN, MODEL_SLOT_COPIES_MAX},
        {"QPD_qdmPaperFreeSizeWidth", MODEL_SLOT_FREE_WIDTH_MIN, MODEL_SLOT_FREE_WIDTH_MAX},
        {"QPD_qdmPaperFreeSizeLength", MODEL_SLOT_FREE_LENGTH_MIN, MODEL_SLOT_FREE_LENGTH_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feature);
        // Has to be an assertion: operator[] would insert an empty vector for a missing feature,
        // and the index below would read past it.
        ASSERT_EQ(ranges.count(c.feature), 1u);
        EXPECT_EQ(ranges[c.feature][2], slot_number(c.minSlot));
        EXPECT_EQ(ranges[c.feature][3], slot_number(c.maxSlot));
    }
}

// AlertAction entries: button, transaction set, dialog, control. Alert entries: judge, message, icon, buttons,
// timing, answers; the file uses every icon, button and timing word.
TEST_F(SampleQpd, AlertsUseKnownWordsAndControlsOfTheirDialog)
{
    for (const Statement* s : all("AlertAction")) {
        std::vector<std::string> e = names_in(s->value);
        // Makes the indexes up to k + 3 valid. An unused place is written as NULL, which counts as
        // a name and keeps the groups of four aligned.
        ASSERT_EQ(e.size() % 4, 0u) << "line " << s->line;
        for (size_t k = 0; k < e.size(); k += 4) {
            SCOPED_TRACE("line " + std::to_string(s->line) + ": " + e[k]);
            EXPECT_TRUE(starts_with(e[k], "ID") && ends_with(e[k], "BUTTON"));
            // An entry without a dialog cannot name a control either.
            if (e[k + 2] == "NULL") {
                EXPECT_EQ(e[k + 3], "NULL");
                continue;
            }
            const DialogRecord* dialog = OptFindDialogByName(nullptr, e[k + 2].c_str());
            ASSERT_NE(dialog, nullptr);
            if (e[k + 3] != "NULL") {
                // The search is given the entry's dialog, where EveryNameResolvesInTheTables
                // passes null, so a control that exists only in another dialog is meant to fail
                // here.
                EXPECT_NE(OptFindControlBySymbolName(nullptr, dialog, e[k + 3].c_str()), nullptr) << e[k + 3];
            }
        }
    }
    std::set<std::string> icons = {"MB_ICONSTOP", "MB_ICONQUESTION", "MB_ICONEXCLAMATION", "MB_ICONINFORMATION"};
    std::set<std::string> buttons = {"MB_OK", "MB_OKCANCEL", "MB_ABORTRETRYIGNORE", "MB_YESNOCANCEL", "MB_YESNO",
                                     "MB_RETRYCANCEL"};
    std::set<std::string> timings = {"AlertAtOnce", "AlertProperty", "AlertOkApply", "AlertDialog"};
    std::set<std::string> seen;
    for (const Statement* s : all("Alert")) {
        std::vector<std::string> e = names_in(s->value);
        ASSERT_EQ(e.size() % 6, 0u) << "line " << s->line;
        for (size_t k = 0; k < e.size(); k += 6) {
            SCOPED_TRACE("line " + std::to_string(s->line) + ": " + e[k + 1]);
            EXPECT_NE(OptFindMessageByName(nullptr, e[k + 1].c_str()), nullptr);
            EXPECT_EQ(icons.count(e[k + 2]), 1u) << e[k + 2];
            EXPECT_EQ(buttons.count(e[k + 3]), 1u) << e[k + 3];
            EXPECT_EQ(timings.count(e[k + 4]), 1u) << e[k + 4];
            // The end of the range is exclusive, so this takes the icon, the buttons and the
            // timing, at k + 2 to k + 4.
            seen.insert(e.begin() + k + 2, e.begin() + k + 5);
        }
    }
    // The three sets share no word, so all 14 must have been seen (4 icons, 6 button sets, 4
    // timings). This also fails if no Alert statement was found.
    EXPECT_EQ(seen.size(), icons.size() + buttons.size() + timings.size());
}

}  // namespace
