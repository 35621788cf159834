// The extension-module framework: this library's constant module table, the
// per-context module list (work->modules) with its state buffers, the action
// offer, the event broadcast and the routing of module-owned conditions.
//
// Allocates with GlobalAlloc (GPTR) and frees with GlobalFree: the list, its
// rows, the state buffers; at load and unload it also frees the chapter array
// and the preset snapshots of the work area, which their owners allocate the
// same way. No lock: a context belongs to one thread.
#include "option/opt_modules.h"

#include <iterator>

#include "option/opt_mod_handlers.h"
#include "winbase_mem.h"

// ---------------------------------------------------------------- handlers

int OptIgnoreModuleAction(DriverContext*, uint16_t, void*) { return 0; }

int OptIgnoreUiMessage(DriverContext*, DialogRecord*, ControlRecord*, uint32_t, uint64_t, uint64_t, void*)
{
    return 0;
}

int OptIgnoreModuleEvent(DriverContext*, uint32_t, void*, void*) { return 0; }

int OptIgnoreModuleCondition(DriverContext*, uint16_t, void*) { return 0; }

// ---------------------------------------------------------------- the table

// One row per module, indexed by ModuleIndex; the order is behaviour (modules
// that claim events whatever their argument hide them from later rows).
// Columns: state bytes, state (null here), action, page message, event,
// condition. The modules' own handlers replace the "not handled" ones as
// each module is built.
static const ExtensionModule kModuleTable[] = {
    {0, nullptr, OptIgnoreModuleAction, OptIgnoreUiMessage, OptIgnoreModuleEvent, nullptr},  // 0 presets
    {0, nullptr, OptStampModuleOnAction, OptIgnoreUiMessage, OptIgnoreModuleEvent, nullptr},  // 1 stamps
    {0, nullptr, OptCmmModuleOnAction, OptIgnoreUiMessage, OptCmmModuleOnEvent,
     OptCmmModuleOnCondition},                                                              // 2 colour matching
    {0, nullptr, OptIgnoreModuleAction, OptIgnoreUiMessage, OptCustomPaperOnEvent, nullptr},  // 3 custom size
    {MODULE_CHAPTERS_STATE_SIZE, nullptr, OptMediaModuleOnAction, OptIgnoreUiMessage, OptChapterModuleOnEvent,
     nullptr},                                                                              // 4 chapters, media
    {0, nullptr, OptIgnoreModuleAction, OptIgnoreUiMessage, OptIgnoreModuleEvent, nullptr},  // 5 check list
    {0, nullptr, OptIgnoreModuleAction, OptIgnoreUiMessage, OptFontModuleOnEvent, nullptr},  // 6 font substitution
    {0, nullptr, OptIgnoreModuleAction, OptIgnoreUiMessage, OptIgnoreModuleEvent, nullptr},  // 7 summary
    {0, nullptr, OptLockModuleOnAction, OptIgnoreUiMessage, OptLockModuleOnEvent, nullptr},  // 8 locks
    {0, nullptr, OptJobModuleOnAction, OptIgnoreUiMessage, OptJobModuleOnEvent,
     OptJobModuleOnCondition},                                                              // 9 job type
};
static_assert(std::size(kModuleTable) == MODULE_COUNT);

// Condition ranges and the module that answers each (inclusive codes).
struct ConditionRoute {
    uint16_t first;
    uint16_t last;
    uint32_t module;
};
static const ConditionRoute kConditionRoutes[] = {
    {MODULE_CONDITION_CMM_FIRST, MODULE_CONDITION_CMM_LAST, MODULE_CMM},
    {MODULE_CONDITION_SEPARATION_FIRST, MODULE_CONDITION_SEPARATION_LAST, MODULE_JOB_TYPE},
};

// The library's own table when it set one (at process attach, before any
// context exists).
static const ExtensionModule* g_libraryTable = nullptr;

void OptSetExtensionModuleTable(const ExtensionModule* rows) { g_libraryTable = rows; }

const ExtensionModule* OptGetExtensionModuleTable(int32_t* outCount)
{
    if (outCount != nullptr) {
        *outCount = MODULE_COUNT;
    }
    return g_libraryTable != nullptr ? g_libraryTable : kModuleTable;
}

// ---------------------------------------------------------------- list life

static ModuleList* module_list(const DriverContext* ctx)
{
    if (ctx == nullptr || ctx->work == nullptr) {
        return nullptr;
    }
    return ctx->work->modules;
}

// Frees the chapter array and every preset snapshot slot of the work area.
static void free_module_data(ContextWorkArea* work)
{
    if (work->chapters != nullptr) {
        GlobalFree(work->chapters);
        work->chapters = nullptr;
    }
    for (void*& slot : work->presetSnapshots) {
        if (slot != nullptr) {
            GlobalFree(slot);
            slot = nullptr;
        }
    }
}

// Frees the state buffers and rows of a list and leaves it with no rows.
static void free_rows(ModuleList* list)
{
    if (list->rows != nullptr) {
        for (int32_t i = 0; i < list->count; ++i) {
            if (list->rows[i].state != nullptr) {
                GlobalFree(list->rows[i].state);
            }
        }
        GlobalFree(list->rows);
    }
    list->rows = nullptr;
    list->count = 0;
}

// Copies `count` rows into `list` with fresh zeroed state; 0 (and no rows)
// when memory runs out.
static BOOL copy_rows(ModuleList* list, const ExtensionModule* rows, int32_t count)
{
    auto* copy = static_cast<ExtensionModule*>(GlobalAlloc(GPTR, sizeof(ExtensionModule) * static_cast<size_t>(count)));
    if (copy == nullptr) {
        return 0;
    }
    list->rows = copy;
    list->count = count;
    for (int32_t i = 0; i < count; ++i) {
        copy[i] = rows[i];
        copy[i].state = nullptr;
        if (rows[i].stateSize > 0) {
            copy[i].state = GlobalAlloc(GPTR, static_cast<SIZE_T>(rows[i].stateSize));
            if (copy[i].state == nullptr) {
                free_rows(list);
                return 0;
            }
        }
    }
    return 1;
}

BOOL OptLoadExtensionModules(DriverContext* ctx, const ExtensionModule* rows, int32_t rowCount)
{
    if (ctx == nullptr || ctx->work == nullptr) {
        return 0;
    }
    if (rows == nullptr) {
        rows = OptGetExtensionModuleTable(&rowCount);
    } else if (rowCount < 1 || rowCount > static_cast<int32_t>(MODULE_COUNT)) {
        return 0;
    }
    ContextWorkArea* work = ctx->work;
    if (work->modules != nullptr) {
        OptUnloadExtensionModules(ctx);
    }
    free_module_data(work);
    work->chaptersPrepared = 0;

    auto* list = static_cast<ModuleList*>(GlobalAlloc(GPTR, sizeof(ModuleList)));
    if (list == nullptr) {
        return 0;
    }
    work->modules = list;
    BOOL complete = copy_rows(list, rows, rowCount);
    OptBroadcastModuleEvent(ctx, OPT_EVENT_MODULES_LOADED, nullptr);
    return complete;
}

void OptUnloadExtensionModules(DriverContext* ctx)
{
    if (ctx == nullptr || ctx->work == nullptr) {
        return;
    }
    ContextWorkArea* work = ctx->work;
    free_module_data(work);
    ModuleList* list = work->modules;
    if (list == nullptr) {
        return;
    }
    OptBroadcastModuleEvent(ctx, OPT_EVENT_MODULES_UNLOADING, nullptr);
    free_rows(list);
    GlobalFree(list);
    work->modules = nullptr;
}

// ---------------------------------------------------------------- dispatch

void OptOfferModuleAction(DriverContext* ctx, uint16_t action)
{
    ModuleList* list = module_list(ctx);
    if (list == nullptr || list->rows == nullptr) {
        return;
    }
    for (int32_t i = 0; i < list->count; ++i) {
        const ExtensionModule& row = list->rows[i];
        if (row.pfnOnAction != nullptr && row.pfnOnAction(ctx, action, row.state) != 0) {
            return;
        }
    }
}

int32_t OptBroadcastModuleEvent(DriverContext* ctx, uint32_t event, void* argument)
{
    ModuleList* list = module_list(ctx);
    if (list == nullptr) {
        return 0;
    }
    // A handler may unload the list (context release from inside a page):
    // read the count once and stop when the list is gone.
    const int32_t count = list->count;
    for (int32_t i = 0; i < count && list->rows != nullptr; ++i) {
        const ExtensionModule& row = list->rows[i];
        if (row.pfnOnEvent != nullptr && row.pfnOnEvent(ctx, event, argument, row.state) != 0) {
            break;
        }
        if (module_list(ctx) != list) {
            break;
        }
    }
    return count;
}

int OptEvalModuleCondition(DriverContext* ctx, uint16_t code)
{
    for (const ConditionRoute& route : kConditionRoutes) {
        if (code < route.first || code > route.last) {
            continue;
        }
        const ExtensionModule* row = &kModuleTable[route.module];
        ModuleList* list = module_list(ctx);
        if (list != nullptr) {
            if (list->rows == nullptr || static_cast<int32_t>(route.module) >= list->count) {
                return 0;
            }
            row = &list->rows[route.module];
        }
        if (row->pfnOnCondition == nullptr) {
            return 0;
        }
        return row->pfnOnCondition(ctx, code, row->state) != 0 ? 1 : 0;
    }
    return 0;
}

uint64_t OptAskFitPaperClass(DriverContext* ctx)
{
    ModuleEventAnswer64 arg = {OPT_FIT_PAPER_CLASS_LARGE};
    OptBroadcastModuleEvent(ctx, OPT_EVENT_FIT_PAPER_CLASS, &arg);
    return arg.answer;
}
