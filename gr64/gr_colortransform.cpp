// Colour transforms the engine asks for when an application matches colours
// on the device: each transform is made from the destination profile the
// engine passes in memory and is held with that profile until the engine
// deletes it, the device is disabled, or a reset hands both to the new
// device. Nothing else in the driver uses the transforms.
//
// Each pair {transform, profile} is one GlobalAlloc node of the device's
// chain (not on the block list, so a reset can hand the chain over);
// icmTransform and icmProfile name the pair made last. No lock: a device
// belongs to one thread.

#include "gr_private.h"
#include "icm.h"

struct GrColorTransformPair {
    GrColorTransformPair* next;
    HTRANSFORM transform;
    HPROFILE profile;
};

namespace {

void release_pair(GrColorTransformPair* p) {
    if (p->transform != nullptr) DeleteColorTransform(p->transform);
    if (p->profile != nullptr) CloseColorProfile(p->profile);
    GlobalFree(p);
}

// icmTransform and icmProfile follow the chain's first pair (the newest).
void name_newest(RenderDevice* d) {
    const GrColorTransformPair* p = d->icmPairs;
    d->icmTransform = p != nullptr ? p->transform : nullptr;
    d->icmProfile = p != nullptr ? p->profile : nullptr;
}

}  // namespace

HANDLE APIENTRY DrvIcmCreateColorTransform(DHPDEV dhpdev, LPLOGCOLORSPACEW pLogColorSpace, PVOID, ULONG,
                                           PVOID pvDestProfile, ULONG cjDestProfile, PVOID, ULONG, DWORD) {
    auto* d = reinterpret_cast<RenderDevice*>(dhpdev);
    if (!GrIsValidRenderDevice(d)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    PROFILE profile{};
    profile.dwType = PROFILE_MEMBUFFER;
    profile.pProfileData = pvDestProfile;
    profile.cbDataSize = cjDestProfile;
    HPROFILE opened = OpenColorProfileW(&profile, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (opened == nullptr) return nullptr;
    auto* pair = static_cast<GrColorTransformPair*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(GrColorTransformPair)));
    HTRANSFORM transform = nullptr;
    if (pair != nullptr)
        transform = CreateColorTransformW(pLogColorSpace, opened, nullptr, BEST_MODE);
    if (transform == nullptr) {
        // A profile without a transform is not kept: nothing would release it.
        CloseColorProfile(opened);
        if (pair != nullptr) GlobalFree(pair);
        return nullptr;
    }
    pair->transform = transform;
    pair->profile = opened;
    pair->next = d->icmPairs;
    d->icmPairs = pair;
    name_newest(d);
    return transform;
}

BOOL APIENTRY DrvIcmDeleteColorTransform(DHPDEV dhpdev, HANDLE hcmXform) {
    auto* d = reinterpret_cast<RenderDevice*>(dhpdev);
    if (!GrIsValidRenderDevice(d)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    for (GrColorTransformPair** link = &d->icmPairs; hcmXform != nullptr && *link != nullptr; link = &(*link)->next) {
        GrColorTransformPair* p = *link;
        if (p->transform != hcmXform) continue;
        *link = p->next;
        release_pair(p);
        break;
    }
    name_newest(d);
    return TRUE;
}

void GrReleaseColorTransforms(RenderDevice* d) {
    if (d == nullptr) return;
    while (d->icmPairs != nullptr) {
        GrColorTransformPair* p = d->icmPairs;
        d->icmPairs = p->next;
        release_pair(p);
    }
    name_newest(d);
}

void GrMoveColorTransforms(RenderDevice* from, RenderDevice* to) {
    if (from == nullptr || to == nullptr || from == to) return;
    // A device the engine resets to holds none of its own; should it hold
    // some, they are released rather than lost.
    GrReleaseColorTransforms(to);
    to->icmPairs = from->icmPairs;
    from->icmPairs = nullptr;
    name_newest(from);
    name_newest(to);
}
