// The judge evaluator and the rule tests: hand-built codes on a test context,
// hand-built relocated images for the rule records (placed at offsets that are
// 2 mod 8, as a real image may place them), and the sample model's rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core_flavour.h"
#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "opt_test_context.h"
#include "option/opt_modules.h"
#include "option/option.h"
#include "plat_fixture.h"
#include "plat_test.h"
#include "sample_install.h"
#include "sample_printer_fixture.h"
#include "model/mdl_build.h"
#include "model/model.h"
#include "winbase_mem.h"
#include "winerror.h"

namespace {

typedef std::vector<RuleInstr> Code;

// ---------------------------------------------------------------- module condition double

// Condition handler of module 2 (codes 1292-1307): counts its calls and
// answers g_conditionAnswer.
int g_conditionCalls = 0;
int g_conditionAnswer = 0;
int counting_condition(DriverContext*, uint16_t, void*) {
    ++g_conditionCalls;
    return g_conditionAnswer;
}
constexpr uint16_t kCountedCondition = MODULE_CONDITION_CMM_FIRST;

// A test context with an evaluation stack and a module list whose module 2
// answers the counting condition.
class MdlEvalTest : public PlatTest {
protected:
    void SetUp() override {
        PlatTest::SetUp();
        ctx_ = TestCreateOptContext();
        ASSERT_NE(ctx_, nullptr);
        ASSERT_EQ(MdlAllocEvalStack(ctx_), 0);
        rows_[MODULE_CMM].pfnOnCondition = counting_condition;
        modules_.rows = rows_;
        modules_.count = MODULE_COUNT;
        ctx_->work->modules = &modules_;
        g_conditionCalls = 0;
        g_conditionAnswer = 0;
    }
    void TearDown() override {
        if (ctx_ != nullptr) {
            ctx_->work->modules = nullptr;
            MdlFreeEvalStack(ctx_);
            TestFreeOptContext(ctx_);
        }
        CoreSetFlavour(CoreFlavour::None);
        MdlSetBuiltInFunctionRunner(nullptr);
        PlatTest::TearDown();
    }

    uint32_t eval(const Code& code) { return MdlEvalJudge(code.data(), ctx_); }
    uint32_t depth() const { return MdlGetEvalDepth(ctx_); }

    DriverContext* ctx_ = nullptr;
    ExtensionModule rows_[MODULE_COUNT] = {};
    ModuleList modules_ = {};
};

constexpr RuleInstr item(uint16_t id) { return RuleInstr{RULE_INSTR_ITEM, id}; }
constexpr RuleInstr cnst(uint16_t v) { return RuleInstr{RULE_INSTR_CONST, v}; }
constexpr RuleInstr op(uint16_t o) { return RuleInstr{RULE_INSTR_OPERATOR, o}; }
constexpr RuleInstr kEnd = {RULE_INSTR_OPERATOR, RULE_OP_END};

// ---------------------------------------------------------------- stack

TEST_F(MdlEvalTest, StackPushAndPopAreBoundsChecked) {
    for (uint32_t i = 1; i <= MDL_EVAL_STACK_DEPTH; ++i) ASSERT_EQ(MdlPushEval(ctx_, 1000 + i), i);
    EXPECT_EQ(MdlPushEval(ctx_, 7), 0u);  // full: nothing stored
    EXPECT_EQ(depth(), MDL_EVAL_STACK_DEPTH);
    for (uint32_t i = MDL_EVAL_STACK_DEPTH; i >= 1; --i) ASSERT_EQ(MdlPopEval(ctx_), 1000 + i);
    EXPECT_EQ(MdlPopEval(ctx_), 0u);  // empty
    EXPECT_EQ(depth(), 0u);

    // A context without stack: nothing is pushed or evaluated.
    MdlFreeEvalStack(ctx_);
    EXPECT_EQ(ctx_->work->judgeStack, nullptr);
    EXPECT_EQ(MdlPushEval(ctx_, 1), 0u);
    EXPECT_EQ(MdlPopEval(ctx_), 0u);
    EXPECT_EQ(eval({cnst(1), kEnd}), 0u);
    MdlFreeEvalStack(ctx_);  // twice: no effect
    EXPECT_EQ(MdlPushEval(nullptr, 1), 0u);
    EXPECT_EQ(MdlAllocEvalStack(nullptr), -1);
}

TEST_F(MdlEvalTest, AllocFailsCleanlyWithoutMemory) {
    MdlFreeEvalStack(ctx_);
    PlatInjectFault(PLAT_FAULT_ALLOC, 1, ERROR_NOT_ENOUGH_MEMORY, FALSE);
    EXPECT_EQ(MdlAllocEvalStack(ctx_), -1);
    EXPECT_EQ(ctx_->work->judgeStack, nullptr);
    PlatClearFaults();
    ASSERT_EQ(MdlAllocEvalStack(ctx_), 0);
    EXPECT_EQ(depth(), 0u);
}

// ---------------------------------------------------------------- operators and constants

TEST_F(MdlEvalTest, OperatorsApplyStrictlyLeftToRight) {
    struct Case {
        Code code;
        uint32_t expected;
    };
    const Case cases[] = {
        {{cnst(1), cnst(2), op(RULE_OP_GT), kEnd}, 0},  // 1 > 2
        {{cnst(2), cnst(1), op(RULE_OP_GT), kEnd}, 1},  // 2 > 1
        {{cnst(1), cnst(2), op(RULE_OP_LT), kEnd}, 1},
        {{cnst(2), cnst(2), op(RULE_OP_LT), kEnd}, 0},
        {{cnst(2), cnst(2), op(RULE_OP_GE), kEnd}, 1},
        {{cnst(1), cnst(2), op(RULE_OP_GE), kEnd}, 0},
        {{cnst(2), cnst(2), op(RULE_OP_LE), kEnd}, 1},
        {{cnst(3), cnst(2), op(RULE_OP_LE), kEnd}, 0},
        {{cnst(4), cnst(4), op(RULE_OP_EQ), kEnd}, 1},
        {{cnst(4), cnst(5), op(RULE_OP_NE), kEnd}, 1},
        {{cnst(4), cnst(4), op(RULE_OP_NE), kEnd}, 0},
        {{cnst(0), op(RULE_OP_NOT), kEnd}, 1},
        {{cnst(9), op(RULE_OP_NOT), kEnd}, 0},
        {{cnst(3), cnst(7), op(RULE_OP_AND), kEnd}, 1},
        {{cnst(0), cnst(7), op(RULE_OP_OR), kEnd}, 1},
        {{cnst(0), cnst(0), op(RULE_OP_OR), kEnd}, 0},
        // AND pops both operands even when the first is 0: OR then sees 9 and 0.
        {{cnst(9), cnst(0), cnst(7), op(RULE_OP_AND), op(RULE_OP_OR), kEnd}, 1},
        {{cnst(0), cnst(0), cnst(7), op(RULE_OP_AND), op(RULE_OP_OR), kEnd}, 0},
        // (5 > 3) = 1, then 1 == 1: no precedence, strictly in code order.
        {{cnst(5), cnst(3), op(RULE_OP_GT), cnst(1), op(RULE_OP_EQ), kEnd}, 1},
        // Constants span 0..65535 and the result is the value itself.
        {{cnst(65535), kEnd}, 65535},
        {{cnst(0), kEnd}, 0},
        // Kind 4, kind 0 and operators 0 and 11 change nothing.
        {{cnst(5), RuleInstr{4, 0}, RuleInstr{0, 9}, op(11), op(0), kEnd}, 5},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(eval(cases[i].code), cases[i].expected);
        EXPECT_EQ(depth(), 0u);
    }
    EXPECT_EQ(MdlEvalJudge(nullptr, ctx_), 0u);
}

// ---------------------------------------------------------------- operand items

TEST_F(MdlEvalTest, ItemOperandsPushTheirUiValue) {
    // dmPaperSize has a value map: stored 9 (A4) reads as its UI choice id.
    OptSetItemValue(ctx_, ITEM_dmPaperSize, 9);
    auto a4Ui = static_cast<uint16_t>(OptGetItemUiValueById(ctx_, ITEM_dmPaperSize, nullptr));
    ASSERT_NE(a4Ui, 9);
    EXPECT_EQ(eval({item(ITEM_dmPaperSize), cnst(a4Ui), op(RULE_OP_EQ), kEnd}), 1u);
    EXPECT_EQ(eval({item(ITEM_dmPaperSize), cnst(9), op(RULE_OP_EQ), kEnd}), 0u);

    // {1, 8} {2, 9} {3, 1}: 1 exactly when the UI value of item 8 is 9.
    OptSetItemUiValueById(ctx_, ITEM_dmPaperSize, 9);
    const Code isNine = {item(8), cnst(9), op(RULE_OP_EQ), kEnd};
    EXPECT_EQ(eval(isNine), OptGetItemUiValueById(ctx_, 8, nullptr) == 9 ? 1u : 0u);
    OptSetItemValue(ctx_, ITEM_dmPaperSize, 9);
    EXPECT_EQ(eval(isNine), 0u);

    // All 32 bits set is the largest number, not -1.
    OptSetItemValue(ctx_, ITEM_dmFields, static_cast<int64_t>(0xFFFFFFFFu));
    EXPECT_EQ(eval({item(ITEM_dmFields), cnst(65535), op(RULE_OP_GT), kEnd}), 1u);
    EXPECT_EQ(eval({item(ITEM_dmFields), kEnd}), 0xFFFFFFFFu);
    // A signed item holding -1 compares as 0xFFFFFFFF too.
    OptSetItemValue(ctx_, ITEM_dmCopies, -1);
    EXPECT_EQ(eval({item(ITEM_dmCopies), cnst(1), op(RULE_OP_LT), kEnd}), 0u);
}

TEST_F(MdlEvalTest, TextItemsPushTheirLengthInCharacters) {
    ItemRecord* ansi = OptFindItem(ctx_, ITEM_qdmHFFontName);  // 8-bit text, 32 bytes
    ItemRecord* wide = OptFindItem(ctx_, ITEM_dmDeviceName);   // UTF-16 text, 64 bytes
    ASSERT_NE(ansi, nullptr);
    ASSERT_NE(wide, nullptr);
    struct Case {
        ItemRecord* item;
        const WCHAR* text;
        uint32_t expected;
    };
    const Case cases[] = {
        {ansi, u"", 0},
        {ansi, u"Arial", 5},
        {ansi, u"0123456789012345678901234567890123456789", 31},  // cut to the width, terminator included
        {wide, u"", 0},
        {wide, u"QUMA printer", 12},
        {wide, u"0123456789012345678901234567890123456789", 31},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        OptSetItemText(ctx_, cases[i].item, cases[i].text);
        auto id = static_cast<uint16_t>(cases[i].item->id);
        EXPECT_EQ(eval({item(id), kEnd}), cases[i].expected);
        EXPECT_EQ(depth(), 0u);
    }
    // No buffer for the text: the evaluation ends with 0.
    OptSetItemText(ctx_, ansi, u"Arial");
    PlatInjectFault(PLAT_FAULT_ALLOC, 1, ERROR_NOT_ENOUGH_MEMORY, FALSE);
    EXPECT_EQ(eval({cnst(0), item(ITEM_qdmHFFontName), op(RULE_OP_GE), kEnd}), 0u);
    PlatClearFaults();
    EXPECT_EQ(depth(), 0u);
}

TEST_F(MdlEvalTest, ConditionRangesAreDispatched) {
    // A device condition answers from its dispatch, never the value stored
    // at its item; codes without a predicate answer 0.
    OptSetItemValue(ctx_, 851, 1);
    ASSERT_EQ(OptGetItemValue(ctx_, 851, nullptr), 1);
    EXPECT_EQ(eval({item(851), kEnd}), 0u);
    for (uint32_t code : {723u, 831u, 914u, 0x10000u + 831u}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(MdlEvalDeviceCondition(ctx_, code), 0);
    }

    // Module conditions go through the module list.
    g_conditionAnswer = 1;
    EXPECT_EQ(eval({item(kCountedCondition), kEnd}), 1u);
    g_conditionAnswer = 0;
    EXPECT_EQ(eval({item(kCountedCondition), kEnd}), 0u);
    EXPECT_EQ(g_conditionCalls, 2);

    // The core hook range.
    EXPECT_EQ(eval({item(ITEM_wdmJudgeHookCore00 + 1), kEnd}), 0u);
}

TEST_F(MdlEvalTest, TheLastOperandIsReadOncePerEvaluation) {
    g_conditionAnswer = 1;
    // Equal operands (with only constants between them) read the item once.
    EXPECT_EQ(eval({item(kCountedCondition), item(kCountedCondition), op(RULE_OP_AND), cnst(1), op(RULE_OP_EQ),
                    item(kCountedCondition), op(RULE_OP_AND), kEnd}),
              1u);
    EXPECT_EQ(g_conditionCalls, 1);
    // Another operand between them replaces the cached one.
    g_conditionCalls = 0;
    EXPECT_EQ(eval({item(kCountedCondition), item(kCountedCondition + 1), op(RULE_OP_OR), item(kCountedCondition),
                    op(RULE_OP_AND), kEnd}),
              1u);
    EXPECT_EQ(g_conditionCalls, 3);  // module 2 answers 1293 too
    // Nothing is kept from one evaluation to the next.
    g_conditionCalls = 0;
    eval({item(kCountedCondition), kEnd});
    eval({item(kCountedCondition), kEnd});
    EXPECT_EQ(g_conditionCalls, 2);
}

TEST_F(MdlEvalTest, CoreHookPreviewPrint) {
    // The stored values that make code 1420 hold; each case breaks one.
    auto set_all = [&] {
        OptSetItemValue(ctx_, ITEM_qdmFrontFunc, 0x100);
        OptSetItemValue(ctx_, ITEM_qdmAPIUseFlag, 0);
        OptSetItemValue(ctx_, ITEM_qdmJobBinder, 2);
        OptSetItemValue(ctx_, ITEM_qdmPreviewPrint, 1);
        OptSetItemValue(ctx_, ITEM_qdmGAInstalled, 1);
    };
    struct Case {
        uint16_t item;
        int64_t value;  // 0: leave all set
        int expected;
    };
    const Case cases[] = {
        {0, 0, 1},
        {ITEM_qdmFrontFunc, 0xFF, 0},
        {ITEM_qdmAPIUseFlag, 1, 0},
        {ITEM_qdmJobBinder, 3, 0},
        {ITEM_qdmPreviewPrint, 0, 0},
        {ITEM_qdmGAInstalled, 0, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        set_all();
        if (cases[i].item != 0) OptSetItemValue(ctx_, cases[i].item, cases[i].value);
        EXPECT_EQ(MdlEvalCoreHook(ctx_, ITEM_wdmJudgeHookCore00), cases[i].expected);
        EXPECT_EQ(eval({item(ITEM_wdmJudgeHookCore00), kEnd}), static_cast<uint32_t>(cases[i].expected));
    }
    set_all();
    EXPECT_EQ(MdlEvalCoreHook(ctx_, ITEM_wdmJudgeHookCore00 + 1), 0);
}

// ---------------------------------------------------------------- early ends

TEST_F(MdlEvalTest, EveryEndLeavesTheStackAsFound) {
    ASSERT_EQ(MdlPushEval(ctx_, 0xDEADBEEF), 1u);  // a value below the evaluation
    Code overflow(300, cnst(1));
    overflow.push_back(kEnd);
    struct Case {
        Code code;
        uint32_t expected;
    };
    const Case cases[] = {
        {{cnst(5), cnst(6), item(1600), op(RULE_OP_EQ), kEnd}, 0},  // unknown item
        {{cnst(5), item(0), kEnd}, 0},                               // id 0 names no item
        {overflow, 0},                                               // more values than the stack holds
        {{op(RULE_OP_EQ), kEnd}, 0},                                 // underflow: never below the entry depth
        {{cnst(1), op(RULE_OP_AND), kEnd}, 0},
        {{op(RULE_OP_NOT), kEnd}, 0},
        {{kEnd}, 0},
        {{cnst(1), cnst(2), cnst(3), kEnd}, 3},                      // values left over
        {{cnst(7), kEnd}, 7},
    };
    for (int round = 0; round < 2; ++round) {  // repeated ends never walk the stack
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(eval(cases[i].code), cases[i].expected);
            EXPECT_EQ(depth(), 1u);
        }
    }
    EXPECT_EQ(MdlPopEval(ctx_), 0xDEADBEEFu);
}

// ---------------------------------------------------------------- hand-built images

// A relocated image laid out by hand: the header, then records placed at
// offsets that are 2 mod 8. Reference fields hold final addresses at once.
// malloc aligns to 16 bytes on both platforms, more than the image's 8
// (the Windows C runtime has no aligned_alloc).
class HandImage {
public:
    HandImage() : bytes_(static_cast<uint8_t*>(std::malloc(kSize))) {
        std::memset(bytes_, 0, kSize);
        pos_ = MDL_IMAGE_HEADER_SIZE + 2;
    }
    ~HandImage() { std::free(bytes_); }
    HandImage(const HandImage&) = delete;
    HandImage& operator=(const HandImage&) = delete;

    ModelImage* image() {
        MdlWriteU32(bytes_, MDL_HDR_CB_IMAGE, pos_);
        return reinterpret_cast<ModelImage*>(bytes_);
    }
    uint8_t* at(size_t offset) { return offset != 0 ? bytes_ + offset : nullptr; }
    // Reserves a zeroed record; answers its offset (even, never 8-aligned).
    size_t reserve(size_t cb) {
        size_t offset = pos_;
        pos_ += (cb + 1) / 2 * 2;
        if (pos_ % 8 == 0) pos_ += 2;
        EXPECT_LT(pos_, kSize);
        return offset;
    }
    void link(size_t record, size_t field, size_t target) {
        MdlWriteU64(at(record), field, target != 0 ? reinterpret_cast<uintptr_t>(at(target)) : 0);
    }
    size_t code(const Code& instrs) {
        size_t offset = reserve(instrs.size() * sizeof(RuleInstr));
        std::memcpy(at(offset), instrs.data(), instrs.size() * sizeof(RuleInstr));
        return offset;
    }
    // A FeatureRules entry, prepended to the Exclusive list.
    size_t rules(uint16_t symbol, size_t exclude, size_t grey) {
        size_t r = reserve(MDL_FRULES_SIZE);
        MdlWriteU16(at(r), MDL_FRULES_SYMBOL, symbol);
        link(r, MDL_FRULES_EXCLUDE, exclude);
        link(r, MDL_FRULES_GREY, grey);
        MdlWriteU64(at(r), MDL_FRULES_NEXT, MdlReadU64(bytes_, MDL_HDR_EXCLUSIVE));
        MdlWriteU64(bytes_, MDL_HDR_EXCLUSIVE, reinterpret_cast<uintptr_t>(at(r)));
        return r;
    }
    // A ChoiceRule prepended to the entry's Item list.
    size_t choiceRule(size_t rules, uint16_t value, size_t exclude, size_t grey) {
        size_t c = reserve(MDL_CRULE_SIZE);
        MdlWriteU16(at(c), MDL_CRULE_VALUE, value);
        link(c, MDL_CRULE_EXCLUDE, exclude);
        link(c, MDL_CRULE_GREY, grey);
        MdlWriteU64(at(c), MDL_CRULE_NEXT, MdlReadU64(at(rules), MDL_FRULES_ITEMS));
        link(rules, MDL_FRULES_ITEMS, c);
        return c;
    }
    // A base feature node whose slot is set, with its choice values in order.
    size_t node(uint16_t featureId, uint16_t symbol, uint16_t type, size_t rules, std::initializer_list<uint16_t> choices) {
        size_t n = reserve(MDL_NODE_SIZE);
        MdlWriteU16(at(n), MDL_NODE_FEATURE_ID, featureId);
        MdlWriteU16(at(n), MDL_NODE_SYMBOL, symbol);
        MdlWriteU16(at(n), MDL_NODE_TYPE, type);
        link(n, MDL_NODE_RULES, rules);
        size_t previous = 0;
        for (uint16_t value : choices) {
            size_t c = reserve(MDL_CHOICE_SIZE);
            MdlWriteU16(at(c), MDL_CHOICE_VALUE, value);
            if (previous != 0) link(previous, MDL_CHOICE_NEXT, c);
            else link(n, MDL_NODE_VALUES, c);
            previous = c;
        }
        MdlWriteU64(at(n), MDL_NODE_NEXT, MdlReadU64(bytes_, MDL_HDR_NODE_LIST));
        MdlWriteU64(bytes_, MDL_HDR_NODE_LIST, reinterpret_cast<uintptr_t>(at(n)));
        uint32_t slot = MdlImageSlotOffset(featureId);
        if (slot != 0) MdlWriteU64(bytes_, slot, reinterpret_cast<uintptr_t>(at(n)));
        return n;
    }
    // A list of records of `size` bytes linked in the order given (each filled by fill).
    template <typename Fill>
    size_t list(size_t count, size_t size, Fill fill) {
        size_t first = 0;
        size_t previous = 0;
        for (size_t i = 0; i < count; ++i) {
            size_t r = reserve(size);
            fill(i, r);
            if (previous != 0) link(previous, 0, r);
            else first = r;
            previous = r;
        }
        return first;
    }
    template <typename T>
    const T* record(size_t offset) {
        return reinterpret_cast<const T*>(at(offset));
    }

private:
    static constexpr size_t kSize = 1 << 17;
    uint8_t* bytes_;
    size_t pos_;
};

// Item ids whose plain u16/u32 values the hand-built judges read.
constexpr uint16_t kItemA = ITEM_dmScale;   // i16, no value map
constexpr uint16_t kItemB = ITEM_dmFields;  // u32, no value map
constexpr uint16_t kSymbol = 4000;          // feature symbol of the hand-built entries

class MdlEvalImageTest : public MdlEvalTest {
protected:
    void SetUp() override {
        MdlEvalTest::SetUp();
        if (HasFatalFailure()) return;
        ctx_->image = hand_.image();
    }
    void TearDown() override {
        if (ctx_ != nullptr) ctx_->image = nullptr;
        MdlEvalTest::TearDown();
    }
    // Judge "item == value".
    size_t judge_equals(uint16_t itemId, uint16_t value) {
        return hand_.code({item(itemId), cnst(value), op(RULE_OP_EQ), kEnd});
    }
    HandImage hand_;
};

TEST_F(MdlEvalImageTest, RuleLookupsWalkTheLists) {
    size_t first = hand_.rules(kSymbol, 0, 0);
    size_t second = hand_.rules(kSymbol + 1, 0, 0);
    size_t c10 = hand_.choiceRule(second, 10, 0, 0);
    size_t c20 = hand_.choiceRule(second, 20, 0, 0);
    hand_.choiceRule(second, 10, 0, 0);  // a later duplicate is found second: first in list order wins
    ctx_->image = hand_.image();

    EXPECT_EQ(MdlFindExclusiveEntry(kSymbol, ctx_), hand_.record<FeatureRules>(first));
    EXPECT_EQ(MdlFindExclusiveEntry(kSymbol + 1, ctx_), hand_.record<FeatureRules>(second));
    EXPECT_EQ(MdlFindExclusiveEntry(kSymbol + 2, ctx_), nullptr);
    const FeatureRules* rules = hand_.record<FeatureRules>(second);
    EXPECT_EQ(MdlFindChoiceRule(rules, 20), hand_.record<ChoiceRule>(c20));
    EXPECT_NE(MdlFindChoiceRule(rules, 10), hand_.record<ChoiceRule>(c10));  // the one prepended last
    EXPECT_EQ(MdlFindChoiceRule(rules, 30), nullptr);
    EXPECT_EQ(MdlFindChoiceRule(rules, 0x10000 + 20), nullptr);
    EXPECT_EQ(MdlFindChoiceRule(hand_.record<FeatureRules>(first), 10), nullptr);
    EXPECT_EQ(MdlFindChoiceRule(nullptr, 10), nullptr);

    DriverContext noImage = *ctx_;
    noImage.image = nullptr;
    EXPECT_EQ(MdlFindExclusiveEntry(kSymbol, &noImage), nullptr);
    EXPECT_EQ(MdlIsChoiceExcludedById(kSymbol, 0, &noImage), -1);
}

TEST_F(MdlEvalImageTest, ExcludeAndGreyTests) {
    // Whole feature: excluded while A == 1, greyed while A == 2. Choice 10:
    // excluded while B == 1, greyed while B == 2. Choice 20 has a rule without
    // judges; choice 30 has no rule.
    size_t rulesAt = hand_.rules(kSymbol, judge_equals(kItemA, 1), judge_equals(kItemA, 2));
    hand_.choiceRule(rulesAt, 10, judge_equals(kItemB, 1), judge_equals(kItemB, 2));
    hand_.choiceRule(rulesAt, 20, 0, 0);
    const uint16_t featureId = ITEM_qdmStapleType;
    size_t nodeAt = hand_.node(featureId, kSymbol, MDL_TYPE_PICKONE, rulesAt, {10, 20, 30});
    size_t bare = hand_.node(ITEM_qdmPunchType, kSymbol + 1, MDL_TYPE_PICKONE, 0, {10});
    ctx_->image = hand_.image();
    const FeatureRules* rules = hand_.record<FeatureRules>(rulesAt);
    const ModelNode* node = hand_.record<ModelNode>(nodeAt);

    struct Case {
        int64_t a, b;
        uint32_t value;
        int excluded, strict, greyed;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0}, {1, 0, 0, 1, 1, 0}, {2, 0, 0, 0, 0, 1},
        {0, 0, 10, 0, 0, 0}, {0, 1, 10, 1, 1, 0}, {0, 2, 10, 0, 0, 1},
        {1, 0, 10, 0, 0, 0},  // the feature's judge does not count for a choice
        {0, 1, 20, 0, 0, 0},  // a rule without judges
        {0, 1, 30, 0, 1, 0},  // no rule: unavailable only for the strict test
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        OptSetItemValue(ctx_, kItemA, c.a);
        OptSetItemValue(ctx_, kItemB, c.b);
        EXPECT_EQ(MdlEvalExcludeRule(rules, c.value, ctx_), c.excluded);
        EXPECT_EQ(MdlIsChoiceExcluded(node, c.value, ctx_), c.excluded);
        EXPECT_EQ(MdlIsChoiceExcludedById(kSymbol, c.value, ctx_), c.excluded);
        EXPECT_EQ(MdlEvalExcludeRuleStrict(rules, c.value, ctx_), c.strict);
        EXPECT_EQ(MdlIsChoiceUnavailable(featureId, c.value, ctx_), c.strict);
        EXPECT_EQ(MdlEvalGreyRule(rules, c.value, ctx_), c.greyed);
        EXPECT_EQ(MdlIsChoiceGreyed(node, c.value, ctx_), c.greyed);
        EXPECT_EQ(MdlIsChoiceGreyedById(kSymbol, c.value, ctx_), c.greyed);
        EXPECT_EQ(depth(), 0u);
    }

    // Missing rules or nodes.
    EXPECT_EQ(MdlEvalExcludeRule(nullptr, 10, ctx_), 0);
    EXPECT_EQ(MdlEvalExcludeRuleStrict(nullptr, 10, ctx_), 1);
    EXPECT_EQ(MdlEvalGreyRule(nullptr, 10, ctx_), 0);
    EXPECT_EQ(MdlIsChoiceExcluded(nullptr, 10, ctx_), 0);
    EXPECT_EQ(MdlIsChoiceGreyed(nullptr, 10, ctx_), 0);
    EXPECT_EQ(MdlIsChoiceExcluded(hand_.record<ModelNode>(bare), 10, ctx_), 0);
    EXPECT_EQ(MdlIsChoiceUnavailable(ITEM_qdmPunchType, 10, ctx_), -1);   // node without rules
    EXPECT_EQ(MdlIsChoiceUnavailable(ITEM_qdmFoldType, 10, ctx_), -1);    // no node
    EXPECT_EQ(MdlIsChoiceExcludedById(kSymbol + 7, 10, ctx_), -1);
    EXPECT_EQ(MdlIsChoiceGreyedById(kSymbol + 7, 10, ctx_), -1);
}

// Message-box icon values (MB_ICONHAND, kIconQuestion, MB_ICONASTERISK).
constexpr uint16_t kIconStop = 0x10;
constexpr uint16_t kIconQuestion = 0x20;
constexpr uint16_t kIconInformation = 0x40;

TEST_F(MdlEvalImageTest, FirstHoldingAlertAnswersMessageAndIcon) {
    // Alerts in order: no judge; A == 1; B == 1 (icon 0xFFFF); B == 2.
    const size_t judges[] = {0, judge_equals(kItemA, 1), judge_equals(kItemB, 1), judge_equals(kItemB, 2)};
    const uint16_t icons[] = {kIconStop, kIconQuestion, 0xFFFF, kIconInformation};
    size_t alerts = hand_.list(4, MDL_ALERT_SIZE, [&](size_t i, size_t r) {
        hand_.link(r, MDL_ALERT_JUDGE, judges[i]);
        MdlWriteU16(hand_.at(r), MDL_ALERT_MESSAGE, static_cast<uint16_t>(500 + i));
        MdlWriteU16(hand_.at(r), MDL_ALERT_ICON, icons[i]);
    });
    size_t rulesAt = hand_.rules(kSymbol, 0, 0);
    hand_.link(rulesAt, MDL_FRULES_ALERTS, alerts);
    size_t nodeAt = hand_.node(ITEM_qdmStapleType, kSymbol, MDL_TYPE_PICKONE, rulesAt, {});
    ctx_->image = hand_.image();
    const AlertRule* first = hand_.record<AlertRule>(alerts);

    struct Case {
        int64_t a, b;
        int32_t expected;
    };
    const Case cases[] = {
        {0, 0, 0},                                                       // none holds; the judge-less one never
        {1, 2, static_cast<int32_t>(501 | (kIconQuestion << 16))},     // the first holding one
        {0, 2, static_cast<int32_t>(503 | (kIconInformation << 16))},  // first fails, a later one holds
        {0, 1, static_cast<int32_t>(502u | 0xFFFF0000u)},                // unknown icon: negative
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        OptSetItemValue(ctx_, kItemA, cases[i].a);
        OptSetItemValue(ctx_, kItemB, cases[i].b);
        EXPECT_EQ(MdlFirstAlertHolding(first, ctx_), cases[i].expected);
        EXPECT_EQ(MdlGetFeatureAlert(hand_.record<ModelNode>(nodeAt), ctx_), cases[i].expected);
    }
    EXPECT_LT(MdlGetFeatureAlert(hand_.record<ModelNode>(nodeAt), ctx_), 0);
    EXPECT_EQ(MdlFirstAlertHolding(nullptr, ctx_), 0);
    EXPECT_EQ(MdlGetFeatureAlert(nullptr, ctx_), 0);
}

// One transaction rule of a hand-built list: judge offset (0 = none) and its
// actions {target, kind, value}.
struct HandAction {
    uint16_t target;
    uint16_t kind;
    int32_t value;
};
struct HandTransact {
    size_t judge;
    std::vector<HandAction> actions;
};

size_t put_transacts(HandImage& hand, const std::vector<HandTransact>& rules) {
    return hand.list(rules.size(), MDL_TRANSACT_SIZE, [&](size_t i, size_t r) {
        hand.link(r, MDL_TRANSACT_JUDGE, rules[i].judge);
        const std::vector<HandAction>& actions = rules[i].actions;
        size_t first = hand.list(actions.size(), MDL_ACTION_SIZE, [&](size_t j, size_t a) {
            MdlWriteU16(hand.at(a), MDL_ACTION_TARGET, actions[j].target);
            MdlWriteU16(hand.at(a), MDL_ACTION_TARGET_KIND, actions[j].kind);
            MdlWriteU32(hand.at(a), MDL_ACTION_VALUE, static_cast<uint32_t>(actions[j].value));
        });
        hand.link(r, MDL_TRANSACT_ACTIONS, first);
    });
}

TEST_F(MdlEvalImageTest, TransactionsApplyActionsInOrderAndStopAtADialog) {
    size_t aIsOne = judge_equals(kItemA, 1);
    size_t list = put_transacts(
        hand_, {
                   {0, {{kItemB, ACTION_TARGET_ITEM, 5}}},                        // no judge: holds
                   {aIsOne, {{kItemB, ACTION_TARGET_ITEM, 6}}},                   // A == 1
                   {judge_equals(kItemB, 6),                                      // sees the action before it
                    {{ITEM_dmCopies, ACTION_TARGET_ITEM, -3},                     // sign-extended
                     {ITEM_qdmHFFontName, ACTION_TARGET_ITEM, 1},                 // text: the string it names
                     {1600, ACTION_TARGET_ITEM, 1},                               // no such item: left out
                     {1044, ACTION_TARGET_DIALOG, 0},                             // ends the walk
                     {kItemA, ACTION_TARGET_ITEM, 9}}},
                   {0, {{kItemA, ACTION_TARGET_ITEM, 9}}},
               });
    size_t rulesAt = hand_.rules(kSymbol, 0, 0);
    hand_.link(rulesAt, MDL_FRULES_TRANSACTS, list);
    size_t nodeAt = hand_.node(ITEM_qdmStapleType, kSymbol, MDL_TYPE_PICKONE, rulesAt, {});
    ctx_->image = hand_.image();
    OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_qdmHFFontName), u"Keep");

    // A == 0: rules 1 and 4 apply.
    EXPECT_EQ(MdlRunTransactList(hand_.record<TransactRule>(list), ctx_), 0u);
    EXPECT_EQ(OptGetItemValue(ctx_, kItemB, nullptr), 5);
    EXPECT_EQ(OptGetItemValue(ctx_, kItemA, nullptr), 9);

    // A == 1: rule 3 holds after rule 2's action and ends the walk at its dialog.
    OptSetItemValue(ctx_, kItemA, 1);
    EXPECT_EQ(MdlRunFeatureTransacts(hand_.record<ModelNode>(nodeAt), ctx_), 1044u);
    EXPECT_EQ(OptGetItemValue(ctx_, kItemB, nullptr), 6);
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_dmCopies, nullptr), -3);
    EXPECT_EQ(OptGetItemValue(ctx_, kItemA, nullptr), 1);  // nothing after the dialog action
    WCHAR text[32] = {u'#'};
    OptGetItemText(ctx_, OptFindItem(ctx_, ITEM_qdmHFFontName), text);
    EXPECT_EQ(std::u16string(text), u"") << "this context has no resource module: no string";

    // By symbol, and the absent cases.
    OptSetItemValue(ctx_, kItemA, 1);
    EXPECT_EQ(MdlRunFeatureTransactsById(kSymbol, 0, ctx_), 1044u);
    EXPECT_EQ(MdlRunFeatureTransactsById(kSymbol + 1, 0, ctx_), 0u);
    EXPECT_EQ(MdlRunFeatureTransacts(nullptr, ctx_), 0u);
    EXPECT_EQ(MdlRunTransactList(nullptr, ctx_), 0u);
    EXPECT_EQ(depth(), 0u);
}

TEST_F(MdlEvalImageTest, ARepeatedJudgeIsSkippedOnlyAfterItFailed) {
    // Both rules share one judge that reads the counted module condition and A.
    size_t shared = hand_.code({item(kCountedCondition), item(kItemA), cnst(1), op(RULE_OP_EQ), op(RULE_OP_AND), kEnd});
    size_t list = put_transacts(hand_, {
                                           {shared, {{kItemA, ACTION_TARGET_ITEM, 0}, {kItemB, ACTION_TARGET_ITEM, 1}}},
                                           {shared, {{kItemB, ACTION_TARGET_ITEM, 2}}},
                                       });
    ctx_->image = hand_.image();
    const TransactRule* first = hand_.record<TransactRule>(list);
    g_conditionAnswer = 1;

    // Fails for the first rule: the second is skipped without evaluating it.
    OptSetItemValue(ctx_, kItemA, 0);
    EXPECT_EQ(MdlRunTransactList(first, ctx_), 0u);
    EXPECT_EQ(g_conditionCalls, 1);
    EXPECT_EQ(OptGetItemValue(ctx_, kItemB, nullptr), 0);

    // Holds for the first rule: evaluated again after its actions (A := 0), so it fails.
    g_conditionCalls = 0;
    OptSetItemValue(ctx_, kItemA, 1);
    EXPECT_EQ(MdlRunTransactList(first, ctx_), 0u);
    EXPECT_EQ(g_conditionCalls, 2);
    EXPECT_EQ(OptGetItemValue(ctx_, kItemB, nullptr), 1);
}

void record_builtin(DriverContext* ctx, uint16_t code) {
    OptSetItemValue(ctx, kItemB, 0x10000 + code);
}

TEST_F(MdlEvalImageTest, BuiltInFunctionTargetRunsOnlyInTheInterfaceLibrary) {
    size_t list = put_transacts(hand_, {{0, {{ITEM_wdmBuiltInFunc, ACTION_TARGET_ITEM, 0x50007}}}});
    ctx_->image = hand_.image();
    const TransactRule* first = hand_.record<TransactRule>(list);
    MdlSetBuiltInFunctionRunner(record_builtin);

    // Other libraries set the item.
    CoreSetFlavour(CoreFlavour::Renderer);
    EXPECT_EQ(MdlRunTransactList(first, ctx_), 0u);
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_wdmBuiltInFunc, nullptr), 7);  // a u16 item
    EXPECT_EQ(OptGetItemValue(ctx_, kItemB, nullptr), 0);

    // The interface library runs the function with the low 16 bits instead.
    OptSetItemValue(ctx_, ITEM_wdmBuiltInFunc, 0);
    CoreSetFlavour(CoreFlavour::Interface);
    EXPECT_EQ(MdlRunTransactList(first, ctx_), 0u);
    EXPECT_EQ(OptGetItemValue(ctx_, kItemB, nullptr), 0x10007);
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_wdmBuiltInFunc, nullptr), 0);

    // Without a runner the action is left out.
    OptSetItemValue(ctx_, kItemB, 0);
    MdlSetBuiltInFunctionRunner(nullptr);
    EXPECT_EQ(MdlRunTransactList(first, ctx_), 0u);
    EXPECT_EQ(OptGetItemValue(ctx_, kItemB, nullptr), 0);
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_wdmBuiltInFunc, nullptr), 0);
}

// Text actions on the installed sample printer, whose resource module holds
// the UI strings the actions name.
class MdlEvalPrinterTest : public SamplePrinterTest {};

TEST_F(MdlEvalPrinterTest, TextActionsStoreTheUiStringTheyName) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    HandImage hand;
    size_t list = put_transacts(hand, {{0,
                                        {{ITEM_qdmHFFontName, ACTION_TARGET_ITEM, 100},  // 8-bit text
                                         {ITEM_dmFormName, ACTION_TARGET_ITEM, 153},     // completed: the unit's name
                                         {ITEM_dmCopies, ACTION_TARGET_ITEM, 4}}}});
    OptSetItemValue(ctx, ITEM_qdmDspUnit, 0);
    OptSetItemText(ctx, OptFindItem(ctx, ITEM_qdmHFFontName), u"Old");
    EXPECT_EQ(MdlRunTransactList(hand.record<TransactRule>(list), ctx), 0u);
    EXPECT_EQ(Text(ctx, ITEM_qdmHFFontName), u"Printer Settings");
    EXPECT_EQ(Text(ctx, ITEM_dmFormName), u"mm");
    EXPECT_EQ(Value(ctx, ITEM_dmCopies), 4);
}

// ---------------------------------------------------------------- custom media

constexpr uint16_t kCustom1 = 13708;
constexpr uint16_t kCustom3 = 13710;
constexpr uint16_t kTransparency = 13601;  // UI choice of stored media 2
constexpr int64_t kStoredTransparency = 2;
constexpr int64_t kStoredPlain = 1;

TEST(MdlEvalCustomMedia, TableRowsAreFoundByChoiceValue) {
    for (uint16_t n = 1; n <= 16; ++n) {
        SCOPED_TRACE(n);
        const CustomMediaEntry* row = MdlFindCustomMediaOverride(kCustom1 + n - 1);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->media, n);
        EXPECT_EQ(row->quotItem, ITEM_wdmCustomMediaDataNum + n);
    }
    EXPECT_EQ(MdlFindCustomMediaOverride(kCustom1 - 1), nullptr);
    EXPECT_EQ(MdlFindCustomMediaOverride(kCustom1 + 16), nullptr);
    EXPECT_EQ(MdlFindCustomMediaOverride(0), nullptr);
}

class MdlEvalCustomMediaTest : public MdlEvalImageTest {
protected:
    void SetUp() override {
        MdlEvalImageTest::SetUp();
        if (HasFatalFailure()) return;
        // Media rules: transparency excluded while A == 1; custom 3 has its own
        // rule, excluded while B == 1; custom 1 has no rule.
        rulesAt_ = hand_.rules(kSymbol, 0, 0);
        hand_.choiceRule(rulesAt_, kTransparency, judge_equals(kItemA, 1), 0);
        hand_.choiceRule(rulesAt_, kCustom3, judge_equals(kItemB, 1), 0);
        nodeAt_ = hand_.node(ITEM_qdmMediaType, kSymbol, MDL_TYPE_PICKONE, rulesAt_,
                             {13600, kTransparency, kCustom1, 13709, kCustom3});
        ctx_->image = hand_.image();
        // The media feature's control (any control of the context's copy will do).
        control_ = &ctx_->dialogs->rows[0].controls[0];
        control_->symbol = static_cast<int16_t>(kSymbol);
        control_->node = const_cast<ModelNode*>(hand_.record<ModelNode>(nodeAt_));
        ctx_->work->modelFlags = 1;
        OptSetItemValue(ctx_, ITEM_wdmCustomMedia1Quot, kStoredTransparency);
        OptSetItemValue(ctx_, ITEM_wdmCustomMedia1Quot + 2, kStoredTransparency);
    }
    const FeatureRules* rules() { return hand_.record<FeatureRules>(rulesAt_); }
    size_t rulesAt_ = 0;
    size_t nodeAt_ = 0;
    ControlRecord* control_ = nullptr;
};

TEST_F(MdlEvalCustomMediaTest, CustomMediaFollowTheirBaseMediaType) {
    struct Case {
        uint32_t modelFlags;
        int64_t count;  // wdmCustomMediaDataNum
        int64_t lock;   // qdmLock000InfoBitMedia
        int64_t a;      // transparency excluded while 1
        int64_t b;      // custom 3's own rule holds while 1
        uint32_t value;
        int excluded;
    };
    const Case cases[] = {
        // Custom 3 (with its own rule).
        {1, 2, 0, 0, 0, kCustom3, 1},  // only two defined
        {1, 3, 0, 0, 0, kCustom3, 0},  // three defined, base allowed
        {1, 3, 0, 1, 0, kCustom3, 1},  // base excluded
        {1, 3, 0, 0, 1, kCustom3, 1},  // own rule holds
        {1, 3, 1, 1, 0, kCustom3, 0},  // media lock: only its own rule counts
        {1, 2, 1, 0, 0, kCustom3, 0},
        {1, 3, 1, 0, 1, kCustom3, 1},
        {0, 2, 0, 1, 0, kCustom3, 0},  // no override without model flag 1
        // Custom 1 (no rule of its own).
        {1, 0, 0, 0, 0, kCustom1, 1},
        {1, 1, 0, 0, 0, kCustom1, 0},
        {1, 1, 0, 1, 0, kCustom1, 1},
        {1, 1, 1, 1, 0, kCustom1, 1},  // without own rule the lock does not apply
        {0, 0, 0, 1, 0, kCustom1, 0},
        // Standard media are untouched.
        {1, 0, 0, 1, 0, kTransparency, 1},
        {1, 0, 0, 0, 0, 13600, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        ctx_->work->modelFlags = c.modelFlags;
        OptSetItemValue(ctx_, ITEM_wdmCustomMediaDataNum, c.count);
        OptSetItemValue(ctx_, ITEM_qdmLock000InfoBitMedia, c.lock);
        OptSetItemValue(ctx_, kItemA, c.a);
        OptSetItemValue(ctx_, kItemB, c.b);
        EXPECT_EQ(MdlEvalExcludeRule(rules(), c.value, ctx_), c.excluded);
        // The strict test knows no override: only the own rules count, and
        // custom 1 and plain have none.
        int strict = c.value == kCustom3 ? static_cast<int>(c.b) : c.value == kTransparency ? static_cast<int>(c.a) : 1;
        EXPECT_EQ(MdlEvalExcludeRuleStrict(rules(), c.value, ctx_), strict);
        EXPECT_EQ(depth(), 0u);
    }
}

TEST_F(MdlEvalCustomMediaTest, BaseJudgeNeedsControlNodeAndMappedValue) {
    const uint16_t quot3 = ITEM_wdmCustomMedia1Quot + 2;
    const JudgeCode* transparencyJudge = MdlGetChoiceExcludeJudge(MdlFindChoiceRule(rules(), kTransparency));
    ASSERT_NE(transparencyJudge, nullptr);
    EXPECT_EQ(MdlGetCustomMediaJudge(ctx_, rules(), quot3), transparencyJudge);

    OptSetItemValue(ctx_, quot3, kStoredPlain);  // plain has a choice but no rule
    EXPECT_EQ(MdlGetCustomMediaJudge(ctx_, rules(), quot3), nullptr);
    OptSetItemValue(ctx_, quot3, 9999);  // not in the media value map
    EXPECT_EQ(MdlGetCustomMediaJudge(ctx_, rules(), quot3), nullptr);
    OptSetItemValue(ctx_, quot3, 0);
    EXPECT_EQ(MdlGetCustomMediaJudge(ctx_, rules(), quot3), nullptr);

    OptSetItemValue(ctx_, quot3, kStoredTransparency);
    control_->node = nullptr;
    EXPECT_EQ(MdlGetCustomMediaJudge(ctx_, rules(), quot3), nullptr);
    control_->node = const_cast<ModelNode*>(hand_.record<ModelNode>(nodeAt_));
    control_->symbol = static_cast<int16_t>(kSymbol + 1);
    EXPECT_EQ(MdlGetCustomMediaJudge(ctx_, rules(), quot3), nullptr);
    control_->symbol = static_cast<int16_t>(kSymbol);
    EXPECT_EQ(MdlGetCustomMediaJudge(ctx_, nullptr, quot3), nullptr);
    EXPECT_EQ(MdlGetCustomMediaJudge(nullptr, rules(), quot3), nullptr);
}

}  // namespace

// ---------------------------------------------------------------- the sample model

namespace {

// The sample printer's model, compiled, serialised and relocated, on a test
// context whose values start at zero (portrait orientation set).
class MdlEvalSample : public MdlEvalTest {
protected:
    void SetUp() override {
        MdlEvalTest::SetUp();
        if (HasFatalFailure()) return;
        std::string error;
        ASSERT_TRUE(SampleInstallDriver(nullptr, &error)) << error;
        ASSERT_TRUE(SampleAddPrinter(kSamplePrinterName, nullptr, &error)) << error;
        HANDLE printer = nullptr;
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kSamplePrinterName), &printer, nullptr));
        WCHAR* path = MdlGetDataFilePath(printer);
        ClosePrinter(printer);
        ASSERT_NE(path, nullptr);
        ModelBuild* build = MdlCompileDescriptionFile(path);
        MdlBuildFree(path);
        ASSERT_NE(build, nullptr);
        uint32_t cbImage = 0;
        image_ = MdlBuildModelImage(build, &cbImage);
        ASSERT_NE(image_, nullptr);
        ASSERT_EQ(MdlRelocateModel(image_, cbImage), 1);
        ctx_->image = image_;
        OptSetItemValue(ctx_, ITEM_dmOrientation, 1);  // portrait: the first half of the finishing value maps
    }
    void TearDown() override {
        if (ctx_ != nullptr) ctx_->image = nullptr;
        MdlFreeMemory(image_);
        MdlEvalTest::TearDown();
    }

    static uint16_t symbol(const char* name) {
        const SymbolEntry* entry = OptFindSymbolByName(name);
        EXPECT_NE(entry, nullptr) << name;
        return entry != nullptr ? entry->symbol : 0;
    }
    static uint16_t item_of(const char* name) {
        const SymbolEntry* entry = OptFindSymbolByName(name);
        EXPECT_NE(entry, nullptr) << name;
        return entry != nullptr ? entry->itemId : 0;
    }
    static uint16_t choice(const char* name) {
        const EnumeratorEntry* entry = OptFindEnumeratorByName(name);
        EXPECT_NE(entry, nullptr) << name;
        return entry != nullptr ? static_cast<uint16_t>(entry->value) : 0;
    }
    void set(const char* symbolName, int64_t uiValue) { OptSetItemUiValueById(ctx_, item_of(symbolName), uiValue); }
    int64_t get(const char* symbolName) { return OptGetItemUiValueById(ctx_, item_of(symbolName), nullptr); }
    // The slot node of a feature.
    const ModelNode* node(const char* symbolName) {
        return reinterpret_cast<const ModelNode*>(MdlReadRef(image_, MdlImageSlotOffset(item_of(symbolName))));
    }

    ModelImage* image_ = nullptr;
};

TEST_F(MdlEvalSample, ExcludeAndGreyFollowOptionChanges) {
    const uint16_t duplex = symbol("QPD_qdmDuplexType");
    const uint16_t longEdge = choice("IDS_DUPLEX_PORT_LEFT");
    // No duplex unit: the whole feature and its choices are excluded.
    set("QPD_qdmSourceOptionTypeDuplex", 0);
    EXPECT_EQ(MdlIsChoiceExcludedById(duplex, 0, ctx_), 1);
    EXPECT_EQ(MdlIsChoiceExcludedById(duplex, longEdge, ctx_), 1);
    EXPECT_EQ(MdlIsChoiceExcluded(node("QPD_qdmDuplexType"), 0, ctx_), 1);
    // With the unit, plain paper allows duplex; transparency excludes the choice only.
    set("QPD_qdmSourceOptionTypeDuplex", 1);
    set("QPD_qdmMediaType", choice("IDS_MEDIATYPE_PLAIN"));
    set("QPD_PaperSize", choice("IDS_PAPERSIZE_A4"));
    EXPECT_EQ(MdlIsChoiceExcludedById(duplex, 0, ctx_), 0);
    EXPECT_EQ(MdlIsChoiceExcludedById(duplex, longEdge, ctx_), 0);
    EXPECT_EQ(MdlIsChoiceUnavailable(item_of("QPD_qdmDuplexType"), longEdge, ctx_), 0);
    set("QPD_qdmMediaType", choice("IDS_MEDIATYPE_TRANSPARENCY"));
    EXPECT_EQ(MdlIsChoiceExcludedById(duplex, 0, ctx_), 0);
    EXPECT_EQ(MdlIsChoiceExcludedById(duplex, longEdge, ctx_), 1);
    // The choices of the other paper direction are left out, its off choice too.
    EXPECT_EQ(MdlIsChoiceExcludedById(duplex, choice("IDS_DUPLEX_PORT_OFF"), ctx_), 0);
    EXPECT_EQ(MdlIsChoiceExcludedById(duplex, choice("IDS_DUPLEX_LAND_OFF"), ctx_), 1);
    set("QPD_qdmMediaType", choice("IDS_MEDIATYPE_PLAIN"));
    EXPECT_EQ(MdlIsChoiceExcludedById(duplex, choice("IDS_DUPLEX_LAND_TOP"), ctx_), 1);
    set("QPD_Orientation", choice("IDC_PRESET_RADIO_LANDSCAPE"));
    EXPECT_EQ(MdlIsChoiceExcludedById(duplex, choice("IDS_DUPLEX_PORT_OFF"), ctx_), 1);
    EXPECT_EQ(MdlIsChoiceExcludedById(duplex, longEdge, ctx_), 1);
    EXPECT_EQ(MdlIsChoiceExcludedById(duplex, choice("IDS_DUPLEX_LAND_TOP"), ctx_), 0);
    set("QPD_Orientation", choice("IDC_PRESET_RADIO_PORTRAIT"));

    // 1200 dpi is greyed while toner saving is on.
    const uint16_t quality = symbol("QPD_PrintQuality");
    set("QPD_qdmTonerSave", 0);
    EXPECT_EQ(MdlIsChoiceGreyedById(quality, choice("DMRESO_1200DPI"), ctx_), 0);
    set("QPD_qdmTonerSave", 1);
    EXPECT_EQ(MdlIsChoiceGreyedById(quality, choice("DMRESO_1200DPI"), ctx_), 1);
    EXPECT_EQ(MdlIsChoiceGreyed(node("QPD_PrintQuality"), choice("DMRESO_1200DPI"), ctx_), 1);
    EXPECT_EQ(MdlIsChoiceGreyedById(quality, choice("DMRESO_600DPI"), ctx_), 0);
    EXPECT_EQ(MdlIsChoiceExcludedById(quality, choice("DMRESO_1200DPI"), ctx_), 0);
    EXPECT_EQ(depth(), 0u);
}

TEST_F(MdlEvalSample, AlertsFollowOptionChanges) {
    const MessageEntry* stapleMessage = OptFindMessageByName(ctx_, "QPD_StapleOffMessage");
    const MessageEntry* punchMessage = OptFindMessageByName(ctx_, "QPD_PunchOffMessage");
    ASSERT_NE(stapleMessage, nullptr);
    ASSERT_NE(punchMessage, nullptr);
    const int32_t exclamation = 0x30 << 16;
    const ModelNode* punch = node("QPD_qdmPunchType");
    ASSERT_NE(punch, nullptr);

    set("QPD_qdmStapleType", choice("IDS_STAPLE_PORT_OFF"));
    set("QPD_qdmPunchType", choice("IDS_PUNCH_PORT_OFF"));
    EXPECT_EQ(MdlGetFeatureAlert(punch, ctx_), 0);
    // The first alert (staple) does not hold, the second (punch) does.
    set("QPD_qdmPunchType", choice("IDS_PUNCH_PORT_2H_LEFT"));
    EXPECT_EQ(MdlGetFeatureAlert(punch, ctx_), punchMessage->symbol | exclamation);
    // Both hold: the first in list order answers.
    set("QPD_qdmStapleType", choice("IDS_STAPLE_PORT_1_LEFT"));
    EXPECT_EQ(MdlGetFeatureAlert(punch, ctx_), stapleMessage->symbol | exclamation);
}

TEST_F(MdlEvalSample, TransactionsSetDependentItems) {
    // The duplex switch is the user's or a program's: a binding edge alone
    // leaves it, and no rule writes the public duplex field.
    const uint16_t duplexSwitch = item_of("QPD_qdmFuncSelectDuplex");
    const int64_t publicDuplex = get("QPD_Duplex");
    set("QPD_qdmDuplexType", choice("IDS_DUPLEX_PORT_LEFT"));
    EXPECT_EQ(MdlRunFeatureTransacts(node("QPD_qdmDuplexType"), ctx_), 0u);
    EXPECT_EQ(OptGetItemValue(ctx_, duplexSwitch, nullptr), 0);
    EXPECT_EQ(get("QPD_Duplex"), publicDuplex);
    // A user's pick in the duplex list switches duplex on and off.
    OptSetItemValue(ctx_, item_of("QPD_wdmUIStart"), 1);
    EXPECT_EQ(MdlRunFeatureTransactsById(symbol("QPD_IDC_BASIC_CHOICE_DUPLEX"), 0, ctx_), 0u);
    EXPECT_EQ(OptGetItemValue(ctx_, duplexSwitch, nullptr), 1);
    EXPECT_EQ(get("QPD_Duplex"), publicDuplex);
    set("QPD_qdmDuplexType", choice("IDS_DUPLEX_PORT_OFF"));
    EXPECT_EQ(MdlRunFeatureTransactsById(symbol("QPD_IDC_BASIC_CHOICE_DUPLEX"), 0, ctx_), 0u);
    EXPECT_EQ(OptGetItemValue(ctx_, duplexSwitch, nullptr), 0);
    OptSetItemValue(ctx_, item_of("QPD_wdmUIStart"), 0);
    // Switched on without an edge, duplex binds at the long edge: the left
    // of a portrait page, the top of a landscape one.
    OptSetItemValue(ctx_, duplexSwitch, 1);
    EXPECT_EQ(MdlRunFeatureTransacts(node("QPD_qdmFuncSelectDuplex"), ctx_), 0u);
    EXPECT_EQ(get("QPD_qdmDuplexType"), choice("IDS_DUPLEX_PORT_LEFT"));
    set("QPD_Orientation", choice("IDC_PRESET_RADIO_LANDSCAPE"));
    set("QPD_qdmDuplexType", choice("IDS_DUPLEX_LAND_OFF"));
    EXPECT_EQ(MdlRunFeatureTransacts(node("QPD_qdmFuncSelectDuplex"), ctx_), 0u);
    EXPECT_EQ(get("QPD_qdmDuplexType"), choice("IDS_DUPLEX_LAND_TOP"));
    set("QPD_Orientation", choice("IDC_PRESET_RADIO_PORTRAIT"));
    OptSetItemValue(ctx_, duplexSwitch, 0);

    // Stapling asked for where the stapler cannot staple (this context
    // computes no finishing condition, so no paper passes the staple size
    // test) is taken off by the staple transaction itself, as the pages'
    // alert does; the output tray and collation stay. Stapling that stays on
    // sends the sets to the finisher (the sheet host tests, to the job's
    // OUTBIN line).
    const int64_t trayBefore = get("QPD_qdmOutputTrayID");
    const int64_t collateBefore = get("QPD_Collate");
    set("QPD_qdmStapleType", choice("IDS_STAPLE_PORT_1_LEFT"));
    EXPECT_EQ(MdlRunFeatureTransacts(node("QPD_qdmStapleType"), ctx_), 0u);
    EXPECT_EQ(get("QPD_qdmStapleType"), choice("IDS_STAPLE_PORT_OFF"));
    EXPECT_EQ(get("QPD_qdmOutputTrayID"), trayBefore);
    EXPECT_EQ(get("QPD_Collate"), collateBefore);

    // A sample job of one copy gets two; a locked job opens no password
    // confirmation of its own (its alert asks for the job type settings).
    set("QPD_qdmPrnMethod", choice("IDS_JOBTYPE_SAMPLE"));
    set("QPD_Copies", 1);
    EXPECT_EQ(MdlRunFeatureTransacts(node("QPD_qdmPrnMethod"), ctx_), 0u);
    EXPECT_EQ(get("QPD_Copies"), 2);
    set("QPD_qdmPrnMethod", choice("IDS_JOBTYPE_LOCKED"));
    EXPECT_EQ(MdlRunFeatureTransacts(node("QPD_qdmPrnMethod"), ctx_), 0u);
    EXPECT_EQ(depth(), 0u);
}

TEST_F(MdlEvalSample, OutputPaperFollowsThePaperOnlyOnAUserChange) {
    // The paper's transactions run on every merge and commit (the pages
    // closed) and when the user picks a paper in the open pages: only the
    // latter puts the output paper back to the paper itself.
    struct Case {
        int64_t pagesOpen;  // wdmUIStart
        const char* outputAfter;
    } cases[] = {{0, "IDS_PRINTSIZE_A5"}, {1, "IDS_PRINTSIZE_SAME"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pagesOpen);
        set("QPD_wdmUIStart", c.pagesOpen);
        set("QPD_PaperSize", choice("IDS_PAPERSIZE_A4"));
        set("QPD_qdmOutPaperSize", choice("IDS_PRINTSIZE_A5"));
        EXPECT_EQ(MdlRunFeatureTransacts(node("QPD_PaperSize"), ctx_), 0u);
        EXPECT_EQ(get("QPD_qdmOutPaperSize"), choice(c.outputAfter));
    }
    EXPECT_EQ(depth(), 0u);
}

}  // namespace
