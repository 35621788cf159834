// Tray, feed, resolution and fold conditions on a test context: trays are
// loaded by writing their paper and orientation items; the machine
// identifier is changed in the context's copy of the model description (and
// in qdmMachineID, which the fold lookups read).

#include <gtest/gtest.h>

#include "model/mdl_cond_lists.h"
#include "option/opt_capabilities.h"
#include "option/opt_item_ids.h"
#include "option/opt_model_tables.h"
#include "sample_printer_fixture.h"
#include "wingdi.h"

namespace {

// Tray orientation items hold 0 or 1, while dmOrientation holds DMORIENT_PORTRAIT (1) or
// DMORIENT_LANDSCAPE (2). The two scales must not be mixed: LANDSCAPE here has the same number as
// a portrait sheet.
constexpr int32_t PORTRAIT = 0;   // tray loaded portrait
constexpr int32_t LANDSCAPE = 1;  // tray loaded landscape

// Starts each test with a portrait sheet and automatic tray selection. The helpers are const
// because they write through ctx_ and not into the fixture. What they write stays until it is
// overwritten, so a test that loops over cases has to undo whatever a later case must not see.
class MdlCondPaperTest : public ModelContextTest {
protected:
    void SetUp() override {
        ModelContextTest::SetUp();
        Set(ITEM_dmOrientation, DMORIENT_PORTRAIT);
        Set(ITEM_dmDefaultSource, MDL_TRAY_AUTO);
    }
    void TearDown() override {
        // The cache is freed through ctx_, so this has to come before the base class tears the
        // context down.
        MdlFreeConditionCache(ctx_);
        ModelContextTest::TearDown();
    }
    // Both copies of the identifier have to change together. With only one written, some
    // conditions would answer for the new machine and the fold lookups for the former one, or the
    // reverse.
    void Machine(uint32_t id) const {
        ctx_->model->slots[MODEL_SLOT_MACHINE_ID].number = id;
        Set(ITEM_qdmMachineID, id);
    }
    // Takes the item ids and not a tray code, because the items behind a tray code can differ by
    // machine, as they do for tray 5.
    void Load(uint16_t paperItem, uint16_t orientItem, int32_t paper, int32_t orient = PORTRAIT) const {
        Set(paperItem, paper);
        Set(orientItem, orient);
    }
    void Output(int32_t paper) const { Set(ITEM_qdmOutPaperSize, paper); }
    void LandscapeSheet(bool on) const { Set(ITEM_dmOrientation, on ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT); }
};

// Auto selection walks the unlocked trays; the large-capacity tray, the
// multi feeder and the manual feed take part only while installed. On this
// model tray 5 reads the large-capacity tray's items, so that tray counts
// through tray 5 even without its option bit.
TEST_F(MdlCondPaperTest, AutoSelectionWalksUnlockedInstalledTrays) {
    // MdlCondSameSize has no paper argument: it compares the tray with this output paper, which
    // stays A4 for the whole table below.
    Output(MDL_PAPER_A4);
    Load(ITEM_qdmTray2Paper, ITEM_qdmTrayOrient1, MDL_PAPER_A4);
    EXPECT_EQ(MdlCondSameSize(ctx_, MDL_TRAY_AUTO), 1);
    Set(ITEM_qdmTrayLock1, 1);
    EXPECT_EQ(MdlCondSameSize(ctx_, MDL_TRAY_AUTO), 0);
    EXPECT_EQ(MdlCondSameSize(ctx_, MDL_TRAY_2), 1) << "a locked tray still holds its paper";
    // Tray 2 is unlocked and emptied again, so that each row below is answered by its own tray
    // alone.
    Set(ITEM_qdmTrayLock1, 0);
    Set(ITEM_qdmTray2Paper, 0);

    struct Case {
        uint32_t machine;
        uint16_t paperItem;
        uint16_t option;  // installed-option bit set for the case, 0 none
        int expected;
    };
    // Rows differ in one input at a time. Machine 144 does not find A4 in the large-capacity items
    // until the option bit is set, because its tray 5 reads items of its own. The manual feed
    // needs its bit on machine 96 but counts without it on 149.
    const Case cases[] = {
        {96, ITEM_qdmTray26PaperLCT1, 0, 1},  // through tray 5
        {144, ITEM_qdmTray26PaperLCT1, 0, 0},
        {144, ITEM_qdmTray26PaperLCT1, ITEM_qdmSourceOptionTypeLCT1, 1},
        {144, ITEM_qdmTray5Paper, 0, 1},
        {96, ITEM_qdmTray29PaperMulti, 0, 0},
        {96, ITEM_qdmTray29PaperMulti, ITEM_qdmSourceOptionTypeMulti, 1},
        {96, ITEM_qdmTray28PaperManual, 0, 0},
        {96, ITEM_qdmTray28PaperManual, ITEM_qdmSourceOptionTypeManual, 1},
        {149, ITEM_qdmTray28PaperManual, 0, 1},
        {96, ITEM_qdmTray30PaperExt1, 0, 0},  // the extension tray is no part of auto selection
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        Machine(c.machine);
        Set(c.paperItem, MDL_PAPER_A4);
        if (c.option != 0) Set(c.option, 1);
        EXPECT_EQ(MdlCondSameSize(ctx_, MDL_TRAY_AUTO), c.expected);
        EXPECT_EQ(MdlTrayHoldsPaperFed(ctx_, MDL_TRAY_AUTO, MDL_PAPER_A4, PORTRAIT), c.expected);
        // The row wrote only the paper item, so the orientation item still says portrait. The same
        // paper asked for in landscape is therefore refused even in the rows where the tray
        // counts.
        EXPECT_EQ(MdlTrayHoldsPaperFed(ctx_, MDL_TRAY_AUTO, MDL_PAPER_A4, LANDSCAPE), 0);
        // Without this the first row's A4 would stay in the large-capacity items, and the later
        // machine 96 rows that expect 0 would find it through tray 5.
        Set(c.paperItem, 0);
        if (c.option != 0) Set(c.option, 0);
    }
}

TEST_F(MdlCondPaperTest, TrayFiveFollowsMachine) {
    Output(MDL_PAPER_B5);
    Set(ITEM_qdmTray26PaperLCT1, MDL_PAPER_B5);
    EXPECT_EQ(MdlCondSameSize(ctx_, MDL_TRAY_LCT), 1);
    EXPECT_EQ(MdlCondSameSize(ctx_, MDL_TRAY_5), 1);

    Machine(144);
    // The B5 is still in the large-capacity items. The answer drops to 0 because machine 144 looks
    // in qdmTray5Paper, which is not loaded until the next step.
    EXPECT_EQ(MdlCondSameSize(ctx_, MDL_TRAY_5), 0);
    Set(ITEM_qdmTray5Paper, MDL_PAPER_B5);
    EXPECT_EQ(MdlCondSameSize(ctx_, MDL_TRAY_5), 1);
    uint16_t paper = 0, orient = 0, lock = 0;
    // Paper items are numbered from 1, orientation and lock items from 0, so tray 5 pairs
    // qdmTray5Paper with qdmTrayOrient4 and qdmTrayLock4.
    ASSERT_EQ(MdlGetTrayItems(ctx_, MDL_TRAY_5, &paper, &orient, &lock), 1);
    EXPECT_EQ(paper, ITEM_qdmTray5Paper);
    EXPECT_EQ(orient, ITEM_qdmTrayOrient4);
    EXPECT_EQ(lock, ITEM_qdmTrayLock4);
}

// The bypass code stands for the manual feed or the multi feeder.
TEST_F(MdlCondPaperTest, BypassPicksManualOrMultiFeeder) {
    struct Case {
        uint32_t machine;
        int manual, multi;         // source option bits
        int32_t manualPaper, multiPaper;
        int holds;                 // MdlTrayHoldsPaper(4, A4)
        int32_t trayPaper;         // MdlGetTrayPaper(4) paper, -1 nothing written
    };
    // With both option bits set on machine 96 the manual feed wins: it holds A3, so A4 answers 0
    // although the multi feeder has it. The last two rows show that the two functions choose their
    // feeder separately. With the same papers loaded, 149 holds A4 but reports A3, while 165 does
    // not hold A4 but reports it.
    const Case cases[] = {
        {96, 0, 0, MDL_PAPER_A4, MDL_PAPER_A4, 0, -1},
        {96, 0, 1, MDL_PAPER_A3, MDL_PAPER_A4, 1, MDL_PAPER_A4},
        {96, 1, 1, MDL_PAPER_A3, MDL_PAPER_A4, 0, MDL_PAPER_A3},
        {96, 1, 0, MDL_PAPER_A4, 0, 1, MDL_PAPER_A4},
        {149, 0, 0, MDL_PAPER_A4, 0, 1, MDL_PAPER_A4},
        {149, 0, 1, MDL_PAPER_A3, MDL_PAPER_A4, 1, MDL_PAPER_A3},  // holds through the multi feeder
        {165, 0, 1, MDL_PAPER_A3, MDL_PAPER_A4, 0, MDL_PAPER_A4},  // the manual feed decides
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        Machine(c.machine);
        Set(ITEM_qdmSourceOptionTypeManual, c.manual);
        Set(ITEM_qdmSourceOptionTypeMulti, c.multi);
        // The two feeders are loaded in opposite orientations, so that the orientation reported
        // below tells which of them was read.
        Load(ITEM_qdmTray28PaperManual, ITEM_qdmTrayOrient27, c.manualPaper, PORTRAIT);
        Load(ITEM_qdmTray29PaperMulti, ITEM_qdmTrayOrient28, c.multiPaper, LANDSCAPE);
        EXPECT_EQ(MdlTrayHoldsPaper(ctx_, MDL_TRAY_BYPASS, MDL_PAPER_A4), c.holds);
        // The -1 start values show whether the call wrote anything: when it answers 0, paper must
        // still be -1, which is also what trayPaper holds in that row.
        int16_t paper = -1;
        int32_t orient = -1;
        EXPECT_EQ(MdlGetTrayPaper(ctx_, MDL_TRAY_BYPASS, &paper, &orient), c.trayPaper != -1 ? 1 : 0);
        EXPECT_EQ(paper, c.trayPaper);
        if (c.trayPaper != -1) {
            // Landscape is expected only when the paper came from the multi feeder, that is with
            // its bit set, the manual bit clear and its paper reported. In the 149 row with the
            // multi bit set the reported A3 is the manual feed's, so portrait is expected.
            EXPECT_EQ(orient, c.trayPaper == c.multiPaper && c.multi && !c.manual ? LANDSCAPE : PORTRAIT);
        }
    }
}

// On machines 165, 162 and 80 a custom output code is matched by any
// registered custom paper in trays 1 to 4 (and the bypass of 165 and 80);
// elsewhere and in the other trays codes are compared.
TEST_F(MdlCondPaperTest, CustomCodesMatchRegisteredCustomPapers) {
    struct Case {
        uint32_t machine;
        uint16_t tray;
        int32_t loaded, asked;
        int expected;
    };
    // The custom rule tests the two codes separately: the asked one must be a custom output code
    // and the loaded one a registered custom paper. So 386 in the tray satisfies a request for 256
    // on machine 165, yet 256 in the tray fails the same request on machine 80 although the codes
    // are equal. An ordinary code such as A4 is still compared directly on 165.
    const Case cases[] = {
        {165, MDL_TRAY_1, 386, 256, 1},
        {162, MDL_TRAY_4, 449, 448, 1},
        {80, MDL_TRAY_2, 256, 256, 0},   // 256 is no registered custom paper
        {96, MDL_TRAY_1, 386, 256, 0},
        {96, MDL_TRAY_1, 386, 386, 1},
        {165, MDL_TRAY_LCT, 386, 256, 0},
        {165, MDL_TRAY_BYPASS, 393, 449, 1},
        {162, MDL_TRAY_BYPASS, 393, 449, 0},  // no custom rule for 162's bypass, no feeder installed
        {165, MDL_TRAY_1, MDL_PAPER_A4, MDL_PAPER_A4, 1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        Machine(c.machine);
        uint16_t paperItem = 0, orientItem = 0;
        // Looked up after Machine, since the machine can decide which items a tray uses. The lock
        // item is not needed here, hence the null pointer.
        ASSERT_EQ(MdlGetTrayItems(ctx_, c.tray, &paperItem, &orientItem, nullptr), 1);
        Load(paperItem, orientItem, c.loaded, LANDSCAPE);
        // MdlGetPaperFeedFlags takes no tray but reads the selected source, so the case's tray has
        // to be selected as well.
        Set(ITEM_dmDefaultSource, c.tray);
        EXPECT_EQ(MdlTrayHoldsPaper(ctx_, c.tray, c.asked), c.expected);
        EXPECT_EQ(MdlTrayHoldsPaperFed(ctx_, c.tray, c.asked, LANDSCAPE), c.expected);
        // The tray was loaded landscape, so a match shows as flag 2 alone; flag 1 would stand for
        // a portrait match.
        EXPECT_EQ(MdlGetPaperFeedFlags(ctx_, c.asked), c.expected ? 2 : 0);
        Set(paperItem, 0);
    }
}

// The flags are a bit set: 1 for the paper held portrait, 2 for landscape. Automatic selection
// joins the trays, so tray 1 (1) and tray 2 (2) give 3, while selecting one of them gives its own
// bit. An empty tray gives 0.
TEST_F(MdlCondPaperTest, FeedFlagsOfSelectedTray) {
    Load(ITEM_qdmTray1Paper, ITEM_qdmTrayOrient0, MDL_PAPER_A4, PORTRAIT);
    Load(ITEM_qdmTray2Paper, ITEM_qdmTrayOrient1, MDL_PAPER_A4, LANDSCAPE);
    const struct {
        uint16_t tray;
        uint16_t flags;
    } cases[] = {{MDL_TRAY_AUTO, 3}, {MDL_TRAY_1, 1}, {MDL_TRAY_2, 2}, {MDL_TRAY_3, 0}, {MDL_TRAY_EXT1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tray);
        Set(ITEM_dmDefaultSource, c.tray);
        EXPECT_EQ(MdlGetPaperFeedFlags(ctx_, MDL_PAPER_A4), c.flags);
        EXPECT_EQ(MdlSelectedTrayHoldsPaperFed(ctx_, MDL_PAPER_A4, PORTRAIT), (c.flags & 1) != 0);
        EXPECT_EQ(MdlSelectedTrayHoldsPaperFed(ctx_, MDL_PAPER_A4, LANDSCAPE), (c.flags & 2) != 0);
    }
    Set(ITEM_dmDefaultSource, MDL_TRAY_AUTO);
    // With tray 1 locked, automatic selection loses the portrait bit and 3 becomes 2.
    Set(ITEM_qdmTrayLock0, 1);
    EXPECT_EQ(MdlGetPaperFeedFlags(ctx_, MDL_PAPER_A4), 2);
}

TEST_F(MdlCondPaperTest, MachinesThatKeepAutoSelection) {
    // The driver type counts only together with the machine: 145 keeps automatic selection with
    // type 1 but not with type 0, and type 1 does not help machine 100. Machines 96 and 186 keep
    // it with type 0.
    const struct {
        uint32_t machine;
        uint64_t driverType;
        int keeps;
    } cases[] = {{96, 0, 1}, {186, 0, 1}, {145, 1, 1}, {145, 0, 0}, {148, 2, 0}, {100, 1, 0}};
    Load(ITEM_qdmTray1Paper, ITEM_qdmTrayOrient0, MDL_PAPER_A4, PORTRAIT);
    Set(ITEM_qdmTrayLock0, 1);  // not in auto selection, but still tray 1
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        Machine(c.machine);
        ctx_->model->slots[MODEL_SLOT_DRIVER_TYPE].number = c.driverType;
        EXPECT_EQ(MdlMachineKeepsAutoSource(ctx_), c.keeps);
        // Auto selection counts as tray 1 where the machine does not keep it.
        EXPECT_EQ(MdlMainTrayHoldsPaperFed(ctx_, MDL_PAPER_A4, PORTRAIT), c.keeps ? 0 : 1);
    }
}

// The paper of a function's tray must be held by the main tray in the same
// orientation; a tray item naming no tray answers 0.
TEST_F(MdlCondPaperTest, SamePaperComparesFunctionTrayWithMainTray) {
    Set(ITEM_dmDefaultSource, MDL_TRAY_2);
    Load(ITEM_qdmTray2Paper, ITEM_qdmTrayOrient1, MDL_PAPER_A4, PORTRAIT);
    Load(ITEM_qdmTray1Paper, ITEM_qdmTrayOrient0, MDL_PAPER_A4, PORTRAIT);
    Load(ITEM_qdmTray3Paper, ITEM_qdmTrayOrient2, MDL_PAPER_A4, LANDSCAPE);
    Load(ITEM_qdmTray4Paper, ITEM_qdmTrayOrient3, MDL_PAPER_B5, PORTRAIT);
    // All these items must follow the same rule, so every item runs through the same tray codes.
    const uint16_t trayItems[] = {ITEM_qdmCoverInputTray, ITEM_qdmMPInputTray, ITEM_qdmBackCoverInputTray,
                                  ITEM_wdmChapterTray, ITEM_qdmReverseCoverInputTray};
    // The main tray holds A4 portrait. Tray 1 matches in both respects, tray 3 only in the paper
    // and tray 4 only in the orientation, so just tray 1 answers 1.
    const struct {
        uint16_t tray;
        int expected;
    } cases[] = {{MDL_TRAY_1, 1}, {MDL_TRAY_3, 0}, {MDL_TRAY_4, 0}, {MDL_TRAY_AUTO, 0}, {0, 0}, {999, 0}};
    for (uint16_t item : trayItems) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << item << " tray " << c.tray);
            Set(item, c.tray);
            EXPECT_EQ(MdlCondSamePaper(ctx_, item), c.expected);
        }
        Set(item, 0);
    }
}

// Which feed direction the first installed finisher needs.
TEST_F(MdlCondPaperTest, RequiredFeedDirection) {
    struct Case {
        const char* name;
        std::vector<uint16_t> options;
        int32_t paper;
        bool landscapeSheet;
        int punchOn, punchType, stapleOn, stapleType;
        // 1 means portrait feed, 2 landscape feed, 3 either one, and 0 that no direction is given,
        // as with no finisher, a refused paper or a staple type the finisher does not name.
        uint16_t expected;
    };
    // The order of the finishers is fixed and does not depend on the order in which a case lists
    // its options. Staple 68 shows who answered: QC alone gives 0, 803 gives 1, so {10083, 10082}
    // giving 1 means 803 came first; with 10058 beside 803 the result is 0, so QD came before 803.
    // The required feed also turns with the sheet: QC staple 65 needs 1 on a portrait sheet and 2
    // on a landscape one.
    const Case cases[] = {
        {"no finisher", {}, MDL_PAPER_A4, false, 1, 1, 1, 65, 0},
        {"QC staple 65 landscape", {10083}, MDL_PAPER_A4, true, 0, 0, 1, 65, 2},
        {"QC staple 65 portrait", {10083}, MDL_PAPER_A4, false, 0, 0, 1, 65, 1},
        {"QC nothing on", {10083}, MDL_PAPER_A4, false, 0, 0, 0, 0, 3},
        {"QC A6 not accepted", {10083}, MDL_PAPER_A6, false, 0, 0, 0, 0, 0},
        {"QC staple 68 unnamed", {10083}, MDL_PAPER_A4, false, 0, 0, 1, 68, 0},
        {"QC punch 49", {10083}, MDL_PAPER_A4, false, 1, 49, 0, 0, 1},
        {"811 before 759: punch 49 not its", {10083, 10090}, MDL_PAPER_A4, false, 1, 49, 0, 0, 3},
        {"803 punch 18 portrait", {10082}, MDL_PAPER_A4, false, 1, 18, 1, 33, 2},
        {"803 punch 18 landscape", {10082}, MDL_PAPER_A4, true, 1, 18, 1, 34, 1},
        {"803 no-punch item", {10082, 10089}, MDL_PAPER_A4, false, 1, 18, 0, 0, 3},
        {"803 staple 68", {10082}, MDL_PAPER_A4, true, 0, 0, 1, 68, 1},
        {"803 before QC", {10083, 10082}, MDL_PAPER_A4, false, 0, 0, 1, 68, 1},
        {"QD before 803", {10082, 10058}, MDL_PAPER_A4, false, 0, 0, 1, 68, 0},
        {"QD takes HLT", {10058}, MDL_PAPER_HLT, false, 0, 0, 0, 0, 3},
        {"QE refuses HLT", {10050}, MDL_PAPER_HLT, false, 0, 0, 0, 0, 0},
        {"QE takes A5", {10050}, MDL_PAPER_A5, true, 1, 2, 0, 0, 1},
        {"QD no-punch", {10077}, MDL_PAPER_A4, true, 1, 2, 1, 33, 2},
        {"QH staple 34", {10049}, MDL_PAPER_A4, false, 1, 1, 1, 34, 2},
        {"QH staple 65 unnamed", {10049}, MDL_PAPER_A4, false, 0, 0, 1, 65, 0},
        {"BF staple 33 either", {10059}, MDL_PAPER_A4, false, 0, 0, 1, 33, 3},
        {"BF refuses B5", {10059}, MDL_PAPER_B5, false, 0, 0, 1, 33, 0},
        {"type 14 staple 50", {10060}, MDL_PAPER_8K, true, 0, 0, 1, 50, 1},
        {"type 15 staple 66", {10061}, MDL_PAPER_A3_WIDE, true, 0, 0, 1, 66, 1},
        {"795 punch 65 portrait", {10084}, MDL_PAPER_A4, false, 1, 65, 0, 0, 0},
        {"795 punch 65 landscape", {10084}, MDL_PAPER_A4, true, 1, 65, 0, 0, 2},
        {"795 punch 66 portrait", {10084}, MDL_PAPER_A4, false, 1, 66, 0, 0, 1},
        // Every item of group 730 also installs group 775, whose row comes first.
        {"775 before 730: no A5", {10102}, MDL_PAPER_A5, false, 0, 0, 1, 33, 0},
        {"775 takes HLT when installed", {10102}, MDL_PAPER_HLT, false, 0, 0, 1, 33, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the whole option list and not just the last case's entries, because a finisher
        // left installed could come first in the order and answer for this case.
        for (uint16_t item : MdlInstalledOptionItems) Set(item, 0);
        for (uint16_t item : c.options) Set(item, 1);
        Output(c.paper);
        LandscapeSheet(c.landscapeSheet);
        Set(ITEM_qdmFuncSelectPunch, c.punchOn);
        Set(ITEM_qdmPunchType, c.punchType);
        Set(ITEM_qdmFuncSelectStaple, c.stapleOn);
        Set(ITEM_qdmStapleType, c.stapleType);
        EXPECT_EQ(MdlGetRequiredFeedDirection(ctx_), c.expected);
        // A direction is forced only when it is the single one possible: results 0 and 3 force
        // neither.
        EXPECT_EQ(MdlCondForceFeedPort(ctx_), c.expected == 1);
        EXPECT_EQ(MdlCondForceFeedLand(ctx_), c.expected == 2);
    }
}

// Machine 146 narrows the papers these two finishers accept: 16K goes from 3 to 0 while A4 stays
// at 3, so the refusal depends on the paper and machine together.
TEST_F(MdlCondPaperTest, RequiredFeedRefuses8KAnd16KOnMachine146) {
    // Stapling is off so that no staple type narrows the direction, and a change in the result
    // comes from the paper or the machine.
    Set(ITEM_qdmFuncSelectStaple, 0);
    for (uint16_t option : {uint16_t{10060}, uint16_t{10061}}) {
        SCOPED_TRACE(option);
        Set(option, 1);
        Output(MDL_PAPER_16K);
        Machine(96);
        EXPECT_EQ(MdlGetRequiredFeedDirection(ctx_), 3);
        Machine(146);
        EXPECT_EQ(MdlGetRequiredFeedDirection(ctx_), 0);
        Output(MDL_PAPER_A4);
        EXPECT_EQ(MdlGetRequiredFeedDirection(ctx_), 3);
        // Removed so that the second option is tested as the only one of the two installed.
        Set(option, 0);
    }
}

// The resolution fall-back. Unknown paper codes leave the geometry items as
// the test wrote them, so the size limits can be driven directly.
class MdlCondPaperResolution : public MdlCondPaperTest {
protected:
    void SetUp() override {
        MdlCondPaperTest::SetUp();
        Set(ITEM_dmPaperSize, 999);
        Output(998);
        // 1000 dots lies below both size limits used in these tests, 30708 and 32124, so no test
        // starts with a page that is too large.
        Geometry(1000, 1000, 1000, 1000);
    }
    void Geometry(uint32_t srcW, uint32_t srcL, uint32_t dstW, uint32_t dstL) const {
        Set(ITEM_qdmSrcPaperWidthDot, srcW);
        Set(ITEM_qdmSrcPaperLengthDot, srcL);
        Set(ITEM_qdmDstPaperWidthDot, dstW);
        Set(ITEM_qdmDstPaperLengthDot, dstL);
    }
    // A lock consists of the info bit and the id of a resolution row, not the dpi itself.
    // ASSERT_NE leaves only this helper: for an unknown dpi the lock items stay as they were and
    // the calling test goes on.
    void Lock(uint16_t dpi) const {
        const uint16_t id = OptFindResolutionIdByDpi(dpi);
        ASSERT_NE(id, 0);
        Set(ITEM_qdmLock000InfoBitResolution, 1);
        Set(ITEM_qdmLockDstResolutionBoth, id);
    }
};

TEST_F(MdlCondPaperResolution, FallsBackWhenPageExceedsRaster) {
    struct Case {
        const char* name;
        int dpi, loadShare;
        int32_t output;
        uint32_t srcW, srcL, dstW, dstL;
        uint16_t expected;
    };
    // The limits are inclusive: 32124 dots passes at 1200 dpi and 32125 falls back to 600.
    // Normally one size is read, the destination or, for same-as-source output, the source; the
    // 99999 in the other one is ignored. Load share 3 lowers the limit to 30708 and tests both
    // sizes, so 30709 in either is enough for 600.
    const Case cases[] = {
        {"600 needs no test", 600, 0, 998, 99999, 99999, 99999, 99999, 0},
        {"dst at large limit", 1200, 0, 998, 99999, 99999, 32124, 32124, 0},
        {"dst over large limit", 1200, 0, 998, 100, 100, 100, 32125, 600},
        {"same-as-source reads src", 1200, 0, MDL_PAPER_SAME_AS_SOURCE, 32125, 100, 100, 100, 600},
        {"same-as-source ignores dst", 1200, 2, MDL_PAPER_SAME_AS_SOURCE, 32124, 100, 99999, 99999, 0},
        {"share 3 small limit dst", 1200, 3, 998, 100, 100, 30709, 100, 600},
        {"share 3 small limit src", 1200, 3, 998, 100, 30709, 100, 100, 600},
        {"share 3 within", 1200, 0x103, 998, 30708, 30708, 30708, 30708, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Set(ITEM_dmPrintQuality, c.dpi);
        Set(ITEM_qdmLoadShare, c.loadShare);
        Output(c.output);
        Geometry(c.srcW, c.srcL, c.dstW, c.dstL);
        EXPECT_EQ(MdlGetResolutionFallback(ctx_, 0, 0), c.expected);
        EXPECT_EQ(Get(ITEM_qdmDstResolutionW), c.dpi) << "resolution copies synced";
        EXPECT_EQ(MdlCheckResolutionOverAtLeast(ctx_, 0), c.expected);
        // The calls above may write this item, so the case's value is put back before the next
        // condition is asked.
        Set(ITEM_qdmDstResolutionW, c.dpi);
        // This condition has the opposite sense: it answers 1 when no fall-back is needed.
        EXPECT_EQ(MdlCondResolutionOverCheck(ctx_), c.expected == 0);
        // The fall-back is answered and not stored: the item still holds 1200 in the rows that
        // returned 600.
        EXPECT_EQ(Get(ITEM_dmPrintQuality), c.dpi);
    }
}

TEST_F(MdlCondPaperResolution, LockWritesLockedResolution) {
    // Locked at 600 while the item holds 1200: the item becomes 600, no fall-back.
    Lock(600);
    Set(ITEM_dmPrintQuality, 1200);
    // At 1200 dpi a destination of 40000 dots would need the fall-back. The 0 below therefore
    // shows that the size is judged at the locked 600 and not at the 1200 found in the item.
    Geometry(100, 100, 40000, 40000);
    EXPECT_EQ(MdlCheckResolutionOverExact(ctx_, 0), 0);
    EXPECT_EQ(Get(ITEM_dmPrintQuality), 600);
    EXPECT_EQ(Get(ITEM_qdmDstResolutionW), 600);

    // Locked at 1200 with a page too large: the fall-back stands unless the
    // former value already is it (exact) or at most it (at least).
    Lock(1200);
    // The rows with 300 separate the modes: 300 is not 600, so mode 0 still answers 600, but it is
    // below 600, so mode 1 answers 0.
    const struct {
        int current;
        uint32_t mode;
        uint16_t expected;
    } cases[] = {{1200, 0, 600}, {1200, 1, 600}, {600, 0, 0}, {600, 1, 0}, {300, 0, 600}, {300, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " mode " << c.mode);
        Set(ITEM_qdmDstResolutionW, c.current);
        // With 1 as the second argument the former value comes from qdmDstResolutionW, the item
        // set just above. It is compared as it was before the lock overwrites it; otherwise every
        // row would see 1200.
        EXPECT_EQ(MdlGetResolutionFallback(ctx_, 1, c.mode), c.expected);
        // The locked 1200 is written whatever the answer is, also in the rows that return 0.
        EXPECT_EQ(Get(ITEM_qdmDstResolutionW), 1200);
        EXPECT_EQ(Get(ITEM_dmPrintQuality), 1200);
    }

    // A lock naming no resolution row is passed over: nothing is written.
    Set(ITEM_qdmLockDstResolutionBoth, 0x7FFF);
    Set(ITEM_qdmDstResolutionW, 300);
    EXPECT_EQ(MdlGetResolutionFallback(ctx_, 1, 0), 0);
    EXPECT_EQ(Get(ITEM_qdmDstResolutionW), 300);
}

// The source size is enlarged by the scale percentage or the poster factor, and both sides must
// then stay within 30708 dots. The destination plays no part, which is why it is set to 0 below.
TEST_F(MdlCondPaperResolution, ScaledSourceSizeTest) {
    struct Case {
        const char* name;
        int scaleOn, scaleType, scaleH, scaleV;
        int nupOn, postKind, nupType;
        uint32_t w, l;
        int fits;
    };
    // At 200 by 50 percent, 15354 and 61416 both become exactly 30708 and fit; 15355 becomes 30710
    // and does not. Type 1 takes 50 percent for both sides, as 400 on the length would be far
    // over. In the large product, 100000 times 30000 is 3,000,000,000, more than a signed 32-bit
    // number holds; a wrapped negative result would wrongly count as fitting. Type 0x8001 doubles
    // only the shorter side, 0x8002 both, and an active scale, even 100 percent, replaces the
    // poster factor.
    const Case cases[] = {
        {"plain", 0, 0, 0, 0, 0, 0, 0, 30708, 30708, 1},
        {"plain over", 0, 0, 0, 0, 0, 0, 0, 30709, 100, 0},
        {"scale h and v", 1, 0, 200, 50, 0, 0, 0, 15354, 61416, 1},
        {"scale h and v over", 1, 0, 200, 50, 0, 0, 0, 15355, 100, 0},
        {"type 1 uses h for both", 1, 1, 50, 400, 0, 0, 0, 61416, 61416, 1},
        {"type 2 ignored", 1, 2, 10, 10, 0, 0, 0, 30709, 100, 0},
        {"scale product past 32 bits", 1, 0, 30000, 30000, 0, 0, 0, 100000, 100, 0},
        {"poster 2 sheets doubles shorter", 0, 0, 0, 0, 1, 9, 0x8001, 15354, 30000, 1},
        {"poster 2 sheets, length shorter", 0, 0, 0, 0, 1, 9, 0x8001, 30000, 15355, 0},
        {"poster x2 doubles both", 0, 0, 0, 0, 1, 9, 0x8002, 15354, 15355, 0},
        {"poster off without kind 9", 0, 0, 0, 0, 1, 8, 0x8002, 30708, 30708, 1},
        {"scale wins over poster", 1, 0, 100, 100, 1, 9, 0x8002, 30708, 30708, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Set(ITEM_qdmFuncSelectScale, c.scaleOn);
        Set(ITEM_qdmScaleType, c.scaleType);
        Set(ITEM_qdmScaleH, c.scaleH);
        Set(ITEM_qdmScaleV, c.scaleV);
        Set(ITEM_qdmFuncSelectNup, c.nupOn);
        Set(ITEM_qdmNUPPOSTKind, c.postKind);
        Set(ITEM_qdmNUPType, c.nupType);
        Geometry(c.w, c.l, 0, 0);
        EXPECT_EQ(MdlScaledSrcPaperFitsSmallLimit(ctx_), c.fits);
    }
}

TEST_F(MdlCondPaperTest, FoldKindsByMachine) {
    // The same paper can have different kinds: A3 is kind 1 on machine 144 but 0 on 96, and the
    // wide A3 is 0 on 144 but 1 on 162. Kind 0 means the paper is not folded there.
    const struct {
        uint32_t machine;
        int32_t paper;
        uint8_t kind;
    } cases[] = {
        {96, MDL_PAPER_A3, 0},         {144, MDL_PAPER_A3, 1},       {158, MDL_PAPER_LETTER, 2},
        {186, 448, 3},                 {144, MDL_PAPER_A3_WIDE, 0},  {162, MDL_PAPER_A3_WIDE, 1},
        {162, MDL_PAPER_16K, 3},       {144, 449, 0},                {162, MDL_PAPER_B6, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.machine << " paper " << c.paper);
        Machine(c.machine);
        // MdlGetFoldKind is given the paper, but MdlCondFoldPaperType reads it from the output
        // item, so both must name the same one.
        Output(c.paper);
        EXPECT_EQ(MdlGetFoldKind(ctx_, c.paper), c.kind);
        // For a paper with a kind just one of the three conditions holds; for kind 0 none does.
        for (uint8_t k = 1; k <= 3; ++k) EXPECT_EQ(MdlCondFoldPaperType(ctx_, k), k == c.kind);
    }
}

TEST_F(MdlCondPaperTest, FoldDirection) {
    // This model has no fold table: every fold condition answers 0.
    Output(MDL_PAPER_B4);
    Load(ITEM_qdmTray1Paper, ITEM_qdmTrayOrient0, MDL_PAPER_B4, PORTRAIT);
    EXPECT_EQ(MdlCondFoldDirection(ctx_, 1), 0);
    EXPECT_EQ(MdlCondFoldDirection(ctx_, 0), 0);

    Machine(144);
    // The B4 lies in tray 1 while the selected tray 2 is empty. Folding is still possible below,
    // since the machine's fold trays are searched and not the selected source.
    Set(ITEM_dmDefaultSource, MDL_TRAY_2);
    LandscapeSheet(true);
    EXPECT_EQ(MdlCondFoldDirection(ctx_, 1), 1) << "kind 1, direction equals the landscape sheet";
    EXPECT_EQ(MdlCondFoldDirection(ctx_, 0), 0);
    LandscapeSheet(false);
    EXPECT_EQ(MdlCondFoldDirection(ctx_, 1), 0);
    EXPECT_EQ(MdlCondFoldDirection(ctx_, 0), 1);
    Set(ITEM_qdmTrayOrient0, LANDSCAPE);
    EXPECT_EQ(MdlCondFoldDirection(ctx_, 0), 0) << "fold trays must hold the paper portrait";
    // Tray 5 of machine 144 is in its fold tray list, with its own items.
    Load(ITEM_qdmTray5Paper, ITEM_qdmTrayOrient4, MDL_PAPER_B4, PORTRAIT);
    EXPECT_EQ(MdlCondFoldDirection(ctx_, 0), 1);
    // Emptied so that the steps for the next kinds depend on trays 1 and 3 alone.
    Set(ITEM_qdmTray5Paper, 0);

    // Kind 2 (A4): across the sheet a tray must hold a kind-1 paper; along it, A4 itself.
    Output(MDL_PAPER_A4);
    Set(ITEM_qdmTray1Paper, MDL_PAPER_A3);
    Set(ITEM_qdmTrayOrient0, PORTRAIT);
    // The sheet is still portrait. A3 is a kind-1 paper on machine 144, so tray 1 serves direction
    // 1, while direction 0 has to wait until A4 itself is loaded in tray 3.
    EXPECT_EQ(MdlCondFoldDirection(ctx_, 1), 1);
    EXPECT_EQ(MdlCondFoldDirection(ctx_, 0), 0);
    Load(ITEM_qdmTray3Paper, ITEM_qdmTrayOrient2, MDL_PAPER_A4, PORTRAIT);
    EXPECT_EQ(MdlCondFoldDirection(ctx_, 0), 1);

    // Kind 3 (A5): a tray with a kind-1 or kind-2 paper, either direction.
    Output(MDL_PAPER_A5);
    EXPECT_EQ(MdlCondFoldDirection(ctx_, 0), 1);
    EXPECT_EQ(MdlCondFoldDirection(ctx_, 1), 1);
    // With A5 in both trays no kind-1 or kind-2 paper is left. Paper of the output size itself
    // does not satisfy kind 3.
    Set(ITEM_qdmTray1Paper, MDL_PAPER_A5);
    Set(ITEM_qdmTray3Paper, MDL_PAPER_A5);
    EXPECT_EQ(MdlCondFoldDirection(ctx_, 0), 0);

    // Machine 158's fold trays end with the large-capacity tray.
    Machine(158);
    // Letter is a kind-2 paper on machine 158, so it serves the A5 output that is still set from
    // the steps above.
    Load(ITEM_qdmTray26PaperLCT1, ITEM_qdmTrayOrient25, MDL_PAPER_LETTER, PORTRAIT);
    EXPECT_EQ(MdlCondFoldDirection(ctx_, 0), 1);
    EXPECT_EQ(MdlFoldTrayHoldsPaper(ctx_, MDL_PAPER_LETTER, PORTRAIT), 1);
    EXPECT_EQ(MdlFoldTrayHoldsPaper(ctx_, MDL_PAPER_LETTER, LANDSCAPE), 0);
    EXPECT_EQ(MdlFoldTrayHoldsKind(ctx_, 2, PORTRAIT), 1);
}

TEST_F(MdlCondPaperTest, BypassInUseStopsFolding) {
    Machine(144);
    Output(MDL_PAPER_B4);
    Set(ITEM_dmDefaultSource, MDL_TRAY_1);
    Load(ITEM_qdmTray1Paper, ITEM_qdmTrayOrient0, MDL_PAPER_B4, PORTRAIT);
    // Folding has to work before the bypass comes in; otherwise the rows that expect 0 would pass
    // for another reason.
    ASSERT_EQ(MdlCondFoldDirection(ctx_, 0), 1);
    struct Case {
        uint16_t trayItem, switchItem;  // switchItem 0: the tray alone
        int bypassUsed;
    };
    // A function's tray counts only while the function is switched on: the cover tray on the
    // bypass gives 0 alone and 1 with its switch. The default source has no switch and counts at
    // once.
    const Case cases[] = {
        {ITEM_dmDefaultSource, 0, 1},
        {ITEM_qdmCoverInputTray, 0, 0},
        {ITEM_qdmCoverInputTray, ITEM_qdmFuncSelectCover, 1},
        {ITEM_qdmMPInputTray, ITEM_qdmFuncSelectMark, 1},
        {ITEM_qdmBackCoverInputTray, ITEM_qdmFuncSelectBack, 1},
        {ITEM_qdmReverseCoverInputTray, ITEM_qdmFuncSelectReverseCover, 1},
        {ITEM_wdmChapterTray, ITEM_qdmFuncSelectChapter, 1},
        {ITEM_wdmChapterUseTray7, ITEM_qdmFuncSelectChapter, 1},
        {ITEM_wdmChapterUseTray4, 0, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        // The former value is kept because the first row overwrites the default source, which must
        // return to tray 1 and not to 0.
        const int64_t former = Get(c.trayItem);
        Set(c.trayItem, MDL_TRAY_BYPASS);
        if (c.switchItem != 0) Set(c.switchItem, 1);
        EXPECT_EQ(MdlNoSourceUsesBypass(ctx_), !c.bypassUsed);
        // Tray 1 holds the B4 throughout, so the fold answer changes with the use of the bypass
        // alone.
        EXPECT_EQ(MdlCondFoldDirection(ctx_, 0), !c.bypassUsed);
        Set(c.trayItem, former);
        if (c.switchItem != 0) Set(c.switchItem, 0);
    }
}

}  // namespace
