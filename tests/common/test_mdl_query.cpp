// The model queries on relocated images: the installed sample printer's
// description file, and a small description file (kVariantModel) for what
// the sample does not have: several base nodes of one feature id, a feature
// found only through the node list, the custom paper width chosen by its
// rules, and two FontTbl features.
#include <gtest/gtest.h>

#include <string>

#include "core_flavour.h"
#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "model/model.h"
#include "opt_test_context.h"
#include "option/option.h"
#include "plat_test.h"
#include "sample_install.h"
#include "sample_printer_fixture.h"
#include "settings/settings.h"
#include "windows.h"
#include "winerror.h"

namespace {

const WCHAR kSamplePath[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QMSAMPLE.QPD";
const WCHAR kVariantPath[] = u"C:\\qm\\variants.qpd";

// Two papers, and an output paper that offers only the smaller one.
const char kPrintSizeModel[] =
    "*FileVersion: 7.68\n"
    "*OpenUI *QPD_PaperSize: PickPage\n"
    "*QPD_PaperSize IDS_PAPERSIZE_A4: \"A4\"\n"
    "*PageMMValue Size IDS_PAPERSIZE_A4: \"2100 2970\"\n"
    "*QPD_PaperSize IDS_PAPERSIZE_A5: \"A5\"\n"
    "*PageMMValue Size IDS_PAPERSIZE_A5: \"1480 2100\"\n"
    "*CloseUI: *QPD_PaperSize\n"
    "*OpenUI *QPD_qdmOutPaperSize: PickOne\n"
    "*QPD_qdmOutPaperSize IDS_PRINTSIZE_A5: \"A5\"\n"
    "*CloseUI: *QPD_qdmOutPaperSize\n";

// Two base nodes of feature 511 (qdmFoldType and a control symbol of the same
// item) with different rules; two of feature 340; a feature of item 1548,
// which has no slot; a PickMany feature with a default; two FontTbl features.
const char kVariantModel[] =
    "*FileVersion: 7.68\n"
    "*OpenUI *QPD_qdmFoldType: PickOne\n"
    "*DefaultQPD_qdmFoldType: IDS_FOLD_HALF\n"
    "*QPD_qdmFoldType IDS_FOLD_OFF: \"OFF\"\n"
    "*QPD_qdmFoldType IDS_FOLD_HALF: \"HALF\"\n"
    "*CloseUI: *QPD_qdmFoldType\n"
    "*OpenUI *QPD_IDC_FINISH_CHOICE_FOLD_TYPE: PickOne\n"
    "*QPD_IDC_FINISH_CHOICE_FOLD_TYPE IDS_FOLD_Z: \"Z\"\n"
    "*CloseUI\n"
    "*OpenUI *QPD_IDC_OPTION_CHOICE_PAPERSIZE: PickOne\n"
    "*QPD_IDC_OPTION_CHOICE_PAPERSIZE IDS_FOLD_OFF: \"X\"\n"
    "*CloseUI\n"
    "*OpenUI *QPD_qdmPaperFreeSizeWidth: Numeric\n"
    "*NumericValue: 0 \"6 9921 3022 10204 0 0 127 600\"\n"
    "*CloseUI\n"
    "*OpenUI *QPD_IDC_FREE_EDIT_WIDTH1: Numeric\n"
    "*NumericValue: 0 \"6 5000 3022 10204 0 0 127 600\"\n"
    "*CloseUI\n"
    "*OpenUI *QPD_qdmWmKind: PickMany\n"
    "*DefaultQPD_qdmWmKind: IDS_STAMPKIND_TEXT\n"
    "*QPD_qdmWmKind: IDList { IDS_STAMPKIND_NONE IDS_STAMPKIND_TEXT }\n"
    "*CloseUI\n"
    "*OpenUI *QPD_qdmTTFont: FontTbl\n"
    "*QPD_qdmTTFont QDMTTFONT_SUBSTITUTE:\n"
    "*QPD_qdmTTFont QDMTTFONT_OUTLINE:\n"
    "*TTFS Pairs QDMTTFONT_OUTLINE: IDList { { \"A TrueType name of forty characters long\" \"Dev\" } }\n"
    "*CloseUI\n"
    "*OpenUI *QPD_RADIOLIST_8: FontTbl\n"
    "*QPD_RADIOLIST_8 QDMTTFONT_SUBSTITUTE:\n"
    "*TTFS Pairs QDMTTFONT_SUBSTITUTE: IDList { { \"Other\" \"Other\" } { \"More\" \"More\" } }\n"
    "*CloseUI\n"
    "*Judge 1=TonerSaveOn: QPD_qdmTonerSave == 1\n"
    "*Judge 2=SmoothOn: QPD_qdmSmoothing == 1\n"
    "*Judge 3=InputType1: QPD_wdmInputFreeSizeType == 1\n"
    "*Exclusive: {\n"
    "   { QPD_qdmFoldType TonerSaveOn SmoothOn NULL NULL NULL NULL NULL }\n"
    "   { QPD_IDC_FINISH_CHOICE_FOLD_TYPE SmoothOn NULL NULL NULL NULL NULL NULL }\n"
    "   { QPD_qdmPaperFreeSizeWidth InputType1 NULL NULL NULL NULL NULL NULL } }\n";

std::u16string wide(const WCHAR* text) { return text != nullptr ? std::u16string(text) : std::u16string(u"(null)"); }

// A test context with an evaluation stack over the sample printer's model
// (or the variant model); item values start at 0.
class MdlQueryTest : public ModelContextTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ModelContextTest::SetUp());
        std::string error;
        ASSERT_TRUE(SampleInstallDriver(nullptr, &error)) << error;
        WriteHostFile("C/qm/variants.qpd", kVariantModel);
        Use(kSamplePath);
    }
};

uint16_t node_symbol(const ModelNode* node) { return MdlReadU16(node, MDL_NODE_SYMBOL); }
uint16_t node_variant(const ModelNode* node) { return MdlReadU16(node, MDL_NODE_VARIANT); }
uint16_t node_feature(const ModelNode* node) { return MdlReadU16(node, MDL_NODE_FEATURE_ID); }

// ---------------------------------------------------------------- node lookups

TEST_F(MdlQueryTest, FeatureNodesComeFromSlotsOrTheList) {
    struct Case {
        uint32_t id;
        uint16_t symbol;  // 0: no node
        uint16_t type;
        uint16_t typeWord;
    };
    const Case cases[] = {
        {ITEM_dmOrientation, 2, MDL_TYPE_PICKONE, MDL_TYPE_PICKONE},
        {ITEM_dmPaperSize, 3, MDL_TYPE_PICKPAGE, MDL_TYPE_PICKPAGE},
        {0x10000u + ITEM_dmPaperSize, 3, MDL_TYPE_PICKPAGE, MDL_TYPE_PICKPAGE},  // only the low 16 bits count
        {ITEM_dmDuplex, 8, MDL_TYPE_PICKONE, MDL_TYPE_PICKONE | MDL_TYPE_UNKNOWN},
        {ITEM_dmYResolution, 29, MDL_TYPE_PICKONE, MDL_TYPE_PICKONE | MDL_TYPE_IDENTITY},
        {ITEM_dmPrintQuality, 6, MDL_TYPE_PICKONE, MDL_TYPE_PICKONE},  // the base node, not variant 1
        {ITEM_qdmPaperFreeSizeWidth, 70, MDL_TYPE_NUMERIC, MDL_TYPE_NUMERIC},
        {ITEM_qdmTTFont, 66, MDL_TYPE_FONTTBL, MDL_TYPE_FONTTBL},
        {0, 0, 0, 0},
        {1, 0, 0, 0},      // a slot id the file does not define
        {10434, 768, MDL_TYPE_PICKONE, MDL_TYPE_PICKONE},  // last id of the high slot range
        {1548, 813, MDL_TYPE_PICKPAGE, MDL_TYPE_PICKPAGE | MDL_TYPE_IDENTITY},  // no slot: found by walking the list
        {2000, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const ModelNode* node = MdlFindFeatureNode(c.id, ctx_);
        if (c.symbol == 0) {
            EXPECT_EQ(node, nullptr);
        } else {
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node_symbol(node), c.symbol);
            // An Identity node's variant word names the feature it copies.
            EXPECT_EQ(node_variant(node), c.id == ITEM_dmYResolution ? 6 : c.id == 1548 ? 3 : 0);
        }
        EXPECT_EQ(MdlGetFeatureType(c.id, ctx_), c.type);
        EXPECT_EQ(MdlGetFeatureTypeWord(c.id, ctx_), c.typeWord);
    }

    // Rules: the node's FeatureRules entry, the one of its symbol.
    EXPECT_EQ(MdlGetFeatureRules(ITEM_qdmFoldType, ctx_), MdlFindExclusiveEntry(82, ctx_));
    EXPECT_NE(MdlGetFeatureRules(ITEM_qdmFoldType, ctx_), nullptr);
    EXPECT_EQ(MdlGetFeatureRules(ITEM_dmOrientation, ctx_), nullptr);
    EXPECT_EQ(MdlGetFeatureRules(2000, ctx_), nullptr);

    // A feature without item is found by its symbol only.
    const ModelNode* condition = MdlFindFeatureNodeByIndex(111, ctx_);
    ASSERT_NE(condition, nullptr);
    EXPECT_EQ(node_feature(condition), 0);
    EXPECT_EQ(MdlLookupFeatureNodeByIndex(111, ctx_), condition);
    // The image's list starts with the variant nodes: the first node of
    // symbol 6 is variant 1, while the slot holds the base node.
    const ModelNode* quality = MdlFindFeatureNodeByIndex(6, ctx_);
    ASSERT_NE(quality, nullptr);
    EXPECT_EQ(node_variant(quality), 1);
    EXPECT_EQ(MdlFindFeatureNodeByIndex(999, ctx_), nullptr);

    EXPECT_EQ(wide(MdlGetUiResDllName(ctx_)), u"qx622d64.dll");
}

TEST_F(MdlQueryTest, FeatureOutsideTheSlotRangesIsFoundInTheList) {
    Use(kVariantPath);
    const ModelNode* node = MdlFindFeatureNode(1548, ctx_);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node_feature(node), 1548);
    EXPECT_EQ(MdlFindFeatureNode(2000, ctx_), nullptr);
    EXPECT_EQ(MdlGetUiResDllName(ctx_), nullptr);  // the file names none
}

TEST_F(MdlQueryTest, DefaultsFollowTheTypeWord) {
    struct Case {
        uint32_t id;
        uint32_t expected;
    };
    const Case cases[] = {
        {ITEM_dmOrientation, 2026},         // position 0
        {ITEM_dmPaperSize, 54},             // position 1: A4
        {ITEM_dmDefaultSource, 200},        // PickSlot
        {ITEM_qdmColorMode, 6423},          // position 2
        {ITEM_dmYResolution, 600},          // Identity: the linked feature's list
        {ITEM_qdmTonerSave, 0},             // Boolean False
        {ITEM_qdmSmoothing, 1},             // Boolean True
        {ITEM_dmCopies, 1},                 // numeric default
        {ITEM_qdmPaperFreeSizeLength, 14031},
        {ITEM_qdmUserCode, 0},              // string default symbol
        {ITEM_qdmTTFont, 0},                // FontTbl, position 0 (value 0)
        {2000, 0},                          // no node
        {1, 0},
    };
    // The same answers from the context, from the relocated header and from
    // a build's header that still holds addresses.
    ModelBuild* build = MdlCompileDescriptionFile(kSamplePath);
    ASSERT_NE(build, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(MdlGetFeatureDefault(c.id, ctx_), c.expected);
        EXPECT_EQ(MdlGetImageFeatureDefault(c.id, reinterpret_cast<const ModelHeader*>(image_)), c.expected);
        EXPECT_EQ(MdlGetImageFeatureDefault(c.id, build->header), c.expected);
    }
    MdlFreeModelBuild(build);
    EXPECT_EQ(MdlGetImageFeatureDefault(ITEM_dmPaperSize, nullptr), 0u);

    // PickMany answers 0 whatever its default statement said.
    Use(kVariantPath);
    EXPECT_EQ(MdlGetFeatureType(ITEM_qdmWmKind, ctx_), MDL_TYPE_PICKMANY);
    EXPECT_EQ(MdlCountFeatureChoices(ITEM_qdmWmKind, ctx_), 2);
    EXPECT_EQ(MdlGetFeatureDefault(ITEM_qdmWmKind, ctx_), 0u);
    EXPECT_EQ(MdlGetFeatureDefault(ITEM_qdmFoldType, ctx_), 6802u);  // position 1: IDS_FOLD_HALF
}

TEST_F(MdlQueryTest, ChoiceListsAndCounts) {
    struct Case {
        uint32_t id;
        int32_t count;
        uint32_t firstValue;     // 0: no list answered
        uint32_t defaultIndex;   // kUntouched: not written
    };
    constexpr uint32_t kUntouched = 0xDEADBEEF;
    const Case cases[] = {
        {ITEM_dmPaperSize, 31, 53, 1},  // twenty papers, the custom size and ten user sizes
        {ITEM_dmDefaultSource, 6, 200, 0},
        {ITEM_qdmColorMode, 3, 6421, 2},
        {ITEM_dmYResolution, 2, 600, 0},  // Identity shares its linked list
        {ITEM_qdmTTFont, 3, 0, 0},        // first choice QDMTTFONT_SUBSTITUTE has value 0
        {ITEM_qdmTonerSave, 0, 0, kUntouched},
        {ITEM_dmCopies, 0, 0, kUntouched},
        {ITEM_qdmUserID, 0, 0, kUntouched},
        {2000, -1, 0, kUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(MdlCountFeatureChoices(c.id, ctx_), c.count);
        uint32_t index = kUntouched;
        const ChoiceRecord* first = MdlGetFeatureChoiceList(c.id, ctx_, &index);
        EXPECT_EQ(index, c.defaultIndex);
        if (c.count > 0) {
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(MdlReadU16(first, MDL_CHOICE_VALUE), c.firstValue);
            EXPECT_EQ(MdlCountList(first), c.count);
        } else {
            EXPECT_EQ(first, nullptr);  // no list, or value data that is no list
        }
    }
    EXPECT_EQ(MdlCountList(nullptr), 0);
    EXPECT_NE(MdlGetFeatureChoiceList(ITEM_dmPaperSize, ctx_, nullptr), nullptr);
}

// ---------------------------------------------------------------- nodes the rules allow

TEST_F(MdlQueryTest, VariantSelectionSkipsNodesWhoseJudgesHold) {
    Use(kVariantPath);
    const ModelNode* slot = MdlFindFeatureNode(ITEM_qdmFoldType, ctx_);
    const ModelNode* other = MdlFindFeatureNodeByIndex(908, ctx_);  // the control symbol's base node
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(slot, other);
    EXPECT_EQ(node_symbol(slot), 82);  // nearest the head wins the slot

    // The slot node: exclude TonerSaveOn, grey SmoothOn; the other: exclude SmoothOn.
    struct Case {
        int tonerSave, smoothing;
        uint32_t flags;
        const ModelNode* expected;
    };
    const Case cases[] = {
        {1, 1, 0, slot},  // no judge asked
        {0, 0, MDL_VARIANT_EXCLUDE, slot},
        {1, 0, MDL_VARIANT_EXCLUDE, other},
        {1, 1, MDL_VARIANT_EXCLUDE, nullptr},
        {0, 1, MDL_VARIANT_EXCLUDE, slot},  // grey not asked
        {0, 0, MDL_VARIANT_GREY, slot},
        {0, 1, MDL_VARIANT_GREY, other},    // the other has no grey judge
        {1, 0, MDL_VARIANT_EXCLUDE | MDL_VARIANT_GREY, other},
        {0, 1, MDL_VARIANT_EXCLUDE | MDL_VARIANT_GREY, nullptr},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Set(ITEM_qdmTonerSave, cases[i].tonerSave);
        Set(ITEM_qdmSmoothing, cases[i].smoothing);
        EXPECT_EQ(MdlSelectFeatureVariant(ITEM_qdmFoldType, ctx_, cases[i].flags), cases[i].expected);
        EXPECT_EQ(MdlGetEvalDepth(ctx_), 0u);
    }
    EXPECT_EQ(MdlSelectFeatureVariant(2000, ctx_, MDL_VARIANT_EXCLUDE), nullptr);

    // A feature without rules keeps its slot node.
    Use(kSamplePath);
    EXPECT_EQ(MdlSelectFeatureVariant(ITEM_dmOrientation, ctx_, MDL_VARIANT_EXCLUDE | MDL_VARIANT_GREY),
              MdlFindFeatureNode(ITEM_dmOrientation, ctx_));
}

TEST_F(MdlQueryTest, CustomWidthIsChosenWithInputFreeSizeTypeOne) {
    Use(kVariantPath);
    const ModelNode* slot = MdlFindFeatureNode(ITEM_qdmPaperFreeSizeWidth, ctx_);
    ASSERT_NE(slot, nullptr);
    Set(ITEM_wdmInputFreeSizeType, 3);

    // Its exclude judge holds while wdmInputFreeSizeType is 1: the second
    // base node (default 5000) answers, and the item is put back.
    const ModelNode* active = MdlGetActiveFeatureNode(ITEM_qdmPaperFreeSizeWidth, ctx_);
    ASSERT_NE(active, nullptr);
    EXPECT_NE(active, slot);
    EXPECT_EQ(node_symbol(active), 742);
    EXPECT_EQ(Get(ITEM_wdmInputFreeSizeType), 3);
    EXPECT_EQ(MdlSelectFeatureVariant(ITEM_qdmPaperFreeSizeWidth, ctx_, MDL_VARIANT_EXCLUDE), slot);  // type 3

    // Other ids are plain lookups; the same through the item table.
    EXPECT_EQ(MdlGetActiveFeatureNode(ITEM_qdmFoldType, ctx_), MdlFindFeatureNode(ITEM_qdmFoldType, ctx_));
    EXPECT_EQ(MdlGetActiveFeatureNode(ITEM_qdmPaperFreeSizeLength, ctx_), nullptr);
    ASSERT_EQ(ctx_->items->rows[ITEM_qdmPaperFreeSizeWidth - 1].id, ITEM_qdmPaperFreeSizeWidth);
    EXPECT_EQ(MdlGetItemFeatureNode(ctx_, ITEM_qdmPaperFreeSizeWidth - 1), active);
    EXPECT_EQ(Get(ITEM_wdmInputFreeSizeType), 3);
    EXPECT_EQ(MdlGetItemFeatureNode(ctx_, ctx_->items->count), nullptr);
    EXPECT_EQ(MdlGetItemFeatureNode(nullptr, 0), nullptr);
}

// ---------------------------------------------------------------- printable areas and extents

TEST_F(MdlQueryTest, PrintableAreaTakesExactOrientationThenSwaps) {
    struct Case {
        int resolution, orientation, extArea;
        uint32_t paper;
        int result;
        RECT rect;
        PaperExtent extent;
    };
    const Case cases[] = {
        {600, 1, 0, 54, 1, {100, 100, 4860, 6915}, {4960, 7015}},
        {600, 1, 1, 54, 1, {50, 50, 4910, 6965}, {4960, 7015}},     // the conditional entry
        {600, 2, 0, 54, 1, {100, 100, 6915, 4860}, {7015, 4960}},   // A4 lists landscape itself
        {600, 2, 1, 54, 1, {50, 50, 6965, 4910}, {7015, 4960}},     // A4's own conditional landscape entry
        {600, 2, 0, 55, 1, {100, 100, 4860, 3396}, {4960, 3496}},   // A5: portrait entry swapped
        {1200, 2, 1, 53, 1, {100, 100, 19742, 13931}, {19842, 14031}},
        {1200, 1, 0, 53, 1, {200, 200, 13831, 19642}, {14031, 19842}},
        {300, 1, 0, 54, 0, {}, {}},   // no area at that resolution
        {600, 1, 0, 59, 0, {}, {}},   // CUSTOM has no area
        {600, 1, 0, 999, 0, {}, {}},  // no such paper
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        Set(ITEM_qdmDstResolutionW, c.resolution);
        Set(ITEM_dmOrientation, c.orientation);
        Set(ITEM_qdmExtPrintArea, c.extArea);
        RECT rect = {-1, -1, -1, -1};
        PaperExtent extent = {-1, -1};
        ASSERT_EQ(MdlGetPrintableArea(ctx_, &rect, &extent, c.paper), c.result);
        if (c.result == 0) {
            EXPECT_EQ(rect.left, -1);  // untouched
            EXPECT_EQ(extent.width, -1);
            continue;
        }
        EXPECT_EQ(rect.left, c.rect.left);
        EXPECT_EQ(rect.top, c.rect.top);
        EXPECT_EQ(rect.right, c.rect.right);
        EXPECT_EQ(rect.bottom, c.rect.bottom);
        EXPECT_EQ(extent.width, c.extent.width);
        EXPECT_EQ(extent.length, c.extent.length);
        EXPECT_EQ(MdlGetPrintableArea(ctx_, nullptr, nullptr, c.paper), 1);  // outputs are optional
    }
}

TEST_F(MdlQueryTest, PaperExtentsFollowOrientationAndOutputPaper) {
    Set(ITEM_dmPaperSize, 9);  // A4
    struct Case {
        int orientation;
        int outPaper;
        int32_t width, length;
    };
    const Case cases[] = {
        {1, 11, 1480, 2100},    // output A5
        {2, 11, 2100, 1480},
        {1, 1024, 2100, 2970},  // the same as the source paper
        {2, 8, 4200, 2970},     // output A3, landscape
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Set(ITEM_dmOrientation, cases[i].orientation);
        Set(ITEM_qdmOutPaperSize, cases[i].outPaper);
        PaperExtent source = {};
        ASSERT_EQ(MdlGetPaperExtent(ctx_, &source), 1);
        EXPECT_EQ(cases[i].orientation == 1 ? source.width : source.length, 2100);
        PaperExtent output = {};
        ASSERT_EQ(MdlGetOutputPaperExtent(ctx_, &output), 1);
        EXPECT_EQ(output.width, cases[i].width);
        EXPECT_EQ(output.length, cases[i].length);
        EXPECT_EQ(Get(ITEM_dmPaperSize), 9);  // put back
    }

    // By item: the paper choice of the item's UI value.
    Set(ITEM_dmOrientation, 1);
    PaperExtent extent = {};
    EXPECT_EQ(MdlGetPaperExtentByItem(ctx_, &extent, ITEM_dmPaperSize), 1);
    EXPECT_EQ(extent.length, 2970);
    // An output paper's UI value is that of the paper choice of the same
    // paper; "same as the paper" names none.
    EXPECT_EQ(MdlGetPaperExtentByItem(ctx_, &extent, ITEM_qdmOutPaperSize), 1);  // A3 from the last case
    EXPECT_EQ(extent.width, 2970);
    EXPECT_EQ(extent.length, 4200);
    Set(ITEM_qdmOutPaperSize, 1024);
    EXPECT_EQ(MdlGetPaperExtentByItem(ctx_, &extent, ITEM_qdmOutPaperSize), 0);
    Set(ITEM_dmPaperSize, 100);  // a code without paper choice
    EXPECT_EQ(MdlGetPaperExtent(ctx_, &extent), 0);
    Set(ITEM_qdmOutPaperSize, 9);
    EXPECT_EQ(MdlGetOutputPaperExtent(ctx_, &extent), 1);
    EXPECT_EQ(extent.width, 2100);
    EXPECT_EQ(Get(ITEM_dmPaperSize), 100);
}

TEST_F(MdlQueryTest, CustomExtentFromTheDeviceMode) {
    Set(ITEM_dmPaperWidth, 1500);
    Set(ITEM_dmPaperLength, 2500);
    Set(ITEM_dmPaperSize, 256);
    Set(ITEM_dmOrientation, 2);
    struct Case {
        CoreFlavour flavour;
        uint32_t fields;
        int32_t width, length;
    };
    const Case cases[] = {
        {CoreFlavour::Api, DM_PAPERSIZE, 1500, 2500},  // user size in the device mode
        {CoreFlavour::Renderer, 0, 1500, 2500},
        {CoreFlavour::Interface, DM_PAPERSIZE, 2500, 1500},  // the interface turns it for landscape
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        CoreSetFlavour(cases[i].flavour);
        Set(ITEM_dmFields, cases[i].fields);
        PaperExtent extent = {};
        ASSERT_EQ(MdlGetPaperExtent(ctx_, &extent), 1);  // 256 is custom: the source custom extent
        EXPECT_EQ(extent.width, cases[i].width);
        EXPECT_EQ(extent.length, cases[i].length);
        EXPECT_EQ(MdlGetSourceCustomExtent(ctx_, nullptr, 256), 1);
    }

    for (uint32_t code : {256u, 384u, 393u, 448u}) EXPECT_EQ(MdlIsCustomPaperCode(code), 1) << code;
    for (uint32_t code : {0u, 9u, 383u, 394u, 447u, 1024u}) EXPECT_EQ(MdlIsCustomPaperCode(code), 0) << code;
}

TEST_F(MdlQueryTest, CustomExtentFromTheUserSizesAndTheCachedEntries) {
    lstrcpynW(ctx_->work->settingsIniPath, u"C:\\_quma\\QMSAMPLE.ini", MAX_PATH);
    lstrcpynW(ctx_->work->printerName, u"P1", MAX_PATH);
    // User size 2: 4800 x 9600 dots at 1200 dpi (101.6 x 203.2 mm), kept
    // landscape by its own entry.
    Set(ITEM_wdmFreeSizeWidth, 4800);
    Set(ITEM_wdmFreeSizeLength, 9600);
    Set(ITEM_wdmFreeSizeOrient, 2);
    ASSERT_EQ(StgSaveFreeSize(ctx_, 2), 1);
    StgCacheFreeSize(ctx_, 2);
    // The custom print size (448) is cached from its own items.
    Set(ITEM_qdmPrintFreeSizeWidth, 6000);
    Set(ITEM_qdmPrintFreeSizeLength, 12000);
    struct Case {
        CoreFlavour flavour;
        uint32_t code;
        int isSource;
        uint32_t fields;
        int shortOver;
        int32_t orientation, width, length;
    };
    const Case cases[] = {
        {CoreFlavour::Api, 386, 0, 0, 0, 2, 1016, 2032},         // output: never turned
        {CoreFlavour::Renderer, 386, 0, 0, 0, 1, 2032, 1016},    // the renderer follows the entry
        {CoreFlavour::Api, 448, 0, 0, 0, 1, 1270, 2540},         // output 448: the cached entry
        {CoreFlavour::Api, 386, 1, DM_PAPERSIZE, 0, 1, 1016, 2032},
        {CoreFlavour::Api, 386, 1, DM_PAPERSIZE, 0, 2, 2032, 1016},  // source: turned for landscape
        {CoreFlavour::Api, 448, 1, 0, 1, 2, 2540, 1270},             // too large for the device mode
        {CoreFlavour::Interface, 448, 1, 0, 1, 2, 2540, 1270},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        CoreSetFlavour(c.flavour);
        Set(ITEM_wdmFreeSizeWidth, 0);
        Set(ITEM_wdmFreeSizeLength, 0);
        Set(ITEM_dmFields, c.fields);
        Set(ITEM_dmPaperSize, static_cast<int64_t>(c.code));
        Set(ITEM_qdmFuncSelectFreeShortOver, c.shortOver);
        Set(ITEM_dmOrientation, c.orientation);
        PaperExtent extent = {-1, -1};
        ASSERT_EQ(MdlGetCustomPaperExtent(ctx_, &extent, c.code, c.isSource), 1);
        EXPECT_EQ(extent.width, c.width);
        EXPECT_EQ(extent.length, c.length);
    }
}

TEST_F(MdlQueryTest, PaperBySizeMatchesSmallerSidesWithinTolerance) {
    struct Case {
        int32_t width, length;
        int tolerant;
        uint32_t expected;  // stored code
    };
    const Case cases[] = {
        {2100, 2970, 0, 9},  // A4 exactly
        {2970, 2100, 0, 9},  // either orientation
        {2117, 2987, 1, 9},  // 17 over on both sides
        {2987, 2117, 1, 9},
        {2118, 2970, 1, 0},  // 18 over
        {2110, 2980, 0, 0},  // no tolerance
        {2090, 2960, 1, 0},  // never a larger paper
        {0, 0, 1, 0},        // CUSTOM (0 x 0) is never answered
        {2159, 3556, 0, 5},  // Legal
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        uint32_t position = 0;
        EXPECT_EQ(MdlNextPaperOfSize(ctx_, c.width, c.length, c.tolerant, &position), c.expected);
        if (c.expected != 0) {
            EXPECT_EQ(MdlNextPaperOfSize(ctx_, c.width, c.length, c.tolerant, &position), 0u);
        }
    }

    // The search answers only papers the output paper allows: the sample
    // offers A4 as an output paper, a small model offers A5 alone.
    EXPECT_EQ(MdlFindPaperBySize(ctx_, 2100, 2970, 0), 9u);
    WriteHostFile("C/qm/printsize.qpd", kPrintSizeModel);
    Use(u"C:\\qm\\printsize.qpd");
    EXPECT_EQ(MdlFindPaperBySize(ctx_, 2100, 2970, 0), 0u);  // A4 is no output paper
    EXPECT_EQ(MdlFindPaperBySize(ctx_, 2110, 1490, 1), 11u);  // A5, turned, within tolerance
    EXPECT_EQ(MdlFindPaperBySize(ctx_, 1, 1, 1), 0u);
}

// ---------------------------------------------------------------- fonts

TEST_F(MdlQueryTest, FontListsAndSubstitutionTable) {
    uint32_t count = 99;
    FontListEntry* device = MdlGetDeviceFontList(ctx_, &count);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(count, 3u);
    const std::pair<int32_t, std::u16string> fonts[] = {{1, u"Courier"}, {2, u"Gothic"}, {3, u"Roman"}};
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(device[i].fontId, fonts[i].first);
        EXPECT_EQ(wide(device[i].name), fonts[i].second);
    }
    MdlFreeMemory(device);

    FontListEntry* cartridge = MdlGetOptionFontList(ctx_, &count);
    ASSERT_NE(cartridge, nullptr);
    ASSERT_EQ(count, 1u);  // its own count, not the device fonts'
    EXPECT_EQ(cartridge[0].fontId, 7);
    EXPECT_EQ(wide(cartridge[0].name), u"OCR-B");
    MdlFreeMemory(cartridge);

    FontSubstEntry* pairs = MdlGetFontSubstTable(ctx_, &count);
    ASSERT_NE(pairs, nullptr);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(wide(pairs[1].firstName), u"Times New Roman");
    EXPECT_EQ(wide(pairs[1].secondName), u"Roman");
    EXPECT_EQ(wide(pairs[2].firstName), u"Courier New");
    MdlFreeMemory(pairs);
}

TEST_F(MdlQueryTest, OnlyTheFirstFontTableCountsAndNamesAreCut) {
    Use(kVariantPath);
    uint32_t count = 99;
    FontSubstEntry* pairs = MdlGetFontSubstTable(ctx_, &count);
    ASSERT_NE(pairs, nullptr);
    ASSERT_EQ(count, 1u);  // the second choice of the first FontTbl; the second FontTbl is ignored
    EXPECT_EQ(wide(pairs[0].firstName), std::u16string(u"A TrueType name of forty characters long").substr(0, 31));
    EXPECT_EQ(lstrlenW(pairs[0].firstName), 31);
    EXPECT_EQ(wide(pairs[0].secondName), u"Dev");
    MdlFreeMemory(pairs);

    // No fonts in this file.
    count = 99;
    EXPECT_EQ(MdlGetDeviceFontList(ctx_, &count), nullptr);
    EXPECT_EQ(count, 0u);
    count = 99;
    EXPECT_EQ(MdlGetOptionFontList(ctx_, &count), nullptr);
    EXPECT_EQ(count, 0u);
}

TEST_F(MdlQueryTest, FontListsWithoutMemoryAreNull) {
    uint32_t count = 99;
    PlatInjectFault(PLAT_FAULT_ALLOC, 1, ERROR_NOT_ENOUGH_MEMORY, FALSE);
    EXPECT_EQ(MdlGetDeviceFontList(ctx_, &count), nullptr);
    EXPECT_EQ(count, 0u);
    count = 99;
    PlatInjectFault(PLAT_FAULT_ALLOC, 1, ERROR_NOT_ENOUGH_MEMORY, FALSE);
    EXPECT_EQ(MdlGetFontSubstTable(ctx_, &count), nullptr);
    EXPECT_EQ(count, 99u);  // untouched
}

// ---------------------------------------------------------------- without model

TEST_F(MdlQueryTest, ContextWithoutModelAnswersAbsence) {
    for (DriverContext* ctx : {static_cast<DriverContext*>(nullptr), ctx_}) {
        SCOPED_TRACE(ctx == nullptr ? "null context" : "no model");
        if (ctx != nullptr) ctx->image = nullptr;
        uint32_t index = 77, count = 77;
        PaperExtent extent = {-1, -1};
        RECT rect = {-1, -1, -1, -1};
        uint32_t position = 0;
        EXPECT_EQ(MdlFindFeatureNode(ITEM_dmPaperSize, ctx), nullptr);
        EXPECT_EQ(MdlFindFeatureNode(2000, ctx), nullptr);
        EXPECT_EQ(MdlGetFeatureRules(ITEM_qdmFoldType, ctx), nullptr);
        EXPECT_EQ(MdlGetFeatureType(ITEM_dmPaperSize, ctx), 0);
        EXPECT_EQ(MdlGetFeatureTypeWord(ITEM_dmPaperSize, ctx), 0);
        EXPECT_EQ(MdlGetFeatureDefault(ITEM_dmPaperSize, ctx), 0u);
        EXPECT_EQ(MdlGetFeatureChoiceList(ITEM_dmPaperSize, ctx, &index), nullptr);
        EXPECT_EQ(index, 77u);
        EXPECT_EQ(MdlCountFeatureChoices(ITEM_dmPaperSize, ctx), -1);
        EXPECT_EQ(MdlSelectFeatureVariant(ITEM_dmPaperSize, ctx, MDL_VARIANT_EXCLUDE), nullptr);
        EXPECT_EQ(MdlGetActiveFeatureNode(ITEM_qdmPaperFreeSizeWidth, ctx), nullptr);
        EXPECT_EQ(MdlFindFeatureNodeByIndex(3, ctx), nullptr);
        EXPECT_EQ(MdlGetUiResDllName(ctx), nullptr);
        EXPECT_EQ(MdlGetPrintableArea(ctx, &rect, &extent, 54), 0);
        EXPECT_EQ(MdlGetPaperExtent(ctx, &extent), 0);
        EXPECT_EQ(MdlGetOutputPaperExtent(ctx, &extent), 0);
        EXPECT_EQ(MdlGetPaperExtentByItem(ctx, &extent, 0), 0);
        EXPECT_EQ(MdlGetCustomPaperExtent(ctx, &extent, 256, 1), 0);
        EXPECT_EQ(MdlNextPaperOfSize(ctx, 2100, 2970, 0, &position), 0u);
        EXPECT_EQ(MdlFindPaperBySize(ctx, 2100, 2970, 0), 0u);
        EXPECT_EQ(rect.left, -1);
        EXPECT_EQ(extent.width, -1);
        EXPECT_EQ(MdlGetDeviceFontList(ctx, &count), nullptr);
        EXPECT_EQ(MdlGetOptionFontList(ctx, &count), nullptr);
        EXPECT_EQ(MdlGetFontSubstTable(ctx, &count), nullptr);
        EXPECT_EQ(count, 77u);
    }
    EXPECT_EQ(Get(ITEM_wdmInputFreeSizeType), 0);  // nothing was written
}

}  // namespace
