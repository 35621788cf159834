// The judge evaluator and the rule tests built on it (mdl_eval.cpp), and the
// dispatch of the built-in device conditions (mdl_conditions.cpp).
//
// Judges are postfix codes over option values (JudgeCode, mdl_rules.h). They
// run on the context's evaluation stack (ctx->work->judgeStack). Every
// evaluation records the stack depth on entry and leaves the stack at that
// depth on every exit, early ends included; push and pop are bounds-checked.
//
// Rule records (FeatureRules, ChoiceRule, TransactRule, ActionEntry,
// AlertRule) and feature nodes passed here live in a relocated model image,
// where a record may start at any even offset: their pointers are only
// handles. This file reads their fields with byte copies and never through
// the members of the record types; callers must do the same. Everything read
// from an image relies on what the relocator validated (reference words inside
// the image, every JudgeCode ending with its end instruction within the image
// and needing fewer than 128 stack entries). Hand-built codes passed by
// callers must end with {RULE_INSTR_OPERATOR, RULE_OP_END} the same way.
//
// Nothing here locks: a context belongs to one thread, the model image is
// read-only. Transactions write option items of the context.
#pragma once

#include <cstdint>

#include "model/mdl_features.h"
#include "model/mdl_rules.h"
#include "option/opt_context.h"
#include "option/opt_model_tables.h"

// ---------------------------------------------------------------- evaluation stack

constexpr uint16_t MDL_EVAL_STACK_DEPTH = 256;  // entries of a context's evaluation stack

// What JudgeStack::sceneKept holds: the sheet orientation alone, or the whole scene.
constexpr uint8_t MDL_SCENE_KEPT_SHEET = 0x01;
constexpr uint8_t MDL_SCENE_KEPT_ALL = 0x02;

// The per-context evaluation stack (ctx->work->judgeStack): values[0..top-1]
// are in use; top 0 = empty.
struct JudgeStack {
    uint32_t values[MDL_EVAL_STACK_DEPTH];
    uint16_t top;
    // The finishing conditions' inputs (machine identifier, output paper,
    // its feed flags in the selected tray, sheet orientation), kept while a
    // rule evaluation runs (sceneScopes > 0: MdlSceneScope) so that the
    // judges of one change read them once; an item write (OptWriteItem)
    // clears sceneKept, and the outermost scope starts without them.
    // sceneKept: MDL_SCENE_KEPT_* bits.
    uint16_t sceneScopes;
    uint8_t sceneKept;
    uint8_t sceneLandscape;
    uint16_t sceneFeed;
    int32_t scenePaper;
    uint32_t sceneMachine;
};

// Gives the context a zeroed evaluation stack with top 0 (a stack it already
// has is emptied and kept). 0 done; -1 when the context has no work area or
// the stack cannot be allocated (context creation then fails).
int MdlAllocEvalStack(DriverContext* ctx);
// Frees the context's stack and clears ctx->work->judgeStack; a context
// without one is left alone.
void MdlFreeEvalStack(DriverContext* ctx);
// Pushes a value. Answers the new top (1..256); 0 and nothing stored when the
// stack is full or the context has none.
uint32_t MdlPushEval(DriverContext* ctx, uint32_t value);
// Pops the top value. Answers it; 0 and the stack unchanged when it is empty
// or the context has none.
uint32_t MdlPopEval(DriverContext* ctx);
// The current depth (0 without a stack).
uint32_t MdlGetEvalDepth(const DriverContext* ctx);

// ---------------------------------------------------------------- evaluator

// Runs a judge code on the context's stack. Instructions, in order:
// RULE_INSTR_ITEM pushes the operand item's value: ids 723-914 the device
// condition (MdlEvalDeviceCondition), 1260-1419 the extension modules'
// condition (OptEvalModuleCondition), 1420-1451 MdlEvalCoreHook, text kinds
// their length in characters, any other item its UI value; consecutive equal
// operands read the item once. RULE_INSTR_CONST pushes the operand.
// RULE_INSTR_OPERATOR applies RULE_OP_EQ..RULE_OP_LE (unsigned 32-bit, strict
// left to right: the first value popped is the right operand); RULE_OP_END
// pops the result and ends. Other kinds and operators are passed over.
// Answers the result; 0 for a null code, a context without stack, an operand
// id that names no item, a text operand whose buffer cannot be allocated, and
// a stack overflow or underflow. The stack depth is always restored.
uint32_t MdlEvalJudge(const JudgeCode* code, DriverContext* ctx);

// The core's own computed condition. Code 1420 (preview print) answers 1 when
// the stored qdmFrontFunc has bit 0x100, qdmAPIUseFlag is 0, qdmJobBinder has
// bit 0 clear, and the low bytes of qdmPreviewPrint and qdmGAInstalled are
// both non-zero; every other code answers 0.
int MdlEvalCoreHook(const DriverContext* ctx, uint16_t code);

// ---------------------------------------------------------------- rule lookups

// The Exclusive entry of the context's model whose feature symbol is
// featureSymbol, or null (no model, empty list, no such entry).
const FeatureRules* MdlFindExclusiveEntry(uint16_t featureSymbol, const DriverContext* ctx);
// The first ChoiceRule of the entry's Item list with that choice value, or
// null (null rules, no list, a value above 0xFFFF, no such rule).
const ChoiceRule* MdlFindChoiceRule(const FeatureRules* rules, uint32_t choiceValue);

// The FeatureRules word of a feature node, or null (null node).
const FeatureRules* MdlGetNodeRules(const ModelNode* node);
// Judge words of the records (null when the word is 0 or the record null).
const JudgeCode* MdlGetRulesExcludeJudge(const FeatureRules* rules);
const JudgeCode* MdlGetRulesGreyJudge(const FeatureRules* rules);
const JudgeCode* MdlGetChoiceExcludeJudge(const ChoiceRule* rule);
const JudgeCode* MdlGetChoiceGreyJudge(const ChoiceRule* rule);
// First records of the entry's lists (null when absent).
const AlertRule* MdlGetRulesAlertList(const FeatureRules* rules);
const TransactRule* MdlGetRulesTransactList(const FeatureRules* rules);
const TransactRule* MdlGetRulesSecondTransactList(const FeatureRules* rules);

// ---------------------------------------------------------------- exclude and grey tests
//
// Value 0 asks about the whole feature (the entry's own judge); any other
// value about that choice (the judge of its ChoiceRule). Answers are 0 or 1
// unless stated.

// Exclude test with the custom-media override (active while model flag 1 is
// set): custom media n (choice values 13708 + n - 1) is excluded while fewer
// than n custom media are defined (wdmCustomMediaDataNum), and otherwise,
// unless the media-type lock qdmLock000InfoBitMedia is set, follows the
// exclude judge of the standard media type it is based on
// (MdlGetCustomMediaJudge). Null rules: 0. A value without ChoiceRule: 0
// (except through the override).
int MdlEvalExcludeRule(const FeatureRules* rules, uint32_t value, DriverContext* ctx);
// Exclude test without the override. Null rules: 1; a value without
// ChoiceRule: 1 (unavailable).
int MdlEvalExcludeRuleStrict(const FeatureRules* rules, uint32_t value, DriverContext* ctx);
// MdlEvalExcludeRule on the node's FeatureRules; 0 for a null node or a node
// without rules.
int MdlIsChoiceExcluded(const ModelNode* node, uint32_t value, DriverContext* ctx);
// MdlEvalExcludeRule on the Exclusive entry of the symbol; -1 without entry.
int MdlIsChoiceExcludedById(uint16_t featureSymbol, uint32_t value, DriverContext* ctx);
// MdlEvalExcludeRuleStrict on the rules of the feature of item featureId
// (its slot node, else the first node of the list with that id); -1 when the
// feature has no node or the node has no rules.
int MdlIsChoiceUnavailable(uint16_t featureId, uint32_t value, DriverContext* ctx);

// Grey test. Null rules: 0; a value without ChoiceRule: 0.
int MdlEvalGreyRule(const FeatureRules* rules, uint32_t value, DriverContext* ctx);
// MdlEvalGreyRule on the node's rules; 0 for a null node or no rules.
int MdlIsChoiceGreyed(const ModelNode* node, uint32_t value, DriverContext* ctx);
// MdlEvalGreyRule on the Exclusive entry of the symbol; -1 without entry.
int MdlIsChoiceGreyedById(uint16_t featureSymbol, uint32_t value, DriverContext* ctx);

// The custom-media row whose choice value (stringId, 13708..13723) is
// choiceValue, or null. Rows come from OptGetCustomMediaTable (the zero row
// ends it).
const CustomMediaEntry* MdlFindCustomMediaOverride(uint32_t choiceValue);
// The exclude judge of the standard media type stored in itemId (a
// wdmCustomMedia<n>Quot item): the feature node comes from the first control
// whose symbol is the rules' feature symbol; the stored value q becomes the
// media feature's choice value through its item's value map (q itself for an
// item without one); the first choice of the node with that value gives its
// ChoiceRule. Null without control, node, choice list, a q outside the value
// map, a choice value 0, no such choice or no ChoiceRule for it.
const JudgeCode* MdlGetCustomMediaJudge(DriverContext* ctx, const FeatureRules* rules, uint16_t itemId);

// ---------------------------------------------------------------- alerts and transactions

// The alert answer of the first AlertRule of the list (in order) whose judge
// evaluates non-zero: its message symbol in bits 0-15 and its icon in bits
// 16-31, as a signed word (an unknown icon 0xFFFF makes it negative). An
// alert without judge never holds. 0 when none holds (or null list).
int32_t MdlFirstAlertHolding(const AlertRule* first, DriverContext* ctx);
// MdlFirstAlertHolding on the alert list of the node's FeatureRules; 0 for a
// null node, no rules or no alert list.
int32_t MdlGetFeatureAlert(const ModelNode* node, DriverContext* ctx);

// Runs a transaction list in order. A rule without judge holds; a rule whose
// judge is the same code as the previous rule's and did not hold then is
// skipped without evaluating it; otherwise its judge is evaluated. The
// actions of a holding rule apply in order, each seen by the judges that
// follow: an action of target kind ACTION_TARGET_DIALOG ends the walk with its
// dialog id as the answer; an item action sets its target through
// OptSetItemValueOrText: a text item takes the UI string the value names,
// a byte item is only cleared (value 0), any other item takes the value as
// its UI value; a target that names no item changes nothing. In
// the interface library, target 1018 (wdmBuiltInFunc) runs the page engine's
// built-in function registered with MdlSetBuiltInFunctionRunner (low 16 bits
// of the value) instead of setting the item; without a registered runner the
// action is left out. Answers 0 after the last rule (and for a null list).
uint32_t MdlRunTransactList(const TransactRule* first, DriverContext* ctx);
// MdlRunTransactList on the first transaction list of the node's rules; 0
// for a null node, no rules or no list.
uint32_t MdlRunFeatureTransacts(const ModelNode* node, DriverContext* ctx);
// The same for the Exclusive entry of the symbol; 0 without entry. The
// second argument is not used.
uint32_t MdlRunFeatureTransactsById(uint16_t featureSymbol, uint32_t unused, DriverContext* ctx);

// The page engine's built-in function (the interface library registers it at
// attach): runs function `code` on the context.
typedef void (*MdlBuiltInFunctionRunner)(DriverContext* ctx, uint16_t code);
// Sets the process-wide runner (null: none). Answers the previous one.
MdlBuiltInFunctionRunner MdlSetBuiltInFunctionRunner(MdlBuiltInFunctionRunner runner);

// ---------------------------------------------------------------- mdl_conditions.cpp

// The built-in device condition `code` (only its low 16 bits count; the
// conditions are items 723-914): 1 or 0.
int MdlEvalDeviceCondition(DriverContext* ctx, uint32_t code);
