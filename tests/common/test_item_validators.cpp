// The per-item validator table: its shape, each kind of row in both modes,
// the rows that read other items or the model description, and walks over
// the private items as the device-mode merge runs them (the validator only
// for items the model check answers "no item or no symbol").
#include <gtest/gtest.h>

#include <string>

#include "opt_test_context.h"
#include "option/opt_checks.h"
#include "windows.h"

namespace {

// In this mode a row normally writes its default without looking at the current value, so even a
// legal gamma of 9 becomes 5. A few rows differ: the locale row keeps its 9 here too.
constexpr int32_t kFill = ITEM_VALIDATE_FILL_DEFAULTS;
// In this mode a value that passes the row's check stays unwritten, and one that fails is replaced
// by the default. Reset rows ignore the difference and write in both modes.
constexpr int32_t kKeep = ITEM_VALIDATE_KEEP_LEGAL;

// The walk of the device-mode merge over the private items 35..634.
void walk_private_items(DriverContext* ctx, int32_t mode) {
    for (uint16_t id = 35; id <= 634; ++id) {
        // The value travels as 32 unsigned bits, so a stored -50 arrives as 0xFFFFFFCE and a row
        // with a negative range has to read it as signed again.
        const uint32_t value = OptValueAsU32(OptGetItemValue(ctx, id, nullptr));
        // The model check comes first and acts as a filter: with any other answer the table is not
        // consulted, and an out-of-range value such as a separation sheet cycle of 100 survives
        // the walk. The id may lie past the last row, because the walk runs to 634 while the table
        // has no row from 616 on; the validator call must tolerate that.
        if (OptValidateItemOrRepair(id, value, ctx) == ITEM_CHECK_NO_ITEM) OptRunItemValidator(id, value, mode, ctx);
    }
}

// A context without compiled model: every item with a QPD symbol answers
// "no feature node" and is left to the model.
class OptItemValidators : public testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, which is why the helpers and tests
    // use the context without a null check.
    void SetUp() override { ASSERT_NE(ctx_.get(), nullptr); }
    void Set(uint16_t item, int64_t value) { OptSetItemValue(ctx_, item, value); }
    int64_t Get(uint16_t item) const { return OptGetItemValue(ctx_, item, nullptr); }
    // The item must exist in the context, since the lookup result is dereferenced unchecked.
    bool Changed(uint16_t item) const { return (OptFindItem(ctx_, item)->flags & ITEM_CHANGED_MASK) != 0; }
    void ClearChanged(uint16_t item) { OptFindItem(ctx_, item)->flags &= ~ITEM_CHANGED_MASK; }
    // Sets the item, runs its validator on the value as the typed read gives it.
    int32_t Run(uint16_t item, int64_t value, int32_t mode) {
        Set(item, value);
        // Clearing has to sit between the set and the validator call: a flag found afterwards can
        // then come only from the validator's own write, not from preparing the value.
        ClearChanged(item);
        return OptRunItemValidator(item, OptValueAsU32(Get(item)), mode, ctx_);
    }
    std::u16string Text(uint16_t item) const {
        // The lookup gets no buffer length, so this helper suits only texts below 128 characters.
        // Zeroing makes an item that copies nothing read as an empty string.
        WCHAR text[128] = {};
        OptGetItemText(ctx_, OptFindItem(ctx_, item), text);
        return text;
    }

    // googletest builds a new fixture for each test, so item values do not leak between tests;
    // within one test, however, the cases of a table share this context.
    TestOptContext ctx_;
};

TEST_F(OptItemValidators, RowOfItemNIsAtNMinus35) {
    const ValidatorRow* table = OptGetValidatorTable();
    for (uint32_t i = 0; i < ITEM_VALIDATOR_ROWS; ++i) {
        // Lookup is by position, so the rows must stay contiguous and sorted by item id. Inserting
        // or dropping a row in the middle would shift each later item onto a foreign validator.
        ASSERT_EQ(table[i].item, 35 + i);
        ASSERT_EQ(OptGetValidatorRow(static_cast<uint16_t>(35 + i)), &table[i]);
    }
    EXPECT_EQ(OptGetValidatorRow(34), nullptr);
    // With lookup by position, a null answer for 616 limits the table to 616 - 35 = 581 rows.
    EXPECT_EQ(OptGetValidatorRow(616), nullptr);
    EXPECT_EQ(OptGetValidatorRow(634), nullptr);
    // Items without fixed validation: the geometry items, the last row.
    for (uint16_t id : {ITEM_qdmSrcPaperLengthDot, ITEM_qdmDstYOffset, ITEM_qdmHidden3Func0}) {
        SCOPED_TRACE(id);
        // The row itself exists here and only its function pointer is null. The run then answers
        // -1, which keeps "nothing to run" apart from 0 (not kept) and 1 (kept).
        EXPECT_EQ(OptGetValidatorRow(id)->validate, nullptr);
        Set(id, 1);
        EXPECT_EQ(OptRunItemValidator(id, 1, kFill, ctx_), -1);
        EXPECT_EQ(Get(id), 1);
    }
    EXPECT_EQ(OptRunItemValidator(700, 0, kFill, ctx_), -1);
    EXPECT_EQ(OptRunItemValidator(ITEM_qdmSpoolType, 0, kFill, nullptr), -1);
}

TEST_F(OptItemValidators, RowsKeepLegalValuesOnlyInModeTwo) {
    // 50 mm at 600 dpi is 50 / 25.4 * 600, about 1181 dots. The resolution passed here has to
    // match the one set in the context on the next statement, otherwise the two margin cases at
    // the limit would test the wrong boundary.
    const auto limit50mm = static_cast<int64_t>(OptUserUnitsToDots(UNIT_TENTH_MM, 500, 600));
    Set(ITEM_qdmDstResolutionW, 600);
    struct Case {
        const char* what;
        uint16_t item;
        int64_t value;
        int32_t mode;
        int32_t result;
        int64_t after;
    };
    // A refused value falls back to the row's default and is not clamped to the nearest limit:
    // cycle 100 gives 1 rather than 99, and scale 401 gives 100 rather than 400. Values outside a
    // range can still be legal when listed, as tray 260 is while tray 16 turns into 7.
    const Case cases[] = {
        // Range rows.
        {"gamma 9", ITEM_qdmGammaC, 9, kKeep, 1, 9},
        {"gamma 10", ITEM_qdmGammaC, 10, kKeep, 0, 5},
        {"gamma 0", ITEM_qdmGammaK, 0, kKeep, 0, 5},
        {"gamma 9 filled", ITEM_qdmGammaC, 9, kFill, 0, 5},
        {"saturation -50", ITEM_qdmSaturation, -50, kKeep, 1, -50},
        {"saturation -51", ITEM_qdmSaturation, -51, kKeep, 0, 0},
        {"balance 51", ITEM_qdmColorBalanceB, 51, kKeep, 0, 0},
        {"cycle 99", ITEM_qdmSeparationSheetCycle, 99, kKeep, 1, 99},
        {"cycle 100", ITEM_qdmSeparationSheetCycle, 100, kKeep, 0, 1},
        {"cycle 0", ITEM_qdmSeparationSheetCycle, 0, kKeep, 0, 1},
        {"preset 127", ITEM_qdmPresetNo, 127, kKeep, 1, 127},
        {"preset -1 (none)", ITEM_qdmPresetNo, -1, kKeep, 1, -1},
        {"preset 128", ITEM_qdmPresetNo, 128, kKeep, 0, 0},
        {"scale 20", ITEM_qdmScaleH, 20, kKeep, 1, 20},
        {"scale 10", ITEM_qdmScaleV, 10, kKeep, 0, 100},
        {"scale 401", ITEM_qdmScaleH, 401, kKeep, 0, 100},
        {"header point 5", ITEM_qdmHFFontPoint, 5, kKeep, 0, 10},
        {"margin 50 mm", ITEM_qdmMarginOdd, limit50mm, kKeep, 1, limit50mm},
        {"margin past 50 mm", ITEM_qdmMarginEven, limit50mm + 1, kKeep, 0, 0},
        {"margin negative", ITEM_qdmMarginOdd, -1, kKeep, 0, 0},
        // List rows: no allowed-value list never keeps.
        {"colour matching 1", ITEM_qdmColorMatching, 1, kKeep, 0, 0},
        {"auto photo 1", ITEM_qdmAutoCorrectPhoto, 1, kKeep, 0, 0},
        {"cosmetic line 1", ITEM_qdmCosmeticLine, 1, kKeep, 0, 0},
        {"remote print 1", ITEM_qdmRemotePrint, 1, kKeep, 0, 0},
        {"ICM intent 3", ITEM_qdmICMIntent, 3, kKeep, 1, 3},
        {"ICM intent 4", ITEM_qdmICMIntent, 4, kKeep, 0, 1},
        {"ICM intent 3 filled", ITEM_qdmICMIntent, 3, kFill, 0, 1},
        {"dither 300", ITEM_qdmDitherType, 300, kKeep, 0, 257},
        // Paper and tray rows.
        {"out paper A4", ITEM_qdmOutPaperSize, 9, kKeep, 1, 9},
        {"out paper same as source", ITEM_qdmOutPaperSize, 1024, kKeep, 1, 1024},
        {"out paper custom (listed)", ITEM_qdmOutPaperSize, 256, kKeep, 1, 256},
        {"out paper 119", ITEM_qdmOutPaperSize, 119, kKeep, 0, 1024},
        {"out paper 0", ITEM_qdmOutPaperSize, 0, kKeep, 0, 1024},
        {"tray 15", ITEM_qdmMPInputTray, 15, kKeep, 1, 15},
        {"tray 260 (listed)", ITEM_qdmCoverInputTray, 260, kKeep, 1, 260},
        {"tray 16", ITEM_qdmBackCoverInputTray, 16, kKeep, 0, 7},
        {"tray 15 filled", ITEM_qdmMPInputTray, 15, kFill, 0, 7},
        // Reset rows write in every mode; bit items are set by a non-zero default.
        {"sort switch", ITEM_qdmFuncSelectSort, 0, kKeep, 0, 1},
        {"magenta plane", ITEM_qdmPlaneUseCMYKMagenta, 0, kKeep, 0, 1},
        {"scale switch", ITEM_qdmFuncSelectScale, 1, kKeep, 0, 0},
        {"version code", ITEM_qdmQUMAVer, 7, kKeep, 0, 16},
        {"paper fit", ITEM_qdmPaperFitType, 5, kFill, 0, 1027},
        // Machine identifier.
        {"machine 96", ITEM_qdmMachineID, 96, kKeep, 1, 96},
        {"machine 95", ITEM_qdmMachineID, 95, kKeep, 0, 96},
        {"machine 95 filled", ITEM_qdmMachineID, 95, kFill, 0, 96},
        {"machine 96 filled", ITEM_qdmMachineID, 96, kFill, 0, 96},
        // Keep in mode 2, keep, nothing.
        {"output tray kept", ITEM_qdmOutputTrayID, 5, kKeep, 1, 5},
        {"output tray filled", ITEM_qdmOutputTrayID, 5, kFill, 0, 0},
        {"locale kept", ITEM_qdmLocaleID, 9, kFill, 1, 9},
        {"watermark id untouched", ITEM_qdmWmID, 9, kFill, 0, 9},
        {"watermark id untouched in mode 2", ITEM_qdmWmID, 9, kKeep, 0, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run(c.item, c.value, c.mode), c.result);
        EXPECT_EQ(Get(c.item), c.after);
        // A kept value is not written; a replacement marks the item changed.
        const bool wrote = c.result == 0 && c.item != ITEM_qdmWmID;
        // The flag records a write, not a difference: "machine 96 filled" writes 96 over 96 and
        // still counts as changed. The watermark row is the exception among results of 0, because
        // it returns 0 without writing.
        EXPECT_EQ(Changed(c.item), wrote);
    }
}

TEST_F(OptItemValidators, ResolutionRowsFollowAValidPrintQuality) {
    struct Case {
        const char* what;
        int64_t quality;  // dmPrintQuality
        int64_t value;
        int32_t mode;
        int64_t after;
    };
    // Three sources are tried in order: the item's own value if listed (keep mode only), then
    // dmPrintQuality if it is a valid resolution, then 600. So 601 with quality 1200 gives 1200,
    // and 601 with quality 601 gives 600. DMRES_HIGH is a negative constant, so it falls through
    // to 600 as well.
    const Case cases[] = {
        {"listed, kept", 600, 1200, kKeep, 1200},
        {"unlisted, quality taken", 1200, 601, kKeep, 1200},
        {"unlisted, quality invalid", 601, 601, kKeep, 600},
        {"device-independent quality is no resolution", DMRES_HIGH, 601, kKeep, 600},
        {"filled from the quality", 300, 1200, kFill, 300},
    };
    for (const Case& c : cases) {
        for (uint16_t item : {ITEM_qdmDstResolutionW, ITEM_qdmDstResolutionH}) {
            SCOPED_TRACE(testing::Message() << c.what << " item " << item);
            // The quality must be in the context before the run, because the row reads it from
            // there and not from its arguments.
            Set(ITEM_dmPrintQuality, c.quality);
            Run(item, c.value, c.mode);
            EXPECT_EQ(Get(item), c.after);
        }
    }
}

TEST_F(OptItemValidators, LanguageRowsTakeModelDefaultsOrTheLanguage) {
    struct Case {
        const char* what;
        uint16_t item;
        int64_t value;
        int32_t mode;
        int64_t after;
    };
    // 5 differs from both 18 and the default 1, so the first case shows that a legal display
    // language is kept and not overwritten by this item. The second case then replaces the 5 with
    // 0.
    Set(ITEM_qdmLanguageID, 5);
    const Case cases[] = {
        {"index 18 kept", ITEM_qdmDspLanguageID, 18, kKeep, 18},
        {"index 0 kept", ITEM_qdmLanguageID, 0, kKeep, 0},
        {"index 19", ITEM_qdmDspLanguageID, 19, kKeep, 1},
        {"display language filled from qdmLanguageID", ITEM_qdmDspLanguageID, 18, kFill, 7},
        {"language filled with the default", ITEM_qdmLanguageID, 7, kFill, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier cases leave other values in this item, so it is set again right before the run.
        // 7 also differs from the default 1, which proves that the fill copies the language.
        if (c.item == ITEM_qdmDspLanguageID && c.mode == kFill) Set(ITEM_qdmLanguageID, 7);
        Run(c.item, c.value, c.mode);
        EXPECT_EQ(Get(c.item), c.after);
    }
}

TEST_F(OptItemValidators, FillWalkWritesTheDefaultsOfUndescribedItems) {
    OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_qdmTelNo), u"0123-456");
    Set(ITEM_qdmSeparationSheetCycle, 100);  // carries a symbol: left to the model
    Set(ITEM_qdmGammaC, 10);
    walk_private_items(ctx_, kFill);

    struct Expect {
        uint16_t item;
        int64_t value;
    };
    // The magenta switch stays 0 here although its row, run directly, writes 1; the difference
    // shows that the walk left the item to the model check. Gamma 10 has no such protection and
    // becomes 5.
    const Expect expected[] = {
        {ITEM_qdmPaperFitType, 1027},      {ITEM_qdmSpoolType, 1},          {ITEM_qdmSkipCount, 2},
        {ITEM_qdmPrintSpeed, 3},           {ITEM_qdmActionStoredPrn, 1},
        {ITEM_qdmPlaneUseCMYKCyan, 0},  // the plane switches carry symbols: left to the model
        {ITEM_qdmPlaneUseCMYKMagenta, 0},  {ITEM_qdmPlaneUseCMYKYellow, 0},   {ITEM_qdmPlaneUseCMYKBlack, 0},
        {ITEM_qdmQUMAVer, 16},             {ITEM_qdmGammaC, 5},             {ITEM_qdmSeparationSheetCycle, 100},
        {ITEM_qdmFuncSelectPoster, 0},     {ITEM_qdmTonerSaveDensityType, 1},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.item);
        EXPECT_EQ(Get(e.item), e.value);
    }
    // A text item must come through a fill walk intact, even though the walk handles it as a
    // number.
    EXPECT_EQ(Text(ITEM_qdmTelNo), u"0123-456");
}

TEST_F(OptItemValidators, KeepWalkLeavesLegalValuesAndItemsOfTheModel) {
    struct Setting {
        uint16_t item;
        int64_t before;
        int64_t after;
    };
    // Each kind of outcome is mixed here: legal values stay, gamma 10 falls back to 5, the version
    // code is reset from 3 to 16 even in keep mode, and the items with a symbol hold values their
    // rows might refuse.
    const Setting settings[] = {
        {ITEM_qdmGammaC, 9, 9},
        {ITEM_qdmGammaM, 10, 5},
        {ITEM_qdmSaturation, -50, -50},
        {ITEM_qdmColorBalanceR, -51, -51},  // a QPD symbol: left to the model
        {ITEM_qdmAutoCorrectPhoto, 1, 0},
        {ITEM_qdmColorMatching, 1, 1},  // a QPD symbol: left to the model
        {ITEM_qdmICMIntent, 3, 3},
        {ITEM_qdmQUMAVer, 3, 16},
        {ITEM_qdmSeparationSheetCycle, 100, 100},  // a QPD symbol: never through the table
        {ITEM_qdmPresetNo, 100, 100},
    };
    // Everything is set before the single walk and compared only after it, so a row that disturbed
    // another item in the list would show up as well.
    for (const Setting& s : settings) Set(s.item, s.before);
    walk_private_items(ctx_, kKeep);
    for (const Setting& s : settings) {
        SCOPED_TRACE(s.item);
        EXPECT_EQ(Get(s.item), s.after);
    }
}

}  // namespace
