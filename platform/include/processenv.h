// The process environment.
//
// Each process starts with an environment seeded from the machine profile:
// SystemRoot, windir, SystemDrive, ProgramData, ALLUSERSPROFILE,
// ProgramFiles, ProgramFiles(x86), CommonProgramFiles, PUBLIC, USERNAME,
// COMPUTERNAME, USERPROFILE, HOMEDRIVE, HOMEPATH, APPDATA, LOCALAPPDATA,
// TEMP, TMP, OS, PATHEXT, NUMBER_OF_PROCESSORS and PROCESSOR_ARCHITECTURE.
// It is reseeded when the machine root changes. Names are matched without
// case.
#pragma once

#include "windef.h"


#ifdef __cplusplus
extern "C" {
#endif

// On success the length without the terminator; when nSize is too small the
// size needed including the terminator (buffer untouched); 0 with
// ERROR_ENVVAR_NOT_FOUND when the variable is not set.
DWORD GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize);
// lpValue null removes the variable. Names holding '=' (past the first
// character) or empty answer ERROR_INVALID_PARAMETER.
BOOL SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue);
// Replaces each %NAME% of a set variable by its value; unknown names and a
// lone '%' stay as written. Answers the size of the result in characters
// including the terminator; when that exceeds nSize nothing is written
// (0 on error, with the last error set).
DWORD ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize);

#ifdef __cplusplus
}
#endif
