// Fuzz target: the printer's answers to the bidirectional query. Set-up
// enables bidirectional support on "P1", installs the module double
// (qm4man64.dll of the driver directory, kept loaded) and a model INI that lets the
// device's model name "QM Sample" be queried. The input is the double's
// answer file (C:\qm4man64.ini: model name, the properties' values, texts
// and name lists, the sizes and counts it reports, its failures); a context
// of the printer then runs the full query without a user interface and the
// short query of the two versions.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_machine.h"
#include "settings/settings.h"
#include "settings/stg_bidi_query.h"

namespace {

bool prepare_bidi(FuzzMachine* machine) {
    DWORD needed = 0;
    GetPrinterW(machine->printer(), 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    if (needed == 0 || !GetPrinterW(machine->printer(), 2, buffer.data(), needed, &needed)) return false;
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    info->Attributes |= PRINTER_ATTRIBUTE_ENABLE_BIDI;
    info->pDevMode = nullptr;
    info->pSecurityDescriptor = nullptr;
    return SetPrinterW(machine->printer(), 2, buffer.data(), 0) &&
           machine->InstallBuiltModule("modules/bidi/qumabidi.so",
                                       "C/Windows/System32/spool/drivers/x64/3/qm4man64.dll") &&
           machine->PinModule(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\qm4man64.dll") &&
           machine->WriteHostFile("C/Windows/System32/spool/drivers/x64/3/QM52T419.ini",
                                  "[QUMA Sample Driver]\r\nModels=QM Sample\r\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzMachine machine("bidi", prepare_bidi);
    if (!machine.ok()) std::abort();
    machine.Reset(true);
    if (!machine.WriteHostFile("C/qm4man64.ini", data, size)) std::abort();
    DriverContext* ctx = machine.CreateContext();
    if (ctx == nullptr) return 0;
    StgQueryDeviceNoUi(ctx);
    StgRunBidiQuery(0, BIDI_RUN_SHORT, ctx);
    OptReleaseContext(ctx, 5);
    return 0;
}
