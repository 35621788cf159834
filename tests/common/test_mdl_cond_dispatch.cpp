// The dispatch of the built-in device conditions: every code reaches the
// predicate with the right fixed argument (tray, fold kind, media kind,
// custom media number), codes without a predicate answer 0, only the low 16
// bits of a code count, and a condition's stored item bit never shows.

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <set>

#include "model/mdl_cond_lists.h"
#include "model/mdl_eval.h"
#include "opt_test_context.h"
#include "option/option.h"
#include "plat_fixture.h"
#include "wingdi.h"

namespace {

constexpr int16_t A3 = MDL_PAPER_A3, A4 = MDL_PAPER_A4, B4 = MDL_PAPER_B4;

class MdlCondDispatchTest : public PlatTest {
protected:
    void SetUp() override {
        PlatTest::SetUp();
        ctx_ = TestCreateOptContext();
        ASSERT_NE(ctx_, nullptr);
        Machine(96);
        Set(ITEM_dmOrientation, DMORIENT_PORTRAIT);
        Set(ITEM_dmDefaultSource, MDL_TRAY_1);
    }
    void TearDown() override {
        TestFreeOptContext(ctx_);
        PlatTest::TearDown();
    }

    void Set(uint16_t item, int64_t value) const { OptSetItemValue(ctx_, item, value); }
    void Machine(uint32_t id) const {
        ctx_->model->slots[MODEL_SLOT_MACHINE_ID].number = id;
        Set(ITEM_qdmMachineID, id);
    }
    int Eval(uint32_t code) const { return MdlEvalDeviceCondition(ctx_, code); }
    // The codes of [first, last] that answer 1.
    std::set<uint16_t> Ones(uint16_t first, uint16_t last) const {
        std::set<uint16_t> ones;
        for (uint16_t code = first; code <= last; ++code)
            if (Eval(code) == 1) ones.insert(code);
        return ones;
    }

    DriverContext* ctx_ = nullptr;
};

TEST_F(MdlCondDispatchTest, SameSizeCodesNameTheirTray) {
    struct Row {
        uint16_t paperItem;  // the only tray holding the output paper
        uint16_t extra;      // an option item also set, or 0
        std::set<uint16_t> ones;
    };
    const Row rows[] = {
        {ITEM_qdmTray1Paper, 0, {820, 821}},
        {ITEM_qdmTray2Paper, 0, {820, 822}},
        {ITEM_qdmTray3Paper, 0, {820, 823}},
        {ITEM_qdmTray4Paper, 0, {820, 824, 829}},
        {ITEM_qdmTray26PaperLCT1, 0, {820, 825, 830}},  // tray 5 reads the large-capacity tray here
        {ITEM_qdmTray6Paper, 0, {820, 832}},
        {ITEM_qdmTray7Paper, 0, {820, 833}},
        {ITEM_qdmTray29PaperMulti, ITEM_qdmSourceOptionTypeMulti, {820, 826}},
        {ITEM_qdmTray29PaperMulti, 0, {}},  // no multi feeder installed
    };
    const uint16_t trayPapers[] = {ITEM_qdmTray1Paper, ITEM_qdmTray2Paper,     ITEM_qdmTray3Paper,
                                   ITEM_qdmTray4Paper, ITEM_qdmTray26PaperLCT1, ITEM_qdmTray6Paper,
                                   ITEM_qdmTray7Paper, ITEM_qdmTray29PaperMulti};
    Set(ITEM_qdmOutPaperSize, A4);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        for (uint16_t item : trayPapers) Set(item, item == rows[i].paperItem ? A4 : 0);
        Set(ITEM_qdmSourceOptionTypeMulti, rows[i].extra == ITEM_qdmSourceOptionTypeMulti ? 1 : 0);
        EXPECT_EQ(Ones(820, 833), rows[i].ones);
    }
}

TEST_F(MdlCondDispatchTest, SamePaperCodesReadTheirTrayItem) {
    // The main tray (tray 1) and tray 2 both hold A4 portrait; only the
    // code whose tray item names tray 2 answers 1, the others name no tray.
    const uint16_t trayItems[] = {ITEM_qdmCoverInputTray, ITEM_qdmMPInputTray, ITEM_qdmBackCoverInputTray,
                                  ITEM_wdmChapterTray, ITEM_qdmReverseCoverInputTray};
    Set(ITEM_qdmTray1Paper, A4);
    Set(ITEM_qdmTray2Paper, A4);
    for (size_t i = 0; i < std::size(trayItems); ++i) {
        SCOPED_TRACE(i);
        for (uint16_t item : trayItems) Set(item, item == trayItems[i] ? MDL_TRAY_2 : 0);
        EXPECT_EQ(Ones(836, 840), std::set<uint16_t>{static_cast<uint16_t>(836 + i)});
    }
    // Tray 2 loaded the other way round no longer matches.
    Set(ITEM_qdmTrayOrient1, 1);
    EXPECT_EQ(Eval(840), 0);
}

TEST_F(MdlCondDispatchTest, CustomMediaCodesUseTheirMediaNumberAndKind) {
    // 851-866: the base of custom media n = code - 850, whatever media is selected.
    for (uint16_t n = 1; n <= 16; ++n) {
        SCOPED_TRACE(n);
        for (uint16_t m = 1; m <= 16; ++m) Set(MDL_CUSTOM_MEDIA_BASE_ITEM + m, m == n ? 258 : 1);
        EXPECT_EQ(Ones(851, 866), std::set<uint16_t>{static_cast<uint16_t>(850 + n)});
    }
    // 883-887 with custom media 3 selected: the kind decides which bases count.
    struct Row {
        uint32_t base;
        std::set<uint16_t> ones;
    };
    const Row rows[] = {
        {257, {883}},            // thick: restricted for duplex only
        {2, {883, 886, 887}},    // transparency: every kind but the tray kind
        {276, {883, 886}},       // envelope
        {1, {}},                 // standard
    };
    Set(ITEM_qdmMediaType, 1027);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.base);
        Set(MDL_CUSTOM_MEDIA_BASE_ITEM + 3, r.base);
        EXPECT_EQ(Ones(883, 887), r.ones);
    }
    // 885 reads the cover media, the others the selected media.
    Set(ITEM_qdmMediaType, 1);
    Set(ITEM_qdmCoverMediaType, 1027);
    Set(MDL_CUSTOM_MEDIA_BASE_ITEM + 3, 258);
    EXPECT_EQ(Ones(883, 887), std::set<uint16_t>{885});
}

TEST_F(MdlCondDispatchTest, LockDefaultCodesReadTheLockedDefaults) {
    // The lock-default block holds copy protect on; the current value is off.
    Set(ITEM_qdmFuncSelectCopyProtect, 1);
    std::memcpy(ctx_->work->lockDefaults, ctx_->values, VALUE_BLOCK_SIZE);
    Set(ITEM_qdmFuncSelectCopyProtect, 0);
    EXPECT_EQ(Ones(870, 871), std::set<uint16_t>{});  // default lock off
    Set(ITEM_qdmLock000InfoBitDefault, 1);
    EXPECT_EQ(Ones(870, 871), std::set<uint16_t>{870});
    Set(ITEM_qdmFuncSelectCopyProtect, 1);
    Set(ITEM_qdmFuncSelectTonerSave, 1);
    std::memcpy(ctx_->work->lockDefaults, ctx_->values, VALUE_BLOCK_SIZE);
    Set(ITEM_qdmFuncSelectCopyProtect, 0);
    Set(ITEM_qdmFuncSelectTonerSave, 0);
    EXPECT_EQ(Ones(870, 871), (std::set<uint16_t>{870, 871}));
}

TEST_F(MdlCondDispatchTest, FeedDirectionAndFoldCodes) {
    // Fin_QC alone, A4, two staples on top: the sheet orientation picks the feed.
    Set(ITEM_qdmOutputOption2TypeFin_QC, 1);
    Set(ITEM_qdmOutPaperSize, A4);
    Set(ITEM_qdmTray1Paper, A4);
    Set(ITEM_qdmFuncSelectStaple, 1);
    Set(ITEM_qdmStapleType, 65);
    EXPECT_EQ(Ones(827, 828), std::set<uint16_t>{827});
    Set(ITEM_dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(Ones(827, 828), std::set<uint16_t>{828});

    // Folding: no fold table on this model; machine 144 folds B4 (kind 1)
    // loaded portrait in a fold tray right or left (845) on a landscape
    // sheet, at the bottom (846) on a portrait sheet.
    Set(ITEM_qdmOutPaperSize, B4);
    Set(ITEM_qdmTray1Paper, B4);
    EXPECT_EQ(Ones(842, 846), std::set<uint16_t>{});
    Machine(144);
    EXPECT_EQ(Ones(842, 846), (std::set<uint16_t>{842, 845}));
    Set(ITEM_dmOrientation, DMORIENT_PORTRAIT);
    EXPECT_EQ(Ones(842, 846), (std::set<uint16_t>{842, 846}));
}

TEST_F(MdlCondDispatchTest, OnlyTheLowSixteenBitsCount) {
    for (int16_t orientation : {DMORIENT_PORTRAIT, DMORIENT_LANDSCAPE}) {
        SCOPED_TRACE(orientation);
        Set(ITEM_dmOrientation, orientation);
        const int expected = orientation == DMORIENT_LANDSCAPE ? 1 : 0;
        for (uint32_t code : {819u, 0x10000u + 819u, 0xFFFF0000u + 819u}) {
            SCOPED_TRACE(code);
            EXPECT_EQ(Eval(code), expected);
        }
    }
    EXPECT_EQ(MdlEvalDeviceCondition(nullptr, 819), 0);
}

TEST_F(MdlCondDispatchTest, CodesWithoutPredicateAnswerZero) {
    // Every condition item's stored bit is set: no answer may come from it.
    for (uint16_t item = 723; item <= 914; ++item) Set(item, 1);
    // A state in which the neighbours of every gap answer 1.
    Set(ITEM_qdmOutPaperSize, A3);                 // NAEU conditions of every group, 791
    Set(ITEM_qdmTray26PaperLCT1, A3);              // 825, 830
    Set(ITEM_qdmTray6Paper, A3);                   // 832
    Set(ITEM_qdmTray7Paper, A3);                   // 833
    Set(MDL_CUSTOM_MEDIA_BASE_ITEM + 1, 258);      // 851
    Set(MDL_CUSTOM_MEDIA_BASE_ITEM + 16, 2);       // 866
    Set(ITEM_qdmMediaType, 1040);                  // 883, 886, 887
    Set(ITEM_qdmFuncSelectTonerSave, 1);
    std::memcpy(ctx_->work->lockDefaults, ctx_->values, VALUE_BLOCK_SIZE);
    Set(ITEM_qdmLock000InfoBitDefault, 1);         // 870, 871

    const std::set<uint16_t> ones = Ones(700, 950);
    for (uint16_t neighbour : {736, 765, 781, 791, 801, 809, 817, 830, 832, 833, 851, 866, 871, 887}) {
        SCOPED_TRACE(neighbour);
        EXPECT_EQ(ones.count(neighbour), 1u);
    }
    const uint16_t gaps[][2] = {{700, 729}, {737, 758}, {766, 770}, {782, 786}, {793, 794}, {802, 802}, {810, 810},
                                {818, 818}, {831, 831}, {834, 834}, {847, 850}, {867, 869}, {888, 950}};
    for (const auto& gap : gaps) {
        for (uint16_t code = gap[0]; code <= gap[1]; ++code) {
            SCOPED_TRACE(code);
            EXPECT_EQ(ones.count(code), 0u);
        }
    }
    for (uint32_t code : {0u, 65535u, 0x10000u + 831u, 0x10000u + 914u}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(Eval(code), 0);
    }
}

}  // namespace
