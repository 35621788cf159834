// The clip in force for the output module and the clip cache: a trivial
// clip resets a clip in force, a rectangle goes out as a clip rectangle and
// is remembered by value, a complex region goes out as a clip-outline path
// and is remembered by its iUniq. Also the clip region's rows as span
// records, for fills whose outline would be too large.
//
// The cache lives on the device's block list from DrvEnablePDEV to
// DrvDisablePDEV; DrvStartPage clears its valid flag. Records go through
// the device's record writer; the span buffer comes from the block list.

#include <cstring>

#include "gr_private.h"

namespace {

constexpr uint32_t SPANS_PER_RECORD = 2000;
constexpr uint8_t SPANS_FIRST = 0x02;
constexpr uint8_t SPANS_CONTINUED = 0x04;
constexpr uint8_t SPANS_LAST = 0x08;
constexpr uint8_t SPANS_32BIT = 0x10;
constexpr uint32_t REC_SPANS_HEADER = 24;

bool fits16(LONG v) { return v >= -0x8000 && v < 0x8000; }

bool rect_fits16(const RECTL& r) { return fits16(r.left) && fits16(r.top) && fits16(r.right) && fits16(r.bottom); }

void put_i32(uint8_t* p, int32_t v) { std::memcpy(p, &v, sizeof v); }

void put_span(uint8_t* p, bool wide, LONG y, LONG x0, LONG x1) {
    if (wide) {
        put_i32(p, y);
        put_i32(p + 4, x0);
        put_i32(p + 8, x1);
        return;
    }
    const int16_t v[3] = {static_cast<int16_t>(y), static_cast<int16_t>(x0), static_cast<int16_t>(x1)};
    std::memcpy(p, v, sizeof v);
}

// The reset record when a clip is in force (or when there is no cache to
// tell); -1 when it cannot be written.
intptr_t reset_clip(RenderDevice* d) {
    ClipCache* cache = d->clipCache;
    if (cache != nullptr && cache->kind == 0) return 0;
    if (GrPutClipReset(&d->writer) == nullptr) return -1;
    if (cache != nullptr) cache->kind = 0;
    return 0;
}

}  // namespace

ClipCache* GrCreateClipCache(RenderDevice* d) {
    return static_cast<ClipCache*>(GrAllocZeroedBlock(d->blockList, sizeof(ClipCache)));
}

void GrResetClipCache(ClipCache* cache) {
    if (cache != nullptr) cache->valid = 0;
}

uint8_t* GrFindCachedClip(const ClipCache* cache, uint32_t clipId, uint32_t kind, const RECTL* rect) {
    if (cache == nullptr || cache->valid == 0 || cache->kind != kind) return nullptr;
    if (kind == 1) {
        if (rect == nullptr || cache->bounds.left != rect->left || cache->bounds.top != rect->top ||
            cache->bounds.right != rect->right || cache->bounds.bottom != rect->bottom)
            return nullptr;
    } else if (cache->clipId != clipId) {
        return nullptr;
    }
    return cache->record;
}

BOOL GrStoreCachedClip(ClipCache* cache, uint32_t clipId, uint8_t* record, uint32_t kind, const RECTL* rect) {
    if (cache == nullptr) return FALSE;
    cache->valid = 1;
    cache->clipId = clipId;
    cache->record = record;
    cache->kind = kind;
    cache->bounds = rect != nullptr ? *rect : RECTL{};
    return TRUE;
}

void GrFreeClipCache(RenderDevice* d, ClipCache* cache) {
    if (cache != nullptr) GrFreeBlock(d->blockList, cache);
}

uint8_t* GrPutClipRectangle(RenderDevice* d, const RECTL* rect) { return GrPutRectangle(&d->writer, rect, nullptr, 5); }

intptr_t GrSetClip(RenderDevice* d, CLIPOBJ* clip) {
    if (clip == nullptr || clip->iDComplexity == DC_TRIVIAL) return reset_clip(d);
    ClipCache* cache = d->clipCache;
    if (clip->iDComplexity == DC_RECT) {
        uint8_t* r = GrFindCachedClip(cache, clip->iUniq, 1, &clip->rclBounds);
        if (r != nullptr) return reinterpret_cast<intptr_t>(r);
        // A clip that cannot be written fails the drawing call: drawing on
        // under the previous clip would put it in the wrong place.
        r = GrPutClipRectangle(d, &clip->rclBounds);
        if (r == nullptr) return -1;
        GrStoreCachedClip(cache, clip->iUniq, r, 1, &clip->rclBounds);
        return reinterpret_cast<intptr_t>(r);
    }
    if (clip->iDComplexity == DC_COMPLEX) {
        if (clip->iUniq != 0) {
            uint8_t* r = GrFindCachedClip(cache, clip->iUniq, 3, nullptr);
            if (r != nullptr) return reinterpret_cast<intptr_t>(r);
        }
        PATHOBJ* outline = CLIPOBJ_ppoGetPath(clip);
        if (outline == nullptr) return -1;
        uint8_t* r = GrPutPath(d, outline, PATH_CLIP);
        EngDeletePath(outline);
        if (r == nullptr) return -1;
        GrStoreCachedClip(cache, clip->iUniq, r, 3, nullptr);
        return reinterpret_cast<intptr_t>(r);
    }
    if (GrPutClipReset(&d->writer) == nullptr) return -1;
    if (cache != nullptr) cache->kind = 0;
    return 0;
}

uint8_t* GrPutSpans(RecordWriter* w, uint32_t dataBytes, uint8_t flags, const RECTL* bounds, const uint8_t* data) {
    if (dataBytes == 0 || dataBytes > 0x7FFFFFF0 - REC_SPANS_HEADER) return nullptr;
    const uint32_t length = (REC_SPANS_HEADER + dataBytes + 3) / 4 * 4;
    uint8_t* r = GrReserveRecord(w, length);
    if (r == nullptr) return nullptr;
    r[0] = REC_SPANS;
    r[1] = 0;
    r[2] = flags;
    r[3] = 0;
    std::memcpy(r + 4, &length, 4);
    const RECTL b = bounds != nullptr ? *bounds : RECTL{};
    put_i32(r + 8, b.left);
    put_i32(r + 12, b.top);
    put_i32(r + 16, b.right);
    put_i32(r + 20, b.bottom);
    std::memcpy(r + REC_SPANS_HEADER, data, dataBytes);
    std::memset(r + REC_SPANS_HEADER + dataBytes, 0, length - REC_SPANS_HEADER - dataBytes);
    return r;
}

uint8_t* GrPutClipSpans(RenderDevice* d, CLIPOBJ* clip, const RECTL* bounds, BOOL* failed) {
    if (failed != nullptr) *failed = FALSE;
    if (clip == nullptr || bounds == nullptr) return nullptr;
    // The width is chosen before enumerating: the clip's bounds hold every
    // span, so spans that fit them fit 16 bits.
    const bool wide = !rect_fits16(*bounds) || !rect_fits16(clip->rclBounds);
    const uint32_t spanBytes = wide ? 12 : 6;
    const uint8_t wideFlag = wide ? SPANS_32BIT : 0;
    auto* buffer = static_cast<uint8_t*>(GrAllocBlock(d->blockList, SPANS_PER_RECORD * spanBytes));
    if (buffer == nullptr) {
        if (failed != nullptr) *failed = TRUE;
        return nullptr;
    }
    // A fill cut short would leave part of it drawn: on failure everything
    // since this mark is taken back.
    const WriterMark mark = GrMarkWriter(&d->writer);
    uint32_t pending = 0;
    uint8_t* last = nullptr;
    bool ok = true;
    CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_ANY, 0);
    bool more = true;
    while (ok && more) {
        ENUMRECTS er{};
        more = CLIPOBJ_bEnum(clip, sizeof er, reinterpret_cast<ULONG*>(&er)) != FALSE;
        for (ULONG k = 0; ok && k < er.c && k < 1; ++k) {
            const RECTL& rc = er.arcl[k];
            const LONG top = rc.top < rc.bottom ? rc.top : rc.bottom;
            LONG bottom = (rc.top < rc.bottom ? rc.bottom : rc.top) - 1;
            const LONG x0 = rc.left < rc.right ? rc.left : rc.right;
            LONG x1 = (rc.left < rc.right ? rc.right : rc.left) - 1;
            if (bottom < 0) bottom = 0;
            if (x1 < 0) x1 = 0;
            for (int64_t y = top; ok && y <= bottom; ++y) {
                if (pending == SPANS_PER_RECORD) {
                    last = GrPutSpans(&d->writer, pending * spanBytes,
                                      static_cast<uint8_t>((last == nullptr ? SPANS_FIRST : SPANS_CONTINUED) | wideFlag),
                                      bounds, buffer);
                    ok = last != nullptr;
                    pending = 0;
                }
                put_span(buffer + pending * spanBytes, wide, static_cast<LONG>(y), x0, x1);
                ++pending;
            }
        }
    }
    if (ok && pending > 0) {
        const uint8_t flags = static_cast<uint8_t>((last == nullptr ? SPANS_FIRST | SPANS_LAST : SPANS_CONTINUED | SPANS_LAST) | wideFlag);
        last = GrPutSpans(&d->writer, pending * spanBytes, flags, bounds, buffer);
        ok = last != nullptr;
    }
    GrFreeBlock(d->blockList, buffer);
    if (!ok) {
        GrRollBackWriter(&d->writer, mark);
        if (failed != nullptr) *failed = TRUE;
        return nullptr;
    }
    return last;
}
