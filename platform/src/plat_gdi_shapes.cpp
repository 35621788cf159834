// The off-screen GDI's lines, shapes and paths: MoveToEx, LineTo,
// Polyline, PolylineTo, Polygon, PolyPolygon, Rectangle, Ellipse,
// RoundRect, Arc, Pie, Chord, and the path calls BeginPath, EndPath,
// AbortPath, StrokePath, FillPath, StrokeAndFillPath.
//
// Each shape is a path in device coordinates (plat_raster.h: a point is a
// pixel's centre). The brush fills the path by the context's fill mode, the
// pen strokes it; both become coverage masks that GdiPaintMask puts on the
// surface through the context's clip by its ROP2.
//
// Geometry, as GDI draws it:
//  - Rectangle, Ellipse, RoundRect, Pie and Chord fit in their box with the
//    right and bottom edges excluded: the outline runs through the pixels
//    left..right-1 and top..bottom-1, and the fill covers the inside up to,
//    not including, the right and bottom outline (so with a null pen a
//    rectangle fills one pixel less each way).
//  - An ellipse's centre is ((left + right - 1) / 2, (top + bottom - 1) / 2)
//    with radii ((right - left - 1) / 2, (bottom - top - 1) / 2); arcs run
//    counter-clockwise from where the radial through the start point meets
//    it to where the one through the end point does (the whole ellipse when
//    both meet it at one place).
//  - Pens: 0 or 1 pixel wide is the 1-pixel line (PS_DASH 18/6, PS_DOT 3/3,
//    PS_DASHDOT 9/6/3/6, PS_DASHDOTDOT 9/3/3/3/3/3 pixels, PS_ALTERNATE every
//    other pixel; gaps painted with the background colour in OPAQUE mode);
//    a wider pen is solid, centred on the outline (inside it for
//    PS_INSIDEFRAME shapes), with the pen's end caps and joins.
//
// Between BeginPath and EndPath the shapes add their outlines to the
// context's path (text adds its cells', plat_gdi_text.cpp) and paint
// nothing. The path lives in the context's slot (plat_gdi_internal.h).

#include <algorithm>
#include <cmath>
#include <memory>

#include "errhandlingapi.h"
#include "plat_gdi_internal.h"
#include "plat_gdi_shapes.h"
#include "plat_raster.h"
#include "winerror.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Points of one call (a count past it is refused).
constexpr int64_t kMaxPoints = 1 << 20;

bool dc_state(HDC dc, GdiDcState* s) {
    if (!GdiGetDcState(dc, s)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

RECTL intersect(const RECTL& a, const RECTL& b) {
    return RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
}

// What the context can change: its surface, cut to its clip's bounds.
RECTL paint_area(const GdiDcState& s) {
    if (s.surface == nullptr || s.clip.empty()) return RECTL{};
    RECTL bounds = s.clip[0];
    for (const RECTL& r : s.clip) {
        bounds.left = std::min(bounds.left, r.left);
        bounds.top = std::min(bounds.top, r.top);
        bounds.right = std::max(bounds.right, r.right);
        bounds.bottom = std::max(bounds.bottom, r.bottom);
    }
    return intersect(bounds, RECTL{0, 0, s.surface->sizlBitmap.cx, s.surface->sizlBitmap.cy});
}

bool paint(HDC dc, const RasterMask& mask, GdiInk ink) {
    if (mask.width == 0 || mask.height == 0 || mask.Empty()) return true;
    GdiMask m;
    m.origin = POINT{mask.left, mask.top};
    m.width = mask.width;
    m.height = mask.height;
    m.stride = mask.stride;
    m.bits = mask.bits.data();
    return GdiPaintMask(dc, m, ink);
}

// The rasteriser's pen for the context's pen; false for a null pen.
bool raster_pen(const GdiPenState& p, RasterPen* out) {
    *out = RasterPen{};
    const UINT style = p.style & PS_STYLE_MASK;
    if (style == PS_NULL) return false;
    if (p.width > 1) {
        out->cosmetic = false;
        out->width = p.width;
        const UINT cap = p.style & PS_ENDCAP_MASK, join = p.style & PS_JOIN_MASK;
        out->cap = cap == PS_ENDCAP_SQUARE ? RasterCap::Square : cap == PS_ENDCAP_FLAT ? RasterCap::Flat : RasterCap::Round;
        out->join = join == PS_JOIN_BEVEL ? RasterJoin::Bevel : join == PS_JOIN_MITER ? RasterJoin::Miter : RasterJoin::Round;
        return true;
    }
    switch (style) {
        case PS_DASH: out->style = {18, 6}; break;
        case PS_DOT: out->style = {3, 3}; break;
        case PS_DASHDOT: out->style = {9, 6, 3, 6}; break;
        case PS_DASHDOTDOT: out->style = {9, 3, 3, 3, 3, 3}; break;
        case PS_ALTERNATE: out->alternate = true; break;
        default: break;
    }
    return true;
}

bool fill(HDC dc, const GdiDcState& s, const RasterPath& path) {
    if (s.brush.style == BS_NULL) return true;
    const RECTL area = paint_area(s);
    if (area.left >= area.right || area.top >= area.bottom) return true;
    RasterMask mask;
    const RasterFillMode mode = s.polyFillMode == WINDING ? RasterFillMode::Winding : RasterFillMode::Alternate;
    if (!RasterFillPath(path, mode, area, nullptr, &mask)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return paint(dc, mask, GdiInk::Brush);
}

bool stroke(HDC dc, const GdiDcState& s, const RasterPath& path) {
    RasterPen pen;
    if (!raster_pen(s.pen, &pen)) return true;
    const RECTL area = paint_area(s);
    if (area.left >= area.right || area.top >= area.bottom) return true;
    RasterMask mask;
    if (!RasterStrokePath(path, pen, area, nullptr, &mask)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    const bool styled = pen.cosmetic && (pen.alternate || !pen.style.empty());
    if (styled && s.bkMode == OPAQUE) {
        // The gaps: the solid line less the dashes, in the background colour.
        RasterMask gaps;
        if (!RasterStrokePath(path, RasterPen{}, area, nullptr, &gaps)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
        if (gaps.bits.size() == mask.bits.size())
            for (size_t i = 0; i < gaps.bits.size(); ++i) gaps.bits[i] &= static_cast<uint8_t>(~mask.bits[i]);
        if (!paint(dc, gaps, GdiInk::Background)) return false;
    }
    return paint(dc, mask, GdiInk::Pen);
}

// Draws a shape: recorded into the path while one is recorded, else
// filled (closed shapes) and then stroked.
BOOL draw(HDC dc, const GdiDcState& s, const RasterPath& path, bool filled) {
    if (GdiShapePath* recording = GdiRecordingPath(dc)) {
        recording->path.verbs.insert(recording->path.verbs.end(), path.verbs.begin(), path.verbs.end());
        recording->path.points.insert(recording->path.points.end(), path.points.begin(), path.points.end());
        return TRUE;
    }
    if (s.surface == nullptr) return TRUE;
    if (filled && !fill(dc, s, path)) return FALSE;
    return stroke(dc, s, path) ? TRUE : FALSE;
}

RasterPoint device(const GdiDcState& s, int x, int y) {
    const POINT p = GdiToDevice(s, POINT{x, y});
    return RasterPoint{static_cast<double>(p.x), static_cast<double>(p.y)};
}

// The box of a shape in device pixels, well ordered, and whether it holds
// a pixel; with PS_INSIDEFRAME and a wide pen, shrunk so that the pen stays
// inside.
struct Box {
    double left, top, right, bottom;  // outline through these pixel centres
    bool empty;
};
Box shape_box(const GdiDcState& s, int left, int top, int right, int bottom) {
    const RasterPoint a = device(s, left, top), b = device(s, right, bottom);
    Box box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) - 1, std::max(a.y, b.y) - 1, false};
    box.empty = box.right < box.left || box.bottom < box.top;
    if ((s.pen.style & PS_STYLE_MASK) == PS_INSIDEFRAME && s.pen.width > 1) {
        const double inset = s.pen.width / 2.0;
        box.left += inset;
        box.top += inset;
        box.right -= inset;
        box.bottom -= inset;
        if (box.right < box.left) box.left = box.right = (box.left + box.right) / 2;
        if (box.bottom < box.top) box.top = box.bottom = (box.top + box.bottom) / 2;
    }
    return box;
}

// The ellipse of a box: centre and radii.
struct Oval {
    double cx, cy, rx, ry;
};
Oval oval_of(const Box& b) { return Oval{(b.left + b.right) / 2, (b.top + b.bottom) / 2, (b.right - b.left) / 2, (b.bottom - b.top) / 2}; }

// The counter-clockwise sweep from a0 to a1, in (0, 2 pi].
double ccw_sweep(double a0, double a1) {
    double sweep = std::fmod(a1 - a0, 2 * kPi);
    if (sweep <= 1e-12) sweep += 2 * kPi;
    return sweep;
}

enum class ArcKind { Open, Pie, Chord };

BOOL arc_shape(HDC hdc, ArcKind kind, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    GdiDcState s;
    if (!dc_state(hdc, &s)) return FALSE;
    const Box box = shape_box(s, l, t, r, b);
    if (box.empty) return TRUE;
    const Oval o = oval_of(box);
    const RasterPoint ps = device(s, xs, ys), pe = device(s, xe, ye);
    const double a0 = RasterRadialAngle(o.cx, o.cy, o.rx, o.ry, ps.x, ps.y);
    const double a1 = RasterRadialAngle(o.cx, o.cy, o.rx, o.ry, pe.x, pe.y);
    RasterPath path;
    path.ArcTo(o.cx, o.cy, o.rx, o.ry, a0, ccw_sweep(a0, a1), false);
    if (kind == ArcKind::Pie) path.LineTo(o.cx, o.cy);
    if (kind != ArcKind::Open) path.Close();
    return draw(hdc, s, path, kind != ArcKind::Open);
}

bool bad_points(const POINT* pts, int64_t n, int64_t least) {
    if (pts == nullptr || n < least || n > kMaxPoints) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return true;
    }
    return false;
}

}  // namespace

GdiShapePath* GdiRecordingPath(HDC dc) {
    auto* path = dynamic_cast<GdiShapePath*>(GdiGetPath(dc));
    return path != nullptr && path->open ? path : nullptr;
}

// ---------------------------------------------------------------- lines

extern "C" BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
    GdiDcState s;
    if (!dc_state(hdc, &s)) return FALSE;
    if (lppt != nullptr) *lppt = s.current;
    if (GdiShapePath* recording = GdiRecordingPath(hdc)) {
        const RasterPoint p = device(s, x, y);
        recording->path.MoveTo(p.x, p.y);
    }
    return GdiSetCurrentPosition(hdc, POINT{x, y}) ? TRUE : FALSE;
}

extern "C" BOOL LineTo(HDC hdc, int x, int y) {
    GdiDcState s;
    if (!dc_state(hdc, &s)) return FALSE;
    const RasterPoint from = device(s, s.current.x, s.current.y), to = device(s, x, y);
    BOOL ok = TRUE;
    if (GdiShapePath* recording = GdiRecordingPath(hdc)) {
        // A figure continues from the current position.
        if (recording->path.Empty() || recording->path.verbs.back() == RasterVerb::Close)
            recording->path.MoveTo(from.x, from.y);
        recording->path.LineTo(to.x, to.y);
    } else {
        RasterPath path;
        path.MoveTo(from.x, from.y);
        path.LineTo(to.x, to.y);
        ok = draw(hdc, s, path, false);
    }
    GdiSetCurrentPosition(hdc, POINT{x, y});
    return ok;
}

extern "C" BOOL Polyline(HDC hdc, const POINT* apt, int cpt) {
    GdiDcState s;
    if (!dc_state(hdc, &s) || bad_points(apt, cpt, 2)) return FALSE;
    RasterPath path;
    for (int i = 0; i < cpt; ++i) {
        const RasterPoint p = device(s, apt[i].x, apt[i].y);
        if (i == 0) path.MoveTo(p.x, p.y);
        else path.LineTo(p.x, p.y);
    }
    return draw(hdc, s, path, false);
}

extern "C" BOOL PolylineTo(HDC hdc, const POINT* apt, DWORD cpt) {
    GdiDcState s;
    if (!dc_state(hdc, &s) || bad_points(apt, cpt, 1)) return FALSE;
    RasterPath path;
    const RasterPoint from = device(s, s.current.x, s.current.y);
    GdiShapePath* recording = GdiRecordingPath(hdc);
    const bool continues = recording != nullptr && !recording->path.Empty() &&
                           recording->path.verbs.back() != RasterVerb::Close;
    if (!continues) path.MoveTo(from.x, from.y);
    for (DWORD i = 0; i < cpt; ++i) {
        const RasterPoint p = device(s, apt[i].x, apt[i].y);
        path.LineTo(p.x, p.y);
    }
    const BOOL ok = draw(hdc, s, path, false);
    GdiSetCurrentPosition(hdc, apt[cpt - 1]);
    return ok;
}

// ---------------------------------------------------------------- shapes

extern "C" BOOL Polygon(HDC hdc, const POINT* apt, int cpt) {
    const INT count = cpt;
    return PolyPolygon(hdc, apt, &count, 1);
}

extern "C" BOOL PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz) {
    GdiDcState s;
    if (!dc_state(hdc, &s)) return FALSE;
    if (asz == nullptr || csz <= 0 || csz > kMaxPoints) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t total = 0;
    for (int i = 0; i < csz; ++i) {
        if (asz[i] < 2) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        total += asz[i];
    }
    if (bad_points(apt, total, 2)) return FALSE;
    RasterPath path;
    const POINT* p = apt;
    for (int i = 0; i < csz; ++i) {
        for (int k = 0; k < asz[i]; ++k, ++p) {
            const RasterPoint d = device(s, p->x, p->y);
            if (k == 0) path.MoveTo(d.x, d.y);
            else path.LineTo(d.x, d.y);
        }
        path.Close();
    }
    return draw(hdc, s, path, true);
}

extern "C" BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    if (hdc == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    GdiRecordRectangle(hdc, RECT{left, top, right, bottom});
    GdiDcState s;
    if (!dc_state(hdc, &s)) return FALSE;
    const Box b = shape_box(s, left, top, right, bottom);
    if (b.empty) return TRUE;
    RasterPath path;
    path.MoveTo(b.left, b.top);
    path.LineTo(b.right, b.top);
    path.LineTo(b.right, b.bottom);
    path.LineTo(b.left, b.bottom);
    path.Close();
    return draw(hdc, s, path, true);
}

extern "C" BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    GdiDcState s;
    if (!dc_state(hdc, &s)) return FALSE;
    const Box b = shape_box(s, left, top, right, bottom);
    if (b.empty) return TRUE;
    const Oval o = oval_of(b);
    RasterPath path;
    path.ArcTo(o.cx, o.cy, o.rx, o.ry, 0, 2 * kPi, false);
    path.Close();
    return draw(hdc, s, path, true);
}

extern "C" BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
    GdiDcState s;
    if (!dc_state(hdc, &s)) return FALSE;
    const Box b = shape_box(s, left, top, right, bottom);
    if (b.empty) return TRUE;
    // Corner ellipses width x height, no bigger than the box.
    const double rx = std::clamp(std::abs(static_cast<double>(width)) / 2, 0.0, (b.right - b.left) / 2);
    const double ry = std::clamp(std::abs(static_cast<double>(height)) / 2, 0.0, (b.bottom - b.top) / 2);
    RasterPath path;
    path.ArcTo(b.right - rx, b.top + ry, rx, ry, kPi / 2, -kPi / 2, false);
    path.ArcTo(b.right - rx, b.bottom - ry, rx, ry, 0, -kPi / 2, true);
    path.ArcTo(b.left + rx, b.bottom - ry, rx, ry, -kPi / 2, -kPi / 2, true);
    path.ArcTo(b.left + rx, b.top + ry, rx, ry, kPi, -kPi / 2, true);
    path.Close();
    return draw(hdc, s, path, true);
}

extern "C" BOOL Arc(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    return arc_shape(hdc, ArcKind::Open, x1, y1, x2, y2, x3, y3, x4, y4);
}

extern "C" BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int xr1, int yr1, int xr2, int yr2) {
    return arc_shape(hdc, ArcKind::Pie, left, top, right, bottom, xr1, yr1, xr2, yr2);
}

extern "C" BOOL Chord(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    return arc_shape(hdc, ArcKind::Chord, x1, y1, x2, y2, x3, y3, x4, y4);
}

// ---------------------------------------------------------------- paths

extern "C" BOOL BeginPath(HDC hdc) {
    GdiDcState s;
    if (!dc_state(hdc, &s)) return FALSE;
    auto path = std::make_unique<GdiShapePath>();
    path->open = true;
    return GdiSetPath(hdc, std::move(path)) ? TRUE : FALSE;
}

extern "C" BOOL EndPath(HDC hdc) {
    GdiDcState s;
    if (!dc_state(hdc, &s)) return FALSE;
    GdiShapePath* path = GdiRecordingPath(hdc);
    if (path == nullptr) {
        SetLastError(ERROR_CAN_NOT_COMPLETE);
        return FALSE;
    }
    path->open = false;
    return TRUE;
}

extern "C" BOOL AbortPath(HDC hdc) {
    GdiDcState s;
    if (!dc_state(hdc, &s)) return FALSE;
    return GdiSetPath(hdc, nullptr) ? TRUE : FALSE;
}

namespace {

// Draws the context's ended path (fill, stroke or both) and discards it;
// FALSE with ERROR_CAN_NOT_COMPLETE when no path has been ended.
BOOL draw_path(HDC hdc, bool filled, bool stroked) {
    GdiDcState s;
    if (!dc_state(hdc, &s)) return FALSE;
    auto* slot = dynamic_cast<GdiShapePath*>(GdiGetPath(hdc));
    if (slot == nullptr || slot->open) {
        SetLastError(ERROR_CAN_NOT_COMPLETE);
        return FALSE;
    }
    RasterPath path = slot->path;
    GdiSetPath(hdc, nullptr);
    if (s.surface == nullptr) return TRUE;
    if (filled) {
        // A fill (and the stroke that goes with it) closes every open figure.
        RasterPath closed;
        for (size_t i = 0, at = 0; i < path.verbs.size(); ++i) {
            const RasterVerb v = path.verbs[i];
            if (v == RasterVerb::Move && i != 0 && path.verbs[i - 1] != RasterVerb::Close) closed.Close();
            const size_t n = v == RasterVerb::Curve ? 3 : v == RasterVerb::Close ? 0 : 1;
            closed.verbs.push_back(v);
            closed.points.insert(closed.points.end(), path.points.begin() + static_cast<ptrdiff_t>(at),
                                 path.points.begin() + static_cast<ptrdiff_t>(at + n));
            at += n;
        }
        closed.Close();
        if (!fill(hdc, s, closed)) return FALSE;
        path = closed;
    }
    return !stroked || stroke(hdc, s, path) ? TRUE : FALSE;
}

}  // namespace

extern "C" BOOL StrokePath(HDC hdc) { return draw_path(hdc, false, true); }

extern "C" BOOL FillPath(HDC hdc) { return draw_path(hdc, true, false); }

extern "C" BOOL StrokeAndFillPath(HDC hdc) { return draw_path(hdc, true, true); }
