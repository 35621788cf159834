// The unit device of gr_unit_device.h.

#include "gr_unit_device.h"

#include <cstring>

std::string UnitDevice::written;
std::vector<uint32_t> UnitDevice::pieces;
uint32_t UnitDevice::failAt = 0;
uint32_t UnitDevice::shortAt = 0;

namespace {

BOOL record_write(HANDLE, LPVOID bytes, DWORD count, LPDWORD out) {
    UnitDevice::pieces.push_back(count);
    const uint32_t call = static_cast<uint32_t>(UnitDevice::pieces.size());
    if (call == UnitDevice::failAt) return FALSE;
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
