// The chapter pages: the chapter dialog's page-list parser and its refusals,
// the list limit (also past 512 chapters), Cancel giving back count and
// array together whatever undo levels came and went in between, the
// owner-drawn chapter list, the delete button's state, the kind, tray and
// print lists new chapters take their values from, the tray lists with
// their default-tray marks, the tray labels and the warning of the chapters
// check box.
//
// The sample model's chapter dialog 1044 (page text 2776, kind, tray and
// print lists 2781/2771/2791, buttons 2792/2802/2803 with built-in functions
// 300-302, list 2800) and its cover, insert, back-cover and reverse-cover
// dialogs are shown from its resource module. The sample's trays are the
// stored codes 4 (bypass), 1, 3, 2, 256 (trays 1-4) and 261 (large-capacity
// tray); their value maps give them the codes of their tray groups (8, 2, 6, 3,
// 5, 439: groups 28, 0, 3, 1, 2, 4), which are also the strings of their names.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine_dialogs.h"
#include "fm.h"
#include "option/opt_mod_handlers.h"
#include "option/opt_undo.h"
#include "pg_page_fixture.h"
#include "plat_gdi_test.h"
#include "prn_install_restore.h"
#include "settings/stg_ui_strings.h"

namespace {

constexpr uint16_t kChapterDialog = 1044;
constexpr uint16_t kCoverMarkDialog = 1042;
constexpr uint16_t kPageEdit = 2776;
constexpr uint16_t kTrayList = 2771;
constexpr uint16_t kKindList = 2781;
constexpr uint16_t kPrintList = 2791;
constexpr uint16_t kAdd = 2792;
constexpr uint16_t kDelete = 2802;
constexpr uint16_t kChapterList = 2800;

// A chapter as the tests compare it: page and range text.
using Chapter = std::pair<int, std::u16string>;

class FmChapters : public PgPageTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PgPageTest::SetUp());
        PgStartEngine(ctx_, OptFindDialog(ctx_, kChapterDialog));
        OptSetItemValue(ctx_, ITEM_wdmChapterMax, 10);
        OptSetItemValue(ctx_, ITEM_wdmChapterTrayMax, 3);
        OptSetItemValue(ctx_, ITEM_wdmChapterKind, 0);
        OptSetItemValue(ctx_, ITEM_wdmChapterTray, 1);
        OptSetItemValue(ctx_, ITEM_wdmChapterPrint, 0);
        PlatSetMessageBoxPolicy(PLAT_MSGBOX_FIRST_BUTTON, 0);
    }
    void TearDown() override {
        for (size_t k = 0; k < shown_.size(); ++k) {
            DestroyWindow(shown_[k]);
            ForgetEngineDialog(ctx_, shownIds_[k]);
        }
        PgPageTest::TearDown();
    }

    // A dialog of the sample shown modeless through the engine's page procedure.
    HWND ShowDialog(uint16_t id) {
        HWND window = OpenEngineDialog(ctx_, id, nullptr, &shown_);
        if (window != nullptr) shownIds_.push_back(id);
        return window;
    }
    HWND ShowChapterDialog() { return ShowDialog(kChapterDialog); }

    // The texts a label of the dialog paints.
    std::vector<std::u16string> PaintLabel(uint16_t dialogId, uint16_t id) {
        DialogRecord* dialog = OptFindDialog(ctx_, dialogId);
        ControlRecord* label = OptFindControl(ctx_, dialog, id);
        std::vector<std::u16string> out;
        if (label == nullptr || label->window == nullptr) return out;
        PlatGdiClearTextRuns();
        EXPECT_EQ(FmChapterUiHandler(ctx_, dialog, label, WM_PAINT, 0, 0, nullptr), 1);
        PLAT_GDI_TEXT_RUN run{};
        for (DWORD i = 0; PlatGdiGetTextRun(i, &run); ++i) out.push_back(run.text);
        return out;
    }
    // A user's pick of entry index in a drop list of the dialog.
    static void Pick(HWND dialog, uint16_t id, int index) {
        SendDlgItemMessageW(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        Command(dialog, id, CBN_SELCHANGE);
    }

    // The page text typed and Add pressed.
    static void Add(HWND dialog, const char16_t* text) {
        SetDlgItemTextW(dialog, kPageEdit, text);
        UiDriver::RunUntilIdle();
        Command(dialog, kAdd);
    }

    // The chapter list as pages (kind-0 chapters of tray 1, print 0).
    void Seed(const std::vector<int>& pages) {
        const int64_t kind = OptGetItemValue(ctx_, ITEM_wdmChapterKind, nullptr);
        OptSetItemValue(ctx_, ITEM_wdmChapterKind, 0);
        OptClearChapters(ctx_);
        std::vector<uint32_t> list(pages.begin(), pages.end());
        list.push_back(0);
        ASSERT_EQ(OptMergeChapterPages(ctx_, list.data(), nullptr), CHAPTER_DONE);
        OptSetItemValue(ctx_, ITEM_wdmChapterKind, kind);
    }
    std::vector<Chapter> Chapters() const {
        std::vector<Chapter> out;
        const auto n = static_cast<int32_t>(OptGetItemValue(ctx_, ITEM_wdmChapterNum, nullptr));
        for (int32_t i = 0; i < n; ++i) {
            const ChapterEntry* e = OptGetChapterEntry(ctx_, i);
            if (e == nullptr) break;
            out.emplace_back(e->page, std::u16string(e->range));
        }
        // The array ends where the count says.
        const ChapterEntry* end = ctx_->work->chapters + n;
        EXPECT_EQ(end->page, 0) << "entry past the count";
        return out;
    }
    static std::vector<Chapter> Pages(const std::vector<int>& pages) {
        std::vector<Chapter> out;
        for (int p : pages) out.emplace_back(p, u"");
        return out;
    }

    std::u16string Str(uint16_t id) const {
        WCHAR text[1025] = {};
        StgLoadUiString(ctx_, id, text, 1025, TRUE);
        return text;
    }
    // The texts of the message boxes shown since `from`.
    static std::vector<std::u16string> BoxesSince(DWORD from) {
        std::vector<std::u16string> out;
        for (DWORD i = from; i < PlatGetMessageBoxCount(); ++i) {
            PLAT_MESSAGE_BOX box{};
            PlatGetMessageBox(i, &box);
            out.push_back(box.text);
        }
        return out;
    }

    // The dialogs shown, with the id of each.
    std::vector<HWND> shown_;
    std::vector<uint16_t> shownIds_;
};

// ---------------------------------------------------------------- the page list

// The paper feed units and the large capacity tray installed: the tray
// lists offer every tray.
void InstallOptionTrays(DriverContext* ctx) {
    OptSetItemValue(ctx, ITEM_qdmSourceOptionType1Step, 1);
    OptSetItemValue(ctx, ITEM_qdm1StepOptionNum, 2);
    OptSetItemValue(ctx, ITEM_qdmSourceOptionTypeLCT1, 1);
}

TEST_F(FmChapters, PageTextsAddTheirChaptersOrAreRefusedWithTheListUnchanged) {
    HWND dialog = ShowChapterDialog();
    ASSERT_NE(dialog, nullptr);
    const struct {
        const char16_t* text;
        int kind;
        std::vector<Chapter> added;  // besides the seeded page 20; empty when refused or nothing added
        uint16_t message;            // 0: none
    } cases[] = {
        {u"3-5", 0, Pages({3, 4, 5}), 0},
        {u"5-3", 0, Pages({3, 4, 5}), 0},
        {u"1,3-5,8-9", 0, Pages({1, 3, 4, 5, 8, 9}), 0},
        {u"3-5", 3, {{3, u"3-5"}}, 0},
        {u"4-4", 3, {{4, u"4"}}, 0},
        {u"5-3,1", 3, {{1, u"1"}, {3, u"3-5"}}, 0},
        {u"1,", 0, Pages({1}), 0},
        {u"", 0, {}, 0},
        {u",3-5", 0, {}, 10073},
        {u"3-", 0, {}, 10073},
        {u"-3", 0, {}, 10073},
        {u"3--5", 0, {}, 10073},
        {u"3-5-7", 0, {}, 10073},
        {u"1,,2", 0, {}, 10073},
        {u",", 0, {}, 10073},
        {u"0", 0, {}, 10073},
        {u"30001", 0, {}, 10073},
        {u"99999999999", 0, {}, 10073},
        {u"2,0-4", 0, {}, 10073},
        {u"1, 2", 0, {}, 12049},
        {u"1;2", 0, {}, 12049},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << Narrow(c.text) << " kind " << c.kind);
        ASSERT_NO_FATAL_FAILURE(Seed({20}));
        OptSetItemValue(ctx_, ITEM_wdmChapterKind, c.kind);
        const DWORD boxes = PlatGetMessageBoxCount();
        Add(dialog, c.text);
        std::vector<Chapter> expected = c.added;
        expected.emplace_back(20, u"");
        EXPECT_EQ(Chapters(), expected);
        const std::vector<std::u16string> shown = BoxesSince(boxes);
        if (c.message == 0) {
            EXPECT_TRUE(shown.empty());
        } else {
            EXPECT_EQ(shown, std::vector<std::u16string>{Str(c.message)});
            EXPECT_EQ(GetFocus(), GetDlgItem(dialog, kPageEdit));
        }
    }
}

TEST_F(FmChapters, MoreChaptersThanTheLimitAreRefusedWithTheFullMessage) {
    HWND dialog = ShowChapterDialog();
    ASSERT_NE(dialog, nullptr);
    const struct {
        const char16_t* text;
        int kind;
    } cases[] = {
        {u"1-11", 0},                       // the range parser stops at the 11th page
        {u"1,2,3,4,5,6,7,8,9,10,11", 0},    // the singles reach the merge, which refuses
        {u"1-2,3-4,5-6,7-8,9-10,11-12,13-14,15-16,17-18,19-20,21-22", 3},  // eleven ranges
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        ASSERT_NO_FATAL_FAILURE(Seed({}));
        OptSetItemValue(ctx_, ITEM_wdmChapterKind, c.kind);
        const DWORD boxes = PlatGetMessageBoxCount();
        Add(dialog, c.text);
        EXPECT_TRUE(Chapters().empty());
        EXPECT_EQ(BoxesSince(boxes), std::vector<std::u16string>{Str(10065)});
    }
    // Ten is the limit, and a full list takes no eleventh.
    OptSetItemValue(ctx_, ITEM_wdmChapterKind, 0);
    Add(dialog, u"1-10");
    EXPECT_EQ(Chapters().size(), 10u);
    const DWORD boxes = PlatGetMessageBoxCount();
    Add(dialog, u"11");
    EXPECT_EQ(Chapters().size(), 10u);
    EXPECT_EQ(BoxesSince(boxes), std::vector<std::u16string>{Str(10065)});
}

TEST_F(FmChapters, AModelOfSixHundredChaptersTakesTheSixHundredth) {
    OptSetItemValue(ctx_, ITEM_wdmChapterMax, 600);
    HWND dialog = ShowChapterDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(SendDlgItemMessageW(dialog, kChapterList, LB_GETCOUNT, 0, 0), 600);
    Add(dialog, u"1-599");
    ASSERT_EQ(Chapters().size(), 599u);
    const DWORD boxes = PlatGetMessageBoxCount();
    Add(dialog, u"30000");
    const std::vector<Chapter> list = Chapters();
    ASSERT_EQ(list.size(), 600u);
    EXPECT_EQ(list.back().first, 30000);
    EXPECT_TRUE(BoxesSince(boxes).empty());
    // Full now: the 601st is refused.
    Add(dialog, u"29999");
    EXPECT_EQ(Chapters().size(), 600u);
    EXPECT_EQ(BoxesSince(boxes), std::vector<std::u16string>{Str(10065)});
    // In one go as well: 600 pages, one more refused, one range.
    const struct {
        const char16_t* text;
        int kind;
        size_t chapters;
    } cases[] = {{u"1-600", 0, 600}, {u"1-600,700", 0, 0}, {u"600-1", 3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        ASSERT_NO_FATAL_FAILURE(Seed({}));
        OptSetItemValue(ctx_, ITEM_wdmChapterKind, c.kind);
        Add(dialog, c.text);
        EXPECT_EQ(Chapters().size(), c.chapters);
    }
}

// ---------------------------------------------------------------- Cancel and the undo levels

// The chapter dialog's script: each step one action on the open dialog.
struct ChapterScript {
    std::vector<std::function<void(HWND)>> steps;
};
BOOL play_chapter_script(HWND dialog, UINT step, void* context) {
    auto* script = static_cast<ChapterScript*>(context);
    if (step >= script->steps.size()) return FALSE;
    script->steps[step](dialog);
    UiDriver::RunUntilIdle();
    return TRUE;
}
BOOL close_with(HWND dialog, UINT step, void* context) {
    if (step != 0) return FALSE;
    SendMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(reinterpret_cast<uintptr_t>(context)), 0);
    return TRUE;
}

TEST_F(FmChapters, CancelGivesBackCountAndArrayTogetherAfterNestedUndoLevels) {
    // Between the edit and the Cancel: a second sub-dialog accepted or
    // cancelled, or an undo level pushed and dropped (icon lists, stamp
    // fills); the chapter dialog then cancelled or accepted.
    enum Between { NONE, SUB_OK, SUB_CANCEL, PUSH_DROP, TWO_PUSHES_DROPPED };
    const struct {
        const char* name;
        std::vector<int> seed;
        const char16_t* add;  // null: delete entry 1 instead
        Between between;
        WORD close;
        std::vector<int> after;
    } cases[] = {
        {"add, cancel", {20}, u"1,3-5", NONE, IDCANCEL, {20}},
        {"add, sub-dialog OK, cancel", {20}, u"1,3-5", SUB_OK, IDCANCEL, {20}},
        {"add, sub-dialog cancelled, cancel", {20}, u"1,3-5", SUB_CANCEL, IDCANCEL, {20}},
        {"add, pushed and dropped, cancel", {20}, u"1,3-5", PUSH_DROP, IDCANCEL, {20}},
        {"add, two levels dropped, cancel", {20}, u"1,3-5", TWO_PUSHES_DROPPED, IDCANCEL, {20}},
        {"delete, cancel", {3, 7, 20}, nullptr, NONE, IDCANCEL, {3, 7, 20}},
        {"delete, sub-dialog OK, cancel", {3, 7, 20}, nullptr, SUB_OK, IDCANCEL, {3, 7, 20}},
        {"add, sub-dialog OK, OK", {20}, u"1,3-5", SUB_OK, IDOK, {1, 3, 4, 5, 20}},
        {"delete, sub-dialog OK, OK", {3, 7, 20}, nullptr, SUB_OK, IDOK, {3, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Seed(c.seed));
        ChapterScript script;
        if (c.add != nullptr) {
            const char16_t* text = c.add;
            script.steps.push_back([text](HWND d) { SetDlgItemTextW(d, kPageEdit, text); });
            script.steps.push_back([](HWND d) { Command(d, kAdd); });
        } else {
            script.steps.push_back([](HWND d) {
                SendDlgItemMessageW(d, kChapterList, LB_SETCURSEL, 1, 0);
                Command(d, kChapterList, LBN_SELCHANGE);
            });
            script.steps.push_back([](HWND d) { Command(d, kDelete); });  // the question's first button: OK
        }
        DriverContext* ctx = ctx_;
        switch (c.between) {
        case SUB_OK:
        case SUB_CANCEL: {
            const WORD sub = c.between == SUB_OK ? IDOK : IDCANCEL;
            script.steps.push_back([ctx, sub](HWND d) {
                PlatUserOnDialogShown(kCoverMarkDialog, close_with, reinterpret_cast<void*>(static_cast<uintptr_t>(sub)));
                PgRunSubDialog(ctx, 4, kCoverMarkDialog, d);
                PlatUserOnDialogShown(kCoverMarkDialog, nullptr, nullptr);
                ctx->activeDialog = kChapterDialog;
            });
            break;
        }
        case PUSH_DROP:
            script.steps.push_back([ctx](HWND) {
                OptPushUndo(ctx);
                OptPopUndo(ctx, 0);
            });
            break;
        case TWO_PUSHES_DROPPED:
            script.steps.push_back([ctx](HWND) {
                OptPushUndo(ctx);
                OptPushUndo(ctx);
                OptPopUndo(ctx, 0);
                OptPopUndo(ctx, 1);
            });
            break;
        case NONE: break;
        }
        const WORD close = c.close;
        script.steps.push_back([close](HWND d) { SendMessageW(d, WM_COMMAND, close, 0); });
        PlatUserOnDialogShown(kChapterDialog, play_chapter_script, &script);
        EXPECT_EQ(PgRunSubDialog(ctx_, 4, kChapterDialog, nullptr), c.close);
        PlatUserOnDialogShown(kChapterDialog, nullptr, nullptr);
        EXPECT_EQ(Chapters(), Pages(c.after));
        if (c.close == IDOK) {
            // OK recounts the trays the kind-0 chapters use: one group.
            EXPECT_EQ(OptGetItemValue(ctx_, ITEM_wdmChapterTrayNum, nullptr), 1);
            EXPECT_EQ(OptGetItemValue(ctx_, ITEM_wdmChapterUseTray1, nullptr), 1);
        }
    }
}

TEST_F(FmChapters, TheSnapshotsFollowTheUndoLevelsAndLoseTheOldestAtAFourthPush) {
    // Levels pushed over lists A, B, C and D: the fourth push loses A, as
    // the value copies lose theirs; each restoring pop gives back count and
    // array of its own level.
    ASSERT_NO_FATAL_FAILURE(Seed({1}));
    OptPushUndo(ctx_);  // A = {1}
    ASSERT_NO_FATAL_FAILURE(Seed({1, 2}));
    OptPushUndo(ctx_);  // B
    ASSERT_NO_FATAL_FAILURE(Seed({1, 2, 3}));
    OptPushUndo(ctx_);  // C
    ASSERT_NO_FATAL_FAILURE(Seed({1, 2, 3, 4}));
    OptPushUndo(ctx_);  // D; A is gone
    ASSERT_NO_FATAL_FAILURE(Seed({9}));
    const std::vector<std::vector<int>> pops = {{1, 2, 3, 4}, {1, 2, 3}, {1, 2}, {1, 2}};
    for (const auto& expected : pops) {
        OptPopUndo(ctx_, 1);
        EXPECT_EQ(Chapters(), Pages(expected));
    }
}

// ---------------------------------------------------------------- the lists

TEST_F(FmChapters, TheListDrawsFiveColumnsAndTheDeleteButtonFollowsTheSelection) {
    ASSERT_NO_FATAL_FAILURE(Seed({}));
    OptSetItemValue(ctx_, ITEM_wdmChapterPrint, 1);
    uint32_t pages[] = {3, 0};
    ASSERT_EQ(OptMergeChapterPages(ctx_, pages, nullptr), CHAPTER_DONE);
    OptSetItemValue(ctx_, ITEM_wdmChapterKind, 3);
    WCHAR ranges[2][CHAPTER_RANGE_CCH] = {u"5-8", u""};
    uint32_t range[] = {5, 0};
    ASSERT_EQ(OptMergeChapterPages(ctx_, range, ranges), CHAPTER_DONE);
    HWND dialog = ShowChapterDialog();
    ASSERT_NE(dialog, nullptr);
    DialogRecord* record = OptFindDialog(ctx_, kChapterDialog);
    // The tray column names the chapter's tray (1, tray 1) as the tray list does.
    const std::u16string tray = u"Tray 1";

    HDC dc = CreateCompatibleDC(nullptr);
    const struct {
        UINT item;
        UINT dialog;
        std::vector<std::u16string> texts;
        int foreground;
    } cases[] = {
        {0, kChapterDialog, {u"1", u"3", Str(906), tray, Str(909)}, COLOR_MENUTEXT},
        {1, kChapterDialog, {u"2", u"5-8", Str(13535), tray, Str(909)}, COLOR_MENUTEXT},
        {2, kChapterDialog, {u"3", u"", u"", u"", u""}, COLOR_MENUTEXT},
        {0, 1042, {u"1", u"3", Str(906), tray, Str(909)}, COLOR_GRAYTEXT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dialog << " entry " << c.item);
        DialogRecord page = *record;
        page.templateId = static_cast<uint16_t>(c.dialog);
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_LISTBOX;
        dis.itemID = c.item;
        dis.itemAction = ODA_DRAWENTIRE;
        dis.hDC = dc;
        dis.rcItem = RECT{0, 0, 320, 16};
        PlatGdiClearTextRuns();
        FmDrawChapterEntry(ctx_, &page, nullptr, &dis);
        // Empty cells draw no text.
        const int lefts[] = {0, 24, 50, 142, 246};
        DWORD run = 0;
        for (size_t column = 0; column < 5; ++column) {
            if (c.texts[column].empty()) continue;
            PLAT_GDI_TEXT_RUN drawn{};
            ASSERT_TRUE(PlatGdiGetTextRun(run++, &drawn)) << "column " << column;
            EXPECT_EQ(std::u16string(drawn.text), c.texts[column]) << "column " << column;
            EXPECT_EQ(drawn.layout.left, lefts[column]) << "column " << column;
            EXPECT_EQ(drawn.colour, GetSysColor(c.foreground));
        }
        EXPECT_EQ(PlatGdiTextRunCount(), run);
    }
    DeleteDC(dc);

    // Delete is greyed without a chapter selected.
    ControlRecord* del = OptFindControl(ctx_, record, kDelete);
    ASSERT_NE(del, nullptr);
    const struct {
        int selection;
        bool greyed;
    } states[] = {{0, false}, {1, false}, {2, true}, {-1, true}};
    for (const auto& s : states) {
        SCOPED_TRACE(s.selection);
        SendDlgItemMessageW(dialog, kChapterList, LB_SETCURSEL, static_cast<WPARAM>(s.selection), 0);
        del->state = 0;
        ModuleEventControlState arg{del, record, 0};
        OptBroadcastModuleEvent(ctx_, OPT_EVENT_CONTROL_STATE, &arg);
        EXPECT_EQ((del->state & 0xC) == 0x4, s.greyed);
        EXPECT_EQ(arg.changed, s.greyed ? 1u : 0u);
    }
}

TEST_F(FmChapters, TrayListsNameTheTraysAndMarkTheDefaultTrays) {
    InstallOptionTrays(ctx_);
    // The chapter tray list: a default tray the printer reported, or every
    // tray of a group a mask names.
    const std::vector<std::u16string> names = {u"Bypass Tray", u"Tray 1", u"Tray 2", u"Tray 3",
                                               u"Large Capacity Tray"};
    const int64_t stored[] = {4, 1, 3, 2, 261};
    const struct {
        const char* name;
        int64_t bidi, sep1, sep2, sep3, trayMax;
        std::vector<uint16_t> marks;  // per entry: bypass, tray 1-3, LCT; 0 = none
    } chapterCases[] = {
        {"reported", 0x1C, 0, 0, 0, 3, {0, 912, 913, 914, 0}},
        {"not reported", 0, 0, 0, 0, 3, {0, 0, 0, 0, 0}},
        {"slots above the tray maximum", 0x1C, 0, 0, 0, 1, {0, 912, 0, 0, 0}},
        {"group masks of slot 1: trays 2 and 3", 0, (1 << 1) | (1 << 2), 0, 0, 3, {0, 0, 912, 912, 0}},
        {"group mask of slot 2: tray 1", 0, 0, 1 << 0, 0, 3, {0, 913, 0, 0, 0}},
        {"group mask of slot 3: the bypass tray", 0, 0, 0, 1 << 28, 3, {914, 0, 0, 0, 0}},
        {"a reported slot before a mask", 0x04, 0, 1 << 0, 0, 3, {0, 912, 0, 0, 0}},
    };
    HWND dialog = ShowChapterDialog();
    ASSERT_NE(dialog, nullptr);
    DialogRecord* record = OptFindDialog(ctx_, kChapterDialog);
    ControlRecord* trayList = OptFindControl(ctx_, record, kTrayList);
    ASSERT_NE(trayList, nullptr);
    OptSetItemValue(ctx_, ITEM_qdmChapterDefTray1, 1);
    OptSetItemValue(ctx_, ITEM_qdmChapterDefTray2, 3);
    OptSetItemValue(ctx_, ITEM_qdmChapterDefTray3, 2);
    for (const auto& c : chapterCases) {
        SCOPED_TRACE(c.name);
        OptSetItemValue(ctx_, ITEM_qdmBidiFunc, c.bidi);
        OptSetItemValue(ctx_, ITEM_qdmTrayChapterSep1, c.sep1);
        OptSetItemValue(ctx_, ITEM_qdmTrayChapterSep2, c.sep2);
        OptSetItemValue(ctx_, ITEM_qdmTrayChapterSep3, c.sep3);
        OptSetItemValue(ctx_, ITEM_wdmChapterTrayMax, c.trayMax);
        FmChapterUiHandler(ctx_, record, trayList, WM_INITDIALOG, 0, 0, nullptr);
        const std::vector<std::u16string> entries = ComboEntries(trayList->window);
        ASSERT_EQ(entries.size(), c.marks.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            std::u16string expected = names[i];
            if (c.marks[i] != 0) expected += u"   " + Str(c.marks[i]);
            EXPECT_EQ(entries[i], expected) << "entry " << i;
            const auto ui = SendMessageW(trayList->window, CB_GETITEMDATA, i, 0);
            EXPECT_EQ(OptUiToStoredValue(ctx_, trayList->item, ui), stored[i]) << "entry " << i;
        }
    }

    // The cover, insert, back-cover and reverse-cover dialogs: their tray
    // lists name the trays (the cover's without the automatic choice), the
    // default tray marked while its bit of qdmBidiFunc is set.
    OptSetItemValue(ctx_, ITEM_qdmCoverDefTray, 1);
    OptSetItemValue(ctx_, ITEM_qdmMPDefTray, 3);
    OptSetItemValue(ctx_, ITEM_qdmReverseCoverDefTray, 2);
    std::vector<std::u16string> withAuto = names;
    withAuto.insert(withAuto.begin(), u"Auto Select");
    const struct {
        uint16_t dialog, control;
        int64_t bidi;
        bool automatic;  // the list starts with the automatic choice
        int marked;      // entry marked; -1 none
        uint16_t mark;
    } coverCases[] = {
        {1030, 2440, 0x01, false, 1, 916}, {1043, 2752, 0x01, true, 2, 916}, {1031, 2443, 0x02, true, 3, 911},
        {4014, 2846, 0x40, true, 4, 919},  {1030, 2440, 0x7E, false, -1, 0}, {4014, 2846, 0x3F, true, -1, 0},
    };
    for (const auto& c : coverCases) {
        SCOPED_TRACE(testing::Message() << c.dialog << " bidi " << c.bidi);
        OptSetItemValue(ctx_, ITEM_qdmBidiFunc, c.bidi);
        HWND cover = ShowDialog(c.dialog);
        ASSERT_NE(cover, nullptr);
        std::vector<std::u16string> expected = c.automatic ? withAuto : names;
        if (c.marked >= 0) expected[static_cast<size_t>(c.marked)] += u"   " + Str(c.mark);
        EXPECT_EQ(ComboEntries(GetDlgItem(cover, c.control)), expected);
    }
}

TEST_F(FmChapters, NewChaptersTakeTheKindTrayAndPrintPickedInTheirLists) {
    InstallOptionTrays(ctx_);
    HWND dialog = ShowChapterDialog();
    ASSERT_NE(dialog, nullptr);
    // The engine names the add and delete buttons.
    const struct {
        uint16_t id;
        const char16_t* text;
    } buttons[] = {{kAdd, u"&Add"}, {kDelete, u"&Delete"}, {2803, u"D&elete All"}};
    for (const auto& b : buttons) {
        WCHAR text[64] = {};
        GetDlgItemTextW(dialog, b.id, text, 64);
        EXPECT_EQ(std::u16string(text), b.text) << b.id;
    }
    const std::vector<std::u16string> kinds = {Str(906), Str(907), Str(908), Str(13535)};
    const std::vector<std::u16string> prints = {Str(915), Str(909), Str(910)};
    EXPECT_EQ(ComboEntries(GetDlgItem(dialog, kKindList)), kinds);
    EXPECT_EQ(ComboEntries(GetDlgItem(dialog, kPrintList)), prints);
    // The lists show the values of the items (kind 0, tray 1, print 0).
    EXPECT_EQ(SendDlgItemMessageW(dialog, kKindList, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendDlgItemMessageW(dialog, kTrayList, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendDlgItemMessageW(dialog, kPrintList, CB_GETCURSEL, 0, 0), 0);
    const struct {
        int kind, tray, print;  // entries picked
        const char16_t* text;
        ChapterEntry added;  // the chapter the page text gave: page, tray, kind, print, range
    } cases[] = {
        {0, 2, 1, u"7", {7, 3, 0, 1, u""}},
        {0, 0, 2, u"7", {7, 4, 0, 2, u""}},
        {3, 4, 0, u"3-5", {3, 261, 3, 0, u"3-5"}},
        {1, 3, 1, u"7", {7, 0, 1, 0, u""}},  // a new sheet takes neither tray nor print
        {2, 1, 0, u"7", {7, 0, 2, 0, u""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " tray " << c.tray << " print " << c.print);
        ASSERT_NO_FATAL_FAILURE(Seed({}));
        Pick(dialog, kKindList, c.kind);
        Pick(dialog, kTrayList, c.tray);
        Pick(dialog, kPrintList, c.print);
        EXPECT_EQ(OptGetItemValue(ctx_, ITEM_wdmChapterKind, nullptr), c.added.kind);
        EXPECT_EQ(OptGetItemValue(ctx_, ITEM_wdmChapterPrint, nullptr), c.print);
        Add(dialog, c.text);
        ASSERT_EQ(OptGetItemValue(ctx_, ITEM_wdmChapterNum, nullptr), 1);
        const ChapterEntry* e = OptGetChapterEntry(ctx_, 0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->page, c.added.page);
        EXPECT_EQ(e->tray, c.added.tray);
        EXPECT_EQ(e->kind, c.added.kind);
        EXPECT_EQ(e->print, c.added.print);
        EXPECT_EQ(std::u16string(e->range), std::u16string(c.added.range));
    }
}

TEST_F(FmChapters, TrayLabelsNameTheInsertTrayWithItsPaperAndTheOtherPagesTray) {
    OptSetItemValue(ctx_, ITEM_wdmChapterTray, 3);
    OptSetItemValue(ctx_, ITEM_qdmCoverInputTray, 4);
    OptSetItemValue(ctx_, ITEM_qdmMPInputTray, 261);
    OptSetItemValue(ctx_, ITEM_qdmBackCoverInputTray, 2);
    OptSetItemValue(ctx_, ITEM_qdmReverseCoverInputTray, 3);
    const std::u16string separator = Str(854);
    const struct {
        uint16_t dialog, label;
        std::u16string first;  // the first text painted: the tray's name (and the separator before its paper)
        bool more;             // the tray's paper and media follow
    } cases[] = {
        {kChapterDialog, 2772, u"Tray 2" + separator, true}, {kChapterDialog, 2463, u"Auto Select", false},
        {1030, 2458, u"Bypass Tray" + separator, true},    {1030, 2463, u"Auto Select", false},
        {1031, 2518, u"Large Capacity Tray" + separator, true},
        {1043, 2754, u"Tray 3" + separator, true},           {4014, 2847, u"Tray 2" + separator, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dialog << " label " << c.label);
        if (OptFindDialog(ctx_, c.dialog)->window == nullptr) {
            ASSERT_NE(ShowDialog(c.dialog), nullptr);
        }
        const std::vector<std::u16string> texts = PaintLabel(c.dialog, c.label);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0], c.first);
        EXPECT_EQ(texts.size() > 1, c.more);
    }
    // The other pages' label follows the paper source.
    OptSetItemValue(ctx_, ITEM_dmDefaultSource, 1);
    EXPECT_EQ(PaintLabel(kChapterDialog, 2463), std::vector<std::u16string>{u"Tray 1"});
}

TEST_F(FmChapters, TickingChaptersWarnsOnceWhenAChapterUsesThePaperSource) {
    const char script[] =
        "dialog 9001 0 0 200 100 0 \"\"\ncontrol BUTTON 2726 10 10 80 14 0x00010003 \"Chapters\"\nend\n";
    ASSERT_NO_FATAL_FAILURE(ShowPage(script, {Control(2726, CTL_CHECKBOX, ITEM_qdmFuncSelectChapter)}));
    ASSERT_NO_FATAL_FAILURE(Seed({3, 9}));  // tray 1
    const struct {
        const char* name;
        int64_t source, chaptersOn;
        BOOL ticked;
        bool warned;
    } cases[] = {
        {"a chapter on the source", 1, 0, TRUE, true},
        {"no chapter on the source", 3, 0, TRUE, false},
        {"automatic source", 7, 0, TRUE, false},
        {"chapters on already", 1, 1, TRUE, false},
        {"cleared", 1, 0, FALSE, false},
    };
    // The box sits on the chapter dialog; the cover-and-mark page has one too.
    for (const uint16_t dialog : {kChapterDialog, uint16_t{1042}})
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(dialog));
        page_.templateId = dialog;
        OptSetItemValue(ctx_, ITEM_dmDefaultSource, c.source);
        OptSetItemValue(ctx_, ITEM_qdmFuncSelectChapter, c.chaptersOn);
        ControlRecord* box = Find(2726);
        SendMessageW(box->window, BM_SETCHECK, c.ticked ? BST_CHECKED : BST_UNCHECKED, 0);
        const DWORD boxes = PlatGetMessageBoxCount();
        EXPECT_EQ(FmChapterUiHandler(ctx_, &page_, box, WM_COMMAND, MAKEWPARAM(2726, BN_CLICKED), 0, nullptr), 0);
        EXPECT_EQ(BoxesSince(boxes), c.warned ? std::vector<std::u16string>{Str(10074)} : std::vector<std::u16string>{});
    }
}

}  // namespace
