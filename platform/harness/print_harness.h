// The print harness: plays the graphics engine for one print job. It loads
// the printer's rendering driver through the stand-in loader, calls the DDI
// through the table that DrvEnableDriver returned, makes the engine's device
// and surface objects, and drives document and pages. Tests and the host
// program both print through it, so a job printed by a test and one printed
// by a person take the same way.
#pragma once

#include <string>

#include "winddi.h"
#include "windows.h"

// A loaded rendering driver and its DDI table.
struct HarnessRenderer {
    HMODULE module = nullptr;
    DRVENABLEDATA table{};
    // The table's function of a DDI index, or null.
    PFN Find(ULONG index) const;
    template <class T>
    T Get(ULONG index) const {
        return reinterpret_cast<T>(reinterpret_cast<void (*)()>(Find(index)));
    }
};

// Loads the driver module (a Windows path) and asks it for its table:
// DrvEnableDriver with the engine version 0x30101, then DrvQueryDriverInfo.
// false with *error set when any step fails (the module is freed then).
bool HarnessLoadRenderer(const WCHAR* path, HarnessRenderer* out, std::string* error);
void HarnessUnloadRenderer(HarnessRenderer* r);

// One enabled device with its surface.
struct HarnessDevice {
    const HarnessRenderer* renderer = nullptr;
    HDEV hdev = nullptr;
    DHPDEV pdev = nullptr;
    GDIINFO gdi{};
    DEVINFO devinfo{};
    HSURF surface = nullptr;
    SURFOBJ* so = nullptr;  // the locked surface object the DDI calls take
};

// DrvEnablePDEV (devmode may be null), DrvCompletePDEV, DrvEnableSurface and
// the surface object; the engine's device learns the driver's DDI table,
// through which the engine calls the driver back. false with *error set when a step fails (what was
// enabled is disabled again).
bool HarnessEnableDevice(const HarnessRenderer* r, HANDLE printer, const DEVMODEW* devmode, HarnessDevice* out,
                         std::string* error);
// DrvDisableSurface and DrvDisablePDEV; the engine's device goes too.
void HarnessDisableDevice(HarnessDevice* d);

// What the engine does with one drawing call of a page. A page is drawn in
// page coordinates with engine objects made by the page (paths, clips,
// brushes, strings, bitmaps; brushes for Target()). The canvas moves each
// call onto the surface: in record mode unchanged; in banding mode by the
// band origin, its clip cut to the band (a call that misses the band is not
// made and answers TRUE), its path or string a moved copy. It then calls
// the driver's entry when the surface hooks it, else the engine's service
// (a device surface without HOOK_COPYBITS takes copies as DrvBitBlt
// SRCCOPY). Each method answers what that call answered.
struct HarnessCanvas {
    HarnessDevice* device = nullptr;
    unsigned page = 0;       // 1-based
    bool banding = false;    // the surface is one band of the page
    POINTL origin{};         // page point at the surface's (0, 0)
    RECTL band{};            // the part of the page the surface holds

    // The surface drawn on (what brushes are realised for).
    SURFOBJ* Target() const { return device->so; }

    BOOL BitBlt(SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlo, const RECTL& dest, const POINTL* srcPoint,
                const POINTL* maskPoint, BRUSHOBJ* brush, const POINTL* brushOrigin, ROP4 rop4);
    BOOL CopyBits(SURFOBJ* src, CLIPOBJ* clip, XLATEOBJ* xlo, const RECTL& dest, const POINTL& srcPoint);
    BOOL StretchBlt(SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlo, COLORADJUSTMENT* ca,
                    const POINTL* halftoneOrigin, const RECTL& dest, const RECTL& srcRect, const POINTL* maskPoint,
                    ULONG mode);
    BOOL StretchBltROP(SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlo, COLORADJUSTMENT* ca,
                       const POINTL* halftoneOrigin, const RECTL& dest, const RECTL& srcRect, const POINTL* maskPoint,
                       ULONG mode, BRUSHOBJ* brush, ROP4 rop4);
    BOOL StrokePath(PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush, const POINTL* brushOrigin,
                    LINEATTRS* line, MIX mix);
    BOOL FillPath(PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, const POINTL* brushOrigin, MIX mix, FLONG options);
    BOOL StrokeAndFillPath(PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* stroke, LINEATTRS* line,
                           BRUSHOBJ* fill, const POINTL* brushOrigin, MIX mix, FLONG options);
    BOOL TextOut(STROBJ* str, FONTOBJ* font, CLIPOBJ* clip, const RECTL* extra, const RECTL* opaque, BRUSHOBJ* fore,
                 BRUSHOBJ* opaqueBrush, const POINTL* org, MIX mix);
};

// Draws one page on the canvas; false fails the job. In banding mode it is
// called once per band, so it must draw the same page every time.
typedef bool (*HarnessDrawPage)(HarnessCanvas* canvas, void* context);

// The scale a program draws the test page with: the page is laid out for
// the printable area of A4 at 600 dpi (4,760 x 6,815 pixels), and drawn at
// the largest scale, the same across and down, that fits the printable
// area the driver's GETDEVICEUNITS answers (1 when it answers nothing).
// A layout length v becomes v x num / den pixels, rounded down.
struct HarnessPageScale {
    LONG num = 1;
    LONG den = 1;
    LONG operator()(LONG v) const { return static_cast<LONG>(static_cast<long long>(v) * num / den); }
};
HarnessPageScale HarnessTestPageScale(HarnessCanvas* canvas);

// The standard test page: filled and stroked shapes with solid, hatch and
// pattern brushes, a dashed path, a region drawn under a complex clip, a
// colour and a grey image and a stretched image, laid out for 600-dpi A4
// and drawn at HarnessTestPageScale, as a program scales its page to the
// device's. A HarnessDrawPage; the context is not used.
bool HarnessDrawTestPage(HarnessCanvas* canvas, void* context);

// One page as the engine prints it: DrvStartPage; then in banding mode (the
// device's surface is marked for banding) DrvStartBanding and, for each
// band, the page's drawing and DrvNextBand, until the driver answers the
// point (-1, -1) (the driver sends the page itself); in record mode the
// page's drawing and DrvSendPage. drawPage may be null (a blank page).
// false with *error naming the step that failed.
bool HarnessPrintPage(HarnessDevice* device, unsigned page, HarnessDrawPage drawPage, void* context,
                      std::string* error);

// A job on one printer: the document name, the pages and what to draw on
// each (null: blank pages). The spooler job is made with StartDocPrinterW
// unless jobId is given.
struct HarnessJob {
    const WCHAR* printerName = nullptr;
    const WCHAR* documentName = u"Document";
    unsigned pages = 1;
    const DEVMODEW* devmode = nullptr;
    DWORD jobId = 0;
    // Draws each page (HarnessPrintPage).
    HarnessDrawPage drawPage = nullptr;
    void* drawContext = nullptr;
    // Called with drawContext once the device is enabled, before
    // DrvStartDoc (where an application sends its escapes); false ends the
    // job as failed.
    bool (*beforeDocument)(HarnessDevice* device, void* context) = nullptr;
    // The device mode an application resets its context to before a page
    // (ResetDC between pages: a new device enabled with it takes the
    // document over through DrvResetPDEV, then hears DrvStartDoc); null
    // for no reset before that page. Not read when null.
    const DEVMODEW* (*pageDevmode)(unsigned page, void* context) = nullptr;
    // A copy count the application sets with SETCOPYCOUNT (0: none), before
    // DrvStartDoc, or after it when copiesAfterStart is set.
    unsigned copies = 0;
    bool copiesAfterStart = false;
    // The application cancels the job (AbortDoc) once this many pages are
    // printed (0: never): the engine ends the document with ED_ABORTDOC and
    // the spooler's job is deleted.
    unsigned cancelAfter = 0;
};

// What the last HarnessPrintJob did, for the caller to report.
struct HarnessJobResult {
    unsigned pagesPrinted = 0;  // pages the driver sent
    unsigned resets = 0;        // devices that took the document over
    ULONG copiesAnswer = 0;     // the SETCOPYCOUNT answer (0 when not sent)
    bool cancelled = false;     // ended by AbortDoc
    bool spooled = false;       // the spooler's job ended as printed
};

// An application's ResetDC while a document is open on device: a device
// enabled with devmode takes it over through DrvResetPDEV and hears
// DrvStartDoc(documentName, jobId); the old device is disabled and
// *device becomes the new one. On failure the old device is kept (the new
// one disabled), as GDI keeps the old context, and false with *error set.
bool HarnessResetDevice(HarnessDevice* device, HANDLE printer, const DEVMODEW* devmode, const WCHAR* documentName,
                        DWORD jobId, std::string* error);

// Prints a job: opens the printer, loads its driver (the printer driver's
// pDriverPath), enables a device, runs DrvStartDoc, each page and
// DrvEndDoc, disables the device and frees the driver. false with *error
// naming the step that failed; the steps after a failed DDI call are not
// run, but the document is ended and everything is released.
bool HarnessPrintJob(const HarnessJob& job, std::string* error, HarnessJobResult* result = nullptr);

// Printer escapes of an application's device context (CreateDCW): the
// engine hands each ExtEscape on dc to the device's DrvEscape, whose answer
// ExtEscape answers. false when dc names no device context.
bool HarnessRouteEscapes(HDC dc, HarnessDevice* device);
