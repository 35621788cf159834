// A context still parked when the process ends is freed by the library's
// unload destructor, which the loader runs after the static objects of the
// process are gone: the core's process-wide tables must still be usable then.

#include <cstdlib>

#include "core_process.h"
#include "settings/stg_job_control.h"
#include "ui_fixture.h"

namespace {

bool g_detachAtUnload = false;

// Runs as the library's unload destructor does: after exit() has destroyed
// the static objects.
__attribute__((destructor)) void detach_at_unload() {
    if (g_detachAtUnload) CoreProcessDetach();
}

class PrnUnload : public UiPrinterTest {};

TEST_F(PrnUnload, AContextParkedAtExitIsFreedAfterTheStaticObjects) {
    EXPECT_EXIT(
        {
            CoreProcessAttach(CoreFlavour::Interface, nullptr);
            DriverContext* ctx = OptCreateContextEx(printer_, printer_, nullptr, 0, 0, 0, nullptr);
            if (ctx == nullptr) std::_Exit(2);
            StgGetJobControlModule(ctx);  // the context has its job-control record
            OptReleaseContext(ctx, 0);    // parked
            g_detachAtUnload = true;
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
