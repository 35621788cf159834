// The renderer's exports besides DllMain: DrvEnableDriver hands the engine
// the DDI table, DrvQueryDriverInfo says the driver runs in user mode,
// DrvDisableDriver does nothing. Also the entries of the table whose
// drawing work comes with later parts of the driver: they test the device
// and answer their failure value.
//
// The table is constant; nothing here keeps state of its own.

#include <cstring>
#include <iterator>

#include "core_process.h"
#include "gr_private.h"

namespace {

// The device behind a surface object, with the marker test.
RenderDevice* device_of(SURFOBJ* pso) { return GrDeviceOfSurface(pso); }

bool valid_pdev(DHPDEV dhpdev) {
    if (GrIsValidRenderDevice(static_cast<const RenderDevice*>(dhpdev))) return true;
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

// ---------------------------------------------------------------- entries not drawn yet
//
// Banding, bit-block transfers, stretching, paths, brushes, text,
// fonts and colour transforms: each refuses a broken device with
// ERROR_INVALID_PARAMETER and its failure value and, for a valid device,
// answers the value that tells the engine the driver did not draw.

BOOL APIENTRY DrvStartBanding(SURFOBJ* pso, POINTL* pptl) {
    (void)pptl;
    device_of(pso);
    return FALSE;
}

BOOL APIENTRY DrvNextBand(SURFOBJ* pso, POINTL* pptl) {
    (void)pptl;
    device_of(pso);
    return FALSE;
}

BOOL APIENTRY DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*,
                        POINTL*, ROP4) {
    device_of(psoTrg);
    return FALSE;
}

BOOL APIENTRY DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) {
    device_of(psoDest != nullptr && psoDest->iType == STYPE_DEVICE ? psoDest : psoSrc);
    return FALSE;
}

BOOL APIENTRY DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                            RECTL*, RECTL*, POINTL*, ULONG) {
    device_of(psoDest);
    return FALSE;
}

BOOL APIENTRY DrvStretchBltROP(SURFOBJ* psoDest, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                               RECTL*, RECTL*, POINTL*, ULONG, BRUSHOBJ*, ROP4) {
    device_of(psoDest);
    return FALSE;
}

BOOL APIENTRY DrvStrokePath(SURFOBJ* pso, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX) {
    device_of(pso);
    return FALSE;
}

BOOL APIENTRY DrvFillPath(SURFOBJ* pso, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG) {
    device_of(pso);
    return FALSE;
}

BOOL APIENTRY DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*,
                                   POINTL*, MIX, FLONG) {
    device_of(pso);
    return FALSE;
}

BOOL APIENTRY DrvRealizeBrush(BRUSHOBJ*, SURFOBJ* psoTarget, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) {
    device_of(psoTarget);
    return FALSE;
}

BOOL APIENTRY DrvTextOut(SURFOBJ* pso, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*,
                         MIX) {
    device_of(pso);
    return FALSE;
}

// The engine caches every font's glyphs as bitmaps; no device is used.
ULONG APIENTRY DrvGetGlyphMode(DHPDEV, FONTOBJ*) { return FO_GLYPHBITS; }

// Every solid colour is left to the engine's halftoning; no device is used.
ULONG APIENTRY DrvDitherColor(DHPDEV, ULONG, ULONG, ULONG*) { return DCR_HALFTONE; }

PVOID APIENTRY DrvQueryFont(DHPDEV, ULONG_PTR, ULONG, ULONG_PTR* pid) {
    if (pid != nullptr) *pid = 0;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

PVOID APIENTRY DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR, ULONG, ULONG, ULONG_PTR* pid) {
    if (pid != nullptr) *pid = 0;
    valid_pdev(dhpdev);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

LONG APIENTRY DrvQueryFontData(DHPDEV, FONTOBJ*, ULONG, HGLYPH, PVOID, PVOID, ULONG) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<LONG>(FD_ERROR);
}

BOOL APIENTRY DrvQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ*, ULONG iMode, HGLYPH*, PVOID, ULONG cGlyphs) {
    if (!GrIsValidRenderDevice(static_cast<const RenderDevice*>(dhpdev))) return FALSE;
    if (iMode != QAW_GETWIDTHS && iMode != QAW_GETEASYWIDTHS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (cGlyphs == 0) return TRUE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

HANDLE APIENTRY DrvIcmCreateColorTransform(DHPDEV dhpdev, PVOID, PVOID, ULONG, PVOID, ULONG, PVOID, ULONG, DWORD) {
    valid_pdev(dhpdev);
    return nullptr;
}

BOOL APIENTRY DrvIcmDeleteColorTransform(DHPDEV dhpdev, HANDLE) {
    valid_pdev(dhpdev);
    return FALSE;
}

template <class F>
PFN pfn(F f) {
    return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(f));
}

// The DDI table, in the engine's order of rows: {DDI index, function}.
const DRVFN kDdiFunctionTable[] = {
    {INDEX_DrvEnablePDEV, pfn(DrvEnablePDEV)},
    {INDEX_DrvDisablePDEV, pfn(DrvDisablePDEV)},
    {INDEX_DrvCompletePDEV, pfn(DrvCompletePDEV)},
    {INDEX_DrvResetPDEV, pfn(DrvResetPDEV)},
    {INDEX_DrvEnableSurface, pfn(DrvEnableSurface)},
    {INDEX_DrvDisableSurface, pfn(DrvDisableSurface)},
    {INDEX_DrvStartPage, pfn(DrvStartPage)},
    {INDEX_DrvSendPage, pfn(DrvSendPage)},
    {INDEX_DrvStartDoc, pfn(DrvStartDoc)},
    {INDEX_DrvEndDoc, pfn(DrvEndDoc)},
    {INDEX_DrvStartBanding, pfn(DrvStartBanding)},
    {INDEX_DrvNextBand, pfn(DrvNextBand)},
    {INDEX_DrvBitBlt, pfn(DrvBitBlt)},
    {INDEX_DrvStretchBlt, pfn(DrvStretchBlt)},
    {INDEX_DrvStrokePath, pfn(DrvStrokePath)},
    {INDEX_DrvFillPath, pfn(DrvFillPath)},
    {INDEX_DrvStrokeAndFillPath, pfn(DrvStrokeAndFillPath)},
    {INDEX_DrvRealizeBrush, pfn(DrvRealizeBrush)},
    {INDEX_DrvEscape, pfn(DrvEscape)},
    {INDEX_DrvGetGlyphMode, pfn(DrvGetGlyphMode)},
    {INDEX_DrvDitherColor, pfn(DrvDitherColor)},
    {INDEX_DrvCopyBits, pfn(DrvCopyBits)},
    {INDEX_DrvQueryFont, pfn(DrvQueryFont)},
    {INDEX_DrvQueryFontData, pfn(DrvQueryFontData)},
    {INDEX_DrvQueryFontTree, pfn(DrvQueryFontTree)},
    {INDEX_DrvIcmCreateColorTransform, pfn(DrvIcmCreateColorTransform)},
    {INDEX_DrvIcmDeleteColorTransform, pfn(DrvIcmDeleteColorTransform)},
    {INDEX_DrvStretchBltROP, pfn(DrvStretchBltROP)},
    {INDEX_DrvQueryAdvanceWidths, pfn(DrvQueryAdvanceWidths)},
    {INDEX_DrvTextOut, pfn(DrvTextOut)},
};
static_assert(std::size(kDdiFunctionTable) == GR_DDI_COUNT);

}  // namespace

HMODULE GrModuleHandle() { return CoreModuleHandle(); }

const DRVFN* GrDdiFunctionTable() { return kDdiFunctionTable; }

QUMA_EXPORT BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
    if (iEngineVersion < GR_MIN_ENGINE_VERSION) {
        SetLastError(ERROR_BAD_DRIVER_LEVEL);
        return FALSE;
    }
    if (cj < GR_MIN_ENABLE_DATA_SIZE || pded == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    pded->iDriverVersion = GR_DRIVER_VERSION;
    pded->c = GR_DDI_COUNT;
    pded->pdrvfn = const_cast<DRVFN*>(kDdiFunctionTable);
    return TRUE;
}

QUMA_EXPORT BOOL DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded) {
    if (dwMode != DRVQUERY_USERMODE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (pcbNeeded != nullptr) *pcbNeeded = sizeof(DWORD);
    if (pBuffer == nullptr || cbBuf < sizeof(DWORD)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const DWORD one = 1;
    std::memcpy(pBuffer, &one, sizeof one);
    return TRUE;
}

QUMA_EXPORT void DrvDisableDriver(void) {}
