// The record writer and the stream blocks: page records are reserved in a
// chain of chunks (the first one embedded in the writer, further ones from
// the device's block list) and leave as BLOCK_RECORDS blocks when the page
// ends or too much is pending; command text is framed as a block after a
// sizing pass and a fill pass. Every byte reaches the output through the
// write loop, in pieces of at most 4,096 bytes.
//
// Block layout: {u8 code, 3 zero bytes, u32 payload length (little-endian),
// payload}. Writes go to the bound output only; a short or failed write sets
// DEV_OUTPUT_FAILED (and the device's outputError) for the rest of the
// device's life; a write to an output without a write function is dropped
// and sets DEV_OUTPUT_DROPPED.

#include <cstring>

#include "gr_private.h"

namespace {

void put_u32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

// The write failed: the device keeps the failure and ERROR_WRITE_FAULT,
// which is the last error now. The write function's own last error is not
// kept: a module may leave one of its unrelated calls there.
void set_output_failed(RecordWriter* w) {
    const DWORD error = ERROR_WRITE_FAULT;
    if (w->device != nullptr) {
        w->device->stateFlags |= DEV_OUTPUT_FAILED;
        if (w->device->outputError == 0) w->device->outputError = error;
    }
    SetLastError(error);
}

BlockList* block_list(RecordWriter* w) { return w->device != nullptr ? w->device->blockList : nullptr; }

// A chunk of the block list with room for size bytes: the smallest
// multiple of RECORD_CHUNK_BYTES that holds them.
RecordChunk* new_chunk(RecordWriter* w, uint32_t size) {
    const uint64_t capacity = (static_cast<uint64_t>(size == 0 ? 1 : size) - 1) / RECORD_CHUNK_BYTES * RECORD_CHUNK_BYTES +
                              RECORD_CHUNK_BYTES;
    if (capacity > 0x7FFFFFFF - sizeof(RecordChunk)) return nullptr;
    auto* chunk = static_cast<RecordChunk*>(
        GrAllocBlock(block_list(w), static_cast<uint32_t>(sizeof(RecordChunk) + capacity)));
    if (chunk == nullptr) return nullptr;
    chunk->next = nullptr;
    chunk->base = reinterpret_cast<uint8_t*>(chunk + 1);
    chunk->used = chunk->base;
    chunk->limit = chunk->base + capacity;
    return chunk;
}

}  // namespace

void GrPutBlockHeader(uint8_t* dst, uint8_t code, uint32_t length) {
    dst[0] = code;
    dst[1] = dst[2] = dst[3] = 0;
    put_u32(dst + 4, length);
}

void GrResetRecordWriter(RecordWriter* w) {
    w->first.next = nullptr;
    w->first.base = w->firstData;
    w->first.used = w->firstData;
    w->first.limit = w->firstData + RECORD_CHUNK_BYTES;
    w->head = &w->first;
    w->current = &w->first;
    w->pendingBytes = 0;
}

uint8_t* GrReserveRecord(RecordWriter* w, uint32_t size) {
    RecordChunk* chunk = w->current;
    if (!(chunk->used + size < chunk->limit)) {
        if (w->pendingBytes > RECORD_PENDING_LIMIT && !GrFlushRecords(w)) return nullptr;
        RecordChunk* fresh = new_chunk(w, size);
        if (fresh == nullptr) return nullptr;
        fresh->next = w->current->next;
        w->current->next = fresh;
        w->current = fresh;
        chunk = fresh;
    }
    uint8_t* record = chunk->used;
    chunk->used += size;
    w->pendingBytes += size;
    // Every byte of a record is written by its writer; clearing the space
    // keeps anything a writer leaves out from carrying old memory.
    std::memset(record, 0, size);
    return record;
}

void GrTrimRecord(RecordWriter* w, uint8_t* end) {
    RecordChunk* chunk = w->current;
    uintptr_t at = reinterpret_cast<uintptr_t>(end);
    const uintptr_t base = reinterpret_cast<uintptr_t>(chunk->base);
    at = base + (at - base + 3) / 4 * 4;
    if (at >= base && at <= reinterpret_cast<uintptr_t>(chunk->used)) chunk->used = reinterpret_cast<uint8_t*>(at);
}

void GrFreeRecordChunks(RecordWriter* w) {
    RecordChunk* chunk = w->head->next;
    while (chunk != nullptr) {
        RecordChunk* next = chunk->next;
        if (chunk != &w->first) GrFreeBlock(block_list(w), chunk);
        chunk = next;
    }
    w->head->next = nullptr;
}

BOOL GrWriteOutput(RecordWriter* w, const void* bytes, uint32_t count) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (w->outputModule == nullptr) return TRUE;
    if (w->writeFunction == nullptr) {
        // The write is a silent success, but the bytes are lost: the
        // document is marked so that its end does not report it printed.
        if (count > 0 && w->device != nullptr) {
            w->device->stateFlags |= DEV_OUTPUT_DROPPED;
            if (w->device->outputError == 0) w->device->outputError = ERROR_PROC_NOT_FOUND;
        }
        return TRUE;
    }
    while (count > 0) {
        const uint32_t piece = count < OUTPUT_PIECE_BYTES ? count : OUTPUT_PIECE_BYTES;
        DWORD written = 0;
        if (!w->writeFunction(w->outputHandle, const_cast<uint8_t*>(p), piece, &written) || written != piece) {
            set_output_failed(w);
            return FALSE;
        }
        p += piece;
        count -= piece;
    }
    return TRUE;
}

BOOL GrWriteRecordBlocks(RecordWriter* w) {
    const RenderDevice* d = w->device;
    if (d != nullptr && d->passThrough != 0 && d->pageNumber == 1) return TRUE;
    for (RecordChunk* chunk = w->head; chunk != nullptr; chunk = chunk->next) {
        const uint32_t used = static_cast<uint32_t>(chunk->used - chunk->base);
        uint8_t header[BLOCK_HEADER_SIZE];
        GrPutBlockHeader(header, BLOCK_RECORDS, used);
        if (!GrWriteOutput(w, header, sizeof header)) return FALSE;
        if (used > 0 && !GrWriteOutput(w, chunk->base, used)) return FALSE;
    }
    return TRUE;
}

BOOL GrFlushRecords(RecordWriter* w) {
    if (w->pendingBytes == 0) return TRUE;
    const BOOL ok = GrWriteRecordBlocks(w);
    GrFreeRecordChunks(w);
    GrResetRecordWriter(w);
    ++w->flushCount;
    return ok;
}

WriterMark GrMarkWriter(const RecordWriter* w) { return WriterMark{w->current, w->current->used, w->pendingBytes, w->flushCount}; }

WriterMark GrMarkBefore(const RecordWriter* w, uint8_t* record, uint32_t size) {
    return WriterMark{w->current, record, w->pendingBytes - size, w->flushCount};
}

BOOL GrRollBackWriter(RecordWriter* w, const WriterMark& m) {
    if (w->flushCount != m.flushes) {
        // A flush already sent the first part: the stream cannot be mended,
        // so the output is marked failed and the page ends.
        set_output_failed(w);
        return FALSE;
    }
    // Without a flush the marked chunk is still in the chain; every chunk
    // after it was opened since the mark.
    RecordChunk* c = m.chunk->next;
    while (c != nullptr) {
        RecordChunk* next = c->next;
        if (c != &w->first) GrFreeBlock(block_list(w), c);
        c = next;
    }
    m.chunk->next = nullptr;
    m.chunk->used = m.used;
    w->current = m.chunk;
    w->pendingBytes = m.pending;
    return TRUE;
}

BOOL GrWriteCommandBlock(RecordWriter* w, DriverContext* ctx, uint8_t code, GrCommandCallback callback) {
    // Commands the model cannot expand (a command naming a feature the
    // model lacks) fail the block with ERROR_INVALID_DATA, so that the DDI
    // entry failing with it never leaves an earlier call's code as its reason.
    uint32_t n = 0;
    if (callback(ctx, 0, nullptr, &n) < 0 || n > 0x7FFFFFFF - 12) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    auto* block = static_cast<uint8_t*>(GrAllocBlock(block_list(w), n + 12));
    if (block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // The fill pass appends within the measured capacity only, into a
    // cleared buffer; the block carries the length it actually wrote.
    std::memset(block, 0, n + 12);
    uint32_t filled = 0;
    BOOL ok = callback(ctx, n, reinterpret_cast<char*>(block + BLOCK_HEADER_SIZE), &filled) >= 0 && filled <= n;
    if (!ok) SetLastError(ERROR_INVALID_DATA);
    if (ok) {
        GrPutBlockHeader(block, code, filled);
        ok = GrWriteOutput(w, block, filled + BLOCK_HEADER_SIZE);
    }
    GrFreeBlock(block_list(w), block);
    return ok;
}

BOOL GrWriteJobStartBlock(RecordWriter* w, DriverContext* ctx) {
    return GrWriteCommandBlock(w, ctx, BLOCK_JOB_START, GrJobStartCommands);
}

BOOL GrWritePageStartBlock(RecordWriter* w, DriverContext* ctx) {
    if (!GrWriteCommandBlock(w, ctx, BLOCK_PAGE_START, GrPageStartCommands)) return FALSE;
    uint8_t body[BLOCK_HEADER_SIZE];
    GrPutBlockHeader(body, BLOCK_PAGE_BODY, 0);
    return GrWriteOutput(w, body, sizeof body);
}

BOOL GrWritePageEndBlock(RecordWriter* w, DriverContext* ctx) {
    return GrWriteCommandBlock(w, ctx, BLOCK_PAGE_END, GrPageEndCommands);
}
