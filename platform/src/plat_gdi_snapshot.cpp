// Test controls of the off-screen GDI's surfaces: copies, pixels and hashes
// of window and context surfaces, and window snapshots: a window's client
// surface with those of its visible descendants composed over it (bottom
// of the z-order first, each cut to its parent's client area), written as a
// PNG file by cairo.
//
// No state of its own; surfaces are read under GdiLock.

#include <cairo.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "errhandlingapi.h"
#include "plat_gdi_core.h"
#include "plat_internal.h"
#include "winerror.h"

namespace {

// The pixels of a context's surface as 0x00RRGGBB, top-down (lock held).
bool read_dc(HDC hdc, LONG* width, LONG* height, std::vector<DWORD>* pixels) {
    GdiTarget t;
    if (!GdiResolveTarget(hdc, &t) || t.so == nullptr) return false;
    const LONG w = t.so->sizlBitmap.cx, h = t.so->sizlBitmap.cy;
    *width = w;
    *height = h;
    if (pixels == nullptr) return true;
    pixels->resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    const GdiBitmap* b = t.bitmap;
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x)
            (*pixels)[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                b != nullptr ? GdiPixelRgb(*b, x, y) : GdiSurfacePixelRgb(t.so, 32, nullptr, false, x, y);
    return true;
}

// A window's client surface (white where it never drew); false for no
// window. An empty client area gives 0 x 0.
bool read_window(HWND hwnd, LONG* width, LONG* height, std::vector<DWORD>* pixels) {
    *width = *height = 0;
    if (pixels != nullptr) pixels->clear();
    if (!IsWindow(hwnd)) return false;
    RECT client{};
    GetClientRect(hwnd, &client);
    if (client.right <= 0 || client.bottom <= 0) return true;
    HDC dc = GetDC(hwnd);
    const bool ok = dc != nullptr && read_dc(dc, width, height, pixels);
    ReleaseDC(hwnd, dc);
    return ok;
}

DWORD give(LONG w, LONG h, const std::vector<DWORD>& px, DWORD* pixels, DWORD cPixels) {
    if (pixels != nullptr) std::memcpy(pixels, px.data(), std::min<size_t>(cPixels, px.size()) * sizeof(DWORD));
    return static_cast<DWORD>(static_cast<size_t>(w) * static_cast<size_t>(h));
}

// Draws window `h` and its visible descendants into the image (origin: the
// root's client top left, in screen coordinates), cut to `clip`.
bool is_group_box(HWND h) {
    WCHAR cls[8] = {};
    const int n = GetClassNameW(h, cls, 8);
    static const WCHAR kButton[] = u"BUTTON";
    if (n != 6) return false;
    for (int i = 0; i < 6; ++i)
        if ((cls[i] & ~0x20) != kButton[i]) return false;
    return (GetWindowLongPtrW(h, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

void compose(HWND h, POINT origin, RECT clip, LONG width, std::vector<DWORD>* image) {
    RECT wr{};
    if (!GetWindowRect(h, &wr)) return;
    RECT place{wr.left - origin.x, wr.top - origin.y, wr.right - origin.x, wr.bottom - origin.y};
    RECT visible{};
    if (!IntersectRect(&visible, &place, &clip)) return;
    LONG w = 0, hh = 0;
    std::vector<DWORD> px;
    if (read_window(h, &w, &hh, &px)) {
        for (LONG y = visible.top; y < visible.bottom; ++y)
            for (LONG x = visible.left; x < visible.right; ++x) {
                const LONG sx = x - place.left, sy = y - place.top;
                if (sx < w && sy < hh)
                    (*image)[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                        px[static_cast<size_t>(sy) * static_cast<size_t>(w) + static_cast<size_t>(sx)];
            }
    }
    // Children, bottom of the z-order first (GW_CHILD gives the top one);
    // group boxes beneath the others: on Windows they draw only their frame
    // and caption, so the controls within them show wherever they lie.
    std::vector<HWND> children;
    for (HWND c = GetWindow(h, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
    std::stable_partition(children.begin(), children.end(), [](HWND c) { return !is_group_box(c); });
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (IsWindowVisible(*it)) compose(*it, origin, visible, width, image);
}

}  // namespace

extern "C" DWORD PlatGdiCopyWindowSurface(HWND hwnd, LONG* width, LONG* height, DWORD* pixels, DWORD cPixels) {
    LONG w = 0, h = 0;
    std::vector<DWORD> px;
    const bool ok = read_window(hwnd, &w, &h, &px);
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    return ok ? give(w, h, px, pixels, cPixels) : 0;
}

extern "C" DWORD PlatGdiCopyDcSurface(HDC hdc, LONG* width, LONG* height, DWORD* pixels, DWORD cPixels) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    LONG w = 0, h = 0;
    std::vector<DWORD> px;
    const bool ok = read_dc(hdc, &w, &h, &px);
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    return ok ? give(w, h, px, pixels, cPixels) : 0;
}

extern "C" DWORD PlatGdiGetWindowPixel(HWND hwnd, int x, int y) {
    LONG w = 0, h = 0;
    std::vector<DWORD> px;
    if (!read_window(hwnd, &w, &h, &px) || x < 0 || y < 0 || x >= w || y >= h) return 0xFFFFFFFF;
    return px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
}

extern "C" DWORD PlatGdiGetDcPixel(HDC hdc, int x, int y) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiTarget t;
    if (!GdiResolveTarget(hdc, &t) || t.so == nullptr || x < 0 || y < 0 || x >= t.so->sizlBitmap.cx ||
        y >= t.so->sizlBitmap.cy)
        return 0xFFFFFFFF;
    return t.bitmap != nullptr ? GdiPixelRgb(*t.bitmap, x, y) : GdiSurfacePixelRgb(t.so, 32, nullptr, false, x, y);
}

extern "C" ULONGLONG PlatGdiWindowSurfaceHash(HWND hwnd) {
    LONG w = 0, h = 0;
    std::vector<DWORD> px;
    if (!read_window(hwnd, &w, &h, &px)) return 0;
    ULONGLONG hash = 0xcbf29ce484222325ULL;
    auto mix = [&](DWORD v) {
        for (int i = 0; i < 4; ++i) {
            hash ^= (v >> (8 * i)) & 0xFF;
            hash *= 0x100000001b3ULL;
        }
    };
    mix(static_cast<DWORD>(w));
    mix(static_cast<DWORD>(h));
    for (DWORD p : px) mix(p);
    return hash;
}

extern "C" BOOL PlatSnapshotWindow(HWND hwnd, LPCWSTR path) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (path == nullptr || path[0] == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RECT client{};
    GetClientRect(hwnd, &client);
    const LONG width = client.right, height = client.bottom;
    if (width <= 0 || height <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);  // nothing to write: a PNG has at least one pixel
        return FALSE;
    }
    std::vector<DWORD> image(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFFFFFF);
    RECT wr{};
    GetWindowRect(hwnd, &wr);
    compose(hwnd, POINT{wr.left, wr.top}, RECT{0, 0, width, height}, width, &image);
    // cairo's RGB24 is a native 32-bit 0x00RRGGBB per pixel, as the image is.
    const std::string file = PlatUtf16ToUtf8(path);
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    if (stride != width * 4) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image.data()),
                                                                   CAIRO_FORMAT_RGB24, width, height, stride);
    const cairo_status_t status = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS
                                      ? cairo_surface_write_to_png(surface, file.c_str())
                                      : cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status == CAIRO_STATUS_SUCCESS) return TRUE;
    // The reason, from the folder the file was to go in.
    const size_t slash = file.find_last_of('/');
    struct stat st{};
    const std::string folder = slash == std::string::npos ? "." : file.substr(0, std::max<size_t>(slash, 1));
    if (status == CAIRO_STATUS_NO_MEMORY)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    else if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        SetLastError(ERROR_PATH_NOT_FOUND);
    else
        SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}
