// The statuses of the job type, the user id, the user code and the authentication.

#include "api.h"

const ApiStatusEntry* ApiJobStatusSetEntries(size_t* count) {
    *count = 0;
    return nullptr;
}

const ApiStatusGetEntry* ApiJobStatusGetEntries(size_t* count) {
    *count = 0;
    return nullptr;
}
