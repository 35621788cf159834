// The finishing conditions (finisher groups 730-882 and the FinBF group
// 787-792), asked through the condition dispatcher as the judge evaluator
// asks them. Each case runs on a fresh test context: machine identifier,
// output paper, the paper loaded in the selected tray, sheet orientation,
// staple/punch position and the installed-option items.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "model/mdl_cond_finishing.h"
#include "model/mdl_cond_lists.h"
#include "model/mdl_eval.h"
#include "opt_test_context.h"
#include "option/option.h"
#include "plat_fixture.h"
#include "wingdi.h"

namespace {

constexpr int16_t LETTER = MDL_PAPER_LETTER, LEGAL = MDL_PAPER_LEGAL, HLT = MDL_PAPER_HLT,
                  EXECUTIVE = MDL_PAPER_EXECUTIVE, A3 = MDL_PAPER_A3, A4 = MDL_PAPER_A4, A5 = MDL_PAPER_A5,
                  A6 = MDL_PAPER_A6, B4 = MDL_PAPER_B4, B5 = MDL_PAPER_B5, K16 = MDL_PAPER_16K,
                  A3W = MDL_PAPER_A3_WIDE;

// How the output paper sits in the selected tray.
enum Load {
    NOT_LOADED,  // tray 1 selected, holding another paper (F = 0)
    PORTRAIT,    // tray 1 selected, paper loaded portrait (F = 1)
    LANDSCAPE,   // tray 1 selected, paper loaded landscape (F = 2)
    BOTH_WAYS,   // auto selection: tray 1 portrait and tray 2 landscape (F = 3)
};
enum Sheet { PORT_SHEET, LAND_SHEET };

struct Case {
    uint16_t code;
    uint32_t machine;
    int16_t paper;
    Load load;
    Sheet sheet;
    uint8_t position;    // written to both qdmStapleType and qdmPunchType
    uint16_t items[3];   // installed-option items set to 1 (0 ends)
    int expected;
};

void set(DriverContext* ctx, uint16_t item, int64_t value) { OptSetItemValue(ctx, item, value); }

void apply(DriverContext* ctx, const Case& c) {
    ctx->model->slots[MODEL_SLOT_MACHINE_ID].number = c.machine;
    set(ctx, ITEM_qdmMachineID, c.machine);
    set(ctx, ITEM_qdmOutPaperSize, c.paper);
    set(ctx, ITEM_dmOrientation, c.sheet == LAND_SHEET ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT);
    set(ctx, ITEM_qdmStapleType, c.position);
    set(ctx, ITEM_qdmPunchType, c.position);
    for (uint16_t item : c.items)
        if (item != 0) set(ctx, item, 1);
    set(ctx, ITEM_dmDefaultSource, c.load == BOTH_WAYS ? MDL_TRAY_AUTO : MDL_TRAY_1);
    switch (c.load) {
    case NOT_LOADED: set(ctx, ITEM_qdmTray1Paper, c.paper == LETTER ? A4 : LETTER); break;
    case PORTRAIT:
    case LANDSCAPE:
        set(ctx, ITEM_qdmTray1Paper, c.paper);
        set(ctx, ITEM_qdmTrayOrient0, c.load == LANDSCAPE ? 1 : 0);
        break;
    case BOTH_WAYS:
        set(ctx, ITEM_qdmTray1Paper, c.paper);
        set(ctx, ITEM_qdmTrayOrient0, 0);
        set(ctx, ITEM_qdmTray2Paper, c.paper);
        set(ctx, ITEM_qdmTrayOrient1, 1);
        break;
    }
}

class MdlCondFinishingTest : public PlatTest {
protected:
    void RunCases(const Case* cases, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(testing::Message() << "case " << i << ", code " << cases[i].code);
            TestOptContext ctx;
            ASSERT_NE(ctx.get(), nullptr);
            apply(ctx, cases[i]);
            EXPECT_EQ(MdlEvalDeviceCondition(ctx, cases[i].code), cases[i].expected);
        }
    }
};

// First installed item of each finisher group on this model's machine (96).
struct GroupItem {
    uint16_t group;
    uint16_t item;
    uint16_t portSet;
    uint16_t landSet;
};
constexpr GroupItem kGroupItems[] = {
    {730, ITEM_qdmOutputOption2TypeFin1Dom, 730, 731}, {759, ITEM_qdmOutputOption2TypeFin_QC, 759, 760},
    {771, ITEM_qdmOutputOptionType15, 771, 772},       {775, ITEM_qdmOutputOption2TypeFin1Dom, 775, 776},
    {795, ITEM_qdmOutputOption2TypeFin_QB, 795, 796},  {803, ITEM_qdmOutputOption2TypeFin_QG, 803, 804},
    {811, ITEM_qdmOutputOption2TypeFIN2NA, 811, 812},  {872, ITEM_qdmOutputOption2TypeFin3Dom, 872, 873},
    {876, ITEM_qdmOutputOption2TypeFin4Dom, 876, 877},
};

}  // namespace

TEST_F(MdlCondFinishingTest, WithoutFinisherOnlyThePaperListsAnswer) {
    // Nothing installed: the installed-dependent roles answer 0 while the
    // size and NAEU roles (and 791) answer from the lists alone. A3 is in every
    // finishing list and in no NAEU list; A6 is in no list at all.
    struct Scenario {
        int16_t paper;
        std::vector<uint16_t> ones;
    };
    const Scenario scenarios[] = {
        {A3, {732, 735, 736, 761, 764, 765, 773, 777, 780, 781, 791, 797, 800, 801, 805, 808, 809, 813, 816, 817,
              874, 878, 881, 882}},
        {A6, {736, 765, 781, 801, 809, 817, 882}},
    };
    for (const Scenario& s : scenarios) {
        TestOptContext ctx;
        ASSERT_NE(ctx.get(), nullptr);
        apply(ctx, {0, 96, s.paper, PORTRAIT, PORT_SHEET, 65, {}, 0});
        for (uint16_t code = 730; code <= 882; ++code) {
            if (!MdlGetFinisherRole(code, nullptr, nullptr) && (code < 787 || code > 792)) continue;
            SCOPED_TRACE(testing::Message() << "paper " << s.paper << ", code " << code);
            const bool one = std::find(s.ones.begin(), s.ones.end(), code) != s.ones.end();
            EXPECT_EQ(MdlEvalDeviceCondition(ctx, code), one ? 1 : 0);
        }
    }
}

TEST_F(MdlCondFinishingTest, PortAndLandSetFollowTheLoadedOrientation) {
    for (const GroupItem& g : kGroupItems) {
        SCOPED_TRACE(g.group);
        const Case cases[] = {
            {g.portSet, 96, A4, PORTRAIT, PORT_SHEET, 0, {g.item}, 1},
            {g.landSet, 96, A4, PORTRAIT, PORT_SHEET, 0, {g.item}, 0},
            {g.portSet, 96, A4, LANDSCAPE, PORT_SHEET, 0, {g.item}, 0},
            {g.landSet, 96, A4, LANDSCAPE, PORT_SHEET, 0, {g.item}, 1},
            {g.landSet, 96, A3, LANDSCAPE, PORT_SHEET, 0, {g.item}, 0},  // long paper never lands
            {g.portSet, 96, A3, PORTRAIT, PORT_SHEET, 0, {g.item}, 1},
            {g.portSet, 96, A4, NOT_LOADED, PORT_SHEET, 0, {g.item}, 0},
            {g.portSet, 96, A4, PORTRAIT, PORT_SHEET, 0, {}, 0},  // not installed
        };
        RunCases(cases, std::size(cases));
    }
}

TEST_F(MdlCondFinishingTest, SizeRulesAndMachineExceptions) {
    const Case cases[] = {
        // Wide sizes: A5 and HLT while the group is installed, only in the wide tests.
        {759, 96, A5, PORTRAIT, PORT_SHEET, 0, {ITEM_qdmOutputOption2TypeFin_QC}, 1},
        {759, 138, A5, PORTRAIT, PORT_SHEET, 0, {ITEM_qdmOutputOption2TypeFin_QC}, 0},
        {761, 96, A5, PORTRAIT, PORT_SHEET, 0, {ITEM_qdmOutputOption2TypeFin_QC}, 0},  // narrow
        {764, 96, A5, PORTRAIT, PORT_SHEET, 0, {ITEM_qdmOutputOption2TypeFin_QC}, 1},  // wide
        {764, 96, A5, PORTRAIT, PORT_SHEET, 0, {}, 0},                                  // not installed
        {776, 96, HLT, LANDSCAPE, PORT_SHEET, 0, {ITEM_qdmOutputOption2TypeFin1Dom}, 1},
        {776, 96, A5, LANDSCAPE, PORT_SHEET, 0, {ITEM_qdmOutputOption2TypeFin1Dom}, 0},
        // Group 771: A3 wide is listed, refused for PortSet on machine 142.
        {771, 96, A3W, PORTRAIT, PORT_SHEET, 0, {ITEM_qdmOutputOptionType15}, 1},
        {771, 142, A3W, PORTRAIT, PORT_SHEET, 0, {ITEM_qdmOutputOptionType15}, 0},
        // PunchSupportSize: 16K refused on machine 158 by 759, 803, 811, and on 80 by 795 only.
        {764, 158, K16, PORTRAIT, PORT_SHEET, 0, {}, 0},
        {808, 158, K16, PORTRAIT, PORT_SHEET, 0, {}, 0},
        {881, 158, K16, PORTRAIT, PORT_SHEET, 0, {}, 1},
        {800, 80, K16, PORTRAIT, PORT_SHEET, 0, {}, 0},
        {764, 80, K16, PORTRAIT, PORT_SHEET, 0, {}, 1},
        // Custom codes: wide on 730 on machine 162, on 795 on machines 165 and 80.
        {735, 162, 384, PORTRAIT, PORT_SHEET, 0, {}, 1},
        {735, 96, 384, PORTRAIT, PORT_SHEET, 0, {}, 0},
        {800, 165, 256, PORTRAIT, PORT_SHEET, 0, {}, 1},
        {800, 96, 256, PORTRAIT, PORT_SHEET, 0, {}, 0},
        // NAEU: 0 for the listed sizes.
        {736, 96, A4, PORTRAIT, PORT_SHEET, 0, {}, 0},
        {781, 96, B4, PORTRAIT, PORT_SHEET, 0, {}, 0},  // B4 only in 775's list
        {765, 96, B4, PORTRAIT, PORT_SHEET, 0, {}, 1},
    };
    RunCases(cases, std::size(cases));
}

TEST_F(MdlCondFinishingTest, StaplePositionsWithPaperFoundBothWays) {
    // F = 3: same and cross both hold, so every side position passes
    // whatever the sheet orientation; 68 is never allowed on group 759.
    for (Sheet sheet : {PORT_SHEET, LAND_SHEET}) {
        for (uint8_t position : {33, 34, 49, 50, 65, 66, 67, 68, 0}) {
            const int expected = position == 68 || position == 0 ? 0 : 1;
            const Case c = {763, 96, A4, BOTH_WAYS, sheet, position, {ITEM_qdmOutputOption2TypeFin_QC}, expected};
            RunCases(&c, 1);
        }
    }
}

TEST_F(MdlCondFinishingTest, StaplePositionRules) {
    constexpr uint16_t QC = ITEM_qdmOutputOption2TypeFin_QC, DOM1 = ITEM_qdmOutputOption2TypeFin1Dom,
                       QB = ITEM_qdmOutputOption2TypeFin_QB, FINBF = ITEM_qdmOutputOptionTypeFinBF,
                       T15 = ITEM_qdmOutputOptionType15, DOM3 = ITEM_qdmOutputOption2TypeFin3Dom,
                       DOM4 = ITEM_qdmOutputOption2TypeFin4Dom, QG = ITEM_qdmOutputOption2TypeFin_QG;
    const Case cases[] = {
        // Group 759: same / cross.
        {763, 96, A4, PORTRAIT, PORT_SHEET, 33, {QC}, 1},
        {763, 96, A4, PORTRAIT, PORT_SHEET, 34, {QC}, 0},
        {763, 96, A4, PORTRAIT, LAND_SHEET, 34, {QC}, 1},
        {763, 96, A4, NOT_LOADED, PORT_SHEET, 49, {QC}, 0},
        {763, 96, A4, PORTRAIT, PORT_SHEET, 49, {}, 0},
        {763, 96, A6, PORTRAIT, PORT_SHEET, 49, {QC}, 0},  // not a finishing size
        // Group 775: B5 only works loaded landscape.
        {779, 96, B5, PORTRAIT, PORT_SHEET, 65, {DOM1}, 0},
        {779, 96, B5, LANDSCAPE, LAND_SHEET, 65, {DOM1}, 1},
        {779, 96, A4, PORTRAIT, PORT_SHEET, 65, {DOM1}, 1},
        {779, 96, B5, PORTRAIT, PORT_SHEET, 49, {DOM1}, 0},
        {779, 96, B5, LANDSCAPE, PORT_SHEET, 49, {DOM1}, 1},
        {779, 96, A4, PORTRAIT, PORT_SHEET, 68, {DOM1}, 1},
        {779, 96, B5, PORTRAIT, PORT_SHEET, 68, {DOM1}, 0},
        // Two middle staples (68): loaded portrait, papers refused per group and machine.
        {734, 96, A4, PORTRAIT, PORT_SHEET, 68, {DOM1}, 1},
        {734, 96, LEGAL, PORTRAIT, PORT_SHEET, 68, {DOM1}, 0},
        {734, 162, LEGAL, PORTRAIT, PORT_SHEET, 68, {DOM1}, 1},
        {734, 162, EXECUTIVE, PORTRAIT, PORT_SHEET, 68, {DOM1}, 0},
        {734, 96, A4, LANDSCAPE, LAND_SHEET, 68, {DOM1}, 0},
        {799, 96, A4, PORTRAIT, PORT_SHEET, 68, {QB}, 0},  // needs the FinBF unit
        {799, 96, A4, PORTRAIT, PORT_SHEET, 68, {QB, FINBF}, 1},
        {807, 144, LEGAL, PORTRAIT, PORT_SHEET, 68, {QG}, 0},
        {807, 162, LEGAL, PORTRAIT, PORT_SHEET, 68, {QG}, 1},
        {807, 162, A3W, PORTRAIT, PORT_SHEET, 68, {QG}, 0},
        {880, 96, A4, PORTRAIT, PORT_SHEET, 68, {DOM4}, 1},
        {880, 96, LEGAL, PORTRAIT, PORT_SHEET, 68, {DOM4}, 0},
        {880, 96, A4, PORTRAIT, PORT_SHEET, 33, {DOM4}, 0},
        // Four-code groups: the fourth code is StapleTypeSupport.
        {774, 96, A4, PORTRAIT, PORT_SHEET, 33, {T15}, 0},
        {774, 96, A4, PORTRAIT, PORT_SHEET, 49, {T15}, 1},
        {774, 96, A4, PORTRAIT, PORT_SHEET, 65, {T15}, 1},
        {774, 96, A4, PORTRAIT, PORT_SHEET, 66, {T15}, 0},
        {875, 96, A4, PORTRAIT, LAND_SHEET, 33, {DOM3}, 1},
        {875, 96, A4, PORTRAIT, PORT_SHEET, 34, {DOM3}, 1},
        {875, 96, A4, PORTRAIT, PORT_SHEET, 49, {DOM3}, 0},
    };
    RunCases(cases, std::size(cases));
}

TEST_F(MdlCondFinishingTest, PunchPositionRules) {
    constexpr uint16_t QC = ITEM_qdmOutputOption2TypeFin_QC, FIN2NA = ITEM_qdmOutputOption2TypeFIN2NA,
                       FIN2EU = ITEM_qdmOutputOption2TypeFIN2EU, FIN2NP = ITEM_qdmOutputOption2TypeFIN2NoPunch,
                       DOM1 = ITEM_qdmOutputOption2TypeFin1Dom, FIN4NA2 = ITEM_qdmOutputOption2TypeFIN4NA2,
                       FIN4NP = ITEM_qdmOutputOption2TypeFIN4NoPunch, QB = ITEM_qdmOutputOption2TypeFin_QB,
                       PUNCH = ITEM_qdmOutputOptionTypePunch, PUNCH2 = ITEM_qdmOutputOptionTypePunch2,
                       QEEU2 = ITEM_qdmOutputOption2TypeFin_QEEU2, FIN1NA = ITEM_qdmOutputOption2TypeFIN1NA;
    const Case cases[] = {
        // Group 759, first item Fin_QC: positions 1-3 only.
        {762, 96, A4, PORTRAIT, PORT_SHEET, 1, {QC}, 1},
        {762, 96, A4, PORTRAIT, PORT_SHEET, 2, {QC}, 0},
        {762, 96, A4, PORTRAIT, LAND_SHEET, 2, {QC}, 1},
        {762, 96, A3, PORTRAIT, PORT_SHEET, 17, {QC}, 0},
        // NA item: 17-19 allowed; portrait needs a non-NAEU paper, landscape gives E.
        {762, 96, A4, PORTRAIT, PORT_SHEET, 17, {FIN2NA}, 0},
        {762, 96, A3, PORTRAIT, PORT_SHEET, 17, {FIN2NA}, 1},
        {762, 96, A4, LANDSCAPE, LAND_SHEET, 17, {FIN2NA}, 1},
        {762, 96, A4, PORTRAIT, LAND_SHEET, 18, {FIN2NA}, 0},
        {762, 96, A3, PORTRAIT, LAND_SHEET, 18, {FIN2NA}, 1},
        {762, 96, A4, LANDSCAPE, PORT_SHEET, 19, {FIN2NA}, 1},
        {762, 96, A3, PORTRAIT, PORT_SHEET, 33, {FIN2NA}, 0},
        {762, 96, A3, PORTRAIT, PORT_SHEET, 33, {FIN2EU}, 1},
        {762, 96, A3, PORTRAIT, PORT_SHEET, 17, {FIN2EU}, 0},
        {762, 96, A3, PORTRAIT, PORT_SHEET, 1, {FIN2NP}, 0},  // no-punch variant
        {762, 96, A4, NOT_LOADED, PORT_SHEET, 1, {QC}, 0},
        // Group 730: the no-punch item installs the group but forbids punching.
        {733, 96, A4, PORTRAIT, PORT_SHEET, 1, {FIN4NP}, 0},
        {733, 96, A4, PORTRAIT, PORT_SHEET, 1, {DOM1}, 1},
        {733, 144, HLT, LANDSCAPE, LAND_SHEET, 17, {FIN4NA2}, 0},
        {733, 96, HLT, LANDSCAPE, LAND_SHEET, 17, {FIN4NA2}, 1},
        // Group 876 with NA2 first: 19 is cross without the NAEU test, 18 is filtered.
        {879, 96, A4, PORTRAIT, LAND_SHEET, 19, {FIN4NA2}, 1},
        {879, 96, A4, PORTRAIT, LAND_SHEET, 18, {FIN4NA2}, 0},
        {879, 96, A4, PORTRAIT, PORT_SHEET, 17, {FIN4NA2}, 0},
        // Group 775: NA2 refuses B4 portrait and non-Letter/A4 landscape at position 1.
        {778, 96, B4, PORTRAIT, PORT_SHEET, 1, {FIN4NA2}, 0},
        {778, 96, B4, PORTRAIT, PORT_SHEET, 1, {DOM1}, 1},
        {778, 96, A3, LANDSCAPE, LAND_SHEET, 1, {FIN4NA2}, 0},
        {778, 96, A4, LANDSCAPE, LAND_SHEET, 1, {FIN4NA2}, 1},
        // Group 795: the punch unit needs A4 loaded landscape; 66 only on 165/80 with a unit.
        {798, 96, A3, PORTRAIT, PORT_SHEET, 1, {QB}, 1},
        {798, 96, A3, PORTRAIT, PORT_SHEET, 1, {QB, PUNCH}, 0},
        {798, 96, A4, LANDSCAPE, LAND_SHEET, 1, {QB, PUNCH}, 1},
        {798, 165, A4, LANDSCAPE, PORT_SHEET, 66, {QB, PUNCH2}, 1},
        {798, 165, A4, LANDSCAPE, LAND_SHEET, 66, {QB, PUNCH2}, 0},
        {798, 165, A4, LANDSCAPE, LAND_SHEET, 1, {QB}, 0},  // no punch unit on 165
        {798, 96, A4, LANDSCAPE, PORT_SHEET, 66, {QB, PUNCH2}, 0},
        // Group 811 on machine 162 (items QENA2, QEEU2, FIN2NE, QENA3): A5 exceptions on the cross side only.
        {814, 162, A5, LANDSCAPE, LAND_SHEET, 17, {QEEU2}, 1},
        {814, 162, A5, LANDSCAPE, PORT_SHEET, 18, {QEEU2}, 0},
        {814, 96, A5, LANDSCAPE, PORT_SHEET, 18, {FIN2EU}, 1},
        // Group 803: A5 landscape refused with the NA item on machine 165.
        {806, 165, A5, LANDSCAPE, LAND_SHEET, 17, {FIN1NA}, 0},
        {806, 96, A5, LANDSCAPE, LAND_SHEET, 17, {FIN1NA}, 1},
    };
    RunCases(cases, std::size(cases));
}

TEST_F(MdlCondFinishingTest, Machine80PunchUnitTakesOverThePosition) {
    struct Row {
        Sheet sheet;
        uint8_t position;
        uint16_t unit;
        int expected;
        int64_t punchType;  // stored position afterwards
        int64_t punchOn;    // qdmFuncSelectPunch afterwards
    };
    const Row rows[] = {
        {PORT_SHEET, 2, ITEM_qdmOutputOptionTypePunch, 1, 66, 0},
        {LAND_SHEET, 2, ITEM_qdmOutputOptionTypePunch, 0, 65, 0},
        {PORT_SHEET, 66, ITEM_qdmOutputOptionTypePunch2, 1, 3, 0},   // cross: 3
        {PORT_SHEET, 17, ITEM_qdmOutputOptionTypePunch, 0, 17, 1},   // filtered out first: nothing written
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const Row& r = rows[i];
        TestOptContext ctx;
        ASSERT_NE(ctx.get(), nullptr);
        apply(ctx, {798, 80, A4, LANDSCAPE, r.sheet, r.position, {ITEM_qdmOutputOption2TypeFin_QB, r.unit}, 0});
        set(ctx, ITEM_qdmFuncSelectPunch, 1);
        EXPECT_EQ(MdlEvalDeviceCondition(ctx, 798), r.expected);
        EXPECT_EQ(OptGetItemValue(ctx, ITEM_qdmPunchType, nullptr), r.punchType);
        EXPECT_EQ(OptGetItemValue(ctx, ITEM_qdmFuncSelectPunch, nullptr), r.punchOn);
    }
    // Another machine never writes.
    TestOptContext ctx;
    ASSERT_NE(ctx.get(), nullptr);
    apply(ctx, {798, 96, A4, LANDSCAPE, PORT_SHEET, 2,
                {ITEM_qdmOutputOption2TypeFin_QB, ITEM_qdmOutputOptionTypePunch}, 0});
    set(ctx, ITEM_qdmFuncSelectPunch, 1);
    EXPECT_EQ(MdlEvalDeviceCondition(ctx, 798), 1);
    EXPECT_EQ(OptGetItemValue(ctx, ITEM_qdmPunchType, nullptr), 2);
    EXPECT_EQ(OptGetItemValue(ctx, ITEM_qdmFuncSelectPunch, nullptr), 1);
}

TEST_F(MdlCondFinishingTest, FinBFGroupConditions) {
    constexpr uint16_t BF = ITEM_qdmOutputOptionTypeFinBF;
    const Case cases[] = {
        {787, 96, A3, PORTRAIT, PORT_SHEET, 0, {BF}, 1},  // long paper loaded portrait
        {787, 96, A3, LANDSCAPE, PORT_SHEET, 0, {BF}, 0},
        {787, 96, A3, PORTRAIT, PORT_SHEET, 0, {}, 0},
        {787, 96, A4, PORTRAIT, PORT_SHEET, 0, {BF}, 0},
        {788, 96, B5, LANDSCAPE, PORT_SHEET, 0, {BF}, 1},
        {788, 96, B5, PORTRAIT, PORT_SHEET, 0, {BF}, 0},
        {789, 96, A4, PORTRAIT, PORT_SHEET, 0, {BF}, 1},
        {789, 96, B5, PORTRAIT, PORT_SHEET, 0, {BF}, 0},
        {790, 96, LEGAL, PORTRAIT, PORT_SHEET, 0, {BF}, 0},
        {790, 151, LEGAL, PORTRAIT, PORT_SHEET, 0, {BF}, 1},
        {790, 96, A4, PORTRAIT, PORT_SHEET, 0, {BF}, 1},
        {790, 96, B5, PORTRAIT, PORT_SHEET, 0, {BF}, 0},
        {791, 96, A3, NOT_LOADED, PORT_SHEET, 0, {}, 1},  // list alone, no installed test
        {791, 96, B5, LANDSCAPE, PORT_SHEET, 0, {}, 1},
        {791, 96, B5, PORTRAIT, PORT_SHEET, 0, {}, 0},
        // 792: the staple position against 787-790.
        {792, 96, A3, PORTRAIT, PORT_SHEET, 65, {BF}, 1},
        {792, 96, A3, PORTRAIT, LAND_SHEET, 65, {BF}, 0},
        {792, 96, A3, PORTRAIT, LAND_SHEET, 66, {BF}, 1},
        {792, 96, B5, LANDSCAPE, LAND_SHEET, 65, {BF}, 1},
        {792, 96, A4, PORTRAIT, PORT_SHEET, 68, {BF}, 1},
        {792, 96, LEGAL, PORTRAIT, PORT_SHEET, 68, {BF}, 0},
        {792, 96, A4, PORTRAIT, PORT_SHEET, 33, {BF}, 1},
        {792, 96, A4, PORTRAIT, PORT_SHEET, 33, {}, 0},
        {792, 174, A4, PORTRAIT, PORT_SHEET, 49, {BF}, 1},
        {792, 174, A4, PORTRAIT, LAND_SHEET, 49, {BF}, 0},
        {792, 174, A4, PORTRAIT, LAND_SHEET, 50, {BF}, 1},
        {792, 174, A4, PORTRAIT, PORT_SHEET, 33, {BF}, 0},
    };
    RunCases(cases, std::size(cases));
}

TEST_F(MdlCondFinishingTest, RolesOfTheGroupCodes) {
    struct Row {
        uint16_t code;
        int known;
        uint16_t group;
        FinisherRole role;
    };
    const Row rows[] = {
        {730, 1, 730, FIN_ROLE_PORT_SET},          {736, 1, 730, FIN_ROLE_NAEU_PUNCH_SUPPORT_SIZE},
        {774, 1, 771, FIN_ROLE_STAPLE_TYPE_SUPPORT}, {775, 1, 775, FIN_ROLE_PORT_SET},
        {875, 1, 872, FIN_ROLE_STAPLE_TYPE_SUPPORT}, {876, 1, 876, FIN_ROLE_PORT_SET},
        {882, 1, 876, FIN_ROLE_NAEU_PUNCH_SUPPORT_SIZE},
        {737, 0, 0, FIN_ROLE_COUNT}, {787, 0, 0, FIN_ROLE_COUNT}, {818, 0, 0, FIN_ROLE_COUNT},
        {883, 0, 0, FIN_ROLE_COUNT},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        uint16_t group = 0;
        FinisherRole role = FIN_ROLE_COUNT;
        EXPECT_EQ(MdlGetFinisherRole(r.code, &group, &role), r.known);
        EXPECT_EQ(group, r.group);
        EXPECT_EQ(role, r.role);
    }
    // Roles a group does not have, and a null context.
    TestOptContext ctx;
    ASSERT_NE(ctx.get(), nullptr);
    apply(ctx, {0, 96, A3, PORTRAIT, PORT_SHEET, 1, {ITEM_qdmOutputOptionType15}, 0});
    EXPECT_EQ(MdlCondFinisherRule(ctx, 771, FIN_ROLE_NAEU_PUNCH_SUPPORT_SIZE), 0);
    EXPECT_EQ(MdlCondFinisherRule(ctx, 771, FIN_ROLE_STAPLE_SUPPORT_SIZE), 1);
    EXPECT_EQ(MdlCondFinisherRule(ctx, 787, FIN_ROLE_STAPLE_SUPPORT_SIZE), 0);
    EXPECT_EQ(MdlCondFinisherRule(nullptr, 771, FIN_ROLE_STAPLE_SUPPORT_SIZE), 0);
    EXPECT_EQ(MdlCondFinishing(nullptr, 732), 0);
}

// Inside a scene scope (as the judges of one change run) every condition and
// the positions' UI values answer as on a context of their own, also after
// item writes made inside the scope change the paper, its load in the tray
// or the sheet orientation.
TEST_F(MdlCondFinishingTest, ASceneScopeAnswersAsFreshReadsAcrossItemWrites) {
    constexpr uint16_t FIN = ITEM_qdmOutputOption2TypeFin1Dom, QB = ITEM_qdmOutputOption2TypeFin_QB;
    const Case scenes[] = {
        {0, 96, A4, PORTRAIT, PORT_SHEET, 65, {FIN, QB}, 0},
        {0, 96, A4, LANDSCAPE, PORT_SHEET, 65, {FIN, QB}, 0},
        {0, 96, A3, BOTH_WAYS, LAND_SHEET, 66, {FIN, QB}, 0},
        {0, 96, A5, NOT_LOADED, LAND_SHEET, 17, {FIN, QB}, 0},
        {0, 96, A4, PORTRAIT, LAND_SHEET, 65, {FIN, QB}, 0},
        {0, 96, A4, PORTRAIT, PORT_SHEET, 65, {FIN, QB}, 0},
    };
    // The conditions, then the staple and punch positions as the interface
    // reads them (their value maps turn with the sheet).
    auto answers = [](DriverContext* ctx) {
        std::string out = std::to_string(OptGetItemUiValueById(ctx, ITEM_qdmStapleType, nullptr)) + " " +
                          std::to_string(OptGetItemUiValueById(ctx, ITEM_qdmPunchType, nullptr)) + " ";
        for (uint16_t code = 730; code <= 882; ++code)
            if (MdlGetFinisherRole(code, nullptr, nullptr) || (code >= 787 && code <= 792))
                out += static_cast<char>('0' + MdlEvalDeviceCondition(ctx, code));
        return out;
    };
    std::vector<std::string> expected;
    for (const Case& scene : scenes) {
        TestOptContext fresh;
        ASSERT_NE(fresh.get(), nullptr);
        apply(fresh, scene);
        expected.push_back(answers(fresh));
    }
    for (size_t i = 1; i < expected.size(); ++i) ASSERT_NE(expected[i], expected[i - 1]) << "scene " << i;

    TestOptContext ctx;
    ASSERT_NE(ctx.get(), nullptr);
    ASSERT_GE(MdlAllocEvalStack(ctx), 0);  // the stack keeps the inputs, as a created context's does
    {
        MdlSceneScope scope(ctx);
        for (size_t i = 0; i < std::size(scenes); ++i) {
            SCOPED_TRACE(i);
            apply(ctx, scenes[i]);
            EXPECT_EQ(answers(ctx), expected[i]);
            EXPECT_EQ(answers(ctx), expected[i]);  // answered from the kept inputs
        }
    }
    MdlFreeEvalStack(ctx);
}

// Inside a scene scope the sheet orientation is kept across writes of items
// it does not read. Every numeric item of the table is written in turn, from
// sheets that a change of each of its inputs turns, and after each write the
// kept answer must be a fresh reading's: an input the keeping overlooks
// leaves a stale answer here.
TEST_F(MdlCondFinishingTest, TheKeptSheetOrientationFollowsAWriteOfEveryItemItReads) {
    struct Sheet {
        int64_t orientation, nupOn, nupType, duplexOn, duplexType;
    };
    const Sheet sheets[] = {
        {DMORIENT_PORTRAIT, 1, 1, 0, 0},    // a 2-up page turns the sheet
        {DMORIENT_LANDSCAPE, 0, 1, 1, 17},  // so does a booklet
        {DMORIENT_PORTRAIT, 0, 0, 0, 0},
    };
    const int64_t values[] = {0, 1, 2, 17, 161};
    TestOptContext ctx;
    ASSERT_NE(ctx.get(), nullptr);
    ASSERT_GE(MdlAllocEvalStack(ctx), 0);
    auto setSheet = [&](const Sheet& s) {
        set(ctx, ITEM_dmOrientation, s.orientation);
        set(ctx, ITEM_qdmFuncSelectNup, s.nupOn);
        set(ctx, ITEM_qdmNUPType, s.nupType);
        set(ctx, ITEM_qdmFuncSelectDuplex, s.duplexOn);
        set(ctx, ITEM_qdmDuplexType, s.duplexType);
    };
    uint32_t turned = 0;
    for (const Sheet& sheet : sheets) {
        for (uint32_t i = 0; i < ctx->items->count; ++i) {
            ItemRecord* row = &ctx->items->rows[i];
            const uint32_t kind = ItemTypeKind(row->type);
            if (!(kind >= ITEM_KIND_I8 && kind <= ITEM_KIND_U32) && !ItemKindIsBit(kind)) continue;
            setSheet(sheet);
            const BOOL before = MdlCondPrintPaperOrient(ctx);
            MdlSceneScope scope(ctx);
            for (int64_t value : values) {
                MdlSheetIsLandscape(ctx);  // read and kept
                OptWriteItem(ctx, row, value);
                const BOOL fresh = MdlCondPrintPaperOrient(ctx);
                ASSERT_EQ(MdlSheetIsLandscape(ctx), fresh) << "item " << row->id << " := " << value;
                if (fresh != before) ++turned;
            }
        }
    }
    EXPECT_GE(turned, 5u);  // each input turned the sheet at least once
    MdlFreeEvalStack(ctx);
}
