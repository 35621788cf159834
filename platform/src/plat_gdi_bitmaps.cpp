// Bitmaps of the off-screen GDI: device bitmaps (CreateBitmap,
// CreateCompatibleBitmap), DIBs made into bitmaps (CreateDIBitmap, the
// resource loader's bitmaps), DIB sections with their bits, and the DIB
// transfers (SetDIBits, GetDIBits, SetDIBitsToDevice, StretchDIBits,
// Set/GetDIBColorTable). Every bitmap is an engine bitmap (EngCreateBitmap)
// of its own depth: 1, 4, 8 and 24 bits and 16-bit 5-5-5 as given, other
// 16- and 32-bit layouts (BI_BITFIELDS) converted to 32 bits.
//
// DIB bytes come from callers and files: every header field is checked,
// RLE streams are decoded without writing outside the bitmap (a run or a
// delta past the row or the bitmap end is cut), and an RLE stream is read
// only within its declared size. Bits of an uncompressed DIB are read for
// the rows asked, as on Windows (the caller vouches for their size).
//
// State: none of its own (bitmaps are objects of plat_gdi_objects.cpp).

#include <algorithm>
#include <cstring>

#include "errhandlingapi.h"
#include "plat_engine_internal.h"
#include "plat_gdi_core.h"
#include "winerror.h"

// Helpers of plat_gdi_blit.cpp: a transfer from a bitmap onto a context.
bool GdiBltBitmap(HDC hdc, const RECT& dst, const GdiBitmap& src, const RECT& srcRect, DWORD rop,
                  const GdiBitmap* mask);

GdiBitmap::~GdiBitmap() {
    if (so != nullptr) EngUnlockSurface(so);
    if (hsurf != nullptr) EngDeleteSurface(hsurf);
}

ULONG GdiFormatOf(int bpp) {
    switch (bpp) {
        case 1: return BMF_1BPP;
        case 4: return BMF_4BPP;
        case 8: return BMF_8BPP;
        case 16: return BMF_16BPP;
        case 24: return BMF_24BPP;
        case 32: return BMF_32BPP;
        default: return 0;
    }
}

namespace {

std::unique_ptr<GdiBitmap> new_bitmap(LONG width, LONG height, int bpp, bool bottomUp, bool stock) {
    const ULONG format = GdiFormatOf(bpp);
    if (format == 0 || width <= 0 || height <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto b = std::make_unique<GdiBitmap>();
    const SIZEL size{width, height};
    const FLONG fl = bottomUp ? 0 : BMF_TOPDOWN;
    HSURF h = stock ? EngCreateStockBitmap(size, format, fl)
                    : reinterpret_cast<HSURF>(EngCreateBitmap(size, 0, format, fl, nullptr));
    if (h == nullptr) return nullptr;
    b->hsurf = h;
    b->so = EngLockSurface(b->hsurf);
    if (b->so == nullptr) return nullptr;
    b->bpp = bpp;
    return b;
}

}  // namespace

std::unique_ptr<GdiBitmap> GdiNewBitmap(LONG width, LONG height, int bpp, bool bottomUp) {
    return new_bitmap(width, height, bpp, bottomUp, false);
}

std::unique_ptr<GdiBitmap> GdiNewStockBitmap(LONG width, LONG height, int bpp) {
    return new_bitmap(width, height, bpp, false, true);
}

namespace {

BYTE* row_of(const GdiBitmap& b, LONG y) {
    return static_cast<BYTE*>(b.so->pvScan0) + static_cast<ptrdiff_t>(y) * b.so->lDelta;
}

ULONG get_index(const BYTE* row, int bpp, LONG x) {
    switch (bpp) {
        case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
        case 4: return (x & 1) ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4;
        case 8: return row[x];
        case 16: return row[2 * x] | static_cast<ULONG>(row[2 * x + 1]) << 8;
        case 24: return row[3 * x] | static_cast<ULONG>(row[3 * x + 1]) << 8 | static_cast<ULONG>(row[3 * x + 2]) << 16;
        default: {
            ULONG v;
            std::memcpy(&v, row + 4 * x, 4);
            return v;
        }
    }
}

void put_index(BYTE* row, int bpp, LONG x, ULONG v) {
    switch (bpp) {
        case 1: {
            const BYTE bit = static_cast<BYTE>(0x80u >> (x & 7));
            row[x >> 3] = (v & 1) ? static_cast<BYTE>(row[x >> 3] | bit) : static_cast<BYTE>(row[x >> 3] & ~bit);
            break;
        }
        case 4: {
            BYTE& c = row[x >> 1];
            c = (x & 1) ? static_cast<BYTE>((c & 0xF0) | (v & 0x0F)) : static_cast<BYTE>((c & 0x0F) | (v & 0x0F) << 4);
            break;
        }
        case 8: row[x] = static_cast<BYTE>(v); break;
        case 16:
            row[2 * x] = static_cast<BYTE>(v);
            row[2 * x + 1] = static_cast<BYTE>(v >> 8);
            break;
        case 24:
            row[3 * x] = static_cast<BYTE>(v);
            row[3 * x + 1] = static_cast<BYTE>(v >> 8);
            row[3 * x + 2] = static_cast<BYTE>(v >> 16);
            break;
        default: std::memcpy(row + 4 * x, &v, 4); break;
    }
}

DWORD quad_rgb(const RGBQUAD& q) { return static_cast<DWORD>(q.rgbRed) << 16 | q.rgbGreen << 8 | q.rgbBlue; }

DWORD rgb_of_555(ULONG v) {
    auto e = [](ULONG c) { return (c << 3) | (c >> 2); };
    return e((v >> 10) & 31) << 16 | e((v >> 5) & 31) << 8 | e(v & 31);
}

// A colour through a BI_BITFIELDS mask to 8 bits.
DWORD by_mask(ULONG v, DWORD mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    int bits = 0;
    while (shift + bits < 32 && ((mask >> (shift + bits)) & 1)) ++bits;
    const ULONG c = (v & mask) >> shift;
    if (bits >= 8) return c >> (bits - 8);
    // Widen by repeating the top bits.
    DWORD out = 0;
    for (int filled = 0; filled < 8; filled += bits) out = (out << bits) | c;
    const int total = ((8 + bits - 1) / bits) * bits;
    return (out >> (total - 8)) & 0xFF;
}

// A DIB described: checked header fields, its colour table (as RGB) and
// where its bits start.
struct Dib {
    LONG width = 0;
    LONG height = 0;  // rows
    bool topDown = false;
    int bpp = 0;
    DWORD compression = BI_RGB;
    DWORD masks[3] = {0, 0, 0};
    std::vector<RGBQUAD> table;
    DWORD sizeImage = 0;
    size_t stride = 0;
};

constexpr LONG kMaxSide = 32767;

// Reads a BITMAPINFO (its header, masks and colour table). DIB_PAL_COLORS
// tables index the context's palette. False with ERROR_INVALID_PARAMETER.
bool read_info(const BITMAPINFO* bmi, UINT usage, HDC hdc, Dib* d, size_t available = SIZE_MAX) {
    if (bmi == nullptr || available < sizeof(BITMAPINFOHEADER)) return false;
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > available || h.biPlanes != 1 || h.biWidth <= 0 ||
        h.biWidth > kMaxSide || h.biHeight == 0 || h.biHeight < -kMaxSide || h.biHeight > kMaxSide)
        return false;
    d->width = h.biWidth;
    d->topDown = h.biHeight < 0;
    d->height = d->topDown ? -h.biHeight : h.biHeight;
    d->bpp = h.biBitCount;
    d->compression = h.biCompression;
    d->sizeImage = h.biSizeImage;
    switch (d->compression) {
        case BI_RGB:
            if (d->bpp != 1 && d->bpp != 4 && d->bpp != 8 && d->bpp != 16 && d->bpp != 24 && d->bpp != 32) return false;
            break;
        case BI_RLE8:
            if (d->bpp != 8 || d->topDown) return false;
            break;
        case BI_RLE4:
            if (d->bpp != 4 || d->topDown) return false;
            break;
        case BI_BITFIELDS:
            if (d->bpp != 16 && d->bpp != 32) return false;
            break;
        default: return false;
    }
    const BYTE* after = reinterpret_cast<const BYTE*>(bmi) + h.biSize;
    size_t used = h.biSize;
    if (d->compression == BI_BITFIELDS) {
        if (h.biSize >= 52) {
            std::memcpy(d->masks, reinterpret_cast<const BYTE*>(bmi) + 40, 12);  // V4/V5 headers hold them
        } else {
            if (available - used < 12) return false;
            std::memcpy(d->masks, after, 12);
            after += 12;
            used += 12;
        }
        if (d->masks[0] == 0 || d->masks[1] == 0 || d->masks[2] == 0) return false;
    } else if (d->bpp == 16) {
        d->masks[0] = 0x7C00;
        d->masks[1] = 0x03E0;
        d->masks[2] = 0x001F;
    }
    if (d->bpp <= 8) {
        DWORD n = h.biClrUsed != 0 ? h.biClrUsed : 1u << d->bpp;
        if (n > (1u << d->bpp)) return false;
        const size_t entry = usage == DIB_PAL_COLORS ? 2 : 4;
        if ((available - used) / entry < n) return false;
        std::vector<PALETTEENTRY> palette;
        if (usage == DIB_PAL_COLORS) {
            std::lock_guard<std::recursive_mutex> guard(GdiLock());
            GdiDc* dc = GdiFindDc(hdc);
            GdiObject* p = dc != nullptr ? GdiFindObject(dc->a.palette) : nullptr;
            if (p != nullptr) palette = p->palette;
        } else if (usage != DIB_RGB_COLORS) {
            return false;
        }
        d->table.resize(1u << d->bpp);  // entries past n are black
        for (DWORD i = 0; i < n; ++i) {
            if (usage == DIB_PAL_COLORS) {
                WORD index;
                std::memcpy(&index, after + 2 * i, 2);
                const PALETTEENTRY e = index < palette.size() ? palette[index] : PALETTEENTRY{};
                d->table[i] = RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
            } else {
                std::memcpy(&d->table[i], after + 4 * i, 4);
                d->table[i].rgbReserved = 0;
            }
        }
    }
    d->stride = (static_cast<size_t>(d->width) * d->bpp + 31) / 32 * 4;
    return true;
}

// The depth a DIB is kept at: its own, except masked layouts (32 bits).
int kept_bpp(const Dib& d) {
    if (d.bpp == 32 || (d.bpp == 16 && d.compression == BI_BITFIELDS)) return 32;
    return d.bpp;
}

// One source row of an uncompressed DIB into row y of b (same width).
void copy_row(const Dib& d, const BYTE* src, GdiBitmap* b, LONG y) {
    BYTE* out = row_of(*b, y);
    if (kept_bpp(d) == d.bpp && d.bpp != 32) {
        std::memcpy(out, src, std::min(d.stride, static_cast<size_t>(std::abs(b->so->lDelta))));
        return;
    }
    for (LONG x = 0; x < d.width; ++x) {
        const ULONG v = get_index(src, d.bpp, x);
        DWORD rgb;
        if (d.compression == BI_BITFIELDS)
            rgb = by_mask(v, d.masks[0]) << 16 | by_mask(v, d.masks[1]) << 8 | by_mask(v, d.masks[2]);
        else
            rgb = v & 0xFFFFFF;
        put_index(out, 32, x, rgb);
    }
}

// Decodes an RLE stream of `size` bytes into b (rows of the DIB, bottom
// up), marking written pixels in `written` (1 bit, same size) when given.
// Runs and deltas that leave the row or the bitmap are cut; the stream
// ends at its end-of-bitmap code or its last complete code.
void decode_rle(const Dib& d, const BYTE* p, size_t size, GdiBitmap* b, GdiBitmap* written) {
    const bool rle8 = d.compression == BI_RLE8;
    const BYTE* end = p + size;
    LONG x = 0, y = 0;  // y counts DIB rows from the bottom
    auto put = [&](ULONG v) {
        if (x < d.width && y < d.height) {
            const LONG row = d.height - 1 - y;
            put_index(row_of(*b, row), d.bpp, x, v);
            if (written != nullptr) put_index(row_of(*written, row), 1, x, 1);
        }
        ++x;
    };
    while (end - p >= 2) {
        const unsigned n = p[0], c = p[1];
        p += 2;
        if (n > 0) {  // a run of n pixels of c (two alternating 4-bit colours)
            for (unsigned i = 0; i < n && x < d.width; ++i) put(rle8 ? c : (i & 1) ? c & 0x0F : c >> 4);
            continue;
        }
        if (c == 0) {  // end of line
            x = 0;
            ++y;
        } else if (c == 1) {  // end of bitmap
            return;
        } else if (c == 2) {  // delta
            if (end - p < 2) return;
            x += p[0];
            y += p[1];
            p += 2;
            if (y >= d.height) return;
        } else {  // c literal pixels, padded to 16 bits
            const size_t bytes = rle8 ? c : (c + 1) / 2;
            const size_t padded = (bytes + 1) & ~static_cast<size_t>(1);
            if (static_cast<size_t>(end - p) < bytes) return;
            for (unsigned i = 0; i < c; ++i) {
                const ULONG v = rle8 ? p[i] : (i & 1) ? p[i / 2] & 0x0F : p[i / 2] >> 4;
                if (x >= d.width) break;
                put(v);
            }
            p += std::min(padded, static_cast<size_t>(end - p));
        }
        if (y >= d.height) return;
    }
}

// A new bitmap holding rows [first, first + count) of the DIB (counted
// from the DIB's bottom row for a bottom-up one), the other rows zero:
// the DIB's own full size. written (when asked) marks the pixels an RLE
// stream set; uncompressed DIBs set every pixel.
std::unique_ptr<GdiBitmap> bitmap_of(const Dib& d, const void* bits, UINT first, UINT count,
                                     std::unique_ptr<GdiBitmap>* written = nullptr) {
    std::unique_ptr<GdiBitmap> b = GdiNewBitmap(d.width, d.height, kept_bpp(d));
    if (!b) return nullptr;
    b->table = d.table;
    if (bits == nullptr) return b;
    const BYTE* src = static_cast<const BYTE*>(bits);
    if (d.compression == BI_RLE4 || d.compression == BI_RLE8) {
        if (written != nullptr) {
            *written = GdiNewBitmap(d.width, d.height, 1);
            if (!*written) return nullptr;
        }
        decode_rle(d, src, d.sizeImage, b.get(), written != nullptr ? written->get() : nullptr);
        return b;
    }
    const UINT rows = static_cast<UINT>(d.height);
    if (first >= rows) return b;
    count = std::min(count, rows - first);
    for (UINT i = 0; i < count; ++i) {
        const UINT dibRow = first + i;  // from the bottom for bottom-up DIBs, from the top otherwise
        const LONG y = d.topDown ? static_cast<LONG>(dibRow) : static_cast<LONG>(rows - 1 - dibRow);
        copy_row(d, src + static_cast<size_t>(i) * d.stride, b.get(), y);
    }
    return b;
}

bool same_table(const std::vector<RGBQUAD>& a, const std::vector<RGBQUAD>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(RGBQUAD)) == 0;
}

bool rle(const Dib& d) { return d.compression == BI_RLE4 || d.compression == BI_RLE8; }

GdiBitmap* bitmap_object(HBITMAP hbm, GdiObject** object = nullptr) {
    GdiObject* o = GdiFindObject(hbm);
    if (o == nullptr || o->type != OBJ_BITMAP || !o->bitmap) return nullptr;
    if (object != nullptr) *object = o;
    return o->bitmap.get();
}

HBITMAP add_bitmap(std::unique_ptr<GdiBitmap> b) {
    auto o = std::make_unique<GdiObject>();
    o->type = OBJ_BITMAP;
    o->bitmap = std::move(b);
    return static_cast<HBITMAP>(GdiAddObject(std::move(o)));
}

HBITMAP fail_bitmap(DWORD error) {
    SetLastError(error);
    return nullptr;
}

}  // namespace

DWORD GdiSurfacePixelRgb(const SURFOBJ* so, int bpp, const std::vector<RGBQUAD>* table, bool mono, LONG x, LONG y) {
    const BYTE* row = static_cast<const BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta;
    const ULONG v = get_index(row, bpp, x);
    if (bpp <= 8) {
        if (mono || table == nullptr || table->empty()) return v ? 0xFFFFFF : 0;
        return v < table->size() ? quad_rgb((*table)[v]) : 0;
    }
    if (bpp == 16) return rgb_of_555(v);
    return v & 0xFFFFFF;
}

DWORD GdiPixelRgb(const GdiBitmap& b, LONG x, LONG y) {
    return GdiSurfacePixelRgb(b.so, b.bpp, &b.table, b.monoDdb, x, y);
}

ULONG GdiNearestIndex(const std::vector<RGBQUAD>& table, DWORD rgb) {
    ULONG best = 0;
    long long bestDistance = -1;
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    for (size_t i = 0; i < table.size(); ++i) {
        const int dr = table[i].rgbRed - r, dg = table[i].rgbGreen - g, db = table[i].rgbBlue - b;
        const long long distance = static_cast<long long>(dr) * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = static_cast<ULONG>(i);
            bestDistance = distance;
        }
    }
    return best;
}

std::unique_ptr<GdiBitmap> GdiBitmapFromDib(const BYTE* dib, size_t size) {
    Dib d;
    if (dib == nullptr || !read_info(reinterpret_cast<const BITMAPINFO*>(dib), DIB_RGB_COLORS, nullptr, &d, size)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    const BITMAPINFOHEADER& h = reinterpret_cast<const BITMAPINFO*>(dib)->bmiHeader;
    size_t offset = h.biSize + (d.compression == BI_BITFIELDS && h.biSize < 52 ? 12 : 0);
    // The colour table (deeper bitmaps may carry one too, unused).
    offset += 4 * static_cast<size_t>(d.bpp <= 8 && h.biClrUsed == 0 ? 1u << d.bpp : h.biClrUsed);
    const size_t need = rle(d) ? d.sizeImage : d.stride * static_cast<size_t>(d.height);
    if (offset > size || size - offset < need) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return bitmap_of(d, dib + offset, 0, static_cast<UINT>(d.height));
}

// ---------------------------------------------------------------- device bitmaps

extern "C" HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits) {
    const UINT bpp = nPlanes * nBitCount;
    if (nWidth < 0 || nHeight < 0 || nWidth > kMaxSide || nHeight > kMaxSide || nPlanes != 1 ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32))
        return fail_bitmap(ERROR_INVALID_PARAMETER);
    // An empty size gives the 1 x 1 monochrome stock bitmap, as on Windows.
    if (nWidth == 0 || nHeight == 0) {
        std::lock_guard<std::recursive_mutex> guard(GdiLock());
        return static_cast<HBITMAP>(GdiDefaultBitmap());
    }
    // 4- and 8-bit device bitmaps take the default palette's first colours.
    std::unique_ptr<GdiBitmap> b = GdiNewBitmap(nWidth, nHeight, static_cast<int>(bpp));
    if (!b) return nullptr;
    if (bpp == 1) {
        b->monoDdb = true;
        b->table = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    } else if (bpp <= 8) {
        std::lock_guard<std::recursive_mutex> guard(GdiLock());
        GdiObject* p = GdiFindObject(GdiStock(DEFAULT_PALETTE));
        b->table.resize(1u << bpp);
        for (size_t i = 0; i < b->table.size() && p != nullptr && i < p->palette.size(); ++i)
            b->table[i] = RGBQUAD{p->palette[i].peBlue, p->palette[i].peGreen, p->palette[i].peRed, 0};
    }
    if (lpBits != nullptr) {
        // Rows of the caller are WORD-aligned, top-down.
        const size_t from = (static_cast<size_t>(nWidth) * bpp + 15) / 16 * 2;
        const size_t to = (static_cast<size_t>(nWidth) * bpp + 7) / 8;
        for (LONG y = 0; y < nHeight; ++y)
            std::memcpy(row_of(*b, y), static_cast<const BYTE*>(lpBits) + y * from, to);
    }
    return add_bitmap(std::move(b));
}

extern "C" HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
    int bpp = 32;
    std::vector<RGBQUAD> table;
    bool mono = false;
    {
        std::lock_guard<std::recursive_mutex> guard(GdiLock());
        GdiDc* dc = GdiFindDc(hdc);
        if (dc == nullptr) return fail_bitmap(ERROR_INVALID_HANDLE);
        // A memory context: the format of its bitmap (the 1 x 1 default
        // makes monochrome bitmaps, as on Windows).
        if (dc->kind == GdiDcKind::Memory) {
            if (GdiBitmap* b = bitmap_object(static_cast<HBITMAP>(dc->a.bitmap))) {
                bpp = b->bpp;
                table = b->table;
                mono = b->monoDdb;
            }
        }
    }
    if (cx == 0 || cy == 0) return CreateBitmap(0, 0, 1, 1, nullptr);
    if (cx < 0 || cy < 0 || cx > kMaxSide || cy > kMaxSide) return fail_bitmap(ERROR_INVALID_PARAMETER);
    std::unique_ptr<GdiBitmap> b = GdiNewBitmap(cx, cy, bpp);
    if (!b) return nullptr;
    b->table = table;
    b->monoDdb = mono;
    return add_bitmap(std::move(b));
}

extern "C" HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const void* pjBits,
                                  const BITMAPINFO* pbmi, UINT iUsage) {
    if (pbmih == nullptr) return fail_bitmap(ERROR_INVALID_PARAMETER);
    const LONG width = pbmih->biWidth, height = std::abs(pbmih->biHeight);
    if (width <= 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return fail_bitmap(ERROR_INVALID_PARAMETER);
    // The bitmap is compatible with the context (32 bits for a window or
    // display one), or monochrome for a 1-bit header.
    HBITMAP h = pbmih->biBitCount == 1 ? CreateBitmap(width, height, 1, 1, nullptr)
                                       : CreateCompatibleBitmap(hdc != nullptr ? hdc : GetDC(nullptr), width, height);
    if (h == nullptr) return nullptr;
    if ((flInit & CBM_INIT) && SetDIBits(hdc, h, 0, static_cast<UINT>(height), pjBits, pbmi, iUsage) == 0) {
        const DWORD error = GetLastError();
        DeleteObject(h);
        return fail_bitmap(error);
    }
    return h;
}

extern "C" HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                                    DWORD offset) {
    (void)offset;
    if (ppvBits != nullptr) *ppvBits = nullptr;
    Dib d;
    if (hSection != nullptr) return fail_bitmap(ERROR_NOT_SUPPORTED);
    if (!read_info(pbmi, usage, hdc, &d) || rle(d)) return fail_bitmap(ERROR_INVALID_PARAMETER);
    // The bits keep the DIB's own layout: its depth (masked layouts must be
    // the engine's 5-5-5 or 8-8-8) and row order.
    if (d.compression == BI_BITFIELDS &&
        !((d.bpp == 16 && d.masks[0] == 0x7C00 && d.masks[1] == 0x03E0 && d.masks[2] == 0x001F) ||
          (d.bpp == 32 && d.masks[0] == 0xFF0000 && d.masks[1] == 0xFF00 && d.masks[2] == 0xFF)))
        return fail_bitmap(ERROR_NOT_SUPPORTED);
    std::unique_ptr<GdiBitmap> b = GdiNewBitmap(d.width, d.height, d.bpp, !d.topDown);
    if (!b) return nullptr;
    b->table = d.table;
    b->dibSection = true;
    b->dibHeader = pbmi->bmiHeader;
    b->dibHeader.biSize = sizeof(BITMAPINFOHEADER);
    void* bits = b->so->pvBits;
    HBITMAP h = add_bitmap(std::move(b));
    if (h != nullptr && ppvBits != nullptr) *ppvBits = bits;
    return h;
}

extern "C" int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits, const BITMAPINFO* lpbmi,
                         UINT ColorUse) {
    Dib d;
    if (lpBits == nullptr || !read_info(lpbmi, ColorUse, hdc, &d)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiBitmap* target = bitmap_object(hbm);
    if (target == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (rle(d)) {
        start = 0;
        cLines = static_cast<UINT>(d.height);
    }
    std::unique_ptr<GdiBitmap> src = bitmap_of(d, lpBits, start, cLines);
    if (!src) return 0;
    // Row by row, pixel by pixel, converted to the bitmap's format; rows of
    // the DIB outside [start, start + cLines) are left alone.
    const LONG w = std::min(d.width, target->so->sizlBitmap.cx);
    const UINT rows = static_cast<UINT>(d.height);
    UINT copied = 0;
    for (UINT i = 0; i < cLines && start + i < rows; ++i) {
        const UINT dibRow = start + i;
        const LONG sy = d.topDown ? static_cast<LONG>(dibRow) : static_cast<LONG>(rows - 1 - dibRow);
        // The target's rows line up with the DIB's from the top.
        const LONG ty = sy;
        if (ty >= target->so->sizlBitmap.cy) continue;
        for (LONG x = 0; x < w; ++x) {
            const DWORD rgb = GdiPixelRgb(*src, x, sy);
            ULONG v;
            if (target->bpp <= 8) {
                v = src->bpp == target->bpp && src->bpp <= 8 && same_table(src->table, target->table)
                        ? get_index(row_of(*src, sy), src->bpp, x)
                        : GdiNearestIndex(target->table, rgb);
            } else if (target->bpp == 16) {
                v = ((rgb >> 19) & 31) << 10 | ((rgb >> 11) & 31) << 5 | ((rgb >> 3) & 31);
            } else {
                v = rgb;
            }
            put_index(row_of(*target, ty), target->bpp, x, v);
        }
        ++copied;
    }
    return static_cast<int>(copied);
}

extern "C" int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi,
                         UINT usage) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    GdiBitmap* b = bitmap_object(hbm);
    if (b == nullptr || GdiFindDc(hdc) == nullptr || lpbmi == nullptr || usage != DIB_RGB_COLORS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    BITMAPINFOHEADER& h = lpbmi->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const LONG width = b->so->sizlBitmap.cx, height = b->so->sizlBitmap.cy;
    if (lpvBits == nullptr && h.biBitCount == 0) {
        // The bitmap's own description (and no colour table).
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(b->bpp);
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>((static_cast<size_t>(width) * b->bpp + 31) / 32 * 4 * height);
        h.biClrUsed = 0;
        return height;
    }
    const int bpp = h.biBitCount;
    if ((bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) || h.biCompression != BI_RGB ||
        h.biWidth <= 0 || h.biHeight == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The colour table: the bitmap's own at its depth, else the default
    // grey ramp (the display keeps no palette).
    std::vector<RGBQUAD> table;
    if (bpp <= 8) {
        if (b->bpp == bpp && !b->table.empty()) {
            table = b->table;
        } else {
            table.resize(1u << bpp);
            for (size_t i = 0; i < table.size(); ++i) {
                const BYTE v = static_cast<BYTE>(i * 255 / (table.size() - 1));
                table[i] = RGBQUAD{v, v, v, 0};
            }
        }
        table.resize(1u << bpp);
        std::memcpy(lpbmi->bmiColors, table.data(), table.size() * sizeof(RGBQUAD));
    }
    const size_t stride = (static_cast<size_t>(h.biWidth) * bpp + 31) / 32 * 4;
    const bool topDown = h.biHeight < 0;
    const LONG rows = std::abs(h.biHeight);
    h.biSizeImage = static_cast<DWORD>(stride * rows);
    if (lpvBits == nullptr) return rows;
    UINT copied = 0;
    for (UINT i = 0; i < cLines && start + i < static_cast<UINT>(rows); ++i) {
        const UINT dibRow = start + i;
        const LONG y = topDown ? static_cast<LONG>(dibRow) : rows - 1 - static_cast<LONG>(dibRow);
        BYTE* out = static_cast<BYTE*>(lpvBits) + static_cast<size_t>(i) * stride;
        std::memset(out, 0, stride);
        if (y >= height) continue;
        for (LONG x = 0; x < std::min(h.biWidth, width); ++x) {
            ULONG v;
            if (bpp <= 8 && b->bpp == bpp && !b->table.empty())
                v = get_index(row_of(*b, y), b->bpp, x);
            else if (bpp <= 8)
                v = GdiNearestIndex(table, GdiPixelRgb(*b, x, y));
            else if (bpp == 16) {
                const DWORD rgb = GdiPixelRgb(*b, x, y);
                v = ((rgb >> 19) & 31) << 10 | ((rgb >> 11) & 31) << 5 | ((rgb >> 3) & 31);
            } else
                v = GdiPixelRgb(*b, x, y);
            put_index(out, bpp, x, v);
        }
        ++copied;
    }
    return static_cast<int>(copied);
}

extern "C" int StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                             int SrcWidth, int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage,
                             DWORD rop) {
    Dib d;
    if (lpBits == nullptr || !read_info(lpbmi, iUsage, hdc, &d)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<int>(GDI_ERROR);
    }
    std::unique_ptr<GdiBitmap> written;
    std::unique_ptr<GdiBitmap> src = bitmap_of(d, lpBits, 0, static_cast<UINT>(d.height), &written);
    if (!src) return static_cast<int>(GDI_ERROR);
    // Source coordinates count from the DIB's bottom row for a bottom-up
    // DIB; the bitmap here is top-down.
    const LONG top = d.topDown ? ySrc : d.height - (ySrc + SrcHeight);
    const RECT from{xSrc, top, xSrc + SrcWidth, top + SrcHeight};
    const RECT to{xDest, yDest, xDest + DestWidth, yDest + DestHeight};
    // RLE: pixels the stream skips leave the destination as it was.
    if (!GdiBltBitmap(hdc, to, *src, from, rop, written.get())) return static_cast<int>(GDI_ERROR);
    return d.height;
}

extern "C" int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan,
                                 UINT cLines, const void* lpvBits, const BITMAPINFO* lpbmi, UINT ColorUse) {
    Dib d;
    if (lpvBits == nullptr || !read_info(lpbmi, ColorUse, hdc, &d) || w > static_cast<DWORD>(kMaxSide) ||
        h > static_cast<DWORD>(kMaxSide)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::unique_ptr<GdiBitmap> written;
    std::unique_ptr<GdiBitmap> src;
    if (rle(d)) {
        src = bitmap_of(d, lpvBits, 0, static_cast<UINT>(d.height), &written);
    } else {
        // Only the scan lines given, placed at their rows.
        src = bitmap_of(d, nullptr, 0, 0);
        if (src) {
            const UINT rows = static_cast<UINT>(d.height);
            for (UINT i = 0; i < cLines && StartScan + i < rows; ++i) {
                const UINT dibRow = StartScan + i;
                const LONG y = d.topDown ? static_cast<LONG>(dibRow) : static_cast<LONG>(rows - 1 - dibRow);
                copy_row(d, static_cast<const BYTE*>(lpvBits) + static_cast<size_t>(i) * d.stride, src.get(), y);
            }
            // Rows that were not given are not drawn.
            written = GdiNewBitmap(d.width, d.height, 1);
            if (written) {
                for (UINT i = 0; i < cLines && StartScan + i < rows; ++i) {
                    const UINT dibRow = StartScan + i;
                    const LONG y = d.topDown ? static_cast<LONG>(dibRow) : static_cast<LONG>(rows - 1 - dibRow);
                    std::memset(row_of(*written, y), 0xFF, static_cast<size_t>(std::abs(written->so->lDelta)));
                }
            }
        }
    }
    if (!src || !written) return 0;
    const LONG top = d.topDown ? ySrc : d.height - (ySrc + static_cast<LONG>(h));
    const RECT from{xSrc, top, xSrc + static_cast<LONG>(w), top + static_cast<LONG>(h)};
    const RECT to{xDest, yDest, xDest + static_cast<LONG>(w), yDest + static_cast<LONG>(h)};
    if (!GdiBltBitmap(hdc, to, *src, from, SRCCOPY, written.get())) return 0;
    return rle(d) ? d.height : static_cast<int>(std::min<UINT>(cLines, static_cast<UINT>(d.height)));
}

namespace {
// The colour table of the DIB section selected into a memory context.
std::vector<RGBQUAD>* dib_table(HDC hdc) {
    GdiDc* dc = GdiFindDc(hdc);
    if (dc == nullptr || dc->kind != GdiDcKind::Memory) return nullptr;
    GdiBitmap* b = bitmap_object(static_cast<HBITMAP>(dc->a.bitmap));
    return b != nullptr && b->dibSection && b->bpp <= 8 ? &b->table : nullptr;
}
}  // namespace

extern "C" UINT SetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, const RGBQUAD* prgbq) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    std::vector<RGBQUAD>* table = dib_table(hdc);
    if (table == nullptr || prgbq == nullptr || iStart >= table->size()) return 0;
    const UINT n = std::min<UINT>(cEntries, static_cast<UINT>(table->size()) - iStart);
    for (UINT i = 0; i < n; ++i) (*table)[iStart + i] = RGBQUAD{prgbq[i].rgbBlue, prgbq[i].rgbGreen, prgbq[i].rgbRed, 0};
    return n;
}

extern "C" UINT GetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, RGBQUAD* prgbq) {
    std::lock_guard<std::recursive_mutex> guard(GdiLock());
    std::vector<RGBQUAD>* table = dib_table(hdc);
    if (table == nullptr || prgbq == nullptr || iStart >= table->size()) return 0;
    const UINT n = std::min<UINT>(cEntries, static_cast<UINT>(table->size()) - iStart);
    std::memcpy(prgbq, table->data() + iStart, n * sizeof(RGBQUAD));
    return n;
}
