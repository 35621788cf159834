// The statuses of the API's own stamp and of the user macro.

#include "api.h"

const ApiStatusEntry* ApiStampStatusSetEntries(size_t* count) {
    *count = 0;
    return nullptr;
}

const ApiStatusGetEntry* ApiStampStatusGetEntries(size_t* count) {
    *count = 0;
    return nullptr;
}
