// The off-screen GDI's path recording as the text calls see it: between
// BeginPath and EndPath a context collects the outlines of the shapes and
// of the text cells drawn, in device coordinates, instead of painting them
// (plat_gdi_shapes.cpp).
#pragma once

#include "plat_gdi_internal.h"
#include "plat_raster.h"

// What a context's path slot holds.
struct GdiShapePath : GdiPathSlot {
    bool open = false;  // recording (BeginPath done, EndPath not yet)
    RasterPath path;    // device coordinates
};

// The path the context is recording; null for no context, no path, or a
// path already ended.
GdiShapePath* GdiRecordingPath(HDC dc);
