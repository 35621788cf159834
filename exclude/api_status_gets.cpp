// The status queries of the driver information interface.

#include "api.h"

const ApiStatusGetEntry* ApiStatusGetEntries(size_t* count) {
    *count = 0;
    return nullptr;
}
