// String resources of a module (LoadStringW over the sample UI resource
// module, loaded as a module and as a data file) and the 16-bit-era file
// calls (_lopen, _lread, _llseek, _lclose).

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "errhandlingapi.h"
#include "libloaderapi.h"
#include "plat_fixture.h"
#include "plat_resource_module.h"
#include "winbase.h"
#include "winerror.h"
#include "winuser.h"

namespace {

// Both module files are read from the host's build tree and copied into the test machine's root
// under a DLL name. QUMA_BUILD_DIR has to be a string literal, because it is joined to the rest of
// the path at compile time.
const char* const kModuleHostFile = QUMA_BUILD_DIR "/models/sample/qx622dus.so";
const char* const kDoubleHostFile = QUMA_BUILD_DIR "/modules/testdouble/qumatestdouble.so";
const char16_t* const kModulePath = u"C:\\drv\\qx622dus.dll";

// Copies the stream buffer in one go; binary mode keeps the bytes of a module image unchanged. A
// file that cannot be opened gives an empty string, the same as an empty file, so callers check
// for emptiness before they use the result.
std::string read_binary(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A machine root with the sample resource module as C:\drv\qx622dus.dll.
class PlatResource : public PlatTest {
protected:
    // A failed ASSERT here leaves SetUp early; the test body is then skipped, but TearDown still
    // runs. That is why module_ starts as null and is checked before it is freed.
    void SetUp() override {
        PlatTest::SetUp();
        std::string image = read_binary(kModuleHostFile);
        ASSERT_FALSE(image.empty()) << "build target quma_sample_uires first: " << kModuleHostFile;
        WriteHostFile("C/drv/qx622dus.dll", image);
        module_ = LoadLibraryW(kModulePath);
        ASSERT_NE(module_, nullptr) << GetLastError();
    }
    // The module's reference is given back before the base fixture takes its environment down.
    void TearDown() override {
        if (module_ != nullptr) FreeLibrary(module_);
        PlatTest::TearDown();
    }

    HMODULE module_ = nullptr;
};

// "Output Tray 1" is string 29 (13 characters).
TEST_F(PlatResource, CopiesAndTruncatesToTheBuffer) {
    // cch counts the terminator and answer does not. The 13 characters need a buffer of 14; with
    // 13 offered, 12 are copied and the last place holds the terminator.
    struct Case {
        int cch;
        int answer;
        const char16_t* text;
    };
    const Case kCases[] = {
        {14, 13, u"Output Tray 1"},  // needed
        {15, 13, u"Output Tray 1"},  // needed + 1
        {13, 12, u"Output Tray "},   // needed - 1: cut, terminated
        {2, 1, u"O"},
        {1, 0, u""},                 // room for the terminator only
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.cch);
        // The guard check below reads buf[c.cch]; the largest size tried is 15, so 20 elements
        // leave room for that index.
        WCHAR buf[20];
        std::fill(std::begin(buf), std::end(buf), u'#');
        SetLastError(0xDEADBEEF);
        EXPECT_EQ(LoadStringW(module_, 29, buf, c.cch), c.answer);
        EXPECT_EQ(std::u16string(buf), c.text);
        EXPECT_EQ(buf[c.cch], u'#');  // nothing past the buffer
    }
    // Blanks at the ends of a text are kept.
    WCHAR buf[40];
    // The text has 12 characters with its closing blank; if the blank were trimmed, the answer
    // would be 11.
    EXPECT_EQ(LoadStringW(module_, 752, buf, 40), 12);
    EXPECT_EQ(std::u16string(buf), u"Custom Size ");
}

TEST_F(PlatResource, ZeroSizeAnswersAPointerToTheText) {
    const WCHAR* text = nullptr;
    // With size 0 the buffer argument is not a text buffer but the place where the call stores a
    // pointer, hence the cast of the variable's address.
    WCHAR* slot = reinterpret_cast<WCHAR*>(&text);
    EXPECT_EQ(LoadStringW(module_, 13273, slot, 0), 16);
    ASSERT_NE(text, nullptr);
    // The length is passed on because a string in a resource table need not end in a NUL; the
    // answer of 16 is what bounds it.
    EXPECT_EQ(std::u16string(text, 16), u"Length (%s - %s)");
    // The same text again: the module's own, not a copy.
    const WCHAR* again = nullptr;
    LoadStringW(module_, 13273, reinterpret_cast<WCHAR*>(&again), 0);
    EXPECT_EQ(again, text);
}

TEST_F(PlatResource, MissingStringsAndBadArguments) {
    struct Case {
        const char* what;
        HMODULE module;
        UINT id;
        bool buffer;
        int cch;
        DWORD error;
    };
    HMODULE user32 = LoadLibraryW(u"user32.dll");
    ASSERT_NE(user32, nullptr);
    static int notAModule;
    // The id 0x10000 + 29 would become 29 if it were cut to 16 bits, and the call would then find
    // "Output Tray 1". The two "not found" errors differ: one is for a table without that string,
    // the other for a module without a table.
    const Case kCases[] = {
        {"no such id", module_, 101, true, 10, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"id 0", module_, 0, true, 10, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"id past 16 bits (low half is a string)", module_, 0x10000 + 29, true, 10, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"a system module has no strings", user32, 29, true, 10, ERROR_RESOURCE_DATA_NOT_FOUND},
        {"not a module", reinterpret_cast<HMODULE>(&notAModule), 29, true, 10, ERROR_MOD_NOT_FOUND},
        {"null buffer", module_, 29, false, 10, ERROR_INVALID_PARAMETER},
        {"negative size", module_, 29, true, -1, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The marks in the first places show that the terminator checked below was written by the
        // call.
        WCHAR buf[10] = {u'#', u'#'};
        SetLastError(0);
        EXPECT_EQ(LoadStringW(c.module, c.id, c.buffer ? buf : nullptr, c.cch), 0);
        EXPECT_EQ(GetLastError(), c.error);
        if (c.buffer && c.cch > 0) {
            EXPECT_EQ(buf[0], 0);  // an empty string on failure
        }
    }
}

TEST_F(PlatResource, DataFileLoadSharesTheModuleAndTheStrings) {
    // The second load answers the same handle and adds a reference, so it needs its own
    // FreeLibrary; the fixture's reference keeps the strings readable afterwards.
    HMODULE data = LoadLibraryExW(kModulePath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(data, nullptr) << GetLastError();
    EXPECT_EQ(data, module_);
    WCHAR buf[32];
    EXPECT_EQ(LoadStringW(data, 154, buf, 32), 4);
    EXPECT_EQ(std::u16string(buf), u"inch");
    EXPECT_TRUE(FreeLibrary(data));
    // Still loaded through the first reference.
    EXPECT_EQ(LoadStringW(module_, 153, buf, 32), 2);

    // A module without a string table.
    std::string image = read_binary(kDoubleHostFile);
    ASSERT_FALSE(image.empty()) << "build target qumatestdouble first";
    WriteHostFile("C/drv/QTestDbl.dll", image);
    HMODULE plain = LoadLibraryExW(u"C:\\drv\\QTestDbl.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(plain, nullptr);
    SetLastError(0);
    EXPECT_EQ(LoadStringW(plain, 29, buf, 32), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(plain));
}

// ---------------------------------------------------------------- _lopen and friends

class PlatResourceLegacyFile : public PlatTest {};

TEST_F(PlatResourceLegacyFile, OpenSeekReadClose) {
    WriteHostFile("C/data/ten.bin", "0123456789");
    // The name is opened in another letter case than it was written, so the lookup has to ignore
    // case.
    HFILE f = _lopen("C:\\data\\TEN.bin", OF_READ);
    ASSERT_NE(f, HFILE_ERROR) << GetLastError();
    char buf[8] = {};
    EXPECT_EQ(_llseek(f, 6, FILE_BEGIN), 6);
    // From position 6 of 10 bytes, 4 are left: a short read answers what there is, and the next
    // read at the end answers 0, not an error.
    EXPECT_EQ(_lread(f, buf, 8), 4u);  // up to the end
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_EQ(_lread(f, buf, 8), 0u);
    // Seeks answer the new position from the start of the file: 10 - 3 = 7, and one further is 8.
    EXPECT_EQ(_llseek(f, -3, FILE_END), 7);
    EXPECT_EQ(_llseek(f, 1, FILE_CURRENT), 8);
    SetLastError(0);
    EXPECT_EQ(_llseek(f, -1, FILE_BEGIN), HFILE_ERROR);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    EXPECT_EQ(_llseek(f, 0, 7), HFILE_ERROR);
    // A read-only open refuses writes through the handle's rights.
    DWORD written = 0;
    // HFILE is an int, so it is widened through intptr_t before it can stand as a HANDLE.
    EXPECT_FALSE(WriteFile(reinterpret_cast<HANDLE>(static_cast<intptr_t>(f)), "x", 1, &written, nullptr));
    EXPECT_EQ(_lclose(f), 0);
    SetLastError(0);
    EXPECT_EQ(_lclose(f), HFILE_ERROR);  // closed already
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(_lread(f, buf, 1), static_cast<UINT>(HFILE_ERROR));
}

TEST_F(PlatResourceLegacyFile, OpenFailures) {
    WriteHostFile("C/data/a.bin", "a");
    struct Case {
        const char* path;
        int mode;
        DWORD error;
    };
    // The first two rows differ in what is missing: the file in an existing directory, or the
    // directory itself.
    const Case kCases[] = {
        {"C:\\data\\missing.bin", OF_READ, ERROR_FILE_NOT_FOUND},
        {"C:\\nowhere\\a.bin", OF_READ, ERROR_PATH_NOT_FOUND},
        {nullptr, OF_READ, ERROR_INVALID_PARAMETER},
        {"C:\\data\\a.bin", 3, ERROR_INVALID_PARAMETER},      // no such access
        {"C:\\data\\a.bin", 0x50, ERROR_INVALID_PARAMETER},   // no such sharing
        {"C:\\data\\a.bin", 0x100, ERROR_INVALID_PARAMETER},  // OF_* flags of OpenFile are not _lopen's
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path == nullptr ? "(null)" : c.path);
        SetLastError(0);
        EXPECT_EQ(_lopen(c.path, c.mode), HFILE_ERROR);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // Exclusive sharing keeps a second open out.
    HFILE first = _lopen("C:\\data\\a.bin", OF_READ | OF_SHARE_EXCLUSIVE);
    ASSERT_NE(first, HFILE_ERROR);
    SetLastError(0);
    EXPECT_EQ(_lopen("C:\\data\\a.bin", OF_READ), HFILE_ERROR);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(_lclose(first), 0);
}

}  // namespace
