// The machine root, the machine-wide change counters, Windows path mapping
// with its cache, the kernel handle table, the machine profile, injected
// faults and the last error.
//
// Reads and writes <root>/profile.ini (the machine profile), maps
// <root>/changes.bin (the change counters) and walks host directories under
// the root. One process-wide lock guards the root, the profile cache, the
// fault table and the handle table; the path cache has a lock of its own.
//
// Path cache: a mapped path is kept with the deepest host folder its walk
// looked into, as that folder was (device, inode, modification time) before
// the walk looked into it, and the names change counter before the walk. It
// is used again, after one lstat of that folder, while the folder is the same
// with the same time and no process of the machine has made, removed or
// renamed a name through the stand-in since; otherwise the path is walked
// again. A name made or removed below the folder changes its time; a folder
// on the way renamed or replaced makes the folder's path name another inode
// or none. Folder times advance in coarse steps (the kernel's clock tick), so
// a walk made within one step of the folder's last change is never kept: a
// second change in that step would leave the time as it was. Walks through a
// symbolic link of the machine are not kept. A kept walk that listed a
// folder without finding the name answers, while it holds, that nothing is
// there (PlatMapPathNoting), so a reader needs no lstat to learn it. What
// the cache cannot see is a host program making, beside a folder on the way,
// another spelling of its name (two names differing in case, which a Windows
// machine cannot hold).

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <map>
#include <unordered_map>
#include <vector>

#include "errhandlingapi.h"
#include "handleapi.h"
#include "plat_internal.h"

namespace {

std::recursive_mutex g_lock;
std::string g_root;
bool g_rootFromEnv = false;
std::map<std::string, std::string> g_profile;  // cached profile.ini
bool g_profileLoaded = false;
uint64_t g_profileGeneration = 0;  // moves whenever g_profile may have changed
std::vector<PlatResetHook> g_resetHooks;

// Numbers of the profile already parsed (the code pages are asked on every
// text conversion), by key, valid for one generation.
struct ProfileNumber {
    char key[32] = {};
    uint64_t generation = 0;
    DWORD value = 0;
};
ProfileNumber g_profileNumbers[8];
size_t g_nextProfileNumber = 0;

struct FaultSlot {
    DWORD countdown = 0;  // 0 = off
    DWORD error = 0;
    bool repeat = false;
    bool firing = false;  // repeat mode after the countdown reached the call
};
FaultSlot g_faults[PLAT_FAULT_COUNT];

thread_local DWORD t_lastError = 0;

// Built-in machine profile: key, default value.
struct ProfileDefault {
    const char* key;
    const char* value;
};
const ProfileDefault kProfileDefaults[] = {
    {"OSMajor", "10"},          {"OSMinor", "0"},          {"OSBuild", "19045"},
    {"OSPlatformId", "2"},      // VER_PLATFORM_WIN32_NT; 1 simulates the Windows 9x family
    {"ProductType", "1"},       {"SuiteMask", "256"},      {"CSDVersion", ""},
    {"ComputerName", "QUMAPC"}, {"UserName", "User"},      {"Administrator", "1"},
    {"TerminalServer", "0"},    {"CodePage", "1252"},      {"OEMCodePage", "437"},
    {"LCID", "1033"},           {"Country", "1"},          {"SystemDrive", "C:"},
};

const char* profile_default(const char* key) {
    for (const ProfileDefault& d : kProfileDefaults)
        if (std::strcmp(d.key, key) == 0) return d.value;
    return "";
}

void ensure_root_from_env();

// The change counters of the current root: one page of <root>/changes.bin
// mapped shared, so every process of the machine (and a forked child) counts
// in the same words. Mapped on first use; the reset of the root unmaps it.
constexpr size_t kChangeFileSize = 4096;
std::atomic<uint64_t*> g_changes{nullptr};
bool g_changesTried = false;  // under g_lock: a failed mapping is not retried for this root

void unmap_changes() {
    uint64_t* page = g_changes.exchange(nullptr);
    if (page != nullptr) munmap(page, kChangeFileSize);
    g_changesTried = false;
}

uint64_t* map_changes() {
    uint64_t* page = g_changes.load(std::memory_order_acquire);
    if (page != nullptr) return page;
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    page = g_changes.load(std::memory_order_acquire);
    ensure_root_from_env();
    if (page != nullptr || g_changesTried || g_root.empty()) return page;
    g_changesTried = true;
    int fd = open((g_root + "/changes.bin").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat st;
    // Only ever grown, so two processes making the file at once agree.
    bool sized = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                 (st.st_size >= static_cast<off_t>(kChangeFileSize) || ftruncate(fd, kChangeFileSize) == 0);
    void* mapped = sized ? mmap(nullptr, kChangeFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    close(fd);
    if (mapped == MAP_FAILED) return nullptr;
    page = static_cast<uint64_t*>(mapped);
    g_changes.store(page, std::memory_order_release);
    return page;
}

void ensure_root_from_env() {
    if (!g_root.empty() || g_rootFromEnv) return;
    g_rootFromEnv = true;
    const char* env = std::getenv("QUMA_MACHINE_ROOT");
    if (env != nullptr && *env != '\0') {
        char* real = realpath(env, nullptr);
        if (real != nullptr) {
            g_root = real;
            std::free(real);
        }
    }
}

void load_profile() {
    if (g_profileLoaded) return;
    g_profileLoaded = true;
    ++g_profileGeneration;
    g_profile.clear();
    std::string text;
    if (g_root.empty() || PlatReadHostFile(g_root + "/profile.ini", &text) != ERROR_SUCCESS) return;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t eq = line.find('=');
        if (line.empty() || line[0] == '[' || line[0] == ';' || eq == std::string::npos) continue;
        g_profile[line.substr(0, eq)] = line.substr(eq + 1);
    }
}

DWORD save_profile() {
    std::string text = "[machine]\n";
    for (const auto& kv : g_profile) text += kv.first + "=" + kv.second + "\n";
    return PlatReplaceFile(g_root + "/profile.ini", text);
}

bool is_sep(WCHAR c) { return c == u'\\' || c == u'/'; }

// ---------------------------------------------------------------- path cache

int64_t ns_of(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// A host folder (or file) as a walk saw it.
struct FolderStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    int64_t mtimeNs = 0;
    bool operator==(const FolderStamp&) const = default;
};

FolderStamp folder_stamp(const struct stat& st) { return FolderStamp{st.st_dev, st.st_ino, ns_of(st.st_mtim)}; }

// What a walk of map_path leaves for the cache.
struct WalkNote {
    bool keepable = true;     // no machine link on the way, the drive folder there
    bool lookedInto = false;  // a lookup was made (checkDir and checkStamp set)
    std::string checkDir;     // the deepest host path a lookup looked into
    FolderStamp checkStamp;   // that path as it was before the lookup
    bool missing = false;     // a component was not among the names of checkDir's listing
    bool exact = true;        // every component was there under the caller's spelling
};

struct PathEntry {
    std::string host;
    std::string checkDir;
    FolderStamp checkStamp;
    bool missing = false;  // the walk found no such name (WalkNote::missing)
    bool exact = false;    // the walk found every component spelled as given (WalkNote::exact)
    bool counted = false;  // names counter known at the walk
    uint64_t names = 0;
};

std::mutex g_pathLock;  // a leaf lock: nothing is called while it is held
std::unordered_map<std::u16string, PathEntry> g_paths;  // key: flags, then the Windows path as given
constexpr size_t kMaxPaths = 4096;                       // past this the cache starts over

// The step in which a folder's time advances: the kernel's coarse clock
// (at least 10 ms, to be safe); a time on a whole second suggests a file
// system that keeps seconds, and then two seconds.
int64_t time_step_ns(int64_t mtimeNs) {
    static const int64_t kFine = [] {
        struct timespec res {};
        int64_t ns = clock_getres(CLOCK_REALTIME_COARSE, &res) == 0 ? ns_of(res) : 0;
        return ns > 10000000 ? ns : int64_t{10000000};
    }();
    return mtimeNs % 1000000000 == 0 ? int64_t{2000000000} : kFine;
}

int64_t clock_now_ns() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return ns_of(now);
}

std::u16string path_key(const WCHAR* winPath, unsigned flags) {
    std::u16string key(1, static_cast<char16_t>(u'0' + flags));
    key += winPath;
    return key;
}

void clear_paths() {
    std::lock_guard<std::mutex> guard(g_pathLock);
    g_paths.clear();
}

bool is_bad_name_char(WCHAR c, bool wildcardsOk) {
    if (c < 32) return true;
    switch (c) {
        case u'<': case u'>': case u':': case u'"': case u'|':
            return true;
        case u'*': case u'?':
            return !wildcardsOk;
        default:
            return false;
    }
}

// Finds `name` in host directory `dir` without case, or as the short name
// of an entry; answers the host spelling or "" when there is no such entry. When the exact spelling exists
// its lstat result is left in *st and *statted is set. *listed is set when
// "" is the answer of a whole listing of the folder.
std::string find_no_case(const std::string& dir, const std::u16string& name, struct stat* st, bool* statted,
                         bool* listed) {
    *listed = false;
    std::string exactName = PlatUtf16ToUtf8(name.c_str(), name.size());
    *statted = lstat((dir + "/" + exactName).c_str(), st) == 0;
    if (*statted) return exactName;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return std::string();
    std::string found;
    while (struct dirent* e = readdir(d)) {
        std::u16string candidate = PlatUtf8ToUtf16(e->d_name);
        if (candidate.size() == name.size() &&
            PlatCompareNoCase(candidate.c_str(), name.c_str(), name.size()) == 0) {
            found = e->d_name;
            break;
        }
    }
    closedir(d);
    if (found.empty() && name.find(u'~') != std::u16string::npos) {
        // A short (8.3) name stands for the entry it is the alias of.
        for (const auto& [longName, alias] : PlatFolderShortNames(dir)) {
            if (alias.size() == name.size() && PlatCompareNoCase(alias.c_str(), name.c_str(), name.size()) == 0) {
                found = PlatUtf16ToUtf8(longName.c_str(), longName.size());
                break;
            }
        }
    }
    *listed = found.empty();
    return found;
}

}  // namespace

// ---------------------------------------------------------------- text helpers

std::string PlatUtf16ToUtf8(const WCHAR* s, size_t cch) {
    std::string out;
    if (s == nullptr) return out;
    out.reserve(cch);
    for (size_t i = 0; i < cch; ++i) {
        uint32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < cch && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::string PlatUtf16ToUtf8(const WCHAR* s) {
    size_t n = 0;
    if (s != nullptr)
        while (s[n] != 0) ++n;
    return PlatUtf16ToUtf8(s, n);
}

std::u16string PlatUtf8ToUtf16(const std::string& s) {
    std::u16string out;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
        }
        if (len > 1) {
            if (i + len > s.size()) {
                len = 1;
            } else {
                cp = c & (0xFF >> (len + 1));
                for (size_t k = 1; k < len; ++k) {
                    unsigned char cc = static_cast<unsigned char>(s[i + k]);
                    if ((cc & 0xC0) != 0x80) {
                        cp = 0xFFFD;
                        len = k;
                        break;
                    }
                    cp = (cp << 6) | (cc & 0x3F);
                }
            }
        }
        i += len;
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp > 0x10FFFF ? 0xFFFD : cp);
        }
    }
    return out;
}

WCHAR PlatUpcase(WCHAR c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - 32) : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<WCHAR>(c - 32);
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {  // Latin Extended-A pairs
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : static_cast<WCHAR>(c - 1);
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        return (c & 1) ? static_cast<WCHAR>(c - 1) : c;
    }
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return static_cast<WCHAR>(c - 32);  // Greek
    if (c >= 0x430 && c <= 0x44F) return static_cast<WCHAR>(c - 32);                // Cyrillic
    if (c >= 0x450 && c <= 0x45F) return static_cast<WCHAR>(c - 80);
    if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<WCHAR>(c - 32);              // full-width Latin
    return c;
}

int PlatCompareNoCase(const WCHAR* a, const WCHAR* b, size_t cch) {
    for (size_t i = 0; i < cch; ++i) {
        WCHAR ca = PlatUpcase(a[i]);
        WCHAR cb = PlatUpcase(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
    return 0;
}

// ---------------------------------------------------------------- root and profile

extern "C" BOOL PlatSetRoot(const char* hostDir) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    if (hostDir == nullptr || *hostDir == '\0') return FALSE;
    if (!PlatMakeHostDirs(hostDir)) return FALSE;
    char* real = realpath(hostDir, nullptr);
    if (real == nullptr) return FALSE;
    g_root = real;
    std::free(real);
    g_rootFromEnv = true;
    unmap_changes();
    clear_paths();
    static const char* const kSkeleton[] = {
        "C/Windows/System32/spool/drivers/x64/3",
        "C/Windows/System32/spool/drivers/color",
        "C/Windows/Temp",
        "C/ProgramData",
        "C/Program Files",
        "C/Users/Public",
        "registry",
        "spool/printers",
        "spool/drivers",
        "spool/forms",
        "spool/jobs",
    };
    for (const char* sub : kSkeleton)
        if (!PlatMakeHostDirs(g_root + "/" + sub)) return FALSE;
    g_profileLoaded = false;
    load_profile();
    std::string user = PlatProfile("UserName");
    PlatMakeHostDirs(g_root + "/C/Users/" + user + "/AppData/Roaming");
    PlatMakeHostDirs(g_root + "/C/Users/" + user + "/AppData/Local");
    PlatClearFaults();
    for (PlatResetHook hook : g_resetHooks) hook();
    return TRUE;
}

extern "C" const char* PlatGetRoot(void) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    ensure_root_from_env();
    return g_root.c_str();
}

std::string PlatRootPath() {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    ensure_root_from_env();
    return g_root;
}

void PlatRegisterResetHook(PlatResetHook hook) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    g_resetHooks.push_back(hook);
}

extern "C" BOOL PlatSetProfileValue(const char* key, const char* value) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    ensure_root_from_env();
    if (g_root.empty() || key == nullptr || value == nullptr) return FALSE;
    load_profile();
    g_profile[key] = value;
    ++g_profileGeneration;
    if (std::strcmp(key, "UserName") == 0) {
        PlatMakeHostDirs(g_root + "/C/Users/" + value + "/AppData/Roaming");
        PlatMakeHostDirs(g_root + "/C/Users/" + value + "/AppData/Local");
    }
    return save_profile() == ERROR_SUCCESS;
}

std::string PlatProfile(const char* key) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    ensure_root_from_env();
    load_profile();
    auto it = g_profile.find(key);
    return it != g_profile.end() ? it->second : std::string(profile_default(key));
}

DWORD PlatProfileDword(const char* key) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    ensure_root_from_env();
    load_profile();
    for (const ProfileNumber& n : g_profileNumbers)
        if (n.generation == g_profileGeneration && std::strcmp(n.key, key) == 0) return n.value;
    const DWORD value = static_cast<DWORD>(std::strtoul(PlatProfile(key).c_str(), nullptr, 0));
    if (std::strlen(key) < sizeof g_profileNumbers[0].key) {
        ProfileNumber& slot = g_profileNumbers[g_nextProfileNumber];
        std::strcpy(slot.key, key);
        slot.generation = g_profileGeneration;
        slot.value = value;
        g_nextProfileNumber = (g_nextProfileNumber + 1) % std::size(g_profileNumbers);
    }
    return value;
}

extern "C" DWORD PlatGetProfileValue(const char* key, char* buf, DWORD cbBuf) {
    std::string v = PlatProfile(key);
    if (buf != nullptr && cbBuf > 0) {
        size_t n = v.size() < cbBuf - 1 ? v.size() : cbBuf - 1;
        std::memcpy(buf, v.data(), n);
        buf[n] = '\0';
    }
    return static_cast<DWORD>(v.size());
}

// ---------------------------------------------------------------- change counters

bool PlatChangeCount(PlatChangeKind kind, uint64_t* value) {
    uint64_t* page = map_changes();
    if (page == nullptr || kind < 0 || kind >= PLAT_CHANGE_COUNT) return false;
    *value = __atomic_load_n(&page[kind], __ATOMIC_ACQUIRE);
    return true;
}

void PlatNoteChange(PlatChangeKind kind) {
    uint64_t* page = map_changes();
    if (page != nullptr && kind >= 0 && kind < PLAT_CHANGE_COUNT) __atomic_fetch_add(&page[kind], 1, __ATOMIC_ACQ_REL);
}

// ---------------------------------------------------------------- faults

extern "C" void PlatInjectFault(PLAT_FAULT kind, DWORD nth, DWORD error, BOOL repeat) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    if (kind < 0 || kind >= PLAT_FAULT_COUNT) return;
    g_faults[kind] = FaultSlot{nth, error, repeat != FALSE, false};
}

extern "C" void PlatClearFaults(void) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    for (FaultSlot& f : g_faults) f = FaultSlot{};
}

bool PlatFaultHit(PLAT_FAULT kind, DWORD* error) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    FaultSlot& f = g_faults[kind];
    if (f.firing) {
        *error = f.error;
        return true;
    }
    if (f.countdown == 0) return false;
    if (--f.countdown != 0) return false;
    *error = f.error;
    f.firing = f.repeat;
    return true;
}

// ---------------------------------------------------------------- host files

DWORD PlatErrorFromErrno(int err) {
    switch (err) {
        case 0: return ERROR_SUCCESS;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES: case EPERM: case EROFS: case ELOOP: case EISDIR: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_ALREADY_EXISTS;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        case ENOSPC: return ERROR_DISK_FULL;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case EMFILE: case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case EBADF: return ERROR_INVALID_HANDLE;
        case EBUSY: return ERROR_SHARING_VIOLATION;
        default: return ERROR_GEN_FAILURE;
    }
}

bool PlatMakeHostDirs(const std::string& hostPath) {
    std::string partial;
    size_t pos = 0;
    while (pos <= hostPath.size()) {
        size_t next = hostPath.find('/', pos);
        if (next == std::string::npos) next = hostPath.size();
        partial = hostPath.substr(0, next);
        if (!partial.empty()) {
            if (mkdir(partial.c_str(), 0777) == 0) PlatNoteChange(PLAT_CHANGE_NAMES);
            else if (errno != EEXIST) return false;
        }
        pos = next + 1;
    }
    struct stat st;
    return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

DWORD PlatReadHostFile(const std::string& hostPath, std::string* bytes) {
    bytes->clear();
    int fd = open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return PlatErrorFromErrno(errno);
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            DWORD e = PlatErrorFromErrno(errno);
            close(fd);
            return e;
        }
        if (n == 0) break;
        bytes->append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return ERROR_SUCCESS;
}

DWORD PlatReplaceFile(const std::string& hostPath, const std::string& bytes, bool durable) {
    size_t slash = hostPath.rfind('/');
    std::string dir = slash == std::string::npos ? "." : hostPath.substr(0, slash);
    std::string tmp = dir + "/.~qtmp" + std::to_string(getpid()) + "_XXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return PlatErrorFromErrno(errno);
    DWORD result = ERROR_SUCCESS;
    DWORD fault = 0;
    size_t done = 0;
    while (done < bytes.size()) {
        size_t chunk = bytes.size() - done;
        if (PlatFaultHit(PLAT_FAULT_WRITE_FILE, &fault)) {
            result = fault;
            break;
        }
        ssize_t n = write(fd, bytes.data() + done, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            result = PlatErrorFromErrno(errno);
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (bytes.empty() && PlatFaultHit(PLAT_FAULT_WRITE_FILE, &fault)) result = fault;
    if (result == ERROR_SUCCESS && durable && fsync(fd) != 0) result = PlatErrorFromErrno(errno);
    struct stat old;
    if (result == ERROR_SUCCESS && stat(hostPath.c_str(), &old) == 0) fchmod(fd, old.st_mode & 07777);
    else if (result == ERROR_SUCCESS) fchmod(fd, 0666 & ~0022);
    close(fd);
    if (result == ERROR_SUCCESS && rename(name.data(), hostPath.c_str()) != 0) result = PlatErrorFromErrno(errno);
    if (result != ERROR_SUCCESS) unlink(name.data());
    PlatNoteChange(PLAT_CHANGE_NAMES);
    return result;
}

// ---------------------------------------------------------------- path mapping

bool PlatReadWindowsLink(const std::string& hostPath, std::u16string* target, bool* isDir) {
    char text[4 * MAX_PATH + 32];
    ssize_t n = readlink(hostPath.c_str(), text, sizeof text - 1);
    if (n <= 0) return false;
    text[n] = 0;
    const size_t prefix = sizeof PLAT_LINK_PREFIX - 1;
    if (static_cast<size_t>(n) < prefix + 2 || std::strncmp(text, PLAT_LINK_PREFIX, prefix) != 0 ||
        (text[prefix] != 'F' && text[prefix] != 'D') || text[prefix + 1] != '|')
        return false;
    if (target != nullptr) *target = PlatUtf8ToUtf16(std::string(text + prefix + 2));
    if (isDir != nullptr) *isDir = text[prefix] == 'D';
    return true;
}

namespace {

// The Windows path that a link's target names: a drive path or a UNC name
// as it stands, a rooted path on the link's drive, anything else from the
// link's folder (parent, "X:" and its components).
std::u16string link_target_path(const std::u16string& target, WCHAR drive, const std::vector<std::u16string>& parent) {
    if ((target.size() >= 2 && target[1] == u':') || (target.size() >= 2 && is_sep(target[0]) && is_sep(target[1])))
        return target;
    std::u16string out(1, drive);
    out += u":";
    if (!target.empty() && is_sep(target[0])) return out + target;
    for (const std::u16string& p : parent) out += u"\\" + p;
    return out + u"\\" + target;
}

DWORD map_path(const WCHAR* winPath, std::string* hostPath, unsigned flags, int depth, WalkNote* note) {
    hostPath->clear();
    if (winPath == nullptr || winPath[0] == 0) return ERROR_PATH_NOT_FOUND;
    std::string root = PlatRootPath();
    if (root.empty()) return ERROR_PATH_NOT_FOUND;

    std::u16string path(winPath);
    if (path.size() >= 4 && path.compare(0, 4, u"\\\\?\\") == 0) {
        path.erase(0, 4);
    } else if (path.size() >= MAX_PATH) {
        return ERROR_FILENAME_EXCED_RANGE;
    }
    if (path.size() >= 32767) return ERROR_FILENAME_EXCED_RANGE;

    WCHAR drive = u'C';
    size_t pos = 0;
    std::vector<std::u16string> parts;
    if (path.size() >= 2 && path[1] == u':') {
        WCHAR d = PlatUpcase(path[0]);
        if (d < u'A' || d > u'Z') return ERROR_INVALID_NAME;
        drive = d;
        pos = 2;  // "C:name" is taken from the drive's root
    } else if (path.size() >= 2 && is_sep(path[0]) && is_sep(path[1])) {
        return ERROR_INVALID_NAME;  // UNC names are not served by this machine
    } else if (!path.empty() && !is_sep(path[0])) {
        parts = {u"Windows", u"System32"};
    }

    // Split the rest into components.
    bool trailingSep = false;
    while (pos < path.size()) {
        while (pos < path.size() && is_sep(path[pos])) ++pos;
        size_t end = pos;
        while (end < path.size() && !is_sep(path[end])) ++end;
        if (end == pos) break;
        std::u16string comp = path.substr(pos, end - pos);
        bool last = end >= path.size() || path.find_first_not_of(u"\\/", end) == std::u16string::npos;
        if (last && end < path.size()) trailingSep = true;
        pos = end;
        if (comp == u".") continue;
        if (comp == u"..") {
            if (parts.empty()) return ERROR_ACCESS_DENIED;
            parts.pop_back();
            continue;
        }
        while (!comp.empty() && (comp.back() == u'.' || comp.back() == u' ')) comp.pop_back();
        if (comp.empty()) return ERROR_INVALID_NAME;
        bool wild = (flags & PLAT_MAP_WILDCARDS) != 0 && last;
        for (WCHAR c : comp)
            if (is_bad_name_char(c, wild)) return ERROR_INVALID_NAME;
        parts.push_back(comp);
    }

    std::string host = root + "/" + static_cast<char>(drive);
    bool exists = true;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) {
        exists = false;
        note->keepable = false;
        note->exact = false;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string name;
        bool wildLast = (flags & PLAT_MAP_WILDCARDS) != 0 && i + 1 == parts.size() &&
                        parts[i].find_first_of(u"*?") != std::u16string::npos;
        bool statted = false;
        if (exists && !wildLast) {
            // st describes `host` from before this lookup looks into it.
            note->lookedInto = true;
            note->checkDir = host;
            note->checkStamp = folder_stamp(st);
            bool listed = false;
            name = find_no_case(host, parts[i], &st, &statted, &listed);
            note->missing = listed;
        }
        if (!statted) note->exact = false;
        if (name.empty()) {
            exists = false;
            name = PlatUtf16ToUtf8(parts[i].c_str(), parts[i].size());
        }
        host += "/" + name;
        if (!exists) continue;
        if (!statted && lstat(host.c_str(), &st) != 0) {
            exists = false;
            continue;
        }
        if (!S_ISLNK(st.st_mode)) continue;
        note->keepable = false;
        std::u16string target;
        if (!PlatReadWindowsLink(host, &target, nullptr)) return ERROR_ACCESS_DENIED;  // a host link: never followed
        if (i + 1 == parts.size() && (flags & PLAT_MAP_NO_FOLLOW_LAST) != 0) break;
        if (depth >= PLAT_LINK_DEPTH) return ERROR_CANT_RESOLVE_FILENAME;
        // The link's target takes the place of the components up to it.
        std::vector<std::u16string> parent(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(i));
        std::u16string next = link_target_path(target, drive, parent);
        for (size_t j = i + 1; j < parts.size(); ++j) next += u"\\" + parts[j];
        if (trailingSep) next += u"\\";
        if (next.size() >= MAX_PATH) next = u"\\\\?\\" + next;  // the caller's length was checked already
        return map_path(next.c_str(), hostPath, flags, depth + 1, note);
    }
    *hostPath = host;
    return ERROR_SUCCESS;
}

}  // namespace

DWORD PlatMapPath(const WCHAR* winPath, std::string* hostPath, unsigned flags) {
    return PlatMapPathNoting(winPath, hostPath, flags, nullptr);
}

DWORD PlatMapPathNoting(const WCHAR* winPath, std::string* hostPath, unsigned flags, bool* missing) {
    bool unusedMissing = false;
    if (missing == nullptr) missing = &unusedMissing;
    *missing = false;
    if (winPath == nullptr || winPath[0] == 0) {
        WalkNote unused;
        return map_path(winPath, hostPath, flags, 0, &unused);
    }
    const std::u16string key = path_key(winPath, flags);
    uint64_t names = 0;
    const bool counted = PlatChangeCount(PLAT_CHANGE_NAMES, &names);
    PathEntry kept;
    bool found = false;
    {
        std::lock_guard<std::mutex> guard(g_pathLock);
        auto it = g_paths.find(key);
        if (it != g_paths.end() && it->second.counted == counted && it->second.names == names) {
            kept = it->second;
            found = true;
        }
    }
    if (found) {
        struct stat st;
        if (lstat(kept.checkDir.c_str(), &st) == 0 && folder_stamp(st) == kept.checkStamp) {
            *hostPath = std::move(kept.host);
            *missing = kept.missing;
            return ERROR_SUCCESS;
        }
    }
    const int64_t walkedAt = clock_now_ns();
    WalkNote note;
    DWORD err = map_path(winPath, hostPath, flags, 0, &note);
    *missing = err == ERROR_SUCCESS && note.keepable && note.missing;
    if (err != ERROR_SUCCESS || !note.keepable || !note.lookedInto ||
        walkedAt - note.checkStamp.mtimeNs < time_step_ns(note.checkStamp.mtimeNs)) {
        if (found) {
            std::lock_guard<std::mutex> guard(g_pathLock);
            g_paths.erase(key);
        }
        return err;
    }
    PathEntry entry{*hostPath, std::move(note.checkDir), note.checkStamp, note.missing, note.exact, counted, names};
    std::lock_guard<std::mutex> guard(g_pathLock);
    if (g_paths.size() >= kMaxPaths) g_paths.clear();
    g_paths[key] = std::move(entry);
    return err;
}

DWORD PlatMapPathToOpen(const WCHAR* winPath, std::string* hostPath, bool* exact) {
    *exact = false;
    if (winPath != nullptr && winPath[0] != 0) {
        const std::u16string key = path_key(winPath, PLAT_MAP_DEFAULT);
        std::lock_guard<std::mutex> guard(g_pathLock);
        auto it = g_paths.find(key);
        if (it != g_paths.end() && it->second.exact) {
            *hostPath = it->second.host;
            *exact = true;
            return ERROR_SUCCESS;
        }
    }
    return PlatMapPath(winPath, hostPath);
}

int64_t PlatFolderTimeStepNs(int64_t mtimeNs) { return time_step_ns(mtimeNs); }

int64_t PlatClockNowNs() { return clock_now_ns(); }

std::u16string PlatHostToWindowsPath(const std::string& hostPath) {
    std::string root = PlatRootPath();
    if (root.empty() || hostPath.size() < root.size() + 2 || hostPath.compare(0, root.size(), root) != 0 ||
        hostPath[root.size()] != '/')
        return std::u16string();
    char drive = hostPath[root.size() + 1];
    if (drive < 'A' || drive > 'Z') return std::u16string();
    if (hostPath.size() > root.size() + 2 && hostPath[root.size() + 2] != '/') return std::u16string();
    std::u16string out;
    out += static_cast<char16_t>(drive);
    out += u":\\";
    std::string rest = hostPath.size() > root.size() + 3 ? hostPath.substr(root.size() + 3) : std::string();
    for (char16_t c : PlatUtf8ToUtf16(rest)) out += c == u'/' ? u'\\' : c;
    return out;
}

// ---------------------------------------------------------------- handle table

namespace {
std::map<uintptr_t, std::shared_ptr<PlatObject>> g_handles;
uintptr_t g_nextHandle = 0x100;
}  // namespace

HANDLE PlatHandleAlloc(std::shared_ptr<PlatObject> obj) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    if (g_handles.size() >= 1u << 20) return nullptr;
    uintptr_t h = g_nextHandle;
    g_nextHandle += 4;
    g_handles[h] = std::move(obj);
    return reinterpret_cast<HANDLE>(h);
}

std::shared_ptr<PlatObject> PlatHandleGet(HANDLE h, PlatObjectKind kind) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    auto it = g_handles.find(reinterpret_cast<uintptr_t>(h));
    if (it == g_handles.end() || it->second->kind != kind) return nullptr;
    return it->second;
}

bool PlatHandleClose(HANDLE h, PlatObjectKind kind) {
    std::shared_ptr<PlatObject> keep;  // destroyed outside the lock
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    auto it = g_handles.find(reinterpret_cast<uintptr_t>(h));
    if (it == g_handles.end() || it->second->kind != kind) return false;
    keep = std::move(it->second);
    g_handles.erase(it);
    return true;
}

bool PlatHandleCloseAny(HANDLE h) {
    std::shared_ptr<PlatObject> keep;
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    auto it = g_handles.find(reinterpret_cast<uintptr_t>(h));
    if (it == g_handles.end()) return false;
    switch (it->second->kind) {
        case PlatObjectKind::File:
        case PlatObjectKind::Mapping:
        case PlatObjectKind::Mutex:
        case PlatObjectKind::Event:
        case PlatObjectKind::Process:
        case PlatObjectKind::Token:
            break;
        default:
            return false;
    }
    keep = std::move(it->second);
    g_handles.erase(it);
    return true;
}

HANDLE PlatHandleDuplicate(HANDLE h) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    auto it = g_handles.find(reinterpret_cast<uintptr_t>(h));
    if (it == g_handles.end()) return nullptr;
    return PlatHandleAlloc(it->second);
}

// ---------------------------------------------------------------- exports

extern "C" DWORD GetLastError(void) { return t_lastError; }

extern "C" void SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }

extern "C" BOOL CloseHandle(HANDLE hObject) {
    if (!PlatHandleCloseAny(hObject)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                                HANDLE* lpTargetHandle, DWORD dwDesiredAccess, BOOL bInheritHandle,
                                DWORD dwOptions) {
    (void)dwDesiredAccess;
    (void)bInheritHandle;
    const HANDLE self = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
    if (hSourceProcessHandle != self || hTargetProcessHandle != self || lpTargetHandle == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HANDLE dup = PlatHandleDuplicate(hSourceHandle);
    if (dup == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (dwOptions & DUPLICATE_CLOSE_SOURCE) PlatHandleCloseAny(hSourceHandle);
    *lpTargetHandle = dup;
    return TRUE;
}
