// The colour-matching profile and quality-set pages on the sample model:
// the profile file check and the file dialog's hook reached through the
// add-profile dialog's browse button, the profile list of the mode dialog
// with its add and delete actions (the settings INI's list keys checked
// after each step), the per-object rebinding of the user quality dialogs,
// and the quality page's set list drawn from the sets' files.

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dialog_steps.h"
#include "dlgs.h"
#include "fm.h"
#include "option/opt_mod_handlers.h"
#include "option/opt_undo.h"
#include "pg_file_dialog.h"
#include "pg_page_fixture.h"
#include "plat_gdi_test.h"
#include "prn_install_restore.h"
#include "prn_user_lists.h"
#include "settings/settings.h"
#include "settings/stg_ui_strings.h"
#include "settings/stg_user_lists.h"

namespace {

constexpr uint16_t kAddProfile = 4011;
constexpr uint16_t kFileTemplate = 4003;
constexpr uint16_t kModeDialog = 4010;
constexpr uint16_t kQualityPage = 1006;
constexpr uint16_t kSetList = 2134;
constexpr WORD kBrowse = 2826;
constexpr WORD kDeleteProfile = 2298;
constexpr WORD kAddButton = 2297;
constexpr WORD kSaveProfile = 2299;
constexpr WORD kFileList = lst1;  // 1120

// A header this printer takes, padded to size bytes; bad names an offset
// whose byte is spoiled (-1: none).
std::string Profile(size_t size, int bad = -1) {
    std::string bytes(size, '\0');
    const struct {
        size_t at;
        const char* text;
    } fields[] = {{4, "QCMS"}, {12, "prtr"}, {20, "RGB "}, {36, "acsp"}, {48, "VORN"}};
    for (const auto& f : fields)
        for (size_t i = 0; i < 4 && f.at + i < size; ++i) bytes[f.at + i] = f.text[i];
    if (bad >= 0 && static_cast<size_t>(bad) < size) bytes[static_cast<size_t>(bad)] ^= 0x20;
    return bytes;
}

void WriteFileW(const std::u16string& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    CloseHandle(file);
}


void Command(HWND dialog, WORD id, WORD code = BN_CLICKED) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

std::u16string WithoutBlanks(std::u16string s) {
    s.erase(std::remove(s.begin(), s.end(), u' '), s.end());
    return s;
}

std::vector<std::u16string> ListTexts(HWND list) {
    std::vector<std::u16string> out;
    const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        WCHAR text[MAX_PATH] = {};
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        out.push_back(text);
    }
    return out;
}

class FmProfiles : public PgPageTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PgPageTest::SetUp());
        PgStartEngine(ctx_, nullptr);
        ini_ = OptGetSettingsIniPath(ctx_);
        language_ = StgGetLanguageCode(ctx_);
        // The profile dialogs' name and file edits stay as the sample binds
        // them: to no item (their texts are the context's).
        ASSERT_NE(OptGetCmmNameControl(ctx_), nullptr);
        ASSERT_EQ(OptGetCmmNameControl(ctx_)->item, nullptr);
        ASSERT_EQ(OptGetCmmFileControl(ctx_)->item, nullptr);
        PlatSetMessageBoxPolicy(PLAT_MSGBOX_FIXED, IDOK);
    }
    void TearDown() override {
        for (uint16_t id : {kAddProfile, kFileTemplate, kModeDialog}) PlatUserOnDialogShown(id, nullptr, nullptr);
        PgPageTest::TearDown();
    }

    std::u16string Str(uint16_t id) const {
        WCHAR text[512] = {};
        StgLoadUiString(ctx_, id, text, 512, TRUE);
        return text;
    }
    std::vector<std::u16string> BoxTexts(DWORD from) const {
        std::vector<std::u16string> out;
        for (DWORD i = from; i < PlatGetMessageBoxCount(); ++i) {
            PLAT_MESSAGE_BOX box{};
            PlatGetMessageBox(i, &box);
            out.push_back(box.text);
        }
        return out;
    }
    std::u16string Text(uint16_t id) const { return SamplePrinterTest::Text(ctx_, id); }
    // The name (CMM_TEXT_NAME) or file text of the profile being edited.
    std::u16string EntryText(uint32_t which) const {
        WCHAR text[CMM_TEXT_CCH] = {};
        OptGetCmmEntryText(ctx_, which, text, CMM_TEXT_CCH);
        return text;
    }

    // The profile list of the language section.
    std::u16string ListKey(const char16_t* key) const { return Ini(language_.c_str(), key, ini_.c_str()); }
    void PutListKey(const char16_t* key, const char16_t* value) const {
        ASSERT_TRUE(StgIniWriteString(language_.c_str(), key, value, ini_.c_str()));
    }
    std::u16string Section(int32_t i) const {
        WCHAR name[64];
        return OptFormatCmmSection(name, 64, i, ctx_);
    }
    std::u16string EntryName(int32_t i) const { return Ini(Section(i).c_str(), u"qdmColorMatchingMode", ini_.c_str()); }
    std::u16string EntryFile(int32_t i) const { return Ini(Section(i).c_str(), u"wdmColorProfilePath", ini_.c_str()); }
    // Entries "N<i>" / "F<i>" below count, and "CmmCount".
    void PutEntries(int32_t count) const {
        for (int32_t i = 0; i < count; ++i) {
            const std::u16string n = u"N" + std::u16string(1, static_cast<char16_t>(u'0' + i));
            const std::u16string f = u"F" + std::u16string(1, static_cast<char16_t>(u'0' + i));
            ASSERT_TRUE(StgIniWriteString(Section(i).c_str(), u"qdmColorMatchingMode", n.c_str(), ini_.c_str()));
            ASSERT_TRUE(StgIniWriteString(Section(i).c_str(), u"wdmColorProfilePath", f.c_str(), ini_.c_str()));
        }
        PutListKey(u"CmmCount", std::u16string(1, static_cast<char16_t>(u'0' + count)).c_str());
    }

    // Runs dialog id modally with the steps (the dialog is cancelled after
    // them when still open).
    int Run(uint16_t id, DialogSteps& steps) {
        steps.steps.push_back([](HWND d) { SendMessageW(d, WM_COMMAND, IDCANCEL, 0); });
        PlatUserOnDialogShown(id, DialogSteps::run, &steps);
        const int result = PgRunSubDialog(ctx_, 4, id, nullptr);
        PlatUserOnDialogShown(id, nullptr, nullptr);
        return result;
    }

    // The entries of the colour-matching mode dialog's list (2256).
    std::vector<std::u16string> ModeListLabels() {
        std::vector<std::u16string> labels;
        DialogSteps look;
        look.steps.push_back([&](HWND d) {
            HWND combo = GetDlgItem(d, 2256);
            for (LRESULT i = 0; i < SendMessageW(combo, CB_GETCOUNT, 0, 0); ++i) {
                WCHAR text[256] = {};
                SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
                labels.push_back(text);
            }
        });
        Run(kModeDialog, look);
        return labels;
    }

    std::u16string ini_;
    std::u16string language_;
};

// ---------------------------------------------------------------- the profile file

TEST_F(FmProfiles, ProfileHeaderIsCheckedByteForByteOnTheWidePath) {
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Profiles", nullptr));
    const struct {
        const char16_t* name;
        std::string bytes;
        int accepted;
    } cases[] = {
        {u"good.qmm", Profile(128), 1},
        {u"exact.qmm", Profile(52), 1},
        {u"short.qmm", Profile(51), 0},
        {u"empty.qmm", std::string(), 0},
        {u"cmm.qmm", Profile(128, 5), 0},
        {u"class.qmm", Profile(128, 15), 0},
        {u"space.qmm", Profile(128, 23), 0},
        {u"magic.qmm", Profile(128, 36), 0},
        {u"maker.qmm", Profile(128, 51), 0},
        // Outside the ANSI code page: taken all the same.
        {u"\u8272\u5f69\u0416.qmm", Profile(64), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        const std::u16string path = std::u16string(u"C:\\Profiles\\") + c.name;
        ASSERT_NO_FATAL_FAILURE(WriteFileW(path, c.bytes));
        EXPECT_EQ(FmCheckIccProfileHeader(path.c_str()), c.accepted);
    }
    EXPECT_EQ(FmCheckIccProfileHeader(u"C:\\Profiles\\missing.qmm"), 0);
    EXPECT_EQ(FmCheckIccProfileHeader(u""), 0);
    EXPECT_EQ(FmCheckIccProfileHeader(nullptr), 0);
}

// The browse button of the add-profile dialog runs the file dialog as the
// profile kind (flags 0x4400 only while it runs); a refused file keeps it
// open with 10077 and leaves the profile's file and the list as they were.
TEST_F(FmProfiles, BrowseTakesOnlyProfilesAndAWildcardFiltersTheList) {
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Profiles", nullptr));
    const std::u16string folder = u"C:\\Profiles\\";
    const std::u16string wide = u"\u8272\u5f69\u0416.qmm";
    ASSERT_NO_FATAL_FAILURE(WriteFileW(folder + u"good.qmm", Profile(128)));
    ASSERT_NO_FATAL_FAILURE(WriteFileW(folder + u"short.qmm", Profile(51)));
    ASSERT_NO_FATAL_FAILURE(WriteFileW(folder + u"other.qmm", Profile(128, 49)));
    ASSERT_NO_FATAL_FAILURE(WriteFileW(folder + wide, Profile(128)));
    ASSERT_NO_FATAL_FAILURE(WriteFileW(folder + u"old.icc", Profile(128)));
    PutListKey(u"CmmMax", u"4");
    PutEntries(1);

    const struct {
        std::u16string typed;
        bool taken;
    } cases[] = {
        {folder + u"good.qmm", true},
        {folder + u"short.qmm", false},
        {folder + u"other.qmm", false},
        {folder + wide, true},
        {u"\\Profiles\\good.qmm", true},  // on the folder list's drive
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.typed));
        OptSetCmmEntryText(ctx_, CMM_TEXT_FILE, u"");
        const DWORD boxes = PlatGetMessageBoxCount();
        const std::u16string pickedBefore = FmGetPickedFilePath(ctx_);
        uint16_t flagsWhileOpen = 0;
        DialogSteps file;
        file.steps.push_back([&](HWND d) {
            flagsWhileOpen = OptFindDialog(ctx_, kFileTemplate)->flags;
            SetDlgItemTextW(d, edt1, c.typed.c_str());
            Command(d, IDOK);
        });
        file.steps.push_back([](HWND d) { SendMessageW(d, WM_COMMAND, IDCANCEL, 0); });
        PlatUserOnDialogShown(kFileTemplate, DialogSteps::run, &file);
        DialogSteps add;
        add.steps.push_back([](HWND d) { Command(d, kBrowse); });
        add.steps.push_back([](HWND d) { Command(d, IDOK); });
        Run(kAddProfile, add);

        EXPECT_EQ(flagsWhileOpen, DLG_FILE_CHOICE | DLG_FILE_BITMAP);
        EXPECT_EQ(OptFindDialog(ctx_, kFileTemplate)->flags, DLG_FILE_BITMAP);
        const std::u16string full = c.typed[0] == u'\\' ? u"C:" + c.typed : c.typed;
        // The wide path is the picked one and the profile's file.
        EXPECT_EQ(std::u16string(FmGetPickedFilePath(ctx_)), c.taken ? full : pickedBefore);
        EXPECT_EQ(EntryText(CMM_TEXT_FILE), c.taken ? full : u"");
        EXPECT_EQ(BoxTexts(boxes), c.taken ? std::vector<std::u16string>{}
                                           : std::vector<std::u16string>{Str(10077)});
        EXPECT_EQ(ListKey(u"CmmCount"), u"1");
        EXPECT_EQ(ListKey(u"CmmMax"), u"4");
        EXPECT_EQ(EntryName(1), u"<absent>");
    }

    // A typed pattern lists the folder through it; the dialog stays open.
    std::vector<std::u16string> listed;
    bool stillOpen = false;
    const DWORD boxes = PlatGetMessageBoxCount();
    DialogSteps file;
    file.steps.push_back([&](HWND d) {
        SetDlgItemTextW(d, edt1, (folder + u"*.icc").c_str());
        Command(d, IDOK);
    });
    file.steps.push_back([&](HWND d) {
        stillOpen = true;
        listed = ListTexts(GetDlgItem(d, kFileList));
        SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
    });
    PlatUserOnDialogShown(kFileTemplate, DialogSteps::run, &file);
    DialogSteps add;
    add.steps.push_back([](HWND d) { Command(d, kBrowse); });
    Run(kAddProfile, add);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(listed, std::vector<std::u16string>{u"old.icc"});
    EXPECT_EQ(BoxTexts(boxes), std::vector<std::u16string>{});
}

// ---------------------------------------------------------------- the profile list

TEST_F(FmProfiles, AddingPastCmmMaxWarnsAndAddsNothing) {
    PutListKey(u"CmmMax", u"2");
    OptSetCmmEntryText(ctx_, CMM_TEXT_NAME, u"Proof");
    OptSetCmmEntryText(ctx_, CMM_TEXT_FILE, u"C:\\Profiles\\proof.qmm");
    const struct {
        const char16_t* count;       // CmmCount after the add
        bool warned;
    } steps[] = {{u"1", false}, {u"2", false}, {u"2", true}, {u"2", true}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        const DWORD boxes = PlatGetMessageBoxCount();
        EXPECT_EQ(FmProfileAction(ctx_, OPT_ACTION_CMM_OFFER_ADD, nullptr), 1);
        EXPECT_EQ(ListKey(u"CmmCount"), steps[i].count);
        EXPECT_EQ(ListKey(u"CmmMax"), u"2");
        EXPECT_EQ(BoxTexts(boxes), steps[i].warned ? std::vector<std::u16string>{Str(10079)}
                                                   : std::vector<std::u16string>{});
        // The mode names the newest entry.
        EXPECT_EQ(Value(ctx_, ITEM_qdmColorMatchingMode), i == 0 ? 200 : 201);
    }
    for (int32_t e = 0; e < 2; ++e) {
        EXPECT_EQ(EntryName(e), u"Proof");
        EXPECT_EQ(EntryFile(e), u"C:\\Profiles\\proof.qmm");
    }
    EXPECT_EQ(EntryName(2), u"<absent>");
    EXPECT_EQ(EntryFile(2), u"<absent>");
    PLAT_MESSAGE_BOX box{};
    ASSERT_TRUE(PlatGetMessageBox(PlatGetMessageBoxCount() - 1, &box));
    EXPECT_EQ(box.type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
}

// The mode dialog lists the model's choices up to the first profile beyond
// CmmCount (colour matching off, after the profiles, is not listed); the
// delete button removes the selected profile and, when that was the last
// one, leaves the mode on the list's first choice.
TEST_F(FmProfiles, ModeListStopsBeyondCmmCountAndDeleteFallsBackToTheFirstChoice) {
    const struct {
        int32_t count;
        int32_t selected;
        std::vector<std::u16string> names;   // CmmCount entries after the delete
        int64_t mode;                        // qdmColorMatchingMode after it
    } cases[] = {
        {3, 2, {u"N0", u"N1"}, 0},           // the last: the first choice (driver)
        {3, 1, {u"N0", u"N2"}, 201},         // a middle one: the next moves up
        {1, 0, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        PutEntries(c.count);
        OptSetItemValue(ctx_, ITEM_qdmColorMatchingMode, 200 + c.selected);
        std::vector<std::u16string> labels;
        std::vector<LRESULT> data;
        DialogSteps steps;
        steps.steps.push_back([&](HWND d) {
            HWND combo = GetDlgItem(d, 2256);
            const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
            for (LRESULT i = 0; i < n; ++i) {
                WCHAR text[256] = {};
                SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
                labels.push_back(text);
                data.push_back(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
            }
            Command(d, kDeleteProfile);
        });
        Run(kModeDialog, steps);

        std::vector<std::u16string> wantLabels = {Str(7286), Str(7287)};
        std::vector<LRESULT> wantData = {7286, 7287};
        for (int32_t i = 0; i < c.count; ++i) {
            wantLabels.push_back(u"N" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
            wantData.push_back(565 + i);
        }
        EXPECT_EQ(labels, wantLabels);
        EXPECT_EQ(data, wantData);
        // The dialog was cancelled: the list stays changed, the mode goes back.
        EXPECT_EQ(ListKey(u"CmmCount"), std::u16string(1, static_cast<char16_t>(u'0' + c.count - 1)));
        // Every other entry moves whole, name and file; the freed section goes.
        for (size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(EntryName(static_cast<int32_t>(i)), c.names[i]);
            EXPECT_EQ(EntryFile(static_cast<int32_t>(i)), u"F" + c.names[i].substr(1));
        }
        EXPECT_EQ(EntryName(c.count - 1), u"<absent>");
        EXPECT_EQ(EntryFile(c.count - 1), u"<absent>");

        // The same delete, the dialog's result kept.
        PutEntries(c.count);
        OptSetItemValue(ctx_, ITEM_qdmColorMatchingMode, 200 + c.selected);
        DialogSteps accept;
        accept.steps.push_back([](HWND d) { Command(d, kDeleteProfile); });
        accept.steps.push_back([](HWND d) { Command(d, IDOK); });
        Run(kModeDialog, accept);
        EXPECT_EQ(Value(ctx_, ITEM_qdmColorMatchingMode), c.mode);
    }
}

// The user's own steps: the mode dialog's Add opens 4011, the typed name
// and the browsed file are added as a new profile that the mode list then
// shows; an add without a name or a file is refused with 10078.
TEST_F(FmProfiles, AddKeepsTheTypedNameAndTheBrowsedFile) {
    PutListKey(u"CmmMax", u"4");
    PutListKey(u"CmmCount", u"0");
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Profiles", nullptr));
    const std::u16string path = u"C:\\Profiles\\proof.qmm";
    ASSERT_NO_FATAL_FAILURE(WriteFileW(path, Profile(128)));
    const struct {
        const char16_t* name;
        bool browse;
        const char16_t* count;  // CmmCount after the add
        bool refused;
    } cases[] = {
        {u"", true, u"0", true},        // no name
        {u"Proof", false, u"0", true},  // no file
        {u"Proof", true, u"1", false},
        {u"Photo", true, u"2", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.name) + (c.browse ? " browsed" : ""));
        const DWORD boxes = PlatGetMessageBoxCount();
        std::u16string shownFile;
        std::u16string shownAtStart = u"?";
        DialogSteps file;
        file.steps.push_back([&](HWND d) {
            SetDlgItemTextW(d, edt1, path.c_str());
            Command(d, IDOK);
        });
        PlatUserOnDialogShown(kFileTemplate, DialogSteps::run, &file);
        DialogSteps add;
        add.steps.push_back([&](HWND d) {
            WCHAR text[MAX_PATH] = {};
            GetDlgItemTextW(d, 2823, text, MAX_PATH);
            shownAtStart = text;
            SetDlgItemTextW(d, 2823, c.name);
            if (c.browse) Command(d, kBrowse);
            GetDlgItemTextW(d, 2825, text, MAX_PATH);
            shownFile = text;
            Command(d, kSaveProfile);
        });
        add.steps.push_back([](HWND d) { Command(d, IDOK); });
        PlatUserOnDialogShown(kAddProfile, DialogSteps::run, &add);
        DialogSteps mode;
        mode.steps.push_back([](HWND d) { Command(d, kAddButton); });
        mode.steps.push_back([](HWND d) { Command(d, IDOK); });
        Run(kModeDialog, mode);
        PlatUserOnDialogShown(kAddProfile, nullptr, nullptr);
        PlatUserOnDialogShown(kFileTemplate, nullptr, nullptr);

        EXPECT_EQ(shownAtStart, u"");
        EXPECT_EQ(shownFile, c.browse ? path : u"");
        EXPECT_EQ(ListKey(u"CmmCount"), c.count);
        EXPECT_EQ(BoxTexts(boxes), c.refused ? std::vector<std::u16string>{Str(10078)} : std::vector<std::u16string>{});
    }
    EXPECT_EQ(EntryName(0), u"Proof");
    EXPECT_EQ(EntryFile(0), path);
    EXPECT_EQ(EntryName(1), u"Photo");
    EXPECT_EQ(EntryFile(1), path);

    // The mode list names them.
    EXPECT_EQ(ModeListLabels(), (std::vector<std::u16string>{Str(7286), Str(7287), u"Proof", u"Photo"}));
}

// The mode list stops at the profile count and at the list's room, whatever
// the room: no entry names a profile that is not there.
TEST_F(FmProfiles, ModeListStopsAtTheCountAndTheRoom) {
    const struct {
        const char16_t* max;
        int32_t count;
        size_t profiles;  // listed
    } cases[] = {{u"0", 0, 0}, {u"0", 2, 0}, {u"2", 2, 2}, {u"4", 3, 3}, {u"2", 3, 2}, {u"16", 3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.max) + " " + std::to_string(c.count));
        PutListKey(u"CmmMax", c.max);
        PutEntries(c.count);
        std::vector<std::u16string> want = {Str(7286), Str(7287)};
        for (size_t i = 0; i < c.profiles; ++i) want.push_back(u"N" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
        EXPECT_EQ(ModeListLabels(), want);
    }
}

// ---------------------------------------------------------------- the user quality dialogs

TEST_F(FmProfiles, RebindingFollowsTheObjectAndTheColourSampleIsPerContext) {
    const struct {
        uint16_t action;
        uint16_t mode;       // 4010's 2256
        uint16_t brightness; // 1038's 2264
        uint16_t revision;   // 1021's 2820
        uint16_t sample[6];  // 1038's 2249
    } cases[] = {
        {101, 961, 970, 1043, {970, 973, 976, 979, 982, 985}},
        {102, 962, 971, 1059, {971, 974, 977, 980, 983, 986}},
        {103, 963, 972, 1075, {972, 975, 978, 981, 984, 987}},
        {107, 133, 138, 163, {138, 139, 140, 141, 142, 143}},
    };
    DriverContext* other = Context();
    ASSERT_NE(other, nullptr);
    PgStartEngine(other, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        PgClearItemChanges(ctx_);
        ASSERT_EQ(FmProfileAction(ctx_, c.action, nullptr), 1);
        const auto item = [&](DriverContext* x, uint16_t d, uint16_t id) {
            ControlRecord* r = OptFindControl(x, OptFindDialog(x, d), id);
            return r != nullptr && r->item != nullptr ? static_cast<uint16_t>(r->item->id) : uint16_t{0};
        };
        EXPECT_EQ(item(ctx_, kModeDialog, 2256), c.mode);
        EXPECT_EQ(item(ctx_, 1038, 2264), c.brightness);
        EXPECT_EQ(item(ctx_, 1021, 2820), c.revision);
        EXPECT_EQ(OptFindItem(ctx_, c.mode)->flags & ITEM_CHANGED_MASK, ITEM_CHANGED);
        const ControlRecord* sample = OptFindControl(ctx_, OptFindDialog(ctx_, 1038), 2249);
        ASSERT_NE(sample->member, nullptr);
        const auto* items = reinterpret_cast<const ControlMemberItems*>(sample->member);
        EXPECT_EQ(std::vector<uint16_t>(items->items, items->items + 6), std::vector<uint16_t>(c.sample, c.sample + 6));
        // The other context's sample keeps what its own binding gave it.
        ASSERT_EQ(FmProfileAction(other, 103, nullptr), 1);
        const auto* mine = reinterpret_cast<const ControlMemberItems*>(
            OptFindControl(other, OptFindDialog(other, 1038), 2249)->member);
        EXPECT_NE(static_cast<const void*>(mine), static_cast<const void*>(items));
        EXPECT_EQ(mine->items[0], 972);
        EXPECT_EQ(items->items[0], c.sample[0]);
    }
}

TEST_F(FmProfiles, IntentFollowsTheProfileTypeAndObject) {
    const struct {
        int64_t adjustMode, icmType, object;
        uint16_t bound;  // 2574's item afterwards (132 unchanged)
    } cases[] = {
        {0, 1, 1, 132}, {1, 0, 1, 132}, {1, 1, 0, 958}, {1, 2, 1, 959}, {1, 2, 2, 960}, {1, 3, 2, 132},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.adjustMode << c.icmType << c.object);
        ControlRecord* intent = OptFindControl(ctx_, OptFindDialog(ctx_, kModeDialog), 2574);
        ASSERT_NE(intent, nullptr);
        intent->item = OptFindItem(ctx_, ITEM_qdmICMIntent);
        OptSetItemValue(ctx_, ITEM_qdmAdjustMode, c.adjustMode);
        OptSetItemValue(ctx_, ITEM_qdmICMType, c.icmType);
        OptSetItemValue(ctx_, ITEM_qdmAdjustObject, c.object);
        ASSERT_EQ(FmProfileAction(ctx_, 110, nullptr), 1);
        EXPECT_EQ(intent->item->id, c.bound);
    }
}

// Opening the user quality dialog (a page of its nested sheet) binds its
// controls to the object being edited; a refused save's page message puts
// the focus on the set's name.
struct SheetLook {
    DriverContext* ctx = nullptr;
    uint64_t bound = 0;
    HWND name = nullptr;
    HWND focused = nullptr;
};

BOOL look_at_user_quality(HWND sheet, UINT step, void* context) {
    if (step != 0) return FALSE;
    auto* look = static_cast<SheetLook*>(context);
    HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    const ControlRecord* revision = OptFindControl(look->ctx, OptFindDialog(look->ctx, 1021), 2820);
    look->bound = revision != nullptr && revision->item != nullptr ? revision->item->id : 0;
    look->name = GetDlgItem(page, 2281);
    SetFocus(GetDlgItem(page, 2820));
    SendMessageW(page, 32775, 0, 0);
    look->focused = GetFocus();
    SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    return TRUE;
}

TEST_F(FmProfiles, UserQualityDialogOpensOnTheEditedObject) {
    const struct {
        int64_t adjustMode, object;
        uint16_t revision;  // 2820's item
    } cases[] = {{0, 2, 163}, {1, 0, 1043}, {1, 1, 1059}, {1, 2, 1075}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.adjustMode << c.object);
        OptSetItemValue(ctx_, ITEM_qdmAdjustMode, c.adjustMode);
        OptSetItemValue(ctx_, ITEM_qdmAdjustObject, c.object);
        SheetLook look;
        look.ctx = ctx_;
        PlatUserOnDialogShown(PLAT_SHEET_TEMPLATE, look_at_user_quality, &look);
        PgRunSubDialog(ctx_, 4, 1021, nullptr);
        PlatUserOnDialogShown(PLAT_SHEET_TEMPLATE, nullptr, nullptr);
        EXPECT_EQ(look.bound, c.revision);
        EXPECT_NE(look.name, nullptr);
        EXPECT_EQ(look.focused, look.name);
    }
}

// ---------------------------------------------------------------- the quality page

class FmQualitySets : public FmProfiles {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FmProfiles::SetUp());
        section_ = PrnGetSettingsSection(ctx_);
        // Sets 0-7, each with its own name; the odd ones save toner.
        for (int k = 0; k < 8; ++k) {
            const std::u16string n(1, static_cast<char16_t>(u'0' + k));
            Put((u"QualityList" + n).c_str(), (u"C:\\_quma\\set" + n + u".rsq").c_str());
            Put((u"QualityList" + n + u"Name").c_str(), (u"Set " + n).c_str());
            OptSetItemValue(ctx_, ITEM_qdmTonerSave, k % 2);
            OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_wdmUserSetName), (u"Set " + n).c_str());
            ASSERT_TRUE(StgExportQualityByIndex(ctx_, k));
        }
        Put(u"QualityCount", u"8");
        OptSetItemValue(ctx_, ITEM_qdmTonerSave, 0);
        OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_wdmUserSetName), u"");
    }
    void Put(const char16_t* key, const char16_t* value) const {
        ASSERT_TRUE(StgIniWriteString(section_.c_str(), key, value, ini_.c_str()));
    }
    void TearDown() override {
        if (window_ != nullptr) DestroyWindow(window_);
        if (DialogRecord* page = OptFindDialog(ctx_, kQualityPage)) page->window = nullptr;
        FmProfiles::TearDown();
    }
    // The sample's quality page through the engine's page procedure.
    HWND ShowQualityPage() {
        ctx_->activeDialog = kQualityPage;
        window_ = CreateDialogParamW(StgGetUiResourceModule(ctx_), MAKEINTRESOURCEW(kQualityPage), nullptr,
                                     PgPageDialogProc, reinterpret_cast<LPARAM>(ctx_));
        PlatUserRunUntilIdle();
        return window_;
    }
    std::u16string section_;
    HWND window_ = nullptr;
};

TEST_F(FmQualitySets, SetListDrawsEachSetsNameAndLeavesEveryValue) {
    HWND window = ShowQualityPage();
    ASSERT_NE(window, nullptr);
    HWND list = GetDlgItem(window, kSetList);
    ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 8);
    // The import inside the drawing does change values.
    {
        ASSERT_TRUE(OptPushUndo(ctx_));
        StgImportQualityByIndex(ctx_, 1);
        EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmTonerSave, nullptr), 1);
        OptPopUndo(ctx_, 1);
    }
    OptSetItemValue(ctx_, ITEM_dmCopies, 3);  // a pending change the drawing must keep
    const std::vector<uint8_t> before(ctx_->values, ctx_->values + OptGetValueBlockSize());
    const uint64_t copiesFlags = OptFindItem(ctx_, ITEM_dmCopies)->flags;
    const uint32_t dirty = ctx_->work->dirty;

    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 84);
    HGDIOBJ old = SelectObject(dc, bitmap);
    PlatGdiClearTextRuns();
    for (UINT i = 0; i < 8; ++i) {
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_LISTBOX;
        item.CtlID = kSetList;
        item.itemID = i;
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = i == 2 ? ODS_SELECTED : 0;
        item.hwndItem = list;
        item.hDC = dc;
        item.rcItem = {0, 0, 200, 84};
        item.itemData = static_cast<ULONG_PTR>(SendMessageW(list, LB_GETITEMDATA, i, 0));
        SendMessageW(window, WM_DRAWITEM, kSetList, reinterpret_cast<LPARAM>(&item));
    }
    std::vector<std::u16string> names;
    for (DWORD r = 0; r < PlatGdiTextRunCount(); ++r) {
        PLAT_GDI_TEXT_RUN run{};
        PlatGdiGetTextRun(r, &run);
        if (run.dc == dc) names.push_back(run.text);
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);

    EXPECT_EQ(names, (std::vector<std::u16string>{u"Set 0", u"Set 1", u"Set 2", u"Set 3", u"Set 4", u"Set 5",
                                                  u"Set 6", u"Set 7"}));
    EXPECT_EQ(std::vector<uint8_t>(ctx_->values, ctx_->values + OptGetValueBlockSize()), before);
    EXPECT_EQ(OptFindItem(ctx_, ITEM_dmCopies)->flags, copiesFlags);
    EXPECT_EQ(ctx_->work->dirty, dirty);

    // Without a dialog the list's entries are twice as high as measured.
    MEASUREITEMSTRUCT measure{};
    measure.CtlID = kSetList;
    measure.itemHeight = 42;
    EXPECT_EQ(FmProfileUiHandler(ctx_, nullptr, nullptr, WM_MEASUREITEM, kSetList,
                                 reinterpret_cast<uint64_t>(&measure), nullptr),
              1);
    EXPECT_EQ(measure.itemHeight, 84u);
}

// A slot that holds no set (the sample as installed has none) is drawn as
// empty even when it is the selection: no highlighted block, the resource
// module's grey text saying where sets come from, and never the name some
// other set left in the name item. A slot with a set keeps its name and
// its highlight beside them.
TEST_F(FmQualitySets, SlotWithoutASetDrawsNoSelectionAndSaysWhereSetsComeFrom) {
    // Slot 0 keeps only a name (no file to import), slot 3 nothing at all.
    Put(u"QualityList0", nullptr);
    Put(u"QualityList3", nullptr);
    Put(u"QualityList3Name", nullptr);
    OptSetItemValue(ctx_, ITEM_qdmUseUserMacro, 1);  // the list takes picks
    HWND window = ShowQualityPage();
    ASSERT_NE(window, nullptr);
    HWND list = GetDlgItem(window, kSetList);
    ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 8);
    const std::u16string empty = Str(46712);
    ASSERT_FALSE(empty.empty());
    const struct {
        UINT slot;
        std::u16string label;  // the drawn text
        int back, ink;         // system colours
    } cases[] = {
        {0, empty, COLOR_WINDOW, COLOR_GRAYTEXT},
        {1, u"Set 1", COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT},
        {3, empty, COLOR_WINDOW, COLOR_GRAYTEXT},
    };
    constexpr int kWidth = 300, kHeight = 84;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_wdmUserSetName), u"Stale");
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
        HGDIOBJ old = SelectObject(dc, bitmap);
        PlatGdiClearTextRuns();
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_LISTBOX;
        item.CtlID = kSetList;
        item.itemID = c.slot;
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = ODS_SELECTED;
        item.hwndItem = list;
        item.hDC = dc;
        item.rcItem = {0, 0, kWidth, kHeight};
        item.itemData = static_cast<ULONG_PTR>(SendMessageW(list, LB_GETITEMDATA, c.slot, 0));
        SendMessageW(window, WM_DRAWITEM, kSetList, reinterpret_cast<LPARAM>(&item));
        std::u16string label;
        for (DWORD r = 0; r < PlatGdiTextRunCount(); ++r) {
            PLAT_GDI_TEXT_RUN run{};
            PlatGdiGetTextRun(r, &run);
            if (run.dc != dc) continue;
            EXPECT_EQ(run.colour, GetSysColor(c.ink)) << Narrow(run.text);
            label += run.text;
        }
        // Compared without blanks: a wrapped text loses those it breaks at.
        EXPECT_EQ(WithoutBlanks(label), WithoutBlanks(c.label));
        EXPECT_EQ(GetPixel(dc, kWidth - 1, kHeight - 1), GetSysColor(c.back));
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
    }
}

// The live page: the set list made before the page knew its context gets
// the doubled entry height once the page starts, and a later measure goes
// through the module too; a list no module measures keeps the table's size.
TEST_F(FmQualitySets, LivePageDoublesTheSetListsEntryHeight) {
    HWND window = ShowQualityPage();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(SendMessageW(GetDlgItem(window, kSetList), LB_GETITEMHEIGHT, 0, 0), 84);
    const struct {
        UINT id;
        UINT height;
    } cases[] = {{kSetList, 84}, {2135, 14}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        MEASUREITEMSTRUCT measure{};
        measure.CtlType = ODT_LISTBOX;
        measure.CtlID = c.id;
        measure.itemHeight = 10;
        SendMessageW(window, WM_MEASUREITEM, c.id, reinterpret_cast<LPARAM>(&measure));
        EXPECT_EQ(measure.itemHeight, c.height);
    }
}

// The save dialog lists the eight slots as pictures (6137 + slot); the
// slot picked is the user-interface value of wdmUserSetType after OK.
TEST_F(FmQualitySets, SaveDialogListsTheEightSlotsAndKeepsThePick) {
    std::vector<LRESULT> data;
    uint32_t flags = 0;
    DialogSteps steps;
    steps.steps.push_back([&](HWND d) {
        HWND list = GetDlgItem(d, 2457);
        for (LRESULT i = 0; i < SendMessageW(list, LB_GETCOUNT, 0, 0); ++i)
            data.push_back(SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
        if (const ControlRecord* c = OptFindControl(ctx_, OptFindDialog(ctx_, 1033), 2457)) flags = c->flags;
        SetDlgItemTextW(d, 2455, u"Mine");
        SendMessageW(list, LB_SETCURSEL, 2, 0);
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(2457, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(d, IDOK)));
    });
    EXPECT_EQ(Run(1033, steps), IDOK);
    EXPECT_EQ(data, (std::vector<LRESULT>{6137, 6138, 6139, 6140, 6141, 6142, 6143, 6144}));
    EXPECT_NE(flags & CF_BITMAP_ENTRIES, 0u);
    EXPECT_EQ(OptGetItemUiValueById(ctx_, ITEM_wdmUserSetType, nullptr), 6139);
}

// A pick in the set list imports that set and stores it as the list's value.
TEST_F(FmQualitySets, PickingASetImportsIt) {
    HWND window = ShowQualityPage();
    ASSERT_NE(window, nullptr);
    HWND list = GetDlgItem(window, kSetList);
    for (int k : {3, 4}) {
        SCOPED_TRACE(k);
        SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(k), 0);
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(kSetList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
        EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmUserPrintMacro, nullptr), 32 + k);
        EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmTonerSave, nullptr), k % 2);
        EXPECT_EQ(Text(ITEM_wdmUserSetName), u"Set " + std::u16string(1, static_cast<char16_t>(u'0' + k)));
    }
}

TEST_F(FmQualitySets, SaveActionWritesTheStoredSetOnlyWhileSetsAreInUse) {
    const struct {
        int64_t use;
        int64_t stored;
        const char16_t* name2;  // QualityList2Name afterwards
    } cases[] = {{0, 34, u"Set 2"}, {1, 20, u"Set 2"}, {1, 34, u"Renamed"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.use << " " << c.stored);
        Put(u"QualityList2Name", u"Set 2");
        OptSetItemValue(ctx_, ITEM_qdmUseUserMacro, c.use);
        OptSetItemValue(ctx_, ITEM_qdmUserPrintMacro, c.stored);
        OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_wdmUserSetName), u"Renamed");
        EXPECT_EQ(FmProfileAction(ctx_, 325, nullptr), 1);
        EXPECT_EQ(Ini(section_.c_str(), u"QualityList2Name", ini_.c_str()), c.name2);
    }
}

}  // namespace
