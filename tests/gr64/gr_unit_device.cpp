// The unit device of gr_unit_device.h.

#include "gr_unit_device.h"

#include <cstring>

#include <gtest/gtest.h>

// Gives writer tests a render device without a real output and decodes the records they produce.
// The constructor takes the device from a block list and points its writer back at it; BindOutput
// then routes writes to a function that records them in static members. Those statics are shared
// by all instances and cleared by each constructor, so use one device at a time and set the
// failure points after making it. The free functions build expected bytes or split a stream into
// records.
std::string UnitDevice::written;
std::vector<uint32_t> UnitDevice::pieces;
uint32_t UnitDevice::failAt = 0;
uint32_t UnitDevice::shortAt = 0;

namespace {

BOOL record_write(HANDLE, LPVOID bytes, DWORD count, LPDWORD out) {
    // The call is counted before it can fail, so pieces includes failed calls and the first call
    // is number 1.
    UnitDevice::pieces.push_back(count);
    const uint32_t call = static_cast<uint32_t>(UnitDevice::pieces.size());
    if (call == UnitDevice::failAt) return FALSE;
    // A short call still stores all its bytes and returns TRUE; just the reported count is one
    // less, so a caller must compare counts to notice.
    UnitDevice::written.append(static_cast<const char*>(bytes), count);
    *out = call == UnitDevice::shortAt ? count - 1 : count;
    return TRUE;
}

}  // namespace

UnitDevice::UnitDevice() {
    written.clear();
    pieces.clear();
    failAt = shortAt = 0;
    list_ = GrCreateBlockList();
    // The device lives in the block list, so freeing the list in the destructor frees it too.
    device_ = static_cast<RenderDevice*>(GrAllocZeroedBlock(list_, sizeof(RenderDevice)));
    device_->startMarker = device_->endMarker = RENDER_DEVICE_MARKER;
    device_->blockList = list_;
    device_->writer.device = device_;
    device_->color = 2;
    device_->colorMachine = 1;
    GrResetRecordWriter(&device_->writer);
}

UnitDevice::~UnitDevice() { GrFreeBlockList(list_); }

void UnitDevice::BindOutput() {
    // The module handle just has to be non-null; it refers to no loaded module.
    device_->writer.outputModule = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x1000));
    device_->writer.writeFunction = record_write;
}

std::string ChainBytes(const RecordWriter* w) {
    std::string out;
    for (const RecordChunk* c = w->head; c != nullptr; c = c->next)
        out.append(reinterpret_cast<const char*>(c->base), static_cast<size_t>(c->used - c->base));
    return out;
}

std::string U16(uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); }
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes) out += static_cast<char>(b);
    return out;
}

uint32_t Get32(const std::string& s, size_t at) {
    uint32_t v = 0;
    // Copying avoids an unaligned read, as records can put a field at any offset. The caller must
    // make sure that four bytes exist at that offset.
    std::memcpy(&v, s.data() + at, 4);
    return v;
}
int32_t GetI32(const std::string& s, size_t at) { return static_cast<int32_t>(Get32(s, at)); }
uint16_t Get16(const std::string& s, size_t at) {
    uint16_t v = 0;
    std::memcpy(&v, s.data() + at, 2);
    return v;
}

// The records of a stream, by the length rule of each opcode.
std::vector<StreamRecord> ParseRecords(const std::string& s) {
    std::vector<StreamRecord> out;
    size_t at = 0;
    while (at + 4 <= s.size()) {
        const uint8_t op = static_cast<uint8_t>(s[at]);
        size_t length = 4;
        switch (op) {
            case REC_COLOR: length = static_cast<uint8_t>(s[at + 1]); break;
            case REC_PEN:
            case REC_LINE_JOIN: length = 8; break;
            // Six header bytes plus the data, rounded up to four: 3 data bytes give 12 / 4 * 4 =
            // 12.
            case REC_PATTERN: length = (Get16(s, at + 4) + 9u) / 4 * 4; break;
            case REC_DEVICE_FONT:
            case REC_DOWNLOAD_FONT: length = Get16(s, at + 14); break;
            case REC_PAGE_START: length = 16; break;
            case REC_ROP:
            case REC_BACKGROUND_MODE:
            case REC_DASH_PHASE:
            case REC_LINE_CAP:
            case REC_CLIP_RESET:
            case REC_PAGE_END: length = 4; break;
            default: length = Get32(s, at + 4); break;
        }
        // A length under 4 is shorter than the smallest record, and 0 would never advance. The
        // records read so far are still returned.
        if (length < 4 || at + length > s.size()) {
            ADD_FAILURE() << "bad record at " << at;
            break;
        }
        out.push_back({op, s.substr(at, length)});
        at += length;
    }
    return out;
}

// An opcode listed twice returns its records twice.
std::vector<StreamRecord> Only(const std::vector<StreamRecord>& all, std::initializer_list<uint8_t> opcodes) {
    std::vector<StreamRecord> out;
    for (const StreamRecord& r : all)
        for (uint8_t op : opcodes)
            if (r.opcode == op) out.push_back(r);
    return out;
}

