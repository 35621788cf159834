// The shared option helpers: unit rounding, paper fitting, device values, the
// driver identifier, model choices, the print-notification component and the
// chapter items. (Collation, which asks the allowed-choice enumeration, is
// tested with it in test_allowed_choices.cpp.)

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "opt_test_context.h"
#include "option/opt_devmode.h"
#include "option/opt_helpers.h"
#include "option/opt_modules.h"
#include "plat_test.h"
#include "sample_printer_fixture.h"
#include "settings/settings.h"
#include "windows.h"

namespace {

// ---------------------------------------------------------------- module doubles of the tests

// Event 54 (fit paper class), event 12 (chapter preparation) and event 4
// (section item write) as a test wants them answered.
struct EventAnswers {
    // The small class is the default, because with it the fit list has entries; with the large
    // class the paper test expects no paper to fit.
    uint64_t fitClass = OPT_FIT_PAPER_CLASS_SMALL;
    bool answerPrepare = false;
    uint32_t prepareResult = 0;
    // Starts at a value other than the 1 the test expects, so an event that never arrives cannot
    // look like one that carried the right word.
    uint32_t prepareSeen = 0xDEADBEEF;
    uint16_t onlyItemWritten = 0;  // event 4: let only this item through (0: let all through)
};
// The handler is a plain function without access to the fixture, so the tests program it through
// this global. `SetUp` restores the defaults, because the object outlives each test.
EventAnswers g_events;

constexpr int32_t kPaperJisB4 = 12;

// The only event handler of the test module. It claims event 54 always and event 12 on request,
// and it lets the rest pass, including event 4, whose verdict travels in the argument instead of
// the return value.
int answer_events(DriverContext*, uint32_t event, void* argument, void*) {
    // Some events carry no argument, such as the one sent when the list is loaded. The branches
    // below write through the pointer, so they must not be reached with null.
    if (argument == nullptr) return 0;
    if (event == OPT_EVENT_FIT_PAPER_CLASS) {
        static_cast<ModuleEventAnswer64*>(argument)->answer = g_events.fitClass;
        return 1;
    }
    if (event == OPT_EVENT_PREPARE_CHAPTERS) {
        auto* arg = static_cast<ModuleEventResult32*>(argument);
        // Stored before the decision to answer, so a test can see the raised word even when the
        // module passes.
        g_events.prepareSeen = arg->result;
        if (!g_events.answerPrepare) return 0;
        arg->result = g_events.prepareResult;
        return 1;
    }
    if (event == OPT_EVENT_SECTION_ITEM_WRITE && g_events.onlyItemWritten != 0) {
        auto* arg = static_cast<ModuleEventSectionItem*>(argument);
        // With `onlyItemWritten` set to the chapter maximum, that item gets `skip` = 0 and every
        // other item, or a missing one, gets 1. Returning 0 afterwards leaves the event unclaimed,
        // so the writer has to look at `skip`.
        arg->skip = (arg->item == nullptr || arg->item->id != g_events.onlyItemWritten) ? 1 : 0;
        return 0;
    }
    return 0;
}

// One row without state. Its action, user-interface and condition handlers ignore what they get,
// so only `answer_events` influences a test.
const ExtensionModule kTestModule = {0, nullptr, OptIgnoreModuleAction, OptIgnoreUiMessage, answer_events,
                                     OptIgnoreModuleCondition};

// A test context of the option model (no printer, no model) with the test module.
class OptHelpers : public ModelContextTest {
protected:
    void SetUp() override {
        // A fatal assertion inside the base `SetUp` returns only from that function. The wrapper
        // ends this one too, so the load below does not run on a context that was not created.
        ASSERT_NO_FATAL_FAILURE(ModelContextTest::SetUp());
        ASSERT_TRUE(OptLoadExtensionModules(ctx_, &kTestModule, 1));
        g_events = EventAnswers{};
    }
    void TearDown() override {
        // The list hangs on the context and must go before the base class tears that down. The
        // context can be null when `SetUp` failed early, since `TearDown` runs even then.
        if (ctx_ != nullptr) OptUnloadExtensionModules(ctx_);
        ModelContextTest::TearDown();
    }
};

// ---------------------------------------------------------------- units

TEST(OptHelpersUnits, ScaleBy254KnownValues) {
    // The results are unsigned 32-bit like the input, so the expected saturation value is simply
    // the largest value of the type.
    struct Case {
        uint32_t v, up, down;
    };
    const Case cases[] = {
        {0, 0, 0},
        {1, 3, 0},        // 2.54 rounded up; 1 * 100 / 254 truncates to 0
        {100, 254, 39},
        {254, 646, 100},
        {50, 127, 19},
        {3, 8, 1},
        {16909320, 42949673, 6657212},    // the last v whose v * 254 fits 32 bits
        {16909321, 42949676, 6657212},    // beyond it: no wrap
        {1690932005, 4294967293u, 665721261},  // the largest result that fits
        {1690932006, 0xFFFFFFFFu, 665721262},  // saturates
        {0xFFFFFFFFu, 0xFFFFFFFFu, 1690932005},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(OptScaleBy254Up(cases[i].v), cases[i].up);
        EXPECT_EQ(OptScaleBy254Down(cases[i].v), cases[i].down);
    }
}

// Scaling up and then down must not lose anything, and no smaller value may do the same. For v = 3
// the up result is 8: 800 / 254 gives 3 again, while 700 / 254 gives only 2.
TEST(OptHelpersUnits, ScaleUpIsTheLeastValueThatComesBack) {
    for (uint32_t v = 0; v < 3000; ++v) {
        const uint32_t r = OptScaleBy254Up(v);
        ASSERT_GE(OptScaleBy254Down(r), v) << v;
        // At v = 0 the result is 0, and r - 1 would wrap round to the largest 32-bit value.
        if (r > 0) {
            ASSERT_LT(OptScaleBy254Down(r - 1), v) << v;
        }
    }
    // Samples the top of the usable range. It must not go past 1690932005: from the next value on
    // the up result saturates, and the largest 32-bit value scales down to 1690932005 again, so
    // the way back would fall short.
    for (uint32_t v = 1690930000; v <= 1690932005; v += 97) {
        const uint32_t r = OptScaleBy254Up(v);
        ASSERT_GE(OptScaleBy254Down(r), v) << v;
        ASSERT_LT(OptScaleBy254Down(r - 1), v) << v;
    }
}

// ---------------------------------------------------------------- paper

TEST_F(OptHelpers, PaperInFitListFollowsTheStandardFitPaper) {
    struct Case {
        uint64_t fitClass;
        int32_t paper;
        BOOL expected;
    };
    const Case cases[] = {
        {OPT_FIT_PAPER_CLASS_SMALL, kPaperJisB4, TRUE},
        {OPT_FIT_PAPER_CLASS_SMALL, PAPER_A3, TRUE},
        {OPT_FIT_PAPER_CLASS_SMALL, PAPER_TABLOID, TRUE},
        {OPT_FIT_PAPER_CLASS_SMALL, 517, TRUE},
        {OPT_FIT_PAPER_CLASS_SMALL, PAPER_A4, FALSE},
        {OPT_FIT_PAPER_CLASS_SMALL, 0, FALSE},                  // the list's terminator is no entry
        {OPT_FIT_PAPER_CLASS_SMALL, FIT_PAPER_DIVIDER, FALSE},
        {OPT_FIT_PAPER_CLASS_LARGE, kPaperJisB4, FALSE},        // no divider: nothing fits A3 or Tabloid
        {OPT_FIT_PAPER_CLASS_LARGE, PAPER_A3, FALSE},
        {OPT_FIT_PAPER_CLASS_LARGE, 0, FALSE},
    };
    for (int inch = 0; inch < 2; ++inch) {
        // Runs every case under both standard pairs. The expected answers are the same, so the
        // choice between A4/A3 and Letter/Tabloid must not change which papers are accepted.
        Set(ITEM_qdmHiddenFunc16, inch);  // Letter/Tabloid instead of A4/A3
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(testing::Message() << "inch " << inch << " case " << i);
            // Must be set before each call, because the module hands out whatever the global holds
            // at that moment.
            g_events.fitClass = cases[i].fitClass;
            EXPECT_EQ(OptIsPaperInFitList(ctx_, cases[i].paper), cases[i].expected);
        }
    }
    EXPECT_FALSE(OptIsPaperInFitList(nullptr, kPaperJisB4));
}

TEST_F(OptHelpers, CustomPaperNeedsInchUnitAndTheCustomCode) {
    struct Case {
        int64_t unit, paper;
        BOOL expected;
    };
    // Both conditions are needed: unit 1 and paper code 256. Each wrong case changes one of the
    // two, and 257 shows that the code is matched exactly, not as a lower limit.
    const Case cases[] = {{1, 256, TRUE}, {0, 256, FALSE}, {1, 9, FALSE}, {1, 257, FALSE}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Set(ITEM_qdmDspUnit, cases[i].unit);
        Set(ITEM_dmPaperSize, cases[i].paper);
        EXPECT_EQ(OptIsCustomPaperSelected(ctx_), cases[i].expected);
    }
    EXPECT_FALSE(OptIsCustomPaperSelected(nullptr));
}

// ---------------------------------------------------------------- device values

TEST_F(OptHelpers, OneStepCountKeepsTheHigherCount) {
    struct Case {
        int64_t addressType;
        uint16_t item;
        std::vector<int32_t> codes;
        int64_t count;  // qdm1StepOptionNum afterwards (starts 9)
        int32_t state;
    };
    const Case cases[] = {
        {1, ITEM_qdmSourceOptionType1Step, {105}, 1, 1},
        {1, ITEM_qdmSourceOptionType1Step, {106}, 2, 2},
        {1, ITEM_qdmSourceOptionType1Step, {105, 106}, 2, 2},
        {1, ITEM_qdmSourceOptionType1Step, {106, 105}, 2, 2},
        {1, ITEM_qdmSourceOptionType1Step, {105, 105}, 1, 1},
        {1, ITEM_qdmSourceOptionType1Step, {104, 107}, 9, 0},
        {0, ITEM_qdmSourceOptionType1Step, {105, 106}, 9, 0},      // another address type
        {1, ITEM_qdmSourceOptionType2Step, {105, 106}, 9, 0},          // another option item
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Set(ITEM_qdmAddressType, cases[i].addressType);
        // 9 is a count the helper does not produce here, so finding it afterwards proves that the
        // item was not written.
        Set(ITEM_qdm1StepOptionNum, 9);
        // One state variable serves all codes of a case, since it is the helper's only memory
        // between calls. It has to start at 0 for each new case.
        int32_t state = 0;
        for (int32_t code : cases[i].codes) OptSetOneStepOptionCount(cases[i].item, code, &state, ctx_);
        EXPECT_EQ(Get(ITEM_qdm1StepOptionNum), cases[i].count);
        EXPECT_EQ(state, cases[i].state);
    }
    // The last case left address type 1 and the count 9 behind, so this call would write 1 if it
    // did not stop at the missing state pointer.
    OptSetOneStepOptionCount(ITEM_qdmSourceOptionType1Step, 105, nullptr, ctx_);  // no state: nothing
    EXPECT_EQ(Get(ITEM_qdm1StepOptionNum), 9);
}

TEST_F(OptHelpers, DeviceItemAndCustomFunctionBits) {
    OptSetDeviceItem(12345, ITEM_qdmPrinterMemory, 384, ctx_);
    EXPECT_EQ(Get(ITEM_qdmPrinterMemory), 384);
    OptSetDeviceItem(0, 1600, 1, ctx_);  // no such item: ignored
    // A number for a text item would be taken for the text's address: refused.
    ItemRecord* name = OptFindItem(ctx_, ITEM_wdmPrintPostTray9Name);
    ASSERT_NE(name, nullptr);
    // Fills the text with a visible character, so that a write through the refused call would show
    // in the first byte.
    std::memset(OptGetItemAddress(ctx_, name), 'n', 17);
    OptSetDeviceItem(0, ITEM_wdmPrintPostTray9Name, 1, ctx_);
    EXPECT_EQ(OptGetItemAddress(ctx_, name)[0], 'n');

    Set(ITEM_wdmCustomFunc0, 1);
    Set(ITEM_wdmCustomFunc31, 1);
    // Set to 1 so that the expected 0 for this item can only come from the range check. Without
    // it, reading the stored value would give 0 as well and the case would prove nothing.
    Set(ITEM_wdmCustomFunc31 + 1, 1);  // wdmCustomMediaMaxNum, a number
    struct Case {
        uint16_t item;
        int32_t expected;
    };
    // Both ends of the range answer their stored 1, and the item after the first one is inside the
    // range but not set. The last two cases lie one item below and one above the range.
    const Case cases[] = {{ITEM_wdmCustomFunc0, 1},      {ITEM_wdmCustomFunc31, 1}, {ITEM_wdmCustomFunc0 + 1, 0},
                          {ITEM_wdmCustomFunc0 - 1, 0},  {ITEM_wdmCustomFunc31 + 1, 0}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(OptGetCustomFuncBit(ctx_, cases[i].item), cases[i].expected);
    }
}

// The types 0x100 and 0x101 have the low bytes 0 and 1, so they must store the same texts as the
// types 0 and 1.
TEST_F(OptHelpers, DriverIdentifierByTheLowByteOfTheDriverType) {
    ItemRecord* other = OptFindItem(ctx_, ITEM_qdmOther);
    ASSERT_NE(other, nullptr);
    const uint32_t types[] = {0, 1, 0x100, 0x101};
    for (uint32_t type : types) {
        SCOPED_TRACE(type);
        std::memset(OptGetItemAddress(ctx_, other), 'x', 33);  // the whole width must be rewritten
        Set(ITEM_qdmDriverType, type);
        OptSetDriverIdentifier(ctx_);
        const uint8_t* stored = OptGetItemAddress(ctx_, other);
        const WCHAR* id = OptGetDriverIdentifierText(type & 0xFF);
        std::string expected;
        // Copies the wide text character by character into bytes, because the item holds a narrow
        // string that is compared below.
        for (size_t i = 0; id[i] != 0; ++i) expected += static_cast<char>(id[i]);
        ASSERT_EQ(expected.size(), 14u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored), 14), expected);
        // The text takes 14 of the 33 bytes. The other 19 must be zero, not just the one after the
        // text, or remains of an older value would stay in the item.
        for (size_t i = 14; i < 33; ++i) EXPECT_EQ(stored[i], 0) << i;
    }

    // Without a buffer nothing is written.
    std::memset(OptGetItemAddress(ctx_, other), 'x', 33);
    // Fails the first allocation made after this point, which the helper needs for its buffer. The
    // first and last byte are then checked, so neither a partial write nor a cleared item would
    // pass.
    PlatInjectFault(PLAT_FAULT_ALLOC, 1, ERROR_NOT_ENOUGH_MEMORY, FALSE);
    OptSetDriverIdentifier(ctx_);
    PlatClearFaults();
    EXPECT_EQ(OptGetItemAddress(ctx_, other)[0], 'x');
    EXPECT_EQ(OptGetItemAddress(ctx_, other)[32], 'x');
}

TEST(OptHelpersSwitches, FixedSwitchesOfThisBuild) {
    EXPECT_FALSE(OptBuildSwitchOff());
    EXPECT_TRUE(OptBuildSwitchOn());
    EXPECT_FALSE(OptHasModelFeature15());  // the tray-name substitution list stays unused
}

// ---------------------------------------------------------------- model choices

// A feature node and a two-choice list laid out as a relocated image holds them.
struct FakeFeature {
    // The byte arrays are read as records with 64-bit fields, hence the alignment. Everything not
    // written by the constructor is zero, so the `next` field of `second` ends the list.
    alignas(8) uint8_t node[MDL_NODE_SIZE] = {};
    alignas(8) uint8_t first[MDL_CHOICE_SIZE] = {};
    alignas(8) uint8_t second[MDL_CHOICE_SIZE] = {};
    FakeFeature(uint16_t type) {
        MdlWriteU16(node, MDL_NODE_TYPE, type);
        // Links `first` to the `second` of this very object. A copy would still point into the
        // original, so each test builds its object in place and uses it there.
        MdlWriteU64(first, MDL_CHOICE_NEXT, reinterpret_cast<uintptr_t>(second));
        MdlWriteU16(first, MDL_CHOICE_VALUE, 1);
        MdlWriteU16(second, MDL_CHOICE_VALUE, 2);
    }
    const ModelNode* Node() const { return reinterpret_cast<const ModelNode*>(node); }
    const ChoiceRecord* First() const { return reinterpret_cast<const ChoiceRecord*>(first); }
    const ChoiceRecord* Second() const { return reinterpret_cast<const ChoiceRecord*>(second); }
};

TEST(OptHelpersChoices, NextChoiceOnlyForChoiceLists) {
    struct Case {
        uint16_t type;
        bool list;
    };
    // The types 0x1001 and 0x2102 are lists like 1 and 2, so the extra upper bits are ignored.
    // Type 3 is no list, which shows that the kind is compared as a value and not tested bit by
    // bit.
    const Case cases[] = {{1, true}, {2, true}, {0x1001, true}, {0x2102, true},
                          {4, false}, {8, false}, {16, false}, {0, false}, {3, false}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        FakeFeature f(cases[i].type);
        // The link is present in every case. For the other types null must come from the type
        // check, since following the field would find the second choice.
        EXPECT_EQ(OptGetNextChoice(f.Node(), f.First()), cases[i].list ? f.Second() : nullptr);
        EXPECT_EQ(OptGetNextChoice(f.Node(), f.Second()), nullptr);  // end of the list
    }
    FakeFeature f(1);
    EXPECT_EQ(OptGetNextChoice(nullptr, f.First()), nullptr);
    EXPECT_EQ(OptGetNextChoice(f.Node(), nullptr), nullptr);
}

// ---------------------------------------------------------------- print notification

struct NotifyDouble {
    // The order of the first four fields matters: the tests assign `{capAnswer, caps, valueAnswer,
    // value}` by position. Such an assignment also sets both counters back to 0 and empties the
    // name, which starts a new case.
    DWORD capAnswer = 0;
    DWORD caps = 0;
    DWORD valueAnswer = 0;
    DWORD value = 0;
    int capCalls = 0;
    int valueCalls = 0;
    std::string name;
};
NotifyDouble g_notify;

// Stands in for the first export. It fills `caps` even when `capAnswer` reports an error, so a
// caller that ignores the return value would be caught by the last case.
DWORD WINAPI notify_capability(const char* printerName, DWORD* caps) {
    ++g_notify.capCalls;
    // A `std::string` must not be built from a null pointer, so a missing name is recorded as a
    // marker text.
    g_notify.name = printerName != nullptr ? printerName : "<null>";
    *caps = g_notify.caps;
    return g_notify.capAnswer;
}
DWORD WINAPI notify_value(DWORD* value) {
    ++g_notify.valueCalls;
    *value = g_notify.value;
    return g_notify.valueAnswer;
}

// Bit 0 belongs to the completion item and bit 1 to the error item, for capabilities and values
// alike. In the first case caps 0x3 gives support {1, 1}, and value 0x2 gives the current settings
// {0, 1}.
TEST_F(OptHelpers, PrintNotificationAnswersReachTheItems) {
    struct Case {
        DWORD capAnswer, caps;
        uint32_t flags;
        DWORD valueAnswer, value;
        int valueCalls;
        int64_t support[2];  // qdmSupportFunc2SelectJobComplete, ...Err
        int64_t current[2];  // qdmFunc2SelectJobComplete, ...Err (both start 1)
    };
    const Case cases[] = {
        {0, 0x3, 0, 0, 0x2, 1, {1, 1}, {0, 1}},
        {0, 0x1, 0, 0, 0x1, 1, {1, 0}, {1, 0}},
        {0, 0x6, 0, 0, 0x0, 1, {0, 1}, {0, 0}},                          // only bits 0 and 1 count
        {0, 0x3, PRINT_NOTIFY_CAPABILITY_ONLY, 0, 0x0, 0, {1, 1}, {1, 1}},
        {0, 0x3, 0, 5, 0x0, 1, {1, 1}, {1, 1}},                          // the value call fails: values kept
        {1, 0x3, 0, 0, 0x0, 0, {0, 0}, {1, 1}},                          // the capability call fails
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        g_notify = {c.capAnswer, c.caps, c.valueAnswer, c.value};
        // All four items start at 1, so each expected 0 is a real write. An expected 1 among the
        // current settings shows, in the failing and capability-only cases, that the old value was
        // kept.
        Set(ITEM_qdmSupportFunc2SelectJobComplete, 1);
        Set(ITEM_qdmSupportFunc2SelectJobErr, 1);
        Set(ITEM_qdmFunc2SelectJobComplete, 1);
        Set(ITEM_qdmFunc2SelectJobErr, 1);
        lstrcpynW(ctx_->work->printerName, u"Printer A", MAX_PATH);
        OptApplyPrintNotification(ctx_, c.flags, notify_capability, notify_value);
        EXPECT_EQ(g_notify.capCalls, 1);
        EXPECT_EQ(g_notify.name, "Printer A");
        // The value call is left out when the flag asks for capabilities only and when the
        // capability call fails.
        EXPECT_EQ(g_notify.valueCalls, c.valueCalls);
        EXPECT_EQ(Get(ITEM_qdmSupportFunc2SelectJobComplete), c.support[0]);
        EXPECT_EQ(Get(ITEM_qdmSupportFunc2SelectJobErr), c.support[1]);
        EXPECT_EQ(Get(ITEM_qdmFunc2SelectJobComplete), c.current[0]);
        EXPECT_EQ(Get(ITEM_qdmFunc2SelectJobErr), c.current[1]);
    }

    // A missing export: the support items are cleared and nothing is called.
    g_notify = {0, 0x3, 0, 0x3};
    Set(ITEM_qdmSupportFunc2SelectJobComplete, 1);
    OptApplyPrintNotification(ctx_, 0, notify_capability, nullptr);
    OptApplyPrintNotification(ctx_, 0, nullptr, notify_value);
    // Both exports must be present before either is used; with only one of them the other is not
    // called in part. One sum covers both attempts.
    EXPECT_EQ(g_notify.capCalls + g_notify.valueCalls, 0);
    EXPECT_EQ(Get(ITEM_qdmSupportFunc2SelectJobComplete), 0);
}

TEST_F(OptHelpers, PrintNotificationWithoutAWorkingModule) {
    // The module double of the loader tests has neither export.
    std::ifstream in(std::string(QUMA_BUILD_DIR) + "/modules/testdouble/qumatestdouble.so", std::ios::binary);
    const std::string noExports((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    enum Setup { Absent, NotAModule, WithoutExports, NoMemory };
    for (Setup setup : {Absent, NotAModule, WithoutExports, NoMemory}) {
        SCOPED_TRACE(setup);
        if (setup == WithoutExports && noExports.empty()) {
            // Reports a missing build product as a failure but goes on, so the remaining setups
            // are still tested.
            ADD_FAILURE() << "modules/testdouble is not built";
            continue;
        }
        // Each pass starts without the module, because the pass before may have written one. For
        // `Absent` and `NoMemory` it stays that way.
        DeleteFileW(u"C:\\Windows\\System32\\ZAZADad.dll");
        if (setup == NotAModule) WriteHostFile("C/Windows/System32/ZAZADad.dll", "not a module");
        if (setup == WithoutExports) WriteHostFile("C/Windows/System32/ZAZADad.dll", noExports);
        Set(ITEM_qdmSupportFunc2SelectJobComplete, 1);
        Set(ITEM_qdmSupportFunc2SelectJobErr, 1);
        // The current setting must survive all four setups. Only the two support items are cleared
        // when the module cannot be asked.
        Set(ITEM_qdmFunc2SelectJobComplete, 1);
        if (setup == NoMemory) PlatInjectFault(PLAT_FAULT_ALLOC, 1, ERROR_NOT_ENOUGH_MEMORY, FALSE);
        OptQueryPrintNotification(ctx_, 0);
        PlatClearFaults();
        EXPECT_EQ(Get(ITEM_qdmSupportFunc2SelectJobComplete), 0);
        EXPECT_EQ(Get(ITEM_qdmSupportFunc2SelectJobErr), 0);
        EXPECT_EQ(Get(ITEM_qdmFunc2SelectJobComplete), 1);
        // `GetModuleHandleW` finds only modules that are already loaded and does not load one
        // itself. Null therefore shows that the query released whatever it had loaded, which
        // matters most when the library loads but lacks the exports.
        EXPECT_EQ(GetModuleHandleW(u"C:\\Windows\\System32\\ZAZADad.dll"), nullptr) << "the module stays loaded";
    }
}

// ---------------------------------------------------------------- chapters

TEST_F(OptHelpers, PrepareChapterDataAnswersTheModulesWord) {
    // The helper raises event 12 with the word set to 1 and returns the word as it stands
    // afterwards. Here the module only looks at it, so 1 comes back; below it claims and writes 0,
    // and that becomes the answer.
    EXPECT_EQ(OptPrepareChapterData(ctx_), 1u);  // nobody answers: the word as raised
    EXPECT_EQ(g_events.prepareSeen, 1u);
    g_events.answerPrepare = true;
    g_events.prepareResult = 0;
    EXPECT_EQ(OptPrepareChapterData(ctx_), 0u);
    // Without a context the answer is 0, not the 1 that an unanswered event gives.
    EXPECT_EQ(OptPrepareChapterData(nullptr), 0u);
}

class OptHelpersPrinter : public SamplePrinterTest {
protected:
    void TearDown() override {
        // Releases the module lists while the contexts still exist; the base class runs
        // afterwards. An unload without a list does nothing, so contexts that have none need no
        // check.
        for (DriverContext* ctx : contexts_) OptUnloadExtensionModules(ctx);
        SamplePrinterTest::TearDown();
    }
};

TEST_F(OptHelpersPrinter, ChapterLimitsAndChapterItemsInTheSettingsIni) {
    DriverContext* ctx = Started(0);
    ASSERT_NE(ctx, nullptr);
    // The printer name is the section of the settings file, both for the limits read here and for
    // the items saved below.
    const WCHAR* section = OptGetPrinterName(ctx);

    struct Case {
        const WCHAR* max;       // "ChapterMax" (null: absent)
        const WCHAR* trayMax;   // "ChapterTrayMax"
        int64_t expectedMax, expectedTrayMax;
    };
    // A null value makes `WritePrivateProfileStringW` delete the key. In the last case this
    // removes the tray limit 3 left by the case before, so the expected 0 really comes from an
    // absent key.
    const Case cases[] = {{nullptr, nullptr, 0, 0}, {u"12", u"3", 12, 3}, {u"7", nullptr, 7, 0}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Starts both items at 99, so that an absent key must actively set 0; leaving the old
        // value in place would fail.
        OptSetItemValue(ctx, ITEM_wdmChapterMax, 99);
        OptSetItemValue(ctx, ITEM_wdmChapterTrayMax, 99);
        WritePrivateProfileStringW(section, u"ChapterMax", cases[i].max, kSampleSettingsIni);
        WritePrivateProfileStringW(section, u"ChapterTrayMax", cases[i].trayMax, kSampleSettingsIni);
        OptLoadChapterLimits(ctx);
        EXPECT_EQ(Value(ctx, ITEM_wdmChapterMax), cases[i].expectedMax);
        EXPECT_EQ(Value(ctx, ITEM_wdmChapterTrayMax), cases[i].expectedTrayMax);
    }

    // Saved by item name, only what the modules let through.
    OptUnloadExtensionModules(ctx);
    ASSERT_TRUE(OptLoadExtensionModules(ctx, &kTestModule, 1));
    g_events = EventAnswers{};
    g_events.onlyItemWritten = ITEM_wdmChapterMax;
    OptSetItemValue(ctx, ITEM_wdmChapterMax, 12);
    OptSetItemValue(ctx, ITEM_wdmChapterTrayMax, 5);
    // The tray item is held back by the module, yet the save still counts as successful. The key
    // written is the item's own name, `wdmChapterMax`, and not the `ChapterMax` that the limits
    // are read from.
    EXPECT_TRUE(OptSaveChapterItems(ctx));
    EXPECT_EQ(Ini(section, u"wdmChapterMax"), u"12");
    EXPECT_EQ(Ini(section, u"wdmChapterTrayMax"), u"<absent>");
    EXPECT_FALSE(OptSaveChapterItems(nullptr));
}

TEST_F(OptHelpersPrinter, NodesAndChoicesOfTheModel) {
    DriverContext* ctx = Context(0);
    ASSERT_NE(ctx, nullptr);
    // The symbol is taken from a node the model really has, so the lookup is tested with a valid
    // number without fixing one in the test.
    const ModelNode* paper = MdlFindFeatureNode(ITEM_dmPaperSize, ctx);
    ASSERT_NE(paper, nullptr);
    const uint16_t symbol = MdlReadU16(paper, MDL_NODE_SYMBOL);
    const ModelNode* bySymbol = OptFindNodeBySymbol(ctx, symbol);
    ASSERT_NE(bySymbol, nullptr);
    EXPECT_EQ(MdlReadU16(bySymbol, MDL_NODE_SYMBOL), symbol);
    EXPECT_EQ(OptFindNodeBySymbol(ctx, 0xFFFF), nullptr);
    EXPECT_EQ(OptFindNodeBySymbol(nullptr, symbol), nullptr);

    // Walking the paper choices visits every choice once.
    int32_t walked = 0;
    // The limit of 10000 ends the loop if the links ever form a circle. The comparison with the
    // counted choices would then fail instead of the test hanging.
    for (const ChoiceRecord* c = MdlGetFeatureChoiceList(ITEM_dmPaperSize, ctx, nullptr); c != nullptr && walked < 10000;
         c = OptGetNextChoice(paper, c))
        ++walked;
    // At least two choices are needed, or the walk would not have followed a single link.
    EXPECT_GT(walked, 1);
    EXPECT_EQ(walked, MdlCountFeatureChoices(ITEM_dmPaperSize, ctx));

    // No symbol, no node: not disabled.
    EXPECT_FALSE(OptIsFeatureDisabledBySymbol(ctx, 0));
    EXPECT_FALSE(OptIsFeatureDisabledBySymbol(ctx, 0xFFFF));
    EXPECT_FALSE(OptIsFeatureDisabledBySymbol(nullptr, symbol));
}

}  // namespace
