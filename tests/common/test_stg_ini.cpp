// The private INI engine: wrappers with section-name normalisation, the image
// reader's matching rules and moving cursor, the section writer and its
// bound, and the splice (order, missing file, failures leave the old file).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>

#include "opt_test_context.h"
#include "option/option.h"
#include "plat_fixture.h"
#include "plat_test.h"
#include "settings/settings.h"
#include "windows.h"

namespace {

std::u16string wide(const WCHAR* s) { return s == nullptr ? std::u16string(u"<null>") : std::u16string(s); }

class StgIni : public PlatTest {
protected:
    // A loaded image of `text` (written to C:\ini\t.ini); freed at tear-down.
    const char* Image(const std::string& text) {
        WriteHostFile("C/ini/t.ini", text);
        image_ = StgLoadIniImage(u"C:\\ini\\t.ini");
        return image_;
    }
    void TearDown() override {
        StgFreeIniImage(image_);
        PlatClearFaults();
        PlatTest::TearDown();
    }
    // Names of the files in C:\ini (host side), to find stray copies.
    int FilesInIniFolder() {
        WIN32_FIND_DATAW found;
        HANDLE h = FindFirstFileW(u"C:\\ini\\*", &found);
        int n = 0;
        if (h == INVALID_HANDLE_VALUE) return 0;
        do {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) ++n;
        } while (FindNextFileW(h, &found));
        FindClose(h);
        return n;
    }

    char* image_ = nullptr;
};

TEST_F(StgIni, WrappersNormaliseTheSectionNameOnACopy) {
    WriteHostFile("C/ini/s.ini", "");
    const WCHAR* file = u"C:\\ini\\s.ini";
    WCHAR name[] = u"Office [2nd floor]";
    ASSERT_TRUE(StgIniWriteString(name, u"Copies", u"3", file));
    EXPECT_EQ(wide(name), u"Office [2nd floor]");  // the caller's text is kept
    EXPECT_EQ(ReadHostFile("C/ini/s.ini"), "[Office ,2nd floor,]\r\nCopies=3\r\n");

    WCHAR value[16];
    EXPECT_EQ(StgIniReadString(name, u"Copies", u"d", value, 16, file), 1u);
    EXPECT_EQ(wide(value), u"3");
    EXPECT_EQ(StgIniReadString(u"Office ,2nd floor,", u"copies", u"d", value, 16, file), 1u);
    EXPECT_EQ(StgIniReadInt(name, u"Copies", 7, file), 3u);
    EXPECT_EQ(StgIniReadInt(name, u"Missing", 7, file), 7u);

    // A null value deletes the key, a null key the section.
    ASSERT_TRUE(StgIniWriteString(name, u"Other", u"x", file));
    ASSERT_TRUE(StgIniWriteString(name, u"Copies", nullptr, file));
    EXPECT_EQ(StgIniReadInt(name, u"Copies", 7, file), 7u);
    ASSERT_TRUE(StgIniWriteString(name, nullptr, nullptr, file));
    EXPECT_EQ(StgIniReadString(name, u"Other", u"gone", value, 16, file), 4u);

    WCHAR both[] = u"[a]]b[";
    EXPECT_EQ(wide(StgNormaliseSectionName(both)), u",a,,b,");
    EXPECT_EQ(StgNormaliseSectionName(nullptr), nullptr);
}

TEST_F(StgIni, ReadValueTakesOneKeyOfAtMostTheBufferSize) {
    const std::string longValue(300, 'v');
    WriteHostFile("C/ini/v.ini", "[Set ,1,]\r\nsetname=Office\r\nempty=\r\nlong=" + longValue + "\r\n");
    const WCHAR* file = u"C:\\ini\\v.ini";
    WCHAR out[INI_VALUE_CCH + 1];
    const struct {
        const WCHAR* section;
        const WCHAR* key;
        BOOL read;
        std::u16string value;
    } cases[] = {
        {u"Set [1]", u"setname", TRUE, u"Office"},  // the section name is normalised
        {u"set ,1,", u"SETNAME", TRUE, u"Office"},
        {u"Set [1]", u"long", TRUE, std::u16string(INI_VALUE_CCH - 1, u'v')},
        {u"Set [1]", u"empty", FALSE, u""},
        {u"Set [1]", u"missing", FALSE, u""},
        {u"Other", u"setname", FALSE, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key)));
        std::fill(std::begin(out), std::end(out), u'#');
        EXPECT_EQ(StgReadIniValue(file, c.section, c.key, out), c.read);
        EXPECT_EQ(wide(out), c.value);
        EXPECT_EQ(out[INI_VALUE_CCH], u'#') << "written past the buffer";
    }
    // A null argument reads nothing and leaves the buffer alone.
    out[0] = u'#';
    EXPECT_FALSE(StgReadIniValue(nullptr, u"Set [1]", u"setname", out));
    EXPECT_FALSE(StgReadIniValue(file, nullptr, u"setname", out));
    EXPECT_FALSE(StgReadIniValue(file, u"Set [1]", nullptr, out));
    EXPECT_EQ(out[0], u'#');
    EXPECT_FALSE(StgReadIniValue(file, u"Set [1]", u"setname", nullptr));
}

// One image for the matching rules; each section names the case using it.
const char kRules[] =
    "[other]\r\n"
    "abc=other section\r\n"
    " [printer1]\r\n"
    "blank=before the header\r\n"
    "[PRINTER1] anything after the bracket\r\n"
    "Key = 5\r\n"
    "key=5\r\n"
    "name=abc  \r\n"
    "empty=\r\n"
    "quoted=\"q\"\r\n"
    "int=12345678901\r\n"
    "neg=-7\r\n"
    "last=end\r\n"
    "[printer10]\r\n"
    "after=1";

// The changed-value writer leaves a file alone when the key holds the value
// already (bytes and time), and writes an absent key even with an empty
// value, a different value, and a value longer than its read buffer.
TEST_F(StgIni, ChangedValueWriterLeavesAFileThatHoldsTheValue) {
    const WCHAR* file = u"C:\\ini\\c.ini";
    const std::u16string longValue(300, u'x');
    const struct {
        const char* text;       // the file before
        const WCHAR* value;
        bool rewritten;
        const char* after;      // null: as before
    } cases[] = {
        {"[s]\r\nk=5\r\n", u"5", false, nullptr},
        {"[s]\r\nk=\r\n", u"", false, nullptr},
        {"[s]\r\nother=1\r\n", u"", true, "[s]\r\nother=1\r\nk=\r\n"},
        {"[s]\r\nk=5\r\n", u"6", true, "[s]\r\nk=6\r\n"},
        {"[s]\r\nk=0\r\n", u"1", true, "[s]\r\nk=1\r\n"},
        {"", u"1", true, "[s]\r\nk=1\r\n"},
        {"[s]\r\nk=1\r\n", u"0", true, "[s]\r\nk=0\r\n"},
    };
    for (size_t i = 0; i < std::size(cases) + 1; ++i) {
        SCOPED_TRACE(i);
        const bool last = i == std::size(cases);  // the value longer than the buffer, held already
        const std::string text = last ? "[s]\r\nk=" + std::string(300, 'x') + "\r\n" : cases[i].text;
        WriteHostFile("C/ini/c.ini", text);
        HANDLE h = CreateFileW(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        const FILETIME longAgo{0x00000000u, 0x01D00000u};
        ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &longAgo));
        CloseHandle(h);
        EXPECT_TRUE(StgIniWriteChangedString(u"s", u"k", last ? longValue.c_str() : cases[i].value, file));
        FILETIME t{};
        h = CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        GetFileTime(h, nullptr, nullptr, &t);
        CloseHandle(h);
        const bool rewritten = last || cases[i].rewritten;
        EXPECT_EQ(t.dwHighDateTime != longAgo.dwHighDateTime || t.dwLowDateTime != longAgo.dwLowDateTime, rewritten);
        EXPECT_EQ(ReadHostFile("C/ini/c.ini"), last || cases[i].after == nullptr ? text : cases[i].after);
    }
}

// The absent-key writer never replaces a key the file holds, an empty
// value included, and writes one the file lacks.
TEST_F(StgIni, AbsentKeyWriterKeepsEveryValueTheFileHolds) {
    const WCHAR* file = u"C:\\ini\\a.ini";
    const struct {
        const char* text;  // the file before
        const WCHAR* value;
        bool held;         // the key is there before
        const char* after;
    } cases[] = {
        {"[s]\r\nk=5\r\n", u"6", true, "[s]\r\nk=5\r\n"},
        {"[s]\r\nk=\r\n", u"6", true, "[s]\r\nk=\r\n"},
        {"[s]\r\nother=1\r\n", u"", false, "[s]\r\nother=1\r\nk=\r\n"},
        {"", u"1", false, "[s]\r\nk=1\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteHostFile("C/ini/a.ini", c.text);
        EXPECT_EQ(StgIniHasKey(u"s", u"k", file), c.held ? TRUE : FALSE);
        EXPECT_TRUE(StgIniWriteAbsentString(u"s", u"k", c.value, file));
        EXPECT_EQ(ReadHostFile("C/ini/a.ini"), c.after);
        EXPECT_TRUE(StgIniHasKey(u"s", u"k", file));
    }
}

TEST_F(StgIni, FindsSectionHeadersByTheirExactBytes) {
    const char* image = Image(kRules);
    ASSERT_NE(image, nullptr);
    const char* expected = std::strstr(image, "Key = 5");
    EXPECT_EQ(StgFindIniImageSection(u"printer1", image), expected);  // not the one with a leading blank
    EXPECT_EQ(StgFindIniImageSection(u"Printer1", image), expected);
    EXPECT_EQ(StgFindIniImageSection(u"printer10", image), std::strstr(image, "after=1"));
    EXPECT_EQ(StgFindIniImageSection(u"printer", image), nullptr);
    EXPECT_EQ(StgFindIniImageSection(u"abc=other section", image), nullptr);
    EXPECT_EQ(StgFindIniImageSection(nullptr, image), nullptr);
    EXPECT_EQ(StgFindIniImageSection(u"other", nullptr), nullptr);
}

TEST_F(StgIni, ReadsKeysAsWrittenWithoutTrimming) {
    const char* image = Image(kRules);
    const char* section = StgFindIniImageSection(u"printer1", image);
    ASSERT_NE(section, nullptr);
    const struct {
        const WCHAR* key;
        DWORD dstSize;
        DWORD answer;
        const WCHAR* value;
    } cases[] = {
        {u"KEY", 16, 1, u"5"},             // "Key = 5" is not the key "Key"
        {u"Key ", 16, 2, u" 5"},           // the blank belongs to the key
        {u"name", 16, 5, u"abc  "},        // trailing blanks stay
        {u"name", 3, 2, u"ab"},            // cut to dstSize - 1
        {u"empty", 16, 0, u""},            // found, empty, no default
        {u"quoted", 16, 3, u"\"q\""},      // quotes stay
        {u"missing", 16, 4, u"dflt"},      // absent: the default
        {u"missing", 3, 2, u"df"},         // the default cut as well
        {u"after", 16, 4, u"dflt"},        // belongs to the next section
        {u"abc", 16, 4, u"dflt"},          // belongs to the section before
        {u"blank", 16, 4, u"dflt"},        // under the header with a leading blank
        {u"", 16, 4, u"dflt"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        WCHAR dst[17];
        for (WCHAR& ch : dst) ch = u'#';
        DWORD cursor = 0;
        EXPECT_EQ(StgReadIniImageString(c.key, u"dflt", dst, c.dstSize, section, &cursor), c.answer);
        EXPECT_EQ(wide(dst), c.value);
        EXPECT_EQ(dst[c.dstSize], u'#');  // nothing written past dstSize
    }
}

TEST_F(StgIni, CursorMovesOnAndWrapsOnce) {
    const char* image = Image(kRules);
    const char* section = StgFindIniImageSection(u"printer1", image);
    ASSERT_NE(section, nullptr);
    WCHAR dst[16];
    DWORD cursor = 0;
    ASSERT_EQ(StgReadIniImageString(u"key", u"", dst, 16, section, &cursor), 1u);
    EXPECT_EQ(section + cursor, std::strstr(image, "name="));
    ASSERT_EQ(StgReadIniImageString(u"last", u"", dst, 16, section, &cursor), 3u);
    EXPECT_EQ(section + cursor, std::strstr(image, "[printer10]"));
    // Reverse order: the lookup wraps to the section start.
    ASSERT_EQ(StgReadIniImageString(u"name", u"", dst, 16, section, &cursor), 5u);
    EXPECT_EQ(section + cursor, std::strstr(image, "empty="));
    // Absent: the wrapped scan stops where it began and resets the cursor.
    EXPECT_EQ(StgReadIniImageString(u"nothing", u"", dst, 16, section, &cursor), 0u);
    EXPECT_EQ(cursor, 0u);
    // A cursor past the section's text counts as its start.
    cursor = 1000000;
    EXPECT_EQ(StgReadIniImageString(u"quoted", u"", dst, 16, section, &cursor), 3u);
    EXPECT_EQ(StgReadIniImageString(u"key", u"", dst, 16, section, nullptr), 1u);
    // The last line of the image has no line end.
    const char* last = StgFindIniImageSection(u"printer10", image);
    cursor = 0;
    EXPECT_EQ(StgReadIniImageString(u"after", u"", dst, 16, last, &cursor), 1u);
    EXPECT_EQ(last[cursor], '\0');
}

TEST_F(StgIni, ReadsIntegersFromTheFirstTenCharacters) {
    const char* image = Image(kRules);
    const char* section = StgFindIniImageSection(u"printer1", image);
    ASSERT_NE(section, nullptr);
    const struct {
        const WCHAR* key;
        int expected;
    } cases[] = {
        {u"int", 1234567890}, {u"neg", -7}, {u"key", 5}, {u"empty", 99}, {u"missing", 99}, {u"name", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key)).c_str());
        DWORD cursor = 0;
        EXPECT_EQ(StgReadIniImageInt(c.key, 99, section, &cursor), c.expected);
    }
}

TEST_F(StgIni, LoadingNeedsADriveLetterAndCreatesAMissingFile) {
    EXPECT_EQ(StgLoadIniImage(u"\\\\server\\share\\t.ini"), nullptr);
    EXPECT_EQ(StgLoadIniImage(u"t.ini"), nullptr);
    EXPECT_EQ(StgLoadIniImage(u""), nullptr);
    EXPECT_EQ(StgLoadIniImage(nullptr), nullptr);
    EXPECT_EQ(StgLoadIniImage(u"C:\\no such folder\\t.ini"), nullptr);
    WriteHostFile("C/ini/keep.txt", "");
    char* image = StgLoadIniImage(u"C:\\ini\\new.ini");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image[0], '\0');
    EXPECT_TRUE(HostExists("C/ini/new.ini"));
    EXPECT_TRUE(StgFreeIniImage(image));
    EXPECT_TRUE(StgFreeIniImage(nullptr));
}

TEST_F(StgIni, SectionWriterFormatsLines) {
    char buffer[64];
    std::memset(buffer, 0x5A, sizeof buffer);
    DWORD pos = 0;
    ASSERT_TRUE(StgAppendIniSectionHeader(&pos, u"Office ,2nd floor,", buffer, sizeof buffer));
    ASSERT_TRUE(StgAppendIniLine(&pos, u"Copies", u"3", buffer, sizeof buffer));
    ASSERT_TRUE(StgAppendIniLine(&pos, u"Empty", u"", buffer, sizeof buffer));
    ASSERT_TRUE(StgAppendIniLine(&pos, u"Null", nullptr, buffer, sizeof buffer));
    ASSERT_TRUE(StgAppendIniLine(&pos, u"", u"ignored", buffer, sizeof buffer));
    ASSERT_TRUE(StgAppendIniSectionHeader(&pos, u"", buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer, pos), "[Office ,2nd floor,]\r\nCopies=3\r\nEmpty=\r\nNull=\r\n");
    EXPECT_EQ(buffer[pos], '\0');

    // Line breaks and a key with "=" would make other lines: refused.
    const DWORD before = pos;
    EXPECT_FALSE(StgAppendIniLine(&pos, u"K", u"a\r\n[Other]", buffer, sizeof buffer));
    EXPECT_FALSE(StgAppendIniLine(&pos, u"K\n", u"a", buffer, sizeof buffer));
    EXPECT_FALSE(StgAppendIniLine(&pos, u"K=x", u"a", buffer, sizeof buffer));
    EXPECT_FALSE(StgAppendIniSectionHeader(&pos, u"A\r\nB", buffer, sizeof buffer));
    EXPECT_FALSE(StgAppendIniLine(nullptr, u"K", u"a", buffer, sizeof buffer));
    EXPECT_FALSE(StgAppendIniLine(&pos, u"K", u"a", nullptr, sizeof buffer));
    EXPECT_EQ(pos, before);
}

TEST_F(StgIni, SectionWriterKeepsInsideTheBuffer) {
    // "K=v\r\n" is 5 bytes and needs a zero byte after it.
    for (DWORD capacity : {5u, 6u, 7u}) {
        SCOPED_TRACE(capacity);
        char buffer[8];
        std::memset(buffer, 0x5A, sizeof buffer);
        DWORD pos = 0;
        const BOOL fits = capacity >= 6;
        EXPECT_EQ(StgAppendIniLine(&pos, u"K", u"v", buffer, capacity), fits);
        EXPECT_EQ(pos, fits ? 5u : 0u);
        for (DWORD i = capacity; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0x5A);
    }
    // A full section buffer refuses further lines and never runs past its end.
    std::string big(INI_SECTION_BUFFER_SIZE + 16, '\x5A');
    DWORD pos = 0;
    int lines = 0;
    while (StgAppendIniLine(&pos, u"Item", u"0123456789", big.data(), INI_SECTION_BUFFER_SIZE)) ++lines;
    EXPECT_EQ(lines, static_cast<int>((INI_SECTION_BUFFER_SIZE - 1) / 17));
    EXPECT_LT(pos, INI_SECTION_BUFFER_SIZE);
    EXPECT_EQ(big[pos], '\0');
    EXPECT_EQ(big.substr(INI_SECTION_BUFFER_SIZE), std::string(16, '\x5A'));
    // A position beyond the capacity is refused.
    DWORD wild = INI_SECTION_BUFFER_SIZE + 3;
    EXPECT_FALSE(StgAppendIniLine(&wild, u"K", u"v", big.data(), INI_SECTION_BUFFER_SIZE));
}

TEST_F(StgIni, FindTextSectionMeasuresTheBlock) {
    const std::string text = "[A]\r\na=1\r\n[s]\r\ns=old\r\n[S2]\r\nx=1";
    DWORD block = 99;
    const char* at = StgFindTextSection("S", text.data(), static_cast<DWORD>(text.size()), &block);
    ASSERT_EQ(at, text.data() + 10);
    EXPECT_EQ(block, 12u);
    at = StgFindTextSection("s2", text.data(), static_cast<DWORD>(text.size()), &block);
    ASSERT_EQ(at, text.data() + 22);
    EXPECT_EQ(block, 9u);  // to the end: the last line has no LF
    EXPECT_EQ(StgFindTextSection("B", text.data(), static_cast<DWORD>(text.size()), &block), nullptr);
    EXPECT_EQ(block, 0u);
    // The length bounds the scan: a header past it is not seen.
    EXPECT_EQ(StgFindTextSection("S2", text.data(), 24, nullptr), nullptr);

    DWORD count = 0;
    EXPECT_EQ(StgNextTextLine(text.data(), 3, &count), text.data() + 3);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(StgNextTextLine(text.data(), 100, &count), text.data() + 5);
    EXPECT_EQ(count, 5u);
}

TEST_F(StgIni, SpliceWritesTheNewSectionFirst) {
    const std::string fresh = "[S]\r\ns=new\r\n";
    const struct {
        const char* name;
        bool exists;
        const char* old;
        const char* expected;
    } cases[] = {
        {"A, S, B", true, "[A]\r\na=1\r\n[S]\r\ns=old\r\n[B]\r\nb=1\r\n", "[S]\r\ns=new\r\n[A]\r\na=1\r\n[B]\r\nb=1\r\n"},
        {"S first", true, "[S]\r\ns=old\r\n[A]\r\na=1\r\n", "[S]\r\ns=new\r\n[A]\r\na=1\r\n"},
        {"S last without LF", true, "[A]\r\na=1\r\n[s]\r\ns=old", "[S]\r\ns=new\r\n[A]\r\na=1\r\n"},
        {"no S", true, "[A]\r\na=1\r\n[S2]\r\nx=1\r\n", "[S]\r\ns=new\r\n[A]\r\na=1\r\n[S2]\r\nx=1\r\n"},
        {"empty file", true, "", "[S]\r\ns=new\r\n"},
        {"missing file", false, "", "[S]\r\ns=new\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveHostTree(HostPath("C/ini"));
        if (c.exists)
            WriteHostFile("C/ini/r.rsr", c.old);
        else
            WriteHostFile("C/ini/other.txt", "");
        ASSERT_TRUE(StgReplaceIniSection(nullptr, u"C:\\ini\\r.rsr", u"S", fresh.data(),
                                         static_cast<DWORD>(fresh.size())));
        EXPECT_EQ(ReadHostFile("C/ini/r.rsr"), c.expected);
        EXPECT_EQ(FilesInIniFolder(), c.exists ? 1 : 2);  // no copy left behind
    }
}

TEST_F(StgIni, FailedSpliceLeavesTheOldFileWhole) {
    const std::string old = "[A]\r\na=1\r\n[S]\r\ns=old\r\n[B]\r\nb=1\r\n";
    const std::string fresh = "[S]\r\ns=new\r\n";
    const struct {
        const char* name;
        PLAT_FAULT kind;
        DWORD nth;
    } cases[] = {
        {"first write", PLAT_FAULT_WRITE_FILE, 1},
        {"second write", PLAT_FAULT_WRITE_FILE, 2},
        {"third write", PLAT_FAULT_WRITE_FILE, 3},
        {"rename", PLAT_FAULT_MOVE_FILE, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteHostFile("C/ini/r.rsr", old);
        TestOptContext ctx;
        ASSERT_NE(ctx.get(), nullptr);
        PlatInjectFault(c.kind, c.nth, ERROR_DISK_FULL, FALSE);
        EXPECT_FALSE(StgReplaceIniSection(ctx, u"C:\\ini\\r.rsr", u"S", fresh.data(), static_cast<DWORD>(fresh.size())));
        PlatClearFaults();
        EXPECT_EQ(ReadHostFile("C/ini/r.rsr"), old);
        EXPECT_EQ(OptGetRestoreResult(ctx), static_cast<uint32_t>(ERROR_DISK_FULL));
        EXPECT_EQ(FilesInIniFolder(), 1);
    }
    // A folder that does not exist: nothing to write into.
    TestOptContext ctx;
    EXPECT_FALSE(StgReplaceIniSection(ctx, u"C:\\nowhere\\r.rsr", u"S", fresh.data(), static_cast<DWORD>(fresh.size())));
    EXPECT_NE(OptGetRestoreResult(ctx), 0u);
    EXPECT_FALSE(StgReplaceIniSection(nullptr, u"C:\\ini\\r.rsr", u"S", nullptr, 5));
    EXPECT_FALSE(StgReplaceIniSection(nullptr, u"r.rsr", u"S", fresh.data(), static_cast<DWORD>(fresh.size())));
}

TEST_F(StgIni, NextSpliceRemovesTheCopyAKilledOneLeft) {
    WriteHostFile("C/ini/r.rsr", "[A]\r\na=1\r\n");
    const std::string big = "[S]\r\ns=" + std::string(1 << 21, 'x') + "\r\n";
    // A child rewrites the file over and over and is killed while it has a
    // copy beside the file (tried until one is left behind).
    StgFreeProcessLocks();  // each process opens the settings mutex of its own
    bool left = false;
    for (int attempt = 0; attempt < 20 && !left; ++attempt) {
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) StgReplaceIniSection(nullptr, u"C:\\ini\\r.rsr", u"S", big.data(), static_cast<DWORD>(big.size()));
        }
        for (int i = 0; i < 5000 && FilesInIniFolder() == 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        left = FilesInIniFolder() > 1;
    }
    ASSERT_TRUE(left) << "no rewrite was caught before its rename";

    // Names of another form and other files' copies are not the splice's to remove.
    const char* keep[] = {"C/ini/other.rsr.~0000ABCD.tmp", "C/ini/r.rsr.~0000ABCD.tmp.bak",
                          "C/ini/r.rsr.~0000ABCZ.tmp", "C/ini/r.rsr.~ABCD.tmp", "C/ini/qst1A2B.tmp",
                          "C/ini/r.rsr.~0000ABCD.tmp.~ABCD.tmp"};
    for (const char* k : keep) WriteHostFile(k, "keep");
    ASSERT_TRUE(CreateDirectoryW(u"C:\\ini\\r.rsr.~00000001.tmp", nullptr));
    WriteHostFile("C/ini/R.RSR.~DEADbeef.TMP", "stale");  // names compare without case
    // A rewrite of a file's own new copy (a restore export writes into one) killed on the way.
    WriteHostFile("C/ini/r.rsr.~00000002.tmp.~00000003.tmp", "stale");

    const std::string fresh = "[S]\r\ns=new\r\n";
    ASSERT_TRUE(StgReplaceIniSection(nullptr, u"C:\\ini\\r.rsr", u"S", fresh.data(), static_cast<DWORD>(fresh.size())));
    EXPECT_EQ(ReadHostFile("C/ini/r.rsr"), "[S]\r\ns=new\r\n[A]\r\na=1\r\n");
    for (const char* k : keep) EXPECT_EQ(ReadHostFile(k), "keep") << k;
    EXPECT_NE(GetFileAttributesW(u"C:\\ini\\r.rsr.~00000001.tmp"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(FilesInIniFolder(), 1 + static_cast<int>(std::size(keep))) << "a copy is left";
}

TEST_F(StgIni, DoubleByteTextRoundTripsThroughBothReaders) {
    ASSERT_TRUE(PlatSetProfileValue("CodePage", "932"));
    // Katakana section name; the value's second character has the trail byte 0x5C ("\").
    const WCHAR section[] = u"\u30D7\u30EA\u30F3\u30BF";
    const WCHAR value[] = u"\u8868\u793A";
    char buffer[128] = {};
    DWORD pos = 0;
    ASSERT_TRUE(StgAppendIniSectionHeader(&pos, section, buffer, sizeof buffer));
    ASSERT_TRUE(StgAppendIniLine(&pos, u"Text", value, buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer, 10), "[\x83\x76\x83\x8A\x83\x93\x83\x5E]");
    WriteHostFile("C/ini/r.rsr", "");
    ASSERT_TRUE(StgReplaceIniSection(nullptr, u"C:\\ini\\r.rsr", section, buffer, pos));

    char* image = StgLoadIniImage(u"C:\\ini\\r.rsr");
    ASSERT_NE(image, nullptr);
    const char* at = StgFindIniImageSection(section, image);
    ASSERT_NE(at, nullptr);
    WCHAR dst[16];
    DWORD cursor = 0;
    EXPECT_EQ(StgReadIniImageString(u"text", u"", dst, 16, at, &cursor), 4u);
    EXPECT_EQ(wide(dst), value);
    StgFreeIniImage(image);
    // The profile functions read the same file.
    EXPECT_EQ(StgIniReadString(section, u"Text", u"", dst, 16, u"C:\\ini\\r.rsr"), 2u);
    EXPECT_EQ(wide(dst), value);
}

}  // namespace
