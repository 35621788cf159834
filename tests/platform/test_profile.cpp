// Tests of the profile (INI) functions: matching, trimming, truncation,
// lists, integer parsing, byte-preserving writes, encodings and bad input.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "plat_fixture.h"
#include "plat_test.h"
#include "errhandlingapi.h"
#include "fileapi.h"
#include "winbase_profile.h"
#include "winerror.h"

namespace {

// The same file under two names: kIni is the path the profile calls get, kIniHost the path the
// host helpers take. They must change together, or the calls would look for a file that
// WriteHostFile never made.
constexpr WCHAR kIni[] = u"C:\\Windows\\t.ini";
const char kIniHost[] = "C/Windows/t.ini";
// Fills output buffers before a call, so that a unit the call did not write can be told from a NUL
// it did write. No expected text may contain this value except where a test means "untouched".
constexpr WCHAR kSentinel = 0xBEEF;

// The value of a key read through a generous buffer.
std::u16string Get(LPCWSTR app, LPCWSTR key, LPCWSTR def = u"<default>", LPCWSTR file = kIni) {
    // The result is built from the returned count, not from the terminator, so a count that is too
    // large brings sentinels into the string and fails the comparison. A value of 4096 units or
    // more would come back cut.
    std::vector<WCHAR> buf(4096, kSentinel);
    DWORD n = GetPrivateProfileStringW(app, key, def, buf.data(), static_cast<DWORD>(buf.size()), file);
    return std::u16string(buf.data(), n);
}

// A double-NUL list as its items joined with '|'.
std::u16string List(const WCHAR* buf, DWORD n) {
    // Built with the count, since the list holds NULs between its items. The count covers the NUL
    // of each item but not the one that ends the list: "a\0b\0" with n = 4 becomes "a|b|", so a
    // whole list ends in a bar.
    std::u16string out(buf, n);
    for (WCHAR& c : out)
        if (c == 0) c = u'|';
    return out;
}

// A null key asks for the key names of app, and a null app as well asks for the section names. The
// default passed here must not turn up: a missing section gives an empty list.
std::u16string GetList(LPCWSTR app, LPCWSTR file = kIni) {
    std::vector<WCHAR> buf(4096, kSentinel);
    DWORD n = GetPrivateProfileStringW(app, nullptr, u"unused", buf.data(), static_cast<DWORD>(buf.size()), file);
    EXPECT_EQ(buf[n], 0);
    // A list ends in two NULs. With items, the last item's NUL is at n - 1 and the list's own at
    // n; an empty list has n = 0, so its second NUL is at index 1.
    EXPECT_EQ(n == 0 ? buf[1] : buf[n - 1], 0);
    return List(buf.data(), n);
}

// The fixtures add nothing to PlatTest; they only group the tests by name, so that one area can be
// run with a gtest filter.
class PlatProfileRead : public PlatTest {};
class PlatProfileTruncation : public PlatTest {};
class PlatProfileInt : public PlatTest {};
class PlatProfileWrite : public PlatTest {};
class PlatProfileEncoding : public PlatTest {};
class PlatProfileBadInput : public PlatTest {};

// ---------------------------------------------------------------- reading

TEST_F(PlatProfileRead, MatchesWithoutCaseTrimsAndUnquotes) {
    // The hex escapes are single bytes of code page 1252, where C9 and E9 are the capital and
    // small e with acute accent. The repeated key and the repeated [main] come later than their
    // first forms, so the lookups below show which one wins.
    WriteHostFile(kIniHost,
                  "top=before any section\r\n"
                  "[Main]\r\n"
                  "Plain=one\r\n"
                  "  Spaced\t=  \t two words \t \r\n"
                  "dq=\"quoted value\"\r\n"
                  "sq=' single '\r\n"
                  "mixed=\"not'\r\n"
                  "lone=\"\r\n"
                  "inner=a \"b\" c\r\n"
                  "empty=\r\n"
                  "novalue\r\n"
                  ";hidden=comment\r\n"
                  "eq=a=b\r\n"
                  "dup=first\r\n"
                  "DUP=second\r\n"
                  "\xc9t\xe9=caf\xe9\r\n"
                  "[  Spaced Section \t]\r\n"
                  "k=v\r\n"
                  "[main]\r\n"
                  "late=in the duplicate section\r\n"
                  "[Unclosed\r\n"
                  "u=1\r\n");
    // A wanted "<default>" means the key was not found, as that is the default Get passes. It
    // keeps a missing key apart from a key with an empty value, which gives "".
    struct Case {
        const WCHAR* app;
        const WCHAR* key;
        const WCHAR* want;
    };
    // Blanks are trimmed before the quotes come off, so sq keeps the blanks inside its quotes.
    // Only one matching pair around the whole value is removed: mixed opens and closes with
    // different marks, and lone has a single mark that cannot be both ends. A line is split at its
    // first '=', so eq yields "a=b".
    const Case cases[] = {
        {u"main", u"plain", u"one"},
        {u"MAIN", u"PLAIN", u"one"},
        {u"Main", u"spaced", u"two words"},
        {u"Main", u"dq", u"quoted value"},
        {u"Main", u"sq", u" single "},
        {u"Main", u"mixed", u"\"not'"},
        {u"Main", u"lone", u"\""},
        {u"Main", u"inner", u"a \"b\" c"},
        {u"Main", u"empty", u""},
        {u"Main", u"novalue", u"<default>"},  // a line without '=' is no key
        {u"Main", u";hidden", u"<default>"},
        {u"Main", u"eq", u"a=b"},
        {u"Main", u"dup", u"first"},
        {u"Main", u"\u00e9t\u00c9", u"caf\u00e9"},  // Latin-1 letters fold too
        {u"Main", u"late", u"<default>"},            // only the first [Main] is read
        {u"Main", u"top", u"<default>"},             // lines before any section belong to none
        {u"spaced section", u"k", u"v"},
        {u"Unclosed", u"u", u"1"},
        {u"Missing", u"k", u"<default>"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Adds the index of the table row to a failure message; without it a failed row could not
        // be told from the others, since they share the same check.
        SCOPED_TRACE(i);
        EXPECT_EQ(Get(cases[i].app, cases[i].key), cases[i].want);
    }
}

TEST_F(PlatProfileRead, LineEndsAndComments) {
    // The key list and the value of b are read from the same bytes, so that splitting into lines
    // is checked through the listing and through the lookup.
    struct Case {
        const char* bytes;
        const WCHAR* keys;  // key list of [s]
        const WCHAR* b;     // value of b
    };
    // The first three rows hold the same text with CR LF, LF and CR as line ends, and the second
    // also lacks a final one. In the last row the extra CR before CR LF must not become part of
    // the value x.
    const Case cases[] = {
        {"[s]\r\na=1\r\nb=2\r\n", u"a|b|", u"2"},
        {"[s]\na=1\nb=2", u"a|b|", u"2"},
        {"[s]\ra=1\rb=2\r", u"a|b|", u"2"},
        {"[s]\r\n\r\na=1\r\n\n\rb=2\n", u"a|b|", u"2"},
        {"[s]\n; b=commented\n  ;b=also\nb=3\n", u"b|", u"3"},
        {"[s]\n#b=hash is not a comment\n", u"#b|", u"<default>"},
        {"[s]\nflag\nb = 4 \n", u"b|", u"4"},  // a line without '=' is no key
        {"[s]\nb=x\r\r\nc=y\n", u"b|c|", u"x"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        WriteHostFile(kIniHost, cases[i].bytes);
        EXPECT_EQ(GetList(u"s"), cases[i].keys);
        EXPECT_EQ(Get(u"s", u"b"), cases[i].b);
    }
}

// Contrasts the three kinds of listing on one file: section names and key names by way of
// GetPrivateProfileStringW, and whole lines by way of GetPrivateProfileSectionW.
TEST_F(PlatProfileRead, ListsSectionsKeysAndLines) {
    WriteHostFile(kIniHost,
                  "orphan=1\n"
                  "[One]\n"
                  "a = \"x y\"\n"
                  ";c=comment\n"
                  "  flag  \n"
                  "b= ' z '  \n"
                  "\n"
                  "[ Two ]\n"
                  "[Empty]\n"
                  "[one]\n"
                  "z=9\n");
    // Both One and one are listed, each in the file's spelling, though a lookup under either name
    // stops at the first. That is why z is missing from the key list of ONE below. The key before
    // the first header shows up in neither list.
    EXPECT_EQ(GetList(nullptr), u"One|Two|Empty|one|");
    EXPECT_EQ(GetList(u"ONE"), u"a|b|");
    EXPECT_EQ(GetList(u"Empty"), u"");
    EXPECT_EQ(GetList(u"Nowhere"), u"");

    WCHAR buf[64];
    DWORD n = GetPrivateProfileSectionNamesW(buf, 64, kIni);
    EXPECT_EQ(List(buf, n), u"One|Two|Empty|one|");
    // Lines as stored: quotes kept, the line without '=' listed too.
    n = GetPrivateProfileSectionW(u"one", buf, 64, kIni);
    // Blanks around the line and around '=' are gone here as well, but the quotes stay, unlike in
    // a value read by key. The commented line is left out.
    EXPECT_EQ(List(buf, n), u"a=\"x y\"|flag|b=' z '|");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // The buffer still holds "a=" from the call before, so the zeros checked below must have been
    // written by this call: a missing section gives an empty list, not an untouched buffer.
    n = GetPrivateProfileSectionW(u"Nowhere", buf, 64, kIni);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[1], 0);
}

TEST_F(PlatProfileRead, DefaultsAndLastError) {
    WriteHostFile(kIniHost, "[s]\nk=v\n");
    struct Case {
        const WCHAR* app;
        const WCHAR* key;
        const WCHAR* def;
        const WCHAR* file;
        const WCHAR* want;
        DWORD error;
    };
    // Leading blanks of a default stay while trailing ones go, and a null default counts as an
    // empty string. A read reports ERROR_FILE_NOT_FOUND alike for a missing key, section, file or
    // folder; a write into a missing folder gives ERROR_PATH_NOT_FOUND instead, as
    // CreatesFileButNotFolder shows.
    const Case cases[] = {
        {u"s", u"k", u"d", kIni, u"v", ERROR_SUCCESS},
        {u"s", u"x", u"d  \t ", kIni, u"d", ERROR_FILE_NOT_FOUND},  // trailing blanks of the default go
        {u"s", u"x", u"  d", kIni, u"  d", ERROR_FILE_NOT_FOUND},
        {u"s", u"x", nullptr, kIni, u"", ERROR_FILE_NOT_FOUND},
        {u"q", u"k", u"d", kIni, u"d", ERROR_FILE_NOT_FOUND},
        {u"s", u"k", u"d", u"C:\\Windows\\none.ini", u"d", ERROR_FILE_NOT_FOUND},
        {u"s", u"k", u"d", u"C:\\No\\Such\\Dir\\x.ini", u"d", ERROR_FILE_NOT_FOUND},
        {u"s", u"k", u"d", u"t.ini", u"v", ERROR_SUCCESS},  // a bare name is in the Windows directory
        {u"s", u"k", u"d", u"C:\\Windows", u"d", ERROR_ACCESS_DENIED},  // a folder is not a file
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // A value no call returns here, set so that ERROR_SUCCESS counts only if the read itself
        // stored it. Starting from 0 would hide a call that leaves the last error alone.
        SetLastError(0xDEADBEEF);
        EXPECT_EQ(Get(cases[i].app, cases[i].key, cases[i].def, cases[i].file), cases[i].want);
        EXPECT_EQ(GetLastError(), cases[i].error);
    }
}

// The same key is read after each kind of change, so a value kept from an earlier parse would show
// at once: a host rewrite, a write through the profile call, and a change of code page.
TEST_F(PlatProfileRead, SeesChangesMadeBehindItsBack) {
    WriteHostFile(kIniHost, "[s]\nk=1\n");
    EXPECT_EQ(Get(u"s", u"k"), u"1");
    WriteHostFile(kIniHost, "[s]\nk=2\n");  // same size, same moment
    EXPECT_EQ(Get(u"s", u"k"), u"2");
    ASSERT_TRUE(WritePrivateProfileStringW(u"s", u"k", u"3", kIni));
    EXPECT_EQ(Get(u"s", u"k"), u"3");
    // The bytes 83 5C are one character in code page 932 and two in 1252, so the read below gives
    // U+30BD only if the file is decoded with the page set here.
    PlatSetProfileValue("CodePage", "932");
    WriteHostFile(kIniHost, "[s]\nk=\x83\x5c\n");
    EXPECT_EQ(Get(u"s", u"k"), u"\u30bd");
}

// A parsed file whose change time lies well before its parse is checked
// with its stamp alone; a rewrite of the same size, a removal, a directory
// in its place and a folder on the way renamed must still show.
TEST_F(PlatProfileRead, SeesChangesToFilesItTrusts) {
    // One file for each kind of change, so that the changes do not disturb one another. The last
    // one is reached through SUB while the host folder is Sub, so its path also needs a match
    // without regard to case.
    const struct {
        const char* host;
        LPCWSTR file;
    } files[] = {{"C/Windows/a.ini", u"C:\\Windows\\a.ini"},
                 {"C/Windows/b.ini", u"C:\\Windows\\b.ini"},
                 {"C/Windows/c.ini", u"C:\\Windows\\c.ini"},
                 {"C/Sub/d.ini", u"C:\\SUB\\d.ini"}};
    for (const auto& f : files) WriteHostFile(f.host, "[s]\nk=1\n");
    // Puts the files' change times some two seconds before the first read. Without the pause the
    // parse would follow the write closely, and the case this test is about would not arise.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    for (const auto& f : files) {
        EXPECT_EQ(Get(u"s", u"k", u"<default>", f.file), u"1");  // parsed now
        EXPECT_EQ(Get(u"s", u"k", u"<default>", f.file), u"1");  // from the cache
    }
    // The new text has the same length as the old, so the size alone cannot give the change away.
    WriteHostFile(files[0].host, "[s]\nk=2\n");
    ASSERT_EQ(std::remove(HostPath(files[1].host).c_str()), 0);
    ASSERT_EQ(std::remove(HostPath(files[2].host).c_str()), 0);
    ASSERT_EQ(mkdir(HostPath(files[2].host).c_str(), 0755), 0);
    // The folder on the way renamed, another spelling of it made in its place.
    ASSERT_EQ(std::rename(HostPath("C/Sub").c_str(), HostPath("C/Old").c_str()), 0);
    // The calls go on using C:\SUB, which now has to lead to the new folder sub and its value 4.
    // An answer of 1 would mean the renamed folder was still being followed.
    WriteHostFile("C/sub/d.ini", "[s]\nk=4\n");
    EXPECT_EQ(Get(u"s", u"k", u"<default>", files[0].file), u"2");
    EXPECT_EQ(Get(u"s", u"k", u"<default>", files[1].file), u"<default>");
    // The last error is checked right after its own read, since the next read replaces it. A
    // removed file and a directory in the file's place both give the default, and only the error
    // tells them apart.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Get(u"s", u"k", u"<default>", files[2].file), u"<default>");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Get(u"s", u"k", u"<default>", files[3].file), u"4");
}

// A read of a file that is not there is answered again from the kept walk
// of its folder while the folder is unchanged: a file made there afterwards,
// by host calls in any spelling or by another process through the stand-in
// (its folder's time put back), is read at once.
TEST_F(PlatProfileRead, SeesFilesMadeAfterAMissedRead) {
    // HostWrite makes the file from this process with the host helper; ChildWrite makes it with
    // the profile call in a forked process.
    enum class Make { HostWrite, ChildWrite };
    const struct {
        LPCWSTR file;
        const char* host;
        Make how;
    } cases[] = {
        {u"C:\\Windows\\late1.ini", "C/Windows/late1.ini", Make::HostWrite},
        {u"C:\\Windows\\late2.ini", "C/Windows/LATE2.INI", Make::HostWrite},
        {u"C:\\Windows\\late3.ini", "C/Windows/late3.ini", Make::ChildWrite},
    };
    const std::string folder = HostPath("C/Windows");
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // The folder's time must lie a clock step back for the walk to be kept.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The first round looks for the file and the second asks again with nothing changed, so
        // that the read after the file is made follows an answer that may have come from the kept
        // walk.
        for (int twice = 0; twice < 2; ++twice) {
            EXPECT_EQ(Get(u"s", u"k", u"<default>", cases[i].file), u"<default>");
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        }
        if (cases[i].how == Make::HostWrite) {
            WriteHostFile(cases[i].host, "[s]\nk=1\n");
        } else {
            // Taken before the fork, so that the child can put back the times the folder had
            // before the new entry was added.
            struct stat before {};
            ASSERT_EQ(lstat(folder.c_str(), &before), 0);
            pid_t pid = fork();
            if (pid == 0) {
                // The child has its own copy of this process's memory, so nothing its write
                // records there reaches the parent; the parent can learn of the file only from the
                // file system. The result travels back as the exit status, as a gtest failure in
                // the child would not count in the parent.
                const bool ok = WritePrivateProfileStringW(u"s", u"k", u"1", cases[i].file) != FALSE;
                // Access and change time of the content are both restored, so the folder's
                // modification time no longer shows that an entry was added.
                const struct timespec times[2] = {before.st_atim, before.st_mtim};
                utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW);
                // _exit ends the child without exit handlers or a flush of copied stdio buffers,
                // and keeps it from going on with the rest of the test run.
                _exit(ok ? 0 : 1);
            }
            int status = -1;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        EXPECT_EQ(Get(u"s", u"k", u"<default>", cases[i].file), u"1");
    }
}

TEST_F(PlatProfileRead, WinIniCalls) {
    ASSERT_TRUE(WriteProfileStringW(u"Devices", u"Sample", u"winspool,LPT1:"));
    // Searched for rather than compared whole, so other content of win.ini does not matter. The
    // section and key keep the caller's spelling, and the reads below use small letters.
    EXPECT_NE(ReadHostFile("C/Windows/win.ini").find("[Devices]\r\nSample=winspool,LPT1:\r\n"), std::string::npos);
    WCHAR buf[32];
    // The count leaves out the terminator: "winspool" is 8 units, the comma 1 and "LPT1:" 5,
    // together 14.
    EXPECT_EQ(GetProfileStringW(u"devices", u"sample", u"", buf, 32), 14u);
    EXPECT_EQ(std::u16string(buf), u"winspool,LPT1:");
    EXPECT_EQ(GetProfileIntW(u"devices", u"missing", 7), 7u);
}

// ---------------------------------------------------------------- truncation

TEST_F(PlatProfileTruncation, ValuesAndLists) {
    WriteHostFile(kIniHost, "[ab]\nkey=hello\nk2=x\n[cd]\n");
    // Value "hello"; key list "key|k2|" (7 units); section list "ab|cd|" (6 units).
    struct Case {
        const WCHAR* app;
        const WCHAR* key;
        DWORD nSize;
        DWORD want;
        // Written with the s suffix, which keeps NULs inside the literal; a string made from a
        // plain literal would end at the first one and lose the terminators these rows check.
        std::u16string buf;  // the first nSize units written
        DWORD error;
    };
    using namespace std::string_literals;
    // A cut value keeps nSize - 1 units and one NUL; a cut list keeps nSize - 2 and two NULs. The
    // key list is 7 units and needs 8 with its final NUL: at nSize 7 it gives "key", NUL, "k" and
    // two NULs, with a count of 5. An item may be cut in the middle. An empty list fits in any
    // size, so it reports no ERROR_MORE_DATA even at nSize 1.
    const Case cases[] = {
        {u"ab", u"key", 0, 0, u""s, ERROR_SUCCESS},
        {u"ab", u"key", 1, 0, u"\0"s, ERROR_MORE_DATA},
        {u"ab", u"key", 2, 1, u"h\0"s, ERROR_MORE_DATA},
        {u"ab", u"key", 5, 4, u"hell\0"s, ERROR_MORE_DATA},
        {u"ab", u"key", 6, 5, u"hello\0"s, ERROR_SUCCESS},
        {u"ab", u"key", 7, 5, u"hello\0\xBEEF"s, ERROR_SUCCESS},
        {u"ab", u"nope", 3, 2, u"de\0"s, ERROR_MORE_DATA},  // the default is cut the same way
        {u"ab", nullptr, 1, 0, u"\0"s, ERROR_MORE_DATA},
        {u"ab", nullptr, 2, 0, u"\0\0"s, ERROR_MORE_DATA},
        {u"ab", nullptr, 3, 1, u"k\0\0"s, ERROR_MORE_DATA},
        {u"ab", nullptr, 6, 4, u"key\0\0\0"s, ERROR_MORE_DATA},
        {u"ab", nullptr, 7, 5, u"key\0k\0\0"s, ERROR_MORE_DATA},
        {u"ab", nullptr, 8, 7, u"key\0k2\0\0"s, ERROR_SUCCESS},
        {nullptr, nullptr, 4, 2, u"ab\0\0"s, ERROR_MORE_DATA},
        {nullptr, nullptr, 7, 6, u"ab\0cd\0\0"s, ERROR_SUCCESS},
        {u"cd", nullptr, 1, 0, u"\0"s, ERROR_SUCCESS},
        {u"cd", nullptr, 2, 0, u"\0\0"s, ERROR_SUCCESS},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        // Must stay longer than the largest nSize in the table, 8, because the unit at index nSize
        // is read below.
        WCHAR buf[16];
        std::fill(std::begin(buf), std::end(buf), kSentinel);
        SetLastError(0xDEADBEEF);
        EXPECT_EQ(GetPrivateProfileStringW(c.app, c.key, u"default", buf, c.nSize, kIni), c.want);
        EXPECT_EQ(std::u16string(buf, c.nSize), c.buf);
        EXPECT_EQ(buf[c.nSize], kSentinel);  // nothing written past nSize
        // With a size of 0 the last error is left open, so the error in the first row of the table
        // is not checked.
        if (c.nSize != 0) {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
}

TEST_F(PlatProfileTruncation, SectionLinesCutAsLists) {
    // As a list the two lines take 4 + 6 = 10 units, NULs included, so a buffer of 11 is the
    // smallest that holds them whole.
    WriteHostFile(kIniHost, "[s]\na=1\nbb=22\n");
    WCHAR buf[16];
    std::fill(std::begin(buf), std::end(buf), kSentinel);
    EXPECT_EQ(GetPrivateProfileSectionW(u"s", buf, 7, kIni), 5u);
    // Size 7 leaves room for 5 units and two NULs, so the second line is cut after its first
    // letter. The eighth unit must still be the sentinel.
    EXPECT_EQ(std::u16string(buf, 8), std::u16string(u"a=1\0b\0\0", 7).append(1, kSentinel));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(GetPrivateProfileSectionW(u"s", buf, 11, kIni), 10u);
    EXPECT_EQ(std::u16string(buf, 11), std::u16string(u"a=1\0bb=22\0\0", 11));
    // The one name "s" takes 2 units with its NUL, so 3 is an exact fit for the list.
    EXPECT_EQ(GetPrivateProfileSectionNamesW(buf, 3, kIni), 2u);
    EXPECT_EQ(std::u16string(buf, 3), std::u16string(u"s\0\0", 3));
}

// ---------------------------------------------------------------- integers

TEST_F(PlatProfileInt, Parsing) {
    WriteHostFile(kIniHost,
                  "[n]\n"
                  "dec=42\n"
                  "blanks=   17  \n"
                  "plus=+8\n"
                  "neg=-5\n"
                  "tail=12ab\n"
                  "hex=0x1F\n"
                  "hexcap=0X1F\n"
                  "oct=0o17\n"
                  "bin=0b101\n"
                  "bad=abc\n"
                  "empty=\n"
                  "quoted=\"33\"\n"
                  "max=4294967295\n"
                  "over=4294967296\n"
                  "zero=0\n"
                  "sign=-\n"
                  "blank=   \n"
                  "qempty=\"\"\n"
                  "novalue\n");
    struct Case {
        const WCHAR* key;
        UINT want;
    };
    // Digits are read up to the first character that does not fit, so "12ab" gives 12 and "0X1F"
    // gives 0, as only a small x marks hexadecimal. "0o17" is 15 and "0b101" is 5. 4294967296
    // wraps to 0, and -5 comes back as 4294967291. Text without a number gives 0, not the default;
    // the default is for a key that is missing or has nothing left after trimming and unquoting.
    const Case cases[] = {
        {u"dec", 42},      {u"blanks", 17},           {u"plus", 8},     {u"neg", static_cast<UINT>(-5)},
        {u"tail", 12},     {u"hex", 31},              {u"hexcap", 0},   {u"oct", 15},
        {u"bin", 5},       {u"bad", 0},               {u"quoted", 33},  {u"max", 0xFFFFFFFFu},
        {u"over", 0},      {u"zero", 0},              {u"sign", 0},
        // No value at all: the default.
        {u"empty", static_cast<UINT>(-7)},   {u"blank", static_cast<UINT>(-7)},
        {u"qempty", static_cast<UINT>(-7)},  {u"novalue", static_cast<UINT>(-7)},
        {u"missing", static_cast<UINT>(-7)},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // The default is signed and the result unsigned, so -7 returns as 4294967289, a value no
        // key in the file holds. That keeps "default used" apart from a parsed 0.
        EXPECT_EQ(GetPrivateProfileIntW(u"N", cases[i].key, -7, kIni), cases[i].want);
    }
    EXPECT_EQ(GetPrivateProfileIntW(u"n", u"dec", 3, u"C:\\Windows\\none.ini"), 3u);
    EXPECT_EQ(GetPrivateProfileIntA("N", "hex", 3, "C:\\Windows\\t.ini"), 31u);
}

// ---------------------------------------------------------------- writing

struct EditCase {
    const char* before;  // nullptr: no file
    const WCHAR* app;
    const WCHAR* key;
    const WCHAR* value;
    const char* after;   // nullptr: no file
};

TEST_F(PlatProfileWrite, EditsKeepEveryOtherByte) {
    // A replaced line is written anew as key=value: its indent, the blanks around '=' and the ";
    // x" that was part of the old value all go, while the other lines keep their bytes. Added
    // lines follow the line end the file already uses, or CR LF where it has none. Deleting what
    // is not there succeeds and changes nothing.
    const EditCase cases[] = {
        // new file, new section
        {nullptr, u"s", u"k", u"v", "[s]\r\nk=v\r\n"},
        {"", u"s", u"k", u"v", "[s]\r\nk=v\r\n"},
        // replace the first match, keeping the file's key spelling
        {"; top\r\n[S]\r\n  Key = old ; x\r\nkey=dup\r\n", u"s", u"KEY", u"new",
         "; top\r\n[S]\r\nKey=new\r\nkey=dup\r\n"},
        // new key after the last key line, before the blank lines that end the section
        {"[a]\r\nx=1\r\n; note\r\ny=2\r\n\r\n\r\n[b]\r\nz=3\r\n", u"a", u"n", u"v",
         "[a]\r\nx=1\r\n; note\r\ny=2\r\nn=v\r\n\r\n\r\n[b]\r\nz=3\r\n"},
        {"[a]\r\n\r\n[b]\r\n", u"a", u"n", u"v", "[a]\r\nn=v\r\n\r\n[b]\r\n"},
        {"[a]", u"a", u"n", u"v", "[a]\r\nn=v\r\n"},
        {"[a]\nx=1", u"a", u"n", u"v", "[a]\nx=1\nn=v\n"},  // the file's own line end
        // new section at the end, right after the last line
        {"[a]\r\nx=1\r\n", u"b", u"k", u"v", "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
        {"[a]\r\nx=1", u"b", u"k", u"v", "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
        {"[a]\r\nx=1\r\n\r\n", u"b", u"k", u"v", "[a]\r\nx=1\r\n\r\n[b]\r\nk=v\r\n"},
        {"stray=1\r\n", u"b", u"k", u"v", "stray=1\r\n[b]\r\nk=v\r\n"},
        // a line without '=' is no key: setting it adds a key line
        {"[a]\r\nflag\r\n", u"a", u"flag", u"1", "[a]\r\nflag\r\nflag=1\r\n"},
        // a null value deletes the first matching key only
        {"[a]\r\nx=1\r\ny=2\r\nX=3\r\n", u"a", u"x", nullptr, "[a]\r\ny=2\r\nX=3\r\n"},
        {"[a]\r\nx=1\r\n", u"a", u"gone", nullptr, "[a]\r\nx=1\r\n"},
        {nullptr, u"a", u"gone", nullptr, nullptr},
        // a null key deletes the first matching section, up to the next one
        {"; c\r\n[a]\r\nx=1\r\n; a's\r\n\r\n[b]\r\ny=2\r\n[A]\r\nz=3\r\n", u"A", nullptr, nullptr,
         "; c\r\n[b]\r\ny=2\r\n[A]\r\nz=3\r\n"},
        {"[a]\r\nx=1\r\n[b]\r\ny=2", u"b", nullptr, nullptr, "[a]\r\nx=1\r\n"},
        // a key before any section is not in a section
        {"x=1\r\n[a]\r\n", u"a", u"x", u"2", "x=1\r\n[a]\r\nx=2\r\n"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const EditCase& c = cases[i];
        // Each row starts without a file, so a null before really means a missing one.
        // RemoveHostTree gets the full path from HostPath, unlike WriteHostFile, which takes the
        // short one.
        RemoveHostTree(HostPath(kIniHost));
        if (c.before != nullptr) WriteHostFile(kIniHost, c.before);
        SetLastError(0xDEADBEEF);
        EXPECT_TRUE(WritePrivateProfileStringW(c.app, c.key, c.value, kIni));
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        // Deleting a key from a file that does not exist must not create an empty file.
        if (c.after == nullptr) {
            EXPECT_FALSE(HostExists(kIniHost));
        } else {
            EXPECT_EQ(ReadHostFile(kIniHost), c.after);
        }
    }
}

TEST_F(PlatProfileWrite, KeepsNulAndUnmappableBytes) {
    const char bytes[] = "[a]\r\nbin=\x81\x8d\0\xff\r\n; \x90\r\n[b]\r\n";
    // The length is given because the text has a NUL in the middle; sizeof counts the literal's
    // own terminator too, hence the - 1.
    const std::string before(bytes, sizeof bytes - 1);
    WriteHostFile(kIniHost, before);
    // The edit goes into [b], so the bytes in [a] and the comment can only survive if the lines
    // not edited are copied as bytes rather than decoded and encoded again.
    ASSERT_TRUE(WritePrivateProfileStringW(u"b", u"k", u"v", kIni));
    EXPECT_EQ(ReadHostFile(kIniHost), before + "k=v\r\n");
    EXPECT_EQ(Get(u"a", u"bin"), u"\u0081\u008d");  // a NUL ends the line's text
}

TEST_F(PlatProfileWrite, ReplacesSection) {
    struct Case {
        const char* before;
        std::u16string lines;  // double-NUL list
        // Tells a null pointer from an empty list: null removes the section with its header, while
        // an empty list removes its key lines and leaves the header.
        bool nullList;
        const char* after;
    };
    using namespace std::string_literals;
    // The new lines go where the first key line stood. In the first row they follow "; about x",
    // the old x and y lines disappear and both comments stay. A section without keys gets them
    // right after its header. An existing header keeps its spelling [a], but a new section is
    // named as the caller wrote it, [A]. A line without '=' is stored as given.
    const Case cases[] = {
        {"[a]\r\n; about x\r\nx=1\r\n; about y\r\ny=2\r\n\r\n[b]\r\nz=3\r\n", u"y=9\0x=8\0\0"s, false,
         "[a]\r\n; about x\r\ny=9\r\nx=8\r\n; about y\r\n\r\n[b]\r\nz=3\r\n"},
        {"[a]\r\n; only\r\n[b]\r\n", u"k=v\0\0"s, false, "[a]\r\nk=v\r\n; only\r\n[b]\r\n"},
        {"[b]\r\n", u"k=v\0raw line\0\0"s, false, "[b]\r\n[A]\r\nk=v\r\nraw line\r\n"},
        {"[a]\r\nx=1\r\n[b]\r\n", u"\0"s, false, "[a]\r\n[b]\r\n"},
        {"[a]\r\nx=1\r\n[b]\r\n", u""s, true, "[b]\r\n"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        WriteHostFile(kIniHost, cases[i].before);
        EXPECT_TRUE(WritePrivateProfileSectionW(u"A", cases[i].nullList ? nullptr : cases[i].lines.c_str(), kIni));
        EXPECT_EQ(ReadHostFile(kIniHost), cases[i].after);
    }
}

TEST_F(PlatProfileWrite, CreatesFileButNotFolder) {
    EXPECT_TRUE(WritePrivateProfileStringW(u"s", u"k", u"v", u"new.ini"));
    EXPECT_EQ(ReadHostFile("C/Windows/new.ini"), "[s]\r\nk=v\r\n");
    EXPECT_TRUE(WritePrivateProfileStringW(u"s", u"k", u"v", u"C:\\ProgramData\\fresh.ini"));
    EXPECT_TRUE(HostExists("C/ProgramData/fresh.ini"));

    // A write makes a missing file but not a missing folder: it fails with ERROR_PATH_NOT_FOUND
    // and leaves nothing behind on the host.
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringW(u"s", u"k", u"v", u"C:\\No\\Folder\\x.ini"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(HostExists("C/No"));
}

TEST_F(PlatProfileWrite, RejectsBadArguments) {
    WriteHostFile(kIniHost, "[s]\r\nk=v\r\n");
    struct Case {
        const WCHAR* app;
        const WCHAR* key;
        const WCHAR* value;
        DWORD error;
    };
    // A line break in a section, key or value would split the entry into more than one line; the
    // second row would add a header of its own to the file. Such calls are refused before the file
    // changes.
    const Case cases[] = {
        {nullptr, u"k", u"v", ERROR_INVALID_PARAMETER},
        {u"s", u"k", u"v\r\n[evil]", ERROR_INVALID_PARAMETER},
        {u"s\n", u"k", u"v", ERROR_INVALID_PARAMETER},
        {u"s", u"k\r", u"v", ERROR_INVALID_PARAMETER},
        {nullptr, nullptr, nullptr, ERROR_SUCCESS},  // a cache flush answers 0
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // The flush also returns FALSE, so for that row only the last error tells it from a
        // failure; the preset value makes sure the call really stored ERROR_SUCCESS.
        SetLastError(0xDEADBEEF);
        EXPECT_FALSE(WritePrivateProfileStringW(cases[i].app, cases[i].key, cases[i].value, kIni));
        EXPECT_EQ(GetLastError(), cases[i].error);
        EXPECT_EQ(ReadHostFile(kIniHost), "[s]\r\nk=v\r\n");
    }
}

// The edits a failed or refused write must leave undone: a changed key, an
// added key, a deleted key and a deleted section.
struct ProfileEdit {
    const WCHAR* key;
    const WCHAR* value;
};
// The section is always "s" and is passed by the tests themselves. In the last entry both pointers
// are null, which deletes that whole section.
constexpr ProfileEdit kEdits[] = {{u"k", u"new"}, {u"n", u"added"}, {u"k", nullptr}, {nullptr, nullptr}};

TEST_F(PlatProfileWrite, FaultLeavesOldFileWhole) {
    const std::string before = "[s]\r\nk=old\r\n; keep me\r\n";
    WriteHostFile(kIniHost, before);
    // A reference keeps the array type that std::size needs; plain auto would turn the table into
    // a pointer.
    const auto& cases = kEdits;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Armed again for each edit, because one arming makes a single write fail.
        PlatInjectFault(PLAT_FAULT_WRITE_FILE, 1, ERROR_DISK_FULL, FALSE);
        SetLastError(0);
        EXPECT_FALSE(WritePrivateProfileStringW(u"s", cases[i].key, cases[i].value, kIni));
        EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
        EXPECT_EQ(ReadHostFile(kIniHost), before);
        // The bytes on disk are checked above; this read checks that the failed edit did not stay
        // behind in what the profile code remembers of the file.
        EXPECT_EQ(Get(u"s", u"k"), u"old");
    }
    PlatInjectFault(PLAT_FAULT_WRITE_FILE, 1, ERROR_DISK_FULL, FALSE);
    // The literal's written NUL and its implicit terminator together form the double NUL that ends
    // a list.
    EXPECT_FALSE(WritePrivateProfileSectionW(u"s", u"a=1\0", kIni));
    EXPECT_EQ(ReadHostFile(kIniHost), before);
    EXPECT_TRUE(WritePrivateProfileStringW(u"s", u"k", u"new", kIni));  // the fault fired once
    EXPECT_EQ(Get(u"s", u"k"), u"new");
}

// A file whose read-only attribute is set refuses every edit, as Windows
// does, and keeps its bytes; clearing the attribute lets the edit through.
TEST_F(PlatProfileWrite, ReadOnlyFileRefusesEdits) {
    const std::string before = "[s]\r\nk=old\r\n";
    WriteHostFile(kIniHost, before);
    ASSERT_TRUE(SetFileAttributesW(kIni, FILE_ATTRIBUTE_READONLY));
    const auto& cases = kEdits;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        SetLastError(0);
        EXPECT_FALSE(WritePrivateProfileStringW(u"s", cases[i].key, cases[i].value, kIni));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_EQ(ReadHostFile(kIniHost), before);
    }
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileSectionW(u"s", u"a=1\0", kIni));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ReadHostFile(kIniHost), before);
    // A refused edit must not clear the attribute either, or the next edit would get through.
    EXPECT_EQ(GetFileAttributesW(kIni) & FILE_ATTRIBUTE_READONLY, static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));

    // FILE_ATTRIBUTE_NORMAL stands alone and means no other attribute is set, so this takes
    // read-only away.
    ASSERT_TRUE(SetFileAttributesW(kIni, FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(WritePrivateProfileStringW(u"s", u"k", u"new", kIni));
    EXPECT_EQ(Get(u"s", u"k"), u"new");
}

// Processes writing keys of one file at once each keep every key they
// wrote: a write holds the file from its read to its rename.
TEST_F(PlatProfileWrite, ProcessesWritingAtOnceLoseNoKey) {
    constexpr int kProcesses = 4;
    constexpr int kKeys = 60;
    WriteHostFile(kIniHost, "[s]\r\n");
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = fork();
        if (pid == 0) {
            bool ok = true;
            for (int k = 0; k < kKeys; ++k) {
                // Each key must be unique without regard to case, or two writes would land on one
                // line. The first letter is k % 26 and the second k / 26: p = 2 and k = 30 give
                // "p2kEb". A single character names the process, a digit as long as kProcesses is
                // at most 10.
                const std::u16string key = u"p" + std::u16string(1, static_cast<char16_t>(u'0' + p)) + u"k" +
                                           std::u16string(1, static_cast<char16_t>(u'A' + k % 26)) +
                                           std::u16string(1, static_cast<char16_t>(u'a' + k / 26));
                // The call stands before "&& ok", so the remaining keys are still written after a
                // failure; the other order would skip them.
                ok = WritePrivateProfileStringW(u"s", key.c_str(), u"1", kIni) != FALSE && ok;
            }
            _exit(ok ? 0 : 1);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    // Waited for only after all children are started; waiting in the loop above would run them one
    // after another and test no overlap.
    for (pid_t pid : children) {
        int status = -1;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Each name takes 5 units and a NUL, so 240 keys need 1440 units and a final NUL, far below
    // this size. A cut list would look like lost keys.
    std::vector<WCHAR> buf(65536);
    const DWORD n = GetPrivateProfileStringW(u"s", nullptr, u"", buf.data(), static_cast<DWORD>(buf.size()), kIni);
    int keys = 0;
    // Each name in the list has exactly one NUL within the counted part, so counting the NULs
    // counts the keys.
    for (DWORD i = 0; i < n; ++i) keys += buf[i] == 0 ? 1 : 0;
    EXPECT_EQ(keys, kProcesses * kKeys);
}

// ---------------------------------------------------------------- encodings

std::string Utf16Bytes(const std::u16string& s, bool bom) {
    // Writes UTF-16 little-endian, low byte first: U+65E5 becomes E5 65. The byte order mark FF FE
    // is added only on request.
    std::string out = bom ? "\xff\xfe" : "";
    for (char16_t c : s) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

TEST_F(PlatProfileEncoding, Utf16FilesStayUtf16) {
    WriteHostFile(kIniHost, Utf16Bytes(u"[Gr\u00fc\u00dfe]\r\nname=\u65e5\u672c\u8a9e\r\n", true));
    EXPECT_EQ(Get(u"GR\u00dc\u00dfE", u"name"), u"\u65e5\u672c\u8a9e");
    // U+0416 has no place in code page 1252, so it survives only if the file is written back as
    // UTF-16. The comparison below also shows that the mark at the start is not written twice.
    ASSERT_TRUE(WritePrivateProfileStringW(u"Gr\u00fc\u00dfe", u"add", u"\u0416", kIni));
    ASSERT_TRUE(WritePrivateProfileStringW(u"new", u"k", u"v", kIni));
    EXPECT_EQ(ReadHostFile(kIniHost),
              Utf16Bytes(u"[Gr\u00fc\u00dfe]\r\nname=\u65e5\u672c\u8a9e\r\nadd=\u0416\r\n[new]\r\nk=v\r\n", true));

    // A BOM alone is an empty file that keeps its encoding.
    WriteHostFile(kIniHost, "\xff\xfe");
    // With the mark kept, the euro sign is stored as a 16-bit unit; in an 8-bit file of page 1252
    // it would be the byte 80.
    ASSERT_TRUE(WritePrivateProfileStringW(u"s", u"k", u"\u20ac", kIni));
    EXPECT_EQ(ReadHostFile(kIniHost), Utf16Bytes(u"[s]\r\nk=\u20ac\r\n", true));

    // An odd trailing byte is not text and is kept.
    WriteHostFile(kIniHost, Utf16Bytes(u"[s]\r\nk=v", true) + "\x41");
    EXPECT_EQ(Get(u"s", u"k"), u"v");
}

TEST_F(PlatProfileEncoding, AnsiFilesUseTheCodePage) {
    // 1252: one byte per character.
    WriteHostFile(kIniHost, "[s]\r\nk=caf\xe9 \x80\r\n");
    EXPECT_EQ(Get(u"s", u"k"), u"caf\u00e9 \u20ac");
    // U+00FC has the byte FC in 1252, while U+65E5 has none and is stored as '?'. The call still
    // succeeds, so such a loss is not reported.
    ASSERT_TRUE(WritePrivateProfileStringW(u"s", u"n", u"\u00fc\u65e5", kIni));
    EXPECT_EQ(ReadHostFile(kIniHost), "[s]\r\nk=caf\xe9 \x80\r\nn=\xfc?\r\n");

    // Names the code page cannot hold are looked up as they were written:
    // repeated writes under one such name keep one section and one key, and
    // every name that converts to the same bytes reaches it.
    WriteHostFile(kIniHost, "");
    // The capital omega turns into 'O' in code page 1252. The name in the file then differs from
    // the name passed, so a lookup that compared them unconverted would add another section on
    // each round.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(WritePrivateProfileStringW(u"\u03a9mega Test", u"\u03a9k", u"v", kIni));
        ASSERT_TRUE(WritePrivateProfileStringW(u"\u03a9mega Test", u"n", u"1", kIni));
    }
    EXPECT_EQ(ReadHostFile(kIniHost), "[Omega Test]\r\nOk=v\r\nn=1\r\n");
    EXPECT_EQ(Get(u"\u03a9mega Test", u"\u03a9k"), u"v");
    EXPECT_EQ(Get(u"omega test", u"OK"), u"v");
    EXPECT_EQ(GetList(u"\u03a9mega Test"), u"Ok|n|");
    ASSERT_TRUE(WritePrivateProfileStringW(u"\u03a9mega Test", nullptr, nullptr, kIni));
    // Deleting the only section leaves an empty file; the file itself is not removed.
    EXPECT_EQ(ReadHostFile(kIniHost), "");

    // 932: trail bytes that look like '[', ']' and '\' stay inside their characters.
    ASSERT_TRUE(PlatSetProfileValue("CodePage", "932"));
    // In the section name the second byte is 5C, a backslash, and in the value the bytes 5D and 5B
    // are brackets. A reader going byte by byte could end a name or find a header inside a
    // character.
    WriteHostFile(kIniHost, "[\x95\x5c]\r\n\x83\x5c=\x83\x5d\x83\x5b\r\n");  // [表] ソ=ゾゼ
    WCHAR buf[16];
    DWORD n = GetPrivateProfileStringW(nullptr, nullptr, u"", buf, 16, kIni);
    EXPECT_EQ(List(buf, n), u"\u8868|");
    EXPECT_EQ(Get(u"\u8868", u"\u30bd"), u"\u30be\u30bc");
    // U+65E5 and U+672C become 93 FA and 96 7B, two bytes each, and the line follows the existing
    // key.
    ASSERT_TRUE(WritePrivateProfileStringW(u"\u8868", u"\u65e5", u"\u672c", kIni));
    EXPECT_EQ(ReadHostFile(kIniHost), "[\x95\x5c]\r\n\x83\x5c=\x83\x5d\x83\x5b\r\n\x93\xfa=\x96\x7b\r\n");
}

TEST_F(PlatProfileEncoding, EightBitCalls) {
    ASSERT_TRUE(PlatSetProfileValue("CodePage", "932"));
    // The 8-bit call takes its strings in the code page in force, 932 here, and the file uses the
    // same page, so the bytes arrive unchanged.
    ASSERT_TRUE(WritePrivateProfileStringA("\x95\x5c", "k", "\x93\xfa\x96\x7b", "C:\\Windows\\t.ini"));
    EXPECT_EQ(ReadHostFile(kIniHost), "[\x95\x5c]\r\nk=\x93\xfa\x96\x7b\r\n");
    EXPECT_EQ(Get(u"\u8868", u"k"), u"\u65e5\u672c");

    struct Case {
        DWORD nSize;
        DWORD want;
        std::string buf;
    };
    using namespace std::string_literals;
    // The value has 4 bytes, two for each character. A cut answer counts nSize - 1 even if the
    // last byte had to be cleared: at size 4 three bytes are free, the second character does not
    // fit whole, and the count is 3 although only 2 bytes are text. After a cut the count can
    // therefore be larger than the string length.
    const Case cases[] = {
        {5, 4, "\x93\xfa\x96\x7b\0"s},
        {4, 3, "\x93\xfa\0\0"s},  // a double-byte character is never split
        {3, 2, "\x93\xfa\0"s},
        {2, 1, "\0\0"s},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        char buf[8];
        std::fill(std::begin(buf), std::end(buf), '#');
        EXPECT_EQ(GetPrivateProfileStringA("\x95\x5c", "K", "", buf, cases[i].nSize, "t.ini"), cases[i].want);
        EXPECT_EQ(std::string(buf, cases[i].nSize), cases[i].buf);
        EXPECT_EQ(buf[cases[i].nSize], '#');
    }
    char list[8];
    // The one name is 2 bytes and its NUL, so the count is 3, in bytes and not in characters; the
    // fourth byte ends the list.
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "", list, 8, "t.ini"), 3u);
    EXPECT_EQ(std::string(list, 4), "\x95\x5c\0\0"s);
    EXPECT_EQ(GetPrivateProfileStringA("x", "y", "dflt  ", list, 8, "t.ini"), 4u);
    EXPECT_STREQ(list, "dflt");
}

// ---------------------------------------------------------------- bad input

TEST_F(PlatProfileBadInput, NeverCrashes) {
    std::string garbage;
    // The factor is odd, so each run of 256 steps gives every byte value once. The text is thus
    // wild but the same on every run, and the largest product, about 32 million, fits an int.
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) & 0xFF);
    // The line feed before [s] puts the header on a line of its own, so the section must still be
    // found after all that precedes it.
    garbage += std::string(2000, '\xff') + std::string(100, '\0') + "\n[s]\nk=v\n";
    const std::string longLine = "[s]\r\nlong=" + std::string(100000, 'x') + "\r\nk=v\r\n";
    const std::string hugeName = "[" + std::string(100000, 'n') + "\r\n";
    struct Case {
        std::string bytes;
        const WCHAR* want;  // value of [s] k
    };
    // The UTF-16 row is given with its length because it contains NUL bytes; a plain literal would
    // end at the first one. The row starting with EF BB BF shows that a UTF-8 mark does not hide
    // the header behind it.
    const Case cases[] = {
        {"", u"<default>"},
        {garbage, u"v"},
        {longLine, u"v"},
        {hugeName, u"<default>"},
        {std::string("\xff\xfe\x00\xd8[\x00", 6), u"<default>"},  // lone surrogate, odd length
        {std::string("\xef\xbb\xbf[s]\nk=v\n"), u"v"},
        {std::string(5000, '\r') + std::string(5000, '\n'), u"<default>"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        WriteHostFile(kIniHost, cases[i].bytes);
        EXPECT_EQ(Get(u"s", u"k"), cases[i].want);
        WCHAR buf[8];
        // The results of this call and the next are not checked, as they depend on the row; the
        // calls are here to run the listing code on bad input with a short buffer.
        GetPrivateProfileStringW(nullptr, nullptr, u"", buf, 8, kIni);
        GetPrivateProfileSectionW(u"s", buf, 8, kIni);
        // The write must work on each kind of input too, adding [s] where the file has none, and
        // the read after it must find the new key.
        ASSERT_TRUE(WritePrivateProfileStringW(u"s", u"added", u"1", kIni));
        EXPECT_EQ(Get(u"s", u"added"), u"1");
    }

    WriteHostFile(kIniHost, longLine);
    // One unit more than the 100000 of the value, so it fits with its terminator and nothing to
    // spare. The read with size 1000 below returns 999 and reports the cut.
    std::vector<WCHAR> buf(100001, kSentinel);
    EXPECT_EQ(GetPrivateProfileStringW(u"s", u"long", u"", buf.data(), 100001, kIni), 100000u);
    EXPECT_EQ(GetPrivateProfileStringW(u"s", u"long", u"", buf.data(), 1000, kIni), 999u);
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
}

TEST_F(PlatProfileBadInput, LongPathsAndNullBuffers) {
    // 3 + 1000 + 4 = 1007 units, well past the 260 of MAX_PATH. Reads still answer with the
    // default and give the reason in the last error, while the write fails.
    std::u16string longPath = u"C:\\" + std::u16string(1000, u'a') + u".ini";
    SetLastError(0);
    EXPECT_EQ(Get(u"s", u"k", u"d", longPath.c_str()), u"d");
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
    EXPECT_EQ(GetPrivateProfileIntW(u"s", u"k", 5, longPath.c_str()), 5u);
    EXPECT_FALSE(WritePrivateProfileStringW(u"s", u"k", u"v", longPath.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
    // Windows does not allow '|' in a file name, so this is an error in the name, not a missing
    // file.
    EXPECT_FALSE(WritePrivateProfileStringW(u"s", u"k", u"v", u"C:\\bad|name.ini"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);

    SetLastError(0);
    // With a null buffer and a size other than 0 the call returns 0 even though the key exists,
    // since neither value nor default has anywhere to go.
    EXPECT_EQ(GetPrivateProfileStringW(u"s", u"k", u"d", nullptr, 10, kIni), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetPrivateProfileSectionW(u"s", nullptr, 10, kIni), 0u);
    EXPECT_EQ(GetPrivateProfileSectionNamesW(nullptr, 10, kIni), 0u);
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "d", nullptr, 10, "t.ini"), 0u);
}

}  // namespace
