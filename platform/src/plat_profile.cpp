// The initialization-file (profile) functions.
//
// Reads and writes INI files under the machine root. A file is parsed once
// into lines that remember their byte ranges, so a write splices the changed
// lines into the original bytes and keeps every other byte (comments, blank
// lines, odd spacing, undecodable bytes) as it was; the new file replaces the
// old one atomically (PlatReplaceFile, which the PLAT_FAULT_WRITE_FILE fault
// reaches). Parsed files are cached per host path and reused while the file
// is unchanged, so repeated reads of one settings file cost one lstat
// each. g_profileLock guards the cache and serialises
// read-modify-write within the process; across the processes of the machine
// root an edit also holds flock(LOCK_EX) on <root>/sync/profile_<hash of the
// host path>.lock from its read to its rename, as Windows holds the file
// while it rewrites it (a caller's read-then-write of two keys still needs
// its own named mutex). A file whose read-only attribute is set (no owner
// write permission) is refused with ERROR_ACCESS_DENIED, as Windows does.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "errhandlingapi.h"
#include "plat_internal.h"
#include "stringapiset.h"
#include "winbase_profile.h"

namespace {

// ---------------------------------------------------------------- parsed file

enum class IniEncoding { Ansi, Utf16Le, Utf8 };

enum class LineKind : uint8_t {
    Blank,    // empty or only blanks
    Comment,  // first non-blank character ';'
    Section,  // "[name]"; a missing ']' takes the rest of the line
    Entry,    // "key=value", or a line without '=' (text of the section, but no key)
};

struct IniLine {
    size_t rawBegin = 0;  // byte offset of the line's first byte
    size_t rawEnd = 0;    // byte offset after its text (before the line end)
    size_t rawNext = 0;   // byte offset after the line end (== rawEnd on the last, unterminated line)
    LineKind kind = LineKind::Blank;
    bool hasEquals = false;
    std::u16string_view name;   // section name, key, or a line without '=', trimmed (in IniFile::text)
    std::u16string_view stored; // value trimmed, quotes kept ("" without '=')
    std::u16string_view value;  // value trimmed and unquoted ("" without '=')
};

struct IniSection {
    size_t header = 0;  // line index of the "[name]" line
    size_t end = 0;     // line index after the section's last line
    std::unordered_map<std::u16string_view, size_t> keys;  // folded key (in IniFile::folded) -> first "key=" line
};

struct IniFile {
    bool exists = false;
    std::string raw;  // the file's bytes
    IniEncoding encoding = IniEncoding::Ansi;
    size_t bomBytes = 0;
    std::string eol = "\r\n";  // line end for new lines: the file's first one, CRLF by default
    std::u16string text;    // every line's decoded text, one after another; never grows after parsing
    std::u16string folded;  // the same, with section names and keys folded to upper case
    std::vector<IniLine> lines;
    std::vector<IniSection> sections;                            // in file order, duplicates kept
    std::unordered_map<std::u16string_view, size_t> sectionIndex;  // folded name -> first section
};

// Identity of a file's bytes on disk: a rename over the file changes the
// inode, any write moves its change time.
struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long ctimeNs = 0;
    long long mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// A parsed file kept for the next call, used while the ANSI code page is the
// same and the file is unchanged. File times come from a coarse clock, so two
// writes a few milliseconds apart can leave the same stamp: the stamp alone is
// trusted only when the file's change time was well before the parse
// (readAtNs); a file changed more recently is read again and its bytes
// compared.
struct CacheEntry {
    std::string hostPath;
    std::u16string windowsName;  // the name a read mapped to hostPath last ("" when none yet)
    DWORD codePage = 0;
    FileStamp stamp;
    long long readAtNs = 0;
    std::shared_ptr<const IniFile> file;
};

constexpr long long kClockMarginNs = 2000000000LL;  // far above any file-time granularity
constexpr size_t kCacheEntries = 4;
constexpr size_t kMaxSectionList = 65535;  // longest lpString WritePrivateProfileSectionW takes, in characters

std::recursive_mutex g_profileLock;
std::list<CacheEntry> g_cache;  // most recently used first

void drop_cache() {
    std::lock_guard<std::recursive_mutex> guard(g_profileLock);
    g_cache.clear();
}

struct RegisterResetHook {
    RegisterResetHook() { PlatRegisterResetHook(drop_cache); }
} g_registerResetHook;

// ---------------------------------------------------------------- text helpers

bool is_blank(WCHAR c) { return c == u' ' || c == u'\t'; }

std::u16string_view trim(std::u16string_view s) {
    size_t b = 0;
    size_t n = s.size();
    while (b < n && is_blank(s[b])) ++b;
    while (n > b && is_blank(s[n - 1])) --n;
    return s.substr(b, n - b);
}

std::u16string fold(const std::u16string& s) {
    std::u16string out(s);
    for (WCHAR& c : out) c = PlatUpcase(c);
    return out;
}

size_t wlen(const WCHAR* s) { return std::char_traits<char16_t>::length(s); }

bool has_line_break(const WCHAR* s) {
    for (; s != nullptr && *s != 0; ++s)
        if (*s == u'\r' || *s == u'\n') return true;
    return false;
}

// Appends one line's decoded text to f->text; a NUL ends the line's text.
void decode_line(IniFile* f, size_t begin, size_t end) {
    std::u16string& text = f->text;
    const size_t start = text.size();
    const char* p = f->raw.data() + begin;
    size_t n = end - begin;
    switch (f->encoding) {
        case IniEncoding::Utf16Le:
            text.resize(start + n / 2);
            for (size_t i = 0; i < n / 2; ++i)
                text[start + i] = static_cast<WCHAR>(static_cast<unsigned char>(p[2 * i]) |
                                                     (static_cast<unsigned char>(p[2 * i + 1]) << 8));
            break;
        case IniEncoding::Utf8:
            text += PlatUtf8ToUtf16(std::string(p, n));
            break;
        case IniEncoding::Ansi: {
            if (n == 0) break;
            // An ANSI code page never makes more UTF-16 units than bytes.
            int got = 0;
            text.resize(start + n);
            if (n <= 0x7FFFFFFF)
                got = MultiByteToWideChar(CP_ACP, 0, p, static_cast<int>(n), text.data() + start, static_cast<int>(n));
            if (got > 0) text.resize(start + static_cast<size_t>(got));
            else std::fill(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), u'?');  // unreadable text
            break;
        }
    }
    size_t nul = text.find(u'\0', start);
    if (nul != std::u16string::npos) text.resize(nul);
}

std::string encode_text(IniEncoding encoding, const std::u16string& text) {
    std::string out;
    if (text.empty()) return out;
    switch (encoding) {
        case IniEncoding::Utf16Le:
            out.reserve(text.size() * 2);
            for (WCHAR c : text) {
                out += static_cast<char>(c & 0xFF);
                out += static_cast<char>(c >> 8);
            }
            break;
        case IniEncoding::Utf8:
            out = PlatUtf16ToUtf8(text.data(), text.size());
            break;
        case IniEncoding::Ansi: {
            if (text.size() > 0x3FFFFFFF) break;
            int need = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
            if (need <= 0) break;
            out.resize(static_cast<size_t>(need));
            int got = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), need,
                                          nullptr, nullptr);
            out.resize(got > 0 ? static_cast<size_t>(got) : 0);
            break;
        }
    }
    return out;
}

// ---------------------------------------------------------------- parsing

// line := blanks ( ";" comment | "[" name [ "]" rest ] | key [ "=" value ] ) blanks
void parse_line(std::u16string_view text, IniLine* line) {
    size_t b = 0;
    while (b < text.size() && is_blank(text[b])) ++b;
    if (b == text.size()) {
        line->kind = LineKind::Blank;
        return;
    }
    if (text[b] == u';') {
        line->kind = LineKind::Comment;
        return;
    }
    if (text[b] == u'[') {
        line->kind = LineKind::Section;
        size_t close = text.find(u']', b + 1);
        if (close == std::u16string_view::npos) close = text.size();
        line->name = trim(text.substr(b + 1, close - b - 1));
        return;
    }
    line->kind = LineKind::Entry;
    size_t eq = text.find(u'=', b);
    if (eq == std::u16string_view::npos) {
        line->name = trim(text.substr(b));
        return;
    }
    line->hasEquals = true;
    line->name = trim(text.substr(b, eq - b));
    std::u16string_view v = trim(text.substr(eq + 1));
    line->stored = v;
    if (v.size() >= 2 && (v[0] == u'"' || v[0] == u'\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
    line->value = v;
}

// Splits the bytes into lines (CRLF, LF or a lone CR end a line), decodes
// them, then parses each and indexes sections and keys. Linear in the
// file's size.
void parse_file(IniFile* f) {
    const std::string& raw = f->raw;
    const unsigned char* u = reinterpret_cast<const unsigned char*>(raw.data());
    if (raw.size() >= 2 && u[0] == 0xFF && u[1] == 0xFE) {
        f->encoding = IniEncoding::Utf16Le;
        f->bomBytes = 2;
    } else if (raw.size() >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) {
        f->encoding = IniEncoding::Utf8;
        f->bomBytes = 3;
    }
    const size_t unit = f->encoding == IniEncoding::Utf16Le ? 2 : 1;
    // Whole units only: a stray last byte of a UTF-16 file stays in the bytes but is not text.
    const size_t limit = f->bomBytes + (raw.size() - f->bomBytes) / unit * unit;
    auto unit_at = [&](size_t off) -> unsigned {
        return unit == 2 ? static_cast<unsigned>(u[off] | (u[off + 1] << 8)) : u[off];
    };

    std::vector<size_t> textEnds;  // end of each line's text in f->text
    f->text.reserve((limit - f->bomBytes) / unit);
    size_t lineEnds = static_cast<size_t>(std::count(raw.begin(), raw.end(), '\n'));
    lineEnds += static_cast<size_t>(std::count(raw.begin(), raw.end(), '\r'));
    f->lines.reserve(lineEnds + 1);
    textEnds.reserve(lineEnds + 1);
    bool eolChosen = false;
    size_t pos = f->bomBytes;
    while (pos < limit) {
        IniLine line;
        line.rawBegin = pos;
        size_t end = pos;
        while (end < limit && unit_at(end) != '\r' && unit_at(end) != '\n') end += unit;
        line.rawEnd = end;
        size_t next = end;
        if (next < limit) {
            bool cr = unit_at(next) == '\r';
            next += unit;
            if (cr && next < limit && unit_at(next) == '\n') next += unit;
            if (!eolChosen) {
                f->eol = (next - end == 2 * unit) ? "\r\n" : (cr ? "\r" : "\n");
                eolChosen = true;
            }
        }
        line.rawNext = next;
        decode_line(f, line.rawBegin, line.rawEnd);
        textEnds.push_back(f->text.size());
        f->lines.push_back(line);
        pos = next;
    }

    f->folded = f->text;  // only the names get folded
    const std::u16string_view text(f->text);
    auto folded_of = [&](std::u16string_view name) {
        size_t at = static_cast<size_t>(name.data() - f->text.data());
        for (size_t k = at; k < at + name.size(); ++k) f->folded[k] = PlatUpcase(f->folded[k]);
        return std::u16string_view(f->folded).substr(at, name.size());
    };
    IniSection* current = nullptr;
    size_t textBegin = 0;
    for (size_t i = 0; i < f->lines.size(); ++i) {
        IniLine& line = f->lines[i];
        parse_line(text.substr(textBegin, textEnds[i] - textBegin), &line);
        textBegin = textEnds[i];
        if (line.kind == LineKind::Section) {
            if (current != nullptr) current->end = i;
            f->sections.push_back(IniSection{i, f->lines.size(), {}});
            current = &f->sections.back();
            f->sectionIndex.emplace(folded_of(line.name), f->sections.size() - 1);
        } else if (line.kind == LineKind::Entry && line.hasEquals && current != nullptr) {
            current->keys.emplace(folded_of(line.name), i);
        }
    }
}

// The host path of an INI file name: a bare name is in the Windows directory,
// a null name is win.ini.
std::u16string ini_windows_name(LPCWSTR fileName) {
    if (fileName == nullptr) fileName = u"win.ini";
    bool bare = fileName[0] != 0;
    for (const WCHAR* p = fileName; *p != 0 && bare; ++p)
        if (*p == u'\\' || *p == u'/' || *p == u':') bare = false;
    return bare ? u"C:\\Windows\\" + std::u16string(fileName) : std::u16string(fileName);
}

DWORD map_ini_path(LPCWSTR fileName, std::string* hostPath) {
    return PlatMapPath(ini_windows_name(fileName).c_str(), hostPath);
}

long long to_ns(const struct timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

// Reads a whole open file whose size fstat told.
DWORD read_fd(int fd, off_t size, std::string* bytes) {
    bytes->clear();
    bytes->reserve(static_cast<size_t>(size) + 1);
    char chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return PlatErrorFromErrno(errno);
        if (n == 0) return ERROR_SUCCESS;
        bytes->append(chunk, static_cast<size_t>(n));
    }
}

// Loads (or takes from the cache) the parsed file. A missing file is an
// empty one (exists false, ERROR_FILE_NOT_FOUND). Any other answer than
// ERROR_SUCCESS / ERROR_FILE_NOT_FOUND means the file could not be read;
// *out is then an empty file.
DWORD load_ini(const std::string& hostPath, std::shared_ptr<const IniFile>* out) {
    std::lock_guard<std::recursive_mutex> guard(g_profileLock);
    static const std::shared_ptr<const IniFile> kEmpty = std::make_shared<IniFile>();
    *out = kEmpty;
    const DWORD codePage = PlatProfileDword("CodePage");
    auto cached = g_cache.end();
    for (auto it = g_cache.begin(); it != g_cache.end(); ++it) {
        if (it->hostPath == hostPath) {
            cached = it;
            break;
        }
    }
    auto stamp_of = [](const struct stat& st) {
        return FileStamp{st.st_dev, st.st_ino, st.st_size, to_ns(st.st_ctim), to_ns(st.st_mtim)};
    };
    // A cached file is checked with one lstat: a regular file (a link is not
    // followed, as the open below refuses it) with the cached stamp, changed
    // well before it was parsed, is taken as it is. A missing file needs no
    // open either.
    struct stat st;
    if (lstat(hostPath.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return ERROR_FILE_NOT_FOUND;
    } else if (S_ISREG(st.st_mode) && cached != g_cache.end() && cached->codePage == codePage &&
               cached->stamp == stamp_of(st) && cached->stamp.ctimeNs + kClockMarginNs < cached->readAtNs) {
        g_cache.splice(g_cache.begin(), g_cache, cached);
        *out = g_cache.front().file;
        return ERROR_SUCCESS;
    }
    int fd = open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        DWORD err = PlatErrorFromErrno(errno);
        return err == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : err;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return ERROR_ACCESS_DENIED;
    }
    const FileStamp stamp = stamp_of(st);
    if (cached != g_cache.end() && cached->codePage == codePage && cached->stamp == stamp &&
        stamp.ctimeNs + kClockMarginNs < cached->readAtNs) {
        close(fd);
        g_cache.splice(g_cache.begin(), g_cache, cached);
        *out = g_cache.front().file;
        return ERROR_SUCCESS;
    }
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    auto file = std::make_shared<IniFile>();
    DWORD err = read_fd(fd, st.st_size, &file->raw);
    close(fd);
    if (err != ERROR_SUCCESS) return err;
    if (cached != g_cache.end() && cached->codePage == codePage && cached->file->raw == file->raw) {
        cached->stamp = stamp;
        cached->readAtNs = to_ns(now);
        g_cache.splice(g_cache.begin(), g_cache, cached);
        *out = g_cache.front().file;
        return ERROR_SUCCESS;
    }
    if (cached != g_cache.end()) g_cache.erase(cached);
    file->exists = true;
    parse_file(file.get());
    g_cache.push_front(CacheEntry{hostPath, {}, codePage, stamp, to_ns(now), file});
    if (g_cache.size() > kCacheEntries) g_cache.pop_back();
    *out = file;
    return ERROR_SUCCESS;
}

// Loads the file a read names. A file this name mapped to last time, parsed
// well after its last change, is taken after one lstat that finds it with
// the same stamp, without mapping the name again: the name could only map
// elsewhere now if a host program had made another spelling of it beside the
// file, which a Windows machine cannot hold. Otherwise the name is mapped and
// the file loaded as load_ini does.
DWORD load_ini_by_name(const std::u16string& windowsName, std::shared_ptr<const IniFile>* out) {
    std::lock_guard<std::recursive_mutex> guard(g_profileLock);
    const DWORD codePage = PlatProfileDword("CodePage");
    for (auto it = g_cache.begin(); it != g_cache.end(); ++it) {
        if (it->windowsName != windowsName) continue;
        struct stat st;
        if (it->codePage == codePage && it->stamp.ctimeNs + kClockMarginNs < it->readAtNs &&
            lstat(it->hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            it->stamp == FileStamp{st.st_dev, st.st_ino, st.st_size, to_ns(st.st_ctim), to_ns(st.st_mtim)}) {
            g_cache.splice(g_cache.begin(), g_cache, it);
            *out = g_cache.front().file;
            return ERROR_SUCCESS;
        }
        it->windowsName.clear();
        break;
    }
    std::string hostPath;
    bool missing = false;
    DWORD err = PlatMapPathNoting(windowsName.c_str(), &hostPath, PLAT_MAP_DEFAULT, &missing);
    if (err != ERROR_SUCCESS) return err;
    if (missing) return ERROR_FILE_NOT_FOUND;  // as load_ini answers a file that is not there
    err = load_ini(hostPath, out);
    if (err == ERROR_SUCCESS && !g_cache.empty() && g_cache.front().hostPath == hostPath) {
        for (CacheEntry& e : g_cache)
            if (e.windowsName == windowsName) e.windowsName.clear();
        g_cache.front().windowsName = windowsName;
    }
    return err;
}

// The folded form a section name or key is looked up by. In an 8-bit file a
// name is what its bytes say, so the caller's name goes through the code page
// both ways first, as a write stores it: a name the code page cannot hold
// ("\u03a9mega" in 1252) then finds the section its own write made ("Omega"),
// and two names that convert alike are one name in that file.
std::u16string lookup_name(const IniFile& f, const WCHAR* name) {
    std::u16string s(name);
    if (f.encoding == IniEncoding::Ansi && !s.empty() && s.size() <= 0x3FFFFFFF) {
        const std::string bytes = encode_text(IniEncoding::Ansi, s);
        std::u16string back(bytes.size(), u'\0');
        int got = bytes.empty() ? 0
                                : MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                                                      back.data(), static_cast<int>(back.size()));
        if (got > 0) {
            back.resize(static_cast<size_t>(got));
            s = back;
        }
    }
    return fold(s);
}

const IniSection* find_section(const IniFile& f, const WCHAR* name) {
    std::u16string key = lookup_name(f, name);
    auto it = f.sectionIndex.find(key);
    return it == f.sectionIndex.end() ? nullptr : &f.sections[it->second];
}

const IniLine* find_key(const IniFile& f, const IniSection& s, const WCHAR* key) {
    std::u16string folded = lookup_name(f, key);
    auto it = s.keys.find(folded);
    return it == s.keys.end() ? nullptr : &f.lines[it->second];
}

// ---------------------------------------------------------------- queries

enum class QueryKind {
    Value,         // one string
    SectionNames,  // double-NUL list of section names
    KeyNames,      // double-NUL list of a section's keys
    SectionLines,  // double-NUL list of a section's lines: "key=value" as stored, and lines without '='
};

struct QueryResult {
    bool isList = false;
    bool found = false;            // the key (or, for lists, the file) was there
    DWORD readError = ERROR_SUCCESS;  // why the file could not be read
    std::u16string text;           // the value, or the list items each followed by NUL
};

void run_query(QueryKind kind, LPCWSTR app, LPCWSTR key, LPCWSTR fileName, QueryResult* r) {
    r->isList = kind != QueryKind::Value;
    std::shared_ptr<const IniFile> file;
    DWORD err = load_ini_by_name(ini_windows_name(fileName), &file);
    r->readError = err;
    if (err != ERROR_SUCCESS) return;
    const IniFile& f = *file;
    if (kind == QueryKind::SectionNames) {
        r->found = true;
        for (const IniSection& s : f.sections) {
            r->text += f.lines[s.header].name;
            r->text += u'\0';
        }
        return;
    }
    const IniSection* s = app != nullptr ? find_section(f, app) : nullptr;
    if (s == nullptr) return;
    if (kind == QueryKind::Value) {
        const IniLine* line = find_key(f, *s, key);
        if (line == nullptr) return;
        r->found = true;
        r->text = line->value;
        return;
    }
    r->found = true;
    for (size_t i = s->header + 1; i < s->end; ++i) {
        const IniLine& line = f.lines[i];
        if (line.kind != LineKind::Entry) continue;
        if (kind == QueryKind::KeyNames && !line.hasEquals) continue;  // a line without '=' is no key
        r->text += line.name;
        if (kind == QueryKind::SectionLines && line.hasEquals) {
            r->text += u'=';
            r->text += line.stored;
        }
        r->text += u'\0';
    }
}

// Copies a result into a caller's buffer of nSize units with the profile
// truncation rules. cutOk (size text.size() + 1, or empty for "anywhere")
// marks where the text may be cut without splitting a character.
template <class T>
DWORD copy_result(const std::basic_string<T>& text, const std::vector<bool>& cutOk, bool isList, T* buf,
                  DWORD nSize, bool* truncated) {
    *truncated = false;
    if (buf == nullptr || nSize == 0) return 0;
    const size_t n = text.size();
    auto cut_at = [&](size_t limit) {
        while (limit > 0 && !cutOk.empty() && !cutOk[limit]) --limit;
        return limit;
    };
    if (!isList) {
        if (n <= static_cast<size_t>(nSize) - 1) {
            std::memcpy(buf, text.data(), n * sizeof(T));
            buf[n] = 0;
            return static_cast<DWORD>(n);
        }
        *truncated = true;
        size_t cut = cut_at(nSize - 1);
        std::memcpy(buf, text.data(), cut * sizeof(T));
        for (size_t i = cut; i < nSize; ++i) buf[i] = 0;
        return nSize - 1;
    }
    if (n + 1 <= nSize) {
        std::memcpy(buf, text.data(), n * sizeof(T));
        buf[n] = 0;
        if (n == 0 && nSize >= 2) buf[1] = 0;
        return static_cast<DWORD>(n);
    }
    *truncated = true;
    if (nSize < 3) {
        for (size_t i = 0; i < nSize; ++i) buf[i] = 0;
        return 0;
    }
    size_t cut = cut_at(nSize - 2);
    std::memcpy(buf, text.data(), cut * sizeof(T));
    for (size_t i = cut; i < nSize; ++i) buf[i] = 0;
    return nSize - 2;
}

// Runs a string query and copies its answer; sets the last error.
DWORD query_string_w(LPCWSTR app, LPCWSTR key, LPCWSTR def, LPWSTR buf, DWORD nSize, LPCWSTR fileName) {
    if (buf == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    QueryKind kind = app == nullptr ? QueryKind::SectionNames : key == nullptr ? QueryKind::KeyNames : QueryKind::Value;
    QueryResult r;
    run_query(kind, app, key, fileName, &r);
    if (!r.found && kind == QueryKind::Value) {
        size_t n = def != nullptr ? wlen(def) : 0;
        while (n > 0 && is_blank(def[n - 1])) --n;
        r.text.assign(def != nullptr ? def : u"", n);
    }
    bool truncated = false;
    DWORD got = copy_result<WCHAR>(r.text, {}, r.isList, buf, nSize, &truncated);
    if (truncated) SetLastError(ERROR_MORE_DATA);
    else if (r.readError != ERROR_SUCCESS) SetLastError(r.readError);
    else SetLastError(r.found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return got;
}

// RtlUnicodeStringToInteger with base 0: blanks, a sign, an optional "0x",
// "0o" or "0b" prefix, digits up to the first non-digit; wraps modulo 2^32.
UINT parse_profile_int(const std::u16string& s) {
    size_t i = 0;
    while (i < s.size() && (is_blank(s[i]) || s[i] == u'\r' || s[i] == u'\n')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
    unsigned base = 10;
    if (i + 1 < s.size() && s[i] == u'0') {
        switch (s[i + 1]) {
            case u'x': base = 16; i += 2; break;
            case u'o': base = 8; i += 2; break;
            case u'b': base = 2; i += 2; break;
            default: break;
        }
    }
    UINT value = 0;
    for (; i < s.size(); ++i) {
        WCHAR c = s[i];
        unsigned digit;
        if (c >= u'0' && c <= u'9') digit = c - u'0';
        else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
        else break;
        if (digit >= base) break;
        value = value * base + digit;
    }
    return negative ? 0u - value : value;
}

// ---------------------------------------------------------------- edits

struct Splice {
    size_t from = 0;    // byte range of the old file replaced by `text`
    size_t to = 0;
    std::string text;
};

std::string eol_bytes(const IniFile& f) { return encode_text(f.encoding, PlatUtf8ToUtf16(f.eol)); }

// One whole line in the file's encoding, with the file's line end.
std::string line_bytes(const IniFile& f, const std::u16string& text) {
    return encode_text(f.encoding, text) + eol_bytes(f);
}

// Bytes that put `block` (whole lines, each ended) right after line `anchor`.
Splice insert_after(const IniFile& f, size_t anchor, const std::string& block) {
    const IniLine& a = f.lines[anchor];
    if (a.rawNext > a.rawEnd) return Splice{a.rawNext, a.rawNext, block};
    return Splice{a.rawEnd, a.rawEnd, eol_bytes(f) + block};  // the last line had no line end
}

// Bytes that add a new section holding `block` at the end of the file,
// right after its last line.
Splice append_section(const IniFile& f, const std::u16string& name, const std::string& block) {
    std::string text;
    if (!f.lines.empty()) {
        const IniLine& last = f.lines.back();
        if (last.rawNext == last.rawEnd) text += eol_bytes(f);  // the last line had no line end
    }
    text += line_bytes(f, u"[" + name + u"]");
    text += block;
    return Splice{f.raw.size(), f.raw.size(), text};
}

// The last entry line of a section, or its header.
size_t last_entry_or_header(const IniFile& f, const IniSection& s) {
    for (size_t i = s.end; i > s.header + 1; --i)
        if (f.lines[i - 1].kind == LineKind::Entry) return i - 1;
    return s.header;
}

// Applies splices (sorted, not overlapping) to the old bytes.
std::string apply_splices(const IniFile& f, const std::vector<Splice>& splices) {
    std::string out;
    out.reserve(f.raw.size() + 256);
    size_t at = 0;
    for (const Splice& s : splices) {
        out.append(f.raw, at, s.from - at);
        out += s.text;
        at = s.to;
    }
    out.append(f.raw, at, std::string::npos);
    return out;
}

// Reads the file for an edit. A missing file is an empty 8-bit one; a file
// that exists but cannot be read fails the edit.
DWORD load_for_edit(LPCWSTR fileName, std::string* hostPath, std::shared_ptr<const IniFile>* file) {
    DWORD err = map_ini_path(fileName, hostPath);
    if (err != ERROR_SUCCESS) return err;
    err = load_ini(*hostPath, file);
    if (err == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    return err;
}

// Whether the host file is there with its read-only attribute set.
bool is_read_only_file(const std::string& hostPath) {
    struct stat st;
    return lstat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

// Writes the edited bytes; a missing folder is ERROR_PATH_NOT_FOUND (the
// profile calls create files, never folders).
DWORD store_ini(const std::string& hostPath, const std::string& bytes) {
    size_t slash = hostPath.rfind('/');
    struct stat st;
    if (slash == std::string::npos || stat(hostPath.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return ERROR_PATH_NOT_FOUND;
    if (is_read_only_file(hostPath)) return ERROR_ACCESS_DENIED;
    // The platform keeps profile writes in its cache rather than flushing
    // each one to the disk; the rename still keeps the file whole.
    DWORD err = PlatReplaceFile(hostPath, bytes, false);
    std::lock_guard<std::recursive_mutex> guard(g_profileLock);
    for (auto it = g_cache.begin(); it != g_cache.end(); ++it) {
        if (it->hostPath == hostPath) {
            g_cache.erase(it);
            break;
        }
    }
    return err;
}

// Holds one file's edit lock across the processes of the machine root
// (flock on its lock file under <root>/sync) for its lifetime. A lock file
// that cannot be made leaves the edit to the in-process lock alone.
class FileEditLock {
public:
    explicit FileEditLock(const std::string& hostPath) {
        const std::string root = PlatRootPath();
        if (root.empty() || !PlatMakeHostDirs(root + "/sync")) return;
        char name[48];
        std::snprintf(name, sizeof name, "/sync/profile_%016llx.lock",
                      static_cast<unsigned long long>(std::hash<std::string>{}(hostPath)));
        fd_ = open((root + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0) return;
        int r;
        do {
            r = flock(fd_, LOCK_EX);
        } while (r != 0 && errno == EINTR);
        if (r != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~FileEditLock() {
        if (fd_ >= 0) close(fd_);  // closing the only descriptor drops the lock
    }
    FileEditLock(const FileEditLock&) = delete;
    FileEditLock& operator=(const FileEditLock&) = delete;

private:
    int fd_ = -1;
};

// One edit of a profile file: set, delete a key, delete a section, or
// replace a section's entries. Answers ERROR_SUCCESS or the error.
DWORD edit_profile(LPCWSTR app, LPCWSTR key, LPCWSTR value, const std::vector<std::u16string>* sectionLines,
                   bool replaceSection, LPCWSTR fileName) {
    std::lock_guard<std::recursive_mutex> guard(g_profileLock);
    std::string hostPath;
    DWORD err = map_ini_path(fileName, &hostPath);
    if (err != ERROR_SUCCESS) return err;
    FileEditLock fileLock(hostPath);
    std::shared_ptr<const IniFile> file;
    err = load_for_edit(fileName, &hostPath, &file);
    if (err != ERROR_SUCCESS) return err;
    const IniFile& f = *file;
    const IniSection* s = find_section(f, app);
    std::vector<Splice> splices;

    if (replaceSection && sectionLines == nullptr) key = nullptr;  // a null list deletes the section
    if (replaceSection && sectionLines != nullptr) {
        std::string block;
        for (const std::u16string& l : *sectionLines) block += line_bytes(f, l);
        if (s == nullptr) {
            splices.push_back(append_section(f, app, block));
        } else {
            bool placed = false;
            for (size_t i = s->header + 1; i < s->end; ++i) {
                const IniLine& line = f.lines[i];
                if (line.kind != LineKind::Entry) continue;
                // The new lines take the place of the first entry line.
                splices.push_back(Splice{line.rawBegin, line.rawNext, placed ? std::string() : block});
                placed = true;
            }
            if (!placed && !block.empty()) splices.push_back(insert_after(f, s->header, block));
        }
    } else if (key == nullptr) {
        if (s == nullptr) return ERROR_SUCCESS;
        size_t to = s->end < f.lines.size() ? f.lines[s->end].rawBegin : f.raw.size();
        splices.push_back(Splice{f.lines[s->header].rawBegin, to, std::string()});
    } else {
        const IniLine* line = s != nullptr ? find_key(f, *s, key) : nullptr;
        if (value == nullptr) {
            if (line == nullptr) return ERROR_SUCCESS;
            splices.push_back(Splice{line->rawBegin, line->rawNext, std::string()});
        } else if (line != nullptr) {
            std::u16string text = std::u16string(line->name) + u"=" + value;
            splices.push_back(Splice{line->rawBegin, line->rawEnd, encode_text(f.encoding, text)});
        } else {
            std::string block = line_bytes(f, std::u16string(key) + u"=" + value);
            if (s != nullptr) splices.push_back(insert_after(f, last_entry_or_header(f, *s), block));
            else splices.push_back(append_section(f, app, block));
        }
    }
    return store_ini(hostPath, apply_splices(f, splices));
}

// ---------------------------------------------------------------- 8-bit forms

// ANSI text of the profile; a null pointer stays null. Answers false when
// the code page cannot convert it.
bool ansi_arg(LPCSTR s, std::u16string* out, const WCHAR** ptr) {
    *ptr = nullptr;
    if (s == nullptr) return true;
    out->clear();
    size_t n = std::strlen(s);
    if (n > 0) {
        if (n > 0x7FFFFFFF) return false;
        out->resize(n);
        int got = MultiByteToWideChar(CP_ACP, 0, s, static_cast<int>(n), out->data(), static_cast<int>(n));
        if (got <= 0) return false;
        out->resize(static_cast<size_t>(got));
    }
    *ptr = out->c_str();
    return true;
}

// The ANSI bytes of a result, with the places it may be cut between characters.
void ansi_result(const std::u16string& text, std::string* out, std::vector<bool>* cutOk) {
    out->clear();
    cutOk->assign(1, true);
    char bytes[8];
    for (size_t i = 0; i < text.size();) {
        size_t units = (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                        text[i + 1] <= 0xDFFF)
                           ? 2
                           : 1;
        int got = text[i] == 0 ? 1 : WideCharToMultiByte(CP_ACP, 0, text.data() + i, static_cast<int>(units), bytes,
                                                         sizeof bytes, nullptr, nullptr);
        if (text[i] == 0) bytes[0] = 0;
        if (got <= 0) {
            bytes[0] = '?';
            got = 1;
        }
        for (int k = 0; k < got; ++k) {
            out->push_back(bytes[k]);
            cutOk->push_back(k + 1 == got);
        }
        i += units;
    }
}

}  // namespace

// ---------------------------------------------------------------- exports

extern "C" DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                          LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName) {
    return query_string_w(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize, lpFileName);
}

extern "C" DWORD GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize,
                                           LPCWSTR lpFileName) {
    if (lpReturnedString == nullptr || lpAppName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    QueryResult r;
    run_query(QueryKind::SectionLines, lpAppName, nullptr, lpFileName, &r);
    bool truncated = false;
    DWORD got = copy_result<WCHAR>(r.text, {}, true, lpReturnedString, nSize, &truncated);
    if (truncated) SetLastError(ERROR_MORE_DATA);
    else if (r.readError != ERROR_SUCCESS) SetLastError(r.readError);
    else SetLastError(r.found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return got;
}

extern "C" DWORD GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName) {
    return query_string_w(nullptr, nullptr, nullptr, lpszReturnBuffer, nSize, lpFileName);
}

extern "C" UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName) {
    if (lpAppName == nullptr || lpKeyName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<UINT>(nDefault);
    }
    QueryResult r;
    run_query(QueryKind::Value, lpAppName, lpKeyName, lpFileName, &r);
    if (!r.found) {
        SetLastError(r.readError != ERROR_SUCCESS ? r.readError : ERROR_FILE_NOT_FOUND);
        return static_cast<UINT>(nDefault);
    }
    SetLastError(ERROR_SUCCESS);
    // An empty value ("Key=", or only quotes or blanks) is no number: the default.
    if (r.text.empty()) return static_cast<UINT>(nDefault);
    return parse_profile_int(r.text);
}

extern "C" BOOL WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString,
                                           LPCWSTR lpFileName) {
    if (lpAppName == nullptr && lpKeyName == nullptr && lpString == nullptr) {
        // Flushes the cache of the last file: nothing is held back here, and
        // Windows answers 0 for a flush.
        SetLastError(ERROR_SUCCESS);
        return FALSE;
    }
    if (lpAppName == nullptr || has_line_break(lpAppName) || has_line_break(lpKeyName) ||
        has_line_break(lpString)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD err = edit_profile(lpAppName, lpKeyName, lpString, nullptr, false, lpFileName);
    SetLastError(err);
    return err == ERROR_SUCCESS;
}

extern "C" BOOL WritePrivateProfileSectionW(LPCWSTR lpAppName, LPCWSTR lpString, LPCWSTR lpFileName) {
    if (lpAppName == nullptr && lpString == nullptr) {
        SetLastError(ERROR_SUCCESS);
        return FALSE;
    }
    if (lpAppName == nullptr || has_line_break(lpAppName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::u16string> lines;
    if (lpString != nullptr) {
        size_t at = 0;
        while (lpString[at] != 0) {
            size_t n = wlen(lpString + at);
            if (at + n + 1 > kMaxSectionList || has_line_break(lpString + at)) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            lines.emplace_back(lpString + at, n);
            at += n + 1;
        }
    }
    DWORD err = edit_profile(lpAppName, nullptr, nullptr, lpString != nullptr ? &lines : nullptr, true, lpFileName);
    SetLastError(err);
    return err == ERROR_SUCCESS;
}

extern "C" DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                          LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
    std::u16string app, key, def, file;
    const WCHAR *pApp, *pKey, *pDef, *pFile;
    if (lpReturnedString == nullptr || !ansi_arg(lpAppName, &app, &pApp) || !ansi_arg(lpKeyName, &key, &pKey) ||
        !ansi_arg(lpDefault, &def, &pDef) || !ansi_arg(lpFileName, &file, &pFile)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    QueryKind kind = pApp == nullptr ? QueryKind::SectionNames : pKey == nullptr ? QueryKind::KeyNames : QueryKind::Value;
    QueryResult r;
    run_query(kind, pApp, pKey, pFile, &r);
    if (!r.found && kind == QueryKind::Value) {
        size_t n = def.size();
        while (n > 0 && is_blank(def[n - 1])) --n;
        r.text = def.substr(0, n);
    }
    std::string bytes;
    std::vector<bool> cutOk;
    ansi_result(r.text, &bytes, &cutOk);
    bool truncated = false;
    DWORD got = copy_result<char>(bytes, cutOk, r.isList, lpReturnedString, nSize, &truncated);
    if (truncated) SetLastError(ERROR_MORE_DATA);
    else if (r.readError != ERROR_SUCCESS) SetLastError(r.readError);
    else SetLastError(r.found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return got;
}

extern "C" BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
    std::u16string app, key, value, file;
    const WCHAR *pApp, *pKey, *pValue, *pFile;
    if (!ansi_arg(lpAppName, &app, &pApp) || !ansi_arg(lpKeyName, &key, &pKey) ||
        !ansi_arg(lpString, &value, &pValue) || !ansi_arg(lpFileName, &file, &pFile)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return WritePrivateProfileStringW(pApp, pKey, pValue, pFile);
}

extern "C" UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
    std::u16string app, key, file;
    const WCHAR *pApp, *pKey, *pFile;
    if (!ansi_arg(lpAppName, &app, &pApp) || !ansi_arg(lpKeyName, &key, &pKey) ||
        !ansi_arg(lpFileName, &file, &pFile)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<UINT>(nDefault);
    }
    return GetPrivateProfileIntW(pApp, pKey, nDefault, pFile);
}

extern "C" UINT GetProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault) {
    return GetPrivateProfileIntW(lpAppName, lpKeyName, nDefault, u"win.ini");
}

extern "C" DWORD GetProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                                   DWORD nSize) {
    return GetPrivateProfileStringW(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize, u"win.ini");
}

extern "C" BOOL WriteProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString) {
    return WritePrivateProfileStringW(lpAppName, lpKeyName, lpString, u"win.ini");
}
