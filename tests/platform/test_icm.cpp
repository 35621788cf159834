// The colour-management stand-in: profiles from memory and from files, the
// ICC header check, transforms and their arguments, injected faults, and the
// handle counts that show each handle released exactly once.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fileapi.h"
#include "plat_fixture.h"
#include "plat_icm_test.h"
#include "plat_test.h"
#include "windows.h"

namespace {

class Icm : public PlatTest {};

// A profile of `size` bytes: an ICC header that declares `declared` bytes
// (0: size) with the "acsp" signature, then zeros.
std::vector<BYTE> Profile(size_t size, uint32_t declared = 0, const char* signature = "acsp") {
    std::vector<BYTE> p(size, 0);
    if (declared == 0) declared = static_cast<uint32_t>(size);
    if (size >= 4) {
        p[0] = static_cast<BYTE>(declared >> 24);
        p[1] = static_cast<BYTE>(declared >> 16);
        p[2] = static_cast<BYTE>(declared >> 8);
        p[3] = static_cast<BYTE>(declared);
    }
    if (size >= 40) std::memcpy(p.data() + 36, signature, 4);
    return p;
}

HPROFILE OpenMemory(std::vector<BYTE>& bytes, DWORD size) {
    PROFILE profile{PROFILE_MEMBUFFER, bytes.data(), size};
    return OpenColorProfileW(&profile, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

LOGCOLORSPACEW SrgbSpace() {
    LOGCOLORSPACEW cs{};
    cs.lcsSignature = LCS_SIGNATURE;
    cs.lcsVersion = 0x400;
    cs.lcsSize = sizeof cs;
    cs.lcsCSType = LCS_sRGB;
    cs.lcsIntent = LCS_GM_IMAGES;
    return cs;
}

PLAT_ICM_COUNTS Counts() {
    PLAT_ICM_COUNTS c{};
    PlatIcmGetCounts(&c);
    return c;
}

// Which memory profiles open: the header rules, at their boundaries.
TEST_F(Icm, MemoryProfilesNeedAnIccHeader) {
    struct Case {
        size_t size;
        DWORD given;  // cbDataSize passed
        uint32_t declared;
        const char* signature;
        DWORD error;  // 0: opens
    } cases[] = {
        {132, 132, 0, "acsp", 0},
        {128, 128, 0, "acsp", 0},
        {132, 132, 128, "acsp", 0},                      // declares fewer bytes than given
        {132, 0, 0, "acsp", ERROR_INVALID_PARAMETER},    // size 0
        {127, 127, 0, "acsp", ERROR_INVALID_PROFILE},    // shorter than the header
        {132, 132, 133, "acsp", ERROR_INVALID_PROFILE},  // declares more than given
        {132, 132, 127, "acsp", ERROR_INVALID_PROFILE},
        {132, 132, 0, "ascp", ERROR_INVALID_PROFILE},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        std::vector<BYTE> bytes = Profile(cases[i].size, cases[i].declared, cases[i].signature);
        SetLastError(0xDEADBEEF);
        HPROFILE h = OpenMemory(bytes, cases[i].given);
        if (cases[i].error == 0) {
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(PlatIcmGetProfileBytes(h, nullptr, 0), cases[i].given);
            EXPECT_TRUE(CloseColorProfile(h));
        } else {
            EXPECT_EQ(h, nullptr);
            EXPECT_EQ(GetLastError(), cases[i].error);
        }
    }
    PROFILE none{PROFILE_MEMBUFFER, nullptr, 132};
    EXPECT_EQ(OpenColorProfileW(&none, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING), nullptr);
    EXPECT_EQ(OpenColorProfileW(nullptr, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING), nullptr);
    std::vector<BYTE> good = Profile(132);
    PROFILE writable{PROFILE_MEMBUFFER, good.data(), 132};
    SetLastError(0);
    EXPECT_EQ(OpenColorProfileW(&writable, PROFILE_READWRITE, 0, OPEN_EXISTING), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(Counts().cProfilesOpen, 0u);
}

// The profile is a copy: changing the caller's bytes afterwards changes nothing.
TEST_F(Icm, MemoryProfileIsCopied) {
    std::vector<BYTE> bytes = Profile(140);
    bytes[139] = 0x5A;
    HPROFILE h = OpenMemory(bytes, 140);
    ASSERT_NE(h, nullptr);
    bytes[139] = 0;
    BYTE held[140] = {};
    EXPECT_EQ(PlatIcmGetProfileBytes(h, held, sizeof held), 140u);
    EXPECT_EQ(held[139], 0x5A);
    EXPECT_TRUE(CloseColorProfile(h));
}

// File profiles: a bare name from the colour directory, a full path, a
// missing file and a file that is not a profile.
TEST_F(Icm, FileProfiles) {
    const std::vector<BYTE> bytes = Profile(200);
    WriteHostFile("C/Windows/System32/spool/drivers/color/sample.icm", std::string(bytes.begin(), bytes.end()));
    WriteHostFile("C/Profiles/other.icc", std::string(bytes.begin(), bytes.end()));
    WriteHostFile("C/Profiles/text.icc", std::string(200, 'x'));
    struct Case {
        const WCHAR* name;
        DWORD error;
    } cases[] = {
        {u"SAMPLE.ICM", 0},
        {u"C:\\Profiles\\other.icc", 0},
        {u"missing.icm", ERROR_FILE_NOT_FOUND},
        {u"C:\\Profiles\\text.icc", ERROR_INVALID_PROFILE},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        std::u16string name = cases[i].name;
        PROFILE p{PROFILE_FILENAME, name.data(), static_cast<DWORD>((name.size() + 1) * sizeof(WCHAR))};
        SetLastError(0);
        HPROFILE h = OpenColorProfileW(&p, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
        if (cases[i].error == 0) {
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(PlatIcmGetProfileBytes(h, nullptr, 0), 200u);
            EXPECT_TRUE(CloseColorProfile(h));
        } else {
            EXPECT_EQ(h, nullptr);
            EXPECT_EQ(GetLastError(), cases[i].error);
        }
    }
}

// A transform records its profiles, mode and colour space; its arguments
// are checked; the profiles may be closed before it is deleted.
TEST_F(Icm, TransformsFromOpenProfiles) {
    std::vector<BYTE> bytes = Profile(132);
    HPROFILE dest = OpenMemory(bytes, 132);
    HPROFILE target = OpenMemory(bytes, 132);
    ASSERT_NE(dest, nullptr);
    ASSERT_NE(target, nullptr);
    LOGCOLORSPACEW cs = SrgbSpace();
    HTRANSFORM plain = CreateColorTransformW(&cs, dest, nullptr, BEST_MODE);
    ASSERT_NE(plain, nullptr);
    HTRANSFORM proof = CreateColorTransformW(&cs, dest, target, PROOF_MODE);
    ASSERT_NE(proof, nullptr);
    EXPECT_NE(plain, proof);
    PLAT_ICM_TRANSFORM_INFO info{};
    ASSERT_TRUE(PlatIcmGetTransformInfo(plain, &info));
    EXPECT_EQ(info.hDestProfile, dest);
    EXPECT_EQ(info.hTargetProfile, nullptr);
    EXPECT_EQ(info.dwFlags, static_cast<DWORD>(BEST_MODE));
    EXPECT_EQ(info.lcsCSType, LCS_sRGB);
    EXPECT_EQ(info.lcsIntent, LCS_GM_IMAGES);
    ASSERT_TRUE(PlatIcmGetTransformInfo(proof, &info));
    EXPECT_EQ(info.hTargetProfile, target);
    EXPECT_FALSE(PlatIcmGetTransformInfo(dest, &info));

    struct Case {
        LOGCOLORSPACEW cs;
        bool nullSpace;
        HPROFILE dest;
        HPROFILE target;
        DWORD flags;
        DWORD error;
    } cases[] = {
        {cs, true, dest, nullptr, BEST_MODE, ERROR_INVALID_PARAMETER},
        {cs, false, dest, nullptr, 0, ERROR_INVALID_PARAMETER},
        {cs, false, dest, nullptr, 4, ERROR_INVALID_PARAMETER},
        {cs, false, nullptr, nullptr, BEST_MODE, ERROR_INVALID_HANDLE},
        {cs, false, plain, nullptr, BEST_MODE, ERROR_INVALID_HANDLE},  // a transform is not a profile
        {cs, false, dest, reinterpret_cast<HPROFILE>(0x1234), BEST_MODE, ERROR_INVALID_HANDLE},
    };
    LOGCOLORSPACEW bad[3] = {cs, cs, cs};
    bad[0].lcsSignature = 0;
    bad[1].lcsSize = sizeof(LOGCOLORSPACEW) - 1;
    bad[2].lcsCSType = 7;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        SetLastError(0);
        EXPECT_EQ(CreateColorTransformW(cases[i].nullSpace ? nullptr : &cases[i].cs, cases[i].dest, cases[i].target,
                                        cases[i].flags),
                  nullptr);
        EXPECT_EQ(GetLastError(), cases[i].error);
    }
    for (LOGCOLORSPACEW& b : bad) {
        SetLastError(0);
        EXPECT_EQ(CreateColorTransformW(&b, dest, nullptr, BEST_MODE), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_COLORSPACE));
    }
    // The profiles go first; the transforms still delete.
    EXPECT_TRUE(CloseColorProfile(dest));
    EXPECT_TRUE(CloseColorProfile(target));
    EXPECT_TRUE(PlatIcmIsOpen(plain));
    EXPECT_TRUE(DeleteColorTransform(plain));
    EXPECT_TRUE(DeleteColorTransform(proof));
    const PLAT_ICM_COUNTS c = Counts();
    EXPECT_EQ(c.cProfilesOpen, 0u);
    EXPECT_EQ(c.cTransformsOpen, 0u);
    EXPECT_EQ(c.cTransformsCreated, 2u);
    EXPECT_EQ(c.cBadReleases, 0u);
}

// Each handle is released once: second releases, crossed kinds and unknown
// values fail and are counted; handles are never handed out again.
TEST_F(Icm, CountsEveryRelease) {
    std::vector<BYTE> bytes = Profile(132);
    LOGCOLORSPACEW cs = SrgbSpace();
    HPROFILE p1 = OpenMemory(bytes, 132);
    HTRANSFORM t1 = CreateColorTransformW(&cs, p1, nullptr, BEST_MODE);
    ASSERT_NE(t1, nullptr);
    PLAT_ICM_COUNTS c = Counts();
    EXPECT_EQ(c.cProfilesOpen, 1u);
    EXPECT_EQ(c.cTransformsOpen, 1u);
    EXPECT_TRUE(DeleteColorTransform(t1));
    EXPECT_TRUE(CloseColorProfile(p1));
    SetLastError(0);
    EXPECT_FALSE(DeleteColorTransform(t1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseColorProfile(p1));
    HPROFILE p2 = OpenMemory(bytes, 132);
    EXPECT_NE(p2, p1);
    EXPECT_FALSE(DeleteColorTransform(p2));  // a profile handle is not a transform
    EXPECT_FALSE(CloseColorProfile(nullptr));
    EXPECT_TRUE(PlatIcmIsOpen(p2));
    EXPECT_FALSE(PlatIcmIsOpen(p1));
    c = Counts();
    EXPECT_EQ(c.cProfilesOpen, 1u);
    EXPECT_EQ(c.cProfilesOpened, 2u);
    EXPECT_EQ(c.cTransformsOpen, 0u);
    EXPECT_EQ(c.cBadReleases, 4u);
    EXPECT_TRUE(CloseColorProfile(p2));
}

// Faults: the second open fails with the injected error, then a transform
// creation; nothing is left open by the failures.
TEST_F(Icm, InjectedFaults) {
    std::vector<BYTE> bytes = Profile(132);
    LOGCOLORSPACEW cs = SrgbSpace();
    PlatInjectFault(PLAT_FAULT_COLOR_PROFILE, 2, ERROR_NOT_ENOUGH_MEMORY, FALSE);
    HPROFILE first = OpenMemory(bytes, 132);
    ASSERT_NE(first, nullptr);
    SetLastError(0);
    EXPECT_EQ(OpenMemory(bytes, 132), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    PlatInjectFault(PLAT_FAULT_COLOR_TRANSFORM, 1, ERROR_INVALID_PROFILE, FALSE);
    SetLastError(0);
    EXPECT_EQ(CreateColorTransformW(&cs, first, nullptr, BEST_MODE), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PROFILE));
    HTRANSFORM t = CreateColorTransformW(&cs, first, nullptr, BEST_MODE);
    EXPECT_NE(t, nullptr);
    EXPECT_TRUE(DeleteColorTransform(t));
    EXPECT_TRUE(CloseColorProfile(first));
    const PLAT_ICM_COUNTS c = Counts();
    EXPECT_EQ(c.cProfilesOpened, 1u);
    EXPECT_EQ(c.cTransformsCreated, 1u);
    EXPECT_EQ(c.cProfilesOpen + c.cTransformsOpen + c.cBadReleases, 0u);
}

// A new machine root forgets what the last one held.
TEST_F(Icm, NewRootForgetsHandles) {
    std::vector<BYTE> bytes = Profile(132);
    HPROFILE h = OpenMemory(bytes, 132);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(PlatSetRoot(root_.c_str()));
    EXPECT_FALSE(PlatIcmIsOpen(h));
    const PLAT_ICM_COUNTS c = Counts();
    EXPECT_EQ(c.cProfilesOpen + c.cProfilesOpened + c.cBadReleases, 0u);
}

}  // namespace
