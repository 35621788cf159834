// Loading a context's model: the model list, the cache file beside the data
// file, and the compile that writes it.
//
// Reads the data file (FileVersion probe, write time) and its cache file;
// writes the cache file as "<cache name minus last char>~" renamed over it,
// and deletes cache files that are refused. MdlLoadModel holds the settings
// mutex (StgLockSettings) for its whole length, so the cache file of a data
// file is read, deleted or rewritten by one process at a time.
//
// A cache file is outside input: it is read into a private block and used
// only once MdlRelocateModel has validated every record of it; a file that
// fails is deleted and the data file compiled afresh.

#include <atomic>

#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "model/model.h"
#include "option/opt_model_tables.h"
#include "settings/settings.h"
#include "windows.h"

namespace {

// The FileVersion buffers: 16 characters, the last always 0.
constexpr int kVersionCch = 16;
static_assert(kVersionCch >= static_cast<int>(MDL_FILE_VERSION_CCH));
static_assert(kVersionCch * sizeof(WCHAR) == 32, "the header's FileVersion field");

struct LoadCounters {
    std::atomic<uint32_t> loads{0};
    std::atomic<uint32_t> listHits{0};
    std::atomic<uint32_t> cacheLoads{0};
    std::atomic<uint32_t> cacheRejects{0};
    std::atomic<uint32_t> compiles{0};
    std::atomic<uint32_t> cacheWrites{0};
};
LoadCounters g_counters;

bool same_text_nocase(LPCWSTR a, LPCWSTR b) { return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL; }

bool is_separator(WCHAR ch) { return ch == TEXT('\\') || ch == TEXT('/') || ch == TEXT(':'); }

// The FileVersion this build expects (model description slot 58).
LPCWSTR expected_version(const DriverContext* ctx) {
    const ModelDescription* md = ctx != nullptr && ctx->model != nullptr ? ctx->model : &g_modelDescription;
    LPCWSTR text = md->slots[MODEL_SLOT_COMPILED_MODEL_VERSION].text;
    return text != nullptr ? text : TEXT("");
}

// The image's FileVersion field, copied and terminated (the field is not
// trusted to be terminated before relocation).
void image_version(const ModelImage* image, WCHAR (&out)[kVersionCch]) {
    std::memcpy(out, MdlImageBytes(image) + MDL_HDR_FILE_VERSION, sizeof out);
    out[kVersionCch - 1] = 0;
}

// Last-write time of an open file; false when it cannot be read.
bool write_time_of(HANDLE file, FILETIME* time) { return GetFileTime(file, nullptr, nullptr, time) != FALSE; }

HANDLE open_for_reading(LPCWSTR path) {
    return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void close_if_open(HANDLE file) {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

// Reads exactly cb bytes from the start of an open file.
bool read_exactly(HANDLE file, uint8_t* dst, uint32_t cb) {
    uint32_t done = 0;
    while (done < cb) {
        DWORD got = 0;
        if (!ReadFile(file, dst + done, cb - done, &got, nullptr) || got == 0) return false;
        done += got;
    }
    return true;
}

// Bytes of the data file the probe reads first: its FileVersion statement
// stands near the top.
constexpr DWORD kProbeBytes = 4096;

// The data file's FileVersion through its open handle (its file pointer at
// the start): probed in its first kProbeBytes, read with one ReadFile; when
// the statement is not read whole there, in the whole file mapped read-only.
// The answer is the same either way: the statements before it read the same
// bytes. *version is left as it is when the file cannot be read or has no
// FileVersion statement.
void probe_open_data_file(HANDLE data, WCHAR* version) {
    uint8_t head[kProbeBytes];
    DWORD got = 0;
    if (!ReadFile(data, head, sizeof head, &got, nullptr) || got == 0) return;
    if (MdlProbeFileVersion(head, got, version) || got < sizeof head) return;
    DWORD cbHigh = 0;
    DWORD cb = GetFileSize(data, &cbHigh);
    if (cb == INVALID_FILE_SIZE || cbHigh != 0 || cb == 0) return;
    HANDLE mapping = CreateFileMappingW(data, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) return;
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    CloseHandle(mapping);
    if (view == nullptr) return;
    MdlProbeFileVersion(view, cb, version);
    UnmapViewOfFile(view);
}

// MdlReadCacheFile, and with version non-null the data file's FileVersion
// probed through the same open data file when the cache file was read: each
// file is opened once; the data file's write time and the cache file's size
// and write time are taken from the open handles, and the cache file is read
// whole with one ReadFile.
ModelImage* read_cache(LPCWSTR path, WCHAR* version) {
    WCHAR name[MAX_PATH];
    if (!MdlMakeCacheFileName(name, path)) return nullptr;
    HANDLE data = open_for_reading(path);
    HANDLE cache = data != INVALID_HANDLE_VALUE ? open_for_reading(name) : INVALID_HANDLE_VALUE;
    ModelImage* image = nullptr;
    FILETIME dataTime = {};
    BY_HANDLE_FILE_INFORMATION cacheInfo = {};
    if (cache == INVALID_HANDLE_VALUE) goto done;
    if (!write_time_of(data, &dataTime) || !GetFileInformationByHandle(cache, &cacheInfo)) goto done;
    if (CompareFileTime(&cacheInfo.ftLastWriteTime, &dataTime) < 0) goto done;  // older than the data file
    if (cacheInfo.nFileSizeHigh != 0 || cacheInfo.nFileSizeLow <= MDL_IMAGE_HEADER_SIZE ||
        cacheInfo.nFileSizeLow >= MDL_IMAGE_MAX_SIZE)
        goto done;
    {
        const uint32_t cb = cacheInfo.nFileSizeLow;
        void* block = GlobalAlloc(GMEM_FIXED, cb);  // every byte is read below
        if (block == nullptr) goto done;
        image = static_cast<ModelImage*>(block);
        if (!read_exactly(cache, MdlImageBytes(image), cb) || MdlImageLength(image) != cb) {
            GlobalFree(block);
            image = nullptr;
        }
    }
    close_if_open(cache);
    cache = INVALID_HANDLE_VALUE;
    if (image != nullptr && version != nullptr) probe_open_data_file(data, version);
done:
    close_if_open(cache);
    close_if_open(data);
    return image;
}

}  // namespace

ModelImage* MdlLoadCachedImage(DriverContext* ctx, LPCWSTR path, int* mayWrite) {
    if (path == nullptr || mayWrite == nullptr) return nullptr;
    WCHAR version[kVersionCch] = {};
    ModelImage* image = read_cache(path, version);
    if (image == nullptr) return nullptr;
    version[kVersionCch - 1] = 0;
    if (!same_text_nocase(version, expected_version(ctx))) *mayWrite = 0;
    WCHAR stored[kVersionCch];
    image_version(image, stored);
    if (*mayWrite && same_text_nocase(stored, version) && MdlRelocateModel(image, MdlImageLength(image))) {
        ++g_counters.cacheLoads;
        return image;
    }
    MdlFreeMemory(image);
    MdlDeleteCacheFile(path);
    ++g_counters.cacheRejects;
    return nullptr;
}

void MdlGetModelLoadStats(MdlModelLoadStats* stats) {
    if (stats == nullptr) return;
    stats->loads = g_counters.loads.load();
    stats->listHits = g_counters.listHits.load();
    stats->cacheLoads = g_counters.cacheLoads.load();
    stats->cacheRejects = g_counters.cacheRejects.load();
    stats->compiles = g_counters.compiles.load();
    stats->cacheWrites = g_counters.cacheWrites.load();
}

BOOL MdlMakeCacheFileName(WCHAR* dst, LPCWSTR path) {
    if (dst == nullptr) return FALSE;
    dst[0] = 0;
    if (path == nullptr || path[0] == 0) return FALSE;
    // Length, last separator and the last '.' after it, without reading past
    // MAX_PATH characters: a longer path cannot give a name that fits.
    int len = 0;
    int dot = -1;
    int nameStart = 0;
    for (; path[len] != 0; ++len) {
        if (len >= MAX_PATH) return FALSE;
        if (is_separator(path[len])) {
            nameStart = len + 1;
            dot = -1;
        } else if (path[len] == TEXT('.')) {
            dot = len;
        }
    }
    if (nameStart == len) return FALSE;  // no file name
    const int keep = dot >= 0 ? dot + 1 : len;  // characters copied, '.' included
    const WCHAR* tail = dot >= 0 ? TEXT("BCS") : TEXT(".BCS");
    const int cchTail = dot >= 0 ? 3 : 4;
    if (keep + cchTail + 1 > MAX_PATH) return FALSE;
    std::memcpy(dst, path, static_cast<size_t>(keep) * sizeof(WCHAR));
    std::memcpy(dst + keep, tail, static_cast<size_t>(cchTail + 1) * sizeof(WCHAR));
    if (same_text_nocase(dst, path)) {  // "X.BCS": the cache would overwrite the data file
        dst[0] = 0;
        return FALSE;
    }
    return TRUE;
}

ModelImage* MdlReadCacheFile(LPCWSTR path) { return read_cache(path, nullptr); }

BOOL MdlDeleteCacheFile(LPCWSTR path) {
    WCHAR name[MAX_PATH];
    if (!MdlMakeCacheFileName(name, path)) return FALSE;
    return DeleteFileW(name);
}

BOOL MdlWriteCacheFile(const ModelImage* image, LPCWSTR path) {
    WCHAR name[MAX_PATH];
    if (image == nullptr || !MdlMakeCacheFileName(name, path)) return FALSE;
    const uint32_t cb = MdlImageLength(image);
    if (cb <= MDL_IMAGE_HEADER_SIZE || cb >= MDL_IMAGE_MAX_SIZE) return FALSE;
    // The temporary file: the cache name with its last character ('S') as '~'.
    WCHAR temp[MAX_PATH];
    lstrcpynW(temp, name, MAX_PATH);
    temp[lstrlenW(temp) - 1] = TEXT('~');
    HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    DWORD written = 0;
    BOOL ok = WriteFile(file, MdlImageBytes(image), cb, &written, nullptr) && written == cb;
    if (!CloseHandle(file)) ok = FALSE;
    if (ok) ok = MoveFileExW(temp, name, MOVEFILE_REPLACE_EXISTING);
    if (!ok) {
        DeleteFileW(temp);
        return FALSE;
    }
    ++g_counters.cacheWrites;
    return TRUE;
}

ModelImage* MdlCompileAndCache(DriverContext* ctx, LPCWSTR path, int mayWrite) {
    ModelBuild* build = MdlCompileDescriptionFile(path);
    if (build == nullptr) return nullptr;
    uint32_t cb = 0;
    ModelImage* image = MdlBuildModelImage(build, &cb);  // frees the build
    if (image == nullptr) return nullptr;
    ++g_counters.compiles;
    WCHAR version[kVersionCch];
    image_version(image, version);
    if (!same_text_nocase(version, expected_version(ctx)))
        MdlDeleteCacheFile(path);
    else if (mayWrite)
        MdlWriteCacheFile(image, path);  // written before relocation; a failure only costs the next process a compile
    if (!MdlRelocateModel(image, cb)) {
        MdlFreeMemory(image);
        return nullptr;
    }
    return image;
}

ModelImage* MdlLoadModel(DriverContext* ctx) {
    if (ctx == nullptr) return nullptr;
    ++g_counters.loads;
    StgLockSettings(ctx);
    ModelImage* image = nullptr;
    WCHAR* path = MdlGetDataFilePath(ctx->printer2);
    if (path != nullptr) {
        image = MdlFindLoadedModel(path);
        if (image != nullptr) {
            ++g_counters.listHits;
        } else {
            int mayWrite = 1;
            image = MdlLoadCachedImage(ctx, path, &mayWrite);
            if (image == nullptr) image = MdlCompileAndCache(ctx, path, mayWrite);
            if (image != nullptr && !MdlAddLoadedModel(image, path)) {
                MdlFreeMemory(image);  // unlisted it would outlive every context: refuse it
                image = nullptr;
            }
        }
        MdlBuildFree(path);
    }
    StgUnlockSettings(ctx);
    if (image != nullptr && MdlAllocEvalStack(ctx) != 0) return nullptr;
    return image;
}
