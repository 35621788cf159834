// Graphics-engine stand-in: paths (PATHOBJ). Building them (EngCreatePath
// and the PATHOBJ_b* calls), enumerating them in PATHDATA runs of a chosen
// batch size, their bounds, copies moved for a band, and the outline of a
// clip region (CLIPOBJ_ppoGetPath).
//
// A path is registered in the object registry of plat_engine_objects.cpp;
// its figures live in the EngPath record (plat_engine_internal.h). The
// enumeration hands out pointers into the figures' point arrays, which stay
// put until the path is changed or deleted.

#include <algorithm>
#include <new>

#include "errhandlingapi.h"
#include "plat_engine_internal.h"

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
