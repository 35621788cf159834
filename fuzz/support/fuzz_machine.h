// The sample machine a fuzz target runs on: a machine root in a temporary
// (memory) folder with the sample driver and the printer "P1" installed, the core's
// process attach done as the interface library's or another's (the locks,
// the cached platform answers, the context caches, the model list), "P1"
// opened with full access. A target makes one per process (a function-local static) and calls Reset before each input,
// so that no input sees what an earlier one left: every file of the root
// that changed, appeared or vanished since set-up is put back, and the
// core's process state (parked contexts, listed models, platform answers,
// injected faults) starts again. The root is removed at exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core_flavour.h"
#include "option/option.h"
#include "windows.h"

struct stat;

class FuzzMachine {
public:
    // Sets up the machine for the target called name (the root is
    // "quma_fuzz_<name>_<pid>" in /dev/shm or the temporary folder); prepare, when not
    // null, adds to it before its state is recorded. The core is attached
    // as the library of the given flavour. A failed set-up is reported on
    // stderr and ok() answers false.
    explicit FuzzMachine(const char* name, bool (*prepare)(FuzzMachine* machine) = nullptr,
                         CoreFlavour flavour = CoreFlavour::Interface);
    ~FuzzMachine();
    FuzzMachine(const FuzzMachine&) = delete;
    FuzzMachine& operator=(const FuzzMachine&) = delete;

    bool ok() const { return ok_; }
    // "P1", opened with PRINTER_ALL_ACCESS.
    HANDLE printer() const { return printer_; }
    const std::string& root() const { return root_; }

    // Puts the root and the process state back to what set-up left. With
    // keepModels the compiled models stay listed: for targets whose input
    // cannot reach the description or cache file, which then skip the
    // model load of every input. Only what changed is rewritten. With the
    // environment variable QUMA_FUZZ_CHECK_RESET set (the corpus replays
    // set it), every file is then compared with its recorded bytes, here
    // and at exit, and a difference stops the process.
    void Reset(bool keepModels = false);

    // Writes a file of the root (a path below it with '/', folders made as
    // needed). True when all bytes were written.
    bool WriteHostFile(const std::string& relative, const void* data, size_t size) const;
    bool WriteHostFile(const std::string& relative, const std::string& text) const {
        return WriteHostFile(relative, text.data(), text.size());
    }
    // Installs a module double from the build folder (path below it) into
    // the root under relative.
    bool InstallBuiltModule(const char* built, const std::string& relative) const;
    // Loads a module of the machine (a Windows path) and keeps it loaded
    // until exit, so that the driver's own loads and frees never unmap it:
    // libFuzzer keeps the coverage counters of every instrumented module it
    // saw and clears them before each input.
    bool PinModule(const WCHAR* windowsPath);

    // A context of "P1" as the interface library makes one (kind 0: the
    // stored settings are loaded), or null. Free it with OptReleaseContext
    // (how 5) before the next Reset.
    DriverContext* CreateContext(uint32_t mode = CTX_MODE_UI) const;

private:
    struct FileState {
        uint64_t inode;
        uint64_t size;     // UINT64_MAX for a folder
        int64_t modified;  // nanoseconds
        int64_t changed;   // the inode's change time, nanoseconds
        bool unsettled;    // a time may yet be shared by a later change
        std::string bytes;
    };
    std::string HostPath(const std::string& relative) const;
    // Takes the inode and the times that Reset compares from st.
    static void Stamp(const struct stat& st, FileState* state);
    std::map<std::string, FileState> Scan(bool withBytes) const;
    // Removes the names of a folder that were not recorded; true when any was.
    bool RemoveUnrecorded(const std::string& folder) const;
    // Stops the process when the root differs from the recorded state.
    void CheckRestored() const;

    std::string root_;
    bool ok_ = false;
    HANDLE printer_ = nullptr;
    std::vector<HMODULE> pinned_;
    std::map<std::string, FileState> recorded_;
    bool check_ = false;
};

// Asks the context's model what its callers ask: for every feature id with
// a slot and every item, the node, type, default, choices and rules, whether
// each choice is excluded, greyed or unavailable, the alert and the
// transactions of the node the rules select; then the paper sizes and
// printable areas, the font lists and the resource module name. Nothing
// without a context or model.
void FuzzQueryModel(DriverContext* ctx);

// Splits a fuzz input into fields without reading past it.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // The next byte, or 0 when none is left.
    uint8_t Byte() {
        return pos_ < size_ ? data_[pos_++] : 0;
    }
    // The next little-endian 16-bit word (missing bytes read as 0).
    uint16_t Word() {
        const uint8_t low = Byte();
        return static_cast<uint16_t>(low | (Byte() << 8));
    }
    // Up to count of the next bytes.
    std::string Take(size_t count) {
        const size_t n = count < size_ - pos_ ? count : size_ - pos_;
        std::string bytes(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return bytes;
    }
    // Everything not read yet.
    std::string Rest() { return Take(size_ - pos_); }
    bool empty() const { return pos_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};
