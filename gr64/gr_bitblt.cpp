// Bit-block transfers: DrvBitBlt turns fills into the drawing state and one
// rectangle (or the clip's spans under a very complex clip) and transfers
// from a bitmap into one image record; DrvCopyBits sends a bitmap as an
// image. Rows go out as the source holds them whenever the record can carry
// them, else through a temporary engine bitmap of a format and size it can.
// In banding mode DrvBitBlt leaves the call to the engine, which draws into
// the band bitmap.
//
// Temporary bitmaps are made and released inside one call.

#include "gr_private.h"

namespace {

// The entry tests of a drawing call: the device, or null with *result the
// answer (TRUE suppressed, FALSE otherwise).
RenderDevice* blit_device(SURFOBJ* pso, BOOL* result) {
    GrEntryTest test = GrEntryTest::Draw;
    // The device comes back only when test ends as Draw. *result is then FALSE as well, so a
    // caller may read it only after getting null.
    RenderDevice* d = GrDrawingDevice(pso, &test);
    *result = test == GrEntryTest::Done ? TRUE : FALSE;
    return test == GrEntryTest::Draw ? d : nullptr;
}

LONG absolute(LONG v) { return v < 0 ? -v : v; }

// A temporary bitmap of cx x cy in format, its rows' padding cleared;
// null when it cannot be made.
SURFOBJ* temp_bitmap(RenderDevice* d, HSURF* handle, LONG cx, LONG cy, ULONG format) {
    *handle = nullptr;
    // An empty extent yields null with a null handle, and both core functions turn that into
    // FALSE. GrCopyBitsCore relies on this when its source point lies at or past the bitmap's
    // edge.
    if (cx <= 0 || cy <= 0) return nullptr;
    return GrCreateClearedTempSurface(d, handle, cx, cy, format);
}

// The image of a sent bitmap with its palette and the host-correction bit.
GrImage image_of(SURFOBJ* sent, XLATEOBJ* xlate, uint32_t format, BOOL grey) {
    GrImage image{};
    image.format = format;
    if (xlate != nullptr && (xlate->flXlate & XO_HOST_ICM)) image.format |= IMAGE_HOST_ICM;
    // The palette call gets just the low four bits of the caller's format, without flags such as
    // the host-ICM bit added above.
    GrSetImagePalette(&image, xlate, format & 0x0F, grey);
    GrSetImageRows(&image, sent);
    return image;
}

// A constant fill (BLACKNESS, WHITENESS, 0x55 without a brush) in the
// device's solid slot.
RealizedBrush* constant_brush(RenderDevice* d, uint32_t foreground, uint32_t background) {
    // The slot is shared by the whole device: the next constant fill overwrites it, so the
    // returned pointer must be used up within the current call.
    RealizedBrush& s = d->solidBrush;
    s = RealizedBrush{};
    s.kind = 0;
    s.foreground = foreground;
    s.background = background;
    return &s;
}

// Settles brush, colours, background mode and rop before the clip, then writes one rectangle that
// the clip cuts to shape. Any step that fails ends the fill with FALSE before the rectangle is
// written.
BOOL fill(RenderDevice* d, SURFOBJ* target, CLIPOBJ* clip, const RECTL* rect, BRUSHOBJ* bo, const POINTL* brushOrigin,
          ROP4 rop4) {
    const uint8_t low = static_cast<uint8_t>(rop4);
    RealizedBrush* brush = nullptr;
    // The low byte of the ROP4 is the foreground ROP3. For 0x00 and 0xFF the result does not
    // depend on a brush, so bo is not realised even when one is given.
    if (low == 0x00) brush = constant_brush(d, 0x000000, 0xFFFFFF);
    else if (low == 0xFF) brush = constant_brush(d, 0xFFFFFF, 0xFFFFFF);
    else if (low == 0x55 && bo == nullptr) brush = constant_brush(d, 0xFFFFFF, 0xFFFFFF);
    else brush = GrGetBrush(d, target, bo, brushOrigin);
    if (!GrSetPattern(d, brush)) return FALSE;
    BrushColors c{};
    GrMakeMixState(d, GrRop4ToMix(rop4), &c, 0);
    // The colours are stored after GrMakeMixState so that the brush's own values stand, and before
    // the red-blue swap so that they are swapped exactly once. From the mix state, rop2 and
    // backgroundMode are still used below.
    c.foreground = brush->foreground;
    c.background = brush->background;
    c.third = 0;
    c.hasThird = 0;
    c.objectKind = 0;
    GrSwapColorsRedBlue(&c);
    c.hostIcm = bo != nullptr && (bo->flColorType & BR_HOST_ICM) != 0 ? 1 : 0;
    if (!GrSetColor(d, &c) || !GrSetBackgroundMode(d, static_cast<uint8_t>(c.backgroundMode)) ||
        !GrSetRop(d, GrMixToRop3(c.rop2)))
        return FALSE;
    if (d->limitLargePaths != 0 && clip != nullptr && clip->iDComplexity == DC_COMPLEX) {
        // The path belongs to this call and is deleted whether it is large or not. If no path is
        // returned, control falls through to GrSetClip, which treats a missing outline as a
        // failure unless the region is already cached.
        PATHOBJ* outline = CLIPOBJ_ppoGetPath(clip);
        if (outline != nullptr) {
            const BOOL large = !GrPathWithinLimit(d, outline);
            EngDeletePath(outline);
            if (large) {
                // The outline is too large for a path record: the region's
                // rows go out as spans over the target.
                if (GrSetClip(d, nullptr) == -1) return FALSE;
                // The pointer returned by GrPutClipSpans cannot tell failure from an empty region,
                // since both give null; the flag can. On failure the spans already written have
                // been rolled back.
                BOOL failed = FALSE;
                GrPutClipSpans(d, clip, rect, &failed);
                return failed ? FALSE : TRUE;
            }
        }
    }
    // Success is either 0 or a record address, so only -1 may be tested as failure.
    if (GrSetClip(d, clip) == -1) return FALSE;
    return GrPutRectangle(&d->writer, rect, rect, 1) != nullptr ? TRUE : FALSE;
}

}  // namespace

BOOL GrBitBltCore(RenderDevice* d, XLATEOBJ* xlate, SURFOBJ* source, const POINTL*, const RECTL* target,
                  const POINTL* sourcePoint, SURFOBJ* mask, const POINTL* maskPoint, ROP4 rop4) {
    if (source == nullptr || sourcePoint == nullptr || target == nullptr) return FALSE;
    const int32_t x = target->left;
    const int32_t y = target->top;
    // Both extents keep their sign. A target with left 100 and right 40 gives cx = -60: the
    // temporary bitmap is 60 wide, while the record keeps x = 100 and width = -60.
    const LONG cx = target->right - target->left;
    const LONG cy = target->bottom - target->top;
    LONG sx = sourcePoint->x;
    LONG sy = sourcePoint->y;
    LONG width = source->sizlBitmap.cx;
    LONG rows = source->sizlBitmap.cy;
    const GrSourceFormat f = GrSourceFormatOf(source->iBitmapFormat);
    const bool masked = GrIsMaskedRop4(rop4) && mask != nullptr;
    // The source goes out untouched only if its format can be sent, its size equals the target's
    // and no mask applies. A negative extent never equals a positive bitmap size, so such a target
    // also takes the copy.
    const bool copy = !f.sentUnchanged || width != cx || rows != cy || masked;
    BOOL grey = GrIsGreyPalette(xlate, f.depthCode);
    SURFOBJ* sent = source;
    SURFOBJ* temp = nullptr;
    HSURF handle = nullptr;
    if (copy) {
        const LONG tw = absolute(cx);
        const LONG th = absolute(cy);
        // Indexes stay when the format stays; the palette travels in the record.
        XLATEOBJ* through = f.tempFormat == source->iBitmapFormat ? nullptr : xlate;
        RECTL rect = {0, 0, tw, th};
        POINTL from = {sx, sy};
        // The mask pass goes out ahead of the image and before the temporary bitmap exists, so a
        // failure here has nothing to release.
        if (masked && !GrSendMaskPass(d, mask, maskPoint, tw, th, rop4, x, y, cx, cy)) return FALSE;
        temp = temp_bitmap(d, &handle, tw, th, f.tempFormat);
        if (temp == nullptr) return FALSE;
        POINTL maskFrom = maskPoint != nullptr ? *maskPoint : POINTL{0, 0};
        // With a mask, the temporary bitmap is first made white, because the ROP4 may leave some
        // destination pixels as they were. Without one a plain 0xCCCC copy is enough: the caller's
        // rop is already in the drawing state and acts when the image is drawn.
        const BOOL ok = masked ? (EngEraseSurface(temp, &rect, 0xFFFFFF) &&
                                  EngBitBlt(temp, source, mask, nullptr, through, &rect, &from, &maskFrom, nullptr,
                                            nullptr, rop4))
                               : EngBitBlt(temp, source, nullptr, nullptr, through, &rect, &from, nullptr, nullptr,
                                           nullptr, 0xCCCC);
        if (!ok) {
            GrReleaseTempSurface(temp, handle);
            return FALSE;
        }
        sent = temp;
        // The copy holds just the wanted part, starting at its origin. For a 100 x 80 source,
        // point (10, 20) and a 30 x 40 target, the record gets blitX = blitY = 0, sourceWidth = 30
        // and rows = 40.
        sx = sy = 0;
        width = tw;
        rows = th;
        if (f.tempFormat != source->iBitmapFormat) grey = FALSE;
    }
    // Pixels converted to another format have already been through xlate, so the record must not
    // carry its palette as well.
    GrImage image = image_of(sent, copy && f.tempFormat != source->iBitmapFormat ? nullptr : xlate,
                             f.depthCode | IMAGE_BLIT_SOURCE, grey);
    // After a conversion image_of was given no translation and could not see this flag, so it is
    // taken from the original xlate here.
    if (xlate != nullptr && (xlate->flXlate & XO_HOST_ICM)) image.format |= IMAGE_HOST_ICM;
    image.x = x;
    image.y = y;
    image.width = cx;
    image.height = cy;
    image.blitX = sx;
    image.blitY = sy;
    image.sourceWidth = static_cast<uint32_t>(width);
    image.rows = static_cast<uint32_t>(rows);
    const BOOL ok = GrSendImage(d, &image);
    // The release waits until the image built from the bitmap has been sent. Without a copy, temp
    // and handle are both still null.
    GrReleaseTempSurface(temp, handle);
    return ok;
}

BOOL GrCopyBitsCore(RenderDevice* d, XLATEOBJ* xlate, SURFOBJ* source, const POINTL* sourcePoint, const RECTL* dest) {
    if (source == nullptr || sourcePoint == nullptr || dest == nullptr) return FALSE;
    // Unlike GrBitBltCore, this puts the destination in order: left 50 and right 20 become x = 20
    // and cx = 30, and the direction is dropped.
    const int32_t x = dest->left < dest->right ? dest->left : dest->right;
    const int32_t y = dest->top < dest->bottom ? dest->top : dest->bottom;
    LONG cx = absolute(dest->right - dest->left);
    LONG cy = absolute(dest->bottom - dest->top);
    const LONG w = absolute(source->sizlBitmap.cx);
    const LONG h = absolute(source->sizlBitmap.cy);
    const LONG sx = sourcePoint->x;
    const LONG sy = sourcePoint->y;
    const GrSourceFormat f = GrSourceFormatOf(source->iBitmapFormat);
    const bool mirrored = source->sizlBitmap.cx < 0;
    bool copy = !f.sentUnchanged || mirrored;
    if (w != cx || h != cy) {
        // A 24-bit source of another size is first tried as a region straight from its own rows;
        // if that yields null, the temporary bitmap below takes over.
        if (source->iBitmapFormat == BMF_24BPP && source->sizlBitmap.cx > 0 && source->sizlBitmap.cy > 0 &&
            GrPutImageRegion24(d, source, sourcePoint, dest) != nullptr)
            return TRUE;
        copy = true;
    }
    BOOL grey = GrIsGreyPalette(xlate, f.depthCode);
    SURFOBJ* sent = source;
    SURFOBJ* temp = nullptr;
    HSURF handle = nullptr;
    const bool keepsFormat = f.tempFormat == source->iBitmapFormat;
    if (copy) {
        // The copy is cut to what the source holds right of and below the point, not stretched:
        // width 100, sx = 90 and cx = 30 leave 10 pixels, and the record's width shrinks with it.
        if (w - sx < cx) cx = w - sx;
        if (h - sy < cy) cy = h - sy;
        temp = temp_bitmap(d, &handle, cx, cy, f.tempFormat);
        if (temp == nullptr) return FALSE;
        // A negative source width is passed on as a rectangle with its corners exchanged.
        RECTL rect = mirrored ? RECTL{cx, cy, 0, 0} : RECTL{0, 0, cx, cy};
        POINTL from = {sx, sy};
        if (!EngCopyBits(temp, source, nullptr, keepsFormat ? nullptr : xlate, &rect, &from)) {
            GrReleaseTempSurface(temp, handle);
            return FALSE;
        }
        sent = temp;
        if (!keepsFormat) grey = FALSE;
    }
    GrImage image = image_of(sent, copy && !keepsFormat ? nullptr : xlate, f.depthCode, grey);
    if (xlate != nullptr && (xlate->flXlate & XO_HOST_ICM)) image.format |= IMAGE_HOST_ICM;
    image.x = x;
    image.y = y;
    image.width = cx;
    image.height = cy;
    // The sent bitmap is cx by cy on either path: the copy was made in that size, and without a
    // copy the source already matched it.
    image.sourceWidth = static_cast<uint32_t>(cx);
    image.rows = static_cast<uint32_t>(cy);
    const BOOL ok = GrSendImage(d, &image);
    GrReleaseTempSurface(temp, handle);
    return ok;
}

BOOL APIENTRY DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
    BOOL result = FALSE;
    RenderDevice* d = blit_device(psoTrg, &result);
    if (d == nullptr) return result;
    if (d->banding != 0)
        return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
    // 0xAA in both bytes keeps the destination everywhere, so success is reported without writing
    // anything.
    if ((rop4 & 0xFFFF) == 0xAAAA) return TRUE;
    if (prclTrg == nullptr) return FALSE;
    const uint8_t low = static_cast<uint8_t>(rop4);
    // Blackness and whiteness ignore the source, so they go to the fill even when a bitmap is
    // supplied.
    if (psoSrc == nullptr || low == 0x00 || low == 0xFF) return fill(d, psoTrg, pco, prclTrg, pbo, pptlBrush, rop4);
    BrushColors c{};
    c.rop2 = R2_NOP;
    // White stands for both colours when there is no brush or it cannot be obtained; the blit then
    // goes on without setting a pattern.
    c.foreground = c.background = 0xFFFFFF;
    if (pbo != nullptr) {
        const RealizedBrush* brush = GrGetBrush(d, psoTrg, pbo, pptlBrush);
        if (brush != nullptr) {
            if (!GrSetPattern(d, brush)) return FALSE;
            c.background = brush->background;
            c.foreground = brush->foreground;
        }
    }
    // A high byte of 0xAA leaves the destination where the mask is clear, hence transparent mode
    // 1: 0xAACC gives 1, 0xCCCC gives 2.
    c.backgroundMode = ((rop4 >> 8) & 0xFF) == 0xAA ? 1 : 2;
    if (!GrSetBackgroundMode(d, static_cast<uint8_t>(c.backgroundMode))) return FALSE;
    // Without a mask, the low byte of 0xCCAA alone would draw nothing, so the copy rop from the
    // high byte is used instead.
    const uint8_t rop3 = (rop4 & 0xFFFF) == 0xCCAA && psoMask == nullptr ? 0xCC : low;
    if (!GrSetRop(d, rop3)) return FALSE;
    GrSwapColorsRedBlue(&c);
    c.objectKind = 4;
    c.hostIcm = pbo != nullptr && (pbo->flColorType & BR_HOST_ICM) != 0 ? 1 : 0;
    if (!GrSetColor(d, &c)) return FALSE;
    // The clip must be in force before the core runs, since that may send a mask pass as well as
    // the image.
    if (GrSetClip(d, pco) == -1) return FALSE;
    return GrBitBltCore(d, pxlo, psoSrc, pptlBrush, prclTrg, pptlSrc, psoMask, pptlMask, rop4);
}

BOOL APIENTRY DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                          POINTL* pptlSrc) {
    if (psoDest == nullptr || prclDest == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The driver cannot read back what it sent: a copy from the device
    // surface is white.
    if (psoSrc == nullptr || psoSrc->iType != STYPE_BITMAP) return EngEraseSurface(psoDest, prclDest, 0xFFFFFFFF);
    // Only the bitmap transfer needs a device surface as its destination; the white erase above
    // goes to the engine without this test.
    if (psoDest == nullptr || psoDest->iType != STYPE_DEVICE) return FALSE;
    BOOL result = FALSE;
    RenderDevice* d = blit_device(psoDest, &result);
    if (d == nullptr) return result;
    // The rop is lasting drawing state that an earlier DrvBitBlt may have changed, so the plain
    // copy has to be set again.
    if (!GrSetRop(d, 0xCC)) return FALSE;
    if (GrSetClip(d, pco) == -1) return FALSE;
    return GrCopyBitsCore(d, pxlo, psoSrc, pptlSrc, prclDest);
}
