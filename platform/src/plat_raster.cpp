// The shape rasteriser (plat_raster.h): fills and geometric strokes by
// cairo on A1 image surfaces with antialiasing off, cosmetic lines by the
// pixel walk, every result as a 1-bit mask of MSB-first rows.
//
// cairo's A1 surfaces pack pixels into 32-bit words in the machine's bit
// order (the first pixel in the lowest bit on a little-endian machine);
// masks are converted to the engine's order (first pixel in bit 7) here.
// A mask is drawn in strips of at most kStripRows rows, each its own
// surface, so no surface outgrows cairo's limits.

#include "plat_raster.h"

#include <algorithm>
#include <bit>
#include <cairo.h>
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Fills and strokes move by half a pixel (a point is a pixel's centre),
// less this bias, so that a centre on a left or top edge falls inside.
constexpr double kEdgeBias = 1.0 / 64;
constexpr LONG kStripRows = 4096;
constexpr LONG kMaxWidth = 32767;
constexpr int64_t kMaxPixels = int64_t{1} << 28;
// Points further than this from the strip are pulled in (cairo's fixed
// point holds about +-8 million).
constexpr double kFar = 4.0e6;
constexpr int kMaxSplit = 16;

bool empty_rect(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }

RECTL intersect(const RECTL& a, const RECTL& b) {
    return RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
}

LONG clamp_long(double v) {
    if (!(v > -2.0e9)) return -2000000000;
    if (v > 2.0e9) return 2000000000;
    return static_cast<LONG>(std::floor(v));
}

bool finite_path(const RasterPath& path) {
    for (const RasterPoint& p : path.points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    return true;
}

// The pixels a path's points reach, grown by `margin` pixels each way.
RECTL path_reach(const RasterPath& path, double margin) {
    if (path.points.empty()) return RECTL{};
    double l = path.points[0].x, t = path.points[0].y, r = l, b = t;
    for (const RasterPoint& p : path.points) {
        l = std::min(l, p.x);
        t = std::min(t, p.y);
        r = std::max(r, p.x);
        b = std::max(b, p.y);
    }
    return RECTL{clamp_long(l - margin), clamp_long(t - margin), clamp_long(r + margin) + 1,
                 clamp_long(b + margin) + 1};
}

// Sizes *out for `rect` (which may be empty), all clear.
bool make_mask(const RECTL& rect, RasterMask* out) {
    *out = RasterMask{};
    if (empty_rect(rect)) return true;
    const int64_t w = int64_t{rect.right} - rect.left, h = int64_t{rect.bottom} - rect.top;
    if (w > kMaxWidth || w * h > kMaxPixels) return false;
    out->left = rect.left;
    out->top = rect.top;
    out->width = static_cast<LONG>(w);
    out->height = static_cast<LONG>(h);
    out->stride = static_cast<LONG>((w + 31) / 32 * 4);
    out->bits.assign(static_cast<size_t>(out->stride) * static_cast<size_t>(h), 0);
    return true;
}

uint8_t reverse_bits(uint8_t b) {
    b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

double pulled_in(double v) { return std::clamp(v, -kFar, kFar); }

// Adds the path to cr's current path, moved by (dx, dy).
void add_path(cairo_t* cr, const RasterPath& path, double dx, double dy) {
    size_t at = 0;
    for (RasterVerb verb : path.verbs) {
        const RasterPoint* p = path.points.data() + at;
        switch (verb) {
            case RasterVerb::Move:
                cairo_move_to(cr, pulled_in(p[0].x + dx), pulled_in(p[0].y + dy));
                ++at;
                break;
            case RasterVerb::Line:
                cairo_line_to(cr, pulled_in(p[0].x + dx), pulled_in(p[0].y + dy));
                ++at;
                break;
            case RasterVerb::Curve:
                cairo_curve_to(cr, pulled_in(p[0].x + dx), pulled_in(p[0].y + dy), pulled_in(p[1].x + dx),
                               pulled_in(p[1].y + dy), pulled_in(p[2].x + dx), pulled_in(p[2].y + dy));
                at += 3;
                break;
            case RasterVerb::Close: cairo_close_path(cr); break;
        }
    }
}

// What one cairo drawing does to the current path of a prepared context
// whose user space is the device moved to the strip.
using CairoDraw = bool (*)(cairo_t* cr, const RasterPath& path, const void* how, double dx, double dy);

// Draws into the mask strip by strip.
bool draw_strips(RasterMask* mask, const RasterPath& path, CairoDraw drawer, const void* how) {
    for (LONG top = 0; top < mask->height; top += kStripRows) {
        const LONG rows = std::min(kStripRows, mask->height - top);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A1, mask->width, rows);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            return false;
        }
        cairo_t* cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        const double dx = 0.5 - kEdgeBias - mask->left;
        const double dy = 0.5 - kEdgeBias - (mask->top + top);
        bool ok = drawer(cr, path, how, dx, dy) && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        if (ok) {
            const unsigned char* data = cairo_image_surface_get_data(surface);
            const int stride = cairo_image_surface_get_stride(surface);
            const size_t rowBytes = static_cast<size_t>((mask->width + 7) / 8);
            for (LONG y = 0; y < rows; ++y) {
                const unsigned char* from = data + static_cast<ptrdiff_t>(y) * stride;
                uint8_t* to = mask->bits.data() + static_cast<size_t>(top + y) * static_cast<size_t>(mask->stride);
                for (size_t i = 0; i < rowBytes; ++i)
                    to[i] |= std::endian::native == std::endian::little ? reverse_bits(from[i]) : from[i];
            }
            // Bits past the width in the last byte are the surface's padding.
            if (mask->width % 8 != 0) {
                const uint8_t keep = static_cast<uint8_t>(0xFF00u >> (mask->width % 8));
                for (LONG y = 0; y < rows; ++y)
                    mask->bits[static_cast<size_t>(top + y) * static_cast<size_t>(mask->stride) + rowBytes - 1] &= keep;
            }
        }
        cairo_surface_destroy(surface);
        if (!ok) return false;
    }
    return true;
}

bool cairo_fill_drawer(cairo_t* cr, const RasterPath& path, const void* how, double dx, double dy) {
    const auto mode = *static_cast<const RasterFillMode*>(how);
    cairo_set_fill_rule(cr, mode == RasterFillMode::Winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    add_path(cr, path, dx, dy);
    cairo_fill(cr);
    return true;
}

bool cairo_stroke_drawer(cairo_t* cr, const RasterPath& path, const void* how, double dx, double dy) {
    const auto& pen = *static_cast<const RasterPen*>(how);
    add_path(cr, path, dx, dy);
    // The pen's shape is taken in pen space: the path stays in device
    // space, the matrix in force when stroking maps the pen.
    cairo_matrix_t linear;
    cairo_matrix_init(&linear, pen.xform[0], pen.xform[1], pen.xform[2], pen.xform[3], 0, 0);
    if (std::fabs(pen.xform[0] * pen.xform[3] - pen.xform[1] * pen.xform[2]) > 1e-9) cairo_set_matrix(cr, &linear);
    cairo_set_line_width(cr, pen.width);
    cairo_set_line_cap(cr, pen.cap == RasterCap::Round    ? CAIRO_LINE_CAP_ROUND
                           : pen.cap == RasterCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                          : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, pen.join == RasterJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                            : pen.join == RasterJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                            : CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, std::max(1.0, pen.miterLimit));
    double total = 0;
    for (double d : pen.style) total += d;
    if (!pen.style.empty() && total > 0) cairo_set_dash(cr, pen.style.data(), static_cast<int>(pen.style.size()),
                                                        pen.styleOffset);
    cairo_stroke(cr);
    return true;
}

// ---------------------------------------------------------------- cosmetic lines

struct IntPoint {
    int64_t x;
    int64_t y;
};

int64_t rounded(double v) { return static_cast<int64_t>(std::floor(pulled_in(v) + 0.5)); }

// Appends the cubic from p0 through p1, p2 to p3 as straight pieces.
void flatten_curve(RasterPoint p0, RasterPoint p1, RasterPoint p2, RasterPoint p3, int depth,
                   std::vector<RasterPoint>* out) {
    const double ux = 3 * p1.x - 2 * p0.x - p3.x, uy = 3 * p1.y - 2 * p0.y - p3.y;
    const double vx = 3 * p2.x - 2 * p3.x - p0.x, vy = 3 * p2.y - 2 * p3.y - p0.y;
    const double flat = std::max(ux * ux, vx * vx) + std::max(uy * uy, vy * vy);
    // 16 x tolerance^2 with a quarter-pixel tolerance.
    if (depth >= kMaxSplit || flat <= 1.0) {
        out->push_back(p3);
        return;
    }
    const auto mid = [](RasterPoint a, RasterPoint b) { return RasterPoint{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    const RasterPoint a = mid(p0, p1), b = mid(p1, p2), c = mid(p2, p3);
    const RasterPoint ab = mid(a, b), bc = mid(b, c), m = mid(ab, bc);
    flatten_curve(p0, a, ab, m, depth + 1, out);
    flatten_curve(m, bc, c, p3, depth + 1, out);
}

// The style walk of a cosmetic line along one figure.
struct StyleWalk {
    const RasterPen* pen;
    double total = 0;
    int64_t position = 0;  // pixels walked in this figure

    bool Drawn(int64_t index) const {
        if (pen->alternate) return (index & 1) == 0;
        if (total <= 0) return true;
        double at = std::fmod(pen->styleOffset + static_cast<double>(index), total);
        if (at < 0) at += total;
        for (size_t i = 0; i < pen->style.size(); ++i) {
            if (at < pen->style[i]) return i % 2 == 0;
            at -= pen->style[i];
        }
        return true;
    }
};

// Covers the pixels of the walk from a to b (b excluded) that lie in the
// mask; only the steps whose major coordinate falls in the mask are taken.
void walk_line(IntPoint a, IntPoint b, StyleWalk* style, RasterMask* mask) {
    const int64_t dx = b.x - a.x, dy = b.y - a.y;
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const int64_t steps = std::max(adx, ady);
    if (steps == 0) return;
    const bool xMajor = adx >= ady;
    const int64_t major0 = xMajor ? a.x : a.y;
    const int64_t sMajor = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int64_t sMinor = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const int64_t dMajor = xMajor ? adx : ady, dMinor = xMajor ? ady : adx;
    const int64_t lo = xMajor ? mask->left : mask->top;
    const int64_t hi = lo + (xMajor ? mask->width : mask->height);  // excluded
    // Steps t with major0 + sMajor t in [lo, hi).
    int64_t first = 0, last = steps - 1;
    if (sMajor > 0) {
        first = std::max(first, lo - major0);
        last = std::min(last, hi - 1 - major0);
    } else {
        first = std::max(first, major0 - (hi - 1));
        last = std::min(last, major0 - lo);
    }
    for (int64_t t = first; t <= last; ++t) {
        if (!style->Drawn(style->position + t)) continue;
        const int64_t minor = (xMajor ? a.y : a.x) + sMinor * ((2 * dMinor * t + dMajor) / (2 * dMajor));
        const int64_t major = major0 + sMajor * t;
        const int64_t x = xMajor ? major : minor, y = xMajor ? minor : major;
        if (x >= mask->left && x < int64_t{mask->left} + mask->width && y >= mask->top &&
            y < int64_t{mask->top} + mask->height)
            mask->Cover(static_cast<LONG>(x), static_cast<LONG>(y));
    }
    style->position += steps;
}

void stroke_cosmetic(const RasterPath& path, const RasterPen& pen, RasterMask* mask) {
    StyleWalk style{&pen};
    for (double d : pen.style) style.total += std::max(0.0, d);
    std::vector<RasterPoint> flat;
    size_t at = 0;
    RasterPoint start{}, current{};
    const auto draw_to = [&](RasterPoint to) {
        walk_line(IntPoint{rounded(current.x), rounded(current.y)}, IntPoint{rounded(to.x), rounded(to.y)}, &style,
                  mask);
        current = to;
    };
    for (RasterVerb verb : path.verbs) {
        const RasterPoint* p = path.points.data() + at;
        switch (verb) {
            case RasterVerb::Move:
                start = current = p[0];
                style.position = 0;
                ++at;
                break;
            case RasterVerb::Line:
                draw_to(p[0]);
                ++at;
                break;
            case RasterVerb::Curve:
                flat.clear();
                flatten_curve(current, p[0], p[1], p[2], 0, &flat);
                for (const RasterPoint& q : flat) draw_to(q);
                at += 3;
                break;
            case RasterVerb::Close:
                draw_to(start);
                break;
        }
    }
}

void apply_clip(const std::vector<RECTL>& clip, RasterMask* mask) {
    RasterMask allowed;
    if (!make_mask(RECTL{mask->left, mask->top, mask->left + mask->width, mask->top + mask->height}, &allowed)) return;
    for (const RECTL& r : clip) {
        const RECTL c = intersect(r, RECTL{mask->left, mask->top, mask->left + mask->width, mask->top + mask->height});
        for (LONG y = c.top; y < c.bottom; ++y)
            for (LONG x = c.left; x < c.right; ++x) allowed.Cover(x, y);
    }
    for (size_t i = 0; i < mask->bits.size(); ++i) mask->bits[i] &= allowed.bits[i];
}

// The mask of `area` that the path can reach (grown by margin), drawn.
bool rasterise(const RasterPath& path, double margin, const RECTL& area, const std::vector<RECTL>* clip,
               CairoDraw drawer, const void* how, const RasterPen* cosmetic, RasterMask* out) {
    *out = RasterMask{};
    if (!finite_path(path) || empty_rect(area)) return false;
    RECTL rect = intersect(area, path_reach(path, margin));
    if (empty_rect(rect)) return true;
    if (!make_mask(rect, out)) return false;
    const bool ok = cosmetic != nullptr ? (stroke_cosmetic(path, *cosmetic, out), true)
                                        : draw_strips(out, path, drawer, how);
    if (!ok) {
        *out = RasterMask{};
        return false;
    }
    if (clip != nullptr) apply_clip(*clip, out);
    return true;
}

}  // namespace

bool RasterMask::Covered(LONG x, LONG y) const {
    if (x < left || y < top || x - left >= width || y - top >= height) return false;
    const size_t at = static_cast<size_t>(y - top) * static_cast<size_t>(stride) + static_cast<size_t>((x - left) / 8);
    return (bits[at] >> (7 - (x - left) % 8)) & 1;
}

void RasterMask::Cover(LONG x, LONG y) {
    if (x < left || y < top || x - left >= width || y - top >= height) return;
    const size_t at = static_cast<size_t>(y - top) * static_cast<size_t>(stride) + static_cast<size_t>((x - left) / 8);
    bits[at] = static_cast<uint8_t>(bits[at] | (0x80u >> ((x - left) % 8)));
}

void RasterMask::CoverAll() {
    const size_t rowBytes = static_cast<size_t>((width + 7) / 8);
    for (LONG y = 0; y < height; ++y) {
        uint8_t* row = bits.data() + static_cast<size_t>(y) * static_cast<size_t>(stride);
        std::memset(row, 0xFF, rowBytes);
        if (width % 8 != 0) row[rowBytes - 1] = static_cast<uint8_t>(0xFF00u >> (width % 8));
    }
}

bool RasterMakeMask(const RECTL& area, RasterMask* out) {
    if (!make_mask(area, out)) {
        *out = RasterMask{};
        return false;
    }
    return true;
}

bool RasterMask::Empty() const {
    return std::all_of(bits.begin(), bits.end(), [](uint8_t b) { return b == 0; });
}

void RasterPath::MoveTo(double x, double y) {
    verbs.push_back(RasterVerb::Move);
    points.push_back({x, y});
}

void RasterPath::LineTo(double x, double y) {
    if (verbs.empty()) MoveTo(0, 0);
    verbs.push_back(RasterVerb::Line);
    points.push_back({x, y});
}

void RasterPath::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    if (verbs.empty()) MoveTo(0, 0);
    verbs.push_back(RasterVerb::Curve);
    points.push_back({x1, y1});
    points.push_back({x2, y2});
    points.push_back({x3, y3});
}

void RasterPath::Close() {
    if (!verbs.empty() && verbs.back() != RasterVerb::Close) verbs.push_back(RasterVerb::Close);
}

RasterPoint RasterPath::Current() const { return points.empty() ? RasterPoint{} : points.back(); }

void RasterPath::ArcTo(double cx, double cy, double rx, double ry, double a0, double sweep, bool connect) {
    const auto at = [&](double a) { return RasterPoint{cx + rx * std::cos(a), cy - ry * std::sin(a)}; };
    const RasterPoint s = at(a0);
    if (connect && !verbs.empty()) LineTo(s.x, s.y);
    else MoveTo(s.x, s.y);
    // Pieces of at most a quarter turn, each one cubic.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
    const double step = sweep / pieces;
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    for (int i = 0; i < pieces; ++i) {
        const double a = a0 + step * i, b = a + step;
        const RasterPoint p0 = at(a), p3 = at(b);
        // Tangent of the ellipse at angle t (screen y grows down).
        const RasterPoint d0{-rx * std::sin(a), -ry * std::cos(a)}, d3{-rx * std::sin(b), -ry * std::cos(b)};
        CurveTo(p0.x + k * d0.x, p0.y + k * d0.y, p3.x - k * d3.x, p3.y - k * d3.y, p3.x, p3.y);
    }
}

double RasterRadialAngle(double cx, double cy, double rx, double ry, double x, double y) {
    const double dx = x - cx, dy = y - cy;
    if (dx == 0 && dy == 0) return 0;
    // The radial meets the ellipse at the point whose parameter has this
    // direction once the axes are scaled to a unit circle.
    // (+ 0.0 turns a -0 into 0, so that due west is pi, not -pi.)
    return std::atan2(-dy / (ry != 0 ? ry : 1) + 0.0, dx / (rx != 0 ? rx : 1));
}

bool RasterFillPath(const RasterPath& path, RasterFillMode mode, const RECTL& area, const std::vector<RECTL>* clip,
                    RasterMask* out) {
    return rasterise(path, 1, area, clip, cairo_fill_drawer, &mode, nullptr, out);
}

bool RasterStrokePath(const RasterPath& path, const RasterPen& pen, const RECTL& area,
                      const std::vector<RECTL>* clip, RasterMask* out) {
    if (pen.cosmetic) return rasterise(path, 1, area, clip, nullptr, nullptr, &pen, out);
    if (!std::isfinite(pen.width) || pen.width < 0 || !std::isfinite(pen.miterLimit)) {
        *out = RasterMask{};
        return false;
    }
    for (double v : pen.xform)
        if (!std::isfinite(v)) return false;
    for (double v : pen.style)
        if (!std::isfinite(v) || v < 0) return false;
    // How far the pen reaches beyond the path: half its mapped width, as
    // far as a miter reaches, plus the square cap's corner.
    double scale = 0;
    for (double v : pen.xform) scale = std::max(scale, std::fabs(v));
    const double half = pen.width * std::max(1.0, scale);
    const double margin = half * std::max(1.5, pen.join == RasterJoin::Miter ? pen.miterLimit : 1.5) + 2;
    return rasterise(path, margin, area, clip, cairo_stroke_drawer, &pen, nullptr, out);
}
