// Map of the rendering driver (qumagr).
//
// The render device (the engine's PDEV) and everything it owns live on the
// device's private block list; the record writer inside the device turns
// drawing into framed stream blocks for the output module or an output
// filter. Shared records come first with their member notes, then each
// file's functions under its name. A device belongs to the thread that the
// engine calls it on; the process-wide state (the module handle, the choice
// texts, the process PATH) is written once or by one document at a time and
// is not guarded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/mdl_features.h"
#include "option/option.h"
#include "settings/stg_plugins.h"
#include "winddi.h"
#include "windows.h"

// ---------------------------------------------------------------- constants

constexpr uint32_t RENDER_DEVICE_MARKER = 0x19651013;
constexpr ULONG GR_DRIVER_VERSION = 0x00030101;
constexpr ULONG GR_MIN_ENGINE_VERSION = 0x00030000;
constexpr ULONG GR_MIN_ENABLE_DATA_SIZE = 16;
constexpr ULONG GR_DDI_COUNT = 30;

// stateFlags of the device.
constexpr uint32_t DEV_IN_DOCUMENT = 0x4;
constexpr uint32_t DEV_OUTPUT_FAILED = 0x8;
// The bound output has no write function and bytes of the document were
// dropped: the document cannot end as printed.
constexpr uint32_t DEV_OUTPUT_DROPPED = 0x10;
constexpr uint32_t DEV_PAGE_OPEN = 0x8000;
constexpr uint32_t DEV_RESET_PENDING = 0x100000;

// Merge flags of the renderer's device-mode merges.
constexpr uint32_t GR_MERGE_ENABLE_PDEV = 0x10008;
constexpr uint32_t GR_MERGE_START_DOC = 0x20008;
constexpr uint32_t GR_MERGE_RESTORE_IMPORT = 0x10000008;
// Creation mode the renderer passes for its settings context.
constexpr uint32_t GR_CONTEXT_MODE = 0x10000;

// Stream block codes.
constexpr uint8_t BLOCK_PAGE_BODY = 240;
constexpr uint8_t BLOCK_PAGE_END = 241;
constexpr uint8_t BLOCK_JOB_START = 243;
constexpr uint8_t BLOCK_PAGE_START = 244;
constexpr uint8_t BLOCK_RECORDS = 245;
constexpr uint8_t BLOCK_DEVMODE = 247;
constexpr uint32_t BLOCK_HEADER_SIZE = 8;

// Record writer: chunk data size, pending limit, output piece size.
constexpr uint32_t RECORD_CHUNK_BYTES = 10240;
constexpr uint32_t RECORD_PENDING_LIMIT = 0x100000;
constexpr uint32_t OUTPUT_PIECE_BYTES = 4096;

// Output module and filters.
constexpr DWORD FILTER_INTERFACE_VERSION = 256;
constexpr size_t GR_DRIVER_PATH_MAX = 240;
constexpr DWORD GR_PATH_BUFFER_CCH = 4096;
// Reads of PATH after the first, when it grows between reads.
constexpr uint32_t GR_PATH_READ_ATTEMPTS = 4;
// The longest PATH value (in UTF-16 units) the driver directory is added to.
constexpr uint64_t GR_PATH_VALUE_MAX_CCH = 0x100000;
constexpr uint32_t GR_JOB_NAME_MAX = 232;

// ---------------------------------------------------------------- private block list

// One allocation of the list: {next block, payload}; new blocks go to the
// front. The head is its own allocation of one pointer.
struct BlockHeader {
    BlockHeader* next;
};
struct BlockList {
    BlockHeader* first;
};

// ---------------------------------------------------------------- record writer

// A chunk of record memory: [base, used) holds records, [used, limit) is free.
struct RecordChunk {
    RecordChunk* next;
    uint8_t* used;
    uint8_t* limit;
    uint8_t* base;
};

struct RenderDevice;

// The output's write function: (output handle, bytes, count, out written).
typedef BOOL (*GrWriteFunction)(HANDLE handle, LPVOID bytes, DWORD count, LPDWORD written);

struct RecordWriter {
    RenderDevice* device;                 // back reference: block list, state flags, page number
    RecordChunk first;                    // the embedded first chunk ...
    uint8_t firstData[RECORD_CHUNK_BYTES];  // ... and its data
    RecordChunk* head;                    // first chunk of the chain
    RecordChunk* current;                 // the chunk that takes reservations
    uint32_t pendingBytes;                // reserved since the last reset, trimmed space included
    HMODULE outputModule;                 // the loaded output module or filter library
    HANDLE outputHandle;                  // from the output's StartDoc or the filter's Open
    GrWriteFunction writeFunction;        // null: writes are dropped
    uint32_t flushCount;                  // flushes since the device was made (rollback test)
};

// Where the writer stood before a record that may have to be taken back.
struct WriterMark {
    RecordChunk* chunk;
    uint8_t* used;
    uint32_t pending;
    uint32_t flushes;
};

// ---------------------------------------------------------------- output bindings

// The output-filter plug-in's table; the first word is not read.
struct OutputFilterInterface {
    DWORD unread;
    BOOL (*pfnOpen)(HANDLE* outHandle, char** names);
    void (*pfnClose)(HANDLE handle);
    void (*pfnStartDoc)(HANDLE handle, HANDLE printer, DWORD jobId);
    void (*pfnEndDoc)(HANDLE handle);
    void (*pfnStartPage)(HANDLE handle);
    BOOL (*pfnEndPage)(HANDLE handle);
    BOOL (*pfnWrite)(HANDLE handle, LPVOID bytes, DWORD count, LPDWORD written);
};
typedef BOOL (*GrFilterGetInterface)(DWORD version, OutputFilterInterface** out);
typedef void (*GrFilterDisposeInterface)(OutputFilterInterface* table);

// The names handed to the filter's Open: the plug-ins' install paths, the
// output module's path, then null; count = paths + 2.
struct FilterChainNames {
    uint32_t count;
    char** names;  // count entries, the last null; one block with the texts
};

// The output module's exports.
typedef HANDLE (*GrSplStartDoc)(HANDLE printer, DWORD jobId);
typedef void (*GrSplHandleCall)(HANDLE handle);

// ---------------------------------------------------------------- drawing-state records used by the writers

// The colour state of one drawing operation (colours already red-low).
struct BrushColors {
    uint16_t rop2;
    uint16_t backgroundMode;  // 1 transparent, 2 opaque
    uint32_t background;
    uint32_t foreground;
    uint32_t third;
    int16_t hasThird;
    int16_t objectKind;       // 0 fill, 1 line, 2 text, 3 stroke and fill, 4 image
    uint32_t hostIcm;
};

// A realised brush header; for kinds 2 and 3 the pattern bits follow it
// (GrRealizedBrushBits).
struct RealizedBrush {
    uint16_t kind;  // 0 solid, 2 monochrome pattern, 3 colour pattern
    int16_t originX;
    int16_t originY;
    uint32_t foreground;
    uint32_t background;
    int16_t bitsPerPixel;  // 1 or 24; 0 in the solid slot
    uint16_t size;         // pattern edge in pixels; 0 in the solid slot
    uint32_t hostIcm;
};
inline const uint8_t* GrRealizedBrushBits(const RealizedBrush* b) {
    return reinterpret_cast<const uint8_t*>(b) + sizeof(RealizedBrush);
}

constexpr uint8_t FONT_KIND_DEVICE = 2;
constexpr uint8_t FONT_KIND_OUTLINE = 4;
constexpr uint8_t FONT_KIND_BITMAP = 5;
constexpr uint8_t TEXT_KIND_CHARACTERS = 2;
constexpr uint8_t TEXT_KIND_GLYPH_INDICES = 3;
constexpr size_t FONT_NAME_BYTES = 260;

// The last font selection written on the page (on the block list, made at
// the first text call): a selection of the same font and text kind is not
// written again while valid is set. DrvStartPage clears valid.
struct FontCache {
    uint16_t valid;
    uint32_t fontId;   // FONTOBJ.iUniq
    uint8_t textKind;  // TEXT_KIND_*
};

// The glyph cache: which glyphs of which font the page's records carry.
constexpr uint32_t GLYPH_CACHE_BUCKETS = 1024;
constexpr uint32_t GLYPH_CACHE_SLAB_ENTRIES = 256;
struct GlyphCacheEntry {
    uint32_t fontId;          // FONTOBJ.iUniq
    uint16_t generation;      // glyphCacheGeneration when the glyph was sent
    uint16_t code;            // the string's code (character or glyph index)
    GlyphCacheEntry* next;    // next entry of the bucket's chain
    uint8_t textKind;         // TEXT_KIND_* of the selection
};
struct GlyphCacheSlab;
// The buckets (made at the first entry) and the slabs their entries live in.
struct GlyphCacheTable {
    GlyphCacheEntry* heads[GLYPH_CACHE_BUCKETS];
    GlyphCacheSlab* slabs;
};
// One colour transform with the profile it was made for (gr_colortransform.cpp).
struct GrColorTransformPair;

// A font selection as the font records carry it.
struct FontSelection {
    uint8_t italic;
    uint8_t bold;
    uint8_t kind;
    uint8_t vertical;
    uint8_t charSet;
    uint8_t pitchAndFamily;
    uint8_t boldAgain;
    int16_t weight;
    int16_t escapement;
    int16_t emHeight;
    int16_t emWidth;
    char familyName[FONT_NAME_BYTES];
    char faceName[FONT_NAME_BYTES];
    int16_t internalLeading;
    uint16_t defaultChar;
    uint8_t textKind;
};

// One entry of a glyph run.
struct GlyphRunEntry {
    int16_t dx;
    int16_t dy;
    uint16_t code;
};

// A pen as the output module sees it (built on the stack by the stroking
// entries).
struct PenAttributes {
    uint16_t dashUnit;     // pixels per step of the 32-step pattern (1 for solid pens)
    uint16_t join;         // 0 round, 1 bevel, 2 miter
    uint16_t cap;          // 0 round, 1 butt, 2 square
    int16_t width;         // device pixels, at least 1
    int16_t dashPhase;     // pattern start in 32nds of the pattern
    uint32_t miterLimit;   // miter limit x 256
    uint32_t dashPattern;  // 32 steps, first in the top bit, 1 = dash; 0xFFFFFFFF solid
    uint32_t color;        // the pen brush's solid colour as the engine gave it
};

// The device's clip cache: the last clip record of the page.
struct ClipCache {
    uint32_t valid;    // 0 after a page start; 1 once a clip was stored
    uint32_t clipId;   // CLIPOBJ.iUniq of the stored complex clip
    uint8_t* record;   // the clip record written for it (only tested for null)
    uint32_t kind;     // 0 no clip in force, 1 rectangle, 3 complex region
    RECTL bounds;      // the stored clip rectangle (kind 1)
};

// ---------------------------------------------------------------- the document's header values

// The item values of a document's job header that belong to the document
// rather than to its page: the job type, the user and job fields (those
// applications set and those the job-control module answers) and the copy
// count. A text value is kept whole (the widest item, the authentication
// password, is 193 bytes); a number as it is stored.
constexpr uint32_t GR_DOCUMENT_FIELD_COUNT = 13;
constexpr uint32_t GR_DOCUMENT_TEXT_BYTES = 200;
struct DocumentField {
    uint16_t item;     // 0: the item is not in this model
    uint8_t isText;
    int64_t number;    // a number item's stored value
    char text[GR_DOCUMENT_TEXT_BYTES];  // a text item's bytes, NUL-terminated
};
struct DocumentFields {
    DocumentField fields[GR_DOCUMENT_FIELD_COUNT];
};

// ---------------------------------------------------------------- the render device

struct RenderDevice {
    uint32_t startMarker;
    DriverContext* settings;
    BlockList* blockList;
    HANDLE printer;
    HDEV engineDevice;
    HSURF surface;
    HPALETTE palette;
    uint32_t stateFlags;
    // page geometry
    int32_t paperWidthDots;
    int32_t paperLengthDots;
    int32_t printableWidthDots;
    int32_t printableLengthDots;
    int32_t printableWidthMm10;
    int32_t printableLengthMm10;
    int32_t offsetXDots;
    int32_t offsetYDots;
    uint32_t pageNumber;
    uint32_t deviceFontCount;
    HMODULE moduleHandle;
    // option values
    int16_t copies;
    int16_t banding;
    int16_t colorProcess;
    int16_t orientationIndex;
    uint16_t resolution;
    int16_t languageId;
    int16_t passThrough;
    uint32_t colorMachine;
    uint32_t emfSpool;
    uint32_t color;
    int16_t printArea;
    uint32_t defaultFontWanted;
    uint32_t eudcHandling;
    uint32_t suppressDrawing;
    int16_t monoDeviceSurface;
    int16_t reducedHooks;
    uint32_t limitLargePaths;
    char* jobName;
    uint16_t jobNameLength;
    void* deviceFontList;
    ClipCache* clipCache;
    RealizedBrush solidBrush;
    RecordWriter writer;
    // Drawing-state caches: when a valid flag is 1 the values are those of
    // the last record of that kind in the current page's stream.
    uint16_t penValid;
    int16_t penWidth;
    uint32_t penDashPattern;
    uint8_t penCap;
    uint8_t penJoin;
    uint8_t penDashPhase;
    uint32_t penMiterLimit;
    uint32_t penDashUnit;
    uint16_t ropValid;
    uint8_t rop;
    uint16_t backgroundValid;
    uint8_t cachedBackgroundMode;
    uint16_t patternValid;
    uint16_t patternKind;
    int16_t patternOriginX;
    int16_t patternOriginY;
    uint16_t colorValid;
    uint16_t colorBackgroundMode;
    uint16_t colorHasThird;
    uint32_t colorBackground;
    uint32_t colorForeground;
    uint32_t colorThird;
    int16_t colorObjectKind;
    void* fontCache;
    int32_t bandOriginX;
    int32_t bandOriginY;
    int32_t bandCount;
    int32_t pageWidthPixels;
    int32_t pageHeightPixels;
    WCHAR outputModuleName[MAX_PATH];
    HANDLE icmTransform;
    HANDLE icmProfile;
    GrColorTransformPair* icmPairs;  // every transform held, newest first
    uint8_t colorMatching;
    uint8_t icmType;
    uint32_t textAsBitmap;
    GlyphCacheTable* glyphCacheBuckets;
    uint16_t glyphCacheGeneration;
    uint32_t printMethod;
    DEVMODEW* devmodeCopy;
    uint32_t jobId;
    uint32_t pageStarted;
    uint32_t takeOver;
    uint32_t apiUse;
    uint32_t previewPrint;
    uint32_t printMethodSeven;
    OSVERSIONINFOW osVersion;
    uint32_t reduceImagesOnHost;
    uint32_t filterActive;
    PluginList* filterPlugins;
    FilterChainNames* filterChain;
    uint32_t filterForcesRaw;
    OutputFilterInterface* filterInterface;
    GrFilterGetInterface filterGetInterface;
    GrFilterDisposeInterface filterDisposeInterface;
    // The error that names the output's failure (ERROR_WRITE_FAULT for a
    // refused or short write, ERROR_PROC_NOT_FOUND for bytes an output
    // without a write function dropped); 0 while the output has not failed.
    // Kept and carried with DEV_OUTPUT_FAILED and DEV_OUTPUT_DROPPED.
    DWORD outputError;
    // The document's copy count: the escape's count (escapeCopies) or the
    // count of the first job header; every job header of the document,
    // after a reset too, carries it. 0 outside a document.
    int16_t documentCopies;
    // The count SETCOPYCOUNT set on this device; 0 when none was sent.
    int16_t escapeCopies;
    // The document's own job-header values, taken when its first job header
    // was written (a block of blockList); null before that. A reset moves
    // them to the new device, whose headers carry them again.
    DocumentFields* documentFields;
    WCHAR dataString[260];  // escape 121's text; kept, never used as a path
    uint32_t endMarker;
};

// ---------------------------------------------------------------- DDI entries of the table

DHPDEV APIENTRY DrvEnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                              ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName,
                              HANDLE hDriver);
void APIENTRY DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev);
BOOL APIENTRY DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
void APIENTRY DrvDisablePDEV(DHPDEV dhpdev);
HSURF APIENTRY DrvEnableSurface(DHPDEV dhpdev);
void APIENTRY DrvDisableSurface(DHPDEV dhpdev);
BOOL APIENTRY DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
BOOL APIENTRY DrvStartPage(SURFOBJ* pso);
BOOL APIENTRY DrvSendPage(SURFOBJ* pso);
BOOL APIENTRY DrvEndDoc(SURFOBJ* pso, FLONG fl);

// ---------------------------------------------------------------- gr_entry.cpp

// The library's module handle (null before process attach).
HMODULE GrModuleHandle();
// The 30-row DDI table.
const DRVFN* GrDdiFunctionTable();

// ---------------------------------------------------------------- gr_device.cpp

// The marker test: non-null and both markers hold RENDER_DEVICE_MARKER.
BOOL GrIsValidRenderDevice(const RenderDevice* device);
// The device of a surface object, or null when the surface or its device
// fails the marker test (ERROR_INVALID_PARAMETER is set then).
RenderDevice* GrDeviceOfSurface(SURFOBJ* pso);
// Frees devmodeCopy, clears moduleHandle, releases the settings context
// (it may be parked) and frees the whole block list with the device.
void GrFreeRenderDevice(RenderDevice* device);

BlockList* GrCreateBlockList();
// size bytes, not zeroed, or null.
void* GrAllocBlock(BlockList* head, uint32_t size);
// size bytes, zeroed, or null.
void* GrAllocZeroedBlock(BlockList* head, uint32_t size);
// Unlinks and frees a block; a pointer the list does not hold is ignored.
void GrFreeBlock(BlockList* head, void* payload);
void GrFreeBlockList(BlockList* head);

// ---------------------------------------------------------------- gr_settings.cpp

// Fills the option fields, the page geometry, the output module's name and
// the filter plug-ins. TRUE.
BOOL GrReadDeviceSettings(RenderDevice* device);
void GrReadPageGeometry(RenderDevice* device);
// Writes min(size, 320) bytes of GDIINFO; sets pageWidthPixels/pageHeightPixels.
void GrFillGdiInfo(RenderDevice* device, ULONG size, GDIINFO* out);
// Writes at most size bytes of DEVINFO and makes the palette; FALSE when
// the palette cannot be made.
BOOL GrFillDevInfo(RenderDevice* device, ULONG size, DEVINFO* out, ULONG halftonePatternSize);
ULONG GrHalftonePatternSize(ULONG xDpi, ULONG yDpi);
// The charset of a code page, or -1 when the table has none.
int32_t GrMapCharsetCodePage(UINT codePage);
UINT GrGetAnsiCodePage();

// ---------------------------------------------------------------- gr_surface.cpp

// Surfaces: DrvEnableSurface and DrvDisableSurface are the DDI entries.

// ---------------------------------------------------------------- gr_writer.cpp

void GrResetRecordWriter(RecordWriter* writer);
// size bytes of the current chunk (cleared), or null.
uint8_t* GrReserveRecord(RecordWriter* writer, uint32_t size);
// The current chunk's data ends at end rounded up to 4.
void GrTrimRecord(RecordWriter* writer, uint8_t* end);
void GrFreeRecordChunks(RecordWriter* writer);
// The writer's position now.
WriterMark GrMarkWriter(const RecordWriter* writer);
// The position before the record of size bytes just reserved at record.
WriterMark GrMarkBefore(const RecordWriter* writer, uint8_t* record, uint32_t size);
// Takes back everything reserved since the mark (chunks opened since are
// freed). TRUE when done; FALSE when a flush since the mark already sent
// part of it: nothing is taken back and DEV_OUTPUT_FAILED is set, as the
// stream cannot be mended.
BOOL GrRollBackWriter(RecordWriter* writer, const WriterMark& mark);
BOOL GrWriteOutput(RecordWriter* writer, const void* bytes, uint32_t count);
BOOL GrWriteRecordBlocks(RecordWriter* writer);
BOOL GrFlushRecords(RecordWriter* writer);

// A command callback: (settings, capacity, buffer or null, out length);
// negative on failure.
typedef int (*GrCommandCallback)(DriverContext* ctx, uint32_t capacity, char* buffer, uint32_t* outLength);
// FALSE with ERROR_INVALID_DATA when the commands do not expand and
// ERROR_NOT_ENOUGH_MEMORY without memory; a failed write keeps the code the
// output set.
BOOL GrWriteCommandBlock(RecordWriter* writer, DriverContext* ctx, uint8_t code, GrCommandCallback callback);
BOOL GrWriteJobStartBlock(RecordWriter* writer, DriverContext* ctx);
BOOL GrWritePageStartBlock(RecordWriter* writer, DriverContext* ctx);
BOOL GrWritePageEndBlock(RecordWriter* writer, DriverContext* ctx);
// The 8-byte block header {code, 0, 0, 0, u32 length}.
void GrPutBlockHeader(uint8_t* dst, uint8_t code, uint32_t length);

// ---------------------------------------------------------------- gr_records.cpp

// Record opcodes.
constexpr uint8_t REC_RECT = 16;
constexpr uint8_t REC_PATH_CURVES = 17;
constexpr uint8_t REC_PATH = 18;
constexpr uint8_t REC_SPANS = 19;
constexpr uint8_t REC_IMAGE = 32;
constexpr uint8_t REC_COLOR = 48;
constexpr uint8_t REC_ROP = 49;
constexpr uint8_t REC_BACKGROUND_MODE = 50;
constexpr uint8_t REC_PEN = 51;
constexpr uint8_t REC_DASH_PHASE = 52;
constexpr uint8_t REC_LINE_CAP = 53;
constexpr uint8_t REC_LINE_JOIN = 54;
constexpr uint8_t REC_CLIP_RESET = 55;
constexpr uint8_t REC_PATTERN = 64;
constexpr uint8_t REC_DEVICE_FONT = 80;
constexpr uint8_t REC_CHAR = 81;
constexpr uint8_t REC_TEXT_RUN = 82;
constexpr uint8_t REC_GLYPH = 83;
constexpr uint8_t REC_GLYPH_DEFINE = 84;
constexpr uint8_t REC_GLYPH_RUN = 85;
constexpr uint8_t REC_DOWNLOAD_FONT = 86;
constexpr uint8_t REC_GLYPH_UNCACHED = 87;
constexpr uint8_t REC_PAGE_START = 96;
constexpr uint8_t REC_PAGE_END = 97;
constexpr uint32_t REC_IMAGE_HEADER_SIZE = 56;

// Each writer reserves its record, fills every byte and answers the
// record, or null when the reservation failed.
uint8_t* GrPutPageStart(RecordWriter* w, uint32_t width, uint32_t height, uint16_t xDpi, uint16_t yDpi);
uint8_t* GrPutPageEnd(RecordWriter* w);
uint8_t* GrPutRop(RecordWriter* w, uint8_t rop3);
uint8_t* GrPutBackgroundMode(RecordWriter* w, uint8_t mode);
uint8_t* GrPutPen(RecordWriter* w, int16_t width, uint32_t dashPattern, uint8_t dashUnit);
uint8_t* GrPutDashPhase(RecordWriter* w, uint8_t phase);
uint8_t* GrPutLineCap(RecordWriter* w, uint8_t cap);
uint8_t* GrPutLineJoin(RecordWriter* w, uint8_t join, uint32_t miterLimit);
uint8_t* GrPutClipReset(RecordWriter* w);
uint8_t* GrPutColor(RecordWriter* w, const BrushColors* colors);
uint8_t* GrPutPattern(RecordWriter* w, const RealizedBrush* brush);
BOOL GrPutPatternOrigin(RecordWriter* w, const RealizedBrush* brush);
uint8_t* GrPutRectangle(RecordWriter* w, const RECTL* box, const RECTL* second, uint8_t kind);
uint8_t* GrPutDeviceFont(RecordWriter* w, const FontSelection* font);
uint8_t* GrPutDownloadFont(RecordWriter* w, const FontSelection* font);
uint8_t* GrPutChar(RecordWriter* w, const RECTL* box, int32_t x, int32_t y, uint16_t code);
uint8_t* GrPutOutlineChar(RecordWriter* w, const RECTL* box, int32_t x, int32_t y, uint16_t code,
                          const uint8_t* outline, uint32_t outlineLength);
uint8_t* GrPutTextRun(RecordWriter* w, const RECTL* box, int32_t x, int32_t y, const uint16_t* codes,
                      const int16_t* advances, uint16_t codeCount, uint16_t advanceCount);
uint8_t* GrPutGlyphBitmap(RecordWriter* w, BOOL cached, const RECTL* box, uint8_t flags, uint16_t code, int32_t x,
                          int32_t y, int32_t originX, int32_t originY, uint32_t width, uint32_t height,
                          const uint8_t* bits, uint32_t room, uint32_t bitsLength, uint8_t compression);
uint8_t* GrPutGlyphDefinition(RecordWriter* w, uint8_t flags, uint16_t code, uint32_t width, uint32_t height,
                              const uint8_t* bits, uint32_t room, uint32_t bitsLength, uint8_t compression);
uint8_t* GrPutGlyphRun(RecordWriter* w, const RECTL* box, uint8_t flags, int32_t x, int32_t y,
                       const GlyphRunEntry* entries, uint16_t count);

// An image for GrPutImage: the destination, the blit values (source x and
// y of the drawn part), the source width and rows, the format word, the
// rows (top row at bits; bottom-up rows step backwards from it), the
// palette (0x00RRGGBB entries; null for none).
struct GrImage {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t blitX;
    int32_t blitY;
    uint32_t sourceWidth;
    uint32_t rows;
    uint32_t format;         // low nibble depth code, 0x10 grey, 0x80 blit source, bits 8-23 as given
    const uint8_t* bits;     // first row to send
    const ULONG* palette;    // entries of the depth's palette, or null
    uint32_t paletteEntries; // entries available at palette
    BOOL bottomUp;           // successive rows lie at lower addresses
};
uint8_t* GrPutImage(RecordWriter* w, const GrImage* image);
uint8_t* GrPutImageUnconverted(RecordWriter* w, const GrImage* image);
// Bits per pixel of an image depth code (0, 1, 2, 4), 0 for another.
uint32_t GrImageDepthBits(uint32_t depthCode);
// Fills the 56-byte REC_IMAGE header and the palette after it (paletteBytes
// / 3 entries, those the image lacks left as they are) for the rows sent in
// `format`; `banding` marks a band image. Every image writer uses it.
void GrFillImageHeader(uint8_t* r, const GrImage* image, uint32_t format, uint32_t paletteBytes, BOOL banding,
                       uint32_t length);

// ---------------------------------------------------------------- gr_header.cpp

int GrJobStartCommands(DriverContext* ctx, uint32_t capacity, char* buffer, uint32_t* outLength);
int GrPageStartCommands(DriverContext* ctx, uint32_t capacity, char* buffer, uint32_t* outLength);
int GrPageEndCommands(DriverContext* ctx, uint32_t capacity, char* buffer, uint32_t* outLength);

// A bounded text sink: a null buffer only measures; an append that would
// pass the capacity sets overflow and writes nothing.
struct GrTextSink {
    char* buffer;
    uint32_t capacity;
    uint32_t length;
    BOOL overflow;
};
void GrSinkAppend(GrTextSink* sink, const char* text, uint32_t length);
void GrSinkAppendText(GrTextSink* sink, const char* text);
// "@PJL SET " name " = " value " \r\n"; nothing when either is null.
void GrPutPjlSetLine(GrTextSink* sink, const char* name, const char* value);
// prefix, value, suffix (each when present).
void GrAppendCommand(GrTextSink* sink, const char* prefix, const char* suffix, const char* value, uint32_t valueLength);
// The command text of the stored value's choice (PickOne), the true or
// false text (Boolean), or null.
const char* GrChoiceText(DriverContext* ctx, uint16_t itemId, int64_t storedValue);
// name followed by the decimal n into dst (at least 48 bytes).
char* GrNumberedName(char* dst, const char* name, uint32_t n);
// The JOBNAME line of an 8-bit job name into dst (at least 256 bytes);
// answers its length.
uint32_t GrBuildJobNameLine(const char* jobName, uint32_t jobNameLength, char* dst);

// The process-wide choice-text table that printer escape 122 fills; its
// rows have the layout of the escape's 526-byte input records.
constexpr uint32_t CHOICE_TEXT_RECORD_SIZE = 526;
struct ChoiceTextRow {
    uint16_t value;
    uint16_t stringId;
    WCHAR text[261];
};
// The three rows (values 731, 733, 735 with string ids 15000-15002, texts
// empty until escape 122 fills them), then a row of value 0.
ChoiceTextRow* GrGetChoiceTextTable();

// ---------------------------------------------------------------- gr_docflow.cpp

BOOL GrGetOutputModulePath(RenderDevice* device, HANDLE printer, WCHAR* path, BOOL withName);
FilterChainNames* GrBuildFilterChain(const PluginList* plugins, const char* modulePath);
void GrFreeFilterChain(FilterChainNames* chain);
BOOL GrBindOutputFilter(RenderDevice* device);

// Hook of a step that a later part of the driver fills.
// Page end and device reset: the glyph cache (a no-op).
void GrEmptyGlyphCache(RenderDevice* device);

// ---------------------------------------------------------------- gr_text.cpp

// half the source length in UTF-16 units into 8-bit text; no terminator;
// answers the bytes written (the destination holds two per unit).
uint32_t GrWideToDeviceText(char* dst, const WCHAR* src, uint32_t cbSrc);
// A terminated UTF-16 text into a terminated 8-bit text of at most
// cbDst - 1 bytes (whole characters only); answers the bytes.
uint32_t GrWideToDeviceString(char* dst, uint32_t cbDst, const WCHAR* src);

// ---------------------------------------------------------------- gr_colortransform.cpp

HANDLE APIENTRY DrvIcmCreateColorTransform(DHPDEV dhpdev, LPLOGCOLORSPACEW pLogColorSpace, PVOID pvSourceProfile,
                                           ULONG cjSourceProfile, PVOID pvDestProfile, ULONG cjDestProfile,
                                           PVOID pvTargetProfile, ULONG cjTargetProfile, DWORD dwReserved);
// Releases the pair of the transform passed; an unknown handle releases
// nothing. TRUE for a valid device.
BOOL APIENTRY DrvIcmDeleteColorTransform(DHPDEV dhpdev, HANDLE hcmXform);
// Releases every pair the device holds (DrvDisablePDEV).
void GrReleaseColorTransforms(RenderDevice* device);
// Hands every pair to the device a reset makes; the old one keeps none.
void GrMoveColorTransforms(RenderDevice* from, RenderDevice* to);

// ---------------------------------------------------------------- gr_fontquery.cpp

ULONG APIENTRY DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo);
PIFIMETRICS APIENTRY DrvQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid);
PVOID APIENTRY DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR* pid);
LONG APIENTRY DrvQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv,
                               ULONG cjSize);
BOOL APIENTRY DrvQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths,
                                    ULONG cGlyphs);

// ---------------------------------------------------------------- gr_glyphcache.cpp

// (fontId + generation + code) & 0x3FF.
uint32_t GrGlyphCacheBucket(const RenderDevice* device, uint32_t fontId, uint16_t generation, uint16_t code);
// FALSE for a bucket above 1023; else whether its chain holds the key.
BOOL GrFindGlyphCacheEntry(RenderDevice* device, uint32_t bucket, uint32_t fontId, uint16_t generation, uint16_t code,
                           uint8_t textKind);
// A new entry at the end of the bucket's chain; null for a bucket of 1,024
// or more or when no memory is left (the cache is unchanged then).
GlyphCacheEntry* GrAddGlyphCacheEntry(RenderDevice* device, uint32_t bucket, uint32_t fontId, uint16_t generation,
                                      uint16_t code, uint8_t textKind);
// Frees every entry, empties every bucket and counts a new generation
// (wrapping at 65,536). TRUE.
BOOL GrClearGlyphCache(RenderDevice* device);
// Page end and device reset: GrClearGlyphCache.
void GrEmptyGlyphCache(RenderDevice* device);
// The run-length form of length bytes into out; the encoded length, or -1
// when a byte would pass capacity. Trailing zeros are not encoded (an input
// of zeros only gives 0).
int32_t GrRunLengthEncodeGlyph(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t capacity);
// rows x rowBytes bytes encoded; 0 when the encoding does not fit or is empty.
uint32_t GrEncodeGlyphBits(RenderDevice* device, const uint8_t* bits, uint8_t* out, uint32_t capacity, uint32_t rows,
                           uint32_t rowBytes);

// ---------------------------------------------------------------- gr_glyphtext.cpp

// Glyph-bitmap text: glyph by glyph (rotated, vertical, mirrored and
// end-user-defined text) or as definitions plus one run. FALSE on failure.
BOOL GrOutputGlyphText(RenderDevice* device, FONTOBJ* font, STROBJ* str, const int32_t sizes[2], int32_t ascent,
                       const XFORML* xform, const FontSelection* selection);
// One REC_GLYPH (useCache) or REC_GLYPH_UNCACHED per glyph; a cached glyph
// sent again carries flag 0x40 and no bits. FALSE when memory runs out
// twice for a glyph's bits.
BOOL GrPutGlyphBitmaps(RenderDevice* device, FONTOBJ* font, STROBJ* str, int32_t ascent, BOOL useCache,
                       const FontSelection* selection);
// One REC_GLYPH_DEFINE per glyph not yet cached, each entered in the cache.
// FALSE when memory, a record or a cache entry cannot be had.
BOOL GrDefineGlyphs(RenderDevice* device, FONTOBJ* font, STROBJ* str, const FontSelection* selection);
// The definitions, then one REC_GLYPH_RUN placing every glyph.
BOOL GrPutCachedGlyphRun(RenderDevice* device, FONTOBJ* font, STROBJ* str, int32_t ascent,
                         const FontSelection* selection);

// ---------------------------------------------------------------- gr_textout.cpp

BOOL APIENTRY DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                         BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
// Fills the selection for device or outline text and writes REC_DEVICE_FONT
// unless the font cache holds it. FALSE when the record cannot be written.
BOOL GrSelectDeviceFont(RenderDevice* device, STROBJ* str, FONTOBJ* font, const IFIMETRICS* ifi, const XFORML* xform,
                        const int32_t sizes[2], FontSelection* out);
// The same for glyph-bitmap text: REC_DOWNLOAD_FONT, or REC_DEVICE_FONT
// for the printer's resident faces.
BOOL GrSelectDownloadFont(RenderDevice* device, STROBJ* str, FONTOBJ* font, const IFIMETRICS* ifi,
                          const XFORML* xform, const int32_t sizes[2], FontSelection* out);
// Device text: one REC_TEXT_RUN, or one REC_CHAR per character.
BOOL GrPutDeviceTextRun(RenderDevice* device, FONTOBJ* font, STROBJ* str, const int32_t sizes[2], int32_t ascent,
                        const FontSelection* selection);
// One REC_CHAR per glyph at its cell's top-left, for the string's first
// cGlyphs glyphs (an enumeration that gives more stops there); positions
// (may be null: enumerated) holds cGlyphs entries.
BOOL GrPutDeviceChars(RenderDevice* device, STROBJ* str, const int32_t sizes[2], int32_t ascent,
                      const FontSelection* selection, const POINTL* positions);
// One outline REC_CHAR per glyph, its outline packed by GrPackGlyphOutline
// relative to the outline's top-left; a glyph whose outline packs to
// nothing, or whose box or outline leaves the 32-bit range, gets none.
// FALSE when an outline or its buffer cannot be had.
BOOL GrPutOutlineText(RenderDevice* device, FONTOBJ* font, STROBJ* str);
// The escapement of a font transform in degrees, 0-359 counter-clockwise.
int16_t GrTextEscapement(const XFORML* xform);
// Whether the transform mirrors: eM11 and eM22 scaled by 5,000 non-zero
// and of opposite signs.
BOOL GrIsMirroredTransform(const XFORML* xform);
// Page start: the font cache's valid flag cleared.
void GrResetFontCache(RenderDevice* device);

// A walk over a string's glyphs across its enumeration batches.
struct GrGlyphWalk {
    STROBJ* str;
    GLYPHPOS* batch;      // the current batch
    ULONG count;          // glyphs in it
    ULONG at;             // next glyph of the batch
    ULONG batchStart;     // string index of the batch's first glyph
    ULONG index;          // string index of the glyph last given
    BOOL more;            // the engine has further batches
};
void GrStartGlyphWalk(GrGlyphWalk* walk, STROBJ* str);
// The next glyph, or null at the end.
GLYPHPOS* GrNextGlyph(GrGlyphWalk* walk);
// The code of glyph i: the string's original code when the engine gave
// them, else the glyph handle.
uint16_t GrGlyphCode(const STROBJ* str, ULONG i, const GLYPHPOS* glyph);
// The glyph's position for a string with default placement and a non-zero
// ulCharInc: the batch's first position plus the glyph's steps within the
// batch along x (horizontal) or y; else the glyph's own position.
POINTL GrGlyphPosition(const GrGlyphWalk* walk, const GLYPHPOS* glyph);

// ---------------------------------------------------------------- gr_variants.cpp

BOOL GrStartContextSettings(DriverContext* ctx);
BOOL GrGetLogFileNameData(WCHAR* buffer, DWORD cbBuffer, DriverContext* ctx);
const ModelNode* GrFindFeatureNode(uint16_t symbol, uint16_t variant, const DriverContext* ctx);
BOOL GrImportRestoreFile(HANDLE printer, const WCHAR* file, DWORD flags, DriverContext* ctx);
void GrRefreshBiDirect(DriverContext* ctx);
BOOL GrCheckValueString(const char* text, uint32_t jobField);
BOOL GrMergeIncomingDevmode(DriverContext* ctx, const DEVMODEW* incoming, uint32_t flags);
uint8_t* GrBuildValueBlock(DriverContext* ctx, int32_t kind);
void GrInitModelDefaults(DriverContext* ctx);

// ---------------------------------------------------------------- gr_numeric.cpp

// f x n in single precision, truncated toward zero (saturated outside the
// 32-bit range; 0 for a product that is not a number).
int32_t GrScaleFloat(float f, int32_t n);
// The smallest r >= max(|a|, |b|) with r x r >= a x a + b x b (at most
// INT32_MAX).
int32_t GrHypot(int32_t a, int32_t b);
// The angle of (x, y) in whole degrees, -180..180, from TangentTable. A
// component of -32,768 counts as -32,767.
int16_t GrAngleDegrees(int16_t x, int16_t y);
// sin and cos of whole degrees x 16,384 from SineTable; degrees outside
// 0..359 are taken modulo 360.
int32_t GrSine(int32_t degrees);
int32_t GrCosine(int32_t degrees);
// Bytes per scan line of a BMF_* format (4, 8, 16, 24, 32 bits; any other
// format 1 bit), padded to 32 bits; unsigned arithmetic.
uint32_t GrScanLineBytes(ULONG format, uint32_t width);
// A top-down, not zeroed engine bitmap of cx x cy, associated with the
// device's engine device without hooks and locked. Answers the locked
// surface object with *outSurface its handle, or null with *outSurface null
// (the bitmap is deleted again). The caller unlocks and deletes it.
SURFOBJ* GrCreateTempSurface(RenderDevice* device, HSURF* outSurface, LONG cx, LONG cy, ULONG format);
// The ROP3 index of a Win32 raster operation: (rop >> 16) & 0xFF.
uint8_t GrRop3FromRasterOp(uint32_t rasterOp);

// ---------------------------------------------------------------- gr_escape.cpp

// The private printer escapes (the standard ones come from wingdi.h).
constexpr ULONG ESC_SET_USER_CODE = 111;
constexpr ULONG ESC_SET_OWNER_NAME = 112;
constexpr ULONG ESC_SET_JOB_PASSWORD = 113;
constexpr ULONG ESC_SET_USER_ID = 114;
constexpr ULONG ESC_SET_DOCUMENT_NAME = 115;
constexpr ULONG ESC_SET_TEL_NO = 116;
constexpr ULONG ESC_SET_TEL_LINE = 117;
constexpr ULONG ESC_SET_STORED_PASSWORD = 118;
constexpr ULONG ESC_GET_DEFAULT_SOURCE = 119;
constexpr ULONG ESC_GET_PRINT_METHOD = 120;
constexpr ULONG ESC_SET_DATA_STRING = 121;
constexpr ULONG ESC_SET_CHOICE_TEXTS = 122;
constexpr ULONG ESC_SET_AUTH_USER_NAME = 123;
constexpr ULONG ESC_SET_AUTH_NETWORK_KEY = 124;
constexpr ULONG ESC_SET_AUTH_PASSWORD = 125;
constexpr ULONG ESC_GET_API_USE_FLAG = 126;
constexpr ULONG ESC_GET_VERSION_TEXT = 140;
constexpr ULONG ESC_GET_OUTPUT_MODULE_NAME = 141;
// The codes DrvEscape knows: 8, 17, 19, 20, 42, 111-126, 140, 141.
constexpr size_t GR_ESCAPE_COUNT = 23;

ULONG APIENTRY DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
// 1 for every code DrvEscape knows, except PASSTHROUGH, which is supported
// only in pass-through mode; 0 otherwise.
BOOL GrIsEscapeSupported(const RenderDevice* device, ULONG code);
// Flushes the pending records, then writes the bytes unframed. FALSE when
// a write fails (DEV_OUTPUT_FAILED is set then).
BOOL GrWritePassThrough(RecordWriter* writer, const uint8_t* bytes, uint32_t count);
// The table's rows take, in order, the texts of the whole 526-byte records
// of cbRecords bytes, up to a record of value 0, the end of the records or
// the table's end; a text is cut at 260 characters.
void GrSetChoiceTexts(ChoiceTextRow* table, const uint8_t* records, uint32_t cbRecords);

// ---------------------------------------------------------------- gr_jobcontrol.cpp

// The job-control module's text encoder (version 642 of its interface):
// four slots, each answering 0 on success.
struct JobTextEncoderInterface {
    // (mode: 2 secure, 4 plain, 1 second pass; out encoder handle)
    DWORD (*pfnOpen)(DWORD mode, HANDLE* outHandle);
    // (encoder handle)
    DWORD (*pfnClose)(HANDLE handle);
    // (encoder handle, parameter id, data, data bytes); parameter 256 is
    // {user name, network key}: two pointers to UTF-16 texts
    DWORD (*pfnSetParameter)(HANDLE handle, DWORD parameterId, const void* data, DWORD cbData);
    // (encoder handle, input, input bytes, output or null, output capacity,
    // out bytes needed (no output) or written)
    DWORD (*pfnEncode)(HANDLE handle, const uint8_t* input, DWORD cbInput, uint8_t* output, DWORD cbOutput,
                       DWORD* cbOut);
};
static_assert(sizeof(JobTextEncoderInterface) == 4 * sizeof(void*));

// GrRunJobControl with the mask 0x389F (fields 1-5, 8, 9, 10, 11). 1.
BOOL GrPassJobItems(DriverContext* ctx, HANDLE printer, DWORD jobId);
// Loads the job-control module of the printer's driver directory, opens a
// job handle (when the job has a user: its own unless "UNKNOWN", else the
// calling user) and reads the fields of the mask into their items; under
// the authentication restriction (qdmPrnFuncAuthenticationMode and the
// module's flag 0x100) the authentication user name and password are
// emptied first and must pass their checks. Everything is released again.
// 1 when a job handle was opened and read, else 0 (items unchanged).
BOOL GrRunJobControl(DriverContext* ctx, HANDLE printer, DWORD jobId, uint32_t fieldMask);
// One field as 8-bit text of readSize / 2 bytes (readSize at most 386):
// the size query, then the value (through a block of the needed size when
// it exceeds readSize), cut to readSize with a terminator. FALSE (outText
// untouched) when the module has no value (13 or size 0) or the read fails;
// *outNeeded is the size the module answered.
BOOL GrReadJobControlItem(uint16_t version, const JobControlInterface* jc, uint64_t job, uint32_t field,
                          DWORD valueType, DWORD readSize, char* outText, DWORD* outNeeded);
// One field as UTF-16 into cbBuffer bytes of out (emptied first; cut with
// a terminator). 0, the module's error (query or read), or -1 when the
// field is unavailable or has no value; out is empty on failure.
DWORD GrGetJobControlString(const JobControlInterface* jc, uint32_t field, DWORD cbBuffer, WCHAR* out, uint64_t job);
// Bit 0 of the printer data "AuthenticationSecureMode" (0 when unreadable).
BOOL GrIsAuthenticationSecure(HANDLE printer);
// Mode 2: parameter 256 := {authentication user name, network key} read
// through the job handle. Other modes: nothing. 0 or the first error.
DWORD GrSetEncoderParameters(DWORD mode, const JobTextEncoderInterface* encoder, const JobControlInterface* jc,
                             HANDLE encoderHandle, uint64_t job);
// One Encode run: the needed size, then the encoding into a block of that
// size + 1, copied to output with a NUL. The written length, or -1 when the
// encoder fails, needs nothing or writes more than its block or than
// outputCapacity - 1 (output untouched then).
int32_t GrRunEncoder(const JobTextEncoderInterface* encoder, HANDLE encoderHandle, const uint8_t* input,
                     DWORD inputLength, uint8_t* output, DWORD outputCapacity);
// The authentication password (read again through the job handle) encoded
// in mode 2 (secure printer) or 4, then once more in mode 1, into outText
// (257 bytes, NUL-ended). 0 (an empty encoding leaves outText empty), the
// encoder's or module's error, or -1; an encoding of more than 192
// characters is a failure. outText is empty on failure.
DWORD GrEncodeJobText(HANDLE printer, char* outText, const JobTextEncoderInterface* encoder,
                      const JobControlInterface* jc, uint64_t job);
// Empties wdmAuthenticationUserName (field 9) or wdmAuthenticationPassword
// (field 10) through the item-text setter. 0.
DWORD GrClearJobField(DriverContext* ctx, uint32_t field);

// ---------------------------------------------------------------- gr_jobsettings.cpp

// The device-mode fields a reset takes from the new device mode.
constexpr size_t GR_RESET_FIELD_COUNT = 47;

// The settings at DrvStartDoc: keeps the user fields (texts shorter than
// their items, qdmTelLine), reloads the stored settings (and the flags INI
// when its BidiFlag is set), merges the device-mode copy with the flags,
// fixes the paper, refreshes the bidirectional state, puts the kept user
// fields back, reads the job-control fields (unless askJobControl is
// FALSE: a document taken over from a reset was asked once, at its start),
// gives a locked job with a user ID and no password the one its user kept
// sealed for that user ID, and a stored job with a document name and no
// password the one kept for that job (StgRestoreJobPasswords), and sets
// qdmFunc2SelectPreviewFlag. TRUE (nothing here fails a document).
BOOL GrRefreshJobSettings(DriverContext* ctx, DEVMODEW* devmode, uint32_t flags, HANDLE printer, uint32_t jobId,
                          BOOL askJobControl);
// The document's header values of ctx into *out (every entry written).
void GrTakeDocumentFields(DriverContext* ctx, DocumentFields* out);
// Writes the document's header values into ctx (entries of items the model
// lacks are passed over).
void GrPutDocumentFields(DriverContext* ctx, const DocumentFields* fields);
// Empties both paper keep slots, sets qdmFuncSelectSort from the device
// mode's collation, then runs the fix-ups that qdmFrontFunc selects (bit
// 0x08: A, bit 0x20: B).
void GrFixJobPaperOptions(DriverContext* ctx);
// For a custom output paper (1024-1028): A prints fitted to the standard
// paper (keeping slot A) and scales to it unless N-up or an unusual duplex;
// B (unless fitted) keeps slot B and, for a source paper of the fit list,
// prints on the standard paper with scale type 1.
void GrFixCustomOutputPaperA(DriverContext* ctx);
void GrFixCustomOutputPaperB(DriverContext* ctx);
// With keep: the slot takes qdmOutPaperSize, qdmFuncSelectScale and
// qdmScaleType (UI values) and its kept flag; without: the flag is cleared.
void GrKeepPaperOptionsA(DriverContext* ctx, BOOL keep);
void GrKeepPaperOptionsB(DriverContext* ctx, BOOL keep);
// The BLOCK_DEVMODE of a preview job: the larger of dmSize + dmDriverExtra
// of the context's device mode and 1,236 bytes of it, written with the
// kept paper values put back; the fix-ups then run again for the job.
BOOL GrWriteDevmodeBlock(RenderDevice* device);
// Both present with equal dmColor, dmPrintQuality and qdmFuncSelectDuplex.
BOOL GrSameColorResolutionDuplex(const DEVMODEW* a, const DEVMODEW* b);
// The reset fields (the paper ones only withPaper) from source to target,
// each only when it lies within cb bytes.
void GrCopyResetDevmodeFields(DEVMODEW* target, const DEVMODEW* source, BOOL withPaper, uint32_t cb);
// When both are whole device modes of this driver (220 + 1016 bytes with a
// valid private part) and GrSameColorResolutionDuplex holds: newDm becomes
// the old one except the reset fields, which keep the new values; TRUE.
// Otherwise (or without memory for the copy) nothing changes: FALSE.
BOOL GrMergeResetDevmode(const DEVMODEW* oldDm, DEVMODEW* newDm);
// The user fields of one settings context written into another's items.
void GrCopyUserFields(DriverContext* newCtx, DriverContext* oldCtx);

// ---------------------------------------------------------------- gr_drawstate.cpp

// Result of the entry tests of a drawing call.
enum class GrEntryTest {
    Draw,    // go on drawing
    Done,    // drawing is suppressed: answer TRUE
    Failed,  // bad device (ERROR_INVALID_PARAMETER set) or a failed output: answer FALSE
};
// The device of a drawing call's surface and what the entry tests say.
RenderDevice* GrDrawingDevice(SURFOBJ* pso, GrEntryTest* test);

// Fills the pen from the line attributes, the pen's solid colour and the
// transform (null: identity); *geometric (may be null) tells a geometric
// line. FALSE when the pen cannot be expressed: a wide styled line, a
// geometric line wider than 0 under a transform that scales x and y
// differently (width 0 or below is one pixel under any transform), a dash
// unit above 255 or a pattern that does not fit 32 steps for a geometric
// line (a cosmetic one falls back to solid); out is then partly filled.
BOOL GrMakePen(RenderDevice* device, const LINEATTRS* line, uint32_t solidColor, XFORMOBJ* xform, PenAttributes* out,
               uint16_t* geometric);
// The transform's isotropic scale x 256; -1 for the identity; 0 when x and
// y scale differently.
int32_t GrTransformScale(XFORMOBJ* xform);
// The cached setters: each writes its records only when its cache is not
// valid or holds another value, then caches what it wrote. FALSE when a
// record cannot be written (the cache keeps its old value).
BOOL GrSetPen(RenderDevice* device, const PenAttributes* pen);
BOOL GrSetRop(RenderDevice* device, uint8_t rop3);
BOOL GrSetBackgroundMode(RenderDevice* device, uint8_t mode);
// FALSE also for no brush. A pattern brush is written at every use; a
// solid brush after a solid brush writes nothing.
BOOL GrSetPattern(RenderDevice* device, const RealizedBrush* brush);
// FALSE also for no state. hostIcm takes no part in the comparison.
BOOL GrSetColor(RenderDevice* device, const BrushColors* colors);
// The realised form of a brush: a pattern's RealizedBrush (realised through
// the engine; its origin set to the low 8 bits of the brush origin) or the
// device's solidBrush filled with the solid colour. Null without a brush or
// when the realisation fails.
RealizedBrush* GrGetBrush(RenderDevice* device, SURFOBJ* target, BRUSHOBJ* brush, const POINTL* origin);
// rop2, backgroundMode (1 when the mix's background code is R2_NOP, else 2)
// and hasThird (withThird). TRUE.
BOOL GrMakeMixState(RenderDevice* device, MIX mix, BrushColors* out, uint32_t withThird);
// Exchanges the lowest and the third byte and clears the top byte.
void GrSwapRedBlue(uint32_t* color);
// GrSwapRedBlue on foreground, background and (when not 0) third.
void GrSwapColorsRedBlue(BrushColors* colors);
// The ROP3 of an R2 code (the brush in place of the source); 0xCC above 16.
uint8_t GrMixToRop3(uint32_t rop2);
// The MIX of a ROP4: each of its two low bytes as the R2 code of the same
// truth table, 0 for a ROP3 that uses the source.
MIX GrRop4ToMix(ROP4 rop4);
// Page start: clears the five valid flags and the clip cache's.
void GrResetDrawingCaches(RenderDevice* device);

// ---------------------------------------------------------------- gr_clip.cpp

// The clip in force for a drawing call: a trivial clip resets a clip in
// force; a rectangle is cached by value, a complex region by iUniq (0: never
// cached) and written as a clip-outline path. Answers the clip record in
// force, 0 when none is needed, or -1 when a record cannot be written or
// the outline cannot be had (the call must fail; nothing is cached then).
intptr_t GrSetClip(RenderDevice* device, CLIPOBJ* clip);
// The cache on the device's block list (zeroed), or null.
ClipCache* GrCreateClipCache(RenderDevice* device);
// Clears valid; a missing cache is ignored.
void GrResetClipCache(ClipCache* cache);
// The stored record when the cache is valid and holds this kind with this
// rectangle (kind 1) or this id (kind 3); else null.
uint8_t* GrFindCachedClip(const ClipCache* cache, uint32_t clipId, uint32_t kind, const RECTL* rect);
BOOL GrStoreCachedClip(ClipCache* cache, uint32_t clipId, uint8_t* record, uint32_t kind, const RECTL* rect);
void GrFreeClipCache(RenderDevice* device, ClipCache* cache);
// A REC_RECT of kind 5 (clip rectangle), or null.
uint8_t* GrPutClipRectangle(RenderDevice* device, const RECTL* rect);
// A REC_SPANS of dataBytes of span data, padded to 4; null for no data or
// when it cannot be reserved.
uint8_t* GrPutSpans(RecordWriter* writer, uint32_t dataBytes, uint8_t flags, const RECTL* bounds, const uint8_t* data);
// The clip region's rows as REC_SPANS records of at most 2,000 spans
// (flags first 0x02, continuation 0x04, last 0x08; 0x10 with 32-bit spans,
// chosen when a coordinate of bounds or of the clip's bounds does not fit
// 16 bits), bounds in each header. The last record, or null; *failed (may
// be null) tells a record or buffer that could not be had from a region
// without rows.
uint8_t* GrPutClipSpans(RenderDevice* device, CLIPOBJ* clip, const RECTL* bounds, BOOL* failed);

// ---------------------------------------------------------------- gr_path.cpp

constexpr ULONG GR_PATH_CURVE_LIMIT = 5000;
// Path usages (byte 2 of a path record before its flags).
constexpr uint8_t PATH_STROKE = 0;
constexpr uint8_t PATH_FILL_ALTERNATE = 1;
constexpr uint8_t PATH_FILL_WINDING = 2;
constexpr uint8_t PATH_STROKE_FILL_ALTERNATE = 3;
constexpr uint8_t PATH_STROKE_FILL_WINDING = 4;
constexpr uint8_t PATH_CLIP = 5;

BOOL APIENTRY DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                            LINEATTRS* plineattrs, MIX mix);
BOOL APIENTRY DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                          FLONG flOptions);
BOOL APIENTRY DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                   LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                   FLONG flOptions);
// Results TRUE, FALSE or DDI_ERROR (as a BOOL) after SetLastError.
BOOL GrStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                  LINEATTRS* plineattrs, MIX mix);
BOOL GrFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix, FLONG flOptions);
// The fill, then (unless it answered FALSE) the stroke; DDI_ERROR when
// either answered it, FALSE when either failed, else TRUE.
BOOL GrFillThenStroke(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                      LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions);
// FALSE only when limitLargePaths is set and the path has more than 5,000
// curves.
BOOL GrPathWithinLimit(const RenderDevice* device, const PATHOBJ* path);
// One path record for the whole path (a stroke with a closed figure and
// more than one figure goes out per figure); null when it cannot be
// reserved or the path cannot be packed (nothing is left in the writer).
uint8_t* GrPutPath(RenderDevice* device, PATHOBJ* path, uint8_t usage);
// One record per figure; the last one, or null.
uint8_t* GrPutPathPerFigure(RenderDevice* device, PATHOBJ* path, uint8_t usage);
// A reservation of 40 x curves + 40 bytes (*size), or null (also when that
// size is absurd).
uint8_t* GrReservePathRecord(RenderDevice* device, ULONG curves, uint32_t* size);
// 40 x curves + 16 bytes of the device's block list (*size), or null.
uint8_t* GrAllocOutlineBuffer(RenderDevice* device, ULONG curves, uint32_t* size);
// Write the start point when the run begins a figure, then the run's points
// as segments ({tag, x, y} straight, {1, six coordinates} Bezier), each
// coordinate moved by dx, dy; every write stays below end. The new output
// position, or null when the run does not fit, a Bezier run is not made
// of whole segments or a moved coordinate leaves the 32-bit range.
uint8_t* GrPackLineSegments(RenderDevice* device, uint8_t* out, uint8_t* end, const PATHDATA* data, int32_t tag,
                            int32_t dx, int32_t dy);
uint8_t* GrPackBezierSegments(RenderDevice* device, uint8_t* out, uint8_t* end, const PATHDATA* data, int32_t dx,
                              int32_t dy);
// A glyph's outline into buffer (cbBuffer bytes, from GrAllocOutlineBuffer):
// the word count, then its figures packed as in a path record, every
// coordinate moved by dx, dy; *closed := 1 when a figure is closed, else 0.
// A figure the path leaves open at its end (or at the next figure's start)
// is counted as far as it goes. The bytes written rounded up to 4, or 0:
// a PATHDATA run without points (an empty path too), a run outside a
// figure, a Bezier run not made of whole segments, a moved coordinate
// outside the 32-bit range, or no room.
uint32_t GrPackGlyphOutline(RenderDevice* device, PATHOBJ* path, uint32_t* closed, uint8_t* buffer, uint32_t cbBuffer,
                            int32_t dx, int32_t dy);

// ---------------------------------------------------------------- gr_brush.cpp

constexpr uint32_t GR_PATTERN_EDGE = 32;
constexpr uint32_t GR_MONO_PATTERN_BYTES = 32 * 4;
constexpr uint32_t GR_COLOR_PATTERN_BYTES = 32 * 96;

BOOL APIENTRY DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask, XLATEOBJ* pxlo,
                              ULONG iHatch);
ULONG APIENTRY DrvDitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul);
// TRUE when the 64 pixels of an 8 x 8 BMF_24BPP pattern hold at most two
// colours: colors[0] that of its first pixel (in stored order), colors[1]
// the other one (0 when there is none); as 0x00RRGGBB.
BOOL GrPatternTwoColors(SURFOBJ* pattern, uint32_t colors[2]);
// The pattern stretched by the engine (COLORONCOLOR) to a square of 4, 8,
// 16 or 32 pixels and repeated to 32 x 32 pixels of blue, green, red bytes
// into out (3,072 bytes), rows in the pattern's stored order. FALSE for an
// 8 x 8 pattern and on any failure.
BOOL GrStretchPatternTo32(RenderDevice* device, SURFOBJ* pattern, XLATEOBJ* xlate, uint8_t* out);

// ---------------------------------------------------------------- gr_image.cpp

// Image format word bits beside the depth code.
constexpr uint32_t IMAGE_BLIT_SOURCE = 0x80;
constexpr uint32_t IMAGE_HOST_ICM = 0x800;
constexpr uint32_t IMAGE_REDUCED = 0x20000;
constexpr uint32_t IMAGE_DEPTH_24 = 4;

// What the image cores make of a source format.
struct GrSourceFormat {
    uint8_t depthCode;    // 0 1-bit, 1 4-bit, 2 8-bit, 4 24-bit
    ULONG tempFormat;     // format of a host copy
    BOOL sentUnchanged;   // the record can carry the source's rows as they are
};
GrSourceFormat GrSourceFormatOf(ULONG bitmapFormat);
// TRUE when the translation object is the grey palette of the depth code
// (2, 16 or 256 entries, entry i grey i x 255 / (count - 1)).
BOOL GrIsGreyPalette(const XLATEOBJ* xlate, uint32_t depthCode);
// Sets the image's palette from the translation object: none for 24-bit, a
// grey palette, or a translation without a table; otherwise its entries up
// to cEntries (the record's other entries are 0).
void GrSetImagePalette(GrImage* image, const XLATEOBJ* xlate, uint32_t depthCode, BOOL grey);
// The image's rows from the sent bitmap: pvScan0, bottom-up unless the
// bitmap is BMF_TOPDOWN.
void GrSetImageRows(GrImage* image, const SURFOBJ* bitmap);
// The same layout as GrPutImage with one reservation for the header and the
// palette and one per row; no grey conversion, banding mark or hand-over.
// A row that cannot be reserved takes the record back (GrRollBackWriter).
uint8_t* GrPutImageByRows(RecordWriter* writer, const GrImage* image);
// GrPutImage, then GrPutImageByRows unless a flush already sent part of the
// first record. FALSE when neither wrote the image.
BOOL GrSendImage(RenderDevice* device, const GrImage* image);
// A part of a larger 24-bit bitmap cut into one record without scaling
// (rows top first); null for another format, a part outside the bitmap, or
// no memory.
uint8_t* GrPutImageRegion24(RenderDevice* device, SURFOBJ* source, const POINTL* sourcePoint, const RECTL* dest);
// The first image of a masked transfer: the mask (from maskPoint, cx x cy,
// inverted for ROP4 0xCCAA) as a 1-bit image placed at (x, y, width,
// height) under ROP 0xEE, then ROP 0x88 for the source image. FALSE when
// a bitmap, transfer, state record or the image cannot be had.
BOOL GrSendMaskPass(RenderDevice* device, SURFOBJ* mask, const POINTL* maskPoint, LONG cx, LONG cy, ROP4 rop4,
                    int32_t x, int32_t y, int32_t width, int32_t height);
// Whether a ROP4 is one of the masked transfers (0xAACC, 0xCCAA).
inline bool GrIsMaskedRop4(ROP4 rop4) { return (rop4 & 0xFFFF) == 0xAACC || (rop4 & 0xFFFF) == 0xCCAA; }
// GrCreateTempSurface with the bits cleared: rows sent from it carry no
// stale bytes in their padding.
SURFOBJ* GrCreateClearedTempSurface(RenderDevice* device, HSURF* outSurface, LONG cx, LONG cy, ULONG format);
// Unlocks and deletes a temporary surface (either may be null).
void GrReleaseTempSurface(SURFOBJ* so, HSURF handle);

// ---------------------------------------------------------------- gr_bitblt.cpp

BOOL APIENTRY DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
BOOL APIENTRY DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                          POINTL* pptlSrc);
BOOL GrBitBltCore(RenderDevice* device, XLATEOBJ* xlate, SURFOBJ* source, const POINTL* brushOrigin,
                  const RECTL* target, const POINTL* sourcePoint, SURFOBJ* mask, const POINTL* maskPoint, ROP4 rop4);
BOOL GrCopyBitsCore(RenderDevice* device, XLATEOBJ* xlate, SURFOBJ* source, const POINTL* sourcePoint,
                    const RECTL* dest);

// ---------------------------------------------------------------- gr_stretch.cpp

BOOL APIENTRY DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                            COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                            ULONG iMode);
BOOL APIENTRY DrvStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                               COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                               POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, ROP4 rop4);
// Bytes of 24-bit rows above which a 32-bit source sent row by row is halved.
constexpr uint64_t GR_STRETCH_SIZE_LIMIT = 0xA00000;
BOOL GrStretchBltCore(RenderDevice* device, XLATEOBJ* xlate, SURFOBJ* source, COLORADJUSTMENT* adjustment,
                      POINTL* halftoneOrigin, const RECTL* dest, const RECTL* sourceRect, SURFOBJ* mask,
                      POINTL* maskPoint, ROP4 rop4);
// The source rectangle's rows copied straight into one image record (8-,
// 24- and 32-bit sources; 32-bit rows converted one at a time through the
// engine and halved when too large); a mirrored destination mirrors the
// rows. The record, or null (nothing is left in the writer then).
uint8_t* GrStretchViaSurface(RenderDevice* device, SURFOBJ* source, const RECTL* sourceRect, const RECTL* dest,
                             XLATEOBJ* xlate, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin, BOOL grey);

// ---------------------------------------------------------------- gr_surface.cpp

BOOL APIENTRY DrvStartBanding(SURFOBJ* pso, POINTL* pptl);
BOOL APIENTRY DrvNextBand(SURFOBJ* pso, POINTL* pptl);
// Rows of a band for a page width in banding mode: 307,200 bytes of 1-bit
// rows rounded down to 32 rows, plus 32, at most the page height.
LONG GrBandRows(LONG pageWidth, LONG pageHeight);
