// The full device-mode merge on the sample printer: the enable bits and the
// refused incoming device modes, the fate of an incoming private part, the
// bytes that never come from another device mode, the flag-driven steps,
// allocation failures, and the restore-file import's merge.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <set>
#include <vector>

#include "model/mdl_query.h"
#include "option/opt_checks.h"
#include "option/opt_devmode.h"
#include "option/opt_private_devmode.h"
#include "option/opt_public_devmode.h"
#include "plat_test.h"
#include "sample_printer_fixture.h"
#include "settings/stg_restore.h"
#include "windows.h"

namespace {

constexpr size_t kDevmodeBytes = DEVMODE_FULL_SIZE;
// A byte of the private part that no item owns: it shows whose private part
// the current device mode holds.
constexpr size_t kMarkAt = DEVMODE_RESERVED_AT + 5;

void put_u32(uint8_t* dm, size_t at, uint32_t v) { std::memcpy(dm + at, &v, sizeof v); }
void put_u32(std::vector<uint8_t>& dm, size_t at, uint32_t v) { put_u32(dm.data(), at, v); }
void put_u16(std::vector<uint8_t>& dm, size_t at, uint16_t v) { std::memcpy(dm.data() + at, &v, sizeof v); }
uint32_t get_u32(const uint8_t* p, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}

class OptFullMerge : public SamplePrinterTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SamplePrinterTest::SetUp());
        ctx_ = Context(0);
        ASSERT_NE(ctx_, nullptr);
        ASSERT_EQ(OptIsPrivateDevmodeValid(reinterpret_cast<const DEVMODEW*>(ctx_->values), kDevmodeBytes, ctx_), 1);
    }
    // A copy of the current device mode, marked as coming from outside.
    std::vector<uint8_t> Incoming() const {
        std::vector<uint8_t> dm(ctx_->values, ctx_->values + kDevmodeBytes);
        dm[kMarkAt] = 0x5A;
        return dm;
    }
    std::vector<uint8_t> Block() const { return std::vector<uint8_t>(ctx_->values, ctx_->values + VALUE_BLOCK_SIZE); }
    BOOL Merge(const std::vector<uint8_t>& dm, uint32_t flags) {
        return OptMergeIncomingDevmode(ctx_, reinterpret_cast<const DEVMODEW*>(dm.data()), dm.size(), flags);
    }

    DriverContext* ctx_ = nullptr;
};

TEST_F(OptFullMerge, WithoutAnEnableBitNothingChanges) {
    const std::vector<uint8_t> in = Incoming();
    ctx_->work->mergeFlags = 0x77;
    const std::vector<uint8_t> before = Block();
    for (uint32_t flags : {0u, 0x4u, 0x40000004u, 0x1D220004u}) {
        SCOPED_TRACE(flags);
        EXPECT_EQ(Merge(in, flags), 1);
        EXPECT_EQ(OptMergeIncomingDevmode(ctx_, nullptr, 0, flags), 1);
        EXPECT_EQ(Block(), before);
        EXPECT_EQ(ctx_->work->mergeFlags, 0x77u);
    }
}

TEST_F(OptFullMerge, RefusedIncomingDevmodeChangesNothing) {
    ctx_->work->mergeFlags = 0x77;
    const std::vector<uint8_t> before = Block();
    struct Case {
        const char* what;
        uint16_t dmSize;
        uint16_t dmDriverExtra;
        uint16_t specVersion;
        size_t cb;
    };
    const Case cases[] = {
        {"buffer shorter than dmDriverExtra", 220, 1016, 0x401, 71},
        {"dmSize below 72", 60, 0, 0x401, kDevmodeBytes},
        {"private part past the buffer", 220, 1016, 0x401, kDevmodeBytes - 1},
        {"public part past the buffer", 220, 0, 0x401, 219},
        {"no version can be told", 100, 0, 0, kDevmodeBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> in = Incoming();
        put_u16(in, offsetof(DEVMODEW, dmSize), c.dmSize);
        put_u16(in, offsetof(DEVMODEW, dmDriverExtra), c.dmDriverExtra);
        put_u16(in, offsetof(DEVMODEW, dmSpecVersion), c.specVersion);
        SetLastError(0);
        EXPECT_EQ(OptMergeIncomingDevmode(ctx_, reinterpret_cast<const DEVMODEW*>(in.data()), c.cb, 0x8), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        EXPECT_EQ(Block(), before);
        EXPECT_EQ(ctx_->work->mergeFlags, 0x77u);
    }
    EXPECT_EQ(OptMergeIncomingDevmode(nullptr, nullptr, 0, 0x8), 0);
}

TEST_F(OptFullMerge, IncomingPrivatePartByItsOrigin) {
    const int64_t copies = Value(ctx_, ITEM_dmCopies);
    struct Case {
        const char* what;
        size_t at;           // u32 at 349/357, u16 at dmDriverVersion/dmDriverExtra, else a byte
        uint32_t value;
        bool taken;
        uint32_t version;    // the model version the current device mode carries afterwards
    };
    const Case cases[] = {
        {"this model", 0, 0, true, 322},
        {"older minor: converted", 357, 321, true, 322},
        {"newer minor: taken as it is", 357, 329, true, 329},
        {"another major", 357, 222, false, 322},
        {"other model tag", 349, 0x01020304, false, 322},
        {"other machine", DEVMODE_MACHINE_ID_AT, 97, false, 322},
        {"other driver version", offsetof(DEVMODEW, dmDriverVersion), 0x0500, false, 322},
        {"private part of 1000 bytes", offsetof(DEVMODEW, dmDriverExtra), 1000, false, 322},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> in = Incoming();
        in[kMarkAt] = 0x5A;
        ctx_->values[kMarkAt] = 0;
        put_u32(ctx_->values, 357, 322);
        if (c.at == 349 || c.at == 357)
            put_u32(in, c.at, c.value);
        else if (c.at == offsetof(DEVMODEW, dmDriverVersion) || c.at == offsetof(DEVMODEW, dmDriverExtra))
            put_u16(in, c.at, static_cast<uint16_t>(c.value));
        else if (c.at != 0)
            in[c.at] = static_cast<uint8_t>(c.value);
        // The public fields are merged whatever the private part is.
        put_u16(in, offsetof(DEVMODEW, dmCopies), static_cast<uint16_t>(copies + 4));
        put_u32(in, offsetof(DEVMODEW, dmFields), DM_COPIES);
        EXPECT_EQ(Merge(in, 0x8), 1);
        EXPECT_EQ(ctx_->values[kMarkAt], c.taken ? 0x5A : 0);
        EXPECT_EQ(get_u32(ctx_->values, 357), c.version);
        EXPECT_EQ(Value(ctx_, ITEM_dmCopies), copies + 4);
        EXPECT_EQ(OptGetDmMachineId(reinterpret_cast<const DEVMODEW*>(ctx_->values)), 96);
    }
}

TEST_F(OptFullMerge, ProcessBytesNeverComeFromOutside) {
    struct Kept {
        uint16_t item;
        bool fromIncoming;
    };
    const Kept items[] = {
        {ITEM_qdmTSE, false},      {ITEM_qdmAdmin, false},    {ITEM_qdmOSKind, false},
        {ITEM_qdmBidiFunc, false}, {ITEM_qdmCallSrc, false},  {ITEM_qdmPropertyType, false},
        {ITEM_qdmUserCodeFIX, true},
    };
    std::vector<int64_t> before;
    for (const Kept& k : items) before.push_back(Value(ctx_, k.item));
    std::vector<uint8_t> in = Incoming();
    // Give the incoming device mode other environment bytes.
    const uint8_t* block = ctx_->values;
    for (const Kept& k : items) {
        ItemRecord* item = OptFindItem(ctx_, k.item);
        ASSERT_NE(item, nullptr);
        const size_t at = static_cast<size_t>(OptGetItemAddress(ctx_, item) - block);
        ASSERT_LT(at, kDevmodeBytes);
        in[at] = static_cast<uint8_t>(in[at] == 0 ? 1 : 0);
    }
    ASSERT_EQ(Merge(in, 0x8), 1);
    for (size_t i = 0; i < std::size(items); ++i) {
        SCOPED_TRACE(items[i].item);
        if (items[i].fromIncoming)
            EXPECT_NE(Value(ctx_, items[i].item), before[i]);
        else
            EXPECT_EQ(Value(ctx_, items[i].item), before[i]);
    }
}

// A print quality the model refuses is offered to the modules; what they
// propose (the media module proposes the default of qdmDstResolutionW, which
// has no feature on this model: 0) is taken only when it is a resolution of
// the model, so the device mode never ends without one.
TEST_F(OptFullMerge, RefusedPrintQualityEndsAtTheModelDefault) {
    for (const int16_t quality : {int16_t{300}, int16_t{0}, int16_t{-7}, int16_t{32767}}) {
        for (const uint32_t flags : {0x8u, 0x2220000Au}) {
            SCOPED_TRACE(testing::Message() << quality << " with flags " << flags);
            std::vector<uint8_t> in = Incoming();
            put_u16(in, offsetof(DEVMODEW, dmPrintQuality), static_cast<uint16_t>(quality));
            put_u32(in, offsetof(DEVMODEW, dmFields), DM_PRINTQUALITY);
            ASSERT_EQ(Merge(in, flags), 1);
            EXPECT_EQ(Value(ctx_, ITEM_dmPrintQuality), 600);
            EXPECT_EQ(Value(ctx_, ITEM_dmYResolution), 600);
            EXPECT_EQ(Value(ctx_, ITEM_qdmDstResolutionW), 600);
        }
    }
}

// 1200 dpi on a page longer than the raster takes (printed on a custom
// source paper of 700 mm: 33,070 dots at 1200 dpi, over the 32,124 limit)
// falls back to 600, unless merge-flag bit 28 skips the fall-back. The
// sample's custom sizes end at 432 mm: this model's reach 40,000 dots.
TEST_F(OptFullMerge, PageOverTheRasterLimitFallsBackTo600) {
    ctx_->model->slots[MODEL_SLOT_FREE_LENGTH_MAX].number = 40000;
    struct Case {
        const char* what;
        int16_t length;
        uint32_t flags;
        int64_t quality;
    };
    const Case cases[] = {
        {"A4 length", 2970, 0x8, 1200},
        {"700 mm", 7000, 0x8, 600},
        {"700 mm, fall-back skipped", 7000, 0x10000008, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OptSetItemValue(ctx_, ITEM_dmPrintQuality, 600);
        OptSetItemValue(ctx_, ITEM_qdmOutPaperSize, 1024);  // printed on the source paper
        std::vector<uint8_t> in = Incoming();
        put_u16(in, offsetof(DEVMODEW, dmPaperSize), DMPAPER_USER);
        put_u16(in, offsetof(DEVMODEW, dmPaperLength), static_cast<uint16_t>(c.length));
        put_u16(in, offsetof(DEVMODEW, dmPaperWidth), 2100);
        put_u16(in, offsetof(DEVMODEW, dmPrintQuality), 1200);
        put_u32(in, offsetof(DEVMODEW, dmFields), DM_PAPERSIZE | DM_PRINTQUALITY);
        ASSERT_EQ(Merge(in, c.flags), 1);
        EXPECT_EQ(Value(ctx_, ITEM_dmPaperLength), c.length);
        EXPECT_EQ(Value(ctx_, ITEM_dmPrintQuality), c.quality);
        EXPECT_EQ(Value(ctx_, ITEM_dmYResolution), c.quality);
    }
}

TEST_F(OptFullMerge, PrintMethodUnderThePrintTypeLock) {
    struct Case {
        const char* what;
        int64_t lock;
        uint8_t previewFlag;  // bit of qdmFunc2SelectPreviewFlag in the incoming device mode
        uint32_t flags;
        bool keepsCurrent;
    };
    const Case cases[] = {
        {"locked", 1, 0, 0x8, true},
        {"not locked", 0, 0, 0x8, false},
        {"locked, preview on", 1, 1, 0x8, false},
        {"locked, bit 16", 1, 0, 0x10008, false},
    };
    ItemRecord* preview = OptFindItem(ctx_, ITEM_qdmFunc2SelectPreviewFlag);
    ASSERT_NE(preview, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OptSetItemValue(ctx_, ITEM_qdmLock000InfoBitPrintType, c.lock);
        OptSetItemValue(ctx_, ITEM_qdmLockPrnMethod, 3);
        OptSetItemValue(ctx_, ITEM_qdmFunc2SelectPreviewFlag, c.previewFlag);
        std::vector<uint8_t> in = Incoming();
        in[DEVMODE_LOCK_PRN_METHOD_AT] = 5;
        OptSetItemValue(ctx_, ITEM_qdmFunc2SelectPreviewFlag, 0);
        ASSERT_EQ(Merge(in, c.flags), 1);
        EXPECT_EQ(Value(ctx_, ITEM_qdmLockPrnMethod), c.keepsCurrent ? 3 : 5);
    }
}

TEST_F(OptFullMerge, FlagWordAndPromptItem) {
    struct Case {
        uint32_t flags;
        int64_t promptBefore;
        int64_t promptAfter;
    };
    const Case cases[] = {
        {0x8, 1, 0},
        {0x0C, 0, 1},
        {0x02000000, 1, 0},
        {0x10000008, 1, 1},
        {0x1000000C, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        OptSetItemValue(ctx_, ITEM_wdmCtrlWorkPrompt, c.promptBefore);
        ASSERT_EQ(OptMergeIncomingDevmode(ctx_, nullptr, 0, c.flags), 1);
        EXPECT_EQ(ctx_->work->mergeFlags, c.flags);
        EXPECT_EQ(Value(ctx_, ITEM_wdmCtrlWorkPrompt), c.promptAfter);
        EXPECT_EQ(Value(ctx_, ITEM_qdmExtOutputEMFSpool), 1);
        EXPECT_EQ(Value(ctx_, ITEM_wdmUIStart), 0);
    }
}

TEST_F(OptFullMerge, ImageFormJobResetNeedsItsBit) {
    for (uint32_t flags : {0x8u, 0x20008u}) {
        SCOPED_TRACE(flags);
        OptSetItemValue(ctx_, ITEM_wdmImageFormJob, 1);
        OptSetItemValue(ctx_, ITEM_qdmExtOutput2A4Fit, 1);
        ASSERT_EQ(OptMergeIncomingDevmode(ctx_, nullptr, 0, flags), 1);
        const bool reset = (flags & MERGE_FLAG_IMAGE_FORM_JOB) != 0;
        if (reset) {
            EXPECT_EQ(Value(ctx_, ITEM_qdmOutPaperSize), 1024);
            EXPECT_EQ(Value(ctx_, ITEM_qdmFuncSelectScale), 0);
        }
        EXPECT_EQ(Value(ctx_, ITEM_qdmExtOutput2A4Fit), reset ? 0 : 1);
    }
}

TEST_F(OptFullMerge, ScratchAllocationFailureLeavesTheDeviceMode) {
    std::vector<uint8_t> in = Incoming();
    put_u32(in, 357, 321);  // converted: a second buffer is needed
    const std::vector<uint8_t> before = Block();
    for (DWORD nth : {1u, 2u}) {
        SCOPED_TRACE(nth);
        PlatInjectFault(PLAT_FAULT_ALLOC, nth, ERROR_NOT_ENOUGH_MEMORY, FALSE);
        EXPECT_EQ(Merge(in, 0x8), 0);
        PlatClearFaults();
        EXPECT_EQ(ctx_->work->mergeFlags, 0x8u);
        EXPECT_EQ(std::memcmp(ctx_->values, before.data(), kDevmodeBytes), 0);
    }
}

// What the repair of qdmPresetNo keeps beside the choices of its feature:
// the number of a user preset (0..127, or 119..134 standing for 0..15) or
// none (255). The item is i8: its typed read comes sign-extended.
bool is_preset_number(uint32_t value) {
    const uint32_t stored = value & 0xFFu;
    return stored <= 134 || stored == 255;
}

// Garbage in a valid device mode's private part, wherever it falls: after
// the merge every private item the model gives a feature holds a choice of
// it (excluded or greyed, but never a value the feature does not have),
// also the items past the validator rows (layout, creep, folding, job
// binder). The bytes that decide whether the private part is this model's
// stay, so every mutation is taken.
TEST_F(OptFullMerge, GarbagePrivateBytesEndAtChoicesOfTheirFeatures) {
    const std::vector<uint8_t> valid(ctx_->values, ctx_->values + kDevmodeBytes);
    auto decides_origin = [](size_t at) {
        return (at >= 349 && at < DEVMODE_ITEM_AREA_AT) || at == DEVMODE_MACHINE_ID_AT || at == DEVMODE_DRIVER_TYPE_AT;
    };
    std::vector<size_t> positions;
    for (size_t at = DEVMODE_HEADER_AT + 4; at < kDevmodeBytes; ++at)
        if (!decides_origin(at)) positions.push_back(at);

    // The private items with a feature on the sample model, judged by value.
    std::vector<ItemRecord*> judged;
    for (uint32_t row = 0; row < ctx_->items->count; ++row) {
        ItemRecord* item = &ctx_->items->rows[row];
        const uint32_t kind = ItemTypeKind(item->type);
        if (item->id < 35 || ItemTypeSection(item->type) != VALUE_SECTION_DEVMODE || item->symbol == 0 ||
            ItemKindIsText(kind) || ItemKindIsBytes(kind))
            continue;
        if (MdlGetActiveFeatureNode(static_cast<uint16_t>(item->id), ctx_) != nullptr) judged.push_back(item);
    }
    ASSERT_GT(judged.size(), 100u);

    std::mt19937 random(20261215);
    std::uniform_int_distribution<size_t> pick(0, positions.size() - 1);
    std::uniform_int_distribution<int> count(1, 24);
    std::uniform_int_distribution<int> byte(0, 255);
    std::set<uint32_t> offenders;
    int failedMutations = 0;
    constexpr int kMutations = 400;
    for (int m = 0; m < kMutations; ++m) {
        std::vector<uint8_t> in = valid;
        for (int n = count(random); n > 0; --n) in[positions[pick(random)]] = static_cast<uint8_t>(byte(random));
        std::memcpy(ctx_->values, valid.data(), kDevmodeBytes);
        ASSERT_EQ(Merge(in, 0x8), 1);
        bool failed = false;
        for (ItemRecord* item : judged) {
            const uint16_t id = static_cast<uint16_t>(item->id);
            const uint32_t value = OptValueAsU32(OptReadItem(ctx_, item));
            if (OptCheckValueForItem(item, id, value, ctx_) != VALUE_CHECK_INVALID) continue;
            if (id == ITEM_qdmPresetNo && is_preset_number(value)) continue;
            if (offenders.insert(id).second)
                ADD_FAILURE() << "mutation " << m << ": item " << id << " ends at " << OptValueAsI32(OptReadItem(ctx_, item));
            failed = true;
        }
        if (failed) ++failedMutations;
    }
    EXPECT_EQ(failedMutations, 0) << "of " << kMutations << " mutations";
}

// Values a program can put into a device mode that name nothing: a preset
// slot outside -1..15 (or past the printer's preset list) and a user paper
// whose size is not defined. Whichever way they come in (the full merge,
// the public merge, the stored device mode's load), the device mode then
// names no preset, and the paper an unknown paper code falls back to.
TEST_F(OptFullMerge, HostileValuesNameOnlyAnExistingPresetAndAPaperWithASize) {
    const std::vector<uint8_t> valid(ctx_->values, ctx_->values + kDevmodeBytes);
    const int8_t validPreset = static_cast<int8_t>(Value(ctx_, ITEM_qdmPresetNo));
    // The custom print size (448) is sized by its own items: none in the
    // device mode and the context of that case.
    auto no_custom_print_size = [&](int16_t paper) {
        if (paper != 448) return;
        OptSetItemValue(ctx_, ITEM_qdmPrintFreeSizeWidth, 0);
        OptSetItemValue(ctx_, ITEM_qdmPrintFreeSizeLength, 0);
    };
    // The device mode of the valid one with the preset and the paper set.
    auto devmode_with = [&](int8_t preset, int16_t paper) {
        std::memcpy(ctx_->values, valid.data(), kDevmodeBytes);
        OptSetItemValue(ctx_, ITEM_qdmPresetNo, preset);
        if (paper != 0) {
            OptSetItemValue(ctx_, ITEM_dmPaperSize, paper);
            OptSetItemValue(ctx_, ITEM_dmFields, Value(ctx_, ITEM_dmFields) | DM_PAPERSIZE);
        }
        no_custom_print_size(paper);
        std::vector<uint8_t> dm(ctx_->values, ctx_->values + kDevmodeBytes);
        std::memcpy(ctx_->values, valid.data(), kDevmodeBytes);
        return dm;
    };
    // What an unknown paper code falls back to.
    ASSERT_EQ(Merge(devmode_with(validPreset, 999), 0x8), 1);
    const int64_t fallback = Value(ctx_, ITEM_dmPaperSize);
    ASSERT_NE(fallback, 999);

    enum Path { FullMerge, PublicMerge, StoredDevmode };
    const struct {
        int8_t preset;
        int16_t paper;  // 0: the valid one's
        int8_t presetAfter;
    } cases[] = {
        {-123, 0, -1}, {47, 0, -1}, {48, 0, -1}, {75, 0, -1}, {16, 0, -1},  // no such slot
        {-2, 0, 0},  // the item's own repair: the standard slot
        {-1, 0, -1}, {0, 0, 0},  // none, the standard slot
        {-1, 384, -1}, {-1, 389, -1}, {-1, 393, -1}, {-1, 448, -1},                         // user papers of no size
    };
    for (Path path : {FullMerge, PublicMerge, StoredDevmode}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "path " << path << " preset " << int{c.preset} << " paper " << c.paper);
            const std::vector<uint8_t> dm = devmode_with(c.preset, c.paper);
            std::memcpy(ctx_->values, valid.data(), kDevmodeBytes);
            no_custom_print_size(c.paper);
            switch (path) {
            case FullMerge:
                ASSERT_EQ(Merge(dm, 0x8), 1);
                break;
            case PublicMerge:
                OptSetItemValue(ctx_, ITEM_qdmPresetNo, c.preset);
                OptMergePublicDevmode(reinterpret_cast<DEVMODEW*>(ctx_->values),
                                      reinterpret_cast<const DEVMODEW*>(dm.data()), kDevmodeBytes, ctx_);
                OptApplyPublicDevmodeToItems(reinterpret_cast<DEVMODEW*>(ctx_->values),
                                             reinterpret_cast<const DEVMODEW*>(dm.data()), kDevmodeBytes, ctx_);
                break;
            case StoredDevmode: {
                std::vector<uint8_t> stored = dm;
                PRINTER_INFO_8W info{reinterpret_cast<DEVMODEW*>(stored.data())};
                ASSERT_TRUE(SetPrinterW(printer_, 8, reinterpret_cast<LPBYTE>(&info), 0));
                ASSERT_EQ(OptLoadPrinterDevmodeIfValid(ctx_, nullptr), 1);
                break;
            }
            }
            EXPECT_EQ(static_cast<int8_t>(Value(ctx_, ITEM_qdmPresetNo)), c.presetAfter);
            if (c.paper != 0) {
                EXPECT_EQ(Value(ctx_, ITEM_dmPaperSize), fallback);
            }
        }
    }
    std::memcpy(ctx_->values, valid.data(), kDevmodeBytes);
}

TEST_F(OptFullMerge, SettingsImportMergesTheDeviceModeOntoItself) {
    const WCHAR kFile[] = u"C:\\_quma\\merge.rst";
    ASSERT_EQ(StgExportRestoreFile(printer_, kFile, 0, ctx_), 1);
    ctx_->work->mergeFlags = 0;
    ctx_->values[kMarkAt] = 0x5A;
    ASSERT_EQ(StgImportRestoreFile(printer_, kFile, 0, ctx_), 1);
    EXPECT_EQ(ctx_->work->mergeFlags, MERGE_FLAGS_RESTORE_IMPORT);
    EXPECT_EQ(ctx_->values[kMarkAt], 0x5A) << "the self-merge keeps the private part";
    EXPECT_EQ(Value(ctx_, ITEM_qdmExtOutputEMFSpool), 1);
}

}  // namespace
