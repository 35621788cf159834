// The print harness's canvas (see print_harness.h): moves a page's drawing
// calls onto the device's surface (the band in banding mode) and hands each
// to the driver's hooked entry or to the engine's service. Objects it makes
// for a band (moved clips, paths and strings) are deleted before it
// returns; the page's own objects are never changed.

#include "print_harness.h"

#include <algorithm>

#include "plat_engine_test.h"

namespace {

// Puts the edges in ascending order, since a mirrored rectangle has right below left and would
// fail every overlap test in meets(). {100, 0, 40, 50} becomes {40, 0, 100, 50}.
RECTL normalized(const RECTL& r) {
    return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                 std::max(r.top, r.bottom)};
}

// Turns page coordinates into surface coordinates: with the origin at y = 1000, a page row of 1200
// lands on surface row 200.
RECTL moved(const RECTL& r, const POINTL& by) {
    return RECTL{r.left - by.x, r.top - by.y, r.right - by.x, r.bottom - by.y};
}

POINTL moved(const POINTL& p, const POINTL& by) { return POINTL{p.x - by.x, p.y - by.y}; }

// The comparisons are strict because right and bottom are exclusive: rectangles that merely share
// an edge do not meet, and an empty one meets nothing.
bool meets(const RECTL& a, const RECTL& b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

// The pixels a filled path can touch.
RECTL path_pixels(PATHOBJ* path) {
    // Bounds come in 28.4 fixed point, 16 units to a pixel. The top left is rounded down and the
    // bottom right up, plus one for the exclusive edge: an xRight of 33 gives (48 >> 4) + 1 = 4,
    // and an exact 32 gives 3, so the pixel column at the edge itself still counts.
    RECTFX b{};
    PATHOBJ_vGetBounds(path, &b);
    return RECTL{b.xLeft >> 4, b.yTop >> 4, ((b.xRight + 15) >> 4) + 1, ((b.yBottom + 15) >> 4) + 1};
}

// Strokes reach past the path by their width, joins and caps: they are
// cut by the clip alone.
constexpr RECTL kEverywhere = {-0x40000000, -0x40000000, 0x40000000, 0x40000000};

// One call's objects as the surface sees them: in banding mode a clip cut
// to the band and moved, moved rectangles and points; released with it.
class BandCall {
public:
    // Outside banding the caller's clip is borrowed as it is. In banding mode the engine makes a
    // new clip, cut to the band and shifted by the origin. A count of 0 means nothing is visible
    // in this band, whereas a null result is a failure; both make Skip() true, and failed_ keeps
    // them apart for SkipResult().
    BandCall(const HarnessCanvas& canvas, CLIPOBJ* clip) : canvas_(canvas), clip_(clip) {
        if (!canvas.banding) return;
        ULONG count = 0;
        own_ = PlatEngineIntersectClip(clip, &canvas.band, -canvas.origin.x, -canvas.origin.y, &count);
        clip_ = own_;
        skip_ = own_ == nullptr || count == 0;
        failed_ = own_ == nullptr;
    }
    // Deletes the clip made here and leaves the caller's alone. The object has to live until the
    // driver or engine call has returned, since Clip() hands out the same pointer.
    ~BandCall() {
        if (own_ != nullptr) PlatEngineDeleteObject(own_);
    }
    // A copy would delete the same clip a second time.
    BandCall(const BandCall&) = delete;
    BandCall& operator=(const BandCall&) = delete;

    // Whether the call is not made for this band (with `bounds` in page
    // coordinates), and what it then answers.
    bool Skip(const RECTL& bounds) const {
        // Outside banding this is false whatever the bounds are, so each call reaches the driver.
        // The bounds must not have been moved yet, because they are compared with the band in page
        // coordinates.
        return failed_ || skip_ || (canvas_.banding && !meets(normalized(bounds), canvas_.band));
    }
    // Meaningful once Skip() has answered true. A call that does not touch the band counts as a
    // success, so that the page goes on; a clip that could not be made fails the call.
    BOOL SkipResult() const { return failed_ ? FALSE : TRUE; }

    CLIPOBJ* Clip() const { return clip_; }
    // Rect and Point subtract the origin in both modes, while clips, paths and strings are moved
    // in banding mode alone. Outside banding they agree as long as the origin is zero.
    RECTL Rect(const RECTL& r) const { return moved(r, canvas_.origin); }
    POINTL Point(const POINTL& p) const { return moved(p, canvas_.origin); }
    // A moved copy of a point that may be null (the copy's storage is `slot`).
    POINTL* Point(const POINTL* p, POINTL* slot) const {
        // Null stays null, so the driver can still tell an absent point from one at (0, 0). The
        // slot is a local of the calling method and so outlives the driver call.
        if (p == nullptr) return nullptr;
        *slot = Point(*p);
        return slot;
    }

private:
    const HarnessCanvas& canvas_;
    // The clip passed on: the caller's, or own_ in banding mode, where it may be null after a
    // failure.
    CLIPOBJ* clip_;
    CLIPOBJ* own_ = nullptr;
    bool skip_ = false;
    bool failed_ = false;
};

// A hooked call whose entry the driver's table lacks.
BOOL missing_entry() {
    // The surface claims the hook but the table has no function for it. That fails the call
    // instead of falling back on the engine, so the mismatch shows.
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
}

// Read from the surface on each call, not cached, so the choice between driver and engine follows
// the flags the surface has at that moment.
FLONG hooks_of(const HarnessDevice* d) {
    PLAT_ENGINE_SURFACE_INFO info{};
    PlatEngineGetSurfaceInfo(d->surface, &info);
    return info.flHooks;
}

// A moved copy of a path for a band (the path itself in record mode).
class BandPath {
public:
    // Get() is null when the page gave no path or the clone failed; the drawing methods answer
    // FALSE to either. The page's own path stays unmoved, since the next band needs it in page
    // coordinates.
    BandPath(const HarnessCanvas& canvas, PATHOBJ* path) : path_(path) {
        if (canvas.banding && path != nullptr) path_ = own_ = PlatEngineClonePath(path, -canvas.origin.x, -canvas.origin.y);
    }
    ~BandPath() {
        if (own_ != nullptr) EngDeletePath(own_);
    }
    // As with BandCall, a copy would delete the cloned path twice.
    BandPath(const BandPath&) = delete;
    BandPath& operator=(const BandPath&) = delete;
    PATHOBJ* Get() const { return path_; }

private:
    PATHOBJ* path_;
    PATHOBJ* own_ = nullptr;
};

}  // namespace

BOOL HarnessCanvas::BitBlt(SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlo, const RECTL& dest,
                           const POINTL* srcPoint, const POINTL* maskPoint, BRUSHOBJ* brush, const POINTL* brushOrigin,
                           ROP4 rop4) {
    BandCall call(*this, clip);
    if (call.Skip(dest)) return call.SkipResult();
    // The whole rectangle is moved, not cut to the band, so the source point needs no correction.
    // With the origin at y = 1000, a destination from 900 to 1100 becomes -100 to 100, and the
    // clip drops the rows above 0.
    RECTL target = call.Rect(dest);
    // Source and mask points count in their own bitmaps and are therefore not moved. The driver
    // gets pointers to local copies, so nothing it writes there reaches the page's data.
    POINTL s = srcPoint != nullptr ? *srcPoint : POINTL{};
    POINTL m = maskPoint != nullptr ? *maskPoint : POINTL{};
    POINTL b{};
    // The brush origin moves with the band; otherwise a pattern would start afresh at each band's
    // top and show seams.
    POINTL* org = call.Point(brushOrigin, &b);
    if (hooks_of(device) & HOOK_BITBLT) {
        auto blt = device->renderer->Get<PFN_DrvBitBlt>(INDEX_DrvBitBlt);
        if (blt == nullptr) return missing_entry();
        return blt(device->so, src, mask, call.Clip(), xlo, &target, srcPoint != nullptr ? &s : nullptr,
                   maskPoint != nullptr ? &m : nullptr, brush, org, rop4);
    }
    return EngBitBlt(device->so, src, mask, call.Clip(), xlo, &target, srcPoint != nullptr ? &s : nullptr,
                     maskPoint != nullptr ? &m : nullptr, brush, org, rop4);
}

BOOL HarnessCanvas::CopyBits(SURFOBJ* src, CLIPOBJ* clip, XLATEOBJ* xlo, const RECTL& dest, const POINTL& srcPoint) {
    BandCall call(*this, clip);
    if (call.Skip(dest)) return call.SkipResult();
    RECTL target = call.Rect(dest);
    POINTL s = srcPoint;
    const FLONG hooks = hooks_of(device);
    // The driver's own copy entry comes first, then its BitBlt entry, then the engine.
    if (hooks & HOOK_COPYBITS) {
        auto copy = device->renderer->Get<PFN_DrvCopyBits>(INDEX_DrvCopyBits);
        if (copy == nullptr) return missing_entry();
        return copy(device->so, src, call.Clip(), xlo, &target, &s);
    }
    // For a surface that is not an engine bitmap, a hooked BitBlt can do the copy: 0xCCCC is the
    // source-copy operation for both halves of the ROP4, so neither mask nor brush is needed.
    if (device->so->iType != STYPE_BITMAP && (hooks & HOOK_BITBLT)) {
        auto blt = device->renderer->Get<PFN_DrvBitBlt>(INDEX_DrvBitBlt);
        if (blt == nullptr) return missing_entry();
        return blt(device->so, src, nullptr, call.Clip(), xlo, &target, &s, nullptr, nullptr, nullptr, 0xCCCC);
    }
    return EngCopyBits(device->so, src, call.Clip(), xlo, &target, &s);
}

BOOL HarnessCanvas::StretchBlt(SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlo, COLORADJUSTMENT* ca,
                               const POINTL* halftoneOrigin, const RECTL& dest, const RECTL& srcRect,
                               const POINTL* maskPoint, ULONG mode) {
    BandCall call(*this, clip);
    if (call.Skip(dest)) return call.SkipResult();
    RECTL target = call.Rect(dest);
    // The source rectangle lies in the bitmap and keeps its coordinates, while the destination and
    // the halftone origin move with the band. The scale therefore stays the same in each band that
    // shows a part of the image.
    RECTL from = srcRect;
    POINTL m = maskPoint != nullptr ? *maskPoint : POINTL{};
    POINTL h{};
    POINTL* ht = call.Point(halftoneOrigin, &h);
    if (hooks_of(device) & HOOK_STRETCHBLT) {
        auto stretch = device->renderer->Get<PFN_DrvStretchBlt>(INDEX_DrvStretchBlt);
        if (stretch == nullptr) return missing_entry();
        return stretch(device->so, src, mask, call.Clip(), xlo, ca, ht, &target, &from,
                       maskPoint != nullptr ? &m : nullptr, mode);
    }
    return EngStretchBlt(device->so, src, mask, call.Clip(), xlo, ca, ht, &target, &from,
                         maskPoint != nullptr ? &m : nullptr, mode);
}

BOOL HarnessCanvas::StretchBltROP(SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlo, COLORADJUSTMENT* ca,
                                  const POINTL* halftoneOrigin, const RECTL& dest, const RECTL& srcRect,
                                  const POINTL* maskPoint, ULONG mode, BRUSHOBJ* brush, ROP4 rop4) {
    BandCall call(*this, clip);
    if (call.Skip(dest)) return call.SkipResult();
    RECTL target = call.Rect(dest);
    RECTL from = srcRect;
    POINTL m = maskPoint != nullptr ? *maskPoint : POINTL{};
    POINTL h{};
    POINTL* ht = call.Point(halftoneOrigin, &h);
    // This hook has its own flag: a driver that hooks plain stretching alone gets the engine's
    // service here.
    if (hooks_of(device) & HOOK_STRETCHBLTROP) {
        auto stretch = device->renderer->Get<PFN_DrvStretchBltROP>(INDEX_DrvStretchBltROP);
        if (stretch == nullptr) return missing_entry();
        return stretch(device->so, src, mask, call.Clip(), xlo, ca, ht, &target, &from,
                       maskPoint != nullptr ? &m : nullptr, mode, brush, rop4);
    }
    return EngStretchBltROP(device->so, src, mask, call.Clip(), xlo, ca, ht, &target, &from,
                            maskPoint != nullptr ? &m : nullptr, mode, brush, rop4);
}

BOOL HarnessCanvas::StrokePath(PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush,
                               const POINTL* brushOrigin, LINEATTRS* line, MIX mix) {
    BandCall call(*this, clip);
    // With bounds this wide the band test passes for any ordinary band, so a stroke is left out
    // just when its clip has nothing in the band.
    if (call.Skip(kEverywhere)) return call.SkipResult();
    BandPath p(*this, path);
    if (p.Get() == nullptr) return FALSE;
    POINTL b{};
    POINTL* org = call.Point(brushOrigin, &b);
    if (hooks_of(device) & HOOK_STROKEPATH) {
        auto stroke = device->renderer->Get<PFN_DrvStrokePath>(INDEX_DrvStrokePath);
        if (stroke == nullptr) return missing_entry();
        return stroke(device->so, p.Get(), call.Clip(), xform, brush, org, line, mix);
    }
    return EngStrokePath(device->so, p.Get(), call.Clip(), xform, brush, org, line, mix);
}

BOOL HarnessCanvas::FillPath(PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, const POINTL* brushOrigin, MIX mix,
                             FLONG options) {
    BandCall call(*this, clip);
    // Measured on the page's path, before BandPath moves it, because Skip() compares in page
    // coordinates.
    if (call.Skip(path_pixels(path))) return call.SkipResult();
    BandPath p(*this, path);
    if (p.Get() == nullptr) return FALSE;
    POINTL b{};
    POINTL* org = call.Point(brushOrigin, &b);
    if (hooks_of(device) & HOOK_FILLPATH) {
        auto fill = device->renderer->Get<PFN_DrvFillPath>(INDEX_DrvFillPath);
        if (fill == nullptr) return missing_entry();
        return fill(device->so, p.Get(), call.Clip(), brush, org, mix, options);
    }
    return EngFillPath(device->so, p.Get(), call.Clip(), brush, org, mix, options);
}

BOOL HarnessCanvas::StrokeAndFillPath(PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* stroke,
                                      LINEATTRS* line, BRUSHOBJ* fill, const POINTL* brushOrigin, MIX mix,
                                      FLONG options) {
    BandCall call(*this, clip);
    // The outline can reach past the filled area, so the path's bounds would be too tight here and
    // the clip decides, as for a plain stroke.
    if (call.Skip(kEverywhere)) return call.SkipResult();
    BandPath p(*this, path);
    if (p.Get() == nullptr) return FALSE;
    POINTL b{};
    POINTL* org = call.Point(brushOrigin, &b);
    if (hooks_of(device) & HOOK_STROKEANDFILLPATH) {
        auto both = device->renderer->Get<PFN_DrvStrokeAndFillPath>(INDEX_DrvStrokeAndFillPath);
        if (both == nullptr) return missing_entry();
        return both(device->so, p.Get(), call.Clip(), xform, stroke, line, fill, org, mix, options);
    }
    return EngStrokeAndFillPath(device->so, p.Get(), call.Clip(), xform, stroke, line, fill, org, mix, options);
}

BOOL HarnessCanvas::TextOut(STROBJ* str, FONTOBJ* font, CLIPOBJ* clip, const RECTL* extra, const RECTL* opaque,
                            BRUSHOBJ* fore, BRUSHOBJ* opaqueBrush, const POINTL* org, MIX mix) {
    // Tested first because the string's background rectangle is read on the next line, before any
    // band logic.
    if (str == nullptr) return FALSE;
    RECTL bounds = str->rclBkGround;
    if (opaque != nullptr) {
        // The union takes the smaller left and the larger right, which holds just for ordered
        // edges, so a mirrored opaque rectangle is put in order first. The driver still gets the
        // original orientation.
        const RECTL o = normalized(*opaque);
        bounds = RECTL{std::min(bounds.left, o.left), std::min(bounds.top, o.top), std::max(bounds.right, o.right),
                       std::max(bounds.bottom, o.bottom)};
    }
    BandCall call(*this, clip);
    if (call.Skip(bounds)) return call.SkipResult();
    // The glyph positions are part of the string, so a band needs a moved clone; outside banding
    // the page's string is used directly. This local hides the moved() functions, which is why
    // rectangles below go through the BandCall.
    STROBJ* moved = banding ? PlatEngineCloneString(str, -origin.x, -origin.y) : str;
    if (moved == nullptr) return FALSE;
    // Extra rectangles run up to an empty one; at most 16 are moved.
    RECTL extras[17] = {};
    // The end mark is tested before moving, since a moved empty rectangle would no longer be all
    // zeros. The array has 17 zeroed entries for at most 16 copies, so the list handed on still
    // ends with an empty one.
    for (int i = 0; extra != nullptr && i < 16; ++i) {
        if (extra[i].left == 0 && extra[i].top == 0 && extra[i].right == 0 && extra[i].bottom == 0) break;
        extras[i] = call.Rect(extra[i]);
    }
    RECTL o = opaque != nullptr ? call.Rect(*opaque) : RECTL{};
    POINTL g{};
    POINTL* at = call.Point(org, &g);
    // Both branches store their answer instead of returning, so that the cloned string below is
    // deleted on a missing entry too.
    BOOL ok;
    if (hooks_of(device) & HOOK_TEXTOUT) {
        auto text = device->renderer->Get<PFN_DrvTextOut>(INDEX_DrvTextOut);
        ok = text == nullptr ? missing_entry()
                             : text(device->so, moved, font, call.Clip(), extra != nullptr ? extras : nullptr,
                                    opaque != nullptr ? &o : nullptr, fore, opaqueBrush, at, mix);
    } else {
        ok = EngTextOut(device->so, moved, font, call.Clip(), extra != nullptr ? extras : nullptr,
                        opaque != nullptr ? &o : nullptr, fore, opaqueBrush, at, mix);
    }
    // The pointers differ when a clone was made; the page's own string must not be deleted.
    if (moved != str) PlatEngineDeleteObject(moved);
    return ok;
}
