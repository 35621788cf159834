// The text of the standard test page: four lines that take the renderer's
// text routes. Tests and the host program draw them through the canvas.
#pragma once

#include "print_harness.h"

// Draws, in layout coordinates from the page's top left plus (x, y), each
// length (the em too) scaled by scale to pixels:
//  - "Device font Courier New" in Courier New (fixed pitch, unrestricted
//    embedding: a device font), em 50;
//  - "Embedded TrueType-like font" in "Print Only Sans" (embedding for
//    printing only: outlines, or glyph bitmaps when text goes as bitmaps);
//  - "Rotated line" in Arial at 90 degrees;
//  - a double-byte line (U+660E U+671D U+3067 U+5370 U+5237: "Mincho
//    prints") in the printer's resident face whose code-page-932 name is
//    96 BE 92 A9.
// Every font and string is made and deleted here. false when an engine
// object cannot be made or the driver refuses a line.
bool HarnessDrawTestText(HarnessCanvas* canvas, LONG x, LONG y, const HarnessPageScale& scale = {});

// The standard page that qumahost print draws and the renderer benchmark
// times: the shapes and images of HarnessDrawTestPage, then the text lines
// above from (300, 3600), below them, both at HarnessTestPageScale. A
// HarnessDrawPage; the context is not used.
bool HarnessDrawStandardPage(HarnessCanvas* canvas, void* context);
