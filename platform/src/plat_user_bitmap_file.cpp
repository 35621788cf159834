// Bitmap files (.bmp): reading one by Windows path and checking it whole
// before its DIB bytes are handed on, for the resource scripts' file
// bitmaps and LoadImageW's LR_LOADFROMFILE. A file comes from outside: every
// size, offset, count and run is checked against the bytes there, and a
// file that fails any check is refused as a whole. No state, no lock.

#include <cstring>

#include "errhandlingapi.h"
#include "fileapi.h"
#include "handleapi.h"
#include "plat_user_internal.h"
#include "winerror.h"
#include "winnt.h"

namespace platuser {
namespace {

const size_t kFileHeader = 14;              // BITMAPFILEHEADER
const uint64_t kMaxFile = 64u << 20;        // larger files are refused
const uint32_t kProfileEmbedded = 0x4D424544;  // 'MBED'
const uint32_t kProfileLinked = 0x4C494E4B;    // 'LINK'

enum Compression : uint32_t { BI_RGB_ = 0, BI_RLE8_ = 1, BI_RLE4_ = 2, BI_BITFIELDS_ = 3 };

uint32_t u32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t u16(const BYTE* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void put32(BYTE* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

// A colour mask: non-zero, one run of set bits, inside the pixel's bits.
bool good_mask(uint32_t mask, unsigned bpp) {
    if (mask == 0 || (bpp == 16 && mask > 0xFFFF)) return false;
    while ((mask & 1) == 0) mask >>= 1;
    return (mask & (mask + 1)) == 0;
}

// Walks an RLE stream [p, end) of an image width x height: every code is
// complete, no pixel lands outside the image, and the end-of-bitmap code
// comes before the data ends.
bool good_rle(const BYTE* p, const BYTE* end, uint64_t width, uint64_t height, bool rle8) {
    uint64_t x = 0, y = 0;
    while (end - p >= 2) {
        const unsigned n = p[0], c = p[1];
        p += 2;
        if (n > 0) {  // a run of n pixels
            if (y >= height || x + n > width) return false;
            x += n;
            continue;
        }
        if (c == 0) {  // end of line
            x = 0;
            if (++y > height) return false;
        } else if (c == 1) {  // end of bitmap
            return true;
        } else if (c == 2) {  // delta
            if (end - p < 2) return false;
            x += p[0];
            y += p[1];
            p += 2;
            if (x > width || y > height) return false;
        } else {  // c pixels as they stand, padded to a word
            const size_t bytes = rle8 ? c : (c + 1) / 2;
            const size_t padded = (bytes + 1) & ~static_cast<size_t>(1);
            if (static_cast<size_t>(end - p) < padded || y >= height || x + c > width) return false;
            x += c;
            p += padded;
        }
    }
    return false;
}

}  // namespace

DWORD DibFromBmpFile(const BYTE* p, size_t size, std::vector<BYTE>* out) {
    if (size < kFileHeader + 4 || p[0] != 'B' || p[1] != 'M') return ERROR_INVALID_DATA;
    // The bytes the file header claims (0: the whole file).
    const uint32_t fileSize = u32(p + 2);
    if (fileSize > size) return ERROR_INVALID_DATA;
    const uint64_t avail = fileSize != 0 ? fileSize : size;
    const uint32_t bitsAt = u32(p + 10);
    const uint32_t headerSize = u32(p + kFileHeader);
    if (headerSize != 40 && headerSize != 108 && headerSize != 124) return ERROR_INVALID_DATA;
    if (kFileHeader + headerSize > avail) return ERROR_INVALID_DATA;
    const BYTE* h = p + kFileHeader;
    const int32_t width = static_cast<int32_t>(u32(h + 4));
    const int32_t height = static_cast<int32_t>(u32(h + 8));
    const unsigned planes = u16(h + 12);
    const unsigned bpp = u16(h + 14);
    const uint32_t compression = u32(h + 16);
    const uint32_t imageSize = u32(h + 20);
    const uint32_t colours = u32(h + 32);
    if (width < 1 || width > 32767 || height == 0 || height < -32767 || height > 32767 || planes != 1)
        return ERROR_INVALID_DATA;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return ERROR_INVALID_DATA;
    const bool rle = compression == BI_RLE8_ || compression == BI_RLE4_;
    const bool fits = compression == BI_RGB_ || (compression == BI_RLE8_ && bpp == 8 && height > 0) ||
                      (compression == BI_RLE4_ && bpp == 4 && height > 0) ||
                      (compression == BI_BITFIELDS_ && (bpp == 16 || bpp == 32));
    if (!fits) return ERROR_INVALID_DATA;
    // Masks: after a 40-byte header, inside the larger ones (same place).
    const size_t maskBytes = compression == BI_BITFIELDS_ && headerSize == 40 ? 12 : 0;
    if (compression == BI_BITFIELDS_) {
        if (kFileHeader + 40 + 12 > avail) return ERROR_INVALID_DATA;
        const uint32_t r = u32(h + 40), g = u32(h + 44), b = u32(h + 48);
        if (!good_mask(r, bpp) || !good_mask(g, bpp) || !good_mask(b, bpp) || (r & g) != 0 || (r & b) != 0 ||
            (g & b) != 0)
            return ERROR_INVALID_DATA;
    }
    // The colour table: 2^bpp entries at most up to 8 bits (0: all of them),
    // an optional one of up to 256 above.
    const uint32_t maxColours = bpp <= 8 ? 1u << bpp : 256;
    if (colours > maxColours) return ERROR_INVALID_DATA;
    const uint64_t entries = colours != 0 ? colours : (bpp <= 8 ? maxColours : 0);
    const uint64_t tableAt = kFileHeader + headerSize + maskBytes;
    const uint64_t tableEnd = tableAt + entries * 4;
    if (tableEnd > avail || bitsAt < tableEnd || bitsAt > avail) return ERROR_INVALID_DATA;
    // The pixels.
    const uint64_t rows = static_cast<uint64_t>(height < 0 ? -static_cast<int64_t>(height) : height);
    const uint64_t stride = (static_cast<uint64_t>(width) * bpp + 31) / 32 * 4;
    uint64_t bits = stride * rows;
    if (rle) {
        bits = imageSize;
        if (bits == 0 || bitsAt + bits > avail) return ERROR_INVALID_DATA;
        if (!good_rle(p + bitsAt, p + bitsAt + bits, static_cast<uint64_t>(width), rows, compression == BI_RLE8_))
            return ERROR_INVALID_DATA;
    } else if ((imageSize != 0 && imageSize < bits) || bitsAt + bits > avail) {
        return ERROR_INVALID_DATA;
    }
    // An embedded or linked colour profile (offset from the info header).
    uint64_t profileAt = 0, profileSize = 0;
    if (headerSize == 124 && (u32(h + 56) == kProfileEmbedded || u32(h + 56) == kProfileLinked)) {
        profileAt = kFileHeader + static_cast<uint64_t>(u32(h + 112));
        profileSize = u32(h + 116);
        if (profileSize == 0 || profileAt < tableEnd || profileAt + profileSize > avail) return ERROR_INVALID_DATA;
    }
    // The DIB: info header, masks, colour table, pixels, profile.
    const size_t headBytes = static_cast<size_t>(tableEnd - kFileHeader);
    out->assign(p + kFileHeader, p + tableEnd);
    out->insert(out->end(), p + bitsAt, p + bitsAt + bits);
    put32(out->data() + 20, static_cast<uint32_t>(bits));
    if (profileSize != 0) {
        put32(out->data() + 112, static_cast<uint32_t>(headBytes + bits));
        out->insert(out->end(), p + profileAt, p + profileAt + profileSize);
    }
    return ERROR_SUCCESS;
}

DWORD ReadBmpFile(const WCHAR* path, std::vector<BYTE>* out) {
    HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return GetLastError();
    DWORD error = ERROR_SUCCESS;
    LARGE_INTEGER size{};
    std::vector<BYTE> bytes;
    if (!GetFileSizeEx(f, &size)) {
        error = GetLastError();
    } else if (size.QuadPart < 0 || static_cast<uint64_t>(size.QuadPart) > kMaxFile) {
        error = ERROR_INVALID_DATA;
    } else {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        if (!bytes.empty() && !ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr))
            error = GetLastError();
        else if (got != bytes.size())
            error = ERROR_READ_FAULT;
    }
    CloseHandle(f);
    if (error != ERROR_SUCCESS) return error;
    return DibFromBmpFile(bytes.data(), bytes.size(), out);
}

}  // namespace platuser
