// Globally unique identifiers.
#pragma once

#include <cstring>

#include "windef.h"

//   +0 Data1 +4 Data2 +6 Data3 +8 Data4[8]
typedef struct _GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
} GUID;
// The members add up to 4 + 2 + 2 + 8 bytes, so no padding can upset IsEqualGUID's bytewise
// compare.
static_assert(sizeof(GUID) == 16);
typedef const GUID& REFGUID;
typedef GUID KNOWNFOLDERID;
typedef const KNOWNFOLDERID& REFKNOWNFOLDERID;

// Takes references, so a caller holding a pointer must rule out null first.
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
