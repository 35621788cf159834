// The renderer's one UTF-16 to 8-bit conversion, used for font names, the
// job name, the driver directory, the output-module and plug-in names and
// the text values of the job header.
//
// DeviceCodeTable gives the Unicode meaning of the bytes 0x80-0x9F as this
// renderer knows them; a table byte is used only when it is not a lead byte
// of code page 932, so that a name never starts a double-byte character the
// printer would read. Everything else goes through the engine's conversion
// in the machine's ANSI code page. No state, no lock.

#include <iterator>

#include "gr_private.h"

namespace {

// {byte, Unicode value}, sorted by Unicode value (binary search).
struct DeviceCode {
    uint8_t byte;
    uint16_t unicode;
};
const DeviceCode kDeviceCodeTable[] = {
    {0x80, 0x0080}, {0x81, 0x0081}, {0x8D, 0x008D}, {0x8E, 0x008E}, {0x8F, 0x008F}, {0x90, 0x0090},
    {0x9D, 0x009D}, {0x9E, 0x009E}, {0x83, 0x0192}, {0x8A, 0x0160}, {0x9A, 0x0161}, {0x8C, 0x0152},
    {0x9C, 0x0153}, {0x9F, 0x0178}, {0x88, 0x02C6}, {0x98, 0x02DC}, {0x96, 0x2013}, {0x97, 0x2014},
    {0x91, 0x2018}, {0x92, 0x2019}, {0x82, 0x201A}, {0x93, 0x201C}, {0x94, 0x201D}, {0x84, 0x201E},
    {0x86, 0x2020}, {0x87, 0x2021}, {0x95, 0x2022}, {0x85, 0x2026}, {0x89, 0x2030}, {0x8B, 0x2039},
    {0x9B, 0x203A}, {0x99, 0x2122},
};
static_assert(std::size(kDeviceCodeTable) == 32);

bool is_cp932_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The table byte of a Unicode value, or -1.
int device_code(WCHAR c) {
    size_t lo = 0, hi = std::size(kDeviceCodeTable);
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (kDeviceCodeTable[mid].unicode == c) return kDeviceCodeTable[mid].byte;
        if (kDeviceCodeTable[mid].unicode < c) lo = mid + 1;
        else hi = mid;
    }
    return -1;
}

}  // namespace

uint32_t GrWideToDeviceText(char* dst, const WCHAR* src, uint32_t cbSrc) {
    if (dst == nullptr || src == nullptr) return 0;
    uint32_t out = 0;
    for (uint32_t i = 0; i < cbSrc / 2; ++i) {
        const WCHAR c = src[i];
        if (c < 0x80) {
            dst[out++] = static_cast<char>(c);
            continue;
        }
        if (c <= 0x9F || c >= 0x100) {
            const int b = device_code(c);
            if (b >= 0 && !is_cp932_lead(static_cast<uint8_t>(b))) {
                dst[out++] = static_cast<char>(b);
                continue;
            }
        }
        ULONG n = 0;
        EngUnicodeToMultiByteN(dst + out, 2, &n, const_cast<PWSTR>(&src[i]), sizeof(WCHAR));
        out += n;
    }
    return out;
}

uint32_t GrWideToDeviceString(char* dst, uint32_t cbDst, const WCHAR* src) {
    if (dst == nullptr || cbDst == 0) return 0;
    uint32_t out = 0;
    for (size_t i = 0; src != nullptr && src[i] != 0; ++i) {
        char bytes[2];
        const uint32_t n = GrWideToDeviceText(bytes, &src[i], sizeof(WCHAR));
        if (out + n > cbDst - 1) break;
        for (uint32_t k = 0; k < n; ++k) dst[out++] = bytes[k];
    }
    dst[out] = 0;
    return out;
}
