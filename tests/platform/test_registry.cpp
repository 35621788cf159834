// Tests of the registry: the query size protocol, exact bytes per type,
// error codes, key creation and deletion, access for ordinary users, the
// injected write fault and corrupt values files on disk.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "plat_fixture.h"
#include "plat_test.h"
#include "winerror.h"
#include "winreg.h"

namespace {

// Buffers are filled with this before a call, so a byte the call wrote can be told from one it
// left alone. It must not be zero, because the terminators being looked for are zeros.
constexpr BYTE kSentinel = 0xCD;
constexpr WCHAR kTestKey[] = u"SOFTWARE\\QumaTest";
// The directory behind kTestKey, relative to the root that HostPath resolves against. Tests use it
// to change the key without the registry calls, so the two constants must be changed together.
const char kTestKeyHost[] = "registry/HKLM/SOFTWARE/QumaTest";

// Takes an explicit length, so zero bytes inside binary data and UTF-16 text are kept.
std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

// UTF-16 bytes of a string, with its terminator when `terminated`.
std::string WideBytes(const std::u16string& s, bool terminated) {
    // Reading one unit past size() is in bounds, since c_str() ends in a NUL unit. u"abc" gives 8
    // bytes with the terminator and 6 without.
    return Bytes(s.c_str(), (s.size() + (terminated ? 1 : 0)) * sizeof(WCHAR));
}

// Gives each test key_, an open handle on kTestKey with full access, plus Set and Query to move
// raw bytes in and out through it. Byte strings travel as std::string with their own length, so
// odd sizes and embedded zeros reach the registry unchanged.
class PlatRegistry : public PlatTest {
protected:
    // The base set-up runs first and the base tear-down last, so the key is created and closed
    // while the base fixture is in force.
    void SetUp() override {
        PlatTest::SetUp();
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kTestKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        // Tear-down also runs when the ASSERT in SetUp failed, and key_ is still null then.
        if (key_ != nullptr) RegCloseKey(key_);
        PlatTest::TearDown();
    }

    // A failing ASSERT here leaves only this helper. The calling test carries on, so later
    // failures in it may just follow from the first.
    void Set(LPCWSTR name, DWORD type, const std::string& bytes) {
        ASSERT_EQ(RegSetValueExW(key_, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                 static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
    }

    // The value read through a generous buffer ("" and the status on failure).
    LSTATUS Query(HKEY key, LPCWSTR name, DWORD* type, std::string* bytes) {
        // A value over 1024 bytes would come back as ERROR_MORE_DATA with empty bytes, so tests
        // that use this helper must store smaller ones.
        std::vector<BYTE> buf(1024);
        DWORD cb = static_cast<DWORD>(buf.size());
        LSTATUS st = RegQueryValueExW(key, name, nullptr, type, buf.data(), &cb);
        // Cut to the size the call reports, so a terminator added beyond the stored bytes does not
        // show up in the result.
        bytes->assign(st == ERROR_SUCCESS ? Bytes(buf.data(), cb) : std::string());
        return st;
    }

    HKEY key_ = nullptr;
};

// Each row makes one call with cbIn as the buffer size and expects the stored size back in cbOut,
// whether or not the data fitted. For "Term", 7 gives ERROR_MORE_DATA and 8 gives success, and
// both report 8.
TEST_F(PlatRegistry, QuerySizeProtocol) {
    Set(u"Term", REG_SZ, WideBytes(u"abc", true));     // 8 bytes with terminator
    Set(u"Bare", REG_SZ, WideBytes(u"abc", false));    // 6 bytes, stored without
    // The length 4 has to be spelled out: built from the literal alone, the string would end at
    // the first zero byte and hold one byte.
    Set(u"Num", REG_DWORD, std::string("\x2A\0\0\0", 4));
    struct Case {
        LPCWSTR name;
        // Passes a null data pointer, which makes the call a pure size query: it succeeds even
        // with cbIn 0, where a real buffer of size 0 gets ERROR_MORE_DATA.
        bool nullData;
        DWORD cbIn;
        LSTATUS status;
        DWORD cbOut;
        int terminatorAt;   // byte offset where a NUL pair must appear, -1 when the bytes past cbOut are untouched
    };
    const Case cases[] = {
        {u"Term", true, 0, ERROR_SUCCESS, 8, -1},
        {u"Term", false, 7, ERROR_MORE_DATA, 8, -1},
        {u"Term", false, 8, ERROR_SUCCESS, 8, -1},
        {u"Term", false, 0, ERROR_MORE_DATA, 8, -1},
        {u"Bare", true, 0, ERROR_SUCCESS, 6, -1},
        {u"Bare", false, 5, ERROR_MORE_DATA, 6, -1},
        {u"Bare", false, 6, ERROR_SUCCESS, 6, -1},   // exact: no room, no terminator
        {u"Bare", false, 7, ERROR_SUCCESS, 6, -1},   // one byte short of a WCHAR
        {u"Bare", false, 8, ERROR_SUCCESS, 6, 6},    // room: terminator added
        {u"Num", false, 3, ERROR_MORE_DATA, 4, -1},
        {u"Num", false, 4, ERROR_SUCCESS, 4, -1},
        {u"Num", false, 16, ERROR_SUCCESS, 4, -1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        // Always 16 bytes, the largest cbIn in the table, even when the call is told of fewer.
        // Writes past the announced size therefore land in the buffer and can be seen.
        std::vector<BYTE> buf(16, kSentinel);
        DWORD cb = c.cbIn;
        // A value that no row expects, which proves that the type is written for size queries and
        // for ERROR_MORE_DATA too.
        DWORD type = 0xDEADBEEF;
        ASSERT_EQ(RegQueryValueExW(key_, c.name, nullptr, &type, c.nullData ? nullptr : buf.data(), &cb), c.status);
        EXPECT_EQ(cb, c.cbOut);
        // The name is wrapped in a string because == on two LPCWSTR would compare addresses, not
        // text.
        EXPECT_EQ(type, std::u16string(c.name) == u"Num" ? static_cast<DWORD>(REG_DWORD) : static_cast<DWORD>(REG_SZ));
        if (c.status == ERROR_SUCCESS && !c.nullData) {
            if (c.terminatorAt >= 0) {
                // "Bare" with 8 bytes of room gets zeros at offsets 6 and 7, yet cbOut stays 6:
                // the added terminator is not counted.
                EXPECT_EQ(buf[c.terminatorAt], 0);
                EXPECT_EQ(buf[c.terminatorAt + 1], 0);
            } else {
                // For "Num" with 16 bytes of room this covers offsets 4 to 15, so nothing is
                // appended to a value that is not a string.
                for (size_t b = c.cbOut; b < buf.size(); ++b) EXPECT_EQ(buf[b], kSentinel) << "byte " << b;
            }
        }
    }
    // Data without a size is refused.
    BYTE one = 0;
    EXPECT_EQ(RegQueryValueExW(key_, u"Num", nullptr, nullptr, &one, nullptr), ERROR_INVALID_PARAMETER);
}

// Stores one value of each kind, then reads them back by name, by index and as totals. The table
// doubles as the expected enumeration order, so the later checks depend on its rows.
TEST_F(PlatRegistry, ValuesKeepExactBytesAndOrder) {
    struct Case {
        LPCWSTR name;
        DWORD type;
        std::string bytes;
    };
    // Row 0 must stay the default value and row 1 "Expand", as both are used by index below. A
    // longer name or larger data changes the two maxima expected at the end. "Multi" is 5 units
    // plus a terminator, 12 bytes; "OddSz" has half a character at its end, which must be neither
    // rounded nor dropped.
    const Case cases[] = {
        {u"", REG_SZ, WideBytes(u"default", true)},
        {u"Expand", REG_EXPAND_SZ, WideBytes(u"%SystemRoot%\\x", true)},
        {u"Dword", REG_DWORD, std::string("\x01\x02\x03\x04", 4)},
        {u"Qword", REG_QWORD, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
        {u"Binary", REG_BINARY, std::string("\0\xFF\0", 3)},
        {u"Empty", REG_BINARY, std::string()},
        {u"Multi", REG_MULTI_SZ, WideBytes(std::u16string(u"a\0bc\0", 5), true)},
        {u"OddSz", REG_SZ, std::string("\x41\x00\x42", 3)},
        {u"Custom", 0x12345, std::string("xyz")},
    };
    for (const Case& c : cases) Set(c.name, c.type, c.bytes);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        DWORD type = 0;
        std::string got;
        ASSERT_EQ(Query(key_, cases[i].name, &type, &got), ERROR_SUCCESS);
        EXPECT_EQ(type, cases[i].type);
        // Content and length are checked apart, so a failure tells changed bytes from a wrong
        // size.
        EXPECT_EQ(got.substr(0, cases[i].bytes.size()), cases[i].bytes);
        EXPECT_EQ(got.size(), cases[i].bytes.size());
    }
    // Null name and "" are the same default value.
    DWORD cb = 0;
    ASSERT_EQ(RegQueryValueExW(key_, nullptr, nullptr, nullptr, nullptr, &cb), ERROR_SUCCESS);
    EXPECT_EQ(cb, cases[0].bytes.size());

    // Enumeration answers the values in creation order; a rewrite keeps the place.
    Set(u"DWORD", REG_DWORD, std::string("\x09\0\0\0", 4));
    // Index 2 must still answer "Dword" after the write as "DWORD": a rewrite in another case
    // finds the same value and keeps its first spelling as well as its place.
    for (DWORD i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        WCHAR name[32];
        DWORD cch = 32;
        DWORD type = 0;
        ASSERT_EQ(RegEnumValueW(key_, i, name, &cch, nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
        // cch goes in as the room including the terminator and comes back as the length without
        // it, which is why it is set again on every round.
        EXPECT_EQ(std::u16string(name, cch), cases[i].name);
        EXPECT_EQ(type, cases[i].type);
    }
    WCHAR name[32];
    DWORD cch = 32;
    EXPECT_EQ(RegEnumValueW(key_, static_cast<DWORD>(std::size(cases)), name, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    cch = 5;   // "Expand" needs 7 with its terminator
    EXPECT_EQ(RegEnumValueW(key_, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

    // subKeys starts at 99 because the expected answer is 0; starting at 0 it would pass even if
    // the call never wrote it.
    DWORD subKeys = 99, values = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, &maxName,
                               &maxData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, std::size(cases));
    EXPECT_EQ(maxName, 6u);    // "Expand", "Binary", "Custom"
    // 14 characters and the terminator make 15 units, or 30 bytes. The name maximum above counts
    // characters and leaves the terminator out.
    EXPECT_EQ(maxData, 30u);   // "%SystemRoot%\x" with terminator

    // One delete in a third spelling removes the value for all of them, which shows that the
    // earlier rewrite did not add a second one.
    ASSERT_EQ(RegDeleteValueW(key_, u"dword"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key_, u"Dword"), ERROR_FILE_NOT_FOUND);
    DWORD type = 0;
    std::string got;
    EXPECT_EQ(Query(key_, u"DWORD", &type, &got), ERROR_FILE_NOT_FOUND);
}

TEST_F(PlatRegistry, KeysCreateOpenEnumerateDelete) {
    HKEY deep = nullptr;
    DWORD disposition = 0;
    // One call creates A, B and C together; the intermediate keys need not exist.
    ASSERT_EQ(RegCreateKeyExW(key_, u"A\\B\\C", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &deep, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    RegCloseKey(deep);
    // Different case and a trailing backslash still lead to the same key, so it is opened and not
    // created.
    ASSERT_EQ(RegCreateKeyExW(key_, u"a\\b\\c\\", 0, nullptr, 0, KEY_READ, nullptr, &deep, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    RegCloseKey(deep);

    // Names that are not safe host names survive the trip, found without case.
    const std::u16string odd[] = {u"x/y", u".hidden", u"100%", u"Zed"};
    // '/' separates paths on the host, and a leading dot is also how the key's own .values file is
    // named, so neither name may be confused with those.
    for (const std::u16string& n : odd) {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyExW(key_, n.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
        RegCloseKey(k);
    }
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(key_, u"X/Y", 0, KEY_READ, &k), ERROR_SUCCESS);
    RegCloseKey(k);

    std::vector<std::u16string> names;
    // The ASSERT leaves the test on any unexpected status, so the loop cannot run on without end.
    for (DWORD i = 0;; ++i) {
        WCHAR name[64];
        DWORD cch = 64;
        LSTATUS st = RegEnumKeyExW(key_, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (st == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(st, ERROR_SUCCESS);
        names.emplace_back(name, cch);
    }
    // Sorted without regard to case, not in creation order as values are: "x/y" comes before "Zed"
    // although 'Z' has the lower code. "A" keeps the spelling it was created with.
    const std::vector<std::u16string> want = {u".hidden", u"100%", u"A", u"x/y", u"Zed"};
    EXPECT_EQ(names, want);
    WCHAR small[2];
    DWORD cch = 2;
    // Index 4 is "Zed", which needs 4 characters with its terminator.
    EXPECT_EQ(RegEnumKeyExW(key_, 4, small, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

    // A key with subkeys is not deleted by RegDeleteKeyW; RegDeleteTreeW takes it all.
    EXPECT_EQ(RegDeleteKeyW(key_, u"A"), ERROR_ACCESS_DENIED);
    // Removes only C. A still holds B, so the tree deletion below has a subkey to take along.
    EXPECT_EQ(RegDeleteKeyW(key_, u"A\\B\\C"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(key_, u"A\\B\\C"), ERROR_FILE_NOT_FOUND);
    // Opened before the deletion so that a handle outlives its key.
    ASSERT_EQ(RegOpenKeyExW(key_, u"A", 0, KEY_READ, &k), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeW(key_, u"A"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExW(key_, u"A\\B", 0, KEY_READ, &deep), ERROR_FILE_NOT_FOUND);
    // The handle of a deleted key answers ERROR_KEY_DELETED.
    DWORD values = 0;
    // The answer differs from that for a closed handle: k is still a valid handle and has to be
    // closed afterwards.
    EXPECT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_KEY_DELETED);
    RegCloseKey(k);
}

// A key found missing once is answered from a cache while its parent's
// directory is unchanged: the key made afterwards by another process (a host
// mkdir, a host rename) or through the registry calls, in another spelling,
// must be found.
TEST_F(PlatRegistry, KeysMadeAfterAMissedLookupAreFound) {
    // The two host ways bypass the registry calls, so only the parent directory itself can reveal
    // the new key.
    enum class Make { HostMkdir, HostRename, RegCreate };
    const struct {
        const WCHAR* lookedUp;
        const char* made;  // host name, or the name given to RegCreateKeyExW
        Make how;
    } cases[] = {
        {u"Absent1", "absent1", Make::HostMkdir},
        {u"Absent2", "ABSENT2", Make::HostRename},
        {u"Absent3", "aBSENT3", Make::RegCreate},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // The parent's time must lie a clock step back for the miss to be kept.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        HKEY sub = nullptr;
        // The first round records the miss and the second can be answered from the cache; both
        // must give the same error.
        for (int twice = 0; twice < 2; ++twice)
            EXPECT_EQ(RegOpenKeyExW(key_, cases[i].lookedUp, 0, KEY_READ, &sub), ERROR_FILE_NOT_FOUND);
        const std::string host = std::string(kTestKeyHost).append("/").append(cases[i].made);
        switch (cases[i].how) {
            case Make::HostMkdir:
                ASSERT_EQ(mkdir(HostPath(host).c_str(), 0755), 0);
                break;
            case Make::HostRename:
                // The directory is made outside the test key, so the rename is the only thing that
                // changes the parent.
                ASSERT_EQ(mkdir(HostPath("registry/elsewhere").c_str(), 0755), 0);
                ASSERT_EQ(std::rename(HostPath("registry/elsewhere").c_str(), HostPath(host).c_str()), 0);
                break;
            case Make::RegCreate: {
                // Widens the name character by character, which is right only while the names are
                // plain ASCII.
                const std::u16string name(cases[i].made, cases[i].made + std::strlen(cases[i].made));
                HKEY made = nullptr;
                ASSERT_EQ(RegCreateKeyExW(key_, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr),
                          ERROR_SUCCESS);
                RegCloseKey(made);
                // The directory on the host carries the spelling passed to the create call, here
                // "aBSENT3".
                EXPECT_TRUE(HostExists(host));
                break;
            }
        }
        // Asks for the spelling that was missed before, since that is the one a stale cache entry
        // would still answer.
        ASSERT_EQ(RegOpenKeyExW(key_, cases[i].lookedUp, 0, KEY_READ, &sub), ERROR_SUCCESS);
        RegCloseKey(sub);
    }
}

// The calls run while the table is being built, in row order, and the results are compared
// afterwards. Every row is expected to fail.
TEST_F(PlatRegistry, ErrorCodes) {
    HKEY readOnly = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTestKey, 0, KEY_READ, &readOnly), ERROR_SUCCESS);
    HKEY closed = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTestKey, 0, KEY_READ, &closed), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    const DWORD one = 1;
    const BYTE* data = reinterpret_cast<const BYTE*>(&one);
    HKEY out = nullptr;
    DWORD cb = 4;
    WCHAR name[16];
    DWORD cch = 16;
    struct Case {
        const char* what;
        LSTATUS got;
        LSTATUS want;
    };
    // The two "past end" rows ask for index 0, so nothing may be stored in key_ before them.
    // Deleting "x" through the read-only key gives ERROR_ACCESS_DENIED although no such value
    // exists: access is checked before the lookup.
    const Case cases[] = {
        {"open missing key", RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\NoSuchKey", 0, KEY_READ, &out),
         ERROR_FILE_NOT_FOUND},
        {"open through missing parent", RegOpenKeyExW(key_, u"No\\Such", 0, KEY_READ, &out), ERROR_FILE_NOT_FOUND},
        {"leading backslash", RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"\\SOFTWARE", 0, KEY_READ, &out), ERROR_BAD_PATHNAME},
        {"query missing value", RegQueryValueExW(key_, u"Missing", nullptr, nullptr, nullptr, &cb), ERROR_FILE_NOT_FOUND},
        {"enum keys past end", RegEnumKeyExW(key_, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS},
        {"enum values past end", RegEnumValueW(key_, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
         ERROR_NO_MORE_ITEMS},
        {"closed handle query", RegQueryValueExW(closed, u"x", nullptr, nullptr, nullptr, &cb), ERROR_INVALID_HANDLE},
        {"closed handle close", RegCloseKey(closed), ERROR_INVALID_HANDLE},
        {"garbage handle", RegSetValueExW(reinterpret_cast<HKEY>(0x1234), u"x", 0, REG_DWORD, data, 4),
         ERROR_INVALID_HANDLE},
        {"set through read-only key", RegSetValueExW(readOnly, u"x", 0, REG_DWORD, data, 4), ERROR_ACCESS_DENIED},
        {"create under read-only key",
         RegCreateKeyExW(readOnly, u"Sub", 0, nullptr, 0, KEY_READ, nullptr, &out, nullptr), ERROR_ACCESS_DENIED},
        {"delete value through read-only key", RegDeleteValueW(readOnly, u"x"), ERROR_ACCESS_DENIED},
        {"null data with a size", RegSetValueExW(key_, u"x", 0, REG_BINARY, nullptr, 4), 998},
        {"null result", RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTestKey, 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    // Several failing opens and a create share this variable, and none may leave a handle in it.
    EXPECT_EQ(out, nullptr);
    RegCloseKey(readOnly);
}

TEST_F(PlatRegistry, OrdinaryUserCannotWriteMachineKeys) {
    // Takes administrator rights away after SetUp has opened key_, so the handle still carries
    // full access from before.
    ASSERT_TRUE(PlatSetProfileValue("Administrator", "0"));
    const DWORD one = 1;
    const BYTE* data = reinterpret_cast<const BYTE*>(&one);
    HKEY k = nullptr;
    // key_ was opened for writing by an administrator; the user has changed.
    EXPECT_EQ(RegSetValueExW(key_, u"x", 0, REG_DWORD, data, 4), ERROR_ACCESS_DENIED);
    struct Case {
        HKEY root;
        LPCWSTR sub;
        REGSAM sam;
        LSTATUS want;
    };
    // Any right that includes writing is refused on the machine-wide roots, while reading them and
    // full access to the user's own hive are granted. A null sub opens the root itself.
    const Case opens[] = {
        {HKEY_LOCAL_MACHINE, kTestKey, KEY_READ, ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, kTestKey, KEY_SET_VALUE, ERROR_ACCESS_DENIED},
        {HKEY_LOCAL_MACHINE, kTestKey, KEY_ALL_ACCESS, ERROR_ACCESS_DENIED},
        {HKEY_LOCAL_MACHINE, kTestKey, GENERIC_WRITE, ERROR_ACCESS_DENIED},
        {HKEY_CLASSES_ROOT, nullptr, KEY_WRITE, ERROR_ACCESS_DENIED},
        {HKEY_USERS, nullptr, KEY_CREATE_SUB_KEY, ERROR_ACCESS_DENIED},
        {HKEY_CURRENT_USER, u"Software", KEY_ALL_ACCESS, ERROR_SUCCESS},
    };
    for (size_t i = 0; i < std::size(opens); ++i) {
        SCOPED_TRACE(i);
        LSTATUS st = RegOpenKeyExW(opens[i].root, opens[i].sub, 0, opens[i].sam, &k);
        EXPECT_EQ(st, opens[i].want);
        if (st == ERROR_SUCCESS) RegCloseKey(k);
    }
    // Refused although only KEY_READ is asked for: creating a key needs the right to write to its
    // parent, whatever access the new handle wants.
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\New", 0, nullptr, 0, KEY_READ, nullptr, &k, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, kTestKey), ERROR_ACCESS_DENIED);
    // A predefined root used directly as a handle goes through the same check as an opened key.
    EXPECT_EQ(RegSetValueExW(HKEY_LOCAL_MACHINE, u"x", 0, REG_DWORD, data, 4), ERROR_ACCESS_DENIED);
    // RegOpenKeyW falls back to reading.
    ASSERT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, kTestKey, &k), ERROR_SUCCESS);
    // The refused write proves that the successful open above gave a read-only handle.
    EXPECT_EQ(RegSetValueExW(k, u"x", 0, REG_DWORD, data, 4), ERROR_ACCESS_DENIED);
    RegCloseKey(k);

    // The user's own hive stays writable.
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quma\\Settings", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &k, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    EXPECT_EQ(RegSetValueExW(k, u"x", 0, REG_DWORD, data, 4), ERROR_SUCCESS);
    RegCloseKey(k);
    // Takes "Settings" along with its parent, so the whole branch made here is gone again.
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Quma"), ERROR_SUCCESS);
}

// HKEY_CURRENT_USER is resolved from the profile's user name at the time of each open, so changing
// the name changes the hive seen by later calls.
TEST_F(PlatRegistry, CurrentUserFollowsTheProfileUser) {
    HKEY k = nullptr;
    const DWORD v = 7;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Quma", &k), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(k, u"V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
    RegCloseKey(k);
    // The same key is HKEY_USERS\<user>.
    ASSERT_EQ(RegOpenKeyExW(HKEY_USERS, u"User\\Software\\Quma", 0, KEY_READ, &k), ERROR_SUCCESS);
    RegCloseKey(k);
    ASSERT_TRUE(PlatSetProfileValue("UserName", "Other"));
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Quma", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    // The new user's hive has "Software" without this test creating it; only the first user's
    // subkey is missing.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &k), ERROR_SUCCESS);
    RegCloseKey(k);
}

// Overwrites the values file behind the open handle. key_ is not reopened, so each call has to
// notice the file's present content instead of answering from what was read before.
TEST_F(PlatRegistry, CorruptValuesFileIsRefusedAndKept) {
    Set(u"Good", REG_DWORD, std::string("\x05\0\0\0", 4));
    const std::string path = std::string(kTestKeyHost) + "/.values";
    const std::string good = ReadHostFile(path);
    ASSERT_FALSE(good.empty());
    std::string hugeCount = good;
    // Offset 8 is where the first record starts. The last case relies on this too: appending
    // good.substr(8) repeats the only record, so exactly one value may be stored at this point.
    hugeCount[8] = '\xFF';   // name length far past the end
    const std::string cases[] = {
        "garbage",
        good.substr(0, good.size() - 1),   // last value cut short
        good.substr(0, 10),                // record header cut short
        hugeCount,
        good + good.substr(8),             // the same name twice
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        WriteHostFile(path, cases[i]);
        DWORD type = 0;
        std::string got;
        EXPECT_EQ(Query(key_, u"Good", &type, &got), ERROR_BADDB);
        WCHAR name[16];
        DWORD cch = 16;
        EXPECT_EQ(RegEnumValueW(key_, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_BADDB);
        const DWORD v = 1;
        // A write must fail as well, because saving "New" over an unreadable file would destroy
        // whatever could still be recovered from it.
        EXPECT_EQ(RegSetValueExW(key_, u"New", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_BADDB);
        EXPECT_EQ(ReadHostFile(path), cases[i]);
        // Subkeys stay reachable.
        HKEY sub = nullptr;
        // Creates the key in the first round and opens it in the later ones; the disposition is
        // not asked for, so either will do.
        ASSERT_EQ(RegCreateKeyExW(key_, u"Sub", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), ERROR_SUCCESS);
        RegCloseKey(sub);
    }
    // An empty file is an empty key.
    WriteHostFile(path, "");
    // Starts at 9 so that the expected 0 has to come from the call.
    DWORD values = 9;
    ASSERT_EQ(RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 0u);
}

// The count given to PlatInjectFault picks which write fails: with 2, "A" is stored and "B" gets
// the error; with 1, the very next write does.
TEST_F(PlatRegistry, InjectedWriteFault) {
    const DWORD v = 3;
    PlatInjectFault(PLAT_FAULT_REG_WRITE, 2, ERROR_DISK_FULL, FALSE);
    EXPECT_EQ(RegSetValueExW(key_, u"A", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key_, u"B", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_DISK_FULL);
    DWORD cb = 0;
    // A failed write must leave no value behind, not even one visible only through the open
    // handle.
    EXPECT_EQ(RegQueryValueExW(key_, u"B", nullptr, nullptr, nullptr, &cb), ERROR_FILE_NOT_FOUND);
    PlatInjectFault(PLAT_FAULT_REG_WRITE, 1, ERROR_WRITE_FAULT, FALSE);
    HKEY k = nullptr;
    // Creating a key counts as a registry write too. On failure no handle is returned and no
    // half-made key can be opened.
    EXPECT_EQ(RegCreateKeyExW(key_, u"New", 0, nullptr, 0, KEY_READ, nullptr, &k, nullptr), ERROR_WRITE_FAULT);
    EXPECT_EQ(k, nullptr);
    EXPECT_EQ(RegOpenKeyExW(key_, u"New", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
}

// RegGetValueW differs from the plain query: it filters by type, expands REG_EXPAND_SZ and always
// terminates strings, counting the terminator in the size.
TEST_F(PlatRegistry, GetValueFiltersTypesAndTerminatesStrings) {
    Set(u"Bare", REG_SZ, WideBytes(u"abc", false));
    Set(u"Exp", REG_EXPAND_SZ, WideBytes(u"%SystemRoot%\\x", true));
    Set(u"Dw", REG_DWORD, std::string("\x2A\0\0\0", 4));
    Set(u"Bin8", REG_BINARY, std::string(8, '\x01'));
    struct Case {
        LPCWSTR name;
        DWORD flags;
        LSTATUS status;
        DWORD type;
        std::string bytes;
    };
    // An expanded "Exp" is reported as REG_SZ and so passes the REG_SZ filter; asking for
    // REG_EXPAND_SZ is valid only with RRF_NOEXPAND. The DWORD and QWORD filters also admit
    // REG_BINARY of the matching size, so the 8 bytes of "Bin8" fail as a DWORD but pass as a
    // QWORD and keep their type.
    const Case cases[] = {
        {u"Bare", RRF_RT_REG_SZ, ERROR_SUCCESS, REG_SZ, WideBytes(u"abc", true)},
        {u"Exp", RRF_RT_REG_SZ, ERROR_SUCCESS, REG_SZ, WideBytes(u"C:\\Windows\\x", true)},
        {u"Exp", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, ERROR_SUCCESS, REG_EXPAND_SZ,
         WideBytes(u"%SystemRoot%\\x", true)},
        {u"Exp", RRF_RT_REG_EXPAND_SZ, ERROR_INVALID_PARAMETER, 0, ""},
        {u"Dw", RRF_RT_DWORD, ERROR_SUCCESS, REG_DWORD, std::string("\x2A\0\0\0", 4)},
        {u"Dw", RRF_RT_REG_SZ, ERROR_UNSUPPORTED_TYPE, 0, ""},
        {u"Bin8", RRF_RT_DWORD, 1629 /* ERROR_DATATYPE_MISMATCH */, 0, ""},
        {u"Bin8", RRF_RT_QWORD, ERROR_SUCCESS, REG_BINARY, std::string(8, '\x01')},
        {u"Exp", RRF_RT_ANY, ERROR_SUCCESS, REG_SZ, WideBytes(u"C:\\Windows\\x", true)},
        {u"Missing", RRF_RT_ANY, ERROR_FILE_NOT_FOUND, 0, ""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        std::vector<BYTE> buf(128, kSentinel);
        DWORD cb = static_cast<DWORD>(buf.size());
        DWORD type = 0;
        LSTATUS st = RegGetValueW(HKEY_LOCAL_MACHINE, kTestKey, cases[i].name, cases[i].flags, &type, buf.data(), &cb);
        ASSERT_EQ(st, cases[i].status);
        // The type and bytes in failing rows are fillers and are not compared.
        if (st != ERROR_SUCCESS) continue;
        EXPECT_EQ(type, cases[i].type);
        EXPECT_EQ(Bytes(buf.data(), cb), cases[i].bytes);
    }
    // The size protocol counts the added terminator.
    DWORD cb = 0;
    // The null subkey reads from key_ itself, where the loop above went through the root and a
    // path.
    ASSERT_EQ(RegGetValueW(key_, nullptr, u"Bare", RRF_RT_REG_SZ, nullptr, nullptr, &cb), ERROR_SUCCESS);
    EXPECT_EQ(cb, 8u);
    std::vector<BYTE> buf(7, kSentinel);
    cb = 7;
    // The 6 stored bytes would fit into 7, but the 8 with the terminator do not, so the call fails
    // and reports 8. cb had to be set again because the size query left 8 in it.
    EXPECT_EQ(RegGetValueW(key_, nullptr, u"Bare", RRF_RT_REG_SZ | RRF_ZEROONFAILURE, nullptr, buf.data(), &cb),
              ERROR_MORE_DATA);
    EXPECT_EQ(cb, 8u);
    // RRF_ZEROONFAILURE clears the whole buffer, so no sentinel byte may remain.
    EXPECT_EQ(buf, std::vector<BYTE>(7, 0));
}

}  // namespace
