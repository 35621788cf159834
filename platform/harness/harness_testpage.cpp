// The standard test page (see print_harness.h): what an application draws
// to show the renderer's drawing, laid out for 600-dpi A4 and scaled to the
// printable area the driver answers, as an application maps its page to
// the device's. Each call's engine objects are made for it and deleted
// after it, so the page draws the same in every band.

#include <cstring>
#include <vector>

#include "plat_engine_test.h"
#include "print_harness.h"

namespace {

// The layout's page: A4's printable area at 600 dpi, in pixels.
constexpr LONG kLayoutWidth = 4760;
// Width and height serve as the denominators of the page scale, so the coordinates of all parts
// below must be given in this 4760 x 6815 space.
constexpr LONG kLayoutHeight = 6815;

// Whole pixels to 28.4 fixed point, 16 units to a pixel: 300 becomes 4800.
POINTFIX fix(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

// Each edge is scaled by itself, not as origin plus size, so two rectangles that share a layout
// edge still touch after scaling.
RECTL scaled(const HarnessPageScale& s, const RECTL& r) { return RECTL{s(r.left), s(r.top), s(r.right), s(r.bottom)}; }

// A bitmap put at a layout rectangle: copied as it is when the scale keeps
// its size, else stretched into the scaled rectangle (as the engine
// stretches a program's bitmap into a mapping that is not one to one).
// copy makes the unscaled call.
template <class Copy>
bool place_bitmap(HarnessCanvas* c, const HarnessPageScale& s, SURFOBJ* img, XLATEOBJ* xlo, const RECTL& layout,
                  Copy copy) {
    // The choice depends on the scaled size, not on the scale itself. A 64 x 48 bitmap in a 64 x
    // 48 layout rectangle is copied at full scale; at half scale the target is 32 x 24 and the
    // bitmap is stretched.
    const RECTL dest = scaled(s, layout);
    if (dest.right - dest.left == img->sizlBitmap.cx && dest.bottom - dest.top == img->sizlBitmap.cy)
        return copy(dest);
    // A very small scale can make the edges coincide. That counts as drawn, so the page does not
    // fail for it.
    if (dest.right <= dest.left || dest.bottom <= dest.top) return true;  // nothing left to draw
    return c->StretchBlt(img, nullptr, nullptr, xlo, nullptr, nullptr, dest,
                         RECTL{0, 0, img->sizlBitmap.cx, img->sizlBitmap.cy}, nullptr, COLORONCOLOR) != FALSE;
}

// A path of closed polygons (layout points, scaled to pixels).
PATHOBJ* polygon_path(const HarnessPageScale& s, const std::vector<std::vector<POINTL>>& figures, bool closed) {
    // The caller owns the path and frees it with EngDeletePath. Each figure must have at least one
    // point, because f[0] is read without a test.
    PATHOBJ* p = EngCreatePath();
    if (p == nullptr) return nullptr;
    for (const auto& f : figures) {
        PATHOBJ_bMoveTo(p, fix(s(f[0].x), s(f[0].y)));
        std::vector<POINTFIX> pts;
        for (size_t i = 1; i < f.size(); ++i) pts.push_back(fix(s(f[i].x), s(f[i].y)));
        PATHOBJ_bPolyLineTo(p, pts.data(), static_cast<ULONG>(pts.size()));
        // Closing adds the edge back to the first point; without it the figure stays an open line,
        // as the dashed line needs.
        if (closed) PATHOBJ_bCloseFigure(p);
    }
    return p;
}

// An ellipse-like closed figure of four Bezier segments in the box (layout
// points, scaled to pixels).
PATHOBJ* oval_path(const HarnessPageScale& s, LONG l, LONG t, LONG r, LONG b) {
    PATHOBJ* p = EngCreatePath();
    if (p == nullptr) return nullptr;
    // Scaled before the centre is taken, so the centre is the middle of the actual pixel box.
    l = s(l), t = s(t), r = s(r), b = s(b);
    const LONG cx = (l + r) / 2, cy = (t + b) / 2;
    PATHOBJ_bMoveTo(p, fix(cx, t));
    // Twelve points make four segments: two control points and an end each. Both controls sit on
    // the box's corner, so the curve bulges more than an ellipse: halfway through a segment it is
    // 7/8 of the half width from the centre, against about 0.71. The last end point equals the
    // start, so closing adds no visible edge.
    POINTFIX curves[12] = {fix(r, t), fix(r, t), fix(r, cy), fix(r, b), fix(r, b), fix(cx, b),
                           fix(l, b), fix(l, b), fix(l, cy), fix(l, t), fix(l, t), fix(cx, t)};
    PATHOBJ_bPolyBezierTo(p, curves, 12);
    PATHOBJ_bCloseFigure(p);
    return p;
}

// An engine bitmap of w x h whose pixel (x, y) from the top is value(x, y).
SURFOBJ* make_bitmap(ULONG format, LONG w, LONG h, uint32_t (*value)(LONG, LONG), HSURF* handle) {
    // The handle is stored before the lock is tried, so after a failed lock the caller can still
    // delete the surface. Callers pass both results to free_bitmap whatever the outcome.
    HBITMAP_ENG bm = EngCreateBitmap(SIZEL{w, h}, 0, format, BMF_TOPDOWN, nullptr);
    *handle = reinterpret_cast<HSURF>(bm);
    SURFOBJ* so = bm != nullptr ? EngLockSurface(*handle) : nullptr;
    if (so == nullptr) return nullptr;
    // Any format other than 8 bpp is written as 3 bytes a pixel, so 24 bpp is the one other format
    // this may be called with.
    const uint32_t bytes = format == BMF_8BPP ? 1 : 3;
    for (LONG y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta;
        // The stride may be negative, so its absolute value is the row's size; clearing all of it
        // also sets any padding bytes.
        std::memset(row, 0, static_cast<size_t>(so->lDelta < 0 ? -so->lDelta : so->lDelta));
        for (LONG x = 0; x < w; ++x) {
            const uint32_t v = value(x, y);
            // Copies the low bytes of the value, which on a little-endian machine puts blue first:
            // 0xFFD000 is stored as 00 D0 FF.
            std::memcpy(row + x * bytes, &v, bytes);
        }
    }
    return so;
}

// Unlocks before deleting. The two tests are separate because a handle can exist without a locked
// surface.
void free_bitmap(SURFOBJ* so, HSURF handle) {
    if (so != nullptr) EngUnlockSurface(so);
    if (handle != nullptr) EngDeleteSurface(handle);
}

// For the 64 x 48 image the parts reach 63 * 4 = 252 and 47 * 5 = 235, so neither spills into the
// next colour byte.
uint32_t gradient(LONG x, LONG y) { return static_cast<uint32_t>((x * 4) << 16 | (y * 5) << 8 | 0x80); }
// The sum reaches 252 + 47 = 299, so the mask makes the ramp wrap near the right edge: 299 becomes
// 43.
uint32_t grey_ramp(LONG x, LONG y) { return static_cast<uint32_t>((x * 4 + y) & 0xFF); }
uint32_t checks(LONG x, LONG y) { return ((x / 4 + y / 4) % 2) != 0 ? 0xFFD000u : 0x2040A0u; }
// Three rows of red above, then four columns of green beside four of blue. The tile has no
// symmetry, so a flipped or turned pattern can be told from a right one.
uint32_t tricolour(LONG x, LONG y) { return y < 3 ? 0xC00000u : x < 4 ? 0x00A000u : 0x0000C0u; }

// Each part of the page: one drawing call with its objects; false when an
// object cannot be made or the call fails.
bool filled_rectangle(HarnessCanvas* c, const HarnessPageScale& s) {
    PATHOBJ* p = polygon_path(s, {{{300, 300}, {1500, 300}, {1500, 900}, {300, 900}}}, true);
    BRUSHOBJ* red = PlatEngineCreateSolidBrush(0xE02020, 0, c->Target());
    // The objects are checked together after all are made, so one clean-up serves success and
    // failure alike. 0x0D0D is the copy-pen mix for foreground and background.
    const bool ok = p != nullptr && red != nullptr && c->FillPath(p, nullptr, red, nullptr, 0x0D0D, FP_WINDINGMODE);
    PlatEngineDeleteObject(red);
    if (p != nullptr) EngDeletePath(p);
    return ok;
}

bool stroked_triangle(HarnessCanvas* c, const HarnessPageScale& s) {
    PATHOBJ* p = polygon_path(s, {{{1800, 900}, {2400, 300}, {3000, 900}}}, true);
    BRUSHOBJ* blue = PlatEngineCreateSolidBrush(0x2040E0, 0, c->Target());
    LINEATTRS line{};
    line.fl = LA_GEOMETRIC;
    line.iJoin = JOIN_MITER;
    line.iEndCap = ENDCAP_SQUARE;
    // A geometric line takes its width as a float, scaled with the page: 12 at full scale, 6 at
    // half. The floor of 1 keeps the outline from vanishing on a tiny page.
    line.elWidth.e = static_cast<FLOATL>(s(12) > 0 ? s(12) : 1);
    // The sharpest corners are 45 degrees, with a miter ratio of about 2.6, so with a limit of 10
    // no corner is bevelled.
    line.eMiterLimit = 10.0f;
    const bool ok = p != nullptr && blue != nullptr && c->StrokePath(p, nullptr, nullptr, blue, nullptr, &line, 0x0D0D);
    PlatEngineDeleteObject(blue);
    if (p != nullptr) EngDeletePath(p);
    return ok;
}

bool hatched_oval(HarnessCanvas* c, const HarnessPageScale& s) {
    PATHOBJ* p = oval_path(s, 3300, 300, 4400, 900);
    BRUSHOBJ* hatch = PlatEngineCreateHatchBrush(HS_DIAGCROSS, 0x008000, 0xFFFFFF, 0, c->Target());
    BRUSHOBJ* black = PlatEngineCreateSolidBrush(0x000000, 0, c->Target());
    LINEATTRS line{};
    // Without the geometric flag the line is cosmetic and its width is the integer member, so the
    // outline stays one pixel wide at any scale.
    line.elWidth.l = 1;
    const bool ok = p != nullptr && hatch != nullptr && black != nullptr &&
                    c->StrokeAndFillPath(p, nullptr, nullptr, black, &line, hatch, nullptr, 0x0D0D, FP_ALTERNATEMODE);
    PlatEngineDeleteObject(hatch);
    PlatEngineDeleteObject(black);
    if (p != nullptr) EngDeletePath(p);
    return ok;
}

bool pattern_fill(HarnessCanvas* c, const HarnessPageScale& s) {
    HSURF h = nullptr;
    SURFOBJ* pat = make_bitmap(BMF_24BPP, 8, 8, tricolour, &h);
    BRUSHOBJ* brush = pat != nullptr ? PlatEngineCreatePatternBrush(pat, nullptr, 0, c->Target()) : nullptr;
    // Released before the brush is used, so the brush must not depend on this bitmap once it has
    // been created.
    free_bitmap(pat, h);
    // Given explicitly at the page's corner so the canvas can shift it for each band. With a band
    // starting at y = 1001 it becomes -1001, and the band's first row shows pattern row 1, as on
    // the whole page.
    const POINTL origin = {0, 0};
    const bool ok = brush != nullptr && c->BitBlt(nullptr, nullptr, nullptr, nullptr, scaled(s, RECTL{300, 1200, 1500, 1800}),
                                                  nullptr, nullptr, brush, &origin, 0xF0F0);
    PlatEngineDeleteObject(brush);
    return ok;
}

bool dashed_line(HarnessCanvas* c, const HarnessPageScale& s) {
    PATHOBJ* p = polygon_path(s, {{{1800, 1300}, {3000, 1300}, {3000, 1700}, {1800, 1700}}}, false);
    BRUSHOBJ* black = PlatEngineCreateSolidBrush(0x000000, 0, c->Target());
    // Dash and gap are integers because the line is cosmetic: three style units drawn, one left
    // out. The array must outlive the stroke call, since line just points to it.
    FLOAT_LONG style[2] = {};
    style[0].l = 3;
    style[1].l = 1;
    LINEATTRS line{};
    line.fl = LA_STYLED;
    line.elWidth.l = 1;
    line.pstyle = style;
    line.cstyle = 2;
    const bool ok = p != nullptr && black != nullptr && c->StrokePath(p, nullptr, nullptr, black, nullptr, &line, 0x0D0D);
    PlatEngineDeleteObject(black);
    if (p != nullptr) EngDeletePath(p);
    return ok;
}

bool clipped_oval(HarnessCanvas* c, const HarnessPageScale& s) {
    // The upper half has the full width and the lower half just the left part, so the clip is
    // L-shaped and the oval loses its lower right quarter.
    const RECTL region[2] = {scaled(s, {3300, 1200, 4400, 1500}), scaled(s, {3300, 1500, 3850, 1800})};
    CLIPOBJ* clip = PlatEngineCreateClip(DC_COMPLEX, region, 2, 7);
    PATHOBJ* p = oval_path(s, 3300, 1200, 4400, 1800);
    BRUSHOBJ* orange = PlatEngineCreateSolidBrush(0xF08000, 0, c->Target());
    const bool ok = clip != nullptr && p != nullptr && orange != nullptr &&
                    c->FillPath(p, clip, orange, nullptr, 0x0D0D, FP_ALTERNATEMODE);
    PlatEngineDeleteObject(orange);
    if (p != nullptr) EngDeletePath(p);
    PlatEngineDeleteObject(clip);
    return ok;
}

bool colour_image(HarnessCanvas* c, const HarnessPageScale& s) {
    HSURF h = nullptr;
    SURFOBJ* img = make_bitmap(BMF_24BPP, 64, 48, gradient, &h);
    const bool ok = img != nullptr && place_bitmap(c, s, img, nullptr, RECTL{300, 2100, 364, 2148}, [&](const RECTL& dest) {
                        return c->CopyBits(img, nullptr, nullptr, dest, POINTL{0, 0}) != FALSE;
                    });
    free_bitmap(img, h);
    return ok;
}

bool grey_image(HarnessCanvas* c, const HarnessPageScale& s) {
    HSURF h = nullptr;
    SURFOBJ* img = make_bitmap(BMF_8BPP, 64, 48, grey_ramp, &h);
    std::vector<ULONG> grey(256);
    // Repeats the index in all three colour bytes, so 128 maps to 0x808080 and the order of the
    // bytes does not matter.
    for (ULONG i = 0; i < 256; ++i) grey[i] = i | i << 8 | i << 16;
    XLATEOBJ* xlo = PlatEngineCreateXlate(0, PAL_INDEXED, PAL_BGR, 256, grey.data());
    const POINTL from = {0, 0};
    const bool ok = img != nullptr && xlo != nullptr &&
                    place_bitmap(c, s, img, xlo, RECTL{600, 2100, 664, 2148}, [&](const RECTL& dest) {
                        // The unscaled image goes through BitBlt with the source-copy operation,
                        // so this part reaches a different entry than the colour image, which uses
                        // CopyBits.
                        return c->BitBlt(img, nullptr, nullptr, xlo, dest, &from, nullptr, nullptr, nullptr, 0xCCCC) !=
                               FALSE;
                    });
    PlatEngineDeleteObject(xlo);
    free_bitmap(img, h);
    return ok;
}

bool stretched_image(HarnessCanvas* c, const HarnessPageScale& s) {
    HSURF h = nullptr;
    SURFOBJ* img = make_bitmap(BMF_24BPP, 32, 32, checks, &h);
    // Calls StretchBlt directly, so this entry is used at any scale. At full scale 32 pixels
    // become 1024, and each 4-pixel check is 128 pixels wide.
    const bool ok = img != nullptr && c->StretchBlt(img, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                    scaled(s, RECTL{1800, 2100, 2824, 3124}), RECTL{0, 0, 32, 32}, nullptr,
                                                    COLORONCOLOR);
    free_bitmap(img, h);
    return ok;
}

}  // namespace

HarnessPageScale HarnessTestPageScale(HarnessCanvas* canvas) {
    HarnessPageScale scale;
    auto escape = canvas->device->renderer->Get<PFN_DrvEscape>(INDEX_DrvEscape);
    FLOATL units[4] = {};
    // Without the escape, or when it answers 0, the default scale is returned, so the page is
    // still drawn.
    if (escape == nullptr || escape(canvas->Target(), GETDEVICEUNITS, 0, nullptr, sizeof units, units) == 0)
        return scale;
    const auto width = static_cast<LONG>(units[0]);
    const auto height = static_cast<LONG>(units[1]);
    // A size that is not positive cannot give a scale. The two ratios are then compared by
    // cross-multiplying in 64 bits, without rounding: for 4760 x 6000, 32,439,400 is more than
    // 28,560,000, so the height decides and the scale is 6000 / 6815, which keeps the page inside
    // both dimensions.
    if (width <= 0 || height <= 0) return scale;
    // The smaller of width / 4,760 and height / 6,815.
    if (static_cast<long long>(width) * kLayoutHeight <= static_cast<long long>(height) * kLayoutWidth)
        scale = {width, kLayoutWidth};
    else
        scale = {height, kLayoutHeight};
    return scale;
}

bool HarnessDrawTestPage(HarnessCanvas* canvas, void*) {
    const HarnessPageScale scale = HarnessTestPageScale(canvas);
    bool (*const parts[])(HarnessCanvas*, const HarnessPageScale&) = {
        filled_rectangle, stroked_triangle, hatched_oval, pattern_fill, dashed_line,
        clipped_oval,     colour_image,     grey_image,   stretched_image,
    };
    // Stops at the first part that fails, leaving the later ones undrawn, and the false answer
    // tells the caller that the page is incomplete.
    for (auto part : parts)
        if (!part(canvas, scale)) return false;
    return true;
}
