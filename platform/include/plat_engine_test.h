// Test controls of the graphics-engine stand-in: what the engine knows about
// the surfaces and palettes a driver made, and its faults. Only tests, the
// print harness and the host program use them.
#pragma once

#include "winddi.h"

#ifdef __cplusplus
extern "C" {
#endif

// Engine devices: the engine's handle of a device (HDEV) that the harness
// passes to DrvEnablePDEV and DrvCompletePDEV, and the driver's PDEV that
// enabling gave; EngAssociateSurface takes the PDEV of the device it is
// given. Handles are never null and never reused in a process.
HDEV PlatEngineCreateDevice(void);
BOOL PlatEngineSetDevicePdev(HDEV hdev, DHPDEV dhpdev);
void PlatEngineDeleteDevice(HDEV hdev);

// What the engine holds for one surface.
typedef struct PLAT_ENGINE_SURFACE_INFO {
    USHORT iType;          // STYPE_BITMAP or STYPE_DEVICE
    ULONG iBitmapFormat;   // BMF_*
    SIZEL sizl;
    LONG lDelta;           // 0 for a device surface
    FLONG flHooks;         // the hooks EngAssociateSurface recorded
    HDEV hdev;             // the device it was associated with (null before)
    DHPDEV dhpdev;
    BOOL banding;          // marked with EngMarkBandingSurface
    ULONG locks;           // EngLockSurface calls not yet unlocked
} PLAT_ENGINE_SURFACE_INFO;
// FALSE for a handle that is not a live surface.
BOOL PlatEngineGetSurfaceInfo(HSURF hsurf, PLAT_ENGINE_SURFACE_INFO* info);

// The mode and the entries of a live palette: the number of entries is
// answered, at most cMax are copied into pul (may be null); -1 for a handle
// that is not a live palette.
LONG PlatEngineGetPalette(HPALETTE hpal, ULONG* mode, ULONG cMax, ULONG* pul);

// Live engine objects of this process (surfaces and palettes not deleted).
void PlatEngineCountObjects(ULONG* surfaces, ULONG* palettes);

// EngCreateBitmap refuses bitmaps whose bits exceed cbMax bytes (0: no limit).
// Engine allocations also fail by the injected faults PLAT_FAULT_ALLOC (every
// allocation of the machine) and PLAT_FAULT_ENGINE_ALLOC (engine objects
// only: bitmaps, surfaces, palettes, paths, brush realisations, the
// engine's own work bitmaps). A new machine root lifts the limit.
void PlatEngineSetBitmapLimit(SIZE_T cbMax);

// The driver of an engine device: the DDI table its DrvEnableDriver gave
// (the rows are copied). The engine calls back through it: DrvRealizeBrush
// for brushes realised for a surface of the device, DrvCopyBits to read or
// write its device surface. FALSE for an unknown device.
BOOL PlatEngineSetDeviceDdi(HDEV hdev, const DRVENABLEDATA* pded);

// ---------------------------------------------------------------- object builders
//
// Engine objects as the engine hands them to a driver. Each builder answers
// null with ERROR_INVALID_PARAMETER for bad arguments and ERROR_NOT_ENOUGH_MEMORY
// when an allocation fault fires. Objects live until PlatEngineDeleteObject
// (paths: EngDeletePath); PlatEngineCountDrawingObjects counts the live ones.

// Paths are built with EngCreatePath and PATHOBJ_bMoveTo, PATHOBJ_bPolyLineTo,
// PATHOBJ_bPolyBezierTo, PATHOBJ_bCloseFigure. The batch size is the most
// points one PATHDATA run holds (0: a whole run; Bezier runs are cut at
// multiples of 3, a figure's first run holds its start point besides).
BOOL PlatEngineSetPathBatch(PATHOBJ* ppo, ULONG cMaxPoints);
// A copy of a path moved by (dx, dy) pixels, with its batch size.
PATHOBJ* PlatEngineClonePath(PATHOBJ* ppo, LONG dx, LONG dy);

// A clip object of iDComplexity DC_TRIVIAL (rectangles ignored, rclBounds
// 0), DC_RECT (one rectangle) or DC_COMPLEX (one or more rectangles, not
// overlapping): iFComplexity FC_RECT, FC_RECT4 (up to 4) or FC_COMPLEX,
// iMode TC_RECTANGLES, rclBounds the union of the rectangles. Rectangles
// must be well ordered and not empty. The batch size caps the rectangles
// of one CLIPOBJ_bEnum (0: as many as the buffer holds).
CLIPOBJ* PlatEngineCreateClip(BYTE iDComplexity, const RECTL* prcl, ULONG cRects, ULONG iUniq);
BOOL PlatEngineSetClipBatch(CLIPOBJ* pco, ULONG cMaxRects);
// The part of a clip (null or trivial: the whole plane) inside prcl, moved
// by (dx, dy): DC_RECT for one rectangle, DC_COMPLEX for more, iUniq 0.
// *pcRects receives the count; with none the clip is DC_RECT with empty
// bounds.
CLIPOBJ* PlatEngineIntersectClip(CLIPOBJ* pco, const RECTL* prcl, LONG dx, LONG dy, ULONG* pcRects);

// A transform with the given matrix.
XFORMOBJ* PlatEngineCreateXform(const XFORML* pxform);

// A translation object: flXlate (XO_TABLE is added when entries are
// given), source and destination palette types (PAL_*), and cEntries
// entries copied from pulXlate (may be 0: no table).
XLATEOBJ* PlatEngineCreateXlate(FLONG flXlate, USHORT iSrcType, USHORT iDstType, ULONG cEntries,
                                const ULONG* pulXlate);

// Brushes, realised for psoTarget (the surface drawn on; its device's
// driver realises pattern and hatch brushes). flColorType is copied into
// the BRUSHOBJ.
// A solid colour (a destination pixel value).
BRUSHOBJ* PlatEngineCreateSolidBrush(ULONG iSolidColor, FLONG flColorType, SURFOBJ* psoTarget);
// A hatch (HS_*): the engine's 8 x 8 1-bit hatch bitmap (1 = hatch line),
// with a translation {background, foreground}.
BRUSHOBJ* PlatEngineCreateHatchBrush(ULONG iHatch, ULONG ulForeground, ULONG ulBackground, FLONG flColorType,
                                     SURFOBJ* psoTarget);
// A pattern: a copy of the pattern bitmap (format, size and row order kept)
// and of the translation (may be null).
BRUSHOBJ* PlatEngineCreatePatternBrush(SURFOBJ* psoPattern, XLATEOBJ* pxlo, FLONG flColorType, SURFOBJ* psoTarget);

// One glyph of a string: its origin on the surface and, optionally, its
// bits (1-bit rows of (cx + 7) / 8 bytes, top row first, 1 = ink) placed
// at ptl + ptlOrigin; null bits with a size give a solid box.
typedef struct PLAT_ENGINE_GLYPH {
    HGLYPH hg;
    POINTL ptl;
    POINTL ptlOrigin;
    SIZEL sizlBitmap;    // 0 x 0: the glyph has no bits (pgdf null)
    const BYTE* pjBits;
} PLAT_ENGINE_GLYPH;
// A string of cGlyphs glyphs; pwszOrg (may be null) is copied. cBatch 0
// sets pgp (every glyph at once); otherwise pgp is null and STROBJ_bEnum
// gives cBatch glyphs at a time. rclBkGround is the union of the glyph
// boxes.
STROBJ* PlatEngineCreateString(const PLAT_ENGINE_GLYPH* pglyph, ULONG cGlyphs, LPCWSTR pwszOrg, FLONG flAccel,
                               ULONG ulCharInc, ULONG cBatch);
// A copy of a string moved by (dx, dy).
STROBJ* PlatEngineCloneString(STROBJ* pstro, LONG dx, LONG dy);

// Deletes an object made by a builder above (or EngCreatePath); FALSE for
// any other pointer.
BOOL PlatEngineDeleteObject(void* pvObject);
// Live engine objects made by the builders (paths included).
ULONG PlatEngineCountDrawingObjects(void);

// ---------------------------------------------------------------- call log
//
// The engine records its drawing services and the driver functions it
// calls back, in order, up to 65,536 entries (later calls are counted but
// not kept). A new machine root clears the log.
typedef enum PLAT_ENGINE_CALL_KIND {
    PLAT_ENGINE_CALL_BITBLT = 0,          // EngBitBlt
    PLAT_ENGINE_CALL_COPYBITS,            // EngCopyBits
    PLAT_ENGINE_CALL_STRETCHBLT,          // EngStretchBlt
    PLAT_ENGINE_CALL_STRETCHBLTROP,       // EngStretchBltROP
    PLAT_ENGINE_CALL_STROKEPATH,          // EngStrokePath
    PLAT_ENGINE_CALL_FILLPATH,            // EngFillPath
    PLAT_ENGINE_CALL_STROKEANDFILLPATH,   // EngStrokeAndFillPath
    PLAT_ENGINE_CALL_TEXTOUT,             // EngTextOut
    PLAT_ENGINE_CALL_DRV_REALIZEBRUSH,    // the engine called the driver's DrvRealizeBrush
    PLAT_ENGINE_CALL_DRV_COPYBITS,        // the engine called the driver's DrvCopyBits
    PLAT_ENGINE_CALL_COUNT
} PLAT_ENGINE_CALL_KIND;

typedef struct PLAT_ENGINE_CALL {
    ULONG iKind;          // PLAT_ENGINE_CALL_*
    BOOL bResult;         // what the call answered
    SURFOBJ* pso;         // destination surface (the target for DrvRealizeBrush)
    SURFOBJ* psoSrc;      // source surface (the pattern for DrvRealizeBrush), or null
    RECTL rcl;            // destination rectangle as given; paths: the bounds in whole pixels;
                          // text: the background rectangle
    ULONG cItems;         // curves of a path, glyphs of a string, else 0
    ULONG ulRop;          // ROP4 of a transfer, mix of a path or text, else 0
    ULONG iMode;          // stretch mode, fill options, hatch style, else 0
    ULONG iSolidColor;    // the (fill) brush's iSolidColor, 0 without a brush
    BYTE iDComplexity;    // of the clip object, DC_TRIVIAL without one
} PLAT_ENGINE_CALL;
// Copies up to cMax records into pcall (may be null) and answers how many
// calls were made since the log was cleared.
ULONG PlatEngineGetCalls(PLAT_ENGINE_CALL* pcall, ULONG cMax);
void PlatEngineClearCalls(void);

#ifdef __cplusplus
}
#endif
