// The PJL line grammar and the text buffer: caller text is outside input.

#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "exc_fixture.h"

namespace {

// Runs fixed texts through the PJL line parser and the search by name, then appends generated
// lines to a growing buffer. A parser result above 0 is the length of the first line, 0 means
// there was nothing to parse, and -1 means the line was refused. The buffer test builds the same
// lines in a std::string and compares the two.
TEST(PjlLines, ParserGrammar) {
    struct Case {
        std::string text;
        int rc;  // -2: the length of the first line
        const char* name;
        const char* value;
    } cases[] = {
        {"@PJL SET COPIES = 2 \r\n", -2, "COPIES", "2"},
        {"@PJL SET COPIES=2 \r\n", -1, "", ""},  // "=" glued to the name
        {"@PJLSET COPIES = 2\r\n", -2, "COPIES", "2"},
        {" \t @PJL  SET\tCOPIES   =  2 \t \r\n", -2, "COPIES", "2"},
        {"@PJL SET COPIES =\r\n", -2, "COPIES", ""},
        {"@PJL SET COPIES = 2\n", -1, "", ""},
        {"@PJL SET COPIES = 2", -1, "", ""},
        {"@pjl set COPIES = 2\r\n", -1, "", ""},
        {"\r\n", -1, "", ""},
        {"  \t ", 0, "", ""},
        {"", 0, "", ""},
        {"@PJL SET N = \"A B\" \r\n", -1, "", ""},
        {"@PJL SET N = \"AB\" \r\n", -2, "N", "\"AB\""},
        {"@PJ", -1, "", ""},
        {"@PJL SE", -1, "", ""},
        {"@PJL SET N = 1 \r", -1, "", ""},
        {"@PJL SET " + std::string(271, 'N') + " = 1 \r\n", -2, nullptr, "1"},
        {"@PJL SET " + std::string(272, 'N') + " = 1 \r\n", -1, "", ""},
        {"@PJL SET N = " + std::string(300, 'V') + " \r\n", -1, "", ""},
        {"@PJL SET A = 1 \r\n@PJL SET B = 2 \r\n", 17, "A", "1"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        // The text sits at the end of its own heap block, so a read past it is caught.
        std::unique_ptr<char[]> text(new char[c.text.size() + 1]);
        std::memcpy(text.get(), c.text.c_str(), c.text.size() + 1);
        char name[PJL_TOKEN_BYTES], value[PJL_TOKEN_BYTES];
        const int rc = ApiParsePjlLine(text.get(), name, value);
        // A -2 becomes the size of the whole text. The last case holds two lines, so it states its
        // own number: 15 characters plus CR LF make 17.
        EXPECT_EQ(rc, c.rc == -2 ? static_cast<int>(c.text.size()) : c.rc);
        // The empty strings in the 0 and -1 rows are fillers: outputs are compared just for a
        // parsed line.
        if (rc > 0) {
            if (c.name != nullptr) {
                EXPECT_STREQ(name, c.name);
            }
            EXPECT_STREQ(value, c.value);
        }
    }
    char name[PJL_TOKEN_BYTES], value[PJL_TOKEN_BYTES];
    EXPECT_EQ(ApiParsePjlLine(nullptr, name, value), 0);
    EXPECT_EQ(ApiParsePjlLine("@PJL SET A = 1 \r\n", nullptr, value), 0);
}

// The third line has its "=" glued to the name, so the search ends there and D is not found
// although its own line is well formed. B shows that an empty value still counts as found.
TEST(PjlLines, FindValueStopsAtABadLine) {
    const char* text = "@PJL SET A = 1 \r\n@PJL SET B = \r\n@PJL SET C=3 \r\n@PJL SET D = 4 \r\n";
    char value[PJL_TOKEN_BYTES] = "x";
    struct Case {
        const char* name;
        const char* value;
        int found;
    } cases[] = {{"A", "1", 1}, {"B", "", 1}, {"D", "", 0}, {"a", "", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pjl_find_line(text, c.name, value), c.found);
        EXPECT_STREQ(value, c.value);
    }
}

TEST(PjlLines, TextBufferGrowsAndKeepsItsText) {
    PjlTextBuffer buf{};
    ASSERT_TRUE(PjlTextInit(&buf));
    std::string expect;
    for (int i = 0; i < 400; ++i) {
        ASSERT_EQ(PjlTextAppendLine(&buf, "COPIES", std::to_string(i).c_str()), 0);
        expect += "@PJL SET COPIES = " + std::to_string(i) + " \r\n";
    }
    // The length leaves out the terminator: 400 lines of 21 fixed characters plus 1,090 digits
    // give 9,490.
    EXPECT_EQ(buf.length, static_cast<int32_t>(expect.size()));
    EXPECT_EQ(buf.capacity % PJL_TEXT_STEP, 0);
    // This conversion stops at the first NUL, so equality also shows that the terminator directly
    // follows the text.
    EXPECT_EQ(std::string(buf.text), expect);
    PjlTextFree(&buf);
}

}  // namespace
