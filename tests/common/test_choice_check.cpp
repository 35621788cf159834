// The value check and the choice check on a small description file
// (kCheckModel) that gives the features the cases need, the paper
// predicates, the N-up kinds, the device-mode synchronisers and the small
// routines; the user quality list on the installed sample printer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core_flavour.h"
#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "model/model.h"
#include "opt_test_context.h"
#include "option/opt_checks.h"
#include "option/opt_devmode.h"
#include "option/opt_modules.h"
#include "plat_test.h"
#include "sample_printer_fixture.h"
#include "settings/settings.h"
#include "windows.h"

namespace {

const WCHAR kCheckPath[] = u"C:\\qm\\checks.qpd";

// Features of the value-check cases. Toner save excludes the long-edge
// duplex, the colour choice and two N-up choices; smoothing greys the
// automatic colour mode; copies 7 exclude the duplex switch as a whole and
// copies 8 grey the N-up switch; the choice of the first colour-matching
// profile (UI id 565, stored 200) is always excluded. qdmMediaType is of
// the bare unknown type.
const char kCheckModel[] =
    "*FileVersion: 7.68\n"
    "*OpenUI *QPD_qdmTonerSave: Boolean\n"
    "*DefaultQPD_qdmTonerSave: False\n"
    "*CloseUI: *QPD_qdmTonerSave\n"
    "*OpenUI *QPD_Copies: Numeric\n"
    "*NumericValue: 0 \"3 1 -5 999 0 0 1 1\"\n"
    "*CloseUI: *QPD_Copies\n"
    "*OpenUI *QPD_qdmFuncSelectDuplex: Boolean\n"
    "*CloseUI: *QPD_qdmFuncSelectDuplex\n"
    "*OpenUI *QPD_qdmDuplexType: PickOne\n"
    "*QPD_qdmDuplexType IDS_DUPLEX_PORT_OFF: \"OFF\"\n"
    "*QPD_qdmDuplexType IDS_DUPLEX_PORT_TOP: \"TOP\"\n"
    "*CloseUI: *QPD_qdmDuplexType\n"
    "*OpenUI *QPD_qdmColorMode: PickOne\n"
    "*QPD_qdmColorMode IDS_COLORMODE_AUTO: \"AUTO\"\n"
    "*QPD_qdmColorMode IDS_COLORMODE_COLOR: \"COLOR\"\n"
    "*QPD_qdmColorMode IDS_COLORMODE_MONOCHROME: \"MONO\"\n"
    "*CloseUI: *QPD_qdmColorMode\n"
    "*OpenUI *QPD_qdmUserPrintMacro: PickOne\n"
    "*QPD_qdmUserPrintMacro IDS_COLORMODE_AUTO: \"M\"\n"
    "*CloseUI: *QPD_qdmUserPrintMacro\n"
    "*OpenUI *QPD_qdmColorMatchingMode: PickOne\n"
    "*QPD_qdmColorMatchingMode IDS_CMM_PROFILE1: \"PROFILE\"\n"
    "*CloseUI: *QPD_qdmColorMatchingMode\n"
    "*OpenUI *QPD_qdmFuncSelectNup: Boolean\n"
    "*CloseUI: *QPD_qdmFuncSelectNup\n"
    "*OpenUI *QPD_qdmNUPType: PickOne\n"
    "*QPD_qdmNUPType: IDList { IDS_NUP_PORT_1UP IDS_NUP_PORT_2UP_LR IDS_NUP_PORT_2UP_RL IDS_NUP_PORT_4UP_ZLR\n"
    "   IDS_NUP_LAND_1UP IDS_NUP_LAND_2UP_LR IDS_NUP_LAND_2UP_RL IDS_NUP_LAND_4UP_ZLR }\n"
    "*CloseUI: *QPD_qdmNUPType\n"
    "*OpenUI *QPD_qdmMediaType: TypeUnknown\n"
    "*CloseUI: *QPD_qdmMediaType\n"
    "*Judge 1=TonerSaveOn: QPD_qdmTonerSave == 1\n"
    "*Judge 2=SmoothOn: QPD_qdmSmoothing == 1\n"
    "*Judge 3=Always: QPD_qdmExtPrintArea == IDS_PRINTAREA_STANDARD\n"
    "*Judge 4=Copies7: QPD_Copies == 7\n"
    "*Judge 5=Copies8: QPD_Copies == 8\n"
    "*Item 1=DuplexChoices: { { IDS_DUPLEX_PORT_TOP TonerSaveOn SmoothOn NULL } }\n"
    "*Item 2=ColourChoices: { { IDS_COLORMODE_COLOR TonerSaveOn NULL NULL } { IDS_COLORMODE_AUTO NULL SmoothOn NULL } }\n"
    "*Item 3=ProfileChoices: { { IDS_CMM_PROFILE1 Always NULL NULL } }\n"
    "*Item 4=NupChoices: { { IDS_NUP_PORT_1UP TonerSaveOn NULL NULL } { IDS_NUP_PORT_2UP_RL TonerSaveOn NULL NULL }\n"
    "   { IDS_NUP_LAND_2UP_RL TonerSaveOn NULL NULL } }\n"
    "*Exclusive: {\n"
    "   { QPD_qdmDuplexType NULL NULL DuplexChoices NULL NULL NULL NULL }\n"
    "   { QPD_qdmFuncSelectDuplex Copies7 NULL NULL NULL NULL NULL NULL }\n"
    "   { QPD_qdmColorMode NULL NULL ColourChoices NULL NULL NULL NULL }\n"
    "   { QPD_qdmColorMatchingMode NULL NULL ProfileChoices NULL NULL NULL NULL }\n"
    "   { QPD_qdmFuncSelectNup NULL Copies8 NULL NULL NULL NULL NULL }\n"
    "   { QPD_qdmNUPType NULL NULL NupChoices NULL NULL NULL NULL } }\n";

// Stored values of the sample tables used below.
constexpr uint32_t kColorAuto = 0, kColorColour = 1, kColorMono = 2;
constexpr uint32_t kDuplexOff = 0, kDuplexTop = 1, kDuplexRight = 2;

// A test context with an evaluation stack over kCheckModel; values start at 0.
class OptChoiceCheck : public ModelContextTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ModelContextTest::SetUp());
        WriteHostFile("C/qm/checks.qpd", kCheckModel);
        Use(kCheckPath);
    }
    uint32_t Check(uint16_t item, uint32_t value) { return OptCheckValueForItem(nullptr, item, value, ctx_); }
    DEVMODEW* Block() const { return reinterpret_cast<DEVMODEW*>(ctx_->values); }
};

TEST_F(OptChoiceCheck, TypesDecideBeforeTheChoices) {
    struct Case {
        uint16_t item;
        uint32_t value;
        uint32_t expected;
    };
    const Case cases[] = {
        {ITEM_qdmTonerSave, 0, VALUE_CHECK_OK},
        {ITEM_qdmTonerSave, 1, VALUE_CHECK_OK},
        {ITEM_qdmTonerSave, 2, VALUE_CHECK_INVALID},
        {ITEM_dmCopies, 999, VALUE_CHECK_OK},
        {ITEM_dmCopies, 1000, VALUE_CHECK_INVALID},
        {ITEM_dmCopies, static_cast<uint32_t>(-5), VALUE_CHECK_OK},  // the range is signed
        {ITEM_dmCopies, static_cast<uint32_t>(-6), VALUE_CHECK_INVALID},
        {ITEM_qdmMediaType, 12345, VALUE_CHECK_OK},  // an unexamined type
        {ITEM_qdmOutputTrayID, 12345, VALUE_CHECK_OK},  // no node
        {ITEM_qdmColorMode, kColorMono, VALUE_CHECK_OK},
        {ITEM_qdmColorMode, 3, VALUE_CHECK_INVALID},  // in the map, but no choice of the feature
        {ITEM_qdmColorMode, 77, VALUE_CHECK_INVALID},  // not in the map
        {ITEM_qdmColorMode, 6421, VALUE_CHECK_INVALID},  // a UI id is no stored value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.item << " value " << c.value);
        EXPECT_EQ(Check(c.item, c.value), c.expected);
    }
}

TEST_F(OptChoiceCheck, JudgesOfOrdinaryChoices) {
    struct Case {
        int tonerSave, smoothing;
        uint32_t value;
        uint32_t check;
        BOOL selectable;
    };
    const Case cases[] = {
        {0, 0, kColorColour, VALUE_CHECK_OK, TRUE},
        {1, 0, kColorColour, VALUE_CHECK_EXCLUDED, FALSE},
        {0, 1, kColorAuto, VALUE_CHECK_GREYED, TRUE},  // greyed choices stay selectable
        {1, 1, kColorAuto, VALUE_CHECK_GREYED, TRUE},
        {1, 1, kColorMono, VALUE_CHECK_OK, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tonerSave << c.smoothing << " value " << c.value);
        Set(ITEM_qdmTonerSave, c.tonerSave);
        Set(ITEM_qdmSmoothing, c.smoothing);
        EXPECT_EQ(Check(ITEM_qdmColorMode, c.value), c.check);
        EXPECT_EQ(OptIsValueSelectable(nullptr, ITEM_qdmColorMode, c.value, ctx_), c.selectable);
    }
}

TEST_F(OptChoiceCheck, DuplexTypeIsExcludedOnlyWhileDuplexIsOn) {
    struct Case {
        int duplexOn, copies;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 1, VALUE_CHECK_OK},        // duplex off: the exclusion does not count
        {1, 1, VALUE_CHECK_EXCLUDED},  // on
        {1, 7, VALUE_CHECK_OK},        // the switch feature itself is excluded
    };
    Set(ITEM_qdmTonerSave, 1);
    Set(ITEM_qdmSmoothing, 1);  // greys the choice too: never reported for these items
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "duplex " << c.duplexOn << " copies " << c.copies);
        Set(ITEM_qdmFuncSelectDuplex, c.duplexOn);
        Set(ITEM_dmCopies, c.copies);
        EXPECT_EQ(Check(ITEM_qdmDuplexType, kDuplexTop), c.expected);
        EXPECT_EQ(Check(ITEM_qdmDuplexType, kDuplexOff), VALUE_CHECK_OK);
        EXPECT_EQ(Check(ITEM_qdmDuplexType, kDuplexRight), VALUE_CHECK_INVALID);  // no choice of the model
        // The choice check has no switch: the excluded choice is refused either way.
        EXPECT_FALSE(OptIsValueSelectable(nullptr, ITEM_qdmDuplexType, kDuplexTop, ctx_));
    }
}

TEST_F(OptChoiceCheck, SpecialValuesPerLibrary) {
    struct Case {
        CoreFlavour flavour;
        uint32_t expected;
    };
    const Case cases[] = {
        {CoreFlavour::None, VALUE_CHECK_OK},
        {CoreFlavour::Api, VALUE_CHECK_OK},
        {CoreFlavour::Renderer, VALUE_CHECK_OK},
        {CoreFlavour::Interface, VALUE_CHECK_INVALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.flavour));
        CoreSetFlavour(c.flavour);
        EXPECT_EQ(Check(ITEM_qdmColorMode, 255), c.expected);
        EXPECT_EQ(Check(ITEM_qdmUserPrintMacro, 160), c.expected);
        EXPECT_EQ(Check(ITEM_qdmUserPrintMacro, 161), VALUE_CHECK_INVALID);
        // The choice check has no such exception.
        EXPECT_FALSE(OptIsValueSelectable(nullptr, ITEM_qdmColorMode, 255, ctx_));
    }
}

TEST_F(OptChoiceCheck, ProfileEntriesOfColourMatchingSkipTheJudges) {
    // Value 200 is a choice whose exclude judge always holds.
    EXPECT_EQ(Check(ITEM_qdmColorMatchingMode, 200), VALUE_CHECK_OK);
    EXPECT_FALSE(OptIsValueSelectable(nullptr, ITEM_qdmColorMatchingMode, 200, ctx_));
    EXPECT_EQ(Check(ITEM_qdmColorMatchingMode, 201), VALUE_CHECK_INVALID);  // 200..215 must still be choices
}

TEST_F(OptChoiceCheck, NupTypeBringsTheKindIntoLine) {
    // Stored N-up types 1..3 are kind 1; 33 (4-up) is kind 2.
    struct Case {
        int switchOn, copies, tonerSave, orientation;
        uint32_t kind;  // qdmNUPPOSTKind before
        uint32_t type;  // the checked type (also stored)
        uint32_t expectKind, expectType;
    };
    const Case cases[] = {
        {1, 1, 0, DMORIENT_PORTRAIT, 2, 2, 1, 1},     // kinds differ: kind 1 and the portrait 2-up type
        {1, 1, 0, DMORIENT_LANDSCAPE, 10, 2, 1, 3},   // ... in landscape
        {1, 1, 0, DMORIENT_PORTRAIT, 1, 3, 1, 3},     // same kind, choice allowed: nothing
        {1, 1, 1, DMORIENT_PORTRAIT, 1, 2, 1, 1},     // same kind, choice excluded: the portrait 2-up type
        {1, 1, 1, DMORIENT_LANDSCAPE, 1, 2, 1, 3},
        {1, 1, 0, DMORIENT_PORTRAIT, 1, 33, 2, 33},   // kinds differ: only the kind follows a 4-up type
        {1, 1, 0, DMORIENT_PORTRAIT, 9, 33, 2, 33},   // ... from kind 9 too
        {1, 1, 0, DMORIENT_PORTRAIT, 5, 2, 5, 2},     // a kind outside the table: nothing
        {0, 1, 0, DMORIENT_PORTRAIT, 2, 2, 2, 2},     // switch off: nothing
        {1, 8, 0, DMORIENT_PORTRAIT, 2, 2, 2, 2},     // switch feature greyed: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " type " << c.type << " switch " << c.switchOn
                                        << " copies " << c.copies << " toner " << c.tonerSave);
        Set(ITEM_qdmFuncSelectNup, c.switchOn);
        Set(ITEM_dmCopies, c.copies);
        Set(ITEM_qdmTonerSave, c.tonerSave);
        Set(ITEM_dmOrientation, c.orientation);
        Set(ITEM_qdmNUPPOSTKind, c.kind);
        Set(ITEM_qdmNUPType, c.type);
        EXPECT_EQ(Check(ITEM_qdmNUPType, c.type), VALUE_CHECK_OK);
        EXPECT_EQ(Get(ITEM_qdmNUPPOSTKind), c.expectKind);
        EXPECT_EQ(Get(ITEM_qdmNUPType), c.expectType);
    }
}

TEST_F(OptChoiceCheck, NupKinds) {
    struct Case {
        uint32_t type, kind;
    };
    const Case cases[] = {{0, 0},     {1, 1},     {2, 1},     {3, 1},      {4, 0},     {33, 2},   {35, 0},
                          {38, 2},    {66, 3},    {69, 3},    {97, 4},     {102, 4},   {129, 11}, {130, 11},
                          {131, 0},   {160, 0},   {161, 10},  {164, 10},   {165, 0},   {32768, 0}, {32769, 9},
                          {32771, 9}, {32772, 0}, {0xFFFFFFFFu, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(OptNupKindOfType(c.type), c.kind);
    }
}

TEST_F(OptChoiceCheck, ItemTestsOfTheChoiceCheck) {
    Set(ITEM_qdmTonerSave, 1);
    struct Case {
        uint16_t item;
        uint32_t value;
        uint32_t expected;
    };
    const Case cases[] = {
        {ITEM_qdmSrcPaperLengthDot, 5, ITEM_CHECK_NO_ITEM},  // no QPD symbol
        {0, 5, ITEM_CHECK_NO_ITEM},
        {ITEM_qdmOutputTrayID, 5, ITEM_CHECK_NO_NODE},
        {ITEM_qdmMediaType, 5, ITEM_CHECK_NO_NODE},  // the bare unknown type
        {ITEM_qdmColorMode, kColorMono, ITEM_CHECK_PASSED},
        {ITEM_qdmColorMode, kColorColour, ITEM_CHECK_FAILED},  // excluded
        {ITEM_qdmColorMode, 77, ITEM_CHECK_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.item << " value " << c.value);
        EXPECT_EQ(OptCheckChoiceValue(c.item, c.value, ctx_), c.expected);
    }
    // The model has no paper feature: no paper code is accepted.
    EXPECT_FALSE(OptIsValidDmPaperSize(PAPER_A4, ctx_));
}

TEST_F(OptChoiceCheck, PaperPredicates) {
    struct Case {
        int32_t code;
        BOOL standard, user, custom, same;
    };
    const Case cases[] = {
        {0, FALSE, FALSE, FALSE, FALSE},     {1, TRUE, FALSE, FALSE, FALSE},   {118, TRUE, FALSE, FALSE, FALSE},
        {119, FALSE, FALSE, FALSE, FALSE},   {256, TRUE, TRUE, TRUE, FALSE},   {267, TRUE, FALSE, FALSE, FALSE},
        {383, FALSE, FALSE, FALSE, FALSE},   {384, FALSE, TRUE, TRUE, FALSE},  {393, FALSE, TRUE, TRUE, FALSE},
        {394, FALSE, FALSE, FALSE, FALSE},   {448, FALSE, TRUE, TRUE, FALSE},  {1024, FALSE, FALSE, FALSE, TRUE},
        {-1, FALSE, FALSE, FALSE, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(OptIsStandardPaperSize(c.code, ctx_), c.standard);
        EXPECT_EQ(OptIsUserPaperCode(c.code, ctx_), c.user);
        EXPECT_EQ(OptIsCustomPaperCode(c.code, ctx_), c.custom);
        EXPECT_EQ(OptIsOutputPaperSameAsSource(c.code, ctx_), c.same);
    }
}

TEST_F(OptChoiceCheck, DuplexFieldFollowsTheDuplexItems) {
    struct Case {
        int on, custom;
        short before;
        int type;
        short orientation;
        short expected;
    };
    const Case cases[] = {
        {0, 0, 3, 1, DMORIENT_PORTRAIT, DMDUP_SIMPLEX},
        {1, 0, 1, 0, DMORIENT_PORTRAIT, DMDUP_SIMPLEX},
        {1, 0, 1, 1, DMORIENT_PORTRAIT, DMDUP_HORIZONTAL},   // type 1 is in fixed code list 0
        {1, 0, 1, 1, DMORIENT_LANDSCAPE, DMDUP_VERTICAL},
        {1, 0, 1, 2, DMORIENT_PORTRAIT, DMDUP_VERTICAL},     // any other type
        {1, 0, 1, 2, DMORIENT_LANDSCAPE, DMDUP_HORIZONTAL},
        {1, 1, 1, 2, DMORIENT_PORTRAIT, DMDUP_SIMPLEX},      // custom function: a simplex field stays
        {1, 1, 3, 2, DMORIENT_PORTRAIT, DMDUP_VERTICAL},     // ... a duplex one is recomputed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.on << c.custom << " before " << c.before << " type " << c.type
                                        << " orientation " << c.orientation);
        Set(ITEM_qdmFuncSelectDuplex, c.on);
        Set(ITEM_wdmCustomFunc0, c.custom);
        Set(ITEM_qdmDuplexType, c.type);
        Set(ITEM_dmOrientation, c.orientation);
        Set(ITEM_dmDuplex, c.before);
        OptSyncDmDuplex(nullptr, ctx_);
        EXPECT_EQ(Get(ITEM_dmDuplex), c.expected);
    }
}

TEST_F(OptChoiceCheck, SynchronisersWriteTheGivenDevmode) {
    // The context's own block: through the items, which are marked changed.
    Set(ITEM_dmPrintQuality, 1200);
    OptSyncResolutionFromQuality(nullptr, ctx_);
    EXPECT_EQ(Get(ITEM_dmYResolution), 1200);
    EXPECT_EQ(Get(ITEM_qdmDstResolutionW), 1200);
    EXPECT_EQ(Get(ITEM_qdmDstResolutionH), 1200);
    Set(ITEM_qdmDstResolutionW, 600);
    OptSyncResolutionFromDst(Block(), ctx_);
    EXPECT_EQ(Get(ITEM_qdmDstResolutionH), 600);
    EXPECT_EQ(Get(ITEM_dmPrintQuality), 600);
    EXPECT_EQ(Get(ITEM_dmYResolution), 600);
    Set(ITEM_qdmMediaType, 17);
    OptSyncDmMediaType(nullptr, ctx_);
    EXPECT_EQ(Get(ITEM_dmMediaType), 17);

    // Another device mode: its fields, and nothing of the context's block.
    DEVMODEW dm;
    std::memset(&dm, 0xA5, sizeof dm);
    dm.dmPrintQuality = 300;
    OptSyncResolutionFromQuality(&dm, ctx_);
    EXPECT_EQ(dm.dmYResolution, 300);
    EXPECT_EQ(Get(ITEM_qdmDstResolutionW), 300);  // the option items follow
    EXPECT_EQ(Get(ITEM_dmYResolution), 600);
    OptSyncDmMediaType(&dm, ctx_);
    EXPECT_EQ(dm.dmMediaType, 17u);
    EXPECT_EQ(dm.dmDuplex, static_cast<short>(0xA5A5));  // untouched

    OptSyncDmDuplex(nullptr, nullptr);  // no context, no block: nothing
}

TEST_F(OptChoiceCheck, WatermarkAndUserMacroSelections) {
    Set(ITEM_qdmWmID, 7);
    EXPECT_EQ(OptGetActiveWatermarkId(ctx_), -1);
    Set(ITEM_qdmFuncSelectWaterMark, 1);
    EXPECT_EQ(OptGetActiveWatermarkId(ctx_), 7);
    Set(ITEM_qdmUserPrintMacro, 137);
    EXPECT_EQ(OptGetSelectedUserMacroIndex(ctx_), -1);
    Set(ITEM_qdmUseUserMacro, 1);
    EXPECT_EQ(OptGetSelectedUserMacroIndex(ctx_), 2);
    EXPECT_EQ(OptGetActiveWatermarkId(nullptr), -1);
}

// ---------------------------------------------------------------- user quality list

// The installed sample printer and a context of it.
class OptChoiceCheckQuality : public SamplePrinterTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SamplePrinterTest::SetUp());
        ctx_ = Context();
        ASSERT_NE(ctx_, nullptr);
    }
    void TearDown() override {
        SamplePrinterTest::TearDown();
        CoreSetFlavour(CoreFlavour::None);
    }

    DriverContext* ctx_ = nullptr;  // released with the fixture's contexts
};

TEST_F(OptChoiceCheckQuality, SelectedListIsImportedFromItsKey) {
    const WCHAR* ini = OptGetSettingsIniPath(ctx_);
    ASSERT_NE(ini[0], 0);
    // Keys name files in a missing folder of the settings folder: an
    // attempted import leaves a restore error. A file outside the settings
    // folders is never attempted.
    const std::u16string folder = std::u16string(ini).substr(0, std::u16string(ini).rfind(u'\\'));
    const std::u16string q3 = folder + u"\\lists\\q3.rsq";
    const std::u16string q128 = folder + u"\\lists\\q128.rsq";
    ASSERT_TRUE(StgIniWriteString(StgGetPrinterSectionName(ctx_), u"QualityList3", q3.c_str(), ini));
    ASSERT_TRUE(StgIniWriteString(StgGetPrinterSectionName(ctx_), u"QualityList128", q128.c_str(), ini));
    ASSERT_TRUE(StgIniWriteString(StgGetPrinterSectionName(ctx_), u"QualityList5", u"C:\\qm\\q5.rsq", ini));
    struct Case {
        CoreFlavour flavour;
        int use;
        uint32_t macro;
        bool attempted;
    };
    const Case cases[] = {
        {CoreFlavour::Api, 1, 35, true},
        {CoreFlavour::Api, 0, 35, false},         // user macros off
        {CoreFlavour::Api, 1, 34, false},         // its key is absent
        {CoreFlavour::Api, 1, 40, false},         // no quality list
        {CoreFlavour::Api, 1, 37, false},         // outside the settings folders
        {CoreFlavour::Api, 1, 160, false},        // the preset list only in the two other libraries
        {CoreFlavour::Interface, 1, 160, true},
        {CoreFlavour::Renderer, 1, 160, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.flavour) << " use " << c.use << " macro " << c.macro);
        CoreSetFlavour(c.flavour);
        OptSetRestoreResult(ctx_, 0);
        OptSetItemValue(ctx_, ITEM_qdmUseUserMacro, c.use);
        OptSetItemValue(ctx_, ITEM_qdmUserPrintMacro, c.macro);
        OptApplySelectedUserQuality(ctx_);
        EXPECT_EQ(OptGetRestoreResult(ctx_) != 0, c.attempted);
    }
}

}  // namespace
