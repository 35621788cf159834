// Data protection: CryptProtectData and CryptUnprotectData.
//
// A protected blob is opaque to its callers. It can be unprotected only on
// the machine root that made it and, unless CRYPTPROTECT_LOCAL_MACHINE was
// passed, only by the user who made it. The output block of either call is
// a LocalAlloc block that the caller frees with LocalFree (clear it first:
// it holds the secret).
#pragma once

#include "windef.h"

#define CRYPTPROTECT_UI_FORBIDDEN 0x1
#define CRYPTPROTECT_LOCAL_MACHINE 0x4
#define CRYPTPROTECT_CRED_SYNC 0x8
#define CRYPTPROTECT_AUDIT 0x10
#define CRYPTPROTECT_NO_RECOVERY 0x20
#define CRYPTPROTECT_VERIFY_PROTECTION 0x40
#define CRYPTPROTECT_CRED_REGENERATE 0x80

#define CRYPTPROTECT_PROMPT_ON_UNPROTECT 0x1
#define CRYPTPROTECT_PROMPT_ON_PROTECT 0x2
#define CRYPTPROTECT_PROMPT_RESERVED 0x4
#define CRYPTPROTECT_PROMPT_STRONG 0x8
#define CRYPTPROTECT_PROMPT_REQUIRE_STRONG 0x10

// A byte string: cbData bytes at pbData.
typedef struct _CRYPTOAPI_BLOB {
    DWORD cbData;  // 0
    BYTE* pbData;  // 8
} CRYPT_INTEGER_BLOB, *PCRYPT_INTEGER_BLOB, DATA_BLOB, *PDATA_BLOB;

// When and how the user is asked before a protect or unprotect.
typedef struct _CRYPTPROTECT_PROMPTSTRUCT {
    DWORD cbSize;         //  0: sizeof the structure
    DWORD dwPromptFlags;  //  4: CRYPTPROTECT_PROMPT_*
    HWND hwndApp;         //  8
    LPCWSTR szPrompt;     // 16
} CRYPTPROTECT_PROMPTSTRUCT, *PCRYPTPROTECT_PROMPTSTRUCT;

#ifdef __cplusplus
static_assert(sizeof(DATA_BLOB) == 16, "DATA_BLOB layout");
static_assert(sizeof(CRYPTPROTECT_PROMPTSTRUCT) == 24, "CRYPTPROTECT_PROMPTSTRUCT layout");
extern "C" {
#endif

// Encrypts and seals pDataIn (cbData may be 0) for the calling user, or with
// CRYPTPROTECT_LOCAL_MACHINE for every user of the machine root.
// szDataDescr (optional) travels in the blob unencrypted and comes back from
// CryptUnprotectData; pOptionalEntropy (optional) must be passed again to
// unprotect. On success pDataOut->pbData is a LocalAlloc block of
// pDataOut->cbData bytes. Failures answer FALSE with *pDataOut set to
// {0, null} (when pDataOut is not null) and the last error:
// ERROR_INVALID_PARAMETER (a null pDataIn or pDataOut, pbData null with
// cbData above 0, a non-null pvReserved, an unknown flag, a prompt structure
// of another size), ERROR_PASSWORD_RESTRICTION (a prompt is asked for
// together with CRYPTPROTECT_UI_FORBIDDEN), ERROR_NOT_SUPPORTED (a prompt
// without CRYPTPROTECT_UI_FORBIDDEN: the stand-in has no protection prompt;
// CRYPTPROTECT_CRED_SYNC, CRYPTPROTECT_CRED_REGENERATE),
// ERROR_NOT_ENOUGH_MEMORY, NTE_BAD_KEY_STATE (the key file of the scope is
// damaged), or the error of creating the key file.
BOOL CryptProtectData(DATA_BLOB* pDataIn, LPCWSTR szDataDescr, DATA_BLOB* pOptionalEntropy, PVOID pvReserved,
                      CRYPTPROTECT_PROMPTSTRUCT* pPromptStruct, DWORD dwFlags, DATA_BLOB* pDataOut);

// Checks and decrypts a blob of CryptProtectData. On success pDataOut holds
// the data (a LocalAlloc block; cbData may be 0) and *ppszDataDescr, when
// asked for, a LocalAlloc copy of the description ("" when none was given).
// CRYPTPROTECT_LOCAL_MACHINE is not needed: the blob records its scope.
// Failures answer FALSE with *pDataOut set to {0, null} and *ppszDataDescr to
// null, and the last error: the parameter errors of CryptProtectData,
// NTE_BAD_KEY_STATE (the blob was sealed with a key this user on this root
// does not hold: another user's blob, another machine root's blob), or
// ERROR_INVALID_DATA (a blob that is cut, lengthened, altered or not a blob
// at all, or the wrong optional entropy).
BOOL CryptUnprotectData(DATA_BLOB* pDataIn, LPWSTR* ppszDataDescr, DATA_BLOB* pOptionalEntropy, PVOID pvReserved,
                        CRYPTPROTECT_PROMPTSTRUCT* pPromptStruct, DWORD dwFlags, DATA_BLOB* pDataOut);

#ifdef __cplusplus
}
#endif
