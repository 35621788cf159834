// A caller's status record for the API tests: a heap block of exactly the
// record's size (a write past it is caught by the address sanitizer), the
// version at offset 0.

#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "api_records.h"

struct ApiTestRec {
    std::vector<uint8_t> bytes;
    explicit ApiTestRec(uint32_t version, uint32_t size = REC_PLAIN_BYTES, uint8_t fill = 0) : bytes(size, fill) {
        ApiRecPutU32(data(), REC_VERSION, version);
    }
    uint8_t* data() { return bytes.data(); }
    uint32_t u32(ApiRecField f) const { return ApiRecGetU32(bytes.data(), f); }
    ApiTestRec& u32(ApiRecField f, uint32_t v) {
        ApiRecPutU32(data(), f, v);
        return *this;
    }
    // The text and NULs to the end of the field (a text that fills the field has no NUL).
    ApiTestRec& text(ApiRecField f, const std::string& t) {
        std::memset(data() + f.offset, 0, f.size);
        std::memcpy(data() + f.offset, t.data(), std::min<size_t>(t.size(), f.size));
        return *this;
    }
    std::string text(ApiRecField f) const {
        const char* p = reinterpret_cast<const char*>(bytes.data()) + f.offset;
        return std::string(p, strnlen(p, f.size));
    }
};
