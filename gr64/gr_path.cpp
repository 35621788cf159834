// Paths: the three path entries (stroke, fill, stroke and fill) with their
// drawing state, the engine PATHOBJ packed into path records (one record
// for the whole path, or one per figure for strokes of several closed
// figures), the limit above which large paths are left to the engine, and
// glyph outlines packed for outline text.
//
// Record layout (REC_PATH lines only, REC_PATH_CURVES with a Bezier):
// {opcode, 0, usage | 0x08 closed | 0x10 several figures, 0}, u32 length,
// RECTL bounds in pixels, u32 word count, then the figures: i32 segment
// count, start point, segments {0, x, y} or {1, x1, y1, x2, y2, x3, y3};
// points in 28.4. A reservation of 40 bytes per curve plus 40 holds any
// path of that many curves and is trimmed once packed; every failure gives
// the whole reservation back.

#include <cstring>

#include "gr_private.h"

namespace {

constexpr uint32_t PATH_HEADER_BYTES = 28;
constexpr uint32_t OUTLINE_HEADER_BYTES = 4;
constexpr uint8_t PATH_CLOSED = 0x08;
constexpr uint8_t PATH_SEVERAL_FIGURES = 0x10;
// The largest curve count whose reservation stays a sane record size.
constexpr ULONG MAX_RESERVED_CURVES = (0x7FFFFF00u - 40u) / 40u;

void put_i32(uint8_t* p, int32_t v) { std::memcpy(p, &v, sizeof v); }

// A coordinate moved by delta into p; false (nothing written) when the sum
// leaves the 32-bit range.
bool put_moved(uint8_t* p, FIX v, int32_t delta) {
    const int64_t sum = static_cast<int64_t>(v) + delta;
    if (sum < INT32_MIN || sum > INT32_MAX) return false;
    put_i32(p, static_cast<int32_t>(sum));
    return true;
}

// What packing has made of a path so far.
struct PackState {
    uint8_t* out;          // next free byte
    uint8_t* end;          // end of the reservation
    uint8_t* figure;       // segment count word of the open figure, or null
    uint32_t figureSegments;
    uint32_t lines;        // straight segments of the record
    uint32_t beziers;      // Bezier segments of the record
    uint32_t figures;      // figures begun
    uint32_t figureLines;  // of the figure being packed (per-figure records)
    uint32_t figureBeziers;
    bool closed;
    bool figureClosed;
};

// One PATHDATA run into the state; false when it does not fit or is not
// well formed (a figure without a start point, a Bezier run that is not
// made of whole segments, a run outside a figure, a moved coordinate out of
// range). A figure still open when the next begins is ended there.
bool pack_run(RenderDevice* d, PackState* s, const PATHDATA& pd, int32_t dx, int32_t dy) {
    if (pd.flags & PD_BEGINSUBPATH) {
        if (pd.count == 0 || pd.pptfx == nullptr) return false;
        if (s->end - s->out < 12) return false;
        if (s->figure != nullptr) put_i32(s->figure, static_cast<int32_t>(s->figureSegments));
        s->figure = s->out;
        s->figureSegments = 0;
        s->figureLines = 0;
        s->figureBeziers = 0;
        s->figureClosed = false;
        ++s->figures;
        s->out += 4;  // the segment count is written at the figure's end
    } else if (s->figure == nullptr) {
        return false;
    }
    PATHDATA rest = pd;
    if (pd.flags & PD_BEGINSUBPATH) {
        if (!put_moved(s->out, pd.pptfx[0].x, dx) || !put_moved(s->out + 4, pd.pptfx[0].y, dy)) return false;
        s->out += 8;
        rest.pptfx = pd.pptfx + 1;
        rest.count = pd.count - 1;
        rest.flags &= ~static_cast<FLONG>(PD_BEGINSUBPATH);
    }
    uint8_t* next = nullptr;
    if (rest.flags & PD_BEZIERS) {
        next = GrPackBezierSegments(d, s->out, s->end, &rest, dx, dy);
        if (next == nullptr) return false;
        s->beziers += rest.count / 3;
        s->figureBeziers += rest.count / 3;
        s->figureSegments += rest.count / 3;
    } else {
        next = GrPackLineSegments(d, s->out, s->end, &rest, 0, dx, dy);
        if (next == nullptr) return false;
        s->lines += rest.count;
        s->figureLines += rest.count;
        s->figureSegments += rest.count;
    }
    s->out = next;
    if (pd.flags & PD_CLOSEFIGURE) {
        s->closed = true;
        s->figureClosed = true;
    }
    if (pd.flags & PD_ENDSUBPATH) {
        put_i32(s->figure, static_cast<int32_t>(s->figureSegments));
        s->figure = nullptr;
    }
    return true;
}

void put_path_header(uint8_t* r, bool curves, uint8_t usageFlags, uint32_t length, const RECTFX& b, uint32_t words) {
    r[0] = curves ? REC_PATH_CURVES : REC_PATH;
    r[1] = 0;
    r[2] = usageFlags;
    r[3] = 0;
    std::memcpy(r + 4, &length, 4);
    put_i32(r + 8, b.xLeft >> 4);
    put_i32(r + 12, b.yTop >> 4);
    put_i32(r + 16, b.xRight >> 4);
    put_i32(r + 20, b.yBottom >> 4);
    std::memcpy(r + 24, &words, 4);
}

uint32_t length_of(const uint8_t* start, const uint8_t* out) {
    return (static_cast<uint32_t>(out - start) + 3) / 4 * 4;
}

// The entry tests of a path entry: the device, or null with *result the
// answer (TRUE suppressed, FALSE failed output, DDI_ERROR bad device).
RenderDevice* path_device(SURFOBJ* pso, BOOL* result) {
    GrEntryTest test = GrEntryTest::Draw;
    RenderDevice* d = GrDrawingDevice(pso, &test);
    if (d == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        *result = static_cast<BOOL>(DDI_ERROR);
        return nullptr;
    }
    if (test == GrEntryTest::Done) {
        *result = TRUE;
        return nullptr;
    }
    if (test == GrEntryTest::Failed) {
        *result = FALSE;
        return nullptr;
    }
    return d;
}

BOOL pattern_failed() {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return static_cast<BOOL>(DDI_ERROR);
}

bool is_pattern(const BRUSHOBJ* bo) { return bo != nullptr && bo->iSolidColor == 0xFFFFFFFF; }

// Background mode of a fill: the mix's, or opaque for a colour pattern.
uint8_t fill_background(const BrushColors& c, const RealizedBrush* brush) {
    return brush != nullptr && brush->kind == 3 ? 2 : static_cast<uint8_t>(c.backgroundMode);
}

// The points of one PATHDATA batch: a batch that begins a subpath writes
// its first point as the start (8 bytes) and leaves the rest in *points and
// *count. Null for no room, no data, a begin without a point or a moved
// start point out of range.
uint8_t* pack_subpath_start(uint8_t* out, uint8_t* end, const PATHDATA* data, int32_t dx, int32_t dy,
                            const POINTFIX** points, uint32_t* count) {
    if (out == nullptr || data == nullptr) return nullptr;
    uint32_t n = data->count;
    const POINTFIX* p = data->pptfx;
    if (n > 0 && p == nullptr) return nullptr;
    if (data->flags & PD_BEGINSUBPATH) {
        if (n == 0 || end - out < 8) return nullptr;
        if (!put_moved(out, p[0].x, dx) || !put_moved(out + 4, p[0].y, dy)) return nullptr;
        out += 8;
        ++p;
        --n;
    }
    *points = p;
    *count = n;
    return out;
}

}  // namespace

// ---------------------------------------------------------------- packing

uint8_t* GrPackLineSegments(RenderDevice*, uint8_t* out, uint8_t* end, const PATHDATA* data, int32_t tag, int32_t dx,
                            int32_t dy) {
    uint32_t n = 0;
    const POINTFIX* p = nullptr;
    out = pack_subpath_start(out, end, data, dx, dy, &p, &n);
    if (out == nullptr) return nullptr;
    if (static_cast<uint64_t>(end - out) < static_cast<uint64_t>(n) * 12) return nullptr;
    for (uint32_t i = 0; i < n; ++i, out += 12) {
        put_i32(out, tag);
        if (!put_moved(out + 4, p[i].x, dx) || !put_moved(out + 8, p[i].y, dy)) return nullptr;
    }
    return out;
}

uint8_t* GrPackBezierSegments(RenderDevice*, uint8_t* out, uint8_t* end, const PATHDATA* data, int32_t dx,
                              int32_t dy) {
    uint32_t n = 0;
    const POINTFIX* p = nullptr;
    out = pack_subpath_start(out, end, data, dx, dy, &p, &n);
    if (out == nullptr) return nullptr;
    if (n % 3 != 0) return nullptr;
    if (static_cast<uint64_t>(end - out) < static_cast<uint64_t>(n / 3) * 28) return nullptr;
    for (uint32_t i = 0; i < n; i += 3, out += 28) {
        put_i32(out, 1);
        for (uint32_t k = 0; k < 3; ++k)
            if (!put_moved(out + 4 + k * 8, p[i + k].x, dx) || !put_moved(out + 8 + k * 8, p[i + k].y, dy))
                return nullptr;
    }
    return out;
}

uint8_t* GrReservePathRecord(RenderDevice* d, ULONG curves, uint32_t* size) {
    if (curves > MAX_RESERVED_CURVES) return nullptr;
    const uint32_t n = 40 * curves + 40;
    uint8_t* r = GrReserveRecord(&d->writer, n);
    if (r != nullptr && size != nullptr) *size = n;
    return r;
}

uint8_t* GrAllocOutlineBuffer(RenderDevice* d, ULONG curves, uint32_t* size) {
    if (curves > MAX_RESERVED_CURVES) return nullptr;
    const uint32_t n = 40 * curves + 16;
    auto* b = static_cast<uint8_t*>(GrAllocBlock(d->blockList, n));
    if (b != nullptr && size != nullptr) *size = n;
    return b;
}

BOOL GrPathWithinLimit(const RenderDevice* d, const PATHOBJ* path) {
    return !(d->limitLargePaths != 0 && path != nullptr && path->cCurves > GR_PATH_CURVE_LIMIT);
}

uint8_t* GrPutPath(RenderDevice* d, PATHOBJ* path, uint8_t usage) {
    if (path == nullptr) return nullptr;
    uint32_t size = 0;
    uint8_t* r = GrReservePathRecord(d, path->cCurves, &size);
    if (r == nullptr) return nullptr;
    PackState s{};
    s.out = r + PATH_HEADER_BYTES;
    s.end = r + size;
    PATHOBJ_vEnumStart(path);
    bool more = true;
    bool ok = true;
    while (ok && more) {
        PATHDATA pd{};
        more = PATHOBJ_bEnum(path, &pd) != FALSE;
        if (pd.count == 0 && !more) break;
        ok = pack_run(d, &s, pd, 0, 0);
    }
    if (!ok || s.figure != nullptr) {
        // A path that ends inside a figure leaves its count unwritten.
        GrTrimRecord(&d->writer, r);
        return nullptr;
    }
    if (usage == PATH_STROKE && s.closed && s.figures > 1) {
        GrTrimRecord(&d->writer, r);
        return GrPutPathPerFigure(d, path, usage);
    }
    RECTFX bounds{};
    PATHOBJ_vGetBounds(path, &bounds);
    const uint32_t words = 3 * s.lines + 7 * s.beziers + 3 * s.figures + (s.figures > 1 ? 1 : 0);
    const uint8_t flags = static_cast<uint8_t>(usage | (s.closed ? PATH_CLOSED : 0) |
                                               (s.figures > 1 ? PATH_SEVERAL_FIGURES : 0));
    put_path_header(r, s.beziers > 0, flags, length_of(r, s.out), bounds, words);
    GrTrimRecord(&d->writer, s.out);
    return r;
}

uint8_t* GrPutPathPerFigure(RenderDevice* d, PATHOBJ* path, uint8_t usage) {
    if (path == nullptr) return nullptr;
    RECTFX bounds{};
    PATHOBJ_vGetBounds(path, &bounds);
    // Every figure's record is taken back when a later one fails.
    const WriterMark mark = GrMarkWriter(&d->writer);
    uint8_t* last = nullptr;
    uint8_t* r = nullptr;
    uint32_t size = 0;
    PackState s{};
    PATHOBJ_vEnumStart(path);
    bool more = true;
    bool ok = true;
    while (ok && more) {
        PATHDATA pd{};
        more = PATHOBJ_bEnum(path, &pd) != FALSE;
        if (pd.count == 0 && !more) break;
        if (r == nullptr) {
            r = GrReservePathRecord(d, path->cCurves, &size);
            if (r == nullptr) {
                ok = false;
                break;
            }
            s = PackState{};
            s.out = r + PATH_HEADER_BYTES;
            s.end = r + size;
        }
        ok = pack_run(d, &s, pd, 0, 0);
        if (ok && (pd.flags & PD_ENDSUBPATH)) {
            const uint32_t words = 3 * s.figureLines + 7 * s.figureBeziers + 3;
            const uint8_t flags = static_cast<uint8_t>(usage | (s.figureClosed ? PATH_CLOSED : 0));
            put_path_header(r, s.figureBeziers > 0, flags, length_of(r, s.out), bounds, words);
            GrTrimRecord(&d->writer, s.out);
            last = r;
            r = nullptr;
        }
    }
    if (ok && r != nullptr) ok = false;  // the path ended inside a figure
    if (!ok) {
        if (r != nullptr) GrTrimRecord(&d->writer, r);
        GrRollBackWriter(&d->writer, mark);
        return nullptr;
    }
    return last;
}

uint32_t GrPackGlyphOutline(RenderDevice* d, PATHOBJ* path, uint32_t* closed, uint8_t* buffer, uint32_t cbBuffer,
                            int32_t dx, int32_t dy) {
    if (closed != nullptr) *closed = 0;
    if (path == nullptr || buffer == nullptr || cbBuffer < OUTLINE_HEADER_BYTES) return 0;
    PackState s{};
    s.out = buffer + OUTLINE_HEADER_BYTES;
    s.end = buffer + cbBuffer;
    PATHOBJ_vEnumStart(path);
    bool more = true;
    while (more) {
        PATHDATA pd{};
        const BOOL answer = PATHOBJ_bEnum(path, &pd);
        if (answer == static_cast<BOOL>(DDI_ERROR)) return 0;
        more = answer != FALSE;
        // A run without points ends the outline, an empty path's too.
        if (pd.count == 0) return 0;
        if (!pack_run(d, &s, pd, dx, dy)) return 0;
    }
    // A figure the path leaves open ends with the path.
    if (s.figure != nullptr) put_i32(s.figure, static_cast<int32_t>(s.figureSegments));
    const uint64_t words = 3ull * s.lines + 7ull * s.beziers + 3ull * s.figures + (s.figures > 1 ? 1 : 0);
    const uint64_t written = static_cast<uint64_t>(s.out - buffer);
    const uint64_t length = (written + 3) / 4 * 4;
    if (words > UINT32_MAX || length > cbBuffer) return 0;
    const auto words32 = static_cast<uint32_t>(words);
    std::memcpy(buffer, &words32, sizeof words32);
    std::memset(s.out, 0, static_cast<size_t>(length - written));
    if (closed != nullptr) *closed = s.closed ? 1 : 0;
    return static_cast<uint32_t>(length);
}

// ---------------------------------------------------------------- entries

BOOL GrStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                  LINEATTRS* plineattrs, MIX mix) {
    BOOL result = FALSE;
    RenderDevice* d = path_device(pso, &result);
    if (d == nullptr) return result;
    if (pbo == nullptr || is_pattern(pbo) || ppo == nullptr) return FALSE;
    PenAttributes pen{};
    uint16_t geometric = 0;
    if (!GrMakePen(d, plineattrs, pbo->iSolidColor, pxo, &pen, &geometric) && geometric != 0) return FALSE;
    if (!GrSetPen(d, &pen)) return FALSE;
    if (!GrSetPattern(d, GrGetBrush(d, pso, pbo, pptlBrushOrg))) return pattern_failed();
    BrushColors c{};
    GrMakeMixState(d, mix, &c, 0);
    if (!GrSetBackgroundMode(d, static_cast<uint8_t>(c.backgroundMode))) return FALSE;
    if (!GrSetRop(d, GrMixToRop3(c.rop2))) return FALSE;
    if (GrSetClip(d, pco) == -1) return FALSE;
    c.foreground = pen.color;
    c.background = 0xFFFFFF;
    c.third = 0;
    c.hasThird = 0;
    GrSwapColorsRedBlue(&c);
    c.objectKind = 1;
    c.hostIcm = (pbo->flColorType & BR_HOST_ICM) != 0 ? 1 : 0;
    if (!GrSetColor(d, &c)) return FALSE;
    if (!GrPathWithinLimit(d, ppo) && geometric != 0)
        return EngStrokePath(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
    return GrPutPath(d, ppo, PATH_STROKE) != nullptr ? TRUE : FALSE;
}

BOOL GrFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                FLONG flOptions) {
    BOOL result = FALSE;
    RenderDevice* d = path_device(pso, &result);
    if (d == nullptr) return result;
    if (ppo == nullptr) return FALSE;
    const RealizedBrush* brush = GrGetBrush(d, pso, pbo, pptlBrushOrg);
    if (!GrSetPattern(d, brush)) return pattern_failed();
    BrushColors c{};
    GrMakeMixState(d, mix, &c, 0);
    c.foreground = brush->foreground;
    c.background = brush->background;
    c.third = 0;
    c.hasThird = 0;
    GrSwapColorsRedBlue(&c);
    c.objectKind = 0;
    c.hostIcm = brush->hostIcm;
    if (!GrSetColor(d, &c)) return FALSE;
    if (!GrSetBackgroundMode(d, fill_background(c, brush))) return FALSE;
    if (!GrSetRop(d, GrMixToRop3(c.rop2))) return FALSE;
    if (GrSetClip(d, pco) == -1) return FALSE;
    const uint8_t usage = flOptions == FP_WINDINGMODE ? PATH_FILL_WINDING : PATH_FILL_ALTERNATE;
    if (!GrPathWithinLimit(d, ppo)) return EngFillPath(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
    return GrPutPath(d, ppo, usage) != nullptr ? TRUE : FALSE;
}

BOOL GrFillThenStroke(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                      LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions) {
    const BOOL fill = GrFillPath(pso, ppo, pco, pboFill, pptlBrushOrg, mixFill, flOptions);
    if (fill == FALSE) return FALSE;
    const BOOL stroke = GrStrokePath(pso, ppo, pco, pxo, pboStroke, pptlBrushOrg, plineattrs, mixFill);
    if (fill == static_cast<BOOL>(DDI_ERROR) || stroke == static_cast<BOOL>(DDI_ERROR))
        return static_cast<BOOL>(DDI_ERROR);
    return stroke != FALSE ? TRUE : FALSE;
}

BOOL APIENTRY DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                            LINEATTRS* plineattrs, MIX mix) {
    return GrStrokePath(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
}

BOOL APIENTRY DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                          FLONG flOptions) {
    return GrFillPath(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
}

BOOL APIENTRY DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                   LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                   FLONG flOptions) {
    BOOL result = FALSE;
    RenderDevice* d = path_device(pso, &result);
    if (d == nullptr) return result;
    if (ppo == nullptr || pboStroke == nullptr || pboFill == nullptr) return FALSE;
    if (is_pattern(pboFill) || is_pattern(pboStroke))
        return GrFillThenStroke(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill, flOptions);
    PenAttributes pen{};
    uint16_t geometric = 0;
    if (!GrMakePen(d, plineattrs, pboStroke->iSolidColor, pxo, &pen, &geometric)) return FALSE;
    const bool overLimit = !GrPathWithinLimit(d, ppo);
    if (overLimit && geometric == 0)
        return GrFillThenStroke(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill, flOptions);
    if (!GrSetPen(d, &pen)) return FALSE;
    const RealizedBrush* brush = GrGetBrush(d, pso, pboFill, pptlBrushOrg);
    if (!GrSetPattern(d, brush)) return pattern_failed();
    BrushColors c{};
    GrMakeMixState(d, mixFill, &c, 1);
    if (!GrSetBackgroundMode(d, fill_background(c, brush))) return FALSE;
    if (!GrSetRop(d, GrMixToRop3(c.rop2))) return FALSE;
    if (GrSetClip(d, pco) == -1) return FALSE;
    c.foreground = brush->foreground;
    c.background = brush->background;
    c.third = pen.color;
    c.hasThird = 1;
    GrSwapColorsRedBlue(&c);
    c.objectKind = 3;
    c.hostIcm = brush->hostIcm;
    if (!GrSetColor(d, &c)) return FALSE;
    const uint8_t usage = flOptions == FP_WINDINGMODE ? PATH_STROKE_FILL_WINDING : PATH_STROKE_FILL_ALTERNATE;
    if (overLimit)
        return EngStrokeAndFillPath(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill,
                                    flOptions);
    return GrPutPath(d, ppo, usage) != nullptr ? TRUE : FALSE;
}
