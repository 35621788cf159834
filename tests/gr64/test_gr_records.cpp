// The page records, byte for byte, from the record layouts: each writer on a
// unit device, its record read back from the writer's chunks.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "gr_unit_device.h"

namespace {

// Sixteen bytes in the order left, top, right, bottom. The casts keep the bit pattern of negative
// coordinates.
std::string Rect(int32_t l, int32_t t, int32_t r, int32_t b) {
    return U32(static_cast<uint32_t>(l)) + U32(static_cast<uint32_t>(t)) + U32(static_cast<uint32_t>(r)) +
           U32(static_cast<uint32_t>(b));
}

// The metric fields hold different numbers, so two of them swapped in a record would show up in
// the byte comparison.
FontSelection Font(const char* face, uint8_t kind) {
    FontSelection f{};
    f.kind = kind;
    f.charSet = 0;
    f.pitchAndFamily = 0x22;
    f.weight = 700;
    f.escapement = 90;
    f.emHeight = 50;
    f.emWidth = 25;
    f.internalLeading = 4;
    f.defaultChar = 0x2E;
    f.textKind = TEXT_KIND_CHARACTERS;
    // The structure starts zeroed and the last byte is left out of the copy, so the name stays
    // terminated even when it is cut.
    std::strncpy(f.faceName, face, sizeof f.faceName - 1);
    return f;
}

}  // namespace

TEST(GrPageRecords, FixedAndStateRecords) {
    const RECTL box = {100, 100, 200, 200};
    BrushColors colors{};
    colors.backgroundMode = 2;
    colors.foreground = 0x000000;
    colors.background = 0xFFFFFF;
    // The third colour, object kind 2 and host matching together raise the flag byte from 0x09 to
    // 0xD9, and the extra colour raises the length from 12 to 16.
    BrushColors three = colors;
    three.hasThird = 1;
    three.third = 0x0000FF;
    three.objectKind = 2;
    three.hostIcm = 1;
    struct Case {
        const char* name;
        // Some of the lambdas hold references to the locals above, so the table must not outlive
        // this test body.
        std::function<uint8_t*(RecordWriter*)> put;
        std::string bytes;
    };
    // Numbers go out low byte first: the pen width -3 is 0xFFFD in 16 bits and appears as FD FF. A
    // rectangle record is 8 bytes of header plus 16 for each rectangle, so 40 with both and 24
    // when the second is null.
    const std::vector<Case> cases = {
        {"page start", [](RecordWriter* w) { return GrPutPageStart(w, 4760, 6815, 600, 600); },
         Bytes({96, 0, 0, 0}) + U32(4760) + U32(6815) + U16(600) + U16(600)},
        {"page end", [](RecordWriter* w) { return GrPutPageEnd(w); }, Bytes({97, 0, 0, 0})},
        {"rop 0xF0 goes as 0xCC", [](RecordWriter* w) { return GrPutRop(w, 0xF0); }, Bytes({49, 0xCC, 0, 0})},
        {"rop 0x5A", [](RecordWriter* w) { return GrPutRop(w, 0x5A); }, Bytes({49, 0x5A, 0, 0})},
        {"background opaque", [](RecordWriter* w) { return GrPutBackgroundMode(w, 2); }, Bytes({50, 2, 0, 0})},
        {"pen", [](RecordWriter* w) { return GrPutPen(w, -3, 0xF0F0F0F0, 4); },
         Bytes({51, 4, 0xFD, 0xFF, 0xF0, 0xF0, 0xF0, 0xF0})},
        {"dash phase", [](RecordWriter* w) { return GrPutDashPhase(w, 9); }, Bytes({52, 9, 0, 0})},
        {"line cap", [](RecordWriter* w) { return GrPutLineCap(w, 2); }, Bytes({53, 2, 0, 0})},
        {"line join", [](RecordWriter* w) { return GrPutLineJoin(w, 2, 2560); }, Bytes({54, 2, 0, 0}) + U32(2560)},
        {"clip reset", [](RecordWriter* w) { return GrPutClipReset(w); }, Bytes({55, 0, 0, 0})},
        {"colour: foreground and background",
         [&](RecordWriter* w) { return GrPutColor(w, &colors); },
         Bytes({48, 12, 0x09, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0})},
        {"colour: three colours, text, host matching",
         [&](RecordWriter* w) { return GrPutColor(w, &three); },
         Bytes({48, 16, 0xD9, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0})},
        {"rectangle kind 1", [&](RecordWriter* w) { return GrPutRectangle(w, &box, &box, 1); },
         Bytes({16, 0, 1, 0, 40, 0, 0, 0}) + Rect(100, 100, 200, 200) + Rect(100, 100, 200, 200)},
        {"clip rectangle kind 5", [&](RecordWriter* w) { return GrPutRectangle(w, &box, nullptr, 5); },
         Bytes({16, 0, 5, 0, 24, 0, 0, 0}) + Rect(100, 100, 200, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh device for each case leaves its writer with just the one record, so the whole
        // chain can be compared.
        UnitDevice u;
        ASSERT_NE(c.put(u.writer()), nullptr);
        EXPECT_EQ(ChainBytes(u.writer()), c.bytes);
    }
}

TEST(GrPageRecords, Patterns) {
    // Header, then 32 x 32 bits of pattern at most.
    struct Brush {
        // The writer is given only the address of this header, yet the bits below are expected in
        // the record. They must therefore follow the header directly; a member placed between the
        // two would break the test.
        RealizedBrush head;
        // Room for more than the largest case, which uses 3072 bytes.
        uint8_t bits[64 * 64 * 3];
    };
    static Brush b;
    std::memset(&b, 0, sizeof b);
    // The factor 7 is odd, so the values run through all 256 bytes before they repeat, and a copy
    // that starts a few bytes off is noticed.
    for (size_t i = 0; i < sizeof b.bits; ++i) b.bits[i] = static_cast<uint8_t>(i * 7 + 1);
    struct Case {
        const char* name;
        uint16_t kind;
        int16_t bpp;
        uint16_t size;
        uint32_t hostIcm;
        // Bytes 4 and 5 are the pattern size, low byte first: 3072 is 0x0C00 and appears as 00 0C.
        std::string head;  // the first 6 bytes
        uint32_t data;     // pattern bytes
        // The 6 bytes of head plus the pattern, rounded up to a multiple of 4: 6 + 32 = 38 gives
        // 40, and 6 + 3072 = 3078 gives 3080. A solid record has no pattern and still takes 8.
        uint32_t length;
    };
    const Case cases[] = {
        {"solid slot", 0, 0, 0, 0, Bytes({64, 0, 0, 1, 0, 0}), 0, 8},
        {"solid with host matching", 0, 0, 32, 1, Bytes({64, 0x40, 32, 1, 0, 0}), 0, 8},
        {"16 x 16 monochrome", 2, 1, 16, 0, Bytes({64, 0x80, 16, 1, 32, 0}), 32, 40},
        {"32 x 32 1-bit colour", 3, 1, 32, 0, Bytes({64, 0x80, 32, 1, 128, 0}), 128, 136},
        {"32 x 32 24-bit colour", 3, 24, 32, 1, Bytes({64, 0xC1, 32, 1, 0x00, 0x0C}), 3072, 3080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b.head = RealizedBrush{c.kind, 0, 0, 0, 0xFFFFFF, c.bpp, c.size, c.hostIcm};
        UnitDevice u;
        ASSERT_NE(GrPutPattern(u.writer(), &b.head), nullptr);
        const std::string got = ChainBytes(u.writer());
        ASSERT_EQ(got.size(), c.length);
        EXPECT_EQ(got.substr(0, 6), c.head);
        EXPECT_EQ(got.substr(6, c.data), std::string(reinterpret_cast<const char*>(b.bits), c.data));
        EXPECT_EQ(got.substr(6 + c.data), std::string(c.length - 6 - c.data, '\0'));
    }
    // No brush, another kind, or another depth: nothing.
    UnitDevice u;
    // The refusals share one device, so a single look at the chain afterwards shows that none of
    // them wrote even part of a record.
    EXPECT_EQ(GrPutPattern(u.writer(), nullptr), nullptr);
    b.head = RealizedBrush{1, 0, 0, 0, 0, 1, 32, 0};
    EXPECT_EQ(GrPutPattern(u.writer(), &b.head), nullptr);
    b.head = RealizedBrush{3, 0, 0, 0, 0, 8, 32, 0};
    EXPECT_EQ(GrPutPattern(u.writer(), &b.head), nullptr);
    // The chain is read before the origin call below, so this covers the refused patterns alone.
    EXPECT_EQ(ChainBytes(u.writer()), "");
    EXPECT_TRUE(GrPutPatternOrigin(u.writer(), &b.head));
}

TEST(GrPageRecords, FontRecords) {
    struct Case {
        const char* name;
        FontSelection font;
        // Chooses the writer in the loop: GrPutDownloadFont when true, otherwise GrPutDeviceFont.
        bool download;
        std::string bytes;
    };
    // Starts from the common values and then sets the style fields, the character set and the text
    // kind, so that their flags appear together in one word.
    FontSelection italic = Font("Gothic", FONT_KIND_OUTLINE);
    italic.italic = 1;
    italic.bold = italic.boldAgain = 1;
    italic.vertical = 1;
    italic.charSet = 1;
    italic.textKind = TEXT_KIND_GLYPH_INDICES;
    // Weight, escapement, height and width follow the flag word in the same order in both record
    // kinds. The weight travels here as a plain number.
    const std::string tail = U16(700) + U16(90) + U16(50) + U16(25);
    // The fields before the name add up to 4 + 2 + 8 + 2 + 4 + 2 + 2 = 24 bytes, and the 16-bit
    // length after the metrics counts the whole record. The download record has 8 zero bytes
    // between those fields and the name, which is why it is 40 long and not 32.
    const Case cases[] = {
        // "Arial": odd length, two NULs; 24 + 4 + 6 = 34 rounded down to 32.
        {"device font Arial", Font("Arial", FONT_KIND_DEVICE), false,
         Bytes({80, 0, 0, 0x22}) + U16(0x0008) + tail + U16(32) + U32(0) + U16(4) + U16(0x2E) + "Arial" +
             std::string(3, '\0')},
        // "Gothic": even length, one NUL; 24 + 4 + 6 = 34 -> 32.
        {"outline selection with every flag", italic, false,
         Bytes({80, 0, 1, 0x22}) + U16(0x0001 | 0x0002 | 0x0020 | 0x0200 | 0x0010 | 0x0080 | 0x0040 | 0x2000) +
             tail + U16(32) + U32(0) + U16(4) + U16(0x2E) + "Gothic" + std::string(2, '\0')},
        // Download font: the name from byte 32; 32 + 4 + 6 = 42 -> 40.
        {"download font", Font("Arial", FONT_KIND_BITMAP), true,
         Bytes({86, 0, 0x22, 0}) + U16(0x2000) + tail + U16(40) + U32(0) + U16(4) + U16(0x2E) +
             std::string(8, '\0') + "Arial" + std::string(3, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitDevice u;
        ASSERT_NE(c.download ? GrPutDownloadFont(u.writer(), &c.font) : GrPutDeviceFont(u.writer(), &c.font), nullptr);
        EXPECT_EQ(ChainBytes(u.writer()), c.bytes);
    }
}

TEST(GrPageRecords, CharacterAndGlyphRecords) {
    const RECTL box = {1, 2, 3, 4};
    const uint16_t codes[] = {0x41, 0x42, 0x43};
    const int16_t advances[] = {10, -20, 30};
    // Six bytes, deliberately not a multiple of 4, so the outline record has to pad: 36 + 6 = 42
    // gives 44.
    const uint8_t outline[] = {1, 0, 0, 0, 9, 9};
    const uint8_t bits[] = {0xAA, 0x55, 0xFF};
    // An entry goes out as three 16-bit values in this order, so two entries add 12 bytes to the
    // 36 before them and the run is 48 long.
    const GlyphRunEntry run[] = {{5, -1, 0x41}, {6, 0, 0x42}};
    struct Case {
        const char* name;
        std::function<uint8_t*(RecordWriter*)> put;
        std::string bytes;
    };
    const std::string boxBytes = U32(1) + U32(2) + U32(3) + U32(4);
    // The box and the position follow the 8 bytes of header, and a plain character ends at 8 + 16
    // + 8 + 4 = 36. A text run puts its advances before its codes; flag 0x80 marks one advance per
    // character, and without it a single advance serves the run, giving 44 bytes instead of 48. In
    // a bitmap record the value 64 is the offset at which the bits start, and it is 0 when no bits
    // are sent. Room of 8 for 3 bytes leaves 5 zero bytes at the end.
    const std::vector<Case> cases = {
        {"character", [&](RecordWriter* w) { return GrPutChar(w, &box, 7, -8, 0x3042); },
         Bytes({81, 0, 0, 0}) + U32(36) + boxBytes + U32(7) + U32(static_cast<uint32_t>(-8)) + U16(0x3042) + U16(0)},
        {"outline character", [&](RecordWriter* w) { return GrPutOutlineChar(w, &box, 7, 8, 0x41, outline, 6); },
         Bytes({81, 0, 1, 0}) + U32(44) + boxBytes + U32(7) + U32(8) + U16(0x41) + U16(0) +
             std::string(reinterpret_cast<const char*>(outline), 6) + std::string(2, '\0')},
        {"text run, one advance per character",
         [&](RecordWriter* w) { return GrPutTextRun(w, &box, 7, 8, codes, advances, 3, 3); },
         Bytes({82, 0, 0x80, 0}) + U32(48) + boxBytes + U32(7) + U32(8) + U16(3) + U16(0) + U16(10) +
             U16(static_cast<uint16_t>(-20)) + U16(30) + U16(0x41) + U16(0x42) + U16(0x43)},
        {"text run, one advance for all",
         [&](RecordWriter* w) { return GrPutTextRun(w, &box, 7, 8, codes, advances, 3, 1); },
         Bytes({82, 0, 0, 0}) + U32(44) + boxBytes + U32(7) + U32(8) + U16(3) + U16(0) + U16(10) + U16(0x41) +
             U16(0x42) + U16(0x43)},
        {"cached glyph, room 8 for 3 bytes",
         [&](RecordWriter* w) { return GrPutGlyphBitmap(w, TRUE, &box, 0, 0x41, 7, 8, -1, -2, 9, 3, bits, 8, 3, 2); },
         Bytes({83, 0, 0, 0}) + U32(72) + boxBytes + U32(7) + U32(8) + U32(64) + U32(static_cast<uint32_t>(-1)) +
             U32(static_cast<uint32_t>(-2)) + U32(9) + U32(3) + U32(3) + U32(0) + U16(0x41) + Bytes({2, 0}) +
             "\xAA\x55\xFF" + std::string(5, '\0')},
        {"uncached glyph sent again, no bits",
         [&](RecordWriter* w) { return GrPutGlyphBitmap(w, FALSE, &box, 0x40, 0x41, 7, 8, 0, 0, 9, 3, nullptr, 0, 0, 0); },
         Bytes({87, 0, 0x40, 0}) + U32(64) + boxBytes + U32(7) + U32(8) + U32(0) + U32(0) + U32(0) + U32(9) + U32(3) +
             U32(0) + U32(0) + U16(0x41) + Bytes({0, 0})},
        {"glyph definition",
         [&](RecordWriter* w) { return GrPutGlyphDefinition(w, 1, 0x41, 9, 3, bits, 3, 3, 0); },
         Bytes({84, 0, 1, 0}) + U32(32) + U32(3) + U32(9) + U32(3) + U32(0) + U16(0x41) + Bytes({0, 0}) +
             "\xAA\x55\xFF" + std::string(1, '\0')},
        {"glyph run", [&](RecordWriter* w) { return GrPutGlyphRun(w, &box, 3, 7, 8, run, 2); },
         Bytes({85, 0, 3, 0}) + U32(48) + boxBytes + U32(7) + U32(8) + U16(2) + U16(0) + U16(5) +
             U16(static_cast<uint16_t>(-1)) + U16(0x41) + U16(6) + U16(0) + U16(0x42)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitDevice u;
        ASSERT_NE(c.put(u.writer()), nullptr);
        EXPECT_EQ(ChainBytes(u.writer()), c.bytes);
    }
    UnitDevice u;
    // The definition accepted above passes 3 where this one passes 0 next to last. Even with bits
    // supplied, the call returns null and leaves the chain empty.
    EXPECT_EQ(GrPutGlyphDefinition(u.writer(), 0, 0x41, 9, 3, bits, 3, 0, 0), nullptr);
    EXPECT_EQ(ChainBytes(u.writer()), "");
}

TEST(GrPageRecords, OneBitImageWithSixBytePaletteStartsItsRowsAtByte62) {
    // 33 x 3, 1 bit: rows of 8 bytes; 56 + 6 + 24 = 86 -> 88.
    uint8_t rows[3][8];
    // The rows hold 1 to 8, 17 to 24 and 33 to 40. No value repeats and none is zero, so swapped
    // rows, a shift or padding taken for data would be seen.
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 8; ++i) rows[r][i] = static_cast<uint8_t>(r * 16 + i + 1);
    // An entry is sent as three bytes, low byte first, so 0x123456 becomes 56 34 12 and two
    // entries take 6 bytes.
    const uint32_t palette[2] = {0x000000, 0x123456};
    // The destination comes first, then the source rectangle, the format, the rows, the palette
    // with its count, and last whether the rows run bottom-up.
    GrImage img{10, 20, 33, 3, 0, 0, 33, 3, 0, &rows[0][0], palette, 2, FALSE};
    UnitDevice u;
    ASSERT_NE(GrPutImage(u.writer(), &img), nullptr);
    const std::string got = ChainBytes(u.writer());
    ASSERT_EQ(got.size(), 88u);
    // Right and bottom are exclusive: 10 + 33 = 43 and 20 + 3 = 23.
    const std::string head = Bytes({32, 0, 0, 0}) + U32(88) + Rect(10, 20, 43, 23) + U32(0) + U32(0) + U32(33) +
                             U32(3) + U32(10) + U32(20) + U32(33) + U32(3) + Bytes({0, 0, 0, 0x56, 0x34, 0x12});
    EXPECT_EQ(got.substr(0, 62), head);
    // The rows follow the palette at once, although 62 is not a multiple of 4. Only the end of the
    // record is padded, by the two zero bytes checked below.
    EXPECT_EQ(got.substr(62, 24), std::string(reinterpret_cast<const char*>(rows), 24));
    EXPECT_EQ(got.substr(86), std::string(2, '\0'));
}

TEST(GrPageRecords, ImageConversionsAndHandOver) {
    // One 24-bit row of two pixels (blue, green, red): red 255, then white.
    const uint8_t row[8] = {0, 0, 255, 255, 255, 255, 0, 0};
    // The two pixels take 6 bytes, and the row is stored with 2 more to reach 8.
    GrImage img{0, 0, 2, 1, 0, 0, 2, 1, 4, row, nullptr, 0, FALSE};
    struct Case {
        const char* name;
        // Grey output follows when either this is 0 or the colour setting below is 1. It takes 1
        // here and 2 there to keep 24 bits, unless print method 5 skips the conversion.
        uint32_t colorMachine;
        uint32_t color;
        uint32_t printMethod;
        int16_t banding;
        std::string bytes;
    };
    // These 48 bytes and the 8 of header put the rows at byte 56. Two grey pixels are padded to 4
    // bytes, giving 60; the 24-bit row of 8 gives 64.
    const std::string dest = Rect(0, 0, 2, 1) + U32(0) + U32(0) + U32(2) + U32(1) + U32(0) + U32(0) + U32(2) + U32(1);
    // The weights add up to 1024, so white stays 255. Pure red is 306 x 255 = 78030, and shifted
    // right by 10 that is 76.
    const Case cases[] = {
        // Monochrome device: 8-bit grey rows, (306 R + 601 G + 117 B) >> 10.
        {"grey on a monochrome device", 1, 1, 0, 0, Bytes({32, 0, 0x32, 0}) + U32(60) + dest + Bytes({76, 255, 0, 0})},
        {"grey on a monochrome machine", 0, 2, 0, 1, Bytes({32, 0, 0x32, 0x04}) + U32(60) + dest + Bytes({76, 255, 0, 0})},
        {"24-bit on a colour device", 1, 2, 0, 0,
         Bytes({32, 0, 0x24, 0}) + U32(64) + dest + std::string(reinterpret_cast<const char*>(row), 8)},
        {"print method 5 hands over: no conversion", 1, 1, 5, 0,
         Bytes({32, 0, 0x24, 0}) + U32(64) + dest + std::string(reinterpret_cast<const char*>(row), 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitDevice u;
        // The settings must be in place before the image is put, because they decide the row
        // format and with it the length of the record.
        u.device()->colorMachine = c.colorMachine;
        u.device()->color = c.color;
        u.device()->printMethod = c.printMethod;
        u.device()->banding = c.banding;
        ASSERT_NE(GrPutImage(u.writer(), &img), nullptr);
        EXPECT_EQ(ChainBytes(u.writer()), c.bytes);
    }
}

TEST(GrPageRecords, BottomUpRowsAndLargeImagesInPieces) {
    // 8-bit, 4 wide, 3 rows stored bottom-up: row 0 is the last in memory.
    uint8_t memory[3][4] = {{3, 3, 3, 3}, {2, 2, 2, 2}, {1, 1, 1, 1}};
    // The pointer names the top row of the picture, which is the last one in memory, and the TRUE
    // at the end makes the writer step backwards from it. Passing the start of the array with that
    // flag would read in front of it.
    GrImage img{0, 0, 4, 3, 0, 0, 4, 3, 2, &memory[2][0], nullptr, 0, TRUE};
    {
        UnitDevice u;
        ASSERT_NE(GrPutImage(u.writer(), &img), nullptr);
        EXPECT_EQ(ChainBytes(u.writer()).substr(56), Bytes({1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}));
    }
    // 1-bit rows of 65,536 bytes: 16 rows per reservation of 1 MB.
    std::vector<uint8_t> big(65536u * 40u, 0x5A);
    // 524,288 pixels at one bit are 65,536 bytes a row, so the 40 rows go in pieces of 16, 16 and
    // 8.
    GrImage wide{0, 0, 524288, 40, 0, 0, 524288, 40, 0, big.data(), nullptr, 0, FALSE};
    UnitDevice u;
    // The output is bound before the image is put, so that what the writer sends is collected in
    // UnitDevice::written. The flush below then brings out what is still held in chunks.
    u.BindOutput();
    ASSERT_NE(GrPutImage(u.writer(), &wide), nullptr);
    ASSERT_TRUE(GrFlushRecords(u.writer()));
    // The record continues over several record blocks: their payloads joined.
    std::string got;
    // A block has 8 bytes of header, with its kind in byte 0 and its payload length at byte 4, not
    // counting the header. The condition ensures that a whole header is there before it is read.
    for (size_t at = 0; at + 8 <= UnitDevice::written.size();) {
        uint32_t n = 0;
        std::memcpy(&n, UnitDevice::written.data() + at + 4, 4);
        EXPECT_EQ(static_cast<uint8_t>(UnitDevice::written[at]), BLOCK_RECORDS);
        got += UnitDevice::written.substr(at + 8, n);
        at += 8 + n;
    }
    ASSERT_EQ(got.size(), 56u + 65536u * 40u);
    // The record's own length covers the whole image, 2,621,496 bytes, even though no single block
    // carries it all.
    EXPECT_EQ(got.substr(4, 4), U32(56u + 65536u * 40u));
    // The rows are all 0x5A, so any other byte after the 56 of header would mean a seam between
    // pieces left something in the data.
    EXPECT_EQ(got.find_first_not_of('\x5A', 56), std::string::npos);
}

TEST(GrCapabilityRecords, SizesHalftoneAndDefaultFont) {
    // 4,800 dots at 600 dpi are 2,032 tenths of a millimetre: 203 mm with
    // print area 2, else -203,200 micrometres.
    for (int16_t area : {0, 2}) {
        SCOPED_TRACE(area);
        UnitDevice u;
        RenderDevice* d = u.device();
        d->resolution = 600;
        d->printableWidthDots = 4800;
        // Multiplying before dividing keeps the precision in whole numbers: 4800 x 254 =
        // 1,219,200, and divided by 600 that is 2032.
        d->printableWidthMm10 = d->printableWidthDots * 254 / d->resolution;
        d->printArea = area;
        GDIINFO g{};
        GrFillGdiInfo(d, sizeof g, &g);
        EXPECT_EQ(d->printableWidthMm10, 2032);
        // The negative size is held in an unsigned field, so the expected value is cast the same
        // way and compares as its wrapped bit pattern.
        EXPECT_EQ(g.ulHorzSize, area == 2 ? 203u : static_cast<ULONG>(-203200));
        // At most the size given is written.
        GDIINFO part;
        // The fill value shows which bytes were touched. Eight bytes cover the version and the
        // field after it, so the horizontal size is the first that must keep its 0xEE bytes.
        std::memset(&part, 0xEE, sizeof part);
        GrFillGdiInfo(d, 8, &part);
        EXPECT_EQ(part.ulVersion, 0x500u);
        EXPECT_EQ(part.ulHorzSize, 0xEEEEEEEEu);
    }
    const struct {
        ULONG dpi, size;
    } sizes[] = {{600, 7}, {1200, 11}, {150, 3}, {300, 5}, {400, 7}, {2400, 15}, {1800, 13}, {900, 9}, {180, 5}};
    // In order of resolution the sizes never fall: 150 gives 3, 180 and 300 give 5, 400 and 600
    // give 7, then 900 gives 9, up to 15 at 2400. A value such as 180 or 900 shows which way the
    // steps between the common resolutions go.
    for (const auto& s : sizes) EXPECT_EQ(GrHalftonePatternSize(s.dpi, s.dpi), s.size) << s.dpi;
    // The results are the Windows character set numbers, 128 for Japanese Shift-JIS and 222 for
    // Thai. A code page without a match gives -1, which callers must tell apart from a real
    // character set.
    EXPECT_EQ(GrMapCharsetCodePage(932), 128);
    EXPECT_EQ(GrMapCharsetCodePage(874), 222);
    EXPECT_EQ(GrMapCharsetCodePage(437), -1);
}
