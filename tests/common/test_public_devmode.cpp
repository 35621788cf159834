// The public device-mode fields on a small description file (kPublicModel):
// the model defaults on a foreign buffer, the field checks with and without
// a feature of the right type, the y resolution standing in for a failed
// print quality, the private text fields and the option-to-field sync.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "option/opt_public_devmode.h"
#include "sample_printer_fixture.h"
#include "windows.h"

namespace {

const WCHAR kModelPath[] = u"C:\\qm\\public.qpd";

// The print quality is Numeric 200..1200 so that one model shows the DMRES
// codes passing and a value under the range failing. Paper and source give
// PickPage and PickSlot; copies is Numeric 1..999 and also stands for the
// paper length and width and for dmFields (the fixture points their slots
// at its node), so that the checks keep the field mask a case sets.
// dmYResolution and dmTTOption have no feature.
const char kPublicModel[] =
    "*FileVersion: 7.68\n"
    "*OpenUI *QPD_Orientation: PickOne\n"
    "*DefaultQPD_Orientation: IDC_PRESET_RADIO_PORTRAIT\n"
    "*QPD_Orientation IDC_PRESET_RADIO_PORTRAIT: \"PORTRAIT\"\n"
    "*QPD_Orientation IDC_PRESET_RADIO_LANDSCAPE: \"LANDSCAPE\"\n"
    "*CloseUI: *QPD_Orientation\n"
    "*OpenUI *QPD_PaperSize: PickPage\n"
    "*DefaultQPD_PaperSize: IDS_PAPERSIZE_A4\n"
    "*QPD_PaperSize IDS_PAPERSIZE_A4: \"A4\"\n"
    "*PageMMValue Size IDS_PAPERSIZE_A4: \"2100 2970\"\n"
    "*CloseUI: *QPD_PaperSize\n"
    "*OpenUI *QPD_DefaultSource: PickSlot\n"
    "*DefaultQPD_DefaultSource: IDS_TRAY_AUTO\n"
    "*QPD_DefaultSource IDS_TRAY_AUTO: \"AUTO\"\n"
    "*CloseUI: *QPD_DefaultSource\n"
    "*OpenUI *QPD_PrintQuality: Numeric\n"
    "*NumericValue: 0 \"3 600 200 1200 0 0 1 1\"\n"
    "*CloseUI: *QPD_PrintQuality\n"
    "*OpenUI *QPD_Copies: Numeric\n"
    "*NumericValue: 0 \"3 1 1 999 0 0 1 1\"\n"
    "*CloseUI: *QPD_Copies\n"
    "*OpenUI *QPD_Duplex: PickOne | TypeUnknown\n"
    "*DefaultQPD_Duplex: DMDUP_SIMPLEX\n"
    "*QPD_Duplex: IDList { DMDUP_SIMPLEX DMDUP_VERTICAL DMDUP_HORIZONTAL }\n"
    "*CloseUI: *QPD_Duplex\n";

class OptPublicDevmode : public ModelContextTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ModelContextTest::SetUp());
        WriteHostFile("C/qm/public.qpd", kPublicModel);
        ASSERT_NO_FATAL_FAILURE(Use(kModelPath));
        const ModelNode* copies = MdlFindFeatureNode(ITEM_dmCopies, ctx_);
        ASSERT_NE(copies, nullptr);
        for (uint16_t id : {ITEM_dmFields, ITEM_dmPaperLength, ITEM_dmPaperWidth}) {
            uint8_t* slot = reinterpret_cast<uint8_t*>(image_) + MdlImageSlotOffset(id);
            std::memcpy(slot, &copies, sizeof copies);
        }
    }
    DEVMODEW* Block() const { return reinterpret_cast<DEVMODEW*>(ctx_->values); }
    uint32_t Fields() const { return Block()->dmFields; }
};

TEST_F(OptPublicDevmode, DefaultsFillAForeignBufferAndLeaveTheUntestedFields) {
    std::vector<uint8_t> bytes(sizeof(DEVMODEW), 0xCD);
    auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
    OptSetPublicDefaults(dm, ctx_);

    EXPECT_EQ(dm->dmSpecVersion, 0x401);
    EXPECT_EQ(dm->dmDriverVersion, 0x400);
    EXPECT_EQ(dm->dmSize, 220);
    EXPECT_EQ(dm->dmDriverExtra, 1016);
    // The mask's own DM_COLOR bit stays; length, width and form name end clear.
    EXPECT_EQ(dm->dmFields, 0x7F03u);
    struct Case {
        const char* name;
        int32_t actual;
        int32_t expected;
    };
    const Case cases[] = {
        {"orientation", dm->dmOrientation, 1}, {"paper", dm->dmPaperSize, 9},    {"length", dm->dmPaperLength, 0},
        {"width", dm->dmPaperWidth, 0},        {"scale", dm->dmScale, 100},      {"copies", dm->dmCopies, 1},
        {"source", dm->dmDefaultSource, 7},    {"quality", dm->dmPrintQuality, 600}, {"color", dm->dmColor, 1},
        {"duplex", dm->dmDuplex, 1},           {"yres", dm->dmYResolution, 600}, {"tt", dm->dmTTOption, 3},
        {"collate", dm->dmCollate, 0},         {"logpixels", dm->dmLogPixels, 0},
        {"pels", static_cast<int32_t>(dm->dmPelsWidth), 0},
        {"icm", static_cast<int32_t>(dm->dmICMMethod), 1}, {"intent", static_cast<int32_t>(dm->dmICMIntent), 1},
        {"media", static_cast<int32_t>(dm->dmMediaType), 1}, {"dither", static_cast<int32_t>(dm->dmDitherType), 1},
        {"panning", static_cast<int32_t>(dm->dmPanningHeight), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
    EXPECT_EQ(std::u16string(dm->dmFormName), u"A4");
    // No test, no default: device name and the reserved ICC words are untouched.
    EXPECT_EQ(bytes[0], 0xCD);
    EXPECT_EQ(dm->dmReserved1, 0xCDCDCDCDu);
    EXPECT_EQ(dm->dmReserved2, 0xCDCDCDCDu);
}

TEST_F(OptPublicDevmode, ChecksKeepAcceptedFieldsAndDefaultTheRest) {
    struct Case {
        const char* name;
        uint16_t item;
        int32_t value;
        uint32_t bitsBefore;
        int32_t expected;
        uint32_t bit;
        bool bitAfter;
    };
    const Case cases[] = {
        {"paper 300 is a driver code", ITEM_dmPaperSize, 300, 0, 300, DM_PAPERSIZE, true},
        {"paper 119 is neither", ITEM_dmPaperSize, 119, 0, 9, DM_PAPERSIZE, true},
        {"DMRES_HIGH passes", ITEM_dmPrintQuality, DMRES_HIGH, 0, DMRES_HIGH, DM_PRINTQUALITY, true},
        {"quality under the range", ITEM_dmPrintQuality, 0, 0, 600, DM_PRINTQUALITY, true},
        {"quality in the range", ITEM_dmPrintQuality, 1200, 0, 1200, DM_PRINTQUALITY, true},
        {"orientation 3", ITEM_dmOrientation, 3, 0, 1, DM_ORIENTATION, true},
        {"copies 0", ITEM_dmCopies, 0, 0, 1, DM_COPIES, true},
        {"copies 1000 outside the range", ITEM_dmCopies, 1000, 0, 1, DM_COPIES, true},
        {"copies 5", ITEM_dmCopies, 5, 0, 5, DM_COPIES, true},
        {"source 300", ITEM_dmDefaultSource, 300, 0, 300, DM_DEFAULTSOURCE, true},
        {"source 16", ITEM_dmDefaultSource, 16, 0, 7, DM_DEFAULTSOURCE, true},
        {"duplex 0", ITEM_dmDuplex, 0, 0, 1, DM_DUPLEX, true},
        {"no TrueType feature", ITEM_dmTTOption, 2, 0, 3, DM_TTOPTION, true},
        {"no colour feature: bit stays clear", ITEM_dmColor, 2, 0, 1, DM_COLOR, false},
        {"no scale feature: bit stays set", ITEM_dmScale, 50, DM_SCALE, 100, DM_SCALE, true},
        {"no spec-version feature", ITEM_dmSpecVersion, 0x320, 0, 0x401, 0, false},
        {"collation impossible", ITEM_dmCollate, 1, DM_COLLATE, 0, DM_COLLATE, false},
        {"no form-name feature", ITEM_dmFormName, 0, DM_FORMNAME, 0, DM_FORMNAME, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(ctx_->values, 0, PUBLIC_DEVMODE_SIZE);
        OptSetPublicDefaults(Block(), ctx_);
        OptCheckPublicFields(0, ctx_);  // a consistent start
        Block()->dmFields = (Fields() & ~c.bit) | c.bitsBefore;
        if (c.item != ITEM_dmFormName) OptSetItemValue(ctx_, c.item, c.value);
        OptCheckPublicFields(0, ctx_);
        if (c.item == ITEM_dmFormName) {
            EXPECT_EQ(std::u16string(Block()->dmFormName), u"A4");
        } else {
            EXPECT_EQ(OptValueAsI32(Get(c.item)), c.expected);
        }
        if (c.bit != 0) {
            EXPECT_EQ((Fields() & c.bit) != 0, c.bitAfter);
        }
    }
}

TEST_F(OptPublicDevmode, FieldMaskWithoutFeatureRestartsFromTheModelMask) {
    uint8_t* slot = reinterpret_cast<uint8_t*>(image_) + MdlImageSlotOffset(ITEM_dmFields);
    std::memset(slot, 0, sizeof(void*));
    OptSetPublicDefaults(Block(), ctx_);
    Block()->dmFields = DM_SCALE | DM_FORMNAME;
    Block()->dmColor = 0;
    OptCheckPublicFields(0, ctx_);
    // 0x7F03, then the colour default leaves its bit and the form name's
    // default (no feature) clears DM_FORMNAME; DM_SCALE is gone.
    EXPECT_EQ(Fields(), 0x7F03u);
    EXPECT_EQ(Block()->dmColor, 1);
}

TEST_F(OptPublicDevmode, PaperSidesFollowTheirPartner) {
    struct Case {
        int16_t length, width;
        int16_t lengthAfter, widthAfter;
        uint32_t bitsBefore, bitsAfter;
    };
    const Case cases[] = {
        {2970, 0, 2970, 0, DM_PAPERLENGTH, 0},                                      // partner 0: bit cleared
        {2970, 2100, 2970, 2100, 0, DM_PAPERLENGTH | DM_PAPERWIDTH},                 // both set
        {0, 0, 0, 0, DM_PAPERLENGTH | DM_PAPERWIDTH, DM_PAPERLENGTH | DM_PAPERWIDTH},  // 0 leaves bits alone
        {-5, 2100, 0, 2100, DM_PAPERLENGTH | DM_PAPERWIDTH, 0},  // negative defaulted first, so the width loses its partner
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        Block()->dmPaperLength = c.length;
        Block()->dmPaperWidth = c.width;
        Block()->dmFields = c.bitsBefore;
        OptCheckPublicFields(0, ctx_);
        EXPECT_EQ(Block()->dmPaperLength, c.lengthAfter);
        EXPECT_EQ(Block()->dmPaperWidth, c.widthAfter);
        EXPECT_EQ(Fields() & (DM_PAPERLENGTH | DM_PAPERWIDTH), c.bitsAfter);
    }
}

TEST_F(OptPublicDevmode, YResolutionTakesTheCheckedPrintQuality) {
    // dmYResolution has no feature here, so it always fails; the print
    // quality has one and stands in after its own check.
    Block()->dmPrintQuality = 100;  // under the range: becomes 600
    Block()->dmYResolution = 1200;
    Block()->dmFields = 0;
    OptCheckPublicFields(0, ctx_);
    EXPECT_EQ(Block()->dmPrintQuality, 600);
    EXPECT_EQ(Block()->dmYResolution, 600);
    EXPECT_EQ(Fields() & DM_YRESOLUTION, 0u);  // the stand-in leaves the bit alone

    // Without a print-quality feature the y resolution gets its own default.
    uint8_t* slot = reinterpret_cast<uint8_t*>(image_) + MdlImageSlotOffset(ITEM_dmPrintQuality);
    std::memset(slot, 0, sizeof(void*));
    Block()->dmPrintQuality = 1200;
    Block()->dmYResolution = 300;
    OptCheckPublicFields(0, ctx_);
    EXPECT_EQ(Block()->dmYResolution, 600);
}

TEST_F(OptPublicDevmode, FillModesDispatch) {
    std::vector<uint8_t> foreign(sizeof(DEVMODEW), 0);
    Block()->dmCopies = 0;
    OptFillPublicDevmode(reinterpret_cast<DEVMODEW*>(foreign.data()), PUBLIC_FILL_CHECK, ctx_);
    EXPECT_EQ(Block()->dmCopies, 1);                                  // the context's fields were checked
    EXPECT_EQ(reinterpret_cast<DEVMODEW*>(foreign.data())->dmSize, 0);  // the target is not read
    OptFillPublicDevmode(reinterpret_cast<DEVMODEW*>(foreign.data()), 0, ctx_);
    EXPECT_EQ(reinterpret_cast<DEVMODEW*>(foreign.data())->dmSize, 220);
}

TEST_F(OptPublicDevmode, PrivateStringsComeFromTheModelDescription) {
    std::memset(ctx_->values + 228, 'x', 148 - 8);  // the text fields of the private header
    OptInitPrivateStrings(ctx_);
    auto text_at = [&](uint32_t offset) { return std::string(reinterpret_cast<const char*>(ctx_->values + offset)); };
    EXPECT_EQ(text_at(228), "QM52T417.ini");
    EXPECT_EQ(text_at(244), "01.00");
    EXPECT_EQ(text_at(260), "01.00");
    for (uint32_t at = 276; at < 349; ++at) {
        SCOPED_TRACE(at);
        EXPECT_EQ(ctx_->values[at], 0);  // mark, version, member and caps
    }
}

TEST_F(OptPublicDevmode, SyncSetsTheSpoolFlagAndResolution) {
    Set(ITEM_qdmExtOutputEMFSpool, 0);
    Set(ITEM_wdmUIStart, 1);
    Set(ITEM_qdmDstResolutionW, 1200);
    Block()->dmPrintQuality = 600;
    OptSyncItemsToDevmode(nullptr, ctx_, 2);
    EXPECT_EQ(Get(ITEM_qdmExtOutputEMFSpool), 1);
    EXPECT_EQ(Get(ITEM_wdmUIStart), 0);
    EXPECT_EQ(Block()->dmPrintQuality, 1200);
    EXPECT_EQ(Block()->dmYResolution, 1200);
    EXPECT_EQ(Get(ITEM_qdmDstResolutionH), 1200);
}

TEST(OptPublicDevmodeNull, NullInputsDoNothing) {
    OptSetPublicDefaults(nullptr, nullptr);
    OptCheckPublicFields(0, nullptr);
    OptFillPublicDevmode(nullptr, 0, nullptr);
    OptSyncItemsToDevmode(nullptr, nullptr, 1);
    OptInitPrivateStrings(nullptr);
    EXPECT_EQ(OptGetPrintQuality(nullptr), 0);
    EXPECT_EQ(OptGetForcedResolution(nullptr), 0);
}

}  // namespace
