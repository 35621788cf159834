// The chapter list: merge with its refusal rules, delete, clear, compare, and
// the list's keys in a settings file.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "opt_test_context.h"
#include "option/opt_mod_handlers.h"
#include "option/option.h"
#include "plat_fixture.h"
#include "settings/settings.h"
#include "wcrt.h"

namespace {

// These tests drive the chapter list of one option context through merge, delete, clear, compare,
// save and load, and check the entries along with the count and tray items. The fixture gives the
// context a printer name, a settings file path and default limits. Tests then put a starting list
// straight into the entries, set the option items that describe a new chapter, and call the
// function under test. Because the merge takes kind, tray and print from those items rather than
// from arguments, they must be set before each call. Table-driven tests share one context across
// their cases, so each case resets the state it depends on.
constexpr WCHAR kIni[] = u"C:\\Windows\\chapters.ini";

// A chapter as the tests write it; range "" for other kinds.
struct Chapter {
    // Pages number from 1 in these tests; an entry with page 0 is an empty one.
    uint16_t page;
    uint8_t kind;
    uint16_t tray;
    uint8_t print;
    // Seed copies this text, so chapters that go through Seed need at least an empty string. The
    // null used for an added chapter is fine because Seed never receives it.
    const char16_t* range;
};

class OptModChapters : public PlatTest {
protected:
    // The base fixture is set up first, and a failed context check stops here before the work area
    // is written to. Save and load later find their section and file through the printer name and
    // path stored here.
    void SetUp() override {
        PlatTest::SetUp();
        ASSERT_NE(ctx_.get(), nullptr);
        lstrcpynW(ctx_->work->printerName, u"P1", MAX_PATH);
        lstrcpynW(ctx_->work->settingsIniPath, kIni, MAX_PATH);
        // The entry array holds one entry more than this limit, so the default of 5 gives six
        // entries. Tests that need another limit set it before they seed.
        Set(ITEM_wdmChapterMax, 5);
        Set(ITEM_wdmChapterTrayMax, 8);
    }
    void TearDown() override {
        OptUnloadExtensionModules(ctx_);  // frees the chapter array
        PlatTest::TearDown();
    }

    void Set(uint16_t id, int64_t v) const { OptSetItemValue(ctx_, id, v); }
    int64_t Get(uint16_t id) const { return OptGetItemValue(ctx_, id, nullptr); }

    // Puts the list in place as the loaders do: the count, then the entries.
    void Seed(const std::vector<Chapter>& list) const {
        // The count has to come first: OptGetChapterEntry returns null for an index at or beyond
        // it, so with the old count the loop below could fail on its first new entry.
        Set(ITEM_wdmChapterNum, static_cast<int64_t>(list.size()));
        for (size_t i = 0; i < list.size(); ++i) {
            ChapterEntry* e = OptGetChapterEntry(ctx_, static_cast<int32_t>(i));
            // A fatal assertion inside a helper returns from the helper only. The calling test
            // goes on with a partly filled list, though it is already marked as failed.
            ASSERT_NE(e, nullptr);
            *e = ChapterEntry{};
            e->page = list[i].page;
            e->kind = list[i].kind;
            e->tray = list[i].tray;
            e->print = list[i].print;
            lstrcpynW(e->range, list[i].range, CHAPTER_RANGE_CCH);
        }
    }
    // The pages of the list as wdmChapterNum counts it.
    std::vector<uint16_t> Pages() const {
        std::vector<uint16_t> pages;
        // The loop has no bound of its own and relies on the null returned past the last listed
        // entry. That lookup is also limited by the array, so it ends even when the count is too
        // large.
        for (int32_t i = 0;; ++i) {
            const ChapterEntry* e = OptGetChapterEntry(ctx_, i);
            if (e == nullptr) break;
            pages.push_back(e->page);
        }
        return pages;
    }
    // Sets the three items that the next merge applies to all the pages it is given. They stay set
    // until changed, so a later merge without this call would reuse them.
    void NewChapters(uint8_t kind, int16_t tray, uint8_t print) const {
        Set(ITEM_wdmChapterKind, kind);
        Set(ITEM_wdmChapterTray, tray);
        Set(ITEM_wdmChapterPrint, print);
    }

    TestOptContext ctx_;
};

// Covers page order, duplicates, overlap and the list limit. Refusal is all or nothing: the list
// must come back unchanged. For example, 4-6 is refused because page 5 is already a chapter, and
// 9-12 because it encloses 10-11, while 12-14 starts just after 10-11 and goes in.
TEST_F(OptModChapters, MergeInsertsReplacesAndRefuses) {
    using Ranges = std::vector<std::u16string>;
    struct Case {
        const char* what;
        std::vector<Chapter> before;
        Chapter added;  // page unused: the pages come from `pages`
        // A 0 ends the page list, so every row needs one; {5, 5, 9, 0} adds pages 5 and 9.
        std::vector<uint32_t> pages;
        Ranges ranges;  // empty: no range list
        // The limit applies to the resulting list. With a limit of 2 and pages 1 and 2 present,
        // adding page 3 is refused, but giving page 2 again replaces that entry and the count
        // stays 2.
        int64_t chapterMax;
        int32_t result;
        std::vector<uint16_t> after;
    };
    const Case cases[] = {
        {"insert between", {{3, 0, 2, 0, u""}, {8, 0, 2, 0, u""}}, {0, 0, 2, 0, nullptr}, {5, 0}, {}, 5,
         CHAPTER_DONE, {3, 5, 8}},
        {"pages given twice count once", {{3, 0, 2, 0, u""}}, {0, 0, 2, 0, nullptr}, {5, 5, 9, 0}, {}, 5,
         CHAPTER_DONE, {3, 5, 9}},
        {"into an empty list", {}, {0, 0, 2, 0, nullptr}, {7, 0}, {}, 5, CHAPTER_DONE, {7}},
        {"range over an existing page", {{5, 0, 2, 0, u""}}, {0, 3, 2, 0, nullptr}, {4, 0}, {u"4-6"}, 5,
         CHAPTER_REFUSED, {5}},
        {"range around an existing range", {{10, 3, 2, 0, u"10-11"}}, {0, 3, 2, 0, nullptr}, {9, 0}, {u"9-12"}, 5,
         CHAPTER_REFUSED, {10}},
        {"range beside an existing range", {{10, 3, 2, 0, u"10-11"}}, {0, 3, 2, 0, nullptr}, {12, 0}, {u"12-14"},
         5, CHAPTER_DONE, {10, 12}},
        {"the list is full", {{1, 0, 2, 0, u""}, {2, 0, 2, 0, u""}}, {0, 0, 2, 0, nullptr}, {3, 0}, {}, 2,
         CHAPTER_REFUSED, {1, 2}},
        {"a replaced page still fits a full list", {{1, 0, 2, 0, u""}, {2, 0, 2, 0, u""}}, {0, 0, 2, 0, nullptr},
         {2, 0}, {}, 2, CHAPTER_DONE, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties what the previous case left while the count still describes it; only then are
        // the limit and the new list put in place.
        OptClearChapters(ctx_);
        Set(ITEM_wdmChapterMax, c.chapterMax);
        Seed(c.before);
        NewChapters(c.added.kind, static_cast<int16_t>(c.added.tray), c.added.print);
        // Row i holds the range text for pages[i]. The rows start out zeroed, so any row without a
        // text is an empty string, and a case may give at most four ranges.
        WCHAR ranges[4][CHAPTER_RANGE_CCH] = {};
        for (size_t i = 0; i < c.ranges.size(); ++i) lstrcpynW(ranges[i], c.ranges[i].c_str(), CHAPTER_RANGE_CCH);
        EXPECT_EQ(OptMergeChapterPages(ctx_, c.pages.data(), c.ranges.empty() ? nullptr : ranges), c.result);
        EXPECT_EQ(Pages(), c.after);
        EXPECT_EQ(Get(ITEM_wdmChapterNum), static_cast<int64_t>(c.after.size()));
    }
}

TEST_F(OptModChapters, MergedChapterTakesTheNewSettings) {
    // Page 8 sits at index 1 and is merged again below, so the entry is replaced where it stands.
    // The later merges add pages 9 and 12, which sort behind it at indexes 2 and 3.
    Seed({{3, 0, 2, 0, u""}, {8, 0, 2, 0, u""}});
    NewChapters(0, 5, 1);
    const uint32_t pages[] = {8, 0};
    ASSERT_EQ(OptMergeChapterPages(ctx_, pages, nullptr), CHAPTER_DONE);
    const ChapterEntry* e = OptGetChapterEntry(ctx_, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->page, 8);
    EXPECT_EQ(e->tray, 5);
    EXPECT_EQ(e->print, 1);

    // Kinds other than 0 and 3 do not keep a tray or print value; kind 3
    // keeps its range text.
    NewChapters(1, 5, 1);
    const uint32_t more[] = {9, 0};
    ASSERT_EQ(OptMergeChapterPages(ctx_, more, nullptr), CHAPTER_DONE);
    e = OptGetChapterEntry(ctx_, 2);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->tray, 0);
    EXPECT_EQ(e->print, 0);

    NewChapters(3, 5, 1);
    const uint32_t range[] = {12, 0};
    WCHAR texts[1][CHAPTER_RANGE_CCH] = {u"12-15"};
    ASSERT_EQ(OptMergeChapterPages(ctx_, range, texts), CHAPTER_DONE);
    e = OptGetChapterEntry(ctx_, 3);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::u16string(e->range), u"12-15");
    EXPECT_EQ(e->tray, 5);
}

// The tray limit counts groups, not codes. With a limit of 1, codes 3 and 13624 pass together
// because they share a group, while 3 and 1 need two groups and are refused. Print 2 is refused on
// a tray that a print-1 chapter already uses, even though the tray limit of 8 is far off.
TEST_F(OptModChapters, TrayRulesOfTheMerge) {
    struct Case {
        const char* what;
        std::vector<Chapter> before;
        int16_t tray;
        uint8_t print;
        int64_t trayMax;
        int32_t result;
    };
    // Stored tray codes: 3 (tray 2, shown as 3) and 13624 share group 1; 1
    // (tray 1) is group 0; 2 (tray 3, shown as 5) is group 2.
    const Case cases[] = {
        {"two trays of one group count once", {{2, 0, 3, 0, u""}}, 13624, 0, 1, CHAPTER_DONE},
        {"a second group passes the limit", {{2, 0, 3, 0, u""}}, 1, 0, 1, CHAPTER_REFUSED},
        {"a second group within the limit", {{2, 0, 3, 0, u""}}, 2, 0, 2, CHAPTER_DONE},
        {"print 2 on the tray of a print-1 chapter", {{2, 0, 3, 1, u""}}, 3, 2, 8, CHAPTER_REFUSED},
        {"print 2 on another tray", {{2, 0, 3, 1, u""}}, 2, 2, 8, CHAPTER_DONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OptClearChapters(ctx_);
        Set(ITEM_wdmChapterTrayMax, c.trayMax);
        Seed(c.before);
        NewChapters(0, c.tray, c.print);
        const uint32_t pages[] = {6, 0};
        EXPECT_EQ(OptMergeChapterPages(ctx_, pages, nullptr), c.result);
        // Each case starts with one chapter, so an accepted merge leaves two and a refused one
        // leaves the original.
        EXPECT_EQ(Get(ITEM_wdmChapterNum), c.result == CHAPTER_DONE ? 2 : 1);
    }

    // The trays in use, in order of first use.
    OptClearChapters(ctx_);
    Set(ITEM_wdmChapterTrayMax, 8);
    // Page 4 is merged before page 2 on purpose: the use-tray items must follow the page order of
    // the list, not the order of the merge calls.
    NewChapters(0, 3, 0);
    const uint32_t first[] = {4, 0};
    ASSERT_EQ(OptMergeChapterPages(ctx_, first, nullptr), CHAPTER_DONE);
    NewChapters(0, 2, 0);
    const uint32_t second[] = {2, 0};
    ASSERT_EQ(OptMergeChapterPages(ctx_, second, nullptr), CHAPTER_DONE);
    EXPECT_EQ(Get(ITEM_wdmChapterTrayNum), 2);
    EXPECT_EQ(Get(ITEM_wdmChapterUseTray1), 2);  // page 2 comes first
    EXPECT_EQ(Get(ITEM_wdmChapterUseTray2), 3);
}

TEST_F(OptModChapters, RefusedMergeLeavesTheTrayItems) {
    // One tray of each of nine groups (0, 1, 2, 3, 4, 5, 6, 13, 14): only
    // eight use-tray items exist, so a ninth group is refused whatever
    // wdmChapterTrayMax allows. The print rule refuses after the tray walk.
    const uint16_t useTrays[] = {ITEM_wdmChapterUseTray1, ITEM_wdmChapterUseTray2, ITEM_wdmChapterUseTray3,
                                 ITEM_wdmChapterUseTray4, ITEM_wdmChapterUseTray5, ITEM_wdmChapterUseTray6,
                                 ITEM_wdmChapterUseTray7, ITEM_wdmChapterUseTray8};
    const uint16_t nineGroups[] = {1, 3, 2, 865, 261, 839, 837, 13364, 13738};  // stored codes
    struct Case {
        const char* what;
        std::vector<Chapter> before;
        int16_t tray;
        uint8_t print;
    };
    std::vector<Chapter> eight;
    // Pages 1 to 8 each get a tray from a different group, which uses up all eight use-tray items
    // before the merge under test.
    for (uint16_t k = 0; k < 8; ++k) eight.push_back({static_cast<uint16_t>(k + 1), 0, nineGroups[k], 0, u""});
    const Case cases[] = {
        {"a ninth tray group", eight, static_cast<int16_t>(nineGroups[8]), 0},
        {"print 2 on the tray of a print-1 chapter", {{2, 0, 3, 1, u""}}, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OptClearChapters(ctx_);
        // Both limits are set high enough not to be the cause of a refusal: nine chapters stay
        // under 12, and nine groups stay under 10.
        Set(ITEM_wdmChapterMax, 12);
        Set(ITEM_wdmChapterTrayMax, 10);
        // The values 77 and 100 to 107 are markers no merge here would produce. Finding them again
        // afterwards shows that the refused merge wrote none of the tray items, not even before it
        // reached the refusal.
        Set(ITEM_wdmChapterTrayNum, 77);
        for (size_t k = 0; k < std::size(useTrays); ++k) Set(useTrays[k], 100 + static_cast<int64_t>(k));
        Seed(c.before);
        NewChapters(0, c.tray, c.print);
        const uint32_t pages[] = {20, 0};
        EXPECT_EQ(OptMergeChapterPages(ctx_, pages, nullptr), CHAPTER_REFUSED);
        EXPECT_EQ(Get(ITEM_wdmChapterNum), static_cast<int64_t>(c.before.size()));
        EXPECT_EQ(Get(ITEM_wdmChapterTrayNum), 77);
        for (size_t k = 0; k < std::size(useTrays); ++k) EXPECT_EQ(Get(useTrays[k]), 100 + static_cast<int64_t>(k)) << k;
    }

    // Eight groups fit and fill every use-tray item in page order.
    OptClearChapters(ctx_);
    // Seeds only the first seven chapters. The merge brings the eighth group on page 20, which
    // sorts last, so use-tray item k must hold nineGroups[k].
    Seed(std::vector<Chapter>(eight.begin(), eight.end() - 1));
    NewChapters(0, static_cast<int16_t>(nineGroups[7]), 0);
    const uint32_t pages[] = {20, 0};
    ASSERT_EQ(OptMergeChapterPages(ctx_, pages, nullptr), CHAPTER_DONE);
    EXPECT_EQ(Get(ITEM_wdmChapterTrayNum), 8);
    for (size_t k = 0; k < std::size(useTrays); ++k) EXPECT_EQ(Get(useTrays[k]), nineGroups[k]) << k;
}

// The range 1-3 is refused only when the cover is on and its type is 2; changing either one lets
// it through. The list is empty in each case, so no overlap, tray or list limit can cause the
// refusal.
TEST_F(OptModChapters, RangeFromPageOneWhileTheCoverIsOn) {
    struct Case {
        int64_t coverOn;
        int64_t coverType;
        int32_t result;
    };
    const Case cases[] = {{1, 2, CHAPTER_REFUSED}, {1, 1, CHAPTER_DONE}, {0, 2, CHAPTER_DONE}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        OptClearChapters(ctx_);
        Set(ITEM_qdmFuncSelectCover, cases[i].coverOn);
        Set(ITEM_qdmCoverType, cases[i].coverType);
        NewChapters(3, 2, 0);
        const uint32_t pages[] = {1, 0};
        WCHAR ranges[1][CHAPTER_RANGE_CCH] = {u"1-3"};
        EXPECT_EQ(OptMergeChapterPages(ctx_, pages, ranges), cases[i].result);
    }
}

// The limit equals the number of chapters, so the shift is tested on a full list. Deleting index 0
// of 3, 5, 8 leaves 5, 8; index 3, one past the end, is refused.
TEST_F(OptModChapters, DeleteMovesLaterChaptersUp) {
    struct Case {
        const char* what;
        int32_t index;
        int32_t result;
        std::vector<uint16_t> after;
    };
    const Case cases[] = {
        {"first", 0, CHAPTER_DONE, {5, 8}},
        {"last", 2, CHAPTER_DONE, {3, 5}},
        {"outside the list keeps every chapter", 3, CHAPTER_REFUSED, {3, 5, 8}},
        {"negative", -1, CHAPTER_REFUSED, {3, 5, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Set(ITEM_wdmChapterMax, 3);  // a full list
        // Seeding rewrites the count and all three entries, which undoes the deletion of the
        // previous case without a clear.
        Seed({{3, 0, 2, 0, u""}, {5, 0, 2, 0, u""}, {8, 0, 2, 0, u""}});
        // A marker: a successful delete replaces it with the count from before the delete, 3, and
        // a refused one must leave it at 77.
        ctx_->work->previousChapterCount = 77;
        EXPECT_EQ(OptDeleteChapter(ctx_, c.index), c.result);
        EXPECT_EQ(Pages(), c.after);
        EXPECT_EQ(ctx_->work->previousChapterCount, c.result == CHAPTER_DONE ? 3u : 77u);
    }

    // Without the chapter dialog's list the API has nothing to delete from.
    Seed({{3, 0, 2, 0, u""}});
    DialogRecord* dialog = OptFindDialog(ctx_, 1044);
    ASSERT_NE(dialog, nullptr);
    dialog->controlCount = 0;
    EXPECT_EQ(OptDeleteChapter(ctx_, 0), CHAPTER_REFUSED);
    EXPECT_EQ(Pages(), std::vector<uint16_t>{3});
}

TEST_F(OptModChapters, ClearAndCompare) {
    Seed({{3, 0, 2, 0, u""}, {5, 3, 2, 0, u"5-6"}});
    // Six entries are the whole array under the default limit of 5, so the copy covers everything
    // the comparison may read.
    std::vector<ChapterEntry> copy(ctx_->work->chapters, ctx_->work->chapters + 6);
    const ChapterEntry* live = ctx_->work->chapters;
    EXPECT_FALSE(OptChaptersDiffer(ctx_, live, copy.data()));
    copy[1].range[0] = u'9';
    EXPECT_FALSE(OptChaptersDiffer(ctx_, live, copy.data())) << "the range text is not compared";
    // The range text already differs at this point but does not count, so the tray change from 2
    // to 4 is what turns the result to true.
    copy[1].tray = 4;
    EXPECT_TRUE(OptChaptersDiffer(ctx_, live, copy.data()));
    EXPECT_TRUE(OptChaptersDiffer(ctx_, live, nullptr));

    EXPECT_EQ(OptClearChapters(ctx_), CHAPTER_DONE);
    EXPECT_EQ(Get(ITEM_wdmChapterNum), 0);
    // Clearing records the old count of 2 here before the list is emptied, and it also resets the
    // entries themselves, not just the count.
    EXPECT_EQ(ctx_->work->previousChapterCount, 2u);
    EXPECT_EQ(ctx_->work->chapters[0].page, 0);
    EXPECT_EQ(ctx_->work->chapters[1].page, 0);
}

TEST_F(OptModChapters, EntriesStayInsideTheArray) {
    // Set before the first entry is fetched, so the array is made with three entries: indexes 0 to
    // 2. That is why index 2 is reachable below and index 3 is not, despite the count of 50.
    Set(ITEM_wdmChapterMax, 2);
    Seed({{3, 0, 2, 0, u""}});
    // A count beyond the array (a damaged settings file) reaches no entry
    // past it.
    Set(ITEM_wdmChapterNum, 50);
    EXPECT_NE(OptGetChapterEntry(ctx_, 2), nullptr);
    EXPECT_EQ(OptGetChapterEntry(ctx_, 3), nullptr);
    EXPECT_EQ(OptGetChapterEntry(ctx_, -1), nullptr);

    // The comparison reads no further than the array either: two copies of
    // exactly wdmChapterMax + 1 entries.
    std::vector<ChapterEntry> a(ctx_->work->chapters, ctx_->work->chapters + 3);
    std::vector<ChapterEntry> b(a);
    EXPECT_FALSE(OptChaptersDiffer(ctx_, a.data(), b.data()));
    // Index 2 is the extra entry beyond the limit of 2. A difference there must be seen, which
    // shows that the comparison covers the array to its end and does not stop at the limit.
    b[2].page = 9;
    EXPECT_TRUE(OptChaptersDiffer(ctx_, a.data(), b.data())) << "the last entry of the array is compared";
    EXPECT_TRUE(OptChaptersDiffer(nullptr, a.data(), nullptr));

    // A limit raised after the array was made grows it, keeping the list.
    Set(ITEM_wdmChapterNum, 1);
    Set(ITEM_wdmChapterMax, 40);
    std::vector<uint32_t> pages;
    // Pages 10 to 44 are 35 chapters; with the kept page 3 that makes 36, within the new limit of
    // 40. Page 3 stays at index 0 and page 44 lands at index 35.
    for (uint32_t p = 10; p < 45; ++p) pages.push_back(p);
    pages.push_back(0);
    NewChapters(1, 0, 0);
    ASSERT_EQ(OptMergeChapterPages(ctx_, pages.data(), nullptr), CHAPTER_DONE);
    EXPECT_EQ(Get(ITEM_wdmChapterNum), 36);
    EXPECT_EQ(OptGetChapterEntry(ctx_, 0)->page, 3);
    EXPECT_EQ(OptGetChapterEntry(ctx_, 35)->page, 44);
}

// The index passed in counts from 0, while the number in the key counts from 1. A field value that
// matches none of the named ones used here, such as 9, gives the print key, and a buffer too small
// for the whole key yields an empty string rather than a cut one.
TEST_F(OptModChapters, KeysInTheSettingsFile) {
    WCHAR key[32];
    EXPECT_EQ(std::u16string(OptFormatChapterKey(key, 32, 0, CHAPTER_FIELD_PAGE)), u"wdmChapterPage1");
    EXPECT_EQ(std::u16string(OptFormatChapterKey(key, 32, 1, CHAPTER_FIELD_TRAY)), u"wdmChapterTray2");
    EXPECT_EQ(std::u16string(OptFormatChapterKey(key, 32, 2, CHAPTER_FIELD_KIND)), u"wdmChapterKind3");
    EXPECT_EQ(std::u16string(OptFormatChapterKey(key, 32, 3, CHAPTER_FIELD_RANGE)), u"wdmChapterPageRange4");
    EXPECT_EQ(std::u16string(OptFormatChapterKey(key, 32, 4, 9)), u"wdmChapterPrint5");
    EXPECT_EQ(std::u16string(OptFormatChapterKey(key, 8, 0, CHAPTER_FIELD_RANGE)), u"") << "does not fit";

    // Two chapters and an empty third inside the count: the third's keys are
    // written with page 0 and the count drops to 2.
    Seed({{3, 0, 13624, 1, u""}, {7, 3, 2, 2, u"7-9"}, {0, 0, 0, 0, u""}});
    EXPECT_EQ(OptSaveChapters(ctx_, nullptr), CHAPTER_DONE);
    EXPECT_EQ(Get(ITEM_wdmChapterNum), 2);
    // The default text tells a key that is missing from one stored as 0, which matters for the
    // third and fourth page keys below.
    auto ini = [](const WCHAR* k) {
        WCHAR v[64];
        StgIniReadString(u"P1", k, u"<absent>", v, 64, kIni);
        return std::u16string(v);
    };
    EXPECT_EQ(ini(u"wdmChapterPage1"), u"3");
    EXPECT_EQ(ini(u"wdmChapterTray1"), u"13624");
    EXPECT_EQ(ini(u"wdmChapterPrint1"), u"1");
    EXPECT_EQ(ini(u"wdmChapterKind2"), u"3");
    EXPECT_EQ(ini(u"wdmChapterPageRange2"), u"7-9");
    EXPECT_EQ(ini(u"wdmChapterPage3"), u"0");
    EXPECT_EQ(ini(u"wdmChapterPage4"), u"<absent>");

    // Loading fills the listed entries and empties the rest of the array.
    OptGetChapterEntry(ctx_, 0)->page = 99;
    ctx_->work->chapters[3].page = 42;
    EXPECT_EQ(OptLoadChapters(ctx_, nullptr, 0), 2);
    EXPECT_EQ(Pages(), (std::vector<uint16_t>{3, 7}));
    EXPECT_EQ(OptGetChapterEntry(ctx_, 0)->tray, 13624);
    EXPECT_EQ(std::u16string(OptGetChapterEntry(ctx_, 1)->range), u"7-9");
    EXPECT_EQ(ctx_->work->chapters[3].page, 0);

    // Another file and the language-level section.
    const WCHAR* rsd = StgGetRsdSectionName(ctx_);
    ASSERT_NE(rsd, nullptr);
    // Only the language-level section of this file gets the key. The read with the section flag
    // finds 11; without the flag the lookup misses that section and gives 0.
    StgIniWriteString(rsd, u"wdmChapterPage1", u"11", u"C:\\Windows\\other.rsd");
    EXPECT_EQ(OptReadChapterInt(ctx_, 0, CHAPTER_FIELD_PAGE, u"C:\\Windows\\other.rsd", CHAPTER_READ_RSD_SECTION), 11);
    EXPECT_EQ(OptReadChapterInt(ctx_, 0, CHAPTER_FIELD_PAGE, u"C:\\Windows\\other.rsd", 0), 0);
}

}  // namespace
