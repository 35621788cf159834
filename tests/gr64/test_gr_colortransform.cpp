// Colour transforms of the renderer, counted by the colour-management
// stand-in: every profile and transform is released exactly once, by the
// delete of its own handle, by disabling the device, or by the device a
// reset hands them to.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gr_unit_device.h"
#include "icm.h"
#include "plat_fixture.h"
#include "plat_icm_test.h"
#include "plat_test.h"

namespace {

// A minimal profile: the 128-byte header with its size (big-endian) and
// the signature "acsp".
std::string Profile(uint32_t size = 132) {
    // The string starts as zero bytes and the size goes into the first four, highest byte first:
    // 132 becomes 00 00 00 84, 140 becomes 00 00 00 8C.
    std::string p(size, '\0');
    p[0] = static_cast<char>(size >> 24);
    p[1] = static_cast<char>(size >> 16);
    p[2] = static_cast<char>(size >> 8);
    p[3] = static_cast<char>(size);
    // Four bytes go to offset 36 without a terminator, so size must be at least 40 or the copy
    // runs past the string.
    std::memcpy(&p[36], "acsp", 4);
    return p;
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

// The tests expect absolute counts, such as one transform created, so they rely on the counters
// standing at zero when a test begins.
class GrColorTransform : public PlatTest {
protected:
    // Taking the profile by value gives the driver call a writable buffer that lives until it
    // returns. An empty string becomes a null pointer with size 0.
    HANDLE Create(RenderDevice* d, std::string profile) {
        LOGCOLORSPACEW cs = SrgbSpace();
        // The bytes go in as the destination profile; source and target stay null, hence the null
        // hTargetProfile expected in the first test.
        return DrvIcmCreateColorTransform(d, &cs, nullptr, 0, profile.empty() ? nullptr : &profile[0],
                                          static_cast<ULONG>(profile.size()), nullptr, 0, 0);
    }
    UnitDevice unit_;
};

TEST_F(GrColorTransform, CreateThenDeleteReleasesBothOnce) {
    RenderDevice* d = unit_.device();
    HANDLE t = Create(d, Profile());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(d->icmTransform, t);
    ASSERT_NE(d->icmProfile, nullptr);
    PLAT_ICM_TRANSFORM_INFO info{};
    ASSERT_TRUE(PlatIcmGetTransformInfo(t, &info));
    EXPECT_EQ(info.hDestProfile, d->icmProfile);
    EXPECT_EQ(info.hTargetProfile, nullptr);
    EXPECT_EQ(info.dwFlags & 0xFFFF, static_cast<DWORD>(BEST_MODE));
    EXPECT_EQ(PlatIcmGetProfileBytes(d->icmProfile, nullptr, 0), 132u);
    EXPECT_EQ(Counts().cProfilesOpen, 1u);
    EXPECT_EQ(Counts().cTransformsOpen, 1u);

    EXPECT_TRUE(DrvIcmDeleteColorTransform(d, t));
    EXPECT_EQ(d->icmTransform, nullptr);
    EXPECT_EQ(d->icmProfile, nullptr);
    // A second delete, and a handle the device never made, release nothing.
    EXPECT_TRUE(DrvIcmDeleteColorTransform(d, t));
    // The device answers TRUE even for a handle it does not hold; the zero in cBadReleases below
    // shows that neither this value nor the stale t was passed on for release.
    EXPECT_TRUE(DrvIcmDeleteColorTransform(d, reinterpret_cast<HANDLE>(0x1234)));
    const PLAT_ICM_COUNTS c = Counts();
    EXPECT_EQ(c.cProfilesOpen, 0u);
    EXPECT_EQ(c.cTransformsOpen, 0u);
    EXPECT_EQ(c.cBadReleases, 0u);
}

TEST_F(GrColorTransform, FailuresKeepNothing) {
    RenderDevice* d = unit_.device();
    // PLAT_FAULT_COUNT stands for no fault at all: those cases must fail from their bytes alone.
    struct Case {
        const char* name;
        std::string profile;
        PLAT_FAULT fault;
    } cases[] = {
        {"0-byte profile", "", PLAT_FAULT_COUNT},
        {"bytes that are no profile", std::string(200, 'x'), PLAT_FAULT_COUNT},
        {"profile cannot be opened", Profile(), PLAT_FAULT_COLOR_PROFILE},
        {"transform cannot be made: its profile is closed again", Profile(), PLAT_FAULT_COLOR_TRANSFORM},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 1 makes the first call of that kind fail. In the transform case the profile is open
        // by then, which is what gives the zero in cProfilesOpen its meaning.
        if (c.fault != PLAT_FAULT_COUNT) PlatInjectFault(c.fault, 1, ERROR_NOT_ENOUGH_MEMORY, FALSE);
        EXPECT_EQ(Create(d, c.profile), nullptr);
        PlatClearFaults();
        EXPECT_EQ(d->icmTransform, nullptr);
        EXPECT_EQ(d->icmProfile, nullptr);
        EXPECT_EQ(Counts().cProfilesOpen, 0u);
        EXPECT_EQ(Counts().cTransformsOpen, 0u);
    }
    // A null device makes the delete fail, whereas an unknown handle on a working device is
    // answered with TRUE.
    EXPECT_FALSE(DrvIcmDeleteColorTransform(nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    std::string p = Profile();
    LOGCOLORSPACEW cs = SrgbSpace();
    EXPECT_EQ(DrvIcmCreateColorTransform(nullptr, &cs, nullptr, 0, &p[0], 132, nullptr, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(GrColorTransform, EachTransformKeepsItsProfileUntilItsOwnDelete) {
    RenderDevice* d = unit_.device();
    HANDLE first = Create(d, Profile());
    // The size of 140 tells this profile from the 132-byte one when the device's current profile
    // is measured below.
    HANDLE second = Create(d, Profile(140));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The device's fields show just the newest pair; the older one stays open although they no
    // longer name it.
    EXPECT_EQ(d->icmTransform, second);
    EXPECT_EQ(Counts().cProfilesOpen, 2u);

    // Deleting the older one leaves the newer pair alone.
    EXPECT_TRUE(DrvIcmDeleteColorTransform(d, first));
    EXPECT_FALSE(PlatIcmIsOpen(first));
    EXPECT_TRUE(PlatIcmIsOpen(second));
    EXPECT_EQ(d->icmTransform, second);
    EXPECT_EQ(PlatIcmGetProfileBytes(d->icmProfile, nullptr, 0), 140u);

    // What remains goes with the device.
    Create(d, Profile());
    // Two pairs are open here, the 140-byte one and the unnamed one just made, so a release that
    // looked only at the current fields would leave a profile and a transform open.
    GrReleaseColorTransforms(d);
    const PLAT_ICM_COUNTS c = Counts();
    EXPECT_EQ(c.cProfilesOpen, 0u);
    EXPECT_EQ(c.cTransformsOpen, 0u);
    EXPECT_EQ(c.cBadReleases, 0u);
    EXPECT_EQ(d->icmTransform, nullptr);
}

TEST_F(GrColorTransform, ResetHandsTheClaimOver) {
    UnitDevice other;
    RenderDevice* o = unit_.device();
    RenderDevice* n = other.device();
    HANDLE t = Create(o, Profile());
    ASSERT_NE(t, nullptr);
    GrMoveColorTransforms(o, n);
    EXPECT_EQ(o->icmTransform, nullptr);
    EXPECT_EQ(n->icmTransform, t);
    GrReleaseColorTransforms(o);  // the old device is disabled: nothing of its own
    EXPECT_TRUE(PlatIcmIsOpen(t));
    EXPECT_TRUE(DrvIcmDeleteColorTransform(n, t));
    // The pair has already gone through n, so nothing may be left to release; a second release
    // would show in cBadReleases.
    GrReleaseColorTransforms(n);
    const PLAT_ICM_COUNTS c = Counts();
    EXPECT_EQ(c.cTransformsCreated, 1u);
    EXPECT_EQ(c.cTransformsOpen, 0u);
    EXPECT_EQ(c.cProfilesOpen, 0u);
    EXPECT_EQ(c.cBadReleases, 0u);
}

// ---------------------------------------------------------------- font queries

using GrFontQueries = GrColorTransform;

TEST_F(GrFontQueries, OfferNoDeviceFonts) {
    RenderDevice* d = unit_.device();
    // 77 is there to be overwritten: the 0 expected afterwards proves that id is written even when
    // the query fails.
    ULONG_PTR id = 77;
    SetLastError(0);
    EXPECT_EQ(DrvQueryFont(d, 0, 1, &id), nullptr);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    id = 77;
    SetLastError(0);
    // No kerning pairs is not a null answer: the result is a list holding just its all-zero
    // terminator.
    const auto* pairs = static_cast<const FD_KERNINGPAIR*>(DrvQueryFontTree(d, 0, 1, QFT_KERNPAIRS, &id));
    ASSERT_NE(pairs, nullptr);
    EXPECT_EQ(pairs->wcFirst, 0);
    EXPECT_EQ(pairs->wcSecond, 0);
    EXPECT_EQ(pairs->fwdKern, 0);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(DrvQueryFontTree(d, 0, 1, QFT_GLYPHSET, &id), nullptr);
    EXPECT_EQ(GetLastError(), 0u);  // no error for the glyph set
    EXPECT_EQ(DrvQueryFontTree(d, 0, 1, QFT_LIGATURES, &id), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The ligature query left this same error code behind, so without the reset the next check
    // could pass on the old value.
    SetLastError(0);
    EXPECT_EQ(DrvQueryFontTree(nullptr, 0, 1, QFT_KERNPAIRS, &id), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    EXPECT_EQ(DrvQueryFontData(d, nullptr, 0, 0, nullptr, nullptr, 0), static_cast<LONG>(FD_ERROR));

    // Zero glyphs need no output array, so null pointers are accepted; 3 glyphs or mode 2 are
    // refused. The null device differs from the other refusals: FALSE, with the last error left at
    // 0.
    struct {
        DHPDEV device;
        ULONG mode;
        ULONG glyphs;
        BOOL result;
        DWORD error;
    } widths[] = {
        {d, QAW_GETWIDTHS, 0, TRUE, 0},
        {d, QAW_GETEASYWIDTHS, 0, TRUE, 0},
        {d, QAW_GETWIDTHS, 3, FALSE, ERROR_INVALID_PARAMETER},
        {d, 2, 0, FALSE, ERROR_INVALID_PARAMETER},
        {nullptr, QAW_GETWIDTHS, 0, FALSE, 0},
    };
    for (const auto& w : widths) {
        SetLastError(0);
        EXPECT_EQ(DrvQueryAdvanceWidths(w.device, nullptr, w.mode, nullptr, nullptr, w.glyphs), w.result);
        EXPECT_EQ(GetLastError(), w.error);
    }
    EXPECT_EQ(DrvGetGlyphMode(d, nullptr), static_cast<ULONG>(FO_GLYPHBITS));
    EXPECT_EQ(DrvGetGlyphMode(nullptr, nullptr), static_cast<ULONG>(FO_GLYPHBITS));
}

}  // namespace
