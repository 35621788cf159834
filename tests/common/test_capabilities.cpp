// Capability answers: bins, papers, choice codes, values and names over a
// small description file with exclusion rules (kCapModel), the resolution
// list and table, custom paper extents and limits, the single values and the
// interface's per-handle record.
//
// The sample tables have no item symbols for the scale and margin items, so
// no description file can give those features a node: the range queries
// find nothing. The files here have no resolution feature either, so the
// resolution list falls back to the model's resolution.

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core_flavour.h"
#include "option/opt_capabilities.h"
#include "option/opt_modules.h"
#include "plat_test.h"
#include "sample_install.h"
#include "sample_printer_fixture.h"
#include "settings/stg_ui_strings.h"
#include "windows.h"

namespace {

const WCHAR kCapPath[] = u"C:\\qm\\caps.qpd";
const WCHAR kNamesPath[] = u"C:\\qm\\names.qpd";
const WCHAR kCopiesPath[] = u"C:\\qm\\copies.qpd";
const WCHAR kResolutionPath[] = u"C:\\qm\\resolution.qpd";
const WCHAR kResourceModule[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\qx622dus.dll";

// Papers A4, A3, the custom size and Letter: A3 is excluded while
// qdmTonerSave is 1, the others while qdmSmoothing is 1 (Letter is greyed
// by the first). Trays AUTO, TRAY1 (greyed without an LCT) and LCT
// (excluded without one). The output paper: SAME and A3, A3 excluded like
// the paper. Colour: COLOR excluded while qdmTonerSave is 1.
const char kCapModel[] =
    "*FileVersion: 7.68\n"
    "*OpenUI *QPD_PaperSize: PickPage\n"
    "*QPD_PaperSize IDS_PAPERSIZE_A4: \"A4\"\n"
    "*PageMMValue Size IDS_PAPERSIZE_A4: \"2100 2970\"\n"
    "*QPD_PaperSize IDS_PAPERSIZE_A3: \"A3\"\n"
    "*PageMMValue Size IDS_PAPERSIZE_A3: \"2970 4200\"\n"
    "*QPD_PaperSize IDS_PAPERSIZE_CUSTOM: \"CUSTOM\"\n"
    "*QPD_PaperSize IDS_PAPERSIZE_LETTER: \"LETTER\"\n"
    "*PageMMValue Size IDS_PAPERSIZE_LETTER: \"2159 2794\"\n"
    "*CloseUI: *QPD_PaperSize\n"
    "*OpenUI *QPD_DefaultSource: PickSlot\n"
    "*QPD_DefaultSource IDS_TRAY_AUTO: \"AUTO\"\n"
    "*QPD_DefaultSource IDS_TRAY_TRAY1: \"TRAY1\"\n"
    "*QPD_DefaultSource IDS_TRAY_LCT: \"LCT\"\n"
    "*CloseUI: *QPD_DefaultSource\n"
    "*OpenUI *QPD_qdmOutPaperSize: PickOne\n"
    "*QPD_qdmOutPaperSize IDS_PRINTSIZE_SAME: \"SAME\"\n"
    "*QPD_qdmOutPaperSize IDS_PRINTSIZE_A3: \"A3\"\n"
    "*CloseUI: *QPD_qdmOutPaperSize\n"
    "*OpenUI *QPD_Color: PickOne\n"
    "*QPD_Color IDS_COLOR_MONOCHROME: \"MONO\"\n"
    "*QPD_Color IDS_COLOR_COLOR: \"COLOR\"\n"
    "*CloseUI: *QPD_Color\n"
    "*Judge 1=NoLCT: ! QPD_qdmSourceOptionTypeLCT1\n"
    "*Judge 2=NoA3: QPD_qdmTonerSave == 1\n"
    "*Judge 3=NoPaper: QPD_qdmSmoothing == 1\n"
    "*Item 1=TrayChoices: { { IDS_TRAY_LCT NoLCT NULL NULL } { IDS_TRAY_TRAY1 NULL NoLCT NULL } }\n"
    "*Item 2=PaperChoices: { { IDS_PAPERSIZE_A3 NoA3 NULL NULL } { IDS_PAPERSIZE_A4 NoPaper NULL NULL }\n"
    "   { IDS_PAPERSIZE_CUSTOM NoPaper NULL NULL } { IDS_PAPERSIZE_LETTER NoPaper NoA3 NULL } }\n"
    "*Item 3=OutChoices: { { IDS_PRINTSIZE_A3 NoA3 NULL NULL } }\n"
    "*Item 4=ColorChoices: { { IDS_COLOR_COLOR NoA3 NULL NULL } }\n"
    "*Exclusive: {\n"
    "   { QPD_DefaultSource NULL NULL TrayChoices NULL NULL NULL NULL }\n"
    "   { QPD_PaperSize NULL NULL PaperChoices NULL NULL NULL NULL }\n"
    "   { QPD_qdmOutPaperSize NULL NULL OutChoices NULL NULL NULL NULL }\n"
    "   { QPD_Color NULL NULL ColorChoices NULL NULL NULL NULL } }\n";

// Choices whose values have no enumerator entry of their feature but have
// resource strings: two custom-media strings as trays and papers, an output
// paper that names a tray.
const char kNamesModel[] =
    "*FileVersion: 7.68\n"
    "*OpenUI *QPD_PaperSize: PickPage\n"
    "*QPD_PaperSize IDS_MEDIATYPE_CUSTOM3: \"X\"\n"
    "*QPD_PaperSize IDS_PAPERSIZE_A4: \"A4\"\n"
    "*PageMMValue Size IDS_PAPERSIZE_A4: \"2100 2970\"\n"
    "*CloseUI: *QPD_PaperSize\n"
    "*OpenUI *QPD_DefaultSource: PickSlot\n"
    "*QPD_DefaultSource IDS_MEDIATYPE_CUSTOM1: \"C1\"\n"
    "*QPD_DefaultSource IDS_TRAY_AUTO: \"AUTO\"\n"
    "*QPD_DefaultSource IDS_MEDIATYPE_CUSTOM2: \"C2\"\n"
    "*CloseUI: *QPD_DefaultSource\n"
    "*OpenUI *QPD_qdmOutPaperSize: PickOne\n"
    "*QPD_qdmOutPaperSize IDS_PRINTSIZE_SAME: \"SAME\"\n"
    "*QPD_qdmOutPaperSize IDS_TRAY_AUTO: \"AUTO\"\n"
    "*CloseUI: *QPD_qdmOutPaperSize\n";

// The destination resolution as a list of 600 and 1200 dpi; 1200 is
// excluded while qdmTonerSave is 1.
const char kResolutionModel[] =
    "*FileVersion: 7.68\n"
    "*OpenUI *QPD_qdmDstResolutionW: PickOne\n"
    "*QPD_qdmDstResolutionW: IDList { QDMDSTRES_600DPI QDMDSTRES_1200DPI }\n"
    "*CloseUI: *QPD_qdmDstResolutionW\n"
    "*Judge 1=NoHigh: QPD_qdmTonerSave == 1\n"
    "*Item 1=ResolutionChoices: { { QDMDSTRES_1200DPI NoHigh NULL NULL } }\n"
    "*Exclusive: { { QPD_qdmDstResolutionW NULL NULL ResolutionChoices NULL NULL NULL NULL } }\n";

// The copies feature with its own range.
const char kCopiesModel[] =
    "*FileVersion: 7.68\n"
    "*OpenUI *QPD_Copies: Numeric\n"
    "*NumericValue: 0 \"3 1 1 250 0 0 1 1\"\n"
    "*CloseUI: *QPD_Copies\n";

// Event 33 answered with "list every bin" when g_listAllBins is set.
bool g_listAllBins = false;
int answer_list_all(DriverContext*, uint32_t event, void* argument, void*) {
    if (event != OPT_EVENT_LIST_ALL_BINS || argument == nullptr || !g_listAllBins) return 0;
    static_cast<ModuleEventAnswer32*>(argument)->answer = 1;
    return 1;
}
const ExtensionModule kListAllModule = {0, nullptr, OptIgnoreModuleAction, OptIgnoreUiMessage, answer_list_all,
                                        OptIgnoreModuleCondition};

constexpr uint16_t S16 = 0xBEEF;
constexpr int32_t S32 = static_cast<int32_t>(0xDEADBEEF);

class OptCapabilities : public ModelContextTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ModelContextTest::SetUp());
        WriteHostFile("C/qm/caps.qpd", kCapModel);
        WriteHostFile("C/qm/names.qpd", kNamesModel);
        WriteHostFile("C/qm/copies.qpd", kCopiesModel);
        WriteHostFile("C/qm/resolution.qpd", kResolutionModel);
        ASSERT_NO_FATAL_FAILURE(Use(kCapPath));
        ASSERT_TRUE(OptLoadExtensionModules(ctx_, &kListAllModule, 1));
        g_listAllBins = false;
        Set(ITEM_qdmSourceOptionTypeLCT1, 1);
    }
    void TearDown() override {
        if (ctx_ != nullptr) OptUnloadExtensionModules(ctx_);
        if (ctx_ != nullptr && ctx_->uiModule != nullptr) {
            FreeLibrary(ctx_->uiModule);
            ctx_->uiModule = nullptr;
        }
        ModelContextTest::TearDown();
    }

    // The resource module of the sample driver as the context's string source.
    void UseResourceModule() {
        std::string error;
        ASSERT_TRUE(SampleInstallDriver(nullptr, &error)) << error;
        ctx_->uiModule = LoadLibraryW(kResourceModule);
        ASSERT_NE(ctx_->uiModule, nullptr);
    }

    // A list query run the counting way and then into a buffer one entry
    // larger than the count, whose spare entry must stay untouched.
    template <class T, class Query>
    std::vector<T> List(Query query, T sentinel) {
        const int32_t n = query(nullptr);
        if (n <= 0) return {};
        std::vector<T> out(static_cast<size_t>(n) + 1, sentinel);
        EXPECT_EQ(query(out.data()), n);
        EXPECT_EQ(std::memcmp(&out.back(), &sentinel, sizeof(T)), 0) << "written past the count";
        out.pop_back();
        return out;
    }
    std::vector<uint16_t> Bins() {
        return List<uint16_t>([&](uint16_t* out) { return OptEnumBins(ctx_, out, 0); }, S16);
    }
    std::vector<uint16_t> Codes(uint16_t feature) {
        return List<uint16_t>([&](uint16_t* out) { return OptEnumChoiceCodes(ctx_, out, feature); }, S16);
    }
    std::vector<uint32_t> Values(uint16_t feature) {
        return List<uint32_t>([&](uint32_t* out) { return OptEnumChoiceValues(ctx_, out, feature); }, 0xDEADBEEF);
    }
    std::vector<std::pair<int32_t, int32_t>> Sizes() {
        std::vector<POINT> points =
            List<POINT>([&](POINT* out) { return OptEnumPaperSizes(ctx_, out, CAP_FEATURE_PAPER); }, POINT{S32, S32});
        std::vector<std::pair<int32_t, int32_t>> sizes;
        for (const POINT& p : points) sizes.emplace_back(p.x, p.y);
        return sizes;
    }
    // The decorated string as the string loader gives it for a slot.
    std::u16string Expected(uint32_t id, int32_t slotCch) {
        std::vector<WCHAR> buf(static_cast<size_t>(slotCch), 0);
        StgLoadUiString(ctx_, id, buf.data(), slotCch, TRUE);
        return buf.data();
    }
};

// ---------------------------------------------------------------- bins and choice codes

TEST_F(OptCapabilities, BinsFollowTheTrayRules) {
    EXPECT_EQ(Bins(), (std::vector<uint16_t>{7, 1, 261}));
    Set(ITEM_qdmSourceOptionTypeLCT1, 0);  // LCT excluded, TRAY1 greyed: still listed
    EXPECT_EQ(Bins(), (std::vector<uint16_t>{7, 1}));
    g_listAllBins = true;                   // a module asks for every bin
    EXPECT_EQ(Bins(), (std::vector<uint16_t>{7, 1, 261}));
}

TEST_F(OptCapabilities, PaperCodesCountOnlyEnabledPapers) {
    struct Case {
        int64_t tonerSave, smoothing;
        std::vector<uint16_t> papers;
    };
    const Case cases[] = {
        {0, 0, {9, 8, 256, 1}},
        {1, 0, {9, 256, 1}},  // Letter is greyed, not excluded
        {0, 1, {8}},
        {1, 1, {}},           // every paper excluded: -1, not 0
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Set(ITEM_qdmTonerSave, cases[i].tonerSave);
        Set(ITEM_qdmSmoothing, cases[i].smoothing);
        EXPECT_EQ(Codes(CAP_FEATURE_PAPER), cases[i].papers);
        if (cases[i].papers.empty()) {
            uint16_t out[2] = {S16, S16};
            EXPECT_EQ(OptEnumChoiceCodes(ctx_, out, CAP_FEATURE_PAPER), -1);
            EXPECT_EQ(out[0], S16);
            EXPECT_EQ(OptEnumPaperSizes(ctx_, nullptr, CAP_FEATURE_PAPER), -1);
        }
    }
}

TEST_F(OptCapabilities, OtherFeaturesReportEveryChoice) {
    Set(ITEM_qdmTonerSave, 1);  // excludes the A3 output paper: it is listed all the same
    EXPECT_EQ(Codes(ITEM_qdmOutPaperSize), (std::vector<uint16_t>{1024, 8}));
    // Values of a PickOne feature count only enabled choices.
    EXPECT_EQ(Values(ITEM_dmColor), (std::vector<uint32_t>{1}));
    Set(ITEM_qdmTonerSave, 0);
    EXPECT_EQ(Values(ITEM_dmColor), (std::vector<uint32_t>{1, 2}));

    struct Case {
        uint16_t feature;
        const char* why;
    };
    const Case refused[] = {
        {ITEM_dmDefaultSource, "a PickSlot feature is not a PickOne list"},
        {ITEM_dmOrientation, "no node"},
        {0, "no feature"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(OptEnumChoiceCodes(ctx_, nullptr, c.feature), -1);
        EXPECT_EQ(OptEnumChoiceValues(ctx_, nullptr, c.feature), -1);
    }
    EXPECT_EQ(OptEnumChoiceValues(ctx_, nullptr, CAP_FEATURE_PAPER), -1) << "the paper feature is PickPage";
    EXPECT_EQ(OptEnumPaperSizes(ctx_, nullptr, ITEM_qdmOutPaperSize), -1) << "sizes only for the paper feature";
}

TEST_F(OptCapabilities, ChoicesWithoutTheirEnumeratorEntryFailTheCodes) {
    Use(kNamesPath);
    // A tray without its entry fails the bins; an output paper whose choice is
    // another item's value (a tray's) fails the codes, however many choices
    // have theirs.
    EXPECT_EQ(OptEnumBins(ctx_, nullptr, 0), -1);
    EXPECT_EQ(OptEnumChoiceCodes(ctx_, nullptr, ITEM_qdmOutPaperSize), -1);
    EXPECT_EQ(OptEnumChoiceValues(ctx_, nullptr, ITEM_qdmOutPaperSize), -1);
    // Papers without an entry are not counted as codes, yet keep their
    // record's size; no entry is no error for the names and sizes.
    EXPECT_EQ(OptEnumChoiceCodes(ctx_, nullptr, CAP_FEATURE_PAPER), -1);
    EXPECT_EQ(OptEnumPaperSizes(ctx_, nullptr, CAP_FEATURE_PAPER), 2);
    EXPECT_EQ(OptEnumBinNames(ctx_, nullptr, CAP_BIN_NAME_CCH, 0), 3);
    EXPECT_EQ(OptEnumChoiceNames(ctx_, nullptr, CAP_PAPER_NAME_CCH, CAP_FEATURE_PAPER), 2);
}

TEST_F(OptCapabilities, ListsWithoutAModel) {
    ctx_->image = nullptr;
    EXPECT_EQ(OptEnumBins(ctx_, nullptr, 0), -1);
    EXPECT_EQ(OptEnumBinNames(ctx_, nullptr, CAP_BIN_NAME_CCH, 0), -1);
    EXPECT_EQ(OptEnumChoiceCodes(ctx_, nullptr, CAP_FEATURE_PAPER), -1);
    EXPECT_EQ(OptEnumChoiceNames(ctx_, nullptr, CAP_PAPER_NAME_CCH, CAP_FEATURE_PAPER), -1);
    EXPECT_EQ(OptEnumPaperSizes(ctx_, nullptr, CAP_FEATURE_PAPER), -1);
    EXPECT_EQ(OptEnumChoiceValues(ctx_, nullptr, ITEM_dmColor), -1);
    EXPECT_FALSE(OptHasFeature(ctx_, 0, CAP_FEATURE_PAPER));
    ctx_->image = image_;
    EXPECT_EQ(OptEnumBins(nullptr, nullptr, 0), -1);
    EXPECT_EQ(OptEnumChoiceCodes(nullptr, nullptr, CAP_FEATURE_PAPER), -1);
}

// ---------------------------------------------------------------- sizes and names

TEST_F(OptCapabilities, PaperSizesFromRecordsAndTheCustomEntry) {
    // The custom size comes from its items in 1200-dpi dots, rounded up to 0.1 mm.
    Set(ITEM_qdmPaperFreeSizeWidth, 3023);
    Set(ITEM_qdmPaperFreeSizeLength, 13200);
    using Size = std::pair<int32_t, int32_t>;
    EXPECT_EQ(Sizes(), (std::vector<Size>{{2100, 2970}, {2970, 4200}, {640, 2794}, {2159, 2794}}));
    // The entry is refreshed on every walk.
    Set(ITEM_qdmPaperFreeSizeWidth, 10200);
    Set(ITEM_qdmTonerSave, 1);
    EXPECT_EQ(Sizes(), (std::vector<Size>{{2100, 2970}, {2159, 2794}, {2159, 2794}}));
}

TEST_F(OptCapabilities, NamesFillOneZeroedSlotPerEnabledChoice) {
    ASSERT_NO_FATAL_FAILURE(UseResourceModule());
    Use(kNamesPath);
    const std::u16string media1 = Expected(13708, CAP_BIN_NAME_CCH);
    const std::u16string media2 = Expected(13709, CAP_BIN_NAME_CCH);
    const std::u16string media3 = Expected(13710, CAP_PAPER_NAME_CCH);
    ASSERT_FALSE(media1.empty());
    ASSERT_FALSE(media3.empty());

    struct Case {
        int32_t slot;
        std::vector<std::u16string> names;
    };
    const Case bins[] = {
        {CAP_BIN_NAME_CCH, {media1, Expected(200, CAP_BIN_NAME_CCH), media2}},
        {5, {Expected(13708, 5), Expected(200, 5), Expected(13709, 5)}},  // cut to the slot
        {1, {u"", u"", u""}},
    };
    for (size_t i = 0; i < std::size(bins); ++i) {
        SCOPED_TRACE(i);
        const int32_t slot = bins[i].slot;
        std::vector<WCHAR> out(static_cast<size_t>(slot) * 4, u'#');
        ASSERT_EQ(OptEnumBinNames(ctx_, out.data(), slot, 0), 3);
        for (size_t k = 0; k < 3; ++k) {
            const WCHAR* name = out.data() + k * static_cast<size_t>(slot);
            EXPECT_EQ(std::u16string(name), bins[i].names[k]) << k;
            for (size_t c = bins[i].names[k].size(); c < static_cast<size_t>(slot); ++c)
                EXPECT_EQ(name[c], 0) << "slot " << k << " not zero-filled at " << c;
        }
        EXPECT_EQ(out[static_cast<size_t>(slot) * 3], u'#') << "written past the last slot";
    }
    EXPECT_EQ(OptEnumBinNames(ctx_, nullptr, 0, 0), -1);

    std::vector<WCHAR> papers(CAP_PAPER_NAME_CCH * 3, u'#');
    ASSERT_EQ(OptEnumChoiceNames(ctx_, papers.data(), CAP_PAPER_NAME_CCH, CAP_FEATURE_PAPER), 2);
    EXPECT_EQ(std::u16string(papers.data()), media3);
    EXPECT_EQ(std::u16string(papers.data() + CAP_PAPER_NAME_CCH), Expected(54, CAP_PAPER_NAME_CCH));
    EXPECT_EQ(papers[CAP_PAPER_NAME_CCH * 2], u'#');
    // A paper-name slot must hold a user size's 64 characters.
    EXPECT_EQ(OptEnumChoiceNames(ctx_, papers.data(), CAP_PAPER_NAME_CCH - 1, CAP_FEATURE_PAPER), -1);
    EXPECT_EQ(papers[CAP_PAPER_NAME_CCH * 2], u'#');
}

// ---------------------------------------------------------------- resolutions

TEST_F(OptCapabilities, ResolutionsFallBackToTheModelResolution) {
    // No feature of qdmDstResolutionW: one entry holding 600, as one value in
    // id mode and as the pair 600, 600 in pair mode; nothing after it.
    struct Case {
        CoreFlavour flavour;
        int32_t mode;  // -1: OptEnumResolutions
        bool pair;
    };
    const Case cases[] = {
        {CoreFlavour::Api, -1, false},          {CoreFlavour::Interface, -1, true},
        {CoreFlavour::None, CAP_RESOLUTION_IDS, false}, {CoreFlavour::None, CAP_RESOLUTION_PAIRS, true},
        {CoreFlavour::None, 7, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        CoreSetFlavour(cases[i].flavour);
        int32_t out[3] = {S32, S32, S32};
        auto run = [&](int32_t* o) {
            return cases[i].mode < 0 ? OptEnumResolutions(ctx_, o) : OptEnumResolutionsEx(ctx_, o, cases[i].mode);
        };
        EXPECT_EQ(run(nullptr), 1);
        EXPECT_EQ(run(out), 1);
        EXPECT_EQ(out[0], 600);
        EXPECT_EQ(out[1], cases[i].pair ? 600 : S32) << "an id-mode entry is one value";
        EXPECT_EQ(out[2], S32);
    }
    EXPECT_EQ(OptEnumResolutionsEx(nullptr, nullptr, CAP_RESOLUTION_IDS), 1);
}

TEST_F(OptCapabilities, ResolutionListOfTheModel) {
    // Each choice of the list: the id of its square row of the resolution
    // table in id mode, its dpi twice in pair mode; an excluded choice is
    // left out.
    Use(kResolutionPath);
    struct Case {
        int64_t tonerSave;
        int32_t mode;
        std::vector<int32_t> out;
    } cases[] = {
        {0, CAP_RESOLUTION_IDS, {3, 4}},
        {0, CAP_RESOLUTION_PAIRS, {600, 600, 1200, 1200}},
        {1, CAP_RESOLUTION_IDS, {3}},
        {1, CAP_RESOLUTION_PAIRS, {600, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tonerSave << " mode " << c.mode);
        Set(ITEM_qdmTonerSave, c.tonerSave);
        const int32_t n = c.mode == CAP_RESOLUTION_IDS ? static_cast<int32_t>(c.out.size())
                                                       : static_cast<int32_t>(c.out.size() / 2);
        EXPECT_EQ(OptEnumResolutionsEx(ctx_, nullptr, c.mode), n);
        std::vector<int32_t> out(c.out.size() + 1, S32);
        EXPECT_EQ(OptEnumResolutionsEx(ctx_, out.data(), c.mode), n);
        EXPECT_EQ(out.back(), S32) << "nothing past the list";
        out.pop_back();
        EXPECT_EQ(out, c.out);
    }
}

TEST(OptCapabilitiesTable, ResolutionLookupsInRowOrder) {
    struct Case {
        const char* what;
        uint16_t got, expected;
    };
    const Case cases[] = {
        {"by dpi 600", OptFindResolutionIdByDpi(600), 3},
        {"next 600 after 3", OptFindNextResolutionIdByDpi(600, 3), 17},
        {"next 600 after 19", OptFindNextResolutionIdByDpi(600, 19), 36},
        {"next 600 after 20, the last row", OptFindNextResolutionIdByDpi(600, 20), 0},
        {"next after an id without row", OptFindNextResolutionIdByDpi(600, 99), 0},
        {"next with dpi 0", OptFindNextResolutionIdByDpi(0, 3), 0},
        {"pair 600 x 600", OptFindResolutionId(600, 600), 3},
        {"pair 300 x 300", OptFindResolutionId(300, 300), 1},
        {"pair with x 0", OptFindResolutionId(0, 600), 0},
        {"pair with y 0", OptFindResolutionId(600, 0), 0},
        {"pair 600 x 1200", OptFindResolutionId(600, 1200), 0},
        {"by dpi 0", OptFindResolutionIdByDpi(0), 0},
        {"by dpi 700", OptFindResolutionIdByDpi(700), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.expected);
    }
    ASSERT_NE(OptFindResolution(17), nullptr);
    EXPECT_EQ(OptFindResolution(17)->xDpi, 600);
    EXPECT_EQ(OptFindResolution(0), nullptr);
    EXPECT_EQ(OptFindResolution(99), nullptr);
}

// ---------------------------------------------------------------- extents, limits and single values

TEST_F(OptCapabilities, PaperExtentsInTenthsOfAMillimetreInEitherUnit) {
    for (int64_t unit : {0, 1}) {
        SCOPED_TRACE(unit);
        Set(ITEM_qdmDspUnit, unit);
        int16_t s[3] = {0x5A5A, 0x5A5A, 0x5A5A};
        EXPECT_EQ(OptGetPaperExtentShort(ctx_, s, CAP_EXTENT_MAXIMUM), (4320u << 16) | 2160u);
        EXPECT_EQ(s[0], 2160);
        EXPECT_EQ(s[1], 4320);
        EXPECT_EQ(s[2], 0x5A5A);
        EXPECT_EQ(OptGetPaperExtentShort(ctx_, s, CAP_EXTENT_MINIMUM), (1397u << 16) | 640u);
        EXPECT_EQ(s[0], 640);
        EXPECT_EQ(s[1], 1397);
        EXPECT_EQ(OptGetPaperExtentShort(ctx_, nullptr, 0), (4320u << 16) | 2160u) << "any other value: the maximum";

        int32_t l[3] = {S32, S32, S32};
        EXPECT_TRUE(OptGetPaperExtentLong(ctx_, l, 1));
        EXPECT_EQ(l[0], 2160);
        EXPECT_EQ(l[1], 4320);
        EXPECT_TRUE(OptGetPaperExtentLong(ctx_, l, 0));
        EXPECT_EQ(l[0], 640);
        EXPECT_EQ(l[1], 1397);
        EXPECT_EQ(l[2], S32);
    }
    // Without a context the template's model description answers.
    EXPECT_EQ(OptGetPaperExtentShort(nullptr, nullptr, CAP_EXTENT_MINIMUM), (1397u << 16) | 640u);
}

TEST_F(OptCapabilities, FreeSizeLimitsInDots) {
    uint32_t lo[2] = {0, 0}, hi[2] = {0, 0};
    OptGetFreeSizeLimitDots(ctx_, lo, hi);
    EXPECT_EQ(lo[0], 3022u);
    EXPECT_EQ(lo[1], 6600u);
    EXPECT_EQ(hi[0], 10204u);
    EXPECT_EQ(hi[1], 20408u);
    uint32_t untouched[2] = {1, 2};
    OptGetFreeSizeLimitDots(ctx_, untouched, nullptr);
    EXPECT_EQ(untouched[0], 1u);
    EXPECT_EQ(untouched[1], 2u);
    EXPECT_EQ(OptGetFreeSizeMinWidth(ctx_), 3022u);
    EXPECT_EQ(OptGetFreeSizeMaxLength(nullptr), 20408u);
}

TEST_F(OptCapabilities, MaxCopiesFromANumericCopiesFeatureOnly) {
    struct Case {
        const WCHAR* model;  // null: no model at all
        uint32_t expected;
    };
    const Case cases[] = {{kCopiesPath, 250}, {kCapPath, 999}, {nullptr, 999}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        if (cases[i].model != nullptr) Use(cases[i].model);
        else ctx_->image = nullptr;
        EXPECT_EQ(OptGetMaxCopies(ctx_), cases[i].expected);
    }
    ctx_->image = image_;
    EXPECT_EQ(OptGetMaxCopies(nullptr), 999u);
    EXPECT_EQ(OptGetLandscapeRotation(ctx_), 90);
}

TEST_F(OptCapabilities, RangeQueriesWithoutRangesAnswerZeroAndWriteNothing) {
    int16_t min16[2] = {7, 7}, max16[2] = {7, 7};
    EXPECT_FALSE(OptGetScaleRanges(ctx_, min16, max16));
    EXPECT_FALSE(OptGetScaleRanges(ctx_, nullptr, nullptr));
    EXPECT_EQ(min16[0], 7);
    EXPECT_EQ(max16[1], 7);

    using RangeQuery = BOOL (*)(DriverContext*, int32_t*, int32_t*, int32_t*, int32_t*);
    const RangeQuery queries[] = {OptGetBindingMarginRanges, OptGetShiftMarginRanges, OptGetCreepMarginRanges};
    for (size_t i = 0; i < std::size(queries); ++i) {
        SCOPED_TRACE(i);
        int32_t a = S32, b = S32;
        EXPECT_FALSE(queries[i](ctx_, nullptr, nullptr, nullptr, nullptr)) << "nothing asked";
        EXPECT_FALSE(queries[i](ctx_, &a, nullptr, nullptr, nullptr));
        EXPECT_FALSE(queries[i](ctx_, nullptr, nullptr, nullptr, &b));
        EXPECT_FALSE(queries[i](nullptr, &a, &b, &a, &b));
        EXPECT_EQ(a, S32);
        EXPECT_EQ(b, S32);
    }
}

TEST_F(OptCapabilities, DuplexUnitAndFeaturePresence) {
    EXPECT_FALSE(OptHasDuplexUnit(ctx_));
    Set(ITEM_qdmSourceOptionTypeDuplex, 1);
    EXPECT_TRUE(OptHasDuplexUnit(ctx_));
    EXPECT_FALSE(OptHasDuplexUnit(nullptr));

    EXPECT_TRUE(OptHasFeature(ctx_, 0, CAP_FEATURE_PAPER));
    EXPECT_TRUE(OptHasFeature(ctx_, 12345, ITEM_qdmOutPaperSize));  // the second argument is not read
    EXPECT_FALSE(OptHasFeature(ctx_, 0, ITEM_dmCopies));
    EXPECT_FALSE(OptHasFeature(ctx_, 0, 0));
    EXPECT_FALSE(OptHasFeature(nullptr, 0, CAP_FEATURE_PAPER));
}

// ---------------------------------------------------------------- the interface's record

TEST_F(OptCapabilities, InterfaceRecordOnlyWhenTheContextHasOne) {
    int32_t chapter = S32;
    EXPECT_EQ(OptGetApiSession(ctx_), nullptr);
    EXPECT_FALSE(OptSetApiLastError(ctx_, 201));
    EXPECT_FALSE(OptGetApiSelectedChapter(ctx_, &chapter));
    EXPECT_EQ(chapter, S32);
    EXPECT_FALSE(OptSetApiLastError(nullptr, 201));

    ApiSession session{};
    session.selectedChapter = 3;
    ctx_->work->apiSession = &session;
    EXPECT_TRUE(OptSetApiLastError(ctx_, 202));
    EXPECT_EQ(session.lastError, 202);
    EXPECT_TRUE(OptGetApiSelectedChapter(ctx_, &chapter));
    EXPECT_EQ(chapter, 3);
    EXPECT_FALSE(OptGetApiSelectedChapter(ctx_, nullptr));
    ctx_->work->apiSession = nullptr;
}

}  // namespace
