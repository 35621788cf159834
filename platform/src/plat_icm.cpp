// Image colour management stand-in: colour profiles opened from memory or
// from files of the machine, and the colour transforms made from them.
//
// A profile keeps a copy of its bytes; a transform records what it was
// made from (nothing is translated through it). Handles are opaque values, profiles and transforms in separate
// ranges, never reused in a process, so a second release of one is seen
// and counted (plat_icm_test.h). Reads profile files through the machine
// root. State is process-wide behind g_lock; a new machine root forgets it.

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "errhandlingapi.h"
#include "fileapi.h"
#include "icm.h"
#include "plat_icm_test.h"
#include "plat_internal.h"

namespace {

// Handles are made by arithmetic and are never dereferenced. Each kind steps by 4 from its base,
// so the first two profiles get 0x7C100000 and 0x7C100004. The bases lie 0x800000 apart, which
// gives kRangeSpan 0x200000 values, and the last profile handle is 0x7C8FFFFC, just below the
// first transform.
constexpr uintptr_t kProfileBase = 0x7C100000;
constexpr uintptr_t kTransformBase = 0x7C900000;
// Profiles and transforms a process may hold at once before the ranges
// would meet.
constexpr uintptr_t kRangeSpan = (kTransformBase - kProfileBase) / 4;

// Smallest profile: the ICC header.
constexpr size_t kHeaderBytes = 128;
constexpr const char16_t* kColorDirectory = u"C:\\Windows\\System32\\spool\\drivers\\color\\";

// Holds handle values, not shares in the profiles: closing a profile leaves the transforms that
// name it in place, still reporting the old value.
struct Transform {
    HPROFILE dest = nullptr;
    HPROFILE target = nullptr;
    DWORD flags = 0;
    LCSCSTYPE csType = 0;
    LCSGAMUTMATCH intent = 0;
};

std::mutex g_lock;
std::map<uintptr_t, std::vector<BYTE>> g_profiles;
std::map<uintptr_t, Transform> g_transforms;
// An index, not a handle: the handle is base + 4 * index, so index 3 gives 0x7C10000C.
uintptr_t g_nextProfile = 0;    // never reset: handles are not reused
uintptr_t g_nextTransform = 0;
// The open counts rise and fall with the maps. The opened and created totals only rise until a
// reset, and cBadReleases is shared by both release calls.
PLAT_ICM_COUNTS g_counts{};

// Takes g_lock itself, so it must not run on a thread that already holds it. Handles from before
// the reset are then unknown, and releasing one counts as a bad release.
void reset_icm() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_profiles.clear();
    g_transforms.clear();
    g_counts = PLAT_ICM_COUNTS{};
}

void register_reset() {
    static std::once_flag once;
    std::call_once(once, [] { PlatRegisterResetHook(reset_icm); });
}

uintptr_t key_of(HANDLE h) { return reinterpret_cast<uintptr_t>(h); }

// Widens each byte before shifting, because a first byte of 0x80 or more would overflow a signed
// int at << 24. Bytes 00 00 02 0C give 524.
uint32_t read_be32(const BYTE* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

// Whether the bytes are an ICC profile (see OpenColorProfileW).
bool is_profile(const std::vector<BYTE>& bytes) {
    // Must come first: it keeps the reads at offsets 0 to 3 and 36 to 39 inside the buffer.
    if (bytes.size() < kHeaderBytes) return false;
    const uint32_t declared = read_be32(bytes.data());
    // The declared size may be smaller than the buffer, so trailing bytes are accepted. With 200
    // bytes held, a declared 128 to 200 passes and 201 is refused as cut short.
    return declared >= kHeaderBytes && declared <= bytes.size() && std::memcmp(bytes.data() + 36, "acsp", 4) == 0;
}

// The bytes of a profile file; ERROR_SUCCESS or the error.
DWORD read_profile_file(const PROFILE& profile, std::vector<BYTE>* bytes) {
    const auto* name = static_cast<const WCHAR*>(profile.pProfileData);
    size_t cch = 0;
    // The size is in bytes and the name needs no terminator: the scan stops at the first null or
    // at the end of the data. "a.icm" with its null is 12 bytes, so most is 6 and cch is 5.
    const size_t most = profile.cbDataSize / sizeof(WCHAR);
    while (cch < most && name[cch] != 0) ++cch;
    if (cch == 0) return ERROR_INVALID_PARAMETER;
    std::u16string path(name, cch);
    // Only a name with neither a backslash nor a colon is looked up in the colour directory;
    // anything else goes to PlatMapPath as given.
    if (path.find(u'\\') == std::u16string::npos && path.find(u':') == std::u16string::npos)
        path = kColorDirectory + path;
    std::string host;
    DWORD error = PlatMapPath(path.c_str(), &host);
    if (error != ERROR_SUCCESS) return error;
    std::string data;
    error = PlatReadHostFile(host, &data);
    if (error != ERROR_SUCCESS) return error;
    bytes->assign(data.begin(), data.end());
    return ERROR_SUCCESS;
}

HANDLE fail(DWORD error) {
    SetLastError(error);
    return nullptr;
}

}  // namespace

extern "C" HPROFILE OpenColorProfileW(PPROFILE pProfile, DWORD dwDesiredAccess, DWORD dwShareMode,
                                      DWORD dwCreationMode) {
    (void)dwShareMode;
    register_reset();
    if (pProfile == nullptr || pProfile->pProfileData == nullptr || pProfile->cbDataSize == 0)
        return fail(ERROR_INVALID_PARAMETER);
    // Only reading an existing profile is supported. The share mode is ignored, since the bytes
    // are copied and no file stays open.
    if (dwDesiredAccess != PROFILE_READ || dwCreationMode != OPEN_EXISTING) return fail(ERROR_NOT_SUPPORTED);
    std::vector<BYTE> bytes;
    if (pProfile->dwType == PROFILE_MEMBUFFER) {
        const auto* p = static_cast<const BYTE*>(pProfile->pProfileData);
        bytes.assign(p, p + pProfile->cbDataSize);
    } else if (pProfile->dwType == PROFILE_FILENAME) {
        const DWORD error = read_profile_file(*pProfile, &bytes);
        if (error != ERROR_SUCCESS) return fail(error);
    } else {
        return fail(ERROR_INVALID_PARAMETER);
    }
    if (!is_profile(bytes)) return fail(ERROR_INVALID_PROFILE);
    DWORD error = 0;
    // Asked only after the arguments and bytes have passed, so a call that is bad in itself
    // reports its own error and never reaches the injected one.
    if (PlatFaultHit(PLAT_FAULT_COLOR_PROFILE, &error)) return fail(error);
    // Locked only now, so that file reading and checking do not hold up other callers.
    std::lock_guard<std::mutex> guard(g_lock);
    // Limits the handles ever issued, not those open now, because closing does not give an index
    // back.
    if (g_nextProfile >= kRangeSpan) return fail(ERROR_NOT_ENOUGH_MEMORY);
    const uintptr_t h = kProfileBase + 4 * g_nextProfile++;
    g_profiles[h] = std::move(bytes);
    ++g_counts.cProfilesOpen;
    ++g_counts.cProfilesOpened;
    return reinterpret_cast<HPROFILE>(h);
}

extern "C" BOOL CloseColorProfile(HPROFILE hProfile) {
    register_reset();
    std::lock_guard<std::mutex> guard(g_lock);
    // Null, a transform handle and an already closed profile all miss this map and end as bad
    // releases.
    if (g_profiles.erase(key_of(hProfile)) == 0) {
        ++g_counts.cBadReleases;
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    --g_counts.cProfilesOpen;
    return TRUE;
}

extern "C" HTRANSFORM CreateColorTransformW(LPLOGCOLORSPACEW pLogColorSpace, HPROFILE hDestProfile,
                                            HPROFILE hTargetProfile, DWORD dwFlags) {
    register_reset();
    // The low word picks the mode and the high bits pass unchecked. 0x00010002 gives mode 2, which
    // is accepted, and the whole value is recorded; a low word of 0 is refused.
    const DWORD mode = dwFlags & 0xFFFF;
    if (pLogColorSpace == nullptr || mode < PROOF_MODE || mode > BEST_MODE) return fail(ERROR_INVALID_PARAMETER);
    const LCSCSTYPE type = pLogColorSpace->lcsCSType;
    if (pLogColorSpace->lcsSignature != LCS_SIGNATURE || pLogColorSpace->lcsSize < sizeof(LOGCOLORSPACEW) ||
        (type != LCS_CALIBRATED_RGB && type != LCS_sRGB && type != LCS_WINDOWS_COLOR_SPACE))
        return fail(ERROR_INVALID_COLORSPACE);
    DWORD error = 0;
    std::lock_guard<std::mutex> guard(g_lock);
    // The target profile is optional but the destination is not: a null destination becomes key 0,
    // which is never in the map. The lock is held from here through the insert, so neither profile
    // can be closed in between.
    if (g_profiles.count(key_of(hDestProfile)) == 0 || (hTargetProfile != nullptr && g_profiles.count(key_of(hTargetProfile)) == 0))
        return fail(ERROR_INVALID_HANDLE);
    if (PlatFaultHit(PLAT_FAULT_COLOR_TRANSFORM, &error)) return fail(error);
    if (g_nextTransform >= kRangeSpan) return fail(ERROR_NOT_ENOUGH_MEMORY);
    Transform t;
    t.dest = hDestProfile;
    t.target = hTargetProfile;
    t.flags = dwFlags;
    t.csType = type;
    t.intent = pLogColorSpace->lcsIntent;
    const uintptr_t h = kTransformBase + 4 * g_nextTransform++;
    g_transforms[h] = std::move(t);
    ++g_counts.cTransformsOpen;
    ++g_counts.cTransformsCreated;
    return reinterpret_cast<HTRANSFORM>(h);
}

extern "C" BOOL DeleteColorTransform(HTRANSFORM hxform) {
    register_reset();
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_transforms.erase(key_of(hxform)) == 0) {
        ++g_counts.cBadReleases;
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    --g_counts.cTransformsOpen;
    return TRUE;
}

// ---------------------------------------------------------------- test controls

extern "C" void PlatIcmGetCounts(PLAT_ICM_COUNTS* counts) {
    if (counts == nullptr) return;
    std::lock_guard<std::mutex> guard(g_lock);
    *counts = g_counts;
}

extern "C" BOOL PlatIcmIsOpen(HANDLE h) {
    std::lock_guard<std::mutex> guard(g_lock);
    // The two ranges do not overlap, so a value can match in at most one map.
    return g_profiles.count(key_of(h)) != 0 || g_transforms.count(key_of(h)) != 0;
}

extern "C" DWORD PlatIcmGetProfileBytes(HPROFILE hProfile, BYTE* pb, DWORD cbMax) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_profiles.find(key_of(hProfile));
    if (it == g_profiles.end()) return 0;
    const std::vector<BYTE>& bytes = it->second;
    // Copies at most cbMax bytes but returns the full size, so a null pb asks for the size alone.
    // A 200-byte profile with cbMax 128 copies 128 and returns 200. A result of 0 means an unknown
    // handle, as stored profiles have at least kHeaderBytes.
    if (pb != nullptr) std::memcpy(pb, bytes.data(), bytes.size() < cbMax ? bytes.size() : cbMax);
    return static_cast<DWORD>(bytes.size());
}

extern "C" BOOL PlatIcmGetTransformInfo(HTRANSFORM hxform, PLAT_ICM_TRANSFORM_INFO* info) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_transforms.find(key_of(hxform));
    // On failure info is left untouched and no last error is set.
    if (it == g_transforms.end() || info == nullptr) return FALSE;
    info->hDestProfile = it->second.dest;
    info->hTargetProfile = it->second.target;
    info->dwFlags = it->second.flags;
    info->lcsCSType = it->second.csType;
    info->lcsIntent = it->second.intent;
    return TRUE;
}
