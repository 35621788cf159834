// Speed of the rendering driver's text: jobs of 1 and 100 pages, each page
// the text lines of the standard test page, through the print harness and
// the output-module double, with text sent as text and as glyph bitmaps.
// The per-page cost is the difference of the two jobs divided by 99; the
// blank-page jobs of bench_render give the frame's own share.
//
// One machine root per process (a temporary folder, removed at exit) with
// the sample driver and printer installed, code page 932.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core_flavour.h"
#include "harness_testtext.h"
#include "option/opt_item_ids.h"
#include "option/option.h"
#include "plat_test.h"
#include "print_harness.h"
#include "sample_install.h"
#include "windows.h"

namespace {

struct Machine {
    std::string root;
    bool ready = false;
    std::vector<uint8_t> devmodes[2];  // text as text, text as bitmaps
    Machine() {
        char dir[] = "/tmp/quma-bench-text-XXXXXX";
        if (mkdtemp(dir) == nullptr) return;
        root = dir;
        std::string error;
        ready = PlatSetRoot(dir) && PlatSetProfileValue("CodePage", "932") && SampleInstallDriver(nullptr, &error) &&
                SampleAddPrinter(kSamplePrinterName, nullptr, &error) &&
                WritePrivateProfileStringW(u"Output", u"Path", u"C:\\bench.bin", u"C:\\QM52T124.ini") &&
                make_devmodes();
    }
    ~Machine() {
        if (!root.empty()) std::filesystem::remove_all(root);
    }
    bool make_devmodes() {
        HANDLE printer = nullptr;
        if (!OpenPrinterW(const_cast<LPWSTR>(kSamplePrinterName), &printer, nullptr)) return false;
        CoreSetFlavour(CoreFlavour::Renderer);
        bool ok = true;
        for (int bitmaps = 0; bitmaps < 2 && ok; ++bitmaps) {
            DriverContext* ctx = OptCreateContext(printer, printer, nullptr, 0x10000);
            ok = ctx != nullptr;
            if (!ok) break;
            OptSetItemValue(ctx, ITEM_qdmQualityFuncTextBitmapSupport, 0);
            OptSetItemValue(ctx, ITEM_qdmHiddenFunc26, bitmaps);
            devmodes[bitmaps].assign(OptGetValueBlock(ctx), OptGetValueBlock(ctx) + OptGetDevmodeSize());
            OptReleaseContext(ctx, 5);
        }
        CoreSetFlavour(CoreFlavour::None);
        ClosePrinter(printer);
        return ok;
    }
};

Machine& machine() {
    static Machine m;
    return m;
}

bool draw_text(HarnessCanvas* canvas, void*) { return HarnessDrawTestText(canvas, 300, 300); }

void BM_RenderTextJob(benchmark::State& state) {
    Machine& m = machine();
    if (!m.ready) {
        state.SkipWithError("no machine root");
        return;
    }
    const unsigned pages = static_cast<unsigned>(state.range(0));
    const int bitmaps = static_cast<int>(state.range(1));
    HarnessJob job;
    job.printerName = kSamplePrinterName;
    job.documentName = u"Benchmark";
    job.pages = pages;
    job.devmode = reinterpret_cast<const DEVMODEW*>(m.devmodes[bitmaps].data());
    job.drawPage = draw_text;
    for (auto _ : state) {
        state.PauseTiming();
        DeleteFileW(u"C:\\bench.bin");
        state.ResumeTiming();
        std::string error;
        if (!HarnessPrintJob(job, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_RenderTextJob)->ArgsProduct({{1, 100}, {0, 1}})->ArgNames({"pages", "bitmaps"})->Unit(
    benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
