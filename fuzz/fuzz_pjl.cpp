// Fuzz target: PJL command bases and update lines handed to the constraint
// API by an application. A handle of "P1" is taken for each input (the core
// attached as the API library's); the input's base text is set, then its
// steps run in order, and the change text and the stored base are read at
// the end. Every answer is read as a caller reads it: the size asked first,
// then into a heap block one byte short of it (nothing may be written) and
// one of exactly its size, so that a write past either shows under the
// sanitizers.
//
// Input: NUL-separated fields. The first is the base text; each later one is
// a step whose first byte picks what it does (modulo 8) with the rest:
//   0 an update line;            1 the values of a name;
//   2 the allowed values of a name; 3 the printer option of a name;
//   4 the printer value of a name;  5 the watermark list of kind rest[0];
//   6 the change text;           7 the INI file name of the printer named.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api.h"
#include "fuzz_machine.h"
#include "qumaexc.h"

namespace {

// One getter of the interface, as a caller calls it.
template <typename Get>
void read_answer(Get get) {
    int32_t needed = 0;
    if (get(0, nullptr, &needed) != 1 || needed <= 0 || needed > (1 << 24)) return;
    std::unique_ptr<char[]> shortBlock(new char[static_cast<size_t>(needed - 1)]);
    int32_t again = 0;
    get(needed - 1, shortBlock.get(), &again);
    std::unique_ptr<char[]> block(new char[static_cast<size_t>(needed)]);
    get(needed, block.get(), &again);
}

// A text in a heap block of exactly its length and the NUL, so that a read
// past the NUL shows.
std::unique_ptr<char[]> exact_text(const std::string& text) {
    std::unique_ptr<char[]> block(new char[text.size() + 1]);
    std::memcpy(block.get(), text.c_str(), text.size() + 1);
    return block;
}

void run_step(ExcHandle* h, const std::string& step) {
    if (step.empty()) return;
    const std::string rest = step.substr(1);
    const std::unique_ptr<char[]> block = exact_text(rest);
    const char* text = block.get();
    switch (static_cast<uint8_t>(step[0]) % 8) {
    case 0: {
        int32_t change = 0;
        ExcUpdateCommand(h, text, &change);
        break;
    }
    case 1:
    case 2: {
        const int32_t allowed = static_cast<uint8_t>(step[0]) % 8 == 2 ? 1 : 0;
        read_answer([&](int32_t size, char* buf, int32_t* needed) {
            return ExcGetCommandValue(h, text, allowed, size, buf, needed);
        });
        break;
    }
    case 3:
        read_answer([&](int32_t size, char* buf, int32_t* needed) { return ExcGetPrinterOption(h, text, size, buf, needed); });
        break;
    case 4:
        read_answer([&](int32_t size, char* buf, int32_t* needed) { return ExcGetPrinterValue(h, text, size, buf, needed); });
        break;
    case 5: {
        const int32_t kind = rest.empty() ? 0 : static_cast<int8_t>(rest[0]);
        read_answer([&](int32_t size, char* buf, int32_t* needed) { return ExcGetWaterMarkList(h, kind, size, buf, needed); });
        break;
    }
    case 6:
        read_answer([&](int32_t size, char* buf, int32_t* needed) { return ExcGetCommandChange(h, size, buf, needed); });
        break;
    default:
        read_answer([&](int32_t size, char* buf, int32_t* needed) { return ExcGetIniFileName(text, size, buf, needed); });
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzMachine machine("pjl", nullptr, CoreFlavour::Api);
    if (!machine.ok()) std::abort();
    machine.Reset(true);
    ApiResetProcessState();
    // The fields, each a string of its own (the interface reads up to a NUL).
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            fields.emplace_back();
        else
            fields.back().push_back(static_cast<char>(data[i]));
    }
    ExcHandle* h = ExcGetExclusive("P1");
    if (h == nullptr) return 0;
    int32_t change = 0;
    ExcSetCommandBase(h, exact_text(fields[0]).get(), &change);
    for (size_t i = 1; i < fields.size(); ++i) run_step(h, fields[i]);
    read_answer([&](int32_t cb, char* buf, int32_t* needed) { return ExcGetCommandChange(h, cb, buf, needed); });
    read_answer([&](int32_t cb, char* buf, int32_t* needed) { return ExcGetCommandBase(h, cb, buf, needed); });
    ExcFreeExclusive(h);
    return 0;
}
