// Files, searches and mappings on the simulated machine.

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "errhandlingapi.h"
#include "fileapi.h"
#include "handleapi.h"
#include "memoryapi.h"
#include "plat_fixture.h"
#include "plat_internal.h"
#include "plat_test.h"

namespace {

// Checks the Win32 file calls through the drive letters while cross-checking the result on the
// host: a path such as C:\WINDOWS\TEMP\d.txt is the host file C/Windows/Temp/d.txt, reached
// without regard to case. The tests mix two views, the Win32 call under test and the fixture's
// host helpers, so a wrong return value and a wrong effect on disk both show. Many tests walk a
// table of cases and compare the last error as well as the result, with the row index in the
// trace. The static helpers cut opening, whole-buffer transfer and searching down to values that
// can be compared directly. Faults are armed just before the call meant to fail.
class PlatFile : public PlatTest {
protected:
    // Passes null for the security attributes and the template, which none of these tests use.
    // Failure is INVALID_HANDLE_VALUE and not null, and the caller closes the handle.
    static HANDLE Open(const char16_t* path, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0) {
        return CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
    }
    // A short write counts as failure: the call must return TRUE and the reported count must equal
    // the whole string.
    static bool Write(HANDLE h, const std::string& bytes) {
        DWORD done = 0;
        return WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) && done == bytes.size();
    }
    // Keeps three outcomes apart: the bytes read, "" for a successful read at the end of the file,
    // and "<error>" for a refused one. The last error is left as ReadFile set it, so a caller can
    // check it next.
    static std::string Read(HANDLE h, DWORD n) {
        std::string buf(n, '\0');
        DWORD got = 0;
        if (!ReadFile(h, buf.data(), n, &got, nullptr)) return "<error>";
        // Fewer than n bytes may arrive; without the cut the zero padding would take part in the
        // comparison. Asking for 100 bytes with 5 left gives a string of length 5.
        buf.resize(got);
        return buf;
    }
    // Names a search answers, in order ("<error N>" when it fails).
    static std::vector<std::string> Find(const char16_t* pattern) {
        std::vector<std::string> names;
        WIN32_FIND_DATAW data;
        HANDLE h = FindFirstFileW(pattern, &data);
        // The failure becomes a one-element list, so a table of expected names can hold errors
        // too, for example "<error 2>" for ERROR_FILE_NOT_FOUND.
        if (h == INVALID_HANDLE_VALUE) return {"<error " + std::to_string(GetLastError()) + ">"};
        // The first entry already came with FindFirstFileW, so it is stored before FindNextFileW
        // is asked for another.
        do names.push_back(PlatUtf16ToUtf8(data.cFileName));
        while (FindNextFileW(h, &data));
        // FindNextFileW returns FALSE both at the end and on an error; the last error proves that
        // the list is complete. It has to be read before FindClose.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
        EXPECT_TRUE(FindClose(h));
        return names;
    }
};

// Splits a 64-bit count of 100-ns ticks into the two halves: the cast keeps the low 32 bits, the
// shift moves the high ones down. 0x100000000 becomes low 0, high 1.
FILETIME MakeFileTime(uint64_t ticks) {
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Runs the five creation dispositions against a missing and an existing file. CREATE_ALWAYS and
// OPEN_ALWAYS succeed on an existing file yet report ERROR_ALREADY_EXISTS, which is how a caller
// learns that the file was there.
TEST_F(PlatFile, Dispositions) {
    struct Case {
        DWORD disposition;
        bool exists;
        bool ok;
        DWORD error;          // last error, also on success
        const char* content;  // file content afterwards (null: no file)
    };
    // Rows are disposition, file present beforehand, open succeeds, last error, content
    // afterwards. A row expecting "" for an existing file shows that the "old" content was cut.
    const Case cases[] = {
        {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        // Removed through the host, so that the row does not depend on the calls under test or on
        // the row before. The result is ignored because the file may not exist.
        unlink(HostPath("C/Windows/Temp/d.txt").c_str());
        if (c.exists) WriteHostFile("C/Windows/Temp/d.txt", "old");
        // A marker value: rows that expect ERROR_SUCCESS pass only if the successful open itself
        // resets the last error.
        SetLastError(0xDEADBEEF);
        HANDLE h = Open(u"C:\\WINDOWS\\TEMP\\d.txt", GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.ok);
        EXPECT_EQ(GetLastError(), c.error);
        // Opened with share mode 0, so it is closed before the next row opens the same path.
        if (h != INVALID_HANDLE_VALUE) { EXPECT_TRUE(CloseHandle(h)); }
        EXPECT_EQ(HostExists("C/Windows/Temp/d.txt"), c.content != nullptr);
        if (c.content != nullptr) { EXPECT_EQ(ReadHostFile("C/Windows/Temp/d.txt"), c.content); }
    }
}

// Each row is refused for one reason, with a few successful opens between them to show where the
// limit lies. The file is made read-only first, as several rows depend on that attribute.
TEST_F(PlatFile, OpenRefusals) {
    WriteHostFile("C/data/ro.txt", "ro");
    ASSERT_TRUE(SetFileAttributesW(u"C:\\data\\ro.txt", FILE_ATTRIBUTE_READONLY));
    struct Case {
        const char16_t* path;
        DWORD access;
        DWORD disposition;
        DWORD flags;
        DWORD error;  // ERROR_SUCCESS: opens
    };
    // A missing parent folder, or a file used as one (ro.txt\x), gives ERROR_PATH_NOT_FOUND rather
    // than ERROR_FILE_NOT_FOUND. A folder opens only with FILE_FLAG_BACKUP_SEMANTICS.
    // TRUNCATE_EXISTING needs write access, so with GENERIC_READ it is a parameter error before
    // the read-only attribute matters.
    const Case cases[] = {
        {u"C:\\nodir\\x.txt", GENERIC_WRITE, CREATE_ALWAYS, 0, ERROR_PATH_NOT_FOUND},
        {u"C:\\nodir\\x.txt", GENERIC_READ, OPEN_EXISTING, 0, ERROR_PATH_NOT_FOUND},
        {u"C:\\data\\ro.txt\\x", GENERIC_READ, OPEN_EXISTING, 0, ERROR_PATH_NOT_FOUND},
        {u"C:\\data", GENERIC_READ, OPEN_EXISTING, 0, ERROR_ACCESS_DENIED},
        {u"C:\\data", GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, ERROR_SUCCESS},
        {u"C:\\data", GENERIC_READ, CREATE_NEW, FILE_FLAG_BACKUP_SEMANTICS, ERROR_FILE_EXISTS},
        {u"C:\\data\\ro.txt", GENERIC_READ, OPEN_EXISTING, 0, ERROR_SUCCESS},
        {u"C:\\data\\ro.txt", GENERIC_WRITE, OPEN_EXISTING, 0, ERROR_ACCESS_DENIED},
        {u"C:\\data\\ro.txt", GENERIC_READ, CREATE_ALWAYS, 0, ERROR_ACCESS_DENIED},
        {u"C:\\data\\ro.txt", GENERIC_READ, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, ERROR_ACCESS_DENIED},
        {u"C:\\data\\bad|name", GENERIC_WRITE, CREATE_ALWAYS, 0, ERROR_INVALID_NAME},
        {u"C:\\data\\ro.txt", GENERIC_READ, 0, 0, ERROR_INVALID_PARAMETER},
        {u"C:\\data\\ro.txt", GENERIC_READ, TRUNCATE_EXISTING, 0, ERROR_INVALID_PARAMETER},
        {u"C:\\data\\ro.txt", GENERIC_READ, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, ERROR_NOT_SUPPORTED},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        SetLastError(0xDEADBEEF);
        HANDLE h = Open(c.path, c.access, FILE_SHARE_READ, c.disposition, c.flags);
        if (c.error == ERROR_SUCCESS) {
            EXPECT_NE(h, INVALID_HANDLE_VALUE);
            // Closed at once; a handle left open could turn a later row's expected error into a
            // sharing violation.
            EXPECT_TRUE(CloseHandle(h));
        } else {
            EXPECT_EQ(h, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
    // The refused CREATE_ALWAYS and TRUNCATE_EXISTING rows must have failed before cutting the
    // file, and the refused delete-on-close must not have removed it.
    EXPECT_EQ(ReadHostFile("C/data/ro.txt"), "ro");
}

TEST_F(PlatFile, CreateFileFault) {
    // The 1 selects the next file creation as the one to fail. The fault is used up by it, so the
    // identical open further down succeeds.
    PlatInjectFault(PLAT_FAULT_CREATE_FILE, 1, ERROR_ACCESS_DENIED, FALSE);
    EXPECT_EQ(Open(u"C:\\f.txt", GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // The injected failure comes before anything is created: CREATE_ALWAYS leaves no empty file
    // behind.
    EXPECT_FALSE(HostExists("C/f.txt"));
    HANDLE h = Open(u"C:\\f.txt", GENERIC_WRITE, 0, CREATE_ALWAYS);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

// Two opens of one file are compatible only if each one's access is covered by the other's share
// mode, so the check runs in both directions. Deleting and renaming count as accesses that need
// FILE_SHARE_DELETE from the handles already open.
TEST_F(PlatFile, SharingBetweenHandles) {
    WriteHostFile("C/s.txt", "shared");
    const DWORD R = GENERIC_READ, W = GENERIC_WRITE, D = DELETE;
    const DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SD = FILE_SHARE_DELETE;
    struct Case {
        DWORD access1, share1, access2, share2;
        bool secondOpens;
    };
    // Take the second row: the second open shares everything the first uses, but asks to write
    // while the first shares reading only, so it fails. The two DELETE rows differ just in whether
    // the first handle gave FILE_SHARE_DELETE.
    const Case cases[] = {
        {R, SR, R, SR, true},
        {R, SR, W, SR | SW, false},          // the first does not share writing
        {W, SR, R, SR, false},               // the second does not share the first's writing
        {W, SR | SW, R | W, SR | SW, true},
        {R, 0, R, SR | SW | SD, false},
        {R, SR | SW | SD, D, SR | SW | SD, true},
        {R, SR, D, SR | SW | SD, false},
        {FILE_READ_ATTRIBUTES, 0, R | W, 0, true},  // no data access: no conflict
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        HANDLE first = Open(u"C:\\s.txt", c.access1, c.share1, OPEN_EXISTING);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        // Spelled in other case on purpose: the conflict must be found by file, not by the text of
        // the path.
        HANDLE second = Open(u"C:\\S.TXT", c.access2, c.share2, OPEN_EXISTING);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens);
        if (second == INVALID_HANDLE_VALUE) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        } else {
            CloseHandle(second);
        }
        // Both handles are gone before the next row, whose first open must meet no earlier share
        // mode.
        CloseHandle(first);
    }
    // Closing the last conflicting handle lifts the violation.
    HANDLE h = Open(u"C:\\s.txt", R | W, 0, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The second open shares reading and writing, but the first holds share mode 0, which refuses
    // any data access by others.
    EXPECT_EQ(Open(u"C:\\s.txt", R, SR | SW, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    // With share mode 0 still held, deletion and renaming are refused with the same error as a
    // second open.
    EXPECT_FALSE(DeleteFileW(u"C:\\s.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(MoveFileW(u"C:\\s.txt", u"C:\\t.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(h);
    h = Open(u"C:\\s.txt", R, SR | SW, OPEN_EXISTING);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    // A handle that shares deletion lets the file go.
    h = Open(u"C:\\s.txt", R, SR | SD, OPEN_EXISTING);
    // Succeeds while h is still open, since that handle shared deletion. The host file is checked
    // only after the close, so the test does not fix the moment at which the name disappears.
    EXPECT_TRUE(DeleteFileW(u"C:\\s.txt"));
    CloseHandle(h);
    EXPECT_FALSE(HostExists("C/s.txt"));
}

// Follows the file pointer of a single handle through writes, seeks and reads, so each step
// depends on the position the one before left. A changed or inserted step shifts the numbers
// expected after it.
TEST_F(PlatFile, ReadWriteSeekAndSize) {
    HANDLE h = Open(u"C:\\rw.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(Write(h, "hello world"));
    // The write left the pointer at 11; going back to 6 leaves the five bytes "world", fewer than
    // the 100 asked for next.
    EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
    EXPECT_EQ(Read(h, 100), "world");
    EXPECT_EQ(Read(h, 100), "");  // at the end: TRUE with 0 bytes
    // Counted from the size: 11 - 5 = 6. The next step counts from there: 6 - 1 = 5.
    EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
    EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_CURRENT), 5u);

    // Before the start: refused, pointer unchanged.
    SetLastError(0);
    // 5 - 6 would be -1. INVALID_SET_FILE_POINTER is also a possible low half of a valid position,
    // so the last error is what settles that the call failed.
    EXPECT_EQ(SetFilePointer(h, -6, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    LARGE_INTEGER pos, zero;
    zero.QuadPart = 0;
    // A move by zero from the current position reads the pointer, here to show that the refused
    // seek left it at 5.
    ASSERT_TRUE(SetFilePointerEx(h, zero, &pos, FILE_CURRENT));
    EXPECT_EQ(pos.QuadPart, 5);
    // 7 is none of FILE_BEGIN, FILE_CURRENT and FILE_END.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, 7), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // A 64-bit position through the high half, and the size past 4 GiB.
    LONG high = 1;
    // The high half goes in and comes out through the pointer argument while the return value is
    // the low half: the target is 0x100000010.
    EXPECT_EQ(SetFilePointer(h, 0x10, &high, FILE_BEGIN), 0x10u);
    EXPECT_EQ(high, 1);
    ASSERT_TRUE(Write(h, "x"));
    DWORD sizeHigh = 0;
    // One byte written at 0x100000010 makes the size 0x100000011, reported as low 0x11 and high 1.
    // The gap before it was never written.
    EXPECT_EQ(GetFileSize(h, &sizeHigh), 0x11u);
    EXPECT_EQ(sizeHigh, 1u);
    LARGE_INTEGER size;
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 0x100000011LL);

    // Cut back at the pointer.
    EXPECT_EQ(SetFilePointer(h, 5, nullptr, FILE_BEGIN), 5u);
    // The end moves to the pointer, so the seek to 5 just before decides the new size and leaves
    // "hello".
    ASSERT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(GetFileSize(h, nullptr), 5u);
    ASSERT_TRUE(FlushFileBuffers(h));

    // Positioned I/O moves the pointer past the transfer.
    OVERLAPPED ov;
    // Cleared whole, because OffsetHigh also belongs to the position and must be 0.
    std::memset(&ov, 0, sizeof ov);
    ov.Offset = 1;
    char buf[3];
    DWORD got = 0;
    // The handle was not opened as overlapped, so the structure supplies only the offset and the
    // call finishes at once. Three bytes from offset 1 of "hello" are "ell", and the pointer ends
    // at 1 + 3 = 4.
    ASSERT_TRUE(ReadFile(h, buf, 3, &got, &ov));
    EXPECT_EQ(std::string(buf, got), "ell");
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 4u);
    ov.Offset = 5;
    // At the end of the file a positioned read fails with ERROR_HANDLE_EOF, while the plain read
    // above returned TRUE with 0 bytes. Callers that loop to the end must handle the two forms
    // differently.
    EXPECT_FALSE(ReadFile(h, buf, 3, &got, &ov));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HANDLE_EOF));
    EXPECT_EQ(got, 0u);
    CloseHandle(h);
    EXPECT_EQ(ReadHostFile("C/rw.bin"), "hello");

    // Rights of the handle are checked.
    h = Open(u"C:\\rw.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_FALSE(Write(h, "no"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Cutting the file is a change of data and needs write access just as WriteFile does.
    EXPECT_FALSE(SetEndOfFile(h));
    CloseHandle(h);
    h = Open(u"C:\\rw.bin", GENERIC_WRITE, 0, OPEN_EXISTING);
    EXPECT_EQ(Read(h, 4), "<error>");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(h);
}

// A failed write must have no partial effect: not on the bytes, not on the pointer, and it must
// report 0 bytes done. The same handle has to stay usable afterwards.
TEST_F(PlatFile, WriteFaultLeavesTheFileUnchanged) {
    HANDLE h = Open(u"C:\\wf.txt", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW, FILE_FLAG_WRITE_THROUGH);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(Write(h, "orig"));
    PlatInjectFault(PLAT_FAULT_WRITE_FILE, 1, ERROR_DISK_FULL, FALSE);
    // Starts at a value no 4-byte write could report, so the 0 expected below must come from the
    // failing call.
    DWORD done = 0xDEADBEEF;
    EXPECT_FALSE(WriteFile(h, "more", 4, &done, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(ReadHostFile("C/wf.txt"), "orig");
    // Still 4, the end of "orig"; had the pointer moved to 8, the next write would leave a gap
    // instead of giving "orig+ok".
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 4u);
    EXPECT_TRUE(Write(h, "+ok"));
    CloseHandle(h);
    EXPECT_EQ(ReadHostFile("C/wf.txt"), "orig+ok");
}

// Passes values that are not open file handles to the file calls and expects each to refuse them.
// The search handle is the special case: it is live, but of another kind, so it must be rejected
// by file calls and still work with its own.
TEST_F(PlatFile, BadHandles) {
    HANDLE closed = Open(u"C:\\bh.txt", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(closed, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(CloseHandle(closed));
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(u"C:\\*", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    // The invalid marker, null, a handle already closed, a live search handle and a number that no
    // call returned here.
    const HANDLE handles[] = {INVALID_HANDLE_VALUE, nullptr, closed, find, reinterpret_cast<HANDLE>(0x12345)};
    for (size_t i = 0; i < std::size(handles); ++i) {
        SCOPED_TRACE(i);
        HANDLE h = handles[i];
        char buf[4];
        DWORD n = 0xDEADBEEF;
        SetLastError(0);
        EXPECT_FALSE(ReadFile(h, buf, sizeof buf, &n, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        // The count is cleared even though the handle was rejected, so a caller that ignores the
        // return value does not see a stale number.
        EXPECT_EQ(n, 0u);
        EXPECT_FALSE(WriteFile(h, buf, sizeof buf, &n, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);
        EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        FILETIME ft;
        EXPECT_FALSE(GetFileTime(h, &ft, &ft, &ft));
        EXPECT_FALSE(SetEndOfFile(h));
        if (h != INVALID_HANDLE_VALUE) {  // that one asks for memory not backed by a file
            EXPECT_EQ(CreateFileMappingW(h, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        }
        // The search handle is valid for these two calls, and closing it here would spoil the
        // check of its proper close after the loop.
        if (h != find) {
            EXPECT_FALSE(FindNextFileW(h, &data));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
            EXPECT_FALSE(FindClose(h));
        }
    }
    // The refused CloseHandle must leave the search open, or the FindClose after it would fail.
    EXPECT_FALSE(CloseHandle(find));  // find handles have their own close
    EXPECT_TRUE(FindClose(find));
}

TEST_F(PlatFile, FindWithWildcards) {
    // Mixed case, no extension and several dots, so that matching and ordering without regard to
    // case both show in the results.
    for (const char* name : {"Alpha.txt", "beta.TXT", "gamma.dat", "README", "a.b.c"})
        WriteHostFile(std::string("C/find/") + name, "12345");
    mkdir(HostPath("C/find/Sub").c_str(), 0777);
    struct Case {
        const char16_t* pattern;
        std::vector<std::string> names;
    };
    // The old DOS rules apply: "*.*" also matches names without a dot, "*." matches just those
    // without an extension (with "." and ".."), and "readme.*" finds README. In "*.c" the star
    // spans "a.b". Results are sorted without regard to case, so a.b.c precedes Alpha.txt because
    // '.' sorts before 'l'. Error 2 means nothing matched, 3 a missing folder and 123 an invalid
    // name.
    const Case cases[] = {
        {u"C:\\find\\*", {".", "..", "a.b.c", "Alpha.txt", "beta.TXT", "gamma.dat", "README", "Sub"}},
        {u"C:\\find\\*.*", {".", "..", "a.b.c", "Alpha.txt", "beta.TXT", "gamma.dat", "README", "Sub"}},
        {u"c:/FIND/*.txt", {"Alpha.txt", "beta.TXT"}},
        {u"C:\\find\\?ETA.*", {"beta.TXT"}},
        {u"C:\\find\\a*", {"a.b.c", "Alpha.txt"}},
        {u"C:\\find\\*.c", {"a.b.c"}},
        {u"C:\\find\\*.", {".", "..", "README", "Sub"}},
        {u"C:\\find\\readme.*", {"README"}},
        {u"C:\\find\\ALPHA.TXT", {"Alpha.txt"}},
        {u"C:\\find\\g?mma.d?t", {"gamma.dat"}},
        {u"C:\\find\\nomatch*", {"<error 2>"}},
        {u"C:\\find\\missing.txt", {"<error 2>"}},
        {u"C:\\nofolder\\*", {"<error 3>"}},
        {u"C:\\find\\", {"<error 2>"}},
        {u"C:\\find\\a<*", {"<error 123>"}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Find(cases[i].pattern), cases[i].names);
    }
    // A drive's root has no "." or "..".
    std::vector<std::string> root = Find(u"C:\\*");
    EXPECT_EQ(std::count(root.begin(), root.end(), "."), 0);
    // The folder made above proves that the root search returned entries at all; an error result
    // would also have contained no ".".
    EXPECT_EQ(std::count(root.begin(), root.end(), "find"), 1);
}

TEST_F(PlatFile, FindReportsAttributesAndSizes) {
    WriteHostFile("C/find/hidden.txt", "abc");
    WriteHostFile("C/find/plain.txt", "abcdef");
    mkdir(HostPath("C/find/Sub").c_str(), 0777);
    ASSERT_TRUE(SetFileAttributesW(u"C:\\find\\hidden.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    WIN32_FIND_DATAW data;
    // Filled with a non-zero pattern, so that the fields expected to be 0 below must have been
    // written by the search.
    std::memset(&data, 0xAB, sizeof data);
    HANDLE h = FindFirstFileW(u"C:\\find\\h*", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Setting attributes replaces the whole set: the archive bit that a new file reports is gone.
    EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(data.nFileSizeLow, 3u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    // The short 8.3 name is left empty.
    EXPECT_EQ(data.cAlternateFileName[0], 0);
    // "hidden.txt" has 10 characters, so index 10 must hold the terminator.
    EXPECT_EQ(data.cFileName[10], 0);
    FindClose(h);
    h = FindFirstFileW(u"C:\\find\\sub", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // A pattern without wildcards was given as "sub"; the answer carries the name as stored on
    // disk, not as asked for.
    EXPECT_EQ(PlatUtf16ToUtf8(data.cFileName), "Sub");
    EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    FindClose(h);
    // The names of the search are fixed at its start; a removed entry is skipped.
    h = FindFirstFileW(u"C:\\find\\*.txt", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Fixes the order: plain.txt is still to come when it is deleted, which is what makes the
    // following FindNextFileW meet a name that no longer exists.
    EXPECT_EQ(PlatUtf16ToUtf8(data.cFileName), "hidden.txt");
    ASSERT_TRUE(DeleteFileW(u"C:\\find\\plain.txt"));
    EXPECT_FALSE(FindNextFileW(h, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    FindClose(h);
}

TEST_F(PlatFile, Attributes) {
    WriteHostFile("C/a/f.txt", "x");
    // A file that the host just made has no attributes set on it and reports ARCHIVE; a folder
    // reports DIRECTORY alone.
    EXPECT_EQ(GetFileAttributesW(u"C:\\a\\f.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(GetFileAttributesW(u"C:\\A"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    struct Case {
        DWORD set;
        DWORD got;
    };
    // Setting 0 or NORMAL reads back as NORMAL, the value for "no attributes". In the last row
    // DIRECTORY and COMPRESSED are dropped without an error, because this call cannot change them,
    // and ARCHIVE remains.
    const Case cases[] = {
        {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_NORMAL},
        {0, FILE_ATTRIBUTE_NORMAL},
        {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY},
        {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
        {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_COMPRESSED, FILE_ATTRIBUTE_ARCHIVE},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Set through one spelling and read through another, so the attributes must belong to the
        // file and not to the path text.
        ASSERT_TRUE(SetFileAttributesW(u"C:\\a\\F.TXT", cases[i].set));
        EXPECT_EQ(GetFileAttributesW(u"C:\\a\\f.txt"), cases[i].got);
    }
    // Attribute storage is not visible as directory entries.
    EXPECT_EQ(Find(u"C:\\a\\*"), (std::vector<std::string>{".", "..", "f.txt"}));
    WIN32_FILE_ATTRIBUTE_DATA data;
    // GetFileExMaxInfoLevel is the bound of the enumeration and not a level that can be asked for.
    EXPECT_FALSE(GetFileAttributesExW(u"C:\\a\\f.txt", GetFileExMaxInfoLevel, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    ASSERT_TRUE(GetFileAttributesExW(u"C:\\a\\f.txt", GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 1u);

    // The last error tells a missing file in an existing folder from a missing folder, as it does
    // when opening.
    EXPECT_EQ(GetFileAttributesW(u"C:\\a\\missing.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesW(u"C:\\missing\\f.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(SetFileAttributesW(u"C:\\a\\missing.txt", FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// The steps build on each other: the source gets its time and then its attributes, the copy passes
// both on, and the read-only attribute that dst.txt receives that way is what makes the later
// overwrite fail.
TEST_F(PlatFile, CopyRules) {
    WriteHostFile("C/c/src.txt", "source");
    WriteHostFile("C/c/dst.txt", "target");
    // The copy carries the attributes and the last write time.
    HANDLE h = Open(u"C:\\c\\src.txt", GENERIC_WRITE, 0, OPEN_EXISTING);
    const FILETIME written = MakeFileTime(132000000000000000ull);
    // Done before the attributes are set: once src.txt is read-only it can no longer be opened
    // with GENERIC_WRITE. The null arguments leave the other two times alone.
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &written));
    CloseHandle(h);
    ASSERT_TRUE(SetFileAttributesW(u"C:\\c\\src.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM));

    // TRUE asks the copy to fail if the target exists, and the target must then keep its content.
    EXPECT_FALSE(CopyFileW(u"C:\\c\\src.txt", u"C:\\c\\dst.txt", TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(ReadHostFile("C/c/dst.txt"), "target");
    ASSERT_TRUE(CopyFileW(u"C:\\c\\SRC.txt", u"C:\\c\\dst.txt", FALSE));
    EXPECT_EQ(ReadHostFile("C/c/dst.txt"), "source");
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(u"C:\\c\\dst.txt", GetFileExInfoStandard, &data));
    // The source had READONLY and SYSTEM only; the copy gains ARCHIVE.
    EXPECT_EQ(data.dwFileAttributes,
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &written), 0);

    // A read-only target is not overwritten.
    WriteHostFile("C/c/other.txt", "other");
    EXPECT_FALSE(CopyFileW(u"C:\\c\\other.txt", u"C:\\c\\dst.txt", FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    struct Case {
        const char16_t* from;
        const char16_t* to;
        DWORD error;
    };
    // A folder is refused both as source and as target. The last row names the same file twice in
    // different case, which must be noticed before the target is opened for writing and cut; it
    // shows as a sharing violation.
    const Case refusals[] = {
        {u"C:\\c\\missing.txt", u"C:\\c\\new.txt", ERROR_FILE_NOT_FOUND},
        {u"C:\\c\\other.txt", u"C:\\nodir\\new.txt", ERROR_PATH_NOT_FOUND},
        {u"C:\\c", u"C:\\c2", ERROR_ACCESS_DENIED},
        {u"C:\\c\\other.txt", u"C:\\c", ERROR_ACCESS_DENIED},
        {u"C:\\c\\other.txt", u"C:\\c\\OTHER.TXT", ERROR_SHARING_VIOLATION},
    };
    for (size_t i = 0; i < std::size(refusals); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(CopyFileW(refusals[i].from, refusals[i].to, FALSE));
        EXPECT_EQ(GetLastError(), refusals[i].error);
    }

    // A failing write leaves no partial target and keeps an existing one whole.
    PlatInjectFault(PLAT_FAULT_WRITE_FILE, 1, ERROR_DISK_FULL, FALSE);
    // No target existed before, so after the failed write none may remain.
    EXPECT_FALSE(CopyFileW(u"C:\\c\\other.txt", u"C:\\c\\new.txt", FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_FALSE(HostExists("C/c/new.txt"));
    WriteHostFile("C/c/keep.txt", "keep");
    // Armed again because the copy before used up the first fault.
    PlatInjectFault(PLAT_FAULT_WRITE_FILE, 1, ERROR_DISK_FULL, FALSE);
    EXPECT_FALSE(CopyFileW(u"C:\\c\\other.txt", u"C:\\c\\keep.txt", FALSE));
    EXPECT_EQ(ReadHostFile("C/c/keep.txt"), "keep");
    // Lists the whole folder, so a temporary file left by either failed copy would show under
    // whatever name it had.
    EXPECT_EQ(Find(u"C:\\c\\*"), (std::vector<std::string>{".", "..", "dst.txt", "keep.txt", "other.txt", "src.txt"}));

    // Already set when the copy starts, so the call gives up with ERROR_REQUEST_ABORTED. With the
    // flag FALSE the same call succeeds and creates ex.txt, which the FAIL_IF_EXISTS check below
    // then needs.
    BOOL cancel = TRUE;
    EXPECT_FALSE(CopyFileExW(u"C:\\c\\other.txt", u"C:\\c\\ex.txt", nullptr, nullptr, &cancel, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_REQUEST_ABORTED));
    cancel = FALSE;
    EXPECT_TRUE(CopyFileExW(u"C:\\c\\other.txt", u"C:\\c\\ex.txt", nullptr, nullptr, &cancel, 0));
    EXPECT_FALSE(CopyFileExW(u"C:\\c\\other.txt", u"C:\\c\\ex.txt", nullptr, nullptr, nullptr,
                             COPY_FILE_FAIL_IF_EXISTS));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
}

TEST_F(PlatFile, MoveRules) {
    WriteHostFile("C/m/a.txt", "A");
    WriteHostFile("C/m/b.txt", "B");
    // A second drive is a folder beside C in the host tree; the moves between drives below need
    // it.
    mkdir(HostPath("D").c_str(), 0777);

    // MoveFileW has no way to ask for replacement, so an existing target is refused.
    EXPECT_FALSE(MoveFileW(u"C:\\m\\a.txt", u"C:\\m\\b.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // The failed replacement must leave both files as they were; losing the target before the
    // rename succeeds would show in the two reads below.
    PlatInjectFault(PLAT_FAULT_MOVE_FILE, 1, ERROR_ACCESS_DENIED, FALSE);
    EXPECT_FALSE(MoveFileExW(u"C:\\m\\a.txt", u"C:\\m\\b.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ReadHostFile("C/m/a.txt"), "A");
    EXPECT_EQ(ReadHostFile("C/m/b.txt"), "B");
    ASSERT_TRUE(MoveFileExW(u"C:\\m\\a.txt", u"C:\\m\\b.txt", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_FALSE(HostExists("C/m/a.txt"));
    EXPECT_EQ(ReadHostFile("C/m/b.txt"), "A");

    // A change of case only renames.
    ASSERT_TRUE(MoveFileW(u"C:\\m\\b.txt", u"C:\\M\\B.TXT"));
    // The target name resolves to the source itself, so it must not count as existing. The listing
    // shows that the stored spelling did change.
    EXPECT_EQ(Find(u"C:\\m\\*.txt"), (std::vector<std::string>{"B.TXT"}));

    // Another drive needs MOVEFILE_COPY_ALLOWED (MoveFileW allows it).
    EXPECT_FALSE(MoveFileExW(u"C:\\m\\B.TXT", u"D:\\b.txt", 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));
    ASSERT_TRUE(MoveFileW(u"C:\\m\\B.TXT", u"D:\\b.txt"));
    EXPECT_EQ(ReadHostFile("D/b.txt"), "A");

    // Folders move on one drive, never onto an existing name.
    mkdir(HostPath("C/m/dir").c_str(), 0777);
    WriteHostFile("C/m/dir/in.txt", "in");
    // The file inside comes along under the new folder name.
    ASSERT_TRUE(MoveFileW(u"C:\\m\\dir", u"C:\\m\\moved"));
    EXPECT_EQ(ReadHostFile("C/m/moved/in.txt"), "in");
    WriteHostFile("C/m/file.txt", "f");
    // MOVEFILE_REPLACE_EXISTING does not let a folder take the place of a file.
    EXPECT_FALSE(MoveFileExW(u"C:\\m\\moved", u"C:\\m\\file.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Copying to another drive is allowed for files only: the same call that moved B.TXT to D:
    // refuses a folder.
    EXPECT_FALSE(MoveFileW(u"C:\\m\\moved", u"D:\\moved"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));

    EXPECT_FALSE(MoveFileW(u"C:\\m\\none.txt", u"C:\\m\\x.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A null target asks for deletion at the next start, which is not supported here.
    EXPECT_FALSE(MoveFileExW(u"C:\\m\\file.txt", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

// Works from refusals to success on one small tree: the read-only file and the full folder are
// refused first, then emptied and removed from the inside out. The order of the last steps
// matters, since each removal depends on the one before.
TEST_F(PlatFile, DeleteAndDirectories) {
    WriteHostFile("C/d/ro.txt", "ro");
    ASSERT_TRUE(SetFileAttributesW(u"C:\\d\\ro.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(DeleteFileW(u"C:\\d\\ro.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(DeleteFileW(u"C:\\d"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(DeleteFileW(u"C:\\d\\none.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // The folder d already exists, and names that differ only in case are the same. A file of that
    // name blocks the folder with the same error.
    EXPECT_FALSE(CreateDirectoryW(u"C:\\D", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(CreateDirectoryW(u"C:\\d\\ro.txt", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(CreateDirectoryW(u"C:\\nope\\sub", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // A trailing backslash is accepted and does not become part of the name.
    ASSERT_TRUE(CreateDirectoryW(u"C:\\d\\New Folder\\", nullptr));
    EXPECT_EQ(GetFileAttributesW(u"C:\\d\\new folder"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));

    // Still holds ro.txt and New Folder.
    EXPECT_FALSE(RemoveDirectoryW(u"C:\\d"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    EXPECT_FALSE(RemoveDirectoryW(u"C:\\d\\ro.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    // The read-only attribute has to go first, or the deletion would be refused as above.
    ASSERT_TRUE(SetFileAttributesW(u"C:\\d\\ro.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileW(u"C:\\d\\RO.TXT"));
    EXPECT_TRUE(RemoveDirectoryW(u"C:\\d\\new folder"));
    EXPECT_TRUE(RemoveDirectoryW(u"C:\\d"));
    EXPECT_FALSE(HostExists("C/d"));

    // Delete on close takes the file with its last handle.
    HANDLE h = Open(u"C:\\tmp.bin", GENERIC_WRITE, 0, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The file is visible under its name while the handle is open; the close removes it.
    EXPECT_TRUE(HostExists("C/tmp.bin"));
    CloseHandle(h);
    EXPECT_FALSE(HostExists("C/tmp.bin"));
}

TEST_F(PlatFile, TimesRoundTrip) {
    HANDLE h = Open(u"C:\\t.txt", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The last tick is there to catch rounding: a store in whole microseconds, or anything
    // coarser, would lose it and the comparison would fail.
    const FILETIME created = MakeFileTime(130000000000000001ull);   // 2012, odd 100-ns tick
    const FILETIME accessed = MakeFileTime(131000000000000000ull);
    const FILETIME written = MakeFileTime(0x01D9000000000000ull);
    ASSERT_TRUE(SetFileTime(h, &created, &accessed, &written));
    FILETIME c, a, w;
    ASSERT_TRUE(GetFileTime(h, &c, &a, &w));
    EXPECT_EQ(CompareFileTime(&c, &created), 0);
    EXPECT_EQ(CompareFileTime(&a, &accessed), 0);
    EXPECT_EQ(CompareFileTime(&w, &written), 0);
    // Null and zero leave a time alone.
    const FILETIME zero = MakeFileTime(0);
    // A FILETIME of zero is treated like a null pointer and does not set the time to the start of
    // the epoch.
    ASSERT_TRUE(SetFileTime(h, &zero, nullptr, &zero));
    ASSERT_TRUE(GetFileTime(h, &c, nullptr, &w));
    EXPECT_EQ(CompareFileTime(&c, &created), 0);
    EXPECT_EQ(CompareFileTime(&w, &written), 0);

    BY_HANDLE_FILE_INFORMATION info;
    ASSERT_TRUE(GetFileInformationByHandle(h, &info));
    // The handle query must agree with what GetFileTime returned.
    EXPECT_EQ(CompareFileTime(&info.ftLastWriteTime, &written), 0);
    EXPECT_EQ(info.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(info.nNumberOfLinks, 1u);
    EXPECT_EQ(GetFileType(h), static_cast<DWORD>(FILE_TYPE_DISK));
    CloseHandle(h);

    // A handle without write access may not change times.
    h = Open(u"C:\\t.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_FALSE(SetFileTime(h, nullptr, nullptr, &written));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(h);

    struct Case {
        uint64_t a, b;
        LONG want;
    };
    // The two halves are compared as one unsigned number. In the fourth row the low halves are 0
    // and 0xFFFFFFFF, so comparing them first would give the wrong sign; the high halves 1 and 0
    // decide.
    const Case cases[] = {
        {5, 5, 0},
        {4, 5, -1},
        {6, 5, 1},
        {0x100000000ull, 0xFFFFFFFFull, 1},           // the high half decides
        {0xFFFFFFFFull, 0x100000000ull, -1},
        {0x8000000000000000ull, 0x7FFFFFFFFFFFFFFFull, 1},  // unsigned comparison
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        FILETIME x = MakeFileTime(cases[i].a), y = MakeFileTime(cases[i].b);
        EXPECT_EQ(CompareFileTime(&x, &y), cases[i].want);
    }
}

// A handle's query answers what the file holds now: attributes, creation
// time, size and write time changed after an earlier query (whose attribute
// reads the stand-in may keep) are seen by the next one, whoever changed them.
TEST_F(PlatFile, HandleQueriesSeeLaterChanges) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table can capture nothing; the host path
        // is passed in for the rows that change the file behind the Win32 calls.
        bool (*change)(const std::string& host);
        DWORD attributes;   // expected after the change
        uint64_t created;   // expected creation time, 0: not checked
        DWORD size;
    };
    // Static because a lambda without captures can use it only then.
    static const FILETIME kCreated = MakeFileTime(130000000000000001ull);
    const Case cases[] = {
        {"attributes set by path", [](const std::string&) { return SetFileAttributesW(u"C:\\q.txt", FILE_ATTRIBUTE_HIDDEN) != FALSE; },
         FILE_ATTRIBUTE_HIDDEN, 0, 3},
        {"creation time set through another handle",
         [](const std::string&) {
             // Asks for attribute access only, which conflicts with no share mode, so it opens
             // beside the reading handle the test holds.
             HANDLE w = CreateFileW(u"C:\\q.txt", FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
             bool ok = w != INVALID_HANDLE_VALUE && SetFileTime(w, &kCreated, nullptr, nullptr);
             CloseHandle(w);
             return ok;
         },
         FILE_ATTRIBUTE_ARCHIVE, 130000000000000001ull, 3},
        {"attribute word written by a host program",
         [](const std::string& host) {
             // The attribute word is four bytes, lowest first. It replaces the default set, so
             // SYSTEM is expected without ARCHIVE.
             const unsigned char raw[4] = {FILE_ATTRIBUTE_SYSTEM, 0, 0, 0};
             return lsetxattr(host.c_str(), "user.quma.attrib", raw, sizeof raw, 0) == 0;
         },
         FILE_ATTRIBUTE_SYSTEM, 0, 3},
        {"write permission taken by a host program", [](const std::string& host) { return chmod(host.c_str(), 0444) == 0; },
         FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, 0, 3},
        {"bytes added by a host program",
         [](const std::string& host) { return truncate(host.c_str(), 10) == 0; }, FILE_ATTRIBUTE_ARCHIVE, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteHostFile("C/q.txt", "abc");
        const std::string host = HostPath("C/q.txt");
        // Gives the owner write permission; without it the file would start out READONLY and the
        // first queries would not match.
        chmod(host.c_str(), 0644);
        // Changed well before the queries, so that what they read may be kept.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        HANDLE h = Open(u"C:\\q.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        BY_HANDLE_FILE_INFORMATION info;
        // Asked twice, so that the second answer may come from values kept after the first; both
        // must show the state before the change.
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(GetFileInformationByHandle(h, &info));
            EXPECT_EQ(info.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
            EXPECT_EQ(info.nFileSizeLow, 3u);
        }
        ASSERT_TRUE(c.change(host));
        // The same handle, still open since before the change: a kept answer would show here as
        // the old attributes or size.
        ASSERT_TRUE(GetFileInformationByHandle(h, &info));
        EXPECT_EQ(info.dwFileAttributes, c.attributes);
        EXPECT_EQ(info.nFileSizeLow, c.size);
        if (c.created != 0) {
            const FILETIME want = MakeFileTime(c.created);
            EXPECT_EQ(CompareFileTime(&info.ftCreationTime, &want), 0);
        }
        FILETIME written;
        ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &written));
        // Two different calls must report one write time, also after the change of size, which
        // moves it.
        EXPECT_EQ(CompareFileTime(&info.ftLastWriteTime, &written), 0);
        CloseHandle(h);
        // The row that took the write permission away left the file read-only, and deleting it
        // would be refused.
        chmod(host.c_str(), 0644);
        // The next row needs a new file, without the attributes or creation time this one was
        // given.
        ASSERT_TRUE(DeleteFileW(u"C:\\q.txt"));
    }
}

TEST_F(PlatFile, MappingAFile) {
    // Three whole 64 KiB units and 100 bytes more, 196708 in all, so that the end falls inside a
    // page.
    std::string bytes(3 * 65536 + 100, '\0');
    // i * 7 alone repeats every 256 bytes and would look alike at each 64 KiB offset. The added i
    // / 251 tells them apart: byte 0 is 0, byte 65536 is 261 cut to 5, byte 131072 is 522 cut to
    // 10. A view at the wrong offset therefore fails the comparison.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    WriteHostFile("C/map.bin", bytes);

    HANDLE file = Open(u"C:\\map.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // A writable mapping needs a file handle with write access, and this one only reads.
    EXPECT_EQ(CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // One byte more than the file holds; a read-only mapping cannot grow the file to fit.
    EXPECT_EQ(CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, static_cast<DWORD>(bytes.size() + 1), nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    CloseHandle(file);  // the mapping keeps the file

    const char* whole = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(std::memcmp(whole, bytes.data(), bytes.size()), 0);
    // Size 0 means from the offset to the end of the mapping: 196708 - 131072 = 65636 bytes.
    const char* tail = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 2 * 65536, 0));
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(std::memcmp(tail, bytes.data() + 2 * 65536, bytes.size() - 2 * 65536), 0);

    struct Case {
        DWORD access;
        DWORD offset;
        SIZE_T size;
        DWORD error;
    };
    // Offsets must be multiples of 64 KiB, so 4096 is refused although it is a page boundary.
    // Offset 4 * 65536 = 262144 lies past the end, and the last row asks for one byte more than
    // the 196708 available.
    const Case refusals[] = {
        {FILE_MAP_READ, 4096, 0, ERROR_MAPPED_ALIGNMENT},
        {FILE_MAP_READ, 1, 16, ERROR_MAPPED_ALIGNMENT},
        {FILE_MAP_WRITE, 0, 0, ERROR_ACCESS_DENIED},
        {FILE_MAP_READ, 4 * 65536, 0, ERROR_ACCESS_DENIED},
        {FILE_MAP_READ, 0, 3 * 65536 + 101, ERROR_ACCESS_DENIED},
    };
    for (size_t i = 0; i < std::size(refusals); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(MapViewOfFile(mapping, refusals[i].access, 0, refusals[i].offset, refusals[i].size), nullptr);
        EXPECT_EQ(GetLastError(), refusals[i].error);
    }
    EXPECT_TRUE(CloseHandle(mapping));  // the views keep the mapping
    // Read after both the file and the mapping handle were closed, so the view alone keeps the
    // memory valid.
    EXPECT_EQ(whole[bytes.size() - 1], bytes.back());
    EXPECT_TRUE(UnmapViewOfFile(whole));
    EXPECT_TRUE(UnmapViewOfFile(tail));
    // The address is no longer the start of a view, so unmapping it again must be refused and not
    // reach the system.
    EXPECT_FALSE(UnmapViewOfFile(whole));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
}

TEST_F(PlatFile, WritableMappings) {
    HANDLE file = Open(u"C:\\w.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Size 0 means the size of the file, and an empty file cannot be mapped.
    EXPECT_EQ(CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_INVALID));

    // A larger writable mapping grows the file.
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 8192, nullptr);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(GetFileSize(file, nullptr), 8192u);
    char* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    std::memcpy(view + 100, "mapped", 6);
    // An address inside the view is enough; it need not be the start of the view or of a page.
    EXPECT_TRUE(FlushViewOfFile(view + 100, 6));
    EXPECT_EQ(ReadHostFile("C/w.bin").substr(100, 6), "mapped");
    // The view covers offsets 0 to 8191, so this is the first byte outside it.
    EXPECT_FALSE(FlushViewOfFile(view + 8192, 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));

    // The file cannot be cut while mapped.
    EXPECT_FALSE(SetEndOfFile(file));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_USER_MAPPED_FILE));
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_TRUE(CloseHandle(mapping));
    // Works once the view and the mapping are both gone. The handle's pointer was never moved from
    // 0, so the file is cut to nothing.
    EXPECT_TRUE(SetEndOfFile(file));
    EXPECT_EQ(GetFileSize(file, nullptr), 0u);
    CloseHandle(file);

    // Memory not backed by a file is shared between views of one mapping.
    HANDLE anon = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65536, nullptr);
    ASSERT_NE(anon, nullptr);
    char* v1 = static_cast<char*>(MapViewOfFile(anon, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    // Maps just the first 4096 bytes and only for reading, yet must show what is written through
    // v1.
    char* v2 = static_cast<char*>(MapViewOfFile(anon, FILE_MAP_READ, 0, 0, 4096));
    ASSERT_NE(v1, nullptr);
    ASSERT_NE(v2, nullptr);
    v1[10] = 'q';
    EXPECT_EQ(v2[10], 'q');
    UnmapViewOfFile(v1);
    UnmapViewOfFile(v2);
    CloseHandle(anon);
    // There is no file to take a size from, so 0 is a parameter error here, unlike
    // ERROR_FILE_INVALID for an empty file.
    EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // Names for mappings are refused outright rather than ignored, so a caller cannot believe that
    // it shares memory by name.
    EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"Local\\x"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

}  // namespace
