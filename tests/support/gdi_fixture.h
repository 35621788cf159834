// Helpers of the off-screen drawing tests: the text-run log as a vector,
// and a memory device context drawing into a white 32-bit bitmap.
#pragma once

#include <vector>

#include "plat_gdi_test.h"
#include "windows.h"

// Every run of the text-run log, in the order drawn.
std::vector<PLAT_GDI_TEXT_RUN> GdiTextRuns();

// A memory device context with a top-down 32-bit DIB section of width x
// height selected, filled white; everything is released with the object.
// Valid() is false when a call failed.
class MemoryDc {
public:
    MemoryDc(int width, int height);
    ~MemoryDc();
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;

    bool Valid() const { return dc_ != nullptr && bitmap_ != nullptr; }
    HDC Dc() const { return dc_; }
    // Fills the whole bitmap white again.
    bool Clear() const;
    // One pixel, 0x00RRGGBB.
    DWORD Pixel(int x, int y) const { return PlatGdiGetDcPixel(dc_, x, y); }

private:
    int width_;
    int height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};
