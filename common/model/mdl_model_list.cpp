// The process-wide list of loaded models: one entry per data file, keyed on
// the data file's full path compared without case (two data files never
// share a model, whatever their names have in common).
//
// Process-wide: the list head, guarded by g_listLock (a leaf lock; nothing
// is called while it is held). MdlLoadModel holds the settings mutex around
// its lookup and addition as well, so a model is compiled once per process.

#include <mutex>

#include "model/model.h"
#include "stringapiset.h"
#include "wcrt.h"
#include "winbase_mem.h"

namespace {

struct ModelList {
    ModelListEntry* first;
    ModelListEntry* last;
    uint32_t count;
};

std::mutex g_listLock;
ModelList g_list = {nullptr, nullptr, 0};
uint64_t g_listGeneration = 0;  // MdlFreeModelList calls so far

bool same_path(LPCWSTR a, LPCWSTR b) { return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL; }

}  // namespace

ModelImage* MdlFindLoadedModel(LPCWSTR path) {
    if (path == nullptr || path[0] == 0) return nullptr;
    std::lock_guard<std::mutex> guard(g_listLock);
    for (const ModelListEntry* entry = g_list.first; entry != nullptr; entry = entry->next) {
        if (same_path(entry->path, path)) return entry->image;
    }
    return nullptr;
}

ModelListEntry* MdlNewModelListEntry(ModelImage* image, LPCWSTR path) {
    if (image == nullptr || path == nullptr || path[0] == 0) return nullptr;
    const size_t cch = static_cast<size_t>(lstrlenW(path)) + 1;
    auto* entry = static_cast<ModelListEntry*>(GlobalAlloc(GPTR, sizeof(ModelListEntry) + cch * sizeof(WCHAR)));
    if (entry == nullptr) return nullptr;
    auto* copy = reinterpret_cast<WCHAR*>(entry + 1);
    lstrcpynW(copy, path, static_cast<int>(cch));
    entry->next = nullptr;
    entry->image = image;
    entry->path = copy;
    return entry;
}

int MdlAddLoadedModel(ModelImage* image, LPCWSTR path) {
    ModelListEntry* entry = MdlNewModelListEntry(image, path);
    if (entry == nullptr) return 0;
    std::lock_guard<std::mutex> guard(g_listLock);
    if (g_list.last != nullptr)
        g_list.last->next = entry;
    else
        g_list.first = entry;
    g_list.last = entry;
    ++g_list.count;
    return 1;
}

void MdlFreeModelList(void) {
    ModelListEntry* entry = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_listLock);
        entry = g_list.first;
        g_list = ModelList{nullptr, nullptr, 0};
        ++g_listGeneration;
    }
    while (entry != nullptr) {
        ModelListEntry* next = entry->next;
        MdlFreeMemory(entry->image);
        MdlFreeMemory(entry);
        entry = next;
    }
}

BOOL MdlIsLoadedModel(const ModelImage* image, uint64_t* generation) {
    std::lock_guard<std::mutex> guard(g_listLock);
    if (generation != nullptr) *generation = g_listGeneration;
    for (const ModelListEntry* entry = g_list.first; entry != nullptr; entry = entry->next)
        if (image != nullptr && entry->image == image) return TRUE;
    return FALSE;
}

uint32_t MdlCountLoadedModels(void) {
    std::lock_guard<std::mutex> guard(g_listLock);
    return g_list.count;
}
