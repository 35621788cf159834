// The settings subsystem: what other subsystems call.
//
// Process-wide state of this copy of the core (one per library): the settings
// mutex handle, the two cache locks and the cached version and terminal-server
// answers. Per-context state lives in the context's work area (useMutex,
// adminTest, clientState, attributesKnown, attributes, printerName,
// driverName).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "option/opt_context.h"
#include "securitybaseapi.h"
#include "synchapi.h"
#include "sysinfoapi.h"
#include "windef.h"
#include "winspool.h"

// ---------------------------------------------------------------- stg_mutex.cpp

// Name of the machine-wide settings mutex. Every process that prints or
// changes settings opens and waits on it.
inline constexpr WCHAR SETTINGS_MUTEX_NAME[] = TEXT("Global\\QumaMutexTse");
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
// A process-wide function called on a thread each time that thread no
// longer holds the mutex at all (after the release); null: none.
void StgSetSettingsReleaseHook(void (*hook)());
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
inline constexpr WCHAR TSE_QUERY_MODULE_NAME[] = TEXT("QM00T150.dll");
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
// The platform of the version the machine answers (StgGetOsVersion, asked on
// every call): 1 for VER_PLATFORM_WIN32_WINDOWS (the Windows 9x family; for
// StgIsWin98OrMe also a non-zero minor version), 0 otherwise and when the
// query fails. The value block keeps the NT layout whatever they answer.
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

// The answers one context creation shares. While a scope lives on a thread
// (OptCreateContextEx holds one; scopes nest, each with its own answers),
// the registry's settings folder ("_QUMADirectory", step (b) of the
// configured settings directory) and a printer's driver directory
// (OptGetDriverDirectoryOf) are read at their first use inside it and
// answered again until it ends: a write made by anyone before the creation
// starts is seen, and nothing is kept from one creation to the next.
// StgForgetCreationAnswers drops them (a writer of the driver's registry
// values calls it).
class StgCreationScope {
public:
    StgCreationScope();
    ~StgCreationScope();
    StgCreationScope(const StgCreationScope&) = delete;
    StgCreationScope& operator=(const StgCreationScope&) = delete;
    // The innermost scope of the calling thread, or null.
    static StgCreationScope* Current();

    bool folderRead = false;      // the registry's settings folder was read
    BOOL folderFound = FALSE;     // and answered (StgReadDriverRegistryValue's result)
    DWORD folderType = 0;         // its value type
    WCHAR folder[MAX_PATH] = {};  // its text (MAX_PATH - 1 characters at most)
    HANDLE driverDirPrinter = nullptr;  // the printer whose driver directory was read
    bool driverDirRead = false;
    BOOL driverDirFound = FALSE;        // OptGetDriverDirectoryOf's result
    WCHAR driverDir[MAX_PATH] = {};

private:
    friend void StgForgetCreationAnswers();
    StgCreationScope* previous_;
};
// Drops the answers of every creation scope of the calling thread.
void StgForgetCreationAnswers();

// Directories, as lengths in characters (0 when unavailable; the buffer is
// written only when the text fits with its terminator).
DWORD StgGetSystemDirectory(WCHAR* buffer, DWORD size, const DriverContext* ctx);
// The configured settings directory: a client connection's printer-data
// folder "_QUMADirectoryClient", else the registry's "_QUMADirectory", else
// the system drive root and "_quma". It is also the common settings directory.
DWORD StgGetConfiguredSettingsDir(WCHAR* buffer, DWORD size, DriverContext* ctx);
DWORD StgGetConfiguredSettingsDirForPrinter(WCHAR* buffer, DWORD size, HANDLE printer);
// The same lookup with the client-connection question answered by the
// caller (from a PRINTER_INFO_2W it holds).
DWORD StgGetConfiguredSettingsDirAs(WCHAR* buffer, DWORD size, HANDLE printer, BOOL clientConnection);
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
// "\_quma" appended to an existing folder. A folder other than the per-user
// one must pass StgIsLocalFolderPath (the value comes from a print server).
// 1 found, 0 unset or unusable, -1 no per-user directory.
int StgGetFolderFromPrinterData(HANDLE printer, const WCHAR* valueName, WCHAR* buffer, DWORD size);

// Path builders (destination, size in characters, name): each answers the
// destination, which holds the whole path, or "" when the directory is
// unavailable or the result with its terminator does not fit. A null
// destination or size 0 is answered as it is, untouched.
// Windows directory + "\" + name.
WCHAR* StgBuildWindowsPath(WCHAR* dst, DWORD size, const WCHAR* name);
// System directory + "\" + name.
WCHAR* StgBuildSystemPath(WCHAR* dst, DWORD size, const WCHAR* name);
// Common settings directory + "\" + name.
WCHAR* StgBuildCommonSettingsPath(WCHAR* dst, DWORD size, const WCHAR* name, DriverContext* ctx);
// The printer's driver directory (ending in "\") + name. When the driver
// information cannot be read the destination is left as it was.
WCHAR* StgBuildDriverPath(WCHAR* dst, DWORD size, const WCHAR* name, HANDLE printer);
// Leading "..\" groups (any case) resolved against the system directory:
// each group climbs one folder. "" with more groups than folders.
WCHAR* StgBuildSystemAncestorPath(WCHAR* dst, DWORD size, const WCHAR* relative);
// = StgBuildWindowsPath.
WCHAR* StgBuildSystemRootPath(WCHAR* dst, DWORD size, const WCHAR* rest);
// System drive root ("C:\") + rest; "" when size < length(rest) + 4.
WCHAR* StgBuildSystemDrivePath(WCHAR* dst, DWORD size, const WCHAR* rest);

// Path macros of settings values, rewritten in place; `size` is the buffer's
// size in characters and the text must end inside it. A drive path is kept
// and succeeds. Otherwise (text below 260 characters):
//   "%windir%"+rest   mode 1: driver directory + rest; else Windows dir + "\" + rest
//   "%sysdir%"+rest   mode 1: common settings dir + "\" + rest; else system dir + "\" + rest
//   "..\"...+rest     StgBuildSystemAncestorPath (every mode)
//   ".\"+rest         mode 1: driver directory + rest; else system dir + "\" + rest
//   other name        mode 1: driver directory + name; else system dir + "\" + name
// Macros match without case. Answers 1 when the result is not empty. An
// empty text fails. In mode 1 a driver directory that cannot be read fails
// and leaves the text as it was (never a relative path reported as
// expanded).
BOOL StgExpandPathMacros(WCHAR* path, DWORD size, int mode, DriverContext* ctx);
// StgExpandPathMacros in mode 1, and the leaf must have a short extension.
BOOL StgExpandRestoreFilePath(WCHAR* path, DWORD size, DriverContext* ctx);
// Model INI paths: a drive path is kept; "%SYSTEMDRIVE%"+rest becomes the
// system drive root + rest, "%SYSTEMROOT%"+rest the Windows directory + "\" +
// rest (text below 260 characters). Other forms fail, text unchanged.
BOOL StgExpandSystemPathMacros(WCHAR* path, DWORD size, DriverContext* ctx);

// File names. A drive path ("X:\...") or a UNC path ("\\...").
BOOL StgIsFullPath(const WCHAR* path);
// "X:\..." with a letter X: the only form of a settings or list file the
// stores read and write (UNC and relative names are refused).
BOOL StgIsDrivePath(const WCHAR* path);
// The second character is ':' (the stores' test of an INI path before they
// read or write an item through it).
BOOL StgHasDriveLetter(const WCHAR* path);
// After the last "\" (the whole text without one); null for null.
const WCHAR* StgFindLeafName(const WCHAR* path);
// After the last "." of the leaf, with the extension's length; a leaf
// without "." answers the leaf and length 0. outLength may be null.
const WCHAR* StgFindExtension(const WCHAR* path, DWORD* outLength);
// The leaf, with the number of its characters before the first "." (the
// whole leaf without one). outLength may be null.
const WCHAR* StgGetBaseNameLength(const WCHAR* path, DWORD* outLength);
// At least one character before the leaf's first "." and an extension of
// 1 to 3 characters.
BOOL StgHasShortExtension(const WCHAR* path);
// dst := src with its extension replaced by ext (a leaf without "." is
// replaced as a whole). 0 and dst "" for an empty src or when the result
// does not fit `size` characters.
BOOL StgReplaceExtension(WCHAR* dst, const WCHAR* src, const WCHAR* ext, DWORD size);
BOOL StgMakeRsdFileName(WCHAR* dst, const WCHAR* src, DWORD size);
BOOL StgMakeRsqFileName(WCHAR* dst, const WCHAR* src, DWORD size);
// Settings directory + "\" + leaf of src with extension "rsr": the per-user
// settings directory on a terminal server unless the context's mode has
// CTX_MODE_COMMON_SETTINGS, else the common settings directory. 0 and dst ""
// when the directory is unavailable or the name does not fit.
BOOL StgMakeUserRsrFileName(WCHAR* dst, const WCHAR* src, DWORD size, DriverContext* ctx);
// Restore-file name flags of StgMakeCommonRestoreFileName.
constexpr DWORD RESTORE_NAME_RSD = 0x4;
constexpr DWORD RESTORE_NAME_RSQ = 0x10;
// Configured settings directory + "\" + leaf of src; RESTORE_NAME_RSD gives
// it the extension "rsd", else RESTORE_NAME_RSQ "rsq". 0 and dst "" on
// failure.
BOOL StgMakeCommonRestoreFileName(WCHAR* dst, const WCHAR* src, DWORD size, DWORD flags, DriverContext* ctx);
BOOL StgMakeCommonRsqFileName(WCHAR* dst, const WCHAR* src, DWORD size, DriverContext* ctx);

// Section names: the printer-name slot (rsr files, the printer's part of the
// settings INI); the language-code slot, refreshed from qdmLanguageID (rsd
// files, the language part). "" / "us" without a work area.
const WCHAR* StgGetPrinterSectionName(DriverContext* ctx);
const WCHAR* StgGetLanguageSectionName(DriverContext* ctx);
const WCHAR* StgGetRsdSectionName(DriverContext* ctx);
// The two-letter code of qdmLanguageID (a language-table text).
const WCHAR* StgGetLanguageCode(const DriverContext* ctx);
// Length of the device model name with its terminator.
constexpr DWORD DEVICE_MODEL_NAME_CCH = 33;
// Key "Models" of the section named after the driver in the model INI, read
// again on every call. Answers the name (at most 32 characters), or null when
// it is empty or the context has no work area. The text stays valid until
// the next call on this thread.
const WCHAR* StgGetDeviceModelName(DriverContext* ctx);

// Locale: the first digit of the user's LOCALE_ICOUNTRY when it is 1, 2 or 5,
// else 0.
int StgGetLocaleCountryDigit(const DriverContext* ctx);
// Locale class := that digit (0 otherwise), default paper := DMPAPER_LETTER
// for classes 1, 2 and 5, else DMPAPER_A4; qdmLocaleID := class. Nothing for
// a context without a work area.
void StgApplyLocaleDefaults(DriverContext* ctx);
// The locale flag: 1 when the locale class is 1, 2 or 5 (inch-paper
// regions), else 0.
uint32_t StgGetLocaleFlag(const DriverContext* ctx);

// ---------------------------------------------------------------- stg_files.cpp

// The file opens for reading (OPEN_EXISTING, share read).
BOOL StgFileExists(const WCHAR* path);
// Clears the attributes (FILE_ATTRIBUTE_NORMAL), then deletes. Answers the
// delete's result (0 also when the attributes cannot be set).
BOOL StgDeleteFile(const WCHAR* path);
// CopyFileW, then the target's attributes NORMAL and then ARCHIVE; 1 only
// when all three succeed.
BOOL StgCopyFile(const WCHAR* source, const WCHAR* target, BOOL failIfExists);
// Last-write times: mode 0 equal, mode 1 second not older than first; other
// modes and a file that cannot be opened answer 0.
BOOL StgCompareFileWriteTimes(const WCHAR* first, const WCHAR* second, int mode);
// Transfers exactly count bytes: answers count, or -1 when the call fails,
// moves fewer bytes, or count is above INT32_MAX.
int32_t StgReadFileBytes(HANDLE file, void* buffer, DWORD count);
int32_t StgWriteFileBytes(HANDLE file, const void* buffer, DWORD count);
// Keeps `target` a copy of a driver-directory file (sourceName, or the
// target's leaf when null). A target without a drive letter goes to
// StgSyncFileToSystemDir. Answers 0 with no source path or a missing source;
// 1 when source and target are the same file. Mode 1: 1 when the target
// exists, else the copy's result. Other modes: 0 when StgCompareFileWriteTimes
// (source, target, timeMode) holds (target current); otherwise the old target
// is deleted and the answer is the copy's result.
BOOL StgSyncFileFromDriverDir(const WCHAR* target, const WCHAR* sourceName, int mode, DriverContext* ctx,
                              int timeMode);
// The target is the system directory + "\" + name, compared in time mode 1.
BOOL StgSyncFileToSystemDir(const WCHAR* name, const WCHAR* sourceName, int mode, DriverContext* ctx);
// StgSyncFileFromDriverDir with time mode 0 (copy whenever the times differ).
BOOL StgSyncFile(const WCHAR* target, const WCHAR* sourceName, int mode, DriverContext* ctx);

// What a file name taken from a settings file is used for.
constexpr DWORD STG_FILE_READ = 0;
constexpr DWORD STG_FILE_WRITE = 1;
// The one rule for file names that settings files hold (preset, quality and
// default restore files, lock propagation): path must be a drive path
// ("X:\...") of fewer than MAX_PATH characters, without empty components,
// stream names, wildcards or components that end in "." or " " ("." and
// ".." are resolved). Its full path must lie below the common settings
// directory or the per-user settings directory, or, for STG_FILE_READ, the
// driver directory. Below that directory no component may be a reparse point
// (a symbolic link or junction is never followed), a file in a settings
// directory must have no second name (hard link), and the path the platform
// resolves (GetFinalPathNameByHandleW of what exists of it) must lie below
// the directory's own. The answer holds for the file system as it is at the
// call. 1 when allowed; then canonical (cch characters, may be null, may be
// path itself) receives the full path; 0 otherwise (canonical emptied).
BOOL StgConfineSettingsFile(const WCHAR* path, DWORD access, WCHAR* canonical, DWORD cch, DriverContext* ctx);
// The same for a step that runs with a printer handle and no context: the
// common and the per-user settings directories of printer (the driver
// directory is not among them).
BOOL StgConfineSettingsFileForPrinter(const WCHAR* path, DWORD access, WCHAR* canonical, DWORD cch, HANDLE printer);
// A settings file the driver keeps at a name of its own (the settings INI,
// the user-code INI, any file built in a settings directory): what lies at
// path must be absent or a plain file of one name. A symbolic link or
// junction laid at the name, or a second name of another file, is removed
// (the link, never what it names), so the next write makes a plain file there
// and nothing reads or writes through it; the settings the link stood for
// start again from their defaults. 1 when path is now absent or a plain file;
// 0 (last error set) when a link there could not be removed: the caller then
// neither reads nor writes path. The name is marked first (StgGuardIniFile),
// so a link laid there after this check is never read or written through
// by the INI functions either.
BOOL StgUnlinkSettingsFile(const WCHAR* path);
// The rule for a folder named from outside (a print server's printer data):
// a drive path ("X:\...", no UNC or device prefix) of fewer than MAX_PATH
// characters whose components are plain names (no ".", "..", empty
// components, stream names, wildcards, or names ending in "." or " "), and
// whose components that exist are directories and never reparse points
// (checked on the file system as it is at the call). 1 when it holds.
BOOL StgIsLocalFolderPath(const WCHAR* path);

// ---------------------------------------------------------------- stg_ini.cpp
//
// Every INI file of the driver goes through here. Single keys use the
// profile-function wrappers; restore files are read as an 8-bit image (the
// whole file and a zero byte, in the ANSI code page) and written a section at
// a time. Section names have "[" and "]" replaced by ","; the wrappers do it
// on a copy, the image functions expect names already normalised. The
// settings files in folders every user may write (StgGuardIniFile) are read
// and written by the wrappers themselves, never through a link. No locks
// are taken: callers that write settings hold the settings mutex.

// Longest section name the wrappers pass on (longer names are cut).
constexpr DWORD INI_SECTION_NAME_CCH = 260;
// Size of the section buffer a restore-file export fills.
constexpr DWORD INI_SECTION_BUFFER_SIZE = 32768;
// Characters of an integer value that StgReadIniImageInt converts.
constexpr DWORD INI_INT_TEXT_CCH = 10;

// The profile functions with the section name normalised. A null section is
// passed on as null.
UINT StgIniReadInt(const WCHAR* section, const WCHAR* key, INT defaultValue, const WCHAR* file);
DWORD StgIniReadString(const WCHAR* section, const WCHAR* key, const WCHAR* defaultValue, WCHAR* dst, DWORD size,
                       const WCHAR* file);
// Characters (with the terminator) StgReadIniValue reads into its buffer.
constexpr DWORD INI_VALUE_CCH = 260;
// One value of file: key of section into out, which holds INI_VALUE_CCH
// characters (a longer value is cut, "" when absent). Answers 1 when a
// non-empty value was read; 0 when it is absent or empty, or for a null
// argument (out is then left untouched).
BOOL StgReadIniValue(const WCHAR* file, const WCHAR* section, const WCHAR* key, WCHAR* out);
// Writes the key (a null key deletes the section, a null value the key),
// then flushes the profile cache. Answers the write's result.
BOOL StgIniWriteString(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file);
// GetPrivateProfileSectionW with the section name normalised: the section's
// lines ("key=value" as stored, and lines without "="), each NUL-ended.
DWORD StgIniReadSection(const WCHAR* section, WCHAR* dst, DWORD size, const WCHAR* file);
// Marks path (a full path) as a settings file kept in a folder every user
// may write: from then on, in this process, the functions of this module
// never hand it to the profile functions. A read opens the name itself
// (FILE_FLAG_OPEN_REPARSE_POINT) and takes only a plain file of one name; a
// link, junction or second name there reads as an empty file. A write (the
// single-key writes and the section splice alike) makes the whole new file
// beside the name and renames it over the name, so a link laid there at any
// moment is replaced, never written through. StgUnlinkSettingsFile marks
// each name it checks.
void StgGuardIniFile(const WCHAR* path);
// Test seam: called with the path each time StgUnlinkSettingsFile found it
// absent or a plain file, right after the check (null: none).
typedef void (*StgSettingsFileCheckedHook)(const WCHAR* path);
void StgSetSettingsFileCheckedHook(StgSettingsFileCheckedHook hook);
// As StgIniWriteString for a key and a value, but a key that file already
// holds with exactly that value is left alone: the file is not rewritten
// (its bytes and time stay). An absent key is written, an empty value
// included. Answers 1 when file holds the value afterwards.
BOOL StgIniWriteChangedString(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file);
// 1 when section of file holds key (an empty value included).
BOOL StgIniHasKey(const WCHAR* section, const WCHAR* key, const WCHAR* file);
// As StgIniWriteString for a key and a value, but only into a file that
// does not hold the key yet: a value the file holds, an empty one
// included, is never replaced. Answers 1 when file holds the key afterwards.
BOOL StgIniWriteAbsentString(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file);
// Replaces every "[" and "]" of name by ","; answers name.
WCHAR* StgNormaliseSectionName(WCHAR* name);

// Opens path for reading (share read, OPEN_ALWAYS: a missing file is created
// empty) and reads it whole into a zero-filled GlobalAlloc block one byte
// longer than the file. Answers 1 with the block and its length (without the
// zero byte); 0 when the file cannot be opened (last error kept); -1 when
// it opened but could not be read whole (size, memory, short read).
// *outText is null unless 1 is answered.
int StgReadWholeFile(const WCHAR* path, char** outText, DWORD* outLength);
// The image of a drive path ("X:..."), or null (no drive letter, open
// failure, memory, short read). Free it with StgFreeIniImage.
char* StgLoadIniImage(const WCHAR* path);
BOOL StgFreeIniImage(char* image);
// The first byte after the header line "[name]" (bytes compared without
// case, anything after "]" ignored, no blanks before "["), or null.
const char* StgFindIniImageSection(const WCHAR* sectionName, const char* image);
// Looks key up in the section from *cursor on (a byte offset from the
// section position, 0 = its start), wrapping once to the start. A line
// matches when it starts with the key (any case) directly followed by "=";
// its value runs to CR, LF or the end, untrimmed, at most dstSize - 1 bytes,
// converted into dst. Found: *cursor := offset of the next line, answers the
// bytes taken (0 for an empty value; dst ""). Absent: *cursor := 0, dst :=
// default (at most dstSize - 1 characters), answers the default's length.
// A cursor beyond the section's text counts as 0.
DWORD StgReadIniImageString(const WCHAR* key, const WCHAR* defaultValue, WCHAR* dst, DWORD dstSize,
                            const char* section, DWORD* cursor);
// The value's first INI_INT_TEXT_CCH characters through _wtoi; the default
// when the key is absent or its value empty.
int StgReadIniImageInt(const WCHAR* key, int defaultValue, const char* section, DWORD* cursor);

// Section writer over a byte buffer of `capacity` bytes whose text is
// *position bytes long. Appends "[name]" CR LF, or key "=" value CR LF (a
// null value is empty), in the ANSI code page, advances *position and keeps
// a zero byte after the text. An empty name or key appends nothing and
// answers 1. Answers 0 with nothing appended when the line and its zero byte
// do not fit, or a name, key or value holds CR or LF (or the key "=").
BOOL StgAppendIniSectionHeader(DWORD* position, const WCHAR* sectionName, char* buffer, DWORD capacity);
BOOL StgAppendIniLine(DWORD* position, const WCHAR* key, const WCHAR* value, char* buffer, DWORD capacity);
// Rewrites file with `text` (length bytes, a whole section with its header)
// first, then the old text before and after the old block of sectionName.
// The new file is written beside the old one as "<leaf>.~<8 hex
// digits>.tmp" and renamed over it, so a failure leaves the old file whole;
// copies of that form that a killed rewrite left are deleted first. Runs
// under the settings mutex (of ctx's useMutex; always with a null ctx). A
// file that does not exist reads as empty; one that exists but cannot be
// read whole fails; a path too long for the copy's name (MAX_PATH) fails.
// When the new file cannot be made or put in place, the Windows error becomes
// the context's restore result (ctx may be null). Answers 1 or 0.
BOOL StgReplaceIniSection(DriverContext* ctx, const WCHAR* file, const WCHAR* sectionName, const char* text,
                          DWORD length);
// A rewrite of a whole file in several steps, seen by others as one: the
// begin removes the copies that killed rewrites of file left, then makes a
// new copy beside it ("<leaf>.~<8 hex digits>.tmp", MAX_PATH in temp) holding
// file's bytes (none when file does not exist); the steps write to temp; the
// end renames temp over file when commit is set and every step succeeded,
// else deletes it. The caller holds the settings mutex. Answers 1 or 0 with
// the Windows error as the last error.
BOOL StgBeginFileRewrite(const WCHAR* file, WCHAR* temp);
// As StgBeginFileRewrite, for a file written anew: the copy starts empty.
BOOL StgBeginNewFile(const WCHAR* file, WCHAR* temp);
BOOL StgEndFileRewrite(const WCHAR* file, const WCHAR* temp, BOOL commit);
// In a byte text of textLength bytes: the "[" of the header line of the
// section whose ANSI name is sectionName (compared without case), or null.
// *outBlockLength (may be null) := bytes from the header line up to the
// next line beginning with "[" or the end.
const char* StgFindTextSection(const char* sectionName, const char* text, DWORD textLength,
                               DWORD* outBlockLength);
// The start of the line after `text` within `remaining` bytes (the end when
// there is no LF); *outCount (may be null) := the bytes passed.
const char* StgNextTextLine(const char* text, DWORD remaining, DWORD* outCount);

// ---------------------------------------------------------------- stg_printer_data.cpp
//
// Typed access to the printer's data values (key "PrinterDriverData" of the
// context's printer) and the few HKLM values the core reads. A value is read
// into a zero-filled buffer and its stored size and type are answered, so a
// caller that needs an exact layout can treat a value of another size or
// type as absent instead of taking misplaced bytes. No locks are taken:
// callers that write settings hold the settings mutex.

struct ConfigSyncApi;  // stg_config_sync.h

// HKLM key of the driver's own values (the settings folder "_QUMADirectory").
inline constexpr WCHAR DRIVER_REGISTRY_KEY[] = TEXT("SOFTWARE\\VORNE\\QumaDrv");
// Which companion application StgIsCompanionAppInstalled asks about.
constexpr int COMPANION_APP_JOB_BINDER = 2;  // "INSTALL_COUNT" of its key
constexpr int COMPANION_APP_PREVIEW = 8;     // "VERSION" of its key

// GetPrinterDataW of valueName into data (size bytes, zeroed first). Answers 1
// when the value was read whole; 0 for a null printer, buffer or name, a zero
// size, a missing value or one larger than size (data then all zero).
// *outSize (may be null) := the stored size in bytes (also when it did not
// fit; 0 when missing); *outType (may be null) := the stored type (0 when
// missing).
BOOL StgReadPrinterData(HANDLE printer, void* data, DWORD size, const WCHAR* valueName, DWORD* outSize = nullptr,
                        DWORD* outType = nullptr);
// StgReadPrinterData that also requires the stored type to be `type` and the
// stored size to be exactly `size`; any other value reads as absent (0, data
// all zero).
BOOL StgReadPrinterDataExact(HANDLE printer, void* data, DWORD size, DWORD type, const WCHAR* valueName);
// A copy of a printer's "PrinterDriverData" values, taken with one
// EnumPrinterDataExW at its first read, for a walk that reads many values in
// a row (a settings load). Read answers as StgReadPrinterData and
// StgReadPrinterDataExact do on the printer itself; when the copy cannot be
// taken (no such key, a server handle, no memory) it reads the printer. The
// owner drops it before any step that may write the printer's data, so a
// walk never answers from values older than its own writes; a later read
// takes a new copy. Values another process writes while a copy is held are
// seen by the next walk. Not shared between threads.
class StgPrinterDataCopy {
public:
    explicit StgPrinterDataCopy(HANDLE printer) : printer_(printer) {}
    StgPrinterDataCopy(const StgPrinterDataCopy&) = delete;
    StgPrinterDataCopy& operator=(const StgPrinterDataCopy&) = delete;
    void drop();
    BOOL Read(void* data, DWORD size, const WCHAR* valueName, DWORD* outSize = nullptr, DWORD* outType = nullptr);
    BOOL ReadExact(void* data, DWORD size, DWORD type, const WCHAR* valueName);

private:
    bool take();
    const PRINTER_ENUM_VALUESW* find(const WCHAR* valueName) const;
    HANDLE printer_;
    std::unique_ptr<uint64_t[]> block_;  // the PRINTER_ENUM_VALUESW records and the bytes they point to
    std::vector<uint32_t> order_;        // record indexes sorted by name without case
    bool tried_ = false;            // take() ran since the last drop
    bool taken_ = false;            // and the copy is usable
};
// A 4-byte value stored as REG_BINARY or REG_DWORD of exactly four bytes:
// *out := the value (0 when it reads as absent), *outType := its type (0
// when absent; may be null). Answers whether it was there.
BOOL StgReadPrinterDword(HANDLE printer, const WCHAR* valueName, DWORD* out, DWORD* outType = nullptr);
// SetPrinterDataW with REG_BINARY; 0 for a null printer, buffer or name or a
// zero size, or when the spooler refuses (an ordinary user's printer).
BOOL StgWritePrinterDataBinary(HANDLE printer, const void* data, DWORD size, const WCHAR* valueName);
// SetPrinterDataW with the given type; the same checks.
BOOL StgWritePrinterDataTyped(HANDLE printer, const void* data, DWORD size, DWORD type, const WCHAR* valueName);
// Printer data "HelpFileName" of the context's printer into buffer (size in
// bytes). Answers 1 for a REG_SZ or REG_EXPAND_SZ text that ends inside the
// buffer; otherwise 0 and buffer "" (when it holds at least one character).
BOOL StgGetHelpFileName(WCHAR* buffer, DWORD size, const DriverContext* ctx);
// RegOpenKeyW(HKEY_LOCAL_MACHINE, subKey) and RegQueryValueExW of valueName
// into data (size bytes, zeroed first); the key is closed again. Answers 1
// when the value was read whole; 0 for null arguments, a zero size, a
// missing key or value, or a value larger than size (data then all zero).
// *outSize and *outType (may be null) as for StgReadPrinterData.
BOOL StgReadHklmValue(const WCHAR* subKey, const WCHAR* valueName, void* data, DWORD size,
                      DWORD* outSize = nullptr, DWORD* outType = nullptr);
// StgReadHklmValue on DRIVER_REGISTRY_KEY.
BOOL StgReadDriverRegistryValue(const WCHAR* valueName, void* data, DWORD size, DWORD* outSize = nullptr,
                                DWORD* outType = nullptr);
// 1 when the companion application `which` (COMPANION_APP_*) is installed:
// its registry value is a REG_DWORD or REG_BINARY of exactly 4 bytes and not
// zero. A missing, longer, shorter or text value and any other `which`
// answer 0. ctx is not read (may be null).
BOOL StgIsCompanionAppInstalled(int which, const DriverContext* ctx);
// Copies the printer's stored device mode (PRINTER_INFO_2 pDevMode) over the
// device-mode image at the start of the context's value block, when it is a
// device mode of this model: dmSize 220, dmDriverExtra 1016, all 1236 bytes
// inside the record the spooler answered, and its private part passes the
// same-size check (model tag, private size 1016, machine id, driver type).
// Answers 1 when copied; 0 otherwise with the value block untouched.
// record: the printer's PRINTER_INFO_2 block (StgGetPrinterInfo) the caller
// already holds and keeps, or null to ask the spooler.
BOOL StgLoadPrinterDevmode(DriverContext* ctx, const BYTE* record = nullptr);
// Takes value valueName of the print server's "PrinterDriverData" through
// the configuration-sync connection. Only a value of exactly `size` bytes is
// taken: it is written to the local printer data with `type` (the write's
// result is not used), copied into dst, and *outType := type, *outSize :=
// size; answers 1. Otherwise (null arguments, names that do not fit the
// record's 260-byte fields, an entry point missing or answering non-zero,
// another size, memory, a value that holds a secret, StgIsSecretValueName)
// answers 0 with dst, *outType, *outSize and the local data untouched. The
// connection's subkey and value-name fields are overwritten. outType and
// outSize may be null.
BOOL StgCopyServerPrinterData(HANDLE printer, const WCHAR* valueName, DWORD* outType, void* dst, DWORD size,
                              DWORD* outSize, DWORD type, ConfigSyncApi* connection);

// ---------------------------------------------------------------- stg_item_store.cpp
//
// The stored option items. Items of value section 2 with store kind 1 and a
// key are values of the printer's data; items with store kind 2 are keys of
// the settings INI (the item's INI section, else the printer's section: the
// printer-name slot). Three lock runs and the action run are kept packed, one
// value per run. Loads and saves of whole sections hold the settings mutex
// for the walk (StgLockSettings: not for contexts without the mutex).
//
// Printer data, per kind (REG_BINARY unless stated): text and byte kinds
// (7-12) their full width; kinds 1 and 4 one byte; kinds 2 and 5 two bytes;
// every other kind, bits included, four bytes (a bit as 0 or 1);
// qdmLogging REG_DWORD; registry text kinds REG_SZ. A stored value of another
// size or type is treated as absent. Settings INI: i32 "%ld", u8 and u16
// "%u", u32 "%lu", others "%d"; text as its UTF-16 text.
//
// Secret items (StgIsSecretItem): their printer-data value is sealed for the
// machine (StgWriteSecretPrinterData / StgReadSecretPrinterData over the
// bytes named above; a clear value of an older install is taken once and
// sealed), is read from the local printer data only (never through the
// connection), and a settings-INI item is kept sealed for the user who
// writes it by StgWriteItem and opened by StgLoadItems (stg_secrets.h: an
// older machine-sealed value still opens; another user's reads as absent and
// is never replaced by the empty text that leaves); StgReadItemIni and StgWriteItemIni refuse them (0, nothing
// read or written), so no restore file can carry one.

// Values of ModuleEventSectionItem.mode and of the load mode: 2 is the
// by-name mode (every item a module does not skip is kept in the settings INI
// under its own name); bit 0x10 reads printer data through the
// configuration-sync connection.
constexpr int STG_LOAD_BY_NAME = 2;
constexpr int STG_LOAD_FROM_SERVER = 0x10;
// Save flags: device items only (the device class, StgIsDeviceClassItem,
// and the custom media); the custom function items only; the by-name mode
// (the value exactly); write unchanged values too.
constexpr DWORD STG_SAVE_DEVICE_ITEMS = 0x1;
constexpr DWORD STG_SAVE_BY_NAME = 0x2;
constexpr DWORD STG_SAVE_CUSTOM_FUNCS = 0x4;
constexpr DWORD STG_SAVE_FORCE = 0x80000000;
// The flags INI of the bidirectional results (common settings directory).
inline constexpr WCHAR FLAGS_INI_NAME[] = TEXT("QM00T171.ini");

// The load at context creation: every section in mode 0, then the font
// lists (StgLoadSettings (ctx->printer, -1, ctx)), then the take-over of the
// device items from the flags INI (StgTakeOverFlagsIni). Answers 1, 0 when
// the flags INI could not be imported (it is then left as it was) or for a
// context without value block or work area.
BOOL StgStartContextSettings(DriverContext* ctx);
// kind -1: every section in mode 0, then the font lists; 1: sections 3 then
// 1; 2: section 2 then the font lists; other kinds nothing. Answers 1 (0 for
// a context without value block or work area).
BOOL StgLoadSettings(HANDLE printer, int kind, DriverContext* ctx);
// StgLoadItems without a connection.
BOOL StgLoadSection(HANDLE printer, DriverContext* ctx, int section, int mode);
// Loads the stored items of one value section (-1: all) into the context,
// items 35 onwards except 697-722, under the settings mutex. Items that
// cannot be read keep their values. Raises OPT_EVENT_SECTION_ITEM_LOAD for
// every item in the by-name mode and OPT_EVENT_SECTION_LOADED at the end;
// offers OPT_ACTION_CAPTURE_LOCK_INFO when section 3 is loaded. Migrates a
// missing packed group from its single values (and writes the group). The
// custom media block is read whole at its first item when it applies; after
// the walk the lock defaults are read when the default lock is set, and the
// user information file when a special function of section 3 is built in.
// Answers 1 (0 for a context
// without value block or work area). connection: for STG_LOAD_FROM_SERVER,
// may be null (local printer data is read then).
BOOL StgLoadItems(HANDLE printer, DriverContext* ctx, int section, int mode, ConfigSyncApi* connection);
// StgSaveItems for section 3, then section 1, both with flags 0.
BOOL StgSaveSections3And1(HANDLE printer, DriverContext* ctx);
// Writes the stored items of one value section under the settings mutex;
// flags STG_SAVE_*. Items of fixed code list 2 (font lists) are never
// written here; packed groups are written whole at their first item; in a
// kind-0 context, section 2 without STG_SAVE_FORCE writes only the values
// that differ from the initial snapshot. Raises OPT_EVENT_SECTION_ITEM_WRITE
// in the by-name mode and OPT_EVENT_SECTION_WRITTEN at the end; section 3
// with flags 0 then runs once more in the by-name mode. Single writes that
// fail are not retried. With STG_SAVE_DEVICE_ITEMS the custom media block
// is written whole when it applies. Answers 1; 0 for a context without value
// block or work area, and 0 (after every other write) when the custom media
// block could not be written.
BOOL StgSaveItems(HANDLE printer, DriverContext* ctx, int section, DWORD flags);

// A packed group through its first item: the group's value (kind
// ITEM_KIND_U32, ITEM_KIND_U8 or ITEM_KIND_U16 at the first item's offset)
// under groupName, in the settings INI for place 1 or 3, else in printer
// data. A missing (or wrongly stored) group is migrated: the items
// firstId..lastId are read under their own keys (items without a key are
// passed over) and the group is written. The first item's record is left as
// it was, except that its changed mark follows the read. Answers 1 (0 for
// bad arguments).
BOOL StgLoadItemGroup(HANDLE printer, DriverContext* ctx, ItemRecord* first, int place, uint32_t valueKind,
                      const WCHAR* groupName, uint16_t firstId, uint16_t lastId);
// Writes the group value; 1 when written.
BOOL StgSaveItemGroup(HANDLE printer, DriverContext* ctx, ItemRecord* first, int place, uint32_t valueKind,
                      const WCHAR* groupName);

// One item from printer data into the value block (not marked changed; bit
// items through OptWriteItem). Answers 1 when a value was taken or the item
// has no key (nothing to read); 0 when it is absent, stored with another
// size or type, the width is 0, or the arguments are bad: the item keeps its
// value. Mode STG_LOAD_FROM_SERVER with a connection reads the server's
// value and mirrors it into the local data. A secret item reads its sealed
// local value in every mode (a clear one is taken and sealed).
BOOL StgReadItemPrinterData(HANDLE printer, DriverContext* ctx, ItemRecord* item, int mode,
                            ConfigSyncApi* connection);
// One item to printer data. Answers 1 when written or the item has no key;
// 0 when the spooler refuses (an ordinary user) or the arguments are bad. A
// secret item is written sealed, under whatever name its key holds (the
// job-item walks write under the item's name).
BOOL StgWriteItemPrinterData(HANDLE printer, DriverContext* ctx, ItemRecord* item);
// One item from the settings INI (iniPath) or, when section is given, from
// that in-memory INI section (8-bit text; *cursor as StgReadIniImageString,
// may be null). Answers 1 when a value was taken or the item has no key; 0
// when the key is absent or empty (text items that may be empty, 524 and
// 1112: only when absent), the file path has no drive letter, the kind
// cannot be kept in INI text, or the item is a secret: the item keeps its
// value.
BOOL StgReadItemIni(DriverContext* ctx, ItemRecord* item, const WCHAR* iniPath, const char* section,
                    DWORD* cursor);
// One item to the settings INI (iniPath) or, when image is given, appended
// as a line to that section buffer (capacity bytes, *position its text
// length; StgAppendIniLine). Answers 1 when written or the item has no key;
// 0 when the file path has no drive letter, the write fails, the line does
// not fit or the item is a secret (nothing written). printer is not read.
BOOL StgWriteItemIni(HANDLE printer, DriverContext* ctx, ItemRecord* item, const WCHAR* iniPath, char* image,
                     DWORD* position, DWORD capacity);
// Printer data for store kind 1 in section 2, the settings INI (iniPath, or
// the context's settings INI when null) for store kind 2, a secret item
// sealed; other items need nothing (1).
BOOL StgWriteItem(HANDLE printer, DriverContext* ctx, ItemRecord* item, const WCHAR* iniPath);

// ---------------------------------------------------------------- stg_font_store.cpp
//
// The printer's font lists in its printer data: "DeviceFontNum" and
// "OptionFontNum" (u16) with "DeviceFont" and "OptionFont" (count x 68-byte
// FontListEntry); the substitution table as "FontTableNum" (u16) with
// "TTFontTable%d"/"DevFontTable%d" (1-based 64-byte halves of each 128-byte
// entry) and "LastFontTableNum" after them; the default table as
// "DefFontTableNum" with "TTFontDefTable%d"/"DevFontDefTable%d". In the
// context the lists are buffers (GlobalAlloc) named by handles
// (OptRegisterBuffer) in items 10007, 10009 and 10005, with their counts in
// 10006, 10008 and 10004. Counts above 32767 and lists of another size are
// treated as absent. The list is written before its count, so a count never
// names a list that was not written.

// Bytes of a substitution entry and of each of its halves.
constexpr DWORD FONT_TABLE_ENTRY_SIZE = 128;
constexpr DWORD FONT_TABLE_HALF_SIZE = 64;
// Font-list flags: take the list from the compiled model; write only when it
// differs from the initial snapshot (kind-0 contexts); the default table.
constexpr DWORD STG_FONT_FROM_MODEL = 0x1;
constexpr DWORD STG_FONT_IF_CHANGED = 0x2;
constexpr DWORD STG_FONT_DEFAULT_TABLE = 0x100;

// StgLoadDeviceFontList, StgLoadOptionFontList, StgLoadFontTable; 1 when all
// three answered 1.
BOOL StgLoadFontLists(HANDLE printer, DriverContext* ctx);
// Frees the list the items named, then reads the count; a printer without a
// count gets the model's list written first (a failed write: 1, no list).
// Answers 1 when a list was loaded; 0 when the count is 0 or the list
// cannot be read (the items then hold 0).
BOOL StgLoadDeviceFontList(HANDLE printer, DriverContext* ctx);
BOOL StgLoadOptionFontList(HANDLE printer, DriverContext* ctx);
// The same for the substitution table; 1 when the count is 0 or a table was
// loaded (entries that could not be read start with a zero character). A
// user's own table in the settings INI (StgSaveUserFontTable) stands before
// the printer's; a count there that is not a number up to 32767 reads as
// none.
BOOL StgLoadFontTable(HANDLE printer, DriverContext* ctx);
// Writes the list (STG_FONT_FROM_MODEL: the model's, else the items') and
// its count. Answers 1 when both were written or nothing needed writing
// (STG_FONT_IF_CHANGED); 0 without a list, for count 0 or a refused write.
BOOL StgSaveDeviceFontList(HANDLE printer, DriverContext* ctx, DWORD flags);
BOOL StgSaveOptionFontList(HANDLE printer, DriverContext* ctx, DWORD flags);
// Writes the table and "FontTableNum" (STG_FONT_DEFAULT_TABLE: the default
// table and "DefFontTableNum"). STG_FONT_FROM_MODEL without a model table:
// 1, nothing written. The items' table, when it is the user's own of the
// settings INI and this context did not change it, stays the user's: 1,
// nothing written. Answers 1 when every value was written.
BOOL StgSaveFontTable(HANDLE printer, DriverContext* ctx, DWORD flags);
// Whether the table of items 10004/10005 differs from the initial
// snapshot's (1 without a snapshot).
BOOL StgIsFontTableChanged(const DriverContext* ctx);
// The table of items 10004/10005 as the user's own in the settings INI
// (section: the printer's name; the entries, then "FontTableNum"), for a
// user whose handle may not write the printer's data. A longer table
// written before leaves no entries behind. Answers 1 when every key was
// written; 0 without a settings INI or for a refused write, which leaves
// no user table (StgLoadFontTable then reads the printer's).
BOOL StgSaveUserFontTable(DriverContext* ctx);
// Deletes the user's table from the settings INI, so the printer's table
// is read again. 1 when there was none or its count was deleted.
BOOL StgDropUserFontTable(DriverContext* ctx);
// Writes count entries (128 bytes each) as their halves, then the count
// ("LastFontTableNum", or "DefFontTableNum" with STG_FONT_DEFAULT_TABLE).
// Answers 1 when every value was written. Elsewhere the first failed write
// ends the walk; in the interface library the current table's earlier
// entries are deleted first (StgDeleteLastFontTable) and every value is
// still tried after a failure.
BOOL StgWriteFontTableEntries(HANDLE printer, const void* entries, DWORD count, DWORD flags);
// Deletes "TTFontTable%d" and "DevFontTable%d" for 1..n, n being the
// "LastFontTableNum" that can be read (nothing when it cannot, or is 0).
// Answers 1.
BOOL StgDeleteLastFontTable(HANDLE printer);
// Reads count entries into destination (count x 128 bytes). Answers 0, or
// the error of the last entry that could not be read (its halves then start
// with a zero character: ERROR_FILE_NOT_FOUND for a missing half,
// ERROR_INVALID_DATA for one of another size or type), or
// ERROR_NOT_ENOUGH_MEMORY (8), or ERROR_INVALID_PARAMETER.
DWORD StgReadFontTableEntries(HANDLE printer, void* destination, DWORD count, DWORD flags);
// 128-byte entries to / from the two arrays of 64-byte halves.
void StgSplitFontTableEntries(const void* entries, DWORD count, void* firstHalves, void* secondHalves);
void StgJoinFontTableEntries(const void* firstHalves, const void* secondHalves, DWORD count, void* entries);
// Frees the buffers of items 10007, 10009 and 10005 and sets those items
// and their counts to 0. Answers 1 (also without a value block).
BOOL StgFreeContextFontLists(DriverContext* ctx);

// The settings stores kept in files and values of their own.
#include "settings/stg_bidi_flags.h"  // IWYU pragma: export
#include "settings/stg_restore.h"     // IWYU pragma: export
#include "settings/stg_user_data.h"   // IWYU pragma: export
#include "settings/stg_user_lists.h"  // IWYU pragma: export
