// The description-file compiler and rule engine: what other subsystems call.
//
// Built-in device conditions answer 1 or 0 from the context's current item
// values; they read the values afresh on every call and change nothing.
#pragma once

#include <cstdint>

#include "option/opt_context.h"
#include "option/opt_item_ids.h"

// ---------------------------------------------------------------- mdl_paper_conditions.cpp

// Condition 819: 1 when the printed sheet is landscape. A portrait page
// printed n-up (the 2-up-style types) or as a booklet makes a landscape sheet;
// otherwise a landscape page does.
BOOL MdlCondPrintPaperOrient(const DriverContext* ctx);
// True when MdlCondPrintPaperOrient reads the item (the page orientation and
// the n-up and booklet switches and types): a write of any other item leaves
// its answer as it was.
constexpr bool MdlIsSheetOrientInput(uint16_t itemId) {
    return itemId == ITEM_dmOrientation || itemId == ITEM_qdmFuncSelectNup || itemId == ITEM_qdmNUPType ||
           itemId == ITEM_qdmFuncSelectDuplex || itemId == ITEM_qdmDuplexType;
}

// ---------------------------------------------------------------- mdl_memory.cpp

// Releases a block that the core handed out (a GlobalAlloc block); null is
// ignored. The one release function for the core's blocks.
void MdlFreeMemory(void* block);

// ---------------------------------------------------------------- mdl_model_list.cpp
//
// The process-wide list of loaded models, one entry per data file, keyed on
// the data file's full path compared without case. Entries are only added;
// they and their images live until MdlFreeModelList (process detach). The
// list has its own lock; MdlLoadModel also holds the settings mutex around
// its lookup and addition.

// One entry: a single block (MdlFreeMemory) holding the path after the record.
struct ModelListEntry {
    ModelListEntry* next;  // next entry, null at the end
    ModelImage* image;     // relocated image; owned by the list once linked
    const WCHAR* path;     // data-file path (inside this block), terminated
};

// The image listed for the data-file path (compared without case), or null
// (null or empty path, no such entry).
ModelImage* MdlFindLoadedModel(LPCWSTR path);
// A new unlinked entry for image and a copy of path, or null (null image,
// null or empty path, no memory). Release an unlinked entry with
// MdlFreeMemory; the image is not touched.
ModelListEntry* MdlNewModelListEntry(ModelImage* image, LPCWSTR path);
// Appends an entry for image and path; the list owns the image from then on.
// 1 added; 0 (nothing changed, the caller still owns the image) for the
// failures of MdlNewModelListEntry.
int MdlAddLoadedModel(ModelImage* image, LPCWSTR path);
// Frees every listed image and entry; the list is empty afterwards. Only at
// process detach (or in tests), when no context uses a listed image.
void MdlFreeModelList(void);
// Number of listed models.
uint32_t MdlCountLoadedModels(void);
// Whether image is listed now; *generation (may be null) := the number of
// MdlFreeModelList calls so far, so that a pair (image, generation) names
// one listed image's bytes for as long as the generation stays.
BOOL MdlIsLoadedModel(const ModelImage* image, uint64_t* generation);

// ---------------------------------------------------------------- mdl_cache.cpp
//
// The cache file: the serialised image of a data file, beside it under the
// name MdlMakeCacheFileName gives. It is read only while it is not older than
// the data file, its length word matches its size and both its FileVersion
// and the data file's equal the version this build expects (ignoring case);
// the relocator then validates every record. It is written only for a data
// file of the expected version, as a new file renamed over the old one.

// How the loads of this process went, for diagnostics, benchmarks and tests.
struct MdlModelLoadStats {
    uint32_t loads;         // MdlLoadModel calls
    uint32_t listHits;      // answered from the model list
    uint32_t cacheLoads;    // answered from a validated cache file
    uint32_t cacheRejects;  // cache files read but refused (version, records) and deleted
    uint32_t compiles;      // description files compiled and serialised
    uint32_t cacheWrites;   // cache files written
};
// Copies the counters into *stats (null is ignored); they only grow.
void MdlGetModelLoadStats(MdlModelLoadStats* stats);

// The compiled model of the context's printer (its printer2 handle's data
// file), shared process-wide, or null when it cannot be had (no data-file
// path, the file cannot be compiled, no memory); context creation then fails.
// In order: the model list, the cache file, a fresh compile (which writes
// the cache file when allowed); a new model is added to the list. Runs under
// the settings mutex (skipped for a context whose useMutex is 0). A model
// also gives the context its evaluation stack (MdlAllocEvalStack); when that
// cannot be allocated the answer is null (the model stays listed).
ModelImage* MdlLoadModel(DriverContext* ctx);

// The cache-file name of a data-file path into dst (MAX_PATH characters):
// the path with the extension of its file name (text after a '.' that
// follows the last '\', '/' or ':') replaced by "BCS", or ".BCS" appended
// when the file name has no '.'. 1 done; 0 with dst empty when an argument
// is null, the path is empty or ends in a separator, the name would not fit
// in MAX_PATH characters, or it would name the data file itself.
BOOL MdlMakeCacheFileName(WCHAR* dst, LPCWSTR path);
// A private copy (MdlFreeMemory) of the data file's cache file, serialised
// and not validated beyond this: both files open for reading, both write
// times read, the cache not older than the data file, longer than the image
// header and shorter than the image limit, its length word equal to its
// size. Null otherwise.
ModelImage* MdlReadCacheFile(LPCWSTR path);
// The cache hit of MdlLoadModel: the cache file read as MdlReadCacheFile
// reads it, with the data file's FileVersion probed through the same open
// data file; when that version is not the expected one *mayWrite is cleared.
// Answers the relocated image when its FileVersion equals the data file's,
// *mayWrite is still 1 and every record validates; otherwise null, and a
// cache file that was read but refused is deleted.
ModelImage* MdlLoadCachedImage(DriverContext* ctx, LPCWSTR path, int* mayWrite);
// Deletes the data file's cache file. 1 deleted; 0 (no name, no such file,
// refused).
BOOL MdlDeleteCacheFile(LPCWSTR path);
// Writes a serialised (not yet relocated) image as the data file's cache
// file: the image's length-word bytes into a temporary file beside it, then
// renamed over the cache file. 1 written; 0 with no cache file changed
// (null arguments, no name, a bad length word, a failed create, write or
// rename; a partial temporary file is removed).
BOOL MdlWriteCacheFile(const ModelImage* image, LPCWSTR path);
// Compiles the data file and serialises it. When the image's FileVersion
// equals the expected version (the context's model description, or the
// built-in one for a null context) the cache file is written if mayWrite is
// 1; when it does not, any cache file of the data file is deleted instead.
// Answers the relocated image (MdlFreeMemory), or null (compile, allocation
// or relocation failed; nothing written).
ModelImage* MdlCompileAndCache(DriverContext* ctx, LPCWSTR path, int mayWrite);
