// The job's settings at document start and across a reset: the user fields
// kept through the reload, the custom-output-paper fix-ups and their keep
// slots in the preview device mode, the reset merge of two device modes
// (field offsets checked against the item catalogue), and print jobs whose
// header carries escape-set and job-control fields.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core_flavour.h"
#include "gr_job_fixture.h"
#include "gr_private.h"
#include "gr_unit_device.h"
#include "option/opt_private_devmode.h"

namespace {

const WCHAR kRenderer[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\qumagr.dll";

std::string narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

int16_t I16At(const uint8_t* dm, size_t offset) {
    int16_t v = 0;
    std::memcpy(&v, dm + offset, sizeof v);
    return v;
}

// A renderer context of "P1" made in this process.
class GrJobSettingsTest : public GrJobTest {
protected:
    void SetUp() override {
        GrJobTest::SetUp();
        CoreSetFlavour(CoreFlavour::Renderer);
        ctx_ = OptCreateContext(printer_, printer_, nullptr, GR_CONTEXT_MODE);
        ASSERT_NE(ctx_, nullptr);
    }
    void TearDown() override {
        if (ctx_ != nullptr) OptReleaseContext(ctx_, 5);
        CoreSetFlavour(CoreFlavour::None);
        GrJobTest::TearDown();
    }
    void Set(uint16_t id, int64_t v) const { OptSetItemValue(ctx_, id, v); }
    int64_t Get(uint16_t id) const { return OptGetItemValue(ctx_, id, nullptr); }
    void SetText(uint16_t id, const char* text) const {
        char value[65] = {};
        std::memcpy(value, text, std::min(std::strlen(text), sizeof value));
        OptSetItemValue(ctx_, id, OptBytesAsValue(value));
    }
    std::string TextOf(uint16_t id) const { return narrow(Text(ctx_, id)); }
    // A job fitted to the standard paper (A4): custom output paper 1025,
    // fitting offered and switched on, source paper A3 (in the fit list).
    void FittedJob(uint32_t frontFunc) const {
        Set(ITEM_qdmFrontFunc, frontFunc);
        Set(ITEM_qdmExtOutput2A4Fit, 1);
        Set(ITEM_dmPaperSize, 8);
        Set(ITEM_qdmOutPaperSize, 1025);
        Set(ITEM_qdmFuncSelectScale, 0);
        Set(ITEM_qdmScaleType, 0);
        Set(ITEM_qdmFuncSelectNup, 0);
        Set(ITEM_qdmFuncSelectDuplex, 0);
        Set(ITEM_qdmPrnMethod, 0);
    }
    const uint32_t* Slot(int i) const { return ctx_->work->paperKeepSlots[i]; }

    DriverContext* ctx_ = nullptr;
};

}  // namespace

TEST_F(GrJobSettingsTest, CustomOutputPaperFixUps) {
    struct Case {
        const char* what;
        uint32_t frontFunc;
        int64_t fit;        // qdmExtOutput2A4Fit
        int64_t nup, duplex, duplexType, scale, scaleType;
        int64_t outPaper, scaleAfter, scaleTypeAfter;
        uint32_t keptA, keptB;
    };
    const Case cases[] = {
        // A: fitted jobs print on A4 scaled to it (type 2) unless N-up or an unusual duplex.
        {"A fitted", 0x08, 1, 0, 0, 0, 0, 0, 9, 1, 2, 1, 0},
        {"A fitted, N-up", 0x08, 1, 1, 0, 0, 0, 0, 9, 0, 0, 1, 0},
        {"A fitted, duplex type 4", 0x08, 1, 0, 1, 4, 0, 0, 9, 0, 0, 1, 0},
        {"A fitted, duplex type 2", 0x08, 1, 0, 1, 2, 0, 0, 9, 1, 2, 1, 0},
        {"A not fitted", 0x08, 0, 0, 0, 0, 0, 0, 1025, 0, 0, 0, 0},
        // B: not fitted but the source paper is in the fit list: A4, scale type 1.
        {"B", 0x20, 0, 0, 0, 0, 0, 0, 9, 1, 1, 0, 1},
        {"B, scaling of type 3 chosen", 0x20, 0, 0, 0, 0, 1, 3, 9, 1, 3, 0, 1},
        {"B, scaling of type 2 chosen", 0x20, 0, 0, 0, 0, 1, 2, 9, 1, 1, 0, 1},
        {"both bits, fitted: A alone", 0x28, 1, 0, 0, 0, 0, 0, 9, 1, 2, 1, 0},
        {"neither bit", 0x00, 1, 0, 0, 0, 0, 0, 1025, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FittedJob(c.frontFunc);
        Set(ITEM_qdmExtOutput2A4Fit, c.fit);
        Set(ITEM_qdmFuncSelectNup, c.nup);
        Set(ITEM_qdmFuncSelectDuplex, c.duplex);
        Set(ITEM_qdmDuplexType, c.duplexType);
        Set(ITEM_qdmFuncSelectScale, c.scale);
        Set(ITEM_qdmScaleType, c.scaleType);
        // The slot keeps the UI value, the choice the value map gives the stored type.
        const auto keptType = static_cast<uint32_t>(OptGetItemUiValueById(ctx_, ITEM_qdmScaleType, nullptr));
        GrFixJobPaperOptions(ctx_);
        EXPECT_EQ(Get(ITEM_qdmOutPaperSize), c.outPaper);
        EXPECT_EQ(Get(ITEM_qdmFuncSelectScale), c.scaleAfter);
        EXPECT_EQ(Get(ITEM_qdmScaleType), c.scaleTypeAfter);
        EXPECT_EQ(Slot(0)[0], c.keptA);
        EXPECT_EQ(Slot(1)[0], c.keptB);
        if (c.keptA) {
            EXPECT_EQ(Slot(0)[1], 1025u);
        }
        if (c.keptB) {
            EXPECT_EQ(Slot(1)[3], keptType);
        }
    }
    // B of a fitted job clears its slot and changes nothing.
    FittedJob(0x28);
    ctx_->work->paperKeepSlots[1][0] = 1;
    GrFixCustomOutputPaperB(ctx_);
    EXPECT_EQ(Slot(1)[0], 0u);
    EXPECT_EQ(Get(ITEM_qdmOutPaperSize), 1025);
    // A paper that is no custom output paper is left alone, and a slot of
    // an earlier document is not kept.
    FittedJob(0x08);
    GrFixJobPaperOptions(ctx_);
    ASSERT_EQ(Slot(0)[0], 1u);
    Set(ITEM_qdmOutPaperSize, 9);
    GrFixJobPaperOptions(ctx_);
    EXPECT_EQ(Slot(0)[0], 0u);
    EXPECT_EQ(Get(ITEM_qdmOutPaperSize), 9);
}

TEST_F(GrJobSettingsTest, CollationFromTheDeviceMode) {
    const struct {
        uint32_t fields;
        int64_t collate, before, after;
    } cases[] = {{0, 1, 1, 0}, {DM_COLLATE, 1, 0, 1}, {DM_COLLATE, 0, 1, 1}};
    for (const auto& c : cases) {
        Set(ITEM_qdmFrontFunc, 0);
        Set(ITEM_dmFields, c.fields);
        Set(ITEM_dmCollate, c.collate);
        Set(ITEM_qdmFuncSelectSort, c.before);
        GrFixJobPaperOptions(ctx_);
        EXPECT_EQ(Get(ITEM_qdmFuncSelectSort), c.after);
    }
}

TEST_F(GrJobSettingsTest, PreviewDeviceModeCarriesTheUsersPaper) {
    FittedJob(0x08);
    GrFixJobPaperOptions(ctx_);
    ASSERT_EQ(Get(ITEM_qdmOutPaperSize), 9);
    UnitDevice u;
    u.BindOutput();
    u.device()->settings = ctx_;
    ASSERT_TRUE(GrWriteDevmodeBlock(u.device()));
    ASSERT_EQ(UnitDevice::written.size(), 8u + 1236u);
    const auto* dm = reinterpret_cast<const uint8_t*>(UnitDevice::written.data()) + 8;
    EXPECT_EQ(I16At(dm, 400), 1025);  // qdmOutPaperSize as the user chose it
    uint32_t func = 0;
    std::memcpy(&func, dm + 436, 4);
    EXPECT_EQ(func & 1, 0u);  // qdmFuncSelectScale as chosen
    EXPECT_EQ(dm[440], 0);    // qdmScaleType
    // The job itself prints on A4 again, and the slot is spent.
    EXPECT_EQ(Get(ITEM_qdmOutPaperSize), 9);
    EXPECT_EQ(Get(ITEM_qdmScaleType), 2);
    EXPECT_EQ(Slot(0)[0], 0u);
    u.device()->settings = nullptr;
}

TEST_F(GrJobSettingsTest, UserFieldsSurviveTheReload) {
    const std::vector<uint8_t> dm = Devmode({});
    DEVMODEW* copy = reinterpret_cast<DEVMODEW*>(const_cast<uint8_t*>(dm.data()));
    struct Case {
        uint16_t item;
        const char* text;
        bool kept;
    };
    const Case cases[] = {
        {ITEM_qdmUserCode, "4711", true},         {ITEM_qdmOwnerName, "Owner", true},
        {ITEM_qdmUserID, "12345678", true},       // 8 bytes: shorter than 9
        {ITEM_qdmJOBPassword, "123456789", false},  // 9 bytes: the stored value wins
        {ITEM_qdmDocumentName, "Doc", true},      {ITEM_qdmStoredPassword, "sp", true},
        {ITEM_qdmTelNo, "0123", true},
    };
    for (const Case& c : cases) SetText(c.item, c.text);
    Set(ITEM_qdmTelLine, 3);
    Set(ITEM_qdmFunc2SelectPreviewFlag, 0);
    EXPECT_TRUE(GrRefreshJobSettings(ctx_, copy, GR_MERGE_START_DOC, printer_, 0, TRUE));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.kept) {
            EXPECT_EQ(TextOf(c.item), c.text);
        } else {
            EXPECT_NE(TextOf(c.item), c.text);
        }
    }
    EXPECT_EQ(Get(ITEM_qdmTelLine), 3);
    EXPECT_EQ(Get(ITEM_qdmFunc2SelectPreviewFlag), 1);
}

// ---------------------------------------------------------------- reset merge

TEST_F(GrJobSettingsTest, ResetFieldsAreTheCataloguesBytes) {
    // The fields the new device mode keeps, by item, with the whole byte or
    // word where the list names one.
    struct Named {
        uint16_t item;
        uint32_t span;  // 0: the item itself; 1: its byte; 2: its 16-bit word
        bool paper;
    };
    const Named named[] = {
        {ITEM_dmOrientation, 0, false}, {ITEM_dmPaperSize, 0, false}, {ITEM_dmCopies, 0, false},
        {ITEM_qdmScaleH, 0, false}, {ITEM_qdmScaleV, 0, false}, {ITEM_qdmOutPaperSize, 0, true},
        {ITEM_dmDefaultSource, 0, true}, {ITEM_dmMediaType, 0, true}, {ITEM_qdmMediaType, 0, true},
        {ITEM_qdmOutputTrayID, 0, true}, {ITEM_qdmImagePrint, 0, false}, {ITEM_qdmColorProcess, 0, false},
        {ITEM_qdmExtOutputEMFSpool, 0, false}, {ITEM_qdmColorMatching, 0, false},
        {ITEM_qdmColorMatchingMode, 0, false}, {ITEM_qdmICMType, 0, false}, {ITEM_qdmICMIntent, 0, false},
        {ITEM_qdmAdjustMode, 0, false}, {ITEM_qdmAdjustObject, 0, false}, {ITEM_qdmColorMode, 0, false},
        {ITEM_qdmCharBlack, 1, false}, {ITEM_qdmAutoCorrectPhoto, 0, false}, {ITEM_qdmDitherType, 0, false},
        {ITEM_qdmBrightness, 0, false}, {ITEM_qdmContrast, 0, false}, {ITEM_qdmSaturation, 0, false},
        {ITEM_qdmColorBalanceR, 0, false}, {ITEM_qdmColorBalanceG, 0, false}, {ITEM_qdmColorBalanceB, 0, false},
        {ITEM_qdmPlaneUseCMYKCyan, 1, false}, {ITEM_qdmDstResolutionBoth, 0, false},
        {ITEM_qdmQualityFunc168Line, 2, false}, {ITEM_qdmUseUserMacro, 1, false}, {ITEM_qdmPrintMacro, 0, false},
        {ITEM_qdmBalanceMacro, 0, false}, {ITEM_qdmUserPrintMacro, 0, false}, {ITEM_qdmTTFont, 0, false},
        {ITEM_qdmResBorder, 0, false}, {ITEM_qdmSmoothing, 0, false}, {ITEM_qdmExtOutputprinterSide, 0, false},
        {ITEM_qdmCosmeticLine, 0, false}, {ITEM_qdmFuncSelectTonerSave, 0, false}, {ITEM_qdmTonerSave, 0, false},
        {ITEM_qdmTonerSaveDensityType, 0, false}, {ITEM_qdmTonerSaveDensityText, 0, false},
        {ITEM_qdmTonerSaveDensityLine, 0, false}, {ITEM_qdmTonerSaveDensityImage, 0, false},
    };
    ASSERT_EQ(std::size(named), GR_RESET_FIELD_COUNT);
    // Bit masks per device-mode byte: which bits come from the new device mode.
    auto expected_mask = [&](bool withPaper) {
        std::vector<uint8_t> mask(1236, 0);
        for (const Named& n : named) {
            if (n.paper && !withPaper) continue;
            const ItemRecord* item = OptFindItem(ctx_, n.item);
            const uint32_t kind = ItemTypeKind(item->type);
            const auto offset = static_cast<uint32_t>(item->offset);
            if (!ItemKindIsBit(kind)) {
                for (uint32_t i = 0; i < ItemTypeWidth(item->type); ++i) mask[offset + i] = 0xFF;
            } else if (n.span == 0) {
                mask[offset + ItemKindBitByte(kind)] |= static_cast<uint8_t>(1u << ItemKindBitInByte(kind));
            } else {
                for (uint32_t i = 0; i < n.span; ++i) mask[offset + ItemKindBitByte(kind) + i] = 0xFF;
            }
        }
        return mask;
    };
    for (bool withPaper : {false, true}) {
        SCOPED_TRACE(withPaper);
        std::vector<uint8_t> oldDm = Devmode({{ITEM_qdmOutPaperSize, withPaper ? 1024 : 9}});
        std::vector<uint8_t> newDm = oldDm;
        // Every byte after the public header differs, except the private
        // header, the machine id and driver type, and what the merge
        // compares (dmPrintQuality, dmColor, the duplex bit).
        for (size_t i = 76; i < newDm.size(); ++i) {
            if ((i >= 220 && i < 368) || i == 368 || i == 811 || (i >= 90 && i < 94)) continue;
            newDm[i] = static_cast<uint8_t>(~newDm[i]);
        }
        newDm[436] ^= 0x08;
        ASSERT_TRUE(OptIsPrivateDevmodeValid(reinterpret_cast<DEVMODEW*>(newDm.data()), newDm.size(), nullptr));
        const std::vector<uint8_t> fresh = newDm;
        ASSERT_TRUE(GrMergeResetDevmode(reinterpret_cast<DEVMODEW*>(oldDm.data()), reinterpret_cast<DEVMODEW*>(newDm.data())));
        const std::vector<uint8_t> mask = expected_mask(withPaper);
        for (size_t i = 0; i < newDm.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(newDm[i], static_cast<uint8_t>((fresh[i] & mask[i]) | (oldDm[i] & ~mask[i])));
        }
    }
}

TEST_F(GrJobSettingsTest, ResetMergeRefusals) {
    const std::vector<uint8_t> base = Devmode({{ITEM_dmColor, 2}, {ITEM_dmPrintQuality, 600}});
    struct Case {
        const char* what;
        uint16_t offset;  // a 16-bit field of the new device mode changed ...
        uint16_t value;   // ... to this
    };
    const Case cases[] = {
        {"colour to monochrome", 92, 1},
        {"another resolution", 90, 1200},
        {"private part of another size", 70, 1000},
        {"public part of another size", 68, 200},
        {"no valid private part (model tag)", 349, 0x7777},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> oldDm = base;
        std::vector<uint8_t> newDm = base;
        newDm[76] = 2;  // another orientation, which a merge would take
        std::memcpy(newDm.data() + c.offset, &c.value, 2);
        const std::vector<uint8_t> before = newDm;
        EXPECT_FALSE(GrMergeResetDevmode(reinterpret_cast<DEVMODEW*>(oldDm.data()), reinterpret_cast<DEVMODEW*>(newDm.data())));
        EXPECT_EQ(newDm, before);
    }
    // An old device mode larger than the new one: refused, nothing read or
    // written past either (ASan).
    std::vector<uint8_t> big(3000, 0);
    std::memcpy(big.data(), base.data(), base.size());
    const uint16_t extra = 3000 - 220;
    std::memcpy(big.data() + 70, &extra, 2);
    std::vector<uint8_t> small = base;
    EXPECT_FALSE(GrMergeResetDevmode(reinterpret_cast<DEVMODEW*>(big.data()), reinterpret_cast<DEVMODEW*>(small.data())));
    EXPECT_EQ(small, base);
    EXPECT_FALSE(GrMergeResetDevmode(nullptr, reinterpret_cast<DEVMODEW*>(small.data())));
    EXPECT_FALSE(GrMergeResetDevmode(reinterpret_cast<DEVMODEW*>(small.data()), nullptr));
    // Duplex on one side only.
    std::vector<uint8_t> duplex = base;
    duplex[436] |= 0x08;
    EXPECT_FALSE(GrSameColorResolutionDuplex(reinterpret_cast<DEVMODEW*>(duplex.data()),
                                             reinterpret_cast<const DEVMODEW*>(base.data())));
}

// ---------------------------------------------------------------- print jobs

namespace {

// A device of "P1" driven call by call, with a device mode.
class Session {
public:
    Session(HANDLE printer, const DEVMODEW* dm) {
        std::string error;
        EXPECT_TRUE(HarnessLoadRenderer(kRenderer, &r_, &error)) << error;
        if (r_.module != nullptr) {
            EXPECT_TRUE(HarnessEnableDevice(&r_, printer, dm, &d_, &error)) << error;
        }
    }
    ~Session() {
        HarnessDisableDevice(&d_);
        HarnessUnloadRenderer(&r_);
    }
    ULONG Escape(ULONG code, const void* in, ULONG cbIn) {
        return r_.Get<PFN_DrvEscape>(INDEX_DrvEscape)(d_.so, code, cbIn, const_cast<void*>(in), 0, nullptr);
    }
    bool Page() {
        return r_.Get<PFN_DrvStartPage>(INDEX_DrvStartPage)(d_.so) && r_.Get<PFN_DrvSendPage>(INDEX_DrvSendPage)(d_.so);
    }
    BOOL StartDoc() { return r_.Get<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(d_.so, const_cast<LPWSTR>(u"Report"), 7); }
    BOOL EndDoc() { return r_.Get<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(d_.so, 0); }
    RenderDevice* Device() const { return static_cast<RenderDevice*>(d_.pdev); }
    HarnessRenderer r_;
    HarnessDevice d_;
};

}  // namespace

TEST_F(GrJobSettingsTest, EscapeSetAndJobControlFieldsReachTheJobHeader) {
    {
        // An application sets its user code before the document starts.
        Session s(printer_, nullptr);
        EXPECT_EQ(s.Escape(ESC_SET_USER_CODE, "4711", 5), 1u);
        ASSERT_TRUE(s.StartDoc());
        ASSERT_TRUE(s.Page());
        ASSERT_TRUE(s.EndDoc());
    }
    std::vector<StreamBlock> blocks = ParseBlocks(Stream());
    ASSERT_FALSE(blocks.empty());
    EXPECT_NE(blocks[0].payload.find("@PJL SET USERCODE = \"4711\"\r\n"), std::string::npos) << blocks[0].payload;

    // The job-control module's fields replace it.
    InstallModule("modules/jobcontrol/qumajobcontrol.so", "VOVAZ64.DLL");
    WriteHostFile("C/VOVAZ64.ini", "[Field1]\r\nValue=0815\r\n[Field4]\r\nValue=carol\r\n");
    WriteHostFile("C/stream.bin", "");
    {
        Session s(printer_, nullptr);
        EXPECT_EQ(s.Escape(ESC_SET_USER_CODE, "4711", 5), 1u);
        ASSERT_TRUE(s.StartDoc());
        ASSERT_TRUE(s.Page());
        ASSERT_TRUE(s.EndDoc());
    }
    blocks = ParseBlocks(Stream());
    ASSERT_FALSE(blocks.empty());
    const std::string& jobStart = blocks[0].payload;
    EXPECT_NE(jobStart.find("@PJL SET USERCODE = \"0815\"\r\n"), std::string::npos) << jobStart;
    EXPECT_NE(jobStart.find("@PJL SET USERNAME = \"carol\"\r\n"), std::string::npos) << jobStart;
    EXPECT_EQ(GetModuleHandleW(u"VOVAZ64.DLL"), nullptr);
}

TEST_F(GrJobSettingsTest, ResetCarriesUserFieldsAndMergesOnlyLikeDeviceModes) {
    const DWORD on = 1;
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"TakeOver"), REG_BINARY,
                              reinterpret_cast<LPBYTE>(const_cast<DWORD*>(&on)), sizeof on),
              static_cast<DWORD>(ERROR_SUCCESS));
    // Pass-through is a choice only where the job binder is installed.
    const std::vector<uint8_t> passThrough =
        Devmode({{ITEM_qdmJobBinder, 1}, {ITEM_qdmJBInstalled, 1}, {ITEM_dmColor, 1}});
    struct Case {
        const char* what;
        std::vector<uint8_t> next;
        int16_t passThroughAfter;
    };
    const Case cases[] = {
        {"like device modes: the old pass-through mode is carried", Devmode({{ITEM_dmColor, 1}}), 1},
        {"colour to monochrome: nothing merged", Devmode({{ITEM_dmColor, 2}}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteHostFile("C/stream.bin", "");
        Session s(printer_, reinterpret_cast<const DEVMODEW*>(passThrough.data()));
        ASSERT_EQ(s.Device()->takeOver, 1u);
        ASSERT_EQ(s.Device()->passThrough, 1);
        EXPECT_EQ(s.Escape(ESC_SET_OWNER_NAME, "Alice", 6), 1u);
        ASSERT_TRUE(s.StartDoc());
        ASSERT_TRUE(s.Page());
        HarnessDevice fresh;
        std::string error;
        ASSERT_TRUE(HarnessEnableDevice(&s.r_, printer_, reinterpret_cast<const DEVMODEW*>(c.next.data()), &fresh, &error))
            << error;
        const std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(static_cast<RenderDevice*>(fresh.pdev)->devmodeCopy),
                                          reinterpret_cast<uint8_t*>(static_cast<RenderDevice*>(fresh.pdev)->devmodeCopy) + 1236);
        ASSERT_EQ(static_cast<RenderDevice*>(fresh.pdev)->passThrough, 0);
        ASSERT_TRUE(s.r_.Get<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV)(s.d_.pdev, fresh.pdev));
        auto* n = static_cast<RenderDevice*>(fresh.pdev);
        EXPECT_EQ(n->passThrough, c.passThroughAfter);
        const std::vector<uint8_t> after(reinterpret_cast<uint8_t*>(n->devmodeCopy),
                                         reinterpret_cast<uint8_t*>(n->devmodeCopy) + 1236);
        if (c.passThroughAfter == 0) {
            EXPECT_EQ(after, before);
        } else {
            EXPECT_EQ(after[224], 1);  // qdmJobBinder came from the old device mode
        }
        // The escape-set owner name reached the new settings.
        EXPECT_EQ(narrow(Text(n->settings, ITEM_qdmOwnerName)), "Alice");
        HarnessDisableDevice(&s.d_);
        s.d_ = fresh;
        ASSERT_TRUE(s.StartDoc());
        ASSERT_TRUE(s.Page());
        ASSERT_TRUE(s.EndDoc());
    }
}

TEST_F(GrJobSettingsTest, PrintedFittedJobKeepsTheUsersPaperInThePreview) {
    // Fitting and preview printing offered (qdmFrontFunc 0x108 from the
    // settings INI); the job asks for output paper 1024 (as the source
    // paper, the custom code of the sample model's choices) from A3.
    ASSERT_TRUE(WritePrivateProfileStringW(u"P1", u"FrontFunc", u"264", kSampleSettingsIni));
    const std::vector<uint8_t> dm = Devmode({{ITEM_qdmOutPaperSize, 1024}, {ITEM_qdmExtOutput2A4Fit, 1},
                                             {ITEM_dmPaperSize, 8}, {ITEM_qdmPreviewPrint, 1}, {ITEM_qdmGAInstalled, 1}});
    Session s(printer_, reinterpret_cast<const DEVMODEW*>(dm.data()));
    ASSERT_TRUE(s.StartDoc());
    RenderDevice* d = s.Device();
    ASSERT_EQ(d->previewPrint, 1u);
    EXPECT_EQ(OptGetItemValue(d->settings, ITEM_qdmOutPaperSize, nullptr), 9);
    EXPECT_EQ(OptGetItemValue(d->settings, ITEM_qdmScaleType, nullptr), 2);
    ASSERT_TRUE(s.Page());
    ASSERT_TRUE(s.EndDoc());
    const std::vector<StreamBlock> blocks = ParseBlocks(Stream());
    const auto preview = std::find_if(blocks.begin(), blocks.end(), [](const StreamBlock& b) { return b.code == 247; });
    ASSERT_NE(preview, blocks.end());
    ASSERT_EQ(preview->payload.size(), 1236u);
    EXPECT_EQ(I16At(reinterpret_cast<const uint8_t*>(preview->payload.data()), 400), 1024);
    // The job goes on with A4.
    EXPECT_EQ(OptGetItemValue(d->settings, ITEM_qdmOutPaperSize, nullptr), 9);
}

namespace {

// The job headers of a stream: each begins at a job start block holding
// the universal exit and takes that block and the job start blocks after
// it (the JOBNAME line); one map per header of each "@PJL SET NAME = ..."
// line by NAME, the whole line (CR LF cut) as value.
std::vector<std::map<std::string, std::string>> HeaderLines(const std::vector<StreamBlock>& blocks) {
    std::vector<std::map<std::string, std::string>> headers;
    for (const StreamBlock& b : blocks) {
        if (b.code != 243) continue;
        if (b.payload.find("\x1b%-12345X") != std::string::npos) headers.emplace_back();
        if (headers.empty()) continue;
        std::istringstream in(b.payload);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const size_t at = line.find("@PJL SET ");
            if (at == std::string::npos) continue;
            line = line.substr(at);
            const size_t eq = line.find(" = ");
            if (eq != std::string::npos) headers.back()[line.substr(9, eq - 9)] = line;
        }
    }
    return headers;
}

struct MixedDocument {
    std::vector<uint8_t> landscape;
    std::vector<uint8_t> letter;
};

const DEVMODEW* mixed_page_devmode(unsigned page, void* context) {
    const auto* doc = static_cast<const MixedDocument*>(context);
    if (page == 2) return reinterpret_cast<const DEVMODEW*>(doc->landscape.data());
    if (page == 3) return reinterpret_cast<const DEVMODEW*>(doc->letter.data());
    return nullptr;
}

}  // namespace

TEST_F(GrJobSettingsTest, EveryHeaderOfAResetDocumentCarriesTheDocumentLinesOfTheFirst) {
    // The job-control module answers every field the job reads; the job is a
    // locked one of three copies on A4, reset to landscape before page 2 (the
    // job's own device mode turned, as a word processor resets its context)
    // and to Letter before page 3 (a device mode of the application's own,
    // which names no job type).
    InstallModule("modules/jobcontrol/qumajobcontrol.so", "VOVAZ64.DLL");
    WriteHostFile("C/VOVAZ64.ini",
                  "[Field1]\r\nValue=0815\r\n[Field2]\r\nValue=Owner7\r\n[Field3]\r\nValue=4321\r\n"
                  "[Field4]\r\nValue=carol\r\n[Field5]\r\nValue=Quarterly\r\n[Field8]\r\nValue=2468\r\n"
                  "[Field9]\r\nValue=dave\r\n[Field10]\r\nValue=pw\r\n[Log]\r\nPath=C:\\jobctl.log\r\n");
    const std::vector<uint8_t> base = Devmode({{ITEM_qdmPrnMethod, 1}});
    MixedDocument doc{Devmode({{ITEM_qdmPrnMethod, 1}, {ITEM_dmOrientation, 2}}),
                      Devmode({{ITEM_dmPaperSize, 1}})};
    HarnessJob job;
    job.printerName = u"P1";
    job.documentName = u"Report";
    job.pages = 3;
    job.devmode = reinterpret_cast<const DEVMODEW*>(base.data());
    job.pageDevmode = mixed_page_devmode;
    job.drawContext = &doc;
    job.copies = 3;
    std::string error;
    HarnessJobResult result;
    ASSERT_TRUE(HarnessPrintJob(job, &error, &result)) << error;
    ASSERT_EQ(result.resets, 2u);
    // The module was asked for the document once, at its start.
    const std::vector<std::string> log = Lines("C/jobctl.log");
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("open ", 0) == 0; }), 1);

    const std::vector<std::map<std::string, std::string>> headers = HeaderLines(ParseBlocks(Stream()));
    ASSERT_EQ(headers.size(), 3u);
    // The document's lines, from the module's answers: the authentication
    // password through the encoder in plain mode (each byte as two hex
    // digits: "pw" is 70 77) and its second pass ("E1:" before the text).
    const std::map<std::string, std::string> document = {
        {"JOBNAME", "@PJL SET JOBNAME = \"Report\""},
        {"JOBTYPE", "@PJL SET JOBTYPE = SECURE"},
        {"USERNAME", "@PJL SET USERNAME = \"carol\""},
        {"JOBPASSWORD", "@PJL SET JOBPASSWORD = \"4321\""},
        {"USERCODE", "@PJL SET USERCODE = \"0815\""},
        {"OWNERNAME", "@PJL SET OWNERNAME = \"Owner7\""},
        {"DOCUMENTNAME", "@PJL SET DOCUMENTNAME = \"Quarterly\""},
        {"STOREDPASSWORD", "@PJL SET STOREDPASSWORD = \"2468\""},
        {"AUTHENTICATIONUSER", "@PJL SET AUTHENTICATIONUSER = \"dave\""},
        {"AUTHENTICATIONPASSWORD", "@PJL SET AUTHENTICATIONPASSWORD = \"E1:7077\""},
        {"COPIES", "@PJL SET COPIES = 3"},
    };
    // The page's own lines follow each page.
    const char* const orientation[] = {"PORTRAIT", "LANDSCAPE", "PORTRAIT"};
    const char* const paper[] = {"A4", "A4", "LETTER"};
    for (size_t h = 0; h < headers.size(); ++h) {
        SCOPED_TRACE(h + 1);
        auto line_of = [&](const std::string& name) {
            const auto it = headers[h].find(name);
            return it != headers[h].end() ? it->second : "(no " + name + " line)";
        };
        for (const auto& [name, line] : document) EXPECT_EQ(line_of(name), line);
        EXPECT_EQ(line_of("ORIENTATION"), std::string("@PJL SET ORIENTATION = ") + orientation[h]);
        EXPECT_EQ(line_of("PAPER"), std::string("@PJL SET PAPER = ") + paper[h]);
    }
}
