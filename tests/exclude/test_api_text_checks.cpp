// The checks of callers' texts (file names, paths, option-file paths), the
// byte search that passes over double-byte characters, and the font test,
// under the 1252 and 932 code pages.

#include <cstring>
#include <string>

#include "exc_fixture.h"
#include "plat_engine_test.h"
#include "plat_test.h"

namespace {

// "表" in code page 932: lead byte 0x95, trail byte 0x5C (the code of "\").
const char kSjisWithBackslashTrail[] = "\x95\x5C";

TEST_F(ExcTest, FileNameAndPathChecks) {
    struct Case {
        const char* codePage;
        const char* text;
        int name, path, optionFile;  // ApiIsValidFileName, ApiCheckPathChars, ApiIsOptionFilePath
    } cases[] = {
        {"1252", "", 1, 1, 0},
        {"1252", "a:b", 0, 1, 0},                       // "a:" counts as a drive
        {"1252", "C:\\dir\\file.QPO", 0, 1, 1},
        {"1252", "\\\\server\\share\\a.qpo", 0, 1, 1},
        {"1252", "file.qpo", 1, 1, 0},                  // a bare file name
        {"1252", "C:\\dir\\", 0, 1, 0},                 // ends in "\"
        {"1252", "C:\\dir.qpo\\file", 0, 1, 0},         // the only dot lies in a folder
        {"1252", "C:\\dir\\file.qpox", 0, 1, 0},
        {"1252", "C:\\di*r\\file.qpo", 0, 0, 0},
        {"1252", "C:\\dir\\a;b.qpo", 0, 0, 0},
        {"1252", "D:\\x\\y:z.qpo", 0, 0, 0},            // a colon past the drive
        {"932", kSjisWithBackslashTrail, 1, 1, 0},      // the trail byte is no "\"
        {"1252", kSjisWithBackslashTrail, 0, 1, 0},     // here it is one
        {"932", "C:\\\x95\x5C.qpo", 0, 1, 1},           // the leaf is the double-byte name
    };
    for (const char* forbidden : {"/", ":", ";", ",", "*", "?", "\"", "<", ">", "|", "\\"}) {
        SCOPED_TRACE(forbidden);
        EXPECT_FALSE(ApiIsValidFileName((std::string("a") + forbidden + "b").c_str()));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codePage) + " " + c.text);
        ASSERT_TRUE(PlatSetProfileValue("CodePage", c.codePage));
        EXPECT_EQ(ApiIsValidFileName(c.text), c.name);
        EXPECT_EQ(ApiCheckPathChars(c.text), c.path);
        EXPECT_EQ(ApiIsOptionFilePath(c.text), c.optionFile);
    }
    ASSERT_TRUE(PlatSetProfileValue("CodePage", "1252"));
    EXPECT_FALSE(ApiIsValidFileName(nullptr));
    EXPECT_FALSE(ApiCheckPathChars(nullptr));
    EXPECT_FALSE(ApiIsOptionFilePath(nullptr));
}

TEST_F(ExcTest, LeafNamesAndExtensions) {
    struct Case {
        const char* path;
        size_t leafAt;       // offset of the leaf in path
        long extensionAt;    // offset of the extension, -1 for the path itself
        size_t length;
    } cases[] = {
        {"C:\\a\\b.c.qpo", 5, 9, 3}, {"C:\\a.b\\c", 7, -1, 0}, {"name.qpo", 0, -1, 0},
        {"C:\\a\\", 5, -1, 0},       {"\\x.", 1, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ApiGetLeafName(c.path), c.path + c.leafAt);
        size_t length = 99;
        const char* extension = ApiGetExtension(c.path, &length);
        EXPECT_EQ(extension, c.extensionAt < 0 ? c.path : c.path + c.extensionAt);
        EXPECT_EQ(length, c.length);
    }
}

TEST_F(ExcTest, ByteSearchPassesOverDoubleByteCharacters) {
    ASSERT_TRUE(PlatSetProfileValue("CodePage", "932"));
    EXPECT_TRUE(ApiTextHasByte("ab\"c", '"'));
    EXPECT_FALSE(ApiTextHasByte(kSjisWithBackslashTrail, '\\'));
    EXPECT_TRUE(ApiTextHasByte("\x95\x5C\\", '\\'));
    EXPECT_FALSE(ApiTextHasByte("\x95", '\\'));  // a lead byte at the end reads nothing past it
    EXPECT_FALSE(ApiTextHasByte(nullptr, '"'));
    ASSERT_TRUE(PlatSetProfileValue("CodePage", "1252"));
    EXPECT_TRUE(ApiTextHasByte(kSjisWithBackslashTrail, '\\'));
}

TEST_F(ExcTest, FontTestFindsInstalledTrueTypeFamilies) {
    PLAT_ENGINE_FACE device{u"Printer Gothic", nullptr, FO_TYPE_DEVICE, 0, ANSI_CHARSET, FIXED_PITCH | FF_MODERN,
                            FW_NORMAL, 1000, 800, 200, 500, 0x20};
    ASSERT_TRUE(PlatEngineAddFace(&device));
    struct Case {
        const char* codePage;
        const char* name;
        int installed;
    } cases[] = {
        {"1252", "Arial", 1},
        {"1252", "arial", 0},                 // names are compared with case
        {"1252", "Printer Gothic", 0},        // not a TrueType font
        {"1252", "No Such Font", 0},
        {"1252", "", 0},
        {"932", "\x96\xbe\x92\xa9", 1},       // 明朝
        {"932", "@\x96\xbe\x92\xa9", 0},      // its vertical face
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(PlatSetProfileValue("CodePage", c.codePage));
        EXPECT_EQ(ApiIsFontInstalled(nullptr, c.name), c.installed);
    }
    ASSERT_TRUE(PlatSetProfileValue("CodePage", "1252"));
    EXPECT_FALSE(ApiIsFontInstalled(nullptr, std::string(40, 'A').c_str()));  // longer than any face name
    EXPECT_FALSE(ApiIsFontInstalled(nullptr, nullptr));
}

}  // namespace
