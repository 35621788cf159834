// Bitmaps of the resource scripts: generated DIB bytes and .bmp files found
// by id or name through FindResourceW/LoadResource, LoadBitmapW and
// LoadImageW; bitmap files loaded by path, good ones and malformed ones;
// and the script lines that are refused.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "errhandlingapi.h"
#include "libloaderapi.h"
#include "plat_fixture.h"
#include "plat_user_test.h"
#include "windows.h"
#include "winerror.h"

namespace {

// Adds no state of its own to PlatTest: a test that needs a script registers it itself, always
// with the same empty first argument, so a later registration takes the place of the earlier one.
// Bitmaps come back as plain byte vectors, through resource_bytes for resources and dib_of for
// handles, so whole DIBs can be compared with ==. The files to load are built by make_bmp from a
// BmpLayout, then written to the host directory that stands for drive C.
class PlatUserResources : public PlatTest {};

// One line for each generated depth: id or quoted name, width, height, bits per pixel, then the
// colour as 0xRRGGBB. The expected bytes in the first test depend on these values, so change both
// together.
const char kBitmaps[] =
    "bitmap 300 2 2 24 0x102030\n"
    "bitmap \"Logo\" 3 1 1 0xFF0000\n"
    "bitmap 301 1 1 8 0x00FF00\n"
    "bitmap 302 1 1 32 0xABCDEF\n";

// Reads little-endian. The top byte is made unsigned before its shift, because p[3] would
// otherwise be promoted to int and a value of 0x80 or more would reach the sign bit.
uint32_t u32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Returns an empty vector when the resource is not found, so callers can test absence with empty()
// and must check the size before they index.
std::vector<BYTE> resource_bytes(LPCWSTR name) {
    HRSRC info = FindResourceW(nullptr, name, RT_BITMAP);
    if (info == nullptr) return {};
    HGLOBAL data = LoadResource(nullptr, info);
    const BYTE* p = static_cast<const BYTE*>(LockResource(data));
    // The locked pointer carries no length; the size has to come from SizeofResource for the same
    // HRSRC.
    return p != nullptr ? std::vector<BYTE>(p, p + SizeofResource(nullptr, info)) : std::vector<BYTE>{};
}

TEST_F(PlatUserResources, BitmapsAreDibBytesByIdOrName) {
    ASSERT_TRUE(PlatRegisterResourceScript(u"", kBitmaps, nullptr));
    struct Case {
        LPCWSTR name;
        int width, height, bpp;
        // Header, colour table and rows padded to 4 bytes. For 300 a row is 2 * 3 = 6 bytes,
        // padded to 8, so two rows give 16; for 301 the table is 256 * 4 = 1024 and the single
        // pixel fills a row of 4.
        size_t size;
        std::vector<BYTE> tail;  // colour table entries or the first row, as they stand in the file
        // 40 in each row, the first byte after the info header: the table where there is one,
        // otherwise the pixels.
        size_t tailAt;
    } cases[] = {
        // rows of 8 bytes (6 of pixels, 2 of padding), blue-green-red
        {MAKEINTRESOURCEW(300), 2, 2, 24, 40 + 16, {0x30, 0x20, 0x10, 0x30, 0x20, 0x10, 0, 0}, 40},
        // two colour-table entries: the colour, then white; one row of 4 bytes of index 0
        {u"logo", 3, 1, 1, 40 + 8 + 4, {0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0}, 40},
        {MAKEINTRESOURCEW(301), 1, 1, 8, 40 + 1024 + 4, {0, 0xFF, 0, 0, 1, 1, 1, 0}, 40},
        {MAKEINTRESOURCEW(302), 1, 1, 32, 40 + 4, {0xEF, 0xCD, 0xAB, 0}, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpp);
        // The script says "Logo" and the case asks for "logo", so this lookup also checks that
        // names match without regard to case.
        const std::vector<BYTE> dib = resource_bytes(c.name);
        // Must stop the test on a mismatch, since the lines below read fixed offsets and would run
        // off an empty vector.
        ASSERT_EQ(dib.size(), c.size);
        EXPECT_EQ(u32(&dib[0]), 40u);
        EXPECT_EQ(u32(&dib[4]), static_cast<uint32_t>(c.width));
        EXPECT_EQ(u32(&dib[8]), static_cast<uint32_t>(c.height));
        // Planes, a 16-bit field that has to be 1; the bit count follows it at offset 14.
        EXPECT_EQ(dib[12] | dib[13] << 8, 1);
        EXPECT_EQ(dib[14] | dib[15] << 8, c.bpp);
        EXPECT_EQ(u32(&dib[16]), 0u);  // BI_RGB
        EXPECT_EQ(std::vector<BYTE>(dib.begin() + static_cast<long>(c.tailAt),
                                    dib.begin() + static_cast<long>(c.tailAt + c.tail.size())),
                  c.tail);
        // LoadBitmapW: one handle per resource, over the same bytes.
        HBITMAP bitmap = LoadBitmapW(nullptr, c.name);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(LoadBitmapW(nullptr, c.name), bitmap);
        const BYTE* bytes = nullptr;
        DWORD size = 0;
        // Hands out a pointer and a size rather than a copy; the bytes are copied into a vector
        // only for the comparison.
        ASSERT_TRUE(PlatUserGetBitmapDib(bitmap, &bytes, &size));
        EXPECT_EQ(std::vector<BYTE>(bytes, bytes + size), dib);
    }
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(303), RT_BITMAP), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    // 300 exists, but only as RT_BITMAP, so here the type is what cannot be found and the error
    // differs from that of an unknown id.
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(300), MAKEINTRESOURCEW(6)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
    EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(303)), nullptr);
    // The address of a function is not null, yet no FindResourceW call returned it; LoadResource
    // has to tell it from a real handle and return null.
    EXPECT_EQ(LoadResource(nullptr, reinterpret_cast<HRSRC>(&u32)), nullptr);
    EXPECT_FALSE(PlatUserGetBitmapDib(nullptr, nullptr, nullptr));
}

TEST_F(PlatUserResources, DataStaysValidWhenTheScriptIsReplaced) {
    ASSERT_TRUE(PlatRegisterResourceScript(u"", kBitmaps, nullptr));
    HRSRC old = FindResourceW(nullptr, MAKEINTRESOURCEW(302), RT_BITMAP);
    const BYTE* oldBytes = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, old)));
    ASSERT_NE(oldBytes, nullptr);
    // Registers with the same first argument as before, so this one-line script replaces all four
    // bitmaps, not just 302.
    ASSERT_TRUE(PlatRegisterResourceScript(u"", "bitmap 302 1 1 32 0x000001\n", nullptr));
    EXPECT_EQ(oldBytes[40], 0xEF);  // still readable, unchanged
    const std::vector<BYTE> now = resource_bytes(MAKEINTRESOURCEW(302));
    ASSERT_EQ(now.size(), 44u);
    // The colour 0x000001 is stored blue first, so its low byte stands at offset 40, where the old
    // data has 0xEF.
    EXPECT_EQ(now[40], 0x01);
    // The new script has no such line: replacing does not merge with what was registered before.
    EXPECT_TRUE(resource_bytes(u"Logo").empty());
}

TEST_F(PlatUserResources, BadBitmapLinesAreRefused) {
    // Each line is registered as a script of its own, so the reported line is 1 for all of them.
    // Of the two without a note, one lacks the colour and the other has "files" where the keyword
    // is "file".
    for (const char* line : {
             "bitmap 1 0 1 24 0\n",          // no width
             "bitmap 1 1 4097 24 0\n",       // too tall
             "bitmap 1 1 1 16 0\n",          // a depth not generated
             "bitmap 1 1 1 24 0x1000000\n",  // not a colour
             "bitmap \"\" 1 1 24 0\n",       // empty name
             "bitmap 70000 1 1 24 0\n",      // id too big
             "bitmap 1 1 1 24\n",
             "bitmap 1 file \"logo.bmp\"\n",  // not a full path
             "bitmap 1 file C:\\x.bmp\n",     // not a text
             "bitmap 1 files \"C:\\\\x.bmp\"\n",
         }) {
        SCOPED_TRACE(line);
        // Starts at 0, which is no line number, so the 1 expected below can only come from the
        // call.
        DWORD bad = 0;
        EXPECT_FALSE(PlatRegisterResourceScript(u"", line, &bad));
        EXPECT_EQ(bad, 1u);
    }
}

// ---------------------------------------------------------------- bitmap files

// A .bmp file as a writer would make it: file header, info header of
// headerSize bytes, masks after a 40-byte header, colour table, pixels
// (rows of zero bytes unless given), profile; the file header's size and
// offset fit what was written.
struct BmpLayout {
    // The defaults describe a valid 24-bit image with 16 bytes of pixels, a file of 14 + 40 + 16 =
    // 70 bytes. A negative height means that the rows run from top to bottom.
    int32_t width = 2, height = 2;
    uint16_t bpp = 24;
    // 0 is uncompressed, 1 RLE8, 2 RLE4 and 3 colour masks; make_bmp fills in pixels by itself
    // only for values other than 1 and 2.
    uint32_t compression = 0;
    uint32_t headerSize = 40;
    // Kept apart from tableEntries so that header and contents can differ: mono() leaves this 0,
    // which stands for the full table of the depth, while it writes two entries.
    uint32_t colours = 0;      // biClrUsed
    uint32_t tableEntries = 0; // colour table entries written
    // Written inside the header when headerSize is above 40, otherwise right behind it; both ways
    // the first mask is at file offset 54.
    std::vector<uint32_t> masks;
    std::string pixels;        // "" = zero rows of the right size
    std::string profile;       // embedded after the pixels (124-byte header)
};

// Overwrites the low bytes of v in place, least significant first, and never grows the string: at
// + bytes must not exceed its size. Writing 62 in 4 bytes gives 3E 00 00 00.
void put(std::string* s, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) (*s)[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// Builds the sections separately and joins them last, because the pixel offset depends on the
// masks and table, and the file size on everything. It checks nothing, so a layout can describe an
// invalid file.
std::string make_bmp(const BmpLayout& b) {
    // Zero-filled, so a header field that is not set below reads as 0. headerSize must be large
    // enough for the fixed offsets used here, and 124 when there is a profile.
    std::string head(14 + b.headerSize, '\0');
    head[0] = 'B';
    head[1] = 'M';
    put(&head, 14, b.headerSize, 4);
    put(&head, 18, static_cast<uint32_t>(b.width), 4);
    put(&head, 22, static_cast<uint32_t>(b.height), 4);
    put(&head, 26, 1, 2);
    put(&head, 28, b.bpp, 2);
    put(&head, 30, b.compression, 4);
    put(&head, 46, b.colours, 4);
    std::string masks;
    for (size_t i = 0; i < b.masks.size(); ++i) {
        if (b.headerSize > 40) {
            put(&head, 54 + 4 * i, b.masks[i], 4);
        } else {
            // Room is added first, because put only overwrites.
            masks += std::string(4, '\0');
            put(&masks, 4 * i, b.masks[i], 4);
        }
    }
    // Table and pixels get different filler bytes, so a DIB copied from the wrong offset does not
    // compare equal.
    std::string table(b.tableEntries * 4, '\x11');
    std::string pixels = b.pixels;
    // The length of an RLE stream does not follow from width and height, so such a layout has to
    // bring its own pixels.
    if (pixels.empty() && b.compression != 1 && b.compression != 2) {
        // Bits of a row rounded up to whole 32-bit units: 3 pixels of 1 bit give (3 + 31) / 32 * 4
        // = 4 bytes, 2 pixels of 24 bits give (48 + 31) / 32 * 4 = 8.
        const size_t stride = (static_cast<size_t>(b.width) * b.bpp + 31) / 32 * 4;
        pixels.assign(stride * static_cast<size_t>(b.height < 0 ? -b.height : b.height), '\x22');
    }
    put(&head, 34, static_cast<uint32_t>(pixels.size()), 4);
    const size_t bitsAt = head.size() + masks.size() + table.size();
    put(&head, 10, static_cast<uint32_t>(bitsAt), 4);
    if (!b.profile.empty()) {
        put(&head, 14 + 56, 0x4D424544, 4);  // embedded
        // The profile offset counts from the info header, not from the start of the file, hence
        // the - 14. With a 124-byte header and 16 bytes of pixels it is 138 + 16 - 14 = 140.
        put(&head, 14 + 112, static_cast<uint32_t>(bitsAt + pixels.size() - 14), 4);
        put(&head, 14 + 116, static_cast<uint32_t>(b.profile.size()), 4);
    }
    std::string file = head + masks + table + pixels + b.profile;
    // Written into the joined string, as the total is not known while head is being filled.
    put(&file, 2, static_cast<uint32_t>(file.size()), 4);
    return file;
}

// Common layouts.
BmpLayout rgb24() { return BmpLayout{}; }
// The smallest layout with a colour table: 14 + 40 + 8 + 4 = 66 bytes. Several tests rely on this
// size and on the pixels starting at offset 62.
BmpLayout mono() {
    BmpLayout b;
    b.width = 3;
    b.height = 1;
    b.bpp = 1;
    b.tableEntries = 2;
    return b;
}
// Masks of 5, 6 and 5 bits that touch without overlapping; the malformed cases break them one at a
// time at offsets 54, 58 and 62. A row is 2 * 16 bits, so the pixels take 8 bytes.
BmpLayout fields16() {
    BmpLayout b;
    b.bpp = 16;
    b.compression = 3;
    b.masks = {0xF800, 0x07E0, 0x001F};
    return b;
}
// The stream goes into the file as it is, for an image of 4 by 2 pixels; the broken streams are
// written against these dimensions.
BmpLayout rle8(const std::string& stream) {
    BmpLayout b;
    b.width = 4;
    b.height = 2;
    b.bpp = 8;
    b.compression = 1;
    b.tableEntries = 256;
    b.pixels = stream;
    return b;
}
BmpLayout rle4(const std::string& stream) {
    BmpLayout b = rle8(stream);
    b.bpp = 4;
    b.compression = 2;
    b.tableEntries = 16;
    return b;
}
// Works on a copy and returns it, so a variation fits into one expression of a case table. The
// plain function pointer accepts only lambdas that capture nothing.
BmpLayout with(BmpLayout b, void (*change)(BmpLayout*)) {
    change(&b);
    return b;
}

// The length is given because the data contains zero bytes. First line: 01 05 is one pixel, 00 03
// 01 02 03 00 is three literal pixels and a padding byte, 00 00 ends the line. Second line: 00 02
// 01 00 skips one pixel, 03 07 fills the other three, and 00 01 ends the bitmap.
const std::string kRle8(  // two lines of 4 pixels: a run, an absolute run, end of line, a delta, end of bitmap
    "\x01\x05\x00\x03\x01\x02\x03\x00\x00\x00\x00\x02\x01\x00\x03\x07\x00\x01", 18);
// 04 12 is four pixels alternating between 1 and 2; 00 03 12 30 is three literal pixels packed two
// to a byte. The second line ends after three of four pixels, so a stream may stop before its last
// line is full.
const std::string kRle4("\x04\x12\x00\x00\x00\x03\x12\x30\x00\x01", 10);

// Reads the DIB of a loaded bitmap.
std::vector<BYTE> dib_of(HANDLE bitmap) {
    const BYTE* bytes = nullptr;
    DWORD size = 0;
    // Failure becomes an empty vector, which the size checks of the callers then catch.
    if (!PlatUserGetBitmapDib(static_cast<HBITMAP>(bitmap), &bytes, &size)) return {};
    return std::vector<BYTE>(bytes, bytes + size);
}

TEST_F(PlatUserResources, GoodBitmapFilesLoadAsTheirDib) {
    struct Case {
        const char* label;
        BmpLayout layout;
        size_t dibSize;  // header + masks + table + pixels (+ profile)
    } cases[] = {
        {"24 bpp", rgb24(), 40 + 16},
        {"1 bpp, whole table", mono(), 40 + 8 + 4},
        {"8 bpp, short table", with(mono(), [](BmpLayout* b) { b->bpp = 8; b->colours = 3; b->tableEntries = 3; }),
         40 + 12 + 4},
        {"16 bpp masks after the header", fields16(), 40 + 12 + 8},
        {"32 bpp masks in a 108-byte header",
         with(fields16(), [](BmpLayout* b) { b->bpp = 32; b->headerSize = 108; b->masks = {0xFF0000, 0xFF00, 0xFF}; }),
         108 + 16},
        {"top-down", with(rgb24(), [](BmpLayout* b) { b->height = -2; }), 40 + 16},
        {"optional table above 8 bpp", with(rgb24(), [](BmpLayout* b) { b->colours = 2; b->tableEntries = 2; }),
         40 + 8 + 16},
        {"RLE8", rle8(kRle8), 40 + 1024 + 18},
        {"RLE4", rle4(kRle4), 40 + 64 + 10},
        {"embedded profile", with(rgb24(), [](BmpLayout* b) { b->headerSize = 124; b->profile = "prof"; }),
         124 + 16 + 4},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].label);
        const std::string file = make_bmp(cases[i].layout);
        const std::string rel = "C/bmp/good" + std::to_string(i) + ".bmp";
        WriteHostFile(rel, file);
        // The file is written as C/bmp/good and opened as C:\BMP\good, so the lookup must ignore
        // case. The index is turned into a single character, which matches std::to_string only for
        // 0 to 9; the table has ten rows.
        const std::u16string path = u"C:\\BMP\\good" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u".bmp";
        HANDLE h = LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
        ASSERT_NE(h, nullptr) << GetLastError();
        // Loading an unchanged file again gives the same handle, and LR_SHARED makes no difference
        // to that.
        EXPECT_EQ(LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_SHARED), h);
        const std::vector<BYTE> dib = dib_of(h);
        ASSERT_EQ(dib.size(), cases[i].dibSize);
        // Packed files: the DIB is the file from its info header on.
        EXPECT_EQ(std::string(dib.begin(), dib.end()), file.substr(14));
    }

    // A gap before the pixels, bytes after them and no image size: the DIB
    // has the pixels right after the table and the size filled in.
    std::string file = make_bmp(mono());
    // Offset 62 is where the pixels of mono() begin; the four inserted bytes push them to 66, and
    // the header fields are then set to match.
    file.insert(14 + 40 + 8, "gap!");
    file += "tail";
    put(&file, 2, static_cast<uint32_t>(file.size()), 4);
    put(&file, 10, 14 + 40 + 8 + 4, 4);
    // An uncompressed image may leave its size at 0; the loader has to work out the 4 bytes that
    // are checked at DIB offset 20.
    put(&file, 34, 0, 4);
    WriteHostFile("C/bmp/gap.bmp", file);
    // 3 by 1 is the image's own size, so the request needs no stretching.
    HANDLE h = LoadImageW(nullptr, u"C:\\bmp\\gap.bmp", IMAGE_BITMAP, 3, 1, LR_LOADFROMFILE);
    ASSERT_NE(h, nullptr);
    const std::vector<BYTE> dib = dib_of(h);
    ASSERT_EQ(dib.size(), 40u + 8 + 4);
    EXPECT_EQ(u32(&dib[20]), 4u);
    // In the DIB the pixels start at 40 + 8 = 48, in the file at 66: the gap is dropped, and so is
    // the tail.
    EXPECT_EQ(std::string(dib.begin() + 48, dib.end()), file.substr(14 + 40 + 8 + 4, 4));
}

TEST_F(PlatUserResources, MalformedBitmapFilesAreRefused) {
    // Offsets in the file: 0 type, 2 size, 10 pixel offset, 14 header size,
    // 18 width, 22 height, 26 planes, 28 bit count, 30 compression,
    // 34 image size, 46 colours used, 54 masks, 14 + 112 profile offset.
    struct Patch {
        size_t at;
        uint32_t value;
        int bytes;
    };
    // Values sit just past a limit where possible: the 24-bit file has 70 bytes, so sizes of 71
    // and 69 are tried, and an image size of 15 for 16 bytes of pixels. Where a row cuts bytes and
    // sets the size field to 0, the field no longer claims more than the file holds. The RLE
    // streams break a 4 by 2 image, for example with a run of 5.
    struct Case {
        const char* label;
        BmpLayout layout;
        std::vector<Patch> patches;
        size_t cut;  // bytes taken off the end (after the patches)
    } cases[] = {
        {"not BM", rgb24(), {{0, 'X', 1}}, 0},
        {"shorter than a header", rgb24(), {}, 56 + 16 - 17},
        {"file size beyond the file", rgb24(), {{2, 71, 4}}, 0},
        {"file size cuts the pixels", rgb24(), {{2, 69, 4}}, 0},
        {"core header", rgb24(), {{14, 12, 4}}, 0},
        {"unknown header size", rgb24(), {{14, 64, 4}}, 0},
        {"header past the end", with(rgb24(), [](BmpLayout* b) { b->headerSize = 124; }), {{2, 0, 4}}, 20 + 16},
        {"width 0", rgb24(), {{18, 0, 4}}, 0},
        {"negative width", rgb24(), {{18, 0xFFFFFFFF, 4}}, 0},
        {"width too big", rgb24(), {{18, 32768, 4}}, 0},
        {"height 0", rgb24(), {{22, 0, 4}}, 0},
        {"height INT_MIN", rgb24(), {{22, 0x80000000, 4}}, 0},
        {"two planes", rgb24(), {{26, 2, 2}}, 0},
        {"bit count 2", rgb24(), {{28, 2, 2}}, 0},
        {"bit count 0", rgb24(), {{28, 0, 2}}, 0},
        {"JPEG", rgb24(), {{30, 4, 4}}, 0},
        {"RLE8 at 24 bpp", rgb24(), {{30, 1, 4}}, 0},
        {"RLE8 top-down", rle8(kRle8), {{22, 0xFFFFFFFE, 4}}, 0},
        {"masks at 24 bpp", rgb24(), {{30, 3, 4}}, 0},
        {"zero mask", fields16(), {{54, 0, 4}}, 0},
        {"overlapping masks", fields16(), {{58, 0xF800, 4}}, 0},
        {"mask with a hole", fields16(), {{62, 0x0015, 4}}, 0},
        {"mask wider than 16 bits", fields16(), {{62, 0x10000, 4}}, 0},
        {"masks past the end", with(fields16(), [](BmpLayout* b) { b->pixels = std::string(1, '\0'); }), {{2, 0, 4}}, 12},
        {"too many colours for 1 bpp", mono(), {{46, 3, 4}}, 0},
        {"table above 8 bpp over 256", rgb24(), {{46, 257, 4}}, 0},
        {"table past the pixel offset", mono(), {{10, 14 + 40 + 4, 4}}, 0},
        {"pixel offset past the end", rgb24(), {{10, 1000, 4}}, 0},
        {"pixels cut short", rgb24(), {{2, 0, 4}}, 1},
        {"image size too small", rgb24(), {{34, 15, 4}}, 0},
        {"RLE without image size", rle8(kRle8), {{34, 0, 4}}, 0},
        {"RLE image size past the end", rle8(kRle8), {{34, 19, 4}}, 0},
        {"RLE run past the line", rle8(std::string("\x05\x01\x00\x01", 4)), {}, 0},
        {"RLE absolute run past the line", rle8(std::string("\x00\x05\x01\x02\x03\x04\x05\x00\x00\x01", 10)), {}, 0},
        {"RLE absolute run past the data", rle8(std::string("\x00\x04\x01\x02", 4)), {}, 0},
        {"RLE delta out of the image", rle8(std::string("\x00\x02\x00\x03\x00\x01", 6)), {}, 0},
        {"RLE delta cut", rle8(std::string("\x00\x00\x00\x02\x01", 5)), {}, 0},
        {"RLE lines past the image", rle8(std::string("\x00\x00\x00\x00\x00\x00\x00\x01", 8)), {}, 0},
        {"RLE without end of bitmap", rle8(std::string("\x04\x01\x00\x00", 4)), {}, 0},
        {"RLE4 absolute run past the data", rle4(std::string("\x00\x05\x12\x34", 4)), {}, 0},
        {"profile past the end",
         with(rgb24(), [](BmpLayout* b) { b->headerSize = 124; b->profile = "prof"; }), {{14 + 116, 5, 4}}, 0},
        {"profile inside the header",
         with(rgb24(), [](BmpLayout* b) { b->headerSize = 124; b->profile = "prof"; }), {{14 + 112, 0, 4}}, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].label);
        std::string file = make_bmp(cases[i].layout);
        // Patches come before the cut, as put needs the bytes it overwrites to be there.
        for (const Patch& p : cases[i].patches) put(&file, p.at, p.value, p.bytes);
        file.resize(file.size() - cases[i].cut);
        // The same path is rewritten for each case, so each load has to see the new contents.
        WriteHostFile("C/bmp/bad.bmp", file);
        // Every case expects the same error, so one left over from the case before would hide a
        // call that sets none.
        SetLastError(0);
        EXPECT_EQ(LoadImageW(nullptr, u"C:\\bmp\\bad.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    }
}

TEST_F(PlatUserResources, LoadImageCallsAndScriptFileBitmaps) {
    WriteHostFile("C/res/logo.bmp", make_bmp(mono()));
    WriteHostFile("C/res/bad.bmp", "BM");
    // Registration succeeds although one file is malformed and another does not exist; their
    // errors appear when the bitmaps are used. A backslash is escaped twice, once for C++ and once
    // for the script's quoted text.
    ASSERT_TRUE(PlatRegisterResourceScript(u"", "bitmap 310 file \"C:\\\\res\\\\logo.bmp\"\n"
                                                "bitmap \"Broken\" file \"C:\\\\res\\\\bad.bmp\"\n"
                                                "bitmap \"Gone\" file \"C:\\\\res\\\\none.bmp\"\n"
                                                "bitmap 311 2 2 24 0x102030\n",
                                           nullptr));
    // A script bitmap from a file: the same DIB through every loader.
    HBITMAP fromScript = LoadBitmapW(nullptr, MAKEINTRESOURCEW(310));
    ASSERT_NE(fromScript, nullptr);
    // Both loaders give the same handle for one resource.
    EXPECT_EQ(LoadImageW(nullptr, MAKEINTRESOURCEW(310), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR), fromScript);
    EXPECT_EQ(resource_bytes(MAKEINTRESOURCEW(310)), dib_of(fromScript));
    EXPECT_EQ(dib_of(fromScript).size(), 40u + 8 + 4);
    HANDLE fromFile = LoadImageW(nullptr, u"c:\\RES\\logo.bmp", IMAGE_BITMAP, 3, 1, LR_LOADFROMFILE);
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(dib_of(fromFile), dib_of(fromScript));

    // The cases with a bad argument mostly name 311, which exists and loads, so the failure comes
    // from the argument and not from the lookup. 311 is 2 by 2, so a width of 4 would need
    // stretching.
    struct Case {
        const char* label;
        LPCWSTR name;
        UINT type;
        int cx, cy;
        UINT flags;
        DWORD error;
    } cases[] = {
        {"malformed file", u"Broken", IMAGE_BITMAP, 0, 0, 0, ERROR_INVALID_DATA},
        {"missing file", u"Gone", IMAGE_BITMAP, 0, 0, 0, ERROR_FILE_NOT_FOUND},
        {"missing resource", MAKEINTRESOURCEW(312), IMAGE_BITMAP, 0, 0, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"missing path", u"C:\\res\\none.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE, ERROR_FILE_NOT_FOUND},
        {"file by id", MAKEINTRESOURCEW(310), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE, ERROR_INVALID_PARAMETER},
        {"null name", nullptr, IMAGE_BITMAP, 0, 0, 0, ERROR_INVALID_PARAMETER},
        {"unknown type", MAKEINTRESOURCEW(311), 3, 0, 0, 0, ERROR_INVALID_PARAMETER},
        {"unknown flag", MAKEINTRESOURCEW(311), IMAGE_BITMAP, 0, 0, 0x4, ERROR_INVALID_PARAMETER},
        {"negative size", MAKEINTRESOURCEW(311), IMAGE_BITMAP, -1, 0, 0, ERROR_INVALID_PARAMETER},
        {"icon", MAKEINTRESOURCEW(311), IMAGE_ICON, 0, 0, 0, ERROR_NOT_SUPPORTED},
        {"recoloured", MAKEINTRESOURCEW(311), IMAGE_BITMAP, 0, 0, LR_MONOCHROME, ERROR_NOT_SUPPORTED},
        {"stretched", MAKEINTRESOURCEW(311), IMAGE_BITMAP, 4, 0, 0, ERROR_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetLastError(0);
        EXPECT_EQ(LoadImageW(nullptr, c.name, c.type, c.cx, c.cy, c.flags), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // The loaders of resources report the file's failure too.
    EXPECT_EQ(LoadBitmapW(nullptr, u"broken"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    // The missing file is already reported here, before LoadResource is called.
    EXPECT_EQ(FindResourceW(nullptr, u"Gone", RT_BITMAP), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // The counterpart of the refused calls above: a size equal to the bitmap's own and these two
    // flags are accepted.
    EXPECT_NE(LoadImageW(nullptr, MAKEINTRESOURCEW(311), IMAGE_BITMAP, 2, 2, LR_CREATEDIBSECTION | LR_SHARED), nullptr);

    // A file that changes is read again: a new bitmap with the new bytes.
    WriteHostFile("C/res/logo.bmp", make_bmp(rgb24()));
    // The script is not registered again; the same id leads to the file's new contents.
    HBITMAP changed = LoadBitmapW(nullptr, MAKEINTRESOURCEW(310));
    ASSERT_NE(changed, nullptr);
    EXPECT_NE(changed, fromScript);
    EXPECT_EQ(dib_of(changed).size(), 40u + 16);
    EXPECT_EQ(dib_of(fromScript).size(), 40u + 8 + 4);  // the old one stays as it was
}

// The bytes of a string as hexadecimal digits.
std::string hex_of(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a plain char of 0x80 or more could be negative and index before the table.
    for (unsigned char c : bytes) {
        // High digit first, so "BM" becomes 424D.
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

TEST_F(PlatUserResources, ScriptBitmapsFromTheBytesOfABmpFile) {
    // A script carries a .bmp file's bytes in hexadecimal: the same DIB as
    // the file gives.
    WriteHostFile("C/res/logo.bmp", make_bmp(mono()));
    // The digits form one unquoted word without a 0x prefix; the 66 bytes of mono() become 132
    // digits.
    const std::string script = "bitmap 320 bmp " + hex_of(make_bmp(mono())) + "\nbitmap \"Runs\" bmp " +
                               hex_of(make_bmp(rle8(kRle8))) + "\n";
    ASSERT_TRUE(PlatRegisterResourceScript(u"", script.c_str(), nullptr));
    HBITMAP fromBytes = LoadBitmapW(nullptr, MAKEINTRESOURCEW(320));
    ASSERT_NE(fromBytes, nullptr);
    HANDLE fromFile = LoadImageW(nullptr, u"C:\\res\\logo.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(dib_of(fromBytes), dib_of(fromFile));
    EXPECT_NE(LoadBitmapW(nullptr, u"runs"), nullptr);
    // Bytes that are no bitmap file, or no hexadecimal, refuse the script at
    // their line; nothing of it is registered.
    const std::string good = "bitmap 321 2 2 24 0x102030\n";
    // The cases fail at different stages: the first three are not usable hexadecimal, the fourth
    // decodes to two bytes that are no bitmap file, and the last is a complete file whose RLE run
    // of 5 does not fit a line of 4.
    struct Case {
        const char* label;
        std::string line;
    } cases[] = {
        {"odd digit count", "bitmap 322 bmp " + hex_of(make_bmp(mono())) + "0"},
        {"not a digit", "bitmap 322 bmp 42XY"},
        {"no digits", "bitmap 322 bmp \"\""},
        {"not a bitmap file", "bitmap 322 bmp " + hex_of("BM")},
        {"run past the line", "bitmap 322 bmp " + hex_of(make_bmp(rle8(std::string("\x05\x01\x00\x01", 4))))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DWORD line = 0;
        EXPECT_FALSE(PlatRegisterResourceScript(u"", (good + c.line + "\n").c_str(), &line));
        EXPECT_EQ(line, 2u);
    }
    EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(321)), nullptr);
    EXPECT_NE(LoadBitmapW(nullptr, MAKEINTRESOURCEW(320)), nullptr);  // the registered script stays
}

}  // namespace
