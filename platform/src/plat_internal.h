// Map of the platform stand-in's private services.
//
// Shared by every service family file: the machine root and path mapping,
// the kernel handle table, injected faults, the machine profile, text
// conversions for host names, and errno translation. Nothing here is seen by
// the driver code; it includes only the public Windows-named headers.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "plat_test.h"
#include "windef.h"
#include "winerror.h"

// ---------------------------------------------------------------- plat_core.cpp

// Host path of the machine root, without a trailing slash ("" when unset).
std::string PlatRootPath();

enum PlatMapFlags : unsigned {
    PLAT_MAP_DEFAULT = 0,
    PLAT_MAP_WILDCARDS = 1,        // the last component may hold '*' and '?'
    PLAT_MAP_NO_FOLLOW_LAST = 2,   // a symbolic link as the last component is the answer itself
};

// Maps a Windows path into the machine root.
// Drive letters select <root>/<LETTER>/; a rooted path without a drive is on
// C:; a relative path is taken from C:\Windows\System32 (the spooler's
// current directory). "\\?\" is dropped; '/' and '\' both separate; "." is
// skipped; ".." pops one component and may never climb above the drive.
// Each existing component is found without case; the rest keep the caller's
// spelling. Mappings are kept and checked on each use with one lstat (see
// plat_core.cpp); a change made with host calls inside the root shows like
// one made through the stand-in. Trailing dots and spaces of a component are dropped, as Windows
// does. On success *hostPath holds the host path and the answer is
// ERROR_SUCCESS; otherwise the Windows error for the path:
// ERROR_INVALID_NAME (bad characters, UNC, streams), ERROR_FILENAME_EXCED_RANGE
// (longer than MAX_PATH - 1), ERROR_ACCESS_DENIED (climbs above the drive or
// meets a host symbolic link), ERROR_CANT_RESOLVE_FILENAME (more than
// PLAT_LINK_DEPTH symbolic links in a row), ERROR_PATH_NOT_FOUND (empty, no
// root set). A symbolic link of the machine (PlatReadWindowsLink) is followed
// as Windows follows it: its target, taken from the link's folder when it
// is relative, replaces the components up to the link; with
// PLAT_MAP_NO_FOLLOW_LAST a link that is the last component is not followed.
DWORD PlatMapPath(const WCHAR* winPath, std::string* hostPath, unsigned flags = PLAT_MAP_DEFAULT);
// PlatMapPath that also tells, through *missing, that the walk (or the kept
// walk it answered from, checked unchanged) found no such name in the folder
// it listed: nothing is at *hostPath then. False says nothing.
DWORD PlatMapPathNoting(const WCHAR* winPath, std::string* hostPath, unsigned flags, bool* missing);
// PlatMapPath for opening an existing file or folder. When the kept walk of
// the path found every component under the caller's own spelling (no other
// case, no link), *exact is set and its host path is answered without
// looking at any folder: opened with no symbolic link allowed anywhere on
// the way (RESOLVE_NO_SYMLINKS), it names what a walk would find now, since
// a walk takes each component's own spelling first. When such an open fails
// the caller maps the path again with PlatMapPath, which checks the kept walk.
DWORD PlatMapPathToOpen(const WCHAR* winPath, std::string* hostPath, bool* exact);

// Symbolic links of the machine (CreateSymbolicLinkW): a host symbolic link
// whose text is PLAT_LINK_PREFIX, 'F' (file link) or 'D' (directory link),
// '|' and the Windows target as given, in UTF-8. The host never resolves
// such a text to anything; any other host link is not part of the machine.
inline constexpr char PLAT_LINK_PREFIX[] = "|qumalink|";
constexpr int PLAT_LINK_DEPTH = 31;
// Whether the host entry at hostPath (not followed) is a symbolic link of the
// machine; *target and *isDir receive what it holds (either may be null).
bool PlatReadWindowsLink(const std::string& hostPath, std::u16string* target, bool* isDir);

// The Windows path of a host path under the root ("C:\\Windows\\..."),
// or "" when the host path is outside the root's drives.
std::u16string PlatHostToWindowsPath(const std::string& hostPath);

// The Windows error for a host errno value.
DWORD PlatErrorFromErrno(int err);

// Short (8.3) names (plat_short_names.cpp). The aliases of the entries of a
// host folder whose names are no valid 8.3 names, as (name, alias) pairs;
// an entry not listed is its own short name. Empty for a folder that
// cannot be listed.
std::vector<std::pair<std::u16string, std::u16string>> PlatFolderShortNames(const std::string& hostDir);
// The short name of the entry `name` (its exact spelling) of a host folder.
std::u16string PlatShortNameOf(const std::string& hostDir, const std::u16string& name);

// UTF-16 <-> UTF-8 for host names and the profile (unpaired surrogates
// become U+FFFD).
std::string PlatUtf16ToUtf8(const WCHAR* s, size_t cch);
std::string PlatUtf16ToUtf8(const WCHAR* s);
std::u16string PlatUtf8ToUtf16(const std::string& s);

// Simple case folding of one UTF-16 unit to upper case (ASCII, Latin-1,
// Latin Extended-A, Greek, Cyrillic, full-width Latin): the fold that
// file names, registry keys, INI sections and lstrcmpiW share.
WCHAR PlatUpcase(WCHAR c);
// Ordinal comparison without case of two UTF-16 strings (-1, 0, 1);
// cch = (size_t)-1 compares up to the terminator.
int PlatCompareNoCase(const WCHAR* a, const WCHAR* b, size_t cch = (size_t)-1);

// The machine profile value of `key` (built-in default when unset).
std::string PlatProfile(const char* key);
DWORD PlatProfileDword(const char* key);

// Injected faults: answers true (and sets *error) when this call of `kind`
// must fail.
bool PlatFaultHit(PLAT_FAULT kind, DWORD* error);

// Writes `bytes` to `hostPath` through a temporary file in the same directory
// and a rename, so that the old file is either kept whole or replaced whole.
// durable: the new bytes reach the disk before the rename (fsync); without it
// a crash of the machine may keep the old file, never a torn one. Goes
// through the PLAT_FAULT_WRITE_FILE fault. Answers ERROR_SUCCESS or the error.
DWORD PlatReplaceFile(const std::string& hostPath, const std::string& bytes, bool durable = true);
// Reads a whole host file; answers ERROR_SUCCESS or the error.
DWORD PlatReadHostFile(const std::string& hostPath, std::string* bytes);
// Creates a host directory and its parents.
bool PlatMakeHostDirs(const std::string& hostPath);

// Registered hooks run by PlatSetRoot so each family can drop its cached
// state of the previous root (the clock, printer switches, ...).
typedef void (*PlatResetHook)(void);
void PlatRegisterResetHook(PlatResetHook hook);

// Machine-wide change counters, shared by every process of the machine
// through <root>/changes.bin (mapped; a counter only ever grows). A family
// that keeps a copy of state files in memory trusts the copy without looking
// at the files while the counter it was checked at is still the current one.
// Each service advances its counter after a change is on disk, so a reader
// that takes the counter before it looks at the files never keeps an old copy.
enum PlatChangeKind {
    PLAT_CHANGE_SPOOLER = 0,  // the spooler's state files (printers, drivers, forms, jobs, default)
    PLAT_CHANGE_NAMES,        // names made, removed or renamed under the drives (files, folders, links)
    PLAT_CHANGE_COUNT
};
// The counter's value; false when the counters cannot be had (no root, or the
// file cannot be made): every copy is then checked on each use.
bool PlatChangeCount(PlatChangeKind kind, uint64_t* value);
// Advances a counter (nothing when the counters cannot be had).
void PlatNoteChange(PlatChangeKind kind);
// The step in which a host folder's modification time advances, for a folder
// whose time is mtimeNs: a lookup cache never keeps what it saw of a folder
// within one step of the folder's last change (a second change in that step
// would leave the time as it was).
int64_t PlatFolderTimeStepNs(int64_t mtimeNs);
// CLOCK_REALTIME in nanoseconds, the clock host file times come from.
int64_t PlatClockNowNs();
// Advances the names counter when it leaves scope: put one in every call
// that may make, remove or rename a name under the drives (whether it did
// or not, the cost is one more walk of the paths kept).
struct PlatNamesChange {
    PlatNamesChange() = default;
    PlatNamesChange(const PlatNamesChange&) = delete;
    PlatNamesChange& operator=(const PlatNamesChange&) = delete;
    ~PlatNamesChange() { PlatNoteChange(PLAT_CHANGE_NAMES); }
};

// ---------------------------------------------------------------- plat_security.cpp

// SDDL-like text of a security descriptor made with the security calls:
// "D:NO_ACCESS_CONTROL" for a null DACL, else "D:" followed by one
// "(A;;<mask>;;;<SID>)" per allowed ACE (SY, BA, AU, WD, BU or S-1-...),
// "" for a null descriptor.
std::string PlatSecurityToText(const void* securityDescriptor);
// "O:" and the owner's SID text (as in the DACL text), or "" when the
// descriptor names no owner or is not valid.
std::string PlatSecurityOwnerText(const void* securityDescriptor);

// ---------------------------------------------------------------- plat_process.cpp

// WaitForSingleObject on a recorded process: answers true with *result set
// when h is one (WAIT_OBJECT_0 once it ended, WAIT_TIMEOUT while the script
// keeps it running); false for any other handle.
bool PlatWaitProcess(HANDLE h, DWORD milliseconds, DWORD* result);

// ---------------------------------------------------------------- plat_file.cpp

struct _WIN32_FILE_ATTRIBUTE_DATA;
// Attributes, times and size of a host file or folder; false with *error set.
bool PlatFileHostInfo(const std::string& hostPath, _WIN32_FILE_ATTRIBUTE_DATA* info, DWORD* error);
// The file object, host descriptor and rights of an open file handle.
bool PlatFileForMapping(HANDLE h, std::shared_ptr<struct PlatObject>* file, int* fd, bool* canRead, bool* canWrite);
// Counts mappings over an open file (a mapped file refuses SetEndOfFile).
void PlatFileNoteMapping(struct PlatObject* file, int delta);
// The host file (device, inode) behind an open file or directory handle and
// the dwDesiredAccess it was opened with; false for any other handle.
bool PlatFileHandleIdentity(HANDLE h, uint64_t* dev, uint64_t* ino, DWORD* access);

// ---------------------------------------------------------------- handle table

enum class PlatObjectKind {
    File,
    Mapping,
    Find,
    Mutex,
    Event,
    RegKey,
    Printer,
    Process,
    Token,
};

// A kernel object behind a HANDLE (or HKEY). Families derive from it; the
// object lives until its last handle is closed and no caller still holds a
// shared_ptr to it.
struct PlatObject {
    explicit PlatObject(PlatObjectKind k) : kind(k) {}
    virtual ~PlatObject() = default;
    PlatObjectKind kind;
};

// A new handle for `obj` (values are multiples of 4 from 0x100, never reused
// while open). Answers null when the table is full.
HANDLE PlatHandleAlloc(std::shared_ptr<PlatObject> obj);
// The object of a live handle of that kind, or null (sets no error).
std::shared_ptr<PlatObject> PlatHandleGet(HANDLE h, PlatObjectKind kind);
// Typed form of PlatHandleGet.
template <class T>
std::shared_ptr<T> PlatHandleGetAs(HANDLE h, PlatObjectKind kind) {
    return std::static_pointer_cast<T>(PlatHandleGet(h, kind));
}
// Removes a handle of that kind; answers false when it is not one.
bool PlatHandleClose(HANDLE h, PlatObjectKind kind);
// Removes a handle of any kind that CloseHandle may close.
bool PlatHandleCloseAny(HANDLE h);
// Makes a second handle of the object (DuplicateHandle).
HANDLE PlatHandleDuplicate(HANDLE h);
