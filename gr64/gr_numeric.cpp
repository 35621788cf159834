// Numeric and surface routines that text output and drawing share: the
// angle of a vector in whole degrees, sine and cosine in fixed point (x
// 16,384), an integer hypotenuse, float scaling, the scan-line width of an
// engine bitmap, a temporary engine bitmap bound to the device, and the
// ROP3 byte of a raster operation.
//
// The angle, sine and cosine read the generated tables TangentTable
// (tenths of a degree, x 32,767) and SineTable (whole degrees, x 16,384) of
// gr_trig_tables_gen.h. No state, no lock.

#include <cmath>
#include <cstdint>

#include "gr_private.h"
#include "gr_trig_tables_gen.h"

static_assert(TANGENT_TABLE_COUNT == 450 && SINE_TABLE_COUNT == 91);

namespace {

// The ratio's place in TangentTable between lo and hi (hi exclusive): four
// ways at a time; never reads entry 450.
int32_t search_tangent(int32_t lo, int32_t hi, int32_t target) {
    while (!((lo > hi ? lo - hi : hi - lo) < 2)) {
        const int32_t q3 = (lo + 3 * hi) >> 2;
        const int32_t m = (lo + hi) >> 1;
        const int32_t q1 = (3 * lo + hi) >> 2;
        if (target > TangentTable[q3]) lo = q3;
        else if (target > TangentTable[m]) lo = m, hi = q3;
        else if (target > TangentTable[q1]) lo = q1, hi = m;
        else hi = q1;
    }
    return lo;
}

// The magnitude of a 16-bit component; -32,768 counts as 32,767.
int32_t magnitude(int32_t v) { return v < 0 ? (v == -32768 ? 32767 : -v) : v; }

// The table value of n degrees, quadrant k counted from first.
int32_t sine_of(int32_t n, int32_t first) {
    n %= 360;
    if (n < 0) n += 360;
    const int32_t k = n / 90 + first;
    const int32_t r = n % 90;
    const int32_t value = SineTable[(k & 1) ? 90 - r : r];
    return (k & 2) ? -value : value;
}

}  // namespace

int32_t GrScaleFloat(float f, int32_t n) {
    const float product = f * static_cast<float>(n);
    // Truncated toward zero; a product outside the 32-bit range saturates
    // and one that is not a number gives 0.
    if (std::isnan(product)) return 0;
    if (product >= 2147483648.0f) return INT32_MAX;
    if (product <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(product);
}

int32_t GrHypot(int32_t a, int32_t b) {
    const int64_t x = a < 0 ? -static_cast<int64_t>(a) : a;
    const int64_t y = b < 0 ? -static_cast<int64_t>(b) : b;
    if (x == 0) return static_cast<int32_t>(y > INT32_MAX ? INT32_MAX : y);
    if (y == 0) return static_cast<int32_t>(x > INT32_MAX ? INT32_MAX : x);
    const int64_t hi = x > y ? x : y;
    const uint64_t sum = static_cast<uint64_t>(x) * static_cast<uint64_t>(x) + static_cast<uint64_t>(y) * static_cast<uint64_t>(y);
    // The smallest r >= hi with r * r >= sum: the count-up from hi ends
    // there; the square root finds it without counting.
    int64_t r = static_cast<int64_t>(std::sqrt(static_cast<long double>(sum)));
    while (r > 0 && static_cast<uint64_t>(r - 1) * static_cast<uint64_t>(r - 1) >= sum) --r;
    while (static_cast<uint64_t>(r) * static_cast<uint64_t>(r) < sum) ++r;
    if (r < hi) r = hi;
    return static_cast<int32_t>(r > INT32_MAX ? INT32_MAX : r);
}

int16_t GrAngleDegrees(int16_t x16, int16_t y16) {
    int32_t x = x16, y = y16;
    if (y == 0) return x < 0 ? 180 : 0;
    if (x == 0) return y < 0 ? -90 : 90;
    int32_t base = 0;
    if (y > 0 && x < 0) {
        base = 90;
        const int32_t t = y;
        y = magnitude(x);
        x = t;
    } else if (y < 0 && x > 0) {
        base = -90;
        const int32_t t = x;
        x = magnitude(y);
        y = t;
    } else if (y < 0 && x < 0) {
        base = -180;
        x = magnitude(x);
        y = magnitude(y);
    }
    if (x == y) return static_cast<int16_t>(base + 45);
    const int32_t k = (32767 / x < 32767 / y) ? 32767 / x : 32767 / y;
    x = static_cast<int16_t>(x * k);
    y = static_cast<int16_t>(y * k);
    bool exchanged = false;
    if (y > x) {
        const int32_t t = x;
        x = y;
        y = t;
        exchanged = true;
    }
    const auto ratio = static_cast<int16_t>(MulDiv(y, 32767, x));
    int32_t t = search_tangent(0, static_cast<int32_t>(TANGENT_TABLE_COUNT), ratio);
    if (exchanged) t = 900 - t;
    return static_cast<int16_t>((t + 5) / 10 + base);
}

int32_t GrSine(int32_t degrees) { return sine_of(degrees, 0); }

int32_t GrCosine(int32_t degrees) { return sine_of(degrees, 1); }

uint32_t GrScanLineBytes(ULONG format, uint32_t width) {
    uint32_t bits = 1;
    switch (format) {
        case BMF_4BPP: bits = 4; break;
        case BMF_8BPP: bits = 8; break;
        case BMF_16BPP: bits = 16; break;
        case BMF_24BPP: bits = 24; break;
        case BMF_32BPP: bits = 32; break;
        default: bits = 1; break;
    }
    return ((width * bits + 7) / 8 + 3) & ~3u;
}

SURFOBJ* GrCreateTempSurface(RenderDevice* device, HSURF* outSurface, LONG cx, LONG cy, ULONG format) {
    if (outSurface != nullptr) *outSurface = nullptr;
    if (device == nullptr || outSurface == nullptr) return nullptr;
    const SIZEL size{cx, cy};
    const auto scan = static_cast<LONG>(GrScanLineBytes(format, static_cast<uint32_t>(cx)));
    // A bitmap's handle is also its surface's.
    const auto bitmap = EngCreateBitmap(size, scan, format, BMF_TOPDOWN | BMF_NOZEROINIT, nullptr);
    if (bitmap == nullptr) return nullptr;
    HSURF surface = reinterpret_cast<HSURF>(bitmap);
    SURFOBJ* so = nullptr;
    if (EngAssociateSurface(surface, device->engineDevice, 0)) so = EngLockSurface(surface);
    if (so == nullptr) {
        EngDeleteSurface(surface);
        return nullptr;
    }
    *outSurface = surface;
    return so;
}

uint8_t GrRop3FromRasterOp(uint32_t rasterOp) { return static_cast<uint8_t>((rasterOp >> 16) & 0xFF); }
