// The record writer: chunks, reservations, the pending limit, the write
// loop, record blocks and command blocks, on a unit device.

#include <gtest/gtest.h>

#include <cstring>

#include "gr_header_fixture.h"
#include "gr_unit_device.h"

namespace {

size_t ChunkCapacity(const RecordChunk* c) { return static_cast<size_t>(c->limit - c->base); }

// A command callback that writes `text` when given room for it, and
// measures `measured` bytes.
std::string g_text;
uint32_t g_measured = 0;
int text_callback(DriverContext*, uint32_t capacity, char* buffer, uint32_t* out) {
    GrTextSink sink{capacity == 0 ? nullptr : buffer, capacity, 0, FALSE};
    if (sink.buffer == nullptr) {
        *out = g_measured;
        return g_measured > 0 ? 1 : 0;
    }
    GrSinkAppend(&sink, g_text.data(), static_cast<uint32_t>(g_text.size()));
    *out = sink.length;
    return sink.overflow ? -1 : 0;
}

}  // namespace

TEST(GrRecordWriter, ReservationsFillChunksAndOpenNewOnes) {
    UnitDevice u;
    RecordWriter* w = u.writer();
    // The embedded chunk holds 10,240 bytes; a reservation that exactly
    // fills the rest of it does not fit.
    ASSERT_NE(GrReserveRecord(w, 10000), nullptr);
    EXPECT_EQ(w->current, &w->first);
    ASSERT_NE(GrReserveRecord(w, 240), nullptr);
    ASSERT_NE(w->current, &w->first);
    EXPECT_EQ(ChunkCapacity(w->current), 10240u);
    // 25,000 bytes get a chunk of 30,720.
    ASSERT_NE(GrReserveRecord(w, 25000), nullptr);
    EXPECT_EQ(ChunkCapacity(w->current), 30720u);
    EXPECT_EQ(w->pendingBytes, 35240u);
    // A trimmed reservation gives back its rest (rounded up to 4), but stays pending.
    uint8_t* r = GrReserveRecord(w, 100);
    ASSERT_NE(r, nullptr);
    GrTrimRecord(w, r + 13);
    EXPECT_EQ(w->current->used, r + 16);
    EXPECT_EQ(w->pendingBytes, 35340u);
}

TEST(GrRecordWriter, WritesGoOutInPiecesOf4096) {
    UnitDevice u;
    u.BindOutput();
    const std::string bytes(10000, 'q');
    ASSERT_TRUE(GrWriteOutput(u.writer(), bytes.data(), 10000));
    EXPECT_EQ(UnitDevice::pieces, (std::vector<uint32_t>{4096, 4096, 1808}));
    EXPECT_EQ(UnitDevice::written, bytes);
}

TEST(GrRecordWriter, WithoutAnOutputEveryWriteSucceedsSilently) {
    UnitDevice u;
    ASSERT_TRUE(GrWriteOutput(u.writer(), "abc", 3));
    ASSERT_NE(GrPutPageEnd(u.writer()), nullptr);
    EXPECT_TRUE(GrFlushRecords(u.writer()));
    EXPECT_TRUE(UnitDevice::pieces.empty());
}

TEST(GrRecordWriter, FailedAndShortWritesMarkTheOutputFailed) {
    for (int shortWrite = 0; shortWrite < 2; ++shortWrite) {
        SCOPED_TRACE(shortWrite);
        UnitDevice u;
        u.BindOutput();
        (shortWrite ? UnitDevice::shortAt : UnitDevice::failAt) = 2;
        const std::string bytes(5000, 'q');
        EXPECT_FALSE(GrWriteOutput(u.writer(), bytes.data(), 5000));
        EXPECT_NE(u.device()->stateFlags & DEV_OUTPUT_FAILED, 0u);
    }
}

TEST(GrRecordWriter, RecordBlocksOnePerChunkAndTheEmptyBlockAfterAMidPageFlush) {
    UnitDevice u;
    u.BindOutput();
    RecordWriter* w = u.writer();
    // 102 full chunks (a whole-chunk reservation never fits the rest of a
    // chunk, so each takes a chunk of its own), then 5,000 bytes: more than
    // 1,048,576 bytes are pending, nothing is written yet.
    for (int i = 0; i < 102; ++i) ASSERT_NE(GrReserveRecord(w, 10240), nullptr);
    ASSERT_NE(GrReserveRecord(w, 5000), nullptr);
    EXPECT_EQ(w->pendingBytes, 102u * 10240u + 5000u);
    EXPECT_TRUE(UnitDevice::pieces.empty());
    // The next reservation that does not fit writes all chunks first.
    uint8_t* r = GrReserveRecord(w, 5240);
    ASSERT_NE(r, nullptr);
    ASSERT_FALSE(UnitDevice::pieces.empty());
    EXPECT_EQ(UnitDevice::written.size(), 104u * 8u + 102u * 10240u + 5000u);
    EXPECT_EQ(w->head, &w->first);
    EXPECT_EQ(w->first.used, w->first.base);  // the emptied embedded chunk
    EXPECT_EQ(w->pendingBytes, 5240u);
    // The page's next blocks begin with the empty {245, 0}.
    UnitDevice::written.clear();
    ASSERT_TRUE(GrFlushRecords(w));
    ASSERT_EQ(UnitDevice::written.size(), 8u + 8u + 5240u);
    EXPECT_EQ(UnitDevice::written.substr(0, 16), Bytes({245, 0, 0, 0, 0, 0, 0, 0, 245, 0, 0, 0, 0x78, 0x14, 0, 0}));
}

TEST(GrRecordWriter, PassThroughDropsTheRecordsOfPageOne) {
    for (uint32_t page : {1u, 2u}) {
        SCOPED_TRACE(page);
        UnitDevice u;
        u.BindOutput();
        u.device()->passThrough = 1;
        u.device()->pageNumber = page;
        ASSERT_NE(GrPutPageEnd(u.writer()), nullptr);
        EXPECT_TRUE(GrFlushRecords(u.writer()));
        EXPECT_EQ(UnitDevice::written, page == 1 ? "" : Bytes({245, 0, 0, 0, 4, 0, 0, 0, 97, 0, 0, 0}));
        EXPECT_EQ(u.writer()->pendingBytes, 0u);
    }
}

TEST(GrRecordWriter, CommandBlocksAreFramedWithTheFillLength) {
    struct Case {
        const char* name;
        std::string text;
        uint32_t measured;
        bool ok;
        std::string out;
    };
    const Case cases[] = {
        {"exact", "@PJL\r\n", 6, true, Bytes({243, 0, 0, 0, 6, 0, 0, 0}) + "@PJL\r\n"},
        {"empty text still gives its block", "", 0, true, Bytes({243, 0, 0, 0, 0, 0, 0, 0})},
        {"a fill shorter than measured is framed with its length", "@P", 6, true,
         Bytes({243, 0, 0, 0, 2, 0, 0, 0}) + "@P"},
        {"a fill longer than measured fails, nothing written", "@PJL SET X\r\n", 6, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitDevice u;
        u.BindOutput();
        g_text = c.text;
        g_measured = c.measured;
        EXPECT_EQ(GrWriteCommandBlock(u.writer(), nullptr, BLOCK_JOB_START, text_callback), c.ok ? TRUE : FALSE);
        EXPECT_EQ(UnitDevice::written, c.out);
    }
}

TEST(GrBlockList, FreeBlockIgnoresForeignPointers) {
    BlockList* list = GrCreateBlockList();
    ASSERT_NE(list, nullptr);
    void* a = GrAllocBlock(list, 16);
    void* b = GrAllocBlock(list, 32);
    int foreign = 0;
    GrFreeBlock(list, &foreign);
    GrFreeBlock(list, a);
    GrFreeBlock(list, a);  // already gone: ignored
    ASSERT_NE(list->first, nullptr);
    EXPECT_EQ(static_cast<void*>(list->first + 1), b);
    EXPECT_EQ(list->first->next, nullptr);
    GrFreeBlockList(list);
}

class GrDevmodeBlockTest : public GrHeaderTest {};

TEST_F(GrDevmodeBlockTest, CarriesTheContextsDeviceMode) {
    UnitDevice u;
    u.BindOutput();
    u.device()->settings = ctx_;
    ASSERT_TRUE(GrWriteDevmodeBlock(u.device()));
    ASSERT_EQ(UnitDevice::written.size(), 8u + 1236u);
    EXPECT_EQ(UnitDevice::written.substr(0, 8), Bytes({247, 0, 0, 0}) + U32(1236));
    EXPECT_EQ(UnitDevice::written.substr(8), std::string(reinterpret_cast<const char*>(OptGetValueBlock(ctx_)), 1236));
    EXPECT_EQ(UnitDevice::pieces, (std::vector<uint32_t>{8, 1236}));
    u.device()->settings = nullptr;
}
