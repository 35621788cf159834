// What the image cores share: the record format of each source format, the
// grey-palette test, the record's palette and rows from a bitmap, the
// row-by-row image writer that takes over when the ordinary one cannot have
// its memory, the cut of a part of a larger 24-bit bitmap into one record,
// and the first image of a masked transfer.
//
// Temporary engine bitmaps live only inside one call; a record that cannot
// be finished is taken back from the writer (GrRollBackWriter).

#include <cstring>

#include "gr_private.h"

namespace {

void put_u32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }
void put_i32(uint8_t* p, int32_t v) { std::memcpy(p, &v, sizeof v); }

uint32_t palette_bytes(uint32_t depthCode) {
    switch (depthCode) {
        case 0: return 6;
        case 1: return 48;
        case 2: return 768;
        default: return 0;
    }
}

uint32_t grey_count(uint32_t depthCode) {
    switch (depthCode) {
        case 0: return 2;
        case 1: return 16;
        case 2: return 256;
        default: return 0;
    }
}

}  // namespace

GrSourceFormat GrSourceFormatOf(ULONG bitmapFormat) {
    switch (bitmapFormat) {
        case BMF_1BPP: return {0, BMF_1BPP, TRUE};
        case BMF_4BPP: return {1, BMF_4BPP, TRUE};
        case BMF_8BPP: return {2, BMF_8BPP, TRUE};
        case BMF_24BPP: return {4, BMF_24BPP, TRUE};
        default: return {4, BMF_24BPP, FALSE};
    }
}

BOOL GrIsGreyPalette(const XLATEOBJ* xlate, uint32_t depthCode) {
    const uint32_t count = grey_count(depthCode);
    if (xlate == nullptr || xlate->pulXlate == nullptr || count == 0 || xlate->cEntries != count) return FALSE;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t g = i * 255 / (count - 1);
        if ((xlate->pulXlate[i] & 0xFFFFFF) != (g | g << 8 | g << 16)) return FALSE;
    }
    return TRUE;
}

void GrSetImagePalette(GrImage* image, const XLATEOBJ* xlate, uint32_t depthCode, BOOL grey) {
    image->palette = nullptr;
    image->paletteEntries = 0;
    if (depthCode == 4 || xlate == nullptr || grey) return;
    // The record's palette has the depth's full size; entries the
    // translation does not have are written as 0.
    static const ULONG kNone = 0;
    image->palette = xlate->pulXlate != nullptr ? xlate->pulXlate : &kNone;
    image->paletteEntries = xlate->pulXlate != nullptr ? xlate->cEntries : 0;
}

void GrSetImageRows(GrImage* image, const SURFOBJ* bitmap) {
    image->bits = static_cast<const uint8_t*>(bitmap->pvScan0);
    image->bottomUp = (bitmap->fjBitmap & BMF_TOPDOWN) == 0 ? TRUE : FALSE;
}

uint8_t* GrPutImageByRows(RecordWriter* w, const GrImage* img) {
    if (img == nullptr || img->bits == nullptr) return nullptr;
    const uint32_t depth = img->format & 0x0F;
    const uint32_t bits = GrImageDepthBits(depth);
    if (bits == 0) return nullptr;
    const uint64_t rowBytes64 = (static_cast<uint64_t>(img->sourceWidth) * bits + 31) / 32 * 4;
    const uint32_t pal = img->palette != nullptr ? palette_bytes(depth) : 0;
    const uint64_t total = REC_IMAGE_HEADER_SIZE + pal + rowBytes64 * img->rows;
    if (rowBytes64 == 0 || total > 0x7FFFFFF0) return nullptr;
    const auto rowBytes = static_cast<uint32_t>(rowBytes64);
    const uint32_t headBytes = (REC_IMAGE_HEADER_SIZE + pal + 3) / 4 * 4;
    uint8_t* r = GrReserveRecord(w, headBytes);
    if (r == nullptr) return nullptr;
    const WriterMark mark = GrMarkBefore(w, r, headBytes);
    // No banding mark: this writer sends exactly the format it is given.
    GrFillImageHeader(r, img, img->format, pal, FALSE, static_cast<uint32_t>((total + 3) / 4 * 4));
    const auto row_at = [&](uint32_t row) {
        const ptrdiff_t step = static_cast<ptrdiff_t>(rowBytes) * row;
        return img->bottomUp ? img->bits - step : img->bits + step;
    };
    const bool shifted = pal == 6;
    if (shifted && img->rows > 0) std::memcpy(r + 62, row_at(0), 2);
    for (uint32_t row = 0; row < img->rows; ++row) {
        uint8_t* p = GrReserveRecord(w, rowBytes);
        if (p == nullptr) {
            GrRollBackWriter(w, mark);
            return nullptr;
        }
        if (!shifted) {
            std::memcpy(p, row_at(row), rowBytes);
            continue;
        }
        // Rows stay contiguous from record byte 62: each reservation holds
        // its row from the third byte on and the next row's first two.
        std::memcpy(p, row_at(row) + 2, rowBytes - 2);
        if (row + 1 < img->rows) std::memcpy(p + rowBytes - 2, row_at(row + 1), 2);
        else std::memset(p + rowBytes - 2, 0, 2);
    }
    return r;
}

BOOL GrSendImage(RenderDevice* d, const GrImage* image) {
    if (GrPutImage(&d->writer, image) != nullptr) return TRUE;
    // A first record of which a flush already sent a part cannot be
    // mended: the output is failed and the image is not sent again.
    if (d->stateFlags & DEV_OUTPUT_FAILED) return FALSE;
    return GrPutImageByRows(&d->writer, image) != nullptr ? TRUE : FALSE;
}

uint8_t* GrPutImageRegion24(RenderDevice* d, SURFOBJ* source, const POINTL* sourcePoint, const RECTL* dest) {
    if (source == nullptr || sourcePoint == nullptr || dest == nullptr || source->iBitmapFormat != BMF_24BPP ||
        source->pvScan0 == nullptr)
        return nullptr;
    const int64_t x = dest->left < dest->right ? dest->left : dest->right;
    const int64_t y = dest->top < dest->bottom ? dest->top : dest->bottom;
    const int64_t cx = dest->right > dest->left ? static_cast<int64_t>(dest->right) - dest->left
                                                : static_cast<int64_t>(dest->left) - dest->right;
    const int64_t cy = dest->bottom > dest->top ? static_cast<int64_t>(dest->bottom) - dest->top
                                                : static_cast<int64_t>(dest->top) - dest->bottom;
    const int64_t sx = sourcePoint->x;
    const int64_t sy = sourcePoint->y;
    if (sx < 0 || sy < 0 || cx <= 0 || cy <= 0 || sx + cx > source->sizlBitmap.cx || sy + cy > source->sizlBitmap.cy)
        return nullptr;
    const uint64_t rowBytes = (static_cast<uint64_t>(cx) * 3 + 3) / 4 * 4;
    const uint64_t total = REC_IMAGE_HEADER_SIZE + rowBytes * static_cast<uint64_t>(cy);
    if (total > 0x7FFFFFF0) return nullptr;
    uint8_t* r = GrReserveRecord(&d->writer, static_cast<uint32_t>(total));
    if (r == nullptr) return nullptr;
    r[0] = REC_IMAGE;
    r[1] = 0;
    r[2] = 0x24;
    r[3] = 0;
    put_u32(r + 4, static_cast<uint32_t>(total));
    put_i32(r + 8, static_cast<int32_t>(x));
    put_i32(r + 12, static_cast<int32_t>(y));
    put_i32(r + 16, static_cast<int32_t>(x + cx));
    put_i32(r + 20, static_cast<int32_t>(y + cy));
    put_i32(r + 24, 0);
    put_i32(r + 28, 0);
    put_u32(r + 32, static_cast<uint32_t>(cx));
    put_u32(r + 36, static_cast<uint32_t>(cy));
    put_i32(r + 40, static_cast<int32_t>(x));
    put_i32(r + 44, static_cast<int32_t>(y));
    put_i32(r + 48, static_cast<int32_t>(cx));
    put_i32(r + 52, static_cast<int32_t>(cy));
    uint8_t* rows = r + REC_IMAGE_HEADER_SIZE;
    std::memset(rows, 0, static_cast<size_t>(rowBytes * cy));
    for (int64_t i = 0; i < cy; ++i) {
        const uint8_t* src = static_cast<const uint8_t*>(source->pvScan0) + source->lDelta * (sy + i) + sx * 3;
        std::memcpy(rows + i * rowBytes, src, static_cast<size_t>(cx * 3));
    }
    return r;
}

SURFOBJ* GrCreateClearedTempSurface(RenderDevice* d, HSURF* handle, LONG cx, LONG cy, ULONG format) {
    SURFOBJ* so = GrCreateTempSurface(d, handle, cx, cy, format);
    if (so != nullptr && so->pvBits != nullptr) std::memset(so->pvBits, 0, so->cjBits);
    return so;
}

void GrReleaseTempSurface(SURFOBJ* so, HSURF handle) {
    if (so != nullptr) EngUnlockSurface(so);
    if (handle != nullptr) EngDeleteSurface(handle);
}

BOOL GrSendMaskPass(RenderDevice* d, SURFOBJ* mask, const POINTL* maskPoint, LONG cx, LONG cy, ROP4 rop4, int32_t x,
                    int32_t y, int32_t width, int32_t height) {
    if (mask == nullptr || cx <= 0 || cy <= 0) return FALSE;
    HSURF handle = nullptr;
    SURFOBJ* so = GrCreateClearedTempSurface(d, &handle, cx, cy, BMF_1BPP);
    if (so == nullptr) return FALSE;
    RECTL rect = {0, 0, cx, cy};
    POINTL from = maskPoint != nullptr ? *maskPoint : POINTL{0, 0};
    // 1 bits (white) mark the pixels the source will cover.
    const ROP4 copy = (rop4 & 0xFFFF) == 0xCCAA ? 0x6666 : 0xCCCC;
    BOOL ok = EngEraseSurface(so, &rect, 0xFFFFFFFF) &&
              EngBitBlt(so, mask, nullptr, nullptr, nullptr, &rect, &from, nullptr, nullptr, nullptr, copy);
    ok = ok && GrSetRop(d, 0xEE);
    if (ok) {
        GrImage image{};
        image.x = x;
        image.y = y;
        image.width = width;
        image.height = height;
        image.sourceWidth = static_cast<uint32_t>(cx);
        image.rows = static_cast<uint32_t>(cy);
        image.format = 0;
        GrSetImageRows(&image, so);
        ok = GrSendImage(d, &image);
    }
    GrReleaseTempSurface(so, handle);
    return ok && GrSetRop(d, 0x88);
}
