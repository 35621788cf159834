// The interface library's merge and its device-mode steps: the merge-flag
// gating, the job fields of a prompted merge, the foreign common block
// (import of each field, the requests, export and the round trip), the
// model defaults and environment items of this library, and the tray of a
// custom paper.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "model/mdl_query.h"
#include "option/opt_private_devmode.h"
#include "plat_test.h"
#include "print_harness.h"
#include "ui_fixture.h"

namespace {

constexpr size_t kCommonAt = 285;
constexpr size_t kCapsAt = 317;

using Bytes = std::vector<uint8_t>;

class PrnMerge : public UiPrinterTest {
protected:
    static Bytes DevmodeOf(const DriverContext* ctx) { return Bytes(ctx->values, ctx->values + DEVMODE_FULL_SIZE); }
    static DEVMODEW* Dm(Bytes& b) { return reinterpret_cast<DEVMODEW*>(b.data()); }
    // A marked common block: request, then (offset, byte) pairs.
    static void Mark(Bytes& dm, uint8_t request, std::initializer_list<std::pair<size_t, uint8_t>> fields) {
        ASSERT_GE(dm.size(), kCommonAt + 32);
        std::fill(dm.begin() + kCommonAt, dm.begin() + kCommonAt + 32, uint8_t{0});
        dm[kCommonAt] = request;
        dm[kCommonAt + 1] = 1;
        for (const auto& f : fields) dm[kCommonAt + f.first] = f.second;
    }
};

TEST_F(PrnMerge, FlagsWithoutAnEnableBitChangeNothing) {
    DriverContext* ctx = Started(0);
    ASSERT_NE(ctx, nullptr);
    Bytes in = DevmodeOf(ctx);
    Dm(in)->dmCopies = 7;
    Mark(in, 2, {});
    const Bytes before(ctx->values, ctx->values + VALUE_BLOCK_SIZE);
    for (uint32_t flags : {0x400000u, 0x4u, 0x40000000u}) {
        SCOPED_TRACE(flags);
        EXPECT_EQ(PrnMergeIncomingDevmode(ctx, Dm(in), flags), TRUE);
        EXPECT_EQ(Bytes(ctx->values, ctx->values + VALUE_BLOCK_SIZE), before);
    }
    // Bit 25 alone enables the merge: the block's request 2 makes the
    // incoming device mode the model's defaults.
    EXPECT_EQ(PrnMergeIncomingDevmode(ctx, Dm(in), 0x2000000), TRUE);
    EXPECT_EQ(ctx->work->mergeFlags, 0x42000000u);
    EXPECT_EQ(Value(ctx, ITEM_dmCopies), 1);
}

TEST_F(PrnMerge, OnlyAPromptedMergeReadsTheJobFields) {
    InstallJobControl();
    Configure("[Field1]\r\nValue=42\r\n");
    DriverContext* ctx = Started(0);
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(PrnMergeIncomingDevmode(ctx, nullptr, 0x8), TRUE);
    EXPECT_TRUE(JobLog().empty());
    ASSERT_EQ(PrnMergeIncomingDevmode(ctx, nullptr, 0x8 | 0x4), TRUE);
    const std::vector<std::string> log = JobLog();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[1], "open P1");
    EXPECT_EQ(Narrow(Text(ctx, ITEM_qdmUserCode)), "42");
}

TEST_F(PrnMerge, AMarkedBlockIsImportedAlsoWithoutAnIncomingDevmode) {
    DriverContext* ctx = Started(0);
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(Value(ctx, ITEM_qdmFuncSelectPunch), 0);
    ctx->values[kCommonAt + 1] = 1;
    ctx->values[kCommonAt + 4] = 2;  // punch on, type 1
    ASSERT_EQ(PrnMergeIncomingDevmode(ctx, nullptr, 0x8), TRUE);
    EXPECT_EQ(ctx->work->mergeFlags & 0x40000000u, 0x40000000u);
    EXPECT_EQ(Value(ctx, ITEM_qdmFuncSelectPunch), 1);
    EXPECT_EQ(Value(ctx, ITEM_qdmPunchType), 1);

    // Without the marker the block is ignored, whatever its request.
    DriverContext* other = Context(0);
    ASSERT_NE(other, nullptr);
    Bytes in = DevmodeOf(other);
    Dm(in)->dmCopies = 3;
    Mark(in, 2, {});
    in[kCommonAt + 1] = 0;
    ASSERT_EQ(PrnMergeIncomingDevmode(other, Dm(in), 0x8), TRUE);
    EXPECT_EQ(other->work->mergeFlags & 0x40000000u, 0u);
    EXPECT_EQ(Value(other, ITEM_dmCopies), 3);
}

TEST_F(PrnMerge, RequestTwoResetsToTheModelDefaults) {
    DriverContext* ctx = Started(0);
    ASSERT_NE(ctx, nullptr);
    OptSetItemValue(ctx, ITEM_dmCopies, 9);
    Bytes in = DevmodeOf(ctx);
    Mark(in, 2, {{2, 3}});  // the fields are not read for a request
    ASSERT_EQ(PrnMergeIncomingDevmode(ctx, Dm(in), 0x8), TRUE);
    EXPECT_EQ(Value(ctx, ITEM_dmCopies), 1);
    EXPECT_EQ(Value(ctx, ITEM_qdmFuncSelectDuplex), 0);
    EXPECT_EQ(ctx->values[kCommonAt + 1], 0);  // the model's block is not marked
    // Requests 3 and 4 need the printer's answers, which cannot be had here.
    Mark(in, 3, {});
    DriverContext* probe = Context(0);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(PrnImportCommonBlock(probe, Dm(in)), FALSE);
    Mark(in, 4, {});
    EXPECT_EQ(PrnImportCommonBlock(probe, Dm(in)), FALSE);
}

// One field code and the items it sets (id, value as the typed read gives it).
struct FieldCase {
    size_t at;
    uint8_t code;
    std::vector<std::pair<uint16_t, int64_t>> expect;
};

TEST_F(PrnMerge, EachCommonFieldImportsAsItsTableSays) {
    const FieldCase cases[] = {
        {2, 1, {{ITEM_qdmFuncSelectDuplex, 0}}},
        {2, 3, {{ITEM_qdmFuncSelectDuplex, 1}, {ITEM_qdmDuplexType, 2}}},
        {2, 9, {{ITEM_qdmFuncSelectDuplex, 1}, {ITEM_qdmDuplexType, 0xFF}}},
        {3, 1, {{ITEM_qdmFuncSelectSort, 0}, {ITEM_dmCollate, 0}}},
        {3, 4, {{ITEM_qdmFuncSelectSort, 1}, {ITEM_qdmSortType, 6}, {ITEM_dmCollate, 1}}},
        {3, 7, {{ITEM_qdmFuncSelectSort, 1}, {ITEM_qdmSortType, 0xFF}, {ITEM_dmCollate, 1}}},
        {4, 4, {{ITEM_qdmFuncSelectPunch, 1}, {ITEM_qdmPunchType, 3}}},
        {5, 2, {{ITEM_qdmFuncSelectStaple, 1}, {ITEM_qdmStapleType, 34}}},
        {5, 10, {{ITEM_qdmFuncSelectStaple, 1}, {ITEM_qdmStapleType, 66}}},
        {5, 13, {{ITEM_qdmFuncSelectStaple, 1}, {ITEM_qdmStapleType, 0xFFFF}}},
        {6, 3, {{ITEM_qdmOutputTrayID, 13}}},
        {6, 9, {{ITEM_qdmOutputTrayID, 19}}},
        {6, 14, {{ITEM_qdmOutputTrayID, 0}}},  // no finisher installed
        {6, 16, {{ITEM_qdmOutputTrayID, 14}}},
        {6, 17, {{ITEM_qdmOutputTrayID, 1}}},
        {6, 18, {{ITEM_qdmOutputTrayID, 0xFFFF}}},
        {7, 2, {{ITEM_qdmDstResolutionW, 600}}},
        {7, 4, {{ITEM_qdmDstResolutionW, -1}}},
        {8, 2, {{ITEM_qdmExtPrintArea, 1}}},
        {8, 3, {{ITEM_qdmExtPrintArea, 0xFF}}},
        {12, 1, {{ITEM_qdmFuncSelectNup, 0}}},
        {12, 2, {{ITEM_qdmFuncSelectNup, 1}, {ITEM_qdmNUPPOSTKind, 1}, {ITEM_qdmNUPType, 1}}},
        {12, 3, {{ITEM_qdmFuncSelectNup, 1}, {ITEM_qdmNUPPOSTKind, 1}, {ITEM_qdmNUPType, 2}}},
        {12, 6, {{ITEM_qdmFuncSelectNup, 1}, {ITEM_qdmNUPPOSTKind, 2}, {ITEM_qdmNUPType, 37}}},
        {12, 8, {{ITEM_qdmFuncSelectNup, 1}, {ITEM_qdmNUPPOSTKind, 0xFF}, {ITEM_qdmNUPType, 0xFFFF}}},
        {13, 4, {{ITEM_qdmOutPaperSize, 70}}},
        {13, 16, {{ITEM_qdmOutPaperSize, -1}}},
        {13, 18, {{ITEM_qdmOutPaperSize, 269}}},
    };
    DriverContext* ctx = Started(0);
    ASSERT_NE(ctx, nullptr);
    const Bytes base = DevmodeOf(ctx);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Bytes dm = base;
        Mark(dm, 0, {{cases[i].at, cases[i].code}});
        std::memcpy(ctx->values, base.data(), DEVMODE_FULL_SIZE);
        ctx->work->mergeFlags = 0;
        ASSERT_EQ(PrnImportCommonBlock(ctx, Dm(dm)), TRUE);
        EXPECT_EQ(ctx->work->mergeFlags, 0x40000000u);
        EXPECT_EQ(Bytes(ctx->values, ctx->values + DEVMODE_FULL_SIZE), base);  // the context's own is put back
        std::memcpy(ctx->values, dm.data(), DEVMODE_FULL_SIZE);
        for (const auto& e : cases[i].expect) EXPECT_EQ(Value(ctx, e.first), e.second) << "item " << e.first;
        EXPECT_EQ(Value(ctx, ITEM_qdmJobBinder), 0);
    }
}

TEST_F(PrnMerge, ScaleNupOrientationAndFinisherBins) {
    DriverContext* ctx = Started(0);
    ASSERT_NE(ctx, nullptr);
    const Bytes base = DevmodeOf(ctx);
    auto import = [&](Bytes dm) {
        EXPECT_EQ(PrnImportCommonBlock(ctx, Dm(dm)), TRUE);
        std::memcpy(ctx->values, dm.data(), DEVMODE_FULL_SIZE);
    };
    // Scale: 0x4005 is 88 %, any other value the percentage, 0 unchanged.
    const struct {
        uint16_t code;
        int64_t percent;
    } scales[] = {{0x4005, 88}, {0x4001, 67}, {150, 150}};
    for (const auto& s : scales) {
        SCOPED_TRACE(s.code);
        std::memcpy(ctx->values, base.data(), DEVMODE_FULL_SIZE);
        Bytes dm = base;
        Mark(dm, 0, {{10, static_cast<uint8_t>(s.code)}, {11, static_cast<uint8_t>(s.code >> 8)}});
        import(dm);
        EXPECT_EQ(Value(ctx, ITEM_qdmFuncSelectScale), 1);
        EXPECT_EQ(Value(ctx, ITEM_qdmScaleType), 1);
        EXPECT_EQ(Value(ctx, ITEM_qdmScaleH), s.percent);
    }
    std::memcpy(ctx->values, base.data(), DEVMODE_FULL_SIZE);
    const int64_t scaleBefore = Value(ctx, ITEM_qdmScaleH);
    Bytes dm = base;
    Mark(dm, 0, {});
    import(dm);
    EXPECT_EQ(Value(ctx, ITEM_qdmScaleH), scaleBefore);
    EXPECT_EQ(Value(ctx, ITEM_qdmFuncSelectScale), 0);

    // N-up code 2 in landscape gives layout 3.
    std::memcpy(ctx->values, base.data(), DEVMODE_FULL_SIZE);
    dm = base;
    Dm(dm)->dmOrientation = DMORIENT_LANDSCAPE;
    Mark(dm, 0, {{12, 2}});
    import(dm);
    EXPECT_EQ(Value(ctx, ITEM_qdmNUPType), 3);

    // With a finisher installed, codes 14 and 15 are its bin codes B and A.
    for (const auto& bin : {std::pair<uint8_t, int64_t>{14, 34}, {15, 33}}) {
        SCOPED_TRACE(bin.first);
        std::memcpy(ctx->values, base.data(), DEVMODE_FULL_SIZE);
        OptSetItemValue(ctx, 10059, 1);
        dm = base;
        Mark(dm, 0, {{6, bin.first}});
        import(dm);
        EXPECT_EQ(Value(ctx, ITEM_qdmOutputTrayID), bin.second);
        OptSetItemValue(ctx, 10059, 0);
    }
}

TEST_F(PrnMerge, TheCapabilityBlockOfTheSamplePrinter) {
    DriverContext* ctx = Started(0);
    ASSERT_NE(ctx, nullptr);
    std::memset(ctx->values + kCommonAt, 0x5A, 32);
    ASSERT_EQ(PrnExportCommonBlock(ctx), TRUE);
    // Derived from the sample model: output papers A4, A5, A6, B5, Letter,
    // Legal and Half Letter of the output-paper list; trays "standard"
    // (code 1, no bit) and "face up" (4) with the finisher trays excluded;
    // 600 and 1200 dpi, the model's resolution list; no sort, punch or
    // staple value allowed; no duplex unit.
    const uint8_t expected[32] = {0, 0, 0, 3, 0, 0, 0, 0x0A, 0, 0, 0x06, 1, 0x3F, 0xAE, 0x05, 0, 0, 1};
    EXPECT_EQ(Bytes(ctx->values + kCapsAt, ctx->values + kCapsAt + 32), Bytes(expected, expected + 32));
    EXPECT_EQ(Bytes(ctx->values + kCommonAt, ctx->values + kCommonAt + 32), Bytes(32, 0));
    // A duplex unit and a hard disk (which allows sorting) show.
    OptSetItemValue(ctx, ITEM_qdmSourceOptionTypeDuplex, 1);
    OptSetItemValue(ctx, ITEM_qdmOutputOptionTypeHDD, 1);
    ASSERT_EQ(PrnExportCommonBlock(ctx), TRUE);
    EXPECT_EQ(ctx->values[kCapsAt + 1], 7);
    EXPECT_EQ(ctx->values[kCapsAt + 2], 0x01);

    // Export, then import of the same device mode changes nothing.
    Bytes dm = DevmodeOf(ctx);
    const Bytes exported = dm;
    ctx->work->mergeFlags = 0;
    EXPECT_EQ(PrnImportCommonBlock(ctx, Dm(dm)), TRUE);
    EXPECT_EQ(dm, exported);
    EXPECT_EQ(ctx->work->mergeFlags, 0u);
    EXPECT_EQ(PrnMergeIncomingDevmode(ctx, Dm(dm), 0x8), TRUE);
    EXPECT_EQ(ctx->work->mergeFlags & 0x40000000u, 0u);
}

TEST_F(PrnMerge, AnExportWithoutMemoryWritesNothing) {
    DriverContext* ctx = Started(0);
    ASSERT_NE(ctx, nullptr);
    OptSetItemValue(ctx, ITEM_qdmOutputOptionTypeHDD, 1);  // sorting has an allowed value
    std::memset(ctx->values + kCommonAt, 0x5A, 64);
    const Bytes before(ctx->values + kCommonAt, ctx->values + kCommonAt + 64);
    PlatInjectFault(PLAT_FAULT_ALLOC, 1, ERROR_NOT_ENOUGH_MEMORY, TRUE);
    const BOOL ok = PrnExportCommonBlock(ctx);
    PlatClearFaults();
    EXPECT_EQ(ok, FALSE);
    EXPECT_EQ(Bytes(ctx->values + kCommonAt, ctx->values + kCommonAt + 64), before);
}

TEST_F(PrnMerge, OnlyImportItemsHaveAChangeBit) {
    DriverContext* ctx = Started(0);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(PrnSetImportItem(ctx, ITEM_qdmJobBinder, 0), 1u);
    EXPECT_EQ(PrnSetImportItem(ctx, ITEM_qdmExtPrintArea, 1), 1u << 18);
    const int64_t copies = Value(ctx, ITEM_dmCopies);
    EXPECT_EQ(PrnSetImportItem(ctx, ITEM_dmCopies, copies + 1), 0u);
    EXPECT_EQ(Value(ctx, ITEM_dmCopies), copies);
}

TEST_F(PrnMerge, ModelDefaultsOfThisLibrary) {
    DriverContext* ctx = Started(0);
    ASSERT_NE(ctx, nullptr);
    // Locked items take their defaults too; the font-table items stay.
    OptSetItemValue(ctx, ITEM_qdmLock000InfoBitDefault + 1, 1);  // tray lock
    OptSetItemValue(ctx, ITEM_dmDefaultSource, 261);
    OptSetItemValue(ctx, ITEM_qdmFontTableNum, 5);
    const int64_t defaultSource = MdlGetFeatureDefault(ITEM_dmDefaultSource, ctx);
    PrnInitModelDefaults(ctx);
    EXPECT_EQ(Value(ctx, ITEM_qdmFontTableNum), 5);
    EXPECT_EQ(Value(ctx, ITEM_dmDefaultSource), OptUiToStoredValue(ctx, OptFindItem(ctx, ITEM_dmDefaultSource),
                                                                   defaultSource));
    // The languages are those of the driver's help file ("us" without one).
    EXPECT_EQ(Value(ctx, ITEM_qdmLanguageID), 1);
    EXPECT_EQ(Value(ctx, ITEM_qdmDspLanguageID), 1);

    // The environment items tell the installed companion utilities.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\VORNE\\Dalvorniket\\Preview", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD version = 3;
    RegSetValueExW(key, u"VERSION", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&version), sizeof version);
    RegCloseKey(key);
    OptSetItemValue(ctx, ITEM_qdmBatchInst, 0);
    PrnInitEnvironmentFlags(ctx);
    EXPECT_EQ(Value(ctx, ITEM_qdmCallSrc), 1);
    EXPECT_EQ(Value(ctx, ITEM_qdmBatchInst), 1);
    EXPECT_EQ(Value(ctx, ITEM_qdmGAInstalled), 1);
    EXPECT_EQ(Value(ctx, ITEM_qdmJBInstalled), 0);
}

TEST_F(PrnMerge, TheTrayOfACustomPaper) {
    DriverContext* ctx = Started(0);
    ASSERT_NE(ctx, nullptr);
    OptSetItemValue(ctx, ITEM_dmDefaultSource, 258);
    OptSetItemValue(ctx, ITEM_qdmPaperFreeSizeTray, 261);
    EXPECT_EQ(PrnApplyFreeSizeForPaper(ctx, DMPAPER_A4, 1), 0);
    EXPECT_EQ(PrnApplyFreeSizeForPaper(ctx, DMPAPER_A4, 0), 0);
    EXPECT_EQ(Value(ctx, ITEM_dmDefaultSource), 258);
    EXPECT_EQ(PrnApplyFreeSizeForPaper(ctx, 256, 0), 261);
    EXPECT_EQ(PrnApplyFreeSizeForPaper(ctx, 256, 2), 0);
    EXPECT_EQ(Value(ctx, ITEM_dmDefaultSource), 258);
    EXPECT_EQ(PrnApplyFreeSizeForPaper(ctx, 256, 1), 1);
    EXPECT_EQ(Value(ctx, ITEM_dmDefaultSource), 261);
    // A tray the source list does not hold (a user size made for another
    // model of the family) leaves the source as it was.
    OptSetItemValue(ctx, ITEM_qdmPaperFreeSizeTray, 299);
    EXPECT_EQ(PrnApplyFreeSizeForPaper(ctx, 256, 0), 299);
    EXPECT_EQ(PrnApplyFreeSizeForPaper(ctx, 256, 1), 1);
    EXPECT_EQ(Value(ctx, ITEM_dmDefaultSource), 261);
}

}  // namespace

namespace {

TEST_F(PrnMerge, UnlistedCodesAreCopedWithAfterTheImport) {
    // Every field with a code outside its table: the merge's rules put the
    // items the model has features for back to choices, and a job printed
    // with that device mode still prints.
    DriverContext* ctx = Started(0);
    ASSERT_NE(ctx, nullptr);
    Bytes in = DevmodeOf(ctx);
    Mark(in, 0, {{2, 9}, {3, 7}, {4, 9}, {5, 13}, {6, 18}, {7, 4}, {8, 3}, {12, 8}, {13, 16}});
    Bytes out(DEVMODE_FULL_SIZE, 0);
    ASSERT_EQ(DocumentPropertiesW(nullptr, printer_, const_cast<LPWSTR>(u"P1"), Dm(out), Dm(in),
                                  DM_IN_BUFFER | DM_OUT_BUFFER),
              IDOK);
    std::memcpy(ctx->values, out.data(), DEVMODE_FULL_SIZE);
    EXPECT_EQ(Value(ctx, ITEM_qdmOutputTrayID), 1);   // back to the model's tray choice
    EXPECT_EQ(Value(ctx, ITEM_qdmDstResolutionW), 600);
    EXPECT_EQ(Value(ctx, ITEM_qdmStapleType), 0);
    EXPECT_EQ(Value(ctx, ITEM_qdmOutPaperSize), 1024);  // back to printing on the paper size itself
    HarnessJob job;
    job.printerName = u"P1";
    job.devmode = Dm(out);
    std::string error;
    EXPECT_TRUE(HarnessPrintJob(job, &error)) << error;
}

}  // namespace
