// The judge evaluator, the exclude and grey tests, alerts and transactions.
//
// Reads the relocated model image of the context (rule records and feature
// nodes, through byte copies: records may start at any even offset) and the
// context's option values; writes option values (transactions only) and the
// context's evaluation stack. The built-in function runner is a process-wide
// atomic pointer. No lock: a context belongs to one thread.

#include "model/mdl_eval.h"

#include <atomic>

#include "core_flavour.h"
#include "model/mdl_cond_finishing.h"
#include "model/mdl_image.h"
#include "option/opt_modules.h"
#include "option/option.h"
#include "winbase.h"

namespace {

// ---------------------------------------------------------------- image field access

// A relocated reference word as a record handle (null for 0).
template <typename T>
const T* read_ref(const void* record, size_t offset) {
    // The cast only labels the address with a record type. T's members must not be read through
    // the result, since the record may sit at an odd multiple of two bytes; further fields go
    // through MdlReadRef, MdlReadU16 or MdlReadI32 with an offset.
    return reinterpret_cast<const T*>(MdlReadRef(record, offset));
}

// A context without an image and a null context both give null here, which the lookups below turn
// into "no entry" or "no node".
const uint8_t* image_of(const DriverContext* ctx) {
    return ctx != nullptr ? MdlImageBytes(ctx->image) : nullptr;
}

// ---------------------------------------------------------------- stack

JudgeStack* stack_of(const DriverContext* ctx) {
    return ctx != nullptr && ctx->work != nullptr ? ctx->work->judgeStack : nullptr;
}

bool push(JudgeStack* stack, uint32_t value) {
    // top is the index of the next free slot, so 256 means full and the last slot that can be
    // written is 255.
    if (stack->top >= MDL_EVAL_STACK_DEPTH) return false;
    stack->values[stack->top++] = value;
    return true;
}

// Pops a value pushed by the running evaluation (never one below `base`).
bool pop(JudgeStack* stack, uint16_t base, uint32_t* value) {
    // With base 3 and top 3 the pop is refused although three entries exist: they belong to an
    // outer evaluation or to the caller. The upper bound keeps a top beyond the array from being
    // used as an index.
    if (stack->top <= base || stack->top > MDL_EVAL_STACK_DEPTH) return false;
    *value = stack->values[--stack->top];
    return true;
}

// ---------------------------------------------------------------- operand values

constexpr uint16_t kDeviceConditionFirst = 723;
constexpr uint16_t kDeviceConditionLast = 914;
constexpr uint16_t kModuleConditionFirst = 1260;
constexpr uint16_t kModuleConditionLast = 1419;
// The bounds of these ranges are inclusive and the last two ranges touch: 1419 still goes to the
// modules, 1420 already to the core hook.
constexpr uint16_t kCoreHookFirst = 1420;
constexpr uint16_t kCoreHookLast = 1451;
constexpr uint16_t kCoreHookPreviewPrint = 1420;

// Length in characters of a text item's value; false when no buffer could be had.
bool text_length(const DriverContext* ctx, const ItemRecord* item, uint32_t* length) {
    uint32_t width = ItemTypeWidth(item->type);
    // width characters hold any of the kinds (8-bit: width characters, wide:
    // width bytes); one more keeps a terminator after the longest value.
    auto* buffer = static_cast<WCHAR*>(OptAllocZeroed((static_cast<size_t>(width) + 1) * sizeof(WCHAR)));
    if (buffer == nullptr) return false;
    // The buffer comes zeroed, so a value shorter than the width is followed by a zero. With width
    // 8 and the text "ab" the count stops at 2; a text that fills the whole width stops the count
    // at the width.
    OptGetItemText(ctx, item, buffer);
    uint32_t n = 0;
    while (n < width && buffer[n] != 0) ++n;
    GlobalFree(buffer);
    *length = n;
    return true;
}

// The value an item operand pushes; false ends the evaluation with 0.
bool operand_value(DriverContext* ctx, uint16_t id, uint32_t* value) {
    // Computed conditions need an item record too: an id within one of the condition ranges that
    // names no item ends the evaluation like any other unknown id. The range tests come before the
    // text test, so an item in those ranges is computed whatever its type.
    ItemRecord* item = OptFindItem(ctx, id);
    if (item == nullptr) return false;
    auto itemId = static_cast<uint16_t>(item->id);
    if (itemId >= kDeviceConditionFirst && itemId <= kDeviceConditionLast) {
        *value = static_cast<uint32_t>(MdlEvalDeviceCondition(ctx, itemId));
    } else if (itemId >= kModuleConditionFirst && itemId <= kModuleConditionLast) {
        *value = static_cast<uint32_t>(OptEvalModuleCondition(ctx, itemId));
    } else if (itemId >= kCoreHookFirst && itemId <= kCoreHookLast) {
        *value = static_cast<uint32_t>(MdlEvalCoreHook(ctx, itemId));
    } else if (ItemKindIsText(ItemTypeKind(item->type))) {
        return text_length(ctx, item, value);
    } else {
        *value = OptValueAsU32(OptGetItemUiValue(ctx, item));
    }
    return true;
}

// Keep this list in step with binary_result, whose default branch computes "less or equal": an
// operator accepted here without a case of its own there would be evaluated as RULE_OP_LE.
bool is_binary_operator(uint16_t op) {
    switch (op) {
        case RULE_OP_EQ:
        case RULE_OP_NE:
        case RULE_OP_AND:
        case RULE_OP_OR:
        case RULE_OP_GT:
        case RULE_OP_LT:
        case RULE_OP_GE:
        case RULE_OP_LE:
            return true;
        default:
            return false;
    }
}

// A binary operator applied to y (pushed first) and x.
bool binary_result(uint16_t op, uint32_t y, uint32_t x) {
    // For the postfix code "5 3 GT", y is 5 and x is 3, so the answer is true. The operands are
    // unsigned, so a negative value converted to 32 bits compares as a very large number.
    switch (op) {
        case RULE_OP_EQ: return y == x;
        case RULE_OP_NE: return y != x;
        case RULE_OP_AND: return y != 0 && x != 0;
        case RULE_OP_OR: return y != 0 || x != 0;
        case RULE_OP_GT: return y > x;
        case RULE_OP_LT: return y < x;
        case RULE_OP_GE: return y >= x;
        default: return y <= x;  // RULE_OP_LE
    }
}

// 1 when the judge evaluates non-zero.
int holds(const JudgeCode* judge, DriverContext* ctx) { return MdlEvalJudge(judge, ctx) != 0 ? 1 : 0; }

// Stored value of an item.
int64_t stored_value(const DriverContext* ctx, uint16_t itemId) { return OptGetItemValue(ctx, itemId, nullptr); }

// Shared by the contexts of all threads, unlike the rest of the state used here, hence the atomic.
std::atomic<MdlBuiltInFunctionRunner> g_builtInRunner{nullptr};

// Sets the target item of an item action: a text item the UI string the
// value names, any other item the value as its UI value (a byte item only
// takes 0); a target that names no item is left out.
void apply_item_action(DriverContext* ctx, uint16_t target, int32_t value) {
    if (target == ITEM_wdmBuiltInFunc && CoreGetFlavour() == CoreFlavour::Interface) {
        // Loaded once into a local, so the null test and the call see the same pointer even if
        // another thread exchanges the runner in between.
        MdlBuiltInFunctionRunner runner = g_builtInRunner.load();
        if (runner != nullptr) runner(ctx, static_cast<uint16_t>(value));
        // Returns with or without a runner, so in the interface library this target is never
        // written as an ordinary item.
        return;
    }
    OptSetItemValueOrText(ctx, target, static_cast<int64_t>(value));
}

// The node of a feature id: its slot for ids that have one, else the first
// node of the list with that id.
const ModelNode* find_feature_node(const DriverContext* ctx, uint16_t featureId) {
    const uint8_t* image = image_of(ctx);
    if (image == nullptr || featureId == 0) return nullptr;
    // An offset of 0 means the id has no slot of its own. For an id with a slot the slot's answer
    // is final: when it is empty the result is null and the list is not searched.
    uint32_t slot = MdlImageSlotOffset(featureId);
    if (slot != 0) return read_ref<ModelNode>(image, slot);
    for (const auto* node = read_ref<ModelNode>(image, MDL_HDR_NODE_LIST); node != nullptr;
         node = read_ref<ModelNode>(node, MDL_NODE_NEXT))
        if (MdlReadU16(node, MDL_NODE_FEATURE_ID) == featureId) return node;
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- stack

int MdlAllocEvalStack(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return -1;
    if (ctx->work->judgeStack != nullptr) {
        // Resetting top is enough to empty the stack, because pops read below top and pushes
        // overwrite what was left there.
        ctx->work->judgeStack->top = 0;
        return 0;
    }
    auto* stack = static_cast<JudgeStack*>(OptAllocZeroed(sizeof(JudgeStack)));
    if (stack == nullptr) return -1;
    ctx->work->judgeStack = stack;
    return 0;
}

void MdlFreeEvalStack(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr || ctx->work->judgeStack == nullptr) return;
    GlobalFree(ctx->work->judgeStack);
    // Clearing the pointer makes a second call do nothing and lets stack_of report the context as
    // having no stack.
    ctx->work->judgeStack = nullptr;
}

uint32_t MdlPushEval(DriverContext* ctx, uint32_t value) {
    JudgeStack* stack = stack_of(ctx);
    if (stack == nullptr || !push(stack, value)) return 0;
    // The new depth is at least 1 after a push, so 0 can stand for failure whatever value was
    // pushed.
    return stack->top;
}

uint32_t MdlPopEval(DriverContext* ctx) {
    JudgeStack* stack = stack_of(ctx);
    uint32_t value = 0;
    // Base 0 lets the caller take any entry on the stack, including those of an evaluation in
    // progress. A popped 0 looks the same as an empty stack; MdlGetEvalDepth tells them apart
    // beforehand.
    if (stack == nullptr || !pop(stack, 0, &value)) return 0;
    return value;
}

uint32_t MdlGetEvalDepth(const DriverContext* ctx) {
    JudgeStack* stack = stack_of(ctx);
    return stack != nullptr ? stack->top : 0;
}

// ---------------------------------------------------------------- evaluator

uint32_t MdlEvalJudge(const JudgeCode* code, DriverContext* ctx) {
    // Example: ITEM with value 5, CONST 3, GT, END. The stack grows to [5], then [5, 3]; GT pops x
    // = 3 and y = 5 and pushes 1; END pops that 1 as the result.
    JudgeStack* stack = stack_of(ctx);
    if (code == nullptr || stack == nullptr || stack->top > MDL_EVAL_STACK_DEPTH) return 0;
    MdlSceneScope scene(ctx);
    // Evaluations nest on one stack. Entries below base belong to whoever was running before, and
    // this run neither pops nor overwrites them itself.
    const uint16_t base = stack->top;
    // The running top lives here and is handed to stack->top around each
    // operand's reading (a condition may run judges of its own above it, or
    // a module push or pop), so the values stay where the stack keeps them.
    uint16_t top = base;
    uint32_t* values = stack->values;
    auto push_value = [&](uint32_t v) {
        if (top >= MDL_EVAL_STACK_DEPTH) return false;
        values[top++] = v;
        return true;
    };
    auto pop_value = [&](uint32_t* v) {
        if (top <= base || top > MDL_EVAL_STACK_DEPTH) return false;
        *v = values[--top];
        return true;
    };
    // Only RULE_OP_END sets the result, so each early break in the loop answers 0 without further
    // handling.
    uint32_t result = 0;
    // The cache holds the last item read, and constants or operators in between do not clear it.
    // The operands A, 3, A read A once; A, B, A read it twice.
    bool cached = false;
    uint16_t cachedId = 0;
    uint32_t cachedValue = 0;
    // There is no length to check against: the loop ends at RULE_OP_END or at a failed step, so a
    // code without its end instruction would run on into whatever follows it.
    for (const RuleInstr* instr = code;; ++instr) {
        const RuleInstr in = *instr;
        if (in.kind == RULE_INSTR_ITEM) {
            if (!cached || in.operand != cachedId) {
                // Publishes the live depth before the read. With two values held, a judge run by
                // the condition takes 2 as its base and writes from index 2 on; with the old depth
                // it would overwrite both values.
                stack->top = top;
                const bool read = operand_value(ctx, in.operand, &cachedValue);
                // Taken back because a module may have left the depth changed; going on with the
                // old top would lose its pushes or bring back what it popped.
                top = stack->top;
                if (!read) break;
                cachedId = in.operand;
                cached = true;
            }
            if (!push_value(cachedValue)) break;
        } else if (in.kind == RULE_INSTR_CONST) {
            if (!push_value(in.operand)) break;
        } else if (in.kind == RULE_INSTR_OPERATOR) {
            uint32_t x = 0;
            uint32_t y = 0;
            if (in.operand == RULE_OP_END) {
                // An END with nothing above base leaves the result at 0.
                if (pop_value(&x)) result = x;
                break;
            }
            if (in.operand == RULE_OP_NOT) {
                if (!pop_value(&x) || !push_value(x == 0 ? 1u : 0u)) break;
                continue;
            }
            if (!is_binary_operator(in.operand)) continue;  // not an operator: passed over
            // The right operand was pushed last and so is popped first; swapping the two pops
            // would reverse GT, LT, GE and LE. AND and OR do not short-circuit: both operands have
            // been read by the time the operator is reached.
            if (!pop_value(&x) || !pop_value(&y) || !push_value(binary_result(in.operand, y, x) ? 1u : 0u)) break;
        }
    }
    // Drops whatever an early break or surplus operands left behind, so the caller finds its own
    // entries on top again.
    stack->top = base;
    return result;
}

int MdlEvalCoreHook(const DriverContext* ctx, uint16_t code) {
    if (code != kCoreHookPreviewPrint) return 0;
    // The masks matter: a stored qdmPreviewPrint of 0x0200 counts as zero because its low byte is
    // 0, and higher bits of qdmJobBinder do not block the condition.
    return (stored_value(ctx, ITEM_qdmFrontFunc) & 0x100) != 0 && stored_value(ctx, ITEM_qdmAPIUseFlag) == 0 &&
                   (stored_value(ctx, ITEM_qdmJobBinder) & 1) == 0 && (stored_value(ctx, ITEM_qdmPreviewPrint) & 0xFF) != 0 &&
                   (stored_value(ctx, ITEM_qdmGAInstalled) & 0xFF) != 0
               ? 1
               : 0;
}

// ---------------------------------------------------------------- rule lookups

const FeatureRules* MdlFindExclusiveEntry(uint16_t featureSymbol, const DriverContext* ctx) {
    const uint8_t* image = image_of(ctx);
    if (image == nullptr) return nullptr;
    for (const auto* rules = read_ref<FeatureRules>(image, MDL_HDR_EXCLUSIVE); rules != nullptr;
         rules = read_ref<FeatureRules>(rules, MDL_FRULES_NEXT))
        if (MdlReadU16(rules, MDL_FRULES_SYMBOL) == featureSymbol) return rules;
    return nullptr;
}

const ChoiceRule* MdlFindChoiceRule(const FeatureRules* rules, uint32_t choiceValue) {
    // Choice values are 16-bit words in the records, so a larger value cannot match and the walk
    // is spared.
    if (rules == nullptr || choiceValue > 0xFFFF) return nullptr;
    for (const auto* rule = read_ref<ChoiceRule>(rules, MDL_FRULES_ITEMS); rule != nullptr;
         rule = read_ref<ChoiceRule>(rule, MDL_CRULE_NEXT))
        if (MdlReadU16(rule, MDL_CRULE_VALUE) == choiceValue) return rule;
    return nullptr;
}

const FeatureRules* MdlGetNodeRules(const ModelNode* node) {
    return node != nullptr ? read_ref<FeatureRules>(node, MDL_NODE_RULES) : nullptr;
}

// This getter and those below pass null through, so lookups can be chained without checks, and
// holds turns a missing judge into 0.
const JudgeCode* MdlGetRulesExcludeJudge(const FeatureRules* rules) {
    return rules != nullptr ? read_ref<JudgeCode>(rules, MDL_FRULES_EXCLUDE) : nullptr;
}

const JudgeCode* MdlGetRulesGreyJudge(const FeatureRules* rules) {
    return rules != nullptr ? read_ref<JudgeCode>(rules, MDL_FRULES_GREY) : nullptr;
}

const JudgeCode* MdlGetChoiceExcludeJudge(const ChoiceRule* rule) {
    return rule != nullptr ? read_ref<JudgeCode>(rule, MDL_CRULE_EXCLUDE) : nullptr;
}

const JudgeCode* MdlGetChoiceGreyJudge(const ChoiceRule* rule) {
    return rule != nullptr ? read_ref<JudgeCode>(rule, MDL_CRULE_GREY) : nullptr;
}

const AlertRule* MdlGetRulesAlertList(const FeatureRules* rules) {
    return rules != nullptr ? read_ref<AlertRule>(rules, MDL_FRULES_ALERTS) : nullptr;
}

const TransactRule* MdlGetRulesTransactList(const FeatureRules* rules) {
    return rules != nullptr ? read_ref<TransactRule>(rules, MDL_FRULES_TRANSACTS) : nullptr;
}

// The feature runners at the end take the first list; a caller that wants this one hands it to
// MdlRunTransactList itself.
const TransactRule* MdlGetRulesSecondTransactList(const FeatureRules* rules) {
    return rules != nullptr ? read_ref<TransactRule>(rules, MDL_FRULES_TRANSACTS2) : nullptr;
}

// ---------------------------------------------------------------- exclude and grey tests

int MdlEvalExcludeRuleStrict(const FeatureRules* rules, uint32_t value, DriverContext* ctx) {
    if (rules == nullptr) return 1;
    // An entry without a judge of its own answers 0 here, so the feature as a whole counts as
    // available even in the strict test.
    if (value == 0) return holds(MdlGetRulesExcludeJudge(rules), ctx);
    const ChoiceRule* rule = MdlFindChoiceRule(rules, value);
    if (rule == nullptr) return 1;
    return holds(MdlGetChoiceExcludeJudge(rule), ctx);
}

int MdlEvalExcludeRule(const FeatureRules* rules, uint32_t value, DriverContext* ctx) {
    if (rules == nullptr) return 0;
    if (value == 0) return holds(MdlGetRulesExcludeJudge(rules), ctx);
    const ChoiceRule* rule = MdlFindChoiceRule(rules, value);
    // Looked up before the missing-rule test, because the override can exclude a custom medium
    // that has no ChoiceRule.
    const CustomMediaEntry* row = OptTestModelFlag(ctx, 1) ? MdlFindCustomMediaOverride(value) : nullptr;
    if (rule == nullptr) {
        if (row == nullptr) return 0;
        // With 2 media defined, the row whose media is 3 gives 2 < 3 and is excluded; the row
        // whose media is 2 goes on to the judge of its base type.
        if (stored_value(ctx, ITEM_wdmCustomMediaDataNum) < row->media) return 1;
        const JudgeCode* baseJudge = MdlGetCustomMediaJudge(ctx, rules, row->quotItem);
        return baseJudge != nullptr ? holds(baseJudge, ctx) : 0;
    }
    int own = holds(MdlGetChoiceExcludeJudge(rule), ctx);
    // The choice's own judge comes first: if it excludes, neither the lock nor the base type can
    // bring the choice back. With the lock set, the answer stays the 0 of the own judge.
    if (own != 0 || row == nullptr || stored_value(ctx, ITEM_qdmLock000InfoBitMedia) != 0) return own;
    if (stored_value(ctx, ITEM_wdmCustomMediaDataNum) < row->media) return 1;
    const JudgeCode* baseJudge = MdlGetCustomMediaJudge(ctx, rules, row->quotItem);
    return baseJudge != nullptr ? holds(baseJudge, ctx) : own;
}

int MdlIsChoiceExcluded(const ModelNode* node, uint32_t value, DriverContext* ctx) {
    const FeatureRules* rules = MdlGetNodeRules(node);
    return rules != nullptr ? MdlEvalExcludeRule(rules, value, ctx) : 0;
}

int MdlIsChoiceExcludedById(uint16_t featureSymbol, uint32_t value, DriverContext* ctx) {
    const FeatureRules* rules = MdlFindExclusiveEntry(featureSymbol, ctx);
    // The -1 is non-zero, so a caller that tests the answer as a plain truth value would take a
    // missing entry for an excluded choice.
    return rules != nullptr ? MdlEvalExcludeRule(rules, value, ctx) : -1;
}

int MdlIsChoiceUnavailable(uint16_t featureId, uint32_t value, DriverContext* ctx) {
    const FeatureRules* rules = MdlGetNodeRules(find_feature_node(ctx, featureId));
    return rules != nullptr ? MdlEvalExcludeRuleStrict(rules, value, ctx) : -1;
}

int MdlEvalGreyRule(const FeatureRules* rules, uint32_t value, DriverContext* ctx) {
    if (rules == nullptr) return 0;
    // Unlike the exclude test, the grey test has no custom-media step: a custom medium is greyed
    // by its own ChoiceRule or not at all.
    if (value == 0) return holds(MdlGetRulesGreyJudge(rules), ctx);
    const ChoiceRule* rule = MdlFindChoiceRule(rules, value);
    return rule != nullptr ? holds(MdlGetChoiceGreyJudge(rule), ctx) : 0;
}

int MdlIsChoiceGreyed(const ModelNode* node, uint32_t value, DriverContext* ctx) {
    const FeatureRules* rules = MdlGetNodeRules(node);
    return rules != nullptr ? MdlEvalGreyRule(rules, value, ctx) : 0;
}

int MdlIsChoiceGreyedById(uint16_t featureSymbol, uint32_t value, DriverContext* ctx) {
    const FeatureRules* rules = MdlFindExclusiveEntry(featureSymbol, ctx);
    return rules != nullptr ? MdlEvalGreyRule(rules, value, ctx) : -1;
}

const CustomMediaEntry* MdlFindCustomMediaOverride(uint32_t choiceValue) {
    for (const CustomMediaEntry* row = OptGetCustomMediaTable(); row != nullptr && row->media != 0; ++row)
        if (row->stringId == choiceValue) return row;
    return nullptr;
}

const JudgeCode* MdlGetCustomMediaJudge(DriverContext* ctx, const FeatureRules* rules, uint16_t itemId) {
    if (ctx == nullptr || rules == nullptr) return nullptr;
    auto symbol = MdlReadU16(rules, MDL_FRULES_SYMBOL);
    const ControlRecord* control = OptFindControlBySymbol(ctx, nullptr, symbol);
    if (control == nullptr || control->node == nullptr) return nullptr;
    const ModelNode* node = control->node;
    auto type = MdlReadU16(node, MDL_NODE_TYPE);
    // The values word of a node can refer to records of other shapes, such as a numeric range.
    // This test on the low byte of the type comes before the word is walked as a choice list; the
    // high byte is ignored.
    if ((type & 0xFF) != 1 && (type & 0xFF) != 2) return nullptr;
    const auto* choices = read_ref<ChoiceRecord>(node, MDL_NODE_VALUES);
    if (choices == nullptr) return nullptr;

    // The base media type q, as a choice value of the media feature.
    int64_t q = stored_value(ctx, itemId);
    const ItemRecord* mediaItem = OptFindItem(ctx, MdlReadU16(node, MDL_NODE_FEATURE_ID));
    int64_t choiceValue = q;
    if (mediaItem != nullptr && mediaItem->extra != nullptr && mediaItem->extra->valueMap != nullptr) {
        // Checked before the conversion, so a stored value the map does not contain gives no judge
        // instead of being converted.
        if (!OptIsValueInValueMap(ctx, mediaItem, q)) return nullptr;
        choiceValue = OptStoredToUiValue(ctx, mediaItem, q);
    }
    // Zero would mean the whole feature in the rule tests, not a choice. The upper bound keeps the
    // later conversion to uint32_t from changing the value.
    if (choiceValue <= 0 || choiceValue > 0xFFFF) return nullptr;

    for (const ChoiceRecord* choice = choices; choice != nullptr; choice = read_ref<ChoiceRecord>(choice, MDL_CHOICE_NEXT)) {
        if (MdlReadU16(choice, MDL_CHOICE_VALUE) != choiceValue) continue;
        const ChoiceRule* rule = MdlFindChoiceRule(rules, static_cast<uint32_t>(choiceValue));
        // The first matching choice settles the answer, even when it has no rule. A rule whose
        // value is absent from the node's choice list is never consulted.
        return rule != nullptr ? MdlGetChoiceExcludeJudge(rule) : nullptr;
    }
    return nullptr;
}

// ---------------------------------------------------------------- alerts and transactions

int32_t MdlFirstAlertHolding(const AlertRule* first, DriverContext* ctx) {
    MdlSceneScope scene(ctx);  // the alerts' judges share one reading of the finishing inputs
    for (const AlertRule* alert = first; alert != nullptr; alert = read_ref<AlertRule>(alert, MDL_ALERT_NEXT)) {
        const auto* judge = read_ref<JudgeCode>(alert, MDL_ALERT_JUDGE);
        // A missing judge means the opposite of what it does in a transaction list: here the alert
        // is skipped, there the rule holds.
        if (judge == nullptr || MdlEvalJudge(judge, ctx) == 0) continue;
        uint32_t symbol = MdlReadU16(alert, MDL_ALERT_MESSAGE);
        uint32_t icon = MdlReadU16(alert, MDL_ALERT_ICON);
        // Message 0x1234 with icon 2 gives 0x00021234.
        return static_cast<int32_t>(symbol | (icon << 16));
    }
    return 0;
}

int32_t MdlGetFeatureAlert(const ModelNode* node, DriverContext* ctx) {
    const AlertRule* alerts = MdlGetRulesAlertList(MdlGetNodeRules(node));
    return alerts != nullptr ? MdlFirstAlertHolding(alerts, ctx) : 0;
}

uint32_t MdlRunTransactList(const TransactRule* first, DriverContext* ctx) {
    MdlSceneScope scene(ctx);
    const JudgeCode* previousJudge = nullptr;
    bool previousHeld = true;
    for (const TransactRule* rule = first; rule != nullptr; rule = read_ref<TransactRule>(rule, MDL_TRANSACT_NEXT)) {
        const auto* judge = read_ref<JudgeCode>(rule, MDL_TRANSACT_JUDGE);
        bool held = true;
        if (judge != nullptr) {
            // A rule that did not hold ran no actions, so the same judge would give the same
            // answer again. The continue keeps both "previous" values, so a whole run of rules
            // sharing that judge is skipped. A judge that held is evaluated again, because the
            // actions just run may have changed its inputs.
            if (judge == previousJudge && !previousHeld) continue;
            held = MdlEvalJudge(judge, ctx) != 0;
        }
        // A rule without a judge stores null here, so the next rule is evaluated afresh even if
        // its judge failed before: the actions in between may have changed the items it reads.
        previousJudge = judge;
        previousHeld = held;
        if (!held) continue;
        for (const auto* action = read_ref<ActionEntry>(rule, MDL_TRANSACT_ACTIONS); action != nullptr;
             action = read_ref<ActionEntry>(action, MDL_ACTION_NEXT)) {
            auto target = MdlReadU16(action, MDL_ACTION_TARGET);
            // The remaining actions and rules are not run, while the item writes made before this
            // point stay in effect.
            if (MdlReadU16(action, MDL_ACTION_TARGET_KIND) == ACTION_TARGET_DIALOG) return target;
            apply_item_action(ctx, target, MdlReadI32(action, MDL_ACTION_VALUE));
            // An item's write drops what it may change (OptWriteItem); a
            // built-in function may write anything, by any path.
            if (target == ITEM_wdmBuiltInFunc) MdlForgetScene(ctx);
        }
    }
    return 0;
}

uint32_t MdlRunFeatureTransacts(const ModelNode* node, DriverContext* ctx) {
    const TransactRule* list = MdlGetRulesTransactList(MdlGetNodeRules(node));
    return list != nullptr ? MdlRunTransactList(list, ctx) : 0;
}

uint32_t MdlRunFeatureTransactsById(uint16_t featureSymbol, uint32_t /*unused*/, DriverContext* ctx) {
    const TransactRule* list = MdlGetRulesTransactList(MdlFindExclusiveEntry(featureSymbol, ctx));
    return list != nullptr ? MdlRunTransactList(list, ctx) : 0;
}

MdlBuiltInFunctionRunner MdlSetBuiltInFunctionRunner(MdlBuiltInFunctionRunner runner) {
    // Exchanging in one atomic step hands back exactly the runner that was replaced, so a caller
    // can put it back later.
    return g_builtInRunner.exchange(runner);
}
