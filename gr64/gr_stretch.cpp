// Stretched transfers: the output module scales images itself, so the
// source goes out at its own size with the destination rectangle in the
// record whenever it can; it is copied on the host only to change its
// format, mirror it, cut it to the source rectangle, apply a mask, or reduce
// a large 24- or 32-bit image when the device asks for it. When no full-size
// host copy can be had, rows are copied straight into the record
// (GrStretchViaSurface) or the image is reduced by ever larger divisors.
//
// Temporary bitmaps are made and released inside one call.

#include <cstring>
#include <utility>

#include "gr_private.h"

namespace {

// The colour adjustment passed to the engine when the caller gives none.
const COLORADJUSTMENT kNeutralAdjustment = {
    sizeof(COLORADJUSTMENT),  // caSize
    0,                        // caFlags
    0,                        // caIlluminantIndex
    10000,                    // caRedGamma
    10000,                    // caGreenGamma
    10000,                    // caBlueGamma
    0,                        // caReferenceBlack
    10000,                    // caReferenceWhite
    0,                        // caContrast
    0,                        // caBrightness
    0,                        // caColorfulness
    0,                        // caRedGreenTint
};

// Copying bytes lets a field be written at any address, without assuming that the record is
// aligned.
void put_u32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }
void put_i32(uint8_t* p, int32_t v) { std::memcpy(p, &v, sizeof v); }

LONG absolute(LONG v) { return v < 0 ? -v : v; }

// A null return means that the caller must stop and return *result: TRUE if the entry test says
// the call is already done, FALSE otherwise.
RenderDevice* stretch_device(SURFOBJ* pso, BOOL* result) {
    GrEntryTest test = GrEntryTest::Draw;
    RenderDevice* d = GrDrawingDevice(pso, &test);
    *result = test == GrEntryTest::Done ? TRUE : FALSE;
    return test == GrEntryTest::Draw ? d : nullptr;
}

bool mono(const RenderDevice* d) { return d->colorProcess == 1 && d->color == 1; }

// One axis of the source rectangle clamped to the bitmap's extent e (an
// extent of 0 leaves it as it is).
void clamp_axis(LONG* low, LONG* high, LONG e) {
    if (e == 0) return;
    // A mirrored axis has low above high, so the two limits change places: with e = 100, both
    // 0..120 and 120..0 are cut to the range 0 to 100, each keeping its direction.
    if (*low < *high) {
        if (*high > e) *high = e;
        if (*low < 0) *low = 0;
    } else {
        if (*low > e) *low = e;
        if (*high < 0) *high = 0;
    }
}

// The temporary rectangle of w x h, mirrored as the destination is.
RECTL temp_rect(LONG w, LONG h, LONG dcx, LONG dcy) {
    RECTL r = {0, 0, w, h};
    // Swapped edges make the engine mirror the image while it copies. A 100 x 50 bitmap with a
    // negative dcx gives left 100 and right 0.
    if (dcx < 0) std::swap(r.left, r.right);
    if (dcy < 0) std::swap(r.top, r.bottom);
    return r;
}

}  // namespace

// Writes one image record piece by piece: header and colour table first, then each row in its own
// reservation, so no full-size bitmap is needed. Once the header is reserved, every failure rolls
// the writer back to before it, and no partial record remains. The caller uses the returned
// address only as a sign of success.
uint8_t* GrStretchViaSurface(RenderDevice* d, SURFOBJ* source, const RECTL* sourceRect, const RECTL* dest,
                             XLATEOBJ* xlate, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin, BOOL grey) {
    if (source == nullptr || sourceRect == nullptr || dest == nullptr || source->pvScan0 == nullptr) return nullptr;
    uint32_t inBytes = 0;
    uint32_t outBytes = 0;
    switch (source->iBitmapFormat) {
        case BMF_24BPP: inBytes = outBytes = 3; break;
        case BMF_8BPP: inBytes = outBytes = 1; break;
        case BMF_32BPP: inBytes = 4; outBytes = 3; break;
        default: return nullptr;
    }
    // Only a translated 8-bit image carries a colour table; a grey one is sent as bare indexes.
    const bool palette = source->iBitmapFormat == BMF_8BPP && xlate != nullptr && !grey;
    const LONG x = dest->left < dest->right ? dest->left : dest->right;
    const LONG y = dest->top < dest->bottom ? dest->top : dest->bottom;
    const LONG dcx = absolute(dest->right - dest->left);
    const LONG dcy = absolute(dest->bottom - dest->top);
    const bool mirrorX = dest->right < dest->left;
    const bool mirrorY = dest->bottom < dest->top;
    const LONG sx = sourceRect->left < sourceRect->right ? sourceRect->left : sourceRect->right;
    const LONG sy = sourceRect->top < sourceRect->bottom ? sourceRect->top : sourceRect->bottom;
    LONG w = absolute(sourceRect->right - sourceRect->left);
    LONG h = absolute(sourceRect->bottom - sourceRect->top);
    // Rows may be read straight from the bitmap's memory below, so the rectangle must lie wholly
    // inside it.
    if (w <= 0 || h <= 0 || sx < 0 || sy < 0 || sx + w > source->sizlBitmap.cx || sy + h > source->sizlBitmap.cy)
        return nullptr;
    // A 32-bit image reduced on both axes, or too large as 24 bits, is
    // halved: exactly h / 2 rows of w / 2 pixels.
    const bool halved = inBytes == 4 && ((dcx < w && dcy < h) || static_cast<uint64_t>(w) * h * 3 > GR_STRETCH_SIZE_LIMIT);
    const LONG outW = halved ? w / 2 : w;
    const LONG outH = halved ? h / 2 : h;
    // Halving a side of one pixel leaves 0, and such an image is refused.
    if (outW == 0 || outH == 0) return nullptr;
    // Rows are padded to a multiple of four bytes: 5 pixels of 3 bytes take 15 and occupy 16.
    const uint64_t rowBytes = (static_cast<uint64_t>(outW) * outBytes + 3) / 4 * 4;
    const uint32_t pal = palette ? 768 : 0;
    const uint64_t total = REC_IMAGE_HEADER_SIZE + pal + rowBytes * outH;
    // The record's length field has 32 bits. The test comes before the first reservation, so
    // nothing needs rolling back here.
    if (total > 0x7FFFFFF0) return nullptr;
    RecordWriter* wr = &d->writer;
    // Header and colour table are reserved together, which places the table directly behind the
    // header.
    uint8_t* r = GrReserveRecord(wr, REC_IMAGE_HEADER_SIZE + pal);
    if (r == nullptr) return nullptr;
    const WriterMark mark = GrMarkBefore(wr, r, REC_IMAGE_HEADER_SIZE + pal);
    r[0] = REC_IMAGE;
    r[1] = halved ? 0x02 : 0;
    // Gives 0x24 for 24-bit rows, 0x02 for 8-bit rows with a colour table and 0x22 for 8-bit rows
    // without one.
    r[2] = outBytes == 3 ? 0x24 : static_cast<uint8_t>(0x02 + (palette ? 0 : 0x20));
    r[3] = 0;
    put_i32(r + 8, x);
    put_i32(r + 12, y);
    put_i32(r + 16, x + dcx);
    put_i32(r + 20, y + dcy);
    // The length already counts the rows that are reserved later; if one of them fails, the whole
    // record is withdrawn.
    put_u32(r + 4, static_cast<uint32_t>(total));
    put_i32(r + 24, 0);
    put_i32(r + 28, 0);
    put_u32(r + 32, static_cast<uint32_t>(outW));
    put_u32(r + 36, static_cast<uint32_t>(outH));
    put_i32(r + 40, x);
    put_i32(r + 44, y);
    // Width and height go out as positive numbers, because mirroring is done here by the order in
    // which rows and pixels are copied.
    put_i32(r + 48, dcx);
    put_i32(r + 52, dcy);
    if (palette) {
        // Entries past the translation's count stay 0.
        for (uint32_t i = 0; i < 256 && xlate->pulXlate != nullptr && i < xlate->cEntries; ++i) {
            const uint32_t c = xlate->pulXlate[i];
            uint8_t* p = r + REC_IMAGE_HEADER_SIZE + 3 * i;
            p[0] = static_cast<uint8_t>(c);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c >> 16);
        }
    }
    HSURF rowHandle = nullptr;
    SURFOBJ* rowBitmap = nullptr;
    if (inBytes == 4) {
        // One row at full source width, even when the image is halved: the engine converts the row
        // to 24 bits, and the copy loop then picks every second pixel.
        rowBitmap = GrCreateTempSurface(d, &rowHandle, w, 1, BMF_24BPP);
        if (rowBitmap == nullptr) {
            GrRollBackWriter(wr, mark);
            return nullptr;
        }
    }
    bool ok = true;
    const LONG step = halved ? 2 : 1;
    for (LONG i = 0; ok && i < outH; ++i) {
        // A destination mirrored upside down takes the rows from the bottom.
        const LONG row = mirrorY ? (outH - 1 - i) * step : i * step;
        const uint8_t* src = nullptr;
        if (rowBitmap != nullptr) {
            RECTL into = {0, 0, w, 1};
            RECTL from = {sx, sy + row, sx + w, sy + row + 1};
            // Source and destination are both w x 1, so the engine only converts the format and
            // applies the colour translation; it does not scale.
            ok = EngStretchBlt(rowBitmap, source, nullptr, nullptr, xlate, adjustment, halftoneOrigin, &into, &from,
                               nullptr, COLORONCOLOR) != FALSE;
            src = static_cast<const uint8_t*>(rowBitmap->pvScan0);
        } else {
            // lDelta is negative for a bottom-up bitmap, so the offset is computed in a signed
            // type wide enough for large images.
            src = static_cast<const uint8_t*>(source->pvScan0) + static_cast<ptrdiff_t>(source->lDelta) * (sy + row) +
                  static_cast<ptrdiff_t>(sx) * inBytes;
        }
        uint8_t* p = ok ? GrReserveRecord(wr, static_cast<uint32_t>(rowBytes)) : nullptr;
        if (p == nullptr) {
            ok = false;
            break;
        }
        for (LONG px = 0; px < outW; ++px) {
            // Mirrored, with outW = 1500 and step 2, the first pixel comes from position 2998 and
            // the last from 0.
            const LONG at = (mirrorX ? outW - 1 - px : px) * step;
            // outBytes also fits the source side: 32-bit rows have become 24-bit in the temporary
            // row, and for the other formats both sizes are equal.
            std::memcpy(p + px * outBytes, src + at * outBytes, outBytes);
        }
    }
    GrReleaseTempSurface(rowBitmap, rowHandle);
    if (!ok) {
        GrRollBackWriter(wr, mark);
        return nullptr;
    }
    return r;
}

// Callers must set the clip and the raster operation first, as d->rop helps decide whether the
// image is reduced. The function picks the bitmap to send, the source or a temporary copy, and
// then describes it in one GrImage with the full destination rectangle.
BOOL GrStretchBltCore(RenderDevice* d, XLATEOBJ* xlate, SURFOBJ* source, COLORADJUSTMENT* adjustment,
                      POINTL* halftoneOrigin, const RECTL* dest, const RECTL* sourceRect, SURFOBJ* mask,
                      POINTL* maskPoint, ROP4 rop4) {
    if (source == nullptr || dest == nullptr || sourceRect == nullptr) return FALSE;
    RECTL src = *sourceRect;
    clamp_axis(&src.left, &src.right, source->sizlBitmap.cx);
    clamp_axis(&src.top, &src.bottom, source->sizlBitmap.cy);
    const LONG x = dest->left < dest->right ? dest->left : dest->right;
    const LONG y = dest->top < dest->bottom ? dest->top : dest->bottom;
    // The sign is kept because a negative extent means mirroring, while x and y above already hold
    // the upper left corner.
    const LONG dcx = dest->right - dest->left;
    const LONG dcy = dest->bottom - dest->top;
    LONG sx = src.left;
    LONG sy = src.top;
    LONG w = src.right - src.left;
    LONG h = src.bottom - src.top;
    const GrSourceFormat f = GrSourceFormatOf(source->iBitmapFormat);
    // w and h are signed here, so a source rectangle with reversed edges never equals the bitmap's
    // size and forces a copy as well.
    bool copy = !f.sentUnchanged || source->sizlBitmap.cx != w || source->sizlBitmap.cy != h || dcx < 0 || dcy < 0;
    BOOL grey = GrIsGreyPalette(xlate, f.depthCode);
    const ULONG fmt = source->iBitmapFormat;
    // Limited to a plain source copy (0xCC). One larger axis is enough, and both then take the
    // destination size: 3000 x 2000 into 1000 x 800 makes a 1000 x 800 copy.
    if (d->reduceImagesOnHost != 0 && d->ropValid != 0 && d->rop == 0xCC && (fmt == BMF_24BPP || fmt == BMF_32BPP) &&
        w != 0 && h != 0 && dcx != 0 && dcy != 0 && (absolute(w) > absolute(dcx) || absolute(h) > absolute(dcy))) {
        copy = true;
        w = absolute(dcx);
        h = absolute(dcy);
    }
    const bool masked = GrIsMaskedRop4(rop4) && mask != nullptr;
    copy = copy || masked;
    uint32_t format = f.depthCode;
    SURFOBJ* sent = source;
    SURFOBJ* temp = nullptr;
    HSURF handle = nullptr;
    const bool keepsFormat = f.tempFormat == fmt;
    // The engine translates colours only when the copy changes format. Otherwise the pixels keep
    // their values and the translation goes along with the image palette below.
    XLATEOBJ* through = keepsFormat ? nullptr : xlate;
    if (copy) {
        const LONG tw = absolute(w);
        const LONG th = absolute(h);
        RECTL rect = temp_rect(tw, th, dcx, dcy);
        // The copy holds just the wanted part, so the image starts at its origin and no longer at
        // the source offset.
        sx = sy = 0;
        // The mask goes out ahead of the image, and before any temporary bitmap exists, so a
        // failure can return without cleanup.
        if (masked && !GrSendMaskPass(d, mask, maskPoint, tw, th, rop4, x, y, absolute(dcx), absolute(dcy)))
            return FALSE;
        if (tw > 0 && th > 0) temp = GrCreateClearedTempSurface(d, &handle, tw, th, f.tempFormat);
        if (temp != nullptr) {
            BOOL ok = FALSE;
            if (masked) {
                RECTL all = {0, 0, tw, th};
                // Pixels that the ROP4 leaves untouched keep this 0xFFFFFF value in the copy.
                ok = EngEraseSurface(temp, &all, 0xFFFFFF) &&
                     EngStretchBltROP(temp, source, mask, nullptr, through, adjustment, halftoneOrigin, &rect, &src,
                                      maskPoint, COLORONCOLOR, nullptr, rop4);
            } else {
                ok = EngStretchBlt(temp, source, nullptr, nullptr, through, adjustment, halftoneOrigin, &rect, &src,
                                   nullptr, COLORONCOLOR);
            }
            if (!ok) {
                GrReleaseTempSurface(temp, handle);
                return FALSE;
            }
        } else if ((fmt == BMF_24BPP || fmt == BMF_32BPP || fmt == BMF_8BPP) && source->sizlBitmap.cx > 0 &&
                   source->sizlBitmap.cy > 0) {
            // This path writes the complete record itself, so its result is final and the GrImage
            // steps below are not run. It receives the clamped source rectangle, not the reduced w
            // and h.
            return GrStretchViaSurface(d, source, &src, dest, xlate, adjustment, halftoneOrigin, grey) != nullptr
                       ? TRUE
                       : FALSE;
        } else {
            // Each failed allocation moves on to a smaller copy: 1000 x 600 is tried as 500 x 300,
            // 333 x 200, 250 x 150 and 200 x 120 before the call gives up.
            for (LONG div = 2; temp == nullptr && div <= 5; ++div) {
                const LONG rw = absolute(w / div);
                const LONG rh = absolute(h / div);
                if (rw == 0 || rh == 0) return FALSE;
                RECTL reduced = temp_rect(rw, rh, dcx, dcy);
                temp = GrCreateClearedTempSurface(d, &handle, rw, rh, f.tempFormat);
                if (temp == nullptr) continue;
                if (!EngStretchBlt(temp, source, nullptr, nullptr, through, adjustment, halftoneOrigin, &reduced, &src,
                                   nullptr, COLORONCOLOR)) {
                    GrReleaseTempSurface(temp, handle);
                    return FALSE;
                }
                // The image must now be described by the size of the reduced copy; its destination
                // rectangle stays the same.
                w = rw;
                h = rh;
            }
            if (temp == nullptr) return FALSE;
            format |= IMAGE_REDUCED;
        }
        sent = temp;
        // The copy's pixels were translated into another format, so the grey finding about the
        // source's indexes no longer applies.
        if (!keepsFormat) grey = FALSE;
    }
    GrImage image{};
    image.format = format;
    if (xlate != nullptr && (xlate->flXlate & XO_HOST_ICM)) image.format |= IMAGE_HOST_ICM;
    // No translation is passed when the copy already went through it, since colours would
    // otherwise be translated twice.
    GrSetImagePalette(&image, copy && !keepsFormat ? nullptr : xlate, f.depthCode, grey);
    GrSetImageRows(&image, sent);
    image.x = x;
    image.y = y;
    image.width = absolute(dcx);
    image.height = absolute(dcy);
    image.blitX = sx;
    image.blitY = sy;
    image.sourceWidth = static_cast<uint32_t>(absolute(w));
    image.rows = static_cast<uint32_t>(absolute(h));
    const BOOL ok = GrSendImage(d, &image);
    // The image refers to the rows of the temporary bitmap, so this must wait until GrSendImage
    // has returned.
    GrReleaseTempSurface(temp, handle);
    return ok;
}

BOOL APIENTRY DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                            COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                            ULONG iMode) {
    BOOL result = FALSE;
    RenderDevice* d = stretch_device(psoDest, &result);
    if (d == nullptr) return result;
    // With banding the engine draws into the surface itself, and monochrome output overrides the
    // caller's mode with HALFTONE.
    if (d->banding != 0)
        return EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask,
                             mono(d) ? HALFTONE : iMode);
    // The core works on the bitmap's own format and rows, so a device-managed source is refused.
    if (psoSrc == nullptr || psoSrc->iType != STYPE_BITMAP) return FALSE;
    if (d->monoDeviceSurface != 0 && mono(d)) {
        // The engine halftones onto the 1-bit device surface and hands the
        // result back through DrvCopyBits.
        COLORADJUSTMENT neutral = kNeutralAdjustment;
        return EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca != nullptr ? pca : &neutral, pptlHTOrg, prclDest,
                             prclSrc, pptlMask, HALFTONE);
    }
    if (GrSetClip(d, pco) == -1 || !GrSetRop(d, 0xCC)) return FALSE;
    // 0xCCAA copies the source on one side of the mask and keeps the destination on the other;
    // without a mask both halves are a plain copy.
    return GrStretchBltCore(d, pxlo, psoSrc, pca, pptlHTOrg, prclDest, prclSrc, psoMask, pptlMask,
                            psoMask != nullptr ? 0xCCAA : 0xCCCC);
}

// Unlike DrvStretchBlt, this sends background mode, pattern and colours before the image, because
// a ROP may combine the source with a brush. The first state that cannot be set ends the call.
BOOL APIENTRY DrvStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                               COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                               POINTL* pptlMask, ULONG, BRUSHOBJ* pbo, ROP4 rop4) {
    BOOL result = FALSE;
    RenderDevice* d = stretch_device(psoDest, &result);
    if (d == nullptr) return result;
    if (psoSrc == nullptr || psoSrc->iType != STYPE_BITMAP) return FALSE;
    BrushColors c{};
    // If the second ROP byte is 0xAA, which keeps the destination, the mode is 1 (TRANSPARENT);
    // otherwise it is 2 (OPAQUE).
    c.backgroundMode = ((rop4 >> 8) & 0xFF) == 0xAA ? 1 : 2;
    if (!GrSetBackgroundMode(d, static_cast<uint8_t>(c.backgroundMode))) return FALSE;
    c.foreground = c.background = 0xFFFFFF;
    if (pbo != nullptr) {
        const RealizedBrush* brush = GrGetBrush(d, psoDest, pbo, pptlHTOrg);
        // A brush that cannot be had is no error: both colours stay white and no pattern is set.
        if (brush != nullptr) {
            if (!GrSetPattern(d, brush)) return FALSE;
            c.background = brush->background;
            c.foreground = brush->foreground;
        }
    }
    GrSwapColorsRedBlue(&c);
    c.hostIcm = pbo != nullptr && (pbo->flColorType & BR_HOST_ICM) != 0 ? 1 : 0;
    c.objectKind = 4;
    if (!GrSetColor(d, &c)) return FALSE;
    // Without a mask, the low byte of 0xCCAA would be 0xAA and leave the destination unchanged, so
    // a plain copy is used. With a mask the low byte stands, as it does for other values: 0x8888
    // gives 0x88.
    const uint8_t rop3 = (rop4 & 0xFFFF) == 0xCCAA && psoMask == nullptr ? 0xCC : static_cast<uint8_t>(rop4);
    if (!GrSetRop(d, rop3)) return FALSE;
    if (GrSetClip(d, pco) == -1) return FALSE;
    // The core gets the unaltered rop4, since it needs both halves to tell whether the mask
    // applies.
    return GrStretchBltCore(d, pxlo, psoSrc, pca, pptlHTOrg, prclDest, prclSrc, psoMask, pptlMask, rop4);
}
