// The shape rasteriser shared by the off-screen GDI and the graphics-engine
// stand-in: paths of lines and Bezier curves in device pixels, filled or
// stroked into 1-bit coverage masks. Fills and wide lines are drawn by
// cairo on image surfaces without antialiasing; 1-pixel (cosmetic) lines
// are stepped here, pixel by pixel, as GDI steps them.
//
// Coordinates: a point (x, y) is the centre of pixel (x, y). A fill covers
// the pixels whose centres lie inside the path, a centre on a left or top
// edge counting as inside and one on a right or bottom edge as outside (so
// the square (0,0)-(10,10) fills pixels 0..9 both ways). A cosmetic line
// from (x0, y0) to (x1, y1) covers the pixels a Bresenham walk visits,
// without the last one; on a tie the minor coordinate moves away from the
// start point.
//
// Keeps no state; every call works on its own cairo surface.
#pragma once

#include <cstdint>
#include <vector>

#include "windef.h"

// A 1-bit coverage mask of a device rectangle: bit 7 of a row's first byte
// is its leftmost pixel, rows top-down, `stride` bytes apart; 1 = covered.
struct RasterMask {
    LONG left = 0;
    LONG top = 0;
    LONG width = 0;
    LONG height = 0;
    LONG stride = 0;  // a multiple of 4
    std::vector<uint8_t> bits;

    // Whether device pixel (x, y) is covered (false outside the mask).
    bool Covered(LONG x, LONG y) const;
    // Covers device pixel (x, y); ignored outside the mask.
    void Cover(LONG x, LONG y);
    // Covers every pixel.
    void CoverAll();
    // Whether no pixel is covered.
    bool Empty() const;
};

// Sizes *out to `area`, nothing covered. False (with *out empty) for an
// area wider than 32,767 pixels or of more than 2^28; an empty area gives
// an empty mask.
bool RasterMakeMask(const RECTL& area, RasterMask* out);

// A path: figures of straight and cubic Bezier segments.
struct RasterPoint {
    double x = 0;
    double y = 0;
};
enum class RasterVerb : uint8_t {
    Move,   // one point: starts a figure
    Line,   // one point
    Curve,  // three points: two control points and the end
    Close,  // no point: back to the figure's start
};
class RasterPath {
public:
    void MoveTo(double x, double y);
    // Segments from the current point; a segment without a figure starts
    // one at (0, 0).
    void LineTo(double x, double y);
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    void Close();
    // Appends the arc of the ellipse centred at (cx, cy) with radii rx, ry
    // from angle a0 through a sweep (radians, counter-clockwise on the
    // screen when positive: angles grow from +x towards -y). With
    // `connect` a line joins the current point to the arc's start, else
    // the arc starts a figure.
    void ArcTo(double cx, double cy, double rx, double ry, double a0, double sweep, bool connect);
    bool Empty() const { return verbs.empty(); }
    // The last point set, (0, 0) for an empty path.
    RasterPoint Current() const;

    std::vector<RasterVerb> verbs;
    std::vector<RasterPoint> points;
};

// The angle (radians, counter-clockwise from +x on the screen) at which the
// radial from the ellipse's centre through (x, y) meets the ellipse, as
// Arc, Pie and Chord take their start and end; 0 when the point is the
// centre.
double RasterRadialAngle(double cx, double cy, double rx, double ry, double x, double y);

enum class RasterFillMode { Alternate, Winding };
enum class RasterCap { Round, Square, Flat };
enum class RasterJoin { Round, Bevel, Miter };

// How a path is stroked.
struct RasterPen {
    // A cosmetic pen draws 1-pixel lines by the pixel walk; a geometric one
    // is the shape `width` wide in pen space, mapped to the device by
    // `xform` (eM11, eM12, eM21, eM22: device x = x eM11 + y eM21).
    bool cosmetic = true;
    double width = 1;
    RasterCap cap = RasterCap::Round;
    RasterJoin join = RasterJoin::Round;
    double miterLimit = 10;
    double xform[4] = {1, 0, 0, 1};
    // Dashes: lengths of drawn and skipped runs in turn, starting with a
    // drawn one (empty: a solid line); cosmetic lengths count pixels along
    // the line's major axis, geometric ones pen-space units. The walk
    // through them starts `styleOffset` in and starts again at each figure.
    std::vector<double> style;
    double styleOffset = 0;
    // Cosmetic only: every other pixel (the style is then ignored).
    bool alternate = false;
};

// Fills the path into a mask of `area` (device pixels; right and bottom
// excluded), limited to the clip rectangles when `clip` is not null (their
// union). False, with *out emptied, when the area is empty or too big
// (wider than 32,767 pixels or over 2^28 pixels) or cairo fails.
bool RasterFillPath(const RasterPath& path, RasterFillMode mode, const RECTL& area, const std::vector<RECTL>* clip,
                    RasterMask* out);
// Strokes the path into a mask of `area`, as RasterFillPath.
bool RasterStrokePath(const RasterPath& path, const RasterPen& pen, const RECTL& area,
                      const std::vector<RECTL>* clip, RasterMask* out);
