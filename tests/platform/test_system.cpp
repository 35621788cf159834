// Tests of the machine queries (version, folders, names), the system's
// error texts, the process environment, the shell folders and user profile,
// and the security calls (tokens, membership, descriptors and their text
// form).

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "errhandlingapi.h"
#include "handleapi.h"
#include "plat_fixture.h"
#include "plat_internal.h"
#include "plat_test.h"
#include "processenv.h"
#include "processthreadsapi.h"
#include "securitybaseapi.h"
#include "shlobj.h"
#include "sysinfoapi.h"
#include "userenv.h"
#include "winbase.h"
#include "winbase_mem.h"
#include "winerror.h"

namespace {

// Checks what a caller sees from the system, environment, shell folder and security calls, often
// after setting the values they report with PlatSetProfileValue. Much of it tests one protocol: a
// buffer one unit too small must fail or answer the needed size and leave the first unit alone,
// and the exact size must work. This constant fills such buffers to show that nothing was written.
// The security tests build SIDs through MakeSid, which OwnedSid frees, and compare descriptors by
// the text that PlatSecurityToText gives. Profile values and machine roots take effect in call
// order, so set-up steps must not be reordered.
constexpr WCHAR kSentinel = 0xBEEF;

class PlatSystem : public PlatTest {};
class PlatSecurity : public PlatTest {};

// ---------------------------------------------------------------- version

TEST_F(PlatSystem, GetVersionExChecksSizeAndReadsProfile) {
    ASSERT_TRUE(PlatSetProfileValue("OSMajor", "6"));
    ASSERT_TRUE(PlatSetProfileValue("OSMinor", "1"));
    ASSERT_TRUE(PlatSetProfileValue("OSBuild", "7601"));
    // No separate service pack values are set, so the numbers 1 and 2 checked below have to come
    // from this text.
    ASSERT_TRUE(PlatSetProfileValue("CSDVersion", "Service Pack 1.2"));
    ASSERT_TRUE(PlatSetProfileValue("ProductType", "3"));
    ASSERT_TRUE(PlatSetProfileValue("SuiteMask", "272"));

    OSVERSIONINFOEXW ex;
    std::memset(&ex, 0xAB, sizeof ex);
    // The caller states the record's size before the call; it selects the short or the extended
    // record. The 0xAB fill under it makes an unwritten field show up in the checks.
    ex.dwOSVersionInfoSize = sizeof ex;
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
    EXPECT_EQ(ex.dwMajorVersion, 6u);
    EXPECT_EQ(ex.dwMinorVersion, 1u);
    EXPECT_EQ(ex.dwBuildNumber, 7601u);
    EXPECT_EQ(ex.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_EQ(std::u16string(ex.szCSDVersion), u"Service Pack 1.2");
    EXPECT_EQ(ex.wServicePackMajor, 1);
    EXPECT_EQ(ex.wServicePackMinor, 2);
    EXPECT_EQ(ex.wSuiteMask, 272);
    EXPECT_EQ(ex.wProductType, VER_NT_SERVER);

    // The short record is filled and nothing past it is touched.
    std::vector<BYTE> buf(sizeof(OSVERSIONINFOEXW), 0xAB);
    DWORD size = sizeof(OSVERSIONINFOW);
    std::memcpy(buf.data(), &size, 4);
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(buf.data())));
    for (size_t i = sizeof(OSVERSIONINFOW); i < buf.size(); ++i) EXPECT_EQ(buf[i], 0xAB) << i;

    // The platform id comes from the profile too (1: the Windows 9x family).
    ASSERT_TRUE(PlatSetProfileValue("OSPlatformId", "1"));
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
    EXPECT_EQ(ex.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_WINDOWS));

    // The two accepted sizes are 276 and 284 bytes. The list takes the values next to each, plus 0
    // and 1000; the latter exceeds the buffer, so the call must refuse it before writing.
    for (DWORD bad : {0u, 275u, 277u, 283u, 285u, 1000u}) {
        SCOPED_TRACE(bad);
        std::memcpy(buf.data(), &bad, 4);
        SetLastError(0);
        EXPECT_FALSE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(buf.data())));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    }
}

TEST_F(PlatSystem, VerifyVersionInfo) {
    // Machine: 10.0.19045, service pack 0, workstation, suite 0x100.
    struct Case {
        const char* what;
        DWORD major, minor, build;
        WORD spMajor;
        BYTE productType;
        WORD suite;
        DWORD typeMask;
        BYTE cond;        // one condition for every type but the suite
        BYTE suiteCond;   // VER_AND / VER_OR when VER_SUITENAME is tested
        BOOL want;
        DWORD error;      // last error when the call fails
    };
    const DWORD mmsp = VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR;
    // Version parts are compared in order, the first difference deciding: 10.0 passes "at least
    // 6.1" by its major number although minor 0 is below 1, while 10.0 against 10.0 sp1 falls to
    // the service pack, 0 against 1. For suites, VER_AND wants all bits of the row (0x110 against
    // the machine's 0x100 fails) and VER_OR one of them.
    const Case cases[] = {
        {"at least 6.1", 6, 1, 0, 0, 0, 0, mmsp, VER_GREATER_EQUAL, 0, TRUE, 0},
        {"at least 10.0", 10, 0, 0, 0, 0, 0, mmsp, VER_GREATER_EQUAL, 0, TRUE, 0},
        {"at least 10.1", 10, 1, 0, 0, 0, 0, mmsp, VER_GREATER_EQUAL, 0, FALSE, ERROR_OLD_WIN_VERSION},
        {"at least 10.0 sp1", 10, 0, 0, 1, 0, 0, mmsp, VER_GREATER_EQUAL, 0, FALSE, ERROR_OLD_WIN_VERSION},
        // Minor 5 < 0 is false alone, but the tuple 10.0 > 6.5 holds.
        {"greater than 6.5", 6, 5, 0, 0, 0, 0, VER_MAJORVERSION | VER_MINORVERSION, VER_GREATER, 0, TRUE, 0},
        {"equal 10", 10, 0, 0, 0, 0, 0, VER_MAJORVERSION, VER_EQUAL, 0, TRUE, 0},
        {"less than 10", 10, 0, 0, 0, 0, 0, VER_MAJORVERSION, VER_LESS, 0, FALSE, ERROR_OLD_WIN_VERSION},
        {"less or equal 10", 10, 0, 0, 0, 0, 0, VER_MAJORVERSION, VER_LESS_EQUAL, 0, TRUE, 0},
        {"build at least 19045", 0, 0, 19045, 0, 0, 0, VER_BUILDNUMBER, VER_GREATER_EQUAL, 0, TRUE, 0},
        {"build above 19045", 0, 0, 19045, 0, 0, 0, VER_BUILDNUMBER, VER_GREATER, 0, FALSE, ERROR_OLD_WIN_VERSION},
        {"workstation", 0, 0, 0, 0, VER_NT_WORKSTATION, 0, VER_PRODUCT_TYPE, VER_EQUAL, 0, TRUE, 0},
        {"server", 0, 0, 0, 0, VER_NT_SERVER, 0, VER_PRODUCT_TYPE, VER_EQUAL, 0, FALSE, ERROR_OLD_WIN_VERSION},
        {"suite and: single user", 0, 0, 0, 0, 0, VER_SUITE_SINGLEUSERTS, VER_SUITENAME, 0, VER_AND, TRUE, 0},
        {"suite and: plus terminal", 0, 0, 0, 0, 0, VER_SUITE_SINGLEUSERTS | VER_SUITE_TERMINAL, VER_SUITENAME, 0,
         VER_AND, FALSE, ERROR_OLD_WIN_VERSION},
        {"suite or: plus terminal", 0, 0, 0, 0, 0, VER_SUITE_SINGLEUSERTS | VER_SUITE_TERMINAL, VER_SUITENAME, 0,
         VER_OR, TRUE, 0},
        {"suite or: terminal only", 0, 0, 0, 0, 0, VER_SUITE_TERMINAL, VER_SUITENAME, 0, VER_OR, FALSE,
         ERROR_OLD_WIN_VERSION},
        {"no type", 10, 0, 0, 0, 0, 0, 0, VER_EQUAL, 0, FALSE, ERROR_BAD_ARGUMENTS},
        {"and on a number", 10, 0, 0, 0, 0, 0, VER_MAJORVERSION, VER_AND, 0, FALSE, ERROR_BAD_ARGUMENTS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OSVERSIONINFOEXW want{};
        want.dwOSVersionInfoSize = sizeof want;
        want.dwMajorVersion = c.major;
        want.dwMinorVersion = c.minor;
        want.dwBuildNumber = c.build;
        want.wServicePackMajor = c.spMajor;
        want.wProductType = c.productType;
        want.wSuiteMask = c.suite;
        ULONGLONG mask = 0;
        // Builds the condition mask one type bit at a time; VER_PRODUCT_TYPE is the highest bit,
        // so the loop ends there. The suite needs its own condition, as VER_AND and VER_OR apply
        // to it and the orderings to the numbers.
        for (DWORD bit = 1; bit <= VER_PRODUCT_TYPE; bit <<= 1) {
            if ((c.typeMask & bit) == 0) continue;
            mask = VerSetConditionMask(mask, bit, bit == VER_SUITENAME ? c.suiteCond : c.cond);
        }
        // For the "no type" row the loop adds nothing. A condition is set all the same, so the
        // refusal comes from the empty type mask and not from an empty condition mask.
        if (c.typeMask == 0) mask = VerSetConditionMask(0, VER_MAJORVERSION, c.cond);
        SetLastError(0);
        EXPECT_EQ(VerifyVersionInfoW(&want, c.typeMask, mask), c.want);
        if (!c.want) {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
    // A type without a condition is refused.
    OSVERSIONINFOEXW want{};
    want.dwOSVersionInfoSize = sizeof want;
    SetLastError(0);
    EXPECT_FALSE(VerifyVersionInfoW(&want, VER_MAJORVERSION | VER_MINORVERSION,
                                    VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_ARGUMENTS));
    // The condition sits in three bits per type, at the published places.
    EXPECT_EQ(VerSetConditionMask(0, VER_MINORVERSION, VER_EQUAL), 0x1ull);
    // The shift is three times the type's bit number: VER_MAJORVERSION is bit 1, so
    // VER_GREATER_EQUAL (3) lands at 3 << 3 = 0x18. VER_PRODUCT_TYPE is bit 7, hence the shift by
    // 21 below.
    EXPECT_EQ(VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL), 0x18ull);
    EXPECT_EQ(VerSetConditionMask(0, VER_PRODUCT_TYPE, VER_OR), 0x7ull << 21);
}

// ---------------------------------------------------------------- folders and names

TEST_F(PlatSystem, FoldersAndNamesSizeProtocol) {
    ASSERT_TRUE(PlatSetProfileValue("UserName", "Alice"));
    ASSERT_TRUE(PlatSetProfileValue("ComputerName", "printhost"));
    typedef UINT (*FolderFn)(LPWSTR, UINT);
    struct Folder {
        FolderFn fn;
        std::u16string want;
    };
    const Folder folders[] = {
        {GetWindowsDirectoryW, u"C:\\Windows"},
        {GetSystemWindowsDirectoryW, u"C:\\Windows"},
        {GetSystemDirectoryW, u"C:\\Windows\\System32"},
    };
    for (size_t i = 0; i < std::size(folders); ++i) {
        SCOPED_TRACE(i);
        const UINT len = static_cast<UINT>(folders[i].want.size());
        std::vector<WCHAR> buf(64, kSentinel);
        // Too little room answers the size with terminator, success the length without it. For the
        // Windows folder that is 11 with no buffer or room for 10, and 10 with room for 11, so a
        // caller tells success by an answer below the size passed.
        EXPECT_EQ(folders[i].fn(nullptr, 0), len + 1);
        EXPECT_EQ(folders[i].fn(buf.data(), len), len + 1);
        EXPECT_EQ(buf[0], kSentinel);
        EXPECT_EQ(folders[i].fn(buf.data(), len + 1), len);
        EXPECT_EQ(std::u16string(buf.data()), folders[i].want);
    }

    // GetUserNameW counts the terminator both ways.
    WCHAR name[16];
    DWORD cch = 5;
    SetLastError(0);
    // "Alice" needs 6 with its terminator and 5 are offered. The failed call puts 6 into cch,
    // which the next call passes back as the buffer size.
    EXPECT_FALSE(GetUserNameW(name, &cch));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(cch, 6u);
    EXPECT_TRUE(GetUserNameW(name, &cch));
    EXPECT_EQ(cch, 6u);
    EXPECT_EQ(std::u16string(name), u"Alice");

    // GetComputerNameW answers the length without it, in upper case.
    cch = 9;
    SetLastError(0);
    // Nine letters need 10 units, so 9 fail, here with ERROR_BUFFER_OVERFLOW where GetUserNameW
    // gives ERROR_INSUFFICIENT_BUFFER. On failure cch counts the terminator, on success it does
    // not.
    EXPECT_FALSE(GetComputerNameW(name, &cch));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
    EXPECT_EQ(cch, 10u);
    EXPECT_TRUE(GetComputerNameW(name, &cch));
    EXPECT_EQ(cch, 9u);
    EXPECT_EQ(std::u16string(name), u"PRINTHOST");

    BOOL wow = TRUE;
    EXPECT_TRUE(IsWow64Process(GetCurrentProcess(), &wow));
    EXPECT_FALSE(wow);
    SYSTEM_INFO si{};
    GetNativeSystemInfo(&si);
    EXPECT_EQ(si.u.s.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
    EXPECT_GE(si.dwNumberOfProcessors, 1u);
}

TEST_F(PlatSystem, ShellFoldersAndProfileDirectory) {
    ASSERT_TRUE(PlatSetProfileValue("UserName", "Bob"));
    struct Case {
        int csidl;
        HRESULT hr;
        std::u16string path;
    };
    // The rows run in order and depend on it: the common documents folder is missing at first,
    // CSIDL_FLAG_CREATE makes it, and the same plain query then succeeds.
    const Case cases[] = {
        {CSIDL_APPDATA, S_OK, u"C:\\Users\\Bob\\AppData\\Roaming"},
        {CSIDL_LOCAL_APPDATA, S_OK, u"C:\\Users\\Bob\\AppData\\Local"},
        {CSIDL_PROFILE, S_OK, u"C:\\Users\\Bob"},
        {CSIDL_PERSONAL | CSIDL_FLAG_CREATE, S_OK, u"C:\\Users\\Bob\\Documents"},
        {CSIDL_COMMON_APPDATA, S_OK, u"C:\\ProgramData"},
        {CSIDL_WINDOWS, S_OK, u"C:\\Windows"},
        {CSIDL_SYSTEM, S_OK, u"C:\\Windows\\System32"},
        {CSIDL_COMMON_DOCUMENTS, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), u""},
        {CSIDL_COMMON_DOCUMENTS | CSIDL_FLAG_CREATE, S_OK, u"C:\\Users\\Public\\Documents"},
        {CSIDL_COMMON_DOCUMENTS, S_OK, u"C:\\Users\\Public\\Documents"},   // made by the call above
        {0x0014 /* fonts */, E_INVALIDARG, u""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        WCHAR path[MAX_PATH];
        EXPECT_EQ(SHGetFolderPathW(nullptr, cases[i].csidl, nullptr, SHGFP_TYPE_CURRENT, path), cases[i].hr);
        if (cases[i].hr == S_OK) {
            EXPECT_EQ(std::u16string(path), cases[i].path);
        }
    }
    // Shows that the create flag made a real directory on the host, where drive C: is the folder C
    // under the test root.
    EXPECT_TRUE(HostExists("C/Users/Public/Documents"));
    WCHAR path[MAX_PATH];
    EXPECT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_APPDATA, FALSE));

    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD cch = 0;
    SetLastError(0);
    EXPECT_FALSE(GetUserProfileDirectoryW(token, nullptr, &cch));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(cch, 13u);   // C:\Users\Bob + terminator
    // One unit short: the call fails, answers the full 13 again and writes nothing.
    std::vector<WCHAR> buf(cch - 1, kSentinel);
    DWORD small = cch - 1;
    EXPECT_FALSE(GetUserProfileDirectoryW(token, buf.data(), &small));
    EXPECT_EQ(small, cch);
    EXPECT_EQ(buf[0], kSentinel);
    buf.assign(cch, kSentinel);
    ASSERT_TRUE(GetUserProfileDirectoryW(token, buf.data(), &cch));
    EXPECT_EQ(std::u16string(buf.data()), u"C:\\Users\\Bob");
    CloseHandle(token);
    EXPECT_FALSE(GetUserProfileDirectoryW(nullptr, buf.data(), &cch));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// ---------------------------------------------------------------- error texts

TEST_F(PlatSystem, FormatMessageGivesSystemTexts) {
    const DWORD fromSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    const std::u16string notFound = u"The system cannot find the file specified.\r\n";
    // The caller's buffer: the size protocol at needed - 1 and needed.
    const DWORD need = static_cast<DWORD>(notFound.size() + 1);
    std::vector<WCHAR> buf(need + 4, kSentinel);
    SetLastError(0);
    // need counts the terminator, so need - 1 is one unit short and must fail without partial
    // text. With need units the answer is need - 1, the length without terminator.
    EXPECT_EQ(FormatMessageW(fromSystem, nullptr, ERROR_FILE_NOT_FOUND, 0, buf.data(), need - 1, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(buf[0], kSentinel);
    EXPECT_EQ(FormatMessageW(fromSystem, nullptr, ERROR_FILE_NOT_FOUND, 0, buf.data(), need, nullptr), need - 1);
    EXPECT_EQ(std::u16string(buf.data()), notFound);
    // Allocated, in the user's default language, without the line end.
    WCHAR* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of a pointer,
    // hence the cast; the call stores a block there that the caller frees with LocalFree. The
    // width mask drops the closing line break, so the length is 17.
    EXPECT_EQ(FormatMessageW(fromSystem | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_MAX_WIDTH_MASK, nullptr,
                             ERROR_ACCESS_DENIED, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                             reinterpret_cast<LPWSTR>(&text), 0, nullptr),
              17u);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"Access is denied.");
    EXPECT_EQ(LocalFree(text), nullptr);

    struct Case {
        DWORD flags, code, language;
        DWORD error;
    } refused[] = {
        {fromSystem, 4, 0, ERROR_MR_MID_NOT_FOUND},                       // a code without a text here
        {fromSystem, ERROR_FILE_NOT_FOUND, 0x0411, ERROR_RESOURCE_LANG_NOT_FOUND},
        {FORMAT_MESSAGE_FROM_STRING, 0, 0, ERROR_NOT_SUPPORTED},
        {fromSystem | FORMAT_MESSAGE_FROM_HMODULE, ERROR_FILE_NOT_FOUND, 0, ERROR_NOT_SUPPORTED},
        {fromSystem | 40, ERROR_FILE_NOT_FOUND, 0, ERROR_NOT_SUPPORTED},  // a line width
    };
    // The rows cover an unknown code, a language without texts, text sources other than the
    // system, and a line width, which sits in the low byte of the flags.
    for (size_t i = 0; i < std::size(refused); ++i) {
        SCOPED_TRACE(i);
        // Refilled on each pass, so the sentinel check at the end concerns this call alone.
        buf.assign(need + 4, kSentinel);
        SetLastError(0);
        EXPECT_EQ(FormatMessageW(refused[i].flags, nullptr, refused[i].code, refused[i].language, buf.data(),
                                 static_cast<DWORD>(buf.size()), nullptr),
                  0u);
        EXPECT_EQ(GetLastError(), refused[i].error);
        EXPECT_EQ(buf[0], kSentinel);
    }
}

// ---------------------------------------------------------------- environment

std::u16string Expand(const std::u16string& src) {
    std::vector<WCHAR> buf(1024, kSentinel);
    // n counts the terminator, so the last unit written is at n - 1 and the text has n - 1
    // characters. Results must fit the 1024 units.
    DWORD n = ExpandEnvironmentStringsW(src.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    EXPECT_GT(n, 0u);
    EXPECT_EQ(buf[n - 1], 0);
    return std::u16string(buf.data(), n - 1);
}

TEST_F(PlatSystem, ExpandEnvironmentStrings) {
    ASSERT_TRUE(PlatSetProfileValue("UserName", "Carol"));
    ASSERT_TRUE(PlatSetRoot(root_.c_str()));   // reseed after the profile change
    // Defined but empty, unlike an unknown name: "a%QUMA_EMPTY%b" gives "ab", while "%NoSuchVar%"
    // stays as written.
    ASSERT_TRUE(SetEnvironmentVariableW(u"QUMA_EMPTY", u""));
    struct Case {
        std::u16string src, want;
    };
    // Names match without regard to case. An unknown name keeps both percent signs and its closing
    // one does not open the next name, so "%NoSuchVar%%OS%" still expands OS. A lone or unclosed
    // percent sign is plain text.
    const Case cases[] = {
        {u"%SystemRoot%\\System32", u"C:\\Windows\\System32"},
        {u"%systemroot%|%WINDIR%", u"C:\\Windows|C:\\Windows"},
        {u"%USERPROFILE%", u"C:\\Users\\Carol"},
        {u"%TEMP%", u"C:\\Users\\Carol\\AppData\\Local\\Temp"},
        {u"%APPDATA%", u"C:\\Users\\Carol\\AppData\\Roaming"},
        {u"%ProgramData%=%ALLUSERSPROFILE%", u"C:\\ProgramData=C:\\ProgramData"},
        {u"%NoSuchVar%", u"%NoSuchVar%"},
        {u"%NoSuchVar%%OS%", u"%NoSuchVar%Windows_NT"},
        {u"100% sure", u"100% sure"},
        {u"%%", u"%%"},
        {u"%OS", u"%OS"},
        {u"a%QUMA_EMPTY%b", u"ab"},
        {u"", u""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Expand(cases[i].src), cases[i].want);
    }
    // Size protocol: the answer counts the terminator; a short buffer is left alone.
    const std::u16string src = u"%OS%";   // Windows_NT: 10 characters
    std::vector<WCHAR> buf(16, kSentinel);
    EXPECT_EQ(ExpandEnvironmentStringsW(src.c_str(), nullptr, 0), 11u);
    // Ten units hold the text but not the terminator, so nothing is written. The answer is 11 here
    // and on success, so the caller has to compare it with the size passed.
    EXPECT_EQ(ExpandEnvironmentStringsW(src.c_str(), buf.data(), 10), 11u);
    EXPECT_EQ(buf[0], kSentinel);
    EXPECT_EQ(ExpandEnvironmentStringsW(src.c_str(), buf.data(), 11), 11u);
    EXPECT_EQ(std::u16string(buf.data()), u"Windows_NT");
}

TEST_F(PlatSystem, EnvironmentVariablesAndReseed) {
    WCHAR buf[64];
    EXPECT_EQ(GetEnvironmentVariableW(u"windir", buf, 64), 10u);
    EXPECT_EQ(std::u16string(buf), u"C:\\Windows");
    EXPECT_EQ(GetEnvironmentVariableW(u"WINDIR", nullptr, 0), 11u);
    EXPECT_EQ(GetEnvironmentVariableW(u"WINDIR", buf, 10), 11u);

    ASSERT_TRUE(SetEnvironmentVariableW(u"Quma_Var", u"one"));
    ASSERT_TRUE(SetEnvironmentVariableW(u"QUMA_VAR", u"two"));   // same variable
    EXPECT_EQ(GetEnvironmentVariableW(u"quma_var", buf, 64), 3u);
    EXPECT_EQ(std::u16string(buf), u"two");
    EXPECT_FALSE(SetEnvironmentVariableW(u"A=B", u"x"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // A null value deletes the variable, unlike the empty string, which keeps it defined.
    ASSERT_TRUE(SetEnvironmentVariableW(u"QUMA_VAR", nullptr));
    SetLastError(0);
    EXPECT_EQ(GetEnvironmentVariableW(u"QUMA_VAR", buf, 64), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));

    // A new machine root brings a fresh environment from its profile.
    ASSERT_TRUE(SetEnvironmentVariableW(u"QUMA_VAR", u"kept?"));
    const std::string other = root_ + "-other";
    // The root is set twice: first so that the profile change goes to the new machine, then to
    // seed the environment again, now with "Dave" as the user.
    ASSERT_TRUE(PlatSetRoot(other.c_str()));
    ASSERT_TRUE(PlatSetProfileValue("UserName", "Dave"));
    ASSERT_TRUE(PlatSetRoot(other.c_str()));
    SetLastError(0);
    EXPECT_EQ(GetEnvironmentVariableW(u"QUMA_VAR", buf, 64), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
    EXPECT_EQ(GetEnvironmentVariableW(u"USERNAME", buf, 64), 4u);
    EXPECT_EQ(std::u16string(buf), u"Dave");
    // Goes back to the fixture's root before the other tree is removed, so the current root is not
    // deleted underneath the calls.
    ASSERT_TRUE(PlatSetRoot(root_.c_str()));
    RemoveHostTree(other);
}

// ---------------------------------------------------------------- security

struct OwnedSid {
    // Filled by MakeSid and owned from then on. Null means nothing to free. Copying a filled
    // holder would free the SID twice, so holders are passed by pointer.
    PSID sid = nullptr;
    ~OwnedSid() {
        if (sid != nullptr) FreeSid(sid);
    }
};

// Builds a SID in out, such as S-1-5-32-544 from authority 5 and {32, 544}. At most eight
// sub-authorities fit the array. out must still be empty, as a SID already in it would be
// overwritten without being freed. The result goes through a pointer because ASSERT_TRUE needs a
// function returning void.
void MakeSid(OwnedSid* out, BYTE authority, std::initializer_list<DWORD> subs) {
    SID_IDENTIFIER_AUTHORITY auth = {{0, 0, 0, 0, 0, authority}};
    DWORD s[8] = {};
    size_t n = 0;
    for (DWORD d : subs) s[n++] = d;
    ASSERT_TRUE(AllocateAndInitializeSid(&auth, static_cast<BYTE>(n), s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7],
                                         &out->sid));
}

TEST_F(PlatSecurity, TokenMembershipFollowsAdministratorFlag) {
    struct Group {
        const char* name;
        BYTE authority;
        std::initializer_list<DWORD> subs;
        BOOL asAdmin;
        BOOL asUser;
    };
    const Group groups[] = {
        {"Administrators", 5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}, TRUE, FALSE},
        {"Users", 5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS}, TRUE, TRUE},
        {"Authenticated Users", 5, {SECURITY_AUTHENTICATED_USER_RID}, TRUE, TRUE},
        {"Everyone", 1, {SECURITY_WORLD_RID}, TRUE, TRUE},
        {"SYSTEM", 5, {SECURITY_LOCAL_SYSTEM_RID}, FALSE, FALSE},
        {"Guests", 5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_GUESTS}, FALSE, FALSE},
    };
    // The flag is changed before the tokens are opened, so each pass tests tokens made under its
    // own setting.
    for (const char* admin : {"1", "0"}) {
        ASSERT_TRUE(PlatSetProfileValue("Administrator", admin));
        const bool isAdmin = admin[0] == '1';
        HANDLE primary = nullptr, imp = nullptr;
        ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &primary));
        // CheckTokenMembership takes an impersonation token, which a primary token has to be
        // duplicated into; that is why TOKEN_DUPLICATE was asked for above.
        ASSERT_TRUE(DuplicateToken(primary, SecurityIdentification, &imp));
        for (const Group& g : groups) {
            SCOPED_TRACE(std::string(g.name) + (isAdmin ? " as admin" : " as user"));
            OwnedSid sid;
            MakeSid(&sid, g.authority, g.subs);
            const BOOL want = isAdmin ? g.asAdmin : g.asUser;
            // 2 is neither TRUE nor FALSE, so a call that succeeds without writing its answer
            // fails the comparison.
            BOOL member = 2;
            ASSERT_TRUE(CheckTokenMembership(nullptr, sid.sid, &member));
            EXPECT_EQ(member, want);
            member = 2;
            ASSERT_TRUE(CheckTokenMembership(imp, sid.sid, &member));
            EXPECT_EQ(member, want);
        }
        // A primary token is refused, as on Windows.
        OwnedSid any;
        // This SID is valid and its group a member in both passes, so the refusal can only be due
        // to the kind of token.
        MakeSid(&any, 1, {0});
        BOOL member = 2;
        SetLastError(0);
        EXPECT_FALSE(CheckTokenMembership(primary, any.sid, &member));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_IMPERSONATION_TOKEN));

        TOKEN_ELEVATION elevation{99};
        DWORD cb = 0;
        ASSERT_TRUE(GetTokenInformation(primary, TokenElevation, &elevation, sizeof elevation, &cb));
        EXPECT_EQ(cb, sizeof elevation);
        EXPECT_EQ(elevation.TokenIsElevated, isAdmin ? 1u : 0u);
        CloseHandle(imp);
        CloseHandle(primary);
    }
}

TEST_F(PlatSecurity, TokenInformationSizeProtocol) {
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD need = 0;
    SetLastError(0);
    EXPECT_FALSE(GetTokenInformation(token, TokenGroups, nullptr, 0, &need));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The SIDs follow the entries in the same block, so the need is more than the fixed record.
    ASSERT_GT(need, sizeof(TOKEN_GROUPS));
    // ULONGLONG elements give the alignment that the pointers in the record need. The + 1 covers
    // the remainder: a need of 20 bytes gives 3 elements, 24 bytes.
    std::vector<ULONGLONG> store(need / 8 + 1);   // 8-byte aligned
    DWORD got = 0;
    EXPECT_FALSE(GetTokenInformation(token, TokenGroups, store.data(), need - 1, &got));
    EXPECT_EQ(got, need);
    ASSERT_TRUE(GetTokenInformation(token, TokenGroups, store.data(), need, &got));
    const TOKEN_GROUPS* groups = reinterpret_cast<const TOKEN_GROUPS*>(store.data());
    OwnedSid admins;
    MakeSid(&admins, 5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS});
    bool found = false;
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
        const BYTE* sid = static_cast<const BYTE*>(groups->Groups[i].Sid);
        // Every SID lies inside the caller's buffer.
        ASSERT_GE(sid, reinterpret_cast<const BYTE*>(store.data()));
        ASSERT_LE(sid + GetLengthSid(groups->Groups[i].Sid), reinterpret_cast<const BYTE*>(store.data()) + need);
        found = found || EqualSid(groups->Groups[i].Sid, admins.sid);
    }
    EXPECT_TRUE(found);   // the default profile is an administrator

    ASSERT_FALSE(GetTokenInformation(token, TokenUser, nullptr, 0, &need));
    std::vector<ULONGLONG> user(need / 8 + 1);
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, user.data(), need, &got));
    PSID userSid = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
    EXPECT_TRUE(IsValidSid(userSid));
    BOOL member = FALSE;
    ASSERT_TRUE(CheckTokenMembership(nullptr, userSid, &member));
    EXPECT_TRUE(member);

    SetLastError(0);
    EXPECT_FALSE(GetTokenInformation(token, TokenPrivileges, store.data(), need, &got));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    CloseHandle(token);

    HANDLE noQuery = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE, &noQuery));
    // The handle is valid, but it was opened without TOKEN_QUERY, so reading from it is denied.
    EXPECT_FALSE(GetTokenInformation(noQuery, TokenElevation, store.data(), 8, &got));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(noQuery);

    HANDLE thread = nullptr;
    SetLastError(0);
    // The thread is not impersonating, so it has no token of its own, and the handle must come
    // back null.
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &thread));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));
    EXPECT_EQ(thread, nullptr);
}

TEST_F(PlatSecurity, SidCalls) {
    OwnedSid a, b, c;
    MakeSid(&a, 5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS});
    MakeSid(&b, 5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS});
    MakeSid(&c, 5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS});
    // 8 bytes for revision, count and authority plus 4 for each of the two sub-authorities.
    EXPECT_EQ(GetLengthSid(a.sid), 16u);
    EXPECT_TRUE(EqualSid(a.sid, b.sid));
    EXPECT_FALSE(EqualSid(a.sid, c.sid));
    BYTE copy[16];
    EXPECT_FALSE(CopySid(15, copy, a.sid));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_TRUE(CopySid(16, copy, a.sid));
    EXPECT_TRUE(EqualSid(copy, a.sid));
    copy[0] = 2;   // bad revision
    EXPECT_FALSE(IsValidSid(copy));
    // The revision is put right first, so the count of 16 is the only fault left; the limit is 15.
    copy[0] = 1;
    copy[1] = 16;   // too many sub-authorities
    EXPECT_FALSE(IsValidSid(copy));
    LPWSTR text = nullptr;
    ASSERT_TRUE(ConvertSidToStringSidW(a.sid, &text));
    EXPECT_EQ(std::u16string(text), u"S-1-5-32-544");
    LocalFree(text);
}

// A descriptor with a DACL of the given ACEs, built with the record calls.
struct BuiltDescriptor {
    // Points to acl once the DACL is set, so a copy of this struct would still refer to the first
    // one's ACL.
    SECURITY_DESCRIPTOR sd;
    alignas(8) BYTE acl[256];
};

TEST_F(PlatSecurity, DescriptorText) {
    EXPECT_EQ(PlatSecurityToText(nullptr), "");

    SECURITY_DESCRIPTOR nullDacl;
    ASSERT_TRUE(InitializeSecurityDescriptor(&nullDacl, SECURITY_DESCRIPTOR_REVISION));
    EXPECT_EQ(PlatSecurityToText(&nullDacl), "");   // no DACL at all: the default applies
    // Present with a null ACL means access for everyone, which is not the same as having no DACL;
    // the two give different texts.
    ASSERT_TRUE(SetSecurityDescriptorDacl(&nullDacl, TRUE, nullptr, FALSE));
    EXPECT_TRUE(IsValidSecurityDescriptor(&nullDacl));
    EXPECT_EQ(PlatSecurityToText(&nullDacl), "D:NO_ACCESS_CONTROL");

    OwnedSid system, admins, everyone;
    MakeSid(&system, 5, {SECURITY_LOCAL_SYSTEM_RID});
    MakeSid(&admins, 5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS});
    MakeSid(&everyone, 1, {SECURITY_WORLD_RID});
    BuiltDescriptor d;
    // ACCESS_ALLOWED_ACE already contains the first DWORD of its SID, so one DWORD per ACE is
    // taken off before the SID lengths are added: 8 + 36 - 12 + 12 + 16 + 12 = 72 bytes. The size
    // is exact so that a fourth ACE cannot fit.
    const DWORD aclSize = sizeof(ACL) + 3 * sizeof(ACCESS_ALLOWED_ACE) - 3 * sizeof(DWORD) + GetLengthSid(system.sid) +
                          GetLengthSid(admins.sid) + GetLengthSid(everyone.sid);
    PACL acl = reinterpret_cast<PACL>(d.acl);
    ASSERT_TRUE(InitializeAcl(acl, aclSize, ACL_REVISION));
    ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, MUTEX_ALL_ACCESS, system.sid));
    ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, MUTEX_ALL_ACCESS, admins.sid));
    // The inherit flag shows up as "CI" in the text, and the two rights combine to 0x100001.
    ASSERT_TRUE(AddAccessAllowedAceEx(acl, ACL_REVISION, CONTAINER_INHERIT_ACE, SYNCHRONIZE | MUTEX_MODIFY_STATE,
                                      everyone.sid));
    // The ACL is full now.
    SetLastError(0);
    EXPECT_FALSE(AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_READ, everyone.sid));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALLOTTED_SPACE_EXCEEDED));
    ASSERT_TRUE(InitializeSecurityDescriptor(&d.sd, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&d.sd, TRUE, acl, FALSE));
    EXPECT_TRUE(IsValidSecurityDescriptor(&d.sd));
    EXPECT_EQ(PlatSecurityToText(&d.sd), "D:(A;;0x1f0001;;;SY)(A;;0x1f0001;;;BA)(A;CI;0x100001;;;WD)");

    BOOL present = FALSE, defaulted = TRUE;
    PACL got = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(&d.sd, &present, &got, &defaulted));
    EXPECT_TRUE(present);
    EXPECT_FALSE(defaulted);
    // The descriptor keeps the pointer it was given instead of a copy, so acl has to outlive its
    // use.
    EXPECT_EQ(got, acl);

    // A broken ACL is caught, never walked past its end.
    reinterpret_cast<ACE_HEADER*>(d.acl + sizeof(ACL))->AceSize = 0x7FFC;
    // The first ACE now claims 0x7FFC bytes in a 72-byte ACL. The damage stays in d, so any check
    // that needs this DACL has to come before.
    EXPECT_FALSE(IsValidSecurityDescriptor(&d.sd));
    EXPECT_EQ(PlatSecurityToText(&d.sd), "");

    // Error codes of the record calls.
    BYTE small[8];
    SetLastError(0);
    EXPECT_FALSE(InitializeAcl(reinterpret_cast<PACL>(small), 4, ACL_REVISION));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // 8 bytes are just enough for the header, so here the revision 9 is at fault.
    EXPECT_FALSE(InitializeAcl(reinterpret_cast<PACL>(small), 8, 9));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(InitializeSecurityDescriptor(&d.sd, 2));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_REVISION));
}

TEST_F(PlatSecurity, StringDescriptors) {
    struct Case {
        std::u16string sddl;
        BOOL ok;
        DWORD error;
        std::string text;   // PlatSecurityToText of the result
    };
    // Rights are folded into one hexadecimal mask: GRGW is 0x80000000 | 0x40000000 = 0xc0000000,
    // and the decimal 1048577 is 0x100001. Owner and group are accepted but do not appear in the
    // text. "D:" is an empty DACL, which has no entry granting access, unlike NO_ACCESS_CONTROL.
    // Malformed text gives ERROR_INVALID_PARAMETER; well-formed parts that are not handled, such
    // as an audit ACE or the alias ZQ, give ERROR_NOT_SUPPORTED.
    const Case cases[] = {
        {u"D:(A;;GA;;;SY)(A;;GA;;;BA)", TRUE, 0, "D:(A;;0x10000000;;;SY)(A;;0x10000000;;;BA)"},
        {u"D:(A;;0x1F0001;;;SY)(A;;0x00100000;;;AU)", TRUE, 0, "D:(A;;0x1f0001;;;SY)(A;;0x100000;;;AU)"},
        {u"D:P(A;OICI;GRGW;;;BU)", TRUE, 0, "D:P(A;OICI;0xc0000000;;;BU)"},
        {u"O:BAG:SYD:(A;;1048577;;;S-1-5-21-1-2-3-1001)", TRUE, 0, "D:(A;;0x100001;;;S-1-5-21-1-2-3-1001)"},
        {u"D:(D;;GA;;;WD)", TRUE, 0, "D:(D;;0x10000000;;;WD)"},
        {u"D:NO_ACCESS_CONTROL", TRUE, 0, "D:NO_ACCESS_CONTROL"},
        {u"D:", TRUE, 0, "D:"},
        {u"O:BA", TRUE, 0, ""},
        {u"D:(A;;GA;;;SY", FALSE, ERROR_INVALID_PARAMETER, ""},
        {u"D:(A;;GA;;;S-1-5-x)", FALSE, ERROR_INVALID_PARAMETER, ""},
        {u"D:(A;;ZZ;;;SY)", FALSE, ERROR_INVALID_PARAMETER, ""},
        {u"D:(A;;0x100000000;;;SY)", FALSE, ERROR_INVALID_PARAMETER, ""},
        {u"X:foo", FALSE, ERROR_INVALID_PARAMETER, ""},
        {u"D:(A;;GA;;;SY)D:(A;;GA;;;BA)", FALSE, ERROR_INVALID_PARAMETER, ""},
        {u"S:(AU;SA;GA;;;WD)", FALSE, ERROR_NOT_SUPPORTED, ""},
        {u"D:(OA;;GA;;;SY)", FALSE, ERROR_NOT_SUPPORTED, ""},
        {u"D:(A;;GA;;;ZQ)", FALSE, ERROR_NOT_SUPPORTED, ""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // A non-null start value shows that a failing call sets the pointer to null.
        PSECURITY_DESCRIPTOR sd = reinterpret_cast<PSECURITY_DESCRIPTOR>(1);
        ULONG size = 0;
        SetLastError(0);
        BOOL ok = ConvertStringSecurityDescriptorToSecurityDescriptorW(cases[i].sddl.c_str(), SDDL_REVISION_1, &sd,
                                                                       &size);
        ASSERT_EQ(ok, cases[i].ok);
        if (!ok) {
            EXPECT_EQ(GetLastError(), cases[i].error);
            EXPECT_EQ(sd, nullptr);
            continue;
        }
        EXPECT_TRUE(IsValidSecurityDescriptor(sd));
        // The size answered is the length of the whole block, as the result is one self-relative
        // descriptor: header, SIDs and ACL together.
        EXPECT_EQ(GetSecurityDescriptorLength(sd), size);
        EXPECT_EQ(PlatSecurityToText(sd), cases[i].text);
        LocalFree(sd);
    }
    PSECURITY_DESCRIPTOR sd = nullptr;
    EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:", 2, &sd, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_REVISION));
}

}  // namespace
