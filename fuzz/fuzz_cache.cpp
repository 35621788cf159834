// Fuzz target: model cache files. Set-up compiles the sample description
// file once, which leaves its cache file (QMSAMPLE.BCS) beside it. The
// input replaces the cache file; a context of the printer then loads it
// (the length, version and date checks, the relocator's validation) and
// every feature of the model is queried. A cache file that is refused is
// deleted and the description file compiled instead, as for a real caller.
//
// Input: byte 0 holds switches (bit 0: the length word at offset 32 is set
// to the file's length, so that mutations reach the relocator); the rest is
// the cache file.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_machine.h"

namespace {

const char kCacheFile[] = "C/Windows/System32/spool/drivers/x64/3/QMSAMPLE.BCS";

bool compile_once(FuzzMachine* machine) {
    DriverContext* ctx = machine->CreateContext();
    if (ctx == nullptr) return false;
    OptReleaseContext(ctx, 5);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzMachine machine("cache", compile_once);
    if (!machine.ok()) std::abort();
    machine.Reset();
    FuzzInput input(data, size);
    const uint8_t switches = input.Byte();
    std::string cache = input.Rest();
    if ((switches & 1) != 0 && cache.size() >= 36) {
        const uint32_t length = static_cast<uint32_t>(cache.size());
        std::memcpy(&cache[32], &length, sizeof length);
    }
    if (!machine.WriteHostFile(kCacheFile, cache)) std::abort();
    DriverContext* ctx = machine.CreateContext();
    if (ctx == nullptr) return 0;
    FuzzQueryModel(ctx);
    OptReleaseContext(ctx, 5);
    return 0;
}
