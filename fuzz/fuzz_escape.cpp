// Fuzz target: printer escape buffers through DrvEscape of the installed
// renderer. The first input sets up, once per process, a machine root in a
// temporary folder with the sample printer, loads qumagr through the print
// harness, enables a device and opens a document and a page on it (the
// output module double keeps no stream). The root is removed at exit.
//
// Input: byte 0 picks the escape (below 23: the n-th code the renderer
// knows; otherwise the byte itself as the code); byte 1 holds switches
// (bit 0 no input buffer, bit 1 no output buffer, bit 2 pass-through mode);
// bytes 2-3 the output size (u16, little-endian); the rest is the input.
// Both buffers are heap blocks of exactly their sizes, so that a read or
// write past either shows under the sanitizers.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "gr_private.h"
#include "plat_test.h"
#include "print_harness.h"
#include "sample_install.h"
#include "windows.h"

namespace {

const ULONG kCodes[] = {QUERYESCSUPPORT, SETCOPYCOUNT, PASSTHROUGH, GETTECHNOLOGY, GETDEVICEUNITS,
                        111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 140, 141};
static_assert(sizeof kCodes / sizeof kCodes[0] == GR_ESCAPE_COUNT);

// The machine, the loaded renderer and its device with an open page.
class Machine {
public:
    Machine() {
        root_ = std::filesystem::temp_directory_path() /
                ("quma_fuzz_escape_" + std::to_string(GetCurrentProcessId()));
        std::string error;
        ok_ = PlatSetRoot(root_.c_str()) && SampleInstallDriver(nullptr, &error) &&
              SampleAddPrinter(u"P1", nullptr, &error) && OpenPrinterW(const_cast<LPWSTR>(u"P1"), &printer_, nullptr);
        // Without C:\QM52T124.ini the output module double keeps no stream.
        ok_ = ok_ && HarnessLoadRenderer(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\qumagr.dll", &renderer_, &error) &&
              HarnessEnableDevice(&renderer_, printer_, nullptr, &device_, &error);
        if (ok_) {
            escape_ = renderer_.Get<PFN_DrvEscape>(INDEX_DrvEscape);
            ok_ = renderer_.Get<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(device_.so, const_cast<LPWSTR>(u"fuzz"), 1) &&
                  renderer_.Get<PFN_DrvStartPage>(INDEX_DrvStartPage)(device_.so);
            inDocument_ = ok_;
        }
        if (!ok_) std::fprintf(stderr, "fuzz_escape: set-up failed: %s\n", error.c_str());
    }
    ~Machine() {
        if (inDocument_) renderer_.Get<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(device_.so, 0);
        HarnessDisableDevice(&device_);
        HarnessUnloadRenderer(&renderer_);
        if (printer_ != nullptr) ClosePrinter(printer_);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    bool ok() const { return ok_; }
    ULONG Escape(ULONG code, bool passThrough, ULONG cbIn, void* in, ULONG cbOut, void* out) {
        static_cast<RenderDevice*>(device_.pdev)->passThrough = passThrough ? 1 : 0;
        return escape_(device_.so, code, cbIn, in, cbOut, out);
    }

private:
    std::filesystem::path root_;
    bool ok_ = false;
    bool inDocument_ = false;
    HANDLE printer_ = nullptr;
    HarnessRenderer renderer_;
    HarnessDevice device_;
    PFN_DrvEscape escape_ = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Machine machine;
    if (!machine.ok()) std::abort();
    if (size < 4) return 0;
    const ULONG code = data[0] < GR_ESCAPE_COUNT ? kCodes[data[0]] : data[0];
    const uint8_t switches = data[1];
    const ULONG cbOut = static_cast<ULONG>(data[2] | (data[3] << 8));
    const size_t cbIn = size - 4;
    std::unique_ptr<uint8_t[]> in(new uint8_t[cbIn]);
    std::memcpy(in.get(), data + 4, cbIn);
    std::unique_ptr<uint8_t[]> out(new uint8_t[cbOut]);
    machine.Escape(code, (switches & 4) != 0, static_cast<ULONG>(cbIn), (switches & 1) ? nullptr : in.get(),
                   cbOut, (switches & 2) ? nullptr : out.get());
    return 0;
}
