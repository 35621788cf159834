// Device contexts of the off-screen GDI and what they draw into: window
// contexts (GetDC, GetWindowDC, BeginPaint) on each window's 32-bit client
// surface, memory contexts (CreateCompatibleDC) on their selected bitmap,
// display contexts (GetDC of the screen, CreateDCW "DISPLAY") on one
// screen-sized surface; printer contexts (plat_gdi_dc.cpp) keep a state
// but draw nothing. Also SelectObject, SaveDC/RestoreDC, the drawing
// attributes, the coordinate origins and clipping.
//
// A window's surface is made at its first use, white, as big as its client
// area; it follows the client size whenever it is used after a move or
// resize (the part that stays keeps its pixels, new parts are white), and
// goes with the window (GdiWindowDestroyed) or the machine root.
//
// State of this process under GdiLock.

#include <algorithm>
#include <cstring>

#include "errhandlingapi.h"
#include "plat_gdi_core.h"
#include "plat_internal.h"
#include "winerror.h"
#include "winuser_window.h"

namespace {

// The window system's one screen (winuser_window.h).
constexpr LONG kScreenWidth = PLAT_SCREEN_WIDTH;
constexpr LONG kScreenHeight = PLAT_SCREEN_HEIGHT;
const HWND kDesktopWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10010));

// Owns the contexts, registered printer ones included. A GdiDc keeps its address while other
// contexts are added or deleted, so a pointer from GdiFindDc lasts until its own entry goes.
std::map<HDC, std::unique_ptr<GdiDc>> g_dcs;
// Owns the pixels of each window. Several contexts on one window share the one surface, and it
// outlives each of them.
std::map<HWND, std::unique_ptr<GdiBitmap>> g_windowSurfaces;
std::unique_ptr<GdiBitmap> g_screen;
// Steps by 4 for each context, so the first handles are 0x40001, 0x40005 and 0x40009. A handle
// kept after its context was deleted therefore can't name a newer one made by new_dc.
uintptr_t g_nextDc = 0x40001;  // never reused in a process

// Drops the window surfaces only. Contexts stay in g_dcs, and one whose window still exists gets a
// new white surface from window_surface at its next use.
void reset_surfaces() {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    g_windowSurfaces.clear();
}

// Called each time a window surface is looked up with a valid window, so the registration must run
// only once; call_once sees to that even with several threads.
void ensure_hook() {
    static std::once_flag once;
    std::call_once(once, [] { PlatRegisterResetHook(reset_surfaces); });
}

// Right and bottom of the rectangle are exclusive, so the full bitmap size covers the last column
// and row too.
void white(GdiBitmap* b) {
    RECTL all{0, 0, b->so->sizlBitmap.cx, b->so->sizlBitmap.cy};
    EngEraseSurface(b->so, &all, 0xFFFFFF);
}

// The window's surface at its current client size (lock held); null for a
// window with an empty client area, or no window.
GdiBitmap* window_surface(HWND window) {
    // The size is read again at each call, so no resize message has to reach this code. A size
    // change frees the old bitmap, so a pointer from an earlier call must not be kept past a later
    // one.
    RECT client{};
    if (!IsWindow(window) || !GetClientRect(window, &client)) return nullptr;
    const LONG w = client.right - client.left, h = client.bottom - client.top;
    ensure_hook();
    auto it = g_windowSurfaces.find(window);
    GdiBitmap* old = it != g_windowSurfaces.end() ? it->second.get() : nullptr;
    if (old != nullptr && old->so->sizlBitmap.cx == w && old->so->sizlBitmap.cy == h) return old;
    // A window shrunk to nothing loses its pixels here: when it grows again it starts white, with
    // no old part to copy.
    if (w <= 0 || h <= 0) {
        if (old != nullptr) g_windowSurfaces.erase(it);
        return nullptr;
    }
    // If this fails, the old surface stays in the map with its pixels, and the next use tries the
    // new size again.
    std::unique_ptr<GdiBitmap> fresh = GdiNewBitmap(w, h, 32);
    if (!fresh) return nullptr;
    white(fresh.get());
    if (old != nullptr) {
        // Only the part common to both sizes is copied. Going from 200x100 to 150x300 gives cw 150
        // and ch 100, so rows 100 to 299 stay white. Each bitmap steps by its own lDelta because
        // the row lengths differ, and a pixel takes 4 bytes.
        const LONG cw = std::min(w, old->so->sizlBitmap.cx), ch = std::min(h, old->so->sizlBitmap.cy);
        for (LONG y = 0; y < ch; ++y)
            std::memcpy(static_cast<BYTE*>(fresh->so->pvScan0) + y * fresh->so->lDelta,
                        static_cast<BYTE*>(old->so->pvScan0) + y * old->so->lDelta, static_cast<size_t>(cw) * 4);
    }
    // The raw pointer is taken before the move, which empties fresh. The assignment then frees the
    // old bitmap, so it has to come after the copy loop has read it.
    GdiBitmap* raw = fresh.get();
    g_windowSurfaces[window] = std::move(fresh);
    return raw;
}

// Made once at the first use and then kept at the same size; reset_surfaces leaves it alone. After
// a failed allocation g_screen stays null, and the next call tries again.
GdiBitmap* screen_surface() {
    if (!g_screen) {
        g_screen = GdiNewBitmap(kScreenWidth, kScreenHeight, 32);
        if (g_screen) white(g_screen.get());
    }
    return g_screen.get();
}

// Counts a default object as selected, as SelectObject does for a chosen one. release_attrs takes
// the count back when the context is deleted or restored, so the two must stay in balance.
void select_default(HGDIOBJ h) {
    if (GdiObject* o = GdiFindObject(h)) ++o->selections;
}

// Makes a context with default attributes and enters it in g_dcs under a fresh handle. The caller
// holds GdiLock, since both the map and g_nextDc change here. No surface is made yet;
// surface_bounds does that when the context is first used.
HDC new_dc(GdiDcKind kind, HWND window) {
    auto dc = std::make_unique<GdiDc>();
    dc->kind = kind;
    dc->window = window;
    dc->a.pen = GdiStock(BLACK_PEN);
    dc->a.brush = GdiStock(WHITE_BRUSH);
    dc->a.font = GdiStock(SYSTEM_FONT);
    dc->a.palette = GdiStock(DEFAULT_PALETTE);
    for (HGDIOBJ h : {dc->a.pen, dc->a.brush, dc->a.font, dc->a.palette}) select_default(h);
    HDC h = reinterpret_cast<HDC>(g_nextDc);
    g_nextDc += 4;
    if (kind == GdiDcKind::Memory) {
        // A memory context has a bitmap from the start, so it can be resolved before the first
        // SelectObject. Only the count is raised; selectedIn is not set, so this bitmap isn't
        // claimed for one context.
        dc->a.bitmap = GdiDefaultBitmap();
        if (GdiObject* b = GdiFindObject(dc->a.bitmap)) ++b->selections;
    }
    g_dcs[h] = std::move(dc);
    return h;
}

// Undoes the selections of one attribute set. selectedIn is cleared only if it names this context,
// so a bitmap claimed by another context keeps its claim.
void release_attrs(const GdiDcAttrs& a, HDC h) {
    for (HGDIOBJ o : {a.pen, a.brush, a.font, a.palette, a.bitmap})
        if (GdiObject* obj = GdiFindObject(o)) {
            // The test keeps the count from passing below zero.
            if (obj->selections > 0) --obj->selections;
            if (obj->bitmap && obj->bitmap->selectedIn == h) obj->bitmap->selectedIn = nullptr;
        }
}

// The attributes are released before the erase, which destroys them. Saved levels need no release,
// since SaveDC raises no counts. An unknown handle is ignored.
void delete_dc(HDC h) {
    auto it = g_dcs.find(h);
    if (it == g_dcs.end()) return;
    release_attrs(it->second->a, h);
    g_dcs.erase(it);
}

// Lets a bool or BOOL function set the last error and return failure in one statement.
bool fail(DWORD error) {
    SetLastError(error);
    return false;
}

// Device point of a logical one.
POINT to_device(const GdiDcAttrs& a, int x, int y) {
    // With windowOrg.x 10 and viewportOrg.x 100, logical x 15 becomes 15 - 10 + 100 = 105. There
    // is no scaling: one logical unit is one device pixel. GetClipBox does the reverse and must
    // change along with this.
    return POINT{x - a.windowOrg.x + a.viewportOrg.x, y - a.windowOrg.y + a.viewportOrg.y};
}

// Sorts the corners, so a rectangle given from right to left or bottom to top still comes out with
// left <= right and top <= bottom.
RECT device_rect(const GdiDcAttrs& a, int l, int t, int r, int b) {
    const POINT p = to_device(a, l, t), q = to_device(a, r, b);
    return RECT{std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
}

// The rectangle the context may draw in before its clip (device
// coordinates): its surface, cut to the paint rectangle.
bool surface_bounds(HDC h, GdiDc* dc, RECT* out, GdiTarget* target) {
    // Stays null for a printer context, a window without a client area and a failed allocation;
    // the function then returns false and leaves out and target untouched.
    SURFOBJ* so = nullptr;
    GdiBitmap* bitmap = nullptr;
    switch (dc->kind) {
        case GdiDcKind::Window: {
            GdiBitmap* s = window_surface(dc->window);
            so = s != nullptr ? s->so : nullptr;
            break;
        }
        case GdiDcKind::Display: {
            GdiBitmap* s = screen_surface();
            so = s != nullptr ? s->so : nullptr;
            break;
        }
        // Only this case sets bitmap. A null target->bitmap thus tells GetNearestColor that it
        // isn't dealing with a selected bitmap and its colour table.
        case GdiDcKind::Memory:
            if (GdiObject* b = GdiFindObject(dc->a.bitmap)) {
                bitmap = b->bitmap.get();
                so = bitmap != nullptr ? bitmap->so : nullptr;
            }
            break;
        default: break;
    }
    (void)h;
    if (so == nullptr) return false;
    RECT r{0, 0, so->sizlBitmap.cx, so->sizlBitmap.cy};
    // A paint rectangle outside the surface leaves r empty, yet the function still returns true;
    // effective_clip tests for that case itself.
    if (dc->vis) IntersectRect(&r, &r, &dc->visRect);
    *out = r;
    if (target != nullptr) {
        target->so = so;
        target->bitmap = bitmap;
    }
    return true;
}

// The effective clip: the bounds, cut to the context's clip region.
std::vector<RECT> effective_clip(HDC h, GdiDc* dc, GdiTarget* target) {
    // With bounds 0,0,100,80 and a clip of 50,50,200,200, the result is 50,50,100,80. An empty
    // list means that nothing can be drawn. The target may still have its surface set then,
    // because surface_bounds fills it before the emptiness is tested.
    RECT bounds{};
    if (!surface_bounds(h, dc, &bounds, target) || IsRectEmpty(&bounds)) return {};
    std::vector<RECT> out{bounds};
    if (dc->a.hasClip) out = GdiRegionCombine(out, dc->a.clip, RGN_AND);
    return out;
}

// The clip region a clipping call starts from: the context's own, or the
// whole surface when it has none.
std::vector<RECT> base_clip(HDC h, GdiDc* dc) {
    // The stored clip is returned uncut, even where it reaches past the surface. effective_clip
    // does the cutting at each use, so a clip set while a window was small still fits after it
    // grows.
    if (dc->a.hasClip) return dc->a.clip;
    RECT bounds{};
    // Without a surface there is no size to start from, so a very large rectangle stands for
    // everything. A later intersection then gives just the caller's rectangle.
    if (!surface_bounds(h, dc, &bounds, nullptr)) bounds = RECT{0, 0, 0x7FFFFFF, 0x7FFFFFF};
    return {bounds};
}

}  // namespace

// Recursive because locked calls use each other: SelectObject calls SelectClipRgn, and a plain
// mutex would block on the second lock. As a local static it is built at the first call, whichever
// source file makes it.
std::recursive_mutex& GdiLock() {
    static std::recursive_mutex lock;
    return lock;
}

// Takes no lock itself. The caller must hold GdiLock for as long as it uses the pointer, or
// another thread could delete the context meanwhile.
GdiDc* GdiFindDc(HDC dc) {
    auto it = g_dcs.find(dc);
    return it != g_dcs.end() ? it->second.get() : nullptr;
}

// The caller holds GdiLock here too. True only means that the context exists: a printer context or
// an empty window gives a null surface and an empty clip, so callers have to look at both before
// drawing.
bool GdiResolveTarget(HDC h, GdiTarget* out) {
    GdiDc* dc = GdiFindDc(h);
    if (dc == nullptr) return fail(ERROR_INVALID_HANDLE);
    *out = GdiTarget{};
    for (const RECT& r : effective_clip(h, dc, out)) out->clip.push_back(RECTL{r.left, r.top, r.right, r.bottom});
    return true;
}

// Here the handle comes from the caller, not from g_nextDc. The context gets no bitmap, and
// surface_bounds finds no surface for its kind, so it serves only to keep attributes. GdiForgetDc
// takes it out again.
void GdiRegisterPrinterDc(HDC h) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    auto dc = std::make_unique<GdiDc>();
    dc->kind = GdiDcKind::Printer;
    dc->a.pen = GdiStock(BLACK_PEN);
    dc->a.brush = GdiStock(WHITE_BRUSH);
    dc->a.font = GdiStock(DEVICE_DEFAULT_FONT);
    dc->a.palette = GdiStock(DEFAULT_PALETTE);
    for (HGDIOBJ o : {dc->a.pen, dc->a.brush, dc->a.font, dc->a.palette}) select_default(o);
    g_dcs[h] = std::move(dc);
}

void GdiForgetDc(HDC h) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    delete_dc(h);
}

HDC GdiBeginPaintDc(HWND window, const RECT& rcPaint) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    HDC h = new_dc(GdiDcKind::Window, window);
    GdiDc* dc = GdiFindDc(h);
    // From here on surface_bounds cuts the surface to rcPaint. This limit is kept apart from the
    // clip region, so SelectClipRgn with null can't widen drawing beyond the paint rectangle, and
    // RestoreDC doesn't touch it.
    dc->vis = true;
    dc->visRect = rcPaint;
    return h;
}

// Frees only the pixels. Contexts on the window stay until they are released, and find no surface
// once IsWindow fails for it.
void GdiWindowDestroyed(HWND window) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    g_windowSurfaces.erase(window);
}

// ---------------------------------------------------------------- the calls

extern "C" HDC GetDC(HWND hWnd) {
    // Null and the desktop handle both mean the screen and skip the window test.
    if (hWnd != nullptr && hWnd != kDesktopWindow && !IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    const bool screen = hWnd == nullptr || hWnd == kDesktopWindow;
    // Each call makes a new context with default attributes, so colours or objects set through an
    // earlier one on the same window don't carry over; the pixels do.
    return new_dc(screen ? GdiDcKind::Display : GdiDcKind::Window, screen ? nullptr : hWnd);
}

extern "C" HDC GetWindowDC(HWND hWnd) { return GetDC(hWnd); }

extern "C" int ReleaseDC(HWND hWnd, HDC hDC) {
    (void)hWnd;
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiDc* dc = GdiFindDc(hDC);
    // Memory and printer contexts are refused with 0 and stay alive; they have their own ways of
    // deletion.
    if (dc == nullptr || (dc->kind != GdiDcKind::Window && dc->kind != GdiDcKind::Display)) return 0;
    delete_dc(hDC);
    return 1;
}

// A "DISPLAY" context (plat_gdi_dc.cpp hands other drivers to the printer
// code).
HDC GdiCreateDisplayDc() {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    return new_dc(GdiDcKind::Display, nullptr);
}

// Whether a handle is a context of this file (not a printer's).
bool GdiIsDrawingDc(HDC h) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiDc* dc = GdiFindDc(h);
    return dc != nullptr && dc->kind != GdiDcKind::Printer;
}

// Deletes a memory or display context; false for others.
bool GdiDeleteDrawingDc(HDC h) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiDc* dc = GdiFindDc(h);
    if (dc == nullptr || dc->kind == GdiDcKind::Printer) return false;
    delete_dc(h);
    return true;
}

extern "C" HDC CreateCompatibleDC(HDC hdc) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    // The given context is only checked to exist. Nothing is copied from it: attributes and bitmap
    // are the defaults of new_dc.
    if (hdc != nullptr && GdiFindDc(hdc) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return new_dc(GdiDcKind::Memory, nullptr);
}

extern "C" HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiDc* dc = GdiFindDc(hdc);
    GdiObject* o = GdiFindObject(h);
    if (dc == nullptr || o == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (o->type == OBJ_REGION) {
        // For a region the result is the clip's complexity code cast to a handle, not a previous
        // object, so it must not be selected back. The context keeps a copy of the rectangles and
        // the region's selection count stays as it is.
        const int r = SelectClipRgn(hdc, static_cast<HRGN>(h));
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(r));
    }
    HGDIOBJ* slot = nullptr;
    switch (o->type) {
        case OBJ_PEN: slot = &dc->a.pen; break;
        case OBJ_BRUSH: slot = &dc->a.brush; break;
        case OBJ_FONT: slot = &dc->a.font; break;
        case OBJ_BITMAP:
            // Only a memory context takes a bitmap, one context at a time.
            if (dc->kind != GdiDcKind::Memory ||
                (o->bitmap->selectedIn != nullptr && o->bitmap->selectedIn != hdc && !o->stock)) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            // Reached also by a stock bitmap, which may sit in several contexts at once, and by a
            // bitmap that this context already holds.
            slot = &dc->a.bitmap;
            break;
        default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;  // palettes: SelectPalette
    }
    HGDIOBJ previous = *slot;
    // Selecting the same object again changes nothing. Without this return a bitmap would go
    // through release and claim for no gain.
    if (previous == h) return previous;
    // The previous object may no longer exist, so it is looked up again before its count and claim
    // are given back.
    if (GdiObject* p = GdiFindObject(previous)) {
        if (p->selections > 0) --p->selections;
        if (p->bitmap && p->bitmap->selectedIn == hdc) p->bitmap->selectedIn = nullptr;
    }
    *slot = h;
    ++o->selections;
    // Marks the bitmap as taken, which is what the test above reads when another context tries to
    // select it.
    if (o->type == OBJ_BITMAP && !o->stock) o->bitmap->selectedIn = hdc;
    return previous;
}

extern "C" HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiDc* dc = GdiFindDc(hdc);
    if (dc == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    switch (type) {
        case OBJ_PEN: return dc->a.pen;
        case OBJ_BRUSH: return dc->a.brush;
        case OBJ_FONT: return dc->a.font;
        case OBJ_PAL: return dc->a.palette;
        case OBJ_BITMAP: return dc->a.bitmap;
        default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
}

extern "C" HPALETTE SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd) {
    (void)bForceBkgd;
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiDc* dc = GdiFindDc(hdc);
    GdiObject* o = GdiFindObject(hPal);
    if (dc == nullptr || o == nullptr || o->type != OBJ_PAL) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HGDIOBJ previous = dc->a.palette;
    // There is no shortcut for an unchanged palette: its count goes down here and up again below,
    // which leaves it as it was.
    if (GdiObject* p = GdiFindObject(previous); p != nullptr && p->selections > 0) --p->selections;
    dc->a.palette = hPal;
    ++o->selections;
    return static_cast<HPALETTE>(previous);
}

// The display is 32-bit: realising maps no entry.
extern "C" UINT RealizePalette(HDC hdc) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    return GdiFindDc(hdc) != nullptr ? 0 : static_cast<UINT>(GDI_ERROR);
}

extern "C" COLORREF GetNearestColor(HDC hdc, COLORREF color) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiDc* dc = GdiFindDc(hdc);
    if (dc == nullptr) return CLR_INVALID;
    if ((color & 0xFF000000) == 0x01000000) {  // PALETTEINDEX: the selected palette's entry
        GdiObject* p = GdiFindObject(dc->a.palette);
        // The cast keeps the low 16 bits and so drops the marker byte: 0x01000003 asks for entry
        // 3. An index past the palette's end answers 0, which is black.
        const WORD i = static_cast<WORD>(color);
        if (p == nullptr || i >= p->palette.size()) return 0;
        const PALETTEENTRY& e = p->palette[i];
        return RGB(e.peRed, e.peGreen, e.peBlue);
    }
    // A surface of 8 bits or fewer shows only its colour table's entries (a
    // monochrome one without a table: white for white, black for the rest,
    // as its pixels are set); deeper surfaces show every colour.
    const COLORREF rgb = color & 0x00FFFFFF;
    GdiTarget t;
    // Window and display contexts leave t.bitmap null and so return the colour unchanged, without
    // its high byte.
    if (!GdiResolveTarget(hdc, &t) || t.bitmap == nullptr || t.bitmap->bpp > 8) return rgb;
    const DWORD pixel = GdiRgbOf(rgb);
    const std::vector<RGBQUAD>& table = t.bitmap->table;
    if (table.empty()) return pixel == 0xFFFFFF ? RGB(255, 255, 255) : RGB(0, 0, 0);
    const RGBQUAD& e = table[GdiNearestIndex(table, pixel)];
    return RGB(e.rgbRed, e.rgbGreen, e.rgbBlue);
}

extern "C" int SaveDC(HDC hdc) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiDc* dc = GdiFindDc(hdc);
    if (dc == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Saves the attributes only; the path and the paint rectangle lie outside them. The copy holds
    // plain handles and raises no selection count, so RestoreDC has to check that each object
    // still exists.
    dc->saved.push_back(dc->a);
    return static_cast<int>(dc->saved.size());
}

extern "C" BOOL RestoreDC(HDC hdc, int nSavedDC) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiDc* dc = GdiFindDc(hdc);
    if (dc == nullptr) return fail(ERROR_INVALID_HANDLE);
    const int levels = static_cast<int>(dc->saved.size());
    // A negative number counts back from the newest level. With 3 levels saved, -1 gives 3 + 1 - 1
    // = 3 and -3 gives 1, while -4 gives 0 and is refused. Positive numbers are the ones SaveDC
    // returned.
    const int level = nSavedDC < 0 ? levels + 1 + nSavedDC : nSavedDC;
    if (nSavedDC == 0 || level < 1 || level > levels) return fail(ERROR_INVALID_PARAMETER);
    // Copied out first, because the resize destroys this level along with the newer ones.
    // Restoring level 2 of 3 leaves one level saved.
    GdiDcAttrs restored = dc->saved[static_cast<size_t>(level - 1)];
    dc->saved.resize(static_cast<size_t>(level - 1));
    // An object deleted since the save is replaced by the default; a bitmap
    // now held by another context leaves the current one in place.
    auto keep = [](HGDIOBJ h, HGDIOBJ fallback) { return GdiFindObject(h) != nullptr ? h : fallback; };
    restored.pen = keep(restored.pen, GdiStock(BLACK_PEN));
    restored.brush = keep(restored.brush, GdiStock(WHITE_BRUSH));
    restored.font = keep(restored.font, GdiStock(SYSTEM_FONT));
    restored.palette = keep(restored.palette, GdiStock(DEFAULT_PALETTE));
    if (dc->kind == GdiDcKind::Memory) {
        GdiObject* b = GdiFindObject(restored.bitmap);
        // A bitmap claimed by this same context passes the test, since it may be both the current
        // and the saved one.
        if (b == nullptr || (b->bitmap->selectedIn != nullptr && b->bitmap->selectedIn != hdc && !b->stock))
            restored.bitmap = dc->a.bitmap;
    }
    // The old set must be released before the new one is counted. If a bitmap is in both, the
    // reverse order would clear the selectedIn that had just been set.
    release_attrs(dc->a, hdc);
    dc->a = restored;
    for (HGDIOBJ h : {dc->a.pen, dc->a.brush, dc->a.font, dc->a.palette, dc->a.bitmap})
        if (GdiObject* o = GdiFindObject(h)) {
            ++o->selections;
            if (o->bitmap && !o->stock) o->bitmap->selectedIn = hdc;
        }
    return TRUE;
}

extern "C" int GetDeviceCaps(HDC hdc, int index) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiDc* dc = GdiFindDc(hdc);
    if (dc == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // A printer context answers as a 600 dpi monochrome raster printer of
    // A4 paper; the others as the 96 dpi, 32-bit screen.
    const bool printer = dc->kind == GdiDcKind::Printer;
    const int dpi = printer ? 600 : 96;
    const int width = printer ? 4960 : kScreenWidth, height = printer ? 7016 : kScreenHeight;
    switch (index) {
        case DRIVERVERSION: return 0x4000;
        case TECHNOLOGY: return printer ? DT_RASPRINTER : DT_RASDISPLAY;
        // Millimetres in whole numbers: pixels * 25.4 / dpi with both sides times 10. The
        // printer's width gives 4960 * 254 / 6000 = 209 and its height 7016 * 254 / 6000 = 297,
        // fractions dropped.
        case HORZSIZE: return width * 254 / (dpi * 10);
        case VERTSIZE: return height * 254 / (dpi * 10);
        case HORZRES:
        case PHYSICALWIDTH: return width;
        case VERTRES:
        case PHYSICALHEIGHT: return height;
        case BITSPIXEL: return printer ? 1 : 32;
        case PLANES: return 1;
        // -1 is the usual GDI answer for a device with more than 8 bits per pixel.
        case NUMCOLORS: return printer ? 2 : -1;
        case ASPECTX:
        case ASPECTY: return 36;
        // The diagonal of the two aspects above: the square root of 36² + 36² is about 50.9,
        // rounded to 51.
        case ASPECTXY: return 51;
        case LOGPIXELSX:
        case LOGPIXELSY: return dpi;
        case SIZEPALETTE:
        case NUMRESERVED:
        case PHYSICALOFFSETX:
        case PHYSICALOFFSETY: return 0;
        case COLORRES: return printer ? 0 : 24;
        case RASTERCAPS:
            return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
        default: return 0;
    }
}

// ---------------------------------------------------------------- attributes

namespace {
// Runs fn on the context's attributes; answers fallback for no context.
template <class T, class F>
T with_attrs(HDC hdc, T fallback, F fn) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiDc* dc = GdiFindDc(hdc);
    if (dc == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return fallback;
    }
    return fn(dc->a);
}
template <class T>
T swap_value(T& slot, T value) {
    T old = slot;
    slot = value;
    return old;
}
}  // namespace

// Failure is CLR_INVALID rather than 0, because 0 is black and a valid previous colour.
extern "C" COLORREF SetTextColor(HDC hdc, COLORREF color) {
    return with_attrs<COLORREF>(hdc, CLR_INVALID, [&](GdiDcAttrs& a) { return swap_value(a.textColour, color); });
}
extern "C" COLORREF GetTextColor(HDC hdc) {
    return with_attrs<COLORREF>(hdc, CLR_INVALID, [](GdiDcAttrs& a) { return a.textColour; });
}
extern "C" COLORREF SetBkColor(HDC hdc, COLORREF color) {
    return with_attrs<COLORREF>(hdc, CLR_INVALID, [&](GdiDcAttrs& a) { return swap_value(a.bkColour, color); });
}
extern "C" COLORREF GetBkColor(HDC hdc) {
    return with_attrs<COLORREF>(hdc, CLR_INVALID, [](GdiDcAttrs& a) { return a.bkColour; });
}
// The mode is checked before the context is looked up, so a bad mode leaves the old one in place.
// 0 is free to mean failure, as neither valid mode has that value.
extern "C" int SetBkMode(HDC hdc, int mode) {
    if (mode != TRANSPARENT && mode != OPAQUE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return with_attrs<int>(hdc, 0, [&](GdiDcAttrs& a) { return swap_value(a.bkMode, mode); });
}
extern "C" int GetBkMode(HDC hdc) {
    return with_attrs<int>(hdc, 0, [](GdiDcAttrs& a) { return a.bkMode; });
}
extern "C" int SetROP2(HDC hdc, int rop2) {
    if (rop2 < R2_BLACK || rop2 > R2_WHITE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return with_attrs<int>(hdc, 0, [&](GdiDcAttrs& a) { return swap_value(a.rop2, rop2); });
}
extern "C" int GetROP2(HDC hdc) {
    return with_attrs<int>(hdc, 0, [](GdiDcAttrs& a) { return a.rop2; });
}
extern "C" int SetPolyFillMode(HDC hdc, int mode) {
    if (mode != ALTERNATE && mode != WINDING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return with_attrs<int>(hdc, 0, [&](GdiDcAttrs& a) { return swap_value(a.polyFillMode, mode); });
}
extern "C" int GetPolyFillMode(HDC hdc) {
    return with_attrs<int>(hdc, 0, [](GdiDcAttrs& a) { return a.polyFillMode; });
}
extern "C" int SetStretchBltMode(HDC hdc, int mode) {
    if (mode < BLACKONWHITE || mode > HALFTONE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return with_attrs<int>(hdc, 0, [&](GdiDcAttrs& a) { return swap_value(a.stretchMode, mode); });
}
extern "C" int GetStretchBltMode(HDC hdc) {
    return with_attrs<int>(hdc, 0, [](GdiDcAttrs& a) { return a.stretchMode; });
}
// Bits outside TA_MASK are dropped before storing. 0 is a real alignment (left and top), so
// failure is GDI_ERROR instead.
extern "C" UINT SetTextAlign(HDC hdc, UINT align) {
    return with_attrs<UINT>(hdc, static_cast<UINT>(GDI_ERROR),
                            [&](GdiDcAttrs& a) { return swap_value(a.textAlign, align & TA_MASK); });
}
extern "C" UINT GetTextAlign(HDC hdc) {
    return with_attrs<UINT>(hdc, static_cast<UINT>(GDI_ERROR), [](GdiDcAttrs& a) { return a.textAlign; });
}

namespace {
// One body for the origins and the current position; field says which member to change. The old
// value is written before the change, and old may be null. With offset, a point of 10,20 moved by
// 5,-5 becomes 15,15.
BOOL set_point(HDC hdc, POINT GdiDcAttrs::*field, int x, int y, LPPOINT old, bool offset) {
    return with_attrs<BOOL>(hdc, FALSE, [&](GdiDcAttrs& a) {
        if (old != nullptr) *old = a.*field;
        a.*field = offset ? POINT{(a.*field).x + x, (a.*field).y + y} : POINT{x, y};
        return TRUE;
    });
}
BOOL get_point(HDC hdc, POINT GdiDcAttrs::*field, LPPOINT out) {
    if (out == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return with_attrs<BOOL>(hdc, FALSE, [&](GdiDcAttrs& a) {
        *out = a.*field;
        return TRUE;
    });
}
}  // namespace

extern "C" BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
    return set_point(hdc, &GdiDcAttrs::viewportOrg, x, y, lppt, false);
}
extern "C" BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
    return set_point(hdc, &GdiDcAttrs::viewportOrg, x, y, lppt, true);
}
extern "C" BOOL GetViewportOrgEx(HDC hdc, LPPOINT lppoint) { return get_point(hdc, &GdiDcAttrs::viewportOrg, lppoint); }
extern "C" BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
    return set_point(hdc, &GdiDcAttrs::windowOrg, x, y, lppt, false);
}
extern "C" BOOL GetWindowOrgEx(HDC hdc, LPPOINT lppoint) { return get_point(hdc, &GdiDcAttrs::windowOrg, lppoint); }
extern "C" BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
    return set_point(hdc, &GdiDcAttrs::brushOrg, x, y, lppt, false);
}
extern "C" BOOL GetCurrentPositionEx(HDC hdc, LPPOINT lppt) { return get_point(hdc, &GdiDcAttrs::current, lppt); }

bool GdiSetCurrentPosition(HDC hdc, POINT p) {
    return set_point(hdc, &GdiDcAttrs::current, p.x, p.y, nullptr, false) != FALSE;
}

// The pointer is borrowed and the lock is released on return. It stays valid until GdiSetPath
// replaces the path or the context is deleted. Null means either no path or no context, and no
// error is set to tell them apart.
GdiPathSlot* GdiGetPath(HDC hdc) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiDc* dc = GdiFindDc(hdc);
    return dc != nullptr ? dc->path.get() : nullptr;
}

// Takes ownership and frees the path held before; a null path just clears it. On an unknown
// context the path passed in is destroyed with the parameter.
bool GdiSetPath(HDC hdc, std::unique_ptr<GdiPathSlot> path) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiDc* dc = GdiFindDc(hdc);
    if (dc == nullptr) return fail(ERROR_INVALID_HANDLE);
    dc->path = std::move(path);
    return true;
}

bool GdiGetDcState(HDC hdc, GdiDcState* out) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiDc* dc = GdiFindDc(hdc);
    if (dc == nullptr || out == nullptr) return fail(ERROR_INVALID_HANDLE);
    // Built in a local and moved out at the end, so out changes only on success. Surface and brush
    // pattern are borrowed pointers into objects owned here, not copies of pixels.
    GdiDcState s;
    GdiTarget target;
    // The result can be ignored, as the context was already found under this same lock. A context
    // with no surface gives a null surface and an empty clip.
    GdiResolveTarget(hdc, &target);
    s.surface = target.so;
    s.clip = target.clip;
    const GdiDcAttrs& a = dc->a;
    s.viewportOrg = a.viewportOrg;
    s.windowOrg = a.windowOrg;
    s.brushOrg = a.brushOrg;
    if (GdiObject* p = GdiFindObject(a.pen)) {
        s.pen.style = p->pen.lopnStyle;
        s.pen.width = p->pen.lopnWidth.x;
        s.pen.colour = p->pen.lopnColor;
    }
    if (GdiObject* b = GdiFindObject(a.brush)) {
        s.brush.style = b->brush.lbStyle;
        s.brush.colour = b->brush.lbColor;
        s.brush.hatch = b->brush.lbHatch;
        s.brush.pattern = b->pattern ? b->pattern->so : nullptr;
    }
    if (GdiObject* f = GdiFindObject(a.font)) s.font = f->font;
    // Cuts off the high byte that marks palette colours, so 0x02FF0000 becomes 0x00FF0000.
    // GetTextColor and GetBkColor still return the full value.
    s.textColour = a.textColour & 0x00FFFFFF;
    s.bkColour = a.bkColour & 0x00FFFFFF;
    s.bkMode = a.bkMode;
    s.rop2 = a.rop2;
    s.polyFillMode = a.polyFillMode;
    s.textAlign = a.textAlign;
    s.current = a.current;
    s.window = dc->window;
    *out = std::move(s);
    return true;
}

// ---------------------------------------------------------------- clipping

extern "C" int SelectClipRgn(HDC hdc, HRGN hrgn) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiDc* dc = GdiFindDc(hdc);
    if (dc == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return ERROR;
    }
    if (hrgn == nullptr) {
        // No clip and an empty clip are different: with hasClip false the whole surface can be
        // drawn on, with hasClip true and no rectangles nothing can.
        dc->a.hasClip = false;
        dc->a.clip.clear();
    } else {
        GdiObject* r = GdiFindObject(hrgn);
        if (r == nullptr || r->type != OBJ_REGION) {
            SetLastError(ERROR_INVALID_HANDLE);
            return ERROR;
        }
        dc->a.hasClip = true;
        dc->a.clip = r->region;  // a copy, in device coordinates
    }
    // Measures what is left after cutting to the surface, not the region as given. A region wholly
    // outside the surface is measured as an empty list.
    return GdiRegionComplexity(effective_clip(hdc, dc, nullptr));
}

namespace {
int clip_with(HDC hdc, int l, int t, int r, int b, int mode) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiDc* dc = GdiFindDc(hdc);
    if (dc == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return ERROR;
    }
    const RECT box = device_rect(dc->a, l, t, r, b);
    std::vector<RECT> rect;
    // An empty box adds no rectangle. Intersecting with it leaves an empty clip, while excluding
    // it takes nothing away.
    if (box.left < box.right && box.top < box.bottom) rect.push_back(box);
    // The clip is computed before hasClip is set, because base_clip reads that flag: set first, it
    // would start from the unused list instead of the whole surface.
    dc->a.clip = GdiRegionCombine(base_clip(hdc, dc), rect, mode);
    dc->a.hasClip = true;
    return GdiRegionComplexity(effective_clip(hdc, dc, nullptr));
}
}  // namespace

extern "C" int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    return clip_with(hdc, left, top, right, bottom, RGN_AND);
}

extern "C" int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
    return clip_with(hdc, left, top, right, bottom, RGN_DIFF);
}

extern "C" int GetClipBox(HDC hdc, LPRECT lprect) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiDc* dc = GdiFindDc(hdc);
    if (dc == nullptr || lprect == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return ERROR;
    }
    std::vector<RECT> clip;
    // effective_clip would be empty for a printer, which has no surface, so its own clip or the
    // full page is used. The page size must match the one in GetDeviceCaps.
    if (dc->kind == GdiDcKind::Printer)
        clip = dc->a.hasClip ? dc->a.clip : std::vector<RECT>{RECT{0, 0, 4960, 7016}};
    else
        clip = effective_clip(hdc, dc, nullptr);
    RECT box = GdiRegionBox(clip);
    // Back to logical coordinates.
    const LONG dx = dc->a.windowOrg.x - dc->a.viewportOrg.x, dy = dc->a.windowOrg.y - dc->a.viewportOrg.y;
    // The box of an empty clip is left unshifted, so the origins don't show up in it.
    if (!clip.empty()) OffsetRect(&box, dx, dy);
    *lprect = box;
    return GdiRegionComplexity(clip);
}
