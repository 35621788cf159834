// An open-addressed hash index over the names of a constant table: the
// lookups of the description-file compiler (statement keywords, symbol and
// enumerator names) answer with one hash and, on a hit, one compare instead
// of a walk or a binary search with a string compare per step.
//
// The index holds row numbers only; the caller's table keeps the names and
// must outlive it. Build it once and keep it in a function-local static (its
// first use is thread-safe); after that it is only read, without a lock.
// Names compare exactly (case-sensitive, byte for byte). Where several rows
// share a name the index answers the first of them, as a walk in row order
// would; a row whose name is null is never answered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class MdlNameHash {
public:
    // nameOf(row) gives the name of row 0..count-1 (terminated, or null).
    template <class NameOf>
    MdlNameHash(uint32_t count, NameOf nameOf) {
        uint32_t size = 16;
        while (size < count * 2u) size <<= 1;
        slots_.assign(size, Slot{kEmpty, 0, 0});
        mask_ = size - 1;
        for (uint32_t row = 0; row < count; ++row) {
            const char* name = nameOf(row);
            if (name == nullptr) continue;
            const size_t len = std::strlen(name);
            if (find(name, len, nameOf) >= 0) continue;  // an earlier row has the name
            const uint32_t hash = Hash(name, len);
            uint32_t slot = hash & mask_;
            while (slots_[slot].row != kEmpty) slot = (slot + 1) & mask_;
            slots_[slot] = Slot{row, hash, static_cast<uint32_t>(len)};
        }
    }

    // The first row named exactly text[0..len), or -1.
    template <class NameOf>
    int32_t find(const char* text, size_t len, NameOf nameOf) const {
        if (text == nullptr && len != 0) return -1;
        const uint32_t hash = Hash(text, len);
        for (uint32_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
            const Slot& s = slots_[slot];
            if (s.row == kEmpty) return -1;
            if (s.hash == hash && s.len == len && (len == 0 || std::memcmp(nameOf(s.row), text, len) == 0))
                return static_cast<int32_t>(s.row);
        }
    }

    // FNV-1a over the bytes.
    static uint32_t Hash(const char* text, size_t len) {
        uint32_t hash = 2166136261u;
        for (size_t i = 0; i < len; ++i) {
            hash ^= static_cast<uint8_t>(text[i]);
            hash *= 16777619u;
        }
        return hash;
    }

private:
    static constexpr uint32_t kEmpty = UINT32_MAX;
    struct Slot {
        uint32_t row;
        uint32_t hash;
        uint32_t len;
    };
    std::vector<Slot> slots_;  // at least twice the rows: a probe ends at an empty slot
    uint32_t mask_ = 0;
};
