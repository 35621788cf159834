// Test controls of the off-screen GDI: the pixels of window surfaces and of
// memory contexts' bitmaps, the log of text runs, the objects alive, and
// window snapshots written as PNG files. The logs are cleared by
// PlatSetRoot; surfaces live with their windows and bitmaps.
#pragma once

#include "windef.h"
#include "wingdi.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- surfaces
// Pixels are 0x00RRGGBB (red in bits 16-23, not a COLORREF), rows top-down.
// The client surface of a window (as big as its client area, white when
// made): *width and *height are set; with pixels, at most cPixels pixels
// are copied, row by row. Answers the pixels the surface has (width x
// height), 0 for a handle that is no window (a window with an empty client
// area also answers 0, with *width or *height 0).
DWORD PlatGdiCopyWindowSurface(HWND hwnd, LONG* width, LONG* height, DWORD* pixels, DWORD cPixels);
// The same for the surface a context draws into: a window context's window
// surface, a memory context's selected bitmap (converted to 0x00RRGGBB
// through its colour table: a 1-bit bitmap without one is black and white),
// a display context's screen surface. 0 for another handle.
DWORD PlatGdiCopyDcSurface(HDC hdc, LONG* width, LONG* height, DWORD* pixels, DWORD cPixels);
// One pixel of a window's client surface (client coordinates), 0x00RRGGBB;
// 0xFFFFFFFF outside the surface or for a handle that is no window.
DWORD PlatGdiGetWindowPixel(HWND hwnd, int x, int y);
// One pixel of the surface a context draws into (device coordinates).
DWORD PlatGdiGetDcPixel(HDC hdc, int x, int y);
// A 64-bit FNV-1a hash of a window surface's width, height and pixels (as
// PlatGdiCopyWindowSurface gives them); 0 for a handle that is no window.
ULONGLONG PlatGdiWindowSurfaceHash(HWND hwnd);

// ---- the text-run log: one record per run drawn by ExtTextOutW,
// TextOutW or DrawTextW (one per line drawn), in drawing order.
#define PLAT_GDI_TEXT_EXTTEXTOUT 1
#define PLAT_GDI_TEXT_DRAWTEXT 2
#define PLAT_GDI_TEXT_MAX 512
typedef struct PLAT_GDI_TEXT_RUN {
    UINT call;                       // PLAT_GDI_TEXT_*
    WCHAR text[PLAT_GDI_TEXT_MAX];   // the characters drawn (an ellipsis as drawn), cut, null-terminated
    UINT length;                     // characters of the run before any cut
    RECT rect;                       // the cells of the run, logical coordinates of the context
    RECT layout;                     // DrawTextW's rectangle, ExtTextOutW's (empty without one)
    COLORREF colour;                 // text colour
    LOGFONTW font;                   // the font selected
    int bkMode;                      // TRANSPARENT or OPAQUE
    COLORREF bkColour;
    UINT format;                     // DT_* of DrawTextW, ETO_* of ExtTextOutW
    HDC dc;
    HWND window;                     // the window the context draws on (null for others)
} PLAT_GDI_TEXT_RUN;
DWORD PlatGdiTextRunCount(void);
// FALSE past the end or without out.
BOOL PlatGdiGetTextRun(DWORD index, PLAT_GDI_TEXT_RUN* out);
void PlatGdiClearTextRuns(void);

// ---- objects
// The GDI objects alive that a caller made (pens, brushes, fonts, bitmaps,
// regions, palettes; stock objects and contexts are not counted).
DWORD PlatGetGdiObjectCount(void);
// The last Rectangle drawn (FALSE when none since the machine root was
// set), with what the context had selected.
typedef struct PLAT_GDI_RECTANGLE {
    HDC dc;
    RECT rect;
    COLORREF penColour;    // colour of the selected pen (0 without one)
    COLORREF brushColour;  // colour of the selected brush (0 without one)
    BOOL penSelected;
    BOOL brushSelected;
} PLAT_GDI_RECTANGLE;
BOOL PlatGetGdiRectangle(PLAT_GDI_RECTANGLE* out);

// ---- snapshots
// Composes the window's client surface and those of its visible
// descendants (each at its place, clipped to its parent's client area,
// bottom of the z-order first) into one image of the window's client size
// and writes it as a PNG file at the host path `path` (UTF-16; not a path
// of the machine). FALSE with ERROR_INVALID_WINDOW_HANDLE, or the write's
// error (ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ...).
BOOL PlatSnapshotWindow(HWND hwnd, LPCWSTR path);

#ifdef __cplusplus
}
#endif
