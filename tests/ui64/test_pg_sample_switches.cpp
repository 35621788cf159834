// The sample model's ties between a list and its function switch, and its
// settings locks, on the sample's own pages: a kind picked in a list whose
// choice needs a function switch leaves the switch on (and a kind that asks
// for nothing leaves it off), in the pages and through a merge; a setting
// locked by the lock dialog greys its lists on the document pages, and a
// merge or the rules put the locked tray and colour back.

#include <cstring>
#include <string>
#include <vector>

#include "option/opt_item_ids.h"
#include "option/opt_checks.h"
#include "sample_dialog_fixture.h"

namespace {

class PgSampleSwitches : public PgSampleDialogTest {
protected:
    // The finisher with its punch unit and the duplex unit installed.
    void Prepare() override {
        for (uint16_t option : {ITEM_qdmOutputOption2TypeFin_QB, ITEM_qdmOutputOption2TypeFIN3NA,
                                ITEM_qdmSourceOptionTypeDuplex})
            OptSetItemValue(ctx_, option, 1);
    }
    int64_t Value(uint16_t item) const { return OptGetItemValue(ctx_, item, nullptr); }
};

// Each list whose pick needs a function switch: the first kind that asks for
// the function switches it on, the list's first entry (the kind that asks
// for nothing) switches it off again.
TEST_F(PgSampleSwitches, APickedKindSwitchesItsFunction) {
    const struct Case {
        uint16_t dialog, control, item, switchItem;
        int on;  // the entry picked that needs the function
    } cases[] = {
        {1003, 2083, ITEM_qdmNUPType, ITEM_qdmFuncSelectNup, 1},
        {1004, 2100, ITEM_qdmStapleType, ITEM_qdmFuncSelectStaple, 1},
        {1004, 2102, ITEM_qdmPunchType, ITEM_qdmFuncSelectPunch, 1},
        {1004, 2703, ITEM_qdmFoldType, ITEM_qdmFuncSelectFold, 1},
        {1002, 2060, ITEM_qdmDuplexType, ITEM_qdmFuncSelectDuplex, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        HWND page = Open(c.dialog);
        ASSERT_NE(page, nullptr);
        HWND list = GetDlgItem(page, c.control);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(IsWindowEnabled(list));
        EXPECT_EQ(Value(c.switchItem), 0);
        ASSERT_TRUE(PlatUserPick(list, c.on));
        UiDriver::RunUntilIdle();
        EXPECT_NE(Value(c.item), 0);
        EXPECT_EQ(Value(c.switchItem), 1);
        ASSERT_TRUE(PlatUserPick(list, 0));
        UiDriver::RunUntilIdle();
        EXPECT_EQ(Value(c.switchItem), 0);
    }
}

// A booklet picked in the duplex list prints on both sides as a booklet.
TEST_F(PgSampleSwitches, ABookletSwitchesDuplexAndBooklet) {
    // The portrait list: off, long edge (left, right), short edge (top), the booklets.
    constexpr int kBookletTopEntry = 4, kLongEdgeEntry = 1;
    constexpr int64_t kBookletTop = 17, kLeftEdge = 3;
    HWND page = Open(1002);
    ASSERT_NE(page, nullptr);
    HWND list = GetDlgItem(page, 2060);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(PlatUserPick(list, kBookletTopEntry));
    UiDriver::RunUntilIdle();
    EXPECT_EQ(Value(ITEM_qdmDuplexType), kBookletTop);
    EXPECT_EQ(Value(ITEM_qdmFuncSelectDuplex), 1);
    EXPECT_EQ(Value(ITEM_qdmFuncSelectBooklet), 1);
    ASSERT_TRUE(PlatUserPick(list, kLongEdgeEntry));
    UiDriver::RunUntilIdle();
    EXPECT_EQ(Value(ITEM_qdmDuplexType), kLeftEdge);
    EXPECT_EQ(Value(ITEM_qdmFuncSelectDuplex), 1);
    EXPECT_EQ(Value(ITEM_qdmFuncSelectBooklet), 0);
}

// The rules a merge runs leave n-up as a program's device mode sets it: a
// program sets the switch and the kind itself (the status and PJL
// interfaces set them one after the other); only a user's pick in the
// n-up list switches the function with the kind.
TEST_F(PgSampleSwitches, TheRulesLeaveAProgramsNupSwitchAsGiven) {
    const struct {
        int64_t kind, switchIn;
    } cases[] = {{2, 0}, {1, 1}, {33, 0}, {2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        OptSetItemValue(ctx_, ITEM_qdmNUPType, c.kind);
        OptSetItemValue(ctx_, ITEM_qdmFuncSelectNup, c.switchIn);
        OptApplyRulesForAllItems(ctx_);
        EXPECT_EQ(Value(ITEM_qdmNUPType), c.kind);
        EXPECT_EQ(Value(ITEM_qdmFuncSelectNup), c.switchIn);
    }
}

// Each lock of the lock dialog greys the lists of the locked setting on the
// document pages; without it they are enabled.
TEST_F(PgSampleSwitches, ALockGreysTheLockedSettingsLists) {
    const struct Case {
        uint16_t lockItem, dialog;
        std::vector<uint16_t> controls;
    } cases[] = {
        {ITEM_qdmLock000InfoBitTray, 1001, {2007}},
        {ITEM_qdmLock000InfoBitTray, 1002, {2007}},
        {ITEM_qdmLock000InfoBitMedia, 1001, {2009}},
        {ITEM_qdmLock000InfoBitMedia, 1002, {2064}},
        {ITEM_qdmLock000InfoBitNupKind, 1003, {2083}},
        {ITEM_qdmLock000InfoBitDuplex, 1002, {2060}},
        {ITEM_qdmLock000InfoBitPrintType, 1002, {2041}},
        {ITEM_qdmLock001InfoBitColor, 1002, {2043, 2062}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lockItem);
        HWND page = Open(c.dialog);
        ASSERT_NE(page, nullptr);
        DialogRecord* dialog = OptFindDialog(ctx_, c.dialog);
        for (int locked : {0, 1, 0}) {
            OptSetItemValue(ctx_, c.lockItem, locked);
            PgRefreshPage(ctx_, dialog, 1);
            UiDriver::RunUntilIdle();
            for (uint16_t id : c.controls) {
                SCOPED_TRACE(id);
                HWND control = GetDlgItem(page, id);
                ASSERT_NE(control, nullptr);
                EXPECT_EQ(IsWindowEnabled(control) == FALSE, locked != 0);
            }
        }
    }
}

// With the tray or the colour locked, the rules put the locked value back
// whatever was set (the colour with the mode that prints it); without the
// lock the value set stays (the colour as its mode gives it).
TEST_F(PgSampleSwitches, TheRulesKeepALockedTrayAndColour) {
    constexpr int64_t kModeColour = 1, kModeMono = 2;
    const struct Case {
        uint16_t lockItem, infoItem, item;
        int64_t locked, set, modeSet, modeLocked;
    } cases[] = {
        {ITEM_qdmLock000InfoBitTray, ITEM_wdmLock001Info, ITEM_dmDefaultSource, 3, 1, 0, 0},
        {ITEM_qdmLock000InfoBitTray, ITEM_wdmLock001Info, ITEM_dmDefaultSource, 7, 261, 0, 0},
        {ITEM_qdmLock001InfoBitColor, ITEM_wdmLock008Info, ITEM_dmColor, 1, 2, kModeColour, kModeMono},
        {ITEM_qdmLock001InfoBitColor, ITEM_wdmLock008Info, ITEM_dmColor, 2, 1, kModeMono, kModeColour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locked);
        for (int lock : {1, 0}) {
            SCOPED_TRACE(lock);
            OptSetItemValue(ctx_, c.lockItem, lock);
            OptSetItemValue(ctx_, c.infoItem, c.locked);
            OptSetItemValue(ctx_, c.item, c.set);
            if (c.modeSet != 0) OptSetItemValue(ctx_, ITEM_qdmColorMode, c.modeSet);
            OptApplyRulesForAllItems(ctx_);
            EXPECT_EQ(Value(c.item), lock ? c.locked : c.set);
            if (c.modeSet != 0) {
                EXPECT_EQ(Value(ITEM_qdmColorMode), lock ? c.modeLocked : c.modeSet);
            }
        }
        OptSetItemValue(ctx_, c.lockItem, 0);
    }
}

// A program's device mode merged without the property pages (no rules run)
// keeps the locked tray and colour: the lock dialog's tray lock (Auto
// Select) and colour lock (monochrome) hold against the program's Tray 1 and
// colour; without the locks the program's values are taken.
TEST_F(PgSampleSwitches, AWindowlessMergeKeepsTheLockedValues) {
    const DWORD lockedTray = 7, lockedColour = 1;
    Write(u"LockTrayData", REG_BINARY, &lockedTray, sizeof lockedTray);
    Write(u"LockColorData", REG_BINARY, &lockedColour, sizeof lockedColour);
    for (uint8_t bits : {uint8_t{0x02}, uint8_t{0x00}}) {
        SCOPED_TRACE(bits);
        const uint8_t colourBit = bits != 0 ? 1 : 0;
        Write(u"qdmLock000InfoBit", REG_BINARY, &bits, 1);
        Write(u"qdmLock001InfoBit", REG_BINARY, &colourBit, 1);
        OptPurgeContextCache(1);
        DriverContext* ctx = Context(0);
        ASSERT_NE(ctx, nullptr);
        std::vector<uint8_t> in(ctx->values, ctx->values + DEVMODE_FULL_SIZE);
        auto* dm = reinterpret_cast<DEVMODEW*>(in.data());
        dm->dmDefaultSource = 1;
        dm->dmColor = 2;
        dm->dmFields |= DM_DEFAULTSOURCE | DM_COLOR;
        std::vector<uint8_t> out(DEVMODE_FULL_SIZE, 0);
        ASSERT_EQ(DocumentPropertiesW(nullptr, printer_, const_cast<LPWSTR>(u"P1"),
                                      reinterpret_cast<DEVMODEW*>(out.data()), dm, DM_IN_BUFFER | DM_OUT_BUFFER),
                  IDOK);
        const auto* merged = reinterpret_cast<const DEVMODEW*>(out.data());
        EXPECT_EQ(merged->dmDefaultSource, bits != 0 ? lockedTray : 1u);
        EXPECT_EQ(merged->dmColor, bits != 0 ? static_cast<short>(lockedColour) : 2);
    }
}

}  // namespace
