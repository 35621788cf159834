// The settings locks: the lock dialog's OK, boxes and texts, the device
// page's apply that carries the locks, the stamps' lock sections, the actions
// the module takes only under the default lock, the print-method lock, the
// preset name and comment, the lock summary, and the locked values in a
// settings export package. The sample model's own dialogs run through the
// engine.

#include <string>
#include <vector>

#include "engine_dialogs.h"
#include "fm.h"
#include "option/opt_devmode.h"
#include "option/opt_mod_handlers.h"
#include "pg_page_fixture.h"
#include "prn_sheets.h"
#include "settings/settings.h"
#include "settings/stg_ui_strings.h"
#include "settings/stg_user_lists.h"

namespace {

constexpr uint16_t kLockDialog = 4031;
constexpr uint16_t kSummaryDialog = 4032;
constexpr uint16_t kDevicePage = 1011;

const std::vector<std::u16string> kStampNames = {u"Secret", u"Draft", u"Copy"};

std::u16string text_of(HWND window) {
    WCHAR text[2048] = {};
    GetWindowTextW(window, text, 2048);
    return text;
}

class FmLocks : public PgPageTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PgPageTest::SetUp());
        // The interface library's lock module (the recorder keeps row 0).
        int32_t count = 0;
        const ExtensionModule* table = OptGetExtensionModuleTable(&count);
        std::vector<ExtensionModule> rows(table, table + count);
        rows[0].pfnOnEvent = RecordEvent;
        rows[0].pfnOnUiMessage = RecordUiMessage;
        rows[8] = FmGetInterfaceModuleTable()[8];
        ASSERT_TRUE(OptLoadExtensionModules(ctx_, rows.data(), count));
        PgStartEngine(ctx_, nullptr);
        for (uint16_t id = ITEM_qdmLock000InfoBitDefault; id <= 10433; ++id) OptSetItemValue(ctx_, id, 0);
        OptSetItemValue(ctx_, ITEM_qdmLockInfoLockInfo, 0);
    }

    void TearDown() override {
        for (HWND w : dialogs_)
            if (IsWindow(w)) DestroyWindow(w);
        for (uint16_t id : {kLockDialog, kSummaryDialog, kDevicePage})
            if (DialogRecord* d = ctx_ != nullptr ? OptFindDialog(ctx_, id) : nullptr) {
                d->window = nullptr;
                for (int16_t i = 0; i < d->controlCount; ++i) d->controls[i].window = nullptr;
            }
        PgPageTest::TearDown();
    }

    HWND Open(uint16_t id) { return OpenEngineDialog(ctx_, id, nullptr, &dialogs_); }

    DialogRecord* Lock() const { return OptFindDialog(ctx_, kLockDialog); }
    ControlRecord* LockControl(uint16_t id) const { return OptFindControl(ctx_, Lock(), id); }

    // The box's command as the module is offered it; its answer.
    int Click(ControlRecord* box, UINT state) {
        SendMessageW(box->window, BM_SETCHECK, state, 0);
        return FmLockPageMessage(ctx_, Lock(), box, WM_COMMAND, MAKEWPARAM(box->controlId, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(box->window));
    }

    std::u16string Str(uint16_t id) const {
        WCHAR text[1025] = {};
        StgLoadUiString(ctx_, id, text, 1025, TRUE);
        return text;
    }

    // The three stamps saved as stamps 0-2 of the settings INI.
    void SeedStamps() {
        for (size_t i = 0; i < kStampNames.size(); ++i) {
            OptSetItemValue(ctx_, ITEM_qdmWmKind, 1);
            OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_wdmWmCharName), kStampNames[i].c_str());
            ASSERT_TRUE(StgSaveStamp(ctx_, static_cast<uint32_t>(i)));
        }
    }
    std::u16string LockSectionKey(uint32_t stamp, const WCHAR* key) const {
        WCHAR section[64] = {};
        StgFormatStampSection(section, 64, stamp, ctx_);
        return Ini((std::u16string(section) + u"Lock").c_str(), key, OptGetSettingsIniPath(ctx_));
    }

    std::vector<uint32_t> LockEvents() const {
        std::vector<uint32_t> out;
        for (uint32_t e : recorder_.events)
            if (e == OPT_EVENT_APPLY_LOCKS || e == OPT_EVENT_APPLY_RESOLUTION_LOCK ||
                e == OPT_EVENT_LOCK_DEFAULTS_WRITTEN || e == OPT_EVENT_LOCK_DEFAULTS_KEPT)
                out.push_back(e);
        return out;
    }

    std::vector<HWND> dialogs_;
};

// OK asks first: Cancel in the box keeps the dialog open and marks nothing;
// OK captures the locked resolution and marks the lock data changed.
TEST_F(FmLocks, OkAsksAndOnlyItsOkMarksTheLockDataChanged) {
    const struct {
        int answer;
        bool open;
        int32_t flag;
        int64_t captured;
    } cases[] = {{IDCANCEL, true, 0, 0}, {IDOK, false, 1, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        HWND lock = Open(kLockDialog);
        ASSERT_NE(lock, nullptr);
        OptSetItemValue(ctx_, ITEM_qdmLockDstResolutionBoth, 3);
        OptSetItemValue(ctx_, ITEM_wdmLock007Info, 0);
        UiWorkArea* ui = PgGetUiWorkArea(ctx_);
        ASSERT_NE(ui, nullptr);
        ui->lockChangesFlag = 0;
        const DWORD boxes = PlatGetMessageBoxCount();
        PlatQueueMessageBoxAnswer(c.answer);
        Command(lock, IDOK);
        ASSERT_EQ(PlatGetMessageBoxCount(), boxes + 1);
        PLAT_MESSAGE_BOX box{};
        PlatGetMessageBox(boxes, &box);
        EXPECT_EQ(std::u16string(box.text), Str(FM_MSG_LOCK_CONFIRM));
        EXPECT_EQ(std::u16string(box.caption), std::u16string(OptGetPrinterName(ctx_)));
        EXPECT_EQ(box.type, static_cast<UINT>(MB_OKCANCEL | MB_ICONWARNING));
        if (c.open) {
            EXPECT_TRUE(IsWindow(lock));
        }
        EXPECT_EQ(ui->lockChangesFlag, c.flag);
        EXPECT_EQ(Value(ctx_, ITEM_wdmLock007Info), c.captured);
        if (IsWindow(lock)) DestroyWindow(lock);
        Lock()->window = nullptr;
    }
}

// After OK on the lock dialog, the device page's apply raises 60, 59, then
// 61 with the document default locked (the stamps' lock sections written) or
// 62 without (the sections deleted), and clears the mark.
TEST_F(FmLocks, ApplyAfterOkCarriesTheLocksAndTheStampLockSections) {
    SeedStamps();
    const struct {
        int64_t defaultLocked;
        uint32_t last;
        bool sections;
    } cases[] = {{1, OPT_EVENT_LOCK_DEFAULTS_WRITTEN, true}, {0, OPT_EVENT_LOCK_DEFAULTS_KEPT, false}};
    HWND page = Open(kDevicePage);
    ASSERT_NE(page, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.defaultLocked);
        OptSetItemValue(ctx_, ITEM_qdmLock000InfoBitDefault, c.defaultLocked);
        HWND lock = Open(kLockDialog);
        ASSERT_NE(lock, nullptr);
        PlatQueueMessageBoxAnswer(IDOK);
        Command(lock, IDOK);
        UiWorkArea* ui = PgGetUiWorkArea(ctx_);
        ASSERT_EQ(ui->lockChangesFlag, 1);
        if (IsWindow(lock)) DestroyWindow(lock);
        Lock()->window = nullptr;

        recorder_ = PgPageRecorder{};
        NMHDR apply{page, 0, PSN_APPLY};
        SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&apply));
        EXPECT_EQ(LockEvents(), (std::vector<uint32_t>{OPT_EVENT_APPLY_RESOLUTION_LOCK, OPT_EVENT_APPLY_LOCKS, c.last}));
        EXPECT_EQ(ui->lockChangesFlag, 0);
        for (uint32_t i = 0; i < kStampNames.size(); ++i)
            EXPECT_EQ(LockSectionKey(i, u"wdmWmCharName"), c.sections ? kStampNames[i] : u"<absent>") << i;
    }
}

// Event 61 writes each stamp into its lock section and leaves the current
// values and the printer's name as they were; actions 318-322 load a lock
// section back only under the default lock; event 62 deletes the sections.
TEST_F(FmLocks, StampLockSectionsAreWrittenLoadedAndCleared) {
    SeedStamps();
    const std::u16string printer = OptGetPrinterName(ctx_);
    OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_wdmWmCharName), u"Working");
    OptSetItemValue(ctx_, ITEM_qdmWmID, 7);

    EXPECT_EQ(FmLockNotify(ctx_, OPT_EVENT_LOCK_DEFAULTS_WRITTEN, nullptr, nullptr), 1);
    for (uint32_t i = 0; i < kStampNames.size(); ++i) EXPECT_EQ(LockSectionKey(i, u"wdmWmCharName"), kStampNames[i]);
    EXPECT_EQ(Text(ctx_, ITEM_wdmWmCharName), u"Working");
    EXPECT_EQ(Value(ctx_, ITEM_qdmWmID), 7);
    EXPECT_EQ(std::u16string(OptGetPrinterName(ctx_)), printer);

    // Not under the default lock: another module may take the action.
    EXPECT_EQ(FmLockAction(ctx_, 319, nullptr), 0);
    EXPECT_EQ(Text(ctx_, ITEM_wdmWmCharName), u"Working");
    OptSetItemValue(ctx_, ITEM_qdmLock000InfoBitDefault, 1);
    EXPECT_EQ(FmLockAction(ctx_, 319, nullptr), 1);
    EXPECT_EQ(Text(ctx_, ITEM_wdmWmCharName), u"Draft");
    EXPECT_EQ(Value(ctx_, ITEM_qdmWmID), 1);
    EXPECT_EQ(std::u16string(OptGetPrinterName(ctx_)), printer);
    EXPECT_EQ(std::u16string(StgGetPrinterSectionName(ctx_)), printer);

    EXPECT_EQ(FmLockNotify(ctx_, OPT_EVENT_LOCK_DEFAULTS_KEPT, nullptr, nullptr), 1);
    for (uint32_t i = 0; i < kStampNames.size(); ++i) EXPECT_EQ(LockSectionKey(i, u"wdmWmCharName"), u"<absent>");
    EXPECT_EQ(std::u16string(OptGetPrinterName(ctx_)), printer);
}

// Actions 318-322 and 10000-11976 are the module's only under the default
// lock; 312, 323 and 326 always; anything else never.
TEST_F(FmLocks, ActionsAnsweredAsTheLocksAllow) {
    const ActionItemPair* paired = OptGetActionItemPairs();
    ASSERT_NE(paired, nullptr);
    ASSERT_NE(paired->action, 0);
    const struct {
        uint16_t action;
        int unlocked;
        int locked;
    } cases[] = {
        {312, 1, 1},    {318, 0, 1},   {322, 0, 1},   {323, 1, 1},      {326, 1, 1},
        {paired->action, 0, 1},        {317, 0, 0},   {324, 0, 0},      {327, 0, 0},
        {9999, 0, 0},   {11977, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        OptSetItemValue(ctx_, ITEM_qdmLock000InfoBitDefault, 0);
        EXPECT_EQ(FmLockAction(ctx_, c.action, nullptr), c.unlocked);
        OptSetItemValue(ctx_, ITEM_qdmLock000InfoBitDefault, 1);
        EXPECT_EQ(FmLockAction(ctx_, c.action, nullptr), c.locked);
    }
}

// The reload takes the stored settings back but keeps the device query's
// answers, and marks the values the printer's.
TEST_F(FmLocks, ReloadKeepsTheBidirectionalAnswers) {
    OptSetItemValue(ctx_, ITEM_qdmBiDirect, 1);
    OptSetItemValue(ctx_, ITEM_qdmBidiFunc, 5);
    OptSetItemValue(ctx_, ITEM_qdmPropertyType, 0);
    ASSERT_EQ(FmLockAction(ctx_, 323, nullptr), 1);
    EXPECT_EQ(Value(ctx_, ITEM_qdmBiDirect), 1);
    EXPECT_EQ(Value(ctx_, ITEM_qdmBidiFunc), 5);
    EXPECT_EQ(Value(ctx_, ITEM_qdmPropertyType), 1);
}

// A document page's apply copies the print method into its lock, except
// the methods 2, 5 and 7.
TEST_F(FmLocks, PrintMethodLockFollowsAllButThreeMethods) {
    const struct {
        int64_t method;
        int64_t lock;
    } cases[] = {{1, 1}, {3, 3}, {2, 9}, {5, 9}, {7, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        OptSetItemValue(ctx_, ITEM_qdmLockPrnMethod, 9);
        OptSetItemValue(ctx_, ITEM_qdmPrnMethod, c.method);
        EXPECT_EQ(FmLockAction(ctx_, OPT_ACTION_DOCUMENT_PAGE_APPLY, nullptr), 1);
        EXPECT_EQ(Value(ctx_, ITEM_qdmLockPrnMethod), c.lock);
    }
}

// The dialog shows the captured values by their labels; every N-up kind
// locked lists the kinds the model offers, one a line. 3151 acts only when
// its box and the lock disagree; 3147 sets the resolution lock from its box.
TEST_F(FmLocks, LockTextsAndBoxes) {
    ItemRecord* nup = OptFindItem(ctx_, ITEM_qdmNUPPOSTKind);
    ItemRecord* tray = OptFindItem(ctx_, ITEM_dmDefaultSource);
    OptSetItemValue(ctx_, ITEM_qdmNUPPOSTKind, OptUiToStoredValue(ctx_, nup, 7202));
    OptSetItemValue(ctx_, ITEM_dmDefaultSource, OptUiToStoredValue(ctx_, tray, 2));  // tray 1
    ASSERT_EQ(FmLockAction(ctx_, OPT_ACTION_CAPTURE_LOCK_INFO, nullptr), 1);
    ASSERT_NE(Open(kLockDialog), nullptr);
    ControlRecord* nupText = LockControl(FM_LOCK_INFO_NUP);
    ASSERT_NE(nupText, nullptr);
    EXPECT_EQ(text_of(LockControl(FM_LOCK_INFO_TRAY)->window), u"Tray 1");
    EXPECT_EQ(text_of(nupText->window), u"4 pages per sheet");

    ControlRecord* all = LockControl(FM_LOCK_NUP_ALL_BOX);
    ASSERT_NE(all, nullptr);
    const struct {
        UINT box;
        int64_t before;
        int consumed;
        int64_t after;
        const char16_t* text;
    } nupCases[] = {
        {BST_UNCHECKED, 0, 0, 0, u"4 pages per sheet"},  // agrees: nothing
        {BST_CHECKED, 0, 1, 1, u"2 pages per sheet\r\n4 pages per sheet"},
        {BST_CHECKED, 1, 0, 1, u"2 pages per sheet\r\n4 pages per sheet"},  // agrees: nothing
        {BST_UNCHECKED, 1, 1, 0, u"4 pages per sheet"},
    };
    for (const auto& c : nupCases) {
        SCOPED_TRACE(testing::Message() << c.box << " " << c.before);
        OptSetItemValue(ctx_, ITEM_qdmLock000InfoBitNupKindAll, c.before);
        EXPECT_EQ(Click(all, c.box), c.consumed);
        EXPECT_EQ(Value(ctx_, ITEM_qdmLock000InfoBitNupKindAll), c.after);
        EXPECT_EQ(text_of(nupText->window), c.text);
    }

    ControlRecord* resolution = LockControl(FM_LOCK_RESOLUTION_BOX);
    ASSERT_NE(resolution, nullptr);
    for (UINT box : {BST_CHECKED, BST_UNCHECKED}) {
        EXPECT_EQ(Click(resolution, box), 1);
        EXPECT_EQ(Value(ctx_, ITEM_qdmLock000InfoBitResolution), box == BST_CHECKED ? 1 : 0);
    }
}

// The resolution list offers the print quality's resolutions, the locked one
// selected; the user's pick is the resolution OK captures.
TEST_F(FmLocks, ResolutionListOffersTheQualityResolutions) {
    constexpr uint16_t kResolutionList = 3148;
    OptSetItemValue(ctx_, ITEM_qdmLockDstResolutionBoth, 3);  // 600 dpi
    HWND lock = Open(kLockDialog);
    ASSERT_NE(lock, nullptr);
    HWND list = GetDlgItem(lock, kResolutionList);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ComboEntries(list), (std::vector<std::u16string>{u"600 dpi", u"1200 dpi"}));
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 0);

    ShowWindow(lock, SW_SHOW);  // the user's dialog: shown, its resolution locked, then picked
    UiDriver::RunUntilIdle();
    ASSERT_TRUE(PlatUserClickWindow(GetDlgItem(lock, FM_LOCK_RESOLUTION_BOX), PLAT_MOUSE_LEFT, 1, 0));
    UiDriver::RunUntilIdle();
    EXPECT_EQ(Value(ctx_, ITEM_qdmLock000InfoBitResolution), 1);
    ASSERT_TRUE(IsWindowVisible(list) && IsWindowEnabled(list));
    ASSERT_TRUE(PlatUserPick(list, 1));
    UiDriver::RunUntilIdle();
    EXPECT_EQ(Value(ctx_, ITEM_qdmLockDstResolutionBoth), 4);
    PlatQueueMessageBoxAnswer(IDOK);
    Command(lock, IDOK);
    EXPECT_EQ(Value(ctx_, ITEM_wdmLock007Info), 4);
}

// The current preset's name and comment; no preset, or a slot without keys,
// leaves both empty.
TEST_F(FmLocks, PresetNameAndCommentOfTheCurrentSlot) {
    const WCHAR* ini = OptGetSettingsIniPath(ctx_);
    const WCHAR* section = StgGetPrinterSectionName(ctx_);
    WritePrivateProfileStringW(section, u"PresetList2Name", u"Office", ini);
    WritePrivateProfileStringW(section, u"PresetList2Comment", u"Both sides", ini);
    const struct {
        int64_t preset;
        const char16_t* name;
        const char16_t* comment;
    } cases[] = {{FM_PRESET_VALUE_NONE, u"", u""}, {FM_PRESET_VALUE_FIRST + 2, u"Office", u"Both sides"},
                 {FM_PRESET_VALUE_FIRST + 15, u"", u""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_wdmPresetName), u"stale");
        OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_wdmPresetComment), u"stale");
        OptSetItemUiValueById(ctx_, ITEM_qdmPresetNo, c.preset);
        ASSERT_EQ(OptGetItemUiValueById(ctx_, ITEM_qdmPresetNo, nullptr), c.preset);
        FmLoadPresetNameComment(ctx_);
        EXPECT_EQ(Text(ctx_, ITEM_wdmPresetName), c.name);
        EXPECT_EQ(Text(ctx_, ITEM_wdmPresetComment), c.comment);
    }
}

// The lock summary's text is built when its paint is offered, starting
// with the paper source's line; the paint is never consumed.
TEST_F(FmLocks, SummaryTextIsBuiltOnPaint) {
    ASSERT_NE(Open(kSummaryDialog), nullptr);
    DialogRecord* page = OptFindDialog(ctx_, kSummaryDialog);
    ControlRecord* text = OptFindControl(ctx_, page, FM_LOCK_SUMMARY_TEXT);
    ASSERT_NE(text, nullptr);
    SetWindowTextW(text->window, u"");
    EXPECT_EQ(FmLockUiHandler(ctx_, page, text, WM_PAINT, 0, 0, nullptr), 0);
    const std::u16string shown = text_of(text->window);
    EXPECT_EQ(shown.rfind(Str(1001), 0), 0u) << Narrow(shown);
}

// ---------------------------------------------------------------- the export package

const WCHAR kX[] = u"C:\\Docs\\mine.rst";

// A package of 12 presets and 2 quality sets: each preset file carries the
// locked tray as its own value with no marker left, the unlocked media keeps
// its value and marker; the quality files, named one higher in base 36, carry
// the locked resolution.
TEST_F(FmLocks, ExportPackageCarriesTheLockedValues) {
    SYSTEMTIME t = {};
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDay = 12;
    t.wHour = 21;
    t.wMinute = 10;
    t.wSecond = 59;
    PlatSetSystemTime(&t);
    CreateDirectoryW(u"C:\\Docs", nullptr);
    std::string ini = "[P1]\r\nCount=12\r\nQualityCount=2\r\nStampCount=0\r\n";
    for (int i = 0; i < 12; ++i) {
        const std::string n = std::to_string(i);
        ini += "PresetList" + n + "=C:\\_quma\\p" + n + ".rst\r\nPresetList" + n + "Name=Preset " + n + "\r\n";
        WriteHostFile("C/_quma/p" + n + ".rst",
                      "[P1]\r\ndmDefaultSource=7\r\ndmDefaultSourceLock=4\r\nqdmMediaType=5\r\nqdmMediaTypeLock=6\r\n");
    }
    for (int i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i);
        ini += "QualityList" + n + "=C:\\_quma\\q" + n + ".rsr\r\nQualityList" + n + "Name=Quality " + n + "\r\n";
        WriteHostFile("C/_quma/q" + n + ".rsr",
                      "[P1]\r\nqdmDstResolutionBoth=1\r\nqdmDstResolutionBothLock=1\r\nqdmDstResolutionW=300\r\n");
    }
    for (int i = 0; i < 10; ++i) ini += "[FreeSize" + std::to_string(i) + "us]\r\nw=1\r\n";
    WriteHostFile("C/_quma/QM52T417.ini", ini);
    OptSetItemValue(ctx_, ITEM_qdmLock000InfoBitTray, 1);
    OptSetItemValue(ctx_, ITEM_qdmLock000InfoBitResolution, 1);
    OptSetItemValue(ctx_, ITEM_dmDefaultSource, 258);
    OptSetItemValue(ctx_, ITEM_qdmDstResolutionBoth, 2);
    OptSetItemValue(ctx_, ITEM_qdmDstResolutionW, 1200);

    ASSERT_TRUE(PrnSaveWithPackage(printer_, kX, ctx_));
    const std::u16string folder = u"C:\\_quma\\quma\\20261212211059mine\\";
    for (char16_t c : std::u16string(u"0123456789AB")) {
        SCOPED_TRACE(static_cast<char>(c));
        const std::u16string preset = folder + u"QU9R9IB" + c + u".rsd";
        EXPECT_EQ(Ini(u"us", u"dmDefaultSource", preset.c_str()), u"258");
        EXPECT_EQ(Ini(u"us", u"dmDefaultSourceLock", preset.c_str()), u"<absent>");
        EXPECT_EQ(Ini(u"us", u"qdmMediaType", preset.c_str()), u"5");
        EXPECT_EQ(Ini(u"us", u"qdmMediaTypeLock", preset.c_str()), u"6");
    }
    for (char16_t c : std::u16string(u"01")) {
        SCOPED_TRACE(static_cast<char>(c));
        const std::u16string quality = folder + u"QU9R9IC" + c + u".rsq";
        EXPECT_EQ(Ini(u"us", u"qdmDstResolutionBoth", quality.c_str()), u"2");
        EXPECT_EQ(Ini(u"us", u"qdmDstResolutionBothLock", quality.c_str()), u"<absent>");
        EXPECT_EQ(Ini(u"us", u"qdmDstResolutionW", quality.c_str()), u"1200");
    }
    PlatSetSystemTime(nullptr);
}

// Events 63 and 64 without a package file name, or with one not shaped as
// one, do nothing and say so.
TEST_F(FmLocks, ExportEventsRefuseNamesThatAreNotPackageFiles) {
    OptSetItemValue(ctx_, ITEM_qdmLock000InfoBitResolution, 1);
    const WCHAR* names[] = {nullptr, u"", u"Q1.rsb", u"C:\\pkg\\QU9R9IB1rsb", u"C:\\p\\k\\g1.rsb"};
    for (const WCHAR* name : names) {
        SCOPED_TRACE(name != nullptr ? Narrow(name) : "null");
        ModuleEventExportTarget target{name};
        EXPECT_EQ(FmLockNotify(ctx_, OPT_EVENT_EXPORT_PRESETS, name != nullptr ? &target : nullptr, nullptr), 0);
        EXPECT_EQ(FmLockNotify(ctx_, OPT_EVENT_EXPORT_QUALITY, name != nullptr ? &target : nullptr, nullptr), 0);
    }
}

}  // namespace
