// Brushes, pens and the system colours of the classic scheme, and the two
// calls that use them on a device context (SelectObject, Rectangle). No
// context draws yet: a selection is kept per context and the last
// Rectangle is recorded for tests. Objects outlive a change of machine
// root (their owners free them); the record is dropped with the root.
//
// State of this process under g_lock.

#include <map>
#include <mutex>

#include "errhandlingapi.h"
#include "plat_gdi_internal.h"
#include "plat_internal.h"
#include "wingdi.h"
#include "winerror.h"

namespace {

enum class Kind { Brush, Pen };

struct GdiObject {
    Kind kind;
    COLORREF colour;
};

struct Selection {
    GdiObject* pen = nullptr;
    GdiObject* brush = nullptr;
};

std::mutex g_lock;
std::map<const void*, GdiObject*> g_objects;
std::map<HDC, Selection> g_selections;
PLAT_GDI_RECTANGLE g_lastRectangle{};
bool g_haveRectangle = false;

void reset_record() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_selections.clear();
    g_haveRectangle = false;
}

void ensure_hook() {
    static std::once_flag once;
    std::call_once(once, [] { PlatRegisterResetHook(reset_record); });
}

GdiObject* make(Kind kind, COLORREF colour) {
    ensure_hook();
    auto* o = new GdiObject{kind, colour & 0x00FFFFFFu};
    std::lock_guard<std::mutex> guard(g_lock);
    g_objects[o] = o;
    return o;
}

// Colours of the classic scheme, by COLOR_* index.
struct SysColour {
    int index;
    COLORREF colour;
};
constexpr SysColour kSysColours[] = {
    {COLOR_WINDOW, RGB(255, 255, 255)},   {COLOR_MENUTEXT, RGB(0, 0, 0)}, {COLOR_WINDOWTEXT, RGB(0, 0, 0)},
    {COLOR_BTNFACE, RGB(212, 208, 200)}, {COLOR_GRAYTEXT, RGB(128, 128, 128)},
};

}  // namespace

extern "C" DWORD GetSysColor(int nIndex) {
    for (const SysColour& c : kSysColours)
        if (c.index == nIndex) return c.colour;
    return 0;
}

extern "C" HBRUSH CreateSolidBrush(COLORREF color) { return reinterpret_cast<HBRUSH>(make(Kind::Brush, color)); }

extern "C" HPEN CreatePen(int iStyle, int cWidth, COLORREF color) {
    if (iStyle != PS_SOLID || cWidth < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return reinterpret_cast<HPEN>(make(Kind::Pen, color));
}

extern "C" BOOL DeleteObject(HGDIOBJ ho) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_objects.find(ho);
    if (it == g_objects.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    for (auto& [dc, sel] : g_selections) {
        if (sel.pen == it->second) sel.pen = nullptr;
        if (sel.brush == it->second) sel.brush = nullptr;
    }
    delete it->second;
    g_objects.erase(it);
    return TRUE;
}

extern "C" HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_objects.find(h);
    if (hdc == nullptr || it == g_objects.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    Selection& sel = g_selections[hdc];
    GdiObject*& slot = it->second->kind == Kind::Pen ? sel.pen : sel.brush;
    GdiObject* previous = slot;
    slot = it->second;
    return previous;
}

void GdiRecordRectangle(HDC hdc, const RECT& rect) {
    std::lock_guard<std::mutex> guard(g_lock);
    const Selection sel = g_selections[hdc];
    g_lastRectangle = PLAT_GDI_RECTANGLE{};
    g_lastRectangle.dc = hdc;
    g_lastRectangle.rect = rect;
    g_lastRectangle.penSelected = sel.pen != nullptr;
    g_lastRectangle.brushSelected = sel.brush != nullptr;
    g_lastRectangle.penColour = sel.pen != nullptr ? sel.pen->colour : 0;
    g_lastRectangle.brushColour = sel.brush != nullptr ? sel.brush->colour : 0;
    g_haveRectangle = true;
}

extern "C" DWORD PlatGetGdiObjectCount(void) {
    std::lock_guard<std::mutex> guard(g_lock);
    return static_cast<DWORD>(g_objects.size());
}

extern "C" BOOL PlatGetGdiRectangle(PLAT_GDI_RECTANGLE* out) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (out == nullptr || !g_haveRectangle) return FALSE;
    *out = g_lastRectangle;
    return TRUE;
}
