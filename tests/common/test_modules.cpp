// Extension-module framework: the constant table, list life, dispatch order,
// stop on claim, condition routing and the fit-paper class answer.
#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <cstring>
#include <vector>

#include "opt_test_context.h"
#include "option/opt_modules.h"
#include "plat_fixture.h"
#include "plat_test.h"
#include "winbase_mem.h"
#include "winerror.h"

namespace {

// One call seen by a recording handler.
struct Call {
    // The module number comes from the handler's template argument, not from anything the
    // dispatcher passes. The recorded sequence therefore shows which row was really called, and
    // the tests compare it with the row order they expect.
    int module;
    char kind;  // 'a' action, 'e' event, 'c' condition
    DriverContext* ctx;
    uint32_t code;
    void* argument;
    void* state;
    uint64_t answerSeen;  // event 54: the answer slot as the handler found it
    bool listPresent;     // the context's list was in place during the call
};

// One log shared by every recording handler. The tests set `answer` and `fitClass` before they
// dispatch and read `calls` afterwards. Clearing `calls` alone keeps the programmed answers, which
// is why the tables of cases reset `answer` separately.
struct Recorder {
    std::vector<Call> calls;
    std::array<int, MODULE_COUNT> answer{};         // what each module answers (0 = pass)
    std::array<uint64_t, MODULE_COUNT> fitClass{};  // event 54: written when the module claims
};
// A global because the rows hold plain function pointers, which have no place for a pointer to a
// test object. It outlives each test, so the fixture's `SetUp` replaces it with a fresh one.
Recorder g_rec;

// One function is instantiated per module number, so each row of the recording table has its own
// address and knows its own index. The handler reads `ctx->work`, so it must be called with a
// context that has a work area.
template <int N>
int record_action(DriverContext* ctx, uint16_t action, void* state)
{
    g_rec.calls.push_back({N, 'a', ctx, action, nullptr, state, 0, ctx->work->modules != nullptr});
    return g_rec.answer[N];
}

template <int N>
int record_event(DriverContext* ctx, uint32_t event, void* argument, void* state)
{
    // The slot is read before a claiming module overwrites it, so `answerSeen` holds what the
    // dispatcher or an earlier handler left there. For every other event, and for a null argument,
    // it stays 0.
    uint64_t seen = 0;
    if (event == OPT_EVENT_FIT_PAPER_CLASS && argument != nullptr) {
        auto* arg = static_cast<ModuleEventAnswer64*>(argument);
        seen = arg->answer;
        // A module that passes leaves the slot alone. The next module then still finds the
        // starting value, and a broadcast nobody claims ends with that value.
        if (g_rec.answer[N] != 0) {
            arg->answer = g_rec.fitClass[N];
        }
    }
    // The call is logged after the slot has been handled but before returning, so a claiming
    // module appears in the log as well. The tests rely on this: the last logged module is the one
    // that stopped the walk.
    g_rec.calls.push_back({N, 'e', ctx, event, argument, state, seen, ctx->work->modules != nullptr});
    return g_rec.answer[N];
}

template <int N>
int record_condition(DriverContext* ctx, uint16_t code, void* state)
{
    // The list flag is a fixed true here, unlike in the action and event handlers, so a test can
    // conclude nothing from `listPresent` for calls of kind 'c'.
    g_rec.calls.push_back({N, 'c', ctx, code, nullptr, state, 0, true});
    return g_rec.answer[N];
}

// Builds one row around module number `N`. The state pointer starts null because a row of the
// table only states a size; the load allocates the block in its own copy of the rows. The
// user-interface handler is the ignoring one, so such messages leave no trace in the log.
template <int N>
ExtensionModule recording_row(int64_t stateSize)
{
    return {stateSize, nullptr, record_action<N>, OptIgnoreUiMessage, record_event<N>, record_condition<N>};
}

// The constant table's shape with recording handlers in every slot.
const std::array<ExtensionModule, MODULE_COUNT> kRecordingTable = {
    recording_row<0>(0), recording_row<1>(0), recording_row<2>(0), recording_row<3>(0),
    recording_row<4>(MODULE_CHAPTERS_STATE_SIZE), recording_row<5>(0), recording_row<6>(0),
    recording_row<7>(0), recording_row<8>(0), recording_row<9>(0),
};

// Keeps the call order, so comparing the result with an expected vector checks both who was called
// and in which order.
std::vector<int> modules_called(char kind)
{
    std::vector<int> out;
    for (const Call& c : g_rec.calls) {
        if (c.kind == kind) {
            out.push_back(c.module);
        }
    }
    return out;
}

// The modules 0 to n-1 in row order. A walk that stops at module k is expected to equal `first_n(k
// + 1)`, and n = 0 gives an empty vector.
std::vector<int> first_n(int n)
{
    std::vector<int> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(i);
    }
    return out;
}

class OptModules : public PlatTest {
protected:
    void SetUp() override
    {
        PlatTest::SetUp();
        // Must come before any load of the test, because a load already delivers event 1 to the
        // handlers, which log it and follow the programmed answers.
        g_rec = Recorder{};
        ASSERT_NE(ctx_.get(), nullptr);
    }
    void TearDown() override
    {
        // The test context does not own a module list: unload what a test left.
        OptUnloadExtensionModules(ctx_);
        PlatTest::TearDown();
    }

    // Loads the full recording table and then drops the calls of event 1, so a test sees only what
    // it triggers itself. Programmed answers are kept. A failed assertion here leaves only this
    // helper; the calling test runs on.
    void LoadRecording(DriverContext* ctx)
    {
        ASSERT_EQ(OptLoadExtensionModules(ctx, kRecordingTable.data(), MODULE_COUNT), 1);
        g_rec.calls.clear();
    }

    TestOptContext ctx_;
};

TEST_F(OptModules, ConstantTableRowsHaveEveryHandler)
{
    // Starts at a value no table can have, so a getter that leaves the count untouched fails the
    // assertion below instead of passing by chance. That assertion also guards the loop, which
    // indexes the table with this count.
    int32_t count = -1;
    const ExtensionModule* table = OptGetExtensionModuleTable(&count);
    ASSERT_EQ(count, static_cast<int32_t>(MODULE_COUNT));
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const ExtensionModule& row = table[i];
        EXPECT_EQ(row.stateSize, i == MODULE_CHAPTERS ? 8 : 0);
        EXPECT_EQ(row.state, nullptr);
        EXPECT_NE(row.pfnOnAction, nullptr);
        EXPECT_NE(row.pfnOnUiMessage, nullptr);
        EXPECT_NE(row.pfnOnEvent, nullptr);
        // Only the colour-matching and job-type modules own conditions.
        EXPECT_EQ(row.pfnOnCondition != nullptr, i == MODULE_CMM || i == MODULE_JOB_TYPE);
    }
}

TEST_F(OptModules, LoadCopiesConstantTableWithZeroedState)
{
    // Set beforehand so that the check for 0 below proves the load resets the flag, not merely
    // that a new context starts with it clear.
    ctx_->work->chaptersPrepared = 1;
    ASSERT_EQ(OptLoadExtensionModules(ctx_), 1);
    ModuleList* list = ctx_->work->modules;
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, static_cast<int32_t>(MODULE_COUNT));
    EXPECT_EQ(ctx_->work->chaptersPrepared, 0u);
    // The count is optional: a null pointer just skips it.
    const ExtensionModule* table = OptGetExtensionModuleTable(nullptr);
    for (int i = 0; i < list->count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list->rows[i].pfnOnEvent, table[i].pfnOnEvent);
        if (i == MODULE_CHAPTERS) {
            // A fatal check, since the comparison below reads eight bytes through this pointer.
            ASSERT_NE(list->rows[i].state, nullptr);
            const uint8_t zero[8] = {};
            EXPECT_EQ(std::memcmp(list->rows[i].state, zero, sizeof zero), 0);
        } else {
            EXPECT_EQ(list->rows[i].state, nullptr);
        }
    }
    // The constant handlers all run here with a null argument. The answer is the number of rows,
    // 10, not the number of modules that reacted.
    EXPECT_EQ(OptBroadcastModuleEvent(ctx_, OPT_EVENT_CMM_SELECTION_CHANGED, nullptr), 10);
    OptUnloadExtensionModules(ctx_);
    EXPECT_EQ(ctx_->work->modules, nullptr);
}

// The walk goes in row order and ends at the first non-zero answer. With claimers 4 and 6, modules
// 0 to 4 are called, so the log equals `first_n(5)` and module 6 is not asked. The return value is
// still 10, so a caller cannot tell from it whether anyone claimed.
TEST_F(OptModules, BroadcastStopsAtFirstClaimAndAnswersRowCount)
{
    struct Case {
        std::vector<int> claimers;
        int calledThrough;  // the last module that sees the event
    };
    const Case cases[] = {
        {{}, 9},
        {{0}, 0},
        {{3}, 3},
        {{4, 6}, 4},
        {{9}, 9},
    };
    LoadRecording(ctx_);
    int seq = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(seq++);
        g_rec.calls.clear();
        // The list stays loaded over all cases, so the claims of the previous case have to be
        // wiped here or they would end this walk too early.
        g_rec.answer = {};
        for (int m : c.claimers) {
            g_rec.answer[m] = 1;
        }
        ModuleEventControl arg = {nullptr};
        EXPECT_EQ(OptBroadcastModuleEvent(ctx_, OPT_EVENT_COMBO_CHANGED, &arg), 10);
        EXPECT_EQ(modules_called('e'), first_n(c.calledThrough + 1));
        for (const Call& call : g_rec.calls) {
            EXPECT_EQ(call.ctx, ctx_.get());
            EXPECT_EQ(call.code, static_cast<uint32_t>(OPT_EVENT_COMBO_CHANGED));
            EXPECT_EQ(call.argument, &arg);
            // Each handler must receive the state of its own row: the chapter module its block,
            // the others null.
            EXPECT_EQ(call.state, ctx_->work->modules->rows[call.module].state);
        }
        EXPECT_TRUE(modules_called('a').empty());
    }
}

// Actions follow the same walk as events but return nothing, so the log is the only evidence. With
// takers 8 and 9 the offer ends at 8, and the log holds modules 0 to 8.
TEST_F(OptModules, ActionGoesToFirstTaker)
{
    struct Case {
        std::vector<int> takers;
        int offeredThrough;
    };
    const Case cases[] = {
        {{}, 9},  // an action nobody knows (e.g. 5000) reaches every module, changes nothing
        {{2}, 2},
        {{4, 8}, 4},
        {{8, 9}, 8},
    };
    LoadRecording(ctx_);
    int seq = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(seq++);
        g_rec.calls.clear();
        g_rec.answer = {};
        for (int m : c.takers) {
            g_rec.answer[m] = 7;  // any non-zero answer takes the action
        }
        OptOfferModuleAction(ctx_, 5000);
        EXPECT_EQ(modules_called('a'), first_n(c.offeredThrough + 1));
        for (const Call& call : g_rec.calls) {
            EXPECT_EQ(call.code, 5000u);
            EXPECT_EQ(call.state, ctx_->work->modules->rows[call.module].state);
        }
        // Offering an action must not raise an event along the way.
        EXPECT_TRUE(modules_called('e').empty());
    }
}

// Calls the load directly instead of `LoadRecording`, which would throw away the very calls
// examined here. The list has to be attached to the context and the state blocks allocated before
// event 1 goes out, because a handler may use both.
TEST_F(OptModules, LoadSendsEventOneWithStateInPlace)
{
    ASSERT_EQ(OptLoadExtensionModules(ctx_, kRecordingTable.data(), MODULE_COUNT), 1);
    ASSERT_EQ(modules_called('e'), first_n(10));
    for (const Call& call : g_rec.calls) {
        SCOPED_TRACE(call.module);
        EXPECT_EQ(call.code, static_cast<uint32_t>(OPT_EVENT_MODULES_LOADED));
        EXPECT_EQ(call.argument, nullptr);
        EXPECT_TRUE(call.listPresent);
        EXPECT_EQ(call.state != nullptr, call.module == MODULE_CHAPTERS);
    }
}

TEST_F(OptModules, UnloadSendsEventTwoThenFreesEverything)
{
    LoadRecording(ctx_);
    void* chapterState = ctx_->work->modules->rows[MODULE_CHAPTERS].state;
    // Blocks the chapter module and the preset store leave in the work area.
    ctx_->work->chapters = static_cast<ChapterEntry*>(GlobalAlloc(GPTR, 38 * 4));
    // Two slots far apart are filled, so a release that handles only the first one would be
    // noticed by the loop over the whole array further down.
    ctx_->work->presetSnapshots[0] = GlobalAlloc(GPTR, 64);
    ctx_->work->presetSnapshots[15] = GlobalAlloc(GPTR, 64);
    g_rec.answer[MODULE_CUSTOM_PAPER] = 1;  // a claim stops event 2 like any other event

    OptUnloadExtensionModules(ctx_);

    EXPECT_EQ(modules_called('e'), first_n(4));
    for (const Call& call : g_rec.calls) {
        EXPECT_EQ(call.code, static_cast<uint32_t>(OPT_EVENT_MODULES_UNLOADING));
        EXPECT_TRUE(call.listPresent);
    }
    EXPECT_EQ(g_rec.calls[MODULE_CHAPTERS].state, chapterState);
    EXPECT_EQ(ctx_->work->modules, nullptr);
    EXPECT_EQ(ctx_->work->chapters, nullptr);
    for (void* slot : ctx_->work->presetSnapshots) {
        EXPECT_EQ(slot, nullptr);
    }
    // With the list gone nothing is delivered; a second unload is harmless.
    g_rec.calls.clear();
    EXPECT_EQ(OptBroadcastModuleEvent(ctx_, OPT_EVENT_APPLY_LOCKS, nullptr), 0);
    OptOfferModuleAction(ctx_, OPT_ACTION_CAPTURE_LOCK_INFO);
    OptUnloadExtensionModules(ctx_);
    EXPECT_TRUE(g_rec.calls.empty());
}

TEST_F(OptModules, LoadFreesLeftoverChapterArrayAndSnapshots)
{
    // A leftover array would otherwise be lost when the work area is cleared
    // (the sanitizer's leak check reports it).
    ctx_->work->chapters = static_cast<ChapterEntry*>(GlobalAlloc(GPTR, 38 * 2));
    // A snapshot in a slot other than the first, again to show that the load goes through the
    // array and does not look at slot 0 alone.
    ctx_->work->presetSnapshots[3] = GlobalAlloc(GPTR, 32);
    ASSERT_EQ(OptLoadExtensionModules(ctx_), 1);
    EXPECT_EQ(ctx_->work->chapters, nullptr);
    EXPECT_EQ(ctx_->work->presetSnapshots[3], nullptr);
}

// `LoadRecording` has emptied the log, so it holds only the second load: ten times event 2 to the
// old rows, then ten times event 1 to the new ones. The order matters because the old modules must
// be told while their state still exists.
TEST_F(OptModules, ReloadUnloadsTheOldListFirst)
{
    LoadRecording(ctx_);
    ASSERT_EQ(OptLoadExtensionModules(ctx_, kRecordingTable.data(), MODULE_COUNT), 1);
    std::vector<uint32_t> codes;
    for (const Call& call : g_rec.calls) {
        codes.push_back(call.code);
    }
    std::vector<uint32_t> expected(10, OPT_EVENT_MODULES_UNLOADING);
    expected.insert(expected.end(), 10, OPT_EVENT_MODULES_LOADED);
    EXPECT_EQ(codes, expected);
}

TEST_F(OptModules, StateIsPerContext)
{
    // The fixture unloads only `ctx_`. The list of this second context is released by the test
    // itself further down.
    TestOptContext other;
    ASSERT_NE(other.get(), nullptr);
    LoadRecording(ctx_);
    LoadRecording(other);
    auto* mine = static_cast<uint8_t*>(ctx_->work->modules->rows[MODULE_CHAPTERS].state);
    auto* theirs = static_cast<uint8_t*>(other->work->modules->rows[MODULE_CHAPTERS].state);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    EXPECT_NE(mine, theirs);
    EXPECT_NE(ctx_->work->modules->rows, other->work->modules->rows);

    // Marks the first context's block, so that any sharing shows up twice: as non-zero bytes in
    // the other block, or as a lost mark after the other list is released.
    std::memset(mine, 0xAB, MODULE_CHAPTERS_STATE_SIZE);
    OptBroadcastModuleEvent(other, OPT_EVENT_REVALIDATE_CHAPTERS, nullptr);
    // With no claim each module logs one call, so an index into `calls` equals the module number.
    // The assertion makes sure of that before the lines below index by module.
    ASSERT_EQ(modules_called('e').size(), 10u);
    EXPECT_EQ(g_rec.calls[MODULE_CHAPTERS].ctx, other.get());
    EXPECT_EQ(g_rec.calls[MODULE_CHAPTERS].state, theirs);
    const uint8_t zero[8] = {};
    EXPECT_EQ(std::memcmp(theirs, zero, sizeof zero), 0);

    OptUnloadExtensionModules(other);
    EXPECT_EQ(other->work->modules, nullptr);
    ASSERT_NE(ctx_->work->modules, nullptr);
    EXPECT_EQ(mine[7], 0xAB);  // the first context's state survives the other's release
}

TEST_F(OptModules, ConditionsRouteByCodeRange)
{
    struct Case {
        uint16_t code;
        int module;  // -1: no module asked
    };
    // The cases sit on both sides of each border. Codes 1292 to 1307 go to the colour-matching row
    // and 1404 to 1419 to the job-type row, both ends included, so 1291, 1308, 1403 and 1420 must
    // reach nobody. 0 and 65535 are the ends of the 16-bit code.
    const Case cases[] = {
        {1260, -1}, {1291, -1}, {1292, MODULE_CMM}, {1300, MODULE_CMM}, {1307, MODULE_CMM},
        {1308, -1}, {1350, -1}, {1403, -1}, {1404, MODULE_JOB_TYPE}, {1410, MODULE_JOB_TYPE},
        {1419, MODULE_JOB_TYPE}, {1420, -1}, {0, -1}, {65535, -1},
    };
    LoadRecording(ctx_);
    // Every module would answer 5, so a result of 0 can only mean that none was asked, and a
    // result of 1 shows that the answer is reduced to 0 or 1.
    g_rec.answer.fill(5);  // any non-zero answer reads as 1
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        g_rec.calls.clear();
        EXPECT_EQ(OptEvalModuleCondition(ctx_, c.code), c.module < 0 ? 0 : 1);
        if (c.module < 0) {
            EXPECT_TRUE(g_rec.calls.empty());
        } else {
            ASSERT_EQ(g_rec.calls.size(), 1u);
            EXPECT_EQ(g_rec.calls[0].kind, 'c');
            EXPECT_EQ(g_rec.calls[0].module, c.module);
            EXPECT_EQ(g_rec.calls[0].code, c.code);
        }
    }
    // A module that is asked and declines also gives 0. The return value does not tell this apart
    // from a code without an owner.
    g_rec.answer = {};
    EXPECT_EQ(OptEvalModuleCondition(ctx_, 1300), 0);
}

TEST_F(OptModules, ConditionsWithoutListUseConstantRows)
{
    // No list: the constant rows answer, and they do not claim yet.
    EXPECT_EQ(OptEvalModuleCondition(ctx_, 1300), 0);
    EXPECT_EQ(OptEvalModuleCondition(ctx_, 1410), 0);
    EXPECT_EQ(OptEvalModuleCondition(nullptr, 1410), 0);
    // A short list without the owning row answers 0 rather than reading past it.
    ASSERT_EQ(OptLoadExtensionModules(ctx_, kRecordingTable.data(), 5), 1);
    // The short list holds rows 0 to 4. The colour-matching row is among them and answers 1; the
    // job-type row is not, so 1410 gives 0 although every recording handler would claim. The log
    // confirms that only one module was asked.
    g_rec.answer.fill(1);
    g_rec.calls.clear();
    EXPECT_EQ(OptEvalModuleCondition(ctx_, 1300), 1);
    EXPECT_EQ(OptEvalModuleCondition(ctx_, 1410), 0);
    EXPECT_EQ(modules_called('c'), std::vector<int>{MODULE_CMM});
}

TEST_F(OptModules, FitPaperClassStartsLargeAndTakesTheClaim)
{
    LoadRecording(ctx_);
    // Nobody claims in this first round, so all ten handlers run and each one must find the large
    // class already in the slot. The default is therefore written before the walk, not after it.
    EXPECT_EQ(OptAskFitPaperClass(ctx_), OPT_FIT_PAPER_CLASS_LARGE);
    ASSERT_EQ(g_rec.calls.size(), 10u);
    for (const Call& call : g_rec.calls) {
        EXPECT_EQ(call.answerSeen, OPT_FIT_PAPER_CLASS_LARGE);
    }

    g_rec.calls.clear();
    g_rec.answer[MODULE_JOB_TYPE] = 1;
    // The claiming handler writes this value into the slot and answers 1, which ends the walk and
    // makes the value the result.
    g_rec.fitClass[MODULE_JOB_TYPE] = OPT_FIT_PAPER_CLASS_SMALL;
    EXPECT_EQ(OptAskFitPaperClass(ctx_), OPT_FIT_PAPER_CLASS_SMALL);

    // Without a list nobody answers: the large class, not an uninitialised slot.
    OptUnloadExtensionModules(ctx_);
    EXPECT_EQ(OptAskFitPaperClass(ctx_), OPT_FIT_PAPER_CLASS_LARGE);
    EXPECT_EQ(OptAskFitPaperClass(nullptr), OPT_FIT_PAPER_CLASS_LARGE);
}

TEST_F(OptModules, RefusesBadCallsWithoutDelivering)
{
    EXPECT_EQ(OptLoadExtensionModules(nullptr), 0);
    // An accepted count lies between 1 and `MODULE_COUNT`. Zero, a negative count and one row too
    // many are refused before anything is attached to the context, as the check of `modules` below
    // shows.
    EXPECT_EQ(OptLoadExtensionModules(ctx_, kRecordingTable.data(), 0), 0);
    EXPECT_EQ(OptLoadExtensionModules(ctx_, kRecordingTable.data(), -1), 0);
    EXPECT_EQ(OptLoadExtensionModules(ctx_, kRecordingTable.data(), MODULE_COUNT + 1), 0);
    EXPECT_EQ(ctx_->work->modules, nullptr);
    EXPECT_EQ(OptBroadcastModuleEvent(ctx_, OPT_EVENT_MODULES_LOADED, nullptr), 0);
    EXPECT_EQ(OptBroadcastModuleEvent(nullptr, OPT_EVENT_MODULES_LOADED, nullptr), 0);
    // Neither call returns anything; the test is that a null context is tolerated and that the log
    // stays empty.
    OptOfferModuleAction(nullptr, OPT_ACTION_SAVE_STAMP);
    OptUnloadExtensionModules(nullptr);
    EXPECT_TRUE(g_rec.calls.empty());
}

TEST_F(OptModules, FailedAllocationDisablesDispatch)
{
    // Allocations of a load: 1 the list, 2 the rows, 3 module 4's state.
    for (DWORD nth = 1; nth <= 3; ++nth) {
        SCOPED_TRACE(nth);
        g_rec.calls.clear();
        // Only the `nth` allocation fails, so each pass breaks the load one step later than the
        // pass before. The fault has to be cleared right after the load, so it cannot reach later
        // allocations.
        PlatInjectFault(PLAT_FAULT_ALLOC, nth, ERROR_NOT_ENOUGH_MEMORY, FALSE);
        EXPECT_EQ(OptLoadExtensionModules(ctx_, kRecordingTable.data(), MODULE_COUNT), 0);
        PlatClearFaults();
        // When the first allocation fails there is no list at all. When the second or third fails,
        // the list block stays attached but is not usable, so a non-null `modules` alone does not
        // mean that modules are loaded.
        EXPECT_EQ(ctx_->work->modules != nullptr, nth > 1);
        EXPECT_EQ(OptBroadcastModuleEvent(ctx_, OPT_EVENT_COMBO_CHANGED, nullptr), 0);
        OptOfferModuleAction(ctx_, OPT_ACTION_SAVE_STAMP);
        EXPECT_EQ(OptEvalModuleCondition(ctx_, 1300), 0);
        // Covers the load as well as the three dispatch calls: a failed load does not send event 1
        // either.
        EXPECT_TRUE(g_rec.calls.empty());
        // The leftover list block still has to be released, and the next pass must start without a
        // list.
        OptUnloadExtensionModules(ctx_);
        EXPECT_EQ(ctx_->work->modules, nullptr);
    }
}

TEST_F(OptModules, HandlerReleasingTheListEndsTheBroadcast)
{
    // A page that releases its context from inside an event must not leave
    // the walk reading freed rows.
    ExtensionModule rows[3] = {recording_row<0>(0), recording_row<1>(0), recording_row<2>(0)};
    // A lambda without captures converts to the plain function pointer a row needs. It logs
    // nothing, which is why module 1 is absent from the expected calls. The test of the event code
    // matters: the unload sends event 2 to this same handler, which must not start another unload.
    rows[1].pfnOnEvent = [](DriverContext* ctx, uint32_t event, void*, void*) -> int {
        if (event == OPT_EVENT_CMM_SELECTION_CHANGED) {
            OptUnloadExtensionModules(ctx);
        }
        return 0;
    };
    ASSERT_EQ(OptLoadExtensionModules(ctx_, rows, 3), 1);
    g_rec.calls.clear();
    // The answer is the row count from the start of the walk, 3, although the walk ended after
    // module 1 and the list no longer exists by then.
    EXPECT_EQ(OptBroadcastModuleEvent(ctx_, OPT_EVENT_CMM_SELECTION_CHANGED, nullptr), 3);
    EXPECT_EQ(ctx_->work->modules, nullptr);
    // Module 0 saw the event; the release sent event 2 to modules 0 and 2;
    // module 2 never saw the event whose walk the release ended.
    std::vector<std::pair<int, uint32_t>> seen;
    for (const Call& call : g_rec.calls) {
        seen.emplace_back(call.module, call.code);
    }
    // The first pair comes from the broadcast. The other two come from the unload nested inside
    // module 1's handler, so event 2 reaches module 2 while the outer walk is still waiting for
    // that handler to return.
    const std::vector<std::pair<int, uint32_t>> expected = {
        {0, OPT_EVENT_CMM_SELECTION_CHANGED}, {0, OPT_EVENT_MODULES_UNLOADING}, {2, OPT_EVENT_MODULES_UNLOADING}};
    EXPECT_EQ(seen, expected);
}

}  // namespace
