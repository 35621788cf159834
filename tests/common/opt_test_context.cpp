// Builds and frees the test contexts of opt_test_context.h with GlobalAlloc,
// as the driver's own context creation does.

#include "opt_test_context.h"

#include "settings/settings.h"
#include "winbase_mem.h"

namespace {

// GPTR zeroes the block; null when the allocation fails.
uint8_t* new_block() { return static_cast<uint8_t*>(GlobalAlloc(GPTR, VALUE_BLOCK_SIZE)); }

}  // namespace

DriverContext* TestCreateOptContext() {
    // Zeroed memory matters here: members not yet filled are null, so TestFreeOptContext can take
    // a half-built context from either failure path below.
    auto* ctx = static_cast<DriverContext*>(GlobalAlloc(GPTR, sizeof(DriverContext)));
    if (ctx == nullptr) return nullptr;
    ctx->work = static_cast<ContextWorkArea*>(GlobalAlloc(GPTR, sizeof(ContextWorkArea)));
    // The work area is tested first, so the tables are copied only into a context that has one.
    if (ctx->work == nullptr || !OptCopyContextTables(ctx)) {
        TestFreeOptContext(ctx);
        return nullptr;
    }
    ctx->values = new_block();
    ctx->work->initialValues = new_block();
    ctx->work->lockDefaults = new_block();
    // The three blocks are checked together; freeing skips those that are null.
    if (ctx->values == nullptr || ctx->work->initialValues == nullptr || ctx->work->lockDefaults == nullptr) {
        TestFreeOptContext(ctx);
        return nullptr;
    }
    OptWriteSectionOffsets(ctx->values);
    OptWriteSectionOffsets(ctx->work->initialValues);
    OptWriteSectionOffsets(ctx->work->lockDefaults);
    return ctx;
}

void TestFreeOptContext(DriverContext* ctx) {
    if (ctx == nullptr) return;
    OptFreeContextTables(ctx);
    if (ctx->values != nullptr) GlobalFree(ctx->values);
    if (ctx->work != nullptr) {
        if (ctx->work->initialValues != nullptr) GlobalFree(ctx->work->initialValues);
        if (ctx->work->lockDefaults != nullptr) GlobalFree(ctx->work->lockDefaults);
        // Called while the work area still exists; the area and then the context go last, since
        // the earlier steps reach their pointers through them.
        StgFreeFreeSizeCache(ctx);
        GlobalFree(ctx->work);
    }
    GlobalFree(ctx);
}
