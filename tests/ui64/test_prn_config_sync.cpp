// Configuration synchronisation with a print server, against the
// configuration-sync module double (NWBIDISS.dll of the system directory)
// playing a scripted server: both stages end to end, the server kinds, the
// failures of single steps, the server's device mode by size and the names
// a server may not hand over.

#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "plat_test.h"
#include "prn_config_sync.h"
#include "settings/stg_bidi_flags.h"
#include "settings/stg_restore.h"
#include "settings/stg_user_lists.h"
#include "ui_fixture.h"
#include "winreg.h"

namespace {

const char kModuleHostPath[] = "C/Windows/System32/NWBIDISS.dll";
const WCHAR kUserIni[] = u"C:\\Users\\User\\_quma\\QM52T417.ini";
const WCHAR kCopyIni[] = u"C:\\_quma\\P1\\QM52T417.ini";

// The server's settings INI: two presets, one quality set, a user size and
// a stamp.
const char kServerSettings[] =
    "[SRV-P1]\r\nCount=2\r\nPresetList0=D:\\srv\\_quma\\pa.rsd\r\nPresetList0Name=Draft\r\n"
    "PresetList0Comment=fast\r\nPresetList1=D:\\srv\\_quma\\pb.rsd\r\nPresetList1Name=Best\r\n"
    "QualityCount=1\r\nQualityList0=D:\\srv\\_quma\\qa.rsq\r\nQualityList0Name=Photo\r\n"
    "[us]\r\nFreeSizeCount=1\r\nStampCount=1\r\n"
    "[FreeSize0us]\r\nwdmFreeSizeName=Card\r\nwdmFreeSizeWidth=1000\r\n"
    "[Stamp0us]\r\nqdmWmKind=1\r\n";

class PrnConfigSync : public UiPrinterTest {
protected:
    void SetUp() override {
        UiPrinterTest::SetUp();
        InstallConfigSyncOnTerminalServer();
        WriteHostFile("C/srv/QM00T171.ini", "[SRV-P1]\r\nBidiFlag=1\r\nBidiFunc=3\r\n");
        WriteHostFile("C/srv/QM52T417.ini", kServerSettings);
        WriteHostFile("C/srv/pa.rsd", "[SRV-P1]\r\n");
        WriteHostFile("C/srv/pb.rsd", "[SRV-P1]\r\n");
        WriteHostFile("C/srv/qa.rsq", "[SRV-P1]\r\n");
        Server("");
    }
    // The server's script: [Files] for the files above plus extra sections.
    void Server(const std::string& extra) const {
        WriteHostFile("C/NWBIDISS.ini",
                      "[Log]\r\nPath=C:\\Windows\\Temp\\sync.log\r\n"
                      "[Files]\r\nQM00T171.ini=C:\\srv\\QM00T171.ini\r\nQM52T417.ini=C:\\srv\\QM52T417.ini\r\n"
                      "pa.rsd=C:\\srv\\pa.rsd\r\npb.rsd=C:\\srv\\pb.rsd\r\nqa.rsq=C:\\srv\\qa.rsq\r\n" +
                          extra);
        WriteHostFile("C/Windows/Temp/sync.log", "");
    }
    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        std::istringstream in(ReadHostFile("C/Windows/Temp/sync.log"));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line.substr(0, line.find(' ')));
        }
        return lines;
    }
    // A context of the user whose own settings INI carries the printer's
    // installation stamp, so that it counts as current.
    DriverContext* CurrentUserContext() {
        const WCHAR* stamp = u"20260101000000";
        WritePrivateProfileStringW(u"P1", u"DrvInstTime", stamp, kSampleSettingsIni);
        WritePrivateProfileStringW(u"P1", u"DrvFirstInstTime", stamp, kSampleSettingsIni);
        WritePrivateProfileStringW(u"P1", u"DrvInstTime", stamp, kUserIni);
        return Context(0);
    }
    DWORD Dword(const WCHAR* name) const {
        Stored s = Read(name);
        DWORD v = 0xFFFFFFFF;
        if (s.rc == ERROR_SUCCESS && s.bytes.size() == 4) memcpy(&v, s.bytes.data(), 4);
        return v;
    }
    // The first stage as the printer's initialisation runs it.
    // The server's flags INI carries the header this driver writes.
    void ServerFlagsHeader() {
        DriverContext* ctx = Context(0);
        ASSERT_NE(ctx, nullptr);
        ASSERT_TRUE(StgWriteRestoreHeader(u"C:\\srv\\QM00T171.ini", nullptr, ctx, u"SRV-P1", nullptr, FALSE));
    }
    BOOL FirstStage() {
        PrnSetupScope setup;
        DriverContext* ctx = Context(3);
        return ctx != nullptr && PrnRunFullConfigSyncOnce(ctx);
    }
};

TEST_F(PrnConfigSync, TwoStagesCopyTheServersSettings) {
    ServerFlagsHeader();
    ASSERT_TRUE(FirstStage());
    const std::vector<std::string> order = {"servertype", "clear",  "connect", "ostype",  "getsize",
                                            "getfile",    "getsize", "getfile", "getsize", "getfile",
                                            "getsize",    "getfile", "getsize", "getfile"};
    std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), order.size() + 2);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + order.size()), order);
    EXPECT_EQ(log[log.size() - 2], "disconnect");
    EXPECT_EQ(log.back(), "setdevmode");
    // The copies lie in the configured settings directory, named there.
    const std::string text = ReadHostFile("C/Windows/Temp/sync.log");
    EXPECT_NE(text.find("getfile %SystemDrive%\\_quma\\pa.rsd > C:\\_quma\\P1\\pa.rsd"), std::string::npos);
    EXPECT_NE(text.find("DrvConvertDevMode 0 0"), std::string::npos);
    // The library the server converts with: one separator after the driver directory.
    const size_t set = text.find("setdevmode ");
    ASSERT_NE(set, std::string::npos);
    const std::string setLine = text.substr(set, text.find('\n', set) - set);
    EXPECT_NE(setLine.find("\\spool\\drivers\\x64\\3\\"), std::string::npos) << setLine;
    EXPECT_EQ(setLine.find("\\\\"), std::string::npos) << setLine;
    EXPECT_EQ(ReadHostFile("C/_quma/P1/qa.rsq"), "[SRV-P1]\r\n");
    EXPECT_EQ(Dword(u"TivlenConnection"), 1u);
    EXPECT_EQ(Dword(u"TivlenIni"), 1u);
    EXPECT_EQ(Dword(u"PresetRefresh"), 1u);
    EXPECT_EQ(Ini(u"tivlen", u"TivlenFlg", kCopyIni), u"1");
    // Synchronised once: a second initialisation asks nothing.
    Server("");
    EXPECT_TRUE(FirstStage());
    EXPECT_TRUE(Log().empty());

    // The user's own settings INI is current.
    DriverContext* user = CurrentUserContext();
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(std::u16string(OptGetSettingsIniPath(user)), std::u16string(kUserIni));
    // The lists wait while the copy's mark is not 1, and for a context of
    // the common settings INI.
    WritePrivateProfileStringW(u"tivlen", u"TivlenFlg", u"3", kCopyIni);
    EXPECT_FALSE(PrnApplyPendingServerLists(user));
    WritePrivateProfileStringW(u"tivlen", u"TivlenFlg", u"1", kCopyIni);
    {
        PrnSetupScope setup;
        DriverContext* common = Context(3);
        ASSERT_NE(common, nullptr);
        EXPECT_FALSE(PrnApplyPendingServerLists(common));
        EXPECT_EQ(Ini(u"P1", u"PresetList1"), u"<absent>");
    }
    EXPECT_EQ(Dword(u"TivlenIni"), 1u);
    // The user's own list holds only what the set-up installed.
    EXPECT_EQ(Ini(u"P1", u"PresetList1", kUserIni), u"<absent>");
    ASSERT_TRUE(PrnApplyPendingServerLists(user));
    EXPECT_EQ(Ini(u"P1", u"Count", kUserIni), u"2");
    EXPECT_EQ(Ini(u"P1", u"PresetList1", kUserIni), u"C:\\_quma\\pb.rsd");
    EXPECT_EQ(Ini(u"P1", u"PresetList0Comment", kUserIni), u"fast");
    EXPECT_EQ(Ini(u"P1", u"QualityList0", kUserIni), u"C:\\_quma\\qa.rsq");
    EXPECT_EQ(Ini(u"P1", u"QualityList0Name", kUserIni), u"Photo");
    EXPECT_EQ(Ini(u"us", u"FreeSizeCount", kUserIni), u"1");
    EXPECT_EQ(Ini(u"FreeSize0us", u"wdmFreeSizeWidth", kUserIni), u"1000");
    EXPECT_EQ(Ini(u"FreeSize0us", u"wdmFreeSizeTray", kUserIni), u"");  // written even when empty
    EXPECT_EQ(Ini(u"Stamp0us", u"qdmWmKind", kUserIni), u"1");
    for (const char* made : {"C/_quma/pa.rsd", "C/_quma/pb.rsd", "C/_quma/qa.rsq"})
        EXPECT_NE(ReadHostFile(made).find("[P1]"), std::string::npos) << made;
    EXPECT_EQ(Ini(u"P1", u"BidiFlag", u"C:\\_quma\\QM00T171.ini"), u"1");
    EXPECT_EQ(Dword(u"TivlenIni"), 2u);
    EXPECT_EQ(Ini(u"tivlen", u"TivlenFlg", kCopyIni), u"2");
    // Applied once.
    EXPECT_FALSE(PrnApplyPendingServerLists(user));
}

// The fetched copy lies in the common folder, which every user may write:
// a plain user raises its counts past their lists before another user's
// sheet applies it. Each count takes no more than its list has (the preset
// slots and the user sizes: the quality list and the stamps are bounded
// the same way, by the same steps).
TEST_F(PrnConfigSync, CountsAPlainUserRaisesInTheFetchedCopyAreBoundedByTheirLists) {
    ServerFlagsHeader();
    ASSERT_TRUE(FirstStage());
    struct Case {
        const char* key;
        const char* entry;  // "%d" entries, null: counted sections
        uint32_t limit;
    };
    const Case cases[] = {
        {"Count", "PresetList%d=D:\\srv\\_quma\\pa.rsd\r\n", PRESET_SLOT_COUNT},
        {"FreeSizeCount", nullptr, FREE_SIZE_COUNT},
    };
    std::string server = "[SRV-P1]\r\n", language = "[us]\r\n", sections;
    for (const Case& c : cases) {
        std::string& at = c.entry != nullptr ? server : language;
        at += std::string(c.key) + "=" + std::to_string(c.limit + 1) + "\r\n";
        for (uint32_t i = 0; i <= c.limit; ++i) {
            char line[96];
            if (c.entry != nullptr) {
                snprintf(line, sizeof line, c.entry, static_cast<int>(i));
                server += line;
            } else {
                snprintf(line, sizeof line, "[FreeSize%uus]\r\nRstVersion=1\r\n", i);
                sections += line;
            }
        }
    }
    WriteHostFile("C/_quma/P1/QM52T417.ini", server + language + sections + "[tivlen]\r\nTivlenFlg=1\r\n");

    DriverContext* user = CurrentUserContext();
    ASSERT_NE(user, nullptr);
    ASSERT_TRUE(PrnApplyPendingServerLists(user));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::u16string section = c.entry != nullptr ? u"P1" : u"us";
        const std::string key(c.key);
        EXPECT_EQ(Narrow(Ini(section.c_str(), std::u16string(key.begin(), key.end()).c_str(), kUserIni)),
                  std::to_string(c.limit));
        std::string beyond;
        if (c.entry != nullptr) {
            beyond = "PresetList" + std::to_string(c.limit);
            EXPECT_EQ(Ini(u"P1", std::u16string(beyond.begin(), beyond.end()).c_str(), kUserIni), u"<absent>");
        } else {
            beyond = "FreeSize" + std::to_string(c.limit) + "us";
            EXPECT_EQ(Ini(std::u16string(beyond.begin(), beyond.end()).c_str(), u"RstVersion", kUserIni), u"<absent>");
        }
    }
}

TEST_F(PrnConfigSync, AFailedStepLeavesThePrinterUnsynchronised) {
    const struct {
        const char* script;
        std::vector<std::string> tail;  // the log's last calls
    } cases[] = {
        {"[Server]\r\nKind=19\r\n", {"servertype", "clear"}},
        {"[Server]\r\nKind=20\r\n", {"servertype"}},
        {"[Result]\r\nSaveInformationClear=1\r\n", {"servertype", "clear"}},
        {"[Result]\r\nConnectEx=5\r\n", {"clear", "connect"}},
        {"[Result]\r\nClientOSType=5\r\n", {"ostype", "disconnect"}},
        {"[Result]\r\nGetDataFile=5\r\n", {"getfile", "disconnect"}},
        {"[Result]\r\nDisConnect=5\r\n", {"pdsize", "disconnect"}},
        {"[Result]\r\nSetDevmode=5\r\n", {"disconnect", "setdevmode"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        Server(c.script);
        EXPECT_FALSE(FirstStage());
        std::vector<std::string> log = Log();
        ASSERT_GE(log.size(), c.tail.size());
        EXPECT_EQ(std::vector<std::string>(log.end() - c.tail.size(), log.end()), c.tail);
        EXPECT_EQ(Dword(u"TivlenConnection"), 0xFFFFFFFFu);
        EXPECT_EQ(Ini(u"tivlen", u"TivlenFlg", kCopyIni), u"<absent>");
    }
}

TEST_F(PrnConfigSync, ServerNamesThatAreNoPlainFileNameAreRefused) {
    const struct {
        const WCHAR* entry;
        const WCHAR* leaf;  // null: refused
    } names[] = {
        {u"x\\pa.rsd", u"pa.rsd"}, {u"D:\\a\\b\\q.rsq", u"q.rsq"}, {u"x\\..", nullptr},  {u"x\\a/b", nullptr},
        {u"x\\C:y", nullptr},      {u"x\\f:ads", nullptr},         {u"pa.rsd", nullptr}, {u"x\\", nullptr},
        {u"x\\.", nullptr},        {u"x\\a\tb", nullptr},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(Narrow(n.entry));
        WCHAR leaf[MAX_PATH];
        EXPECT_EQ(PrnServerListLeaf(n.entry, leaf), n.leaf != nullptr);
        if (n.leaf != nullptr) {
            EXPECT_EQ(std::u16string(leaf), std::u16string(n.leaf));
        }
    }
    // A hostile entry in the server's list stops the fetch: nothing is
    // written beside the copy folder and the printer stays unsynchronised.
    for (const char* hostile : {"x\\..", "x\\a/../../Windows/evil.dll", "x\\C:evil.dll", "x\\f:ads"}) {
        SCOPED_TRACE(hostile);
        WriteHostFile("C/srv/QM52T417.ini", std::string("[SRV-P1]\r\nCount=1\r\nPresetList0=") + hostile + "\r\n");
        Server("");
        EXPECT_FALSE(FirstStage());
        const std::vector<std::string> log = Log();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "disconnect");
        EXPECT_EQ(Dword(u"TivlenConnection"), 0xFFFFFFFFu);
        EXPECT_FALSE(StgFileExists(u"C:\\Windows\\evil.dll"));
    }
}

TEST_F(PrnConfigSync, EmptyFlagsIniAndCopyFolderName) {
    WriteHostFile("C/srv/QM00T171.ini", "");
    ASSERT_TRUE(FirstStage());
    EXPECT_TRUE(StgFileExists(u"C:\\_quma\\P1\\QM00T171.ini"));
    EXPECT_EQ(ReadHostFile("C/_quma/P1/QM00T171.ini"), "");

    WCHAR name[] = u"a\\b/c*d?e\"f<g>h|i:j";
    EXPECT_EQ(std::u16string(PrnStripPathChars(name)), u"abcdefghij");
}

TEST_F(PrnConfigSync, OnlyAKind18ServersDeviceModeOfTheDriversSizeIsTaken) {
    const struct {
        int kind;
        int size;
        bool taken;
    } cases[] = {{18, 1236, true}, {18, 1172, false}, {18, 1240, false}, {17, 1236, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        Server("[Server]\r\nKind=" + std::to_string(c.kind) + "\r\n[Devmode]\r\nSize=" + std::to_string(c.size) +
               "\r\n");
        DriverContext* ctx = Context(0);
        ASSERT_NE(ctx, nullptr);
        std::vector<uint8_t> dm(DEVMODE_FULL_SIZE, 0xCC);
        uint8_t kind = 0;
        EXPECT_EQ(PrnFetchServerDevmodeFromServer(ctx, reinterpret_cast<DEVMODEW*>(dm.data()), &kind) != 0, c.taken);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(dm[300], c.taken ? 0x5A : 0xCC);
        if (c.kind == 18) {
            EXPECT_EQ(Log().back(), "disconnect");
        }
    }
}

TEST_F(PrnConfigSync, ClearingAndKindQueries) {
    DriverContext* ctx = Context(0);
    ASSERT_NE(ctx, nullptr);
    const struct {
        const char* script;
        bool cleared;
        bool kind17;
    } cases[] = {
        {"", true, true},
        {"[Server]\r\nKind=18\r\n", true, false},
        {"[Server]\r\nKind=19\r\n", false, false},
        {"[Server]\r\nKind=17\r\n[Result]\r\nServerType=3\r\nSaveInformationClear=1\r\n", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        Server(c.script);
        EXPECT_EQ(PrnClearServerSavedInfo(ctx) != 0, c.cleared);
        EXPECT_EQ(PrnIsServerKind17(printer_, u"P1") != 0, c.kind17);
    }
    // Off a terminal server nothing applies and the module is never asked.
    PlatSetProfileValue("SuiteMask", "0");
    StgResetPlatformAnswers();
    Server("");
    EXPECT_FALSE(PrnIsServerKind17(printer_, u"P1"));
    EXPECT_FALSE(PrnRunFullConfigSyncOnce(ctx));
    EXPECT_TRUE(Log().empty());
}

TEST_F(PrnConfigSync, AModuleWithoutEveryExportIsNotUsed) {
    WriteHostFile(kModuleHostPath, BuiltFile("modules/bidi/qumabidi.so"));
    EXPECT_FALSE(FirstStage());
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(Dword(u"TivlenConnection"), 0xFFFFFFFFu);
}

// Every entry under the machine root by its host path relative to the root:
// a file's size and write time, a link's target text, "<dir>" for a folder.
std::map<std::string, std::string> MachineListing() {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    const fs::path root = PlatGetRoot();
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::file_status st = fs::symlink_status(it->path());
        const std::string rel = fs::relative(it->path(), root).generic_string();
        if (fs::is_symlink(st)) {
            out[rel] = "link " + fs::read_symlink(it->path()).string();
        } else if (fs::is_directory(st)) {
            out[rel] = "<dir>";
        } else {
            std::error_code ec;
            const auto size = fs::file_size(it->path(), ec);
            const auto time = fs::last_write_time(it->path(), ec).time_since_epoch().count();
            out[rel] = std::to_string(size) + " " + std::to_string(time);
        }
    }
    return out;
}

// A plain user's folder and a link to it at the common settings folder or
// at the printer's folder below it (or a link to the user's file in place of
// a file the sync fetches), made before the printer's set-up or its first
// sync stage: the step that meets the link fails, and nothing changes in the
// user's folder or anywhere on drive C: outside the system folder and the
// settings folders.
TEST_F(PrnConfigSync, ALinkBelowTheCommonFolderIsNeverWrittenThrough) {
    const struct {
        const char* name;
        const WCHAR* link;
        const char* hostLink;
        bool folderLink;    // a link to the user's folder; otherwise to the user's file
        bool setup;         // the set-up run; otherwise the first sync stage
        bool setupAnswers;  // the set-up's answer
    } cases[] = {
        {"common folder, set-up", u"C:\\_quma", "C/_quma", true, true, false},
        {"common folder, sync", u"C:\\_quma", "C/_quma", true, false, false},
        {"printer folder, set-up", u"C:\\_quma\\P1", "C/_quma/P1", true, true, true},
        {"printer folder, sync", u"C:\\_quma\\P1", "C/_quma/P1", true, false, false},
        {"file in the printer folder, sync", u"C:\\_quma\\P1\\QM00T171.ini", "C/_quma/P1/QM00T171.ini", false, false,
         false},
    };
    ServerFlagsHeader();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The machine as the user left it: the settings folder gone (before
        // the driver's installation), or the folders up to the link made.
        std::filesystem::remove_all(HostPath("C/_quma"));
        const std::string link = c.hostLink;
        for (size_t at = link.find('/', 2); at != std::string::npos; at = link.find('/', at + 1))
            std::filesystem::create_directory(HostPath(link.substr(0, at)));
        std::filesystem::remove_all(HostPath("C/Users/User/Documents/Mine"));
        WriteHostFile("C/Users/User/Documents/Mine/keep.txt", "mine");
        ASSERT_TRUE(CreateSymbolicLinkW(
            c.link, c.folderLink ? u"C:\\Users\\User\\Documents\\Mine" : u"C:\\Users\\User\\Documents\\Mine\\keep.txt",
            (c.folderLink ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE));
        Server("");
        OptPurgeContextCache(1);
        const auto before = MachineListing();

        if (c.setup) {
            std::vector<uint8_t> dm(DEVMODE_FULL_SIZE, 0);
            EXPECT_EQ(PrnRunPrinterSetup(printer_, reinterpret_cast<DEVMODEW*>(dm.data()), PRN_SETUP_INITIALIZE) != 0,
                      c.setupAnswers);
        } else {
            EXPECT_FALSE(FirstStage());
        }
        OptPurgeContextCache(1);

        const auto after = MachineListing();
        std::vector<std::string> changed;
        for (const auto& [path, bytes] : after) {
            auto was = before.find(path);
            if (was == before.end() || was->second != bytes) changed.push_back(path);
        }
        for (const auto& [path, bytes] : before)
            if (after.find(path) == after.end()) changed.push_back(path);
        for (const std::string& path : changed) {
            if (path.rfind("C/", 0) != 0) continue;  // registry, spooler and profile state
            const bool machineFolder = path.rfind("C/Windows/", 0) == 0 || path.rfind("C/_quma/", 0) == 0 ||
                                       path.rfind("C/Users/User/_quma/", 0) == 0;
            EXPECT_TRUE(machineFolder) << "written outside the settings folders: " << path;
            EXPECT_NE(path.rfind(link + "/", 0), 0u) << "written through the link: " << path;
        }
        EXPECT_EQ(ReadHostFile("C/Users/User/Documents/Mine/keep.txt"), "mine");
        std::error_code none;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(HostPath("C/Users/User/Documents/Mine"), none),
                                std::filesystem::directory_iterator()),
                  1);
        // The link is left as the user made it.
        EXPECT_NE(GetFileAttributesW(c.link) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
        std::filesystem::remove(HostPath(link));
    }
}

}  // namespace
