// The per-page glyph cache and the run-length code of glyph bits.
//
// The cache remembers which glyphs of which font the page's records already
// carry, so that a glyph's bits travel once per page. Keys are {font
// identity, generation, code, text kind}; 1,024 buckets of singly linked
// chains, new entries at the end of their chain. Entries live in slabs on
// the device's block list; emptying the cache frees the slabs and counts a
// new generation, so a key of an earlier page never matches again.
//
// The run-length code (compression 2) is the one the output module reads:
// units of {header, zero-count extension, length extension, payload}.
//
// The cache belongs to one device and takes no lock.

#include <cstring>

#include "gr_private.h"

// A slab of cache entries on the block list.
struct GlyphCacheSlab {
    GlyphCacheSlab* next;
    uint32_t used;
    GlyphCacheEntry entries[GLYPH_CACHE_SLAB_ENTRIES];
};

namespace {

GlyphCacheTable* cache_table(RenderDevice* d, bool create) {
    if (d->glyphCacheBuckets == nullptr && create)
        d->glyphCacheBuckets =
            static_cast<GlyphCacheTable*>(GrAllocZeroedBlock(d->blockList, sizeof(GlyphCacheTable)));
    return d->glyphCacheBuckets;
}

GlyphCacheEntry* new_entry(RenderDevice* d, GlyphCacheTable* t) {
    GlyphCacheSlab* s = t->slabs;
    if (s == nullptr || s->used == GLYPH_CACHE_SLAB_ENTRIES) {
        s = static_cast<GlyphCacheSlab*>(GrAllocBlock(d->blockList, sizeof(GlyphCacheSlab)));
        if (s == nullptr) return nullptr;
        s->used = 0;
        s->next = t->slabs;
        t->slabs = s;
    }
    return &s->entries[s->used++];
}

// ---------------------------------------------------------------- run-length code

struct RleOut {
    uint8_t* out;
    uint32_t capacity;
    uint32_t length;
    bool full;
};

void put_byte(RleOut* o, uint8_t b) {
    if (o->full || o->length >= o->capacity) {
        o->full = true;
        return;
    }
    o->out[o->length++] = b;
}

// v as bytes of 255 for each whole 255 it holds, then the remainder.
void put_extension(RleOut* o, uint32_t v) {
    for (; v >= 255 && !o->full; v -= 255) put_byte(o, 255);
    put_byte(o, static_cast<uint8_t>(v));
}

uint32_t run_length(const uint8_t* in, uint32_t length, uint32_t at) {
    uint32_t n = 1;
    while (at + n < length && in[at + n] == in[at]) ++n;
    return n;
}

// The end of a literal that starts at `at` (a non-zero byte whose run is
// shorter than 3).
uint32_t literal_end(const uint8_t* in, uint32_t length, uint32_t at) {
    uint32_t i = at;
    while (i < length && in[i] != 0) {
        const uint32_t group = run_length(in, length, i);
        if (i > at && group >= 4) break;
        if (i > at && group == 3 && i + 3 < length && in[i + 3] == 0) break;
        i += group;
    }
    return i;
}

void put_unit(RleOut* o, bool repeat, uint32_t zeros, uint32_t code, const uint8_t* payload, uint32_t payloadLength) {
    const uint32_t zc = zeros < 15 ? zeros : 15;
    const uint32_t lc = code < 7 ? code : 7;
    put_byte(o, static_cast<uint8_t>((repeat ? 0x80 : 0) | (zc << 3) | lc));
    if (zc == 15) put_extension(o, zeros - 15);
    if (lc == 7) put_extension(o, code - 7);
    for (uint32_t k = 0; k < payloadLength && !o->full; ++k) put_byte(o, payload[k]);
}

}  // namespace

// ---------------------------------------------------------------- the cache

uint32_t GrGlyphCacheBucket(const RenderDevice*, uint32_t fontId, uint16_t generation, uint16_t code) {
    return (fontId + generation + code) & (GLYPH_CACHE_BUCKETS - 1);
}

BOOL GrFindGlyphCacheEntry(RenderDevice* d, uint32_t bucket, uint32_t fontId, uint16_t generation, uint16_t code,
                           uint8_t textKind) {
    if (d == nullptr || bucket >= GLYPH_CACHE_BUCKETS) return FALSE;
    const GlyphCacheTable* t = cache_table(d, false);
    if (t == nullptr) return FALSE;
    for (const GlyphCacheEntry* e = t->heads[bucket]; e != nullptr; e = e->next)
        if (e->fontId == fontId && e->generation == generation && e->code == code && e->textKind == textKind)
            return TRUE;
    return FALSE;
}

GlyphCacheEntry* GrAddGlyphCacheEntry(RenderDevice* d, uint32_t bucket, uint32_t fontId, uint16_t generation,
                                      uint16_t code, uint8_t textKind) {
    if (d == nullptr || bucket >= GLYPH_CACHE_BUCKETS) return nullptr;
    GlyphCacheTable* t = cache_table(d, true);
    if (t == nullptr) return nullptr;
    GlyphCacheEntry* e = new_entry(d, t);
    if (e == nullptr) return nullptr;
    e->fontId = fontId;
    e->generation = generation;
    e->code = code;
    e->next = nullptr;
    e->textKind = textKind;
    GlyphCacheEntry** link = &t->heads[bucket];
    while (*link != nullptr) link = &(*link)->next;
    *link = e;
    return e;
}

BOOL GrClearGlyphCache(RenderDevice* d) {
    if (d == nullptr) return TRUE;
    GlyphCacheTable* t = d->glyphCacheBuckets;
    if (t != nullptr) {
        while (t->slabs != nullptr) {
            GlyphCacheSlab* s = t->slabs;
            t->slabs = s->next;
            GrFreeBlock(d->blockList, s);
        }
        std::memset(t->heads, 0, sizeof t->heads);
    }
    ++d->glyphCacheGeneration;
    return TRUE;
}

// ---------------------------------------------------------------- run-length code

int32_t GrRunLengthEncodeGlyph(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t capacity) {
    if (in == nullptr || (out == nullptr && capacity > 0)) return -1;
    RleOut o{out, capacity, 0, false};
    uint32_t p = 0;
    while (p < length && !o.full) {
        uint32_t zeros = 0;
        while (p + zeros < length && in[p + zeros] == 0) ++zeros;
        if (p + zeros == length) break;  // trailing zeros are not encoded
        const uint32_t at = p + zeros;
        const uint32_t run = run_length(in, length, at);
        if (run >= 3) {
            put_unit(&o, true, zeros, run - 2, &in[at], 1);
            p = at + run;
        } else {
            const uint32_t end = literal_end(in, length, at);
            put_unit(&o, false, zeros, end - at - 1, &in[at], end - at);
            p = end;
        }
    }
    if (o.full || o.length > 0x7FFFFFFF) return -1;
    return static_cast<int32_t>(o.length);
}

uint32_t GrEncodeGlyphBits(RenderDevice*, const uint8_t* bits, uint8_t* out, uint32_t capacity, uint32_t rows,
                           uint32_t rowBytes) {
    const uint64_t length = static_cast<uint64_t>(rows) * rowBytes;
    if (length > 0x7FFFFFFF) return 0;
    const int32_t n = GrRunLengthEncodeGlyph(bits, static_cast<uint32_t>(length), out, capacity);
    return n < 0 ? 0 : static_cast<uint32_t>(n);
}

void GrEmptyGlyphCache(RenderDevice* d) { GrClearGlyphCache(d); }
