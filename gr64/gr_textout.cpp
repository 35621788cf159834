// Text output: DrvTextOut and the three ways a run of text enters the page's
// records. Device text names the font (REC_DEVICE_FONT) and sends the
// characters with their positions (one REC_TEXT_RUN, or one REC_CHAR per
// character); outline text sends each glyph's outline in its REC_CHAR;
// glyph-bitmap text names a download font and sends the glyphs' bits
// (gr_glyphtext.cpp). Which way a run takes follows the device settings,
// the OS version, the font's embedding rights, its names and its transform.
//
// Positions, advances and cell corners are computed in 32 bits; an advance
// goes into a run only when it fits 16 bits, else the characters go one by
// one. The font cache (the last selection written on the page) lives on the
// device's block list. No lock: a device belongs to one thread.

#include <cstring>
#include <initializer_list>
#include <iterator>

#include "gr_private.h"

namespace {

// Rop2Table: the ROP3 of each foreground ROP2 (index 0 serves none). The
// output module reads R2_BLACK as 0xFF and R2_WHITE as 0x00.

// The names of the printer's resident faces in code page 932 (Mincho,
// Gothic), which stay device fonts as glyph-bitmap text.
const char kResidentMincho[] = "\x96\xBE\x92\xA9";
const char kResidentGothic[] = "\xBA\xDE\xBC\xAF\xB8";
// The full-width letters D, F, G in code page 932.
const uint8_t kFullWidthDfg[] = {0x82, 0x63, 0x82, 0x65, 0x82, 0x66};
// U+5916 U+5B57: the end-user-defined character faces' name.
const WCHAR kEudcFaceWord[] = TEXT("\u5916\u5B57");

// The limit counts UTF-16 units without the terminator; FontNames therefore declares one unit
// more, and ifi_name may write index 128.
constexpr uint32_t NAME_MAX_UNITS = 128;

// Clamps instead of wrapping, so an oversized size stays large and keeps its sign: 40000 becomes
// 32767, where a plain cast would give a negative number.
int16_t saturate16(int32_t v) { return static_cast<int16_t>(v > INT16_MAX ? INT16_MAX : v < INT16_MIN ? INT16_MIN : v); }

// Turns tenths into whole units; for positive values halves go up, so 124 gives 12 and 125 gives
// 13.
int32_t round10(int32_t v) { return (v + 5) / 10; }

// Lengths after the font's transform, taken along its rotated axes. They stay the same when the
// text is only turned.
struct TextMetrics {
    int32_t emWidth;
    int32_t emHeight;
    int32_t ascent;
    int32_t descent;
    int32_t internalLeading;
};

// Scales both components of one transform axis and takes the length of the resulting vector. The
// factor 10 keeps one decimal digit through the scaling, which round10 then rounds off: with a =
// 0.05, b = 0 and 1000 units, n is 10000, the scaled value 500 and the rounded one 50.
int32_t scaled_length(float a, float b, int32_t units) {
    const int32_t n = 10 * static_cast<int32_t>(units);
    return GrHypot(round10(GrScaleFloat(a, n)), round10(GrScaleFloat(b, n)));
}

// Widths use the image of the x axis (eM11, eM12), heights that of the y axis (eM21, eM22), so a
// font stretched in one direction gets different em sizes from the same units per em.
TextMetrics text_metrics(const IFIMETRICS* ifi, const XFORML* x) {
    TextMetrics m{};
    m.emWidth = scaled_length(x->eM11, x->eM12, ifi->fwdUnitsPerEm);
    m.emHeight = scaled_length(x->eM21, x->eM22, ifi->fwdUnitsPerEm);
    m.ascent = scaled_length(x->eM21, x->eM22, ifi->fwdWinAscender);
    m.descent = scaled_length(x->eM21, x->eM22, ifi->fwdWinDescender);
    // The part of ascent plus descent that exceeds the em height, summed in 64 bits so that large
    // metrics cannot overflow. Ascent 90, descent 25 and em height 100 give 15; with 75 and 20 the
    // sum is below the em height and the result is 0.
    const int64_t leading = static_cast<int64_t>(m.ascent) + m.descent - m.emHeight;
    m.internalLeading = leading < 0 ? 0 : leading > INT32_MAX ? INT32_MAX : static_cast<int32_t>(leading);
    return m;
}

// Allocated at first use. The zeroed block starts with valid = 0, so the first selection is
// written to the page. Answers null when the allocation fails, which selection_current treats as
// "not current".
FontCache* font_cache(RenderDevice* d) {
    if (d->fontCache == nullptr) d->fontCache = GrAllocZeroedBlock(d->blockList, sizeof(FontCache));
    return static_cast<FontCache*>(d->fontCache);
}

// A name of the metrics (byte offset from their start), at most 128 units,
// into units (terminated); answers its length in units.
uint32_t ifi_name(const IFIMETRICS* ifi, PTRDIFF offset, WCHAR* units) {
    // Terminated before the checks, so a missing or out-of-range name reads as an empty string.
    units[0] = 0;
    // The offset must leave at least one whole unit inside the cjThis bytes of the metrics; zero
    // or negative means there is no name.
    if (offset <= 0 || static_cast<uint64_t>(offset) + sizeof(WCHAR) > ifi->cjThis) return 0;
    const auto* base = reinterpret_cast<const uint8_t*>(ifi) + offset;
    // Whole units between the name and the end of the metrics. This bounds the loop for a name
    // that has no terminator.
    const uint64_t room = (ifi->cjThis - static_cast<uint64_t>(offset)) / sizeof(WCHAR);
    uint32_t n = 0;
    for (; n < NAME_MAX_UNITS && n < room; ++n) {
        WCHAR c;
        // Copied byte by byte because the offset comes from the font data and need not be aligned
        // for a WCHAR.
        std::memcpy(&c, base + n * sizeof(WCHAR), sizeof c);
        if (c == 0) break;
        units[n] = c;
    }
    units[n] = 0;
    return n;
}

// Plain search at each start where part still fits. left counts the units remaining from p, so the
// comparison never reads past the terminator: for "a.tmp" and ".tmp" only two starts are tried.
bool contains(const WCHAR* text, const WCHAR* part) {
    const size_t m = std::char_traits<WCHAR>::length(part);
    size_t left = std::char_traits<WCHAR>::length(text);
    for (const WCHAR* p = text; left >= m; ++p, --left)
        if (std::char_traits<WCHAR>::compare(p, part, m) == 0) return true;
    return false;
}

// An empty name answers false, so a font without a family name is not taken for one with a numeric
// name.
bool only_digits(const WCHAR* text) {
    if (text[0] == 0) return false;
    for (const WCHAR* p = text; *p != 0; ++p)
        if (*p < TEXT('0') || *p > TEXT('9')) return false;
    return true;
}

// The match may lie anywhere in the name, not just at its end, and only these two spellings count;
// ".Tmp" does not match.
bool has_temp_suffix(const WCHAR* text) { return contains(text, TEXT(".tmp")) || contains(text, TEXT(".TMP")); }

// The converted names of a selection and their UTF-16 forms.
struct FontNames {
    // Kept beside the 8-bit names because the name rules search for text that is easier to match
    // before conversion, such as kEudcFaceWord.
    WCHAR family[NAME_MAX_UNITS + 1];
    WCHAR face[NAME_MAX_UNITS + 1];
};

void convert_names(const IFIMETRICS* ifi, FontSelection* sel, FontNames* names) {
    const uint32_t nFamily = ifi_name(ifi, ifi->dpwszFamilyName, names->family);
    const uint32_t nFace = ifi_name(ifi, ifi->dpwszFaceName, names->face);
    // GrWideToDeviceText writes no terminator; the zeros left behind the converted text end the
    // name. apply_name_rules also relies on them when it compares a fixed number of bytes.
    std::memset(sel->familyName, 0, sizeof sel->familyName);
    std::memset(sel->faceName, 0, sizeof sel->faceName);
    GrWideToDeviceText(sel->familyName, names->family, nFamily * sizeof(WCHAR));
    GrWideToDeviceText(sel->faceName, names->face, nFace * sizeof(WCHAR));
}

// Lead bytes of two-byte characters in code page 932. append_eudc_suffix needs them to keep both
// halves of a character together.
bool is_lead_932(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Appends "_" and the identity in lower-case hexadecimal; a name too long
// for the suffix and its terminator is first cut at a character boundary.
void append_eudc_suffix(char* name, uint32_t fontId) {
    // Room for the underscore and the eight hexadecimal digits of a 32-bit identity, nine bytes in
    // use at most.
    char suffix[12];
    uint32_t n = 0;
    suffix[n++] = '_';
    char digits[8];
    uint32_t k = 0;
    // Digits come out lowest first and are copied back in reverse; 0x1A2B gives "_1a2b". The test
    // stands at the end so that identity 0 still yields one digit, "_0".
    do {
        digits[k++] = "0123456789abcdef"[fontId & 0xF];
        fontId >>= 4;
    } while (fontId != 0);
    while (k > 0) suffix[n++] = digits[--k];
    // The longest name that leaves room for the n suffix bytes and the terminator within
    // FONT_NAME_BYTES.
    const size_t limit = FONT_NAME_BYTES - 1 - n;
    size_t length = strnlen(name, FONT_NAME_BYTES - 1);
    if (length > limit) {
        // Character boundaries can only be found from the start of the name, since a trail byte
        // may have the value of a lead byte. With three two-byte characters and a limit of 5, cut
        // stops at 4: the third character would end at 6.
        const bool dbcs = GrGetAnsiCodePage() == 932;
        size_t cut = 0;
        while (cut < limit) {
            const size_t step = dbcs && is_lead_932(static_cast<uint8_t>(name[cut])) ? 2 : 1;
            if (cut + step > limit) break;
            cut += step;
        }
        // Clears everything behind the cut, so no half character or old tail remains after the
        // suffix.
        std::memset(name + cut, 0, FONT_NAME_BYTES - cut);
        length = cut;
    }
    std::memcpy(name + length, suffix, n);
    name[length + n] = 0;
}

// The selection fields both selections share.
void common_fields(STROBJ* str, FONTOBJ* font, const IFIMETRICS* ifi, const XFORML* xform, const int32_t sizes[2],
                   FontSelection* sel) {
    // Starts from zero; kind and the two names are not set here, and the callers must fill them in
    // before the selection is written.
    std::memset(sel, 0, sizeof *sel);
    sel->italic = (font->flFontType & FO_SIM_ITALIC) ? 1 : 0;
    sel->bold = (font->flFontType & FO_SIM_BOLD) ? 1 : 0;
    sel->boldAgain = sel->bold;
    sel->vertical = (str->flAccel & SO_VERTICAL) ? 1 : 0;
    sel->weight = static_cast<int16_t>(ifi->usWinWeight);
    sel->escapement = GrTextEscapement(xform);
    // The record fields are 16 bits wide. The 32-bit sizes stay with the callers, which use them
    // for the character cells.
    sel->emWidth = saturate16(sizes[0]);
    sel->emHeight = saturate16(sizes[1]);
    sel->internalLeading = saturate16(text_metrics(ifi, xform).internalLeading);
    // Says whether codes are glyph indices or characters. It is also half of the font cache key,
    // so a switch between the two in one font writes a new selection.
    sel->textKind = (str->flAccel & SO_GLYPHINDEX_TEXTOUT) ? TEXT_KIND_GLYPH_INDICES : TEXT_KIND_CHARACTERS;
    sel->charSet = ifi->jWinCharSet;
    sel->pitchAndFamily = ifi->jWinPitchAndFamily;
    sel->defaultChar = ifi->wcDefaultChar;
}

// The name rules shared by the family and the face name.
void apply_name_rules(const RenderDevice* d, const char* converted, const WCHAR* name, uint8_t* kind) {
    // The whole converted name must match. Without eudcHandling this rule works backwards: an
    // outline choice made by an earlier rule, such as embedding or mirroring, returns to a device
    // font.
    if (std::strcmp(converted, "EUDC") == 0) {
        if (d->eudcHandling) *kind = FONT_KIND_OUTLINE;
        else if (*kind == FONT_KIND_OUTLINE) *kind = FONT_KIND_DEVICE;
    }
    // A prefix test on the first six bytes. A shorter name is followed by zeros, so it compares
    // unequal.
    if (*kind != FONT_KIND_OUTLINE && std::memcmp(converted, kFullWidthDfg, sizeof kFullWidthDfg) == 0)
        *kind = FONT_KIND_OUTLINE;
    // Searched in the UTF-16 name, so the result does not depend on the code page used for the
    // conversion.
    if (d->eudcHandling && contains(name, kEudcFaceWord)) *kind = FONT_KIND_OUTLINE;
}

// True as soon as one code lies in the Unicode private use area, U+E000 to U+F8FF. It restarts the
// string's enumeration, so it must not run inside another walk of the same string.
bool string_has_private_use(STROBJ* str) {
    GrGlyphWalk walk{};
    GrStartGlyphWalk(&walk, str);
    for (GLYPHPOS* gp = GrNextGlyph(&walk); gp != nullptr; gp = GrNextGlyph(&walk)) {
        const uint16_t code = GrGlyphCode(str, walk.index, gp);
        if (code >= 0xE000 && code <= 0xF8FF) return true;
    }
    return false;
}

// The font cache test and update; TRUE when the selection is already current.
bool selection_current(RenderDevice* d, const FONTOBJ* font, const FontSelection* sel, bool marked) {
    // Without a cache the answer is false, so the font is written again each time: more records,
    // but the right font.
    FontCache* cache = font_cache(d);
    if (cache == nullptr) return false;
    // Only the font identity and the text kind are compared. Names, sizes and kind do not count,
    // so a selection that differs in these alone needs GrResetFontCache first.
    if (cache->valid && cache->fontId == font->iUniq && cache->textKind == sel->textKind) return true;
    cache->fontId = font->iUniq;
    cache->textKind = sel->textKind;
    // A marked selection leaves the cache invalid, so the next selection is written even when it
    // is for the same font. Its suffixed name then cannot stand in for the plain one.
    cache->valid = marked ? 0 : 1;
    return false;
}

bool is_resident_face(const char* name) {
    // The "@" prefix marks the vertical variant of a Windows face; it is skipped so that both
    // variants match.
    if (name[0] == '@') ++name;
    return std::strcmp(name, kResidentMincho) == 0 || std::strcmp(name, kResidentGothic) == 0;
}

// The codes of every glyph into codes (count entries).
void string_codes(STROBJ* str, uint16_t* codes, ULONG count) {
    GrGlyphWalk walk{};
    GrStartGlyphWalk(&walk, str);
    ULONG n = 0;
    for (GLYPHPOS* gp = GrNextGlyph(&walk); gp != nullptr && n < count; gp = GrNextGlyph(&walk))
        codes[n++] = GrGlyphCode(str, walk.index, gp);
    // If the enumeration ends early the rest is zeroed, since the block comes from GrAllocBlock
    // and the caller may send all count codes.
    for (; n < count; ++n) codes[n] = 0;
}

// The box of an outline glyph at pos: the bounds' top-left in whole pixels
// added to the position, the bounds' extent in whole pixels; *dx, *dy move
// the outline to the bounds' top-left. False when any of them leaves the
// 32-bit range (the glyph then gets no record).
bool outline_box(POINTL pos, const RECTFX& bounds, RECTL* box, int32_t* dx, int32_t* dy) {
    // Bounds are in 1/16 pixel. The shift rounds down, also for negative values: xLeft = -24 (-1.5
    // pixels) moves the box 2 pixels left of the position.
    const int64_t left = static_cast<int64_t>(pos.x) + (bounds.xLeft >> 4);
    const int64_t top = static_cast<int64_t>(pos.y) + (bounds.yTop >> 4);
    // The extent is shifted as a difference, not edge by edge: from xLeft = -24 to xRight = 100 it
    // is 124 >> 4 = 7 pixels.
    const int64_t right = left + ((static_cast<int64_t>(bounds.xRight) - bounds.xLeft) >> 4);
    const int64_t bottom = top + ((static_cast<int64_t>(bounds.yBottom) - bounds.yTop) >> 4);
    // The move stays in 1/16 pixel, here 24 for xLeft = -24. It is computed in 64 bits because
    // negating the smallest 32-bit value does not fit in 32; the loop below rejects that case.
    const int64_t moveX = -static_cast<int64_t>(bounds.xLeft), moveY = -static_cast<int64_t>(bounds.yTop);
    for (const int64_t v : {left, top, right, bottom, moveX, moveY})
        if (v < INT32_MIN || v > INT32_MAX) return false;
    *box = {static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right), static_cast<LONG>(bottom)};
    *dx = static_cast<int32_t>(moveX);
    *dy = static_cast<int32_t>(moveY);
    return true;
}

BOOL put_rect(RenderDevice* d, const RECTL* r) { return GrPutRectangle(&d->writer, r, nullptr, 1) != nullptr; }

// Tests equal edges only; a rectangle with swapped edges is not empty. DrvTextOut also uses this
// to find the end of the extra rectangles.
bool empty_rect(const RECTL* r) { return r->left == r->right || r->top == r->bottom; }

// Colours, background mode and ROP of a text state; colours as the engine
// gives them.
BOOL set_text_state(RenderDevice* d, BrushColors* c, FLONG colorType) {
    // Changes c in place, red and blue included, so a BrushColors may pass through here only once.
    // DrvTextOut builds a fresh one for the text after the opaque rectangle.
    c->third = 0;
    c->hasThird = 0;
    GrSwapColorsRedBlue(c);
    c->objectKind = 2;
    c->hostIcm = (colorType & BR_HOST_ICM) ? 1 : 0;
    // Stops at the first failure; state already set before it stays set.
    return GrSetColor(d, c) && GrSetBackgroundMode(d, static_cast<uint8_t>(c->backgroundMode)) &&
           GrSetRop(d, GrMixToRop3(c->rop2));
}

}  // namespace

// ---------------------------------------------------------------- small pieces

int16_t GrTextEscapement(const XFORML* xform) {
    // Only the direction of the transformed x axis matters, so the factor 5000 serves just to keep
    // precision in whole numbers.
    int64_t x = GrScaleFloat(xform->eM11, 5000), y = GrScaleFloat(xform->eM12, 5000);
    // Both components shrink by the same factor, so the angle holds.
    const int64_t m = (x < 0 ? -x : x) > (y < 0 ? -y : y) ? (x < 0 ? -x : x) : (y < 0 ? -y : y);
    // GrAngleDegrees takes 16-bit arguments. With eM11 = 10 and eM12 = 5 the components 50000 and
    // 25000 become 32767 and 16383, nearly the same direction.
    if (m > INT16_MAX) {
        x = x * INT16_MAX / m;
        y = y * INT16_MAX / m;
    }
    const int16_t a = GrAngleDegrees(static_cast<int16_t>(x), static_cast<int16_t>(y));
    // Reverses the sense of rotation and avoids negative angles: 90 becomes 270, -90 becomes 90,
    // and 0 stays 0 instead of turning into 360.
    return static_cast<int16_t>(a > 0 ? 360 - a : -a);
}

// True when the two diagonal elements have opposite signs. If either scales to zero, as in a
// quarter turn, the answer is FALSE.
BOOL GrIsMirroredTransform(const XFORML* xform) {
    const int32_t a = GrScaleFloat(xform->eM11, 5000), b = GrScaleFloat(xform->eM22, 5000);
    return a != 0 && b != 0 && ((a < 0) != (b < 0));
}

// Only marks the remembered selection as stale; the block is kept for reuse. The next selection is
// then written to the page whatever its font.
void GrResetFontCache(RenderDevice* d) {
    if (d != nullptr && d->fontCache != nullptr) static_cast<FontCache*>(d->fontCache)->valid = 0;
}

// Restarts the engine's enumeration, whose place is kept in the STROBJ. A string can therefore be
// walked repeatedly, but two walks of it must not overlap.
void GrStartGlyphWalk(GrGlyphWalk* w, STROBJ* str) {
    *w = GrGlyphWalk{};
    w->str = str;
    w->more = TRUE;
    STROBJ_vEnumStart(str);
}

GLYPHPOS* GrNextGlyph(GrGlyphWalk* w) {
    // Fetches batches until one has glyphs; an empty batch with more to come is passed over.
    while (w->at >= w->count) {
        if (!w->more) return nullptr;
        ULONG c = 0;
        GLYPHPOS* gp = nullptr;
        const BOOL r = STROBJ_bEnum(w->str, &c, &gp);
        // An engine error ends the walk just as the end of the string does, so callers that need
        // every glyph must compare the number they received.
        if (r == static_cast<BOOL>(DDI_ERROR) || (c > 0 && gp == nullptr)) {
            w->more = FALSE;
            return nullptr;
        }
        // Adds the size of the finished batch before count is replaced. With batches of 3 and 2
        // glyphs, index runs 0 to 2 and then 3 to 4.
        w->batchStart += w->count;
        w->batch = gp;
        w->count = c;
        w->at = 0;
        // The last batch arrives together with FALSE and is still handed out; more only decides
        // whether another one is asked for.
        w->more = r == TRUE;
    }
    w->index = w->batchStart + w->at;
    return &w->batch[w->at++];
}

// Prefers the character of the original string. When the string holds glyph indices, has no text,
// or i lies beyond it, the low 16 bits of the glyph handle serve instead.
uint16_t GrGlyphCode(const STROBJ* str, ULONG i, const GLYPHPOS* glyph) {
    if (!(str->flAccel & SO_GLYPHINDEX_TEXTOUT) && str->pwszOrg != nullptr && i < str->cGlyphs)
        return str->pwszOrg[i];
    return static_cast<uint16_t>(glyph->hg);
}

POINTL GrGlyphPosition(const GrGlyphWalk* w, const GLYPHPOS* glyph) {
    const STROBJ* s = w->str;
    // With default placement and a fixed increment the engine need not fill in each glyph's
    // position, so it is worked out below; otherwise the glyph's own point holds.
    if (!(s->flAccel & SO_FLAG_DEFAULT_PLACEMENT) || s->ulCharInc == 0 || w->batch == nullptr) return glyph->ptl;
    // Counted from the first glyph of the current batch, so this fits only the glyph GrNextGlyph
    // has just answered. With that glyph at x = 100 and an increment of 20, the third one lies at
    // 140, or at 60 when reversed.
    int64_t step = static_cast<int64_t>(w->index - w->batchStart) * s->ulCharInc;
    if (s->flAccel & SO_REVERSED) step = -step;
    POINTL p = w->batch[0].ptl;
    if (s->flAccel & SO_HORIZONTAL) p.x = static_cast<LONG>(p.x + step);
    else p.y = static_cast<LONG>(p.y + step);
    return p;
}

// ---------------------------------------------------------------- font selection

BOOL GrSelectDeviceFont(RenderDevice* d, STROBJ* str, FONTOBJ* font, const IFIMETRICS* ifi, const XFORML* xform,
                        const int32_t sizes[2], FontSelection* sel) {
    common_fields(str, font, ifi, xform, sizes, sel);
    // From major version 6 on, editable embedding no longer forces outlines, while more family
    // names do.
    const bool newer = d->osVersion.dwMajorVersion >= 6;
    uint8_t kind = FONT_KIND_DEVICE;
    if (ifi->fsType & FM_READONLY_EMBED) kind = FONT_KIND_OUTLINE;
    if (!newer && (ifi->fsType & FM_EDITABLE_EMBED)) kind = FONT_KIND_OUTLINE;
    // A mirrored transform goes out as outlines, because the selection carries only an angle and
    // sizes without sign and could not express it.
    if (GrIsMirroredTransform(xform)) kind = FONT_KIND_OUTLINE;

    FontNames names;
    convert_names(ifi, sel, &names);
    apply_name_rules(d, sel->familyName, names.family, &kind);
    // Newer systems also send fonts with "___" or nothing but digits in the family name as
    // outlines; older ones test the temporary suffix alone.
    if (newer) {
        if (kind != FONT_KIND_OUTLINE &&
            (has_temp_suffix(names.family) || contains(names.family, TEXT("___")) || only_digits(names.family)))
            kind = FONT_KIND_OUTLINE;
    } else if (has_temp_suffix(names.family)) {
        kind = FONT_KIND_OUTLINE;
    }
    // Runs after the family rules and may override them: without eudcHandling, a face named "EUDC"
    // turns their outline choice back into a device font.
    apply_name_rules(d, sel->faceName, names.face, &kind);
    if ((d->printMethod == 5 || d->apiUse || d->previewPrint) && kind != FONT_KIND_OUTLINE &&
        has_temp_suffix(names.face))
        kind = FONT_KIND_OUTLINE;
    // Placed after the name rules so that none of them can turn glyph indices back into a device
    // font.
    if (sel->textKind == TEXT_KIND_GLYPH_INDICES) kind = FONT_KIND_OUTLINE;

    bool marked = false;
    if (d->eudcHandling) {
        // One private-use character sends the whole string as outlines, since the kind applies to
        // the selection and not to single glyphs.
        if (string_has_private_use(str)) {
            kind = FONT_KIND_OUTLINE;
            marked = true;
        }
        if (std::strcmp(sel->familyName, "EUDC") == 0 || std::strcmp(sel->faceName, "EUDC") == 0) marked = true;
        // The font identity in the suffix keeps fonts that share a name apart. The cache reset
        // makes sure the selection with the new names is written.
        if (marked && kind == FONT_KIND_OUTLINE) {
            append_eudc_suffix(sel->familyName, font->iUniq);
            append_eudc_suffix(sel->faceName, font->iUniq);
            GrResetFontCache(d);
        }
    }
    // Set before the cache test, because DrvTextOut picks the output path by sel->kind even when
    // no new record is needed.
    sel->kind = kind;
    if (selection_current(d, font, sel, marked)) return TRUE;
    return GrPutDeviceFont(&d->writer, sel) != nullptr;
}

// Chooses between bitmap and device font only; the embedding, mirroring and outline rules of
// GrSelectDeviceFont do not apply here.
BOOL GrSelectDownloadFont(RenderDevice* d, STROBJ* str, FONTOBJ* font, const IFIMETRICS* ifi, const XFORML* xform,
                          const int32_t sizes[2], FontSelection* sel) {
    common_fields(str, font, ifi, xform, sizes, sel);
    sel->kind = FONT_KIND_BITMAP;
    FontNames names;
    convert_names(ifi, sel, &names);
    // A resident face needs no glyph bits: either name is enough to make it a device font, and
    // DrvTextOut then sends its characters as a text run.
    if (is_resident_face(sel->familyName) || is_resident_face(sel->faceName)) sel->kind = FONT_KIND_DEVICE;
    if (selection_current(d, font, sel, false)) return TRUE;
    if (sel->kind == FONT_KIND_BITMAP) return GrPutDownloadFont(&d->writer, sel) != nullptr;
    return GrPutDeviceFont(&d->writer, sel) != nullptr;
}

// ---------------------------------------------------------------- device and outline text

BOOL GrPutDeviceChars(RenderDevice* d, STROBJ* str, const int32_t sizes[2], int32_t ascent, const FontSelection* sel,
                      const POINTL* positions) {
    // Sine and cosine carry 14 fraction bits, so 16384 stands for 1 and the products below are
    // shifted right by 14.
    const int64_t sine = GrSine(sel->escapement), cosine = GrCosine(sel->escapement);
    GrGlyphWalk walk{};
    GrStartGlyphWalk(&walk, str);
    // The string has cGlyphs glyphs (and positions as many entries); an
    // enumeration that gives more stops there.
    for (GLYPHPOS* gp = GrNextGlyph(&walk); gp != nullptr && walk.index < str->cGlyphs; gp = GrNextGlyph(&walk)) {
        // Positions gathered by the caller take precedence; null means each one is taken from the
        // walk.
        const POINTL pos = positions != nullptr ? positions[walk.index] : GrGlyphPosition(&walk, gp);
        // Moves from the baseline point to the top-left of the cell, along the rotated ascent. For
        // position (100, 200) and ascent 80 the corner is (100, 120) at escapement 0 and (20, 200)
        // at 90.
        const int32_t x = static_cast<int32_t>(pos.x - ((ascent * sine) >> 14));
        const int32_t y = static_cast<int32_t>(pos.y - ((ascent * cosine) >> 14));
        const RECTL box = {x, y, static_cast<LONG>(x + static_cast<int64_t>(sizes[0])),
                           static_cast<LONG>(y + static_cast<int64_t>(sizes[1]))};
        // A failed record ends the text at once; the characters written before it remain on the
        // page.
        if (GrPutChar(&d->writer, &box, x, y, GrGlyphCode(str, walk.index, gp)) == nullptr) return FALSE;
    }
    return TRUE;
}

BOOL GrPutDeviceTextRun(RenderDevice* d, FONTOBJ*, STROBJ* str, const int32_t sizes[2], int32_t ascent,
                        const FontSelection* sel) {
    const ULONG count = str->cGlyphs;
    const FLONG accel = str->flAccel;
    // The engine gives one advance for the whole string, so no positions have to be read.
    const bool fixedPitch = (accel & SO_FLAG_DEFAULT_PLACEMENT) && str->ulCharInc != 0;
    // Unrotated text along one axis, the only case in which differing positions can be expressed
    // as advances in a single direction.
    const bool straight = sel->escapement == 0 && (accel & (SO_HORIZONTAL | SO_VERTICAL));
    // A run carries at most 65,535 characters and 16-bit advances.
    if (count > 0xFFFF || (fixedPitch && str->ulCharInc >= 0x8000) || (!fixedPitch && !straight))
        return GrPutDeviceChars(d, str, sizes, ascent, sel, nullptr);

    BOOL result = FALSE;
    // The extra two bytes keep the size above zero for an empty string and leave room for
    // advances[0], which the fixed-pitch branch writes whatever the count.
    auto* codes = static_cast<uint16_t*>(GrAllocBlock(d->blockList, count * 2 + 2));
    auto* advances = static_cast<int16_t*>(GrAllocBlock(d->blockList, count * 2 + 2));
    auto* positions = static_cast<POINTL*>(GrAllocBlock(d->blockList, count * sizeof(POINTL) + sizeof(POINTL)));
    if (codes == nullptr || advances == nullptr || positions == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        goto done;
    }
    string_codes(str, codes, count);
    if (fixedPitch) {
        // A single advance serves all characters, as the final argument 1 says. The test above
        // keeps ulCharInc below 0x8000, so it fits 16 bits with either sign; reversed text runs
        // backwards with a negative one.
        advances[0] = static_cast<int16_t>((accel & SO_REVERSED) ? -static_cast<int32_t>(str->ulCharInc)
                                                                 : static_cast<int32_t>(str->ulCharInc));
        result = GrPutTextRun(&d->writer, &str->rclBkGround, str->rclBkGround.left, str->rclBkGround.top, codes,
                              advances, static_cast<uint16_t>(count), 1) != nullptr;
        goto done;
    }
    {
        GrGlyphWalk walk{};
        // A second walk of the string; string_codes has used up the first.
        GrStartGlyphWalk(&walk, str);
        ULONG n = 0;
        for (GLYPHPOS* gp = GrNextGlyph(&walk); gp != nullptr && n < count; gp = GrNextGlyph(&walk))
            positions[n++] = gp->ptl;
        POINTL start = {str->rclBkGround.left, str->rclBkGround.top};
        // The run starts at the top of the first cell, one ascent above the baseline. No sine or
        // cosine is needed because the escapement is 0 here.
        if (n > 0) start = {positions[0].x, static_cast<LONG>(static_cast<int64_t>(positions[0].y) - ascent)};
        const bool horizontal = (accel & SO_HORIZONTAL) != 0;
        // A short enumeration makes the run invalid, and the fallback then gets null instead of
        // the partly filled positions.
        bool valid = n == count;
        for (ULONG i = 0; valid && i + 1 < n; ++i) {
            // The advance is the distance to the next glyph: x positions 100, 112 and 130 give 12
            // and 18, with 0 for the last. The difference is taken in 64 bits so that far-apart
            // positions cannot wrap into a valid range.
            const int64_t along = horizontal ? static_cast<int64_t>(positions[i + 1].x) - positions[i].x
                                             : static_cast<int64_t>(positions[i + 1].y) - positions[i].y;
            const bool sameLine = horizontal ? positions[i + 1].y == positions[i].y
                                             : positions[i + 1].x == positions[i].x;
            // One glyph off the line, or one distance that does not fit, sends the whole string
            // character by character. An advance cut short by the cast below is then not used.
            valid = sameLine && along > -0x8000 && along < 0x8000;
            advances[i] = static_cast<int16_t>(along);
        }
        // The last glyph has no successor, so the loop leaves its entry unset.
        if (n > 0) advances[n - 1] = 0;
        if (valid)
            result = GrPutTextRun(&d->writer, &str->rclBkGround, start.x, start.y, codes, advances,
                                  static_cast<uint16_t>(count), static_cast<uint16_t>(count)) != nullptr;
        else
            result = GrPutDeviceChars(d, str, sizes, ascent, sel, n == count ? positions : nullptr);
    }
// Success and failure both end here, so the three blocks are returned on every path that reached
// the allocations.
done:
    GrFreeBlock(d->blockList, codes);
    GrFreeBlock(d->blockList, advances);
    GrFreeBlock(d->blockList, positions);
    return result;
}

BOOL GrPutOutlineText(RenderDevice* d, FONTOBJ* font, STROBJ* str) {
    GrGlyphWalk walk{};
    GrStartGlyphWalk(&walk, str);
    for (GLYPHPOS* gp = GrNextGlyph(&walk); gp != nullptr; gp = GrNextGlyph(&walk)) {
        HGLYPH hg = gp->hg;
        GLYPHDATA* data = nullptr;
        // Glyphs are asked for one at a time as paths; a glyph without a path fails the whole
        // string.
        if (FONTOBJ_cGetGlyphs(font, FO_PATHOBJ, 1, &hg, reinterpret_cast<PVOID*>(&data)) != 1 || data == nullptr ||
            data->gdf.ppo == nullptr)
            return FALSE;
        PATHOBJ* path = data->gdf.ppo;
        RECTFX bounds{};
        PATHOBJ_vGetBounds(path, &bounds);
        const POINTL pos = GrGlyphPosition(&walk, gp);
        RECTL box{};
        int32_t dx = 0, dy = 0;
        // A glyph whose box leaves the 32-bit range is left out and the rest of the text goes on.
        if (!outline_box(pos, bounds, &box, &dx, &dy)) continue;
        uint32_t size = 0;
        uint8_t* buffer = GrAllocOutlineBuffer(d, path->cCurves, &size);
        if (buffer == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        uint32_t closed = 0;
        const uint32_t length = GrPackGlyphOutline(d, path, &closed, buffer, size, dx, dy);
        BOOL ok = TRUE;
        // A packed length of 0 writes no record for the glyph and does not count as a failure.
        if (length != 0)
            ok = GrPutOutlineChar(&d->writer, &box, box.left, box.top, GrGlyphCode(str, walk.index, gp), buffer,
                                  length) != nullptr;
        // Freed before the result is looked at, so a failed record does not leave the buffer
        // allocated.
        GrFreeBlock(d->blockList, buffer);
        if (!ok) return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------- the DDI entry

BOOL APIENTRY DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                         BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
    RenderDevice* d = pso != nullptr ? GrDeviceOfSurface(pso) : nullptr;
    IFIMETRICS* ifi = pfo != nullptr ? FONTOBJ_pifi(pfo) : nullptr;
    if (d == nullptr || pstro == nullptr || pfo == nullptr || ifi == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Suppressed drawing reports success, and is tested before the failed-output flag, so it
    // succeeds even after output has failed.
    if (d->suppressDrawing) return TRUE;
    if (d->stateFlags & DEV_OUTPUT_FAILED) return FALSE;
    // In banding mode the engine draws the text into the band bitmap and no text record is written
    // here. A null origin is replaced by (0, 0).
    if (d->banding) {
        POINTL origin = {0, 0};
        return EngTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque,
                          pptlOrg != nullptr ? pptlOrg : &origin, mix);
    }
    if (GrSetClip(d, pco) == -1) return FALSE;

    // The opaque rectangle is written before the text, since later records would otherwise be
    // covered by it.
    if (pboOpaque != nullptr && prclOpaque != nullptr && !empty_rect(prclOpaque)) {
        BrushColors c;
        GrMakeMixState(d, mix, &c, 0);
        const RealizedBrush* b = GrGetBrush(d, pso, pboOpaque, pptlOrg);
        // 0xFFFFFFFF means the brush is not a solid colour: its colours then come from the
        // realized brush, or are white when there is none. A solid brush gives its colour
        // directly.
        if (pboOpaque->iSolidColor == 0xFFFFFFFF) {
            c.backgroundMode = 2;
            c.foreground = b != nullptr ? b->foreground : 0xFFFFFF;
            c.background = b != nullptr ? b->background : 0xFFFFFF;
        } else {
            c.backgroundMode = 1;
            c.foreground = pboOpaque->iSolidColor;
        }
        // The rectangle is filled with the opaque brush, not with whatever
        // pattern an earlier drawing left current.
        if (b != nullptr && !GrSetPattern(d, b)) return FALSE;
        if (!set_text_state(d, &c, pboOpaque->flColorType) || !put_rect(d, prclOpaque)) return FALSE;
    }

    BrushColors c;
    GrMakeMixState(d, mix, &c, 0);
    // Without a foreground brush the text is black on white and the current pattern is left alone.
    if (pboFore == nullptr) {
        c.backgroundMode = 1;
        c.foreground = 0;
        c.background = 0xFFFFFF;
    } else {
        const RealizedBrush* b = GrGetBrush(d, pso, pboFore, pptlOrg);
        if (!GrSetPattern(d, b)) return FALSE;
        if (pboFore->iSolidColor == 0xFFFFFFFF) {
            c.backgroundMode = 2;
            c.foreground = b->foreground;
            c.background = b->background;
        } else {
            c.backgroundMode = 1;
            c.foreground = pboFore->iSolidColor;
            c.background = 0xFFFFFF;
        }
    }
    // Set after the opaque rectangle, whose colours and background mode would otherwise apply to
    // the text.
    if (!set_text_state(d, &c, pboFore != nullptr ? pboFore->flColorType : 0)) return FALSE;

    XFORMOBJ* pxo = FONTOBJ_pxoGetXform(pfo);
    XFORML xform{};
    if (pxo == nullptr || XFORMOBJ_iGetXform(pxo, &xform) == DDI_ERROR) return FALSE;
    const TextMetrics m = text_metrics(ifi, &xform);
    const int32_t sizes[2] = {m.emWidth, m.emHeight};

    FontSelection sel;
    // Glyph bitmaps are used only when textAsBitmap is set and none of the three other conditions
    // holds; each of those forces device or outline text.
    if (d->textAsBitmap == 0 || d->printMethod == 5 || d->apiUse || d->previewPrint) {
        if (!GrSelectDeviceFont(d, pstro, pfo, ifi, &xform, sizes, &sel)) return FALSE;
        const BOOL ok = sel.kind == FONT_KIND_OUTLINE ? GrPutOutlineText(d, pfo, pstro)
                                                      : GrPutDeviceTextRun(d, pfo, pstro, sizes, m.ascent, &sel);
        if (!ok) return FALSE;
    } else {
        if (!GrSelectDownloadFont(d, pstro, pfo, ifi, &xform, sizes, &sel)) return FALSE;
        const BOOL ok = sel.kind == FONT_KIND_BITMAP ? GrOutputGlyphText(d, pfo, pstro, sizes, m.ascent, &xform, &sel)
                                                     : GrPutDeviceTextRun(d, pfo, pstro, sizes, m.ascent, &sel);
        if (!ok) return FALSE;
    }

    // The extra rectangles form an array that ends with an empty one, not with a count; a null
    // pointer means there are none.
    for (const RECTL* r = prclExtra; r != nullptr && !empty_rect(r); ++r)
        if (!put_rect(d, r)) return FALSE;
    return TRUE;
}
