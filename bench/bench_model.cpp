// Speed of the model subsystem on the sample printer: compiling its
// description file and a generated one of about 1 MB, loading its cache file
// (against reading the same bytes with read() in the same loop, and against
// a compile), creating contexts, one option change with its rules, and
// refreshing the exclude and grey state of every choice.
//
// Figures with a goal carry it as a counter beside them: goal_ms_per_MB (a
// compile, at most), goal_x_read (a cache load against read(), at most),
// goal_compile_x (a compile against a cache load, at least), goal_us (a
// context, at most; read it beside the CPU column), goal_ns (one option
// change with its rules, at most; beside the CPU column). The counters are
// taken in the thread's CPU time (user and system), as is the manual time of
// the cache load; run pinned to one CPU (taskset -c N) with repetitions.
//
// One machine root per process (a temporary folder, removed at exit) with the
// sample driver and printer installed and the generated description file
// beside the sample's; the first context compiles the model and writes its
// cache file beside the data file.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "large_model.h"

#include "core_process.h"
#include "model/mdl_build.h"
#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "model/model.h"
#include "option/option.h"
#include "plat_test.h"
#include "sample_install.h"
#include "windows.h"

namespace {

constexpr uint16_t kContextFlags = CTX_FLAG_NO_MUTEX | CTX_FLAG_AS_ADMIN;
constexpr uint32_t kContextMode = CTX_MODE_DRVINFO_API;
// A context with switches set is taken from the cache only when it says so.
constexpr uint16_t kParkedFlags = kContextFlags | CTX_FLAG_CACHE_OK;

// The generated description file, installed beside the sample's.
const WCHAR kLargeDataFile[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QMLARGE.QPD";
const char kLargeHostFile[] = "C/Windows/System32/spool/drivers/x64/3/QMLARGE.QPD";

// Goals.
constexpr double kGoalCompileMsPerMB = 8;     // a compile, at most
constexpr double kGoalLoadOverRead = 3;       // a cache load against read() of its bytes, at most
constexpr double kGoalCompileOverLoad = 20;   // a compile against a cache load, at least
constexpr double kGoalParkedSpoolerUs = 5;    // a parked context that asks the spooler, at most
constexpr double kGoalFreshUs = 100;          // a fresh context with its model in the list, at most
constexpr double kGoalOptionChangeNs = 300;   // one option change with its rules, at most

// The calling thread's CPU time in seconds (user and system). The machine is
// shared: the figures with a goal are taken in CPU time, which a busy
// neighbour on the same CPU does not stretch as it does wall time.
double thread_seconds() {
    struct timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double seconds_since(double start) {
    return thread_seconds() - start;
}

// The installed sample printer, made once per process.
struct SampleMachine {
    std::string root;          // host folder of the machine root
    HANDLE printer = nullptr;  // open handle of the sample printer
    WCHAR* dataFile = nullptr; // its data file (Windows path)
    WCHAR cacheFile[MAX_PATH] = {};
    std::vector<BYTE> info2;    // its PRINTER_INFO_2W, as a caller that has it passes it
    std::string hostDataFile;   // the same files on the host
    std::string hostCacheFile;
    bool ready = false;
    std::string error;

    SampleMachine() {
        char dir[] = "/tmp/quma_bench_model.XXXXXX";
        if (mkdtemp(dir) == nullptr) {
            error = "cannot make a temporary folder";
            return;
        }
        root = dir;
        if (!PlatSetRoot(dir)) {
            error = "cannot make the machine root";
            return;
        }
        CoreProcessAttach(CoreFlavour::Api, nullptr);
        if (!SampleInstallDriver(nullptr, &error) || !SampleAddPrinter(kSamplePrinterName, nullptr, &error)) return;
        if (!OpenPrinterW(const_cast<LPWSTR>(kSamplePrinterName), &printer, nullptr)) {
            error = "cannot open the sample printer";
            return;
        }
        dataFile = MdlGetDataFilePath(printer);
        if (dataFile == nullptr || !MdlMakeCacheFileName(cacheFile, dataFile)) {
            error = "no data file path";
            return;
        }
        // The first context compiles the model and writes the cache file.
        DriverContext* ctx = OptCreateContextEx(printer, printer, nullptr, kContextFlags, kContextMode, 0, nullptr);
        if (ctx == nullptr) {
            error = "no context for the sample printer";
            return;
        }
        OptReleaseContext(ctx, 0);
        DWORD needed = 0;
        GetPrinterW(printer, 2, nullptr, 0, &needed);
        info2.resize(needed);
        if (needed == 0 || !GetPrinterW(printer, 2, info2.data(), needed, &needed)) {
            error = "cannot read the printer's record";
            return;
        }
        hostDataFile = host_path(SampleNarrow(dataFile));
        hostCacheFile = host_path(SampleNarrow(cacheFile));
        if (hostDataFile.empty() || hostCacheFile.empty()) {
            error = "the data file or its cache file is not on the host";
            return;
        }
        std::ifstream large(QUMA_LARGE_MODEL_FILE, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(large)), std::istreambuf_iterator<char>());
        std::ofstream copy(root + "/" + kLargeHostFile, std::ios::binary | std::ios::trunc);
        copy << bytes;
        copy.close();
        if (bytes.size() != kLargeModelBytes || !copy) {
            error = "cannot install the generated description file";
            return;
        }
        // The profile functions read an INI file changed in the last two
        // seconds again on every use (a file time can lag the clock): the
        // figures are those of a printer installed earlier.
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
        ready = true;
    }
    ~SampleMachine() {
        OptPurgeContextCache(1);
        CoreProcessDetach();
        if (printer != nullptr) ClosePrinter(printer);
        MdlBuildFree(dataFile);
        if (!root.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        }
    }

    // The host file of a Windows path "C:\a\b": each component matched
    // without case under <root>/C. Empty when a component is missing.
    std::string host_path(const std::string& windowsPath) const {
        if (windowsPath.size() < 3 || windowsPath[1] != ':') return {};
        std::string path = root + "/" + windowsPath.substr(0, 1);
        size_t at = 3;
        while (at <= windowsPath.size()) {
            size_t end = windowsPath.find('\\', at);
            if (end == std::string::npos) end = windowsPath.size();
            std::string part = windowsPath.substr(at, end - at);
            at = end + 1;
            if (part.empty()) continue;
            DIR* d = opendir(path.c_str());
            if (d == nullptr) return {};
            std::string found;
            while (dirent* e = readdir(d))
                if (strcasecmp(e->d_name, part.c_str()) == 0) found = e->d_name;
            closedir(d);
            if (found.empty()) return {};
            path += "/" + found;
        }
        return path;
    }
};

SampleMachine& machine() {
    static SampleMachine m;
    return m;
}

bool ready(benchmark::State& state) {
    if (machine().ready) return true;
    state.SkipWithError(machine().error.c_str());
    return false;
}

int64_t host_file_size(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// A context of the sample printer kept for the benchmark's duration.
struct HeldContext {
    DriverContext* ctx;
    HeldContext() : ctx(OptCreateContextEx(machine().printer, machine().printer, nullptr, kContextFlags, kContextMode, 0, nullptr)) {}
    ~HeldContext() {
        if (ctx != nullptr) OptReleaseContext(ctx, 5);
    }
};

uint16_t symbol_of(const char* name) {
    const SymbolEntry* e = OptFindSymbolByName(name);
    return e != nullptr ? e->symbol : 0;
}
uint16_t item_of(const char* name) {
    const SymbolEntry* e = OptFindSymbolByName(name);
    return e != nullptr ? e->itemId : 0;
}
uint16_t choice_of(const char* name) {
    const EnumeratorEntry* e = OptFindEnumeratorByName(name);
    return e != nullptr ? static_cast<uint16_t>(e->value) : 0;
}

// ---------------------------------------------------------------- compile and load

// Compiles a description file into a build per iteration; ms_per_MB beside
// its goal. Skips when the build does not hold `nodes` nodes (0: any).
void compile_file(benchmark::State& state, LPCWSTR path, int64_t cbFile, uint32_t nodes) {
    const double start = thread_seconds();
    for (auto _ : state) {
        ModelBuild* build = MdlCompileDescriptionFile(path);
        if (build == nullptr) {
            state.SkipWithError("compile failed");
            return;
        }
        if (nodes != 0) {
            uint32_t n = 0;
            for (const ModelNode* node = build->header->nodeList; node != nullptr; node = node->next) ++n;
            if (n != nodes) {
                MdlFreeModelBuild(build);
                state.SkipWithError("the compiled model lacks nodes");
                return;
            }
        }
        MdlFreeModelBuild(build);
    }
    const double seconds = seconds_since(start);
    state.SetBytesProcessed(state.iterations() * cbFile);
    state.counters["ms_per_MB"] =
        seconds * 1000.0 / static_cast<double>(state.iterations()) / (static_cast<double>(cbFile) / (1024.0 * 1024.0));
    state.counters["goal_ms_per_MB"] = kGoalCompileMsPerMB;
}

// The generated description file (the sample's features repeated, about
// 1 MB) compiled into a build: the compile rate.
void BM_CompileLargeDescriptionFile(benchmark::State& state) {
    if (!ready(state)) return;
    compile_file(state, kLargeDataFile, kLargeModelBytes, kLargeModelNodes);
}
BENCHMARK(BM_CompileLargeDescriptionFile)->Unit(benchmark::kMillisecond);

// The sample's 31 KB description file compiled into a build (what a cache
// miss costs before serialising); mostly fixed cost at this size.
void BM_CompileDescriptionFile(benchmark::State& state) {
    if (!ready(state)) return;
    compile_file(state, machine().dataFile, host_file_size(machine().hostDataFile), 0);
}
BENCHMARK(BM_CompileDescriptionFile)->Unit(benchmark::kMicrosecond);

// Compile, serialise and relocate: the whole cache miss but the file write.
void BM_CompileSerialiseRelocate(benchmark::State& state) {
    if (!ready(state)) return;
    for (auto _ : state) {
        uint32_t cb = 0;
        ModelImage* image = MdlBuildModelImage(MdlCompileDescriptionFile(machine().dataFile), &cb);
        if (image == nullptr || !MdlRelocateModel(image, cb)) {
            state.SkipWithError("compile or serialise failed");
            MdlFreeMemory(image);
            return;
        }
        MdlFreeMemory(image);
    }
    state.SetBytesProcessed(state.iterations() * host_file_size(machine().hostDataFile));
}
BENCHMARK(BM_CompileSerialiseRelocate)->Unit(benchmark::kMicrosecond);

// read() of a host file into a new buffer (open, fstat, malloc, read, close):
// the baseline of a cache load. False when the file cannot be read whole.
bool read_whole(const char* path) {
    int fd = open(path, O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) close(fd);
        return false;
    }
    size_t size = static_cast<size_t>(st.st_size);
    void* buf = std::malloc(size);
    size_t got = 0;
    while (buf != nullptr && got < size) {
        ssize_t n = read(fd, static_cast<char*>(buf) + got, size - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    benchmark::DoNotOptimize(buf);
    std::free(buf);
    return got == size;
}

// The cache hit of a context's model load (MdlLoadCachedImage: the cache file
// read, the data file's FileVersion probed, every record validated and
// relocated), timed alone; in the same loop read() of the cache file's bytes.
// Counters: x_read (load / read(), goal_x_read at most) and compile_x (a
// compile of the sample, timed before the loop, / load; goal_compile_x at
// least) and miss_x (compile, serialise and relocate / load).
void BM_LoadFromCacheFile(benchmark::State& state) {
    if (!ready(state)) return;
    const char* cachePath = machine().hostCacheFile.c_str();
    auto median_of = [](int runs, auto work) {
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            double start = thread_seconds();
            work();
            times.push_back(seconds_since(start));
        }
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    };
    const double compile = median_of(9, [] { MdlFreeModelBuild(MdlCompileDescriptionFile(machine().dataFile)); });
    const double miss = median_of(9, [] {
        uint32_t cb = 0;
        ModelImage* image = MdlBuildModelImage(MdlCompileDescriptionFile(machine().dataFile), &cb);
        if (image != nullptr) MdlRelocateModel(image, cb);
        MdlFreeMemory(image);
    });
    double loadTotal = 0;
    double readTotal = 0;
    for (auto _ : state) {
        double start = thread_seconds();
        int mayWrite = 1;
        ModelImage* image = MdlLoadCachedImage(nullptr, machine().dataFile, &mayWrite);
        double load = seconds_since(start);
        if (image == nullptr) {
            state.SkipWithError("the cache file was refused");
            return;
        }
        MdlFreeMemory(image);
        start = thread_seconds();
        if (!read_whole(cachePath)) {
            state.SkipWithError("cannot read the cache file");
            return;
        }
        readTotal += seconds_since(start);
        loadTotal += load;
        state.SetIterationTime(load);
    }
    const double n = static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * host_file_size(machine().hostCacheFile));
    state.counters["read_us"] = readTotal / n * 1e6;
    state.counters["x_read"] = loadTotal / readTotal;
    state.counters["goal_x_read"] = kGoalLoadOverRead;
    state.counters["compile_x"] = compile / (loadTotal / n);
    state.counters["miss_x"] = miss / (loadTotal / n);
    state.counters["goal_compile_x"] = kGoalCompileOverLoad;
}
BENCHMARK(BM_LoadFromCacheFile)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The relocation with its record validation alone, on a copy of the
// serialised image already in memory.
void BM_RelocateImage(benchmark::State& state) {
    if (!ready(state)) return;
    ModelImage* serialised = MdlReadCacheFile(machine().dataFile);
    if (serialised == nullptr) {
        state.SkipWithError("the cache file was refused");
        return;
    }
    const uint32_t cb = MdlImageLength(serialised);
    std::vector<uint64_t> copy((cb + 7) / 8);
    for (auto _ : state) {
        std::memcpy(copy.data(), serialised, cb);
        if (!MdlRelocateModel(reinterpret_cast<ModelImage*>(copy.data()), cb)) {
            state.SkipWithError("relocation refused");
            break;
        }
    }
    MdlFreeMemory(serialised);
    state.SetBytesProcessed(state.iterations() * cb);
}
BENCHMARK(BM_RelocateImage)->Unit(benchmark::kMicrosecond);

// The file calls of a cache hit alone (MdlReadCacheFile: both files opened,
// their write times compared, the cache file's size checked and its bytes
// read into a new block), without the FileVersion probe and the validation:
// with BM_RelocateImage and BM_ReadCacheBytes, where a hit's time goes.
void BM_ReadCacheFile(benchmark::State& state) {
    if (!ready(state)) return;
    for (auto _ : state) {
        ModelImage* image = MdlReadCacheFile(machine().dataFile);
        if (image == nullptr) {
            state.SkipWithError("the cache file was refused");
            return;
        }
        MdlFreeMemory(image);
    }
    state.SetBytesProcessed(state.iterations() * host_file_size(machine().hostCacheFile));
}
BENCHMARK(BM_ReadCacheFile)->Unit(benchmark::kMicrosecond);

// The baseline on its own: the cache file's bytes with open/fstat/read into
// a new buffer.
void BM_ReadCacheBytes(benchmark::State& state) {
    if (!ready(state)) return;
    const char* path = machine().hostCacheFile.c_str();
    for (auto _ : state) {
        if (!read_whole(path)) {
            state.SkipWithError("cannot read the cache file");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * host_file_size(machine().hostCacheFile));
}
BENCHMARK(BM_ReadCacheBytes)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- contexts

// Create and park (release how 0): every creation after the first takes the
// parked context. Argument 1: the caller passes the printer's PRINTER_INFO_2W;
// 0: the context asks the spooler for it on every creation.
void BM_ContextFromParkedSlot(benchmark::State& state) {
    if (!ready(state)) return;
    HANDLE p = machine().printer;
    const auto* info = state.range(0) ? reinterpret_cast<const PRINTER_INFO_2W*>(machine().info2.data()) : nullptr;
    for (auto _ : state) {
        DriverContext* ctx = OptCreateContextEx(p, p, nullptr, kParkedFlags, kContextMode, 0, info);
        if (ctx == nullptr) {
            state.SkipWithError("no context");
            return;
        }
        OptReleaseContext(ctx, 0);
    }
    OptPurgeContextCache(1);
    if (info == nullptr) state.counters["goal_us"] = kGoalParkedSpoolerUs;
}
BENCHMARK(BM_ContextFromParkedSlot)->ArgName("info")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Create and free at once (release how 5): a fresh context each time, its
// model taken from the model list. Argument: as above.
void BM_ContextFresh(benchmark::State& state) {
    if (!ready(state)) return;
    OptPurgeContextCache(1);
    HANDLE p = machine().printer;
    const auto* info = state.range(0) ? reinterpret_cast<const PRINTER_INFO_2W*>(machine().info2.data()) : nullptr;
    for (auto _ : state) {
        DriverContext* ctx = OptCreateContextEx(p, p, nullptr, kContextFlags, kContextMode, 0, info);
        if (ctx == nullptr) {
            state.SkipWithError("no context");
            return;
        }
        OptReleaseContext(ctx, 5);
    }
    state.counters["goal_us"] = kGoalFreshUs;
}
BENCHMARK(BM_ContextFresh)->ArgName("info")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- rules

// One option change as the interface makes it: the staple position set
// (alternating between two positions), the feature's transactions run (the
// output bin, staple flag and collation follow) and its alert asked.
void BM_OptionChangeWithRules(benchmark::State& state) {
    if (!ready(state)) return;
    HeldContext held;
    DriverContext* ctx = held.ctx;
    const uint16_t staple = symbol_of("QPD_qdmStapleType");
    const uint16_t stapleItem = item_of("QPD_qdmStapleType");
    const uint16_t positions[2] = {choice_of("IDS_STAPLE_PORT_1_LEFT"), choice_of("IDS_STAPLE_PORT_2_LEFT")};
    const ModelNode* node = MdlFindFeatureNode(stapleItem, ctx);
    if (ctx == nullptr || staple == 0 || positions[0] == 0 || positions[1] == 0 || MdlFindExclusiveEntry(staple, ctx) == nullptr) {
        state.SkipWithError("the sample has no staple rules");
        return;
    }
    OptSetItemValue(ctx, ITEM_dmOrientation, 1);
    uint32_t i = 0;
    for (auto _ : state) {
        OptSetItemUiValueById(ctx, stapleItem, positions[i++ & 1]);
        benchmark::DoNotOptimize(MdlRunFeatureTransactsById(staple, 0, ctx));
        benchmark::DoNotOptimize(MdlGetFeatureAlert(node, ctx));
    }
    state.counters["goal_ns"] = kGoalOptionChangeNs;
}
BENCHMARK(BM_OptionChangeWithRules);

// The exclude and grey state of every feature and every choice of every
// feature that has rules, as a property page refreshes it: the node list
// walked, each feature's own judges and each choice's judges evaluated.
void BM_RefreshExcludeAndGrey(benchmark::State& state) {
    if (!ready(state)) return;
    HeldContext held;
    DriverContext* ctx = held.ctx;
    if (ctx == nullptr || ctx->image == nullptr) {
        state.SkipWithError("no context");
        return;
    }
    int64_t tests = 0;
    for (auto _ : state) {
        uint32_t flags = 0;
        tests = 0;
        for (const uint8_t* node = MdlReadRef(ctx->image, MDL_HDR_NODE_LIST); node != nullptr; node = MdlReadRef(node, MDL_NODE_NEXT)) {
            const auto* n = reinterpret_cast<const ModelNode*>(node);
            const uint16_t featureId = MdlReadU16(node, MDL_NODE_FEATURE_ID);
            if (MdlGetNodeRules(n) == nullptr || MdlFindFeatureNode(featureId, ctx) != n) continue;
            flags += static_cast<uint32_t>(MdlIsChoiceExcluded(n, 0, ctx) + MdlIsChoiceGreyed(n, 0, ctx));
            tests += 2;
            for (const uint8_t* c = reinterpret_cast<const uint8_t*>(MdlGetFeatureChoiceList(featureId, ctx, nullptr)); c != nullptr;
                 c = MdlReadRef(c, MDL_CHOICE_NEXT)) {
                const uint16_t value = MdlReadU16(c, MDL_CHOICE_VALUE);
                flags += static_cast<uint32_t>(MdlIsChoiceExcluded(n, value, ctx) + MdlIsChoiceGreyed(n, value, ctx));
                tests += 2;
            }
        }
        benchmark::DoNotOptimize(flags);
    }
    state.counters["tests"] = static_cast<double>(tests);
    state.SetItemsProcessed(state.iterations() * tests);
}
BENCHMARK(BM_RefreshExcludeAndGrey)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
