// The renderer's UTF-16 to 8-bit conversion, in the machine's ANSI code
// page (1252 and 932).

#include <gtest/gtest.h>

#include "gr_private.h"
#include "plat_fixture.h"
#include "plat_test.h"

class GrWideToDeviceTextTest : public PlatTest {};

TEST_F(GrWideToDeviceTextTest, TableBytesEngineConversionAndCodePages) {
    struct Case {
        const char* name;
        const char* codePage;
        std::u16string text;
        std::string bytes;
    };
    const Case cases[] = {
        {"ASCII as is", "1252", u"A~", "A~"},
        {"U+0080 is the byte 0x80", "1252", u"\u0080", "\x80"},
        {"U+20AC through the engine", "1252", u"\u20AC", "\x80"},
        {"U+2018: a table byte that is a 932 lead byte goes through the engine", "1252", u"\u2018", "\x91"},
        {"U+00E9 through the engine", "1252", u"\u00E9", "\xE9"},
        {"double-byte character in 932", "932", u"\u3042", "\x82\xA0"},
        {"U+0080 is 0x80 in 932 too", "932", u"\u0080", "\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlatSetProfileValue("CodePage", c.codePage);
        char out[16] = {};
        const uint32_t n =
            GrWideToDeviceText(out, c.text.data(), static_cast<uint32_t>(c.text.size() * sizeof(char16_t)));
        EXPECT_EQ(std::string(out, n), c.bytes);
    }
    // No terminator is written, and only half the byte count is read.
    char out[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(GrWideToDeviceText(out, u"abc", 3), 1u);
    EXPECT_EQ(std::string(out, 4), "a###");
    // The bounded string form keeps whole characters only.
    PlatSetProfileValue("CodePage", "932");
    char small[4];
    EXPECT_EQ(GrWideToDeviceString(small, sizeof small, u"a\u3042\u3042"), 3u);
    EXPECT_EQ(std::string(small), "a\x82\xA0");
}
