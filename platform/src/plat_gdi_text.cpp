// The off-screen GDI's text: fonts measured by fixed rules, ExtTextOutW,
// TextOutW and DrawTextW drawn with the small built-in bitmap font, and
// the measuring calls (GetTextExtentPoint32W, GetTextMetricsW,
// GetCharABCWidthsW, GetCharWidth32W, GetTextFaceW).
//
// Metrics: every font is a fixed-pitch cell font. The cell is |lfHeight|
// pixels high (16 for 0, at most kMaxHeight), half as wide (lfWidth is not
// looked at); a quarter of the cell (rounded down) is below the baseline,
// the rest above it, with no internal or external leading. Every
// character's ABC widths are A = 0, B = the cell width, C = 0.
//
// Glyphs: printable ASCII (0x21-0x7E) from the 5 x 9 bitmaps below, scaled
// into the cell by nearest neighbour (the design grid is 6 x 12 per cell:
// two blank rows on top, seven rows down to the baseline, two descender
// rows, one blank row and one blank column); a space draws nothing; every
// other character is a filled cell. A bold font (weight 600 and more)
// doubles each stroke one pixel to the right; underline and strike-out are
// 1-pixel lines. Italic and escapement do not change the pixels: the run
// is drawn upright and its font, escapement included, goes to the log.
//
// Every run drawn (ExtTextOutW, TextOutW, each line of DrawTextW) is
// appended to the text-run log (plat_gdi_log.cpp). Between BeginPath and
// EndPath a run adds its cells' outlines to the context's path instead of
// painting. No lock is taken here: the context's state is a copy.

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "errhandlingapi.h"
#include "plat_gdi_internal.h"
#include "plat_gdi_shapes.h"
#include "plat_raster.h"
#include "winerror.h"
#include "winuser.h"

namespace {

constexpr LONG kDefaultHeight = 16;
constexpr LONG kMaxHeight = 16384;
constexpr UINT kMaxRun = 65536;  // characters of one call
constexpr int kTabColumns = 8;   // DrawTextW's tab stops without DT_TABSTOP

// Glyph rows of printable ASCII from 0x20: bit 4 is the leftmost of five
// columns; rows 0-6 down to the baseline, 7-8 below it.
constexpr uint8_t kGlyphs[95][9] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // ' '
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04, 0x00, 0x00},  // '!'
    {0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // '"'
    {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A, 0x00, 0x00},  // '#'
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04, 0x00, 0x00},  // '$'
    {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03, 0x00, 0x00},  // '%'
    {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D, 0x00, 0x00},  // '&'
    {0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // '''
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02, 0x00, 0x00},  // '('
    {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08, 0x00, 0x00},  // ')'
    {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00, 0x00, 0x00},  // '*'
    {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00, 0x00, 0x00},  // '+'
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x06, 0x04, 0x08},  // ','
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00},  // '-'
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C, 0x00, 0x00},  // '.'
    {0x01, 0x02, 0x02, 0x04, 0x08, 0x08, 0x10, 0x00, 0x00},  // '/'
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E, 0x00, 0x00},  // '0'
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E, 0x00, 0x00},  // '1'
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F, 0x00, 0x00},  // '2'
    {0x1E, 0x01, 0x01, 0x0E, 0x01, 0x01, 0x1E, 0x00, 0x00},  // '3'
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02, 0x00, 0x00},  // '4'
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E, 0x00, 0x00},  // '5'
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E, 0x00, 0x00},  // '6'
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08, 0x00, 0x00},  // '7'
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E, 0x00, 0x00},  // '8'
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C, 0x00, 0x00},  // '9'
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00, 0x00, 0x00},  // ':'
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x04, 0x08, 0x00},  // ';'
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02, 0x00, 0x00},  // '<'
    {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00, 0x00, 0x00},  // '='
    {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08, 0x00, 0x00},  // '>'
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04, 0x00, 0x00},  // '?'
    {0x0E, 0x11, 0x17, 0x15, 0x17, 0x10, 0x0E, 0x00, 0x00},  // '@'
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11, 0x00, 0x00},  // 'A'
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E, 0x00, 0x00},  // 'B'
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E, 0x00, 0x00},  // 'C'
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C, 0x00, 0x00},  // 'D'
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F, 0x00, 0x00},  // 'E'
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10, 0x00, 0x00},  // 'F'
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F, 0x00, 0x00},  // 'G'
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11, 0x00, 0x00},  // 'H'
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E, 0x00, 0x00},  // 'I'
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C, 0x00, 0x00},  // 'J'
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11, 0x00, 0x00},  // 'K'
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F, 0x00, 0x00},  // 'L'
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11, 0x00, 0x00},  // 'M'
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x00, 0x00},  // 'N'
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E, 0x00, 0x00},  // 'O'
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10, 0x00, 0x00},  // 'P'
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D, 0x00, 0x00},  // 'Q'
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11, 0x00, 0x00},  // 'R'
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E, 0x00, 0x00},  // 'S'
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x00},  // 'T'
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E, 0x00, 0x00},  // 'U'
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04, 0x00, 0x00},  // 'V'
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A, 0x00, 0x00},  // 'W'
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11, 0x00, 0x00},  // 'X'
    {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04, 0x00, 0x00},  // 'Y'
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F, 0x00, 0x00},  // 'Z'
    {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E, 0x00, 0x00},  // '['
    {0x10, 0x08, 0x08, 0x04, 0x02, 0x02, 0x01, 0x00, 0x00},  // 'backslash'
    {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E, 0x00, 0x00},  // ']'
    {0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // '^'
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x00},  // '_'
    {0x08, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // '`'
    {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F, 0x00, 0x00},  // 'a'
    {0x10, 0x10, 0x1E, 0x11, 0x11, 0x11, 0x1E, 0x00, 0x00},  // 'b'
    {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E, 0x00, 0x00},  // 'c'
    {0x01, 0x01, 0x0F, 0x11, 0x11, 0x11, 0x0F, 0x00, 0x00},  // 'd'
    {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E, 0x00, 0x00},  // 'e'
    {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08, 0x00, 0x00},  // 'f'
    {0x00, 0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x01, 0x0E},  // 'g'
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11, 0x00, 0x00},  // 'h'
    {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E, 0x00, 0x00},  // 'i'
    {0x02, 0x00, 0x06, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},  // 'j'
    {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12, 0x00, 0x00},  // 'k'
    {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E, 0x00, 0x00},  // 'l'
    {0x00, 0x00, 0x1A, 0x15, 0x15, 0x15, 0x15, 0x00, 0x00},  // 'm'
    {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11, 0x00, 0x00},  // 'n'
    {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E, 0x00, 0x00},  // 'o'
    {0x00, 0x00, 0x1E, 0x11, 0x11, 0x11, 0x1E, 0x10, 0x10},  // 'p'
    {0x00, 0x00, 0x0F, 0x11, 0x11, 0x11, 0x0F, 0x01, 0x01},  // 'q'
    {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10, 0x00, 0x00},  // 'r'
    {0x00, 0x00, 0x0F, 0x10, 0x0E, 0x01, 0x1E, 0x00, 0x00},  // 's'
    {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06, 0x00, 0x00},  // 't'
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D, 0x00, 0x00},  // 'u'
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04, 0x00, 0x00},  // 'v'
    {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A, 0x00, 0x00},  // 'w'
    {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x00, 0x00},  // 'x'
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x0F, 0x01, 0x01, 0x0E},  // 'y'
    {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F, 0x00, 0x00},  // 'z'
    {0x02, 0x04, 0x04, 0x08, 0x04, 0x04, 0x02, 0x00, 0x00},  // '{'
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x00},  // '|'
    {0x08, 0x04, 0x04, 0x02, 0x04, 0x04, 0x08, 0x00, 0x00},  // '}'
    {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00, 0x00, 0x00},  // '~'
};

// ---------------------------------------------------------------- metrics

struct Metrics {
    LONG height = kDefaultHeight;
    LONG width = kDefaultHeight / 2;
    LONG ascent = kDefaultHeight - kDefaultHeight / 4;
    LONG descent = kDefaultHeight / 4;
    bool bold = false;
    bool underline = false;
    bool strikeOut = false;
};

Metrics metrics_of(const LOGFONTW& f) {
    Metrics m;
    const int64_t h = f.lfHeight < 0 ? -int64_t{f.lfHeight} : int64_t{f.lfHeight};
    m.height = h == 0 ? kDefaultHeight : static_cast<LONG>(std::min<int64_t>(h, kMaxHeight));
    m.width = m.height / 2;
    m.descent = m.height / 4;
    m.ascent = m.height - m.descent;
    m.bold = f.lfWeight >= 600;
    m.underline = f.lfUnderline != 0;
    m.strikeOut = f.lfStrikeOut != 0;
    return m;
}

bool glyph_bit(WCHAR ch, LONG col, LONG row) {
    return (kGlyphs[ch - 0x20][row] >> (4 - col)) & 1;
}

// ---------------------------------------------------------------- runs

// One character to draw: its code, the device x of its cell, and whether
// it is underlined by itself (a DrawTextW prefix).
struct Cell {
    WCHAR ch = 0;
    LONG x = 0;
    bool underline = false;
};

RECTL intersect(const RECTL& a, const RECTL& b) {
    return RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
}

bool empty_rect(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }

RECTL device_rect(const GdiDcState& s, const RECT& r) {
    const POINT a = GdiToDevice(s, POINT{r.left, r.top}), b = GdiToDevice(s, POINT{r.right, r.bottom});
    return RECTL{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// The device rectangle a context can paint: its surface.
RECTL surface_rect(const GdiDcState& s) {
    if (s.surface == nullptr) return RECTL{};
    return RECTL{0, 0, s.surface->sizlBitmap.cx, s.surface->sizlBitmap.cy};
}

bool paint(HDC dc, const RasterMask& mask, GdiInk ink, const RECTL* clip) {
    if (mask.width == 0 || mask.height == 0) return true;
    GdiMask m;
    m.origin = POINT{mask.left, mask.top};
    m.width = mask.width;
    m.height = mask.height;
    m.stride = mask.stride;
    m.bits = mask.bits.data();
    return GdiPaintMask(dc, m, ink, clip);
}

// The ink of one cell at device (x, top) into the mask (cut to the mask).
void cell_ink(const Metrics& m, const Cell& c, LONG top, RasterMask* mask) {
    const RECTL cell = intersect(RECTL{c.x, top, c.x + m.width, top + m.height},
                                 RECTL{mask->left, mask->top, mask->left + mask->width, mask->top + mask->height});
    if (empty_rect(cell) || c.ch == u' ') return;
    const bool ascii = c.ch > 0x20 && c.ch < 0x7F;
    for (LONG y = cell.top; y < cell.bottom; ++y) {
        const LONG row = static_cast<LONG>(int64_t{y - top} * 12 / m.height) - 2;
        for (LONG x = cell.left; x < cell.right; ++x) {
            bool on = true;
            if (ascii) {
                const LONG col = static_cast<LONG>(int64_t{x - c.x} * 6 / std::max<LONG>(m.width, 1));
                const LONG left = x > c.x ? static_cast<LONG>(int64_t{x - 1 - c.x} * 6 / std::max<LONG>(m.width, 1)) : -1;
                const auto bit = [&](LONG k) { return k >= 0 && k < 5 && row >= 0 && row < 9 && glyph_bit(c.ch, k, row); };
                on = bit(col) || (m.bold && left != col && bit(left));
            }
            if (on) mask->Cover(x, y);
        }
    }
}

// Draws a run whose cells' tops are at device y `top`: the cells'
// background first when `opaque`, then the ink, each through the
// context's clip and `clip` (device, may be null). While the context
// records a path, the cells' outlines go to the path instead.
bool draw_run(HDC dc, const GdiDcState& s, const Metrics& m, const std::vector<Cell>& cells, LONG top, bool opaque,
              const RECTL* clip) {
    if (cells.empty()) return true;
    LONG left = cells[0].x, right = cells[0].x + m.width;
    for (const Cell& c : cells) {
        left = std::min(left, c.x);
        right = std::max(right, c.x + m.width);
    }
    if (GdiShapePath* path = GdiRecordingPath(dc)) {
        for (const Cell& c : cells) {
            if (c.ch == u' ') continue;
            path->path.MoveTo(c.x, top);
            path->path.LineTo(c.x + m.width, top);
            path->path.LineTo(c.x + m.width, top + m.height);
            path->path.LineTo(c.x, top + m.height);
            path->path.Close();
        }
        return true;
    }
    RECTL area = intersect(RECTL{left, top, right, top + m.height}, surface_rect(s));
    if (clip != nullptr) area = intersect(area, *clip);
    if (empty_rect(area)) return true;
    RasterMask mask;
    if (opaque) {
        if (!RasterMakeMask(area, &mask)) return false;
        mask.CoverAll();
        if (!paint(dc, mask, GdiInk::Background, clip)) return false;
    }
    if (!RasterMakeMask(area, &mask)) return false;
    for (const Cell& c : cells) {
        cell_ink(m, c, top, &mask);
        if (c.underline || m.underline)
            for (LONG x = c.x; x < c.x + m.width; ++x) mask.Cover(x, top + std::min(m.ascent + 1, m.height - 1));
        if (m.strikeOut)
            for (LONG x = c.x; x < c.x + m.width; ++x) mask.Cover(x, top + m.ascent * 2 / 3);
    }
    return paint(dc, mask, GdiInk::Text, clip);
}

void log_run(HDC dc, const GdiDcState& s, UINT call, const std::u16string& text, const RECT& cells,
             const RECT& layout, UINT format) {
    PLAT_GDI_TEXT_RUN run{};
    run.call = call;
    const size_t n = std::min<size_t>(text.size(), PLAT_GDI_TEXT_MAX - 1);
    std::memcpy(run.text, text.data(), n * sizeof(WCHAR));
    run.length = static_cast<UINT>(text.size());
    run.rect = cells;
    run.layout = layout;
    run.colour = s.textColour;
    run.font = s.font;
    run.bkMode = s.bkMode;
    run.bkColour = s.bkColour;
    run.format = format;
    run.dc = dc;
    run.window = s.window;
    GdiLogTextRun(run);
}

bool dc_state(HDC dc, GdiDcState* s) {
    if (!GdiGetDcState(dc, s)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- DrawTextW layout

struct Char {
    WCHAR ch;
    bool underline;
};
using Line = std::vector<Char>;

// The text with '&' prefixes taken out (the next character underlined,
// "&&" one '&', a last lone '&' dropped) unless DT_NOPREFIX.
Line strip_prefixes(const WCHAR* text, size_t n, UINT format) {
    Line out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (!(format & DT_NOPREFIX) && text[i] == u'&') {
            if (i + 1 == n) break;
            ++i;
            out.push_back({text[i], text[i] != u'&'});
            continue;
        }
        out.push_back({text[i], false});
    }
    return out;
}

// Paragraphs at CR, LF or CR LF (one paragraph with DT_SINGLELINE), tabs
// expanded to the next multiple of `tab` columns with DT_EXPANDTABS.
std::vector<Line> paragraphs(const Line& text, UINT format, int tab) {
    std::vector<Line> out(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const WCHAR ch = text[i].ch;
        if (!(format & DT_SINGLELINE) && (ch == u'\r' || ch == u'\n')) {
            if (ch == u'\r' && i + 1 < text.size() && text[i + 1].ch == u'\n') ++i;
            out.emplace_back();
            continue;
        }
        if (ch == u'\t' && (format & DT_EXPANDTABS)) {
            do out.back().push_back({u' ', false});
            while (out.back().size() % static_cast<size_t>(tab) != 0);
            continue;
        }
        out.back().push_back(text[i]);
    }
    return out;
}

// A paragraph broken into lines no wider than `limit` pixels at spaces
// (a word wider than the limit keeps a line of its own, the spaces at a
// break are dropped).
void word_break(const Line& para, LONG cell, LONG limit, std::vector<Line>* out) {
    Line line;
    size_t i = 0;
    while (i < para.size()) {
        size_t j = i;
        while (j < para.size() && para[j].ch == u' ') ++j;
        size_t k = j;
        while (k < para.size() && para[k].ch != u' ') ++k;
        // spaces [i, j), word [j, k)
        const int64_t wide = static_cast<int64_t>(line.size() + (k - i)) * cell;
        if (!line.empty() && wide > limit) {
            out->push_back(line);
            line.clear();
            line.insert(line.end(), para.begin() + static_cast<ptrdiff_t>(j), para.begin() + static_cast<ptrdiff_t>(k));
        } else {
            line.insert(line.end(), para.begin() + static_cast<ptrdiff_t>(i), para.begin() + static_cast<ptrdiff_t>(k));
        }
        i = k;
    }
    out->push_back(line);
}

// A line wider than `limit` cut so that it ends in "..." within it.
void end_ellipsis(LONG cell, LONG limit, Line* line) {
    if (cell <= 0 || static_cast<int64_t>(line->size()) * cell <= limit) return;
    const int64_t keep = std::max<int64_t>(0, limit / cell - 3);
    line->resize(static_cast<size_t>(std::min<int64_t>(keep, static_cast<int64_t>(line->size()))));
    for (int i = 0; i < 3; ++i) line->push_back({u'.', false});
}

}  // namespace

// ---------------------------------------------------------------- measuring

extern "C" BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl) {
    GdiDcState s;
    if (!dc_state(hdc, &s)) return FALSE;
    if (c < 0 || (c > 0 && lpString == nullptr) || psizl == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const Metrics m = metrics_of(s.font);
    psizl->cx = static_cast<LONG>(std::min<int64_t>(int64_t{c} * m.width, INT_MAX));
    psizl->cy = m.height;
    return TRUE;
}

extern "C" BOOL GetTextExtentPointW(HDC hdc, LPCWSTR lpString, int c, LPSIZE lpsz) {
    return GetTextExtentPoint32W(hdc, lpString, c, lpsz);
}

extern "C" BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm) {
    GdiDcState s;
    if (!dc_state(hdc, &s)) return FALSE;
    if (lptm == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const Metrics m = metrics_of(s.font);
    *lptm = TEXTMETRICW{};
    lptm->tmHeight = m.height;
    lptm->tmAscent = m.ascent;
    lptm->tmDescent = m.descent;
    lptm->tmAveCharWidth = m.width;
    lptm->tmMaxCharWidth = m.width;
    lptm->tmWeight = s.font.lfWeight != 0 ? s.font.lfWeight : FW_NORMAL;
    lptm->tmDigitizedAspectX = 96;
    lptm->tmDigitizedAspectY = 96;
    lptm->tmFirstChar = 0x20;
    lptm->tmLastChar = 0xFFFF;
    lptm->tmDefaultChar = u'?';
    lptm->tmBreakChar = u' ';
    lptm->tmItalic = s.font.lfItalic != 0 ? 1 : 0;
    lptm->tmUnderlined = s.font.lfUnderline != 0 ? 1 : 0;
    lptm->tmStruckOut = s.font.lfStrikeOut != 0 ? 1 : 0;
    // Fixed pitch: TMPF_FIXED_PITCH stays clear.
    lptm->tmPitchAndFamily = static_cast<BYTE>(s.font.lfPitchAndFamily & 0xF0);
    lptm->tmCharSet = s.font.lfCharSet;
    return TRUE;
}

extern "C" BOOL GetCharABCWidthsW(HDC hdc, UINT wFirst, UINT wLast, LPABC lpABC) {
    GdiDcState s;
    if (!dc_state(hdc, &s)) return FALSE;
    if (wLast < wFirst || lpABC == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const Metrics m = metrics_of(s.font);
    for (UINT i = 0; i <= wLast - wFirst; ++i) lpABC[i] = ABC{0, static_cast<UINT>(m.width), 0};
    return TRUE;
}

extern "C" BOOL GetCharWidth32W(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer) {
    GdiDcState s;
    if (!dc_state(hdc, &s)) return FALSE;
    if (iLast < iFirst || lpBuffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const Metrics m = metrics_of(s.font);
    for (UINT i = 0; i <= iLast - iFirst; ++i) lpBuffer[i] = m.width;
    return TRUE;
}

// The face name of the selected font ("System" when it names none): with a
// buffer, as much as fits with its terminating null, answering the units
// copied with the null; without one, the units needed.
extern "C" int GetTextFaceW(HDC hdc, int c, LPWSTR lpName) {
    GdiDcState s;
    if (!dc_state(hdc, &s)) return 0;
    std::u16string face(s.font.lfFaceName, std::find(s.font.lfFaceName, s.font.lfFaceName + LF_FACESIZE, u'\0'));
    if (face.empty()) face = u"System";
    if (lpName == nullptr) return static_cast<int>(face.size() + 1);
    if (c <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t n = std::min(face.size(), static_cast<size_t>(c - 1));
    std::memcpy(lpName, face.data(), n * sizeof(WCHAR));
    lpName[n] = u'\0';
    return static_cast<int>(n + 1);
}

// ---------------------------------------------------------------- drawing

extern "C" BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                            const INT* lpDx) {
    GdiDcState s;
    if (!dc_state(hdc, &s)) return FALSE;
    if ((c > 0 && lpString == nullptr) || c > kMaxRun) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const Metrics m = metrics_of(s.font);
    const bool updateCp = (s.textAlign & TA_UPDATECP) != 0;
    const POINT ref = updateCp ? s.current : POINT{x, y};
    // Advances: lpDx (every other entry with ETO_PDY), else the cell width.
    std::vector<Cell> cells(c);
    int64_t total = 0;
    for (UINT i = 0; i < c; ++i) {
        cells[i].ch = lpString[i];
        cells[i].x = static_cast<LONG>(total);
        total += lpDx != nullptr ? lpDx[(options & ETO_PDY) ? 2 * i : i] : m.width;
        total = std::clamp<int64_t>(total, -(int64_t{1} << 30), int64_t{1} << 30);
    }
    const UINT horizontal = s.textAlign & (TA_CENTER | TA_RIGHT);
    const UINT vertical = s.textAlign & TA_BASELINE;
    const int64_t left = horizontal == TA_CENTER  ? ref.x - total / 2
                         : horizontal == TA_RIGHT ? ref.x - total
                                                  : ref.x;
    const LONG top = vertical == TA_BASELINE ? ref.y - m.ascent : vertical == TA_BOTTOM ? ref.y - m.height : ref.y;
    if (updateCp) {
        const int64_t next = horizontal == TA_RIGHT ? ref.x - total : horizontal == TA_LEFT ? ref.x + total : ref.x;
        GdiSetCurrentPosition(hdc, POINT{static_cast<LONG>(next), ref.y});
    }
    const RECT logical = {static_cast<LONG>(left), top, static_cast<LONG>(left + std::max<int64_t>(total, 0)),
                          top + m.height};
    const POINT origin = GdiToDevice(s, POINT{static_cast<LONG>(left), top});
    for (Cell& cell : cells) cell.x += origin.x;

    BOOL ok = TRUE;
    RECTL clip{};
    const bool clipped = lprect != nullptr && (options & ETO_CLIPPED);
    if (lprect != nullptr) clip = device_rect(s, *lprect);
    if (lprect != nullptr && (options & ETO_OPAQUE) && GdiRecordingPath(hdc) == nullptr && s.surface != nullptr) {
        const RECTL area = intersect(clip, surface_rect(s));
        if (!empty_rect(area)) {
            RasterMask mask;
            ok = RasterMakeMask(area, &mask) ? TRUE : FALSE;
            mask.CoverAll();
            if (ok) ok = paint(hdc, mask, GdiInk::Background, nullptr) ? TRUE : FALSE;
        }
    }
    if (ok && (s.surface != nullptr || GdiRecordingPath(hdc) != nullptr))
        ok = draw_run(hdc, s, m, cells, origin.y, s.bkMode == OPAQUE, clipped ? &clip : nullptr) ? TRUE : FALSE;
    log_run(hdc, s, PLAT_GDI_TEXT_EXTTEXTOUT, std::u16string(lpString != nullptr ? lpString : u"", c), logical,
            lprect != nullptr ? *lprect : RECT{}, options);
    return ok;
}

extern "C" BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) {
    if (c < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return ExtTextOutW(hdc, x, y, 0, nullptr, lpString, static_cast<UINT>(c), nullptr);
}

extern "C" int DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format) {
    GdiDcState s;
    if (!dc_state(hdc, &s)) return 0;
    if (lprc == nullptr || cchText < -1 || (lpchText == nullptr && cchText != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = 0;
    if (cchText == -1) {
        while (lpchText[n] != u'\0' && n < kMaxRun) ++n;
    } else {
        n = static_cast<size_t>(cchText);
    }
    if (n > kMaxRun) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int tab = kTabColumns;
    if (format & DT_TABSTOP) {
        // The tab length replaces the flags of bits 8-15.
        tab = std::max<int>(1, static_cast<int>((format >> 8) & 0xFF));
        format &= ~0xFF00u;
    }
    const Metrics m = metrics_of(s.font);
    const RECT box = *lprc;
    const LONG limit = box.right - box.left;
    std::vector<Line> lines;
    for (const Line& para : paragraphs(strip_prefixes(lpchText, n, format), format, tab)) {
        if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) word_break(para, m.width, limit, &lines);
        else lines.push_back(para);
    }
    if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS))
        for (Line& line : lines) end_ellipsis(m.width, limit, &line);
    int64_t widest = 0;
    for (const Line& line : lines) widest = std::max<int64_t>(widest, static_cast<int64_t>(line.size()) * m.width);
    const int64_t textHeight = static_cast<int64_t>(lines.size()) * m.height;
    int64_t y0 = box.top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER) y0 = box.top + (int64_t{box.bottom} - box.top - textHeight) / 2;
        else if (format & DT_BOTTOM) y0 = box.bottom - textHeight;
    }
    const int height = static_cast<int>(std::clamp<int64_t>(y0 - box.top + textHeight, 0, INT_MAX));
    if (format & DT_CALCRECT) {
        lprc->right = static_cast<LONG>(std::min<int64_t>(box.left + widest, INT_MAX));
        lprc->bottom = static_cast<LONG>(std::min<int64_t>(box.top + textHeight, INT_MAX));
        return height;
    }
    const RECTL clip = device_rect(s, box);
    bool ok = true;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.empty()) continue;
        const int64_t width = static_cast<int64_t>(line.size()) * m.width;
        const int64_t x = (format & DT_CENTER)  ? box.left + (limit - width) / 2
                          : (format & DT_RIGHT) ? box.right - width
                                                : box.left;
        const int64_t y = y0 + static_cast<int64_t>(i) * m.height;
        if (y > INT_MAX / 2 || y < INT_MIN / 2 || x > INT_MAX / 2 || x < INT_MIN / 2) break;
        const RECT cellsRect = {static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + width),
                                static_cast<LONG>(y + m.height)};
        const POINT origin = GdiToDevice(s, POINT{cellsRect.left, cellsRect.top});
        std::vector<Cell> cells(line.size());
        std::u16string text;
        for (size_t k = 0; k < line.size(); ++k) {
            cells[k] = Cell{line[k].ch, origin.x + static_cast<LONG>(k) * m.width, line[k].underline};
            text.push_back(line[k].ch);
        }
        if (s.surface != nullptr || GdiRecordingPath(hdc) != nullptr)
            ok = draw_run(hdc, s, m, cells, origin.y, s.bkMode == OPAQUE, (format & DT_NOCLIP) ? nullptr : &clip) &&
                 ok;
        log_run(hdc, s, PLAT_GDI_TEXT_DRAWTEXT, text, cellsRect, box, format);
    }
    return ok ? height : 0;
}
