// The capability commands of the driver information interface.

#include "api.h"

const ApiCapsEntry* ApiCapsEntries(size_t* count) {
    *count = 0;
    return nullptr;
}
