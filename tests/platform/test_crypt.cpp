// Data protection: round trips, damaged and foreign blobs, the two scopes,
// the parameter and prompt rules, and the key files.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "plat_fixture.h"
#include "plat_test.h"
#include "windows.h"
#include "wincrypt.h"

namespace {

using Bytes = std::vector<BYTE>;

class PlatCrypt : public PlatTest {
protected:
    // Protects bytes; empty with a test failure when the call fails.
    static Bytes Protect(const Bytes& data, DWORD flags, const WCHAR* descr = nullptr, const Bytes* entropy = nullptr) {
        DATA_BLOB in{static_cast<DWORD>(data.size()), const_cast<BYTE*>(data.data())};
        DATA_BLOB ent{};
        if (entropy != nullptr) ent = {static_cast<DWORD>(entropy->size()), const_cast<BYTE*>(entropy->data())};
        DATA_BLOB out{};
        EXPECT_TRUE(CryptProtectData(&in, descr, entropy != nullptr ? &ent : nullptr, nullptr, nullptr, flags, &out));
        Bytes blob(out.pbData, out.pbData + out.cbData);
        LocalFree(out.pbData);
        return blob;
    }

    // Unprotects a blob: the call's answer, the data and the last error.
    struct Opened {
        BOOL ok;
        DWORD error;
        Bytes data;
        std::u16string descr;
    };
    static Opened Unprotect(const Bytes& blob, const Bytes* entropy = nullptr) {
        DATA_BLOB in{static_cast<DWORD>(blob.size()), const_cast<BYTE*>(blob.data())};
        DATA_BLOB ent{};
        if (entropy != nullptr) ent = {static_cast<DWORD>(entropy->size()), const_cast<BYTE*>(entropy->data())};
        DATA_BLOB out{0xDEAD, reinterpret_cast<BYTE*>(0x1)};
        LPWSTR descr = reinterpret_cast<LPWSTR>(0x1);
        SetLastError(0xDEADBEEF);
        Opened r{CryptUnprotectData(&in, &descr, entropy != nullptr ? &ent : nullptr, nullptr, nullptr,
                                    CRYPTPROTECT_UI_FORBIDDEN, &out),
                 GetLastError(), {}, {}};
        if (r.ok) {
            r.data.assign(out.pbData, out.pbData + out.cbData);
            r.descr = descr;
            LocalFree(out.pbData);
            LocalFree(descr);
        } else {
            EXPECT_EQ(out.pbData, nullptr);
            EXPECT_EQ(out.cbData, 0u);
            EXPECT_EQ(descr, nullptr);
        }
        return r;
    }

    static Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

    // Names in a host folder under the root.
    size_t Entries(const std::string& rel) const {
        size_t n = 0;
        if (DIR* d = opendir(HostPath(rel).c_str())) {
            while (dirent* e = readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++n;
            closedir(d);
        }
        return n;
    }

    static bool Contains(const Bytes& hay, const Bytes& needle) {
        return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
    }
};

const char kUserKey[] = "C/Users/User/AppData/Roaming/Microsoft/Protect/MasterKey";
const char kMachineKey[] = "C/Windows/System32/Microsoft/Protect/S-1-5-18/MasterKey";

TEST_F(PlatCrypt, RoundTripKeepsDataDescriptionAndNeedsTheEntropy) {
    const Bytes secret = Text("Pa55word-4711");
    const Bytes entropy = Text("salt");
    for (DWORD flags : {0u, static_cast<unsigned>(CRYPTPROTECT_LOCAL_MACHINE)}) {
        SCOPED_TRACE(flags);
        const Bytes blob = Protect(secret, flags | CRYPTPROTECT_UI_FORBIDDEN, u"user code", &entropy);
        EXPECT_FALSE(Contains(blob, secret));
        const Opened opened = Unprotect(blob, &entropy);
        ASSERT_TRUE(opened.ok);
        EXPECT_EQ(opened.data, secret);
        EXPECT_EQ(opened.descr, u"user code");
        // Two seals of the same data differ (a fresh nonce each time).
        EXPECT_NE(Protect(secret, flags, u"user code", &entropy), blob);
        // Without the entropy, or with another, the blob does not open.
        EXPECT_EQ(Unprotect(blob).error, static_cast<DWORD>(ERROR_INVALID_DATA));
        const Bytes other = Text("salT");
        EXPECT_EQ(Unprotect(blob, &other).error, static_cast<DWORD>(ERROR_INVALID_DATA));
    }
    // Empty data and no description.
    const Opened empty = Unprotect(Protect({}, 0));
    ASSERT_TRUE(empty.ok);
    EXPECT_TRUE(empty.data.empty());
    EXPECT_EQ(empty.descr, u"");
    EXPECT_TRUE(HostExists(kUserKey));
    EXPECT_TRUE(HostExists(kMachineKey));
}

TEST_F(PlatCrypt, DamagedBlobDecryptsToNothing) {
    const Bytes blob = Protect(Text("4711"), 0, u"d");
    ASSERT_FALSE(blob.empty());
    // Every single byte changed: refused, as data (or, in the key id, as a
    // key this user does not hold).
    for (size_t i = 0; i < blob.size(); ++i) {
        SCOPED_TRACE(i);
        Bytes damaged = blob;
        damaged[i] ^= 0x01;
        const Opened r = Unprotect(damaged);
        EXPECT_FALSE(r.ok);
        const bool keyId = i >= 8 && i < 24;
        EXPECT_EQ(r.error, keyId ? static_cast<DWORD>(NTE_BAD_KEY_STATE) : static_cast<DWORD>(ERROR_INVALID_DATA));
    }
    // Cut or lengthened at the end, or no blob at all.
    for (size_t keep : {blob.size() - 1, size_t{56}, size_t{10}, size_t{0}}) {
        SCOPED_TRACE(keep);
        EXPECT_EQ(Unprotect(Bytes(blob.begin(), blob.begin() + static_cast<long>(keep))).error,
                  static_cast<DWORD>(ERROR_INVALID_DATA));
    }
    Bytes longer = blob;
    longer.push_back(0);
    EXPECT_EQ(Unprotect(longer).error, static_cast<DWORD>(ERROR_INVALID_DATA));
    EXPECT_EQ(Unprotect(Text("4711")).error, static_cast<DWORD>(ERROR_INVALID_DATA));
}

TEST_F(PlatCrypt, UserScopeStaysWithItsUserMachineScopeWithItsRoot) {
    const Bytes secret = Text("code-of-user");
    const Bytes userBlob = Protect(secret, 0);
    const Bytes machineBlob = Protect(secret, CRYPTPROTECT_LOCAL_MACHINE);

    ASSERT_TRUE(PlatSetProfileValue("UserName", "Bob"));
    EXPECT_EQ(Unprotect(userBlob).error, static_cast<DWORD>(NTE_BAD_KEY_STATE));  // Bob holds no key yet
    const Bytes bobBlob = Protect(Text("code-of-bob"), 0);
    EXPECT_TRUE(HostExists("C/Users/Bob/AppData/Roaming/Microsoft/Protect/MasterKey"));
    EXPECT_EQ(Unprotect(userBlob).error, static_cast<DWORD>(NTE_BAD_KEY_STATE));
    const Opened shared = Unprotect(machineBlob);
    ASSERT_TRUE(shared.ok);
    EXPECT_EQ(shared.data, secret);

    // Bob's key copied over User's: the key opens, the user binding does not.
    const std::string bobKey = ReadHostFile("C/Users/Bob/AppData/Roaming/Microsoft/Protect/MasterKey");
    ASSERT_TRUE(PlatSetProfileValue("UserName", "User"));
    EXPECT_EQ(Unprotect(bobBlob).error, static_cast<DWORD>(NTE_BAD_KEY_STATE));
    ASSERT_TRUE(Unprotect(userBlob).ok);
    const std::string userKey = ReadHostFile(kUserKey);
    WriteHostFile(kUserKey, bobKey);
    EXPECT_EQ(Unprotect(bobBlob).error, static_cast<DWORD>(ERROR_INVALID_DATA));
    WriteHostFile(kUserKey, userKey);

    // Another machine root holds other keys.
    const std::string first = root_;
    std::string otherRoot;
    {
        char templ[] = "/tmp/quma-root2-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        otherRoot = templ;
    }
    ASSERT_TRUE(PlatSetRoot(otherRoot.c_str()));
    EXPECT_EQ(Unprotect(machineBlob).error, static_cast<DWORD>(NTE_BAD_KEY_STATE));
    Protect(secret, CRYPTPROTECT_LOCAL_MACHINE);
    EXPECT_EQ(Unprotect(machineBlob).error, static_cast<DWORD>(NTE_BAD_KEY_STATE));
    ASSERT_TRUE(PlatSetRoot(first.c_str()));
    RemoveHostTree(otherRoot);
    EXPECT_TRUE(Unprotect(machineBlob).ok);
}

// The spooler's own identity (after RevertToPrinterSelf) is local system:
// its user scope is its own, so neither opens the other's user blobs; the
// machine scope is shared. Another thread stays the client.
TEST_F(PlatCrypt, SpoolerIdentityHasItsOwnUserScope) {
    const Bytes secret = Text("code-of-user");
    const Bytes userBlob = Protect(secret, 0);
    const Bytes machineBlob = Protect(secret, CRYPTPROTECT_LOCAL_MACHINE);

    HANDLE token = RevertToPrinterSelf();
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(Unprotect(userBlob).error, static_cast<DWORD>(NTE_BAD_KEY_STATE));  // no key of its own yet
    const Bytes spoolerBlob = Protect(Text("code-of-spooler"), 0);
    EXPECT_TRUE(HostExists("C/Windows/System32/Microsoft/Protect/S-1-5-18/User/MasterKey"));
    EXPECT_FALSE(Unprotect(userBlob).ok);
    EXPECT_TRUE(Unprotect(spoolerBlob).ok);
    EXPECT_TRUE(Unprotect(machineBlob).ok);
    bool clientOpens = false;
    std::thread([&] { clientOpens = Unprotect(userBlob).ok != FALSE; }).join();
    EXPECT_TRUE(clientOpens);
    ASSERT_TRUE(ImpersonatePrinterClient(token));

    EXPECT_FALSE(Unprotect(spoolerBlob).ok);
    EXPECT_TRUE(Unprotect(userBlob).ok);
    // A user named like the spooler's folder is still a user.
    ASSERT_TRUE(PlatSetProfileValue("UserName", "SYSTEM"));
    EXPECT_FALSE(Unprotect(spoolerBlob).ok);
}

TEST_F(PlatCrypt, ParametersPromptsAndOutputs) {
    BYTE byte = 7;
    DATA_BLOB in{1, &byte};
    DATA_BLOB out{};
    CRYPTPROTECT_PROMPTSTRUCT prompt{sizeof prompt, CRYPTPROTECT_PROMPT_ON_PROTECT, nullptr, u"?"};
    CRYPTPROTECT_PROMPTSTRUCT badSize{sizeof prompt - 1, 0, nullptr, nullptr};
    DATA_BLOB nullData{4, nullptr};
    struct Case {
        DATA_BLOB* in;
        PVOID reserved;
        CRYPTPROTECT_PROMPTSTRUCT* prompt;
        DWORD flags;
        DATA_BLOB* out;
        DWORD error;
    } const cases[] = {
        {nullptr, nullptr, nullptr, 0, &out, ERROR_INVALID_PARAMETER},
        {&in, nullptr, nullptr, 0, nullptr, ERROR_INVALID_PARAMETER},
        {&nullData, nullptr, nullptr, 0, &out, ERROR_INVALID_PARAMETER},
        {&in, &byte, nullptr, 0, &out, ERROR_INVALID_PARAMETER},
        {&in, nullptr, nullptr, 0x100, &out, ERROR_INVALID_PARAMETER},
        {&in, nullptr, &badSize, 0, &out, ERROR_INVALID_PARAMETER},
        {&in, nullptr, &prompt, CRYPTPROTECT_UI_FORBIDDEN, &out, ERROR_PASSWORD_RESTRICTION},
        {&in, nullptr, &prompt, 0, &out, ERROR_NOT_SUPPORTED},
        {&in, nullptr, nullptr, CRYPTPROTECT_CRED_SYNC, &out, ERROR_NOT_SUPPORTED},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        out = {0xDEAD, &byte};
        SetLastError(0);
        EXPECT_FALSE(CryptProtectData(cases[i].in, nullptr, nullptr, cases[i].reserved, cases[i].prompt,
                                      cases[i].flags, cases[i].out));
        EXPECT_EQ(GetLastError(), cases[i].error);
        if (cases[i].out != nullptr) {
            EXPECT_EQ(out.pbData, nullptr);
        }
    }
    // A prompt only on unprotect does not stop a protect.
    prompt.dwPromptFlags = CRYPTPROTECT_PROMPT_ON_UNPROTECT;
    ASSERT_TRUE(CryptProtectData(&in, nullptr, nullptr, nullptr, &prompt, CRYPTPROTECT_UI_FORBIDDEN, &out));
    DATA_BLOB opened{};
    EXPECT_FALSE(CryptUnprotectData(&out, nullptr, nullptr, nullptr, &prompt, CRYPTPROTECT_UI_FORBIDDEN, &opened));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PASSWORD_RESTRICTION));
    ASSERT_TRUE(CryptUnprotectData(&out, nullptr, nullptr, nullptr, nullptr, 0, &opened));
    EXPECT_EQ(opened.cbData, 1u);
    EXPECT_EQ(opened.pbData[0], 7);
    EXPECT_EQ(LocalFree(opened.pbData), nullptr);
    EXPECT_EQ(LocalFree(out.pbData), nullptr);
}

TEST_F(PlatCrypt, KeyFileMadeOnceAndNotOnAFailedWrite) {
    // A failed write leaves neither a key nor a temporary file.
    PlatInjectFault(PLAT_FAULT_WRITE_FILE, 1, ERROR_DISK_FULL, FALSE);
    BYTE byte = 1;
    DATA_BLOB in{1, &byte};
    DATA_BLOB out{};
    EXPECT_FALSE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    PlatClearFaults();
    EXPECT_FALSE(HostExists(kUserKey));
    EXPECT_EQ(Entries("C/Users/User/AppData/Roaming/Microsoft/Protect"), 0u);

    // Threads racing to make the first key all end with the one key.
    std::vector<Bytes> blobs(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < blobs.size(); ++i)
        threads.emplace_back([&blobs, i] { blobs[i] = Protect(Text("same"), CRYPTPROTECT_LOCAL_MACHINE); });
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < blobs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Unprotect(blobs[i]).ok);
    }
    EXPECT_EQ(ReadHostFile(kMachineKey).size(), 52u);
    // A damaged key file is never replaced: protect and unprotect refuse.
    WriteHostFile(kMachineKey, "short");
    EXPECT_FALSE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, &out));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_KEY_STATE));
    EXPECT_EQ(Unprotect(blobs[0]).error, static_cast<DWORD>(NTE_BAD_KEY_STATE));
    EXPECT_EQ(ReadHostFile(kMachineKey), "short");
}

}  // namespace
