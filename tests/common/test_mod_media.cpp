// Modules 4 (inserted-sheet media, chapter events), 6 (font substitution)
// and 9 (job type), reached through the module table as the core reaches
// them: OptOfferModuleAction, OptBroadcastModuleEvent, OptEvalModuleCondition.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core_flavour.h"
#include "opt_test_context.h"
#include "option/opt_checks.h"
#include "option/opt_helpers.h"
#include "option/opt_mod_handlers.h"
#include "option/option.h"
#include "plat_fixture.h"
#include "sample_printer_fixture.h"
#include "settings/settings.h"
#include "settings/stg_restore.h"
#include "wcrt.h"

namespace {

// A model-only context with the module list loaded.
class OptModMedia : public PlatTest {
protected:
    // The printer name and INI path are set before the modules load, so a module that turns to the
    // settings finds both. After a failed ASSERT here gtest skips the test body but still runs
    // TearDown.
    void SetUp() override {
        PlatTest::SetUp();
        ASSERT_NE(ctx_.get(), nullptr);
        lstrcpynW(ctx_->work->printerName, u"P1", MAX_PATH);
        lstrcpynW(ctx_->work->settingsIniPath, u"C:\\Windows\\media.ini", MAX_PATH);
        ASSERT_TRUE(OptLoadExtensionModules(ctx_));
    }
    // The modules are unloaded while ctx_ still exists. The flavour is not tied to a context, so
    // one set by a test would carry over into later tests if it were not put back.
    void TearDown() override {
        OptUnloadExtensionModules(ctx_);
        CoreSetFlavour(CoreFlavour::None);
        PlatTest::TearDown();
    }
    void Set(uint16_t id, int64_t v) const { OptSetItemValue(ctx_, id, v); }
    int64_t Get(uint16_t id) const { return OptGetItemValue(ctx_, id, nullptr); }
    void Raise(uint32_t event, void* arg) const { OptBroadcastModuleEvent(ctx_, event, arg); }

    TestOptContext ctx_;
};

// Action OPT_ACTION_COPY_COVER_MEDIA + i copies media[i] into the other four items, so the order
// of the array has to match the order of the action codes.
TEST_F(OptModMedia, CopyActionsSpreadOneMediaType) {
    const uint16_t media[] = {ITEM_qdmCoverMediaType, ITEM_qdmBackCoverMediaType, ITEM_qdmMPInputMediaType,
                              ITEM_qdmChapterMediaType, ITEM_qdmReverseCoverMediaType};
    for (uint16_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Five different values, 100 to 104, and then 7 in the source: a copy from the wrong item
        // would show up as 100 + k.
        for (uint16_t k = 0; k < 5; ++k) Set(media[k], 100 + k);
        Set(media[i], 7);
        OptOfferModuleAction(ctx_, static_cast<uint16_t>(OPT_ACTION_COPY_COVER_MEDIA + i));
        for (uint16_t id : media) EXPECT_EQ(Get(id), 7) << id;
    }
    // The neighbours of the range are not media actions.
    Set(ITEM_qdmCoverMediaType, 3);
    // All five items held 7 after the loop. With 3 in the cover and 4 in the back cover, a copy
    // from the cover would turn the 4 into 3, and one from the other three items would turn it
    // into 7.
    Set(ITEM_qdmBackCoverMediaType, 4);
    OptOfferModuleAction(ctx_, OPT_ACTION_COPY_COVER_MEDIA - 1);
    OptOfferModuleAction(ctx_, OPT_ACTION_COPY_REVERSE_COVER_MEDIA + 1);
    EXPECT_EQ(Get(ITEM_qdmBackCoverMediaType), 4);
}

// Both by-name events ask about a single item, and skip = 1 keeps it out. It starts at 0, so a 1
// was written by a handler. wdmChapterMax is held back although its name is a chapter name too.
TEST_F(OptModMedia, ByNameSectionPassesOnlyChapterItems) {
    struct Case {
        uint16_t item;
        uint64_t skip;
    };
    const Case cases[] = {{ITEM_dmDefaultSource, 1},        {ITEM_wdmChapterMax, 1},    {ITEM_wdmChapterNum, 0},
                          {ITEM_wdmChapterTray, 0},         {ITEM_wdmChapterUseTray8, 0}, {1010, 1}};
    for (uint32_t event : {OPT_EVENT_SECTION_ITEM_WRITE, OPT_EVENT_SECTION_ITEM_LOAD}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "event " << event << " item " << c.item);
            ModuleEventSectionItem arg{2, OptFindItem(ctx_, c.item), 0};
            Raise(event, &arg);
            EXPECT_EQ(arg.skip, c.skip);
        }
    }
    ModuleEventDefaultItem def{OptFindItem(ctx_, ITEM_dmDefaultSource), 0};
    Raise(OPT_EVENT_DEFAULT_SECTION_ITEM, &def);
    EXPECT_EQ(def.skip, 0u);
}

TEST_F(OptModMedia, ChapterDefaultTrays) {
    struct SlotCase {
        uint32_t flags;
        uint32_t slot;
        uint16_t answer;
    };
    // Slot 0 is allowed when there is a slot flag at all: 0x40 gives 1, 0x10 gives 0. Slots 1 to 3
    // go with 0x20, 0x40 and 0x80, so 0x40 allows slot 2 but not slot 1. Slot 4 is refused even
    // with all three flags, 0xE0.
    const SlotCase slots[] = {{0x40, 0, 1}, {0x40, 1, 0}, {0x40, 2, 1}, {0x80, 3, 1},
                              {0x20, 3, 0}, {0x10, 0, 0}, {0xE0, 4, 0}};
    for (const SlotCase& c : slots) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " slot " << c.slot);
        ModuleEventChapterTraySlot arg{c.flags, c.slot, 7};
        Raise(OPT_EVENT_CHAPTER_TRAY_ALLOWED, &arg);
        EXPECT_EQ(arg.answer, c.answer);
    }

    // The first slot flag wins; its done bit is added to the mask.
    Set(ITEM_qdmChapterDefTray1, 0);
    Set(ITEM_qdmChapterDefTray2, 0);
    uint8_t done = 0x01;
    // 0x60 carries the flags of slots 1 and 2. Tray 1 takes the 5, tray 2 keeps its 0, and slot 1
    // adds bit 0x04 to the mask: 0x01 | 0x04 = 0x05.
    ModuleEventChapterTrayOffer offer{0x60, 5, &done};
    Raise(OPT_EVENT_CHAPTER_TRAY_OFFER, &offer);
    EXPECT_EQ(Get(ITEM_qdmChapterDefTray1), 5);
    EXPECT_EQ(Get(ITEM_qdmChapterDefTray2), 0);
    EXPECT_EQ(done, 0x05);
    // The mask is carried on from the first offer. Slot 3 adds bit 0x10, so 0x05 | 0x10 = 0x15.
    ModuleEventChapterTrayOffer third{0x80, 6, &done};
    Raise(OPT_EVENT_CHAPTER_TRAY_OFFER, &third);
    EXPECT_EQ(Get(ITEM_qdmChapterDefTray3), 6);
    EXPECT_EQ(done, 0x15);
    ModuleEventChapterTrayOffer none{0x10, 9, nullptr};
    Raise(OPT_EVENT_CHAPTER_TRAY_OFFER, &none);
    EXPECT_EQ(Get(ITEM_qdmChapterDefTray1), 5);

    // The reset takes the tray value of the printer's tray code 3.
    Raise(OPT_EVENT_CHAPTER_TRAYS_RESET, nullptr);
    // The items held 5, 0 and 6 before the reset, so a 1 in all three shows that none was passed
    // over.
    for (uint16_t id : {ITEM_qdmChapterDefTray1, ITEM_qdmChapterDefTray2, ITEM_qdmChapterDefTray3})
        EXPECT_EQ(Get(id), 1) << id;
}

TEST_F(OptModMedia, SeparationSheetCycle) {
    struct Case {
        int16_t copies;
        int16_t cycle;
        uint16_t code;
        int answer;
    };
    // 1404 holds while the copies are below the cycle: 3 against 5 gives 1, 5 and 6 give 0. -1
    // against 0 gives 1, so the values are compared as signed numbers. The other codes get the
    // same 3 and 5 that satisfy 1404 and must still answer 0.
    const Case cases[] = {{3, 5, 1404, 1}, {5, 5, 1404, 0}, {6, 5, 1404, 0}, {-1, 0, 1404, 1},
                          {3, 5, 1405, 0}, {3, 5, 1419, 0},  {3, 5, 1403, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.copies << " copies, cycle " << c.cycle << ", code " << c.code);
        Set(ITEM_dmCopies, c.copies);
        Set(ITEM_qdmSeparationSheetCycle, c.cycle);
        EXPECT_EQ(OptEvalModuleCondition(ctx_, c.code), c.answer);
    }

    Set(ITEM_dmCopies, 4);
    Set(ITEM_qdmSeparationSheetCycle, 9);
    OptOfferModuleAction(ctx_, OPT_ACTION_COPIES_TO_SEPARATION);
    EXPECT_EQ(Get(ITEM_qdmSeparationSheetCycle), 4);
    Set(ITEM_dmCopies, 0);
    OptOfferModuleAction(ctx_, OPT_ACTION_COPIES_TO_SEPARATION);
    EXPECT_EQ(Get(ITEM_qdmSeparationSheetCycle), 4) << "no copies leave the cycle";
}

// Control 2384 is greyed on dialog 1009 while qdmCallSrc is 0, and on dialog 4004 with either
// value. Greying adds bit 0x4 to the state, 0x31 | 0x4 = 0x35, and is reported through changed.
TEST_F(OptModMedia, DeviceFontChoiceGreyed) {
    struct Case {
        uint16_t dialog;
        int64_t callSrc;
        bool grey;
    };
    const Case cases[] = {{1009, 0, true}, {1009, 1, false}, {4004, 1, true}, {4004, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dialog " << c.dialog << " qdmCallSrc " << c.callSrc);
        Set(ITEM_qdmCallSrc, c.callSrc);
        DialogRecord* dialog = OptFindDialog(ctx_, c.dialog);
        ControlRecord* control = OptFindControl(ctx_, dialog, 2384);
        ASSERT_NE(control, nullptr);
        control->state = 0x31;  // hidden bits and an unrelated high bit stay
        ModuleEventControlState arg{control, dialog, 0};
        Raise(OPT_EVENT_CONTROL_STATE, &arg);
        EXPECT_EQ(arg.changed, c.grey ? 1u : 0u);
        EXPECT_EQ(control->state, c.grey ? 0x35 : 0x31);
    }
    // Other controls are left alone.
    DialogRecord* dialog = OptFindDialog(ctx_, 1044);
    ControlRecord* other = OptFindControl(ctx_, dialog, 2800);
    ASSERT_NE(other, nullptr);
    // 0 is the value that greyed control 2384 on dialog 1009, so it is not qdmCallSrc that spares
    // control 2800. The state is not set here first: the last check relies on the loaded model
    // starting it at 0.
    Set(ITEM_qdmCallSrc, 0);
    ModuleEventControlState arg{other, dialog, 0};
    Raise(OPT_EVENT_CONTROL_STATE, &arg);
    EXPECT_EQ(arg.changed, 0u);
    EXPECT_EQ(other->state, 0);
}

TEST_F(OptModMedia, EditPageHidesSwitchedControls) {
    struct Case {
        uint16_t control;
        int64_t copyGuard;
        int64_t stamp;
        bool hidden;
    };
    // Control 2928 follows the copy-guard switch and 2088 the watermark switch. Their rows swap
    // the two switches, so a handler that read the wrong one would fail on both.
    const Case cases[] = {{2928, 1, 0, true}, {2928, 0, 1, false}, {2088, 0, 1, true},
                          {2088, 1, 0, false}, {2089, 1, 1, true}};
    DialogRecord* edit = OptFindDialog(ctx_, 1003);
    ASSERT_NE(edit, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "control " << c.control);
        Set(ITEM_qdmFunc2SelectUICtrlCopyGuard, c.copyGuard);
        Set(ITEM_qdmFunc2SelectUICtrlWaterMark, c.stamp);
        ControlRecord* control = OptFindControl(ctx_, edit, c.control);
        ASSERT_NE(control, nullptr);
        // 0x8 has nothing to do with hiding and must survive, so a hidden control ends at 0x8 |
        // 0x1 = 0x9.
        control->state = 0x8;
        ModuleEventDialogControl arg{edit, control};
        Raise(OPT_EVENT_CONTROL_REFRESHED, &arg);
        EXPECT_EQ(control->state, c.hidden ? 0x9 : 0x8);
    }
    // The same control id on another dialog is not the edit page's.
    DialogRecord* font = OptFindDialog(ctx_, 1009);
    ControlRecord* control = OptFindControl(ctx_, edit, 2928);
    // The same switch value hid this same control in the first row. What differs now is the dialog
    // in the event, so the handler has to compare the dialog as well as the control id.
    Set(ITEM_qdmFunc2SelectUICtrlCopyGuard, 1);
    control->state = 0;
    ModuleEventDialogControl other{font, control};
    Raise(OPT_EVENT_CONTROL_REFRESHED, &other);
    EXPECT_EQ(control->state, 0);

    ModuleEventControl combo{control};
    // The combo event adds 0x2 and keeps what was set: 0x1 | 0x2 = 0x3.
    control->runFlags = 0x1;
    Raise(OPT_EVENT_COMBO_CHANGED, &combo);
    EXPECT_EQ(control->runFlags, 0x3u);
}

TEST_F(OptModMedia, JobModuleAnswers) {
    struct Case {
        CoreFlavour flavour;
        uint32_t event;
        uint64_t before;
        uint64_t after;
    };
    // Where an answer is expected, the field starts from another value, such as 5 for the excluded
    // resolutions, which must come back as 0. The same tray-properties event gives 1 for the
    // interface and stays 0 for the renderer, so the flavour is set before the event is raised.
    const Case cases[] = {
        {CoreFlavour::Interface, OPT_EVENT_WANT_TRAY_PROPERTIES, 0, 1},
        {CoreFlavour::Renderer, OPT_EVENT_WANT_TRAY_PROPERTIES, 0, 0},
        {CoreFlavour::Renderer, OPT_EVENT_LIST_EXCLUDED_RESOLUTIONS, 5, 0},
        {CoreFlavour::Api, OPT_EVENT_FIT_PAPER_CLASS, OPT_FIT_PAPER_CLASS_LARGE, OPT_FIT_PAPER_CLASS_SMALL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "event " << c.event);
        CoreSetFlavour(c.flavour);
        ModuleEventAnswer64 arg{c.before};
        Raise(c.event, &arg);
        EXPECT_EQ(arg.answer, c.after);
    }
    EXPECT_EQ(OptAskFitPaperClass(ctx_), OPT_FIT_PAPER_CLASS_SMALL);

    // The device query with UI: the renderer's module leaves it unanswered.
    const struct {
        CoreFlavour flavour;
        int claimed;
        uint64_t result;
    } queries[] = {{CoreFlavour::Interface, 1, 0}, {CoreFlavour::Renderer, 0, 0xDEADBEEF}};
    for (const auto& q : queries) {
        SCOPED_TRACE(static_cast<int>(q.flavour));
        CoreSetFlavour(q.flavour);
        ModuleEventDeviceQuery arg{nullptr, 0xDEADBEEF};
        // The module function is called directly because its return value says whether this module
        // claimed the event. 0xDEADBEEF marks a result that was not written: the interface claims
        // the query and writes 0, the renderer returns 0 and leaves the mark.
        EXPECT_EQ(OptJobModuleOnEvent(ctx_, OPT_EVENT_QUERY_DEVICE_WITH_UI, &arg, nullptr), q.claimed);
        EXPECT_EQ(arg.result, q.result);
    }
}

// The remembered selection is used up once: a cancel on a flagged dialog puts the value back and
// then forgets it, an accept just forgets it. Both depend on DLG_RESTORES_CMM_SELECTION, so the
// case without the flag runs first, while there is still something to lose.
TEST_F(OptModMedia, CancelledSubDialogRestoresTheColourMatchingSelection) {
    DialogRecord* dialog = OptFindDialog(ctx_, 4010);
    ASSERT_NE(dialog, nullptr);
    Set(ITEM_qdmAdjustMode, 0);
    Set(ITEM_qdmColorMatchingMode, 201);
    OptSaveCmmSelection(ctx_);
    ASSERT_NE(OptGetRememberedCmmFlags(ctx_), 0u);
    Set(ITEM_qdmColorMatchingMode, 5);

    // Without the dialog flag nothing is restored or forgotten.
    dialog->flags = static_cast<uint16_t>(dialog->flags & ~DLG_RESTORES_CMM_SELECTION);
    ModuleEventDialog arg{dialog};
    Raise(OPT_EVENT_SUBDIALOG_CANCELLED, &arg);
    EXPECT_EQ(Get(ITEM_qdmColorMatchingMode), 5);
    Raise(OPT_EVENT_SUBDIALOG_ACCEPTED, &arg);
    EXPECT_NE(OptGetRememberedCmmFlags(ctx_), 0u);

    dialog->flags = static_cast<uint16_t>(dialog->flags | DLG_RESTORES_CMM_SELECTION);
    Raise(OPT_EVENT_SUBDIALOG_CANCELLED, &arg);
    EXPECT_EQ(Get(ITEM_qdmColorMatchingMode), 201);
    EXPECT_EQ(OptGetRememberedCmmFlags(ctx_), 0u) << "the restore ends with the accepted event";

    // Accepting forgets without restoring.
    OptSaveCmmSelection(ctx_);
    Set(ITEM_qdmColorMatchingMode, 6);
    Raise(OPT_EVENT_SUBDIALOG_ACCEPTED, &arg);
    EXPECT_EQ(OptGetRememberedCmmFlags(ctx_), 0u);
    EXPECT_EQ(Get(ITEM_qdmColorMatchingMode), 6);
}

// The same event writes the chapter list to a restore file on export and reads it on import. Keys
// count from 1 and entries from 0, so the 8 put into entry 1 is found under wdmChapterPage2.
TEST_F(OptModMedia, RestoreFileChapterKeys) {
    const WCHAR file[] = u"C:\\Windows\\chapters.rsr";
    Set(ITEM_wdmChapterMax, 4);
    Set(ITEM_wdmChapterNum, 2);
    OptGetChapterEntry(ctx_, 0)->page = 3;
    OptGetChapterEntry(ctx_, 1)->page = 8;
    ModuleEventRestoreFile write{RST_EXPORT, file};
    Raise(OPT_EVENT_RESTORE_CHAPTER_KEYS, &write);
    WCHAR v[16];
    StgIniReadString(u"P1", u"wdmChapterPage2", u"", v, 16, file);
    EXPECT_EQ(std::u16string(v), u"8");

    struct Case {
        DWORD flags;
        uint16_t firstPage;  // after the event, from a file whose first page is 5
    };
    // The three results can be told apart: 5 came from the file, 3 is the value in memory left
    // alone, 0 means the page was cleared. A plain import reads, 0x8 clears instead, and 0x10
    // leaves the entry as it was.
    const Case cases[] = {{RST_IMPORT, 5}, {RST_IMPORT | 0x8, 0}, {RST_IMPORT | 0x10, 3}, {RST_EXPORT | 0x10, 3}};
    StgIniWriteString(u"P1", u"wdmChapterPage1", u"5", file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        OptGetChapterEntry(ctx_, 0)->page = 3;
        ModuleEventRestoreFile arg{c.flags, file};
        Raise(OPT_EVENT_RESTORE_CHAPTER_KEYS, &arg);
        EXPECT_EQ(OptGetChapterEntry(ctx_, 0)->page, c.firstPage);
    }
}

// The chapter events against the sample printer's settings store.
class OptModMediaStore : public SamplePrinterTest {};

// The keys have to be in the INI before the first OptPrepareChapterData, since later changes to
// the file are not picked up. Its second call returns 1 as well, so the return value says that the
// data is ready, not that the file was read.
TEST_F(OptModMediaStore, ChaptersPreparedOnceFromTheSettings) {
    const WCHAR* ini = kSampleSettingsIni;
    StgIniWriteString(u"P1", u"ChapterMax", u"4", ini);
    StgIniWriteString(u"P1", u"ChapterTrayMax", u"2", ini);
    StgIniWriteString(u"P1", u"wdmChapterNum", u"2", ini);  // the by-name key
    StgIniWriteString(u"P1", u"wdmChapterPage1", u"3", ini);
    StgIniWriteString(u"P1", u"wdmChapterTray1", u"2", ini);
    StgIniWriteString(u"P1", u"wdmChapterPage2", u"9", ini);
    StgIniWriteString(u"P1", u"wdmChapterKind2", u"1", ini);
    DriverContext* ctx = Context(0);
    ASSERT_NE(ctx, nullptr);

    EXPECT_EQ(OptPrepareChapterData(ctx), 1u);
    EXPECT_EQ(Value(ctx, ITEM_wdmChapterMax), 4);
    EXPECT_EQ(Value(ctx, ITEM_wdmChapterTrayMax), 2);
    ASSERT_EQ(Value(ctx, ITEM_wdmChapterNum), 2);
    EXPECT_EQ(OptGetChapterEntry(ctx, 0)->page, 3);
    EXPECT_EQ(OptGetChapterEntry(ctx, 0)->tray, 2);
    EXPECT_EQ(OptGetChapterEntry(ctx, 1)->page, 9);
    EXPECT_EQ(OptGetChapterEntry(ctx, 1)->kind, 1);

    // Prepared once: a changed file is not read again.
    StgIniWriteString(u"P1", u"wdmChapterNum", u"1", ini);
    EXPECT_EQ(OptPrepareChapterData(ctx), 1u);
    EXPECT_EQ(Value(ctx, ITEM_wdmChapterNum), 2);

    // The by-name save writes the chapter items and the list, nothing else.
    StgIniWriteString(u"P1", nullptr, nullptr, ini);
    OptSetItemValue(ctx, ITEM_wdmChapterTray, 3);
    OptSetItemValue(ctx, ITEM_wdmChapterKind, 0);
    // A page list ends with a 0. Page 5 goes in between the existing 3 and 9, which makes three
    // chapters, so the new one is saved under the keys numbered 2, with tray 3 from the item set
    // above.
    const uint32_t pages[] = {5, 0};
    ASSERT_EQ(OptMergeChapterPages(ctx, pages, nullptr), CHAPTER_DONE);
    EXPECT_TRUE(OptSaveChapterItems(ctx));
    EXPECT_EQ(Ini(u"P1", u"wdmChapterNum"), u"3");
    EXPECT_EQ(Ini(u"P1", u"wdmChapterPage2"), u"5");
    EXPECT_EQ(Ini(u"P1", u"wdmChapterTray2"), u"3");
    EXPECT_EQ(Ini(u"P1", u"ChapterMax"), u"<absent>");
}

// A chapter takes its tray and print values from the items at the moment of the merge; after that
// the two are separate. The event must not copy in either direction: the items stay at 5 and 0,
// the second entry at 2 and 1.
TEST_F(OptModMediaStore, RevalidationKeepsTheEditedValues) {
    DriverContext* ctx = Context(0);
    ASSERT_NE(ctx, nullptr);
    OptSetItemValue(ctx, ITEM_wdmChapterMax, 3);
    OptSetItemValue(ctx, ITEM_wdmChapterTrayMax, 1);
    OptSetItemValue(ctx, ITEM_wdmChapterTray, 2);
    OptSetItemValue(ctx, ITEM_wdmChapterPrint, 1);
    const uint32_t pages[] = {4, 7, 0};
    ASSERT_EQ(OptMergeChapterPages(ctx, pages, nullptr), CHAPTER_DONE);
    OptSetItemValue(ctx, ITEM_wdmChapterTray, 5);
    OptSetItemValue(ctx, ITEM_wdmChapterPrint, 0);
    OptRaiseExtEvent11(ctx);
    EXPECT_EQ(Value(ctx, ITEM_wdmChapterTray), 5);
    EXPECT_EQ(Value(ctx, ITEM_wdmChapterPrint), 0);
    EXPECT_EQ(OptGetChapterEntry(ctx, 1)->tray, 2);
    EXPECT_EQ(OptGetChapterEntry(ctx, 1)->print, 1);
}

TEST_F(OptModMediaStore, ProposedPrintQualityIsTheFeatureDefault) {
    DriverContext* ctx = Context(0);
    ASSERT_NE(ctx, nullptr);
    // dmDefaultSource: a PickSlot feature whose default choice (UI id 200)
    // is stored as 7.
    ModuleEventProposeQuality arg{nullptr, OptFindItem(ctx, ITEM_dmDefaultSource), -5};
    OptBroadcastModuleEvent(ctx, OPT_EVENT_PROPOSE_PRINT_QUALITY, &arg);
    // The value started at -5, so the 7 was written by the event, and it is the stored value of
    // the choice, not its UI id 200.
    EXPECT_EQ(arg.value, 7);
}

}  // namespace
