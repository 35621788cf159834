// A memory DC with a bitmap compatible with another DC, for the page
// engine's off-screen drawing; released at the end of its scope.
#pragma once

#include "wingdi.h"

struct PgSurface {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    // Both null (and false) when either could not be made.
    bool make(HDC like, int width, int height) {
        dc = CreateCompatibleDC(like);
        bitmap = dc != nullptr && width > 0 && height > 0 ? CreateCompatibleBitmap(like, width, height) : nullptr;
        if (bitmap == nullptr) {
            release();
            return false;
        }
        old = SelectObject(dc, bitmap);
        return true;
    }
    void release() {
        if (dc != nullptr && old != nullptr) SelectObject(dc, old);
        if (bitmap != nullptr) DeleteObject(bitmap);
        if (dc != nullptr) DeleteDC(dc);
        dc = nullptr;
        bitmap = nullptr;
        old = nullptr;
    }
    PgSurface() = default;
    PgSurface(const PgSurface&) = delete;
    PgSurface& operator=(const PgSurface&) = delete;
    ~PgSurface() { release(); }
};
