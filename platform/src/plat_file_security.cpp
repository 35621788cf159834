// File security: SetFileSecurityW and SetKernelObjectSecurity, and the test
// controls that read back what was applied.
//
// The stand-in's file calls enforce no access lists. What a caller applies is
// kept per host file (device and inode, so every name of a hard-linked file
// shares it, as on NTFS) in a table of this process, cleared when the
// machine root changes. Guarded by g_lock.

#include <sys/stat.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "errhandlingapi.h"
#include "plat_internal.h"
#include "securitybaseapi.h"

namespace {

// Security kept as text for one file. The two parts are set independently, so either can be empty
// while the other is filled.
struct AppliedSecurity {
    std::string owner;  // "O:..." or ""
    std::string dacl;   // "D:..." or ""
};

std::mutex g_lock;
std::map<std::pair<uint64_t, uint64_t>, AppliedSecurity> g_applied;
DWORD g_count = 0;
// Stays true across resets, because the registration is needed once per process, not once per
// machine root.
bool g_hooked = false;

// Takes g_lock itself, and std::mutex is not recursive, so it must not be reached by a thread that
// already holds the lock.
void reset_security() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_applied.clear();
    g_count = 0;
}

// Each exported function calls this before it touches the table. Registration happens under
// g_lock, so PlatRegisterResetHook must not run the callback on the spot.
void hook() {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_hooked) return;
    g_hooked = true;
    PlatRegisterResetHook(reset_security);
}

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Other bits are refused, not ignored: owner plus group is 1 | 2 = 3, which leaves 2 after
// masking, and the call fails.
constexpr SECURITY_INFORMATION kKnownInfo = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

// Keeps the parts of sd that info names for the file (dev, ino).
BOOL apply(uint64_t dev, uint64_t ino, SECURITY_INFORMATION info, const void* sd) {
    // All checks and text conversion come before the lock and the table lookup, so a failed call
    // leaves neither an entry nor a count.
    if (sd == nullptr || IsValidSecurityDescriptor(const_cast<void*>(sd)) == FALSE)
        return fail(ERROR_INVALID_SECURITY_DESCR);
    std::string owner = PlatSecurityOwnerText(sd);
    std::string dacl = PlatSecurityToText(sd);
    if ((info & OWNER_SECURITY_INFORMATION) != 0 && owner.empty()) return fail(ERROR_INVALID_OWNER);
    std::lock_guard<std::mutex> guard(g_lock);
    // Creates the entry on first use and otherwise merges: an owner-only call followed by a
    // DACL-only call leaves both parts set.
    AppliedSecurity& a = g_applied[{dev, ino}];
    if (info & OWNER_SECURITY_INFORMATION) a.owner = owner;
    if (info & DACL_SECURITY_INFORMATION) a.dacl = dacl;
    // Counts successful calls, not files: two calls on one file add 2 but leave one entry.
    ++g_count;
    return TRUE;
}

}  // namespace

extern "C" BOOL SetFileSecurityW(LPCWSTR lpFileName, SECURITY_INFORMATION SecurityInformation,
                                 PSECURITY_DESCRIPTOR pSecurityDescriptor) {
    hook();
    if (lpFileName == nullptr || (SecurityInformation & ~kKnownInfo) != 0 || SecurityInformation == 0)
        return fail(ERROR_INVALID_PARAMETER);
    std::string host;
    DWORD err = PlatMapPath(lpFileName, &host);
    if (err != ERROR_SUCCESS) return fail(err);
    struct stat st;
    // stat follows symbolic links, so the entry belongs to the target.
    if (stat(host.c_str(), &st) != 0) return fail(PlatErrorFromErrno(errno));
    return apply(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), SecurityInformation,
                 pSecurityDescriptor);
}

extern "C" BOOL SetKernelObjectSecurity(HANDLE Handle, SECURITY_INFORMATION SecurityInformation,
                                        PSECURITY_DESCRIPTOR SecurityDescriptor) {
    hook();
    if ((SecurityInformation & ~kKnownInfo) != 0 || SecurityInformation == 0) return fail(ERROR_INVALID_PARAMETER);
    uint64_t dev = 0;
    uint64_t ino = 0;
    DWORD access = 0;
    if (!PlatFileHandleIdentity(Handle, &dev, &ino, &access)) return fail(ERROR_INVALID_HANDLE);
    // Either of these bits stands for both WRITE_DAC and WRITE_OWNER below. A request for both
    // parts otherwise needs both rights.
    const bool all = (access & (GENERIC_ALL | MAXIMUM_ALLOWED)) != 0;
    if ((SecurityInformation & DACL_SECURITY_INFORMATION) && !all && (access & WRITE_DAC) == 0)
        return fail(ERROR_ACCESS_DENIED);
    if ((SecurityInformation & OWNER_SECURITY_INFORMATION) && !all && (access & WRITE_OWNER) == 0)
        return fail(ERROR_ACCESS_DENIED);
    return apply(dev, ino, SecurityInformation, SecurityDescriptor);
}

// ---------------------------------------------------------------- test controls

extern "C" DWORD PlatGetFileSecurityText(LPCWSTR path, char* buf, DWORD cbBuf) {
    hook();
    if (buf != nullptr && cbBuf > 0) buf[0] = 0;
    std::string host;
    // Here a final symbolic link is looked up under its own inode, not its target's.
    if (path == nullptr || PlatMapPath(path, &host, PLAT_MAP_NO_FOLLOW_LAST) != ERROR_SUCCESS) return 0;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return 0;
    std::string text;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto it = g_applied.find({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
        if (it == g_applied.end()) return 0;
        text = it->second.owner + it->second.dacl;
    }
    if (buf != nullptr && cbBuf > 0) {
        // With cbBuf 8 and 20 bytes of text, 7 are copied and the terminator goes in buf[7]. The
        // return value is still 20, so a result of cbBuf or more means truncation. The cbBuf > 0
        // test keeps the subtraction from wrapping.
        size_t n = text.size() < cbBuf - 1 ? text.size() : cbBuf - 1;
        std::memcpy(buf, text.data(), n);
        buf[n] = 0;
    }
    return static_cast<DWORD>(text.size());
}

// Successful applies since the last reset, through either setter.
extern "C" DWORD PlatGetFileSecurityCount(void) {
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    return g_count;
}
