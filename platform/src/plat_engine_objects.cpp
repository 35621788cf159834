// Graphics-engine stand-in: the drawing objects the engine hands to a
// driver and their methods: clip regions (CLIPOBJ enumeration), transforms
// (XFORMOBJ), colour translations (XLATEOBJ), brushes (BRUSHOBJ, realised
// by calling back the driver's DrvRealizeBrush) and strings (STROBJ
// enumeration), plus the builders tests and the print harness make them
// with. Paths are in plat_engine_path.cpp.
//
// Owns the object registry: every object by the address of its public
// record, behind g_lock (held for lookups and changes only, never while a
// driver is called).

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "errhandlingapi.h"
#include "plat_engine_internal.h"

namespace {

// Callers hold the address of a public record that sits inside a larger private record, and that
// address is the key by which each call finds its way back to the private part. A builder checks
// its arguments, fills the private record, registers it and returns the public address; from then
// on the registry owns the record until it is removed. Enumerations keep their position in the
// private record, so a start call resets it and each further call moves it on. Brushes are
// realised lazily: the first request calls the driver, which calls back here for memory, and the
// result is kept for later requests. Failing builders return null, and what was built halfway is
// removed through the registry.
std::mutex g_lock;
// Never destroyed: objects a process still holds at exit stay (they own
// other objects and would remove them from a registry being torn down).
std::unordered_map<const void*, std::unique_ptr<EngObject>>& g_objects =
    *new std::unordered_map<const void*, std::unique_ptr<EngObject>>();

// Asks EngAllocFails whether this allocation is to fail and, if so, passes its error code on as
// the last error. The builders call it before they create their record, so a failure leaves
// nothing to undo at that point.
bool alloc_fails() {
    DWORD error = 0;
    if (!EngAllocFails(&error)) return false;
    SetLastError(error);
    return true;
}

// Largest brush realisation the engine gives a driver (bytes).
constexpr ULONG kMaxRealization = 16u << 20;

// Rectangles are half-open, so one with equal left and right, or equal top and bottom, holds no
// pixel and fails here just like an inverted one.
bool well_ordered(const RECTL& r) { return r.left < r.right && r.top < r.bottom; }

// For rectangles that do not meet, the result is inverted or empty, not a special value; callers
// have to test it with well_ordered before they use it.
RECTL intersect(const RECTL& a, const RECTL& b) {
    return RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
}

// Empty inputs are not skipped: a rectangle without area still stretches the result to its corner.
// Running unions therefore start from the first real box and not from a zeroed one.
RECTL unite(const RECTL& a, const RECTL& b) {
    return RECTL{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom)};
}

// 8 x 8 hatch bitmaps of the engine, one byte per row, bit 7 the leftmost
// pixel, 1 = hatch line; indexed by HS_*.
const BYTE kHatchRows[HS_DDI_MAX][8] = {
    {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},  // HS_HORIZONTAL: one row
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // HS_VERTICAL: one column
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // HS_FDIAGONAL: top left to bottom right
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // HS_BDIAGONAL: bottom left to top right
    {0x08, 0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08},  // HS_CROSS: row and column
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // HS_DIAGCROSS: both diagonals
};

// Palette type of a surface's pixels for a translation to it.
USHORT palette_type_of(const SURFOBJ* pso) {
    // The range test relies on the BMF_ values of 1, 4 and 8 bits per pixel being consecutive. A
    // 4-bit target gives PAL_INDEXED; a 24-bit one, or no target at all, gives PAL_BGR.
    return pso != nullptr && pso->iBitmapFormat >= BMF_1BPP && pso->iBitmapFormat <= BMF_8BPP ? PAL_INDEXED
                                                                                                : PAL_BGR;
}

// ---------------------------------------------------------------- clips

// The rectangles an enumeration gives: the region (a trivial clip: its
// bounds), cut to the bounds unless bAll, in the order of iDirection.
std::vector<RECTL> enumeration_of(const EngClip& clip, BOOL bAll, ULONG iDirection) {
    // A trivial clip comes back from EngClipRegion as an empty list, since it limits nothing, so
    // the next line puts its bounds in as the one rectangle.
    std::vector<RECTL> rects = EngClipRegion(&clip.co);
    if (clip.co.iDComplexity == DC_TRIVIAL) rects.assign(1, clip.co.rclBounds);
    if (!bAll) {
        std::vector<RECTL> cut;
        // Rectangles that fall wholly outside the bounds are dropped here, so the list can end up
        // shorter than the region.
        for (const RECTL& r : rects) {
            const RECTL c = intersect(r, clip.co.rclBounds);
            if (well_ordered(c)) cut.push_back(c);
        }
        rects.swap(cut);
    }
    const bool up = iDirection == CD_RIGHTUP || iDirection == CD_LEFTUP;
    const bool left = iDirection == CD_LEFTDOWN || iDirection == CD_LEFTUP;
    // CD_ANY leaves the region's own order alone. Otherwise the sort key is the top edge, then the
    // left edge, each reversed as the direction asks: with CD_LEFTDOWN, corners (0,0), (20,0),
    // (0,10) come out as (20,0), (0,0), (0,10). The sort is stable, so rectangles with the same
    // corner keep their order.
    if (iDirection != CD_ANY) {
        std::stable_sort(rects.begin(), rects.end(), [up, left](const RECTL& a, const RECTL& b) {
            if (a.top != b.top) return up ? a.top > b.top : a.top < b.top;
            return left ? a.left > b.left : a.left < b.left;
        });
    }
    return rects;
}

EngClip* new_clip(BYTE complexity, std::vector<RECTL> rects, ULONG uniq) {
    if (alloc_fails()) return nullptr;
    auto clip = std::make_unique<EngClip>();
    clip->co.iUniq = uniq;
    clip->co.iDComplexity = complexity;
    // Up to four rectangles of a complex clip are announced as FC_RECT4 and five or more as
    // FC_COMPLEX; the other kinds of clip are FC_RECT.
    clip->co.iFComplexity = complexity == DC_COMPLEX ? (rects.size() <= 4 ? FC_RECT4 : FC_COMPLEX) : FC_RECT;
    clip->co.iMode = TC_RECTANGLES;
    // The bounds are the union of the rectangles. This has to run before the list is moved away
    // below, and it leaves the bounds untouched when the list is empty.
    for (size_t i = 0; i < rects.size(); ++i) clip->co.rclBounds = i == 0 ? rects[0] : unite(clip->co.rclBounds, rects[i]);
    if (complexity == DC_COMPLEX) clip->rects = std::move(rects);
    clip->enumRects = enumeration_of(*clip, FALSE, CD_RIGHTDOWN);
    // The raw pointer is taken before ownership passes to the registry. The record itself does not
    // move, so the address stays good until the object is removed.
    EngClip* raw = clip.get();
    EngRegisterObject(&raw->co, std::move(clip));
    return raw;
}

// ---------------------------------------------------------------- strings

// Points the public parts of a string at its vectors.
void finish_string(EngString* s) {
    // The definitions get their final size before any pointer to them is taken; growing the vector
    // later would leave the glyphs pointing at freed memory.
    s->defs.assign(s->glyphs.size(), GLYPHDEF{});
    size_t next = 0;
    for (size_t i = 0; i < s->glyphs.size(); ++i) {
        // A non-null pgdf is only a mark here that the glyph has bits; its old value is never
        // followed. The bit records hold no entry for glyphs without bits, so they have a counter
        // of their own: for a letter, a blank and a letter, the letters take records 0 and 1.
        if (s->glyphs[i].pgdf == nullptr) continue;
        s->defs[i].pgb = reinterpret_cast<GLYPHBITS*>(s->bits[next++].data());
        s->glyphs[i].pgdf = &s->defs[i];
    }
    s->so.cGlyphs = static_cast<ULONG>(s->glyphs.size());
    // The whole glyph array is shown only for an unbatched string. With a batch size set, pgp
    // stays null, so the glyphs have to be fetched through STROBJ_bEnum.
    s->so.pgp = s->batch == 0 && !s->glyphs.empty() ? s->glyphs.data() : nullptr;
    s->so.pwszOrg = s->text.empty() ? nullptr : const_cast<LPWSTR>(s->text.c_str());
}

}  // namespace

// ---------------------------------------------------------------- registry

void* EngRegisterObject(const void* pub, std::unique_ptr<EngObject> object) {
    // Takes ownership of the object. The key must be the address of the public record inside that
    // same object, because lookups and removal know nothing else.
    std::lock_guard<std::mutex> guard(g_lock);
    g_objects[pub] = std::move(object);
    return const_cast<void*>(pub);
}

// The address is only compared, not read through, so an unknown one simply gives null, as does an
// object of another kind. The pointer returned is borrowed and is used after the lock is released,
// so the caller must keep the object from being removed meanwhile.
EngObject* EngFindObject(const void* pub, EngObjectKind kind) {
    if (pub == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_objects.find(pub);
    return it != g_objects.end() && it->second->kind == kind ? it->second.get() : nullptr;
}

bool EngRemoveObject(const void* pub) {
    // Holds the object until the lock is released. The destructor of a brush calls EngRemoveObject
    // again for its translation, and std::mutex is not recursive, so destroying it under the lock
    // would deadlock.
    std::unique_ptr<EngObject> gone;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto it = g_objects.find(pub);
        if (it == g_objects.end()) return false;
        gone = std::move(it->second);
        g_objects.erase(it);
    }
    // Freed outside the lock: a brush frees its pattern and translation.
    gone.reset();
    return true;
}

std::vector<RECTL> EngClipRegion(const CLIPOBJ* pco) {
    // An empty list means that nothing is clipped, not that nothing is visible; callers have to
    // handle null and trivial clips themselves.
    if (pco == nullptr || pco->iDComplexity == DC_TRIVIAL) return {};
    if (pco->iDComplexity == DC_COMPLEX) {
        // The rectangles of a complex clip exist only in the private record. When the lookup finds
        // none, the bounds stand in for the region.
        const EngClip* clip = EngFind<EngClip>(pco);
        if (clip != nullptr) return clip->rects;
    }
    return {pco->rclBounds};
}

// ---------------------------------------------------------------- CLIPOBJ

extern "C" ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit) {
    EngClip* clip = EngFind<EngClip>(pco);
    if (clip == nullptr) return 0;
    // Any type other than CT_RECTANGLES leaves the list empty, so the count is 0 and the
    // enumeration ends at once.
    clip->enumRects.clear();
    if (iType == CT_RECTANGLES) clip->enumRects = enumeration_of(*clip, bAll, iDirection);
    clip->enumNext = 0;
    const size_t n = clip->enumRects.size();
    // The limit affects only the answer, not the list: with five rectangles a limit of 4 gives
    // 0xFFFFFFFF, while a limit of 5 or 0 gives 5. All five can still be enumerated in each case.
    return cLimit != 0 && n > cLimit ? 0xFFFFFFFFu : static_cast<ULONG>(n);
}

extern "C" BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul) {
    EngClip* clip = EngFind<EngClip>(pco);
    // The size check also keeps the subtraction below from wrapping round, as the buffer must at
    // least hold the count.
    if (clip == nullptr || pul == nullptr || cj < sizeof(ULONG)) return FALSE;
    // Whole rectangles that fit after the count: a 40-byte buffer leaves 36 bytes, which is room
    // for two of 16 bytes. The batch size can only lower this number.
    size_t room = (cj - offsetof(ENUMRECTS, arcl)) / sizeof(RECTL);
    if (clip->batch != 0) room = std::min<size_t>(room, clip->batch);
    const size_t n = std::min(room, clip->enumRects.size() - clip->enumNext);
    const ULONG c = static_cast<ULONG>(n);
    auto* out = reinterpret_cast<BYTE*>(pul);
    std::memcpy(out, &c, sizeof c);
    // The guard matters at the end of the list, where enumNext equals the size and there is no
    // element to take the address of.
    if (n != 0) std::memcpy(out + offsetof(ENUMRECTS, arcl), &clip->enumRects[clip->enumNext], n * sizeof(RECTL));
    clip->enumNext += n;
    // TRUE means that more rectangles follow, so the last batch arrives together with FALSE and
    // the caller must still use it.
    return clip->enumNext < clip->enumRects.size();
}

// ---------------------------------------------------------------- XFORMOBJ, XLATEOBJ

extern "C" ULONG XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform) {
    const EngXform* x = EngFind<EngXform>(pxo);
    if (x == nullptr) return DDI_ERROR;
    // The matrix is optional; a caller that wants only the class of the transform may pass null.
    if (pxform != nullptr) *pxform = x->matrix;
    const XFORML& m = x->matrix;
    const bool unit = m.eM11 == 1.0f && m.eM22 == 1.0f;
    const bool diagonal = m.eM12 == 0.0f && m.eM21 == 0.0f;
    const bool moved = m.eDx != 0.0f || m.eDy != 0.0f;
    // The tests run from the most general class down, and each comparison is exact. A scale of 2
    // with an offset of 5 is GX_SCALE, so GX_OFFSET promises that there is no scaling.
    if (!diagonal) return GX_GENERAL;
    if (!unit) return GX_SCALE;
    return moved ? GX_OFFSET : GX_IDENTITY;
}

extern "C" ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor) {
    // Works on the public fields alone, without a registry lookup. Without a table the colour
    // passes through unchanged, while an index past the end of a table gives 0.
    if (pxlo == nullptr || !(pxlo->flXlate & XO_TABLE) || pxlo->pulXlate == nullptr) return iColor;
    return iColor < pxlo->cEntries ? pxlo->pulXlate[iColor] : 0;
}

// ---------------------------------------------------------------- BRUSHOBJ

EngBrush::~EngBrush() {
    // The surface is unlocked before it is deleted. The target is not released here, because the
    // brush only borrows it.
    if (patternSo != nullptr) EngUnlockSurface(patternSo);
    if (pattern != nullptr) EngDeleteSurface(pattern);
    if (xlate != nullptr) EngRemoveObject(xlate);
}

extern "C" PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj) {
    EngBrush* brush = EngFind<EngBrush>(pbo);
    if (brush == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (cj > kMaxRealization) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (alloc_fails()) return nullptr;
    // A request for zero bytes still gets a block of one byte, so null keeps its meaning of
    // failure.
    const size_t size = cj != 0 ? cj : 1;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size]);
    if (block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Not cleared, as in the engine: a fill that shows bytes the driver left.
    std::memset(block.get(), 0xCD, size);
    // The assignment below frees the previous block, so a public pointer to it has to be cleared
    // first. A pointer that the driver set to something else is kept.
    if (brush->bo.pvRbrush == brush->realization.get()) brush->bo.pvRbrush = nullptr;
    brush->realization = std::move(block);
    return brush->realization.get();
}

extern "C" PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) {
    EngBrush* brush = EngFind<EngBrush>(pbo);
    if (brush == nullptr) return nullptr;
    // A brush is realised once; later calls return the stored pointer without going to the driver.
    if (brush->bo.pvRbrush != nullptr) return brush->bo.pvRbrush;
    // Solid brushes have nothing to realise: their colour is in iSolidColor, and 0xFFFFFFFF there
    // marks a patterned one. A missing target, or one that is not an engine surface, also ends
    // here, since the driver is found through the target.
    if (brush->bo.iSolidColor != 0xFFFFFFFF || brush->target == nullptr || EngSurfaceOf(brush->target) == nullptr)
        return nullptr;
    auto realize = reinterpret_cast<PFN_DrvRealizeBrush>(
        reinterpret_cast<void (*)()>(EngDriverFunction(brush->target->hdev, INDEX_DrvRealizeBrush)));
    if (realize == nullptr) return nullptr;
    // No lock is held here, because the driver is expected to call BRUSHOBJ_pvAllocRbrush for this
    // same brush, and that looks the brush up in the registry.
    const BOOL ok = realize(&brush->bo, brush->target, brush->patternSo, nullptr, brush->xlate, brush->hatch);
    PLAT_ENGINE_CALL call = EngCallRecord(PLAT_ENGINE_CALL_DRV_REALIZEBRUSH, ok, brush->target, brush->patternSo,
                                          nullptr, nullptr, &brush->bo);
    call.iMode = brush->hatch;
    EngRecordCall(call);
    // A failed realisation is thrown away, block included, so the next request asks the driver
    // afresh.
    if (!ok) {
        brush->bo.pvRbrush = nullptr;
        brush->realization.reset();
        return nullptr;
    }
    // A driver may set pvRbrush itself; if it did not, the block it allocated is the result. If it
    // did neither, null is returned and the next request calls it again.
    if (brush->bo.pvRbrush == nullptr) brush->bo.pvRbrush = brush->realization.get();
    return brush->bo.pvRbrush;
}

extern "C" ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo) { return pbo != nullptr ? pbo->iSolidColor : 0xFFFFFFFF; }

// ---------------------------------------------------------------- STROBJ

extern "C" void STROBJ_vEnumStart(STROBJ* pstro) {
    EngString* s = EngFind<EngString>(pstro);
    if (s != nullptr) s->enumNext = 0;
}

extern "C" BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos) {
    EngString* s = EngFind<EngString>(pstro);
    // Bad arguments give DDI_ERROR and not FALSE, because FALSE is the normal answer with the last
    // batch.
    if (s == nullptr || pc == nullptr || ppgpos == nullptr) return static_cast<BOOL>(DDI_ERROR);
    const size_t total = s->glyphs.size();
    // Five glyphs with a batch size of 2 come as 2, 2 and 1, with TRUE, TRUE and FALSE. A call
    // after that gives a count of 0 and a null pointer.
    const size_t n = s->batch == 0 ? total - s->enumNext : std::min<size_t>(s->batch, total - s->enumNext);
    *pc = static_cast<ULONG>(n);
    *ppgpos = n != 0 ? &s->glyphs[s->enumNext] : nullptr;
    s->enumNext += n;
    return s->enumNext < total;
}

// ---------------------------------------------------------------- builders

extern "C" CLIPOBJ* PlatEngineCreateClip(BYTE iDComplexity, const RECTL* prcl, ULONG cRects, ULONG iUniq) {
    const bool known = iDComplexity == DC_TRIVIAL || iDComplexity == DC_RECT || iDComplexity == DC_COMPLEX;
    // DC_RECT needs exactly one rectangle and DC_COMPLEX at least one. DC_TRIVIAL accepts any
    // number, but they are not stored.
    bool ok = known && (cRects == 0 || prcl != nullptr) && (iDComplexity != DC_RECT || cRects == 1) &&
              (iDComplexity != DC_COMPLEX || cRects >= 1);
    std::vector<RECTL> rects;
    if (ok && iDComplexity != DC_TRIVIAL) {
        rects.assign(prcl, prcl + cRects);
        ok = std::all_of(rects.begin(), rects.end(), well_ordered);
    }
    if (!ok) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    EngClip* clip = new_clip(iDComplexity, std::move(rects), iUniq);
    return clip != nullptr ? &clip->co : nullptr;
}

extern "C" BOOL PlatEngineSetClipBatch(CLIPOBJ* pco, ULONG cMaxRects) {
    EngClip* clip = EngFind<EngClip>(pco);
    if (clip == nullptr) return FALSE;
    // A size of 0 means no limit beyond the caller's buffer. It takes effect from the next
    // CLIPOBJ_bEnum, even in the middle of an enumeration.
    clip->batch = cMaxRects;
    return TRUE;
}

extern "C" CLIPOBJ* PlatEngineIntersectClip(CLIPOBJ* pco, const RECTL* prcl, LONG dx, LONG dy, ULONG* pcRects) {
    if (prcl == nullptr || pcRects == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<RECTL> region = EngClipRegion(pco);
    // Without a limiting clip, the given rectangle is itself the whole region.
    if (pco == nullptr || pco->iDComplexity == DC_TRIVIAL) region.assign(1, *prcl);
    std::vector<RECTL> rects;
    for (const RECTL& r : region) {
        RECTL c = intersect(r, *prcl);
        if (!well_ordered(c)) continue;
        // The shift comes after the cut, so prcl is in the coordinates of the source clip.
        // {10,0,50,20} cut to {0,0,30,30} is {10,0,30,20}, and with dx = -5 it becomes
        // {5,0,25,20}.
        c.left += dx;
        c.right += dx;
        c.top += dy;
        c.bottom += dy;
        rects.push_back(c);
    }
    *pcRects = static_cast<ULONG>(rects.size());
    // The kind follows from what is left, not from the source: a complex clip cut down to one
    // rectangle becomes DC_RECT. An empty result is also DC_RECT, with zero bounds and a count of
    // 0, so null means only failure.
    EngClip* clip = new_clip(rects.size() > 1 ? DC_COMPLEX : DC_RECT, rects, 0);
    if (clip == nullptr) return nullptr;
    if (rects.empty()) clip->co.rclBounds = RECTL{};
    const EngClip* from = EngFind<EngClip>(pco);
    if (from != nullptr) clip->batch = from->batch;
    return &clip->co;
}

extern "C" XFORMOBJ* PlatEngineCreateXform(const XFORML* pxform) {
    if (pxform == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (alloc_fails()) return nullptr;
    auto x = std::make_unique<EngXform>();
    x->matrix = *pxform;
    XFORMOBJ* pub = &x->xo;
    EngRegisterObject(pub, std::move(x));
    return pub;
}

extern "C" XLATEOBJ* PlatEngineCreateXlate(FLONG flXlate, USHORT iSrcType, USHORT iDstType, ULONG cEntries,
                                           const ULONG* pulXlate) {
    if ((cEntries != 0 && pulXlate == nullptr) || cEntries > 65536) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (alloc_fails()) return nullptr;
    auto x = std::make_unique<EngXlate>();
    x->table.assign(pulXlate, pulXlate + cEntries);
    // XO_TABLE is added whenever there are entries, whether or not the caller set it, because
    // XLATEOBJ_iXlate ignores the table without it.
    x->xo.flXlate = flXlate | (cEntries != 0 ? XO_TABLE : 0);
    x->xo.iSrcType = iSrcType;
    x->xo.iDstType = iDstType;
    x->xo.cEntries = cEntries;
    // Points at the record's own copy of the table, so the caller's array is not needed after this
    // call.
    x->xo.pulXlate = cEntries != 0 ? x->table.data() : nullptr;
    XLATEOBJ* pub = &x->xo;
    EngRegisterObject(pub, std::move(x));
    return pub;
}

namespace {

// A registered brush with the common fields; null when no memory.
EngBrush* new_brush(ULONG solid, FLONG flColorType, SURFOBJ* target) {
    if (alloc_fails()) return nullptr;
    auto b = std::make_unique<EngBrush>();
    b->bo.iSolidColor = solid;
    b->bo.flColorType = flColorType;
    // Borrowed, not owned: the surface has to outlive any request for the brush's realisation.
    b->target = target;
    EngBrush* raw = b.get();
    EngRegisterObject(&raw->bo, std::move(b));
    return raw;
}

// Gives the brush a pattern bitmap (engine copy) of the size, format and
// row order given, filled by `fill` (its bits, its row bytes); false when
// no memory (the brush is deleted then).
template <class Fill>
bool attach_pattern(EngBrush* brush, SIZEL size, ULONG format, FLONG fl, Fill fill) {
    HBITMAP_ENG bitmap = EngCreateBitmap(size, 0, format, fl, nullptr);
    SURFOBJ* so = bitmap != nullptr ? EngLockSurface(reinterpret_cast<HSURF>(bitmap)) : nullptr;
    if (so == nullptr) {
        // The bitmap is not yet attached to the brush, so its destructor would miss it and it is
        // deleted by hand. Removing the brush then frees its translation too, and callers must not
        // touch the brush after false.
        if (bitmap != nullptr) EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
        EngRemoveObject(&brush->bo);
        return false;
    }
    brush->pattern = reinterpret_cast<HSURF>(bitmap);
    brush->patternSo = so;
    fill(static_cast<BYTE*>(so->pvBits), so->cjBits);
    return true;
}

}  // namespace

extern "C" BRUSHOBJ* PlatEngineCreateSolidBrush(ULONG iSolidColor, FLONG flColorType, SURFOBJ* psoTarget) {
    // This value marks a brush that is not solid, so it cannot be accepted as a colour.
    if (iSolidColor == 0xFFFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    EngBrush* b = new_brush(iSolidColor, flColorType, psoTarget);
    return b != nullptr ? &b->bo : nullptr;
}

extern "C" BRUSHOBJ* PlatEngineCreateHatchBrush(ULONG iHatch, ULONG ulForeground, ULONG ulBackground,
                                                FLONG flColorType, SURFOBJ* psoTarget) {
    if (iHatch >= HS_DDI_MAX) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    EngBrush* b = new_brush(0xFFFFFFFF, flColorType, psoTarget);
    if (b == nullptr) return nullptr;
    b->hatch = iHatch;
    // The order follows the hatch bits: a clear pixel is index 0, the background, and a set one is
    // index 1, the foreground.
    const ULONG colors[2] = {ulBackground, ulForeground};
    b->xlate = PlatEngineCreateXlate(XO_TABLE, PAL_INDEXED, palette_type_of(psoTarget), 2, colors);
    if (b->xlate == nullptr) {
        EngRemoveObject(&b->bo);
        return nullptr;
    }
    // Top-down 1-bit rows of 4 bytes.
    const bool ok = attach_pattern(b, SIZEL{8, 8}, BMF_1BPP, BMF_TOPDOWN, [iHatch](BYTE* bits, ULONG) {
        // Eight pixels fill only the first byte of each 4-byte row. For HS_HORIZONTAL the one set
        // row is row 4, so 0xFF lands in byte 16.
        for (int row = 0; row < 8; ++row) bits[row * 4] = kHatchRows[iHatch][row];
    });
    return ok ? &b->bo : nullptr;
}

extern "C" BRUSHOBJ* PlatEngineCreatePatternBrush(SURFOBJ* psoPattern, XLATEOBJ* pxlo, FLONG flColorType,
                                                  SURFOBJ* psoTarget) {
    EngSurface* from = EngSurfaceOf(psoPattern);
    if (from == nullptr || psoPattern->iType != STYPE_BITMAP) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    EngBrush* b = new_brush(0xFFFFFFFF, flColorType, psoTarget);
    if (b == nullptr) return nullptr;
    if (pxlo != nullptr) {
        // The table is copied, so the brush does not depend on the caller's translation. The flag
        // is taken off here because PlatEngineCreateXlate sets it again when there are entries.
        b->xlate = PlatEngineCreateXlate(pxlo->flXlate & ~static_cast<FLONG>(XO_TABLE), pxlo->iSrcType,
                                         pxlo->iDstType, (pxlo->flXlate & XO_TABLE) ? pxlo->cEntries : 0,
                                         pxlo->pulXlate);
        if (b->xlate == nullptr) {
            EngRemoveObject(&b->bo);
            return nullptr;
        }
    }
    const bool ok = attach_pattern(b, psoPattern->sizlBitmap, psoPattern->iBitmapFormat,
                                   psoPattern->fjBitmap & BMF_TOPDOWN, [psoPattern](BYTE* bits, ULONG cj) {
                                       // Copies the smaller of the two sizes, so neither buffer is
                                       // overrun if their lengths differ.
                                       std::memcpy(bits, psoPattern->pvBits, std::min(cj, psoPattern->cjBits));
                                   });
    return ok ? &b->bo : nullptr;
}

STROBJ* EngNewString(const PLAT_ENGINE_GLYPH* pglyph, ULONG cGlyphs, const WCHAR* pwszOrg, size_t cchOrg,
                     FLONG flAccel, ULONG ulCharInc, ULONG cBatch, const RECTL* prclBkGround) {
    // The glyph count, array and sizes are taken as given; PlatEngineCreateString checks them
    // before it comes here.
    if (alloc_fails()) return nullptr;
    auto s = std::make_unique<EngString>();
    s->batch = cBatch;
    bool any = false;
    for (ULONG i = 0; i < cGlyphs; ++i) {
        const PLAT_ENGINE_GLYPH& g = pglyph[i];
        GLYPHPOS pos{};
        pos.hg = g.hg;
        pos.ptl = g.ptl;
        const LONG cx = g.sizlBitmap.cx, cy = g.sizlBitmap.cy;
        // A glyph without a bitmap, such as a blank, still counts in the background box with the
        // one pixel at its position.
        RECTL box = {g.ptl.x, g.ptl.y, g.ptl.x + 1, g.ptl.y + 1};
        if (cx > 0 && cy > 0) {
            const size_t row = (static_cast<size_t>(cx) + 7) / 8;
            // The header and bit rows, rounded up to a multiple of 4 bytes. A glyph of 10 x 3 has
            // rows of 2 bytes, so 16 + 6 = 22 becomes 24.
            std::vector<uint8_t> record((offsetof(GLYPHBITS, aj) + row * cy + 3) / 4 * 4, 0);
            GLYPHBITS head{};
            head.ptlOrigin = g.ptlOrigin;
            head.sizlBitmap = g.sizlBitmap;
            // Copies only the fields before the bits; the whole structure would also bring its
            // placeholder array and padding.
            std::memcpy(record.data(), &head, offsetof(GLYPHBITS, aj));
            uint8_t* bits = record.data() + offsetof(GLYPHBITS, aj);
            if (g.pjBits != nullptr) {
                std::memcpy(bits, g.pjBits, row * cy);
            } else {
                // A solid box: every pixel of the width, none past it.
                for (LONG y = 0; y < cy; ++y)
                    for (LONG x = 0; x < cx; ++x) bits[y * row + x / 8] |= static_cast<uint8_t>(0x80u >> (x & 7));
            }
            // Records are added in glyph order, and finish_string depends on that order to pair
            // them up again.
            s->bits.push_back(std::move(record));
            // Marks the glyph as having bits; finish_string points it.
            pos.pgdf = reinterpret_cast<GLYPHDEF*>(1);
            // ptlOrigin is the offset from the glyph's position to the bitmap's top left. Position
            // (100,50), offset (1,-7) and size 5 x 8 give {101,43,106,51}.
            box = RECTL{g.ptl.x + g.ptlOrigin.x, g.ptl.y + g.ptlOrigin.y, g.ptl.x + g.ptlOrigin.x + cx,
                        g.ptl.y + g.ptlOrigin.y + cy};
        }
        s->so.rclBkGround = any ? unite(s->so.rclBkGround, box) : box;
        any = true;
        s->glyphs.push_back(pos);
    }
    // A rectangle from the caller replaces the computed union; it is not merged with it.
    if (prclBkGround != nullptr) s->so.rclBkGround = *prclBkGround;
    if (pwszOrg != nullptr) s->text.assign(pwszOrg, cchOrg);
    s->so.flAccel = flAccel;
    s->so.ulCharInc = ulCharInc;
    // Has to come after the last change to the vectors and the text, since it stores pointers into
    // them.
    finish_string(s.get());
    STROBJ* pub = &s->so;
    EngRegisterObject(pub, std::move(s));
    return pub;
}

extern "C" STROBJ* PlatEngineCreateString(const PLAT_ENGINE_GLYPH* pglyph, ULONG cGlyphs, LPCWSTR pwszOrg,
                                          FLONG flAccel, ULONG ulCharInc, ULONG cBatch) {
    if ((cGlyphs != 0 && pglyph == nullptr) || cGlyphs > 0x10000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // All glyphs are checked before anything is built. Zero sizes are allowed and mean a glyph
    // without bits; the upper limit also bounds the memory of each record.
    for (ULONG i = 0; i < cGlyphs; ++i)
        if (pglyph[i].sizlBitmap.cx < 0 || pglyph[i].sizlBitmap.cy < 0 || pglyph[i].sizlBitmap.cx > 0x4000 ||
            pglyph[i].sizlBitmap.cy > 0x4000) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    const size_t cch = pwszOrg != nullptr ? std::char_traits<char16_t>::length(pwszOrg) : 0;
    return EngNewString(pglyph, cGlyphs, pwszOrg, cch, flAccel, ulCharInc, cBatch, nullptr);
}

extern "C" STROBJ* PlatEngineCloneString(STROBJ* pstro, LONG dx, LONG dy) {
    const EngString* from = EngFind<EngString>(pstro);
    if (from == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (alloc_fails()) return nullptr;
    auto s = std::make_unique<EngString>();
    // This copies the source's pointers as well, and the glyphs still point at the source's
    // definitions. finish_string replaces them with pointers into the clone's own vectors, so the
    // source may be deleted afterwards.
    s->so = from->so;
    s->glyphs = from->glyphs;
    s->bits = from->bits;
    s->text = from->text;
    s->batch = from->batch;
    for (GLYPHPOS& g : s->glyphs) {
        g.ptl.x += dx;
        g.ptl.y += dy;
    }
    s->so.rclBkGround.left += dx;
    s->so.rclBkGround.right += dx;
    s->so.rclBkGround.top += dy;
    s->so.rclBkGround.bottom += dy;
    finish_string(s.get());
    STROBJ* pub = &s->so;
    EngRegisterObject(pub, std::move(s));
    return pub;
}

// Takes any kind of registered object by its public address. Null or an address that is not
// registered, such as one already deleted, gives FALSE.
extern "C" BOOL PlatEngineDeleteObject(void* pvObject) { return EngRemoveObject(pvObject) ? TRUE : FALSE; }

// Counts registry entries, so paths are included, and a hatch brush counts as two because its
// translation is registered separately.
extern "C" ULONG PlatEngineCountDrawingObjects(void) {
    std::lock_guard<std::mutex> guard(g_lock);
    return static_cast<ULONG>(g_objects.size());
}
