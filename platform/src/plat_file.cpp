// Files and directories: CreateFileW and the calls on its handles, file
// attributes and times, copy, move, delete, directories, temp names and
// full path names.
//
// Every Windows path is mapped into the machine root with PlatMapPath; host
// files are opened with O_NOFOLLOW. Attributes live with the host file: the
// read-only bit of a file is the owner's write permission; every other kept
// attribute (and READONLY of a directory) is a 4-byte little-endian DWORD in
// the extended attribute "user.quma.attrib". A file without that attribute
// reads as ARCHIVE. A creation time set with SetFileTime is kept as an
// 8-byte FILETIME in "user.quma.ctime"; otherwise the host birth time (or the
// last write time) answers. g_openLock guards the table of open files that
// enforces sharing modes between the handles of this process.

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "errhandlingapi.h"
#include "fileapi.h"
#include "handleapi.h"
#include "memoryapi.h"
#include "plat_internal.h"
#include "synchapi.h"
#include "winbase.h"

// Services this file offers plat_find.cpp and plat_mapping.cpp (declared
// again there; the private map header is not ours to change).
bool PlatFileHostInfo(const std::string& hostPath, WIN32_FILE_ATTRIBUTE_DATA* info, DWORD* error);
bool PlatFileForMapping(HANDLE h, std::shared_ptr<PlatObject>* file, int* fd, bool* canRead, bool* canWrite);
void PlatFileNoteMapping(PlatObject* file, int delta);

namespace {

const char kAttribXattr[] = "user.quma.attrib";
const char kCtimeXattr[] = "user.quma.ctime";
const int64_t kSecondsFrom1601To1970 = 11644473600LL;
const int64_t kTicksPerSecond = 10000000;  // 100-ns ticks

// Attributes kept in the extended attribute (READONLY only for directories).
const DWORD kStoredAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// An open file or directory behind one or more handles.
struct FileObject : PlatObject {
    FileObject() : PlatObject(PlatObjectKind::File) {}
    ~FileObject() override;

    // Owned by this object and closed by its destructor, so it stays usable for as long as someone
    // holds the shared_ptr.
    int fd = -1;
    std::string host;      // host path at open time (for delete on close)
    // Together with `ino` this is the object's key in g_opens. The destructor finds its own entry
    // by it, so neither may change after new_open has registered the object.
    dev_t dev = 0;
    ino_t ino = 0;
    bool isDir = false;
    // The rights granted at open. Each call tests these flags rather than the descriptor, which
    // may be able to do more; together with canWrite and canDelete they also decide sharing
    // conflicts.
    bool canRead = false;
    bool canWrite = false;
    // True for any write right and also for FILE_WRITE_ATTRIBUTES alone, which is enough for
    // SetFileTime but not for WriteFile.
    bool canWriteAttributes = false;
    bool canDelete = false;
    bool appendOnly = false;    // FILE_APPEND_DATA without FILE_WRITE_DATA
    bool writeThrough = false;
    bool deleteOnClose = false;
    // What this open allows others to do; share_conflict tests it against the rights each later
    // open asks for.
    DWORD share = 0;
    DWORD access = 0;              // the dwDesiredAccess of the open
    std::atomic<int> mappings{0};  // live file mappings made over this open
    // Guards `pos`. ReadFile and WriteFile hold it for the whole transfer, so transfers through
    // one open run one after another.
    std::mutex posLock;
    uint64_t pos = 0;              // the handle's file pointer
};

// Held over the sharing check, the host open and the registration, so two threads cannot both pass
// the check for the same file. It is not recursive and ~FileObject takes it, so the last reference
// to a FileObject must not be dropped while it is held.
std::mutex g_openLock;
// Keyed by device and inode rather than by path, so hard links and different spellings of one file
// meet under the same key. The pointers do not own; each object removes its own entry when it is
// destroyed.
std::multimap<std::pair<dev_t, ino_t>, FileObject*> g_opens;

// Leaves the table before anything else is torn down, so a sharing check in another thread does
// not come upon an open whose descriptor is already closed.
FileObject::~FileObject() {
    {
        std::lock_guard<std::mutex> guard(g_openLock);
        auto range = g_opens.equal_range({dev, ino});
        for (auto it = range.first; it != range.second; ++it) {
            // Several opens of one file share the key, so the entry is picked by its pointer.
            if (it->second == this) {
                g_opens.erase(it);
                break;
            }
        }
    }
    if (deleteOnClose) {
        PlatNamesChange names;
        struct stat st;
        // The name is looked at again because the file may have been renamed or replaced since the
        // open: only a name that still leads to the same inode is removed. The descriptor is
        // closed after this, which keeps the inode number from being reused while it is compared.
        if (lstat(host.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino) {
            if (isDir) rmdir(host.c_str());
            else unlink(host.c_str());
        }
    }
    if (fd >= 0) close(fd);
}

// Whether a new open with these rights and sharing conflicts with the opens
// of the file; opens without read, write or delete access take no part.
// Caller holds g_openLock.
bool share_conflict(dev_t dev, ino_t ino, bool rd, bool wr, bool del, DWORD share) {
    if (!rd && !wr && !del) return false;
    auto range = g_opens.equal_range({dev, ino});
    for (auto it = range.first; it != range.second; ++it) {
        const FileObject* o = it->second;
        if (!o->canRead && !o->canWrite && !o->canDelete) continue;
        // Tested both ways: each right asked for must be in the other open's share mode, and each
        // right the other holds must be in ours. If a reader shares only FILE_SHARE_READ, a new
        // writer conflicts even when it shares everything itself.
        if ((rd && !(o->share & FILE_SHARE_READ)) || (wr && !(o->share & FILE_SHARE_WRITE)) ||
            (del && !(o->share & FILE_SHARE_DELETE)) || (o->canRead && !(share & FILE_SHARE_READ)) ||
            (o->canWrite && !(share & FILE_SHARE_WRITE)) || (o->canDelete && !(share & FILE_SHARE_DELETE)))
            return true;
    }
    return false;
}

// Whether any open of the file has a mapping. Caller holds g_openLock.
bool file_is_mapped(dev_t dev, ino_t ino) {
    // Mappings are counted per open, so every open of the file has to be looked at, not just the
    // caller's.
    auto range = g_opens.equal_range({dev, ino});
    for (auto it = range.first; it != range.second; ++it)
        if (it->second->mappings.load() > 0) return true;
    return false;
}

// Whether an open of the file with data access lacks FILE_SHARE_DELETE (so
// the file cannot be deleted or renamed). Caller holds g_openLock.
bool open_without_share_delete(dev_t dev, ino_t ino) {
    // Poses as a new open that wants only delete access and shares everything, so the one test in
    // share_conflict that can fire is that another open does not share delete.
    return share_conflict(dev, ino, false, false, true, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
}

// ---------------------------------------------------------------- times

FILETIME filetime_from_timespec(const struct timespec& ts) {
    // Moves the epoch and counts in 100-ns ticks, dropping what is smaller. Unix second 1 plus 500
    // ns gives (1 + 11644473600) * 10000000 + 5 = 116444736010000005.
    int64_t ticks = (static_cast<int64_t>(ts.tv_sec) + kSecondsFrom1601To1970) * kTicksPerSecond + ts.tv_nsec / 100;
    // A time before 1601 has no FILETIME and becomes 0.
    if (ticks < 0) ticks = 0;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks));
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
    return ft;
}

uint64_t filetime_ticks(const FILETIME& ft) {
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

struct timespec timespec_from_filetime(const FILETIME& ft) {
    uint64_t ticks = filetime_ticks(ft);
    struct timespec ts;
    // The subtraction is signed, so a time before 1970 gives negative seconds, while tv_nsec comes
    // from the unsigned remainder and stays between 0 and 999999900.
    ts.tv_sec = static_cast<time_t>(static_cast<int64_t>(ticks / kTicksPerSecond) - kSecondsFrom1601To1970);
    ts.tv_nsec = static_cast<long>((ticks % kTicksPerSecond) * 100);
    return ts;
}

// A FILETIME argument that leaves its time unchanged: null, zero or all ones.
bool filetime_keeps(const FILETIME* ft) {
    return ft == nullptr || (ft->dwLowDateTime == 0 && ft->dwHighDateTime == 0) ||
           (ft->dwLowDateTime == 0xFFFFFFFF && ft->dwHighDateTime == 0xFFFFFFFF);
}

// ---------------------------------------------------------------- host attributes

// A host file named by an open descriptor (fd >= 0) or by a path (never followed).
struct HostRef {
    int fd;
    // Used only when fd is negative. It is borrowed, so the string it points into must outlive the
    // HostRef.
    const char* path;
};

ssize_t ref_getxattr(const HostRef& r, const char* name, void* value, size_t size) {
    return r.fd >= 0 ? fgetxattr(r.fd, name, value, size) : lgetxattr(r.path, name, value, size);
}

int ref_setxattr(const HostRef& r, const char* name, const void* value, size_t size) {
    return r.fd >= 0 ? fsetxattr(r.fd, name, value, size, 0) : lsetxattr(r.path, name, value, size, 0);
}

// The attributes of a host file of mode `mode` whose extended attribute
// holds `stored` (null when it has none).
DWORD attributes_of(mode_t mode, const unsigned char* stored) {
    bool dir = S_ISDIR(mode);
    DWORD attrs = dir ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if (stored != nullptr) {
        // Put together byte by byte, so the stored form does not depend on the byte order of the
        // host.
        DWORD word = static_cast<DWORD>(stored[0]) | static_cast<DWORD>(stored[1]) << 8 |
                     static_cast<DWORD>(stored[2]) << 16 | static_cast<DWORD>(stored[3]) << 24;
        // The mask lets only kept attributes through, so a stray bit in the stored word cannot
        // make a file look like a directory. READONLY is taken from the word for a directory only;
        // a file gets it from its permissions below.
        attrs |= word & (kStoredAttributes | (dir ? FILE_ATTRIBUTE_READONLY : 0));
    } else if (!dir) {
        attrs |= FILE_ATTRIBUTE_ARCHIVE;
    }
    if (!dir && !(mode & S_IWUSR)) attrs |= FILE_ATTRIBUTE_READONLY;
    // NORMAL stands for "nothing else set" and is never combined with another attribute: a
    // writable file whose stored word is 0 answers NORMAL.
    return attrs == 0 ? FILE_ATTRIBUTE_NORMAL : attrs;
}

DWORD host_attributes(const HostRef& r, const struct stat& st) {
    unsigned char raw[4];
    // Only a value of exactly four bytes counts. A shorter one gives another length and a longer
    // one an error, and either way the file is treated as having none.
    bool stored = ref_getxattr(r, kAttribXattr, raw, sizeof raw) == static_cast<ssize_t>(sizeof raw);
    return attributes_of(st.st_mode, stored ? raw : nullptr);
}

// Keeps `attrs` on the host file: the read-only bit of a file in its
// permissions, the rest in the extended attribute.
DWORD store_attributes(const HostRef& r, const struct stat& st, DWORD attrs) {
    bool dir = S_ISDIR(st.st_mode);
    // Bits that are not kept, such as NORMAL or DIRECTORY, are dropped silently. For a file
    // READONLY is dropped here too, as the permissions below carry it.
    DWORD stored = attrs & (kStoredAttributes | (dir ? FILE_ATTRIBUTE_READONLY : 0));
    unsigned char raw[4] = {static_cast<unsigned char>(stored), static_cast<unsigned char>(stored >> 8),
                            static_cast<unsigned char>(stored >> 16), static_cast<unsigned char>(stored >> 24)};
    if (ref_setxattr(r, kAttribXattr, raw, sizeof raw) != 0) {
        // A file system without extended attributes can still keep the default.
        DWORD fallback = dir ? 0 : FILE_ATTRIBUTE_ARCHIVE;
        // The failure is passed over only when the word equals what attributes_of answers for a
        // file without one: ARCHIVE for a file, nothing for a directory.
        if (stored != fallback) return errno == ENOTSUP ? ERROR_NOT_SUPPORTED : PlatErrorFromErrno(errno);
    }
    if (!dir) {
        mode_t mode = st.st_mode & 07777;
        // Setting READONLY takes away all write bits, while clearing it gives back only the
        // owner's: 0664 becomes 0444 and then 0644.
        mode_t want = (attrs & FILE_ATTRIBUTE_READONLY) ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
        if (want != mode) {
            int rc = r.fd >= 0 ? fchmod(r.fd, want) : chmod(r.path, want);
            if (rc != 0) return PlatErrorFromErrno(errno);
        }
    }
    return ERROR_SUCCESS;
}

struct timespec timespec_of(const struct statx_timestamp& t) {
    struct timespec ts;
    ts.tv_sec = t.tv_sec;
    ts.tv_nsec = t.tv_nsec;
    return ts;
}

// A file's creation time: the one its extended attribute keeps (8 raw
// bytes, or null), else the host's birth time when the statx has it, else
// its last write.
FILETIME creation_time(const unsigned char* stored, const struct statx* stx, const struct timespec& written) {
    if (stored != nullptr) {
        FILETIME ft;
        // The low half is stored first, matching store_creation_time; the two must change
        // together.
        std::memcpy(&ft.dwLowDateTime, stored, 4);
        std::memcpy(&ft.dwHighDateTime, stored + 4, 4);
        return ft;
    }
    // Not every file system records a birth time, so the mask in the answer is tested and not just
    // the success of the call.
    if (stx != nullptr && (stx->stx_mask & STATX_BTIME)) return filetime_from_timespec(timespec_of(stx->stx_btime));
    return filetime_from_timespec(written);
}

void host_times(const HostRef& r, const struct stat& st, FILETIME* created, FILETIME* accessed, FILETIME* written) {
    if (written != nullptr) *written = filetime_from_timespec(st.st_mtim);
    if (accessed != nullptr) *accessed = filetime_from_timespec(st.st_atim);
    // Leaving early spares callers that do not want the creation time an attribute read and
    // perhaps a statx.
    if (created == nullptr) return;
    unsigned char raw[8];
    if (ref_getxattr(r, kCtimeXattr, raw, sizeof raw) == static_cast<ssize_t>(sizeof raw)) {
        *created = creation_time(raw, nullptr, st.st_mtim);
        return;
    }
    struct statx stx;
    // Reached only when no creation time is kept with the file. If the statx fails, creation_time
    // falls back to the last write.
    int rc = r.fd >= 0 ? statx(r.fd, "", AT_EMPTY_PATH, STATX_BTIME, &stx)
                       : statx(AT_FDCWD, r.path, AT_SYMLINK_NOFOLLOW, STATX_BTIME, &stx);
    *created = creation_time(nullptr, rc == 0 ? &stx : nullptr, st.st_mtim);
}

// Unlike store_attributes this has no default to fall back on: a file system without extended
// attributes makes it fail with ERROR_NOT_SUPPORTED.
DWORD store_creation_time(const HostRef& r, const FILETIME& ft) {
    unsigned char raw[8];
    std::memcpy(raw, &ft.dwLowDateTime, 4);
    std::memcpy(raw + 4, &ft.dwHighDateTime, 4);
    if (ref_setxattr(r, kCtimeXattr, raw, sizeof raw) != 0)
        return errno == ENOTSUP ? ERROR_NOT_SUPPORTED : PlatErrorFromErrno(errno);
    return ERROR_SUCCESS;
}

// ---------------------------------------------------------------- handle queries

// What the extended attributes of one file held when a handle query read
// them, kept by the file's identity and its change time: writing an extended
// attribute (or the permissions) moves a file's change time, so while the
// change time is the one they were read at they are answered again without
// being read. Change times advance in coarse steps: a read within two steps
// of the change time is not kept, since a later change in the same step
// would leave the time as it was.
struct KeptXattrs {
    dev_t dev = 0;
    ino_t ino = 0;
    int64_t changeNs = -1;  // -1: the slot is empty
    // False also when the value had another length or could not be read; the bytes beside it mean
    // something only when this is true. The same goes for hasCtime.
    bool hasAttrib = false;
    unsigned char attrib[4] = {};
    bool hasCtime = false;
    unsigned char ctime[8] = {};
};

std::mutex g_xattrLock;  // a leaf lock
// One file per slot: a file that hashes to a taken slot replaces what was there, which costs the
// other file no more than another read.
KeptXattrs g_keptXattrs[64];

int64_t timestamp_ns(const struct statx_timestamp& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

KeptXattrs& xattr_slot(dev_t dev, ino_t ino) {
    // The multiplication spreads the bits of inode and device, and the shift by 58 keeps the top 6
    // of 64, an index from 0 to 63. The shift and the table size belong together.
    uint64_t h = (static_cast<uint64_t>(ino) ^ (static_cast<uint64_t>(dev) << 17)) * 0x9E3779B97F4A7C15ull;
    return g_keptXattrs[h >> 58];
}

// The extended attributes of the open file `fd` whose statx is `stx`, kept
// or read now; readAt is the clock before the statx.
KeptXattrs handle_xattrs(int fd, const struct statx& stx, int64_t readAt) {
    const dev_t dev = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    const int64_t changeNs = timestamp_ns(stx.stx_ctime);
    {
        std::lock_guard<std::mutex> guard(g_xattrLock);
        const KeptXattrs& kept = xattr_slot(dev, stx.stx_ino);
        // All three must match, as different files share slots. The result is copied while the
        // lock is still held, so a thread refilling the slot cannot mix two entries in it.
        if (kept.changeNs == changeNs && kept.dev == dev && kept.ino == stx.stx_ino) return kept;
    }
    KeptXattrs now;
    now.dev = dev;
    now.ino = stx.stx_ino;
    now.changeNs = changeNs;
    // Kept only when both reads answered for the file (not a passing error).
    bool settled = true;
    auto read = [&](const char* name, unsigned char* value, size_t size) {
        ssize_t n = fgetxattr(fd, name, value, size);
        // No attribute, no support and a wrong size are lasting answers that may be kept. Any
        // other error may pass, so the result is used once and not stored.
        if (n < 0 && errno != ENODATA && errno != ENOTSUP && errno != ERANGE) settled = false;
        return n == static_cast<ssize_t>(size);
    };
    now.hasAttrib = read(kAttribXattr, now.attrib, sizeof now.attrib);
    now.hasCtime = read(kCtimeXattr, now.ctime, sizeof now.ctime);
    // With a step of 4 ms, a file changed at 100 ms and read at 105 ms is not kept (5 < 8), while
    // one read at 110 ms is (10 >= 8).
    if (settled && readAt - changeNs >= 2 * PlatFolderTimeStepNs(changeNs)) {
        std::lock_guard<std::mutex> guard(g_xattrLock);
        xattr_slot(dev, stx.stx_ino) = now;
    }
    return now;
}

// BY_HANDLE_FILE_INFORMATION of an open file: one statx, and the extended
// attributes only when the file changed since they were last read.
DWORD handle_information(int fd, BY_HANDLE_FILE_INFORMATION* info) {
    // Read before the statx, so the age that handle_xattrs works out for the change time is never
    // overstated; a clock read afterwards could make a fresh change look old enough to keep.
    const int64_t readAt = PlatClockNowNs();
    struct statx stx;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0) return PlatErrorFromErrno(errno);
    const KeptXattrs x = handle_xattrs(fd, stx, readAt);
    std::memset(info, 0, sizeof *info);
    info->dwFileAttributes = attributes_of(stx.stx_mode, x.hasAttrib ? x.attrib : nullptr);
    info->ftLastWriteTime = filetime_from_timespec(timespec_of(stx.stx_mtime));
    info->ftLastAccessTime = filetime_from_timespec(timespec_of(stx.stx_atime));
    info->ftCreationTime = creation_time(x.hasCtime ? x.ctime : nullptr, &stx, timespec_of(stx.stx_mtime));
    const uint64_t dev = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    // Folds the 64-bit device number into 32 bits. Device 8:1 is 0x801 with an empty upper half,
    // so its serial number is 0x801.
    info->dwVolumeSerialNumber = static_cast<DWORD>(dev ^ (dev >> 32));
    const uint64_t size = S_ISDIR(stx.stx_mode) ? 0 : stx.stx_size;
    info->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    info->nFileSizeLow = static_cast<DWORD>(size);
    info->nNumberOfLinks = stx.stx_nlink;
    // The file index is the inode number, so together with the volume serial number it tells a
    // caller whether two handles name one file.
    info->nFileIndexHigh = static_cast<DWORD>(stx.stx_ino >> 32);
    info->nFileIndexLow = static_cast<DWORD>(stx.stx_ino);
    return ERROR_SUCCESS;
}

// ---------------------------------------------------------------- paths

bool is_sep(WCHAR c) { return c == u'\\' || c == u'/'; }

size_t wlen(const WCHAR* s) {
    size_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

bool ends_with_sep(const WCHAR* path) {
    size_t n = wlen(path);
    return n > 0 && is_sep(path[n - 1]);
}

std::string host_parent(const std::string& host) {
    size_t slash = host.rfind('/');
    return slash == std::string::npos ? std::string() : host.substr(0, slash);
}

// Drives are folders directly under the machine root, such as root/C, so a path whose parent is
// the root is a drive itself.
bool host_is_drive_root(const std::string& host) { return host_parent(host) == PlatRootPath(); }

// Maps a path and looks at what is there. ERROR_SUCCESS with *st filled when
// it exists; ERROR_FILE_NOT_FOUND when only the last component is missing,
// ERROR_PATH_NOT_FOUND when its folder is missing; the mapping error otherwise.
// *host is set whenever the path maps. With PLAT_MAP_NO_FOLLOW_LAST a
// symbolic link of the machine as the last component is what *st describes.
DWORD lookup_path(LPCWSTR path, std::string* host, struct stat* st, unsigned flags = PLAT_MAP_DEFAULT) {
    DWORD err = PlatMapPath(path, host, flags);
    if (err != ERROR_SUCCESS) return err;
    // Uses lstat, so a symbolic link still standing at the end of the mapped path is seen as a
    // link and not as what it points to.
    if (lstat(host->c_str(), st) == 0) {
        if (S_ISLNK(st->st_mode)) {
            // A link passes only when the caller asked for links themselves and
            // PlatReadWindowsLink recognises it as one of the machine's own; any other link is
            // refused.
            const bool own = (flags & PLAT_MAP_NO_FOLLOW_LAST) != 0 && PlatReadWindowsLink(*host, nullptr, nullptr);
            return own ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
        }
        // A trailing separator on something that is not a folder is a bad name. CreateDirectoryW
        // relies on this code to notice that the name is taken.
        if (!S_ISDIR(st->st_mode) && ends_with_sep(path)) return ERROR_INVALID_NAME;
        return ERROR_SUCCESS;
    }
    // Callers take ERROR_FILE_NOT_FOUND as leave to create the last component, so it is kept for
    // that case alone; another errno that would translate to it is answered as
    // ERROR_PATH_NOT_FOUND.
    if (errno != ENOENT) return PlatErrorFromErrno(errno) == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND
                                                                                   : PlatErrorFromErrno(errno);
    // A missing drive counts as a missing path, so no caller goes on to create one.
    if (host_is_drive_root(*host)) return ERROR_PATH_NOT_FOUND;
    struct stat parent;
    if (lstat(host_parent(*host).c_str(), &parent) != 0 || !S_ISDIR(parent.st_mode)) return ERROR_PATH_NOT_FOUND;
    return ERROR_FILE_NOT_FOUND;
}

// Answers `err` as the last error and FALSE.
BOOL fail(DWORD err) {
    SetLastError(err);
    return FALSE;
}

// The size protocol of the path calls: copies `s` when it fits with its
// terminator and answers its length, else answers the size needed.
DWORD answer_string(const std::u16string& s, LPWSTR buf, DWORD cch) {
    // The two answers count differently: "C:\a" is 4 units, so a buffer of 5 is filled and the
    // answer is 4, while a buffer of 4 stays untouched and the answer is 5, terminator included.
    if (buf == nullptr || cch < s.size() + 1) return static_cast<DWORD>(s.size() + 1);
    std::memcpy(buf, s.data(), s.size() * sizeof(WCHAR));
    buf[s.size()] = 0;
    return static_cast<DWORD>(s.size());
}

std::shared_ptr<FileObject> get_file(HANDLE h) {
    // Null when the handle is not that of an open file. The shared_ptr keeps the object and its
    // descriptor alive for the whole call, even if another thread closes the handle meanwhile.
    return PlatHandleGetAs<FileObject>(h, PlatObjectKind::File);
}

// ---------------------------------------------------------------- CreateFileW

struct OpenRequest {
    DWORD access = 0;
    // CreateFileW works these flags out of `access` and the other arguments; the sharing checks
    // and the host open mode use them and not the raw access mask.
    bool rd = false;
    bool wr = false;
    bool wrAttrs = false;
    bool del = false;
    bool appendOnly = false;
    DWORD share = 0;
    DWORD disposition = 0;
    // Holds FILE_FLAG_ and FILE_ATTRIBUTE_ bits together, as CreateFileW receives them in one
    // argument.
    DWORD flags = 0;
};

// Registers an open descriptor for `req`.
std::shared_ptr<FileObject> new_open(int fd, const std::string& host, const struct stat& now, const OpenRequest& req,
                                     bool deleteOnClose) {
    // Caller holds g_openLock, since the open is entered in g_opens. The object takes over the
    // descriptor, so the caller must not close it after this.
    auto f = std::make_shared<FileObject>();
    f->fd = fd;
    f->host = host;
    // `now` comes from fstat on the descriptor, so the key belongs to the file really opened, even
    // if the name was given to another one meanwhile.
    f->dev = now.st_dev;
    f->ino = now.st_ino;
    f->isDir = S_ISDIR(now.st_mode);
    f->canRead = req.rd;
    f->canWrite = req.wr;
    f->canWriteAttributes = req.wrAttrs;
    f->canDelete = req.del;
    f->appendOnly = req.appendOnly;
    f->writeThrough = (req.flags & FILE_FLAG_WRITE_THROUGH) != 0;
    f->deleteOnClose = deleteOnClose;
    f->share = req.share;
    f->access = req.access;
    g_opens.emplace(std::make_pair(f->dev, f->ino), f.get());
    return f;
}

// Opens an exact host path (PlatMapPathToOpen) with no symbolic link
// allowed anywhere on the way; -1 when it cannot be opened so (the caller
// maps the path again and opens it the ordinary way).
int open_without_links(const std::string& host, int oflags) {
    // Set once the kernel answers that it lacks openat2, so later opens skip the attempt. Relaxed
    // order is enough because the flag guards no other data.
    static std::atomic<bool> unsupported{false};
    if (unsupported.load(std::memory_order_relaxed)) return -1;
    struct open_how how;
    // openat2 checks its argument strictly: the mode, for instance, must be 0 when no file is
    // created. Clearing the structure takes care of the fields not set below.
    std::memset(&how, 0, sizeof how);
    how.flags = static_cast<uint64_t>(oflags);
    how.resolve = RESOLVE_NO_SYMLINKS;
    long fd = syscall(SYS_openat2, AT_FDCWD, host.c_str(), &how, sizeof how);
    if (fd < 0 && errno == ENOSYS) unsupported.store(true, std::memory_order_relaxed);
    return fd < 0 ? -1 : static_cast<int>(fd);
}

// Reading an existing regular file: opened at once and checked through the
// descriptor, one lookup less than the general way (none when the path's
// kept walk found it spelled as given). Answers ERROR_SUCCESS or
// ERROR_SHARING_VIOLATION when it decided, anything else to send the request
// the general way (which finds the right answer for any other case).
DWORD open_for_reading_only(LPCWSTR path, const OpenRequest& req, std::shared_ptr<FileObject>* obj) {
    const DWORD special = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_DELETE_ON_CLOSE;
    // Whatever may write, create, delete, or open a folder or a link needs checks that only the
    // general way makes. ERROR_NOT_SUPPORTED is a signal to open_host_file here and not an answer
    // for the user.
    if (req.disposition != OPEN_EXISTING || req.wr || req.del || (req.flags & special) != 0 || ends_with_sep(path))
        return ERROR_NOT_SUPPORTED;
    std::string host;
    bool exact = false;
    // `exact` says the host path may be opened as it stands, provided that no link is met on the
    // way.
    if (PlatMapPathToOpen(path, &host, &exact) != ERROR_SUCCESS) return ERROR_NOT_SUPPORTED;
    // Never blocks, even on a pipe: only a regular file is taken.
    const int oflags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int fd = exact ? open_without_links(host, oflags) : -1;
    if (fd < 0) {
        // The strict open may have failed because of a link along the path, so the path is mapped
        // in full before the ordinary open is tried.
        if (exact && PlatMapPath(path, &host) != ERROR_SUCCESS) return ERROR_NOT_SUPPORTED;
        fd = open(host.c_str(), oflags);
    }
    // The reason is not worked out here; the general way looks again and finds the proper error.
    if (fd < 0) return ERROR_NOT_SUPPORTED;
    struct stat now;
    // Folders, pipes and devices go the general way, which has its own answers for them.
    if (fstat(fd, &now) != 0 || !S_ISREG(now.st_mode)) {
        close(fd);
        return ERROR_NOT_SUPPORTED;
    }
    // Checked with the identity of the opened descriptor, so the name cannot change its meaning
    // between the check and the open.
    if (share_conflict(now.st_dev, now.st_ino, req.rd, req.wr, req.del, req.share)) {
        close(fd);
        return ERROR_SHARING_VIOLATION;
    }
    *obj = new_open(fd, host, now, req, false);
    return ERROR_SUCCESS;
}

// Opens the host file for `req`. Caller holds g_openLock. On success
// *obj holds the registered open and *existed whether the file was there.
DWORD open_host_file(LPCWSTR path, const OpenRequest& req, std::shared_ptr<FileObject>* obj, bool* existed) {
    DWORD quick = open_for_reading_only(path, req, obj);
    if (quick == ERROR_SUCCESS || quick == ERROR_SHARING_VIOLATION) {
        *existed = true;
        return quick;
    }
    std::string host;
    struct stat st;
    const bool reparse = (req.flags & FILE_FLAG_OPEN_REPARSE_POINT) != 0;
    DWORD err = lookup_path(path, &host, &st, reparse ? PLAT_MAP_NO_FOLLOW_LAST : PLAT_MAP_DEFAULT);
    // A link itself cannot be opened here: only what it names.
    if (err == ERROR_SUCCESS && S_ISLNK(st.st_mode)) return ERROR_NOT_SUPPORTED;
    // A missing file is not yet an error, as the disposition may ask for it to be created.
    if (err != ERROR_SUCCESS && err != ERROR_FILE_NOT_FOUND) return err;
    bool exists = err == ERROR_SUCCESS;
    *existed = exists;
    // The flag argument also carries attributes; only those that store_attributes can keep are
    // picked out, for use when the file is new or emptied.
    DWORD requested = req.flags & (kStoredAttributes | FILE_ATTRIBUTE_READONLY);
    bool backup = (req.flags & FILE_FLAG_BACKUP_SEMANTICS) != 0;
    bool deleteOnClose = (req.flags & FILE_FLAG_DELETE_ON_CLOSE) != 0;
    int oflags = O_NOFOLLOW | O_CLOEXEC;
    bool truncate = false;

    if (exists) {
        if (S_ISDIR(st.st_mode)) {
            // As on Windows, a folder opens only with FILE_FLAG_BACKUP_SEMANTICS.
            if (!backup) return ERROR_ACCESS_DENIED;
            if (req.disposition == CREATE_NEW) return ERROR_FILE_EXISTS;
            if (req.disposition == CREATE_ALWAYS || req.disposition == TRUNCATE_EXISTING) return ERROR_ACCESS_DENIED;
            oflags |= O_RDONLY | O_DIRECTORY;
        } else if (S_ISREG(st.st_mode)) {
            if (req.disposition == CREATE_NEW) return ERROR_FILE_EXISTS;
            truncate = req.disposition == CREATE_ALWAYS || req.disposition == TRUNCATE_EXISTING;
            // The stored attributes matter only to an open that may change the file.
            const bool changes = req.wr || req.del || truncate;
            DWORD attrs = changes ? host_attributes(HostRef{-1, host.c_str()}, st) : 0;
            if ((attrs & FILE_ATTRIBUTE_READONLY) && (req.wr || req.del || truncate)) return ERROR_ACCESS_DENIED;
            // Overwriting a hidden or system file needs the same attribute in the request:
            // CREATE_ALWAYS with FILE_ATTRIBUTE_NORMAL on a hidden file is denied, and with
            // FILE_ATTRIBUTE_HIDDEN it goes on.
            if (req.disposition == CREATE_ALWAYS &&
                (((attrs & FILE_ATTRIBUTE_HIDDEN) && !(requested & FILE_ATTRIBUTE_HIDDEN)) ||
                 ((attrs & FILE_ATTRIBUTE_SYSTEM) && !(requested & FILE_ATTRIBUTE_SYSTEM))))
                return ERROR_ACCESS_DENIED;
            // A write-only request still gets a readable descriptor; ReadFile refuses it through
            // canRead. A request for delete access alone opens read-only.
            oflags |= (req.wr || truncate) ? O_RDWR : O_RDONLY;
            if (truncate) oflags |= O_TRUNC;
        } else {
            return ERROR_ACCESS_DENIED;
        }
        // These two checks must come before the open: with O_TRUNC the open itself empties the
        // file, and a refusal after it would come too late.
        if (share_conflict(st.st_dev, st.st_ino, req.rd, req.wr, req.del, req.share)) return ERROR_SHARING_VIOLATION;
        if (truncate && file_is_mapped(st.st_dev, st.st_ino)) return ERROR_USER_MAPPED_FILE;
    } else {
        if (req.disposition == OPEN_EXISTING || req.disposition == TRUNCATE_EXISTING) return ERROR_FILE_NOT_FOUND;
        if (ends_with_sep(path)) return ERROR_INVALID_NAME;
        // O_EXCL makes the creation fail if the name has appeared since the lookup, rather than
        // taking over a file whose attributes and sharing were never checked.
        oflags |= O_RDWR | O_CREAT | O_EXCL;
    }

    std::optional<PlatNamesChange> names;
    if (!exists) names.emplace();  // a new name (or, on failure, none)
    int fd = open(host.c_str(), oflags, 0666);
    if (fd < 0) return errno == EEXIST ? ERROR_FILE_EXISTS : PlatErrorFromErrno(errno);
    struct stat now;
    // Taken from the descriptor, since `st` holds nothing for a file that has just been created.
    if (fstat(fd, &now) != 0) {
        DWORD e = PlatErrorFromErrno(errno);
        close(fd);
        return e;
    }
    if (!exists || truncate) {
        // New contents: the requested attributes plus ARCHIVE.
        HostRef ref{fd, nullptr};
        DWORD e = store_attributes(ref, now, requested | FILE_ATTRIBUTE_ARCHIVE);
        if (e != ERROR_SUCCESS) {
            close(fd);
            // A file created by this call is removed again, so a failed creation leaves no name
            // behind.
            if (!exists) unlink(host.c_str());
            return e;
        }
    }
    *obj = new_open(fd, host, now, req, deleteOnClose);
    return ERROR_SUCCESS;
}

// ---------------------------------------------------------------- I/O helpers

// Reads up to n bytes at `offset`; *done gets the count (short only at the end).
DWORD read_at(int fd, void* buf, DWORD n, uint64_t offset, DWORD* done) {
    *done = 0;
    // One pread may deliver less than asked, so the loop goes on until the buffer is full or the
    // file ends. Bytes read before an error are still counted in *done.
    while (*done < n) {
        ssize_t r = pread(fd, static_cast<char*>(buf) + *done, n - *done, static_cast<off_t>(offset + *done));
        if (r < 0) {
            if (errno == EINTR) continue;
            return PlatErrorFromErrno(errno);
        }
        if (r == 0) break;
        *done += static_cast<DWORD>(r);
    }
    return ERROR_SUCCESS;
}

DWORD write_at(int fd, const void* buf, DWORD n, uint64_t offset, DWORD* done) {
    *done = 0;
    // As in read_at, partial writes are continued and *done stays right on an error; WriteFile
    // reports that count and moves the file pointer by it.
    while (*done < n) {
        ssize_t r = pwrite(fd, static_cast<const char*>(buf) + *done, n - *done, static_cast<off_t>(offset + *done));
        if (r < 0) {
            if (errno == EINTR) continue;
            // A file grown beyond what the host allows is reported as a full disk; SetEndOfFile
            // translates this errno the same way.
            if (errno == EFBIG) return ERROR_DISK_FULL;
            return PlatErrorFromErrno(errno);
        }
        *done += static_cast<DWORD>(r);
    }
    return ERROR_SUCCESS;
}

// Host offsets are signed 64-bit, so a larger value would turn negative in the cast that read_at
// and write_at make.
const uint64_t kMaxFileOffset = static_cast<uint64_t>(INT64_MAX);

// Copies host file `from` to a new temporary file beside `to` and renames it
// over `to`, carrying the attributes and times. Writes go through the write
// fault; on failure nothing is left at `to` that was not there before.
DWORD copy_host_file(const std::string& from, const std::string& to) {
    PlatNamesChange names;  // may make, remove or rename a name
    int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return PlatErrorFromErrno(errno);
    struct stat st;
    if (fstat(in, &st) != 0) {
        DWORD e = PlatErrorFromErrno(errno);
        close(in);
        return e;
    }
    // Made in the target's own folder so that the final rename stays within one file system, where
    // it replaces the target in a single step.
    std::string tmp = host_parent(to) + "/.~qcopy" + std::to_string(getpid()) + "_XXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    // mkstemp writes the chosen letters into its argument, so it needs a writable, terminated
    // buffer; `name` holds the real file name from then on.
    name.push_back('\0');
    int out = mkstemp(name.data());
    if (out < 0) {
        // mkstemp creates the file, so a missing entry here can only be the target's folder.
        DWORD e = errno == ENOENT ? ERROR_PATH_NOT_FOUND : PlatErrorFromErrno(errno);
        close(in);
        return e;
    }
    DWORD result = ERROR_SUCCESS;
    std::vector<char> buf(1 << 20);
    uint64_t offset = 0;
    // Lets an empty source ask for the write fault once. A source of 1.5 MiB is read as 1 MiB, 0.5
    // MiB and 0 bytes and asks twice; an empty one reads 0 at once, asks, and leaves the loop at
    // the second test.
    bool wroteAny = false;
    for (;;) {
        DWORD got = 0;
        result = read_at(in, buf.data(), static_cast<DWORD>(buf.size()), offset, &got);
        if (result != ERROR_SUCCESS) break;
        if (got == 0 && wroteAny) break;
        DWORD fault = 0;
        if (PlatFaultHit(PLAT_FAULT_WRITE_FILE, &fault)) {
            result = fault;
            break;
        }
        wroteAny = true;
        if (got == 0) break;
        DWORD put = 0;
        result = write_at(out, buf.data(), got, offset, &put);
        if (result != ERROR_SUCCESS) break;
        offset += got;
    }
    if (result == ERROR_SUCCESS) {
        HostRef src{in, nullptr};
        HostRef dst{out, nullptr};
        struct stat outSt;
        DWORD attrs = host_attributes(src, st);
        if (fstat(out, &outSt) != 0) result = PlatErrorFromErrno(errno);
        // Permissions first so that the read-only bit comes out as the source's.
        if (result == ERROR_SUCCESS && fchmod(out, st.st_mode & 07777) != 0) result = PlatErrorFromErrno(errno);
        if (result == ERROR_SUCCESS) {
            // Brought into line with the fchmod just made, because store_attributes compares the
            // wanted mode with this one to decide whether the permissions need changing.
            outSt.st_mode = (outSt.st_mode & ~static_cast<mode_t>(07777)) | (st.st_mode & 07777);
            // NORMAL is taken out because it only stands for "no attributes", and the copy gets
            // ARCHIVE whatever the source has.
            result = store_attributes(dst, outSt, (attrs & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_ARCHIVE);
        }
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        // Comes after the last write, which would move the times again. Only the access and write
        // times are carried over; the creation time kept in the extended attribute is not.
        if (result == ERROR_SUCCESS && futimens(out, times) != 0) result = PlatErrorFromErrno(errno);
    }
    close(in);
    close(out);
    // Until this succeeds the target is untouched, and on any failure the temporary file is
    // removed.
    if (result == ERROR_SUCCESS && rename(name.data(), to.c_str()) != 0) result = PlatErrorFromErrno(errno);
    if (result != ERROR_SUCCESS) unlink(name.data());
    return result;
}

// Makes a rename in the folder durable. It does its best only: a folder that cannot be opened or
// synced is passed over without an error.
void sync_dir(const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

// ---------------------------------------------------------------- services for the other families

bool PlatFileHostInfo(const std::string& hostPath, WIN32_FILE_ATTRIBUTE_DATA* info, DWORD* error) {
    struct stat st;
    if (lstat(hostPath.c_str(), &st) != 0) {
        *error = PlatErrorFromErrno(errno);
        return false;
    }
    // Looks at the link itself. Only links PlatReadWindowsLink recognises are described; any other
    // symbolic link is answered as access denied.
    if (S_ISLNK(st.st_mode)) {
        bool dirLink = false;
        if (!PlatReadWindowsLink(hostPath, nullptr, &dirLink)) {
            *error = ERROR_ACCESS_DENIED;
            return false;
        }
        // A symbolic link answers for itself: a reparse point without data.
        info->dwFileAttributes = FILE_ATTRIBUTE_REPARSE_POINT | (dirLink ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE);
        // A link has no creation time of its own here, so its last write time answers for both.
        info->ftCreationTime = filetime_from_timespec(st.st_mtim);
        info->ftLastAccessTime = filetime_from_timespec(st.st_atim);
        info->ftLastWriteTime = info->ftCreationTime;
        info->nFileSizeHigh = 0;
        info->nFileSizeLow = 0;
        return true;
    }
    HostRef ref{-1, hostPath.c_str()};
    info->dwFileAttributes = host_attributes(ref, st);
    host_times(ref, st, &info->ftCreationTime, &info->ftLastAccessTime, &info->ftLastWriteTime);
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    info->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    info->nFileSizeLow = static_cast<DWORD>(size);
    return true;
}

// The descriptor handed out still belongs to the FileObject, so the caller must hold *file for as
// long as it uses *fd. An append-only open counts as not writable, since a mapping could change
// bytes anywhere in the file. Directories are refused.
bool PlatFileForMapping(HANDLE h, std::shared_ptr<PlatObject>* file, int* fd, bool* canRead, bool* canWrite) {
    std::shared_ptr<FileObject> f = get_file(h);
    if (!f || f->isDir) return false;
    *fd = f->fd;
    *canRead = f->canRead;
    *canWrite = f->canWrite && !f->appendOnly;
    *file = f;
    return true;
}

// Unlike PlatFileForMapping this also answers for an open directory. The access is the mask given
// to CreateFileW, before generic rights are split up.
bool PlatFileHandleIdentity(HANDLE h, uint64_t* dev, uint64_t* ino, DWORD* access) {
    std::shared_ptr<FileObject> f = get_file(h);
    if (!f) return false;
    *dev = static_cast<uint64_t>(f->dev);
    *ino = static_cast<uint64_t>(f->ino);
    *access = f->access;
    return true;
}

void PlatFileNoteMapping(PlatObject* file, int delta) {
    // The cast is unchecked, so `file` must be one that PlatFileForMapping gave out. What is added
    // has to be taken back later: while the count is above zero, SetEndOfFile and truncating opens
    // of the file fail with ERROR_USER_MAPPED_FILE.
    static_cast<FileObject*>(file)->mappings.fetch_add(delta);
}

// ---------------------------------------------------------------- exports

extern "C" HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                              LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                              DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
    (void)lpSecurityAttributes;
    // The dispositions are consecutive numbers, so a range check covers them all; an unknown share
    // bit is refused too.
    if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING ||
        (dwShareMode & ~static_cast<DWORD>(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Refused openly rather than ignored, so no caller gets a synchronous handle while believing
    // it is overlapped.
    if (hTemplateFile != nullptr || (dwFlagsAndAttributes & FILE_FLAG_OVERLAPPED)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    OpenRequest req;
    const DWORD all = GENERIC_ALL;
    req.access = dwDesiredAccess;
    req.rd = (dwDesiredAccess & (GENERIC_READ | all | FILE_READ_DATA)) != 0;
    req.wr = (dwDesiredAccess & (GENERIC_WRITE | all | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
    req.wrAttrs = req.wr || (dwDesiredAccess & FILE_WRITE_ATTRIBUTES) != 0;
    // Delete on close counts as delete access, so it conflicts with opens that do not share
    // delete, just as an explicit DELETE does.
    req.del = (dwDesiredAccess & (DELETE | all)) != 0 || (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
    // Append-only means the append right without a wider write right: FILE_APPEND_DATA |
    // GENERIC_READ qualifies, and adding FILE_WRITE_DATA or GENERIC_WRITE ends it.
    req.appendOnly = (dwDesiredAccess & FILE_APPEND_DATA) != 0 &&
                     (dwDesiredAccess & (GENERIC_WRITE | all | FILE_WRITE_DATA)) == 0;
    req.share = dwShareMode;
    req.disposition = dwCreationDisposition;
    req.flags = dwFlagsAndAttributes;
    if (dwCreationDisposition == TRUNCATE_EXISTING && !req.wr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    DWORD fault = 0;
    // Opening an existing file without write access does not count towards the fault, so a
    // countdown set by a test meets only opens that can change something.
    if ((req.wr || dwCreationDisposition != OPEN_EXISTING) && PlatFaultHit(PLAT_FAULT_CREATE_FILE, &fault)) {
        SetLastError(fault);
        return INVALID_HANDLE_VALUE;
    }
    // Declared outside the locked block on purpose: if this is the last reference, the destructor
    // takes g_openLock, which must be free by then.
    std::shared_ptr<FileObject> obj;
    bool existed = false;
    DWORD err;
    {
        std::lock_guard<std::mutex> guard(g_openLock);
        err = open_host_file(lpFileName, req, &obj, &existed);
    }
    if (err != ERROR_SUCCESS) {
        SetLastError(err);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = PlatHandleAlloc(obj);
    // Returning drops the only reference, and the destructor then takes the open out of the table,
    // closes the descriptor and carries out a pending delete on close.
    if (h == nullptr) {
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return INVALID_HANDLE_VALUE;
    }
    // A successful call also sets the last error: for these two dispositions ERROR_ALREADY_EXISTS
    // is how the caller learns that the file was there before.
    bool overwrote = existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
    SetLastError(overwrote ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

extern "C" BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                         LPOVERLAPPED lpOverlapped) {
    // Cleared before any check, so that every failure leaves a count of 0.
    if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = 0;
    std::shared_ptr<FileObject> f = get_file(hFile);
    if (!f) return fail(ERROR_INVALID_HANDLE);
    if ((lpBuffer == nullptr && nNumberOfBytesToRead > 0) || (lpNumberOfBytesRead == nullptr && lpOverlapped == nullptr))
        return fail(ERROR_INVALID_PARAMETER);
    if (f->isDir) return fail(ERROR_INVALID_FUNCTION);
    if (!f->canRead) return fail(ERROR_ACCESS_DENIED);
    std::lock_guard<std::mutex> guard(f->posLock);
    uint64_t offset = f->pos;
    // The transfer is synchronous even with an OVERLAPPED, which only supplies the offset:
    // OffsetHigh 1 and Offset 0x10 mean 0x100000010.
    if (lpOverlapped != nullptr)
        offset = (static_cast<uint64_t>(lpOverlapped->OffsetHigh) << 32) | lpOverlapped->Offset;
    if (offset > kMaxFileOffset) return fail(ERROR_INVALID_PARAMETER);
    DWORD done = 0;
    DWORD err = read_at(f->fd, lpBuffer, nNumberOfBytesToRead, offset, &done);
    if (err != ERROR_SUCCESS) return fail(err);
    // The file pointer moves even when the offset came from the OVERLAPPED, so a later plain read
    // goes on from there.
    f->pos = offset + done;
    if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = done;
    if (lpOverlapped != nullptr) {
        lpOverlapped->Internal = 0;
        lpOverlapped->InternalHigh = done;
        // The event is signalled before the end-of-file test, so a waiting caller wakes in that
        // case as well. A read without OVERLAPPED at the end succeeds with a count of 0.
        if (lpOverlapped->hEvent != nullptr) SetEvent(lpOverlapped->hEvent);
        // A positioned read at the end of the file reports the end.
        if (done == 0 && nNumberOfBytesToRead > 0) return fail(ERROR_HANDLE_EOF);
    }
    return TRUE;
}

extern "C" BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                          LPOVERLAPPED lpOverlapped) {
    if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = 0;
    std::shared_ptr<FileObject> f = get_file(hFile);
    if (!f) return fail(ERROR_INVALID_HANDLE);
    if ((lpBuffer == nullptr && nNumberOfBytesToWrite > 0) ||
        (lpNumberOfBytesWritten == nullptr && lpOverlapped == nullptr))
        return fail(ERROR_INVALID_PARAMETER);
    if (f->isDir) return fail(ERROR_INVALID_FUNCTION);
    if (!f->canWrite) return fail(ERROR_ACCESS_DENIED);
    DWORD fault = 0;
    // Asked after the argument and access checks but before anything is written; a write of zero
    // bytes counts as well.
    if (PlatFaultHit(PLAT_FAULT_WRITE_FILE, &fault)) return fail(fault);
    std::lock_guard<std::mutex> guard(f->posLock);
    uint64_t offset = f->pos;
    if (lpOverlapped != nullptr)
        offset = (static_cast<uint64_t>(lpOverlapped->OffsetHigh) << 32) | lpOverlapped->Offset;
    // An append-only handle writes at the current end whatever the file pointer or the OVERLAPPED
    // says. The size is read on each call because other handles may have grown the file.
    if (f->appendOnly) {
        struct stat st;
        if (fstat(f->fd, &st) != 0) return fail(PlatErrorFromErrno(errno));
        offset = static_cast<uint64_t>(st.st_size);
    }
    // Subtracting from the limit avoids the overflow that adding the length to a huge offset would
    // cause.
    if (offset > kMaxFileOffset - nNumberOfBytesToWrite) return fail(ERROR_INVALID_PARAMETER);
    DWORD done = 0;
    DWORD err = write_at(f->fd, lpBuffer, nNumberOfBytesToWrite, offset, &done);
    // Write-through makes the data durable before the call returns, so a failed sync fails the
    // write even though the bytes were handed over.
    if (err == ERROR_SUCCESS && f->writeThrough && nNumberOfBytesToWrite > 0 && fdatasync(f->fd) != 0)
        err = PlatErrorFromErrno(errno);
    // Set before the error is reported: after a partial write the pointer stands behind the bytes
    // that did get out.
    f->pos = offset + done;
    if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = done;
    if (err != ERROR_SUCCESS) return fail(err);
    if (lpOverlapped != nullptr) {
        lpOverlapped->Internal = 0;
        lpOverlapped->InternalHigh = done;
        if (lpOverlapped->hEvent != nullptr) SetEvent(lpOverlapped->hEvent);
    }
    return TRUE;
}

namespace {

// Moves the file pointer; answers ERROR_SUCCESS with *newPos or the error.
DWORD seek_file(HANDLE h, int64_t distance, DWORD method, uint64_t* newPos) {
    std::shared_ptr<FileObject> f = get_file(h);
    if (!f) return ERROR_INVALID_HANDLE;
    std::lock_guard<std::mutex> guard(f->posLock);
    int64_t base;
    switch (method) {
        case FILE_BEGIN:
            base = 0;
            break;
        case FILE_CURRENT:
            base = static_cast<int64_t>(f->pos);
            break;
        case FILE_END: {
            struct stat st;
            if (fstat(f->fd, &st) != 0) return PlatErrorFromErrno(errno);
            // A directory counts as empty, in line with GetFileSizeEx.
            base = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
            break;
        }
        default:
            return ERROR_INVALID_PARAMETER;
    }
    int64_t target;
    // The sum is checked because the distance may be any 64-bit value; overflow and a negative
    // result get different errors, and in both cases the pointer stays where it was.
    if (__builtin_add_overflow(base, distance, &target)) return ERROR_INVALID_PARAMETER;
    if (target < 0) return ERROR_NEGATIVE_SEEK;
    // A position beyond the end is allowed and does not grow the file by itself; a later write or
    // SetEndOfFile does that.
    f->pos = static_cast<uint64_t>(target);
    *newPos = f->pos;
    return ERROR_SUCCESS;
}

}  // namespace

extern "C" DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
    // Without the high half the distance is a signed 32-bit number. With it the low half is
    // unsigned: high -1 and low 0xFFFFFFF0 together make -16.
    int64_t distance = lDistanceToMove;
    if (lpDistanceToMoveHigh != nullptr)
        distance = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
                                        static_cast<uint32_t>(lDistanceToMove));
    if (lpDistanceToMoveHigh == nullptr) {
        // Without the high half the new position must fit in 32 bits: check first.
        std::shared_ptr<FileObject> f = get_file(hFile);
        // A bad handle or move method falls through to the second seek_file call, which names the
        // error.
        if (f && dwMoveMethod <= FILE_END) {
            uint64_t probe = 0;
            uint64_t saved;
            {
                std::lock_guard<std::mutex> guard(f->posLock);
                // Kept because seek_file moves the pointer at once; a result that does not fit is
                // undone from this value.
                saved = f->pos;
            }
            DWORD err = seek_file(hFile, distance, dwMoveMethod, &probe);
            if (err != ERROR_SUCCESS) {
                SetLastError(err);
                return INVALID_SET_FILE_POINTER;
            }
            // 0xFFFFFFFF is INVALID_SET_FILE_POINTER, so the largest position that can be answered
            // without the high half is 0xFFFFFFFE.
            if (probe > 0xFFFFFFFEull) {
                std::lock_guard<std::mutex> guard(f->posLock);
                f->pos = saved;
                SetLastError(ERROR_INVALID_PARAMETER);
                return INVALID_SET_FILE_POINTER;
            }
            SetLastError(ERROR_SUCCESS);
            return static_cast<DWORD>(probe);
        }
    }
    uint64_t pos = 0;
    DWORD err = seek_file(hFile, distance, dwMoveMethod, &pos);
    if (err != ERROR_SUCCESS) {
        SetLastError(err);
        return INVALID_SET_FILE_POINTER;
    }
    if (lpDistanceToMoveHigh != nullptr) *lpDistanceToMoveHigh = static_cast<LONG>(pos >> 32);
    // Needed because a low half of 0xFFFFFFFF is a valid answer here and looks like the failure
    // value; the last error tells them apart.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(pos);
}

extern "C" BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                                 DWORD dwMoveMethod) {
    uint64_t pos = 0;
    DWORD err = seek_file(hFile, liDistanceToMove.QuadPart, dwMoveMethod, &pos);
    if (err != ERROR_SUCCESS) return fail(err);
    if (lpNewFilePointer != nullptr) lpNewFilePointer->QuadPart = static_cast<LONGLONG>(pos);
    return TRUE;
}

extern "C" BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
    std::shared_ptr<FileObject> f = get_file(hFile);
    if (!f) return fail(ERROR_INVALID_HANDLE);
    if (lpFileSize == nullptr) return fail(ERROR_INVALID_PARAMETER);
    struct stat st;
    if (fstat(f->fd, &st) != 0) return fail(PlatErrorFromErrno(errno));
    lpFileSize->QuadPart = S_ISDIR(st.st_mode) ? 0 : static_cast<LONGLONG>(st.st_size);
    return TRUE;
}

extern "C" DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(hFile, &size)) return INVALID_FILE_SIZE;
    if (lpFileSizeHigh != nullptr) *lpFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(size.QuadPart) >> 32);
    // A size of 0x1FFFFFFFF has the low half 0xFFFFFFFF, the same as INVALID_FILE_SIZE, so the
    // caller needs a cleared last error to know that the call worked.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size.QuadPart);
}

extern "C" BOOL SetEndOfFile(HANDLE hFile) {
    std::shared_ptr<FileObject> f = get_file(hFile);
    if (!f) return fail(ERROR_INVALID_HANDLE);
    if (f->isDir || !f->canWrite) return fail(ERROR_ACCESS_DENIED);
    {
        std::lock_guard<std::mutex> guard(g_openLock);
        // Looks at mappings made over any open of the file, not just over this handle. The lock is
        // let go before posLock is taken, so the two are not held together here.
        if (file_is_mapped(f->dev, f->ino)) return fail(ERROR_USER_MAPPED_FILE);
    }
    std::lock_guard<std::mutex> guard(f->posLock);
    // Cuts the file at the file pointer, or lengthens it with zero bytes when the pointer is
    // beyond the end.
    if (ftruncate(f->fd, static_cast<off_t>(f->pos)) != 0)
        return fail(errno == EFBIG ? ERROR_DISK_FULL : PlatErrorFromErrno(errno));
    if (f->writeThrough) fdatasync(f->fd);
    return TRUE;
}

extern "C" BOOL FlushFileBuffers(HANDLE hFile) {
    std::shared_ptr<FileObject> f = get_file(hFile);
    if (!f) return fail(ERROR_INVALID_HANDLE);
    // Flushing needs write access, as on Windows, although fsync itself would work on a descriptor
    // opened for reading.
    if (!f->canWrite) return fail(ERROR_ACCESS_DENIED);
    if (fsync(f->fd) != 0) return fail(PlatErrorFromErrno(errno));
    return TRUE;
}

extern "C" DWORD GetFileType(HANDLE hFile) {
    if (!get_file(hFile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FILE_TYPE_UNKNOWN;
    }
    // FILE_TYPE_UNKNOWN can be a proper answer of this call on Windows, so callers look at the
    // last error, which is therefore set on success too.
    SetLastError(ERROR_SUCCESS);
    return FILE_TYPE_DISK;
}

extern "C" BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                            LPFILETIME lpLastWriteTime) {
    std::shared_ptr<FileObject> f = get_file(hFile);
    if (!f) return fail(ERROR_INVALID_HANDLE);
    struct stat st;
    if (fstat(f->fd, &st) != 0) return fail(PlatErrorFromErrno(errno));
    // The outputs may be null one by one; host_times skips those.
    host_times(HostRef{f->fd, nullptr}, st, lpCreationTime, lpLastAccessTime, lpLastWriteTime);
    return TRUE;
}

extern "C" BOOL SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                            const FILETIME* lpLastWriteTime) {
    std::shared_ptr<FileObject> f = get_file(hFile);
    if (!f) return fail(ERROR_INVALID_HANDLE);
    if (!f->canWriteAttributes) return fail(ERROR_ACCESS_DENIED);
    // The host cannot set a birth time, so this one goes into the extended attribute. It is stored
    // first: if that fails, the access and write times have not been touched.
    if (!filetime_keeps(lpCreationTime)) {
        DWORD err = store_creation_time(HostRef{f->fd, nullptr}, *lpCreationTime);
        if (err != ERROR_SUCCESS) return fail(err);
    }
    struct timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT tells futimens to leave a time alone, so both start that way and only the times
    // really given replace it.
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = times[0];
    if (!filetime_keeps(lpLastAccessTime)) times[0] = timespec_from_filetime(*lpLastAccessTime);
    if (!filetime_keeps(lpLastWriteTime)) times[1] = timespec_from_filetime(*lpLastWriteTime);
    if (futimens(f->fd, times) != 0) return fail(PlatErrorFromErrno(errno));
    return TRUE;
}

extern "C" LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2) {
    if (lpFileTime1 == nullptr || lpFileTime2 == nullptr) {
        // The answer 0 also means that the times are equal; only the last error marks the bad
        // argument.
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    uint64_t a = filetime_ticks(*lpFileTime1);
    uint64_t b = filetime_ticks(*lpFileTime2);
    // Compared as unsigned 64-bit numbers, so a high half of 1 with a low half of 0 is later than
    // a high half of 0 with a low half of 0xFFFFFFFF.
    return a < b ? -1 : (a > b ? 1 : 0);
}

extern "C" BOOL GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation) {
    std::shared_ptr<FileObject> f = get_file(hFile);
    if (!f) return fail(ERROR_INVALID_HANDLE);
    if (lpFileInformation == nullptr) return fail(ERROR_INVALID_PARAMETER);
    // Filled on the side, so the caller's structure is left alone when the query fails.
    BY_HANDLE_FILE_INFORMATION info;
    DWORD err = handle_information(f->fd, &info);
    if (err != ERROR_SUCCESS) return fail(err);
    *lpFileInformation = info;
    return TRUE;
}

extern "C" BOOL GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId,
                                     LPVOID lpFileInformation) {
    if (fInfoLevelId != GetFileExInfoStandard || lpFileInformation == nullptr) return fail(ERROR_INVALID_PARAMETER);
    std::string host;
    struct stat st;
    // Asks for the link itself when the last component is one, so its attributes show
    // FILE_ATTRIBUTE_REPARSE_POINT and not those of its target.
    DWORD err = lookup_path(lpFileName, &host, &st, PLAT_MAP_NO_FOLLOW_LAST);
    if (err != ERROR_SUCCESS) return fail(err);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!PlatFileHostInfo(host, &data, &err)) return fail(err);
    std::memcpy(lpFileInformation, &data, sizeof data);
    return TRUE;
}

extern "C" DWORD GetFileAttributesW(LPCWSTR lpFileName) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // The inner call has already set the last error.
    if (!GetFileAttributesExW(lpFileName, GetFileExInfoStandard, &data)) return INVALID_FILE_ATTRIBUTES;
    return data.dwFileAttributes;
}

extern "C" BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
    std::string host;
    struct stat st;
    // Looks the path up without PLAT_MAP_NO_FOLLOW_LAST, unlike GetFileAttributesExW, so it does
    // not set attributes on a link itself.
    DWORD err = lookup_path(lpFileName, &host, &st);
    if (err != ERROR_SUCCESS) return fail(err);
    err = store_attributes(HostRef{-1, host.c_str()}, st, dwFileAttributes);
    if (err != ERROR_SUCCESS) return fail(err);
    return TRUE;
}

extern "C" BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
    std::string from, to;
    struct stat src, dst;
    DWORD err = lookup_path(lpExistingFileName, &from, &src);
    if (err != ERROR_SUCCESS) return fail(err);
    if (S_ISDIR(src.st_mode)) return fail(ERROR_ACCESS_DENIED);
    err = lookup_path(lpNewFileName, &to, &dst);
    if (err != ERROR_SUCCESS && err != ERROR_FILE_NOT_FOUND) return fail(err);
    bool targetExists = err == ERROR_SUCCESS;
    // Held until the copy is complete, so no handle of this process can open either file halfway
    // through; other opens wait for it.
    std::lock_guard<std::mutex> guard(g_openLock);
    // The copy reads the source sharing read, and writes the target alone.
    if (share_conflict(src.st_dev, src.st_ino, true, false, false, FILE_SHARE_READ)) return fail(ERROR_SHARING_VIOLATION);
    if (targetExists) {
        if (bFailIfExists) return fail(ERROR_FILE_EXISTS);
        if (S_ISDIR(dst.st_mode)) return fail(ERROR_ACCESS_DENIED);
        // Source and target are compared by identity, so a hard link or another spelling of the
        // source is caught as well.
        if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) return fail(ERROR_SHARING_VIOLATION);
        DWORD attrs = host_attributes(HostRef{-1, to.c_str()}, dst);
        if (attrs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)) return fail(ERROR_ACCESS_DENIED);
        // Asks as a writer that shares nothing, so any open of the target with data or delete
        // access stops the copy.
        if (share_conflict(dst.st_dev, dst.st_ino, false, true, false, 0)) return fail(ERROR_SHARING_VIOLATION);
    }
    err = copy_host_file(from, to);
    if (err != ERROR_SUCCESS) return fail(err);
    return TRUE;
}

extern "C" BOOL CopyFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, LPPROGRESS_ROUTINE lpProgressRoutine,
                            LPVOID lpData, LPBOOL pbCancel, DWORD dwCopyFlags) {
    (void)lpData;
    // Options that would change the result are refused rather than ignored.
    if (lpProgressRoutine != nullptr || (dwCopyFlags & ~static_cast<DWORD>(COPY_FILE_FAIL_IF_EXISTS)) != 0)
        return fail(ERROR_NOT_SUPPORTED);
    // The cancel flag is looked at once, before the copy starts; setting it later has no effect.
    if (pbCancel != nullptr && *pbCancel) return fail(ERROR_REQUEST_ABORTED);
    return CopyFileW(lpExistingFileName, lpNewFileName, (dwCopyFlags & COPY_FILE_FAIL_IF_EXISTS) ? TRUE : FALSE);
}

namespace {

// The caller's spelling of the last component of `path` (trailing dots and
// spaces dropped, as the mapping does).
std::string last_component_utf8(LPCWSTR path) {
    // Separators at the end go first, then the start is searched backwards, stopping at a
    // separator or behind a drive colon: "C:\Dir\Name. \" gives "Name", and "C:name" gives "name".
    size_t n = wlen(path);
    while (n > 0 && is_sep(path[n - 1])) --n;
    size_t start = n;
    while (start > 0 && !is_sep(path[start - 1]) && !(start == 2 && path[1] == u':')) --start;
    while (n > start && (path[n - 1] == u'.' || path[n - 1] == u' ')) --n;
    return PlatUtf16ToUtf8(path + start, n - start);
}

char host_drive(const std::string& host) {
    std::string root = PlatRootPath();
    // The drive letter follows the root and a slash: with root "/r", the path "/r/C/x" answers
    // 'C'. The root itself answers 0.
    return host.size() > root.size() + 1 ? host[root.size() + 1] : '\0';
}

DWORD move_file(LPCWSTR existing, LPCWSTR target, DWORD flags) {
    PlatNamesChange names;  // may make, remove or rename a name
    if (existing == nullptr) return ERROR_INVALID_PARAMETER;
    // Comes before the test for a null target, because a delayed move may have none and should be
    // answered as not supported.
    if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) return ERROR_NOT_SUPPORTED;
    if (target == nullptr) return ERROR_INVALID_PARAMETER;
    std::string from, to;
    struct stat src, dst;
    // A symbolic link is moved or replaced itself, as on Windows.
    DWORD err = lookup_path(existing, &from, &src, PLAT_MAP_NO_FOLLOW_LAST);
    if (err != ERROR_SUCCESS) return err;
    if (host_is_drive_root(from)) return ERROR_ACCESS_DENIED;
    err = lookup_path(target, &to, &dst, PLAT_MAP_NO_FOLLOW_LAST);
    if (err != ERROR_SUCCESS && err != ERROR_FILE_NOT_FOUND) return err;
    bool targetExists = err == ERROR_SUCCESS;
    bool dir = S_ISDIR(src.st_mode);
    std::lock_guard<std::mutex> guard(g_openLock);
    // Renaming takes the name away just as deleting does, so an open that does not share delete
    // blocks it. For the source this is a sharing violation, for a target to be replaced access is
    // denied.
    if (open_without_share_delete(src.st_dev, src.st_ino)) return ERROR_SHARING_VIOLATION;
    if (targetExists && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
        // Same file under another spelling: a change of case only.
        to = host_parent(to) + "/" + last_component_utf8(target);
        // From here on the move counts as one to a free name, so it needs no
        // MOVEFILE_REPLACE_EXISTING. Moving a.txt to A.TXT finds the same inode twice, and the
        // host path is rebuilt with the caller's spelling so that the rename changes the case.
        targetExists = false;
    }
    if (targetExists) {
        if (!(flags & MOVEFILE_REPLACE_EXISTING)) return ERROR_ALREADY_EXISTS;
        // Only a file can replace a file; with a folder on either side the move is denied.
        if (dir || S_ISDIR(dst.st_mode)) return ERROR_ACCESS_DENIED;
        DWORD attrs = host_attributes(HostRef{-1, to.c_str()}, dst);
        if (attrs & FILE_ATTRIBUTE_READONLY) return ERROR_ACCESS_DENIED;
        if (open_without_share_delete(dst.st_dev, dst.st_ino)) return ERROR_ACCESS_DENIED;
    }
    // Drives are compared by letter and not by host device, because two drives may lie on one host
    // file system, where a plain rename would succeed.
    if (host_drive(from) != host_drive(to)) {
        if (dir || !(flags & MOVEFILE_COPY_ALLOWED)) return ERROR_NOT_SAME_DEVICE;
    }
    DWORD fault = 0;
    // Asked after all checks, so only a move that would otherwise go ahead advances the fault
    // countdown.
    if (PlatFaultHit(PLAT_FAULT_MOVE_FILE, &fault)) return fault;
    // If no target was found, the kernel must not overwrite one that has appeared since the
    // lookup; the rename then fails with EEXIST.
    unsigned renameFlags = targetExists ? 0 : RENAME_NOREPLACE;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), renameFlags) != 0) {
        // A single drive can span several host file systems. The file is then copied and the
        // source removed, without looking at MOVEFILE_COPY_ALLOWED, since for the caller both
        // paths are on one drive.
        if (errno == EXDEV && !dir) {
            err = copy_host_file(from, to);
            if (err != ERROR_SUCCESS) return err;
            if (unlink(from.c_str()) != 0) return PlatErrorFromErrno(errno);
        } else if (errno == EEXIST) {
            return ERROR_ALREADY_EXISTS;
        } else if (errno == EINVAL) {
            return ERROR_ACCESS_DENIED;  // a folder into itself
        } else {
            return PlatErrorFromErrno(errno);
        }
    }
    // Both folders changed, so both are synced: the target first, then the one the name left.
    if (flags & MOVEFILE_WRITE_THROUGH) {
        sync_dir(host_parent(to));
        sync_dir(host_parent(from));
    }
    return ERROR_SUCCESS;
}

}  // namespace

extern "C" BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
    DWORD err = move_file(lpExistingFileName, lpNewFileName, dwFlags);
    if (err != ERROR_SUCCESS) return fail(err);
    return TRUE;
}

extern "C" BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName) {
    // Without MOVEFILE_REPLACE_EXISTING, an existing target makes the move fail with
    // ERROR_ALREADY_EXISTS.
    return MoveFileExW(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

extern "C" BOOL DeleteFileW(LPCWSTR lpFileName) {
    PlatNamesChange names;  // may make, remove or rename a name
    std::string host;
    struct stat st;
    DWORD err = lookup_path(lpFileName, &host, &st, PLAT_MAP_NO_FOLLOW_LAST);
    if (err != ERROR_SUCCESS) return fail(err);
    if (S_ISLNK(st.st_mode)) {
        // The link goes, not what it names; a directory link is a directory.
        bool dirLink = false;
        PlatReadWindowsLink(host, nullptr, &dirLink);
        if (dirLink) return fail(ERROR_ACCESS_DENIED);
        return unlink(host.c_str()) == 0 ? TRUE : fail(PlatErrorFromErrno(errno));
    }
    if (S_ISDIR(st.st_mode)) return fail(ERROR_ACCESS_DENIED);
    if (host_attributes(HostRef{-1, host.c_str()}, st) & FILE_ATTRIBUTE_READONLY) return fail(ERROR_ACCESS_DENIED);
    std::lock_guard<std::mutex> guard(g_openLock);
    // If every data open shares delete, the name goes at once, while those handles keep working on
    // the file through their descriptors.
    if (open_without_share_delete(st.st_dev, st.st_ino)) return fail(ERROR_SHARING_VIOLATION);
    if (unlink(host.c_str()) != 0) return fail(PlatErrorFromErrno(errno));
    return TRUE;
}

extern "C" BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
    PlatNamesChange names;  // may make, remove or rename a name
    (void)lpSecurityAttributes;
    std::string host;
    struct stat st;
    DWORD err = lookup_path(lpPathName, &host, &st, PLAT_MAP_NO_FOLLOW_LAST);
    // ERROR_INVALID_NAME may mean a file of that name asked for with a trailing separator, and
    // then the name is taken. The lstat tells this from a path that could not be mapped, which
    // keeps its own error.
    if (err == ERROR_SUCCESS || err == ERROR_INVALID_NAME) {
        if (err == ERROR_SUCCESS || lstat(host.c_str(), &st) == 0) return fail(ERROR_ALREADY_EXISTS);
        return fail(err);
    }
    // ERROR_FILE_NOT_FOUND is the one answer that promises an existing parent folder and a free
    // name, so every other one ends the call.
    if (err != ERROR_FILE_NOT_FOUND) return fail(err);
    if (mkdir(host.c_str(), 0777) != 0) return fail(PlatErrorFromErrno(errno));
    return TRUE;
}

extern "C" BOOL RemoveDirectoryW(LPCWSTR lpPathName) {
    PlatNamesChange names;  // may make, remove or rename a name
    std::string host;
    struct stat st;
    DWORD err = lookup_path(lpPathName, &host, &st, PLAT_MAP_NO_FOLLOW_LAST);
    if (err != ERROR_SUCCESS) return fail(err);
    if (S_ISLNK(st.st_mode)) {
        bool dirLink = false;
        PlatReadWindowsLink(host, nullptr, &dirLink);
        if (!dirLink) return fail(ERROR_DIRECTORY);
        // For the host a directory link is a symbolic link and not a folder, so it is removed with
        // unlink; what it names stays.
        return unlink(host.c_str()) == 0 ? TRUE : fail(PlatErrorFromErrno(errno));
    }
    if (!S_ISDIR(st.st_mode)) return fail(ERROR_DIRECTORY);
    if (host_is_drive_root(host)) return fail(ERROR_ACCESS_DENIED);
    if (host_attributes(HostRef{-1, host.c_str()}, st) & FILE_ATTRIBUTE_READONLY) return fail(ERROR_ACCESS_DENIED);
    std::lock_guard<std::mutex> guard(g_openLock);
    if (open_without_share_delete(st.st_dev, st.st_ino)) return fail(ERROR_SHARING_VIOLATION);
    // POSIX lets rmdir report a folder that is not empty as EEXIST as well as ENOTEMPTY, hence the
    // translation here.
    if (rmdir(host.c_str()) != 0) return fail(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : PlatErrorFromErrno(errno));
    return TRUE;
}

// ---------------------------------------------------------------- names

extern "C" DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
    std::string root = PlatRootPath();
    if (root.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    std::string user = PlatProfile("UserName");
    std::u16string path = u"C:\\Windows\\Temp\\";
    // The user name becomes part of a host path, so a name with a slash, or one that is "." or
    // "..", is not used and the Windows folder answers instead.
    bool userOk = !user.empty() && user.find('/') == std::string::npos && user != "." && user != "..";
    // The folder is created on demand so that the path answered can be used at once; if that
    // fails, the system-wide folder takes its place.
    if (userOk && PlatMakeHostDirs(root + "/C/Users/" + user + "/AppData/Local/Temp"))
        path = u"C:\\Users\\" + PlatUtf8ToUtf16(user) + u"\\AppData\\Local\\Temp\\";
    else
        PlatMakeHostDirs(root + "/C/Windows/Temp");
    if (lpBuffer == nullptr) nBufferLength = 0;
    return answer_string(path, lpBuffer, nBufferLength);
}

extern "C" UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName) {
    if (lpPathName == nullptr || lpTempFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string base(lpPathName);
    if (base.empty() || !is_sep(base.back())) base += u'\\';
    // At most three characters of the prefix are used: "abcd" with the number 0x1A2B gives
    // "abc1A2B.TMP".
    if (lpPrefixString != nullptr)
        for (size_t i = 0; i < 3 && lpPrefixString[i] != 0; ++i) base += lpPrefixString[i];
    auto name_for = [&](UINT n) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%X", n & 0xFFFF);
        return base + PlatUtf8ToUtf16(hex) + u".TMP";
    };
    // With a number given by the caller the name is only put together: no file is created and the
    // folder is not looked at.
    if (uUnique != 0) {
        std::u16string name = name_for(uUnique);
        // MAX_PATH includes the terminator, so a name of MAX_PATH characters is already too long
        // for the caller's buffer.
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        std::memcpy(lpTempFileName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
        return uUnique & 0xFFFF;
    }
    std::string dirHost;
    struct stat st;
    DWORD err = lookup_path(lpPathName, &dirHost, &st);
    if (err != ERROR_SUCCESS || !S_ISDIR(st.st_mode)) {
        SetLastError(err == ERROR_SUCCESS || err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? ERROR_DIRECTORY
                                                                                                         : err);
        return 0;
    }
    static std::atomic<unsigned> s_counter{0};
    // The process id and a running counter let processes and successive calls start at different
    // numbers, so they seldom try the same names.
    unsigned start = (static_cast<unsigned>(getpid()) * 31u + s_counter.fetch_add(1)) & 0xFFFF;
    for (unsigned i = 0; i < 0xFFFF; ++i) {
        // Runs through 1 to 0xFFFF and never gives 0, which would read as failure: from start
        // 0xFFFE the first number is 0xFFFF and the next is 1.
        UINT n = ((start + i) % 0xFFFF) + 1;
        std::u16string name = name_for(n);
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        // CREATE_NEW makes the test and the creation one step, so two callers cannot be given the
        // same name. The empty file stays behind to hold it.
        HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            std::memcpy(lpTempFileName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
            SetLastError(ERROR_SUCCESS);
            return n;
        }
        // Only a taken name is worth another try; for any other error the last error from
        // CreateFileW stands.
        if (GetLastError() != ERROR_FILE_EXISTS) return 0;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

namespace {

// Normalises a Windows path as GetFullPathNameW does; answers ERROR_SUCCESS
// or the error.
DWORD full_path(LPCWSTR in, std::u16string* out) {
    std::u16string path(in);
    if (path.size() >= 4 && path.compare(0, 4, u"\\\\?\\") == 0) {
        *out = path;  // taken literally
        return ERROR_SUCCESS;
    }
    for (WCHAR& c : path)
        if (c == u'/') c = u'\\';
    std::u16string prefix;  // "C:" or "\\server\share"
    size_t pos = 0;
    std::vector<std::u16string> parts;
    if (path.size() >= 2 && path[1] == u':') {
        WCHAR d = PlatUpcase(path[0]);
        prefix = std::u16string(1, path[0]) + u":";
        pos = 2;
        // A drive without a following backslash is relative to that drive's current folder: "C:x"
        // becomes C:\Windows\System32\x, while on another drive "D:x" becomes D:\x.
        if (pos >= path.size() || path[pos] != u'\\') {
            if (d == u'C') parts = {u"Windows", u"System32"};  // the current folder is on C:
        }
    } else if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') {
        // Server and share form the prefix, which ".." cannot remove: in "\\srv\share\a" the
        // server ends at 5 and the share at 11, so the prefix is "\\srv\share" and parsing goes on
        // at 11.
        size_t server = 2;
        size_t serverEnd = path.find(u'\\', server);
        if (serverEnd == std::u16string::npos) serverEnd = path.size();
        size_t share = serverEnd + 1;
        size_t shareEnd = share < path.size() ? path.find(u'\\', share) : std::u16string::npos;
        if (shareEnd == std::u16string::npos) shareEnd = path.size();
        prefix = path.substr(0, shareEnd);
        pos = shareEnd;
    } else {
        prefix = u"C:";
        // A path starting with one backslash begins at the root of C:, and any other at the fixed
        // current folder.
        if (path.empty() || path[0] != u'\\') parts = {u"Windows", u"System32"};
    }
    // Noted before the loop, which drops all separators; a backslash at the end of the input is
    // put back at the end.
    bool trailing = path.size() > pos && path.back() == u'\\';
    while (pos < path.size()) {
        while (pos < path.size() && path[pos] == u'\\') ++pos;
        size_t end = path.find(u'\\', pos);
        if (end == std::u16string::npos) end = path.size();
        if (end == pos) break;
        std::u16string comp = path.substr(pos, end - pos);
        pos = end;
        if (comp == u".") continue;
        if (comp == u"..") {
            // Going up from the root stays at the root. "foo\..\..\bar." starts from
            // Windows\System32, adds and removes foo, removes System32 and ends as C:\Windows\bar.
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        while (!comp.empty() && (comp.back() == u'.' || comp.back() == u' ')) comp.pop_back();
        // A component made only of dots and spaces, such as "...", disappears altogether.
        if (comp.empty()) continue;
        parts.push_back(comp);
    }
    std::u16string result = prefix;
    for (const std::u16string& p : parts) result += u"\\" + p;
    // A bare root needs its backslash, since "D:" without one would mean the current folder of
    // that drive.
    if (parts.empty() || trailing) result += u"\\";
    if (result.size() >= 32767) return ERROR_FILENAME_EXCED_RANGE;
    *out = result;
    return ERROR_SUCCESS;
}

}  // namespace

extern "C" DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart) {
    if (lpFilePart != nullptr) *lpFilePart = nullptr;
    if (lpFileName == nullptr || lpFileName[0] == 0) {
        SetLastError(lpFileName == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_NAME);
        return 0;
    }
    std::u16string full;
    DWORD err = full_path(lpFileName, &full);
    if (err != ERROR_SUCCESS) {
        SetLastError(err);
        return 0;
    }
    if (lpBuffer == nullptr) nBufferLength = 0;
    DWORD n = answer_string(full, lpBuffer, nBufferLength);
    // answer_string gives exactly the length only when it copied the text, so the pointer is set
    // only into a filled buffer. A path ending in a backslash names no file, and the pointer stays
    // null.
    if (n == full.size() && lpFilePart != nullptr && full.back() != u'\\') {
        size_t slash = full.rfind(u'\\');
        *lpFilePart = lpBuffer + (slash == std::u16string::npos ? 0 : slash + 1);
    }
    return n;
}

namespace {

// The existing path `in` with each component in its short form, or with
// each short name that stands for a longer one replaced by that name; any
// other component as given.
DWORD existing_path_name(LPCWSTR in, LPWSTR out, DWORD cch, bool shortForm) {
    if (in == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string host;
    struct stat st;
    DWORD err = lookup_path(in, &host, &st);
    if (err != ERROR_SUCCESS) {
        SetLastError(err);
        return 0;
    }
    const std::u16string path(in);
    // A literal prefix and the drive are copied as they are; neither has a long or a short form.
    size_t pos = path.compare(0, 4, u"\\\\?\\") == 0 ? 4 : 0;
    if (path.size() >= pos + 2 && path[pos + 1] == u':') pos += 2;
    std::u16string result = path.substr(0, pos);
    while (pos < path.size()) {
        if (is_sep(path[pos])) {
            result += path[pos++];
            continue;
        }
        size_t end = pos;
        while (end < path.size() && !is_sep(path[end])) ++end;
        std::u16string component = path.substr(pos, end - pos);
        std::string found;
        // The path up to and including this component is mapped, which yields the name as the host
        // spells it. A component that does not map is copied unchanged, as are "." and "..".
        if (component != u"." && component != u".." && PlatMapPath(path.substr(0, end).c_str(), &found) == ERROR_SUCCESS) {
            const size_t slash = found.rfind('/');
            const std::u16string leaf = PlatUtf8ToUtf16(found.substr(slash + 1));
            // An alias equal to the name itself means that there is no separate short form.
            const std::u16string alias = PlatShortNameOf(found.substr(0, slash), leaf);
            if (shortForm && alias != leaf) component = alias;
            // The component is replaced only if it is the short name, whatever its case. If
            // "Program Files" has the alias "PROGRA~1", then "progra~1" becomes "Program Files",
            // while "program files" keeps the caller's spelling. Equal sizes are tested first
            // because the comparison covers just alias.size() characters.
            if (!shortForm && component.size() == alias.size() && alias != leaf &&
                PlatCompareNoCase(component.c_str(), alias.c_str(), alias.size()) == 0)
                component = leaf;
        }
        result += component;
        pos = end;
    }
    if (out == nullptr) cch = 0;
    return answer_string(result, out, cch);
}

}  // namespace

extern "C" DWORD GetLongPathNameW(LPCWSTR lpszShortPath, LPWSTR lpszLongPath, DWORD cchBuffer) {
    return existing_path_name(lpszShortPath, lpszLongPath, cchBuffer, false);
}

extern "C" DWORD GetShortPathNameW(LPCWSTR lpszLongPath, LPWSTR lpszShortPath, DWORD cchBuffer) {
    return existing_path_name(lpszLongPath, lpszShortPath, cchBuffer, true);
}

// ---------------------------------------------------------------- links and final names

extern "C" DWORD GetFinalPathNameByHandleW(HANDLE hFile, LPWSTR lpszFilePath, DWORD cchFilePath, DWORD dwFlags) {
    std::shared_ptr<FileObject> f = get_file(hFile);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if ((dwFlags & ~static_cast<DWORD>(FILE_NAME_OPENED | VOLUME_NAME_GUID | VOLUME_NAME_NT | VOLUME_NAME_NONE)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const DWORD volume = dwFlags & (VOLUME_NAME_GUID | VOLUME_NAME_NT | VOLUME_NAME_NONE);
    // VOLUME_NAME_DOS is the value 0, so it is what remains when no other volume flag is given; of
    // the others only VOLUME_NAME_NONE is offered.
    if (volume != VOLUME_NAME_DOS && volume != VOLUME_NAME_NONE) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    // Where the open file is now (it may have been renamed since); the host
    // answers with the root's own real path, which may differ from the
    // root's name.
    std::u16string path;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", f->fd);
    char now[4096];
    // readlink does not terminate its result, so one byte is held back for the zero set below.
    ssize_t n = readlink(link, now, sizeof now - 1);
    char* realRoot = realpath(PlatRootPath().c_str(), nullptr);
    if (n > 0 && realRoot != nullptr) {
        now[n] = 0;
        const size_t rootLength = std::strlen(realRoot);
        // The slash test keeps a root "/r" from matching a file under "/r2". What follows the real
        // root is then attached to the root's configured name, which is the form
        // PlatHostToWindowsPath is given elsewhere.
        if (std::strncmp(now, realRoot, rootLength) == 0 && now[rootLength] == '/')
            path = PlatHostToWindowsPath(PlatRootPath() + (now + rootLength));
    }
    std::free(realRoot);
    // Falls back to the name used at open time when the host's answer could not be used.
    if (path.empty()) path = PlatHostToWindowsPath(f->host);
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    // "C:\a" becomes "\a" without a volume name, and "\\?\C:\a" with the drive letter.
    path = volume == VOLUME_NAME_NONE ? path.substr(2) : u"\\\\?\\" + path;
    if (lpszFilePath == nullptr) cchFilePath = 0;
    return answer_string(path, lpszFilePath, cchFilePath);
}

extern "C" BOOLEAN CreateSymbolicLinkW(LPCWSTR lpSymlinkFileName, LPCWSTR lpTargetFileName, DWORD dwFlags) {
    PlatNamesChange names;  // may make, remove or rename a name
    if (lpSymlinkFileName == nullptr || lpTargetFileName == nullptr || lpTargetFileName[0] == 0 ||
        (dwFlags & ~static_cast<DWORD>(SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) != 0)
        return fail(ERROR_INVALID_PARAMETER);
    // As on Windows, creating links takes a privilege, which the profile grants to an
    // administrator; the flag for unprivileged creation lifts the need.
    if (PlatProfileDword("Administrator") == 0 && (dwFlags & SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) == 0)
        return fail(ERROR_PRIVILEGE_NOT_HELD);
    if (wlen(lpTargetFileName) >= MAX_PATH) return fail(ERROR_FILENAME_EXCED_RANGE);
    std::string host;
    struct stat st;
    DWORD err = lookup_path(lpSymlinkFileName, &host, &st, PLAT_MAP_NO_FOLLOW_LAST);
    // A link counts as taking the name even when its target does not exist, because the lookup
    // does not follow it.
    if (err == ERROR_SUCCESS) return fail(ERROR_ALREADY_EXISTS);
    if (err != ERROR_FILE_NOT_FOUND) return fail(err);
    std::string text = PLAT_LINK_PREFIX;
    // The link's text is not a host path: a prefix, a letter for folder or file, and the Windows
    // target as given. The target is neither mapped nor checked, so a link to something that does
    // not exist yet can be made.
    text += (dwFlags & SYMBOLIC_LINK_FLAG_DIRECTORY) != 0 ? "D|" : "F|";
    text += PlatUtf16ToUtf8(lpTargetFileName);
    if (symlink(text.c_str(), host.c_str()) != 0) return fail(PlatErrorFromErrno(errno));
    return TRUE;
}

extern "C" BOOL CreateHardLinkW(LPCWSTR lpFileName, LPCWSTR lpExistingFileName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
    PlatNamesChange names;  // may make, remove or rename a name
    (void)lpSecurityAttributes;
    if (lpFileName == nullptr || lpExistingFileName == nullptr) return fail(ERROR_INVALID_PARAMETER);
    std::string from, to;
    struct stat src, dst;
    DWORD err = lookup_path(lpExistingFileName, &from, &src);
    if (err != ERROR_SUCCESS) return fail(err);
    // Only regular files can get a second name; a folder is refused here.
    if (!S_ISREG(src.st_mode)) return fail(ERROR_ACCESS_DENIED);
    err = lookup_path(lpFileName, &to, &dst, PLAT_MAP_NO_FOLLOW_LAST);
    if (err == ERROR_SUCCESS) return fail(ERROR_ALREADY_EXISTS);
    if (err != ERROR_FILE_NOT_FOUND) return fail(err);
    // Compared by drive letter, as in move_file, because drives may share one host file system.
    if (host_drive(from) != host_drive(to)) return fail(ERROR_NOT_SAME_DEVICE);
    // Both names then lead to one inode, so permissions, stored attributes and the sharing rules
    // of open handles apply to the file under either name.
    if (link(from.c_str(), to.c_str()) != 0) return fail(PlatErrorFromErrno(errno));
    return TRUE;
}
