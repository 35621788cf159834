// Fuzz target: status records handed to the driver information interface by
// an application. A session of "P1" is opened for each input (the core
// attached as the API library's, the printer offering level 16); the input
// sets the level the caller was written for, then its steps set and query
// statuses of any id, structure version and version mode with the record
// bytes it gives. Every record lies in a heap block of exactly the size a
// caller allocates for it (a set: the size of the record's structure
// version; a query: the size the null-record call answered), so that a read
// or write past it shows under the sanitizers.
//
// Input: byte 0 the caller's level (QUMADrvInit, modulo 18); then steps of
//   byte 0  bit 0: 0 a set, 1 a query; bits 1-2: the set's version mode
//   bytes 1-2  the status id (u16, modulo 300: unknown ids included)
//   byte 3  the structure version (a set's version word, a query's caller version)
//   bytes 4-5  n (u16), then n record bytes (the record's first bytes; the
//           rest of the block is zero; a set's version word is put at 0)
// A query is asked with a null record first, then into its block; each step
// ends with the last error read.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "api.h"
#include "api_records.h"
#include "fuzz_machine.h"
#include "qumaexc.h"

namespace {

constexpr uint32_t kIdRange = 300;
constexpr int kLevelRange = 18;  // 0..17: one above the highest level

// The printer offers the highest level: the API INI of the driver directory.
// The interface library, which a session loads and frees, stays loaded for
// the whole campaign (see FuzzMachine::PinModule): libFuzzer clears the
// counters of every module it saw loaded before each input.
bool prepare(FuzzMachine* machine) {
    return WritePrivateProfileStringW(u"QUMAAPI", u"QUMAAPIVer", u"16",
                                      u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QM52T419.ini") != FALSE &&
           machine->PinModule(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\qumaui.dll");
}

// The bytes a caller allocates for a record of that version word.
size_t record_bytes(uint32_t id, uint32_t version) {
    const uint32_t highest = ApiGetRecordVersionCount(id);
    uint32_t v = version == 0 ? 1 : version;
    if (v > highest) v = highest;
    const ApiRecordVersion* row = ApiFindRecordVersion(id, v);
    return row != nullptr && row->bytes > 0 ? row->bytes : REC_PLAIN_BYTES;
}

std::unique_ptr<uint8_t[]> record_block(size_t size, const std::string& bytes) {
    std::unique_ptr<uint8_t[]> block(new uint8_t[size]());
    std::memcpy(block.get(), bytes.data(), std::min(size, bytes.size()));
    return block;
}

void run_step(int session, FuzzInput* input) {
    const uint8_t op = input->Byte();
    const uint32_t id = input->Word() % kIdRange;
    const uint32_t version = input->Byte();
    const std::string bytes = input->Take(input->Word());
    if ((op & 1) == 0) {
        const size_t size = record_bytes(id, version);
        std::unique_ptr<uint8_t[]> record = record_block(size, bytes);
        std::memcpy(record.get(), &version, sizeof version);
        uint8_t changeBits[API_BITMAP_BYTES];
        QUMADrvSetStatus(session, static_cast<int>(id), record.get(), changeBits, (op >> 1) & 3);
    } else {
        const int size = QUMADrvGetStatus(session, static_cast<int>(id), nullptr, static_cast<int>(version));
        if (size > 0 && size <= (1 << 16)) {
            std::unique_ptr<uint8_t[]> record = record_block(static_cast<size_t>(size), bytes);
            QUMADrvGetStatus(session, static_cast<int>(id), record.get(), static_cast<int>(version));
        }
    }
    QUMADrvGetLastError(session);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzMachine machine("api_status", prepare, CoreFlavour::Api);
    if (!machine.ok()) std::abort();
    machine.Reset(true);
    ApiResetProcessState();
    FuzzInput input(data, size);
    const ApiInitRecord init{0, input.Byte() % kLevelRange};
    const int session = QUMADrvEnable("P1");
    if (session == 0) return 0;
    QUMADrvInit(1, &init);
    while (!input.empty()) run_step(session, &input);
    QUMADrvDisable(session);
    return 0;
}
