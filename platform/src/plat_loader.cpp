// Module loader: LoadLibrary*, GetProcAddress, FreeLibrary, GetModuleHandle*,
// GetModuleFileNameW, and the built-in system modules.
//
// Module files are host shared libraries under the machine root, opened with
// dlopen (RTLD_NOW | RTLD_LOCAL). An HMODULE is the module's base address as
// the host loader reports it (dladdr's dli_fbase), so a module can learn its
// own handle from its load constructor, before LoadLibraryW returns.
// Built-in system modules have no file: their handles point into a private
// array here and GetProcAddress answers them from one export table whose
// addresses are this library's own exports.
//
// One recursive loader lock guards the module list; it is held across dlopen
// and dlclose, so load constructors and unload destructors may call back in.

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "errhandlingapi.h"
#include "libloaderapi.h"
#include "plat_internal.h"
#include "stringapiset.h"

namespace {

// ---------------------------------------------------------------- built-in modules

enum BuiltinModule {
    BUILTIN_KERNEL32,
    BUILTIN_KERNELBASE,
    BUILTIN_NTDLL,
    BUILTIN_ADVAPI32,
    BUILTIN_USERENV,
    BUILTIN_SHELL32,
    BUILTIN_SHLWAPI,
    BUILTIN_OLE32,
    BUILTIN_OLEAUT32,
    BUILTIN_USER32,
    BUILTIN_GDI32,
    BUILTIN_COMCTL32,
    BUILTIN_COMDLG32,
    BUILTIN_VERSION,
    BUILTIN_WINSPOOL,
    BUILTIN_COMPSTUI,
    BUILTIN_UXTHEME,
    BUILTIN_COUNT
};

// File names of the built-in modules, indexed by BuiltinModule.
const char16_t* const kBuiltinNames[] = {
    u"kernel32.dll", u"KernelBase.dll", u"ntdll.dll",   u"advapi32.dll", u"UserEnv.dll",
    u"shell32.dll",  u"shlwapi.dll",    u"ole32.dll",   u"oleaut32.dll", u"user32.dll",
    u"gdi32.dll",    u"comctl32.dll",   u"comdlg32.dll", u"version.dll", u"winspool.drv",
    u"compstui.dll", u"UxTheme.dll",
};
static_assert(std::size(kBuiltinNames) == BUILTIN_COUNT);

// Exports that GetProcAddress answers for built-in modules: module, export
// name (case-sensitive). The address is this library's function of that
// name; a listed name the platform does not implement answers
// ERROR_PROC_NOT_FOUND like an unlisted one.
struct BuiltinExport {
    BuiltinModule module;
    const char* name;
};
const BuiltinExport kBuiltinExports[] = {
    {BUILTIN_COMPSTUI, "CommonPropertySheetUIW"},
    {BUILTIN_COMCTL32, "DllGetVersion"},
    {BUILTIN_UXTHEME, "IsThemeActive"},
    {BUILTIN_UXTHEME, "OpenThemeData"},
    {BUILTIN_UXTHEME, "CloseThemeData"},
    {BUILTIN_UXTHEME, "DrawThemeBackground"},
    {BUILTIN_UXTHEME, "SetWindowTheme"},
    {BUILTIN_USERENV, "GetUserProfileDirectoryW"},
    {BUILTIN_SHELL32, "SHGetFolderPathW"},
    {BUILTIN_SHELL32, "SHGetSpecialFolderPathW"},
    {BUILTIN_SHELL32, "SHGetKnownFolderPath"},
    {BUILTIN_OLE32, "CoTaskMemAlloc"},
    {BUILTIN_OLE32, "CoTaskMemFree"},
    {BUILTIN_ADVAPI32, "SetFileSecurityW"},
    {BUILTIN_ADVAPI32, "SetKernelObjectSecurity"},
    {BUILTIN_USER32, "MessageBoxW"},
    {BUILTIN_USER32, "LoadImageW"},
    {BUILTIN_COMDLG32, "GetOpenFileNameW"},
    {BUILTIN_COMDLG32, "GetSaveFileNameW"},
    {BUILTIN_COMDLG32, "CommDlgExtendedError"},
    {BUILTIN_WINSPOOL, "DocumentPropertiesW"},
    {BUILTIN_WINSPOOL, "DeviceCapabilitiesW"},
    // kernel32: loader
    {BUILTIN_KERNEL32, "LoadLibraryW"},
    {BUILTIN_KERNEL32, "LoadLibraryA"},
    {BUILTIN_KERNEL32, "LoadLibraryExW"},
    {BUILTIN_KERNEL32, "GetProcAddress"},
    {BUILTIN_KERNEL32, "FreeLibrary"},
    {BUILTIN_KERNEL32, "GetModuleHandleW"},
    {BUILTIN_KERNEL32, "GetModuleHandleExW"},
    {BUILTIN_KERNEL32, "GetModuleFileNameW"},
    {BUILTIN_KERNEL32, "DisableThreadLibraryCalls"},
    // kernel32: handles, errors, synchronisation, process and thread
    {BUILTIN_KERNEL32, "CloseHandle"},
    {BUILTIN_KERNEL32, "DuplicateHandle"},
    {BUILTIN_KERNEL32, "GetLastError"},
    {BUILTIN_KERNEL32, "FormatMessageW"},
    {BUILTIN_KERNEL32, "SetLastError"},
    {BUILTIN_KERNEL32, "CreateMutexW"},
    {BUILTIN_KERNEL32, "CreateMutexExW"},
    {BUILTIN_KERNEL32, "OpenMutexW"},
    {BUILTIN_KERNEL32, "ReleaseMutex"},
    {BUILTIN_KERNEL32, "CreateEventW"},
    {BUILTIN_KERNEL32, "CreateEventExW"},
    {BUILTIN_KERNEL32, "OpenEventW"},
    {BUILTIN_KERNEL32, "SetEvent"},
    {BUILTIN_KERNEL32, "ResetEvent"},
    {BUILTIN_KERNEL32, "WaitForSingleObject"},
    {BUILTIN_KERNEL32, "WaitForMultipleObjects"},
    {BUILTIN_KERNEL32, "InitializeCriticalSection"},
    {BUILTIN_KERNEL32, "InitializeCriticalSectionAndSpinCount"},
    {BUILTIN_KERNEL32, "InitializeCriticalSectionEx"},
    {BUILTIN_KERNEL32, "EnterCriticalSection"},
    {BUILTIN_KERNEL32, "TryEnterCriticalSection"},
    {BUILTIN_KERNEL32, "LeaveCriticalSection"},
    {BUILTIN_KERNEL32, "DeleteCriticalSection"},
    {BUILTIN_KERNEL32, "InitializeSRWLock"},
    {BUILTIN_KERNEL32, "AcquireSRWLockExclusive"},
    {BUILTIN_KERNEL32, "AcquireSRWLockShared"},
    {BUILTIN_KERNEL32, "ReleaseSRWLockExclusive"},
    {BUILTIN_KERNEL32, "ReleaseSRWLockShared"},
    {BUILTIN_KERNEL32, "TryAcquireSRWLockExclusive"},
    {BUILTIN_KERNEL32, "TryAcquireSRWLockShared"},
    {BUILTIN_KERNEL32, "Sleep"},
    {BUILTIN_KERNEL32, "GetCurrentProcess"},
    {BUILTIN_KERNEL32, "GetCurrentThread"},
    {BUILTIN_KERNEL32, "GetCurrentProcessId"},
    {BUILTIN_KERNEL32, "GetCurrentThreadId"},
    // kernel32: time
    {BUILTIN_KERNEL32, "GetTickCount"},
    {BUILTIN_KERNEL32, "GetTickCount64"},
    {BUILTIN_KERNEL32, "GetSystemTime"},
    {BUILTIN_KERNEL32, "GetLocalTime"},
    {BUILTIN_KERNEL32, "GetSystemTimeAsFileTime"},
    {BUILTIN_KERNEL32, "FileTimeToSystemTime"},
    {BUILTIN_KERNEL32, "SystemTimeToFileTime"},
    {BUILTIN_KERNEL32, "FileTimeToLocalFileTime"},
    {BUILTIN_KERNEL32, "LocalFileTimeToFileTime"},
    {BUILTIN_KERNEL32, "GetTimeZoneInformation"},
    // kernel32: files
    {BUILTIN_KERNEL32, "CreateFileW"},
    {BUILTIN_KERNEL32, "ReadFile"},
    {BUILTIN_KERNEL32, "WriteFile"},
    {BUILTIN_KERNEL32, "SetFilePointer"},
    {BUILTIN_KERNEL32, "SetFilePointerEx"},
    {BUILTIN_KERNEL32, "SetEndOfFile"},
    {BUILTIN_KERNEL32, "FlushFileBuffers"},
    {BUILTIN_KERNEL32, "GetFileSize"},
    {BUILTIN_KERNEL32, "GetFileSizeEx"},
    {BUILTIN_KERNEL32, "GetFileTime"},
    {BUILTIN_KERNEL32, "GetFileAttributesW"},
    {BUILTIN_KERNEL32, "GetFileAttributesExW"},
    {BUILTIN_KERNEL32, "SetFileAttributesW"},
    {BUILTIN_KERNEL32, "DeleteFileW"},
    {BUILTIN_KERNEL32, "CopyFileW"},
    {BUILTIN_KERNEL32, "MoveFileW"},
    {BUILTIN_KERNEL32, "MoveFileExW"},
    {BUILTIN_KERNEL32, "CreateDirectoryW"},
    {BUILTIN_KERNEL32, "RemoveDirectoryW"},
    {BUILTIN_KERNEL32, "FindFirstFileW"},
    {BUILTIN_KERNEL32, "FindNextFileW"},
    {BUILTIN_KERNEL32, "FindClose"},
    {BUILTIN_KERNEL32, "GetTempPathW"},
    {BUILTIN_KERNEL32, "GetTempFileNameW"},
    {BUILTIN_KERNEL32, "GetFullPathNameW"},
    // kernel32: profile files and text
    {BUILTIN_KERNEL32, "GetPrivateProfileStringW"},
    {BUILTIN_KERNEL32, "GetPrivateProfileIntW"},
    {BUILTIN_KERNEL32, "WritePrivateProfileStringW"},
    {BUILTIN_KERNEL32, "MultiByteToWideChar"},
    {BUILTIN_KERNEL32, "WideCharToMultiByte"},
};

// Handles of the built-in modules: one distinct address each.
alignas(64) char g_builtinImages[BUILTIN_COUNT][64];

HMODULE builtin_handle(int id) { return reinterpret_cast<HMODULE>(g_builtinImages[id]); }

// The built-in module whose handle range holds `addr`, or -1.
int builtin_from_address(const void* addr) {
    const char* p = static_cast<const char*>(addr);
    const char* first = &g_builtinImages[0][0];
    if (p < first || p >= first + sizeof g_builtinImages) return -1;
    return static_cast<int>((p - first) / sizeof g_builtinImages[0]);
}

// ---------------------------------------------------------------- loaded modules

// A module file loaded through LoadLibrary* (or met in its own constructor).
struct LoadedModule {
    void* dl = nullptr;       // dlopen handle; null while its dlopen is still running
    std::string hostPath;     // canonical host path
    std::u16string winPath;   // answered by GetModuleFileNameW
    std::u16string fileName;  // last component of winPath, for bare-name lookups
    unsigned refs = 0;
    bool pinned = false;
};

std::recursive_mutex g_loaderLock;
std::map<void*, LoadedModule> g_modules;        // by base address
std::vector<std::string> g_loading;              // host paths inside dlopen now
// Built-in modules that are missing until the test makes them present:
// visual styles are off the classic machine the tests model.
const char16_t* const kAbsentByDefault[] = {u"UxTheme.dll"};
std::vector<std::u16string> g_missingNames(std::begin(kAbsentByDefault), std::end(kAbsentByDefault));  // PlatSetModuleMissing
std::u16string g_imagePath;                       // PlatSetProcessImagePath ("" = the host program)
std::set<void*> g_forgotten;                     // modules of earlier roots, still mapped

// PlatSetRoot calls reset_loader while holding the core lock, and the loader
// calls path mapping (which takes that lock) while holding its own; so the
// hook only counts, and the loader forgets its state the next time it locks.
std::atomic<unsigned> g_rootGeneration{0};
unsigned g_seenGeneration = 0;

void reset_loader() { ++g_rootGeneration; }

// Takes the loader lock; registers the reset hook on first use and drops the
// state of an earlier root. Modules of an earlier root stay mapped (code may
// still run from them); they are only forgotten, so that no stale name
// matches in the new root.
std::unique_lock<std::recursive_mutex> loader_lock() {
    static const bool registered = (PlatRegisterResetHook(reset_loader), true);
    (void)registered;
    std::unique_lock<std::recursive_mutex> lk(g_loaderLock);
    unsigned generation = g_rootGeneration.load();
    if (generation != g_seenGeneration) {
        g_seenGeneration = generation;
        for (const auto& kv : g_modules) g_forgotten.insert(kv.first);
        g_modules.clear();
        g_missingNames.assign(std::begin(kAbsentByDefault), std::end(kAbsentByDefault));
        g_imagePath.clear();
    }
    return lk;
}

std::u16string last_component(const std::u16string& path) {
    size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

bool same_no_case(const std::u16string& a, const std::u16string& b) {
    return a.size() == b.size() && PlatCompareNoCase(a.c_str(), b.c_str(), a.size()) == 0;
}

bool is_missing(const std::u16string& fileName) {
    for (const std::u16string& m : g_missingNames)
        if (same_no_case(m, fileName)) return true;
    return false;
}

int find_builtin(const std::u16string& fileName) {
    for (int i = 0; i < BUILTIN_COUNT; ++i)
        if (same_no_case(fileName, kBuiltinNames[i])) return i;
    return -1;
}

std::string canonical_host_path(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;
    std::string out = real;
    std::free(real);
    return out;
}

std::string host_exe_path() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    return std::string(buf, static_cast<size_t>(n));
}

// The Windows path of a host module file: its path in the root, or
// C:\Windows\System32\<file name> for files outside the root.
std::u16string windows_path_of(const std::string& hostPath) {
    std::u16string win = PlatHostToWindowsPath(hostPath);
    if (!win.empty()) return win;
    size_t slash = hostPath.rfind('/');
    std::string base = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
    return u"C:\\Windows\\System32\\" + PlatUtf8ToUtf16(base);
}

// Base address of the host program (the first object dl_iterate_phdr lists).
int main_base_callback(struct dl_phdr_info* info, size_t, void* data) {
    uintptr_t low = UINTPTR_MAX;
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < low)
            low = info->dlpi_phdr[i].p_vaddr;
    if (low == UINTPTR_MAX) low = 0;
    uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    *static_cast<uintptr_t*>(data) = (info->dlpi_addr + low) & ~(page - 1);
    return 1;  // the first entry is the program
}

void* main_base() {
    uintptr_t base = 0;
    dl_iterate_phdr(main_base_callback, &base);
    return reinterpret_cast<void*>(base);
}

// A module the host loader brought in (not through LoadLibrary*) whose file
// name matches without case; answers its base or null.
struct HostModuleQuery {
    std::u16string fileName;
    void* base = nullptr;
};

int host_module_callback(struct dl_phdr_info* info, size_t, void* data) {
    HostModuleQuery* q = static_cast<HostModuleQuery*>(data);
    if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0') return 0;
    std::u16string name = last_component(PlatUtf8ToUtf16(info->dlpi_name));
    if (!same_no_case(name, q->fileName)) return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type != PT_LOAD) continue;
        Dl_info dli;
        void* inside = reinterpret_cast<void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
        if (dladdr(inside, &dli) != 0 && dli.dli_fbase != nullptr) {
            if (g_forgotten.count(dli.dli_fbase) != 0) return 0;
            q->base = dli.dli_fbase;
            return 1;
        }
    }
    return 0;
}

void* find_host_module(const std::u16string& fileName) {
    HostModuleQuery q{fileName};
    dl_iterate_phdr(host_module_callback, &q);
    return q.base;
}

// The base address of a module opened with dlopen.
void* base_of_dl(void* dl) {
    struct link_map* lm = nullptr;
    if (dlinfo(dl, RTLD_DI_LINKMAP, &lm) != 0 || lm == nullptr || lm->l_ld == nullptr) return nullptr;
    Dl_info info;
    if (dladdr(lm->l_ld, &info) == 0) return nullptr;
    return info.dli_fbase;
}

LoadedModule* find_by_host_path(const std::string& hostPath, void** base) {
    for (auto& kv : g_modules)
        if (kv.second.hostPath == hostPath) {
            *base = kv.first;
            return &kv.second;
        }
    return nullptr;
}

LoadedModule* find_by_file_name(const std::u16string& fileName, void** base) {
    for (auto& kv : g_modules)
        if (same_no_case(kv.second.fileName, fileName)) {
            *base = kv.first;
            return &kv.second;
        }
    return nullptr;
}

LoadedModule& add_record(void* base, const std::string& hostPath) {
    LoadedModule& m = g_modules[base];
    m.hostPath = hostPath;
    m.winPath = windows_path_of(hostPath);
    m.fileName = last_component(m.winPath);
    return m;
}

// The module file name that a Windows name asks for: ".dll" is added when the
// file name has no extension; one trailing '.' means "no extension".
std::u16string module_request_name(const WCHAR* name) {
    std::u16string full(name);
    std::u16string file = last_component(full);
    if (!file.empty() && file.back() == u'.') {
        full.pop_back();
    } else if (file.find(u'.') == std::u16string::npos) {
        full += u".dll";
    }
    return full;
}

bool has_path(const std::u16string& name) { return name.find_first_of(u"\\/:") != std::u16string::npos; }

bool is_regular_file(const std::string& hostPath) {
    struct stat st;
    return stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Resolves a requested module name to a host file without loading it.
// Answers ERROR_SUCCESS with *hostPath, or the Windows error.
DWORD find_module_file(const std::u16string& request, std::string* hostPath) {
    // A name the mapping found missing needs no stat to be refused.
    bool missing = false;
    if (has_path(request)) {
        DWORD err = PlatMapPathNoting(request.c_str(), hostPath, PLAT_MAP_DEFAULT, &missing);
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return ERROR_MOD_NOT_FOUND;
        if (err != ERROR_SUCCESS) return err;
        if (missing || !is_regular_file(*hostPath)) return ERROR_MOD_NOT_FOUND;
        *hostPath = canonical_host_path(*hostPath);
        return ERROR_SUCCESS;
    }
    static const char16_t* const kSearchDirs[] = {u"C:\\Windows\\System32\\", u"C:\\Windows\\"};
    for (const char16_t* dir : kSearchDirs) {
        std::u16string candidate = dir + request;
        std::string host;
        DWORD err = PlatMapPathNoting(candidate.c_str(), &host, PLAT_MAP_DEFAULT, &missing);
        if (err == ERROR_INVALID_NAME || err == ERROR_FILENAME_EXCED_RANGE) return err;
        if (err == ERROR_SUCCESS && !missing && is_regular_file(host)) {
            *hostPath = canonical_host_path(host);
            return ERROR_SUCCESS;
        }
    }
    return ERROR_MOD_NOT_FOUND;
}

// The Windows error for a dlopen refusal.
DWORD error_from_dlerror(const char* msg) {
    if (msg == nullptr) return ERROR_BAD_EXE_FORMAT;
    if (std::strstr(msg, "undefined symbol") != nullptr) return ERROR_PROC_NOT_FOUND;
    if (std::strstr(msg, "cannot open shared object file") != nullptr) return ERROR_MOD_NOT_FOUND;
    return ERROR_BAD_EXE_FORMAT;
}

// Opens a host module file (the loader lock is held). Answers its base with
// one more reference, or null with *error.
void* open_module_file(const std::string& hostPath, DWORD* error) {
    void* base = nullptr;
    if (LoadedModule* m = find_by_host_path(hostPath, &base)) {
        if (m->dl != nullptr) {
            ++m->refs;
            return base;
        }
    }
    g_loading.push_back(hostPath);
    dlerror();
    void* dl = dlopen(hostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    g_loading.pop_back();
    if (dl == nullptr) {
        *error = error_from_dlerror(dlerror());
        for (auto it = g_modules.begin(); it != g_modules.end(); ++it)
            if (it->second.hostPath == hostPath && it->second.dl == nullptr) {
                g_modules.erase(it);
                break;
            }
        return nullptr;
    }
    base = base_of_dl(dl);
    if (base == nullptr) {
        dlclose(dl);
        *error = ERROR_BAD_EXE_FORMAT;
        return nullptr;
    }
    g_forgotten.erase(base);  // an address reused by a new module
    auto it = g_modules.find(base);
    if (it != g_modules.end() && it->second.dl != nullptr) {
        dlclose(dl);  // the same file under another name: keep the first handle
    } else if (it != g_modules.end()) {
        it->second.dl = dl;  // met by its constructor while dlopen ran
    } else {
        add_record(base, hostPath).dl = dl;
    }
    ++g_modules[base].refs;
    return base;
}

// A handle for a host-loaded object (the host program, the platform, a
// library linked to the program): dli_fbase of an address inside it.
bool is_host_module_base(void* h, Dl_info* info) {
    return h != nullptr && dladdr(h, info) != 0 && info->dli_fbase == h;
}

// Looks `name` up in module `base` only (not in its dependencies).
void* lookup_own_symbol(void* dl, void* base, const char* name) {
    void* sym = dlsym(dl, name);
    if (sym == nullptr) return nullptr;
    Dl_info info;
    if (dladdr(sym, &info) == 0 || info.dli_fbase != base) return nullptr;
    return sym;
}

void* platform_dl() {
    static void* dl = [] {
        Dl_info info;
        if (dladdr(reinterpret_cast<void*>(&LoadLibraryW), &info) == 0 || info.dli_fname == nullptr) return (void*)nullptr;
        return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    }();
    return dl;
}

FARPROC builtin_export(int id, const char* name) {
    for (const BuiltinExport& e : kBuiltinExports) {
        if (e.module != id || std::strcmp(e.name, name) != 0) continue;
        void* dl = platform_dl();
        void* sym = dl != nullptr ? dlsym(dl, name) : nullptr;
        return reinterpret_cast<FARPROC>(sym);
    }
    return nullptr;
}

// The answer of GetModuleHandleW for a name (no reference taken); null with
// *error when no such module is loaded.
HMODULE module_by_name(LPCWSTR lpModuleName, DWORD* error) {
    if (lpModuleName == nullptr) return reinterpret_cast<HMODULE>(main_base());
    if (lpModuleName[0] == 0) {
        *error = ERROR_MOD_NOT_FOUND;
        return nullptr;
    }
    std::u16string request = module_request_name(lpModuleName);
    std::u16string fileName = last_component(request);
    void* base = nullptr;
    if (has_path(request)) {
        std::string hostPath;
        DWORD err = PlatMapPath(request.c_str(), &hostPath);
        if (err == ERROR_SUCCESS && find_by_host_path(canonical_host_path(hostPath), &base) != nullptr)
            return static_cast<HMODULE>(base);
        *error = ERROR_MOD_NOT_FOUND;
        return nullptr;
    }
    if (find_by_file_name(fileName, &base) != nullptr) return static_cast<HMODULE>(base);
    int id = find_builtin(fileName);
    if (id >= 0 && !is_missing(fileName)) return builtin_handle(id);
    if (void* host = find_host_module(fileName)) return static_cast<HMODULE>(host);
    *error = ERROR_MOD_NOT_FOUND;
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- exports

extern "C" HMODULE LoadLibraryW(LPCWSTR lpLibFileName) {
    if (lpLibFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DWORD error = ERROR_SUCCESS;
    if (PlatFaultHit(PLAT_FAULT_LOAD_LIBRARY, &error)) {
        SetLastError(error);
        return nullptr;
    }
    if (lpLibFileName[0] == 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    auto guard = loader_lock();
    std::u16string request = module_request_name(lpLibFileName);
    std::u16string fileName = last_component(request);
    if (fileName.empty() || is_missing(fileName)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (!has_path(request)) {
        void* base = nullptr;
        if (LoadedModule* m = find_by_file_name(fileName, &base)) {
            if (m->dl != nullptr) {
                ++m->refs;
                return static_cast<HMODULE>(base);
            }
        }
        int id = find_builtin(fileName);
        if (id >= 0) return builtin_handle(id);
    }
    std::string hostPath;
    error = find_module_file(request, &hostPath);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return nullptr;
    }
    void* base = open_module_file(hostPath, &error);
    if (base == nullptr) {
        SetLastError(error);
        return nullptr;
    }
    return static_cast<HMODULE>(base);
}

extern "C" HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
    if (lpLibFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    int cch = MultiByteToWideChar(CP_ACP, 0, lpLibFileName, -1, nullptr, 0);
    if (cch <= 0) return nullptr;  // the conversion set the error
    std::u16string wide(static_cast<size_t>(cch), u'\0');
    if (MultiByteToWideChar(CP_ACP, 0, lpLibFileName, -1, wide.data(), cch) != cch) return nullptr;
    return LoadLibraryW(wide.c_str());
}

extern "C" HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
    const DWORD kKnown = DONT_RESOLVE_DLL_REFERENCES | LOAD_LIBRARY_AS_DATAFILE | LOAD_WITH_ALTERED_SEARCH_PATH |
                         LOAD_IGNORE_CODE_AUTHZ_LEVEL | LOAD_LIBRARY_AS_IMAGE_RESOURCE |
                         LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR |
                         LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_USER_DIRS |
                         LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    const DWORD kServed = LOAD_WITH_ALTERED_SEARCH_PATH | LOAD_IGNORE_CODE_AUTHZ_LEVEL | LOAD_LIBRARY_AS_DATAFILE;
    if (hFile != nullptr || (dwFlags & ~kKnown) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if ((dwFlags & ~kServed) != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return LoadLibraryW(lpLibFileName);
}

extern "C" FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    // A value below 0x10000 is an ordinal, any other a name's address (HIWORD
    // looks at bits 16-31 only, and would take for an ordinal a name that the
    // address-space layout happens to put where those bits are clear).
    if ((reinterpret_cast<ULONG_PTR>(lpProcName) >> 16) == 0) {
        SetLastError(ERROR_PROC_NOT_FOUND);  // ordinals are not served
        return nullptr;
    }
    auto guard = loader_lock();
    void* base = hModule != nullptr ? static_cast<void*>(hModule) : main_base();
    void* sym = nullptr;
    int id = builtin_from_address(base);
    if (id >= 0) {
        if (base != builtin_handle(id)) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        FARPROC proc = builtin_export(id, lpProcName);
        if (proc == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
        return proc;
    }
    auto it = g_modules.find(base);
    Dl_info info;
    if (it != g_modules.end() && it->second.dl != nullptr) {
        sym = lookup_own_symbol(it->second.dl, base, lpProcName);
    } else if (base == main_base()) {
        void* dl = dlopen(nullptr, RTLD_NOW);
        if (dl != nullptr) {
            sym = lookup_own_symbol(dl, base, lpProcName);
            dlclose(dl);
        }
    } else if (is_host_module_base(base, &info) && info.dli_fname != nullptr) {
        void* dl = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
        if (dl != nullptr) {
            sym = lookup_own_symbol(dl, base, lpProcName);
            dlclose(dl);
        }
    } else {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (sym == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(sym);
}

extern "C" BOOL FreeLibrary(HMODULE hLibModule) {
    void* dlToClose = nullptr;
    {
        auto guard = loader_lock();
        void* base = hLibModule;
        int id = builtin_from_address(base);
        if (id >= 0 && base == builtin_handle(id)) return TRUE;
        auto it = g_modules.find(base);
        if (it == g_modules.end()) {
            Dl_info info;
            if (is_host_module_base(base, &info)) return TRUE;  // never unloaded
            SetLastError(ERROR_MOD_NOT_FOUND);
            return FALSE;
        }
        LoadedModule& m = it->second;
        if (m.pinned || m.refs > 1 || m.dl == nullptr) {
            if (!m.pinned && m.refs > 0) --m.refs;
            return TRUE;
        }
        dlToClose = m.dl;
        g_modules.erase(it);
        // dlclose runs the module's unload destructor, which may call back in.
        dlclose(dlToClose);
    }
    return TRUE;
}

extern "C" HMODULE GetModuleHandleW(LPCWSTR lpModuleName) {
    auto guard = loader_lock();
    DWORD error = ERROR_SUCCESS;
    HMODULE h = module_by_name(lpModuleName, &error);
    if (h == nullptr) SetLastError(error);
    return h;
}

extern "C" BOOL GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule) {
    const DWORD kKnown = GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT |
                         GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
    if (phModule != nullptr) *phModule = nullptr;
    if (phModule == nullptr || (dwFlags & ~kKnown) != 0 ||
        ((dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN) && (dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto guard = loader_lock();
    void* base = nullptr;
    if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
        const void* addr = lpModuleName;
        int id = builtin_from_address(addr);
        Dl_info info;
        if (id >= 0) {
            base = builtin_handle(id);
        } else if (addr != nullptr && dladdr(addr, &info) != 0 && info.dli_fbase != nullptr) {
            base = info.dli_fbase;
            if (g_modules.find(base) == g_modules.end() && info.dli_fname != nullptr) {
                // A module asking from its own constructor while its dlopen runs.
                std::string host = canonical_host_path(info.dli_fname);
                for (const std::string& loading : g_loading)
                    if (loading == host) {
                        add_record(base, host);
                        break;
                    }
            }
        } else {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return FALSE;
        }
    } else {
        DWORD error = ERROR_SUCCESS;
        base = module_by_name(lpModuleName, &error);
        if (base == nullptr) {
            SetLastError(error);
            return FALSE;
        }
    }
    auto it = g_modules.find(base);
    if (it != g_modules.end()) {
        if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN) it->second.pinned = true;
        else if (!(dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)) ++it->second.refs;
    }
    *phModule = static_cast<HMODULE>(base);
    return TRUE;
}

extern "C" DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
    std::u16string path;
    {
        auto guard = loader_lock();
        void* base = hModule != nullptr ? static_cast<void*>(hModule) : main_base();
        int id = builtin_from_address(base);
        auto it = g_modules.find(base);
        Dl_info info;
        if (id >= 0 && base == builtin_handle(id)) {
            path = std::u16string(u"C:\\Windows\\System32\\") + kBuiltinNames[id];
        } else if (it != g_modules.end()) {
            path = it->second.winPath;
        } else if (base == main_base()) {
            path = g_imagePath.empty() ? windows_path_of(canonical_host_path(host_exe_path())) : g_imagePath;
        } else if (is_host_module_base(base, &info) && info.dli_fname != nullptr && info.dli_fname[0] != '\0') {
            path = windows_path_of(canonical_host_path(info.dli_fname));
        } else {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
    }
    if (nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (lpFilename == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (path.size() >= nSize) {
        std::memcpy(lpFilename, path.data(), (nSize - 1) * sizeof(WCHAR));
        lpFilename[nSize - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    std::memcpy(lpFilename, path.data(), path.size() * sizeof(WCHAR));
    lpFilename[path.size()] = 0;
    return static_cast<DWORD>(path.size());
}

extern "C" BOOL DisableThreadLibraryCalls(HMODULE hLibModule) {
    (void)hLibModule;
    return TRUE;
}

// ---------------------------------------------------------------- test controls

extern "C" void PlatSetProcessImagePath(LPCWSTR windowsPath) {
    auto guard = loader_lock();
    g_imagePath = windowsPath != nullptr ? std::u16string(windowsPath) : std::u16string();
}

extern "C" void PlatSetModuleMissing(LPCWSTR fileName, BOOL missing) {
    if (fileName == nullptr || fileName[0] == 0) return;
    auto guard = loader_lock();
    std::u16string name = last_component(module_request_name(fileName));
    for (auto it = g_missingNames.begin(); it != g_missingNames.end(); ++it)
        if (same_no_case(*it, name)) {
            if (!missing) g_missingNames.erase(it);
            return;
        }
    if (missing) g_missingNames.push_back(name);
}
