// GDI calls declared but not built yet: each answers failure (null, FALSE,
// 0, CLR_INVALID or GDI_ERROR as its kind) with ERROR_CALL_NOT_IMPLEMENTED.
// A line goes when its real body lands in its own file.

#include "errhandlingapi.h"
#include "plat_gdi_internal.h"
#include "winerror.h"

namespace {
template <class T>
T pending(T answer) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return answer;
}
}  // namespace

// ==== gdi

// ==== draw
