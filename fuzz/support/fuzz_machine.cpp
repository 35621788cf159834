// The sample machine of fuzz_machine.h. The recorded state is every file and
// folder of the root but the named objects' lock files (sync/, which belong
// to the open mutexes) and the change counters (changes.bin, which only
// ever grow): its inode, size, modification and change times, and a file's
// bytes when it is at most kMaxRecordedBytes long (the driver's modules are
// longer; no target writes them, and Reset stops the process if one
// changed, since it could not be put back).
//
// Reset costs one lstat a recorded name. A file is rewritten only when its
// inode, size or either time moved; the change time cannot be set back by
// any call, so a file written and given its old modification time again is
// still seen. A folder is listed only when its own times moved (a name made,
// removed or renamed in it moves them), and a name in it that was not
// recorded is removed with all below it. A time read less than kSettleNs
// after it was set may yet be shared by a later change (file times come
// from a coarse clock): at the next Reset such a file's bytes are compared
// and such a folder is listed whatever their times. When something was put
// back, the change counters are advanced, so that every copy the platform
// keeps in memory (printers, printer data, mapped paths) is checked against
// the files again.
//
// The root lies in the memory file system when the machine has one: the
// driver's durable writes wait for the disk there for nothing.

#include "fuzz_machine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core_process.h"
#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "model/model.h"
#include "plat_internal.h"
#include "plat_test.h"
#include "sample_install.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMaxRecordedBytes = 1u << 20;
constexpr uint64_t kFolder = UINT64_MAX;  // FileState::size of a folder
constexpr int64_t kSettleNs = 50000000;

int64_t ns_of(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

int64_t now_ns() {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return ns_of(t);
}

// Names of the root that are not its recorded state.
bool unrecorded(const std::string& relative) { return relative == "sync" || relative == "changes.bin"; }

// Reads a whole file in one call: a character-wise read of the root's
// files after every input cost more than the inputs themselves.
bool read_bytes(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < 0) return false;
    bytes->resize(static_cast<size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(bytes->data(), static_cast<std::streamsize>(size)));
}

fs::path machine_folder(const std::string& name) {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0) base = "/dev/shm";
    return base / ("quma_fuzz_" + name + "_" + std::to_string(getpid()));
}

}  // namespace

FuzzMachine::FuzzMachine(const char* name, bool (*prepare)(FuzzMachine* machine), CoreFlavour flavour) {
    root_ = machine_folder(name).string();
    const char* check = std::getenv("QUMA_FUZZ_CHECK_RESET");
    check_ = check != nullptr && *check != '\0' && std::strcmp(check, "0") != 0;
    std::error_code ec;
    fs::remove_all(root_, ec);
    fs::create_directories(root_, ec);
    std::string error;
    ok_ = PlatSetRoot(root_.c_str()) && SampleInstallDriver(nullptr, &error) && SampleAddPrinter(u"P1", nullptr, &error);
    if (ok_) {
        CoreProcessAttach(flavour, nullptr);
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
    // The last input is checked too.
    if (ok_ && check_) Reset();
    OptPurgeContextCache(1);
    for (HMODULE module : pinned_) FreeLibrary(module);
    if (printer_ != nullptr) ClosePrinter(printer_);
    CoreProcessDetach();
    std::error_code ec;
    fs::remove_all(root_, ec);
}

std::string FuzzMachine::HostPath(const std::string& relative) const {
    return relative.empty() ? root_ : root_ + "/" + relative;
}

void FuzzMachine::Stamp(const struct stat& st, FileState* state) {
    state->inode = static_cast<uint64_t>(st.st_ino);
    state->changed = ns_of(st.st_ctim);
    if (state->size == kFolder) state->modified = ns_of(st.st_mtim);
    const int64_t now = now_ns();
    state->unsettled = now - state->modified < kSettleNs || now - state->changed < kSettleNs;
}

std::map<std::string, FuzzMachine::FileState> FuzzMachine::Scan(bool withBytes) const {
    std::map<std::string, FileState> files;
    std::vector<std::string> folders{""};
    while (!folders.empty()) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        const std::string hostFolder = HostPath(folder);
        struct stat st;
        if (lstat(hostFolder.c_str(), &st) != 0) continue;
        FileState state{0, kFolder, 0, 0, false, {}};
        Stamp(st, &state);
        files.emplace(folder, std::move(state));
        DIR* dir = opendir(hostFolder.c_str());
        if (dir == nullptr) continue;
        while (const struct dirent* entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            std::string relative = folder.empty() ? entry->d_name : folder + "/" + entry->d_name;
            if (unrecorded(relative)) continue;
            if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                folders.push_back(std::move(relative));
                continue;
            }
            FileState file{0, static_cast<uint64_t>(st.st_size), ns_of(st.st_mtim), 0, false, {}};
            Stamp(st, &file);
            if (withBytes && file.size <= kMaxRecordedBytes) read_bytes(HostPath(relative), &file.bytes);
            files.emplace(std::move(relative), std::move(file));
        }
        closedir(dir);
    }
    return files;
}

bool FuzzMachine::RemoveUnrecorded(const std::string& folder) const {
    bool removed = false;
    std::vector<std::string> extra;
    if (DIR* dir = opendir(HostPath(folder).c_str())) {
        while (const struct dirent* entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            std::string relative = folder.empty() ? entry->d_name : folder + "/" + entry->d_name;
            if (!unrecorded(relative) && recorded_.count(relative) == 0) extra.push_back(std::move(relative));
        }
        closedir(dir);
    }
    for (const std::string& relative : extra) {
        std::error_code ec;
        fs::remove_all(HostPath(relative), ec);
        removed = true;
    }
    return removed;
}

void FuzzMachine::Reset(bool keepModels) {
    OptPurgeContextCache(1);
    if (!keepModels) MdlFreeModelList();
    StgResetPlatformAnswers();
    PlatClearFaults();

    bool changed = false;
    // Map order puts a folder before everything in it.
    for (auto& [relative, state] : recorded_) {
        const std::string path = HostPath(relative);
        struct stat st;
        bool present = lstat(path.c_str(), &st) == 0;
        std::error_code ec;
        if (state.size == kFolder) {
            if (present && !S_ISDIR(st.st_mode)) {
                fs::remove_all(path, ec);
                present = false;
            }
            if (!present) {
                fs::create_directories(path, ec);
                changed = true;
            } else if (state.unsettled || ns_of(st.st_mtim) != state.modified || ns_of(st.st_ctim) != state.changed) {
                if (RemoveUnrecorded(relative)) changed = true;
                if (lstat(path.c_str(), &st) == 0) Stamp(st, &state);
            }
            continue;
        }
        const bool same = present && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_ino) == state.inode &&
                          static_cast<uint64_t>(st.st_size) == state.size && ns_of(st.st_mtim) == state.modified &&
                          ns_of(st.st_ctim) == state.changed;
        if (same && !state.unsettled) continue;
        if (same) {
            // Times that cannot tell: the bytes can (a module's size must do).
            std::string bytes;
            if (state.size > kMaxRecordedBytes || (read_bytes(path, &bytes) && bytes == state.bytes)) {
                Stamp(st, &state);
                continue;
            }
        }
        if (state.size > kMaxRecordedBytes) {
            std::fprintf(stderr, "fuzz machine: %s changed and cannot be put back\n", relative.c_str());
            std::abort();
        }
        changed = true;
        if (present && !S_ISREG(st.st_mode)) fs::remove_all(path, ec);
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(state.bytes.data(), static_cast<std::streamsize>(state.bytes.size()));
        }
        const struct timespec times[2] = {{0, UTIME_OMIT},
                                          {static_cast<time_t>(state.modified / 1000000000),
                                           static_cast<long>(state.modified % 1000000000)}};
        utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
        if (lstat(path.c_str(), &st) == 0) Stamp(st, &state);
    }
    if (changed) {
        // What was put back moved the times of the folders it lies in.
        for (auto& [relative, state] : recorded_) {
            struct stat st;
            if (state.size == kFolder && lstat(HostPath(relative).c_str(), &st) == 0) Stamp(st, &state);
        }
        PlatNoteChange(PLAT_CHANGE_SPOOLER);
        PlatNoteChange(PLAT_CHANGE_NAMES);
    }
    if (check_) CheckRestored();
}

void FuzzMachine::CheckRestored() const {
    const std::map<std::string, FileState> now = Scan(true);
    std::string fault;
    for (const auto& [relative, state] : now)
        if (recorded_.count(relative) == 0) fault = relative + " was left behind";
    for (const auto& [relative, state] : recorded_) {
        const auto found = now.find(relative);
        if (found == now.end()) {
            fault = relative + " is missing";
        } else if ((found->second.size == kFolder) != (state.size == kFolder)) {
            fault = relative + " changed between file and folder";
        } else if (state.size == kFolder) {
            continue;
        } else if (found->second.size != state.size || found->second.modified != state.modified ||
                   (state.size <= kMaxRecordedBytes && found->second.bytes != state.bytes)) {
            fault = relative + " differs from its recorded bytes";
        }
    }
    if (fault.empty()) return;
    std::fprintf(stderr, "fuzz machine: an input's change was not undone: %s\n", fault.c_str());
    std::abort();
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
    std::string bytes;
    return read_bytes(std::string(QUMA_BUILD_DIR) + "/" + built, &bytes) && WriteHostFile(relative, bytes);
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
