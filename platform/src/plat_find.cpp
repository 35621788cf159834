// Directory searches: FindFirstFileW, FindNextFileW, FindClose.
//
// A search lists its folder once, when it starts: the names that match the
// pattern, "." and ".." first (not at a drive's root), then the rest in the
// order of their upper-cased names, as a sorted directory answers them.
// Each entry's attributes, times and size are read when it is returned, and
// an entry removed in between is skipped. A symbolic link of the machine is
// listed as itself (FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK in
// dwReserved0); host symbolic links are not part of the machine and are
// never listed.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "errhandlingapi.h"
#include "fileapi.h"
#include "plat_internal.h"

namespace {

struct FindObject : PlatObject {
    FindObject() : PlatObject(PlatObjectKind::Find) {}
    std::string dir;                   // host folder searched
    std::vector<std::string> entries;  // host names; "." and ".." stand for the folder and its parent
    std::vector<std::pair<std::u16string, std::u16string>> aliases;  // short names of the folder's entries
    size_t next = 0;
    std::mutex lock;
};

bool is_sep(WCHAR c) { return c == u'\\' || c == u'/'; }

bool is_bad_pattern_char(WCHAR c) {
    return c < 32 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|';
}

// '*' any run, '?' any one unit; other units equal without case.
bool glob_match(const WCHAR* p, size_t np, const WCHAR* s, size_t ns) {
    size_t pi = 0, si = 0;
    size_t starP = SIZE_MAX, starS = 0;
    while (si < ns) {
        if (pi < np && (p[pi] == u'?' || (p[pi] != u'*' && PlatUpcase(p[pi]) == PlatUpcase(s[si])))) {
            ++pi;
            ++si;
        } else if (pi < np && p[pi] == u'*') {
            starP = pi++;
            starS = si;
        } else if (starP != SIZE_MAX) {
            pi = starP + 1;
            si = ++starS;
        } else {
            return false;
        }
    }
    while (pi < np && p[pi] == u'*') ++pi;
    return pi == np;
}

// The search pattern rules of Windows on top of glob_match: "*.*" is every
// name, a trailing ".*" also matches a name without that extension, and a
// wildcard pattern ending in '.' matches names without any dot.
bool pattern_match(const std::u16string& pattern, const std::u16string& name) {
    bool wild = pattern.find_first_of(u"*?") != std::u16string::npos;
    if (!wild) return name.size() == pattern.size() && PlatCompareNoCase(name.c_str(), pattern.c_str(), name.size()) == 0;
    if (pattern == u"*.*" || pattern == u"*") return true;
    if (pattern.back() == u'.') {
        if (name.find(u'.') != std::u16string::npos && name != u"." && name != u"..") return false;
        return glob_match(pattern.data(), pattern.size() - 1, name.data(), name.size());
    }
    if (glob_match(pattern.data(), pattern.size(), name.data(), name.size())) return true;
    size_t n = pattern.size();
    return n >= 2 && pattern[n - 2] == u'.' && pattern[n - 1] == u'*' &&
           glob_match(pattern.data(), n - 2, name.data(), name.size());
}

// Fills *data with the entry at f->next onward; answers false when none is left.
bool next_entry(FindObject* f, WIN32_FIND_DATAW* data) {
    while (f->next < f->entries.size()) {
        const std::string& name = f->entries[f->next++];
        std::string host = f->dir;
        if (name == "..") {
            host = f->dir.substr(0, f->dir.rfind('/'));
        } else if (name != ".") {
            host += "/" + name;
        }
        WIN32_FILE_ATTRIBUTE_DATA info;
        DWORD err = 0;
        if (!PlatFileHostInfo(host, &info, &err)) continue;
        std::u16string wide = PlatUtf8ToUtf16(name);
        std::memset(data, 0, sizeof *data);
        data->dwFileAttributes = info.dwFileAttributes;
        data->ftCreationTime = info.ftCreationTime;
        data->ftLastAccessTime = info.ftLastAccessTime;
        data->ftLastWriteTime = info.ftLastWriteTime;
        data->nFileSizeHigh = info.nFileSizeHigh;
        data->nFileSizeLow = info.nFileSizeLow;
        if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) data->dwReserved0 = IO_REPARSE_TAG_SYMLINK;
        std::memcpy(data->cFileName, wide.data(), wide.size() * sizeof(WCHAR));
        for (const auto& [longName, alias] : f->aliases) {
            if (longName != wide) continue;
            if (alias.size() < std::size(data->cAlternateFileName))
                std::memcpy(data->cAlternateFileName, alias.data(), alias.size() * sizeof(WCHAR));
            break;
        }
        return true;
    }
    return false;
}

// Starts a search; answers ERROR_SUCCESS with the listed entries in *f.
DWORD start_search(LPCWSTR spec, FindObject* f) {
    size_t n = 0;
    while (spec[n] != 0) ++n;
    size_t cut = n;
    while (cut > 0 && !is_sep(spec[cut - 1]) && !(cut == 2 && spec[1] == u':')) --cut;
    std::u16string dirPart(spec, cut);
    std::u16string pattern(spec + cut, n - cut);
    if (pattern.empty()) return ERROR_FILE_NOT_FOUND;
    for (WCHAR c : pattern)
        if (is_bad_pattern_char(c)) return ERROR_INVALID_NAME;
    if (pattern.find_first_of(u"*?") == std::u16string::npos && pattern != u"." && pattern != u"..") {
        while (!pattern.empty() && (pattern.back() == u'.' || pattern.back() == u' ')) pattern.pop_back();
        if (pattern.empty()) return ERROR_FILE_NOT_FOUND;
    }
    if (dirPart.empty()) dirPart = u".";
    DWORD err = PlatMapPath(dirPart.c_str(), &f->dir);
    if (err != ERROR_SUCCESS) return err;
    if (n - cut >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
    struct stat st;
    if (lstat(f->dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;

    DIR* d = opendir(f->dir.c_str());
    if (d == nullptr) return PlatErrorFromErrno(errno) == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND
                                                                                : PlatErrorFromErrno(errno);
    std::vector<std::pair<std::u16string, std::string>> found;  // upper-cased key, host name
    while (struct dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::u16string wide = PlatUtf8ToUtf16(name);
        if (wide.size() >= MAX_PATH || !pattern_match(pattern, wide)) continue;
        struct stat est;
        const std::string host = f->dir + "/" + name;
        if (lstat(host.c_str(), &est) != 0 || (S_ISLNK(est.st_mode) && !PlatReadWindowsLink(host, nullptr, nullptr)))
            continue;
        std::u16string key = wide;
        for (WCHAR& c : key) c = PlatUpcase(c);
        found.emplace_back(std::move(key), std::move(name));
    }
    closedir(d);
    std::sort(found.begin(), found.end());
    bool driveRoot = f->dir.substr(0, f->dir.rfind('/')) == PlatRootPath();
    if (!driveRoot) {
        if (pattern_match(pattern, u".")) f->entries.push_back(".");
        if (pattern_match(pattern, u"..")) f->entries.push_back("..");
    }
    for (auto& entry : found) f->entries.push_back(std::move(entry.second));
    if (!found.empty()) f->aliases = PlatFolderShortNames(f->dir);
    return f->entries.empty() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
}

}  // namespace

extern "C" HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
    if (lpFileName == nullptr || lpFindFileData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto f = std::make_shared<FindObject>();
    DWORD err = start_search(lpFileName, f.get());
    if (err == ERROR_SUCCESS && !next_entry(f.get(), lpFindFileData)) err = ERROR_FILE_NOT_FOUND;
    if (err != ERROR_SUCCESS) {
        SetLastError(err);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = PlatHandleAlloc(f);
    if (h == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return h;
}

extern "C" BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
    std::shared_ptr<FindObject> f = PlatHandleGetAs<FindObject>(hFindFile, PlatObjectKind::Find);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (lpFindFileData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(f->lock);
    if (!next_entry(f.get(), lpFindFileData)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL FindClose(HANDLE hFindFile) {
    if (!PlatHandleClose(hFindFile, PlatObjectKind::Find)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
