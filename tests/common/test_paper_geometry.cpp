// The paper geometry items on the installed sample model and on a small
// description file whose custom paper has a printable area (kGeometryModel);
// user paper sizes come from the context's free-size cache.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "core_flavour.h"
#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "model/model.h"
#include "opt_test_context.h"
#include "option/opt_checks.h"
#include "option/opt_devmode.h"
#include "option/opt_modules.h"
#include "plat_test.h"
#include "sample_install.h"
#include "sample_printer_fixture.h"
#include "settings/stg_user_lists.h"
#include "windows.h"

namespace {

const WCHAR kSamplePath[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QMSAMPLE.QPD";
const WCHAR kGeometryPath[] = u"C:\\qm\\geometry.qpd";

// A4 and the custom paper, whose area leaves 50-dot margins at 600 dpi.
const char kGeometryModel[] =
    "*FileVersion: 7.68\n"
    "*OpenUI *QPD_PaperSize: PickPage\n"
    "*DefaultQPD_PaperSize: IDS_PAPERSIZE_A4\n"
    "*QPD_PaperSize IDS_PAPERSIZE_A4: \"A4\"\n"
    "*PageMMValue Size IDS_PAPERSIZE_A4: \"2100 2970\"\n"
    "*PageValue Area IDS_PAPERSIZE_A4: 600 DMORIENT_PORTRAIT \"100 100 4760 6815 4960 7015\"\n"
    "*QPD_PaperSize IDS_PAPERSIZE_CUSTOM: \"CUSTOM\"\n"
    "*PageValue Area IDS_PAPERSIZE_CUSTOM: 600 DMORIENT_PORTRAIT \"50 50 100 100 200 200\"\n"
    "*CloseUI: *QPD_PaperSize\n";

// The geometry items in slot order: length, width, printable length,
// printable width, left, top.
const uint16_t kSrc[] = {ITEM_qdmSrcPaperLengthDot,    ITEM_qdmSrcPaperWidthDot, ITEM_qdmSrcPaperPrnLengthDot,
                         ITEM_qdmSrcPaperPrnWidthDot, ITEM_qdmSrcXOffset,       ITEM_qdmSrcYOffset};
const uint16_t kDst[] = {ITEM_qdmDstPaperLengthDot,    ITEM_qdmDstPaperWidthDot, ITEM_qdmDstPaperPrnLengthDot,
                         ITEM_qdmDstPaperPrnWidthDot, ITEM_qdmDstXOffset,       ITEM_qdmDstYOffset};
typedef std::array<int64_t, 6> Geometry;

// A4 and A3 of the sample at 600 dpi, portrait.
const Geometry kA4 = {7015, 4960, 6815, 4760, 100, 100};
const Geometry kA3 = {9921, 7015, 9721, 6815, 100, 100};

constexpr int32_t kUser1 = 384;  // the first user size: cache entry 0

// Extension modules: event 54 answers the small fit class; event 45, when
// g_claim45, fills the paper fields itself.
bool g_claim45 = false;
int answer_events(DriverContext*, uint32_t event, void* argument, void*) {
    if (event == OPT_EVENT_FIT_PAPER_CLASS && argument != nullptr) {
        static_cast<ModuleEventAnswer64*>(argument)->answer = OPT_FIT_PAPER_CLASS_SMALL;
        return 1;
    }
    if (event == OPT_EVENT_CUSTOM_SIZE_TO_DEVMODE && g_claim45 && argument != nullptr) {
        auto* arg = static_cast<ModuleEventDevmode*>(argument);
        arg->devmode->dmPaperLength = 1111;
        arg->devmode->dmPaperWidth = 2222;
        arg->handled = 1;
        return 1;
    }
    return 0;
}
const ExtensionModule kModule = {0, nullptr, OptIgnoreModuleAction, OptIgnoreUiMessage, answer_events,
                                 OptIgnoreModuleCondition};

// A test context over the sample model at 600 dpi, with the module above and
// a free-size cache that the tests fill (the first load, which finds no
// settings file, has already run).
class OptPaperGeometry : public ModelContextTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ModelContextTest::SetUp());
        std::string error;
        ASSERT_TRUE(SampleInstallDriver(nullptr, &error)) << error;
        WriteHostFile("C/qm/geometry.qpd", kGeometryModel);
        ASSERT_TRUE(OptLoadExtensionModules(ctx_, &kModule, 1));
        Use(kSamplePath);
        g_claim45 = false;
        Set(ITEM_qdmDstResolutionW, 600);
        Set(ITEM_qdmDstResolutionH, 600);
        Set(ITEM_dmOrientation, DMORIENT_PORTRAIT);
        StgLoadAllFreeSizes(ctx_);
    }
    void TearDown() override {
        if (ctx_ != nullptr) OptUnloadExtensionModules(ctx_);
        ModelContextTest::TearDown();  // the free-size cache goes with the context
    }
    Geometry Read(const uint16_t (&items)[6]) const {
        Geometry g;
        for (size_t i = 0; i < g.size(); ++i) g[i] = Get(items[i]);
        return g;
    }
    void Write(const uint16_t (&items)[6], const Geometry& g) {
        for (size_t i = 0; i < g.size(); ++i) Set(items[i], g[i]);
    }
    void SetUserSize(uint32_t index, int32_t width, int32_t length, int16_t orientation = DMORIENT_PORTRAIT) {
        FreeSizeEntry* entry = StgGetFreeSizeEntry(ctx_, index);
        ASSERT_NE(entry, nullptr);
        entry->width = width;
        entry->length = length;
        entry->orientation = orientation;
    }
    DEVMODEW* Block() const { return reinterpret_cast<DEVMODEW*>(ctx_->values); }
};

TEST_F(OptPaperGeometry, ScaledDotsAreExact) {
    struct Case {
        uint32_t x, dpi, expected;
    };
    const Case cases[] = {
        {6600, 600, 3300}, {1199, 600, 599}, {1201, 600, 600}, {14031, 1200, 14031},
        {0, 600, 0},       {154771, 300, 38692}, {0xFFFFFFFFu, 1200, 0xFFFFFFFFu}, {5000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " at " << c.dpi);
        EXPECT_EQ(OptScaleDots(c.x, c.dpi), c.expected);
    }
}

TEST_F(OptPaperGeometry, ModelPaperGivesSourceGeometryAndPublicSize) {
    Set(ITEM_dmPaperSize, PAPER_A4);
    Set(ITEM_dmFields, DM_PAPERLENGTH | DM_PAPERWIDTH | DM_ORIENTATION);
    Set(ITEM_qdmFuncSelectFreeShortOver, 1);
    OptSetSourcePaperGeometryOriented(PAPER_A4, ITEM_dmPaperSize, ctx_, nullptr);
    EXPECT_EQ(Read(kSrc), kA4);
    EXPECT_EQ(Get(ITEM_dmPaperLength), 2970);
    EXPECT_EQ(Get(ITEM_dmPaperWidth), 2100);
    EXPECT_EQ(Get(ITEM_dmFields), DM_PAPERSIZE | DM_ORIENTATION);
    EXPECT_EQ(Get(ITEM_qdmFuncSelectFreeShortOver), 0);

    // Not a choice of the paper feature, or no area at this resolution:
    // nothing but the flag changes.
    const Geometry sentinel = {1, 2, 3, 4, 5, 6};
    for (int32_t code : {PAPER_LETTER + 200, PAPER_A4}) {
        SCOPED_TRACE(code);
        Set(ITEM_qdmDstResolutionW, code == PAPER_A4 ? 300 : 600);
        Write(kSrc, sentinel);
        Set(ITEM_qdmFuncSelectFreeShortOver, 1);
        OptSetSourcePaperGeometry(static_cast<int16_t>(code), ITEM_dmPaperSize, ctx_, nullptr);
        EXPECT_EQ(Read(kSrc), sentinel);
        EXPECT_EQ(Get(ITEM_qdmFuncSelectFreeShortOver), 0);
    }
}

TEST_F(OptPaperGeometry, UserLengthScalesToTheResolutionWithTheCustomMargins) {
    Use(kGeometryPath);
    // The custom input size (256) is cached from its own items.
    Set(ITEM_qdmPaperFreeSizeWidth, 4800);
    Set(ITEM_qdmPaperFreeSizeLength, 6600);
    OptSetSourcePaperGeometry(256, ITEM_dmPaperSize, ctx_, nullptr);
    EXPECT_EQ(Read(kSrc), (Geometry{3300, 2400, 3200, 2300, 50, 50}));
    EXPECT_EQ(Get(ITEM_dmPaperLength), 1397);  // 0.1 mm of the 1200-dpi length
    EXPECT_EQ(Get(ITEM_dmPaperWidth), 1016);
    EXPECT_EQ(OptValueAsU32(Get(ITEM_dmFields)) & (DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH),
              DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH);
}

TEST_F(OptPaperGeometry, UserSizeIsClampedBeforeTheSizeTest) {
    // Width 160000 dots is cut to the width maximum (10204 dots): no flag.
    SetUserSize(0, 160000, 7200);
    OptSetSourcePaperGeometry(kUser1, ITEM_dmPaperSize, ctx_, nullptr);
    EXPECT_EQ(Get(ITEM_qdmFuncSelectFreeShortOver), 0);
    EXPECT_EQ(Get(ITEM_qdmSrcPaperWidthDot), 5102);
    EXPECT_EQ(Get(ITEM_qdmSrcPaperLengthDot), 3600);
    EXPECT_EQ(Get(ITEM_wdmSrcFreeSizeWidth), 160000);  // the entry itself was selected, unclamped

    // Limits that let the side through: the 16-bit fields cannot hold it.
    ctx_->model->slots[MODEL_SLOT_FREE_WIDTH_MAX].number = 200000;
    Set(ITEM_dmPaperLength, 1234);
    Set(ITEM_dmPaperWidth, 1234);
    Set(ITEM_dmFields, DM_PAPERLENGTH | DM_PAPERWIDTH);
    OptSetSourcePaperGeometry(kUser1, ITEM_dmPaperSize, ctx_, nullptr);
    EXPECT_EQ(Get(ITEM_qdmFuncSelectFreeShortOver), 1);
    EXPECT_EQ(Get(ITEM_dmPaperLength), 0);
    EXPECT_EQ(Get(ITEM_dmPaperWidth), 0);
    EXPECT_EQ(Get(ITEM_dmFields), DM_PAPERSIZE);
    EXPECT_EQ(Read(kSrc), (Geometry{3600, 80000, 3600, 80000, 0, 0}));
}

TEST_F(OptPaperGeometry, ModuleMayFillThePublicSize) {
    SetUserSize(0, 4800, 7200);
    g_claim45 = true;
    OptSetSourcePaperGeometry(kUser1, ITEM_dmPaperSize, ctx_, nullptr);
    EXPECT_EQ(Get(ITEM_dmPaperLength), 1111);
    EXPECT_EQ(Get(ITEM_dmPaperWidth), 2222);
    EXPECT_EQ(Get(ITEM_dmFields), DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH);
}

TEST_F(OptPaperGeometry, LandscapeUserSourcePerLibrary) {
    // Entry: width 4800 dots (101.6 mm), length 7200 dots (152.4 mm).
    struct Case {
        CoreFlavour flavour;
        bool oriented;
        int64_t length, width;      // items 40, 41
        int64_t dmLength, dmWidth;  // 0.1 mm
    };
    const Case cases[] = {
        {CoreFlavour::Api, true, 2400, 3600, 1524, 1016},        // turned, then turned back
        {CoreFlavour::Interface, true, 2400, 3600, 1016, 1524},  // not turned back
        {CoreFlavour::Renderer, false, 2400, 3600, 1016, 1524},  // always turned in landscape
        {CoreFlavour::Api, false, 3600, 2400, 1524, 1016},
        {CoreFlavour::Interface, false, 3600, 2400, 1524, 1016},
    };
    Set(ITEM_dmOrientation, DMORIENT_LANDSCAPE);
    SetUserSize(0, 4800, 7200);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.flavour) << " oriented " << c.oriented);
        CoreSetFlavour(c.flavour);
        if (c.oriented)
            OptSetSourcePaperGeometryOriented(kUser1, ITEM_dmPaperSize, ctx_, nullptr);
        else
            OptSetSourcePaperGeometry(kUser1, ITEM_dmPaperSize, ctx_, nullptr);
        EXPECT_EQ(Get(ITEM_qdmSrcPaperLengthDot), c.length);
        EXPECT_EQ(Get(ITEM_qdmSrcPaperWidthDot), c.width);
        EXPECT_EQ(Get(ITEM_dmPaperLength), c.dmLength);
        EXPECT_EQ(Get(ITEM_dmPaperWidth), c.dmWidth);
    }
}

TEST_F(OptPaperGeometry, OutputSameAsStandardSourcePerLibrary) {
    const Geometry sentinel = {11, 12, 13, 14, 15, 16};
    Set(ITEM_dmPaperSize, PAPER_A4);
    Set(ITEM_qdmOutPaperSize, OUT_PAPER_SAME);
    for (CoreFlavour flavour : {CoreFlavour::Api, CoreFlavour::Interface, CoreFlavour::Renderer}) {
        SCOPED_TRACE(static_cast<int>(flavour));
        CoreSetFlavour(flavour);
        Write(kSrc, sentinel);
        Write(kDst, Geometry{});
        OptSetOutputPaperGeometryOriented(OUT_PAPER_SAME, ITEM_dmPaperSize, ctx_, nullptr);
        // The renderer copies the source items; the others recompute from the paper.
        EXPECT_EQ(Read(kDst), flavour == CoreFlavour::Renderer ? sentinel : kA4);
        EXPECT_EQ(Get(ITEM_qdmDstPaperLengthMM), 2970);
        EXPECT_EQ(Get(ITEM_qdmDstPaperWidthMM), 2100);
    }
    // With a user source paper every library copies.
    CoreSetFlavour(CoreFlavour::Api);
    SetUserSize(0, 4800, 7200);
    Set(ITEM_dmPaperSize, kUser1);
    Write(kDst, Geometry{});
    OptSetOutputPaperGeometry(OUT_PAPER_SAME, ITEM_dmPaperSize, ctx_, nullptr);
    EXPECT_EQ(Read(kDst), sentinel);
}

TEST_F(OptPaperGeometry, UserOutputPaperTurnsPerLibrary) {
    struct Case {
        CoreFlavour flavour;
        bool oriented;
        short dmOrientation;
        int16_t entryOrientation;
        int64_t length, width;
    };
    const Case cases[] = {
        {CoreFlavour::Api, true, DMORIENT_LANDSCAPE, DMORIENT_PORTRAIT, 2400, 3600},
        {CoreFlavour::Api, false, DMORIENT_LANDSCAPE, DMORIENT_PORTRAIT, 3600, 2400},
        {CoreFlavour::Interface, true, DMORIENT_PORTRAIT, DMORIENT_LANDSCAPE, 3600, 2400},
        {CoreFlavour::Renderer, true, DMORIENT_LANDSCAPE, DMORIENT_PORTRAIT, 3600, 2400},  // the entry decides
        {CoreFlavour::Renderer, false, DMORIENT_PORTRAIT, DMORIENT_LANDSCAPE, 2400, 3600},
    };
    Set(ITEM_qdmDstResolutionH, 1200);  // the length scales by the vertical resolution
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.flavour) << " oriented " << c.oriented);
        CoreSetFlavour(c.flavour);
        Set(ITEM_dmOrientation, c.dmOrientation);
        SetUserSize(0, 4800, 7200, c.entryOrientation);
        Write(kDst, Geometry{9, 9, 9, 9, 9, 9});
        if (c.oriented)
            OptSetOutputPaperGeometryOriented(kUser1, ITEM_dmPaperSize, ctx_, nullptr);
        else
            OptSetOutputPaperGeometry(kUser1, ITEM_dmPaperSize, ctx_, nullptr);
        const int64_t length = c.length * 2;  // 1200 dpi vertically
        EXPECT_EQ(Read(kDst), (Geometry{length, c.width, length, c.width, 0, 0}));
        EXPECT_EQ(Get(ITEM_wdmFreeSizeWidth), 4800);  // selected into the free-size items
        EXPECT_EQ(Get(ITEM_wdmFreeSizeLength), 7200);
    }
}

TEST_F(OptPaperGeometry, SourceGeometryOfTheCustomDevmodeSize) {
    Use(kGeometryPath);
    DEVMODEW dm;
    std::memset(&dm, 0, sizeof dm);
    dm.dmPaperLength = 2970;
    dm.dmPaperWidth = 2100;
    dm.dmPrintQuality = 600;
    OptSetSourceGeometryFromDm(&dm, ctx_);
    EXPECT_EQ(Read(kSrc), (Geometry{7015, 4960, 6915, 4860, 50, 50}));

    // No dpi in the device mode: nothing written.
    const Geometry sentinel = {1, 2, 3, 4, 5, 6};
    Write(kSrc, sentinel);
    dm.dmPrintQuality = -4;  // DMRES_HIGH
    OptSetSourceGeometryFromDm(&dm, ctx_);
    EXPECT_EQ(Read(kSrc), sentinel);
}

TEST_F(OptPaperGeometry, RecomputeStepOneOnTheSampleModel) {
    Set(ITEM_dmPaperSize, PAPER_A3);
    Set(ITEM_qdmScaleH, 100);
    Set(ITEM_qdmScaleV, 100);

    // A standard output paper without scaling: geometry of both papers, scales kept.
    Set(ITEM_qdmOutPaperSize, PAPER_A4);
    EXPECT_TRUE(OptRecomputePaper(ctx_, PAPER_STEP_GEOMETRY));
    EXPECT_EQ(Read(kSrc), kA3);
    EXPECT_EQ(Read(kDst), kA4);
    EXPECT_EQ(Get(ITEM_qdmScaleH), 100);

    // Fit to the standard paper (the module answers the small class: A4).
    Set(ITEM_dmPaperSize, PAPER_A3);
    Set(ITEM_qdmOutPaperSize, 1026);
    Write(kDst, Geometry{});
    EXPECT_TRUE(OptRecomputePaper(ctx_, PAPER_STEP_GEOMETRY));
    EXPECT_EQ(Read(kSrc), kA3);
    EXPECT_EQ(Read(kDst), kA4);
    EXPECT_EQ(Get(ITEM_qdmScaleH), 70);  // min(4960 * 100 / 7015, 7015 * 100 / 9921)
    EXPECT_EQ(Get(ITEM_qdmScaleV), 70);

    // Same as the source: full scale again.
    Set(ITEM_qdmOutPaperSize, OUT_PAPER_SAME);
    EXPECT_TRUE(OptRecomputePaper(ctx_, PAPER_STEP_GEOMETRY));
    EXPECT_EQ(Read(kDst), kA3);
    EXPECT_EQ(Get(ITEM_qdmScaleH), 100);
    EXPECT_EQ(Get(ITEM_qdmScaleV), 100);

    EXPECT_FALSE(OptRecomputePaper(nullptr, PAPER_STEP_GEOMETRY));
}

TEST_F(OptPaperGeometry, ContextWithoutModelOrCacheWritesNoGeometry) {
    ctx_->image = nullptr;
    const Geometry sentinel = {1, 2, 3, 4, 5, 6};
    Write(kSrc, sentinel);
    Write(kDst, sentinel);
    OptSetSourcePaperGeometryOriented(PAPER_A4, ITEM_dmPaperSize, ctx_, nullptr);
    OptSetOutputPaperGeometryOriented(PAPER_A4, ITEM_dmPaperSize, ctx_, nullptr);
    EXPECT_EQ(Read(kSrc), sentinel);
    EXPECT_EQ(Read(kDst), sentinel);
    // No context at all.
    OptSetSourcePaperGeometryEx(PAPER_A4, ITEM_dmPaperSize, nullptr, nullptr, true);
    OptSetOutputPaperGeometryEx(kUser1, ITEM_dmPaperSize, nullptr, nullptr, true);
    OptSetSourceGeometryFromDm(nullptr, nullptr);
}

}  // namespace
