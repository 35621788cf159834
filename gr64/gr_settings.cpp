// The render settings: the option values the drawing code reads, copied
// into the device once at DrvEnablePDEV; the page geometry; the output
// module's name and the output-filter plug-ins; and the engine's two
// capability records, GDIINFO and DEVINFO, with the device palette.
//
// Reads the device's settings context; makes one engine palette (freed at
// DrvDisablePDEV). Reads the plug-in registrations of the driver directory
// through the core.

#include <cstring>
#include <iterator>

#include "gr_private.h"
#include "option/opt_public_devmode.h"

namespace {

// The option values are read as stored: for the items the renderer reads,
// the stored value is the number the rules below speak of (DMCOLOR_*,
// DMORIENT_*, the print method), while a mapped item's UI value is the id
// of its choice text.
int64_t value(const RenderDevice* d, uint16_t id) { return OptGetItemValue(d->settings, id, nullptr); }
bool is_set(const RenderDevice* d, uint16_t id) { return value(d, id) != 0; }

// Charset and ANSI code page pairs.
struct CharsetCodePage {
    uint8_t charset;
    uint16_t codePage;
};
// The first row whose codePage matches wins, and no code page occurs twice, so the order of the
// rows does not matter.
const CharsetCodePage kCharsetCodePages[] = {
    {0, 1252},   {128, 932},  {129, 949},  {130, 1361}, {134, 936},  {136, 950},  {177, 1255},
    {178, 1256}, {161, 1253}, {162, 1254}, {186, 1257}, {238, 1250}, {204, 1251}, {222, 874},
};

// Halftone pattern size by the smaller resolution: rows {at least dpi, size}.
struct HalftoneStep {
    ULONG minDpi;
    ULONG size;
};
// The rows must stay in descending order of minDpi, because GrHalftonePatternSize returns the
// first row that is met. In ascending order the 180 row would answer for every higher resolution
// as well.
const HalftoneStep kHalftoneSteps[] = {
    {2400, HT_PATSIZE_16x16_M}, {1800, HT_PATSIZE_14x14_M}, {1200, HT_PATSIZE_12x12_M},
    {900, HT_PATSIZE_10x10_M},  {400, HT_PATSIZE_8x8_M},    {180, HT_PATSIZE_6x6_M},
};

// Device chromaticities (1/10,000), gammas and dye values of GDIINFO.
const COLORINFO kDeviceColors = {
    {6380, 3350, 0}, {2345, 6075, 0}, {1410, 932, 0}, {2000, 2450, 0}, {5210, 2100, 0}, {4750, 5100, 0},
    {3127, 3290, 0}, 12500, 12500, 12500, 585, 120, 0, 0, 0, 10000,
};

// The default font's face name: "明朝".
const WCHAR kDefaultFontFace[] = TEXT("\u660E\u671D");

void read_output_bindings(RenderDevice* d) {
    WCHAR directory[MAX_PATH] = {};
    // Two bytes for each wide character plus the terminator, so a path in a double-byte code page
    // still fits.
    char directory8[2 * MAX_PATH + 1] = {};
    d->filterPlugins = nullptr;
    d->filterActive = 0;
    d->filterForcesRaw = 0;
    // Without a driver directory no plug-in list is read.
    if (GrGetOutputModulePath(d, d->printer, directory, FALSE)) {
        GrWideToDeviceString(directory8, sizeof directory8, directory);
        d->filterPlugins = StgLoadPluginList(PLUGIN_CATEGORY_OUTPUT_FILTER, directory8);
    }
    if (d->filterPlugins != nullptr) {
        // The flag follows the pointer, not the count: a loaded list with no records still counts
        // as active.
        d->filterActive = 1;
        for (uint32_t i = 0; i < d->filterPlugins->count; ++i) {
            // Null records are skipped, and one record with forceRaw is enough. GrFillDevInfo
            // reads the resulting flag and then withholds journaling even when EMF spooling is on.
            if (d->filterPlugins->records[i] != nullptr && d->filterPlugins->records[i]->forceRaw != 0) {
                d->filterForcesRaw = 1;
                break;
            }
        }
    }
    d->outputModuleName[0] = 0;
    const ModelDescription* md = d->settings->model;
    const WCHAR* name = md != nullptr ? md->slots[MODEL_SLOT_OUTPUT_MODULE].text : nullptr;
    // Copies at most MAX_PATH - 1 characters and terminates the result. With no model or no text
    // in the slot, the name stays empty.
    if (name != nullptr) lstrcpynW(d->outputModuleName, name, MAX_PATH);
    // The record functions are handed only the writer, so this pointer is its way back to the
    // device.
    d->writer.device = d;
}

}  // namespace

// The order of the reads matters: several later fields are derived from resolution, banding,
// colorProcess and printMethod, which must already hold this call's values.
BOOL GrReadDeviceSettings(RenderDevice* d) {
    d->stateFlags = 0;
    d->pageNumber = 0;
    const int64_t quality = value(d, ITEM_dmPrintQuality);
    // A stored quality of 0 means no number was chosen and becomes 600 dpi.
    d->resolution = static_cast<uint16_t>(quality == 0 ? 600 : quality);
    // DMORIENT_PORTRAIT (1) becomes index 0 and DMORIENT_LANDSCAPE (2) index 1.
    d->orientationIndex = static_cast<int16_t>(value(d, ITEM_dmOrientation) - 1);
    d->colorProcess = static_cast<int16_t>(value(d, ITEM_qdmColorProcess));
    d->passThrough = static_cast<int16_t>(value(d, ITEM_qdmJobBinder) & 1);
    // Pass-through takes precedence: with bit 0 of the job binder item set, banding is off
    // whatever the image print item holds.
    d->banding = d->passThrough ? 0 : static_cast<int16_t>(value(d, ITEM_qdmImagePrint));
    d->languageId = static_cast<int16_t>(value(d, ITEM_qdmLanguageID));
    d->colorMachine = static_cast<uint32_t>(value(d, ITEM_qdmMachineTypeColor));
    d->emfSpool = static_cast<uint32_t>(value(d, ITEM_qdmExtOutputEMFSpool));
    d->color = static_cast<uint32_t>(value(d, ITEM_dmColor));
    d->copies = static_cast<int16_t>(value(d, ITEM_dmCopies));
    d->colorMatching = static_cast<uint8_t>(value(d, ITEM_qdmColorMatching));
    d->icmType = static_cast<uint8_t>(value(d, ITEM_qdmICMType));
    d->printArea = static_cast<int16_t>(value(d, ITEM_qdmExtPrintArea));
    d->defaultFontWanted = static_cast<uint32_t>(value(d, ITEM_qdmHiddenFunc4));
    d->eudcHandling = (is_set(d, ITEM_qdmHiddenFunc15) || (value(d, ITEM_qdmFrontFunc) & 0x80) != 0) ? 1 : 0;
    d->suppressDrawing = static_cast<uint32_t>(value(d, ITEM_qdmHiddenFunc18));
    d->monoDeviceSurface = static_cast<int16_t>(value(d, ITEM_qdmHiddenFunc30));
    d->reducedHooks = static_cast<int16_t>(value(d, ITEM_qdmHiddenFunc5));
    // Replaces only a colour process of 0, and only without banding. GrFillGdiInfo then reports
    // one 24-bit plane instead of three 8-bit planes.
    if (d->banding == 0 && d->colorProcess == 0 && is_set(d, ITEM_qdmHidden2Func9)) d->colorProcess = 2;
    d->limitLargePaths = static_cast<uint32_t>(value(d, ITEM_qdmHidden2Func11));
    // The support item chooses which item is asked. When it is set, the hidden item is ignored
    // even if the visible one is off.
    d->textAsBitmap = is_set(d, ITEM_qdmQualityFuncTextBitmapSupport) ? is_set(d, ITEM_qdmQualityFuncTextBitmap)
                                                                       : is_set(d, ITEM_qdmHiddenFunc26);
    d->printMethod = static_cast<uint32_t>(value(d, ITEM_qdmPrnMethod));
    d->takeOver = is_set(d, ITEM_qdmPrnFuncTakeOver) ? 1 : 0;
    // Must follow the assignment of d->resolution, which converts the printable size from dots to
    // tenths of a millimetre.
    GrReadPageGeometry(d);
    d->printMethodSeven = d->printMethod == 7 ? 1 : 0;
    // Any one of these conditions is enough to keep images at full size. For example, a printable
    // source width of 4800 dots against a destination width of 6800 means the page is enlarged, so
    // pixels dropped on the host would be missed later.
    const bool keepFull =
        value(d, ITEM_qdmSrcPaperPrnLengthDot) < value(d, ITEM_qdmDstPaperPrnLengthDot) ||
        value(d, ITEM_qdmSrcPaperPrnWidthDot) < value(d, ITEM_qdmDstPaperPrnWidthDot) ||
        (is_set(d, ITEM_qdmFuncSelectNup) && value(d, ITEM_qdmNUPPOSTKind) == 9) || value(d, ITEM_qdmScaleH) > 100 ||
        value(d, ITEM_qdmScaleV) > 100 || d->printMethodSeven != 0;
    // Print method 5 also turns reduction off. GrStretchBltCore tests this field before it shrinks
    // a 24- or 32-bit image to its destination size.
    d->reduceImagesOnHost = keepFull ? 0 : (d->printMethod == 5 ? 0 : 1);
    read_output_bindings(d);
    return TRUE;
}

void GrReadPageGeometry(RenderDevice* d) {
    d->paperWidthDots = static_cast<int32_t>(value(d, ITEM_qdmSrcPaperWidthDot));
    d->paperLengthDots = static_cast<int32_t>(value(d, ITEM_qdmSrcPaperLengthDot));
    d->printableWidthDots = static_cast<int32_t>(value(d, ITEM_qdmSrcPaperPrnWidthDot));
    d->printableLengthDots = static_cast<int32_t>(value(d, ITEM_qdmSrcPaperPrnLengthDot));
    // Guards the two divisions below against a resolution of 0, with the same fallback that
    // GrReadDeviceSettings uses.
    const int32_t dpi = d->resolution != 0 ? d->resolution : 600;
    // An inch is 254 tenths of a millimetre, and the division drops the remainder: 4800 dots at
    // 600 dpi give 4800 * 254 / 600 = 2032, or 203.2 mm. Multiplying first keeps the precision;
    // the product fits 32 bits up to 8,454,660 dots.
    d->printableWidthMm10 = d->printableWidthDots * 254 / dpi;
    d->printableLengthMm10 = d->printableLengthDots * 254 / dpi;
    d->offsetXDots = static_cast<int32_t>(value(d, ITEM_qdmSrcXOffset));
    d->offsetYDots = static_cast<int32_t>(value(d, ITEM_qdmSrcYOffset));
}

// For 600 x 1200 dpi the smaller value, 600, fails the rows down to 900 and meets 400, so the
// result is the 8x8 pattern.
ULONG GrHalftonePatternSize(ULONG xDpi, ULONG yDpi) {
    const ULONG m = xDpi < yDpi ? xDpi : yDpi;
    for (const HalftoneStep& s : kHalftoneSteps)
        if (m >= s.minDpi) return s.size;
    // Reached below 180 dpi.
    return HT_PATSIZE_4x4_M;
}

// Returns -1 for an unlisted code page, since 0 is itself a valid result: 1252 gives 0 and 932
// gives 128.
int32_t GrMapCharsetCodePage(UINT codePage) {
    for (const CharsetCodePage& p : kCharsetCodePages)
        if (p.codePage == codePage) return p.charset;
    return -1;
}

UINT GrGetAnsiCodePage() {
    USHORT ansi = 0;
    EngGetCurrentCodePage(nullptr, &ansi);
    return ansi;
}

// Reads fields set by GrReadDeviceSettings, so that must have run. The record is built in a zeroed
// local and copied out last; the page size in pixels is stored in the device even when out is
// null.
void GrFillGdiInfo(RenderDevice* d, ULONG size, GDIINFO* out) {
    GDIINFO g{};
    g.ulVersion = 0x500;
    g.ulTechnology = DT_RASPRINTER;
    if (d->printArea == 2) {
        g.ulHorzSize = static_cast<ULONG>(d->printableWidthMm10 / 10);
        g.ulVertSize = static_cast<ULONG>(d->printableLengthMm10 / 10);
    } else {
        // A negative size tells the engine that the unit is micrometres, which keeps the tenths:
        // 2032 becomes -203200, while the branch above reports whole millimetres, 203.
        g.ulHorzSize = static_cast<ULONG>(d->printableWidthMm10 * -100);
        g.ulVertSize = static_cast<ULONG>(d->printableLengthMm10 * -100);
    }
    g.ulHorzRes = static_cast<ULONG>(d->printableWidthDots);
    g.ulVertRes = static_cast<ULONG>(d->printableLengthDots);
    d->pageWidthPixels = d->printableWidthDots;
    d->pageHeightPixels = d->printableLengthDots;
    // Depth: {bits, planes, colours, palette registers}.
    ULONG depth[4] = {8, 3, 0xFFFFFF, 0xFFFFFF};
    // With banding, only monochrome output leaves the default of three 8-bit planes. Without it,
    // colour process 1 is 1 bit deep in either case and the colour setting decides only the number
    // of colours.
    if (d->banding != 0) {
        if (d->colorProcess == 1 && d->color == 1) {
            const ULONG mono[4] = {1, 1, 2, 2};
            std::memcpy(depth, mono, sizeof depth);
        }
    } else if (d->colorProcess == 1) {
        const ULONG colour[4] = {1, 1, 8, 20};
        const ULONG mono[4] = {1, 1, 2, 2};
        std::memcpy(depth, d->color == 2 ? colour : mono, sizeof depth);
    } else if (d->colorProcess == 2) {
        const ULONG full[4] = {24, 1, 0xFFFFFF, 0xFFFFFF};
        std::memcpy(depth, full, sizeof depth);
    }
    g.cBitsPixel = depth[0];
    g.cPlanes = depth[1];
    g.ulNumColors = depth[2];
    g.ulNumPalReg = depth[3];
    g.ulLogPixelsX = g.ulLogPixelsY = g.ulAspectX = g.ulAspectY = d->resolution;
    // The diagonal of a square pixel grid, with 1.414 standing for the square root of two: 600 dpi
    // gives 848.
    g.ulAspectXY = static_cast<ULONG>(d->resolution) * 1414 / 1000;
    g.flTextCaps = 0x581F;
    g.xStyleStep = g.yStyleStep = 1;
    // At 600 dpi this is 24, so one style unit of a dashed line spans 24 pixels, a twenty-fifth of
    // an inch.
    g.denStyleStep = d->resolution / 25;
    g.ptlPhysOffset = {d->offsetXDots, d->offsetYDots};
    g.szlPhysSize = {d->paperWidthDots, d->paperLengthDots};
    g.ciDevice = kDeviceColors;
    g.ulPrimaryOrder = PRIMARY_ORDER_CBA;
    g.ulHTPatternSize = GrHalftonePatternSize(d->resolution, d->resolution);
    // The engine's halftone output is 1-bit only for monochrome that is drawn on a 1-bit surface,
    // through banding or monoDeviceSurface.
    g.ulHTOutputFormat = (d->colorProcess == 1 && d->color == 1 && (d->banding != 0 || d->monoDeviceSurface != 0))
                             ? HT_FORMAT_1BPP
                             : HT_FORMAT_24BPP;
    g.flHTFlags = HT_FLAG_HAS_BLACK_DYE;
    if (out == nullptr) return;
    // Copies the smaller of the two sizes, so a caller with a shorter structure gets only its
    // leading fields.
    std::memcpy(out, &g, size < sizeof g ? size : sizeof g);
}

// Can be called again: it replaces the device palette each time. On FALSE nothing is copied to out
// and the device holds no palette.
BOOL GrFillDevInfo(RenderDevice* d, ULONG size, DEVINFO* out, ULONG halftonePatternSize) {
    DEVINFO info{};
    info.flGraphicsCaps = d->banding != 0 ? 0x430 : 0x1F;
    // Journaling stays allowed only if EMF spooling is on and no filter plug-in forces raw data,
    // so read_output_bindings must have run before.
    if (!(d->emfSpool != 0 && d->filterForcesRaw == 0)) info.flGraphicsCaps |= GCAPS_DONTJOURNAL;
    if (d->color == 2 && d->colorMatching == 1 && d->icmType == 1) info.flGraphicsCaps |= GCAPS_ICM;
    LOGFONTW& lf = info.lfDefaultFont;
    if (d->banding == 0 && d->languageId == 0 && d->defaultFontWanted != 0) {
        // A height of 10.5 points in device dots, rounded down: at 600 dpi, (6000 + 300) / 72 =
        // 87, and the width below becomes 43.
        lf.lfHeight = (static_cast<LONG>(d->resolution) * 10 + d->resolution / 2) / 72;
        lf.lfWidth = lf.lfHeight / 2;
        lf.lfWeight = FW_NORMAL;
        lf.lfOutPrecision = OUT_STRING_PRECIS;
        lf.lfClipPrecision = CLIP_STROKE_PRECIS;
        lf.lfPitchAndFamily = 0x11;
        std::memcpy(lf.lfFaceName, kDefaultFontFace, sizeof kDefaultFontFace);
    }
    const int32_t charset = GrMapCharsetCodePage(GrGetAnsiCodePage());
    // A code page missing from the table falls back to charset 0, ANSI.
    lf.lfCharSet = static_cast<BYTE>(charset < 0 ? 0 : charset);
    info.lfAnsiVarFont = lf;
    // The variable and fixed fonts share the default font's other fields but keep charset 0, so
    // this reset must come after the copy.
    info.lfAnsiVarFont.lfCharSet = 0;
    info.lfAnsiFixFont = info.lfAnsiVarFont;

    if (d->palette != nullptr) EngDeletePalette(d->palette);
    // Cleared at once, so that a failure below cannot leave a deleted handle to be deleted a
    // second time.
    d->palette = nullptr;
    HPALETTE palette = nullptr;
    if (d->banding != 0 && d->colorProcess == 1 && d->color == 1) {
        // The capped index is turned into an even cell size: HT_PATSIZE_8x8_M is 7 and gives (7 /
        // 2 + 1) * 2 = 8; 16 or more is cut to 15 and gives 16.
        const ULONG n = halftonePatternSize < 16 ? halftonePatternSize : 15;
        info.cxDither = info.cyDither = static_cast<USHORT>((n / 2 + 1) * 2);
        info.iDitherFormat = BMF_1BPP;
        info.flGraphicsCaps |= GCAPS_FORCEDITHER;
        auto* entries = static_cast<ULONG*>(GrAllocBlock(d->blockList, 2 * sizeof(ULONG)));
        if (entries == nullptr) return FALSE;
        entries[0] = 0x000000;
        entries[1] = 0xFFFFFF;
        palette = EngCreatePalette(PAL_INDEXED, 2, entries, 0, 0, 0);
        // The entries are needed only while the palette is created, so the block is freed before
        // the result is tested and does not leak on failure.
        GrFreeBlock(d->blockList, entries);
    } else {
        info.iDitherFormat = BMF_24BPP;
        palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    }
    if (palette == nullptr) return FALSE;
    // The device keeps the handle that the engine also receives in hpalDefault, so that it can be
    // deleted later.
    d->palette = palette;
    info.hpalDefault = palette;
    if (out != nullptr) std::memcpy(out, &info, size < sizeof info ? size : sizeof info);
    return TRUE;
}
