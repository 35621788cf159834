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

// Live engine objects of this process (surfaces and palettes not deleted);
// the bitmaps of the window system's stock objects, made once for the
// process and never deleted, are not counted.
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
// A copy of a path moved by (dx, dy) pixels, with its batch size and quirks.
PATHOBJ* PlatEngineClonePath(PATHOBJ* ppo, LONG dx, LONG dy);
// Irregular enumerations of a path that a driver must survive (kept by
// copies and by the glyph outlines PlatEngineSetGlyphOutline sets):
// PLAT_PATH_OPEN_FIGURES  no PATHDATA carries PD_ENDSUBPATH: a figure ends
//                         where the next begins, the last with the path;
// PLAT_PATH_EMPTY_RUN     one PATHDATA without points or flags, answered
//                         TRUE, comes before the PATHDATA numbered ulArg
//                         (0-based) of the enumeration;
// PLAT_PATH_REGULAR       both off. FALSE for an unknown path or quirk.
typedef enum PLAT_PATH_QUIRK {
    PLAT_PATH_REGULAR = 0,
    PLAT_PATH_OPEN_FIGURES = 1,
    PLAT_PATH_EMPTY_RUN = 2,
} PLAT_PATH_QUIRK;
BOOL PlatEngineSetPathQuirk(PATHOBJ* ppo, ULONG iQuirk, ULONG ulArg);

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

// ---------------------------------------------------------------- fonts
//
// The engine's font list: the faces fonts are realised from. A new machine
// root brings back the built-in list:
//   "Arial"           outline face of variable pitch, embedding unrestricted
//   "Courier New"     outline face of fixed pitch
//   "Print Only Sans" embedding for printing and preview only (FM_READONLY_EMBED)
//   "Editable Serif"  editable embedding (FM_EDITABLE_EMBED)
//   "明朝", "ｺﾞｼｯｸ"  the printer's resident double-byte faces (code page 932
//                     names), and "@明朝", "@ｺﾞｼｯｸ" their vertical forms
//   "EUDC", "外字"    end-user-defined character faces
//   "ＤＦＧサンプル"  a name in full-width letters D, F, G
// Family names equal the face names. Fonts an application embeds in a
// document (named "1234", "x.tmp", "Doc___0001" and the like) are not
// installed: a test adds them with PlatEngineAddFace.
typedef struct PLAT_ENGINE_FACE {
    LPCWSTR pwszFaceName;      // 1 to 255 units, unique in the list without case
    LPCWSTR pwszFamilyName;    // null: the face name; at most 255 units
    FLONG flFontType;          // FO_TYPE_*
    USHORT fsType;             // embedding rights (FM_*)
    BYTE jWinCharSet;          // ANSI_CHARSET, SHIFTJIS_CHARSET, ...
    BYTE jWinPitchAndFamily;   // FIXED_PITCH or VARIABLE_PITCH | FF_*
    USHORT usWinWeight;        // FW_NORMAL, FW_BOLD, ...
    FWORD fwdUnitsPerEm;       // > 0
    FWORD fwdWinAscender;      // >= 0
    FWORD fwdWinDescender;     // >= 0
    FWORD fwdAveCharWidth;     // > 0
    WCHAR wcDefaultChar;
} PLAT_ENGINE_FACE;
// Adds a face, or replaces the face of that name. FALSE with
// ERROR_INVALID_PARAMETER for a face that breaks the rules above.
BOOL PlatEngineAddFace(const PLAT_ENGINE_FACE* pface);
// Removes a face (fonts already realised from it stay); FALSE when the
// list has no face of that name.
BOOL PlatEngineRemoveFace(LPCWSTR pwszFaceName);
// Brings back the built-in list.
void PlatEngineResetFaces(void);

// A font: the face of that name (without case) realised under the
// notional-to-device transform (FONTOBJ_pxoGetXform; its four matrix
// elements at most 64 in magnitude, not all 0), with the engine's bold or
// italic simulation (FO_SIM_BOLD, FO_SIM_ITALIC: reported in flFontType,
// the glyphs are not changed). FONTOBJ.iUniq is iUniq, or a new value when
// iUniq is 0; iFace and iFile name the face. Null with
// ERROR_FILE_NOT_FOUND for a face not in the list, ERROR_INVALID_PARAMETER
// for bad arguments, ERROR_NOT_ENOUGH_MEMORY when an allocation fault fires.
// Deleted with PlatEngineDeleteObject; it counts as a drawing object, and so
// do its transform and the outline FONTOBJ_cGetGlyphs handed out last.
FONTOBJ* PlatEngineCreateFont(LPCWSTR pwszFace, const XFORML* pxform, FLONG flSim, ULONG iUniq);
// The transform of a font for text of emHeight device pixels at an angle of
// iAngle degrees counter-clockwise on the page, mirrored left to right when
// bMirror: eM11 = s cos a, eM12 = -s sin a, eM21 = s sin a, eM22 = s cos a
// with s = emHeight / unitsPerEm (eM11 and eM12 negated when mirrored).
void PlatEngineFontXform(LONG emHeight, FWORD fwdUnitsPerEm, LONG iAngle, BOOL bMirror, XFORML* pxform);
// Gives a font another transform (the glyphs follow it), or none
// (pxform null: FONTOBJ_pxoGetXform answers null). FALSE for an unknown
// font or a bad transform.
BOOL PlatEngineSetFontXform(FONTOBJ* pfo, const XFORML* pxform);

// Glyphs. Each glyph handle of a font has a glyph; the engine draws it
// from a small deterministic pattern, in notional units (y down, baseline
// at 0) mapped through the font's transform:
//  - advance: the em (unitsPerEm) for codes from U+1100 up except the
//    half-width forms U+FF61-U+FF9F; else fwdAveCharWidth for a fixed-pitch
//    face, fwdAveCharWidth x (3 + hg % 4) / 4 for a variable-pitch one;
//  - ink box: x from advance / 8 to advance - advance / 8; y from
//    -ascender x 3 / 4 to 0, for a full-width glyph from -ascender x 7 / 8
//    to descender / 2;
//  - bits: the box as 5 columns x 7 rows of cells; cell (c, r) is ink when
//    c is 0 or bit r x 5 + c of a 64-bit mix of hg is set; a device pixel
//    is ink when the notional point of its centre lies in an ink cell. The
//    bitmap is the smallest one holding the mapped box (origin and size in
//    whole pixels from the glyph origin); U+0020 and U+3000 are blank (the
//    same bitmap, no ink);
//  - outline: the box as one closed figure of four lines, and inside it an
//    ellipse over the middle half of the box as a closed figure of four
//    Beziers (a blank glyph has no figures), in 28.4 from the glyph origin.
// Glyph handles are the string's codes (PlatEngineCreateFontString).

// Sets one glyph's bits: a bitmap of `size` pixels whose top left is
// `origin` from the glyph origin; rows of (cx + 7) / 8 bytes, top row
// first (pjBits null: no ink). A size of 0 x 0 is an empty glyph. FALSE for
// an unknown font or a size above 16,384 x 16,384.
BOOL PlatEngineSetGlyphBits(FONTOBJ* pfo, HGLYPH hg, POINTL origin, SIZEL size, const BYTE* pjBits);
// Sets one glyph's outline: a copy of the path (28.4, from the glyph
// origin; its batch size kept); null goes back to the drawn outline.
BOOL PlatEngineSetGlyphOutline(FONTOBJ* pfo, HGLYPH hg, PATHOBJ* ppo);
// Makes FONTOBJ_cGetGlyphs fail for one glyph in the modes given
// (FO_GLYPHBITS, FO_PATHOBJ or both; 0 lifts it).
BOOL PlatEngineSetGlyphFailure(FONTOBJ* pfo, HGLYPH hg, FLONG flModes);
// The batch size of the outlines the font hands out (PlatEngineSetPathBatch).
BOOL PlatEngineSetFontPathBatch(FONTOBJ* pfo, ULONG cMaxPoints);

// A string in an engine font. Glyph i has the handle pwsz[i] (a character,
// or a glyph index with SO_GLYPHINDEX_TEXTOUT in flAccel), pwszOrg holds the
// cGlyphs codes as given, and each GLYPHPOS carries a copy of the font's
// bits of its glyph (none for an empty glyph).
// Positions: pptl when given (one per glyph); otherwise glyph 0 is at
// ptlOrigin and each next one moves on by ulCharInc pixels along x (along y
// with SO_VERTICAL; backwards with SO_REVERSED) when SO_FLAG_DEFAULT_PLACEMENT
// is set and ulCharInc is not 0, else by the previous glyph's advance
// through the transform (with SO_VERTICAL by the em along the notional y
// axis), summed in 16.16 and rounded. flAccel and ulCharInc are copied.
// rclBkGround is the union of the glyphs' cells (advance x ascender +
// descender through the transform) and bitmaps. cBatch as for
// PlatEngineCreateString. Null with ERROR_INVALID_PARAMETER for bad
// arguments, ERROR_NOT_ENOUGH_MEMORY when an allocation fault fires.
typedef struct PLAT_ENGINE_TEXT {
    FONTOBJ* pfo;
    LPCWSTR pwsz;
    ULONG cGlyphs;
    POINTL ptlOrigin;
    const POINTL* pptl;
    FLONG flAccel;
    ULONG ulCharInc;
    ULONG cBatch;
} PLAT_ENGINE_TEXT;
STROBJ* PlatEngineCreateFontString(const PLAT_ENGINE_TEXT* ptext);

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
