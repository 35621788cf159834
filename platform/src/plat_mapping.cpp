// File mappings and views: CreateFileMappingW, MapViewOfFile,
// UnmapViewOfFile, FlushViewOfFile.
//
// A mapping object holds the open file it was made over (so the file, its
// sharing and its delete-on-close outlive the file handle) or, for
// INVALID_HANDLE_VALUE, an anonymous memory file. Each view is a host mmap()
// of that file and holds its mapping object until it is unmapped. g_viewLock
// guards the table of live views.

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "errhandlingapi.h"
#include "fileapi.h"
#include "memoryapi.h"
#include "plat_internal.h"

namespace {

// Implements Win32 file mappings on top of mmap(). CreateFileMappingW settles protection,
// descriptor and size once and stores them in a MappingObject behind a handle; MapViewOfFile
// checks each request against those stored values, maps the range and records it in g_views.
// UnmapViewOfFile and FlushViewOfFile receive only an address, so they depend on that table to
// learn the length. References run from view to mapping to file, so views keep working after the
// mapping handle is closed.
const uint64_t kViewAlignment = 65536;  // allocation granularity, bytes

struct MappingObject : PlatObject {
    MappingObject() : PlatObject(PlatObjectKind::Mapping) {}
    ~MappingObject() override {
        // Takes back the +1 that CreateFileMappingW noted. `file` is set only after that note, so
        // a mapping that failed earlier takes nothing back. `fd` gets no close of its own: it is
        // either the file's descriptor or the same number as ownFd.
        if (file) PlatFileNoteMapping(file.get(), -1);
        if (ownFd >= 0) close(ownFd);
    }
    std::shared_ptr<PlatObject> file;  // null for an anonymous mapping
    int fd = -1;                       // the file's descriptor, or ownFd
    int ownFd = -1;                    // anonymous memory file
    DWORD protect = 0;                 // PAGE_READONLY, PAGE_READWRITE or PAGE_WRITECOPY
    uint64_t size = 0;                 // bytes
};

struct View {
    std::shared_ptr<MappingObject> mapping;
    size_t length = 0;  // bytes mapped
};

std::mutex g_viewLock;
std::map<uintptr_t, View> g_views;  // by base address

HANDLE fail_null(DWORD err) {
    SetLastError(err);
    return nullptr;
}

}  // namespace

extern "C" HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes, DWORD flProtect,
                                     DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName) {
    (void)lpFileMappingAttributes;
    if (lpName != nullptr) return fail_null(ERROR_NOT_SUPPORTED);
    // The low byte is the page protection and the rest are section attributes: 0x08000004 splits
    // into PAGE_READWRITE and SEC_COMMIT.
    DWORD page = flProtect & 0xFF;
    DWORD section = flProtect & ~static_cast<DWORD>(0xFF);
    if (section != 0 && section != SEC_COMMIT) return fail_null(ERROR_INVALID_PARAMETER);
    if (page == PAGE_EXECUTE || page == PAGE_EXECUTE_READ || page == PAGE_EXECUTE_READWRITE)
        return fail_null(ERROR_NOT_SUPPORTED);
    if (page != PAGE_READONLY && page != PAGE_READWRITE && page != PAGE_WRITECOPY)
        return fail_null(ERROR_INVALID_PARAMETER);
    uint64_t wanted = (static_cast<uint64_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
    // The size is later cast to off_t, which is signed, and to size_t for mmap(), so it must fit
    // both.
    if (wanted > static_cast<uint64_t>(INT64_MAX) || wanted > SIZE_MAX) return fail_null(ERROR_NOT_ENOUGH_MEMORY);

    auto m = std::make_shared<MappingObject>();
    m->protect = page;
    if (hFile == INVALID_HANDLE_VALUE) {
        if (wanted == 0) return fail_null(ERROR_INVALID_PARAMETER);
        m->ownFd = memfd_create("quma-section", MFD_CLOEXEC);
        if (m->ownFd < 0) return fail_null(PlatErrorFromErrno(errno));
        // A new memory file is empty; this gives it its size, reading as zeros. On failure the
        // destructor of `m` closes the descriptor.
        if (ftruncate(m->ownFd, static_cast<off_t>(wanted)) != 0) return fail_null(ERROR_NOT_ENOUGH_MEMORY);
        m->fd = m->ownFd;
        m->size = wanted;
    } else {
        std::shared_ptr<PlatObject> file;
        int fd = -1;
        bool canRead = false, canWrite = false;
        if (!PlatFileForMapping(hFile, &file, &fd, &canRead, &canWrite)) return fail_null(ERROR_INVALID_HANDLE);
        // Read access is needed for every protection because each view is mapped with PROT_READ.
        // PAGE_WRITECOPY needs no write access, since its writes stay in private pages.
        if (!canRead || (page == PAGE_READWRITE && !canWrite)) return fail_null(ERROR_ACCESS_DENIED);
        struct stat st;
        if (fstat(fd, &st) != 0) return fail_null(PlatErrorFromErrno(errno));
        uint64_t fileSize = static_cast<uint64_t>(st.st_size);
        // Zero asks for the file's current size; an empty file then leaves nothing to map and is
        // refused.
        if (wanted == 0) {
            if (fileSize == 0) return fail_null(ERROR_FILE_INVALID);
            wanted = fileSize;
        } else if (wanted > fileSize) {
            // Only a read-write mapping may grow the file: with 1000 bytes on disk and 4096
            // wanted, PAGE_READWRITE extends it to 4096 and the other protections fail.
            if (page != PAGE_READWRITE) return fail_null(ERROR_NOT_ENOUGH_MEMORY);
            if (ftruncate(fd, static_cast<off_t>(wanted)) != 0)
                return fail_null(errno == EFBIG || errno == ENOSPC ? ERROR_DISK_FULL : PlatErrorFromErrno(errno));
        }
        m->fd = fd;
        m->size = wanted;
        PlatFileNoteMapping(file.get(), +1);
        m->file = std::move(file);
    }
    HANDLE h = PlatHandleAlloc(m);
    if (h == nullptr) return fail_null(ERROR_NOT_ENOUGH_MEMORY);
    SetLastError(ERROR_SUCCESS);
    return h;
}

extern "C" LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                                DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap) {
    std::shared_ptr<MappingObject> m = PlatHandleGetAs<MappingObject>(hFileMappingObject, PlatObjectKind::Mapping);
    if (!m) return fail_null(ERROR_INVALID_HANDLE);
    if (dwDesiredAccess & FILE_MAP_EXECUTE) return fail_null(ERROR_NOT_SUPPORTED);
    // When both bits are set, write wins and the view is shared rather than copy-on-write.
    bool copy = (dwDesiredAccess & FILE_MAP_COPY) != 0 && (dwDesiredAccess & FILE_MAP_WRITE) == 0;
    bool write = (dwDesiredAccess & FILE_MAP_WRITE) != 0;
    if (!copy && !write && (dwDesiredAccess & FILE_MAP_READ) == 0) return fail_null(ERROR_INVALID_PARAMETER);
    if (write && m->protect != PAGE_READWRITE) return fail_null(ERROR_ACCESS_DENIED);
    uint64_t offset = (static_cast<uint64_t>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
    if (offset % kViewAlignment != 0) return fail_null(ERROR_MAPPED_ALIGNMENT);
    // The offset test comes first so that the subtraction cannot wrap. With size 100000 and offset
    // 65536, at most 34464 bytes may be asked for. It also keeps `length` above zero, which
    // FlushViewOfFile relies on.
    if (offset >= m->size || dwNumberOfBytesToMap > m->size - offset) return fail_null(ERROR_ACCESS_DENIED);
    size_t length = dwNumberOfBytesToMap != 0 ? dwNumberOfBytesToMap : static_cast<size_t>(m->size - offset);
    int prot = PROT_READ | ((write || copy) ? PROT_WRITE : 0);
    // MAP_PRIVATE lets a copy view be written even when the descriptor is read-only; its changes
    // never reach the file.
    void* base = mmap(nullptr, length, prot, copy ? MAP_PRIVATE : MAP_SHARED, m->fd, static_cast<off_t>(offset));
    if (base == MAP_FAILED) return fail_null(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : PlatErrorFromErrno(errno));
    std::lock_guard<std::mutex> guard(g_viewLock);
    g_views[reinterpret_cast<uintptr_t>(base)] = View{m, length};
    return base;
}

extern "C" BOOL UnmapViewOfFile(LPCVOID lpBaseAddress) {
    View view;
    {
        std::lock_guard<std::mutex> guard(g_viewLock);
        auto it = g_views.find(reinterpret_cast<uintptr_t>(lpBaseAddress));
        if (it == g_views.end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        view = std::move(it->second);
        // The entry goes before munmap(): once the range is released, another thread's mmap() may
        // get the same address and register it, and a later erase would drop that new view.
        g_views.erase(it);
    }
    munmap(const_cast<void*>(lpBaseAddress), view.length);
    return TRUE;  // the mapping object goes with `view` when it was the last holder
}

extern "C" BOOL FlushViewOfFile(LPCVOID lpBaseAddress, SIZE_T dwNumberOfBytesToFlush) {
    uintptr_t addr = reinterpret_cast<uintptr_t>(lpBaseAddress);
    uintptr_t base = 0;
    size_t length = 0;
    {
        std::lock_guard<std::mutex> guard(g_viewLock);
        // Finds the last view that starts at or below the address, so a pointer into the middle of
        // a view works too. The length test then rejects addresses past its end.
        auto it = g_views.upper_bound(addr);
        if (it != g_views.begin()) {
            --it;
            if (addr - it->first < it->second.length) {
                base = it->first;
                length = it->second.length;
            }
        }
    }
    if (length == 0) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    size_t rest = length - (addr - base);
    size_t count = (dwNumberOfBytesToFlush == 0 || dwNumberOfBytesToFlush > rest) ? rest : dwNumberOfBytesToFlush;
    uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // msync() needs a page-aligned start, so it is rounded down within the view. With 4096-byte
    // pages and an address 5000 bytes in, the start is base + 4096, and flushing 100 bytes syncs
    // 1004.
    uintptr_t start = addr - (addr - base) % page;
    if (msync(reinterpret_cast<void*>(start), addr + count - start, MS_SYNC) != 0) {
        SetLastError(PlatErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}
