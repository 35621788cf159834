// The device's surface: in record mode a device surface of the printable
// area that hooks the drawing calls; in banding mode an engine bitmap of one
// band of the page, which the engine draws each band into and which goes
// out as one image record per band. One surface per device, from
// DrvEnableSurface to DrvDisableSurface.

#include <cstring>

#include "gr_private.h"

namespace {

// The band bitmap becomes white (0xFF bytes, also in its row padding).
void whiten(SURFOBJ* band) {
    if (band->pvBits != nullptr) std::memset(band->pvBits, 0xFF, band->cjBits);
}

// The last band where it passes the page: only its rows on the page are
// sent, as the image of a band of that height (the rows taken into a
// surface of their own, so the band goes out as every band does). The
// band rectangle is cut to the page.
void send_rows_on_page(RenderDevice* d, SURFOBJ* pso, RECTL* band) {
    band->bottom = d->pageHeightPixels;
    const LONG rows = band->bottom - band->top;
    HSURF handle = nullptr;
    SURFOBJ* part = GrCreateClearedTempSurface(d, &handle, pso->sizlBitmap.cx, rows, pso->iBitmapFormat);
    if (part == nullptr) return;
    RECTL rect = {0, 0, pso->sizlBitmap.cx, rows};
    POINTL from = {0, 0};
    if (EngCopyBits(part, pso, nullptr, nullptr, &rect, &from)) GrCopyBitsCore(d, nullptr, part, &from, band);
    GrReleaseTempSurface(part, handle);
}

}  // namespace

LONG GrBandRows(LONG width, LONG pageHeight) {
    const LONG rowBytes = (width + 31) / 32 * 4;
    LONG rows = 307200 / rowBytes / 32 * 32 + 32;
    return rows < pageHeight ? rows : pageHeight;
}

HSURF APIENTRY DrvEnableSurface(DHPDEV dhpdev) {
    auto* d = reinterpret_cast<RenderDevice*>(dhpdev);
    if (!GrIsValidRenderDevice(d)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HSURF surface = nullptr;
    FLONG hooks = 0;
    const bool mono = d->colorProcess == 1 && d->color == 1;
    if (d->banding != 0) {
        if (d->pageWidthPixels <= 0 || d->pageHeightPixels <= 0) return nullptr;
        const SIZEL size = {d->pageWidthPixels, GrBandRows(d->pageWidthPixels, d->pageHeightPixels)};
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
    auto* d = reinterpret_cast<RenderDevice*>(dhpdev);
    if (!GrIsValidRenderDevice(d)) return;
    if (d->surface != nullptr) EngDeleteSurface(d->surface);
    d->surface = nullptr;
}

BOOL APIENTRY DrvStartBanding(SURFOBJ* pso, POINTL* pptl) {
    RenderDevice* d = GrDeviceOfSurface(pso);
    if (d == nullptr || pptl == nullptr) return FALSE;
    if (d->emfSpool != 0 && d->pageStarted == 0) {
        if (!DrvStartPage(pso)) return FALSE;
        d->pageStarted = 0;
    }
    d->bandOriginX = d->bandOriginY = 0;
    pptl->x = pptl->y = 0;
    d->bandCount = 0;
    if (GrSetClip(d, nullptr) == -1 || !GrSetRop(d, 0xCC)) return FALSE;
    whiten(pso);
    return TRUE;
}

BOOL APIENTRY DrvNextBand(SURFOBJ* pso, POINTL* pptl) {
    RenderDevice* d = GrDeviceOfSurface(pso);
    if (d == nullptr || pptl == nullptr) return FALSE;
    ++d->bandCount;
    RECTL band = {d->bandOriginX, d->bandOriginY, d->bandOriginX + pso->sizlBitmap.cx,
                  d->bandOriginY + pso->sizlBitmap.cy};
    POINTL origin = {d->bandOriginX, d->bandOriginY};
    if (band.bottom > d->pageHeightPixels && band.top < d->pageHeightPixels)
        send_rows_on_page(d, pso, &band);
    else
        GrCopyBitsCore(d, nullptr, pso, &origin, &band);
    whiten(pso);
    if (band.bottom >= d->pageHeightPixels) {
        d->bandOriginX = d->bandOriginY = -1;
        pptl->x = pptl->y = -1;
        return DrvSendPage(pso);
    }
    d->bandOriginY = band.bottom;
    pptl->x = d->bandOriginX;
    pptl->y = d->bandOriginY;
    return TRUE;
}
