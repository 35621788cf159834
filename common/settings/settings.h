// The settings subsystem: what other subsystems call.
//
// Process-wide state of this copy of the core (one per library): the settings
// mutex handle, the two cache locks and the cached version and terminal-server
// answers. Per-context state lives in the context's work area (useMutex,
// adminTest, clientState, attributesKnown, attributes, printerName,
// driverName).
#pragma once

#include <cstdint>

#include "option/opt_context.h"
#include "securitybaseapi.h"
#include "synchapi.h"
#include "sysinfoapi.h"
#include "windef.h"
#include "winspool.h"

// ---------------------------------------------------------------- stg_mutex.cpp

// Name of the machine-wide settings mutex. Every process that prints or
// changes settings opens and waits on it.
inline constexpr WCHAR SETTINGS_MUTEX_NAME[] = u"Global\\QumaMutexTse";
// The only rights this code asks for on the mutex, and the only rights that
// Authenticated Users get in its DACL (SYSTEM and Administrators: all).
inline constexpr DWORD SETTINGS_MUTEX_ACCESS = SYNCHRONIZE | MUTEX_MODIFY_STATE;
// Spin count of the cache locks.
inline constexpr DWORD CACHE_LOCK_SPIN_COUNT = 4000;

// A cache lock: the critical section and whether it was created.
struct ContextCacheLocks {
    CRITICAL_SECTION section;
    uint32_t state;  // 0 not created, 1 created
};

// Creates cache lock 1, then cache lock 2 (spin count 4000); a lock already
// created is kept. Answers the state of lock 2 (1 created, 0 not).
uint32_t StgInitProcessLocks();
// Deletes each created cache lock (state back to 0) and closes the settings
// mutex handle when one is held. Threads must no longer use them.
void StgFreeProcessLocks();
// Enters or leaves cache lock 1 (guards context cache table 1) or 2 (table
// 2); other numbers do nothing. A lock not created yet is created on enter;
// while that keeps failing, enter and leave do nothing.
void StgEnterCacheLock(int which);
void StgLeaveCacheLock(int which);
// The state word of a cache lock (0 for other numbers).
uint32_t StgGetCacheLockState(int which);

// Takes the settings mutex for this thread, waiting without time-out. A
// context whose useMutex is 0 does nothing; a null context always takes it.
// The process handle is created on the first lock (once, under a
// process-local guard; retried on the next lock when creation fails). An
// abandoned mutex counts as taken; a failed wait does not, and its matching
// unlock releases nothing. Locks nest on one thread; pair each lock with one
// StgUnlockSettings under the same context.
void StgLockSettings(const DriverContext* ctx);
// Releases what the matching StgLockSettings took (nothing when that wait
// failed or the context's useMutex is 0).
void StgUnlockSettings(const DriverContext* ctx);
// Opens or creates the mutex named SETTINGS_MUTEX_NAME with an explicit DACL,
// asking only SETTINGS_MUTEX_ACCESS. Answers a new handle, or null (nothing
// created) when a security call or the creation fails.
HANDLE StgCreateSettingsMutex();
// The process's settings mutex handle (null before the first lock and after
// StgFreeProcessLocks).
HANDLE StgGetSettingsMutexHandle();
// How many of this thread's outstanding StgLockSettings calls really hold the
// mutex.
uint32_t StgGetSettingsLockDepth();

// ---------------------------------------------------------------- stg_platform.cpp

// Terminal-server query module of the driver directory and its export: no
// arguments, answers 1 on a terminal server.
inline constexpr WCHAR TSE_QUERY_MODULE_NAME[] = u"QM00T150.dll";
inline constexpr char TSE_QUERY_EXPORT_NAME[] = "_IsTSE_WMICOM_QUMA_Printer_Driver";

// Printer records by the size protocol. Answers a zero-filled GlobalAlloc
// block holding the record of that level (free it with GlobalFree), or null
// on any failure.
BYTE* StgGetPrinterInfo(HANDLE printer, DWORD level);
BYTE* StgGetPrinterDriverInfo(HANDLE printer, DWORD level);
// Takes the facts of a PRINTER_INFO_2W into the context's work area once:
// client state (1 with a server name, 2 without) while it is 0, printer and
// driver names while their slots are empty, attributes while unknown.
// Filled values are never refreshed. Does nothing when an argument or the
// work area is null.
void StgCachePrinterInfo(const PRINTER_INFO_2W* info, DriverContext* ctx);
// 1 when the printer's attributes share a bit with `mask`. Reads
// PRINTER_INFO_2W of ctx->printer once while that succeeds; 0 when no
// attributes are known or can be read (tried again on the next call).
BOOL StgTestPrinterAttribute(DWORD mask, DriverContext* ctx);
// StgTestPrinterAttribute with PRINTER_ATTRIBUTE_ENABLE_BIDI.
BOOL StgIsBidiEnabledPrinter(DriverContext* ctx);
// 1 when the context's printer is a connection to a print server, cached in
// the work area's clientState (an unreadable printer answers 0 and is asked
// again next time).
BOOL StgIsClientConnection(DriverContext* ctx);
// The same from a fresh PRINTER_INFO_2W, which also fills the cache.
BOOL StgFetchClientConnection(DriverContext* ctx);
// From a fresh PRINTER_INFO_2W of the handle, never cached.
BOOL StgIsClientConnectionForPrinter(HANDLE printer);
BOOL StgQueryClientConnection(HANDLE printer);

// GetVersionExW into a zeroed OSVERSIONINFOW of size 276; 0 for null.
BOOL StgGetOsVersion(OSVERSIONINFOW* out);
// Major version 5 or later; asked once per process (a failed query is "no").
BOOL StgIsWin2000OrLater();
// 1 for version 6 or later, and for 5.2 unless a workstation.
BOOL StgIsServer2003OrLater();
// The driver runs on the NT family only: the Windows 9x layout is not built,
// so these answer 0.
BOOL StgIsWin9x();
BOOL StgIsWin98OrMe();
// Whether the machine is a terminal server; uncached. Before Server 2003 or
// without a printer: the version's terminal-services suite bit. Otherwise the
// query module of the printer's driver directory answers (1 means yes; a
// missing module or export, or any other answer, means no).
BOOL StgQueryTerminalServer(HANDLE printer);
// The first call's StgQueryTerminalServer answer, whatever printer later
// calls name.
BOOL StgIsTerminalServer(HANDLE printer);
// Forgets the cached Windows-2000 and terminal-server answers (process
// attach).
void StgResetPlatformAnswers();
// 1 at once for a context whose adminTest is 0; otherwise (and for a null
// context) StgCheckAdministratorAccess.
BOOL StgIsAdministrator(const DriverContext* ctx);
// 1 when the caller's token holds the enabled local Administrators group;
// 0 on any failure of the security calls.
BOOL StgCheckAdministratorAccess();

// ---------------------------------------------------------------- stg_paths.cpp

// Directories, as lengths in characters (0 when unavailable; the buffer is
// written only when the text fits with its terminator).
DWORD StgGetSystemDirectory(WCHAR* buffer, DWORD size, const DriverContext* ctx);
// The configured settings directory: a client connection's printer-data
// folder "_QUMADirectoryClient", else the registry's "_QUMADirectory", else
// the system drive root and "_quma". It is also the common settings directory.
DWORD StgGetConfiguredSettingsDir(WCHAR* buffer, DWORD size, DriverContext* ctx);
DWORD StgGetConfiguredSettingsDirForPrinter(WCHAR* buffer, DWORD size, HANDLE printer);
DWORD StgGetCommonSettingsDir(WCHAR* buffer, DWORD size, DriverContext* ctx);
DWORD StgGetCommonSettingsDirForPrinter(WCHAR* buffer, DWORD size, HANDLE printer);
// The per-user settings directory: the folder of a settings INI path already
// held as a drive path, else the profile directory and "_quma".
DWORD StgGetUserSettingsDir(WCHAR* buffer, DWORD size, DriverContext* ctx);
DWORD StgGetUserSettingsDirForPrinter(WCHAR* buffer, DWORD size, HANDLE printer);
// The user's profile directory; without noFallback the configured settings
// directory stands in when it cannot be had. 1 or 0.
BOOL StgGetUserProfileDir(WCHAR* buffer, DWORD size, HANDLE printer);
BOOL StgGetUserProfileDirEx(WCHAR* buffer, DWORD size, HANDLE printer, BOOL noFallback);
// A folder named by a printer-data value ("%SYSTEMROOT%..." under the Windows
// directory, "%USERPROFILE%" the per-user directory, else as written), with
// "\_quma" appended to an existing folder. 1 found, 0 unset or unusable, -1
// no per-user directory.
int StgGetFolderFromPrinterData(HANDLE printer, const WCHAR* valueName, WCHAR* buffer, DWORD size);
