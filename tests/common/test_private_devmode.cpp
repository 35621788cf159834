// The device mode of a new context on the sample printer: the checks of a
// private part, the block built from the model's defaults or from the
// printer's stored device mode, and the item-default step with its locked
// and font items.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core_flavour.h"
#include "model/mdl_query.h"
#include "option/opt_checks.h"
#include "option/opt_devmode.h"
#include "option/opt_private_devmode.h"
#include "option/opt_public_devmode.h"
#include "plat_test.h"
#include "sample_printer_fixture.h"
#include "settings/settings.h"
#include "windows.h"

namespace {

constexpr size_t kDevmodeBytes = DEVMODE_FULL_SIZE;

void put_u32(std::vector<uint8_t>& dm, size_t at, uint32_t v) { std::memcpy(dm.data() + at, &v, sizeof v); }
void put_u16(std::vector<uint8_t>& dm, size_t at, uint16_t v) { std::memcpy(dm.data() + at, &v, sizeof v); }
uint16_t get_u16(const uint8_t* p, size_t at) {
    uint16_t v = 0;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}
uint32_t get_u32(const uint8_t* p, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}

class OptPrivateDevmode : public SamplePrinterTest {
protected:
    // The device mode of a fresh context built from the model.
    std::vector<uint8_t> ModelDevmode() {
        DriverContext* ctx = Context(0);
        if (ctx == nullptr) return {};
        return std::vector<uint8_t>(ctx->values, ctx->values + kDevmodeBytes);
    }
    void StoreDevmode(std::vector<uint8_t> dm) {
        PRINTER_INFO_8W info{reinterpret_cast<DEVMODEW*>(dm.data())};
        ASSERT_TRUE(SetPrinterW(printer_, 8, reinterpret_cast<LPBYTE>(&info), 0));
    }
    static const DEVMODEW* Dm(const std::vector<uint8_t>& dm) { return reinterpret_cast<const DEVMODEW*>(dm.data()); }
};

TEST_F(OptPrivateDevmode, ChecksCompareTheModelFields) {
    const std::vector<uint8_t> own = ModelDevmode();
    ASSERT_EQ(own.size(), kDevmodeBytes);
    DriverContext* ctx = contexts_.back();
    struct Case {
        const char* what;
        size_t at;        // byte changed (0: none)
        uint32_t value;   // u32 at 349/353/357, else a byte
        BOOL valid, convertible, sameSize;
    };
    const Case cases[] = {
        {"own", 0, 0, 1, 1, 1},
        {"signature not compared", 220, 'X', 1, 1, 1},
        {"other model tag", 349, 0x12345678, 0, 0, 0},
        {"private size 1008", 353, 1008, 0, 1, 0},
        {"model version 321", 357, 321, 0, 1, 1},
        {"model version 400", 357, 400, 0, 1, 1},
        {"other machine", DEVMODE_MACHINE_ID_AT, 97, 0, 0, 0},
        {"driver type 0 on a type-1 model", DEVMODE_DRIVER_TYPE_AT, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> dm = own;
        if (c.at == 349 || c.at == 353 || c.at == 357)
            put_u32(dm, c.at, c.value);
        else if (c.at != 0)
            dm[c.at] = static_cast<uint8_t>(c.value);
        EXPECT_EQ(OptIsPrivateDevmodeValid(Dm(dm), dm.size(), ctx), c.valid);
        EXPECT_EQ(OptIsPrivateDevmodeConvertible(Dm(dm), dm.size(), ctx), c.convertible);
        EXPECT_EQ(OptIsPrivateDevmodeSameSize(Dm(dm), dm.size(), ctx), c.sameSize);
    }
    // A buffer that cannot hold the whole device mode is never read.
    EXPECT_EQ(OptIsPrivateDevmodeValid(Dm(own), kDevmodeBytes - 1, ctx), 0);
    EXPECT_EQ(OptIsPrivateDevmodeConvertible(nullptr, kDevmodeBytes, ctx), 0);
    EXPECT_EQ(OptIsPrivateDevmodeSameSize(Dm(own), 0, ctx), 0);
}

TEST_F(OptPrivateDevmode, DriverTypeFollowsTheModelsType) {
    std::vector<uint8_t> dm = ModelDevmode();
    ASSERT_EQ(dm.size(), kDevmodeBytes);
    DriverContext* ctx = contexts_.back();
    struct Case {
        int64_t modelType;
        uint8_t dmType;
        BOOL valid;
    };
    const Case cases[] = {
        {1, 1, 1}, {1, 0, 0}, {1, 5, 0}, {0, 0, 1}, {0, 1, 0}, {2, 0, 1}, {2, 1, 1}, {2, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.modelType << " device mode " << int(c.dmType));
        ctx->model->slots[MODEL_SLOT_DRIVER_TYPE].number = c.modelType;
        dm[DEVMODE_DRIVER_TYPE_AT] = c.dmType;
        EXPECT_EQ(OptIsPrivateDevmodeValid(Dm(dm), dm.size(), ctx), c.valid);
        EXPECT_EQ(OptIsPrivateDevmodeSameSize(Dm(dm), dm.size(), ctx), c.valid);
    }
}

TEST_F(OptPrivateDevmode, NewContextIsBuiltFromTheModel) {
    DriverContext* ctx = Context(0);
    ASSERT_NE(ctx, nullptr);
    const uint8_t* dm = ctx->values;
    EXPECT_EQ(std::memcmp(dm + DEVMODE_HEADER_AT, DEVMODE_SIGNATURE, 4), 0);
    EXPECT_EQ(get_u16(dm, offsetof(DEVMODEW, dmSpecVersion)), 0x401);
    EXPECT_EQ(get_u16(dm, offsetof(DEVMODEW, dmSize)), 220);
    EXPECT_EQ(get_u16(dm, offsetof(DEVMODEW, dmDriverExtra)), 1016);
    EXPECT_EQ(get_u32(dm, 349), static_cast<uint32_t>(ctx->model->slots[MODEL_SLOT_MODEL_TAG].number));
    EXPECT_EQ(get_u32(dm, 353), 1016u);
    EXPECT_EQ(get_u32(dm, 357), 322u);
    EXPECT_EQ(get_u16(dm, BLOCK_SECTION_OFFSETS_AT + 2), SECTION2_OFFSET);
    EXPECT_EQ(get_u16(dm, BLOCK_SECTION_OFFSETS_AT + 4), SECTION3_OFFSET);
    // The public fields passed their checks: the model description's
    // defaults where the model has no feature.
    EXPECT_EQ(Value(ctx, ITEM_dmPaperSize), 9);
    EXPECT_EQ(Value(ctx, ITEM_dmCopies), 1);
    EXPECT_EQ(Value(ctx, ITEM_dmYResolution), Value(ctx, ITEM_dmPrintQuality));
    // The private text fields, the version item and the environment bytes.
    EXPECT_EQ(Text(ctx, ITEM_qdmIniFileName), u"QM52T417.ini");
    EXPECT_EQ(Text(ctx, ITEM_wdmDriverVersion), u"7.68");
    EXPECT_EQ(Text(ctx, ITEM_qdmHFFontName), u"Arial");
    EXPECT_EQ(Value(ctx, ITEM_qdmCallSrc), 1);
    EXPECT_EQ(Value(ctx, ITEM_qdmBatchInst), 1);
    EXPECT_EQ(Value(ctx, ITEM_qdmOSKind), StgIsWin2000OrLater() ? 2 : 1);
    EXPECT_EQ(Value(ctx, ITEM_qdmExtOutputEMFSpool), 1);
    EXPECT_EQ(Value(ctx, ITEM_qdmLanguageID), OptGetHelpFileLanguageId(ctx));
    // The initial snapshot is the built block, and it is this model's own
    // device mode: machine id and driver type are the model's.
    EXPECT_EQ(std::memcmp(ctx->work->initialValues, ctx->values, kDevmodeBytes), 0);
    EXPECT_EQ(dm[DEVMODE_MACHINE_ID_AT], 96);
    EXPECT_EQ(dm[DEVMODE_DRIVER_TYPE_AT], 1);
    EXPECT_EQ(OptIsPrivateDevmodeValid(reinterpret_cast<const DEVMODEW*>(dm), kDevmodeBytes, ctx), 1);
}

// A text item whose description-file default names a UI string takes the
// string: the sample's copy-protect pattern text, IDS_COPYPROTECTCHAR_COPY,
// is UI string 10230 "COPY". The renderer's contexts of the printer (no
// stored device mode here, so each builds its block from the model) copy
// the first one's defaults without loading the resource module; a context
// of another language's module loads its own (the French module is
// missing: no text).
TEST_F(OptPrivateDevmode, TextDefaultIsTheUiStringLoadedOncePerResourceModule) {
    struct FlavourScope {
        FlavourScope() { CoreSetFlavour(CoreFlavour::Renderer); }
        ~FlavourScope() { CoreSetFlavour(CoreFlavour::None); }
    } renderer;
    DriverContext* first = Context(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Text(first, ITEM_qdmCopyProtectChar), u"COPY");
    EXPECT_NE(first->uiModule, nullptr);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        DriverContext* ctx = Context(0);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(Text(ctx, ITEM_qdmCopyProtectChar), u"COPY");
        EXPECT_EQ(ctx->uiModule, nullptr) << "the resource module was loaded for the defaults";
        EXPECT_EQ(std::memcmp(ctx->values, first->values, kDevmodeBytes), 0);
    }
    const WCHAR french[] = u"HELPFR.CHM";
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"HelpFileName"), REG_SZ,
                              reinterpret_cast<LPBYTE>(const_cast<WCHAR*>(french)), sizeof french),
              static_cast<DWORD>(ERROR_SUCCESS));
    DriverContext* other = Context(0);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Text(other, ITEM_qdmCopyProtectChar), u"");
}

TEST_F(OptPrivateDevmode, StoredDeviceModeByKindAndCheck) {
    const std::vector<uint8_t> own = ModelDevmode();
    ASSERT_EQ(own.size(), kDevmodeBytes);
    const int16_t modelCopies = static_cast<int16_t>(get_u16(own.data(), offsetof(DEVMODEW, dmCopies)));
    struct Case {
        const char* what;
        size_t at;  // u32 at 349/357, u16 at dmDriverVersion
        uint32_t value;
        uint16_t kind;
        bool taken;
    };
    const Case cases[] = {
        {"own, kind 0", 0, 0, 0, true},
        {"own, kind 1", 0, 0, 1, true},
        {"own, kind 3: the fully valid one is taken after the defaults", 0, 0, 3, true},
        {"older version, kind 0: same size is enough", 357, 321, 0, true},
        {"older version, kind 3", 357, 321, 3, false},
        {"other driver version, kind 0", offsetof(DEVMODEW, dmDriverVersion), 0x0500, 0, true},
        {"other driver version, kind 3", offsetof(DEVMODEW, dmDriverVersion), 0x0500, 3, false},
        {"other model tag", 349, 0x11223344, 0, false},
        {"other model tag, kind 3", 349, 0x11223344, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> dm = own;
        put_u16(dm, offsetof(DEVMODEW, dmCopies), 7);
        dm[DEVMODE_RESERVED_AT + 3] = 0x5A;  // bytes no item owns show the raw copy
        if (c.at == offsetof(DEVMODEW, dmDriverVersion))
            put_u16(dm, c.at, static_cast<uint16_t>(c.value));
        else if (c.at != 0)
            put_u32(dm, c.at, c.value);
        ASSERT_NO_FATAL_FAILURE(StoreDevmode(dm));
        DriverContext* ctx = Context(c.kind);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(Value(ctx, ITEM_dmCopies), c.taken ? 7 : modelCopies);
        EXPECT_EQ(ctx->values[DEVMODE_RESERVED_AT + 3], c.taken ? 0x5A : 0);
        // Whatever was stored, the working values come from the model.
        EXPECT_EQ(Text(ctx, ITEM_wdmDriverVersion), u"7.68");
    }
}

// The printer's stored device mode passes the header checks and is taken,
// by both ways a new block takes it (kind 0: the same-size load; kind 3: the
// model's block, then the fully valid one copied over it), as outside input:
// the bytes of this process are this process's, its section offsets are
// rewritten and its fields are checked. A choice that a rule excludes only
// for want of installed options (not loaded yet) is kept.
TEST_F(OptPrivateDevmode, StoredDeviceModeIsSettledAsOutsideInput) {
    const std::vector<uint8_t> own = ModelDevmode();
    ASSERT_EQ(own.size(), kDevmodeBytes);
    DriverContext* model = contexts_.back();
    auto at = [model](uint16_t id) {
        ItemRecord* item = OptFindItem(model, id);
        return item != nullptr ? static_cast<size_t>(OptGetItemAddress(model, item) - model->values) : kDevmodeBytes;
    };
    const size_t duplexTypeAt = at(ITEM_qdmDuplexType);
    const size_t prnMethodAt = at(ITEM_qdmPrnMethod);
    ASSERT_LT(duplexTypeAt, kDevmodeBytes);
    ASSERT_LT(prnMethodAt, kDevmodeBytes);

    std::vector<uint8_t> dm = own;
    // Every environment byte as another process or machine had it.
    for (size_t i = 0; i < DEVMODE_ENV_COUNT; ++i) dm[DEVMODE_ENV_AT + i] = static_cast<uint8_t>(own[DEVMODE_ENV_AT + i] ^ 0x5);
    put_u32(dm, DEVMODE_FRONT_FUNC_AT, 0xFFFFFFFF);
    for (size_t i = 0; i < 6; ++i) dm[BLOCK_SECTION_OFFSETS_AT + i] = 0xAB;
    put_u16(dm, offsetof(DEVMODEW, dmOrientation), 7);
    put_u16(dm, offsetof(DEVMODEW, dmPaperLength), static_cast<uint16_t>(-5));
    put_u32(dm, offsetof(DEVMODEW, dmFields), get_u32(dm.data(), offsetof(DEVMODEW, dmFields)) | DM_PAPERLENGTH);
    put_u16(dm, offsetof(DEVMODEW, dmCopies), 7);
    dm[duplexTypeAt] = 200;  // no value of the feature
    dm[prnMethodAt] = 3;     // hold: excluded while no hard disk is installed
    ASSERT_NO_FATAL_FAILURE(StoreDevmode(dm));

    const uint16_t fromDevmode[] = {ITEM_qdmUserCodeFIX, ITEM_qdmUserCodeGet, ITEM_qdmUserCodeDLL};
    for (const uint16_t kind : {uint16_t{0}, uint16_t{3}}) {
        SCOPED_TRACE(kind);
        DriverContext* ctx = Context(kind);
        ASSERT_NE(ctx, nullptr);
        const uint8_t* got = ctx->values;
        for (uint16_t id = ITEM_qdmGAInstalled; id <= ITEM_qdmBidiFunc; ++id) {
            SCOPED_TRACE(id);
            const size_t i = DEVMODE_ENV_AT + (id - ITEM_qdmGAInstalled);
            const bool taken = std::find(std::begin(fromDevmode), std::end(fromDevmode), id) != std::end(fromDevmode);
            EXPECT_EQ(got[i], taken ? dm[i] : own[i]);
        }
        EXPECT_EQ(get_u32(got, DEVMODE_FRONT_FUNC_AT), get_u32(own.data(), DEVMODE_FRONT_FUNC_AT));
        EXPECT_EQ(get_u16(got, BLOCK_SECTION_OFFSETS_AT), SECTION1_OFFSET);
        EXPECT_EQ(get_u16(got, BLOCK_SECTION_OFFSETS_AT + 2), SECTION2_OFFSET);
        EXPECT_EQ(get_u16(got, BLOCK_SECTION_OFFSETS_AT + 4), SECTION3_OFFSET);
        EXPECT_EQ(Value(ctx, ITEM_dmOrientation), DMORIENT_PORTRAIT);
        EXPECT_EQ(Value(ctx, ITEM_dmPaperLength), 0);
        EXPECT_EQ(get_u32(got, offsetof(DEVMODEW, dmFields)) & DM_PAPERLENGTH, 0u);
        EXPECT_EQ(Value(ctx, ITEM_dmCopies), 7);
        EXPECT_EQ(Value(ctx, ITEM_qdmDuplexType), 0);
        EXPECT_EQ(Value(ctx, ITEM_qdmPrnMethod), 3);
        EXPECT_EQ(ctx->work->mergeFlags, 0u);
    }
}

// A stored device mode whose header is this model's but whose public fields
// another program wrote (SetPrinterW level 8) is repaired as it loads, for
// every kind, before any merge: each field the public merge would refuse
// takes the merge's repair, the fields it would take stay.
TEST_F(OptPrivateDevmode, StoredPublicFieldsTakeTheMergesRepairAtLoad) {
    const std::vector<uint8_t> own = ModelDevmode();
    ASSERT_EQ(own.size(), kDevmodeBytes);
    DriverContext* model = contexts_.back();
    auto feature_default = [model](uint16_t id) {
        return OptUiToStoredValue(model, OptFindItem(model, id), MdlGetFeatureDefault(id, model));
    };
    const int64_t paperDefault = feature_default(ITEM_dmPaperSize);
    const int64_t sourceDefault = feature_default(ITEM_dmDefaultSource);
    const int64_t qualityDefault = feature_default(ITEM_dmPrintQuality);
    // A tray the rules exclude only for want of installed options, which are
    // loaded after the device mode: it stays.
    int16_t excludedTray = 0;
    for (int16_t bin = 1; bin < 300 && excludedTray == 0; ++bin)
        if (OptCheckChoiceValue(ITEM_dmDefaultSource, static_cast<uint32_t>(bin), model) == ITEM_CHECK_FAILED &&
            OptCheckFeatureChoice(ITEM_dmDefaultSource, static_cast<uint32_t>(bin), model) == ITEM_CHECK_PASSED)
            excludedTray = bin;
    ASSERT_NE(excludedTray, 0);
    constexpr size_t kNoField = 0;
    constexpr int64_t kNoCheck = INT64_MIN;
    struct Write {
        size_t at;  // a 16-bit public field (kNoField: none)
        int16_t value;
    };
    struct Case {
        const char* what;
        Write writes[3];
        uint32_t addBits;
        uint16_t item;  // the field checked
        int64_t expected;
    };
    const Case cases[] = {
        {"paper size 32767", {{offsetof(DEVMODEW, dmPaperSize), 32767}}, DM_PAPERSIZE, ITEM_dmPaperSize, paperDefault},
        {"custom size with sides 0",
         {{offsetof(DEVMODEW, dmPaperSize), DMPAPER_USER},
          {offsetof(DEVMODEW, dmPaperLength), 0},
          {offsetof(DEVMODEW, dmPaperWidth), 0}},
         DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH,
         ITEM_dmPaperSize,
         paperDefault},
        {"custom size by its bits alone, sides 0",
         {{offsetof(DEVMODEW, dmPaperLength), 0}, {offsetof(DEVMODEW, dmPaperWidth), 0}},
         DM_PAPERLENGTH | DM_PAPERWIDTH,
         ITEM_dmPaperSize,
         paperDefault},
        {"duplex 4", {{offsetof(DEVMODEW, dmDuplex), 4}}, DM_DUPLEX, ITEM_dmDuplex, DMDUP_SIMPLEX},
        {"duplex 4, its bit clear", {{offsetof(DEVMODEW, dmDuplex), 4}}, 0, ITEM_dmDuplex, DMDUP_SIMPLEX},
        {"colour 3", {{offsetof(DEVMODEW, dmColor), 3}}, DM_COLOR, ITEM_dmColor, DMCOLOR_MONOCHROME},
        {"colour 0x7FFF", {{offsetof(DEVMODEW, dmColor), 0x7FFF}}, 0, ITEM_dmColor, DMCOLOR_MONOCHROME},
        {"default source 300", {{offsetof(DEVMODEW, dmDefaultSource), 300}}, DM_DEFAULTSOURCE, ITEM_dmDefaultSource,
         sourceDefault},
        {"default source 14", {{offsetof(DEVMODEW, dmDefaultSource), 14}}, DM_DEFAULTSOURCE, ITEM_dmDefaultSource,
         sourceDefault},
        {"excluded tray", {{offsetof(DEVMODEW, dmDefaultSource), excludedTray}}, DM_DEFAULTSOURCE,
         ITEM_dmDefaultSource, excludedTray},
        {"print quality -4 beside y resolution 600",
         {{offsetof(DEVMODEW, dmPrintQuality), DMRES_HIGH}, {offsetof(DEVMODEW, dmYResolution), 600}},
         DM_PRINTQUALITY | DM_YRESOLUTION,
         ITEM_dmPrintQuality,
         qualityDefault},
        {"print quality 333", {{offsetof(DEVMODEW, dmPrintQuality), 333}}, DM_PRINTQUALITY, ITEM_dmPrintQuality,
         qualityDefault},
        {"unterminated names", {}, 0, ITEM_dmFields, kNoCheck},
    };
    for (const uint16_t kind : {uint16_t{0}, uint16_t{1}, uint16_t{2}, uint16_t{3}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", kind " << kind);
            std::vector<uint8_t> dm = own;
            put_u16(dm, offsetof(DEVMODEW, dmCopies), 7);  // a good field shows the stored one was taken
            for (const Write& w : c.writes)
                if (w.at != kNoField) put_u16(dm, w.at, static_cast<uint16_t>(w.value));
            put_u32(dm, offsetof(DEVMODEW, dmFields), get_u32(dm.data(), offsetof(DEVMODEW, dmFields)) | c.addBits);
            for (size_t i = 0; i < CCHDEVICENAME; ++i) {
                put_u16(dm, offsetof(DEVMODEW, dmDeviceName) + 2 * i, u'D');
                put_u16(dm, offsetof(DEVMODEW, dmFormName) + 2 * i, u'F');
            }
            ASSERT_NO_FATAL_FAILURE(StoreDevmode(dm));
            DriverContext* ctx = Context(kind);
            ASSERT_NE(ctx, nullptr);
            const uint8_t* got = ctx->values;
            EXPECT_EQ(Value(ctx, ITEM_dmCopies), 7);
            if (c.expected != kNoCheck) {
                EXPECT_EQ(Value(ctx, c.item), c.expected);
            }
            // What every loaded device mode holds, whatever was repaired.
            EXPECT_EQ(OptIsValidDmPaperSize(static_cast<int16_t>(Value(ctx, ITEM_dmPaperSize)), ctx), 1);
            const uint32_t fields = get_u32(got, offsetof(DEVMODEW, dmFields));
            EXPECT_NE(fields & DM_PAPERSIZE, 0u);
            if (Value(ctx, ITEM_dmPaperLength) < 1 || Value(ctx, ITEM_dmPaperWidth) < 1) {
                EXPECT_NE(fields & (DM_PAPERLENGTH | DM_PAPERWIDTH), static_cast<uint32_t>(DM_PAPERLENGTH | DM_PAPERWIDTH));
            }
            EXPECT_EQ(Value(ctx, ITEM_dmYResolution), Value(ctx, ITEM_dmPrintQuality));
            EXPECT_EQ(OptIsValidDmPrintQuality(static_cast<int16_t>(Value(ctx, ITEM_dmPrintQuality)), ctx), 1);
            EXPECT_EQ(Text(ctx, ITEM_dmDeviceName), std::u16string(CCHDEVICENAME - 1, u'D'));
            // The sample has no form feature: the form name is the form of
            // the paper (A4, the paper of this machine, whatever was repaired).
            EXPECT_EQ(Text(ctx, ITEM_dmFormName), u"A4");
            EXPECT_EQ(get_u16(got, offsetof(DEVMODEW, dmDeviceName) + 2 * (CCHDEVICENAME - 1)), 0);
            EXPECT_EQ(get_u16(got, offsetof(DEVMODEW, dmFormName) + 2 * (CCHFORMNAME - 1)), 0);
        }
    }
}

TEST_F(OptPrivateDevmode, BuildKeepsTheCurrentBlockAndFailsCleanly) {
    DriverContext* ctx = Context(0);
    ASSERT_NE(ctx, nullptr);
    OptSetItemValue(ctx, ITEM_dmCopies, 42);
    const std::vector<uint8_t> before(ctx->values, ctx->values + VALUE_BLOCK_SIZE);
    uint8_t* const current = ctx->values;

    uint8_t* built = OptBuildValueBlock(ctx, 0);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(ctx->values, current);
    EXPECT_EQ(std::memcmp(ctx->values, before.data(), VALUE_BLOCK_SIZE), 0) << "the build wrote into the old block";
    EXPECT_NE(get_u16(built, offsetof(DEVMODEW, dmCopies)), 42);
    EXPECT_EQ(std::memcmp(built + DEVMODE_HEADER_AT, DEVMODE_SIGNATURE, 4), 0);
    GlobalFree(built);

    PlatInjectFault(PLAT_FAULT_ALLOC, 1, ERROR_NOT_ENOUGH_MEMORY, FALSE);
    EXPECT_EQ(OptBuildValueBlock(ctx, 0), nullptr);
    PlatClearFaults();
    EXPECT_EQ(ctx->values, current);
    EXPECT_EQ(OptBuildValueBlock(nullptr, 0), nullptr);
}

TEST_F(OptPrivateDevmode, ItemDefaultsSkipLockedAndFontItems) {
    DriverContext* ctx = Context(0);
    ASSERT_NE(ctx, nullptr);
    struct Case {
        uint16_t lock;
        uint16_t item;
        int64_t odd;  // a stored value that is no model default
    };
    const Case cases[] = {
        {ITEM_qdmLock000InfoBitTray, ITEM_dmDefaultSource, 259},
        {ITEM_qdmLock000InfoBitMedia, ITEM_qdmMediaType, 77},
        {ITEM_qdmLock000InfoBitNupKind, ITEM_qdmNUPPOSTKind, 9},
        {ITEM_qdmLock000InfoBitDuplex, ITEM_qdmFuncSelectDuplex, 1},
        {ITEM_qdmLock000InfoBitPrintType, ITEM_qdmLockPrnMethod, 6},
        {ITEM_qdmLock000InfoBitResolution, ITEM_qdmLockDstResolutionBoth, 4321},
        {ITEM_qdmLock001InfoBitColor, ITEM_dmColor, 55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        ItemRecord* item = OptFindItem(ctx, c.item);
        ASSERT_NE(item, nullptr);
        const int64_t def = OptUiToStoredValue(ctx, item, MdlGetFeatureDefault(c.item, ctx));
        ASSERT_NE(def, c.odd);
        ASSERT_EQ(MdlGetFeatureDefault(c.lock, ctx), 0u);
        // The lock items take their own defaults (0) in table order, so a
        // lock counts only for the items before it: the resolution lock
        // (10425) is cleared before qdmLockDstResolutionBoth (10434).
        const int64_t expected = c.lock > c.item ? c.odd : def;
        OptSetItemValue(ctx, c.item, c.odd);
        OptSetItemValue(ctx, c.lock, 1);
        OptInitItemsFromModel(ctx);
        EXPECT_EQ(Value(ctx, c.item), expected);
        EXPECT_EQ(Value(ctx, c.lock), 0);
        OptSetItemValue(ctx, c.item, c.odd);
        OptInitItemsFromModel(ctx);
        EXPECT_EQ(Value(ctx, c.item), def) << "an unlocked item keeps a value that is no default";
    }

    // The font-table counts and lists keep their values; qdmPresetNo holds
    // its default less 119.
    OptSetItemValue(ctx, ITEM_qdmFontTableNum, 3);
    OptSetItemValue(ctx, ITEM_qdmOptionFontNum, 2);
    OptInitItemsFromModel(ctx);
    EXPECT_EQ(Value(ctx, ITEM_qdmFontTableNum), 3);
    EXPECT_EQ(Value(ctx, ITEM_qdmOptionFontNum), 2);
    ItemRecord* preset = OptFindItem(ctx, ITEM_qdmPresetNo);
    ASSERT_NE(preset, nullptr);
    const int64_t expected =
        OptUiToStoredValue(ctx, preset, static_cast<int64_t>(MdlGetFeatureDefault(ITEM_qdmPresetNo, ctx)) - 119);
    EXPECT_EQ(static_cast<int8_t>(Value(ctx, ITEM_qdmPresetNo)), static_cast<int8_t>(expected));
}

TEST_F(OptPrivateDevmode, LoadsOnlyAFullyValidStoredDeviceMode) {
    std::vector<uint8_t> own = ModelDevmode();
    ASSERT_EQ(own.size(), kDevmodeBytes);
    DriverContext* ctx = contexts_.back();
    put_u16(own, offsetof(DEVMODEW, dmCopies), 9);
    struct Case {
        const char* what;
        size_t at;  // u32 at 357, else u16
        uint32_t value;
        BOOL loaded;
    };
    const Case cases[] = {
        {"valid", 0, 0, 1},
        {"another version", 357, 321, 0},
        {"another driver version", offsetof(DEVMODEW, dmDriverVersion), 0x0500, 0},
        {"another public size", offsetof(DEVMODEW, dmSize), 212, 0},
        {"no driver version", offsetof(DEVMODEW, dmDriverVersion), 0, 0},
    };
    const uint16_t driverVersion = get_u16(ctx->values, offsetof(DEVMODEW, dmDriverVersion));
    ASSERT_NE(driverVersion, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> dm = own;
        if (c.at == 357)
            put_u32(dm, c.at, c.value);
        else if (c.at != 0)
            put_u16(dm, c.at, static_cast<uint16_t>(c.value));
        ASSERT_NO_FATAL_FAILURE(StoreDevmode(dm));
        OptSetItemValue(ctx, ITEM_dmCopies, 30);
        EXPECT_EQ(OptLoadPrinterDevmodeIfValid(ctx), c.loaded);
        EXPECT_EQ(Value(ctx, ITEM_dmCopies), c.loaded ? 9 : 30);
    }
}

TEST_F(OptPrivateDevmode, FillFromModelRebuildsItemsAndChecksThePublicPart) {
    DriverContext* ctx = Context(0);
    ASSERT_NE(ctx, nullptr);
    const int64_t copies = Value(ctx, ITEM_dmCopies);
    OptSetItemValue(ctx, ITEM_dmCopies, 30);
    OptSetItemValue(ctx, ITEM_dmSize, 0);
    OptSetItemValue(ctx, ITEM_qdmMediaType, 77);
    OptFillPublicDevmode(nullptr, PUBLIC_FILL_FROM_MODEL, ctx);
    EXPECT_EQ(Value(ctx, ITEM_dmCopies), copies);
    EXPECT_EQ(Value(ctx, ITEM_dmSize), 220);
    ItemRecord* media = OptFindItem(ctx, ITEM_qdmMediaType);
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(Value(ctx, ITEM_qdmMediaType), OptUiToStoredValue(ctx, media, MdlGetFeatureDefault(ITEM_qdmMediaType, ctx)));
}

}  // namespace
