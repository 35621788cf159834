// Graphics-engine stand-in: fonts. The engine's font list (faces), font
// objects realised from a face under a transform (FONTOBJ with its
// IFIMETRICS and XFORMOBJ), their glyphs as bitmaps and outlines
// (FONTOBJ_cGetGlyphs), per-glyph overrides and failures for tests, and
// strings laid out in a font (PlatEngineCreateFontString).
//
// Glyphs are drawn from a deterministic pattern (plat_engine_test.h gives
// the rules) with integer arithmetic only, so a glyph's bits are the same
// in every build. The font list is process-wide behind g_faceLock; a new
// machine root brings back the built-in list. Font objects live in the
// object registry (plat_engine_objects.cpp) and belong to the drawing
// thread, as the other drawing objects do.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "errhandlingapi.h"
#include "plat_engine_internal.h"
#include "winnls.h"

namespace {

typedef __int128 Wide;

constexpr size_t kMaxName = 255;         // units of a face or family name
constexpr LONG kMaxGlyphSide = 0x4000;   // pixels of a glyph bitmap side
constexpr size_t kMaxGlyphBytes = 4u << 20;
constexpr float kMaxElement = 64.0f;     // largest transform element
constexpr int64_t kOne = 65536;          // 16.16 fixed point

// ---------------------------------------------------------------- faces

struct Face {
    std::u16string name;
    std::u16string family;
    PLAT_ENGINE_FACE desc{};  // the name pointers are not used
};

// The built-in font list, one face per row: name, type, embedding,
// character set, pitch and family, weight, units per em, ascender,
// descender, average width, default character (notional units). The rows
// are invented for this machine: installed families only (a font an
// application embeds in its document is added while that document prints).
const struct BuiltInFace {
    const char16_t* name;
    FLONG type;
    USHORT fsType;
    BYTE charSet;
    BYTE pitchAndFamily;
    USHORT weight;
    FWORD unitsPerEm;
    FWORD ascender;
    FWORD descender;
    FWORD aveCharWidth;
    WCHAR defaultChar;
} kBuiltInFaces[] = {
    {u"Arial", FO_TYPE_TRUETYPE, 0, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS, FW_NORMAL, 2048, 1854, 434, 904, 0x1F},
    {u"Courier New", FO_TYPE_TRUETYPE, 0, ANSI_CHARSET, FIXED_PITCH | FF_MODERN, FW_NORMAL, 2048, 1705, 615, 1229, 0x1F},
    {u"Print Only Sans", FO_TYPE_TRUETYPE, FM_READONLY_EMBED, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS, FW_NORMAL, 1000,
     900, 220, 500, 0x1F},
    {u"Editable Serif", FO_TYPE_TRUETYPE, FM_EDITABLE_EMBED, ANSI_CHARSET, VARIABLE_PITCH | FF_ROMAN, FW_NORMAL, 1000,
     880, 240, 480, 0x1F},
    {u"明朝", FO_TYPE_TRUETYPE, 0, SHIFTJIS_CHARSET, FIXED_PITCH | FF_ROMAN, FW_NORMAL, 256, 220, 36, 128, 0x30FB},
    {u"@明朝", FO_TYPE_TRUETYPE, 0, SHIFTJIS_CHARSET, FIXED_PITCH | FF_ROMAN, FW_NORMAL, 256, 220, 36, 128, 0x30FB},
    {u"ｺﾞｼｯｸ", FO_TYPE_TRUETYPE, 0, SHIFTJIS_CHARSET, FIXED_PITCH | FF_MODERN, FW_NORMAL, 256, 220, 36, 128, 0x30FB},
    {u"@ｺﾞｼｯｸ", FO_TYPE_TRUETYPE, 0, SHIFTJIS_CHARSET, FIXED_PITCH | FF_MODERN, FW_NORMAL, 256, 220, 36, 128, 0x30FB},
    {u"EUDC", FO_TYPE_TRUETYPE, 0, SHIFTJIS_CHARSET, FIXED_PITCH | FF_DONTCARE, FW_NORMAL, 256, 220, 36, 256, 0x20},
    {u"外字", FO_TYPE_TRUETYPE, 0, SHIFTJIS_CHARSET, FIXED_PITCH | FF_DONTCARE, FW_NORMAL, 256, 220, 36, 256, 0x20},
    {u"ＤＦＧサンプル", FO_TYPE_TRUETYPE, 0, SHIFTJIS_CHARSET, FIXED_PITCH | FF_ROMAN, FW_BOLD, 256, 220, 36, 128, 0x30FB},
};

std::mutex g_faceLock;
std::vector<Face> g_faces;
bool g_facesLoaded = false;
ULONG g_nextUniq = 0;  // never reset: font identities are not reused in a process

size_t name_length(const WCHAR* s) {
    size_t n = 0;
    while (s[n] != 0 && n <= kMaxName) ++n;
    return n;
}

void load_built_in() {
    g_faces.clear();
    for (const BuiltInFace& row : kBuiltInFaces) {
        Face f;
        f.name = row.name;
        f.family = row.name;
        f.desc.flFontType = row.type;
        f.desc.fsType = row.fsType;
        f.desc.jWinCharSet = row.charSet;
        f.desc.jWinPitchAndFamily = row.pitchAndFamily;
        f.desc.usWinWeight = row.weight;
        f.desc.fwdUnitsPerEm = row.unitsPerEm;
        f.desc.fwdWinAscender = row.ascender;
        f.desc.fwdWinDescender = row.descender;
        f.desc.fwdAveCharWidth = row.aveCharWidth;
        f.desc.wcDefaultChar = row.defaultChar;
        g_faces.push_back(std::move(f));
    }
    g_facesLoaded = true;
}

void reset_faces() {
    std::lock_guard<std::mutex> guard(g_faceLock);
    load_built_in();
}

// Loads the list on first use; the caller holds g_faceLock.
void ensure_faces() {
    static std::once_flag once;
    std::call_once(once, [] { PlatRegisterResetHook(reset_faces); });
    if (!g_facesLoaded) load_built_in();
}

std::vector<Face>::iterator find_face(const WCHAR* name) {
    return std::find_if(g_faces.begin(), g_faces.end(),
                        [name](const Face& f) { return PlatCompareNoCase(f.name.c_str(), name) == 0; });
}

// ---------------------------------------------------------------- geometry

// The four matrix elements in 16.16 fixed point.
struct Matrix {
    int64_t m11 = 0, m12 = 0, m21 = 0, m22 = 0;
};

bool valid_xform(const XFORML& x) {
    const float e[4] = {x.eM11, x.eM12, x.eM21, x.eM22};
    bool any = false;
    for (float v : e) {
        if (!std::isfinite(v) || std::fabs(v) > kMaxElement) return false;
        any = any || std::llround(static_cast<double>(v) * kOne) != 0;
    }
    return any && std::isfinite(x.eDx) && std::isfinite(x.eDy);
}

Matrix matrix_of(const XFORML& x) {
    return Matrix{std::llround(static_cast<double>(x.eM11) * kOne), std::llround(static_cast<double>(x.eM12) * kOne),
                  std::llround(static_cast<double>(x.eM21) * kOne), std::llround(static_cast<double>(x.eM22) * kOne)};
}

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }

// A notional point on the device, 16.16 from the glyph origin.
struct Fixed {
    int64_t x, y;
};
Fixed map_point(const Matrix& m, int64_t u, int64_t v) { return Fixed{u * m.m11 + v * m.m21, u * m.m12 + v * m.m22}; }

// The whole pixels a notional rectangle covers on the device.
RECTL device_bounds(const Matrix& m, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    const Fixed c[4] = {map_point(m, x0, y0), map_point(m, x1, y0), map_point(m, x1, y1), map_point(m, x0, y1)};
    int64_t minX = c[0].x, maxX = c[0].x, minY = c[0].y, maxY = c[0].y;
    for (const Fixed& p : c) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return RECTL{static_cast<LONG>(floor_div(minX, kOne)), static_cast<LONG>(floor_div(minY, kOne)),
                 static_cast<LONG>(ceil_div(maxX, kOne)), static_cast<LONG>(ceil_div(maxY, kOne))};
}

// 16.16 to 28.4, rounded half up.
FIX to_fix(int64_t v) { return static_cast<FIX>(floor_div(v + 0x800, 0x1000)); }

uint64_t mix64(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A glyph in notional units (y down, baseline at 0).
struct Shape {
    int64_t advance = 0;
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // ink box
    bool blank = false;
    uint64_t pattern = 0;
};

bool full_width(HGLYPH hg) { return hg >= 0x1100 && !(hg >= 0xFF61 && hg <= 0xFF9F); }

Shape shape_of(const PLAT_ENGINE_FACE& face, HGLYPH hg) {
    Shape s;
    const bool wide = full_width(hg);
    if (wide) {
        s.advance = face.fwdUnitsPerEm;
    } else if ((face.jWinPitchAndFamily & 0x03) == FIXED_PITCH) {
        s.advance = face.fwdAveCharWidth;
    } else {
        s.advance = static_cast<int64_t>(face.fwdAveCharWidth) * (3 + hg % 4) / 4;
    }
    s.x0 = s.advance / 8;
    s.x1 = s.advance - s.advance / 8;
    s.y0 = wide ? -static_cast<int64_t>(face.fwdWinAscender) * 7 / 8 : -static_cast<int64_t>(face.fwdWinAscender) * 3 / 4;
    s.y1 = wide ? face.fwdWinDescender / 2 : 0;
    s.blank = hg == 0x20 || hg == 0x3000;
    s.pattern = mix64(hg);
    return s;
}

// The pixels of a glyph's box: pixel (i, j) has the notional point
// (u, v) / det from the ink box's corner (x0, y0), with u and v linear in i
// and j (the matrix's inverse times det > 0, so both stay exact integers).
// A pixel is set when the point lies in the box and its cell of the 5 x 7
// grid (column c = floor(5 u / width), row r = floor(7 v / height)) is in
// the first column or has its pattern bit set. Column and row are counted
// against the grid lines ceil(k width / 5) and ceil(k height / 7) found once
// per glyph, so no pixel divides. T holds every u and v of the box.
template <typename T>
class GlyphGrid {
public:
    GlyphGrid(const Shape& s, Wide width, Wide height)
        : pattern_(s.pattern), width_(static_cast<T>(width)), height_(static_cast<T>(height)) {
        for (int k = 1; k <= 4; ++k) columnLine_[k - 1] = static_cast<T>((k * width + 4) / 5);
        for (int k = 1; k <= 6; ++k) rowLine_[k - 1] = static_cast<T>((k * height + 6) / 7);
    }
    // The grid column of u, or -1 outside the box.
    int Column(T u) const {
        if (u < 0 || u >= width_) return -1;
        return (u >= columnLine_[0]) + (u >= columnLine_[1]) + (u >= columnLine_[2]) + (u >= columnLine_[3]);
    }
    int Row(T v) const {
        if (v < 0 || v >= height_) return -1;
        return (v >= rowLine_[0]) + (v >= rowLine_[1]) + (v >= rowLine_[2]) + (v >= rowLine_[3]) +
               (v >= rowLine_[4]) + (v >= rowLine_[5]);
    }
    bool Ink(int c, int r) const { return c == 0 || ((pattern_ >> (r * 5 + c)) & 1) != 0; }

private:
    uint64_t pattern_;
    T width_, height_;
    T columnLine_[4], rowLine_[6];
};

void set_pixel(uint8_t* row, LONG i) { row[i / 8] |= static_cast<uint8_t>(0x80u >> (i & 7)); }

// start: u and v of pixel (0, 0); step: u and v per pixel to the right,
// then per row down.
template <typename T>
void fill_glyph(const Shape& s, LONG cx, LONG cy, size_t row, const Wide start[2], const Wide step[4], Wide width,
                Wide height, uint8_t* bits) {
    const GlyphGrid<T> grid(s, width, height);
    const T uStepI = static_cast<T>(step[0]), vStepI = static_cast<T>(step[1]);
    const T uStepJ = static_cast<T>(step[2]), vStepJ = static_cast<T>(step[3]);
    const T u0 = static_cast<T>(start[0]), v0 = static_cast<T>(start[1]);
    // Upright or quarter-turned, one of u and v follows the pixel's column
    // and the other its row: a bitmap row is one of at most seven rows,
    // each drawn once.
    const bool upright = vStepI == 0 && uStepJ == 0, turned = uStepI == 0 && vStepJ == 0;
    if (upright || turned) {
        std::vector<uint8_t> kinds(row * 7, 0);
        T across = upright ? u0 : v0;
        for (LONG i = 0; i < cx; ++i, across += upright ? uStepI : vStepI) {
            const int at = upright ? grid.Column(across) : grid.Row(across);
            if (at < 0) continue;
            for (int k = 0; k < (upright ? 7 : 5); ++k)
                if (upright ? grid.Ink(at, k) : grid.Ink(k, at)) set_pixel(&kinds[static_cast<size_t>(k) * row], i);
        }
        T down = upright ? v0 : u0;
        for (LONG j = 0; j < cy; ++j, down += upright ? vStepJ : uStepJ) {
            const int k = upright ? grid.Row(down) : grid.Column(down);
            if (k >= 0) std::memcpy(bits + static_cast<size_t>(j) * row, &kinds[static_cast<size_t>(k) * row], row);
        }
        return;
    }
    T uRow = u0, vRow = v0;
    for (LONG j = 0; j < cy; ++j, uRow += uStepJ, vRow += vStepJ) {
        uint8_t* out = bits + static_cast<size_t>(j) * row;
        T u = uRow, v = vRow;
        for (LONG i = 0; i < cx; ++i, u += uStepI, v += vStepI) {
            const int c = grid.Column(u);
            if (c < 0) continue;
            const int r = grid.Row(v);
            if (r >= 0 && grid.Ink(c, r)) set_pixel(out, i);
        }
    }
}

Wide wide_abs(Wide v) { return v < 0 ? -v : v; }

// Draws a glyph's bitmap; false when it would exceed the size limits.
bool draw_glyph(const Matrix& m, const Shape& s, EngGlyphImage* out) {
    *out = EngGlyphImage{};
    if (s.x1 <= s.x0 || s.y1 <= s.y0) return true;
    const RECTL b = device_bounds(m, s.x0, s.y0, s.x1, s.y1);
    const int64_t cx = static_cast<int64_t>(b.right) - b.left, cy = static_cast<int64_t>(b.bottom) - b.top;
    if (cx <= 0 || cy <= 0) return true;
    const size_t row = static_cast<size_t>((cx + 7) / 8);
    if (cx > kMaxGlyphSide || cy > kMaxGlyphSide || row * static_cast<size_t>(cy) > kMaxGlyphBytes) return false;
    out->origin = POINTL{b.left, b.top};
    out->size = SIZEL{static_cast<LONG>(cx), static_cast<LONG>(cy)};
    out->rows.assign(row * static_cast<size_t>(cy), 0);
    if (s.blank) return true;
    // The notional point of a device point p: u = (p.x m22 - p.y m21) / det,
    // v = (p.y m11 - p.x m12) / det, kept as fractions of det > 0; pixels
    // are sampled at their centres.
    Wide det = static_cast<Wide>(m.m11) * m.m22 - static_cast<Wide>(m.m12) * m.m21;
    if (det == 0) return true;
    const int sign = det < 0 ? -1 : 1;
    det *= sign;
    const Wide width = static_cast<Wide>(s.x1 - s.x0) * det, height = static_cast<Wide>(s.y1 - s.y0) * det;
    const Wide px = static_cast<Wide>(b.left) * kOne + kOne / 2, py = static_cast<Wide>(b.top) * kOne + kOne / 2;
    const Wide start[2] = {(px * m.m22 - py * m.m21) * sign - s.x0 * det,
                           (py * m.m11 - px * m.m12) * sign - s.y0 * det};
    // u and v per pixel to the right, then per row down.
    const Wide step[4] = {static_cast<Wide>(kOne) * m.m22 * sign, -static_cast<Wide>(kOne) * m.m12 * sign,
                          -static_cast<Wide>(kOne) * m.m21 * sign, static_cast<Wide>(kOne) * m.m11 * sign};
    // Both are linear, so their largest size on the box (one step past
    // each edge included) is at a corner.
    Wide largest = std::max(width, height);
    for (int corner = 0; corner < 4; ++corner) {
        const Wide i = (corner & 1) ? cx : 0, j = (corner & 2) ? cy : 0;
        largest = std::max(largest, wide_abs(start[0] + i * step[0] + j * step[2]));
        largest = std::max(largest, wide_abs(start[1] + i * step[1] + j * step[3]));
    }
    const auto w = static_cast<LONG>(cx), h = static_cast<LONG>(cy);
    if (largest < (static_cast<Wide>(1) << 60)) {
        fill_glyph<int64_t>(s, w, h, row, start, step, width, height, out->rows.data());
    } else {
        fill_glyph<Wide>(s, w, h, row, start, step, width, height, out->rows.data());
    }
    return true;
}

// ---------------------------------------------------------------- font objects

struct EngFont : EngObject {
    static constexpr EngObjectKind kKind = EngObjectKind::Font;
    EngFont() : EngObject(kKind) {}
    ~EngFont() override;
    FONTOBJ fo{};
    PLAT_ENGINE_FACE face{};         // the face's metrics (names in ifi)
    std::vector<uint64_t> ifi;       // IFIMETRICS and the names after it
    Matrix m;
    XFORMOBJ* xform = nullptr;       // a registered EngXform; null: no transform
    std::unordered_map<HGLYPH, EngGlyphImage> drawn;  // under the current transform
    std::map<HGLYPH, EngGlyphImage> setBits;
    std::map<HGLYPH, PATHOBJ*> setOutlines;           // engine paths the font owns
    std::map<HGLYPH, FLONG> failures;
    ULONG pathBatch = 0;
    // What FONTOBJ_cGetGlyphs handed out last.
    GLYPHDATA handed{};
    std::vector<uint64_t> handedBits;
    PATHOBJ* handedPath = nullptr;
};

EngFont::~EngFont() {
    if (xform != nullptr) EngRemoveObject(xform);
    for (auto& o : setOutlines) EngRemoveObject(o.second);
    if (handedPath != nullptr) EngRemoveObject(handedPath);
}

EngFont* font_of(FONTOBJ* pfo) { return EngFind<EngFont>(pfo); }

bool set_xform(EngFont* f, const XFORML* pxform) {
    if (f->xform != nullptr) {
        EngRemoveObject(f->xform);
        f->xform = nullptr;
    }
    f->drawn.clear();
    if (pxform == nullptr) return true;
    auto x = std::make_unique<EngXform>();
    x->matrix = *pxform;
    f->xform = &x->xo;
    EngRegisterObject(f->xform, std::move(x));
    f->m = matrix_of(*pxform);
    // Widest glyph: the em through the transform.
    const RECTL em = device_bounds(f->m, 0, -f->face.fwdUnitsPerEm, f->face.fwdUnitsPerEm, 0);
    f->fo.cxMax = static_cast<ULONG>(em.right - em.left);
    return true;
}

// The IFIMETRICS block of a face: the record, then the family, style,
// face and unique names.
std::vector<uint64_t> make_ifi(const Face& face) {
    const std::u16string style = u"Regular";
    const std::u16string unique = face.name + u" " + style;
    const std::u16string* names[4] = {&face.family, &style, &face.name, &unique};
    size_t bytes = sizeof(IFIMETRICS);
    PTRDIFF offsets[4];
    for (int i = 0; i < 4; ++i) {
        offsets[i] = static_cast<PTRDIFF>(bytes);
        bytes += (names[i]->size() + 1) * sizeof(WCHAR);
    }
    std::vector<uint64_t> block((bytes + 7) / 8, 0);
    auto* base = reinterpret_cast<BYTE*>(block.data());
    for (int i = 0; i < 4; ++i) std::memcpy(base + offsets[i], names[i]->c_str(), names[i]->size() * sizeof(WCHAR));
    const PLAT_ENGINE_FACE& d = face.desc;
    const bool fixed = (d.jWinPitchAndFamily & 0x03) == FIXED_PITCH;
    const bool dbcs = d.jWinCharSet == SHIFTJIS_CHARSET;
    IFIMETRICS ifi{};
    ifi.cjThis = static_cast<ULONG>(bytes);
    ifi.dpwszFamilyName = offsets[0];
    ifi.dpwszStyleName = offsets[1];
    ifi.dpwszFaceName = offsets[2];
    ifi.dpwszUniqueName = offsets[3];
    ifi.jWinCharSet = d.jWinCharSet;
    ifi.jWinPitchAndFamily = d.jWinPitchAndFamily;
    ifi.usWinWeight = d.usWinWeight;
    ifi.fsType = d.fsType;
    ifi.fwdUnitsPerEm = d.fwdUnitsPerEm;
    ifi.fwdWinAscender = d.fwdWinAscender;
    ifi.fwdWinDescender = d.fwdWinDescender;
    ifi.fwdMacAscender = d.fwdWinAscender;
    ifi.fwdMacDescender = static_cast<FWORD>(-d.fwdWinDescender);
    ifi.fwdTypoAscender = d.fwdWinAscender;
    ifi.fwdTypoDescender = static_cast<FWORD>(-d.fwdWinDescender);
    ifi.fwdAveCharWidth = d.fwdAveCharWidth;
    ifi.fwdMaxCharInc = dbcs ? d.fwdUnitsPerEm
                             : static_cast<FWORD>(fixed ? d.fwdAveCharWidth : d.fwdAveCharWidth * 3 / 2);
    ifi.fwdCapHeight = static_cast<FWORD>(d.fwdWinAscender * 3 / 4);
    ifi.fwdXHeight = static_cast<FWORD>(d.fwdWinAscender / 2);
    ifi.fwdUnderscoreSize = static_cast<FWORD>(std::max(1, d.fwdUnitsPerEm / 20));
    ifi.fwdUnderscorePosition = static_cast<FWORD>(-(d.fwdUnitsPerEm / 10));
    ifi.fwdStrikeoutSize = ifi.fwdUnderscoreSize;
    ifi.fwdStrikeoutPosition = static_cast<FWORD>(d.fwdWinAscender / 3);
    ifi.chFirstChar = 0x20;
    ifi.chLastChar = 0xFF;
    ifi.chDefaultChar = '?';
    ifi.chBreakChar = 0x20;
    ifi.wcFirstChar = 0x20;
    ifi.wcLastChar = 0xFFFF;
    ifi.wcDefaultChar = d.wcDefaultChar;
    ifi.wcBreakChar = 0x20;
    ifi.ptlBaseline = POINTL{1, 0};
    ifi.ptlAspect = POINTL{1, 1};
    ifi.ptlCaret = POINTL{0, 1};
    ifi.rclFontBox = RECTL{0, d.fwdWinAscender, ifi.fwdMaxCharInc, -d.fwdWinDescender};
    std::memcpy(base, &ifi, sizeof ifi);
    return block;
}

// The bitmap of a glyph: set bits first, else drawn (and kept).
const EngGlyphImage* glyph_image(EngFont* f, HGLYPH hg) {
    auto set = f->setBits.find(hg);
    if (set != f->setBits.end()) return &set->second;
    if (f->xform == nullptr) return nullptr;
    auto it = f->drawn.find(hg);
    if (it != f->drawn.end()) return &it->second;
    EngGlyphImage image;
    if (!draw_glyph(f->m, shape_of(f->face, hg), &image)) return nullptr;
    return &f->drawn.emplace(hg, std::move(image)).first->second;
}

// A registered empty path, without the allocation fault (the caller has
// taken it).
EngPath* new_path_unchecked() {
    auto path = std::make_unique<EngPath>();
    EngPath* raw = path.get();
    raw->po.fl = PO_ALL_INTEGERS;
    EngRegisterObject(&raw->po, std::move(path));
    return raw;
}

// Fills a path with a glyph's drawn outline.
void draw_outline(const Matrix& m, const Shape& s, PATHOBJ* ppo) {
    if (s.blank || s.x1 <= s.x0 || s.y1 <= s.y0) return;
    auto fx = [&m](int64_t u, int64_t v) {
        const Fixed p = map_point(m, u, v);
        return POINTFIX{to_fix(p.x), to_fix(p.y)};
    };
    PATHOBJ_bMoveTo(ppo, fx(s.x0, s.y0));
    POINTFIX box[3] = {fx(s.x1, s.y0), fx(s.x1, s.y1), fx(s.x0, s.y1)};
    PATHOBJ_bPolyLineTo(ppo, box, 3);
    PATHOBJ_bCloseFigure(ppo);
    // An ellipse over the middle half of the box, from its top point
    // clockwise on the page; k = 0.552 of the radius for the control points.
    const int64_t cx = (s.x0 + s.x1) / 2, cy = (s.y0 + s.y1) / 2;
    const int64_t rx = (s.x1 - s.x0) / 4, ry = (s.y1 - s.y0) / 4;
    const int64_t kx = rx * 2261 / 4096, ky = ry * 2261 / 4096;
    PATHOBJ_bMoveTo(ppo, fx(cx, cy - ry));
    POINTFIX arcs[12] = {fx(cx + kx, cy - ry), fx(cx + rx, cy - ky), fx(cx + rx, cy),
                         fx(cx + rx, cy + ky), fx(cx + kx, cy + ry), fx(cx, cy + ry),
                         fx(cx - kx, cy + ry), fx(cx - rx, cy + ky), fx(cx - rx, cy),
                         fx(cx - rx, cy - ky), fx(cx - kx, cy - ry), fx(cx, cy - ry)};
    PATHOBJ_bPolyBezierTo(ppo, arcs, 12);
    PATHOBJ_bCloseFigure(ppo);
}

// Copies a path's figures into another.
void copy_path(PATHOBJ* from, EngPath* to) {
    const EngPath* src = EngFind<EngPath>(from);
    if (src == nullptr) return;
    to->figures = src->figures;
    to->batch = src->batch;
    to->openFigures = src->openFigures;
    to->emptyRunAt = src->emptyRunAt;
    EngPathUpdateHeader(to);
}

void release_handed(EngFont* f) {
    f->handedBits.clear();
    if (f->handedPath != nullptr) EngRemoveObject(f->handedPath);
    f->handedPath = nullptr;
}

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

}  // namespace

const EngGlyphImage* EngFontGlyphImage(FONTOBJ* pfo, HGLYPH hg) {
    EngFont* f = font_of(pfo);
    return f != nullptr ? glyph_image(f, hg) : nullptr;
}

// ---------------------------------------------------------------- FONTOBJ

extern "C" IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo) {
    EngFont* f = font_of(pfo);
    return f != nullptr ? reinterpret_cast<IFIMETRICS*>(f->ifi.data()) : nullptr;
}

extern "C" XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo) {
    EngFont* f = font_of(pfo);
    return f != nullptr ? f->xform : nullptr;
}

extern "C" ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph) {
    (void)cGlyph;
    EngFont* f = font_of(pfo);
    if (f == nullptr || phg == nullptr || ppvGlyph == nullptr || (iMode != FO_GLYPHBITS && iMode != FO_PATHOBJ))
        return fail(ERROR_INVALID_PARAMETER);
    const HGLYPH hg = *phg;
    auto failing = f->failures.find(hg);
    if (failing != f->failures.end() && (failing->second & iMode)) return fail(ERROR_NOT_ENOUGH_MEMORY);
    DWORD error = 0;
    if (EngAllocFails(&error)) return fail(error);
    const EngGlyphImage* image = glyph_image(f, hg);
    if (image == nullptr) return fail(f->xform == nullptr ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
    release_handed(f);
    GLYPHDATA& gd = f->handed;
    gd = GLYPHDATA{};
    gd.hg = hg;
    if (f->xform != nullptr) {
        const Shape s = shape_of(f->face, hg);
        const Fixed adv = map_point(f->m, s.advance, 0);
        const double length = std::sqrt(static_cast<double>(adv.x) * adv.x + static_cast<double>(adv.y) * adv.y);
        const double scale = length / static_cast<double>(s.advance != 0 ? s.advance : 1);
        gd.fxD = static_cast<FIX>(std::llround(length / 4096.0));
        gd.fxA = static_cast<FIX>(std::llround(static_cast<double>(s.x0) * scale / 4096.0));
        gd.fxAB = static_cast<FIX>(std::llround(static_cast<double>(s.x1) * scale / 4096.0));
        gd.fxInkTop = static_cast<FIX>(std::llround(static_cast<double>(-s.y0) * scale / 4096.0));
        gd.fxInkBottom = static_cast<FIX>(std::llround(static_cast<double>(s.y1) * scale / 4096.0));
        gd.ptqD.x.QuadPart = adv.x * kOne;
        gd.ptqD.y.QuadPart = adv.y * kOne;
    }
    gd.rclInk = RECTL{image->origin.x, image->origin.y, image->origin.x + image->size.cx,
                      image->origin.y + image->size.cy};
    if (iMode == FO_GLYPHBITS) {
        const size_t bytes = offsetof(GLYPHBITS, aj) + std::max<size_t>(image->rows.size(), 1);
        f->handedBits.assign((bytes + 7) / 8, 0);
        GLYPHBITS head{};
        head.ptlOrigin = image->origin;
        head.sizlBitmap = image->size;
        auto* base = reinterpret_cast<BYTE*>(f->handedBits.data());
        std::memcpy(base, &head, offsetof(GLYPHBITS, aj));
        if (!image->rows.empty()) std::memcpy(base + offsetof(GLYPHBITS, aj), image->rows.data(), image->rows.size());
        gd.gdf.pgb = reinterpret_cast<GLYPHBITS*>(base);
    } else {
        EngPath* path = new_path_unchecked();
        auto set = f->setOutlines.find(hg);
        if (set != f->setOutlines.end()) {
            copy_path(set->second, path);
        } else {
            path->batch = f->pathBatch;
            if (f->xform != nullptr) draw_outline(f->m, shape_of(f->face, hg), &path->po);
        }
        f->handedPath = &path->po;
        gd.gdf.ppo = &path->po;
    }
    *ppvGlyph = &gd;
    return 1;
}

// ---------------------------------------------------------------- font list controls

extern "C" BOOL PlatEngineAddFace(const PLAT_ENGINE_FACE* pface) {
    if (pface == nullptr || pface->pwszFaceName == nullptr) return fail(ERROR_INVALID_PARAMETER);
    const WCHAR* family = pface->pwszFamilyName != nullptr ? pface->pwszFamilyName : pface->pwszFaceName;
    const size_t cchFace = name_length(pface->pwszFaceName), cchFamily = name_length(family);
    if (cchFace == 0 || cchFace > kMaxName || cchFamily > kMaxName || pface->fwdUnitsPerEm <= 0 ||
        pface->fwdWinAscender < 0 || pface->fwdWinDescender < 0 || pface->fwdAveCharWidth <= 0)
        return fail(ERROR_INVALID_PARAMETER);
    Face f;
    f.name.assign(pface->pwszFaceName, cchFace);
    f.family.assign(family, cchFamily);
    f.desc = *pface;
    f.desc.pwszFaceName = nullptr;
    f.desc.pwszFamilyName = nullptr;
    std::lock_guard<std::mutex> guard(g_faceLock);
    ensure_faces();
    auto it = find_face(f.name.c_str());
    if (it != g_faces.end()) {
        *it = std::move(f);
    } else {
        g_faces.push_back(std::move(f));
    }
    return TRUE;
}

extern "C" BOOL PlatEngineRemoveFace(LPCWSTR pwszFaceName) {
    if (pwszFaceName == nullptr) return FALSE;
    std::lock_guard<std::mutex> guard(g_faceLock);
    ensure_faces();
    auto it = find_face(pwszFaceName);
    if (it == g_faces.end()) return FALSE;
    g_faces.erase(it);
    return TRUE;
}

extern "C" void PlatEngineResetFaces(void) {
    std::lock_guard<std::mutex> guard(g_faceLock);
    ensure_faces();
    load_built_in();
}

std::vector<EngFaceInfo> EngListFaces() {
    std::lock_guard<std::mutex> guard(g_faceLock);
    ensure_faces();
    std::vector<EngFaceInfo> out;
    out.reserve(g_faces.size());
    for (const Face& f : g_faces) out.push_back(EngFaceInfo{f.name, f.family, f.desc});
    return out;
}

// ---------------------------------------------------------------- font builders

extern "C" FONTOBJ* PlatEngineCreateFont(LPCWSTR pwszFace, const XFORML* pxform, FLONG flSim, ULONG iUniq) {
    if (pwszFace == nullptr || pxform == nullptr || !valid_xform(*pxform) ||
        (flSim & ~static_cast<FLONG>(FO_SIM_BOLD | FO_SIM_ITALIC)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Face face;
    ULONG index = 0;
    {
        std::lock_guard<std::mutex> guard(g_faceLock);
        ensure_faces();
        auto it = find_face(pwszFace);
        if (it == g_faces.end()) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        face = *it;
        index = static_cast<ULONG>(it - g_faces.begin());
        if (iUniq == 0) iUniq = ++g_nextUniq;
    }
    DWORD error = 0;
    if (EngAllocFails(&error)) {
        SetLastError(error);
        return nullptr;
    }
    auto f = std::make_unique<EngFont>();
    f->face = face.desc;
    f->ifi = make_ifi(face);
    f->fo.iUniq = iUniq;
    f->fo.iFace = index + 1;
    f->fo.iFile = index + 1;
    f->fo.flFontType = face.desc.flFontType | flSim;
    f->fo.iTTUniq = (face.desc.flFontType & FO_TYPE_TRUETYPE) ? iUniq : 0;
    EngFont* raw = f.get();
    EngRegisterObject(&raw->fo, std::move(f));
    set_xform(raw, pxform);
    return &raw->fo;
}

extern "C" void PlatEngineFontXform(LONG emHeight, FWORD fwdUnitsPerEm, LONG iAngle, BOOL bMirror, XFORML* pxform) {
    if (pxform == nullptr) return;
    *pxform = XFORML{};
    if (fwdUnitsPerEm <= 0) return;
    const double s = static_cast<double>(emHeight) / fwdUnitsPerEm;
    const LONG a = ((iAngle % 360) + 360) % 360;
    double c, n;
    switch (a) {  // exact values where there are some
        case 0: c = 1, n = 0; break;
        case 90: c = 0, n = 1; break;
        case 180: c = -1, n = 0; break;
        case 270: c = 0, n = -1; break;
        default: {
            const double r = a * 3.14159265358979323846 / 180.0;
            c = std::cos(r);
            n = std::sin(r);
        }
    }
    const double mirror = bMirror ? -1.0 : 1.0;
    pxform->eM11 = static_cast<FLOATL>(mirror * s * c);
    pxform->eM12 = static_cast<FLOATL>(mirror * -s * n);
    pxform->eM21 = static_cast<FLOATL>(s * n);
    pxform->eM22 = static_cast<FLOATL>(s * c);
}

extern "C" BOOL PlatEngineSetFontXform(FONTOBJ* pfo, const XFORML* pxform) {
    EngFont* f = font_of(pfo);
    if (f == nullptr || (pxform != nullptr && !valid_xform(*pxform))) return fail(ERROR_INVALID_PARAMETER);
    return set_xform(f, pxform) ? TRUE : FALSE;
}

extern "C" BOOL PlatEngineSetGlyphBits(FONTOBJ* pfo, HGLYPH hg, POINTL origin, SIZEL size, const BYTE* pjBits) {
    EngFont* f = font_of(pfo);
    if (f == nullptr || size.cx < 0 || size.cy < 0 || size.cx > kMaxGlyphSide || size.cy > kMaxGlyphSide ||
        ((size.cx == 0) != (size.cy == 0)))
        return fail(ERROR_INVALID_PARAMETER);
    EngGlyphImage image;
    if (size.cx != 0) {
        image.origin = origin;
        image.size = size;
        const size_t bytes = static_cast<size_t>((size.cx + 7) / 8) * static_cast<size_t>(size.cy);
        if (pjBits != nullptr) {
            image.rows.assign(pjBits, pjBits + bytes);
        } else {
            image.rows.assign(bytes, 0);
        }
    }
    f->setBits[hg] = std::move(image);
    return TRUE;
}

extern "C" BOOL PlatEngineSetGlyphOutline(FONTOBJ* pfo, HGLYPH hg, PATHOBJ* ppo) {
    EngFont* f = font_of(pfo);
    if (f == nullptr || (ppo != nullptr && EngFind<EngPath>(ppo) == nullptr)) return fail(ERROR_INVALID_PARAMETER);
    PATHOBJ* copy = nullptr;
    if (ppo != nullptr) {
        copy = PlatEngineClonePath(ppo, 0, 0);
        if (copy == nullptr) return FALSE;
    }
    auto it = f->setOutlines.find(hg);
    if (it != f->setOutlines.end()) {
        EngRemoveObject(it->second);
        f->setOutlines.erase(it);
    }
    if (copy != nullptr) f->setOutlines[hg] = copy;
    return TRUE;
}

extern "C" BOOL PlatEngineSetGlyphFailure(FONTOBJ* pfo, HGLYPH hg, FLONG flModes) {
    EngFont* f = font_of(pfo);
    if (f == nullptr || (flModes & ~static_cast<FLONG>(FO_GLYPHBITS | FO_PATHOBJ)) != 0)
        return fail(ERROR_INVALID_PARAMETER);
    if (flModes == 0) {
        f->failures.erase(hg);
    } else {
        f->failures[hg] = flModes;
    }
    return TRUE;
}

extern "C" BOOL PlatEngineSetFontPathBatch(FONTOBJ* pfo, ULONG cMaxPoints) {
    EngFont* f = font_of(pfo);
    if (f == nullptr) return fail(ERROR_INVALID_PARAMETER);
    f->pathBatch = cMaxPoints;
    return TRUE;
}

// ---------------------------------------------------------------- strings in a font

extern "C" STROBJ* PlatEngineCreateFontString(const PLAT_ENGINE_TEXT* ptext) {
    EngFont* f = ptext != nullptr ? font_of(ptext->pfo) : nullptr;
    if (f == nullptr || f->xform == nullptr || (ptext->cGlyphs != 0 && ptext->pwsz == nullptr) ||
        ptext->cGlyphs > 0x10000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const ULONG n = ptext->cGlyphs;
    const FLONG fl = ptext->flAccel;
    const bool vertical = (fl & SO_VERTICAL) != 0;
    const int64_t sign = (fl & SO_REVERSED) ? -1 : 1;
    const bool fixed = (fl & SO_FLAG_DEFAULT_PLACEMENT) && ptext->ulCharInc != 0;
    std::vector<PLAT_ENGINE_GLYPH> glyphs;
    try {
        glyphs.resize(n);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Fixed pen{static_cast<int64_t>(ptext->ptlOrigin.x) * kOne, static_cast<int64_t>(ptext->ptlOrigin.y) * kOne};
    RECTL background{};
    for (ULONG i = 0; i < n; ++i) {
        const HGLYPH hg = ptext->pwsz[i];
        const Shape s = shape_of(f->face, hg);
        POINTL at;
        if (ptext->pptl != nullptr) {
            at = ptext->pptl[i];
        } else if (fixed) {
            const int64_t step = sign * static_cast<int64_t>(ptext->ulCharInc) * i;
            at = POINTL{static_cast<LONG>(ptext->ptlOrigin.x + (vertical ? 0 : step)),
                        static_cast<LONG>(ptext->ptlOrigin.y + (vertical ? step : 0))};
        } else {
            at = POINTL{static_cast<LONG>(floor_div(pen.x + kOne / 2, kOne)),
                        static_cast<LONG>(floor_div(pen.y + kOne / 2, kOne))};
            const Fixed adv = vertical ? map_point(f->m, 0, f->face.fwdUnitsPerEm) : map_point(f->m, s.advance, 0);
            pen.x += sign * adv.x;
            pen.y += sign * adv.y;
        }
        const EngGlyphImage* image = glyph_image(f, hg);
        if (image == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        PLAT_ENGINE_GLYPH& g = glyphs[i];
        g.hg = hg;
        g.ptl = at;
        g.ptlOrigin = image->origin;
        g.sizlBitmap = image->size;
        g.pjBits = image->rows.empty() ? nullptr : image->rows.data();
        // The cell, and the bitmap, from the glyph's origin.
        RECTL box = device_bounds(f->m, 0, -f->face.fwdWinAscender, s.advance, f->face.fwdWinDescender);
        if (image->size.cx > 0) {
            box.left = std::min(box.left, image->origin.x);
            box.top = std::min(box.top, image->origin.y);
            box.right = std::max(box.right, image->origin.x + image->size.cx);
            box.bottom = std::max(box.bottom, image->origin.y + image->size.cy);
        }
        box = RECTL{box.left + at.x, box.top + at.y, box.right + at.x, box.bottom + at.y};
        background = i == 0 ? box
                            : RECTL{std::min(background.left, box.left), std::min(background.top, box.top),
                                    std::max(background.right, box.right), std::max(background.bottom, box.bottom)};
    }
    return EngNewString(glyphs.data(), n, ptext->pwsz, n, fl, ptext->ulCharInc, ptext->cBatch, &background);
}
