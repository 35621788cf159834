// The off-screen GDI's own map: the object registry (plat_gdi_objects.cpp),
// the context registry and surfaces (plat_gdi_context.cpp), pixel formats
// and colour conversion (plat_gdi_bitmaps.cpp), shared by its files.
//
// Locking: one recursive lock (GdiLock) guards objects, contexts and
// surfaces. The window system's lock may be taken while it is held (for a
// window's client size), never the other way round: the window system
// calls the GDI with its own lock released. Drawing happens with the lock
// held; the engine's own locks are taken inside it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "plat_gdi_internal.h"

std::recursive_mutex& GdiLock();

// ---- bitmaps
// Pixels of an engine bitmap in one of 1, 4, 8, 16 (5-5-5), 24 or 32 bits
// (0x00RRGGBB). An indexed bitmap has its colour table; a monochrome
// device bitmap (monoDdb) takes its colours from the contexts it is drawn
// with (text colour for 0, background colour for 1), as on Windows.
struct GdiBitmap {
    ~GdiBitmap();
    HSURF hsurf = nullptr;
    SURFOBJ* so = nullptr;
    int bpp = 32;
    std::vector<RGBQUAD> table;
    bool monoDdb = false;
    bool dibSection = false;
    BITMAPINFOHEADER dibHeader{};  // DIB sections: as made
    HDC selectedIn = nullptr;      // the memory context holding it
};
// A new engine bitmap of that size and depth (zeroed), rows top-down unless
// bottomUp; null with the last error set.
std::unique_ptr<GdiBitmap> GdiNewBitmap(LONG width, LONG height, int bpp, bool bottomUp = false);
// The same for a stock object: made whatever engine fault is set, and not
// counted among the engine's live surfaces (EngCreateStockBitmap).
std::unique_ptr<GdiBitmap> GdiNewStockBitmap(LONG width, LONG height, int bpp);
ULONG GdiFormatOf(int bpp);
// A pixel of a bitmap as 0x00RRGGBB (mono device bitmaps: black and
// white); the second form reads any engine bitmap of that format.
DWORD GdiPixelRgb(const GdiBitmap& b, LONG x, LONG y);
DWORD GdiSurfacePixelRgb(const SURFOBJ* so, int bpp, const std::vector<RGBQUAD>* table, bool mono, LONG x, LONG y);
// 0x00RRGGBB to a COLORREF and back.
inline DWORD GdiRgbOf(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF GdiColorrefOf(DWORD rgb) { return GdiRgbOf(rgb); }
// The index of the table colour nearest to rgb (0x00RRGGBB).
ULONG GdiNearestIndex(const std::vector<RGBQUAD>& table, DWORD rgb);

// ---- objects
struct GdiObject {
    DWORD type = 0;  // OBJ_PEN, OBJ_BRUSH, OBJ_FONT, OBJ_BITMAP, OBJ_REGION, OBJ_PAL
    bool stock = false;
    bool resource = false;  // a bitmap of the resource loader (LoadBitmapW): not counted
    int selections = 0;     // contexts that have it selected now
    LOGPEN pen{};
    LOGBRUSH brush{};
    std::shared_ptr<GdiBitmap> pattern;  // BS_PATTERN: the brush's own copy
    LOGFONTW font{};
    std::shared_ptr<GdiBitmap> bitmap;
    std::vector<RECT> region;  // disjoint, not empty
    std::vector<PALETTEENTRY> palette;
};
// Registers a new object (takes the lock); answers its handle.
HGDIOBJ GdiAddObject(std::unique_ptr<GdiObject> o);
// The object behind a handle (lock held); a resource bitmap is made a GDI
// bitmap at its first use. Null for anything else.
GdiObject* GdiFindObject(HGDIOBJ h);
// Stock objects (lock held): index of GetStockObject, and the 1 x 1
// monochrome bitmap of a new memory context.
HGDIOBJ GdiStock(int index);
HGDIOBJ GdiDefaultBitmap();
// A bitmap made from packed DIB bytes (header, colour table, bits); null
// with the last error.
std::unique_ptr<GdiBitmap> GdiBitmapFromDib(const BYTE* dib, size_t size);

// ---- regions (rectangle lists)
std::vector<RECT> GdiRegionCombine(const std::vector<RECT>& a, const std::vector<RECT>& b, int mode);
int GdiRegionComplexity(const std::vector<RECT>& r);
RECT GdiRegionBox(const std::vector<RECT>& r);

// ---- contexts
enum class GdiDcKind { Window, Memory, Display, Printer };
struct GdiDcAttrs {
    HGDIOBJ pen = nullptr, brush = nullptr, font = nullptr, bitmap = nullptr, palette = nullptr;
    COLORREF textColour = 0, bkColour = 0xFFFFFF;
    int bkMode = OPAQUE, rop2 = R2_COPYPEN, polyFillMode = ALTERNATE, stretchMode = BLACKONWHITE;
    UINT textAlign = 0;
    POINT viewportOrg{}, windowOrg{}, brushOrg{}, current{};
    bool hasClip = false;
    std::vector<RECT> clip;  // device coordinates (hasClip)
};
struct GdiDc {
    GdiDcKind kind = GdiDcKind::Memory;
    HWND window = nullptr;
    bool vis = false;  // window contexts of BeginPaint: visRect limits drawing
    RECT visRect{};
    GdiDcAttrs a;
    std::vector<GdiDcAttrs> saved;
    std::unique_ptr<GdiPathSlot> path;
};
// The context of a handle (lock held), or null.
GdiDc* GdiFindDc(HDC dc);
// What a context draws into (lock held): the surface and, for a memory
// context, its bitmap (null for others). Null surface: nothing to draw on.
struct GdiTarget {
    SURFOBJ* so = nullptr;
    GdiBitmap* bitmap = nullptr;
    std::vector<RECTL> clip;  // effective clip, device coordinates
};
bool GdiResolveTarget(HDC dc, GdiTarget* out);
// A "DISPLAY" context; whether a handle is a window, memory or display
// context; deleting one of those (false for anything else).
HDC GdiCreateDisplayDc();
bool GdiIsDrawingDc(HDC dc);
bool GdiDeleteDrawingDc(HDC dc);
// Registers a printer context (plat_gdi_dc.cpp) so that the state calls
// work on it; it draws nothing. GdiForgetDc drops one.
void GdiRegisterPrinterDc(HDC dc);
void GdiForgetDc(HDC dc);

// ---- the window system's hooks (plat_user_window.cpp)
// The context BeginPaint hands out: on the window's client surface, drawing
// only inside the update rectangle rcPaint (client coordinates).
HDC GdiBeginPaintDc(HWND window, const RECT& rcPaint);
// Frees the window's client surface.
void GdiWindowDestroyed(HWND window);
