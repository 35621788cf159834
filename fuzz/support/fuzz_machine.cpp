// The sample machine of fuzz_machine.h. The recorded state is every file of
// the root outside sync/ (the named objects' lock files, which belong to
// the open mutexes): its inode, size and modification time, and its bytes
// when it is at most kMaxRecordedBytes long (the driver's modules are
// longer; no target writes them, and Reset stops the process if one
// changed, since it could not be put back).

#include "fuzz_machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "core_process.h"
#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "model/model.h"
#include "plat_test.h"
#include "sample_install.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMaxRecordedBytes = 1u << 20;

int64_t modified_ns(const struct stat& st) {
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool in_sync_folder(const std::string& relative) { return relative.rfind("sync/", 0) == 0 || relative == "sync"; }

}  // namespace

FuzzMachine::FuzzMachine(const char* name, bool (*prepare)(FuzzMachine* machine)) {
    root_ = (fs::temp_directory_path() / ("quma_fuzz_" + std::string(name) + "_" + std::to_string(getpid()))).string();
    std::error_code ec;
    fs::remove_all(root_, ec);
    fs::create_directories(root_, ec);
    std::string error;
    ok_ = PlatSetRoot(root_.c_str()) && SampleInstallDriver(nullptr, &error) && SampleAddPrinter(u"P1", nullptr, &error);
    if (ok_) {
        CoreProcessAttach(CoreFlavour::Interface, nullptr);
        PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ok_ = OpenPrinterW(const_cast<LPWSTR>(u"P1"), &printer_, &all) != 0;
        if (!ok_) error = "cannot open P1";
    }
    if (ok_ && prepare != nullptr && !prepare(this)) {
        ok_ = false;
        error = "the target's preparation failed";
    }
    if (ok_) recorded_ = Scan(true);
    if (!ok_) std::fprintf(stderr, "fuzz machine %s: set-up failed: %s\n", name, error.c_str());
}

FuzzMachine::~FuzzMachine() {
    OptPurgeContextCache(1);
    for (HMODULE module : pinned_) FreeLibrary(module);
    if (printer_ != nullptr) ClosePrinter(printer_);
    CoreProcessDetach();
    std::error_code ec;
    fs::remove_all(root_, ec);
}

std::map<std::string, FuzzMachine::FileState> FuzzMachine::Scan(bool withBytes) const {
    std::map<std::string, FileState> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string relative = fs::relative(it->path(), root_, ec).generic_string();
        if (in_sync_folder(relative)) {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        struct stat st;
        if (lstat(it->path().c_str(), &st) != 0) continue;
        FileState state{static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size), modified_ns(st), {}};
        if (S_ISDIR(st.st_mode)) {
            state.size = UINT64_MAX;  // a folder
        } else if (withBytes && state.size <= kMaxRecordedBytes) {
            std::ifstream in(it->path(), std::ios::binary);
            state.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        files.emplace(relative, std::move(state));
    }
    return files;
}

void FuzzMachine::Reset(bool keepModels) {
    OptPurgeContextCache(1);
    if (!keepModels) MdlFreeModelList();
    StgResetPlatformAnswers();
    PlatClearFaults();

    const std::map<std::string, FileState> now = Scan(false);
    // Deepest first, so that a folder is empty when its turn comes.
    for (auto it = now.rbegin(); it != now.rend(); ++it) {
        if (recorded_.count(it->first) != 0) continue;
        std::error_code ec;
        fs::remove_all(fs::path(root_) / it->first, ec);
    }
    for (auto& [relative, state] : recorded_) {
        const auto found = now.find(relative);
        const fs::path path = fs::path(root_) / relative;
        if (state.size == UINT64_MAX) {
            if (found == now.end()) {
                std::error_code ec;
                fs::create_directories(path, ec);
            }
            continue;
        }
        if (found != now.end() && found->second.inode == state.inode && found->second.size == state.size &&
            found->second.modified == state.modified)
            continue;
        if (state.size > kMaxRecordedBytes) {
            std::fprintf(stderr, "fuzz machine: %s changed and cannot be put back\n", relative.c_str());
            std::abort();
        }
        std::error_code ec;
        if (found != now.end() && found->second.size == UINT64_MAX) fs::remove_all(path, ec);
        fs::create_directories(path.parent_path(), ec);
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(state.bytes.data(), static_cast<std::streamsize>(state.bytes.size()));
        }
        const struct timespec times[2] = {{0, UTIME_OMIT},
                                          {static_cast<time_t>(state.modified / 1000000000),
                                           static_cast<long>(state.modified % 1000000000)}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
        struct stat st;
        if (stat(path.c_str(), &st) == 0) state.inode = static_cast<uint64_t>(st.st_ino);
    }
}

bool FuzzMachine::WriteHostFile(const std::string& relative, const void* data, size_t size) const {
    const fs::path path = fs::path(root_) / relative;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

bool FuzzMachine::InstallBuiltModule(const char* built, const std::string& relative) const {
    std::ifstream in(std::string(QUMA_BUILD_DIR) + "/" + built, std::ios::binary);
    if (!in) return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return WriteHostFile(relative, bytes);
}

bool FuzzMachine::PinModule(const WCHAR* windowsPath) {
    HMODULE module = LoadLibraryW(windowsPath);
    if (module == nullptr) return false;
    pinned_.push_back(module);
    return true;
}

DriverContext* FuzzMachine::CreateContext(uint32_t mode) const {
    return OptCreateContextEx(printer_, printer_, nullptr, 0, mode, 0, nullptr);
}

namespace {

// Longest choice list walked; a longer one is cut (the walk is the
// target's own and must not hang on a list the relocator let through).
constexpr int kMaxChoicesWalked = 4096;

void query_feature(DriverContext* ctx, uint32_t id) {
    MdlGetFeatureTypeWord(id, ctx);
    MdlGetFeatureDefault(id, ctx);
    MdlCountFeatureChoices(id, ctx);
    MdlGetFeatureRules(id, ctx);
    const ModelNode* node = MdlSelectFeatureVariant(id, ctx, MDL_VARIANT_EXCLUDE | MDL_VARIANT_GREY);
    if (node == nullptr) node = MdlFindFeatureNode(id, ctx);
    if (node == nullptr) return;
    MdlGetFeatureAlert(node, ctx);
    uint32_t defaultIndex = 0;
    const uint8_t* choice = reinterpret_cast<const uint8_t*>(MdlGetFeatureChoiceList(id, ctx, &defaultIndex));
    for (int n = 0; choice != nullptr && n < kMaxChoicesWalked; ++n, choice = MdlReadRef(choice, MDL_CHOICE_NEXT)) {
        const uint16_t value = MdlReadU16(choice, MDL_CHOICE_VALUE);
        MdlIsChoiceExcluded(node, value, ctx);
        MdlIsChoiceGreyed(node, value, ctx);
        MdlIsChoiceUnavailable(static_cast<uint16_t>(id), value, ctx);
        if (id == MDL_PAPER_FEATURE_ID) {
            RECT area{};
            PaperExtent extent{};
            MdlGetPrintableArea(ctx, &area, &extent, value);
        }
    }
    MdlRunFeatureTransacts(node, ctx);
}

}  // namespace

void FuzzQueryModel(DriverContext* ctx) {
    if (ctx == nullptr || ctx->image == nullptr) return;
    for (uint32_t id = 1; id <= 1543; ++id) query_feature(ctx, id);
    for (uint32_t id = 10001; id <= 10434; ++id) query_feature(ctx, id);
    for (uint32_t index = 0; ctx->items != nullptr && index < ctx->items->count; ++index)
        MdlGetItemFeatureNode(ctx, index);
    PaperExtent extent{};
    MdlGetPaperExtent(ctx, &extent);
    MdlGetOutputPaperExtent(ctx, &extent);
    MdlFindPaperBySize(ctx, 2100, 2970, 1);
    uint32_t count = 0;
    MdlFreeMemory(MdlGetDeviceFontList(ctx, &count));
    MdlFreeMemory(MdlGetOptionFontList(ctx, &count));
    MdlFreeMemory(MdlGetFontSubstTable(ctx, &count));
    MdlGetUiResDllName(ctx);
}
