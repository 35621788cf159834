// The custom paper size module on the sample printer: size ranges by tray,
// orientation and display unit, the ranges of the size controls, the inch
// mirror items kept by the number-edit, spin and device-mode events, the
// clamp of the mirrors, the user sizes and paper steps of event 47 and the range and
// user-size labels that use the same ranges.

#include <gtest/gtest.h>

#include <string>

#include "core_flavour.h"
#include "model/mdl_query.h"
#include "option/opt_mod_handlers.h"
#include "option/opt_modules.h"
#include "option/option.h"
#include "sample_printer_fixture.h"
#include "settings/stg_ui_strings.h"
#include "settings/stg_user_lists.h"
#include "windows.h"

namespace {

constexpr uint16_t kFreeSize = 1017;
constexpr uint16_t kFreeSizeInput = 1041;

class OptModCustomPaper : public SamplePrinterTest {
protected:
    void SetUp() override
    {
        SamplePrinterTest::SetUp();
        ctx_ = Context();
        ASSERT_NE(ctx_, nullptr);
        ASSERT_NE(ctx_->work->modules, nullptr);
    }
    void TearDown() override
    {
        CoreSetFlavour(CoreFlavour::None);
        SamplePrinterTest::TearDown();
    }

    void Set(uint16_t id, int64_t v) const { OptSetItemValue(ctx_, id, v); }
    int64_t Get(uint16_t id) const { return Value(ctx_, id); }
    // Inches (or millimetres), the custom paper chosen, the input size edited.
    void Gate(bool inches) const
    {
        Set(ITEM_qdmDspUnit, inches ? 1 : 0);
        Set(ITEM_dmPaperSize, 256);
        Set(ITEM_wdmInputFreeSizeType, 1);
    }
    ControlRecord* Control(uint16_t dialog, uint16_t id) const
    {
        return OptFindControl(ctx_, OptFindDialog(ctx_, dialog), id);
    }
    int Raise(uint32_t event, void* arg) const
    {
        return ctx_->work->modules->rows[MODULE_CUSTOM_PAPER].pfnOnEvent(ctx_, event, arg, nullptr);
    }

    DriverContext* ctx_ = nullptr;
};

// ---------------------------------------------------------------- ranges

TEST_F(OptModCustomPaper, RangeByTrayOrientationAndUnit)
{
    Set(ITEM_qdmDspUnit, 1);  // inches: every limit of the table is whole hundredths
    const struct {
        uint16_t tray;
        uint16_t orientation;
        BOOL isLength;
        int32_t max;
        int32_t min;
    } cases[] = {
        {4, 1, TRUE, 20400, 6600}, {4, 1, FALSE, 10200, 3024}, {3, 2, TRUE, 10200, 7560},
        {1, 1, TRUE, 16812, 6600}, {2, 1, FALSE, 10200, 6600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tray << "/" << c.orientation << "/" << c.isLength);
        int32_t max = 0;
        int32_t min = 0;
        ASSERT_EQ(OptGetFreeSizeRange(ctx_, c.tray, c.orientation, &max, &min, c.isLength), 1);
        EXPECT_EQ(max, c.max);
        EXPECT_EQ(min, c.min);
    }
    // Millimetres: the metric columns, pulled inside so both ends show as
    // whole tenths that convert back inside the row's limits.
    Set(ITEM_qdmDspUnit, 0);
    const struct {
        BOOL isLength;
        int32_t rowMax;
        int32_t rowMin;
    } metric[] = {{TRUE, 20408, 6600}, {FALSE, 10204, 3022}};
    for (const auto& c : metric) {
        SCOPED_TRACE(c.isLength);
        int32_t max = 0;
        int32_t min = 0;
        ASSERT_EQ(OptGetFreeSizeRange(ctx_, 4, 1, &max, &min, c.isLength), 1);
        EXPECT_LE(max, c.rowMax);
        EXPECT_GE(min, c.rowMin);
        EXPECT_LE(OptDisplayUnitsToDots(ctx_, 0, OptDotsToDisplayUnits(ctx_, 0, max)), c.rowMax);
        EXPECT_GE(OptDisplayUnitsToDots(ctx_, 0, OptDotsToDisplayUnits(ctx_, 0, min)), c.rowMin);
    }
    // No row: nothing found, outputs untouched.
    for (uint16_t tray : {0, 5}) {
        int32_t max = -7;
        int32_t min = -7;
        EXPECT_EQ(OptGetFreeSizeRange(ctx_, tray, 1, &max, &min, TRUE), 0);
        EXPECT_EQ(OptGetFreeSizeRange(ctx_, 1, 3, &max, &min, TRUE), 0);
        EXPECT_EQ(max, -7);
        EXPECT_EQ(min, -7);
    }
    EXPECT_EQ(OptGetModelFreeSizeTable(ctx_), nullptr);  // no per-model override in this model
}

TEST_F(OptModCustomPaper, ControlRangesFollowTheActiveDialog)
{
    Set(ITEM_qdmDspUnit, 1);
    Set(ITEM_wdmFreeSizeTray, 4);
    Set(ITEM_wdmFreeSizeOrient, 1);
    Set(ITEM_qdmPaperFreeSizeTray, 3);
    Set(ITEM_qdmPaperFreeSizeOrient, 2);
    Set(ITEM_qdmPrintFreeSizeTray, 4);
    Set(ITEM_qdmPrintFreeSizeOrient, 2);
    const struct {
        uint16_t dialog;
        uint16_t control;
        int64_t inputType;
        bool found;
        int32_t max;
        int32_t min;
    } cases[] = {
        {kFreeSize, 2220, 0, true, 20400, 6600},      // length edit, tray 4 portrait
        {kFreeSize, 2399, 0, true, 10200, 3024},      // width spin
        {kFreeSize, 2222, 0, false, 0, 0},            // not a size control
        {kFreeSizeInput, 2683, 1, true, 10200, 7560},  // the paper size: tray 3 landscape
        {kFreeSizeInput, 2694, 0, true, 10200, 6600},  // the print size: tray 4 landscape
        {kFreeSizeInput, 2688, 1, false, 0, 0},
        {1003, 2220, 1, false, 0, 0},                 // another dialog
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dialog << "/" << c.control);
        ctx_->activeDialog = c.dialog;
        Set(ITEM_wdmInputFreeSizeType, c.inputType);
        ControlRecord control{};
        control.controlId = c.control;
        int32_t max = -1;
        int32_t min = -1;
        EXPECT_EQ(OptGetFreeSizeRangeForControl(ctx_, &control, &max, &min), c.found ? 1 : 0);
        if (c.found) {
            EXPECT_EQ(max, c.max);
            EXPECT_EQ(min, c.min);
        }
        // The spin initialisation gets the same range, and the event is claimed either way.
        ModuleEventControlRange arg{&control, 0, 0, 0};
        EXPECT_EQ(Raise(OPT_EVENT_SPIN_INIT, &arg), 1);
        EXPECT_EQ(arg.found, c.found ? 1u : 0u);
        if (c.found) {
            EXPECT_EQ(arg.maximum, static_cast<uint64_t>(c.max));
            EXPECT_EQ(arg.minimum, static_cast<uint64_t>(c.min));
        }
    }
    // A tray without a row gives the spin no limits.
    ctx_->activeDialog = kFreeSize;
    Set(ITEM_wdmFreeSizeTray, 9);
    ControlRecord spin{};
    spin.controlId = 2221;
    ModuleEventControlRange arg{&spin, 5, 6, 0};
    EXPECT_EQ(Raise(OPT_EVENT_SPIN_INIT, &arg), 1);
    EXPECT_EQ(arg.found, 0u);
    EXPECT_EQ(arg.maximum, 5u);
}

// ---------------------------------------------------------------- mirror items

TEST_F(OptModCustomPaper, EditAndSpinEventsKeepTheMirrorsUnderTheGate)
{
    Gate(true);
    ControlRecord* length2 = Control(kFreeSizeInput, 2683);
    ControlRecord* width3 = Control(kFreeSizeInput, 2691);
    ControlRecord* lengthSpin = Control(kFreeSizeInput, 2685);
    ControlRecord* other = Control(kFreeSizeInput, 2688);
    ASSERT_NE(length2, nullptr);
    ASSERT_NE(width3, nullptr);
    ASSERT_NE(lengthSpin, nullptr);
    ASSERT_NE(other, nullptr);
    Set(ITEM_qdmPaperINCHLength, 1100);
    Set(ITEM_qdmPaperINCHWidth, 850);

    ModuleEventControlValue show{length2, 0};
    EXPECT_EQ(Raise(OPT_EVENT_NUMBER_EDIT_SHOW, &show), 1);
    EXPECT_EQ(show.value, 1100u);
    ModuleEventControlValue read{width3, 0};
    EXPECT_EQ(Raise(OPT_EVENT_NUMBER_EDIT_READ, &read), 1);
    EXPECT_EQ(read.value, 850u);

    ModuleEventControlValue typed{width3, 800};
    EXPECT_EQ(Raise(OPT_EVENT_NUMBER_EDIT_TYPED, &typed), 1);
    EXPECT_EQ(Get(ITEM_qdmPaperINCHWidth), 800);
    ModuleEventControlValue focus{length2, 13200};  // dots: 11 inches
    EXPECT_EQ(Raise(OPT_EVENT_NUMBER_EDIT_FOCUS_LOST, &focus), 1);
    EXPECT_EQ(Get(ITEM_qdmPaperINCHLength), 1100);
    ModuleEventControlValue stepped{width3, 10200};
    EXPECT_EQ(Raise(OPT_EVENT_NUMBER_EDIT_STEPPED, &stepped), 1);
    EXPECT_EQ(Get(ITEM_qdmPaperINCHWidth), 850);
    ModuleEventControlValue spun{lengthSpin, 1234};
    EXPECT_EQ(Raise(OPT_EVENT_SPIN_MOVED, &spun), 1);
    EXPECT_EQ(Get(ITEM_qdmPaperINCHLength), 1234);
    // A spin value offered through an edit event, or a non-size control, moves nothing.
    ModuleEventControlValue wrong{lengthSpin, 99};
    EXPECT_EQ(Raise(OPT_EVENT_NUMBER_EDIT_TYPED, &wrong), 1);
    ModuleEventControlValue none{other, 99};
    EXPECT_EQ(Raise(OPT_EVENT_SPIN_MOVED, &none), 1);
    EXPECT_EQ(Get(ITEM_qdmPaperINCHLength), 1234);
}

TEST_F(OptModCustomPaper, OutsideTheGateEventsAreClaimedAndChangeNothing)
{
    ControlRecord* length1 = Control(kFreeSizeInput, 2682);
    ASSERT_NE(length1, nullptr);
    struct Gates {
        int64_t unit;
        int64_t paper;
        int64_t inputType;
    };
    const Gates gates[] = {{0, 256, 1}, {1, 9, 1}, {1, 256, 0}};  // mm; not custom; print size
    for (const Gates& g : gates) {
        SCOPED_TRACE(testing::Message() << g.unit << "/" << g.paper << "/" << g.inputType);
        Set(ITEM_qdmDspUnit, g.unit);
        Set(ITEM_dmPaperSize, g.paper);
        Set(ITEM_wdmInputFreeSizeType, g.inputType);
        Set(ITEM_qdmPaperINCHLength, 500);
        Set(ITEM_qdmPaperINCHWidth, 400);
        for (uint32_t event : {38u, 39u, 40u, 41u, 43u, 55u}) {
            ModuleEventControlValue arg{length1, 7};
            EXPECT_EQ(Raise(event, &arg), 1) << event;
            EXPECT_EQ(arg.value, 7u) << event;
        }
        EXPECT_EQ(Raise(OPT_EVENT_CONTROL_VALIDATED, nullptr), 1);
        DEVMODEW dm{};
        dm.dmPaperLength = 2794;
        dm.dmPaperWidth = 2159;
        ModuleEventDevmode merged{&dm, 0};
        EXPECT_EQ(Raise(OPT_EVENT_CUSTOM_SIZE_MERGED, &merged), 1);
        ModuleEventDevmode built{&dm, 0};
        EXPECT_EQ(Raise(OPT_EVENT_CUSTOM_SIZE_TO_DEVMODE, &built), 1);
        EXPECT_EQ(built.handled, 0u);
        EXPECT_EQ(dm.dmPaperLength, 2794);
        EXPECT_EQ(Get(ITEM_qdmPaperINCHLength), 500);
        EXPECT_EQ(Get(ITEM_qdmPaperINCHWidth), 400);
    }
    // Events outside 38-47, 51 and 55 are not this module's.
    EXPECT_EQ(Raise(OPT_EVENT_COMBO_CHANGED, nullptr), 0);
    EXPECT_EQ(Raise(OPT_EVENT_FIT_PAPER_CLASS, nullptr), 0);
}

TEST_F(OptModCustomPaper, DevmodeSizesTravelInTenthsOfAMillimetre)
{
    Gate(true);
    DEVMODEW dm{};
    dm.dmPaperLength = 2794;  // 11 inches
    dm.dmPaperWidth = 2160;   // 8.503 inches, truncated
    ModuleEventDevmode merged{&dm, 0};
    EXPECT_EQ(Raise(OPT_EVENT_CUSTOM_SIZE_MERGED, &merged), 1);
    EXPECT_EQ(Get(ITEM_qdmPaperINCHLength), 1100);
    EXPECT_EQ(Get(ITEM_qdmPaperINCHWidth), 850);

    DEVMODEW out{};
    ModuleEventDevmode built{&out, 0};
    EXPECT_EQ(Raise(OPT_EVENT_CUSTOM_SIZE_TO_DEVMODE, &built), 1);
    EXPECT_EQ(built.handled, 1u);
    EXPECT_EQ(out.dmPaperLength, 2794);
    EXPECT_EQ(out.dmPaperWidth, 2159);  // the least tenths that give 850 back

    // A negative incoming size leaves its mirror; a mirror too large for the
    // field gives the field's largest value, never a wrapped one.
    dm.dmPaperLength = -5;
    EXPECT_EQ(Raise(OPT_EVENT_CUSTOM_SIZE_MERGED, &merged), 1);
    EXPECT_EQ(Get(ITEM_qdmPaperINCHLength), 1100);
    Set(ITEM_qdmPaperINCHWidth, 20000);
    EXPECT_EQ(Raise(OPT_EVENT_CUSTOM_SIZE_TO_DEVMODE, &built), 1);
    EXPECT_EQ(out.dmPaperWidth, 32767);
}

// ---------------------------------------------------------------- clamp

TEST_F(OptModCustomPaper, ClampKeepsTheMirrorsInsideTheVisibleEditsRange)
{
    Gate(true);
    ctx_->activeDialog = kFreeSizeInput;
    Set(ITEM_qdmPaperFreeSizeTray, 1);
    Set(ITEM_qdmPaperFreeSizeOrient, 1);  // inches: length 6600-16812, width 6600-10200 dots
    ModelNode* lengthNode = const_cast<ModelNode*>(MdlGetActiveFeatureNode(ITEM_qdmPaperFreeSizeLength, ctx_));
    ModelNode* widthNode = const_cast<ModelNode*>(MdlGetActiveFeatureNode(ITEM_qdmPaperFreeSizeWidth, ctx_));
    ASSERT_NE(lengthNode, nullptr);
    ASSERT_NE(widthNode, nullptr);
    ControlRecord* length1 = Control(kFreeSizeInput, 2682);
    ControlRecord* length2 = Control(kFreeSizeInput, 2683);
    ControlRecord* width1 = Control(kFreeSizeInput, 2689);
    // Only the second length edit is bound to its feature.
    length2->node = lengthNode;
    width1->node = widthNode;

    const struct {
        int64_t lengthDots;
        int64_t widthDots;
        int64_t inchLength;
        int64_t inchWidth;
    } cases[] = {
        {20400, 5004, 1401, 550},  // inside the feature, outside the tray: pulled in
        {30000, 2400, 2500, 200},  // outside the feature's own range: left as it is
        {12000, 8400, 1000, 700},  // inside both
    };
    // The first length edit has no feature: nothing is clamped there.
    Set(ITEM_qdmPaperFreeSizeLength, 20400);
    Set(ITEM_qdmPaperFreeSizeWidth, 5004);
    EXPECT_EQ(Raise(OPT_EVENT_CONTROL_VALIDATED, nullptr), 1);
    EXPECT_EQ(Get(ITEM_qdmPaperINCHLength), 1700);
    EXPECT_EQ(Get(ITEM_qdmPaperINCHWidth), 550);
    // Hidden, it gives way to the second one.
    length1->state = 0x1;
    EXPECT_EQ(OptGetFreeSizeControl(ctx_, OptFindDialog(ctx_, kFreeSizeInput), TRUE), length2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lengthDots);
        Set(ITEM_qdmPaperFreeSizeLength, c.lengthDots);
        Set(ITEM_qdmPaperFreeSizeWidth, c.widthDots);
        EXPECT_EQ(Raise(OPT_EVENT_CONTROL_VALIDATED, nullptr), 1);
        EXPECT_EQ(Get(ITEM_qdmPaperINCHLength), c.inchLength);
        EXPECT_EQ(Get(ITEM_qdmPaperINCHWidth), c.inchWidth);
    }
    // Without a visible width edit nothing is written.
    for (uint16_t id : {2689, 2690, 2691}) Control(kFreeSizeInput, id)->state = 0x2;
    EXPECT_EQ(OptGetFreeSizeControl(ctx_, OptFindDialog(ctx_, kFreeSizeInput), FALSE), nullptr);
    Set(ITEM_qdmPaperINCHLength, 1);
    OptClampFreeSizeInch(ctx_);
    EXPECT_EQ(Get(ITEM_qdmPaperINCHLength), 1);
}

TEST_F(OptModCustomPaper, NodeRangeInDisplayUnits)
{
    Set(ITEM_qdmDspUnit, 1);
    ctx_->activeDialog = 1003;  // no size controls: the feature's own range
    ControlRecord control{};
    control.controlId = 2682;
    int32_t min = -1;
    int32_t max = -1;
    EXPECT_EQ(OptGetNodeRangeInDisplayUnits(ctx_, &control, &min, &max), 0);
    EXPECT_EQ(min, -1);
    control.node = const_cast<ModelNode*>(MdlGetActiveFeatureNode(ITEM_qdmPaperFreeSizeLength, ctx_));
    ASSERT_EQ(OptGetNodeRangeInDisplayUnits(ctx_, &control, &min, &max), 1);
    EXPECT_EQ(min, 550);   // 6600 dots
    EXPECT_EQ(max, 1700);  // 20408 dots: 1700.67, pulled down to what converts back inside
    // On the input dialog the tray range wins.
    ctx_->activeDialog = kFreeSizeInput;
    Set(ITEM_wdmInputFreeSizeType, 1);
    Set(ITEM_qdmPaperFreeSizeTray, 1);
    Set(ITEM_qdmPaperFreeSizeOrient, 2);
    ASSERT_EQ(OptGetNodeRangeInDisplayUnits(ctx_, &control, &min, &max), 1);
    EXPECT_EQ(min, 550);
    EXPECT_EQ(max, 850);
}

// ---------------------------------------------------------------- other events

TEST_F(OptModCustomPaper, KeepTypedTextForTheSizeEdits)
{
    const struct {
        uint16_t dialog;
        uint16_t control;
        uint64_t keep;
    } cases[] = {
        {kFreeSize, 2220, 1}, {kFreeSize, 2400, 1}, {kFreeSize, 2221, 0},
        {kFreeSizeInput, 2684, 1}, {kFreeSizeInput, 2689, 1}, {kFreeSizeInput, 2692, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        ModuleEventControlValue arg{Control(c.dialog, c.control), 0};
        ASSERT_NE(arg.control, nullptr);
        EXPECT_EQ(Raise(OPT_EVENT_NUMBER_EDIT_KEEP_TEXT, &arg), 1);
        EXPECT_EQ(arg.value, c.keep);
    }
}

TEST_F(OptModCustomPaper, BuiltInFunctionLoadsTheChosenUserSize)
{
    // User size 0 stored with a width of 5000 dots.
    Set(ITEM_wdmFreeSizeWidth, 5000);
    Set(ITEM_wdmFreeSizeLength, 9000);
    ASSERT_EQ(StgSaveFreeSize(ctx_, 0), 1);
    const ModelNode* paper = MdlGetActiveFeatureNode(ITEM_dmPaperSize, ctx_);
    ASSERT_NE(paper, nullptr);
    Set(ITEM_dmPaperSize, 384);  // user size 0
    const struct {
        CoreFlavour flavour;
        int claimed;
        int64_t width;
    } cases[] = {{CoreFlavour::Renderer, 0, 1}, {CoreFlavour::Interface, 1, 5000}, {CoreFlavour::Api, 1, 5000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.flavour));
        CoreSetFlavour(c.flavour);
        Set(ITEM_wdmFreeSizeWidth, 1);
        ModuleEventDialogNode arg{OptFindDialog(ctx_, 1001), const_cast<ModelNode*>(paper)};
        EXPECT_EQ(Raise(OPT_EVENT_BUILT_IN_FUNC, &arg), c.claimed);
        EXPECT_EQ(Get(ITEM_wdmFreeSizeWidth), c.width);
    }
    // A feature without a paper choice control: claimed, nothing loaded.
    Set(ITEM_wdmFreeSizeWidth, 1);
    ModuleEventDialogNode other{nullptr, const_cast<ModelNode*>(MdlGetActiveFeatureNode(ITEM_qdmPaperFreeSizeWidth, ctx_))};
    EXPECT_EQ(Raise(OPT_EVENT_BUILT_IN_FUNC, &other), 1);
    EXPECT_EQ(Get(ITEM_wdmFreeSizeWidth), 1);
}

TEST_F(OptModCustomPaper, AcceptedFreeSizeDialogAppliesTheTenUserSizes)
{
    for (uint32_t i = 0; i < FREE_SIZE_COUNT; ++i) {
        FreeSizeEntry* entry = StgGetFreeSizeEntry(ctx_, i);
        ASSERT_NE(entry, nullptr);
        entry->width = static_cast<int32_t>(5000 + i);
        entry->length = static_cast<int32_t>(9000 + i);
        entry->tray = 4;
        entry->orientation = 2;
    }
    const struct {
        CoreFlavour flavour;
        uint16_t dialog;  // 0: no dialog in the argument
        int32_t accepted;
        int claimed;
        bool applied;
    } cases[] = {
        {CoreFlavour::Interface, kFreeSize, 1, 1, true},
        {CoreFlavour::Api, kFreeSize, 1, 1, true},
        {CoreFlavour::Interface, kFreeSize, 0, 1, false},       // cancelled, or not confirmed yet
        {CoreFlavour::Interface, kFreeSizeInput, 1, 1, false},  // another dialog
        {CoreFlavour::Interface, 0, 1, 1, false},
        {CoreFlavour::Renderer, kFreeSize, 1, 0, false},        // the renderer's module has no event 47
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.flavour) << "/" << c.dialog << "/" << c.accepted);
        CoreSetFlavour(c.flavour);
        for (uint32_t i = 0; i < FREE_SIZE_COUNT; ++i) {
            const FreeSizeIndexItems* items = StgGetFreeSizeIndexItems(i);
            for (uint16_t id : {items->width, items->length, items->tray, items->orientation}) Set(id, 0);
        }
        ctx_->work->acceptFlag = c.accepted;
        ModuleEventDialogNode arg{c.dialog != 0 ? OptFindDialog(ctx_, c.dialog) : nullptr, nullptr};
        EXPECT_EQ(Raise(OPT_EVENT_BUILT_IN_FUNC, &arg), c.claimed);
        for (uint32_t i = 0; i < FREE_SIZE_COUNT; ++i) {
            SCOPED_TRACE(i);
            const FreeSizeIndexItems* items = StgGetFreeSizeIndexItems(i);
            EXPECT_EQ(Get(items->width), c.applied ? 5000 + i : 0);
            EXPECT_EQ(Get(items->length), c.applied ? 9000 + i : 0);
            EXPECT_EQ(Get(items->tray), c.applied ? 4 : 0);
            EXPECT_EQ(Get(items->orientation), c.applied ? 2 : 0);
        }
    }
}

// ---------------------------------------------------------------- labels

TEST_F(OptModCustomPaper, RangeLabelsShowTheActiveDialogsRange)
{
    Set(ITEM_wdmFreeSizeTray, 4);
    Set(ITEM_wdmFreeSizeOrient, 1);
    const struct {
        uint16_t dialog;
        int64_t unit;
        uint32_t stringId;
        const char16_t* text;
    } cases[] = {
        {kFreeSize, 1, 13273, u"5.50-17.00"},  // length, inches
        {kFreeSize, 1, 13276, u"2.52-8.50"},   // width
        {kFreeSize, 0, 13274, u"139.7-432"},   // whole millimetres lose the decimal
        {1003, 0, 13273, u"0-0"},              // no size dialog: placeholders
        {1003, 1, 13275, u"0.00-0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stringId);
        ctx_->activeDialog = c.dialog;
        Set(ITEM_qdmDspUnit, c.unit);
        WCHAR buffer[32] = u"%s-%s";
        StgDecorateUiString(ctx_, c.stringId, buffer, 32);
        EXPECT_EQ(std::u16string(buffer), c.text);
    }
}

TEST_F(OptModCustomPaper, UserSizeLabelsAreClampedToTheirTraysRange)
{
    Set(ITEM_qdmDspUnit, 0);
    FreeSizeEntry* entry = StgGetFreeSizeEntry(ctx_, 0);
    ASSERT_NE(entry, nullptr);
    entry->tray = 4;
    entry->orientation = 1;
    entry->width = 1000;   // below the tray's 3022 dots
    entry->length = 5000;  // below 6600
    WCHAR buffer[64] = u"";
    StgDecorateUiString(ctx_, UI_STRING_USER_SIZE_FIRST, buffer, 64);
    EXPECT_NE(std::u16string(buffer).find(u"(64.0 x 139.7"), std::u16string::npos) << std::u16string(buffer).size();
    // A tray without a range leaves the size as it is.
    entry->tray = 0;
    buffer[0] = 0;
    StgDecorateUiString(ctx_, UI_STRING_USER_SIZE_FIRST, buffer, 64);
    EXPECT_NE(std::u16string(buffer).find(u"(21.2 x 105.9"), std::u16string::npos);
}

}  // namespace
