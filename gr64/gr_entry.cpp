// The renderer's exports besides DllMain: DrvEnableDriver hands the engine
// the DDI table, DrvQueryDriverInfo says the driver runs in user mode,
// DrvDisableDriver does nothing. The drawing, text and font entries of the
// table live with their own parts of the renderer.
//
// The table is constant; nothing here keeps state of its own.

#include <cstring>
#include <iterator>

#include "core_process.h"
#include "gr_private.h"

namespace {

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
