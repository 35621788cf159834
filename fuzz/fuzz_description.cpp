// Fuzz target: description files. The input is the sample printer's data
// file (QMSAMPLE.QPD of the driver directory); a context of the printer
// compiles it, as the first context of a process does (the cache file is
// written beside it), and every feature of the model is then queried.

#include <cstdint>
#include <cstdlib>

#include "fuzz_machine.h"

namespace {

const char kDataFile[] = "C/Windows/System32/spool/drivers/x64/3/QMSAMPLE.QPD";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzMachine machine("description");
    if (!machine.ok()) std::abort();
    machine.Reset();
    if (!machine.WriteHostFile(kDataFile, data, size)) std::abort();
    DriverContext* ctx = machine.CreateContext();
    if (ctx == nullptr) return 0;
    FuzzQueryModel(ctx);
    OptReleaseContext(ctx, 5);
    return 0;
}
