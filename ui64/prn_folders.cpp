// Settings folders and file utilities of the interface library: paths under
// the per-user and driver directories, the Windows, profile and
// low-integrity folders, the common settings directory with its access
// rights, folder-tree and wildcard deletion, an INI write that keeps the
// file's time, and copying a file only when needed.
//
// The common settings directory is shared by every user of the machine and
// the spooler works in it as local system, so the rights given here never let
// a user redirect that work: SYSTEM and Administrators have full control,
// Users may create, change and delete files and folders inside it but not
// the folder itself nor anyone's rights or ownership; the folder's owner is
// Administrators; a folder that a print server named is given rights only
// when this call created it. Every walk opens entries without following
// links, skips links and files with a second name, and applies rights
// through the handle it opened; tree deletion removes links, never what they
// point to. No lock is taken; callers hold the settings mutex where they
// change shared files.

#include <iterator>

#include "combaseapi.h"
#include "prn.h"
#include "shlobj.h"

namespace {

// ---------------------------------------------------------------- rights

// Rights of the Users group: on the folder itself, listing and creating
// entries; on everything below it (inherited), modify (read, write, execute,
// delete), never WRITE_DAC or WRITE_OWNER.
constexpr DWORD kUsersOnFolder = FILE_GENERIC_READ | FILE_EXECUTE | FILE_ADD_FILE | 0x0004;  // 0x4: add subfolder
constexpr DWORD kModify = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_EXECUTE | DELETE;   // 0x1301BF
static_assert(kUsersOnFolder == 0x1200AF && kModify == 0x1301BF);
constexpr BYTE kInherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

// SIDs of the NT authority: sub-authority count, sub-authorities.
struct NtSid {
    BYTE count;
    DWORD sub0;
    DWORD sub1;
};
constexpr NtSid kSystem{1, SECURITY_LOCAL_SYSTEM_RID, 0};
constexpr NtSid kAdministrators{2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS};
constexpr NtSid kUsers{2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS};

// One allowed ACE: who, what, ACE flags.
struct AceRow {
    const NtSid* sid;
    DWORD mask;
    BYTE flags;
};
// The folder: full control for SYSTEM and Administrators (inherited), Users
// on the folder itself, Users' modify rights for what is created inside.
const AceRow kFolderAces[] = {
    {&kSystem, FILE_ALL_ACCESS, kInherit},
    {&kAdministrators, FILE_ALL_ACCESS, kInherit},
    {&kUsers, kUsersOnFolder, 0},
    {&kUsers, kModify, kInherit | INHERIT_ONLY_ACE},
};
// A file directly in it: what such a file inherits.
const AceRow kFileAces[] = {
    {&kSystem, FILE_ALL_ACCESS, 0},
    {&kAdministrators, FILE_ALL_ACCESS, 0},
    {&kUsers, kModify, 0},
};

// A security descriptor built on demand: a DACL (protected from the parent's
// rights) or an owner, in GlobalAlloc blocks freed with it.
class Descriptor {
public:
    Descriptor() = default;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        for (PSID sid : sids_)
            if (sid != nullptr) FreeSid(sid);
        if (acl_ != nullptr) GlobalFree(acl_);
    }

    // The DACL of the rows; false (nothing applied later) when a SID or the
    // memory cannot be had.
    template <size_t N>
    bool BuildDacl(const AceRow (&rows)[N]) {
        static_assert(N <= kMaxSids);
        DWORD size = sizeof(ACL);
        for (size_t i = 0; i < N; ++i) {
            if (!make_sid(*rows[i].sid, &sids_[i])) return false;
            size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sids_[i]);
        }
        acl_ = static_cast<PACL>(GlobalAlloc(GPTR, size));
        if (acl_ == nullptr || !InitializeAcl(acl_, size, ACL_REVISION)) return false;
        for (size_t i = 0; i < N; ++i)
            if (!AddAccessAllowedAceEx(acl_, ACL_REVISION, rows[i].flags, rows[i].mask, sids_[i])) return false;
        return InitializeSecurityDescriptor(&sd_, SECURITY_DESCRIPTOR_REVISION) &&
               SetSecurityDescriptorDacl(&sd_, TRUE, acl_, FALSE) &&
               SetSecurityDescriptorControl(&sd_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    }
    bool BuildOwner(const NtSid& owner) {
        return make_sid(owner, &sids_[0]) && InitializeSecurityDescriptor(&sd_, SECURITY_DESCRIPTOR_REVISION) &&
               SetSecurityDescriptorOwner(&sd_, sids_[0], FALSE);
    }
    PSECURITY_DESCRIPTOR Get() { return &sd_; }

private:
    static constexpr size_t kMaxSids = 4;
    static bool make_sid(const NtSid& s, PSID* out) {
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        return AllocateAndInitializeSid(&nt, s.count, s.sub0, s.sub1, 0, 0, 0, 0, 0, 0, out) != FALSE;
    }
    SECURITY_DESCRIPTOR sd_{};
    PACL acl_ = nullptr;
    PSID sids_[kMaxSids] = {};
};

// Opens an existing entry itself (a link is not followed) for changing its
// rights; INVALID_HANDLE_VALUE unless it is what is wanted: a directory, or
// a file with one name only, and no reparse point.
HANDLE open_own_entry(const WCHAR* path, DWORD access, bool directory) {
    HANDLE h = CreateFileW(path, access | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | (directory ? FILE_FLAG_BACKUP_SEMANTICS : 0), nullptr);
    if (h == INVALID_HANDLE_VALUE) return h;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool isDirectory = GetFileInformationByHandle(h, &info) &&
                             (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool wanted = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && isDirectory == directory &&
                        (directory || info.nNumberOfLinks == 1);
    if (!wanted) {
        CloseHandle(h);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

// Applies the descriptor's part `info` to an entry through its own handle.
bool apply_to_entry(const WCHAR* path, bool directory, SECURITY_INFORMATION info, PSECURITY_DESCRIPTOR sd) {
    const DWORD access = (info & OWNER_SECURITY_INFORMATION) != 0 ? WRITE_OWNER : WRITE_DAC;
    HANDLE h = open_own_entry(path, access, directory);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = SetKernelObjectSecurity(h, info, sd) != FALSE;
    CloseHandle(h);
    return ok;
}

// "folder\name" into out (MAX_PATH); false when it does not fit.
bool join_path(WCHAR* out, const WCHAR* folder, const WCHAR* name) {
    const int a = lstrlenW(folder);
    const int b = lstrlenW(name);
    if (a + 1 + b >= MAX_PATH) return false;
    lstrcpyW(out, folder);
    if (a == 0 || folder[a - 1] != TEXT('\\')) lstrcatW(out, TEXT("\\"));
    lstrcatW(out, name);
    return true;
}

bool is_dots(const WCHAR* name) {
    return (name[0] == TEXT('.') && name[1] == 0) || (name[0] == TEXT('.') && name[1] == TEXT('.') && name[2] == 0);
}

// Every file directly in the folder gets the file rights; subfolders, links
// and files with a second name are left alone.
void apply_to_files(const WCHAR* folder, PSECURITY_DESCRIPTOR sd) {
    WCHAR pattern[MAX_PATH];
    if (!join_path(pattern, folder, TEXT("*.*"))) return;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(pattern, &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (is_dots(found.cFileName)) continue;
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
        WCHAR path[MAX_PATH];
        if (join_path(path, folder, found.cFileName)) apply_to_entry(path, false, DACL_SECURITY_INFORMATION, sd);
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

// The folder is a directory of its own (no reparse point).
bool is_real_directory(const WCHAR* path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// ---------------------------------------------------------------- the common directory

constexpr WCHAR kClientFolderValue[] = TEXT("_QUMADirectoryClient");

// The common settings directory of a printer, and whether a print server
// named it (printer data "_QUMADirectoryClient" of a client connection).
DWORD common_dir(HANDLE printer, BOOL client, WCHAR* out, bool* fromServer) {
    *fromServer = false;
    const DWORD length = StgGetConfiguredSettingsDirAs(out, MAX_PATH, printer, client);
    if (length == 0 || !client) return length;
    WCHAR named[MAX_PATH] = {};
    *fromServer = StgGetFolderFromPrinterData(printer, kClientFolderValue, named, MAX_PATH) == 1 &&
                  lstrcmpiW(named, out) == 0;
    return length;
}

// Deletes everything below folder; depth bounds the nesting it follows.
bool delete_tree(const WCHAR* folder, int depth) {
    if (depth <= 0 || !is_real_directory(folder)) return false;
    WCHAR pattern[MAX_PATH];
    if (!join_path(pattern, folder, TEXT("*.*"))) return false;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(pattern, &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    do {
        if (is_dots(found.cFileName)) continue;
        WCHAR path[MAX_PATH];
        if (!join_path(path, folder, found.cFileName)) continue;
        const DWORD a = found.dwFileAttributes;
        if ((a & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            // The link itself goes; what it names stays.
            if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) RemoveDirectoryW(path);
            else DeleteFileW(path);
        } else if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            delete_tree(path, depth - 1);
            RemoveDirectoryW(path);
        } else {
            DeleteFileW(path);
        }
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return true;
}

// Folders nested deeper than this are left (a path of MAX_PATH characters
// holds at most this many).
constexpr int kMaxTreeDepth = 130;

bool has_drive_letter(const WCHAR* path) { return path != nullptr && path[0] != 0 && path[1] == TEXT(':'); }

}  // namespace

// ---------------------------------------------------------------- paths

BOOL PrnGetSystemWindowsDirectory(WCHAR* buffer, DWORD size) {
    GetSystemWindowsDirectoryW(buffer, size);
    return TRUE;
}

WCHAR* PrnBuildUserSettingsPath(WCHAR* dst, DWORD size, const WCHAR* name, HANDLE printer) {
    if (dst == nullptr || name == nullptr || size == 0) return dst;
    dst[0] = 0;
    const DWORD length = StgGetUserSettingsDirForPrinter(dst, size, printer);
    if (length == 0 || length >= size || length + 1 + static_cast<DWORD>(lstrlenW(name)) + 1 > size) {
        dst[0] = 0;
        return dst;
    }
    lstrcatW(dst, TEXT("\\"));
    lstrcatW(dst, name);
    return dst;
}

WCHAR* PrnResolveDriverRelativePath(WCHAR* path, DWORD size, DriverContext* ctx) {
    (void)size;  // the buffer holds MAX_PATH characters
    if (path == nullptr || has_drive_letter(path)) return path;
    const WCHAR* dir = OptGetDriverDirectory(ctx);
    if (dir == nullptr || dir[0] == 0 || lstrlenW(dir) + lstrlenW(path) >= MAX_PATH) return path;
    WCHAR joined[MAX_PATH];
    lstrcpyW(joined, dir);
    lstrcatW(joined, path);
    lstrcpyW(path, joined);
    return path;
}

BOOL PrnExpandSystemPath(WCHAR* path, DWORD size, DriverContext* ctx) {
    return StgExpandPathMacros(path, size, 0, ctx);
}

DWORD PrnGetSettingsDirForPrinterInfo(WCHAR* buffer, DWORD size, HANDLE printer, const PRINTER_INFO_2W* info) {
    if (buffer == nullptr || size == 0) return 0;
    if (StgIsWin2000OrLater()) return StgGetConfiguredSettingsDirAs(buffer, size, printer, PrnIsConnectionInfo(info));
    const UINT n = GetSystemDirectoryW(buffer, size);
    return n < size ? n : 0;
}

BOOL PrnGetUserProfileDirectory(WCHAR* buffer, DWORD size, HANDLE printer) {
    return StgGetUserProfileDirEx(buffer, size, printer, TRUE);
}

BOOL PrnGetLocalAppDataLowDirectory(WCHAR* buffer, DWORD size) {
    if (buffer == nullptr) return FALSE;
    HMODULE shell = LoadLibraryW(TEXT("shell32.dll"));
    HMODULE ole = LoadLibraryW(TEXT("ole32.dll"));
    BOOL ok = FALSE;
    typedef HRESULT (*KnownFolderFn)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
    typedef void (*FreeFn)(LPVOID);
    auto known = shell != nullptr ? reinterpret_cast<KnownFolderFn>(
                                        reinterpret_cast<void*>(GetProcAddress(shell, "SHGetKnownFolderPath")))
                                  : nullptr;
    auto release =
        ole != nullptr ? reinterpret_cast<FreeFn>(reinterpret_cast<void*>(GetProcAddress(ole, "CoTaskMemFree")))
                       : nullptr;
    if (known != nullptr && release != nullptr) {
        PWSTR path = nullptr;
        if (SUCCEEDED(known(FOLDERID_LocalAppDataLow, 0, nullptr, &path)) && path != nullptr &&
            static_cast<DWORD>(lstrlenW(path)) < size) {
            lstrcpyW(buffer, path);
            ok = TRUE;
        }
        release(path);
    }
    if (ole != nullptr) FreeLibrary(ole);
    if (shell != nullptr) FreeLibrary(shell);
    return ok;
}

// ---------------------------------------------------------------- the common directory

BOOL PrnCreateCommonSettingsDir(DriverContext* ctx) {
    return ctx != nullptr ? PrnCreateCommonSettingsDirForPrinter(ctx->printer) : FALSE;
}

BOOL PrnCreateCommonSettingsDirForPrinter(HANDLE printer) {
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(printer, 2));
    BOOL ok = PrnCreateCommonSettingsDirForInfo(printer, info);
    if (info != nullptr) GlobalFree(info);
    return ok;
}

BOOL PrnCreateCommonSettingsDirForInfo(HANDLE printer, const PRINTER_INFO_2W* info) {
    WCHAR dir[MAX_PATH] = {};
    bool fromServer = false;
    if (common_dir(printer, PrnIsConnectionInfo(info), dir, &fromServer) == 0) return FALSE;
    const bool created = CreateDirectoryW(dir, nullptr) != FALSE;
    if (!created && GetLastError() != ERROR_ALREADY_EXISTS) return FALSE;
    if (!is_real_directory(dir)) {
        // A link or other reparse point in its place (a user may make one
        // before the driver is installed): it gets nothing, and nothing is
        // written through it.
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    SetFileAttributesW(dir, FILE_ATTRIBUTE_HIDDEN);
    if (!fromServer || created) {
        PrnApplyAdministratorsOwner(dir, 1);
        PrnApplySharedFolderAccess(dir, 1);
    }
    return TRUE;
}

BOOL PrnApplySharedFolderAccess(const WCHAR* path, DWORD flags) {
    if (path == nullptr || !is_real_directory(path)) return FALSE;
    Descriptor folder;
    Descriptor file;
    if (!folder.BuildDacl(kFolderAces) || !file.BuildDacl(kFileAces)) return FALSE;
    apply_to_entry(path, true, DACL_SECURITY_INFORMATION, folder.Get());
    if ((flags & 1) == 0) apply_to_files(path, file.Get());
    return TRUE;
}

BOOL PrnApplyAdministratorsOwner(const WCHAR* path, DWORD flags) {
    (void)flags;  // files keep their owners
    if (path == nullptr || !is_real_directory(path)) return FALSE;
    Descriptor owner;
    if (!owner.BuildOwner(kAdministrators)) return FALSE;
    apply_to_entry(path, true, OWNER_SECURITY_INFORMATION, owner.Get());
    return TRUE;
}

BOOL PrnResetCommonSettingsSecurity(DriverContext* ctx) {
    if (ctx == nullptr) return FALSE;
    WCHAR dir[MAX_PATH] = {};
    bool fromServer = false;
    if (common_dir(ctx->printer, StgIsClientConnection(ctx), dir, &fromServer) == 0 || fromServer) return FALSE;
    if (StgIsWin2000OrLater()) {
        PrnApplyAdministratorsOwner(dir, 0);
        return PrnApplySharedFolderAccess(dir, 0);
    }
    // Older systems: the flags INI carries the file rights, made with one
    // empty line when missing.
    WCHAR flagsIni[MAX_PATH];
    if (!join_path(flagsIni, dir, FLAGS_INI_NAME)) return FALSE;
    Descriptor file;
    if (!file.BuildDacl(kFileAces)) return FALSE;
    HANDLE h = CreateFileW(flagsIni, GENERIC_WRITE | WRITE_DAC, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(h, "\r\n", 2, &written, nullptr);
        BOOL ok = SetKernelObjectSecurity(h, DACL_SECURITY_INFORMATION, file.Get());
        CloseHandle(h);
        return ok;
    }
    return apply_to_entry(flagsIni, false, DACL_SECURITY_INFORMATION, file.Get()) ? TRUE : FALSE;
}

// ---------------------------------------------------------------- deletion

BOOL PrnDeleteFolderTree(const WCHAR* folder) {
    if (folder == nullptr) return FALSE;
    return delete_tree(folder, kMaxTreeDepth) ? TRUE : FALSE;
}

BOOL PrnRemoveDefaultSettingsDir() {
    WCHAR dir[MAX_PATH];
    StgBuildSystemDrivePath(dir, MAX_PATH, TEXT("_quma"));
    if (dir[0] == 0 || !PrnDeleteFolderTree(dir)) return FALSE;
    return RemoveDirectoryW(dir);
}

BOOL PrnDeleteMatchingFiles(const WCHAR* pattern) {
    if (pattern == nullptr) return FALSE;
    const WCHAR* leaf = StgFindLeafName(pattern);
    const int folderLength = static_cast<int>(leaf - pattern);
    if (folderLength <= 0 || folderLength >= MAX_PATH) return FALSE;
    WCHAR folder[MAX_PATH];
    lstrcpynW(folder, pattern, folderLength);  // without the final "\"
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(pattern, &found);
    if (find == INVALID_HANDLE_VALUE) return FALSE;
    BOOL any = FALSE;
    do {
        if (is_dots(found.cFileName) || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) continue;
        WCHAR path[MAX_PATH];
        if (!join_path(path, folder, found.cFileName)) continue;
        if (!SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL)) continue;
        any = TRUE;
        DeleteFileW(path);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return any;
}

// ---------------------------------------------------------------- single files

BOOL PrnIniWriteKeepTime(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file) {
    FILETIME lastWrite{};
    bool haveTime = false;
    HANDLE h = CreateFileW(file, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        haveTime = GetFileTime(h, nullptr, nullptr, &lastWrite) != FALSE;
        CloseHandle(h);
    }
    const BOOL written = StgIniWriteString(section, key, value, file);
    if (haveTime) {
        h = CreateFileW(file, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            SetFileTime(h, nullptr, nullptr, &lastWrite);
            CloseHandle(h);
        }
    }
    return written;
}

BOOL PrnClearReadOnly(const WCHAR* path) {
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        SetFileAttributesW(path, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    return TRUE;
}

BOOL PrnCreateDirectory(const WCHAR* path) {
    if (path == nullptr) return FALSE;
    return CreateDirectoryW(path, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

BOOL PrnSyncDriverFile(const WCHAR* target, const WCHAR* sourceName, int mode, DriverContext* ctx, int timeMode) {
    return StgSyncFileFromDriverDir(target, sourceName, mode, ctx, timeMode);
}

BOOL PrnCopyFileIfChanged(const WCHAR* target, const WCHAR* source, int mode) {
    if (!has_drive_letter(target) || !has_drive_letter(source)) return FALSE;
    if (lstrcmpiW(target, source) == 0) return TRUE;
    if (!StgFileExists(source)) return FALSE;
    if (mode == 1) {
        if (StgFileExists(target)) return TRUE;
    } else {
        if (StgCompareFileWriteTimes(source, target, 0)) return FALSE;
        if (StgFileExists(target)) StgDeleteFile(target);
    }
    return StgCopyFile(source, target, FALSE);
}

const WCHAR* PrnPathLeaf(const WCHAR* path) {
    const WCHAR* leaf = path;
    for (const WCHAR* p = path; *p != 0; ++p)
        if (*p == TEXT('\\')) leaf = p + 1;
    return leaf;
}

bool PrnPathFolder(const WCHAR* path, WCHAR* out) {
    const WCHAR* slash = nullptr;
    for (const WCHAR* p = path; *p != 0; ++p)
        if (*p == TEXT('\\')) slash = p;
    if (slash == nullptr) return false;
    lstrcpynW(out, path, static_cast<int>(slash - path) + 1);
    return true;
}
