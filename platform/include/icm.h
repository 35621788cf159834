// Image colour management: colour profiles and the colour transforms made
// from them (mscms). The stand-in is plat_icm.cpp; its test controls are in
// plat_icm_test.h.
#pragma once

#include "wingdi.h"

typedef HANDLE HPROFILE;
typedef HPROFILE* PHPROFILE;
typedef HANDLE HTRANSFORM;

// PROFILE, 24 bytes: +0 dwType, +8 pProfileData, +16 cbDataSize.
// PROFILE_FILENAME: pProfileData is a UTF-16 file name (cbDataSize its
// size in bytes with the terminator); PROFILE_MEMBUFFER: the profile's bytes.
typedef struct tagPROFILE {
    DWORD dwType;
    PVOID pProfileData;
    DWORD cbDataSize;
} PROFILE, *PPROFILE, *LPPROFILE;
static_assert(sizeof(PROFILE) == 24 && offsetof(PROFILE, pProfileData) == 8 && offsetof(PROFILE, cbDataSize) == 16);

#define PROFILE_FILENAME 1
#define PROFILE_MEMBUFFER 2
#define PROFILE_READ 1
#define PROFILE_READWRITE 2

// Modes of CreateColorTransformW (the low word of dwFlags).
#define PROOF_MODE 0x00000001
#define NORMAL_MODE 0x00000002
#define BEST_MODE 0x00000003

#ifdef __cplusplus
extern "C" {
#endif

// Opens a profile for reading (dwDesiredAccess PROFILE_READ, dwCreationMode
// OPEN_EXISTING; dwShareMode is not used). A PROFILE_MEMBUFFER profile is
// copied; a PROFILE_FILENAME profile is read from its file (a bare name
// from the colour directory C:\Windows\System32\spool\drivers\color). The
// bytes must be an ICC profile: at least its 128-byte header, the size in
// the header (big-endian, bytes 0-3) at least 128 and at most the bytes
// given, and the signature "acsp" at byte 36.
// Null with ERROR_INVALID_PARAMETER for a null profile, no data or a size
// of 0, ERROR_INVALID_PROFILE for bytes that are not a profile, the file's
// error for a file that cannot be read, ERROR_NOT_SUPPORTED for write
// access or another creation mode, or the PLAT_FAULT_COLOR_PROFILE fault.
HPROFILE OpenColorProfileW(PPROFILE pProfile, DWORD dwDesiredAccess, DWORD dwShareMode, DWORD dwCreationMode);
// Closes an open profile; FALSE with ERROR_INVALID_HANDLE for a handle that
// is not open (never opened, or closed already: counted as a bad release).
BOOL CloseColorProfile(HPROFILE hProfile);
// A transform from the logical colour space to the destination profile,
// through the target profile when one is given (a proofing transform).
// The transform keeps what it needs: the profiles may be closed before it
// is deleted. Null with ERROR_INVALID_PARAMETER for a null colour space or
// a mode other than PROOF_MODE, NORMAL_MODE and BEST_MODE,
// ERROR_INVALID_COLORSPACE for a colour space without LCS_SIGNATURE, a
// size below sizeof(LOGCOLORSPACEW) or an unknown lcsCSType,
// ERROR_INVALID_HANDLE for a destination (or given target) profile that is
// not open, or the PLAT_FAULT_COLOR_TRANSFORM fault.
HTRANSFORM CreateColorTransformW(LPLOGCOLORSPACEW pLogColorSpace, HPROFILE hDestProfile, HPROFILE hTargetProfile,
                                 DWORD dwFlags);
// Deletes a transform; FALSE with ERROR_INVALID_HANDLE for a handle that is
// not a live transform (counted as a bad release).
BOOL DeleteColorTransform(HTRANSFORM hxform);

#ifdef __cplusplus
}
#endif
