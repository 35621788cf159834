// Module loader: loading driver and companion modules by Windows name,
// looking up their exports, and the built-in system modules.
//
// An HMODULE is the module's base address in the process (the host loader's
// load address), as on Windows; it is valid from the module's own load
// constructor onwards.
#pragma once

#include "windef.h"

#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
#define LOAD_IGNORE_CODE_AUTHZ_LEVEL 0x00000010
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100
#define LOAD_LIBRARY_SEARCH_APPLICATION_DIR 0x00000200
#define LOAD_LIBRARY_SEARCH_USER_DIRS 0x00000400
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

// The image is not a loadable module (the host loader refused the file).

#ifdef __cplusplus
extern "C" {
#endif

// Loads a module by Windows name and answers its handle (the reference count
// goes up by one when it is already loaded). A bare name is searched among
// the loaded modules (file name without case), the built-in system modules,
// then C:\Windows\System32 and C:\Windows; a name without extension gets
// ".dll"; a name with a path is mapped into the machine root. Answers null
// with ERROR_MOD_NOT_FOUND (no such file), ERROR_BAD_EXE_FORMAT (the file is
// not a loadable module), ERROR_PROC_NOT_FOUND (a symbol it imports is
// missing), ERROR_INVALID_NAME for a bad name, or the injected fault's error.
HMODULE LoadLibraryW(LPCWSTR lpLibFileName);
// The ANSI name is converted from the machine's ANSI code page.
HMODULE LoadLibraryA(LPCSTR lpLibFileName);
// hFile must be null. Flags 0, LOAD_WITH_ALTERED_SEARCH_PATH,
// LOAD_IGNORE_CODE_AUTHZ_LEVEL and LOAD_LIBRARY_AS_DATAFILE load as
// LoadLibraryW (a module's dependencies are resolved by the host loader
// either way; a data-file load is meant for resource modules, whose string
// tables LoadStringW reads through the handle, and which have no code to
// run); the exclusive data-file, image-resource, no-resolve and
// LOAD_LIBRARY_SEARCH_* loads answer null with ERROR_NOT_SUPPORTED; unknown
// bits ERROR_INVALID_PARAMETER.
HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);

// An export by name. Built-in system modules answer only the exports in their
// table. Lookup by ordinal (HIWORD of the name is 0) is not supported and
// answers null with ERROR_PROC_NOT_FOUND, as a missing export does.
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);

// Drops one reference; the module is unloaded when the count reaches zero.
// Built-in system modules, pinned modules and modules the host loader
// brought in (the host program, the platform) stay loaded. Answers 0 with
// ERROR_MOD_NOT_FOUND for a handle that is not a loaded module.
BOOL FreeLibrary(HMODULE hLibModule);

// The handle of a loaded module by Windows name (the same search as
// LoadLibraryW, without loading; a bare name also finds a library the host
// loader brought in, by its file name); null names the host program. Does
// not change the reference count. Answers null with ERROR_MOD_NOT_FOUND.
HMODULE GetModuleHandleW(LPCWSTR lpModuleName);

// As GetModuleHandleW; with GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS the name
// is an address inside the module wanted (works from a module's own load
// constructor, before LoadLibraryW has returned). Without
// GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT the module's reference count
// goes up (free it with FreeLibrary); GET_MODULE_HANDLE_EX_FLAG_PIN keeps it
// loaded for good. On failure *phModule is null.
BOOL GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule);

// The Windows path of a module (null = the host program). Modules outside the
// machine root answer "C:\Windows\System32\<host file name>". Answers the
// length copied without the terminator; when the buffer is too small the
// path is truncated to nSize - 1 characters and terminated, the answer is
// nSize and the last error ERROR_INSUFFICIENT_BUFFER. Answers 0 with
// ERROR_MOD_NOT_FOUND for an unknown module.
DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);

// Resources of a module's resource script. Only RT_BITMAP is kept there:
// its data is the bitmap's DIB bytes (header, colour table, rows).
// FindResourceW answers null with ERROR_RESOURCE_TYPE_NOT_FOUND for another
// type and ERROR_RESOURCE_NAME_NOT_FOUND for a missing name; a bitmap the
// script takes from a .bmp file is read and checked then (its open error,
// or ERROR_INVALID_DATA for a malformed file). The data stays valid until
// the machine root changes.
#define RT_BITMAP ((LPCWSTR)(ULONG_PTR)(WORD)2)
HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
LPVOID LockResource(HGLOBAL hResData);
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
// Thread attach and detach notices are never sent by the stand-in; answers 1.
BOOL DisableThreadLibraryCalls(HMODULE hLibModule);

#ifdef __cplusplus
}
#endif
