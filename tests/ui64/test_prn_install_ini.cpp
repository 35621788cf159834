// The installation INI: presence tests, the user code, identity and
// authentication keys, the folders, and the hand-over of the install-time
// identity at the next context creation.

#include <algorithm>
#include <string>
#include <vector>

#include "plat_debug_test.h"
#include "plat_test.h"
#include "ui_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// The same file that Section writes under its host path. The tests hand this Windows path to the
// driver's functions and read the keys back through it.
const WCHAR kInstallIni[] = u"C:\\Windows\\System32\\QUMA.ini";

// Tests here write the printer's section, call the driver and then look at what is left: keys
// still in the INI, values in printer data or the registry, item texts in the context and the
// job-control log. A missing value reads as "<absent>", which keeps it apart from one that is
// present and empty.
class PrnInstallIni : public UiPrinterTest {
protected:
    // The printer P1's section of the installation INI holds these lines.
    void Section(const std::string& lines) const {
        // The file starts anew with this section, so markers from an earlier step are gone as
        // well. The "DrvInstSet" check after Section("") counts on that.
        WriteHostFile("C/Windows/System32/QUMA.ini", "[P1]\r\n" + lines);
    }
    std::string Key(const WCHAR* key) const { return Narrow(Ini(u"P1", key, kInstallIni)); }
    static std::string TextOf(const DriverContext* ctx, uint16_t id) { return Narrow(Text(ctx, id)); }
    static std::string Registry(const WCHAR* name) {
        WCHAR value[MAX_PATH + 1] = {};
        DWORD type = 0;
        // The size passed leaves out the last element, which stays zero from the initialisation,
        // so the text is terminated even if the stored value is not.
        if (!StgReadHklmValue(DRIVER_REGISTRY_KEY, name, value, sizeof value - sizeof(WCHAR), nullptr, &type))
            return "<absent>";
        return Narrow(value);
    }
    std::string DataText(const WCHAR* name) const {
        Stored s = Read(name);
        if (s.rc != ERROR_SUCCESS) return "<absent>";
        // The byte count includes the terminator, which is dropped here: "C:\spool" is stored as
        // 18 bytes, 18 / 2 - 1 = 8 characters. The value must therefore have been stored with its
        // terminator.
        return Narrow(std::u16string(reinterpret_cast<const char16_t*>(s.bytes.data()), s.bytes.size() / 2 - 1));
    }
    // Lines of the job-control log that set fields.
    Lines Sets() const {
        Lines out;
        for (const std::string& line : JobLog())
            if (line.rfind("set ", 0) == 0) out.push_back(line.substr(0, line.find(' ', 4)));
        return out;
    }
};

// Three questions about one section have to agree: the empty test on the file, the key test by
// printer name and the section test by printer handle. A key set to "*" counts as not given. An
// empty value does count for SetUserCode, but not for DefaultRst or SetUserID.
TEST_F(PrnInstallIni, WhatCountsAsInstallationKeys) {
    const struct {
        const char* lines;
        bool empty;
    } cases[] = {
        {"", true},
        {"SpoolDirectory=C:\\spool\r\nSpoolDirectoryAll=ON\r\n", true},  // the spool keys do not count
        {"SetUserCode=*\r\nSetAuthenticationMode=*\r\nDefaultRst=\r\nSetUserID=\r\n", true},
        {"SetUserCode=\r\n", false},  // present and empty clears: a key
        {"SetOwnerID=me\r\n", false},
        {"DefaultRst=a.rst\r\n", false},
        {"SetAuthenticationNetworkKey=k\r\n", false},
        {"QUMADirectoryClient=\\\\srv\\x\r\n", false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Section(cases[i].lines);
        EXPECT_EQ(PrnInstallIniIsEmpty(kInstallIni, u"P1") != 0, cases[i].empty);
        EXPECT_EQ(PrnInstallIniHasKeys(u"P1") != 0, !cases[i].empty);
        EXPECT_EQ(PrnInstallIniHasSection(printer_) != 0, !cases[i].empty);
    }
    // A null section name is not reported as empty, although a section without keys is.
    EXPECT_FALSE(PrnInstallIniIsEmpty(kInstallIni, nullptr));
    // With the file itself gone, both presence tests answer as they do for a section without keys.
    ASSERT_TRUE(DeleteFileW(kInstallIni));
    EXPECT_FALSE(PrnInstallIniHasKeys(u"P1"));
    EXPECT_FALSE(PrnInstallIniHasSection(printer_));
}

// Each row starts from a new context and a new section, so a code applied by one row cannot show
// up in the next.
TEST_F(PrnInstallIni, UserCodeValuesAreAppliedOrRefusedAndAlwaysConsumed) {
    InstallJobControl();
    const struct {
        const char* line;
        bool changed;
        const char* code;
        int printLog;
        const char* sets;  // fields sent to the job-control component
    } cases[] = {
        {"SetUserCode=1234\r\n", true, "1234", 1, "set 1"},
        {"SetUserCode=12a4\r\n", false, "", 0, ""},
        {"SetUserCode=\r\n", true, "", 0, "set 1"},
        {"SetUserCode=*\r\n", false, "", 0, ""},
        {"", false, "", 0, ""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        DriverContext* ctx = Context(1);
        ASSERT_NE(ctx, nullptr);
        // Restarts the job-control log once the context exists, so Sets() below sees what the
        // apply call sent and not what creating the context sent.
        Configure("");
        Section(cases[i].line);
        // Neither TRUE nor FALSE. As 2 counts as changed below, the refused rows fail unless the
        // call itself writes FALSE.
        BOOL changed = 2;
        ASSERT_TRUE(PrnApplyInstallUserCode(kInstallIni, u"P1", &changed, ctx));
        // An empty value and "*" both end with an empty code and print log 0. They differ in this
        // answer, in the work flag and in the field sent to the component.
        EXPECT_EQ(changed != 0, cases[i].changed);
        EXPECT_EQ(ctx->work->installUserCodeSet, cases[i].changed ? 1u : 0u);
        EXPECT_EQ(TextOf(ctx, ITEM_qdmUserCode), cases[i].code);
        EXPECT_EQ(PrnGetEnvItem(ctx, ITEM_qdmPrintLog), cases[i].printLog);
        const Lines sets = Sets();
        EXPECT_EQ(sets.empty() ? std::string() : sets[0], cases[i].sets);
        // The key is gone whatever became of its value, including the refused "12a4" and the
        // ignored "*".
        EXPECT_EQ(Key(u"SetUserCode"), "<absent>");
    }
    // The empty value also resets the user-code INI's state.
    EXPECT_EQ(Narrow(Ini(u"P1", u"UserCode", u"C:\\_quma\\QM00T170.ini")), "0");
}

// One context goes through three rounds: a mix of good and bad values, then empty values that
// clear, then an empty section. The flags checked in the second round thus belong to a context
// that already went through the first.
TEST_F(PrnInstallIni, IdentityAndAuthenticationKeys) {
    InstallJobControl();
    Configure("");
    DriverContext* ctx = Context(1);
    ASSERT_NE(ctx, nullptr);
    Section("SetUserID=ABCDEFGHI\r\n"          // nine letters: refused
            "SetOwnerID=Jo Smith-Mueller\r\n"  // 16 bytes, any characters
            "SetAuthenticationNetworkKey=Key42\r\n"
            "SetAuthenticationSecureMode=2\r\n"  // not 0 or 1: ignored
            "SetAuthenticationMode=0\r\n"
            "SetAuthenticationUserName=alice\r\n");
    // The answer is TRUE although the user ID is refused and the secure mode ignored; one bad
    // value does not hold up the keys after it.
    EXPECT_TRUE(PrnApplyInstallUserSettings(kInstallIni, u"P1", ctx));
    EXPECT_EQ(TextOf(ctx, ITEM_qdmUserID), "");
    EXPECT_EQ(TextOf(ctx, ITEM_qdmOwnerName), "Jo Smith-Mueller");
    EXPECT_EQ(TextOf(ctx, ITEM_wdmAuthenticationNetworkKey), "Key42");
    EXPECT_EQ(TextOf(ctx, ITEM_wdmAuthenticationUserName), "alice");
    // The network key switched both modes on and took their keys with it.
    EXPECT_EQ(OptGetItemUiValueById(ctx, ITEM_qdmPrnFuncAuthenticationMode, nullptr), 1);
    // Neither mode comes from its own key: SetAuthenticationSecureMode=2 is out of range, and
    // SetAuthenticationMode=0 loses against the network key.
    EXPECT_EQ(OptGetItemUiValueById(ctx, ITEM_qdmPrnFuncAuthenticationSecureMode, nullptr), 1);
    EXPECT_EQ(ctx->work->installAuthFlags, 0x17);
    for (const WCHAR* key : {u"SetUserID", u"SetOwnerID", u"SetAuthenticationNetworkKey",
                             u"SetAuthenticationSecureMode", u"SetAuthenticationMode", u"SetAuthenticationUserName"}) {
        SCOPED_TRACE(Narrow(key));
        // Refused, ignored and overruled keys are consumed just like the applied ones.
        EXPECT_EQ(Key(key), "<absent>");
    }
    // Marks the identity as waiting for the hand-over; the hand-over test below sees it turn to
    // "0".
    EXPECT_EQ(Key(u"DrvInstSet"), "1");
    // Compares the whole list, so an extra field or another order fails too.
    EXPECT_EQ(Sets(), (Lines{"set 2", "set 9", "set 11"}));
    // Kept for the hand-over, but never in clear.
    EXPECT_EQ(Read(u"wdmAuthenticationNetworkKey").rc, static_cast<DWORD>(ERROR_SUCCESS));
    // Walks through all values of the printer, not just the one named after the item, so a copy of
    // the key under another name would be found as well.
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        BYTE data[16384];
        DWORD cbName = 0, type = 0, cbData = 0;
        if (EnumPrinterDataW(printer_, i, name, sizeof name, &cbName, &type, data, sizeof data, &cbData) !=
            ERROR_SUCCESS)
            break;
        // Built with an explicit length because UTF-16 data is full of zero bytes, at which a
        // plain C string would end.
        const std::string bytes(reinterpret_cast<char*>(data), cbData);
        // The pattern is "Key42" in UTF-16, low byte first. "\0004" is a zero byte followed by the
        // digit 4, and "\062" is the digit 2, written in octal so that it does not join the zero
        // before it. The literal holds nine bytes, and its own terminator serves as the tenth.
        EXPECT_EQ(bytes.find(std::string("K\0e\0y\0004\0\062", 10)), std::string::npos) << Narrow(name);
    }

    // An empty network key and user name clear them: the key goes alone, the
    // user name is forgotten through its notice.
    Configure("");
    Section("SetAuthenticationNetworkKey=\r\nSetAuthenticationUserName=\r\nSetAuthenticationSecureMode=1\r\n");
    EXPECT_TRUE(PrnApplyInstallUserSettings(kInstallIni, u"P1", ctx));
    // 0x3F holds the bits of 0x17 from the first round and adds 0x28.
    EXPECT_EQ(ctx->work->installAuthFlags, 0x3F);
    EXPECT_EQ(TextOf(ctx, ITEM_wdmAuthenticationNetworkKey), "");
    const Lines log = JobLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "notify 9"), log.end());
    EXPECT_EQ(Sets(), (Lines{"set 11"}));

    // Nothing present: nothing applied, no marker.
    Section("");
    EXPECT_FALSE(PrnApplyInstallUserSettings(kInstallIni, u"P1", ctx));
    EXPECT_EQ(Key(u"DrvInstSet"), "<absent>");
}

TEST_F(PrnInstallIni, SpoolAndDataFolders) {
    // Both folders must exist before the keys are applied, since a folder that is not found is
    // ignored.
    ASSERT_TRUE(CreateDirectoryW(u"C:\\spool", nullptr));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Windows\\data", nullptr));
    DriverContext* ctx = Context(1);
    ASSERT_NE(ctx, nullptr);

    Section("SpoolDirectory=%systemdrive%\\spool\r\n");
    ASSERT_TRUE(PrnApplyInstallSpoolDirectory(kInstallIni, u"P1", ctx));
    // The variable is expanded before the value is stored. Without SpoolDirectoryAll the folder
    // goes to this printer's data and the registry stays untouched.
    EXPECT_EQ(DataText(u"SpoolDirectory"), "C:\\spool");
    EXPECT_EQ(Registry(u"SpoolDirectory"), "<absent>");
    EXPECT_EQ(Key(u"SpoolDirectory"), "<absent>");

    Section("SpoolDirectory=%SYSTEMDRIVE%\\spool\r\nSpoolDirectoryAll=ON\r\n");
    ASSERT_TRUE(PrnApplyInstallSpoolDirectory(kInstallIni, u"P1", ctx));
    EXPECT_EQ(Registry(u"SpoolDirectory"), "C:\\spool");
    EXPECT_EQ(Key(u"SpoolDirectoryAll"), "<absent>");
    // A folder that does not exist is ignored, its key consumed.
    Section("SpoolDirectory=C:\\nowhere\r\nSpoolDirectoryAll=ON\r\n");
    // The call still succeeds for a missing folder, and the registry keeps the value of the step
    // before.
    ASSERT_TRUE(PrnApplyInstallSpoolDirectory(kInstallIni, u"P1", ctx));
    EXPECT_EQ(Registry(u"SpoolDirectory"), "C:\\spool");
    EXPECT_EQ(Key(u"SpoolDirectory"), "<absent>");

    Section("QUMADirectory=%SYSTEMROOT%\\data\r\nQUMADirectoryClient=\\\\srv\\share\r\n");
    ASSERT_TRUE(PrnApplyInstallIniDataDirectory(printer_, u"P1"));
    // The driver's own subfolder is appended to the folder given, whereas the client folder below
    // is stored exactly as written, and in printer data.
    EXPECT_EQ(Registry(u"_QUMADirectory"), "C:\\Windows\\data\\_quma");
    EXPECT_EQ(DataText(u"_QUMADirectoryClient"), "\\\\srv\\share");
    EXPECT_EQ(Key(u"QUMADirectory"), "<absent>");
    EXPECT_EQ(Key(u"QUMADirectoryClient"), "<absent>");
    Section("QUMADirectory=\r\n");
    ASSERT_TRUE(PrnApplyInstallIniDataDirectory(printer_, u"P1"));
    // An empty value is stored as an empty text: no subfolder is appended, and the value is not
    // removed.
    EXPECT_EQ(Registry(u"_QUMADirectory"), "");
}

// Follows the identity from the INI to the component: applying the keys stores it and sets
// "DrvInstSet" to 1, and the next kind-0 context sends it, deletes the secret and sets the marker
// to 0.
TEST_F(PrnInstallIni, FirstUseApplicationAndTheHandOver) {
    InstallJobControl();
    Configure("");
    // A kind-1 context, made before the INI exists, so creating it has nothing to hand over.
    DriverContext* ctx = Context(1);
    ASSERT_NE(ctx, nullptr);
    // No installation INI: nothing to apply.
    EXPECT_FALSE(PrnApplyInstallIni(ctx));

    // Keys without a default restore file: marked batch-installed (answer 0).
    Section("SetUserID=Bob7\r\nSetAuthenticationNetworkKey=Net9\r\n");
    // FALSE here does not mean that nothing happened; the markers and the consumed keys below show
    // that the section was applied.
    EXPECT_FALSE(PrnApplyInstallIni(ctx));
    EXPECT_EQ(Key(u"BatchInstallDone"), "1");
    EXPECT_TRUE(PrnIsBatchInstallDone(printer_));
    // The marker is also kept in the settings INI, next to the one in the installation INI.
    EXPECT_EQ(Narrow(Ini(u"P1", u"BatchInstallDone")), "1");
    EXPECT_EQ(Key(u"DrvInstSet"), "1");
    EXPECT_EQ(Key(u"SetUserID"), "<absent>");
    // Has to be there now, or the later check that the hand-over deleted it would prove nothing.
    ASSERT_EQ(Read(u"wdmAuthenticationNetworkKey").rc, static_cast<DWORD>(ERROR_SUCCESS));

    // The next kind-0 context hands the identity to the component and
    // deletes the secret values from printer data.
    Configure("");
    DriverContext* user = Context(0);
    ASSERT_NE(user, nullptr);
    const Lines sets = Sets();
    // Searched for rather than compared as a list, so other fields sent while the context is
    // created do not matter.
    EXPECT_NE(std::find(sets.begin(), sets.end(), "set 4"), sets.end());
    EXPECT_NE(std::find(sets.begin(), sets.end(), "set 11"), sets.end());
    EXPECT_EQ(Key(u"DrvInstSet"), "0");
    EXPECT_EQ(Read(u"wdmAuthenticationNetworkKey").rc, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Read(u"qdmUserID").rc, static_cast<DWORD>(ERROR_SUCCESS));  // not a secret
    // Once only.
    Configure("");
    // With the marker at 0, a further kind-0 context sends no fields, although qdmUserID is still
    // in printer data.
    ASSERT_NE(Context(0), nullptr);
    EXPECT_TRUE(Sets().empty());
}

// The hand-over sends the identity first and cleans up afterwards. If the clean-up is refused, the
// marker stays at 1, so something within the process has to keep later contexts from sending it
// all again.
TEST_F(PrnInstallIni, AHandOverThatCannotFinishIsDoneOncePerProcess) {
    InstallJobControl();
    Configure("");
    DriverContext* ctx = Context(1);
    ASSERT_NE(ctx, nullptr);
    Section("SetUserID=Bob7\r\nSetAuthenticationNetworkKey=Net9\r\n");
    EXPECT_FALSE(PrnApplyInstallIni(ctx));
    ASSERT_EQ(Key(u"DrvInstSet"), "1");

    // A plain user's process: its printer handle may not delete printer data.
    ASSERT_TRUE(PlatSetProfileValue("Administrator", "0"));
    // Opened after the profile change so that it stands for the plain user; printer_ is still used
    // to look at the stored data.
    HANDLE user = Open(u"P1");
    ASSERT_NE(user, nullptr);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Configure("");
        DriverContext* c = OptCreateContextEx(user, user, nullptr, 0, 0, 0, nullptr);
        ASSERT_NE(c, nullptr);
        OptReleaseContext(c, 5);  // never parked: each round creates anew
        const Lines sets = Sets();
        if (round == 0) {
            EXPECT_NE(std::find(sets.begin(), sets.end(), "set 4"), sets.end());
        } else {
            EXPECT_TRUE(sets.empty());  // nothing sent again
        }
        EXPECT_EQ(Key(u"DrvInstSet"), "1");  // still due for a process that may finish it
        // The secret outlives all three rounds, because this user's handle cannot delete it.
        EXPECT_EQ(Read(u"wdmAuthenticationNetworkKey").rc, static_cast<DWORD>(ERROR_SUCCESS));
    }
    char trace[1024] = {};
    PlatGetDebugOutput(trace, sizeof trace);
    const std::string text = trace;
    EXPECT_NE(text.find("hand-over of printer \"P1\" could not finish"), std::string::npos) << text;
    // The first and the last match are at the same place, so the message occurs once in three
    // rounds. The check before it rules out that both searches found nothing.
    EXPECT_EQ(text.find("could not finish"), text.rfind("could not finish"));  // one trace
}

}  // namespace
