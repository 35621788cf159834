// The status set and confirm handlers of the driver information interface.

#include "api.h"

const ApiStatusEntry* ApiStatusSetEntries(size_t* count) {
    *count = 0;
    return nullptr;
}
