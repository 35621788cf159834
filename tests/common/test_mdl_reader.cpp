// The description-file reader and its lexical layer: statement splitting,
// dispatch through a statement table, the compile loop, the FileVersion
// probe, the scanning primitives and the text conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/mdl_build.h"
#include "model/mdl_name_hash.h"
#include "plat_debug_test.h"
#include "plat_fixture.h"
#include "plat_test.h"

namespace {

// ---------------------------------------------------------------- a recording statement table

std::vector<std::string> g_log;

// Joins keyword, option, translation and value with bars, so an absent part shows as an empty
// field: "*A: 1" becomes "A|||1". The parts are counted, not terminated, so each string is built
// from pointer and length, and a null pointer is replaced because std::string must not be built
// from one.
std::string describe(const StatementTokens* t) {
    auto part = [](const TokenBuffer& b) { return std::string(b.text != nullptr ? b.text : "", b.length); };
    return part(t->keyword) + "|" + part(t->option) + "|" + part(t->translation) + "|" + part(t->value);
}

// The nonzero result is what dispatch turns into DESC_OK. The statement is logged as copied text,
// so the log stays valid after the parts are reused for the next statement.
int record(ModelBuild*, StatementTokens* t) {
    g_log.push_back(describe(t));
    return 1;
}

// Logs before it answers 0, so a test can tell a handler that refused from a keyword that found no
// row. Dispatch turns the 0 into DESC_REFUSED.
int refuse(ModelBuild*, StatementTokens* t) {
    g_log.push_back("refused " + describe(t));
    return 0;
}

// *OpenUI *Name: ...  opens a block named Name.
int open_block(ModelBuild* build, StatementTokens* t) {
    g_log.push_back(describe(t));
    // One leading star is dropped, so "*QPD_X" opens the block as "QPD_X". That is the form in
    // which later statements name it, as keyword "QPD_X" or "DefaultQPD_X".
    const char* option = MdlTokenText(&t->option);
    const char* name = option[0] == '*' ? option + 1 : option;
    // The build owns the open name. The old one is released first, so a second OpenUI without a
    // CloseUI between them does not leak it.
    MdlBuildFree(build->openFeatureName);
    build->openFeatureName = MdlBuildDupText(name);
    // A failed copy leaves the name null, and the statement is then answered as refused.
    return build->openFeatureName != nullptr;
}

int close_block(ModelBuild* build, StatementTokens* t) {
    g_log.push_back(describe(t));
    MdlBuildFree(build->openFeatureName);
    // A null name means that no block is open. It also keeps the freed pointer from being released
    // again by a later OpenUI or when the build is freed.
    build->openFeatureName = nullptr;
    return 1;
}

// Called for a statement whose keyword is the open block's name. The prefix in the log tells this
// route from a row of the table.
int choice(ModelBuild*, StatementTokens* t) {
    g_log.push_back("choice " + describe(t));
    return 1;
}

// Called for "Default" followed by the open block's name. The keyword arrives whole, so the log
// shows "DefaultQPD_X" and not just the name.
int default_of(ModelBuild*, StatementTokens* t) {
    g_log.push_back("default " + describe(t));
    return 1;
}

// The order matters: DispatchRemembersTheLastRowAndRefusesUnknownKeywords expects one-based row
// numbers, with Judge 4, Refuse 5 and A 7. A row put in before these shifts them.
const DescKeywordRow kRows[] = {
    {"FileVersion", record}, {"OpenUI", open_block}, {"CloseUI", close_block}, {"Judge", record},
    {"Refuse", refuse},      {"PageMMValue", record}, {"A", record},           {"B", record},
};

// The hooks take no arguments, so their counts have to live outside the fixture. SetUp sets them
// to zero, but Compile does not, so they add up over the compiles of one test.
int g_begins = 0;
int g_ends = 0;
void count_begin(void) { ++g_begins; }
void count_end(void) { ++g_ends; }
// The dump hook adds this one line. CompileRunsHooksAndClosesABlockLeftOpen looks for it at the
// end of the dump text.
void dump_tag(const ModelBuild*, std::string* out) { out->append("features\n"); }

// The members are filled by position, so this list must follow the order of the struct. The row
// count comes from the array and stays right when rows are added.
const MdlStatementTable kTable = {kRows,   static_cast<uint32_t>(std::size(kRows)),
                                  choice,  default_of,
                                  count_begin, count_end,
                                  nullptr, nullptr,
                                  nullptr, dump_tag,
                                  nullptr, nullptr};

// Puts a line end after each entry, so an empty log gives an empty string, which Compile's callers
// can tell from "null".
std::string joined() {
    std::string out;
    for (const std::string& line : g_log) out += line + "\n";
    return out;
}

class MdlReader : public PlatTest {
protected:
    // The log and the counters are globals that outlive a fixture object, so they are reset for
    // each test. Otherwise one test's statements would appear in the next one's log.
    void SetUp() override {
        PlatTest::SetUp();
        g_log.clear();
        g_begins = g_ends = 0;
    }

    static constexpr const WCHAR* kPath = u"C:\\desc\\model.qpd";

    // The host path and kPath name the same file: the drive "C:" is the host directory "C". If one
    // is changed, the other must follow.
    void WriteDesc(const std::string& bytes) { WriteHostFile("C/desc/model.qpd", bytes); }

    // Compiles bytes with the recording table; answers the log, or "null".
    std::string Compile(const std::string& bytes) {
        WriteDesc(bytes);
        // Cleared for each call, so a test can compile many texts in a loop and see only the last
        // one's statements.
        g_log.clear();
        ModelBuild* build = MdlCompileDescriptionFileWith(&kTable, kPath);
        if (build == nullptr) return "null";
        // The build can go before the log is joined, because the log holds its own copies of the
        // texts.
        MdlFreeModelBuild(build);
        return joined();
    }
};

// A part over exactly the bytes of a text (no terminator after them, so a
// read past the end shows under ASan), its cursor at 0.
struct TextBuffer {
    // The vector is filled before the part is set over it, and the part then refers to the
    // vector's bytes. The vector must therefore not be changed while the part is in use.
    explicit TextBuffer(const std::string& s) : bytes(s.begin(), s.end()) {
        MdlSetToken(&buffer, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    ~TextBuffer() { MdlFreeTokenWord(&buffer); }
    // Copying is barred because two copies would release the same word block, and the copied part
    // would still refer to the first object's bytes.
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;
    std::vector<char> bytes;
    TokenBuffer buffer{};
};

// Copies the decoded text and frees it, so a test can compare it without cleaning up. A null
// result becomes "<null>", which keeps it apart from a real string.
std::string take(TokenBuffer* b, char* terminator = nullptr) {
    char* text = MdlTakeQuotedString(b, terminator);
    if (text == nullptr) return "<null>";
    std::string s = text;
    MdlBuildFree(text);
    return s;
}

// ---------------------------------------------------------------- statement splitting

TEST_F(MdlReader, SplitsStatementsAsTheGrammarSays) {
    // The expected log holds only statements that were accepted. Many refused forms are followed
    // by a good statement, to show where reading resumes. After "*A: }" a star directly behind the
    // brace starts a statement, so "*B: 1" is read; with a blank before that star the rest of the
    // line is skipped and only the next line counts.
    struct Case {
        const char* name;
        std::string file;
        std::string log;
    } cases[] = {
        {"last statement without line end is dropped", "*A: 1\n*B: 2", "A|||1\n"},
        {"comments, blank-led, other and empty lines", "*% note\n\n *A: x\nA: y\n\t*B: z\n*A: 1\n", "A|||1\n"},
        {"keyword alone", "*CloseUI\n*A\r\n", "CloseUI|||\nA|||\n"},
        {"option without colon is refused", "*A opt\n*B: 2\n", "B|||2\n"},
        {"option and translation", "*PageMMValue Size IDS_PAPERSIZE_A4: \"2100 2970\"\n",
         "PageMMValue|Size|IDS_PAPERSIZE_A4|\"2100 2970\"\n"},
        {"option joined by slash is refused", "*A Opt/Trans: v\n*B: 1\n", "B|||1\n"},
        {"star and equals inside option words", "*A *QPD_X 3=Name: v\n", "A|*QPD_X|3=Name|v\n"},
        {"colon right after the keyword, blanks after it", "*A:\t  v w \n", "A|||v w \n"},
        {"empty value", "*A:\n*B:   \r\n", "A|||\nB|||\n"},
        {"braces over lines", "*A: { x\n  y\n}\n*B: 1\n", "A|||{ x\n  y\n}\nB|||1\n"},
        {"quotes over lines", "*A: \"x\r\ny\"\n", "A|||\"x\r\ny\"\n"},
        {"parentheses over lines", "*A: x && ( y ||\n z )\n", "A|||x && ( y ||\n z )\n"},
        {"escaped brackets and quote in quotes", "*A: \"%(%)%{%}%\"%%\"\n", "A|||\"%(%)%{%}%\"%%\"\n"},
        {"bare bracket in quotes is refused", "*A: \"(\"\n*B: 1\n*A: \"}\"\n", "B|||1\n"},
        {"percent before line end in quotes is refused", "*A: \"x%\n\"\n*B: 1\n", "B|||1\n"},
        {"brace inside parentheses is refused", "*A: ( { ) }\n*B: 1\n", "B|||1\n"},
        {"unbalanced closers are refused", "*A: )\n*A: x }\n*B: 1\n", "B|||1\n"},
        {"resume at a star after the refusal point", "*A: }*B: 1\n", "B|||1\n"},
        {"rest of the line skipped after a refusal", "*A: } *B: 1\n*A: 2\n", "A|||2\n"},
        {"star then blank or line end is refused", "* A: 1\n*\n*B: 2\n", "B|||2\n"},
        {"trailing blank after keyword is an empty option", "*A \n*B: 1\n", "B|||1\n"},
        {"keyword stops at non-keyword byte", "*A-B: 1\n", "A|-B||1\n"},
        {"unterminated quote swallows the rest", "*A: \"x\n*B: 1\n", ""},
        {"unterminated brace swallows the rest", "*A: {\n*B: 1\n", ""},
        {"line end inside the translation gap", "*A x y z: 1\n*B: 1\n", "B|||1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Compile(c.file), c.log);
    }
}

TEST_F(MdlReader, ReadStatementReportsStatusAndResumePoint) {
    // Four statements for four outcomes: A is refused at the closing brace, B is read from the
    // star right after it, "*C x" is refused for want of a colon, and D has no line end, so it
    // yields the end of data and not a statement.
    WriteDesc("*A: }*B: 1\n*C x\n*D: 2");
    DescReader* reader = MdlOpenReader(kPath);
    ASSERT_NE(reader, nullptr);
    StatementTokens* tokens = MdlNewStatementTokens();
    ASSERT_NE(tokens, nullptr);
    EXPECT_EQ(MdlReadStatement(tokens, reader), DESC_REFUSED);
    EXPECT_EQ(MdlReadStatement(tokens, reader), DESC_OK);
    EXPECT_EQ(describe(tokens), "B|||1");
    EXPECT_EQ(MdlReadStatement(tokens, reader), DESC_REFUSED);
    EXPECT_EQ(MdlReadStatement(tokens, reader), DESC_END);
    // Asking again after the end must give the end again, so a caller that reads once too often
    // gets no stale statement.
    EXPECT_EQ(MdlReadStatement(tokens, reader), DESC_END);
    MdlFreeStatementTokens(tokens);
    MdlCloseReader(reader);
}

TEST_F(MdlReader, DoubleByteCharactersTravelWhole) {
    // The code page has to be set before the file is compiled, since it decides which bytes are
    // lead bytes. Under 932, 0x95 and 0x83 each take the next byte with them.
    ASSERT_TRUE(PlatSetProfileValue("CodePage", "932"));
    // 0x95 0x7B and 0x83 0x7D: trail bytes that would be '{' and '}' on their own.
    std::string file = "*A: \x95\x7B x \"\x83\x7D\"\n*B: \x95\x7B\n*A: 1\n*B: \x95";
    // Three statements are logged and not four: the last "*B" ends with a lone lead byte and has
    // no line end.
    EXPECT_EQ(Compile(file), "A|||\x95\x7B x \"\x83\x7D\"\nB|||\x95\x7B\nA|||1\n");
    ASSERT_TRUE(PlatSetProfileValue("CodePage", "1252"));
    EXPECT_EQ(Compile(file), "");  // under 1252 a '}' in quotes refuses A and B's '{' stays open
}

// ---------------------------------------------------------------- dispatch and compile loop

TEST_F(MdlReader, DispatchesChoicesAndDefaultsOfTheOpenBlock) {
    std::string file =
        "*QPD_X Y: 1\n"                    // outside a block: unknown keyword
        "*OpenUI *QPD_X: PickOne\n"
        "*DefaultQPD_X: Y\n"
        "*QPD_X Y: \"y\"\n"
        "*QPD_Xx Y: 2\n"                   // not the open name
        "*defaultQPD_X: Y\n"               // case differs
        "*CloseUI\n"
        "*DefaultQPD_X: Z\n";
    // Of the eight statements four are logged. Those before OpenUI and after CloseUI find no open
    // block, "QPD_Xx" is longer than the open name, and "defaultQPD_X" fails because the match
    // respects case.
    EXPECT_EQ(Compile(file),
              "OpenUI|*QPD_X||PickOne\n"
              "default DefaultQPD_X|||Y\n"
              "choice QPD_X|Y||\"y\"\n"
              "CloseUI|||\n");
}

TEST_F(MdlReader, DispatchRemembersTheLastRowAndRefusesUnknownKeywords) {
    // The build and the parts are made by hand, so dispatch is tested without a file or a reader.
    ModelBuild* build = MdlNewModelBuildWith(&kTable);
    ASSERT_NE(build, nullptr);
    StatementTokens* tokens = MdlNewStatementTokens();
    ASSERT_NE(tokens, nullptr);
    struct Case {
        const char* keyword;
        int status;
        // The one-based number of the row that matched, or 0 when none did.
        int last;
    } cases[] = {
        {"Judge", DESC_OK, 4}, {"Judge", DESC_OK, 4},       {"judge", DESC_REFUSED, 0},
        {"Refuse", DESC_REFUSED, 5}, {"A", DESC_OK, 7},     {"Unknown", DESC_REFUSED, 0},
        {"", DESC_REFUSED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        // Only the keyword is filled in; the other three parts stay empty throughout.
        MdlSetToken(&tokens->keyword, c.keyword, static_cast<uint32_t>(strlen(c.keyword)));
        EXPECT_EQ(MdlDispatchStatementWith(&kTable, build, tokens), c.status);
        // A row that matched is remembered even when its handler refuses, as "Refuse" with 5
        // shows. An unknown keyword sets the number back to 0 and does not keep the previous one.
        EXPECT_EQ(build->lastKeyword, c.last);
    }
    MdlFreeStatementTokens(tokens);
    MdlFreeModelBuild(build);
}

TEST_F(MdlReader, CompileRunsHooksAndClosesABlockLeftOpen) {
    // The file ends inside the block, so the compile itself sends an empty CloseUI statement
    // through the table. That is the last log line, with its three empty parts.
    EXPECT_EQ(Compile("*OpenUI *QPD_X: PickOne\n*QPD_X Y: 1\n"),
              "OpenUI|*QPD_X||PickOne\nchoice QPD_X|Y||1\nCloseUI|||\n");
    // These counts hold only because this is the first compile since SetUp; the one below raises
    // them again.
    EXPECT_EQ(g_begins, 1);
    EXPECT_EQ(g_ends, 1);

    WriteDesc("*A: 1\n");
    ModelBuild* build = MdlCompileDescriptionFileWith(&kTable, kPath);
    ASSERT_NE(build, nullptr);
    EXPECT_EQ(build->header->nodeList, nullptr);
    // The recording handlers store nothing in the build, so the version is empty and both names
    // are null. The last line comes from the table's own dump hook.
    EXPECT_EQ(MdlDumpModelBuild(build), "FileVersion \"\"\nUIResDLLName null\nExcDepDLLName null\nfeatures\n");
    MdlFreeModelBuild(build);
}

// ---------------------------------------------------------------- in-place reading

// The parts of one statement, each copied into a block of exactly its own
// size, so that a handler reading past a part's end is caught by the
// address checker.
struct ExactParts {
    // One block for each part, in the order keyword, option, translation, value. The parts refer
    // to these blocks, so the object must live until the handler has returned.
    std::vector<char> bytes[4];
    StatementTokens* tokens = MdlNewStatementTokens();
    ExactParts() = default;
    ExactParts(const ExactParts&) = delete;
    ExactParts& operator=(const ExactParts&) = delete;
    ~ExactParts() { MdlFreeStatementTokens(tokens); }
    // Copies the four parts, with at most cbValue bytes of the value; the other three are copied
    // whole. Use a new object for each call: a vector filled again with fewer bytes may keep its
    // larger block, and a read past the part's end would then go unseen.
    StatementTokens* Take(const StatementTokens* from, uint32_t cbValue) {
        const TokenBuffer* src[4] = {&from->keyword, &from->option, &from->translation, &from->value};
        TokenBuffer* dst[4] = {&tokens->keyword, &tokens->option, &tokens->translation, &tokens->value};
        for (int i = 0; i < 4; ++i) {
            // The limit applies to index 3 alone and is clamped to the real length: a value of 9
            // bytes gives 4 for a limit of 4, and 9 for a limit of 20.
            uint32_t n = i == 3 && cbValue < src[i]->length ? cbValue : src[i]->length;
            bytes[i].assign(src[i]->text, src[i]->text + n);
            MdlSetToken(dst[i], bytes[i].data(), n);
        }
        return tokens;
    }
};

// Opened as binary so that CR LF pairs arrive unchanged. A file that cannot be opened gives an
// empty string, which is why the callers first check the size.
std::string read_sample_file() {
    std::ifstream in(QUMA_FIXTURES_DIR "/../../models/sample/QMSAMPLE.QPD", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every statement of the sample model, and every value cut short at every
// length (up to 160 bytes; beyond that at a few points), through the
// production handlers with parts that end where their bytes end: no handler
// reads a byte of the file that is not its part's. Without the cuts the
// build is the one the in-place compile makes.
TEST_F(MdlReader, HandlersReadOnlyTheBytesOfTheirParts) {
    const std::string text = read_sample_file();
    ASSERT_GT(text.size(), 1000u);
    // The copy is a block of exactly the file's size with no terminator behind it, so a read past
    // the file's end is caught here too.
    const std::vector<char> file(text.begin(), text.end());
    ModelBuild* inPlace = MdlCompileBytesWith(MdlProductionStatementTable(), file.data(), static_cast<DWORD>(file.size()));
    ASSERT_NE(inPlace, nullptr);
    const std::string expected = MdlDumpModelBuild(inPlace);
    MdlFreeModelBuild(inPlace);

    // The first round sends whole statements only and compares the result with the in-place build.
    // The second sends the cut values as well and checks only that nothing is read out of bounds.
    for (bool cuts : {false, true}) {
        SCOPED_TRACE(cuts ? "with cut values" : "whole statements");
        DescReader* reader = MdlOpenReaderOnBytes(file.data(), static_cast<DWORD>(file.size()));
        StatementTokens* tokens = MdlNewStatementTokens();
        ModelBuild* build = MdlNewModelBuild();
        ASSERT_TRUE(reader != nullptr && tokens != nullptr && build != nullptr);
        // This test runs the read and dispatch loop itself, so it must also make the begin and end
        // calls that the compile function otherwise makes around that loop.
        MdlBeginCompile();
        int statements = 0;
        for (int status = DESC_OK; status == DESC_OK || status == DESC_REFUSED;) {
            status = MdlReadStatement(tokens, reader);
            // A refused statement is not dispatched. The continue goes back to the loop condition,
            // which also ends the loop on a status other than OK or refused.
            if (status != DESC_OK) continue;
            ++statements;
            const uint32_t length = tokens->value.length;
            // Cuts go up by one byte to 160 and then in steps of a seventh of the length plus one.
            // For 1000 bytes the step is 143, so after 160 come 303, 446, 589, 732 and 875. The
            // first cut is 0, an empty value.
            for (uint32_t cut = 0; cuts && cut < length; cut += cut < 160 ? 1 : length / 7 + 1) {
                ExactParts part;
                // The status is ignored, because a shortened value may rightly be refused.
                MdlDispatchStatement(build, part.Take(tokens, cut));
            }
            ExactParts whole;
            // The whole statement comes after its cut forms, so the statements that follow still
            // find the state they depend on, such as an open block.
            MdlDispatchStatement(build, whole.Take(tokens, length));
        }
        MdlEndCompile();
        // Guards against a loop that stops early and would otherwise pass without having tested
        // much.
        EXPECT_GT(statements, 300);
        if (!cuts) {
            // Compared only without cuts, since cut statements that were accepted may have left
            // entries of their own in the build.
            EXPECT_EQ(MdlDumpModelBuild(build), expected);
        }
        MdlFreeModelBuild(build);
        MdlFreeStatementTokens(tokens);
        MdlCloseReader(reader);
    }
}

// Every prefix of a file that holds each kind of statement, read from a
// block of exactly its size: the reader never looks past the last byte.
TEST_F(MdlReader, ReadingStopsAtTheLastByte) {
    const std::string text =
        "*FileVersion: 7.68\n*OpenUI *QPD_PaperSize: PickPage\n*QPD_PaperSize IDS_PAPERSIZE_A4: \"A<3441>%\"\"\n"
        "*PageValue A IDS_PAPERSIZE_A4: 600 DMORIENT_PORTRAIT \"1 2 3 4\"\n*CloseUI\n"
        "*Judge 1=J: ( QPD_Duplex ||\n QPD_Color )\n*Item 1: { A NULL NULL NULL }\n"
        "*CommandGroup: JobStart {\n Command: J1 { Type: StringType 1 } Else { Type: FontType }\n}\n"
        "*DeviceFonts: IDList { { \"Courier\" 1 } }\n*A: \"\x83\x7D\"";
    // Starts at 1, as there is nothing to read in an empty prefix. Each length cuts the text
    // inside some quote, bracket, keyword or line end.
    for (size_t n = 1; n <= text.size(); ++n) {
        SCOPED_TRACE(n);
        // A new vector for each prefix gives a block of n bytes, so a read at offset n falls
        // outside it.
        const std::vector<char> bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
        ModelBuild* build = MdlCompileBytesWith(MdlProductionStatementTable(), bytes.data(), static_cast<DWORD>(n));
        // A statement cut off by the end of the data does not fail the compile; a build still
        // comes back.
        ASSERT_NE(build, nullptr);
        MdlFreeModelBuild(build);
    }
}

TEST_F(MdlReader, CompileFailsOnlyWithoutAFileOrMemory) {
    EXPECT_EQ(MdlCompileDescriptionFileWith(&kTable, u"C:\\desc\\missing.qpd"), nullptr);
    EXPECT_EQ(Compile(""), "null");  // an empty file cannot be mapped
    // Text without a statement is no failure: the build exists and the log is empty, unlike the
    // "null" of the empty file above.
    EXPECT_EQ(Compile("no statements at all"), "");
    // The begin and end hooks must pair up in failed compiles as well.
    EXPECT_EQ(g_ends, g_begins);
}

// A row of a braced table that stands after the table's closing brace
// would be dropped as a blank-led line: the compile fails and names its line.
TEST_F(MdlReader, TableRowAfterTheClosingBraceFailsTheCompileWithItsLine) {
    const struct {
        const char* name;
        std::string file;
        uint32_t line;  // 0: the compile succeeds
    } cases[] = {
        {"row on the next line", "*A: {\r\n   { 1 } { 2 } }\r\n   { 3 }\r\n*B: 1\r\n", 3},
        {"tab before the row, LF and lone CR line ends", "*B: 1\n*% note\r*A: { { 1 } }\n\t{ 2 } }\n", 4},
        {"row after a one-line table", "*A: { { 1 } }\n\n  {\n", 3},
        {"rows inside the braces", "*A: {\n   { 1 }\n   { 2 } }\n*B: 1\n", 0},
        {"other blank-led lines", "*A: { { 1 } }\n   *B: 2\n  x {\n   \n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteDesc(c.file);
        // Filled with values that no case expects, so a successful compile has to write the zeros
        // itself.
        MdlCompileReport report{-1, 99};
        ModelBuild* build = MdlCompileDescriptionFileReporting(&kTable, kPath, &report);
        // Null exactly in the cases that name a line, so the free at the end of the loop body is
        // also called with null.
        EXPECT_EQ(build == nullptr, c.line != 0);
        EXPECT_EQ(report.status, c.line != 0 ? DESC_STRAY_ROW : 0);
        EXPECT_EQ(report.line, c.line);
        MdlFreeModelBuild(build);
    }
    EXPECT_EQ(g_ends, g_begins);
    char out[4096] = {};
    PlatGetDebugOutput(out, sizeof out);
    EXPECT_NE(std::string(out).find("line 3: a table row after the table's closing brace"), std::string::npos);
}

// A statement the reader refuses for a bracket or quote out of place, or
// that the file ends inside, an unknown keyword, a quoted value that takes
// in the statement after it and lines that are no statement are reported
// with the line they start on; the statements around them are read as
// before.
TEST_F(MdlReader, RefusedValuesAndUnfinishedStatementsAreReportedWithTheirLine) {
    const struct {
        const char* name;
        std::string file;
        uint32_t line;     // 0: no note
        const char* note;  // a part of the note
    } cases[] = {
        {"')' without '('", "*A: 1\r\n*B: x )\r\n*A: 2\r\n", 2, "\")\" without its \"(\""},
        {"'(' inside quotes", "*A: 1\r\n*B: \"a (\"\r\n*A: 2\r\n", 2, "\"(\" inside quotes"},
        {"'}' without '{'", "*A: 1\n*%\n*B: x }\n*A: 2\n", 3, "\"}\" without its \"{\""},
        {"'{' in parentheses", "*A: 1\r\n*B: ( x\r\n { y }\r\n*A: 2\r\n", 2, "\"{\" inside quotes or parentheses"},
        {"three words before the colon", "*A: 1\r\n*B x y z: 1\r\n*A: 2\r\n", 2, "more than an option"},
        {"quote never closed", "*A: 1\r\n*B: \"abc\r\n*A: 2\r\n", 2, "the file ends inside this statement"},
        {"last line without a line end", "*A: 1\r\n*A: 2", 2, "the file ends inside this statement"},
        {"a quoted '(' written %(", "*A: 1\r\n*B: \"a %( b\"\r\n*A: 2\r\n", 0, nullptr},
        {"lines of no statement", "*A: 1\r\nxyz\r\n#\r\n*A: 2\r\n", 2, "2 lines skipped from here on"},
        {"a quoted value taking in a statement", "*A: 1\r\n*B: \"abc\r\n*A: 2\"\r\n*A: 3\r\n", 2,
         "takes in 1 line beginning with \"*\""},
        {"an unknown keyword", "*A: 1\r\n*Nosuch: 2\r\n*A: 2\r\n", 2, "unknown keyword \"*Nosuch\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteDesc(c.file);
        g_log.clear();
        MdlCompileReport report{};
        ModelBuild* build = MdlCompileDescriptionFileReporting(&kTable, kPath, &report);
        // Unlike a stray table row, these faults only add a note; the compile still gives a build.
        ASSERT_NE(build, nullptr);
        MdlFreeModelBuild(build);
        // Each file starts with "*A: 1", which must be read whatever follows it. The log is known
        // not to be empty only because of that.
        EXPECT_EQ(g_log.front(), "A|||1");
        if (c.line == 0) {
            // The escaped "%(" is proper text inside quotes, so it must leave no note at all.
            EXPECT_EQ(report.noteCount, 0u);
            continue;
        }
        // One note for each fault, not one for each line: the two lines that are no statement
        // share a single note with their count.
        ASSERT_EQ(report.noteCount, 1u);
        EXPECT_EQ(report.notes[0].line, c.line);
        EXPECT_NE(std::string(report.notes[0].text).find(c.note), std::string::npos) << report.notes[0].text;
    }
}

TEST_F(MdlReader, AllocationFailuresGiveNullOrACleanBuild) {
    // A value longer than a part's word block: read in place, it needs no memory.
    std::string file = "*A: 1\n*B: " + std::string(3000, 'x') + "\n*A: 2\n";
    WriteDesc(file);
    int nulls = 0;
    // Fails the first allocation, then the second, and so on. Sixteen rounds go past the last
    // allocation of a compile, so the later rounds must succeed.
    for (DWORD nth = 1; nth <= 16; ++nth) {
        SCOPED_TRACE(nth);
        g_log.clear();
        PlatInjectFault(PLAT_FAULT_ALLOC, nth, ERROR_NOT_ENOUGH_MEMORY, FALSE);
        ModelBuild* build = MdlCompileDescriptionFileWith(&kTable, kPath);
        // Cleared straight after the compile, because in the later rounds the fault is never
        // reached and would still be pending for other code.
        PlatClearFaults();
        if (build == nullptr) {
            ++nulls;
            continue;
        }
        // It is all or nothing: if a build comes back, none of the three statements is missing.
        EXPECT_EQ(g_log.size(), 3u);
        MdlFreeModelBuild(build);
    }
    // the parts and their four word blocks, build, header, arena and its first
    // chunk, the reader's copy of the file, the reader
    EXPECT_EQ(nulls, 11);
}

// ---------------------------------------------------------------- hostile files

TEST_F(MdlReader, SurvivesTruncatedBinaryAndPathologicalFiles) {
    const std::string good =
        "*% model\r\n*FileVersion: 7.68\r\n*OpenUI *QPD_X: PickOne\n*QPD_X Y: \"a%\"b<41 42>\"\n"
        "*Judge 1: ( x ||\n y )\n*A: { { \"q\" } }\n*CloseUI\n";
    // Cuts the file after each byte, this time through a real file and the recording table. The
    // hook counts add up over the rounds, so only their equality can be checked.
    for (size_t n = 1; n <= good.size(); ++n) {
        SCOPED_TRACE(n);
        std::string log = Compile(good.substr(0, n));
        EXPECT_NE(log, "null");
        EXPECT_EQ(g_ends, g_begins);
    }

    // The nul-byte case states its length, 15, because a string built from the literal alone would
    // stop at the first nul, after five characters.
    struct Case {
        const char* name;
        std::string file;
    } cases[] = {
        {"binary", [] {
             std::string s;
             // A fixed seed gives the same bytes on each run, so a failure can be repeated. The
             // top byte is taken because the low bits of such a generator repeat after short
             // periods; the unsigned arithmetic wraps by definition.
             uint32_t x = 12345;
             for (int i = 0; i < 20000; ++i) {
                 x = x * 1103515245u + 12345u;
                 s.push_back(static_cast<char>(x >> 24));
             }
             return s;
         }()},
        {"nul bytes", std::string("*A: x\0y\n*B\0: 1\n", 15)},
        {"100,000-character line", "*A: " + std::string(100000, 'w') + "\n*B: 1\n"},
        {"100,000-character keyword", "*" + std::string(100000, 'K') + ": 1\n"},
        {"deep braces", "*A: " + std::string(100000, '{') + std::string(100000, '}') + "\n"},
        {"deep parentheses unclosed", "*A: " + std::string(100000, '(') + "\n"},
        {"2 MB unterminated brace", "*A: {" + std::string(2 << 20, 'z')},
        {"only stars", std::string(5000, '*')},
        {"only line ends", std::string(5000, '\n')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(Compile(c.file), "null");
    }
    // The long value must arrive whole and the next statement must still be read; not crashing is
    // not enough.
    EXPECT_EQ(Compile("*A: " + std::string(100000, 'w') + "\n*B: 1\n"), "A|||" + std::string(100000, 'w') + "\nB|||1\n");
    // The size is "A|||" with 4, 2000 braces, one line end and the 6 characters of "B|||1" with
    // its line end, 2011 in all.
    EXPECT_EQ(Compile("*A: " + std::string(1000, '{') + std::string(1000, '}') + "\n*B: 1\n").size(), 4 + 2000 + 1 + 6u);
}

TEST_F(MdlReader, DoubleByteLeadAtTheEndOfDataEndsTheCompile) {
    ASSERT_TRUE(PlatSetProfileValue("CodePage", "932"));
    // The quoted value ends with a lead byte that has no trail byte, so the statement stays
    // unfinished and only A is logged.
    EXPECT_EQ(Compile("*A: 1\n*B: \"\x82"), "A|||1\n");
    EXPECT_EQ(Compile("*A: 1\n*B: \x82\n"), "A|||1\n");  // the lead byte takes the line end
}

// The production table's keyword index finds, for every keyword of its rows
// and for near misses, the row a walk of the rows in order finds; a table
// whose index holds a keyword twice answers its first row.
TEST_F(MdlReader, KeywordIndexAnswersAsAWalkInRowOrder) {
    const MdlStatementTable* production = MdlProductionStatementTable();
    ASSERT_NE(production->pfnKeywordIndex, nullptr);
    // The plain search that the index is measured against. Comparing as std::string counts a nul
    // inside the word, so "Item" with a nul behind it is not "Item". Rows without a keyword are
    // passed over.
    auto walk = [](const MdlStatementTable* table, const std::string& word) -> const DescKeywordRow* {
        for (uint32_t i = 0; i < table->rowCount; ++i)
            if (table->rows[i].keyword != nullptr && word == table->rows[i].keyword) return &table->rows[i];
        return nullptr;
    };
    std::vector<std::string> words = {"", "Open", "openui", "OpenUI ", "Default", "CloseUIX", std::string("Item\0", 5)};
    for (uint32_t i = 0; i < production->rowCount; ++i) {
        const std::string keyword = production->rows[i].keyword;
        // Four words for each row: the keyword itself, one letter more, one letter less, and a
        // star in front. Only the first should be found.
        words.insert(words.end(), {keyword, keyword + "s", keyword.substr(0, keyword.size() - 1), "*" + keyword});
    }
    size_t found = 0;
    for (const std::string& word : words) {
        SCOPED_TRACE(word);
        TokenBuffer part{};
        MdlSetToken(&part, word.data(), static_cast<uint32_t>(word.size()));
        const DescKeywordRow* row = MdlFindKeywordRow(production, &part);
        EXPECT_EQ(row, walk(production, word));
        found += row != nullptr;
        MdlFreeTokenWord(&part);
    }
    // Each row is found once and no near miss is found. A new row named like another with an "s"
    // added, or with its last letter gone, would raise the count and need other near misses.
    EXPECT_EQ(found, production->rowCount);

    // "A" stands in rows 0 and 2 with different handlers, and the last row has no keyword, which
    // both the index and the walk must tolerate.
    static const DescKeywordRow kTwice[] = {{"A", record}, {"B", refuse}, {"A", refuse}, {nullptr, refuse}};
    // Both objects are static so that lambdas without captures can use them; only such lambdas
    // convert to the plain function pointers needed here and in the table.
    static const MdlNameHash kTwiceIndex(4, [](uint32_t row) { return kTwice[row].keyword; });
    MdlStatementTable twice = kTable;
    twice.rows = kTwice;
    twice.rowCount = 4;
    twice.pfnKeywordIndex = [] { return &kTwiceIndex; };
    for (const char* word : {"A", "B", "C"}) {
        TokenBuffer part{};
        MdlSetToken(&part, word, 1);
        // Row addresses are compared, so "A" must give row 0 and not its twin in row 2. "C" gives
        // null both ways.
        EXPECT_EQ(MdlFindKeywordRow(&twice, &part), walk(&twice, word)) << word;
        MdlFreeTokenWord(&part);
    }
}

// ---------------------------------------------------------------- files, printers and the probe

TEST_F(MdlReader, MapFileRefusesMissingAndEmptyFiles) {
    // Odd starting values, so that the later check of the size shows that a refused call left it
    // alone.
    const void* view = reinterpret_cast<const void*>(0x1);
    DWORD cb = 77;
    EXPECT_FALSE(MdlMapFile(u"C:\\desc\\missing.qpd", &view, &cb));
    WriteDesc("");
    EXPECT_FALSE(MdlMapFile(kPath, &view, &cb));
    EXPECT_EQ(cb, 77u);
    EXPECT_EQ(MdlOpenReader(kPath), nullptr);
    WriteDesc("abc");
    ASSERT_TRUE(MdlMapFile(kPath, &view, &cb));
    EXPECT_EQ(cb, 3u);
    EXPECT_EQ(memcmp(view, "abc", 3), 0);
    // A successful call hands the view to the caller, who must unmap it.
    UnmapViewOfFile(view);
}

// A file read whole and the same file mapped give the same statements, on
// either side of the size limit; an empty or missing file gives no reader
// either way, and a read reader frees its copy on close (ASan's leak check).
TEST_F(MdlReader, ReadWholeAndMappedReadersGiveTheSameStatements) {
    const std::string sample = read_sample_file();
    ASSERT_GT(sample.size(), 1000u);
    // Takes over the reader and closes it, also when it is null. The status is written with each
    // statement, so two readers must agree on refusals and on the end as well as on accepted text.
    auto statements = [](DescReader* reader) {
        std::string out;
        StatementTokens* tokens = MdlNewStatementTokens();
        if (reader == nullptr || tokens == nullptr) out = "no reader";
        for (int status = DESC_OK; reader != nullptr && tokens != nullptr && status != DESC_END;) {
            status = MdlReadStatement(tokens, reader);
            out += std::to_string(status) + " " + describe(tokens) + "\n";
        }
        MdlFreeStatementTokens(tokens);
        MdlCloseReader(reader);
        return out;
    };
    const DWORD cbSample = static_cast<DWORD>(sample.size());
    struct Case {
        const char* name;
        DWORD limit;
        bool mapped;
    };
    // The limit is inclusive: a file of exactly that size is read whole, and one byte more is
    // mapped. The last case relies on the sample being no larger than the default limit.
    const Case cases[] = {
        {"mapped (limit 0)", 0, true},
        {"mapped (one byte over the limit)", cbSample - 1, true},
        {"read (exactly at the limit)", cbSample, false},
        {"read (default limit)", MDL_READ_WHOLE_LIMIT, false},
    };
    WriteDesc(sample);
    const std::string expected = statements(MdlOpenReaderOnBytes(sample.data(), cbSample));
    // Keeps the comparisons from passing on nothing, for instance when both sides only say "no
    // reader".
    ASSERT_GT(expected.size(), sample.size() / 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DescReader* reader = MdlOpenReaderLimited(kPath, c.limit);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->mapped, c.mapped);
        EXPECT_EQ(reader->owned, !c.mapped);
        EXPECT_EQ(reader->cbView, cbSample);
        EXPECT_NE(static_cast<const void*>(reader->view), static_cast<const void*>(sample.data()));
        // Must come last, because the call closes the reader and its fields can no longer be
        // looked at.
        EXPECT_EQ(statements(reader), expected);
    }
    for (DWORD limit : {DWORD{0}, MDL_READ_WHOLE_LIMIT}) {
        EXPECT_EQ(MdlOpenReaderLimited(u"C:\\desc\\missing.qpd", limit), nullptr);
        WriteDesc("");
        EXPECT_EQ(MdlOpenReaderLimited(kPath, limit), nullptr);
    }
    EXPECT_EQ(MdlOpenReaderLimited(nullptr, MDL_READ_WHOLE_LIMIT), nullptr);
}

TEST_F(MdlReader, ProbeReadsTheFirstFileVersionCutTo14Characters) {
    struct Case {
        const char* name;
        std::string file;
        // "keep" stands for a buffer the probe did not touch, which covers a missing version, one
        // without a line end and one without a colon. In the first case the refused "*A }" is
        // passed over and the first of two versions wins.
        std::u16string version;
    } cases[] = {
        {"plain", "*% x\n*A }\n*FileVersion: 7.68\n*FileVersion: 9\n", u"7.68"},
        {"quotes kept", "*FileVersion: \"7.68\"\n", u"\"7.68\""},
        {"cut to 14", "*FileVersion: 123456789012345678\n", u"12345678901234"},
        {"none", "*A: 1\n", u"keep"},
        {"without line end", "*FileVersion: 7.68", u"keep"},
        {"refused form", "*FileVersion 7.68\n", u"keep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteDesc(c.file);
        WCHAR out[16];
        lstrcpynW(out, u"keep", 16);
        out[15] = 0x7777;  // sentinel: the probe writes at most 15 characters
        // The result is 1 even when nothing was found, and below even when the file is missing. A
        // caller can tell only from the buffer, so it has to set that beforehand.
        EXPECT_EQ(MdlReadFileVersion(kPath, out), 1);
        EXPECT_EQ(std::u16string(out), c.version);
        EXPECT_EQ(out[15], 0x7777);
    }
    WCHAR out[16] = u"keep";
    EXPECT_EQ(MdlReadFileVersion(u"C:\\desc\\missing.qpd", out), 1);
    EXPECT_EQ(std::u16string(out), u"keep");
}

TEST_F(MdlReader, DataFilePathComesFromThePrintersDriver) {
    // The three files must exist before the driver is added, because adding it copies them into
    // the driver directory.
    WriteHostFile("C/src/qumagr.dll", "renderer");
    WriteHostFile("C/src/qumaui.dll", "interface");
    WriteHostFile("C/src/model.qpd", "*FileVersion: 7.68\n");
    DRIVER_INFO_3W di{};
    di.cVersion = 3;
    di.pName = const_cast<LPWSTR>(u"QUMA Test");
    di.pEnvironment = const_cast<LPWSTR>(u"Windows x64");
    di.pDriverPath = const_cast<LPWSTR>(u"C:\\src\\qumagr.dll");
    di.pDataFile = const_cast<LPWSTR>(u"C:\\src\\model.qpd");
    di.pConfigFile = const_cast<LPWSTR>(u"C:\\src\\qumaui.dll");
    // The driver has to be installed before the printer, which refers to it by name.
    ASSERT_TRUE(AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&di), APD_COPY_NEW_FILES));
    PRINTER_INFO_2W pi{};
    pi.pPrinterName = const_cast<LPWSTR>(u"Desk");
    pi.pPortName = const_cast<LPWSTR>(u"FILE:");
    pi.pDriverName = const_cast<LPWSTR>(u"QUMA Test");
    HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
    ASSERT_NE(printer, nullptr);

    WCHAR* path = MdlGetDataFilePath(printer);
    ASSERT_NE(path, nullptr);
    std::u16string text(path);
    // Only the last 10 characters are compared, the backslash and "model.qpd", since the directory
    // is the one the driver was copied to and not C:\src.
    EXPECT_EQ(text.substr(text.size() - 10), u"\\model.qpd");
    WCHAR version[16] = {};
    MdlReadFileVersion(path, version);
    EXPECT_EQ(std::u16string(version), u"7.68");
    // The caller owns the path and releases it with MdlBuildFree.
    MdlBuildFree(path);

    PlatInjectFault(PLAT_FAULT_ALLOC, 1, ERROR_NOT_ENOUGH_MEMORY, TRUE);
    EXPECT_EQ(MdlGetDataFilePath(printer), nullptr);
    // Cleared before the handle is closed, so the fault cannot reach the calls that follow.
    PlatClearFaults();
    ClosePrinter(printer);
    EXPECT_EQ(MdlGetDataFilePath(nullptr), nullptr);
}

// ---------------------------------------------------------------- lexical layer

TEST(MdlText, CharacterClasses) {
    // The bits overlap, so whole masks are compared. A star is a separator and a word character
    // but not a keyword character; a letter past F keeps the keyword and word bits but loses the
    // hex bit; bytes from 0x80 up have no class.
    struct Case {
        unsigned char ch;
        uint8_t bits;
    } cases[] = {
        {'\t', CC_SEPARATOR | CC_BLANK}, {'\n', CC_SEPARATOR | CC_EOL}, {'\r', CC_SEPARATOR | CC_EOL},
        {' ', CC_SEPARATOR | CC_BLANK},  {'*', CC_SEPARATOR | CC_WORD}, {'/', CC_SEPARATOR | CC_KEYWORD},
        {':', CC_SEPARATOR},             {'=', CC_SEPARATOR | CC_WORD}, {'|', CC_SEPARATOR | CC_WORD},
        {'!', CC_WORD},                  {'-', CC_WORD},                {'@', CC_KEYWORD | CC_WORD},
        {'\\', CC_KEYWORD | CC_WORD},    {'`', CC_KEYWORD | CC_WORD},   {'7', CC_KEYWORD | CC_WORD | CC_DIGIT},
        {'b', CC_KEYWORD | CC_WORD | CC_HEXLETTER}, {'G', CC_KEYWORD | CC_WORD}, {'~', CC_WORD},
        {0x7F, 0},                       {0x00, 0},                     {0x0B, 0},
        {0x82, 0},                       {0xFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ch));
        // Where char is signed, 0x82 and 0xFF arrive as negative numbers, so the lookup must treat
        // its argument as an unsigned byte.
        EXPECT_EQ(MdlCharClass(static_cast<char>(c.ch)), c.bits);
    }
}

TEST(MdlText, NextWord) {
    TextBuffer b("  *QPD_PrintQuality:");
    char term = 'x';
    // Leading blanks and the star are passed over, and the colon that ends the word is consumed
    // and handed back. The next call is then at the end and gives null with terminator 0.
    EXPECT_STREQ(MdlNextWord(&b.buffer, &term), "QPD_PrintQuality");
    EXPECT_EQ(term, ':');
    EXPECT_EQ(MdlNextWord(&b.buffer, &term), nullptr);
    EXPECT_EQ(term, 0);

    TextBuffer s("IDList {\n OPT_A\tOPT_B{ \"x\" } last");
    std::vector<std::string> words;
    std::string terms;
    // Only null ends the loop. An empty word is a normal result: it reports a brace or quote that
    // had no word in front of it.
    for (char* w; (w = MdlNextWord(&s.buffer, &term)) != nullptr;) {
        words.push_back(w);
        terms.push_back(term == 0 ? '0' : term);
    }
    EXPECT_EQ(words, (std::vector<std::string>{"IDList", "", "OPT_A", "OPT_B", "", "x", "", "last"}));
    // Pairs with the words above: "IDList" ends at a blank, the first empty word at "{", "OPT_A"
    // at the tab and "OPT_B" at its brace. '0' stands for the end of the text.
    EXPECT_EQ(terms, std::string(" {\t{\"\"}0"));
    EXPECT_EQ(s.buffer.cursor, strlen("IDList {\n OPT_A\tOPT_B{ \"x\" } last"));
    EXPECT_EQ(s.bytes, std::vector<char>(s.bytes.begin(), s.bytes.end()));  // only read
}

TEST(MdlText, NextIntAndSkipPast) {
    TextBuffer b(" \n-42, 7x  abc 9");
    char next = 0;
    EXPECT_EQ(MdlNextInt(&b.buffer, &next), -42);
    EXPECT_EQ(next, ',');
    EXPECT_EQ(MdlNextInt(&b.buffer, &next), 0);  // the comma is not a number: nothing consumed
    EXPECT_EQ(next, ',');
    // The step a caller needs between two numbers: MdlNextInt does not move past the comma, so
    // without this it would answer 0 again and again.
    EXPECT_EQ(MdlSkipPast(&b.buffer, ','), 1);
    EXPECT_EQ(MdlNextInt(&b.buffer, &next), 7);
    EXPECT_EQ(next, 'x');
    EXPECT_EQ(MdlSkipPast(&b.buffer, 'c'), 1);
    EXPECT_EQ(MdlNextInt(&b.buffer, nullptr), 9);
    // At the end the answer is also 0; only the following character, now 0, tells this from a real
    // zero.
    EXPECT_EQ(MdlNextInt(&b.buffer, &next), 0);
    EXPECT_EQ(next, 0);
    // A character that is not found gives 0 and leaves the cursor at the end of the 16-byte text.
    EXPECT_EQ(MdlSkipPast(&b.buffer, 'q'), 0);
    EXPECT_EQ(b.buffer.cursor, 16u);

    TextBuffer wild("12");
    wild.buffer.cursor = 5000;  // a cursor past the text stays on its end
    EXPECT_EQ(MdlNextWord(&wild.buffer, &next), nullptr);
    EXPECT_EQ(MdlTakeQuotedString(&wild.buffer, nullptr), nullptr);
}

TEST(MdlText, TakeQuotedString) {
    struct Case {
        const char* value;
        const char* decoded;  // null: no string
        char terminator;
        // Offset just behind the closing quote. The terminator is the character at that offset,
        // looked at but not consumed: in the fourth case the quote is byte 11, the cursor is 12
        // and 'x' is still to be read.
        uint32_t cursor;
    } cases[] = {
        {"\"AB<4142>%<X\"", "ABAB<X", 0, 13},
        {"\"\" rest", nullptr, ' ', 2},
        {"{ \"@PJL EOJ<0D0A>\" }", "@PJL EOJ\r\n", ' ', 18},
        {"\"a\r\nb%%%\"%(\"x", "ab%\"(", 'x', 12},
        {"\"<4 1g42>\"", "B", 0, 10},          // lone digit and other bytes are passed over
        {"\"<41\"", "A", 0, 5},                // the quote ends hex mode's text too
        {"\"unterminated", "unterminated", 0, 13},
        {"\"x%", "x", 0, 3},
        {"no quote here", nullptr, 0, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TextBuffer b(c.value);
        // Preset to a character that no case expects, so a terminator of 0 shows that it was
        // written.
        char term = 'q';
        std::string got = take(&b.buffer, &term);
        EXPECT_EQ(got, c.decoded != nullptr ? c.decoded : "<null>");
        EXPECT_EQ(term, c.terminator);
        EXPECT_EQ(b.buffer.cursor, c.cursor);
    }
    // An empty text moves past itself, so the text after it is still found.
    TextBuffer pair("{ \"\" \"<0D0A>\" }");
    EXPECT_EQ(take(&pair.buffer), "<null>");
    EXPECT_EQ(take(&pair.buffer), "\r\n");

    TextBuffer wide("\"Gothic\" x");
    char term = 0;
    // The same reading with a wide result, which the caller also frees with MdlBuildFree.
    WCHAR* w = MdlTakeQuotedWide(&wide.buffer, &term);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::u16string(w), u"Gothic");
    EXPECT_EQ(term, ' ');
    MdlBuildFree(w);
}

TEST(MdlText, PlainTextHelpers) {
    struct IntCase {
        const char* text;
        int32_t value;
        // The count separates no number from a real zero: "-" and "x1" give value 0 with 0
        // characters consumed.
        uint32_t consumed;
    } ints[] = {{"123abc", 123, 3}, {"-45 ", -45, 3}, {"-", 0, 0}, {"x1", 0, 0}, {"", 0, 0}, {"007", 7, 3}};
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.text);
        uint32_t consumed = 99;
        EXPECT_EQ(MdlParseInt(c.text, &consumed), c.value);
        EXPECT_EQ(consumed, c.consumed);
    }
    // The loose form gathers digits across other characters until a blank or an equals sign: "a1b2
    // 3" gives 12 and "=5" gives 0. A minus in the middle makes the whole number negative, so
    // "1-2" gives -12.
    struct LooseCase {
        const char* text;
        int32_t value;
    } loose[] = {{"12=Duplex", 12}, {"Judge7", 7}, {"1-2", -12}, {"a1b2 3", 12}, {"=5", 0}, {"", 0}, {"Transact10", 10}};
    for (const LooseCase& c : loose) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MdlParseLooseNumber(c.text), c.value);
    }
    EXPECT_STREQ(MdlNameAfterEquals("3=IsA4"), "IsA4");
    // The name starts after the first equals sign; later ones belong to it.
    EXPECT_STREQ(MdlNameAfterEquals("3=a=b"), "a=b");
    EXPECT_EQ(MdlNameAfterEquals("3"), nullptr);

    // The closing row with the null keyword carries the value for words not in the table, here 1.
    // It both ends the search and sets the default.
    static const DescKeyword kTypes[] = {{"PickOne", 1}, {"PickMany", 2}, {nullptr, 1}};
    static const DescKeyword kShow[] = {{"Password", 0x100}, {nullptr, 0}};
    EXPECT_EQ(MdlLookupKeyword(kTypes, "PickMany"), 2);
    EXPECT_EQ(MdlLookupKeyword(kTypes, "pickmany"), 1);
    // The whole word must match; a beginning such as "Pass" is not enough. A null word below also
    // gets the default.
    EXPECT_EQ(MdlLookupKeyword(kShow, "Pass"), 0);
    EXPECT_EQ(MdlLookupKeyword(kShow, nullptr), 0);

    // The last six characters are the neighbours of the valid ranges, such as '/' before '0', ':'
    // after '9' and '@' before 'A', to catch a range that is off by one. The loop runs over the
    // values, so the closing nul is left out.
    const char digits[] = "0123456789ABCDEFabcdefgG/:@`";
    const int values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15, -1, -1, -1, -1, -1, -1};
    for (size_t i = 0; i < std::size(values); ++i) {
        SCOPED_TRACE(digits[i]);
        EXPECT_EQ(MdlHexDigitValue(digits[i]), values[i]);
    }

    // An empty text passes both tests, so a caller that needs at least one character must check
    // for that itself. Signs, blanks and letters beyond ASCII fail both.
    struct ClassCase {
        const char* text;
        int digits;
        int alnum;
    } classes[] = {{"", 1, 1}, {"0123", 1, 1}, {"12a", 0, 1}, {"Ab9z", 0, 1}, {"a b", 0, 0}, {"-1", 0, 0}, {"\xE9", 0, 0}};
    for (const ClassCase& c : classes) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MdlIsAllDigits(c.text), c.digits);
        EXPECT_EQ(MdlIsAlphanumeric(c.text), c.alnum);
    }
}

// Has a name of its own because googletest does not let TEST and TEST_F share a suite, and these
// tests need the platform fixture to set the code page.
class MdlTextCodePage : public PlatTest {};

TEST_F(MdlTextCodePage, ConversionsAlwaysTerminate) {
    WCHAR wide[8];
    for (WCHAR& w : wide) w = 0x7777;
    // The count includes the terminator: 4 gives three characters and the zero, and wide[4] keeps
    // its mark.
    MdlAnsiToWide(wide, "abcdef", 4);
    EXPECT_EQ(std::u16string(wide), u"abc");
    EXPECT_EQ(wide[4], 0x7777);
    // A count of 0 converts the whole text, so the output must be large enough for it.
    MdlAnsiToWide(wide, "caf\xE9", 0);
    EXPECT_EQ(std::u16string(wide), u"caf\u00E9");

    char ansi[8];
    memset(ansi, 'Z', sizeof(ansi));
    MdlWideToAnsi(ansi, u"abcdefgh", 4);  // longer than the output: cut and terminated
    EXPECT_STREQ(ansi, "abc");
    EXPECT_EQ(ansi[4], 'Z');
    // A length of -1 also takes the whole text here.
    MdlWideToAnsi(ansi, u"caf\u00E9", -1);
    EXPECT_STREQ(ansi, "caf\xE9");
    MdlWideToAnsi(ansi, u"", 0);
    EXPECT_STREQ(ansi, "");
}

TEST_F(MdlTextCodePage, DoubleBytePageConvertsWholeCharacters) {
    ASSERT_TRUE(PlatSetProfileValue("CodePage", "932"));
    ASSERT_EQ(GetACP(), 932u);
    WCHAR wide[8] = {};
    // The last trail byte, 0x41, is also the letter 'A'. It must go with its lead byte 0x83 and
    // not turn up as a character of its own.
    MdlAnsiToWide(wide, "\x82\xA0x\x83\x41", 0);  // HIRAGANA A, x, KATAKANA A
    EXPECT_EQ(std::u16string(wide), u"\u3042x\u30A2");
    MdlAnsiToWide(wide, "\x82\xA0x\x83\x41", 3);
    EXPECT_EQ(std::u16string(wide), u"\u3042x");

    char ansi[8];
    // Refilled before each conversion whose result is cut short, so the terminator found must come
    // from that call and not from an earlier one.
    memset(ansi, 'Z', sizeof(ansi));
    MdlWideToAnsi(ansi, u"\u3042x\u30A2", 0);  // len from the wide length: 4 bytes hold two characters
    EXPECT_STREQ(ansi, "\x82\xA0x");
    memset(ansi, 'Z', sizeof(ansi));
    // The first character takes 2 of the 4 bytes and the terminator 1. The second needs 2 and only
    // 1 is left, so it is dropped whole.
    MdlWideToAnsi(ansi, u"\u3042\u30A2", 4);  // never half a character
    EXPECT_STREQ(ansi, "\x82\xA0");
    // Needs 2 + 1 + 2 bytes and the terminator, 6 in all, so the 8 bytes hold the full text.
    MdlWideToAnsi(ansi, u"\u3042x\u30A2", 8);
    EXPECT_STREQ(ansi, "\x82\xA0x\x83\x41");

    TextBuffer b("\"\x83\x7D%}\"");  // a trail byte '}' is not a bracket
    EXPECT_EQ(take(&b.buffer), "\x83\x7D}");
}

}  // namespace
