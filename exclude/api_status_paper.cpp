// The statuses of the paper, the settings file, the copy protection, the presets and the chapters.

#include "api.h"

const ApiStatusEntry* ApiPaperStatusSetEntries(size_t* count) {
    *count = 0;
    return nullptr;
}

const ApiStatusGetEntry* ApiPaperStatusGetEntries(size_t* count) {
    *count = 0;
    return nullptr;
}
