// The glyph cache's keys and chains, its emptying, and the run-length code
// of glyph bits against hand-encoded units.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gr_unit_device.h"
#include "plat_fixture.h"
#include "plat_test.h"

namespace {

// The buffer is one byte longer than the capacity the encoder is told. That last byte starts as
// 0xEE and must still hold it after a successful encoding. A negative result becomes the word
// "overflow", so both outcomes compare as strings.
std::string Encode(const std::string& in, uint32_t capacity = 1024) {
    std::vector<uint8_t> out(capacity + 1, 0xEE);
    const int32_t n = GrRunLengthEncodeGlyph(reinterpret_cast<const uint8_t*>(in.data()),
                                             static_cast<uint32_t>(in.size()), out.data(), capacity);
    if (n < 0) return "overflow";
    EXPECT_EQ(out[capacity], 0xEE);  // nothing past the capacity
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(n));
}

std::string Repeat(int byte, size_t n) { return std::string(n, static_cast<char>(byte)); }

class GrGlyphCache : public PlatTest {
protected:
    UnitDevice unit_;
};

// In the expected units, bit 7 of the first byte marks a repeat, bits 3 to 6 count the zeros in
// front, and bits 0 to 2 hold the length, less 2 for a repeat and less 1 for a literal. 0x92 is
// thus 2 zeros and a repeat of 4; 0x01 is a literal of 2.
TEST(GrGlyphRunLength, Units) {
    // A full field (15 zeros, or 7 for the length) is followed by extension bytes, those of the
    // zero count first. 20 zeros and 20 sevens give 0xFF, 5 (15 + 5), 11 (2 + 7 + 11) and the
    // value 7. An extension byte of 255 calls for another: 300 is 255 and 45, 255 is 255 and 0.
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"zeros, a repeat, a literal, trailing zeros", Bytes({0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34, 0, 0}),
         Bytes({0x92, 0xFF, 0x01, 0x12, 0x34})},
        {"a run of exactly 3", Bytes({0x41, 0x41, 0x41}), Bytes({0x81, 0x41})},
        {"a group of 3 before a zero ends the literal", Bytes({0x41, 0x42, 0x43, 0x43, 0x44, 0x44, 0x44, 0}),
         Bytes({0x03, 0x41, 0x42, 0x43, 0x43, 0x81, 0x44})},
        {"a group of 3 before a non-zero byte stays in the literal", Bytes({0x41, 0x44, 0x44, 0x44, 0x45}),
         Bytes({0x04, 0x41, 0x44, 0x44, 0x44, 0x45})},
        {"a group of 3 at the end stays in the literal", Bytes({0x41, 0x44, 0x44, 0x44}),
         Bytes({0x03, 0x41, 0x44, 0x44, 0x44})},
        {"a group of 4 ends the literal", Bytes({0x41, 0x44, 0x44, 0x44, 0x44}), Bytes({0x00, 0x41, 0x82, 0x44})},
        {"both counts extended", Repeat(0, 20) + Repeat(7, 20), Bytes({0xFF, 0x05, 0x0B, 0x07})},
        {"extensions of 255 and more", Repeat(0, 15 + 300) + Repeat(9, 2 + 7 + 255),
         Bytes({0xFF, 0xFF, 45, 0xFF, 0x00, 0x09})},
        {"zero count of exactly 15", Repeat(0, 15) + Bytes({0x33}), Bytes({0x78, 0x00, 0x33})},
        {"a long literal", Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9}), Bytes({0x07, 0x01, 1, 2, 3, 4, 5, 6, 7, 8, 9})},
        {"zeros only", Repeat(0, 4), ""},
        {"nothing", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Encode(c.in), c.out);
    }
}

TEST(GrGlyphRunLength, CapacityIsCheckedBeforeEveryByte) {
    const std::string in = Bytes({0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34, 0, 0});
    EXPECT_EQ(Encode(in, 5), Bytes({0x92, 0xFF, 0x01, 0x12, 0x34}));
    // The full encoding takes 5 bytes, so each smaller capacity runs out at a different byte: a
    // unit header, the repeated value, or one of the literals.
    for (uint32_t capacity = 0; capacity < 5; ++capacity) {
        SCOPED_TRACE(capacity);
        EXPECT_EQ(Encode(in, capacity), "overflow");
    }
    // The rows wrapper turns an overflow into 0.
    uint8_t out[4];
    const uint8_t bits[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // With 4 bytes of room, 2 by 4 covers eight unequal non-zero bytes, which cannot fit. 1 by 2
    // covers two, stored as the header 0x01 and both bytes, 3 in all.
    EXPECT_EQ(GrEncodeGlyphBits(nullptr, bits, out, sizeof out, 2, 4), 0u);
    EXPECT_EQ(GrEncodeGlyphBits(nullptr, bits, out, sizeof out, 1, 2), 3u);
}

TEST_F(GrGlyphCache, ChainsKeepEveryEntryAndKeysMatchWhole) {
    RenderDevice* d = unit_.device();
    // The bucket is the sum of the three key numbers modulo 1024: 0x3FF + 1 + 1 is 0x401, which
    // leaves 1.
    EXPECT_EQ(GrGlyphCacheBucket(d, 0x3FF, 1, 1), 1u);
    EXPECT_EQ(GrGlyphCacheBucket(d, 7, 2, 0x41), (7u + 2 + 0x41) & 0x3FF);
    // Three keys of one bucket.
    const uint32_t bucket = GrGlyphCacheBucket(d, 10, 0, 20);
    // All three keys add up to 30, so they share a chain and only a comparison of the whole key
    // can tell them apart.
    ASSERT_EQ(GrGlyphCacheBucket(d, 20, 0, 10), bucket);
    ASSERT_EQ(GrGlyphCacheBucket(d, 30, 0, 0), bucket);
    EXPECT_FALSE(GrFindGlyphCacheEntry(d, bucket, 10, 0, 20, TEXT_KIND_CHARACTERS));
    GlyphCacheEntry* a = GrAddGlyphCacheEntry(d, bucket, 10, 0, 20, TEXT_KIND_CHARACTERS);
    GlyphCacheEntry* b = GrAddGlyphCacheEntry(d, bucket, 20, 0, 10, TEXT_KIND_CHARACTERS);
    GlyphCacheEntry* c = GrAddGlyphCacheEntry(d, bucket, 30, 0, 0, TEXT_KIND_GLYPH_INDICES);
    ASSERT_NE(c, nullptr);
    // New entries go to the tail: the head stays the first one added.
    EXPECT_EQ(d->glyphCacheBuckets->heads[bucket], a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, c);
    EXPECT_TRUE(GrFindGlyphCacheEntry(d, bucket, 10, 0, 20, TEXT_KIND_CHARACTERS));
    EXPECT_TRUE(GrFindGlyphCacheEntry(d, bucket, 20, 0, 10, TEXT_KIND_CHARACTERS));
    EXPECT_TRUE(GrFindGlyphCacheEntry(d, bucket, 30, 0, 0, TEXT_KIND_GLYPH_INDICES));
    // The text kind belongs to the key: 30, 0, 0 was stored for glyph indices only. The next
    // lookup differs in the middle number alone and searches the same chain on purpose.
    EXPECT_FALSE(GrFindGlyphCacheEntry(d, bucket, 30, 0, 0, TEXT_KIND_CHARACTERS));
    EXPECT_FALSE(GrFindGlyphCacheEntry(d, bucket, 10, 1, 20, TEXT_KIND_CHARACTERS));
    // Valid buckets are 0 to 1023, so 1024 must be refused by both the lookup and the add.
    EXPECT_FALSE(GrFindGlyphCacheEntry(d, 1024, 10, 0, 20, TEXT_KIND_CHARACTERS));
    EXPECT_EQ(GrAddGlyphCacheEntry(d, 1024, 10, 0, 20, TEXT_KIND_CHARACTERS), nullptr);

    // Emptying counts a generation and forgets every key.
    EXPECT_TRUE(GrClearGlyphCache(d));
    EXPECT_EQ(d->glyphCacheGeneration, 1);
    EXPECT_FALSE(GrFindGlyphCacheEntry(d, bucket, 10, 0, 20, TEXT_KIND_CHARACTERS));
    // Many entries span several slabs and all stay findable.
    for (uint16_t code = 0; code < 1000; ++code)
        ASSERT_NE(GrAddGlyphCacheEntry(d, GrGlyphCacheBucket(d, 5, 1, code), 5, 1, code, 2), nullptr);
    // The sums run from 6 to 1005, so each code has a bucket of its own; this loop tests growth of
    // the storage, not long chains.
    for (uint16_t code = 0; code < 1000; ++code)
        EXPECT_TRUE(GrFindGlyphCacheEntry(d, GrGlyphCacheBucket(d, 5, 1, code), 5, 1, code, 2));
    // The counter is set by hand to its 16-bit maximum, which spares 65535 clearings before the
    // wrap.
    d->glyphCacheGeneration = 0xFFFF;
    GrClearGlyphCache(d);
    EXPECT_EQ(d->glyphCacheGeneration, 0);  // wraps
}

// The entry in bucket 1 and the repeated adds to bucket 2 together use up one slab exactly. This
// counts on an add taking a new entry even when the key is already there. The next add then needs
// memory, and its failure must leave the older entry findable and no trace of the refused key.
TEST_F(GrGlyphCache, NoMemoryForAnEntryLeavesTheCacheAsItWas) {
    RenderDevice* d = unit_.device();
    ASSERT_NE(GrAddGlyphCacheEntry(d, 1, 1, 0, 0, 2), nullptr);
    // Fill the first slab, then refuse the next one.
    for (uint32_t i = 1; i < GLYPH_CACHE_SLAB_ENTRIES; ++i) ASSERT_NE(GrAddGlyphCacheEntry(d, 2, 2, 0, 0, 2), nullptr);
    PlatInjectFault(PLAT_FAULT_ALLOC, 1, ERROR_NOT_ENOUGH_MEMORY, FALSE);
    EXPECT_EQ(GrAddGlyphCacheEntry(d, 3, 3, 0, 0, 2), nullptr);
    PlatClearFaults();
    EXPECT_TRUE(GrFindGlyphCacheEntry(d, 1, 1, 0, 0, 2));
    EXPECT_FALSE(GrFindGlyphCacheEntry(d, 3, 3, 0, 0, 2));
}

}  // namespace
