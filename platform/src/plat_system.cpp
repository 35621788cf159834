// Machine queries, the process environment and the shell's special folders.
//
// Reads the machine profile (version keys, ComputerName, UserName,
// SystemDrive); SHGetFolderPathW with CSIDL_FLAG_CREATE makes host
// directories under the root. The environment is per process, guarded by its
// own lock, and is reseeded from the profile after the root changes (a reset
// hook bumps a generation counter; it takes no lock, so PlatSetRoot never
// waits on this file).

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "errhandlingapi.h"
#include "plat_internal.h"
#include "processenv.h"
#include "combaseapi.h"
#include "shlobj.h"
#include "sysinfoapi.h"

namespace {

// ---------------------------------------------------------------- folders

// The profile's system drive ("C:"), or "C:" when the value is not a drive.
std::u16string system_drive() {
    std::string d = PlatProfile("SystemDrive");
    // The value must be exactly one ASCII letter and a colon; "D:\" or an empty string falls
    // through to the default.
    if (d.size() == 2 && d[1] == ':' && ((d[0] >= 'A' && d[0] <= 'Z') || (d[0] >= 'a' && d[0] <= 'z'))) {
        // Lower-case letters sit 32 above upper-case ones in ASCII, so "d:" gives 100 - 32 = 68
        // and the answer "D:".
        char up = static_cast<char>(d[0] >= 'a' ? d[0] - 32 : d[0]);
        return std::u16string{static_cast<char16_t>(up), u':'};
    }
    return u"C:";
}

std::u16string user_name() { return PlatUtf8ToUtf16(PlatProfile("UserName")); }
std::u16string windows_dir() { return system_drive() + u"\\Windows"; }
std::u16string system_dir() { return windows_dir() + u"\\System32"; }
std::u16string profile_dir() { return system_drive() + u"\\Users\\" + user_name(); }

// Copies a folder with the GetWindowsDirectoryW protocol.
UINT answer_folder(const std::u16string& path, LPWSTR buf, UINT size) {
    // The size needed counts the terminator and the size answered on success does not. For
    // "C:\Windows" (10 characters) a buffer of 10 is left untouched and answers 11, while a buffer
    // of 11 is filled and answers 10. A caller can therefore tell failure by an answer larger than
    // its size.
    const UINT need = static_cast<UINT>(path.size() + 1);
    if (buf == nullptr || size < need) return need;
    std::memcpy(buf, path.c_str(), need * sizeof(WCHAR));
    return need - 1;
}

// ---------------------------------------------------------------- environment

struct EnvVar {
    std::u16string name;
    std::u16string value;
};

// Guards g_env, g_envGeneration and g_envScript. g_rootGeneration is atomic instead, so that the
// reset hook can bump it while another thread is inside an environment call.
std::mutex g_envLock;
std::vector<EnvVar> g_env;
// Starts at 1 while g_envGeneration starts at 0, so the first environment call finds a difference
// and seeds.
std::atomic<unsigned> g_rootGeneration{1};
unsigned g_envGeneration = 0;   // generation g_env was seeded for (0 = never)
std::once_flag g_hookOnce;

void on_root_reset() { g_rootGeneration.fetch_add(1); }

// Seeds g_env from the profile when the root changed since the last seed.
// Caller holds g_envLock.
void env_ensure_seeded() {
    // The hook is registered before the generation is read, so a reset that comes after the seed
    // is counted. call_once keeps it to a single registration.
    std::call_once(g_hookOnce, [] { PlatRegisterResetHook(on_root_reset); });
    const unsigned gen = g_rootGeneration.load();
    // An unchanged generation returns here, which is what keeps the variables set or deleted since
    // the last seed.
    if (g_envGeneration == gen) return;
    // Recorded from the value loaded before the profile is read. If the root changes during the
    // seeding, the counter moves past gen and the next environment call seeds again.
    g_envGeneration = gen;
    const std::u16string drive = system_drive();
    const std::u16string user = user_name();
    const std::u16string home = profile_dir();
    // sysconf answers -1 when it cannot tell, in which case the variable says 1.
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    const EnvVar seed[] = {
        {u"ALLUSERSPROFILE", drive + u"\\ProgramData"},
        {u"APPDATA", home + u"\\AppData\\Roaming"},
        {u"CommonProgramFiles", drive + u"\\Program Files\\Common Files"},
        {u"COMPUTERNAME", PlatUtf8ToUtf16(PlatProfile("ComputerName"))},
        {u"HOMEDRIVE", drive},
        {u"HOMEPATH", u"\\Users\\" + user},
        {u"LOCALAPPDATA", home + u"\\AppData\\Local"},
        {u"NUMBER_OF_PROCESSORS", PlatUtf8ToUtf16(std::to_string(cpus > 0 ? cpus : 1))},
        {u"OS", u"Windows_NT"},
        {u"Path", system_dir() + u";" + windows_dir()},
        {u"PATHEXT", u".COM;.EXE;.BAT;.CMD"},
        {u"PROCESSOR_ARCHITECTURE", u"AMD64"},
        {u"ProgramData", drive + u"\\ProgramData"},
        {u"ProgramFiles", drive + u"\\Program Files"},
        {u"ProgramFiles(x86)", drive + u"\\Program Files (x86)"},
        {u"PUBLIC", drive + u"\\Users\\Public"},
        {u"SystemDrive", drive},
        {u"SystemRoot", windows_dir()},
        {u"TEMP", home + u"\\AppData\\Local\\Temp"},
        {u"TMP", home + u"\\AppData\\Local\\Temp"},
        {u"USERNAME", user},
        {u"USERPROFILE", home},
        {u"windir", windows_dir()},
    };
    // Replaces the whole list, so a root change also drops the variables the process set itself.
    g_env.assign(std::begin(seed), std::end(seed));
    // The temporary folder the variables name exists on the machine.
    std::string host;
    // A path that cannot be mapped just skips the folder, and the result of making it is ignored;
    // the variables are seeded either way.
    if (PlatMapPath((home + u"\\AppData\\Local\\Temp").c_str(), &host) == ERROR_SUCCESS) PlatMakeHostDirs(host);
}

// The name is given by length and needs no terminator, since ExpandEnvironmentStringsW passes a
// piece of a longer string. Comparing lengths first makes "PATH" match "Path" but not "PATHEXT".
// The answer points into g_env: the caller must hold g_envLock, and the pointer dies with the next
// insertion, erasure or reseed.
EnvVar* env_find(const WCHAR* name, size_t cch) {
    for (EnvVar& v : g_env)
        if (v.name.size() == cch && PlatCompareNoCase(v.name.c_str(), name, cch) == 0) return &v;
    return nullptr;
}

// Sets (value non-null) or deletes a variable. Caller holds g_envLock.
void env_set(const WCHAR* name, size_t cch, const WCHAR* value) {
    EnvVar* v = env_find(name, cch);
    if (value == nullptr) {
        // Subtracting data() turns the pointer into an index, which gives erase its iterator.
        // Deleting a variable that is not there does nothing.
        if (v != nullptr) g_env.erase(g_env.begin() + (v - g_env.data()));
    } else if (v != nullptr) {
        // Only the value changes; the name keeps the spelling it was first stored with.
        v->value = value;
    } else {
        g_env.push_back(EnvVar{std::u16string(name, cch), value});
    }
}

// The change PlatScriptEnvironmentChange scripted: after the countdown-th
// read of the variable, for the root generation it was scripted in.
struct EnvScript {
    // Zero can mean "none" because g_rootGeneration starts at 1 and counts up.
    unsigned generation = 0;  // 0: none
    std::u16string name;
    DWORD countdown = 0;
    bool remove = false;
    std::u16string value;
};
EnvScript g_envScript;  // guarded by g_envLock

// Applies the script after a read of the variable name. Caller holds g_envLock.
void env_after_read(const WCHAR* name, size_t cch) {
    EnvScript& s = g_envScript;
    // The countdown must stay the last operand: short-circuiting lets only reads of the scripted
    // name, in the scripted generation, lower it. With a countdown of 2 the first read makes it 1
    // and returns, and the second makes it 0 and goes on to apply the change.
    if (s.generation != g_rootGeneration.load() || s.name.size() != cch ||
        PlatCompareNoCase(s.name.c_str(), name, cch) != 0 || --s.countdown != 0)
        return;
    // Disarms the script before applying it, so it fires once. The name and value stay in
    // g_envScript, so env_set can read them while it changes g_env.
    s.generation = 0;
    env_set(s.name.c_str(), s.name.size(), s.remove ? nullptr : s.value.c_str());
}

// ---------------------------------------------------------------- version

// Service pack numbers of a CSDVersion like "Service Pack 2" or "Service Pack 1.5".
void service_pack(const std::string& csd, WORD* major, WORD* minor) {
    *major = 0;
    *minor = 0;
    static const char kPrefix[] = "Service Pack ";
    // A string shorter than the prefix compares unequal rather than being read past its end, so an
    // empty CSDVersion leaves both numbers 0.
    if (csd.compare(0, sizeof kPrefix - 1, kPrefix) != 0) return;
    const char* p = csd.c_str() + sizeof kPrefix - 1;
    char* end = nullptr;
    // For "Service Pack 1.5" this reads 1 and leaves end at the dot; the second strtoul then reads
    // 5 as the minor number.
    unsigned long ma = std::strtoul(p, &end, 10);
    // No digits, or a number too large for a WORD, leaves 0.0 instead of a truncated value.
    if (end == p || ma > 0xFFFF) return;
    *major = static_cast<WORD>(ma);
    if (*end == '.') {
        const char* q = end + 1;
        unsigned long mi = std::strtoul(q, &end, 10);
        // A missing or oversized minor number stays 0 without discarding the major one already
        // stored.
        if (end != q && mi <= 0xFFFF) *minor = static_cast<WORD>(mi);
    }
}

struct MachineVersion {
    DWORD major, minor, build, platform;
    WORD spMajor, spMinor, suite;
    BYTE productType;
};

// Reads the profile afresh on each call and caches nothing, so GetVersionExW and
// VerifyVersionInfoW both follow a changed profile.
MachineVersion machine_version() {
    MachineVersion m{};
    m.major = PlatProfileDword("OSMajor");
    m.minor = PlatProfileDword("OSMinor");
    m.build = PlatProfileDword("OSBuild");
    m.platform = PlatProfileDword("OSPlatformId");
    service_pack(PlatProfile("CSDVersion"), &m.spMajor, &m.spMinor);
    m.suite = static_cast<WORD>(PlatProfileDword("SuiteMask") & 0xFFFF);
    m.productType = static_cast<BYTE>(PlatProfileDword("ProductType") & 0xFF);
    return m;
}

// Bit index of each VerifyVersionInfoW type in the condition mask.
int type_index(DWORD typeBit) {
    for (int i = 0; i < 8; ++i)
        if (typeBit == (1u << i)) return i;
    return -1;
}

BYTE condition_of(ULONGLONG mask, DWORD typeBit) {
    // Each type owns a 3-bit field at its index times 3: VER_MAJORVERSION is bit 1, so its
    // condition sits at bits 3 to 5. typeBit must be exactly one of the eight type bits, because
    // the -1 of type_index is not checked before the shift.
    return static_cast<BYTE>((mask >> (type_index(typeBit) * VER_NUM_BITS_PER_CONDITION_MASK)) & VER_CONDITION_MASK);
}

// Applies a numeric condition to a three-way comparison (machine vs asked).
// Answers -1 for a condition that does not apply to numbers.
int numeric_holds(int cmp, BYTE cond) {
    // Answers 1 or 0 when the condition can be judged. VER_AND and VER_OR, which only suit the
    // suite mask, end in the default, and VerifyVersionInfoW turns that -1 into
    // ERROR_BAD_ARGUMENTS.
    switch (cond) {
        case VER_EQUAL: return cmp == 0;
        case VER_GREATER: return cmp > 0;
        case VER_GREATER_EQUAL: return cmp >= 0;
        case VER_LESS: return cmp < 0;
        case VER_LESS_EQUAL: return cmp <= 0;
        default: return -1;
    }
}

// Compares instead of subtracting, since the difference of two unsigned values would wrap.
int compare(DWORD a, DWORD b) { return a < b ? -1 : a > b ? 1 : 0; }

// ---------------------------------------------------------------- special folders

struct SpecialFolder {
    // The bare identifier without flag bits; SHGetFolderPathW strips those before it searches the
    // table.
    int csidl;
    bool perUser;          // under the user's profile folder
    const char16_t* tail;  // after C:\Users\<user> or C:
};

// One row per supported CSIDL; the path is <base><tail>.
const SpecialFolder kFolders[] = {
    {CSIDL_PERSONAL, true, u"\\Documents"},
    {CSIDL_APPDATA, true, u"\\AppData\\Roaming"},
    {CSIDL_LOCAL_APPDATA, true, u"\\AppData\\Local"},
    {CSIDL_PROFILE, true, u""},
    {CSIDL_COMMON_APPDATA, false, u"\\ProgramData"},
    {CSIDL_COMMON_DOCUMENTS, false, u"\\Users\\Public\\Documents"},
    {CSIDL_WINDOWS, false, u"\\Windows"},
    {CSIDL_SYSTEM, false, u"\\Windows\\System32"},
    {CSIDL_PROGRAM_FILES, false, u"\\Program Files"},
};

bool host_dir_exists(const std::string& p) {
    struct stat st;
    // A plain file at the path answers false, just like a path that does not exist.
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// ---------------------------------------------------------------- version exports

extern "C" BOOL GetVersionExW(LPOSVERSIONINFOW lpVersionInformation) {
    if (lpVersionInformation == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD size;
    // The first field of either structure is its size, by which the caller says which of the two
    // it passed. It is read before anything else is touched, because the rest of the buffer may be
    // only as long as the shorter structure.
    std::memcpy(&size, lpVersionInformation, sizeof size);
    if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const MachineVersion m = machine_version();
    // The longer structure is filled in every case and only the caller's size is copied back. This
    // works because OSVERSIONINFOEXW begins with the same fields as OSVERSIONINFOW, and a caller
    // with the shorter one simply loses the service pack, suite and product fields.
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = size;
    info.dwMajorVersion = m.major;
    info.dwMinorVersion = m.minor;
    info.dwBuildNumber = m.build;
    info.dwPlatformId = m.platform;
    std::u16string csd = PlatUtf8ToUtf16(PlatProfile("CSDVersion"));
    // szCSDVersion holds 128 characters; copying at most 127 leaves the last one zero from the
    // initialisation, so the text stays terminated.
    size_t n = csd.size() < 127 ? csd.size() : 127;
    std::memcpy(info.szCSDVersion, csd.data(), n * sizeof(WCHAR));
    info.wServicePackMajor = m.spMajor;
    info.wServicePackMinor = m.spMinor;
    info.wSuiteMask = m.suite;
    info.wProductType = m.productType;
    std::memcpy(lpVersionInformation, &info, size);
    return TRUE;
}

extern "C" ULONGLONG VerSetConditionMask(ULONGLONG ConditionMask, DWORD TypeMask, BYTE Condition) {
    if (TypeMask == 0) return ConditionMask;
    Condition &= VER_CONDITION_MASK;
    if (Condition == 0) return ConditionMask;
    // Goes from the highest type bit down and stops at the first one set, so a call changes a
    // single field. A TypeMask of VER_MAJORVERSION | VER_MINORVERSION sets only the major
    // condition; a caller needs one call for each type.
    for (int i = 7; i >= 0; --i) {
        if ((TypeMask & (1u << i)) == 0) continue;
        const int shift = i * VER_NUM_BITS_PER_CONDITION_MASK;
        // The old field is cleared first, otherwise two conditions would merge: VER_EQUAL (1)
        // or-ed with VER_GREATER (2) would read as VER_GREATER_EQUAL (3).
        ConditionMask &= ~(static_cast<ULONGLONG>(VER_CONDITION_MASK) << shift);
        ConditionMask |= static_cast<ULONGLONG>(Condition) << shift;
        break;
    }
    return ConditionMask;
}

extern "C" BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW lpVersionInformation, DWORD dwTypeMask,
                                   DWORDLONG dwlConditionMask) {
    const DWORD known = VER_MINORVERSION | VER_MAJORVERSION | VER_BUILDNUMBER | VER_PLATFORMID |
                        VER_SERVICEPACKMINOR | VER_SERVICEPACKMAJOR | VER_SUITENAME | VER_PRODUCT_TYPE;
    if (lpVersionInformation == nullptr || dwTypeMask == 0 || (dwTypeMask & ~known) != 0 || dwlConditionMask == 0) {
        SetLastError(ERROR_BAD_ARGUMENTS);
        return FALSE;
    }
    // Every requested type must carry a condition. The tuple code below relies on this, as it
    // takes a zero tupleCond to mean that no tuple member was asked for.
    for (int i = 0; i < 8; ++i) {
        if ((dwTypeMask & (1u << i)) != 0 && condition_of(dwlConditionMask, 1u << i) == 0) {
            SetLastError(ERROR_BAD_ARGUMENTS);
            return FALSE;
        }
    }
    const MachineVersion m = machine_version();
    const OSVERSIONINFOEXW& want = *lpVersionInformation;
    // A mismatch is only noted here and the checks go on, so an unusable condition in a later part
    // still answers ERROR_BAD_ARGUMENTS rather than ERROR_OLD_WIN_VERSION.
    bool ok = true;

    // Major, minor, service pack major and minor: one ordered tuple under the
    // condition of its most significant member.
    struct Part {
        DWORD bit;
        DWORD have;
        DWORD asked;
    };
    // The order of the rows is the order of significance, and the loop below depends on it.
    const Part tuple[] = {
        {VER_MAJORVERSION, m.major, want.dwMajorVersion},
        {VER_MINORVERSION, m.minor, want.dwMinorVersion},
        {VER_SERVICEPACKMAJOR, m.spMajor, want.wServicePackMajor},
        {VER_SERVICEPACKMINOR, m.spMinor, want.wServicePackMinor},
    };
    BYTE tupleCond = 0;
    int tupleCmp = 0;
    for (const Part& p : tuple) {
        if ((dwTypeMask & p.bit) == 0) continue;
        // The first requested member supplies the condition for the whole tuple; the conditions of
        // the later ones have no further effect.
        if (tupleCond == 0) tupleCond = condition_of(dwlConditionMask, p.bit);
        // The first difference decides. A 10.0 machine asked for 6.1 or greater gives 1 at the
        // major number, so the smaller minor number is not looked at and the condition holds.
        // Comparing each member by itself would refuse it.
        if (tupleCmp == 0) tupleCmp = compare(p.have, p.asked);
    }
    if (tupleCond != 0) {
        int r = numeric_holds(tupleCmp, tupleCond);
        if (r < 0) {
            SetLastError(ERROR_BAD_ARGUMENTS);
            return FALSE;
        }
        ok = ok && r == 1;
    }

    // These are independent of each other and of the tuple, and each is judged by its own
    // condition.
    const Part single[] = {
        {VER_BUILDNUMBER, m.build, want.dwBuildNumber},
        {VER_PLATFORMID, m.platform, want.dwPlatformId},
        {VER_PRODUCT_TYPE, m.productType, want.wProductType},
    };
    for (const Part& p : single) {
        if ((dwTypeMask & p.bit) == 0) continue;
        int r = numeric_holds(compare(p.have, p.asked), condition_of(dwlConditionMask, p.bit));
        if (r < 0) {
            SetLastError(ERROR_BAD_ARGUMENTS);
            return FALSE;
        }
        ok = ok && r == 1;
    }

    if ((dwTypeMask & VER_SUITENAME) != 0) {
        const BYTE cond = condition_of(dwlConditionMask, VER_SUITENAME);
        const WORD asked = want.wSuiteMask;
        // VER_AND wants all the asked suite bits, VER_OR at least one. With a machine suite of
        // 0x0110 and 0x0300 asked, the common bits are 0x0100, so VER_AND fails and VER_OR holds.
        // Asking for no bits holds under both.
        if (cond == VER_AND) {
            ok = ok && (m.suite & asked) == asked;
        } else if (cond == VER_OR) {
            ok = ok && (asked == 0 || (m.suite & asked) != 0);
        } else {
            SetLastError(ERROR_BAD_ARGUMENTS);
            return FALSE;
        }
    }

    if (!ok) {
        SetLastError(ERROR_OLD_WIN_VERSION);
        return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------- folders and names

extern "C" UINT GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) {
    return answer_folder(windows_dir(), lpBuffer, uSize);
}

extern "C" UINT GetSystemWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) {
    return answer_folder(windows_dir(), lpBuffer, uSize);
}

extern "C" UINT GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize) {
    return answer_folder(system_dir(), lpBuffer, uSize);
}

extern "C" BOOL GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize) {
    if (nSize == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string name = PlatUtf8ToUtf16(PlatProfile("ComputerName"));
    // Only this answer is upcased; the COMPUTERNAME variable keeps the profile's spelling.
    for (char16_t& c : name) c = PlatUpcase(c);
    // The count goes back through nSize with the terminator when the buffer is too small, and
    // without it on success. For a name of 4 characters that is 5 and 4.
    const DWORD need = static_cast<DWORD>(name.size() + 1);
    if (lpBuffer == nullptr || *nSize < need) {
        *nSize = need;
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    std::memcpy(lpBuffer, name.c_str(), need * sizeof(WCHAR));
    *nSize = need - 1;
    return TRUE;
}

extern "C" BOOL GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer) {
    if (pcbBuffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::u16string name = user_name();
    const DWORD need = static_cast<DWORD>(name.size() + 1);
    // The size is counted in characters, whatever the parameter's prefix suggests. Unlike
    // GetComputerNameW, success also reports the terminator, and a short buffer gives
    // ERROR_INSUFFICIENT_BUFFER.
    if (lpBuffer == nullptr || *pcbBuffer < need) {
        *pcbBuffer = need;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(lpBuffer, name.c_str(), need * sizeof(WCHAR));
    *pcbBuffer = need;
    return TRUE;
}

extern "C" void GetSystemInfo(LPSYSTEM_INFO lpSystemInfo) {
    if (lpSystemInfo == nullptr) return;
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    // Covers a failed sysconf, which answers -1; a negative count would also break the shift for
    // the processor mask.
    if (cpus < 1) cpus = 1;
    // The affinity mask has one bit for each processor and 64 bits in all, so the count is held to
    // what the mask can show.
    if (cpus > 64) cpus = 64;
    SYSTEM_INFO si{};
    si.u.s.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    si.dwPageSize = 4096;
    si.lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<ULONG_PTR>(0x10000));
    si.lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<ULONG_PTR>(0x7FFFFFFEFFFFULL));
    // Sets the lowest cpus bits, so 4 processors give 0xF. The full 64 needs its own case because
    // shifting a 64-bit value by 64 is undefined.
    si.dwActiveProcessorMask = cpus == 64 ? ~static_cast<DWORD_PTR>(0) : ((static_cast<DWORD_PTR>(1) << cpus) - 1);
    si.dwNumberOfProcessors = static_cast<DWORD>(cpus);
    si.dwProcessorType = PROCESSOR_AMD_X8664;
    si.dwAllocationGranularity = 65536;
    si.wProcessorLevel = 6;
    si.wProcessorRevision = 0;
    *lpSystemInfo = si;
}

extern "C" void GetNativeSystemInfo(LPSYSTEM_INFO lpSystemInfo) { GetSystemInfo(lpSystemInfo); }

extern "C" BOOL IsWow64Process(HANDLE hProcess, PBOOL Wow64Process) {
    if (Wow64Process == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The pseudo handle for the current process is accepted without a lookup; any other value must
    // resolve to a process object.
    const HANDLE self = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
    if (hProcess != self && !PlatHandleGet(hProcess, PlatObjectKind::Process)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *Wow64Process = FALSE;
    return TRUE;
}

// ---------------------------------------------------------------- environment exports

extern "C" DWORD GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize) {
    if (lpName == nullptr) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    // Held until the return, so the search, the copy and the scripted change form one step for
    // other threads.
    std::lock_guard<std::mutex> guard(g_envLock);
    env_ensure_seeded();
    const size_t cch = std::char_traits<char16_t>::length(lpName);
    const EnvVar* v = env_find(lpName, cch);
    DWORD answer = 0;
    if (v == nullptr) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
    } else {
        const DWORD need = static_cast<DWORD>(v->value.size() + 1);
        if (lpBuffer == nullptr || nSize < need) {
            // A short or null buffer is not an error: nothing is written, the last error is left
            // alone, and the answer includes the terminator. The value "abc" answers 4 for a size
            // of 3, and 3 for a size of 4.
            answer = need;
        } else {
            std::memcpy(lpBuffer, v->value.c_str(), need * sizeof(WCHAR));
            // An empty value answers 0; the cleared last error tells it from a missing one.
            if (need == 1) SetLastError(ERROR_SUCCESS);
            answer = need - 1;
        }
    }
    // Runs after the copy, so the read that triggers a scripted change still returns the old
    // value. Size queries and reads of a missing variable count too: asking for the size and then
    // fetching the value are two reads. The pointer v must not be used after this call, which may
    // change g_env.
    env_after_read(lpName, cch);
    return answer;
}

extern "C" BOOL SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue) {
    if (lpName == nullptr || lpName[0] == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const size_t cch = std::char_traits<char16_t>::length(lpName);
    // Starts at the second character, so a leading '=' is allowed, as in a name like "=C:"; any
    // later one is refused.
    for (size_t i = 1; i < cch; ++i) {
        if (lpName[i] == u'=') {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    std::lock_guard<std::mutex> guard(g_envLock);
    env_ensure_seeded();
    // A null value deletes the variable, while an empty string keeps it with an empty value.
    env_set(lpName, cch, lpValue);
    return TRUE;
}

extern "C" void PlatScriptEnvironmentChange(LPCWSTR name, DWORD nth, LPCWSTR value) {
    std::lock_guard<std::mutex> guard(g_envLock);
    env_ensure_seeded();
    // Any earlier script is dropped first, so a call with a null or empty name or an nth of 0
    // serves to cancel it.
    g_envScript = EnvScript{};
    if (name == nullptr || name[0] == 0 || nth == 0) return;
    // Ties the script to the current root: once the root is reset the generations differ, and
    // env_after_read ignores the script.
    g_envScript.generation = g_rootGeneration.load();
    g_envScript.name = name;
    g_envScript.countdown = nth;
    g_envScript.remove = value == nullptr;
    if (value != nullptr) g_envScript.value = value;
}

extern "C" DWORD ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize) {
    if (lpSrc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string out;
    {
        std::lock_guard<std::mutex> guard(g_envLock);
        env_ensure_seeded();
        const WCHAR* p = lpSrc;
        while (*p != 0) {
            if (*p != u'%') {
                out += *p++;
                continue;
            }
            const WCHAR* close = p + 1;
            while (*close != 0 && *close != u'%') ++close;
            // A name needs a closing '%' and at least one character, so "%%" and a lone '%' are
            // not names and reach the literal copy at the end of the loop.
            if (*close == u'%' && close > p + 1) {
                const EnvVar* v = env_find(p + 1, static_cast<size_t>(close - p - 1));
                if (v != nullptr) {
                    // The value goes straight to the output and is not scanned again, so percent
                    // signs inside it stay as they are and variables cannot expand each other
                    // endlessly.
                    out += v->value;
                    p = close + 1;
                    continue;
                }
                // Unknown: keep "%NAME" and let the closing '%' open the next name.
                out.append(p, close);
                // In "%nope%Path%" with nope unset, "%nope" is copied as it stands and the scan
                // resumes at the second '%', so "%Path%" is still expanded. p always moves forward
                // here because the name is not empty.
                p = close;
                continue;
            }
            out += *p++;
        }
    }
    const DWORD need = static_cast<DWORD>(out.size() + 1);
    // A buffer that is too small is left untouched rather than filled in part. The answer is the
    // full size with the terminator in both cases, so the caller compares it with nSize.
    if (lpDst != nullptr && nSize >= need) std::memcpy(lpDst, out.c_str(), need * sizeof(WCHAR));
    return need;
}

// ---------------------------------------------------------------- shell folders

extern "C" HRESULT SHGetFolderPathW(HWND hwndOwner, int nFolder, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath) {
    (void)hwndOwner;
    if (pszPath == nullptr) return E_INVALIDARG;
    // Emptied before the other checks, so every later failure leaves the caller with an empty
    // string.
    pszPath[0] = 0;
    if (dwFlags != SHGFP_TYPE_CURRENT && dwFlags != SHGFP_TYPE_DEFAULT) return E_INVALIDARG;
    // Null and the -1 pseudo token are accepted and give the same folders; the token does not
    // choose a user.
    if (hToken != nullptr && hToken != reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1))) return E_INVALIDARG;
    // Flags share the argument with the identifier: CSIDL_APPDATA | CSIDL_FLAG_CREATE is 0x801A,
    // which leaves 0x1A for the search.
    const int csidl = nFolder & ~CSIDL_FLAG_MASK;
    const SpecialFolder* row = nullptr;
    for (const SpecialFolder& f : kFolders)
        if (f.csidl == csidl) row = &f;
    if (row == nullptr) return E_INVALIDARG;
    const std::u16string path = (row->perUser ? profile_dir() : system_drive()) + row->tail;
    // The function is given no buffer size, and callers provide MAX_PATH characters by contract.
    // Using >= keeps one of them for the terminator, so 259 characters is the longest path.
    if (path.size() >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    std::string host;
    DWORD err = PlatMapPath(path.c_str(), &host);
    if (err != ERROR_SUCCESS) return HRESULT_FROM_WIN32(err);
    if (!host_dir_exists(host)) {
        // CSIDL_FLAG_CREATE is tested first and so wins when CSIDL_FLAG_DONT_VERIFY is given as
        // well. With neither flag a missing folder is an error.
        if ((nFolder & CSIDL_FLAG_CREATE) != 0) {
            if (!PlatMakeHostDirs(host)) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
        } else if ((nFolder & CSIDL_FLAG_DONT_VERIFY) == 0) {
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        }
    }
    // The caller gets the Windows path; the host path serves only to check and make the directory.
    std::memcpy(pszPath, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
    return S_OK;
}

extern "C" BOOL SHGetSpecialFolderPathW(HWND hwndOwner, LPWSTR lpszPath, int csidl, BOOL fCreate) {
    int folder = csidl | (fCreate ? CSIDL_FLAG_CREATE : 0);
    // A null lpszPath is refused by SHGetFolderPathW and becomes FALSE like any other failure; the
    // HRESULT itself is lost.
    return SUCCEEDED(SHGetFolderPathW(hwndOwner, folder, nullptr, SHGFP_TYPE_CURRENT, lpszPath)) ? TRUE : FALSE;
}

// ---------------------------------------------------------------- known folders

namespace {

// Known folders: id, folder under the profile.
struct KnownFolder {
    // Points to the GUID constant; the search compares the GUID contents, so the caller's rfid may
    // be a copy.
    const KNOWNFOLDERID* id;
    const char16_t* tail;
};
const KnownFolder kKnownFolders[] = {
    {&FOLDERID_Profile, u""},
    {&FOLDERID_RoamingAppData, u"\\AppData\\Roaming"},
    {&FOLDERID_LocalAppData, u"\\AppData\\Local"},
    {&FOLDERID_LocalAppDataLow, u"\\AppData\\LocalLow"},
};

}  // namespace

extern "C" HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID rfid, DWORD dwFlags, HANDLE hToken, PWSTR* ppszPath) {
    if (ppszPath == nullptr) return E_INVALIDARG;
    *ppszPath = nullptr;
    // Stricter than SHGetFolderPathW: only a null token is taken, and any flag besides these two
    // is refused.
    if (hToken != nullptr || (dwFlags & ~static_cast<DWORD>(KF_FLAG_CREATE | KF_FLAG_DONT_VERIFY)) != 0)
        return E_INVALIDARG;
    const KnownFolder* row = nullptr;
    for (const KnownFolder& f : kKnownFolders)
        if (IsEqualGUID(*f.id, rfid)) row = &f;
    if (row == nullptr) return E_INVALIDARG;
    const std::u16string path = profile_dir() + row->tail;
    if (path.size() >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    std::string host;
    DWORD err = PlatMapPath(path.c_str(), &host);
    if (err != ERROR_SUCCESS) return HRESULT_FROM_WIN32(err);
    // Unless KF_FLAG_DONT_VERIFY is given, a missing folder is made whether or not KF_FLAG_CREATE
    // is set. With KF_FLAG_DONT_VERIFY the disk is neither checked nor changed.
    if ((dwFlags & KF_FLAG_DONT_VERIFY) == 0 && !host_dir_exists(host) && !PlatMakeHostDirs(host))
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    // Allocated after the other checks, so no failure path has memory to release. On success the
    // caller owns the string and frees it with CoTaskMemFree; on failure *ppszPath stays null.
    auto* out = static_cast<PWSTR>(CoTaskMemAlloc((path.size() + 1) * sizeof(WCHAR)));
    if (out == nullptr) return E_OUTOFMEMORY;
    std::memcpy(out, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
    *ppszPath = out;
    return S_OK;
}
