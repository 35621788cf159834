// The value block and typed item access: widths and sign of the typed reads,
// bit items, change marks, the qdmScaleH coupling, the pending-update word,
// value maps, text items (incl. a double-byte code page), the setter of
// description-file values on the sample printer (UI strings for text items),
// the buffer-handle table, and a block whose stored section offsets are
// garbage.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "opt_test_context.h"
#include "option/option.h"
#include "plat_fixture.h"
#include "plat_test.h"
#include "sample_printer_fixture.h"
#include "winbase_mem.h"
#include "wingdi.h"

namespace {

class OptValueBlock : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(ctx_.get(), nullptr); }

    ItemRecord* Item(uint16_t id) {
        ItemRecord* item = OptFindItem(ctx_, id);
        EXPECT_NE(item, nullptr) << "item " << id;
        return item;
    }

    TestOptContext ctx_;
};

uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

TEST_F(OptValueBlock, SectionsSitAtFixedOffsets) {
    uint8_t* block = OptGetValueBlock(ctx_);
    ASSERT_EQ(block, ctx_->values);
    EXPECT_EQ(OptGetPrivateDevmode(ctx_), block + 220);
    EXPECT_EQ(OptGetSection2(ctx_), block + 1236);
    EXPECT_EQ(OptGetSection3(ctx_), block + 6500);
    const uint8_t header[6] = {0, 0, 0xD4, 0x04, 0x64, 0x19};  // 0, 1236, 6500
    EXPECT_EQ(std::memcmp(block + 361, header, 6), 0);
    EXPECT_EQ(OptGetValueBlock(nullptr), nullptr);
    EXPECT_EQ(OptGetSection2(nullptr), nullptr);

    struct Case {
        uint16_t id;
        size_t at;  // block byte of the value
    };
    const Case cases[] = {
        {ITEM_dmDeviceName, 0}, {ITEM_dmPaperSize, 78}, {722, 1235}, {ITEM_qdmServerLogCode, 1236},
        {1453, 1236 + 860}, {1555, 6500 + 3578},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ItemRecord* item = Item(c.id);
        EXPECT_EQ(OptGetItemAddress(ctx_, item), block + c.at);
        EXPECT_EQ(OptGetInitialItemAddress(ctx_, item), ctx_->work->initialValues + c.at);
        EXPECT_EQ(OptGetLockDefaultItemAddress(ctx_, item), ctx_->work->lockDefaults + c.at);
    }
    EXPECT_EQ(OptGetItemAddress(ctx_, nullptr), nullptr);
    ItemRecord none = *Item(ITEM_dmPaperSize);
    none.type = MakeItemType(ITEM_KIND_I16, 2, VALUE_SECTION_NONE);
    EXPECT_EQ(OptGetItemAddress(ctx_, &none), nullptr);
    EXPECT_EQ(OptReadItem(ctx_, &none), 0);
    EXPECT_EQ(OptWriteItem(ctx_, &none, 5), 0u);
    EXPECT_EQ(ctx_->work->dirty, 0u);
}

TEST_F(OptValueBlock, TypedReadsExtendByKind) {
    // Synthetic records over section 3's first word cover the kinds the
    // catalogue has no item of (kind 3).
    ItemRecord probe = {};
    probe.offset = 0;
    struct Case {
        uint32_t kind;
        uint32_t width;
        uint32_t stored;  // little-endian bytes put at the value
        int64_t read;
    };
    const Case cases[] = {
        {ITEM_KIND_I8, 1, 0xFF, -1},
        {ITEM_KIND_I8, 1, 0x7F, 127},
        {ITEM_KIND_I8, 1, 0x80, -128},
        {ITEM_KIND_U8, 1, 0xFF, 255},
        {ITEM_KIND_I16, 2, 0x8000, -32768},
        {ITEM_KIND_I16, 2, 0xFFFF, -1},
        {ITEM_KIND_U16, 2, 0x8000, 32768},
        {ITEM_KIND_I32, 4, 0xFFFFFFFF, 0xFFFFFFFFll},
        {ITEM_KIND_U32, 4, 0xFFFFFFFF, 0xFFFFFFFFll},
        {ITEM_KIND_U32, 4, 0x80000000, 0x80000000ll},
        {ITEM_KIND_BIT0 + 0, 4, 0x00000001, 1},
        {ITEM_KIND_BIT0 + 9, 4, 0x00000200, 1},
        {ITEM_KIND_BIT0 + 9, 4, 0xFFFFFDFF, 0},
        {ITEM_KIND_BIT0 + 31, 4, 0x80000000, 1},
        {ITEM_KIND_BIT0 + 31, 4, 0x7FFFFFFF, 0},
    };
    uint8_t* at = OptGetSection3(ctx_);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        probe.type = MakeItemType(c.kind, c.width, VALUE_SECTION_WORK);
        std::memcpy(at, &c.stored, 4);
        EXPECT_EQ(OptReadItem(ctx_, &probe), c.read);
    }
    // The 32-bit views give the word back whatever the kind.
    probe.type = MakeItemType(ITEM_KIND_I8, 1, VALUE_SECTION_WORK);
    at[0] = 0xFF;
    EXPECT_EQ(OptValueAsI32(OptReadItem(ctx_, &probe)), -1);
    EXPECT_EQ(OptValueAsU32(OptReadItem(ctx_, &probe)), 0xFFFFFFFFu);

    // Catalogue items, through the id getters.
    ItemRecord* out = nullptr;
    OptGetValueBlock(ctx_)[370] = 0xFF;  // qdmPresetNo, i8
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmPresetNo, &out), -1);
    EXPECT_EQ(out, Item(ITEM_qdmPresetNo));
    const uint16_t w = 0x8000;
    std::memcpy(OptGetValueBlock(ctx_) + 78, &w, 2);  // dmPaperSize, i16
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_dmPaperSize, nullptr), -32768);
    const uint32_t d = 0xFFFFFFFF;
    std::memcpy(OptGetValueBlock(ctx_) + 380, &d, 4);  // qdmSrcPaperWidthDot, u32
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmSrcPaperWidthDot, nullptr), 0xFFFFFFFFll);
    // Text items read as the value's address.
    EXPECT_EQ(OptValueAsBytes(OptGetItemValue(ctx_, ITEM_dmDeviceName, nullptr)), OptGetValueBlock(ctx_));

    out = Item(1);
    EXPECT_EQ(OptGetItemValue(ctx_, 1556, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(OptGetItemValue(nullptr, ITEM_qdmPresetNo, nullptr), 0);
}

TEST_F(OptValueBlock, TypedWritesStoreLowBits) {
    struct Case {
        uint16_t id;
        int64_t written;
        int64_t read;
    };
    const Case cases[] = {
        {ITEM_qdmPresetNo, -1, -1},        {ITEM_qdmPresetNo, 0x1FF, -1},
        {ITEM_qdmScaleType, 0x1234, 0x34}, {ITEM_dmPaperSize, -2, -2},
        {ITEM_dmPaperSize, 0x18000, -32768}, {ITEM_dmSpecVersion, 0x12345, 0x2345},
        {ITEM_qdmSrcPaperWidthDot, -1, 0xFFFFFFFFll}, {ITEM_qdmSrcPaperWidthDot, 0x100000002ll, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ItemRecord* item = Item(c.id);
        const uint8_t* p = OptGetItemAddress(ctx_, item);
        const uint32_t width = ItemTypeWidth(item->type);
        // Sentinels on both sides show the write kept to the item's width.
        std::vector<uint8_t> before(p - 1, p + width + 1);
        const_cast<uint8_t*>(p)[-1] = 0xA5;
        const_cast<uint8_t*>(p)[width] = 0x5A;
        OptSetItemValue(ctx_, c.id, c.written);
        EXPECT_EQ(OptGetItemValue(ctx_, c.id, nullptr), c.read);
        EXPECT_EQ(p[-1], 0xA5);
        EXPECT_EQ(p[width], 0x5A);
        const_cast<uint8_t*>(p)[-1] = before.front();
        const_cast<uint8_t*>(p)[width] = before.back();
    }
}

TEST_F(OptValueBlock, BitItemsTouchOnlyTheirBit) {
    uint8_t* word = OptGetValueBlock(ctx_) + 436;  // qdmFuncSelectScale (bit 0) .. bit 31
    for (const uint32_t fill : {0x00000000u, 0xFFFFFFFFu, 0xA5A5A5A5u}) {
        SCOPED_TRACE(fill);
        std::memcpy(word, &fill, 4);
        OptSetItemValue(ctx_, ITEM_qdmFuncSelectNup, 1);
        EXPECT_EQ(ReadU32(word), fill | 0x2u);
        EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmFuncSelectNup, nullptr), 1);
        OptSetItemValue(ctx_, ITEM_qdmFuncSelectNup, 0);
        EXPECT_EQ(ReadU32(word), fill & ~0x2u);
        EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmFuncSelectNup, nullptr), 0);
        // Any non-zero value sets the bit.
        OptSetItemValue(ctx_, ITEM_qdmFuncSelectNup, 0x100);
        EXPECT_EQ(ReadU32(word), fill | 0x2u);
    }

    // Every bit of a word, through records of the same offset and width.
    ItemRecord probe = *Item(ITEM_qdmFuncSelectNup);
    std::memset(word, 0, 4);
    for (uint32_t bit = 0; bit < 32; ++bit) {
        SCOPED_TRACE(bit);
        probe.type = MakeItemType(ITEM_KIND_BIT0 + bit, 4, VALUE_SECTION_DEVMODE);
        OptWriteItem(ctx_, &probe, 1);
        EXPECT_EQ(ReadU32(word), 1u << bit);
        EXPECT_EQ(OptReadItem(ctx_, &probe), 1);
        OptWriteItem(ctx_, &probe, 0);
        EXPECT_EQ(ReadU32(word), 0u);
    }
}

TEST_F(OptValueBlock, BitItemBeyondItsWordHasNoAddress) {
    // A bit number past the word's width would reach past the value; the last
    // bytes of section 3 show the access stays inside the block.
    ItemRecord probe = {};
    probe.offset = VALUE_SECTION_WORK_SIZE - 1;
    probe.type = MakeItemType(ITEM_KIND_BIT0 + 31, 1, VALUE_SECTION_WORK);
    EXPECT_EQ(OptGetItemAddress(ctx_, &probe), nullptr);
    EXPECT_EQ(OptReadItem(ctx_, &probe), 0);
    EXPECT_EQ(OptWriteItem(ctx_, &probe, 1), 0u);
    probe.type = MakeItemType(ITEM_KIND_BIT0 + 7, 1, VALUE_SECTION_WORK);
    EXPECT_NE(OptGetItemAddress(ctx_, &probe), nullptr);
}

TEST_F(OptValueBlock, WriteMarksItemAndContextButInitialWriteDoesNot) {
    ItemRecord* item = Item(ITEM_qdmScaleV);
    ASSERT_EQ(item->flags & ITEM_CHANGED_MASK, 0u);
    OptSetInitialItemValue(ctx_, ITEM_qdmScaleV, 150);
    EXPECT_EQ(OptGetInitialItemValue(ctx_, ITEM_qdmScaleV, nullptr), 150);
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmScaleV, nullptr), 0);
    EXPECT_EQ(item->flags & ITEM_CHANGED_MASK, 0u);
    EXPECT_EQ(ctx_->work->dirty, 0u);

    const uint64_t otherFlags = item->flags & ~ITEM_CHANGED_MASK;
    OptSetItemValue(ctx_, ITEM_qdmScaleV, 75);
    EXPECT_EQ(item->flags & ITEM_CHANGED_MASK, ITEM_CHANGED);
    EXPECT_EQ(item->flags & ~ITEM_CHANGED_MASK, otherFlags);
    EXPECT_EQ(ctx_->work->dirty, 1u);
    EXPECT_EQ(OptGetInitialItemValue(ctx_, ITEM_qdmScaleV, nullptr), 150);

    // The lock-default block is a third, separate copy.
    OptGetLockDefaultItemAddress(ctx_, item)[0] = 99;
    EXPECT_EQ(OptGetLockDefaultItemValue(ctx_, ITEM_qdmScaleV, nullptr), 99);
    EXPECT_EQ(OptReadLockDefaultItem(ctx_, item), 99);
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmScaleV, nullptr), 75);

    // Writes to nothing change nothing.
    ctx_->work->dirty = 0;
    EXPECT_EQ(OptSetItemValue(ctx_, 1556, 1), 0u);
    EXPECT_EQ(OptWriteItem(ctx_, nullptr, 1), 0u);
    EXPECT_EQ(OptSetItemValue(nullptr, ITEM_qdmScaleV, 1), 0u);
    EXPECT_EQ(ctx_->work->dirty, 0u);
}

TEST_F(OptValueBlock, ScaleHCopiesToScaleVOnlyForScaleType1) {
    struct Case {
        int64_t scaleType;
        bool coupled;
    };
    const Case cases[] = {{0, false}, {1, true}, {2, false}, {255, false}, {257, true}};  // u8: 257 stores 1
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scaleType);
        OptSetItemValue(ctx_, ITEM_qdmScaleType, c.scaleType);
        OptSetItemValue(ctx_, ITEM_qdmScaleV, 100);
        Item(ITEM_qdmScaleV)->flags &= ~ITEM_CHANGED_MASK;
        OptSetItemValue(ctx_, ITEM_qdmScaleH, 250);
        EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmScaleH, nullptr), 250);
        EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmScaleV, nullptr), c.coupled ? 250 : 100);
        EXPECT_EQ(Item(ITEM_qdmScaleV)->flags & ITEM_CHANGED_MASK, c.coupled ? ITEM_CHANGED : 0u);
    }
    // The initial snapshot has no side effects.
    OptSetItemValue(ctx_, ITEM_qdmScaleType, 1);
    OptSetInitialItemValue(ctx_, ITEM_qdmScaleType, 1);
    OptSetInitialItemValue(ctx_, ITEM_qdmScaleH, 40);
    EXPECT_EQ(OptGetInitialItemValue(ctx_, ITEM_qdmScaleV, nullptr), 0);
}

TEST_F(OptValueBlock, PendingUpdateWord) {
    struct Step {
        uint32_t add;
        uint32_t word;
    };
    const Step steps[] = {
        {0x00010002, 0x00010002},  // class 2, dependency bit 16
        {0x00000003, 0x00010003},  // a new class replaces the old one
        {0x00040000, 0x00040000 | 0x00010003},
        {0x00000000, 0x00000000},  // 0 clears the word
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(OptAddPendingUpdates(ctx_, steps[i].add), steps[i].word);
        EXPECT_EQ(OptGetPendingUpdates(ctx_), steps[i].word);
    }

    // Clearing bits 28-31 also clears them in the undo levels' words.
    uint32_t* words = ctx_->work->pendingWords;
    for (size_t level = 0; level < CONTEXT_UNDO_LEVELS; ++level) words[level] = 0x30010000;
    OptAddPendingUpdates(ctx_, 0x30020005);
    OptClearPendingUpdates(ctx_, 0x10020000);
    EXPECT_EQ(OptGetPendingUpdates(ctx_), 0x20000005u);
    for (size_t level = 0; level < CONTEXT_UNDO_LEVELS; ++level) EXPECT_EQ(words[level], 0x20010000u);
    OptClearPendingUpdates(ctx_, 0x00000005);
    EXPECT_EQ(OptGetPendingUpdates(ctx_), 0x20000000u);
    for (size_t level = 0; level < CONTEXT_UNDO_LEVELS; ++level) EXPECT_EQ(words[level], 0x20010000u);

    EXPECT_EQ(OptAddPendingUpdates(nullptr, 1), 0u);
    EXPECT_EQ(OptGetPendingUpdates(nullptr), 0u);
    OptClearPendingUpdates(nullptr, 1);
}

TEST_F(OptValueBlock, WriteAddsUpdateBitsWithinTheMask) {
    ItemRecord* item = Item(ITEM_qdmScaleV);
    struct Case {
        uint64_t updateBits;
        uint32_t answer;  // also the word afterwards when non-zero
    };
    const Case cases[] = {
        {0, 0},
        {0x00020000, 0x00020000},
        {0x00000004, 0},            // outside the mask: not added
        {0x20000000, 0},
        {0x01040008, 0x01040000},   // only the masked bits
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        OptAddPendingUpdates(ctx_, 0);
        item->updateBits = cases[i].updateBits;
        EXPECT_EQ(OptWriteItem(ctx_, item, 7), cases[i].answer);
        EXPECT_EQ(OptGetPendingUpdates(ctx_), cases[i].answer);
    }
}

TEST_F(OptValueBlock, ValueMapsConvertBothWays) {
    ItemRecord* paper = Item(ITEM_dmPaperSize);
    ItemRecord* preset = Item(ITEM_qdmPresetNo);
    ItemRecord* plain = Item(ITEM_qdmScaleV);  // no value map
    struct Case {
        ItemRecord* item;
        int64_t stored;
        int64_t ui;
        bool inMap;
    };
    const Case cases[] = {
        {paper, 1, 48, true},   {paper, 2, 2, false},    // UI id 0xFFFF: no choice
        {paper, 9, 54, true},   {paper, 4, 4, false},    // not in the map at all
        {preset, -1, 118, true}, {preset, 0, 119, true},
        {plain, 7, 7, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        EXPECT_EQ(OptStoredToUiValue(ctx_, c.item, c.stored), c.ui);
        EXPECT_EQ(OptIsValueInValueMap(ctx_, c.item, c.stored), c.inMap ? TRUE : FALSE);
        if (c.inMap) {
            EXPECT_EQ(OptUiToStoredValue(ctx_, c.item, c.ui), c.stored);
        }
    }
    EXPECT_EQ(OptUiToStoredValue(ctx_, paper, 12345), 12345);
    EXPECT_EQ(OptStoredToUiValue(ctx_, nullptr, 5), 5);
    EXPECT_EQ(OptUiToStoredValue(ctx_, nullptr, 5), 5);
    EXPECT_EQ(OptIsValueInValueMap(ctx_, nullptr, 5), FALSE);

    // Through the item: the UI setter stores the mapped value, the UI getter maps it back.
    OptSetItemUiValueById(ctx_, ITEM_qdmPresetNo, 118);
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmPresetNo, nullptr), -1);
    EXPECT_EQ(OptGetItemUiValueById(ctx_, ITEM_qdmPresetNo, nullptr), 118);
    OptSetItemUiValue(ctx_, paper, 48);
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_dmPaperSize, nullptr), 1);
    EXPECT_EQ(OptGetItemUiValue(ctx_, paper), 48);
}

TEST_F(OptValueBlock, TwoHalfValueMapsFollowOrientation) {
    ItemRecord* duplex = Item(ITEM_qdmDuplexType);
    ItemRecord* staple = Item(ITEM_qdmStapleType);
    struct Case {
        int64_t orientation;
        ItemRecord* item;
        int64_t stored;
        int64_t ui;
    };
    const Case cases[] = {
        {DMORIENT_PORTRAIT, duplex, 1, 6329}, {DMORIENT_LANDSCAPE, duplex, 1, 6343},
        {DMORIENT_PORTRAIT, staple, 33, 6533}, {DMORIENT_LANDSCAPE, staple, 33, 6633},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        OptSetItemValue(ctx_, ITEM_dmOrientation, c.orientation);
        EXPECT_EQ(OptStoredToUiValue(ctx_, c.item, c.stored), c.ui);
        EXPECT_EQ(OptUiToStoredValue(ctx_, c.item, c.ui), c.stored);
        EXPECT_TRUE(OptIsValueInValueMap(ctx_, c.item, c.stored));
    }
    // A UI id of the other half is no choice in this one.
    OptSetItemValue(ctx_, ITEM_dmOrientation, DMORIENT_PORTRAIT);
    EXPECT_EQ(OptUiToStoredValue(ctx_, duplex, 6343), 6343);
    OptSetItemUiValue(ctx_, duplex, 6329);
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmDuplexType, nullptr), 1);
}

// ----------------------------------------------------------------- text items

std::u16string ItemText(DriverContext* ctx, ItemRecord* item) {
    std::vector<WCHAR> dest(CONTEXT_TEXT_BUFFER_CCH, 0);
    if (OptGetItemText(ctx, item, dest.data()) == nullptr) return u"<null>";
    return std::u16string(dest.data());
}

TEST_F(OptValueBlock, TextItemsRoundTripAndCutToWidth) {
    ItemRecord* wide = Item(ITEM_dmDeviceName);  // 64 bytes: 31 characters and the terminator
    ItemRecord* narrow = Item(ITEM_qdmUserCode);  // 9 bytes: 8 characters and the terminator
    const std::u16string longWide(40, u'W');
    struct Case {
        ItemRecord* item;
        std::u16string text;
        std::u16string stored;
    };
    const Case cases[] = {
        {wide, u"Office printer", u"Office printer"},
        {wide, longWide, longWide.substr(0, 31)},
        {wide, u"", u""},
        {narrow, u"ABC123", u"ABC123"},
        {narrow, u"ABCDEFGHIJKL", u"ABCDEFGH"},
        {narrow, u"ABCDEFGH", u"ABCDEFGH"},
        {narrow, u"caf\u00E9", u"caf\u00E9"},  // 1252: one byte
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        // A longer earlier value must not show through.
        OptSetItemText(ctx_, c.item, u"0123456789012345678901234567890123456789");
        c.item->flags &= ~ITEM_CHANGED_MASK;
        const uint8_t* p = OptSetItemText(ctx_, c.item, c.text.c_str());
        EXPECT_EQ(p, OptGetItemAddress(ctx_, c.item));
        EXPECT_EQ(c.item->flags & ITEM_CHANGED_MASK, ITEM_CHANGED);
        EXPECT_EQ(ItemText(ctx_, c.item), c.stored);
        const uint32_t width = ItemTypeWidth(c.item->type);
        const size_t unit = c.item == wide ? 2 : 1;
        for (size_t b = c.stored.size() * unit; b < width; ++b) EXPECT_EQ(p[b], 0) << "byte " << b;
    }
    EXPECT_EQ(OptSetItemText(ctx_, wide, nullptr), nullptr);
    EXPECT_EQ(OptSetItemText(ctx_, nullptr, u"x"), nullptr);
    WCHAR dest[8] = {};
    EXPECT_EQ(OptGetItemText(ctx_, wide, nullptr), nullptr);
    EXPECT_EQ(OptGetItemText(ctx_, nullptr, dest), nullptr);
}

// ---------------------------------------------------------------- description-file values

// The sample printer's resource module holds the UI strings the values name.
class OptValueOrText : public SamplePrinterTest {};

TEST_F(OptValueOrText, TextItemsTakeTheUiStringTheValueNames) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    OptSetItemValue(ctx, ITEM_qdmDspUnit, 1);  // inches: the unit label is completed to "inch"
    struct Case {
        uint16_t item;
        int64_t value;
        const char16_t* text;
    };
    const Case cases[] = {
        {ITEM_qdmHFFontName, 100, u"Printer Settings"},  // 8-bit text
        {ITEM_dmFormName, 100, u"Printer Settings"},     // UTF-16 text
        {ITEM_dmFormName, 153, u"inch"},                 // completed with the current values
        {ITEM_wdmDriverVersion, 100, u"Printer "},       // cut to the item's 9 bytes
        {ITEM_qdmHFFontName, 0, u""},                    // string 0 names no text
        {ITEM_qdmHFFontName, 65000, u""},                // no such string
        {ITEM_qdmHFFontName, -1, u""},                   // beyond the 16-bit ids
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        ItemRecord* item = OptFindItem(ctx, c.item);
        ASSERT_NE(item, nullptr);
        OptSetItemText(ctx, item, u"Old");
        item->flags &= ~ITEM_CHANGED_MASK;
        OptSetItemValueOrText(ctx, c.item, c.value);
        EXPECT_EQ(Text(ctx, c.item), c.text);
        EXPECT_EQ(item->flags & ITEM_CHANGED_MASK, ITEM_CHANGED);
    }
}

TEST_F(OptValueOrText, OtherItemsTakeTheValueAndBytesAreNeverAnAddress) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    // Numbers: the value is a UI value, converted through the item's map.
    OptSetItemValueOrText(ctx, ITEM_dmPaperSize, 48);
    EXPECT_EQ(Value(ctx, ITEM_dmPaperSize), 1);
    OptSetItemValueOrText(ctx, ITEM_dmCopies, -3);
    EXPECT_EQ(Value(ctx, ITEM_dmCopies), -3);
    OptSetItemValueOrText(ctx, 1600, 5);  // no such item: nothing happens
    OptSetItemValueOrText(nullptr, ITEM_dmCopies, 5);

    // The model has no byte item: one text record is turned into one. A
    // value other than 0 is never read as the address of bytes (ASan would
    // see it); 0 clears the bytes.
    ItemRecord* item = OptFindItem(ctx, ITEM_qdmHFFontName);
    ASSERT_NE(item, nullptr);
    const ItemType saved = item->type;
    item->type = MakeItemType(ITEM_KIND_BYTES, ItemTypeWidth(saved), ItemTypeSection(saved));
    uint8_t* p = OptGetItemAddress(ctx, item);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xA5, ItemTypeWidth(saved));
    item->flags &= ~ITEM_CHANGED_MASK;
    OptSetItemValueOrText(ctx, ITEM_qdmHFFontName, 0x1234);
    EXPECT_EQ(p[0], 0xA5);
    EXPECT_EQ(p[ItemTypeWidth(saved) - 1], 0xA5);
    EXPECT_EQ(item->flags & ITEM_CHANGED_MASK, 0u);
    OptSetItemValueOrText(ctx, ITEM_qdmHFFontName, 0);
    for (uint32_t b = 0; b < ItemTypeWidth(saved); ++b) EXPECT_EQ(p[b], 0) << "byte " << b;
    EXPECT_EQ(item->flags & ITEM_CHANGED_MASK, ITEM_CHANGED);
    item->type = saved;
}

TEST_F(OptValueBlock, TextOfNumericItemReadsWrong) {
    ItemRecord* item = Item(ITEM_qdmScaleV);
    EXPECT_EQ(ItemText(ctx_, item), u"wrong");
}

TEST_F(OptValueBlock, UnterminatedNarrowTextStaysInsideDestination) {
    // All nine bytes of qdmUserCode non-zero: the reader fills exactly the
    // nine characters the destination is sized for (ASan sees any more).
    ItemRecord* item = Item(ITEM_qdmUserCode);
    std::memset(OptGetItemAddress(ctx_, item), 'Z', 9);
    std::vector<WCHAR> dest(9, u'#');
    ASSERT_NE(OptGetItemText(ctx_, item, dest.data()), nullptr);
    EXPECT_EQ(std::u16string(dest.data()), u"ZZZZZZZZ");

    ItemRecord* wide = Item(ITEM_dmDeviceName);
    std::memset(OptGetItemAddress(ctx_, wide), 0x41, 64);
    std::vector<WCHAR> wdest(32, u'#');
    ASSERT_NE(OptGetItemText(ctx_, wide, wdest.data()), nullptr);
    EXPECT_EQ(std::u16string(wdest.data()).size(), 31u);
}

TEST_F(OptValueBlock, WideTextCutKeepsSurrogatePairsWhole) {
    ItemRecord* wide = Item(ITEM_dmDeviceName);
    // 30 letters, then a pair that would straddle the 31-character limit.
    std::u16string text(30, u'a');
    text += u"\U0001F5A8";
    OptSetItemText(ctx_, wide, text.c_str());
    EXPECT_EQ(ItemText(ctx_, wide), std::u16string(30, u'a'));
    text = std::u16string(29, u'a').append(u"\U0001F5A8");
    OptSetItemText(ctx_, wide, text.c_str());
    EXPECT_EQ(ItemText(ctx_, wide), text);
}

class OptValueBlockDbcs : public PlatTest {
protected:
    void SetUp() override {
        PlatTest::SetUp();
        ASSERT_TRUE(PlatSetProfileValue("CodePage", "932"));
        ctx_ = TestCreateOptContext();
        ASSERT_NE(ctx_, nullptr);
    }
    void TearDown() override {
        TestFreeOptContext(ctx_);
        PlatTest::TearDown();
    }
    DriverContext* ctx_ = nullptr;
};

TEST_F(OptValueBlockDbcs, NarrowTextCutNeverSplitsDoubleByteCharacter) {
    ItemRecord* item = OptFindItem(ctx_, ITEM_qdmUserCode);  // 8 bytes of text
    ASSERT_NE(item, nullptr);
    struct Case {
        std::u16string text;
        std::u16string stored;
        size_t bytes;
    };
    const Case cases[] = {
        {u"\u3042\u3044", u"\u3042\u3044", 4},                                   // fits
        {u"\u3042\u3044\u3046\u3048", u"\u3042\u3044\u3046\u3048", 8},           // exactly 8 bytes
        {u"A\u3042\u3044\u3046\u3048", u"A\u3042\u3044\u3046", 7},               // 9 bytes: the last one goes
        {u"AB\u3042\u3044\u3046\u3048\u304A", u"AB\u3042\u3044\u3046", 8},     // many too long
        {u"A\uFF71\u3042\u3044\u3046\u3048", u"A\uFF71\u3042\u3044\u3046", 8}, // half-width kana: one byte
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        const uint8_t* p = OptSetItemText(ctx_, item, c.text.c_str());
        ASSERT_NE(p, nullptr);
        for (size_t b = c.bytes; b < 9; ++b) EXPECT_EQ(p[b], 0) << "byte " << b;
        EXPECT_NE(p[c.bytes - 1], 0);
        std::vector<WCHAR> dest(9, 0);
        ASSERT_NE(OptGetItemText(ctx_, item, dest.data()), nullptr);
        EXPECT_EQ(std::u16string(dest.data()), c.stored);
    }
}

// ---------------------------------------------------------------- buffer table

TEST(OptValueBlockBuffers, HandlesAreNotReusedWhileLive) {
    std::vector<uint32_t> handles;
    std::set<uint32_t> seen;
    for (int i = 0; i < 8; ++i) {
        void* block = GlobalAlloc(GPTR, 16);
        ASSERT_NE(block, nullptr);
        const uint32_t h = OptRegisterBuffer(block);
        ASSERT_NE(h, 0u);
        EXPECT_TRUE(seen.insert(h).second) << "handle " << h << " handed out twice";
        EXPECT_EQ(OptBufferFromHandle(h), block);
        handles.push_back(h);
    }
    // Releasing some and registering more never hands out a live handle.
    OptReleaseBuffer(handles[2]);
    OptReleaseBuffer(handles[5]);
    EXPECT_EQ(OptBufferFromHandle(handles[2]), nullptr);
    for (int i = 0; i < 4; ++i) {
        void* block = GlobalAlloc(GPTR, 16);
        const uint32_t h = OptRegisterBuffer(block);
        ASSERT_NE(h, 0u);
        for (size_t k = 0; k < handles.size(); ++k) {
            if (k != 2 && k != 5) {
                EXPECT_NE(h, handles[k]);
            }
        }
        EXPECT_EQ(OptBufferFromHandle(h), block);
        handles.push_back(h);
    }
    for (size_t k = 0; k < handles.size(); ++k)
        if (k != 2 && k != 5) OptReleaseBuffer(handles[k]);

    EXPECT_EQ(OptRegisterBuffer(nullptr), 0u);
    EXPECT_EQ(OptBufferFromHandle(0), nullptr);
    EXPECT_EQ(OptBufferFromHandle(0xFFFFFFFFu), nullptr);
    OptReleaseBuffer(0);
    OptReleaseBuffer(0xFFFFFFFFu);
}

TEST_F(OptValueBlock, FontItemsHoldHandlesInTheirWords) {
    void* table = GlobalAlloc(GPTR, 128 * 2);
    ASSERT_NE(table, nullptr);
    const uint32_t handle = OptRegisterBuffer(table);
    ASSERT_NE(handle, 0u);
    OptSetItemValue(ctx_, ITEM_qdmFontTable, handle);
    EXPECT_EQ(ItemTypeWidth(Item(ITEM_qdmFontTable)->type), 4u);
    EXPECT_EQ(OptBufferFromHandle(OptValueAsU32(OptGetItemValue(ctx_, ITEM_qdmFontTable, nullptr))), table);
    OptReleaseBuffer(handle);
}

// ------------------------------------------------- garbage section offsets

TEST_F(OptValueBlock, GarbageSectionOffsetsKeepEveryAccessInsideTheBlock) {
    // Each block is exactly VALUE_BLOCK_SIZE bytes from GlobalAlloc, so an
    // access through the stored offsets would leave it (ASan reports it).
    for (uint8_t* block : {ctx_->values, ctx_->work->initialValues, ctx_->work->lockDefaults})
        std::memset(block + BLOCK_SECTION_OFFSETS_AT, 0xFF, 6);
    EXPECT_EQ(OptGetSection2(ctx_), ctx_->values + 1236);
    EXPECT_EQ(OptGetSection3(ctx_), ctx_->values + 6500);

    std::vector<uint8_t> bytes(1044, 0x41);
    bytes.back() = 0;
    std::vector<WCHAR> text(CONTEXT_TEXT_BUFFER_CCH, 0);
    for (uint16_t i = 0; i < ctx_->items->count; ++i) {
        ItemRecord* item = &ctx_->items->rows[i];
        const uint32_t kind = ItemTypeKind(item->type);
        const bool isText = ItemKindIsAnsiText(kind) || ItemKindIsWideText(kind);
        OptWriteItem(ctx_, item, isText ? OptBytesAsValue(bytes.data()) : 0x7FFFFFFF);
        OptWriteInitialItem(ctx_, item, isText ? 0 : 1);
        OptReadItem(ctx_, item);
        OptReadInitialItem(ctx_, item);
        OptReadLockDefaultItem(ctx_, item);
        OptGetItemUiValue(ctx_, item);
        OptGetItemText(ctx_, item, text.data());
        if (isText) OptSetItemText(ctx_, item, u"\u3042 text that is longer than most text items of the model");
    }
    // The header bytes belong to items too: whatever they hold now, no
    // section moved.
    EXPECT_EQ(OptGetSection2(ctx_), ctx_->values + 1236);
    EXPECT_EQ(OptGetItemAddress(ctx_, Item(10434)), ctx_->values + 1236 + Item(10434)->offset);
    EXPECT_EQ(OptGetItemAddress(ctx_, Item(1555)), ctx_->values + 6500 + 3578);
    EXPECT_TRUE(ctx_->work->dirty);

    // Writing the offsets back restores the header.
    OptWriteSectionOffsets(ctx_->values);
    const uint8_t header[6] = {0, 0, 0xD4, 0x04, 0x64, 0x19};
    EXPECT_EQ(std::memcmp(ctx_->values + 361, header, 6), 0);
    OptWriteSectionOffsets(nullptr);
}

}  // namespace
