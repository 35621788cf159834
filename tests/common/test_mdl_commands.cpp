// Header statements of the description compiler: FileVersion, module names,
// CommandString, DeviceFonts / FontCartridge and CommandGroup.
//
// Most tests compile a small description text from the machine root through
// a statement table of just these handlers (plus Judge, for named judges);
// refusals are checked by calling a handler on hand-made tokens.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "model/mdl_build.h"
#include "model/mdl_commands.h"
#include "model/mdl_rules.h"
#include "option/option.h"
#include "plat_fixture.h"
#include "plat_test.h"

namespace {

// The keywords stand here without the leading asterisk that the description texts write. Judge is
// listed because a Command in a group may name a judge, and a name such as HiRes resolves only
// after a Judge statement has given it a number.
const DescKeywordRow kRows[] = {
    {"FileVersion", MdlStmtFileVersion},
    {"CommandGroup", MdlStmtCommandGroup},
    {"DeviceFonts", MdlStmtDeviceFonts},
    {"FontCartridge", MdlStmtFontCartridge},
    {"CommandString", MdlStmtCommandString},
    {"Judge", MdlStmtJudge},
    {"UIResDLLName", MdlStmtUiResDllName},
    {"ExcDepDLLName", MdlStmtExcDepDllName},
};

// The entries are matched to the members of MdlStatementTable by position, so the nullptr entries
// hold places and must stay where they are. The row count comes from std::size, so a row added to
// kRows is counted without a change here.
const MdlStatementTable kTable = {
    kRows,
    static_cast<uint32_t>(std::size(kRows)),
    nullptr,
    nullptr,
    MdlBeginCompile,
    MdlEndCompile,
    nullptr,
    MdlFreeRuleLists,
    MdlFreeCommandRecords,
    nullptr,
    nullptr,
    MdlDumpCommands,
};

// Owns a build for the length of a scope.
struct BuildHolder {
    // Null means nothing is owned. A test that frees the build early must set this back to null,
    // or the destructor would free the same build a second time.
    ModelBuild* build = nullptr;
    // Runs also when an ASSERT leaves the test early, so a failed check does not leak the build.
    ~BuildHolder() { MdlFreeModelBuild(build); }
};

// Tokens over test-owned strings (the handlers scan and overwrite them).
struct Tokens {
    // The token buffers are set to the storage of these strings, so both must stay alive and
    // unresized for as long as tokens is in use.
    std::string option, value;
    StatementTokens tokens{};
    // The arguments are moved into the members first and the buffers are set in the body, when all
    // the strings exist. Setting a buffer to a parameter instead would leave it pointing at a
    // moved-from string that dies with the constructor call.
    Tokens(std::string opt, std::string val) : option(std::move(opt)), value(std::move(val)) {
        set(&tokens.option, &option);
        set(&tokens.value, &value);
        set(&tokens.keyword, &keyword_);
        set(&tokens.translation, &translation_);
        // Word blocks taken now, as a compile takes them once before any
        // statement, so the faults below count only the statement's own.
        for (TokenBuffer* part : {&tokens.keyword, &tokens.option, &tokens.translation, &tokens.value})
            MdlTokenText(part);
    }
    // Gives back the word blocks that the constructor had MdlTokenText take. The texts themselves
    // belong to the strings, which are destroyed after this body has run.
    ~Tokens() {
        for (TokenBuffer* part : {&tokens.keyword, &tokens.option, &tokens.translation, &tokens.value})
            MdlFreeTokenWord(part);
    }
    // A copy would hold buffers that point into the strings of the source, and both destructors
    // would then free the same word blocks.
    Tokens(const Tokens&) = delete;
    Tokens& operator=(const Tokens&) = delete;

private:
    // The size passed leaves out the terminating zero, so a handler is told the exact end of the
    // text. An empty string gives a buffer of length 0 with a valid pointer.
    static void set(TokenBuffer* buffer, std::string* text) {
        MdlSetToken(buffer, text->data(), static_cast<uint32_t>(text->size()));
    }
    // Both stay empty: the handlers called directly get their input through option and value,
    // while the other two buffers still refer to real storage.
    std::string keyword_, translation_;
};

// Narrows a wide text so that it can be compared with a plain literal and printed by gtest. A null
// pointer becomes "(null)", so a missing name fails a comparison instead of being dereferenced,
// and a character from 0x80 up becomes '?'.
std::string Wide(const WCHAR* text) {
    std::string out;
    if (text == nullptr) return "(null)";
    for (; *text != 0; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return out;
}

// The dump lines of one command group, from its title line up to the next group.
std::string GroupDump(const ModelBuild* build, const std::string& group) {
    std::string dump;
    MdlDumpCommands(build, &dump);
    // This finds the first title that begins with the given name, which is enough because none of
    // the five group names is the beginning of another.
    size_t start = dump.find("CommandGroup " + group);
    if (start == std::string::npos) return "(missing)";
    // The search starts one character on, or it would find the same title again. DocReset is
    // dumped last and has no title after it, so end is npos and the rest of the dump is taken.
    size_t end = dump.find("CommandGroup ", start + 1);
    return dump.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Each test works on one build at a time, kept in holder_ and released with the fixture. Compile
// goes through a file and the whole statement table, while NewBuild gives an empty build for tests
// that call handlers themselves.
class MdlCommands : public PlatTest {
protected:
    // Compiles text (as the file's bytes) with the test table; fails the test when the compile fails.
    ModelBuild* Compile(const std::string& text) {
        // The host path C/models/test.qpd is the file that the compiler opens below as
        // C:\models\test.qpd. A later call in the same test writes the same file again.
        WriteHostFile("C/models/test.qpd", text);
        // The assignment drops the pointer held before, so a test that compiles in a loop must
        // free the earlier build first.
        holder_.build = MdlCompileDescriptionFileWith(&kTable, u"C:\\models\\test.qpd");
        // A non-fatal check, because this function returns a value and a fatal gtest assertion
        // cannot be used in it. The caller must still stop on null before it reads the build.
        EXPECT_NE(holder_.build, nullptr);
        return holder_.build;
    }
    ModelBuild* NewBuild() {
        // No file is read and no statement has run, so whatever records the build later holds come
        // from the handlers the test calls.
        holder_.build = MdlNewModelBuildWith(&kTable);
        return holder_.build;
    }
    BuildHolder holder_;
};

// ---------------------------------------------------------------- header texts

TEST_F(MdlCommands, FileVersionKeepsRawTextCutTo14) {
    struct Case {
        const char* file;
        const char* expected;
    } cases[] = {
        {"*FileVersion: 7.68\n", "7.68"},
        {"*FileVersion: \"7.68\"\n", "\"7.68\""},  // quotes stay: the version compare then fails, as it should
        {"*FileVersion: 12345678901234567890\n", "12345678901234"},
        {"*FileVersion: 1.00 beta version\n*FileVersion: 7.68\n", "7.68"},  // later wins, no leftover of the longer text
        {"*FileVersion\n", ""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        ModelBuild* build = Compile(cases[i].file);
        ASSERT_NE(build, nullptr);
        EXPECT_EQ(Wide(build->header->fileVersion), cases[i].expected);
        // The field is checked through index 15, beyond the visible end. For "7.68" that is
        // indices 4 to 15, which shows that nothing of the longer "1.00 beta version" is left
        // behind it; for the text cut to 14 characters it is the last two.
        for (size_t k = strlen(cases[i].expected); k < 16; ++k) EXPECT_EQ(build->header->fileVersion[k], 0) << k;
        MdlFreeModelBuild(holder_.build);
        // Without this the holder would free the build again, either at the end of the test or
        // after a failed compile in a later round.
        holder_.build = nullptr;
    }
}

TEST_F(MdlCommands, ModuleNamesTakeFirstQuotedTextAndReplace) {
    ModelBuild* build = Compile(
        "*UIResDLLName: \"old.dll\"\n"
        "*UIResDLLName: \"qm100res.dll\" \"second.dll\"\n"
        "*ExcDepDLLName: \"dep.dll\"\n"
        "*ExcDepDLLName: nothing quoted\n");
    ASSERT_NE(build, nullptr);
    EXPECT_EQ(Wide(build->header->uiResDllName), "qm100res.dll");
    EXPECT_EQ(build->header->excDepDllName, nullptr);
}

// ---------------------------------------------------------------- command strings

TEST_F(MdlCommands, CommandStringsDecodeHexAndKeepDuplicates) {
    // In the second string <1B> gives the byte 0x1B, and %< and %> give plain angle brackets, so
    // the result is ESC, '<', 'E', '>' with a stored length of 5. In 12=Reset the number before
    // the equals sign is kept. The line break inside the last text is dropped without a blank in
    // its place.
    ModelBuild* build = Compile(
        "*CommandString 1: \"@PJL ENTER LANGUAGE = QUMA<0D0A>\"\n"
        "*CommandString 2: \"<1B>%<E%>\"\n"
        "*CommandString 1: \"second one\"\n"
        "*CommandString 12=Reset: \"A<00>B\"\n"
        "*CommandString 3: \"line one\n"
        "line two\"\n");
    ASSERT_NE(build, nullptr);
    struct Expect {
        int32_t number;
        std::string text;
    } expected[] = {
        {1, "@PJL ENTER LANGUAGE = QUMA\r\n"},
        {2, "\x1b<E>"},
        {1, "second one"},
        {12, "A"},  // a <00> byte ends the text: the length is strlen + 1 everywhere
        {3, "line oneline two"},
    };
    // The list is walked in the order of the file, so this also checks that entries are appended
    // and that the second number 1 stands beside the first instead of replacing it.
    const CommandStringEntry* entry = build->commandStrings;
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->number, expected[i].number);
        EXPECT_EQ(std::string(entry->text), expected[i].text);
        // The stored length counts the terminating zero: "second one" has 10 characters and gives
        // 11.
        EXPECT_EQ(entry->length, static_cast<int32_t>(expected[i].text.size() + 1));
        entry = entry->next;
    }
    // After the five expected entries the list must end, so a statement that made an extra entry
    // fails here.
    EXPECT_EQ(entry, nullptr);
}

TEST_F(MdlCommands, CommandStringWithoutQuotedTextIsRefused) {
    ModelBuild* build = NewBuild();
    ASSERT_NE(build, nullptr);
    // Four ways to have no text: an empty value, words without quotes, empty quotes, and quotes
    // around a hex group with no digits, which decodes to nothing. Each must be refused without
    // leaving an entry in the list.
    const char* values[] = {"", "no quotes here", "\"\"", "\"<>\""};
    for (size_t i = 0; i < std::size(values); ++i) {
        SCOPED_TRACE(i);
        Tokens t("5", values[i]);
        EXPECT_EQ(MdlStmtCommandString(build, &t.tokens), 0);
        EXPECT_EQ(build->commandStrings, nullptr);
    }
    // The same build then takes a good statement, which shows that the refusals left it usable.
    // The number 5 comes from the option token, not from the value.
    Tokens ok("5", "\"x\"");
    EXPECT_EQ(MdlStmtCommandString(build, &ok.tokens), 1);
    ASSERT_NE(build->commandStrings, nullptr);
    EXPECT_EQ(build->commandStrings->number, 5);
}

TEST_F(MdlCommands, CommandStringOutOfMemoryRefusesCleanly) {
    ModelBuild* build = NewBuild();
    ASSERT_NE(build, nullptr);
    // An entry and its text are separate blocks, so the first and the second allocation are made
    // to fail in turn. Either failure must refuse the statement and leave no half-made entry
    // linked into the list.
    for (DWORD nth = 1; nth <= 2; ++nth) {
        SCOPED_TRACE(nth);
        Tokens t("7", "\"@PJL<0D0A>\"");
        // The fault is set after the tokens are built, because their word blocks are allocations
        // too and would otherwise use up the count.
        PlatInjectFault(PLAT_FAULT_ALLOC, nth, ERROR_NOT_ENOUGH_MEMORY, FALSE);
        EXPECT_EQ(MdlStmtCommandString(build, &t.tokens), 0);
        PlatClearFaults();
        EXPECT_EQ(build->commandStrings, nullptr);
    }
}

// ---------------------------------------------------------------- fonts

TEST_F(MdlCommands, FontListsTable) {
    struct Case {
        const char* value;
        bool array;  // an array is stored (one slot per counted group)
        const char* expected;  // "id name;..." of the items made
    } cases[] = {
        {"IDList { { \"Courier\" 1 } { \"Gothic\" 2 } }", true, "1 Courier;2 Gothic;"},
        {"IDList {\n  { \"Courier\" 1 }\n  { \"Gothic\"\t22 }\n}", true, "1 Courier;22 Gothic;"},
        {"IDList { { \"A\" 1 } { \"B\" 2 } { 3 } { \"D\" 4 } }", true, "1 A;2 B;"},  // third group has no name
        {"IDList { { \"A\" 1 } { \"B\" 2 x } { \"C\" 3 } }", true, "1 A;"},         // group not closed by its brace
        {"IDList { { \"A\" } { \"B %} \" 9 } }", true, "0 A;9 B } ;"},              // no id; escaped brace in a name
        {"IDList { { \"\" 1 } }", true, ""},                                          // empty name ends the list at once
        {"IDList stray words { { \"A\" 1 } }", true, "1 A;"},                         // brace searched further
        {"IDList{{\"A\" 5}}", true, "5 A;"},
        {"IDList { }", false, ""},
        {"IDList", false, ""},
        {"Fonts { { \"A\" 1 } }", false, ""},
        {"", false, ""},
        {"IDList { { \"A\" 1 } { \"B\" 2 }", true, "1 A;2 B;"},  // outer brace missing at the end of the value
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].value);
        // Both results start at -1, a value no correct call leaves behind. A call that did not
        // write oom fails the check for 0, and an unwritten count makes the loop below collect
        // nothing where items are expected.
        int32_t count = -1;
        int oom = -1;
        // The scan writes into its text, so it gets a copy and not the string literal of the case.
        std::string value = cases[i].value;
        TokenBuffer buffer{};
        MdlSetToken(&buffer, value.data(), static_cast<uint32_t>(value.size()));
        FontListItem** items = MdlStmtFontList(&buffer, &count, &oom);
        MdlFreeTokenWord(&buffer);
        EXPECT_EQ(oom, 0);
        // An array and its items are judged apart: a list whose one group has an empty name still
        // gives an array, but with count 0, while a list without groups gives no array at all.
        EXPECT_EQ(items != nullptr, cases[i].array);
        std::string got;
        // Each item adds its number, a blank, its name and a semicolon, so the first case reads "1
        // Courier;2 Gothic;". One comparison thus covers count, order, names and numbers.
        for (int32_t k = 0; items != nullptr && k < count; ++k) got += std::to_string(items[k]->fontId) + " " + items[k]->name + ";";
        EXPECT_EQ(got, cases[i].expected);
        // The list was made by a direct call and belongs to no build, so the test must free it.
        // The name goes before its item, since the pointer to it is read from the item, and the
        // array goes last for the same reason.
        for (int32_t k = 0; items != nullptr && k < count; ++k) {
            MdlBuildFree(items[k]->name);
            MdlBuildFree(items[k]);
        }
        MdlBuildFree(items);
    }
}

// The two keywords fill separate arrays, so clearing the cartridge list leaves the three device
// fonts alone. A value that is no list is accepted and still replaces: after "not a list" the
// cartridge array is null and its count 0.
TEST_F(MdlCommands, FontStatementsFillTheirOwnArrayAndReplace) {
    ModelBuild* build = Compile(
        "*DeviceFonts: IDList { { \"Old\" 9 } }\n"
        "*DeviceFonts: IDList { { \"Courier\" 1 } { \"Gothic\" 2 } { \"Mincho\" 3 } }\n"
        "*FontCartridge: IDList { { \"OCR-B\" 7 } }\n"
        "*FontCartridge: IDList { { \"X\" 1 } { no name } }\n"
        "*FontCartridge: not a list\n");
    ASSERT_NE(build, nullptr);
    const ModelHeader* header = build->header;
    ASSERT_EQ(header->deviceFontCount, 3);
    EXPECT_STREQ(header->deviceFonts[0]->name, "Courier");
    EXPECT_EQ(header->deviceFonts[2]->fontId, 3);
    EXPECT_EQ(header->cartridgeFontCount, 0);
    EXPECT_EQ(header->cartridgeFonts, nullptr);
}

TEST_F(MdlCommands, FontListOutOfMemoryKeepsEarlierList) {
    ModelBuild* build = NewBuild();
    ASSERT_NE(build, nullptr);
    // Allocations of the statement: array, name A, item A, name B, item B.
    struct Case {
        // The allocation of the statement that fails, counted from 1.
        DWORD nth;
        // The answer of the handler: 1 when the list was stored, even if cut short, and 0 when it
        // was refused. With nth 4 the name B fails after item A is complete, so the answer is 1
        // and the new list holds only A.
        int answer;
        int32_t count;  // device fonts afterwards
    } cases[] = {
        {1, 0, 1},  // array: refused, the earlier list stays
        {2, 1, 0},  // a name that cannot be had ends the list
        {3, 0, 1},  // item: refused, the earlier list stays
        {4, 1, 1},
        {5, 0, 1},
        {6, 1, 2},  // no fault reached
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nth);
        Tokens before("", "IDList { { \"Courier\" 1 } }");
        // Every round starts again from the one-font list, because a round answered with 1 has
        // replaced it. No fault is set yet, so this statement must succeed.
        ASSERT_EQ(MdlStmtDeviceFonts(build, &before.tokens), 1);
        Tokens t("", "IDList { { \"A\" 1 } { \"B\" 2 } }");
        PlatInjectFault(PLAT_FAULT_ALLOC, c.nth, ERROR_NOT_ENOUGH_MEMORY, FALSE);
        EXPECT_EQ(MdlStmtDeviceFonts(build, &t.tokens), c.answer);
        PlatClearFaults();
        ASSERT_EQ(build->header->deviceFontCount, c.count);
        // Where the count is 1 it does not tell the old list from a new one cut to A, so after a
        // refusal the name is checked as well.
        if (c.answer == 0) {
            EXPECT_STREQ(build->header->deviceFonts[0]->name, "Courier");
        }
    }
}

// ---------------------------------------------------------------- command groups

TEST_F(MdlCommands, CommandGroupsTable) {
    // An ElseIf has no form of its own in the dump: it shows as an Else that holds another
    // Command, so each link of a chain moves the text two levels to the right. Of the variants out
    // of range, 70000 does not fit in 16 bits and 4294967297 is 2^32 + 1, which would pass as 1 if
    // cut to 32 bits; neither makes an item. A variant on the next line is not read and counts as
    // 0.
    struct Case {
        const char* name;
        const char* file;   // statements before the group tested (judges) and the group
        const char* group;  // group whose dump is compared
        const char* dump;
    } cases[] = {
        {"colon with and without blanks",
         "*CommandGroup: JobStart {\n  Type: StringType 1\n  Type :FontType\n  Type\t: StringType 2\n  Type:StringType 3\n}\n",
         "JobStart",
         "CommandGroup JobStart\n  StringType 1\n  FontType\n  StringType 2\n  StringType 3\n"},
        {"group named twice keeps the last",
         "*CommandGroup: PageEnd { Type: StringType 1 }\n*CommandGroup: PageEnd { Type: StringType 2 }\n", "PageEnd",
         "CommandGroup PageEnd\n  StringType 2\n"},
        {"empty body leaves the slot empty, also over an earlier group",
         "*CommandGroup: PageStart { Type: StringType 1 }\n*CommandGroup: PageStart { }\n", "PageStart",
         "CommandGroup PageStart none\n"},
        {"Command, ElseIf and Else nest",
         "*CommandGroup: JobStart {\n"
         "  Command: Judge1 {\n    Type: StringType 1\n  } ElseIf: Judge2 {\n    Type: StringType 2\n"
         "  } Else {\n    Type: FontType\n  }\n  Type: StringType 9\n}\n",
         "JobStart",
         "CommandGroup JobStart\n  Command judge 1\n    StringType 1\n  Else\n    Command judge 2\n      StringType 2\n"
         "    Else\n      FontType\n  StringType 9\n"},
        {"ElseIf chain and Else on the next line",
         "*CommandGroup: DocReset {\n  Command: Judge1 { Type: StringType 1 }\n  ElseIf: Judge2 { Type: StringType 2 }\n"
         "  ElseIf : Judge3 { Type: StringType 3 }\n  Else { Type: StringType 4 }\n}\n",
         "DocReset",
         "CommandGroup DocReset\n  Command judge 1\n    StringType 1\n  Else\n    Command judge 2\n      StringType 2\n"
         "    Else\n      Command judge 3\n        StringType 3\n      Else\n        StringType 4\n"},
        {"StringType 0 and a word without digits give no item",
         "*CommandGroup: JobEnd {\n  Type: StringType 0\n  Type: StringType none\n  Type: StringType\n  Type: StringType 5\n}\n",
         "JobEnd", "CommandGroup JobEnd\n  StringType 5\n"},
        {"Else directly in the group body is not a branch and ends the body",
         "*CommandGroup: JobStart {\n  Type: StringType 1\n  Else {\n    Type: StringType 2\n  }\n  Type: StringType 3\n}\n",
         "JobStart", "CommandGroup JobStart\n  StringType 1\n"},
        {"Else after an unconditional Command is not taken",
         "*CommandGroup: JobStart {\n  Command: NULL { Type: StringType 1 } Else { Type: StringType 2 }\n}\n", "JobStart",
         "CommandGroup JobStart\n  Command judge 0\n    StringType 1\n"},
        {"an unknown statement inside a Command keeps its items out of the outer list",
         "*CommandGroup: PageStart {\n  Command: Judge4 {\n    Bogus Type: StringType 1\n    Type: StringType 2\n  }\n"
         "  Type: StringType 3\n}\n",
         "PageStart", "CommandGroup PageStart\n  StringType 3\n"},
        {"GroupType with and without variant, unknown feature and variants out of range",
         "*CommandGroup: PageStart {\n  Type: GroupType *QPD_PaperSize 2\n  Type: GroupType QPD_Copies\n"
         "  Type: GroupType *QPD_NoSuchFeature 1\n  Type: GroupType *QPD_Copies 70000\n"
         "  Type: GroupType *QPD_Copies 4294967297\n  Type: GroupType *QPD_Copies -1\n  Type: GroupType *QPD_PaperSize\n"
         "7\n}\n",
         "PageStart",
         "CommandGroup PageStart\n  GroupType symbol 3 QPD_PaperSize variant 2\n  GroupType symbol 4 QPD_Copies variant 0\n"
         "  GroupType symbol 3 QPD_PaperSize variant 0\n"},
        {"named judges resolve, unknown names and other kinds give 0",
         "*Judge 3=Always: 1 == 1\n*CommandGroup: JobStart {\n  Command: Always { Type: FontType }\n"
         "  Command: Never { Type: FontType }\n  Command: Action3 { Type: FontType }\n}\n",
         "JobStart",
         "CommandGroup JobStart\n  Command judge 3\n    FontType\n  Command judge 0\n    FontType\n  Command judge 0\n"
         "    FontType\n"},
        {"a Command without brace body or with an empty body is left out",
         "*CommandGroup: JobStart {\n  Command: Judge1\n  Type: StringType 1\n  Command: Judge2 { }\n  Type: StringType 2\n}\n",
         "JobStart", "CommandGroup JobStart\n  StringType 1\n  StringType 2\n"},
        {"only the else branch", "*CommandGroup: JobStart {\n  Command: Judge1 { } Else { Type: FontType }\n}\n", "JobStart",
         "CommandGroup JobStart\n  Command judge 1\n  Else\n    FontType\n"},
        {"braces glued to words", "*CommandGroup: PageEnd{Command: Judge5{Type: FontType}Type: StringType 6}\n", "PageEnd",
         "CommandGroup PageEnd\n  Command judge 5\n    FontType\n  StringType 6\n"},
        {"unknown group and a missing brace are ignored",
         "*CommandGroup: JobMiddle { Type: FontType }\n*CommandGroup: JobEnd Type: FontType\n", "JobEnd",
         "CommandGroup JobEnd none\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelBuild* build = Compile(c.file);
        ASSERT_NE(build, nullptr);
        EXPECT_EQ(GroupDump(build, c.group), c.dump);
        MdlFreeModelBuild(holder_.build);
        holder_.build = nullptr;
    }
}

// Nesting: Command bodies and ElseIf chains within the bound compile, deeper
// ones refuse the whole statement (the earlier group stays), without
// exhausting the stack.
TEST_F(MdlCommands, DeepNestingIsBoundedAndRefused) {
    // Builds a group with depth Command bodies inside one another; nested(2) gives JobStart {
    // Command: Judge1 { Command: Judge1 { Type: FontType } } }.
    auto nested = [](int depth) {
        std::string text = "JobStart {";
        for (int i = 0; i < depth; ++i) text += " Command: Judge1 {";
        text += " Type: FontType";
        for (int i = 0; i < depth; ++i) text += " }";
        return text + " }";
    };
    // Builds one Command followed by the given number of ElseIf branches. In the text they stand
    // side by side, but each link is stored in the else list of the one before and so counts as a
    // level. The group body and the first Command take two levels, which is why
    // MDL_COMMAND_DEPTH_MAX - 2 links are the most accepted.
    auto chain = [](int links) {
        std::string text = "JobStart { Command: Judge1 { Type: FontType }";
        for (int i = 0; i < links; ++i) text += " ElseIf: Judge2 { Type: FontType }";
        return text + " }";
    };
    ModelBuild* build = NewBuild();
    ASSERT_NE(build, nullptr);
    Tokens first("", "JobStart { Type: StringType 42 }");
    ASSERT_EQ(MdlStmtCommandGroup(build, &first.tokens), 1);
    // The address is kept so that a refusal can be checked by identity: the header must still
    // point to this very block, not to an equal new one.
    CommandBlock* earlier = build->header->jobStart;
    struct Case {
        std::string value;
        int answer;
    } cases[] = {
        {nested(MDL_COMMAND_DEPTH_MAX - 1), 1},  // group body + nested bodies = the bound
        {nested(MDL_COMMAND_DEPTH_MAX), 0},
        {nested(100000), 0},
        {chain(MDL_COMMAND_DEPTH_MAX - 2), 1},
        {chain(5000), 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Tokens t("", cases[i].value);
        EXPECT_EQ(MdlStmtCommandGroup(build, &t.tokens), cases[i].answer);
        if (cases[i].answer == 0) {
            EXPECT_EQ(build->header->jobStart, earlier);
        } else {
            EXPECT_NE(build->header->jobStart, nullptr);
            // An accepted value has replaced the known group, so it is put back and its new
            // address read. The old pointer refers to a released block and must not serve in the
            // next comparison.
            Tokens again("", "JobStart { Type: StringType 42 }");
            ASSERT_EQ(MdlStmtCommandGroup(build, &again.tokens), 1);
            earlier = build->header->jobStart;
        }
    }
}

TEST_F(MdlCommands, CommandGroupOutOfMemoryKeepsEarlierGroup) {
    ModelBuild* build = NewBuild();
    ASSERT_NE(build, nullptr);
    Tokens earlier("", "JobStart { Type: StringType 42 }");
    ASSERT_EQ(MdlStmtCommandGroup(build, &earlier.tokens), 1);
    const CommandBlock* kept = build->header->jobStart;
    const std::string value =
        "JobStart { Type: StringType 1 Command: Judge1 { Type: FontType } ElseIf: Judge2 { Type: GroupType *QPD_Copies }"
        " Else { Type: StringType 2 } }";
    // Moves the fault one allocation further each round until the statement gets through, so that
    // each allocation it makes fails once. The loop needs no fixed count and follows the handler
    // if that allocates more or less.
    for (DWORD nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        // The tokens are made anew in each round, because the handler overwrites the text it
        // scans.
        Tokens t("", value);
        PlatInjectFault(PLAT_FAULT_ALLOC, nth, ERROR_NOT_ENOUGH_MEMORY, FALSE);
        int answer = MdlStmtCommandGroup(build, &t.tokens);
        PlatClearFaults();
        if (answer == 1) {
            // The fault fell after the last allocation: the group is complete.
            EXPECT_GE(nth, 9u);
            // StringType 2 stands in the last Else and is the last item read, so its presence
            // shows that the group was not cut short. The earlier group cannot match by chance, as
            // its only item is StringType 42.
            EXPECT_NE(GroupDump(build, "JobStart").find("StringType 2"), std::string::npos);
            break;
        }
        EXPECT_EQ(build->header->jobStart, kept);
        // An unchanged pointer alone would not show a block altered in place, so the contents are
        // compared too.
        EXPECT_EQ(GroupDump(build, "JobStart"), "CommandGroup JobStart\n  StringType 42\n");
        // Stops a handler that refuses every time from keeping the loop running without end.
        ASSERT_LT(nth, 50u);
    }
}

// ---------------------------------------------------------------- dump and release

TEST_F(MdlCommands, DumpListsEveryRecordWithResolvedNumbers) {
    ModelBuild* build = Compile(
        "*CommandString 1: \"@PJL ENTER LANGUAGE = QUMA<0D0A>\"\n"
        "*CommandString 1: \"dup\"\n"
        "*DeviceFonts: IDList { { \"Courier\" 1 } { \"Gothic\" 2 } }\n"
        "*FontCartridge: IDList { { \"OCR-B\" 7 } }\n"
        "*Judge 2=HiRes: 1 == 1\n"
        "*CommandGroup: JobStart {\n"
        "  Type: StringType 1\n"
        "  Command: HiRes {\n"
        "    Type: GroupType *QPD_PaperSize 1\n"
        "  } ElseIf: Judge1 {\n"
        "    Type: FontType\n"
        "  } Else {\n"
        "    Type: GroupType *QPD_Copies\n"
        "  }\n"
        "}\n"
        "*CommandGroup: PageEnd { Type: StringType 2 }\n");
    ASSERT_NE(build, nullptr);
    std::string dump;
    MdlDumpCommands(build, &dump);
    // The length 29 is made of 26 visible characters, the two bytes 0D and 0A, and the terminating
    // zero. The five groups appear in a fixed order whether set or not, and the judge named HiRes
    // is shown by its number 2.
    EXPECT_EQ(dump,
              "CommandString 1 length 29 \"@PJL ENTER LANGUAGE = QUMA\\x0D\\x0A\"\n"
              "CommandString 1 length 4 \"dup\"\n"
              "DeviceFonts count 2\n"
              "  Font 1 \"Courier\"\n"
              "  Font 2 \"Gothic\"\n"
              "FontCartridge count 1\n"
              "  Font 7 \"OCR-B\"\n"
              "CommandGroup JobStart\n"
              "  StringType 1\n"
              "  Command judge 2\n"
              "    GroupType symbol 3 QPD_PaperSize variant 1\n"
              "  Else\n"
              "    Command judge 1\n"
              "      FontType\n"
              "    Else\n"
              "      GroupType symbol 4 QPD_Copies variant 0\n"
              "CommandGroup JobEnd none\n"
              "CommandGroup PageStart none\n"
              "CommandGroup PageEnd\n"
              "  StringType 2\n"
              "CommandGroup DocReset none\n");
    // Release clears every header word it owned, and a second release is harmless.
    MdlFreeCommandRecords(build);
    EXPECT_EQ(build->commandStrings, nullptr);
    EXPECT_EQ(build->header->jobStart, nullptr);
    EXPECT_EQ(build->header->deviceFonts, nullptr);
    EXPECT_EQ(build->header->deviceFontCount, 0);
    MdlFreeCommandRecords(build);
}

// Every block the command records of a build hold, for checking that release
// and replacement give each back exactly once (the platform heap answers
// HeapSize -1 for a block it no longer has).
void CollectItems(const CommandItem* item, std::vector<const void*>* out);
// Works in turn with CollectItems: a block lists its items and else items, and a conditional item
// leads back to a block. The recursion therefore goes as deep as the nesting of the group, which
// the compiler bounds.
void CollectBlock(const CommandBlock* block, std::vector<const void*>* out) {
    if (block == nullptr) return;
    out->push_back(block);
    CollectItems(block->items, out);
    CollectItems(block->elseItems, out);
}
void CollectItems(const CommandItem* item, std::vector<const void*>* out) {
    for (; item != nullptr; item = item->next) {
        out->push_back(item);
        // The block pointer is followed for conditional items alone, as the other kinds open no
        // body.
        if (item->kind == CMD_ITEM_CONDITIONAL) CollectBlock(item->block, out);
    }
}
// The command strings are collected first, an entry directly followed by its text.
// ReplacedAndReleasedRecordsAreFreedOnce relies on this when it takes elements 0 and 1 for the
// kept string, so the order must not change.
std::vector<const void*> CollectCommandRecords(const ModelBuild* build) {
    std::vector<const void*> out;
    for (const CommandStringEntry* e = build->commandStrings; e != nullptr; e = e->next) {
        out.push_back(e);
        out.push_back(e->text);
    }
    const ModelHeader* h = build->header;
    for (const CommandBlock* block : {h->jobStart, h->jobEnd, h->pageStart, h->pageEnd, h->docReset}) CollectBlock(block, &out);
    for (auto [array, count] : {std::pair{h->deviceFonts, h->deviceFontCount}, std::pair{h->cartridgeFonts, h->cartridgeFontCount}}) {
        // An array may exist with count 0, so the pointer decides here and not the count; skipping
        // by count would miss such a block.
        if (array == nullptr) continue;
        out.push_back(array);
        for (int32_t i = 0; i < count; ++i) {
            out.push_back(array[i]);
            out.push_back(array[i]->name);
        }
    }
    if (h->uiResDllName != nullptr) out.push_back(h->uiResDllName);
    if (h->excDepDllName != nullptr) out.push_back(h->excDepDllName);
    return out;
}
// Asks the heap about each address without reading the block itself, so it can be used on blocks
// that were already released.
size_t CountLive(const std::vector<const void*>& blocks) {
    size_t live = 0;
    for (const void* block : blocks) live += HeapSize(GetProcessHeap(), 0, block) != static_cast<SIZE_T>(-1) ? 1 : 0;
    return live;
}

TEST_F(MdlCommands, ReplacedAndReleasedRecordsAreFreedOnce) {
    ModelBuild* build = NewBuild();
    ASSERT_NE(build, nullptr);
    struct Statement {
        MdlStatementHandler handler;
        const char* option;
        const char* value;
    };
    // The first round fills each kind of record, with a Command nested inside an ElseIf body and a
    // font group without a name, so that the release has to go through every branch of the
    // structure.
    const Statement first[] = {
        {MdlStmtCommandString, "1", "\"@PJL<0D0A>\""},
        {MdlStmtCommandGroup, "", "JobStart { Type: StringType 1 Command: Judge1 { Type: FontType } ElseIf: Judge2 { "
                                  "Command: Judge3 { Type: GroupType *QPD_Copies } } Else { Type: StringType 2 } }"},
        {MdlStmtCommandGroup, "", "DocReset { Type: FontType }"},
        {MdlStmtDeviceFonts, "", "IDList { { \"A\" 1 } { \"B\" 2 } { 3 } }"},
        {MdlStmtFontCartridge, "", "IDList { { \"C\" 3 } }"},
        {MdlStmtUiResDllName, "", "\"res.dll\""},
        {MdlStmtExcDepDllName, "", "\"dep.dll\""},
    };
    // The second round replaces in two ways: by a new record, as for JobStart and the device
    // fonts, and by nothing, as for DocReset with an empty body, the cartridge list with an empty
    // value and the unquoted module name. It has no CommandString, since that statement would add
    // and not replace.
    const Statement second[] = {
        {MdlStmtCommandGroup, "", "JobStart { Type: FontType }"},
        {MdlStmtCommandGroup, "", "DocReset { }"},
        {MdlStmtDeviceFonts, "", "IDList { { \"D\" 4 } }"},
        {MdlStmtFontCartridge, "", ""},
        {MdlStmtUiResDllName, "", "\"other.dll\""},
        {MdlStmtExcDepDllName, "", "none"},
    };
    for (const Statement& st : first) {
        Tokens t(st.option, st.value);
        ASSERT_EQ(st.handler(build, &t.tokens), 1) << st.value;
    }
    std::vector<const void*> before = CollectCommandRecords(build);
    // Checks the starting point: were a collected block not a live heap block of its own, the
    // later count of 0 would prove nothing.
    ASSERT_EQ(CountLive(before), before.size());
    const void* keptString = build->commandStrings;
    for (const Statement& st : second) {
        Tokens t(st.option, st.value);
        ASSERT_EQ(st.handler(build, &t.tokens), 1) << st.value;
    }
    // Everything replaced is gone; only the command string (which accumulates)
    // stays. A block of the first round's records that is again in the build
    // is the command string's pair or a new record the allocator put at a
    // freed record's address (which reads as live, and may happen any number
    // of times): every other one is freed. That the records now in the build
    // are the second round's, not kept first-round ones, shows in their dump,
    // which equals that of a fresh build given the kept string and the second
    // round alone.
    std::vector<const void*> after = CollectCommandRecords(build);
    std::vector<const void*> gone;
    for (const void* block : before)
        if (std::find(after.begin(), after.end(), block) == after.end()) gone.push_back(block);
    // Only blocks that are no longer in the build are counted, because an address in use again by
    // a new record reads as live.
    EXPECT_EQ(CountLive(gone), 0u);
    BuildHolder fresh;
    fresh.build = MdlNewModelBuildWith(&kTable);
    ASSERT_NE(fresh.build, nullptr);
    {
        // The comparison build gets just the command string of the first round, the one record
        // there that the second round does not replace.
        Tokens t(first[0].option, first[0].value);
        ASSERT_EQ(first[0].handler(fresh.build, &t.tokens), 1);
    }
    for (const Statement& st : second) {
        Tokens t(st.option, st.value);
        ASSERT_EQ(st.handler(fresh.build, &t.tokens), 1) << st.value;
    }
    std::string replaced, built;
    MdlDumpCommands(build, &replaced);
    MdlDumpCommands(fresh.build, &built);
    EXPECT_EQ(replaced, built);
    EXPECT_EQ(Wide(build->header->uiResDllName), "other.dll");
    EXPECT_EQ(build->header->excDepDllName, nullptr);
    EXPECT_NE(std::find(after.begin(), after.end(), before[0]), after.end());  // the command string and its text
    EXPECT_NE(std::find(after.begin(), after.end(), before[1]), after.end());
    EXPECT_EQ(build->commandStrings, keptString);
    // Everything the build still points to must be live, which fails if a replacement released a
    // block but left the pointer to it in place.
    ASSERT_EQ(CountLive(after), after.size());
    MdlFreeCommandRecords(build);
    // The addresses were collected before the release, because afterwards the build no longer
    // leads to them. A count above 0 means that the release left a record behind.
    EXPECT_EQ(CountLive(after), 0u);
}

// Most of these values break off in the middle of a construct: after a brace, a colon, an opening
// quote, a minus sign or the escape character. A scan that looks one character ahead must notice
// the end there.
TEST_F(MdlCommands, StatementsInsideAnyTextNeverCrash) {
    // Pathological values handed straight to every handler: nothing may be read past the text.
    const char* values[] = {
        "", "{", "}", "JobStart {", "JobStart { Command:", "JobStart { Command: Judge1 { } ElseIf", "JobStart { Type:",
        "JobStart { Type: GroupType", "JobStart { Type: GroupType *QPD_Copies -", "IDList { {", "IDList { { \"", "IDList { { \"A\" -",
        "\"", "\"<", "\"%", "JobStart { Command: Judge1 { \"}\" } Else", "JobStart {\"%", "IDList {{{{{{{{",
    };
    // All values go to the same build, so a record accepted from one value is still there when the
    // next handler call replaces it or adds to it.
    ModelBuild* build = NewBuild();
    ASSERT_NE(build, nullptr);
    const MdlStatementHandler handlers[] = {MdlStmtFileVersion,  MdlStmtCommandGroup,  MdlStmtDeviceFonts,
                                            MdlStmtFontCartridge, MdlStmtCommandString, MdlStmtUiResDllName,
                                            MdlStmtExcDepDllName};
    for (const char* v : values) {
        SCOPED_TRACE(v);
        for (MdlStatementHandler handler : handlers) {
            // Each call gets its own copy of the text, as the handler before may have overwritten
            // its own. The option "1" gives CommandString a valid number, so its answer depends on
            // the value.
            Tokens t("1", v);
            int answer = handler(build, &t.tokens);
            // Which of the two answers comes is left open, since some of these values are accepted
            // by one handler and refused by another.
            EXPECT_TRUE(answer == 0 || answer == 1);
        }
    }
}

}  // namespace
