// User lists kept in the settings INI: the ten user-defined paper sizes and
// the cache of custom paper entries that the paper tables read.
//
// A user size lives in the settings INI as a restore-file section named
// "FreeSize<index><language code>" holding the items wdmFreeSizeName, Width,
// Length, Tray and Orient (915-919); the same section read through the
// source-size class fills wdmSrcFreeSize* (920-924) from those same keys.
// Each size also has four per-index items (wdmFreeSize<n>Width .. Orient,
// 1118 + 4 * index ..) that the paper geometry reads. Unless stated otherwise an index outside 0-9
// does nothing (and answers 0).
#pragma once

#include <cstdint>

#include "option/opt_context.h"
#include "windef.h"

// One cached custom paper entry (12 per context: the ten user sizes, the
// custom input size 256 and the custom print size 448).
struct FreeSizeEntry {
    char label[64];
    char defaultName[64];
    char userName[64];
    int32_t width;   // UI value of the width item (display units)
    int32_t length;  // UI value of the length item
    int16_t tray;    // stored values
    int16_t orientation;
};
static_assert(sizeof(FreeSizeEntry) == 204);

constexpr uint32_t FREE_SIZE_COUNT = 10;
constexpr uint32_t FREE_SIZE_ENTRY_COUNT = FREE_SIZE_COUNT + 2;

// The four per-index items of one user size.
struct FreeSizeIndexItems {
    uint16_t width;
    uint16_t length;
    uint16_t tray;
    uint16_t orientation;
};

// 10: the number of user sizes.
uint32_t StgGetFreeSizeCount(const DriverContext* ctx);
// 12: the rows of the paper-code map (the user sizes, then 256 and 448).
uint32_t StgGetPaperCodeMapCount(const DriverContext* ctx);
// 1 for the user paper codes 384..393.
BOOL StgIsFreeSizePaperCode(int32_t code);
// Index 0-11 of a user paper code; 0 when the code is not in the map.
uint32_t StgIndexFromPaperCode(int32_t code, const DriverContext* ctx);
// Paper code of index; 0 when index > count or not in the map.
int32_t StgPaperCodeFromIndex(uint32_t index, uint32_t count, const DriverContext* ctx);

// The per-index items of user size index (0-9), or null.
const FreeSizeIndexItems* StgGetFreeSizeIndexItems(uint32_t index);

// "FreeSize%d%s" with the language code of qdmLanguageID. Answers dst; dst
// (of size WCHARs) is emptied when the name does not fit; null for no dst.
WCHAR* StgFormatFreeSizeSection(WCHAR* dst, DWORD size, uint32_t index, DriverContext* ctx);

// Section transfers between the context and one section of the settings INI.
// The restore-file engine works on the section named by the printer-name slot
// of the work area: the printer name is parked in savedPrinterName, the slot
// names the section for the transfer, and the printer name is put back on
// every path. Each answers the import's or export's result (0 as well for a
// missing context, settings INI path or a section name of MAX_PATH or more).
// Load: clears items 915-919, imports the size class, then copies the values
// into the per-index items of the size the section belongs to.
BOOL StgLoadFreeSizeSection(DriverContext* ctx, const WCHAR* section);
// Save: exports the size class (the section goes first in the file, the
// others stay), then copies 916-919 into the per-index items as above.
BOOL StgSaveFreeSizeSection(DriverContext* ctx, const WCHAR* section);
// Source load: clears items 920-924 and imports the source-size class.
BOOL StgLoadSrcFreeSizeSection(DriverContext* ctx, const WCHAR* section);
// The three transfers above on the section of user size index.
BOOL StgLoadFreeSize(DriverContext* ctx, uint32_t index);
BOOL StgSaveFreeSize(DriverContext* ctx, uint32_t index);
BOOL StgLoadSrcFreeSize(DriverContext* ctx, uint32_t index);
// Copies the stored values of 916-919 into the per-index items of the size
// whose section name equals section; any other name copies nothing (0).
BOOL StgCopyFreeSizeToIndexItems(DriverContext* ctx, const WCHAR* section);

// Fills cache entries 0-9 from the settings INI once per context (bit 26 of
// the pending-update word marks it done; the undo levels save that bit with
// the values, so restoring an earlier level makes the next call fill again),
// then writes every entry into its per-index items. The working values are
// put back as they were after the loads. Without memory for the saved values
// nothing is filled and the bit stays clear.
void StgLoadAllFreeSizes(DriverContext* ctx);
// Items 915-919 (or 920-924) -> cache entry index: user name from the name
// item, UI values of width and length, stored tray and orientation. The
// label and default name stay as they are (zeroed).
void StgCacheFreeSize(DriverContext* ctx, uint32_t index);
void StgCacheSrcFreeSize(DriverContext* ctx, uint32_t index);
// Cache entry index -> the size's per-index items (stored values).
void StgApplyFreeSizeEntry(DriverContext* ctx, uint32_t index);
// Cache entry index -> items 915-919 (or 920-924): the name from the user
// name, width and length as UI values, tray and orientation as stored values.
void StgSelectFreeSize(DriverContext* ctx, uint32_t index);
void StgSelectSrcFreeSize(DriverContext* ctx, uint32_t index);
// Code 256 or 448: caches that custom size (items 340-343 or 344-347) in
// entry index (0-11) and answers index; any other code is answered unchanged
// and nothing is cached. 256 or 448 with an index above 11 caches nothing
// and answers 0.
int32_t StgCacheCustomPaper(DriverContext* ctx, int32_t paperCode, uint32_t index);
// Entry index (0-11) of the context's cache, allocated zeroed on first use;
// null for another index, without a work area or without memory.
FreeSizeEntry* StgGetFreeSizeEntry(DriverContext* ctx, uint32_t index);
// Frees the context's cache (context release).
void StgFreeFreeSizeCache(DriverContext* ctx);
