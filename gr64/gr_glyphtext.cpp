// Glyph-bitmap text: the glyphs of an engine font sent as bitmaps, once per
// page through the glyph cache. Straight text goes out as one definition
// per new glyph and one run record that places every glyph; rotated,
// vertical, mirrored and end-user-defined text goes glyph by glyph.
//
// Positions, corners and offsets are computed in 32 bits; a run whose
// offsets do not fit its 16-bit entries goes glyph by glyph instead. A
// glyph whose record cannot be written is not entered in the cache (the
// output never got it) and the call fails.
//
// Buffers come from the device's block list and go back to it at once. The
// cache belongs to the device; no lock.

#include <cstring>

#include "gr_private.h"

namespace {

uint32_t round_up4(uint32_t n) { return (n + 3) & ~3u; }

uint8_t record_flags(const STROBJ* str) { return (str->flAccel & SO_GLYPHINDEX_TEXTOUT) ? 4 : 8; }

// The glyph's bits from the engine, or null when it cannot supply them.
const GLYPHBITS* glyph_bits(FONTOBJ* font, HGLYPH hg) {
    GLYPHDATA* data = nullptr;
    if (FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&data)) != 1 || data == nullptr)
        return nullptr;
    const GLYPHBITS* bits = data->gdf.pgb;
    if (bits == nullptr || bits->sizlBitmap.cx < 0 || bits->sizlBitmap.cy < 0) return nullptr;
    return bits;
}

// A glyph's bits ready for a record: run-length form when smaller, else raw.
struct PreparedBits {
    uint8_t* buffer;       // null for an empty bitmap
    uint32_t room;         // the record's room: the data length rounded up to 4
    uint32_t dataLength;
    uint8_t compression;   // 0 raw, 2 run-length
};

// FALSE when the buffer cannot be had.
BOOL prepare_bits(RenderDevice* d, const GLYPHBITS* g, PreparedBits* out) {
    *out = PreparedBits{nullptr, 0, 0, 0};
    const uint64_t rowBytes = (static_cast<uint64_t>(g->sizlBitmap.cx) + 7) / 8;
    const uint64_t raw = rowBytes * static_cast<uint64_t>(g->sizlBitmap.cy);
    if (raw == 0) return TRUE;
    if (raw > 0x10000000) return FALSE;
    const uint32_t capacity = round_up4(static_cast<uint32_t>(raw));
    auto* buffer = static_cast<uint8_t*>(GrAllocBlock(d->blockList, capacity));
    if (buffer == nullptr) return FALSE;
    std::memset(buffer, 0, capacity);
    const uint32_t encoded = GrEncodeGlyphBits(d, g->aj, buffer, capacity, static_cast<uint32_t>(g->sizlBitmap.cy),
                                               static_cast<uint32_t>(rowBytes));
    if (encoded > 0 && encoded < raw) {
        out->dataLength = encoded;
        out->compression = 2;
    } else {
        std::memset(buffer, 0, capacity);
        std::memcpy(buffer, g->aj, static_cast<size_t>(raw));
        out->dataLength = static_cast<uint32_t>(raw);
        out->compression = 0;
    }
    out->buffer = buffer;
    out->room = round_up4(out->dataLength);
    return TRUE;
}

bool is_eudc_name(const char* name) { return std::strcmp(name, "EUDC") == 0; }

}  // namespace

BOOL GrPutGlyphBitmaps(RenderDevice* d, FONTOBJ* font, STROBJ* str, int32_t ascent, BOOL useCache,
                       const FontSelection* sel) {
    const uint8_t flags = record_flags(str);
    const int64_t sine = GrSine(sel->escapement), cosine = GrCosine(sel->escapement);
    GrGlyphWalk walk{};
    GrStartGlyphWalk(&walk, str);
    for (GLYPHPOS* gp = GrNextGlyph(&walk); gp != nullptr; gp = GrNextGlyph(&walk)) {
        const GLYPHBITS* g = glyph_bits(font, gp->hg);
        if (g == nullptr) continue;
        const uint16_t code = GrGlyphCode(str, walk.index, gp);
        const RECTL box = {gp->ptl.x + g->ptlOrigin.x, gp->ptl.y + g->ptlOrigin.y,
                           gp->ptl.x + g->ptlOrigin.x + g->sizlBitmap.cx, gp->ptl.y + g->ptlOrigin.y + g->sizlBitmap.cy};
        const int32_t x = static_cast<int32_t>(gp->ptl.x - ((ascent * sine) >> 14));
        const int32_t y = static_cast<int32_t>(gp->ptl.y - ((ascent * cosine) >> 14));
        const uint32_t cx = static_cast<uint32_t>(g->sizlBitmap.cx), cy = static_cast<uint32_t>(g->sizlBitmap.cy);
        uint32_t bucket = 0;
        if (useCache) {
            bucket = GrGlyphCacheBucket(d, font->iUniq, d->glyphCacheGeneration, code);
            if (GrFindGlyphCacheEntry(d, bucket, font->iUniq, d->glyphCacheGeneration, code, sel->textKind)) {
                if (GrPutGlyphBitmap(&d->writer, TRUE, &box, flags | 0x40, code, x, y, box.left, box.top, cx, cy,
                                     nullptr, 0, 0, 0) == nullptr)
                    return FALSE;
                continue;
            }
        }
        PreparedBits bits{};
        if (!prepare_bits(d, g, &bits)) {
            // Memory is short: the page's cached glyphs go, and one more try.
            GrClearGlyphCache(d);
            if (useCache) bucket = GrGlyphCacheBucket(d, font->iUniq, d->glyphCacheGeneration, code);
            g = glyph_bits(font, gp->hg);
            if (g == nullptr || !prepare_bits(d, g, &bits)) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return FALSE;
            }
        }
        const uint8_t* record = GrPutGlyphBitmap(&d->writer, useCache, &box, flags, code, x, y, box.left, box.top, cx,
                                                 cy, bits.buffer, bits.room, bits.dataLength, bits.compression);
        GrFreeBlock(d->blockList, bits.buffer);
        if (record == nullptr) return FALSE;
        if (useCache &&
            GrAddGlyphCacheEntry(d, bucket, font->iUniq, d->glyphCacheGeneration, code, sel->textKind) == nullptr)
            GrClearGlyphCache(d);
    }
    return TRUE;
}

BOOL GrDefineGlyphs(RenderDevice* d, FONTOBJ* font, STROBJ* str, const FontSelection* sel) {
    const uint8_t flags = record_flags(str);
    GrGlyphWalk walk{};
    GrStartGlyphWalk(&walk, str);
    for (GLYPHPOS* gp = GrNextGlyph(&walk); gp != nullptr; gp = GrNextGlyph(&walk)) {
        const GLYPHBITS* g = glyph_bits(font, gp->hg);
        if (g == nullptr) continue;
        const uint16_t code = GrGlyphCode(str, walk.index, gp);
        const uint16_t generation = d->glyphCacheGeneration;
        const uint32_t bucket = GrGlyphCacheBucket(d, font->iUniq, generation, code);
        if (GrFindGlyphCacheEntry(d, bucket, font->iUniq, generation, code, sel->textKind)) continue;
        PreparedBits bits{};
        if (!prepare_bits(d, g, &bits)) return FALSE;
        if (bits.buffer != nullptr) {
            const uint8_t* record =
                GrPutGlyphDefinition(&d->writer, flags, code, static_cast<uint32_t>(g->sizlBitmap.cx),
                                     static_cast<uint32_t>(g->sizlBitmap.cy), bits.buffer, bits.room,
                                     bits.dataLength, bits.compression);
            GrFreeBlock(d->blockList, bits.buffer);
            if (record == nullptr) return FALSE;
        }
        if (GrAddGlyphCacheEntry(d, bucket, font->iUniq, generation, code, sel->textKind) == nullptr) return FALSE;
    }
    return TRUE;
}

BOOL GrPutCachedGlyphRun(RenderDevice* d, FONTOBJ* font, STROBJ* str, int32_t ascent, const FontSelection* sel) {
    if (!GrDefineGlyphs(d, font, str, sel)) {
        GrClearGlyphCache(d);
        return GrPutGlyphBitmaps(d, font, str, ascent, FALSE, sel);
    }
    const ULONG count = str->cGlyphs;
    // A run holds at most 65,535 glyphs; a longer string goes glyph by glyph.
    if (count > 0xFFFF) return GrPutGlyphBitmaps(d, font, str, ascent, TRUE, sel);
    auto* entries = static_cast<GlyphRunEntry*>(GrAllocBlock(d->blockList, (count * 6 + 3) & ~3u));
    if (entries == nullptr && count > 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    POINTL start = {str->rclBkGround.left, str->rclBkGround.top};
    POINTL previous = start;
    bool first = true, fits = true;
    ULONG n = 0;
    GrGlyphWalk walk{};
    GrStartGlyphWalk(&walk, str);
    for (GLYPHPOS* gp = GrNextGlyph(&walk); gp != nullptr && n < count; gp = GrNextGlyph(&walk), ++n) {
        GlyphRunEntry& e = entries[n];
        e = GlyphRunEntry{0, 0, GrGlyphCode(str, walk.index, gp)};
        const GLYPHBITS* g = glyph_bits(font, gp->hg);
        if (g == nullptr) {
            first = false;
            continue;
        }
        const POINTL pos = GrGlyphPosition(&walk, gp);
        const int64_t cornerX = static_cast<int64_t>(pos.x) + g->ptlOrigin.x;
        const int64_t cornerY = static_cast<int64_t>(pos.y) + g->ptlOrigin.y;
        if (first) {
            start = {static_cast<LONG>(cornerX), static_cast<LONG>(cornerY)};
            previous = start;
            first = false;
            continue;
        }
        const int64_t dx = cornerX - previous.x, dy = cornerY - previous.y;
        if (dx < INT16_MIN || dx > INT16_MAX || dy < INT16_MIN || dy > INT16_MAX) fits = false;
        e.dx = static_cast<int16_t>(dx);
        e.dy = static_cast<int16_t>(dy);
        previous = {static_cast<LONG>(cornerX), static_cast<LONG>(cornerY)};
    }
    if (!fits) {
        // The glyphs are defined and cached: each goes out as a cached glyph.
        GrFreeBlock(d->blockList, entries);
        return GrPutGlyphBitmaps(d, font, str, ascent, TRUE, sel);
    }
    const uint8_t* record = GrPutGlyphRun(&d->writer, &str->rclBkGround, record_flags(str), start.x, start.y, entries,
                                          static_cast<uint16_t>(n));
    GrFreeBlock(d->blockList, entries);
    return record != nullptr;
}

BOOL GrOutputGlyphText(RenderDevice* d, FONTOBJ* font, STROBJ* str, const int32_t sizes[2], int32_t ascent,
                       const XFORML* xform, const FontSelection* sel) {
    (void)sizes;
    const bool mayCache =
        !is_eudc_name(sel->familyName) && !is_eudc_name(sel->faceName) && !GrIsMirroredTransform(xform);
    if (!mayCache || sel->escapement != 0 || (str->flAccel & SO_VERTICAL))
        return GrPutGlyphBitmaps(d, font, str, ascent, mayCache ? TRUE : FALSE, sel);
    return GrPutCachedGlyphRun(d, font, str, ascent, sel);
}
