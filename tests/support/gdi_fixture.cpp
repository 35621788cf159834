/*
 * Copies the logged text runs out by index, and builds a drawing surface in steps, where a failed
 * step returns early and leaves null handles that Valid() and the destructor test.
 */
#include "gdi_fixture.h"

std::vector<PLAT_GDI_TEXT_RUN> GdiTextRuns() {
    std::vector<PLAT_GDI_TEXT_RUN> runs(PlatGdiTextRunCount());
    for (DWORD i = 0; i < runs.size(); ++i) PlatGdiGetTextRun(i, &runs[i]);
    return runs;
}

MemoryDc::MemoryDc(int width, int height) : width_(width), height_(height) {
    dc_ = CreateCompatibleDC(nullptr);
    if (dc_ == nullptr) return;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap_ == nullptr) return;
    old_ = SelectObject(dc_, bitmap_);
    if (!Clear()) {
        // A bitmap still selected into a context cannot be deleted, so the old one goes back
        // first; the null then keeps the destructor from freeing it twice.
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        bitmap_ = nullptr;
    }
}

MemoryDc::~MemoryDc() {
    if (bitmap_ != nullptr) {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
    }
    if (dc_ != nullptr) DeleteDC(dc_);
}

bool MemoryDc::Clear() const { return PatBlt(dc_, 0, 0, width_, height_, WHITENESS) != FALSE; }
