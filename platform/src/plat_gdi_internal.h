// Map of the off-screen GDI's private parts, shared by the plat_gdi_*.cpp
// files: what shapes and text (plat_gdi_shapes.cpp, plat_gdi_text.cpp)
// need of a device context, and the one call through which they paint.
//
// A context's state lives in the DC registry (plat_gdi_context.cpp) under its
// lock; GdiGetDcState hands out a copy. The surface pointer in it stays
// valid while the context keeps that surface selected and the calling
// thread draws (contexts belong to the thread that draws with them, as on
// Windows). No GDI lock is held while this file's calls paint.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "plat_gdi_test.h"
#include "winddi.h"
#include "wingdi.h"
#include "winuser.h"

// The selected pen: PS_NULL draws nothing. width is in device pixels (0 and
// 1 both draw 1-pixel lines).
struct GdiPenState {
    UINT style = PS_SOLID;  // PS_* with the end-cap and join bits
    int width = 1;
    COLORREF colour = 0;    // RGB, never a palette index
};

// The selected brush: BS_NULL fills nothing; BS_HATCHED uses hatch (HS_*)
// in colour over the background (mode and colour of the context);
// BS_PATTERN tiles pattern from the brush origin.
struct GdiBrushState {
    UINT style = BS_SOLID;
    COLORREF colour = 0xFFFFFF;
    ULONG_PTR hatch = 0;
    const SURFOBJ* pattern = nullptr;  // the brush's own copy of its bitmap (BS_PATTERN)
};

// What a context holds. Logical point p is at device point
// p - windowOrg + viewportOrg.
struct GdiDcState {
    SURFOBJ* surface = nullptr;  // device pixels; null: the context draws nothing (printer contexts)
    // The visible part, device coordinates: disjoint rectangles inside the
    // surface. Empty: nothing is visible.
    std::vector<RECTL> clip;
    POINT viewportOrg{};
    POINT windowOrg{};
    POINT brushOrg{};  // device coordinates
    GdiPenState pen;
    GdiBrushState brush;
    LOGFONTW font{};
    COLORREF textColour = 0;
    COLORREF bkColour = 0xFFFFFF;
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int polyFillMode = ALTERNATE;
    UINT textAlign = TA_LEFT | TA_TOP | TA_NOUPDATECP;
    POINT current{};      // current position, logical coordinates
    HWND window = nullptr;  // the window drawn on, null for memory, display and printer contexts
};

// A copy of the context's state; false (nothing set) for a handle that is
// no context.
bool GdiGetDcState(HDC dc, GdiDcState* out);
// Logical to device coordinates.
inline POINT GdiToDevice(const GdiDcState& s, POINT p) {
    return POINT{p.x - s.windowOrg.x + s.viewportOrg.x, p.y - s.windowOrg.y + s.viewportOrg.y};
}
// Moves the current position (logical coordinates); false for no context.
bool GdiSetCurrentPosition(HDC dc, POINT p);

// A slot per context for the path it records between BeginPath and EndPath
// (the shapes' own type, derived from this). Freed with the context; not
// part of what SaveDC keeps.
struct GdiPathSlot {
    virtual ~GdiPathSlot() = default;
};
// The context's path, null when none (or for no context).
GdiPathSlot* GdiGetPath(HDC dc);
// Replaces (and frees) the context's path; null empties the slot. False for
// no context (path is freed then too).
bool GdiSetPath(HDC dc, std::unique_ptr<GdiPathSlot> path);

// Adds a record to the text-run log (PlatGdiGetTextRun).
void GdiLogTextRun(const PLAT_GDI_TEXT_RUN& run);
// Records a Rectangle call with what the context has selected
// (PlatGetGdiRectangle).
void GdiRecordRectangle(HDC dc, const RECT& rect);

// ---- painting
// A 1-bit coverage mask in device coordinates: pixel (x, y) of the mask,
// top row first, bit 7 of each byte leftmost, is device pixel
// (origin.x + x, origin.y + y). A set bit is painted.
struct GdiMask {
    POINT origin{};
    LONG width = 0;
    LONG height = 0;
    LONG stride = 0;  // bytes per row, at least (width + 7) / 8
    const uint8_t* bits = nullptr;
};
enum class GdiInk {
    Pen,         // the pen's colour under the context's ROP2
    Brush,       // the brush (solid, hatched or pattern, from the brush origin) under the ROP2
    Text,        // the text colour, copied
    Background,  // the background colour, copied
};
// Paints the mask's set pixels through the context's clip (and, when
// given, the device rectangle extraClip) with the ink, by the graphics
// engine's ROP evaluator (EngBitBlt with the mask and a ROP4 whose
// background half leaves the destination alone). A null pen or brush paints
// nothing and answers true. False for a handle that is no context, a bad
// mask, or an engine failure.
bool GdiPaintMask(HDC dc, const GdiMask& mask, GdiInk ink, const RECTL* extraClip = nullptr);
