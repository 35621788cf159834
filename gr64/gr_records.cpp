// The page records: the wire layout of every record opcode and the writer
// that builds each one in space reserved from the record writer.
//
// All numbers are little-endian and written through byte writers; every
// record is a multiple of 4 bytes; bytes without a value are 0 (the
// reservation comes cleared). Image rows may follow their header in later
// reservations. The output module outside the system reads these bytes.

#include <cstring>

#include "gr_private.h"

namespace {

// Copies the value in the host's byte order, so the little-endian layout holds on a little-endian
// host. Going through memcpy lets p have any alignment.
void put_u16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, sizeof v); }
void put_u32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }
void put_i16(uint8_t* p, int16_t v) { std::memcpy(p, &v, sizeof v); }
void put_i32(uint8_t* p, int32_t v) { std::memcpy(p, &v, sizeof v); }
void put_rect(uint8_t* p, const RECTL* r) {
    // A null rectangle leaves its 16 bytes as the reservation cleared them, so callers may pass a
    // missing box and the layout does not move.
    if (r == nullptr) return;
    put_i32(p, r->left);
    put_i32(p + 4, r->top);
    put_i32(p + 8, r->right);
    put_i32(p + 12, r->bottom);
}
// The three low-order bytes of a colour, least significant first.
void put_color(uint8_t* p, uint32_t c) {
    p[0] = static_cast<uint8_t>(c);
    p[1] = static_cast<uint8_t>(c >> 8);
    p[2] = static_cast<uint8_t>(c >> 16);
}
// The addition is done in 64 bits and the result then narrowed: 61 gives 64, and 64 stays 64. The
// image writers bound their total before rounding it, so that it fits the 32-bit result.
uint32_t round_up4(uint64_t n) { return static_cast<uint32_t>((n + 3) / 4 * 4); }

// A small record: opcode, the value in byte 1.
uint8_t* put_small(RecordWriter* w, uint8_t opcode, uint8_t value, uint32_t size = 4) {
    // size has to be a multiple of 4 already; it is passed on unrounded. A failed reservation
    // comes back as nullptr, and the writers pass that on to their callers.
    uint8_t* r = GrReserveRecord(w, size);
    if (r == nullptr) return nullptr;
    r[0] = opcode;
    r[1] = value;
    return r;
}

// Font records: the flag word of a selection.
uint16_t font_flags(const FontSelection* f) {
    // Several sources feed one word: bold and boldAgain have separate bits, while kind 3 and
    // glyph-index text both set 0x0010, so that bit alone does not tell which of them applied.
    uint16_t flags = 0;
    if (f->italic) flags |= 0x0001;
    if (f->bold) flags |= 0x0002;
    if (f->boldAgain) flags |= 0x0020;
    switch (f->kind) {
        case 1: flags |= 0x0004; break;
        case 2: flags |= 0x0008; break;
        case 3: flags |= 0x0010; break;
        case 4: flags |= 0x0200; break;
        default: break;
    }
    if (f->textKind == TEXT_KIND_GLYPH_INDICES) flags |= 0x0010;
    if (f->vertical) flags |= 0x0080;
    if (f->charSet == 1) flags |= 0x0040;
    if (f->kind != FONT_KIND_DEVICE) flags |= 0x2000;
    return flags;
}

uint8_t* put_font(RecordWriter* w, const FontSelection* f, uint8_t opcode, uint32_t header) {
    if (f == nullptr) return nullptr;
    // The search stops one byte short of the field, so a name that fills it without a terminator
    // is cut rather than read past.
    const uint32_t nameLength = static_cast<uint32_t>(strnlen(f->faceName, FONT_NAME_BYTES - 1));
    // Pads the name to an even count, adds 4 and rounds down to a multiple of 4, which leaves at
    // least two NULs after the name. With a header of 24, a 5-letter name gives 24 + 4 + 6 = 34,
    // cut to 32: the name takes bytes 24 to 28 and three NULs follow.
    const uint32_t length = (header + 4 + (nameLength + 1) / 2 * 2) / 4 * 4;
    uint8_t* r = GrReserveRecord(w, length);
    if (r == nullptr) return nullptr;
    r[0] = opcode;
    // The device font record holds these two bytes one place later and leaves byte 1 at 0; the
    // other font record leaves byte 3 at 0.
    if (opcode == REC_DEVICE_FONT) {
        r[2] = f->charSet;
        r[3] = f->pitchAndFamily;
    } else {
        r[1] = f->charSet;
        r[2] = f->pitchAndFamily;
    }
    put_u16(r + 4, font_flags(f));
    put_i16(r + 6, f->weight);
    put_i16(r + 8, f->escapement);
    put_i16(r + 10, f->emHeight);
    put_i16(r + 12, f->emWidth);
    put_u16(r + 14, static_cast<uint16_t>(length));
    put_i16(r + 20, f->internalLeading);
    put_u16(r + 22, f->defaultChar);
    std::memcpy(r + header, f->faceName, nameLength);  // the NULs after it come cleared
    return r;
}

// Palette entries of a depth code: 2, 16 or 256; 0 for 24-bit.
uint32_t palette_entries(uint32_t depthCode) {
    switch (depthCode) {
        case 0: return 2;
        case 1: return 16;
        case 2: return 256;
        default: return 0;
    }
}

// The image's row layout: source stride, sent row bytes, palette bytes,
// whether the rows become grey.
struct ImageShape {
    uint32_t sourceStride;
    uint32_t rowBytes;
    uint32_t paletteBytes;
    bool grey;
    uint32_t format;
};

// Works out the sizes both image writers rely on, and returns false for an image that cannot be
// sent. Without mayConvert the rows go out exactly as stored.
bool image_shape(const RenderDevice* d, const GrImage* img, bool mayConvert, ImageShape* s) {
    // The low four bits of the format are the depth code; a code without a known depth refuses the
    // image.
    const uint32_t bits = GrImageDepthBits(img->format & 0x0F);
    if (bits == 0) return false;
    // Source rows are padded to whole 32-bit units: 10 pixels of 24 bits are 240 bits, which take
    // 32 bytes.
    s->sourceStride = static_cast<uint32_t>((static_cast<uint64_t>(img->sourceWidth) * bits + 31) / 32 * 4);
    // An image of zero width stops here, which matters because GrPutImage divides by the row size.
    if (s->sourceStride == 0) return false;
    // The whole format must equal 4, not just its low four bits, so a 24-bit image with any higher
    // format bit set stays in colour. Without a device nothing is converted.
    s->grey = mayConvert && img->format == 4 && d != nullptr && (d->colorMachine == 0 || d->color == 1);
    s->format = img->format;
    if (s->grey) {
        s->format = 0x12;
        // A grey row has one byte per pixel, padded to 4 again: the 32-byte row of 10 pixels above
        // becomes 12 bytes.
        s->rowBytes = static_cast<uint32_t>((static_cast<uint64_t>(img->sourceWidth) * 8 + 31) / 32 * 4);
        s->paletteBytes = 0;
    } else {
        s->rowBytes = s->sourceStride;
        // Three bytes per entry: 6, 48 or 768 for the depth codes 0, 1 and 2. Only the 6-byte size
        // breaks the 4-byte alignment after the header, which is why the row code treats it apart.
        s->paletteBytes = img->palette != nullptr ? palette_entries(img->format & 0x0F) * 3 : 0;
    }
    return true;
}

BOOL banding_of(const RenderDevice* d) { return d != nullptr && d->banding != 0 ? TRUE : FALSE; }

const uint8_t* source_row(const GrImage* img, const ImageShape& s, uint32_t row) {
    // bits points at the row that is sent first. For a bottom-up image the following rows lie at
    // lower addresses, so the step is subtracted. The product is formed as ptrdiff_t because it
    // has to be applied as a signed distance.
    const ptrdiff_t step = static_cast<ptrdiff_t>(s.sourceStride) * row;
    return img->bottomUp ? img->bits - step : img->bits + step;
}

// One sent row into dst (rowBytes bytes): grey conversion or a copy; for the
// 6-byte palette the row shifted by 2 with the next row's first 2 bytes.
void put_row(uint8_t* dst, const GrImage* img, const ImageShape& s, uint32_t row, bool shifted) {
    const uint8_t* src = source_row(img, s, row);
    if (s.grey) {
        for (uint32_t x = 0; x < img->sourceWidth; ++x) {
            const uint8_t* px = src + 3 * x;  // blue, green, red
            // The weights add up to 1024, so the shift by 10 brings the sum back to 0..255: white
            // stays 255, and pure red gives 306 * 255 = 78030, shifted to 76. The padding after
            // the last pixel is not written and stays 0.
            dst[x] = static_cast<uint8_t>((306u * px[2] + 601u * px[1] + 117u * px[0]) >> 10);
        }
        return;
    }
    // Grey rows returned above since they carry no palette. Other palette sizes leave the rows
    // aligned, so there the shifted request ends in a plain copy.
    if (!shifted || s.paletteBytes != 6) {
        std::memcpy(dst, src, s.rowBytes);
        return;
    }
    std::memcpy(dst, src + 2, s.rowBytes - 2);
    // The last row has no successor, so its final 2 bytes keep their cleared value.
    if (row + 1 < img->rows) std::memcpy(dst + s.rowBytes - 2, source_row(img, s, row + 1), 2);
}

}  // namespace

// Expects r to be cleared and to have room for the header and paletteBytes. length is the size of
// the whole record including the rows, which may be more than the caller has reserved so far.
void GrFillImageHeader(uint8_t* r, const GrImage* img, uint32_t format, uint32_t paletteBytes, BOOL banding,
                       uint32_t length) {
    r[0] = REC_IMAGE;
    r[1] = static_cast<uint8_t>(format >> 16);
    // 0x20 marks an image without a palette: plain 24-bit format 4 is sent as 0x24, and the grey
    // format 0x12 as 0x32.
    r[2] = static_cast<uint8_t>((format & 0xFF) + (paletteBytes == 0 ? 0x20 : 0));
    r[3] = static_cast<uint8_t>(((format >> 8) & 0xFF) | (banding ? 0x04 : 0));
    put_u32(r + 4, length);
    // Right and bottom are position plus size, so they lie one past the last pixel covered.
    const RECTL dest = {img->x, img->y, img->x + img->width, img->y + img->height};
    put_rect(r + 8, &dest);
    put_i32(r + 24, img->blitX);
    put_i32(r + 28, img->blitY);
    put_u32(r + 32, img->sourceWidth);
    put_u32(r + 36, img->rows);
    put_i32(r + 40, img->x);
    put_i32(r + 44, img->y);
    put_i32(r + 48, img->width);
    put_i32(r + 52, img->height);
    const uint32_t entries = paletteBytes / 3;
    // Stops at the shorter of the two counts. When the image supplies fewer entries than its depth
    // calls for, the rest stay 0, which is black, and the rows keep their place.
    for (uint32_t i = 0; i < entries && i < img->paletteEntries; ++i) put_color(r + 56 + 3 * i, img->palette[i]);
}

// Bits per pixel for a depth code. The codes are not consecutive: 3 has no depth and gives 0,
// which image_shape takes as a refusal.
uint32_t GrImageDepthBits(uint32_t depthCode) {
    switch (depthCode) {
        case 0: return 1;
        case 1: return 4;
        case 2: return 8;
        case 4: return 24;
        default: return 0;
    }
}

// ---------------------------------------------------------------- frame and state

uint8_t* GrPutPageStart(RecordWriter* w, uint32_t width, uint32_t height, uint16_t xDpi, uint16_t yDpi) {
    uint8_t* r = put_small(w, REC_PAGE_START, 0, 16);
    if (r == nullptr) return nullptr;
    put_u32(r + 4, width);
    put_u32(r + 8, height);
    put_u16(r + 12, xDpi);
    put_u16(r + 14, yDpi);
    return r;
}

uint8_t* GrPutPageEnd(RecordWriter* w) { return put_small(w, REC_PAGE_END, 0); }

// Pattern copy (0xF0) is sent as source copy (0xCC); every other code goes out unchanged.
uint8_t* GrPutRop(RecordWriter* w, uint8_t rop3) { return put_small(w, REC_ROP, rop3 == 0xF0 ? 0xCC : rop3); }

uint8_t* GrPutBackgroundMode(RecordWriter* w, uint8_t mode) { return put_small(w, REC_BACKGROUND_MODE, mode); }

uint8_t* GrPutPen(RecordWriter* w, int16_t width, uint32_t dashPattern, uint8_t dashUnit) {
    uint8_t* r = put_small(w, REC_PEN, dashUnit, 8);
    if (r == nullptr) return nullptr;
    put_i16(r + 2, width);
    put_u32(r + 4, dashPattern);
    return r;
}

uint8_t* GrPutDashPhase(RecordWriter* w, uint8_t phase) { return put_small(w, REC_DASH_PHASE, phase); }

uint8_t* GrPutLineCap(RecordWriter* w, uint8_t cap) { return put_small(w, REC_LINE_CAP, cap); }

uint8_t* GrPutLineJoin(RecordWriter* w, uint8_t join, uint32_t miterLimit) {
    uint8_t* r = put_small(w, REC_LINE_JOIN, join, 8);
    if (r != nullptr) put_u32(r + 4, miterLimit);
    return r;
}

uint8_t* GrPutClipReset(RecordWriter* w) { return put_small(w, REC_CLIP_RESET, 0); }

// Builds a record of one to three colours whose flag byte says which are present. The colours are
// packed without gaps, so their positions depend on the flags.
uint8_t* GrPutColor(RecordWriter* w, const BrushColors* c) {
    if (c == nullptr) return nullptr;
    uint8_t flags = 0x01;
    uint32_t colors = 1;
    if (c->backgroundMode == 2) {
        flags |= 0x08;
        ++colors;
    }
    if (c->hasThird) {
        flags |= 0x10;
        ++colors;
    }
    if (c->objectKind == 2) flags |= 0x40;
    if (c->hostIcm) flags |= 0x80;
    // One, two or three colours need 7, 10 or 13 bytes and give records of 8, 12 or 16. This
    // record carries its length in byte 1.
    const uint32_t length = round_up4(4 + 3 * colors);
    uint8_t* r = put_small(w, REC_COLOR, static_cast<uint8_t>(length), length);
    if (r == nullptr) return nullptr;
    r[2] = flags;
    uint8_t* p = r + 4;
    put_color(p, c->foreground);
    p += 3;
    if (flags & 0x08) {
        put_color(p, c->background);
        p += 3;
    }
    // The third colour follows directly: it is at byte 10 after a background and at byte 7 without
    // one.
    if (flags & 0x10) put_color(p, c->third);
    return r;
}

uint8_t* GrPutPattern(RecordWriter* w, const RealizedBrush* b) {
    if (b == nullptr) return nullptr;
    // A size other than 16, 32 or 64 becomes 0, which also makes the data length 0, so the record
    // goes out without bits.
    const uint32_t s = (b->size == 16 || b->size == 32 || b->size == 64) ? b->size : 0;
    uint8_t flags = 0;
    uint32_t data = 0;
    switch (b->kind) {
        case 0:
            break;
        case 2:
            flags = 0x80;
            data = s * s / 8;
            break;
        case 3:
            if (b->bitsPerPixel == 1) {
                flags = 0x80;
                data = s * s / 8;
            } else if (b->bitsPerPixel == 24) {
                flags = 0x81;
                // The largest case, 64 * 64 * 3 = 12288 bytes, still fits the 16-bit data length
                // in the record.
                data = s * s * 3;
            } else {
                return nullptr;
            }
            break;
        default:
            // Unknown kinds leave before the reservation, so a refused brush puts nothing in the
            // stream.
            return nullptr;
    }
    if (b->hostIcm) flags |= 0x40;
    // Same as rounding data plus the 6 header bytes up to 4: 128 bytes of data give 137 / 4 * 4 =
    // 136, and no data gives 8.
    const uint32_t length = (data + 9) / 4 * 4;
    uint8_t* r = put_small(w, REC_PATTERN, flags, length);
    if (r == nullptr) return nullptr;
    r[2] = static_cast<uint8_t>(s);
    r[3] = 1;
    put_u16(r + 4, static_cast<uint16_t>(data));
    if (data > 0) std::memcpy(r + 6, GrRealizedBrushBits(b), data);
    return r;
}

// Writes no record and reports success, so callers can treat it like the other steps of selecting
// a brush.
BOOL GrPutPatternOrigin(RecordWriter*, const RealizedBrush*) { return TRUE; }

uint8_t* GrPutRectangle(RecordWriter* w, const RECTL* box, const RECTL* second, uint8_t kind) {
    // Kinds 5 and 6 end after the first box. The others always have space for a second one, which
    // stays zero if second is null.
    const uint32_t length = (kind == 5 || kind == 6) ? 24 : 40;
    uint8_t* r = put_small(w, REC_RECT, 0, length);
    if (r == nullptr) return nullptr;
    r[2] = kind;
    put_u32(r + 4, length);
    put_rect(r + 8, box);
    if (length == 40) put_rect(r + 24, second);
    return r;
}

// ---------------------------------------------------------------- text

uint8_t* GrPutDeviceFont(RecordWriter* w, const FontSelection* f) { return put_font(w, f, REC_DEVICE_FONT, 24); }

uint8_t* GrPutDownloadFont(RecordWriter* w, const FontSelection* f) { return put_font(w, f, REC_DOWNLOAD_FONT, 32); }

uint8_t* GrPutChar(RecordWriter* w, const RECTL* box, int32_t x, int32_t y, uint16_t code) {
    return GrPutOutlineChar(w, box, x, y, code, nullptr, 0);
}

uint8_t* GrPutOutlineChar(RecordWriter* w, const RECTL* box, int32_t x, int32_t y, uint16_t code,
                          const uint8_t* outline, uint32_t outlineLength) {
    const bool hasOutline = outline != nullptr;
    // Without an outline the given length is ignored and the record is 36 bytes; an outline of 5
    // bytes makes 41, rounded to 44.
    const uint32_t length = round_up4(36 + static_cast<uint64_t>(hasOutline ? outlineLength : 0));
    uint8_t* r = put_small(w, REC_CHAR, 0, length);
    if (r == nullptr) return nullptr;
    r[2] = hasOutline ? 1 : 0;
    put_u32(r + 4, length);
    put_rect(r + 8, box);
    put_i32(r + 24, x);
    put_i32(r + 28, y);
    put_u16(r + 32, code);
    if (hasOutline && outlineLength > 0) std::memcpy(r + 36, outline, outlineLength);
    return r;
}

uint8_t* GrPutTextRun(RecordWriter* w, const RECTL* box, int32_t x, int32_t y, const uint16_t* codes,
                      const int16_t* advances, uint16_t codeCount, uint16_t advanceCount) {
    // Three codes with three advances take 36 + 6 + 6 = 48 bytes; three codes without advances
    // take 42, rounded to 44.
    const uint32_t length = round_up4(36 + 2u * advanceCount + 2u * codeCount);
    uint8_t* r = put_small(w, REC_TEXT_RUN, 0, length);
    if (r == nullptr) return nullptr;
    // The advance count itself is not stored; this bit tells the reader that there is one advance
    // for each code.
    r[2] = advanceCount == codeCount ? 0x80 : 0;
    put_u32(r + 4, length);
    put_rect(r + 8, box);
    put_i32(r + 24, x);
    put_i32(r + 28, y);
    put_u16(r + 32, codeCount);
    uint8_t* p = r + 36;
    // All advances come first, so the codes start at byte 36 + 2 * advanceCount. With a count of 0
    // the advances pointer is not read.
    for (uint16_t i = 0; i < advanceCount; ++i, p += 2) put_i16(p, advances[i]);
    for (uint16_t i = 0; i < codeCount; ++i, p += 2) put_u16(p, codes[i]);
    return r;
}

uint8_t* GrPutGlyphBitmap(RecordWriter* w, BOOL cached, const RECTL* box, uint8_t flags, uint16_t code, int32_t x,
                          int32_t y, int32_t originX, int32_t originY, uint32_t width, uint32_t height,
                          const uint8_t* bits, uint32_t room, uint32_t bitsLength, uint8_t compression) {
    // The record is sized by room, not by bitsLength, and keeps that size even when there are no
    // bits to copy.
    const uint32_t length = round_up4(64 + static_cast<uint64_t>(room));
    uint8_t* r = put_small(w, cached ? REC_GLYPH : REC_GLYPH_UNCACHED, 0, length);
    if (r == nullptr) return nullptr;
    const bool hasBits = bits != nullptr && bitsLength > 0 && room > 0;
    r[2] = flags;
    put_u32(r + 4, length);
    put_rect(r + 8, box);
    put_i32(r + 24, x);
    put_i32(r + 28, y);
    // Offset of the bits from the start of the record; 0 says that none follow.
    put_u32(r + 32, hasBits ? 64 : 0);
    put_i32(r + 36, originX);
    put_i32(r + 40, originY);
    put_u32(r + 44, width);
    put_u32(r + 48, height);
    put_u32(r + 52, bitsLength);
    put_u16(r + 60, code);
    r[62] = compression;
    // Copies at most room bytes, while byte 52 holds bitsLength as given, even when the copy is
    // cut short.
    if (hasBits) std::memcpy(r + 64, bits, bitsLength < room ? bitsLength : room);
    return r;
}

uint8_t* GrPutGlyphDefinition(RecordWriter* w, uint8_t flags, uint16_t code, uint32_t width, uint32_t height,
                              const uint8_t* bits, uint32_t room, uint32_t bitsLength, uint8_t compression) {
    // A definition without bits is refused before anything is reserved, unlike GrPutGlyphBitmap,
    // which still writes its record.
    if (bits == nullptr || bitsLength == 0 || room == 0) return nullptr;
    const uint32_t length = round_up4(28 + static_cast<uint64_t>(room));
    uint8_t* r = put_small(w, REC_GLYPH_DEFINE, 0, length);
    if (r == nullptr) return nullptr;
    r[2] = flags;
    put_u32(r + 4, length);
    put_u32(r + 8, bitsLength);
    put_u32(r + 12, width);
    put_u32(r + 16, height);
    put_u16(r + 24, code);
    r[26] = compression;
    std::memcpy(r + 28, bits, bitsLength < room ? bitsLength : room);
    return r;
}

uint8_t* GrPutGlyphRun(RecordWriter* w, const RECTL* box, uint8_t flags, int32_t x, int32_t y,
                       const GlyphRunEntry* entries, uint16_t count) {
    // Each entry takes 6 bytes, so three of them make 36 + 18 = 54, rounded to 56.
    const uint32_t length = round_up4(36 + 6u * count);
    uint8_t* r = put_small(w, REC_GLYPH_RUN, 0, length);
    if (r == nullptr) return nullptr;
    r[2] = flags;
    put_u32(r + 4, length);
    put_rect(r + 8, box);
    put_i32(r + 24, x);
    put_i32(r + 28, y);
    put_u16(r + 32, count);
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t* p = r + 36 + 6 * i;
        put_i16(p, entries[i].dx);
        put_i16(p + 2, entries[i].dy);
        put_u16(p + 4, entries[i].code);
    }
    return r;
}

// ---------------------------------------------------------------- images

uint8_t* GrPutImageUnconverted(RecordWriter* w, const GrImage* img) {
    ImageShape s{};
    // Passing false for mayConvert keeps 24-bit rows in colour whatever the device says.
    if (img == nullptr || img->bits == nullptr || !image_shape(w->device, img, false, &s)) return nullptr;
    const uint64_t total = REC_IMAGE_HEADER_SIZE + static_cast<uint64_t>(s.paletteBytes) +
                           static_cast<uint64_t>(s.rowBytes) * img->rows;
    // Checked on the 64-bit total, before rounding and narrowing, so the stored length stays
    // within a positive 32-bit value.
    if (total > 0x7FFFFFF0) return nullptr;
    const uint32_t length = round_up4(total);
    // Header, palette and all rows are one reservation, so a failure leaves no partial image to
    // undo.
    uint8_t* r = GrReserveRecord(w, length);
    if (r == nullptr) return nullptr;
    GrFillImageHeader(r, img, s.format, s.paletteBytes, banding_of(w->device), length);
    uint8_t* p = r + REC_IMAGE_HEADER_SIZE + s.paletteBytes;
    // Rows contiguous right after the palette (byte 62 after a 6-byte one).
    for (uint32_t row = 0; row < img->rows; ++row, p += s.rowBytes) put_row(p, img, s, row, false);
    return r;
}

uint8_t* GrPutImage(RecordWriter* w, const GrImage* img) {
    const RenderDevice* d = w->device;
    // Any one of these device settings sends the image through the single-reservation writer,
    // without grey conversion.
    if (d != nullptr && (d->printMethod == 5 || d->apiUse != 0 || d->previewPrint != 0 || d->printMethodSeven != 0))
        return GrPutImageUnconverted(w, img);
    ImageShape s{};
    if (img == nullptr || img->bits == nullptr || !image_shape(d, img, true, &s)) return nullptr;
    const uint64_t total = REC_IMAGE_HEADER_SIZE + static_cast<uint64_t>(s.paletteBytes) +
                           static_cast<uint64_t>(s.rowBytes) * img->rows;
    if (total > 0x7FFFFFF0) return nullptr;
    // A 6-byte palette ends at byte 62 and the reservation is rounded to 64, leaving 2 bytes that
    // belong to the first row.
    const uint32_t headBytes = round_up4(REC_IMAGE_HEADER_SIZE + s.paletteBytes);
    uint8_t* r = GrReserveRecord(w, headBytes);
    if (r == nullptr) return nullptr;
    // Marks the position before the header, so that a failure among the rows can take back the
    // header and the rows already added.
    const WriterMark mark = GrMarkBefore(w, r, headBytes);
    // The header states the length of the complete record, though only its head is reserved yet;
    // the rows below must supply exactly the rest. With a 6-byte palette and three 4-byte rows
    // that is 74, rounded to 76: 64 for the head and 12 for the rows.
    GrFillImageHeader(r, img, s.format, s.paletteBytes, banding_of(d), round_up4(total));
    // These 2 bytes complete the head; put_row then starts each row 2 bytes in.
    if (s.paletteBytes == 6 && img->rows > 0) std::memcpy(r + 62, source_row(img, s, 0), 2);
    // As many whole rows as fit the pending limit. A row that reaches or exceeds the limit goes
    // alone, so the count is never 0 and the loop advances.
    const uint32_t perPiece = s.rowBytes >= RECORD_PENDING_LIMIT ? 1 : RECORD_PENDING_LIMIT / s.rowBytes;
    for (uint32_t row = 0; row < img->rows;) {
        const uint32_t n = img->rows - row < perPiece ? img->rows - row : perPiece;
        uint8_t* p = GrReserveRecord(w, n * s.rowBytes);
        if (p == nullptr) {
            // Without this the stream would keep a header promising rows that never follow.
            GrRollBackWriter(w, mark);
            return nullptr;
        }
        for (uint32_t k = 0; k < n; ++k, p += s.rowBytes) put_row(p, img, s, row + k, true);
        row += n;
    }
    // After a 6-byte palette the rows start at byte 62: each reserved row is
    // shifted by 2 bytes and the last one ends with the 2 cleared bytes.
    return r;
}
