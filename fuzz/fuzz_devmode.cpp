// Fuzz target: device modes handed in by applications, at every length,
// through the four ways they reach the driver on "P1":
//   0 the full merge of the incoming device mode into a context
//     (OptMergeIncomingDevmode, with the merge flags byte 1 picks);
//   1 the public merge into the context's own device mode
//     (OptMergePublicDevmode);
//   2 DocumentPropertiesW with DM_IN_BUFFER | DM_OUT_BUFFER (the stand-in
//     spooler loads qumaui and calls it, as for an application); bit 0 of
//     byte 1 set passes one buffer as input and output, as programs do:
//     a block of the size DocumentPropertiesW answers, holding the device
//     mode's bytes (cut to it, or zeros after them);
//   3 DrvConvertDevMode of qumaui (CDM_CONVERT, CDM_CONVERT351 or
//     CDM_DRIVER_DEFAULT, as byte 1 picks) into an output of the size bytes
//     2-3 give.
// Set-up keeps qumaui loaded (see FuzzMachine::PinModule).
//
// Input: byte 0 the way (modulo 4), byte 1 its switch, bytes 2-3 the output
// size for the conversion (u16, little-endian); the rest is the device
// mode, in a heap block of exactly its length, so that a read past it shows
// under the sanitizers. Ways 2 and 3 take no length: their callers promise
// dmSize + dmDriverExtra bytes, so there the block is that long when the
// input is shorter (zeros after its bytes, and at least the header that
// holds the two words); a shared buffer is the output's block alone, whose
// size the call is told.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "fuzz_machine.h"
#include "option/opt_private_devmode.h"
#include "option/opt_public_devmode.h"
#include "winddiui.h"

namespace {

const WCHAR kInterfaceLibrary[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\qumaui.dll";

// The merge-flag words of the full merge's callers.
const uint32_t kMergeFlags[] = {MERGE_FLAG_ENABLE, MERGE_FLAG_ENABLE | MERGE_FLAG_LOCKS_A,
                                MERGE_FLAG_ENABLE | MERGE_FLAG_SETTINGS | MERGE_FLAG_RULES, 0};
const DWORD kConvertModes[] = {CDM_CONVERT, CDM_CONVERT351, CDM_DRIVER_DEFAULT};

// The bytes up to dmDriverExtra's end.
constexpr size_t kHeaderBytes = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);

typedef BOOL (*ConvertDevModeFn)(LPWSTR printerName, PDEVMODEW in, PDEVMODEW out, PLONG cbNeeded, DWORD mode);
ConvertDevModeFn g_convert = nullptr;

bool keep_interface_loaded(FuzzMachine* machine) {
    if (!machine->PinModule(kInterfaceLibrary)) return false;
    g_convert = reinterpret_cast<ConvertDevModeFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(kInterfaceLibrary), "DrvConvertDevMode")));
    return g_convert != nullptr;
}

LONG devmode_size(FuzzMachine* machine) {
    return DocumentPropertiesW(nullptr, machine->printer(), const_cast<LPWSTR>(u"P1"), nullptr, nullptr, 0);
}

void document_properties(FuzzMachine* machine, DEVMODEW* in) {
    const LONG needed = devmode_size(machine);
    if (needed <= 0) return;
    std::unique_ptr<uint8_t[]> out(new uint8_t[static_cast<size_t>(needed)]);
    DocumentPropertiesW(nullptr, machine->printer(), const_cast<LPWSTR>(u"P1"), reinterpret_cast<DEVMODEW*>(out.get()),
                        in, DM_IN_BUFFER | DM_OUT_BUFFER);
}

// One buffer as input and output.
void document_properties_shared(FuzzMachine* machine, const std::string& bytes) {
    const LONG needed = devmode_size(machine);
    if (needed <= 0) return;
    const size_t cb = static_cast<size_t>(needed);
    std::unique_ptr<uint8_t[]> block(new uint8_t[cb]());
    std::memcpy(block.get(), bytes.data(), std::min(cb, bytes.size()));
    auto* dm = reinterpret_cast<DEVMODEW*>(block.get());
    DocumentPropertiesW(nullptr, machine->printer(), const_cast<LPWSTR>(u"P1"), dm, dm, DM_IN_BUFFER | DM_OUT_BUFFER);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzMachine machine("devmode", keep_interface_loaded);
    if (!machine.ok()) std::abort();
    machine.Reset(true);
    FuzzInput input(data, size);
    const uint8_t way = input.Byte() % 4;
    const uint8_t choice = input.Byte();
    const uint16_t cbOut = input.Word();
    std::string bytes = input.Rest();
    if (way == 2 && (choice & 1) != 0) {
        document_properties_shared(&machine, bytes);
        return 0;
    }
    if (way >= 2) {
        bytes.resize(std::max(bytes.size(), kHeaderBytes), '\0');
        DEVMODEW header{};
        std::memcpy(&header, bytes.data(), kHeaderBytes);
        bytes.resize(std::max(bytes.size(), static_cast<size_t>(header.dmSize) + header.dmDriverExtra), '\0');
    }
    std::unique_ptr<uint8_t[]> block(new uint8_t[bytes.size()]);
    std::memcpy(block.get(), bytes.data(), bytes.size());
    auto* in = reinterpret_cast<DEVMODEW*>(block.get());

    if (way == 2) {
        document_properties(&machine, in);
        return 0;
    }
    if (way == 3) {
        std::unique_ptr<uint8_t[]> out(new uint8_t[cbOut]);
        LONG needed = cbOut;
        g_convert(const_cast<LPWSTR>(u"P1"), in, reinterpret_cast<DEVMODEW*>(out.get()), &needed,
                  kConvertModes[choice % std::size(kConvertModes)]);
        return 0;
    }
    DriverContext* ctx = machine.CreateContext();
    if (ctx == nullptr) return 0;
    if (way == 0)
        OptMergeIncomingDevmode(ctx, in, bytes.size(), kMergeFlags[choice % std::size(kMergeFlags)]);
    else
        OptMergePublicDevmode(reinterpret_cast<DEVMODEW*>(ctx->values), in, bytes.size(), ctx);
    OptReleaseContext(ctx, 5);
    return 0;
}
