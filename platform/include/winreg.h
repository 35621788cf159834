// The registry: predefined roots, keys and typed values.
//
// Every call answers its error as the LSTATUS result (ERROR_SUCCESS or a
// Windows error code) and leaves the thread's last error alone. Key and value
// names are matched without case. Keys of HKEY_LOCAL_MACHINE,
// HKEY_CLASSES_ROOT and HKEY_USERS are read-only for a user who is not an
// administrator (the machine profile's Administrator=0): opening them with a
// write right, or writing through them, answers ERROR_ACCESS_DENIED.
#pragma once

#include "securitybaseapi.h"
#include "windef.h"
#include "winnt.h"

typedef LONG LSTATUS;


// Predefined keys, sign-extended as on 64-bit Windows.
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))
#define HKEY_PERFORMANCE_DATA ((HKEY)(ULONG_PTR)((LONG)0x80000004))
#define HKEY_CURRENT_CONFIG ((HKEY)(ULONG_PTR)((LONG)0x80000005))

// Value types.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_RESOURCE_LIST 8
#define REG_QWORD 11
#define REG_QWORD_LITTLE_ENDIAN 11

// RegCreateKeyExW options and dispositions.
#define REG_OPTION_RESERVED 0x00000000L
#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_OPTION_VOLATILE 0x00000001L
#define REG_OPTION_CREATE_LINK 0x00000002L
#define REG_OPTION_BACKUP_RESTORE 0x00000004L
#define REG_OPTION_OPEN_LINK 0x00000008L
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

// RegGetValueW flags.
#define RRF_RT_REG_NONE 0x00000001
#define RRF_RT_REG_SZ 0x00000002
#define RRF_RT_REG_EXPAND_SZ 0x00000004
#define RRF_RT_REG_BINARY 0x00000008
#define RRF_RT_REG_DWORD 0x00000010
#define RRF_RT_REG_MULTI_SZ 0x00000020
#define RRF_RT_REG_QWORD 0x00000040
#define RRF_RT_DWORD (RRF_RT_REG_BINARY | RRF_RT_REG_DWORD)
#define RRF_RT_QWORD (RRF_RT_REG_BINARY | RRF_RT_REG_QWORD)
#define RRF_RT_ANY 0x0000FFFF
#define RRF_NOEXPAND 0x10000000
#define RRF_ZEROONFAILURE 0x20000000

// Longest key name (UTF-16 units) and value name.
#define REG_MAX_KEY_NAME_CCH 255
#define REG_MAX_VALUE_NAME_CCH 16383

#ifdef __cplusplus
extern "C" {
#endif

// Opens hKey\lpSubKey (null or "" opens a new handle of hKey itself).
// ERROR_FILE_NOT_FOUND when the key does not exist.
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LSTATUS RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);
// Creates hKey\lpSubKey and any missing keys on the way; the parent handle
// needs KEY_CREATE_SUB_KEY when a key is made. lpClass and lpSecurityAttributes
// are accepted and ignored; REG_OPTION_VOLATILE keys are stored like others.
// Goes through the PLAT_FAULT_REG_WRITE fault.
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                        REGSAM samDesired, const SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult,
                        LPDWORD lpdwDisposition);
LSTATUS RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);
LSTATUS RegCloseKey(HKEY hKey);

// Size protocol: lpData null answers the size in *lpcbData; a short buffer
// answers ERROR_MORE_DATA with the size needed in *lpcbData (the buffer's
// contents are then undefined). A string value stored without its
// terminator gets one added when the buffer has room for it; the size
// answered is the stored size.
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData);
// Stores exactly cbData bytes of lpData (null name or "" is the default
// value). Needs KEY_SET_VALUE. Goes through the PLAT_FAULT_REG_WRITE fault.
LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                       DWORD cbData);
// Reads lpValue of hKey\lpSubKey filtered by the RRF_RT_* flags (a value of
// another type answers ERROR_UNSUPPORTED_TYPE); strings always come back
// terminated, REG_EXPAND_SZ expanded unless RRF_NOEXPAND. Naming
// RRF_RT_REG_EXPAND_SZ without RRF_NOEXPAND (other than in RRF_RT_ANY)
// answers ERROR_INVALID_PARAMETER.
LSTATUS RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType, PVOID pvData,
                     LPDWORD pcbData);
LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// Deletes an empty key; a key with subkeys answers ERROR_ACCESS_DENIED.
LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
// Deletes the key and all its subkeys and values; with lpSubKey null it
// empties hKey itself (keeping the key).
LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);

// Enumeration in name order without case. *lpcchName is in characters,
// without the terminator on success; a short buffer answers ERROR_MORE_DATA.
// Past the end answers ERROR_NO_MORE_ITEMS. Keys carry no class and no write
// time here (lpClass gets "", lpftLastWriteTime zero).
LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                      LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                         PFILETIME lpftLastWriteTime);

#ifdef __cplusplus
}
#endif
