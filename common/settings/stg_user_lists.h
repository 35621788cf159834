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
// item, UI values of width and length, stored tray and orientation; the
// label and default name are the size's UI string completed with the size.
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

// ---------------------------------------------------------------- stg_user_lists.cpp
//
// Presets, user quality lists, stamps and the default font face. Presets and
// quality lists are keys of the printer's section of the settings INI, each
// naming a restore file; only drive paths ("X:\...") are used, any other
// text counts as no entry. Stamps are restore-file sections of the settings
// INI, counted by "StampCount" of the language section. None of these
// reports an error beyond what is stated: absent keys read as 0 or "".

// Presets: 16 slots, keys "PresetList0" .. "PresetList15".
constexpr uint32_t PRESET_SLOT_COUNT = 16;
// kind of StgFormatPresetKey: the file key, or the key with "Name" or
// "Comment" appended.
constexpr int PRESET_KEY_FILE = 0;
constexpr int PRESET_KEY_NAME = 1;
constexpr int PRESET_KEY_COMMENT = 2;
// op of StgPresetSnapshot.
constexpr int PRESET_SNAPSHOT_CLEAR = 0;
constexpr int PRESET_SNAPSHOT_APPLY = 1;
constexpr int PRESET_SNAPSHOT_CAPTURE = 2;
constexpr int PRESET_SNAPSHOT_FREE = 3;
// The working stamp: it has its own section but is never counted.
constexpr uint32_t STAMP_WORKING_INDEX = 256;
// Quality lists: a device mode selects list 0 to 7 or list 128, so a count
// above 129 names lists nothing selects.
constexpr uint32_t QUALITY_LIST_COUNT = 129;
// A count read from a file, bounded to 0..limit before it drives a loop.
inline int32_t StgBoundCount(int64_t n, uint32_t limit) {
    return n < 0 ? 0 : n > static_cast<int64_t>(limit) ? static_cast<int32_t>(limit) : static_cast<int32_t>(n);
}

// "Count" of the printer section (the number of preset entries), 0 when
// absent or without a settings INI, at most PRESET_SLOT_COUNT (a negative
// count is answered as read).
int32_t StgGetPresetCount(DriverContext* ctx);
// "PresetList<index>", with "Name" (PRESET_KEY_NAME) or "Comment"
// (PRESET_KEY_COMMENT) appended; any other kind appends nothing. Answers
// dst, emptied when the key does not fit size WCHARs.
WCHAR* StgFormatPresetKey(WCHAR* dst, DWORD size, uint32_t index, int kind);
// Appends an entry at n = "Count": "PresetList<n>" = file, its "Name" and
// "Comment" keys, then "Count" = n + 1, and frees every preset snapshot. A
// count outside 0-15 (the list is full, or the INI holds a bad number)
// writes nothing. Null texts are written as "".
void OptAddPresetListEntry(DriverContext* ctx, const WCHAR* file, const WCHAR* name, const WCHAR* comment);
// "Count" = "0" (the old keys stay and are overwritten by later entries),
// and frees every preset snapshot.
void OptClearPresetList(DriverContext* ctx);
// "Count" = count when the list holds more (the entries past it are no
// longer listed; their keys stay), and frees every preset snapshot. A
// negative count, or a list of count entries or fewer: nothing.
void OptTruncatePresetList(DriverContext* ctx, int32_t count);
// The snapshot of a preset key's slot (the key compared exactly):
// CLEAR and FREE free every slot (key not read), CAPTURE copies the bytes of
// every item flagged for presets or stamps, in item-table order, into the
// slot (reusing its block while the items take the same bytes, else a new
// block; a failed allocation leaves the slot empty), APPLY copies them back
// (a bit item only its own bit). Answers 1 only for an APPLY that wrote the
// values; 0 for an unknown key, an empty slot, or a block whose size no
// longer matches the flagged items (nothing written).
BOOL StgPresetSnapshot(DriverContext* ctx, const WCHAR* presetKey, int op);
// Loads the preset whose file is named under presetKey (the file of
// "PresetList0" when that is empty): restore result := RST_OK, import of the
// preset class (a drive path only; its result is not examined); then the
// watermark fix-up (StgCheckPresetStamp). Then the snapshot of
// the key is captured and extension event 11 raised.
void StgLoadPresetByKey(DriverContext* ctx, const WCHAR* presetKey);
// The watermark fix-up after the preset file presetFile was applied: with
// qdmFuncSelectWaterMark on, the stamp entry of the preset's qdmWmKind whose
// name is the one the file keeps for it (wdmWmCharName for a text stamp,
// wdmWmImageName for an image or overlay) is loaded and qdmWmID names it,
// the entry at qdmWmID tried first, as entries move up when an earlier one
// is deleted. With a qdmWmKind other than 1-3, a qdmWmID below
// "StampCount" is left as it is. In every other case (no entry of that
// kind and name, the watermark off, presetFile null or not a settings
// file) qdmFuncSelectWaterMark and qdmWmID are set to 0.
void StgCheckPresetStamp(DriverContext* ctx, const WCHAR* presetFile);
// StgLoadPresetByKey on "PresetList<index>" for index 0-15; any other index
// does nothing.
void StgLoadPresetByIndex(DriverContext* ctx, int32_t index);

// "QualityCount" of the printer section, 0 when absent, bounded to
// 0..QUALITY_LIST_COUNT.
int32_t StgGetQualityCount(DriverContext* ctx);
// "QualityList<index>"; answers dst (emptied when it does not fit).
WCHAR* StgFormatQualityKey(WCHAR* dst, DWORD size, uint32_t index);
// key + "Name" of the printer section into wdmUserSetName (cut to its
// width; "" when absent).
void StgLoadQualityName(DriverContext* ctx, const WCHAR* key);
// The file named under key is imported with the quality class, then the
// list's name loaded. Answers the import's result; 0 (nothing done) when the
// key names no drive path or index is negative.
BOOL StgImportQualityByKey(DriverContext* ctx, const WCHAR* key);
BOOL StgImportQualityByIndex(DriverContext* ctx, int32_t index);
// The quality class exported into the file named under key. Answers the
// export's result; 0 (nothing done) when the key names no drive path.
BOOL StgExportQualityByKey(DriverContext* ctx, const WCHAR* key);
BOOL StgExportQualityByIndex(DriverContext* ctx, int32_t index);
// The per-user copy of the list named under key (the settings directory and
// the leaf of its file with the extension "rsq") imported from its language
// section without a header check, then the list's name loaded. Answers the
// import's result; 0 when the key names no drive path or the name cannot
// be made.
BOOL StgImportUserQualityByKey(DriverContext* ctx, const WCHAR* key);
BOOL StgImportUserQualityByIndex(DriverContext* ctx, int32_t index);

// "StampCount" of the language section, 0 when absent, bounded to
// 0..STAMP_WORKING_INDEX.
int32_t StgGetStampCount(DriverContext* ctx);
// "StampCount" := count ("%d"). Answers the write's result.
BOOL StgSetStampCount(DriverContext* ctx, int32_t count);
// "Stamp<index><language code of qdmLanguageID>"; answers dst (emptied when
// it does not fit).
WCHAR* StgFormatStampSection(WCHAR* dst, DWORD size, uint32_t index, DriverContext* ctx);
// The stamp class between the context and section of the settings INI,
// through the printer-name slot (put back on every path). The save places the
// section first in the file, keeps the others, and frees every preset
// snapshot. Answer the transfer's result.
BOOL StgLoadStampSection(DriverContext* ctx, const WCHAR* section);
BOOL StgSaveStampSection(DriverContext* ctx, const WCHAR* section);
// Loads stamp index (0-65535), then qdmWmID := index.
BOOL StgLoadStamp(DriverContext* ctx, uint32_t index);
// For an index other than STAMP_WORKING_INDEX not below "StampCount", the
// count becomes index + 1; qdmWmID := index; the stamp is saved. Index 0-65535.
BOOL StgSaveStamp(DriverContext* ctx, uint32_t index);
// With qdmFuncSelectWaterMark on and an allowed stored qdmWmKind, loads the stamp
// qdmWmID names.
void StgApplyCurrentStamp(DriverContext* ctx);

// The default font face: the full-width proportional gothic face when the
// user-interface resources are the Japanese ones, else "Arial". Answers dst,
// emptied when the face does not fit size WCHARs.
WCHAR* StgGetDefaultFontName(DriverContext* ctx, WCHAR* dst, DWORD size);
