// Device mode (DEVMODEW) and the GDI constants of its fields.
#pragma once

#include "windef.h"

#define CCHDEVICENAME 32
#define CCHFORMNAME 32
#define DM_SPECVERSION 0x0401

// dmFields bits
#define DM_ORIENTATION 0x00000001L
#define DM_PAPERSIZE 0x00000002L
#define DM_PAPERLENGTH 0x00000004L
#define DM_PAPERWIDTH 0x00000008L
#define DM_SCALE 0x00000010L
#define DM_POSITION 0x00000020L
#define DM_NUP 0x00000040L
#define DM_DISPLAYORIENTATION 0x00000080L
#define DM_COPIES 0x00000100L
#define DM_DEFAULTSOURCE 0x00000200L
#define DM_PRINTQUALITY 0x00000400L
#define DM_COLOR 0x00000800L
#define DM_DUPLEX 0x00001000L
#define DM_YRESOLUTION 0x00002000L
#define DM_TTOPTION 0x00004000L
#define DM_COLLATE 0x00008000L
#define DM_FORMNAME 0x00010000L
#define DM_LOGPIXELS 0x00020000L
#define DM_BITSPERPEL 0x00040000L
#define DM_PELSWIDTH 0x00080000L
#define DM_PELSHEIGHT 0x00100000L
#define DM_DISPLAYFLAGS 0x00200000L
#define DM_DISPLAYFREQUENCY 0x00400000L
#define DM_ICMMETHOD 0x00800000L
#define DM_ICMINTENT 0x01000000L
#define DM_MEDIATYPE 0x02000000L
#define DM_DITHERTYPE 0x04000000L
#define DM_PANNINGWIDTH 0x08000000L
#define DM_PANNINGHEIGHT 0x10000000L
#define DM_DISPLAYFIXEDOUTPUT 0x20000000L

#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
#define DMCOLOR_MONOCHROME 1
#define DMCOLOR_COLOR 2
#define DMDUP_SIMPLEX 1
#define DMDUP_VERTICAL 2
#define DMDUP_HORIZONTAL 3
#define DMCOLLATE_FALSE 0
#define DMCOLLATE_TRUE 1
#define DMTT_BITMAP 1
#define DMTT_DOWNLOAD 2
#define DMTT_SUBDEV 3
#define DMTT_DOWNLOAD_OUTLINE 4
#define DMRES_DRAFT (-1)
#define DMRES_LOW (-2)
#define DMRES_MEDIUM (-3)
#define DMRES_HIGH (-4)
#define DMPAPER_LETTER 1
#define DMPAPER_LEGAL 5
#define DMPAPER_A3 8
#define DMPAPER_A4 9
#define DMPAPER_A5 11
#define DMPAPER_B4 12
#define DMPAPER_B5 13
#define DMPAPER_A6 70
#define DMPAPER_USER 256
#define DMBIN_UPPER 1
#define DMBIN_ONLYONE 1
#define DMBIN_LOWER 2
#define DMBIN_MIDDLE 3
#define DMBIN_MANUAL 4
#define DMBIN_ENVELOPE 5
#define DMBIN_ENVMANUAL 6
#define DMBIN_AUTO 7
#define DMBIN_TRACTOR 8
#define DMBIN_SMALLFMT 9
#define DMBIN_LARGEFMT 10
#define DMBIN_LARGECAPACITY 11
#define DMBIN_CASSETTE 14
#define DMBIN_FORMSOURCE 15
#define DMBIN_USER 256
#define DMMEDIA_STANDARD 1
#define DMMEDIA_TRANSPARENCY 2
#define DMMEDIA_GLOSSY 3
#define DMMEDIA_USER 256
#define DMICMMETHOD_NONE 1
#define DMICMMETHOD_SYSTEM 2
#define DMICMMETHOD_DRIVER 3
#define DMICMMETHOD_DEVICE 4
#define DMICM_SATURATE 1
#define DMICM_CONTRAST 2
#define DMICM_COLORIMETRIC 3
#define DMICM_ABS_COLORIMETRIC 4

// DEVMODEW, 220 bytes; the driver's private bytes (dmDriverExtra) follow it.
//   +0   dmDeviceName[32]      +64  dmSpecVersion   +66 dmDriverVersion
//   +68  dmSize                +70  dmDriverExtra   +72 dmFields
//   +76  dmOrientation | dmPosition.x               +78 dmPaperSize
//   +80  dmPaperLength | dmPosition.y               +82 dmPaperWidth
//   +84  dmScale | dmDisplayOrientation             +86 dmCopies
//   +88  dmDefaultSource | dmDisplayFixedOutput     +90 dmPrintQuality
//   +92  dmColor  +94 dmDuplex  +96 dmYResolution  +98 dmTTOption  +100 dmCollate
//   +102 dmFormName[32]        +166 dmLogPixels     +168 dmBitsPerPel
//   +172 dmPelsWidth  +176 dmPelsHeight  +180 dmDisplayFlags | dmNup
//   +184 dmDisplayFrequency  +188 dmICMMethod  +192 dmICMIntent  +196 dmMediaType
//   +200 dmDitherType  +204 dmReserved1  +208 dmReserved2
//   +212 dmPanningWidth  +216 dmPanningHeight
typedef struct _devicemodeW {
    WCHAR dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    union {
        struct {
            short dmOrientation;
            short dmPaperSize;
            short dmPaperLength;
            short dmPaperWidth;
            short dmScale;
            short dmCopies;
            short dmDefaultSource;
            short dmPrintQuality;
        };
        struct {
            POINTL dmPosition;
            DWORD dmDisplayOrientation;
            DWORD dmDisplayFixedOutput;
        };
    };
    short dmColor;
    short dmDuplex;
    short dmYResolution;
    short dmTTOption;
    short dmCollate;
    WCHAR dmFormName[CCHFORMNAME];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    union {
        DWORD dmDisplayFlags;
        DWORD dmNup;
    };
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
} DEVMODEW, *PDEVMODEW, *LPDEVMODEW;

static_assert(sizeof(DEVMODEW) == 220);
static_assert(offsetof(DEVMODEW, dmSpecVersion) == 64);
static_assert(offsetof(DEVMODEW, dmDriverVersion) == 66);
static_assert(offsetof(DEVMODEW, dmSize) == 68);
static_assert(offsetof(DEVMODEW, dmDriverExtra) == 70);
static_assert(offsetof(DEVMODEW, dmFields) == 72);
static_assert(offsetof(DEVMODEW, dmOrientation) == 76);
static_assert(offsetof(DEVMODEW, dmPaperSize) == 78);
static_assert(offsetof(DEVMODEW, dmPaperLength) == 80);
static_assert(offsetof(DEVMODEW, dmPaperWidth) == 82);
static_assert(offsetof(DEVMODEW, dmScale) == 84);
static_assert(offsetof(DEVMODEW, dmCopies) == 86);
static_assert(offsetof(DEVMODEW, dmDefaultSource) == 88);
static_assert(offsetof(DEVMODEW, dmPrintQuality) == 90);
static_assert(offsetof(DEVMODEW, dmPosition) == 76);
static_assert(offsetof(DEVMODEW, dmDisplayOrientation) == 84);
static_assert(offsetof(DEVMODEW, dmDisplayFixedOutput) == 88);
static_assert(offsetof(DEVMODEW, dmColor) == 92);
static_assert(offsetof(DEVMODEW, dmDuplex) == 94);
static_assert(offsetof(DEVMODEW, dmYResolution) == 96);
static_assert(offsetof(DEVMODEW, dmTTOption) == 98);
static_assert(offsetof(DEVMODEW, dmCollate) == 100);
static_assert(offsetof(DEVMODEW, dmFormName) == 102);
static_assert(offsetof(DEVMODEW, dmLogPixels) == 166);
static_assert(offsetof(DEVMODEW, dmBitsPerPel) == 168);
static_assert(offsetof(DEVMODEW, dmPelsWidth) == 172);
static_assert(offsetof(DEVMODEW, dmPelsHeight) == 176);
static_assert(offsetof(DEVMODEW, dmDisplayFlags) == 180);
static_assert(offsetof(DEVMODEW, dmNup) == 180);
static_assert(offsetof(DEVMODEW, dmDisplayFrequency) == 184);
static_assert(offsetof(DEVMODEW, dmICMMethod) == 188);
static_assert(offsetof(DEVMODEW, dmICMIntent) == 192);
static_assert(offsetof(DEVMODEW, dmMediaType) == 196);
static_assert(offsetof(DEVMODEW, dmDitherType) == 200);
static_assert(offsetof(DEVMODEW, dmReserved1) == 204);
static_assert(offsetof(DEVMODEW, dmReserved2) == 208);
static_assert(offsetof(DEVMODEW, dmPanningWidth) == 212);
static_assert(offsetof(DEVMODEW, dmPanningHeight) == 216);

// LOGFONTW, 92 bytes: +0 lfHeight +4 lfWidth +8 lfEscapement
// +12 lfOrientation +16 lfWeight +20 lfItalic +21 lfUnderline
// +22 lfStrikeOut +23 lfCharSet +24 lfOutPrecision +25 lfClipPrecision
// +26 lfQuality +27 lfPitchAndFamily +28 lfFaceName[32]
#define LF_FACESIZE 32
typedef struct tagLOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;
static_assert(sizeof(LOGFONTW) == 92);
static_assert(offsetof(LOGFONTW, lfItalic) == 20 && offsetof(LOGFONTW, lfCharSet) == 23);
static_assert(offsetof(LOGFONTW, lfPitchAndFamily) == 27 && offsetof(LOGFONTW, lfFaceName) == 28);
#define FW_NORMAL 400
#define OUT_DEFAULT_PRECIS 0
#define OUT_STRING_PRECIS 1
#define CLIP_DEFAULT_PRECIS 0
#define CLIP_CHARACTER_PRECIS 1
#define CLIP_STROKE_PRECIS 2
#define DEFAULT_QUALITY 0
#define FW_BOLD 700
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
// Character sets (ANSI_CHARSET ...) are in winnls.h.

// PANOSE, 10 bytes: the typeface classification, one byte each.
typedef struct tagPANOSE {
    BYTE bFamilyType;
    BYTE bSerifStyle;
    BYTE bWeight;
    BYTE bProportion;
    BYTE bContrast;
    BYTE bStrokeVariation;
    BYTE bArmStyle;
    BYTE bLetterform;
    BYTE bMidline;
    BYTE bXHeight;
} PANOSE;
static_assert(sizeof(PANOSE) == 10);

// ---- font enumeration (EnumFontFamiliesW)
#define LF_FULLFACESIZE 64
// ENUMLOGFONTW, 284 bytes: +0 elfLogFont +92 elfFullName[64] +220 elfStyle[32]
typedef struct tagENUMLOGFONTW {
    LOGFONTW elfLogFont;
    WCHAR elfFullName[LF_FULLFACESIZE];
    WCHAR elfStyle[LF_FACESIZE];
} ENUMLOGFONTW, *LPENUMLOGFONTW;
static_assert(sizeof(ENUMLOGFONTW) == 284 && offsetof(ENUMLOGFONTW, elfStyle) == 220);
// TEXTMETRICW, 60 bytes: eleven LONGs (+0 tmHeight ... +40
// tmDigitizedAspectY), +44 tmFirstChar +46 tmLastChar +48 tmDefaultChar
// +50 tmBreakChar, +52 tmItalic +53 tmUnderlined +54 tmStruckOut
// +55 tmPitchAndFamily +56 tmCharSet.
typedef struct tagTEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
} TEXTMETRICW, *LPTEXTMETRICW;
static_assert(sizeof(TEXTMETRICW) == 60 && offsetof(TEXTMETRICW, tmFirstChar) == 44);
static_assert(offsetof(TEXTMETRICW, tmPitchAndFamily) == 55 && offsetof(TEXTMETRICW, tmCharSet) == 56);
// NEWTEXTMETRICW, 76 bytes: the TEXTMETRICW fields, then +60 ntmFlags
// +64 ntmSizeEM +68 ntmCellHeight +72 ntmAvgWidth.
typedef struct tagNEWTEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
    DWORD ntmFlags;
    UINT ntmSizeEM;
    UINT ntmCellHeight;
    UINT ntmAvgWidth;
} NEWTEXTMETRICW, *LPNEWTEXTMETRICW;
static_assert(sizeof(NEWTEXTMETRICW) == 76 && offsetof(NEWTEXTMETRICW, ntmFlags) == 60);
// Font types handed to a FONTENUMPROCW.
#define RASTER_FONTTYPE 0x0001
#define DEVICE_FONTTYPE 0x0002
#define TRUETYPE_FONTTYPE 0x0004
// tmPitchAndFamily bits; TMPF_FIXED_PITCH set means a variable-pitch font.
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04
#define TMPF_DEVICE 0x08
#define NTM_REGULAR 0x00000040
// lpelfe is an ENUMLOGFONTW, lpntme a NEWTEXTMETRICW; 0 stops the enumeration.
typedef int(CALLBACK* FONTENUMPROCW)(const LOGFONTW* lpelfe, const TEXTMETRICW* lpntme, DWORD FontType, LPARAM lParam);

// ---- logical colour spaces (image colour management)
typedef LONG FXPT2DOT30;
typedef LONG LCSCSTYPE;
typedef LONG LCSGAMUTMATCH;
// CIEXYZ, 12 bytes: +0 X, +4 Y, +8 Z in 2.30 fixed point.
typedef struct tagCIEXYZ {
    FXPT2DOT30 ciexyzX;
    FXPT2DOT30 ciexyzY;
    FXPT2DOT30 ciexyzZ;
} CIEXYZ;
// CIEXYZTRIPLE, 36 bytes: +0 red, +12 green, +24 blue end points.
typedef struct tagICEXYZTRIPLE {
    CIEXYZ ciexyzRed;
    CIEXYZ ciexyzGreen;
    CIEXYZ ciexyzBlue;
} CIEXYZTRIPLE;
// LOGCOLORSPACEW, 588 bytes: +0 lcsSignature +4 lcsVersion +8 lcsSize
// +12 lcsCSType +16 lcsIntent +20 lcsEndpoints +56 lcsGammaRed
// +60 lcsGammaGreen +64 lcsGammaBlue +68 lcsFilename[260]
typedef struct tagLOGCOLORSPACEW {
    DWORD lcsSignature;
    DWORD lcsVersion;
    DWORD lcsSize;
    LCSCSTYPE lcsCSType;
    LCSGAMUTMATCH lcsIntent;
    CIEXYZTRIPLE lcsEndpoints;
    DWORD lcsGammaRed;
    DWORD lcsGammaGreen;
    DWORD lcsGammaBlue;
    WCHAR lcsFilename[MAX_PATH];
} LOGCOLORSPACEW, *LPLOGCOLORSPACEW;
static_assert(sizeof(CIEXYZTRIPLE) == 36 && sizeof(LOGCOLORSPACEW) == 588);
static_assert(offsetof(LOGCOLORSPACEW, lcsEndpoints) == 20 && offsetof(LOGCOLORSPACEW, lcsGammaRed) == 56);
static_assert(offsetof(LOGCOLORSPACEW, lcsFilename) == 68);
#define LCS_SIGNATURE 0x50534F43  // 'PSOC'
#define LCS_CALIBRATED_RGB 0x00000000L
#define LCS_sRGB 0x73524742L                 // 'sRGB'
#define LCS_WINDOWS_COLOR_SPACE 0x57696E20L  // 'Win '
#define LCS_GM_BUSINESS 0x00000001L
#define LCS_GM_GRAPHICS 0x00000002L
#define LCS_GM_IMAGES 0x00000004L
#define LCS_GM_ABS_COLORIMETRIC 0x00000008L

// ---- device-mode exchange with the printer driver (DocumentPropertiesW fMode)
#define DM_UPDATE 1
#define DM_COPY 2
#define DM_PROMPT 4
#define DM_MODIFY 8
#define DM_IN_BUFFER DM_MODIFY
#define DM_IN_PROMPT DM_PROMPT
#define DM_OUT_BUFFER DM_COPY
#define DM_OUT_DEFAULT DM_UPDATE

// ---- device capabilities (DeviceCapabilitiesW fwCapability)
#define DC_FIELDS 1
#define DC_PAPERS 2
#define DC_PAPERSIZE 3
#define DC_MINEXTENT 4
#define DC_MAXEXTENT 5
#define DC_BINS 6
#define DC_DUPLEX 7
#define DC_SIZE 8
#define DC_EXTRA 9
#define DC_VERSION 10
#define DC_DRIVER 11
#define DC_BINNAMES 12
#define DC_ENUMRESOLUTIONS 13
#define DC_FILEDEPENDENCIES 14
#define DC_TRUETYPE 15
#define DC_PAPERNAMES 16
#define DC_ORIENTATION 17
#define DC_COPIES 18
#define DC_BINADJUST 19
#define DC_EMF_COMPLIANT 20
#define DC_DATATYPE_PRODUCED 21
#define DC_COLLATE 22
#define DC_MANUFACTURER 23
#define DC_MODEL 24
#define DC_PERSONALITY 25
#define DC_PRINTRATE 26
#define DC_PRINTRATEUNIT 27
#define DC_PRINTERMEM 28
#define DC_MEDIAREADY 29
#define DC_STAPLE 30
#define DC_PRINTRATEPPM 31
#define DC_COLORDEVICE 32
#define DC_NUP 33
#define DC_MEDIATYPENAMES 34
#define DC_MEDIATYPES 35

// ---- printer device contexts (plat_gdi_dc.cpp)
// DOCINFOW, 40 bytes: +0 cbSize +8 lpszDocName +16 lpszOutput +24 lpszDatatype +32 fwType
typedef struct _DOCINFOW {
    int cbSize;
    LPCWSTR lpszDocName;
    LPCWSTR lpszOutput;
    LPCWSTR lpszDatatype;
    DWORD fwType;
} DOCINFOW, *LPDOCINFOW;
static_assert(sizeof(DOCINFOW) == 40 && offsetof(DOCINFOW, lpszDocName) == 8 && offsetof(DOCINFOW, fwType) == 32);
#define SP_ERROR (-1)

#ifdef __cplusplus
extern "C" {
#endif

// A device context of the printer pwszDevice (pwszDriver and pszPort are not
// read; pdm, when given, is kept for the context, at most its dmSize +
// dmDriverExtra bytes). The printer is opened for use and its driver's
// interface library loaded; its DrvDocumentEvent hears CREATEDCPRE and
// CREATEDCPOST, and a failure (-1) of CREATEDCPRE fails the call. Null with
// the last error when the printer cannot be opened or the library loaded.
HDC CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm);
// DELETEDC to the driver, the library freed, the printer closed. 0 for a
// handle that names no device context.
BOOL DeleteDC(HDC hdc);
// Starts a document: the driver hears STARTDOC (a failure, -1, answers
// SP_ERROR and starts nothing), the spooler starts a job for it
// (StartDocPrinterW level 1 with the document name), the driver hears
// STARTDOCPOST. Answers the job id, or SP_ERROR.
int StartDocW(HDC hdc, const DOCINFOW* lpdi);
// STARTPAGE to the driver; a started document is needed. > 0, or SP_ERROR.
int StartPage(HDC hdc);
int EndPage(HDC hdc);
// ENDDOC to the driver, the spooler's job ended. > 0, or SP_ERROR without a
// document.
int EndDoc(HDC hdc);
// A printer escape on the context: handed to the handler a test or the
// print harness set for it (PlatSetDcEscapeHandler), whose answer is
// answered; without one, recorded (PlatGetEscapeRecord) and answered 0, as
// by a device that does not take it. A negative size, or a size with a null
// buffer, answers -1 (ERROR_INVALID_PARAMETER); an unknown context 0.
int ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData);

// Opens the printer pDevice for use, loads its driver's interface library
// (DRIVER_INFO_3W pConfigFile) and answers what its DrvDeviceCapabilities
// answers for (pDevice, fwCapability, pOutput, pDevMode); pPort is not read.
// -1 with the last error when the printer cannot be opened, the library or
// its export cannot be had.
int DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR pPort, WORD fwCapability, LPWSTR pOutput,
                        const DEVMODEW* pDevMode);

// The font families installed on the machine (the graphics engine's font
// list, plat_engine_test.h), on a display context from GetDC: with a null
// lpLogfont one call per family (its first face), else one per face of the
// family of that name (without case). Each call gets an ENUMLOGFONTW, a
// NEWTEXTMETRICW of the face at its em size and the font type; the
// enumeration stops when proc answers 0. Answers proc's last answer, 1 when
// nothing was enumerated, 0 (ERROR_INVALID_HANDLE) for another context and 0
// (ERROR_INVALID_PARAMETER) without proc.
int EnumFontFamiliesW(HDC hdc, LPCWSTR lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam);

#ifdef __cplusplus
}
#endif

// Printer escapes of ExtEscape (the standard codes a printer driver answers).
#define QUERYESCSUPPORT 8
#define SETCOPYCOUNT 17
#define PASSTHROUGH 19
#define GETTECHNOLOGY 20
#define GETDEVICEUNITS 42
// Ternary raster operations.
#define SRCCOPY 0x00CC0020

// ---- brushes, pens and the system colours (plat_gdi_objects.cpp)
struct HBRUSH__;
typedef HBRUSH__* HBRUSH;  // as winuser_window.h has it

// Until window painting lands, a device context draws nothing: SelectObject
// keeps the selection of any non-null context and Rectangle records its
// call (PlatGetGdiRectangle) so that callers can be checked.
struct HPEN__ { int unused; };
typedef HPEN__* HPEN;
typedef void* HGDIOBJ;
#define PS_SOLID 0
#define COLOR_WINDOW 5
#define COLOR_WINDOWTEXT 8
#define COLOR_BTNFACE 15
#define COLOR_GRAYTEXT 17
#define COLOR_MENUTEXT 7
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))

#ifdef __cplusplus
extern "C" {
#endif
// The classic scheme's colour of an index (COLOR_*); 0 for an unknown one.
DWORD GetSysColor(int nIndex);
HBRUSH CreateSolidBrush(COLORREF color);
HPEN CreatePen(int iStyle, int cWidth, COLORREF color);
// Frees a brush or pen; FALSE (ERROR_INVALID_HANDLE) for anything else.
BOOL DeleteObject(HGDIOBJ ho);
// The previous object of the same kind (null when none was selected); null
// (ERROR_INVALID_HANDLE) for a null context or an unknown object.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);

// Test controls: the brushes and pens alive, and the last Rectangle drawn
// (FALSE when none since the machine root was set).
typedef struct PLAT_GDI_RECTANGLE {
    HDC dc;
    RECT rect;
    COLORREF penColour;    // colour of the selected pen (0 without one)
    COLORREF brushColour;  // colour of the selected brush (0 without one)
    BOOL penSelected;
    BOOL brushSelected;
} PLAT_GDI_RECTANGLE;
DWORD PlatGetGdiObjectCount(void);
BOOL PlatGetGdiRectangle(PLAT_GDI_RECTANGLE* out);
#ifdef __cplusplus
}
#endif
