// GDI objects: pens, brushes, fonts, bitmaps, regions and palettes, the
// stock objects, GetObjectW, DeleteObject, and the system colours of the
// classic scheme. A handle is the address of its record. Objects outlive a
// change of machine root (their owners free them); the Rectangle record is
// dropped with the root.
//
// State of this process under GdiLock.

#include <algorithm>
#include <cstring>

#include "errhandlingapi.h"
#include "plat_gdi_core.h"
#include "plat_internal.h"
#include "plat_user_test.h"
#include "winerror.h"

namespace {

// Owns the records, so erasing an entry frees its object. The key is the record's own address,
// except for bitmaps of the resource loader, which are filed under the loader's handle.
std::map<const void*, std::unique_ptr<GdiObject>> g_objects;
// Handles by stock index, owned by g_objects. ensure_stock takes a non-empty map to mean that the
// stock objects exist.
std::map<int, HGDIOBJ> g_stock;
HGDIOBJ g_defaultBitmap = nullptr;
// Filled on demand by GetSysColorBrush, so repeated calls for one index give the same handle.
std::map<int, HGDIOBJ> g_sysBrushes;
// Meaningful while g_haveRectangle is true; a reset clears the flag and leaves the old contents in
// place.
PLAT_GDI_RECTANGLE g_lastRectangle{};
bool g_haveRectangle = false;

void reset_record() {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    g_haveRectangle = false;
}

// Called wherever an object or a rectangle record is stored, so the reset hook is in place before
// there is a record to drop. The once_flag keeps it from being registered again.
void ensure_hook() {
    static std::once_flag once;
    std::call_once(once, [] { PlatRegisterResetHook(reset_record); });
}

// The caller holds GdiLock, since this writes g_objects.
HGDIOBJ add(std::unique_ptr<GdiObject> o) {
    ensure_hook();
    // Read before the move: afterwards o is empty and would give a null handle.
    HGDIOBJ h = o.get();
    g_objects[h] = std::move(o);
    return h;
}

// For creators that do not hold the lock yet. The mutex is recursive, so a call from a thread that
// already holds it does not deadlock.
HGDIOBJ make_locked(std::unique_ptr<GdiObject> o) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    return add(std::move(o));
}

// Lets a creator set the error and return null in one expression.
HGDIOBJ fail(DWORD error) {
    SetLastError(error);
    return nullptr;
}

// Colours of the classic scheme, by COLOR_* index.
constexpr COLORREF kSysColours[] = {
    RGB(212, 208, 200),  // COLOR_SCROLLBAR
    RGB(58, 110, 165),   // COLOR_BACKGROUND
    RGB(10, 36, 106),    // COLOR_ACTIVECAPTION
    RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
    RGB(212, 208, 200),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),        // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(212, 208, 200),  // COLOR_ACTIVEBORDER
    RGB(212, 208, 200),  // COLOR_INACTIVEBORDER
    RGB(128, 128, 128),  // COLOR_APPWORKSPACE
    RGB(10, 36, 106),    // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(212, 208, 200),  // COLOR_BTNFACE
    RGB(128, 128, 128),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(212, 208, 200),  // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(64, 64, 64),     // COLOR_3DDKSHADOW
    RGB(212, 208, 200),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    RGB(180, 180, 180),  // 25, unused: the alternate button face
    RGB(0, 0, 128),      // COLOR_HOTLIGHT
    RGB(166, 202, 240),  // COLOR_GRADIENTACTIVECAPTION
    RGB(192, 192, 192),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(10, 36, 106),    // COLOR_MENUHILIGHT
    RGB(212, 208, 200),  // COLOR_MENUBAR
};
// The table has 31 entries, so valid indexes run from 0 to 30. An entry's position is its COLOR_*
// value, which is why slot 25 must stay: without it COLOR_HOTLIGHT would move from 26 to 25.
constexpr int kSysColourCount = static_cast<int>(sizeof kSysColours / sizeof kSysColours[0]);

std::unique_ptr<GdiObject> pen_object(UINT style, int width, COLORREF colour) {
    auto o = std::make_unique<GdiObject>();
    o->type = OBJ_PEN;
    o->pen.lopnStyle = style;
    o->pen.lopnWidth = POINT{width, 0};
    // Drops the high byte, where a COLORREF carries its palette flags: 0x020000FF is stored as
    // 0x000000FF, plain red. The drawing code expects RGB here.
    o->pen.lopnColor = colour & 0x00FFFFFF;
    return o;
}

// What hatch means depends on the style: an HS_* number for BS_HATCHED, the source bitmap's handle
// for BS_PATTERN (set later by CreatePatternBrush), and 0 for solid and null brushes.
std::unique_ptr<GdiObject> brush_object(UINT style, COLORREF colour, ULONG_PTR hatch) {
    auto o = std::make_unique<GdiObject>();
    o->type = OBJ_BRUSH;
    o->brush.lbStyle = style;
    o->brush.lbColor = colour & 0x00FFFFFF;
    o->brush.lbHatch = hatch;
    return o;
}

// A positive height is that of the character cell, a negative one that of the character itself, as
// in LOGFONTW. The face name is cut at 31 characters to leave room for the terminator.
std::unique_ptr<GdiObject> font_object(LONG height, LONG weight, const char16_t* face, BYTE pitch) {
    auto o = std::make_unique<GdiObject>();
    o->type = OBJ_FONT;
    o->font.lfHeight = height;
    o->font.lfWeight = weight;
    o->font.lfCharSet = 0;
    o->font.lfPitchAndFamily = pitch;
    for (size_t i = 0; face[i] != 0 && i + 1 < LF_FACESIZE; ++i) o->font.lfFaceName[i] = face[i];
    return o;
}

// The stock objects, made once (lock held).
void ensure_stock() {
    if (!g_stock.empty()) return;
    // The flag makes DeleteObject leave the object alone and keeps it out of
    // PlatGetGdiObjectCount.
    auto stock = [](int index, std::unique_ptr<GdiObject> o) {
        o->stock = true;
        g_stock[index] = add(std::move(o));
    };
    stock(WHITE_BRUSH, brush_object(BS_SOLID, RGB(255, 255, 255), 0));
    stock(LTGRAY_BRUSH, brush_object(BS_SOLID, RGB(192, 192, 192), 0));
    stock(GRAY_BRUSH, brush_object(BS_SOLID, RGB(128, 128, 128), 0));
    stock(DKGRAY_BRUSH, brush_object(BS_SOLID, RGB(64, 64, 64), 0));
    stock(BLACK_BRUSH, brush_object(BS_SOLID, RGB(0, 0, 0), 0));
    stock(NULL_BRUSH, brush_object(BS_NULL, 0, 0));
    // Width 0 still draws a line one pixel wide.
    stock(WHITE_PEN, pen_object(PS_SOLID, 0, RGB(255, 255, 255)));
    stock(BLACK_PEN, pen_object(PS_SOLID, 0, RGB(0, 0, 0)));
    stock(NULL_PEN, pen_object(PS_NULL, 0, 0));
    // The stock fonts: their faces as the system names them; text is drawn
    // with the one built-in font whatever the face.
    stock(OEM_FIXED_FONT, font_object(12, FW_NORMAL, u"Terminal", FIXED_PITCH | FF_MODERN));
    stock(ANSI_FIXED_FONT, font_object(12, FW_NORMAL, u"Courier", FIXED_PITCH | FF_MODERN));
    stock(ANSI_VAR_FONT, font_object(12, FW_NORMAL, u"MS Sans Serif", VARIABLE_PITCH | FF_SWISS));
    stock(SYSTEM_FONT, font_object(16, FW_BOLD, u"System", VARIABLE_PITCH | FF_SWISS));
    stock(DEVICE_DEFAULT_FONT, font_object(16, FW_BOLD, u"System", VARIABLE_PITCH | FF_SWISS));
    stock(SYSTEM_FIXED_FONT, font_object(15, FW_NORMAL, u"Fixedsys", FIXED_PITCH | FF_MODERN));
    // The one stock font given by character height, hence the negative value.
    stock(DEFAULT_GUI_FONT, font_object(-11, FW_NORMAL, u"MS Shell Dlg", VARIABLE_PITCH | FF_SWISS));
    auto pal = std::make_unique<GdiObject>();
    pal->type = OBJ_PAL;
    for (int i = 0; i < 20; ++i) {
        // The 20 static colours: black, the dark and light primaries, greys, white.
        static const BYTE kStatic[20][3] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                                            {0, 0, 128},     {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
                                            {192, 220, 192}, {166, 202, 240}, {255, 251, 240}, {160, 160, 164},
                                            {128, 128, 128}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                                            {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
        pal->palette.push_back(PALETTEENTRY{kStatic[i][0], kStatic[i][1], kStatic[i][2], 0});
    }
    stock(DEFAULT_PALETTE, std::move(pal));
    stock(DC_BRUSH, brush_object(BS_SOLID, RGB(255, 255, 255), 0));
    stock(DC_PEN, pen_object(PS_SOLID, 0, RGB(0, 0, 0)));
    // The 1 by 1 monochrome bitmap has no GetStockObject index, so it bypasses the helper above:
    // it is flagged as stock by hand and its handle is kept in g_defaultBitmap.
    auto bm = std::make_unique<GdiObject>();
    bm->type = OBJ_BITMAP;
    bm->stock = true;
    bm->bitmap = GdiNewStockBitmap(1, 1, 1);
    if (bm->bitmap) {
        bm->bitmap->monoDdb = true;
        // Bit 0 shows as black and bit 1 as white.
        bm->bitmap->table = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    }
    g_defaultBitmap = add(std::move(bm));
}

// Masks off the end-cap, join and type bits before comparing, so PS_DASH with PS_ENDCAP_FLAT
// passes, while PS_USERSTYLE (7) lies above PS_INSIDEFRAME (6) and is refused.
bool valid_pen_style(UINT style) { return (style & PS_STYLE_MASK) <= PS_INSIDEFRAME; }

}  // namespace

// The caller holds GdiLock, because the first call builds the stock objects. An index with no
// stock object, such as 9, gives null; setting the last error is left to the caller.
HGDIOBJ GdiStock(int index) {
    ensure_stock();
    auto it = g_stock.find(index);
    return it != g_stock.end() ? it->second : nullptr;
}

// Same locking rule as GdiStock. The handle is shared, and DeleteObject does not free it.
HGDIOBJ GdiDefaultBitmap() {
    ensure_stock();
    return g_defaultBitmap;
}

// Looks in the registry first and then asks the resource loader, converting its bitmap on first
// use. The caller holds GdiLock and borrows the pointer: it stays valid until the object is
// deleted, so do not keep it past the lock. Null means unknown handle or failed conversion, with
// no error set here.
GdiObject* GdiFindObject(HGDIOBJ h) {
    if (h == nullptr) return nullptr;
    auto it = g_objects.find(h);
    if (it != g_objects.end()) return it->second.get();
    // A bitmap of the resource loader: its DIB bytes made a GDI bitmap,
    // kept under the loader's handle.
    const BYTE* bytes = nullptr;
    DWORD size = 0;
    if (!PlatUserGetBitmapDib(static_cast<HBITMAP>(h), &bytes, &size)) return nullptr;
    std::unique_ptr<GdiBitmap> bitmap = GdiBitmapFromDib(bytes, size);
    // Nothing is stored for a failed conversion, so a later lookup tries again.
    if (!bitmap) return nullptr;
    auto o = std::make_unique<GdiObject>();
    o->type = OBJ_BITMAP;
    // Marks a record that exists because of a lookup and not a create call, so that
    // PlatGetGdiObjectCount leaves it out.
    o->resource = true;
    o->bitmap = std::move(bitmap);
    GdiObject* raw = o.get();
    ensure_hook();
    // Filed under the loader's handle and not the record's address, so the next lookup finds it in
    // the map and skips the conversion.
    g_objects[h] = std::move(o);
    return raw;
}

extern "C" HGDIOBJ GetStockObject(int i) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    HGDIOBJ h = GdiStock(i);
    if (h == nullptr) SetLastError(ERROR_INVALID_PARAMETER);
    return h;
}

// An index out of range gives 0, which a caller cannot tell from black.
extern "C" DWORD GetSysColor(int nIndex) {
    return nIndex >= 0 && nIndex < kSysColourCount ? kSysColours[nIndex] : 0;
}

// Returns a shared brush per index, made on first use. An index out of range gives null and leaves
// the last error as it was.
extern "C" HBRUSH GetSysColorBrush(int nIndex) {
    if (nIndex < 0 || nIndex >= kSysColourCount) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    auto it = g_sysBrushes.find(nIndex);
    if (it != g_sysBrushes.end()) return static_cast<HBRUSH>(it->second);
    auto o = brush_object(BS_SOLID, kSysColours[nIndex], 0);
    // Callers share this handle, so a DeleteObject from one of them must not free it for the
    // others.
    o->stock = true;
    HGDIOBJ h = add(std::move(o));
    g_sysBrushes[nIndex] = h;
    return static_cast<HBRUSH>(h);
}

extern "C" HBRUSH CreateSolidBrush(COLORREF color) {
    return static_cast<HBRUSH>(make_locked(brush_object(BS_SOLID, color, 0)));
}

// The range test relies on the HS_* values being consecutive, from HS_HORIZONTAL (0) to
// HS_DIAGCROSS (5).
extern "C" HBRUSH CreateHatchBrush(int iHatch, COLORREF color) {
    if (iHatch < HS_HORIZONTAL || iHatch > HS_DIAGCROSS) return static_cast<HBRUSH>(fail(ERROR_INVALID_PARAMETER));
    return static_cast<HBRUSH>(make_locked(brush_object(BS_HATCHED, color, static_cast<ULONG_PTR>(iHatch))));
}

// The lock is held from the lookup to the end of the copy, so another thread cannot delete the
// bitmap while its pixels are read.
extern "C" HBRUSH CreatePatternBrush(HBITMAP hbm) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiObject* b = GdiFindObject(hbm);
    if (b == nullptr || b->type != OBJ_BITMAP || !b->bitmap) return static_cast<HBRUSH>(fail(ERROR_INVALID_HANDLE));
    // The brush keeps a copy: the bitmap may be deleted while it lives.
    const GdiBitmap& src = *b->bitmap;
    // Same size, depth and row direction as the source. That gives both surfaces the same row
    // layout, which the single memcpy below depends on; a copy with the opposite direction would
    // come out upside down.
    std::unique_ptr<GdiBitmap> copy =
        GdiNewBitmap(src.so->sizlBitmap.cx, src.so->sizlBitmap.cy, src.bpp, src.so->lDelta < 0);
    if (!copy) return nullptr;
    std::memcpy(copy->so->pvBits, src.so->pvBits, src.so->cjBits);
    // The pixels are copied raw, so the colour table and the monochrome flag must go with them to
    // keep their meaning.
    copy->table = src.table;
    copy->monoDdb = src.monoDdb;
    auto o = brush_object(BS_PATTERN, 0, 0);
    // Kept so that GetObjectW can report the source handle. Painting uses the copy in pattern, and
    // the handle may be stale once the caller deletes the bitmap.
    o->brush.lbHatch = reinterpret_cast<ULONG_PTR>(hbm);
    o->pattern = std::move(copy);
    return static_cast<HBRUSH>(add(std::move(o)));
}

// Hands each style to the function that validates it. lbHatch is read as a hatch number for
// BS_HATCHED and as a bitmap handle for BS_PATTERN.
extern "C" HBRUSH CreateBrushIndirect(const LOGBRUSH* plbrush) {
    if (plbrush == nullptr) return static_cast<HBRUSH>(fail(ERROR_INVALID_PARAMETER));
    switch (plbrush->lbStyle) {
        case BS_SOLID: return CreateSolidBrush(plbrush->lbColor);
        // A null brush is the shared stock object and not a new one; passing it to DeleteObject
        // answers TRUE and changes nothing.
        case BS_NULL: return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
        case BS_HATCHED: return CreateHatchBrush(static_cast<int>(plbrush->lbHatch), plbrush->lbColor);
        case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(plbrush->lbHatch));
        default: return static_cast<HBRUSH>(fail(ERROR_NOT_SUPPORTED));  // DIB pattern brushes
    }
}

extern "C" HPEN CreatePen(int iStyle, int cWidth, COLORREF color) {
    // The sign is tested before the cast, since a negative style would turn into a large unsigned
    // value whose low bits might look valid.
    if (iStyle < 0 || !valid_pen_style(static_cast<UINT>(iStyle))) return static_cast<HPEN>(fail(ERROR_INVALID_PARAMETER));
    // A negative width becomes 0, so -5 gives a one-pixel pen.
    return static_cast<HPEN>(make_locked(pen_object(static_cast<UINT>(iStyle), std::max(cWidth, 0), color)));
}

extern "C" HPEN CreatePenIndirect(const LOGPEN* plpen) {
    if (plpen == nullptr) return static_cast<HPEN>(fail(ERROR_INVALID_PARAMETER));
    // LOGPEN holds its width in a POINT, of which x alone counts.
    return CreatePen(static_cast<int>(plpen->lopnStyle), plpen->lopnWidth.x, plpen->lopnColor);
}

extern "C" HFONT CreateFontIndirectW(const LOGFONTW* lplf) {
    if (lplf == nullptr) return static_cast<HFONT>(fail(ERROR_INVALID_PARAMETER));
    auto o = std::make_unique<GdiObject>();
    o->type = OBJ_FONT;
    o->font = *lplf;
    // The caller may have filled all 32 characters; forcing the last one to 0 lets later code read
    // the name as a string.
    o->font.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(make_locked(std::move(o)));
}

extern "C" HFONT CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                             DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision,
                             DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName) {
    // Starts zeroed, so the face name is terminated however short it is, and a null pszFaceName
    // leaves it empty.
    LOGFONTW lf{};
    lf.lfHeight = cHeight;
    lf.lfWidth = cWidth;
    lf.lfEscapement = cEscapement;
    lf.lfOrientation = cOrientation;
    lf.lfWeight = cWeight;
    // Compared with 0 before narrowing: a plain cast would turn a true value such as 0x100 into 0.
    lf.lfItalic = static_cast<BYTE>(bItalic != 0);
    lf.lfUnderline = static_cast<BYTE>(bUnderline != 0);
    lf.lfStrikeOut = static_cast<BYTE>(bStrikeOut != 0);
    lf.lfCharSet = static_cast<BYTE>(iCharSet);
    lf.lfOutPrecision = static_cast<BYTE>(iOutPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(iClipPrecision);
    lf.lfQuality = static_cast<BYTE>(iQuality);
    lf.lfPitchAndFamily = static_cast<BYTE>(iPitchAndFamily);
    for (int i = 0; pszFaceName != nullptr && pszFaceName[i] != 0 && i + 1 < LF_FACESIZE; ++i)
        lf.lfFaceName[i] = pszFaceName[i];
    return CreateFontIndirectW(&lf);
}

extern "C" HPALETTE CreatePalette(const LOGPALETTE* plpal) {
    // 0x300 is the version number LOGPALETTE requires. Palettes without entries are refused.
    if (plpal == nullptr || plpal->palVersion != 0x300 || plpal->palNumEntries == 0)
        return static_cast<HPALETTE>(fail(ERROR_INVALID_PARAMETER));
    auto o = std::make_unique<GdiObject>();
    o->type = OBJ_PAL;
    // palPalEntry is a trailing array that runs past its declared size, so the caller's block must
    // really hold palNumEntries entries.
    o->palette.assign(plpal->palPalEntry, plpal->palPalEntry + plpal->palNumEntries);
    return static_cast<HPALETTE>(make_locked(std::move(o)));
}

// The way in for objects built outside this file. Ownership passes to the registry, and the
// returned handle is what DeleteObject takes to free it.
HGDIOBJ GdiAddObject(std::unique_ptr<GdiObject> o) { return make_locked(std::move(o)); }

// Tries objects first, then device contexts, as the two have separate registries. A context that
// is not a memory context is reported as OBJ_DC.
extern "C" DWORD GetObjectType(HGDIOBJ h) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    if (GdiObject* o = GdiFindObject(h)) return o->type;
    if (GdiDc* dc = GdiFindDc(static_cast<HDC>(h))) return dc->kind == GdiDcKind::Memory ? OBJ_MEMDC : OBJ_DC;
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

// Answers the number of bytes written, or the size needed when pv is null. What is written depends
// on the object's type.
extern "C" int GetObjectW(HANDLE h, int c, LPVOID pv) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiObject* o = GdiFindObject(h);
    if (o == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // A short buffer gets a truncated record: c = 20 on a LOGFONTW of 92 bytes copies the first 20
    // and returns 20. A null pv returns the full size whatever c is.
    auto give = [&](const void* data, int size) {
        if (pv == nullptr) return size;
        if (c <= 0) return 0;
        const int n = std::min(c, size);
        std::memcpy(pv, data, static_cast<size_t>(n));
        return n;
    };
    switch (o->type) {
        case OBJ_PEN: return give(&o->pen, sizeof(LOGPEN));
        case OBJ_BRUSH: return give(&o->brush, sizeof(LOGBRUSH));
        case OBJ_FONT: return give(&o->font, sizeof(LOGFONTW));
        // A palette reports its number of entries as a WORD; the colours themselves are not
        // returned.
        case OBJ_PAL: {
            const WORD n = static_cast<WORD>(o->palette.size());
            return give(&n, sizeof n);
        }
        case OBJ_BITMAP: {
            const GdiBitmap& b = *o->bitmap;
            DIBSECTION ds{};
            ds.dsBm.bmWidth = b.so->sizlBitmap.cx;
            ds.dsBm.bmHeight = b.so->sizlBitmap.cy;
            ds.dsBm.bmPlanes = 1;
            ds.dsBm.bmBitsPixel = static_cast<WORD>(b.bpp);
            // The kinds differ in row alignment: a 1-bit row of 33 pixels takes 8 bytes in a DIB
            // section, but (33 + 15) / 16 * 2 = 6 in a device bitmap.
            if (b.dibSection) {
                // A DIB section: DWORD-aligned rows and its bits.
                ds.dsBm.bmWidthBytes = std::abs(b.so->lDelta);
                ds.dsBm.bmBits = b.so->pvBits;
                ds.dsBmih = b.dibHeader;
                ds.dsBmih.biSizeImage = b.so->cjBits;
                // The full DIBSECTION goes out when the buffer can hold it. A smaller buffer, or a
                // null one asking for the size, falls through to the plain BITMAP, which for a DIB
                // section still carries the bits pointer.
                if (pv != nullptr && c >= static_cast<int>(sizeof(DIBSECTION))) return give(&ds, sizeof(DIBSECTION));
            } else {
                // A device bitmap: WORD-aligned rows, no bits pointer.
                ds.dsBm.bmWidthBytes = (b.so->sizlBitmap.cx * b.bpp + 15) / 16 * 2;
            }
            return give(&ds.dsBm, sizeof(BITMAP));
        }
        // Regions land here and answer 0 without setting an error.
        default: return give(o->region.data(), 0);
    }
}

extern "C" BOOL DeleteObject(HGDIOBJ ho) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiObject* o = GdiFindObject(ho);
    if (o == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Stock objects stay and answer TRUE; a selected object cannot go.
    if (o->stock) return TRUE;
    // Two marks are checked: the selection count of the record, and for bitmaps the context they
    // are selected in. Erasing a selected object would leave that context with a handle to freed
    // memory.
    if (o->selections > 0 || (o->bitmap && o->bitmap->selectedIn != nullptr)) {
        SetLastError(ERROR_BUSY);
        return FALSE;
    }
    // Frees the record along with its bitmap or pattern, so pointers from GdiFindObject to it end
    // here.
    g_objects.erase(ho);
    return TRUE;
}

void GdiRecordRectangle(HDC hdc, const RECT& rect) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    ensure_hook();
    // Cleared first, so nothing of the previous call survives. For a handle that is no context,
    // the handle and the rectangle are recorded and the pen and brush fields stay zero.
    g_lastRectangle = PLAT_GDI_RECTANGLE{};
    g_lastRectangle.dc = hdc;
    g_lastRectangle.rect = rect;
    if (GdiDc* dc = GdiFindDc(hdc)) {
        GdiObject* pen = GdiFindObject(dc->a.pen);
        GdiObject* brush = GdiFindObject(dc->a.brush);
        // Selected here means able to draw: a null pen or brush counts as none, and its colour is
        // then recorded as 0.
        g_lastRectangle.penSelected = pen != nullptr && pen->pen.lopnStyle != PS_NULL;
        g_lastRectangle.brushSelected = brush != nullptr && brush->brush.lbStyle != BS_NULL;
        g_lastRectangle.penColour = g_lastRectangle.penSelected ? pen->pen.lopnColor : 0;
        g_lastRectangle.brushColour = g_lastRectangle.brushSelected ? brush->brush.lbColor : 0;
    }
    g_haveRectangle = true;
}

// Counts what callers created and have not yet deleted. Stock objects, system colour brushes and
// converted resource bitmaps are left out, so a test can compare the count before and after to
// find leaks.
extern "C" DWORD PlatGetGdiObjectCount(void) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    DWORD n = 0;
    for (const auto& [h, o] : g_objects)
        if (!o->stock && !o->resource) ++n;
    return n;
}

extern "C" BOOL PlatGetGdiRectangle(PLAT_GDI_RECTANGLE* out) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    // On FALSE, out is left untouched.
    if (out == nullptr || !g_haveRectangle) return FALSE;
    *out = g_lastRectangle;
    return TRUE;
}

// ---------------------------------------------------------------- regions

namespace {

// The right and bottom edges are exclusive, so a rectangle with left equal to right covers no
// pixel. Inverted ones count as empty too.
bool empty_rect(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// a minus b, as disjoint rectangles.
void subtract(const RECT& a, const RECT& b, std::vector<RECT>* out) {
    // The overlap of the two. Cutting with it instead of b keeps the pieces inside a.
    const RECT i{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    if (empty_rect(i)) {
        out->push_back(a);
        return;
    }
    // Full-width strips above and below, then the sides between them, so no pixel lands in two
    // pieces. Taking (2,3,6,7) from (0,0,10,10) leaves (0,0,10,3), (0,7,10,10), (0,3,2,7) and
    // (6,3,10,7): 84 pixels, which is 100 less the 16 removed.
    if (a.top < i.top) out->push_back(RECT{a.left, a.top, a.right, i.top});
    if (i.bottom < a.bottom) out->push_back(RECT{a.left, i.bottom, a.right, a.bottom});
    if (a.left < i.left) out->push_back(RECT{a.left, i.top, i.left, i.bottom});
    if (i.right < a.right) out->push_back(RECT{i.right, i.top, a.right, i.bottom});
}

// Each rectangle of b cuts what the earlier ones left. If the rectangles of a are disjoint, so are
// those of the result; an empty b returns a unchanged.
std::vector<RECT> minus(const std::vector<RECT>& a, const std::vector<RECT>& b) {
    std::vector<RECT> cur = a;
    for (const RECT& r : b) {
        std::vector<RECT> next;
        for (const RECT& c : cur) subtract(c, r, &next);
        cur.swap(next);
    }
    return cur;
}

}  // namespace

// Both inputs must be lists of disjoint rectangles, and the result is one too. Adjoining pieces
// are not merged.
std::vector<RECT> GdiRegionCombine(const std::vector<RECT>& a, const std::vector<RECT>& b, int mode) {
    std::vector<RECT> out;
    switch (mode) {
        case RGN_AND:
            // Each pair can overlap in at most one rectangle. As the inputs are disjoint, the
            // overlaps of different pairs are disjoint as well.
            for (const RECT& x : a)
                for (const RECT& y : b) {
                    const RECT i{std::max(x.left, y.left), std::max(x.top, y.top), std::min(x.right, y.right),
                                 std::min(x.bottom, y.bottom)};
                    if (!empty_rect(i)) out.push_back(i);
                }
            return out;
        case RGN_OR:
            out = a;
            // Adds just the part of b outside a, so shared pixels are not listed twice: (0,0,4,4)
            // with (2,0,6,4) gives (0,0,4,4) and (4,0,6,4).
            for (const RECT& r : minus(b, a)) out.push_back(r);
            return out;
        case RGN_XOR:
            // The two differences cannot overlap, so they are simply joined.
            out = minus(a, b);
            for (const RECT& r : minus(b, a)) out.push_back(r);
            return out;
        case RGN_DIFF: return minus(a, b);
        default: return a;  // RGN_COPY
    }
}

// Goes by the number of rectangles stored, not by the outline they form.
int GdiRegionComplexity(const std::vector<RECT>& r) {
    return r.empty() ? NULLREGION : r.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

RECT GdiRegionBox(const std::vector<RECT>& r) {
    // Without this, r[0] below would read from an empty vector. An empty region has an all-zero
    // box.
    if (r.empty()) return RECT{};
    RECT box = r[0];
    for (const RECT& x : r) {
        box.left = std::min(box.left, x.left);
        box.top = std::min(box.top, x.top);
        box.right = std::max(box.right, x.right);
        box.bottom = std::max(box.bottom, x.bottom);
    }
    return box;
}

namespace {
HRGN region_of(std::vector<RECT> rects) {
    auto o = std::make_unique<GdiObject>();
    o->type = OBJ_REGION;
    o->region = std::move(rects);
    return static_cast<HRGN>(make_locked(std::move(o)));
}
}  // namespace

extern "C" HRGN CreateRectRgn(int x1, int y1, int x2, int y2) {
    // The corners may come in either order: (10,10) and (2,5) give (2,5,10,10).
    const RECT r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    // No area makes an empty region, which is still a valid handle and not a failure.
    return region_of(empty_rect(r) ? std::vector<RECT>{} : std::vector<RECT>{r});
}

extern "C" HRGN CreateRectRgnIndirect(const RECT* lprect) {
    if (lprect == nullptr) return static_cast<HRGN>(fail(ERROR_INVALID_PARAMETER));
    return CreateRectRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}

// hrgnDst must already exist; its old contents are replaced. On failure it is unchanged and the
// answer is ERROR.
extern "C" int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiObject* d = GdiFindObject(hrgnDst);
    GdiObject* a = GdiFindObject(hrgnSrc1);
    // RGN_COPY ignores hrgnSrc2, which may then be null; using a in its place lets the checks
    // below pass.
    GdiObject* b = iMode == RGN_COPY ? a : GdiFindObject(hrgnSrc2);
    if (d == nullptr || a == nullptr || b == nullptr || d->type != OBJ_REGION || a->type != OBJ_REGION ||
        b->type != OBJ_REGION || iMode < RGN_AND || iMode > RGN_COPY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR;
    }
    // The result is built in a new vector before it is assigned, so the destination may also be
    // one of the sources.
    d->region = GdiRegionCombine(a->region, b->region, iMode);
    return GdiRegionComplexity(d->region);
}

// An empty region succeeds with a zero box and NULLREGION, which differs from the ERROR given for
// a bad handle or a null lprc.
extern "C" int GetRgnBox(HRGN hrgn, LPRECT lprc) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiObject* o = GdiFindObject(hrgn);
    if (o == nullptr || o->type != OBJ_REGION || lprc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR;
    }
    *lprc = GdiRegionBox(o->region);
    return GdiRegionComplexity(o->region);
}

extern "C" BOOL PtInRegion(HRGN hrgn, int x, int y) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiObject* o = GdiFindObject(hrgn);
    if (o == nullptr || o->type != OBJ_REGION) return FALSE;
    // Left and top edges are inside, right and bottom edges outside: (0,0,10,10) contains (0,0)
    // and (9,9), but not (10,0).
    for (const RECT& r : o->region)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return TRUE;
    return FALSE;
}
