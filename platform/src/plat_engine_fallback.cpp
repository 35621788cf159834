// Graphics-engine stand-in: the engine's own text drawing that a driver
// falls back on (EngTextOut), and the call log in which the engine records
// its drawing services and the driver functions it calls back. The path
// fallbacks are drawn with the paths, in plat_engine_path.cpp.
//
// EngTextOut draws on engine bitmaps: the opaque rectangle, the extra
// rectangles and the glyphs' bits (an engine font's glyphs,
// plat_engine_font.cpp).
//
// The log is process-wide behind g_lock; a new machine root clears it.

#include <mutex>
#include <vector>

#include "errhandlingapi.h"
#include "plat_engine_internal.h"

namespace {

constexpr size_t kMaxCalls = 65536;

std::mutex g_lock;
std::vector<PLAT_ENGINE_CALL> g_calls;
ULONG g_callCount = 0;
thread_local int t_quiet = 0;

void clear_calls() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_calls.clear();
    g_callCount = 0;
}

void register_reset() {
    static std::once_flag once;
    std::call_once(once, [] { PlatRegisterResetHook(clear_calls); });
}

// Draws the glyphs of one batch: from the font when it is an engine font,
// else from the bits the string holds.
BOOL draw_glyphs(SURFOBJ* pso, const GLYPHPOS* pgp, ULONG c, FONTOBJ* pfo, bool engineFont, CLIPOBJ* pco,
                 BRUSHOBJ* pbo, ULONG rop3) {
    for (ULONG i = 0; i < c; ++i) {
        if (engineFont) {
            const EngGlyphImage* image = EngFontGlyphImage(pfo, pgp[i].hg);
            if (image == nullptr) return FALSE;
            if (image->size.cx == 0) continue;
            const ULONG row = static_cast<ULONG>((image->size.cx + 7) / 8);
            if (!EngDrawGlyphBits(pso, pgp[i].ptl.x + image->origin.x, pgp[i].ptl.y + image->origin.y, image->size,
                                  image->rows.data(), row, pco, pbo, rop3))
                return FALSE;
            continue;
        }
        // Glyphs without bits (no GLYPHDEF) draw nothing.
        if (pgp[i].pgdf == nullptr || pgp[i].pgdf->pgb == nullptr) continue;
        const GLYPHBITS* gb = pgp[i].pgdf->pgb;
        const ULONG row = static_cast<ULONG>((gb->sizlBitmap.cx + 7) / 8);
        if (!EngDrawGlyphBits(pso, pgp[i].ptl.x + gb->ptlOrigin.x, pgp[i].ptl.y + gb->ptlOrigin.y, gb->sizlBitmap,
                              gb->aj, row, pco, pbo, rop3))
            return FALSE;
    }
    return TRUE;
}

BOOL text_out(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
              BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, MIX mix) {
    if (pso->iType != STYPE_BITMAP) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (prclOpaque != nullptr && !EngFillRect(pso, *prclOpaque, pco, pboOpaque, nullptr, 0xF0)) return FALSE;
    const ULONG rop3 = EngRop3OfMix(mix);
    const bool engineFont = FONTOBJ_pifi(pfo) != nullptr;
    if (pstro->pgp != nullptr) {
        if (!draw_glyphs(pso, pstro->pgp, pstro->cGlyphs, pfo, engineFont, pco, pboFore, rop3)) return FALSE;
    } else {
        STROBJ_vEnumStart(pstro);
        BOOL more = TRUE;
        while (more) {
            ULONG c = 0;
            GLYPHPOS* pgp = nullptr;
            more = STROBJ_bEnum(pstro, &c, &pgp);
            if (more == static_cast<BOOL>(DDI_ERROR)) return FALSE;
            if (c != 0 && !draw_glyphs(pso, pgp, c, pfo, engineFont, pco, pboFore, rop3)) return FALSE;
        }
        STROBJ_vEnumStart(pstro);
    }
    // Underlines and strike-outs: rectangles up to an empty one.
    for (int i = 0; prclExtra != nullptr && i < 16; ++i) {
        const RECTL& r = prclExtra[i];
        if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) break;
        if (!EngFillRect(pso, r, pco, pboFore, nullptr, rop3)) return FALSE;
    }
    return TRUE;
}

}  // namespace

EngQuietCalls::EngQuietCalls() { ++t_quiet; }

EngQuietCalls::~EngQuietCalls() { --t_quiet; }

void EngRecordCall(const PLAT_ENGINE_CALL& call) {
    if (t_quiet > 0) return;
    register_reset();
    std::lock_guard<std::mutex> guard(g_lock);
    ++g_callCount;
    if (g_calls.size() < kMaxCalls) g_calls.push_back(call);
}

PLAT_ENGINE_CALL EngCallRecord(ULONG kind, BOOL result, SURFOBJ* pso, SURFOBJ* psoSrc, const RECTL* prcl,
                               const CLIPOBJ* pco, const BRUSHOBJ* pbo) {
    PLAT_ENGINE_CALL call{};
    call.iKind = kind;
    call.bResult = result;
    call.pso = pso;
    call.psoSrc = psoSrc;
    if (prcl != nullptr) call.rcl = *prcl;
    call.iSolidColor = pbo != nullptr ? pbo->iSolidColor : 0;
    call.iDComplexity = pco != nullptr ? pco->iDComplexity : static_cast<BYTE>(DC_TRIVIAL);
    return call;
}

extern "C" BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                           RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
    (void)pptlOrg;
    BOOL ok = FALSE;
    if (pso == nullptr || EngSurfaceOf(pso) == nullptr || EngFind<EngString>(pstro) == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
    } else {
        ok = text_out(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, mix);
    }
    PLAT_ENGINE_CALL call = EngCallRecord(PLAT_ENGINE_CALL_TEXTOUT, ok, pso, nullptr,
                                          ok ? &pstro->rclBkGround : nullptr, pco, pboFore);
    call.cItems = ok ? pstro->cGlyphs : 0;
    call.ulRop = mix;
    EngRecordCall(call);
    return ok;
}

// ---------------------------------------------------------------- test controls

extern "C" ULONG PlatEngineGetCalls(PLAT_ENGINE_CALL* pcall, ULONG cMax) {
    std::lock_guard<std::mutex> guard(g_lock);
    for (ULONG i = 0; pcall != nullptr && i < cMax && i < g_calls.size(); ++i) pcall[i] = g_calls[i];
    return g_callCount;
}

extern "C" void PlatEngineClearCalls(void) { clear_calls(); }
