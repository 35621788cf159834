// A driver context for tests of the option model, made straight from the
// template: zeroed DriverContext and ContextWorkArea, the context's copies of
// the tables, and three zeroed value blocks of VALUE_BLOCK_SIZE bytes (the
// current values, the initial snapshot, the lock defaults). No printer, no
// model image, no modules.
#pragma once

#include "option/option.h"

// Answers the new context, or null when memory runs out (nothing is left
// allocated then). The block's section offsets are written into its header.
DriverContext* TestCreateOptContext();
// Frees everything TestCreateOptContext made (with the custom paper cache a
// test filled); null is ignored.
void TestFreeOptContext(DriverContext* ctx);

// Owns one test context for the length of a scope.
class TestOptContext {
public:
    TestOptContext() : ctx_(TestCreateOptContext()) {}
    ~TestOptContext() { TestFreeOptContext(ctx_); }
    TestOptContext(const TestOptContext&) = delete;
    TestOptContext& operator=(const TestOptContext&) = delete;

    DriverContext* get() const { return ctx_; }
    DriverContext* operator->() const { return ctx_; }
    operator DriverContext*() const { return ctx_; }

private:
    DriverContext* ctx_;
};
