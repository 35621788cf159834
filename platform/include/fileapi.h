// Files, directories, searches and path names.
//
// Every path is a Windows path on the simulated machine (drive letters map
// into the machine root). Handles are kernel file handles closed with
// CloseHandle; find handles are closed with FindClose. Sharing modes are
// enforced between the handles of this process.
#pragma once

#include "windef.h"
#include "winnt.h"
#include "winerror.h"

// File access rights (the common rights are in winnt.h).
#define FILE_READ_DATA 0x0001
#define FILE_LIST_DIRECTORY 0x0001
#define FILE_WRITE_DATA 0x0002
#define FILE_ADD_FILE 0x0002
#define FILE_APPEND_DATA 0x0004
#define FILE_READ_EA 0x0008
#define FILE_WRITE_EA 0x0010
#define FILE_EXECUTE 0x0020
#define FILE_READ_ATTRIBUTES 0x0080
#define FILE_WRITE_ATTRIBUTES 0x0100
#define FILE_ALL_ACCESS 0x001F01FF
#define FILE_GENERIC_READ 0x00120089
#define FILE_GENERIC_WRITE 0x00120116

#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_DEVICE 0x00000040
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define FILE_ATTRIBUTE_SPARSE_FILE 0x00000200
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400
#define FILE_ATTRIBUTE_COMPRESSED 0x00000800
#define FILE_ATTRIBUTE_OFFLINE 0x00001000
#define FILE_ATTRIBUTE_NOT_CONTENT_INDEXED 0x00002000
#define FILE_ATTRIBUTE_ENCRYPTED 0x00004000

#define FILE_FLAG_WRITE_THROUGH 0x80000000
#define FILE_FLAG_OVERLAPPED 0x40000000
#define FILE_FLAG_NO_BUFFERING 0x20000000
#define FILE_FLAG_RANDOM_ACCESS 0x10000000
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000
#define FILE_FLAG_POSIX_SEMANTICS 0x01000000
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000
#define FILE_FLAG_OPEN_NO_RECALL 0x00100000

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

#define FILE_TYPE_UNKNOWN 0x0000
#define FILE_TYPE_DISK 0x0001
#define FILE_TYPE_CHAR 0x0002
#define FILE_TYPE_PIPE 0x0003

#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004
#define MOVEFILE_WRITE_THROUGH 0x00000008

#define COPY_FILE_FAIL_IF_EXISTS 0x00000001

// Errors these calls answer that the common error header does not list yet.

// Layout (52 bytes):
//   +0 dwFileAttributes +4 ftCreationTime +12 ftLastAccessTime +20 ftLastWriteTime
//   +28 dwVolumeSerialNumber +32 nFileSizeHigh +36 nFileSizeLow +40 nNumberOfLinks
//   +44 nFileIndexHigh +48 nFileIndexLow
typedef struct _BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
} BY_HANDLE_FILE_INFORMATION, *PBY_HANDLE_FILE_INFORMATION, *LPBY_HANDLE_FILE_INFORMATION;
static_assert(sizeof(BY_HANDLE_FILE_INFORMATION) == 52);
static_assert(offsetof(BY_HANDLE_FILE_INFORMATION, ftCreationTime) == 4);
static_assert(offsetof(BY_HANDLE_FILE_INFORMATION, ftLastAccessTime) == 12);
static_assert(offsetof(BY_HANDLE_FILE_INFORMATION, ftLastWriteTime) == 20);
static_assert(offsetof(BY_HANDLE_FILE_INFORMATION, dwVolumeSerialNumber) == 28);
static_assert(offsetof(BY_HANDLE_FILE_INFORMATION, nFileSizeHigh) == 32);
static_assert(offsetof(BY_HANDLE_FILE_INFORMATION, nFileSizeLow) == 36);
static_assert(offsetof(BY_HANDLE_FILE_INFORMATION, nNumberOfLinks) == 40);
static_assert(offsetof(BY_HANDLE_FILE_INFORMATION, nFileIndexHigh) == 44);
static_assert(offsetof(BY_HANDLE_FILE_INFORMATION, nFileIndexLow) == 48);

typedef enum _GET_FILEEX_INFO_LEVELS {
    GetFileExInfoStandard = 0,
    GetFileExMaxInfoLevel
} GET_FILEEX_INFO_LEVELS;

// Layout (36 bytes):
//   +0 dwFileAttributes +4 ftCreationTime +12 ftLastAccessTime +20 ftLastWriteTime
//   +28 nFileSizeHigh +32 nFileSizeLow
typedef struct _WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA, *LPWIN32_FILE_ATTRIBUTE_DATA;
static_assert(sizeof(WIN32_FILE_ATTRIBUTE_DATA) == 36);
static_assert(offsetof(WIN32_FILE_ATTRIBUTE_DATA, ftLastWriteTime) == 20);
static_assert(offsetof(WIN32_FILE_ATTRIBUTE_DATA, nFileSizeHigh) == 28);
static_assert(offsetof(WIN32_FILE_ATTRIBUTE_DATA, nFileSizeLow) == 32);

// Layout (592 bytes):
//   +0 dwFileAttributes +4 ftCreationTime +12 ftLastAccessTime +20 ftLastWriteTime
//   +28 nFileSizeHigh +32 nFileSizeLow +36 dwReserved0 +40 dwReserved1
//   +44 cFileName[260] +564 cAlternateFileName[14]
typedef struct _WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *PWIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;
static_assert(sizeof(WIN32_FIND_DATAW) == 592);
static_assert(offsetof(WIN32_FIND_DATAW, ftCreationTime) == 4);
static_assert(offsetof(WIN32_FIND_DATAW, ftLastAccessTime) == 12);
static_assert(offsetof(WIN32_FIND_DATAW, ftLastWriteTime) == 20);
static_assert(offsetof(WIN32_FIND_DATAW, nFileSizeHigh) == 28);
static_assert(offsetof(WIN32_FIND_DATAW, nFileSizeLow) == 32);
static_assert(offsetof(WIN32_FIND_DATAW, dwReserved0) == 36);
static_assert(offsetof(WIN32_FIND_DATAW, cFileName) == 44);
static_assert(offsetof(WIN32_FIND_DATAW, cAlternateFileName) == 564);

#ifdef __cplusplus
extern "C" {
#endif

// Opens or creates a file, or opens a directory (FILE_FLAG_BACKUP_SEMANTICS
// required, else ERROR_ACCESS_DENIED). CREATE_ALWAYS and OPEN_ALWAYS set
// ERROR_ALREADY_EXISTS when the file was there (and 0 otherwise) on success.
// Write access to a read-only file answers ERROR_ACCESS_DENIED; an open whose
// access or sharing conflicts with an open handle answers
// ERROR_SHARING_VIOLATION. FILE_FLAG_WRITE_THROUGH syncs every write to disk;
// FILE_FLAG_DELETE_ON_CLOSE deletes the file when its last handle closes.
// hTemplateFile must be null; overlapped handles are not supported
// (ERROR_NOT_SUPPORTED). Answers INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);

// Synchronous. With lpOverlapped the transfer starts at its Offset/OffsetHigh
// and the file pointer moves past the bytes transferred. Reading at or past the
// end answers TRUE with *lpNumberOfBytesRead = 0.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped);
// Synchronous, like ReadFile. An injected PLAT_FAULT_WRITE_FILE writes
// nothing and answers FALSE with the injected error.
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped);

// Without lpDistanceToMoveHigh the distance is a signed 32-bit value; with it
// the two halves form a signed 64-bit distance and the new position's high
// half is written back. Answers the low half of the new position, or
// INVALID_SET_FILE_POINTER with the last error set (ERROR_NEGATIVE_SEEK for a
// position before the start); a valid position whose low half is 0xFFFFFFFF
// answers that value with last error 0.
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod);
BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                      DWORD dwMoveMethod);
// Answers the low half (INVALID_FILE_SIZE with the last error on failure; a
// size whose low half is 0xFFFFFFFF answers it with last error 0).
DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize);
// Cuts or extends the file at the file pointer. A file with a mapping open
// answers ERROR_USER_MAPPED_FILE.
BOOL SetEndOfFile(HANDLE hFile);
BOOL FlushFileBuffers(HANDLE hFile);
DWORD GetFileType(HANDLE hFile);

// Times are FILETIMEs in UTC. The creation time is the one SetFileTime set,
// else the host birth time when the host file system keeps one, else the
// last write time.
BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime, LPFILETIME lpLastWriteTime);
// Null or all-zero members leave that time unchanged; 0xFFFFFFFF in both
// halves is accepted and also leaves it unchanged.
BOOL SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                 const FILETIME* lpLastWriteTime);
// -1, 0 or 1 as the first time is earlier, equal or later (0 with
// ERROR_INVALID_PARAMETER for a null pointer).
LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);
BOOL GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation);

// FILE_ATTRIBUTE_NORMAL when nothing else is set; INVALID_FILE_ATTRIBUTES on failure.
DWORD GetFileAttributesW(LPCWSTR lpFileName);
BOOL GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation);
// Keeps READONLY, HIDDEN, SYSTEM, ARCHIVE, TEMPORARY, OFFLINE and
// NOT_CONTENT_INDEXED; other bits are ignored as on Windows.
BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);

// '*' and '?' match without case on the long name; "*.*" matches every name.
// "." and ".." are listed for a directory other than a drive's root.
// Answers INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND (no match) or
// ERROR_PATH_NOT_FOUND (no such folder). cAlternateFileName holds the
// entry's short (8.3) name when its name is no valid 8.3 name, else nothing.
HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
// FALSE with ERROR_NO_MORE_FILES after the last entry.
BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
BOOL FindClose(HANDLE hFindFile);

// Copies the bytes, the attributes and the last write time. bFailIfExists
// with an existing target answers ERROR_FILE_EXISTS; a read-only or hidden
// existing target answers ERROR_ACCESS_DENIED. The bytes go through the
// PLAT_FAULT_WRITE_FILE fault; a failed copy leaves no partial target.
BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists);
typedef DWORD (*LPPROGRESS_ROUTINE)(LARGE_INTEGER TotalFileSize, LARGE_INTEGER TotalBytesTransferred,
                                    LARGE_INTEGER StreamSize, LARGE_INTEGER StreamBytesTransferred,
                                    DWORD dwStreamNumber, DWORD dwCallbackReason, HANDLE hSourceFile,
                                    HANDLE hDestinationFile, LPVOID lpData);
// CopyFileW with COPY_FILE_FAIL_IF_EXISTS as the only flag. A progress
// routine or other flags answer ERROR_NOT_SUPPORTED; *pbCancel set before the
// call answers ERROR_REQUEST_ABORTED.
BOOL CopyFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, LPPROGRESS_ROUTINE lpProgressRoutine,
                 LPVOID lpData, LPBOOL pbCancel, DWORD dwCopyFlags);
// MoveFileExW with MOVEFILE_COPY_ALLOWED (ERROR_ALREADY_EXISTS for an existing target).
BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName);
// Renames a file or directory. An existing target needs
// MOVEFILE_REPLACE_EXISTING (ERROR_ALREADY_EXISTS otherwise) and is never a
// directory; moving to another drive needs MOVEFILE_COPY_ALLOWED (files only,
// ERROR_NOT_SAME_DEVICE otherwise).
// MOVEFILE_DELAY_UNTIL_REBOOT answers ERROR_NOT_SUPPORTED, a null target
// ERROR_INVALID_PARAMETER. A source open without FILE_SHARE_DELETE answers
// ERROR_SHARING_VIOLATION, a target in use ERROR_ACCESS_DENIED. Goes through
// PLAT_FAULT_MOVE_FILE (nothing moves when it fires).
BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags);
// A read-only file answers ERROR_ACCESS_DENIED, a file open without
// FILE_SHARE_DELETE ERROR_SHARING_VIOLATION, a directory ERROR_ACCESS_DENIED.
BOOL DeleteFileW(LPCWSTR lpFileName);
// ERROR_ALREADY_EXISTS when the name exists; ERROR_PATH_NOT_FOUND without the parent.
BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
// ERROR_DIR_NOT_EMPTY when it holds entries; ERROR_DIRECTORY for a file.
BOOL RemoveDirectoryW(LPCWSTR lpPathName);

// The user's temp folder C:\Users\<user>\AppData\Local\Temp\ (made on
// demand; C:\Windows\Temp\ when that cannot be made), with a trailing
// backslash. Size protocol: answers the length copied (without the
// terminator), or the size needed including the terminator when nBufferLength
// is too small (buffer untouched).
DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);
// "<path>\<prefix up to 3 chars><hex>.TMP". uUnique = 0 creates a new empty
// file with a free number and answers it; otherwise only forms the name.
// lpTempFileName must hold MAX_PATH characters. Answers 0 on failure.
UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName);
// String normalisation only (the file need not exist): relative names are
// taken from the current directory C:\Windows\System32, '/' becomes '\',
// "." and ".." are resolved, trailing dots and spaces of components dropped.
// *lpFilePart (when given) points at the last component, or is null when the
// result ends in '\'. Same size protocol as GetTempPathW.
DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart);
// The existing path with each component after the drive in its short (8.3)
// form (GetShortPathNameW) or its long name (GetLongPathNameW); a short
// name names the entry it is the alias of wherever a path is taken.
// ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND when it does not exist.
// Same size protocol as GetTempPathW.
DWORD GetLongPathNameW(LPCWSTR lpszShortPath, LPWSTR lpszLongPath, DWORD cchBuffer);
DWORD GetShortPathNameW(LPCWSTR lpszLongPath, LPWSTR lpszShortPath, DWORD cchBuffer);

#define FILE_NAME_NORMALIZED 0x0
#define FILE_NAME_OPENED 0x8
#define VOLUME_NAME_DOS 0x0
#define VOLUME_NAME_GUID 0x1
#define VOLUME_NAME_NT 0x2
#define VOLUME_NAME_NONE 0x4
// The path of the file or directory an open handle reaches, with every
// symbolic link on the way resolved and the names spelled as stored:
// "\\?\C:\dir\name" (VOLUME_NAME_DOS) or "\dir\name" (VOLUME_NAME_NONE);
// FILE_NAME_OPENED answers the same. VOLUME_NAME_GUID and VOLUME_NAME_NT
// answer ERROR_NOT_SUPPORTED, other flags ERROR_INVALID_PARAMETER. Same size
// protocol as GetTempPathW; 0 on failure.
DWORD GetFinalPathNameByHandleW(HANDLE hFile, LPWSTR lpszFilePath, DWORD cchFilePath, DWORD dwFlags);

#ifdef __cplusplus
}
#endif
