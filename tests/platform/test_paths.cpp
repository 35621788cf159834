// Windows paths into the machine root: the mapping, full path names and the
// temp folder and file names.

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "errhandlingapi.h"
#include "fileapi.h"
#include "handleapi.h"
#include "plat_fixture.h"
#include "plat_internal.h"
#include "plat_test.h"

namespace {

class PlatPath : public PlatTest {};

std::string Narrow(const std::u16string& s) { return PlatUtf16ToUtf8(s.c_str(), s.size()); }

// Reads a whole file through the platform ("<error N>" when it cannot open).
std::string ReadThrough(const char16_t* path) {
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<error " + std::to_string(GetLastError()) + ">";
    std::string out;
    char buf[256];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    CloseHandle(h);
    return out;
}

TEST_F(PlatPath, MapsIntoTheRoot) {
    struct Case {
        const char16_t* path;
        DWORD error;
        const char* host;  // relative to the root, when mapped
    };
    const Case cases[] = {
        {u"c:\\windows\\SYSTEM32\\spool", ERROR_SUCCESS, "C/Windows/System32/spool"},
        {u"C:/Windows/System32/spool/drivers", ERROR_SUCCESS, "C/Windows/System32/spool/drivers"},
        {u"C:\\Windows\\.\\System32\\..\\temp", ERROR_SUCCESS, "C/Windows/Temp"},
        {u"C:\\Windows\\\\System32\\", ERROR_SUCCESS, "C/Windows/System32"},
        {u"C:", ERROR_SUCCESS, "C"},
        {u"C:\\..", ERROR_ACCESS_DENIED, nullptr},
        {u"C:\\Windows\\..\\..\\etc\\passwd", ERROR_ACCESS_DENIED, nullptr},
        {u"..\\..\\..\\x", ERROR_ACCESS_DENIED, nullptr},
        {u"\\\\?\\C:\\Windows\\temp", ERROR_SUCCESS, "C/Windows/Temp"},
        {u"\\\\server\\share\\file.txt", ERROR_INVALID_NAME, nullptr},
        {u"//server/share/file.txt", ERROR_INVALID_NAME, nullptr},
        {u"spool\\Drivers", ERROR_SUCCESS, "C/Windows/System32/spool/drivers"},
        {u"..\\Temp", ERROR_SUCCESS, "C/Windows/Temp"},
        {u"\\windows", ERROR_SUCCESS, "C/Windows"},
        {u"/etc/passwd", ERROR_SUCCESS, "C/etc/passwd"},
        {u"C:\\Windows\\NewDir\\Sub File.txt", ERROR_SUCCESS, "C/Windows/NewDir/Sub File.txt"},
        {u"C:\\Windows\\Temp. .\\Name.  .", ERROR_SUCCESS, "C/Windows/Temp/Name"},
        {u"d:\\Data\\x.txt", ERROR_SUCCESS, "D/Data/x.txt"},
        {u"C:\\a<b", ERROR_INVALID_NAME, nullptr},
        {u"C:\\a>b", ERROR_INVALID_NAME, nullptr},
        {u"C:\\a|b", ERROR_INVALID_NAME, nullptr},
        {u"C:\\a\"b", ERROR_INVALID_NAME, nullptr},
        {u"C:\\a*b", ERROR_INVALID_NAME, nullptr},
        {u"C:\\a?b", ERROR_INVALID_NAME, nullptr},
        {u"C:\\file.txt:stream", ERROR_INVALID_NAME, nullptr},
        {u"C:\\tab\there", ERROR_INVALID_NAME, nullptr},
        {u"1:\\x", ERROR_INVALID_NAME, nullptr},
        {u"", ERROR_PATH_NOT_FOUND, nullptr},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        std::string host = "unchanged";
        EXPECT_EQ(PlatMapPath(cases[i].path, &host), cases[i].error);
        if (cases[i].host != nullptr) { EXPECT_EQ(host, HostPath(cases[i].host)); }
    }
}

TEST_F(PlatPath, LengthLimits) {
    std::u16string longPath = u"C:\\";
    while (longPath.size() < 1000) longPath += u"abcdefghi\\";
    std::string host;
    EXPECT_EQ(PlatMapPath(longPath.c_str(), &host), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    SetLastError(0);
    EXPECT_EQ(CreateFileW(longPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));

    // MAX_PATH - 1 characters is the longest plain path; "\\?\" lifts the limit.
    std::u16string atLimit = u"C:\\" + std::u16string(MAX_PATH - 1 - 3, u'a');
    EXPECT_EQ(PlatMapPath(atLimit.c_str(), &host), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(PlatMapPath((atLimit + u"a").c_str(), &host), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(PlatMapPath((u"\\\\?\\" + atLimit + u"a").c_str(), &host), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST_F(PlatPath, HostAbsoluteAndRootedPathsStayInsideTheRoot) {
    // Nothing under the root yet: the host's /etc/passwd is never reached.
    EXPECT_EQ(ReadThrough(u"/etc/passwd"), "<error 3>");
    EXPECT_EQ(GetFileAttributesW(u"\\etc\\passwd"), INVALID_FILE_ATTRIBUTES);
    WriteHostFile("C/etc/passwd", "simulated");
    EXPECT_EQ(ReadThrough(u"/etc/passwd"), "simulated");
    EXPECT_EQ(ReadThrough(u"\\ETC\\PASSWD"), "simulated");
}

TEST_F(PlatPath, SymbolicLinksAreNeverFollowed) {
    WriteHostFile("C/Windows/Temp/inside.txt", "inside");
    ASSERT_EQ(symlink("/etc", HostPath("C/Windows/hostetc").c_str()), 0);
    ASSERT_EQ(symlink("/etc/passwd", HostPath("C/passwd.txt").c_str()), 0);
    ASSERT_EQ(symlink(HostPath("C/Windows/Temp/inside.txt").c_str(), HostPath("C/inner.txt").c_str()), 0);

    std::string host;
    EXPECT_EQ(PlatMapPath(u"C:\\Windows\\hostetc\\passwd", &host), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    const char16_t* links[] = {u"C:\\Windows\\hostetc\\passwd", u"C:\\passwd.txt", u"C:\\inner.txt"};
    for (const char16_t* link : links) {
        SCOPED_TRACE(Narrow(link));
        EXPECT_EQ(ReadThrough(link).rfind("<error", 0), 0u);
        EXPECT_EQ(GetFileAttributesW(link), INVALID_FILE_ATTRIBUTES);
        EXPECT_FALSE(DeleteFileW(link));
    }
    // Writing through a link to a file inside the root is refused too.
    EXPECT_EQ(CreateFileW(u"C:\\inner.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadHostFile("C/Windows/Temp/inside.txt"), "inside");
    // And a search does not list them.
    WIN32_FIND_DATAW data;
    EXPECT_EQ(FindFirstFileW(u"C:\\*.txt", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(PlatPath, DrivesAreSeparate) {
    WriteHostFile("C/data/x.txt", "on C");
    WriteHostFile("D/data/x.txt", "on D");
    EXPECT_EQ(ReadThrough(u"C:\\data\\x.txt"), "on C");
    EXPECT_EQ(ReadThrough(u"d:\\DATA\\X.TXT"), "on D");
    EXPECT_EQ(ReadThrough(u"E:\\data\\x.txt"), "<error 3>");
}

TEST_F(PlatPath, FullPathNames) {
    struct Case {
        const char16_t* in;
        const char16_t* out;
        const char16_t* filePart;  // null when the result ends in '\'
    };
    const Case cases[] = {
        {u"C:\\a\\b\\..\\c.txt", u"C:\\a\\c.txt", u"c.txt"},
        {u"foo.txt", u"C:\\Windows\\System32\\foo.txt", u"foo.txt"},
        {u"..\\foo.txt", u"C:\\Windows\\foo.txt", u"foo.txt"},
        {u"\\x\\y\\", u"C:\\x\\y\\", nullptr},
        {u"C:/a//b/./c", u"C:\\a\\b\\c", u"c"},
        {u"C:\\..\\..", u"C:\\", nullptr},
        {u"D:rel", u"D:\\rel", u"rel"},
        {u"C:rel", u"C:\\Windows\\System32\\rel", u"rel"},
        {u"c:\\a\\b. .\\c.", u"c:\\a\\b\\c", u"c"},
        {u"\\\\srv\\share\\a\\..\\b", u"\\\\srv\\share\\b", u"b"},
        {u"\\\\?\\C:\\a\\..\\b", u"\\\\?\\C:\\a\\..\\b", u"b"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        WCHAR buf[MAX_PATH];
        LPWSTR part = reinterpret_cast<LPWSTR>(1);
        std::u16string want(cases[i].out);
        ASSERT_EQ(GetFullPathNameW(cases[i].in, MAX_PATH, buf, &part), want.size());
        EXPECT_EQ(Narrow(buf), Narrow(want));
        if (cases[i].filePart == nullptr) {
            EXPECT_EQ(part, nullptr);
        } else {
            ASSERT_NE(part, nullptr);
            EXPECT_EQ(Narrow(part), Narrow(cases[i].filePart));
        }
    }
}

TEST_F(PlatPath, FullPathSizeProtocol) {
    const char16_t* in = u"C:\\abc\\def";  // 10 characters
    WCHAR buf[16];
    for (DWORD cch : {0u, 9u, 10u}) {
        SCOPED_TRACE(cch);
        for (WCHAR& c : buf) c = u'#';
        EXPECT_EQ(GetFullPathNameW(in, cch, buf, nullptr), 11u);
        EXPECT_EQ(buf[0], u'#');
    }
    EXPECT_EQ(GetFullPathNameW(in, 11, buf, nullptr), 10u);
    EXPECT_EQ(Narrow(buf), "C:\\abc\\def");
    SetLastError(0);
    EXPECT_EQ(GetFullPathNameW(nullptr, 16, buf, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(PlatPath, TempPathIsTheUsersAndIsMadeOnDemand) {
    ASSERT_TRUE(PlatSetProfileValue("UserName", "Ann"));
    std::u16string want = u"C:\\Users\\Ann\\AppData\\Local\\Temp\\";
    WCHAR buf[MAX_PATH];
    buf[0] = u'#';
    EXPECT_EQ(GetTempPathW(static_cast<DWORD>(want.size()), buf), want.size() + 1);
    EXPECT_EQ(buf[0], u'#');
    EXPECT_EQ(GetTempPathW(MAX_PATH, buf), want.size());
    EXPECT_EQ(Narrow(buf), Narrow(want));
    EXPECT_TRUE(HostExists("C/Users/Ann/AppData/Local/Temp"));
}

TEST_F(PlatPath, TempFileNames) {
    WCHAR name[MAX_PATH];
    // A given number only forms the name.
    EXPECT_EQ(GetTempFileNameW(u"C:\\Windows\\Temp", u"qumax", 0x1A2B, name), 0x1A2Bu);
    EXPECT_EQ(Narrow(name), "C:\\Windows\\Temp\\qum1A2B.TMP");
    EXPECT_EQ(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES);

    // Zero makes a new empty file under a free number, never the same one twice.
    WCHAR first[MAX_PATH], second[MAX_PATH];
    UINT a = GetTempFileNameW(u"C:\\Windows\\Temp\\", u"q", 0, first);
    UINT b = GetTempFileNameW(u"C:\\Windows\\Temp\\", u"q", 0, second);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(Narrow(first), Narrow(second));
    EXPECT_EQ(Narrow(first).rfind("C:\\Windows\\Temp\\q", 0), 0u);
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(first, GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 0u);

    SetLastError(0);
    EXPECT_EQ(GetTempFileNameW(u"C:\\NoSuchFolder", u"q", 0, name), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

TEST_F(PlatPath, LongAndShortNamesAnswerTheExistingPath) {
    WriteHostFile("C/Program Files/Long Folder Name/file.txt", "x");
    WCHAR buf[MAX_PATH];
    const char16_t* path = u"C:\\Program Files\\Long Folder Name\\file.txt";
    EXPECT_EQ(GetLongPathNameW(path, buf, MAX_PATH), std::u16string(path).size());
    EXPECT_EQ(Narrow(buf), Narrow(path));
    EXPECT_EQ(GetShortPathNameW(path, nullptr, 0), std::u16string(path).size() + 1);
    SetLastError(0);
    EXPECT_EQ(GetLongPathNameW(u"C:\\Program Files\\missing.txt", buf, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
