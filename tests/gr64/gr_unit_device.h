// A render device made in this process for unit tests of the writer and the
// records: a block list, the device record with its markers and a writer
// whose output is a recording write function.
#pragma once

#include <string>
#include <vector>

#include "gr_private.h"

class UnitDevice {
public:
    UnitDevice();
    ~UnitDevice();
    UnitDevice(const UnitDevice&) = delete;
    UnitDevice& operator=(const UnitDevice&) = delete;

    RenderDevice* device() { return device_; }
    RecordWriter* writer() { return &device_->writer; }
    // Binds the recording output (a non-null module and the write function).
    void BindOutput();
    // The bytes written and the size of each write call.
    static std::string written;
    static std::vector<uint32_t> pieces;
    // The write call (1-based) that fails or reports a short count; 0: none.
    static uint32_t failAt;
    static uint32_t shortAt;

private:
    BlockList* list_ = nullptr;
    RenderDevice* device_ = nullptr;
};

// The bytes of a record writer's chain as one string (head to current).
std::string ChainBytes(const RecordWriter* w);
// Little-endian helpers for expected byte strings.
std::string U16(uint16_t v);
std::string U32(uint32_t v);
std::string Bytes(std::initializer_list<int> bytes);

// One page record of a stream: its opcode and bytes.
struct StreamRecord {
    uint8_t opcode;
    std::string bytes;
};
// The records of a record stream, by the length rule of each opcode (a
// test failure when a length passes the end).
std::vector<StreamRecord> ParseRecords(const std::string& stream);
// The records of the opcodes given, in stream order.
std::vector<StreamRecord> Only(const std::vector<StreamRecord>& all, std::initializer_list<uint8_t> opcodes);
uint32_t Get32(const std::string& s, size_t at);
int32_t GetI32(const std::string& s, size_t at);
uint16_t Get16(const std::string& s, size_t at);
