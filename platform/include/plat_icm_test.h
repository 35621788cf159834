// Test controls of the colour-management stand-in: what is open, and the
// releases that went wrong. Only tests, the print harness and the host
// program use them. Faults: PLAT_FAULT_COLOR_PROFILE and
// PLAT_FAULT_COLOR_TRANSFORM (plat_test.h). A new machine root forgets
// every handle and clears the counts.
#pragma once

#include "icm.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PLAT_ICM_COUNTS {
    ULONG cProfilesOpen;       // opened and not closed
    ULONG cTransformsOpen;     // created and not deleted
    ULONG cProfilesOpened;     // successful OpenColorProfileW calls
    ULONG cTransformsCreated;  // successful CreateColorTransformW calls
    ULONG cBadReleases;        // CloseColorProfile / DeleteColorTransform of a handle
                               // that was not open (a second release, a profile
                               // handle as a transform, an unknown value)
} PLAT_ICM_COUNTS;
void PlatIcmGetCounts(PLAT_ICM_COUNTS* counts);

// Whether a profile or transform handle is open now.
BOOL PlatIcmIsOpen(HANDLE h);

// What a live profile holds: its size in bytes (at most cbMax bytes copied
// into pb, which may be null). 0 for a handle that is not an open profile.
DWORD PlatIcmGetProfileBytes(HPROFILE hProfile, BYTE* pb, DWORD cbMax);

// What a live transform was made from: the destination and target profile
// handles as passed (the target may be null), dwFlags and the colour
// space's lcsCSType and lcsIntent. FALSE for a handle that is not a live
// transform (the record is untouched).
typedef struct PLAT_ICM_TRANSFORM_INFO {
    HPROFILE hDestProfile;
    HPROFILE hTargetProfile;
    DWORD dwFlags;
    LCSCSTYPE lcsCSType;
    LCSGAMUTMATCH lcsIntent;
} PLAT_ICM_TRANSFORM_INFO;
BOOL PlatIcmGetTransformInfo(HTRANSFORM hxform, PLAT_ICM_TRANSFORM_INFO* info);

#ifdef __cplusplus
}
#endif
