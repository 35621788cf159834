// Module loader: loading the module double by Windows name, reference counts,
// exports, missing and bad modules, built-in system modules and module paths.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "errhandlingapi.h"
#include "handleapi.h"
#include "libloaderapi.h"
#include "plat_fixture.h"
#include "plat_test.h"
#include "processthreadsapi.h"
#include "securitybaseapi.h"
#include "timezoneapi.h"
#include "winerror.h"

namespace {

// Exercises the Windows module functions against a real shared object that is copied into a
// simulated C: drive before each test. The fixture keeps the bytes of that object, so tests can
// install the same image under further names and get more loadable modules. Tests load by Windows
// name, reach functions through proc, and then check the handle, the answer and the last error.
// Loads are counted, so a test that expects a module to be gone must first release every reference
// it took, including those from GetModuleHandleExW. The last error is preset before most failure
// checks, so a code left by an earlier call cannot satisfy them.
typedef int (*QtdAnswerFn)(void);
// Fills in, in order, a success flag, a module handle and an error code.
typedef int (*QtdLoadInfoFn)(BOOL*, HMODULE*, DWORD*);
// Answers the number of characters written, from which the caller builds its string.
typedef DWORD (*QtdFileNameFn)(LPWSTR, DWORD);
typedef BOOL (*GetUserProfileDirectoryFn)(HANDLE, LPWSTR, LPDWORD);

// Joined from string literals at compile time, so a build tree that is moved afterwards leaves
// SetUp with an empty image.
const char* const kDoubleHostFile = QUMA_BUILD_DIR "/modules/testdouble/qumatestdouble.so";
// Compared letter for letter with the paths the loader answers, so its spelling must stay in step
// with the file name SetUp installs.
const char16_t* const kDoublePath = u"C:\\Windows\\System32\\QTestDbl.dll";

// A file that cannot be opened gives an empty string and no error, which is what SetUp tests for.
// Binary mode keeps the module's bytes unaltered.
std::string read_binary(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Casts through void* to the wanted function type. An export that is not found stays null, so
// callers assert on the result before calling it.
template <class Fn>
Fn proc(HMODULE h, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(h, name)));
}

// A machine root with the module double installed as
// C:\Windows\System32\QTestDbl.dll.
class PlatLoader : public PlatTest {
protected:
    void SetUp() override {
        PlatTest::SetUp();
        image_ = read_binary(kDoubleHostFile);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so an unbuilt double is
        // reported here and not as a row of failed loads.
        ASSERT_FALSE(image_.empty()) << "build target qumatestdouble first: " << kDoubleHostFile;
        WriteHostFile("C/Windows/System32/QTestDbl.dll", image_);
    }

    // The whole double as read from the host, kept after SetUp for tests that install copies such
    // as Gone.dll or WinDirOnly.dll.
    std::string image_;
};

// The six names all mean one file, so six loads must give one handle and a count of six. The
// release loop frees five of them and finds the module still there each time; the sixth
// FreeLibrary unloads it.
TEST_F(PlatLoader, LoadsDoubleByWindowsNameAndCountsReferences) {
    const char16_t* const kNames[] = {
        u"QTestDbl.dll",
        u"qtestdbl.DLL",
        u"QTESTDBL",                              // ".dll" is added
        u"C:\\Windows\\System32\\QTestDbl.dll",
        u"c:/WINDOWS/system32/qtestdbl.dll",
        u"\\Windows\\System32\\QTestDbl",
    };
    HMODULE first = nullptr;
    for (size_t i = 0; i < std::size(kNames); ++i) {
        SCOPED_TRACE(i);
        HMODULE h = LoadLibraryW(kNames[i]);
        ASSERT_NE(h, nullptr) << GetLastError();
        if (first == nullptr) first = h;
        EXPECT_EQ(h, first);
        QtdAnswerFn answer = proc<QtdAnswerFn>(h, "QtdAnswer");
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer(), 42);
        // GetModuleHandleW must not take a reference: if it did, the six releases below would not
        // unload the module.
        EXPECT_EQ(GetModuleHandleW(kNames[i]), first);
    }
    // One FreeLibrary per load: the module stays until the last one.
    for (size_t i = 0; i + 1 < std::size(kNames); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(FreeLibrary(first));
        EXPECT_EQ(GetModuleHandleW(u"QTestDbl.dll"), first);
    }
    EXPECT_TRUE(FreeLibrary(first));
    SetLastError(0);
    EXPECT_EQ(GetModuleHandleW(u"QTestDbl.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    SetLastError(0);
    // The handle is stale by now, and a further release must fail without disturbing anything.
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

// Compares what the module learned about itself while loading with what the caller got from
// LoadLibraryW. Each round ends with the count back at zero, so the second load has to run the
// constructor again.
TEST_F(PlatLoader, ConstructorLearnsTheHandleLoadLibraryAnswers) {
    for (int round = 0; round < 2; ++round) {  // the second load is a fresh instance
        SCOPED_TRACE(round);
        HMODULE h = LoadLibraryW(u"QTestDbl.dll");
        ASSERT_NE(h, nullptr) << GetLastError();
        QtdLoadInfoFn info = proc<QtdLoadInfoFn>(h, "QtdLoadInfo");
        ASSERT_NE(info, nullptr);
        BOOL got = FALSE;
        HMODULE seen = nullptr;
        // A recognisable preset: if the module never stores an error, the failure message shows
        // this value.
        DWORD error = 0xDEADBEEF;
        EXPECT_EQ(info(&got, &seen, &error), 1);
        EXPECT_TRUE(got) << error;
        EXPECT_EQ(seen, h);

        QtdFileNameFn fileName = proc<QtdFileNameFn>(h, "QtdFileName");
        ASSERT_NE(fileName, nullptr);
        WCHAR buf[MAX_PATH];
        DWORD n = fileName(buf, MAX_PATH);
        // The string is built from the returned length, so a wrong count fails here just as wrong
        // text does.
        EXPECT_EQ(std::u16string(buf, n), std::u16string(kDoublePath));
        EXPECT_TRUE(FreeLibrary(h));
    }
}

TEST_F(PlatLoader, DoubleWritesItsCallLogWhereTheIniSays) {
    typedef BOOL (*QtdWriteLogFn)(LPCSTR);
    HMODULE h = LoadLibraryW(u"QTestDbl.dll");
    ASSERT_NE(h, nullptr);
    QtdWriteLogFn writeLog = proc<QtdWriteLogFn>(h, "QtdWriteLog");
    ASSERT_NE(writeLog, nullptr);
    EXPECT_FALSE(writeLog("no ini yet"));
    // The ini appears while the module is already loaded, so the double has to look for it when it
    // is called and not only at load time.
    WriteHostFile("C/QTestDbl.ini", "[Log]\r\nPath=C:\\Windows\\Temp\\qtd-calls.log\r\n");
    EXPECT_TRUE(writeLog("first"));
    EXPECT_TRUE(writeLog("second"));
    // Both lines must be present, so the second call has to append to the log and not start it
    // again.
    EXPECT_EQ(ReadHostFile("C/Windows/Temp/qtd-calls.log"), "first\r\nsecond\r\n");
    EXPECT_TRUE(FreeLibrary(h));
}

// The count goes 1 with the load, 2 with the lookup by name, and stays 2 with the lookup by
// address. The first FreeLibrary therefore leaves the module in place and the second one removes
// it.
TEST_F(PlatLoader, GetModuleHandleExCountsAndPins) {
    HMODULE h = LoadLibraryW(u"QTestDbl.dll");
    ASSERT_NE(h, nullptr);
    HMODULE byName = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(0, u"qtestdbl", &byName));  // takes a reference
    EXPECT_EQ(byName, h);
    HMODULE byAddress = nullptr;
    void* inside = reinterpret_cast<void*>(GetProcAddress(h, "QtdAnswer"));
    ASSERT_NE(inside, nullptr) << "the export to look up by address: error " << GetLastError();
    // With the FROM_ADDRESS flag the name parameter carries an address and is not read as text.
    // Any address inside the module will do; an exported function is simply one that is easy to
    // get.
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   static_cast<LPCWSTR>(inside), &byAddress))
        << inside << ": error " << GetLastError();
    EXPECT_EQ(byAddress, h);
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(GetModuleHandleW(u"QTestDbl.dll"), h);  // GetModuleHandleExW's reference remains
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(GetModuleHandleW(u"QTestDbl.dll"), nullptr);

    // A pinned module survives every FreeLibrary.
    h = LoadLibraryW(u"QTestDbl.dll");
    ASSERT_NE(h, nullptr);
    HMODULE pinned = nullptr;
    // The load and the pin are followed by two releases, which would unload an ordinary module.
    // Both succeed, yet the handle stays valid.
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, u"QTestDbl.dll", &pinned));
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(GetModuleHandleW(u"QTestDbl.dll"), h);

    // The host program: null name, or an address inside it.
    HMODULE self = nullptr;
    // read_binary is compiled into the test program, so its address has to lead to the same handle
    // that a null name gives.
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(&read_binary), &self))
        << "error " << GetLastError();
    EXPECT_EQ(self, GetModuleHandleW(nullptr));

    // One refused call: nullOut passes a null result pointer, and error is the code expected for
    // it.
    struct BadCall {
        DWORD flags;
        LPCWSTR name;
        bool nullOut;
        DWORD error;
    };
    // A stack address lies in no module, so looking it up must fail.
    int local = 0;
    // The pinned module is still loaded here, so the rows naming QTestDbl.dll can only be refused
    // for their flags or their null result pointer, not because the lookup found nothing.
    const BadCall kBad[] = {
        {0x80, u"QTestDbl.dll", false, ERROR_INVALID_PARAMETER},
        {GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, u"QTestDbl.dll", false,
         ERROR_INVALID_PARAMETER},
        {0, u"QTestDbl.dll", true, ERROR_INVALID_PARAMETER},
        {0, u"NotLoaded.dll", false, ERROR_MOD_NOT_FOUND},
        {GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&local), false, ERROR_MOD_NOT_FOUND},
    };
    for (size_t i = 0; i < std::size(kBad); ++i) {
        SCOPED_TRACE(i);
        // Preset to a value that is not null, so the check below proves that a failing call clears
        // the result.
        HMODULE out = reinterpret_cast<HMODULE>(0x1);
        SetLastError(0);
        EXPECT_FALSE(GetModuleHandleExW(kBad[i].flags, kBad[i].name, kBad[i].nullOut ? nullptr : &out));
        EXPECT_EQ(GetLastError(), kBad[i].error);
        if (!kBad[i].nullOut) {
            EXPECT_EQ(out, nullptr);
        }
    }
}

TEST_F(PlatLoader, ExportsOnlyOfTheModuleItself) {
    HMODULE h = LoadLibraryW(u"QTestDbl.dll");
    ASSERT_NE(h, nullptr);
    // A plain dlsym on a library handle also searches the libraries it depends on, so GetTickCount
    // is the entry that shows the lookup stops at the module itself.
    const char* const kMissing[] = {
        "NoSuchExport",
        "qtdanswer",       // names are case-sensitive
        "GetTickCount",    // exported by a module the double depends on, not by it
        reinterpret_cast<const char*>(static_cast<ULONG_PTR>(1)),  // ordinal
        nullptr,
    };
    for (size_t i = 0; i < std::size(kMissing); ++i) {
        SCOPED_TRACE(i);
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(h, kMissing[i]), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    }
    EXPECT_TRUE(FreeLibrary(h));
}

// Only values below 0x10000 are ordinals: a name whose address has bits 16-31
// clear (here on a 4 GiB boundary, where address-space layout randomisation
// may put any string) is still looked up.
TEST_F(PlatLoader, ExportNameAtAnyAddressIsNoOrdinal) {
    HMODULE h = LoadLibraryW(u"QTestDbl.dll");
    ASSERT_NE(h, nullptr);
    // Reserving 4 GiB plus one page guarantees that the range contains a 4 GiB boundary with a
    // whole page behind it.
    const size_t kBoundary = size_t{1} << 32;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t span = kBoundary + page;
    // Only address space is taken: nothing is accessible or reserved in memory until mprotect
    // opens the single page that is used.
    void* area = mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    // Rounds up to the next multiple of 4 GiB. An area at 0x7F1234567000, for instance, gives
    // 0x7F1300000000, whose low 32 bits are all zero.
    uintptr_t at = (reinterpret_cast<uintptr_t>(area) + kBoundary - 1) & ~(kBoundary - 1);
    char* name = reinterpret_cast<char*>(at);
    ASSERT_EQ(mprotect(name, page, PROT_READ | PROT_WRITE), 0);
    // A test of the low 32 bits alone would see 0 and 0x2A0 here, both below 0x10000, and would
    // wrongly take the names for ordinals.
    const size_t kOffsets[] = {0, 0x2A0};  // bits 0-15 clear, and not
    for (size_t offset : kOffsets) {
        SCOPED_TRACE(offset);
        std::strcpy(name + offset, "QtdAnswer");
        SetLastError(0);
        QtdAnswerFn answer = proc<QtdAnswerFn>(h, name + offset);
        ASSERT_NE(answer, nullptr) << static_cast<void*>(name + offset) << ": error " << GetLastError();
        EXPECT_EQ(answer(), 42);
    }
    munmap(area, span);
    EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(PlatLoader, MissingOrBadModulesFail) {
    WriteHostFile("C/Windows/System32/Junk.dll", "this is not a module");
    // This is a working image, so its failure below can only come from the missing mark.
    WriteHostFile("C/Windows/System32/Gone.dll", image_);
    // The mark is set and later lifted under different spellings of the name, so it has to ignore
    // case.
    PlatSetModuleMissing(u"gone.DLL", TRUE);
    // Writing a file below it creates a folder whose name looks like a module's.
    WriteHostFile("C/Windows/System32/SubDir.dll/x", "");
    struct Case {
        LPCWSTR name;
        DWORD error;
    };
    // Junk.dll exists but is no module, so it must answer a different error from the names that
    // are not found at all.
    const Case kCases[] = {
        {u"NoSuchModule.dll", ERROR_MOD_NOT_FOUND},
        {u"C:\\Windows\\System32\\NoSuchModule.dll", ERROR_MOD_NOT_FOUND},
        {u"C:\\NoSuchFolder\\QTestDbl.dll", ERROR_MOD_NOT_FOUND},
        {u"Gone.dll", ERROR_MOD_NOT_FOUND},                      // PlatSetModuleMissing
        {u"C:\\Windows\\System32\\Gone.dll", ERROR_MOD_NOT_FOUND},
        {u"SubDir.dll", ERROR_MOD_NOT_FOUND},                    // a folder is no module
        {u"", ERROR_MOD_NOT_FOUND},
        {u"Junk.dll", ERROR_BAD_EXE_FORMAT},
        {u"Bad|Name.dll", ERROR_INVALID_NAME},
    };
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(i);
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(kCases[i].name), nullptr);
        EXPECT_EQ(GetLastError(), kCases[i].error);
    }
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // Lifting the mark makes the file loadable again.
    PlatSetModuleMissing(u"Gone.dll", FALSE);
    HMODULE h = LoadLibraryW(u"Gone.dll");
    ASSERT_NE(h, nullptr) << GetLastError();
    EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(PlatLoader, InjectedFaultFailsTheNthLoad) {
    // The count is 2 and the fault does not repeat: the first load passes, the second fails, and
    // the third works again.
    PlatInjectFault(PLAT_FAULT_LOAD_LIBRARY, 2, ERROR_NOT_ENOUGH_MEMORY, FALSE);
    HMODULE h = LoadLibraryW(u"QTestDbl.dll");
    ASSERT_NE(h, nullptr);
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(u"QTestDbl.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    HMODULE again = LoadLibraryW(u"QTestDbl.dll");
    EXPECT_EQ(again, h);
    // Two releases are enough, because the failed load in between took no reference.
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(GetModuleHandleW(u"QTestDbl.dll"), nullptr);

    // With TRUE the fault stays armed, so all three loads fail, even that of a built-in module.
    PlatInjectFault(PLAT_FAULT_LOAD_LIBRARY, 1, ERROR_MOD_NOT_FOUND, TRUE);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(u"kernel32.dll"), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    }
}

TEST_F(PlatLoader, SearchesSystem32ThenWindows) {
    WriteHostFile("C/Windows/WinDirOnly.dll", image_);
    HMODULE h = LoadLibraryW(u"windironly");
    ASSERT_NE(h, nullptr) << GetLastError();
    WCHAR buf[MAX_PATH];
    DWORD n = GetModuleFileNameW(h, buf, MAX_PATH);
    // The answered path has the spelling of the file on disk, not that of the lower-case request
    // without an extension.
    EXPECT_EQ(std::u16string(buf, n), u"C:\\Windows\\WinDirOnly.dll");
    EXPECT_TRUE(FreeLibrary(h));

    // A copy in System32 wins over one in Windows.
    WriteHostFile("C/Windows/QTestDbl.dll", image_);
    // Both folders hold the file now, since SetUp installed the System32 copy, so the path shows
    // which one was searched first.
    h = LoadLibraryW(u"QTestDbl.dll");
    ASSERT_NE(h, nullptr);
    n = GetModuleFileNameW(h, buf, MAX_PATH);
    EXPECT_EQ(std::u16string(buf, n), std::u16string(kDoublePath));
    EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(PlatLoader, LoadLibraryExFlagsAndAnsiName) {
    struct Case {
        DWORD flags;
        DWORD error;  // 0: loads
    };
    // Flags that are known but not offered answer ERROR_NOT_SUPPORTED, while an unknown bit
    // answers ERROR_INVALID_PARAMETER.
    const Case kCases[] = {
        {0, 0},
        {LOAD_WITH_ALTERED_SEARCH_PATH, 0},
        {LOAD_LIBRARY_AS_DATAFILE, 0},
        {LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE, ERROR_NOT_SUPPORTED},
        {DONT_RESOLVE_DLL_REFERENCES, ERROR_NOT_SUPPORTED},
        {LOAD_LIBRARY_SEARCH_SYSTEM32, ERROR_NOT_SUPPORTED},
        {0x00800000, ERROR_INVALID_PARAMETER},
    };
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(i);
        SetLastError(0);
        HMODULE h = LoadLibraryExW(kDoublePath, nullptr, kCases[i].flags);
        if (kCases[i].error == 0) {
            ASSERT_NE(h, nullptr);
            // Released in each round, so that the next row loads the file itself and is not handed
            // a module that is already there.
            EXPECT_TRUE(FreeLibrary(h));
        } else {
            EXPECT_EQ(h, nullptr);
            EXPECT_EQ(GetLastError(), kCases[i].error);
        }
    }
    HMODULE h = LoadLibraryA("qtestdbl");
    ASSERT_NE(h, nullptr) << GetLastError();
    EXPECT_EQ(h, GetModuleHandleW(u"QTestDbl.dll"));
    EXPECT_TRUE(FreeLibrary(h));
}

// Built-in modules need no file: neither UserEnv.dll nor kernel32.dll is installed by the fixture.
// Their exports come from a table for each module.
TEST_F(PlatLoader, BuiltinModulesAnswerTheirTableOnly) {
    HMODULE userenv = LoadLibraryW(u"userenv.DLL");
    ASSERT_NE(userenv, nullptr);
    EXPECT_EQ(GetModuleHandleW(u"UserEnv"), userenv);
    auto getProfileDir = proc<GetUserProfileDirectoryFn>(userenv, "GetUserProfileDirectoryW");
    ASSERT_NE(getProfileDir, nullptr);
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    WCHAR dir[MAX_PATH];
    DWORD cch = MAX_PATH;
    ASSERT_TRUE(getProfileDir(token, dir, &cch)) << GetLastError();
    EXPECT_EQ(std::u16string(dir), u"C:\\Users\\User");
    CloseHandle(token);

    HMODULE kernel32 = LoadLibraryW(u"KERNEL32");
    ASSERT_NE(kernel32, nullptr);
    EXPECT_NE(kernel32, userenv);
    // The export must be the very function this program is linked with, not a copy of it.
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(kernel32, "GetTickCount")), reinterpret_cast<void*>(&GetTickCount));
    struct Missing {
        HMODULE module;
        const char* name;
    };
    const Missing kMissing[] = {
        {userenv, "GetTickCount"},           // listed for kernel32 only
        {kernel32, "GetUserProfileDirectoryW"},
        {kernel32, "ExitProcess"},           // not in the table
        {kernel32, "PlatSetRoot"},           // the stand-in's controls are no export
    };
    for (size_t i = 0; i < std::size(kMissing); ++i) {
        SCOPED_TRACE(i);
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(kMissing[i].module, kMissing[i].name), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    }
    WCHAR path[MAX_PATH];
    DWORD n = GetModuleFileNameW(userenv, path, MAX_PATH);
    EXPECT_EQ(std::u16string(path, n), u"C:\\Windows\\System32\\UserEnv.dll");
    EXPECT_TRUE(FreeLibrary(userenv));
    EXPECT_TRUE(FreeLibrary(kernel32));

    // Done after both handles are released, so no earlier reference can answer the load. The mark
    // applies to built-in modules as well as to files.
    PlatSetModuleMissing(u"UserEnv.dll", TRUE);
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(u"UserEnv.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

// The path has 32 characters. A size of 33 holds it with its terminator and answers 32; a size of
// 32 also answers 32, but stores 31 characters and a terminator. Only the last error tells the two
// apart.
TEST_F(PlatLoader, ModuleFileNameTruncates) {
    HMODULE h = LoadLibraryW(u"qtestdbl");
    ASSERT_NE(h, nullptr);
    const std::u16string full = kDoublePath;
    const DWORD len = static_cast<DWORD>(full.size());
    struct Case {
        DWORD nSize;
        DWORD answer;
        DWORD error;  // 0: last error untouched
        std::u16string text;
    };
    const Case kCases[] = {
        {len + 2, len, 0, full},
        {len + 1, len, 0, full},
        {len, len, ERROR_INSUFFICIENT_BUFFER, full.substr(0, len - 1)},
        {len - 1, len - 1, ERROR_INSUFFICIENT_BUFFER, full.substr(0, len - 2)},
        {1, 1, ERROR_INSUFFICIENT_BUFFER, u""},
    };
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(i);
        // Two elements beyond MAX_PATH, filled with a marker, keep the look at buf[nSize] inside
        // the array and reveal any write past the given size.
        WCHAR buf[MAX_PATH + 2];
        std::fill(std::begin(buf), std::end(buf), u'#');
        // A success must leave this value alone, which rows with error 0 verify.
        SetLastError(0xDEADBEEF);
        EXPECT_EQ(GetModuleFileNameW(h, buf, kCases[i].nSize), kCases[i].answer);
        EXPECT_EQ(GetLastError(), kCases[i].error != 0 ? kCases[i].error : 0xDEADBEEF);
        EXPECT_EQ(std::u16string(buf), kCases[i].text);
        EXPECT_EQ(buf[kCases[i].nSize], u'#');  // nothing written past nSize
    }
    WCHAR untouched[4] = {u'#', u'#', u'#', u'#'};
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameW(h, untouched, 0), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(untouched[0], u'#');

    // The host program lives outside the root.
    WCHAR exe[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // The program is reported under System32 by its bare file name, so renaming the test binary
    // breaks this line.
    EXPECT_EQ(std::u16string(exe, n), u"C:\\Windows\\System32\\platform_tests");
    EXPECT_TRUE(FreeLibrary(h));
}

}  // namespace
