// The release function for the blocks the shared core hands out.

#include "model/model.h"
#include "winbase_mem.h"

void MdlFreeMemory(void* block) {
    if (block != nullptr) GlobalFree(block);
}
