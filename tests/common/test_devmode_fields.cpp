// Private device-mode fields: the header, the environment bytes, the raw
// single-field accessors and the copy between DEVMODEW versions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "opt_test_context.h"
#include "option/opt_devmode.h"
#include "plat_fixture.h"
#include "errhandlingapi.h"
#include "winerror.h"

namespace {

// The tests here pin down where private device-mode fields lie in memory and how they are copied.
// Fixture tests write through one route (an item, a context setter or a raw DEVMODEW setter) and
// read the same bytes back through another, so the routes have to agree on offset and width. The
// copy tests need no context: they build byte buffers with make_devmode, fill source and
// destination with different values, and tell from single bytes which side each part came from. A
// return value of -1 marks a refused copy.
uint32_t u32_at(const uint8_t* p, size_t at) {
    uint32_t v;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}

// The copy through memcpy matters because the header has words at odd offsets such as 361 and 363,
// where reading through a cast pointer would be misaligned.
uint16_t u16_at(const uint8_t* p, size_t at) {
    uint16_t v;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}

DEVMODEW* as_dm(uint8_t* p) { return reinterpret_cast<DEVMODEW*>(p); }

// block_ and dm() are two views of the same bytes, the value block of ctx_. A raw setter called on
// dm() is therefore visible to OptGetItemValue on ctx_, and the tests rely on this to compare the
// two routes.
class OptDevmodeFields : public PlatTest {
protected:
    void SetUp() override {
        PlatTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with
        // block_ still null.
        ASSERT_NE(ctx_.get(), nullptr);
        block_ = OptGetValueBlock(ctx_);
    }

    DEVMODEW* dm() const { return as_dm(block_); }

    TestOptContext ctx_;
    uint8_t* block_ = nullptr;
};

// The header occupies bytes 220 to 367. The test fills the block with a marker, lets
// OptWritePrivateHeader run, then checks fields by absolute offset as well as through the getters,
// so a getter and the writer cannot agree on a wrong place unnoticed.
TEST_F(OptDevmodeFields, HeaderReadsBackAtItsPackedOffsets) {
    // A nonzero fill makes the zeros expected below meaningful: they can only be there because the
    // header writer stored them.
    std::memset(block_, 0xA5, DEVMODE_FULL_SIZE);
    // Thirteen bytes are twelve characters and the terminator, which EXPECT_STREQ needs further
    // down because the bytes after it still hold the 0xA5 fill.
    std::memcpy(block_ + 228, "QM52T417.ini", 13);  // qdmIniFileName is not the header writer's
    ASSERT_TRUE(OptWritePrivateHeader(ctx_, dm()));

    EXPECT_EQ(std::memcmp(block_ + 220, "QUMA", 4), 0);
    EXPECT_TRUE(OptHasDmSignature(dm()));
    EXPECT_EQ(u32_at(block_, 224), 0u);  // qdmJobBinder
    EXPECT_STREQ(reinterpret_cast<const char*>(block_ + 228), "QM52T417.ini");
    EXPECT_STREQ(reinterpret_cast<const char*>(block_ + 244), "01.00");
    EXPECT_STREQ(reinterpret_cast<const char*>(block_ + 260), "01.00");
    for (size_t at = 276; at < 349; ++at) {
        SCOPED_TRACE(at);
        EXPECT_EQ(block_[at], 0);  // mark, version, member, caps
    }
    EXPECT_EQ(std::memcmp(block_ + 349, "priv", 4), 0);
    // This is the same four bytes "priv" read as a little-endian number: 'p' is 0x70 and lands in
    // the lowest byte, 'v' is 0x76 and lands in the highest.
    EXPECT_EQ(OptGetDmModelTag(dm()), 0x76697270u);
    EXPECT_EQ(OptGetDmPrivateSize(dm()), 1016u);
    EXPECT_EQ(OptGetDmModelVersion(dm()), 322u);
    EXPECT_EQ(u16_at(block_, 361), 0);
    // 1236 is the 220 public bytes plus the 1016 private ones. Relative to the private part these
    // three words are at 141, 143 and 145, the positions the copy tests check again after a whole
    // private part is copied.
    EXPECT_EQ(u16_at(block_, 363), 1236);
    EXPECT_EQ(u16_at(block_, 365), 6500);
    EXPECT_EQ(block_[367], 0);
    // Bytes 219 and 368 are the direct neighbours of the header, so a write that is one byte too
    // long on either side shows here.
    EXPECT_EQ(block_[219], 0xA5);  // nothing outside the header
    EXPECT_EQ(block_[368], 0xA5);

    EXPECT_FALSE(OptWritePrivateHeader(nullptr, dm()));
    EXPECT_FALSE(OptWritePrivateHeader(ctx_, nullptr));
    // Byte 222 is the third letter of the signature, so one wrong letter out of four must be
    // enough to reject it.
    block_[222] = 'X';
    EXPECT_FALSE(OptHasDmSignature(dm()));
    EXPECT_FALSE(OptHasDmSignature(nullptr));
}

// The accessors' offsets agree with the item catalogue.
TEST_F(OptDevmodeFields, AccessorOffsetsMatchTheItemTable) {
    struct Case {
        uint16_t item;
        uint32_t at;
    };
    // Both qdmHidden2Func items are listed with the same offset because they are parts of one
    // word; their catalogue offset names the word, not the bit.
    std::vector<Case> cases = {
        {ITEM_qdmMachineID, DEVMODE_MACHINE_ID_AT},         {ITEM_qdmQualityFunc168Line, DEVMODE_QUALITY_FUNC_AT},
        {ITEM_qdmDriverType, DEVMODE_DRIVER_TYPE_AT},       {ITEM_qdmFrontFunc, DEVMODE_FRONT_FUNC_AT},
        {ITEM_qdmHidden2Func0, DEVMODE_HIDDEN2_FUNC_AT},    {ITEM_qdmHidden2Func24, DEVMODE_HIDDEN2_FUNC_AT},
        {ITEM_qdmSupportFunc2SelectJobComplete, DEVMODE_SUPPORT_FUNC2_AT},
        {ITEM_qdmLockPrnMethod, DEVMODE_LOCK_PRN_METHOD_AT},
    };
    // The environment items have to keep consecutive ids in the order of their bytes: the offset
    // is computed from the distance to ITEM_qdmGAInstalled. Inserting an id into this range
    // without a matching byte shifts all later ones and fails here.
    for (uint16_t id = ITEM_qdmGAInstalled; id <= ITEM_qdmBidiFunc; ++id)
        cases.push_back({id, DEVMODE_ENV_AT + (id - ITEM_qdmGAInstalled)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const ItemRecord* item = OptFindItem(ctx_, c.item);
        ASSERT_NE(item, nullptr);
        // The section is checked along with the offset, since the offset is compared with a
        // position in the device mode and would say nothing about an item kept in another section.
        EXPECT_EQ(ItemTypeSection(item->type), VALUE_SECTION_DEVMODE);
        EXPECT_EQ(item->offset, c.at);
    }
}

// Each row runs the setters for one environment byte. The context setter works on block_ and the
// raw pair on a separate buffer, so a result from one cannot be mistaken for the other's.
TEST_F(OptDevmodeFields, EnvironmentAccessorsWriteOneByteWithoutMarks) {
    using CtxSet = void (*)(DriverContext*, uint32_t);
    using CtxGet = uint8_t (*)(const DriverContext*);
    using RawSet = void (*)(DEVMODEW*, uint32_t);
    using RawGet = uint8_t (*)(const DEVMODEW*);
    struct Case {
        uint16_t item;
        CtxSet set;
        CtxGet get;  // null: no context getter
        RawSet rawSet;  // null: no raw pair
        RawGet rawGet;
    };
    const Case cases[] = {
        {ITEM_qdmGAInstalled, OptSetEnvGAInstalled, nullptr, nullptr, nullptr},
        {ITEM_qdmCallSrc, OptSetEnvCallSrc, OptGetEnvCallSrc, OptSetDmEnvCallSrc, OptGetDmEnvCallSrc},
        {ITEM_qdmOSKind, OptSetEnvOSKind, OptGetEnvOSKind, OptSetDmEnvOSKind, OptGetDmEnvOSKind},
        {ITEM_qdmBatchInst, OptSetEnvBatchInst, nullptr, OptSetDmEnvBatchInst, OptGetDmEnvBatchInst},
        {ITEM_qdmPrintLog, OptSetEnvPrintLog, nullptr, OptSetDmEnvPrintLog, OptGetDmEnvPrintLog},
        {ITEM_qdmBiDirect, OptSetEnvBiDirect, nullptr, OptSetDmEnvBiDirect, OptGetDmEnvBiDirect},
        {ITEM_qdmNoPermission, OptSetEnvNoPermission, nullptr, OptSetDmEnvNoPermission, OptGetDmEnvNoPermission},
        {ITEM_qdmPresentUIMode, OptSetEnvPresentUIMode, nullptr, nullptr, nullptr},
        {ITEM_qdmBidiSupport, OptSetEnvBidiSupport, nullptr, nullptr, nullptr},
        {ITEM_qdmServerClientMode, OptSetEnvServerClientMode, OptGetEnvServerClientMode, OptSetDmEnvServerClientMode,
         OptGetDmEnvServerClientMode},
        {ITEM_qdmUserCodeFIX, OptSetEnvUserCodeFIX, nullptr, nullptr, nullptr},
        {ITEM_qdmUserCodeGet, OptSetEnvUserCodeGet, nullptr, nullptr, nullptr},
        {ITEM_qdmJBInstalled, OptSetEnvJBInstalled, nullptr, nullptr, nullptr},
        {ITEM_qdmPropertyType, OptSetEnvPropertyType, nullptr, OptSetDmEnvPropertyType, OptGetDmEnvPropertyType},
        {ITEM_qdmUserCodeDLL, OptSetEnvUserCodeDLL, nullptr, nullptr, nullptr},
        {ITEM_qdmTSE, OptSetEnvTSE, OptGetEnvTSE, OptSetDmEnvTSE, OptGetDmEnvTSE},
        {ITEM_qdmAdmin, OptSetEnvAdmin, OptGetEnvAdmin, OptSetDmEnvAdmin, OptGetDmEnvAdmin},
        {ITEM_qdmBidiFunc, OptSetEnvBidiFunc, OptGetEnvBidiFunc, OptSetDmEnvBidiFunc, OptGetDmEnvBidiFunc},
    };
    // Ties the table to the number of environment bytes: raising DEVMODE_ENV_COUNT without adding
    // a row stops the build.
    static_assert(std::size(cases) == DEVMODE_ENV_COUNT);
    std::vector<uint8_t> raw(DEVMODE_FULL_SIZE, 0x5A);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const size_t at = DEVMODE_ENV_AT + (c.item - ITEM_qdmGAInstalled);
        // The fill is renewed for each row, so the scan below sees only what this row's setter
        // wrote. It starts at DEVMODE_RESERVED_AT and leaves the public part as the fixture made
        // it.
        std::memset(block_ + DEVMODE_RESERVED_AT, 0xEE, DEVMODE_FULL_SIZE - DEVMODE_RESERVED_AT);
        ctx_->work->dirty = 0;
        // 257 is 0x101, so storing the low byte gives 1 and a wider store would also change the
        // next byte, which the scan would find.
        c.set(ctx_, 257);  // the low byte only
        EXPECT_EQ(block_[at], 1);
        EXPECT_EQ(OptGetItemValue(ctx_, c.item, nullptr), 1);
        for (size_t i = DEVMODE_RESERVED_AT; i < DEVMODE_FULL_SIZE; ++i)
            if (i != at) {
                EXPECT_EQ(block_[i], 0xEE) << "byte " << i;
            }
        // These setters bypass change tracking: neither the dirty word of the context nor the
        // item's change flags may move, unlike what a caller might expect from a setter.
        EXPECT_EQ(ctx_->work->dirty, 0u);
        EXPECT_EQ(OptFindItem(ctx_, c.item)->flags & ITEM_CHANGED_MASK, 0u);
        if (c.get != nullptr) {
            // 0x1FE cuts down to 0xFE, a value above 0x7F, so the getter must also return the byte
            // as unsigned.
            c.set(ctx_, 0x1FE);
            EXPECT_EQ(c.get(ctx_), 0xFE);
            EXPECT_EQ(c.get(nullptr), 0);
        }
        if (c.rawSet != nullptr) {
            // 0x307 must arrive as 7 in the raw buffer, the same cut to the low byte as in the
            // context setters.
            c.rawSet(as_dm(raw.data()), 0x307);
            EXPECT_EQ(raw[at], 7);
            EXPECT_EQ(c.rawGet(as_dm(raw.data())), 7);
            EXPECT_EQ(c.rawGet(nullptr), 0);
            c.rawSet(nullptr, 1);  // ignored
        }
        c.set(nullptr, 1);  // ignored
    }
    // Every raw setter wrote only its own byte.
    for (size_t i = 0; i < DEVMODE_ENV_AT; ++i) ASSERT_EQ(raw[i], 0x5A) << "byte " << i;
}

TEST_F(OptDevmodeFields, ConstantSettersWriteTheirValues) {
    struct Case {
        void (*fn)(DriverContext*);
        uint16_t item;
        uint8_t value;
    };
    const Case cases[] = {
        {OptClearGAInstalled, ITEM_qdmGAInstalled, 0},     {OptSetGAInstalled, ITEM_qdmGAInstalled, 1},
        {OptSetCallSrcOn, ITEM_qdmCallSrc, 1},             {OptSetOsKindNone, ITEM_qdmOSKind, 0},
        {OptSetOsKind1, ITEM_qdmOSKind, 1},                {OptSetOsKind2, ITEM_qdmOSKind, 2},
        {OptSetOsKind3, ITEM_qdmOSKind, 3},                {OptSetBatchInst, ITEM_qdmBatchInst, 1},
        {OptClearPrintLog, ITEM_qdmPrintLog, 0},           {OptClearBiDirect, ITEM_qdmBiDirect, 0},
        {OptSetBiDirect, ITEM_qdmBiDirect, 1},             {OptClearNoPermission, ITEM_qdmNoPermission, 0},
        {OptClearPresentUIMode, ITEM_qdmPresentUIMode, 0}, {OptSetPresentUIMode, ITEM_qdmPresentUIMode, 1},
        {OptClearBidiSupport, ITEM_qdmBidiSupport, 0},     {OptSetBidiSupport, ITEM_qdmBidiSupport, 1},
        {OptClearServerClientMode, ITEM_qdmServerClientMode, 0},
        {OptSetServerClientMode, ITEM_qdmServerClientMode, 1},
        {OptClearUserCodeFix, ITEM_qdmUserCodeFIX, 0},     {OptSetUserCodeFix, ITEM_qdmUserCodeFIX, 1},
        {OptClearUserCodeGet, ITEM_qdmUserCodeGet, 0},     {OptClearJBInstalled, ITEM_qdmJBInstalled, 0},
        {OptSetJBInstalled, ITEM_qdmJBInstalled, 1},       {OptClearPropertyType, ITEM_qdmPropertyType, 0},
        {OptClearUserCodeDLL, ITEM_qdmUserCodeDLL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const size_t at = DEVMODE_ENV_AT + (c.item - ITEM_qdmGAInstalled);
        // 0x77 is neither 0, 1, 2 nor 3, so even a setter whose value is 0 has to write to pass.
        block_[at] = 0x77;
        c.fn(ctx_);
        EXPECT_EQ(block_[at], c.value);
        // Has no expectation of its own: the call must simply return for a null context instead of
        // ending the test program.
        c.fn(nullptr);
    }
}

TEST_F(OptDevmodeFields, RawFieldAccessors) {
    // The first two fields are set as items and read raw; the ones after them go the other way,
    // set raw and read back as items.
    OptSetItemValue(ctx_, ITEM_qdmMachineID, 0x42);
    OptSetItemValue(ctx_, ITEM_qdmDriverType, 3);
    EXPECT_EQ(OptGetDmMachineId(dm()), 0x42);
    EXPECT_EQ(OptGetDmDriverType(dm()), 3);

    OptSetDmFrontFunc(dm(), 0x80000008u);
    EXPECT_EQ(OptGetDmFrontFunc(dm()), 0x80000008u);
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmFrontFunc, nullptr), 0x80000008);

    // Bits 0 and 15 are set. The raw getter returns the whole word, while the item yields just 1,
    // because it covers only a part of that word.
    OptSetDmQualityFuncBits(dm(), 0x8001);
    EXPECT_EQ(OptGetDmQualityFuncBits(dm()), 0x8001);
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmQualityFunc168Line, nullptr), 1);

    // The whole word is replaced; a high bit survives a read-modify-write of a low one.
    OptSetDmHidden2FuncWord(dm(), 0xFFFFFFFFu);
    // 0x01000000 is bit 24 alone. Writing it after all ones shows that the setter replaces the
    // word and does not merge bits into it.
    OptSetDmHidden2FuncWord(dm(), 0x01000000u);
    EXPECT_EQ(OptGetDmHidden2FuncWord(dm()), 0x01000000u);
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmHidden2Func24, nullptr), 1);
    OptSetDmHidden2FuncWord(dm(), OptGetDmHidden2FuncWord(dm()) | 1u);
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmHidden2Func24, nullptr), 1);
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmHidden2Func0, nullptr), 1);

    OptSetDmLockPrnMethod(dm(), 0x105);
    EXPECT_EQ(OptGetDmLockPrnMethod(dm()), 5);

    EXPECT_EQ(OptGetDmModelTag(nullptr), 0u);
    EXPECT_EQ(OptGetDmFrontFunc(nullptr), 0u);
    OptSetDmFrontFunc(nullptr, 1);  // ignored
}

// Each setter takes one bit from the word it is given, at the same position as in the field: bit 1
// for the error notice, bit 0 for the complete notice. The other 31 bits of the field stay. For
// example, 0xF3 with word 2 becomes 0xF2, since bit 0 of 2 is clear and bit 1 of the field is not
// this setter's.
TEST_F(OptDevmodeFields, NoticeBitsTakeTheirBitOfTheSavedWord) {
    struct Case {
        void (*fn)(DEVMODEW*, uint32_t);
        uint32_t before;
        uint32_t word;
        uint32_t after;
    };
    const Case cases[] = {
        {OptSetDmJobErrorNotice, 0xF0u, 1, 0xF0u},       // 1 has bit 1 clear
        {OptSetDmJobErrorNotice, 0xF0u, 2, 0xF2u},
        {OptSetDmJobErrorNotice, 0xFFu, 0xFFFFFFFDu, 0xFDu},
        {OptSetDmJobCompleteNotice, 0xF0u, 1, 0xF1u},
        {OptSetDmJobCompleteNotice, 0xF3u, 2, 0xF2u},
        {OptSetDmJobCompleteNotice, 0x80000000u, 0xFFFFFFFFu, 0x80000001u},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        std::memcpy(block_ + DEVMODE_SUPPORT_FUNC2_AT, &cases[i].before, 4);
        cases[i].fn(dm(), cases[i].word);
        EXPECT_EQ(OptGetDmSupportFunc2Bits(dm()), cases[i].after);
    }
    // The field still holds 0x80000001 from the last row; the call adds bit 1, which the item then
    // reads as 1.
    OptSetDmJobErrorNotice(dm(), 2);
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmSupportFunc2SelectJobErr, nullptr), 1);
}

// ---------------------------------------------------------------- copy between versions

// A device mode of `size` public and `extra` private bytes in a buffer of
// size + extra + slack bytes; every byte is `fill` except the size words.
std::vector<uint8_t> make_devmode(uint16_t size, uint16_t extra, uint16_t specVersion, uint16_t driver, uint8_t fill,
                                  size_t slack = 0) {
    std::vector<uint8_t> b(static_cast<size_t>(size) + extra + slack, fill);
    // Offsets 64 to 70 are the DEVMODEW words dmSpecVersion, dmDriverVersion, dmSize and
    // dmDriverExtra, right after the 64-byte device name. The buffer must be at least 72 bytes
    // long for these writes to stay inside it.
    std::memcpy(b.data() + 64, &specVersion, 2);
    std::memcpy(b.data() + 66, &driver, 2);
    std::memcpy(b.data() + 68, &size, 2);
    std::memcpy(b.data() + 70, &extra, 2);
    return b;
}

// Three sizes decide the version and override the stored word: 188 gives 0x320, 212 gives 0x400
// and 220 gives 0x401. With another size, such as 156 or 300, the stored version is returned.
TEST(OptDevmodeCopy, SpecVersionFollowsTheSize) {
    struct Case {
        uint16_t size;
        uint16_t specVersion;
        uint16_t expected;
    };
    const Case cases[] = {
        {188, 0x401, 0x320}, {212, 0x123, 0x400}, {220, 0x320, 0x401}, {156, 0x300, 0x300}, {300, 0x777, 0x777},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<uint8_t> b = make_devmode(c.size, 0, c.specVersion, 0, 0);
        EXPECT_EQ(OptSpecVersionOfDevmode(as_dm(b.data())), c.expected);
    }
    EXPECT_EQ(OptSpecVersionOfDevmode(nullptr), 0);
}

// The public and private parts are cut separately to the shorter side, and the result is the sum.
// A 188-byte source with 1016 private bytes gives 188 + 1016 = 1204, and a 100-byte private
// destination gives 220 + 100 = 320. The version written to the destination follows the
// destination's size, not the source's.
TEST(OptDevmodeCopy, CopiesThePartsBothSidesHave) {
    struct Case {
        const char* name;
        uint16_t srcSize, srcExtra, srcVersion;
        uint16_t dstSize, dstExtra;
        int32_t expected;       // bytes copied, or -1
        uint16_t dstSpecAfter;  // dmSpecVersion of the destination afterwards
    };
    const Case cases[] = {
        {"full into full", 220, 1016, 0x401, 220, 1016, 1236, 0x401},
        {"188-byte source", 188, 1016, 0x320, 220, 1016, 188 + 1016, 0x401},
        {"212-byte source", 212, 1016, 0x400, 220, 1016, -1, 0},
        {"other size of version 0x320", 200, 16, 0x320, 220, 1016, 200 + 16, 0x401},
        {"other size of another version", 200, 16, 0x400, 220, 1016, -1, 0},
        {"source without private part", 220, 0, 0x401, 220, 1016, 220, 0x401},
        {"into a 188-byte destination", 220, 1016, 0x401, 188, 0, 188, 0x320},
        {"into a shorter private part", 220, 1016, 0x401, 220, 100, 320, 0x401},
        {"source of version 0 and unknown size", 200, 0, 0, 220, 1016, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> src = make_devmode(c.srcSize, c.srcExtra, c.srcVersion, 0x0100, 0x11);
        // The eight slack bytes make the stated buffer length larger than the size words add up
        // to, so the copy has to stop at the size words. 0x0BAD is a version that a successful
        // copy must replace.
        std::vector<uint8_t> dst = make_devmode(c.dstSize, c.dstExtra, 0x0BAD, 0x0200, 0xDD, 8);
        const std::vector<uint8_t> before = dst;
        // Clears the thread's last error, so the code checked after a refusal must come from this
        // call.
        SetLastError(0);
        EXPECT_EQ(OptCopyDevmode(as_dm(src.data()), src.size(), as_dm(dst.data()), dst.size()), c.expected);
        if (c.expected < 0) {
            // A refusal leaves the destination untouched, size and version words included. The
            // row's dstSpecAfter is not looked at in this branch.
            EXPECT_EQ(dst, before);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
            continue;
        }
        const size_t pub = std::min(c.srcSize, c.dstSize);
        const size_t priv = std::min(c.srcExtra, c.dstExtra);
        EXPECT_EQ(u16_at(dst.data(), 64), c.dstSpecAfter);
        EXPECT_EQ(u16_at(dst.data(), 66), 0x0200);  // the destination's driver version stays
        EXPECT_EQ(u16_at(dst.data(), 68), c.dstSize);
        EXPECT_EQ(u16_at(dst.data(), 70), c.dstExtra);
        EXPECT_EQ(dst[0], 0x11);
        EXPECT_EQ(dst[pub - 1], 0x11);
        // The private part starts at the destination's own dmSize, not where the copied public
        // bytes end. With a 188-byte source, bytes 188 to 219 keep 0xDD and private data begins at
        // 220. When the sizes match, dst[pub] would already be private, hence the condition.
        if (pub < c.dstSize) {
            EXPECT_EQ(dst[pub], 0xDD);
        }
        if (priv > 0) {
            EXPECT_EQ(dst[c.dstSize], 0x11);
            EXPECT_EQ(dst[c.dstSize + priv - 1], 0x11);
        }
        if (priv < c.dstExtra) {
            EXPECT_EQ(dst[c.dstSize + priv], 0xDD);
        }
        EXPECT_EQ(dst[dst.size() - 1], 0xDD);  // the slack is never written
        if (priv == 1016) {  // a whole private part gets its section offsets
            // The source holds 0x11 throughout its private part, so a plain copy would leave
            // 0x1111 in these words. The expected numbers show that they are written anew after
            // the copy.
            EXPECT_EQ(u16_at(dst.data(), c.dstSize + 141), 0);
            EXPECT_EQ(u16_at(dst.data(), c.dstSize + 143), 1236);
            EXPECT_EQ(u16_at(dst.data(), c.dstSize + 145), 6500);
        } else if (priv > 145) {
            EXPECT_EQ(u16_at(dst.data(), c.dstSize + 141), 0x1111);
        }
    }
}

TEST(OptDevmodeCopy, RefusesLengthsBeyondTheBuffer) {
    struct Case {
        const char* name;
        uint16_t srcSize, srcExtra;
        size_t cbSrc;
        uint16_t dstSize, dstExtra;
        size_t cbDst;
    };
    // The limits are missed narrowly where possible: 220 + 1016 needs 1236 bytes and 1235 are
    // stated. The size words end at byte 72, so a length of 71 cannot even hold them, and a dmSize
    // of 60 would end before them.
    const Case cases[] = {
        {"source private part beyond its buffer", 220, 1016, 1235, 220, 1016, 1236},
        {"source public part beyond its buffer", 220, 0, 219, 220, 1016, 1236},
        {"destination private part beyond its buffer", 220, 1016, 1236, 220, 1016, 1235},
        {"huge dmDriverExtra", 220, 0xFFFF, 1236, 220, 1016, 1236},
        {"buffer shorter than the size words", 220, 0, 71, 220, 1016, 1236},
        {"dmSize below the size words", 60, 0, 1236, 220, 1016, 1236},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both buffers really hold 1236 bytes, and only the size words and the stated lengths are
        // changed. Patching afterwards also avoids asking make_devmode for a 60-byte buffer, which
        // is too short for the words it writes.
        std::vector<uint8_t> src = make_devmode(220, 1016, 0x401, 0x0100, 0x11);
        std::memcpy(src.data() + 68, &c.srcSize, 2);
        std::memcpy(src.data() + 70, &c.srcExtra, 2);
        std::vector<uint8_t> dst = make_devmode(220, 1016, 0x401, 0x0100, 0xDD);
        std::memcpy(dst.data() + 68, &c.dstSize, 2);
        std::memcpy(dst.data() + 70, &c.dstExtra, 2);
        const std::vector<uint8_t> before = dst;
        EXPECT_EQ(OptCopyDevmode(as_dm(src.data()), c.cbSrc, as_dm(dst.data()), c.cbDst), -1);
        EXPECT_EQ(OptCopyDevmodeSameDriver(as_dm(src.data()), c.cbSrc, as_dm(dst.data()), c.cbDst), -1);
        // One comparison covers both calls. Here the same-driver copy must not write its public
        // part either, unlike when it merely meets a foreign private part.
        EXPECT_EQ(dst, before);
    }
    std::vector<uint8_t> dst = make_devmode(220, 1016, 0x401, 0x0100, 0xDD);
    EXPECT_EQ(OptCopyDevmode(nullptr, 1236, as_dm(dst.data()), dst.size()), -1);
    EXPECT_EQ(OptCopyDevmode(as_dm(dst.data()), dst.size(), nullptr, 1236), -1);
}

// Here -1 means that the private part was left out, not that nothing happened: the public part is
// still copied. The private part is taken when driver version and private size equal the
// destination's, or when a 188-byte source carries driver version 0x0350. A 212-byte source with
// 0x0350 does not qualify, but with the destination's 0x0200 it does, although OptCopyDevmode
// refuses that size.
TEST(OptDevmodeCopy, SameDriverCopyKeepsAForeignPrivatePart) {
    struct Case {
        const char* name;
        uint16_t srcSize, srcExtra, srcVersion, srcDriver;
        int32_t expected;
        bool privateCopied;
    };
    const Case cases[] = {
        {"same driver", 220, 1016, 0x401, 0x0200, 1236, true},
        {"foreign driver version", 220, 1016, 0x401, 0x0300, -1, false},
        {"foreign private size", 220, 1000, 0x401, 0x0200, -1, false},
        {"212-byte source of the same driver", 212, 1016, 0x400, 0x0200, 212 + 1016, true},
        {"188-byte source of the same driver", 188, 1016, 0x320, 0x0200, 188 + 1016, true},
        {"188-byte source of a foreign driver version", 188, 1016, 0x320, 0x0300, -1, false},
        {"188-byte source with a short private part", 188, 500, 0x320, 0x0200, -1, false},
        // The layout of this driver's own NT 3.51 conversion, whatever dst's version.
        {"this driver's NT 3.51 layout", 188, 1016, 0x320, 0x0350, 188 + 1016, true},
        {"212-byte source marked as the NT 3.51 layout", 212, 1016, 0x400, 0x0350, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> src = make_devmode(c.srcSize, c.srcExtra, c.srcVersion, c.srcDriver, 0x11);
        std::vector<uint8_t> dst = make_devmode(220, 1016, 0x401, 0x0200, 0xDD);
        EXPECT_EQ(OptCopyDevmodeSameDriver(as_dm(src.data()), src.size(), as_dm(dst.data()), dst.size()),
                  c.expected);
        EXPECT_EQ(dst[0], 0x11);  // the public part is copied in every case
        // The destination keeps its own driver version even when the source had 0x0300 or 0x0350.
        EXPECT_EQ(u16_at(dst.data(), 66), 0x0200);
        EXPECT_EQ(u16_at(dst.data(), 64), 0x401);
        // Bytes 220 and 1235 are the first and last of the 1016 private bytes, so a partly copied
        // private part would show.
        EXPECT_EQ(dst[220], c.privateCopied ? 0x11 : 0xDD);
        EXPECT_EQ(dst[1235], c.privateCopied ? 0x11 : 0xDD);
    }
}

}  // namespace
