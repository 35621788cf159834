// Map of the graphics-engine stand-in's private parts, shared by the
// plat_engine_*.cpp files.
//
// The engine keeps two registries, each behind its own lock: surfaces and
// palettes by handle (plat_engine_surface.cpp), and the drawing objects it
// hands to drivers (paths, clips, transforms, translations, brushes,
// strings) by the address of their public record (plat_engine_objects.cpp).
// A pointer the engine did not give out is refused without being read. The
// locks are held only to look an object up, add or remove it, never while
// the engine draws or calls back into a driver: the objects themselves
// belong to the thread that draws with them, as in the real engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plat_engine_test.h"
#include "plat_internal.h"
#include "winddi.h"

// ---------------------------------------------------------------- plat_engine_surface.cpp

// One surface: the SURFOBJ the driver sees (at one address for the life of
// the surface, as drivers keep pointers to it) and the engine's part.
struct EngSurface {
    SURFOBJ so{};
    std::vector<uint8_t> bits;  // bitmaps only: |lDelta| x height bytes
    FLONG hooks = 0;            // as EngAssociateSurface recorded them
    BOOL banding = FALSE;       // marked with EngMarkBandingSurface
    ULONG locks = 0;
    bool stock = false;         // a stock object of the window system
};

// An engine bitmap for a stock object of the window system, zeroed. Stock
// objects exist before any program runs and are never deleted: the bitmap
// is made whatever bitmap limit or allocation fault is set, and
// PlatEngineCountObjects leaves it out. Null (ERROR_INVALID_PARAMETER) for
// a bad size or format.
HSURF EngCreateStockBitmap(SIZEL sizl, ULONG iFormat, FLONG fl);
// Bits per pixel of a BMF_* format, 0 for an unknown one.
ULONG EngFormatBits(ULONG format);
// The engine's surface behind a SURFOBJ; null when pso is not the SURFOBJ
// of a live surface.
EngSurface* EngSurfaceOf(const SURFOBJ* pso);
// A function of the DDI table of the driver that enabled the device
// (PlatEngineSetDeviceDdi); null when the device or the entry is unknown.
PFN EngDriverFunction(HDEV hdev, ULONG index);
// Whether an engine allocation fails now: true, with *error set, when
// PLAT_FAULT_ENGINE_ALLOC or PLAT_FAULT_ALLOC fires (each counts its calls).
bool EngAllocFails(DWORD* error);

// ---------------------------------------------------------------- plat_engine_objects.cpp

enum class EngObjectKind { Path, Clip, Xform, Xlate, Brush, String, Font };

// Every drawing object starts with this; its public record is a member of
// the derived type, registered by its address.
struct EngObject {
    explicit EngObject(EngObjectKind k) : kind(k) {}
    virtual ~EngObject() = default;
    const EngObjectKind kind;
};

// Registers an object under the address of its public record; answers that
// address (the object is owned by the registry from now on).
void* EngRegisterObject(const void* pub, std::unique_ptr<EngObject> object);
// The object behind a public record of that kind, or null.
EngObject* EngFindObject(const void* pub, EngObjectKind kind);
template <class T>
T* EngFind(const void* pub) {
    return static_cast<T*>(EngFindObject(pub, T::kKind));
}
// Removes and frees an object of any kind; false for an unknown address.
bool EngRemoveObject(const void* pub);

// A figure of a path: points[0] is its start point; each run is a span of
// the points after it, all straight segments (one point each) or all Bezier
// segments (three points each).
struct EngPathRun {
    bool bezier = false;
    size_t first = 0;  // index into points
    size_t count = 0;  // points of the run
};
struct EngFigure {
    std::vector<POINTFIX> points;
    std::vector<EngPathRun> runs;
    bool closed = false;
};

struct EngPath : EngObject {
    static constexpr EngObjectKind kKind = EngObjectKind::Path;
    EngPath() : EngObject(kKind) {}
    PATHOBJ po{};
    std::vector<EngFigure> figures;
    ULONG batch = 0;  // most points of one PATHDATA, 0: whole runs
    // Irregular enumeration (PlatEngineSetPathQuirk): no PD_ENDSUBPATH, and
    // the PATHDATA number before which one without points is handed out.
    bool openFigures = false;
    size_t emptyRunAt = SIZE_MAX;
    // Enumeration position: the figure, its run and the points of the run
    // already given.
    size_t enumFigure = 0;
    size_t enumRun = 0;
    size_t enumOffset = 0;
    size_t enumHanded = 0;  // PATHDATA with points handed out
    bool emptyHanded = false;
};

// Updates po.cCurves and po.fl from the figures.
void EngPathUpdateHeader(EngPath* path);
// A new registered path (null when an allocation fault fires).
EngPath* EngNewPath();

struct EngClip : EngObject {
    static constexpr EngObjectKind kKind = EngObjectKind::Clip;
    EngClip() : EngObject(kKind) {}
    CLIPOBJ co{};
    std::vector<RECTL> rects;  // the region (DC_COMPLEX) or its one rectangle
    ULONG batch = 0;           // most rectangles of one CLIPOBJ_bEnum, 0: as many as fit
    std::vector<RECTL> enumRects;
    size_t enumNext = 0;
};

struct EngXform : EngObject {
    static constexpr EngObjectKind kKind = EngObjectKind::Xform;
    EngXform() : EngObject(kKind) {}
    XFORMOBJ xo{};
    XFORML matrix{};
};

struct EngXlate : EngObject {
    static constexpr EngObjectKind kKind = EngObjectKind::Xlate;
    EngXlate() : EngObject(kKind) {}
    XLATEOBJ xo{};
    std::vector<ULONG> table;
};

struct EngBrush : EngObject {
    static constexpr EngObjectKind kKind = EngObjectKind::Brush;
    EngBrush() : EngObject(kKind) {}
    ~EngBrush() override;
    BRUSHOBJ bo{};
    SURFOBJ* target = nullptr;    // the surface the brush is realised for
    HSURF pattern = nullptr;      // engine copy of the pattern or hatch bitmap; null for a solid brush
    SURFOBJ* patternSo = nullptr; // its locked SURFOBJ
    XLATEOBJ* xlate = nullptr;    // engine copy of the pattern's translation, or null
    ULONG hatch = HS_DDI_MAX;     // hatch style, HS_DDI_MAX for a pattern
    std::unique_ptr<uint8_t[]> realization;  // BRUSHOBJ_pvAllocRbrush
};

struct EngString : EngObject {
    static constexpr EngObjectKind kKind = EngObjectKind::String;
    EngString() : EngObject(kKind) {}
    STROBJ so{};
    std::vector<GLYPHPOS> glyphs;
    std::vector<GLYPHDEF> defs;              // one per glyph with bits
    std::vector<std::vector<uint8_t>> bits;  // GLYPHBITS records, 4-byte aligned
    std::u16string text;
    ULONG batch = 0;  // 0: pgp holds every glyph
    size_t enumNext = 0;
};

// A new registered string of the glyphs (as PlatEngineCreateString, whose
// checks the caller has made): pwszOrg holds cchOrg units (none: null);
// the background rectangle is *prclBkGround when given, else the union of
// the glyph boxes. Null when an allocation fault fires.
STROBJ* EngNewString(const PLAT_ENGINE_GLYPH* pglyph, ULONG cGlyphs, const WCHAR* pwszOrg, size_t cchOrg,
                     FLONG flAccel, ULONG ulCharInc, ULONG cBatch, const RECTL* prclBkGround);

// The rectangles of a clip object's region in the order stored: none for
// a trivial clip (the caller clips to its own bounds), the bounds of a
// rectangle clip, the region of a complex one (a complex clip the engine
// did not make: its bounds).
std::vector<RECTL> EngClipRegion(const CLIPOBJ* pco);

// ---------------------------------------------------------------- plat_engine_font.cpp

// A glyph's bitmap: top left `origin` from the glyph origin, `size` pixels,
// 1-bit rows of (cx + 7) / 8 bytes, top row first, 1 = ink.
struct EngGlyphImage {
    POINTL origin{};
    SIZEL size{};
    std::vector<uint8_t> rows;
};
// The bitmap of a glyph handle of an engine font, as the engine draws it
// (its set bits, or the drawn glyph under the font's transform); it stays
// valid while the font lives and keeps its transform. Null when pfo is not
// an engine font, has no transform, or the bitmap would exceed 4 MB.
const EngGlyphImage* EngFontGlyphImage(FONTOBJ* pfo, HGLYPH hg);

// ---------------------------------------------------------------- plat_engine_fallback.cpp

// Adds a record to the call log, unless an EngQuietCalls of this thread
// is alive.
void EngRecordCall(const PLAT_ENGINE_CALL& call);
// While one lives, the services the engine calls for its own drawing (the
// blit a path fallback paints with, the driver calls that blit makes) stay
// out of the call log, which shows what drivers asked of the engine.
class EngQuietCalls {
public:
    EngQuietCalls();
    ~EngQuietCalls();
    EngQuietCalls(const EngQuietCalls&) = delete;
    EngQuietCalls& operator=(const EngQuietCalls&) = delete;
};
// A record of a call: its kind, result, surfaces, rectangle (may be null),
// clip (may be null) and brush (may be null); the rest is 0.
PLAT_ENGINE_CALL EngCallRecord(ULONG kind, BOOL result, SURFOBJ* pso, SURFOBJ* psoSrc, const RECTL* prcl,
                               const CLIPOBJ* pco, const BRUSHOBJ* pbo);

// ---------------------------------------------------------------- plat_engine_font.cpp

// A face of the engine's font list as GDI's font enumeration sees it.
struct EngFaceInfo {
    std::u16string name;
    std::u16string family;
    PLAT_ENGINE_FACE desc{};  // the name pointers are null
};
// A copy of the font list in list order, taken under its lock.
std::vector<EngFaceInfo> EngListFaces();

// ---------------------------------------------------------------- plat_engine_pixels.cpp

// Fills the parts of a rectangle of an engine bitmap that the clip lets
// through with the brush, by the ROP3 (pattern and destination only).
// FALSE for a brush the engine cannot draw.
BOOL EngFillRect(SURFOBJ* pso, const RECTL& rcl, CLIPOBJ* pco, BRUSHOBJ* pbo, const POINTL* pptlBrush, ULONG rop3);
// Draws 1-bit rows (cjRow bytes apart, 1 = ink) of size `size` at (x, y)
// of an engine bitmap: the brush by the ROP3 where there is ink, where the
// clip lets it through.
BOOL EngDrawGlyphBits(SURFOBJ* pso, LONG x, LONG y, const SIZEL& size, const BYTE* bits, ULONG cjRow, CLIPOBJ* pco,
                      BRUSHOBJ* pbo, ULONG rop3);
// The ROP3 of a MIX's foreground two-operand code, the brush in place of
// the pen (R2_COPYPEN gives 0xF0).
ULONG EngRop3OfMix(MIX mix);
