// Secrets: no export, store or import path writes or takes one in clear; the
// sealed values open for the right users; the sealed forms of printer data
// and INI values, their clear predecessors and damaged copies; the shared
// transfer filter.

#include "settings/stg_secrets.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "option/option.h"
#include "plat_test.h"
#include "sample_install.h"
#include "sample_printer_fixture.h"
#include "settings/settings.h"
#include "settings/stg_bidi_flags.h"
#include "settings/stg_default_restore.h"
#include "settings/stg_restore.h"
#include "settings/stg_user_data.h"
#include "windows.h"

namespace {

const WCHAR kCommonUserCodeIni[] = u"C:\\_quma\\QM00T170.ini";
const WCHAR kUserMruIni[] = u"C:\\Users\\User\\_quma\\QM00T170.ini";

// Every secret item and a value no other text of the machine holds. The
// 8-bit items are 9 bytes wide (8 characters); the authentication items are
// wider.
struct SecretValue {
    uint16_t id;
    const WCHAR* text;
};
const SecretValue kSecrets[] = {
    {ITEM_qdmUserCode, u"Zk3u0203"},
    {ITEM_qdmJOBPassword, u"Zk3p0207"},
    {ITEM_qdmStoredPassword, u"Zk3p0208"},
    {ITEM_qdmSavePrintPassword, u"Zk3p0610"},
    {ITEM_qdmPrintAndSavePassword, u"Zk3p0682"},
    {ITEM_wdmAuthenticationPassword, u"Zk3-auth-password-1113"},
    {ITEM_wdmAuthenticationNetworkKey, u"Zk3-network-key-1114"},
    {ITEM_wdmChkAuthenticationPassword, u"Zk3-auth-password-1115"},
    {ITEM_wdmChkAuthenticationNetworkKey, u"Zk3-network-key-1116"},
    {ITEM_qdmLogCode, u"Zk3l0003"},
    {ITEM_qdmDllLogCode, u"Zk3d0273"},
};
// Codes kept outside the items.
const WCHAR kPrinterUserCode[] = u"Zk3pdata";   // printer data "UserCode"
const WCHAR kIniUserCode[] = u"Zk3inicd";       // [P1] "UserCodeString"
const WCHAR kMruUserCode[] = u"Zk3mruuc";       // the user's "MRUUserCode"
const WCHAR kLockedPassword[] = u"Zk3lockd";    // the preferences' locked-print password
const WCHAR kStoredPassword[] = u"Zk3store";    // the preferences' stored-job password

std::string Narrow(const WCHAR* s) {
    std::string out;
    for (; *s != 0; ++s) out.push_back(static_cast<char>(*s));
    return out;
}
std::string Wide(const WCHAR* s) {
    std::string out;
    for (; *s != 0; ++s) {
        out.push_back(static_cast<char>(*s & 0xFF));
        out.push_back(static_cast<char>(*s >> 8));
    }
    return out;
}

// Every regular file under a host folder.
void ListFiles(const std::string& dir, std::vector<std::string>* out) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        const std::string path = dir + "/" + e->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) ListFiles(path, out);
        else if (S_ISREG(st.st_mode)) out->push_back(path);
    }
    closedir(d);
}

class StgSecrets : public SamplePrinterTest {
protected:
    static void SetText(DriverContext* ctx, uint16_t id, const WCHAR* text) {
        ASSERT_NE(OptSetItemText(ctx, OptFindItem(ctx, id), text), nullptr);
    }
    static void SetAllSecrets(DriverContext* ctx) {
        for (const SecretValue& s : kSecrets) SetText(ctx, s.id, s.text);
    }

    // The files under the machine root and the printer data values that hold
    // any secret, in 8-bit or UTF-16 form.
    std::vector<std::string> Leaks() const {
        std::vector<std::string> needles;
        for (const SecretValue& s : kSecrets) needles.push_back(Narrow(s.text));
        for (const WCHAR* s : {kPrinterUserCode, kIniUserCode, kMruUserCode, kLockedPassword, kStoredPassword})
            needles.push_back(Narrow(s));
        const size_t narrowCount = needles.size();
        for (size_t i = 0; i < narrowCount; ++i) {
            std::u16string w(needles[i].begin(), needles[i].end());
            needles.push_back(Wide(w.c_str()));
        }
        std::vector<std::string> leaks;
        std::vector<std::string> files;
        ListFiles(root_, &files);
        for (const std::string& f : files) {
            std::string bytes;
            if (FILE* fp = std::fopen(f.c_str(), "rb")) {
                char buf[65536];
                size_t n;
                while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) bytes.append(buf, n);
                std::fclose(fp);
            }
            for (const std::string& needle : needles)
                if (bytes.find(needle) != std::string::npos) leaks.push_back(f.substr(root_.size()) + ": " + needle);
        }
        // The printer data as the spooler answers it.
        for (DWORD index = 0;; ++index) {
            WCHAR name[256] = {};
            BYTE data[8192] = {};
            DWORD cchName = 0, type = 0, cbData = 0;
            if (EnumPrinterDataW(printer_, index, name, sizeof name, &cchName, &type, data, sizeof data, &cbData) !=
                ERROR_SUCCESS)
                break;
            const std::string value(reinterpret_cast<const char*>(data), cbData);
            for (const std::string& needle : needles)
                if (value.find(needle) != std::string::npos) leaks.push_back("printer data " + Narrow(name));
        }
        return leaks;
    }

    // The job-item walk of the printer interface: each secret item written
    // to, or read from, the printer-data value named after the item.
    static void WalkJobItems(DriverContext* ctx, bool write) {
        for (const SecretValue& s : kSecrets) {
            ItemRecord item = *OptFindItem(ctx, s.id);
            item.key = OptGetItemName(ctx, s.id);
            if (write) EXPECT_TRUE(StgWriteItemPrinterData(ctx->printer, ctx, &item)) << s.id;
            else EXPECT_TRUE(StgReadItemPrinterData(ctx->printer, ctx, &item, 0, nullptr)) << s.id;
        }
    }

    // A secret INI value as the reader opens it, "<absent>" when missing.
    static std::u16string Opened(const WCHAR* section, const WCHAR* key, const WCHAR* file, DWORD scope) {
        if (Ini(section, key, file) == u"<absent>") return u"<absent>";
        WCHAR text[300] = {};
        StgReadSecretIni(section, key, text, 300, scope, file);
        return text;
    }
};

}  // namespace

// ---------------------------------------------------------------- every path

TEST_F(StgSecrets, NoExportOrStorePathWritesASecretAndTheScopesHold) {
    DriverContext* ctx = Started(0);
    ASSERT_NE(ctx, nullptr);
    SetAllSecrets(ctx);

    // The item store, the job-item walk, the user-code values, the lock
    // defaults and the flags INI.
    ASSERT_TRUE(StgSaveItems(printer_, ctx, VALUE_SECTION_PRINTER, STG_SAVE_FORCE));
    ASSERT_TRUE(StgSaveSections3And1(printer_, ctx));
    WalkJobItems(ctx, true);
    char code[9] = {};
    std::memcpy(code, Narrow(kPrinterUserCode).c_str(), 8);
    ASSERT_TRUE(StgWriteSecretPrinterData(printer_, u"UserCode", code, sizeof code));
    ASSERT_TRUE(StgLoadUserCodeIni(ctx));
    ASSERT_TRUE(StgWriteSecretIni(u"P1", u"UserCodeString", kIniUserCode, STG_SECRET_MACHINE, kCommonUserCodeIni));
    ASSERT_TRUE(StgWriteMruUserCode(ctx, kMruUserCode));
    std::memcpy(ctx->work->lockDefaults, ctx->values, VALUE_BLOCK_SIZE);
    ASSERT_TRUE(StgWriteLockDefaultData(printer_, ctx));
    ASSERT_TRUE(StgSaveFlagsIni(ctx));
    SetAllSecrets(ctx);

    // Every export class, the model text file and the default section.
    const DWORD exports[] = {
        0,                                    // settings export
        RST_EXPORT,                           // plain export (also writes QM00T172.txt)
        RST_SILENT,                           // silent
        RST_SILENT | RST_EXPORT,
        RST_CLASS_PRESET,                     // preset
        RST_CLASS_PRESET | RST_PROBE,         // preset with the preset filter
        RST_CLASS_QUALITY,
        RST_CLASS_STAMP,
        RST_CLASS_SIZE,
        RST_CLASS_SOURCE_SIZE,
        RST_CLASS_DEVICE,
        RST_CLASS_MODEL_TEXT,
        RST_FIXED_SECTION,
        RST_CLASS_WORK,
        RST_LANGUAGE_EXPORT,
        RST_LANGUAGE_LEVEL | RST_CLASS_PRESET,  // a rebuilt default file
    };
    for (size_t i = 0; i < std::size(exports); ++i) {
        SCOPED_TRACE(i);
        const std::u16string file = u"C:\\_quma\\export" + std::u16string(1, u'a' + static_cast<char16_t>(i)) + u".rsr";
        EXPECT_TRUE(StgExportRestoreFile(printer_, file.c_str(), exports[i], ctx));
    }
    EXPECT_TRUE(StgExportModelText(nullptr, RST_EXPORT | RST_CLASS_MODEL_TEXT, ctx));
    // The ranges by name (the default section of the settings INI, and the
    // settings package's default file), around every secret.
    for (DWORD flags : {RST_EXPORT, RST_EXPORT | RST_CLASS_MODEL_TEXT})
        for (const auto& range : {std::pair<uint16_t, uint16_t>{200, 210}, {605, 690}, {1110, 1116}, {10001, 10005},
                                  {10270, 10275}})
            EXPECT_TRUE(StgTransferItemRange(u"C:\\_quma\\range.ini", flags, ctx, u"R", range.first, range.second));
    // A default restore file rebuilt from a source that holds secrets in
    // clear (an older or foreign file): neither the import nor the export
    // carries them.
    std::string source = "[us]\r\n";
    for (const SecretValue& s : kSecrets)
        source += Narrow(OptGetItemName(ctx, s.id)) + "=" + Narrow(s.text) + "\r\n";
    WriteHostFile("C/_quma/source.rsd", source);
    StgRewriteRestoreFile(u"C:\\_quma\\rebuilt.rsd", u"C:\\_quma\\source.rsd", RST_CLASS_PRESET, ctx);
    DeleteFileW(u"C:\\_quma\\source.rsd");

    const std::vector<std::string> leaks = Leaks();
    EXPECT_TRUE(leaks.empty()) << ::testing::PrintToString(leaks);
    EXPECT_TRUE(HostExists("C/_quma/QM00T172.txt"));

    // This user reads every stored secret back.
    DriverContext* again = Started(0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Text(again, ITEM_qdmDllLogCode), u"Zk3d0273");
    for (const SecretValue& s : kSecrets) SetText(again, s.id, u"");
    WalkJobItems(again, false);
    for (const SecretValue& s : kSecrets) EXPECT_EQ(Text(again, s.id), s.text) << s.id;
    WCHAR mru[32] = {};
    EXPECT_TRUE(StgReadMruUserCode(again, mru, 32));
    EXPECT_EQ(std::u16string(mru), kMruUserCode);

    // A second user reads the machine-scope values and not the first user's
    // most recent code.
    std::string error;
    ASSERT_TRUE(SampleAddPrinter(u"P2", nullptr, &error)) << error;
    ASSERT_TRUE(PlatSetProfileValue("UserName", "Bob"));
    ASSERT_TRUE(PlatSetProfileValue("Administrator", "0"));
    DriverContext* bob = Started(0);
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(Text(bob, ITEM_qdmDllLogCode), u"Zk3d0273");
    for (const SecretValue& s : kSecrets) SetText(bob, s.id, u"");
    WalkJobItems(bob, false);
    for (const SecretValue& s : kSecrets) EXPECT_EQ(Text(bob, s.id), s.text) << s.id;
    char read[9] = {};
    EXPECT_TRUE(StgReadSecretPrinterData(printer_, u"UserCode", read, sizeof read, REG_BINARY));
    EXPECT_EQ(std::string(read), Narrow(kPrinterUserCode));
    ASSERT_TRUE(StgLoadUserCodeIni(bob));
    EXPECT_EQ(Text(bob, ITEM_qdmLogCode), kIniUserCode);
    EXPECT_FALSE(StgReadMruUserCode(bob, mru, 32));
    EXPECT_EQ(std::u16string(mru), u"");
    WCHAR stolen[32] = {};
    EXPECT_FALSE(StgReadSecretIni(USER_CODE_MRU_SECTION, USER_CODE_MRU_KEY, stolen, 32, STG_SECRET_USER, kUserMruIni));
    // A printer Bob opens for the first time is not seeded with the other
    // user's code.
    HANDLE p2 = Open(u"P2");
    ASSERT_NE(p2, nullptr);
    DriverContext* second = OptCreateContextEx(p2, p2, nullptr, 0, 0, 0, nullptr);
    ASSERT_NE(second, nullptr);
    contexts_.push_back(second);
    ASSERT_TRUE(StgLoadUserCodeIni(second));
    EXPECT_EQ(Text(second, ITEM_qdmLogCode), u"");
}

// The printing preferences' locked-print password: kept sealed for the user
// who typed it, given back only for the user ID it was typed with, and
// removed by an empty one.
TEST_F(StgSecrets, LockedJobPasswordIsKeptSealedForItsUserAndUserId) {
    DriverContext* ctx = Started(0);
    ASSERT_NE(ctx, nullptr);
    ASSERT_TRUE(StgWriteLockedJobPassword(ctx, u"USER1", kLockedPassword));
    const std::vector<std::string> leaks = Leaks();
    EXPECT_TRUE(leaks.empty()) << ::testing::PrintToString(leaks);
    WCHAR text[32] = {};
    EXPECT_TRUE(StgReadLockedJobPassword(ctx, u"USER1", text, 32));
    EXPECT_EQ(std::u16string(text), kLockedPassword);
    for (const WCHAR* other : {u"USER2", u"user1", u""}) {
        SCOPED_TRACE(Narrow(other));
        EXPECT_FALSE(StgReadLockedJobPassword(ctx, other, text, 32));
        EXPECT_EQ(std::u16string(text), u"");
    }
    // Another user of the machine cannot open it, even from this user's file.
    ASSERT_TRUE(PlatSetProfileValue("UserName", "Bob"));
    DriverContext* bob = Started(0);
    ASSERT_NE(bob, nullptr);
    EXPECT_FALSE(StgReadLockedJobPassword(bob, u"USER1", text, 32));
    EXPECT_FALSE(StgReadSecretIni(OptGetPrinterName(ctx), u"LockedJobPassword", text, 32, STG_SECRET_USER, kUserMruIni));
    EXPECT_EQ(std::u16string(text), u"");
    ASSERT_TRUE(PlatSetProfileValue("UserName", "User"));
    ASSERT_TRUE(StgWriteLockedJobPassword(ctx, u"USER1", u""));
    EXPECT_FALSE(StgReadLockedJobPassword(ctx, u"USER1", text, 32));
}

// A stored job's password beside the locked one: sealed for the user, given
// back only for the job it was typed for, and neither removes the other.
TEST_F(StgSecrets, StoredJobPasswordIsKeptSealedForItsUserAndJob) {
    DriverContext* ctx = Started(0);
    ASSERT_NE(ctx, nullptr);
    ASSERT_TRUE(StgWriteLockedJobPassword(ctx, u"USER1", kLockedPassword));
    ASSERT_TRUE(StgWriteStoredJobPassword(ctx, u"9:REPORT", kStoredPassword));
    const std::vector<std::string> leaks = Leaks();
    EXPECT_TRUE(leaks.empty()) << ::testing::PrintToString(leaks);
    WCHAR text[32] = {};
    EXPECT_TRUE(StgReadStoredJobPassword(ctx, u"9:REPORT", text, 32));
    EXPECT_EQ(std::u16string(text), kStoredPassword);
    for (const WCHAR* other : {u"10:REPORT", u"9:report", u"USER1", u""}) {
        SCOPED_TRACE(Narrow(other));
        EXPECT_FALSE(StgReadStoredJobPassword(ctx, other, text, 32));
        EXPECT_EQ(std::u16string(text), u"");
    }
    ASSERT_TRUE(PlatSetProfileValue("UserName", "Bob"));
    DriverContext* bob = Started(0);
    ASSERT_NE(bob, nullptr);
    EXPECT_FALSE(StgReadStoredJobPassword(bob, u"9:REPORT", text, 32));
    ASSERT_TRUE(PlatSetProfileValue("UserName", "User"));
    ASSERT_TRUE(StgWriteStoredJobPassword(ctx, u"9:REPORT", u""));
    EXPECT_FALSE(StgReadStoredJobPassword(ctx, u"9:REPORT", text, 32));
    EXPECT_TRUE(StgReadLockedJobPassword(ctx, u"USER1", text, 32));
    EXPECT_EQ(std::u16string(text), kLockedPassword);
}

// A locked or stored job whose device mode was kept without its password
// (the stored preferences, the printer's default) takes the one its user
// kept for its user ID or for that stored job (job type and document name),
// in the interface library's merge and at the renderer's document start
// alike; any other job, a password of its own, another user ID, another
// stored job or another user of the machine leaves the job as it is, and
// neither password is put into the other's item.
TEST_F(StgSecrets, ALockedOrStoredJobWithoutItsPasswordTakesTheOneKeptForIt) {
    DriverContext* ctx = Started(0);
    ASSERT_NE(ctx, nullptr);
    ASSERT_TRUE(StgWriteLockedJobPassword(ctx, u"USER1", kLockedPassword));
    ASSERT_TRUE(StgWriteStoredJobPassword(ctx, u"9:REPORT", kStoredPassword));
    const struct {
        const char* name;
        int64_t method;  // qdmPrnMethod: 1 locked print, 3/9/10 stored at the printer
        const WCHAR* user;
        const WCHAR* document;
        const WCHAR* password;  // before: qdmJOBPassword for 1, qdmStoredPassword else
        const WCHAR* jobAfter;
        const WCHAR* storedAfter;
    } cases[] = {
        {"locked, no password", 1, u"USER1", u"REPORT", u"", kLockedPassword, u""},
        {"locked, a password of its own", 1, u"USER1", u"", u"4711", u"4711", u""},
        {"locked, another user ID", 1, u"USER2", u"", u"", u"", u""},
        {"locked, no user ID", 1, u"", u"", u"", u"", u""},
        {"a normal print", 0, u"USER1", u"REPORT", u"", u"", u""},
        {"stored, no password", 9, u"USER1", u"REPORT", u"", u"", kStoredPassword},
        {"stored, a password of its own", 9, u"USER1", u"REPORT", u"4711", u"", u"4711"},
        {"stored, another job type", 10, u"USER1", u"REPORT", u"", u"", u""},
        {"stored, another document name", 9, u"USER1", u"OTHER", u"", u"", u""},
        {"stored, no document name", 9, u"USER1", u"", u"", u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OptSetItemValue(ctx, ITEM_qdmPrnMethod, c.method);
        SetText(ctx, ITEM_qdmUserID, c.user);
        SetText(ctx, ITEM_qdmDocumentName, c.document);
        SetText(ctx, ITEM_qdmJOBPassword, c.method == 1 ? c.password : u"");
        SetText(ctx, ITEM_qdmStoredPassword, c.method == 1 ? u"" : c.password);
        const bool taken = c.password[0] == 0 && (c.jobAfter[0] != 0 || c.storedAfter[0] != 0);
        EXPECT_EQ(StgRestoreJobPasswords(ctx), taken ? TRUE : FALSE);
        EXPECT_EQ(Text(ctx, ITEM_qdmJOBPassword), c.jobAfter);
        EXPECT_EQ(Text(ctx, ITEM_qdmStoredPassword), c.storedAfter);
    }
    ASSERT_TRUE(PlatSetProfileValue("UserName", "Bob"));
    DriverContext* bob = Started(0);
    ASSERT_NE(bob, nullptr);
    SetText(bob, ITEM_qdmUserID, u"USER1");
    SetText(bob, ITEM_qdmDocumentName, u"REPORT");
    for (int64_t method : {1, 9}) {
        SCOPED_TRACE(method);
        OptSetItemValue(bob, ITEM_qdmPrnMethod, method);
        SetText(bob, ITEM_qdmJOBPassword, u"");
        SetText(bob, ITEM_qdmStoredPassword, u"");
        EXPECT_FALSE(StgRestoreJobPasswords(bob));
        EXPECT_EQ(Text(bob, ITEM_qdmJOBPassword), u"");
        EXPECT_EQ(Text(bob, ITEM_qdmStoredPassword), u"");
    }
    ASSERT_TRUE(PlatSetProfileValue("UserName", "User"));
}

// ---------------------------------------------------------------- the shared settings INI

namespace {

// The secret items of value section 3, as the by-name walks keep them in the
// settings INI (under their names, in the printer's section) when no module
// skips them.
const uint16_t kIniSecretItems[] = {ITEM_wdmAuthenticationPassword, ITEM_wdmAuthenticationNetworkKey,
                                    ITEM_wdmChkAuthenticationPassword, ITEM_wdmChkAuthenticationNetworkKey};
// Their keys (the items' names), in the same order.
const WCHAR* const kIniSecretKeys[] = {u"wdmAuthenticationPassword", u"wdmAuthenticationNetworkKey",
                                       u"wdmChkAuthenticationPassword", u"wdmChkAuthenticationNetworkKey"};
static_assert(std::size(kIniSecretKeys) == std::size(kIniSecretItems));

const WCHAR* SecretText(uint16_t id) {
    for (const SecretValue& s : kSecrets)
        if (s.id == id) return s.text;
    return u"";
}

class StgSharedIniSecrets : public StgSecrets {
protected:
    // A context of the machine profile's user whose section-3 secrets are
    // kept by name, with the printer's section 3 loaded as its sheet loads it.
    DriverContext* Sheet() {
        DriverContext* ctx = Started(0);
        if (ctx == nullptr) return nullptr;
        for (size_t i = 0; i < std::size(kIniSecretItems); ++i) {
            ItemRecord* item = OptFindItem(ctx, kIniSecretItems[i]);
            item->store = ITEM_STORE_INI;
            item->key = OptGetItemName(ctx, kIniSecretItems[i]);
            item->iniSection = nullptr;
            EXPECT_EQ(std::u16string(item->key), kIniSecretKeys[i]);
        }
        EXPECT_TRUE(StgLoadItems(printer_, ctx, VALUE_SECTION_WORK, 0, nullptr));
        return ctx;
    }
    static void BecomeUser(const char* name, bool administrator) {
        ASSERT_TRUE(PlatSetProfileValue("UserName", name));
        ASSERT_TRUE(PlatSetProfileValue("Administrator", administrator ? "1" : "0"));
    }
    // The stored text of every item, in kIniSecretItems order.
    std::vector<std::u16string> StoredTexts() const {
        std::vector<std::u16string> out;
        for (const WCHAR* key : kIniSecretKeys) out.push_back(Ini(u"P1", key));
        return out;
    }
    // Alice's secrets typed on her sheet and saved as the sheet saves them.
    void AliceStoresHerSecrets() {
        BecomeUser("Alice", false);
        DriverContext* alice = Sheet();
        ASSERT_NE(alice, nullptr);
        for (uint16_t id : kIniSecretItems) SetText(alice, id, SecretText(id));
        ASSERT_TRUE(StgSaveSections3And1(printer_, alice));
        for (const std::u16string& stored : StoredTexts())
            ASSERT_EQ(stored.rfind(SECRET_TEXT_PREFIX, 0), 0u) << SampleNarrow(stored.c_str());
    }
    // What a sheet of the current user loads: every item's text.
    std::vector<std::u16string> Loaded() {
        std::vector<std::u16string> out;
        DriverContext* ctx = Sheet();
        if (ctx == nullptr) return out;
        for (uint16_t id : kIniSecretItems) out.push_back(Text(ctx, id));
        return out;
    }
    static std::vector<std::u16string> Expected(bool secrets) {
        std::vector<std::u16string> out;
        for (uint16_t id : kIniSecretItems) out.push_back(secrets ? SecretText(id) : u"");
        return out;
    }
};

}  // namespace

// Alice's secrets in the printer's settings INI, which every user of the
// machine reads and writes: Bob neither opens them from the file nor gets
// them from the driver, and his sheet's save leaves them; Alice gets hers.
TEST_F(StgSharedIniSecrets, AUsersSecretOpensForHerAlone) {
    AliceStoresHerSecrets();
    const std::vector<std::u16string> sealed = StoredTexts();
    EXPECT_TRUE(Leaks().empty()) << ::testing::PrintToString(Leaks());

    BecomeUser("Bob", false);
    for (size_t i = 0; i < std::size(kIniSecretItems); ++i) {
        SCOPED_TRACE(i);
        WCHAR stolen[300] = u"x";
        EXPECT_FALSE(StgReadSecretIni(u"P1", kIniSecretKeys[i], stolen, 300,
                                      STG_SECRET_MACHINE, kSampleSettingsIni));
        EXPECT_EQ(std::u16string(stolen), u"");
    }
    DriverContext* bob = Sheet();
    ASSERT_NE(bob, nullptr);
    for (uint16_t id : kIniSecretItems) EXPECT_EQ(Text(bob, id), u"") << id;
    // His save writes what he has: nothing of Alice's is emptied.
    ASSERT_TRUE(StgSaveSections3And1(printer_, bob));
    EXPECT_EQ(StoredTexts(), sealed);
    // A value he types himself is his.
    SetText(bob, ITEM_wdmAuthenticationNetworkKey, u"Bob-network-key");
    ASSERT_TRUE(StgSaveSections3And1(printer_, bob));
    EXPECT_EQ(Loaded()[1], u"Bob-network-key");

    BecomeUser("Alice", false);
    std::vector<std::u16string> alice = Expected(true);
    alice[1] = u"";
    EXPECT_EQ(Loaded(), alice);
}

// A value an earlier version sealed for the machine: its user reads it, and
// her next save seals it for her alone.
TEST_F(StgSharedIniSecrets, MachineSealedValueOfAnOlderFileIsResealedForItsUser) {
    BecomeUser("Alice", false);
    for (size_t i = 0; i < std::size(kIniSecretItems); ++i)
        ASSERT_TRUE(StgWriteSecretIni(u"P1", kIniSecretKeys[i], SecretText(kIniSecretItems[i]), STG_SECRET_MACHINE,
                                      kSampleSettingsIni));
    const std::vector<std::u16string> old = StoredTexts();
    DriverContext* alice = Sheet();
    ASSERT_NE(alice, nullptr);
    for (uint16_t id : kIniSecretItems) EXPECT_EQ(Text(alice, id), SecretText(id)) << id;
    EXPECT_EQ(StoredTexts(), old);  // a read leaves it
    ASSERT_TRUE(StgSaveSections3And1(printer_, alice));
    const std::vector<std::u16string> resealed = StoredTexts();
    for (size_t i = 0; i < resealed.size(); ++i) EXPECT_NE(resealed[i], old[i]) << i;
    EXPECT_TRUE(Leaks().empty());
    EXPECT_EQ(Loaded(), Expected(true));

    BecomeUser("Bob", false);
    EXPECT_EQ(Loaded(), Expected(false));
}

// The spooler's events and set-up run as the spooler itself (another
// identity) and write the printer's section 3 back: Alice's sealed text stays
// byte for byte, and still opens for her.
TEST_F(StgSharedIniSecrets, SpoolerRewriteLeavesAUsersSealedTextAsItIs) {
    AliceStoresHerSecrets();
    const std::vector<std::u16string> sealed = StoredTexts();
    HANDLE token = RevertToPrinterSelf();
    ASSERT_NE(token, nullptr);
    DriverContext* spooler = Sheet();
    ASSERT_NE(spooler, nullptr);
    for (uint16_t id : kIniSecretItems) EXPECT_EQ(Text(spooler, id), u"") << id;
    EXPECT_TRUE(StgSaveItems(printer_, spooler, VALUE_SECTION_WORK, 0));
    ASSERT_TRUE(ImpersonatePrinterClient(token));
    EXPECT_EQ(StoredTexts(), sealed);
    EXPECT_EQ(Loaded(), Expected(true));
}

// ---------------------------------------------------------------- imports

TEST_F(StgSecrets, NoImportTakesASecretFromAFile) {
    DriverContext* ctx = Started(0);
    ASSERT_NE(ctx, nullptr);
    // A file of every class's section, each holding a valid header and every
    // secret item under its name.
    const std::string language = Narrow(StgGetLanguageSectionName(ctx));
    std::string header = "RstVersion=322\r\nRstMachine=96\r\nRstLanguage=" +
                         std::to_string(Value(ctx, ITEM_qdmLanguageID)) + "\r\nRstOSKind=2\r\n";
    std::string planted;
    for (const SecretValue& s : kSecrets) planted += Narrow(OptGetItemName(ctx, s.id)) + "=Planted1\r\n";
    std::string file;
    for (const std::string& section :
         {std::string("P1"), Narrow(OptGetDriverName(ctx)), language, std::string("QUMARsdSection"),
          std::string("QUMAPrnSection")})
        file += "[" + section + "]\r\n" + header + planted;
    WriteHostFile("C/_quma/planted.rsr", file);
    WriteHostFile("C/_quma/QM00T171.ini", "[P1]\r\n" + planted);

    const DWORD imports[] = {
        0,
        RST_IMPORT,
        RST_SILENT,
        RST_CLASS_PRESET,
        RST_CLASS_PRESET | RST_PROBE,
        RST_CLASS_QUALITY,
        RST_CLASS_DEVICE,
        RST_CLASS_MODEL_TEXT,
        RST_FIXED_SECTION,
        RST_CLASS_WORK,
        RST_LANGUAGE_LEVEL,
        RST_LANGUAGE_LEVEL | RST_CLASS_PRESET,
    };
    for (size_t i = 0; i < std::size(imports); ++i) {
        SCOPED_TRACE(i);
        SetAllSecrets(ctx);
        StgImportRestoreFile(printer_, u"C:\\_quma\\planted.rsr", imports[i], ctx);
        for (const SecretValue& s : kSecrets) EXPECT_EQ(Text(ctx, s.id), s.text) << s.id;
    }
    SetAllSecrets(ctx);
    StgTransferModelItems(u"C:\\_quma\\planted.rsr", RST_IMPORT | RST_CLASS_MODEL_TEXT, ctx);
    for (const SecretValue& s : kSecrets) StgTransferItemRange(u"C:\\_quma\\planted.rsr", RST_IMPORT, ctx, u"P1", s.id, s.id);
    EXPECT_TRUE(StgLoadFlagsIni(ctx));
    for (const SecretValue& s : kSecrets) EXPECT_EQ(Text(ctx, s.id), s.text) << s.id;
    // The plain INI functions refuse a secret item whatever its key.
    ItemRecord item = *OptFindItem(ctx, ITEM_qdmJOBPassword);
    item.key = u"qdmJOBPassword";
    item.iniSection = u"P1";
    EXPECT_FALSE(StgReadItemIni(ctx, &item, u"C:\\_quma\\planted.rsr", nullptr, nullptr));
    EXPECT_FALSE(StgWriteItemIni(printer_, ctx, &item, u"C:\\_quma\\out.ini", nullptr, nullptr, 0));
    EXPECT_FALSE(HostExists("C/_quma/out.ini"));
}

// ---------------------------------------------------------------- sealed forms

TEST_F(StgSecrets, ClearValuesAreTakenOnceAndSealedDamagedOnesReadAsAbsent) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    // An older install's clear "DllUserCode" (9 bytes) and clear INI code.
    const char clear[9] = "Old10273";
    Write(u"DllUserCode", REG_BINARY, clear, sizeof clear);
    WriteHostFile("C/_quma/QM00T170.ini", "[P1]\r\nUserCode=1\r\nUserCodeString=OldIni1\r\n");
    ItemRecord* dll = OptFindItem(ctx, ITEM_qdmDllLogCode);
    ASSERT_TRUE(StgReadItemPrinterData(printer_, ctx, dll, 0, nullptr));
    EXPECT_EQ(Text(ctx, ITEM_qdmDllLogCode), u"Old10273");
    const Stored sealed = Read(u"DllUserCode");
    ASSERT_GT(sealed.bytes.size(), sizeof clear);
    EXPECT_TRUE(std::equal(std::begin(SECRET_VALUE_TAG), std::end(SECRET_VALUE_TAG), sealed.bytes.begin()));
    ASSERT_TRUE(StgLoadUserCodeIni(ctx));
    EXPECT_EQ(Text(ctx, ITEM_qdmLogCode), u"OldIni1");
    const std::u16string stored = Ini(u"P1", u"UserCodeString", kCommonUserCodeIni);
    EXPECT_EQ(stored.rfind(SECRET_TEXT_PREFIX, 0), 0u) << SampleNarrow(stored.c_str());
    EXPECT_EQ(ReadHostFile("C/_quma/QM00T170.ini").find("OldIni1"), std::string::npos);

    // Damaged: one character of the sealed text, one byte of the sealed
    // value, a cut value; each reads as absent and is left as it is.
    std::u16string damaged = stored;
    damaged[stored.size() / 2] = damaged[stored.size() / 2] == u'A' ? u'B' : u'A';
    WritePrivateProfileStringW(u"P1", u"UserCodeString", damaged.c_str(), kCommonUserCodeIni);
    WCHAR text[32] = u"x";
    EXPECT_FALSE(StgReadSecretIni(u"P1", u"UserCodeString", text, 32, STG_SECRET_MACHINE, kCommonUserCodeIni));
    EXPECT_EQ(std::u16string(text), u"");
    EXPECT_EQ(Ini(u"P1", u"UserCodeString", kCommonUserCodeIni), damaged);
    for (const char* bad : {"qsec1:", "qsec1:AAAA", "qsec1:@@@@", "qsec1:QUFB="}) {
        SCOPED_TRACE(bad);
        WritePrivateProfileStringA("P1", "UserCodeString", bad, "C:\\_quma\\QM00T170.ini");
        EXPECT_FALSE(StgReadSecretIni(u"P1", u"UserCodeString", text, 32, STG_SECRET_MACHINE, kCommonUserCodeIni));
    }
    std::vector<uint8_t> bytes = sealed.bytes;
    bytes[bytes.size() - 3] ^= 0x40;
    Write(u"DllUserCode", REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
    SetText(ctx, ITEM_qdmDllLogCode, u"keep");
    EXPECT_FALSE(StgReadItemPrinterData(printer_, ctx, dll, 0, nullptr));
    EXPECT_EQ(Text(ctx, ITEM_qdmDllLogCode), u"keep");
    Write(u"DllUserCode", REG_BINARY, sealed.bytes.data(), static_cast<DWORD>(sealed.bytes.size() - 1));
    EXPECT_FALSE(StgReadItemPrinterData(printer_, ctx, dll, 0, nullptr));
    EXPECT_EQ(Read(u"DllUserCode").bytes.size(), sealed.bytes.size() - 1);

    // The width check applies to the opened bytes: a sealed value of another
    // size is refused; a clear value of another size too.
    const char ten[10] = "123456789";
    ASSERT_TRUE(StgWriteSecretPrinterData(printer_, u"DllUserCode", ten, sizeof ten));
    EXPECT_FALSE(StgReadItemPrinterData(printer_, ctx, dll, 0, nullptr));
    Write(u"DllUserCode", REG_BINARY, ten, sizeof ten);
    EXPECT_FALSE(StgReadItemPrinterData(printer_, ctx, dll, 0, nullptr));
    EXPECT_EQ(Text(ctx, ITEM_qdmDllLogCode), u"keep");

    // An opened INI text longer than the reader's buffer is cut as a clear
    // one would be.
    ASSERT_TRUE(StgWriteSecretIni(u"S", u"K", u"0123456789", STG_SECRET_MACHINE, kCommonUserCodeIni));
    WCHAR shortText[5] = {};
    EXPECT_TRUE(StgReadSecretIni(u"S", u"K", shortText, 5, STG_SECRET_MACHINE, kCommonUserCodeIni));
    EXPECT_EQ(std::u16string(shortText), u"0123");
}

TEST_F(StgSecrets, ServerCopyNeverTakesASecret) {
    struct Case {
        const WCHAR* name;
        BOOL secret;
    } const cases[] = {
        {u"UserCode", TRUE},       {u"usercodestring", TRUE}, {u"MRUUserCode", TRUE},
        {u"DllUserCode", TRUE},    {u"qdmDllLogCode", TRUE},  {u"qdmJOBPassword", TRUE},
        {u"wdmAuthenticationNetworkKey", TRUE},               {u"qdmLogCode", TRUE},
        {u"UserCodeUse", FALSE},   {u"ServerUse", FALSE},     {u"Tray1", FALSE},
        {u"", FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SampleNarrow(c.name));
        EXPECT_EQ(StgIsSecretValueName(c.name), c.secret);
    }
    EXPECT_FALSE(StgIsSecretValueName(nullptr));
    for (uint16_t id : {0, 202, 204, 1112, 10002})
        EXPECT_TRUE(id == 0 ? !StgRstFilterNoSecrets(id) : StgRstFilterNoSecrets(id)) << id;
    for (const SecretValue& s : kSecrets) EXPECT_FALSE(StgRstFilterNoSecrets(s.id)) << s.id;
}

// ---------------------------------------------------------------- lock defaults

TEST_F(StgSecrets, LockDefaultsCarryNoSecret) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    SetAllSecrets(ctx);
    OptSetItemValue(ctx, ITEM_dmOrientation, 2);
    // An older install's block with the secrets in it: read without them and
    // written back without them.
    Write(u"LockDefaultData", REG_BINARY, ctx->values, VALUE_BLOCK_SIZE);
    ASSERT_TRUE(StgReadLockDefaultData(printer_, ctx));
    EXPECT_EQ(OptGetLockDefaultItemValue(ctx, ITEM_dmOrientation, nullptr), 2);
    EXPECT_FALSE(StgClearSecretItems(ctx, ctx->work->lockDefaults));
    EXPECT_TRUE(Leaks().empty());
    // A copy that holds them is written without them; the copy keeps them.
    std::memcpy(ctx->work->lockDefaults, ctx->values, VALUE_BLOCK_SIZE);
    ASSERT_TRUE(StgWriteLockDefaultData(printer_, ctx));
    EXPECT_TRUE(Leaks().empty());
    EXPECT_TRUE(StgClearSecretItems(ctx, ctx->work->lockDefaults));
}
