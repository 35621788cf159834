// Windows paths into the machine root: the mapping, full path names and the
// temp folder and file names.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "errhandlingapi.h"
#include "fileapi.h"
#include "handleapi.h"
#include "plat_fixture.h"
#include "plat_internal.h"
#include "plat_test.h"
#include "winbase.h"

namespace {

// Checks how Windows paths become host paths below a root folder in which each drive is a folder
// named by its letter. Tests build a tree with host calls, ask through PlatMapPath or the Windows
// file functions, and compare with what lies on the host. Several of them concern mappings that
// are kept between calls: these may be reused only while the folders behind them are unchanged, so
// folder times are set by hand to control what can be noticed. The rest cover links, full, final,
// short and temporary names, and the rules for buffers that are too small.
class PlatPath : public PlatTest {};

std::string Narrow(const std::u16string& s) { return PlatUtf16ToUtf8(s.c_str(), s.size()); }

// Reads a whole file through the platform ("<error N>" when it cannot open).
std::string ReadThrough(const char16_t* path) {
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<error " + std::to_string(GetLastError()) + ">";
    // Reads until a call fails or delivers nothing, so an error halfway through looks like the end
    // of the file.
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
    // Names that exist take the spelling found on disk, so SYSTEM32 becomes System32, while
    // missing ones such as NewDir stay as given. Relative paths start in C:\Windows\System32:
    // "..\Temp" lands in C/Windows/Temp, and "..\..\..\x" climbs above the drive and is denied.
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
        // The host path is compared only for rows that map; after an error its content is left
        // open.
        if (cases[i].host != nullptr) { EXPECT_EQ(host, HostPath(cases[i].host)); }
    }
}

// ---------------------------------------------------------------- kept mappings

// Sets a host folder's modification time (seconds before now) and answers it.
struct timespec AgeFolder(const std::string& host, int seconds) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    // Both times start as now, but only the second one, the modification time, is moved.
    struct timespec times[2] = {now, now};
    // A negative count puts the time ahead of now, which one of the tests below relies on.
    times[1].tv_sec -= seconds;
    if (times[1].tv_nsec == 0) times[1].tv_nsec = 1;  // not a whole second: a file system with fine times
    utimensat(AT_FDCWD, host.c_str(), times, AT_SYMLINK_NOFOLLOW);
    // The caller can pass this to SetFolderTime later to make a changed folder look unchanged.
    return times[1];
}

// Putting an earlier time back hides a change from anything that judges the folder by its
// modification time alone.
void SetFolderTime(const std::string& host, const struct timespec& mtime) {
    struct timespec times[2] = {mtime, mtime};
    utimensat(AT_FDCWD, host.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Turns any mapping error into a fixed text, so that results can be compared as plain strings.
std::string Mapped(const char16_t* path) {
    std::string host;
    return PlatMapPath(path, &host) == ERROR_SUCCESS ? host : "<error>";
}

// A kept mapping is used again only while the deepest folder its walk looked
// into is unchanged: host programs that add, remove or rename names there or
// on the way are seen at once.
TEST_F(PlatPath, KeptMappingsFollowChangesMadeWithHostCalls) {
    WriteHostFile("C/Data/Sub/Report.txt", "r");
    struct Case {
        const char* what;
        const char16_t* path;
        // Has to be an existing folder, because its time is set on the host before the path is
        // mapped.
        const char* folder;  // aged before the first mapping, so that it is kept
        const char* before;  // host path answered first (relative to the root)
        void (*change)(const std::string& root);
        const char* after;
    };
    // The rows share one tree and must run in this order: the second renames the file to
    // REPORT.txt, which the third expects, and the third renames Sub to SUB. That third change
    // moves the time of C/Data and not that of Sub itself, so looking at the deepest folder's time
    // alone is not enough.
    const Case cases[] = {
        {"a name made where none was", u"C:\\Data\\Sub\\new.ini", "C/Data/Sub", "C/Data/Sub/new.ini",
         [](const std::string& r) { std::ofstream(r + "/C/Data/Sub/NEW.INI") << "x"; }, "C/Data/Sub/NEW.INI"},
        {"a name spelled anew", u"C:\\Data\\Sub\\report.txt", "C/Data/Sub", "C/Data/Sub/Report.txt",
         [](const std::string& r) { rename((r + "/C/Data/Sub/Report.txt").c_str(), (r + "/C/Data/Sub/REPORT.txt").c_str()); },
         "C/Data/Sub/REPORT.txt"},
        {"a folder on the way renamed", u"C:\\data\\sub\\REPORT.TXT", "C/Data/Sub", "C/Data/Sub/REPORT.txt",
         [](const std::string& r) { rename((r + "/C/Data/Sub").c_str(), (r + "/C/Data/SUB").c_str()); },
         "C/Data/SUB/REPORT.txt"},
        {"a missing folder made", u"C:\\Data\\Later\\x.txt", "C/Data", "C/Data/Later/x.txt",
         [](const std::string& r) { mkdir((r + "/C/Data/LATER").c_str(), 0777); }, "C/Data/LATER/x.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An hour is far outside one step of the folder times, so the walk that follows may be
        // kept.
        AgeFolder(HostPath(c.folder), 3600);
        EXPECT_EQ(Mapped(c.path), HostPath(c.before));
        EXPECT_EQ(Mapped(c.path), HostPath(c.before));  // from the cache
        c.change(root_);
        EXPECT_EQ(Mapped(c.path), HostPath(c.after));
    }
}

// A file opened again by the path its kept walk found spelled as given is
// opened without looking at the folders, but never through a link and never
// as anything a walk would not find now: host programs' changes are seen.
TEST_F(PlatPath, ReopeningAFileByItsOwnSpellingSeesHostChanges) {
    struct Case {
        const char* what;
        void (*change)(const std::string& root);
        const char* read;  // what an open for reading answers afterwards
    };
    // Error 2 is a missing file and error 5 a refused access. Rewriting the file leaves the
    // folder's time alone, so new content must come from really opening it again. A host link is
    // refused even where its target is the very file that was read before.
    const Case cases[] = {
        {"rewritten in place", [](const std::string& r) { std::ofstream(r + "/C/Data/Sub/Report.txt") << "new"; }, "new"},
        {"spelled anew", [](const std::string& r) { rename((r + "/C/Data/Sub/Report.txt").c_str(), (r + "/C/Data/Sub/REPORT.txt").c_str()); },
         "old"},
        {"removed", [](const std::string& r) { unlink((r + "/C/Data/Sub/Report.txt").c_str()); }, "<error 2>"},
        {"a folder on the way made a host link",
         [](const std::string& r) {
             // The real folder moves aside and a link takes its place, so the old host path still
             // leads to the file and only a check for links can refuse it.
             rename((r + "/C/Data/Sub").c_str(), (r + "/C/Elsewhere").c_str());
             symlink((r + "/C/Elsewhere").c_str(), (r + "/C/Data/Sub").c_str());
         },
         "<error 5>"},
        {"the file made a host link",
         [](const std::string& r) {
             rename((r + "/C/Data/Sub/Report.txt").c_str(), (r + "/C/Data/Sub/target.txt").c_str());
             symlink("target.txt", (r + "/C/Data/Sub/Report.txt").c_str());
         },
         "<error 5>"},
        {"the file made a folder",
         [](const std::string& r) {
             unlink((r + "/C/Data/Sub/Report.txt").c_str());
             mkdir((r + "/C/Data/Sub/Report.txt").c_str(), 0777);
         },
         "<error 5>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier rows leave links, folders and renamed files behind, so both trees are removed
        // and each row starts from the same state.
        RemoveHostTree(HostPath("C/Data"));
        RemoveHostTree(HostPath("C/Elsewhere"));
        WriteHostFile("C/Data/Sub/Report.txt", "old");
        // Must follow WriteHostFile, since creating the file sets the folder's time to now.
        AgeFolder(HostPath("C/Data/Sub"), 3600);
        EXPECT_EQ(ReadThrough(u"C:\\Data\\Sub\\Report.txt"), "old");
        EXPECT_EQ(ReadThrough(u"C:\\Data\\Sub\\Report.txt"), "old");  // from the kept walk
        c.change(root_);
        EXPECT_EQ(ReadThrough(u"C:\\Data\\Sub\\Report.txt"), c.read);
    }
}

// Folder times advance in coarse steps: a mapping walked within one step of
// its folder's last change is never kept, since a second change in that
// step leaves the time as it was. Simulated here by putting the time back.
TEST_F(PlatPath, WalksWithinOneTimeStepOfAChangeAreNotKept) {
    WriteHostFile("C/Data/keep.txt", "k");
    const std::string folder = HostPath("C/Data");
    // Changed just now: the negative answer is not kept. (The time is put a
    // second ahead, so that a loaded machine still walks within the step.)
    struct timespec recent = AgeFolder(folder, -1);
    EXPECT_EQ(Mapped(u"C:\\Data\\late.txt"), folder + "/late.txt");
    std::ofstream(folder + "/LATE.txt") << "x";
    // With the time put back, the folder looks just as it did during the first walk. The next
    // mapping finds LATE.txt only if that first answer was not kept.
    SetFolderTime(folder, recent);
    EXPECT_EQ(Mapped(u"C:\\Data\\late.txt"), folder + "/LATE.txt");

    // Changed an hour ago: the answer is kept, and a change that leaves the
    // time as it was is not seen (which is what the rule above prevents).
    struct timespec old = AgeFolder(folder, 3600);
    EXPECT_EQ(Mapped(u"C:\\Data\\later.txt"), folder + "/later.txt");
    std::ofstream(folder + "/LATER.txt") << "x";
    SetFolderTime(folder, old);
    // The outdated answer is expected here: LATER.txt exists, but the folder's time does not show
    // it. This proves that the mapping was kept, so the first half of the test means something.
    EXPECT_EQ(Mapped(u"C:\\Data\\later.txt"), folder + "/later.txt");
    // Any later change of the folder shows it.
    std::ofstream(folder + "/other.txt") << "x";
    EXPECT_EQ(Mapped(u"C:\\Data\\later.txt"), folder + "/LATER.txt");
}

// Names that another process makes, removes or renames through the stand-in
// are seen here at once, even when the folder's time does not show them: the
// machine's names change counter moves.
TEST_F(PlatPath, AnotherProcessesChangesAreSeen) {
    WriteHostFile("C/Shared/Old.ini", "o");
    const std::string folder = HostPath("C/Shared");
    // Runs a change in a forked process, whose memory is separate, so nothing it does can update
    // the mappings kept here. Answers 0 when the change worked, 1 when it failed and -1 when the
    // child could not be started or did not exit normally.
    auto inChild = [&](auto change) {
        pid_t pid = fork();
        if (pid == 0) {
            struct stat st {};
            // Taken before the change, because the time is needed afterwards to put it back.
            lstat(folder.c_str(), &st);
            bool ok = change();
            SetFolderTime(folder, st.st_mtim);  // the folder's time as it was
            // Leaves at once, so the child does not go on to run the rest of the test program.
            _exit(ok ? 0 : 1);
        }
        int status = -1;
        if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    AgeFolder(folder, 3600);
    // These two walks fill the kept mappings before any child runs; without them the later checks
    // would pass even if nothing were noticed.
    EXPECT_EQ(Mapped(u"C:\\Shared\\new.ini"), folder + "/new.ini");
    EXPECT_EQ(Mapped(u"C:\\Shared\\old.ini"), folder + "/Old.ini");

    ASSERT_EQ(inChild([] {
                  HANDLE h = CreateFileW(u"C:\\Shared\\NEW.INI", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
                  return h != INVALID_HANDLE_VALUE && CloseHandle(h);
              }),
              0);
    EXPECT_EQ(Mapped(u"C:\\Shared\\new.ini"), folder + "/NEW.INI");

    // Only the case of the name changes, so the file must stay the same one while its host
    // spelling moves.
    ASSERT_EQ(inChild([] { return MoveFileW(u"C:\\Shared\\Old.ini", u"C:\\Shared\\OLD.INI") != FALSE; }), 0);
    EXPECT_EQ(Mapped(u"C:\\Shared\\old.ini"), folder + "/OLD.INI");

    ASSERT_EQ(inChild([] { return DeleteFileW(u"C:\\Shared\\NEW.INI") != FALSE; }), 0);
    // Reads instead of mapping, since a missing name also maps without an error.
    EXPECT_EQ(ReadThrough(u"C:\\Shared\\new.ini"), "<error 2>");
}

TEST_F(PlatPath, LengthLimits) {
    // Grows in steps of 10 from 3 characters and stops at 1003, far beyond MAX_PATH.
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
    // The drive part has 3 characters and the name 256, which makes 259, or MAX_PATH - 1. The path
    // is only mapped and not created, because common Linux file systems end a name at 255 bytes.
    EXPECT_EQ(PlatMapPath(atLimit.c_str(), &host), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(PlatMapPath((atLimit + u"a").c_str(), &host), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(PlatMapPath((u"\\\\?\\" + atLimit + u"a").c_str(), &host), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST_F(PlatPath, HostAbsoluteAndRootedPathsStayInsideTheRoot) {
    // Nothing under the root yet: the host's /etc/passwd is never reached.
    EXPECT_EQ(ReadThrough(u"/etc/passwd"), "<error 3>");
    EXPECT_EQ(GetFileAttributesW(u"\\etc\\passwd"), INVALID_FILE_ATTRIBUTES);
    // A leading slash means the root of the current drive, so the file goes below C and both
    // spellings find it from then on.
    WriteHostFile("C/etc/passwd", "simulated");
    EXPECT_EQ(ReadThrough(u"/etc/passwd"), "simulated");
    EXPECT_EQ(ReadThrough(u"\\ETC\\PASSWD"), "simulated");
}

TEST_F(PlatPath, HostSymbolicLinksAreNeverFollowed) {
    WriteHostFile("C/Windows/Temp/inside.txt", "inside");
    // Three kinds of host link: a folder outside the root, a file outside it, and a file inside
    // it. The last shows that links are refused as such and not for where they lead.
    ASSERT_EQ(symlink("/etc", HostPath("C/Windows/hostetc").c_str()), 0);
    ASSERT_EQ(symlink("/etc/passwd", HostPath("C/passwd.txt").c_str()), 0);
    ASSERT_EQ(symlink(HostPath("C/Windows/Temp/inside.txt").c_str(), HostPath("C/inner.txt").c_str()), 0);

    std::string host;
    EXPECT_EQ(PlatMapPath(u"C:\\Windows\\hostetc\\passwd", &host), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    const char16_t* links[] = {u"C:\\Windows\\hostetc\\passwd", u"C:\\passwd.txt", u"C:\\inner.txt"};
    for (const char16_t* link : links) {
        SCOPED_TRACE(Narrow(link));
        // Searching backwards from position 0 can only match at the start, so this accepts any
        // error text.
        EXPECT_EQ(ReadThrough(link).rfind("<error", 0), 0u);
        EXPECT_EQ(GetFileAttributesW(link), INVALID_FILE_ATTRIBUTES);
        EXPECT_FALSE(DeleteFileW(link));
    }
    // Writing through a link to a file inside the root is refused too.
    EXPECT_EQ(CreateFileW(u"C:\\inner.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // CREATE_ALWAYS would have emptied the target if the link had been followed.
    EXPECT_EQ(ReadHostFile("C/Windows/Temp/inside.txt"), "inside");
    // And a search does not list them.
    WIN32_FIND_DATAW data;
    EXPECT_EQ(FindFirstFileW(u"C:\\*.txt", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// The machine's own symbolic links (CreateSymbolicLinkW) are followed as
// Windows follows them; the link itself answers for the attribute queries,
// the searches and the deletes.
TEST_F(PlatPath, MachineSymbolicLinksAreFollowedAsOnWindows) {
    WriteHostFile("C/data/target.txt", "inside");
    WriteHostFile("D/other/far.txt", "far");
    ASSERT_TRUE(CreateDirectoryW(u"C:\\l", nullptr));
    ASSERT_TRUE(CreateSymbolicLinkW(u"C:\\l\\file.txt", u"C:\\data\\target.txt", 0));
    // A relative target counts from the folder that holds the link: C:\l with "..\data" gives
    // C:\data.
    ASSERT_TRUE(CreateSymbolicLinkW(u"C:\\l\\dir", u"..\\data", SYMBOLIC_LINK_FLAG_DIRECTORY));
    ASSERT_TRUE(CreateSymbolicLinkW(u"C:\\l\\far", u"D:\\other", SYMBOLIC_LINK_FLAG_DIRECTORY));
    // Making a link does not check its target, so this one succeeds and only opening through it
    // answers 123, an invalid name.
    ASSERT_TRUE(CreateSymbolicLinkW(u"C:\\l\\share", u"\\\\server\\share", SYMBOLIC_LINK_FLAG_DIRECTORY));
    // These two name each other. Following them never ends, so the open has to give up, which it
    // does with error 1921.
    ASSERT_TRUE(CreateSymbolicLinkW(u"C:\\l\\a", u"C:\\l\\b", 0));
    ASSERT_TRUE(CreateSymbolicLinkW(u"C:\\l\\b", u"a", 0));

    EXPECT_EQ(ReadThrough(u"C:\\l\\file.txt"), "inside");
    EXPECT_EQ(ReadThrough(u"c:\\L\\DIR\\target.txt"), "inside");
    EXPECT_EQ(ReadThrough(u"C:\\l\\far\\far.txt"), "far");
    EXPECT_EQ(ReadThrough(u"C:\\l\\share\\x.txt"), "<error 123>");
    EXPECT_EQ(ReadThrough(u"C:\\l\\a"), "<error 1921>");
    // ".." is taken from the text before any link is met.
    EXPECT_EQ(ReadThrough(u"C:\\l\\dir\\..\\file.txt"), "inside");

    struct Entry {
        const char16_t* path;
        DWORD attributes;
    };
    // A link answers for itself only when it is the last part of the path: C:\l\dir shows the
    // reparse attribute, while the file reached through it shows plain ones.
    const Entry entries[] = {
        {u"C:\\l\\file.txt", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE},
        {u"C:\\l\\dir", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY},
        {u"C:\\l\\dir\\target.txt", FILE_ATTRIBUTE_ARCHIVE},
        {u"C:\\l\\a", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(Narrow(e.path));
        EXPECT_EQ(GetFileAttributesW(e.path), e.attributes);
    }
    WIN32_FIND_DATAW data;
    // Of the six links only dir and file.txt contain an "i", so each entry found must carry the
    // link attribute and tag.
    HANDLE find = FindFirstFileW(u"C:\\l\\*i*", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    std::vector<std::string> found;
    // FindFirstFileW has already filled in the first entry, so it is handled before asking for the
    // next.
    do {
        found.push_back(Narrow(data.cFileName));
        EXPECT_NE(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
        EXPECT_EQ(data.dwReserved0, static_cast<DWORD>(IO_REPARSE_TAG_SYMLINK));
    } while (FindNextFileW(find, &data));
    FindClose(find);
    EXPECT_EQ(found, (std::vector<std::string>{"dir", "file.txt"}));

    // Writing through a file link changes the target.
    HANDLE h = CreateFileW(u"C:\\l\\file.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    ASSERT_TRUE(WriteFile(h, "changed", 7, &put, nullptr));
    CloseHandle(h);
    EXPECT_EQ(ReadHostFile("C/data/target.txt"), "changed");
    // A link itself is not opened.
    EXPECT_EQ(CreateFileW(u"C:\\l\\file.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                          nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));

    // The deletes take the links, never what they name.
    EXPECT_FALSE(DeleteFileW(u"C:\\l\\dir"));
    // Each call takes only its own kind: DeleteFileW refuses a directory link and RemoveDirectoryW
    // a file link.
    EXPECT_FALSE(RemoveDirectoryW(u"C:\\l\\file.txt"));
    EXPECT_TRUE(DeleteFileW(u"C:\\l\\file.txt"));
    EXPECT_TRUE(RemoveDirectoryW(u"C:\\l\\dir"));
    EXPECT_EQ(ReadHostFile("C/data/target.txt"), "changed");
    EXPECT_EQ(GetFileAttributesW(u"C:\\l\\dir"), INVALID_FILE_ATTRIBUTES);
    // The folder behind the removed link must still be there.
    EXPECT_NE(GetFileAttributesW(u"C:\\data"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(PlatPath, MakingLinks) {
    WriteHostFile("C/data/target.txt", "inside");
    WriteHostFile("D/other/far.txt", "far");
    // C:\x does not exist in any of these calls, so the errors must come from the link's own name,
    // its folder, the flags or the empty target.
    EXPECT_FALSE(CreateSymbolicLinkW(u"C:\\data\\target.txt", u"C:\\x", 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(CreateSymbolicLinkW(u"C:\\nofolder\\l", u"C:\\x", 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(CreateSymbolicLinkW(u"C:\\l", u"C:\\x", 4));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(CreateSymbolicLinkW(u"C:\\l", u"", 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // An ordinary user needs the unprivileged flag.
    ASSERT_TRUE(PlatSetProfileValue("Administrator", "0"));
    // The same call succeeds two lines further on with the unprivileged flag added, so the profile
    // setting alone causes this refusal.
    EXPECT_FALSE(CreateSymbolicLinkW(u"C:\\l", u"C:\\data", SYMBOLIC_LINK_FLAG_DIRECTORY));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRIVILEGE_NOT_HELD));
    EXPECT_TRUE(CreateSymbolicLinkW(u"C:\\l", u"C:\\data",
                                    SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE));
    EXPECT_EQ(ReadThrough(u"C:\\l\\target.txt"), "inside");

    // Hard links: a second name of a file on its own drive.
    EXPECT_TRUE(CreateHardLinkW(u"C:\\second.txt", u"C:\\data\\target.txt", nullptr));
    EXPECT_EQ(ReadThrough(u"C:\\second.txt"), "inside");
    HANDLE h = CreateFileW(u"C:\\second.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION info{};
    ASSERT_TRUE(GetFileInformationByHandle(h, &info));
    // One for target.txt and one for second.txt.
    EXPECT_EQ(info.nNumberOfLinks, 2u);
    CloseHandle(h);
    // Both drives are folders below one root, so the host itself might allow a link between them;
    // the different drive letters must be what refuses it.
    const struct {
        const char16_t* name;
        const char16_t* existing;
        DWORD error;
    } refused[] = {
        {u"C:\\second.txt", u"C:\\data\\target.txt", ERROR_ALREADY_EXISTS},
        {u"C:\\third.txt", u"D:\\other\\far.txt", ERROR_NOT_SAME_DEVICE},
        {u"C:\\third", u"C:\\data", ERROR_ACCESS_DENIED},
        {u"C:\\third.txt", u"C:\\data\\missing.txt", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(Narrow(r.name));
        EXPECT_FALSE(CreateHardLinkW(r.name, r.existing, nullptr));
        EXPECT_EQ(GetLastError(), r.error);
    }
}

TEST_F(PlatPath, FinalPathNames) {
    WriteHostFile("C/Data/Target.txt", "inside");
    ASSERT_TRUE(CreateSymbolicLinkW(u"C:\\link", u"C:\\Data", SYMBOLIC_LINK_FLAG_DIRECTORY));
    // Opened through a link, with a "." and in the wrong case, so the name answered below cannot
    // be a copy of the text given here.
    HANDLE h = CreateFileW(u"c:\\LINK\\.\\target.TXT", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const std::u16string dos = u"\\\\?\\C:\\Data\\Target.txt";
    WCHAR buf[MAX_PATH];
    // On success the answer leaves out the terminator: 22 characters for this path.
    EXPECT_EQ(GetFinalPathNameByHandleW(h, buf, MAX_PATH, FILE_NAME_NORMALIZED), dos.size());
    EXPECT_EQ(std::u16string(buf), dos);
    EXPECT_EQ(GetFinalPathNameByHandleW(h, buf, MAX_PATH, FILE_NAME_OPENED | VOLUME_NAME_NONE), 16u);
    EXPECT_EQ(std::u16string(buf), u"\\Data\\Target.txt");
    // Size protocol: the size with the terminator when it does not fit.
    buf[0] = u'x';
    // A size of 22 has no room for the terminator, so the call answers 23 and must leave the
    // buffer alone.
    EXPECT_EQ(GetFinalPathNameByHandleW(h, buf, static_cast<DWORD>(dos.size()), 0), dos.size() + 1);
    EXPECT_EQ(buf[0], u'x');
    EXPECT_EQ(GetFinalPathNameByHandleW(h, nullptr, 0, 0), dos.size() + 1);
    EXPECT_EQ(GetFinalPathNameByHandleW(h, buf, MAX_PATH, VOLUME_NAME_NT), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(GetFinalPathNameByHandleW(h, buf, MAX_PATH, 0x10), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    CloseHandle(h);
    EXPECT_EQ(GetFinalPathNameByHandleW(INVALID_HANDLE_VALUE, buf, MAX_PATH, 0), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    // A directory, and a file renamed while open.
    h = CreateFileW(u"C:\\link", 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The folder was opened by way of the link, yet the name answered is that of the target.
    EXPECT_GT(GetFinalPathNameByHandleW(h, buf, MAX_PATH, 0), 0u);
    EXPECT_EQ(std::u16string(buf), u"\\\\?\\C:\\Data");
    CloseHandle(h);
    h = CreateFileW(u"C:\\Data\\Target.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The handle was opened with FILE_SHARE_DELETE, which is what allows a rename while it is
    // open.
    ASSERT_TRUE(MoveFileW(u"C:\\Data\\Target.txt", u"C:\\Data\\Moved.txt"));
    EXPECT_GT(GetFinalPathNameByHandleW(h, buf, MAX_PATH, 0), 0u);
    // The name is found when it is asked for, not remembered from the open, so it follows the
    // rename.
    EXPECT_EQ(std::u16string(buf), u"\\\\?\\C:\\Data\\Moved.txt");
    CloseHandle(h);
}

TEST_F(PlatPath, DrivesAreSeparate) {
    WriteHostFile("C/data/x.txt", "on C");
    WriteHostFile("D/data/x.txt", "on D");
    EXPECT_EQ(ReadThrough(u"C:\\data\\x.txt"), "on C");
    EXPECT_EQ(ReadThrough(u"d:\\DATA\\X.TXT"), "on D");
    // No folder for drive E was made, so the path is missing, not just the file.
    EXPECT_EQ(ReadThrough(u"E:\\data\\x.txt"), "<error 3>");
}

TEST_F(PlatPath, FullPathNames) {
    struct Case {
        const char16_t* in;
        const char16_t* out;
        const char16_t* filePart;  // null when the result ends in '\'
    };
    // Works on the text alone. Unlike the mapping, going above the drive stops at its root and is
    // no error. "C:rel" uses the current folder, while "D:rel" starts at the root of D. Trailing
    // dots and spaces go, the case of the drive letter stays, and a "\\?\" path keeps even its
    // "..".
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
        // Preset to a value that is not null, so rows without a file part prove that the call
        // clears it.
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
    // The path needs 11 places with its terminator, so even 10 is too small. The answer is then
    // the size needed, 11, while success with 11 places answers the length, 10.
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
    // The path has 32 characters, so a buffer of 32 lacks room for the terminator: the call
    // answers 33 and writes nothing.
    EXPECT_EQ(GetTempPathW(static_cast<DWORD>(want.size()), buf), want.size() + 1);
    EXPECT_EQ(buf[0], u'#');
    EXPECT_EQ(GetTempPathW(MAX_PATH, buf), want.size());
    EXPECT_EQ(Narrow(buf), Narrow(want));
    // Nothing in the test creates this folder, so the call itself must have made it.
    EXPECT_TRUE(HostExists("C/Users/Ann/AppData/Local/Temp"));
}

TEST_F(PlatPath, TempFileNames) {
    WCHAR name[MAX_PATH];
    // A given number only forms the name.
    EXPECT_EQ(GetTempFileNameW(u"C:\\Windows\\Temp", u"qumax", 0x1A2B, name), 0x1A2Bu);
    // Only the first three letters of "qumax" are used, and the number is written in hexadecimal.
    EXPECT_EQ(Narrow(name), "C:\\Windows\\Temp\\qum1A2B.TMP");
    // With a number given, no file may be created.
    EXPECT_EQ(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES);

    // Zero makes a new empty file under a free number, never the same one twice.
    WCHAR first[MAX_PATH], second[MAX_PATH];
    UINT a = GetTempFileNameW(u"C:\\Windows\\Temp\\", u"q", 0, first);
    // The first file already exists, so the same folder and prefix must lead to another number.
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
    // Each long folder name is cut to six letters without spaces, followed by "~1"; file.txt is
    // short enough to stay.
    const char16_t* shortPath = u"C:\\PROGRA~1\\LONGFO~1\\file.txt";
    // Without a buffer the answer includes the terminator, 30 here; the filled buffer on the next
    // line answers 29.
    EXPECT_EQ(GetShortPathNameW(path, nullptr, 0), std::u16string(shortPath).size() + 1);
    EXPECT_EQ(GetShortPathNameW(path, buf, MAX_PATH), std::u16string(shortPath).size());
    EXPECT_EQ(Narrow(buf), Narrow(shortPath));
    // The way back must find the real folders behind the short names, since their full spelling
    // cannot be told from the short text.
    EXPECT_EQ(GetLongPathNameW(shortPath, buf, MAX_PATH), std::u16string(path).size());
    EXPECT_EQ(Narrow(buf), Narrow(path));
    SetLastError(0);
    EXPECT_EQ(GetLongPathNameW(u"C:\\Program Files\\missing.txt", buf, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
