// Speed of the rendering driver's main road on the sample printer: whole
// jobs of 1 and 100 blank pages, and of 1 and 100 standard pages (shapes,
// images and text) in record mode, through the print harness and the
// output-module double (which keeps the stream in a file), against write()
// of the same bytes in 4,096-byte pieces to a file in the same folder, in
// the same run. The per-page cost is the difference of the 1- and 100-page
// jobs divided by 99 (for the standard page, of the 1- and 1,000-page jobs
// divided by 999, which the job's fixed cost and the machine's load blur
// less).
//
// One machine root per process (a temporary folder, removed at exit) with
// the sample driver and printer installed.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gr_private.h"
#include "harness_testtext.h"
#include "plat_test.h"
#include "print_harness.h"
#include "sample_install.h"
#include "windows.h"

namespace {

struct Machine {
    std::string root;
    bool ready = false;
    Machine() {
        char dir[] = "/tmp/quma-bench-render-XXXXXX";
        if (mkdtemp(dir) == nullptr) return;
        root = dir;
        std::string error;
        ready = PlatSetRoot(dir) && SampleInstallDriver(nullptr, &error) &&
                SampleAddPrinter(kSamplePrinterName, nullptr, &error) &&
                WritePrivateProfileStringW(u"Output", u"Path", u"C:\\bench.bin", u"C:\\QM52T124.ini");
    }
    ~Machine() {
        if (!root.empty()) std::filesystem::remove_all(root);
    }
    std::string Stream() const {
        std::ifstream in(root + "/C/bench.bin", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

Machine& machine() {
    static Machine m;
    return m;
}

bool print(unsigned pages, HarnessDrawPage draw = nullptr) {
    HarnessJob job;
    job.printerName = kSamplePrinterName;
    job.documentName = u"Benchmark";
    job.pages = pages;
    job.drawPage = draw;
    std::string error;
    return HarnessPrintJob(job, &error);
}

// Whole jobs of state.range(0) pages drawn by draw (blank pages without).
void run_jobs(benchmark::State& state, HarnessDrawPage draw) {
    Machine& m = machine();
    if (!m.ready) {
        state.SkipWithError("no machine root");
        return;
    }
    const unsigned pages = static_cast<unsigned>(state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DeleteFileW(u"C:\\bench.bin");
        state.ResumeTiming();
        if (!print(pages, draw)) {
            state.SkipWithError("the job failed");
            return;
        }
        state.PauseTiming();
        bytes = m.Stream().size();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.counters["pages"] = pages;
    state.counters["stream_bytes"] = static_cast<double>(bytes);
}

void BM_RenderBlankJob(benchmark::State& state) { run_jobs(state, nullptr); }
BENCHMARK(BM_RenderBlankJob)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

// The standard page in record mode, as qumahost print draws it: the
// drawing state, paths, a rectangle and three images, then four text lines
// (a device font, outline characters, a rotated line, a double-byte line).
void BM_RenderTestPageJob(benchmark::State& state) { run_jobs(state, HarnessDrawStandardPage); }
BENCHMARK(BM_RenderTestPageJob)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The standard page timed inside one job: the process's CPU time at the
// start of each page's drawing, so a page's cost (drawing, the driver's end
// of page and the next start of page) is the step between two pages. The
// job's fixed cost (loading the driver, enabling the device, the document's
// start and end) stays out of the figure, and with it the drift of that
// cost between two jobs which the difference of two job lengths carries.
// Manual time per iteration: the median step of one job of state.range(0)
// pages (four jobs: the manual time of one page would otherwise ask for
// thousands); counter page_ms_mean: the mean step of the same jobs.
double process_seconds() {
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct PageClock {
    std::vector<double> starts;
};

bool timed_standard_page(HarnessCanvas* canvas, void* context) {
    static_cast<PageClock*>(context)->starts.push_back(process_seconds());
    return HarnessDrawStandardPage(canvas, nullptr);
}

void BM_StandardPageInOneJob(benchmark::State& state) {
    if (!machine().ready) {
        state.SkipWithError("no machine root");
        return;
    }
    const unsigned pages = static_cast<unsigned>(state.range(0));
    double meanTotal = 0;
    for (auto _ : state) {
        PageClock clock;
        clock.starts.reserve(pages);
        HarnessJob job;
        job.printerName = kSamplePrinterName;
        job.documentName = u"Benchmark";
        job.pages = pages;
        job.drawPage = timed_standard_page;
        job.drawContext = &clock;
        std::string error;
        if (!HarnessPrintJob(job, &error) || clock.starts.size() != pages || pages < 2) {
            state.SkipWithError(("the job failed: " + error).c_str());
            return;
        }
        std::vector<double> steps;
        for (size_t i = 1; i < clock.starts.size(); ++i) steps.push_back(clock.starts[i] - clock.starts[i - 1]);
        std::sort(steps.begin(), steps.end());
        state.SetIterationTime(steps[steps.size() / 2]);
        meanTotal += (clock.starts.back() - clock.starts.front()) / static_cast<double>(pages - 1);
    }
    state.counters["page_ms_mean"] = meanTotal / static_cast<double>(state.iterations()) * 1e3;
    state.counters["goal_page_ms"] = 0.2;
}
BENCHMARK(BM_StandardPageInOneJob)->Arg(200)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

// The plain sink the driver is measured against: bytes written to a new
// file in 4,096-byte pieces.
bool write_in_pieces(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t at = 0; at < bytes.size() && ok; at += 4096) {
        const size_t n = bytes.size() - at < 4096 ? bytes.size() - at : 4096;
        ok = ::write(fd, bytes.data() + at, n) == static_cast<ssize_t>(n);
    }
    ::close(fd);
    return ok;
}

// The same bytes as the 100-page job, written with write() in pieces of
// 4,096 bytes to a file beside the output module's.
void BM_PlainWriteOfTheSameBytes(benchmark::State& state) {
    Machine& m = machine();
    if (!m.ready) {
        state.SkipWithError("no machine root");
        return;
    }
    DeleteFileW(u"C:\\bench.bin");
    if (!print(static_cast<unsigned>(state.range(0)))) {
        state.SkipWithError("the job failed");
        return;
    }
    const std::string bytes = m.Stream();
    const std::string path = m.root + "/C/plain.bin";
    for (auto _ : state) {
        if (!write_in_pieces(path, bytes)) state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes.size()) * state.iterations());
}
BENCHMARK(BM_PlainWriteOfTheSameBytes)->Arg(100)->Unit(benchmark::kMicrosecond);

// The driver's write loop alone: 1 MB of record blocks through the loaded
// output-module double (GrWriteOutput, 4,096-byte pieces), against the
// plain writes above.
void BM_WriterIntoOutputModule(benchmark::State& state) {
    Machine& m = machine();
    HMODULE module = m.ready ? LoadLibraryW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QM52T124.DLL") : nullptr;
    if (module == nullptr) {
        state.SkipWithError("no output module");
        return;
    }
    using StartDoc = HANDLE (*)(HANDLE, DWORD);
    using Close = void (*)(HANDLE);
    auto start = reinterpret_cast<StartDoc>(reinterpret_cast<void (*)()>(GetProcAddress(module, "DrvSplStartDocEx")));
    auto close = reinterpret_cast<Close>(reinterpret_cast<void (*)()>(GetProcAddress(module, "DrvSplClose")));
    RecordWriter w{};
    w.outputModule = module;
    w.writeFunction = reinterpret_cast<GrWriteFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "DrvSplWritePrinter")));
    const std::string bytes(static_cast<size_t>(state.range(0)), '\x5A');
    for (auto _ : state) {
        state.PauseTiming();
        DeleteFileW(u"C:\\bench.bin");
        w.outputHandle = start(nullptr, 1);
        state.ResumeTiming();
        if (!GrWriteOutput(&w, bytes.data(), static_cast<uint32_t>(bytes.size()))) state.SkipWithError("write failed");
        state.PauseTiming();
        close(w.outputHandle);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes.size()) * state.iterations());
    FreeLibrary(module);
}
BENCHMARK(BM_WriterIntoOutputModule)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void BM_PlainWrite1MB(benchmark::State& state) {
    Machine& m = machine();
    const std::string bytes(static_cast<size_t>(state.range(0)), '\x5A');
    const std::string path = m.root + "/C/plain.bin";
    for (auto _ : state) {
        if (!write_in_pieces(path, bytes)) state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes.size()) * state.iterations());
}
BENCHMARK(BM_PlainWrite1MB)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
