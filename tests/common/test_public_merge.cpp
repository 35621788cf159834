// The public merge on a small description file (kMergeModel): incoming
// device modes refused or cut by their size, the paper branches (custom
// size, the custom code turned into one, the short-over switch, the form
// name), ranged and validated fields, collation, the print-quality step, and
// the duplex items derived from the merged fields.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "option/opt_public_devmode.h"
#include "sample_printer_fixture.h"
#include "windows.h"

namespace {

const WCHAR kModelPath[] = u"C:\\qm\\merge.qpd";

const char kMergeModel[] =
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
    "*QPD_PaperSize IDS_PAPERSIZE_A3: \"A3\"\n"
    "*PageMMValue Size IDS_PAPERSIZE_A3: \"2970 4200\"\n"
    "*CloseUI: *QPD_PaperSize\n"
    "*OpenUI *QPD_Copies: Numeric\n"
    "*NumericValue: 0 \"3 1 1 999 0 0 1 1\"\n"
    "*CloseUI: *QPD_Copies\n"
    "*OpenUI *QPD_PrintQuality: PickOne\n"
    "*DefaultQPD_PrintQuality: DMRESO_1200DPI\n"
    "*QPD_PrintQuality DMRESO_600DPI: \"600\"\n"
    "*QPD_PrintQuality DMRESO_1200DPI: \"1200\"\n"
    "*CloseUI: *QPD_PrintQuality\n";

class OptPublicMerge : public ModelContextTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ModelContextTest::SetUp());
        WriteHostFile("C/qm/merge.qpd", kMergeModel);
        ASSERT_NO_FATAL_FAILURE(Use(kModelPath));
        OptSetPublicDefaults(Target(), ctx_);
        std::memcpy(&in_, Target(), sizeof in_);
        in_.dmFields = 0;
    }
    DEVMODEW* Target() const { return reinterpret_cast<DEVMODEW*>(ctx_->values); }
    void Merge(uint32_t fields) {
        in_.dmFields = fields;
        OptMergePublicDevmode(Target(), &in_, sizeof in_, ctx_);
    }

    DEVMODEW in_ = {};
};

TEST_F(OptPublicMerge, SizesRefuseOrCutTheIncomingDevmode) {
    std::vector<uint8_t> bytes(sizeof(DEVMODEW), 0);
    auto* in = reinterpret_cast<DEVMODEW*>(bytes.data());
    std::memcpy(in, &in_, sizeof in_);
    in->dmFields = DM_COPIES | DM_ICMMETHOD;
    in->dmCopies = 5;
    in->dmICMMethod = 3;
    struct Case {
        const char* name;
        uint16_t dmSize;
        size_t cb;
        int16_t copies;     // the target's copies afterwards
        uint32_t icm;       // the target's ICM method afterwards
    };
    const Case cases[] = {
        {"buffer shorter than dmFields", 220, 75, 1, 1},
        {"dmSize shorter than dmFields", 60, 220, 1, 1},
        {"dmSize past the buffer", 220, 219, 1, 1},
        {"a 0x400 part: ICM fields cut", 188, 188, 5, 1},
        {"a whole part", 220, 220, 5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OptSetPublicDefaults(Target(), ctx_);
        in->dmSize = c.dmSize;
        OptMergePublicDevmode(Target(), in, c.cb, ctx_);
        EXPECT_EQ(Target()->dmCopies, c.copies);
        EXPECT_EQ(Target()->dmICMMethod, c.icm);
    }
    OptMergePublicDevmode(Target(), nullptr, 220, ctx_);  // no incoming: nothing
}

// Public parts of every length the merge takes, each in a heap block of
// exactly that length, so that a read past dmSize is an overflow the address
// sanitizer reports. Each dmFields bit alone and all of them, with and
// without the short-over switch, and a DMPAPER_USER with sides wherever the
// part holds them.
TEST_F(OptPublicMerge, ShortPublicPartsAreNeverReadPast) {
    std::vector<uint32_t> fieldWords = {0xFFFFFFFFu};
    for (uint32_t bit = 0; bit < 32; ++bit) fieldWords.push_back(1u << bit);
    DEVMODEW whole = in_;
    whole.dmPaperSize = DMPAPER_USER;
    whole.dmPaperLength = 2970;
    whole.dmPaperWidth = 2100;
    whole.dmPrintQuality = 300;
    for (uint16_t size = 76; size <= sizeof(DEVMODEW); ++size) {
        SCOPED_TRACE(size);
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
        std::memcpy(bytes.get(), &whole, size);
        std::memcpy(bytes.get() + offsetof(DEVMODEW, dmSize), &size, sizeof size);
        auto* in = reinterpret_cast<DEVMODEW*>(bytes.get());
        for (const int64_t shortOver : {0, 1}) {
            Set(ITEM_qdmFuncSelectFreeShortOver, shortOver);
            for (const uint32_t fields : fieldWords) {
                std::memcpy(bytes.get() + offsetof(DEVMODEW, dmFields), &fields, sizeof fields);
                OptSetPublicDefaults(Target(), ctx_);
                OptMergePublicDevmode(Target(), in, size, ctx_);
                OptApplyPublicDevmodeToItems(Target(), in, size, ctx_);
            }
        }
        // A DMPAPER_USER whose sides lie past dmSize asks for a custom size
        // it does not give: the default paper.
        Set(ITEM_qdmFuncSelectFreeShortOver, 0);
        const uint32_t paper = DM_PAPERSIZE;
        std::memcpy(bytes.get() + offsetof(DEVMODEW, dmFields), &paper, sizeof paper);
        OptSetPublicDefaults(Target(), ctx_);
        OptMergePublicDevmode(Target(), in, size, ctx_);
        const bool paperHeld = size >= offsetof(DEVMODEW, dmPaperSize) + 2;
        const bool sidesHeld = size >= offsetof(DEVMODEW, dmPaperWidth) + 2;
        EXPECT_EQ(Target()->dmPaperSize, paperHeld && sidesHeld ? DMPAPER_USER : DMPAPER_A4);
        EXPECT_EQ(Target()->dmFields & (DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH),
                  paperHeld && sidesHeld ? static_cast<DWORD>(DM_PAPERLENGTH | DM_PAPERWIDTH)
                                         : static_cast<DWORD>(DM_PAPERSIZE));
    }
}

// A custom size needs two sides of at least 1, else it is the default paper;
// its paper code, announced or not, passes the test of an announced one.
TEST_F(OptPublicMerge, CustomSizeCodeAndSidesAreChecked) {
    struct Case {
        const char* what;
        uint32_t fields;
        int16_t paper, length, width;
        int16_t expectedPaper;
        DWORD expectedBits;  // of DM_PAPERSIZE, DM_PAPERLENGTH, DM_PAPERWIDTH
    };
    constexpr DWORD kSides = DM_PAPERLENGTH | DM_PAPERWIDTH;
    const Case cases[] = {
        {"DMPAPER_USER, length 0", DM_PAPERSIZE, DMPAPER_USER, 0, 2100, DMPAPER_A4, DM_PAPERSIZE},
        {"DMPAPER_USER, width below 0", DM_PAPERSIZE, DMPAPER_USER, 2970, -5, DMPAPER_A4, DM_PAPERSIZE},
        {"sides only, length below 0", kSides, DMPAPER_A3, -1, 2100, DMPAPER_A4, DM_PAPERSIZE},
        {"sides only, unannounced code 0", kSides, 0, 2970, 2100, DMPAPER_A4, kSides},
        {"sides only, unannounced code of no paper", kSides, 12345, 2970, 2100, DMPAPER_A4, kSides},
        {"sides only, unannounced code of a paper", kSides, DMPAPER_A3, 2970, 2100, DMPAPER_A3, kSides},
        {"sides only, unannounced user code", kSides, DMPAPER_USER, 2970, 2100, DMPAPER_USER, kSides},
        {"DMPAPER_USER with sides", DM_PAPERSIZE, DMPAPER_USER, 2970, 2100, DMPAPER_USER, kSides},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OptSetPublicDefaults(Target(), ctx_);
        Target()->dmPaperSize = DMPAPER_A3;
        in_.dmPaperSize = c.paper;
        in_.dmPaperLength = c.length;
        in_.dmPaperWidth = c.width;
        Merge(c.fields);
        EXPECT_EQ(Target()->dmPaperSize, c.expectedPaper);
        EXPECT_EQ(Target()->dmFields & (DM_PAPERSIZE | kSides), c.expectedBits);
        EXPECT_GE(Target()->dmPaperLength, 0);
        EXPECT_GE(Target()->dmPaperWidth, 0);
    }
}

// A side below 0 that no paper branch replaces ends as 0, its bit cleared.
TEST_F(OptPublicMerge, PaperSidesNeverEndBelowZero) {
    struct Case {
        uint32_t fields;
        int16_t length, width;
    };
    const Case cases[] = {
        {DM_PAPERLENGTH, -100, 2100},
        {DM_PAPERWIDTH | DM_FORMNAME, 2970, -7},
        {DM_PAPERLENGTH | DM_PAPERWIDTH | DM_ORIENTATION, -32768, -1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        OptSetPublicDefaults(Target(), ctx_);
        in_.dmPaperLength = c.length;
        in_.dmPaperWidth = c.width;
        Merge(c.fields);
        EXPECT_GE(Target()->dmPaperLength, 0);
        EXPECT_GE(Target()->dmPaperWidth, 0);
        if (c.fields == DM_PAPERLENGTH) {
            EXPECT_EQ(Target()->dmFields & DM_PAPERLENGTH, 0u);
        }
    }
}

TEST_F(OptPublicMerge, RangedFieldsAndScaleBit) {
    struct Case {
        uint32_t field;
        int16_t value;
        int16_t expected;
    };
    const Case cases[] = {
        {DM_COPIES, 0, 1}, {DM_COPIES, 999, 999}, {DM_COPIES, 1000, 1},
        {DM_SCALE, 5000, 100}, {DM_SCALE, 0, 100}, {DM_SCALE, 250, 250},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        Target()->dmFields |= DM_SCALE;
        (c.field == DM_COPIES ? in_.dmCopies : in_.dmScale) = c.value;
        Merge(c.field);
        EXPECT_EQ(c.field == DM_COPIES ? Target()->dmCopies : Target()->dmScale, c.expected);
        EXPECT_EQ(Target()->dmFields & DM_SCALE, 0u);  // never kept
    }
}

TEST_F(OptPublicMerge, UserPaperCodeBecomesACustomSize) {
    in_.dmPaperSize = DMPAPER_USER;
    in_.dmPaperLength = 2970;
    in_.dmPaperWidth = 2100;
    Merge(DM_PAPERSIZE);
    EXPECT_EQ(Target()->dmPaperSize, DMPAPER_USER);
    EXPECT_EQ(Target()->dmFields & (DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH), DM_PAPERLENGTH | DM_PAPERWIDTH);
    EXPECT_EQ(Get(ITEM_qdmPaperFreeSizeLength), OptUserUnitsToDots(UNIT_TENTH_MM, 2970, 1200));
    EXPECT_EQ(Get(ITEM_qdmPaperFreeSizeWidth), OptUserUnitsToDots(UNIT_TENTH_MM, 2100, 1200));

    // With the short-over switch the paper branch takes 256 as a code.
    OptSetPublicDefaults(Target(), ctx_);
    Target()->dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
    Set(ITEM_qdmFuncSelectFreeShortOver, 1);
    Merge(DM_PAPERSIZE);
    EXPECT_EQ(Target()->dmPaperSize, DMPAPER_USER);
    EXPECT_EQ(Target()->dmFields & (DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH), static_cast<DWORD>(DM_PAPERSIZE));
}

// The custom-size limits bound a custom size; a side whose model gives no
// upper limit (slot 0) is kept as it is, never cut to 0.
TEST_F(OptPublicMerge, CustomSidesAreClampedOnlyWhereTheModelGivesALimit) {
    ModelDescription* const original = ctx_->model;
    ModelDescription copy = *original;
    ctx_->model = &copy;
    struct Case {
        uint32_t widthMin, widthMax, lengthMin, lengthMax;  // 1200-dpi dots
        int32_t length, width;                              // in, 0.1 mm
        int32_t keptLength, keptWidth;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 2970, 2100, 2970, 2100},           // no limits
        {0, 0, 0, 0, 32767, 1, 32767, 1},
        {3022, 10204, 6600, 20408, 5000, 3000, 4320, 2160},  // both above the maximum
        {3022, 10204, 6600, 20408, 100, 100, 1397, 640},      // both below the minimum
        {3022, 0, 6600, 0, 100, 9000, 1397, 9000},            // minimums only
        {0, 10204, 0, 0, 9000, 9000, 9000, 2160},             // a width limit only
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        copy.slots[MODEL_SLOT_FREE_WIDTH_MIN].number = c.widthMin;
        copy.slots[MODEL_SLOT_FREE_WIDTH_MAX].number = c.widthMax;
        copy.slots[MODEL_SLOT_FREE_LENGTH_MIN].number = c.lengthMin;
        copy.slots[MODEL_SLOT_FREE_LENGTH_MAX].number = c.lengthMax;
        int32_t length = c.length, width = c.width;
        OptClampCustomPaperSides(ctx_, &length, &width);
        EXPECT_EQ(length, c.keptLength);
        EXPECT_EQ(width, c.keptWidth);

        // The merge takes a custom size the same way.
        OptSetPublicDefaults(Target(), ctx_);
        in_.dmPaperSize = DMPAPER_USER;
        in_.dmPaperLength = static_cast<int16_t>(c.length);
        in_.dmPaperWidth = static_cast<int16_t>(c.width);
        Merge(DM_PAPERSIZE);
        EXPECT_EQ(Target()->dmPaperLength, c.keptLength);
        EXPECT_EQ(Target()->dmPaperWidth, c.keptWidth);
    }
    ctx_->model = original;
}

TEST_F(OptPublicMerge, ModelPaperTakesItsExtentOrTheDefault) {
    in_.dmPaperSize = DMPAPER_A3;
    Merge(DM_PAPERSIZE);
    EXPECT_EQ(Target()->dmPaperSize, DMPAPER_A3);
    EXPECT_EQ(Target()->dmPaperWidth, 2970);
    EXPECT_EQ(Target()->dmPaperLength, 4200);

    in_.dmPaperSize = 119;  // not a paper of the model
    Merge(DM_PAPERSIZE);
    EXPECT_EQ(Target()->dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(Target()->dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH), 0u);
}

TEST_F(OptPublicMerge, FormNameOnlyWithoutPaperOrOrientation) {
    // The form name is merged alone only; it then names the paper: a listed
    // paper's name takes that paper (the sample printer's host tests), any
    // other name changes nothing, so the device mode never names one paper
    // and prints another. This model's papers have no names to match.
    struct Case {
        uint32_t fields;
        const char16_t* incoming;
        const char16_t* expected;
        int16_t paper;
    };
    const Case cases[] = {
        {DM_FORMNAME | DM_PAPERSIZE, u"A3", u"A4", DMPAPER_A4},
        {DM_FORMNAME | DM_ORIENTATION, u"A3", u"A4", DMPAPER_A4},
        {DM_FORMNAME, u"A3", u"A4", DMPAPER_A4},
        {DM_FORMNAME, u"Letter", u"A4", DMPAPER_A4},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        OptSetPublicDefaults(Target(), ctx_);
        std::memset(in_.dmFormName, 0, sizeof in_.dmFormName);
        std::memcpy(in_.dmFormName, cases[i].incoming,
                    (std::char_traits<char16_t>::length(cases[i].incoming) + 1) * sizeof(char16_t));
        Merge(cases[i].fields);
        EXPECT_EQ(std::u16string(Target()->dmFormName), cases[i].expected);
        EXPECT_EQ(Target()->dmPaperSize, cases[i].paper);
    }
    // An unterminated incoming name is cut, not read past, and names no paper.
    for (WCHAR& ch : in_.dmFormName) ch = u'x';
    OptSetPublicDefaults(Target(), ctx_);
    Merge(DM_FORMNAME);
    EXPECT_EQ(std::u16string(Target()->dmFormName), u"A4");
}

TEST_F(OptPublicMerge, RefusedFieldsTakeModelDefaults) {
    Target()->dmFields &= ~static_cast<DWORD>(DM_TTOPTION);
    in_.dmTTOption = 9;
    in_.dmOrientation = 5;
    in_.dmCollate = 1;
    Merge(DM_TTOPTION | DM_ORIENTATION | DM_COLLATE);
    EXPECT_EQ(Target()->dmTTOption, DMTT_SUBDEV);
    EXPECT_EQ(Target()->dmFields & DM_TTOPTION, 0u);  // refused: the bit stays as it was
    EXPECT_EQ(Target()->dmOrientation, DMORIENT_PORTRAIT);
    EXPECT_NE(Target()->dmFields & DM_ORIENTATION, 0u);
    // This model cannot collate.
    EXPECT_EQ(Target()->dmCollate, 0);
    EXPECT_EQ(Target()->dmFields & DM_COLLATE, 0u);
}

TEST_F(OptPublicMerge, PrintQualityCodesAndYResolution) {
    struct Case {
        int16_t quality;
        int16_t expected;
    };
    const Case cases[] = {
        {DMRES_LOW, 1200},  // the feature's default choice
        {600, 600},
        {300, 1200},  // no module proposes another: no resolution of the model, the default
        {0, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        in_.dmPrintQuality = c.quality;
        Merge(DM_PRINTQUALITY);
        EXPECT_EQ(Target()->dmPrintQuality, c.expected);
        EXPECT_EQ(Target()->dmYResolution, c.expected);
        EXPECT_NE(Target()->dmFields & DM_PRINTQUALITY, 0u);
    }
}

TEST_F(OptPublicMerge, DuplexFollowsOrientation) {
    struct Case {
        int16_t orientation;
        int32_t expectedType;
    };
    const Case cases[] = {{DMORIENT_PORTRAIT, 3}, {DMORIENT_LANDSCAPE, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        Set(ITEM_qdmFuncSelectDuplex, 0);
        Target()->dmDuplex = DMDUP_VERTICAL;
        Target()->dmOrientation = c.orientation;
        Target()->dmFields |= DM_DUPLEX;
        in_.dmFields = DM_DUPLEX;
        OptApplyPublicDevmodeToItems(Target(), &in_, sizeof in_, ctx_);
        EXPECT_EQ(Get(ITEM_qdmFuncSelectDuplex), 1);
        EXPECT_EQ(Get(ITEM_qdmDuplexType), c.expectedType);
    }
    // Simplex switches duplex off.
    Target()->dmDuplex = DMDUP_SIMPLEX;
    OptApplyPublicDevmodeToItems(Target(), &in_, sizeof in_, ctx_);
    EXPECT_EQ(Get(ITEM_qdmFuncSelectDuplex), 0);
}

}  // namespace
