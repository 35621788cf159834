// Cryptography: the blob types and, as Windows' header does, data
// protection (dpapi.h).
#pragma once

#include "dpapi.h"
