// The engine's questions about device fonts and glyph caching. The driver
// offers the engine no device fonts (DEVINFO.cFonts is 0): every font that
// reaches DrvTextOut is an engine font, and the printer's own faces are
// named only in the font records. So every face the engine may ask about
// does not exist, and the engine keeps every font's glyphs as bitmaps.
//
// No state; the one static is the empty kerning list.

#include "gr_private.h"

namespace {

// An empty kerning list: one all-zero pair ends it.
const FD_KERNINGPAIR kNoKerningPairs = {0, 0, 0};

}  // namespace

ULONG APIENTRY DrvGetGlyphMode(DHPDEV, FONTOBJ*) { return FO_GLYPHBITS; }

PIFIMETRICS APIENTRY DrvQueryFont(DHPDEV, ULONG_PTR, ULONG, ULONG_PTR* pid) {
    if (pid != nullptr) *pid = 0;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

PVOID APIENTRY DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR, ULONG, ULONG iMode, ULONG_PTR* pid) {
    if (pid != nullptr) *pid = 0;
    if (!GrIsValidRenderDevice(reinterpret_cast<const RenderDevice*>(dhpdev)) ||
        (iMode != QFT_KERNPAIRS && iMode != QFT_GLYPHSET)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (iMode == QFT_GLYPHSET) return nullptr;
    return const_cast<FD_KERNINGPAIR*>(&kNoKerningPairs);
}

LONG APIENTRY DrvQueryFontData(DHPDEV, FONTOBJ*, ULONG, HGLYPH, GLYPHDATA*, PVOID, ULONG) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<LONG>(FD_ERROR);
}

BOOL APIENTRY DrvQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ*, ULONG iMode, HGLYPH*, PVOID, ULONG cGlyphs) {
    if (!GrIsValidRenderDevice(reinterpret_cast<const RenderDevice*>(dhpdev))) return FALSE;
    if (iMode != QAW_GETWIDTHS && iMode != QAW_GETEASYWIDTHS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (cGlyphs == 0) return TRUE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
