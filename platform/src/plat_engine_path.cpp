// Graphics-engine stand-in: paths (PATHOBJ). Building them (EngCreatePath
// and the PATHOBJ_b* calls), enumerating them in PATHDATA runs of a chosen
// batch size, their bounds, copies moved for a band, the outline of a
// clip region (CLIPOBJ_ppoGetPath), and the engine's own path drawing that
// drivers fall back on (EngStrokePath, EngFillPath, EngStrokeAndFillPath).
//
// Drawing a path: its figures are rasterised (plat_raster.cpp) into a
// 1-bit mask of the part of the surface the clip's bounds leave, and the
// brush goes through that mask by the mix's ROP3 in one EngBitBlt, which
// also applies the clip's region; each drawing call is logged.
//
// A path is registered in the object registry of plat_engine_objects.cpp;
// its figures live in the EngPath record (plat_engine_internal.h). The
// enumeration hands out pointers into the figures' point arrays, which stay
// put until the path is changed or deleted.

#include <algorithm>
#include <cstring>
#include <new>

#include "errhandlingapi.h"
#include "plat_engine_internal.h"
#include "plat_raster.h"

namespace {

constexpr FLONG kBeginFlags = PD_BEGINSUBPATH | PD_RESETSTYLE;

EngPath* path_of(PATHOBJ* ppo) { return EngFind<EngPath>(ppo); }

// The figure that segments are appended to: the last one while it is open;
// after a closed figure a new one from its start point. Null without any.
EngFigure* current_figure(EngPath* path) {
    if (path->figures.empty()) return nullptr;
    if (!path->figures.back().closed) return &path->figures.back();
    const POINTFIX start = path->figures.back().points[0];
    path->figures.emplace_back();
    path->figures.back().points.push_back(start);
    return &path->figures.back();
}

BOOL append_run(PATHOBJ* ppo, const POINTFIX* pptfx, ULONG cptfx, bool bezier) {
    EngPath* path = path_of(ppo);
    if (path == nullptr || (cptfx != 0 && pptfx == nullptr) || (bezier && cptfx % 3 != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (cptfx == 0) return TRUE;
    try {
        EngFigure* figure = current_figure(path);
        if (figure == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        EngPathRun run;
        run.bezier = bezier;
        run.first = figure->points.size();
        run.count = cptfx;
        figure->points.insert(figure->points.end(), pptfx, pptfx + cptfx);
        figure->runs.push_back(run);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    EngPathUpdateHeader(path);
    return TRUE;
}

// Points of the next PATHDATA of a run: what remains of it, cut to the
// batch size (less the start point on a figure's first run); Bezier runs
// are cut at whole segments, at least one.
size_t points_to_take(const EngPath& path, const EngPathRun& run, size_t offset, bool first) {
    size_t take = run.count - offset;
    if (path.batch == 0) return take;
    size_t room = path.batch > (first ? 1u : 0u) ? path.batch - (first ? 1u : 0u) : 0;
    if (run.bezier) room = std::max<size_t>(3, room / 3 * 3);
    else room = std::max<size_t>(1, room);
    return std::min(take, room);
}

// ---------------------------------------------------------------- drawing

// The path's figures in device pixels (28.4 to pixels; a whole point is a
// pixel's centre). Read from the figures, not by PATHOBJ_bEnum, so that a
// driver's own enumeration of the path is left where it was.
RasterPath raster_path(const EngPath& path) {
    RasterPath out;
    const auto px = [](FIX v) { return static_cast<double>(v) / 16.0; };
    for (const EngFigure& f : path.figures) {
        if (f.points.empty()) continue;
        out.MoveTo(px(f.points[0].x), px(f.points[0].y));
        for (const EngPathRun& run : f.runs) {
            const POINTFIX* p = f.points.data() + run.first;
            if (run.bezier) {
                for (size_t i = 0; i + 2 < run.count; i += 3)
                    out.CurveTo(px(p[i].x), px(p[i].y), px(p[i + 1].x), px(p[i + 1].y), px(p[i + 2].x),
                                px(p[i + 2].y));
            } else {
                for (size_t i = 0; i < run.count; ++i) out.LineTo(px(p[i].x), px(p[i].y));
            }
        }
        if (f.closed) out.Close();
    }
    return out;
}

// A style array as the rasteriser walks it: drawn and skipped lengths in
// turn from a drawn one. An odd count repeats once so that the runs keep
// alternating; LA_STARTGAP starts the walk at the first element's gap.
void style_of(const LINEATTRS& la, bool geometric, RasterPen* pen) {
    if (la.pstyle == nullptr || la.cstyle == 0) return;
    const ULONG n = std::min<ULONG>(la.cstyle, 64);
    for (ULONG i = 0; i < n; ++i)
        pen->style.push_back(geometric ? static_cast<double>(la.pstyle[i].e) : static_cast<double>(la.pstyle[i].l));
    for (double& v : pen->style)
        if (!(v >= 0)) v = 0;  // negative or not a number: no run
    if (pen->style.size() % 2 != 0) pen->style.insert(pen->style.end(), pen->style.begin(), pen->style.end());
    if (la.fl & LA_STARTGAP) {
        // The first element becomes the last gap, and the walk starts there.
        double total = 0;
        for (double v : pen->style) total += v;
        std::rotate(pen->style.begin(), pen->style.begin() + 1, pen->style.end());
        pen->styleOffset = total - pen->style.back();
    }
}

// The pen of the line attributes: cosmetic (one pixel, styles counting
// pixels) or geometric (width, joins, caps, styles in world units, mapped
// by the transform). False for attributes the engine cannot draw.
bool pen_of(const LINEATTRS* la, XFORMOBJ* pxo, RasterPen* pen) {
    *pen = RasterPen{};
    if (la == nullptr) return false;
    if (!(la->fl & LA_GEOMETRIC)) {
        pen->cosmetic = true;
        pen->alternate = (la->fl & LA_ALTERNATE) != 0;
        if (la->fl & LA_STYLED) style_of(*la, false, pen);
        return true;
    }
    pen->cosmetic = false;
    pen->width = la->elWidth.e;
    if (!(pen->width >= 0) || la->iJoin > JOIN_MITER || la->iEndCap > ENDCAP_BUTT) return false;
    static const RasterJoin kJoins[] = {RasterJoin::Round, RasterJoin::Bevel, RasterJoin::Miter};
    static const RasterCap kCaps[] = {RasterCap::Round, RasterCap::Square, RasterCap::Flat};
    pen->join = kJoins[la->iJoin];
    pen->cap = kCaps[la->iEndCap];
    pen->miterLimit = la->eMiterLimit;
    style_of(*la, true, pen);
    if (pxo != nullptr) {
        XFORML m{};
        if (XFORMOBJ_iGetXform(pxo, &m) == DDI_ERROR) return false;
        pen->xform[0] = m.eM11;
        pen->xform[1] = m.eM12;
        pen->xform[2] = m.eM21;
        pen->xform[3] = m.eM22;
    }
    return true;
}

// The part of the surface a drawing can change: the surface, cut to the
// clip's bounds when the clip is not trivial.
RECTL drawing_area(SURFOBJ* pso, CLIPOBJ* pco) {
    RECTL area = {0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
    if (pco != nullptr && pco->iDComplexity != DC_TRIVIAL) {
        area.left = std::max(area.left, pco->rclBounds.left);
        area.top = std::max(area.top, pco->rclBounds.top);
        area.right = std::min(area.right, pco->rclBounds.right);
        area.bottom = std::min(area.bottom, pco->rclBounds.bottom);
    }
    return area;
}

// Puts the brush through the mask onto the surface by the mix's ROP3
// (the destination where the mask is clear), in one EngBitBlt.
BOOL paint_mask(SURFOBJ* pso, const RasterMask& mask, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
    if (mask.width == 0 || mask.height == 0 || mask.Empty()) return TRUE;
    HBITMAP_ENG bitmap = EngCreateBitmap(SIZEL{mask.width, mask.height}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
    const HSURF handle = reinterpret_cast<HSURF>(bitmap);
    SURFOBJ* so = bitmap != nullptr ? EngLockSurface(handle) : nullptr;
    if (so == nullptr) {
        if (bitmap != nullptr) EngDeleteSurface(handle);
        return FALSE;
    }
    const size_t rowBytes = static_cast<size_t>((mask.width + 7) / 8);
    for (LONG y = 0; y < mask.height; ++y)
        std::memcpy(static_cast<BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta,
                    mask.bits.data() + static_cast<size_t>(y) * static_cast<size_t>(mask.stride), rowBytes);
    RECTL target = {mask.left, mask.top, mask.left + mask.width, mask.top + mask.height};
    POINTL origin = {0, 0};
    const ROP4 rop4 = 0xAA00 | (EngRop3OfMix(mix) & 0xFF);
    EngQuietCalls quiet;
    const BOOL ok = EngBitBlt(pso, nullptr, so, pco, nullptr, &target, nullptr, &origin, pbo, pptlBrushOrg, rop4);
    EngUnlockSurface(so);
    EngDeleteSurface(handle);
    return ok;
}

BOOL fill_path(SURFOBJ* pso, const RasterPath& path, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
               FLONG flOptions) {
    RasterMask mask;
    const RasterFillMode mode = (flOptions & FP_WINDINGMODE) ? RasterFillMode::Winding : RasterFillMode::Alternate;
    const RECTL area = drawing_area(pso, pco);
    if (area.left >= area.right || area.top >= area.bottom) return TRUE;
    if (!RasterFillPath(path, mode, area, nullptr, &mask)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return paint_mask(pso, mask, pco, pbo, pptlBrushOrg, mix);
}

BOOL stroke_path(SURFOBJ* pso, const RasterPath& path, CLIPOBJ* pco, const RasterPen& pen, BRUSHOBJ* pbo,
                 POINTL* pptlBrushOrg, MIX mix) {
    RasterMask mask;
    const RECTL area = drawing_area(pso, pco);
    if (area.left >= area.right || area.top >= area.bottom) return TRUE;
    if (!RasterStrokePath(path, pen, area, nullptr, &mask)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return paint_mask(pso, mask, pco, pbo, pptlBrushOrg, mix);
}

// The bounds of a path in whole pixels (the pixels its 28.4 bounds touch).
RECTL path_pixels(PATHOBJ* ppo) {
    RECTFX b{};
    PATHOBJ_vGetBounds(ppo, &b);
    return RECTL{b.xLeft >> 4, b.yTop >> 4, (b.xRight + 15) >> 4, (b.yBottom + 15) >> 4};
}

// Logs a path drawing call and answers its result.
BOOL record_path(ULONG kind, BOOL ok, SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, const BRUSHOBJ* pbo, MIX mix,
                 FLONG options) {
    const bool known = path_of(ppo) != nullptr;
    RECTL bounds = known ? path_pixels(ppo) : RECTL{};
    PLAT_ENGINE_CALL call = EngCallRecord(kind, ok, pso, nullptr, known ? &bounds : nullptr, pco, pbo);
    call.cItems = known ? ppo->cCurves : 0;
    call.ulRop = mix;
    call.iMode = options;
    EngRecordCall(call);
    return ok;
}

// Whether a drawing call's surface and path are the engine's.
bool drawable(SURFOBJ* pso, PATHOBJ* ppo) {
    if (pso == nullptr || EngSurfaceOf(pso) == nullptr || path_of(ppo) == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

}  // namespace

void EngPathUpdateHeader(EngPath* path) {
    ULONG curves = 0;
    bool beziers = false;
    bool integers = true;
    for (const EngFigure& f : path->figures) {
        for (const EngPathRun& r : f.runs) {
            curves += static_cast<ULONG>(r.bezier ? r.count / 3 : r.count);
            beziers = beziers || r.bezier;
        }
        for (const POINTFIX& p : f.points) integers = integers && (p.x & 0xF) == 0 && (p.y & 0xF) == 0;
    }
    path->po.cCurves = curves;
    path->po.fl = (beziers ? PO_BEZIERS : 0) | (integers ? PO_ALL_INTEGERS : 0);
}

EngPath* EngNewPath() {
    DWORD error = 0;
    if (EngAllocFails(&error)) {
        SetLastError(error);
        return nullptr;
    }
    auto path = std::make_unique<EngPath>();
    EngPath* raw = path.get();
    raw->po.fl = PO_ALL_INTEGERS;
    EngRegisterObject(&raw->po, std::move(path));
    return raw;
}

extern "C" PATHOBJ* EngCreatePath(void) {
    EngPath* path = EngNewPath();
    return path != nullptr ? &path->po : nullptr;
}

extern "C" void EngDeletePath(PATHOBJ* ppo) {
    if (path_of(ppo) != nullptr) EngRemoveObject(ppo);
}

extern "C" BOOL PATHOBJ_bMoveTo(PATHOBJ* ppo, POINTFIX ptfx) {
    EngPath* path = path_of(ppo);
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    try {
        path->figures.emplace_back();
        path->figures.back().points.push_back(ptfx);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    EngPathUpdateHeader(path);
    return TRUE;
}

extern "C" BOOL PATHOBJ_bPolyLineTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx) {
    return append_run(ppo, pptfx, cptfx, false);
}

extern "C" BOOL PATHOBJ_bPolyBezierTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx) {
    return append_run(ppo, pptfx, cptfx, true);
}

extern "C" BOOL PATHOBJ_bCloseFigure(PATHOBJ* ppo) {
    EngPath* path = path_of(ppo);
    if (path == nullptr || path->figures.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    path->figures.back().closed = true;
    return TRUE;
}

extern "C" void PATHOBJ_vEnumStart(PATHOBJ* ppo) {
    EngPath* path = path_of(ppo);
    if (path == nullptr) return;
    path->enumFigure = 0;
    path->enumRun = 0;
    path->enumOffset = 0;
    path->enumHanded = 0;
    path->emptyHanded = false;
}

extern "C" BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd) {
    EngPath* path = path_of(ppo);
    if (ppd == nullptr) return FALSE;
    *ppd = PATHDATA{};
    if (path == nullptr || path->enumFigure >= path->figures.size()) return FALSE;
    if (!path->emptyHanded && path->enumHanded == path->emptyRunAt) {
        path->emptyHanded = true;
        return TRUE;
    }
    ++path->enumHanded;
    EngFigure& figure = path->figures[path->enumFigure];
    const FLONG endFlags = (path->openFigures ? 0 : PD_ENDSUBPATH) | (figure.closed ? PD_CLOSEFIGURE : 0);
    if (figure.runs.empty()) {
        // A start point without segments: one PATHDATA of one point.
        ppd->flags = kBeginFlags | endFlags;
        ppd->count = 1;
        ppd->pptfx = figure.points.data();
        ++path->enumFigure;
        return path->enumFigure < path->figures.size();
    }
    const EngPathRun& run = figure.runs[path->enumRun];
    const bool first = path->enumRun == 0 && path->enumOffset == 0;
    const size_t take = points_to_take(*path, run, path->enumOffset, first);
    ppd->flags = (run.bezier ? PD_BEZIERS : 0) | (first ? kBeginFlags : 0);
    // A figure's first run follows its start point in the array.
    ppd->pptfx = first ? figure.points.data() : figure.points.data() + run.first + path->enumOffset;
    ppd->count = static_cast<ULONG>(take + (first ? 1 : 0));
    path->enumOffset += take;
    if (path->enumOffset >= run.count) {
        path->enumOffset = 0;
        if (++path->enumRun == figure.runs.size()) {
            ppd->flags |= endFlags;
            path->enumRun = 0;
            ++path->enumFigure;
        }
    }
    return path->enumFigure < path->figures.size();
}

extern "C" void PATHOBJ_vGetBounds(PATHOBJ* ppo, PRECTFX prectfx) {
    if (prectfx == nullptr) return;
    *prectfx = RECTFX{};
    EngPath* path = path_of(ppo);
    if (path == nullptr) return;
    bool any = false;
    for (const EngFigure& f : path->figures) {
        for (const POINTFIX& p : f.points) {
            if (!any) {
                *prectfx = RECTFX{p.x, p.y, p.x, p.y};
                any = true;
            }
            prectfx->xLeft = std::min(prectfx->xLeft, p.x);
            prectfx->yTop = std::min(prectfx->yTop, p.y);
            prectfx->xRight = std::max(prectfx->xRight, p.x);
            prectfx->yBottom = std::max(prectfx->yBottom, p.y);
        }
    }
}

extern "C" PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* pco) {
    if (pco == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<RECTL> rects = EngClipRegion(pco);
    if (rects.empty()) rects.push_back(pco->rclBounds);
    EngPath* path = EngNewPath();
    if (path == nullptr) return nullptr;
    try {
        for (const RECTL& r : rects) {
            EngFigure f;
            f.points = {{r.left * 16, r.top * 16},
                        {r.right * 16, r.top * 16},
                        {r.right * 16, r.bottom * 16},
                        {r.left * 16, r.bottom * 16}};
            f.runs.push_back(EngPathRun{false, 1, 3});
            f.closed = true;
            path->figures.push_back(std::move(f));
        }
    } catch (const std::bad_alloc&) {
        EngRemoveObject(&path->po);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    EngPathUpdateHeader(path);
    return &path->po;
}

extern "C" BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                              POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
    BOOL ok = FALSE;
    RasterPen pen;
    if (drawable(pso, ppo)) {
        if (pbo == nullptr || !pen_of(plineattrs, pxo, &pen)) SetLastError(ERROR_INVALID_PARAMETER);
        else ok = stroke_path(pso, raster_path(*path_of(ppo)), pco, pen, pbo, pptlBrushOrg, mix);
    }
    return record_path(PLAT_ENGINE_CALL_STROKEPATH, ok, pso, ppo, pco, pbo, mix, 0);
}

extern "C" BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                            FLONG flOptions) {
    BOOL ok = FALSE;
    if (drawable(pso, ppo)) {
        if (pbo == nullptr) SetLastError(ERROR_INVALID_PARAMETER);
        else ok = fill_path(pso, raster_path(*path_of(ppo)), pco, pbo, pptlBrushOrg, mix, flOptions);
    }
    return record_path(PLAT_ENGINE_CALL_FILLPATH, ok, pso, ppo, pco, pbo, mix, flOptions);
}

// The fill first, then the outline over it, both by the one mix.
extern "C" BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                     LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                     FLONG flOptions) {
    BOOL ok = FALSE;
    RasterPen pen;
    if (drawable(pso, ppo)) {
        if (pboStroke == nullptr || pboFill == nullptr || !pen_of(plineattrs, pxo, &pen)) {
            SetLastError(ERROR_INVALID_PARAMETER);
        } else {
            const RasterPath path = raster_path(*path_of(ppo));
            ok = fill_path(pso, path, pco, pboFill, pptlBrushOrg, mixFill, flOptions) &&
                 stroke_path(pso, path, pco, pen, pboStroke, pptlBrushOrg, mixFill);
        }
    }
    return record_path(PLAT_ENGINE_CALL_STROKEANDFILLPATH, ok, pso, ppo, pco, pboFill, mixFill, flOptions);
}

// ---------------------------------------------------------------- test controls

extern "C" BOOL PlatEngineSetPathBatch(PATHOBJ* ppo, ULONG cMaxPoints) {
    EngPath* path = path_of(ppo);
    if (path == nullptr) return FALSE;
    path->batch = cMaxPoints;
    return TRUE;
}

extern "C" PATHOBJ* PlatEngineClonePath(PATHOBJ* ppo, LONG dx, LONG dy) {
    EngPath* from = path_of(ppo);
    if (from == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    EngPath* path = EngNewPath();
    if (path == nullptr) return nullptr;
    try {
        path->figures = from->figures;
    } catch (const std::bad_alloc&) {
        EngRemoveObject(&path->po);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    for (EngFigure& f : path->figures)
        for (POINTFIX& p : f.points) {
            p.x += dx * 16;
            p.y += dy * 16;
        }
    path->batch = from->batch;
    path->openFigures = from->openFigures;
    path->emptyRunAt = from->emptyRunAt;
    EngPathUpdateHeader(path);
    return &path->po;
}

extern "C" BOOL PlatEngineSetPathQuirk(PATHOBJ* ppo, ULONG iQuirk, ULONG ulArg) {
    EngPath* path = path_of(ppo);
    if (path == nullptr) return FALSE;
    switch (iQuirk) {
        case PLAT_PATH_REGULAR:
            path->openFigures = false;
            path->emptyRunAt = SIZE_MAX;
            return TRUE;
        case PLAT_PATH_OPEN_FIGURES:
            path->openFigures = true;
            return TRUE;
        case PLAT_PATH_EMPTY_RUN:
            path->emptyRunAt = ulArg;
            return TRUE;
        default:
            return FALSE;
    }
}
