// The device's surface: in record mode a device surface of the printable
// area that hooks the drawing calls; in banding mode an engine bitmap of one
// band of the page. One surface per device, from DrvEnableSurface to
// DrvDisableSurface.

#include "gr_private.h"

namespace {

// Band height of a page width in banding mode: 307,200 bytes of 1-bit rows,
// rounded down to 32 rows, plus 32, at most the page height.
LONG band_rows(LONG width, LONG pageHeight) {
    const LONG rowBytes = (width + 31) / 32 * 4;
    LONG rows = 307200 / rowBytes / 32 * 32 + 32;
    return rows < pageHeight ? rows : pageHeight;
}

}  // namespace

HSURF APIENTRY DrvEnableSurface(DHPDEV dhpdev) {
    auto* d = static_cast<RenderDevice*>(dhpdev);
    if (!GrIsValidRenderDevice(d)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HSURF surface = nullptr;
    FLONG hooks = 0;
    const bool mono = d->colorProcess == 1 && d->color == 1;
    if (d->banding != 0) {
        if (d->pageWidthPixels <= 0 || d->pageHeightPixels <= 0) return nullptr;
        const SIZEL size = {d->pageWidthPixels, band_rows(d->pageWidthPixels, d->pageHeightPixels)};
        surface = reinterpret_cast<HSURF>(
            EngCreateBitmap(size, 0, mono ? BMF_1BPP : BMF_24BPP, BMF_TOPDOWN | BMF_NOZEROINIT, nullptr));
        if (surface != nullptr) EngMarkBandingSurface(surface);
        hooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT;
    } else {
        const SIZEL size = {d->printableWidthDots, d->printableLengthDots};
        const ULONG format = d->monoDeviceSurface != 0 && mono ? BMF_1BPP : BMF_24BPP;
        surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(d), size, format);
        hooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH | HOOK_FILLPATH |
                HOOK_STROKEANDFILLPATH | HOOK_COPYBITS | HOOK_STRETCHBLTROP;
        if (d->reducedHooks != 0) hooks &= ~static_cast<FLONG>(HOOK_STRETCHBLTROP);
    }
    if (surface == nullptr) return nullptr;
    if (!EngAssociateSurface(surface, d->engineDevice, hooks)) {
        EngDeleteSurface(surface);
        return nullptr;
    }
    d->surface = surface;
    return surface;
}

void APIENTRY DrvDisableSurface(DHPDEV dhpdev) {
    auto* d = static_cast<RenderDevice*>(dhpdev);
    if (!GrIsValidRenderDevice(d)) return;
    if (d->surface != nullptr) EngDeleteSurface(d->surface);
    d->surface = nullptr;
}
