// A plain user against the shared settings folder, which every user may
// write: a link laid at a settings INI's name, a preset entry naming a file
// elsewhere, and counts no list has. The spooler's connection event and the
// sheets' own calls then run as they do for any user; the file the attack
// names keeps its bytes and nothing hangs.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "option/opt_mod_handlers.h"
#include "plat_test.h"
#include "prn_user_lists.h"
#include "settings/stg_user_data.h"
#include "settings/stg_user_lists.h"
#include "ui_fixture.h"

namespace {

constexpr WCHAR kSharedTarget[] = u"C:\\Windows\\k_target.ini";
constexpr char kSharedTargetText[] = "[k]\r\nkeep=1\r\n";

std::string ReadSharedFile(const WCHAR* path) {
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    std::string text;
    char buffer[4096];
    DWORD done = 0;
    while (ReadFile(h, buffer, sizeof buffer, &done, nullptr) && done != 0) text.append(buffer, done);
    CloseHandle(h);
    return text;
}

void WriteSharedFile(const WCHAR* path, const std::string& text) {
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &done, nullptr));
    CloseHandle(h);
}

// The plain user's step: the file goes and a link naming target takes its
// name (a plain user may make links where developer mode allows it).
void LaySharedLink(const WCHAR* at, const WCHAR* target) {
    DeleteFileW(at);
    ASSERT_TRUE(CreateSymbolicLinkW(at, target, SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE));
    ASSERT_NE(GetFileAttributesW(at) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
}

class PrnSharedFolder : public UiPrinterTest {
protected:
    void SetUp() override {
        UiPrinterTest::SetUp();
        WriteSharedFile(kSharedTarget, kSharedTargetText);
    }
    static void PlainUser() { PlatSetProfileValue("Administrator", "0"); }
    std::string HostPath(const char* rel) const { return std::string(PlatGetRoot()) + "/" + rel; }
};

// 1. The settings INI and the user-code INI replaced by a link: the
// spooler's connection event and a user's own writes never reach the
// link's target; the name holds a plain file again.
TEST_F(PrnSharedFolder, ASettingsIniLaidAsALinkIsReplacedNeverWrittenThrough) {
    struct Case {
        const WCHAR* ini;
        int step;  // 0: the connection event as the spooler; 1: the user-code state a sheet writes
    };
    const Case cases[] = {
        {kSampleSettingsIni, 0},
        {u"C:\\_quma\\QM00T170.ini", 1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        PlainUser();
        LaySharedLink(c.ini, kSharedTarget);
        if (c.step == 0) {
            PrnPrinterEvent(const_cast<LPWSTR>(u"P1"), PRINTER_EVENT_ADD_CONNECTION, 0, 0);
        } else {
            DriverContext* ctx = Context();
            ASSERT_NE(ctx, nullptr);
            StgLoadUserCodeIni(ctx);
            PrnWriteUserCodeIniState(u"P1", 0, ctx);
        }
        EXPECT_EQ(ReadSharedFile(kSharedTarget), kSharedTargetText);
        const DWORD attributes = GetFileAttributesW(c.ini);
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            EXPECT_EQ(attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
        }
        WriteSharedFile(kSharedTarget, kSharedTargetText);
    }
}

// The plain user's link laid again at the name each time the driver has
// checked it, the moment between the check and the read or write.
const WCHAR* g_relinked = nullptr;

void RelayLinkAfterCheck(const WCHAR* path) {
    if (g_relinked == nullptr || lstrcmpiW(path, g_relinked) != 0) return;
    DeleteFileW(path);
    CreateSymbolicLinkW(path, kSharedTarget, SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
}

struct RelinkAfterCheck {
    explicit RelinkAfterCheck(const WCHAR* ini) {
        g_relinked = ini;
        StgSetSettingsFileCheckedHook(RelayLinkAfterCheck);
    }
    ~RelinkAfterCheck() {
        StgSetSettingsFileCheckedHook(nullptr);
        g_relinked = nullptr;
    }
};

// 1b. The link laid after the check, before the read or write: no read
// takes the link's target for the settings and no write reaches it; a
// write replaces the link by a plain file holding what was written.
TEST_F(PrnSharedFolder, ALinkLaidAfterTheCheckIsNeitherReadNorWrittenThrough) {
    struct Case {
        const WCHAR* ini;
        int step;  // 0: a key written; 1: a key read; 2: the connection event as the spooler; 3: the user-code state
    };
    const Case cases[] = {
        {kSampleSettingsIni, 0},
        {kSampleSettingsIni, 1},
        {kSampleSettingsIni, 2},
        {u"C:\\_quma\\QM00T170.ini", 3},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        PlainUser();
        DriverContext* ctx = Context();
        ASSERT_NE(ctx, nullptr);
        {
            RelinkAfterCheck relink(c.ini);
            if (c.step == 0) {
                const WCHAR* ini = OptGetSettingsIniPath(ctx);
                ASSERT_NE(GetFileAttributesW(ini) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
                EXPECT_TRUE(StgIniWriteString(u"P1", u"Probe", u"7", ini));
                EXPECT_EQ(GetFileAttributesW(ini) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
                EXPECT_EQ(StgIniReadInt(u"P1", u"Probe", 0, ini), 7u);
            } else if (c.step == 1) {
                WCHAR text[16] = {};
                StgIniReadString(u"k", u"keep", u"absent", text, 16, OptGetSettingsIniPath(ctx));
                EXPECT_EQ(std::u16string(text), u"absent");
                EXPECT_EQ(StgIniReadInt(u"k", u"keep", 5, OptGetSettingsIniPath(ctx)), 5u);
            } else if (c.step == 2) {
                PrnPrinterEvent(const_cast<LPWSTR>(u"P1"), PRINTER_EVENT_ADD_CONNECTION, 0, 0);
            } else {
                StgLoadUserCodeIni(ctx);
                PrnWriteUserCodeIniState(u"P1", 0, ctx);
            }
        }
        EXPECT_EQ(ReadSharedFile(kSharedTarget), kSharedTargetText);
        WriteSharedFile(kSharedTarget, kSharedTargetText);
    }
}

// 1c. Two processes (the spooler and a user's sheet) writing keys of the
// same settings INI at the same moment: each write reads the file, changes
// its line and renames a new copy over the name, so every key either
// writes is in the file afterwards; none is lost to the other's copy.
TEST_F(PrnSharedFolder, WritesOfTwoProcessesAtOnceAreAllKept) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    const WCHAR* ini = OptGetSettingsIniPath(ctx);
    constexpr int kKeys = 40;
    auto write_keys = [ini](WCHAR prefix) {
        bool ok = true;
        for (int i = 0; i < kKeys; ++i) {
            WCHAR key[8] = {prefix, static_cast<WCHAR>(u'0' + i / 10), static_cast<WCHAR>(u'0' + i % 10), 0};
            ok = StgIniWriteString(u"P1", key, u"1", ini) && ok;
        }
        return ok;
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(write_keys(u'B') ? 0 : 1);
    EXPECT_TRUE(write_keys(u'A'));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    int lost = 0;
    for (WCHAR prefix : {u'A', u'B'}) {
        for (int i = 0; i < kKeys; ++i) {
            WCHAR key[8] = {prefix, static_cast<WCHAR>(u'0' + i / 10), static_cast<WCHAR>(u'0' + i % 10), 0};
            lost += StgIniReadInt(u"P1", key, 0, ini) == 1u ? 0 : 1;
        }
    }
    EXPECT_EQ(lost, 0);
}

// 2. A preset entry naming a file outside the settings folders: the
// connection's rewrite of the preset files never opens it.
TEST_F(PrnSharedFolder, APresetEntryNamingAnyFileIsNeverOpened) {
    const std::string victim = HostPath("C/Windows/k_target.ini");
    struct stat before{};
    ASSERT_EQ(stat(victim.c_str(), &before), 0);
    // An old access time: any read of the file moves it (relatime).
    struct timespec times[2] = {{before.st_mtim.tv_sec - 3 * 86400, 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(utimensat(AT_FDCWD, victim.c_str(), times, 0), 0);
    struct stat old{};
    ASSERT_EQ(stat(victim.c_str(), &old), 0);
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    const WCHAR* ini = OptGetSettingsIniPath(ctx);
    ASSERT_TRUE(StgIniWriteString(u"P1", u"Count", u"1", ini));
    ASSERT_TRUE(StgIniWriteString(u"P1", u"PresetList0", kSharedTarget, ini));
    PrnRewritePresetFiles(ctx);
    struct stat after{};
    ASSERT_EQ(stat(victim.c_str(), &after), 0);
    EXPECT_EQ(after.st_atim.tv_sec, old.st_atim.tv_sec);
    EXPECT_EQ(ReadSharedFile(kSharedTarget), kSharedTargetText);
}

// 3. Counts no list has: each is bounded before it drives a loop.
TEST_F(PrnSharedFolder, CountsFromTheSharedIniAreBoundedByTheirLists) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    const WCHAR* ini = OptGetSettingsIniPath(ctx);
    const std::u16string language = StgGetLanguageSectionName(ctx);
    struct Case {
        const WCHAR* count;
        int32_t expected;
    };
    const Case cases[] = {{u"2147483647", 0}, {u"-5", 0}, {u"3", 3}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(StgIniWriteString(u"P1", u"QualityCount", cases[i].count, ini));
        ASSERT_TRUE(StgIniWriteString(u"P1", u"Count", cases[i].count, ini));
        ASSERT_TRUE(StgIniWriteString(language.c_str(), u"StampCount", cases[i].count, ini));
        const bool big = cases[i].expected == 0 && cases[i].count[0] != u'-';
        EXPECT_EQ(StgGetQualityCount(ctx), big ? static_cast<int32_t>(QUALITY_LIST_COUNT) : cases[i].expected);
        EXPECT_EQ(StgGetPresetCount(ctx), big ? static_cast<int32_t>(PRESET_SLOT_COUNT) : i == 1 ? -5 : cases[i].expected);
        EXPECT_EQ(StgGetStampCount(ctx), big ? static_cast<int32_t>(STAMP_WORKING_INDEX) : cases[i].expected);
        EXPECT_EQ(PrnReadStampCountOf(ini, language.c_str(), ctx),
                  big ? static_cast<int32_t>(STAMP_WORKING_INDEX) : cases[i].expected);
    }
    // The connection's rewrite of the quality files ends, and a full list
    // takes no further entry.
    ASSERT_TRUE(StgIniWriteString(u"P1", u"QualityCount", u"2147483647", ini));
    PrnRewriteQualityFiles(ctx);
    EXPECT_FALSE(PrnAppendQualityListEntry(ctx, u"C:\\_quma\\q.rsq", u"Q"));
}

// 4. A colour-profile count past the list's entries: another user's
// deletion of the first entry moves no entry from beyond the list.
TEST_F(PrnSharedFolder, AColourProfileCountPastItsListMovesNoEntryFromBeyondIt) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    const WCHAR* ini = OptGetSettingsIniPath(ctx);
    const std::u16string language = StgGetLanguageCode(ctx);
    PlainUser();
    ASSERT_TRUE(StgIniWriteString(language.c_str(), u"CmmCount", u"17", ini));
    ASSERT_TRUE(StgIniWriteString(language.c_str(), u"CmmMax", u"2147483647", ini));
    WCHAR beyond[64], last[64];
    OptFormatCmmSection(beyond, 64, CMM_ENTRY_COUNT, ctx);
    OptFormatCmmSection(last, 64, CMM_ENTRY_COUNT - 1, ctx);
    ASSERT_TRUE(StgIniWriteString(beyond, u"qdmColorMatchingMode", u"Beyond", ini));
    EXPECT_EQ(OptGetCmmCount(ctx), CMM_ENTRY_COUNT);
    EXPECT_EQ(OptGetCmmMax(ctx), CMM_ENTRY_COUNT);
    EXPECT_EQ(OptDeleteCmmEntry(ctx, 0), CMM_ENTRY_COUNT - 1);
    WCHAR text[16] = {};
    StgIniReadString(last, u"qdmColorMatchingMode", u"<absent>", text, 16, ini);
    EXPECT_EQ(std::u16string(text), u"<absent>");
    StgIniReadString(beyond, u"qdmColorMatchingMode", u"", text, 16, ini);
    EXPECT_EQ(std::u16string(text), u"Beyond");
}

}  // namespace
