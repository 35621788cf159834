// The graphics engine's device driver interface: the records a printer
// graphics driver and the engine exchange, the DDI function indexes and
// prototypes, and the engine services (Eng*) the driver calls.
//
// Layouts are the published LLP64 layouts; each record states its offsets
// and is fixed with static_asserts. Records of the drawing calls carry the
// fields the driver reads; engine-private state lives behind them in the
// stand-in (plat_engine_*.cpp).
#pragma once

#include "windef.h"
#include "wingdi.h"

// ---------------------------------------------------------------- scalar types and handles

typedef ULONG* PULONG;
typedef USHORT* PUSHORT;
typedef ULONG FLONG;
typedef ULONG MIX;
typedef ULONG ROP4;
typedef LONG FIX;    // 28.4 fixed point
typedef LONG LDECI4; // fixed point with 4 decimals
typedef ULONG HGLYPH;
typedef float FLOATL;
typedef void* DHPDEV;
typedef void* DHSURF;
struct HSURF__ { int unused; };
typedef HSURF__* HSURF;
struct HDEV__ { int unused; };
typedef HDEV__* HDEV;
struct HPALETTE__ { int unused; };
typedef HPALETTE__* HPALETTE;
typedef HSURF HBITMAP_ENG;
typedef INT_PTR (*PFN)();

// ---------------------------------------------------------------- driver entry records

// DRVFN, 16 bytes: +0 iFunc (INDEX_Drv*), +8 pfn
typedef struct _DRVFN {
    ULONG iFunc;
    PFN pfn;
} DRVFN, *PDRVFN;
static_assert(sizeof(DRVFN) == 16 && offsetof(DRVFN, pfn) == 8);

// DRVENABLEDATA, 16 bytes: +0 iDriverVersion, +4 c (rows), +8 pdrvfn
typedef struct tagDRVENABLEDATA {
    ULONG iDriverVersion;
    ULONG c;
    DRVFN* pdrvfn;
} DRVENABLEDATA, *PDRVENABLEDATA;
static_assert(sizeof(DRVENABLEDATA) == 16 && offsetof(DRVENABLEDATA, pdrvfn) == 8);

#define DDI_DRIVER_VERSION_NT5 0x00030000
#define DDI_DRIVER_VERSION_NT5_01 0x00030100
#define DDI_DRIVER_VERSION_NT5_01_SP1 0x00030101

#define DRVQUERY_USERMODE 1
#define DDI_ERROR 0xFFFFFFFF

// DDI function indexes.
#define INDEX_DrvEnablePDEV 0
#define INDEX_DrvCompletePDEV 1
#define INDEX_DrvDisablePDEV 2
#define INDEX_DrvEnableSurface 3
#define INDEX_DrvDisableSurface 4
#define INDEX_DrvResetPDEV 7
#define INDEX_DrvRealizeBrush 12
#define INDEX_DrvDitherColor 13
#define INDEX_DrvStrokePath 14
#define INDEX_DrvFillPath 15
#define INDEX_DrvStrokeAndFillPath 16
#define INDEX_DrvPaint 17
#define INDEX_DrvBitBlt 18
#define INDEX_DrvCopyBits 19
#define INDEX_DrvStretchBlt 20
#define INDEX_DrvTextOut 23
#define INDEX_DrvEscape 24
#define INDEX_DrvQueryFont 26
#define INDEX_DrvQueryFontTree 27
#define INDEX_DrvQueryFontData 28
#define INDEX_DrvSendPage 32
#define INDEX_DrvStartPage 33
#define INDEX_DrvEndDoc 34
#define INDEX_DrvStartDoc 35
#define INDEX_DrvGetGlyphMode 37
#define INDEX_DrvQueryAdvanceWidths 53
#define INDEX_DrvStartBanding 57
#define INDEX_DrvNextBand 58
#define INDEX_DrvIcmCreateColorTransform 64
#define INDEX_DrvIcmDeleteColorTransform 65
#define INDEX_DrvStretchBltROP 69
#define INDEX_LAST 89

// ---------------------------------------------------------------- capability records

// CIECHROMA, 12 bytes: +0 x, +4 y, +8 Y (1/10,000)
typedef struct _CIECHROMA {
    LDECI4 x;
    LDECI4 y;
    LDECI4 Y;
} CIECHROMA;
static_assert(sizeof(CIECHROMA) == 12);

// COLORINFO, 120 bytes: seven chromaticities (+0 Red .. +72 AlignmentWhite),
// then +84 RedGamma, +88 GreenGamma, +92 BlueGamma, +96 MagentaInCyanDye,
// +100 YellowInCyanDye, +104 CyanInMagentaDye, +108 YellowInMagentaDye,
// +112 CyanInYellowDye, +116 MagentaInYellowDye
typedef struct _COLORINFO {
    CIECHROMA Red;
    CIECHROMA Green;
    CIECHROMA Blue;
    CIECHROMA Cyan;
    CIECHROMA Magenta;
    CIECHROMA Yellow;
    CIECHROMA AlignmentWhite;
    LDECI4 RedGamma;
    LDECI4 GreenGamma;
    LDECI4 BlueGamma;
    LDECI4 MagentaInCyanDye;
    LDECI4 YellowInCyanDye;
    LDECI4 CyanInMagentaDye;
    LDECI4 YellowInMagentaDye;
    LDECI4 CyanInYellowDye;
    LDECI4 MagentaInYellowDye;
} COLORINFO, *PCOLORINFO;
static_assert(sizeof(COLORINFO) == 120 && offsetof(COLORINFO, RedGamma) == 84 &&
              offsetof(COLORINFO, MagentaInYellowDye) == 116);

// GDIINFO, 320 bytes:
//   +0 ulVersion +4 ulTechnology +8 ulHorzSize +12 ulVertSize +16 ulHorzRes
//   +20 ulVertRes +24 cBitsPixel +28 cPlanes +32 ulNumColors +36 flRaster
//   +40 ulLogPixelsX +44 ulLogPixelsY +48 flTextCaps +52 ulDACRed
//   +56 ulDACGreen +60 ulDACBlue +64 ulAspectX +68 ulAspectY +72 ulAspectXY
//   +76 xStyleStep +80 yStyleStep +84 denStyleStep +88 ptlPhysOffset
//   +96 szlPhysSize +104 ulNumPalReg +108 ciDevice (120) +228 ulDevicePelsDPI
//   +232 ulPrimaryOrder +236 ulHTPatternSize +240 ulHTOutputFormat
//   +244 flHTFlags +248 ulVRefresh +252 ulBltAlignment +256 ulPanningHorzRes
//   +260 ulPanningVertRes +264 xPanningAlignment +268 yPanningAlignment
//   +272 cxHTPat +276 cyHTPat +280 pHTPatA +288 pHTPatB +296 pHTPatC
//   +304 flShadeBlend +308 ulPhysicalPixelCharacteristics
//   +312 ulPhysicalPixelGamma, 4 bytes of padding
typedef struct _GDIINFO {
    ULONG ulVersion;
    ULONG ulTechnology;
    ULONG ulHorzSize;
    ULONG ulVertSize;
    ULONG ulHorzRes;
    ULONG ulVertRes;
    ULONG cBitsPixel;
    ULONG cPlanes;
    ULONG ulNumColors;
    FLONG flRaster;
    ULONG ulLogPixelsX;
    ULONG ulLogPixelsY;
    FLONG flTextCaps;
    ULONG ulDACRed;
    ULONG ulDACGreen;
    ULONG ulDACBlue;
    ULONG ulAspectX;
    ULONG ulAspectY;
    ULONG ulAspectXY;
    LONG xStyleStep;
    LONG yStyleStep;
    LONG denStyleStep;
    POINTL ptlPhysOffset;
    SIZEL szlPhysSize;
    ULONG ulNumPalReg;
    COLORINFO ciDevice;
    ULONG ulDevicePelsDPI;
    ULONG ulPrimaryOrder;
    ULONG ulHTPatternSize;
    ULONG ulHTOutputFormat;
    FLONG flHTFlags;
    ULONG ulVRefresh;
    ULONG ulBltAlignment;
    ULONG ulPanningHorzRes;
    ULONG ulPanningVertRes;
    ULONG xPanningAlignment;
    ULONG yPanningAlignment;
    ULONG cxHTPat;
    ULONG cyHTPat;
    BYTE* pHTPatA;
    BYTE* pHTPatB;
    BYTE* pHTPatC;
    ULONG flShadeBlend;
    ULONG ulPhysicalPixelCharacteristics;
    ULONG ulPhysicalPixelGamma;
} GDIINFO, *PGDIINFO;
static_assert(sizeof(GDIINFO) == 320);
static_assert(offsetof(GDIINFO, ptlPhysOffset) == 88 && offsetof(GDIINFO, szlPhysSize) == 96);
static_assert(offsetof(GDIINFO, ulNumPalReg) == 104 && offsetof(GDIINFO, ciDevice) == 108);
static_assert(offsetof(GDIINFO, ulPrimaryOrder) == 232 && offsetof(GDIINFO, ulHTPatternSize) == 236);
static_assert(offsetof(GDIINFO, flHTFlags) == 244 && offsetof(GDIINFO, pHTPatA) == 280);
static_assert(offsetof(GDIINFO, ulPhysicalPixelGamma) == 312);

#define GDI_DRIVER_VERSION 0x4000
#define DT_RASPRINTER 2
#define PRIMARY_ORDER_CBA 4
#define HT_FLAG_HAS_BLACK_DYE 0x00000002
#define HT_FORMAT_1BPP 0
#define HT_FORMAT_4BPP 2
#define HT_FORMAT_4BPP_IRGB 3
#define HT_FORMAT_8BPP 4
#define HT_FORMAT_16BPP 5
#define HT_FORMAT_24BPP 6
#define HT_FORMAT_32BPP 7
#define HT_PATSIZE_2x2 0
#define HT_PATSIZE_2x2_M 1
#define HT_PATSIZE_4x4 2
#define HT_PATSIZE_4x4_M 3
#define HT_PATSIZE_6x6 4
#define HT_PATSIZE_6x6_M 5
#define HT_PATSIZE_8x8 6
#define HT_PATSIZE_8x8_M 7
#define HT_PATSIZE_10x10 8
#define HT_PATSIZE_10x10_M 9
#define HT_PATSIZE_12x12 10
#define HT_PATSIZE_12x12_M 11
#define HT_PATSIZE_14x14 12
#define HT_PATSIZE_14x14_M 13
#define HT_PATSIZE_16x16 14
#define HT_PATSIZE_16x16_M 15

// LOGFONTW is in wingdi.h.
// DEVINFO, 312 bytes: +0 flGraphicsCaps, +4 lfDefaultFont, +96 lfAnsiVarFont,
// +188 lfAnsiFixFont, +280 cFonts, +284 iDitherFormat, +288 cxDither,
// +290 cyDither, +296 hpalDefault, +304 flGraphicsCaps2
typedef struct tagDEVINFO {
    FLONG flGraphicsCaps;
    LOGFONTW lfDefaultFont;
    LOGFONTW lfAnsiVarFont;
    LOGFONTW lfAnsiFixFont;
    ULONG cFonts;
    ULONG iDitherFormat;
    USHORT cxDither;
    USHORT cyDither;
    HPALETTE hpalDefault;
    FLONG flGraphicsCaps2;
} DEVINFO, *PDEVINFO;
static_assert(sizeof(DEVINFO) == 312);
static_assert(offsetof(DEVINFO, lfDefaultFont) == 4 && offsetof(DEVINFO, lfAnsiFixFont) == 188);
static_assert(offsetof(DEVINFO, cFonts) == 280 && offsetof(DEVINFO, cxDither) == 288);
static_assert(offsetof(DEVINFO, hpalDefault) == 296 && offsetof(DEVINFO, flGraphicsCaps2) == 304);

#define GCAPS_BEZIERS 0x00000001
#define GCAPS_GEOMETRICWIDE 0x00000002
#define GCAPS_ALTERNATEFILL 0x00000004
#define GCAPS_WINDINGFILL 0x00000008
#define GCAPS_HALFTONE 0x00000010
#define GCAPS_COLOR_DITHER 0x00000020
#define GCAPS_MONO_DITHER 0x00000400
#define GCAPS_DONTJOURNAL 0x00002000
#define GCAPS_FORCEDITHER 0x00800000
#define GCAPS_ICM 0x02000000

// Text capabilities (flTextCaps).
#define TC_OP_CHARACTER 0x00000001
#define TC_OP_STROKE 0x00000002
#define TC_CP_STROKE 0x00000004
#define TC_CR_90 0x00000008
#define TC_CR_ANY 0x00000010
#define TC_SA_DOUBLE 0x00000080
#define TC_SA_INTEGER 0x00000100
#define TC_SA_CONTIN 0x00000200
#define TC_EA_DOUBLE 0x00000400
#define TC_IA_ABLE 0x00000800
#define TC_UA_ABLE 0x00001000
#define TC_SO_ABLE 0x00002000
#define TC_RA_ABLE 0x00004000

// ---------------------------------------------------------------- surfaces

// SURFOBJ, 80 bytes: +0 dhsurf +8 hsurf +16 dhpdev +24 hdev +32 sizlBitmap
// +40 cjBits +48 pvBits +56 pvScan0 +64 lDelta +68 iUniq +72 iBitmapFormat
// +76 iType +78 fjBitmap
typedef struct _SURFOBJ {
    DHSURF dhsurf;
    HSURF hsurf;
    DHPDEV dhpdev;
    HDEV hdev;
    SIZEL sizlBitmap;
    ULONG cjBits;
    PVOID pvBits;
    PVOID pvScan0;
    LONG lDelta;
    ULONG iUniq;
    ULONG iBitmapFormat;
    USHORT iType;
    USHORT fjBitmap;
} SURFOBJ;
static_assert(sizeof(SURFOBJ) == 80 && offsetof(SURFOBJ, sizlBitmap) == 32 && offsetof(SURFOBJ, pvBits) == 48);
static_assert(offsetof(SURFOBJ, lDelta) == 64 && offsetof(SURFOBJ, iBitmapFormat) == 72 && offsetof(SURFOBJ, fjBitmap) == 78);

#define BMF_1BPP 1
#define BMF_4BPP 2
#define BMF_8BPP 3
#define BMF_16BPP 4
#define BMF_24BPP 5
#define BMF_32BPP 6
#define BMF_TOPDOWN 0x0001
#define BMF_NOZEROINIT 0x0002
#define BMF_DONTCACHE 0x0004
#define BMF_USERMEM 0x0008
#define BMF_KMSECTION 0x0010
#define STYPE_BITMAP 0
#define STYPE_DEVICE 1
#define STYPE_DEVBITMAP 3

// Hooks of EngAssociateSurface.
#define HOOK_BITBLT 0x00000001
#define HOOK_STRETCHBLT 0x00000002
#define HOOK_PLGBLT 0x00000004
#define HOOK_TEXTOUT 0x00000008
#define HOOK_PAINT 0x00000010
#define HOOK_STROKEPATH 0x00000020
#define HOOK_FILLPATH 0x00000040
#define HOOK_STROKEANDFILLPATH 0x00000080
#define HOOK_LINETO 0x00000100
#define HOOK_COPYBITS 0x00000400
#define HOOK_MOVEPANNING 0x00000800
#define HOOK_SYNCHRONIZE 0x00001000
#define HOOK_STRETCHBLTROP 0x00002000

// ---------------------------------------------------------------- palettes

#define PAL_INDEXED 0x00000001
#define PAL_BITFIELDS 0x00000002
#define PAL_RGB 0x00000004
#define PAL_BGR 0x00000008

// ---------------------------------------------------------------- drawing objects

// BRUSHOBJ, 24 bytes: +0 iSolidColor, +8 pvRbrush, +16 flColorType
typedef struct _BRUSHOBJ {
    ULONG iSolidColor;
    PVOID pvRbrush;
    FLONG flColorType;
} BRUSHOBJ;
static_assert(sizeof(BRUSHOBJ) == 24 && offsetof(BRUSHOBJ, pvRbrush) == 8 && offsetof(BRUSHOBJ, flColorType) == 16);
#define BR_DEVICE_ICM 0x01
#define BR_HOST_ICM 0x02
#define BR_CMYKCOLOR 0x04

// CLIPOBJ, 24 bytes: +0 iUniq, +4 rclBounds, +20 iDComplexity,
// +21 iFComplexity, +22 iMode, +23 fjOptions
typedef struct _CLIPOBJ {
    ULONG iUniq;
    RECTL rclBounds;
    BYTE iDComplexity;
    BYTE iFComplexity;
    BYTE iMode;
    BYTE fjOptions;
} CLIPOBJ;
static_assert(sizeof(CLIPOBJ) == 24 && offsetof(CLIPOBJ, iDComplexity) == 20);
#define DC_TRIVIAL 0
#define DC_RECT 1
#define DC_COMPLEX 3
#define TC_RECTANGLES 4
#define CT_RECTANGLES 0

// XLATEOBJ, 24 bytes: +0 iUniq, +4 flXlate, +8 iSrcType, +10 iDstType,
// +12 cEntries, +16 pulXlate
typedef struct _XLATEOBJ {
    ULONG iUniq;
    FLONG flXlate;
    USHORT iSrcType;
    USHORT iDstType;
    ULONG cEntries;
    ULONG* pulXlate;
} XLATEOBJ;
static_assert(sizeof(XLATEOBJ) == 24 && offsetof(XLATEOBJ, cEntries) == 12 && offsetof(XLATEOBJ, pulXlate) == 16);
#define XO_TRIVIAL 0x00000001
#define XO_TABLE 0x00000002
#define XO_TO_MONO 0x00000004
#define XO_FROM_CMYK 0x00000008
#define XO_DEVICE_ICM 0x00000010
#define XO_HOST_ICM 0x00000020

// FONTOBJ, 64 bytes: +0 iUniq +4 iFace +8 cxMax +12 flFontType +16 iTTUniq
// +24 iFile +32 sizLogResPpi +40 ulStyleSize +48 pvConsumer +56 pvProducer
typedef struct _FONTOBJ {
    ULONG iUniq;
    ULONG iFace;
    ULONG cxMax;
    FLONG flFontType;
    ULONG_PTR iTTUniq;
    ULONG_PTR iFile;
    SIZE sizLogResPpi;
    ULONG ulStyleSize;
    PVOID pvConsumer;
    PVOID pvProducer;
} FONTOBJ;
static_assert(sizeof(FONTOBJ) == 64 && offsetof(FONTOBJ, iTTUniq) == 16 && offsetof(FONTOBJ, pvConsumer) == 48);
#define FO_TYPE_RASTER 0x00000001
#define FO_TYPE_DEVICE 0x00000002
#define FO_TYPE_TRUETYPE 0x00000004
#define FO_TYPE_OPENTYPE 0x00000008
#define FO_SIM_BOLD 0x00002000
#define FO_SIM_ITALIC 0x00004000
#define FO_GLYPHBITS 1
#define FO_PATHOBJ 2

// STROBJ, 48 bytes: +0 cGlyphs +4 flAccel +8 ulCharInc +12 rclBkGround
// +32 pgp +40 pwszOrg
struct _GLYPHPOS;
typedef struct _STROBJ {
    ULONG cGlyphs;
    FLONG flAccel;
    ULONG ulCharInc;
    RECTL rclBkGround;
    struct _GLYPHPOS* pgp;
    LPWSTR pwszOrg;
} STROBJ;
static_assert(sizeof(STROBJ) == 48 && offsetof(STROBJ, pgp) == 32 && offsetof(STROBJ, pwszOrg) == 40);
#define SO_FLAG_DEFAULT_PLACEMENT 0x00000001
#define SO_HORIZONTAL 0x00000002
#define SO_VERTICAL 0x00000004
#define SO_REVERSED 0x00000008
#define SO_ZERO_BEARINGS 0x00000010
#define SO_CHAR_INC_EQUAL_BM_BASE 0x00000020
#define SO_MAXEXT_EQUAL_BM_SIDE 0x00000040
#define SO_DO_NOT_SUBSTITUTE_DEVICE_FONT 0x00000080
#define SO_GLYPHINDEX_TEXTOUT 0x00000100

// PATHOBJ, 8 bytes: +0 fl, +4 cCurves
typedef struct _PATHOBJ {
    FLONG fl;
    ULONG cCurves;
} PATHOBJ;
static_assert(sizeof(PATHOBJ) == 8);
// POINTFIX, RECTFX: 28.4 fixed point.
typedef struct _POINTFIX {
    FIX x;
    FIX y;
} POINTFIX;
typedef struct _RECTFX {
    FIX xLeft;
    FIX yTop;
    FIX xRight;
    FIX yBottom;
} RECTFX;
#define PD_BEGINSUBPATH 0x00000001
#define PD_ENDSUBPATH 0x00000002
#define PD_RESETSTYLE 0x00000004
#define PD_CLOSEFIGURE 0x00000008
#define PD_BEZIERS 0x00000010
// PATHDATA, 16 bytes: +0 flags (PD_*), +4 count, +8 pptfx
typedef struct _PATHDATA {
    FLONG flags;
    ULONG count;
    POINTFIX* pptfx;
} PATHDATA, *PPATHDATA;
static_assert(sizeof(PATHDATA) == 16 && offsetof(PATHDATA, pptfx) == 8);
typedef RECTFX* PRECTFX;
static_assert(sizeof(POINTFIX) == 8 && sizeof(RECTFX) == 16);
// PATHOBJ.fl
#define PO_BEZIERS 0x00000001
#define PO_ELLIPSE 0x00000002
#define PO_ALL_INTEGERS 0x00000004
#define PO_ENUM_AS_INTEGERS 0x00000008
// Fill options of DrvFillPath and DrvStrokeAndFillPath.
#define FP_ALTERNATEMODE 0x00000001
#define FP_WINDINGMODE 0x00000002

// ENUMRECTS, what CLIPOBJ_bEnum writes: +0 c, +4 arcl[c]
typedef struct _ENUMRECTS {
    ULONG c;
    RECTL arcl[1];
} ENUMRECTS;
static_assert(sizeof(ENUMRECTS) == 20 && offsetof(ENUMRECTS, arcl) == 4);
// Enumeration order of CLIPOBJ_cEnumStart.
#define CD_RIGHTDOWN 0x00000000
#define CD_LEFTDOWN 0x00000001
#define CD_RIGHTUP 0x00000002
#define CD_LEFTUP 0x00000003
#define CD_ANY 0x00000004
// CLIPOBJ.iFComplexity and iMode, fjOptions
#define FC_RECT 1
#define FC_RECT4 2
#define FC_COMPLEX 3
#define TC_PATHOBJ 2
#define OC_BANK_CLIP 1

// GLYPHBITS: +0 ptlOrigin (top left of the bitmap from the glyph origin),
// +8 sizlBitmap, +16 aj: 1-bit rows of (cx + 7) / 8 bytes, top row first.
typedef struct _GLYPHBITS {
    POINTL ptlOrigin;
    SIZEL sizlBitmap;
    BYTE aj[1];
} GLYPHBITS;
static_assert(offsetof(GLYPHBITS, sizlBitmap) == 8 && offsetof(GLYPHBITS, aj) == 16);
// GLYPHDEF, 8 bytes: the glyph's bits (FO_GLYPHBITS) or its outline (FO_PATHOBJ).
typedef union _GLYPHDEF {
    GLYPHBITS* pgb;
    PATHOBJ* ppo;
} GLYPHDEF;
// GLYPHPOS, 24 bytes: +0 hg, +8 pgdf, +16 ptl (the glyph origin on the surface)
typedef struct _GLYPHPOS {
    HGLYPH hg;
    GLYPHDEF* pgdf;
    POINTL ptl;
} GLYPHPOS, *PGLYPHPOS;
static_assert(sizeof(GLYPHPOS) == 24 && offsetof(GLYPHPOS, pgdf) == 8 && offsetof(GLYPHPOS, ptl) == 16);

// POINTQF, 16 bytes: a point in 32.32 fixed point.
typedef struct _POINTQF {
    LARGE_INTEGER x;
    LARGE_INTEGER y;
} POINTQF;
// GLYPHDATA, 64 bytes: what FONTOBJ_cGetGlyphs hands out for one glyph.
//   +0 gdf (its bits or outline) +8 hg +12 fxD (advance along the baseline)
//   +16 fxA (left bearing) +20 fxAB (right edge of the ink) +24 fxInkTop
//   +28 fxInkBottom (ink above and below the baseline; 28.4) +32 rclInk (the
//   ink box from the glyph origin, device pixels) +48 ptqD (the advance
//   vector on the device, 32.32)
typedef struct _GLYPHDATA {
    GLYPHDEF gdf;
    HGLYPH hg;
    FIX fxD;
    FIX fxA;
    FIX fxAB;
    FIX fxInkTop;
    FIX fxInkBottom;
    RECTL rclInk;
    POINTQF ptqD;
} GLYPHDATA;
static_assert(sizeof(GLYPHDATA) == 64 && offsetof(GLYPHDATA, hg) == 8 && offsetof(GLYPHDATA, rclInk) == 32);
static_assert(offsetof(GLYPHDATA, ptqD) == 48);

// ---------------------------------------------------------------- font metrics

typedef SHORT FWORD;  // font design units
typedef LONG_PTR PTRDIFF;

// IFIMETRICS, 224 bytes; the names it points at (byte offsets from its
// start, UTF-16, NUL-ended) follow it in the same block, cjThis bytes long.
//   +0 cjThis +4 cjIfiExtra +8 dpwszFamilyName +16 dpwszStyleName
//   +24 dpwszFaceName +32 dpwszUniqueName +40 dpFontSim +48 lEmbedId
//   +52 lItalicAngle +56 lCharBias +64 dpCharSets +72 jWinCharSet
//   +73 jWinPitchAndFamily +74 usWinWeight +76 flInfo +80 fsSelection
//   +82 fsType +84 fwdUnitsPerEm +86 fwdLowestPPEm +88 fwdWinAscender
//   +90 fwdWinDescender +92 fwdMacAscender +94 fwdMacDescender
//   +96 fwdMacLineGap +98 fwdTypoAscender +100 fwdTypoDescender
//   +102 fwdTypoLineGap +104 fwdAveCharWidth +106 fwdMaxCharInc
//   +108 fwdCapHeight +110 fwdXHeight +112 fwdSubscriptXSize .. +126
//   fwdSuperscriptYOffset +128 fwdUnderscoreSize +130 fwdUnderscorePosition
//   +132 fwdStrikeoutSize +134 fwdStrikeoutPosition +136 chFirstChar
//   +137 chLastChar +138 chDefaultChar +139 chBreakChar +140 wcFirstChar
//   +142 wcLastChar +144 wcDefaultChar +146 wcBreakChar +148 ptlBaseline
//   +156 ptlAspect +164 ptlCaret +172 rclFontBox +188 achVendId[4]
//   +192 cKerningPairs +196 ulPanoseCulture +200 panose +216 Align
typedef struct _IFIMETRICS {
    ULONG cjThis;
    ULONG cjIfiExtra;
    PTRDIFF dpwszFamilyName;
    PTRDIFF dpwszStyleName;
    PTRDIFF dpwszFaceName;
    PTRDIFF dpwszUniqueName;
    PTRDIFF dpFontSim;
    LONG lEmbedId;
    LONG lItalicAngle;
    LONG lCharBias;
    PTRDIFF dpCharSets;
    BYTE jWinCharSet;
    BYTE jWinPitchAndFamily;
    USHORT usWinWeight;
    ULONG flInfo;
    USHORT fsSelection;
    USHORT fsType;
    FWORD fwdUnitsPerEm;
    FWORD fwdLowestPPEm;
    FWORD fwdWinAscender;
    FWORD fwdWinDescender;
    FWORD fwdMacAscender;
    FWORD fwdMacDescender;
    FWORD fwdMacLineGap;
    FWORD fwdTypoAscender;
    FWORD fwdTypoDescender;
    FWORD fwdTypoLineGap;
    FWORD fwdAveCharWidth;
    FWORD fwdMaxCharInc;
    FWORD fwdCapHeight;
    FWORD fwdXHeight;
    FWORD fwdSubscriptXSize;
    FWORD fwdSubscriptYSize;
    FWORD fwdSubscriptXOffset;
    FWORD fwdSubscriptYOffset;
    FWORD fwdSuperscriptXSize;
    FWORD fwdSuperscriptYSize;
    FWORD fwdSuperscriptXOffset;
    FWORD fwdSuperscriptYOffset;
    FWORD fwdUnderscoreSize;
    FWORD fwdUnderscorePosition;
    FWORD fwdStrikeoutSize;
    FWORD fwdStrikeoutPosition;
    BYTE chFirstChar;
    BYTE chLastChar;
    BYTE chDefaultChar;
    BYTE chBreakChar;
    WCHAR wcFirstChar;
    WCHAR wcLastChar;
    WCHAR wcDefaultChar;
    WCHAR wcBreakChar;
    POINTL ptlBaseline;
    POINTL ptlAspect;
    POINTL ptlCaret;
    RECTL rclFontBox;
    BYTE achVendId[4];
    ULONG cKerningPairs;
    ULONG ulPanoseCulture;
    PANOSE panose;
    PVOID Align;
} IFIMETRICS, *PIFIMETRICS;
static_assert(sizeof(IFIMETRICS) == 224 && offsetof(IFIMETRICS, dpwszFaceName) == 24);
static_assert(offsetof(IFIMETRICS, dpCharSets) == 64 && offsetof(IFIMETRICS, jWinCharSet) == 72);
static_assert(offsetof(IFIMETRICS, usWinWeight) == 74 && offsetof(IFIMETRICS, fsType) == 82);
static_assert(offsetof(IFIMETRICS, fwdUnitsPerEm) == 84 && offsetof(IFIMETRICS, fwdWinAscender) == 88);
static_assert(offsetof(IFIMETRICS, fwdWinDescender) == 90 && offsetof(IFIMETRICS, fwdAveCharWidth) == 104);
static_assert(offsetof(IFIMETRICS, fwdStrikeoutPosition) == 134 && offsetof(IFIMETRICS, chFirstChar) == 136);
static_assert(offsetof(IFIMETRICS, wcDefaultChar) == 144 && offsetof(IFIMETRICS, ptlBaseline) == 148);
static_assert(offsetof(IFIMETRICS, rclFontBox) == 172 && offsetof(IFIMETRICS, achVendId) == 188);
static_assert(offsetof(IFIMETRICS, panose) == 200 && offsetof(IFIMETRICS, Align) == 216);

// IFIMETRICS.fsType: embedding rights.
#define FM_TYPE_LICENSED 0x0002
#define FM_READONLY_EMBED 0x0004
#define FM_EDITABLE_EMBED 0x0008
#define FM_NO_EMBEDDING FM_TYPE_LICENSED

// FD_KERNINGPAIR, 6 bytes: +0 wcFirst, +2 wcSecond, +4 fwdKern.
typedef struct _FD_KERNINGPAIR {
    WCHAR wcFirst;
    WCHAR wcSecond;
    FWORD fwdKern;
} FD_KERNINGPAIR;
static_assert(sizeof(FD_KERNINGPAIR) == 6 && offsetof(FD_KERNINGPAIR, fwdKern) == 4);

// Modes of DrvQueryFontTree.
#define QFT_LIGATURES 1L
#define QFT_KERNPAIRS 2L
#define QFT_GLYPHSET 3L

// XFORMOBJ: opaque to the driver (read through XFORMOBJ_iGetXform).
typedef struct _XFORMOBJ {
    ULONG ulReserved;
} XFORMOBJ;
// XFORML, 24 bytes: +0 eM11 +4 eM12 +8 eM21 +12 eM22 +16 eDx +20 eDy
typedef struct _XFORML {
    FLOATL eM11;
    FLOATL eM12;
    FLOATL eM21;
    FLOATL eM22;
    FLOATL eDx;
    FLOATL eDy;
} XFORML, *PXFORML;
static_assert(sizeof(XFORML) == 24 && offsetof(XFORML, eDy) == 20);
#define GX_IDENTITY 0
#define GX_OFFSET 1
#define GX_SCALE 2
#define GX_GENERAL 3

// LINEATTRS, 40 bytes: +0 fl +4 iJoin +8 iEndCap +12 elWidth +16 eMiterLimit
// +20 cstyle +24 pstyle +32 elStyleState
typedef union _FLOAT_LONG {
    FLOATL e;
    LONG l;
} FLOAT_LONG;
typedef struct _LINEATTRS {
    FLONG fl;
    ULONG iJoin;
    ULONG iEndCap;
    FLOAT_LONG elWidth;
    FLOATL eMiterLimit;
    ULONG cstyle;
    FLOAT_LONG* pstyle;
    FLOAT_LONG elStyleState;
} LINEATTRS;
static_assert(sizeof(LINEATTRS) == 40 && offsetof(LINEATTRS, pstyle) == 24);
#define LA_GEOMETRIC 0x00000001
#define LA_ALTERNATE 0x00000002
#define LA_STARTGAP 0x00000004
#define LA_STYLED 0x00000008
#define JOIN_ROUND 0
#define JOIN_BEVEL 1
#define JOIN_MITER 2
#define ENDCAP_ROUND 0
#define ENDCAP_SQUARE 1
#define ENDCAP_BUTT 2

// Hatch styles (HS_HORIZONTAL ..., wingdi.h): DrvRealizeBrush's iHatch
// below HS_DDI_MAX names one of them.
#define HS_DDI_MAX 6

// Stretch modes of EngStretchBlt and DrvStretchBlt: BLACKONWHITE ...
// HALFTONE (wingdi.h).

// COLORADJUSTMENT, 24 bytes (twelve WORDs).
typedef struct tagCOLORADJUSTMENT {
    WORD caSize;
    WORD caFlags;
    WORD caIlluminantIndex;
    WORD caRedGamma;
    WORD caGreenGamma;
    WORD caBlueGamma;
    WORD caReferenceBlack;
    WORD caReferenceWhite;
    SHORT caContrast;
    SHORT caBrightness;
    SHORT caColorfulness;
    SHORT caRedGreenTint;
} COLORADJUSTMENT;
static_assert(sizeof(COLORADJUSTMENT) == 24);

// Raster operations of the MIX word (low byte foreground, second byte
// background): R2_BLACK ... R2_WHITE (wingdi.h).

// Local time of EngQueryLocalTime, 16 bytes.
typedef struct _ENG_TIME_FIELDS {
    USHORT usYear;
    USHORT usMonth;
    USHORT usDay;
    USHORT usHour;
    USHORT usMinute;
    USHORT usSecond;
    USHORT usMilliseconds;
    USHORT usWeekday;  // 0 Sunday
} ENG_TIME_FIELDS, *PENG_TIME_FIELDS;
static_assert(sizeof(ENG_TIME_FIELDS) == 16);

// ---------------------------------------------------------------- DDI prototypes
//
// The types of the driver's exports and of the table entries the engine
// calls; a driver defines the functions, the engine calls them through
// DRVENABLEDATA.

typedef BOOL (*PFN_DrvEnableDriver)(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded);
typedef void (*PFN_DrvDisableDriver)(void);
typedef BOOL (*PFN_DrvQueryDriverInfo)(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded);
typedef DHPDEV (*PFN_DrvEnablePDEV)(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns,
                                     ULONG cjCaps, ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev,
                                     LPWSTR pwszDeviceName, HANDLE hDriver);
typedef void (*PFN_DrvCompletePDEV)(DHPDEV dhpdev, HDEV hdev);
typedef void (*PFN_DrvDisablePDEV)(DHPDEV dhpdev);
typedef BOOL (*PFN_DrvResetPDEV)(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
typedef HSURF (*PFN_DrvEnableSurface)(DHPDEV dhpdev);
typedef void (*PFN_DrvDisableSurface)(DHPDEV dhpdev);
typedef BOOL (*PFN_DrvStartDoc)(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
// DrvEndDoc flags: the application aborted the document (AbortDoc).
#define ED_ABORTDOC 0x00000001
typedef BOOL (*PFN_DrvEndDoc)(SURFOBJ* pso, FLONG fl);
typedef BOOL (*PFN_DrvStartPage)(SURFOBJ* pso);
typedef BOOL (*PFN_DrvSendPage)(SURFOBJ* pso);
typedef BOOL (*PFN_DrvStartBanding)(SURFOBJ* pso, POINTL* pptl);
typedef BOOL (*PFN_DrvNextBand)(SURFOBJ* pso, POINTL* pptl);
typedef BOOL (*PFN_DrvBitBlt)(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                              RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                              ROP4 rop4);
typedef BOOL (*PFN_DrvCopyBits)(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                                POINTL* pptlSrc);
typedef BOOL (*PFN_DrvStretchBlt)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                  COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                                  POINTL* pptlMask, ULONG iMode);
typedef BOOL (*PFN_DrvStretchBltROP)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                     XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                     RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, ROP4 rop4);
typedef BOOL (*PFN_DrvStrokePath)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                                  POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
typedef BOOL (*PFN_DrvFillPath)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                                MIX mix, FLONG flOptions);
typedef BOOL (*PFN_DrvStrokeAndFillPath)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                         BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                         POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions);
typedef BOOL (*PFN_DrvRealizeBrush)(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                                    XLATEOBJ* pxlo, ULONG iHatch);
typedef ULONG (*PFN_DrvDitherColor)(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul);
typedef ULONG (*PFN_DrvEscape)(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
typedef ULONG (*PFN_DrvGetGlyphMode)(DHPDEV dhpdev, FONTOBJ* pfo);
typedef PIFIMETRICS (*PFN_DrvQueryFont)(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid);
typedef LONG (*PFN_DrvQueryFontData)(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv,
                                     ULONG cjSize);
typedef PVOID (*PFN_DrvQueryFontTree)(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR* pid);
typedef HANDLE (*PFN_DrvIcmCreateColorTransform)(DHPDEV dhpdev, LPLOGCOLORSPACEW pLogColorSpace, PVOID pvSourceProfile,
                                                 ULONG cjSourceProfile, PVOID pvDestProfile, ULONG cjDestProfile,
                                                 PVOID pvTargetProfile, ULONG cjTargetProfile, DWORD dwReserved);
typedef BOOL (*PFN_DrvIcmDeleteColorTransform)(DHPDEV dhpdev, HANDLE hcmXform);
typedef BOOL (*PFN_DrvQueryAdvanceWidths)(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths,
                                          ULONG cGlyphs);
typedef BOOL (*PFN_DrvTextOut)(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                               RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);

#define FD_ERROR 0xFFFFFFFF
#define QAW_GETWIDTHS 0
#define QAW_GETEASYWIDTHS 1
#define DCR_SOLID 0
#define DCR_DRIVER 1
#define DCR_HALFTONE 2

// ---------------------------------------------------------------- engine services

#ifdef __cplusplus
extern "C" {
#endif

// Surfaces. A bitmap of width x height in one of the BMF_* formats, rows of
// (width x bits + 31) / 32 x 4 bytes; BMF_TOPDOWN lays row 0 first (positive
// lDelta), otherwise the last row comes first in memory (negative lDelta,
// pvScan0 on the last stride). The bits are zeroed unless BMF_NOZEROINIT.
// pvBits must be null (caller memory is not supported). Null with
// ERROR_INVALID_PARAMETER for a bad format or size, ERROR_NOT_ENOUGH_MEMORY
// when the bits cannot be had (the PLAT_FAULT_ALLOC fault, or
// PlatEngineSetBitmapLimit).
HBITMAP_ENG EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits);
// A device-managed surface of that size and format (no bits).
HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat);
// Associates a surface with a device: sets the surface's hdev, its dhpdev
// (the PDEV the engine gave the device) and the hook mask. FALSE with
// ERROR_INVALID_HANDLE for an unknown surface.
BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
// Marks a bitmap as the band surface of a banding device.
BOOL EngMarkBandingSurface(HSURF hsurf);
// The SURFOBJ of a surface (one lock count more), or null.
SURFOBJ* EngLockSurface(HSURF hsurf);
void EngUnlockSurface(SURFOBJ* pso);
// Deletes a surface (its bits too); FALSE for an unknown handle.
BOOL EngDeleteSurface(HSURF hsurf);
// Fills a rectangle of a bitmap with a colour index (clipped to the bitmap);
// FALSE for a surface that is not an engine bitmap. A null surface or
// rectangle faults on Windows: the stand-in aborts with a message.
BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor);

// Palettes. PAL_INDEXED takes cColors entries of pulColors (0x00RRGGBB);
// PAL_RGB and PAL_BGR take none. Null with ERROR_INVALID_PARAMETER for
// another mode, no colours for an indexed one, or a count above 65,536.
HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen, FLONG flBlue);
BOOL EngDeletePalette(HPALETTE hpal);

// Time and text.
// The local time of the machine (its fixed time when one is set).
void EngQueryLocalTime(PENG_TIME_FIELDS ptf);
// The machine's OEM and ANSI code pages (either pointer may be null).
void EngGetCurrentCodePage(PUSHORT OemCodePage, PUSHORT AnsiCodePage);
// Converts BytesInUnicodeString / 2 UTF-16 units into the ANSI code page,
// writing at most MaxBytesInMultiByteString bytes and no terminator; a
// character whose bytes do not fit completely is not written. The count
// written goes to *BytesInMultiByteString (may be null). Units without a
// mapping become the code page's default character.
void EngUnicodeToMultiByteN(LPSTR MultiByteString, ULONG MaxBytesInMultiByteString, PULONG BytesInMultiByteString,
                            LPCWSTR UnicodeString, ULONG BytesInUnicodeString);
// The reverse: bytes of the ANSI code page into at most
// MaxBytesInUnicodeString bytes of UTF-16, no terminator.
void EngMultiByteToUnicodeN(LPWSTR UnicodeString, ULONG MaxBytesInUnicodeString, PULONG BytesInUnicodeString,
                            LPCSTR MultiByteString, ULONG BytesInMultiByteString);

// Pixel operations on engine bitmaps (plat_engine_pixels.cpp).
//
// Pixels are computed for every format (BMF_1BPP .. BMF_32BPP; 16-bit
// pixels are 5-5-5, 24- and 32-bit pixels are 0x00RRGGBB, stored blue,
// green, red). A source pixel becomes a destination pixel through the
// XLATEOBJ: an indexed source (1, 4, 8 bits) with a table takes the table's
// entry (0 past cEntries); an indexed source without one keeps its index
// (the destination must be indexed too); a colour source (16, 24, 32 bits)
// is converted to the destination's colour format, and to 1 bit by a
// threshold on its brightness (white, 1, from 128 of 255). Other
// conversions fail with ERROR_NOT_SUPPORTED. ROP4: the low byte is the
// ROP3 where the mask is 1 (or with no mask), the high byte where it is 0;
// every ROP3 is evaluated bit by bit over the pixel values. Pixels are
// clipped to the destination bitmap, the CLIPOBJ and, for a source or
// mask pixel that falls outside its bitmap, left untouched. A destination
// rectangle whose right is left of its left (bottom above top) is mirrored.
// A device surface (STYPE_DEVICE) is never touched directly: the engine
// calls back the DrvCopyBits of the driver that owns it, reading it into
// (or writing it from) an engine bitmap. FALSE with ERROR_INVALID_PARAMETER
// for an unknown surface or a bad argument.
BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc);
// ROP4 transfers with source, pattern (the BRUSHOBJ's solid colour or its
// pattern tiled from pptlBrush) and a 1-bit mask read from pptlMask.
BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
// Stretching by nearest neighbour (every mode; HALFTONE onto 1 bit uses the
// brightness threshold above). A mask selects the source where it is 1
// (ROP4 0xAACC). The colour adjustment and the halftone origin are not used.
BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode);
BOOL EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                      ULONG iMode, BRUSHOBJ* pbo, DWORD rop4);

// The engine's own drawing of paths and text (plat_engine_fallback.cpp).
// Each call is recorded (PlatEngineGetCalls); paths are not rasterised.
// EngTextOut fills the opaque rectangle with its brush and draws each
// glyph's bits with the foreground brush: the bits of the font's glyph of
// that handle when the font is an engine font (failures set for the
// driver's FONTOBJ_cGetGlyphs do not apply), else the bits the string's
// GLYPHPOS holds (glyphs without them draw nothing).
BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* plineattrs, MIX mix);
BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                 FLONG flOptions);
BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                          FLONG flOptions);
BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);

// Paths (plat_engine_path.cpp). A path is a list of figures; each figure
// has a start point and runs of straight or Bezier segments (3 points
// each), and may be closed. cCurves counts the segments; fl has PO_BEZIERS
// when one is a Bezier and PO_ALL_INTEGERS when every point is a whole
// pixel. EngCreatePath gives an empty path (null when no memory);
// EngDeletePath frees one made by EngCreatePath or CLIPOBJ_ppoGetPath
// (any other pointer is ignored).
PATHOBJ* EngCreatePath(void);
void EngDeletePath(PATHOBJ* ppo);
// Starts a new figure at ptfx.
BOOL PATHOBJ_bMoveTo(PATHOBJ* ppo, POINTFIX ptfx);
// Appends straight segments to the current figure (after a closed figure:
// to a new one from its start point). FALSE without a figure.
BOOL PATHOBJ_bPolyLineTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx);
// Appends cptfx / 3 Bezier segments; FALSE when cptfx is not a multiple of 3.
BOOL PATHOBJ_bPolyBezierTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx);
BOOL PATHOBJ_bCloseFigure(PATHOBJ* ppo);
// Enumeration: each PATHDATA is one run of points of one figure, all
// straight or all Bezier (PD_BEZIERS). The first run of a figure has
// PD_BEGINSUBPATH | PD_RESETSTYLE and the start point as its first point;
// the last has PD_ENDSUBPATH, and PD_CLOSEFIGURE when the figure is closed.
// A run holds at most the path's batch size of points
// (PlatEngineSetPathBatch). bEnum answers TRUE while more runs follow; a
// path without figures gives count 0 and FALSE.
void PATHOBJ_vEnumStart(PATHOBJ* ppo);
BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd);
// The smallest rectangle holding every point (control points included),
// in 28.4; zero for an empty path.
void PATHOBJ_vGetBounds(PATHOBJ* ppo, PRECTFX prectfx);

// Engine objects (plat_engine_objects.cpp).
//
// Clip regions: CLIPOBJ_cEnumStart (iType CT_RECTANGLES) orders the
// region's rectangles by iDirection (CD_ANY: as stored) and answers their
// count, 0xFFFFFFFF when cLimit is not 0 and the count exceeds it; with
// bAll FALSE the rectangles are cut to rclBounds. A trivial clip
// enumerates rclBounds. CLIPOBJ_bEnum writes an ENUMRECTS of as many
// rectangles as cj bytes hold (at most the clip's batch size,
// PlatEngineSetClipBatch) and answers TRUE while more follow.
ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit);
BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul);
// The region's outline: one closed figure of 3 straight segments per
// rectangle. The caller frees it with EngDeletePath; null when no memory.
PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* pco);
// The transform's class (GX_IDENTITY, GX_OFFSET, GX_SCALE, GX_GENERAL) and
// its matrix into pxform (may be null); DDI_ERROR for an unknown object.
ULONG XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform);
// A translation's entry for iColor: the table's entry (0 past cEntries),
// or iColor itself without a table.
ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor);
// Memory for the driver's realisation of a brush (cj bytes, not cleared),
// owned by the brush and freed with it; a second call replaces the first.
// Null when no memory (and for more than 16 MB).
PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj);
// The driver's realisation of a pattern or hatch brush: the one it made
// before, or a new one: the engine calls the DrvRealizeBrush of the driver
// that owns the brush's target surface (from the DDI table the driver's
// DrvEnableDriver gave) with the target, the pattern surface, no mask, the
// pattern's XLATEOBJ and the hatch style (HS_DDI_MAX for a pattern brush).
// Null for a solid brush, when the driver fails or when no driver is known.
PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo);
// iSolidColor of a solid brush, 0xFFFFFFFF for a pattern.
ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo);
// Strings: with pgp set every glyph is in it and bEnum gives them all at
// once; with pgp null bEnum gives the glyphs in batches of the string's
// batch size, answering TRUE while more follow (*pc 0 and FALSE at the
// end). DDI_ERROR for an unknown string.
void STROBJ_vEnumStart(STROBJ* pstro);
BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos);

// Fonts (plat_engine_font.cpp). A font object is a face of the engine's
// font list realised under a transform (PlatEngineCreateFont).
// The font's metrics and names; null for a font object the engine did not make.
IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo);
// The font's notional-to-device transform (x' = x eM11 + y eM21,
// y' = x eM12 + y eM22, device y pointing down, notional y pointing down
// too: an upright font has eM11 and eM22 positive). Null for a font object
// the engine did not make or one without a transform.
XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo);
// One glyph's data (cGlyph is taken as 1): *ppvGlyph receives a GLYPHDATA
// whose gdf.pgb (FO_GLYPHBITS) or gdf.ppo (FO_PATHOBJ, a path in 28.4 from
// the glyph origin) holds the glyph. What it hands out stays valid until
// the next call for the same font (then it is freed). Answers 1, or 0 with
// ERROR_INVALID_PARAMETER for bad arguments or another mode and
// ERROR_NOT_ENOUGH_MEMORY when the glyph cannot be had (a failure set for
// it with PlatEngineSetGlyphFailure, or a bitmap over 4 MB); *ppvGlyph is
// untouched then.
ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph);

#ifdef __cplusplus
}
#endif
