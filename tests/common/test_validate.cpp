// The validated set on a small description file (kValidateModel): the item
// tests with and without repair, the merge flags that keep excluded values
// and clamp the scale items, the preset-number repair, the public-field
// validators with and without a model feature, and the paper predicates.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "model/mdl_build.h"
#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "model/model.h"
#include "opt_test_context.h"
#include "option/opt_checks.h"
#include "plat_fixture.h"
#include "sample_printer_fixture.h"
#include "windows.h"

namespace {

const WCHAR kModelPath[] = u"C:\\qm\\validate.qpd";

// The colour mode excludes COLOR always and greys AUTO always. The preset
// number is Numeric 0..10. The copies feature (range 25..400, default 100)
// also stands for the two scale items, which the sample symbol table does
// not name: the fixture points their slots at its node. Duplex offers two of
// the three public codes. qdmMediaType is of the bare unknown type.
const char kValidateModel[] =
    "*FileVersion: 7.68\n"
    "*OpenUI *QPD_qdmColorMode: PickOne\n"
    "*DefaultQPD_qdmColorMode: IDS_COLORMODE_MONOCHROME\n"
    "*QPD_qdmColorMode IDS_COLORMODE_AUTO: \"AUTO\"\n"
    "*QPD_qdmColorMode IDS_COLORMODE_COLOR: \"COLOR\"\n"
    "*QPD_qdmColorMode IDS_COLORMODE_MONOCHROME: \"MONO\"\n"
    "*CloseUI: *QPD_qdmColorMode\n"
    "*OpenUI *QPD_qdmPresetNo: Numeric\n"
    "*NumericValue: 0 \"3 0 0 10 0 0 1 1\"\n"
    "*CloseUI: *QPD_qdmPresetNo\n"
    "*OpenUI *QPD_Copies: Numeric\n"
    "*NumericValue: 0 \"3 100 25 400 0 0 1 1\"\n"
    "*CloseUI: *QPD_Copies\n"
    "*OpenUI *QPD_Orientation: PickOne\n"
    "*DefaultQPD_Orientation: IDC_PRESET_RADIO_PORTRAIT\n"
    "*QPD_Orientation IDC_PRESET_RADIO_PORTRAIT: \"PORTRAIT\"\n"
    "*QPD_Orientation IDC_PRESET_RADIO_LANDSCAPE: \"LANDSCAPE\"\n"
    "*CloseUI: *QPD_Orientation\n"
    "*OpenUI *QPD_Duplex: PickOne\n"
    "*DefaultQPD_Duplex: DMDUP_SIMPLEX\n"
    "*QPD_Duplex: IDList { DMDUP_SIMPLEX DMDUP_VERTICAL }\n"
    "*CloseUI: *QPD_Duplex\n"
    "*OpenUI *QPD_qdmMediaType: TypeUnknown\n"
    "*CloseUI: *QPD_qdmMediaType\n"
    "*Judge 1=Always: QPD_qdmExtPrintArea == IDS_PRINTAREA_STANDARD\n"
    "*Item 1=ColourChoices: { { IDS_COLORMODE_COLOR Always NULL NULL } { IDS_COLORMODE_AUTO NULL Always NULL } }\n"
    "*Exclusive: { { QPD_qdmColorMode NULL NULL ColourChoices NULL NULL NULL NULL } }\n";

// Stored values of the sample value maps.
constexpr uint32_t kColorAuto = 0, kColorColour = 1, kColorMono = 2;

class OptValidate : public ModelContextTest {
protected:
    void SetUp() override {
        ModelContextTest::SetUp();
        WriteHostFile("C/qm/validate.qpd", kValidateModel);
        Use(kModelPath);
    }

    // Gives qdmScaleH and qdmScaleV a symbol and the copies node (25..400).
    void GiveScaleItemsTheCopiesNode() {
        const ModelNode* copies = MdlFindFeatureNode(ITEM_dmCopies, ctx_);
        ASSERT_NE(copies, nullptr);
        for (uint16_t id : {ITEM_qdmScaleH, ITEM_qdmScaleV}) {
            OptFindItem(ctx_, id)->symbol = OptFindItem(ctx_, ITEM_dmCopies)->symbol;
            uint8_t* slot = reinterpret_cast<uint8_t*>(image_) + MDL_HDR_SLOTS + 8 * MdlFeatureSlotIndex(id);
            std::memcpy(slot, &copies, sizeof copies);
        }
    }

    bool Changed(uint16_t item) const { return (OptFindItem(ctx_, item)->flags & ITEM_CHANGED_MASK) != 0; }
    void ClearChanged(uint16_t item) { OptFindItem(ctx_, item)->flags &= ~ITEM_CHANGED_MASK; }
};

using ItemTest = uint32_t (*)(uint16_t, uint32_t, DriverContext*);
struct NamedTest {
    const char* name;
    ItemTest test;
};
const NamedTest kItemTests[] = {
    {"OptValidateItemOrRepair", OptValidateItemOrRepair},
    {"OptCheckItemValue", OptCheckItemValue},
    {"OptValidateChoiceOrRepair", OptValidateChoiceOrRepair},
    {"OptCheckChoiceValue", OptCheckChoiceValue},
};

TEST_F(OptValidate, UndescribedItemsAnswerWithoutWriting) {
    struct Case {
        uint16_t item;
        uint32_t value;
        uint32_t expected;
    };
    const Case cases[] = {
        {ITEM_qdmFuncSelectPoster, 1, ITEM_CHECK_NO_ITEM},  // no QPD symbol
        {ITEM_qdmPaperFitType, 99, ITEM_CHECK_NO_ITEM},     // no QPD symbol
        {5000, 7, ITEM_CHECK_NO_ITEM},                      // no item
        {ITEM_qdmSeparationSheetCycle, 500, ITEM_CHECK_NO_NODE},  // a symbol, but no feature in this model
    };
    for (const NamedTest& t : kItemTests) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << t.name << " item " << c.item);
            if (c.item != 5000) {
                Set(c.item, c.value);
                ClearChanged(c.item);
            }
            EXPECT_EQ(t.test(c.item, c.value, ctx_), c.expected);
            if (c.item != 5000) {
                EXPECT_EQ(Get(c.item), c.value);
                EXPECT_FALSE(Changed(c.item));
            }
        }
    }
}

TEST_F(OptValidate, GreyedPassesExcludedFailsAndIsRepaired) {
    EXPECT_EQ(OptCheckItemValue(ITEM_qdmColorMode, kColorAuto, ctx_), ITEM_CHECK_PASSED);     // greyed
    EXPECT_EQ(OptCheckItemValue(ITEM_qdmColorMode, kColorMono, ctx_), ITEM_CHECK_PASSED);
    EXPECT_EQ(OptCheckItemValue(ITEM_qdmColorMode, kColorColour, ctx_), ITEM_CHECK_FAILED);  // excluded
    EXPECT_EQ(Get(ITEM_qdmColorMode), 0);  // the test never writes

    Set(ITEM_qdmColorMode, kColorAuto);
    ClearChanged(ITEM_qdmColorMode);
    EXPECT_EQ(OptValidateItemOrRepair(ITEM_qdmColorMode, kColorAuto, ctx_), ITEM_CHECK_PASSED);
    EXPECT_EQ(Get(ITEM_qdmColorMode), kColorAuto);
    EXPECT_FALSE(Changed(ITEM_qdmColorMode));

    Set(ITEM_qdmColorMode, kColorColour);
    ctx_->work->dirty = 0;
    EXPECT_EQ(OptValidateItemOrRepair(ITEM_qdmColorMode, kColorColour, ctx_), ITEM_CHECK_PASSED);
    EXPECT_EQ(Get(ITEM_qdmColorMode), kColorMono);  // the feature's default
    EXPECT_EQ(ctx_->work->dirty, 1u);
}

TEST_F(OptValidate, MergeFlagsChooseTheRepair) {
    GiveScaleItemsTheCopiesNode();
    Set(ITEM_qdmScaleType, 0);  // scales are set one by one
    struct Case {
        const char* what;
        uint32_t flags;
        uint16_t item;
        uint32_t value;
        int64_t after;
    };
    const Case cases[] = {
        {"excluded, kept", MERGE_FLAG_KEEP_EXCLUDED, ITEM_qdmColorMode, kColorColour, kColorColour},
        {"no choice at all, reset", MERGE_FLAG_KEEP_EXCLUDED, ITEM_qdmColorMode, 3, kColorMono},
        {"excluded, no flag", 0, ITEM_qdmColorMode, kColorColour, kColorMono},
        {"excluded, clamp flag only", MERGE_FLAG_CLAMP_SCALE, ITEM_qdmColorMode, kColorColour, kColorMono},
        {"above the range, clamped", MERGE_FLAG_CLAMP_SCALE, ITEM_qdmScaleH, 5000, 400},
        {"below the range, clamped", MERGE_FLAG_CLAMP_SCALE, ITEM_qdmScaleV, 10, 25},
        {"negative, clamped", MERGE_FLAG_CLAMP_SCALE, ITEM_qdmScaleV, static_cast<uint32_t>(-3), 25},
        {"in the range", MERGE_FLAG_CLAMP_SCALE, ITEM_qdmScaleH, 150, 150},
        {"above the range, no flag", 0, ITEM_qdmScaleH, 5000, 100},
        {"clamp is for the scale items only", MERGE_FLAG_CLAMP_SCALE, ITEM_dmCopies, 5000, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ctx_->work->mergeFlags = c.flags;
        Set(c.item, c.value);
        EXPECT_EQ(OptValidateItemOrRepair(c.item, c.value, ctx_), ITEM_CHECK_PASSED);
        EXPECT_EQ(Get(c.item), c.after);
    }
}

TEST_F(OptValidate, RefusedPresetNumberIsResetOnlyOutsideThePresets) {
    struct Case {
        uint32_t value;  // as passed
        uint8_t after;   // the stored byte afterwards
    };
    const Case cases[] = {
        {130, 130},                          // stands for preset 11
        {200, 0},
        {255, 255},                          // no preset
        {118, 118},                          // stands for 255
        {static_cast<uint32_t>(-126), 130},  // 130 as the i8 item reads back
        {static_cast<uint32_t>(-56), 0},     // 200 as it reads back
        {static_cast<uint32_t>(-1), 255},
    };
    for (const NamedTest& t : {kItemTests[0], kItemTests[2]}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << t.name << " value " << static_cast<int32_t>(c.value));
            ctx_->work->mergeFlags = MERGE_FLAG_KEEP_EXCLUDED | MERGE_FLAG_CLAMP_SCALE;  // not read for it
            Set(ITEM_qdmPresetNo, c.value);
            EXPECT_EQ(t.test(ITEM_qdmPresetNo, c.value, ctx_), ITEM_CHECK_PASSED);
            EXPECT_EQ(static_cast<uint8_t>(Get(ITEM_qdmPresetNo)), c.after);
        }
    }
    Set(ITEM_qdmPresetNo, 4);  // accepted by the model
    EXPECT_EQ(OptValidateItemOrRepair(ITEM_qdmPresetNo, 4, ctx_), ITEM_CHECK_PASSED);
    EXPECT_EQ(Get(ITEM_qdmPresetNo), 4);
}

TEST_F(OptValidate, ChoiceRepairOfMappedPickListsOnlyAnswers) {
    // A refused stored value of the map answers 1, one outside it 0; neither writes.
    Set(ITEM_qdmColorMode, kColorAuto);
    ClearChanged(ITEM_qdmColorMode);
    EXPECT_EQ(OptValidateChoiceOrRepair(ITEM_qdmColorMode, kColorColour, ctx_), ITEM_CHECK_PASSED);
    EXPECT_EQ(OptValidateChoiceOrRepair(ITEM_qdmColorMode, 7, ctx_), ITEM_CHECK_FAILED);
    EXPECT_EQ(Get(ITEM_qdmColorMode), kColorAuto);
    EXPECT_FALSE(Changed(ITEM_qdmColorMode));
    // The greyed choice passes the choice check itself.
    EXPECT_EQ(OptCheckChoiceValue(ITEM_qdmColorMode, kColorAuto, ctx_), ITEM_CHECK_PASSED);

    // Any other feature is reset to its default.
    Set(ITEM_dmCopies, 5000);
    EXPECT_EQ(OptValidateChoiceOrRepair(ITEM_dmCopies, 5000, ctx_), ITEM_CHECK_PASSED);
    EXPECT_EQ(Get(ITEM_dmCopies), 100);

    // A node of the bare unknown type counts as absent for the choice tests
    // only; the value tests accept any value of it.
    Set(ITEM_qdmMediaType, 77);
    EXPECT_EQ(OptValidateChoiceOrRepair(ITEM_qdmMediaType, 77, ctx_), ITEM_CHECK_NO_NODE);
    EXPECT_EQ(OptValidateItemOrRepair(ITEM_qdmMediaType, 77, ctx_), ITEM_CHECK_PASSED);
    EXPECT_EQ(Get(ITEM_qdmMediaType), 77);
}

TEST_F(OptValidate, ResetWritesTheFeatureDefaultAsUiValue) {
    Set(ITEM_dmOrientation, 2);
    OptResetItemToDefault(ctx_, OptFindItem(ctx_, ITEM_dmOrientation));
    EXPECT_EQ(Get(ITEM_dmOrientation), DMORIENT_PORTRAIT);  // the choice's UI id mapped back to 1
    Set(ITEM_qdmTonerSave, 1);
    OptResetItemToDefault(ctx_, OptFindItem(ctx_, ITEM_qdmTonerSave));  // no node: 0
    EXPECT_EQ(Get(ITEM_qdmTonerSave), 0);
    OptResetItemToDefault(ctx_, nullptr);  // ignored
    OptClampOrResetItem(nullptr, OptFindItem(ctx_, ITEM_qdmScaleH), ITEM_qdmScaleH, 5);
}

TEST_F(OptValidate, PublicFieldValidatorsWithAndWithoutTheModel) {
    using Validator = std::function<BOOL(int32_t, DriverContext*)>;
    struct Case {
        const char* field;
        Validator validate;
        int32_t value;
        BOOL withModel;     // kValidateModel attached
        BOOL withoutModel;  // no model: the fixed fallback
    };
    auto s16 = [](BOOL (*f)(int16_t, DriverContext*)) {
        return [f](int32_t v, DriverContext* c) { return f(static_cast<int16_t>(v), c); };
    };
    auto u32 = [](BOOL (*f)(uint32_t, DriverContext*)) {
        return [f](int32_t v, DriverContext* c) { return f(static_cast<uint32_t>(v), c); };
    };
    const Case cases[] = {
        {"duplex simplex", s16(OptIsValidDmDuplex), DMDUP_SIMPLEX, TRUE, TRUE},
        {"duplex horizontal: no choice of the model", s16(OptIsValidDmDuplex), DMDUP_HORIZONTAL, FALSE, TRUE},
        {"duplex 4", s16(OptIsValidDmDuplex), 4, FALSE, FALSE},
        {"orientation landscape", s16(OptIsValidDmOrientation), DMORIENT_LANDSCAPE, TRUE, TRUE},
        {"orientation 3", s16(OptIsValidDmOrientation), 3, FALSE, FALSE},
        {"paper A4: the model has no paper feature", s16(OptIsValidDmPaperSize), DMPAPER_A4, FALSE, FALSE},
        {"source 15", s16(OptIsValidDmDefaultSource), 15, TRUE, TRUE},
        {"source 260 (listed)", s16(OptIsValidDmDefaultSource), 260, TRUE, TRUE},
        {"source 300", s16(OptIsValidDmDefaultSource), 300, FALSE, FALSE},
        {"source 0", s16(OptIsValidDmDefaultSource), 0, FALSE, FALSE},
        {"quality 600 (listed)", s16(OptIsValidDmPrintQuality), 600, TRUE, TRUE},
        {"quality 601", s16(OptIsValidDmPrintQuality), 601, FALSE, FALSE},
        {"quality draft", s16(OptIsValidDmPrintQuality), DMRES_DRAFT, FALSE, FALSE},
        {"colour 2", s16(OptIsValidDmColor), 2, TRUE, TRUE},
        {"colour 3", s16(OptIsValidDmColor), 3, FALSE, FALSE},
        {"TrueType 4", s16(OptIsValidDmTTOption), 4, TRUE, TRUE},
        {"TrueType 5", s16(OptIsValidDmTTOption), 5, FALSE, FALSE},
        {"ICM method 4", u32(OptIsValidDmICMMethod), 4, TRUE, TRUE},
        {"ICM method 0", u32(OptIsValidDmICMMethod), 0, FALSE, FALSE},
        {"ICM intent 2", u32(OptIsValidDmICMIntent), 2, TRUE, TRUE},
        {"media type 3", u32(OptIsValidDmMediaType), 3, TRUE, TRUE},
        {"media type -1", u32(OptIsValidDmMediaType), -1, FALSE, FALSE},
        {"dither 10", u32(OptIsValidDmDitherType), 10, TRUE, TRUE},
        {"dither 5", u32(OptIsValidDmDitherType), 5, FALSE, FALSE},
    };
    for (const bool attached : {true, false}) {
        ctx_->image = attached ? image_ : nullptr;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.field << (attached ? " with model" : " without model"));
            EXPECT_EQ(c.validate(c.value, ctx_), attached ? c.withModel : c.withoutModel);
        }
    }
    ctx_->image = image_;
    EXPECT_TRUE(OptIsStandardPaperSize(DMPAPER_A4, ctx_));  // what the paper field does not fall back to
    EXPECT_TRUE(OptIsValidDmFormName(u"", ctx_));
    EXPECT_TRUE(OptIsValidDmFormName(nullptr, ctx_));
}

TEST_F(OptValidate, ResolutionCodesAndUserPaperIndexes) {
    for (int32_t v = -6; v <= 1; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(OptIsDmResCode(v, ctx_), v >= -4 && v <= -1 ? TRUE : FALSE);
    }
    struct Case {
        int32_t code;
        int32_t index;
    };
    const Case cases[] = {{384, 0}, {389, 5}, {393, 9}, {394, -1}, {383, -1}, {256, -1}, {448, -1}, {9, -1}, {0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Set(ITEM_dmPaperSize, c.code);
        Set(ITEM_qdmOutPaperSize, c.code);
        EXPECT_EQ(OptGetPaperFreeSizeIndex(ctx_), c.index);
        EXPECT_EQ(OptGetOutputPaperFreeSizeIndex(ctx_), c.index);
    }
    Set(ITEM_dmPaperSize, 390);
    Set(ITEM_qdmOutPaperSize, 1024);
    EXPECT_EQ(OptGetPaperFreeSizeIndex(ctx_), 6);
    EXPECT_EQ(OptGetOutputPaperFreeSizeIndex(ctx_), -1);
}

// The items with a value-map half per orientation, repaired on the sample
// printer: the default (a UI id of the portrait half) is looked up in the
// half that the orientation uses, so the repaired value is a choice of the
// feature in landscape as well.
class OptValidateSample : public SamplePrinterTest {};

TEST_F(OptValidateSample, RepairTakesTheDefaultFromTheHalfInUse) {
    DriverContext* ctx = Context(0);
    ASSERT_NE(ctx, nullptr);
    struct Case {
        uint16_t item;
        int64_t storedDefault;
        int64_t portraitId;
        int64_t landscapeId;
    };
    const Case cases[] = {
        {ITEM_qdmDuplexType, 0, 6328, 6342},
        {ITEM_qdmNUPType, 0, 6201, 6221},
        {ITEM_qdmStapleType, 0, 6501, 6601},
        {ITEM_qdmPunchType, 0, 6704, 6754},
    };
    // No N-up or booklet turns the sheet: it is landscape with the page.
    OptSetItemValue(ctx, ITEM_qdmFuncSelectNup, 0);
    OptSetItemValue(ctx, ITEM_qdmFuncSelectDuplex, 0);
    for (const int16_t orientation : {DMORIENT_PORTRAIT, DMORIENT_LANDSCAPE}) {
        OptSetItemValue(ctx, ITEM_dmOrientation, orientation);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.item << " orientation " << orientation);
            ItemRecord* item = OptFindItem(ctx, c.item);
            ASSERT_NE(item, nullptr);
            OptSetItemValue(ctx, c.item, 200);  // no value of the feature
            EXPECT_EQ(OptValidateItemOrRepair(c.item, 200, ctx), static_cast<uint32_t>(ITEM_CHECK_PASSED));
            EXPECT_EQ(Value(ctx, c.item), c.storedDefault);
            EXPECT_EQ(OptStoredToUiValue(ctx, item, Value(ctx, c.item)),
                      orientation == DMORIENT_PORTRAIT ? c.portraitId : c.landscapeId);
            // Either half's id names the same choice; other items are left as given.
            EXPECT_EQ(OptUiIdForCurrentHalf(ctx, item, c.portraitId),
                      orientation == DMORIENT_PORTRAIT ? c.portraitId : c.landscapeId);
            EXPECT_EQ(OptUiIdForCurrentHalf(ctx, item, c.landscapeId),
                      orientation == DMORIENT_PORTRAIT ? c.portraitId : c.landscapeId);
            EXPECT_EQ(OptUiIdForCurrentHalf(ctx, item, 4242), 4242);
        }
    }
    EXPECT_EQ(OptUiIdForCurrentHalf(ctx, OptFindItem(ctx, ITEM_dmOrientation), 2027), 2027);
    EXPECT_EQ(OptUiIdForCurrentHalf(ctx, nullptr, 6328), 6328);
}

}  // namespace
