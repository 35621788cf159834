// The device-mode steps the interface's commands share: the merges that keep
// a user paper and the finishing details, the margin reset and the
// resolution transacts, on a session of the sample printer.

#include <cstddef>
#include <cstring>
#include <vector>

#include "exc_fixture.h"
#include "model/mdl_query.h"
#include "plat_test.h"

namespace {

// GoogleTest builds a new fixture object for each test, so every test looks up its context anew in
// SetUp, and the cases inside one test share that context and see what earlier cases left in it.
class DevmodeStepsTest : public ExcTest {
protected:
    // The base SetUp runs first, then the session handle is turned into its context. A fatal
    // failure here keeps the test body from running, which is why the tests use ctx_ without a
    // null check.
    void SetUp() override {
        ExcTest::SetUp();
        const int h = Session();
        ctx_ = ApiFindSession(h);
        ASSERT_NE(ctx_, nullptr);
    }
    // The value block begins with the device mode, so this points into the block itself: a write
    // through it changes the session at once.
    DEVMODEW* Devmode() const { return reinterpret_cast<DEVMODEW*>(OptGetValueBlock(ctx_)); }

    DriverContext* ctx_ = nullptr;
};

// Only a length and width that are both flagged and not zero count as a user paper. A kept paper
// comes out with DM_PAPERSIZE cleared, even when the caller had set it as in the first case.
TEST_F(DevmodeStepsTest, MergeKeepsTheUserPaperOfTheMergedDevmode) {
    struct Case {
        const char* name;
        bool given;         // a device mode of the caller, else the context's own
        DWORD fields;       // paper fields of the merged device mode
        short length, width;
        bool kept;
    } cases[] = {
        {"given, both fields", true, DM_PAPERLENGTH | DM_PAPERWIDTH | DM_PAPERSIZE, 2000, 1500, true},
        {"own, both fields", false, DM_PAPERLENGTH | DM_PAPERWIDTH, 2100, 1400, true},
        {"given, width field missing", true, DM_PAPERLENGTH, 2000, 1500, false},
        {"given, zero length", true, DM_PAPERLENGTH | DM_PAPERWIDTH, 0, 1500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate copy, so that edits to the caller's device mode do not reach the context
        // before the merge does.
        std::vector<uint8_t> dm(OptGetValueBlock(ctx_), OptGetValueBlock(ctx_) + OptGetDevmodeSize());
        DEVMODEW* in = c.given ? reinterpret_cast<DEVMODEW*>(dm.data()) : Devmode();
        // All three paper bits are cleared first, since the block still carries those left by the
        // previous case.
        in->dmFields = (in->dmFields & ~static_cast<DWORD>(DM_PAPERLENGTH | DM_PAPERWIDTH | DM_PAPERSIZE)) | c.fields;
        in->dmPaperLength = c.length;
        in->dmPaperWidth = c.width;
        ASSERT_TRUE(ApiMergeDevmodeKeepPaper(ctx_, c.given ? in : nullptr));
        const DEVMODEW* out = Devmode();
        if (c.kept) {
            EXPECT_EQ(out->dmPaperLength, c.length);
            EXPECT_EQ(out->dmPaperWidth, c.width);
            EXPECT_EQ(out->dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH | DM_PAPERSIZE),
                      static_cast<DWORD>(DM_PAPERLENGTH | DM_PAPERWIDTH));
        } else {
            // Only the full combination is ruled out, because the merge may settle on some other
            // paper or keep one of the two numbers.
            EXPECT_FALSE(out->dmPaperLength == c.length && out->dmPaperWidth == c.width &&
                         (out->dmFields & DM_PAPERSIZE) == 0);
        }
    }
}

// The user paper is put back as the merge takes it: within the custom-size
// limits of the sample, unchanged on a model that gives none.
TEST_F(DevmodeStepsTest, UserPaperIsPutBackWithinTheLimitsTheModelGives) {
    ModelDescription* const original = ctx_->model;
    // Changing a copy leaves the original description intact, so its limits can be read again for
    // each case.
    ModelDescription copy = *original;
    const struct {
        bool limits;
        // With limits, 600 x 500 mm is cut to 432 x 216 mm; with all four slots at 0 it stays 6000
        // x 5000.
        short keptLength, keptWidth;  // of 6000 x 5000 (0.1 mm)
    } cases[] = {{true, 4320, 2160}, {false, 6000, 5000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limits);
        for (ModelSlotIndex slot : {MODEL_SLOT_FREE_WIDTH_MIN, MODEL_SLOT_FREE_WIDTH_MAX, MODEL_SLOT_FREE_LENGTH_MIN,
                                    MODEL_SLOT_FREE_LENGTH_MAX})
            copy.slots[slot].number = c.limits ? original->slots[slot].number : 0;
        ctx_->model = &copy;
        std::vector<uint8_t> dm(OptGetValueBlock(ctx_), OptGetValueBlock(ctx_) + OptGetDevmodeSize());
        DEVMODEW* in = reinterpret_cast<DEVMODEW*>(dm.data());
        in->dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
        in->dmPaperLength = 6000;
        in->dmPaperWidth = 5000;
        EXPECT_TRUE(ApiHasUserPaper(in));
        const bool merged = ApiMergeDevmodeKeepPaper(ctx_, in);
        // The model goes back before the result is asserted: a failing ASSERT returns at once and
        // would leave the context pointing at the local copy.
        ctx_->model = original;
        ASSERT_TRUE(merged);
        EXPECT_EQ(Devmode()->dmPaperLength, c.keptLength);
        EXPECT_EQ(Devmode()->dmPaperWidth, c.keptWidth);
        EXPECT_EQ(Devmode()->dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH | DM_PAPERSIZE),
                  static_cast<DWORD>(DM_PAPERLENGTH | DM_PAPERWIDTH));
        // A device mode too short to hold the paper fields holds no user paper.
        in->dmSize = offsetof(DEVMODEW, dmPaperWidth);
        // The field bits and both sizes are still set, so dmSize alone turns the earlier true into
        // false.
        EXPECT_FALSE(ApiHasUserPaper(in));
    }
}

TEST_F(DevmodeStepsTest, MergeWithoutMemoryMergesNothing) {
    PlatInjectFault(PLAT_FAULT_ALLOC, 1, ERROR_NOT_ENOUGH_MEMORY, FALSE);
    const std::vector<uint8_t> before(OptGetValueBlock(ctx_), OptGetValueBlock(ctx_) + OptGetValueBlockSize());
    // EXPECT rather than ASSERT, so the injected fault is cleared even if this check fails.
    EXPECT_FALSE(ApiMergeDevmodeKeepPaper(ctx_, nullptr));
    PlatClearFaults();
    // The comparison covers the whole value block, not just the device mode at its start.
    EXPECT_EQ(std::vector<uint8_t>(OptGetValueBlock(ctx_), OptGetValueBlock(ctx_) + OptGetValueBlockSize()), before);
}

// Collate follows the sort item, while the adjust mode comes through the merge as it was set.
TEST_F(DevmodeStepsTest, MergeKeepingFinishingSetsCollateAndKeepsTheAdjustMode) {
    struct Case {
        int64_t sort, adjust;
        int64_t collate;
    } cases[] = {{1, 1, 1}, {0, 1, 0}, {1, 0, 1}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sort " << c.sort << " adjust " << c.adjust);
        OptSetItemValue(ctx_, ITEM_qdmFuncSelectSort, c.sort);
        OptSetItemValue(ctx_, ITEM_qdmAdjustMode, c.adjust);
        // Collate starts at the opposite of the expected value, so a merge that leaves it alone
        // fails: with sort 1 it starts at 0 and must end at 1.
        OptSetItemValue(ctx_, ITEM_dmCollate, 1 - c.collate);
        ASSERT_TRUE(ApiMergeKeepingFinishing(ctx_, nullptr));
        EXPECT_EQ(Value(ctx_, ITEM_dmCollate), c.collate);
        EXPECT_EQ(Value(ctx_, ITEM_qdmAdjustMode), c.adjust);
    }
}

TEST_F(DevmodeStepsTest, MarginItemsAreResetOnlyWhileTheMarginFunctionIsOff) {
    const uint16_t cleared[] = {
        ITEM_qdmShiftMarginX,       ITEM_qdmShiftMarginY,          ITEM_qdmMarginOdd,
        ITEM_qdmMarginEven,         ITEM_qdmHFFuncSelectDate,      ITEM_qdmHFFuncSelectPage,
        ITEM_qdmHFFuncSelectString, ITEM_qdmFunc2SelectEdgeCorner, ITEM_qdmFuncSelectCrops,
        ITEM_qdmFuncSelectCropsFirst, ITEM_qdmCreepMarginInside,   ITEM_qdmCreepMarginOutside,
    };
    // The shift direction goes back to the model's default rather than to 0, so it is checked
    // apart from the list.
    const int64_t shiftDefault = MdlGetFeatureDefault(ITEM_qdmShiftDir, ctx_);
    for (int64_t margin : {1, 0}) {
        SCOPED_TRACE(margin);
        OptSetItemValue(ctx_, ITEM_qdmFuncSelectMargin, margin);
        // One above the default, so that a reset can be told from an untouched value.
        OptSetItemUiValueById(ctx_, ITEM_qdmShiftDir, shiftDefault + 1);
        // Set again in each round; with margin 1 they must stay 1, with margin 0 they must drop to
        // 0.
        for (uint16_t id : cleared) OptSetItemValue(ctx_, id, 1);
        ApiEnsureMarginItems(ctx_);
        for (uint16_t id : cleared) EXPECT_EQ(Value(ctx_, id), margin != 0 ? 1 : 0) << id;
        EXPECT_EQ(OptGetItemUiValueById(ctx_, ITEM_qdmShiftDir, nullptr), margin != 0 ? shiftDefault + 1 : shiftDefault);
    }
}

TEST_F(DevmodeStepsTest, ResolutionTransactsEndWithThePromptOff) {
    // Switched on beforehand, so the 0 at the end must come from the transacts.
    OptSetItemValue(ctx_, ITEM_wdmCtrlWorkPrompt, 1);
    // Read before the run, because the transacts must leave this resolution as they found it.
    const int64_t both = Value(ctx_, ITEM_qdmDstResolutionBoth);
    ApiRunResolutionTransacts(ctx_);
    EXPECT_EQ(Value(ctx_, ITEM_wdmCtrlWorkPrompt), 0);
    EXPECT_EQ(Value(ctx_, ITEM_qdmDstResolutionBoth), both);
}

}  // namespace
