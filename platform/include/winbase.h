// The Base API families, as one include (the platform splits them by family).
#pragma once

#include "errhandlingapi.h"
#include "fileapi.h"
#include "handleapi.h"
#include "libloaderapi.h"
#include "memoryapi.h"
#include "processenv.h"
#include "processthreadsapi.h"
#include "securitybaseapi.h"
#include "stringapiset.h"
#include "synchapi.h"
#include "sysinfoapi.h"
#include "timezoneapi.h"
#include "winbase_lfile.h"
#include "winbase_mem.h"
#include "winbase_profile.h"
#include "wcrt.h"
#include "windef.h"
#include "winerror.h"
#include "winnls.h"

extern "C" {

// nNumber * nNumerator / nDenominator with a 64-bit product, rounded half
// away from zero; -1 for a zero denominator or a quotient outside 32 bits.
int MulDiv(int nNumber, int nNumerator, int nDenominator);

}
